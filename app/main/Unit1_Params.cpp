// The command line: parsing, report selection, list checks and the run it starts.
#include "Unit1.h"

bool CmdLineRun = false;
bool CmdPrint = false;
bool CmdCloseWhenDone = false;
bool CmdStretch = false;
bool CmdReadOnly = false;
qint32 CmdDuplexMode = 0;
QString CmdPrinterName;
QString CmdPaperSize;
QString CmdPaperSource;
qint32 CmdPrinterCopies = 1;
QString CmdStaticPassword;

bool IsUnattendedRun(const QStringList&) { return false; }
void TForm1::ProcessParams() {}
void TForm1::SetDirectory(const QString&, const QString&, const QString&) {}
bool TForm1::SearchFile(const QString&) { return false; }
bool TForm1::OpenDS() { return false; }
void TForm1::CloseDS() {}
qint32 TForm1::CurrentRepositoryIndex() const { return -1; }

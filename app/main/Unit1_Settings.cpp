// The program settings: the start-up values, ReadReg and WriteReg, the window placement.
#include "Unit1.h"

TProgramSettings Settings;
qint32 StartCounter = 0;
qint32 DesignerOpenCount = 0;
QString EditLockPassword;

QString ProductName() { return QStringLiteral("Kestrimund"); }
QString ProgramVersion() { return QStringLiteral(KM_PROGRAM_VERSION); }
qint32 ProgramMajorVersion() { return ProgramVersion().section(QLatin1Char('.'), 0, 0).toInt(); }
QString WebSiteAddress() { return QStringLiteral(KM_WEB_SITE); }

void LoadStartupValues(bool) {}
void TForm1::ReadReg() {}
void TForm1::WriteReg() {}
void TForm1::RestoreWindowPlacement() {}
void TForm1::ApplyEditorColors() {}

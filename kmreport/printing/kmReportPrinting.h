#pragma once
// The report engine's printer (kmReportPrinter.h) over the printer object of the process and
// its routines (kmPrinter.h, kmPrinterUtils.h). A program that prints calls
// InstallReportPrinting once at start; the engine then sees the installed CUPS queues.
#include "kmReportPrinter.h"

// The engine's printer answered by Printer() and the printer routines.
class TCupsReportPrinter : public TReportPrinter {
public:
    bool HasPrinters() override;
    QString PrinterName() override;
    QSize PageSizePixels() override;
    qint32 Resolution() override;
    bool SetLandscape(bool Landscape) override;
    bool SupportsDuplex() override;
    void SetDuplexMode(qint32 Mode) override;
    bool FindBin(const QString& Name, quint16& Id) override;
    void SetBin(qint32 Id) override;
    bool FindPaper(const QString& Name, quint16& Id) override;
    void SetPaperSize(qint32 Id) override;
    void ResetDeviceMode() override;
};

// Makes one TCupsReportPrinter of the process the engine's printer; calling it again changes
// nothing.
void InstallReportPrinting();

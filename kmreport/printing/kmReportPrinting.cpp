/*
 * Connects the report engine to the process-wide printer object. Calls pass straight on to
 * Printer() or to the printer routines, so the adapter holds no state and the engine shares the
 * selected printer and device mode with other users of that object.
 */
#include "kmReportPrinting.h"

#include "kmPrinter.h"
#include "kmPrinterUtils.h"

bool TCupsReportPrinter::HasPrinters() { return !Printer().Printers().isEmpty(); }

QString TCupsReportPrinter::PrinterName() { return Printer().PrinterName(); }

QSize TCupsReportPrinter::PageSizePixels() { return Printer().PageSizePixels(); }

qint32 TCupsReportPrinter::Resolution() { return Printer().Resolution(); }

bool TCupsReportPrinter::SetLandscape(bool Landscape)
{
    std::shared_ptr<TPrinterDeviceMode> Mode;
    QString Device;
    Printer().GetPrinter(Device, Mode);
    const qint16 Wanted = Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // False means that nothing changed, either because there is no mode or because the orientation
    // already fits. Otherwise the mode is changed in place, without SetPrinter.
    if (!Mode || Mode->dmOrientation == Wanted)
        return false;
    Mode->dmOrientation = Wanted;
    Mode->dmFields |= DM_ORIENTATION;
    return true;
}

bool TCupsReportPrinter::SupportsDuplex() { return PrinterSupportsDuplex(); }

void TCupsReportPrinter::SetDuplexMode(qint32 Mode) { SetPrinterDuplexMode(Mode); }

bool TCupsReportPrinter::FindBin(const QString& Name, quint16& Id) { return FindPrinterBin(Name, Id); }

void TCupsReportPrinter::SetBin(qint32 Id) { SetPrinterBin(Id); }

bool TCupsReportPrinter::FindPaper(const QString& Name, quint16& Id) { return FindPrinterPaper(Name, Id); }

void TCupsReportPrinter::SetPaperSize(qint32 Id) { SetPrinterPaperSize(Id); }

void TCupsReportPrinter::ResetDeviceMode() { ResetPrinterDeviceMode(); }

void InstallReportPrinting()
{
    // Static, because SetReportPrinter is given its address and the object must outlive this call.
    static TCupsReportPrinter Cups;
    SetReportPrinter(&Cups);
}

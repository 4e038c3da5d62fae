#pragma once
// What the report engine asks of the current printer, behind an interface that the printing
// library (kmreport/printing) fills in: whether there are printers, the current printer's name
// and page, and changing its orientation, duplex mode, bin and paper. The engine itself never
// links the printing system; until the printing library installs its printer (see
// InstallReportPrinting), the engine sees a machine without printers, and every question gets
// the answer it would get there.
#include <QObject>
#include <QSize>
#include <QString>

namespace kmPrinterUtilsNS {
Q_NAMESPACE

// Duplex printing as the report options store it (by name; the order is the stored ordinal).
enum TDuplexMode : quint8 { dpmNone, dpmSimplex, dpmHorz, dpmVert };
Q_ENUM_NS(TDuplexMode)
} // namespace kmPrinterUtilsNS

using kmPrinterUtilsNS::TDuplexMode;
using enum kmPrinterUtilsNS::TDuplexMode;

// The printer as the engine sees it. This base class is the machine without printers: no
// printer, no name, an empty page, and the setters change nothing.
class TReportPrinter {
public:
    TReportPrinter() = default;
    TReportPrinter(const TReportPrinter&) = delete;
    TReportPrinter& operator=(const TReportPrinter&) = delete;
    virtual ~TReportPrinter();

    virtual bool HasPrinters() { return false; }
    // The current printer's name; empty without printers.
    virtual QString PrinterName() { return QString(); }
    // The paper of the current settings, turned as the orientation says, in printer pixels, and
    // the printer's resolution in dots per inch.
    virtual QSize PageSizePixels() { return QSize(); }
    virtual qint32 Resolution() { return 0; }
    // Turns the current settings to landscape or portrait; true when that changed them.
    virtual bool SetLandscape(bool /*Landscape*/) { return false; }
    virtual bool SupportsDuplex() { return false; }
    virtual void SetDuplexMode(qint32 /*Mode*/) {}   // TDuplexMode ordinal
    // A bin or paper of the current printer by name, ignoring letter case.
    virtual bool FindBin(const QString& /*Name*/, quint16& /*Id*/) { return false; }
    virtual void SetBin(qint32 /*Id*/) {}
    virtual bool FindPaper(const QString& /*Name*/, quint16& /*Id*/) { return false; }
    virtual void SetPaperSize(qint32 /*Id*/) {}
    // The current printer goes back to its default settings.
    virtual void ResetDeviceMode() {}
};

// The printer the engine works with: the installed one, else the machine without printers.
TReportPrinter& ReportPrinter();
// Installs the printer the engine works with (null: none again). The object is not owned and
// must outlive its use.
void SetReportPrinter(TReportPrinter* Printer);

#pragma once
// The printer object of the program: the installed printers (the CUPS queues), the current
// printer, and its device mode, which holds the settings for the next output: paper, bin,
// orientation, copies, collation and duplex. Report code speaks of these settings in the terms
// of a Windows DEVMODE (paper and bin ids, sizes in tenths of a millimetre, field flags), so the
// device mode keeps them in that form.
//
// What a queue offers is read from CUPS once per queue (until Refresh): its papers, bins and
// resolution from the queue's PPD, whether it prints on both sides through QPrinterInfo.
// Paper and bin names are
// the queue's option keywords (PageSize and InputSlot choices, as `lpoptions -l` lists them),
// which do not change with the user's language. A machine without printers has an empty
// printer list and no device mode; nothing here raises for that.
#include <QList>
#include <QPageSize>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QPainter;
class QPrinter;
class QTemporaryDir;

// Flags of the device mode fields that hold a value.
inline constexpr quint32 DM_ORIENTATION = 0x00000001;
inline constexpr quint32 DM_PAPERSIZE = 0x00000002;
inline constexpr quint32 DM_PAPERLENGTH = 0x00000004;
inline constexpr quint32 DM_PAPERWIDTH = 0x00000008;
inline constexpr quint32 DM_COPIES = 0x00000100;
inline constexpr quint32 DM_DEFAULTSOURCE = 0x00000200;
inline constexpr quint32 DM_DUPLEX = 0x00001000;
inline constexpr quint32 DM_COLLATE = 0x00008000;

inline constexpr qint16 DMORIENT_PORTRAIT = 1;
inline constexpr qint16 DMORIENT_LANDSCAPE = 2;
inline constexpr qint16 DMDUP_SIMPLEX = 1;      // one side
inline constexpr qint16 DMDUP_VERTICAL = 2;     // both sides, turned on the long edge
inline constexpr qint16 DMDUP_HORIZONTAL = 3;   // both sides, turned on the short edge

// Paper ids: a paper that Windows knows keeps its Windows id (A4 9, Letter 1); any other paper
// gets DMPAPER_USER + 1 + its position in the queue's list. Bin ids are DMBIN_USER + 1 + the
// bin's position.
inline constexpr quint16 DMPAPER_USER = 256;
inline constexpr quint16 DMBIN_USER = 256;

struct TPrinterDeviceMode {
    quint32 dmFields = 0;
    qint16 dmOrientation = DMORIENT_PORTRAIT;
    qint16 dmPaperSize = 0;       // paper id; 0 when width and length give the size
    qint16 dmPaperLength = 0;     // tenths of a millimetre
    qint16 dmPaperWidth = 0;
    qint16 dmCopies = 1;
    qint16 dmDefaultSource = 0;   // bin id
    qint16 dmCollate = 0;         // 1: collated copies
    qint16 dmDuplex = DMDUP_SIMPLEX;
    bool operator==(const TPrinterDeviceMode&) const = default;
};

struct TPrinterBin {
    QString Name;
    quint16 Id = 0;
};

struct TPrinterPaper {
    QString Name;
    quint16 Id = 0;
    QSize Size;          // width and length in tenths of a millimetre
    QPageSize PageSize;  // the same paper for Qt's printing
};

// What one queue offers, in the order of its PPD.
struct TPrinterCapabilities {
    QList<TPrinterBin> Bins;
    QList<TPrinterPaper> Papers;
    bool Duplex = false;
    // The most copies one job may ask for (1: the queue makes no copies) and whether it sorts
    // copies into whole sets, as the queue announces them for its jobs.
    qint32 MaxCopies = 1;
    bool Collate = false;
    qint32 Resolution = 300;        // dots per inch
    TPrinterDeviceMode Defaults;    // the queue's default settings
};

class TPrinter {
public:
    TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Names of the installed printers, read once until Refresh.
    const QStringList& Printers();
    // Reads the printers again and forgets the current printer, its device mode and what was
    // read of the queues.
    void Refresh();

    // The current printer: the default printer until another is selected; -1 without printers.
    qint32 PrinterIndex();
    // Selects a printer (-1: the default printer). A printer that was not current starts with its
    // default settings; selecting the current printer again keeps its device mode. Without
    // printers nothing happens; an index outside the list raises.
    void SetPrinterIndex(qint32 Value);
    QString PrinterName();

    // The current printer's name and its device mode (the object's own: changes to it are the
    // printer's settings); an empty name and no device mode without printers. CUPS has no
    // driver or port name, so there is none to pass.
    void GetPrinter(QString& ADevice, std::shared_ptr<TPrinterDeviceMode>& ADeviceMode);
    // Makes the named printer current with the given device mode, or with its default settings
    // when there is none. A name that is not installed raises.
    void SetPrinter(const QString& ADevice, const std::shared_ptr<TPrinterDeviceMode>& ADeviceMode);

    // What a queue offers (empty for a name that is not installed).
    const TPrinterCapabilities& Capabilities(const QString& ADevice);

    // The paper of the current settings, turned as the orientation says, in printer pixels.
    QSize PageSizePixels();
    qint32 Resolution();

    // Hands the current settings to a Qt printer: the printer name (unless it writes a PDF
    // file), paper, orientation, copies, collation and duplex. The bin is not among what Qt
    // takes; it stays in the device mode.
    void ApplyTo(QPrinter& APrinter);
    // Takes what the user chose in the platform's print dialog back into the printer object:
    // the printer (its device mode is kept when it stays the same), and the paper, orientation,
    // copies, collation and duplex where the queue offers them. A printer installed since the
    // names were read is taken (the names are read again, the current printer kept); one that is
    // not installed raises, so that a job never goes to another printer than the one chosen.
    void TakeFrom(const QPrinter& APrinter);

    // The print job. BeginDoc creates a job on the current queue, titled Title, and opens the
    // canvas on the first page, drawn through a Qt printer that ApplyTo has set up; NewPage
    // starts the next page and lets queued events run (so that a key can stop the job);
    // EndDoc sends the drawn pages to the queue with the job options of the device mode (paper,
    // bin, duplex, copies, collation); Abort cancels the job so that no page of it prints.
    // Each raises with CUPS's message when the queue refuses; a failed EndDoc cancels the job.
    QString Title;
    // When set, the next job's pages go to this PDF file instead of the queue (the platform print
    // dialog's print to file); cleared when the job ends or is aborted.
    QString OutputFile;
    void BeginDoc();
    void NewPage();
    void EndDoc();
    void Abort();
    bool Printing() const { return FPrinting; }
    bool Aborted() const { return FAborted; }
    QPainter* Canvas() const { return FCanvas.get(); }
    // The CUPS id of the current or the last job; 0 before the first.
    qint32 JobId() const { return FJobId; }
    // The CUPS options of the current settings (name and value pairs).
    QList<std::pair<QByteArray, QByteArray>> JobOptions();

private:
    struct TCurrentPaper {
        QSizeF MM;           // portrait, in millimetres; empty when unknown
        QPageSize PageSize;
    };
    void LoadPrinters();
    // Reads the names of the installed printers again; the current printer stays current while
    // it is installed.
    void ReloadPrinterNames();
    const TPrinterPaper* FindPaper(const TPrinterCapabilities& Caps, qint32 Id) const;
    // The paper of the device mode: its own width and length when it has them, else the paper
    // of its paper id, else the queue's default paper.
    TCurrentPaper CurrentPaper();

    bool FLoaded = false;
    QStringList FPrinters;
    QString FDefaultPrinter;
    qint32 FPrinterIndex = -1;
    std::shared_ptr<TPrinterDeviceMode> FDeviceMode;
    std::map<QString, TPrinterCapabilities> FCapabilities;
    // The job.
    void FreeJob();
    bool FPrinting = false;
    bool FAborted = false;
    qint32 FJobId = 0;
    QString FJobQueue;
    std::unique_ptr<QTemporaryDir> FJobDir;
    std::unique_ptr<QPrinter> FOutput;
    std::unique_ptr<QPainter> FCanvas;

public:
    ~TPrinter();
};

// Sends Data unchanged as one raw document of a new job on Queue; the job's id. Raises with the
// queue's name and CUPS's message when a step fails; a job that was created is cancelled then.
qint32 SendRawJob(const QString& Queue, const QString& Title, const QByteArray& Data);

// Sends a PDF document as a new job on Queue with the job options of the current printer
// settings (paper, bin, duplex, copies); the job's id. Raises as SendRawJob does.
qint32 SendPdfJob(const QString& Queue, const QString& Title, const QByteArray& Data);

// The one printer object of the process.
TPrinter& Printer();

// The print job of the printer object and raw jobs. The pages are drawn into a PDF file of the
// job's own folder and handed to CUPS as one document when the job ends, so that a job that is
// stopped or fails half way is cancelled whole and never prints its first pages: a queue given
// the pages one by one would print what it already has.
#include "kmPrinter.h"
#include "kmRtlFormat.h"
#include "kmLang.h"

#include "kmCupsLib.h"
#include "kmException.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cups/cups.h>

#include <algorithm>

namespace {

QString CupsMessage()
{
    const char* Text = cupsLastErrorString();
    // cupsLastErrorString can give null or an empty text; the numeric status then stands in, so
    // the exception still says something.
    return Text && *Text ? QString::fromUtf8(Text) : Format(GetLangStrDef(61070, QStringLiteral("CUPS error %d")), {int(cupsLastError())});
}

[[noreturn]] void RaiseCups(const QString& Queue)
{
    throw Exception(QStringLiteral("%1: %2").arg(Queue, CupsMessage()));
}

// Creates a job on Queue; raises when the queue refuses it or the printing system's library is
// not installed.
qint32 CreateJob(const QString& Queue, const QString& Title, const QList<std::pair<QByteArray, QByteArray>>& Options)
{
    RequireCupsLib(Queue);
    cups_option_t* Opts = nullptr;
    int Count = 0;
    // cupsAddOption returns the new count and may move the array, hence the reassigned Count and
    // the address of Opts. With no options Opts stays null and Count 0.
    for (const auto& O : Options)
        Count = cupsAddOption(O.first.constData(), O.second.constData(), Count, &Opts);
    const QByteArray Name = Queue.toUtf8();
    const QByteArray JobTitle = Title.toUtf8();
    const int Job = cupsCreateJob(CUPS_HTTP_DEFAULT, Name.constData(), JobTitle.constData(), Count, Opts);
    // Freed before the result is checked, because RaiseCups throws and would skip it.
    // cupsCreateJob gives 0 on failure.
    cupsFreeOptions(Count, Opts);
    if (Job <= 0)
        RaiseCups(Queue);
    return Job;
}

// Id 0 means there is no queue job, as BeginDoc records when it prints to OutputFile, so callers
// may cancel without asking first. The final 0 cancels the job without purging it.
void CancelJob(const QString& Queue, qint32 Job)
{
    if (Job > 0)
        cupsCancelJob2(CUPS_HTTP_DEFAULT, Queue.toUtf8().constData(), Job, 0);
}

// Sends Data as the one and last document of the job. Every step is checked where it happens: a
// refused start, a short write and a failed finish each raise with CUPS's message.
void SendDocument(const QString& Queue, qint32 Job, const QString& DocName, const char* Format, const QByteArray& Data)
{
    const QByteArray Name = Queue.toUtf8();
    const QByteArray Doc = DocName.toUtf8();
    // The 1 marks the last document, which lets CUPS process the job once it is finished. Inside
    // this function Format is the MIME type and hides the Format() helper.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, Name.constData(), Job, Doc.constData(), Format, 1) != HTTP_STATUS_CONTINUE)
        RaiseCups(Queue);
    constexpr qsizetype Chunk = 64 * 1024;
    // 150000 bytes go out as 65536, 65536 and 18928. Empty data skips the loop and the document is
    // finished without content.
    for (qsizetype At = 0; At < Data.size(); At += Chunk) {
        const size_t Length = size_t(std::min(Chunk, Data.size() - At));
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, Data.constData() + At, Length) != HTTP_STATUS_CONTINUE) {
            cupsFinishDocument(CUPS_HTTP_DEFAULT, Name.constData());
            RaiseCups(Queue);
        }
    }
    // IPP success codes lie at or below this constant, so a success that carries a warning does
    // not raise.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, Name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        RaiseCups(Queue);
}

} // namespace

// CreateJob opens a job that holds no document yet, so a failed SendDocument must cancel it or it
// would stay on the queue. The raw format asks CUPS to pass the bytes on unfiltered. The first
// exception is rethrown unchanged.
qint32 SendRawJob(const QString& Queue, const QString& Title, const QByteArray& Data)
{
    const qint32 Job = CreateJob(Queue, Title, {});
    try {
        SendDocument(Queue, Job, Title, CUPS_FORMAT_RAW, Data);
    } catch (...) {
        CancelJob(Queue, Job);
        throw;
    }
    return Job;
}

qint32 SendPdfJob(const QString& Queue, const QString& Title, const QByteArray& Data)
{
    // JobOptions reads the printer object's current device and mode; it does not see Queue.
    const qint32 Job = CreateJob(Queue, Title, Printer().JobOptions());
    try {
        SendDocument(Queue, Job, Title, CUPS_FORMAT_PDF, Data);
    } catch (...) {
        CancelJob(Queue, Job);
        throw;
    }
    return Job;
}

TPrinter::TPrinter() = default;

TPrinter::~TPrinter()
{
    // A job opened by BeginDoc would otherwise stay on the queue with no document.
    if (FPrinting)
        Abort();
}

QList<std::pair<QByteArray, QByteArray>> TPrinter::JobOptions()
{
    QList<std::pair<QByteArray, QByteArray>> Options;
    const auto Add = [&Options](const QByteArray& Name, const QByteArray& Value) { Options.append({Name, Value}); };
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    GetPrinter(Device, Mode);
    // Without a device mode no option is sent, not even copies, and the queue's own defaults
    // apply.
    if (!Mode)
        return Options;
    const TPrinterCapabilities& Caps = Capabilities(Device);
    // Id 0 is what SetPrinterPaperSize stores beside an explicit width and length; it names no
    // paper, so no PageSize is sent. An id that FindPaper does not know is left out as well.
    if ((Mode->dmFields & DM_PAPERSIZE) && Mode->dmPaperSize != 0)
        if (const TPrinterPaper* Paper = FindPaper(Caps, Mode->dmPaperSize))
            Add("PageSize", Paper->Name.toUtf8());
    if (Mode->dmFields & DM_DEFAULTSOURCE)
        for (const TPrinterBin& Bin : Caps.Bins)
            if (Bin.Id == Mode->dmDefaultSource)
                Add("InputSlot", Bin.Name.toUtf8());
    // Vertical duplex turns on the long edge, horizontal on the short one. Any other value asks
    // for one side explicitly, which overrides a queue that defaults to duplex.
    if ((Mode->dmFields & DM_DUPLEX) && Caps.Duplex)
        Add("sides", Mode->dmDuplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                                 : Mode->dmDuplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                                      : "one-sided");
    // Never more copies than the queue takes: it would refuse the whole job.
    const qint32 Copies =
        (Mode->dmFields & DM_COPIES) && Mode->dmCopies > 1 ? std::min<qint32>(Mode->dmCopies, Caps.MaxCopies) : 1;
    // For example, dmCopies 5 with MaxCopies 3 sends 3, and without DM_COPIES the value is 1. The
    // number is sent even then, so a queue default of several copies does not apply.
    Add("copies", QByteArray::number(Copies));
    if (Copies > 1)
        Add("multiple-document-handling", (Mode->dmFields & DM_COLLATE) && Mode->dmCollate == 1
                                                          ? "separate-documents-collated-copies"
                                                          : "separate-documents-uncollated-copies");
    return Options;
}

// Carries the choices of a QPrinter over to the current device mode. The mode is changed through
// the shared pointer and is not handed back with SetPrinter.
void TPrinter::TakeFrom(const QPrinter& APrinter)
{
    const QString Name = APrinter.printerName();
    if (!Name.isEmpty() && Name != PrinterName()) {
        // A queue missing from the known names may have been added since they were read, so they
        // are read again before it is selected.
        if (!Printers().contains(Name))
            ReloadPrinterNames();
        SetPrinter(Name, nullptr);
    }
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    GetPrinter(Device, Mode);
    if (!Mode)
        return;
    const TPrinterCapabilities& Caps = Capabilities(Device);
    const QPageLayout Layout = APrinter.pageLayout();
    for (const TPrinterPaper& Paper : Caps.Papers)
        if (Paper.PageSize.isEquivalentTo(Layout.pageSize())) {
            // The first equivalent paper wins, and the explicit size flags are cleared so that the
            // id decides. When no paper matches, the mode keeps its earlier paper.
            Mode->dmPaperSize = qint16(Paper.Id);
            Mode->dmFields |= DM_PAPERSIZE;
            Mode->dmFields &= ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
            break;
        }
    Mode->dmOrientation = Layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    Mode->dmFields |= DM_ORIENTATION;
    // The limit keeps the count within the 16-bit field: 0 becomes 1 and 20000 becomes 9999.
    Mode->dmCopies = qint16(std::clamp(APrinter.copyCount(), 1, 9999));
    Mode->dmCollate = APrinter.collateCopies() ? 1 : 0;
    Mode->dmFields |= DM_COPIES | DM_COLLATE;
    if (Caps.Duplex) {
        switch (APrinter.duplex()) {
        case QPrinter::DuplexLongSide: Mode->dmDuplex = DMDUP_VERTICAL; break;
        case QPrinter::DuplexShortSide: Mode->dmDuplex = DMDUP_HORIZONTAL; break;
        default: Mode->dmDuplex = DMDUP_SIMPLEX; break;
        }
        Mode->dmFields |= DM_DUPLEX;
    }
}

// Releases whatever part of a job exists, so it also serves a BeginDoc that failed half way. The
// order matters: the painter ends before its device goes, and the device goes before the folder
// that holds its file. FJobId and FJobQueue are kept, as Abort cancels with them afterwards.
void TPrinter::FreeJob()
{
    if (FCanvas && FCanvas->isActive())
        FCanvas->end();
    FCanvas.reset();
    FOutput.reset();
    FJobDir.reset();
    FPrinting = false;
}

// Builds the job in steps and sets FPrinting last, so a failure at any step leaves the object
// ready for another BeginDoc. With OutputFile set no printer is needed and no queue job is
// created.
void TPrinter::BeginDoc()
{
    if (FPrinting)
        throw Exception(GetLangStrDef(61060, QStringLiteral("Printing in progress")));
    const QString Queue = PrinterName();
    if (Queue.isEmpty() && OutputFile.isEmpty())
        throw Exception(GetLangStrDef(61061, QStringLiteral("There is no printer")));
    FAborted = false;
    FJobDir = std::make_unique<QTemporaryDir>();
    if (!FJobDir->isValid()) {
        // The reason is copied before the folder object that holds it is destroyed.
        const QString Reason = FJobDir->errorString();
        FJobDir.reset();
        throw Exception(Format(GetLangStrDef(61062, QStringLiteral("No folder for the print job: %s")), {Reason}));
    }
    FOutput = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FOutput->setOutputFormat(QPrinter::PdfFormat);
    FOutput->setOutputFileName(FJobDir->filePath(QStringLiteral("job.pdf")));
    FOutput->setResolution(Resolution() > 0 ? Resolution() : 300);
    // Full page puts the painter's origin at the corner of the paper instead of at the margins.
    FOutput->setFullPage(true);
    FOutput->setDocName(Title);
    FOutput->setCreator(QCoreApplication::applicationName());
    ApplyTo(*FOutput);
    // Copies and collation are the queue's work (job options): the file holds each page once.
    FOutput->setCopyCount(1);
    // Set after ApplyTo so that these values have the last word; otherwise 3 copies could be
    // applied in the file and again by the queue.
    FOutput->setCollateCopies(false);
    try {
        // The queue job is opened before any page is drawn, so a refusal shows at once. The pages
        // themselves follow in EndDoc.
        FJobId = OutputFile.isEmpty() ? CreateJob(Queue, Title, JobOptions()) : 0;
    } catch (...) {
        FreeJob();
        throw;
    }
    FJobQueue = Queue;
    FCanvas = std::make_unique<QPainter>();
    if (!FCanvas->begin(FOutput.get())) {
        // FPrinting is still false here, so Abort and the destructor would do nothing; the queue
        // job has to be cancelled by hand.
        CancelJob(FJobQueue, FJobId);
        FreeJob();
        throw Exception(Format(GetLangStrDef(61063, QStringLiteral("%s: the pages cannot be drawn")), {Queue}));
    }
    FPrinting = true;
}

void TPrinter::NewPage()
{
    if (!FPrinting)
        throw Exception(GetLangStrDef(61064, QStringLiteral("Printer is not printing")));
    if (!FOutput->newPage())
        throw Exception(Format(GetLangStrDef(61065, QStringLiteral("%s: no new page")), {FJobQueue}));
    // The platform's abort procedure: queued events run between pages.
    QCoreApplication::processEvents();
}

void TPrinter::EndDoc()
{
    if (!FPrinting)
        throw Exception(GetLangStrDef(61064, QStringLiteral("Printer is not printing")));
    // Ending the painter completes the PDF. The file must then be read before FreeJob, which
    // removes the folder it lies in.
    FCanvas->end();
    const QString File = FOutput->outputFileName();
    FOutput.reset();
    QFile In(File);
    QByteArray Data;
    if (In.open(QIODevice::ReadOnly))
        Data = In.readAll();
    // The job's data moves to locals and the object is freed before anything is sent, so a failed
    // delivery still leaves it ready for the next BeginDoc. Clearing OutputFile makes it count for
    // one job only.
    const qint32 Job = FJobId;
    const QString Queue = FJobQueue;
    const QString DocName = Title;
    const QString Target = OutputFile;
    OutputFile.clear();
    FreeJob();
    // Covers both a file that could not be opened and one without content. For file output Job is
    // 0 and the cancel does nothing.
    if (Data.isEmpty()) {
        CancelJob(Queue, Job);
        throw Exception(Format(GetLangStrDef(61066, QStringLiteral("%s: the pages could not be written")),
                               {Target.isEmpty() ? Queue : Target}));
    }
    if (!Target.isEmpty()) {
        QFile Out(Target);
        // write may only fill QFile's buffer, so flush is needed to bring out errors such as a
        // full disk.
        if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate) || Out.write(Data) != Data.size() || !Out.flush())
            throw Exception(QStringLiteral("%1: %2").arg(Target, Out.errorString()));
        return;
    }
    try {
        SendDocument(Queue, Job, DocName, CUPS_FORMAT_PDF, Data);
    } catch (...) {
        CancelJob(Queue, Job);
        throw;
    }
}

// No page has reached the queue yet, since only EndDoc sends the document, so cancelling drops the
// whole job. Without a running job the call changes nothing, and FAborted keeps its value until
// the next BeginDoc.
void TPrinter::Abort()
{
    if (!FPrinting)
        return;
    OutputFile.clear();
    FreeJob();
    CancelJob(FJobQueue, FJobId);
    FAborted = true;
}

// TKMReport and its page stream: the header operations, the temporary page file, writing and
// locating pages, saving a prepared report file and opening one.
#include "KMReport.h"

#include "KMReport_Setters.h"
#include "kmCrypt.h"
#include "kmException.h"
#include "kmFileUtils.h"
#include "kmMiscUtils.h"
#include "kmReportPrinter.h"
#include "kmRtlDateTime.h"
#include "kmStreamErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>


namespace {

// Puts a stream back where it was on every way out.
class TStreamPositionKeeper {
public:
    explicit TStreamPositionKeeper(QIODevice& Stream) : FStream(Stream), FPosition(Stream.pos()) {}
    ~TStreamPositionKeeper() { FStream.seek(FPosition); }
    TStreamPositionKeeper(const TStreamPositionKeeper&) = delete;
    TStreamPositionKeeper& operator=(const TStreamPositionKeeper&) = delete;

private:
    QIODevice& FStream;
    qint64 FPosition;
};

QString ProgramText()
{
    if (!QCoreApplication::instance())
        return QString();
    return QCoreApplication::applicationName() + QLatin1Char(' ') +
           GetFileVersionStr(QCoreApplication::applicationFilePath());
}

QString CurrentPrinterName()
{
    TReportPrinter& P = ReportPrinter();
    return P.HasPrinters() ? P.PrinterName() : QString();
}

bool PackedVersionValid(const QString& Version)
{
    const qint32 Packed = PackEngineVersion(Version);
    return Packed >= StaticHeaderMinPackedVersion && Packed <= StaticHeaderMaxPackedVersion;
}

void CopyWhole(QIODevice& Source, QIODevice& Target)
{
    if (!Source.seek(0))
        throw Exception(InvalidReportStructureMsg);
    while (true) {
        const QByteArray Chunk = Source.read(1 << 20);
        if (Chunk.isEmpty())
            break;
        if (Target.write(Chunk) != Chunk.size())
            throw EWriteError(QStringLiteral("Stream write error"));
    }
    if (Source.pos() != Source.size())
        throw Exception(InvalidReportStructureMsg);
}

// Whether a page file can be read through a view: it has a descriptor and every position in it
// fits an Int32.
bool FitsPageView(const QFileDevice& File)
{
    return File.handle() >= 0 && File.size() > 0 && File.size() <= PageStreamMaxSize;
}

} // namespace

// --- Static password -------------------------------------------------------------------------

void TKMReport::SetStaticPassword(const QString& Value)
{
    if (Value == FStaticPassword && FStaticPasswordHash.isEmpty())
        return;
    FStaticPassword = Value;
    FStaticPasswordHash.clear();
}

bool TKMReport::CheckStaticPassword(const QString& Password) const
{
    if (!FStaticPasswordHash.isEmpty())
        return VerifyPasswordHash(FStaticPasswordHash, Password);
    if (!FStaticPassword.isEmpty())
        return SecretsEqual(FStaticPassword, Password);
    return true;
}

// --- Header ----------------------------------------------------------------------------------

TkmStaticReportHeader TKMReport::MakeStaticHeader(const QString& EngineVersion)
{
    TkmStaticReportHeader H;
    H.EngineVersion = EngineVersion;
    H.WriteTime = float(Now());
    H.Program = ProgramText();
    H.Printer = CurrentPrinterName();
    H.Unit = StaticHeaderUnit;

    const TkmReportPageOptions* P = FPageOptions.get();
    const TkmReportReportOptions* R = FReportOptions.get();
    H.PixelsPerInchX = P->LoadedScreenPixelsPerInchX();
    H.PixelsPerInchY = P->LoadedScreenPixelsPerInchY();
    static_cast<TkmReportSettings&>(H) = GetReportSettings(*R, *P);
    H.ReportVersion = R->ReportVersion();
    H.PrinterCopies =
        CompareVersions(R->EngineVersion(), StaticHeaderPrinterCopiesVersion) < 0 ? 0 : R->PrinterCopies();
    // The password is stored as a salted hash, made once per password.
    if (FStaticPasswordHash.isEmpty() && !FStaticPassword.isEmpty())
        FStaticPasswordHash = HashPassword(FStaticPassword);
    H.PasswordField = FStaticPasswordHash;
    return H;
}

void TKMReport::HeaderToStream(QIODevice& Stream)
{
    WriteStaticReportHeader(Stream, MakeStaticHeader(ReportEngineVersion));
}

void TKMReport::ApplyStaticHeader(const TkmStaticReportHeader& H)
{
    TReportUpdateLock Lock(this);
    Clear();
    TkmReportPageOptions* P = FPageOptions.get();
    TkmReportReportOptions* R = FReportOptions.get();
    // With the mark the stream's version is the report's own engine version; the options keep
    // this engine's. The older layout names its version in the second header block, for the
    // options.
    if (H.HasMark)
        SetEngineVersion(H.EngineVersion);
    else
        R->SetEngineVersion(H.EngineVersion);
    P->SetLoadedScreenPixelsPerInch(H.PixelsPerInchX, H.PixelsPerInchY);
    ApplyReportSettings(H, *R, *P);
    if (H.HasVersionFields) {
        R->SetReportVersion(H.ReportVersion);
        if (CompareVersions(R->EngineVersion(), StaticHeaderPrinterCopiesVersion) >= 0 && H.PrinterCopies > 0)
            R->SetPrinterCopies(H.PrinterCopies);
    }
    FStaticPassword = H.PlainPassword;
    FStaticPasswordHash = H.PasswordField;
    FStatic = true;
}

void TKMReport::HeaderFromStream(QIODevice& Stream, bool Skip)
{
    if (Skip) {
        SkipStaticReportHeader(Stream);
        return;
    }
    TkmStaticReportHeader H;
    ReadStaticReportHeader(Stream, H);
    // Clear frees an external stream the report owns: when that is the stream being read it
    // stays, with its ownership.
    const bool IsExternal = &Stream == FExternalStream.data();
    const bool Destroy = FDestroyExternalStream;
    if (IsExternal)
        FExternalStream = nullptr;
    ApplyStaticHeader(H);
    if (IsExternal) {
        FExternalStream = &Stream;
        FDestroyExternalStream = Destroy;
    }
    if (!Stream.seek(H.End()))
        throw Exception(InvalidReportStructureMsg);
}

void TKMReport::HeaderFromFile(const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileMessage(FileName, File.errorString()));
    try {
        HeaderFromStream(File, false);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& E) {
        // A message about the file names it.
        const QString Message = FileNamedMessage(E.Message(), FileName);
        if (Message == E.Message())
            throw;
        throw Exception(Message);
    }
    File.close();
    FTemplateFileName = FileName;
    SetModified(false);
}

// --- Prepared report files -------------------------------------------------------------------

void TKMReport::SaveStaticReport(const QString& FileName)
{
    // A prepared report read by its header alone has its pages in its file.
    QFile OwnFile;
    QIODevice* Source = PageStream();
    if (!Source && FStatic && !FTemplateFileName.isEmpty()) {
        OwnFile.setFileName(FTemplateFileName);
        if (!OwnFile.open(QIODevice::ReadOnly))
            throw EFOpenError(
                CannotOpenFileMessage(FTemplateFileName, OwnFile.errorString()));
        Source = &OwnFile;
    }
    if (!Source)
        throw Exception(InvalidReportStructureMsg);
    TStreamPositionKeeper Keep(*Source);

    // The page stream is checked whole before anything is written: a stream that formatting
    // left incomplete or that is damaged makes no file.
    TkmStaticReportHeader Old;
    ReadStaticReportHeader(*Source, Old);
    TkmPageStreamIndex Index;
    Index.Load(*Source, Old.End(), Old.EngineVersion);

    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFCreateError(CannotCreateFileMessage(FileName, File.errorString()));
    if (FReportOptions->ReportEngineMajorVersion() >= 3) {
        // The fresh header keeps the engine version of the pages it describes: the readers
        // of the cell-position block and of the records go by it.
        const QString Version = PackedVersionValid(Old.EngineVersion) ? Old.EngineVersion : ReportEngineVersion;
        WriteStaticReportHeader(File, MakeStaticHeader(Version));
        const qint64 Delta = File.pos() - Old.End();
        CopyPageStream(*Source, Index, Old.EngineVersion, File, Delta);
    } else {
        CopyWhole(*Source, File);
    }
    if (!File.commit())
        throw EFCreateError(CannotWriteFileMessage(FileName, File.errorString()));
}

void TKMReport::OpenStaticReport(const QString& FileName)
{
    auto File = std::make_unique<QFile>(FileName);
    if (!File->open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileMessage(FileName, File->errorString()));
    TkmStaticReportHeader H;
    TkmPageStreamIndex Index;
    try {
        ReadStaticReportHeader(*File, H);
        Index.Load(*File, H.End(), H.EngineVersion);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& E) {
        // A message about the file names it.
        const QString Message = FileNamedMessage(E.Message(), FileName);
        if (Message == E.Message())
            throw;
        throw Exception(Message);
    }

    // Everything is read and checked: the report changes from here on.
    FreePageFile();
    ApplyStaticHeader(H);
    FExternalStream = OwningPageView(std::move(File)).release();
    FDestroyExternalStream = true;
    FPageIndex = std::move(Index);
    FFormatState.PageCount = FPageIndex->PageCount();
    FFormatState.CurrentPage = FFormatState.PageCount > 0 ? 1 : 0;
    FTemplateFileName = FileName;
    FExternalStream->seek(FPageIndex->HeaderEnd());
    SetModified(false);
}

// --- Page file and pages ---------------------------------------------------------------------

QIODevice* TKMReport::CreatePageFile()
{
    FreePageFile();
    FStream = CreateTempFile(QStringLiteral("RPT_"), QStringLiteral(".tmp"));
    return FStream.get();
}

QString TKMReport::PageFileName() const
{
    const auto* File = qobject_cast<const QTemporaryFile*>(FStream.get());
    return File ? File->fileName() : QString();
}

void TKMReport::FreePageFile()
{
    DropPageView();
    FPageWriter.reset();
    FPageIndex.reset();
    FStream.reset();
}

TkmPageStreamWriter& TKMReport::BeginPageStream()
{
    if (!FStream)
        CreatePageFile();
    DropPageView();
    FPageWriter.reset();
    FPageIndex.reset();
    if (!FStream->seek(0))
        throw EWriteError(QStringLiteral("Stream write error"));
    if (auto* File = qobject_cast<QFileDevice*>(FStream.get()))
        File->resize(0);
    HeaderToStream(*FStream);
    FPageWriter = std::make_unique<TkmPageStreamWriter>(*FStream);
    return *FPageWriter;
}

void TKMReport::FinishPageStream(const std::function<void(QIODevice&)>& WriteCellPositions)
{
    if (!FPageWriter || !FStream)
        throw Exception(InvalidReportStructureMsg);
    FPageWriter->Finish(WriteCellPositions);
    FFormatState.PageCount = FPageWriter->PageCount();
    PageIndex();
    if (auto* File = qobject_cast<QFileDevice*>(FStream.get()); File && !File->flush())
        throw EWriteError(QStringLiteral("Stream write error"));
    if (PageStream() == FStream.get())
        OpenPageView();
}

std::unique_ptr<QIODevice> TKMReport::OwningPageView(std::unique_ptr<QFile> File)
{
    // Drawing and the exporters then take a prepared report's fields by pointer, as they do
    // from a page file that was just formatted. (A view opens whenever its file has a
    // descriptor.)
    if (!FitsPageView(*File))
        return File;
    const qint64 At = File->pos();
    auto View = std::make_unique<TkmPageFileView>(std::unique_ptr<QFileDevice>(std::move(File)));
    View->seek(At);
    return View;
}

void TKMReport::OpenPageView()
{
    DropPageView();
    auto* File = qobject_cast<QFileDevice*>(FStream.get());
    if (!File || !FitsPageView(*File))
        return;
    auto View = std::make_unique<TkmPageFileView>(*File);
    if (View->isOpen())
        FPageView = std::move(View);
}

void TKMReport::DropPageView()
{
    FPageView.reset();
}

QIODevice* TKMReport::Stream() const
{
    if (FStreamIsExternal)
        return FExternalStream.data();
    if (FPageView)
        return FPageView.get();
    return FStream.get();
}

void TKMReport::SetStream(std::unique_ptr<QIODevice> Value)
{
    DropPageView();
    FStream = std::move(Value);
    FStreamIsExternal = false;
}

QIODevice* TKMReport::PageStream() const
{
    if (FStatic && FExternalStream)
        return FExternalStream;
    if (FPageView)
        return FPageView.get();
    if (FStream)
        return FStream.get();
    return FExternalStream;
}

const TkmPageStreamIndex& TKMReport::PageIndex()
{
    if (!FPageIndex) {
        QIODevice* S = PageStream();
        if (!S || PageStreamFormatting())
            throw Exception(InvalidReportStructureMsg);
        TkmStaticReportHeader H;
        ReadStaticReportHeader(*S, H);
        TkmPageStreamIndex Index;
        Index.Load(*S, H.End(), H.EngineVersion);
        FPageIndex = std::move(Index);
    }
    return *FPageIndex;
}

TkmPageLocation TKMReport::LocatePage(qint32 PageNum)
{
    QIODevice* S = PageStream();
    if (!S)
        throw Exception(InvalidReportStructureMsg);
    if (PageStreamFormatting() && S == FStream.get()) {
        // The page being written has no length yet: it runs to the end of the stream.
        if (PageNum > 0 && PageNum == FPageWriter->PageCount()) {
            TkmPageLocation Page;
            Page.PageNum = PageNum;
            Page.Start = FPageWriter->PageStarts().last();
            Page.RecordsStart = Page.Start + 8;
            Page.RecordsEnd = S->size();
            if (Page.RecordsEnd < Page.RecordsStart || !S->seek(Page.RecordsStart))
                throw Exception(InvalidReportStructureMsg);
            return Page;
        }
        return WalkToPage(*S, PageNum);
    }
    const TkmPageLocation Page = PageIndex().Page(PageNum);
    if (!S->seek(Page.RecordsStart))
        throw Exception(InvalidReportStructureMsg);
    return Page;
}

// Pages of a formatted report drawn into pictures: bitmap, PNG, JPEG and GIF files through one
// bitmap of the page range, enhanced metafiles by recording the drawing itself.
#include "KMReport.h"
#include "kmRtlFormat.h"
#include "kmLang.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "kmEmfWriter.h"
#include "kmException.h"
#include "kmGraphicUtils.h"
#include "kmReportExport.h"
#include "kmStreamErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <limits>

namespace {

// At most this many pixels in one picture (768 MB at three bytes a pixel): a range beyond it
// is refused before anything is allocated, whatever the machine has free.
constexpr qint64 MaxPicturePixels = qint64(1) << 28;
// Bytes a pixel of the picture may cost at the peak of drawing and saving: the picture itself,
// and the copies the writers make (a palette copy for GIF, converted rows for the others).
constexpr qint64 PeakBytesPerPixel = 8;

// The memory the system can still give, in bytes; -1 when unknown.
qint64 AvailableMemory()
{
    QFile F(QStringLiteral("/proc/meminfo"));
    if (!F.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith("MemAvailable:")) {
            bool Ok = false;
            const qint64 Kb = Line.mid(13).trimmed().split(' ').value(0).toLongLong(&Ok);
            return Ok ? Kb * 1024 : -1;
        }
    return -1;
}

QString Megabytes(qint64 Bytes) { return QString::number((Bytes + (1 << 20) - 1) >> 20); }

// Refuses a picture of W x H pixels that memory or the picture limit cannot take.
void CheckPictureSize(qint64 W, qint64 H, qint32 First, qint32 Last)
{
    const qint64 Pixels = W * H;
    qint64 Limit = MaxPicturePixels * PeakBytesPerPixel;
    const qint64 Free = AvailableMemory();
    if (Free >= 0)
        Limit = std::min(Limit, Free);
    if (Pixels > MaxPicturePixels || Pixels * PeakBytesPerPixel > Limit || H > std::numeric_limits<int>::max())
        throw Exception(Format(GetLangStrDef(61090, QStringLiteral("Pages %d to %d make a picture of %d x %d pixels, which "
                                                                   "needs about %s MB; an image export may take %s MB. Export "
                                                                   "fewer pages, or each page to a file of its own.")),
                               {First, Last, W, H, Megabytes(Pixels * PeakBytesPerPixel), Megabytes(Limit)}));
}

// The file of one page when each page goes to its own file: "report.png" gives "report_3.png".
QString PageFileName(const QString& FileName, qint32 Page)
{
    const QFileInfo Info(FileName);
    const QString Suffix = Info.suffix();
    const QString Base = Suffix.isEmpty() ? FileName : FileName.left(FileName.size() - Suffix.size() - 1);
    return Base + QStringLiteral("_%1").arg(Page) + (Suffix.isEmpty() ? QString() : QLatin1Char('.') + Suffix);
}

struct TImageRange {
    TKMReport* Report;
    qint32 W;
    qint32 H;
    qint32 First;
    qint32 Last;
    bool SeparatePages;
    bool GrayScale;
    TkmReportExportType Type;
    TGraphicFileKind Kind;
    double Dpi;
};

// Pages First..Last one under the other, a black row between two pages with SeparatePages.
// Done counts the pages drawn so far over the whole export; Total is the export's page count.
void WriteRange(const TImageRange& Range, const QString& FileName, qint32& Done, qint32 Total,
                const TReportExportAfterWritePageEvent& OnAfterWritePage)
{
    const qint32 N = Range.Last - Range.First + 1;
    const qint32 S = Range.SeparatePages ? 1 : 0;
    const qint64 Height = qint64(Range.H) * N + qint64(S) * (N - 1);
    const auto Progress = [&] {
        ++Done;
        if (OnAfterWritePage)
            OnAfterWritePage(Range.Report, Done, Total);
    };

    if (Range.Kind == gfkMetafile) {
        if (Height > std::numeric_limits<qint32>::max() / 2)
            CheckPictureSize(Range.W, Height, Range.First, Range.Last);
        TkmEmfDevice Emf(FileName, QSize(Range.W, int(Height)), Range.Dpi);
        Emf.SetGrayScale(Range.GrayScale);
        QPainter P;
        if (!P.begin(&Emf))
            throw EFCreateError(Emf.ErrorString());
        try {
            for (qint32 Page = Range.First; Page <= Range.Last; ++Page) {
                const qint32 K = Page - Range.First;
                P.save();
                P.translate(0, qreal(Range.H + S) * K);
                // Each page keeps to its own area, as it does on a page bitmap.
                P.setClipRect(QRect(0, 0, Range.W, Range.H));
                Range.Report->DrawPageEx(&P, nullptr, false, Page, Range.W, Range.H);
                P.restore();
                if (S && Page < Range.Last)
                    P.fillRect(QRect(0, (Range.H + 1) * K + Range.H, Range.W, 1), Qt::black);
                Progress();
            }
        } catch (...) {
            P.end();
            QFile::remove(FileName);
            throw;
        }
        if (!P.end())
            throw EFCreateError(Emf.ErrorString());
        return;
    }

    CheckPictureSize(Range.W, Height, Range.First, Range.Last);
    const qint32 MaxSide = GraphicFileMaxSide(Range.Kind);
    if (Range.W > MaxSide || Height > MaxSide)
        throw Exception(Format(GetLangStrDef(61091, QStringLiteral("A %s picture holds at most %d pixels a side; pages %d to "
                                                                   "%d make %d x %d pixels.")),
                               {ExportFormatName(Range.Type), MaxSide, Range.First, Range.Last, Range.W, Height}));
    QImage Result(Range.W, int(Height), QImage::Format_RGB888);
    if (Result.isNull())
        throw Exception(
            Format(GetLangStrDef(61092, QStringLiteral("Not enough memory for a picture of %d x %d pixels.")), {Range.W, Height}));
    const int PerMeter = int(std::lround(Range.Dpi / 0.0254));
    Result.setDotsPerMeterX(PerMeter);
    Result.setDotsPerMeterY(PerMeter);
    QImage PageImage(Range.W, Range.H, QImage::Format_RGB32);
    if (PageImage.isNull())
        throw Exception(
            Format(GetLangStrDef(61093, QStringLiteral("Not enough memory for a page of %d x %d pixels.")), {Range.W, Range.H}));
    for (qint32 Page = Range.First; Page <= Range.Last; ++Page) {
        const qint32 K = Page - Range.First;
        PageImage.fill(Qt::white);
        {
            QPainter P(&PageImage);
            Range.Report->DrawPageEx(&P, nullptr, false, Page, Range.W, Range.H);
        }
        const QImage Rows = PageImage.convertToFormat(QImage::Format_RGB888);
        const qint64 Top = qint64(Range.H + S) * K;
        for (int Y = 0; Y < Range.H; ++Y)
            std::memcpy(Result.scanLine(int(Top + Y)), Rows.constScanLine(Y), size_t(Range.W) * 3);
        // The row between this page and the next; behind the last page it lies outside.
        const qint64 Line = qint64(Range.H + 1) * K + Range.H;
        if (S && Line < Height)
            std::memset(Result.scanLine(int(Line)), 0, size_t(Range.W) * 3);
        Progress();
    }
    PageImage = QImage();
    if (Range.GrayScale)
        GrayscaleBitmap(Result);
    SaveGraphicFile(Result, FileName, Range.Kind);
}

} // namespace

void ExportPagesToImage(TKMReport& Report, const QString& FileName, TkmReportExportType FileType, bool SeparateFiles,
                        bool SeparatePages, bool GrayScale, qint32 PageStart, qint32 PageEnd,
                        const TReportExportAfterWritePageEvent& OnAfterWritePage)
{
    if (!Report.PageStream() || Report.PageCount() < 1)
        throw Exception(GetLangStrDef(61094, QStringLiteral("The report has no formatted pages to export.")));
    const qint32 Count = Report.PageCount();
    NormalizeExportPageRange(PageStart, PageEnd);
    if (PageStart < 1) {
        PageStart = 1;
        PageEnd = Count;
    }
    if (PageStart < 1 || PageEnd < PageStart || PageEnd > Count)
        throw Exception(Format(GetLangStrDef(61095, QStringLiteral("The page range %d to %d does not lie within the report's "
                                                                   "pages 1 to %d.")),
                               {PageStart, PageEnd, Count}));
    const TkmReportPageOptions* PO = Report.PageOptions();
    if (PO->PageW() < 1 || PO->PageH() < 1)
        throw Exception(Format(GetLangStrDef(61096, QStringLiteral("The report's page has no size to draw (%d x %d pixels).")),
                               {PO->PageW(), PO->PageH()}));
    const qint32 Dpi = DeviceMetrics().ScreenPixelsPerInchY > 0 ? DeviceMetrics().ScreenPixelsPerInchY : 96;
    TImageRange Range{&Report,   PO->PageW(), PO->PageH(), PageStart,
                      PageEnd,   SeparatePages, GrayScale, FileType,
                      ExportTypeToGraphicFileKind(FileType), double(Dpi)};
    const qint32 Total = PageEnd - PageStart + 1;
    qint32 Done = 0;
    if (!SeparateFiles) {
        WriteRange(Range, FileName, Done, Total, OnAfterWritePage);
        return;
    }
    for (qint32 Page = PageStart; Page <= PageEnd; ++Page) {
        Range.First = Range.Last = Page;
        WriteRange(Range, PageFileName(FileName, Page), Done, Total, OnAfterWritePage);
    }
}

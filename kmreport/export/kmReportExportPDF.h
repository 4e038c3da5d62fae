#pragma once
// The PDF report exporter: a formatted report becomes a PDF file that reproduces each page.
// Text objects become real PDF text, pictures, shapes and check boxes embedded images, frames
// and backgrounds vector drawing, hyperlinks link annotations. Every object keeps its place on
// the page, so the cell grid is not used and each page's objects come in stored order.
//
// The document is written in one pass, so BeginExport registers every font and link and adds
// every image before the first page is begun. It reads each object's page record once: what a
// page draws of each visible object (place, frame, colours, text and its font, image number)
// goes to a spool file, and the pages draw from there. Memory stays flat in the page count;
// only an index of where each page's entries lie in the spool is kept.
#include "kmReportExportBase.h"
#include "kmRtlDateTime.h"

#include <QHash>
#include <QList>
#include <QSaveFile>
#include <QString>

#include <vector>

class QFile;
class QTemporaryFile;
class TkmPDFDocument;
struct TRectF;

// Screen pixels to points at the screen's resolution (DeviceMetrics().ScreenPixelsPerInchX by default).
float PixelsToPoints(double Pixels, qint32 PixelsPerInch = 0);
qint32 PixelsToPointsRounded(double Pixels, qint32 PixelsPerInch = 0);
// Left = x, Right = x + w, Bottom = PageHeight - y (upper edge), Top = Bottom - h (lower edge).
TRectF PixelRectToPdfRect(double PageHeight, double X, double W, double Y, double H,
                          qint32 PixelsPerInch = 0);

class TkmReportExportPdf : public TkmReportExport {
public:
    explicit TkmReportExportPdf(TKMReport* AReport);
    ~TkmReportExportPdf() override;

    // The document's title and author; empty: the report's DocumentTitle and Author.
    QString DocTitle;
    QString Author;
    // Type 0 fonts with embedded TrueType subsets instead of the standard fonts. A report
    // whose texts hold characters that the standard fonts' code page lacks is written this way
    // whatever the setting, so that no text is lost.
    bool Unicode = false;
    bool Linearized = false;
    // The creation date of the info dictionary; the current time when 0.
    TDateTime CreationDate = 0;

protected:
    void BeginExport() override;
    void EndExport() override;
    void BeginPage(qint32 PageNum) override;
    void EndPage() override;
    void ExportPage(qint32 PageNum) override;

private:
    struct TSpooledObject;
    // A stretch of the spool that holds entries of one page: its offset and length in bytes.
    struct TSpoolSegment {
        qint64 Start;
        qint64 Length;
    };

    void SpoolObject(TKMPrintable* Obj, const TkmCellPos& Position, const QString& FontName, qint32 XObjectIndex);
    // The object's bitmap into the image spool; the index it will have among the document's
    // images, or -1 when it gave no bitmap.
    qint32 SpoolObjectImage(TKMPrintable* Obj);
    void AddSpooledImages();
    void DrawSpooledObject(const TSpooledObject& O, const QString& Text, const QString& FontName);
    TRectF DrawFrameAndBackground(const TSpooledObject& O);
    void DrawImage(qint32 XObjectIndex, double X, double Y, double W, double H);

    std::unique_ptr<TkmPDFDocument> FDoc;
    std::unique_ptr<QSaveFile> FFileStream;
    std::unique_ptr<QTemporaryFile> FSpool;
    std::unique_ptr<QTemporaryFile> FImageSpool;
    QByteArray FSpoolBuffer;   // entries not yet written to FSpool
    qint64 FSpoolSize = 0;     // bytes of the spool, FSpoolBuffer included
    QHash<qint32, std::vector<TSpoolSegment>> FPageSegments;
    qint32 FXObjectCounter = 0;
    qint32 FPDFPageWidth = 0;
    qint32 FPDFPageHeight = 0;
};

// Exports Report to a PDF file, formatting it first when it has no finished page stream; a
// prepared report that is not in preview is previewed for the export and released afterwards.
// PageStart and PageEnd as the exporter's (both below 1: all pages).
void ExportReportToPdf(TKMReport& Report, const QString& FileName, const QString& DocTitle = QString(),
                       const QString& Author = QString(), qint32 PageStart = -1, qint32 PageEnd = -1,
                       const TReportExportAfterWritePageEvent& AfterWritePage = nullptr);

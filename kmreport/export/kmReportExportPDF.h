#pragma once
// The PDF report exporter: a formatted report becomes a PDF file that reproduces each page.
// Text objects become real PDF text, pictures, shapes and check boxes embedded images, frames
// and backgrounds vector drawing, hyperlinks link annotations. Every object keeps its place on
// the page, so the cell grid is not used and each page's objects come in stored order.
//
// The document is written in one pass, so BeginExport registers every font and link and adds
// every image before the first page is begun.
#include "kmReportExportBase.h"
#include "kmRtlDateTime.h"

#include <QHash>
#include <QSaveFile>
#include <QList>
#include <QString>

class QFile;
class TkmPDFDocument;
struct TRectF;

// Screen pixels to points at the screen's resolution (DeviceMetrics().ScreenPixelsPerInchX by default).
float PixelsToPoints(double Pixels, qint32 PixelsPerInch = 0);
qint32 PixelsToPointsRounded(double Pixels, qint32 PixelsPerInch = 0);
// Left = x, Right = x + w, Bottom = PageHeight - y (upper edge), Top = Bottom - h (lower edge).
TRectF PixelRectToPdfRect(double PageHeight, double X, double W, double Y, double H,
                          qint32 PixelsPerInch = 0);

// What BeginExport learnt about one visible object, found again by its record's position.
struct TPDFObjectPointer {
    qint32 StreamPos = 0;
    qint32 ObjectType = 0;
    qint32 PageNumber = 0;
    QString PDFInternalFontName;
    // Index of the object's image in the document's images; -1 when it gave no bitmap.
    qint32 PDFXObjectIndex = 0;
    qint32 PDFXObjectImageWidth = 0;
    qint32 PDFXObjectImageHeight = 0;
};
using TPDFObjectPointers = QList<TPDFObjectPointer>;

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
    void WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect& R, const TkmCellPos& Position) override;

private:
    TPDFObjectPointer* FindObjectPointer(quint32 StreamPos);
    TRectF DrawFrameAndBackground(TKMPrintable* Obj);
    void AddObjectImage(TKMPrintable* Obj, TPDFObjectPointer& Pointer);
    void DrawImage(const TPDFObjectPointer* Pointer, double X, double Y, double W, double H);

    std::unique_ptr<TkmPDFDocument> FDoc;
    std::unique_ptr<QSaveFile> FFileStream;
    bool FNeedProcessXObjects = false;
    qint32 FXObjectCounter = 0;
    TPDFObjectPointers FObjectPointers;
    // Index in FObjectPointers by the record's stream position.
    QHash<quint32, qsizetype> FPointerIndex;
    // Pages visit their objects in the order BeginExport listed them: the pointer after the
    // last one found is tried before the index.
    qsizetype FNextPointer = 0;
    qint32 FPDFPageWidth = 0;
    qint32 FPDFPageHeight = 0;
};

// Exports Report to a PDF file, formatting it first when it has no finished page stream; a
// prepared report that is not in preview is previewed for the export and released afterwards.
// PageStart and PageEnd as the exporter's (both below 1: all pages).
void ExportReportToPdf(TKMReport& Report, const QString& FileName, const QString& DocTitle = QString(),
                       const QString& Author = QString(), qint32 PageStart = -1, qint32 PageEnd = -1,
                       const TReportExportAfterWritePageEvent& AfterWritePage = nullptr);

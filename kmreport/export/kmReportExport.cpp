// The report export formats and the export dispatch.
#include "kmReportExport.h"
#include "kmRtlFormat.h"
#include "kmLang.h"

#include "KMReport.h"
#include "KMReport_Types.h"
#include "kmException.h"
#include "kmReportExportHtml.h"
#include "kmReportExportPDF.h"
#include "kmReportExportTxt.h"
#include "kmReportExportXls.h"
#include "kmReportExportXlsx.h"

#include <memory>

namespace {

// The prepared report's extension without its dot.
QString SttExt()
{
    // Drops the first character, so StaticReportExt has to begin with its dot; an empty value
    // stays empty.
    return StaticReportExt.mid(1);
}

} // namespace

// The result is meant for file names and doesn't always lead back to the format: retJpeg gives
// "jpg", which ExportFormatFromName takes for HTML. RetText has no case of its own and gets "txt"
// from the default.
QString ExportFormatFileExt(TkmReportExportType ExportType, bool WithDot)
{
    QString Ext;
    switch (ExportType) {
    case retStt: Ext = SttExt().toLower(); break;
    case retPdf: Ext = QStringLiteral("pdf"); break;
    case retXlsx: Ext = QStringLiteral("xlsx"); break;
    case retHtml: Ext = QStringLiteral("html"); break;
    case retXls: Ext = QStringLiteral("xls"); break;
    case retBmp: Ext = QStringLiteral("bmp"); break;
    case retPng: Ext = QStringLiteral("png"); break;
    case retJpeg: Ext = QStringLiteral("jpg"); break;
    case retGif: Ext = QStringLiteral("gif"); break;
    case retEmf: Ext = QStringLiteral("emf"); break;
    default: Ext = QStringLiteral("txt"); break;
    }
    return WithDot ? QLatin1Char('.') + Ext : Ext;
}

// These names are the ones ExportFormatFromName understands, so a change here needs the same
// change there. retNone doesn't survive the round trip: it becomes "HTML" and comes back as
// retHtml.
QString ExportFormatName(TkmReportExportType ExportType)
{
    switch (ExportType) {
    case retStt: return SttExt().toUpper();
    case retPdf: return QStringLiteral("PDF");
    case retXlsx: return QStringLiteral("XLSX");
    case retXls: return QStringLiteral("XLS");
    case RetText: return QStringLiteral("TEXT");
    case retBmp: return QStringLiteral("BMP");
    case retPng: return QStringLiteral("PNG");
    case retJpeg: return QStringLiteral("JPEG");
    case retGif: return QStringLiteral("GIF");
    case retEmf: return QStringLiteral("EMF");
    default: return QStringLiteral("HTML");
    }
}

TkmReportExportType ExportFormatFromName(const QString& Name)
{
    const QString N = Name.toUpper();
    if (N == QLatin1String("TEXT") || N == QLatin1String("TXT") || N == QLatin1String("CSV"))
        return RetText;
    if (N == QLatin1String("XLS"))
        return retXls;
    if (N == QLatin1String("PDF"))
        return retPdf;
    if (N == QLatin1String("XLSX"))
        return retXlsx;
    // Both sides are upper-cased, because the extension may be written in either case. The names
    // tested above win should the extension ever equal one of them.
    if (N == SttExt().toUpper())
        return retStt;
    if (N == QLatin1String("BMP"))
        return retBmp;
    if (N == QLatin1String("JPEG"))
        return retJpeg;
    if (N == QLatin1String("EMF"))
        return retEmf;
    if (N == QLatin1String("GIF"))
        return retGif;
    if (N == QLatin1String("PNG"))
        return retPng;
    // A caller can't tell a misspelt name from a real "HTML"; one that must reject unknown names
    // has to check before calling.
    return retHtml;
}

TGraphicFileKind ExportTypeToGraphicFileKind(TkmReportExportType ExportType)
{
    switch (ExportType) {
    case retPng: return gfkPng;
    case retJpeg: return gfkJpeg;
    case retGif: return gfkGif;
    case retEmf: return gfkMetafile;
    default: return gfkBitmap;
    }
}

namespace {

// Formats a report that has no finished page stream of its own.
void EnsureFormatted(TKMReport& Report)
{
    // A stream that exists isn't enough: while formatting still runs, or with no pages in it, the
    // report is formatted anew. A static report is never formatted here.
    if (!Report.Static() && (!Report.PageStream() || Report.PageStreamFormatting() || Report.PageCount() == 0)) {
        if (!Report.FormatPages(100, nullptr, nullptr, nullptr, nullptr))
            throw EAbort();
    }
}

} // namespace

// Formatting comes first: if it raises, no preview has been opened and there is nothing to
// release.
TReportExportPreparation::TReportExportPreparation(TKMReport& Report) : FReport(Report)
{
    EnsureFormatted(Report);
    // A prepared report's pages are read through its preview.
    FPreviewed = Report.Static() && !Report.InPreview();
    // FPreviewed is set only when the preview is opened here, so one that was already open stays
    // open after the export.
    if (FPreviewed)
        Report.LoadPreview(DeviceMetrics().ScreenPixPerMMX, DeviceMetrics().ScreenPixPerMMY, QString(), nullptr);
}

TReportExportPreparation::~TReportExportPreparation()
{
    // Asks again, since the preview may have been closed during the export.
    if (FPreviewed && FReport.InPreview())
        FReport.UnloadPreview();
}

void ExportReport(TKMReport& Report, const QString& FileName, TkmReportExportType ExportType, bool SeparatePages,
                  qint32 HorzCellDiff, qint32 VertCellDiff, const QString& DocTitle, const QString& Author,
                  QChar TextSeparator, const QString& LineSeparator, const QString& EncodingName, qint32 PageStart,
                  qint32 PageEnd, bool /*SuppressBlankRows*/, bool /*SuppressBlankCols*/,
                  const TReportExportAfterWritePageEvent& AfterWritePage, const QString& TargetImageType,
                  const QString& DocumentLayout)
{
    // Handled before the preparation because saving needs no preview. The page range and
    // AfterWritePage play no part: the report is saved as a whole.
    if (ExportType == retStt) {
        EnsureFormatted(Report);
        Report.SaveStaticReport(FileName);
        return;
    }
    // Without this return, retNone would reach the default case below and write a text file.
    if (ExportType == retNone)
        return;
    // Declared before Export and so destroyed after it: the exporter is freed while the report's
    // pages are still open, also when an error is raised.
    const TReportExportPreparation Prepared(Report);
    NormalizeExportPageRange(PageStart, PageEnd);
    // Checked only now, because PageCount needs the formatted pages. With 10 pages, 3 to 12 and 5
    // to 4 raise, while 0 to 5 has become -1 to -1 and passes as all pages.
    if (PageStart >= 1) {
        if (PageStart < 1 || PageEnd < PageStart || PageEnd > Report.PageCount())
            throw Exception(Format(GetLangStrDef(61089, QStringLiteral("The pages %d to %d are not pages of the report, "
                                                                       "which has %d.")),
                                   {PageStart, PageEnd, Report.PageCount()}));
    }
    // Relies on the image codes lying together from retBmp to retEmf; an image code outside that
    // range would end up in the text exporter.
    if (ExportType >= retBmp && ExportType <= retEmf) {
        const qint32 First = PageStart >= 1 ? PageStart : 1;
        const qint32 Last = PageEnd >= 1 ? PageEnd : Report.PageCount();
        // The first false is SeparateFiles, the second GrayScale: all pages go into one picture,
        // in colour.
        ExportPagesToImage(Report, FileName, ExportType, false, SeparatePages, false, First, Last, AfterWritePage);
        return;
    }

    std::unique_ptr<TkmReportExport> Export;
    switch (ExportType) {
    // Options of one format are set through its own pointer before the move into Export, which
    // leaves that pointer null.
    case retPdf: {
        auto Pdf = std::make_unique<TkmReportExportPdf>(&Report);
        Pdf->DocTitle = DocTitle;
        Pdf->Author = Author;
        Export = std::move(Pdf);
        break;
    }
    case retXlsx: {
        auto Xlsx = std::make_unique<TkmReportExportXlsx>(&Report);
        // These grid settings belong to the format and are fixed here; XLS below uses different
        // ones.
        Xlsx->SuppressBlankRows = false;
        Xlsx->SuppressBlankCols = false;
        Xlsx->CollapseBlankCols = true;
        Xlsx->CollapseBlankRows = true;
        Xlsx->AdjustCellBounds = true;
        Export = std::move(Xlsx);
        break;
    }
    case retHtml: {
        auto Html = std::make_unique<TkmReportExportHtml>(&Report);
        Html->DocTitle = DocTitle;
        Html->Encoding = EncodingName;
        Html->TargetImageType = TargetImageType;
        // Any layout other than "TABLE", the empty string included, gives divisions, and the grid
        // settings then keep the exporter's defaults.
        if (DocumentLayout.compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0) {
            Html->SetDocumentLayout(hdlTable);
            Html->SuppressBlankRows = false;
            Html->SuppressBlankCols = false;
            Html->AdjustCellBounds = true;
        } else {
            Html->SetDocumentLayout(hdlDivs);
        }
        Export = std::move(Html);
        break;
    }
    case retXls: {
        auto Xls = std::make_unique<TkmReportExportXls>(&Report);
        Xls->SuppressBlankRows = true;
        Xls->SuppressBlankCols = true;
        Export = std::move(Xls);
        break;
    }
    default: {
        auto Txt = std::make_unique<TkmReportExportTxt>(&Report);
        Txt->TextSeparator = QString(TextSeparator);
        Export = std::move(Txt);
        break;
    }
    }
    // Options shared by all exporters, set after the switch so that they hold whichever one was
    // made. They must be in place before Execute, which opens FileName and builds the cell grid
    // from the cell differences.
    Export->FileName = FileName;
    Export->SeparatePages = SeparatePages;
    Export->HorzCellDiff = HorzCellDiff;
    Export->VertCellDiff = VertCellDiff;
    Export->LineSeparator = LineSeparator;
    // A range of -1 to -1 is passed on as it is; the base class turns it into page 1 to the last.
    Export->PageStart = PageStart;
    Export->PageEnd = PageEnd;
    Export->ReportExportAfterWritePage = AfterWritePage;
    // The result is not looked at, as the base class reports failures by raising.
    Export->Execute();
}

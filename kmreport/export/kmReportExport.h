#pragma once
// The export formats of reports (their names and file extensions, and back from a name) and the
// one door through which a formatted report is exported.
#include "kmGraphicUtils.h"
#include "kmReportExportBase.h"

#include <QString>

// The lower-case extension of a format ("pdf"; "txt" for codes without one), with the dot when
// WithDot.
QString ExportFormatFileExt(TkmReportExportType ExportType, bool WithDot);
// The format's name ("PDF"); retNone, retHtml and unknown codes give "HTML".
QString ExportFormatName(TkmReportExportType ExportType);
// The format of a name, letter case ignored: "TEXT", "TXT" and "CSV" give RetText; any name
// not known, the empty one included, gives retHtml ("JPG" too).
TkmReportExportType ExportFormatFromName(const QString& Name);

class TKMReport;

// The image file kind of an export code: PNG, JPEG, GIF and metafile for their codes, bitmap for
// every other code.
TGraphicFileKind ExportTypeToGraphicFileKind(TkmReportExportType ExportType);

// Draws pages PageStart to PageEnd (1-based, inclusive; a bound below 1 for every page) of a
// formatted report one under the other into one picture PageW pixels wide and saves it as
// FileType (retBmp to retEmf; EMF records the drawing itself): with SeparatePages a black line
// of one pixel lies between two pages, with GrayScale the picture is grey. With SeparateFiles
// each page goes to a file of its own, named after FileName with "_<page number>" before the
// extension. OnAfterWritePage (may be empty) is called after each page with the report as
// Sender, the pages done and the pages of the range. Raises when the report is not formatted,
// the range lies outside its pages, the picture would be larger than memory or the format
// allows (before anything is allocated), or the file cannot be written.
void ExportPagesToImage(TKMReport& Report, const QString& FileName, TkmReportExportType FileType, bool SeparateFiles,
                        bool SeparatePages, bool GrayScale, qint32 PageStart, qint32 PageEnd,
                        const TReportExportAfterWritePageEvent& OnAfterWritePage);

// Exports a formatted report (one with a finished page stream, or a prepared report) to
// FileName in the format ExportType: retStt saves the prepared report; PDF, XLSX, HTML, XLS
// and text run their exporter with the options that belong to the format; the image formats
// draw the page range into one picture (ExportPagesToImage, without grey scale). A report
// without a finished page stream is formatted first. PageStart and PageEnd are 1-based and
// inclusive; a bound below 1 means all pages; a range outside the report's pages raises. HTML takes
// TargetImageType ("PNG" or "JPEG") and DocumentLayout ("TABLE", any letter case, or
// "DIVISIONS"). Errors raise, after the exporter is freed.
void ExportReport(TKMReport& Report, const QString& FileName, TkmReportExportType ExportType, bool SeparatePages,
                  qint32 HorzCellDiff, qint32 VertCellDiff, const QString& DocTitle, const QString& Author,
                  QChar TextSeparator, const QString& LineSeparator, const QString& EncodingName, qint32 PageStart,
                  qint32 PageEnd, bool SuppressBlankRows, bool SuppressBlankCols,
                  const TReportExportAfterWritePageEvent& AfterWritePage, const QString& TargetImageType,
                  const QString& DocumentLayout);

// Makes a report ready for an exporter: formats it when it has no finished page stream, and
// opens the pages of a prepared report that is not in preview; the returned guard releases
// such a preview again.
class TReportExportPreparation {
public:
    explicit TReportExportPreparation(TKMReport& Report);
    ~TReportExportPreparation();
    TReportExportPreparation(const TReportExportPreparation&) = delete;
    TReportExportPreparation& operator=(const TReportExportPreparation&) = delete;

private:
    TKMReport& FReport;
    bool FPreviewed = false;
};

#pragma once
// The export formats of reports: their names and file extensions, and back from a name.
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

// Draws pages PageStart to PageEnd (1-based, inclusive; both below 1 for every page) of a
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

#pragma once
// The report's page layout and document settings as one value. Three places hold them: the
// report and page option components (what the designer edits and the text template stores), the
// properties of templates written by engines before version 4 (read into the report and moved
// into the options), and the header of a prepared report. Each converts to and from this type,
// so a setting is declared once and copied in one place.
#include <QString>
#include <QtGlobal>

struct TkmReportSettings {
    // Page.
    bool Landscape = false;
    bool ClearMargins = true;
    qint32 RecordsPerPage = 0;
    qint32 ColumnCount = 1;
    QString PaperSizeName;
    float LeftMarginMM = 0;
    float RightMarginMM = 0;
    float TopMarginMM = 0;
    float BottomMarginMM = 0;
    float ColumnSpaceMM = 0;
    // Printing and the document.
    QString Description;
    bool SelectPrinter = false;
    QString PrinterName;
    QString DocumentTitle;
    bool PrintIfBlank = false;
    QString Author;
    QString ChangedBy;
    QString PaperSourceName;
    // The duplex mode as stored (0 none, 1 simplex, 2 horizontal, 3 vertical).
    qint32 DuplexMode = 0;

    bool operator==(const TkmReportSettings&) const = default;
};

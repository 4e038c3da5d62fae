#pragma once
// The text report exporter: the texts and check boxes inside bands, one line per snapped line
// of the cell grid, the values of a line in column order with one TextSeparator per column
// step. A new page always starts a new line; the file ends with one LineSeparator. The text
// is written in the system's ANSI code page whatever Encoding says. A value holding the
// separator, a quote or a line break is quoted with double quotes, its quotes doubled.
#include "kmReportExportBase.h"

class TkmReportExportTxt : public TkmReportExport {
public:
    explicit TkmReportExportTxt(TKMReport* AReport);

    QString TextSeparator = QStringLiteral("\t");

protected:
    void BeginExport() override;
    void EndExport() override;
    void WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect& R, const TkmCellPos& Position) override;
    TStringArray GetAllowedClasses() override;

private:
    qint32 FPrevPageNum = 0;
};

// The value a table-like export writes for a text or check box object, and whether the object
// at R starts a new line after an object whose top was PreviousTop (-10000: none on this page
// yet), both measured on the vertical grid step.
QString ReportTableCellValue(TKMPrintable* Obj, const QString& TrueText, const QString& FalseText);
bool ReportTableStartsNewLine(qint32 PreviousTop, const QRect& R, qint32 VertCellDiff);

// The text report exporter.
#include "kmReportExportTxt.h"

#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"

#include <cmath>

QString ReportTableCellValue(TKMPrintable* Obj, const QString& TrueText, const QString& FalseText)
{
    if (auto* C = qobject_cast<TKMCheckbox*>(Obj))
        return C->GetChecked() ? TrueText : FalseText;
    if (auto* L = qobject_cast<TKMLabel*>(Obj))
        return L->Text();
    return QString();
}

bool ReportTableStartsNewLine(qint32 PreviousTop, const QRect& R, qint32 VertCellDiff)
{
    if (PreviousTop == -10000)
        return false;
    const double Step = VertCellDiff > 0 ? VertCellDiff : 1;
    return std::nearbyint(R.top() / Step) > std::nearbyint(PreviousTop / Step);
}

TkmReportExportTxt::TkmReportExportTxt(TKMReport* AReport) : TkmReportExport(AReport) {}

void TkmReportExportTxt::BeginExport()
{
    TkmReportExport::BeginExport();
    FPrevPageNum = 0;
    // The system code page, whatever Encoding says.
    FEncodingObj = QStringConverter::System;
    FAnsiEncoding = true;
    FAsciiEncoding = false;
}

void TkmReportExportTxt::EndExport()
{
    // The last line's separator goes in before the base commits the file.
    if (FStream)
        WriteStr(*FStream, LineSeparator);
    TkmReportExport::EndExport();
}

TStringArray TkmReportExportTxt::GetAllowedClasses()
{
    return {QStringLiteral("TkmLabel"), QStringLiteral("TkmCheckbox")};
}

void TkmReportExportTxt::WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect& R,
                                     const TkmCellPos& Position)
{
    if (OutsideBand || !FStream)
        return;
    QString Piece;
    const bool NewPage = FPrevPageNum > 0 && Position.PageNum() != FPrevPageNum;
    if (NewPage || ReportTableStartsNewLine(FPreviousTop, R, VertCellDiff)) {
        Piece += LineSeparator;
        FCurCol = 0;
        ++FCurRow;
    }
    if (FCurCol < 0)
        FCurCol = 0;
    while (FCurCol < Position.Col()) {
        Piece += TextSeparator;
        ++FCurCol;
    }
    // A value holding the separator, a quote or a line break is quoted (quotes doubled), as
    // delimited text is read: otherwise it would split into cells or lines of its own.
    QString Value = ReportTableCellValue(Obj, QStringLiteral("T"), QStringLiteral("F"));
    if ((!TextSeparator.isEmpty() && Value.contains(TextSeparator)) || Value.contains(u'"') || Value.contains(u'\t')
        || Value.contains(u'\n') || Value.contains(u'\r'))
        Value = u'"' + Value.replace(u'"', QStringLiteral("\"\"")) + u'"';
    Piece += Value;
    WriteStr(*FStream, Piece);
    FPrevPageNum = Position.PageNum();
}

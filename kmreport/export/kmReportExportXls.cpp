// The XLS report exporter.
#include "kmReportExportXls.h"
#include "kmRtlFormat.h"
#include "kmLang.h"
#include "kmFileUtils.h"

#include "kmCalculator.h"
#include "kmException.h"
#include "kmReportExportTxt.h"
#include "kmRtlCodecs.h"
#include "kmRtlFloat.h"
#include "KMReport_Shapes.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// A number as the conversion reads it whatever the user's locale: an integer (decimal or
// hexadecimal) or a float with "." as decimal point. False for texts that are not numbers
// in that syntax and for values outside the finite doubles.
bool LocaleFreeNumber(const QString& Text, double& Value)
{
    if (!kmCalculator::IsNumeric(Text, true))
        return false;
    const QString T = Text.trimmed();
    qint64 I = 0;
    if (TryStrToInt64(T, I)) {
        Value = double(I);
        return true;
    }
    return TryStrToFloat(T, Value, TFormatSettings::Invariant()) && std::isfinite(Value);
}

} // namespace

TkmReportExportXls::TkmReportExportXls(TKMReport* AReport) : TkmReportExport(AReport) {}

TStringArray TkmReportExportXls::GetAllowedClasses()
{
    return {QStringLiteral("TkmLabel"), QStringLiteral("TkmCheckbox")};
}

void TkmReportExportXls::WriteRecord(const QByteArray& B)
{
    if (FStream->write(B) != B.size())
        throw Exception(CannotWriteFileMessage(FileName, FStream->errorString()));
}

void TkmReportExportXls::BeginExport()
{
    TkmReportExport::BeginExport();
    FRowHasValue = false;
    WriteRecord(kmBiff::WorkbookStart());
}

void TkmReportExportXls::EndExport()
{
    if (FStream)
        WriteRecord(kmBiff::EOFRecord());
    TkmReportExport::EndExport();
}

void TkmReportExportXls::OpenRow()
{
    TkmReportExport::OpenRow();
    FRowHasValue = false;
}

void TkmReportExportXls::CheckCell() const
{
    if (FCurRow >= MaxRows)
        throw Exception(Format(GetLangStrDef(61087, QStringLiteral("The report needs more than %d rows, more than an "
                                                                   "XLS worksheet holds. Export fewer pages or choose "
                                                                   "another format.")),
                               {MaxRows}));
    if (FCurCol >= MaxCols)
        throw Exception(Format(GetLangStrDef(61088, QStringLiteral("The report needs more than %d columns, more than an XLS "
                                                                   "worksheet holds. Choose a larger horizontal cell step or "
                                                                   "another format.")),
                               {MaxCols}));
}

void TkmReportExportXls::WriteBlank()
{
    CheckCell();
    WriteRecord(kmBiff::Blank(quint16(FCurRow), quint16(FCurCol), 0x0017));
}

void TkmReportExportXls::WriteNumber(double Value)
{
    CheckCell();
    WriteRecord(kmBiff::Number(quint16(FCurRow), quint16(FCurCol), 0, Value));
}

void TkmReportExportXls::WriteLabel(const QString& Text)
{
    CheckCell();
    WriteRecord(kmBiff::Label(quint16(FCurRow), quint16(FCurCol), 0, Text));
}

void TkmReportExportXls::WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect& R,
                                     const TkmCellPos& Position)
{
    if (OutsideBand || !FStream)
        return;
    const qint32 C = Position.Col();
    // The first row opens with the first value written, also when report-level objects (not
    // written) came before it.
    if (FCurRow == -1 || ReportTableStartsNewLine(FPreviousTop, R, VertCellDiff)) {
        OpenRow();
    } else if (FRowHasValue && FCurCol >= C) {
        // The cell is taken: the next free one.
        ++FCurCol;
    } else if (FCurCol < C) {
        // The first object of a later page fills the row's first cell that BeginPage opened;
        // otherwise the column written last is passed.
        if (!FRowHasValue)
            WriteBlank();
        ++FCurCol;
    }
    while (FCurCol < C) {
        WriteBlank();
        ++FCurCol;
    }
    const QString Value = ReportTableCellValue(Obj, QStringLiteral("TRUE"), QStringLiteral("FALSE"));
    double Number = 0;
    if (!qobject_cast<TKMCheckbox*>(Obj) && LocaleFreeNumber(Value, Number))
        WriteNumber(Number);
    else
        WriteLabel(Value);
    FRowHasValue = true;
}

// The XLS report exporter.
#include "kmReportExportXls.h"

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

void PutWord(QByteArray& B, quint16 V)
{
    char W[2];
    qToLittleEndian(V, W);
    B.append(W, 2);
}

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

// The bytes of Text in the ANSI code page, cut at a character boundary to at most Limit bytes.
QByteArray AnsiBytesWithin(const QString& Text, qint32 Limit)
{
    QByteArray Bytes = ToAnsiCodePage(Text);
    if (Bytes.size() <= Limit)
        return Bytes;
    // Single-byte code pages give one byte per character; others are cut character by
    // character (a surrogate pair stays whole).
    qsizetype N = std::min<qsizetype>(Text.size(), Limit);
    for (;;) {
        if (N > 0 && N < Text.size() && Text.at(N).isLowSurrogate())
            --N;
        Bytes = ToAnsiCodePage(Text.left(N));
        if (Bytes.size() <= Limit || N == 0)
            return Bytes;
        N -= std::max<qsizetype>(1, (Bytes.size() - Limit) / 2);
    }
}

} // namespace

TkmReportExportXls::TkmReportExportXls(TKMReport* AReport) : TkmReportExport(AReport) {}

TStringArray TkmReportExportXls::GetAllowedClasses()
{
    return {QStringLiteral("TkmLabel"), QStringLiteral("TkmCheckbox")};
}

void TkmReportExportXls::WriteRecord(quint16 Type, const QByteArray& Data)
{
    QByteArray B;
    B.reserve(4 + Data.size());
    PutWord(B, Type);
    PutWord(B, quint16(Data.size()));
    B.append(Data);
    if (FStream->write(B) != B.size())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, FStream->errorString()));
}

void TkmReportExportXls::BeginExport()
{
    TkmReportExport::BeginExport();
    FRowHasValue = false;
    // BOF: version 0, worksheet stream.
    QByteArray Data;
    PutWord(Data, 0);
    PutWord(Data, 0x0010);
    PutWord(Data, 0);
    PutWord(Data, 0);
    WriteRecord(0x0809, Data);
}

void TkmReportExportXls::EndExport()
{
    if (FStream)
        WriteRecord(0x000A, QByteArray());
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
        throw Exception(QStringLiteral("The report needs more than %1 rows, more than an XLS worksheet holds. "
                                       "Export fewer pages or choose another format.")
                            .arg(MaxRows));
    if (FCurCol >= MaxCols)
        throw Exception(QStringLiteral("The report needs more than %1 columns, more than an XLS worksheet holds. "
                                       "Choose a larger horizontal cell step or another format.")
                            .arg(MaxCols));
}

QByteArray TkmReportExportXls::CellHeader(quint16 FormatIndex) const
{
    CheckCell();
    QByteArray B;
    PutWord(B, quint16(FCurRow));
    PutWord(B, quint16(FCurCol));
    PutWord(B, FormatIndex);
    return B;
}

void TkmReportExportXls::WriteBlank()
{
    WriteRecord(0x0201, CellHeader(0x0017));
}

void TkmReportExportXls::WriteNumber(double Value)
{
    QByteArray Data = CellHeader(0);
    char V[8];
    qToLittleEndian(Value, V);
    Data.append(V, 8);
    WriteRecord(0x0203, Data);
}

void TkmReportExportXls::WriteLabel(const QString& Text)
{
    QByteArray Data = CellHeader(0);
    const QByteArray Bytes = AnsiBytesWithin(Text, MaxLabelBytes);
    PutWord(Data, quint16(Bytes.size()));
    Data.append(Bytes);
    WriteRecord(0x0204, Data);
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

#include "kmExport_XLS.h"

#include "kmBiff.h"
#include "kmCalculator.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmExportCells.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"

namespace {
[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2XLS>();
    return true;
}();
} // namespace

TKMExport2XLS::TKMExport2XLS(QObject* Parent) : TKMExport(Parent) {}

void TKMExport2XLS::ExportToStream(QIODevice* AStream)
{
    // Each run starts at the top-left cell, also when the exporter is used again.
    FCol = 0;
    FRow = 0;
    FCurrentDBRecordFirstCol = 0;
    TKMExport::ExportToStream(AStream);
}

void TKMExport2XLS::WriteHeader() { PutBytes(kmBiff::BOF()); }

void TKMExport2XLS::WriteFooter()
{
    if (OnBeforeWriteFooter)
        OnBeforeWriteFooter(this);
    PutBytes(kmBiff::EOFRecord());
}

void TKMExport2XLS::CheckCell() const
{
    if (FRow >= kmBiff::MaxRows)
        throw Exception(QStringLiteral("The export needs more than %1 rows, more than an XLS worksheet holds.")
                            .arg(kmBiff::MaxRows));
    if (FCol >= kmBiff::MaxCols)
        throw Exception(QStringLiteral("The export needs more than %1 columns, more than an XLS worksheet holds.")
                            .arg(kmBiff::MaxCols));
}

void TKMExport2XLS::WriteTextCell(const QString& AValue)
{
    CheckCell();
    PutBytes(kmBiff::Label(quint16(FRow), quint16(FCol), 0, AValue));
}

void TKMExport2XLS::WriteBlankCell()
{
    CheckCell();
    PutBytes(kmBiff::Blank(quint16(FRow), quint16(FCol), 0));
}

void TKMExport2XLS::WriteNumberCell(double Value)
{
    CheckCell();
    PutBytes(kmBiff::Number(quint16(FRow), quint16(FCol), 0, Value));
}

void TKMExport2XLS::WriteIntegerCell(qint64 Value)
{
    if (Value < kmBiff::MinRKInt || Value > kmBiff::MaxRKInt) {
        WriteNumberCell(double(Value));
        return;
    }
    CheckCell();
    PutBytes(kmBiff::RK(quint16(FRow), quint16(FCol), 0, qint32(Value)));
}

void TKMExport2XLS::WriteTitle()
{
    for (int C = 0; C < DestCols(); ++C)
        for (int I = 0; I < Mappings()->Count(); ++I) {
            WriteTextCell(Mappings()->GetItem(I)->TrgFieldName());
            ++FCol;
        }
    ++FRow;
    FCol = 0;
}

void TKMExport2XLS::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    FCurrentDBRecordFirstCol = FCol;
    TKMExport::WriteRowData(NoFlush, -1, true);
}

void TKMExport2XLS::RestoreStatistics()
{
    TKMExport::RestoreStatistics();
    FCol = FCurrentDBRecordFirstCol;
}

void TKMExport2XLS::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    if (!M->TrgFieldName().isEmpty()) {
        const TField* Field = ExportCellField(*this, Column, MappingIndex, IsTotals);
        const TFieldType Type = ExportCellType(*this, Column, MappingIndex, IsTotals);
        const bool FromField = !IsTotals && !M->SrcIsExpression();
        const QString Text = CellParams().Text;
        if (FromField && (!Field || Field->IsNull())) {
            WriteBlankCell();
        } else {
            switch (Type) {
            case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
            case ftShortint:
                if (!kmCalculator::IsNumeric(Text, false))
                    WriteBlankCell();
                else
                    WriteIntegerCell(Field ? Field->AsLargeInt() : StrToInt64(Text.trimmed()));
                break;
            case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
                if (Field) {
                    QString T = Text;
                    T.replace(UserFormatSettings().DecimalSeparator, u'.');
                    if (kmCalculator::IsNumeric(T, true))
                        WriteNumberCell(Field->AsFloat());
                    else
                        WriteBlankCell();
                } else {
                    WriteNumberCell(StrToFloat(Text));
                }
                break;
            default:
                WriteTextCell(Text);
            }
        }
        // The next place; DestCols records sit side by side in one sheet row.
        const qint32 Next = FCol + 1;
        const qint32 Count = Mappings()->Count();
        if (Count > 0 && Next % Count == 0 && Next / Count == DestCols()) {
            ++FRow;
            FCol = 0;
        } else {
            FCol = Next;
        }
    }
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

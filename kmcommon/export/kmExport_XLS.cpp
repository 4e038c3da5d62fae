#include "kmExport_XLS.h"
#include "kmRtlFormat.h"
#include "kmLang.h"

#include "kmBiff.h"
#include "kmCalculator.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmExportCells.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"

#include <QFile>

namespace {
[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2XLS>();
    return true;
}();
} // namespace

TKMExport2XLS::TKMExport2XLS(QObject* Parent) : TKMExport(Parent) {}

void TKMExport2XLS::ExportToFile(const QString& FileName)
{
    FContinuedAt = -1;
    FEndWritten = false;
    // A run that continued an existing sheet and stopped before its footer has already
    // replaced the old end record: the rows written so far are whole records, so ending the
    // file with an end record again keeps it readable.
    const auto Close = [&] {
        if (FContinuedAt < 0 || FEndWritten)
            return;
        QFile F(FileName);
        if (F.open(QIODevice::ReadWrite) && F.seek(F.size()))
            F.write(kmBiff::EOFRecord());
    };
    try {
        TKMExport::ExportToFile(FileName);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void TKMExport2XLS::ExportToStream(QIODevice* AStream)
{
    // Each run starts at the top-left cell, also when the exporter is used again.
    FCol = 0;
    FRow = 0;
    FCurrentDBRecordFirstCol = 0;
    FContinuedAt = -1;
    FEndWritten = false;
    FAnsiLabels = false;
    // A later table of several written into one file continues the sheet of the earlier ones.
    if (!FAppending && StartStreamPos() <= 0 && MultipleToOneFile() && MultiExportItemIndex() > 0)
        ContinueWorksheet(AStream);
    TKMExport::ExportToStream(AStream);
}

void TKMExport2XLS::SeekAppendPosition(QIODevice* AStream) { ContinueWorksheet(AStream); }

void TKMExport2XLS::ContinueWorksheet(QIODevice* AStream)
{
    if (!AStream || AStream->size() == 0)
        return;   // nothing there yet: a new sheet
    kmBiff::TWorksheetEnd End;
    QString Error;
    if (!kmBiff::FindWorksheetEnd(*AStream, End, Error)) {
        if (ExportFileName().isEmpty())
            throw Exception(Format(GetLangStrDef(61041, QStringLiteral("Rows cannot be appended to the target. %s")), {Error}));
        throw Exception(Format(GetLangStrDef(61040, QStringLiteral("Rows cannot be appended to %s. %s")), {ExportFileName(), Error}));
    }
    AStream->seek(End.EOFPos);
    // Bytes after the old end record are not part of the sheet; they go, so that the sheet
    // ends where the new cells end.
    if (auto* File = qobject_cast<QFileDevice*>(AStream))
        File->resize(End.EOFPos);
    FContinuedAt = End.EOFPos;
    FRow = End.NextRow;
    // Labels appended to a file of the earlier worksheet-only form keep its form.
    FAnsiLabels = !End.Biff8;
}

void TKMExport2XLS::WriteHeader()
{
    // A continued sheet has its workbook records already.
    if (FContinuedAt < 0)
        PutBytes(kmBiff::WorkbookStart());
}

void TKMExport2XLS::WriteFooter()
{
    if (OnBeforeWriteFooter)
        OnBeforeWriteFooter(this);
    PutBytes(kmBiff::EOFRecord());
    FEndWritten = true;
}

void TKMExport2XLS::CheckCell() const
{
    if (FRow >= kmBiff::MaxRows)
        throw Exception(Format(
            GetLangStrDef(61042, QStringLiteral("The export needs more than %d rows, more than an XLS worksheet holds.")),
            {kmBiff::MaxRows}));
    if (FCol >= kmBiff::MaxCols)
        throw Exception(Format(
            GetLangStrDef(61043, QStringLiteral("The export needs more than %d columns, more than an XLS worksheet holds.")),
            {kmBiff::MaxCols}));
}

void TKMExport2XLS::WriteTextCell(const QString& AValue)
{
    CheckCell();
    PutBytes(FAnsiLabels ? kmBiff::AnsiLabel(quint16(FRow), quint16(FCol), 0, AValue)
                         : kmBiff::Label(quint16(FRow), quint16(FCol), 0, AValue));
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
        const TFieldType Type = ExportCellType(*this, Field);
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

/*
 * Writes an export either as free text, one line per record calculated from a template expression,
 * or as SYLK cell records for a spreadsheet. Both classes leave the record loop to TKMExport and
 * fill in its header, row and footer steps. For text, the base class row runs first so that the
 * aggregates count the record, then the expression is calculated and written. For SYLK,
 * WriteRowData sets the position in FCol and FRow, and WriteCell moves on through the columns from
 * there.
 */
#include "kmExport_Custom.h"

#include "kmDBDataSet.h"
#include "kmExportCells.h"
#include "kmRtlCodecs.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"

#include <cmath>

namespace {
const QString TemplateAggregates = QStringLiteral(
    "dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,"
    "dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,");

// A type left out here, such as ftFMTBcd or a date type, reaches the file as a quoted string.
bool IsSylkNumberType(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftLongWord: case ftShortint: case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Custom text

TKMExport2Custom::TKMExport2Custom(QObject* Parent) : TKMExport(Parent)
{
    RegisterClasses<TKMExport2Custom>();
    SetEncoding(QStringLiteral("ANSI"));
}

void TKMExport2Custom::ExportToStream(QIODevice* AStream)
{
    // Set again for each run, so that a second export with the same object does not begin with a
    // line terminator.
    FFirstRow = true;
    TKMExport::ExportToStream(AStream);
}

// Called from WriteHeader and from SeekAppendPosition: whichever comes first makes the calculator,
// and the other call returns at once, so the aggregates are registered once.
void TKMExport2Custom::PrepareAggregates()
{
    if (!CreateCalculator())
        return;
    TFunctionDescrs List;
    Calculator()->ListFunctionParams(FExpression, TemplateAggregates, {}, {}, true, true, List);
    if (!List.isEmpty())
        PrepareStatistics(List);
}

// Writing goes on at the start position when the stream reaches that far, so with start 120 and
// size 500 it continues at 120. With size 100 it goes to the end in append mode and otherwise
// stays where it is.
void TKMExport2Custom::SeekAppendPosition(QIODevice* AStream)
{
    if (AStream) {
        const qint64 Size = AStream->size();
        if (StartStreamPos() > 0 && Size >= StartStreamPos())
            AStream->seek(StartStreamPos());
        else if (ExportMode() == emAppend)
            AStream->seek(Size);
    }
    PrepareAggregates();
}

void TKMExport2Custom::WriteHeader()
{
    WriteBOM();
    PrepareAggregates();
}

void TKMExport2Custom::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    WriteFormatRow(NoFlush, [&] {
        // The driver's row first: it brings the aggregates up to this record (and writes no
        // text here), so that the template sees them with the record counted.
        TKMExport::WriteRowData(true, -1, true);
        QString ErrMsg;
        bool Cancel = false;
        QChar Kind;
        const QString Value = CalcExpression(FExpression, ErrMsg, Cancel, Kind);
        if (!ErrMsg.isEmpty())
            throw Exception(ErrMsg);
        PutLine(Value);
    });
}

void TKMExport2Custom::WriteRowSeparator()
{
    if (FFirstRow) {
        FFirstRow = false;
        return;
    }
    PutText(LineTerminator());
}

void TKMExport2Custom::WriteFooter()
{
    EndTextTable();
}

// ---------------------------------------------------------------------------------------------
// SYLK

TKMExport2Sylk::TKMExport2Sylk(QObject* Parent) : TKMExport(Parent)
{
    RegisterClasses<TKMExport2Sylk>();
    // A SYLK file has to begin with its ID record, so no byte order mark may stand before it.
    SetIncludeBOM(false);
}

void TKMExport2Sylk::PutRecord(const QString& Text)
{
    // Without a named encoding the single-byte ANSI code page, so that accented letters stay.
    if (Encoding().isEmpty())
        PutBytes(ToAnsiCodePage(Text + LineTerminator()));
    else
        PutLine(Text);
}

QString TKMExport2Sylk::SylkString(const QString& S)
{
    QString V = S;
    const QString Esc = QStringLiteral("\x1B :");
    // The pair goes first; otherwise one Windows line break would become two escapes.
    V.replace(QStringLiteral("\r\n"), Esc).replace(u'\r', Esc).replace(u'\n', Esc);
    V.replace(u';', QStringLiteral(";;"));
    return u'"' + V + u'"';
}

void TKMExport2Sylk::WriteHeader()
{
    // SylkString doubles the semicolons, and its two quotes are cut off again: KST gives ID;PKST.
    PutRecord(QStringLiteral("ID;P") + SylkString(FFileCreator).mid(1).chopped(1));
}

void TKMExport2Sylk::WriteTitle()
{
    qint32 C = 0;
    for (int I = 0; I < Mappings()->Count(); ++I) {
        const QString Name = Mappings()->GetItem(I)->TrgFieldName();
        if (Name.isEmpty())
            continue;
        ++C;
        // Only the first cell names the row: Id and Name give C;X1;Y1;K"Id" and C;X2;K"Name".
        PutRecord(QStringLiteral("C;X%1;%2K").arg(C).arg(C == 1 ? QStringLiteral("Y1;") : QString())
                  + SylkString(Name));
    }
    FCol = C;
}

void TKMExport2Sylk::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    WriteFormatRow(NoFlush, [&] {
        FCol = 0;
        // RowsExported does not count this record yet: below a title row the first record gets 0 +
        // 1 + 1 = 2.
        FRow = RowsExported() + 1 + (NeedTitleRow() ? 1 : 0);
        TKMExport::WriteRowData(true, -1, true);
    });
}

void TKMExport2Sylk::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    if (M->TrgFieldName().isEmpty())
        return;
    ++FCol;
    const TField* F = ExportCellField(*this, Column, MappingIndex, IsTotals);
    const TFieldType T = ExportCellType(*this, F);
    const bool Expr = IsTotals || M->SrcIsExpression();
    const bool Empty = (!Expr && !F) || (F && F->IsNull());
    const QString Pos = FCol == 1 ? QStringLiteral("C;X1;Y%1;").arg(FRow) : QStringLiteral("C;X%1;").arg(FCol);
    if (Empty) {
        // A null cell is left out, except in the first column: that record carries the row number,
        // and without it the later cells would fall into the row before.
        if (FCol == 1)
            PutRecord(Pos + QStringLiteral("K\"\""));
        return;
    }
    const QString& Text = CellParams().Text;
    // In the ANSI code page a character that the page lacks fails the row or, where the error
    // policy ignores errors, is counted for the log (PutRecord writes it as "?").
    if (Encoding().isEmpty())
        EncodeFieldText(Text, AnsiCodePage(), M->TrgFieldName());
    QString V;
    if (IsSylkNumberType(T)) {
        // A number must be one for the reader; anything else (an infinite value) is text.
        double D = 0;
        V = (TryStrToFloat(Text, D, TFormatSettings::Invariant()) && std::isfinite(D)) ? Text.trimmed()
                                                                                       : SylkString(Text);
    } else if (T == ftBytes || T == ftVarBytes) {
        V = Text.isEmpty() ? QString() : u'"' + Text + u'"';
    } else {
        V = SylkString(Text);
    }
    PutRecord(Pos + u'K' + V);
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

void TKMExport2Sylk::WriteFooter()
{
    if (Encoding().isEmpty())
        ReportUnmappedChars(AnsiCodePage());
    PutRecord(QStringLiteral("E"));
}

/*
 * Writes each record as a JSON object through the row and cell calls of the base export.
 * WriteRowData starts a row by resetting the first-cell flag and writing the separator, the base
 * class then calls WriteCell for the columns, and the closing brace follows. In the object mode
 * the members gather in FJSONObject and go out in one piece, while in the raw mode they are
 * written one at a time. FFirstRow must be set before an export starts, because it keeps the
 * separator away from the first object.
 */
#include "kmExport_JSON.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmExportCells.h"
#include "kmExport_Text.h"
#include "kmRtlCodecs.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {
enum class TJSONValueKind { Number, Bytes, FmtMemo, Empty, Text };

// Sorts field types by how their value is written. Types not listed fall into Text and so become
// quoted strings.
TJSONValueKind ValueKind(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftExtended: case ftSingle:
        return TJSONValueKind::Number;
    case ftBytes: case ftVarBytes:
        return TJSONValueKind::Bytes;
    case ftFmtMemo:
        return TJSONValueKind::FmtMemo;
    case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftADT:
    case ftArray: case ftReference: case ftDataSet: case ftOraBlob: case ftVariant: case ftInterface:
    case ftIDispatch: case ftOraInterval: case ftConnection: case ftParams: case ftStream: case ftTimeStampOffset:
    case ftObject:
        return TJSONValueKind::Empty;
    default:
        return TJSONValueKind::Text;
    }
}

const char Hex[] = "0123456789ABCDEF";
} // namespace

TKMExport2JSON::TKMExport2JSON(QObject* Parent) : TKMExport(Parent)
{
    RegisterClasses<TKMExport2JSON>();
    SetEncoding(QStringLiteral("ANSI"));
    SetDestCols(1);
    SetTimeFormat(QStringLiteral("hh:nn:ss"));
    SetDateTimeFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    // The quoted T is a literal letter between date and time, as in 2024-05-01T13:45:00.000.
    SetTimeStampFormat(QStringLiteral("yyyy-mm-dd'T'hh:nn:ss.zzz"));
}

void TKMExport2JSON::SetQuoteAllFields(bool V)
{
    if (V == FQuoteAllFields)
        return;
    FQuoteAllFields = V;
    if (V && FQuoteChar.isEmpty())
        FQuoteChar = QStringLiteral("\"");
}

void TKMExport2JSON::CheckMappings()
{
    TDataSet* DS = SrcDataset();
    if (Mappings()->Checked() || !DS || !DS->Active())
        return;
    BuildTextMappings(*this, true);
}

void TKMExport2JSON::ExportToStream(QIODevice* AStream)
{
    FFirstRow = true;
    TKMExport::ExportToStream(AStream);
}

// Positions the stream for further objects. A known start position is used as it is; otherwise, in
// append mode, the end of the existing text decides whether a separator is needed before the first
// new object.
void TKMExport2JSON::SeekAppendPosition(QIODevice* AStream)
{
    if (!AStream)
        return;
    const qint64 Size = AStream->size();
    if (StartStreamPos() > 0 && Size >= StartStreamPos()) {
        AStream->seek(StartStreamPos());
        return;
    }
    if (ExportMode() != emAppend || Size <= 0)
        return;
    // The last 100 bytes are enough to find the last visible character behind trailing line
    // breaks. A character cut in half at the start of this piece does no harm, since only the end
    // is looked at.
    const qint64 N = qMin<qint64>(Size, 100);
    AStream->seek(Size - N);
    const QByteArray Tail = AStream->read(N);
    // Reading has moved the position, so it is set to the end again before anything is written.
    AStream->seek(Size);
    const TEncoding* Enc = EncodingObj() ? EncodingObj() : TEncoding::ANSI();
    QString Text = Enc->GetString(Tail);
    qsizetype B = 0, E = Text.size();
    while (B < E && Text[B].unicode() <= 32)
        ++B;
    while (E > B && Text[E - 1].unicode() <= 32)
        --E;
    // The first new row writes no separator of its own, so a file ending in an object gets it
    // here.
    if (E > B && Text[E - 1] == u'}')
        PutText(FSeparator.left(1) + LineTerminator());
}

void TKMExport2JSON::WriteHeader()
{
    WriteBOM();
    // Repeats the rule of SetQuoteAllFields, because QuoteChar can be emptied after that setter
    // has run.
    if (FQuoteChar.isEmpty() && FQuoteAllFields)
        FQuoteChar = QStringLiteral("\"");
}

void TKMExport2JSON::WriteFooter()
{
    if (RowsExported() > 0)
        PutText(LineTerminator());
    EndTextTable();
}

void TKMExport2JSON::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    // Taken before WriteRowSeparator clears the flag. If the very first row fails, the next one
    // must again count as first, or the output would begin with a separator.
    const bool SavedFirstRow = FFirstRow;
    WriteFormatRow(NoFlush, [&] {
        try {
            FFirstCell = true;
            // With DestCols at 1, as the constructor sets it, the remainder is always 0 and every
            // object is preceded by the row separator.
            if (RowsExported() % DestCols() == 0)
                WriteRowSeparator();
            else
                WriteCellSeparator();
            if (FUseRawData) {
                TKMExport::WriteRowData(true, -1, true);
                if (!ExportOnlyFieldFiles())
                    PutText(QStringLiteral("}"));
            } else {
                FJSONObject = QStringLiteral("{");
                FHasMember = false;
                TKMExport::WriteRowData(true, -1, true);
                FJSONObject += u'}';
                PutText(FJSONObject);
                FJSONObject.clear();
            }
        } catch (...) {
            // The failed row is taken out of the output with its separator.
            FJSONObject.clear();
            FFirstRow = SavedFirstRow;
            throw;
        }
    });
}

void TKMExport2JSON::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    // A column without a target name adds no member, but its value can still be saved to a file
    // further down.
    if (!M->TrgFieldName().isEmpty()) {
        const TField* F = ExportCellField(*this, Column, MappingIndex, IsTotals);
        const TFieldType T = ExportCellType(*this, F);
        const QString& Text = CellParams().Text;
        const bool IsNull = F && F->IsNull();
        const TJSONValueKind Kind = ValueKind(T);
        if (FUseRawData) {
            WriteCellSeparator();
            QString V;
            const QString Q = FQuoteChar;
            // Null is tested before the kind, so a null text field gives a bare null and not a
            // quoted string.
            if (IsNull) {
                V = QStringLiteral("null");
            } else {
                switch (Kind) {
                case TJSONValueKind::Number: {
                    const QString N = JSONNumber(Text);
                    V = N.isEmpty() ? QStringLiteral("null") : N;
                    break;
                }
                case TJSONValueKind::Bytes: V = BytesAsHexStr() ? Q + Text + Q : QString(); break;
                case TJSONValueKind::FmtMemo: V = Q + (F ? F->AsString() : Text) + Q; break;
                case TJSONValueKind::Empty: break;
                case TJSONValueKind::Text: V = Q + Text + Q; break;
                }
            }
            PutText(QuoteIdentifier(M->TrgFieldName(), qsDoubleQuotes) + u':' + V);
        } else {
            // Members are always parted by a comma; Separator applies only between objects in this
            // mode.
            if (FHasMember)
                FJSONObject += u',';
            FHasMember = true;
            AppendJSONString(FJSONObject, M->TrgFieldName());
            FJSONObject += u':';
            if (IsNull) {
                FJSONObject += QLatin1String("null");
            } else {
                switch (Kind) {
                case TJSONValueKind::Number: {
                    const QString N = JSONNumber(Text);
                    FJSONObject += N.isEmpty() ? QStringLiteral("null") : N;
                    break;
                }
                case TJSONValueKind::Bytes: AppendJSONString(FJSONObject, BytesAsHexStr() ? Text : QString()); break;
                case TJSONValueKind::FmtMemo: AppendJSONString(FJSONObject, F ? F->AsString() : Text); break;
                case TJSONValueKind::Empty: AppendJSONString(FJSONObject, QString()); break;
                case TJSONValueKind::Text: AppendJSONString(FJSONObject, Text); break;
                }
            }
        }
    }
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

void TKMExport2JSON::WriteRowSeparator()
{
    if (FFirstRow) {
        FFirstRow = false;
        return;
    }
    if (!ExportOnlyFieldFiles())
        PutText(FSeparator.left(1) + LineTerminator());
}

// In the raw mode the first call for a row writes the opening brace in place of a separator;
// WriteRowData adds the closing one.
void TKMExport2JSON::WriteCellSeparator()
{
    if (FFirstCell) {
        FFirstCell = false;
        if (FUseRawData && !ExportOnlyFieldFiles())
            PutText(QStringLiteral("{"));
        return;
    }
    if (!ExportOnlyFieldFiles() && !FSeparator.isEmpty())
        PutText(FSeparator.left(1));
}

void TKMExport2JSON::AppendJSONString(QString& Out, const QString& S)
{
    Out.reserve(Out.size() + S.size() + 2);
    Out += u'"';
    for (QChar C : S) {
        const char16_t U = C.unicode();
        switch (U) {
        case 8: Out += QLatin1String("\\b"); break;
        case 9: Out += QLatin1String("\\t"); break;
        case 10: Out += QLatin1String("\\n"); break;
        case 12: Out += QLatin1String("\\f"); break;
        case 13: Out += QLatin1String("\\r"); break;
        case u'"': Out += QLatin1String("\\\""); break;
        case u'/': Out += QLatin1String("\\/"); break;
        case u'\\': Out += QLatin1String("\\\\"); break;
        default:
            if (U < 32 || U >= 128) {
                const char E[] = {'\\', 'u', Hex[(U >> 12) & 15], Hex[(U >> 8) & 15], Hex[(U >> 4) & 15], Hex[U & 15]};
                Out += QLatin1String(E, 6);
            } else {
                Out += C;
            }
        }
    }
    Out += u'"';
}

// Text that already fits the JSON grammar is returned digit for digit, so long integers and
// decimals don't lose precision by passing through a double.
QString TKMExport2JSON::JSONNumber(const QString& Text)
{
    static const QRegularExpression Grammar(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    const QString T = Text.trimmed();
    if (Grammar.match(T).hasMatch())
        return T;
    // Text that is a number in another spelling ("+1", ".5", "007", "1,5"): its value.
    QString C = T;
    // A single comma without a point is read as the decimal mark, so "1,5" becomes 1.5.
    if (C.count(u',') == 1 && !C.contains(u'.'))
        C.replace(u',', u'.');
    bool Ok = false;
    const double D = QLocale::c().toDouble(C, &Ok);
    // Infinity and NaN parse but have no JSON form; the empty result makes WriteCell write null.
    if (!Ok || !std::isfinite(D))
        return {};
    // Seventeen significant digits bring back the same double when read: "007" gives 7, and ".1"
    // gives 0.10000000000000001.
    return QString::number(D, 'g', 17);
}

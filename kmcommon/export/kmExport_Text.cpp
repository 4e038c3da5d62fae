/*
 * Writes the rows of a data set as delimited or fixed-width text, optionally with a Schema.ini or
 * .sch file that describes the columns. CheckMappings settles which fields go out, WriteHeader
 * writes the byte order mark and works out widths, and rows are then gathered in FRowText and
 * flushed one line at a time. The first row of a run goes cell by cell through WriteCell; after it
 * PreparePlainRows decides whether later rows may be put together as bytes by WritePlainRow, which
 * must give the same output. Line breaks stand before a row, so FFirstRow is shared by title, both
 * row writers and the error handling.
 */
#include "kmExport_Text.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmDBUniDirectional.h"
#include "kmExportCells.h"
#include "kmFileUtils.h"
#include "kmRtlCodecs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>

#include <cstring>

namespace {
bool IsMemoType(TFieldType T) { return T == ftMemo || T == ftOraClob || T == ftWideMemo; }

// Characters that make a target name need double quotes in a schema file: blank and ASCII
// punctuation except "-", "." and "_".
bool IsSchemaSpecialChar(QChar C)
{
    // 32 to 44 runs from blank to comma and takes in the double quote; 58 to 64 runs from colon to
    // at sign. Letters, digits and characters above 127 lie outside the list, so accented names
    // stay unquoted.
    const char16_t U = C.unicode();
    return (U >= 32 && U <= 44) || U == 47 || (U >= 58 && U <= 64) || U == 92 || U == 94 || U == 96 || U == 124
        || U == 126;
}

// A name inside a schema file stays on its line: control characters become blanks.
QString SchemaSafe(const QString& S)
{
    QString R = S;
    for (QChar& C : R)
        if (C.unicode() < 32 || C.unicode() == 127)
            C = u' ';
    return R;
}

// A separator or quote character keeps its tab; only line breaks are taken out.
QString SchemaSafeSeparator(const QString& S)
{
    QString R = S;
    R.remove(u'\r').remove(u'\n');
    return R;
}

// Replaces the file's content or throws. The flush is tested too, because QFile buffers writes and
// a full disk may show only there.
void WriteWholeFile(const QString& FileName, const QByteArray& Bytes)
{
    QFile F(FileName);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Bytes) != Bytes.size() || !F.flush())
        throw EFCreateError(CannotCreateFileMessage(FileName, F.errorString()));
}
} // namespace

// ---------------------------------------------------------------------------------------------

TKMExport2Text::TKMExport2Text(QObject* Parent) : TKMExport(Parent)
{
    RegisterClasses<TKMExport2Text>();
    SetEncoding(QStringLiteral("ANSI"));
}

// Keeps two settings in step: fixed format goes with an empty separator, and SetSeparator holds
// the same rule from its side. The old separator is not remembered, so switching fixed format on
// and off again turns a comma into a tab.
void TKMExport2Text::SetFixedFormat(bool V)
{
    if (V == FFixedFormat)
        return;
    FFixedFormat = V;
    if (V)
        FSeparator.clear();
    else if (FSeparator.isEmpty())
        FSeparator = QStringLiteral("\t");
}

// Quoting every field needs a quote character, so an empty one becomes a double quote. Switching
// the option off leaves that character in place.
void TKMExport2Text::SetQuoteAllFields(bool V)
{
    if (V == FQuoteAllFields)
        return;
    FQuoteAllFields = V;
    if (V && FQuoteChar.isEmpty())
        FQuoteChar = QStringLiteral("\"");
}

void TKMExport2Text::SetSeparator(const QString& V)
{
    if (V == FSeparator)
        return;
    FSeparator = V;
    FFixedFormat = V.isEmpty();
}

// The BDE schema writes a QuoteChar entry for delimited files, so an empty character is replaced
// here while that schema is set.
void TKMExport2Text::SetQuoteChar(const QString& V)
{
    if (V == FQuoteChar)
        return;
    FQuoteChar = V;
    if (FSchema == ttBDE && V.isEmpty())
        FQuoteChar = QStringLiteral("\"");
}

void TKMExport2Text::SetSchema(TTextSchema V)
{
    if (V == FSchema)
        return;
    FSchema = V;
    PrepareEncoding();
}

// Limits the encoding to what the schema kind can name: ADO allows UTF-16 or ANSI, so UTF-8
// becomes UTF-16, and BDE allows ANSI alone. The nested call finds the name already adjusted,
// which ends the recursion, and only then does the base class prepare the encoding.
void TKMExport2Text::PrepareEncoding()
{
    if (FSchema == ttADO) {
        const QString U = Encoding().toUpper();
        const QString Name = (U.startsWith(QLatin1String("UTF")) || U.contains(QLatin1String("UNICODE")))
            ? QStringLiteral("UTF-16") : QStringLiteral("ANSI");
        if (Name != Encoding()) {
            SetEncoding(Name);  // comes back here with the adjusted name
            return;
        }
    } else if (FSchema == ttBDE && Encoding() != u"ANSI") {
        SetEncoding(QStringLiteral("ANSI"));
        return;
    }
    TKMExport::PrepareEncoding();
}

// With Quote set, Order No becomes "Order No" while order_no stays as it is. A name already in
// double quotes is returned unchanged, so applying this twice to the same mapping adds nothing.
QString TKMExport2Text::QuotedTargetName(const QString& Name, bool Quote)
{
    if (!Quote)
        return Name;
    for (QChar C : Name)
        if (IsSchemaSpecialChar(C))
            return IsQuotedWith(Name, u'"') ? Name : u'"' + Name + u'"';
    return Name;
}

// Fills or completes the mappings from the first source that has any: mappings already present,
// then the grid's columns, then the fields of the data set. The last case uses the data set
// without a test, so callers make sure that there is one, as CheckMappings does.
void BuildTextMappings(TKMExport& E, bool QuoteNames)
{
    TDataSet* DS = E.SrcDataset();
    TFieldMappings* Maps = E.Mappings();
    if (Maps->Count() > 0) {
        Maps->CheckForInvalid();
        for (int I = 0; I < Maps->Count(); ++I) {
            TFieldMapping* M = Maps->GetItem(I);
            M->SetTrgFieldName(TKMExport2Text::QuotedTargetName(M->TrgFieldName(), QuoteNames));
        }
    } else if (IKMExportGrid* Grid = E.DBGrid()) {
        for (int C = 0; C < Grid->ColumnCount(); ++C) {
            // A hidden column is left out unless the exporter is told to include it; mappings that
            // were already present are not filtered this way.
            if (!Grid->ColumnVisible(C) && !E.IncludeInvisibleColumns())
                continue;
            TFieldMapping* M = Maps->Add();
            M->SetSrcFieldName(Grid->ColumnFieldName(C));
            M->SetTrgFieldName(TKMExport2Text::QuotedTargetName(Grid->ColumnFieldName(C), QuoteNames));
        }
    } else {
        for (int I = 0; I < DS->FieldCount(); ++I) {
            TFieldMapping* M = Maps->Add();
            M->SetSrcFieldName(DS->Fields()[I].FieldName());
            M->SetTrgFieldName(TKMExport2Text::QuotedTargetName(DS->Fields()[I].FieldName(), QuoteNames));
        }
    }
    // Expressions are set up after the list is complete, and the override's own expressions before
    // the override is applied.
    E.InitializeFieldMappingExpressions(Maps);
    if (E.MappingsOverride() && E.MappingsOverride()->Count() > 0) {
        E.InitializeFieldMappingExpressions(E.MappingsOverride());
        E.ApplyMappingsOverride();
    }
    // Set last, so that an exception above leaves the mappings unchecked and the next
    // CheckMappings builds them again.
    Maps->SetChecked(true);
}

// Does nothing without an active data set and leaves the mappings unchecked, so a later call can
// still build them. Names are quoted only when a schema kind is set.
void TKMExport2Text::CheckMappings()
{
    TDataSet* DS = SrcDataset();
    if (Mappings()->Checked() || !DS || !DS->Active())
        return;
    BuildTextMappings(*this, FSchema != ttStd);
}

void TKMExport2Text::ExportData()
{
    // What a run may write the fast way is decided anew at its first row.
    FPlain = TPlainState::Unchecked;
    // These cells point at fields of the previous run's data set, so none may be used before
    // PreparePlainRows has filled the list again.
    FPlainCells.clear();
    TKMExport::ExportData();
}

void TKMExport2Text::ExportToStream(QIODevice* AStream)
{
    // Cell texts are invariant already; no process-wide setting is changed for a comma.
    FFirstRow = true;
    // Text left behind by a run that failed would otherwise lead the next output, and WriteRowData
    // takes the byte path only while this is empty.
    FRowText.clear();
    // A run that reads every row once reads the source forward only, so that a large result
    // is not held in memory; the source's setting is given back afterwards.
    RunReadingSourceForwardOnly([this, AStream] { TKMExport::ExportToStream(AStream); });
}

// A known start position wins if the stream reaches that far: with a start of 500, a stream of 800
// bytes is set to 500. One of 300 bytes is set to its end in append mode and is left where it
// stands in the other modes.
void TKMExport2Text::SeekAppendPosition(QIODevice* AStream)
{
    if (!AStream)
        return;
    const qint64 Size = AStream->size();
    if (StartStreamPos() > 0 && Size >= StartStreamPos())
        AStream->seek(StartStreamPos());
    else if (ExportMode() == emAppend)
        AStream->seek(Size);
}

void TKMExport2Text::WriteHeader()
{
    WriteBOM();
    // Widths belong to this run only: a later run without FixedFormat writes cells as they are.
    SetColSizes({});
    if (!FFixedFormat && FQuoteChar.isEmpty() && FQuoteAllFields)
        FQuoteChar = QStringLiteral("\"");
    // A schema describes one record per line, so several records side by side are ruled out before
    // the file is written. The writer appends the column widths to ColSizes as well when the
    // format is fixed, which is why the list was emptied first.
    if (FSchema == ttADO || FSchema == ttBDE) {
        SetDestCols(1);
        WriteTextSchemaFile(ExportFileName(), Mappings(), DBGrid(), SrcDataset(), FSeparator, FQuoteChar,
                            LineTerminator(), FSchema == ttADO, NeedTitle(), IncludeMemo(), BytesAsHexStr(),
                            EncodingObj(), FFixedFormat ? ColSizes() : nullptr);
        if (LogFileWriter())
            WriteLogText(QString(),
                         QDateTime::currentDateTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat))
                             + QStringLiteral(" Schema file created\r\n"),
                         true, LogFileWriter());
    } else if (FFixedFormat) {
        // Fixed width without a schema file still needs widths. They come from the BDE rules,
        // where a date takes 12 characters instead of the 20 of ADO.
        QStringList Widths;
        for (int I = 0; I < Mappings()->Count(); ++I) {
            const TFieldMapping* M = Mappings()->GetItem(I);
            const TField* F = ExportMappingField(*this, *M, true);
            const TFieldType T = F ? F->DataType() : M->SrcFieldType();
            QByteArray TypeName;
            qint32 Width = 0;
            GetTextSchemaFieldType(F, T, IncludeMemo(), BytesAsHexStr(), ttBDE, TypeName, Width);
            // The title is fitted to the same width as the cells, so a Boolean column of width 1
            // titled Active gets 6.
            if (NeedTitle())
                Width = qMax<qint32>(Width, qint32(M->TrgFieldName().size()));
            Widths << QString::number(Width);
        }
        SetColSizes(Widths);
    }
}

// A BDE file gets no title line, as its column names stand in the .sch file. The title counts as
// the first row: WriteRowSeparator clears FFirstRow here, so the first data row begins with a line
// break.
void TKMExport2Text::WriteTitle()
{
    if (FSchema == ttBDE)
        return;
    WriteRowSeparator();
    FFirstCell = true;
    const QStringList* Sizes = ColSizes();
    const bool CanQuote = !FFixedFormat && !FQuoteChar.isEmpty();
    for (int D = 0; D < DestCols(); ++D) {
        for (int I = 0; I < Mappings()->Count(); ++I) {
            QString Name = Mappings()->GetItem(I)->TrgFieldName();
            if (Name.isEmpty())
                continue;
            WriteCellSeparator();
            // The width list has one entry for each mapping, those without a target name included,
            // so the mapping's index is the right one even after skipped names.
            if (Sizes && I < Sizes->size())
                Name = FitToCharWidth(Name, Sizes->at(I).toInt());
            // A name that holds the separator or a line break would shift the columns of a
            // reader; it is quoted as a cell would be (a name already in quotes stays).
            const QChar Q = CanQuote ? FQuoteChar[0] : QChar();
            if (CanQuote && !IsQuotedWith(Name, Q)
                && ((!FSeparator.isEmpty() && Name.contains(FSeparator)) || Name.contains(u'\r')
                    || Name.contains(u'\n') || (FSeparator.startsWith(u'\t') && Name.contains(u'\t'))))
                Name = Q + QString(Name).replace(Q, QString(2, Q)) + Q;
            FRowText += Name;
        }
    }
    FlushRowText();
}

namespace {
// ASCII characters have the same single byte in Latin-1 and UTF-8, which lets the byte path use
// one form of separator, quote and line break for both encodings it accepts.
bool IsAsciiText(const QString& S)
{
    for (QChar C : S)
        if (C.unicode() >= 128)
            return false;
    return true;
}
} // namespace

// Decides whether the rest of the run can skip WriteCell and prepares all that WritePlainRow
// needs. Any setting whose effect exists only on the general path has to be refused here, or it
// would be lost from the second row on.
bool TKMExport2Text::PreparePlainRows()
{
    TDataSet* DS = SrcDataset();
    TFieldMappings* Maps = Mappings();
    const TEncoding* Enc = EncodingObj();
    // The exact class is demanded because a derived class may override WriteCell or the
    // separators, which the byte path does not call. Grids, expressions, totals, target files,
    // statistics and several records per line are also handled only by the general path.
    if (metaObject() != &TKMExport2Text::staticMetaObject || !DS || !DS->Active() || DBGrid() || OnAfterWriteRow ||
        FExportLevel == elTotals || Maps->HasExpressions() || Maps->HasTargetTotalsExpressions() ||
        Maps->HasTargetFiles() || DBStats() || Calculator() || DestCols() != 1 || (ColSizes() && !ColSizes()->isEmpty()) ||
        FSchema != ttStd || FFixedFormat || ExportOnlyFieldFiles() ||
        (Enc && Enc->Kind() != TEncoding::ekAnsi && Enc->Kind() != TEncoding::ekUtf8) || FSeparator.isEmpty() ||
        !IsAsciiText(FSeparator) || !IsAsciiText(FQuoteChar) || !IsAsciiText(LineTerminator()))
        return false;
    // Collected locally, so that a refusal halfway leaves the members untouched.
    std::vector<TPlainCell> Cells;
    for (int I = 0; I < Maps->Count(); ++I) {
        const TFieldMapping* M = Maps->GetItem(I);
        if (M->SrcIsExpression())
            return false;
        const QString N = M->SrcFieldName();
        const TField* F = DS->FindField(N);
        // The name is tried as written first; only then are surrounding double quotes taken off
        // for a second search.
        if (!F && N.size() > 1 && IsQuotedWith(N, u'"'))
            F = DS->FindField(StripDoubleQuotes(N));
        if (!F)
            return false;  // the general way reports it
        // As in WriteCell, a mapping without a target name gives no cell, though its field had to
        // exist.
        if (M->TrgFieldName().isEmpty())
            continue;
        TPlainCell C;
        C.Field = F;
        C.AsStored = FieldTextIsPlain(F->DataType(), C.Trim);
        Cells.push_back(C);
    }
    FPlainCells = std::move(Cells);
    FPlainFields.clear();
    for (const TPlainCell& C : FPlainCells)
        FPlainFields.push_back(C.Field);
    FRowCells.assign(FPlainCells.size(), kmdb::TCell());
    FSepBytes = FSeparator.toLatin1();
    FQuoteBytes = FQuoteChar.toLatin1();
    FLineBytes = LineTerminator().toLatin1();
    // As in WriteCell: one mapping alone, or no quote character, is never quoted.
    FPlainQuoting = !(Maps->Count() == 1) && !FQuoteBytes.isEmpty();
    // The table is built anew because separator and quote character may differ from the last run.
    std::fill(std::begin(FPlainSpecial), std::end(FPlainSpecial), false);
    for (char C : {'\t', '\n', '\r'})
        FPlainSpecial[quint8(C)] = true;
    if (FPlainQuoting) {
        // Only the first byte of each is marked. PlainCellNeedsQuotes checks longer texts in full
        // once it meets that byte.
        FPlainSpecial[quint8(FSepBytes[0])] = true;
        FPlainSpecial[quint8(FQuoteBytes[0])] = true;
        // Repeats the byte eight times for the comparison by words: a comma, 0x2C, gives
        // 0x2C2C2C2C2C2C2C2C.
        FSepWord = 0x0101010101010101ULL * quint8(FSepBytes[0]);
        FQuoteWord = 0x0101010101010101ULL * quint8(FQuoteBytes[0]);
    }
    // Marks columns whose text cannot contain a special character, so their cells need no scan.
    // With a semicolon as separator integers qualify; with a hyphen they do not, because of the
    // minus sign. Trimmed cells are passed over, since the shortcut in WritePlainRow comes before
    // the trimming.
    for (TPlainCell& C : FPlainCells) {
        if (!C.AsStored || C.Trim || (FPlainQuoting && FQuoteAllFields))
            continue;
        // The bytes of the text that FieldUtf8TextView writes in place for each kind.
        const char* Bytes = nullptr;
        switch (C.Field->StoreKind()) {
        // The distinct letters of True and False; a separator such as e would clear the mark.
        case kmdb::TStoreKind::Bool: Bytes = "TrueFals"; break;
        case kmdb::TStoreKind::Int32:
        case kmdb::TStoreKind::Int64:
        case kmdb::TStoreKind::Date: Bytes = "0123456789-"; break;
        case kmdb::TStoreKind::Double: Bytes = "0123456789-."; break;
        case kmdb::TStoreKind::Time: Bytes = "0123456789-:."; break;
        case kmdb::TStoreKind::DateTime: Bytes = "0123456789-:. "; break;
        default: continue;
        }
        C.NeverQuoted = true;
        for (const char* B = Bytes; *B; ++B)
            if (FPlainSpecial[quint8(*B)])
                C.NeverQuoted = false;
    }
    return true;
}

bool TKMExport2Text::PlainCellNeedsQuotes(const char* Text, qsizetype Size) const
{
    if (!FPlainQuoting)
        return false;
    if (FQuoteAllFields)
        return true;
    // Only the separator, the quote character and the line breaks (and a tab) make a cell
    // quoted: eight bytes at a time while none of them is there, then one look at each byte.
    constexpr quint64 Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    // The XOR turns a matching byte into zero, and zero minus one sets its high bit while the
    // inverted value keeps it. For a comma: 0x2C ^ 0x2C = 0, 0 - 1 = 0xFF, and 0xFF & 0xFF & 0x80
    // = 0x80. A borrow can mark a higher byte wrongly, but only above a real match, so the yes or
    // no for the whole word is right.
    auto Has = [](quint64 W, quint64 Byte) {
        const quint64 X = W ^ Byte;
        return (X - Ones) & ~X & Highs;
    };
    qsizetype I = 0;
    // Whole words only: of 19 bytes, 16 are read here and the last three are left to the loop
    // below.
    for (; I + 8 <= Size; I += 8) {
        quint64 W;
        // Copied because the text may start at an address not aligned for a 64-bit read.
        std::memcpy(&W, Text + I, 8);
        // Leaves the loop instead of returning true: the byte loop goes on from this word and
        // settles separators of several characters.
        if (Has(W, FSepWord) | Has(W, FQuoteWord) | Has(W, Ones * '\t') | Has(W, Ones * '\n') | Has(W, Ones * '\r'))
            break;
    }
    for (; I < Size; ++I)
        if (FPlainSpecial[quint8(Text[I])]) {
            // Any of them when the separator and the quote are one character each; a separator
            // or quote text of more than one character counts only whole, as in WriteCell.
            if (FSepBytes.size() == 1 && FQuoteBytes.size() == 1)
                return true;
            // With the separator || the text a|b reaches this point through its single bar and
            // stays unquoted. The whole text is searched, so the answer is final and the loop need
            // not go on.
            const QByteArrayView V(Text, Size);
            return V.contains(FSepBytes) || V.contains(FQuoteBytes) || V.contains('\t') || V.contains('\n') ||
                   V.contains('\r');
        }
    return false;
}

void TKMExport2Text::AppendQuotedPlainCell(const char* Text, qsizetype Size)
{
    // The runs between quote characters go in whole; each quote character is doubled.
    const char Q = FQuoteBytes[0];
    // Room for the worst case, a text of nothing but quote characters, plus the two around it. The
    // three bytes a"b reserve 8 and use 6.
    char* const Start = RowRoom(2 * Size + 2);
    char* W = Start;
    *W++ = Q;
    const char* P = Text;
    const char* const End = Text + Size;
    while (P < End) {
        const char* Hit = static_cast<const char*>(std::memchr(P, Q, size_t(End - P)));
        if (!Hit) {
            std::memcpy(W, P, size_t(End - P));
            W += End - P;
            break;
        }
        // The run is copied with the quote character that ends it; the second one follows, and the
        // search goes on behind the original.
        std::memcpy(W, P, size_t(Hit - P + 1));
        W += Hit - P + 1;
        *W++ = Q;
        P = Hit + 1;
    }
    *W++ = Q;
    // Only the bytes written count, not the room reserved.
    FRowUsed += W - Start;
}

// Builds one line as bytes in FRowBytes and hands it over in one piece. It has to match
// WriteRowSeparator, WriteCellSeparator and WriteCell: the line break comes before the row, and
// only the first character of the separator goes between cells.
void TKMExport2Text::WritePlainRow()
{
    FRowUsed = 0;
    if (FFirstRow)
        FFirstRow = false;
    else {
        if (FTrailingSeparator)
            RowPut(FSepBytes.constData(), 1);
        RowPut(FLineBytes.constData(), FLineBytes.size());
    }
    SrcDataset()->CurrentCells(FPlainFields.data(), qsizetype(FPlainFields.size()), FRowCells.data());
    for (size_t I = 0; I < FPlainCells.size(); ++I) {
        const TPlainCell& C = FPlainCells[I];
        if (I > 0)
            RowPut(FSepBytes.constData(), 1);
        QByteArrayView V;
        if (C.AsStored) {
            // The stored text (or the number or date written into a small buffer) goes into the
            // line as it is, quoted when it needs quotes.
            if (!kmdb::CellUtf8TextView(FRowCells[I], FCellBuf, V)) {
                // No view of the cell could be had, so the field writes its text into the shared
                // buffer. The view then points into that buffer and holds only until the next
                // cell.
                FCellBytes.truncate(0);
                C.Field->AppendUtf8Text(FCellBytes);
                V = FCellBytes;
            } else if (C.NeverQuoted) {
                // Such a column is neither trimmed nor quoted, so its bytes can go straight into
                // the line.
                RowPut(V.data(), V.size());
                continue;
            }
            if (C.Trim)
                while (!V.isEmpty() && V.back() == ' ')
                    V.chop(1);
        } else {
            FCellBytes = GetFieldText(*C.Field).toUtf8();
            V = FCellBytes;
        }
        if (PlainCellNeedsQuotes(V.data(), V.size()))
            AppendQuotedPlainCell(V.data(), V.size());
        else
            RowPut(V.data(), V.size());
    }
    // The byte array shares FRowBytes without copying it, so the buffer must not change during the
    // call. A first row with one empty cell yields no bytes and nothing is put.
    if (FRowUsed > 0)
        PutBytes(QByteArray::fromRawData(FRowBytes.constData(), FRowUsed));
    // The base class's WriteRowData is bypassed, so the row is counted here; WriteFooter depends
    // on this count.
    SetRowsExported(RowsExported() + 1);
}

void TKMExport2Text::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    const bool SavedFirstRow = FFirstRow;
    // Text still waiting in FRowText sends the row down the general path, which flushes it in
    // order; written as bytes, the row would overtake it.
    if (FPlain == TPlainState::Yes && FExportLevel != elTotals && FRowText.isEmpty()) {
        WriteFormatRow(NoFlush, [&] {
            try {
                WritePlainRow();
            } catch (...) {
                FRowBytes.clear();
                FFirstRow = SavedFirstRow;
                throw;
            }
        });
        return;
    }
    WriteFormatRow(NoFlush, [&] {
        try {
            FFirstCell = true;
            // With three records per line, rows 0, 3 and 6 start a new line. For the others
            // WriteCellSeparator adds no text here: it only uses up FFirstCell, so that the first
            // WriteCell of the record puts the separator, and just one.
            if (RowsExported() % DestCols() == 0)
                WriteRowSeparator();
            else
                WriteCellSeparator();
            TKMExport::WriteRowData(true, -1, true);
            FlushRowText();
        } catch (...) {
            // The failed row is taken out of the output with its line break: the next row is
            // still the first one when this one was.
            FRowText.clear();
            FFirstRow = SavedFirstRow;
            throw;
        }
    });
    // Decided after the row, so the first one has gone through the general path and been checked
    // there. A run of totals alone never asks.
    if (FPlain == TPlainState::Unchecked && FExportLevel != elTotals)
        FPlain = PreparePlainRows() ? TPlainState::Yes : TPlainState::No;
}

void TKMExport2Text::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    if (!M->TrgFieldName().isEmpty()) {
        WriteCellSeparator();
        QString V = CellParams().Text;
        if (FSchema == ttADO || FSchema == ttBDE) {
            const TField* F = ExportCellField(*this, Column, MappingIndex, IsTotals);
            const TFieldType T = ExportCellType(*this, F);
            // Both schemas declare a width of 1, so True becomes T. An empty value turns into F
            // for ADO but stays empty for BDE.
            if (T == ftBoolean) {
                if (FSchema == ttADO)
                    V = V.trimmed().isEmpty() ? QStringLiteral("F") : V.left(1);
                else if (!V.isEmpty())
                    V = V.left(1);
            }
            // Line breaks in a memo become blanks even if the cell would be quoted, so that each
            // record stays on one line; tabs follow when the separator begins with one.
            if (IsMemoType(T)) {
                V.replace(u'\r', u' ').replace(u'\n', u' ');
                if (FSeparator.startsWith(u'\t'))
                    V.replace(u'\t', u' ');
            }
            // Cut to the width that the schema file declares for the column. A binary field of
            // size 10 shown as hex gets 10 * 2 + 2 = 22 characters.
            if (T == ftBytes || T == ftVarBytes || IsMemoType(T)) {
                QByteArray TypeName;
                qint32 Width = 0;
                GetTextSchemaFieldType(F, T, IncludeMemo(),
                                       BytesAsHexStr(), FSchema, TypeName, Width);
                if (V.size() > Width)
                    V.truncate(Width);
            }
        }
        if (FFixedFormat) {
            // A line break or tab inside a fixed-width cell would break the line layout; the
            // width stays as the driver made it.
            for (QChar& C : V)
                if (C == u'\r' || C == u'\n' || C == u'\t')
                    C = u' ';
        }
        // Fixed cells are told apart by position and a single column has no neighbour, so neither
        // is quoted. FPlainQuoting follows the same rule.
        const bool NoQuoting = FFixedFormat || (DestCols() == 1 && Mappings()->Count() == 1) || FQuoteChar.isEmpty();
        if (!NoQuoting) {
            bool Quote = FQuoteAllFields;
            if (!Quote)
                Quote = (!FSeparator.isEmpty() && V.contains(FSeparator)) || V.contains(FQuoteChar)
                    || V.contains(u'\t') || V.contains(u'\n') || V.contains(u'\r');
            if (Quote) {
                const QChar Q = FQuoteChar[0];
                // Only the first character of the quote text is used, and those inside are
                // doubled: 5" pipe becomes "5"" pipe".
                V = Q + V.replace(Q, QString(2, Q)) + Q;
            }
        }
        FRowText += V;
    }
    // Outside the test for a target name, so a mapping may save its cell to a file without having
    // a column in the text.
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

// Ends the previous line instead of the current one, which is why the first call only clears the
// flag. WriteFooter supplies the break after the last row.
void TKMExport2Text::WriteRowSeparator()
{
    if (FFirstRow) {
        FFirstRow = false;
        return;
    }
    if (ExportOnlyFieldFiles())
        return;
    if (FTrailingSeparator && !FSeparator.isEmpty())
        FRowText += FSeparator.left(1);
    FRowText += LineTerminator();
}

// Called before each cell; the first call after FFirstCell was set writes nothing.
void TKMExport2Text::WriteCellSeparator()
{
    if (FFirstCell) {
        FFirstCell = false;
        return;
    }
    if (!ExportOnlyFieldFiles() && !FSeparator.isEmpty())
        FRowText += FSeparator[0];
}

void TKMExport2Text::FlushRowText()
{
    if (FRowText.isEmpty())
        return;
    PutText(FRowText);
    FRowText.truncate(0);  // keeps its memory for the next line
}

// Closes the last row, whose line break no further row supplies. With no rows exported no break is
// added, so a title alone ends without one.
void TKMExport2Text::WriteFooter()
{
    FlushRowText();
    if (RowsExported() > 0)
        PutText(LineTerminator());
    EndTextTable();
}

// ---------------------------------------------------------------------------------------------

QString ReplaceTextSchemaSection(const QString& Text, const QString& Section, const QStringList& Keys)
{
    // Split by hand at CR LF, LF or CR: a regular expression refuses text that is not valid
    // UTF-16 (a lone surrogate in a damaged file) and would see it as one line.
    QStringList Lines;
    // CR LF counts as one break. What follows the last break is added after the loop, so a text
    // without any break is still one line.
    qsizetype Start = 0;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text.at(I);
        if (C != u'\r' && C != u'\n')
            continue;
        Lines << Text.mid(Start, I - Start);
        if (C == u'\r' && I + 1 < Text.size() && Text.at(I + 1) == u'\n')
            ++I;
        Start = I + 1;
    }
    Lines << Text.mid(Start);
    // A text ending in a line break leaves an empty last piece; kept, it would add a blank line to
    // the file at every export.
    if (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast();
    QStringList Out;
    qsizetype InsertAt = -1;
    bool Skipping = false;
    for (const QString& L : Lines) {
        const QString T = L.trimmed();
        if (T.startsWith(u'[') && T.endsWith(u']')) {
            // A header line opens or ends the skipping, so the old section goes with all its lines
            // up to the next header. Names are compared without regard to case.
            Skipping = T.mid(1, T.size() - 2).trimmed().compare(Section, Qt::CaseInsensitive) == 0;
            if (Skipping) {
                // Counted in the lines kept, not the lines read, so later additions do not move
                // it. If the section occurs twice, both are dropped and the new one takes the
                // place of the first.
                if (InsertAt < 0)
                    InsertAt = Out.size();
                continue;
            }
        }
        if (!Skipping)
            Out << L;
    }
    QStringList NewSection{u'[' + Section + u']'};
    NewSection << Keys;
    if (InsertAt < 0)
        Out << NewSection;
    else
        for (qsizetype I = 0; I < NewSection.size(); ++I)
            Out.insert(InsertAt + I, NewSection[I]);
    return Out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Gives the type name and the width in characters of a column for either schema kind. WriteHeader,
// WriteCell and WriteTextSchemaFile all call it, so the declared width and the cut cells agree.
// Field may be null; the width then comes from the type alone.
void GetTextSchemaFieldType(const TField* Field, TFieldType FieldType, bool IncludeMemo, bool BytesAsHexStr,
                            TTextSchema SchemaKind, QByteArray& TypeName, qint32& Width)
{
    const bool ADO = SchemaKind == ttADO;
    switch (FieldType) {
    case ftSmallint: case ftWord: case ftShortint:
        TypeName = ADO ? "Integer" : "NUMBER";
        Width = 14;
        return;
    case ftInteger: case ftAutoInc: case ftLongWord:
        TypeName = ADO ? "Integer" : "NUMBER";
        // A field that holds 64-bit values (SQLite keeps every integer so) needs the width of
        // the longest one, sign included.
        Width = Field && Field->StoreKind() == kmdb::TStoreKind::Int64 ? 20 : 18;
        return;
    case ftLargeint:
        TypeName = ADO ? "Integer" : "LONGINT";
        Width = 20;
        return;
    case ftBoolean:
        TypeName = ADO ? "Bit" : "BOOL";
        Width = 1;
        return;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
        TypeName = ADO ? "Float" : "FLOAT";
        Width = 20;
        return;
    case ftDate: case ftTime:
        TypeName = ADO ? "Date" : "CHAR";
        Width = ADO ? 20 : 12;
        return;
    case ftDateTime:
        TypeName = ADO ? "Date" : "CHAR";
        Width = 20;
        return;
    default:
        break;
    }
    TypeName = ADO ? "Char" : "CHAR";
    // The width is the length of the type's name when memo contents are not exported.
    if (!IncludeMemo && IsMemoType(FieldType)) {
        Width = qint32(FieldTypeToStr(FieldType).size());
        return;
    }
    if (FieldType == ftGraphic && Field) {
        Width = qMax<qint32>(qint32(Field->FieldName().size()), 9);
        return;
    }
    if (!Field) {
        Width = 254;
        return;
    }
    // Two hex digits per byte and two characters more, at most 255: size 126 gives 254, size 127
    // is held at 255.
    if (BytesAsHexStr && (FieldType == ftBytes || FieldType == ftVarBytes))
        Width = qMin(Field->Size() * 2 + 2, 255);
    else
        Width = Field->Size();
    // A field without a size, or a memo that reports 1, gets 255; WriteCell would otherwise cut a
    // memo down to one character.
    if (Width <= 0)
        Width = 255;
    else if (Width == 1 && (IsMemoType(FieldType) || FieldType == ftFmtMemo))
        Width = 255;
}

// Describes the columns for the ADO text driver or BDE and, when ColSizes is given, appends each
// width to it. With an empty file name the widths are still worked out, but nothing is written.
void WriteTextSchemaFile(const QString& FileName, const TFieldMappings* Mappings, IKMExportGrid* Grid,
                         TDataSet* DataSet, const QString& Separator, const QString& QuoteChar,
                         const QString& LineTerminator, bool IsADO, bool NeedTitle, bool IncludeMemo,
                         bool BytesAsHexStr, const TEncoding* Encoding, QStringList* ColSizes)
{
    const bool HasFile = !FileName.isEmpty();
    QString Folder, ShortName;
    if (HasFile) {
        const QFileInfo Info(FileName);
        Folder = Info.absolutePath();
        ShortName = SchemaSafe(Info.fileName());
    }
    QStringList AdoKeys;
    QString Bde;
    if (IsADO) {
        AdoKeys << QStringLiteral("ColNameHeader=") + (NeedTitle ? QStringLiteral("True") : QStringLiteral("False"));
        QString Format;
        if (Separator.isEmpty())
            Format = QStringLiteral("FixedLength");
        else if (Separator == u"\t")
            Format = QStringLiteral("TABDelimited");
        else
            Format = QStringLiteral("Delimited(") + SchemaSafe(Separator.left(1)) + u')';
        AdoKeys << QStringLiteral("Format=") + Format << QStringLiteral("FixedFormat=RaggedEdge");
        // With the comma as separator the schema states the point as decimal symbol, so numbers
        // are not read by a regional setting that uses a comma.
        if (Separator == u",")
            AdoKeys << QStringLiteral("CurrencyThousandSymbol=") << QStringLiteral("CurrencyDecimalSymbol=.")
                    << QStringLiteral("DecimalSymbol=.");
        AdoKeys << QStringLiteral("MaxScanRows=25");
        const bool Unicode = Encoding && (Encoding->Kind() == TEncoding::ekUtf16LE || Encoding->Kind() == TEncoding::ekUtf16BE);
        AdoKeys << QStringLiteral("CharacterSet=") + (Unicode ? QStringLiteral("Unicode") : QStringLiteral("ANSI"));
    } else {
        // Only the last extension is dropped, so stock.old.csv is described as stock.old in
        // stock.old.sch.
        const QString Base = QFileInfo(ShortName).completeBaseName();
        Bde = u'[' + Base + u']' + LineTerminator + QStringLiteral("CHARSET = ASCII") + LineTerminator
            + QStringLiteral("FILETYPE = ")
            + (Separator.isEmpty() ? QStringLiteral("FIXED")
                                   : QStringLiteral("VARYING") + LineTerminator + QStringLiteral("QuoteChar =")
                                       + SchemaSafeSeparator(QuoteChar) + LineTerminator + QStringLiteral("SEPARATOR =")
                                       + SchemaSafeSeparator(Separator))
            + LineTerminator;
    }
    qint32 Offset = 0;
    for (int I = 0; I < (Mappings ? Mappings->Count() : 0); ++I) {
        const TFieldMapping* M = Mappings->GetItem(I);
        const QString Name = SchemaSafe(M->TrgFieldName());
        const TField* F = FindMappingField(Grid, DataSet, *M, true);
        const TFieldType T = F ? F->DataType() : M->SrcFieldType();
        QByteArray TypeName;
        qint32 Width = 0;
        GetTextSchemaFieldType(F, T, IncludeMemo, BytesAsHexStr, IsADO ? ttADO : ttBDE, TypeName, Width);
        // Only ADO files carry a title line, as WriteTitle skips BDE; BDE widths therefore need no
        // room for the names.
        if (IsADO && NeedTitle)
            Width = qMax<qint32>(Width, qint32(Name.size()));
        if (ColSizes)
            ColSizes->append(QString::number(Width));
        const QString Type = QString::fromLatin1(TypeName);
        if (IsADO)
            AdoKeys << QStringLiteral("Col%1=%2 %3 Width %4").arg(I + 1).arg(Name, Type).arg(Width);
        else
            Bde += QStringLiteral("Field%1 = %2,%3,%4,%5,%6")
                       .arg(I + 1)
                       .arg(Name, Type)
                       .arg(Width)
                       .arg(Type == u"FLOAT" ? 2 : 0)
                       .arg(Offset)
                + LineTerminator;
        // The running sum is the start of the next BDE field: widths of 14, 20 and 1 give the
        // offsets 0, 14 and 34.
        Offset += Width;
    }
    if (!HasFile)
        return;
    if (IsADO) {
        const QString IniName = QDir(Folder).filePath(QStringLiteral("Schema.ini"));
        QString Old;
        QFile In(IniName);
        if (In.exists()) {
            // A file that exists but cannot be read stops the export. Treating it as empty would
            // drop the sections of the other files in the folder.
            if (!In.open(QIODevice::ReadOnly))
                throw EFOpenError(CannotOpenFileMessage(IniName, In.errorString()));
            Old = ReadTextFromBytes(In.readAll());
        }
        // Schema.ini is shared by the text files of a folder, so only the section named after this
        // file is exchanged.
        WriteWholeFile(IniName, TEncoding::ANSI()->GetBytes(ReplaceTextSchemaSection(Old, ShortName, AdoKeys)));
    } else {
        // A .sch file belongs to one data file, so it is replaced as a whole without reading the
        // old one.
        const QString SchName = QDir(Folder).filePath(QFileInfo(ShortName).completeBaseName() + QStringLiteral(".sch"));
        WriteWholeFile(SchName, TEncoding::ANSI()->GetBytes(Bde));
    }
}

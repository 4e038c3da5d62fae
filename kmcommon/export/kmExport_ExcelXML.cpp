/*
 * Writes exported records as the text of an XML workbook, piece by piece. WriteHeader opens the
 * workbook, its styles and a worksheet, WriteRowData opens and closes the rows and hands the
 * record itself to the base class, and WriteFooter closes what is still open. FRowCount and
 * FSheetCount are shared by these steps: title rows and data rows both count towards the sheet
 * limit, and passing it makes WriteRowData start another worksheet. When several tables go into
 * one file, only the first writes the workbook's opening and only the last its end, and
 * SeekAppendPosition finds the sheet number to go on with.
 */
#include "kmExport_ExcelXML.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmExport_XmlText.h"
#include "kmRtlDateTime.h"

#include <QByteArrayMatcher>
#include <QDate>
#include <QRegularExpression>

namespace {
// Nothing reads this constant; its initializer runs when the program loads and registers the class
// as a side effect.
[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2ExcelXML>();
    return true;
}();

enum class TCellGroup { Integer, Decimal, DateTime, Boolean, Text };

// Decides both the cell's data type and its style. A type that is not listed is written as text.
TCellGroup GroupOf(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord: case ftShortint:
        return TCellGroup::Integer;
    case ftFloat: case ftCurrency: case ftBCD: case ftExtended: case ftSingle:
        return TCellGroup::Decimal;
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        return TCellGroup::DateTime;
    case ftBoolean:
        return TCellGroup::Boolean;
    default:
        return TCellGroup::Text;
    }
}

// A number the spreadsheet reads as such ("-12", "3.25", "1.5E-7").
bool IsPlainNumber(const QString& S)
{
    // Compiled once and reused for each cell. "5." and ".5" pass, while an empty text or
    // "1,234.50" does not. Whatever passes holds no markup characters, which is why WriteCell may
    // write it unescaped.
    static const QRegularExpression Re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return Re.match(S).hasMatch();
}

// A number longer than Width is kept whole, not cut: Pad(7, 2) is "07" and Pad(123, 2) is "123".
QString Pad(int V, int Width) { return QString::number(V).rightJustified(Width, u'0'); }
} // namespace

TKMExport2ExcelXML::TKMExport2ExcelXML(QObject* Parent) : TKMExport(Parent)
{
    SetFloatFormat(QStringLiteral("0.0000"));
    SetDateTimeFormat(QStringLiteral("mm/dd/yyyy"));
}

void TKMExport2ExcelXML::SetSheetRowCount(qint32 V)
{
    if (V <= 0)
        V = 80000;
    if (V != FSheetRowCount)
        FSheetRowCount = V;
}

// The two conditions must stay the same as those in WriteHeader that define these styles, or a
// cell would refer to a style the workbook does not have. An empty result means the cell gets no
// style attribute.
QString TKMExport2ExcelXML::GetCellStyleID(TFieldType DataType) const
{
    const TCellGroup G = GroupOf(DataType);
    if (G == TCellGroup::Decimal && !FloatFormat().isEmpty())
        return QStringLiteral("Decimal");
    if (G == TCellGroup::DateTime && !DateTimeFormat().isEmpty())
        return QStringLiteral("DateLiteral");
    return QString();
}

// The title takes up a row of the sheet, so it counts towards the sheet limit. An empty title
// writes nothing and counts nothing.
void TKMExport2ExcelXML::WriteTableTitle(const QString& Title)
{
    if (Title.isEmpty())
        return;
    PutLine(QStringLiteral("   <Row ss:Height=\"20\">"));
    PutLine(QStringLiteral("    <Cell ss:StyleID=\"TitleFormat\"><Data ss:Type=\"String\">")
            + kmExportXml::ElementText(Title) + QStringLiteral("</Data></Cell>"));
    PutLine(QStringLiteral("   </Row>"));
    ++FRowCount;
}

void TKMExport2ExcelXML::WriteHeader()
{
    // Runs before any output, because the XML declaration below is built from EncodingObj().
    PrepareEncoding();
    const QString LT = LineTerminator();
    // In a shared file only table 0 writes the declaration and the styles; table 1 and later add
    // just their worksheet. With a file per table the opening is written whatever the index.
    if (!(MultipleToOneFile() && MultiExportItemIndex() != 0)) {
        WriteBOM();
        QStringList L{
            kmExportXml::Declaration(EncodingObj(), true),
            QStringLiteral("<?mso-application progid=\"Excel.Sheet\"?>"),
            QStringLiteral("<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "),
            QStringLiteral(" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "),
            QStringLiteral(" xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "),
            QStringLiteral(" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "),
            QStringLiteral(" xmlns:html=\"http://www.w3.org/TR/REC-html40\">"),
            QStringLiteral(" <Styles>"),
            QStringLiteral("  <Style ss:ID=\"Default\" ss:Name=\"Normal\">"),
            QStringLiteral("   <Alignment ss:Vertical=\"Bottom\"/>"),
            QStringLiteral("   <Borders/>"),
            QStringLiteral("   <Font ss:FontName=\"Arial\"/>"),
            QStringLiteral("   <Interior/>"),
            QStringLiteral("   <NumberFormat/>"),
            QStringLiteral("   <Protection/>"),
            QStringLiteral("  </Style>"),
            QStringLiteral("  <Style ss:ID=\"TitleFormat\">"),
            QStringLiteral("   <Font ss:Bold=\"1\"/>"),
            QStringLiteral("  </Style>"),
        };
        if (!FloatFormat().isEmpty())
            L << QStringLiteral("  <Style ss:ID=\"Decimal\">")
              << QStringLiteral("   <NumberFormat ss:Format=\"") + kmExportXml::AttributeText(FloatFormat())
                    + QStringLiteral("\"/>")
              << QStringLiteral("  </Style>");
        // The format gets ";@" appended, so "mm/dd/yyyy" is stored as "mm/dd/yyyy;@".
        if (!DateTimeFormat().isEmpty())
            L << QStringLiteral("  <Style ss:ID=\"DateLiteral\">")
              << QStringLiteral("   <NumberFormat ss:Format=\"") + kmExportXml::AttributeText(DateTimeFormat())
                    + QStringLiteral(";@\"/>")
              << QStringLiteral("  </Style>");
        L << QStringLiteral(" </Styles>");
        PutText(L.join(LT) + LT);
    }
    PutLine(QStringLiteral(" <Worksheet ss:Name=\"Sheet%1\">").arg(FSheetCount));
    PutLine(QStringLiteral("  <Table>"));
    // The index is checked at both ends because it is used directly to look up the table mapping.
    if (MultiExportItemIndex() >= 0 && TableMappings() && MultiExportItemIndex() < TableMappings()->Count())
        WriteTableTitle(TableMappings()->GetItem(MultiExportItemIndex())->TrgTableTitle());
}

// The names are repeated for each record that shares a row: 3 mappings with DestCols 2 give 6
// title cells.
void TKMExport2ExcelXML::WriteTitle()
{
    ++FRowCount;
    PutLine(QStringLiteral("   <Row>"));
    for (int C = 0; C < DestCols(); ++C)
        for (int I = 0; I < Mappings()->Count(); ++I)
            PutLine(QStringLiteral("    <Cell ss:StyleID=\"TitleFormat\"><Data ss:Type=\"String\">")
                    + kmExportXml::ElementText(Mappings()->GetItem(I)->TrgFieldName())
                    + QStringLiteral("</Data></Cell>"));
    PutLine(QStringLiteral("   </Row>"));
}

void TKMExport2ExcelXML::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    Q_UNUSED(CountRow);
    const QString LT = LineTerminator();
    // Relies on the base class's WriteRowData advancing RowsExported. With DestCols 3 a row opens
    // at 0, 3, 6 and closes once the count has reached 3, 6, 9.
    const bool RowStarts = RowsExported() % DestCols() == 0;
    if (RowStarts)
        ++FRowCount;
    // Tested before the Row element is opened, so that the pending row lands on the new sheet.
    // With a limit of 3 and a title, records fill rows 2 and 3; the next one makes the count 4,
    // which is reset to 1 for that record's row, and WriteTitle raises it to 2.
    if (FRowCount > FSheetRowCount) {
        FRowCount = 1;
        ++FSheetCount;
        PutText(QStringLiteral("  </Table>") + LT + QStringLiteral(" </Worksheet>") + LT
                + QStringLiteral(" <Worksheet ss:Name=\"Sheet%1\">").arg(FSheetCount) + LT + QStringLiteral("  <Table>")
                + LT);
        if (NeedTitle())
            WriteTitle();
    }
    if (RowStarts)
        PutLine(QStringLiteral("   <Row>"));
    // NoFlush is passed as true here so that flushing is left to the end of this method, after the
    // closing Row tag.
    TKMExport::WriteRowData(true, -1, true);
    if (RowsExported() % DestCols() == 0)
        PutLine(QStringLiteral("   </Row>"));
    if (!NoFlush)
        FlushIfNeeded(ErrorHandlingType() == ehtIgnore || ErrorHandlingType() == ehtPrompt);
}

void TKMExport2ExcelXML::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    if (M->TrgFieldName().isEmpty())
        return;
    const QString Text = CellParams().Text;
    const TField* Field = nullptr;
    TFieldType Type = CellParams().DataType;
    // Totals and expressions have no source field, so they keep the type from CellParams. With a
    // grid, the column's own field name is used instead of the mapping's.
    if (!IsTotals && !M->SrcIsExpression()) {
        if (TDataSet* DS = SrcDataset())
            Field = (DBGrid() && Column >= 0) ? DS->FindField(DBGrid()->ColumnFieldName(Column))
                                              : DS->FindField(M->SrcFieldName());
        if (Field)
            Type = Field->DataType();
    }
    TCellGroup Group = GroupOf(Type);
    // A date cell without a field to read its value from, or a number cell whose text is no
    // number, is written as text.
    if ((Group == TCellGroup::DateTime && !Field)
        || ((Group == TCellGroup::Integer || Group == TCellGroup::Decimal) && !IsPlainNumber(Text)
            && !(Field && Field->IsNull())))
        Group = TCellGroup::Text;
    // Taken from the field type and not from Group: a ftFloat cell with the text "n/a" is written
    // as a string but still carries the Decimal style.
    const QString Style = GetCellStyleID(Type);
    QString Line = QStringLiteral("    <Cell");
    if (!Style.isEmpty())
        Line += QStringLiteral(" ss:StyleID=\"") + Style + u'"';
    Line += u'>';
    // A null still writes an empty cell, since cells are placed by their order and leaving one out
    // would shift the rest of the row to the left.
    if (Field && Field->IsNull()) {
        Line += QStringLiteral("</Cell>");
    } else {
        switch (Group) {
        case TCellGroup::Integer:
        case TCellGroup::Decimal:
            Line += QStringLiteral("<Data ss:Type=\"Number\">") + Text;
            break;
        case TCellGroup::DateTime: {
            int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Ms = 0;
            // Field is set here, because a date without a field was turned into text above.
            DecodeDateTime(Field->AsDateTime(), Y, Mo, D, H, Mi, S, Ms);
            const QString Date = Pad(Y, 4) + u'-' + Pad(Mo, 2) + u'-' + Pad(D, 2);
            const QString Time = Pad(H, 2) + u':' + Pad(Mi, 2) + u':' + Pad(S, 2);
            // A ftTime column skips this test and is written as a DateTime value whatever its day
            // part is.
            if (Type != ftTime && Field->AsDate() < QDate(1900, 3, 1)) {
                // Spreadsheet programs count a 1900-02-29 that never was and know no day
                // before 1900: such a date is read a day off or refused, so it is a text
                // (ISO 8601, the time unless the column holds dates only).
                QString T = Date;
                // A ftDateTime value gives for example "1899-05-04 13:05:09.250", or "1899-05-04
                // 13:05:09" when the milliseconds are 0.
                if (Type != ftDate)
                    T += u' ' + Time + (Ms != 0 ? u'.' + Pad(Ms, 3) : QString());
                Line += QStringLiteral("<Data ss:Type=\"String\">") + T;
                break;
            }
            // Four-digit years: the value is an ISO 8601 date-time.
            Line += QStringLiteral("<Data ss:Type=\"DateTime\">") + Date + u'T' + Time + u'.' + Pad(Ms, 3);
            break;
        }
        case TCellGroup::Boolean:
            // Only the first character is kept, so "True" becomes "T".
            Line += QStringLiteral("<Data ss:Type=\"String\">") + kmExportXml::ElementText(Text.left(1));
            break;
        case TCellGroup::Text:
            // XML cannot hold a null character even in escaped form, so these are removed before
            // escaping.
            Line += QStringLiteral("<Data ss:Type=\"String\">") + kmExportXml::ElementText(RemoveNullChars(Text));
            break;
        }
        Line += QStringLiteral("</Data></Cell>");
    }
    PutLine(Line);
    if (Mappings()->HasTargetFiles()) {
        QString File;
        SaveCellToFile(Column, MappingIndex, File);
    }
}

void TKMExport2ExcelXML::WriteFooter()
{
    // Closes a row that is only partly filled, such as after 7 records with DestCols 3. With no
    // records the remainder is 0 and no row is open.
    if (RowsExported() % DestCols() != 0)
        PutLine(QStringLiteral("   </Row>"));
    PutLine(QStringLiteral("  </Table>"));
    PutLine(QStringLiteral(" </Worksheet>"));
    // With 3 tables, tables 0 and 1 leave the workbook open and store the position reached, and
    // table 2 closes it.
    if (MultipleToOneFile() && TableMappings() && MultiExportItemIndex() < TableMappings()->Count() - 1)
        SetCurrentStreamPos(GetStreamPosition());
    else
        PutLine(QStringLiteral("</Workbook>"));
}

void TKMExport2ExcelXML::SeekAppendPosition(QIODevice* AStream)
{
    if (!AStream || StartStreamPos() <= 0 || AStream->size() < StartStreamPos())
        return;
    // The worksheets already in the file continue the numbering. The rest of the stream is
    // read in blocks; consecutive blocks overlap by the pattern length - 1 so that a name
    // across a block boundary is found, and a match is counted in the block where it begins.
    const QByteArray Pattern("<Worksheet ");
    const QByteArrayMatcher Matcher(Pattern);
    const qint64 BlockSize = 8192;
    // Counting starts where the caller left the stream, so worksheets before that position are not
    // included.
    qint64 Pos = AStream->pos();
    const qint64 End = AStream->size();
    qint32 Count = 0;
    while (Pos < End) {
        AStream->seek(Pos);
        const QByteArray Block = AStream->read(BlockSize);
        if (Block.isEmpty())
            break;
        const bool Last = Pos + Block.size() >= End;
        // The pattern has 11 bytes, so a full block of 8192 advances by 8182. A name that begins
        // at offset 8182 does not fit into this block and is found at offset 0 of the next one.
        const qsizetype Limit = Last ? Block.size() : Block.size() - (Pattern.size() - 1);
        for (qsizetype I = Matcher.indexIn(Block, 0); I >= 0 && I < Limit; I = Matcher.indexIn(Block, I + 1))
            ++Count;
        if (Last)
            break;
        Pos += Limit;
    }
    // Two worksheets found make the next one "Sheet3". If none is found the number stays as it
    // was.
    if (Count > 0)
        FSheetCount = Count + 1;
    // The scan has moved the stream, so it is put back to the export's start position.
    AStream->seek(StartStreamPos());
}

void TKMExport2ExcelXML::WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor)
{
    Q_UNUSED(AType);
    Q_UNUSED(AColor);
    // The watermark becomes an XML comment, which has no use for a type or a colour.
    if (!AText.isEmpty())
        PutLine(kmExportXml::Comment(AText));
}

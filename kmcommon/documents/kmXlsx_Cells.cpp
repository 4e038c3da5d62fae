// The XLSX writer: style tables and the styles part, rows, cells, column settings and merged
// ranges.
#include "kmXlsx.h"

#include "kmPDF.h"
#include "kmXlsxDeflate.h"

#include <QFile>

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

QByteArray Num(qint64 N) { return QByteArray::number(N); }

// A number as SpreadsheetML reads it: an optional sign, digits with at most one ".", an
// optional exponent; finite. Checked by hand: it runs for every numeric cell.
bool IsXlsxNumber(const QString& Text)
{
    const qsizetype N = Text.size();
    if (N == 0 || N > 64)
        return false;
    const QChar* P = Text.constData();
    qsizetype I = 0;
    if (P[I] == u'-' || P[I] == u'+')
        ++I;
    qsizetype Digits = 0;
    bool Point = false;
    for (; I < N; ++I) {
        const char16_t C = P[I].unicode();
        if (C >= u'0' && C <= u'9')
            ++Digits;
        else if (C == u'.' && !Point)
            Point = true;
        else
            break;
    }
    // Digits counts both sides of the point, so "5." and ".5" pass while "-" and "." do not.
    if (Digits == 0)
        return false;
    // Without an exponent, 64 characters at most are always a finite double.
    if (I == N)
        return true;
    if (P[I] != u'e' && P[I] != u'E')
        return false;
    ++I;
    if (I < N && (P[I] == u'-' || P[I] == u'+'))
        ++I;
    // An exponent needs at least one digit: "1e" and "1e+" end here.
    if (I == N)
        return false;
    for (; I < N; ++I)
        if (P[I].unicode() < u'0' || P[I].unicode() > u'9')
            return false;
    // Correct form is not enough once there is an exponent: "1e999" passes the checks above but is
    // no finite double.
    bool Ok = false;
    const double V = Text.toDouble(&Ok);
    return Ok && std::isfinite(V);
}

// Latin-1 text (numbers, already checked) appended as it stands.
void AppendAscii(QByteArray& Out, const QString& Text)
{
    // The room is made once and filled through a pointer. Only the low byte of each character is
    // kept, so a caller may pass only text already known to be plain digits and signs.
    const qsizetype Start = Out.size();
    Out.resize(Start + Text.size());
    char* W = Out.data() + Start;
    for (QChar C : Text)
        *W++ = char(C.unicode());
}

// A number's decimal digits appended without a temporary.
void AppendNumber(QByteArray& Out, quint32 V)
{
    // A quint32 has at most 10 digits, so 12 places are enough.
    char Digits[12];
    int D = 0;
    // The digits come out last first, 164 as 4, 6, 1, and are copied backwards below. The do loop
    // runs at least once, so 0 gives "0".
    do {
        Digits[D++] = char('0' + V % 10);
        V /= 10;
    } while (V);
    const qsizetype Start = Out.size();
    Out.resize(Start + D);
    char* W = Out.data() + Start;
    while (D > 0)
        *W++ = Digits[--D];
}

// The column letters of a 0-based column and the 1-based row, written into Out.
void AppendCellRef(QByteArray& Out, qint32 Row, qint32 Col)
{
    // The letters are made last first, from the end of the buffer.
    char Letters[4];
    // Three letters reach past the last column a sheet can have, and the callers check the column
    // limit first, so four places are enough.
    int L = 4;
    qint32 M = Col;
    Letters[--L] = char('A' + M % 26);
    while (M > 25) {
        // The letters have no zero, hence the minus 1. Column 27 gives B, then 27 / 26 - 1 = 0
        // gives A: "AB". Column 702 gives A, then 26 gives A, then 0 gives A: "AAA".
        M = M / 26 - 1;
        Letters[--L] = char('A' + M % 26);
    }
    Out.append(Letters + L, 4 - L);
    AppendNumber(Out, quint32(Row) + 1);
}

// A cell's start tag up to its type: '<c r="B7"' and its style. Gives where the reference ends
// in Out.
qsizetype AppendCellStart(QByteArray& Out, qint32 Row, qint32 Col, qint32 StyleIndex)
{
    // The tag is left open so that the caller can add a type attribute or just close it with ">".
    // Style 0 is the default of the format and is not written.
    Out += "<c r=\"";
    AppendCellRef(Out, Row, Col);
    const qsizetype RefEnd = Out.size();
    Out += '"';
    if (StyleIndex > 0) {
        Out += " s=\"";
        AppendNumber(Out, quint32(StyleIndex));
        Out += '"';
    }
    return RefEnd;
}

} // namespace

// --- Style records ------------------------------------------------------------------------

TXlsxFontStyle TkmXlsxDocument::DefaultFontStyle()
{
    return TXlsxFontStyle{};
}

TXlsxFillStyle TkmXlsxDocument::DefaultFillStyle()
{
    return TXlsxFillStyle{};
}

TXlsxBorderStyle TkmXlsxDocument::DefaultBorderStyle()
{
    return TXlsxBorderStyle{};
}

TxlsxNumberStyle TkmXlsxDocument::DefaultNumberStyle()
{
    return TxlsxNumberStyle{};
}

// Font names are compared without regard to case, so "Arial" and "ARIAL" share one entry, and the
// spelling that came first is the one written.
bool TkmXlsxDocument::SameFontStyle(const TXlsxFontStyle& A, const TXlsxFontStyle& B)
{
    return A.Name.compare(B.Name, Qt::CaseInsensitive) == 0 && A.Size == B.Size && A.Bold == B.Bold &&
           A.Italic == B.Italic && A.Underline == B.Underline && A.Strikeout == B.Strikeout && A.Color == B.Color;
}

bool TkmXlsxDocument::SameFillStyle(const TXlsxFillStyle& A, const TXlsxFillStyle& B)
{
    return A.Color == B.Color;
}

bool TkmXlsxDocument::SameBorderStyle(const TXlsxBorderStyle& A, const TXlsxBorderStyle& B)
{
    return A.LeftStyle == B.LeftStyle && A.RightStyle == B.RightStyle && A.TopStyle == B.TopStyle &&
           A.BottomStyle == B.BottomStyle && A.LeftColor == B.LeftColor && A.RightColor == B.RightColor &&
           A.TopColor == B.TopColor && A.BottomColor == B.BottomColor;
}

// Only the mask counts here: AddStyle deals with a predefined ID before it comes to this table.
bool TkmXlsxDocument::SameNumberStyle(const TxlsxNumberStyle& A, const TxlsxNumberStyle& B)
{
    return A.Mask == B.Mask;
}

// --- Style tables -------------------------------------------------------------------------

qint32 TkmXlsxDocument::FindFontStyle(const TXlsxFontStyle& Style)
{
    // The result is the font's place in the styles part, where WriteStyles puts its own default
    // font at 0. The first entry of the table is therefore font 1, and 0 is left to mean "no font
    // set".
    for (qsizetype I = 0; I < FFontStyles.size(); ++I)
        if (SameFontStyle(FFontStyles[I], Style))
            return qint32(I + 1);
    FFontStyles.append(Style);
    return qint32(FFontStyles.size());
}

qint32 TkmXlsxDocument::FindFillStyle(const TXlsxFillStyle& Style)
{
    // Two fixed fills, none and gray125, stand before the table in the styles part, so entry 0 is
    // fill 2. After the first append the size is 1 and 1 + 1 gives the same 2.
    for (qsizetype I = 0; I < FFillStyles.size(); ++I)
        if (SameFillStyle(FFillStyles[I], Style))
            return qint32(I + 2);
    FFillStyles.append(Style);
    return qint32(FFillStyles.size() + 1);
}

qint32 TkmXlsxDocument::FindBorderStyle(const TXlsxBorderStyle& Style)
{
    // As with fonts, place 0 is taken by the empty border that WriteStyles puts first.
    for (qsizetype I = 0; I < FBorderStyles.size(); ++I)
        if (SameBorderStyle(FBorderStyles[I], Style))
            return qint32(I + 1);
    FBorderStyles.append(Style);
    return qint32(FBorderStyles.size());
}

qint32 TkmXlsxDocument::FindNumberStyle(const TxlsxNumberStyle& Style)
{
    // Numbers below 164 belong to the predefined formats, so the table's own start there: entry 0
    // is 164, and after the first append 1 + 163 gives the same. WriteStyles and NumberStyleOf
    // count from the same base; all three must change together.
    for (qsizetype I = 0; I < FNumberStyles.size(); ++I)
        if (SameNumberStyle(FNumberStyles[I], Style))
            return qint32(I + 164);
    FNumberStyles.append(Style);
    return qint32(FNumberStyles.size() + 163);
}

// Turns a full description into the index a cell carries. Each part is looked up in its own table
// or set to 0 when unused, and then the combination is looked up in FStyles. The result is
// 1-based, because index 0 is the plain format WriteStyles puts first. Equal descriptions give the
// same index, so callers may ask for the same style as often as they like.
qint32 TkmXlsxDocument::AddStyle(bool UseFont, bool UseFill, bool UseBorder, bool UseNumberFormat,
                                 const TXlsxFontStyle& FontStyle, const TXlsxFillStyle& FillStyle,
                                 const TXlsxBorderStyle& BorderStyle, const TxlsxNumberStyle& NumberStyle,
                                 const TXlsxCellAlignment& Alignment)
{
    const qint32 F = UseFont ? FindFontStyle(FontStyle) : 0;
    const qint32 L = UseFill ? FindFillStyle(FillStyle) : 0;
    const qint32 B = UseBorder ? FindBorderStyle(BorderStyle) : 0;
    qint32 N = 0;
    // A predefined ID is used directly as the format number and gets no table entry; a mask is
    // registered only when that ID is 0.
    if (UseNumberFormat)
        N = NumberStyle.PredefinedID == 0 ? FindNumberStyle(NumberStyle) : NumberStyle.PredefinedID;
    for (qsizetype I = 0; I < FStyles.size(); ++I) {
        const TXlsxStyle& S = FStyles[I];
        // The part tables hold no two equal entries, so comparing indices is as good as comparing
        // the fonts, fills and borders themselves.
        if (S.NumberFormatIndex == N && S.FontIndex == F && S.FillIndex == L && S.BorderIndex == B &&
            S.Alignment.Horz == Alignment.Horz && S.Alignment.Vert == Alignment.Vert &&
            S.Alignment.Rotation == Alignment.Rotation && S.Alignment.WrapText == Alignment.WrapText)
            return qint32(I + 1);
    }
    FStyles.append(TXlsxStyle{N, F, L, B, Alignment});
    return qint32(FStyles.size());
}

TXlsxBorderStyle TkmXlsxDocument::GetBorderStyle(qint32 StyleIndex) const
{
    // Walks back from a cell's index to the border record, undoing the plus 1 at both steps. Index
    // 0 or one out of range gives the default border instead of an error.
    if (StyleIndex >= 1 && StyleIndex <= FStyles.size()) {
        const qint32 B = FStyles[StyleIndex - 1].BorderIndex;
        if (B > 0 && B <= FBorderStyles.size())
            return FBorderStyles[B - 1];
    }
    return DefaultBorderStyle();
}

TXlsxFillStyle TkmXlsxDocument::GetFillStyle(qint32 StyleIndex) const
{
    if (StyleIndex >= 1 && StyleIndex <= FStyles.size()) {
        const qint32 L = FStyles[StyleIndex - 1].FillIndex;
        // Undoes the plus 2 of FindFillStyle: fill 2 is entry 0. Below that are the fixed fills,
        // which have no record here and give the default.
        if (L > 1 && L - 2 < FFillStyles.size())
            return FFillStyles[L - 2];
    }
    return DefaultFillStyle();
}

TXlsxFontStyle TkmXlsxDocument::FontStyleOf(const TXlsxStyle& S) const
{
    if (S.FontIndex > 0 && S.FontIndex <= FFontStyles.size())
        return FFontStyles[S.FontIndex - 1];
    return DefaultFontStyle();
}

TxlsxNumberStyle TkmXlsxDocument::NumberStyleOf(const TXlsxStyle& S) const
{
    if (S.NumberFormatIndex >= 164 && S.NumberFormatIndex - 164 < FNumberStyles.size())
        return FNumberStyles[S.NumberFormatIndex - 164];
    // A predefined format comes back with its ID and an empty mask. Passed to AddStyle again, it
    // gives the same number and adds nothing to the table.
    if (S.NumberFormatIndex > 0 && S.NumberFormatIndex < 164)
        return TxlsxNumberStyle{S.NumberFormatIndex, QString()};
    return DefaultNumberStyle();
}

// Gives the index of a style that differs from StyleIndex only in its border. The record itself is
// not changed, because other cells may carry the same index; the caller must put the returned
// index in place of the old one.
qint32 TkmXlsxDocument::ChangeBorderStyle(qint32 StyleIndex, const TXlsxBorderStyle& NewStyle)
{
    if (StyleIndex >= 1 && StyleIndex <= FStyles.size()) {
        // A copy, not a reference: AddStyle may append to FStyles and so move its records while it
        // still reads S.Alignment.
        const TXlsxStyle S = FStyles[StyleIndex - 1];
        const TXlsxFontStyle Font = FontStyleOf(S);
        const TXlsxFillStyle Fill = GetFillStyle(StyleIndex);
        // The record does not keep which parts were asked for, so this is worked out again: a part
        // equal to its default counts as unused and gets index 0.
        return AddStyle(!SameFontStyle(Font, DefaultFontStyle()), !SameFillStyle(Fill, DefaultFillStyle()),
                        !SameBorderStyle(NewStyle, DefaultBorderStyle()), S.NumberFormatIndex > 0, Font, Fill,
                        NewStyle, NumberStyleOf(S), S.Alignment);
    }
    // A cell without a style that is given the default border needs no record and stays at 0.
    if (SameBorderStyle(NewStyle, DefaultBorderStyle()))
        return 0;
    return AddStyle(false, false, true, false, DefaultFontStyle(), DefaultFillStyle(), NewStyle,
                    DefaultNumberStyle(), MakeXlsxCellAlignment(xhaLeft, xvaBottom, 0, false));
}

// The counterpart of ChangeBorderStyle for the fill: the border is read back and kept, the new
// fill is put in, and the result is again an index from AddStyle while the old record stays as it
// was.
qint32 TkmXlsxDocument::ChangeFillStyle(qint32 StyleIndex, const TXlsxFillStyle& NewStyle)
{
    if (StyleIndex >= 1 && StyleIndex <= FStyles.size()) {
        // Copied for the same reason as in ChangeBorderStyle: the table may move during AddStyle.
        const TXlsxStyle S = FStyles[StyleIndex - 1];
        const TXlsxFontStyle Font = FontStyleOf(S);
        const TXlsxBorderStyle Border = GetBorderStyle(StyleIndex);
        return AddStyle(!SameFontStyle(Font, DefaultFontStyle()), !SameFillStyle(NewStyle, DefaultFillStyle()),
                        !SameBorderStyle(Border, DefaultBorderStyle()), S.NumberFormatIndex > 0, Font, NewStyle,
                        Border, NumberStyleOf(S), S.Alignment);
    }
    if (SameFillStyle(NewStyle, DefaultFillStyle()))
        return 0;
    return AddStyle(false, true, false, false, DefaultFontStyle(), NewStyle, DefaultBorderStyle(),
                    DefaultNumberStyle(), MakeXlsxCellAlignment(xhaLeft, xvaBottom, 0, false));
}

// --- Styles part --------------------------------------------------------------------------

void TkmXlsxDocument::WriteStyles()
{
    // Cells and formats refer to fonts, fills, borders and cell formats by their place in these
    // lists, so each table is written in its own order after the fixed entries. The order of the
    // lists themselves is set by the schema. Counts are written ahead of the entries, so a style
    // added after this call does not reach the file.
    OpenPartFile(QStringLiteral("xl/styles.xml"));
    WritePart("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
              "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">");
    // The list is left out when it would be empty.
    if (!FNumberStyles.isEmpty()) {
        WritePart("<numFmts count=\"" + Num(FNumberStyles.size()) + "\">");
        for (qsizetype I = 0; I < FNumberStyles.size(); ++I)
            WritePart("<numFmt numFmtId=\"" + Num(I + 164) + "\" formatCode=\"" +
                      XlsxEscape(FNumberStyles[I].Mask) + "\"/>");
        WritePart("</numFmts>");
    }
    // The count takes in the fixed font that stands at place 0, the one used by cells without a
    // font of their own.
    WritePart("<fonts count=\"" + Num(FFontStyles.size() + 1) + "\">" +
              "<font><sz val=\"11\"/><color rgb=\"00000000\"/><name val=\"Arial\"/><family val=\"2\"/>"
              "<charset val=\"204\"/><scheme val=\"minor\"/></font>");
    for (const TXlsxFontStyle& F : FFontStyles) {
        // An empty colour (clNone) is the automatic colour: no color element, as for black.
        QByteArray E = "<font>";
        if (F.Color > 0 && F.Color != kmGdiColor::clNone)
            E += "<color rgb=\"" + ColorToXlsxArgb(F.Color).toLatin1() + "\"/>";
        if (!F.Name.isEmpty())
            E += "<name val=\"" + XlsxEscape(F.Name) + "\"/>";
        if (F.Size > 0)
            E += "<sz val=\"" + Num(F.Size) + "\"/>";
        if (F.Bold)
            E += "<b/>";
        if (F.Italic)
            E += "<i/>";
        if (F.Underline)
            E += "<u/>";
        if (F.Strikeout)
            E += "<strike/>";
        E += "</font>";
        WritePart(E);
    }
    // Both fixed fills are counted. Applications keep places 0 and 1 for none and gray125, so a
    // fill from the table put there would not show as given.
    WritePart("</fonts><fills count=\"" + Num(FFillStyles.size() + 2) + "\">" +
              "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>");
    for (const TXlsxFillStyle& L : FFillStyles) {
        const QByteArray Argb = ColorToXlsxArgb(L.Color).toLatin1();
        // In a solid pattern the foreground colour is the one that fills the cell.
        WritePart("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + Argb + "\"/><bgColor rgb=\"" + Argb +
                  "\"/></patternFill></fill>");
    }
    WritePart("</fills><borders count=\"" + Num(FBorderStyles.size() + 1) + "\">" +
              "<border><left/><right/><top/><bottom/><diagonal/></border>");
    for (const TXlsxBorderStyle& B : FBorderStyles) {
        QByteArray E = "<border>";
        // Writes one side of the border; a side without a line is left out altogether. An unset or
        // black colour gives a side without a color element.
        const auto Side = [&E](const char* Name, TXlsxCellBorderStyle Style, TColor Color) {
            if (Style == xcbsNone)
                return;
            E += QByteArray("<") + Name + " style=\"" + XlsxBorderStyleName(Style).toLatin1() + "\">";
            if (Color > 0 && Color != kmGdiColor::clNone)
                E += "<color rgb=\"" + ColorToXlsxArgb(Color).toLatin1() + "\"/>";
            E += QByteArray("</") + Name + ">";
        };
        // The schema fixes this order of the sides.
        Side("left", B.LeftStyle, B.LeftColor);
        Side("right", B.RightStyle, B.RightColor);
        Side("top", B.TopStyle, B.TopColor);
        Side("bottom", B.BottomStyle, B.BottomColor);
        E += "</border>";
        WritePart(E);
    }
    // The first xf is what a cell without a style uses. FStyles[0] follows as number 1, which is
    // just the index AddStyle gave out for it.
    WritePart("</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
              "</cellStyleXfs><cellXfs count=\"" + Num(FStyles.size() + 1) + "\">" +
              "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
    for (const TXlsxStyle& S : FStyles) {
        const qint32 N = S.NumberFormatIndex, F = S.FontIndex, L = S.FillIndex, B = S.BorderIndex;
        QByteArray E = "<xf numFmtId=\"" + Num(N) + "\" fontId=\"" + Num(F) + "\" fillId=\"" + Num(L) +
                       "\" borderId=\"" + Num(B) + "\" xfId=\"0\"";
        if (F > 0)
            E += " applyFont=\"1\"";
        if (L > 0)
            E += " applyFill=\"1\"";
        if (B > 0)
            E += " applyBorder=\"1\"";
        if (N > 0)
            E += " applyNumberFormat=\"1\"";
        const TXlsxCellAlignment& A = S.Alignment;
        // The horizontal setting is compared with the side to which the format is expected to
        // fall: left without a number format, right with one. A right-aligned style with N at 0 is
        // therefore written out, and a left-aligned one only when N is above 0.
        const bool WithAlignment = (A.Horz != xhaLeft && N == 0) || (A.Horz != xhaRight && N > 0) ||
                                   A.Vert != xvaBottom || A.WrapText;
        if (WithAlignment) {
            E += " applyAlignment=\"1\"><alignment horizontal=\"" + XlsxHorzAlignmentName(A.Horz).toLatin1() +
                 "\" vertical=\"" + XlsxVertAlignmentName(A.Vert).toLatin1() + "\"";
            // Rotations run from 0 to 180 degrees (90 upwards, 180 downwards) or 255 (stacked).
            if (A.Rotation > 0 && (A.Rotation <= 180 || A.Rotation == 255))
                E += " textRotation=\"" + Num(A.Rotation) + "\"";
            if (A.WrapText)
                E += " wrapText=\"1\"";
            E += "/></xf>";
        } else {
            E += "/>";
        }
        WritePart(E);
    }
    // The named default cell style that the cell formats refer to as xfId 0.
    WritePart("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
              "</styleSheet>");
    ClosePartFile();
}

// --- Rows and cells -----------------------------------------------------------------------

void TkmXlsxDocument::StartRow(qint32 Height, bool CustomHeight)
{
    // Makes ready the one row being filled; nothing goes out until FlushRow.
    FCurrentRow.r = FRow;
    FCurrentRow.SpanStartIndex = -1;
    FCurrentRow.SpanEndIndex = -1;
    // A negative height becomes 0, which FlushRow takes as "no height given". MaxHeight starts
    // from the same value, so only a cell that asks for more changes the row.
    FCurrentRow.Height = Height > 0 ? Height : 0;
    FCurrentRow.MaxHeight = FCurrentRow.Height;
    FCurrentRow.CustomHeight = CustomHeight;
    FCurrentRow.Data.resize(0);   // keeps its room for the next row
}

void TkmXlsxDocument::FlushRow()
{
    TXlsxRow& R = FCurrentRow;
    // A cell asked for more than the row was given: a row of 15 with a cell of 30 goes out as 30.
    // It is marked as custom so that the application keeps the height.
    if (R.Height < R.MaxHeight) {
        R.Height = R.MaxHeight;
        R.CustomHeight = true;
    }
    // The start tag holds the height, which is settled only after the last cell. So the cells are
    // gathered in Data first, and the tag is made here in a buffer of its own and written ahead of
    // them.
    QByteArray& Head = FRowHead;
    Head.resize(0);
    Head += "<row r=\"";
    AppendNumber(Head, quint32(R.r) + 1);
    Head += '"';
    if (R.CustomHeight)
        Head += " customHeight=\"1\"";
    if (R.Height > 0) {
        // Row heights stop at 409 points.
        Head += " ht=\"";
        AppendNumber(Head, quint32(qMin(R.Height, 409)));
        Head += '"';
    }
    Head += '>';
    R.Data += "</row>";
    // With the memory stream, many rows are gathered and passed on in one go; without it each row
    // goes to FRows at once. The bytes are the same in both cases.
    if (UseMemoryStream) {
        FMemoryStream += Head;
        FMemoryStream += R.Data;
        if (FMemoryStream.size() >= MemoryStreamFlushSize)
            FlushMemoryStream();
    } else {
        FRows->Write(Head);
        FRows->Write(R.Data);
    }
    R.Data.resize(0);
}

void TkmXlsxDocument::FlushMemoryStream()
{
    // FlushRow calls this only when the buffer has reached its limit, so rows can still be waiting
    // here after the last one. They must be passed on before FRows is finished.
    if (FMemoryStream.isEmpty())
        return;
    FRows->Write(FMemoryStream);
    FMemoryStream.resize(0);   // keeps its room for the next rows
}

qint32 TkmXlsxDocument::AddRow(qint32 Height, bool CustomHeight)
{
    // A row is written when the next one starts, because until then cells may still be added and
    // its height may grow. The last row of a sheet thus needs a FlushRow of its own. FRow is -1
    // before the first row.
    if (FRow >= 0)
        FlushRow();
    ++FRow;
    FCol = -1;
    StartRow(Height, CustomHeight);
    if (FMinRowIndex == -1)
        FMinRowIndex = 0;
    if (FRow > FMaxRowIndex)
        FMaxRowIndex = FRow;
    return FRow;
}

qint32 TkmXlsxDocument::SharedStringIndex(const QByteArray& EscapedText)
{
    // Looked up through a view of the text; a copy is made only for a new entry.
    const QByteArray Key = QByteArray::fromRawData(EscapedText.constData(), EscapedText.size());
    // Key only borrows the bytes of EscapedText. It is good for the lookup but must not be stored,
    // since the caller uses that buffer again for the next cell.
    const auto It = FSharedStringIndex.constFind(Key);
    if (It != FSharedStringIndex.constEnd()) {
        ++FSharedStringCount;
        return It.value();
    }
    // Checked after the lookup, so texts already in the table are still found when it is full. For
    // a new one -1 tells the caller to write the text into the cell.
    if (FSharedStrings.size() >= SharedStringLimit)
        return -1;
    // Counts the uses, repeats included, while the size of FSharedStrings is the number of
    // different texts. Three cells with "a", "b", "a" give 3 and 2.
    ++FSharedStringCount;
    const qint32 Index = qint32(FSharedStrings.size());
    // A deep copy on purpose. An ordinary copy would share the caller's buffer, which then could
    // not be reused without detaching from it.
    const QByteArray Copy(EscapedText.constData(), EscapedText.size());
    FSharedStrings.append(Copy);
    FSharedStringIndex.insert(Copy, Index);
    return Index;
}

qint32 TkmXlsxDocument::AddColData(const QString& DataVal, TxlsxDataType DataType, qint32 StyleIndex,
                                   qint32 RowHeight, const QString& URL)
{
    // A cell added before any row opens the first row itself.
    if (FRow == -1)
        AddRow(0, false);
    // The column moves on even when nothing is written, so an empty value without a style leaves a
    // gap and the next value still lands in its own column.
    ++FCol;
    // Rows and columns past the sheet's limits cannot be written: the value is dropped.
    if ((!DataVal.isEmpty() || StyleIndex > 0) && FCol <= MaxXlsxColIndex && FRow <= MaxXlsxRowIndex) {
        QByteArray& D = FCurrentRow.Data;
        // 6 is the length of the opening '<c r="'. Together with RefEnd it marks the reference
        // inside Data, from which the hyperlink takes it below.
        const qsizetype RefStart = D.size() + 6;
        const qsizetype RefEnd = AppendCellStart(D, FRow, FCol, StyleIndex);
        TxlsxDataType T = DataType;
        if (T == xdtText && !UseSharedStrings)
            T = xdtInlineText;
        // A value its type cannot hold would make the file unreadable: it becomes a text.
        switch (T) {
        case xdtNone:
        case xdtInt:
        case xdtFloat:
            // A text such as "12a" passed as a number is stored as text. An empty value keeps its
            // type at this point.
            if (!DataVal.isEmpty() && !IsXlsxNumber(DataVal))
                T = UseSharedStrings ? xdtText : xdtInlineText;
            break;
        case xdtBoolean:
            // Only "1" and "0" are valid in a boolean cell; "true", for one, becomes a text.
            if (DataVal != QLatin1String("1") && DataVal != QLatin1String("0"))
                T = UseSharedStrings ? xdtText : xdtInlineText;
            break;
        default:
            break;
        }
        bool HaveEscaped = false;
        // Shared text is tried first and apart from the other types: when the table is full, T
        // changes to inline text and the second switch writes it in that form.
        if (T == xdtText) {
            FEscaped.resize(0);
            AppendXlsxEscaped(FEscaped, DataVal, true);
            HaveEscaped = true;
            const qint32 Index = SharedStringIndex(FEscaped);
            if (Index >= 0) {
                D += " t=\"s\"><v>";
                AppendNumber(D, quint32(Index));
                D += "</v>";
            } else {
                T = xdtInlineText;
            }
        }
        switch (T) {
        case xdtText: break;
        case xdtInlineText: {
            // After a failed try at the shared table FEscaped already holds this text, so it is
            // not escaped again.
            if (!HaveEscaped) {
                FEscaped.resize(0);
                AppendXlsxEscaped(FEscaped, DataVal, true);
            }
            const QByteArray& E = FEscaped;
            // XML readers may drop blanks at the ends of a text unless told to keep them. The
            // casts to uchar are needed because isspace is undefined for negative values, and
            // bytes of UTF-8 text can be negative as char.
            const bool Keep = !E.isEmpty() && (std::isspace(uchar(E.front())) || std::isspace(uchar(E.back())));
            D += Keep ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
            D += E;
            D += "</t></is>";
            break;
        }
        case xdtInt:
        case xdtFloat: D += "><v>"; AppendAscii(D, DataVal); D += "</v>"; break;   // "n" is the default type
        case xdtBoolean: D += " t=\"b\"><v>"; AppendAscii(D, DataVal); D += "</v>"; break;
        case xdtDate: D += " t=\"d\"><v>"; D += XlsxEscape(DataVal); D += "</v>"; break;
        default:
            // A cell without a type: mostly an empty one that is there for its style. A value that
            // gets here has passed the number check, or has a type that the checks above do not
            // cover.
            D += '>';
            if (!DataVal.isEmpty()) {
                D += "<v>";
                AppendAscii(D, DataVal);
                D += "</v>";
            }
            break;
        }
        D += "</c>";
        // The address goes into a list of its own, with the cell named by its reference, such as
        // "B7". An address that is not allowed drops only the link; the cell and its text stay.
        if (!URL.isEmpty() && TkmPDFDocument::IsAllowedLinkAddress(URL))
            FHyperlinks.append(TXlsxHyperlink{QString::fromLatin1(D.mid(RefStart, RefEnd - RefStart)), URL});
    }
    return CellAdded(RowHeight);
}

qint32 TkmXlsxDocument::CellAdded(qint32 RowHeight)
{
    // The greatest height asked for by the row's cells is gathered here and used by FlushRow. Both
    // ways of adding a cell end in this method, and both return the 0-based column it gives.
    if (RowHeight > FCurrentRow.MaxHeight)
        FCurrentRow.MaxHeight = RowHeight;
    if (FMinColIndex == -1)
        FMinColIndex = 0;
    if (FCol > FMaxColIndex)
        FMaxColIndex = FCol;
    return FCol;
}

qint32 TkmXlsxDocument::AddColNumber(double Value, qint32 StyleIndex, qint32 RowHeight)
{
    // NaN and infinity cannot be written as a cell value. The cell is left empty but keeps its
    // style and its place in the row.
    if (!std::isfinite(Value))
        return AddColData(QString(), xdtNone, StyleIndex, RowHeight, QString());
    if (FRow == -1)
        AddRow(0, false);
    ++FCol;
    if (FCol <= MaxXlsxColIndex && FRow <= MaxXlsxRowIndex) {
        QByteArray& D = FCurrentRow.Data;
        AppendCellStart(D, FRow, FCol, StyleIndex);
        char Digits[32];
        // Without a precision, to_chars gives the shortest digits that read back as the same
        // double, 0.1 as "0.1", and always with a point whatever the locale. Such a text has at
        // most 24 characters, so 32 are enough and the error code needs no check.
        const std::to_chars_result R = std::to_chars(Digits, Digits + sizeof Digits, Value);
        D += "><v>";   // "n" is the default type
        D.append(Digits, R.ptr - Digits);
        D += "</v></c>";
    }
    return CellAdded(RowHeight);
}

void TkmXlsxDocument::AddColSetting(const TXlsxColSetting& ColSetting)
{
    FSheetColSettings.append(ColSetting);
}

qint32 TkmXlsxDocument::AddMergedCell(qint32 Row1, qint32 Col1, qint32 Row2, qint32 Col2)
{
    // Two ranges overlap when their row and column intervals both meet (the earlier ranges are
    // compared as rectangles rather than cell by cell: the same answer without the walk).
    const qint32 MinRow = qMin(Row1, Row2), MaxRow = qMax(Row1, Row2);
    // The corners may come in any order, so both ranges are brought to lowest and highest before
    // they are compared.
    const qint32 MinCol = qMin(Col1, Col2), MaxCol = qMax(Col1, Col2);
    for (const TXlsxMergedRange& R : FSheetMergedCells) {
        const qint32 RMinRow = qMin(R.Row1, R.Row2), RMaxRow = qMax(R.Row1, R.Row2);
        const qint32 RMinCol = qMin(R.Col1, R.Col2), RMaxCol = qMax(R.Col1, R.Col2);
        // The bounds belong to the ranges, so one shared cell is enough. Rows 0-1, columns 0-1 and
        // rows 1-2, columns 1-2 meet in cell (1, 1), and the second is refused with -1. Rows 2-3
        // under the first range pass, because 2 <= 1 is false.
        if (RMinRow <= MaxRow && MinRow <= RMaxRow && RMinCol <= MaxCol && MinCol <= RMaxCol)
            return -1;
    }
    // The corners are stored as they were given, not sorted, so a reader of the list has to sort
    // them as the loop above does. The result is the 0-based place in the list.
    FSheetMergedCells.append(TXlsxMergedRange{Row1, Col1, Row2, Col2});
    return qint32(FSheetMergedCells.size() - 1);
}

// CSS classes, positioned elements and table rows as markup text.
#include "kmHtml.h"

namespace {

QString Num(qint32 N)
{
    return QString::number(N);
}

// The width that a border takes from the box: its own unless it has no style.
qint32 BorderWidth(const TCssCellBorderStyle& B)
{
    return B.Style != cbsNone ? B.Width : 0;
}

// Maps the 1-based class number to its record: 1 is the first entry of the list. 0 (no class) and
// numbers past the end give null, which callers must test. The pointer refers into Styles and
// holds only while that list is unchanged.
const TCssStyle* StyleAt(const TCssStyles& Styles, qint32 StyleIndex)
{
    if (StyleIndex < 1 || StyleIndex > Styles.size())
        return nullptr;
    return &Styles.at(StyleIndex - 1);
}

// Blanks go first, so that " # 12AB34" still has its "#" recognised and becomes "12AB34". A lone
// "#" leaves nothing and gives Default. The digits are not checked.
QString NormalizeColor(const QString& Text, const QString& Default)
{
    QString T = Text;
    T.remove(QLatin1Char(' '));
    T = T.trimmed();
    if (T.startsWith(QLatin1Char('#')))
        T.remove(0, 1);
    return T.isEmpty() ? Default : T;
}

} // namespace

// The default branch serves cfwNormal and also a value outside the enum. CssTextStyleToStr does
// not ask for the normal weight at all, and treats font style and decoration the same way.
QString CssFontWeightToStr(TCssFontWeight Value)
{
    switch (Value) {
    case cfwBold: return QStringLiteral("bold");
    case cfwBolder: return QStringLiteral("bolder");
    case cfwLighter: return QStringLiteral("lighter");
    default: return QStringLiteral("normal");
    }
}

QString CssFontStyleToStr(TCssFontStyle Value)
{
    switch (Value) {
    case cfsItalic: return QStringLiteral("italic");
    case cfsOblique: return QStringLiteral("oblique");
    default: return QStringLiteral("normal");
    }
}

QString CssTextDecorationToStr(TCssTextDecoration Value)
{
    switch (Value) {
    case ctdUnderline: return QStringLiteral("underline");
    case ctdOverline: return QStringLiteral("overline");
    case tdLineThrough: return QStringLiteral("line-through");
    default: return QStringLiteral("none");
    }
}

QString CssHorzAlignToStr(TCssHorzAlign Value)
{
    switch (Value) {
    case chaRight: return QStringLiteral("right");
    case chaCenter: return QStringLiteral("center");
    default: return QStringLiteral("left");
    }
}

QString CssVertAlignToStr(TCssVertAlign Value)
{
    switch (Value) {
    case cvaBottom: return QStringLiteral("bottom");
    case cvaMiddle: return QStringLiteral("middle");
    default: return QStringLiteral("top");
    }
}

// Flex counterpart of CssHorzAlignToStr: the values are for justify-content, which places the
// content along the row, where "flex-start" is the left side in left-to-right text.
QString CssHorzAlignToFlexStr(TCssHorzAlign Value)
{
    switch (Value) {
    case chaRight: return QStringLiteral("flex-end");
    case chaCenter: return QStringLiteral("center");
    default: return QStringLiteral("flex-start");
    }
}

// The values are for align-items, which works across the row and so vertically.
QString CssVertAlignToFlexStr(TCssVertAlign Value)
{
    switch (Value) {
    case cvaBottom: return QStringLiteral("flex-end");
    case cvaMiddle: return QStringLiteral("center");
    default: return QStringLiteral("flex-start");
    }
}

QString CssPositionToStr(TCssPosition Value)
{
    switch (Value) {
    case cpRelative: return QStringLiteral("relative");
    case cFixed: return QStringLiteral("fixed");
    case cpAbsolute: return QStringLiteral("absolute");
    default: return QStringLiteral("static");
    }
}

// cbsNone gives an empty string, not "none"; CssCellBorderStyleToStr then writes a border without
// a style.
QString CssBorderStyleToStr(TCssBorderStyle Value)
{
    switch (Value) {
    case cbsDotted: return QStringLiteral("dotted");
    case cbsDashed: return QStringLiteral("dashed");
    case cbsSolid: return QStringLiteral("solid");
    case cbsDouble: return QStringLiteral("double");
    case cbsGroove: return QStringLiteral("groove");
    case cbsRidge: return QStringLiteral("ridge");
    case cbsInset: return QStringLiteral("inset");
    case cbsOutset: return QStringLiteral("outset");
    default: return QString();
    }
}

// Writes only what differs from the defaults of the record, so that an element inherits the rest.
// With an empty Separator, color "FF0000" and size 10 give "color:#FF0000;font-size:10pt;".
QString CssTextStyleToStr(const TCssTextStyle& TextStyle, const QString& Separator)
{
    QString R;
    if (!TextStyle.Color.isEmpty())
        R += QStringLiteral("color:#") + TextStyle.Color + u';' + Separator;
    if (!TextStyle.FontFamily.isEmpty())
        R += QStringLiteral("font-family:") + TextStyle.FontFamily + u';' + Separator;
    if (TextStyle.FontSize > 0)
        R += QStringLiteral("font-size:") + Num(TextStyle.FontSize) + QStringLiteral("pt;") + Separator;
    if (TextStyle.FontWeight != cfwNormal)
        R += QStringLiteral("font-weight:") + CssFontWeightToStr(TextStyle.FontWeight) + u';' + Separator;
    if (TextStyle.FontStyle != cfsNormal)
        R += QStringLiteral("font-style:") + CssFontStyleToStr(TextStyle.FontStyle) + u';' + Separator;
    if (TextStyle.TextDecoration != ctdNone)
        R += QStringLiteral("text-decoration:") + CssTextDecorationToStr(TextStyle.TextDecoration) + u';' + Separator;
    return R;
}

// Without a style keyword the CSS border shorthand falls back to "none", so such a side takes no
// room. That agrees with BorderWidth, which counts it as 0.
QString CssCellBorderStyleToStr(const TCssCellBorderStyle& Border)
{
    return Num(Border.Width) + QStringLiteral("px ") + CssBorderStyleToStr(Border.Style) + u' ' + Border.Color;
}

// Builds the declarations of one rule, each followed by Separator, the last one included.
// DocumentLayout matters only for the alignment; everything after it is the same for both layouts.
QString CssStyleToStr(const TCssStyle& Style, THtmlDocumentLayout DocumentLayout, const QString& Separator)
{
    QString R = CssTextStyleToStr(Style.TextStyle, Separator);
    // Table cells obey vertical-align, and content at the top of a box needs no help, so both take
    // the plain properties. Only a middle or bottom box in the div layout goes on to the flex
    // branch.
    if (DocumentLayout == hdlTable || Style.VertAlign == cvaTop) {
        if (Style.TextHorzAlign != chaLeft)
            R += QStringLiteral("text-align:") + CssHorzAlignToStr(Style.TextHorzAlign) + u';' + Separator;
        // Middle can reach this line only in the table layout, where browsers centre cell content
        // vertically by default, so it is left out.
        if (Style.VertAlign != cvaMiddle)
            R += QStringLiteral("vertical-align:") + CssVertAlignToStr(Style.VertAlign) + u';' + Separator;
    } else {
        // A positioned box aligns its content vertically only as a flex container.
        R += QStringLiteral("display:flex;") + Separator;
        if (Style.TextHorzAlign != chaLeft)
            R += QStringLiteral("justify-content:") + CssHorzAlignToFlexStr(Style.TextHorzAlign) + u';' + Separator;
        // Written in every case here, because the default of align-items is not one of the two
        // values that reach this branch.
        R += QStringLiteral("align-items:") + CssVertAlignToFlexStr(Style.VertAlign) + u';' + Separator;
    }
    if (Style.Position != cpStatic)
        R += QStringLiteral("position:") + CssPositionToStr(Style.Position) + u';' + Separator;
    if (Style.Padding > 0)
        R += QStringLiteral("padding:") + Num(Style.Padding) + QStringLiteral("px;") + Separator;
    if (Style.RotationAngle != 0) {
        const QString Angle = Num(Style.RotationAngle);
        // The unprefixed property comes last, so a browser that knows both forms ends up with the
        // standard one.
        for (const char* Prefix : {"-webkit-", "-moz-", "-o-", "-ms-", ""})
            R += QLatin1String(Prefix) + QStringLiteral("transform: rotate(") + Angle + QStringLiteral("deg);") + Separator;
        R += QStringLiteral("display: block;") + Separator;
    }
    if (!Style.WordWrap) {
        R += QStringLiteral("white-space: nowrap;") + Separator;
        if (!Style.BlockOverflow)
            R += QStringLiteral("overflow: hidden;") + Separator;
    }
    if (!Style.Background.isEmpty())
        R += QStringLiteral("background:#") + Style.Background + u';' + Separator;
    // Style.Height is the outer height, while the CSS property sets the content box, so padding
    // and borders are taken off. Height 20 with padding 2 and two solid borders of 1 gives 20 - 4
    // - 2 = 14px. Height has to be at least as large as what is subtracted, since CSS does not
    // accept a negative height. The width below follows the same rule with the left and right
    // borders.
    if (Style.Height > 0)
        R += QStringLiteral("height:") +
             Num(Style.Height - 2 * Style.Padding - BorderWidth(Style.BorderTop) - BorderWidth(Style.BorderBottom)) +
             QStringLiteral("px;") + Separator;
    if (Style.Width > 0)
        R += QStringLiteral("width:") +
             Num(Style.Width - 2 * Style.Padding - BorderWidth(Style.BorderLeft) - BorderWidth(Style.BorderRight)) +
             QStringLiteral("px;") + Separator;
    if (Style.Left > 0)
        R += QStringLiteral("left:") + Num(Style.Left) + QStringLiteral("px;") + Separator;
    if (Style.Top > 0)
        R += QStringLiteral("top:") + Num(Style.Top) + QStringLiteral("px;") + Separator;
    // Pairs each property name with a reference into Style, so no border is copied; the table is
    // only good while Style lives.
    const struct {
        const char* Name;
        const TCssCellBorderStyle& Border;
    } Sides[] = {{"border-left:", Style.BorderLeft},
                 {"border-right:", Style.BorderRight},
                 {"border-top:", Style.BorderTop},
                 {"border-bottom:", Style.BorderBottom}};
    // The test is on Width alone: a side with a width but no style still gets a declaration,
    // though it counted as 0 in the sizes above.
    for (const auto& S : Sides)
        if (S.Border.Width > 0)
            R += QLatin1String(S.Name) + CssCellBorderStyleToStr(S.Border) + u';' + Separator;
    return R;
}

// The number in ".styleN" is the position in Styles plus one, the same number that the StyleIndex
// of divs, rows and cells refers to. Reordering or removing entries after indexes have been handed
// out would attach elements to the wrong class.
QString CssStylesToStyleSheet(const TCssStyles& Styles, THtmlDocumentLayout DocumentLayout, const QString& LineBreak,
                              const QString& Indent, const QString& LineSeparator, float HTMLVer)
{
    QString R = QStringLiteral("<style");
    // HTML before version 5 requires the type attribute on a style element.
    if (HTMLVer < 5.0f)
        R += QStringLiteral(" type=\"text/css\"");
    // The comment marks keep browsers that do not know the style element from showing the rules as
    // text; CSS parsers skip them.
    R += u'>' + LineSeparator + QStringLiteral("<!--") + LineSeparator;
    // LineBreak and Indent together serve as the separator, so each declaration starts on an
    // indented line of its own and the closing brace follows the last indent.
    for (qsizetype K = 0; K < Styles.size(); ++K)
        R += QStringLiteral(".style") + QString::number(K + 1) + QStringLiteral(" {") + LineSeparator + Indent +
             CssStyleToStr(Styles.at(K), DocumentLayout, LineBreak + Indent) + u'}' + LineSeparator;
    R += QStringLiteral("-->") + LineSeparator + QStringLiteral("</style>") + LineSeparator;
    return R;
}

// Writes the divs in list order. The inline style takes precedence over the class, so many
// elements can share one class and still have their own places and sizes.
QString HtmlDivsToStr(const THtmlDivs& Divs, const TCssStyles& Styles, const QString& LineSeparator)
{
    QString R;
    for (const THtmlDiv& D : Divs) {
        R += QStringLiteral("<div");
        if (D.StyleIndex > 0)
            R += QStringLiteral(" class=\"style") + Num(D.StyleIndex) + u'"';
        // Leaves out the style attribute when there would be nothing in it. UseZIndex counts by
        // itself, because a z-index of 0 is a value worth writing.
        if (D.Left > 0 || D.Top > 0 || D.Width > 0 || D.Height > 0 || D.UseZIndex) {
            // The element's box is its content box: the class's padding and borders make up
            // the rest of the placed rectangle.
            qint32 Padding = 0, Horz = 0, Vert = 0;
            // Without a matching class the three amounts stay 0 and the box is written at its full
            // size.
            if (const TCssStyle* S = StyleAt(Styles, D.StyleIndex)) {
                Padding = S->Padding;
                Horz = BorderWidth(S->BorderLeft) + BorderWidth(S->BorderRight);
                Vert = BorderWidth(S->BorderTop) + BorderWidth(S->BorderBottom);
            }
            R += QStringLiteral(" style=\"");
            if (D.Left > 0)
                R += QStringLiteral("left:") + Num(D.Left) + QStringLiteral("px;");
            if (D.Top > 0)
                R += QStringLiteral("top:") + Num(D.Top) + QStringLiteral("px;");
            // The same subtraction as in CssStyleToStr, and the two have to stay in step. Width
            // 100 in a class with padding 3 and solid side borders of 1 gives 100 - 6 - 2 = 92px,
            // so the element covers 100px on the page.
            if (D.Width > 0)
                R += QStringLiteral("width:") + Num(D.Width - 2 * Padding - Horz) + QStringLiteral("px;");
            if (D.Height > 0)
                R += QStringLiteral("height:") + Num(D.Height - 2 * Padding - Vert) + QStringLiteral("px;");
            // Stays the last declaration: it has no closing semicolon, so anything added after it
            // would run into its value.
            if (D.UseZIndex)
                R += QStringLiteral(" z-index:") + Num(D.ZIndex);
            R += u'"';
        }
        R += u'>' + D.Data + QStringLiteral("</div>") + LineSeparator;
    }
    return R;
}

// Spans of 0 and 1 both mean a single column or row and are not written. As Index is not written
// either, a cell's column follows from its order in the row and the spans before it, including row
// spans reaching down from above.
QString HtmlTableCellToStr(const THtmlTableCell& Cell)
{
    QString R = QStringLiteral("<td");
    if (Cell.ColSpan > 1)
        R += QStringLiteral(" colspan=") + Num(Cell.ColSpan);
    if (Cell.RowSpan > 1)
        R += QStringLiteral(" rowspan=") + Num(Cell.RowSpan);
    if (Cell.StyleIndex > 0)
        R += QStringLiteral(" class=\"style") + Num(Cell.StyleIndex) + u'"';
    return R + u'>' + Cell.Data + QStringLiteral("</td>");
}

// Row.Cells must already be in column order. The height is set inline, so rows of different
// heights can share a class.
QString HtmlTableRowToStr(const THtmlTableRow& Row)
{
    QString R = QStringLiteral("<tr");
    if (Row.StyleIndex > 0)
        R += QStringLiteral(" class=\"style") + Num(Row.StyleIndex) + u'"';
    if (Row.Height > 0)
        R += QStringLiteral(" style=\"height:") + Num(Row.Height) + QStringLiteral("px;\"");
    R += u'>';
    for (const THtmlTableCell& C : Row.Cells)
        R += HtmlTableCellToStr(C);
    return R + QStringLiteral("</tr>");
}

// Gives the rows only, each followed by LineSeparator; the enclosing table element is left to the
// caller.
QString HtmlTableRowsToStr(const THtmlTableRows& Rows, const QString& LineSeparator)
{
    QString R;
    for (const THtmlTableRow& Row : Rows)
        R += HtmlTableRowToStr(Row) + LineSeparator;
    return R;
}

// Strings are compared exactly, so "ff0000" and "FF0000" count as different colors even though
// they look the same.
bool SameCssTextStyle(const TCssTextStyle& A, const TCssTextStyle& B)
{
    return A.Color == B.Color && A.FontFamily == B.FontFamily && A.FontWeight == B.FontWeight &&
           A.FontStyle == B.FontStyle && A.TextDecoration == B.TextDecoration && A.FontSize == B.FontSize;
}

bool SameCssCellBorderStyle(const TCssCellBorderStyle& A, const TCssCellBorderStyle& B)
{
    return A.Width == B.Width && A.Color == B.Color && A.Style == B.Style;
}

// Tells whether two records would produce the same rule, so one class could serve for both. A new
// field that CssStyleToStr writes must be compared here too, or styles that differ only in it
// would pass as equal.
bool SameCssStyle(const TCssStyle& A, const TCssStyle& B)
{
    return A.Position == B.Position && SameCssTextStyle(A.TextStyle, B.TextStyle) &&
           SameCssCellBorderStyle(A.BorderLeft, B.BorderLeft) && SameCssCellBorderStyle(A.BorderRight, B.BorderRight) &&
           SameCssCellBorderStyle(A.BorderTop, B.BorderTop) && SameCssCellBorderStyle(A.BorderBottom, B.BorderBottom) &&
           A.Background == B.Background && A.Height == B.Height && A.Width == B.Width && A.Left == B.Left &&
           A.Top == B.Top && A.TextHorzAlign == B.TextHorzAlign && A.VertAlign == B.VertAlign &&
           A.RotationAngle == B.RotationAngle && A.WordWrap == B.WordWrap && A.Padding == B.Padding &&
           A.BlockOverflow == B.BlockOverflow;
}

// The result has no "#", which suits CssTextStyleToStr and CssStyleToStr, as they put it in front
// themselves.
QString NormalizeHtmlColor(const QString& Text)
{
    return NormalizeColor(Text, QStringLiteral("000000"));
}

QString NormalizeHtmlBackColor(const QString& Text)
{
    return NormalizeColor(Text, QStringLiteral("FFFFFF"));
}

// One pass over the input, so inserted entities are not escaped again: "a<b" gives "a&lt;b".
// Calling it on its own result does escape twice and gives "a&amp;lt;b". Surrogate pairs pass
// through unit by unit, unchanged.
QString HtmlEscape(const QString& Text)
{
    QString R;
    R.reserve(Text.size() + Text.size() / 8);
    for (const QChar C : Text) {
        switch (C.unicode()) {
        case u'&': R += QLatin1String("&amp;"); break;
        case u'<': R += QLatin1String("&lt;"); break;
        case u'>': R += QLatin1String("&gt;"); break;
        case u'"': R += QLatin1String("&quot;"); break;
        default: R += C; break;
        }
    }
    return R;
}

// For text that is also escaped, HtmlEscape has to run first, or it would turn the inserted "<br>"
// into visible text. "a", CR LF, "b", LF, CR, "c" gives "a<br>b<br><br>c": only CR followed by LF
// counts as one break.
QString LineBreaksToBr(const QString& Text)
{
    QString R;
    R.reserve(Text.size());
    for (qsizetype K = 0; K < Text.size(); ++K) {
        const QChar C = Text.at(K);
        if (C == u'\r') {
            // Steps over the LF of a pair so that it is not counted again; the size test comes
            // first because CR may be the last character.
            if (K + 1 < Text.size() && Text.at(K + 1) == u'\n')
                ++K;
            R += QLatin1String("<br>");
        } else if (C == u'\n') {
            R += QLatin1String("<br>");
        } else {
            R += C;
        }
    }
    return R;
}

// Name is written unchecked and unescaped, so it must already be a valid element name, and
// XmlCloseTag must get the same one, as XML names are case-sensitive.
QString XmlOpenTag(const QString& Name)
{
    return u'<' + Name + u'>';
}

QString XmlCloseTag(const QString& Name)
{
    return QStringLiteral("</") + Name + u'>';
}

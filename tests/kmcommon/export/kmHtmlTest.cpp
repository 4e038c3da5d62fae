// Markup text routines: CSS rules from style records, positioned elements, table rows, colours,
// escaping and the XML helpers.
#include "KMXml.h"
#include "kmHtml.h"

#include <gtest/gtest.h>

namespace {

// Checks markup text builders by comparing whole result strings, so a changed blank, order or line
// break fails a test. Style records are filled field by field and turned into a rule body, and the
// same records feed the style sheet and the positioned elements. A style index counts from 1 into
// the style list, and an element that leaves its index at the default gets no class. The later
// tests cover plain text helpers that need no style record. The tests share no changing state and
// can run in any order.
const QString NL = QStringLiteral("\n");

// The colour is passed with its "#", because the border text writes it as it stands, while text
// and background colours are stored without one and get it when written.
TCssCellBorderStyle Border(qint32 Width, TCssBorderStyle Style, const char* Color = "#000000")
{
    TCssCellBorderStyle B;
    B.Width = Width;
    B.Style = Style;
    B.Color = QLatin1String(Color);
    return B;
}

} // namespace

TEST(HtmlText, StyleSheetFrameAndVersion)
{
    // An empty style list still gives the whole frame. The last argument is the HTML version: 5.0
    // drops the type attribute, 4.01 writes it.
    EXPECT_EQ(CssStylesToStyleSheet({}, hdlDivs, NL, QStringLiteral("  "), NL, 5.0f),
              QStringLiteral("<style>\n<!--\n-->\n</style>\n"));
    EXPECT_EQ(CssStylesToStyleSheet({}, hdlDivs, NL, QStringLiteral("  "), NL, 4.01f),
              QStringLiteral("<style type=\"text/css\">\n<!--\n-->\n</style>\n"));
    // Every declaration ends with the line break and the indent; the brace stands after the
    // indent on a line of its own.
    TCssStyle S;
    S.WordWrap = true;
    S.Padding = 2;
    // Two equal styles still give two rules, .style1 and .style2. Merging them here would shift
    // the numbers that elements refer to.
    EXPECT_EQ(CssStylesToStyleSheet({S, S}, hdlDivs, NL, QStringLiteral("  "), NL, 5.0f),
              QStringLiteral("<style>\n<!--\n.style1 {\n  vertical-align:top;\n  padding:2px;\n  }\n"
                             ".style2 {\n  vertical-align:top;\n  padding:2px;\n  }\n-->\n</style>\n"));
}

TEST(HtmlText, RuleBodiesByLayoutAlignmentAndBox)
{
    const QString Sep = QStringLiteral(" ");
    TCssStyle Zero;
    // With WordWrap off, the record also writes nowrap and hidden overflow, so the tests below
    // switch it on to keep their results short.
    EXPECT_EQ(CssStyleToStr(Zero, hdlDivs, Sep), QStringLiteral("vertical-align:top; white-space: nowrap; overflow: hidden; "));

    TCssStyle Centre;
    Centre.WordWrap = true;
    Centre.VertAlign = cvaMiddle;
    Centre.TextHorzAlign = chaCenter;
    // The layout decides how centring is written: flex properties for divs, text-align alone for
    // table cells.
    EXPECT_EQ(CssStyleToStr(Centre, hdlDivs, Sep),
              QStringLiteral("display:flex; justify-content:center; align-items:center; "));
    EXPECT_EQ(CssStyleToStr(Centre, hdlTable, Sep), QStringLiteral("text-align:center; "));

    // Width less twice the padding and the borders that have a style.
    TCssStyle Box;
    // Width is 100 - 2*2 - 1 = 95 and height is 20 - 2*2 = 16. The right border has width 3 but
    // style cbsNone, so it takes nothing off the width. It is still written, with two blanks where
    // its empty keyword stands.
    Box.WordWrap = true;
    Box.BlockOverflow = true;
    Box.Width = 100;
    Box.Height = 20;
    Box.Padding = 2;
    Box.BorderLeft = Border(1, cbsSolid);
    Box.BorderRight = Border(3, cbsNone);
    Box.Position = cpAbsolute;
    Box.Left = 5;
    Box.Top = 7;
    Box.Background = QStringLiteral("FFEEDD");
    Box.RotationAngle = -90;
    Box.TextStyle.Color = QStringLiteral("ff0000");
    Box.TextStyle.FontFamily = QStringLiteral("Arial, Helvetica, sans-serif");
    Box.TextStyle.FontSize = 9;
    Box.TextStyle.FontWeight = cfwBold;
    Box.TextStyle.FontStyle = cfsItalic;
    Box.TextStyle.TextDecoration = tdLineThrough;
    EXPECT_EQ(CssStyleToStr(Box, hdlDivs, Sep),
              QStringLiteral("color:#ff0000; font-family:Arial, Helvetica, sans-serif; font-size:9pt; font-weight:bold; "
                             "font-style:italic; text-decoration:line-through; vertical-align:top; position:absolute; "
                             "padding:2px; -webkit-transform: rotate(-90deg); -moz-transform: rotate(-90deg); "
                             "-o-transform: rotate(-90deg); -ms-transform: rotate(-90deg); transform: rotate(-90deg); "
                             "display: block; background:#FFEEDD; height:16px; width:95px; left:5px; top:7px; "
                             "border-left:1px solid #000000; border-right:3px  #000000; "));
    EXPECT_EQ(CssCellBorderStyleToStr(Border(2, cbsDashed, "#123456")), QStringLiteral("2px dashed #123456"));

    // Positioned elements carry their content box.
    THtmlDiv D;
    // Index 1 picks Box, the first entry of the list, and its padding and border reduce the
    // element's own width from 100 to 95. Height and top were not set and are left out of the
    // style attribute.
    D.StyleIndex = 1;
    D.Width = 100;
    D.Left = 3;
    D.Data = QStringLiteral("x");
    D.UseZIndex = true;
    D.ZIndex = 4;
    EXPECT_EQ(HtmlDivsToStr({D}, {Box}, NL),
              QStringLiteral("<div class=\"style1\" style=\"left:3px;width:95px; z-index:4\">x</div>\n"));
    THtmlDiv Plain;
    Plain.Data = QStringLiteral("y");
    EXPECT_EQ(HtmlDivsToStr({Plain}, {}, NL), QStringLiteral("<div>y</div>\n"));
}

TEST(HtmlText, TableRowsAndCells)
{
    // Spans of 1 are left out, as is the class of a cell without a style index.
    THtmlTableCell One;
    One.ColSpan = 1;
    One.RowSpan = 1;
    One.Data = QStringLiteral("a");
    THtmlTableCell Wide;
    Wide.ColSpan = 3;
    Wide.RowSpan = 2;
    Wide.StyleIndex = 2;
    EXPECT_EQ(HtmlTableCellToStr(One), QStringLiteral("<td>a</td>"));
    EXPECT_EQ(HtmlTableCellToStr(Wide), QStringLiteral("<td colspan=3 rowspan=2 class=\"style2\"></td>"));
    THtmlTableRow Row;
    Row.StyleIndex = 1;
    Row.Height = 12;
    Row.Cells = {One, Wide};
    // A default row has no attributes and no cells but still gives an empty tr, so the number of
    // rows is kept.
    EXPECT_EQ(HtmlTableRowsToStr({Row, THtmlTableRow()}, NL),
              QStringLiteral("<tr class=\"style1\" style=\"height:12px;\"><td>a</td><td colspan=3 rowspan=2 "
                             "class=\"style2\"></td></tr>\n<tr></tr>\n"));
}

TEST(HtmlText, StylesCompareWithoutTheirZIndex)
{
    TCssStyle A, B;
    A.ZIndex = 1;
    B.ZIndex = 9;
    EXPECT_TRUE(SameCssStyle(A, B));
    B.TextStyle.FontFamily = QStringLiteral("arial");
    A.TextStyle.FontFamily = QStringLiteral("Arial");
    EXPECT_FALSE(SameCssStyle(A, B));
    // Copying A again removes the earlier difference, so each check that follows depends on one
    // changed field.
    B = A;
    B.BorderTop.Color = QStringLiteral("#000001");
    EXPECT_FALSE(SameCssStyle(A, B));
    B = A;
    B.BlockOverflow = true;
    EXPECT_FALSE(SameCssStyle(A, B));
}

TEST(HtmlText, ColoursEscapesAndLineBreaks)
{
    // Blanks go first, then a single leading "#". Thus " # ff 00 00 " becomes "#ff0000" and then
    // "ff0000", while "##FF" keeps its second "#". An empty colour becomes black for text and
    // white for a background.
    EXPECT_EQ(NormalizeHtmlColor(QStringLiteral(" # ff 00 00 ")), QStringLiteral("ff0000"));
    EXPECT_EQ(NormalizeHtmlColor(QStringLiteral("##FF")), QStringLiteral("#FF"));
    EXPECT_EQ(NormalizeHtmlColor(QString()), QStringLiteral("000000"));
    EXPECT_EQ(NormalizeHtmlBackColor(QString()), QStringLiteral("FFFFFF"));

    EXPECT_EQ(HtmlEscape(QStringLiteral("a<b & \"c\" 'd'")), QStringLiteral("a&lt;b &amp; &quot;c&quot; 'd'"));
    // Text that is already escaped is escaped again, so callers must escape once only. The
    // apostrophe above stays as it is.
    EXPECT_EQ(HtmlEscape(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
    EXPECT_EQ(XmlEscape(QStringLiteral("<a href=\"x\">")), QStringLiteral("&lt;a href=&quot;x&quot;&gt;"));

    // CR LF counts as one break, but LF CR is two, since only that one order forms a pair.
    const struct {
        const char* In;
        const char* Out;
    } Breaks[] = {{"a\r\nb", "a<br>b"}, {"\r\n\r\n", "<br><br>"}, {"\n\r", "<br><br>"}, {"a\rb\nc", "a<br>b<br>c"}};
    for (const auto& C : Breaks)
        EXPECT_EQ(LineBreaksToBr(QLatin1String(C.In)), QLatin1String(C.Out)) << C.In;

    EXPECT_EQ(XmlOpenTag(QStringLiteral("b")), QStringLiteral("<b>"));
    EXPECT_EQ(XmlCloseTag(QStringLiteral("b")), QStringLiteral("</b>"));
}

TEST(HtmlText, XmlUnescapeAndDeclaration)
{
    // A CDATA section is unwrapped and trimmed only if it opens the text and is closed. Entities
    // are decoded by one level: "&amp;lt;" gives "&lt;" and not "<", which would happen if the
    // ampersand were decoded before the others.
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {{"<![CDATA[ a<b ]]>", "a<b"},
                 {"<![CDATA[abc", "<![CDATA[abc"},
                 {"x &amp;amp; y", "x &amp; y"},
                 {"&lt;a&gt; &quot;q&quot;", "<a> \"q\""},
                 {"&amp;lt;", "&lt;"},
                 {" <![CDATA[x]]>", " <![CDATA[x]]>"}};
    for (const auto& C : Cases)
        EXPECT_EQ(XmlUnescape(QLatin1String(C.In)), QLatin1String(C.Out)) << C.In;
    // An empty encoding and a false standalone flag leave their attributes out.
    EXPECT_EQ(XmlDeclaration(QString(), false), QStringLiteral("<?xml version=\"1.0\"?>"));
    EXPECT_EQ(XmlDeclaration(QStringLiteral("UTF-8"), true),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
}

TEST(HtmlText, KeywordsFollowTheEnumerationOrder)
{
    // The empty keyword is what leaves two blanks in the rule for a border without a style.
    EXPECT_EQ(CssBorderStyleToStr(cbsNone), QString());
    EXPECT_EQ(CssBorderStyleToStr(cbsOutset), QStringLiteral("outset"));
    EXPECT_EQ(CssPositionToStr(cFixed), QStringLiteral("fixed"));
    EXPECT_EQ(CssHorzAlignToFlexStr(chaRight), QStringLiteral("flex-end"));
    EXPECT_EQ(CssVertAlignToFlexStr(cvaTop), QStringLiteral("flex-start"));
    // The same value is "middle" here but "center" in the flex properties, so the two keyword sets
    // can't be exchanged.
    EXPECT_EQ(CssVertAlignToStr(cvaMiddle), QStringLiteral("middle"));
    EXPECT_EQ(CssTextDecorationToStr(ctdOverline), QStringLiteral("overline"));
    EXPECT_EQ(CssFontWeightToStr(cfwLighter), QStringLiteral("lighter"));
    EXPECT_EQ(CssFontStyleToStr(cfsOblique), QStringLiteral("oblique"));
}

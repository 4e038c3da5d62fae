// The XLSX writer: its routines, the markup of styles, rows and cells, and whole documents as
// openpyxl and LibreOffice read them.
#include "XlsxTestSupport.h"
#include "kmException.h"
#include "kmLang.h"
#include "kmLangPacks.h"
#include "kmSharedLibLoad.h"
#include "kmXlsx.h"
#include "kmZipLib.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

namespace {

using namespace xlsxtest;

// Writes workbooks through TkmXlsxDocument into temporary folders and checks the result as part
// text from the package, as values openpyxl reads, and as what LibreOffice converts. A document
// takes its file name, then WriteHeader, then sheets, rows and cells, and WriteFooter packs the
// file; WriteDoc wraps these steps, while tests that need the parts folder or an exception call
// them directly. Rows, cells, merges and pictures go to the sheet added last. Positions passed to
// the document count from zero, the references in the markup from one. Checks that need an outside
// reader follow the plain text checks.
TXlsxCellAlignment NoAlign()
{
    return MakeXlsxCellAlignment(xhaLeft, xvaBottom, 0, false);
}

// A document with one sheet written to Dir/Name through Body.
template <typename F>
QString WriteDoc(const QTemporaryDir& Dir, const QString& Name, F Body, bool Shared = true)
{
    TkmXlsxDocument Doc;
    Doc.FileName = Dir.filePath(Name);
    // The name and the string mode are set before WriteHeader. Body runs between header and
    // footer, so it can add styles and sheets but must not close the document itself.
    Doc.UseSharedStrings = Shared;
    Doc.WriteHeader();
    Body(Doc);
    Doc.WriteFooter();
    // WriteFooter has already packed the file here. Doc is destroyed on return, and with it the
    // folder of loose parts, so callers can only look into the packed file.
    return Doc.FileName;
}

QString Sheet(const QString& File, int N = 1)
{
    // N counts sheets from 1 in the order of the AddSheet calls, as the part names do.
    return QString::fromUtf8(Member(File, QStringLiteral("xl/worksheets/sheet%1.xml").arg(N)));
}

// Dir/kept.xlsx holding "kept": the target of a write that fails.
QString WriteKeptTarget(const QTemporaryDir& Dir)
{
    const QString Target = Dir.filePath(QStringLiteral("kept.xlsx"));
    QFile F(Target);
    // EXPECT and not ASSERT, since googletest's ASSERT macros return without a value and so cannot
    // stand in a function that returns a string. F is closed by its destructor, which puts the
    // bytes on disk before the caller goes on.
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("kept");
    return Target;
}

// Dir holds that target alone, as it was written.
void ExpectKeptTargetAlone(const QTemporaryDir& Dir, const QString& Target)
{
    // Hidden files are listed as well, so a temporary file with a leading dot beside the target
    // would be noticed. Folders are not listed.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("kept.xlsx")});
    QFile Kept(Target);
    ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(Kept.readAll(), QByteArray("kept"));
}

} // namespace

TEST(XlsxRoutines, NamesReferencesAndNumbers)
{
    // Columns count from 1 here, in base 26 without a zero digit: 27 is 1 * 26 + 1, so AA, and 702
    // is 26 * 26 + 26, so ZZ. XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column; one more, or
    // 0, gives an empty name.
    const std::pair<int, const char*> Cols[] = {{1, "A"},    {26, "Z"},     {27, "AA"}, {52, "AZ"}, {53, "BA"},
                                                {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {16385, ""}, {0, ""}};
    for (const auto& [N, Name] : Cols)
        EXPECT_EQ(XlsxColumnName(N), QString::fromLatin1(Name)) << N;
    // The arguments are row, column, row, column from zero, and the corners may come in either
    // order: row 3 and column 2 are C4, which ends up behind A1. Two equal corners give a single
    // cell, and an index outside the sheet gives an empty text.
    EXPECT_EQ(XlsxRangeRef(3, 2, 0, 0), QStringLiteral("A1:C4"));
    EXPECT_EQ(XlsxRangeRef(2, 2, 2, 2), QStringLiteral("C3"));
    EXPECT_EQ(XlsxRangeRef(-1, 0, 0, 0), QString());
    EXPECT_EQ(XlsxRangeRef(0, 0, MaxXlsxRowIndex + 1, 0), QString());
    EXPECT_EQ(XlsxCellRef(0, 0), QStringLiteral("A1"));

    // Names are matched without regard to case, and an unknown name gives 0.
    EXPECT_EQ(XlsxPaperSizeFromName(QStringLiteral("a4")), 9);
    EXPECT_EQ(XlsxPaperSizeFromName(QStringLiteral("Envelope Invite")), 36);
    EXPECT_EQ(XlsxPaperSizeFromName(QStringLiteral("Letter Extra")), 0);
    EXPECT_EQ(XlsxPaperSizeFromName(QStringLiteral("german std fanfold")), 40);

    // From 12 pixels on, the expected widths follow (pixels - 8) / 6: 12 gives 0.67, 18 gives 1.67
    // and 72 gives 10.67. For 10 pixels that would be 0.33, so the 0.67 shows a lower limit.
    EXPECT_FLOAT_EQ(PixelsToXlsxColWidth(10), 0.67f);
    EXPECT_FLOAT_EQ(PixelsToXlsxColWidth(12), 0.67f);
    EXPECT_FLOAT_EQ(PixelsToXlsxColWidth(18), 1.67f);
    EXPECT_FLOAT_EQ(PixelsToXlsxColWidth(72), 10.67f);
    // The lowest byte of the colour is red, while ARGB text starts with alpha and red. So 0x123456
    // turns into 56, 34, 12 behind an opaque FF.
    EXPECT_EQ(ColorToXlsxArgb(0x0000FF), QStringLiteral("FFFF0000"));
    EXPECT_EQ(ColorToXlsxArgb(0x123456), QStringLiteral("FF563412"));
    EXPECT_EQ(AlignmentToXlsxHorz(taCenter), xhaCenter);
    EXPECT_EQ(XlsxBorderStyleName(xcbsSlantedDashDot), QStringLiteral("slantDashDot"));
    EXPECT_EQ(XlsxCellTypeName(xdtNone), QString());
    // A mask is dropped when a built-in format number is given; it counts only together with
    // number 0, as the style test uses it.
    EXPECT_EQ(MakeXlsxNumberStyle(14, QStringLiteral("0.00")).Mask, QString());

    // Numbers keep "." under a comma locale.
    const QLocale Old;
    // Both the Qt default and the C library's numeric locale are switched, because number
    // formatting may go through either. They belong to the whole process, so they are set back
    // before the next checks; otherwise later tests would run with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(XlsxFloatText(0.75), QStringLiteral("0.75"));
    // 75 / 7 is cut to 15 significant digits. The same formula, width times 7 plus 5, divided by
    // 7, gives the column widths expected in the merge test.
    EXPECT_EQ(XlsxFloatText((10 * 7 + 5) / 7.0), QStringLiteral("10.7142857142857"));
    EXPECT_EQ(XlsxFloatText(1), QStringLiteral("1"));
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(Old);

    // Month, day and time parts are padded to two digits, and UTC is written as "Z".
    EXPECT_EQ(XlsxDateTimeText(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2), Qt::UTC)),
              QStringLiteral("2024-03-05T09:07:02Z"));
}

TEST(XlsxRoutines, AppVersion)
{
    const std::pair<const char*, const char*> Cases[] = {
        {" 4.2.1.17 ", "4.2117"}, {"", "0.0"}, {"12", "12.0"}, {"7", "7.0"}, {"1.23456", "1.2345"}};
    for (const auto& [In, Out] : Cases) {
        TkmXlsxDocument Doc;
        Doc.SetAppVersion(QString::fromLatin1(In));
        EXPECT_EQ(Doc.AppVersion(), QString::fromLatin1(Out)) << In;
    }
}

TEST(XlsxRoutines, EscapingKeepsTheXmlValid)
{
    // Quotes and apostrophes are escaped too, so the same routine can serve attribute values as
    // well as text.
    EXPECT_EQ(XlsxEscape(QStringLiteral("a<b>&\"c'")), QByteArray("a&lt;b&gt;&amp;&quot;c&apos;"));
    EXPECT_EQ(XlsxEscape(QStringLiteral("]]>")), QByteArray("]]&gt;"));
    // CR as a reference, so that CR LF and a lone CR read back as written.
    EXPECT_EQ(XlsxEscape(QStringLiteral("a\r\nb\rc\td")), QByteArray("a&#13;\nb&#13;c\td"));
    // NUL, 0x0B and 0xFFFE are not allowed in XML 1.0, not even as references. By default they are
    // dropped; with the second argument they become _xHHHH_ forms. QChar values are joined in
    // because they have no readable form in a literal.
    const QString Controls = QStringLiteral("x") + QChar(0) + QStringLiteral("y") + QChar(0x0B) + QChar(0xFFFE);
    EXPECT_EQ(XlsxEscape(Controls), QByteArray("xy"));
    EXPECT_EQ(XlsxEscape(Controls, true), QByteArray("x_x0000_y_x000B__xFFFE_"));
    // A literal escape form survives a reader that decodes escapes.
    EXPECT_EQ(XlsxEscape(QStringLiteral("_x0041_"), true), QByteArray("_x005F_x0041_"));
    // A lone surrogate is no character; a pair is one.
    EXPECT_EQ(XlsxEscape(QString(QChar(0xD800))), QByteArray());
    // The emoji takes two UTF-16 units but is one character, so it must come out as one UTF-8
    // sequence of four bytes and not as two encoded surrogates.
    EXPECT_EQ(XlsxEscape(QString::fromUcs4(U"\U0001F600")), QByteArray("\xF0\x9F\x98\x80"));
}

TEST(XlsxStyles, TablesAndStylesPart)
{
    QTemporaryDir Dir;
    qint32 S1 = 0, S2 = 0, S3 = 0, S4 = 0, S5 = 0, SFill = 0, SRight = 0, SRight164 = 0, SRot = 0;
    const QString File = WriteDoc(Dir, QStringLiteral("styles.xlsx"), [&](TkmXlsxDocument& D) {
        const TXlsxFontStyle Arial = MakeXlsxFontStyle(QStringLiteral("Arial"), 10, true, false, false, false, 0);
        // The four flags say which of the following parts count: font, fill, border, number
        // format. Parts that are switched off are passed empty. The returned index is the one a
        // cell later uses; 0 is the default style, so the first new style is 1, and the same parts
        // again give 1 again.
        S1 = D.AddStyle(true, false, false, false, Arial, {}, {}, {}, NoAlign());
        S2 = D.AddStyle(true, false, false, false, Arial, {}, {}, {}, NoAlign());
        // The name's case does not make another font.
        S3 = D.AddStyle(true, false, false, false,
                        MakeXlsxFontStyle(QStringLiteral("ARIAL"), 10, true, false, false, false, 0), {}, {}, {},
                        MakeXlsxCellAlignment(xhaLeft, xvaTop, 0, false));
        // Number 0 with a mask asks for a custom format. Each new mask takes the next number from
        // 164, where custom formats start, and a repeated mask gives back the existing style.
        S4 = D.AddStyle(false, false, false, true, {}, {}, {}, MakeXlsxNumberStyle(0, QStringLiteral("0.00")), NoAlign());
        S5 = D.AddStyle(false, false, false, true, {}, {}, {}, MakeXlsxNumberStyle(0, QStringLiteral("#,##0")), NoAlign());
        EXPECT_EQ(D.AddStyle(false, false, false, true, {}, {}, {}, MakeXlsxNumberStyle(0, QStringLiteral("0.00")), NoAlign()), S4);
        D.AddStyle(false, false, false, true, {}, {}, {}, MakeXlsxNumberStyle(14, QString()), NoAlign());
        // Fill and border without a font. The bottom edge is red, 0x0000FF with the low byte as
        // red, and appears below as FFFF0000.
        SFill = D.AddStyle(false, true, true, false, {}, MakeXlsxFillStyle(0x00FFFF), 
                           MakeXlsxBorderStyle(xcbsNone, xcbsNone, xcbsNone, xcbsThin, 0, 0, 0, 0x0000FF), {}, NoAlign());
        SRight = D.AddStyle(false, false, false, false, {}, {}, {}, {}, MakeXlsxCellAlignment(xhaRight, xvaBottom, 0, false));
        // Differs from the style before it by the number format alone. The pair shows that the
        // default alignment, and so whether one is written, depends on whether a number format is
        // used.
        SRight164 = D.AddStyle(false, false, false, true, {}, {}, {}, MakeXlsxNumberStyle(0, QStringLiteral("0.00")),
                               MakeXlsxCellAlignment(xhaRight, xvaBottom, 0, false));
        SRot = D.AddStyle(false, false, false, false, {}, {}, {}, {}, MakeXlsxCellAlignment(xhaLeft, xvaBottom, 90, false));
        // Empty colour: automatic; strike-out written.
        D.AddStyle(true, false, false, false,
                   MakeXlsxFontStyle(QStringLiteral("Courier & Co"), 9, false, false, false, true, kmGdiColor::clNone),
                   {}, {}, {}, NoAlign());
        EXPECT_EQ(D.GetFillStyle(SFill).Color, 0x00FFFF);
        EXPECT_EQ(D.GetBorderStyle(SFill).BottomStyle, xcbsThin);
        // Index 0 and an index that was never handed out, here 999, both read as the defaults
        // instead of failing.
        EXPECT_EQ(D.GetBorderStyle(0).BottomStyle, xcbsNone);
        EXPECT_EQ(D.GetFillStyle(999).Color, kmGdiColor::clNone);
        // Changing the border keeps font, fill and number format.
        const qint32 Changed = D.ChangeBorderStyle(SFill, MakeXlsxBorderStyle(xcbsThick, xcbsNone, xcbsNone, xcbsNone, 0, 0, 0, 0));
        EXPECT_EQ(D.GetFillStyle(Changed).Color, 0x00FFFF);
        EXPECT_EQ(D.GetBorderStyle(Changed).LeftStyle, xcbsThick);
        EXPECT_EQ(D.ChangeBorderStyle(0, TkmXlsxDocument::DefaultBorderStyle()), 0);
        EXPECT_EQ(D.ChangeFillStyle(0, TkmXlsxDocument::DefaultFillStyle()), 0);
        // The margins come in the order left, right, top, bottom; four different values make a
        // mix-up visible in the pageMargins check.
        D.AddSheet(QStringLiteral("S"), 9, false, 0.5f, 0.75f, 1, 1.25f);
    });
    EXPECT_EQ(S1, 1);
    EXPECT_EQ(S2, 1);
    EXPECT_EQ(S3, 2);
    EXPECT_EQ(S4, 3);
    EXPECT_EQ(S5, 4);
    const QString Styles = QString::fromUtf8(Member(File, QStringLiteral("xl/styles.xml")));
    EXPECT_TRUE(Styles.contains(QStringLiteral("<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/>"
                                               "<numFmt numFmtId=\"165\" formatCode=\"#,##0\"/></numFmts>")))
        << Styles.toStdString();
    // A number format's default alignment is right, so a left one is written.
    EXPECT_TRUE(Styles.contains(QStringLiteral("<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                                               "applyNumberFormat=\"1\" applyAlignment=\"1\">"
                                               "<alignment horizontal=\"left\" vertical=\"bottom\"/></xf>")))
        << Styles.toStdString();
    // Three fonts: the default, Arial and Courier & Co. Arial in capitals shares the entry of the
    // first Arial, although its alignment makes it a style of its own.
    EXPECT_TRUE(Styles.contains(QStringLiteral("<fonts count=\"3\">")));
    EXPECT_TRUE(Styles.contains(QStringLiteral("<font><name val=\"Arial\"/><sz val=\"10\"/><b/></font>")));
    EXPECT_TRUE(Styles.contains(QStringLiteral("<font><name val=\"Courier &amp; Co\"/><sz val=\"9\"/><strike/></font>")));
    // An empty colour must be left out. Written as a colour it would turn up as opaque white, and
    // the text would vanish on a white sheet.
    EXPECT_FALSE(Styles.contains(QStringLiteral("FFFFFFFF")));
    // SpreadsheetML reserves the first two fills, so the yellow one is the third. The style made
    // by changing the border uses it again and adds none.
    EXPECT_TRUE(Styles.contains(QStringLiteral("<fills count=\"3\">")));
    EXPECT_TRUE(Styles.contains(QStringLiteral("<border><bottom style=\"thin\"><color rgb=\"FFFF0000\"/></bottom></border>")));
    // Right alignment without a number format is written, with one it is the default.
    EXPECT_TRUE(Styles.contains(QStringLiteral("<alignment horizontal=\"right\" vertical=\"bottom\"/>")));
    // Cutting at "<xf " leaves the opening cellXfs tag in piece 0, so style N stands in piece N +
    // 1. Starting at cellXfs matters because cellStyleXfs, if present, holds xf elements as well.
    const QString Xfs = Styles.mid(Styles.indexOf(QStringLiteral("<cellXfs")));
    const QStringList XfList = Xfs.split(QStringLiteral("<xf "));
    ASSERT_GT(XfList.size(), SRot + 1);
    EXPECT_TRUE(XfList[SRight + 1].contains(QStringLiteral("alignment")));
    // With a number format, right is already the default and no alignment is written, while the
    // plain right-aligned style above needs one.
    EXPECT_FALSE(XfList[SRight164 + 1].contains(QStringLiteral("alignment")));
    EXPECT_FALSE(XfList[SRot + 1].contains(QStringLiteral("alignment")));
    const QString S = Sheet(File);
    EXPECT_TRUE(S.contains(QStringLiteral("<pageMargins left=\"0.5\" right=\"0.75\" top=\"1\" bottom=\"1.25\" "
                                          "header=\"0.3\" footer=\"0.3\"/>")));
    // Paper 9 in portrait is expected to leave no pageSetup element. The cell test passes paper 0
    // and landscape and expects one.
    EXPECT_FALSE(S.contains(QStringLiteral("pageSetup")));
    // A sheet without rows still needs a valid range, so A1 stands in for it.
    EXPECT_TRUE(S.contains(QStringLiteral("<dimension ref=\"A1\"/>")));
    EXPECT_TRUE(S.contains(QStringLiteral("tabSelected=\"1\"")));
}

TEST(XlsxCells, RowAndCellMarkup)
{
    QTemporaryDir Dir;
    // The same rows are written in both string modes, so that everything but the text cells and
    // the string table can be checked with the same expectations.
    for (const bool Shared : {true, false}) {
        const QString File = WriteDoc(
            Dir, Shared ? QStringLiteral("shared.xlsx") : QStringLiteral("inline.xlsx"),
            [&](TkmXlsxDocument& D) {
                D.AddStyle(false, false, false, false, {}, {}, {}, {}, NoAlign());
                D.AddStyle(false, false, false, false, {}, {}, {}, {}, MakeXlsxCellAlignment(xhaCenter, xvaBottom, 0, false));
                D.AddStyle(false, false, false, false, {}, {}, {}, {}, MakeXlsxCellAlignment(xhaRight, xvaBottom, 0, false));
                D.AddSheet(QStringLiteral("S"), 0, true, 1, 1, 1, 1);
                // Height 0 sets none for the row. The 20 passed with the cell then becomes the
                // row's height, marked as custom; the later rows get 15 from AddRow and carry no
                // such mark.
                D.AddRow(0, false);
                D.AddColData(QStringLiteral("x"), xdtText, 0, 20, QString());
                for (int R = 1; R < 4; ++R)
                    D.AddRow(15, false);
                // The result is the column, from 0. A cell without type or value still takes its
                // place, so the next one lands in column B.
                EXPECT_EQ(D.AddColData(QString(), xdtNone, 0, 0, QString()), 0);
                EXPECT_EQ(D.AddColData(QStringLiteral("Total"), xdtText, 3, 0, QString()), 1);
                D.AddColData(QStringLiteral("2.5"), xdtFloat, 0, 0, QString());
                D.AddColData(QStringLiteral("1"), xdtBoolean, 0, 0, QStringLiteral("https://example.com/?a=1&b=2"));
                // The address is refused as a link but stays as cell text: the hyperlinks element
                // below names D4 alone, and the relationships do not contain the scheme.
                D.AddColData(QStringLiteral("javascript:alert(1)"), xdtText, 0, 0, QStringLiteral("javascript:alert(1)"));
                // A value its type cannot hold is written as a text.
                D.AddColData(QStringLiteral("1</v><evil/>"), xdtFloat, 0, 0, QString());
            },
            Shared);
        const QString S = Sheet(File);
        EXPECT_TRUE(S.contains(QStringLiteral("<row r=\"1\" customHeight=\"1\" ht=\"20\">"))) << S.toStdString();
        EXPECT_TRUE(S.contains(QStringLiteral("<row r=\"4\" ht=\"15\">")));
        if (Shared) {
            // "x" in row 1 took entry 0 of the string table, so "Total" is entry 1.
            EXPECT_TRUE(S.contains(QStringLiteral("<c r=\"B4\" s=\"3\" t=\"s\"><v>1</v></c>"))) << S.toStdString();
        } else {
            EXPECT_TRUE(S.contains(QStringLiteral("<c r=\"B4\" s=\"3\" t=\"inlineStr\"><is><t>Total</t></is></c>")));
        }
        EXPECT_TRUE(S.contains(QStringLiteral("<c r=\"C4\"><v>2.5</v></c>")));
        EXPECT_TRUE(S.contains(QStringLiteral("<c r=\"D4\" t=\"b\"><v>1</v></c>")));
        // The text with markup came as a float. It fails as a number, so it is written as escaped
        // text and cannot add an element to the sheet.
        EXPECT_FALSE(S.contains(QStringLiteral("<evil/>")));
        EXPECT_TRUE(S.contains(QStringLiteral("<pageSetup paperSize=\"0\" orientation=\"landscape\"/>")));
        EXPECT_TRUE(S.contains(QStringLiteral("<hyperlinks><hyperlink ref=\"D4\" r:id=\"rId1\"/></hyperlinks>")));
        const QString Rels = QString::fromUtf8(Member(File, QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels")));
        EXPECT_TRUE(Rels.contains(QStringLiteral("Target=\"https://example.com/?a=1&amp;b=2\" TargetMode=\"External\"")));
        EXPECT_FALSE(Rels.contains(QStringLiteral("javascript")));
        const QString Sst = QString::fromUtf8(Member(File, QStringLiteral("xl/sharedStrings.xml")));
        if (Shared) {
            // Four texts reach the table: x, Total, the refused address and the value that was no
            // number. None repeats, so both counts are 4.
            EXPECT_TRUE(Sst.contains(QStringLiteral("count=\"4\" uniqueCount=\"4\"><si><t>x</t></si><si><t>Total</t></si>")))
                << Sst.toStdString();
        } else {
            // Without sharing, the part is still written, but empty, and the content types do not
            // list it.
            EXPECT_TRUE(Sst.contains(QStringLiteral("count=\"0\" uniqueCount=\"0\"></sst>")));
        }
        const QString Types = QString::fromUtf8(Member(File, QStringLiteral("[Content_Types].xml")));
        EXPECT_EQ(Types.contains(QStringLiteral("sharedStrings")), Shared);
    }
}

// The shared strings are bounded: once the table is full, a new text is written in its cell
// while texts already in the table are still shared; readers get every value.
TEST(XlsxCells, SharedStringsAreBoundedAndNewTextsGoInline)
{
    QTemporaryDir Dir;
    // Three texts more than the table holds. Rows 65537 to 65539 therefore carry their text
    // inline, and row 65540 repeats the first text to show that lookups still work on a full
    // table.
    constexpr int Distinct = 65536 + 3;
    const QString File = WriteDoc(Dir, QStringLiteral("many.xlsx"), [](TkmXlsxDocument& D) {
        D.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
        for (int K = 0; K < Distinct; ++K) {
            D.AddRow(0, false);
            D.AddColData(QStringLiteral("t%1").arg(K), xdtText, 0, 0, QString());
        }
        D.AddRow(0, false);
        D.AddColData(QStringLiteral("t0"), xdtText, 0, 0, QString());
    });
    const QByteArray Sst = Member(File, QStringLiteral("xl/sharedStrings.xml"));
    // count is the number of cells that refer to the table, the 65536 first ones and the repeated
    // t0; uniqueCount is the number of entries. Inline texts count in neither.
    EXPECT_TRUE(Sst.contains("count=\"65537\" uniqueCount=\"65536\"")) << Sst.left(200).toStdString();
    const QByteArray S = Member(File, QStringLiteral("xl/worksheets/sheet1.xml"));
    // Rows count from 1 and entries from 0, so row 65536 refers to entry 65535.
    EXPECT_TRUE(S.contains("<c r=\"A65536\" t=\"s\"><v>65535</v></c>"));
    EXPECT_TRUE(S.contains("<c r=\"A65537\" t=\"inlineStr\"><is><t>t65536</t></is></c>"));
    EXPECT_TRUE(S.contains("<c r=\"A65540\" t=\"s\"><v>0</v></c>"));
    KM_REQUIRE(HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    // Warnings are turned into errors, so a file that openpyxl merely puts up with fails as well.
    // The five cells are the first, both sides of the limit, the last inline text and the repeated
    // one.
    const kmtest::ProcessResult R = kmtest::RunPython(QStringLiteral(R"PY(
import sys, warnings
warnings.simplefilter("error")
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
print("|".join(str(ws[c].value) for c in ("A1", "A65536", "A65537", "A65539", "A65540")), end="")
)PY"), {File});
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(R.out), QStringLiteral("t0|t65535|t65536|t65538|t0"));
}

// Sheets far larger than one compression block, several of them: every member passes Python's
// own CRC check, the sheets are deflated, and their text is exactly the rows written, in order.
TEST(XlsxPackage, LargeSheetsAreValidDeflateWithExactRows)
{
    QTemporaryDir Dir;
    constexpr int Rows = 40000;
    // Rows gathered in memory by the default 8,000 bytes, by a single byte (every row goes on
    // at once) and not gathered at all give the same sheets.
    for (const auto& Case : {std::pair{true, 8000}, std::pair{true, 1}, std::pair{false, 8000}}) {
    const bool Gather = Case.first;
    const qint32 FlushSize = Case.second;
    SCOPED_TRACE(testing::Message() << Gather << " " << FlushSize);
    const QString File = WriteDoc(Dir, QStringLiteral("large.xlsx"), [Gather, FlushSize](TkmXlsxDocument& D) {
        // The gathering options are set after WriteHeader but before the first sheet, so they hold
        // for all rows of the document.
        D.UseMemoryStream = Gather;
        D.MemoryStreamFlushSize = FlushSize;
        for (int S = 0; S < 2; ++S) {
            D.AddSheet(QStringLiteral("S%1").arg(S), 9, false, 1, 1, 1, 1);
            D.AddColSetting(MakeXlsxColSetting(1, 1, 10, 10, true));
            // The second sheet gets one row more than the first, 40001, so rows that went to the
            // wrong sheet would change both counts.
            for (int R = 0; R < Rows + S; ++R) {
                D.AddRow(0, false);
                D.AddColData(QString::number(R), xdtInt, 0, 0, QString());
                // 977 distinct texts keep the table far below its limit. They first appear in the
                // order 0 to 976, so a text's entry equals R % 977, and the second sheet finds all
                // of them already there.
                D.AddColData(QStringLiteral("text %1 <&>").arg(R % 977), xdtText, 0, 0, QString());
                D.AddColData(QString::number(R * 0.25, 'g', 15), xdtFloat, 0, 0, QString());
                D.AddColData(QStringLiteral("inline %1").arg(R), xdtInlineText, 0, 0, QString());
            }
        }
        // An empty sheet: rows that are only a flush.
        D.AddSheet(QStringLiteral("Empty"), 9, false, 1, 1, 1, 1);
    });
    // testzip reads every member and returns the first bad name or None. For each sheet the script
    // then prints compression type, row count, whether the rows number 1, 2, 3 and so on, whether
    // the root element is closed, and the cells of the last row.
    const kmtest::ProcessResult R = kmtest::RunPython(QStringLiteral(R"PY(
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
out = [str(bad)]
for n in ("xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"):
    info = z.getinfo(n)
    text = z.read(n).decode("utf-8")
    rows = re.findall(r'<row r="(\d+)">(.*?)</row>', text)
    ok = all(int(r) == i + 1 for i, (r, _) in enumerate(rows))
    last = rows[-1][1] if rows else ""
    out.append("%d:%d:%s:%s:%s" % (info.compress_type, len(rows), ok, text.endswith("</worksheet>"), last))
print("|".join(out), end="")
)PY"), {File});
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    const QStringList Parts = QString::fromUtf8(R.out).split(QLatin1Char('|'));
    ASSERT_EQ(Parts.size(), 4) << R.out.toStdString();
    EXPECT_EQ(Parts[0], QStringLiteral("None"));   // no member with a wrong CRC
    // Row 40000 holds R = 39999: the text entry is 39999 % 977 = 919, and the float is 39999 *
    // 0.25 = 9999.75.
    const QString Last1 = QStringLiteral("<c r=\"A40000\"><v>39999</v></c><c r=\"B40000\" t=\"s\"><v>")
        + QString::number(39999 % 977) + QStringLiteral("</v></c><c r=\"C40000\"><v>9999.75</v></c>"
                                                      "<c r=\"D40000\" t=\"inlineStr\"><is><t>inline 39999</t></is></c>");
    // Type 8 is deflate; a stored member would show 0.
    EXPECT_EQ(Parts[1], QStringLiteral("8:40000:True:True:") + Last1);
    EXPECT_TRUE(Parts[2].startsWith(QStringLiteral("8:40001:True:True:<c r=\"A40001\"><v>40000</v></c>"))) << Parts[2].toStdString();
    // No rows, so nothing can be out of order and the last row is empty. The sheet must still be
    // deflated and properly closed.
    EXPECT_EQ(Parts[3], QStringLiteral("8:0:True:True:"));
    // The dimension and the columns stand ahead of the rows in the part, although the extent is
    // known only after the last row.
    EXPECT_TRUE(Sheet(File, 1).contains(QStringLiteral("<dimension ref=\"A1:D40000\"/>")));
    EXPECT_TRUE(Sheet(File, 1).contains(QStringLiteral("<cols><col min=\"1\" max=\"1\"")));
    }
}

// Numbers handed over as doubles are written in their shortest exact form and read back as the
// same double; a value that is not finite leaves an empty cell that keeps its style.
TEST(XlsxCells, NumbersFromDoublesReadBackExactly)
{
    QTemporaryDir Dir;
    // The list covers the hard cases: 0.1 + 0.2 needs 17 digits and must not collapse to 0.3, and
    // the last two are the smallest positive double and the largest one.
    const QList<double> Values = {0.0, -17.0, 0.1, 1.0 / 3.0, -2.5e-7, 1e300, 123456789012345678.0,
                                  0.1 + 0.2, 4.9406564584124654e-324, 1.7976931348623157e308};
    const QString File = WriteDoc(Dir, QStringLiteral("numbers.xlsx"), [&](TkmXlsxDocument& D) {
        const qint32 Style = D.AddStyle(false, false, false, false, {}, {}, {}, {},
                                        MakeXlsxCellAlignment(xhaCenter, xvaBottom, 0, false));
        D.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
        for (const double V : Values) {
            D.AddRow(0, false);
            // Each value starts a new row, so the returned column is 0 each time.
            EXPECT_EQ(D.AddColNumber(V, 0, 0), 0);
        }
        D.AddRow(0, false);
        // Row 11, behind the ten values. Not-a-number with a style leaves an empty styled cell,
        // infinity without a style leaves no markup, and yet 2.5 lands in column C, because both
        // took their column.
        D.AddColNumber(std::numeric_limits<double>::quiet_NaN(), Style, 0);
        D.AddColNumber(std::numeric_limits<double>::infinity(), 0, 0);
        EXPECT_EQ(D.AddColNumber(2.5, Style, 0), 2);
    });
    const QString S = Sheet(File);
    EXPECT_TRUE(S.contains(QStringLiteral("<c r=\"A3\"><v>0.1</v></c>"))) << S.toStdString();
    EXPECT_TRUE(S.contains(QStringLiteral("<c r=\"A11\" s=\"1\"></c><c r=\"C11\" s=\"1\"><v>2.5</v></c></row>")))
        << S.toStdString();
    KM_REQUIRE(HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    QStringList Hex;
    for (const double V : Values) {
        char Buf[64];
        // "%a" writes the double's bits in hexadecimal, and Python's float.fromhex reads them back
        // without rounding. A decimal text here could hide an error in the last digit.
        std::snprintf(Buf, sizeof Buf, "%a", V);
        Hex << QString::fromLatin1(Buf);
    }
    // Each value compared with the double given in hexadecimal, exactly.
    const kmtest::ProcessResult R = kmtest::RunPython(QStringLiteral(R"PY(
import sys, warnings
warnings.simplefilter("error")
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
got = [ws.cell(row=i + 1, column=1).value for i in range(len(sys.argv) - 2)]
print(" ".join("ok" if isinstance(g, (int, float)) and float(g) == float.fromhex(h) else "bad:%r" % (g,)
               for g, h in zip(got, sys.argv[2:])), ws["A11"].value, ws["B11"].value, ws["C11"].value, end="")
)PY"), QStringList{File} + Hex);
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    // Ten times "ok", then the three cells of row 11, where both values that were not finite read
    // as None.
    EXPECT_EQ(QString::fromUtf8(R.out), QStringLiteral("ok ").repeated(Values.size()) + QStringLiteral("None None 2.5"));
}

TEST(XlsxCells, MergedRangesAndDimensions)
{
    QTemporaryDir Dir;
    const QString File = WriteDoc(Dir, QStringLiteral("merge.xlsx"), [](TkmXlsxDocument& D) {
        D.AddSheet(QStringLiteral("One"), 9, false, 1, 1, 1, 1);
        // Row, column, row, column from zero: this is A1:B2. The next range would share B2 with it
        // and is refused with -1, without using up an index, so A3:B3 becomes 1.
        EXPECT_EQ(D.AddMergedCell(0, 0, 1, 1), 0);
        EXPECT_EQ(D.AddMergedCell(1, 1, 2, 2), -1);
        EXPECT_EQ(D.AddMergedCell(2, 0, 2, 1), 1);
        for (int R = 0; R < 10; ++R) {
            D.AddRow(0, false);
            for (int C = 0; C < 5; ++C)
                D.AddColData(QString::number(R * 10 + C), xdtInt, 0, 0, QString());
        }
        // The columns are set after the rows here and before them in the large-sheet test; both
        // orders have to work, since the cols element is written ahead of the rows anyway.
        D.AddColSetting(MakeXlsxColSetting(1, 1, 10, 10, true));
        D.AddColSetting(MakeXlsxColSetting(2, 2, 0, 0, true));
        D.AddSheet(QStringLiteral("Two"), 9, false, 1, 1, 1, 1);
        for (int R = 0; R < 2; ++R) {
            D.AddRow(0, false);
            for (int C = 0; C < 2; ++C)
                D.AddColData(QStringLiteral("1"), xdtInt, 0, 0, QString());
        }
    });
    const QString S1 = Sheet(File, 1);
    EXPECT_TRUE(S1.contains(QStringLiteral("<mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"A3:B3\"/></mergeCells>")));
    // (10 * 7 + 5) / 7 = 10.714 for the first column. A width of 0 gives 5 / 7 = 0.714 and not a
    // hidden column.
    EXPECT_TRUE(S1.contains(QStringLiteral("<cols><col min=\"1\" max=\"1\" width=\"10.7142857142857\" customWidth=\"1\"/>"
                                           "<col min=\"2\" max=\"2\" width=\"0.714285714285714\" customWidth=\"1\"/></cols>")))
        << S1.toStdString();
    EXPECT_TRUE(Sheet(File, 2).contains(QStringLiteral("<dimension ref=\"A1:E10\"/>")));
    // Merged ranges belong to one sheet and must not run on into the next, and only the first
    // sheet is the selected tab.
    EXPECT_FALSE(Sheet(File, 2).contains(QStringLiteral("mergeCells")));
    EXPECT_FALSE(Sheet(File, 2).contains(QStringLiteral("tabSelected")));
}

TEST(XlsxPackage, SheetNamesAreMadeValidAndUnique)
{
    QTemporaryDir Dir;
    const QString File = WriteDoc(Dir, QStringLiteral("names.xlsx"), [](TkmXlsxDocument& D) {
        D.AddSheet(QStringLiteral("R&D"), 9, false, 1, 1, 1, 1);
        // Sheet names are compared without regard to case, so this clashes with "R&D" and gets a
        // number behind it, but keeps its own spelling.
        D.AddSheet(QStringLiteral("r&d"), 9, false, 1, 1, 1, 1);
        D.AddSheet(QStringLiteral("a[b]:c*d?e/f\\g"), 9, false, 1, 1, 1, 1);
        // Names are cut to 31 characters. The second one needs room for its number: 27 characters
        // and " (2)" make 31 again.
        D.AddSheet(QString(40, QLatin1Char('x')), 9, false, 1, 1, 1, 1);
        D.AddSheet(QString(40, QLatin1Char('x')), 9, false, 1, 1, 1, 1);
        // Apostrophes may not stand at the ends of a sheet name. Nothing is left of this one, so
        // it is named by its position, the sixth sheet.
        D.AddSheet(QStringLiteral("''"), 9, false, 1, 1, 1, 1);
        D.AddSheet(QStringLiteral("tab\there"), 9, false, 1, 1, 1, 1);
    });
    const QString Wb = QString::fromUtf8(Member(File, QStringLiteral("xl/workbook.xml")));
    EXPECT_TRUE(Wb.contains(QStringLiteral("<sheet name=\"R&amp;D\" sheetId=\"1\" r:id=\"rId1\"/>")));
    EXPECT_TRUE(Wb.contains(QStringLiteral("name=\"r&amp;d (2)\"")));
    EXPECT_TRUE(Wb.contains(QStringLiteral("name=\"a_b__c_d_e_f_g\"")));
    EXPECT_TRUE(Wb.contains(QStringLiteral("name=\"") + QString(31, QLatin1Char('x')) + QLatin1Char('"')));
    EXPECT_TRUE(Wb.contains(QStringLiteral("name=\"") + QString(27, QLatin1Char('x')) + QStringLiteral(" (2)\"")));
    EXPECT_TRUE(Wb.contains(QStringLiteral("name=\"Sheet6\"")));
    EXPECT_TRUE(Wb.contains(QStringLiteral("name=\"tab_here\"")));
    const QString App = QString::fromUtf8(Member(File, QStringLiteral("docProps/app.xml")));
    EXPECT_TRUE(App.contains(QStringLiteral("<vt:lpstr>R&amp;D</vt:lpstr>")));
    KM_REQUIRE(HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    const QJsonObject J = ReadWithOpenpyxl(File);
    ASSERT_FALSE(J.contains(QStringLiteral("error"))) << J.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(J[QStringLiteral("sheets")].toArray().size(), 7);
}

TEST(XlsxPackage, TemporaryFolderIsPrivateAndRemoved)
{
    QTemporaryDir Dir;
    QString Temp;
    {
        // The inner block ends the document's life before the check that its folder has gone,
        // since the destructor removes it.
        TkmXlsxDocument Doc;
        Doc.FileName = Dir.filePath(QStringLiteral("t.xlsx"));
        Doc.WriteHeader();
        // TempFolder was left empty, so WriteHeader has chosen and created a folder and stored its
        // path here.
        Temp = Doc.TempFolder;
        ASSERT_TRUE(QFileInfo(Temp).isDir());
        EXPECT_TRUE(QFileInfo(Temp).fileName().startsWith(QStringLiteral("_kmxlsx")));
        // The loose parts hold the workbook's content in plain form, so group and others must have
        // neither read nor write permission.
        EXPECT_EQ(QFileInfo(Temp).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
        // A second document is open at the same time, in the same process. A shared folder name
        // would let the two overwrite each other's parts.
        TkmXlsxDocument Other;
        Other.FileName = Dir.filePath(QStringLiteral("u.xlsx"));
        Other.WriteHeader();
        EXPECT_NE(Other.TempFolder, Temp);
        Doc.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
        Doc.WriteFooter();
        EXPECT_TRUE(QFile::exists(Doc.FileName));
    }
    EXPECT_FALSE(QFileInfo::exists(Temp));
    // A given folder is the caller's and stays.
    const QString Mine = Dir.filePath(QStringLiteral("parts"));
    {
        TkmXlsxDocument Doc;
        Doc.FileName = Dir.filePath(QStringLiteral("v.xlsx"));
        Doc.TempFolder = Mine;
        Doc.WriteHeader();
        Doc.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
        Doc.WriteFooter();
    }
    EXPECT_TRUE(QFileInfo::exists(Mine + QStringLiteral("/_rels/.rels")));
    // The parts stay in a folder that the caller named, but the gathered rows are an intermediate
    // file and are removed there too.
    EXPECT_FALSE(QFileInfo::exists(Mine + QStringLiteral("/xl/worksheets/_sheet1.rows")));
}

// The rows are compressed on a worker thread: a write error there (a full disk) raises in the
// writer, and no target is left.
TEST(XlsxPackage, FullDiskWhileRowsAreCompressedRaises)
{
    KM_REQUIRE(QFileInfo::exists(QStringLiteral("/dev/full")), "/dev/full is missing");
    QTemporaryDir Dir;
    const QString Parts = Dir.filePath(QStringLiteral("parts"));
    ASSERT_TRUE(QDir().mkpath(Parts + QStringLiteral("/xl/worksheets")));
    // Every write to /dev/full fails for lack of space. The link waits under the name that the
    // first sheet's rows file will get, so the test depends on that name and on WriteHeader
    // leaving an existing folder's content in place.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), Parts + QStringLiteral("/xl/worksheets/_sheet1.rows")));
    const QString Target = Dir.filePath(QStringLiteral("full.xlsx"));
    bool Raised = false;
    try {
        TkmXlsxDocument Doc;
        Doc.FileName = Target;
        Doc.TempFolder = Parts;
        Doc.WriteHeader();
        Doc.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
        // 250,000 inline texts, far more than the default gathering size of 8,000 bytes, so data
        // does reach the file while rows are still being added.
        for (int R = 0; R < 50000; ++R) {
            Doc.AddRow(0, false);
            for (int C = 0; C < 5; ++C)
                Doc.AddColData(QStringLiteral("value %1").arg(R * 5 + C), xdtInlineText, 0, 0, QString());
        }
        // The error may surface in an earlier AddRow or here at the latest, depending on how far
        // the worker is. That is why the try block covers the whole document and not this call
        // alone.
        Doc.WriteFooter();
    } catch (const Exception& E) {
        Raised = true;
        // The message has to name the file that could not be written, as the system's reason alone
        // would not say where.
        EXPECT_TRUE(E.Message().contains(QStringLiteral("_sheet1.rows"))) << E.Message().toStdString();
    }
    EXPECT_TRUE(Raised);
    EXPECT_FALSE(QFileInfo::exists(Target));
}

TEST(XlsxPackage, PackingErrorsRaiseAndLeaveTheTargetAlone)
{
    QTemporaryDir Dir;
    // A target under a plain file cannot be created.
    QFile Plain(Dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    Plain.close();
    QString Temp;
    {
        TkmXlsxDocument Doc;
        Doc.FileName = Dir.filePath(QStringLiteral("plain/t.xlsx"));
        // This succeeds, because the parts go to a temporary folder and the target is not touched
        // before packing. The failure is expected from WriteFooter.
        Doc.WriteHeader();
        Temp = Doc.TempFolder;
        Doc.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
        EXPECT_THROW(Doc.WriteFooter(), Exception);
    }
    // The folder is removed after a failed write as well.
    EXPECT_FALSE(QFileInfo::exists(Temp));
    // A target that cannot be replaced (a folder of that name) stays as it was, and no
    // temporary file is left beside it.
    const QString Target = Dir.filePath(QStringLiteral("busy.xlsx"));
    // The folder inside makes the target a non-empty folder, which a rename cannot replace.
    ASSERT_TRUE(QDir().mkpath(Target + QStringLiteral("/inside")));
    {
        TkmXlsxDocument Doc;
        Doc.FileName = Target;
        Doc.WriteHeader();
        Doc.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
        EXPECT_THROW(Doc.WriteFooter(), Exception);
    }
    EXPECT_TRUE(QFileInfo(Target + QStringLiteral("/inside")).isDir());
    // Of files, only the one from the first case may remain. The folder named busy.xlsx is left
    // out of the list, which takes files alone.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("plain")});
    // An existing file is replaced whole.
    const QString Old = Dir.filePath(QStringLiteral("old.xlsx"));
    QFile F(Old);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // The old content is much longer than the new workbook, so writing over it in place would
    // leave old bytes behind the archive.
    F.write(QByteArray(100000, 'x'));
    F.close();
    WriteDoc(Dir, QStringLiteral("old.xlsx"), [](TkmXlsxDocument& D) { D.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1); });
    EXPECT_TRUE(Members(Old).contains(QStringLiteral("[Content_Types].xml")));
}

// libzip is loaded when the file is packed; when it cannot be loaded, the file is not written,
// the message names the file and the library, an existing file stays as it was, and the next file
// is written once the library loads.
TEST(XlsxPackage, AZipLibraryThatCannotBeLoadedIsNamedAndTheTargetStays)
{
    QTemporaryDir Dir;
    const QString Target = WriteKeptTarget(Dir);
    // ZipLib() is shared by the process. The destructor puts the names back on any way out, also
    // after a failed ASSERT or an exception, so the following tests find the real library.
    struct TRestore {
        ~TRestore() { ZipLib().SetNamesForTest({}); }
    } Restore;
    ZipLib().SetNamesForTest({QByteArrayLiteral("libkm-no-such-zip.so.9")});
    QString Temp;
    {
        TkmXlsxDocument Doc;
        Doc.FileName = Target;
        // Header and sheets work without the library, which is needed for packing alone.
        Doc.WriteHeader();
        Temp = Doc.TempFolder;
        Doc.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
        try {
            Doc.WriteFooter();
            // Reached only when nothing was thrown; without it a writer that succeeded silently
            // would pass the test.
            ADD_FAILURE() << "written without libzip";
        } catch (const Exception& E) {
            const QString Msg = QString::fromUtf8(E.what());
            EXPECT_TRUE(Msg.contains(Target)) << Msg.toStdString();
            EXPECT_TRUE(Msg.contains(QLatin1String("libkm-no-such-zip.so.9"))) << Msg.toStdString();
            // In the words every missing library gets.
            QString Expected;
            // The expected wording is fetched by failing to load the library once more, so the
            // test holds in whatever language is active and follows changes of the text.
            EXPECT_FALSE(LoadSharedLib(ZipLib(), QStringLiteral("XLSX"), Expected));
            EXPECT_TRUE(Msg.endsWith(Expected)) << Msg.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(Temp));
    ExpectKeptTargetAlone(Dir, Target);
    // Restores the names in the middle of the test. The failed attempt must not be remembered, as
    // the same target is now written with the library present.
    ZipLib().SetNamesForTest({});
    WriteDoc(Dir, QStringLiteral("kept.xlsx"), [](TkmXlsxDocument& D) { D.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1); });
    EXPECT_TRUE(Members(Target).contains(QStringLiteral("[Content_Types].xml")));
}

// A failure of libzip while the file is packed reaches the user in the language pack's words
// (libzip's own texts are English only), with the system's reason; the target stays as it was.
TEST(XlsxPackage, ZipFailuresAreWordedByTheLanguagePack)
{
    // The body runs once for each pack. An ASSERT in it leaves the lambda and not the loop, so one
    // bad pack does not hide the others.
    kmtest::ForEachLanguagePack([](qint32 Index) {
        // A part file gone before the archive is written: libzip cannot read it.
        QTemporaryDir Dir;
        const QString Target = WriteKeptTarget(Dir);
        TkmXlsxDocument Doc;
        Doc.FileName = Target;
        Doc.WriteHeader();
        Doc.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
        // The part was written by WriteHeader and is taken away before WriteFooter packs it, which
        // gives a real read failure with the system error ENOENT.
        ASSERT_TRUE(QFile::remove(QDir(Doc.TempFolder).filePath(QStringLiteral("_rels/.rels"))));
        try {
            Doc.WriteFooter();
            ADD_FAILURE() << "written without one of its parts";
        } catch (const Exception& E) {
            const QString Msg = E.Message();
            EXPECT_TRUE(Msg.contains(Target)) << Msg.toStdString();
            // The message starts with its own words and the target, so the comparison is made at
            // the end: the pack's text, a colon, the system's reason.
            EXPECT_TRUE(Msg.endsWith(GetLangStr(60814) + QStringLiteral(": ") + qt_error_string(ENOENT))) << Msg.toStdString();
            // Pack 0 is left out, because its own wording may equal libzip's English.
            if (Index != 0)
                EXPECT_FALSE(Msg.contains(QLatin1String("Read error"))) << Msg.toStdString();
        }
        ExpectKeptTargetAlone(Dir, Target);

        // Codes without a text of their own are named by their number.
        const struct {
            // A system code of 0 means there is no reason to add, so the expected text has no
            // colon part. The last case has no text of its own and shows its number, 28, in place
            // of %d.
            int Zip;
            int System;
            QString Expected;
        } Cases[] = {
            {ZIP_ER_WRITE, ENOSPC, GetLangStr(60815) + QStringLiteral(": ") + qt_error_string(ENOSPC)},
            {ZIP_ER_TMPOPEN, EACCES, GetLangStr(60819) + QStringLiteral(": ") + qt_error_string(EACCES)},
            {ZIP_ER_MEMORY, 0, GetLangStr(60821)},
            {ZIP_ER_OPNOTSUPP, 0, QString(GetLangStr(60811)).replace(QStringLiteral("%d"), QStringLiteral("28"))},
        };
        for (const auto& C : Cases) {
            // If a pack lacked the text, the expected value would start with the colon and the
            // comparison below could still hold, both sides being empty there. This check catches
            // that for the cases with a system reason.
            EXPECT_FALSE(C.Expected.startsWith(QLatin1Char(':'))) << "text missing in pack " << Index;
            EXPECT_EQ(ZipErrorText(C.Zip, C.System), C.Expected) << Index << " " << C.Zip;
        }
    });
}

// The written file gets the mode of a new file under the umask (or keeps that of the file it
// replaces); openpyxl reads it without a warning and, like LibreOffice, reads every value as
// it was written.
TEST(XlsxPackage, ModeFollowsTheUmaskAndReadersGetExactValues)
{
    QTemporaryDir Dir;
    const QStringList Numbers = {QStringLiteral("0"), QStringLiteral("-17"), QStringLiteral("123456789012345"),
                                 QStringLiteral("0.1"), QStringLiteral("-2.5e-7"), QStringLiteral("1E+300")};
    // Must be as long as Numbers, since row R takes one entry from each. The texts try leading
    // blanks, a tab, markup characters, a character beyond 16 bits, and digits that must stay
    // text.
    const QStringList Texts = {QStringLiteral("plain"), QStringLiteral("  blank ends "), QStringLiteral("tab\there"),
                               QStringLiteral("<&\"'>"), QStringLiteral("\u00e4\u00df \U0001F600"), QStringLiteral("12")};
    const auto Write = [&](const QString& Name) {
        return WriteDoc(Dir, Name, [&](TkmXlsxDocument& D) {
            D.AddSheet(QStringLiteral("S"), 9, false, 1, 1, 1, 1);
            for (qsizetype R = 0; R < Numbers.size(); ++R) {
                D.AddRow(0, false);
                D.AddColData(Numbers[R], xdtFloat, 0, 0, QString());
                D.AddColData(Texts[R], xdtText, 0, 0, QString());
            }
        });
    };
    for (const mode_t Mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        // The umask belongs to the whole process, so it is set for this one write and put back at
        // once.
        const mode_t Old = ::umask(Mask);
        // The mask appears in decimal: 022 gives m18.xlsx, the file used again below, 077 gives
        // m63.xlsx and 002 gives m2.xlsx.
        const QString File = Write(QStringLiteral("m%1.xlsx").arg(Mask));
        ::umask(Old);
        struct stat St {};
        ASSERT_EQ(::stat(QFile::encodeName(File).constData(), &St), 0);
        // 07777 removes the file type bits. The expected modes are 0644, 0600 and 0664.
        EXPECT_EQ(St.st_mode & 07777, 0666 & ~Mask) << Mask;
    }
    // A replaced file keeps its mode.
    const QString Kept = Dir.filePath(QStringLiteral("m18.xlsx"));
    // 0640 differs from the 0644 that this file was created with, so a mode kept from before can
    // be told from one made anew.
    ASSERT_EQ(::chmod(QFile::encodeName(Kept).constData(), 0640), 0);
    Write(QStringLiteral("m18.xlsx"));
    struct stat St {};
    ASSERT_EQ(::stat(QFile::encodeName(Kept).constData(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, mode_t(0640));
    // No default-valued attributes on rows and numeric cells.
    const QString S = Sheet(Kept);
    // Numeric is the default cell type and a height of 0 sets none, so neither attribute may take
    // up space in each row.
    EXPECT_FALSE(S.contains(QStringLiteral("t=\"n\""))) << S.toStdString();
    EXPECT_FALSE(S.contains(QStringLiteral(" ht=")));

    KM_REQUIRE(HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    const kmtest::ProcessResult R = kmtest::RunPython(QStringLiteral(R"PY(
import json, sys, warnings
warnings.simplefilter("error")
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[c.value for c in row] for row in ws.iter_rows()]))
)PY"), {Kept});
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    const QJsonArray Rows = QJsonDocument::fromJson(R.out).array();
    ASSERT_EQ(Rows.size(), Numbers.size());
    for (qsizetype I = 0; I < Numbers.size(); ++I) {
        const QJsonArray Row = Rows[I].toArray();
        EXPECT_TRUE(Row[0].isDouble()) << I;
        EXPECT_EQ(Row[0].toDouble(), Numbers[I].toDouble()) << I;
        // toString gives an empty text for a JSON number, so "12" also proves that the cell was
        // read as text.
        EXPECT_EQ(Row[1].toString(), Texts[I]) << I;
    }
    KM_REQUIRE_PROGRAM("soffice");
    const QString Csv = ConvertWithLibreOffice(Kept, Dir.filePath(QStringLiteral("csv")), QStringLiteral("csv"));
    ASSERT_FALSE(Csv.isEmpty());
    QFile F(Csv);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // None of the texts contains a line break, so a line is a row.
    const QStringList Lines = QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), Numbers.size());
    for (qsizetype I = 0; I < Numbers.size(); ++I) {
        // The number stands before the first comma, the text after it (quoted where it needs).
        const qsizetype Comma = Lines[I].indexOf(QLatin1Char(','));
        // Compared as doubles, since LibreOffice may spell a number differently, 1E+300 for
        // instance, without changing its value.
        EXPECT_EQ(Lines[I].left(Comma).remove(QLatin1Char('"')).toDouble(), Numbers[I].toDouble()) << Lines[I].toStdString();
        QString Text = Lines[I].mid(Comma + 1);
        // In CSV a quoted field doubles its inner quotes. The outer pair is cut first, then each
        // double one becomes single, so the field "<&""'>" gives <&"'> again.
        if (Text.startsWith(QLatin1Char('"')))
            Text = Text.mid(1, Text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        EXPECT_EQ(Text, Texts[I]) << I;
    }
}

namespace {

QImage TestPicture(int W, int H, QColor Color)
{
    // RGB32 has no transparency, so the pictures come out with plain opaque colours.
    QImage Img(W, H, QImage::Format_RGB32);
    Img.fill(Color);
    return Img;
}

QByteArray Encoded(const QImage& Img, const char* Format)
{
    QByteArray Data;
    QBuffer B(&Data);
    B.open(QIODevice::WriteOnly);
    // The format name picks Qt's encoder. The tests pass JPG, which the package stores as it is
    // named, and BMP, which it stores as PNG.
    Img.save(&B, Format);
    return Data;
}

} // namespace

TEST(XlsxPictures, DrawingsMediaAndContentTypes)
{
    QTemporaryDir Dir;
    const QString File = WriteDoc(Dir, QStringLiteral("pics.xlsx"), [](TkmXlsxDocument& D) {
        D.AddSheet(QStringLiteral("One"), 9, false, 1, 1, 1, 1);
        D.AddRow(0, false);
        // The two links take the relationship ids rId1 and rId2 of this sheet, so its drawing is
        // expected as rId3. The third sheet has no links, and its drawing is rId1.
        D.AddColData(QStringLiteral("a"), xdtText, 0, 0, QStringLiteral("https://example.com/1"));
        D.AddColData(QStringLiteral("b"), xdtText, 0, 0, QStringLiteral("https://example.com/2"));
        // Column comes first and row second, the reverse of AddMergedCell. A size of 0 by 0 takes
        // the picture's own pixels.
        EXPECT_EQ(D.AddImage(TestPicture(200, 100, Qt::red), 1, 2, 0, 0), 0);
        EXPECT_EQ(D.AddImage(Encoded(TestPicture(30, 20, Qt::green), "JPG"), 2, 3, 0, 0), 1);
        // An empty image and bytes that are no picture give -1 and use up no number: the next
        // picture, on another sheet, is 2, as the numbers run through the whole workbook.
        EXPECT_EQ(D.AddImage(QImage(), 0, 0, 0, 0), -1);
        EXPECT_EQ(D.AddImage(QByteArray("no picture"), 0, 0, 0, 0), -1);
        D.AddSheet(QStringLiteral("Two"), 9, false, 1, 1, 1, 1);
        D.AddSheet(QStringLiteral("Three"), 9, false, 1, 1, 1, 1);
        EXPECT_EQ(D.AddImage(Encoded(TestPicture(10, 10, Qt::blue), "JPG"), 0, 0, 100, 50), 2);
        EXPECT_EQ(D.AddImage(Encoded(TestPicture(8, 8, Qt::blue), "BMP"), 0, 4, 0, 0), 3);
    });
    const QStringList Names = Members(File);
    for (const char* N : {"xl/media/Image1.png", "xl/media/Image2.jpg", "xl/media/Image3.jpg", "xl/media/Image4.png",
                          "xl/drawings/drawing1.xml", "xl/drawings/drawing2.xml",
                          "xl/drawings/_rels/drawing2.xml.rels"})
        EXPECT_TRUE(Names.contains(QString::fromLatin1(N))) << N;
    // Drawings are numbered by themselves and not by sheet. The sheet without pictures has none,
    // so the third sheet uses drawing2.
    EXPECT_FALSE(Names.contains(QStringLiteral("xl/drawings/drawing3.xml")));
    const QString Rels1 = QString::fromUtf8(Member(File, QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels")));
    EXPECT_TRUE(Rels1.contains(QStringLiteral("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                              "relationships/drawing\" Target=\"../drawings/drawing1.xml\"")));
    EXPECT_TRUE(Sheet(File, 1).endsWith(QStringLiteral("<drawing r:id=\"rId3\"/></worksheet>")));
    EXPECT_FALSE(Sheet(File, 2).contains(QStringLiteral("<drawing")));
    EXPECT_TRUE(Sheet(File, 3).contains(QStringLiteral("<drawing r:id=\"rId1\"/>")));
    const QString Drawing1 = QString::fromUtf8(Member(File, QStringLiteral("xl/drawings/drawing1.xml")));
    // One pixel is 9525 units: 200 by 100 pixels are 1905000 by 952500, and the offset of 19050 is
    // 2 pixels from the cell's corner.
    EXPECT_TRUE(Drawing1.contains(QStringLiteral("<xdr:from><xdr:col>1</xdr:col><xdr:colOff>19050</xdr:colOff>"
                                                 "<xdr:row>2</xdr:row><xdr:rowOff>19050</xdr:rowOff></xdr:from>"
                                                 "<xdr:ext cx=\"1905000\" cy=\"952500\"/>")));
    const QString Drawing2 = QString::fromUtf8(Member(File, QStringLiteral("xl/drawings/drawing2.xml")));
    // The size given with the call, 100 by 50, replaces the picture's own 10 by 10.
    EXPECT_TRUE(Drawing2.contains(QStringLiteral("<xdr:ext cx=\"952500\" cy=\"476250\"/>")));
    // The id inside a drawing follows the picture's number in the workbook, so the first picture
    // of the second drawing is rId3. The drawing's relationships must use the same id.
    EXPECT_TRUE(Drawing2.contains(QStringLiteral("r:embed=\"rId3\"")));
    const QString DRels2 = QString::fromUtf8(Member(File, QStringLiteral("xl/drawings/_rels/drawing2.xml.rels")));
    EXPECT_TRUE(DRels2.contains(QStringLiteral("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                               "relationships/image\" Target=\"../media/Image3.jpg\"")));
    const QString Types = QString::fromUtf8(Member(File, QStringLiteral("[Content_Types].xml")));
    // Two JPEG files, but an extension may be declared only once in the content types.
    EXPECT_EQ(Types.count(QStringLiteral("image/jpg")), 1);
    EXPECT_TRUE(Types.startsWith(QStringLiteral("<?xml")));
    EXPECT_TRUE(Types.contains(QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                              "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                                              "<Default Extension=\"jpg\" ContentType=\"image/jpg\"/>")));
    EXPECT_TRUE(Types.contains(QStringLiteral("/xl/drawings/drawing2.xml")));
    QImage Png;
    // Decoding the stored member shows that the packing left the picture intact, which its name in
    // the list cannot show.
    EXPECT_TRUE(Png.loadFromData(Member(File, QStringLiteral("xl/media/Image1.png")), "PNG"));
    EXPECT_EQ(Png.size(), QSize(200, 100));
}

// A workbook with every cell type, styles, merged ranges, pictures and hostile texts, as
// openpyxl and LibreOffice read it.
class XlsxReaders : public ::testing::Test {
protected:
    // Holds markup, the "]]>" sequence and two control characters that XML forbids. It is put
    // together from pieces so that the NUL becomes a character of the string.
    static QString Hostile() { return QStringLiteral("a<b & ]]> c") + QChar(0) + QStringLiteral("d") + QChar(0x0B) + QStringLiteral("e"); }

    static QString Build(const QTemporaryDir& Dir)
    {
        return WriteDoc(Dir, QStringLiteral("all.xlsx"), [](TkmXlsxDocument& D) {
            // Set after WriteHeader, yet expected in the core properties, so these must be written
            // no earlier than the footer.
            D.Creator = QStringLiteral("Ann <& Bob>");
            D.Company = QStringLiteral("Kexvorant & Co");
            // The border edges come in the order left, right, top, bottom. Top and bottom get
            // styles of their own, medium and double, so the reader test can tell them from the
            // sides.
            const qint32 Bold = D.AddStyle(true, true, true, false,
                                           MakeXlsxFontStyle(QStringLiteral("Arial"), 12, true, false, false, false, 0x0000FF),
                                           MakeXlsxFillStyle(0x00FFFF),
                                           MakeXlsxBorderStyle(xcbsThin, xcbsThin, xcbsMedium, xcbsDouble, 0, 0, 0, 0), {},
                                           MakeXlsxCellAlignment(xhaCenter, xvaTop, 0, true));
            const qint32 Money = D.AddStyle(false, false, false, true, {}, {}, {}, MakeXlsxNumberStyle(0, QStringLiteral("#,##0.00")), NoAlign());
            // Built-in number 14 is a date format and needs no mask; openpyxl reports it under its
            // own name, mm-dd-yy.
            const qint32 Date = D.AddStyle(false, false, false, true, {}, {}, {}, MakeXlsxNumberStyle(14, QString()), NoAlign());
            const qint32 Auto = D.AddStyle(true, false, false, false,
                                           MakeXlsxFontStyle(QStringLiteral("Arial"), 10, false, true, false, false, kmGdiColor::clNone),
                                           {}, {}, {}, NoAlign());
            D.AddSheet(QStringLiteral("Data & more"), 9, false, 1, 1, 1, 1);
            D.AddRow(0, false);
            D.AddColData(QStringLiteral("Name"), xdtText, Bold, 0, QString());
            D.AddColData(QStringLiteral("Amount"), xdtText, Bold, 0, QString());
            D.AddColData(QStringLiteral("When"), xdtText, Bold, 0, QString());
            D.AddColData(QStringLiteral("Ok"), xdtText, Bold, 0, QString());
            D.AddRow(0, false);
            D.AddColData(Hostile(), xdtText, Auto, 0, QString());
            D.AddColData(QStringLiteral("1234.5"), xdtFloat, Money, 0, QString());
            D.AddColData(QStringLiteral("2024-03-05T00:00:00"), xdtDate, Date, 0, QString());
            D.AddColData(QStringLiteral("1"), xdtBoolean, 0, 0, QString());
            D.AddRow(0, false);
            D.AddColData(QStringLiteral("_x0041_ literal"), xdtText, 0, 0, QString());
            D.AddColData(QStringLiteral("-42"), xdtInt, 0, 0, QString());
            D.AddColData(QStringLiteral("  spaced  "), xdtInlineText, 0, 0, QString());
            D.AddColData(QStringLiteral("0"), xdtBoolean, 0, 0, QString());
            // The range is announced before its rows exist: row index 3 is the row added next, and
            // its text lands in A4, the corner that shows in a merged range.
            D.AddMergedCell(3, 0, 4, 1);
            D.AddRow(0, false);
            D.AddColData(QStringLiteral("merged"), xdtText, 0, 0, QString());
            D.AddImage(TestPicture(40, 30, Qt::red), 5, 1, 0, 0);
            D.AddSheet(QStringLiteral("Second"), 9, true, 1, 1, 1, 1);
            D.AddRow(0, false);
            D.AddColData(QStringLiteral("3.25"), xdtFloat, 0, 0, QString());
            D.AddColData(QStringLiteral("second"), xdtText, 0, 0, QString());
            D.AddImage(Encoded(TestPicture(16, 12, Qt::blue), "JPG"), 0, 3, 0, 0);
        });
    }
};

TEST_F(XlsxReaders, OpenpyxlReadsValuesFormatsMergesAndImages)
{
    KM_REQUIRE(HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    QTemporaryDir Dir;
    const QString File = Build(Dir);
    const QJsonObject J = ReadWithOpenpyxl(File);
    ASSERT_FALSE(J.contains(QStringLiteral("error"))) << J.value(QStringLiteral("error")).toString().toStdString();
    const QJsonArray Sheets = J[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(Sheets.size(), 2);
    const QJsonObject S1 = Sheets[0].toObject();
    EXPECT_EQ(S1[QStringLiteral("name")].toString(), QStringLiteral("Data & more"));
    const QJsonObject C = S1[QStringLiteral("cells")].toObject();
    // An unknown reference gives an empty object, so a missing cell fails in the comparison of its
    // value and does not stop the test.
    const auto Cell = [&C](const char* Ref) { return C[QString::fromLatin1(Ref)].toObject(); };
    EXPECT_EQ(Cell("A1")[QStringLiteral("v")].toString(), QStringLiteral("Name"));
    EXPECT_TRUE(Cell("A1")[QStringLiteral("bold")].toBool());
    EXPECT_EQ(Cell("A1")[QStringLiteral("color")].toString(), QStringLiteral("FFFF0000"));
    EXPECT_EQ(Cell("A1")[QStringLiteral("fill")].toString(), QStringLiteral("FFFFFF00"));
    EXPECT_EQ(Cell("A1")[QStringLiteral("halign")].toString(), QStringLiteral("center"));
    EXPECT_EQ(Cell("A1")[QStringLiteral("valign")].toString(), QStringLiteral("top"));
    EXPECT_TRUE(Cell("A1")[QStringLiteral("wrap")].toBool());
    EXPECT_EQ(Cell("A1")[QStringLiteral("bt")].toString(), QStringLiteral("medium"));
    EXPECT_EQ(Cell("A1")[QStringLiteral("bb")].toString(), QStringLiteral("double"));
    // The hostile text survives, its control characters as SpreadsheetML escapes them.
    const QString Got = Cell("A2")[QStringLiteral("v")].toString();
    // The middle is left open because openpyxl may return the two control characters in their
    // _xHHHH_ form. Start, end and the letter between them must be exact.
    EXPECT_TRUE(Got.startsWith(QStringLiteral("a<b & ]]> c"))) << Got.toStdString();
    EXPECT_TRUE(Got.endsWith(QStringLiteral("e")));
    EXPECT_TRUE(Got.contains(QStringLiteral("d")));
    // An empty colour is automatic, not white.
    EXPECT_NE(Cell("A2")[QStringLiteral("color")].toString(), QStringLiteral("FFFFFFFF"));
    EXPECT_TRUE(Cell("A2")[QStringLiteral("italic")].toBool());
    EXPECT_DOUBLE_EQ(Cell("B2")[QStringLiteral("v")].toDouble(), 1234.5);
    EXPECT_EQ(Cell("B2")[QStringLiteral("fmt")].toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(Cell("C2")[QStringLiteral("t")].toString(), QStringLiteral("datetime"));
    EXPECT_TRUE(Cell("C2")[QStringLiteral("v")].toString().startsWith(QStringLiteral("2024-03-05")));
    EXPECT_EQ(Cell("C2")[QStringLiteral("fmt")].toString(), QStringLiteral("mm-dd-yy"));
    EXPECT_EQ(Cell("D2")[QStringLiteral("v")].toBool(), true);
    EXPECT_EQ(Cell("D2")[QStringLiteral("t")].toString(), QStringLiteral("bool"));
    EXPECT_EQ(Cell("D3")[QStringLiteral("v")].toBool(false), false);
    EXPECT_EQ(Cell("B3")[QStringLiteral("v")].toInt(), -42);
    EXPECT_EQ(Cell("C3")[QStringLiteral("v")].toString(), QStringLiteral("  spaced  "));
    // Rows 3 to 4 and columns 0 to 1 from zero are A4:B5.
    EXPECT_EQ(S1[QStringLiteral("merged")].toArray(), QJsonArray{QStringLiteral("A4:B5")});
    const QJsonArray Images = S1[QStringLiteral("images")].toArray();
    ASSERT_EQ(Images.size(), 1);
    // Column 5 and row 1 are the zero-based position passed to AddImage, returned unchanged.
    EXPECT_EQ(Images[0].toObject()[QStringLiteral("col")].toInt(), 5);
    EXPECT_EQ(Images[0].toObject()[QStringLiteral("row")].toInt(), 1);
    const QJsonObject S2 = Sheets[1].toObject();
    EXPECT_DOUBLE_EQ(S2[QStringLiteral("cells")].toObject()[QStringLiteral("A1")].toObject()[QStringLiteral("v")].toDouble(), 3.25);
    EXPECT_EQ(S2[QStringLiteral("images")].toArray().size(), 1);
    const QString Core = QString::fromUtf8(Member(File, QStringLiteral("docProps/core.xml")));
    // The creator's name contains markup characters, and the raw part must show them escaped.
    EXPECT_TRUE(Core.contains(QStringLiteral("<dc:creator>Ann &lt;&amp; Bob&gt;</dc:creator>")));
}

TEST_F(XlsxReaders, LibreOfficeOpensWithoutRepair)
{
    KM_REQUIRE_PROGRAM("soffice");
    QTemporaryDir Dir;
    const QString File = Build(Dir);
    // The last argument picks the sheet, counted from 1, since a CSV file can hold just one.
    const QString Csv1 = ConvertWithLibreOffice(File, Dir.filePath(QStringLiteral("csv1")), QStringLiteral("csv"), 1);
    ASSERT_FALSE(Csv1.isEmpty());
    QFile F(Csv1);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QStringList Lines = QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(Lines.size(), 4);
    EXPECT_EQ(Lines[0].trimmed(), QStringLiteral("Name,Amount,When,Ok"));
    EXPECT_TRUE(Lines[1].startsWith(QStringLiteral("a<b & ]]> c"))) << Lines[1].toStdString();
    // The amount may be exported as shown, and is then quoted because of its thousands separator,
    // or as the bare number; either proves that the value was read.
    EXPECT_TRUE(Lines[1].contains(QStringLiteral("\"1,234.50\"")) || Lines[1].contains(QStringLiteral("1234.5")))
        << Lines[1].toStdString();
    EXPECT_TRUE(Lines[1].trimmed().endsWith(QStringLiteral("TRUE"))) << Lines[1].toStdString();
    EXPECT_TRUE(Lines[2].contains(QStringLiteral("_x0041_ literal"))) << Lines[2].toStdString();
    EXPECT_TRUE(Lines[2].contains(QStringLiteral("-42")));
    // The PDF is converted from the whole workbook. "Amount" stands on the first sheet and
    // "second" on the other, so finding both shows that LibreOffice opened the two sheets.
    const QString Pdf = ConvertWithLibreOffice(File, Dir.filePath(QStringLiteral("pdf")), QStringLiteral("pdf"));
    ASSERT_FALSE(Pdf.isEmpty());
    const kmtest::ProcessResult Text = kmtest::RunProcess(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    EXPECT_TRUE(Text.out.contains("Amount"));
    EXPECT_TRUE(Text.out.contains("second"));
}

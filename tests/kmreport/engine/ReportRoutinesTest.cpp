// Engine routines and tables: the version check, version numbers, strings in streams, colour
// texts and the old palette, image types, the fixed fields of non-database sources, expression
// types, conversions, messages, SQL sort orders, Ukrainian dates and the drawing helpers.
#include "ReportTestSupport.h"

#include "kmRtlDateTime.h"
#include "kmRtlErrors.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

using namespace kmReportColor;

// An empty text from RaisedMessage counts as accepted here, so one comparison covers both the
// valid and the refused versions.
TEST(ReportRoutines, EngineVersionCheck)
{
    const std::pair<const char*, bool> Cases[] = {
        {"4.0.2.0", true},    {"10.1.2.3", true},  {"4.0.10.0", false}, {"4.0.2", false}, {".0.2.0", false},
        {"4.0.2.0.1", false}, {"4.0..0", false},   {"", false},         {"4.0.2.00", false}};
    for (const auto& Case : Cases) {
        const char* const Version = Case.first;
        const bool Valid = Case.second;
        SCOPED_TRACE(Version);
        const QString Message = RaisedMessage([&] { CheckReportEngineVersion(QLatin1String(Version)); });
        EXPECT_EQ(Message.isEmpty(), Valid) << Message.toStdString();
    }
    EXPECT_EQ(RaisedMessage([] { CheckReportEngineVersion(QStringLiteral("4.0.10.0")); }),
              QStringLiteral("KMR-10001: Invalid report engine version: 4.0.10.0"));
    // Called without an argument, the check uses its default version, which has to pass its own
    // rule.
    EXPECT_TRUE(RaisedMessage([] { CheckReportEngineVersion(); }).isEmpty());
}

TEST(ReportRoutines, VersionNumbers)
{
    // Packed is read in decimal: the last three digits are the second to fourth parts, and
    // whatever stands before them is the first. 4020 gives 4, 0, 2, 0, and 12999 gives 12, 9, 9,
    // 9, so only the first part can exceed 9.
    struct TCase {
        qint32 Packed;
        qint32 Parts[4];
    };
    for (const TCase& C : {TCase{4020, {4, 0, 2, 0}}, TCase{3035, {3, 0, 3, 5}}, TCase{12999, {12, 9, 9, 9}}}) {
        qint32 Ma, Mi, Re, Bu;
        UnpackEngineVersion(C.Packed, Ma, Mi, Re, Bu);
        EXPECT_EQ((std::array<qint32, 4>{Ma, Mi, Re, Bu}),
                  (std::array<qint32, 4>{C.Parts[0], C.Parts[1], C.Parts[2], C.Parts[3]})) << C.Packed;
    }
    const std::pair<const char*, const char*> Short[] = {
        {"1.2.3.4", "23"}, {"1.5", "5"}, {"2.1.3.4", "2.1.3.4"}, {"1.", ""}};
    for (const auto& [In, Out] : Short)
        EXPECT_EQ(ShortenOldEngineVersion(QLatin1String(In)), QLatin1String(Out)) << In;

}

TEST(ReportRoutines, StreamStringsRoundTripAndRefuseShortStreams)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::ReadWrite);
    // The last character lies outside the 16-bit range and takes two UTF-16 units, so the text
    // counts 10 units although it shows 9 characters.
    const QString Text = QStringLiteral("Grüße € \U0001F600");
    WriteStreamString(Buffer, Text);
    // A string is stored as a 4-byte count followed by two bytes a unit, here 4 + 20 bytes. The
    // count is in units, not bytes, with the low byte first: 10 is 0A 00 00 00.
    EXPECT_EQ(Buffer.size(), 4 + 2 * Text.size());
    EXPECT_EQ(Buffer.data().left(4), QByteArray("\x0a\0\0\0", 4));
    // ReadStreamString gets the count as an argument and reads only the characters, so the caller
    // has to be past the four count bytes first.
    Buffer.seek(4);
    QString Back;
    ReadStreamString(Buffer, 4, qint32(Text.size()), Back);
    EXPECT_EQ(Back, Text);

    // Engines before version 3 wrote 8-bit text in the single-byte code page.
    QBuffer Old;
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows; joined, it would read as the single escape DFe.
    Old.setData(QByteArray("Gr\xFC\xDF" "e", 5));
    Old.open(QIODevice::ReadOnly);
    ReadStreamString(Old, 2, 5, Back);
    EXPECT_EQ(Back, QStringLiteral("Grüße"));

    // Back behind the count, 20 bytes are left, while 1000 units would need 2000.
    Buffer.seek(4);
    EXPECT_FALSE(RaisedMessage([&] { ReadStreamString(Buffer, 4, 1000, Back); }).isEmpty());
    EXPECT_FALSE(RaisedMessage([&] { ReadStreamString(Buffer, 4, -1, Back); }).isEmpty());
    // A damaged count is refused before anything is allocated for it.
    EXPECT_FALSE(RaisedMessage([&] { ReadStreamString(Buffer, 4, 0x7FFFFFFF, Back); }).isEmpty());
    // For engine 2 a character is one byte, so this count is not doubled as it is for 16-bit text,
    // where twice 0x7FFFFFFF no longer fits into 32 signed bits. Both layouts need the refusal.
    EXPECT_FALSE(RaisedMessage([&] { ReadStreamString(Old, 2, 0x7FFFFFFF, Back); }).isEmpty());
}

TEST(ReportRoutines, VariableNames)
{
    // Variables are held as NAME=value lines, and only the part before the equals sign counts as
    // the name; VAR1 is taken although its value is empty.
    const QStringList Variables{QStringLiteral("TOTAL=1"), QStringLiteral("VAR1=")};
    // Surrounding blanks and a leading "variables." are tolerated, but something must follow the
    // prefix. Names already in the list are refused whatever their case, as are underscores, a
    // leading digit and letters beyond ASCII.
    const std::pair<const char*, bool> Valid[] = {
        {"count", true},  {"variables.sum", true}, {" x9 ", true},   {"total", false}, {"TOTAL", false},
        {"a_b", false},   {"9x", false},           {"", false},       {"VARIABLES.", false}, {"ü", false}};
    for (const auto& [Name, Ok] : Valid)
        EXPECT_EQ(IsValidNewVariableName(QLatin1String(Name), Variables), Ok) << Name;
    // Numbering starts at 1 and skips names in use: VAR1 exists, so VAR gives VAR2, while X gives
    // X1.
    EXPECT_EQ(MakeUniqueVariableName(QStringLiteral("VAR"), Variables), QStringLiteral("VAR2"));
    EXPECT_EQ(MakeUniqueVariableName(QStringLiteral("X"), Variables), QStringLiteral("X1"));
    // The prefix is dropped and the name put in upper case. If the result is already taken, as
    // with Total, the name is not numbered itself; a fresh one is built from VAR instead.
    EXPECT_EQ(BeautifyVariableName(QStringLiteral("variables.Net"), Variables), QStringLiteral("NET"));
    EXPECT_EQ(BeautifyVariableName(QStringLiteral("Total"), Variables), QStringLiteral("VAR2"));
}

TEST(ReportRoutines, ColorTexts)
{
    // Blanks and any text before the # are dropped, a missing # is added, and more than six digits
    // are cut. Six characters that are not hex become black, yet shorter texts such as #ABC and
    // #12 stay as they are. A text that starts with = is an expression and must come through
    // untouched.
    const std::pair<const char*, const char*> Normal[] = {
        {"ff 00 00", "#ff0000"}, {"abc#12345678", "#123456"}, {"#", ""},      {"#zzzzzz", "#000000"},
        {"= 'Red'", "= 'Red'"},  {"  ", ""},                   {"#ABC", "#ABC"}, {"#12", "#12"}};
    for (const auto& [In, Out] : Normal)
        EXPECT_EQ(NormalizeColorText(QLatin1String(In)), QLatin1String(Out)) << In;

    // The numeric colour holds red in its lowest byte and blue in its highest, the reverse of the
    // HTML order: FF, 80, 00 becomes 0x0080FF.
    EXPECT_EQ(HtmlToColor(QStringLiteral("#FF8000")), 0x0080FF);
    EXPECT_EQ(HtmlToColor(QStringLiteral("#ff80a0")), 0xA080FF);
    EXPECT_EQ(HtmlToColor(QStringLiteral("x0A0B0C")), 0x0C0B0A) << "the first character is not looked at";
    EXPECT_EQ(HtmlToColor(QStringLiteral(" #0A0B0")), clNone) << "six characters once trimmed";
    // Digits that are not hex raise here, whereas NormalizeColorText above turns them into black;
    // a wrong length only gives clNone.
    EXPECT_THROW(HtmlToColor(QStringLiteral("#12345G")), EConvertError);
    // Blanks inside the text are removed first, leaving #f80. In this short form each digit is
    // doubled to FF, 88, 00, hence 0x0088FF.
    EXPECT_EQ(HtmlToColor(QStringLiteral(" # f 80 ")), 0x0088FF);
    EXPECT_EQ(HtmlToColor(QString()), clNone);
    EXPECT_EQ(ColorToHtml(0x0080FF), QStringLiteral("#FF8000"));
    EXPECT_TRUE(ColorToHtml(clNone).isEmpty());

    // An expression gives a colour only for an object of a report in a preview.
    TKMReport Report;
    TKMTestObject* Obj = AddObject(&Report);
    EXPECT_EQ(ColorTextToColor(QStringLiteral("='#FF0000'"), Obj), clNone);
    EXPECT_EQ(ColorTextToColor(QStringLiteral("#00FF00"), Obj), 0x00FF00);
}

TEST(ReportRoutines, OldPalette)
{
    EXPECT_EQ(ColorIndexToColor(0), 0x000000);
    EXPECT_EQ(ColorIndexToColor(9), 0x0000FF);
    EXPECT_EQ(ColorIndexToColor(21), 0xC0FFFF);
    // Indexes outside the palette, above or below, give black instead of raising.
    EXPECT_EQ(ColorIndexToColor(24), 0x000000);
    EXPECT_EQ(ColorIndexToColor(-1), 0x000000);
    // The way back works only if the entries 1 to 20 are all different, since a repeated colour
    // could return just one of its indexes.
    for (qint32 K = 1; K <= 20; ++K)
        EXPECT_EQ(ColorToColorIndex(ColorIndexToColor(K)), K) << K;
    // This is the colour of entry 21, which the way back does not cover, so it gets the same 0 as
    // a colour that is in no entry.
    EXPECT_EQ(ColorToColorIndex(0xC0FFFF), 0);
    EXPECT_EQ(ColorToColorIndex(0x123456), 0);
}

TEST(ReportRoutines, ImageTypes)
{
    QStringList Names;
    GetImageTypeNames(Names);
    EXPECT_EQ(Names, QStringList({"AutoDetect", "Bitmap", "PNG", "JPEG", "GIF", "Icon", "Metafile"}));
    // A type name is found anywhere in the text and in any case, also with letters after it, as in
    // GIFs. With two names in the text, Bitmap wins over PNG and JPEG over GIF. No name at all
    // means itAutoDetect.
    const std::pair<const char*, TKMImageType> Cases[] = {
        {" PNG ", itPNG},         {"a bitmap or png", itBitmap}, {"Enhanced Metafile", itMetafile},
        {"jpeg/gif", itJPEG},     {"GIFs", itGIF},               {"nothing", itAutoDetect}};
    for (const auto& [Text, Type] : Cases) {
        EXPECT_EQ(StrToImageType(QLatin1String(Text)), Type) << Text;
        EXPECT_EQ(StrToImageType(ImageTypeToStr(Type)), Type) << Text;
    }
    // Lower-case letters are cut up to the first capital; a text without a capital is kept whole
    // instead of becoming empty.
    EXPECT_EQ(StripLowerCasePrefix(QStringLiteral("itAutoDetect")), QStringLiteral("AutoDetect"));
    EXPECT_EQ(StripLowerCasePrefix(QStringLiteral("none")), QStringLiteral("none"));
}

TEST(ReportRoutines, FixedFieldsOfNonDatabaseSources)
{
    // The stale entry shows that the list is replaced, not appended to. The same holds for the
    // database kind below, which must leave the list empty.
    QStringList Names{QStringLiteral("stale")};
    GetReportDataSourceFieldNames(Names, rdstFileSystem);
    EXPECT_EQ(Names, QStringList({"FileFolderMark", "FullPath", "ItemSize", "ItemLastModified", "ItemCreated",
                                  "ItemLastAccessed", "ItemName", "ItemType"}));
    GetDataSourceFieldNames(Names, dstList);
    EXPECT_EQ(Names, QStringList({"ListItem"}));
    GetReportDataSourceFieldNames(Names, rdstDB);
    EXPECT_TRUE(Names.isEmpty());

    struct TCase {
        const char* Field;
        TkmReportDataSourceType Kind;
        TFieldType Type;
        qint32 Size;
    };
    // The type depends on the source kind as well as the field: ItemSize is an integer for files
    // but a string for a list, while its size is 20 in both. Field names match in any case, and a
    // database source gives ftUnknown and -1.
    const TCase Cases[] = {{"itemcreated", rdstFileSystem, ftDateTime, 20}, {"ItemSize", rdstFileSystem, ftInteger, 20},
                           {"FileFolderMark", rdstFileSystem, ftInteger, 255}, {"FullPath", rdstFileSystem, ftString, 255},
                           {"ItemType", rdstFileSystem, ftString, 20},      {"ListItem", rdstTextFile, ftString, 255},
                           {"ItemSize", rdstList, ftString, 20},            {"x", rdstDB, ftUnknown, -1}};
    for (const TCase& C : Cases) {
        EXPECT_EQ(GetReportDataSourceFieldType(QLatin1String(C.Field), C.Kind), C.Type) << C.Field;
        EXPECT_EQ(GetReportDataSourceFieldSize(QLatin1String(C.Field), C.Kind), C.Size) << C.Field;
    }
    EXPECT_EQ(GetDataSourceFieldType(QStringLiteral("ItemLastAccessed"), dstFolderAndFile), ftDateTime);
    EXPECT_EQ(GetDataSourceFieldSize(QStringLiteral("x"), dstFireDAC), -1);

    EXPECT_EQ(DefaultDatasetText(rdstFileSystem),
              QStringLiteral("<Dataset>\r\n  <Source>FILES_AND_FOLDERS</Source>\r\n  <Options>\r\n"
                             "    <FileMask>*.*</FileMask>\r\n    <IncludeReadOnly>1</IncludeReadOnly>\r\n"
                             "    <IncludeHidden>0</IncludeHidden>\r\n    <IncludeSystem>0</IncludeSystem>\r\n"
                             "    <IncludeSubFolders>0</IncludeSubFolders>\r\n  </Options>\r\n</Dataset>"));
    EXPECT_TRUE(DefaultDatasetText(rdstList).isEmpty());
    const std::pair<TKMDataSourceType, TDbEngine> Engines[] = {
        {dstADO, dbtADO}, {dstFireDAC, dbtFireDAC}, {dstInterbase, dbtIB}, {dstBDE, dbtBDE},
        {dstFolderAndFile, dbtFileSystem}, {dstTextFile, dbtUnknown}, {dstList, dbtUnknown}};
    for (const auto& [Kind, Engine] : Engines)
        EXPECT_EQ(DataSourceTypeToDbEngine(Kind), Engine);
}

TEST(ReportRoutines, ExpressionDataTypes)
{
    TKMReport Report;
    Report.ReportOptions()->SetVariables({QStringLiteral("TOTAL=0")});
    // The type is taken from the form of the expression, with blanks and case ignored. The
    // outermost function decides where its result is known: VARIABLES_TOTAL + 1 counts as text,
    // but round around the variable gives ftFloat.
    const std::pair<const char*, TFieldType> Cases[] = {
        {"page_number", ftInteger},
        {" MAX ", ftInteger},
        {"date_time", ftDate},
        {"date", ftDate},
        {"time", ftTime},
        {"", ftString},
        {"add_date_time(date, 1, 'd')", ftString},
        {"add_date_time(x, 1, 'd')", ftDateTime},
        {"file_created('a.txt')", ftDateTime},
        {"12.5 * 2", ftFloat},
        {"dataset_sum(1, 0, 'Price')", ftFloat},
        {"'a text'", ftString},
        {"upper('x')", ftString},
        {"VARIABLES_TOTAL + 1", ftString},
        {"round(VARIABLES_TOTAL)", ftFloat},
    };
    for (const auto& [Expression, Type] : Cases)
        EXPECT_EQ(GetExpressionDataType(QLatin1String(Expression), &Report), Type) << Expression;
}

TEST(ReportRoutines, Conversions)
{
    // The styles are bits: 12 is 8 + 4, strike-out and underline, and 3 is 2 + 1, bold and italic.
    EXPECT_EQ(LabelFontStyleToFontStyles(12), TFontStyles(fsStrikeOut | fsUnderline));
    EXPECT_EQ(LabelFontStyleToFontStyles(3), TFontStyles(fsBold | fsItalic));
    bool L, R, T, B;
    // Left and top together make 5 (4 + 1), right and bottom 10 (8 + 2), so the two calls here use
    // every frame bit once.
    SplitFrameFlags(5, L, R, T, B);
    EXPECT_TRUE(L && !R && T && !B);
    EXPECT_EQ(MakeFrameFlags(false, true, false, true), 10);
    EXPECT_EQ(LabelAlignToAlignment(1), taRightJustify);
    EXPECT_EQ(LabelAlignToAlignment(2), taCenter);
    EXPECT_EQ(LabelAlignToAlignment(7), taLeftJustify);
    EXPECT_EQ(LabelVertAlignToTextLayout(1), tlBottom);
    EXPECT_EQ(LabelVertAlignToTextLayout(2), tlCenter);
    EXPECT_EQ(LabelVertAlignToTextLayout(-1), tlTop);
    // An index with no entry, such as 19 or -4, is passed through as the charset itself.
    const std::pair<qint32, qint32> Charsets[] = {{0, 0}, {3, 77}, {15, 204}, {18, 255}, {19, 19}, {-4, -4}};
    for (const auto& [Index, Charset] : Charsets)
        EXPECT_EQ(CharsetIndexToCharset(Index), Charset) << Index;
    const std::tuple<qint32, TDuplexMode, const char*> Duplex[] = {
        {0, dpmNone, ""}, {1, dpmSimplex, "Simplex"}, {2, dpmHorz, "Horizontal"}, {3, dpmVert, "Vertical"},
        {4, dpmNone, ""}};
    for (const auto& [N, Mode, Name] : Duplex) {
        EXPECT_EQ(IntToDuplexMode(N), Mode);
        EXPECT_EQ(DuplexModeName(N), QLatin1String(Name));
    }
    EXPECT_EQ(DuplexModeToInt(dpmVert), 3);
    // BandIndexToPosition has to be the inverse of ReportDesignOrder, which also requires that no
    // band stands in that table twice.
    for (qint32 Pos = 0; Pos < ReportBandCount; ++Pos)
        EXPECT_EQ(BandIndexToPosition(ReportDesignOrder[size_t(Pos)]), Pos);
    // The loop above would still pass if the table and the function were reordered together; these
    // two values pin actual positions.
    EXPECT_EQ(BandIndexToPosition(4), 6);
    EXPECT_EQ(BandIndexToPosition(13), 0);
}

TEST(ReportRoutines, MessagesNameTheirObject)
{
    TKMReport Report;
    TKMTestObject* Obj = AddObject(&Report);
    Obj->SetName(QStringLiteral("Total"));
    EXPECT_EQ(AddObjectNameToMessage(QStringLiteral("bad"), Obj, &Report), QStringLiteral("Total:\r\nbad"));
    // When the report itself is the object, the message names its grouping expression as the place
    // of the error.
    EXPECT_EQ(AddObjectNameToMessage(QStringLiteral("bad"), &Report, &Report),
              QStringLiteral("Report.Grouping Expression:\r\nbad"));
    EXPECT_EQ(AddObjectNameToMessage(QStringLiteral("bad"), nullptr, &Report), QStringLiteral("bad"));
    Obj->SetName(QString());
    EXPECT_EQ(AddObjectNameToMessage(QStringLiteral("bad"), Obj, &Report), QStringLiteral("bad"));
}

TEST(ReportRoutines, SortOrderReplacesTheOuterOrderBy)
{
    // Only the order by at the outer level is replaced; the one inside the parentheses belongs to
    // the subquery and stays. The new clause goes on its own line after CR LF, and a blank order
    // just removes the old one.
    const std::tuple<const char*, const char*, const char*> Cases[] = {
        {"select * from t order by a", "b desc", "select * from t\r\norder by b desc"},
        {"select * from t", "b", "select * from t\r\norder by b"},
        {"select * from t order by a", "  ", "select * from t"},
        {"select * from (select x from t order by x) q", "x", "select * from (select x from t order by x) q\r\norder by x"},
    };
    for (const auto& [SQL, Order, Result] : Cases)
        EXPECT_EQ(ReplaceSQLOrderBy(QLatin1String(SQL), QLatin1String(Order)), QLatin1String(Result)) << SQL;
    // A row limit stays behind the new order, so that the same rows come back.
    const QString Limited = ReplaceSQLOrderBy(QStringLiteral("select * from t order by a limit 5"), QStringLiteral("b"));
    EXPECT_TRUE(Limited.startsWith(QStringLiteral("select * from t\r\norder by b"))) << Limited.toStdString();
    EXPECT_TRUE(Limited.endsWith(QStringLiteral("limit 5"))) << Limited.toStdString();
    EXPECT_TRUE(ReplaceSQLOrderBy(QStringLiteral("select * from t order by a limit 5"), QString())
                    .endsWith(QStringLiteral("limit 5")));
}

TEST(ReportRoutines, UkrainianMonthNames)
{
    const TDateTime Day = EncodeDate(2024, 3, 8);
    // The language mark is matched in any case and does not appear in the result. The month takes
    // the genitive form used after a day number.
    EXPECT_EQ(FormatDateTimeUkrainian(QStringLiteral("{uk-UA}d mmmm yyyy"), Day), QStringLiteral("8 березня 2024"));
    EXPECT_EQ(FormatDateTimeUkrainian(QStringLiteral("{UK-ua}dd mmmm"), EncodeDate(2024, 11, 1)),
              QStringLiteral("01 листопада"));
    // Nothing of it stays in the program's settings.
    EXPECT_NE(UserFormatSettings().LongMonthNames[2], QStringLiteral("березня"));
}

// The pixels a drawing routine leaves on a white image.
QImage Drawn(const std::function<void(QPainter&)>& Draw, int W = 26, int H = 26)
{
    QImage Image(W, H, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so without the fill the checks for untouched places
    // would mean nothing.
    Image.fill(Qt::white);
    QPainter P(&Image);
    Draw(P);
    return Image;
}

bool IsBlack(const QImage& I, int X, int Y)
{
    // The comparison is exact: a grey pixel from a smoothed edge does not count as black.
    return I.pixelColor(X, Y) == QColor(Qt::black);
}

TEST(ReportRoutines, CheckMarkDrawing)
{
    // 26 pixels: b = 2, the box from (2,2) to (23,23), the mark within (6,6)..(20,20).
    const QImage Unchecked = Drawn([](QPainter& P) { DrawCheckMark(P, QRect(0, 0, 26, 26), false, false, QString(), nullptr); });
    EXPECT_TRUE(IsBlack(Unchecked, 2, 2));
    EXPECT_TRUE(IsBlack(Unchecked, 23, 23));
    EXPECT_TRUE(IsBlack(Unchecked, 2, 12));
    // This pixel and (1, 1) lie just outside two opposite corners of the outline, so a box shifted
    // or enlarged by one pixel fails here.
    EXPECT_FALSE(IsBlack(Unchecked, 24, 24));
    EXPECT_FALSE(IsBlack(Unchecked, 1, 1));
    EXPECT_FALSE(IsBlack(Unchecked, 12, 12));
    const QImage Checked = Drawn([](QPainter& P) { DrawCheckMark(P, QRect(0, 0, 26, 26), true, false, QString(), nullptr); });
    EXPECT_TRUE(IsBlack(Checked, 10, 16));   // the stroke near the bottom of the tick
    EXPECT_TRUE(IsBlack(Checked, 17, 8));    // the long stroke near the top right
    EXPECT_FALSE(IsBlack(Checked, 8, 8));    // above the short stroke
    // With Transparent the box takes the colour text and the rest of the rectangle is left.
    const QImage Coloured = Drawn([](QPainter& P) {
        // The blue ground tells pixels that were left alone from pixels painted white.
        P.fillRect(0, 0, 26, 26, Qt::blue);
        DrawCheckMark(P, QRect(0, 0, 26, 26), false, true, QStringLiteral("#FF0000"), nullptr);
    });
    EXPECT_EQ(Coloured.pixelColor(12, 12), QColor(Qt::red));
    EXPECT_EQ(Coloured.pixelColor(0, 0), QColor(Qt::blue));
}

TEST(ReportRoutines, SelectionFrameDrawing)
{
    // The rectangle covers columns 2 to 21 and rows 2 to 11, so (21, 11) is its last pixel and
    // (22, 12) lies outside. 0x0000FF is red, as the low byte holds red.
    const QImage Outline = Drawn([](QPainter& P) { DrawSelectionFrame(P, QRect(2, 2, 20, 10), 0x0000FF, false); });
    EXPECT_EQ(Outline.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(Outline.pixelColor(21, 11), QColor(Qt::red));
    EXPECT_EQ(Outline.pixelColor(22, 12), QColor(Qt::white));
    EXPECT_EQ(Outline.pixelColor(10, 6), QColor(Qt::white));
    const QImage Corners = Drawn([](QPainter& P) { DrawSelectionFrame(P, QRect(2, 2, 20, 10), 0x0000FF, true); });
    // Top left: three pixels down and four across; the middle of an edge stays empty.
    for (QPoint P : {QPoint(2, 2), QPoint(2, 4), QPoint(5, 2), QPoint(21, 2), QPoint(18, 2), QPoint(21, 11),
                     QPoint(18, 11), QPoint(2, 11), QPoint(5, 11)})
        EXPECT_EQ(Corners.pixelColor(P), QColor(Qt::red)) << P.x() << "," << P.y();
    // These are gaps: (6, 2) comes right after the four columns 2 to 5, and (2, 7) is below the
    // three rows 2 to 4.
    for (QPoint P : {QPoint(12, 2), QPoint(2, 7), QPoint(6, 2), QPoint(12, 11)})
        EXPECT_EQ(Corners.pixelColor(P), QColor(Qt::white)) << P.x() << "," << P.y();
}

} // namespace

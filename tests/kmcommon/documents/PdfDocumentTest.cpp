// The PDF writer's file structure, read back byte by byte: object numbers, page dictionaries,
// the cross-reference table, content operators, numbers, names, strings, fonts, links and the
// layout of text boxes.
#include "PdfTestSupport.h"

#include "kmException.h"
#include "kmPDFFontFile.h"

#include <QRegularExpression>

#include <zlib.h>

namespace {

using pdftest::WriteDoc;

// Offsets of "N 0 obj" lines, in file order.
QList<std::pair<int, qsizetype>> ObjectOrder(const QByteArray& Pdf)
{
    // Matches on a text copy of the file and keeps the position of each number, so callers can
    // compare both the numbering and the order in which objects were written.
    QList<std::pair<int, qsizetype>> Objects;
    // An object header counts at the start of the file or right after a line end, so "1 0 obj" is
    // not found inside "11 0 obj". A match also consumes its closing line end, so two headers in a
    // row would give one hit; an object's body always has to lie between them.
    static const QRegularExpression Re(QStringLiteral("(?:^|\\r\\n)(\\d+) 0 obj\\r\\n"));
    // Latin-1 maps each byte to one character, so positions in Text are byte offsets in the file
    // even where the data is binary. UTF-8 decoding would shift them.
    const QString Text = QString::fromLatin1(Pdf);
    auto It = Re.globalMatch(Text);
    while (It.hasNext()) {
        const auto M = It.next();
        // The start of group 1 is the first digit, past the line end the match may begin with.
        // That is the offset a cross-reference entry has to hold.
        Objects.append({M.captured(1).toInt(), M.capturedStart(1)});
    }
    return Objects;
}

// The content stream of an uncompressed document's page (1-based), between "stream" and
// "endstream".
QByteArray PageContent(const QByteArray& Pdf, int Page)
{
    // Finds the page by counting "/Contents " keys, which works as long as page dictionaries are
    // in page order and no earlier text holds that key. It then follows the reference to the
    // stream object. With fewer pages than asked for, the result is empty.
    qsizetype From = 0;
    for (int P = 0; P < Page; ++P) {
        From = Pdf.indexOf("/Contents ", From);
        if (From < 0)
            return {};
        // Steps over the 10 characters of "/Contents ", so the next round finds the next page, and
        // after the last round From is at the object number.
        From += 10;
    }
    // Twelve bytes are enough for the number and the space after it: "8 0 R\r\n/Reso" splits to
    // "8" first.
    const int No = Pdf.mid(From, 12).split(' ').first().toInt();
    // The leading line end keeps object 8 from matching inside "18 0 obj".
    const qsizetype Obj = Pdf.indexOf("\r\n" + QByteArray::number(No) + " 0 obj\r\n");
    const qsizetype Start = Pdf.indexOf("stream\r\n", Obj) + 8;
    const qsizetype End = Pdf.indexOf("endstream", Start);
    // The slice still has the line end that stands before "endstream"; comparisons with inflated
    // data must allow for it.
    return Pdf.mid(Start, End - Start);
}

// The text-showing lines of a content stream, in drawing order. Splitting at "\n" leaves a "\r" on
// each line, which trimmed() removes before and after the test for " Tj".
QByteArrayList TjLines(const QByteArray& Content)
{
    QByteArrayList Out;
    for (const QByteArray& L : Content.split('\n'))
        if (L.trimmed().endsWith(" Tj"))
            Out.append(L.trimmed());
    return Out;
}

// Runs F and returns the message of the Exception it throws. An empty result means that nothing
// was thrown, or that the message was empty; exceptions of other types pass through and fail the
// test.
QString Raised(const std::function<void()>& F)
{
    try {
        F();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QString();
}

// With no fonts or links, one page takes three numbers: 4 for its dictionary, then 5 and 6. The
// catalog, the information dictionary and the page tree hold 1 to 3.
TEST(PdfDocument, EmptyPageDocumentNumbersItsObjectsAndListsThemInTheTable)
{
    const QByteArray Pdf = WriteDoc(false, false, nullptr, [](TkmPDFDocument& D) {
        D.WritePageHeader();
        D.WritePageFooter();
    });
    ASSERT_TRUE(Pdf.startsWith("%PDF-1.2\r\n1 0 obj\r\n<< /Type /Catalog\r\n/Pages 3 0 R\r\n"));
    QList<int> Order;
    for (const auto& [No, Pos] : ObjectOrder(Pdf))
        Order.append(No);
    // The page tree has the reserved number 3, because the catalog and each page refer to it
    // early, but it is written last, when its /Kids and /Count are known.
    EXPECT_EQ(Order, QList<int>({1, 2, 4, 5, 6, 3}));
    EXPECT_TRUE(Pdf.contains("/Font <<  >>\r\n/ProcSet [ /PDF /Text ]\r\n"));
    // The key is absent when the document has no links at all; once a link is registered, a page
    // without one gets an empty array instead.
    EXPECT_FALSE(Pdf.contains("/Annots"));
    EXPECT_TRUE(Pdf.contains("/Kids [ 4 0 R ]\r\n/Count 1\r\n"));

    // The table: "0 7", then six entries of exactly 20 bytes, each pointing at its object.
    const qsizetype X = Pdf.lastIndexOf("\r\nxref\r\n") + 2;
    ASSERT_GT(X, 0);
    EXPECT_TRUE(Pdf.mid(X).startsWith("xref\r\n0 7\r\n0000000000 65535 f\r\n"));
    // Skips "xref\r\n" (6 bytes), "0 7\r\n" (5) and the free entry for object 0 (20), which leaves
    // First at the entry of object 1.
    const qsizetype First = X + 6 + 5 + 20;
    for (int No = 1; No <= 6; ++No) {
        const QByteArray Entry = Pdf.mid(First + (No - 1) * 20, 20);
        ASSERT_TRUE(Entry.endsWith(" 00000 n\r\n")) << Entry.constData();
        // The first ten characters of an entry are the zero-padded byte offset, counted from the
        // start of the file.
        const qsizetype Offset = Entry.left(10).toLongLong();
        EXPECT_TRUE(Pdf.mid(Offset).startsWith(QByteArray::number(No) + " 0 obj\r\n")) << No;
    }
    // The trailer must follow the sixth entry directly. /Size is 7 because it counts entry 0 too,
    // and the number after "startxref" must be the offset of the table found above.
    EXPECT_TRUE(Pdf.mid(First + 6 * 20).startsWith("trailer\r\n<< /Root 1 0 R\r\n/Info 2 0 R\r\n/Size 7\r\n>>\r\nstartxref\r\n" +
                                                    QByteArray::number(X) + "\r\n%%EOF\r\n"));
    EXPECT_TRUE(Pdf.endsWith("%%EOF\r\n"));
}

// Registered objects get their numbers before any page does: fonts 4 and 5, link 6, then three
// numbers for each page. Pages can thus refer to fonts and links that are written later in the
// file.
TEST(PdfDocument, FontsAndLinksTakeTheNumbersAfterThePageTree)
{
    const QByteArray Pdf = WriteDoc(
        false, false,
        [](TkmPDFDocument& D) {
            D.CheckAddFont(QStringLiteral("Arial"), false, false);
            D.CheckAddFont(QStringLiteral("Courier New"), true, false);
            // The last argument is the page the link belongs to, here the second, so the first
            // page's /Annots must stay empty.
            D.CheckAddHyperlink(QStringLiteral("https://example.com/"), {10, 10, 50, 20}, 2);
        },
        [](TkmPDFDocument& D) {
            D.WritePageHeader();
            D.WritePageHeader();   // closes the first page
        });
    const auto Objects = ObjectOrder(Pdf);
    ASSERT_GE(Objects.size(), 3);
    // Index 2 is the third object in the file. After objects 1 and 2 comes page object 7, so
    // objects 4 to 6 are numbered ahead of it but written behind it.
    EXPECT_EQ(Objects[2].first, 7);   // the first page
    EXPECT_TRUE(Pdf.contains("7 0 obj\r\n<< /Type /Page\r\n/Parent 3 0 R\r\n/MediaBox [0 0 595 842]\r\n"
                             "/Contents 8 0 R\r\n/Resources 9 0 R\r\n/Annots []\r\n>>"));
    EXPECT_TRUE(Pdf.contains("10 0 obj\r\n<< /Type /Page\r\n/Parent 3 0 R\r\n/MediaBox [0 0 595 842]\r\n"
                             "/Contents 11 0 R\r\n/Resources 12 0 R\r\n/Annots [6 0 R]\r\n>>"));
    // Resource names count from F0 in order of registration and point at the fonts' reserved
    // object numbers.
    EXPECT_TRUE(Pdf.contains("/Font << /F0 4 0 R /F1 5 0 R >>"));
    EXPECT_TRUE(Pdf.contains("4 0 obj\r\n<< /Type /Font\r\n/Subtype /Type1\r\n/BaseFont /Helvetica\r\n/Encoding /WinAnsiEncoding\r\n>>"));
    EXPECT_TRUE(Pdf.contains("5 0 obj\r\n<< /Type /Font\r\n/Subtype /Type1\r\n/BaseFont /Courier-Bold\r\n"));
    EXPECT_TRUE(Pdf.contains("6 0 obj\r\n<< /Type /Annot\r\n/Subtype /Link\r\n/Rect [ 10.00 10.00 50.00 20.00 ]\r\n"
                             "/A << /Type /Action /S /URI /URI (https://example.com/) >>\r\n>>"));
    // Three fixed objects, two fonts, one link and two pages of three objects make 12; entry 0
    // brings the size to 13.
    EXPECT_TRUE(Pdf.contains("/Size 13\r\n"));
}

// Pages take the numbers that follow the registered fonts and links, so a font or link added once
// a page has begun would have no number left in its range.
TEST(PdfDocument, RegistrationAfterTheFirstPageIsRefused)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    TkmPDFDocument Doc(&Buffer);
    Doc.WriteHeader(false, false, 842, 595, 0, 0, 0, 0, {}, {}, {}, {});
    Doc.WritePageHeader();
    EXPECT_FALSE(Raised([&] { Doc.CheckAddFont(QStringLiteral("Arial"), false, false); }).isEmpty());
    EXPECT_FALSE(Raised([&] { Doc.AddHyperlink(QStringLiteral("http://a/"), {}, 1); }).isEmpty());
    Doc.WritePageFooter();
    // After the page footer no content stream is open, so a drawing line has nowhere to go and
    // must raise.
    EXPECT_FALSE(Raised([&] { Doc.Stream_WriteLine("0 0 m"); }).isEmpty());
}

TEST(PdfDocument, CompressedPageContentIsDeflatedWithItsLength)
{
    const QByteArray Pdf = WriteDoc(true, false, nullptr, [](TkmPDFDocument& D) {
        D.WritePageHeader();
        D.Stream_SetFillColor(0x0000FF);   // pure red
        D.Stream_SetLineWidth(0.5);
        // 20.125 is exact in binary, so it is a true tie: the expected 20.13 shows that ties round
        // away from zero, where rounding to even would give 20.12.
        D.Stream_Rectangle(10, 20.125, 30.5, -4);
    });
    const qsizetype Dict = Pdf.indexOf("/Filter /FlateDecode\r\n>>\r\nstream\r\n");
    ASSERT_GT(Dict, 0);
    const qsizetype LenPos = Pdf.lastIndexOf("/Length ", Dict);
    // The digits begin 8 bytes after LenPos and end 2 bytes before Dict, at the line end, which
    // leaves Dict - LenPos - 10 characters.
    const int Len = Pdf.mid(LenPos + 8, Dict - LenPos - 10).toInt();
    const qsizetype Data = Dict + QByteArray("/Filter /FlateDecode\r\n>>\r\nstream\r\n").size();
    // The line end before "endstream" comes after Len bytes, so /Length must not count it.
    EXPECT_TRUE(Pdf.mid(Data + Len).startsWith("\r\nendstream\r\n"));
    QByteArray Plain(4096, '\0');
    // Holds the buffer's capacity on entry to uncompress and the size of the inflated data on
    // return; the truncate below relies on that.
    uLongf PlainLen = uLongf(Plain.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(Plain.data()), &PlainLen,
                         reinterpret_cast<const Bytef*>(Pdf.constData() + Data), uLong(Len)),
              Z_OK);
    Plain.truncate(qsizetype(PlainLen));
    EXPECT_EQ(Plain, QByteArray("1 0 0 rg\r\n0.50 w\r\n10.00 20.13 30.50 -4.00 re\r\n"));
}

// Pages are deflated a few at a time on workers while the next ones are made, and whatever the
// document writes meanwhile (an image between pages, the page tree, embedded fonts) waits
// behind them. The compressed file must be the plain one with each stream deflated: the same
// objects in the same order, every table entry at its object, each page's contents inflating
// to the plain page's.
TEST(PdfDocument, PagesDeflatedBehindTheDocumentKeepTheirOrderAndOffsets)
{
    constexpr int PageCount = 9;
    auto Write = [](bool Compress) {
        return WriteDoc(
            Compress, true,
            [](TkmPDFDocument& D) {
                D.CheckAddFont(QStringLiteral("Arial"), false, false);
                D.CheckAddHyperlink(QStringLiteral("https://example.com/"), {10, 10, 50, 20}, 6);
            },
            [](TkmPDFDocument& D) {
                for (int Page = 1; Page <= PageCount; ++Page) {
                    // Adds the image between the fourth and fifth pages, so its object has to be
                    // placed after pages that may still be waiting for their deflated data.
                    if (Page == 5) {
                        QImage Dot(4, 3, QImage::Format_RGB32);
                        Dot.fill(0x336699);
                        D.AddXObject(1, 0, 0, Dot);
                    }
                    D.WritePageHeader();
                    TStringArray Rest;
                    // Declared anew for each page, because WriteTextBox takes the rectangle by
                    // reference and may change it.
                    TRectF R{72, 780, 520, 680};
                    // Pages of different lengths, so that their streams end at different offsets.
                    D.WriteTextBox(QStringLiteral("Page %1 ").arg(Page).repeated(Page * 7) + QStringLiteral("Grüße €"), false,
                                   QStringLiteral("F0"), 10, 0, taLeftJustify, tlTop, true, false, {}, R, Rest);
                    D.WritePageFooter();
                }
            });
    };
    // Both documents come from the same calls and differ in compression alone, so object order and
    // page contents can be compared one to one.
    const QByteArray Plain = Write(false);
    const QByteArray Packed = Write(true);

    QList<int> PlainOrder, PackedOrder;
    for (const auto& [No, Pos] : ObjectOrder(Plain))
        PlainOrder.append(No);
    const auto PackedObjects = ObjectOrder(Packed);
    for (const auto& [No, Pos] : PackedObjects)
        PackedOrder.append(No);
    EXPECT_EQ(PackedOrder, PlainOrder);

    // Every entry of the table points at its own object.
    const qsizetype X = Packed.lastIndexOf("\r\nxref\r\n") + 2;
    // A failed search gives -1 + 2 = 1, so the bound of 2 tells a missing table from a found one.
    ASSERT_GT(X, 2);
    // X + 8 is past "xref\r\n" and "0 ", at the entry count; cutting at "\r" leaves its digits.
    const int Size = Packed.mid(X + 8, 12).split(' ').last().split('\r').first().toInt();
    // The table has one entry more than there are objects, the free entry 0.
    ASSERT_EQ(Size, PackedObjects.size() + 1);
    const qsizetype First = Packed.indexOf("0000000000 65535 f\r\n", X) + 20;
    for (int No = 1; No < Size; ++No) {
        const qsizetype Offset = Packed.mid(First + (No - 1) * 20, 10).toLongLong();
        EXPECT_TRUE(Packed.mid(Offset).startsWith(QByteArray::number(No) + " 0 obj\r\n")) << No;
    }
    EXPECT_TRUE(Packed.endsWith("startxref\r\n" + QByteArray::number(X) + "\r\n%%EOF\r\n"));

    // Each page's contents, by the page's own /Contents reference and stream length.
    for (int Page = 1; Page <= PageCount; ++Page) {
        qsizetype From = 0;
        for (int P = 0; P < Page; ++P)
            From = Packed.indexOf("/Contents ", From) + 10;
        const int No = Packed.mid(From, 12).split(' ').first().toInt();
        const qsizetype Obj = Packed.indexOf("\r\n" + QByteArray::number(No) + " 0 obj\r\n<<\r\n/Length ") + 2;
        ASSERT_GT(Obj, 2) << Page;
        const qsizetype LenAt = Packed.indexOf("/Length ", Obj) + 8;
        const int Len = Packed.mid(LenAt, 12).split('\r').first().toInt();
        // ">>\r\nstream\r\n" is 12 bytes long, so Data is the first deflated byte.
        const qsizetype Data = Packed.indexOf(">>\r\nstream\r\n", Obj) + 12;
        EXPECT_TRUE(Packed.mid(Data + Len).startsWith("\r\nendstream\r\nendobj\r\n")) << Page;
        // The page text grows with the page number; 65536 bytes must hold the longest page, or
        // uncompress returns Z_BUF_ERROR.
        QByteArray Inflated(1 << 16, '\0');
        uLongf InflatedLen = uLongf(Inflated.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(Inflated.data()), &InflatedLen,
                             reinterpret_cast<const Bytef*>(Packed.constData() + Data), uLong(Len)),
                  Z_OK)
            << Page;
        Inflated.truncate(qsizetype(InflatedLen));
        // The plain stream's data ends with the line end that comes before "endstream".
        EXPECT_TRUE(Inflated.contains("Tj")) << Page;
        // Each page repeats its own number a different number of times, so swapped or mixed-up
        // page streams fail here even if every one of them inflates.
        EXPECT_EQ(Inflated + "\r\n", PageContent(Plain, Page)) << Page;
    }
}

TEST(PdfDocument, NumbersNamesAndStrings)
{
    // At most two decimals, with trailing zeros dropped: 128 / 255 is 0.50196, which rounds to
    // 0.50 and is written "0.5".
    const std::pair<double, const char*> Short[] = {
        {0, "0"}, {1, "1"}, {128.0 / 255, "0.5"}, {0.125, "0.13"}, {2.5, "2.5"}, {-1, "-1"}};
    for (const auto& [V, Text] : Short)
        EXPECT_EQ(TkmPDFDocument::PdfNumberText(V), QByteArray(Text)) << V;
    // Two fixed decimals. A value that rounds to zero loses its minus sign, and 1e300 is limited
    // to 1e13 and written in plain digits, since PDF numbers have no exponent form.
    const std::pair<double, const char*> Fixed[] = {
        {0, "0.00"}, {0.5, "0.50"}, {-0.004, "0.00"}, {-12.345678, "-12.35"}, {595, "595.00"}, {1e300, "10000000000000.00"}};
    for (const auto& [V, Text] : Fixed)
        EXPECT_EQ(TkmPDFDocument::PdfFixed2(V), QByteArray(Text)) << V;

    EXPECT_EQ(TkmPDFDocument::ColorToPdfRGB(0x0000FF), QByteArray("1 0 0"));
    // The lowest byte is red and the highest blue: 0x804020 gives red 0x20 = 32 / 255 = 0.13,
    // green 0x40 = 0.25 and blue 0x80 = 0.5.
    EXPECT_EQ(TkmPDFDocument::ColorToPdfRGB(0x804020), QByteArray("0.13 0.25 0.5"));
    EXPECT_EQ(TkmPDFDocument::EscapeText("a(b)\\c\td"), QByteArray("a\\(b\\)\\\\c\\td"));
    EXPECT_EQ(TkmPDFDocument::PdfTextString(QStringLiteral("A (b) \\ <<")), QByteArray("(A \\(b\\) \\\\ <<)"));
    // One character outside ASCII turns the whole string into UTF-16BE hex digits behind the byte
    // order mark FEFF. The parenthesis then becomes 0029 and needs no escape.
    EXPECT_EQ(TkmPDFDocument::PdfTextString(QStringLiteral("Ü)")), QByteArray("<FEFF00DC0029>"));
    // A control character also selects the hex form, although the text is plain ASCII.
    EXPECT_EQ(TkmPDFDocument::PdfTextString(QStringLiteral("a\nb")), QByteArray("<FEFF0061000A0062>"));
    // In a name, spaces, delimiters and "#" itself are written as "#" and two hex digits, because
    // they would otherwise end the name or be read as an escape.
    EXPECT_EQ(TkmPDFDocument::PdfName(QStringLiteral("Times New Roman/(x)#")),
              QByteArray("Times#20New#20Roman#2F#28x#29#23"));
}

TEST(PdfDocument, StandardFontNamesAndRegistration)
{
    // Names are compared whole and without regard to case: "courier" is recognised, while "Times"
    // and "Courierx" fall back to Helvetica. Bold and italic choose the variant in either case.
    const struct {
        const char* Name;
        bool Bold, Italic;
        const char* Std;
    } Cases[] = {
        {"Courier New", true, false, "Courier-Bold"},     {"courier", false, true, "Courier-Oblique"},
        {"Times New Roman", false, true, "Times-Italic"}, {"Times New Roman", false, false, "Times-Roman"},
        {"Times", false, false, "Helvetica"},             {"Arial", true, true, "Helvetica-BoldOblique"},
        {"Courierx", false, false, "Helvetica"},          {"Times New Roman", true, true, "Times-BoldItalic"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TkmPDFDocument::PDFFontName(QLatin1String(C.Name), C.Bold, C.Italic), QLatin1String(C.Std)) << C.Name;
    EXPECT_FLOAT_EQ(TkmPDFDocument::PDFTextLenCoef(QStringLiteral("Times-Bold"), true, false), float(double(2.32f) / 1.06));
    EXPECT_FLOAT_EQ(TkmPDFDocument::PDFTextLenCoef(QStringLiteral("Helvetica-Oblique"), false, true), 2.14f);

    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    TkmPDFDocument Doc(&Buffer);
    EXPECT_EQ(Doc.PDFFontInternalName(QStringLiteral("Arial"), false, false), QStringLiteral("F0"));
    EXPECT_EQ(Doc.CheckAddFont(QStringLiteral("Arial"), false, false), QStringLiteral("F0"));
    // Registering the same family and style again returns the existing name and does not use up a
    // number, so Tahoma below gets F1.
    EXPECT_EQ(Doc.CheckAddFont(QStringLiteral("Arial"), false, false), QStringLiteral("F0"));
    EXPECT_EQ(Doc.CheckAddFont(QStringLiteral("Tahoma"), false, false), QStringLiteral("F1"));
    EXPECT_EQ(Doc.CheckAddFont(QStringLiteral("Arial"), true, false), QStringLiteral("F2"));
    // A family that was not registered still resolves to a registered name: bold Verdana gives F2,
    // which is the bold Arial.
    EXPECT_EQ(Doc.PDFFontInternalName(QStringLiteral("Verdana"), true, false), QStringLiteral("F2"));
}

TEST(PdfDocument, LinksAreKeptOnceAndOnlyForWebMailAndFileAddresses)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    TkmPDFDocument Doc(&Buffer);
    const TRectF R{1, 2, 3, 4};
    EXPECT_EQ(Doc.CheckAddHyperlink(QStringLiteral("HTTP://Example.com/A"), R, 1), QStringLiteral("HTTP://Example.com/A"));
    // A link is a duplicate when address, rectangle and page all agree, with the address compared
    // without regard to case. The empty result reports that it was not added; the next two calls
    // change the page and then the rectangle, and are kept.
    EXPECT_EQ(Doc.CheckAddHyperlink(QStringLiteral("http://example.com/a"), R, 1), QString());
    EXPECT_FALSE(Doc.CheckAddHyperlink(QStringLiteral("http://example.com/a"), R, 2).isEmpty());
    EXPECT_FALSE(Doc.CheckAddHyperlink(QStringLiteral("http://example.com/a"), {1, 2, 3, 5}, 1).isEmpty());
    for (const char* Address : {"mailto:someone@example.com", "file:///tmp/report.pdf", "https://example.com/?q=(1)"})
        EXPECT_FALSE(Doc.CheckAddHyperlink(QLatin1String(Address), R, 1).isEmpty()) << Address;
    for (const char* Address : {"javascript:app.alert(1)", "www.example.com", "", "launch:/bin/sh", "data:text/html,x"})
        EXPECT_TRUE(Doc.CheckAddHyperlink(QLatin1String(Address), R, 1).isEmpty()) << Address;
    // Three links to the same address that differ in page or rectangle, plus the mailto, file and
    // https ones, make 6. Refused and duplicate calls leave no entry.
    EXPECT_EQ(Doc.Hyperlinks().size(), 6);
}

// The Helvetica coefficient in a 100-point box at 10 points: 20 characters a line, 18 when the
// text is all capitals and no number.
TEST(PdfDocument, TextBoxBreaksLinesByTheFontsCharacterEstimate)
{
    TStringArray Rest;
    const QByteArray Pdf = WriteDoc(
        false, false, [](TkmPDFDocument& D) { D.CheckAddFont(QStringLiteral("Arial"), false, false); },
        [&](TkmPDFDocument& D) {
            D.WritePageHeader();
            for (const QString& Text : {QString(50, u'a'), QString(50, u'A'), QStringLiteral("1E5")}) {
                TRectF R{100, 700, 200, 600};
                D.WriteTextBox(Text, false, QStringLiteral("F0"), 10, 0, taLeftJustify, tlTop, true, false, {}, R, Rest);
            }
        });
    const QByteArrayList Tj = TjLines(PageContent(Pdf, 1));
    // The 50 small letters break into 20 + 20 + 10 and the 50 capitals into 18 + 18 + 14, three
    // lines each; "1E5" adds the seventh.
    ASSERT_EQ(Tj.size(), 7);
    EXPECT_EQ(Tj[0], "(" + QByteArray(20, 'a') + ") Tj");
    EXPECT_EQ(Tj[2], "(" + QByteArray(10, 'a') + ") Tj");
    EXPECT_EQ(Tj[3], "(" + QByteArray(18, 'A') + ") Tj");
    EXPECT_EQ(Tj[5], "(" + QByteArray(14, 'A') + ") Tj");
    EXPECT_EQ(Tj[6], "(1E5) Tj");
    const QByteArray Content = PageContent(Pdf, 1);
    // The first line is placed at the box's left edge and one point above its top; each later line
    // moves down by 11 points with TD.
    EXPECT_TRUE(Content.contains("q\r\n0 0 0 rg\r\nBT\r\n/F0 10 Tf\r\n100.00 701.00 Td\r\n"));
    EXPECT_TRUE(Content.contains("0.00 -11 TD\r\n"));
    EXPECT_TRUE(Rest.isEmpty());
}

TEST(PdfDocument, TextBoxLayoutAndLinesCarriedToTheNextPage)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    TkmPDFDocument Doc(&Buffer);
    Doc.CheckAddFont(QStringLiteral("Arial"), false, false);
    Doc.WriteHeader(false, false, 842, 595, 36, 36, 36, 36, {}, {}, {}, {});
    Doc.WritePageHeader();

    // Three lines of 11 points each, computed only.
    TStringArray Rest;
    TRectF R{100, 500, 300, 400};
    Doc.WriteTextBox(QStringLiteral("one\ntwo\nthree"), true, QStringLiteral("F0"), 10, 0, taLeftJustify,
                     tlTop, true, false, {}, R, Rest);
    EXPECT_DOUBLE_EQ(R.Bottom - R.Top, 33);
    // The computing call has changed R to fit the text, so the box is set up again before the next
    // call.
    R = {100, 500, 300, 400};
    Doc.WriteTextBox(QStringLiteral("one\ntwo\nthree"), true, QStringLiteral("F0"), 10, 0, taLeftJustify,
                     tlBottom, true, false, {}, R, Rest);
    // Bottom layout keeps the lower edge at 400 and moves the top to 400 + 3 * 11 = 433.
    EXPECT_DOUBLE_EQ(R.Top, 433);

    // Near the bottom margin only MaxLines lines are drawn: (60 - 36) div 11 + 2 = 4.
    R = {100, 60, 300, 0};
    Doc.WriteTextBox(QStringLiteral("l1\nl2\nl3\nl4\nl5\nl6"), false, QStringLiteral("F0"), 10, 0, taLeftJustify,
                     tlTop, true, false, {}, R, Rest);
    // The lines that did not fit come back in Rest, in order, for the caller to pass to the next
    // page.
    EXPECT_EQ(Rest, QStringList({QStringLiteral("l5"), QStringLiteral("l6")}));
    // Closes the first page and begins the second; Rest must be kept unchanged across this call.
    Doc.WritePageHeader();
    R = {100, 800, 300, 700};
    // Rest is input as well as output: with an empty text, the box draws the two lines carried
    // over and leaves Rest empty.
    Doc.WriteTextBox(QString(), false, QStringLiteral("F0"), 10, 0, taRightJustify, tlTop, true, false, {}, R, Rest);
    EXPECT_TRUE(Rest.isEmpty());
    Doc.WriteFooter();
    const QByteArray Pdf = Buffer.data();
    EXPECT_EQ(TjLines(PageContent(Pdf, 1)).size(), 4);
    const QByteArray Second = PageContent(Pdf, 2);
    EXPECT_EQ(TjLines(Second), QByteArrayList({"(l5) Tj", "(l6) Tj"}));
    // Right-justified: the line ends at R.Right, measured with the font's widths (Helvetica's
    // "l" is 0.222 and "5" 0.556 of the size).
    EXPECT_TRUE(Second.contains("292.22 801.00 Td")) << Second.constData();
}

TEST(PdfDocument, UnicodeTextIsWrittenAsCIDsInOrderOfFirstUse)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    TkmPDFDocument Doc(&Buffer);
    Doc.CheckAddFont(QStringLiteral("Arial"), false, false);
    Doc.CheckAddFont(QStringLiteral("Courier New"), false, false);   // never used
    Doc.WriteHeader(false, true, 842, 595, 36, 36, 36, 36, {}, {}, {}, {});
    Doc.WritePageHeader();
    TStringArray Rest;
    TRectF R{100, 700, 500, 600};
    Doc.WriteTextBox(QStringLiteral("abca"), false, QStringLiteral("F0"), 10, 0, taLeftJustify, tlTop, false,
                     false, {}, R, Rest);
    Doc.WriteFooter();
    const QByteArray Pdf = Buffer.data();
    // Each character is four hex digits, numbered from 1 as it first appears: a, b and c become 1,
    // 2 and 3, and the second "a" uses 1 again.
    EXPECT_EQ(TjLines(PageContent(Pdf, 1)), QByteArrayList({"<0001000200030001> Tj"}));
    // The map is indexed by CID minus one, so entry 0 holds the code point of CID 1.
    EXPECT_EQ(Doc.Fonts()[0].CMap, QStringList({QStringLiteral("0061"), QStringLiteral("0062"), QStringLiteral("0063")}));
    // Both fonts have their map, widths and embedded face; the unused one maps nothing.
    EXPECT_EQ(Pdf.count("/ToUnicode "), 2);
    EXPECT_EQ(Pdf.count("/Subtype /CIDFontType2"), 2);
    // The widths of a, b and c are those of the font file the document embeds.
    ASSERT_TRUE(Doc.Fonts()[0].FontFile);
    // Placed after the checks that need no outside tool, so those still run where fontTools is
    // missing.
    KM_REQUIRE(pdftest::HaveFontTools(), "fontTools (python3-fonttools) is not installed");
    // The face's file as fontconfig lists it under the face's PostScript name.
    const QString PostScript = Doc.Fonts()[0].FontFile->PostScriptName();
    const kmtest::ProcessResult Listed =
        kmtest::RunProcess(QStringLiteral("fc-list"), {QStringLiteral(":postscriptname=") + PostScript, QStringLiteral("file")});
    // Several files may carry the same PostScript name; the first one listed is taken. fc-list
    // ends the path with a colon, which is cut off below.
    QString File = QString::fromLocal8Bit(Listed.out).section(u'\n', 0, 0).trimmed();
    if (File.endsWith(u':'))
        File.chop(1);
    ASSERT_FALSE(File.isEmpty()) << PostScript.toStdString();
    const std::string Widths = pdftest::FontToolsWidths(File, QStringLiteral("abc"));
    // "1 [" gives the widths of consecutive CIDs from 1 on, so they must be in order of first use,
    // here a, b, c.
    EXPECT_TRUE(Pdf.contains("/W [1 [" + QByteArray::fromStdString(Widths) + "]]")) << Widths << " from " << File.toStdString();
    EXPECT_TRUE(Pdf.contains("/W []"));
    EXPECT_EQ(Pdf.count("/Ordering"), 3);   // the shared system info and one per map
}

TEST(PdfDocument, WatermarksCannotLeaveTheirTextOrComment)
{
    const QByteArray Pdf = WriteDoc(
        false, false, [](TkmPDFDocument& D) { D.CheckAddFont(QStringLiteral("Arial"), false, false); },
        [](TkmPDFDocument& D) {
            D.WritePageHeader();
            D.WriteWatermark(QStringLiteral("note\r\n0 0 m 9 9 l S"), wmtComment, 0);
            D.WriteWatermark(QStringLiteral("Draft) Tj ET (x"), wmtLeftLeft, 0x808080);
            D.WriteWatermark(QStringLiteral("Top"), wmtTopLeft, 0);
        });
    const QByteArray Content = PageContent(Pdf, 1);
    // A PDF comment ends at the line end. The carriage return and the line feed each become a
    // space, which keeps the drawing operators after them inside the comment.
    EXPECT_TRUE(Content.startsWith("%note  0 0 m 9 9 l S\r\n"));
    // The matrix 0 1 -1 0 turns the text by 90 degrees counter-clockwise, so it reads upwards from
    // (10, 36). The escaped parentheses keep the whole text in one string.
    EXPECT_TRUE(Content.contains("q\r\n0.5 0.5 0.5 rg\r\nBT\r\n/F0 10 Tf\r\n0.00 1.00 -1.00 0.00 10.00 36.00 Tm\r\n"
                                 "(Draft\\) Tj ET \\(x) Tj\r\nET\r\nQ\r\n"));
    // The unrotated text has its baseline at 832, ten points below the top of the 842-point page.
    EXPECT_TRUE(Content.contains("1.00 0.00 0.00 1.00 36.00 832.00 Tm\r\n(Top) Tj"));
}

} // namespace

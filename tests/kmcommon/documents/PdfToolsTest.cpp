// Documents of the PDF writer read by independent tools: qpdf checks the structure, poppler's
// pdftotext, pdfinfo, pdffonts and pdfimages read text, info, fonts and images back, and a
// Python script checks the Unicode fonts' dictionaries through qpdf's JSON.
#include "PdfTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>

namespace {

using namespace pdftest;

// Builds PDF documents in two callbacks, fonts and links registered before the header and pages
// drawn after it, saves the bytes to a scratch folder and compares what outside programs read back
// with the texts, sizes and colours that went in. The image helpers supply picture bytes,
// WriteParagraph places text by its top edge, and QpdfObjects turns a file into a JSON map in
// which the link checks search. The font names F0, F1 and F2 follow the order of the CheckAddFont
// calls, so reordering those calls changes the face a paragraph gets.
QByteArray ImageData(const QImage& Image, const char* Format)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    // Quality 90 goes to the encoder that Format selects. If Qt has no plugin for the format,
    // Bytes stays empty, and the test's check of the leading bytes fails before a document is
    // built from it.
    Image.save(&Buffer, Format, 90);
    return Bytes;
}

QImage Gradient(int W, int H, QImage::Format Format)
{
    QImage Image(W, H, Format);
    // Red grows with X and green with Y, so no two neighbouring columns need look alike: at W = 64
    // the last column has red 63 * 255 / 64 = 251. The left half is opaque and the right half has
    // alpha 64, which an ARGB32 image keeps and an RGB32 image ignores.
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            Image.setPixel(X, Y, qRgba(X * 255 / W, Y * 255 / H, 128, X < W / 2 ? 255 : 64));
    return Image;
}

// The objects of a file as qpdf's JSON gives them: "obj:N 0 R" -> value or stream dictionary.
QJsonObject QpdfObjects(const QString& Path)
{
    // The key filter keeps the output to the object table. When qpdf fails, the expectation
    // reports it, and the JSON below parses to empty values, so the caller gets an empty map
    // instead of a crash.
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), Path});
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    const QJsonArray Qpdf = QJsonDocument::fromJson(R.out).object().value(QStringLiteral("qpdf")).toArray();
    QJsonObject Objects;
    // The "qpdf" value is an array whose second element holds the objects; the first describes the
    // file. QJsonArray::at returns an undefined value past the end, which toObject turns into an
    // empty object.
    const QJsonObject All = Qpdf.at(1).toObject();
    for (auto It = All.begin(); It != All.end(); ++It) {
        const QJsonObject O = It.value().toObject();
        Objects.insert(It.key(), O.contains(QStringLiteral("stream"))
                                     ? O.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict"))
                                     : O.value(QStringLiteral("value")));
    }
    return Objects;
}

void WriteParagraph(TkmPDFDocument& D, const QString& Font, const QString& Text, double Top,
                    TAlignment Align = taLeftJustify)
{
    TStringArray Rest;
    // PDF coordinates grow upwards, so the box runs from Top down to Top - 100: with Top = 780 it
    // covers 780 to 680. Boxes may overlap when paragraphs stand 40 points apart; their lines do
    // not, since the text starts at the top in size 11.
    TRectF R{72, Top, 520, Top - 100};
    D.WriteTextBox(Text, false, Font, 11, 0x000000, Align, tlTop, true, false, {}, R, Rest);
}

TEST(PdfTools, StandardFontDocumentWithShapesImagesLinkAndWatermark)
{
    KM_REQUIRE_PDF_TOOLS();
    kmtest::ScratchDir Dir;
    const QByteArray Jpeg = ImageData(Gradient(64, 48, QImage::Format_RGB32), "JPG");
    // Converted to one channel before encoding, so that the JPEG itself has a single component;
    // the picture list below expects it as "gray" with 1 component.
    const QByteArray GreyJpeg = ImageData(Gradient(40, 30, QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale8), "JPG");
    const QByteArray Png = ImageData(Gradient(32, 32, QImage::Format_ARGB32), "PNG");
    // The colour table needs its size before the entries are set. Indexes are (X + Y) % 16, so
    // they stay within the 16 entries, and the largest sum, 19 + 9 = 28, wraps to 12.
    QImage Indexed(20, 10, QImage::Format_Indexed8);
    Indexed.setColorCount(16);
    for (int I = 0; I < 16; ++I)
        Indexed.setColor(I, qRgb(I * 16, 255 - I * 16, 0));
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 20; ++X)
            Indexed.setPixel(X, Y, (X + Y) % 16);
    ASSERT_TRUE(Jpeg.startsWith("\xFF\xD8") && Png.startsWith("\x89PNG"));

    const QByteArray Pdf = WriteDoc(
        true, false,
        [](TkmPDFDocument& D) {
            D.CheckAddFont(QStringLiteral("Arial"), false, false);
            D.CheckAddFont(QStringLiteral("Times New Roman"), true, false);
            D.CheckAddFont(QStringLiteral("Courier New"), false, false);
            D.CheckAddHyperlink(QStringLiteral("https://example.com/kestrimund"), {72, 700, 300, 715}, 1);
        },
        [&](TkmPDFDocument& D) {
            // The order of these five calls is the order of the rows in Expected further down:
            // colour JPEG, PNG, grey JPEG, indexed image, and the image with a colour key. A new
            // picture has to be added in both places.
            D.AddXObject(1, 0, 0, Jpeg);
            D.AddXObject(2, 0, 0, Png);
            D.AddXObject(3, 0, 0, GreyJpeg);
            D.AddXObject(4, 0, 0, Indexed);
            D.AddXObject(5, 0, 0, Gradient(16, 8, QImage::Format_RGB32), 0x808080);   // colour-key mask
            for (int Page = 1; Page <= 3; ++Page) {
                D.WritePageHeader();
                D.WriteWatermark(QStringLiteral("Confidential"), wmtLeftLeft, 0xC0C0C0);
                WriteParagraph(D, QStringLiteral("F1"), QStringLiteral("Heading of page %1").arg(Page), 780);
                WriteParagraph(D, QStringLiteral("F0"),
                               QStringLiteral("Body text on page %1 wraps across the box when it is longer than "
                                              "one line, Grüße aus Köln for 5 € – fine.").arg(Page), 740);
                WriteParagraph(D, QStringLiteral("F2"), QStringLiteral("Right %1").arg(Page), 660, taRightJustify);
                // The q and Q pair saves and restores the graphics state, so the colours and the
                // line width set here do not reach the next page parts. "B" fills and strokes the
                // rectangle, "S" strokes the line; without these operators the paths would leave
                // no mark.
                D.Stream_WriteLine("q");
                D.Stream_SetStrokeColor(0x0000FF);
                D.Stream_SetFillColor(0xF0E0D0);
                D.Stream_SetLineWidth(0.75);
                D.Stream_Rectangle(72, 400, 200, 100);
                D.Stream_WriteLine("B");
                D.Stream_MoveTo(72, 380);
                D.Stream_LineTo(500.5, 380);
                D.Stream_WriteLine("S");
                D.Stream_WriteLine("Q");
                if (Page == 1) {
                    for (int K = 0; K < 5; ++K) {
                        D.Stream_WriteLine("q");
                        D.Stream_SetImageBox(72 + K * 110, 200, 100, 75);
                        // Each picture is drawn within its own q and Q, because the image box
                        // changes the coordinate system and the next box would otherwise be placed
                        // relative to this one. The resource name is taken from the document's
                        // list, where K counts from 0.
                        D.Stream_WriteLine("/" + D.XObjects()[K].InternalName.toLatin1() + " Do");
                        D.Stream_WriteLine("Q");
                    }
                    // Both ends of the index range are inclusive: 0 to 4 names all five pictures.
                    // The range is set for page 1 alone, and the picture list below expects page
                    // number 1 in every row.
                    D.Pages().last().XObjectStartIndex = 0;
                    D.Pages().last().XObjectEndIndex = 4;
                }
            }
        },
        QStringLiteral("Ann Writer"), QStringLiteral("Quarterly figures"));
    const QString Path = SaveFile(Dir, QStringLiteral("standard.pdf"), Pdf);

    EXPECT_EQ(QpdfProblems(Path), QString());

    const QString Text = PdfText(Path);
    // pdftotext ends a page with a form feed, so three pages split into four parts, the last
    // without text. Hence at least 3 rather than exactly 3.
    const QStringList Pages = Text.split(QLatin1Char('\f'));
    ASSERT_GE(Pages.size(), 3) << Text.toStdString();
    for (int Page = 1; Page <= 3; ++Page) {
        const QString& P = Pages[Page - 1];
        const qsizetype Heading = P.indexOf(QStringLiteral("Heading of page %1").arg(Page));
        const qsizetype Body = P.indexOf(QStringLiteral("Body text on page %1").arg(Page));
        const qsizetype Right = P.indexOf(QStringLiteral("Right %1").arg(Page));
        // The three paragraphs stand at 780, 740 and 660, so reading order must be heading, body,
        // right-aligned line. indexOf gives -1 for a missing text, which fails the same condition.
        EXPECT_TRUE(Heading >= 0 && Body > Heading && Right > Body) << P.toStdString();
        // The body is wider than the box and wraps, so a line break may fall inside the sentence.
        // simplified() turns such a break into one blank before the comparison.
        EXPECT_TRUE(P.simplified().contains(QStringLiteral("Grüße aus Köln for 5 € – fine."))) << P.toStdString();
        EXPECT_TRUE(P.contains(QStringLiteral("Confidential")));
    }

    const QString Info = Tool(QStringLiteral("pdfinfo"), {Path});
    // The line end in the pattern closes the value, so 3 pages cannot be confused with 30, nor a
    // title with a longer one.
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << Info.toStdString();
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Title:\\s+Quarterly figures\\n"))));
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Author:\\s+Ann Writer\\n"))));
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Producer:\\s+Kexvorant Software\\n"))));
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts \\(A4\\)"))));

    const QString Fonts = Tool(QStringLiteral("pdffonts"), {Path});
    // The blank after each name keeps "Courier " from matching a longer name such as
    // "Courier-Bold". The final "no" is the column for embedding: these fonts are named in the
    // file, not carried in it.
    for (const char* Name : {"Helvetica ", "Times-Bold ", "Courier "})
        EXPECT_TRUE(Fonts.contains(QRegularExpression(QLatin1String(Name) + QStringLiteral("\\s+Type 1\\s+WinAnsi\\s+no"))))
            << Name << "\n" << Fonts.toStdString();

    // page num type width height color comp bpc enc ...
    const QStringList Images = Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two heading rows, the titles and the dashes, stand above the five pictures. A separate mask
    // image would add a row, so this also says that neither the PNG's alpha nor the colour key
    // became one.
    ASSERT_EQ(Images.size(), 2 + 5) << Images.join(QLatin1Char('\n')).toStdString();
    const QStringList Expected[] = {{"64", "48", "rgb", "3", "8", "jpeg"},
                                    {"32", "32", "rgb", "3", "8", "image"},
                                    {"40", "30", "gray", "1", "8", "jpeg"},
                                    {"20", "10", "index", "1", "8", "image"},
                                    {"16", "8", "rgb", "3", "8", "image"}};
    for (int K = 0; K < 5; ++K) {
        // After the runs of blanks are reduced, columns 3 to 8 are width, height, colour,
        // components, bits and encoding. mid(3, 6) takes those six, so nine columns must be
        // present.
        const QStringList Cols = Images[2 + K].simplified().split(QLatin1Char(' '));
        ASSERT_GE(Cols.size(), 9);
        EXPECT_EQ(Cols.mid(3, 6), Expected[K]) << Images[2 + K].toStdString();
        EXPECT_EQ(Cols[0], QStringLiteral("1"));
    }

    // The link's annotation on page 1.
    const QJsonObject Objects = QpdfObjects(Path);
    int Links = 0;
    for (const QJsonValue& V : Objects) {
        const QJsonObject O = V.toObject();
        if (O.value(QStringLiteral("/Subtype")).toString() != QLatin1String("/Link"))
            continue;
        ++Links;
        // qpdf's JSON marks a text string with the prefix "u:", so it belongs to the expected
        // value and not to the address.
        EXPECT_EQ(O.value(QStringLiteral("/A")).toObject().value(QStringLiteral("/URI")).toString(),
                  QStringLiteral("u:https://example.com/kestrimund"));
    }
    EXPECT_EQ(Links, 1);
}

// Ukrainian and German text in Unicode fonts comes back exactly, and each font dictionary is
// sound: one width for every CID that the ToUnicode map names, from the embedded face.
TEST(PdfTools, UnicodeFontsCarryUkrainianAndGermanTextWithTheirWidths)
{
    KM_REQUIRE_PDF_TOOLS();
    kmtest::ScratchDir Dir;
    const QStringList Lines = {
        QStringLiteral("Звіт про продажі за квітень: їжак, ґанок, Єва, Ї."),
        QStringLiteral("Straße, Größe, Übermaß – äöü ÄÖÜ ß."),
        QStringLiteral("Змішано: Grüße з Києва (2024) \\ <<ok>>"),
    };
    const QByteArray Pdf = WriteDoc(
        true, true,
        [](TkmPDFDocument& D) {
            D.CheckAddFont(QStringLiteral("Arial"), false, false);
            D.CheckAddFont(QStringLiteral("Times New Roman"), false, true);
            D.CheckAddFont(QStringLiteral("Courier New"), true, false);   // no text
        },
        [&](TkmPDFDocument& D) {
            D.WritePageHeader();
            double Top = 780;
            // Each line is written twice, in F0 at the left and in F1 centred 20 points lower, and
            // the next pair starts 60 points down: 780 and 760, 720 and 700, 660 and 640. The
            // expected text below therefore lists each line twice in a row.
            for (const QString& L : Lines) {
                WriteParagraph(D, QStringLiteral("F0"), L, Top);
                WriteParagraph(D, QStringLiteral("F1"), L, Top - 20, taCenter);
                Top -= 60;
            }
            D.WriteWatermark(QStringLiteral("Чернетка"), wmtTopLeft, 0x808080);
        },
        QStringLiteral("Олена Коваль"), QStringLiteral("Звіт"));
    const QString Path = SaveFile(Dir, QStringLiteral("unicode.pdf"), Pdf);
    EXPECT_EQ(QpdfProblems(Path), QString());

    QStringList Got = PdfText(Path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The form feed at the end of the page comes out as a line of its own and is not text.
    Got.removeAll(QStringLiteral("\f"));
    QStringList Want;
    for (const QString& L : Lines)
        Want << L << L;
    // The watermark sits at the top left, above the first paragraph, so pdftotext is expected to
    // give it first.
    Want.prepend(QStringLiteral("Чернетка"));
    EXPECT_EQ(Got.join(QLatin1Char('\n')).toStdString(), Want.join(QLatin1Char('\n')).toStdString());

    const QString Fonts = Tool(QStringLiteral("pdffonts"), {Path});
    // The two fonts that carry text are embedded; the one without text is only named.
    EXPECT_EQ(Fonts.count(QRegularExpression(QStringLiteral("CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes"))), 2)
        << Fonts.toStdString();
    EXPECT_TRUE(Fonts.contains(QRegularExpression(QStringLiteral("Courier New\\s+CID TrueType\\s+Identity-H\\s+no\\s"))))
        << Fonts.toStdString();
    // The plus sign ends the tag that marks an embedded subset. Arial and Times New Roman are
    // expected to resolve to the Liberation faces, so these two checks depend on the fonts
    // installed on the machine.
    EXPECT_TRUE(Fonts.contains(QStringLiteral("+LiberationSans "))) << Fonts.toStdString();
    EXPECT_TRUE(Fonts.contains(QStringLiteral("+LiberationSerif-Italic "))) << Fonts.toStdString();

    const QString Info = Tool(QStringLiteral("pdfinfo"), {Path});
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Author:\\s+Олена Коваль\\n")))) << Info.toStdString();

    // /W parsed from qpdf's JSON, the ToUnicode maps from qpdf's decoded streams.
    const char* Script = R"PY(
import json, re, subprocess, sys, base64
path = sys.argv[1]
doc = json.loads(subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                                 "--decode-level=generalized", path], capture_output=True, check=True).stdout)
objs = doc["qpdf"][1]
def get(ref):
    o = objs["obj:" + ref]
    return o["stream"] if "stream" in o else o["value"]
fonts = 0
for key, o in objs.items():
    v = o.get("value")
    if not isinstance(v, dict) or v.get("/Subtype") != "/Type0":
        continue
    fonts += 1
    cid = get(v["/DescendantFonts"][0])
    assert cid["/Subtype"] == "/CIDFontType2", cid
    w = cid["/W"]
    covered = {}
    i = 0
    while i < len(w):
        first = w[i]
        assert isinstance(first, int), w
        if isinstance(w[i + 1], list):
            for k, width in enumerate(w[i + 1]):
                assert isinstance(width, (int, float)) and width > 0, w
                covered[first + k] = width
            i += 2
        else:
            last, width = w[i + 1], w[i + 2]
            assert isinstance(last, int) and last >= first, w
            for c in range(first, last + 1):
                covered[c] = width
            i += 3
    cmap = base64.b64decode(get(v["/ToUnicode"])["data"]).decode("latin-1")
    assert cmap.count("/Ordering") == 1, cmap
    cids = [int(c, 16) for block in re.findall(r"beginbfchar(.*?)endbfchar", cmap, re.S)
            for c in re.findall(r"<([0-9A-F]{4})> <[0-9A-F]+>", block)]
    assert sorted(cids) == list(range(1, len(cids) + 1)), cids
    missing = [c for c in cids if c not in covered]
    assert not missing, ("no width", key, missing)
    desc = get(cid["/FontDescriptor"])
    assert ("/FontFile2" in desc) == bool(cids), desc
    if cids:
        gidmap = base64.b64decode(get(cid["/CIDToGIDMap"])["data"])
        assert len(gidmap) == 2 * (len(cids) + 1), len(gidmap)
        assert all(gidmap[2 * c] or gidmap[2 * c + 1] for c in cids), "a character without a glyph"
    print(key, len(cids), "ok")
print("fonts", fonts)
)PY";
    // The script expands /W into a width per CID: [1 [500 600] 3 5 700] gives 500 and 600 for 1
    // and 2, and 700 for 3 to 5. CIDs must run from 1 without gaps, and the glyph map holds two
    // bytes for each plus CID 0, so 10 characters need 22 bytes. A failed assert ends Python with
    // a non-zero exit code.
    const kmtest::ProcessResult Check = kmtest::RunPython(QLatin1String(Script), {Path});
    EXPECT_EQ(Check.exitCode, 0) << Check.err.toStdString() << Check.out.toStdString();
    // All three fonts are counted, also the one without text: its CID list is empty, and the
    // script then demands that no font file is embedded for it.
    EXPECT_TRUE(Check.out.contains("fonts 3")) << Check.out.toStdString();
}

// Parentheses, backslashes and "<<" in text, info strings and link addresses stay text: the
// tools read them back and nothing is added to the file's structure.
TEST(PdfTools, SpecialCharactersStayInsideTheirStrings)
{
    KM_REQUIRE_PDF_TOOLS();
    kmtest::ScratchDir Dir;
    const QString Body = QStringLiteral("Total (net) \\ gross << 5 >> (");
    // Written without escaping, the ">>" in this title would close the info dictionary and the
    // rest would be parsed as PDF syntax.
    const QString Title = QStringLiteral("Bericht (Q1) \\ <</Type /Catalog>> Größe");
    const QString Author = QStringLiteral("O'Neil ) Олена (");
    for (bool Unicode : {false, true}) {
        SCOPED_TRACE(Unicode ? "Unicode" : "standard");
        const QByteArray Pdf = WriteDoc(
            false, Unicode,
            [](TkmPDFDocument& D) {
                D.CheckAddFont(QStringLiteral("Arial"), false, false);
                D.CheckAddHyperlink(QStringLiteral("https://example.com/a) >> /S /JavaScript /JS (app.alert(1)"),
                                    {72, 700, 200, 720}, 1);
                // This link is expected to disappear: the list of actions below holds exactly one
                // entry, the one for the https address.
                D.CheckAddHyperlink(QStringLiteral("javascript:app.alert(1)"), {72, 600, 200, 620}, 1);
            },
            [&](TkmPDFDocument& D) {
                D.WritePageHeader();
                WriteParagraph(D, QStringLiteral("F0"), Body, 780);
                D.WriteWatermark(QStringLiteral("wm) Tj (x"), wmtBottomLeft, 0);
            },
            Author, Title);
        const QString Path = SaveFile(Dir, Unicode ? QStringLiteral("u.pdf") : QStringLiteral("s.pdf"), Pdf);
        EXPECT_EQ(QpdfProblems(Path), QString());
        const QString Text = PdfText(Path);
        EXPECT_TRUE(Text.contains(Body)) << Text.toStdString();
        EXPECT_TRUE(Text.contains(QStringLiteral("wm) Tj (x"))) << Text.toStdString();
        const QString Info = Tool(QStringLiteral("pdfinfo"), {Path});
        // pdfinfo writes each value after its label and blanks, up to the end of the line.
        const auto Value = [&Info](const char* Label) {
            // The group takes everything up to the line end, so inner blanks and brackets are
            // compared too. A label that is not found gives an empty string, which cannot equal
            // the title or the author.
            const QRegularExpression Re(QLatin1String(Label) + QStringLiteral(":\\s+([^\\n]*)\\n"));
            return Re.match(Info).captured(1);
        };
        EXPECT_EQ(Value("Title"), Title) << Info.toStdString();
        EXPECT_EQ(Value("Author"), Author) << Info.toStdString();

        const QJsonObject Objects = QpdfObjects(Path);
        QStringList Actions;
        for (const QJsonValue& V : Objects) {
            // The key list is part of the compared text, and QJsonObject returns its keys sorted.
            // An action that gained a /JS entry from the link's address would therefore differ
            // even if its /URI were right.
            const QJsonObject A = V.toObject().value(QStringLiteral("/A")).toObject();
            if (!A.isEmpty())
                Actions << QStringList(A.keys()).join(QLatin1Char(',')) + QLatin1Char('=') +
                               A.value(QStringLiteral("/URI")).toString();
        }
        // Blanks and ">" are expected percent-encoded, as %20 and %3E, while the round brackets
        // stay as they are.
        EXPECT_EQ(Actions, QStringList({QStringLiteral(
                               "/S,/Type,/URI=u:https://example.com/a)%20%3E%3E%20/S%20/JavaScript%20/JS%20(app.alert(1)")}));
    }
}

} // namespace

// Colours, image files and drawing helpers: HTML colour texts, darker and lighter shades,
// image kinds by extension, files written in each kind and read back by Pillow, transparent
// drawing, grey and embossed pictures, progress blocks and shortened captions.
#include "kmGraphicUtils.h"

#include "kmGdiBitmap.h"
#include "kmGdiText.h"
#include "kmImageList.h"
#include "kmRtlErrors.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace {

// A new QImage holds undefined pixels, so the fill is needed before a test can probe places it did
// not paint. RGB32 has no transparency, so each pixel read back compares equal to an opaque
// QColor.
QImage Canvas(int W, int H, QColor Fill = Qt::white)
{
    QImage Img(W, H, QImage::Format_RGB32);
    Img.fill(Fill);
    return Img;
}

} // namespace

TEST(GraphicColours, HtmlTextsAndShades)
{
    EXPECT_EQ(ColorToHtml(clRed), QStringLiteral("#FF0000"));
    // TColor keeps red in its lowest byte: 0x563412 is red 0x12, green 0x34 and blue 0x56, and the
    // HTML text puts red first.
    EXPECT_EQ(ColorToHtml(TColor(0x563412)), QStringLiteral("#123456"));
    EXPECT_TRUE(ColorToHtml(clNone).isEmpty());
    EXPECT_EQ(HtmlToColor(QStringLiteral("#f00")), clRed);
    EXPECT_EQ(HtmlToColor(QStringLiteral(" # F F 0 0 0 0 ")), clRed);
    EXPECT_EQ(HtmlToColor(QStringLiteral("#123456")), TColor(0x563412));
    // A wrong number of digits yields clNone, while a wrong digit in a text of the right length
    // throws, as the next line expects.
    EXPECT_EQ(HtmlToColor(QStringLiteral("#FF00")), clNone);
    EXPECT_THROW(HtmlToColor(QStringLiteral("#GG0000")), EConvertError);
    EXPECT_EQ(DarkenColor(clWhite, 30), TColor(0xDFDFDF));  // 255 - 30 - 2 = 223
    // Each component stops at 0 instead of wrapping: 10 - 30 would be negative.
    EXPECT_EQ(DarkenColor(TColor(0x0A0A0A), 30), clBlack);
    // Red 250 + 10 stops at 255, while green and blue rise from 0 to 10.
    EXPECT_EQ(LightenColor(TColor(0x0000FA), 10), TColor(0x0A0AFF));
    EXPECT_EQ(ColorToPaletteRGB(clRed), TColor(0x020000FF));
    // System colours are resolved before any arithmetic.
    EXPECT_EQ(DarkenColor(clBtnFace, 0) & 0xFF000000, 0);
    EXPECT_EQ(ToQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Button));
}

TEST(GraphicFiles, KindsByExtension)
{
    // Letter case is ignored. An empty extension counts as a metafile but ".emf" as a bitmap, so
    // code that wants a metafile passes the kind itself, as the file test below does.
    const std::pair<const char*, TGraphicFileKind> Cases[] = {
        {".JPG", gfkJpeg}, {".jpeg", gfkJpeg}, {".emf", gfkBitmap}, {".ICO", gfkIcon}, {".gif", gfkGif},
        {".png", gfkPng}, {".bmp", gfkBitmap}, {"", gfkMetafile}};
    for (const auto& [Ext, Kind] : Cases)
        EXPECT_EQ(GraphicFileKindFromExt(QLatin1String(Ext)), Kind) << Ext;
    EXPECT_EQ(GraphicFileKindToExportKind(gfkPng), gekPng);
    EXPECT_EQ(GraphicFileKindToExportKind(gfkIcon), gekIcon);
    EXPECT_EQ(GraphicFileKindToExportKind(gfkMetafile), gekMetafile);
}

TEST(GraphicFiles, WrittenFilesReadBackWithTheirPixels)
{
    KM_REQUIRE(kmtest::RunPython(QStringLiteral("import PIL")).exitCode == 0, "Pillow is not installed");
    kmtest::ScratchDir Dir;
    // Red fills columns 0 to 6 and blue 7 to 12. The unequal sides would reveal swapped
    // dimensions, and the two colours a mirrored picture.
    QImage Picture = Canvas(13, 7, Qt::red);
    // The unnamed painter ends with this statement, so the picture is no longer being painted when
    // it is exported.
    QPainter(&Picture).fillRect(QRect(7, 0, 6, 7), Qt::blue);
    const struct {
        const char* Name;
        TGraphicExportKind Kind;
        const char* Format;
    } Cases[] = {{"a.png", gekPng, "PNG"}, {"a.bmp", gekBitmap, "BMP"}, {"a.gif", gekGif, "GIF"},
                 {"a.ico", gekIcon, "ICO"}, {"a.jpg", gekJpeg, "JPEG"}};
    for (const auto& C : Cases) {
        const QString File = Dir.file(QLatin1String(C.Name));
        ExportGraphicFile(Picture, File, C.Kind);
        const std::string Seen = kmtest::DescribeImageWithPillow(File, {QPoint(1, 1), QPoint(11, 5)});
        // JPEG is lossy, so exact colours cannot be expected; only the format and size at the
        // start of the description are compared.
        if (C.Kind == gekJpeg) {
            EXPECT_EQ(Seen.rfind("JPEG 13 7", 0), 0u) << Seen;
            continue;
        }
        EXPECT_EQ(Seen, std::string(C.Format) + " 13 7 (255, 0, 0) (0, 0, 255)") << C.Name;
    }
    // An enhanced metafile of the picture's size that the picture reader recognises.
    const QString Emf = Dir.file(QStringLiteral("a.emf"));
    SaveGraphicFile(Picture, Emf, gfkMetafile);
    QFile F(Emf);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    qint32 HeaderSize = -1;
    EXPECT_EQ(GetGraphicClassOfStream(F, HeaderSize), gfkMetafile);
    // readAll starts at the current position, so this also relies on GetGraphicClassOfStream
    // having left the file at its start.
    EXPECT_EQ(TBitmap::MetafileSize(F.readAll(), 96, 96), QSize(13, 7));
    // Loading: the pixels of a PNG, and a refusal of a file that is no picture of its kind.
    TBitmap Loaded;
    LoadGraphicFile(Loaded, Dir.file(QStringLiteral("a.png")), gfkPng);
    EXPECT_EQ(Loaded.Image().pixelColor(11, 5), QColor(Qt::blue));
    LoadGraphicFile(Loaded, Emf, gfkMetafile);
    EXPECT_EQ(Loaded.Width(), 13);
    // The kind passed in decides how the file is read: the metafile that loaded just above is
    // refused as a PNG.
    EXPECT_THROW(LoadGraphicFile(Loaded, Emf, gfkPng), EInvalidGraphic);
    EXPECT_THROW(LoadGraphicFile(Loaded, Dir.file(QStringLiteral("none.png")), gfkPng), std::exception);
}

TEST(GraphicDrawing, TransparentGreyAndEmbossed)
{
    QImage Glyph = Canvas(4, 4, Qt::magenta);
    Glyph.setPixelColor(1, 1, Qt::black);
    QImage Target = Canvas(6, 6, Qt::green);
    {
        // The inner block ends the painter before the target's pixels are read.
        QPainter P(&Target);
        DrawBitmapTransparent(P, 1, 1, Glyph, clDefault);
    }
    // Glyph pixel 1,1 drawn at offset 1,1 lands on 2,2; the magenta around it is left out.
    EXPECT_EQ(Target.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(Target.pixelColor(1, 1), QColor(Qt::green));
    {
        QPainter P(&Target);
        // With clNone no colour is transparent, so the glyph's magenta corner now covers 1,1.
        DrawBitmapTransparent(P, 1, 1, Glyph, clNone);
    }
    EXPECT_EQ(Target.pixelColor(1, 1), QColor(Qt::magenta));

    QImage Grey(1, 1, QImage::Format_RGB888);
    Grey.fill(QColor(200, 100, 50));
    GrayscaleBitmap(Grey);
    // The weights add up to 256, so white stays white. Here 31900 / 256 is cut down to 124.
    const int Level = (77 * 200 + 151 * 100 + 28 * 50) / 256;
    EXPECT_EQ(Grey.pixelColor(0, 0), QColor(Level, Level, Level));

    QImage Mono(3, 1, QImage::Format_RGB32);
    Mono.setPixelColor(0, 0, QColor(200, 200, 200));
    Mono.setPixelColor(1, 0, QColor(100, 100, 100));
    Mono.setPixelColor(2, 0, QColor(200, 0, 0));
    // The 0 is not itself the cut level: grey 100 turns black and grey 200 white.
    MonochromeByThreshold(Mono, 0);
    EXPECT_EQ(Mono.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(Mono.pixelColor(1, 0), QColor(Qt::black));
    EXPECT_EQ(Mono.pixelColor(2, 0), QColor(Qt::black));  // only red above: no other component

    // The embossed look: the shape in the shadow colour, its highlight copy one pixel lower right.
    QImage Shape = Canvas(4, 4, Qt::white);
    Shape.setPixelColor(1, 1, Qt::black);
    QImage Out = Canvas(6, 6, Qt::green);
    {
        QPainter P(&Out);
        DrawDisabledPicture(P, 0, 0, Shape, 0);
    }
    EXPECT_EQ(Out.pixelColor(1, 1), ToQColor(clBtnShadow));
    EXPECT_EQ(Out.pixelColor(2, 2), ToQColor(clBtnHighlight));
    EXPECT_EQ(Out.pixelColor(3, 3), QColor(Qt::green));
}

// A disabled button paints its list picture embossed on every paint: each paint shows the
// list's picture of the moment in the palette's colours of the moment, as the first one did.
TEST(GraphicDrawing, DisabledListPictureFollowsThePictureAndThePalette)
{
    auto Dot = [](int At) {
        QImage Img = Canvas(4, 4, Qt::white);
        Img.setPixelColor(At, At, Qt::black);
        return Img;
    };
    TCustomImageList List(4, 4);
    List.Add(Dot(1));
    // Each call starts from a fresh green canvas, so nothing left by an earlier paint can hide a
    // difference.
    auto Paint = [&List] {
        QImage Out = Canvas(6, 6, Qt::green);
        QPainter P(&Out);
        DrawDisabledImage(List, P, 0, 0, 0, 0);
        P.end();
        return Out;
    };
    const QImage First = Paint();
    EXPECT_EQ(First.pixelColor(1, 1), ToQColor(clBtnShadow));
    EXPECT_EQ(First.pixelColor(2, 2), ToQColor(clBtnHighlight));
    EXPECT_EQ(Paint(), First);
    {
        QImage Direct = Canvas(6, 6, Qt::green);
        QPainter P(&Direct);
        // Drawing through the list must match drawing the list's picture directly, pixel for
        // pixel.
        DrawDisabledPicture(P, 0, 0, List.GetImage(0), 0);
        P.end();
        EXPECT_EQ(Direct, First);
    }

    // Another palette: its colours.
    const QPalette Before = QGuiApplication::palette();
    QPalette Other = Before;
    Other.setColor(QPalette::Light, QColor(10, 200, 30));
    Other.setColor(QPalette::Dark, QColor(90, 20, 140));
    // Dark and Mid get the same colour, so the expected shadow does not depend on which of the two
    // clBtnShadow is taken from.
    Other.setColor(QPalette::Mid, QColor(90, 20, 140));
    QGuiApplication::setPalette(Other);
    const QImage Recoloured = Paint();
    // These must be read while the other palette is in force; after the next line ToQColor would
    // follow the old one again.
    const QColor Shadow = ToQColor(clBtnShadow), Highlight = ToQColor(clBtnHighlight);
    // The palette belongs to the whole application, so it is put back for the checks and tests
    // that follow.
    QGuiApplication::setPalette(Before);
    EXPECT_EQ(Recoloured.pixelColor(1, 1), Shadow);
    EXPECT_EQ(Recoloured.pixelColor(2, 2), Highlight);
    EXPECT_NE(Recoloured, First);
    EXPECT_EQ(Paint(), First);

    // Another picture at the index: its shape.
    List.Clear();
    // After Clear the new picture takes index 0 again, the index Paint draws.
    List.Add(Dot(2));
    const QImage Moved = Paint();
    EXPECT_EQ(Moved.pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(Moved.pixelColor(2, 2), ToQColor(clBtnShadow));
    EXPECT_EQ(Moved.pixelColor(3, 3), ToQColor(clBtnHighlight));
}

TEST(GraphicDrawing, ProgressBlocks)
{
    auto Blocks = [](int Percent) {
        QImage Img = Canvas(120, 16, Qt::yellow);
        {
            QPainter P(&Img);
            DrawProgressBlocks(P, QRect(0, 0, 120, 16), Percent);
        }
        int Count = 0;
        // The left edge is 18, so the probes fall at x = 22, 32 and so on up to 112, one for each
        // of the ten blocks.
        const int InnerLeft = 120 - 105 + 3;
        for (int N = 0; N < 10; ++N)
            if (Img.pixelColor(InnerLeft + 10 * N + 4, 8) == ToQColor(clTeal))
                ++Count;
        // The canvas is yellow, so white at 69,1 shows that the bar itself was painted, apart from
        // its blocks.
        return std::make_pair(Count, Img.pixelColor(119 - 50, 1) == QColor(Qt::white));
    };
    EXPECT_EQ(Blocks(7), std::make_pair(0, false));
    EXPECT_EQ(Blocks(101), std::make_pair(0, false));
    // Only whole tens count: 55 gives five blocks.
    EXPECT_EQ(Blocks(55), std::make_pair(5, true));
    EXPECT_EQ(Blocks(100), std::make_pair(10, true));
}

TEST(GraphicDrawing, FitTextToWidth)
{
    // The canvas only gives the painter a device to measure text on; its pixels are not checked.
    QImage Img = Canvas(10, 10);
    QPainter P(&Img);
    P.setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    const QString Text = QStringLiteral("Hello World");
    auto Width = [&P](const QString& S) { return P.fontMetrics().size(Qt::TextShowMnemonic, S).width(); };
    const int Full = Width(Text);
    EXPECT_EQ(FitTextToWidth(Text, P, Full), Text);
    // One pixel too few is enough to force shortening, while the exact width above keeps the text
    // whole.
    const QString Short = FitTextToWidth(Text, P, Full - 1);
    EXPECT_TRUE(Short.endsWith(QStringLiteral("..."))) << Short.toStdString();
    EXPECT_LE(Width(Short), Full - 1);
    // At least five characters must survive before the three dots, so cutting far more than needed
    // fails.
    EXPECT_GE(Short.size(), 8);
    // The dots are the least that is returned, even where they are wider than the room given.
    EXPECT_EQ(FitTextToWidth(Text, P, 0), QStringLiteral("..."));
}

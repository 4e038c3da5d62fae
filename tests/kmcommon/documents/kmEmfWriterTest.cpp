// The metafile writer: what a painter draws comes out as a structurally sound EMF file with the
// records of the drawing, and LibreOffice plays it back with its texts.
#include "EmfTestSupport.h"
#include "kmEmfWriter.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

using emftest::ReadEmf;

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

// A page of everything a report draws: texts in two fonts (one rotated, one with characters
// beyond Latin-1), a filled and framed rectangle, a dashed line, an ellipse, a hatched polygon,
// a path with a curve, a picture and a clipped text.
void DrawSample(QPainter& P)
{
    P.fillRect(QRect(0, 0, 400, 300), Qt::white);
    QFont F(S("Arial"));
    F.setPixelSize(16);
    P.setFont(F);
    P.setPen(QColor(10, 20, 200));
    P.drawText(QPoint(20, 40), S("Invoice 2025-0042"));
    F.setBold(true);
    F.setItalic(true);
    P.setFont(F);
    P.setPen(Qt::black);
    P.drawText(QPoint(20, 70), S("Grüße Ωmega €"));
    P.save();
    P.translate(300, 250);
    P.rotate(-90);
    P.drawText(QPoint(0, 0), S("Sideways"));
    P.restore();
    P.setPen(QPen(Qt::red, 2));
    P.setBrush(QColor(255, 255, 0));
    P.drawRect(QRect(20, 90, 100, 40));
    // Left half transparent, right half red.
    QImage Half(20, 20, QImage::Format_ARGB32);
    Half.fill(Qt::transparent);
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 10; X < 20; ++X)
            Half.setPixel(X, Y, qRgb(255, 0, 0));
    P.drawImage(QRect(30, 100, 20, 20), Half);
    P.setPen(QPen(Qt::darkGreen, 1, Qt::DashLine));
    P.drawLine(QPoint(20, 150), QPoint(380, 150));
    P.setPen(Qt::black);
    P.setBrush(QBrush(Qt::blue, Qt::DiagCrossPattern));
    P.drawEllipse(QRect(150, 90, 60, 40));
    const QPoint Triangle[3] = {QPoint(250, 130), QPoint(300, 90), QPoint(350, 130)};
    P.setBrush(QBrush(Qt::magenta, Qt::HorPattern));
    P.drawPolygon(Triangle, 3);
    QPainterPath Path;
    Path.moveTo(20, 200);
    Path.cubicTo(60, 160, 100, 240, 140, 200);
    Path.closeSubpath();
    P.setBrush(Qt::cyan);
    P.drawPath(Path);
    QImage Picture(8, 4, QImage::Format_RGB32);
    Picture.fill(QColor(0, 128, 0));
    Picture.setPixel(0, 0, qRgb(255, 0, 0));
    P.drawImage(QRect(160, 170, 80, 40), Picture);
    P.save();
    P.setClipRect(QRect(20, 230, 60, 30));
    P.setFont(QFont(S("Courier New"), 12));
    P.drawText(QPoint(20, 250), S("Clipped text"));
    P.restore();
    P.drawLine(QPoint(0, 299), QPoint(399, 299));
}

QString Paint(const QString& File, bool Grey = false)
{
    TkmEmfDevice Emf(File, QSize(400, 300));
    Emf.SetGrayScale(Grey);
    QPainter P;
    EXPECT_TRUE(P.begin(&Emf)) << Emf.ErrorString().toStdString();
    DrawSample(P);
    EXPECT_TRUE(P.end()) << Emf.ErrorString().toStdString();
    return File;
}

quint32 Red(quint32 C) { return C & 0xFF; }
quint32 Green(quint32 C) { return (C >> 8) & 0xFF; }
quint32 Blue(quint32 C) { return (C >> 16) & 0xFF; }

} // namespace

TEST(EmfWriter, RecordsTheDrawingInASoundFile)
{
    kmtest::ScratchDir Dir;
    const emftest::TEmfFile Emf = ReadEmf(Paint(Dir.file(S("sample.emf"))));
    ASSERT_EQ(Emf.Problems, QString());

    // The header: 400 x 300 pixels, at 96 dpi 10583 x 7938 hundredths of a millimetre.
    const emftest::TEmfRecord& H = Emf.Records.front();
    EXPECT_EQ(H.I32(8), 0);
    // Bounds are inclusive.
    EXPECT_EQ(H.I32(16), 399);
    EXPECT_EQ(H.I32(20), 299);
    EXPECT_EQ(H.I32(32), 10583);
    EXPECT_EQ(H.I32(36), 7938);
    // Every object handle a record uses lies within the header's handle count.
    const quint32 Handles = H.U32(56) & 0xFFFF;
    for (quint32 Type : {37u, 38u, 39u, 40u, 82u})
        for (const emftest::TEmfRecord* R : Emf.OfType(Type))
            if (!(R->U32(8) & 0x80000000u)) {
                EXPECT_GT(R->U32(8), 0u);
                EXPECT_LT(R->U32(8), Handles);
            }

    // The painter hands over a text in runs of one font each (a character the font lacks comes
    // in a run of the font that has it).
    EXPECT_EQ(Emf.Texts().join(QString()), S("Invoice 2025-0042Grüße Ωmega €SidewaysClipped text"));
    // Fonts: the face, the pixel height as a character height, bold and italic, and the rotated
    // one turned by 90 degrees.
    const auto Fonts = Emf.OfType(82);
    ASSERT_GE(Fonts.size(), 4u);
    const auto Face = [](const emftest::TEmfRecord* R) {
        return QString(reinterpret_cast<const QChar*>(R->Data.constData() + 12 + 28)).left(31).section(QChar(0), 0, 0);
    };
    EXPECT_EQ(Face(Fonts[0]), S("Arial"));
    EXPECT_EQ(Fonts[0]->I32(12), -16);
    EXPECT_EQ(Fonts[0]->I32(28), 400);
    EXPECT_EQ(Fonts[1]->I32(28), 700);
    EXPECT_EQ(quint8(Fonts[1]->Data[32]), 1);
    EXPECT_EQ(Fonts[2]->I32(20), 900);
    EXPECT_EQ(Face(Fonts[3]), S("Courier New"));
    // The character advances of a text add up to about its width.
    const auto TextOut = Emf.OfType(84).front();
    qint32 Width = 0;
    for (quint32 K = 0; K < TextOut->U32(44); ++K)
        Width += TextOut->I32(int(TextOut->U32(72) + 4 * K));
    EXPECT_GT(Width, 100);
    EXPECT_LT(Width, 200);
    EXPECT_EQ(TextOut->I32(36), 20);
    EXPECT_EQ(TextOut->I32(40), 40);

    // The figures and the picture.
    EXPECT_FALSE(Emf.OfType(3).empty());  // polygons (rectangles, the triangle)
    EXPECT_FALSE(Emf.OfType(4).empty());  // the line
    EXPECT_EQ(Emf.OfType(42).size(), 1u); // the ellipse
    EXPECT_EQ(Emf.OfType(63).size(), 1u); // the closed curve, stroked and filled
    // The transparent picture blends its premultiplied pixels.
    const auto Blend = Emf.OfType(114);
    ASSERT_EQ(Blend.size(), 1u);
    EXPECT_EQ(Blend[0]->I32(24), 30);
    EXPECT_EQ(Blend[0]->I32(36), 20);
    EXPECT_EQ(Blend[0]->U32(40), 0x01FF0000u);
    EXPECT_EQ(Blend[0]->I32(108 + 14) & 0xFFFF, 32); // bits per pixel
    const int Row0 = int(Blend[0]->U32(92)) + 19 * 80;
    EXPECT_EQ(Blend[0]->Data.mid(Row0, 4), QByteArray("\0\0\0\0", 4));
    EXPECT_EQ(Blend[0]->Data.mid(Row0 + 40, 4), QByteArray("\0\0\xFF\xFF", 4));
    const auto Picture = Emf.OfType(81);
    ASSERT_EQ(Picture.size(), 1u);
    EXPECT_EQ(Picture[0]->I32(24), 160);
    EXPECT_EQ(Picture[0]->I32(28), 170);
    EXPECT_EQ(Picture[0]->I32(72), 80);
    EXPECT_EQ(Picture[0]->I32(76), 40);
    EXPECT_EQ(Picture[0]->I32(80 + 4), 8); // bitmap width
    // The bottom-up rows: the first pixel of the top row is red (blue, green, red order).
    const int TopRow = int(Picture[0]->U32(56)) + 3 * 24;
    EXPECT_EQ(quint8(Picture[0]->Data[TopRow + 2]), 255);
    EXPECT_EQ(quint8(Picture[0]->Data[TopRow + 1]), 0);
    // Pens and brushes with their colours; hatched brushes with their hatch.
    bool YellowBrush = false, Hatched = false;
    for (const auto* B : Emf.OfType(39)) {
        YellowBrush = YellowBrush || (B->U32(12) == 0 && B->U32(16) == 0x00FFFF);
        Hatched = Hatched || (B->U32(12) == 2 && B->U32(20) == 5);
    }
    EXPECT_TRUE(YellowBrush);
    EXPECT_TRUE(Hatched);
    bool DashedPen = false, WideRed = false;
    for (const auto* Pen : Emf.OfType(38)) {
        DashedPen = DashedPen || (Pen->U32(12) & 0xF) == 1;
        WideRed = WideRed || (Pen->I32(16) == 2 && Pen->U32(24) == 0x0000FF);
    }
    EXPECT_TRUE(DashedPen);
    EXPECT_TRUE(WideRed);
    // The clip: a region of one rectangle, then the default again.
    const auto Clips = Emf.OfType(75);
    ASSERT_GE(Clips.size(), 2u);
    EXPECT_EQ(Clips[0]->U32(8), 48u);
    EXPECT_EQ(Clips[0]->I32(48), 20);
    EXPECT_EQ(Clips[0]->I32(52), 230);
    EXPECT_EQ(Clips[0]->I32(56), 80);
    EXPECT_EQ(Clips[0]->I32(60), 260);
    EXPECT_EQ(Clips.back()->U32(8), 0u);
}

TEST(EmfWriter, GreyScaleTurnsEveryColourAndPictureGrey)
{
    kmtest::ScratchDir Dir;
    const emftest::TEmfFile Emf = ReadEmf(Paint(Dir.file(S("grey.emf")), true));
    ASSERT_EQ(Emf.Problems, QString());
    const auto Grey = [](quint32 C) { return Red(C) == Green(C) && Green(C) == Blue(C); };
    for (const auto* R : Emf.OfType(38))
        EXPECT_TRUE(Grey(R->U32(24))) << std::hex << R->U32(24);
    for (const auto* R : Emf.OfType(39))
        EXPECT_TRUE(Grey(R->U32(16))) << std::hex << R->U32(16);
    for (const auto* R : Emf.OfType(24))
        EXPECT_TRUE(Grey(R->U32(8))) << std::hex << R->U32(8);
    // Yellow (255, 255, 0) becomes (77 x 255 + 151 x 255) / 256.
    bool Yellow = false;
    for (const auto* R : Emf.OfType(39))
        Yellow = Yellow || R->U32(16) == 0xE3E3E3u;
    EXPECT_TRUE(Yellow);
    const auto Picture = Emf.OfType(81).front();
    const int Bits = int(Picture->U32(56));
    for (int K = 0; K < 8 * 4; ++K) {
        const int At = Bits + (K / 8) * 24 + (K % 8) * 3;
        EXPECT_EQ(Picture->Data[At], Picture->Data[At + 1]);
        EXPECT_EQ(Picture->Data[At + 1], Picture->Data[At + 2]);
    }
}

TEST(EmfWriter, AFileThatCannotBeCreatedFailsThePainting)
{
    kmtest::ScratchDir Dir;
    TkmEmfDevice Emf(Dir.file(S("missing/folder/x.emf")), QSize(10, 10));
    QPainter P;
    EXPECT_FALSE(P.begin(&Emf));
    EXPECT_TRUE(Emf.ErrorString().contains(S("missing/folder/x.emf"))) << Emf.ErrorString().toStdString();
}

TEST(EmfWriter, LibreOfficePlaysTheFileBackWithItsTexts)
{
    KM_REQUIRE(emftest::HaveLibreOffice(), "LibreOffice (soffice) not installed");
    KM_REQUIRE_PROGRAM("pdftotext");
    kmtest::ScratchDir Dir;
    const QString File = Paint(Dir.file(S("played.emf")));
    std::string Log;
    const QString Pdf = emftest::EmfToPdf(File, Dir.path(), &Log);
    ASSERT_FALSE(Pdf.isEmpty()) << Log;
    const QString Text = emftest::PdfText(Pdf);
    for (const char* Expected : {"Invoice 2025-0042", "Grüße Ωmega €", "Sideways", "Clipped"})
        EXPECT_TRUE(Text.contains(S(Expected))) << Expected << "\n" << Text.toStdString();
    // The page as LibreOffice draws it: the picture at its own size (96 dpi) in the middle of
    // the page; the yellow rectangle, the green picture with its red corner and the blue text
    // lie where they were drawn.
    const kmtest::ProcessResult Png = kmtest::RunProcess(
        S("pdftoppm"), {S("-png"), S("-r"), S("96"), S("-singlefile"), Pdf, Dir.file(S("played"))});
    ASSERT_EQ(Png.exitCode, 0) << Png.err.toStdString();
    QImage Page(Dir.file(S("played.png")));
    ASSERT_FALSE(Page.isNull());
    const QPoint Off((Page.width() - 400) / 2, (Page.height() - 300) / 2);
    const auto At = [&](int X, int Y) { return Page.pixelColor(Off + QPoint(X, Y)); };
    const QColor Inside = At(70, 110);
    EXPECT_GT(Inside.red(), 200) << Inside.name().toStdString();
    EXPECT_GT(Inside.green(), 200) << Inside.name().toStdString();
    EXPECT_LT(Inside.blue(), 80) << Inside.name().toStdString();
    EXPECT_EQ(At(33, 110), QColor(255, 255, 0)) << At(33, 110).name().toStdString();
    EXPECT_EQ(At(46, 110), QColor(255, 0, 0)) << At(46, 110).name().toStdString();
    EXPECT_EQ(At(200, 190), QColor(0, 128, 0)) << At(200, 190).name().toStdString();
    EXPECT_EQ(At(163, 173), QColor(255, 0, 0)) << At(163, 173).name().toStdString();
    // The pixels of the blue text's box hold some blue ink.
    bool BlueInk = false;
    for (int Y = 26; Y < 42; ++Y)
        for (int X = 20; X < 120; ++X)
            BlueInk = BlueInk || (At(X, Y).blue() > 150 && At(X, Y).red() < 100);
    EXPECT_TRUE(BlueInk);
}

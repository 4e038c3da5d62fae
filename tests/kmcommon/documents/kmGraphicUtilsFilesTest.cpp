// Pictures written as image files, read back by Pillow; pictures turned grey.
#include "EmfTestSupport.h"
#include "kmException.h"
#include "kmGifLib.h"
#include "kmGraphicUtils.h"
#include "kmStreamErrors.h"

#include <QFile>
#include <QImage>

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

// Four colour blocks on white, 120 x 80 pixels at 96 dpi.
QImage Sample(QImage::Format Format = QImage::Format_RGB888)
{
    QImage I(120, 80, Format);
    I.fill(Qt::white);
    for (int Y = 10; Y < 30; ++Y)
        for (int X = 10; X < 50; ++X) {
            // One X, Y pair paints a pixel in all four blocks: the shifts of 60 and 40 give X
            // 10-49 and 70-109, Y 10-29 and 50-69. The sample points (30, 20), (90, 20), (30, 60)
            // and (90, 60) thus lie about ten pixels inside a flat colour; moving a block means
            // moving the points in the Python scripts too.
            I.setPixelColor(X, Y, QColor(255, 0, 0));
            I.setPixelColor(X + 60, Y, QColor(0, 0, 255));
            I.setPixelColor(X, Y + 40, QColor(0, 160, 0));
            I.setPixelColor(X + 60, Y + 40, QColor(40, 40, 40));
        }
    // 3780 dots per metre times 0.0254 is 96.01, which the scripts round to the 96 dpi they print.
    I.setDotsPerMeterX(3780);
    I.setDotsPerMeterY(3780);
    return I;
}

// What Pillow reads: format, mode, size, dpi (rounded), colours in the palette (or -1), and the
// colours at four block centres.
std::string Pillow(const QString& File)
{
    // The script prints one line, with "-" where the file has no dpi and -1 where it has no
    // palette, so that a whole file can be compared as one text. The palette is a flat list of R,
    // G, B values, hence the division by 3.
    const kmtest::ProcessResult R = kmtest::RunPython(
        S("import sys\nfrom PIL import Image\n"
          "f = Image.open(sys.argv[1])\n"
          "dpi = f.info.get('dpi')\n"
          "pal = len(f.getpalette()) // 3 if f.mode == 'P' else -1\n"
          "im = f.convert('RGB')\n"
          "print(f.format, f.mode, im.size[0], im.size[1], round(dpi[0]) if dpi else '-', pal, "
          "*[im.getpixel(p) for p in [(30, 20), (90, 20), (30, 60), (90, 60)]])"),
        {File});
    // A script that fails gives its error text instead of a result, so the comparison in the
    // caller fails and shows why.
    return R.exitCode == 0 ? R.out.trimmed().toStdString() : "Pillow failed: " + R.err.toStdString();
}

struct TFileCase {
    TGraphicFileKind Kind;
    const char* Name;
    const char* Expected;
};

// GoogleTest finds this through the namespace of TFileCase, so the two have to stay together.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const TFileCase& C, std::ostream* Os) { *Os << C.Name; }

// Expected is the exact line from Pillow(). The GIF row has 8 palette entries because the sample
// has five colours, white included, and a GIF colour table has a power of two as its size. The
// gfkIcon row expects bitmap content under the .ico name.
const TFileCase FileCases[] = {
    {gfkBitmap, "x.bmp", "BMP RGB 120 80 96 -1 (255, 0, 0) (0, 0, 255) (0, 160, 0) (40, 40, 40)"},
    {gfkPng, "x.png", "PNG RGB 120 80 96 -1 (255, 0, 0) (0, 0, 255) (0, 160, 0) (40, 40, 40)"},
    // Few colours: the palette keeps them exactly; giflib stores no resolution.
    {gfkGif, "x.gif", "GIF P 120 80 - 8 (255, 0, 0) (0, 0, 255) (0, 160, 0) (40, 40, 40)"},
    {gfkIcon, "x.ico", "BMP RGB 120 80 96 -1 (255, 0, 0) (0, 0, 255) (0, 160, 0) (40, 40, 40)"},
};

class GraphicFiles : public ::testing::TestWithParam<TFileCase> {};

} // namespace

TEST_P(GraphicFiles, PillowReadsTheFormatSizeResolutionAndColours)
{
    const TFileCase& C = GetParam();
    kmtest::ScratchDir Dir;
    const QString File = Dir.file(S(C.Name));
    SaveGraphicFile(Sample(), File, C.Kind);
    EXPECT_EQ(Pillow(File), C.Expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GraphicFiles, ::testing::ValuesIn(FileCases));

TEST(GraphicFilesMore, JpegKeepsTheColoursCloseAtQuality90)
{
    kmtest::ScratchDir Dir;
    const QString File = Dir.file(S("x.jpg"));
    SaveGraphicFile(Sample(), File, gfkJpeg);
    // JPEG is lossy, so the script takes the largest difference over the three channels of the
    // four block centres and allows up to 12, instead of comparing colours exactly.
    const kmtest::ProcessResult R = kmtest::RunPython(
        S("import sys\nfrom PIL import Image\nf = Image.open(sys.argv[1])\nim = f.convert('RGB')\n"
          "exp = [((30, 20), (255, 0, 0)), ((90, 20), (0, 0, 255)), ((30, 60), (0, 160, 0)), ((90, 60), (40, 40, 40))]\n"
          "print(f.format, im.size, round(f.info['dpi'][0]), max(abs(a - b) for p, c in exp for a, b in zip(im.getpixel(p), c)) <= 12)"),
        {File});
    EXPECT_EQ(R.out.trimmed().toStdString(), "JPEG (120, 80) 96 True") << R.err.toStdString();
}

TEST(GraphicFilesMore, ManyColoursBecomeAPaletteOfAtMost256)
{
    kmtest::ScratchDir Dir;
    QImage I(256, 64, QImage::Format_RGB888);
    // X and Y * 4 make every pixel a colour of its own: 256 * 64 = 16384 colours, far more than a
    // palette can hold. The limit of 100000 given to getcolors lies above that count, since
    // getcolors returns None when its limit is passed. More than 16 colours left shows that the
    // gradient did not collapse.
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 256; ++X)
            I.setPixelColor(X, Y, QColor(X, Y * 4, 255 - X));
    const QString File = Dir.file(S("many.gif"));
    SaveGraphicFile(I, File, gfkGif);
    const kmtest::ProcessResult R = kmtest::RunPython(
        S("import sys\nfrom PIL import Image\nf = Image.open(sys.argv[1])\n"
          "print(f.format, f.mode, f.size, len(f.getpalette()) // 3 <= 256, len(f.convert('RGB').getcolors(100000)) > 16)"),
        {File});
    EXPECT_EQ(R.out.trimmed().toStdString(), "GIF P (256, 64) True True") << R.err.toStdString();
}

TEST(GraphicFilesMore, AMetafileHoldsThePictureAtItsSize)
{
    kmtest::ScratchDir Dir;
    const QString File = Dir.file(S("x.emf"));
    SaveGraphicFile(Sample(), File, gfkMetafile);
    const emftest::TEmfFile Emf = emftest::ReadEmf(File);
    // This has to stop the test, because Records.front() below needs a file that was read
    // properly.
    ASSERT_EQ(Emf.Problems, QString());
    // Offsets 16 and 20 of an EMF header hold the right and bottom of its bounds, which are
    // inclusive: 120 x 80 pixels end at 119 and 79.
    EXPECT_EQ(Emf.Records.front().I32(16), 119);
    EXPECT_EQ(Emf.Records.front().I32(20), 79);
    // Record type 81 is EMR_STRETCHDIBITS, which draws a bitmap; its offsets 72 and 76 hold the
    // width and height it is drawn at.
    const auto Pictures = Emf.OfType(81);
    ASSERT_EQ(Pictures.size(), 1u);
    EXPECT_EQ(Pictures[0]->I32(72), 120);
    EXPECT_EQ(Pictures[0]->I32(76), 80);
    // The metafile is recognised as one.
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    qint32 HeaderSize = -1;
    EXPECT_EQ(GetGraphicClassOfStream(F, HeaderSize), std::optional<TGraphicFileKind>(gfkMetafile));
}

TEST(GraphicFilesMore, FailuresRaiseAndLeaveNoFileBehind)
{
    kmtest::ScratchDir Dir;
    // The missing folder is tried with three kinds, so that the PNG, GIF and metafile paths are
    // all held to the same exception class.
    EXPECT_THROW(SaveGraphicFile(Sample(), Dir.file(S("no/such/folder/x.png")), gfkPng), EFCreateError);
    EXPECT_THROW(SaveGraphicFile(Sample(), Dir.file(S("no/such/folder/x.gif")), gfkGif), EFCreateError);
    EXPECT_THROW(SaveGraphicFile(Sample(), Dir.file(S("no/such/folder/x.emf")), gfkMetafile), EFCreateError);
    EXPECT_THROW(SaveGraphicFile(QImage(), Dir.file(S("null.png")), gfkPng), Exception);
    // Sides beyond the format: refused before a file is made. A tall narrow picture keeps the
    // test's memory small.
    const QImage Tall(1, 70000, QImage::Format_Indexed8);
    // 70000 is more than the 16-bit sizes in GIF and JPEG files can hold, whose largest value is
    // 65535.
    for (TGraphicFileKind K : {gfkGif, gfkJpeg}) {
        const QString File = Dir.file(S("tall"));
        try {
            SaveGraphicFile(Tall, File, K);
            // ADD_FAILURE does not leave the test, so the second kind is still tried.
            ADD_FAILURE() << "no error for kind " << int(K);
        } catch (const Exception& E) {
            EXPECT_TRUE(E.Message().contains(S("70000"))) << E.Message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(File));
    }
    // A target that exists is replaced only by a complete file.
    const QString Kept = Dir.file(S("kept.gif"));
    SaveGraphicFile(Sample(), Kept, gfkGif);
    // The size stands for the content here. A new QFileInfo is made for the later check because
    // one object may cache the size it has read.
    const qint64 Size = QFileInfo(Kept).size();
    EXPECT_THROW(SaveGraphicFile(Tall, Kept, gfkGif), Exception);
    EXPECT_EQ(QFileInfo(Kept).size(), Size);
}

TEST(GraphicFilesMore, GreyScaleMakesEveryPixelGreyIn24BitPicturesOnly)
{
    struct TCase {
        QColor In;
        int Level;
    };
    // The levels show a weighted sum: a plain mean would give 85 for each pure primary and 20 for
    // (10, 20, 30), where 76, 150, 27 and 18 are expected.
    const TCase Cases[] = {{QColor(255, 0, 0), 76}, {QColor(0, 255, 0), 150}, {QColor(0, 0, 255), 27},
                           {QColor(255, 255, 255), 255}, {QColor(10, 20, 30), 18}};
    // The two formats store red and blue in opposite order. Mixing them up would swap the levels
    // 76 and 27.
    for (QImage::Format F : {QImage::Format_RGB888, QImage::Format_BGR888}) {
        for (const TCase& C : Cases) {
            // Three pixels take 9 bytes, which QImage pads to 12 per line. The check at (2, 1),
            // the last pixel of the second line, therefore also covers the step from line to line.
            QImage I(3, 2, F);
            I.fill(C.In);
            GrayscaleBitmap(I);
            EXPECT_EQ(I.pixelColor(2, 1), QColor(C.Level, C.Level, C.Level)) << C.In.name().toStdString();
        }
    }
    QImage Other(3, 2, QImage::Format_RGB32);
    Other.fill(QColor(255, 0, 0));
    GrayscaleBitmap(Other);
    EXPECT_EQ(Other.pixelColor(0, 0), QColor(255, 0, 0));
}

TEST(GraphicFilesMore, GiflibLoadedAtTheFirstGifAndAMissingOneNamedWithTheFileKept)
{
    // giflib is loaded when a GIF picture is first written; where it cannot be loaded the
    // message names the file and the library, and a file there before is kept as it was.
    kmtest::ScratchDir Dir;
    const QString File = Dir.file(S("kept.gif"));
    struct TRestore {
        // The destructor puts the names back even when an ASSERT leaves the test early; otherwise
        // later GIF tests in the process would look for the library that does not exist.
        ~TRestore() { GifLib().SetNamesForTest({}); }
    } Restore;
    GifLib().SetNamesForTest({QByteArrayLiteral("libkm-no-such-gif.so.9")});
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("kept");
    }
    try {
        SaveGraphicFile(Sample(), File, gfkGif);
        ADD_FAILURE() << "written without giflib";
    } catch (const EFCreateError& E) {
        const QString Msg = E.Message();
        EXPECT_TRUE(Msg.contains(File)) << Msg.toStdString();
        EXPECT_TRUE(Msg.contains(S("libkm-no-such-gif.so.9"))) << Msg.toStdString();
    }
    // Earlier tests may have loaded giflib in this process, so this holds only if setting other
    // names also drops a loaded library.
    EXPECT_FALSE(GifLib().IsLoaded());
    QFile Kept(File);
    ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(Kept.readAll(), QByteArray("kept"));
    Kept.close();
    GifLib().SetNamesForTest({});
    SaveGraphicFile(Sample(), File, gfkGif);
    EXPECT_TRUE(GifLib().IsLoaded());
    QFile Written(File);
    ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
    // A GIF file opens with a six-byte signature, so these bytes show that "kept" was replaced by
    // a real picture.
    const QByteArray Signature = Written.read(6);
    EXPECT_TRUE(Signature == "GIF87a" || Signature == "GIF89a") << Signature.toStdString();
}

// Bitmaps as report objects keep them: the bitmap files they write (checked with Pillow),
// reading one bitmap file out of a longer stream and refusing damaged ones, the stored "Data"
// form of templates, transparent drawing and the size of metafiles.
#include "kmGdiBitmap.h"
#include "kmComponentStreams.h"
#include "kmStreamErrors.h"
#include "kmTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>
#include <QtEndian>

namespace {

// The first pixel is red, the last is blue and the rest share one dark colour, so rows written
// upside down or swapped red and blue bytes change what a reader finds at the corners. W and H
// must be at least 1; in a 1 by 1 picture blue would overwrite red.
QImage Sample(int W, int H)
{
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(qRgb(10, 20, 30));
    Image.setPixel(0, 0, qRgb(255, 0, 0));
    Image.setPixel(W - 1, H - 1, qRgb(0, 0, 255));
    return Image;
}

// A persistent with a bitmap property, as picture objects publish theirs.
class TBitmapHolder : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TBitmap* Bitmap READ Bitmap)
public:
    // The property has a READ function only, so a loader cannot exchange the bitmap object. It has
    // to fill the one made here, which therefore exists from construction on.
    explicit TBitmapHolder(QObject* AOwner = nullptr) : TKMComponent(AOwner), FBitmap(new TBitmap(this)) {}
    TBitmap* Bitmap() const { return FBitmap; }

private:
    TBitmap* FBitmap;
};

} // namespace

// Rows of a bitmap file are padded to a multiple of four bytes. At three bytes a pixel, 13 pixels
// take 39 bytes and need one more, so a width like this one would show a missing pad byte as a
// slanted picture.
TEST(GdiBitmap, WritesBitmapFilesThatOtherReadersOpen)
{
    TBitmap Bitmap;
    // A bitmap without a picture gives no bytes at all, not a header with zero pixels.
    EXPECT_TRUE(Bitmap.SaveToBmp().isEmpty());
    Bitmap.SetImage(Sample(13, 7));
    const QByteArray File = Bitmap.SaveToBmp();
    // 54 bytes are the 14-byte file header and the 40-byte info header. The assertion stops the
    // test here because the size field is read from the raw data below.
    ASSERT_GE(File.size(), 54);
    EXPECT_EQ(File.left(2), "BM");
    // The header repeats the length of the whole file. A reader needs it to know where the bitmap
    // ends in a longer stream.
    EXPECT_EQ(qFromLittleEndian<quint32>(File.constData() + 2), quint32(File.size()));

    kmtest::ScratchDir Dir;
    const QString Path = Dir.file(QStringLiteral("p.bmp"));
    QFile Out(Path);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(File);
    // Closing flushes the file before the Python process opens it.
    Out.close();
    const auto R = kmtest::RunPython(QStringLiteral("import sys\nfrom PIL import Image\n"
                                                    "f = Image.open(sys.argv[1])\nim = f.convert('RGB')\n"
                                                    "print(f.format, im.size[0], im.size[1], im.getpixel((0, 0)),"
                                                    " im.getpixel((12, 6)), im.getpixel((5, 3)))"),
                                     {Path});
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    // Pixel (12, 6) is the last one of a 13 by 7 picture, and (5, 3) lies in the filled area.
    EXPECT_EQ(R.out.trimmed().toStdString(), "BMP 13 7 (255, 0, 0) (0, 0, 255) (10, 20, 30)");
}

TEST(GdiBitmap, ReadsOneBitmapFileFromAStream)
{
    TBitmap Source;
    Source.SetImage(Sample(5, 4));
    const QByteArray File = Source.SaveToBmp();

    QBuffer Buffer;
    Buffer.setData(File + QByteArray("tail"));
    Buffer.open(QIODevice::ReadOnly);
    TBitmap Read;
    Read.LoadFromStream(Buffer);
    EXPECT_EQ(Read.Image(), Source.Image());
    // Reading must stop right behind the bitmap, so that the four bytes of "tail" are left for
    // whoever reads next.
    EXPECT_EQ(Buffer.pos(), File.size());

    // Damaged files raise instead of reading past their end.
    auto Damaged = [](QByteArray Data) {
        QBuffer B;
        B.setData(Data);
        B.open(QIODevice::ReadOnly);
        TBitmap Bitmap;
        EXPECT_THROW(Bitmap.LoadFromStream(B), EReadError) << Data.left(20).toHex().toStdString();
    };
    Damaged(QByteArray());
    Damaged(File.left(10));
    Damaged(File.left(File.size() - 1));
    QByteArray WrongMark = File;
    WrongMark[0] = 'X';
    Damaged(WrongMark);
    QByteArray Huge = File;
    // Only the size field changes: it now claims almost 4 GB, and would be -16 if it were taken as
    // a signed number.
    qToLittleEndian<quint32>(0xFFFFFFF0u, Huge.data() + 2);
    Damaged(Huge);
    QByteArray Tiny = File;
    // A file of 20 bytes would end inside the info header, so the size is refused although the
    // stream holds more than that.
    qToLittleEndian<quint32>(20, Tiny.data() + 2);
    Damaged(Tiny);
    QByteArray Garbage = File;
    // The mark and the size stay right and just the 40 bytes of the info header are spoiled, so
    // the refusal has to come from reading the picture itself.
    Garbage.replace(14, 40, QByteArray(40, '\xFF'));
    Damaged(Garbage);
}

TEST(GdiBitmap, StoredDataIsACountAndABitmapFile)
{
    RegisterClasses<TBitmapHolder>();
    TBitmapHolder Holder;
    Holder.SetName(QStringLiteral("Holder1"));
    Holder.Bitmap()->SetImage(Sample(3, 2));
    const QString Text = ComponentToDfmText(&Holder);
    ASSERT_TRUE(Text.contains(QStringLiteral("Bitmap.Data = {"))) << Text.toStdString();

    TBitmapHolder Copy;
    DfmTextToComponent(Text, &Copy);
    EXPECT_EQ(Copy.Bitmap()->Image(), Holder.Bitmap()->Image());

    // The count comes first: 4 bytes, then "BM".
    const qsizetype Start = Text.indexOf(QLatin1Char('{')) + 1;
    // The hex digits are broken into indented lines, so all white space between the braces is
    // dropped before decoding.
    const QString Hex = Text.mid(Start, Text.indexOf(QLatin1Char('}')) - Start).remove(QRegularExpression(QStringLiteral("\\s")));
    const QByteArray Data = QByteArray::fromHex(Hex.toLatin1());
    // The count covers the bitmap file alone and leaves out its own four bytes.
    EXPECT_EQ(qFromLittleEndian<quint32>(Data.constData()), quint32(Data.size() - 4));
    EXPECT_EQ(Data.mid(4, 2), "BM");

    // An empty bitmap stores nothing; a count beyond the data is refused.
    TBitmapHolder Empty;
    EXPECT_FALSE(ComponentToDfmText(&Empty).contains(QStringLiteral("Bitmap.Data")));
    TBitmapHolder Bad;
    // FF000000 is a count of 255 in little-endian order, but just the two bytes 42 4D follow.
    EXPECT_THROW(DfmTextToComponent(QStringLiteral("object Holder1: TBitmapHolder\r\n  Bitmap.Data = {\r\n"
                                                   "    FF000000424D}\r\nend\r\n"),
                                    &Bad),
                 EReadError);
}

TEST(GdiBitmap, TransparencyAndPictureKinds)
{
    TBitmap Bitmap;
    QImage Image(4, 3, QImage::Format_RGB32);
    Image.fill(qRgb(0, 255, 0));
    Image.setPixel(1, 1, qRgb(9, 9, 9));
    Bitmap.SetImage(Image);
    EXPECT_FALSE(Bitmap.DrawingImage().hasAlphaChannel());
    Bitmap.SetTransparent(true);
    const QImage Drawn = Bitmap.DrawingImage();
    // The test names no transparent colour: the green that fills the picture drops out, while the
    // single differing pixel keeps the alpha of 255 that qRgb gives.
    EXPECT_EQ(qAlpha(Drawn.pixel(0, 0)), 0);
    EXPECT_EQ(Drawn.pixel(1, 1), qRgb(9, 9, 9));

    // Pictures with alpha are made opaque on white.
    QImage Alpha(2, 1, QImage::Format_ARGB32);
    Alpha.fill(Qt::transparent);
    Alpha.setPixel(1, 0, qRgba(255, 0, 0, 255));
    Bitmap.SetImage(Alpha);
    EXPECT_EQ(Bitmap.Image().pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(Bitmap.Image().pixel(1, 0), qRgb(255, 0, 0));

    // Metafiles: an enhanced metafile's frame is in hundredths of a millimetre, a placeable
    // one's box in units per inch; the picture is an empty frame that keeps the bytes.
    QByteArray Emf(108, '\0');
    qToLittleEndian<qint32>(0, Emf.data() + 24);
    qToLittleEndian<qint32>(0, Emf.data() + 28);
    // The frame runs from 0 to 2540 hundredths of a millimetre, which is 25.4 mm or one inch, so
    // 96 pixels at 96 dpi. Half of it, 1270, gives the height of 48.
    qToLittleEndian<qint32>(2540, Emf.data() + 32);
    qToLittleEndian<qint32>(1270, Emf.data() + 36);
    qToLittleEndian<quint32>(0x464D4520u, Emf.data() + 40);
    EXPECT_EQ(TBitmap::MetafileSize(Emf, 96, 96), QSize(96, 48));
    QByteArray Wmf(22, '\0');
    qToLittleEndian<quint32>(0x9AC6CDD7u, Wmf.data());
    // The right edge of 1440 at 1440 units per inch is one inch, or 96 pixels; the bottom edge of
    // 720 is half an inch, or 48.
    qToLittleEndian<qint16>(1440, Wmf.data() + 10);
    qToLittleEndian<qint16>(720, Wmf.data() + 12);
    qToLittleEndian<quint16>(1440, Wmf.data() + 14);
    EXPECT_EQ(TBitmap::MetafileSize(Wmf, 96, 96), QSize(96, 48));
    // This frame would be about 81 million pixels wide, so the width is held at the upper limit.
    qToLittleEndian<qint32>(0x7FFFFFFF, Emf.data() + 32);
    EXPECT_EQ(TBitmap::MetafileSize(Emf, 96, 96).width(), TBitmap::MaxPictureSide);
    EXPECT_FALSE(TBitmap::MetafileSize(QByteArray("not a metafile"), 96, 96).isValid());
    Bitmap.SetMetafile(Wmf, QSize(96, 48));
    EXPECT_EQ(Bitmap.Width(), 96);
    EXPECT_EQ(Bitmap.MetafileData(), Wmf);
    // A normal picture replaces the metafile, and its kept bytes must go too.
    Bitmap.SetImage(Image);
    EXPECT_TRUE(Bitmap.MetafileData().isEmpty());
}

#include "kmGdiBitmapTest.moc"

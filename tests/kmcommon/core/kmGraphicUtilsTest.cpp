// Recognising pictures by their first bytes, also behind the header that database fields put
// in front of them, with the stream position left alone.
#include "kmGraphicUtils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

namespace {

QByteArray Encoded(const char* Format)
{
    QImage Image(4, 4, QImage::Format_RGB32);
    Image.fill(Qt::red);
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Image.save(&Buffer, Format)) << Format;
    return Buffer.data();
}

std::optional<TGraphicFileKind> KindOf(const QByteArray& Data, qint32& HeaderSize, qint64 Start = 0)
{
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    Buffer.seek(Start);
    const auto Kind = GetGraphicClassOfStream(Buffer, HeaderSize);
    EXPECT_EQ(Buffer.pos(), Start);
    return Kind;
}

} // namespace

TEST(GraphicUtils, PictureKindsBySignature)
{
    QByteArray Emf(108, '\0');
    qToLittleEndian<quint32>(0x464D4520u, Emf.data() + 40);
    QByteArray Wmf(22, '\0');
    qToLittleEndian<quint32>(0x9AC6CDD7u, Wmf.data());
    QByteArray Exif = Encoded("JPEG");
    Exif[3] = char(0xE1);  // an Exif marker in place of the JFIF one
    // Qt writes no GIF files; the signature and a screen descriptor do.
    const QByteArray Gif("GIF89a\x04\x00\x04\x00\x00\x00\x00;", 14);
    QByteArray LowerGif = Gif;
    LowerGif[0] = 'g';

    struct Case {
        const char* Name;
        QByteArray Data;
        std::optional<TGraphicFileKind> Kind;
    };
    const Case Cases[] = {
        {"bitmap", Encoded("BMP"), gfkBitmap},
        {"jfif", Encoded("JPEG"), gfkJpeg},
        {"exif", Exif, std::nullopt},
        {"gif", Gif, gfkGif},
        {"gif lower case", LowerGif, gfkGif},
        {"png", Encoded("PNG"), gfkPng},
        {"icon", Encoded("ICO"), gfkIcon},
        {"emf", Emf, gfkMetafile},
        {"wmf", Wmf, gfkMetafile},
        {"short bitmap", QByteArray("BM1234"), std::nullopt},
        {"text", QByteArray("\xFF\xFF\x07\x07 no picture at all"), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case& C : Cases) {
        qint32 Header = -1;
        EXPECT_EQ(KindOf(C.Data, Header), C.Kind) << C.Name;
        EXPECT_EQ(Header, 0) << C.Name;
    }

    // Behind the 8-byte picture header of database fields, and from a position inside a stream.
    const QByteArray BlobHeader("\x01\x00\x00\x01\x00\x01\x00\x00", 8);
    qint32 Header = 0;
    EXPECT_EQ(KindOf(BlobHeader + Encoded("PNG"), Header), gfkPng);
    EXPECT_EQ(Header, 8);
    EXPECT_EQ(KindOf(QByteArray("xyz") + Gif, Header, 3), gfkGif);
    EXPECT_EQ(Header, 0);
    EXPECT_EQ(KindOf(BlobHeader + QByteArray(30, '\xFF'), Header), std::nullopt);
    EXPECT_EQ(Header, 0);
}

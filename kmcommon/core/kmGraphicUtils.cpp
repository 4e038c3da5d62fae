#include "kmGraphicUtils.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

namespace {

// The image kind of Data's signature at Offset.
std::optional<TGraphicFileKind> KindAt(const QByteArray& Data, qsizetype Offset)
{
    const qsizetype Size = Data.size() - Offset;
    if (Size <= 0)
        return std::nullopt;
    const auto* P = reinterpret_cast<const uchar*>(Data.constData() + Offset);
    if (Size >= 14 && P[0] == 'B' && P[1] == 'M')
        return gfkBitmap;
    static const uchar Jfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
    if (Size >= 10 && std::equal(std::begin(Jfif), std::end(Jfif), P))
        return gfkJpeg;
    if (Size > 5 && QByteArray(reinterpret_cast<const char*>(P), 3).toUpper() == "GIF")
        return gfkGif;
    static const uchar Png[] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    if (Size >= 32 && P[0] == Png[0]
        && QByteArray(reinterpret_cast<const char*>(P + 1), 3).toUpper() == "PNG"
        && std::equal(Png + 4, Png + 8, P + 4))
        return gfkPng;
    if (Size >= 108 && qFromLittleEndian<quint32>(P + 40) == 0x464D4520u)
        return gfkMetafile;
    if (Size >= 22 && qFromLittleEndian<quint32>(P) == 0x9AC6CDD7u)
        return gfkMetafile;
    if (Size >= 10) {
        const quint16 Type = qFromLittleEndian<quint16>(P + 2);
        if (Type == 0 || Type == 1)
            return gfkIcon;
    }
    return std::nullopt;
}

} // namespace

std::optional<TGraphicFileKind> GetGraphicClassOfStream(QIODevice& Stream, qint32& HeaderSize)
{
    HeaderSize = 0;
    // The longest test reads 108 bytes, behind a header of 8.
    const QByteArray Data = Stream.peek(8 + 108);
    if (auto Kind = KindAt(Data, 0))
        return Kind;
    static const char BlobHeader[] = {1, 0, 0, 1};
    if (Data.size() >= 4 && Data.startsWith(QByteArray::fromRawData(BlobHeader, 4))) {
        if (auto Kind = KindAt(Data, 8)) {
            HeaderSize = 8;
            return Kind;
        }
    }
    return std::nullopt;
}

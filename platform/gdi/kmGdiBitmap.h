#pragma once
// TBitmap: a picture of opaque pixels as report objects keep it, with the two stored forms of
// a Windows bitmap:
//   - as a property of a streamed object, the binary value "Data": a 32-bit little-endian byte
//     count followed by that many bytes of a bitmap file ("Bitmap.Data = {...}" in texts);
//   - in other streams, the bitmap file alone (file header, information header, colour table,
//     pixel rows), whose own size field gives its length.
// A metafile picture keeps the metafile's bytes; its pixels are an empty frame of the
// metafile's size, since metafiles are not drawn here.
//
// Transparent drawing leaves out every pixel of the colour of the bottom-left pixel.
#include "kmClasses.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

class QIODevice;

class TBitmap : public TKMPersistent {
    Q_OBJECT
public:
    explicit TBitmap(QObject* Parent = nullptr);

    bool Empty() const { return FImage.isNull(); }
    qint32 Width() const { return FImage.width(); }
    qint32 Height() const { return FImage.height(); }
    // The pixels, in an opaque 32-bit format.
    const QImage& Image() const { return FImage; }
    // The picture becomes a copy of Image drawn onto white; an empty image empties it.
    void SetImage(const QImage& Image);
    // A metafile picture of Size pixels: Data is kept, the pixels are an empty frame.
    void SetMetafile(const QByteArray& Data, QSize Size);
    const QByteArray& MetafileData() const { return FMetafile; }
    void Clear();

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { FTransparent = Value; }
    // The pixels to draw: with Transparent, those of the bottom-left pixel's colour have alpha 0.
    QImage DrawingImage() const;

    // From another bitmap: pixels, metafile bytes and transparency. Other sources raise
    // EAssignError.
    void Assign(const TKMPersistent* Source) override;

    // The picture as a bitmap file (24 bits per pixel); empty for an empty picture.
    QByteArray SaveToBmp() const;
    // The pixels of a bitmap file; false (picture unchanged) when Data is no readable bitmap.
    bool LoadFromBmp(const QByteArray& Data);
    // Writes the bitmap file; raises EWriteError when the device takes less.
    void SaveToStream(QIODevice& Stream) const;
    // Reads one bitmap file from the device's position, as long as its size field says. Raises
    // EReadError when the header is damaged, when the file would run past the end of the device
    // or when its pixels cannot be read.
    void LoadFromStream(QIODevice& Stream);

    // The stored property "Data".
    void DefineProperties(TFiler& Filer) override;

    // The size in screen pixels of an enhanced or placeable Windows metafile (from its header's
    // frame or bounding box); an invalid size for other data. Each side is at most MaxPictureSide.
    static QSize MetafileSize(const QByteArray& Data, qint32 PixelsPerInchX, qint32 PixelsPerInchY);
    static constexpr qint32 MaxPictureSide = 10000;

private:
    QImage FImage;
    QByteArray FMetafile;
    bool FTransparent = false;
};

/*
 * Keeps a picture as an opaque RGB32 image, optionally beside the raw bytes of a metafile for
 * which that image is only a framed placeholder. Stream and property loading both check the stored
 * length first, then go through LoadFromBmp and SetImage, so a decoded picture replaces the old
 * one and drops the metafile bytes. Saving goes through SaveToBmp, which encodes the image alone.
 * Transparency is applied when DrawingImage is called and never changes the stored pixels.
 */
#include "kmGdiBitmap.h"

#include "kmBinaryReader.h"
#include "kmFiler.h"
#include "kmStreamErrors.h"

#include <QBuffer>
#include <QIODevice>
#include <QPainter>
#include <cmath>

namespace {

constexpr int BmpFileHeaderSize = 14;
constexpr int BmpCoreHeaderSize = 12;  // the smallest information header

// Converts a length to pixels, giving 0 for a length, unit or resolution that is not positive; the
// negated tests also catch NaN. For example, 5080 units at 2540 per inch and 96 pixels per inch
// give 192. The cap is applied while the value is still a double, so the cast cannot overflow.
qint32 ScaledSide(double Units, double UnitsPerInch, qint32 PixelsPerInch)
{
    if (!(Units > 0) || !(UnitsPerInch > 0) || PixelsPerInch <= 0)
        return 0;
    const double Pixels = std::round(Units * PixelsPerInch / UnitsPerInch);
    return qint32(std::min<double>(Pixels, TBitmap::MaxPictureSide));
}

} // namespace

TBitmap::TBitmap(QObject* Parent) : TKMPersistent(Parent) {}

void TBitmap::SetImage(const QImage& Image)
{
    FMetafile.clear();
    if (Image.isNull() || Image.width() <= 0 || Image.height() <= 0) {
        FImage = QImage();
        return;
    }
    if (!Image.hasAlphaChannel()) {
        FImage = Image.convertToFormat(QImage::Format_RGB32);
        return;
    }
    // RGB32 has no alpha, so translucent pixels are blended onto white here.
    QImage Opaque(Image.size(), QImage::Format_RGB32);
    Opaque.fill(Qt::white);
    QPainter Painter(&Opaque);
    Painter.drawImage(0, 0, Image);
    Painter.end();
    FImage = Opaque;
}

void TBitmap::SetMetafile(const QByteArray& Data, QSize Size)
{
    // Clearing first means an invalid or empty size leaves no picture, and Data is not kept.
    Clear();
    if (!Size.isValid() || Size.isEmpty())
        return;
    QImage Frame(Size, QImage::Format_RGB32);
    Frame.fill(Qt::white);
    QPainter Painter(&Frame);
    Painter.setPen(QPen(QColor(Qt::gray), 0));
    // The outline falls one pixel beyond the given width and height, so a 100 by 50 frame needs 99
    // and 49 to stay inside.
    Painter.drawRect(0, 0, Size.width() - 1, Size.height() - 1);
    Painter.end();
    FImage = Frame;
    FMetafile = Data;
}

void TBitmap::Clear()
{
    FImage = QImage();
    FMetafile.clear();
}

QImage TBitmap::DrawingImage() const
{
    if (!FTransparent || FImage.isNull())
        return FImage;
    QImage Result = FImage.convertToFormat(QImage::Format_ARGB32);
    // The bottom-left pixel is the key colour. Alpha is forced to full on both sides of the
    // comparison, so only red, green and blue decide a match.
    const QRgb Key = FImage.pixel(0, FImage.height() - 1) | 0xFF000000u;
    for (int Y = 0; Y < Result.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Result.scanLine(Y));
        for (int X = 0; X < Result.width(); ++X)
            if ((Line[X] | 0xFF000000u) == Key)
                Line[X] = 0;
    }
    return Result;
}

void TBitmap::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TBitmap*>(Source);
    if (!S) {
        TKMPersistent::Assign(Source);
        return;
    }
    FImage = S->FImage;
    FMetafile = S->FMetafile;
    FTransparent = S->FTransparent;
}

QByteArray TBitmap::SaveToBmp() const
{
    // An empty bitmap gives no bytes, so SaveToStream writes nothing for it.
    if (FImage.isNull())
        return QByteArray();
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    if (!FImage.save(&Buffer, "BMP"))
        throw EWriteError(QStringLiteral("The bitmap cannot be written"));
    return Buffer.data();
}

bool TBitmap::LoadFromBmp(const QByteArray& Data)
{
    // Decoding into a local image leaves the current picture untouched when the data is bad.
    QImage Image;
    if (!Image.loadFromData(Data, "BMP") || Image.isNull())
        return false;
    SetImage(Image);
    return true;
}

void TBitmap::SaveToStream(QIODevice& Stream) const
{
    const QByteArray Data = SaveToBmp();
    if (Stream.write(Data) != Data.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

void TBitmap::LoadFromStream(QIODevice& Stream)
{
    // The file header tells the size of the whole file; nothing past what the stream still
    // holds is read or allocated.
    const qint64 Start = Stream.pos();
    const qint64 Left = Stream.isSequential() ? Stream.bytesAvailable() : Stream.size() - Start;
    TkmBinaryReader R(Stream, Start, Start + Left);
    const QByteArray Header = R.Bytes(BmpFileHeaderSize);
    TkmBinaryReader Fields(Header);
    const bool IsBmp = Fields.UInt8() == 'B' && Fields.UInt8() == 'M';
    const quint32 FileSize = Fields.UInt32();
    // The declared size must cover at least 14 + 12 = 26 bytes, which also keeps the subtraction
    // from going negative. A declared 1000 needs 986 more bytes in the stream.
    if (R.Failed() || !IsBmp || FileSize < quint32(BmpFileHeaderSize + BmpCoreHeaderSize)
        || qint64(FileSize) - BmpFileHeaderSize > R.Left())
        throw EReadError(QStringLiteral("Bitmap image is not valid"));
    const QByteArray Rest = R.Bytes(qint64(FileSize) - BmpFileHeaderSize);
    if (R.Failed())
        throw EReadError(QStringLiteral("Stream read error"));
    if (!LoadFromBmp(Header + Rest))
        throw EReadError(QStringLiteral("Bitmap image is not valid"));
}

void TBitmap::DefineProperties(TFiler& Filer)
{
    TKMPersistent::DefineProperties(Filer);
    // The property holds a 32-bit byte count followed by a BMP file of that length.
    Filer.DefineBinaryProperty(
        QStringLiteral("Data"),
        [this](const QByteArray& Data) {
            TkmBinaryReader R(Data);
            const qint64 Size = R.UInt32();
            if (R.Failed() || Size > R.Left())
                throw EReadError(QStringLiteral("Bitmap image is not valid"), TReadErrorKind::InvalidPropertyValue);
            // Zero means an empty bitmap and must be handled before decoding, which would reject
            // empty data.
            if (Size == 0) {
                Clear();
                return;
            }
            if (!LoadFromBmp(Data.mid(4, Size)))
                throw EReadError(QStringLiteral("Bitmap image is not valid"), TReadErrorKind::InvalidPropertyValue);
        },
        [this](QByteArray& Data) {
            const QByteArray File = SaveToBmp();
            Data.clear();
            TkmBinaryWriter W(Data);
            W.UInt32(quint32(File.size()));
            W.Bytes(File);
        },
        !Empty());
}

// Gives the pixel size at the stated resolution, or an invalid QSize when neither header matches
// or a side comes to zero.
QSize TBitmap::MetafileSize(const QByteArray& Data, qint32 PixelsPerInchX, qint32 PixelsPerInchY)
{
    TkmBinaryReader R(Data);
    // Enhanced metafile: the frame (hundredths of a millimetre, inclusive) at offset 24.
    R.Seek(40);
    if (Data.size() >= 88 && R.UInt32() == 0x464D4520u) {
        R.Seek(24);
        const qint32 FrameLeft = R.Int32(), FrameTop = R.Int32(), FrameRight = R.Int32(), FrameBottom = R.Int32();
        // Subtracting as doubles avoids overflow with extreme 32-bit edges.
        const double W = double(FrameRight) - FrameLeft;
        const double H = double(FrameBottom) - FrameTop;
        const QSize Size(ScaledSide(W, 2540.0, PixelsPerInchX), ScaledSide(H, 2540.0, PixelsPerInchY));
        return Size.isEmpty() ? QSize() : Size;
    }
    // Placeable Windows metafile: the bounding box at offset 6, its units per inch at 14.
    TkmBinaryReader Placeable(Data);
    if (Data.size() >= 22 && Placeable.UInt32() == 0x9AC6CDD7u) {
        Placeable.Seek(6);
        const qint16 BoxLeft = Placeable.Int16(), BoxTop = Placeable.Int16(), BoxRight = Placeable.Int16(),
                     BoxBottom = Placeable.Int16();
        const double W = double(BoxRight) - BoxLeft;
        const double H = double(BoxBottom) - BoxTop;
        // A box 2880 units wide at 1440 per inch gives 192 pixels at 96 per inch; zero units per
        // inch ends in an invalid size.
        const double Inch = Placeable.UInt16();
        const QSize Size(ScaledSide(W, Inch, PixelsPerInchX), ScaledSide(H, Inch, PixelsPerInchY));
        return Size.isEmpty() ? QSize() : Size;
    }
    return QSize();
}

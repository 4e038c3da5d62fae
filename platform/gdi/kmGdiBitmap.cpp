#include "kmGdiBitmap.h"

#include "kmFiler.h"
#include "kmStreamErrors.h"

#include <QBuffer>
#include <QIODevice>
#include <QPainter>
#include <QtEndian>
#include <cmath>

namespace {

constexpr int BmpFileHeaderSize = 14;
constexpr int BmpCoreHeaderSize = 12;  // the smallest information header

qint64 RemainingBytes(const QIODevice& Stream)
{
    return Stream.isSequential() ? Stream.bytesAvailable() : Stream.size() - Stream.pos();
}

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
    QImage Opaque(Image.size(), QImage::Format_RGB32);
    Opaque.fill(Qt::white);
    QPainter Painter(&Opaque);
    Painter.drawImage(0, 0, Image);
    Painter.end();
    FImage = Opaque;
}

void TBitmap::SetMetafile(const QByteArray& Data, QSize Size)
{
    Clear();
    if (!Size.isValid() || Size.isEmpty())
        return;
    QImage Frame(Size, QImage::Format_RGB32);
    Frame.fill(Qt::white);
    QPainter Painter(&Frame);
    Painter.setPen(QPen(QColor(Qt::gray), 0));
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
    const QByteArray Header = Stream.read(BmpFileHeaderSize);
    if (Header.size() != BmpFileHeaderSize || Header[0] != 'B' || Header[1] != 'M')
        throw EReadError(QStringLiteral("Bitmap image is not valid"));
    const quint32 FileSize = qFromLittleEndian<quint32>(Header.constData() + 2);
    if (FileSize < quint32(BmpFileHeaderSize + BmpCoreHeaderSize)
        || qint64(FileSize) - BmpFileHeaderSize > RemainingBytes(Stream))
        throw EReadError(QStringLiteral("Bitmap image is not valid"));
    const QByteArray Rest = Stream.read(qint64(FileSize) - BmpFileHeaderSize);
    if (Rest.size() != qint64(FileSize) - BmpFileHeaderSize)
        throw EReadError(QStringLiteral("Stream read error"));
    if (!LoadFromBmp(Header + Rest))
        throw EReadError(QStringLiteral("Bitmap image is not valid"));
}

void TBitmap::DefineProperties(TFiler& Filer)
{
    TKMPersistent::DefineProperties(Filer);
    Filer.DefineBinaryProperty(
        QStringLiteral("Data"),
        [this](const QByteArray& Data) {
            const qint64 Size = Data.size() >= 4 ? qFromLittleEndian<quint32>(Data.constData()) : -1;
            if (Size < 0 || Size > Data.size() - 4)
                throw EReadError(QStringLiteral("Bitmap image is not valid"), TReadErrorKind::InvalidPropertyValue);
            if (Size == 0) {
                Clear();
                return;
            }
            if (!LoadFromBmp(Data.mid(4, Size)))
                throw EReadError(QStringLiteral("Bitmap image is not valid"), TReadErrorKind::InvalidPropertyValue);
        },
        [this](QByteArray& Data) {
            const QByteArray File = SaveToBmp();
            Data.resize(4);
            qToLittleEndian<quint32>(quint32(File.size()), Data.data());
            Data += File;
        },
        !Empty());
}

QSize TBitmap::MetafileSize(const QByteArray& Data, qint32 PixelsPerInchX, qint32 PixelsPerInchY)
{
    const auto* P = reinterpret_cast<const uchar*>(Data.constData());
    // Enhanced metafile: the frame (hundredths of a millimetre, inclusive) at offset 24.
    if (Data.size() >= 88 && qFromLittleEndian<quint32>(P + 40) == 0x464D4520u) {
        const double W = double(qFromLittleEndian<qint32>(P + 32)) - qFromLittleEndian<qint32>(P + 24);
        const double H = double(qFromLittleEndian<qint32>(P + 36)) - qFromLittleEndian<qint32>(P + 28);
        const QSize Size(ScaledSide(W, 2540.0, PixelsPerInchX), ScaledSide(H, 2540.0, PixelsPerInchY));
        return Size.isEmpty() ? QSize() : Size;
    }
    // Placeable Windows metafile: the bounding box at offset 6, its units per inch at 14.
    if (Data.size() >= 22 && qFromLittleEndian<quint32>(P) == 0x9AC6CDD7u) {
        const double W = double(qFromLittleEndian<qint16>(P + 10)) - qFromLittleEndian<qint16>(P + 6);
        const double H = double(qFromLittleEndian<qint16>(P + 12)) - qFromLittleEndian<qint16>(P + 8);
        const double Inch = qFromLittleEndian<quint16>(P + 14);
        const QSize Size(ScaledSide(W, Inch, PixelsPerInchX), ScaledSide(H, Inch, PixelsPerInchY));
        return Size.isEmpty() ? QSize() : Size;
    }
    return QSize();
}

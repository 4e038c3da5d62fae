// Writing pictures to image files, and turning them grey.
#include "kmEmfWriter.h"
#include "kmException.h"
#include "kmGifLib.h"
#include "kmGraphicUtils.h"
#include "kmStreamErrors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <gif_lib.h>

#include <cmath>
#include <limits>

namespace {

[[noreturn]] void CannotWrite(const QString& FileName, const QString& Reason)
{
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, Reason));
}

void CheckSides(const QImage& Image, TGraphicFileKind Kind, const char* Format)
{
    const qint32 MaxSide = GraphicFileMaxSide(Kind);
    if (Image.width() > MaxSide || Image.height() > MaxSide)
        throw Exception(QStringLiteral("A %1 picture holds at most %2 pixels a side; this one is %3 x %4 pixels.")
                            .arg(QLatin1String(Format))
                            .arg(MaxSide)
                            .arg(Image.width())
                            .arg(Image.height()));
}

// Only the horizontal resolution counts: 3780 dots per metre give 3780 x 0.0254 = 96.01 dpi, and
// an unset one (0) gives 96.
double ImageDpi(const QImage& Image)
{
    const int PerMeter = Image.dotsPerMeterX();
    return PerMeter > 0 ? PerMeter * 0.0254 : 96.0;
}

// The output callback for giflib. UserData is the pointer WriteGif hands to EGifOpen, so that must
// be a QIODevice pointer. giflib compares the returned count with the size it asked for, which
// turns a short write or -1 into an error.
int WriteToDevice(GifFileType* Gif, const GifByteType* Data, int Size)
{
    auto* Device = static_cast<QIODevice*>(Gif->UserData);
    return int(Device->write(reinterpret_cast<const char*>(Data), Size));
}

QString GifError(int Code)
{
    const char* Text = GifErrorString(Code);
    return Text ? QString::fromLatin1(Text) : QStringLiteral("GIF error %1").arg(Code);
}

// An 8-bit palette picture through giflib: the colours reduced to at most 256 (exactly kept
// when the picture has no more).
void WriteGif(const QImage& Graphic, QIODevice& Out)
{
    QString Why;
    if (!LoadGifLib(Why))
        throw Exception(Why);
    QImage Indexed = Graphic.format() == QImage::Format_Indexed8
                         ? Graphic
                         : Graphic.convertToFormat(QImage::Format_RGB32)
                               .convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    if (Indexed.isNull())
        throw Exception(QStringLiteral("Not enough memory to reduce the picture's colours."));
    const QList<QRgb> Table = Indexed.colorTable();
    // Finds the smallest Bits whose 1 << Bits covers the palette, because giflib accepts only
    // colour maps with a power of two entries: 5 colours give 3 bits and 8 entries, and a single
    // colour still gets 1 bit.
    int Bits = 1;
    while ((1 << Bits) < Table.size())
        ++Bits;
    ColorMapObject* Map = GifMakeMapObject(1 << Bits, nullptr);
    if (!Map)
        throw Exception(QStringLiteral("Not enough memory for the GIF palette."));
    for (int K = 0; K < (1 << Bits); ++K) {
        const QRgb C = K < Table.size() ? Table[K] : 0;
        Map->Colors[K].Red = GifByteType(qRed(C));
        Map->Colors[K].Green = GifByteType(qGreen(C));
        Map->Colors[K].Blue = GifByteType(qBlue(C));
    }
    int Err = 0;
    GifFileType* Gif = EGifOpen(&Out, WriteToDevice, &Err);
    if (!Gif) {
        GifFreeMapObject(Map);
        throw Exception(GifError(Err));
    }
    // The palette is written as the screen's; the image passes none of its own and so uses that
    // one.
    bool Ok = EGifPutScreenDesc(Gif, Indexed.width(), Indexed.height(), Bits, 0, Map) == GIF_OK
              && EGifPutImageDesc(Gif, 0, 0, Indexed.width(), Indexed.height(), false, nullptr) == GIF_OK;
    for (int Y = 0; Ok && Y < Indexed.height(); ++Y)
        Ok = EGifPutLine(Gif, const_cast<GifByteType*>(Indexed.constScanLine(Y)), Indexed.width()) == GIF_OK;
    // EGifCloseFile frees Gif, so the error is read first. The close also runs after a failure, to
    // release the handle, and the earlier error is the one reported.
    const int WriteErr = Gif->Error;
    Err = 0;
    const bool Closed = EGifCloseFile(Gif, &Err) == GIF_OK;
    GifFreeMapObject(Map);
    if (!Ok)
        throw Exception(GifError(WriteErr));
    if (!Closed)
        throw Exception(GifError(Err));
}

} // namespace

qint32 GraphicFileMaxSide(TGraphicFileKind Kind)
{
    // GIF stores each side in 16 bits; JPEG encoders stop at 65,500.
    switch (Kind) {
    case gfkGif: return 65535;
    case gfkJpeg: return 65500;
    default: return std::numeric_limits<qint32>::max();
    }
}

// Metafiles go straight to FileName through TkmEmfDevice, the other kinds through a QSaveFile.
// Failures to create or write the target come out as EFCreateError, a missing picture or one with
// too long a side as a plain Exception.
void SaveGraphicFile(const QImage& Graphic, const QString& FileName, TGraphicFileKind Kind)
{
    if (Graphic.isNull())
        throw Exception(QStringLiteral("There is no picture to write to \"%1\".").arg(FileName));
    if (Kind == gfkMetafile) {
        TkmEmfDevice Emf(FileName, Graphic.size(), ImageDpi(Graphic));
        QPainter P;
        if (!P.begin(&Emf))
            throw EFCreateError(Emf.ErrorString());
        P.drawImage(0, 0, Graphic);
        if (!P.end())
            throw EFCreateError(Emf.ErrorString());
        return;
    }
    // The sides are checked before the target is opened, so a picture that is too large leaves an
    // existing file as it was.
    if (Kind == gfkGif)
        CheckSides(Graphic, Kind, "GIF");
    if (Kind == gfkJpeg)
        CheckSides(Graphic, Kind, "JPEG");
    // The target is replaced only by a complete file.
    QSaveFile Out(FileName);
    if (!Out.open(QIODevice::WriteOnly))
        CannotWrite(FileName, Out.errorString());
    if (Kind == gfkGif) {
        // WriteGif knows no file name; its message is caught here and thrown again with the name
        // added.
        try {
            WriteGif(Graphic, Out);
        } catch (const Exception& E) {
            Out.cancelWriting();
            CannotWrite(FileName, E.Message());
        }
    } else {
        QImageWriter Writer(&Out, Kind == gfkPng ? "png" : Kind == gfkJpeg ? "jpeg" : "bmp");
        if (Kind == gfkJpeg)
            Writer.setQuality(90);
        // JPEG and bitmap files have no alpha: transparent parts become white, not black.
        QImage Flat = Graphic;
        // A new QImage has the default resolution, so the picture's own is copied over. The
        // painter lives in this block and has therefore finished with Flat before Writer reads it.
        if (Kind != gfkPng && Graphic.hasAlphaChannel()) {
            Flat = QImage(Graphic.size(), QImage::Format_RGB32);
            Flat.setDotsPerMeterX(Graphic.dotsPerMeterX());
            Flat.setDotsPerMeterY(Graphic.dotsPerMeterY());
            Flat.fill(Qt::white);
            QPainter P(&Flat);
            P.drawImage(0, 0, Graphic);
        }
        if (!Writer.write(Flat)) {
            Out.cancelWriting();
            CannotWrite(FileName, Writer.errorString());
        }
    }
    if (!Out.commit())
        CannotWrite(FileName, Out.errorString());
}

// Works in place on the two packed 24-bit formats; a picture in another format is left unchanged.
void GrayscaleBitmap(QImage& Bitmap)
{
    const QImage::Format F = Bitmap.format();
    if (F != QImage::Format_RGB888 && F != QImage::Format_BGR888)
        return;
    // Both orders keep green in the middle; only red and blue trade places.
    const int RedAt = F == QImage::Format_RGB888 ? 0 : 2;
    const int BlueAt = 2 - RedAt;
    for (int Y = 0; Y < Bitmap.height(); ++Y) {
        // Rows are padded to a multiple of four bytes (5 pixels take 15 bytes in a row of 16), so
        // P is set afresh for each row.
        uchar* P = Bitmap.scanLine(Y);
        for (int X = 0; X < Bitmap.width(); ++X, P += 3) {
            // The weights add up to 256, so the level stays within a byte: white gives 255 x 256 /
            // 256 = 255, pure red 77 x 255 / 256 = 76.
            const uchar Level = uchar((77 * P[RedAt] + 151 * P[1] + 28 * P[BlueAt]) / 256);
            P[0] = P[1] = P[2] = Level;
        }
    }
}

/*
 * Turns colours, pictures and image files from one form into another and paints small pictures on
 * a QPainter. Colour values keep red in the low byte, and system colours pass through ColorToRGB
 * before arithmetic or key-colour tests work on their components. The transparent drawing calls
 * end in TransparentByColor, which clears the key colour in a 32-bit copy and leaves the caller's
 * picture alone. Files are read whole and decoded by the kind the caller gives, while icon files
 * are assembled byte by byte here. Disabled pictures are reduced to black-and-white shapes, and
 * those of image lists are cached per thread.
 */
#include "kmGraphicUtils.h"

#include "kmGdiBitmap.h"
#include "kmGdiPen.h"
#include "kmGdiRect.h"
#include "kmImageList.h"
#include "kmRtlErrors.h"
#include "kmStreamErrors.h"

#include <QBuffer>
#include <QByteArray>
#include <QCache>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QtEndian>
#include <gif_lib.h>

#include <algorithm>

namespace {

// The image kind of Data's signature at Offset.
std::optional<TGraphicFileKind> KindAt(const QByteArray& Data, qsizetype Offset)
{
    // Offset may lie behind the end of a short block; Size is then zero or negative and nothing is
    // read.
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
    // The constant is the text " EMF" read as a little-endian number: bytes 20 45 4D 46.
    if (Size >= 108 && qFromLittleEndian<quint32>(P + 40) == 0x464D4520u)
        return gfkMetafile;
    if (Size >= 22 && qFromLittleEndian<quint32>(P) == 0x9AC6CDD7u)
        return gfkMetafile;
    // This is the weakest test, so it has to stay last: many files have a 0 or 1 there. An icon
    // file starts 00 00 01 00, which gives Type 1. The BLOB header 01 00 00 01 gives 256 and so
    // does not pass for an icon.
    if (Size >= 10) {
        const quint16 Type = qFromLittleEndian<quint16>(P + 2);
        if (Type == 0 || Type == 1)
            return gfkIcon;
    }
    return std::nullopt;
}

int Red(TColor C) { return C & 0xFF; }
int Green(TColor C) { return (C >> 8) & 0xFF; }
int Blue(TColor C) { return (C >> 16) & 0xFF; }
// The components are not masked, so each must already be 0 to 255; a larger one would spill into
// its neighbour.
TColor RGB(int R, int G, int B) { return TColor(R | (G << 8) | (B << 16)); }

// Appends the low byte first whatever the byte order of the machine, as the icon format asks.
void PutLE32(QByteArray& Out, quint32 V)
{
    char B[4];
    qToLittleEndian(V, B);
    Out.append(B, 4);
}
void PutLE16(QByteArray& Out, quint16 V)
{
    char B[2];
    qToLittleEndian(V, B);
    Out.append(B, 2);
}

// The pixels of Picture as a bottom-up 32-bit DIB: the information header, then the rows.
// HeightFactor 2 gives the doubled height that icons store.
QByteArray Dib32(const QImage& Picture, int HeightFactor)
{
    // Format_ARGB32 guarantees one QRgb per pixel with colours not multiplied by alpha; the row
    // cast below relies on it.
    const QImage Img = Picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray Out;
    PutLE32(Out, 40);
    PutLE32(Out, quint32(Img.width()));
    // A positive height tells readers that the rows run from the bottom up, which the loop below
    // follows.
    PutLE32(Out, quint32(Img.height() * HeightFactor));
    PutLE16(Out, 1);
    PutLE16(Out, 32);
    PutLE32(Out, 0);
    // Counts the colour rows only, even when the height above is doubled for an icon's mask.
    PutLE32(Out, quint32(Img.width() * Img.height() * 4));
    for (int K = 0; K < 4; ++K)
        PutLE32(Out, 0);
    for (int Y = Img.height() - 1; Y >= 0; --Y) {
        const auto* Line = reinterpret_cast<const QRgb*>(Img.constScanLine(Y));
        for (int X = 0; X < Img.width(); ++X)
            PutLE32(Out, Line[X]);  // B, G, R, A in memory order
    }
    return Out;
}

void WriteFileData(const QString& FileName, const QByteArray& Data)
{
    // Opening truncates an existing file, so its former contents are lost even when the write then
    // fails.
    QFile F(FileName);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Data) != Data.size())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F.errorString()));
}

} // namespace

// --- Colours ---------------------------------------------------------------------------------

TColor ColorToRGB(TColor Color)
{
    if (IsSystemColor(Color))
        return QColorToColor(kmGdiColor::SystemColor(Color & 0xFF));
    // Dropping the high byte also removes flags: a palette-relative 0x020000FF becomes plain red,
    // and clDefault becomes 0, black.
    return Color & 0xFFFFFF;
}

TColor QColorToColor(const QColor& Color)
{
    return RGB(Color.red(), Color.green(), Color.blue());
}

TGraphicFileKind GraphicFileKindFromExt(const QString& Ext)
{
    // The extension is expected with its dot; "png" without one falls through to bitmap.
    const QString E = Ext.toLower();
    if (E.isEmpty())
        return gfkMetafile;
    if (E == QLatin1String(".ico"))
        return gfkIcon;
    if (E == QLatin1String(".gif"))
        return gfkGif;
    if (E == QLatin1String(".png"))
        return gfkPng;
    if (E == QLatin1String(".jpg") || E == QLatin1String(".jpeg"))
        return gfkJpeg;
    return gfkBitmap;
}

TGraphicExportKind GraphicFileKindToExportKind(TGraphicFileKind Kind)
{
    // The two enumerations number their kinds differently, so a cast will not do: gfkPng is 2,
    // which is gekJpeg in the other one.
    switch (Kind) {
    case gfkBitmap: return gekBitmap;
    case gfkPng: return gekPng;
    case gfkJpeg: return gekJpeg;
    case gfkGif: return gekGif;
    case gfkMetafile: return gekMetafile;
    default: return gekIcon;
    }
}

QString ColorToHtml(TColor Color)
{
    // The empty text is the counterpart of clNone: HtmlToColor turns it back into clNone.
    if (Color == clNone)
        return QString();
    // Read back for every object of every page: built by hand, without formatting calls, and
    // the last text handed out again (shared, not copied) while a plain RGB colour repeats
    // (system colours follow the palette).
    thread_local TColor LastColor = clNone;
    thread_local QString LastText;
    // Only values with a zero high byte are remembered. A system colour can change its RGB value
    // while its number stays the same, so a kept text could go stale.
    const bool Plain = (quint32(Color) & 0xFF000000u) == 0;
    if (Plain && Color == LastColor && !LastText.isEmpty())
        return LastText;
    const QColor C = ToQColor(Color);
    static constexpr char Digits[] = "0123456789ABCDEF";
    const int Parts[3] = {C.red(), C.green(), C.blue()};
    // Seven characters without a terminating zero, which is why the length is passed to fromLatin1
    // below.
    char Text[7] = {'#'};
    for (int K = 0; K < 3; ++K) {
        // The high half of the byte comes first: 200 is 0xC8 and gives "C8".
        Text[1 + 2 * K] = Digits[(Parts[K] >> 4) & 0xF];
        Text[2 + 2 * K] = Digits[Parts[K] & 0xF];
    }
    if (!Plain)
        return QString::fromLatin1(Text, 7);
    LastText = QString::fromLatin1(Text, 7);
    LastColor = Color;
    return LastText;
}

namespace {

// The colour of a 0xRRGGBB value, as "#RRGGBB" writes it.
TColor ColorFromRgbValue(uint Value)
{
    // Swaps the outer bytes and keeps green in place: 0x112233 becomes 0x332211.
    return TColor(((Value >> 16) & 0xFF) | (Value & 0xFF00) | ((Value & 0xFF) << 16));
}

} // namespace

TColor HtmlToColor(const QString& Text)
{
    // The common forms, "" and "#RRGGBB" as ColorToHtml writes them, read without copies: the
    // exports read back colours for every object of every page.
    if (Text.isEmpty())
        return clNone;
    // Text with a leading blank must go the slow way: " 112233" has seven characters too, but
    // trimmed it has six and gives clNone.
    if (Text.size() == 7 && !Text[0].isSpace()) {
        uint Value = 0;
        bool Hex = true;
        for (qsizetype K = 1; K < 7 && Hex; ++K) {
            const char16_t C = Text[K].unicode();
            const int D = C >= u'0' && C <= u'9' ? C - u'0'
                          : C >= u'a' && C <= u'f' ? C - u'a' + 10
                          : C >= u'A' && C <= u'F' ? C - u'A' + 10
                                                   : -1;
            // An invalid digit ends the loop and leaves the decision to the slow path, where a
            // blank between digits is removed and other characters raise the error.
            Hex = D >= 0;
            Value = Value * 16 + uint(std::max(D, 0));
        }
        if (Hex)
            return ColorFromRgbValue(Value);
    }
    QString T = Text.trimmed();
    T.remove(QLatin1Char(' '));
    if (T.size() != 4 && T.size() != 7)
        return clNone;
    QString Digits = T.mid(1);
    // Each digit of the short form is doubled: "#1 2 3" loses its blanks, becomes "112233" and
    // gives 0x332211.
    if (Digits.size() == 3)
        Digits = QString(Digits[0]) + Digits[0] + Digits[1] + Digits[1] + Digits[2] + Digits[2];
    bool Ok = false;
    const uint Value = Digits.toUInt(&Ok, 16);
    if (!Ok)
        throw EConvertError(QString::fromLatin1(kmRtlMessages::InvalidInteger).arg(QLatin1Char('$') + Digits));
    return ColorFromRgbValue(Value);
}

TColor DarkenColor(TColor Color, quint8 Amount)
{
    const TColor C = ColorToRGB(Color);
    // With Amount 50, 200 becomes 200 - 50 - 2 = 148. The clamp is needed just above Amount: 255
    // with Amount 254 would give -1 and set bits in other components.
    auto Dark = [Amount](int V) { return V > Amount ? std::max(0, V - Amount - V / 100) : 0; };
    return RGB(Dark(Red(C)), Dark(Green(C)), Dark(Blue(C)));
}

TColor LightenColor(TColor Color, quint8 Amount)
{
    const TColor C = ColorToRGB(Color);
    // With Amount 50, 200 becomes 250, while 205 and above become 255, so no component overflows
    // its byte.
    auto Light = [Amount](int V) { return V < 255 - Amount ? V + Amount : 255; };
    return RGB(Light(Red(C)), Light(Green(C)), Light(Blue(C)));
}

TColor ColorToPaletteRGB(TColor Color)
{
    return ColorToRGB(Color) | 0x02000000;
}

// --- Transparent drawing -------------------------------------------------------------------

void StretchDrawBitmapTransparent(QPainter& Canvas, const QImage& Bitmap, TColor TransparentColor, int DstX,
                                  int DstY, int DstW, int DstH, int SrcX, int SrcY, int SrcW, int SrcH)
{
    if (Bitmap.isNull())
        return;
    if (DstW < 1)
        DstW = Bitmap.width();
    if (DstH < 1)
        DstH = Bitmap.height();
    // One missing side discards the whole source rectangle, its position included.
    if (SrcW < 1 || SrcH < 1) {
        SrcX = 0;
        SrcY = 0;
        SrcW = Bitmap.width();
        SrcH = Bitmap.height();
    }
    // The key colour is that of the whole bitmap (its bottom-left pixel), not of the part drawn.
    TColor Key = TransparentColor;
    // A 1-bit picture keeps clDefault, since TransparentByColor uses white for it whatever colour
    // is passed. For the others the key has to be taken before the copy below, whose bottom-left
    // pixel may be a different one.
    if (Key == clDefault && Bitmap.depth() != 1)
        Key = QColorToColor(Bitmap.pixelColor(0, Bitmap.height() - 1));
    const QImage Src = TransparentByColor(Bitmap.copy(SrcX, SrcY, SrcW, SrcH), Key);
    Canvas.drawImage(QRect(DstX, DstY, DstW, DstH), Src);
}

QImage TransparentByColor(const QImage& Picture, TColor TransparentColor)
{
    QImage Img = Picture.convertToFormat(QImage::Format_ARGB32);
    if (TransparentColor == clNone || Img.isNull())
        return Img;
    QRgb Key;
    // The depth is that of Picture, because Img has 32 bits after the conversion whatever the
    // source had.
    if (Picture.depth() == 1)
        Key = qRgb(255, 255, 255);
    else if (TransparentColor == clDefault)
        Key = Img.pixel(0, Img.height() - 1);
    else
        Key = ToQColor(ColorToRGB(TransparentColor)).rgb();
    // Alpha is forced to opaque in the key and in each pixel compared, so only the colour counts;
    // a half-transparent pixel of the key colour is cleared too.
    Key |= 0xFF000000u;
    for (int Y = 0; Y < Img.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Img.scanLine(Y));
        for (int X = 0; X < Img.width(); ++X)
            if ((Line[X] | 0xFF000000u) == Key)
                Line[X] = 0;
    }
    return Img;
}

void DrawBitmapTransparent(QPainter& Canvas, int X, int Y, const QImage& Bitmap, TColor TransparentColor)
{
    StretchDrawBitmapTransparent(Canvas, Bitmap, TransparentColor, X, Y, Bitmap.width(), Bitmap.height(), 0, 0,
                                 Bitmap.width(), Bitmap.height());
}

void DrawBitmapTransparent(QPainter& Canvas, int X, int Y, const TBitmap& Bitmap, TColor TransparentColor)
{
    DrawBitmapTransparent(Canvas, X, Y, Bitmap.Image(), TransparentColor);
}

// --- Image files ---------------------------------------------------------------------------

void LoadGraphicFile(TBitmap& Bitmap, const QString& FileName, TGraphicFileKind Kind)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, F.errorString()));
    const QByteArray Data = F.readAll();
    if (Kind == gfkMetafile) {
        // The size is worked out before Bitmap is changed, so a file rejected here leaves it as it
        // was. The picture path below keeps the same order.
        const QSize Size = TBitmap::MetafileSize(Data, 96, 96);
        if (!Size.isValid() || Size.isEmpty())
            throw EInvalidGraphic(QStringLiteral("Invalid metafile: %1").arg(FileName));
        Bitmap.SetMetafile(Data, Size);
        return;
    }
    // The caller's Kind chooses the decoder, not the extension in FileName. Metafiles have
    // returned by now, which leaves the default for bitmaps.
    const char* Format = "bmp";
    switch (Kind) {
    case gfkIcon: Format = "ico"; break;
    case gfkPng: Format = "png"; break;
    case gfkJpeg: Format = "jpeg"; break;
    case gfkGif: Format = "gif"; break;
    default: break;
    }
    QBuffer Buf;
    Buf.setData(Data);
    Buf.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buf, Format);
    Reader.setDecideFormatFromContent(false);
    // A single read: an animated GIF yields its first frame.
    const QImage Img = Reader.read();
    if (Img.isNull())
        throw EInvalidGraphic(QStringLiteral("Invalid picture: %1 (%2)").arg(FileName, Reader.errorString()));
    Bitmap.SetImage(Img);
}

void ExportGraphicFile(const QImage& Graphic, const QString& FileName, TGraphicExportKind Kind)
{
    switch (Kind) {
    case gekIcon:
        // Icons are written here because SaveGraphicFile would store that kind as a bitmap. The
        // bytes are complete before the file is opened, so a picture too large for an icon raises
        // without touching an existing file.
        WriteFileData(FileName, IconFileData(MakeIconFromGraphic(Graphic, Graphic.width(), Graphic.height())));
        break;
    case gekJpeg: SaveGraphicFile(Graphic, FileName, gfkJpeg); break;
    case gekMetafile: SaveGraphicFile(Graphic, FileName, gfkMetafile); break;
    case gekGif: SaveGraphicFile(Graphic, FileName, gfkGif); break;
    case gekPng: SaveGraphicFile(Graphic, FileName, gfkPng); break;
    default: SaveGraphicFile(Graphic, FileName, gfkBitmap); break;
    }
}

QImage MakeIconFromGraphic(const QImage& Graphic, int Width, int Height)
{
    // A picture that already has the size skips the smooth scaling and keeps its exact pixels.
    if (Graphic.size() == QSize(Width, Height))
        return Graphic.convertToFormat(QImage::Format_ARGB32);
    return Graphic.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray IconFileData(const QImage& Icon)
{
    const QImage Img = Icon.convertToFormat(QImage::Format_ARGB32);
    if (Img.isNull() || Img.width() > 256 || Img.height() > 256)
        throw EInvalidGraphic(QStringLiteral("An icon is 1 to 256 pixels wide and high"));
    // The doubled height covers the colour rows and the mask rows appended below.
    QByteArray Image = Dib32(Img, 2);
    // The AND mask: one bit a pixel, rows padded to 32 bits, set where the pixel is transparent.
    const int Stride = ((Img.width() + 31) / 32) * 4;
    // The mask runs from the bottom row up, like the colour rows it belongs to.
    for (int Y = Img.height() - 1; Y >= 0; --Y) {
        QByteArray Row(Stride, '\0');
        // The leftmost pixel is the highest bit: X = 10 sets 0x20 in byte 1. Partly transparent
        // pixels stay unset, as only alpha 0 counts.
        for (int X = 0; X < Img.width(); ++X)
            if (qAlpha(Img.pixel(X, Y)) == 0)
                Row[X / 8] = char(Row[X / 8] | (0x80 >> (X % 8)));
        Image.append(Row);
    }
    // A 6-byte file header and one 16-byte directory entry come first, which makes 22 the offset
    // of the image.
    QByteArray Out;
    PutLE16(Out, 0);
    PutLE16(Out, 1);
    PutLE16(Out, 1);
    // A side is stored in one byte, so 256 is written as 0; the limit checked above keeps other
    // sizes within range.
    Out.append(char(Img.width() == 256 ? 0 : Img.width()));
    Out.append(char(Img.height() == 256 ? 0 : Img.height()));
    Out.append('\0');
    Out.append('\0');
    PutLE16(Out, 1);
    PutLE16(Out, 32);
    // Header, colour rows and mask together: a 16 x 16 icon gives 40 + 1024 + 64 = 1128 bytes.
    PutLE32(Out, quint32(Image.size()));
    PutLE32(Out, 22);
    Out.append(Image);
    return Out;
}

std::optional<TGraphicFileKind> GetGraphicClassOfStream(QIODevice& Stream, qint32& HeaderSize)
{
    HeaderSize = 0;
    // The longest test reads 108 bytes, behind a header of 8.
    const QByteArray Data = Stream.peek(8 + 108);
    if (auto Kind = KindAt(Data, 0))
        return Kind;
    static const char BlobHeader[] = {1, 0, 0, 1};
    if (Data.size() >= 4 && Data.startsWith(QByteArray::fromRawData(BlobHeader, 4))) {
        // HeaderSize is set only when a picture is recognised behind the header; the caller can
        // then skip that many bytes before decoding.
        if (auto Kind = KindAt(Data, 8)) {
            HeaderSize = 8;
            return Kind;
        }
    }
    return std::nullopt;
}

// --- Grey and embossed pictures ------------------------------------------------------------

void MonochromeByThreshold(QImage& Bitmap, quint8 Threshold)
{
    const int T = Threshold == 0 ? 175 : Threshold;
    // The work is done in 32 bits and the result goes back to the caller's format, on which
    // EmbossShapes relies when it reads the rows.
    const QImage::Format Original = Bitmap.format();
    QImage Img = Bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Img.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Img.scanLine(Y));
        for (int X = 0; X < Img.width(); ++X) {
            const int R = qRed(Line[X]), G = qGreen(Line[X]), B = qBlue(Line[X]);
            const bool Black = R == 0 && G == 0 && B == 0;
            const bool White = R == 255 && G == 255 && B == 255;
            if (Black || White)
                continue;
            // A bright component alone is not enough: with T = 175, (200, 10, 0) becomes white but
            // (200, 0, 0) becomes black. Alpha is kept in both cases.
            const bool Light = (R > T && (G != 0 || B != 0)) || (G > T && (R != 0 || B != 0))
                               || (B > T && (R != 0 || G != 0));
            Line[X] = Light ? qRgba(255, 255, 255, qAlpha(Line[X])) : qRgba(0, 0, 0, qAlpha(Line[X]));
        }
    }
    Bitmap = Img.convertToFormat(Original);
}

namespace {

// The two shapes of an embossed picture: in the button-highlight and the button-shadow colour.
struct TEmbossShapes {
    QImage Light, Dark;
};

TEmbossShapes EmbossShapes(const QImage& Picture, quint8 Threshold, const QColor& Light, const QColor& Dark)
{
    // The picture on white, reduced to black and white: its dark parts form the shape.
    QImage Work(Picture.size(), QImage::Format_RGB32);
    Work.fill(Qt::white);
    {
        // The inner block ends the painter before the image is changed and replaced below.
        QPainter P(&Work);
        P.drawImage(0, 0, Picture);
    }
    MonochromeByThreshold(Work, Threshold);
    // The shape in one colour on a transparent picture, written line by line.
    auto Shape = [&Work](const QColor& Color) {
        QImage Mask(Work.size(), QImage::Format_ARGB32);
        Mask.fill(Qt::transparent);
        const QRgb Ink = Color.rgba();
        for (int Py = 0; Py < Work.height(); ++Py) {
            const auto* From = reinterpret_cast<const QRgb*>(Work.constScanLine(Py));
            auto* To = reinterpret_cast<QRgb*>(Mask.scanLine(Py));
            // Each pixel is pure black or pure white by now, so red alone decides.
            for (int Px = 0; Px < Work.width(); ++Px)
                if (qRed(From[Px]) == 0)
                    To[Px] = Ink;
        }
        return Mask;
    };
    return {Shape(Light), Shape(Dark)};
}

void DrawEmbossShapes(QPainter& Canvas, int X, int Y, const TEmbossShapes& Shapes)
{
    // The light shape goes first, so that the dark one covers it where they overlap and only a
    // light rim shows at the right and bottom.
    Canvas.drawImage(X + 1, Y + 1, Shapes.Light);
    Canvas.drawImage(X, Y, Shapes.Dark);
}

// The shapes of the pictures of image lists that disabled buttons and menu items showed, by the
// picture (an image list hands out the same picture each time), the threshold and the colours:
// a disabled button paints them on each paint. Per thread, as the pictures are painted.
struct TEmbossKey {
    qint64 Picture;
    quint8 Threshold;
    QRgb Light, Dark;
    bool operator==(const TEmbossKey& O) const
    {
        return Picture == O.Picture && Threshold == O.Threshold && Light == O.Light && Dark == O.Dark;
    }
};

// QCache finds this overload through the key's namespace. It must hash no field that operator==
// ignores, or equal keys could miss each other.
size_t qHash(const TEmbossKey& K, size_t Seed = 0)
{
    return qHashMulti(Seed, K.Picture, K.Threshold, K.Light, K.Dark);
}

} // namespace

void DrawDisabledPicture(QPainter& Canvas, int X, int Y, const QImage& Picture, quint8 Threshold)
{
    if (Picture.isNull())
        return;
    // The shapes are built anew on each call; only pictures from an image list go through the
    // cache in DrawDisabledImage.
    DrawEmbossShapes(Canvas, X, Y, EmbossShapes(Picture, Threshold, ToQColor(clBtnHighlight), ToQColor(clBtnShadow)));
}

void DrawDisabledImage(const TCustomImageList& ImageList, QPainter& Canvas, int X, int Y, int Index,
                       quint8 Threshold)
{
    const QImage Picture = ImageList.GetImage(Index);
    if (Picture.isNull())
        return;
    // The colours are read on each call and form part of the key, so a changed palette leads to
    // new shapes instead of old ones.
    const QColor Light = ToQColor(clBtnHighlight), Dark = ToQColor(clBtnShadow);
    // Each entry has the default cost of 1, so up to 256 pictures stay per thread before the least
    // recently used go.
    thread_local QCache<TEmbossKey, TEmbossShapes> Shapes(256);
    const TEmbossKey Key{Picture.cacheKey(), Threshold, Light.rgba(), Dark.rgba()};
    if (const TEmbossShapes* Known = Shapes.object(Key)) {
        DrawEmbossShapes(Canvas, X, Y, *Known);
        return;
    }
    auto* Made = new TEmbossShapes(EmbossShapes(Picture, Threshold, Light, Dark));
    // Drawn before the insertion, because insert hands the object to the cache, which may delete
    // it from then on.
    DrawEmbossShapes(Canvas, X, Y, *Made);
    Shapes.insert(Key, Made);
}

// --- Progress, scaling, screen, text, printing -----------------------------------------------

QImage PagePicture(bool Landscape)
{
    QImage P(33, 33, QImage::Format_ARGB32_Premultiplied);
    P.fill(Qt::transparent);
    QPainter C(&P);
    C.setPen(Qt::black);
    C.setBrush(Qt::white);
    // The same 18 x 28 sheet, upright or turned on its side, near the middle of the picture.
    const QRect R = Landscape ? QRect(2, 8, 28, 18) : QRect(8, 2, 18, 28);
    C.drawRect(R);
    // QRect::bottom is the last row inside the rectangle. Upright, the lines fall on rows 6 to 26,
    // six of them; on its side the sheet has three, on rows 12, 16 and 20.
    for (int Y = R.top() + 4; Y < R.bottom() - 2; Y += 4)
        C.drawLine(R.left() + 3, Y, R.right() - 3, Y);
    return P;
}

void DrawProgressBlocks(QPainter& Canvas, const QRect& Rect, int Percent)
{
    if (Percent < 8 || Percent > 100)
        return;
    try {
        using namespace kmGdi;
        const int Right = RectRight(Rect), Top = Rect.top(), Bottom = RectBottom(Rect);
        // The frame spans Left to Right - 1, which is 104 pixels. The tenth block ends at Left +
        // 101, just inside it.
        const int Left = Right - 105;
        Canvas.save();
        TGdiPen Pen{ToQColor(clBtnShadow)};
        SelectGdiObjects(Canvas, Pen, TGdiBrush{QColor(Qt::white)});
        GdiRoundRect(Canvas, Pen, Left, Top, Right - 1, Bottom, 6, 6);
        TGdiPen Block{ToQColor(clTeal)};
        SelectGdiObjects(Canvas, Block, TGdiBrush{ToQColor(clTeal)});
        // The division drops the remainder: 37 percent gives three blocks, and 8 or 9 percent
        // gives the empty frame.
        for (int N = 0; N < Percent / 10; ++N)
            GdiRectangle(Canvas, Block, Left + 3 + 10 * N, Top + 3, Left + 3 + 10 * N + 8, Bottom - 3);
        Canvas.restore();
    } catch (...) {
        // A progress display never stops the work it shows.
    }
}

void SetCanvasScale(QPainter& Canvas, int WindowExtX, int WindowExtY, int ViewportExtX, int ViewportExtY)
{
    // A window side of zero has no scale, so the canvas keeps the one it has. Otherwise a window
    // of 200 on a viewport of 400 makes each unit two pixels.
    if (WindowExtX == 0 || WindowExtY == 0)
        return;
    Canvas.setWindow(QRect(0, 0, WindowExtX, WindowExtY));
    Canvas.setViewport(QRect(0, 0, ViewportExtX, ViewportExtY));
}

int GetScreenColorDepth()
{
    // Without an application object there is no screen to ask.
    const QScreen* Screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return Screen ? Screen->depth() : 24;
}

QString FitTextToWidth(const QString& S, QPainter& Canvas, int MaxWidth)
{
    const QFontMetrics Metrics = Canvas.fontMetrics();
    auto Width = [&Metrics](const QString& T) { return Metrics.size(Qt::TextShowMnemonic, T).width(); };
    QString Result = S;
    // The first step already drops two characters: "Customer" becomes "Custom...", then
    // "Custo...". The loop ends at "..." alone, which is returned even if it is wider than
    // MaxWidth.
    for (qsizetype I = 1; I <= S.size() && Width(Result) > MaxWidth; ++I)
        Result = S.left(std::max<qsizetype>(0, S.size() - I - 1)) + QStringLiteral("...");
    return Result;
}

void PrintBitmap(const QImage& Bitmap, int ScaleMode, QPainter& PrinterCanvas)
{
    QPaintDevice* Device = PrinterCanvas.device();
    if (!Device || Bitmap.isNull())
        return;
    const int W = Bitmap.width(), H = Bitmap.height();
    int OutW = W, OutH = H;
    if (ScaleMode == 0) {
        // Computed in 64 bits so that a large bitmap does not overflow: 192 pixels at 300 dots per
        // inch become 600.
        OutW = int(qint64(W) * Device->logicalDpiX() / 96);
        OutH = int(qint64(H) * Device->logicalDpiY() / 96);
    } else if (ScaleMode == 1) {
        const int PageW = Device->width(), PageH = Device->height();
        // The width the bitmap would have at full page height. A 400 x 200 bitmap on a 1000 x 1000
        // page gives 2000, too wide, so the width is set to 1000 and the height becomes 500.
        const int Scaled = int(qint64(W) * PageH / H);
        if (Scaled < PageW) {
            OutW = Scaled;
            OutH = PageH;
        } else {
            OutW = PageW;
            OutH = int(qint64(H) * PageW / W);
        }
    }
    PrinterCanvas.drawImage(QRect(0, 0, OutW, OutH), Bitmap);
}

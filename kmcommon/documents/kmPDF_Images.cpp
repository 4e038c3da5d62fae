// Images of the PDF writer: JPEG data embedded as it stands, other pictures as RGB or indexed
// pixel data.
#include "kmPDF.h"

#include "kmException.h"

#include <QBuffer>

namespace {

[[noreturn]] void InvalidImage()
{
    throw Exception(QStringLiteral("ExpErr-00004: Invalid image."));
}

struct TJpegInfo {
    int Width = 0;
    int Height = 0;
    int Components = 0;
};

// The size and colour components of JPEG data, from its frame header; false when the data is
// no JPEG file with a frame.
bool ReadJpegInfo(const QByteArray& D, TJpegInfo& Info)
{
    const auto U8 = [&D](qsizetype P) { return P < D.size() ? uchar(D[P]) : 0; };
    if (D.size() < 4 || U8(0) != 0xFF || U8(1) != 0xD8)
        return false;
    qsizetype P = 2;
    // Walks the marker segments from the one after FF D8; every pass moves P forward or returns,
    // and a file cut off before its frame header ends in false.
    while (P + 4 <= D.size()) {
        if (U8(P) != 0xFF)
            return false;
        const uchar M = U8(P + 1);
        if (M == 0xFF) {   // fill byte
            ++P;
            continue;
        }
        // These markers stand alone: no length follows them, so only their two bytes are skipped.
        if (M == 0xD8 || (M >= 0xD0 && M <= 0xD7) || M == 0x01) {
            P += 2;
            continue;
        }
        const int Len = (U8(P + 2) << 8) | U8(P + 3);
        // The length includes its own two bytes, so less than 2 cannot be right.
        if (Len < 2)
            return false;
        // C4, C8 and CC lie in the range of the frame markers but do not start a frame: C4 holds
        // Huffman tables, CC arithmetic coding conditions, and C8 is reserved.
        const bool Frame = M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC;
        if (Frame) {
            if (P + 10 > D.size())
                return false;
            // The byte at P + 4 is the sample precision, then come height, width and component
            // count: FF C0 00 11 08 01 E0 02 80 03 is read as 480 high, 640 wide, 3 components.
            Info.Height = (U8(P + 5) << 8) | U8(P + 6);
            Info.Width = (U8(P + 7) << 8) | U8(P + 8);
            Info.Components = U8(P + 9);
            return Info.Width > 0 && Info.Height > 0 &&
                   (Info.Components == 1 || Info.Components == 3 || Info.Components == 4);
        }
        // Scan data or the end marker came before any frame header, so there is no size to report.
        if (M == 0xD9 || M == 0xDA)
            return false;
        P += 2 + Len;
    }
    return false;
}

} // namespace

void TkmPDFDocument::AddXObject(qint32 ObjCounter, qint32 ACol, qint32 ARow, const QImage& G,
                                TColor TransparentColor)
{
    // The check comes before NextObjectNo and the append, so a null image leaves no number used
    // and no entry in FXObjects.
    if (G.isNull())
        InvalidImage();
    TPDFXObject X;
    X.ObjectNo = NextObjectNo();
    X.InternalName = QStringLiteral("Img%1").arg(ObjCounter);
    X.Col = ACol;
    X.Row = ARow;
    X.Width = G.width();
    X.Height = G.height();
    FXObjects.append(X);
    WriteImageObject(X.ObjectNo, ObjCounter, G, TransparentColor);
}

void TkmPDFDocument::AddXObject(qint32 ObjCounter, qint32 ACol, qint32 ARow, const QByteArray& GraphicData)
{
    // JPEG data is embedded byte for byte; anything ReadJpegInfo turns down, such as PNG or a JPEG
    // with two components, goes through QImage and is written as pixels.
    TJpegInfo Jpeg;
    if (!ReadJpegInfo(GraphicData, Jpeg)) {
        const QImage Image = QImage::fromData(GraphicData);
        if (Image.isNull())
            InvalidImage();
        AddXObject(ObjCounter, ACol, ARow, Image);
        return;
    }
    TPDFXObject X;
    X.ObjectNo = NextObjectNo();
    X.InternalName = QStringLiteral("Img%1").arg(ObjCounter);
    X.Col = ACol;
    X.Row = ARow;
    X.Width = Jpeg.Width;
    X.Height = Jpeg.Height;
    FXObjects.append(X);

    // The dictionary opened here is still open when WriteStreamBody is called, so its entries have
    // to be written before that.
    BeginObject(X.ObjectNo);
    WriteDocLine("<< /Type /XObject");
    WriteDocLine("/Subtype /Image");
    WriteDocLine("/Name /" + PdfName(X.InternalName));
    // The colour space that the data has: grey, RGB or CMYK.
    WriteDocLine(Jpeg.Components == 1   ? "/ColorSpace /DeviceGray"
                 : Jpeg.Components == 4 ? "/ColorSpace /DeviceCMYK"
                                        : "/ColorSpace /DeviceRGB");
    WriteDocLine("/Filter /DCTDecode");
    WriteDocLine("/Width " + QByteArray::number(X.Width));
    WriteDocLine("/Height " + QByteArray::number(X.Height));
    WriteDocLine("/BitsPerComponent 8");
    WriteStreamBody(GraphicData, true, false);
    EndObject();
}

void TkmPDFDocument::WriteImageObject(qint32 ObjectNo, qint32 ImageNo, const QImage& Image,
                                      TColor TransparentColor)
{
    BeginObject(ObjectNo);
    WriteDocLine("<< /Type /XObject");
    WriteDocLine("/Subtype /Image");
    WriteDocLine("/Name /Img" + QByteArray::number(ImageNo));

    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    TkmPdfWriter W(&Buffer);
    const int Width = Image.width(), Height = Image.height();
    const QImage::Format Fmt = Image.format();
    if (Fmt == QImage::Format_Indexed8 || Fmt == QImage::Format_Mono || Fmt == QImage::Format_MonoLSB) {
        // One byte per pixel into a palette of 256 entries; a shorter palette is filled up
        // with black, which no pixel uses.
        const QImage Indexed = Fmt == QImage::Format_Indexed8 ? Image : Image.convertToFormat(QImage::Format_Indexed8);
        const QList<QRgb> Table = Indexed.colorTable();
        if (Table.isEmpty() || Table.size() > 256)
            InvalidImage();
        QByteArray Palette = "<";
        for (int I = 0; I < 256; ++I) {
            const QRgb C = I < Table.size() ? Table[I] : qRgb(0, 0, 0);
            // The 0x100 keeps a leading zero: 5 becomes 105 in hex, and without its first digit
            // 05.
            for (int V : {qRed(C), qGreen(C), qBlue(C)})
                Palette += QByteArray::number(V | 0x100, 16).mid(1).toUpper() + ' ';
        }
        Palette += '>';
        // 255 is the highest index, so the palette must hold 256 entries of three bytes.
        WriteDocLine("/ColorSpace [/Indexed /DeviceRGB 255 " + Palette + ']');
        // QImage pads each row to a multiple of 4 bytes, so only Width bytes of it may be written.
        for (int Y = 0; Y < Height; ++Y)
            W.Write(reinterpret_cast<const char*>(Indexed.constScanLine(Y)), Width);
    } else {
        WriteDocLine("/ColorSpace /DeviceRGB");
        // Pixels as 0xffRRGGBB words; transparent parts are laid over white paper.
        QImage Rgb;
        if (Image.hasAlphaChannel()) {
            Rgb = QImage(Width, Height, QImage::Format_RGB32);
            const QImage Argb = Image.convertToFormat(QImage::Format_ARGB32);
            for (int Y = 0; Y < Height; ++Y) {
                const QRgb* Src = reinterpret_cast<const QRgb*>(Argb.constScanLine(Y));
                QRgb* Dst = reinterpret_cast<QRgb*>(Rgb.scanLine(Y));
                for (int X = 0; X < Width; ++X) {
                    const int A = qAlpha(Src[X]);
                    // Blends over white with rounding to the nearest: black at alpha 128 gives (0
                    // + 255 * 127 + 127) / 255 = 127, alpha 255 keeps V and alpha 0 gives 255.
                    const auto Over = [A](int V) { return (V * A + 255 * (255 - A) + 127) / 255; };
                    Dst[X] = qRgb(Over(qRed(Src[X])), Over(qGreen(Src[X])), Over(qBlue(Src[X])));
                }
            }
        } else {
            Rgb = Image.convertToFormat(QImage::Format_RGB32);
            // Only pictures without alpha use the key colour. The mask gives a lowest and highest
            // value per component, equal here, so just pixels of exactly this colour drop out.
            if (TransparentColor != kmGdiColor::clNone) {
                const QColor K = kmGdiColor::ToQColor(TransparentColor);
                WriteDocLine("/Mask [" + QByteArray::number(K.red()) + ' ' + QByteArray::number(K.red()) +
                             ' ' + QByteArray::number(K.green()) + ' ' + QByteArray::number(K.green()) +
                             ' ' + QByteArray::number(K.blue()) + ' ' + QByteArray::number(K.blue()) + ']');
            }
        }
        for (int Y = 0; Y < Height; ++Y) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            // On a little-endian machine an RGB32 pixel lies in memory as B, G, R, FF.
            W.WriteRGB(Rgb.constScanLine(Y), 4, Width);
#else
            const QRgb* Line = reinterpret_cast<const QRgb*>(Rgb.constScanLine(Y));
            for (int X = 0; X < Width; ++X) {
                const char Px[3] = {char(qRed(Line[X])), char(qGreen(Line[X])), char(qBlue(Line[X]))};
                W.Write(Px, 3);
            }
#endif
        }
    }
    // Has to come before Data is handed to WriteStreamBody, as W writes into it through Buffer.
    W.Save();
    WriteDocLine("/Width " + QByteArray::number(Width));
    WriteDocLine("/Height " + QByteArray::number(Height));
    WriteDocLine("/BitsPerComponent 8");
    WriteStreamBody(Data, false, false);
    EndObject();
}

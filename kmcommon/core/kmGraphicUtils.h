#pragma once
// Image helpers shared by the report engine, the exporters and the data export engine.
#include <QtGlobal>
#include <optional>

class QIODevice;

// The kind of an image file (stored as one byte).
enum TGraphicFileKind : quint8 { gfkIcon, gfkBitmap, gfkPng, gfkJpeg, gfkGif, gfkMetafile };

// The kind of image whose signature the data at the stream's position starts with, tested in
// this order: bitmap ("BM"), JPEG (a JFIF start: FF D8 FF E0 00 10 "JFIF"), GIF ("GIF" in any
// case), PNG (its 8-byte signature), metafile (" EMF" at offset 40 of an enhanced metafile, or
// the placeable Windows metafile key), icon (a 16-bit 0 or 1 at offset 2). Each test needs the
// bytes it reads. When none matches and the data starts with 01 00 00 01 (the 8-byte picture
// header of database BLOB fields), the tests run again behind those 8 bytes and HeaderSize is
// 8; otherwise HeaderSize is 0. The position is the same afterwards; nullopt when nothing is
// recognised.
std::optional<TGraphicFileKind> GetGraphicClassOfStream(QIODevice& Stream, qint32& HeaderSize);

class QImage;
class QString;

// The two below are defined beside the document writers (kmcommon/documents), whose metafile
// writer SaveGraphicFile uses.

// Writes the picture to FileName as Kind: PNG, JPEG (quality 90), GIF (giflib, the colours
// reduced to a palette of at most 256) or an enhanced metafile holding the picture; every other
// kind, bitmap among them, as a Windows bitmap file. The resolution stored is the picture's own
// (QImage::dotsPerMeterX/Y). A file that cannot be written raises EFCreateError; a picture
// larger than the format allows (GIF: 65,535 pixels a side, JPEG: 65,500) raises Exception before
// anything is written.
void SaveGraphicFile(const QImage& Graphic, const QString& FileName, TGraphicFileKind Kind);

// The most pixels a side that a picture of that kind can hold (GIF 65,535, JPEG 65,500; the
// 32-bit limit for the others).
qint32 GraphicFileMaxSide(TGraphicFileKind Kind);

// Turns a picture of 24 bits per pixel grey in place: each pixel gets the level
// (77 x red + 151 x green + 28 x blue) / 256. Pictures of other formats are left unchanged.
void GrayscaleBitmap(QImage& Bitmap);

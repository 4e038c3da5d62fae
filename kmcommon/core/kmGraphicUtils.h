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

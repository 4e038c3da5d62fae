/*
 * Turns what a QPainter draws into an enhanced metafile (EMF) on disk. updateState only remembers
 * the painter's pen, brush, transform and clip; each drawing method then calls the Ensure methods
 * it needs, which compare those wishes with what the records so far have set and write a record
 * only for a difference. The figure's own record follows, in device pixels, because a metafile is
 * replayed strictly in order. Records collect in a buffer that goes to the file in pieces. begin
 * leaves room for the header and end fills it in, as the total size and record count are known
 * only then; an error met on the way makes end remove the file.
 */
#include "kmEmfWriter.h"

#include <QByteArray>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>
#include <QRegion>
#include <QTextItem>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Record types (MS-EMF).
enum : quint32 {
    EMR_HEADER = 1,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_EOF = 14,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_LINETO = 54,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTW = 84,
    EMR_ALPHABLEND = 114,
};

// The size of a header record with both of its extensions. begin reserves this many zero bytes at
// the start of the file and end overwrites them, so the fields written there must add up to
// exactly 108.
constexpr quint32 HeaderSize = 108;
// The high bit marks a stock object, which needs no create record and takes up no slot in the
// object table.
constexpr quint32 StockNullBrush = 0x80000005u;
constexpr quint32 StockNullPen = 0x80000008u;
constexpr quint32 TransparentBk = 1;
constexpr quint32 OpaqueBk = 2;
constexpr quint32 R2CopyPen = 13;
// Object table slots: two per kind, so that the new object is selected before the old one is
// deleted.
constexpr quint32 PenSlots[2] = {1, 2};
constexpr quint32 BrushSlots[2] = {3, 4};
constexpr quint32 FontSlots[2] = {5, 6};
// Slots 1 to 6 plus entry 0, which the format reserves for the metafile itself. A further slot has
// to be counted here, since the header announces this number to the player.
constexpr quint16 HandleCount = 7;
// Records are collected up to this size before they go to the file.
constexpr qsizetype FlushSize = 1 << 20;

// Rounds a device coordinate to a whole pixel. The limit is half the 32-bit range, 1073741823, so
// that the difference of two clamped coordinates, as drawImage takes for its width and height,
// still fits: at most 2147483646.
qint32 ClampCoord(qreal V)
{
    // NaN and infinity come from degenerate transforms or input; rounding them to an integer has
    // no defined result, so they become 0.
    if (!std::isfinite(V))
        return 0;
    const qreal Limit = qreal(std::numeric_limits<qint32>::max() / 2);
    return qint32(std::llround(std::clamp(V, -Limit, Limit)));
}

// One record under construction: type and size first, the size filled in by Finish.
class TRecord {
public:
    // The second word is a placeholder for the record's size, which Finish overwrites at byte
    // offset 4.
    explicit TRecord(quint32 Type)
    {
        U32(Type);
        U32(0);
    }
    TRecord& U32(quint32 V)
    {
        char B[4];
        qToLittleEndian(V, B);
        FData.append(B, 4);
        return *this;
    }
    TRecord& I32(qint32 V) { return U32(quint32(V)); }
    TRecord& U16(quint16 V)
    {
        char B[2];
        qToLittleEndian(V, B);
        FData.append(B, 2);
        return *this;
    }
    TRecord& U8(quint8 V)
    {
        FData.append(char(V));
        return *this;
    }
    // Copies the bit pattern of the float into an integer, so that it takes the same little-endian
    // path as the other values.
    TRecord& F32(float V)
    {
        quint32 U;
        std::memcpy(&U, &V, 4);
        return U32(U);
    }
    // Writes QRect's own right and bottom, which are inclusive: left 0 and width 100 give 99. That
    // suits the bounds fields of records; region rectangles need exclusive edges and are written
    // by hand in EnsureClip.
    TRecord& Rect(const QRect& R) { return I32(R.left()).I32(R.top()).I32(R.right()).I32(R.bottom()); }
    TRecord& Point(const QPoint& P) { return I32(P.x()).I32(P.y()); }
    TRecord& Bytes(const char* Data, qsizetype Size)
    {
        FData.append(Data, Size);
        return *this;
    }
    // Fills up to a multiple of four bytes, which the format demands of whole records and which
    // drawTextItem needs between the string and the 32-bit advances after it.
    TRecord& Pad()
    {
        while (FData.size() % 4)
            FData.append('\0');
        return *this;
    }
    qsizetype Size() const { return FData.size(); }
    // Pads first and stores the size afterwards, so that the size includes the padding. The
    // reference returned points into this object and is valid only as long as the record lives.
    const QByteArray& Finish()
    {
        Pad();
        qToLittleEndian(quint32(FData.size()), FData.data() + 4);
        return FData;
    }

private:
    QByteArray FData;
};

QRect BoundsOf(const QPolygon& P)
{
    return P.isEmpty() ? QRect(0, 0, 0, 0) : P.boundingRect();
}

// The pen as the metafile knows it, used to compare the wanted pen with the selected one. The
// other fields are filled in only when Null is false, so two null pens compare equal and cause no
// record.
struct TGdiPenSpec {
    quint32 Style = 0;
    qint32 Width = 1;
    quint32 Color = 0;
    bool Null = true;
    bool operator==(const TGdiPenSpec&) const = default;
};

struct TGdiBrushSpec {
    quint32 Style = 0;
    quint32 Color = 0;
    quint32 Hatch = 0;
    bool Null = true;
    bool operator==(const TGdiBrushSpec&) const = default;
};

// Height is in device pixels and negative when it gives the character height; Escapement is in
// tenths of a degree, counterclockwise.
struct TGdiFontSpec {
    qint32 Height = 0;
    qint32 Escapement = 0;
    qint32 Weight = 400;
    bool Italic = false;
    QString Face;
    bool operator==(const TGdiFontSpec&) const = default;
};

// Maps the painter's raster operations to the metafile's binary ones. Every other composition
// mode, plain source-over included, becomes a simple copy of the pen's colour.
quint32 RasterOp2(QPainter::CompositionMode Mode)
{
    switch (Mode) {
    case QPainter::RasterOp_SourceOrDestination: return 15;            // R2_MERGEPEN
    case QPainter::RasterOp_SourceAndDestination: return 9;            // R2_MASKPEN
    case QPainter::RasterOp_SourceXorDestination: return 7;            // R2_XORPEN
    case QPainter::RasterOp_NotSourceAndNotDestination: return 2;      // R2_NOTMERGEPEN
    case QPainter::RasterOp_NotSourceOrNotDestination: return 8;       // R2_NOTMASKPEN
    case QPainter::RasterOp_NotSourceXorDestination: return 10;        // R2_NOTXORPEN
    case QPainter::RasterOp_NotSource: return 4;                       // R2_NOTCOPYPEN
    case QPainter::RasterOp_NotSourceAndDestination: return 3;         // R2_MASKNOTPEN
    case QPainter::RasterOp_SourceAndNotDestination: return 5;         // R2_MASKPENNOT
    case QPainter::RasterOp_NotSourceOrDestination: return 12;         // R2_MERGENOTPEN
    case QPainter::RasterOp_SourceOrNotDestination: return 14;         // R2_MERGEPENNOT
    case QPainter::RasterOp_ClearDestination: return 1;                // R2_BLACK
    case QPainter::RasterOp_SetDestination: return 16;                 // R2_WHITE
    case QPainter::RasterOp_NotDestination: return 6;                  // R2_NOT
    default: return R2CopyPen;
    }
}

} // namespace

class TkmEmfPaintEngine : public QPaintEngine {
public:
    // With PrimitiveTransform and PixmapTransform claimed, QPainter passes logical coordinates and
    // leaves the transform to the engine. The drawing methods therefore map each point themselves.
    explicit TkmEmfPaintEngine(TkmEmfDevice* Device)
        : QPaintEngine(QPaintEngine::PrimitiveTransform | QPaintEngine::PixmapTransform | QPaintEngine::PainterPaths
                       | QPaintEngine::PatternBrush | QPaintEngine::Antialiasing | QPaintEngine::BlendModes
                       | QPaintEngine::RasterOpModes)
        , FDevice(Device)
    {
    }

    // Read whenever a colour is converted, so a change affects the records written after it and
    // leaves the earlier ones as they are.
    bool GrayScale = false;
    // Empty while all is well. Once it is set, Flush writes nothing more and end deletes the file
    // and reports failure; begin clears it.
    QString Error;

    bool begin(QPaintDevice*) override;
    bool end() override;
    void updateState(const QPaintEngineState& State) override;
    void drawRects(const QRectF* Rects, int Count) override;
    void drawRects(const QRect* Rects, int Count) override;
    void drawLines(const QLineF* Lines, int Count) override;
    void drawLines(const QLine* Lines, int Count) override;
    void drawEllipse(const QRectF& R) override;
    void drawPath(const QPainterPath& Path) override;
    void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) override;
    void drawPolygon(const QPoint* Points, int Count, PolygonDrawMode Mode) override;
    void drawPixmap(const QRectF& R, const QPixmap& Pm, const QRectF& Sr) override;
    void drawImage(const QRectF& R, const QImage& Image, const QRectF& Sr, Qt::ImageConversionFlags Flags) override;
    void drawTextItem(const QPointF& P, const QTextItem& Item) override;
    Type type() const override { return QPaintEngine::User; }

private:
    quint32 ColorRef(const QColor& C) const;
    void Emit(const QByteArray& Record);
    void Emit(TRecord& R) { Emit(R.Finish()); }
    void Simple(quint32 RecordType, quint32 Value);
    void Flush();
    QPoint Map(const QPointF& P) const;
    QPolygon MapPolygon(const QPointF* Points, int Count) const;

    bool EnsurePen();
    bool EnsureBrush();
    void EnsureFont(const TGdiFontSpec& Spec);
    void EnsureClip();
    void EnsureBkMode(quint32 Mode);
    void EnsureTextColor(quint32 Color);
    void EnsureFillMode(Qt::FillRule Rule);
    void EnsureRop();
    void SelectSpec(const quint32 (&Slots)[2], qint32& Current, quint32 Stock, TRecord* Create);
    void Poly(quint32 RecordType, const QPolygon& P);
    void ApplyClip(const QRegion& Device, Qt::ClipOperation Op);

    TkmEmfDevice* FDevice;
    QFile FFile;
    QByteArray FBuffer;
    quint64 FBytes = 0;
    quint32 FRecords = 0;

    // What the painter wants.
    QPen FPen;
    QBrush FBrush;
    QBrush FBackground;
    Qt::BGMode FBgMode = Qt::TransparentMode;
    QTransform FTransform;
    QPainter::CompositionMode FComposition = QPainter::CompositionMode_SourceOver;
    QRegion FClip;
    bool FHasClip = false;
    bool FClipEnabled = true;

    // What the records have set.
    TGdiPenSpec FPenOut;
    TGdiBrushSpec FBrushOut;
    TGdiFontSpec FFontOut;
    bool FFontSelected = false;
    qint32 FPenSlot = -1;
    qint32 FBrushSlot = -1;
    qint32 FFontSlot = -1;
    quint32 FBkModeOut = TransparentBk;
    quint32 FBkColorOut = 0xFFFFFF;
    quint32 FTextColorOut = 0;
    quint32 FFillModeOut = 1;
    quint32 FRopOut = R2CopyPen;
    bool FClipOutSet = false;
    QRegion FClipOut;
    bool FClipDirty = false;
};

// ---- output ----------------------------------------------------------------------------------

void TkmEmfPaintEngine::Emit(const QByteArray& Record)
{
    // The size and count gathered here end up in the header, so every record after the header has
    // to pass through this method.
    FBuffer.append(Record);
    FBytes += quint64(Record.size());
    ++FRecords;
    if (FBuffer.size() >= FlushSize)
        Flush();
}

void TkmEmfPaintEngine::Flush()
{
    // After an error nothing more is written, as end discards the file anyway.
    if (FBuffer.isEmpty() || !Error.isEmpty())
        return;
    if (FFile.write(FBuffer) != FBuffer.size())
        Error = QStringLiteral("Cannot write file \"%1\". %2").arg(FFile.fileName(), FFile.errorString());
    FBuffer.clear();
}

void TkmEmfPaintEngine::Simple(quint32 RecordType, quint32 Value)
{
    TRecord R(RecordType);
    R.U32(Value);
    Emit(R);
}

// Packs a colour as 0x00BBGGRR, red in the lowest byte. The grey weights add up to 256, so white
// stays 255, while pure red gives 77 * 255 / 256 = 76. Alpha is dropped.
quint32 TkmEmfPaintEngine::ColorRef(const QColor& C) const
{
    const QColor Rgb = C.toRgb();
    quint32 Red = quint32(Rgb.red()), Green = quint32(Rgb.green()), Blue = quint32(Rgb.blue());
    if (GrayScale)
        Red = Green = Blue = (77 * Red + 151 * Green + 28 * Blue) / 256;
    return Red | (Green << 8) | (Blue << 16);
}

// Takes a point from the painter's logical coordinates to whole device pixels. The records use
// pixels as units, so no transform is ever written to the file.
QPoint TkmEmfPaintEngine::Map(const QPointF& P) const
{
    const QPointF D = FTransform.map(P);
    return QPoint(ClampCoord(D.x()), ClampCoord(D.y()));
}

QPolygon TkmEmfPaintEngine::MapPolygon(const QPointF* Points, int Count) const
{
    QPolygon Result;
    Result.reserve(Count);
    for (int K = 0; K < Count; ++K)
        Result << Map(Points[K]);
    return Result;
}

bool TkmEmfPaintEngine::begin(QPaintDevice*)
{
    Error.clear();
    FFile.setFileName(FDevice->FileName());
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Error = QStringLiteral("Cannot create file \"%1\". %2").arg(FDevice->FileName(), FFile.errorString());
        return false;
    }
    FBuffer.clear();
    // The header's place, kept as zeros until end knows its contents. The header counts as the
    // first record and its bytes belong to the total, hence the starting values below.
    FBuffer.append(QByteArray(HeaderSize, '\0'));
    FBytes = HeaderSize;
    FRecords = 1;
    FPen = QPen();
    FBrush = QBrush();
    FTransform = QTransform();
    FHasClip = false;
    FClipEnabled = true;
    // The default specs are null and so agree with the stock null pen and brush selected at the
    // end of this method. The first real pen or brush differs from them and gets its records.
    FPenOut = TGdiPenSpec();
    FBrushOut = TGdiBrushSpec();
    FFontSelected = false;
    FPenSlot = FBrushSlot = FFontSlot = -1;
    FClipOutSet = false;
    FClipDirty = false;
    // The device context's start: pixels as units, transparent text, text placed on its
    // baseline, the first pixels of a stretched picture kept.
    Simple(EMR_SETMAPMODE, 1);
    Simple(EMR_SETBKMODE, TransparentBk);
    FBkModeOut = TransparentBk;
    Simple(EMR_SETBKCOLOR, 0xFFFFFF);
    FBkColorOut = 0xFFFFFF;
    Simple(EMR_SETTEXTALIGN, 24); // TA_BASELINE | TA_LEFT
    Simple(EMR_SETTEXTCOLOR, 0);
    FTextColorOut = 0;
    Simple(EMR_SETPOLYFILLMODE, 1);
    FFillModeOut = 1;
    Simple(EMR_SETSTRETCHBLTMODE, 3); // COLORONCOLOR
    Simple(EMR_SETROP2, R2CopyPen);
    FRopOut = R2CopyPen;
    // Nothing is selected yet: null pen and brush stand for the device context's defaults
    // until the first figure asks for its own.
    Simple(EMR_SELECTOBJECT, StockNullPen);
    Simple(EMR_SELECTOBJECT, StockNullBrush);
    return true;
}

// Finishes the file in a fixed order: select stock objects and delete the own ones, write the end
// record, flush, then go back to the start for the header. The size and record count are final
// only after the flush.
bool TkmEmfPaintEngine::end()
{
    // The objects made go before the end record.
    for (qint32 Slot : {FPenSlot, FBrushSlot, FFontSlot})
        if (Slot > 0) {
            // An object must not be deleted while it is selected, so a stock object of the same
            // kind takes its place first. Slot numbers differ between the kinds, which lets the
            // comparison tell them apart.
            Simple(EMR_SELECTOBJECT, Slot == FFontSlot ? 0x8000000Du /* SYSTEM_FONT */ : Slot == FPenSlot ? StockNullPen : StockNullBrush);
            Simple(EMR_DELETEOBJECT, quint32(Slot));
        }
    TRecord Eof(EMR_EOF);
    // No palette entries, their nominal offset, and the size of this record repeated as its last
    // word: 8 bytes of type and size plus these 12 make 20.
    Eof.U32(0).U32(16).U32(20);
    Emit(Eof);
    Flush();
    // The header holds the file size in 32 bits, so a longer file could not be described.
    if (Error.isEmpty() && FBytes > std::numeric_limits<quint32>::max())
        Error = QStringLiteral("The picture \"%1\" is larger than a metafile can hold (4 GB).").arg(FFile.fileName());
    if (Error.isEmpty()) {
        const QSize S = FDevice->SizePx();
        const double Dpi = FDevice->Dpi();
        // The picture's frame is given in hundredths of a millimetre: 96 pixels at 96 dpi are one
        // inch, or 2540.
        const auto Hundredths = [Dpi](qint32 Px) { return qint32(std::llround(Px * 2540.0 / Dpi)); };
        TRecord H(EMR_HEADER);
        // The bounds are inclusive pixels, at least one each way, so a picture 100 pixels wide has
        // 0 and 99 as its edges.
        H.Rect(QRect(0, 0, std::max(S.width(), 1), std::max(S.height(), 1)));
        H.I32(0).I32(0).I32(Hundredths(S.width())).I32(Hundredths(S.height()));
        H.U32(0x464D4520u).U32(0x00010000u).U32(quint32(FBytes)).U32(FRecords);
        H.U16(HandleCount).U16(0);
        H.U32(0).U32(0).U32(0); // description, its offset, palette entries
        // A reference device of ten inches at the picture's resolution.
        const qint32 RefPx = qint32(std::llround(Dpi * 10));
        // Players derive the resolution from the ratio of pixels to size: at 96 dpi, 960 pixels on
        // 254 mm. The same size follows below in micrometres as 254000.
        H.I32(RefPx).I32(RefPx).I32(254).I32(254);
        H.U32(0).U32(0).U32(0); // no pixel format, no OpenGL
        H.U32(254000).U32(254000);
        const QByteArray& Bytes = H.Finish();
        Q_ASSERT(Bytes.size() == HeaderSize);
        if (!FFile.seek(0) || FFile.write(Bytes) != Bytes.size() || !FFile.flush())
            Error = QStringLiteral("Cannot write file \"%1\". %2").arg(FFile.fileName(), FFile.errorString());
    }
    FFile.close();
    // A failed picture is removed after closing, rather than left behind incomplete.
    if (!Error.isEmpty())
        FFile.remove();
    return Error.isEmpty();
}

// ---- state -----------------------------------------------------------------------------------

void TkmEmfPaintEngine::updateState(const QPaintEngineState& State)
{
    const DirtyFlags Flags = State.state();
    if (Flags & DirtyPen)
        FPen = State.pen();
    if (Flags & DirtyBrush)
        FBrush = State.brush();
    if (Flags & DirtyBackground)
        FBackground = State.backgroundBrush();
    if (Flags & DirtyBackgroundMode)
        FBgMode = State.backgroundMode();
    if (Flags & DirtyTransform)
        FTransform = State.transform();
    if (Flags & DirtyCompositionMode)
        FComposition = State.compositionMode();
    if (Flags & DirtyClipPath) {
        // The clip is turned into device pixels once, here, so a later change of the transform
        // does not move it. Curves are flattened to a polygon on the way to a region.
        const QPainterPath Path = FTransform.map(State.clipPath());
        ApplyClip(QRegion(Path.toFillPolygon().toPolygon(), Path.fillRule()), State.clipOperation());
    } else if (Flags & DirtyClipRegion) {
        ApplyClip(FTransform.map(State.clipRegion()), State.clipOperation());
    }
    if (Flags & DirtyClipEnabled) {
        FClipEnabled = State.isClipEnabled();
        FClipDirty = true;
    }
}

// Combines the new area with the current clip in device pixels. Intersecting when no clip is set
// simply takes the new area. The record itself waits for EnsureClip, so several changes in a row
// give at most one.
void TkmEmfPaintEngine::ApplyClip(const QRegion& Device, Qt::ClipOperation Op)
{
    switch (Op) {
    case Qt::NoClip: FHasClip = false; break;
    case Qt::ReplaceClip:
        FClip = Device;
        FHasClip = true;
        break;
    case Qt::IntersectClip:
        FClip = FHasClip ? FClip.intersected(Device) : Device;
        FHasClip = true;
        break;
    }
    FClipDirty = true;
}

void TkmEmfPaintEngine::EnsureClip()
{
    if (!FClipDirty)
        return;
    FClipDirty = false;
    const bool Want = FHasClip && FClipEnabled;
    if (!Want) {
        if (FClipOutSet) {
            TRecord R(EMR_EXTSELECTCLIPRGN);
            R.U32(0).U32(5); // no region with RGN_COPY: the default clipping
            Emit(R);
            FClipOutSet = false;
        }
        return;
    }
    // The painter often saves and restores its state and ends up with the same region; no record
    // is needed then.
    if (FClipOutSet && FClipOut == FClip)
        return;
    // The region replaces the earlier one completely (RGN_COPY), because intersections have
    // already been worked out in FClip. The data is a 32-byte header and 16 bytes per rectangle,
    // so two rectangles take 64 bytes.
    TRecord R(EMR_EXTSELECTCLIPRGN);
    const int Count = FClip.rectCount();
    R.U32(quint32(32 + 16 * Count)).U32(5); // RGN_COPY
    const QRect B = FClip.boundingRect();
    R.U32(32).U32(1).U32(quint32(Count)).U32(quint32(16 * Count));
    // Region rectangles have exclusive right and bottom edges, hence left plus width: left 10 and
    // width 5 give 15, where QRect::right() would give 14.
    R.I32(B.left()).I32(B.top()).I32(B.left() + B.width()).I32(B.top() + B.height());
    for (const QRect& C : FClip)
        R.I32(C.left()).I32(C.top()).I32(C.left() + C.width()).I32(C.top() + C.height());
    Emit(R);
    FClipOutSet = true;
    FClipOut = FClip;
}

// Swaps the selected object of one kind. The order is create, select, delete the old one, so that
// the object being deleted is no longer selected; this is why each kind has two slots. Without
// Create the stock object is selected and Current becomes -1, which leaves both slots free.
void TkmEmfPaintEngine::SelectSpec(const quint32 (&Slots)[2], qint32& Current, quint32 Stock, TRecord* Create)
{
    const qint32 Old = Current;
    if (Create) {
        // The caller has already written a slot number into the create record by the same rule,
        // and the two must agree. With slots 1 and 2, Old of -1 or 2 gives 1, and Old of 1 gives
        // 2.
        const quint32 Slot = Old == qint32(Slots[0]) ? Slots[1] : Slots[0];
        Emit(*Create);
        Simple(EMR_SELECTOBJECT, Slot);
        Current = qint32(Slot);
    } else {
        Simple(EMR_SELECTOBJECT, Stock);
        Current = -1;
    }
    if (Old > 0)
        Simple(EMR_DELETEOBJECT, quint32(Old));
}

// Brings the selected pen in line with the painter's and returns whether there is anything to
// stroke with. The spec is worked out anew for each figure, so a changed transform or grey setting
// is noticed even if the painter's pen stayed the same.
bool TkmEmfPaintEngine::EnsurePen()
{
    TGdiPenSpec Spec;
    if (FPen.style() != Qt::NoPen && FPen.color().alpha() != 0) {
        Spec.Null = false;
        Spec.Color = ColorRef(FPen.color());
        // The root of the determinant is the mean scale of the two directions: scaling by 2 and 8
        // gives a determinant of 16 and a factor of 4, so a pen 1.5 wide becomes 6 pixels. A width
        // below one pixel is raised to 1.
        const qreal Scale = std::sqrt(std::abs(FTransform.determinant()));
        Spec.Width = FPen.isCosmetic() ? 1 : std::max(1, int(std::lround(FPen.widthF() * Scale)));
        switch (FPen.style()) {
        case Qt::DashLine: Spec.Style = 1; break;
        case Qt::DotLine: Spec.Style = 2; break;
        case Qt::DashDotLine: Spec.Style = 3; break;
        case Qt::DashDotDotLine: Spec.Style = 4; break;
        case Qt::CustomDashLine: {
            // The nearest of the metafile's own dash styles.
            const QList<qreal> Dashes = FPen.dashPattern();
            if (Dashes.size() >= 6)
                Spec.Style = 4;
            else if (Dashes.size() >= 4)
                Spec.Style = 3;
            else if (Dashes.size() >= 2)
                Spec.Style = Dashes[0] >= 2 * Dashes[1] ? 1 : 2;
            break;
        }
        default: Spec.Style = 0; break;
        }
    }
    if (!(Spec == FPenOut)) {
        if (Spec.Null) {
            SelectSpec(PenSlots, FPenSlot, StockNullPen, nullptr);
        } else {
            TRecord R(EMR_CREATEPEN);
            // The slot must be chosen as SelectSpec chooses it, since that method selects the
            // number without looking into the record.
            R.U32(FPenSlot == qint32(PenSlots[0]) ? PenSlots[1] : PenSlots[0]);
            // The record holds the width as a point, of which only x counts; hence the 0 after it.
            R.U32(Spec.Style).I32(Spec.Width).I32(0).U32(Spec.Color);
            SelectSpec(PenSlots, FPenSlot, StockNullPen, &R);
        }
        FPenOut = Spec;
    }
    return !Spec.Null;
}

// Brings the selected brush in line with the painter's and returns whether there is anything to
// fill with. A fully transparent colour counts as no brush.
bool TkmEmfPaintEngine::EnsureBrush()
{
    TGdiBrushSpec Spec;
    const Qt::BrushStyle Style = FBrush.style();
    if (Style != Qt::NoBrush && FBrush.color().alpha() != 0) {
        Spec.Null = false;
        Spec.Color = ColorRef(FBrush.color());
        switch (Style) {
        case Qt::HorPattern: Spec.Style = 2; Spec.Hatch = 0; break;
        case Qt::VerPattern: Spec.Style = 2; Spec.Hatch = 1; break;
        case Qt::FDiagPattern: Spec.Style = 2; Spec.Hatch = 2; break;
        case Qt::BDiagPattern: Spec.Style = 2; Spec.Hatch = 3; break;
        case Qt::CrossPattern: Spec.Style = 2; Spec.Hatch = 4; break;
        case Qt::DiagCrossPattern: Spec.Style = 2; Spec.Hatch = 5; break;
        default: Spec.Style = 0; break;
        }
    }
    if (!(Spec == FBrushOut)) {
        if (Spec.Null) {
            SelectSpec(BrushSlots, FBrushSlot, StockNullBrush, nullptr);
        } else {
            TRecord R(EMR_CREATEBRUSHINDIRECT);
            R.U32(FBrushSlot == qint32(BrushSlots[0]) ? BrushSlots[1] : BrushSlots[0]);
            R.U32(Spec.Style).U32(Spec.Color).U32(Spec.Hatch);
            SelectSpec(BrushSlots, FBrushSlot, StockNullBrush, &R);
        }
        FBrushOut = Spec;
    }
    // Hatches lie on the background colour only in opaque mode, as the painter draws them.
    if (!Spec.Null && Spec.Style == 2) {
        // This stands outside the comparison above because the background may have changed, or
        // drawTextItem may have switched to transparent mode, while the hatched brush stayed the
        // same.
        EnsureBkMode(FBgMode == Qt::OpaqueMode ? OpaqueBk : TransparentBk);
        const quint32 Bk = ColorRef(FBackground.color());
        if (FBgMode == Qt::OpaqueMode && Bk != FBkColorOut) {
            Simple(EMR_SETBKCOLOR, Bk);
            FBkColorOut = Bk;
        }
    }
    return !Spec.Null;
}

void TkmEmfPaintEngine::EnsureFont(const TGdiFontSpec& Spec)
{
    // The flag is needed besides the comparison: begin clears it but leaves FFontOut alone, so a
    // font remembered from an earlier picture does not suppress the create record in a new one.
    if (FFontSelected && Spec == FFontOut)
        return;
    const quint32 Slot = FFontSlot == qint32(FontSlots[0]) ? FontSlots[1] : FontSlots[0];
    TRecord R(EMR_EXTCREATEFONTINDIRECTW);
    R.U32(Slot);
    // Width 0 lets the player choose the width that goes with the height. Escapement turns the
    // line of text and the orientation after it turns the characters, so both get the same angle.
    R.I32(Spec.Height).I32(0).I32(Spec.Escapement).I32(Spec.Escapement).I32(Spec.Weight);
    R.U8(Spec.Italic ? 1 : 0).U8(0).U8(0).U8(1 /* DEFAULT_CHARSET */);
    R.U8(0).U8(0).U8(0).U8(0); // precisions, quality, pitch and family: the defaults
    // The face name: 32 UTF-16 units, ending in a zero.
    const QString Face = Spec.Face.left(31);
    for (int K = 0; K < 32; ++K)
        R.U16(K < Face.size() ? Face.at(K).unicode() : 0);
    SelectSpec(FontSlots, FFontSlot, 0x8000000Du, &R);
    FFontOut = Spec;
    FFontSelected = true;
}

void TkmEmfPaintEngine::EnsureBkMode(quint32 Mode)
{
    if (Mode != FBkModeOut) {
        Simple(EMR_SETBKMODE, Mode);
        FBkModeOut = Mode;
    }
}

void TkmEmfPaintEngine::EnsureTextColor(quint32 Color)
{
    if (Color != FTextColorOut) {
        Simple(EMR_SETTEXTCOLOR, Color);
        FTextColorOut = Color;
    }
}

void TkmEmfPaintEngine::EnsureFillMode(Qt::FillRule Rule)
{
    // Mode 2 is winding and 1 is alternate, the metafile's name for the odd-even rule.
    const quint32 Mode = Rule == Qt::WindingFill ? 2 : 1;
    if (Mode != FFillModeOut) {
        Simple(EMR_SETPOLYFILLMODE, Mode);
        FFillModeOut = Mode;
    }
}

void TkmEmfPaintEngine::EnsureRop()
{
    const quint32 Rop = RasterOp2(FComposition);
    if (Rop != FRopOut) {
        Simple(EMR_SETROP2, Rop);
        FRopOut = Rop;
    }
}

// ---- drawing ---------------------------------------------------------------------------------

void TkmEmfPaintEngine::Poly(quint32 RecordType, const QPolygon& P)
{
    TRecord R(RecordType);
    R.Rect(BoundsOf(P)).U32(quint32(P.size()));
    for (const QPoint& Pt : P)
        R.Point(Pt);
    Emit(R);
}

void TkmEmfPaintEngine::drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode)
{
    if (Count < 2)
        return;
    EnsureClip();
    EnsureRop();
    const QPolygon P = MapPolygon(Points, Count);
    if (Mode == PolylineMode) {
        if (!EnsurePen())
            return;
        Poly(EMR_POLYLINE, P);
        return;
    }
    // Both calls must run, so their results are stored first. In a condition joined with || a
    // visible pen would skip EnsureBrush and the polygon would be filled with whichever brush was
    // selected before.
    const bool Pen = EnsurePen();
    const bool Brush = EnsureBrush();
    if (!Pen && !Brush)
        return;
    EnsureFillMode(Mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    Poly(EMR_POLYGON, P);
}

void TkmEmfPaintEngine::drawPolygon(const QPoint* Points, int Count, PolygonDrawMode Mode)
{
    std::vector<QPointF> F(Points, Points + Count);
    drawPolygon(F.data(), Count, Mode);
}

// A rectangle goes out as a polygon of its four mapped corners, so it stays correct under rotation
// and shear, which a plain rectangle record could not express.
void TkmEmfPaintEngine::drawRects(const QRectF* Rects, int Count)
{
    for (int K = 0; K < Count; ++K) {
        const QRectF& R = Rects[K];
        const QPointF Corners[4] = {R.topLeft(), R.topRight(), R.bottomRight(), R.bottomLeft()};
        drawPolygon(Corners, 4, OddEvenMode);
    }
}

void TkmEmfPaintEngine::drawRects(const QRect* Rects, int Count)
{
    for (int K = 0; K < Count; ++K) {
        // The conversion keeps the width, so the right edge lies at left plus width and not at
        // QRect's inclusive right, one less.
        const QRectF R(Rects[K]);
        drawRects(&R, 1);
    }
}

void TkmEmfPaintEngine::drawLines(const QLineF* Lines, int Count)
{
    EnsureClip();
    EnsureRop();
    if (!EnsurePen())
        return;
    // Each line gets its own record, since a single polyline would join the end of one to the
    // start of the next.
    for (int K = 0; K < Count; ++K) {
        const QPointF Ends[2] = {Lines[K].p1(), Lines[K].p2()};
        Poly(EMR_POLYLINE, MapPolygon(Ends, 2));
    }
}

void TkmEmfPaintEngine::drawLines(const QLine* Lines, int Count)
{
    for (int K = 0; K < Count; ++K) {
        const QLineF L(Lines[K]);
        drawLines(&L, 1);
    }
}

void TkmEmfPaintEngine::drawEllipse(const QRectF& R)
{
    // The ellipse record knows only an upright box. Under rotation or shear the base class turns
    // the ellipse into a path, which comes back through drawPath with its points mapped.
    if (FTransform.type() > QTransform::TxScale) {
        QPaintEngine::drawEllipse(R);
        return;
    }
    EnsureClip();
    EnsureRop();
    const bool Pen = EnsurePen();
    const bool Brush = EnsureBrush();
    if (!Pen && !Brush)
        return;
    const QRectF D = FTransform.mapRect(R);
    TRecord Rec(EMR_ELLIPSE);
    Rec.I32(ClampCoord(D.left())).I32(ClampCoord(D.top())).I32(ClampCoord(D.right())).I32(ClampCoord(D.bottom()));
    Emit(Rec);
}

// Replays the path between begin and end records and then paints it with one record that strokes,
// fills or does both. Pen, brush, clip and fill mode are set beforehand, so that only the figure's
// own records stand between the two.
void TkmEmfPaintEngine::drawPath(const QPainterPath& Path)
{
    if (Path.isEmpty())
        return;
    EnsureClip();
    EnsureRop();
    const bool Pen = EnsurePen();
    const bool Brush = EnsureBrush();
    if (!Pen && !Brush)
        return;
    EnsureFillMode(Path.fillRule());
    Emit(TRecord(EMR_BEGINPATH).Finish());
    QPoint Start;
    QPoint Last;
    bool Open = false;
    // QPainterPath has no mark for a closed figure; a closed one merely ends where it began. The
    // comparison uses whole device pixels and runs before each new start and once after the last
    // element. The close record gives the outline a proper join there instead of two line ends.
    const auto CloseIfBack = [&] {
        if (Open && Last == Start)
            Emit(TRecord(EMR_CLOSEFIGURE).Finish());
    };
    for (int K = 0; K < Path.elementCount(); ++K) {
        const QPainterPath::Element E = Path.elementAt(K);
        const QPoint P = Map(QPointF(E.x, E.y));
        if (E.type == QPainterPath::MoveToElement) {
            CloseIfBack();
            TRecord R(EMR_MOVETOEX);
            R.Point(P);
            Emit(R);
            Start = Last = P;
            Open = true;
        } else if (E.type == QPainterPath::LineToElement) {
            TRecord R(EMR_LINETO);
            R.Point(P);
            Emit(R);
            // The player keeps a current position, which each move, line and curve record
            // advances; Last follows it.
            Last = P;
        } else if (E.type == QPainterPath::CurveToElement && K + 2 < Path.elementCount()) {
            const QPainterPath::Element C2 = Path.elementAt(K + 1);
            const QPainterPath::Element End = Path.elementAt(K + 2);
            // A curve takes up three elements: the first control point, the second one and the
            // end. Its start is the current position, so it is not written. K moves on by 2 here
            // and by 1 in the loop, and the bound in the condition keeps the two look-ahead reads
            // inside the path.
            const QPolygon Curve{P, Map(QPointF(C2.x, C2.y)), Map(QPointF(End.x, End.y))};
            Poly(EMR_POLYBEZIERTO, Curve);
            Last = Curve.last();
            K += 2;
        }
    }
    CloseIfBack();
    Emit(TRecord(EMR_ENDPATH).Finish());
    // A Bezier curve stays within the hull of its control points, so their rectangle encloses the
    // path without having to compute the curves.
    const QRect Bounds = FTransform.mapRect(Path.controlPointRect()).toAlignedRect();
    TRecord R(Pen && Brush ? EMR_STROKEANDFILLPATH : Brush ? EMR_FILLPATH : EMR_STROKEPATH);
    R.Rect(Bounds);
    Emit(R);
}

void TkmEmfPaintEngine::drawPixmap(const QRectF& R, const QPixmap& Pm, const QRectF& Sr)
{
    drawImage(R, Pm.toImage(), Sr, Qt::AutoColor);
}

// Writes the visible part of the picture as an uncompressed bitmap, with the target rectangle in
// device pixels. A single pixel that is not opaque makes the whole picture an alpha blend;
// otherwise it is a plain stretch with three bytes per pixel.
void TkmEmfPaintEngine::drawImage(const QRectF& R, const QImage& Image, const QRectF& Sr, Qt::ImageConversionFlags)
{
    if (Image.isNull() || R.isEmpty())
        return;
    EnsureClip();
    // The source is widened to whole pixels and cut to the picture, so the copy contains no pixels
    // from outside it.
    QRect Src = Sr.toAlignedRect().intersected(Image.rect());
    if (Src.isEmpty())
        return;
    const QImage Part = Src == Image.rect() ? Image : Image.copy(Src);
    const QImage Argb = Part.convertToFormat(QImage::Format_ARGB32);
    const int W = Argb.width();
    const int H = Argb.height();
    // A picture with transparent pixels keeps them through an alpha blend of premultiplied
    // 32-bit pixels; an opaque one goes as 24-bit pixels.
    bool Transparent = false;
    for (int Y = 0; Y < H && !Transparent; ++Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Argb.constScanLine(Y));
        for (int X = 0; X < W && !Transparent; ++X)
            Transparent = qAlpha(Row[X]) != 255;
    }
    const int Bytes = Transparent ? 4 : 3;
    // Bitmap rows are padded to multiples of four bytes: 3 pixels of 3 bytes are 9 bytes and take
    // 12. The arithmetic is 64-bit so that the check below sees the true size instead of an
    // overflowed one.
    const qint64 Stride = (qint64(W) * Bytes + 3) & ~qint64(3);
    if (Stride * H > std::numeric_limits<qint32>::max() / 2) {
        // Setting Error gives up the whole metafile, not just this picture, since end then removes
        // the file.
        Error = QStringLiteral("A picture of %1 x %2 pixels is too large for a metafile record.").arg(W).arg(H);
        return;
    }
    QByteArray Bits(Stride * H, '\0');
    // Bottom-up rows of blue, green, red (and alpha).
    for (int Y = 0; Y < H; ++Y) {
        const auto* Src32 = reinterpret_cast<const QRgb*>(Argb.constScanLine(Y));
        // Image row 0 goes to the last row of the bitmap, because the positive height in the
        // bitmap header means bottom-up storage.
        auto* Dst = reinterpret_cast<uchar*>(Bits.data()) + Stride * (H - 1 - Y);
        for (int X = 0; X < W; ++X, Dst += Bytes) {
            const QRgb C = Src32[X];
            int Red = qRed(C), Green = qGreen(C), Blue = qBlue(C);
            if (GrayScale)
                Red = Green = Blue = (77 * Red + 151 * Green + 28 * Blue) / 256;
            if (Transparent) {
                const int A = qAlpha(C);
                // Alpha blending expects colours already multiplied by their alpha: blue 200 with
                // alpha 128 is stored as 200 * 128 / 255 = 100. Grey is computed before this, from
                // the full colour.
                Dst[0] = uchar(Blue * A / 255);
                Dst[1] = uchar(Green * A / 255);
                Dst[2] = uchar(Red * A / 255);
                Dst[3] = uchar(A);
            } else {
                Dst[0] = uchar(Blue);
                Dst[1] = uchar(Green);
                Dst[2] = uchar(Red);
            }
        }
    }
    const QRectF D = FTransform.mapRect(R);
    const qint32 X0 = ClampCoord(D.left());
    const qint32 Y0 = ClampCoord(D.top());
    // At least one pixel each way, so a picture scaled down to nothing still leaves a mark.
    const qint32 Cx = std::max(1, ClampCoord(D.right()) - X0);
    const qint32 Cy = std::max(1, ClampCoord(D.bottom()) - Y0);
    // The bitmap states its resolution in pixels per metre; 96 dpi gives 3780.
    const qint32 PelsPerMeter = qint32(std::lround(FDevice->Dpi() / 0.0254));
    // Appends the 40-byte bitmap header and the pixels right behind it. It must be the last thing
    // added to a record, as the offsets in both kinds of record count on it.
    const auto BitmapHeader = [&](TRecord& Rec) {
        Rec.U32(40).I32(W).I32(H).U16(1).U16(quint16(Bytes * 8)).U32(0).U32(quint32(Bits.size()));
        Rec.I32(PelsPerMeter).I32(PelsPerMeter).U32(0).U32(0);
        Rec.Bytes(Bits.constData(), Bits.size());
    };
    if (Transparent) {
        TRecord Rec(EMR_ALPHABLEND);
        Rec.I32(X0).I32(Y0).I32(X0 + Cx - 1).I32(Y0 + Cy - 1);
        Rec.I32(X0).I32(Y0).I32(Cx).I32(Cy);
        Rec.U8(0).U8(0).U8(255).U8(1); // AC_SRC_OVER, constant alpha 255, AC_SRC_ALPHA
        Rec.I32(0).I32(0);
        Rec.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0); // the source's transform: identity
        Rec.U32(0).U32(0);                             // background colour, DIB_RGB_COLORS
        // Offsets from the start of the record: the fixed fields take 108 bytes, the 40-byte
        // bitmap header follows, and the pixels start at 148. A field added above would shift all
        // of them.
        Rec.U32(108).U32(40).U32(148).U32(quint32(Bits.size()));
        Rec.I32(W).I32(H);
        BitmapHeader(Rec);
        Emit(Rec);
        return;
    }
    TRecord Rec(EMR_STRETCHDIBITS);
    Rec.I32(X0).I32(Y0).I32(X0 + Cx - 1).I32(Y0 + Cy - 1);
    Rec.I32(X0).I32(Y0).I32(0).I32(0).I32(W).I32(H);
    // The same layout with 80 bytes of fixed fields, so the pixels start at 120.
    Rec.U32(80).U32(40).U32(120).U32(quint32(Bits.size()));
    Rec.U32(0).U32(0x00CC0020u); // DIB_RGB_COLORS, SRCCOPY
    Rec.I32(Cx).I32(Cy);
    BitmapHeader(Rec);
    Emit(Rec);
}

// Writes the text as characters with a font and explicit advances, not as outlines. The advances
// make the line as wide as the painter laid it out, even if the player's font measures
// differently.
void TkmEmfPaintEngine::drawTextItem(const QPointF& P, const QTextItem& Item)
{
    const QString Text = Item.text();
    if (Text.isEmpty())
        return;
    EnsureClip();
    EnsureRop();
    const QFont Font = Item.font();
    const double Dpi = FDevice->Dpi();
    // A font set in points reports a pixel size of -1, so its size is converted: 12 points at 96
    // dpi are 16 pixels.
    const qreal PixelSize = Font.pixelSize() > 0 ? qreal(Font.pixelSize()) : Font.pointSizeF() * Dpi / 72.0;
    // The baseline's direction and the scale across and along it.
    const qreal Angle = std::atan2(FTransform.m12(), FTransform.m11()) * 180.0 / M_PI;
    const qreal ScaleX = std::hypot(FTransform.m11(), FTransform.m12());
    const qreal ScaleY = std::hypot(FTransform.m21(), FTransform.m22());

    TGdiFontSpec Spec;
    // The minus sign asks for the character height without the internal leading, which is what
    // Qt's pixel size means.
    Spec.Height = -std::max(1, int(std::lround(PixelSize * ScaleY)));
    // Device y grows downwards, so a positive angle here is clockwise while the metafile counts
    // counterclockwise: a quarter turn clockwise becomes -900.
    Spec.Escapement = int(std::lround(-Angle * 10)) % 3600;
    Spec.Weight = std::clamp(int(Font.weight()), 1, 1000);
    Spec.Italic = Font.italic() || Font.style() == QFont::StyleOblique;
    Spec.Face = Font.family();
    EnsureFont(Spec);
    EnsureBkMode(TransparentBk);
    EnsureTextColor(ColorRef(FPen.color()));

    // Character advances as the painter laid the text out: each character's share of the
    // item's width.
    const QFontMetricsF Metrics(Font, FDevice);
    std::vector<qreal> Advances(size_t(Text.size()), 0.0);
    qreal Sum = 0;
    for (qsizetype K = 0; K < Text.size(); ++K) {
        if (Text.at(K).isHighSurrogate() && K + 1 < Text.size()) {
            // The pair is measured as one character and its whole advance is put on the first
            // half. The second half keeps 0 but still has its entry, since the record wants one
            // advance per UTF-16 unit.
            Advances[size_t(K)] = Metrics.horizontalAdvance(Text.mid(K, 2));
            Sum += Advances[size_t(K)];
            ++K;
            continue;
        }
        Advances[size_t(K)] = Metrics.horizontalAdvance(Text.at(K));
        Sum += Advances[size_t(K)];
    }
    const qreal Width = Item.width();
    // Characters measured one by one need not add up to the item's width, because of kerning for
    // instance. The factor spreads the difference evenly and adds the scale along the baseline;
    // with no usable width only the scale remains.
    const qreal Factor = (Sum > 0 && Width > 0 ? Width / Sum : 1.0) * ScaleX;
    std::vector<qint32> Dx(Advances.size(), 0);
    qreal Cum = 0;
    qint32 Placed = 0;
    for (size_t K = 0; K < Advances.size(); ++K) {
        Cum += Advances[K] * Factor;
        // Rounding the running total keeps the error below one pixel over the whole line. Three
        // advances of 3.4 reach 3, 7 and 10 and give 3, 4 and 3; rounded one by one they would add
        // up to only 9.
        const qint32 At = qint32(std::lround(Cum));
        Dx[K] = At - Placed;
        Placed = At;
    }

    // The item's position is the left end of its baseline, which matches the text alignment set in
    // begin.
    const QPoint Ref = Map(P);
    const QFontMetricsF M(Font, FDevice);
    const QRect Bounds = FTransform
                             .mapRect(QRectF(P.x(), P.y() - M.ascent(), std::max<qreal>(Width, 1),
                                             M.ascent() + M.descent()))
                             .toAlignedRect();
    const quint32 Chars = quint32(Text.size());
    const quint32 OffString = 76;
    // The string's size rounded up to four bytes: 5 characters take 10 bytes and occupy 12, so the
    // advances start at 76 + 12 = 88. The Pad call below adds exactly these filler bytes.
    const quint32 StringBytes = (Chars * 2 + 3) & ~3u;
    TRecord R(EMR_EXTTEXTOUTW);
    R.Rect(Bounds).U32(1 /* GM_COMPATIBLE */);
    // Hundredths of a millimetre per pixel, which players use to scale text in the compatible
    // graphics mode.
    const float Scale = float(2540.0 / Dpi);
    R.F32(Scale).F32(Scale);
    R.Point(Ref).U32(Chars).U32(OffString).U32(0 /* options */);
    R.I32(0).I32(0).I32(-1).I32(-1); // no clipping or opaque rectangle
    R.U32(OffString + StringBytes);
    for (QChar C : Text)
        R.U16(C.unicode());
    R.Pad();
    for (qint32 D : Dx)
        R.I32(D);
    Emit(R);
}

// ---- the device ------------------------------------------------------------------------------

TkmEmfDevice::TkmEmfDevice(const QString& FileName, const QSize& SizePx, double Dpi)
    : FFileName(FileName)
    , FSize(SizePx)
    , FDpi(Dpi > 0 ? Dpi : 96.0)
    , FEngine(std::make_unique<TkmEmfPaintEngine>(this))
{
}

// Defined here because destroying the engine needs its complete class, which only this source file
// has.
TkmEmfDevice::~TkmEmfDevice() = default;

// Can be called while painting: the next figure's colours are converted anew and then differ from
// the selected ones, so new pen and brush records follow.
void TkmEmfDevice::SetGrayScale(bool Value) { FEngine->GrayScale = Value; }

bool TkmEmfDevice::GrayScale() const { return FEngine->GrayScale; }

QString TkmEmfDevice::ErrorString() const { return FEngine->Error; }

QPaintEngine* TkmEmfDevice::paintEngine() const { return FEngine.get(); }

// Tells QPainter and the font metrics the size and resolution of the picture. Sizes in millimetres
// come from pixels and dpi, so 960 pixels at 96 dpi are 254 mm. The resolution is rounded to a
// whole number here, whereas the header uses the exact value.
int TkmEmfDevice::metric(PaintDeviceMetric Metric) const
{
    switch (Metric) {
    case PdmWidth: return FSize.width();
    case PdmHeight: return FSize.height();
    case PdmWidthMM: return int(std::lround(FSize.width() * 25.4 / FDpi));
    case PdmHeightMM: return int(std::lround(FSize.height() * 25.4 / FDpi));
    case PdmNumColors: return std::numeric_limits<int>::max();
    case PdmDepth: return 24;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return int(std::lround(FDpi));
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return QPaintDevice::metric(Metric);
    }
}

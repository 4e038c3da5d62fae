#include "kmGdiPen.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QVector>
#include <algorithm>

namespace {

bool IsWide(const TGdiPen& Pen)
{
    return Pen.Width > 1;
}

// Outlines of rectangles and ellipses with psInsideFrame stay inside the bounding rectangle.
QRectF FigureRect(const TGdiPen& Pen, int X1, int Y1, int X2, int Y2)
{
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    // The outline runs through the centres of the first and the last pixel.
    qreal L = X1, T = Y1, R = X2 - 1, B = Y2 - 1;
    if (Pen.Style == psInsideFrame && IsWide(Pen)) {
        const int Outer = Pen.Width / 2, Inner = (Pen.Width - 1) / 2;
        L += Outer;
        T += Outer;
        R -= Inner;
        B -= Inner;
    }
    return QRectF(QPointF(L, T), QPointF(std::max(L, R), std::max(T, B)));
}

// With a pen, shifts the painter so that whole coordinates name pixel centres: outlines then
// run through the pixels named. Without a pen the figure is only filled, and the fill of the
// unshifted coordinates leaves out the right and bottom edges as the platform's fill does.
class TPixelCentres {
public:
    explicit TPixelCentres(QPainter& Canvas) : FCanvas(Canvas)
    {
        FCanvas.save();
        if (FCanvas.pen().style() != Qt::NoPen)
            FCanvas.translate(0.5, 0.5);
    }
    ~TPixelCentres() { FCanvas.restore(); }
    TPixelCentres(const TPixelCentres&) = delete;
    TPixelCentres& operator=(const TPixelCentres&) = delete;

private:
    QPainter& FCanvas;
};

// Modes whose result does not depend on what was drawn before at the same pixel by the same
// figure: a figure drawn with them may paint a pixel twice (brush, then pen).
bool IsLastDrawWins(TPenMode Mode)
{
    return Mode == pmCopy || Mode == pmBlack || Mode == pmWhite || Mode == pmNop || Mode == pmNotCopy;
}

// The pixels of Image that are not transparent, as a region.
QRegion CoveredRegion(const QImage& Image)
{
    QRegion Result;
    for (int Y = 0; Y < Image.height(); ++Y) {
        const auto* Line = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        int X = 0;
        while (X < Image.width()) {
            while (X < Image.width() && qAlpha(Line[X]) == 0)
                ++X;
            const int Start = X;
            while (X < Image.width() && qAlpha(Line[X]) != 0)
                ++X;
            if (X > Start)
                Result += QRect(Start, Y, X - Start, 1);
        }
    }
    return Result;
}

// Draws a figure (Paint draws its inside with the brush and its outline with the pen) so that
// every pixel it covers is combined with the device once, with the colour drawn last there, as
// a raster operation applies a figure. Bounds is the figure's outline in pixels.
template <class F>
void PaintFigure(QPainter& Canvas, const TGdiPen& Pen, const QRectF& Bounds, F Paint)
{
    const int Margin = std::max(Pen.Width, 1) + 2;
    const QRect Box = Bounds.toAlignedRect().adjusted(-Margin, -Margin, Margin, Margin);
    // Figures larger than any page are drawn directly.
    if (IsLastDrawWins(Pen.Mode) || Box.isEmpty() || qint64(Box.width()) * Box.height() > (qint64(1) << 26)) {
        Paint(Canvas);
        return;
    }
    QImage Layer(Box.size(), QImage::Format_ARGB32_Premultiplied);
    Layer.fill(Qt::transparent);
    {
        QPainter L(&Layer);
        L.setRenderHint(QPainter::Antialiasing, false);
        L.setPen(Canvas.pen());
        L.setBrush(Canvas.brush());
        L.setBackgroundMode(Qt::TransparentMode);
        L.setCompositionMode(QPainter::CompositionMode_Source);
        L.translate(-Box.topLeft());
        Paint(L);
    }
    Canvas.save();
    Canvas.setClipRegion(CoveredRegion(Layer).translated(Box.topLeft()), Qt::IntersectClip);
    Canvas.drawImage(Box.topLeft(), Layer.convertToFormat(QImage::Format_RGB32));
    Canvas.restore();
}

} // namespace

Qt::BrushStyle BrushStyleToQt(TBrushStyle Style)
{
    switch (Style) {
    case bsSolid: return Qt::SolidPattern;
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

QPainter::CompositionMode PenModeToCompositionMode(TPenMode Mode)
{
    switch (Mode) {
    case pmBlack: return QPainter::RasterOp_ClearDestination;
    case pmWhite: return QPainter::RasterOp_SetDestination;
    case pmNop: return QPainter::CompositionMode_Destination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmCopy: return QPainter::CompositionMode_SourceOver;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    }
    return QPainter::CompositionMode_SourceOver;
}

QPen GdiPenToQPen(const TGdiPen& Pen)
{
    if (Pen.Style == psClear)
        return QPen(Qt::NoPen);
    QPen Result(Pen.Color);
    Result.setWidth(std::max(Pen.Width, 1));
    if (IsWide(Pen)) {
        Result.setCapStyle(Qt::RoundCap);
        Result.setJoinStyle(Qt::RoundJoin);
        return Result;
    }
    Result.setCapStyle(Qt::FlatCap);
    Result.setJoinStyle(Qt::MiterJoin);
    switch (Pen.Style) {
    case psDash: Result.setDashPattern({18, 6}); break;
    case psDot: Result.setDashPattern({3, 3}); break;
    case psDashDot: Result.setDashPattern({9, 6, 3, 6}); break;
    case psDashDotDot: Result.setDashPattern({9, 3, 3, 3, 3, 3}); break;
    default: break;
    }
    return Result;
}

void SelectGdiObjects(QPainter& Canvas, const TGdiPen& Pen, const TGdiBrush& Brush)
{
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setPen(GdiPenToQPen(Pen));
    if (Brush.Style == bsClear)
        Canvas.setBrush(Qt::NoBrush);
    else
        Canvas.setBrush(QBrush(Brush.Color, BrushStyleToQt(Brush.Style)));
    Canvas.setBackgroundMode(Qt::TransparentMode);
    Canvas.setCompositionMode(PenModeToCompositionMode(Pen.Mode));
}

void GdiRectangle(QPainter& Canvas, const TGdiPen& Pen, int X1, int Y1, int X2, int Y2)
{
    const QRectF R = FigureRect(Pen, X1, Y1, X2, Y2);
    PaintFigure(Canvas, Pen, R, [&](QPainter& P) {
        const TPixelCentres Centres(P);
        P.drawRect(R);
    });
}

void GdiRoundRect(QPainter& Canvas, const TGdiPen& Pen, int X1, int Y1, int X2, int Y2, int CornerWidth,
                  int CornerHeight)
{
    const QRectF R = FigureRect(Pen, X1, Y1, X2, Y2);
    PaintFigure(Canvas, Pen, R, [&](QPainter& P) {
        const TPixelCentres Centres(P);
        P.drawRoundedRect(R, std::max(CornerWidth, 0) / 2.0, std::max(CornerHeight, 0) / 2.0, Qt::AbsoluteSize);
    });
}

void GdiEllipse(QPainter& Canvas, const TGdiPen& Pen, int X1, int Y1, int X2, int Y2)
{
    const QRectF R = FigureRect(Pen, X1, Y1, X2, Y2);
    PaintFigure(Canvas, Pen, R, [&](QPainter& P) {
        const TPixelCentres Centres(P);
        P.drawEllipse(R);
    });
}

void GdiPolygon(QPainter& Canvas, const TGdiPen& Pen, const QPoint* Points, int Count)
{
    if (!Points || Count < 2)
        return;
    QPolygonF Polygon;
    for (int I = 0; I < Count; ++I)
        Polygon << QPointF(Points[I]);
    PaintFigure(Canvas, Pen, Polygon.boundingRect(), [&](QPainter& P) {
        const TPixelCentres Centres(P);
        P.drawPolygon(Polygon, Qt::OddEvenFill);
    });
}

void GdiLine(QPainter& Canvas, const TGdiPen& Pen, QPoint From, QPoint To)
{
    if (From == To)
        return;
    PaintFigure(Canvas, Pen, QRectF(QPointF(From), QPointF(To)).normalized(), [&](QPainter& P) {
        P.save();
        if (IsWide(Pen)) {
            P.translate(0.5, 0.5);
            P.drawLine(From, To);
        } else {
            // A one-pixel line covers both of its end pixels; the last one is clipped away.
            const QRect Box = QRect(From, To).normalized().adjusted(-1, -1, 1, 1);
            P.setClipRegion(QRegion(Box).subtracted(QRegion(To.x(), To.y(), 1, 1)), Qt::IntersectClip);
            P.drawLine(From, To);
        }
        P.restore();
    });
}

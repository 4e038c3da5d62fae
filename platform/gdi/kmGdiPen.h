#pragma once
// Pens, brushes and the figures drawn with them, as the Windows graphics interface draws them,
// on any QPainter.
//
// Coordinates are whole pixels. A figure's outline runs through the centres of the pixels it
// names, so a pen of width w covers w pixels across the outline (w div 2 on the outer side):
//   - GdiRectangle, GdiRoundRect and GdiEllipse take the bounding rectangle with its right and
//     bottom edges exclusive: (0, 0, 10, 10) outlines pixels 0..9;
//   - GdiPolygon outlines and fills the polygon through the given pixels;
//   - GdiLine draws from the first point up to the second, the second pixel itself left out.
// Pen width 0 is a one-pixel pen. Dashed styles draw solid for pens wider than one pixel;
// psInsideFrame keeps a wide outline of a rectangle or ellipse inside its bounding rectangle.
//
// Pen modes are raster operations of the pen (and brush) colour P with the colour D already on
// the device; they work on raster devices (QImage) and draw as pmCopy elsewhere.
#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>

enum TBrushStyle : quint8 { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TPenStyle : quint8 { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : quint8 {
    pmBlack,        // 0
    pmWhite,        // 1
    pmNop,          // D
    pmNot,          // not D
    pmCopy,         // P
    pmNotCopy,      // not P
    pmMergePenNot,  // P or not D
    pmMaskPenNot,   // P and not D
    pmMergeNotPen,  // not P or D
    pmMaskNotPen,   // not P and D
    pmMerge,        // P or D
    pmNotMerge,     // not (P or D)
    pmMask,         // P and D
    pmNotMask,      // not (P and D)
    pmXor,          // P xor D
    pmNotXor        // not (P xor D)
};

// The pen and brush of the figures below.
struct TGdiPen {
    QColor Color = Qt::black;
    qint32 Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};
struct TGdiBrush {
    QColor Color = Qt::white;
    TBrushStyle Style = bsSolid;
};

Qt::BrushStyle BrushStyleToQt(TBrushStyle Style);
QPainter::CompositionMode PenModeToCompositionMode(TPenMode Mode);
// The QPen of a pen: width, dash pattern of the style (in pixels: dash 18/6, dot 3/3,
// dash-dot 9/6/3/6, dash-dot-dot 9/3/3/3/3/3), flat ends for one-pixel pens and round ends and
// joins for wider ones; Qt::NoPen for psClear.
QPen GdiPenToQPen(const TGdiPen& Pen);

// Selects pen, brush and mode into Canvas for the figures; the caller saves and restores the
// painter around a figure when it needs its state back.
void SelectGdiObjects(QPainter& Canvas, const TGdiPen& Pen, const TGdiBrush& Brush);

// The figures, drawn with the pen and brush selected by SelectGdiObjects.
void GdiRectangle(QPainter& Canvas, const TGdiPen& Pen, int X1, int Y1, int X2, int Y2);
// Corners are quarters of ellipses of CornerWidth x CornerHeight pixels.
void GdiRoundRect(QPainter& Canvas, const TGdiPen& Pen, int X1, int Y1, int X2, int Y2, int CornerWidth,
                  int CornerHeight);
void GdiEllipse(QPainter& Canvas, const TGdiPen& Pen, int X1, int Y1, int X2, int Y2);
void GdiPolygon(QPainter& Canvas, const TGdiPen& Pen, const QPoint* Points, int Count);
void GdiLine(QPainter& Canvas, const TGdiPen& Pen, QPoint From, QPoint To);

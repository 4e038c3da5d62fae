// Drawing helpers of the report objects: check boxes, selection frames and lines that leave
// out their end point as the platform draws them.
#include "KMReport_Routines.h"

#include "kmGdiLines.h"
#include "kmRtlFloat.h"

#include <QPainter>
#include <algorithm>

namespace {

// The platform's rectangle: outline in the pen, inside filled with the brush, right and bottom
// edges exclusive.
void DrawBox(QPainter& Canvas, int L, int T, int R, int B)
{
    if (R - L < 1 || B - T < 1)
        return;
    // The pen's outline reaches one pixel beyond the size given to drawRect, hence the minus one:
    // L = 0 and R = 10 paint columns 0 to 9.
    Canvas.drawRect(QRect(L, T, R - L - 1, B - T - 1));
}

} // namespace

using namespace kmReportColor;

// --- Drawing -------------------------------------------------------------------------------

void PolylineExcludingEnd(QPainter& Canvas, std::initializer_list<QPoint> Points)
{
    // A segment leaves out its end point, which the next one paints as its start. Just the last
    // point of the chain stays unpainted, and a single point draws nothing.
    const QPoint* Prev = nullptr;
    for (const QPoint& P : Points) {
        if (Prev)
            kmGdi::LineExcludingEnd(Canvas, *Prev, P);
        Prev = &P;
    }
}

void DrawCheckMark(QPainter& Canvas, const QRect& Rect, bool Checked, bool Transparent,
                   const QString& ColorText, TKMComponent* Component)
{
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    QColor BrushColor(Qt::white);
    if (Transparent) {
        const TColor C = ColorTextToColor(ColorText, Component);
        // An expression outside preview gives clNone, which keeps the white brush.
        if (C != clNone)
            BrushColor = ToQColor(C);
    }
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.setPen(QPen(QColor(Qt::black), 0, Qt::SolidLine));
    Canvas.setBrush(QBrush(BrushColor, Qt::SolidPattern));
    if (!Transparent)
        Canvas.fillRect(Rect, BrushColor);
    // Margin and mark share one unit, a thirteenth of the width: 26 pixels give 2, so the box runs
    // from 2 to 24 and the mark's area from 6 to 20. A width of 6 or less gives 0 and no margin.
    const int B0 = int(Round(Rect.width() / 13.0));
    int L = Rect.left() + B0, T = Rect.top() + B0;
    int R = Rect.left() + Rect.width() - B0, Bt = Rect.top() + Rect.height() - B0;
    DrawBox(Canvas, L, T, R, Bt);
    if (Checked) {
        L += 2 * B0;
        T += 2 * B0;
        R -= 2 * B0;
        Bt -= 2 * B0;
        Canvas.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        const QPoint Points[] = {{L, T + 2 * B0}, {L, T + 4 * B0},       {L + 2 * B0, Bt - B0},
                                 {R - B0, T + 2 * B0}, {R - B0, T}, {L + 2 * B0, Bt - 3 * B0}};
        Canvas.drawPolygon(Points, 6);
    }
    Canvas.restore();
}

void DrawSelectionFrame(QPainter& Canvas, const QRect& Rect, TColor Color, bool CornersOnly)
{
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.setPen(QPen(ToQColor(Color), 0, Qt::SolidLine));
    Canvas.setBrush(Qt::NoBrush);
    const int L = Rect.left(), T = Rect.top();
    // QRect::right() is one less than this sum; DrawBox and the corner paths count on the
    // exclusive edge.
    const int R = Rect.left() + Rect.width(), B = Rect.top() + Rect.height();
    if (!CornersOnly) {
        DrawBox(Canvas, L, T, R, B);
    } else {
        const int D = std::min(Rect.width(), 4);
        const int F = std::min(Rect.height(), 4);
        // The paths end one pixel past the arm because that point is not painted. For a 20 by 10
        // rectangle at 0,0 this one goes 0,3 to 0,0 to 4,0 and paints rows 0 to 3 and columns 0 to
        // 3.
        PolylineExcludingEnd(Canvas, {{L, T + F - 1}, {L, T}, {L + D, T}});
        PolylineExcludingEnd(Canvas, {{R - D, T}, {R - 1, T}, {R - 1, T + F}});
        PolylineExcludingEnd(Canvas, {{R - 1, B - F}, {R - 1, B - 1}, {R - D - 1, B - 1}});
        PolylineExcludingEnd(Canvas, {{L + D - 1, B - 1}, {L, B - 1}, {L, B - F - 1}});
    }
    Canvas.restore();
}

// The design surface: painting the sheet, grid, bands, objects, marks, frames and alignment
// markers, and invalidating exactly the areas that changed.
#include "kmReportDesigner.h"

#include "kmGdiColor.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace {
QColor HighlightColor() { return kmGdiColor::SystemColor(13); }
QColor GrayTextColor() { return kmGdiColor::SystemColor(17); }
QColor BtnFaceColor() { return kmGdiColor::SystemColor(15); }

// A rectangle from its edges, right and bottom exclusive.
QRect LTRB(int L, int T, int R, int B) { return QRect(L, T, R - L, B - T); }

// A rectangle with its edges swapped where they lie the wrong way round.
QRect Normalised(int L, int T, int R, int B)
{
    // An edge dragged past its opposite gives a negative extent. For example, L = 170 and R = 150
    // come back as 150 to 170, a width of 20, so callers can rely on non-negative sizes.
    if (B < T)
        std::swap(T, B);
    if (R < L)
        std::swap(L, R);
    return LTRB(L, T, R, B);
}

// Room for the 4-pixel marks of very narrow or flat rectangles.
QRect InflateNarrow(QRect R)
{
    // DrawSelectionFrame measures its right and bottom squares back from the far edge, so on a
    // rectangle 1 pixel wide the right square starts 3 pixels left of the object. The 4 pixels on
    // either side cover that: a width of 6 grows to 14.
    if (R.width() < 8)
        R.adjust(-4, 0, 4, 0);
    if (R.height() < 8)
        R.adjust(0, -4, 0, 4);
    return R;
}

// The drag outlines are drawn with a 2-pixel pen centred on the rectangle's edges, so they reach
// a pixel past its right and bottom edges (and its left and top ones once rounded): their
// area is repainted with that room on every side.
QRect PenRoom(const QRect& R) { return R.adjusted(-2, -2, 2, 2); }

int ScrollBarExtent(const QWidget* W)
{
    return W->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, W);
}
} // namespace

QRect TkmReportDesignerBox::ResizedSelectRect() const
{
    // Directions 2 to 6 move the bottom edge and the others the top; directions 4 to 7 move the
    // left edge and the others the right. Both deltas are applied whatever the direction, so a
    // purely vertical resize keeps its sides only while FDeltaX is 0. With x = 100, width 50,
    // direction 4 and FDeltaX = 70 the left edge passes the right one, and Normalised returns 150
    // to 170.
    int L = FSelectRect.x(), T = FSelectRect.y();
    int R = L + FSelectRect.width(), B = T + FSelectRect.height();
    if (FResizeDirection < 2 || FResizeDirection > 6)
        T += FDeltaY;
    else
        B += FDeltaY;
    if (FResizeDirection >= 4 && FResizeDirection <= 7)
        L += FDeltaX;
    else
        R += FDeltaX;
    return Normalised(L, T, R, B);
}

void TkmReportDesignerBox::Invalidate(const QRect& R)
{
    // A rectangle without width or height is dropped here, so lines that are stored with a zero
    // extent must be given a pixel of thickness before they are passed in.
    if (R.isEmpty())
        return;
    InvalidatedRects.append(R);
    FPaintBox->update(R);
}

void TkmReportDesignerBox::RedrawObjectChange(const QRect& Old, const QRect& New)
{
    // The narrow test has to come before the pen room. A 6-pixel object becomes 14 and then 18
    // wide; the other way round it would first grow to 10, no longer count as narrow, and lose the
    // room for its marks.
    Invalidate(PenRoom(InflateNarrow(Old)));
    Invalidate(PenRoom(InflateNarrow(New)));
}

void TkmReportDesignerBox::RedrawAfterUndoRedo()
{
    UpdateSelectRect();
    RedrawArea(darAll);
}

void TkmReportDesignerBox::RedrawArea(TDesignArea Area)
{
    // The areas are computed from the deltas and rectangles as they stand at the call. A drag that
    // changes them therefore needs one call before the change, to wipe the old outline, and one
    // after it, to show the new one. The band resize differs, because it reads both the current
    // and the previous delta.
    switch (Area) {
    case darSelection:
        Invalidate(InflateNarrow(FSelectRect));
        break;
    case darMoving:
        Invalidate(PenRoom(InflateNarrow(FSelectRect.translated(FDeltaX, FDeltaY))));
        break;
    case darResizing:
        // No InflateNarrow is needed here, because DrawSelectionFrame draws a plain outline
        // without marks during a drag resize.
        Invalidate(PenRoom(ResizedSelectRect()));
        break;
    case darColResizing:
        // This one-pixel column must stay at the same x as the line DrawSelectionFrame draws for a
        // column resize.
        Invalidate(LTRB(FX + FDeltaX, 0, FX + FDeltaX + 1, viewport()->height()));
        break;
    case darBandResizing: {
        // Just the bottom edge moves, so a strip around its old and new places is enough, with two
        // grid steps to spare on either side. With Bottom = 200, FDeltaY = 16, FPrevDeltaY = 24
        // and a grid of 8 the strip runs from 200 to 240, and from 198 to 242 with the pen room.
        const int Bottom = FSelectRect.y() + FSelectRect.height();
        Invalidate(PenRoom(InflateNarrow(LTRB(FSelectRect.x(), Bottom + std::min(FDeltaY, FPrevDeltaY) - 2 * FGridSize,
                                              FSelectRect.x() + FSelectRect.width(),
                                              Bottom + std::max(FDeltaY, FPrevDeltaY) + 2 * FGridSize))));
        break;
    }
    case darColMoving:
        Invalidate(FMoveRect);
        break;
    case darMouseSelection: {
        // Four thin strips along the edges are invalidated instead of the whole rectangle, so the
        // objects inside it need not be redrawn at each mouse step. For a rectangle at 10, 20 of
        // 30 by 40 the right strip covers columns 39 and 40.
        const int L = FMouseRect.x(), T = FMouseRect.y();
        const int R = L + FMouseRect.width(), B = T + FMouseRect.height();
        Invalidate(LTRB(L, T - 1, L + 1, B + 1));
        Invalidate(LTRB(R - 1, T - 1, R + 1, B + 1));
        Invalidate(LTRB(L - 1, T, R + 1, T + 1));
        Invalidate(LTRB(L - 1, B - 1, R + 1, B + 1));
        break;
    }
    case darSizingAndLocatingComparingMarkers:
        for (const QRect* Line : {&FLeftSizingLine, &FRightSizingLine, &FTopSizingLine, &FBottomSizingLine}) {
            if (!SizingLineExists(*Line))
                continue;
            // Lines are kept as (Left, Top, Right, Bottom) end points in x()/y() and width()/height().
            const int L = Line->x(), T = Line->y(), R = L + Line->width(), B = T + Line->height();
            // The member's address tells the orientation. A vertical line has width 0, so the
            // extra pixel goes to its right edge; a horizontal one gets it at the bottom. Without
            // it Invalidate would discard the line as empty.
            if (Line == &FLeftSizingLine || Line == &FRightSizingLine)
                Invalidate(LTRB(L, T, R + 1, B));
            else
                Invalidate(LTRB(L, T, R, B + 1));
        }
        break;
    case darAll:
    default:
        Invalidate(FPaintBox->rect());
        break;
    }
}

bool TkmReportDesignerBox::SizingLineExists(const QRect& R)
{
    // QRect::isEmpty would not do here, since a valid line has one extent of 0. A line is absent
    // when both extents are 0, which is the state ClearSizingLines sets.
    return R.width() > 0 || R.height() > 0;
}

void TkmReportDesignerBox::ClearSizingLines()
{
    FLeftSizingLine = FRightSizingLine = FTopSizingLine = FBottomSizingLine = QRect(0, 0, 0, 0);
}

// Sizing lines are stored with (x, y) the start and (x + width, y + height) the end point, so
// that a vertical line has width 0 and a horizontal one height 0.
bool TkmReportDesignerBox::UpdateSizingLines(TKMPrintable* Obj, const QRect& R)
{
    // R is the rectangle to compare in surface coordinates, with scrolling already applied. A side
    // without a match keeps the line it had before, and so do all four on this early return, so a
    // caller that wants none but the current matches calls ClearSizingLines first.
    if (!FReport || SelectedObjects().isEmpty())
        return false;
    const TkmReportPageOptions* Page = FReport->PageOptions();
    const qint32 DX = HorzBarVisible() ? -HorzPos() * FScrollCoef : 0;
    const qint32 DY = VertBarVisible() ? -VertPos() * FScrollCoef : 0;
    const int RL = R.x(), RT = R.y(), RR = R.x() + R.width(), RB = R.y() + R.height();
    bool Found = false;
    // Tells a line stored during this call from one left by an earlier call: the first match on a
    // side overwrites, and later ones take the stored start into account.
    bool Seen[4] = {false, false, false, false};
    const auto Store = [&](int Side, QRect& Line, int L, int T, int Rt, int B) {
        const bool Vertical = Side < 2;
        if (Seen[Side]) {
            const int Stored = Vertical ? Line.y() : Line.x();
            const int Start = Vertical ? T : L;
            // A further match keeps the smaller start found so far, but not one above or left of
            // the surface. A stored start of 40 beats a new one of 100; a stored start of -12
            // becomes 0.
            if (Stored < Start) {
                if (Vertical)
                    T = std::max(0, Stored);
                else
                    L = std::max(0, Stored);
            }
        }
        Line = LTRB(L, T, Rt, B);
        Seen[Side] = true;
        Found = true;
    };
    const auto Compare = [&](const QRect& O) {
        const int OL = O.x(), OT = O.y(), OR = O.x() + O.width(), OB = O.y() + O.height();
        // Edges must match to the pixel, and the line then spans both objects. If both have their
        // left edge at 50, one from 100 to 120 and the other from 200 to 230, the line stands at x
        // = 50 from 100 to 230. Right and bottom edges are exclusive, so their lines lie one pixel
        // inside, on the last column or row.
        if (OL == RL)
            Store(0, FLeftSizingLine, OL, std::min(OT, RT), OL, std::max(OB, RB));
        if (OR == RR)
            Store(1, FRightSizingLine, OR - 1, std::min(OT, RT), OR - 1, std::max(OB, RB));
        if (OT == RT)
            Store(2, FTopSizingLine, std::min(OL, RL), OT, std::max(OR, RR), OT);
        if (OB == RB)
            Store(3, FBottomSizingLine, std::min(OL, RL), OB - 1, std::max(OR, RR), OB - 1);
    };
    // Y follows the same walk as PaintSurface: hidden bands take no height and the visible ones
    // stack in design order. If the two walks differed, the lines would not meet the edges that
    // are drawn.
    qint32 Y = DY + Page->TopMarginPix();
    for (TKMBandIndex Index : ReportDesignOrder) {
        TKMBand* B = FReport->Bands(Index);
        if (!B->Visible())
            continue;
        for (int i = 0; i < B->ComponentCount(); ++i) {
            auto* O = qobject_cast<TKMPrintable*>(B->Components(i));
            // Obj would match itself on all four sides, so it is left out. Other selected objects
            // are still compared.
            if (!O || O == Obj)
                continue;
            Compare(QRect(DX + Page->LeftMarginPix() + O->LeftPix(), Y + O->TopPix(), O->WidthPix(), O->HeightPix()));
        }
        Y += B->HeightPix();
    }
    for (int i = FReport->ComponentCount() - 1; i >= 0; --i) {
        auto* O = qobject_cast<TKMPrintable*>(FReport->Components(i));
        if (!O || O == Obj)
            continue;
        // Objects of the sheet are placed from its corner, so no margin is added. Their right and
        // bottom edges are cut at the page: on an unscrolled page 800 wide, an object at 700 with
        // width 150 is compared with its right edge at 800.
        const int L = O->LeftPix() + DX, T = O->TopPix() + DY;
        Compare(LTRB(L, T, std::min(L + O->WidthPix(), FPageWidth + DX), std::min(T + O->HeightPix(), FPageHeight + DY)));
    }
    if (Found) {
        // The limit of 0 keeps the length from going negative. A line cut down to length 0 counts
        // as absent for SizingLineExists.
        for (QRect* Line : {&FLeftSizingLine, &FRightSizingLine})
            if (Line->y() + Line->height() > FPageHeight)
                Line->setHeight(std::max(0, FPageHeight - Line->y()));
        for (QRect* Line : {&FTopSizingLine, &FBottomSizingLine})
            if (Line->x() + Line->width() > FPageWidth)
                Line->setWidth(std::max(0, FPageWidth - Line->x()));
    }
    return Found;
}

void TkmReportDesignerBox::DrawSizingLines(QPainter& Canvas, const QRect& R)
{
    const QPen Saved = Canvas.pen();
    Canvas.setPen(QPen(HighlightColor(), 1, Qt::SolidLine));
    const int RL = R.x(), RT = R.y(), RR = R.x() + R.width(), RB = R.y() + R.height();
    const auto Draw = [&](const QRect& Line) {
        // End point exclusive, as the platform's line operation.
        const int L = Line.x(), T = Line.y(), Rt = L + Line.width(), B = T + Line.height();
        // QPainter includes the end point of an integer line, hence the - 1. A line with both
        // extents 0 draws nothing.
        if (Rt > L)
            Canvas.drawLine(L, T, Rt - 1, B);
        else if (B > T)
            Canvas.drawLine(L, T, Rt, B - 1);
    };
    // A stored line is drawn just when it still lies on an edge of R, so one kept from an earlier
    // position of the object does not appear. The right and bottom tests use the last pixel, as
    // UpdateSizingLines stored it: x = 50 and width 100 need a line at 149.
    if (SizingLineExists(FLeftSizingLine) && FLeftSizingLine.x() == RL)
        Draw(FLeftSizingLine);
    if (SizingLineExists(FRightSizingLine) && FRightSizingLine.x() == RR - 1)
        Draw(FRightSizingLine);
    if (SizingLineExists(FTopSizingLine) && FTopSizingLine.y() == RT)
        Draw(FTopSizingLine);
    if (SizingLineExists(FBottomSizingLine) && FBottomSizingLine.y() == RB - 1)
        Draw(FBottomSizingLine);
    Canvas.setPen(Saved);
}

void TkmReportDesignerBox::DrawObject(QPainter& Canvas, const QRegion& Clip, qint32 X, qint32 Y, TKMPrintable* Obj,
                                      bool SelectionPass)
{
    // X and Y are the surface position of the parent's corner: the band's own corner, or the
    // scrolled corner of the sheet.
    const QRect R(X + Obj->LeftPix(), Y + Obj->TopPix(), Obj->WidthPix(), Obj->HeightPix());
    // An object without width or height is neither drawn nor marked, even when it is selected.
    if (Obj->WidthPix() <= 0 || Obj->HeightPix() <= 0)
        return;
    if (!SelectionPass) {
        if (!Clip.intersects(R))
            return;
        Obj->SetObjectState(osDesign);
        // Draw gets local copies and runs between save and restore, so pens, clips or modes an
        // object sets do not reach the next one.
        QRect Out = R;
        bool Visible = true;
        Canvas.save();
        Obj->Draw(&Canvas, Out, Visible);
        Canvas.restore();
        ++DrawnObjectCount;
        return;
    }
    // There is no clip test in this pass: during a drag the outline or column marker can lie well
    // away from the object's own rectangle.
    if (IsObjectSelected(Obj))
        DrawSelectionFrame(Canvas, Obj, R);
}

void TkmReportDesignerBox::DrawSelectionFrame(QPainter& Canvas, TKMPrintable* Obj, const QRect& R)
{
    Canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    Canvas.setBrush(Qt::white);
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int L = R.x(), T = R.y(), Rt = R.x() + R.width(), B = R.y() + R.height();
    // A press that has not travelled yet keeps the normal marks, since a move counts as a drag
    // once a delta is non-zero. Resizes and column drags switch to the outline at once.
    const bool Dragging =
        !FNudging && (FColResizing || FColMoving || FResizing || (FMoving && (FDeltaX != 0 || FDeltaY != 0)));
    if (Dragging) {
        Canvas.setBrush(Qt::NoBrush);
        if (FColResizing || FColMoving) {
            // Inverting twice restores the pixels, and this function runs once per selected
            // object. The column marker therefore shows as intended with a single selected object.
            Canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
            if (FColMoving)
                Canvas.fillRect(FMoveRect, Qt::black);
            else
                Canvas.drawLine(FX + FDeltaX, 0, FX + FDeltaX,
                                viewport()->height() - (HorzBarVisible() ? ScrollBarExtent(this) : 0) - 2);
            Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else if (FResizing) {
            Canvas.setPen(QPen(Qt::black, 2, Qt::SolidLine));
            QRect F;
            // With FSelectType 0 just the bottom edge follows FDeltaY, whatever FResizeDirection
            // holds. The + 1 at the left and top keeps the 2-pixel pen inside those edges; at the
            // right it covers one pixel beyond, which is what PenRoom allows for.
            if (FSelectType == 0)
                F = LTRB(FSelectRect.x() + 1, FSelectRect.y() + 1, FSelectRect.x() + FSelectRect.width(),
                         FSelectRect.y() + FSelectRect.height() + FDeltaY);
            else {
                const QRect N = ResizedSelectRect();
                F = LTRB(N.x() + 1, N.y() + 1, N.x() + N.width(), N.y() + N.height());
            }
            Canvas.drawRect(F);
        } else {
            Canvas.setPen(QPen(Qt::black, 2, Qt::SolidLine));
            // Unlike a resize, which draws FSelectRect, a move outlines the rectangle of the
            // object being framed, so a multiple selection shows one outline per object.
            Canvas.drawRect(LTRB(L + FDeltaX + 1, T + FDeltaY + 1, Rt + FDeltaX, B + FDeltaY));
        }
        Canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        return;
    }
    const QList<TKMPrintable*> Sel = SelectedObjects();
    QColor Color;
    // A single selection shows by its colour whether the surface has the focus. In a multiple
    // selection the last object in selection order is black and the rest are gray.
    if (Sel.size() < 2)
        Color = BoxFocused() ? HighlightColor() : QColor(Qt::black);
    else
        Color = Obj == Sel.last() ? QColor(Qt::black) : GrayTextColor();
    // This mode ignores the source colour and inverts what lies beneath, so the colour chosen
    // above has no effect while it is on.
    if (FInvertSelectionPoints)
        Canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
    const auto Square = [&](int l, int t, int r, int b) { Canvas.fillRect(LTRB(l, t, r, b), Color); };
    Square(L, T, L + 4, T + 4);
    Square(L, B - 4, L + 4, B);
    Square(Rt - 4, T, Rt, T + 4);
    Square(Rt - 4, B - 4, Rt, B);
    if (Sel.size() == 1) {
        // A single selection also gets marks at the middle of its sides, eight in all. With T = 20
        // and B = 60 the side marks run from 38 to 42.
        const int MY = (T + B) / 2, MX = (L + Rt) / 2;
        Square(L, MY - 2, L + 4, MY + 2);
        Square(Rt - 4, MY - 2, Rt, MY + 2);
        Square(MX - 2, T, MX + 2, T + 4);
        Square(MX - 2, B - 4, MX + 2, B);
    }
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TkmReportDesignerBox::PaintSurface(QPainter& Canvas, const QRegion& Clip)
{
    const QRect Client = FPaintBox->rect();
    Canvas.fillRect(Client, Qt::white);
    if (!FReport)
        return;
    const TkmReportPageOptions* Page = FReport->PageOptions();
    const qint32 SX = HorzPos() * FScrollCoef, SY = VertPos() * FScrollCoef;
    // X0 and Y0 are the corner of the printable area on the surface. With a left margin of 40, a
    // scroll position of 15 and a coefficient of 4, X0 is -20.
    const qint32 X0 = Page->LeftMarginPix() - (HorzBarVisible() ? SX : 0);
    const qint32 Y0 = Page->TopMarginPix() - (VertBarVisible() ? SY : 0);
    Canvas.setBrush(Qt::white);
    QFont F = Canvas.font();
    F.setFamily(QStringLiteral("Arial"));
    Canvas.setFont(F);

    if (FShowGrid) {
        const int G = FGridSize;
        // The grid is fixed to the sheet, not to the viewport, so the start is shifted to the next
        // grid point when scrolled. With G = 8 and SX = 20 it is 16 + 8 - 20 = 4, which is 24 on
        // the sheet. G must be above 0, as it divides here and steps the loops.
        const int StartX = (SX / G) * G + (HorzPos() > 0 ? G : 0) - SX;
        const int StartY = (SY / G) * G + (VertPos() > 0 ? G : 0) - SY;
        const int EndX = std::min(viewport()->width() - (VertBarVisible() ? ScrollBarExtent(this) : 0), FPageWidth);
        const int EndY = std::min(viewport()->height() - (HorzBarVisible() ? ScrollBarExtent(this) : 0), FPageHeight);
        const QRect Bounds = Clip.boundingRect();
        Canvas.setPen(QColor(0x80, 0x80, 0x80));
        for (int y = StartY; y <= EndY; y += G) {
            if (y < Bounds.top() || y > Bounds.bottom())
                continue;
            for (int x = StartX; x <= EndX; x += G)
                if (x >= Bounds.left() && x <= Bounds.right())
                    Canvas.drawPoint(x, y);
        }
    }

    // First pass: bands and their objects, each band's objects clipped to the band.
    qint32 Y = Y0;
    for (TKMBandIndex Index : ReportDesignOrder) {
        TKMBand* Band = FReport->Bands(Index);
        if (!Band->Visible())
            continue;
        const QRect B(X0, Y, FReport->BandWidth(Index), Band->HeightPix());
        if (Clip.intersects(B)) {
            Band->SetObjectState(osDesign);
            QRect Out = B;
            bool Visible = true;
            Canvas.save();
            Band->Draw(&Canvas, Out, Visible);
            Canvas.restore();
            const QRegion BandClip = Clip.intersected(B);
            Canvas.save();
            // IntersectClip narrows the clip already set on the painter instead of replacing it,
            // so drawing stays within the area being repainted as well as within the band.
            Canvas.setClipRect(B, Qt::IntersectClip);
            for (int i = 0; i < Band->ComponentCount(); ++i)
                if (auto* Obj = qobject_cast<TKMPrintable*>(Band->Components(i)))
                    DrawObject(Canvas, BandClip, X0, Y, Obj, false);
            Canvas.restore();
        }
        // This stands outside the clip test on purpose: a band that needs no repaint still takes
        // its height, or the bands below it would move up during partial repaints.
        Y += Band->HeightPix();
    }

    // The free part of the printable area below the last band.
    const qint32 YB = Y0 + FPageHeight - Page->BottomMarginPix() - Page->TopMarginPix();
    const qint32 XR = X0 + FPageWidth - Page->RightMarginPix() - Page->LeftMarginPix() - 1;
    if (Y < YB) {
        Canvas.setPen(QPen(QColor(0x80, 0x00, 0x80), 1, Qt::DotLine));
        QPolygon Outline;
        // The top side is added when no band has taken any height. Otherwise the outline stays
        // open there, along the bottom of the last band.
        if (Y == Y0)
            Outline << QPoint(X0, Y0);
        Outline << QPoint(XR, Y) << QPoint(XR, YB - 1) << QPoint(X0, YB - 1) << QPoint(X0, Y);
        Canvas.drawPolyline(Outline);
        Canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    }

    // Objects of the sheet itself, over the bands and not clipped.
    for (int i = 0; i < FReport->ComponentCount(); ++i)
        if (auto* Obj = qobject_cast<TKMPrintable*>(FReport->Components(i)))
            DrawObject(Canvas, Clip, -SX, -SY, Obj, false);

    // Second pass: marks and frames above everything.
    if (!FSelectedObjects.isEmpty()) {
        // The bands are walked again from the top with the same heights, so marks land on what the
        // first pass drew. The band clip is gone by now, so marks and outlines may reach beyond
        // their band.
        Y = Y0;
        for (TKMBandIndex Index : ReportDesignOrder) {
            TKMBand* Band = FReport->Bands(Index);
            if (!Band->Visible())
                continue;
            const QRect B(X0, Y, FReport->BandWidth(Index), Band->HeightPix());
            if (IsObjectSelected(Band))
                DrawSelectionFrame(Canvas, Band, B);
            for (int i = 0; i < Band->ComponentCount(); ++i)
                if (auto* Obj = qobject_cast<TKMPrintable*>(Band->Components(i)))
                    DrawObject(Canvas, Clip, X0, Y, Obj, true);
            Y += Band->HeightPix();
        }
        for (int i = 0; i < FReport->ComponentCount(); ++i)
            if (auto* Obj = qobject_cast<TKMPrintable*>(FReport->Components(i)))
                DrawObject(Canvas, Clip, -SX, -SY, Obj, true);
    }

    // Outside the sheet.
    const int CW = viewport()->width(), CH = viewport()->height();
    if (!(HorzBarVisible() && VertBarVisible())) {
        // Painted after the objects and their frames, so it covers what overhangs the sheet's
        // right or bottom edge.
        if (FPageWidth < CW)
            Canvas.fillRect(LTRB(FPageWidth, 0, CW, CH), BtnFaceColor());
        if (FPageHeight < CH)
            Canvas.fillRect(LTRB(0, FPageHeight, CW, CH), BtnFaceColor());
    }

    if (FMouseSelecting) {
        Canvas.setCompositionMode(QPainter::RasterOp_NotSourceOrDestination);
        Canvas.setPen(QPen(Qt::black, 1, Qt::DotLine));
        Canvas.setBrush(Qt::NoBrush);
        // The outline runs along L, T, R - 1 and B - 1, which the darMouseSelection strips in
        // RedrawArea cover. The two must change together.
        const int L = FMouseRect.x(), T = FMouseRect.y(), R = L + FMouseRect.width(), B = T + FMouseRect.height();
        Canvas.drawPolyline(QPolygon({QPoint(L, T), QPoint(L, B - 1), QPoint(R - 1, B - 1), QPoint(R - 1, T), QPoint(L, T)}));
        Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (BoxFocused() && (FMoving || FResizing)) {
        TKMPrintable* Primary = SelectedObject();
        if (Primary && !qobject_cast<TKMBand*>(Primary)) {
            // DrawSizingLines compares line positions with this rectangle, so it has to be the
            // object's place at the current drag offset, not the one it is stored with.
            QRect R = GetSelectedObjectScreenRect(Primary);
            if (FMoving && !FResizing)
                R.translate(FDeltaX, FDeltaY);
            else {
                // The same choice of edges as in ResizedSelectRect, applied to the primary object
                // instead of FSelectRect. A change to the direction ranges belongs in both.
                int L = R.x(), T = R.y(), Rt = L + R.width(), B = T + R.height();
                if (FResizeDirection < 2 || FResizeDirection > 6)
                    T += FDeltaY;
                else
                    B += FDeltaY;
                if (FResizeDirection >= 4 && FResizeDirection <= 7)
                    L += FDeltaX;
                else
                    Rt += FDeltaX;
                R = Normalised(L, T, Rt, B);
            }
            DrawSizingLines(Canvas, R);
        }
    }

    // The painter is left with these fixed settings, not with the font, pen and brush it arrived
    // with.
    QFont Reset(QStringLiteral("Arial"));
    Reset.setPointSize(10);
    Canvas.setFont(Reset);
    Canvas.setBrush(Qt::white);
    Canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

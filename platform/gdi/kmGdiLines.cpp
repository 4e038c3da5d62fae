#include "kmGdiLines.h"

#include "kmGdiPen.h"
#include "kmGdiRect.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kmGdi {

void LineExcludingEnd(QPainter& Canvas, QPoint From, QPoint To)
{
    if (From == To)
        return;
    QPoint End = To;
    if (From.x() == To.x())
        End.ry() += To.y() > From.y() ? -1 : 1;
    else if (From.y() == To.y())
        End.rx() += To.x() > From.x() ? -1 : 1;
    Canvas.drawLine(From, End);
}

namespace {
// The offsets along a horizontal or vertical line from From (Step +1 or -1 per pixel) that lie
// within the painter's device (and clip), with a margin; false when the line misses it. Lines
// on painters without a device or with a transform that cannot be inverted are walked whole.
bool VisibleSpan(const QPainter& Canvas, QPoint From, bool Vertical, int Step, qint64& First, qint64& Last)
{
    const QPaintDevice* Device = Canvas.device();
    if (!Device)
        return true;
    bool Invertible = false;
    const QTransform Inverse = Canvas.combinedTransform().inverted(&Invertible);
    if (!Invertible)
        return true;
    QRectF Area = Inverse.mapRect(QRectF(0, 0, Device->width(), Device->height()));
    if (Canvas.hasClipping())
        Area = Area.intersected(Canvas.clipBoundingRect());
    constexpr qreal Margin = 2;
    Area.adjust(-Margin, -Margin, Margin, Margin);
    const qreal Across = Vertical ? From.x() : From.y();
    if (Across < (Vertical ? Area.left() : Area.top()) || Across > (Vertical ? Area.right() : Area.bottom()))
        return false;
    const qreal Start = Vertical ? From.y() : From.x();
    const qreal Low = Vertical ? Area.top() : Area.left(), High = Vertical ? Area.bottom() : Area.right();
    // Offsets o with Start + Step * o inside [Low, High].
    qreal A = (Low - Start) * Step, B = (High - Start) * Step;
    if (A > B)
        std::swap(A, B);
    First = std::max<qint64>(First, qint64(std::floor(A)));
    Last = std::min<qint64>(Last, qint64(std::ceil(B)));
    return First <= Last;
}
} // namespace

void StyledLine(QPainter& Canvas, QPoint From, QPoint To, const QColor& Color, int Style)
{
    if (Style == psClear || From == To)
        return;
    const bool Vertical = From.x() == To.x();
    if (!Vertical && From.y() != To.y())
        return;
    const int Length = SaturateInt(Vertical ? std::abs(qint64(To.y()) - From.y()) : std::abs(qint64(To.x()) - From.x()));
    const int Step = Vertical ? (To.y() > From.y() ? 1 : -1) : (To.x() > From.x() ? 1 : -1);
    // A run of N pixels starting Offset pixels from From.
    auto Run = [&](int Offset, int N) {
        if (N <= 0)
            return;
        const int A = Offset, B = Offset + (N - 1);
        if (Vertical) {
            const int Y1 = From.y() + Step * A, Y2 = From.y() + Step * B;
            Canvas.fillRect(QRect(From.x(), std::min(Y1, Y2), 1, std::abs(Y2 - Y1) + 1), Color);
        } else {
            const int X1 = From.x() + Step * A, X2 = From.x() + Step * B;
            Canvas.fillRect(QRect(std::min(X1, X2), From.y(), std::abs(X2 - X1) + 1, 1), Color);
        }
    };
    // Styles outside the stored ordinals draw solid.
    const QVector<qreal> Dashes = Style >= 0 && Style <= psInsideFrame ? DashLengths(TPenStyle(Style)) : QVector<qreal>();
    if (Dashes.isEmpty()) {
        Run(0, Length);
        return;
    }
    // Only the part of the line that can reach the device is walked: dashes before it are
    // skipped a whole pattern at a time, and the walk ends behind it. The dashes drawn are the
    // same as when walking from From, so a long line costs no more than a visible one.
    qint64 First = 0, Last = Length;
    if (!VisibleSpan(Canvas, From, Vertical, Step, First, Last))
        return;
    int Period = 0;
    for (const qreal D : Dashes)
        Period += int(D);
    int Pos = 0;
    if (Period > 0 && First > Period)
        Pos = int((First / Period - 1) * Period);
    for (int K = 0; Pos < Length && Pos <= Last; K = (K + 1) % Dashes.size()) {
        const int N = std::min(int(Dashes[K]), Length - Pos);
        if (K % 2 == 0)
            Run(Pos, N);
        Pos += N;
    }
}

void FillRect(QPainter& Canvas, const QRect& Rect, const QColor& Color)
{
    if (Rect.width() <= 0 || Rect.height() <= 0)
        return;
    Canvas.fillRect(Rect, Color);
}

} // namespace kmGdi

#include "kmGdiLines.h"

#include "kmGdiPen.h"

#include <QPainter>
#include <QVector>
#include <algorithm>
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

void StyledLine(QPainter& Canvas, QPoint From, QPoint To, const QColor& Color, int Style)
{
    if (Style == psClear || From == To)
        return;
    const bool Vertical = From.x() == To.x();
    if (!Vertical && From.y() != To.y())
        return;
    const int Length = Vertical ? std::abs(To.y() - From.y()) : std::abs(To.x() - From.x());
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
    int Pos = 0;
    for (int K = 0; Pos < Length; K = (K + 1) % Dashes.size()) {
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

#pragma once
// Lines as the platform's drawing code makes them: one-pixel lines in the dash patterns of the
// pen styles (by their stored ordinals: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot,
// 5 clear, anything else solid), lines that leave out their end point, and filled rectangles
// whose right and bottom edges lie outside.
#include <QColor>
#include <QPoint>
#include <QRect>

class QPainter;

namespace kmGdi {

// A horizontal or vertical line from From towards To; To itself is left out, as the platform's
// LineTo leaves it out. Other directions are drawn with both ends.
void LineExcludingEnd(QPainter& Canvas, QPoint From, QPoint To);
// A one-pixel horizontal or vertical line from From towards To (To left out) in the style
// ordinal's dash pattern, which starts at From; the clear style draws nothing. Pixels are set exactly,
// whatever the painter's render hints.
void StyledLine(QPainter& Canvas, QPoint From, QPoint To, const QColor& Color, int Style);
// Fills Rect (right and bottom exclusive) with a solid colour; nothing for an empty rectangle.
void FillRect(QPainter& Canvas, const QRect& Rect, const QColor& Color);

} // namespace kmGdi

#pragma once
// Lines as the platform's drawing code makes them: pen styles by their ordinal with the dash
// lengths of the platform's one-pixel pens, lines that leave out their end point, and filled
// rectangles whose right and bottom edges lie outside.
#include <QColor>
#include <QPen>
#include <QPoint>
#include <QRect>

class QPainter;

namespace kmGdi {

// Pen style ordinals as report files store them.
enum TGdiPenStyle : int { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

// A pen of Color and Width (0 is taken as 1) with the style of the ordinal: 1 to 4 dashed with
// the platform's dash lengths (dash 18/6, dot 3/3, dash-dot 9/6/3/6, dash-dot-dot 9/3/3/3/3/3
// pixels), 5 no line at all, anything else solid. Flat caps, so a line ends where it is told.
QPen MakePen(const QColor& Color, int Width, int Style);
// True when the style ordinal draws nothing (psClear).
bool IsClearPenStyle(int Style);

// A horizontal or vertical line from From towards To; To itself is left out, as the platform's
// LineTo leaves it out. Other directions are drawn with both ends.
void LineExcludingEnd(QPainter& Canvas, QPoint From, QPoint To);
// A one-pixel horizontal or vertical line from From towards To (To left out) in the style
// ordinal's dash pattern, which starts at From; psClear draws nothing. Pixels are set exactly,
// whatever the painter's render hints.
void StyledLine(QPainter& Canvas, QPoint From, QPoint To, const QColor& Color, int Style);
// Fills Rect (right and bottom exclusive) with a solid colour; nothing for an empty rectangle.
void FillRect(QPainter& Canvas, const QRect& Rect, const QColor& Color);

} // namespace kmGdi

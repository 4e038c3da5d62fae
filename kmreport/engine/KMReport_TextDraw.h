#pragma once
// The placement of rotated text objects (the rest of their drawing is TKMLabel's).
#include <QPoint>
#include <QRect>

// The reference point at which the text of a label rotated by Angle degrees (1..359) is
// output in R (the area inside the indents) with the device's text alignment of Align (0 left,
// 1 right, 2 centre, top-based): the text lies against the rectangle's edges by the octant of
// the angle, or centred on its middle. TextHeight is the height of the text "I" in the font.
QPoint RotatedTextOrigin(const QRect& R, qint32 Angle, qint32 Align, qint32 TextHeight);

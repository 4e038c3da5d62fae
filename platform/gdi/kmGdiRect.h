#pragma once
// Rectangles as the platform's drawing code holds them: left, top, right and bottom, with the
// right and bottom edges outside the rectangle. A QRect(x, y, w, h) holds such a rectangle as
// Left = x, Top = y, Right = x + w, Bottom = y + h; QRect's own right() and bottom() are one
// less and are not used for these rectangles.
#include <QRect>

namespace kmGdi {

inline QRect RectLTRB(int Left, int Top, int Right, int Bottom)
{
    return QRect(Left, Top, Right - Left, Bottom - Top);
}
inline int RectRight(const QRect& R)
{
    return R.x() + R.width();
}
inline int RectBottom(const QRect& R)
{
    return R.y() + R.height();
}
// Moves one edge; the opposite edge stays (QRect::setLeft and setTop already do so).
inline void SetRectRight(QRect& R, int Right)
{
    R.setWidth(Right - R.x());
}
inline void SetRectBottom(QRect& R, int Bottom)
{
    R.setHeight(Bottom - R.y());
}
// Each edge moved inwards by its amount (negative amounts move it outwards).
inline void InsetRect(QRect& R, int Left, int Top, int Right, int Bottom)
{
    R = RectLTRB(R.x() + Left, R.y() + Top, RectRight(R) - Right, RectBottom(R) - Bottom);
}

} // namespace kmGdi

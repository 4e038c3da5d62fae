#pragma once
// Rectangles as the platform's drawing code holds them: left, top, right and bottom, with the
// right and bottom edges outside the rectangle. A QRect(x, y, w, h) holds such a rectangle as
// Left = x, Top = y, Right = x + w, Bottom = y + h; QRect's own right() and bottom() are one
// less and are not used for these rectangles.
#include <QRect>

#include <algorithm>
#include <limits>

namespace kmGdi {

// What a page can hold, for values that come from files (page records, templates): coordinates
// within a few page sizes of the origin (at any printer resolution) and pen widths up to a
// thick border. Damaged values then draw garbage at worst, quickly and without overflow.
constexpr int MaxDrawCoord = 1 << 18;
constexpr int MaxPenWidth = 100;
inline int ClampCoord(qint64 Value)
{
    return int(std::clamp<qint64>(Value, -MaxDrawCoord, MaxDrawCoord));
}
inline int ClampPenWidth(qint64 Value)
{
    return int(std::clamp<qint64>(Value, 0, MaxPenWidth));
}
// A 64-bit value brought into the range of int.
inline int SaturateInt(qint64 Value)
{
    return int(std::clamp<qint64>(Value, (std::numeric_limits<int>::min)(), (std::numeric_limits<int>::max)()));
}

// Edges are computed in 64 bits and kept within a quarter of the int range each, so that a
// rectangle's right and bottom edges can always be computed again.
inline QRect RectLTRB(qint64 Left, qint64 Top, qint64 Right, qint64 Bottom)
{
    constexpr qint64 Lim = qint64(1) << 29;
    Left = std::clamp(Left, -Lim, Lim);
    Top = std::clamp(Top, -Lim, Lim);
    Right = std::clamp(Right, -Lim, Lim);
    Bottom = std::clamp(Bottom, -Lim, Lim);
    return QRect(int(Left), int(Top), int(Right - Left), int(Bottom - Top));
}
inline int RectRight(const QRect& R)
{
    return SaturateInt(qint64(R.x()) + R.width());
}
inline int RectBottom(const QRect& R)
{
    return SaturateInt(qint64(R.y()) + R.height());
}
// Moves one edge; the opposite edge stays (QRect::setLeft and setTop already do so).
inline void SetRectRight(QRect& R, int Right)
{
    R.setWidth(SaturateInt(qint64(Right) - R.x()));
}
inline void SetRectBottom(QRect& R, int Bottom)
{
    R.setHeight(SaturateInt(qint64(Bottom) - R.y()));
}
// Each edge moved inwards by its amount (negative amounts move it outwards).
inline void InsetRect(QRect& R, qint64 Left, qint64 Top, qint64 Right, qint64 Bottom)
{
    R = RectLTRB(R.x() + Left, R.y() + Top, RectRight(R) - Right, RectBottom(R) - Bottom);
}

} // namespace kmGdi

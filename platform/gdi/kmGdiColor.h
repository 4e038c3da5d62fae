#pragma once
// Colours as the platform stores them, alignments of text in a box, and the system colours
// that stored files can name. Used by the report engine and by the document writers alike.
#include <QColor>
#include <QtGlobal>

// A colour value: red in the low byte, then green, then blue; values with the high bit set are
// system colours.
using TColor = qint32;

namespace kmGdiColor {
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
// The colour for drawing; a system colour is first turned into its RGB value, clNone is
// transparent.
QColor ToQColor(TColor Color);
// A system colour by its index in the low byte (4 menu, 5 window, 8 window text, 15 button
// face, 16 button shadow, 20 button highlight, 21 dark shadow, ...), from the application's
// palette in 8-bit components; black for an index without a meaning.
QColor SystemColor(qint32 Index);
// The contrast of two colours by their relative luminance: 1 for equal ones, 21 for black on
// white.
double ContrastRatio(const QColor& A, const QColor& B);
// Text that stays readable on a background, also where a window's palette (a dark desktop)
// meets colours fixed for light faces: Text itself when it stands out from the background by a
// contrast of at least 4.5; otherwise a coloured text keeps its hue and is made just dark or
// light enough, a grey one becomes black or white. A background that runs from Background1 to
// Background2 (a gradient) needs the contrast on both ends.
QColor ReadableTextColor(const QColor& Text, const QColor& Background1, const QColor& Background2);
inline QColor ReadableTextColor(const QColor& Text, const QColor& Background)
{
    return ReadableTextColor(Text, Background, Background);
}
} // namespace kmGdiColor

namespace kmGdiAlignNS {
// Horizontal and vertical alignment of text in a box.
enum TAlignment : quint8 { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout : quint8 { tlTop, tlCenter, tlBottom };
} // namespace kmGdiAlignNS
using kmGdiAlignNS::TAlignment;
using kmGdiAlignNS::TTextLayout;
using enum kmGdiAlignNS::TAlignment;
using enum kmGdiAlignNS::TTextLayout;

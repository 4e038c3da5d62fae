#pragma once
// Text output as the platform's drawing code does it: fonts made from a face name and a height
// in the platform's convention, DrawText with its format flags (alignment, word breaks, single
// lines, tab expansion, clipping, measuring), and rotated text output at a reference point with
// the platform's text alignment.
//
// Lines are as high as the font's ascent plus descent; lines break at CR LF, CR and LF unless
// the text is drawn as a single line; word breaks happen at blanks, and a word wider than the
// rectangle keeps its line and is clipped. Prefix characters ("&") are never interpreted.
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace kmGdi {

// A * B / C rounded to the nearest integer, halves away from zero; -1 when C is 0 or the
// result does not fit an int.
int MulDiv(int A, int B, int C);

// A font of the face and height: a negative Height is the character height in pixels (the
// size in points as -MulDiv(points, pixels per inch, 72)), a positive one the height of the
// whole character cell, 0 a default height. Kerning is off, as the platform draws.
QFont CreateGdiFont(const QString& FaceName, int Height, bool Bold = false, bool Italic = false,
                    bool Underline = false, bool StrikeOut = false);

// Format flags of DrawText, with the platform's values.
enum TDrawTextFormat : quint32 {
    dtTop = 0x0,
    dtLeft = 0x0,
    dtCenter = 0x1,
    dtRight = 0x2,
    dtVCenter = 0x4,      // single lines only
    dtBottom = 0x8,       // single lines only
    dtWordBreak = 0x10,
    dtSingleLine = 0x20,
    dtExpandTabs = 0x40,  // tab stops every eight average character widths
    dtNoClip = 0x100,
    dtCalcRect = 0x400,   // measure only: Rect gets the text's width and height
    dtNoPrefix = 0x800,
};

// Draws Text into Rect (right and bottom exclusive) in the canvas's font and pen colour, or
// with dtCalcRect only measures it: Rect keeps its left and top, its right becomes left plus
// the widest line and its bottom top plus the height of all lines (word breaks use Rect's
// width). Returns the height of the text.
int DrawText(QPainter& Canvas, const QString& Text, QRect& Rect, quint32 Format);
// dtCalcRect without a canvas: the same measurement with Font.
int CalcTextRect(const QFont& Font, const QString& Text, QRect& Rect, quint32 Format);

// Text alignment of TextOutRotated, with the platform's values: the reference point is the
// top left, top right or top centre of the (rotated) text.
enum TTextAlign : quint32 { taLeft = 0x0, taRight = 0x2, taCenter = 0x6 };

// Text as one line, its baseline turned counter-clockwise by Escapement tenths of a degree
// around the reference point (X, Y), in the canvas's font and pen colour; clipped to Clip when
// given.
void TextOutRotated(QPainter& Canvas, int X, int Y, const QString& Text, int Escapement, quint32 Align,
                    const QRect* Clip = nullptr);

} // namespace kmGdi

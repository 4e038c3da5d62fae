#pragma once
// Drawing and image-file helpers shared by the report engine, the exporters, the data export
// engine and the controls: image file kinds, colours (system colours, HTML notation, darker and
// lighter shades), transparent bitmap drawing, loading and saving image files, recognising an
// image by its signature, grey and embossed ("disabled") pictures, shortened captions, canvas
// scaling, the screen's colour depth, progress blocks and printing a bitmap. The painting of the
// program's own buttons lives in the same unit (kmGraphicUtils_Buttons.cpp).
//
// A canvas is a QPainter; "the canvas font's colour" is the colour of the painter's pen, as in
// the text helpers of kmGdiText.h. Rectangles follow kmGdiRect.h (right and bottom exclusive).
#include "kmException.h"
#include "kmGdiColor.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QtGlobal>
#include <optional>

class QIODevice;
class QImage;
class QPainter;
class QPaintDevice;
class TBitmap;
class TCustomImageList;

// A file that holds no picture of the kind it was read as.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// Colours (TColor, kmGdiColor.h): red in the low byte, then green, then blue; values with the
// high byte $FF name system colours by their index in the low byte.
using kmGdiColor::clBlack;
using kmGdiColor::clNone;
using kmGdiColor::clWhite;
using kmGdiColor::ReadableTextColor;
using kmGdiColor::ToQColor;
constexpr TColor clDefault = 0x20000000;  // the default colour
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;

// System colours, by the index of the platform's colour table.
constexpr TColor SystemColor(int Index)
{
    return TColor(0xFF000000u | quint32(Index));
}
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

inline bool IsSystemColor(TColor Color)
{
    return (quint32(Color) & 0xFF000000u) == 0xFF000000u;
}
// The plain colour of a colour: system colours from the application's palette (fixed classic
// values where the palette has no role for them); plain colours keep their low three bytes.
TColor ColorToRGB(TColor Color);
// The colour value of a QColor (its alpha is dropped).
TColor QColorToColor(const QColor& Color);

// The kind of an image file (stored as one byte).
enum TGraphicFileKind : quint8 { gfkIcon, gfkBitmap, gfkPng, gfkJpeg, gfkGif, gfkMetafile };
// The kind of an exported image file (stored as one byte).
enum TGraphicExportKind : quint8 { gekIcon, gekBitmap, gekJpeg, gekMetafile, gekGif, gekPng };

// ".ico" icon, ".gif", ".png", ".jpg" and ".jpeg" their kinds (any case), an empty extension a
// metafile, every other text a bitmap.
TGraphicFileKind GraphicFileKindFromExt(const QString& Ext);
TGraphicExportKind GraphicFileKindToExportKind(TGraphicFileKind Kind);

// "#RRGGBB" in upper case; empty for clNone. A system colour is first turned into its RGB value.
QString ColorToHtml(TColor Color);
// The text without blanks: "#" and three (each doubled) or six hexadecimal digits, red first;
// any other length gives clNone. An invalid digit raises EConvertError.
TColor HtmlToColor(const QString& Text);
// Each component V becomes V - Amount - V div 100 when V > Amount, else 0.
TColor DarkenColor(TColor Color, quint8 Amount);
// Each component V becomes V + Amount when V < 255 - Amount, else 255.
TColor LightenColor(TColor Color, quint8 Amount);
// The plain colour with the palette-relative flag ($02000000).
TColor ColorToPaletteRGB(TColor Color);

// Picture in ARGB with every pixel of TransparentColor left out: clDefault stands for the
// colour of the bottom-left pixel, a monochrome picture uses white, clNone leaves out nothing.
QImage TransparentByColor(const QImage& Picture, TColor TransparentColor);
// Draws the source rectangle of Bitmap stretched onto the destination rectangle, leaving out
// every pixel of TransparentColor: clNone copies plainly, clDefault takes the colour of the
// bitmap's bottom-left pixel. A destination side below 1 takes the bitmap's side; a source side
// below 1 takes the whole bitmap.
void StretchDrawBitmapTransparent(QPainter& Canvas, const QImage& Bitmap, TColor TransparentColor, int DstX,
                                  int DstY, int DstW, int DstH, int SrcX, int SrcY, int SrcW, int SrcH);
void DrawBitmapTransparent(QPainter& Canvas, int X, int Y, const QImage& Bitmap, TColor TransparentColor);
void DrawBitmapTransparent(QPainter& Canvas, int X, int Y, const TBitmap& Bitmap, TColor TransparentColor);

// Loads an image file of a kind into Bitmap; raises EFOpenError when the file cannot be read
// and EInvalidGraphic when it holds no picture of that kind.
void LoadGraphicFile(TBitmap& Bitmap, const QString& FileName, TGraphicFileKind Kind);
void ExportGraphicFile(const QImage& Graphic, const QString& FileName, TGraphicExportKind Kind);
// The picture as an icon of Width x Height (stretched when its size differs); ARGB pixels.
QImage MakeIconFromGraphic(const QImage& Graphic, int Width, int Height);
// The bytes of an icon file holding one 32-bit image.
QByteArray IconFileData(const QImage& Icon);

// The kind of image whose signature the data at the stream's position starts with, tested in
// this order: bitmap ("BM"), JPEG (a JFIF start: FF D8 FF E0 00 10 "JFIF"), GIF ("GIF" in any
// case), PNG (its 8-byte signature), metafile (" EMF" at offset 40 of an enhanced metafile, or
// the placeable Windows metafile key), icon (a 16-bit 0 or 1 at offset 2). Each test needs the
// bytes it reads. When none matches and the data starts with 01 00 00 01 (the 8-byte picture
// header of database BLOB fields), the tests run again behind those 8 bytes and HeaderSize is
// 8; otherwise HeaderSize is 0. The position is the same afterwards; nullopt when nothing is
// recognised.
std::optional<TGraphicFileKind> GetGraphicClassOfStream(QIODevice& Stream, qint32& HeaderSize);

// The three below are defined beside the document writers (kmcommon/documents), whose metafile
// writer SaveGraphicFile uses.

// Writes the picture to FileName as Kind: PNG, JPEG (quality 90), GIF (giflib, the colours
// reduced to a palette of at most 256) or an enhanced metafile holding the picture; every other
// kind, bitmap among them, as a Windows bitmap file. The resolution stored is the picture's own
// (QImage::dotsPerMeterX/Y). A file that cannot be written raises EFCreateError; a picture
// larger than the format allows (GIF: 65,535 pixels a side, JPEG: 65,500) raises Exception before
// anything is written.
void SaveGraphicFile(const QImage& Graphic, const QString& FileName, TGraphicFileKind Kind);

// The most pixels a side that a picture of that kind can hold (GIF 65,535, JPEG 65,500; the
// 32-bit limit for the others).
qint32 GraphicFileMaxSide(TGraphicFileKind Kind);

// Turns a picture of 24 bits per pixel grey in place: each pixel gets the level
// (77 x red + 151 x green + 28 x blue) / 256. Pictures of other formats are left unchanged.
void GrayscaleBitmap(QImage& Bitmap);
// Pixels other than black and white become white when one component is above Threshold (0
// means 175) while another is not zero, black otherwise.
void MonochromeByThreshold(QImage& Bitmap, quint8 Threshold);
// Draws image Index of the list embossed: its shape in the button-highlight colour one pixel
// right and down, then in the button-shadow colour at X, Y.
void DrawDisabledImage(const TCustomImageList& ImageList, QPainter& Canvas, int X, int Y, int Index,
                       quint8 Threshold);
// The embossed look of any picture (its transparent pixels left out), as above.
void DrawDisabledPicture(QPainter& Canvas, int X, int Y, const QImage& Picture, quint8 Threshold);
// A sheet of paper with lines of text, drawn upright or on its side, 33 x 33 pixels on a
// transparent ground: the picture of a page orientation.
QImage PagePicture(bool Landscape);
// A rounded frame of 104 pixels at the right of Rect with one teal block per full ten percent;
// nothing below 8 or above 100 percent.
void DrawProgressBlocks(QPainter& Canvas, const QRect& Rect, int Percent);
// Drawing units scale by viewport / window from now on.
void SetCanvasScale(QPainter& Canvas, int WindowExtX, int WindowExtY, int ViewportExtX, int ViewportExtY);
// Bits per pixel of the primary screen (24 without a screen).
int GetScreenColorDepth();
// S shortened from the end and followed by "..." until its width in the canvas font is at most
// MaxWidth; S itself when it fits. "&" marks an accelerator and takes no room.
QString FitTextToWidth(const QString& S, QPainter& Canvas, int MaxWidth);
// Draws Bitmap on a printer's canvas at 0,0: scale mode 0 scales by the printer's resolution
// over the screen's 96 pixels per inch, 1 fits the page keeping the proportions, any other mode
// draws pixel for pixel.
void PrintBitmap(const QImage& Bitmap, int ScaleMode, QPainter& PrinterCanvas);

// --- Button faces ------------------------------------------------------------------------

enum TkmControlEdgeType : quint8 {
    efRect,
    efRoundRect,
    efEllipse,
    efRoundRectLeft,
    efRoundRectRight,
    efRoundRectTop,
    efRoundRectBottom
};
enum TkmButtonHilightMode : quint8 { bhmNormal, bhmTextShadow, bhmTextGrey, bhmGlyphShadow };

// Button states as the painters take them.
constexpr quint8 bfsNormal = 0, bfsHot = 1, bfsPressed = 2, bfsDisabled = 3;

// Outline, face and gradient of a button in Rect; Rect comes back shrunk to the inside of the
// outline.
void DrawButtonFrame(QPainter& Canvas, QRect& Rect, TColor Color, TColor HiLightColor, bool Flat, bool Transparent,
                     bool Shadowed, TkmControlEdgeType EdgeType, quint8 State);
// A whole button: face, drop-down part, glyph (cells side by side: normal, disabled, hot,
// pressed, focused; bottom-left pixel transparent) or image-list picture, caption and focus
// line. Kind 0 is a push button, 1 a soft or popup button. The caption is drawn in the canvas's
// font; its colour is the pen colour the canvas has when called.
void PaintButtonFace(quint8 Kind, QPainter& Canvas, const QRect& Rect, TColor FaceColor, TColor HotColor,
                     TColor TextColor, bool Flat, bool Transparent, bool Shadowed, bool Focused, bool DrawFocus,
                     TkmControlEdgeType EdgeType, quint8 FaceState, const QString& Caption, const QImage* Glyph,
                     int NumGlyphs, TkmButtonHilightMode HilightMode, bool GlyphRight, bool DrawDropDown,
                     bool DropDownPressed, bool SeparateDropDown, int DropDownWidth, const TCustomImageList* Images,
                     int ImageIndex, int DisabledImageIndex);
// The arrow of a drop-down part; on Face (when given) it keeps a readable colour.
void DrawDropDownArrow(QPainter& Canvas, const QRect& Rect, int Offset, int Width, quint8 State,
                       const QColor& Face = QColor());
// The button of an in-place editor: style 1 an ellipsis, any other a drop-down arrow.
void DrawInplaceButton(QPainter& Canvas, const QRect& Rect, bool Enabled, bool Pressed, bool Hot, int ButtonStyle);

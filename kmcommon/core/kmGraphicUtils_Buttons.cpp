// The faces of the program's own buttons: outline, face and gradient by edge type and state,
// the glyph or image-list picture, the caption with its hilight modes, the focus line and the
// drop-down part; and the small button of the in-place editors.
#include "kmGraphicUtils.h"

#include "kmGdiPen.h"
#include "kmGdiRect.h"
#include "kmImageList.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

using namespace kmGdi;

namespace {

// Corners that DrawButtonFrame cuts off and softens; with none set the frame stays square.
struct TCorners {
    bool TopLeft = false, BottomLeft = false, TopRight = false, BottomRight = false;
};

// Maps the edge type to its cut corners. A type named for one side cuts the two corners on it:
// efRoundRectLeft gives TopLeft and BottomLeft, while efRect and efEllipse give none.
TCorners RoundedCorners(TkmControlEdgeType EdgeType)
{
    TCorners C;
    C.TopLeft = EdgeType == efRoundRect || EdgeType == efRoundRectLeft || EdgeType == efRoundRectTop;
    C.BottomLeft = EdgeType == efRoundRect || EdgeType == efRoundRectLeft || EdgeType == efRoundRectBottom;
    C.TopRight = EdgeType == efRoundRect || EdgeType == efRoundRectRight || EdgeType == efRoundRectTop;
    C.BottomRight = EdgeType == efRoundRect || EdgeType == efRoundRectRight || EdgeType == efRoundRectBottom;
    return C;
}

void SetPixel(QPainter& Canvas, int X, int Y, TColor Color)
{
    // fillRect takes the colour directly, so the canvas's pen and brush stay as they were.
    Canvas.fillRect(QRect(X, Y, 1, 1), ToQColor(Color));
}

// A figure's outline in Color with the brush selected (or none).
void Outline(QPainter& Canvas, const QRect& R, TColor Color, const TGdiBrush* Brush, bool Ellipse)
{
    const TGdiPen Pen{ToQColor(Color)};
    if (Brush)
        SelectGdiObjects(Canvas, Pen, *Brush);
    else
        SelectGdiObjects(Canvas, Pen, TGdiBrush{QColor(), bsClear});
    if (Ellipse)
        GdiEllipse(Canvas, Pen, R.x(), R.y(), RectRight(R), RectBottom(R));
    else
        GdiRectangle(Canvas, Pen, R.x(), R.y(), RectRight(R), RectBottom(R));
}

// Steps one pixel inward on all four sides, past a one-pixel border: a 10 x 10 rectangle at 0, 0
// becomes 8 x 8 at 1, 1.
QRect Deflated(const QRect& R)
{
    QRect D = R;
    InsetRect(D, 1, 1, 1, 1);
    return D;
}
// The rectangle one pixel shorter at the right and at the bottom.
QRect Inner(const QRect& R)
{
    QRect D = R;
    InsetRect(D, 0, 0, 1, 1);
    return D;
}

// Measures with the mnemonic flag that DrawCaption also draws with, so the "&" of "&Open" takes no
// room in the layout.
int CaptionWidth(QPainter& Canvas, const QString& Caption)
{
    return Canvas.fontMetrics().size(Qt::TextShowMnemonic, Caption).width();
}

// Leaves its colour in the canvas's pen, so a caller that needs the earlier pen colour has to read
// it first.
void DrawCaption(QPainter& Canvas, const QRect& R, const QString& Caption, int Flags, TColor Color)
{
    Canvas.setPen(ToQColor(Color));
    Canvas.drawText(R, Flags | Qt::TextSingleLine | Qt::TextShowMnemonic, Caption);
}

// The mask of a picture (its opaque pixels) filled with one colour.
QImage Silhouette(const QImage& Picture, const QColor& Color)
{
    // The format without premultiplied alpha lets the loop read and write the pixels as plain QRgb
    // values.
    QImage Mask = Picture.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Mask.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Mask.scanLine(Y));
        for (int X = 0; X < Mask.width(); ++X)
            Line[X] = qAlpha(Line[X]) ? Color.rgb() : 0;
    }
    return Mask;
}

// A glyph cell with the colour of the glyph's bottom-left pixel left out.
QImage TransparentCell(const QImage& Glyph, int Cell, int CellW)
{
    // The key comes from the whole strip, so the cells share one transparent colour, that of the
    // first cell's corner. Cell counts from 0: cell 2 at a width of 16 is copied from X = 32.
    const TColor Key = QColorToColor(Glyph.pixelColor(0, Glyph.height() - 1));
    return TransparentByColor(Glyph.copy(Cell * CellW, 0, CellW, Glyph.height()), Key);
}

// Light means that black contrasts with the colour at least as well as white does; a tie counts as
// light.
bool IsLightColor(TColor Color)
{
    const QColor C = ToQColor(Color);
    return kmGdiColor::ContrastRatio(C, Qt::black) >= kmGdiColor::ContrastRatio(C, Qt::white);
}

// The light end of a face's gradient: white on a light face, as the classic look has it; on a
// dark face (a dark palette's button colour) a lighter shade of the face, so that the palette's
// light text stays readable from the top of the face to its bottom.
TColor GradientLight(TColor Face)
{
    return IsLightColor(Face) ? clWhite : LightenColor(Face, 48);
}

// The ends of a face's gradient; false when the face has none.
bool FaceGradient(TColor Color, TColor HiLightColor, bool Flat, bool Shadowed, quint8 State, TColor& From,
                  TColor& To)
{
    // On false From and To keep what the caller put there. A flat button has a gradient just while
    // it is pressed, a disabled one has none.
    if (!Shadowed || State == bfsDisabled || (Flat && State != bfsPressed))
        return false;
    From = GradientLight(Color);
    To = Color;
    if (State == bfsPressed) {
        // Pressed turns the shading round: the dark end is at the top, and the light end comes
        // from the face colour, not from HiLightColor.
        From = clBtnShadow;
        To = GradientLight(Color);
    } else if (State == bfsHot) {
        From = GradientLight(HiLightColor);
        To = HiLightColor;
    }
    return true;
}

// The colours under a caption as DrawButtonFrame paints the face: the two ends of the gradient,
// else the plain fill; a face left unpainted shows the window's button face colour below it.
std::pair<QColor, QColor> FaceShade(TColor Color, TColor HiLightColor, bool Flat, bool Transparent, bool Shadowed,
                                    quint8 State)
{
    // Asks FaceGradient with the same arguments as DrawButtonFrame does, so that the caption's
    // contrast is judged on the colours really painted. A change to the fills there has to be made
    // here too.
    TColor From = clBtnFace, To = clBtnFace;
    if (FaceGradient(Color, HiLightColor, Flat, Shadowed, State, From, To))
        return {ToQColor(From), ToQColor(To)};
    TColor Fill = clBtnFace;
    // A transparent hot button gets an outline without a fill, but a pressed one is filled with
    // HiLightColor whether it is transparent or not.
    if ((State == bfsHot && !Transparent) || State == bfsPressed)
        Fill = HiLightColor;
    return {ToQColor(Fill), ToQColor(Fill)};
}

} // namespace

// Paints from the outside in: outline with its fill, then the gradient over what is left, then the
// corner pixels. Rect is also a result: it comes back reduced by the border drawn, and
// PaintButtonFace and DrawInplaceButton lay out their contents in it. A normal, non-flat, opaque
// 100 x 30 rectangle at 0, 0 comes back as 96 x 26 at 2, 2; a transparent disabled one comes back
// unchanged.
void DrawButtonFrame(QPainter& Canvas, QRect& Rect, TColor Color, TColor HiLightColor, bool Flat, bool Transparent,
                     bool Shadowed, TkmControlEdgeType EdgeType, quint8 State)
{
    // The corners need the original bounds after Rect has shrunk.
    const QRect Outer = Rect;
    const bool HotOrPressed = State == bfsHot || State == bfsPressed;
    const bool Ellipse = EdgeType == efEllipse;
    const TCorners Corners = RoundedCorners(EdgeType);
    // A transparent button draws no outline while it is normal or disabled, so there is no corner
    // to cut or to paint.
    const bool DoCorners = !Transparent || HotOrPressed;
    // R and B are the last column and row inside the button, since RectRight and RectBottom lie
    // one past them.
    const int L = Outer.x(), T = Outer.y(), R = RectRight(Outer) - 1, B = RectBottom(Outer) - 1;

    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // The outer pixel of a rounded corner keeps what lies below the button.
    if (DoCorners) {
        QRegion Clip(Outer);
        if (Corners.TopLeft)
            Clip -= QRegion(L, T, 1, 1);
        if (Corners.TopRight)
            Clip -= QRegion(R, T, 1, 1);
        if (Corners.BottomLeft)
            Clip -= QRegion(L, B, 1, 1);
        if (Corners.BottomRight)
            Clip -= QRegion(R, B, 1, 1);
        // A clip set by the caller stays in force and is merely narrowed by the cut corners.
        Canvas.setClipRegion(Clip, Canvas.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }

    TColor Light = clBtnHighlight, Dark = cl3DDkShadow, Mid = clBtnShadow;
    if (HotOrPressed) {
        // When the hot colour equals the face colour, the edge shades are derived from the system
        // highlight instead, so that the border still marks the state.
        const TColor Base = HiLightColor == Color ? clHighlight : HiLightColor;
        Light = DarkenColor(Base, 15);
        Dark = DarkenColor(Base, 45);
        Mid = DarkenColor(Base, 30);
    }

    TColor CornerColor = clBtnShadow;
    const TGdiBrush HiBrush{ToQColor(HiLightColor)};
    const TGdiBrush FaceBrush{ToQColor(clBtnFace)};
    switch (State) {
    case bfsHot:
        CornerColor = Mid;
        if (Ellipse) {
            // The brush goes to the outermost figure alone; the inner outlines are drawn without
            // one and leave the fill as it is.
            const TGdiBrush* Br = Transparent ? nullptr : &HiBrush;
            if (!Flat) {
                Outline(Canvas, Rect, clWindowFrame, Br, true);
                Outline(Canvas, Inner(Rect), Mid, nullptr, true);
                Outline(Canvas, Deflated(Rect), Light, nullptr, true);
            } else {
                Outline(Canvas, Rect, Mid, Br, true);
                Outline(Canvas, Inner(Rect), Light, nullptr, true);
            }
        } else {
            Outline(Canvas, Rect, Dark, Transparent ? nullptr : &HiBrush, false);
        }
        // The hot border counts as one pixel for all shapes, even where the ellipse has further
        // outlines inside.
        Rect = Deflated(Rect);
        break;
    case bfsPressed:
        CornerColor = Light;
        if (Ellipse) {
            Outline(Canvas, Rect, Dark, &HiBrush, true);
            Rect = Deflated(Rect);
            if (!Flat) {
                Outline(Canvas, Rect, Light, nullptr, true);
                Rect = Deflated(Rect);
            }
        } else {
            Outline(Canvas, Rect, EdgeType == efRect ? Light : Dark, &HiBrush, false);
            Rect = Deflated(Rect);
        }
        break;
    case bfsDisabled:
        // A disabled face is outlined but not filled, so what lies below the button shows through.
        if (!Transparent) {
            if (Ellipse) {
                Outline(Canvas, Rect, clBtnShadow, nullptr, true);
                if (!Flat)
                    Outline(Canvas, Inner(Rect), clBtnHighlight, nullptr, true);
            } else {
                Outline(Canvas, Rect, clBtnShadow, nullptr, false);
                Rect = Deflated(Rect);
            }
        }
        break;
    // Normal, and any state value without a case of its own.
    default:
        if (!Transparent) {
            if (Ellipse) {
                Outline(Canvas, Rect, clBtnShadow, &FaceBrush, true);
                if (!Flat) {
                    Outline(Canvas, Inner(Rect), clBtnHighlight, nullptr, true);
                    Rect = Deflated(Rect);
                }
            } else {
                Outline(Canvas, Rect, Flat ? clBtnShadow : cl3DDkShadow, &FaceBrush, false);
                Rect = Deflated(Rect);
                if (!Flat) {
                    // The second, inner outline gives a raised look inside the dark one. Both take
                    // a pixel, so Rect shrinks twice here and once on a flat button.
                    Outline(Canvas, Rect, clBtnHighlight, &FaceBrush, false);
                    Rect = Deflated(Rect);
                }
            }
        }
        break;
    }

    // The gradient of the face.
    TColor From = clWhite, To = Color;
    // FaceGradient runs first and sets both colours; the empty check covers buttons so small that
    // the borders used up the whole rectangle.
    if (FaceGradient(Color, HiLightColor, Flat, Shadowed, State, From, To) && !Rect.isEmpty()) {
        // The ends are canvas coordinates, so the gradient spans exactly the shrunken Rect
        // wherever the button stands.
        QLinearGradient Gradient(0, Rect.y(), 0, RectBottom(Rect));
        Gradient.setColorAt(0, ToQColor(From));
        Gradient.setColorAt(1, ToQColor(To));
        if (Ellipse) {
            // The ellipse narrows the clip in a save level of its own, so the clip ends with this
            // fill.
            Canvas.save();
            QPainterPath Path;
            Path.addEllipse(QRectF(Rect));
            Canvas.setClipPath(Path, Qt::IntersectClip);
            Canvas.fillRect(Rect, Gradient);
            Canvas.restore();
        } else {
            Canvas.fillRect(Rect, Gradient);
        }
    }
    // Ends the corner clip; the pixels painted below lie next to the cut corner, not on it.
    Canvas.restore();

    if (DoCorners) {
        const bool Beside = State != bfsDisabled;
        // Dx and Dy point from the corner into the button. For the top-left corner at 0, 0 it
        // paints 1, 1 and, unless disabled, also 1, 0 and 0, 1; the pixel 0, 0 stays untouched,
        // which makes the corner look round.
        auto Corner = [&](bool On, int X, int Y, int Dx, int Dy) {
            if (!On)
                return;
            SetPixel(Canvas, X + Dx, Y + Dy, CornerColor);
            if (Beside) {
                SetPixel(Canvas, X + Dx, Y, CornerColor);
                SetPixel(Canvas, X, Y + Dy, CornerColor);
            }
        };
        Corner(Corners.TopLeft, L, T, 1, 1);
        Corner(Corners.TopRight, R, T, -1, 1);
        Corner(Corners.BottomLeft, L, B, 1, -1);
        Corner(Corners.BottomRight, R, B, -1, -1);
    }
}

// Draws the small triangle in the middle of the rightmost Width pixels. An invalid Face means that
// the background is not known and the text colour is taken as it is.
void DrawDropDownArrow(QPainter& Canvas, const QRect& Rect, int Offset, int Width, quint8 State, const QColor& Face)
{
    QColor Color = ToQColor(clBtnText);
    if (Face.isValid())
        Color = ReadableTextColor(Color, Face);
    // The disabled colour replaces the contrast choice above, and a disabled arrow does not move
    // with the press.
    if (State == bfsDisabled) {
        Color = ToQColor(clBtnShadow);
        Offset = 0;
    }
    // With the right end at 100, a Width of 15 and no offset, X is 93 and the triangle spans
    // columns 90 to 94, with its tip at 92.
    const int X = RectRight(Rect) - Width / 2 + Offset;
    const int Y = (Rect.y() + RectBottom(Rect)) / 2 + Offset;
    const QPoint Points[3] = {{X - 3, Y - 1}, {X + 1, Y - 1}, {X - 1, Y + 1}};
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    const TGdiPen Pen{Color};
    SelectGdiObjects(Canvas, Pen, TGdiBrush{Color});
    GdiPolygon(Canvas, Pen, Points, 3);
    Canvas.restore();
}

// Paints a whole button in a fixed order: frame, caption, focus line, picture, arrow, each over
// the ones before. The caller selects the font and the pen beforehand: the font measures and draws
// the caption, and the pen's colour is the caption's normal colour.
void PaintButtonFace(quint8 /*Kind*/, QPainter& Canvas, const QRect& Rect, TColor FaceColor, TColor HotColor,
                     TColor TextColor, bool Flat, bool Transparent, bool Shadowed, bool Focused, bool DrawFocus,
                     TkmControlEdgeType EdgeType, quint8 FaceState, const QString& Caption, const QImage* Glyph,
                     int NumGlyphs, TkmButtonHilightMode HilightMode, bool GlyphRight, bool DrawDropDown,
                     bool DropDownPressed, bool SeparateDropDown, int DropDownWidth, const TCustomImageList* Images,
                     int ImageIndex, int DisabledImageIndex)
{
    // NumGlyphs divides the picture's width below, so it must not be 0; five is the highest cell
    // that the choice below knows.
    NumGlyphs = std::clamp(NumGlyphs, 1, 5);
    quint8 State = FaceState;
    // Read before DrawCaption changes the pen.
    const TColor FontColor = QColorToColor(Canvas.pen().color());
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);

    // 1. Frame.
    QRect Content = Rect;
    // With a separate part the button is two frames side by side. They work on Main and Part, so
    // Content remains the full rectangle here, unlike in the other branch, where the frame shrinks
    // it.
    if (DrawDropDown && SeparateDropDown) {
        QRect Main = Rect;
        // For a right end of 100 and a DropDownWidth of 15 the main face ends at 86 and the part
        // runs from 86 to 100.
        SetRectRight(Main, RectRight(Rect) - (DropDownWidth - 1));
        DrawButtonFrame(Canvas, Main, FaceColor, HotColor, Flat, Transparent, Shadowed,
                        EdgeType == efRoundRect ? efRoundRectLeft : EdgeType, State);
        // A fully rounded button is split into a left-rounded and a right-rounded half; other edge
        // types go to both frames as they are. Pressing the part does not change State, so the
        // main face keeps its own look.
        QRect Part = RectLTRB(RectRight(Rect) - (DropDownWidth - 1), Rect.y(), RectRight(Rect), RectBottom(Rect));
        DrawButtonFrame(Canvas, Part, FaceColor, HotColor, Flat, Transparent, Shadowed,
                        EdgeType == efRoundRect ? efRoundRectRight : EdgeType, DropDownPressed ? bfsPressed : State);
        if (State != bfsDisabled) {
            const int X = RectRight(Rect) - (DropDownWidth - 1) - (DropDownPressed ? 1 : 0);
            const int Top = Rect.y() + 1, Bottom = RectBottom(Rect) - 1;
            // A sunken edge while the part is pressed, else an etched one.
            const TColor First = DropDownPressed ? clBtnShadow : clBtnShadow;
            const TColor Second = DropDownPressed ? cl3DDkShadow : clBtnHighlight;
            Canvas.fillRect(QRect(X, Top, 1, Bottom - Top), ToQColor(First));
            Canvas.fillRect(QRect(X + 1, Top, 1, Bottom - Top), ToQColor(Second));
        }
    } else {
        // Without a separate part the press belongs to the whole button: the caption, the picture
        // and the arrow below follow the changed State, not FaceState.
        if (DrawDropDown && DropDownPressed)
            State = bfsPressed;
        DrawButtonFrame(Canvas, Content, FaceColor, HotColor, Flat, Transparent, Shadowed, EdgeType, State);
    }
    // Taken after the frame step, because that step may have turned State into pressed.
    const bool Hot = State == bfsHot, Pressed = State == bfsPressed, Disabled = State == bfsDisabled;
    // What the caption and the arrow are drawn on.
    const auto [ShadeTop, ShadeBottom] = FaceShade(FaceColor, HotColor, Flat, Transparent, Shadowed, State);

    // 2. The picture and its cell.
    const bool HasGlyph = Glyph && !Glyph->isNull();
    // An index outside the list counts as no picture, and a glyph takes precedence over the list.
    const bool HasImages = Images && ImageIndex >= 0 && ImageIndex < Images->Count();
    const bool HasImage = HasGlyph || HasImages;
    int CellW = 0, CellH = 0;
    if (HasGlyph) {
        CellW = Glyph->width() / NumGlyphs;
        CellH = Glyph->height();
    } else if (HasImages) {
        CellW = Images->Width();
        CellH = Images->Height();
        // A list picture may itself be a strip of square cells: 32 x 16 with NumGlyphs 2 gives
        // cells of 16. Other proportions are taken as one whole picture.
        if (CellW > CellH && CellW == CellH * NumGlyphs)
            CellW /= NumGlyphs;
    }
    // Cells count from 1: normal, disabled, hot, pressed, focused. A state whose cell is missing
    // falls back to the first one, except that a pressed button with three cells shares the hot
    // one.
    int Cell = 1;
    if (Hot && NumGlyphs >= 3)
        Cell = 3;
    else if (Pressed && NumGlyphs >= 4)
        Cell = 4;
    else if (Pressed && NumGlyphs == 3)
        Cell = 3;
    else if (Disabled && NumGlyphs >= 2)
        Cell = 2;
    else if (State == bfsNormal && Focused && NumGlyphs >= 5)
        Cell = 5;

    // 3.-5. Layout.
    QString Text = Caption;
    // The 6 is the gap between picture and caption: a 16-pixel picture and a 40-pixel caption need
    // 62.
    const int ContentW = (HasImage ? CellW : 0) + (Text.isEmpty() ? 0 : CaptionWidth(Canvas, Text) + 6);
    const int W = Content.width(), H = Content.height();
    QRect TextArea = Content;
    // Contents are centred on the whole face while there is room, else on the part left of the
    // arrow. With ContentW 62 and DropDownWidth 15 the limit is 92: a width of 100 keeps the full
    // area, one of 80 gives up 14 pixels.
    if (DrawDropDown && (SeparateDropDown || W < ContentW + 2 * DropDownWidth))
        SetRectRight(TextArea, RectRight(Content) - (DropDownWidth - 1));
    const int Centre = TextArea.x() + TextArea.width() / 2;
    int GlyphX = 0, GlyphY = Content.y() + H / 2 - CellH / 2;
    if (HasImage) {
        if (Text.isEmpty()) {
            GlyphX = Centre - CellW / 2;
        } else {
            int Block = ContentW;
            // DropDownWidth is kept free here even when no arrow is drawn. With W 80,
            // DropDownWidth 15 and a 16-pixel picture the block is held to 60 and the caption is
            // fitted to 41.
            if (Block > W - DropDownWidth - 5) {
                Block = W - DropDownWidth - 5;
                Text = FitTextToWidth(Text, Canvas, W - DropDownWidth - CellW - 8);
            }
            if (!GlyphRight) {
                // Picture and caption are centred as one block: with Centre 50 and Block 62 the
                // picture starts at 19 and the caption area at 41. The area's right end stays
                // where it is.
                GlyphX = Centre - Block / 2;
                TextArea.setLeft(GlyphX + CellW + 6);
            } else {
                // The mirrored layout, measured again because the text may have been shortened.
                // With Centre 50, Block 62 and a 40-pixel caption the text ends at 59 and a
                // 16-pixel picture starts at 65, which keeps the gap of 6.
                GlyphX = Centre + Block / 2 - CellW;
                SetRectRight(TextArea, Centre - Block / 2 + CaptionWidth(Canvas, Text));
            }
            InsetRect(TextArea, 0, 1, 0, 1);
        }
    }

    // 6. Caption.
    if (!Text.isEmpty()) {
        int Flags = Qt::AlignVCenter;
        QRect Area = TextArea;
        if (!HasImage) {
            Flags |= Qt::AlignHCenter;
        } else {
            InsetRect(Area, 2, 0, 2, 0);
            Flags |= GlyphRight ? Qt::AlignRight : Qt::AlignLeft;
        }
        TColor Color = FontColor;
        if (Disabled) {
            // The white copy lies one pixel lower and further right, and the grey text drawn over
            // it at the end looks engraved.
            DrawCaption(Canvas, Area.translated(1, 1), Text, Flags, clWhite);
            Color = clGrayText;
        }
        if ((Hot || Pressed) && HilightMode == bhmTextShadow) {
            Color = clBtnHighlight;
            DrawCaption(Canvas, Area.translated(-1, -1), Text, Flags, Color);
        }
        if ((Hot || Pressed) && HilightMode == bhmTextGrey) {
            Color = clGrayText;
            DrawCaption(Canvas, Area, Text, Flags, Color);
            if (Hot)
                Area.translate(-2, -2);
        }
        if (Focused)
            Color = TextColor;
        // The font's colour comes from the palette and the face may be one of the fixed light
        // colours, or the other way round: the caption keeps its colour only while it is
        // readable on the face.
        if (Color == FontColor || (Focused && Color == TextColor))
            Color = QColorToColor(ReadableTextColor(ToQColor(Color), ShadeTop, ShadeBottom));
        // The caption moves with the press just when the picture is on its right.
        if (GlyphRight && Pressed)
            Area.translate(1, 0);
        DrawCaption(Canvas, Area, Text, Flags, Color);
    }

    // 7. Focus line.
    if (Focused && DrawFocus) {
        // Flat, hot and pressed buttons move the line one pixel inward. In a 100 x 30 rectangle at
        // 0, 0 it covers rows 28 and 29 from X = 2 up to 98, or with K = 1 rows 27 and 28 from 3
        // up to 97.
        const int K = (Flat || Hot || Pressed) ? 1 : 0;
        const QColor Line = ToQColor(clHighlight);
        const int X1 = Rect.x() + K + 2, X2 = RectRight(Rect) - K - 2;
        for (int Y : {RectBottom(Rect) - K - 1, RectBottom(Rect) - K - 2})
            Canvas.fillRect(QRect(X1, Y, std::max(0, X2 - X1), 1), Line);
    }

    // 8. Picture.
    if (HasImage) {
        int Shift = 0;
        // The picture sinks by a pixel on a press, but not on a face under 20 pixels both ways; in
        // the shadow mode it rises on hover instead.
        if (Pressed && HilightMode != bhmGlyphShadow && (W >= 20 || H >= 20))
            Shift = 1;
        else if (Hot && HilightMode == bhmGlyphShadow)
            Shift = -1;
        const int X = GlyphX + Shift, Y = GlyphY + Shift;
        if (!HasGlyph) {
            if (NumGlyphs < 2) {
                // Without a disabled picture of its own the normal one is drawn embossed.
                if (Disabled && DisabledImageIndex < 0)
                    DrawDisabledImage(*Images, Canvas, X, Y, ImageIndex, Images->GrayscaleFactor());
                else
                    Images->Draw(Canvas, X, Y, Disabled ? DisabledImageIndex : ImageIndex);
            } else {
                const QImage Whole = Images->GetImage(ImageIndex);
                // From a strip in the list just two cells are used, the second for disabled and
                // the first for the other states; Cell applies to glyphs.
                Canvas.drawImage(X, Y, Whole.copy((Disabled ? 1 : 0) * CellW, 0, CellW, CellH));
            }
        } else if (NumGlyphs == 1 && Disabled) {
            // A glyph with one cell has no disabled picture, so it is embossed after its
            // background colour has been removed.
            DrawDisabledPicture(Canvas, GlyphX, GlyphY, TransparentCell(*Glyph, 0, CellW), 0);
        } else {
            const QImage Picture = TransparentCell(*Glyph, Cell - 1, CellW);
            // The grey shadow goes first, one pixel down and right, and the picture one pixel up
            // and left over it, so the two lie two pixels apart.
            if (Hot && HilightMode == bhmGlyphShadow)
                Canvas.drawImage(GlyphX + 1, GlyphY + 1, Silhouette(Picture, QColor(0x80, 0x80, 0x80)));
            Canvas.drawImage(X, Y, Picture);
        }
    }

    // 9. The drop-down arrow.
    if (DrawDropDown)
        DrawDropDownArrow(Canvas, Rect, DropDownPressed ? 1 : 0, DropDownWidth, State, ShadeBottom);
    Canvas.restore();
}

// Draws the frame in fixed light colours, then a mark centred in what the frame leaves of R: three
// dots for style 1, a down arrow for the others. Disabled wins over pressed, and pressed over hot.
void DrawInplaceButton(QPainter& Canvas, const QRect& Rect, bool Enabled, bool Pressed, bool Hot, int ButtonStyle)
{
    const quint8 State = !Enabled ? bfsDisabled : Pressed ? bfsPressed : Hot ? bfsHot : bfsNormal;
    QRect R = Rect;
    DrawButtonFrame(Canvas, R, TColor(0xD6D6D6), TColor(0xF0CAA6), false, false, true,
                    ButtonStyle == 1 ? efRoundRect : efRoundRectRight, State);
    const int W = R.width(), H = R.height();
    // The arrow turns grey when disabled, while the dots stay black.
    const QColor Mark = (!Enabled && ButtonStyle != 1) ? ToQColor(clBtnShadow) : QColor(Qt::black);
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    if (ButtonStyle == 1) {
        // The dots shift while the button is both pressed and hot, so they go back when the
        // pointer state is lost during a press.
        const int Shift = (Pressed && Hot) ? 1 : 0;
        // Three 2-pixel dots at a step of 3 are 8 pixels wide, hence the 4: in a width of 20 they
        // start at 6, 9 and 12.
        const int X = R.x() + W / 2 - 4 + Shift, Y = R.y() + H / 2 - 1 + Shift;
        for (int K = 0; K < 3; ++K)
            Canvas.fillRect(QRect(X + 3 * K, Y, 2, 2), Mark);
    } else {
        // The arrow is 7 columns wide with its tip in the middle: in a width of 20 it spans 7 to
        // 13, with the tip at 10.
        const int X = R.x() + W / 2 - 3, Y = R.y() + H / 2 - 1;
        const QPoint Points[3] = {{X, Y}, {X + 6, Y}, {X + 3, Y + 3}};
        const TGdiPen Pen{Mark};
        SelectGdiObjects(Canvas, Pen, TGdiBrush{Mark});
        GdiPolygon(Canvas, Pen, Points, 3);
    }
    Canvas.restore();
}

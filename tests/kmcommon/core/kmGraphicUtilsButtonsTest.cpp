// Button faces painted in each state, probed at known places: the outline, the face, the
// glyph cell chosen by the state, the caption and its shortening, the focus line, the drop-down
// part, and the in-place editor buttons.
#include "kmGraphicUtils.h"

#include "kmGdiText.h"
#include "kmImageList.h"
#include "kmTestSupport.h"

#include <QPainter>

namespace {

constexpr QRgb Background = 0xFF00FF00;  // green, where nothing is painted

struct TFace {
    quint8 State = bfsNormal;
    bool Flat = false, Transparent = false, Shadowed = false, Focused = false;
    QString Caption;
    const QImage* Glyph = nullptr;
    int NumGlyphs = 1;
    bool DropDown = false, Separate = false, DropPressed = false;
    TkmControlEdgeType Edge = efRect;
    int W = 60, H = 24;
};

QImage Paint(const TFace& F)
{
    QImage Img(F.W, F.H, QImage::Format_RGB32);
    Img.fill(Background);
    QPainter P(&Img);
    P.setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    P.setPen(Qt::black);
    PaintButtonFace(0, P, Img.rect(), clBtnFace, TColor(0x00CCFF), clBlue, F.Flat, F.Transparent, F.Shadowed,
                    F.Focused, true, F.Edge, F.State, F.Caption, F.Glyph, F.NumGlyphs, bhmNormal, false, F.DropDown,
                    F.DropPressed, F.Separate, F.DropDown ? 13 : 0, nullptr, -1, -1);
    return Img;
}

// A glyph of Cells 8 x 8 cells, cell K filled with Colors[K], on a magenta frame whose colour
// (bottom-left pixel) is transparent.
QImage CellGlyph(const QList<QColor>& Colors)
{
    QImage G(8 * int(Colors.size()), 8, QImage::Format_RGB32);
    G.fill(Qt::magenta);
    QPainter P(&G);
    for (int K = 0; K < Colors.size(); ++K)
        P.fillRect(QRect(8 * K + 2, 2, 4, 4), Colors[K]);
    return G;
}

int CountColor(const QImage& Img, QColor C, int Margin = 0)
{
    int N = 0;
    for (int Y = Margin; Y < Img.height() - Margin; ++Y)
        for (int X = Margin; X < Img.width() - Margin; ++X)
            if (Img.pixelColor(X, Y) == C)
                ++N;
    return N;
}

// Pixels within Tolerance of C in each component (text is drawn with smoothed edges).
int CountNear(const QImage& Img, QColor C, int Tolerance = 40)
{
    int N = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X) {
            const QColor P = Img.pixelColor(X, Y);
            if (std::abs(P.red() - C.red()) <= Tolerance && std::abs(P.green() - C.green()) <= Tolerance
                && std::abs(P.blue() - C.blue()) <= Tolerance)
                ++N;
        }
    return N;
}

} // namespace

TEST(ButtonFaces, OutlineAndFaceByState)
{
    const QColor Dark = ToQColor(cl3DDkShadow), Light = ToQColor(clBtnHighlight), Face = ToQColor(clBtnFace);
    const QColor Shadow = ToQColor(clBtnShadow);
    // Normal, raised: a dark outer line and a light inner one around the face.
    QImage Img = Paint({});
    EXPECT_EQ(Img.pixelColor(0, 10), Dark);
    EXPECT_EQ(Img.pixelColor(1, 10), Light);
    EXPECT_EQ(Img.pixelColor(30, 12), Face);
    // Flat: one shadow line.
    TFace Flat;
    Flat.Flat = true;
    Img = Paint(Flat);
    EXPECT_EQ(Img.pixelColor(0, 10), Shadow);
    EXPECT_EQ(Img.pixelColor(1, 10), Face);
    // Hot: the hot colour fills the face, framed in its darker shade.
    TFace Hot;
    Hot.State = bfsHot;
    Img = Paint(Hot);
    EXPECT_EQ(Img.pixelColor(30, 12), QColor(0xFF, 0xCC, 0x00));
    EXPECT_EQ(Img.pixelColor(0, 10), ToQColor(DarkenColor(TColor(0x00CCFF), 45)));
    // Disabled: an outline only; the face stays as it was below.
    TFace Disabled;
    Disabled.State = bfsDisabled;
    Img = Paint(Disabled);
    EXPECT_EQ(Img.pixelColor(0, 10), Shadow);
    EXPECT_EQ(Img.pixelColor(30, 12), QColor(Background));
    // Transparent and normal: nothing at all, but the gradient when shadowed.
    TFace Clear;
    Clear.Transparent = true;
    Img = Paint(Clear);
    EXPECT_EQ(CountColor(Img, QColor(Background)), 60 * 24);
    Clear.Shadowed = true;
    Img = Paint(Clear);
    EXPECT_GE(Img.pixelColor(30, 0).red(), 250);
    EXPECT_NE(Img.pixelColor(30, 23), QColor(Background));
    // Round corners keep the pixel below and paint the one inside.
    TFace Round;
    Round.Edge = efRoundRect;
    Img = Paint(Round);
    EXPECT_EQ(Img.pixelColor(0, 0), QColor(Background));
    EXPECT_EQ(Img.pixelColor(1, 1), Shadow);
    EXPECT_EQ(Img.pixelColor(59, 23), QColor(Background));
}

TEST(ButtonFaces, GlyphCellFollowsTheState)
{
    const QImage Glyph = CellGlyph({Qt::red, Qt::gray, Qt::yellow, Qt::blue});
    const std::pair<quint8, QColor> Cases[] = {
        {bfsNormal, Qt::red}, {bfsDisabled, Qt::gray}, {bfsHot, Qt::yellow}, {bfsPressed, Qt::blue}};
    for (const auto& [State, Color] : Cases) {
        TFace F;
        F.State = State;
        F.Glyph = &Glyph;
        F.NumGlyphs = 4;
        F.W = F.H = 18;  // small: a pressed glyph does not move
        const QImage Img = Paint(F);
        // The cell is centred: its square covers 9,9 in every state.
        EXPECT_EQ(Img.pixelColor(9, 9), Color) << int(State);
        EXPECT_EQ(CountColor(Img, QColor(Qt::magenta)), 0) << int(State);
    }
    // A focused normal button shows cell 1 unless there is a fifth cell.
    TFace F;
    F.Glyph = &Glyph;
    F.NumGlyphs = 4;
    F.Focused = true;
    F.W = F.H = 18;
    EXPECT_EQ(Paint(F).pixelColor(9, 9), QColor(Qt::red));
}

TEST(ButtonFaces, CaptionFocusAndDropDown)
{
    TFace F;
    F.Caption = QStringLiteral("&Save");
    QImage Img = Paint(F);
    QRect Ink = kmtest::InkBox([&] {
        QImage Copy = Img.copy(2, 2, 56, 20);
        for (int Y = 0; Y < Copy.height(); ++Y)
            for (int X = 0; X < Copy.width(); ++X)
                if (Copy.pixelColor(X, Y).lightness() > 100)
                    Copy.setPixelColor(X, Y, Qt::white);
        return Copy;
    }());
    ASSERT_FALSE(Ink.isEmpty());
    // Centred within a pixel or two.
    EXPECT_NEAR(Ink.center().x() + 2, 30, 2);
    // Focused: the caption in the text colour and two focus lines in the highlight colour.
    F.Focused = true;
    Img = Paint(F);
    EXPECT_GT(CountNear(Img, QColor(Qt::blue)), 5);
    // The lines lie 1 and 2 pixels above the bottom edge (24, outside the button).
    EXPECT_EQ(Img.pixelColor(30, 24 - 1), ToQColor(clHighlight));
    EXPECT_EQ(Img.pixelColor(30, 24 - 2), ToQColor(clHighlight));
    EXPECT_NE(Img.pixelColor(30, 24 - 3), ToQColor(clHighlight));
    // Disabled: the embossed caption in grey with a white copy.
    TFace Off;
    Off.Caption = QStringLiteral("Save");
    Off.State = bfsDisabled;
    Img = Paint(Off);
    EXPECT_GT(CountNear(Img, ToQColor(clGrayText), 20), 5);
    EXPECT_GT(CountNear(Img, QColor(Qt::white), 60), 2);
    EXPECT_EQ(CountNear(Img, QColor(Qt::black), 60), 0);
    // A drop-down part: the arrow right of the middle, a separator when separate.
    TFace Drop;
    Drop.DropDown = true;
    Drop.Separate = true;
    Img = Paint(Drop);
    EXPECT_EQ(Img.pixelColor(60 - 13 / 2 - 1, 12), ToQColor(clBtnText));
    EXPECT_EQ(Img.pixelColor(60 - 12, 12), ToQColor(clBtnShadow));
}

TEST(ButtonFaces, LongCaptionIsShortenedBesideItsGlyph)
{
    const QImage Glyph = CellGlyph({Qt::red});
    TFace F;
    F.Glyph = &Glyph;
    F.Caption = QStringLiteral("A caption far too long for this button");
    F.W = 70;
    const QImage Img = Paint(F);
    // The glyph stays inside the button, left of the caption.
    int GlyphX = -1;
    for (int X = 0; X < F.W && GlyphX < 0; ++X)
        if (Img.pixelColor(X, 12) == QColor(Qt::red))
            GlyphX = X;
    EXPECT_GE(GlyphX, 2);
    EXPECT_LT(GlyphX, 20);
    // No caption ink runs past the button's inner edge.
    for (int Y = 0; Y < F.H; ++Y)
        EXPECT_NE(Img.pixelColor(F.W - 2, Y), QColor(Qt::black));
}

TEST(ButtonFaces, InplaceButtons)
{
    auto Draw = [](bool Enabled, int Style) {
        QImage Img(17, 17, QImage::Format_RGB32);
        Img.fill(Background);
        QPainter P(&Img);
        DrawInplaceButton(P, Img.rect(), Enabled, false, false, Style);
        return Img;
    };
    // Three black dots for the ellipsis, also when disabled; a grey arrow when disabled.
    for (bool Enabled : {true, false}) {
        const QImage Img = Draw(Enabled, 1);
        EXPECT_EQ(CountColor(Img, QColor(Qt::black), 2), 12) << Enabled;
    }
    EXPECT_GT(CountColor(Draw(true, 0), QColor(Qt::black), 2), 4);
    EXPECT_EQ(CountColor(Draw(false, 0), QColor(Qt::black), 2), 0);
    EXPECT_GT(CountColor(Draw(false, 0), ToQColor(clBtnShadow), 2), 4);
}

// Owner-drawn menu items, drawn onto pictures and probed: the selection colour and frame, the
// separator, disabled and title items, check marks and item pictures, long captions; a popup
// menu drawing through its style; the application style's extension arrow.
#include "kmMenu.h"

#include "kmImageList.h"
#include "kmTestSupport.h"

#include <QActionGroup>
#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>

namespace {

constexpr int W = 200, H = 22;

QImage Draw(QAction& Item, TOwnerDrawState State, const QWidget* Menu)
{
    QImage Img(W, H, QImage::Format_RGB32);
    Img.fill(ToQColor(clMenu));
    QPainter P(&Img);
    P.setFont(QFont(QStringLiteral("Tahoma"), 8));
    TkmMenuActions::AdvancedDrawItem(&Item, P, Img.rect(), State, Menu);
    return Img;
}

int Count(const QImage& Img, const QColor& C, QRect Area = QRect(0, 0, W, H))
{
    int N = 0;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            if (Img.pixelColor(X, Y) == C)
                ++N;
    return N;
}

// Pixels close to C (captions have smoothed edges).
int Near(const QImage& Img, const QColor& C, int Tolerance = 30)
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

TEST(OwnerDrawnMenu, SelectionFrameAndSeparator)
{
    TkmPopupMenu Menu;
    TkmMenuItem* Item = Menu.CreateMenuItem(QStringLiteral("&Open"));
    const QColor Selected = ToQColor(DefaultMenuSelectedColor);
    const QColor Frame = ToQColor(DarkenColor(DefaultMenuSelectedColor, 32));
    QImage Img = Draw(*Item, odSelected, &Menu);
    EXPECT_EQ(Img.pixelColor(100, 10), Selected);
    EXPECT_EQ(Img.pixelColor(0, 10), Frame);
    EXPECT_EQ(Img.pixelColor(W - 1, 10), Frame);
    EXPECT_EQ(Img.pixelColor(100, H - 1), Frame);
    // Caption ink from x = 22 on.
    EXPECT_EQ(Count(Img, QColor(Qt::black), QRect(0, 0, 22, H)), 0);
    EXPECT_GT(Count(Img, ToQColor(clMenuText), QRect(22, 0, 60, H)), 5);
    // Not selected: the menu colour, no frame.
    Img = Draw(*Item, {}, &Menu);
    EXPECT_EQ(Img.pixelColor(0, 10), ToQColor(clMenu));
    // A separator: an etched line from x = 22, never filled or framed even when selected.
    QAction* Sep = Menu.addSeparator();
    Img = Draw(*Sep, odSelected, &Menu);
    EXPECT_EQ(Img.pixelColor(10, H / 2), ToQColor(clMenu));
    EXPECT_EQ(Img.pixelColor(30, H / 2), ToQColor(clBtnShadow));
    EXPECT_EQ(Img.pixelColor(30, H / 2 + 1), ToQColor(clBtnHighlight));
    EXPECT_EQ(Count(Img, Selected), 0);
    // The dotted frame type.
    Menu.Look.SelectedFrameType = msftDotted;
    Img = Draw(*Item, odSelected, &Menu);
    EXPECT_LT(Count(Img, Frame, QRect(0, 0, W, 1)), W - 10);
}

TEST(OwnerDrawnMenu, DisabledTitleAndMarks)
{
    TkmPopupMenu Menu;
    TkmMenuItem* Item = Menu.CreateMenuItem(QStringLiteral("Disabled"));
    Item->setEnabled(false);
    // A selected disabled item: no selection colour, no frame, grey text without white copy.
    QImage Img = Draw(*Item, odSelected, &Menu);
    EXPECT_EQ(Count(Img, ToQColor(DefaultMenuSelectedColor)), 0);
    EXPECT_GT(Near(Img, ToQColor(clBtnShadow)), 5);
    EXPECT_EQ(Near(Img, ToQColor(clBtnHighlight), 10), 0);
    Img = Draw(*Item, {}, &Menu);
    EXPECT_GT(Near(Img, ToQColor(clBtnHighlight), 10), 2);

    TkmMenuItem* Title = Menu.CreateMenuItem(QStringLiteral("Heading"));
    Title->SetTitleItem(true);
    Img = Draw(*Title, odSelected, &Menu);
    EXPECT_GT(Near(Img, ToQColor(clMaroon)), 5);
    EXPECT_EQ(Count(Img, ToQColor(DefaultMenuSelectedColor)), 0);

    // A checked item shows the check mark, a checked radio item the radio mark; an item with
    // an image shows the image instead.
    TkmMenuItem* Check = Menu.CreateMenuItem(QStringLiteral("Check"));
    Check->setCheckable(true);
    Check->setChecked(true);
    const QImage CheckImg = Draw(*Check, {}, &Menu);
    EXPECT_GT(Count(CheckImg, QColor(Qt::black), QRect(1, 3, 16, 16)), 5);
    Check->SetRadioItem(true);
    const QImage RadioImg = Draw(*Check, {}, &Menu);
    EXPECT_NE(CheckImg.copy(0, 0, 20, H), RadioImg.copy(0, 0, 20, H));
    TCustomImageList Images;
    QImage Red(16, 16, QImage::Format_ARGB32);
    Red.fill(Qt::red);
    Images.Add(Red);
    Menu.Look.Images = &Images;
    Check->SetImageIndex(0);
    Img = Draw(*Check, {}, &Menu);
    EXPECT_EQ(Img.pixelColor(9, H / 2), QColor(Qt::red));
}

namespace {
// Whether a pixel is drawn mostly in Ink over Background: the anti-aliased stems of the
// program's face (Tahoma at 8 points) seldom give a pixel of the pen's exact colour.
bool IsMostlyInk(const QColor& P, const QColor& Ink, const QColor& Background)
{
    auto D = [&](const QColor& C) {
        const int R = P.red() - C.red(), G = P.green() - C.green(), B = P.blue() - C.blue();
        return R * R + G * G + B * B;
    };
    return D(Ink) < D(Background);
}
} // namespace

TEST(OwnerDrawnMenu, TwoCellBitmapAndLongCaption)
{
    TkmPopupMenu Menu;
    TkmMenuItem* Item = Menu.CreateMenuItem(QStringLiteral("Picture"));
    QImage Bitmap(32, 16, QImage::Format_RGB32);
    Bitmap.fill(Qt::magenta);
    QPainter(&Bitmap).fillRect(QRect(4, 4, 8, 8), Qt::blue);
    QPainter(&Bitmap).fillRect(QRect(20, 4, 8, 8), Qt::darkGray);
    Item->SetBitmap(Bitmap);
    QImage Img = Draw(*Item, {}, &Menu);
    EXPECT_EQ(Img.pixelColor(9, H / 2), QColor(Qt::blue));
    EXPECT_EQ(Count(Img, QColor(Qt::magenta)), 0);
    Item->setEnabled(false);
    Img = Draw(*Item, {}, &Menu);
    EXPECT_EQ(Img.pixelColor(9, H / 2), QColor(Qt::darkGray));

    // A caption of 200 characters ends in three dots after 127 of them: the ink stops well
    // before the full caption's width would.
    TkmMenuItem* Long = Menu.CreateMenuItem(QString(200, QLatin1Char('i')));
    QImage Wide(2000, H, QImage::Format_RGB32);
    Wide.fill(ToQColor(clMenu));
    QPainter P(&Wide);
    P.setFont(QFont(QStringLiteral("Tahoma"), 8));
    TkmMenuActions::AdvancedDrawItem(Long, P, Wide.rect(), {}, &Menu);
    P.end();
    const int Full = QFontMetrics(QFont(QStringLiteral("Tahoma"), 8)).horizontalAdvance(QString(200, QLatin1Char('i')));
    int Last = 0;
    for (int X = 0; X < Wide.width(); ++X)
        for (int Y = 0; Y < H; ++Y)
            if (IsMostlyInk(Wide.pixelColor(X, Y), ToQColor(clMenuText), ToQColor(clMenu)))
                Last = X;
    EXPECT_LT(Last, 22 + Full * 140 / 200);
    EXPECT_GT(Last, 22 + Full * 120 / 200);
}

TEST(OwnerDrawnMenu, TopLevelItemsOfTheMenuBar)
{
    QWidget Window;
    auto* Bar = new TkmMainMenu(&Window);
    TkmMenuItem* File = Bar->CreateMenuItem(QStringLiteral("&File"));
    QImage Open = Draw(*File, odSelected, Bar);
    EXPECT_EQ(Open.pixelColor(150, 10), ToQColor(Bar->Look.HighlightColor));
    QImage Hot = Draw(*File, odHotLight, Bar);
    EXPECT_EQ(Hot.pixelColor(150, 10), ToQColor(Bar->Look.SelectedColor));
    // Centred caption, no picture column.
    int First = W, Last = 0;
    for (int X = 0; X < W; ++X)
        for (int Y = 2; Y < H - 2; ++Y)
            if (Hot.pixelColor(X, Y).lightness() < 100) {
                First = std::min(First, X);
                Last = std::max(Last, X);
            }
    EXPECT_NEAR((First + Last) / 2, W / 2, 3);
}

TEST(OwnerDrawnMenu, PopupMenuPaintsItsItems)
{
    TkmPopupMenu Menu;
    Menu.CreateMenuItem(QStringLiteral("First"));
    TkmMenuItem* Second = Menu.CreateMenuItem(QStringLiteral("Second"));
    Second->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    Menu.Popup(100, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
    Menu.setActiveAction(Second);
    const QImage Img = Menu.grab().toImage();
    const QRect R = Menu.actionGeometry(Second);
    EXPECT_EQ(Img.pixelColor(R.center().x(), R.top() + 2), ToQColor(DefaultMenuSelectedColor));
    // The shortcut's key box at the right.
    EXPECT_GT(Count(Img, ToQColor(MenuShortCutBoxColor), QRect(R.right() - 60, R.top(), 60, R.height())), 10);
    Menu.hide();
}

// The application style draws the extension arrow of a menu bar too narrow for its items, in
// both directions and at any size, and is installed once.
TEST(AppStyle, MenuBarExtensionArrowIsDrawn)
{
    const QString Before = QApplication::style()->name();
    InstallAppStyle();
    auto* Style = qobject_cast<TkmAppStyle*>(QApplication::style());
    ASSERT_NE(Style, nullptr);
    InstallAppStyle();
    EXPECT_EQ(QApplication::style(), Style);

    QWidget Window;
    Window.resize(120, 60);
    auto* Bar = new TkmMainMenu(&Window);
    for (const char* Caption : {"Report", "Repository", "View", "Tools", "Options", "Help"})
        Bar->CreateMenuItem(QString::fromLatin1(Caption));
    Bar->setGeometry(0, 0, 120, Bar->sizeHint().height());
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    auto* Extension = Bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(Extension, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([Extension] { return Extension->isVisible(); }, 2000));
    ASSERT_FALSE(Extension->icon().isNull());

    auto Ink = [](const QImage& Img) {
        int N = 0;
        for (int Y = 0; Y < Img.height(); ++Y)
            for (int X = 0; X < Img.width(); ++X)
                N += qAlpha(Img.pixel(X, Y)) > 128;
        return N;
    };
    const QImage Small = Extension->icon().pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage Large = Extension->icon().pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(Ink(Small), 8);
    EXPECT_GT(Ink(Large), 2 * Ink(Small));
    // Right to left points the other way: the mirror image of left to right.
    QStyleOption Rtl;
    Rtl.direction = Qt::RightToLeft;
    const QImage Mirror = Style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &Rtl)
                              .pixmap(QSize(16, 16))
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32)
                              .mirrored(true, false);
    int Different = 0;
    for (int Y = 0; Y < 16; ++Y)
        for (int X = 0; X < 16; ++X)
            Different += std::abs(qAlpha(Mirror.pixel(X, Y)) - qAlpha(Small.pixel(X, Y))) > 64;
    EXPECT_LE(Different, 2);
    QApplication::setStyle(Before);
}

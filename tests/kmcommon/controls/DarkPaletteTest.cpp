// The owner-drawn menus and button faces under a dark Fusion palette, as users of a dark desktop
// meet them: pixel probes measure the contrast between each caption and what lies under it
// (menu item, highlighted item, title item, shortcut box, push button, soft and popup button),
// and a popup menu shows its frame and the arrow of an item with a sub-menu. The probes run
// on the widgets' own pictures and, in a child under xvfb-run, on real windows of an X server.
#include "KMButton.h"
#include "kmMenu.h"

#include "kmTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <optional>

namespace {

// Fusion with the palette a dark desktop gives: the 3D shades derived from a dark button colour,
// light text, a blue selection. The application's style and palette come back afterwards.
class TDarkFusion {
public:
    TDarkFusion() : FStyle(QApplication::style()->name()), FPalette(QApplication::palette())
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette P(QColor(53, 53, 53), QColor(53, 53, 53));
        P.setColor(QPalette::Base, QColor(35, 35, 35));
        P.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
        P.setColor(QPalette::ToolTipBase, QColor(25, 25, 25));
        P.setColor(QPalette::ToolTipText, Qt::white);
        P.setColor(QPalette::Highlight, QColor(42, 130, 218));
        P.setColor(QPalette::HighlightedText, QColor(35, 35, 35));
        P.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
        P.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
        P.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
        QApplication::setPalette(P);
    }
    ~TDarkFusion()
    {
        QApplication::setStyle(QStyleFactory::create(FStyle));
        QApplication::setPalette(FPalette);
    }
    TDarkFusion(const TDarkFusion&) = delete;
    TDarkFusion& operator=(const TDarkFusion&) = delete;

private:
    QString FStyle;
    QPalette FPalette;
};

// The strongest contrast between a pixel of Area and the background of its row: Back when
// given, else the row's leftmost pixel. A caption in a readable colour gives at least 4.5
// (its stroke pixels carry the text colour itself); one in the wrong colour stays far below.
double InkContrast(const QImage& Img, const QRect& Area, std::optional<QColor> Back = std::nullopt)
{
    double Best = 1;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y) {
        const QColor B = Back ? *Back : Img.pixelColor(Area.left(), Y);
        for (int X = Area.left(); X <= Area.right(); ++X)
            Best = std::max(Best, kmGdiColor::ContrastRatio(Img.pixelColor(X, Y), B));
    }
    return Best;
}

// Pixels of Area that stand out from Back by a contrast of 3 or more.
int InkPixels(const QImage& Img, const QRect& Area, const QColor& Back)
{
    int N = 0;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            N += kmGdiColor::ContrastRatio(Img.pixelColor(X, Y), Back) >= 3 ? 1 : 0;
    return N;
}

// The bounding box of the pixels of one colour inside Area.
QRect ColorBox(const QImage& Img, const QRect& Area, const QColor& C)
{
    QRect Box;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            if (Img.pixelColor(X, Y) == C)
                Box |= QRect(X, Y, 1, 1);
    return Box;
}

// A picture of a shown widget: from the screen on a real X server, else its own rendering.
QImage Picture(QWidget& W)
{
    QCoreApplication::processEvents();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Shown and painted: what the window drew went to the X server before the grab's request
        // (one connection, in order).
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&W));
        QCoreApplication::processEvents();
        return W.screen()->grabWindow(W.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    return W.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Keep(const QImage& Img, const char* Name)
{
    const QString Dir = qEnvironmentVariable("KM_SHOTS_DIR");
    if (!Dir.isEmpty())
        Img.save(QDir(Dir).filePath(QLatin1String(Name)));
}

void ProbeMenu()
{
    TkmPopupMenu Menu;
    auto* Title = new TkmMenuItem(QStringLiteral("Tables"), &Menu);
    Title->SetTitleItem(true);
    Menu.addAction(Title);
    TkmMenuItem* Open = Menu.CreateMenuItem(QStringLiteral("&Open"));
    TkmMenuItem* Save = Menu.CreateMenuItem(QStringLiteral("&Save"));
    Save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    TkmMenuItem* Recent = Menu.CreateMenuItem(QStringLiteral("&Recent"));
    Recent->Add(new TkmMenuItem(QStringLiteral("orders.kmr")));
    Menu.Popup(100, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
    Menu.setActiveAction(Save);
    const QImage Img = Picture(Menu);
    Keep(Img, "dark-menu.png");
    ASSERT_FALSE(Img.isNull());
    const QColor MenuBack = ToQColor(clMenu);

    struct TProbe {
        const char* What;
        QAction* Item;
    };
    for (const TProbe& P : {TProbe{"menu item", Open}, TProbe{"highlighted item", Save}, TProbe{"title item", Title}}) {
        SCOPED_TRACE(P.What);
        const QRect R = Menu.actionGeometry(P.Item);
        // The caption's part of the item, inside the selection frame, left of any shortcut box.
        const QRect Caption(R.left() + 22, R.top() + 1, R.width() / 2 - 22, R.height() - 2);
        EXPECT_GE(InkContrast(Img, P.Item == Title ? R.adjusted(1, 1, -1, -1) : Caption), 4.5);
    }
    {
        SCOPED_TRACE("shortcut box");
        const QRect R = Menu.actionGeometry(Save);
        const QColor Box = ToQColor(MenuShortCutBoxColor);
        const QRect Inside = ColorBox(Img, QRect(R.center().x(), R.top(), R.width() / 2, R.height()), Box);
        ASSERT_FALSE(Inside.isEmpty()) << "the shortcut box is drawn";
        EXPECT_GE(InkContrast(Img, Inside.adjusted(2, 2, -2, -2), Box), 4.5);
    }
    {
        SCOPED_TRACE("frame and sub-menu arrow");
        const int W = Img.width(), H = Img.height();
        for (const QPoint Edge : {QPoint(0, H / 2), QPoint(W - 1, H / 2), QPoint(W / 2, 0), QPoint(W / 2, H - 1)})
            EXPECT_GE(kmGdiColor::ContrastRatio(Img.pixelColor(Edge), MenuBack), 1.2)
                << "the menu's edge at " << Edge.x() << "," << Edge.y() << " is framed";
        const QRect R = Menu.actionGeometry(Recent);
        const QRect ArrowArea(R.right() - 14, R.top() + 2, 12, R.height() - 4);
        EXPECT_GE(InkPixels(Img, ArrowArea, MenuBack), 6) << "the item with a sub-menu shows its arrow";
        const QRect O = Menu.actionGeometry(Open);
        EXPECT_EQ(InkPixels(Img, QRect(O.right() - 14, O.top() + 2, 12, O.height() - 4), MenuBack), 0)
            << "an item without one shows none";
    }
    Menu.hide();
}

void ProbeButtons()
{
    QWidget Form;
    Form.setGeometry(40, 40, 340, 60);
    auto* Push = new TKMButton(&Form);
    Push->setGeometry(10, 10, 92, 26);
    Push->setText(QStringLiteral("Cancel"));
    // The look the windows' skinning gives their buttons.
    Push->SetDoFocusText(true);
    Push->SetFocusedTextColor(clBlue);
    auto* Soft = new TkmSoftButton(&Form);
    Soft->setGeometry(110, 10, 92, 26);
    Soft->SetCaption(QStringLiteral("Columns"));
    auto* Popup = new TkmPopupButton(&Form);
    Popup->setGeometry(210, 10, 92, 26);
    Popup->SetCaption(QStringLiteral("Tools"));
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    for (const bool Focus : {false, true}) {
        if (Focus) {
            QApplication::setActiveWindow(&Form);
            Push->setFocus();
        }
        const QImage Img = Picture(Form);
        Keep(Img, Focus ? "dark-buttons-focused.png" : "dark-buttons.png");
        ASSERT_FALSE(Img.isNull());
        for (QWidget* B : std::initializer_list<QWidget*>{Push, Soft, Popup}) {
            SCOPED_TRACE(std::string(B->metaObject()->className()) + (Focus ? " focused" : ""));
            const QRect G = B->geometry();
            // Three rows through the caption's middle, from just inside the face's frame to the
            // drop-down part; each row's background is its leftmost face pixel.
            const int Mid = G.center().y();
            const QRect Rows(G.left() + 3, Mid - 1, G.width() - 3 - 16, 3);
            EXPECT_GE(InkContrast(Img, Rows), 4.5);
        }
        if (Focus && !Push->hasFocus())
            ADD_FAILURE() << "the push button did not take the focus";
    }
}

} // namespace

TEST(DarkPalette, MenusAndButtonFacesStayReadable)
{
    TDarkFusion Dark;
    ProbeMenu();
    ProbeButtons();
}

KM_CHILD_TEST(DarkPalette, RealWindows)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TDarkFusion Dark;
    ProbeMenu();
    ProbeButtons();
}

TEST(DarkPalette, MenusAndButtonFacesStayReadableInRealWindows)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("xvfb-run")), "xvfb-run is not installed (package xvfb)");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DarkPalette", "RealWindows");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// The same controls in real windows on an X server: the test program runs itself under
// xvfb-run, where a child test shows a message box, buttons and a menu, takes pictures of the
// screen and probes them. KM_SHOTS_DIR names a folder for the pictures, to look at.
#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMListBox.h"
#include "Prompt.h"
#include "kmMenu.h"
#include "kmSQLSynEdit.h"
#include "kmSynHighlighterSQL.h"

#include "kmTestSupport.h"

#include <QDir>
#include <QScreen>
#include <QTest>

namespace {

QImage ScreenShot(QWidget& W)
{
    // Shown and painted: what the window drew went to the X server before the grab's request
    // (one connection, in order).
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&W));
    QCoreApplication::processEvents();
    return W.screen()->grabWindow(W.winId()).toImage();
}

void Keep(const QImage& Img, const char* Name)
{
    const QString Dir = qEnvironmentVariable("KM_SHOTS_DIR");
    if (!Dir.isEmpty())
        Img.save(QDir(Dir).filePath(QLatin1String(Name)));
}

} // namespace

KM_CHILD_TEST(XvfbWindows, Shown)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Buttons in each state.
    QWidget Form;
    Form.setGeometry(20, 20, 420, 120);
    auto* Normal = new TKMButton(&Form);
    Normal->setGeometry(10, 10, 92, 26);
    Normal->setText(QStringLiteral("&Normal"));
    auto* Off = new TKMButton(&Form);
    Off->setGeometry(110, 10, 92, 26);
    Off->setText(QStringLiteral("Disabled"));
    Off->setEnabled(false);
    auto* Down = new TKMButton(&Form);
    Down->setGeometry(210, 10, 92, 26);
    Down->setText(QStringLiteral("Down"));
    Down->setDown(true);
    auto* Soft = new TkmPopupButton(&Form);
    Soft->setGeometry(310, 10, 60, 26);
    Soft->SetCaption(QStringLiteral("Tools"));
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    const QImage Shot = ScreenShot(Form);
    Keep(Shot, "buttons.png");
    ASSERT_FALSE(Shot.isNull());
    EXPECT_EQ(Shot.pixelColor(10, 23), ToQColor(cl3DDkShadow));
    EXPECT_EQ(Shot.pixelColor(110, 23), ToQColor(clBtnShadow));
    EXPECT_NE(Shot.pixelColor(210, 23), Shot.pixelColor(10, 23));
    EXPECT_EQ(Shot.pixelColor(310 + 60 - 13 / 2 - 1, 10 + 13), ToQColor(clBtnText));

    // A message box on the screen: the text and the buttons inside the window.
    TPromptScript Script;
    Script.Handle([](TPromptFrm& Box) {
        Box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
        const QImage Img = ScreenShot(Box);
        Keep(Img, "prompt.png");
        const QRect Yes = Box.YesBtn->geometry();
        EXPECT_EQ(Img.pixelColor(Yes.left(), Yes.center().y()), ToQColor(cl3DDkShadow));
        Box.NoBtn->click();
    });
    EXPECT_EQ(ShowPrompt(QStringLiteral("Зберегти зміни у звіті «Продажі»?\r\nThe report has changed since it was "
                                        "opened.|Kestrimund"),
                         MB_YESNOCANCEL, MB_ICONQUESTION, 0, QStringLiteral("params")),
              IDNO);

    // A popup menu with a selected item.
    TkmPopupMenu Menu;
    Menu.CreateMenuItem(QStringLiteral("&Open"));
    TkmMenuItem* Save = Menu.CreateMenuItem(QStringLiteral("&Save"));
    Save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    Menu.addSeparator();
    Menu.CreateMenuItem(QStringLiteral("E&xit"))->setEnabled(false);
    Menu.Popup(100, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
    Menu.setActiveAction(Save);
    const QImage MenuShot = ScreenShot(Menu);
    Keep(MenuShot, "menu.png");
    const QRect R = Menu.actionGeometry(Save);
    EXPECT_EQ(MenuShot.pixelColor(R.center().x(), R.top() + 2), ToQColor(DefaultMenuSelectedColor));
    Menu.hide();

    // The SQL editor with its highlighter beside a list box and a colour combo box: the
    // keyword, the string and the comment are drawn in other colours than the plain name.
    QWidget Editors;
    Editors.setGeometry(20, 20, 640, 220);
    auto* Sql = new TSQLEdit(&Editors);
    Sql->setGeometry(0, 0, 400, 220);
    Sql->SetHighlighter(new TSynSQLSyn(Sql));
    Sql->SetText(QStringLiteral("SELECT name, 'text' -- note\nFROM customers\nWHERE id = 42;\n"));
    auto* List = new TKMListBox(&Editors);
    List->setGeometry(410, 0, 220, 120);
    for (const char* Item : {"customers", "orders", "order_lines", "products"})
        List->AddItem(QLatin1String(Item));
    List->SetItemIndex(1);
    auto* Colors = new TKMColorCombo(&Editors);
    Colors->setGeometry(410, 130, 220, 24);
    Editors.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editors));
    const QImage EditorsShot = ScreenShot(Editors);
    Keep(EditorsShot, "editors.png");
    ASSERT_FALSE(EditorsShot.isNull());
}

TEST(XvfbWindows, ControlsInRealWindows)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("xvfb-run")), "xvfb-run is not installed (package xvfb)");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("XvfbWindows", "Shown");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

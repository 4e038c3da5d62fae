// The helper that presses window commands as a user: it presses what a user can reach and fails
// the test, pressing nothing, where the user could not.
#include "kmUserPath.h"

#include "KMButton.h"
#include "kmMenu.h"

#include <QMainWindow>
#include <QMenuBar>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// The window that each test builds afresh: File > Open and File > Export > PDF in the menu bar,
// Copy in a popup menu, and a button, with one counter for each of the four commands. The handlers
// capture this, so the object has to stay where it was built.
struct TWindow {
    QMainWindow Window;
    TkmMainMenu* Bar = nullptr;
    TkmMenuItem* NFile = nullptr;
    TkmMenuItem* NOpen = nullptr;
    TkmMenuItem* NExport = nullptr;
    TkmMenuItem* NPDF = nullptr;
    TkmPopupMenu* Popup = nullptr;
    TkmMenuItem* NCopy = nullptr;
    TkmSoftButton* Btn = nullptr;
    int Opened = 0, Exported = 0, Copied = 0, Clicked = 0;

    TWindow()
    {
        Window.setObjectName(QStringLiteral("Window"));
        Bar = new TkmMainMenu(&Window);
        Window.setMenuBar(Bar);
        NFile = Bar->CreateMenuItem(QStringLiteral("File"));
        // The tests ask for commands by object name, such as NOpen or Btn, and not by the caption,
        // so a renamed object breaks them while a new caption does not.
        NFile->setObjectName(QStringLiteral("NFile"));
        Bar->addAction(NFile);
        NOpen = NewMenuItem(NFile, "NOpen", "Open");
        NExport = NewMenuItem(NFile, "NExport", "Export");
        NPDF = NewMenuItem(NExport, "NPDF", "PDF");
        QObject::connect(NOpen, &QAction::triggered, [this] { ++Opened; });
        QObject::connect(NPDF, &QAction::triggered, [this] { ++Exported; });
        Popup = new TkmPopupMenu(&Window);
        NCopy = Popup->CreateMenuItem(QStringLiteral("Copy"));
        NCopy->setObjectName(QStringLiteral("NCopy"));
        Popup->addAction(NCopy);
        QObject::connect(NCopy, &QAction::triggered, [this] { ++Copied; });
        Btn = new TkmSoftButton(&Window);
        Btn->setObjectName(QStringLiteral("Btn"));
        Btn->setGeometry(10, 40, 24, 24);
        Btn->OnClick = [this](QObject*) { ++Clicked; };
        Window.resize(300, 200);
    }
};

TEST(UserPath, PressesWhatTheUserReaches)
{
    TWindow W;
    W.Window.show();
    // Four different routes: an item of a top menu, one inside a sub-menu, one of a popup menu
    // outside the menu bar, and a button. A count of exactly 1 also rules out a press that fires
    // twice.
    EXPECT_TRUE(kmtest::Press(&W.Window, "NOpen"));
    EXPECT_TRUE(kmtest::Press(&W.Window, "NPDF"));
    EXPECT_TRUE(kmtest::Press(&W.Window, "NCopy"));
    EXPECT_TRUE(kmtest::Press(&W.Window, "Btn"));
    EXPECT_EQ(W.Opened, 1);
    EXPECT_EQ(W.Exported, 1);
    EXPECT_EQ(W.Copied, 1);
    EXPECT_EQ(W.Clicked, 1);
}

// What a menu sets up when it opens counts: an item that its menu enables on opening is pressed.
TEST(UserPath, MenusOpenBeforeTheirItemsAreJudged)
{
    TWindow W;
    W.Window.show();
    // Only the aboutToShow handler enables the item again, so a helper that judged it before
    // opening the menu would refuse the press.
    W.NCopy->setEnabled(false);
    QObject::connect(W.Popup, &QMenu::aboutToShow, [&W] { W.NCopy->setEnabled(true); });
    EXPECT_TRUE(kmtest::Press(&W.Window, "NCopy"));
    EXPECT_EQ(W.Copied, 1);
}

TEST(UserPath, FailsAndPressesNothingWhereTheUserCannot)
{
    struct TCase {
        const char* Name;
        std::function<void(TWindow&)> Setup;
        const char* Command;
        const char* Why;
    };
    // In the two NPDF rows the item itself stays enabled and only a menu above it, one or two
    // levels up, is disabled: the whole path to an item has to be usable.
    const TCase Cases[] = {
        {"disabled item", [](TWindow& W) { W.NOpen->setEnabled(false); }, "NOpen", "disabled"},
        {"hidden item", [](TWindow& W) { W.NOpen->setVisible(false); }, "NOpen", "hidden"},
        {"disabled sub-menu", [](TWindow& W) { W.NExport->setEnabled(false); }, "NPDF", "disabled"},
        {"disabled top menu", [](TWindow& W) { W.NFile->setEnabled(false); }, "NPDF", "disabled"},
        {"disabled button", [](TWindow& W) { W.Btn->setEnabled(false); }, "Btn", "disabled"},
        {"hidden button", [](TWindow& W) { W.Btn->hide(); }, "Btn", "hidden"},
        {"window not shown", [](TWindow& W) { W.Window.hide(); }, "Btn", "not shown"},
        {"no such command", [](TWindow&) {}, "NNothing", "no command"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new window for each row keeps one row's Setup from spoiling the next, and starts the
        // counters at 0.
        TWindow W;
        W.Window.show();
        // Setup has to follow show(), or the row that hides the window would be undone by it.
        C.Setup(W);
        EXPECT_NE(kmtest::WhyNotPressable(&W.Window, QString::fromLatin1(C.Command)).find(C.Why), std::string::npos);
        // The macro catches the failure that Press reports, so this test still passes; it fails if
        // Press reports none or the text lacks "cannot press".
        EXPECT_NONFATAL_FAILURE(kmtest::Press(&W.Window, C.Command), "cannot press");
        // The counters only go up, so a sum of 0 means that no command ran, neither the refused
        // one nor another.
        EXPECT_EQ(W.Opened + W.Exported + W.Copied + W.Clicked, 0);
    }
}

TEST(UserPath, ChoosesFromTheOpenMenuAndTypesKeys)
{
    TWindow W;
    int Found = 0;
    auto* NFind = new QAction(&W.Window);
    NFind->setObjectName(QStringLiteral("NFind"));
    NFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The action sits in no menu; adding it to the window is what makes its shortcut work there.
    W.Window.addAction(NFind);
    QObject::connect(NFind, &QAction::triggered, [&Found] { ++Found; });
    // This replaces the handler that counts clicks. popup() returns at once, where exec() would
    // wait for the menu to close, so Press comes back with the menu still open.
    W.Btn->OnClick = [&W](QObject*) { W.Popup->popup(W.Window.mapToGlobal(QPoint(10, 70))); };
    W.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W.Window));
    ASSERT_TRUE(kmtest::Press(&W.Window, "Btn"));
    ASSERT_TRUE(kmtest::OpenPopupMenu() != nullptr);
    EXPECT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NCopy")));
    EXPECT_EQ(W.Copied, 1);
    // Choosing closes the menu, which is why the same choice made again finds no menu.
    EXPECT_EQ(kmtest::OpenPopupMenu(), nullptr);
    EXPECT_NONFATAL_FAILURE(kmtest::ChooseFromOpenMenu(QStringLiteral("NCopy")), "no menu is open");
    // A right click opens the context menu; an item of its sub-menu is chosen through it.
    auto* NMore = W.Popup->CreateMenuItem(QStringLiteral("More"));
    NMore->setObjectName(QStringLiteral("NMore"));
    TkmMenuItem* NDeep = NewMenuItem(NMore, "NDeep", "Deep");
    int Deep = 0;
    QObject::connect(NDeep, &QAction::triggered, [&Deep] { ++Deep; });
    // With this policy Qt emits customContextMenuRequested on a right click; its point is in the
    // widget's coordinates, hence mapToGlobal before the popup.
    W.Window.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&W.Window, &QWidget::customContextMenuRequested,
                     [&W](const QPoint& P) { W.Popup->popup(W.Window.mapToGlobal(P)); });
    ASSERT_TRUE(kmtest::OpenContextMenu(&W.Window));
    EXPECT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NDeep")));
    EXPECT_EQ(Deep, 1);
    ASSERT_TRUE(kmtest::OpenContextMenu(&W.Window));
    // Disabled while the menu is already open: the path is judged when the item is chosen. NDeep
    // itself stays enabled, and the message names the sub-menu that blocks it.
    NMore->setEnabled(false);
    EXPECT_NONFATAL_FAILURE(kmtest::ChooseFromOpenMenu(QStringLiteral("NDeep")), "'NMore' is disabled");
    EXPECT_EQ(Deep, 1);
    EXPECT_TRUE(kmtest::PressKey(&W.Window, QKeySequence(Qt::CTRL | Qt::Key_F)));
    EXPECT_EQ(Found, 1);
    // An empty reason means that the command can be pressed, here an action that only the window
    // holds.
    EXPECT_TRUE(kmtest::WhyNotPressable(&W.Window, QStringLiteral("NFind")).empty());
    NFind->setEnabled(false);
    EXPECT_NONFATAL_FAILURE(kmtest::Press(&W.Window, "NFind"), "disabled");
    EXPECT_EQ(Found, 1);
}

} // namespace

#pragma once
// Pressing a window's commands the way a user reaches them. A test names a menu item, a tool
// button or a key of a window; the helpers fail the test when the user could not press it now
// (the window is not shown, the command or a menu on its way is hidden or disabled) and only
// then press it: a button by a mouse click on it, a menu item after opening every menu on its
// way (so that what a menu sets up when it opens has run), a key through the window's shortcut
// handling. Calling a handler directly tests its logic only; these helpers test the command.
//
//   KM_PRESS(Window, "SaveBtn");              // fails and returns from the test when unreachable
//   EXPECT_TRUE(kmtest::Press(Window, "NPDF")); // the same, as a value
//   KM_PRESS_KEY(Window, QKeySequence(Qt::CTRL | Qt::Key_F));
//   kmtest::OpenContextMenu(PageImage);         // a right click; then
//   kmtest::ChooseFromOpenMenu("NXLSX");        // an item of the open menu or of its sub-menus
// A popup menu made without a parent is reached only once it is open (a right click, a
// drop-down button): press what opens it, then choose from the open menu.
#include <QAbstractButton>
#include <QAction>
#include <QHash>
#include <QSet>
#include <QContextMenuEvent>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace kmtest {

namespace userpath_detail {

inline std::string Name(const QObject* O)
{
    return O ? O->objectName().toStdString() : std::string("(none)");
}

// A name between single quotes, built by appending (a literal put before a temporary string
// makes GCC 12 warn falsely about overlapping copies).
inline std::string Quoted(const std::string& S)
{
    std::string R;
    R.reserve(S.size() + 2);
    R += '\'';
    R += S;
    R += '\'';
    return R;
}

// The commands of a window: its children, the actions of its widgets, the sub-menus of its menu
// items (which have no parent of their own) and any popup menu open now; each menu with the item
// that opens it.
struct TCommands {
    QList<QObject*> Objects;
    QHash<const QMenu*, QAction*> Opener;

    explicit TCommands(QWidget* Window)
    {
        QSet<QObject*> Seen;
        QList<QObject*> Queue{Window};
        for (QWidget* Top : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(Top) && Top->isVisible())
                Queue.append(Top);
        while (!Queue.isEmpty()) {
            QObject* O = Queue.takeFirst();
            if (!O || Seen.contains(O))
                continue;
            Seen.insert(O);
            Objects.append(O);
            for (QObject* C : O->children())
                Queue.append(C);
            if (auto* W = qobject_cast<QWidget*>(O))
                for (QAction* A : W->actions())
                    Queue.append(A);
            if (auto* A = qobject_cast<QAction*>(O))
                if (QMenu* M = A->menu()) {
                    // A menu's own action opens it only where it was put into a bar or menu.
                    if (!A->associatedObjects().isEmpty())
                        Opener.insert(M, A);
                    Queue.append(M);
                }
        }
    }
    QObject* Find(const QString& Name) const
    {
        for (QObject* O : Objects)
            if (O->objectName() == Name && (qobject_cast<QAction*>(O) || qobject_cast<QWidget*>(O)))
                return O;
        return nullptr;
    }
};

// The menus an action is shown in.
inline QList<QMenu*> MenusOf(const QAction* A)
{
    QList<QMenu*> Result;
    for (QObject* O : A->associatedObjects())
        if (auto* M = qobject_cast<QMenu*>(O))
            Result.append(M);
    return Result;
}

inline bool InMenuBar(const QAction* A)
{
    for (QObject* O : A->associatedObjects())
        if (auto* B = qobject_cast<QMenuBar*>(O))
            if (B->isVisible())
                return true;
    return false;
}

// Why the user cannot reach the action through its menus (empty when one way is open); the
// menus on that way are put into Chain, top first.
// Without Judge only the way is looked for, whatever the state of its items.
inline std::string MenuWay(const TCommands& Index, const QAction* A, QWidget* Window, QList<QMenu*>& Chain,
                           bool Judge = true, int Depth = 0)
{
    if (Depth > 10)
        return "menus nest too deep";
    if (Judge && !A->isVisible())
        return userpath_detail::Quoted(Name(A)) + " is hidden";
    if (Judge && !A->isEnabled())
        return userpath_detail::Quoted(Name(A)) + " is disabled";
    if (InMenuBar(A))
        return {};
    std::string Why = userpath_detail::Quoted(Name(A)) + " is in no menu of the window";
    for (QMenu* M : MenusOf(A)) {
        QAction* Up = Index.Opener.value(M);
        if (!Up) {
            // A popup (context or drop-down) menu: of this window, or open now.
            QWidget* Owner = M->parentWidget() ? M->parentWidget()->window() : nullptr;
            if (M->isVisible() || Owner == Window || !Owner) {
                Chain.prepend(M);
                return {};
            }
            Why = userpath_detail::Quoted(Name(A)) + " is in a popup menu of another window";
            continue;
        }
        QList<QMenu*> Sub;
        const std::string UpWhy = MenuWay(Index, Up, Window, Sub, Judge, Depth + 1);
        if (UpWhy.empty()) {
            Sub.append(M);
            Chain = Sub + Chain;
            return {};
        }
        Why = UpWhy;
    }
    return Why;
}

inline void Opening(QMenu* M)
{
    // What the program does when the user opens the menu.
    QMetaObject::invokeMethod(M, "aboutToShow", Qt::DirectConnection);
}

} // namespace userpath_detail

// Why the user cannot press the command Name of Window now; empty when they can.
inline std::string WhyNotPressable(QWidget* Window, const QString& Name)
{
    if (!Window)
        return "no window";
    if (!Window->isVisible())
        return "the window '" + userpath_detail::Name(Window) + "' is not shown";
    const userpath_detail::TCommands Index(Window);
    QObject* O = Index.Find(Name);
    if (!O)
        return "the window has no command '" + Name.toStdString() + "'";
    if (auto* W = qobject_cast<QWidget*>(O)) {
        if (!W->isVisible())
            return userpath_detail::Quoted(Name.toStdString()) + " is hidden";
        if (!W->isEnabled())
            return userpath_detail::Quoted(Name.toStdString()) + " is disabled";
        return {};
    }
    auto* A = qobject_cast<QAction*>(O);
    // The menus on the way run what they do on opening before the item is judged.
    QList<QMenu*> Chain;
    userpath_detail::MenuWay(Index, A, Window, Chain, false);
    for (QMenu* M : Chain)
        userpath_detail::Opening(M);
    Chain.clear();
    const std::string Why = userpath_detail::MenuWay(Index, A, Window, Chain);
    if (!Why.empty() && !A->shortcut().isEmpty() && A->isEnabled() && A->isVisible()
        && A->associatedObjects().contains(Window))
        return {}; // a key of the window
    return Why;
}

// Presses the command Name of Window as a user would; records a failure (and presses nothing)
// when the user could not. Returns whether it pressed.
inline bool Press(QWidget* Window, const QString& Name)
{
    const std::string Why = WhyNotPressable(Window, Name);
    if (!Why.empty()) {
        ADD_FAILURE() << "cannot press '" << Name.toStdString() << "': " << Why;
        return false;
    }
    QObject* O = userpath_detail::TCommands(Window).Find(Name);
    if (auto* W = qobject_cast<QWidget*>(O)) {
        if (auto* B = qobject_cast<QAbstractButton*>(W))
            B->click();
        else
            QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, W->rect().center());
    } else if (auto* A = qobject_cast<QAction*>(O)) {
        QPointer<QAction> Guard(A);
        for (QMenu* M : userpath_detail::MenusOf(A))
            if (M->isVisible())
                M->hide();
        A->trigger();
    }
    QApplication::processEvents();
    return true;
}
inline bool Press(QWidget* Window, const char* Name) { return Press(Window, QString::fromLatin1(Name)); }

// Presses the drop-down part of a button with a separate arrow (its right end).
inline bool PressDropDown(QWidget* Window, const QString& Name)
{
    const std::string Why = WhyNotPressable(Window, Name);
    auto* W = Window ? Window->findChild<QWidget*>(Name) : nullptr;
    if (!Why.empty() || !W) {
        ADD_FAILURE() << "cannot press the drop-down of '" << Name.toStdString() << "': "
                      << (Why.empty() ? std::string("not a button") : Why);
        return false;
    }
    QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, QPoint(W->width() - 3, W->height() / 2));
    QApplication::processEvents();
    return true;
}

// The popup menu that is open now (a drop-down or context menu), or null.
inline QMenu* OpenPopupMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Chooses the item Name of the popup menu that is open now, or of one of its sub-menus (each
// menu on the way enabled and visible, as the user opens them), by a click on it.
inline bool ChooseFromOpenMenu(const QString& Name)
{
    QMenu* M = OpenPopupMenu();
    if (!M) {
        ADD_FAILURE() << "no menu is open to choose '" << Name.toStdString() << "' from";
        return false;
    }
    // The way from the open menu to the item: the sub-menu items to open, then the item.
    std::function<bool(QMenu*, QList<QAction*>&)> Search = [&](QMenu* In, QList<QAction*>& Way) {
        userpath_detail::Opening(In);
        for (QAction* A : In->actions()) {
            if (A->objectName() == Name) {
                Way.append(A);
                return true;
            }
            if (A->menu() && A->menu() != In) {
                Way.append(A);
                if (Search(A->menu(), Way))
                    return true;
                Way.removeLast();
            }
        }
        return false;
    };
    QList<QAction*> Way;
    if (!Search(M, Way)) {
        ADD_FAILURE() << "the open menu has no item '" << Name.toStdString() << "'";
        M->hide();
        return false;
    }
    for (QAction* A : Way)
        if (!A->isVisible() || !A->isEnabled()) {
            ADD_FAILURE() << "cannot choose '" << Name.toStdString() << "': '" << userpath_detail::Name(A)
                          << "' is " << (A->isVisible() ? "disabled" : "hidden");
            M->hide();
            return false;
        }
    QAction* Found = Way.last();
    if (Way.size() == 1) {
        QTest::mouseClick(M, Qt::LeftButton, Qt::NoModifier, M->actionGeometry(Found).center());
        QApplication::processEvents();
    }
    if (M->isVisible()) {
        // A sub-menu item, or a platform that took no click: the item as clicked.
        M->hide();
        Found->trigger();
        QApplication::processEvents();
    }
    return true;
}

// Opens the context menu of Widget at Pos (widget coordinates), as a right click does.
inline bool OpenContextMenu(QWidget* Widget, QPoint Pos = QPoint(-1, -1))
{
    if (!Widget || !Widget->isVisible() || !Widget->isEnabled()) {
        ADD_FAILURE() << "cannot right-click '" << userpath_detail::Name(Widget) << "': not shown or disabled";
        return false;
    }
    if (Pos == QPoint(-1, -1))
        Pos = Widget->rect().center();
    QTest::mousePress(Widget, Qt::RightButton, Qt::NoModifier, Pos);
    QTest::mouseRelease(Widget, Qt::RightButton, Qt::NoModifier, Pos);
    if (!OpenPopupMenu()) {
        QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, Widget->mapToGlobal(Pos));
        QApplication::sendEvent(Widget, &Event);
    }
    QApplication::processEvents();
    if (!OpenPopupMenu()) {
        ADD_FAILURE() << "a right click on '" << userpath_detail::Name(Widget) << "' opened no menu";
        return false;
    }
    return true;
}

// Types a key or chord into Window as a user would: to its focused control, through the
// window's shortcuts. Fails when the window is not shown.
inline bool PressKey(QWidget* Window, const QKeySequence& Keys)
{
    if (!Window || !Window->isVisible()) {
        ADD_FAILURE() << "cannot press " << Keys.toString().toStdString() << ": the window is not shown";
        return false;
    }
    Window->activateWindow();
    QApplication::setActiveWindow(Window->window());
    QWidget* Target = QApplication::focusWidget();
    if (!Target || Target->window() != Window->window())
        Target = Window;
    for (int I = 0; I < Keys.count(); ++I) {
        const QKeyCombination C = Keys[I];
        QTest::keyClick(Target, C.key(), C.keyboardModifiers());
    }
    QApplication::processEvents();
    return true;
}

} // namespace kmtest

#define KM_PRESS(Window, Name) ASSERT_TRUE(kmtest::Press((Window), (Name)))
#define KM_PRESS_KEY(Window, Keys) ASSERT_TRUE(kmtest::PressKey((Window), (Keys)))

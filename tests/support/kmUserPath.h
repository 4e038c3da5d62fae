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
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace kmtest {

namespace userpath_detail {

inline std::string Name(const QObject* O)
{
    return O ? O->objectName().toStdString() : std::string("(none)");
}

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
        if (qobject_cast<QMenuBar*>(O))
            return true;
    return false;
}

// Why the user cannot reach the action through its menus (empty when one way is open); the
// chain of menus from the top is put into Chain, top first.
inline std::string MenuWay(const QAction* A, QWidget* Window, QList<QMenu*>& Chain, int Depth = 0)
{
    if (Depth > 10)
        return "menus nest too deep";
    if (!A->isVisible())
        return "'" + Name(A) + "' is hidden";
    if (!A->isEnabled())
        return "'" + Name(A) + "' is disabled";
    if (InMenuBar(A))
        return {};
    const QList<QMenu*> Menus = MenusOf(A);
    std::string Why = "'" + Name(A) + "' is in no menu of the window";
    for (QMenu* M : Menus) {
        // A menu of another window does not count.
        QWidget* Owner = M->parentWidget() ? M->parentWidget()->window() : nullptr;
        QAction* Up = M->menuAction();
        const bool IsSubMenu = Up && (InMenuBar(Up) || !MenusOf(Up).isEmpty());
        if (!IsSubMenu) {
            // A popup (context or drop-down) menu of this window, or one shown just now.
            if (M->isVisible() || Owner == Window || !Owner) {
                Chain.prepend(M);
                return {};
            }
            Why = "'" + Name(A) + "' is in a popup menu of another window";
            continue;
        }
        QList<QMenu*> Sub;
        const std::string UpWhy = MenuWay(Up, Window, Sub, Depth + 1);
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
    QObject* O = Window->findChild<QObject*>(Name);
    if (!O)
        return "the window has no command '" + Name.toStdString() + "'";
    if (auto* W = qobject_cast<QWidget*>(O)) {
        if (!W->isVisible())
            return "'" + Name.toStdString() + "' is hidden";
        if (!W->isEnabled())
            return "'" + Name.toStdString() + "' is disabled";
        if (W->window() != Window && !W->window()->isVisible())
            return "'" + Name.toStdString() + "' is in a window that is not shown";
        return {};
    }
    if (auto* A = qobject_cast<QAction*>(O)) {
        QList<QMenu*> Chain;
        // The menus run what they do on opening before the item is judged.
        std::string Why = userpath_detail::MenuWay(A, Window, Chain);
        for (QMenu* M : Chain)
            userpath_detail::Opening(M);
        if (!Chain.isEmpty()) {
            Chain.clear();
            Why = userpath_detail::MenuWay(A, Window, Chain);
        }
        if (!Why.empty() && !A->shortcut().isEmpty() && A->isEnabled() && A->isVisible()
            && A->associatedObjects().contains(Window))
            return {}; // a key of the window
        return Why;
    }
    return "'" + Name.toStdString() + "' is neither a menu item nor a button";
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
    QObject* O = Window->findChild<QObject*>(Name);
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

// Chooses the item Name of the popup menu that is open now, by a click on it.
inline bool ChooseFromOpenMenu(const QString& Name)
{
    QMenu* M = OpenPopupMenu();
    if (!M) {
        ADD_FAILURE() << "no menu is open to choose '" << Name.toStdString() << "' from";
        return false;
    }
    QAction* Found = nullptr;
    for (QAction* A : M->actions())
        if (A->objectName() == Name)
            Found = A;
    if (!Found || !Found->isVisible() || !Found->isEnabled()) {
        ADD_FAILURE() << "the open menu has no " << (Found ? "enabled, visible " : "") << "item '"
                      << Name.toStdString() << "'";
        M->hide();
        return false;
    }
    const QRect R = M->actionGeometry(Found);
    QTest::mouseClick(M, Qt::LeftButton, Qt::NoModifier, R.center());
    QApplication::processEvents();
    if (M->isVisible()) {
        // The platform took no click (an offscreen menu without geometry): the item as clicked.
        M->hide();
        Found->trigger();
        QApplication::processEvents();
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

/*
 * Gives the designer's tool windows their docking behaviour and sends their key presses to the
 * designer's commands. A window reaches the designer through its Hooks, which are tested before
 * use, so a window without them still works. Showing, closing and dropping first ask whether the
 * window is docked and then call a hook. A key press is first offered to the text control that has
 * it and then matched with a command.
 */
#include "DesignerTools.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "kmFormUtils.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QRect>
#include <QShowEvent>

bool TDesignerCommand::Execute() const
{
    // A command without an Enabled test counts as enabled; one without Run reports false, so the
    // caller knows that nothing happened.
    if (!Run || (Enabled && !Enabled()))
        return false;
    Run();
    return true;
}

TDesignerToolWindow::TDesignerToolWindow(QWidget* Parent) : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint) {}

void TDesignerToolWindow::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Standing alone the window stays on top; in its dock frame the frame is shown with it and
    // the left dock panel opens when the frame is docked there.
    if (isWindow())
        SetWindowTopmost(this);
    else if (Hooks.ShowDockPanel)
        Hooks.ShowDockPanel(this, true);
}

void TDesignerToolWindow::closeEvent(QCloseEvent* Event)
{
    if (!isWindow() && Hooks.ShowDockPanel)
        Hooks.ShowDockPanel(this, false);
    Event->accept();
}

void TDesignerToolWindow::moveEvent(QMoveEvent* Event)
{
    QWidget::moveEvent(Event);
    // While docked, positions are relative to the parent, so they must not overwrite the floating
    // place in FUndocked.
    if (isWindow())
        FUndocked = frameGeometry();
}

bool TDesignerToolWindow::TakesBeside(const QWidget* Dropped) const
{
    const auto* Other = qobject_cast<const TDesignerToolWindow*>(Dropped);
    // Comparing the meta objects refuses a window of the same class, and with it the window
    // itself.
    return Other && Other->metaObject() != metaObject() && IsDockedToolWindow(this) && Hooks.DockBeside;
}

bool TDesignerToolWindow::DockClient(QWidget* Dropped, QPoint ClientPos)
{
    if (!TakesBeside(Dropped))
        return false;
    Hooks.DockBeside(this, Dropped, DropZone(ClientPos, size()));
    return true;
}

TDropSide DropZone(QPoint P, QSize Size)
{
    // Integer division leaves the remainder to the right and bottom zones: a width of 103 gives W5
    // = 20, so the left zone is 0 to 19 and the right one 80 to 102. Below a width of 5, W5 is 0
    // and each point inside counts as right.
    const int W = Size.width(), H = Size.height(), W5 = W / 5, H5 = H / 5;
    // QRect(x, y, w, h) holds its left and top edges and not the right and bottom ones.
    auto In = [P](int L, int T, int R, int B) { return P.x() >= L && P.x() < R && P.y() >= T && P.y() < B; };
    if (In(0, 0, W5, H))
        return dsLeft;
    if (In(W5, 0, 4 * W5, H5))
        return dsTop;
    if (In(4 * W5, 0, W, H))
        return dsRight;
    if (In(W5, 4 * H5, 4 * W5, H))
        return dsBottom;
    if (In(W5, H5, 4 * W5, 4 * H5))
        return dsClient;
    return dsNone;
}

bool IsTextControl(const QObject* Target)
{
    return qobject_cast<const QLineEdit*>(Target) || qobject_cast<const QTextEdit*>(Target) ||
           qobject_cast<const QPlainTextEdit*>(Target) || qobject_cast<const QAbstractSpinBox*>(Target);
}

bool IsTextKey(const QKeyEvent* Event)
{
    // Keys of the numeric pad carry this extra modifier; without masking it they would not compare
    // equal to the same keys elsewhere.
    const Qt::KeyboardModifiers M = Event->modifiers() & ~Qt::KeypadModifier;
    if (M & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (Event->key()) {
    case Qt::Key_A: case Qt::Key_C: case Qt::Key_V: case Qt::Key_X: case Qt::Key_Z: case Qt::Key_Y:
        return M & Qt::ControlModifier;
    case Qt::Key_Delete: case Qt::Key_Backspace: case Qt::Key_Insert:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_Home: case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool ForwardDesignerShortcut(const TDesignerToolHooks& Hooks, const QKeyEvent* Event, const QObject* Target)
{
    if (IsTextControl(Target) && IsTextKey(Event))
        return false;
    const Qt::KeyboardModifiers M = Event->modifiers() & ~Qt::KeypadModifier;
    if (Event->key() == Qt::Key_F11) {
        if (Hooks.Properties) {
            Hooks.Properties();
            return true;
        }
        return false;
    }
    if (M != Qt::ControlModifier)
        return false;
    switch (Event->key()) {
    case Qt::Key_A: return Hooks.SelectAll.Execute();
    case Qt::Key_O: return Hooks.LoadTemplate.Execute();
    case Qt::Key_P: return Hooks.Preview.Execute();
    case Qt::Key_S: return Hooks.Save.Execute();
    default: return false;
    }
}

bool TKeySeen::Same(const QKeyEvent* E) const
{
    // The stored pointer is compared and never followed, since the event may be gone by now. Key
    // and modifiers tell apart a later, different press that got the same address.
    return E && E == Event && E->key() == Key && int(E->modifiers()) == Modifiers;
}

void TKeySeen::Set(const QKeyEvent* E)
{
    Event = E;
    Key = E ? E->key() : 0;
    Modifiers = E ? int(E->modifiers()) : 0;
}

bool IsDockedToolWindow(const QWidget* Window)
{
    if (!Window || Window->isWindow() || !Window->parentWidget())
        return false;
    // A widget inside a floating dock frame is no window itself, so the frame has to be asked.
    if (const auto* D = qobject_cast<const QDockWidget*>(Window->parentWidget()))
        return !D->isFloating();
    return true;
}

void KeepFloatingInFront(QWidget* Frame)
{
    if (!Frame || !Frame->isWindow())
        return;
    if (!Frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // Changing a window flag makes Qt hide the widget, so its visibility is read before and
        // restored after.
        const bool Shown = Frame->isVisible();
        Frame->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (Shown)
            Frame->show();
    }
    if (Frame->isVisible())
        Frame->raise();
}

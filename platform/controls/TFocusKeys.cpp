/*
 * Sorts Tab keys by their modifiers and walks the focus chain on behalf of widgets that use Tab
 * themselves. TabKeyOf names the key, and MoveFocusFrom carries out the leaving.
 */
#include "TFocusKeys.h"

#include <QKeyEvent>
#include <QWidget>

TTabKey TabKeyOf(const QKeyEvent& Event)
{
    const Qt::KeyboardModifiers Mods = Event.modifiers();
    if (Mods & (Qt::AltModifier | Qt::MetaModifier))
        return TTabKey::None;
    // Shift+Tab may arrive as Backtab or as Tab with Shift held; both count as backwards.
    const bool Back = Event.key() == Qt::Key_Backtab || (Event.key() == Qt::Key_Tab && (Mods & Qt::ShiftModifier));
    if (!Back && Event.key() != Qt::Key_Tab)
        return TTabKey::None;
    if (Mods & Qt::ControlModifier)
        return Back ? TTabKey::LeavePrevious : TTabKey::LeaveNext;
    return Back ? TTabKey::Previous : TTabKey::Next;
}

bool MoveFocusFrom(QWidget& Widget, bool Next)
{
    QWidget* Window = Widget.window();
    auto Takes = [&](QWidget* W) {
        // Widgets inside Widget are passed over; otherwise the focus could go from a grid to its
        // own editor.
        return W->window() == Window && (W->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !W->focusProxy() &&
               W->isVisibleTo(Window) && W->isEnabled() && W != &Widget && !Widget.isAncestorOf(W);
    };
    QWidget* W = &Widget;
    for (;;) {
        W = Next ? W->nextInFocusChain() : W->previousInFocusChain();
        // The chain is a ring, so being back at Widget means that no other widget takes the focus.
        if (!W || W == &Widget)
            return false;
        if (Takes(W)) {
            W->setFocus(Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

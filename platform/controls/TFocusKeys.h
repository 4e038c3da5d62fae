#pragma once
// The Tab keys of widgets that take Tab for themselves (grids moving between their cells, code
// editors indenting). Qt moves the focus on Tab and Shift+Tab in QWidget::event, before
// keyPressEvent sees the key, so such widgets sort the key out in event(); Ctrl+Tab and
// Ctrl+Shift+Tab then leave them, as they leave Qt's own text editors, so that every pane of a
// window stays reachable without the mouse.
#include <QtGlobal>

class QKeyEvent;
class QWidget;

enum class TTabKey : quint8 { None, Next, Previous, LeaveNext, LeavePrevious };

// Which Tab key an event is: Tab and Shift+Tab (Backtab) without Ctrl give Next and Previous,
// with Ctrl LeaveNext and LeavePrevious; anything else, Alt held included, None.
TTabKey TabKeyOf(const QKeyEvent& Event);
// Moves the focus from Widget (and whatever inside it holds the focus) to the next or previous
// widget of its window that Tab would reach; false when there is none.
bool MoveFocusFrom(QWidget& Widget, bool Next);

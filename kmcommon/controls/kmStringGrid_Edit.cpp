// The string grid's in-place editor (TkmGridEdit) with its edit buttons and the drop-down pick
// list (TPickListBox).
#include "kmStringGrid.h"

#include "kmGdiText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

using namespace kmGdi;

namespace {

// Milliseconds since the first call, from one shared timer. Just differences between two results
// carry meaning, as in SearchKey's pause test.
qint64 TickCount()
{
    static QElapsedTimer Timer;
    if (!Timer.isValid())
        Timer.start();
    return Timer.elapsed();
}

// Tells which styles make the right button, or a double click in the text, call EditButtonClick.
// ibPseudoAuto belongs here although paintEvent draws its button with the same Kind as the list
// styles.
bool HasEllipsis(TInplaceButtonStyle S)
{
    return S == ibEllipsis || S == ibAutoEllipsis || S == ibPseudoAuto;
}

// Draws the pick list's items: the grid's handler alone when it has one, else the text on the
// item's background.
class TPickListDelegate : public QStyledItemDelegate {
public:
    TPickListDelegate(TPickListBox* List, TkmGridEdit* Editor)
        : QStyledItemDelegate(List), FList(List), FEditor(Editor) {}

    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QString Text = Index.data().toString();
        const bool Selected = Option.state & QStyle::State_Selected;
        TkmStringGrid* Grid = FEditor->StringGrid();
        if (Grid && Grid->OnDrawPickListItem) {
            TOwnerDrawState State;
            if (Selected)
                State |= odSelected;
            // The handler receives the grid's current cell, which is the cell the list was filled
            // for, and nothing is painted beforehand, so it must draw the background as well.
            Grid->OnDrawPickListItem(FList, *P, Text, Option.rect, Grid->Col(), Grid->Row(), State);
            return;
        }
        P->fillRect(Option.rect, Option.palette.color(Selected ? QPalette::Highlight : QPalette::Base));
        P->setPen(Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
        QRect R = Option.rect.adjusted(1, 1, 0, 0);
        DrawText(*P, Text, R, dtSingleLine | dtVCenter | dtNoPrefix);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The width is nominal, since DropDown measures the texts itself. The height has to match
        // ItemHeight, from which DropDown computes how tall the list must be.
        return {10, FList->ItemHeight()};
    }

private:
    TPickListBox* FList;
    TkmGridEdit* FEditor;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TPickListBox

// The list is a window of its own that belongs to the editor: a window outside the chain of
// the modal window (the designer runs modally) would get no click, only the editor's keys.
TPickListBox::TPickListBox(TkmGridEdit* Editor)
    : QListWidget(Editor), FEditor(Editor)
{
    // The list must not take focus: the editor's focusOutEvent closes the list, so a list that
    // became active would shut itself on opening.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setUniformItemSizes(true);
    // A view does not own its delegate; passing the list as parent is what gets the delegate
    // deleted with it.
    setItemDelegate(new TPickListDelegate(this, Editor));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int TPickListBox::ItemHeight() const
{
    return std::max(9, QFontMetrics(font()).height() + 1);
}

// Incremental search: keys are collected in FSearchText and the first item starting with that
// text, ignoring case, becomes current. The result tells whether the key was consumed. Without a
// match the current row stays, yet the key still counts as consumed and remains in the search
// text.
bool TPickListBox::SearchKey(QChar Key, qint64 Tick)
{
    // Backspace and Escape drop the collected text and return false, so the list still gets to
    // handle the key itself.
    if (Key == u'\b' || Key == QChar(27)) {
        FSearchText.clear();
        return false;
    }
    if (Key.unicode() < 0x20 || Key.unicode() > 0x44F)
        return false;
    // A pause of more than 4 seconds starts a new search: "a" and then "b" looks for "ab", but
    // with a 5 second gap it looks for "b".
    if (Tick - FSearchTickCount > 4000)
        FSearchText.clear();
    FSearchTickCount = Tick;
    if (FSearchText.size() < 32)
        FSearchText += Key;
    for (int I = 0; I < count(); ++I)
        if (item(I)->text().startsWith(FSearchText, Qt::CaseInsensitive)) {
            setCurrentRow(I);
            break;
        }
    return true;
}

void TPickListBox::keyPressEvent(QKeyEvent* Event)
{
    const QString T = Event->text();
    // Keys without text, such as the arrows, skip the search and go to the list's own navigation.
    if (!T.isEmpty() && SearchKey(T.at(0), TickCount()))
        return;
    QListWidget::keyPressEvent(Event);
}

void TPickListBox::mouseReleaseEvent(QMouseEvent* Event)
{
    QListWidget::mouseReleaseEvent(Event);
    // Called last because it may close the list. The position is in viewport coordinates, which is
    // what ListMouseUp compares against.
    FEditor->ListMouseUp(Event->button(), Event->position().toPoint());
}

// ---------------------------------------------------------------------------------------------
// TkmGridEdit

TkmGridEdit::TkmGridEdit(TkmStringGrid* Grid)
    : TInplaceEdit(Grid)
{
    FButtonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Without tracking, move events would arrive only while a button is held, and the hover state
    // of the buttons would not update.
    setMouseTracking(true);
    // Typing reaches the grid through this signal. Code that sets the text itself blocks signals
    // around the change, so that loading a cell is not reported as an edit.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!signalsBlocked() && StringGrid())
            StringGrid()->EditChange();
    });
}

TkmGridEdit::~TkmGridEdit() = default;

TkmStringGrid* TkmGridEdit::StringGrid() const
{
    // The constructor accepts nothing but a TkmStringGrid, which is what the unchecked cast relies
    // on.
    return static_cast<TkmStringGrid*>(Grid());
}

// Chooses the list that goes with the style. The pick list is created on first need and kept for
// later cells; styles without a list set FActiveList to null, which DropDown takes as nothing to
// open.
void TkmGridEdit::SetEditStyle(TInplaceButtonStyle Style)
{
    if (Style == FEditStyle)
        return;
    FEditStyle = Style;
    if (Style == ibAuto || Style == ibAutoEllipsis) {
        if (!FPickList) {
            FPickListOwner = std::make_unique<TPickListBox>(this);
            FPickList = FPickListOwner.get();
            FPickList->hide();
        }
        FActiveList = FPickList;
    } else if (Style == ibDataList) {
        FActiveList = GetDataList();
    } else {
        FActiveList = nullptr;
    }
    // An editor that is already read-only stays so; the grid's ReadOnly can add the restriction
    // here but not lift it.
    setReadOnly(isReadOnly() || StringGrid()->ReadOnly());
    BoundsChanged();
    update();
}

void TkmGridEdit::UpdateContents()
{
    SetEditStyle(StringGrid()->GetEditButtonStyle(StringGrid()->Col(), StringGrid()->Row()));
    // Loading the cell's text must not fire textChanged, or moving to another cell would call
    // EditChange. The selection change is reported explicitly below.
    blockSignals(true);
    TInplaceEdit::UpdateContents();
    blockSignals(false);
    selectAll();
    StringGrid()->DoSelectionChange();
}

void TkmGridEdit::BoundsChanged()
{
    int W = 0;
    // Keeps the text clear of the buttons. With a button width of 17 the margin is 18, or 35 for
    // ibAutoEllipsis with its two buttons.
    if (FEditStyle != ibNone)
        W = FEditStyle == ibAutoEllipsis ? 2 * FButtonWidth + 1 : FButtonWidth + 1;
    if (layoutDirection() == Qt::RightToLeft)
        setTextMargins(W, 0, 0, 0);
    else
        setTextMargins(0, 0, W, 0);
}

// Left means the inner of the two buttons. In an editor 100 wide with buttons of 17, the outer one
// starts at 83 and the inner at 66; in right-to-left layout they start at 0 and 17.
QRect TkmGridEdit::ButtonRect(bool Left) const
{
    const int O = Left ? FButtonWidth : 0;
    if (layoutDirection() == Qt::RightToLeft)
        return {O, 0, FButtonWidth, height()};
    return {width() - FButtonWidth - O, 0, FButtonWidth, height()};
}

void TkmGridEdit::paintEvent(QPaintEvent* Event)
{
    TInplaceEdit::paintEvent(Event);
    if (FEditStyle == ibNone)
        return;
    QPainter P(this);
    const QPoint Cursor = mapFromGlobal(QCursor::pos());
    const bool ListExists = FActiveList != nullptr;
    // For the list styles the button is enabled only if there is a list to open; an ellipsis
    // button follows the editor's own state.
    const bool RightEnabled = (FEditStyle == ibAuto || FEditStyle == ibDataList) ? ListExists : isEnabled();
    const int Kind = (FEditStyle == ibEllipsis || FEditStyle == ibAutoEllipsis) ? 1 : 0;
    DrawInplaceButton(P, ButtonRect(false), RightEnabled, FPressed, ButtonRect(false).contains(Cursor), Kind);
    if (FEditStyle == ibAutoEllipsis)
        DrawInplaceButton(P, ButtonRect(true), ListExists, FLeftButtonPressed, ButtonRect(true).contains(Cursor), 0);
}

// Updates the pressed look from the pointer position and repaints just the button that changed.
// One call changes at most one button, the outer one taking precedence.
void TkmGridEdit::TrackButton(int X, int Y)
{
    const bool InRight = ButtonRect(false).contains(X, Y);
    if (InRight != FPressed) {
        FPressed = InRight;
        update(ButtonRect(false));
    } else if (FEditStyle == ibAutoEllipsis) {
        const bool InLeft = ButtonRect(true).contains(X, Y);
        if (InLeft != FLeftButtonPressed) {
            FLeftButtonPressed = InLeft;
            update(ButtonRect(true));
        }
    }
}

void TkmGridEdit::StopTracking()
{
    if (FTracking || FLeftButtonTracking) {
        // The point (-1, -1) lies outside both buttons and so releases them. The inner flag is
        // cleared again below, because TrackButton skips that button when the outer one changed in
        // the same call.
        TrackButton(-1, -1);
        FTracking = false;
        FLeftButtonTracking = false;
        FLeftButtonPressed = false;
        releaseMouse();
    }
}

void TkmGridEdit::mousePressEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && FEditStyle != ibNone) {
        if (ButtonRect(false).contains(Pt)) {
            if (FListVisible) {
                CloseUp(false);
            } else {
                // With the mouse grabbed, moves and the release keep coming to the editor even
                // over the list window, which is what makes dragging from the button into the list
                // possible.
                grabMouse();
                FTracking = true;
                TrackButton(Pt.x(), Pt.y());
                // In the ibAutoEllipsis style this button is the ellipsis, and the list belongs to
                // the inner button handled below.
                if (FActiveList && FEditStyle != ibAutoEllipsis)
                    DropDown();
            }
            return;
        }
        if (FEditStyle == ibAutoEllipsis && ButtonRect(true).contains(Pt)) {
            if (FListVisible) {
                CloseUp(false);
            } else {
                grabMouse();
                FLeftButtonTracking = true;
                TrackButton(Pt.x(), Pt.y());
                if (FActiveList)
                    DropDown();
            }
            return;
        }
    }
    TInplaceEdit::mousePressEvent(Event);
}

void TkmGridEdit::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (FTracking || FLeftButtonTracking) {
        TrackButton(Pt.x(), Pt.y());
        if (FListVisible && FPickList) {
            const QPoint InList = FPickList->viewport()->mapFromGlobal(Event->globalPosition().toPoint());
            if (FPickList->viewport()->rect().contains(InList)) {
                // Once the pointer enters the list, tracking ends: the button is drawn released
                // and the grab is given up before the item under the pointer becomes current.
                StopTracking();
                QListWidgetItem* It = FPickList->itemAt(InList);
                if (It)
                    FPickList->setCurrentItem(It);
                return;
            }
        }
    }
    const bool HoverRight = FEditStyle != ibNone && ButtonRect(false).contains(Pt);
    const bool HoverLeft = FEditStyle == ibAutoEllipsis && ButtonRect(true).contains(Pt);
    if (HoverRight != FMouseHoverRightButton) {
        FMouseHoverRightButton = HoverRight;
        update(ButtonRect(false));
    }
    if (HoverLeft != FMouseHoverLeftButton) {
        FMouseHoverLeftButton = HoverLeft;
        update(ButtonRect(true));
    }
    setCursor(HoverRight || HoverLeft ? Qt::ArrowCursor : Qt::IBeamCursor);
    TInplaceEdit::mouseMoveEvent(Event);
}

void TkmGridEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    // Both states are saved first because StopTracking resets them.
    const bool WasPressed = FPressed;
    const bool WasTracking = FTracking || FLeftButtonTracking;
    StopTracking();
    // FPressed follows the pointer, so dragging off the button before letting go cancels the
    // click.
    if (Event->button() == Qt::LeftButton && HasEllipsis(FEditStyle) && WasPressed)
        StringGrid()->EditButtonClick();
    if (WasTracking && FListVisible && FPickList) {
        // A drag from the button into the list picks the item under the pointer.
        const QPoint InList = FPickList->viewport()->mapFromGlobal(Event->globalPosition().toPoint());
        if (FPickList->viewport()->rect().contains(InList) && FPickList->itemAt(InList))
            CloseUp(true);
    }
    // The base class did not see a press that landed on a button, so it is not given the matching
    // release either.
    if (!WasTracking)
        TInplaceEdit::mouseReleaseEvent(Event);
}

void TkmGridEdit::mouseDoubleClickEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (FEditStyle != ibNone && (ButtonRect(false).contains(Pt) || ButtonRect(true).contains(Pt)))
        return;
    TInplaceEdit::mouseDoubleClickEvent(Event);
    if (HasEllipsis(FEditStyle))
        StringGrid()->EditButtonClick();
}

void TkmGridEdit::leaveEvent(QEvent* Event)
{
    TInplaceEdit::leaveEvent(Event);
    if (FMouseHoverRightButton) {
        FMouseHoverRightButton = false;
        update(ButtonRect(false));
    } else if (FMouseHoverLeftButton) {
        FMouseHoverLeftButton = false;
        update(ButtonRect(true));
    }
}

void TkmGridEdit::focusOutEvent(QFocusEvent* Event)
{
    TInplaceEdit::focusOutEvent(Event);
    // Losing focus closes the list and discards the choice.
    CloseUp(false);
}

// Returns true when the key was used for the list. Enter accepts and Escape discards, but only
// while the list is open; with it closed they fall through to keyPressEvent. Alt with Up or Down
// opens the list, or closes it accepting the current item.
bool TkmGridEdit::DoDropDownKeys(QKeyEvent* Event)
{
    const bool Alt = Event->modifiers() & Qt::AltModifier;
    const int K = Event->key();
    if ((K == Qt::Key_Return || K == Qt::Key_Enter || K == Qt::Key_Escape) && FListVisible && !Alt) {
        CloseUp(K != Qt::Key_Escape);
        return true;
    }
    if ((K == Qt::Key_Up || K == Qt::Key_Down) && Alt) {
        if (FListVisible)
            CloseUp(true);
        else
            DropDown();
        return true;
    }
    return false;
}

void TkmGridEdit::keyPressEvent(QKeyEvent* Event)
{
    if (FEditStyle == ibAuto || FEditStyle == ibDataList) {
        if (DoDropDownKeys(Event))
            return;
        if (FListVisible && FPickList) {
            // The open list takes the keys: moving and incremental search.
            QKeyEvent Copy(Event->type(), Event->key(), Event->modifiers(), Event->text());
            QApplication::sendEvent(FPickList, &Copy);
            return;
        }
    }
    const int K = Event->key();
    // The keypad flag is masked out so that Ctrl with the keypad's Enter matches the same test as
    // the main key.
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    if ((K == Qt::Key_Return || K == Qt::Key_Enter) && Mods == Qt::ControlModifier &&
        (FEditStyle == ibEllipsis || FEditStyle == ibPseudoAuto)) {
        StringGrid()->EditButtonClick();
        return;
    }
    if (K == Qt::Key_Return || K == Qt::Key_Enter) {
        // The text is stored before the base class handles Enter, so whatever that does next finds
        // the grid already up to date.
        StringGrid()->StoreEditText(text());
        TInplaceEdit::keyPressEvent(Event);
        return;
    }
    // With the whole text selected, as it is after UpdateContents, these keys drop the selection
    // and place the cursor. For "abc", Home gives 0, Left gives 2, Right and End give 3.
    if ((K == Qt::Key_End || K == Qt::Key_Home || K == Qt::Key_Left || K == Qt::Key_Right) &&
        Mods == Qt::NoModifier && !text().isEmpty() && selectedText().size() == text().size()) {
        deselect();
        if (K == Qt::Key_Home)
            setCursorPosition(0);
        else if (K == Qt::Key_Left)
            setCursorPosition(text().size() - 1);
        else
            setCursorPosition(text().size());
        return;
    }
    TInplaceEdit::keyPressEvent(Event);
}

bool TkmGridEdit::event(QEvent* Event)
{
    if (Event->type() == QEvent::ToolTip) {
        auto* He = static_cast<QHelpEvent*>(Event);
        TkmStringGrid* G = StringGrid();
        if (HasEllipsis(FEditStyle) && G && !G->EditButtonHint().isEmpty() &&
            ButtonRect(false).contains(He->pos())) {
            const QRect B = ButtonRect(false);
            QToolTip::showText(mapToGlobal(B.topLeft() + QPoint(B.height(), B.height())), G->EditButtonHint(),
                               this, B);
            return true;
        }
    }
    // Selection changes are detected by comparing the state before and after the events that can
    // cause them. The length is compared too, since start and cursor can both stay put while the
    // other end moves.
    const bool Watch = Event->type() == QEvent::KeyPress || Event->type() == QEvent::MouseButtonPress ||
                       Event->type() == QEvent::MouseButtonRelease || Event->type() == QEvent::MouseMove;
    if (!Watch)
        return TInplaceEdit::event(Event);
    const auto Before = std::make_pair(selectionStart(), cursorPosition());
    const int BeforeLen = selectedText().size();
    // Handling a key or click may destroy the editor, so the members are read afterwards only if
    // this pointer is still set.
    const QPointer<TkmGridEdit> Self(this);
    const bool Result = TInplaceEdit::event(Event);
    if (Self && StringGrid() &&
        (Before != std::make_pair(selectionStart(), cursorPosition()) || BeforeLen != selectedText().size()))
        StringGrid()->DoSelectionChange();
    return Result;
}

void TkmGridEdit::FillPickList(TPickListBox& List)
{
    List.clear();
    QStringList Items;
    StringGrid()->GetPickList(StringGrid()->Col(), StringGrid()->Row(), Items);
    List.addItems(Items);
}

void TkmGridEdit::DropDown()
{
    if (FListVisible || !FActiveList)
        return;
    FActiveList->resize(width(), FActiveList->height());
    if (FActiveList == FPickList) {
        FPickList->setPalette(palette());
        FPickList->setFont(font());
        FillPickList(*FPickList);
        const int N = FPickList->count();
        // At most 8 items are shown. With 12 items of height 17 the list is 8 * 17 + 4 = 140 high,
        // and the width grows by a scroll bar's extent.
        const int H = std::min(N, 8) * FPickList->ItemHeight() + 4;
        // Clearing the row first means that text matching no item leaves nothing current, and
        // CloseUp then falls back to GetEmptyListValue.
        FPickList->setCurrentRow(-1);
        for (int I = 0; I < N; ++I)
            if (FPickList->item(I)->text().compare(text(), Qt::CaseInsensitive) == 0) {
                FPickList->setCurrentRow(I);
                break;
            }
        int W = width();
        const QFontMetrics FM(FPickList->font());
        for (int I = 0; I < N; ++I)
            W = std::max(W, FM.horizontalAdvance(FPickList->item(I)->text()) + 4);
        if (N > 8)
            W += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        FPickList->resize(W, H);
    } else {
        PrepareDataList();
    }
    const QPoint P = mapToGlobal(QPoint(0, 0));
    int Y = P.y() + height();
    const QScreen* Scr = screen();
    // bottom() is the last row inside the screen, hence the added 1. A list that would reach past
    // it is placed above the editor instead.
    const int ScreenH = Scr ? Scr->geometry().bottom() + 1 : 768;
    if (Y + FActiveList->height() > ScreenH)
        Y = P.y() - FActiveList->height();
    FActiveList->move(P.x(), Y);
    FActiveList->show();
    FListVisible = true;
    update();
    setFocus();
}

void TkmGridEdit::ListMouseUp(Qt::MouseButton Button, const QPoint& Pos)
{
    if (Button == Qt::RightButton)
        CloseUp(false);
    else if (Button == Qt::LeftButton && FPickList)
        CloseUp(FPickList->viewport()->rect().contains(Pos));
}

// Returns at once if the list is not open, so callers such as focusOutEvent need not check. The
// visible flag is cleared before ApplyListValue runs, so a nested call from a grid handler ends
// here.
void TkmGridEdit::CloseUp(bool Accept)
{
    if (!FListVisible)
        return;
    if (QWidget* Grabber = QWidget::mouseGrabber())
        Grabber->releaseMouse();
    QString Value;
    if (FActiveList == FPickList && FPickList) {
        QListWidgetItem* It = FPickList->currentRow() >= 0 ? FPickList->currentItem() : nullptr;
        Value = It ? It->text() : GetEmptyListValue();
    }
    FActiveList->hide();
    FListVisible = false;
    ApplyListValue(Value, Accept);
}

// Writes an accepted value into the editor and the grid. A discarded choice, a read-only editor or
// an unchanged text gets nothing but the repaint.
void TkmGridEdit::ApplyListValue(const QString& Value, bool Accept)
{
    update();
    if (Accept && !isReadOnly() && Value != text()) {
        // With signals blocked, setText does not trigger EditChange; it is called once at the end,
        // after the grid has stored the value.
        blockSignals(true);
        setText(Value);
        blockSignals(false);
        // setText clears the line edit's modified flag, so it has to be set again after the call.
        setModified(true);
        StringGrid()->StoreEditText(Value);
        selectAll();
        StringGrid()->DoSelectionChange();
        StringGrid()->EditChange();
    }
}

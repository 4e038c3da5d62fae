/*
 * Keeps a row, column or grid of buttons in step with a list of captions and lets one of them be
 * pressed. Changes to the captions go through ItemsChange to UpdateButtons, which creates or
 * deletes buttons, restyles them and has ArrangeButtons place them. A mouse click and an arrow key
 * both end in TkmGroupButton::Click, which passes to ButtonClick, and from there to SetItemIndex
 * and the notifications. The shared state is FButtons, in caption order, and FItemIndex, the
 * position of the pressed button or -1 for none.
 */
#include "kmButtonGroup.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>

#include <algorithm>
#include <exception>

// The button enters itself in the group's list, so creating one is enough to add it at the end. It
// starts with all-up allowed because a group may have no selection; SetItemIndex and UpdateButtons
// withdraw that for the pressed button. It takes no focus itself: the group holds the focus and
// handles the arrow keys.
TkmGroupButton::TkmGroupButton(TkmCustomButtonGroup* Group) : TkmSoftButton(Group), FGroup(Group)
{
    FGroup->FButtons.append(this);
    setEnabled(FGroup->isEnabled());
    SetGroupIndex(1);
    SetAllowAllUp(true);
    setFocusPolicy(Qt::NoFocus);
}

// Takes itself out of the group's list, so the group's FButtons must still exist when a button
// dies.
TkmGroupButton::~TkmGroupButton()
{
    FGroup->FButtons.removeOne(this);
}

void TkmGroupButton::Click()
{
    // A second notification while the first is handled is dropped; an error of the handler goes
    // to the user instead of unwinding through the mouse handling.
    if (FInClick || !FGroup->CanModify())
        return;
    FInClick = true;
    try {
        TkmSoftButton::Click();
        FGroup->ButtonClick(this);
    } catch (const std::exception& E) {
        qWarning("%s", E.what());
    }
    FInClick = false;
}

TkmCustomButtonGroup::TkmCustomButtonGroup(QWidget* AOwner) : QGroupBox(AOwner)
{
    setFocusPolicy(Qt::StrongFocus);
}

// The buttons are deleted here and not left to the parent's cleanup of its children, which runs
// after FButtons is gone, while each button's destructor still uses that list. The loop ends
// because every delete shortens the list.
TkmCustomButtonGroup::~TkmCustomButtonGroup()
{
    FUpdating = true;
    while (!FButtons.isEmpty())
        delete FButtons.last();
}

void TkmCustomButtonGroup::SetItems(const QStringList& Value)
{
    FItems = Value;
    ItemsChange();
}

void TkmCustomButtonGroup::AddItem(const QString& S)
{
    FItems.append(S);
    ItemsChange();
}

void TkmCustomButtonGroup::DeleteItem(int Index)
{
    if (Index < 0 || Index >= FItems.size())
        return;
    FItems.removeAt(Index);
    ItemsChange();
}

void TkmCustomButtonGroup::ClearItems()
{
    FItems.clear();
    ItemsChange();
}

// Captions belong to positions, not to buttons: after a deletion the later captions move up one
// button and FItemIndex keeps its number. With three lines and index 2, deleting one gives index
// 1; an emptied list gives -1. No click is reported for such a move.
void TkmCustomButtonGroup::ItemsChange()
{
    // The pressed button follows the list when its line went away.
    if (FItemIndex >= FItems.size())
        FItemIndex = int(FItems.size()) - 1;
    UpdateButtons();
}

bool TkmCustomButtonGroup::IsHorizontal() const
{
    switch (FLayout) {
    case bglLeft:
    case bglRight:
    case bglCenterHorz:
    case bglCenterTopHorz:
    case bglCenterBottomHorz:
        return true;
    default:
        return false;
    }
}

int TkmCustomButtonGroup::TextHeight() const
{
    return QFontMetrics(font()).height();
}

// Neither loop touches FButtons directly, since the button's constructor and destructor add and
// remove the entry. Surplus buttons go from the end, which keeps the positions of the others. The
// show call is needed because Qt leaves a child hidden when it is added to a parent that is
// already visible.
void TkmCustomButtonGroup::SetButtonCount(int Count)
{
    while (FButtons.size() < Count) {
        auto* B = new TkmGroupButton(this);
        B->setToolTip(QString());
        B->show();
    }
    while (FButtons.size() > Count)
        delete FButtons.last();
}

// Makes joined buttons look like one bar: only the outer ends are rounded, and those between are
// plain rectangles. Four buttons in a horizontal layout get left, rect, rect, right. A single
// button keeps the full round edge, and any other edge type is given to all buttons unchanged.
void TkmCustomButtonGroup::UpdateEdgeTypes()
{
    const int N = int(FButtons.size());
    for (int I = 0; I < N; ++I) {
        TkmControlEdgeType E = FButtonEdgeType;
        if (FButtonEdgeType == efRoundRect && N > 1) {
            if (I == 0)
                E = IsHorizontal() ? efRoundRectLeft : efRoundRectTop;
            else if (I == N - 1)
                E = IsHorizontal() ? efRoundRectRight : efRoundRectBottom;
            else
                E = efRect;
        }
        FButtons.at(I)->SetEdgeType(E);
    }
    update();
}

// Brings count, edges, captions, selection and positions in line with the fields. The count must
// come first, because the caption loop reads FItems by button index.
void TkmCustomButtonGroup::UpdateButtons()
{
    SetButtonCount(int(FItems.size()));
    UpdateEdgeTypes();
    for (int I = 0; I < FButtons.size(); ++I) {
        TkmGroupButton* B = FButtons.at(I);
        B->SetCaption(FItems.at(I));
        B->SetFlat(FFlat);
        if (!FUseColumns)
            B->resize(FButtonWidth, FButtonHeight);
    }
    if (FItemIndex >= 0 && FItemIndex < FButtons.size()) {
        // While this flag is set, ButtonClick leaves the selection alone and reports nothing, so
        // restoring the pressed state cannot pass for a user's choice.
        FUpdating = true;
        TkmGroupButton* B = FButtons.at(FItemIndex);
        B->SetDown(true);
        B->SetAllowAllUp(false);
        QFont F = B->font();
        // Set in both directions, so switching FSelectedIsBold off also takes the bold from the
        // button that is pressed now.
        F.setBold(FSelectedIsBold);
        B->setFont(F);
        FUpdating = false;
    }
    const QPoint P = ArrangeButtons();
    // Whole-pixel sizes leave a remainder, which the last button takes up. At width 100 with three
    // buttons resizeEvent gives 32 each; the row starts at 50 - 48 = 2, the last button at 66, and
    // it is widened to 100 - 66 - 1 = 33.
    if (P.x() > 0 && FButtonAutoSize && !FButtons.isEmpty()) {
        TkmGroupButton* Last = FButtons.last();
        if (FLayout == bglCenterHorz || FLayout == bglCenterTopHorz || FLayout == bglCenterBottomHorz)
            Last->resize(width() - Last->x() - 1, Last->height());
        else if (FLayout == bglCenterVert || FLayout == bglCenterLeftVert || FLayout == bglCenterRightVert)
            Last->resize(Last->width(), height() - Last->y() - 1);
    }
    update();
}

// Places the buttons and returns where the run stopped. An empty group and the column mode return
// (0, 0), which keeps UpdateButtons from stretching the last button.
QPoint TkmCustomButtonGroup::ArrangeButtons()
{
    const int N = int(FButtons.size());
    if (N == 0)
        return {};
    if (FUseColumns) {
        const int H = TextHeight();
        // Rounds up so that no button is left over: five buttons in two columns give (5 + 1) / 2 =
        // 3 per column, filled downwards as 3 and 2.
        const int PerColumn = (N + FColumns - 1) / FColumns;
        const int W = (width() - 10) / FColumns;
        const int Space = height() - H - 5;
        const int Ht = Space / PerColumn;
        // Half of the pixels lost in the division go above the buttons. With height 100 and text
        // height 15 the room is 80; three rows get 26 each, and the 2 left over move the top from
        // 16 to 17.
        const int TopMargin = H + 1 + (Space % PerColumn) / 2;
        for (int I = 0; I < N; ++I) {
            TkmGroupButton* B = FButtons.at(I);
            B->setLayoutDirection(layoutDirection());
            int Left = (I / PerColumn) * W + 8;
            // Mirrors the columns for right-to-left: at width 210 with two columns of 100, the
            // first moves from 8 to 102 and the second from 108 to 2.
            if (layoutDirection() == Qt::RightToLeft)
                Left = width() - Left - W;
            B->setGeometry(Left, (I % PerColumn) * Ht + TopMargin, W, Ht);
            B->show();
        }
        return {};
    }
    const int W = FButtonWidth, H = FButtonHeight, CW = width(), CH = height();
    int X = 0, Y = 0;
    auto Place = [this](int I, int Left, int Top) {
        FButtons.at(I)->setGeometry(Left, Top, FButtonWidth, FButtonHeight);
        FButtons.at(I)->show();
    };
    switch (FLayout) {
    case bglLeft:
        for (int I = 0; I < N; ++I, X += W)
            Place(I, X, CH / 2 - H / 2);
        Y = CH / 2 - H / 2;
        break;
    case bglRight:
        // Runs from the last button to the first, so the caption order still reads left to right.
        // With width 100 and three buttons of 20 the left edges are 79, 59 and 39, one pixel short
        // of the border.
        X = CW - 1;
        for (int I = N - 1; I >= 0; --I) {
            Place(I, X - W, CH / 2 - H / 2);
            X -= W;
        }
        Y = CH / 2 - H / 2;
        break;
    case bglTop:
        for (int I = 0; I < N; ++I, Y += H)
            Place(I, CW / 2 - W / 2, Y);
        X = CW / 2 - W / 2;
        break;
    case bglBottom:
        Y = CH - 1;
        for (int I = N - 1; I >= 0; --I) {
            Place(I, CW / 2 - W / 2, Y - H);
            Y -= H;
        }
        X = CW / 2 - W / 2;
        break;
    case bglCenterHorz:
    case bglCenterTopHorz:
    case bglCenterBottomHorz: {
        X = CW / 2 - (N * W) / 2;
        Y = FLayout == bglCenterHorz      ? CH / 2 - H / 2
            : FLayout == bglCenterTopHorz ? QFontMetrics(font()).boundingRect(QStringLiteral("I")).height() + 1
                                          : CH - H - 1;
        for (int I = 0; I < N; ++I, X += W)
            Place(I, X, Y);
        break;
    }
    case bglCenterVert:
    case bglCenterLeftVert:
    case bglCenterRightVert: {
        Y = CH / 2 - (N * H) / 2;
        X = FLayout == bglCenterVert ? CW / 2 - W / 2 : FLayout == bglCenterLeftVert ? 1 : CW - W - 1;
        for (int I = 0; I < N; ++I, Y += H)
            Place(I, X, Y);
        break;
    }
    }
    return {X, Y};
}

// Out-of-range values are clamped: with three buttons 9 becomes 2, and -5 becomes -1, which
// releases the selection. This only changes the state; OnClick and clicked come from ButtonClick,
// so setting the index in code does not notify.
void TkmCustomButtonGroup::SetItemIndex(qint32 Value)
{
    Value = std::clamp(Value, -1, int(FButtons.size()) - 1);
    if (Value == FItemIndex)
        return;
    if (FItemIndex >= 0 && FItemIndex < FButtons.size()) {
        TkmGroupButton* Old = FButtons.at(FItemIndex);
        // All-up is allowed before the old button is raised and withdrawn only after the new one
        // is down; keep this order when changing either block.
        Old->SetAllowAllUp(true);
        Old->SetDown(false);
        if (FSelectedIsBold) {
            QFont F = Old->font();
            F.setBold(false);
            Old->setFont(F);
        }
        Old->SetShowFocus(false);
    }
    FItemIndex = Value;
    if (Value >= 0) {
        TkmGroupButton* New = FButtons.at(Value);
        New->SetDown(true);
        New->SetAllowAllUp(false);
        if (FSelectedIsBold) {
            QFont F = New->font();
            F.setBold(true);
            New->setFont(F);
        }
        New->SetShowFocus(hasFocus());
    }
}

void TkmCustomButtonGroup::ButtonClick(TkmGroupButton* Sender)
{
    if (focusPolicy() != Qt::NoFocus)
        setFocus();
    if (FUpdating)
        return;
    const int Index = int(FButtons.indexOf(Sender));
    // A click on the pressed button leaves it pressed.
    if (Index == FItemIndex) {
        Sender->SetDown(true);
        return;
    }
    // The index moves before the notifications, so a handler already reads the new ItemIndex.
    SetItemIndex(Index);
    if (OnClick)
        OnClick(this);
    emit clicked();
}

void TkmCustomButtonGroup::SetColumns(qint32 Value)
{
    // The lower bound also protects ArrangeButtons, which divides by FColumns.
    Value = std::clamp(Value, 1, 16);
    if (Value == FColumns)
        return;
    FColumns = Value;
    ArrangeButtons();
    update();
}

void TkmCustomButtonGroup::SetFlat(bool Value)
{
    if (Value == FFlat)
        return;
    FFlat = Value;
    UpdateButtons();
}

void TkmCustomButtonGroup::SetUseColumns(bool Value)
{
    if (Value == FUseColumns)
        return;
    FUseColumns = Value;
    UpdateButtons();
}

void TkmCustomButtonGroup::SetSelectedIsBold(bool Value)
{
    if (Value == FSelectedIsBold)
        return;
    FSelectedIsBold = Value;
    UpdateButtons();
}

void TkmCustomButtonGroup::SetButtonHeight(qint32 Value)
{
    if (Value == FButtonHeight)
        return;
    FButtonHeight = Value;
    UpdateButtons();
}

// With FButtonAutoSize on, the next resize replaces this value in the horizontally centred
// layouts.
void TkmCustomButtonGroup::SetButtonWidth(qint32 Value)
{
    if (Value == FButtonWidth)
        return;
    FButtonWidth = Value;
    UpdateButtons();
}

void TkmCustomButtonGroup::SetLayout(TkmButtonGroupLayout Value)
{
    if (Value == FLayout)
        return;
    FLayout = Value;
    UpdateEdgeTypes();
    ArrangeButtons();
    update();
}

void TkmCustomButtonGroup::SetButtonAutoSize(bool Value)
{
    if (Value == FButtonAutoSize)
        return;
    FButtonAutoSize = Value;
    ArrangeButtons();
    update();
}

void TkmCustomButtonGroup::SetButtonEdgeType(TkmControlEdgeType Value)
{
    if (Value == FButtonEdgeType)
        return;
    FButtonEdgeType = Value;
    UpdateEdgeTypes();
}

// True only if a neighbour exists in that direction, which is what keeps the index in
// keyPressEvent within range. From -1 a forward key reaches button 0; an empty group wants no key.
bool TkmCustomButtonGroup::WantsKey(int Key) const
{
    if (Key == Qt::Key_Left || Key == Qt::Key_Up)
        return FItemIndex > 0;
    if (Key == Qt::Key_Right || Key == Qt::Key_Down)
        return FItemIndex < FButtons.size() - 1;
    return false;
}

void TkmCustomButtonGroup::keyPressEvent(QKeyEvent* Event)
{
    // CanModify is asked before SetDown, because Click would refuse later and leave the neighbour
    // pressed beside the selected button.
    if (CanModify() && WantsKey(Event->key())) {
        const bool Back = Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Up;
        TkmGroupButton* B = FButtons.at(FItemIndex + (Back ? -1 : 1));
        B->SetDown(true);
        B->Click();
        Event->accept();
        return;
    }
    QGroupBox::keyPressEvent(Event);
}

bool TkmCustomButtonGroup::event(QEvent* Event)
{
    // The dialog's focus moving keys stay with the group while they move the selection.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto* K = static_cast<QKeyEvent*>(Event);
        if (K->modifiers() == Qt::NoModifier && WantsKey(K->key())) {
            Event->accept();
            return true;
        }
    }
    return QGroupBox::event(Event);
}

void TkmCustomButtonGroup::resizeEvent(QResizeEvent* Event)
{
    QGroupBox::resizeEvent(Event);
    const int N = int(FButtons.size());
    if (FButtonAutoSize && N > 0) {
        if (FLayout == bglCenterHorz || FLayout == bglCenterTopHorz || FLayout == bglCenterBottomHorz)
            FButtonWidth = (width() - 2) / N;
        else if (FLayout == bglCenterVert || FLayout == bglCenterLeftVert || FLayout == bglCenterRightVert)
            FButtonHeight =
                (height() - (title().isEmpty() ? 0 : QFontMetrics(font()).boundingRect(QStringLiteral("I")).height()) -
                 2) / N;
    }
    UpdateButtons();
}

void TkmCustomButtonGroup::changeEvent(QEvent* Event)
{
    QGroupBox::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange) {
        for (TkmGroupButton* B : std::as_const(FButtons))
            B->setEnabled(isEnabled());
    } else if (Event->type() == QEvent::FontChange) {
        // The column mode starts below a line of text, so a new font height moves the buttons.
        ArrangeButtons();
    }
}

// The buttons never have the focus themselves, so the pressed one shows it on the group's behalf.
void TkmCustomButtonGroup::focusInEvent(QFocusEvent* Event)
{
    QGroupBox::focusInEvent(Event);
    if (FItemIndex >= 0 && FItemIndex < FButtons.size())
        FButtons.at(FItemIndex)->SetShowFocus(true);
}

void TkmCustomButtonGroup::focusOutEvent(QFocusEvent* Event)
{
    QGroupBox::focusOutEvent(Event);
    if (FItemIndex >= 0 && FItemIndex < FButtons.size())
        FButtons.at(FItemIndex)->SetShowFocus(false);
}

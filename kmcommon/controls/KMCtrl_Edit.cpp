/*
 * An edit field with up to two buttons at its right side and a drop-down list of its own. The list
 * window never takes the focus: keys go to the edit, which passes on navigation keys and, after
 * each change by typing, lets the list search for the new text. DropDown and CloseList are the two
 * ends of the open state; FDroppedDown and the application-wide event filter are set and removed
 * there together. The text is what counts for the keyboard and the list, and FItemIndex is looked
 * up from it again where needed. Button presses grab the mouse and are tracked until release, or
 * until the drag enters the list.
 */
#include "KMCtrl_Edit.h"

#include "kmXP.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// Milliseconds since the first call, which starts the clock. Only the difference between two
// results has a meaning.
qint64 TickCount()
{
    static QElapsedTimer Timer;
    if (!Timer.isValid())
        Timer.start();
    return Timer.elapsed();
}

// Width of the border of a single-bordered edit, on each side.
constexpr int EditBorder = 2;

// Home, End, Left and Right are left out on purpose of the list: with the list open they still
// move the caret in the edit.
bool IsNavigationKey(int K)
{
    return K == Qt::Key_Up || K == Qt::Key_Down || K == Qt::Key_PageUp || K == Qt::Key_PageDown;
}

// The built-in picture of the edit button: an open folder, 16 x 13, its bottom-left pixel the
// transparent colour.
QImage DefaultGlyph()
{
    QImage Img(16, 13, QImage::Format_RGB32);
    // The fill is the transparent colour. The drawing below ends at row 11, so row 12 and with it
    // the bottom-left pixel keep it.
    Img.fill(QColor(0, 128, 128));
    QPainter P(&Img);
    P.setPen(Qt::black);
    P.fillRect(QRect(1, 2, 12, 9), QColor(255, 255, 0));
    P.drawRect(QRect(0, 1, 13, 10));
    // Paints over part of the body's top outline, which leaves the folder's tab open. The flap
    // comes last because it covers the body.
    P.fillRect(QRect(1, 1, 4, 1), QColor(255, 255, 0));
    const QPoint Flap[4] = {{3, 5}, {15, 5}, {12, 11}, {0, 11}};
    P.setBrush(QColor(128, 128, 0));
    P.drawPolygon(Flap, 4);
    return Img;
}

} // namespace

// Turns a Qt key into the platform's virtual-key code plus modifier bits: Ctrl+F4 gives 0x70 + 3 =
// 0x73 with scCtrl. Return and the keypad's Enter share one code. A key outside the ranges and the
// table gives 0, which callers must treat as no shortcut.
TShortCut ShortCutOfKeyEvent(const QKeyEvent& Event)
{
    const int K = Event.key();
    int Vk = 0;
    if (K >= Qt::Key_A && K <= Qt::Key_Z)
        Vk = 0x41 + (K - Qt::Key_A);
    else if (K >= Qt::Key_0 && K <= Qt::Key_9)
        Vk = 0x30 + (K - Qt::Key_0);
    else if (K >= Qt::Key_F1 && K <= Qt::Key_F24)
        Vk = 0x70 + (K - Qt::Key_F1);
    else {
        static const std::pair<int, int> Map[] = {
            {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},   {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D},
            {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
            {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},  {Qt::Key_Left, 0x25},   {Qt::Key_Up, 0x26},
            {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},  {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E}};
        for (const auto& [Key, Code] : Map)
            if (Key == K)
                Vk = Code;
    }
    if (Vk == 0)
        return 0;
    TShortCut Result = TShortCut(Vk);
    const Qt::KeyboardModifiers M = Event.modifiers();
    if (M & Qt::ShiftModifier)
        Result |= scShift;
    if (M & Qt::ControlModifier)
        Result |= scCtrl;
    if (M & Qt::AltModifier)
        Result |= scAlt;
    return Result;
}

// ---------------------------------------------------------------------------------------------
// TAutoList

// The list is a window of its own that belongs to the edit: a window outside the chain of a
// modal dialog would get no click, only the edit's keys.
TAutoList::TAutoList(TCustomKMEdit* Edit)
    : TCustomListBox(Edit), FEdit(Edit)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    // The edit closes its list when it loses the focus, so the list must appear and take clicks
    // without activating itself.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    // The one-pixel frame line and this margin together make up BorderWidth, which DropDown counts
    // twice when it works out the list's width.
    setViewportMargins(BorderWidth - 1, BorderWidth - 1, BorderWidth - 1, BorderWidth - 1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    UpdateItemHeight();
}

TAutoList::~TAutoList() = default;

qint32 TAutoList::CalcItemHeight() const
{
    return qMax(9, QFontMetrics(font()).height() + 1);
}

void TAutoList::UpdateItemHeight()
{
    FItemHeightChanging = true;
    SetItemHeight(CalcItemHeight());
    FItemHeightChanging = false;
}

void TAutoList::changeEvent(QEvent* Event)
{
    TCustomListBox::changeEvent(Event);
    if (Event->type() == QEvent::FontChange && !FItemHeightChanging)
        UpdateItemHeight();
}

// Selects the first item that begins with the search text, ignoring case, or none if no item does.
// Returns true when the key was used up. An empty search text matches the first item.
bool TAutoList::KeyPress(QChar Key)
{
    const char16_t C = Key.unicode();
    if (C == 27) {
        FSearchText.clear();
        return false;
    }
    if (C != 8 && (C < 32 || C > 1103))
        return false;
    // With an edit, its whole text is the search text and Key only has to pass the test above. The
    // edit must therefore have handled the key before it calls this.
    if (FEdit) {
        FSearchText = FEdit->text();
    } else {
        const qint64 Tick = TickCount();
        // Without an edit the list collects the typed characters itself, up to 32; a pause of more
        // than 4 seconds starts a new word.
        if (Tick - FSearchTickCount > 4000)
            FSearchText.clear();
        FSearchTickCount = Tick;
        if (C == 8)
            FSearchText.chop(1);
        else if (FSearchText.size() < 32)
            FSearchText += Key;
    }
    qint32 Found = -1;
    for (qint32 I = 0; I < Count() && Found < 0; ++I)
        if (ItemText(I).startsWith(FSearchText, Qt::CaseInsensitive))
            Found = I;
    SetItemIndex(Found);
    if (Found >= 0)
        scrollToItem(item(Found));
    return true;
}

void TAutoList::keyPressEvent(QKeyEvent* Event)
{
    const QString T = Event->text();
    if (Event->key() == Qt::Key_Backspace) {
        KeyPress(QChar(8));
        return;
    }
    // Navigation keys carry no text and go on to the inherited handler, which moves the selection.
    // The edit relies on this when it forwards them.
    if (!T.isEmpty() && KeyPress(T.at(0)))
        return;
    TCustomListBox::keyPressEvent(Event);
}

void TAutoList::mouseReleaseEvent(QMouseEvent* Event)
{
    TCustomListBox::mouseReleaseEvent(Event);
    // The inherited handler has finished with the selection by now, and ListMouseUp may read it to
    // close the list. The position is relative to the viewport.
    if (FEdit)
        FEdit->ListMouseUp(Event->button(), Event->position().toPoint());
}

void TAutoList::DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState AState)
{
    // PaintWhole calls the same handler with the edit as its first argument, so a handler has to
    // cope with both senders.
    if (FEdit && FEdit->OnDrawPopupListItem) {
        FEdit->OnDrawPopupListItem(this, Canvas, Index, Rect, AState);
        return;
    }
    TCustomListBox::DrawItem(Canvas, Index, Rect, AState);
}

// ---------------------------------------------------------------------------------------------
// TCustomKMEdit

TCustomKMEdit::TCustomKMEdit(QWidget* AOwner)
    : QLineEdit(AOwner)
{
    resize(121, 21);
    // Moves without a pressed button are needed too: mouseMoveEvent switches the cursor over the
    // buttons.
    setMouseTracking(true);
    // A framed edit of height 21 starts with a button 19 wide.
    FEditButtonWidth = hasFrame() ? height() - 2 : height();
    FAutoButtonWidth = ScrollBarWidth();
    SetEditRect();
    // textChanged also fires for setText, so changes made by code reach OnChange as well as
    // typing.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

TCustomKMEdit::~TCustomKMEdit() = default;

qint32 TCustomKMEdit::ScrollBarWidth()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void TCustomKMEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

// Returns the first match, ignoring case, or -1.
qint32 TCustomKMEdit::IndexOfItem(const QString& S) const
{
    for (qint32 I = 0; I < FItems.size(); ++I)
        if (FItems.at(I).compare(S, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

void TCustomKMEdit::SetItems(const QStringList& Value)
{
    FItems = Value;
    // The text stays as it is. A list that is already open keeps its old rows until the next
    // DropDown.
    FItemIndex = -1;
}

void TCustomKMEdit::SetItemIndex(qint32 Value)
{
    // Stepping past the end stays on the last item, and with no items the result is always -1.
    Value = qBound(-1, Value, qint32(FItems.size()) - 1);
    if (Value == FItemIndex)
        return;
    FItemIndex = Value;
    setText(Value < 0 ? QString() : FItems.at(Value));
    // setText clears the modified flag, so it has to be set afterwards.
    setModified(true);
}

QRect TCustomKMEdit::ClientRect() const
{
    const int B = hasFrame() ? EditBorder : 0;
    return rect().adjusted(B, B, -B, -B);
}

QRect TCustomKMEdit::EditButtonRect() const
{
    const QRect C = ClientRect();
    // QRect::right() is the last column inside, hence the + 1. In a framed edit of 121 x 21 the
    // client area covers columns 2 to 118, so a button 19 wide starts at 100.
    return {C.right() + 1 - FEditButtonWidth, C.top(), FEditButtonWidth, C.height()};
}

QRect TCustomKMEdit::AutoButtonRect() const
{
    const QRect C = ClientRect();
    return {C.right() + 1 - FEditButtonWidth - FAutoButtonWidth, C.top(), FAutoButtonWidth, C.height()};
}

qint32 TCustomKMEdit::MinimumEditHeight() const
{
    // The smaller of the two font heights counts: with 16 and 20 the minimum is 21.
    const int Th = qMin(QFontMetrics(QApplication::font()).height(), QFontMetrics(font()).height());
    return Th + 4 + 1;
}

void TCustomKMEdit::SetEditRect()
{
    // The text never runs under the buttons.
    setTextMargins(0, 0, FEditButtonWidth + FAutoButtonWidth + 2, 0);
}

void TCustomKMEdit::SetButtonKind(TButtonKind Value)
{
    FButtonKind = Value;
    FEditButtonWidth = (Value == bkCustom || Value == bkBoth) ? ClientRect().height() : 0;
    const int A = (Value == bkAuto || Value == bkBoth) ? ScrollBarWidth() : 0;
    // An auto button that would not fit is refused and the previous width stays; 0 hides the
    // button.
    if (A < width() - 4)
        FAutoButtonWidth = A;
    SetEditRect();
    update();
}

void TCustomKMEdit::SetEditButtonWidth(qint32 Value)
{
    if (Value == FEditButtonWidth || Value >= width() - 4)
        return;
    // Negative widths become 0, which hides the button; a width that leaves no room for text was
    // turned away above.
    FEditButtonWidth = qMax(0, Value);
    SetEditRect();
    update();
}

void TCustomKMEdit::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    const Qt::Alignment H = Value == kmGdiAlignNS::taRightJustify ? Qt::AlignRight
                            : Value == kmGdiAlignNS::taCenter     ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft;
    // QLineEdit uses this alignment when it paints itself; PaintWhole reads FAlignment instead.
    setAlignment(H | Qt::AlignVCenter);
    update();
}

void TCustomKMEdit::SetBorderStyle(TEditBorderStyle Value)
{
    setFrame(Value == bsSingle);
    update();
}

void TCustomKMEdit::SetFlat(bool Value)
{
    FFlat = Value;
    SetCtl3D(!Value);
}

void TCustomKMEdit::SetCtl3D(bool Value)
{
    FCtl3D = Value;
    update();
}

void TCustomKMEdit::SetEdgeType(TkmControlEdgeType Value)
{
    if (Value != FEdgeType) {
        FEdgeType = Value;
        update();
    }
}

void TCustomKMEdit::SetShadowed(bool Value)
{
    if (Value == FShadowed)
        return;
    // Shadows want more than 256 colours when no visual theme draws them.
    if (Value && !IsThemeActive() && screen() && screen()->depth() <= 8)
        return;
    FShadowed = Value;
    update();
}

void TCustomKMEdit::SetDropDownList(bool Value)
{
    if (Value == FDropDownList)
        return;
    FDropDownList = Value;
    if (Value) {
        setReadOnly(true);
        setCursor(Qt::ArrowCursor);
        // PaintWhole and the mouse wheel work from the index, so it is taken from the text already
        // there.
        FItemIndex = IndexOfItem(text());
    } else {
        setCursor(Qt::IBeamCursor);
    }
    update();
}

void TCustomKMEdit::SetGlyph(const QImage& Value)
{
    FGlyph = Value;
    FGlyphKind = gkCustom;
    // A strip of square pictures gives its own count: 48 x 16 means 3. Other shapes keep the
    // current count, and the height test prevents a division by zero for an empty image.
    if (Value.height() > 0 && Value.width() % Value.height() == 0)
        SetNumGlyphs(Value.width() / Value.height());
    update();
}

void TCustomKMEdit::SetNumGlyphs(qint32 Value)
{
    // The lower bound matters beyond drawing: SetGlyphKind divides by this count.
    Value = qBound(1, Value, 5);
    if (Value != FNumGlyphs) {
        FNumGlyphs = Value;
        update();
    }
}

void TCustomKMEdit::SetGlyphKind(TGlyphKind Value)
{
    if (Value == FGlyphKind)
        return;
    FGlyphKind = Value;
    if (Value == gkDefault)
        FEditButtonWidth = qMax(FGlyph.width() / FNumGlyphs + 6, FEditButtonWidth);
    else if (Value == gkAuto)
        FEditButtonWidth = ScrollBarWidth();
    SetEditRect();
    update();
}

QImage TCustomKMEdit::ButtonGlyph() const
{
    return FGlyphKind == gkDefault ? DefaultGlyph() : FGlyph;
}

void TCustomKMEdit::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

void TCustomKMEdit::AutoButtonClick()
{
    if (FDroppedDown)
        CloseList(true);
    else
        DropDown();
}

void TCustomKMEdit::Clear()
{
    SetItemIndex(-1);
    // A typed text that is no item goes too: clearing leaves the edit empty.
    clear();
    FItems.clear();
}

bool TCustomKMEdit::IsClickKey(TShortCut Key) const
{
    // Keys without a code give 0 and must not match an unset click key. A click key counts only
    // while its button has a width.
    return Key != 0 && ((Key == FEditClickKey && FEditButtonWidth > 0) || (Key == FAutoClickKey && FAutoButtonWidth > 0));
}

// ---------------------------------------------------------------------------------------------
// Dropping down and closing

void TCustomKMEdit::DropDown()
{
    if (FDroppedDown)
        return;
    // The list is made on first use and then kept, hidden between uses.
    if (!FPickList) {
        FPickList = std::make_unique<TAutoList>(this);
        FPickList->hide();
    }
    TAutoList* L = FPickList.get();
    FActiveList = L;
    L->setFont(font());
    // Has to follow setFont, whose font change resets the row height to the calculated one.
    // FItemHeight can only make rows taller.
    L->SetItemHeight(qMax(L->CalcItemHeight(), FItemHeight));
    L->ClearItems();
    L->addItems(FItems);
    if (FItems.isEmpty())
        return;
    const int N = int(FItems.size());
    int ListW = width();
    if (FIntegralWidth) {
        // Starts from the edit's own width, so the list is widened for long items but not
        // narrowed, except by the limit of 400 below.
        int W = ListW - 2 * TAutoList::BorderWidth;
        const QFontMetrics FM(L->font());
        for (const QString& S : FItems)
            W = qMax(W, FM.horizontalAdvance(S) + 4);
        if (N > FDropDownCount)
            W += ScrollBarWidth();
        ListW = qMin(W, 400) + 2 * TAutoList::BorderWidth;
    }
    // With 3 items, a limit of 8 and rows of 17 the height is 3 * 17 + 4 = 55.
    const int ListH = qMin(N, FDropDownCount) * L->ItemHeight() + 4;
    L->resize(ListW, ListH);
    L->SetItemIndex(IndexOfItem(text()));

    const QPoint P = mapToGlobal(QPoint(0, 0));
    const QScreen* Scr = screen();
    const QRect ScreenR = Scr ? Scr->geometry() : QRect(0, 0, 1024, 768);
    int Y = P.y() + height();
    if (Y + ListH > ScreenR.height())
        Y = P.y() - ListH;
    // The right edges line up. An edit at 50 with width 121 and a list of 200 gives 50 + 121 - 200
    // = -29, so the left edges are lined up instead, at 50.
    int X = P.x() + width() - ListW;
    if (X < 0)
        X = P.x();
    if (X < 0)
        X = 0;
    if (X + ListW > ScreenR.width())
        X = ScreenR.width() - ListW;
    L->move(X, Y);
    L->show();
    FDroppedDown = true;
    // The filter sees the events of the whole application, so that a press elsewhere can close the
    // list. CloseList removes it again.
    qApp->installEventFilter(this);
    update();
    setFocus();
}

void TCustomKMEdit::CloseList(bool Accept)
{
    if (!FPickList || !FDroppedDown)
        return;
    // A press on the auto button may still hold the mouse; other widgets would get no mouse events
    // while it did.
    if (QWidget* Grabber = QWidget::mouseGrabber())
        Grabber->releaseMouse();
    const QString Value = FPickList->ItemIndex() >= 0 ? FPickList->ItemText(FPickList->ItemIndex()) : QString();
    FPickList->hide();
    // Cleared before focus and text change below, so that a CloseList called from their handlers
    // returns at once.
    FDroppedDown = false;
    qApp->removeEventFilter(this);
    update();
    if (focusPolicy() != Qt::NoFocus && isEnabled() && isVisible())
        setFocus();
    if (Accept && Value != text()) {
        // Set before setText, so that a change handler already finds the new index.
        if (FDropDownList)
            FItemIndex = IndexOfItem(Value);
        setText(Value);  // fires Change
        setModified(true);
        // A change handler may have opened the list again, so the flag is read back from the list
        // itself.
        FDroppedDown = FPickList->isVisible();
        // OnChange thus runs a second time for an accepted pick, now with the modified flag set;
        // during setText it was cleared.
        Change();
        if (FFocused && !FDropDownList)
            selectAll();
    }
}

// The right button cancels. The left and middle buttons accept only inside the viewport and cancel
// outside it. Pos must be in viewport coordinates.
void TCustomKMEdit::ListMouseUp(Qt::MouseButton Button, const QPoint& Pos)
{
    if (Button == Qt::RightButton)
        CloseList(false);
    else if (Button == Qt::LeftButton || Button == Qt::MiddleButton)
        CloseList(FPickList->viewport()->rect().contains(Pos));
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void TCustomKMEdit::keyPressEvent(QKeyEvent* Event)
{
    const int K = Event->key();
    const bool Alt = Event->modifiers() & Qt::AltModifier;
    const bool UpDown = K == Qt::Key_Up || K == Qt::Key_Down;
    const TShortCut Sc = ShortCutOfKeyEvent(*Event);
    const QString Typed = Event->text();
    // Control combinations such as Ctrl+A carry a code below 32 and so neither open the list nor
    // start a search.
    const bool Printable = !Typed.isEmpty() && Typed.at(0).unicode() >= 32 && Typed.at(0).unicode() != 127;

    // Up and Down step through the items while the list is closed; the click keys of the
    // buttons keep their meaning.
    if (UpDown && !Alt && !FDroppedDown && !FItems.isEmpty() && !IsClickKey(Sc)) {
        // The text may have been typed, so the index is looked up first. For a text that is no
        // item it is -1: Down goes to the first item and Up does nothing.
        FItemIndex = IndexOfItem(text());
        if (K == Qt::Key_Up) {
            if (FItemIndex > 0)
                SetItemIndex(FItemIndex - 1);
        } else {
            SetItemIndex(FItemIndex + 1);
        }
        if (!FDropDownList)
            selectAll();
        Event->accept();
        return;
    }
    if (K == Qt::Key_Return || K == Qt::Key_Enter || K == Qt::Key_Escape) {
        if (FDroppedDown && !Alt) {
            CloseList(K != Qt::Key_Escape);
            Event->accept();
            return;
        }
        // With the list closed the key goes on to the window, for its default and cancel
        // buttons.
        QLineEdit::keyPressEvent(Event);
        Event->ignore();
        return;
    }
    // Alt with Up or Down toggles the list and accepts the selected row on closing.
    if (UpDown && Alt) {
        if (FDroppedDown)
            CloseList(true);
        else
            DropDown();
        Event->accept();
        return;
    }
    if (Printable && !FDropDownList && !FDroppedDown && !isReadOnly())
        DropDown();

    // Handling the key can run the owner's change handlers, which might delete this edit; nothing
    // of it may be touched then.
    const QPointer<TCustomKMEdit> Self(this);
    const bool ToList = FDroppedDown && IsNavigationKey(K) && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (ToList) {
        // The list gets a copy, so whatever it does to its event leaves the original alone.
        QKeyEvent Copy(Event->type(), K, Event->modifiers(), Event->text());
        QApplication::sendEvent(FPickList.get(), &Copy);
        Event->accept();
    } else {
        QLineEdit::keyPressEvent(Event);
    }
    if (!Self)
        return;
    // The open list follows the edited text.
    if (FDroppedDown && FPickList &&
        (K == Qt::Key_Backspace || K == Qt::Key_Delete || (Printable && !FDropDownList)))
        FPickList->KeyPress(K == Qt::Key_Delete ? QChar(46) : K == Qt::Key_Backspace ? QChar(8) : Typed.at(0));

    // Enter, Escape and Alt with Up or Down have returned above and cannot act as click keys here.
    if (Sc != 0 && Sc == FEditClickKey && FEditButtonWidth > 0) {
        EditButtonClick();
        Event->accept();
    } else if (Sc != 0 && Sc == FAutoClickKey && FAutoButtonWidth > 0) {
        AutoButtonClick();
        Event->accept();
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TCustomKMEdit::TrackButton(int X, int Y)
{
    // A tracked button looks pressed only while the pointer is over it. It is repainted just when
    // that changes.
    if (FEditTracking) {
        const bool Down = FEditButtonWidth > 0 && EditButtonRect().contains(X, Y);
        if (Down != FEditButtonDown) {
            FEditButtonDown = Down;
            update(EditButtonRect());
        }
    }
    if (FAutoTracking) {
        const bool Down = FAutoButtonWidth > 0 && AutoButtonRect().contains(X, Y);
        if (Down != FAutoButtonDown) {
            FAutoButtonDown = Down;
            update(AutoButtonRect());
        }
    }
}

void TCustomKMEdit::StopTracking()
{
    if (!FEditTracking && !FAutoTracking)
        return;
    // A point outside both buttons raises the pressed one. This must come before the tracking
    // flags are cleared, because TrackButton looks only at tracked buttons.
    TrackButton(-1, -1);
    FEditButtonDown = false;
    FAutoButtonDown = false;
    FEditTracking = false;
    FAutoTracking = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    update();
}

void TCustomKMEdit::mousePressEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton) {
        if (FDroppedDown) {
            // Any left press in the edit closes an open list, so a press on the auto button does
            // not open it again.
            CloseList(false);
        } else if (FEditButtonWidth >= 1 && EditButtonRect().contains(Pt)) {
            // With the mouse grabbed, moves and the release arrive even when the pointer has left
            // the edit.
            grabMouse();
            FEditTracking = true;
            TrackButton(Pt.x(), Pt.y());
            return;
        } else if (FAutoButtonWidth >= 1 && AutoButtonRect().contains(Pt)) {
            grabMouse();
            FAutoTracking = true;
            TrackButton(Pt.x(), Pt.y());
            // The auto button acts on the press, so that the same drag can go on into the list;
            // the edit button waits for the release.
            DropDown();
            return;
        } else if (FDropDownList) {
            DropDown();
        }
    }
    QLineEdit::mousePressEvent(Event);
}

void TCustomKMEdit::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (FEditTracking || FAutoTracking) {
        TrackButton(Pt.x(), Pt.y());
        if (FDroppedDown && FPickList) {
            // Dragging from the auto button into the list selects there.
            QWidget* Vp = FPickList->viewport();
            const QPoint InList = Vp->mapFromGlobal(Event->globalPosition().toPoint());
            if (Vp->rect().contains(InList)) {
                // Ends the button's tracking and its grab; from here on FDraggedIntoList routes
                // the moves to the list.
                StopTracking();
                FDraggedIntoList = true;
                FPickList->SetItemIndex(FPickList->ItemAtPos(InList));
            }
        }
        return;
    }
    if (FDraggedIntoList && FDroppedDown && FPickList) {
        QWidget* Vp = FPickList->viewport();
        const QPoint InList = Vp->mapFromGlobal(Event->globalPosition().toPoint());
        // Outside the list the last selected row stays selected.
        if (Vp->rect().contains(InList))
            FPickList->SetItemIndex(FPickList->ItemAtPos(InList));
        return;
    }
    const bool OverButtons =
        FButtonKind != bkNone && Pt.x() >= ClientRect().right() + 1 - FAutoButtonWidth - FEditButtonWidth;
    setCursor(OverButtons || FDropDownList ? Qt::ArrowCursor : Qt::IBeamCursor);
    QLineEdit::mouseMoveEvent(Event);
}

void TCustomKMEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    // StopTracking clears these flags, so they are saved first.
    const bool WasEditDown = FEditButtonDown;
    const bool WasTracking = FEditTracking || FAutoTracking;
    StopTracking();
    if (FDraggedIntoList) {
        // The drag that went on from the auto button ends in the list: the release picks there.
        FDraggedIntoList = false;
        if (FDroppedDown && FPickList) {
            const QPoint InList = FPickList->viewport()->mapFromGlobal(Event->globalPosition().toPoint());
            ListMouseUp(Event->button(), InList);
        }
        return;
    }
    if (Event->button() == Qt::LeftButton && WasEditDown && EditButtonRect().contains(Pt))
        EditButtonClick();
    // QLineEdit never saw the press on a button and must not get its release either.
    if (!WasTracking)
        QLineEdit::mouseReleaseEvent(Event);
}

void TCustomKMEdit::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // A quick second press on a button is another press, not a word selection.
    const QPoint Pt = Event->position().toPoint();
    if ((FEditButtonWidth > 0 && EditButtonRect().contains(Pt)) ||
        (FAutoButtonWidth > 0 && AutoButtonRect().contains(Pt))) {
        // On the auto button the first press opens the list and this second one closes it.
        QMouseEvent Press(QEvent::MouseButtonPress, Event->position(), Event->globalPosition(), Event->button(),
                          Event->buttons(), Event->modifiers());
        mousePressEvent(&Press);
        return;
    }
    QLineEdit::mouseDoubleClickEvent(Event);
}

void TCustomKMEdit::wheelEvent(QWheelEvent* Event)
{
    const int D = Event->angleDelta().y();
    if (D < 0) {
        // Turning towards the user goes to the next item, from -1 to the first. With no items the
        // test is -1 < -1 and nothing happens.
        if (FItemIndex < FItems.size() - 1)
            SetItemIndex(FItemIndex + 1);
    } else if (D > 0) {
        if (FItemIndex > 0)
            SetItemIndex(FItemIndex - 1);
    }
    // Accepted even at either end, so that a scrolling parent does not move instead.
    Event->accept();
}

// ---------------------------------------------------------------------------------------------
// Focus, size, hints

void TCustomKMEdit::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    FFocused = true;
    // With the left button down the focus comes from a click, which should place the caret rather
    // than select everything.
    if (FAutoSelect && !FDropDownList && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
    update();
}

void TCustomKMEdit::focusOutEvent(QFocusEvent* Event)
{
    QLineEdit::focusOutEvent(Event);
    FFocused = false;
    // Leaving the edit cancels: the highlighted row is not taken over.
    CloseList(false);
    update();
}

void TCustomKMEdit::resizeEvent(QResizeEvent* Event)
{
    QLineEdit::resizeEvent(Event);
    const int MinH = MinimumEditHeight();
    if (height() < MinH) {
        // This leads to another resizeEvent with the corrected height, which then sets the
        // margins.
        resize(width(), MinH);
        return;
    }
    SetEditRect();
    update();
}

void TCustomKMEdit::changeEvent(QEvent* Event)
{
    QLineEdit::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        SetEditRect();
        update();
    }
}

bool TCustomKMEdit::event(QEvent* Event)
{
    if (Event->type() == QEvent::ToolTip && FButtonKind != bkNone) {
        auto* He = static_cast<QHelpEvent*>(Event);
        if (!FShowHint) {
            QToolTip::hideText();
            Event->ignore();
            return true;
        }
        const QPoint Pt = He->pos();
        QString Text;
        QRect Area;
        // Each hint is tied to its own area, so it disappears when the pointer moves on to another
        // part of the edit.
        if (FEditButtonWidth > 0 && EditButtonRect().contains(Pt)) {
            Text = FEditButtonHint;
            Area = EditButtonRect();
        } else if (FAutoButtonWidth > 0 && AutoButtonRect().contains(Pt)) {
            Text = FAutoButtonHint;
            Area = AutoButtonRect();
        } else {
            Text = toolTip();
            Area = QRect(0, 0, width() - FEditButtonWidth - FAutoButtonWidth, height());
        }
        if (Text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(He->globalPos(), Text, this, Area);
        return true;
    }
    return QLineEdit::event(Event);
}

bool TCustomKMEdit::eventFilter(QObject* Watched, QEvent* Event)
{
    // The filter also sees objects that are no widgets, and the cast below is valid for widgets
    // only.
    if (FDroppedDown && Watched->isWidgetType()) {
        auto* W = static_cast<QWidget*>(Watched);
        // The list's viewport and scroll bar are children of the list and count as part of it.
        const bool Ours = W == this || (FPickList && (W == FPickList.get() || FPickList->isAncestorOf(W)));
        const QEvent::Type T = Event->type();
        if ((T == QEvent::MouseButtonPress || T == QEvent::MouseButtonDblClick) && !Ours)
            CloseList(false);
        else if (T == QEvent::WindowActivate && W->isWindow() && W != window() && !Ours)
            CloseList(false);
    }
    // The press that closed the list is not swallowed here; it goes on to the widget it was meant
    // for.
    return QLineEdit::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------
// Painting

void TCustomKMEdit::paintEvent(QPaintEvent* Event)
{
    // A pure pick list shows no caret or text selection, so it is painted without QLineEdit.
    if (FDropDownList) {
        QPainter P(this);
        PaintWhole(P);
        return;
    }
    QLineEdit::paintEvent(Event);
    if (FButtonKind != bkNone) {
        QPainter P(this);
        // Drawn last, over the space that SetEditRect keeps free of text.
        PaintButtons(P);
    }
}

void TCustomKMEdit::PaintButtons(QPainter& P)
{
    if (FAutoButtonWidth > 0)
        DrawInplaceButton(P, AutoButtonRect(), isEnabled(), FAutoButtonDown, FAutoButtonHot, 0);
    if (FEditButtonWidth > 0)
        DrawInplaceButton(P, EditButtonRect(), isEnabled(), FEditButtonDown, FEditButtonHot, 1);
}

void TCustomKMEdit::PaintWhole(QPainter& P)
{
    // The border as the native edit draws it, then everything inside by hand.
    QStyleOptionFrame Opt;
    initStyleOption(&Opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &Opt, &P, this);

    QColor TextColor = palette().color(QPalette::Text);
    if (!isEnabled())
        TextColor = ToQColor(clGrayText);
    QRect R = ClientRect();
    // In the 121-wide framed edit with buttons of 19 and 17, the text area ends at column 81 and
    // the auto button starts at 83.
    R.setRight(R.right() - FEditButtonWidth - FAutoButtonWidth - 1);
    // While the list is open the highlight is shown there and not in the edit.
    const bool Highlight = FFocused && !FDroppedDown;
    if (Highlight) {
        TextColor = ToQColor(clHighlightText);
        R.adjust(1, 1, -1, -1);
        P.fillRect(R, ToQColor(clHighlight));
    } else {
        P.fillRect(R, palette().color(QPalette::Base));
    }
    P.setFont(font());
    if (OnDrawPopupListItem && FItemIndex >= 0) {
        // The handler may change pen, font or clipping; the buttons drawn afterwards need the
        // painter as it was.
        P.save();
        P.setPen(TextColor);
        OnDrawPopupListItem(this, P, FItemIndex, R.adjusted(1, 0, 0, 0),
                            FFocused ? TOwnerDrawState(odSelected) : TOwnerDrawState());
        P.restore();
    } else {
        const int MarginX = textMargins().left() + (FCtl3D ? 1 : 0) + 1;
        const int Tw = QFontMetrics(font()).horizontalAdvance(text()) + (FEditButtonWidth > 0 ? 2 : 0);
        const int Cw = ClientRect().width(), Ew = FEditButtonWidth, Aw = FAutoButtonWidth;
        int X = MarginX;
        // With a client width of 117, buttons of 19 and 17 and Tw of 32, centred text gets X =
        // (117 - 36 - 32) / 2 = 24. While the list is open the text stays at the left margin.
        if (!FDroppedDown) {
            if (FAlignment == kmGdiAlignNS::taRightJustify)
                X = Cw - Ew - Aw - Tw - MarginX - 2;
            else if (FAlignment == kmGdiAlignNS::taCenter)
                X = (Cw - Ew - Aw - Tw) / 2;
        }
        P.save();
        // Text too long for the field is cut off here instead of running under the buttons.
        P.setClipRect(R);
        P.setPen(TextColor);
        const QRect TextR(ClientRect().left() + X + 1, R.top(), R.right() - X, R.height());
        P.drawText(TextR, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        P.restore();
    }
    if (FButtonKind != bkNone)
        PaintButtons(P);
    if (Highlight && !IsThemeActive()) {
        QStyleOptionFocusRect F;
        F.initFrom(this);
        F.rect = R;
        F.backgroundColor = ToQColor(clHighlight);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &F, &P, this);
    }
}

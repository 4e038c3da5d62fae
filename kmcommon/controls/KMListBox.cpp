/*
 * Extends the plain list box with a marked row that follows the mouse or Alt+Up and Alt+Down, a
 * search editor, a wildcard filter and its own item drawing. A typed character opens the editor
 * over the top of the viewport; the editor completes the text from the items, and Enter selects
 * the match in the list and clicks it. Selection changes, whether from Qt's signal or from code,
 * meet in CheckChange, which compares with FOldItemIndex and so reports each change once. Clearing
 * the filter refills the list from FAllItems. The editor is never deleted inside its own events:
 * hiding it queues the deletion.
 */
#include "KMListBox.h"

#include "kmGdiColor.h"
#include "kmMasks.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace {

constexpr TColor HoverColor = 0xFEEAD6;

QString LeftTrimmed(const QString& S)
{
    qsizetype I = 0;
    while (I < S.size() && S[I].isSpace())
        ++I;
    return S.mid(I);
}

} // namespace

// Only entries that hold TDBObjectAttrs are emptied; the texts and other kinds of objects stay.
void FreeDBObjectAttrsInList(TCustomListBox* List)
{
    for (int I = 0; I < List->Count(); ++I)
        if (List->ItemObject(I).canConvert<TDBObjectAttrs>())
            List->SetItemObject(I, QVariant());
}

void CopyItemsWithAttrs(const QList<TListBoxItem>& Source, QList<TListBoxItem>& Dest)
{
    // Attributes are held by value: every copy is a copy of its own.
    Dest = Source;
}

qint32 GetFontTextHeight(const QFont& Font) { return QFontMetrics(Font).height(); }

// --- TSearchEdit -----------------------------------------------------------------------------

TSearchEdit::TSearchEdit(TKMListBox* AOwner) : QLineEdit(AOwner->viewport()), FList(AOwner)
{
    setFrame(true);
    setFocusPolicy(Qt::ClickFocus);
    // textEdited is sent for the user's typing only, so the setText in Change does not call Change
    // again.
    connect(this, &QLineEdit::textEdited, this, [this](const QString&) { Change(); });
}

// In a QLineEdit, setting the cursor position also drops the selection; the caret ends up behind
// the text.
void TSearchEdit::Deselect() { setCursorPosition(int(text().size())); }

void TSearchEdit::Hide()
{
    if (!isVisible())
        return;
    // Asked before hide(), which takes the focus away. The focus-out that hide() causes calls this
    // method again, and the visibility test above ends that second call.
    const bool HadFocus = hasFocus();
    hide();
    if (HadFocus)
        FList->setFocus();
    // Freed once the event that hid it is over.
    QPointer<TKMListBox> L(FList);
    // SetEditorVisible(false) deletes this editor, possibly while one of its own event handlers is
    // still running, hence the queued call.
    QMetaObject::invokeMethod(
        FList, [L] { if (L) L->SetEditorVisible(false); }, Qt::QueuedConnection);
}

void TSearchEdit::focusOutEvent(QFocusEvent* Event)
{
    QLineEdit::focusOutEvent(Event);
    Hide();
}

void TSearchEdit::Change()
{
    const QString T = text();
    const qint32 Len = qint32(T.trimmed().size());
    // Text is completed only when it has grown, so deleting does not bring the removed part back.
    if (Len > FPrevLength && !hasSelectedText()) {
        const int Caret = cursorPosition();
        const QString Prefix = LeftTrimmed(T.left(Caret));
        if (!Prefix.isEmpty() && !Prefix.back().isSpace()) {
            // Without an exact match the first item that begins with the text up to the caret
            // completes it. If that text is itself an item other than the current one, it is
            // selected whole instead.
            const qint32 Exact = FList->IndexOf(Prefix);
            if (Exact < 0) {
                for (int I = 0; I < FList->Count(); ++I) {
                    const QString Item = FList->ItemText(I);
                    if (!Item.startsWith(Prefix, Qt::CaseInsensitive) ||
                        LeftTrimmed(T).startsWith(Item, Qt::CaseInsensitive))
                        continue;
                    // Completed from the item; the completed part stays selected.
                    setText(T.left(Caret) + Item.mid(Prefix.size()).toLower());
                    // With the item "Customers" and "cu" typed, the caret is at 2, the text
                    // becomes "customers" and the 7 characters from position 2 are selected, so
                    // the next key overwrites them.
                    setSelection(Caret, int(text().size()) - Caret);
                    break;
                }
            } else if (Exact != FList->ItemIndex()) {
                selectAll();
            }
        }
    }
    // The completed part counts too: after "customers" 9 is kept. Backspace then leaves "cu", and
    // 2 is not more than 9, so nothing is completed again.
    FPrevLength = qint32(text().trimmed().size());
}

void TSearchEdit::keyPressEvent(QKeyEvent* Event)
{
    const int Key = Event->key();
    if (Key == Qt::Key_Tab && !(Event->modifiers() & Qt::AltModifier)) {
        QKeyEvent Copy(QEvent::KeyPress, Key, Event->modifiers());
        QApplication::sendEvent(FList, &Copy);
        return;
    }
    if (Key == Qt::Key_Escape) {
        Hide();
        return;
    }
    if (Key == Qt::Key_F2) {
        Deselect();
        return;
    }
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter) {
        QLineEdit::keyPressEvent(Event);
        return;
    }
    // Enter: first the selection of the editor's text turns over ...
    const int Len = int(text().size());
    // Without a selection both ends are the caret. For "abc", a selection from 0 to 3 is dropped,
    // while a caret at 3 or a selection from 1 to 2 becomes the whole text.
    const int S = hasSelectedText() ? selectionStart() : cursorPosition();
    const int E = hasSelectedText() ? selectionEnd() : cursorPosition();
    if (S != 0)
        selectAll();
    else if (E == Len)
        Deselect();
    else
        selectAll();
    // ... then the item of the text is selected in the list.
    if (FList->MultiSelect()) {
        // With multiple selection IndexOf must find the text, a mere beginning is not looked for.
        // If that item is already the only one selected, nothing is clicked and the editor stays
        // open.
        const qint32 I = FList->IndexOf(text());
        if (I < 0 || (FList->SelCount() == 1 && FList->Selected(I)))
            return;
        FList->SetSelected(I, true);
        FList->Click();
        Hide();
        return;
    }
    // With single selection the first item that begins with the text is taken. Click and Hide
    // follow only if the index really changed.
    const qint32 Old = FList->ItemIndex();
    for (int I = 0; I < FList->Count(); ++I)
        if (FList->ItemText(I).startsWith(text(), Qt::CaseInsensitive)) {
            FList->SetItemIndex(I);
            break;
        }
    if (FList->ItemIndex() != Old) {
        FList->Click();
        Hide();
    }
}

// --- TKMListBox ------------------------------------------------------------------------------

TKMListBox::TKMListBox(QWidget* AOwner) : TCustomListBox(AOwner)
{
    SetItemHeight(qMax(ItemHeight(), GetFontTextHeight(font())));
    viewport()->setMouseTracking(true);
    connect(this, &QListWidget::currentRowChanged, this, [this](int) { CheckChange(); });
}

// The editor is a child of the viewport. Deleting it here also takes it out of its parent, so the
// viewport does not delete it again.
TKMListBox::~TKMListBox() { delete FEditor; }

void TKMListBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TKMListBox::CheckChange()
{
    if (ItemIndex() == FOldItemIndex)
        return;
    // Recorded before Change runs, so an OnChange handler that sets the same index again does not
    // set off a second call.
    FOldItemIndex = ItemIndex();
    Change();
}

void TKMListBox::SetItemIndex(qint32 Value)
{
    TCustomListBox::SetItemIndex(Value);
    // Setting the row may already have reported the change through currentRowChanged; whichever
    // call comes second finds the index recorded and does nothing.
    CheckChange();
}

void TKMListBox::SetAlterIndex(qint32 Value)
{
    if (Value == FAlterIndex)
        return;
    const qint32 Old = FAlterIndex;
    FAlterIndex = Value;
    if (Old >= 0)
        InvalidateItem(Old);
    if (Value >= 0)
        InvalidateItem(Value);
}

void TKMListBox::SetShowAlterItem(bool Value)
{
    FShowAlterItem = Value;
    viewport()->update();
}

// FAllItems and FFilter must stay untouched here, because ApplyFilter calls this method while it
// refills the list from FAllItems.
void TKMListBox::ClearItems()
{
    {
        const QSignalBlocker B(this);
        TCustomListBox::ClearItems();
    }
    // Emptying the list is no selection change of the user's.
    FOldItemIndex = -1;
    SetItemHeight(qMax(ItemHeight(), GetFontTextHeight(font())));
    FAlterIndex = -1;
}

void TKMListBox::Clear()
{
    // The saved items and the filter go as well, otherwise clearing a filter later would bring the
    // old items back.
    ClearItems();
    FAllItems.clear();
    FFilter.clear();
}

void TKMListBox::ClearSelection()
{
    // This resets the current row; with multiple selection the marked rows are cleared separately
    // below.
    SetItemIndex(-1);
    if (MultiSelect())
        clearSelection();
}

void TKMListBox::ScrollToView()
{
    if (ItemIndex() < 0)
        return;
    // At least 1, because the height is a divisor below.
    const qint32 H = qMax(1, ItemHeight());
    if (ItemIndex() < TopIndex())
        SetTopIndex(ItemIndex());
    else if ((ItemIndex() - TopIndex()) * H > viewport()->height())
        SetTopIndex(ItemIndex() - viewport()->height() / H);
}

void TKMListBox::SetFilter(const QString& Value)
{
    if (Value == FFilter)
        return;
    FFilter = Value;
    ApplyFilter();
}

void TKMListBox::ApplyFilter()
{
    // The selection is remembered by its text, since an item's index changes when others are
    // filtered out.
    const QString Sel = ItemIndex() >= 0 && ItemIndex() < Count() ? ItemText(ItemIndex()) : QString();
    const bool HadSel = ItemIndex() >= 0 && ItemIndex() < Count();
    const auto Fill = [this](const QList<TListBoxItem>& From, bool Filtered) {
        ClearItems();
        for (const TListBoxItem& I : From)
            if (!Filtered || MatchesWildcard(I.Text, FFilter))
                AddItem(I.Text, I.Object);
    };
    if (FFilter.isEmpty() && !FAllItems.isEmpty()) {
        // Moved into a local list before filling, which leaves FAllItems empty, so nothing stays
        // saved once the filter is off.
        const QList<TListBoxItem> All = std::exchange(FAllItems, {});
        Fill(All, false);
    } else if (!FFilter.isEmpty() && Count() > 0) {
        // The items are gathered before Fill, which begins by clearing the list.
        QList<TListBoxItem> Now;
        for (int I = 0; I < Count(); ++I)
            Now.append({ItemText(I), ItemObject(I)});
        CopyItemsWithAttrs(Now, FAllItems);
        Fill(FAllItems, true);
    }
    if (HadSel) {
        // An item that the filter removed is not selected again. For one that is found, ClearItems
        // has set FOldItemIndex to -1, so selecting it counts as a change.
        const qint32 I = IndexOf(Sel);
        if (I >= 0)
            SetItemIndex(I);
    }
    viewport()->update();
}

void TKMListBox::SetEditorVisible(bool Value)
{
    if (Value) {
        if (!FEditor) {
            FEditor = new TSearchEdit(this);
            FEditor->hide();
            FEditor->setFont(font());
            FEditor->setPalette(palette());
            FEditor->setGeometry(0, 0, viewport()->width(), FEditor->sizeHint().height());
        }
        FEditorVisible = true;
        FEditor->show();
        FEditor->setFocus();
    } else {
        FEditorVisible = false;
        delete FEditor;
        viewport()->update();
    }
}

QString TKMListBox::CopyText() const
{
    // With nothing selected the current item is copied, or failing that the marked row while such
    // rows are shown.
    if (SelCount() < 1) {
        if (ItemIndex() >= 0)
            return ItemText(ItemIndex());
        if (FShowAlterItem && FAlterIndex >= 0 && FAlterIndex < Count())
            return ItemText(FAlterIndex);
        return {};
    }
    QString S;
    for (int I = 0; I < Count(); ++I)
        if (Selected(I))
            S += ItemText(I) + QStringLiteral("\r\n");
    // Each line ends in a line break, so "A" and "C" give "A", break, "C", break. A single item
    // loses its break, and with it any blanks around the text.
    return SelCount() == 1 ? S.trimmed() : S;
}

// Unlike SetAlterIndex this does not repaint the current item, whose selection colours would cover
// the mark.
void TKMListBox::MoveAlterIndex(qint32 NewIndex)
{
    const qint32 Old = FAlterIndex;
    FAlterIndex = NewIndex;
    if (Old >= 0 && Old != ItemIndex())
        InvalidateItem(Old);
    if (NewIndex >= 0 && NewIndex != ItemIndex())
        InvalidateItem(NewIndex);
}

void TKMListBox::keyPressEvent(QKeyEvent* Event)
{
    const bool EditorShown = FEditor && FEditor->isVisible();
    const int Key = Event->key();
    if ((Event->modifiers() & Qt::AltModifier) && (Key == Qt::Key_Up || Key == Qt::Key_Down) && FShowAlterItem &&
        !MultiSelect() && !EditorShown) {
        // From -1 Down marks row 0, while Up needs a mark at 1 or more. At either end the key is
        // still used up and does not reach the base class.
        const qint32 H = qMax(1, ItemHeight());
        if (Key == Qt::Key_Up && FAlterIndex >= 1) {
            MoveAlterIndex(FAlterIndex - 1);
            if (FAlterIndex < TopIndex())
                SetTopIndex(TopIndex() - 1);
        } else if (Key == Qt::Key_Down && FAlterIndex < Count() - 1) {
            MoveAlterIndex(FAlterIndex + 1);
            // With a height of 100 and rows of 20, five rows fit: from top row 0, moving the mark
            // to row 5 scrolls down by one.
            if (FAlterIndex >= TopIndex() + height() / H)
                SetTopIndex(TopIndex() + 1);
        }
        return;
    }
    if (Key == Qt::Key_C && (Event->modifiers() & Qt::ControlModifier) && !EditorShown) {
        const QString S = CopyText();
        if (!S.isEmpty())
            QApplication::clipboard()->setText(S);
        return;
    }
    // Typing opens the search editor and goes on into it; blanks, Escape, Enter, Backspace and
    // keys with Ctrl keep their usual meaning.
    const QString T = Event->text();
    // Codes up to 32 are control characters and the blank, and 127 is Delete. The test for empty
    // text must come first, since keys such as the arrows have no character to look at.
    if (!EditorShown && FDirectSearch && !T.isEmpty() && T[0].unicode() > 32 && T[0].unicode() != 127 &&
        !(Event->modifiers() & Qt::ControlModifier)) {
        // The editor has to exist and be shown before the key is sent on, so that the first
        // character typed is not lost.
        SetEditorVisible(true);
        QKeyEvent Copy(QEvent::KeyPress, Key, Event->modifiers(), T);
        QApplication::sendEvent(FEditor, &Copy);
        return;
    }
    TCustomListBox::keyPressEvent(Event);
}

void TKMListBox::mouseMoveEvent(QMouseEvent* Event)
{
    TCustomListBox::mouseMoveEvent(Event);
    if (!FShowAlterItem || MultiSelect() || Count() == 0)
        return;
    const qint32 H = qMax(1, ItemHeight());
    const int Y = Event->position().toPoint().y();
    // Below the last item the mark stays where it was.
    if (Y >= (Count() - TopIndex()) * H)
        return;
    // With top row 3 and rows of 20, a Y of 45 gives row 3 + 2 = 5.
    const qint32 NewIndex = TopIndex() + Y / H;
    // An open editor lies over the top of the list, so the first two visible rows are not marked
    // while it is shown.
    if (NewIndex == FAlterIndex || (FEditor && FEditor->isVisible() && NewIndex - TopIndex() <= 1))
        return;
    MoveAlterIndex(NewIndex);
}

void TKMListBox::leaveEvent(QEvent* Event)
{
    TCustomListBox::leaveEvent(Event);
    // The leave event alone does not clear the mark: while the pointer is still within the
    // viewport's area the mark is kept.
    if (FAlterIndex >= 0 && !viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos()))) {
        const qint32 Old = FAlterIndex;
        FAlterIndex = -1;
        if (Old != ItemIndex())
            InvalidateItem(Old);
    }
}

void TKMListBox::mousePressEvent(QMouseEvent* Event)
{
    if (FEditor && FEditor->isVisible())
        FEditor->Hide();
    TCustomListBox::mousePressEvent(Event);
}

void TKMListBox::scrollContentsBy(int DX, int DY)
{
    // The editor is a child of the viewport, and QWidget::scroll moves children along with the
    // contents, so it is hidden first.
    if (FEditor && FEditor->isVisible())
        FEditor->Hide();
    TCustomListBox::scrollContentsBy(DX, DY);
}

void TKMListBox::resizeEvent(QResizeEvent* Event)
{
    TCustomListBox::resizeEvent(Event);
    if (FEditor)
        FEditor->resize(viewport()->width(), FEditor->height());
}

QString TKMListBox::FullTextHint(const QPoint& Pos, QRect* HintRect)
{
    const qint32 Index = ItemAtPos(Pos);
    if (Index < 0)
        return {};
    qint32 Offset = 2;
    QString Text = ItemText(Index);
    if (OnGetItemParams) {
        QFont F = font();
        QImage NoBmp;
        TColor Bk = clWindow;
        // The handler is asked as in DrawItem because it may replace the text and the offset; the
        // image and colour it gives are dropped.
        OnGetItemParams(this, Index, TOwnerDrawState(odReserved1), F, NoBmp, Offset, Text, Bk);
    }
    // In a viewport 200 wide with an offset of 20, a text of 180 still fits and gives no hint; 181
    // does.
    if (Text.isEmpty() || QFontMetrics(font()).horizontalAdvance(Text) <= viewport()->width() - Offset)
        return {};
    if (HintRect) {
        QRect R = ItemRect(Index);
        // setLeft keeps the right edge and so changes the width, which is why the width is set
        // after it.
        R.setLeft(Offset - 2);
        R.setWidth(viewport()->width());
        *HintRect = R;
    }
    return Text;
}

bool TKMListBox::viewportEvent(QEvent* Event)
{
    if (Event->type() == QEvent::ToolTip) {
        auto* H = static_cast<QHelpEvent*>(Event);
        QRect R;
        const QString Text = FullTextHint(H->pos(), &R);
        if (!Text.isEmpty()) {
            // With R given, Qt takes the tip away once the pointer leaves the item's row.
            QToolTip::showText(viewport()->mapToGlobal(R.topLeft()), Text, viewport(), R);
            return true;
        }
    }
    return TCustomListBox::viewportEvent(Event);
}

void TKMListBox::dragEnterEvent(QDragEnterEvent* Event)
{
    if (OnDropFiles && Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
    else
        TCustomListBox::dragEnterEvent(Event);
}

void TKMListBox::dragMoveEvent(QDragMoveEvent* Event)
{
    // Qt asks again on each move, so accepting on entry alone is not enough for a drop.
    if (OnDropFiles && Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
    else
        TCustomListBox::dragMoveEvent(Event);
}

void TKMListBox::dropEvent(QDropEvent* Event)
{
    if (!OnDropFiles || !Event->mimeData()->hasUrls()) {
        TCustomListBox::dropEvent(Event);
        return;
    }
    QStringList Files;
    // URLs that are no local files are left out, so the handler can receive an empty list.
    for (const QUrl& U : Event->mimeData()->urls())
        if (U.isLocalFile())
            Files.append(U.toLocalFile());
    const QPoint P = Event->position().toPoint();
    OnDropFiles(this, P.x(), P.y(), Files);
    Event->acceptProposedAction();
}

void TKMListBox::DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState AState)
{
    if (Index < 0 || Index >= Count())
        return;
    if (OnDrawItem) {
        TCustomListBox::DrawItem(Canvas, Index, Rect, AState);
        return;
    }
    qint32 Offset = 2;
    QString Text = ItemText(Index);
    QFont F = font();
    TColor Bk = clWindow;
    QColor FontColor = kmGdiColor::ToQColor(ColorToRGB(clWindowText));
    QImage Bmp;
    const bool Sel = AState & odSelected;
    const bool Hovered = FShowAlterItem && Index == FAlterIndex && !Sel;
    // The handler may replace the font, image, offset, text and background. It runs before the
    // colours are settled, so on a selected or marked row its background gives way.
    if (OnGetItemParams)
        OnGetItemParams(this, Index, AState, F, Bmp, Offset, Text, Bk);
    QColor Back = kmGdiColor::ToQColor(ColorToRGB(Bk));
    if (Sel) {
        FontColor = kmGdiColor::ToQColor(ColorToRGB(clHighlightText));
        Back = kmGdiColor::ToQColor(ColorToRGB(clHighlight));
    } else if (Hovered) {
        Back = kmGdiColor::ToQColor(HoverColor);
    }
    Canvas.fillRect(Rect, Back);
    Canvas.setFont(F);
    Canvas.setPen(FontColor);
    // QRect's bottom() is the last row inside the rectangle; adding 1 gives the edge, so that the
    // middle comes out right.
    const int Top = Rect.top(), Bottom = Rect.bottom() + 1;
    if (!Bmp.isNull()) {
        // The image is centred in the space before the text. With left 0, offset 20 and a width of
        // 16, X is 10 - 8 = 2. If just one pixel is spare, as with 17 and 16, it goes to the left:
        // 8 - 8 + 1 = 1.
        const int X = (Rect.left() + Offset) / 2 - Bmp.width() / 2 + (Offset - Bmp.width() == 1 ? 1 : 0);
        const int Y = (Top + Bottom) / 2 - Bmp.height() / 2 + (Rect.height() - Bmp.height() == 1 ? 1 : 0);
        Canvas.drawImage(X, Y, Bmp);
    }
    if (!Text.isEmpty()) {
        const QFontMetrics FM(F);
        // drawText takes the baseline, so the ascent is added to the top of the centred line. A
        // row from 40 to 60 and a font height of 16 give 50 - 8 = 42 for that top.
        const int Y = (Top + Bottom) / 2 - FM.height() / 2;
        Canvas.drawText(Rect.left() + Offset, Y + FM.ascent(), Text);
    }
}

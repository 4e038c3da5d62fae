/*
 * Adapts QListWidget to an interface by item index, where a bad index gives an empty result or
 * does nothing. The view's delegate turns Qt's item states into TOwnerDrawState and hands the
 * painting to the virtual DrawItem, which prefers OnDrawItem to its own text drawing. The delegate
 * also reads FItemHeight, so a change of height takes effect through a new layout. Item objects
 * are stored under Qt::UserRole.
 */
#include "TCustomListBox.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Belongs to the list it draws for, which is its QObject parent and deletes it. Painting is
// wrapped in save and restore because a handler may leave the painter changed for the next item.
class TListItemDelegate : public QStyledItemDelegate {
public:
    explicit TListItemDelegate(TCustomListBox* List) : QStyledItemDelegate(List), FList(List) {}
    void paint(QPainter* P, const QStyleOptionViewItem& Opt, const QModelIndex& Index) const override
    {
        TOwnerDrawState State;
        if (Opt.state & QStyle::State_Selected)
            State |= odSelected;
        if (Opt.state & QStyle::State_HasFocus)
            State |= odFocused;
        if (!(Opt.state & QStyle::State_Enabled))
            State |= odDisabled;
        P->save();
        FList->DrawItem(*P, Index.row(), Opt.rect, State);
        P->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Opt, const QModelIndex& Index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(Opt, Index).width(), FList->ItemHeight());
    }

private:
    TCustomListBox* FList;
};

} // namespace

TCustomListBox::TCustomListBox(QWidget* AOwner) : QListWidget(AOwner)
{
    setItemDelegate(new TListItemDelegate(this));
    // Qt may then measure one item and use its size for the others, which holds here because
    // sizeHint gives them one height.
    setUniformItemSizes(true);
    // With scrolling by item the scroll bar counts rows and not pixels; TopIndex and SetTopIndex
    // depend on that.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    FItemHeight = QFontMetrics(font()).height();
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { Click(); });
}

TCustomListBox::~TCustomListBox() = default;

QString TCustomListBox::ItemText(qint32 Index) const
{
    const QListWidgetItem* I = item(Index);
    return I ? I->text() : QString();
}

QVariant TCustomListBox::ItemObject(qint32 Index) const
{
    const QListWidgetItem* I = item(Index);
    return I ? I->data(Qt::UserRole) : QVariant();
}

void TCustomListBox::SetItemObject(qint32 Index, const QVariant& Value)
{
    if (QListWidgetItem* I = item(Index))
        I->setData(Qt::UserRole, Value);
}

qint32 TCustomListBox::AddItem(const QString& Text, const QVariant& Object)
{
    // Constructing the item with the list as parent already appends it, and the list owns it from
    // then on.
    auto* I = new QListWidgetItem(Text, this);
    I->setData(Qt::UserRole, Object);
    return count() - 1;
}

qint32 TCustomListBox::IndexOf(const QString& Text) const
{
    for (int I = 0; I < count(); ++I)
        if (item(I)->text() == Text)
            return I;
    return -1;
}

QStringList TCustomListBox::ItemTexts() const
{
    QStringList L;
    for (int I = 0; I < count(); ++I)
        L.append(item(I)->text());
    return L;
}

void TCustomListBox::ClearItems() { clear(); }

void TCustomListBox::SetItemIndex(qint32 Value)
{
    if (Value < 0 || Value >= count()) {
        // Qt keeps the current row and the selected items apart, so both are reset to reach a list
        // with nothing chosen.
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(Value);
}

qint32 TCustomListBox::TopIndex() const { return verticalScrollBar()->value(); }

void TCustomListBox::SetTopIndex(qint32 Value) { verticalScrollBar()->setValue(Value); }

void TCustomListBox::SetItemHeight(qint32 Value)
{
    if (Value < 1 || Value == FItemHeight)
        return;
    FItemHeight = Value;
    // The view keeps the item sizes it has measured; without a new layout the rows would stay at
    // the old height.
    doItemsLayout();
}

void TCustomListBox::SetMultiSelect(bool Value)
{
    setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TCustomListBox::Selected(qint32 Index) const
{
    const QListWidgetItem* I = item(Index);
    return I && I->isSelected();
}

void TCustomListBox::SetSelected(qint32 Index, bool Value)
{
    if (QListWidgetItem* I = item(Index))
        I->setSelected(Value);
}

// Counts only in a multi-select list; -1 tells a caller that the count has no meaning, as opposed
// to 0 for nothing selected.
qint32 TCustomListBox::SelCount() const { return MultiSelect() ? qint32(selectedItems().size()) : -1; }

QRect TCustomListBox::ItemRect(qint32 Index) const
{
    const QListWidgetItem* I = item(Index);
    return I ? visualItemRect(I) : QRect();
}

qint32 TCustomListBox::ItemAtPos(const QPoint& Pos) const
{
    // Expects viewport coordinates, as ItemRect gives them; a point below the last item gives -1.
    const QListWidgetItem* I = itemAt(Pos);
    return I ? row(I) : -1;
}

void TCustomListBox::InvalidateItem(qint32 Index)
{
    const QRect R = ItemRect(Index);
    // An index without an item has an empty rectangle and asks for no repaint.
    if (!R.isEmpty())
        viewport()->update(R);
}

void TCustomListBox::Click()
{
    if (OnClick)
        OnClick(this);
}

void TCustomListBox::DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState AState)
{
    // With a handler nothing is painted beforehand, so the handler fills the background itself.
    if (OnDrawItem) {
        OnDrawItem(this, Canvas, Index, Rect, AState);
        return;
    }
    const bool Sel = AState & odSelected;
    Canvas.fillRect(Rect, Sel ? palette().highlight() : palette().base());
    Canvas.setPen(Sel ? palette().highlightedText().color() : palette().text().color());
    Canvas.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    ItemText(Index));
}

void TCustomListBox::focusInEvent(QFocusEvent* Event)
{
    // A list that has a current row takes the normal path, with its signals unblocked.
    if (currentRow() >= 0) {
        QListWidget::focusInEvent(Event);
        return;
    }
    // Qt makes the first line current when a list without one gains the focus; a list box only
    // marks a line the user chooses, so that line is taken back and nobody hears of it (a
    // handler of the row change would take the focus for a choice).
    const QSignalBlocker B(this);
    QListWidget::focusInEvent(Event);
    if (currentRow() >= 0) {
        setCurrentRow(-1);
        clearSelection();
    }
}

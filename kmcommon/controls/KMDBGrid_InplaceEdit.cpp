/*
 * Gives the grid's in-place editor a drop-down list for lookup fields and for columns with a pick
 * list. UpdateContents decides which of the two lists, if any, serves the current cell, and keeps
 * the answer in the two use flags and FActiveList; painting, mouse, keys and DropDown rely on
 * that, so it has to run for a cell before its list can open. The button and the shortcut keys go
 * through ToggleList to DropDown or CloseUp, while the open list has the focus and calls CloseUp
 * itself. An accepted item passes from CloseUp to ApplyLookup, which writes key fields, or to
 * ApplyPick, which writes text. Both lists are created when first needed and filled anew at each
 * opening.
 */
#include "KMDBGrid_InplaceEdit.h"

#include "KMDBGrid.h"
#include "kmDBDataSet.h"
#include "kmDBLookupFields.h"
#include "kmGraphicUtils.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {

// Gives nullptr when the selected index lies outside the columns, so callers test the result
// before using it.
TColumn* SelectedColumn(TKMDBGrid& Grid)
{
    const int I = Grid.SelectedIndex();
    return I >= 0 && I < Grid.Columns().Count() ? Grid.Columns()[I] : nullptr;
}

} // namespace

// --- the list --------------------------------------------------------------------------------

TkmDBGridListBox::TkmDBGridListBox(TkmDBGridInplaceEdit* Editor)
    : QListWidget(nullptr), FEditor(Editor)
{
    // Qt closes a popup on a press outside it. That way does not pass through CloseUp, so nothing
    // is written to the record.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // DropDown makes the window at least as wide as the widest item needs, so there is nothing to
    // scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // DropDown relies on this too: it measures row 0 and takes that height for all rows.
    setUniformItemSizes(true);
}

void TkmDBGridListBox::keyPressEvent(QKeyEvent* Event)
{
    // The list has the focus while it is open, so the keys that opened it from the editor arrive
    // here and have to close it here. Plain Up and Down go on to the base class and move the
    // selection.
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        FEditor->CloseUp(true);
        return;
    case Qt::Key_Escape:
        FEditor->CloseUp(false);
        return;
    case Qt::Key_F4:
        FEditor->CloseUp(true);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (Event->modifiers() & Qt::AltModifier) {
            FEditor->CloseUp(true);
            return;
        }
        break;
    default:
        break;
    }
    QListWidget::keyPressEvent(Event);
}

void TkmDBGridListBox::mouseReleaseEvent(QMouseEvent* Event)
{
    QListWidget::mouseReleaseEvent(Event);
    // Only a release on an item takes it: the release of the press that opened the list comes
    // here too, outside the list. A press outside closes the popup by itself.
    if (Event->button() == Qt::LeftButton && itemAt(Event->position().toPoint()))
        FEditor->CloseUp(true);
}

void TkmDBGridListBox::hideEvent(QHideEvent* Event)
{
    QListWidget::hideEvent(Event);
    // The editor's button is drawn according to ListVisible(). Repainting from here also covers a
    // popup that was closed by a press outside.
    FEditor->update();
}

// --- the editor ------------------------------------------------------------------------------

TkmDBGridInplaceEdit::TkmDBGridInplaceEdit(TKMDBGrid* Grid) : TInplaceEdit(Grid), FGrid(Grid) {}

TkmDBGridInplaceEdit::~TkmDBGridInplaceEdit()
{
    // The lists are windows of their own; they go before the editor they report to.
    FDataList.reset();
    FPickList.reset();
}

void TkmDBGridInplaceEdit::UpdateContents()
{
    // An open list belongs to the contents being replaced, so it is closed without taking its item
    // before the new ones are loaded.
    if (ListVisible())
        CloseUp(false);
    TInplaceEdit::UpdateContents();
    const TColumn* Column = SelectedColumn(*FGrid);
    const TField* Field = Column ? Column->Field() : nullptr;
    const TDataSet* DS = FGrid->DataLink()->DataSet();
    // A list is offered only where the data set, the grid and the column all allow writing and the
    // column's button style is cbsAuto.
    const bool Editable = Column && Field && DS && DS->CanModify() && !FGrid->ReadOnly() && !Column->ReadOnly() &&
                          Column->ButtonStyle() == cbsAuto;
    FUseDataList = false;
    FUsePickList = false;
    const TLookupFieldInfo* Lookup = Field ? LookupFieldInfo(*Field) : nullptr;
    if (Editable && Lookup) {
        const QList<TField*> Keys = LookupKeyFieldsOf(*Field);
        // Choosing an item writes all the keys together, so a single read-only key among them is
        // enough to withhold the list. Such a cell does not fall back to the column's pick list.
        FUseDataList = !Keys.isEmpty() && Lookup->LookupDataSet &&
                       std::all_of(Keys.cbegin(), Keys.cend(), [](const TField* K) { return !K->ReadOnly(); });
    } else if (Editable && !Field->ReadOnly() && !Column->PickList().isEmpty()) {
        FUsePickList = true;
    }
    if (FUseDataList && !FDataList) {
        FDataList = std::make_unique<TkmDBGridListBox>(this);
        FDataList->setObjectName(QStringLiteral("DataList"));
    }
    if (FUsePickList && !FPickList) {
        FPickList = std::make_unique<TkmDBGridListBox>(this);
        FPickList->setObjectName(QStringLiteral("PickList"));
    }
    // Points into one of the two owned lists and owns nothing itself; nullptr means that the cell
    // has no list.
    FActiveList = FUseDataList ? FDataList.get() : FUsePickList ? FPickList.get() : nullptr;
    // A lookup value is chosen from the list, never typed.
    setReadOnly(Lookup != nullptr);
    // Keeps the text from running under the button; cells without a list get the full width back.
    setTextMargins(0, 0, HasList() ? ButtonRect().width() : 0, 0);
}

QRect TkmDBGridInplaceEdit::ButtonRect() const
{
    if (!HasList())
        return {};
    // Never wider than the editor is high. An editor of 120 by 16 with a scroll bar extent of 17
    // gets a button 16 wide, starting at x = 104.
    const int W = qMin(height(), style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    return QRect(width() - W, 0, W, height());
}

void TkmDBGridInplaceEdit::paintEvent(QPaintEvent* Event)
{
    // The base class paints first, otherwise its text and background would cover the button.
    TInplaceEdit::paintEvent(Event);
    if (!HasList())
        return;
    QPainter P(this);
    const QRect R = ButtonRect();
    DrawInplaceButton(P, R, FActiveList != nullptr, ListVisible(), underMouse() && R.contains(mapFromGlobal(QCursor::pos())), 0);
}

void TkmDBGridInplaceEdit::mousePressEvent(QMouseEvent* Event)
{
    if (HasList() && Event->button() == Qt::LeftButton && ButtonRect().contains(Event->position().toPoint())) {
        // The button closes an open list without taking the item, unlike the keys below, which
        // take it. Returning here keeps the press from moving the text cursor.
        ToggleList(false);
        return;
    }
    TInplaceEdit::mousePressEvent(Event);
}

void TkmDBGridInplaceEdit::keyPressEvent(QKeyEvent* Event)
{
    const int Key = Event->key();
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    // The modifiers must match exactly, so Shift+F4 or a plain Down goes on to the base class.
    if (HasList() && ((Key == Qt::Key_F4 && Mods == Qt::NoModifier) ||
                      ((Key == Qt::Key_Down || Key == Qt::Key_Up) && Mods == Qt::AltModifier))) {
        ToggleList(true);
        return;
    }
    TInplaceEdit::keyPressEvent(Event);
}

void TkmDBGridInplaceEdit::ToggleList(bool AcceptOnClose)
{
    if (ListVisible())
        CloseUp(AcceptOnClose);
    else
        DropDown();
}

void TkmDBGridInplaceEdit::DropDown()
{
    if (!FActiveList || ListVisible())
        return;
    const TColumn* Column = SelectedColumn(*FGrid);
    const TField* Field = Column ? Column->Field() : nullptr;
    if (!Field)
        return;
    QListWidget& List = *FActiveList;
    List.clear();
    List.setFont(font());
    List.setPalette(palette());
    if (FUseDataList) {
        // The item of the record's current key values is selected.
        QStringList Current;
        // A null key counts as an empty text, so a record without a key matches an item whose key
        // is null or empty.
        for (const TField* K : LookupKeyFieldsOf(*Field))
            Current << (K->IsNull() ? QString() : K->AsString());
        for (const TLookupItem& Item : LookupItems(*Field)) {
            auto* I = new QListWidgetItem(Item.Text, &List);
            // The key values travel with the item, in the order of LookupKeyFieldsOf, and
            // ApplyLookup writes them back in that order.
            I->setData(Qt::UserRole, QVariant(Item.Keys));
            QStringList Keys;
            for (const QVariant& V : Item.Keys)
                Keys << V.toString();
            // Keys are compared as text, position by position, and the first match wins: a record
            // with keys 7 and A selects the item whose keys read "7" and "A".
            if (!List.currentItem() && Keys == Current)
                List.setCurrentItem(I);
        }
    } else {
        List.addItems(Column->PickList());
        // MatchFixedString ignores case, so the text "abc" selects an item "ABC"; of several
        // matches the first is taken.
        const QList<QListWidgetItem*> Same = List.findItems(text(), Qt::MatchFixedString);
        if (!Same.isEmpty())
            List.setCurrentItem(Same.first());
    }
    // Nothing chosen stays so: the view's own current index, set explicitly, also stops the
    // focus it gets below from making the first row current.
    if (!List.currentItem())
        List.setCurrentIndex(QModelIndex());
    // With DropDownRows() 7, 3 items give 3 rows and 20 items give 7. An empty list or a setting
    // of 0 still gives one row.
    const int Rows = qBound(1, qMin(int(List.count()), Column->DropDownRows()), 100);
    const int RowHeight = List.count() > 0 ? List.sizeHintForRow(0) : fontMetrics().height();
    const int Frame = 2 * List.frameWidth();
    const int H = Rows * RowHeight + Frame;
    int W = qMax(width(), List.count() > 0 ? List.sizeHintForColumn(0) + Frame : 0);
    if (List.count() > Rows)
        W += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &List);
    QPoint Pos = mapToGlobal(QPoint(0, height()));
    if (const QScreen* S = screen()) {
        const QRect Avail = S->availableGeometry();
        // The list moves above only if it does not fit below and does fit above. With the editor
        // from 700 to 716, a screen bottom of 767 and H = 100, 816 is too low, so the list starts
        // at 600.
        if (Pos.y() + H > Avail.bottom() && mapToGlobal(QPoint(0, 0)).y() - H >= Avail.top())
            Pos.setY(mapToGlobal(QPoint(0, 0)).y() - H);
    }
    List.setGeometry(QRect(Pos, QSize(W, H)));
    List.show();
    if (List.currentItem())
        List.scrollToItem(List.currentItem());
    List.setFocus();
    update();
}

void TkmDBGridInplaceEdit::CloseUp(bool Accept)
{
    if (!ListVisible())
        return;
    QListWidget& List = *FActiveList;
    // The current item must also be selected; a row that is merely current counts as nothing
    // chosen.
    const QListWidgetItem* Item = List.currentItem() && List.currentItem()->isSelected() ? List.currentItem() : nullptr;
    // A copy, so that the value to write does not depend on the list keeping its items while the
    // record changes.
    const QListWidgetItem Chosen = Item ? *Item : QListWidgetItem();
    // Hidden before the write: should the write lead to UpdateContents, ListVisible() is already
    // false and CloseUp is not entered a second time.
    List.hide();
    if (Accept && Item) {
        try {
            if (FUseDataList)
                ApplyLookup(Chosen);
            else
                ApplyPick(Chosen.text());
        } catch (const std::exception& E) {
            // A value the data set refuses leaves the record as it was.
            qWarning("%s", E.what());
        }
    }
    update();
    // The popup had the focus. The write may have hidden the editor, and then it does not ask for
    // the focus.
    if (isVisible())
        setFocus();
}

void TkmDBGridInplaceEdit::ApplyLookup(const QListWidgetItem& Item)
{
    const TColumn* Column = SelectedColumn(*FGrid);
    const TField* Field = Column ? Column->Field() : nullptr;
    TDataSet* DS = FGrid->DataLink()->DataSet();
    if (!Field || !DS)
        return;
    const QList<TField*> Keys = LookupKeyFieldsOf(*Field);
    const QVariantList Values = Item.data(Qt::UserRole).toList();
    // An item without stored keys gives an empty list here and writes nothing, so values and
    // fields always pair up in the loop below.
    if (Keys.isEmpty() || Values.size() != Keys.size())
        return;
    // Fields can be set only in an editing state; a record already being edited or inserted stays
    // in its state.
    if (DS->State() == dsBrowse)
        DS->Edit();
    for (int K = 0; K < Keys.size(); ++K)
        if (!Keys[K]->ReadOnly())
            Keys[K]->SetAsVariant(Values[K]);
    // The editor shows the lookup result, not the keys, so its text is fetched again once the keys
    // are written. It is then marked unmodified, because the record already holds the choice.
    setText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
    setModified(false);
}

void TkmDBGridInplaceEdit::ApplyPick(const QString& Value)
{
    setText(Value);
    FGrid->SetEditText(FGrid->Col(), FGrid->Row(), Value);
    // Read back after writing, so that the editor shows the value as the grid gives it, which may
    // differ from the item's text.
    setText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
    setModified(false);
}

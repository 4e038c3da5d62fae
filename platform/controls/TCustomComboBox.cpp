/*
 * Wraps QComboBox so that the list items and the closed box of an owner-drawn style are painted by
 * one virtual DrawItem, reached from the popup's delegate and from paintEvent. An item's object
 * travels as a 64-bit number in the item data. While FSorted is set, AddItem keeps the order that
 * ResortItems makes, both comparing with localeAwareCompare. A choice by the user reaches OnClick
 * and then OnChange, typing reaches OnChange alone.
 */
#include "TCustomComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// Draws the list's items through the combo's DrawItem.
class TComboItemDelegate : public QStyledItemDelegate {
public:
    // The combo is also the delegate's QObject parent and deletes it, so FCombo stays valid while
    // the delegate is in use.
    explicit TComboItemDelegate(TCustomComboBox* Combo) : QStyledItemDelegate(Combo), FCombo(Combo) {}
    void paint(QPainter* P, const QStyleOptionViewItem& Opt, const QModelIndex& Index) const override
    {
        if (!FCombo->OwnerDrawn()) {
            QStyledItemDelegate::paint(P, Opt, Index);
            return;
        }
        TOwnerDrawState State;
        if (Opt.state & QStyle::State_Selected)
            State |= odSelected;
        if (Opt.state & QStyle::State_HasFocus)
            State |= odFocused;
        if (!(Opt.state & QStyle::State_Enabled))
            State |= odDisabled;
        // The handler behind DrawItem may change pen, font or clipping; the next item has to start
        // from the view's own painter state.
        P->save();
        FCombo->DrawItem(*P, Index.row(), Opt.rect, State);
        P->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Opt, const QModelIndex& Index) const override
    {
        QSize S = QStyledItemDelegate::sizeHint(Opt, Index);
        // Only the height is replaced; the width still comes from the text.
        if (FCombo->OwnerDrawn())
            S.setHeight(FCombo->ItemHeight());
        return S;
    }

private:
    TCustomComboBox* FCombo;
};

} // namespace

TCustomComboBox::TCustomComboBox(QWidget* AOwner) : TCustomComboBox(AOwner, csDropDown) {}

TCustomComboBox::TCustomComboBox(QWidget* AOwner, TComboBoxStyle Style) : QComboBox(AOwner)
{
    setItemDelegate(new TComboItemDelegate(this));
    if (Style == csDropDown || Style == csSimple) {
        SetStyle(Style);
    } else {
        // A list without an edit part is what the editable default turned off again leaves:
        // the list's vertical scroll bar as the style sets it when an edit part comes and goes,
        // and the box at its size hint while nothing has sized it.
        FStyle = Style;
        QStyleOptionComboBox Opt;
        initStyleOption(&Opt);
        if (style()->styleHint(QStyle::SH_ComboBox_Popup, &Opt, this))
            view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        Opt.editable = true;
        if (style()->styleHint(QStyle::SH_ComboBox_Popup, &Opt, this))
            view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
    }
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so SetItemIndex and
    // SetText do not come through here.
    connect(this, &QComboBox::activated, this, [this](int) {
        Click();
        Change();
    });
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::SetStyle(TComboBoxStyle Value)
{
    FStyle = Value;
    const bool Editable = Value == csDropDown || Value == csSimple;
    // Going from csDropDown to csSimple keeps the line edit and its one connection. Turning the
    // edit part off deletes the line edit and the connection with it, so Change is not called
    // twice after switching back and forth.
    if (Editable != isEditable()) {
        setEditable(Editable);
        if (Editable)
            connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) { Change(); });
    }
    update();
}

QStringList TCustomComboBox::Items() const
{
    QStringList L;
    for (int I = 0; I < count(); ++I)
        L.append(itemText(I));
    return L;
}

void TCustomComboBox::SetItems(const QStringList& Value)
{
    // Clearing and refilling move the current index several times; listeners of the combo's
    // signals hear none of it.
    const QSignalBlocker B(this);
    clear();
    for (const QString& S : Value)
        AddItem(S);
}

qint32 TCustomComboBox::AddItem(const QString& Text, qint64 Object)
{
    int At = count();
    if (FSorted) {
        // After the last item that sorts before or equal to the text: a binary search over the
        // sorted list (a linear scan made filling a long list quadratic).
        int Lo = 0, Hi = count();
        // Adding "c" to a, c, c, e: Mid 2 is equal, so Lo becomes 3; Mid 3 is greater, so Hi
        // becomes 3, and the new item goes to 3, behind its equals. This needs a list already in
        // order, which SetSorted sees to by sorting when it is switched on.
        while (Lo < Hi) {
            const int Mid = Lo + (Hi - Lo) / 2;
            if (QString::localeAwareCompare(itemText(Mid), Text) <= 0)
                Lo = Mid + 1;
            else
                Hi = Mid;
        }
        At = Lo;
    }
    // Both values are read before the insertion, since inserting into an empty combo may select
    // the new item and overwrite the typed text.
    const QString Keep = isEditable() ? currentText() : QString();
    const bool NoneSelected = currentIndex() < 0;
    insertItem(At, Text, QVariant::fromValue(Object));
    // Adding an item selects nothing (a pick list would select its first item).
    if (NoneSelected) {
        const QSignalBlocker B(this);
        setCurrentIndex(-1);
    }
    if (isEditable() && currentIndex() < 0)
        setEditText(Keep);
    return At;
}

// An index without an item gives an invalid QVariant, which converts to 0, the same as an item
// added without an object.
qint64 TCustomComboBox::ItemObject(qint32 Index) const { return itemData(Index).toLongLong(); }

qint32 TCustomComboBox::IndexOf(const QString& Text) const
{
    for (int I = 0; I < count(); ++I)
        if (itemText(I) == Text)
            return I;
    return -1;
}

void TCustomComboBox::SetItemIndex(qint32 Value)
{
    // An index outside the list selects nothing instead of leaving the old selection.
    setCurrentIndex(Value < -1 || Value >= count() ? -1 : Value);
    // If the index was -1 already, setCurrentIndex does nothing and typed text would stay, so the
    // edit part is emptied here.
    if (Value < 0 && isEditable())
        setEditText(QString());
}

QString TCustomComboBox::Text() const { return currentText(); }

void TCustomComboBox::SetText(const QString& Value)
{
    // Without an edit part the text can only be chosen: one that IndexOf does not find gives -1
    // and takes the selection away.
    if (isEditable())
        setEditText(Value);
    else
        setCurrentIndex(IndexOf(Value));
}

void TCustomComboBox::SetSorted(bool Value)
{
    if (FSorted == Value)
        return;
    FSorted = Value;
    // Switching the order off leaves the items where they are; later ones are then appended.
    if (Value)
        ResortItems();
}

void TCustomComboBox::ResortItems()
{
    QList<std::pair<QString, qint64>> All;
    for (int I = 0; I < count(); ++I)
        All.append({itemText(I), ItemObject(I)});
    // The sort is stable, so items with equal texts keep their order and each text keeps its
    // object.
    std::stable_sort(All.begin(), All.end(),
                     [](const auto& A, const auto& B) { return QString::localeAwareCompare(A.first, B.first) < 0; });
    const QSignalBlocker Block(this);
    clear();
    const QString Cur = currentIndex() >= 0 ? itemText(currentIndex()) : QString();
    for (const auto& [T, O] : All)
        insertItem(count(), T, QVariant::fromValue(O));
    setCurrentIndex(Cur.isNull() ? -1 : IndexOf(Cur));
}

void TCustomComboBox::SetItemHeight(qint32 Value)
{
    FItemHeight = qMax(1, Value);
    // The new layout makes the view ask the delegate's sizeHint again, where the height is used.
    view()->doItemsLayout();
}

void TCustomComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::Click()
{
    if (OnClick)
        OnClick(this);
}

void TCustomComboBox::PrepareCanvas(QPainter& Canvas, const QRect& Rect, TOwnerDrawState State) const
{
    const bool Sel = State & odSelected;
    Canvas.fillRect(Rect, Sel ? palette().highlight() : palette().base());
    Canvas.setPen(Sel ? palette().highlightedText().color()
                      : isEnabled() ? palette().text().color() : palette().color(QPalette::Disabled, QPalette::Text));
    Canvas.setFont(font());
}

void TCustomComboBox::DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State)
{
    // A handler replaces the whole drawing: it gets the rectangle unfilled and the pen unset
    // unless PrepareCanvas is called for it.
    if (OnDrawItem) {
        OnDrawItem(this, Canvas, Index, Rect, State);
        return;
    }
    PrepareCanvas(Canvas, Rect, State);
    // The index is -1 when paintEvent draws the box with nothing selected; then only the
    // background appears.
    if (Index >= 0 && Index < count())
        Canvas.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        itemText(Index));
}

void TCustomComboBox::paintEvent(QPaintEvent* Event)
{
    if (!OwnerDrawn() || isEditable()) {
        QComboBox::paintEvent(Event);
        return;
    }
    QStylePainter P(this);
    QStyleOptionComboBox Opt;
    initStyleOption(&Opt);
    // The style is to draw frame and arrow only; the content is left to DrawItem.
    Opt.currentText.clear();
    Opt.currentIcon = QIcon();
    P.drawComplexControl(QStyle::CC_ComboBox, Opt);
    const QRect R = style()->subControlRect(QStyle::CC_ComboBox, &Opt, QStyle::SC_ComboBoxEditField, this);
    TOwnerDrawState State = odComboBoxEdit;
    // With the focus the closed box is drawn in the selection colours, as a selected list item is.
    if (hasFocus()) {
        State |= odSelected;
        State |= odFocused;
    }
    P.save();
    DrawItem(P, currentIndex(), R, State);
    P.restore();
}

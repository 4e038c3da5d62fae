#pragma once
// The platform's list box as the program's list boxes build on it: items with a text and an
// object value each, single or multiple selection, the item index and top row, a fixed item
// height, and owner drawing of every item through DrawItem.
#include "TOwnerDrawState.h"

#include <QListWidget>
#include <QVariant>
#include <functional>

class TCustomListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TCustomListBox(QWidget* AOwner = nullptr);
    ~TCustomListBox() override;

    qint32 Count() const { return count(); }
    QString ItemText(qint32 Index) const;
    QVariant ItemObject(qint32 Index) const;
    void SetItemObject(qint32 Index, const QVariant& Value);
    qint32 AddItem(const QString& Text, const QVariant& Object = {});
    qint32 IndexOf(const QString& Text) const;  // exact text, -1 when missing
    QStringList ItemTexts() const;
    // Removes every item (the platform's clearing of the list's contents).
    virtual void ClearItems();
    qint32 ItemIndex() const { return currentRow(); }
    virtual void SetItemIndex(qint32 Value);
    qint32 TopIndex() const;
    void SetTopIndex(qint32 Value);
    qint32 ItemHeight() const { return FItemHeight; }
    void SetItemHeight(qint32 Value);
    bool MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }
    void SetMultiSelect(bool Value);
    bool Selected(qint32 Index) const;
    void SetSelected(qint32 Index, bool Value);
    qint32 SelCount() const;  // -1 for a single-select list
    QRect ItemRect(qint32 Index) const;  // in the viewport's coordinates
    qint32 ItemAtPos(const QPoint& Pos) const;
    // Repaints one item.
    void InvalidateItem(qint32 Index);

    std::function<void(QObject* Sender, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State)>
        OnDrawItem;
    std::function<void(QObject* Sender)> OnClick;

    // Draws one item: OnDrawItem, else the text on the state's colours.
    virtual void DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState AState);
    virtual void Click();

protected:
    // Taking the focus makes no item current (the list keeps "no selection").
    void focusInEvent(QFocusEvent* Event) override;

private:
    qint32 FItemHeight = 13;
};

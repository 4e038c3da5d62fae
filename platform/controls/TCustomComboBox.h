#pragma once
// The platform's combo box as the program's combo boxes build on it: a style (editable,
// pick list, owner-drawn), items with an object each, the item index, change and click
// notifications, and owner drawing of the items and of the edit part through DrawItem.
#include "TOwnerDrawState.h"

#include <QComboBox>
#include <functional>

enum TComboBoxStyle : quint8 { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TCustomComboBox(QWidget* AOwner = nullptr);
    // A combo box of that style from the start: a pick list or owner-drawn list never builds
    // the edit part of the editable default only to drop it again.
    TCustomComboBox(QWidget* AOwner, TComboBoxStyle Style);
    ~TCustomComboBox() override;

    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value);
    QStringList Items() const;
    void SetItems(const QStringList& Value);
    qint32 AddItem(const QString& Text, qint64 Object = 0);
    qint64 ItemObject(qint32 Index) const;
    qint32 IndexOf(const QString& Text) const;  // exact text, -1 when missing
    qint32 ItemIndex() const { return currentIndex(); }
    void SetItemIndex(qint32 Value);
    // The edit part's text: the typed text of an editable combo, else the selected item's.
    QString Text() const;
    void SetText(const QString& Value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    qint32 ItemHeight() const { return FItemHeight; }
    void SetItemHeight(qint32 Value);
    // Whether a style with owner-drawn items is in use.
    bool OwnerDrawn() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable || FOwnerDraw; }
    void SetOwnerDraw(bool Value) { FOwnerDraw = Value; update(); }

    // Fired by Change and Click (the user's or the program's change of the selection or text).
    std::function<void(QObject* Sender)> OnChange;
    std::function<void(QObject* Sender)> OnClick;
    std::function<void(QObject* Sender, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State)>
        OnDrawItem;

    // Draws one item (or the edit part, with odComboBoxEdit): the form's OnDrawItem, else the
    // item text on the state's colours.
    virtual void DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State);

protected:
    virtual void Change();
    virtual void Click();
    // Draws the edit part of an owner-drawn combo: frame and arrow by the style, then DrawItem.
    void paintEvent(QPaintEvent* Event) override;
    // Fills Rect with the state's background and sets the painter's pen to its text colour.
    void PrepareCanvas(QPainter& Canvas, const QRect& Rect, TOwnerDrawState State) const;
    bool FInChange = false;

private:
    void ResortItems();
    TComboBoxStyle FStyle = csDropDown;
    bool FSorted = false;
    bool FOwnerDraw = false;
    qint32 FItemHeight = 16;
};

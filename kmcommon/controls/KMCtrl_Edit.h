#pragma once
// TCustomKMEdit / TKMEdit: a single-line edit with up to two buttons at its right end, the edit
// button (three dots, fires OnEditButtonClick) and the auto button (an arrow that drops down
// the list of Items). Typing opens the list and selects the first item that begins with the
// typed text; Enter takes it, Escape leaves the text alone. With DropDownList the control is a
// read-only pick list. TAutoList is the drop-down list: a top-level tool window that never
// takes the focus.
#include "TCustomListBox.h"
#include "kmGraphicUtils.h"

#include <QImage>
#include <QLineEdit>
#include <QStringList>
#include <functional>
#include <memory>

class QKeyEvent;
class TCustomKMEdit;

// A key with its shift states as one number: the virtual key code in the low byte, then
// scShift, scCtrl and scAlt.
using TShortCut = quint16;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
// The shortcut of a pressed key; 0 for a key without a virtual key code.
TShortCut ShortCutOfKeyEvent(const QKeyEvent& Event);

enum TPopupAlign : quint8 { epaRight, epaLeft };
enum TGlyphKind : quint8 { gkCustom, gkDefault, gkAuto, gkEllipsis };
enum TButtonKind : quint8 { bkNone, bkAuto, bkCustom, bkBoth };
enum TEditBorderStyle : quint8 { bsNone, bsSingle };

using TDrawPopuplistItemEvent =
    std::function<void(QObject* Sender, QPainter& ACanvas, qint32 Index, const QRect& Rect, TOwnerDrawState State)>;

class TAutoList : public TCustomListBox {
    Q_OBJECT
public:
    // Edit is the edit that drops the list down; without one the list searches the characters
    // typed into it.
    explicit TAutoList(TCustomKMEdit* Edit);
    ~TAutoList() override;

    // The font's text height + 1, at least 9.
    virtual qint32 CalcItemHeight() const;
    void UpdateItemHeight();
    // The width of the inside of the list, without its border.
    qint32 ClientWidth() const { return width() - 2 * BorderWidth; }
    void SetClientWidth(qint32 Value) { resize(Value + 2 * BorderWidth, height()); }
    QString SearchText() const { return FSearchText; }
    // A search key: Backspace or a character from #32 to #1103 selects the first item that
    // begins with the edit's text (or, without an edit, with the characters typed so far); true
    // when the key was consumed.
    bool KeyPress(QChar Key);

    void DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState AState) override;

    static constexpr int BorderWidth = 2;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    TCustomKMEdit* FEdit;
    bool FItemHeightChanging = false;
    QString FSearchText;
    qint64 FSearchTickCount = -1000000;
};

class TCustomKMEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCustomKMEdit(QWidget* AOwner = nullptr);
    ~TCustomKMEdit() override;

    QString Text() const { return text(); }
    void SetText(const QString& Value) { setText(Value); }
    QStringList Items() const { return FItems; }
    // Copies the list; no item is current afterwards, the text stays.
    void SetItems(const QStringList& Value);
    qint32 ItemIndex() const { return FItemIndex; }
    // Clamped to -1 .. Items count - 1; a new value puts its item (or nothing) into the text and
    // marks the edit modified.
    void SetItemIndex(qint32 Value);
    bool DroppedDown() const { return FPickList && FDroppedDown; }
    TAutoList* PickList() const { return FPickList.get(); }
    // Index of a text in Items, ignoring case; -1 when missing.
    qint32 IndexOfItem(const QString& S) const;

    TButtonKind ButtonKind() const { return FButtonKind; }
    void SetButtonKind(TButtonKind Value);
    qint32 EditButtonWidth() const { return FEditButtonWidth; }
    void SetEditButtonWidth(qint32 Value);
    qint32 AutoButtonWidth() const { return FAutoButtonWidth; }
    QString EditButtonHint() const { return FEditButtonHint; }
    void SetEditButtonHint(const QString& Value) { FEditButtonHint = Value; }
    QString AutoButtonHint() const { return FAutoButtonHint; }
    void SetAutoButtonHint(const QString& Value) { FAutoButtonHint = Value; }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& Value) { setToolTip(Value); }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }
    TShortCut EditClickKey() const { return FEditClickKey; }
    void SetEditClickKey(TShortCut Value) { FEditClickKey = Value; }
    TShortCut AutoClickKey() const { return FAutoClickKey; }
    void SetAutoClickKey(TShortCut Value) { FAutoClickKey = Value; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }
    TEditBorderStyle BorderStyle() const { return hasFrame() ? bsSingle : bsNone; }
    void SetBorderStyle(TEditBorderStyle Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);  // also sets Ctl3D to its negation
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    TkmControlEdgeType EdgeType() const { return FEdgeType; }
    void SetEdgeType(TkmControlEdgeType Value);
    bool Shadowed() const { return FShadowed; }
    void SetShadowed(bool Value);
    bool DropDownList() const { return FDropDownList; }
    void SetDropDownList(bool Value);
    qint32 DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(qint32 Value) { FDropDownCount = qMax(1, Value); }
    qint32 ItemHeight() const { return FItemHeight; }
    void SetItemHeight(qint32 Value) { FItemHeight = Value; }
    bool IntegralWidth() const { return FIntegralWidth; }
    void SetIntegralWidth(bool Value) { FIntegralWidth = Value; }
    TPopupAlign PopupAlign() const { return FPopupAlign; }
    QImage Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& Value);
    qint32 NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(qint32 Value);
    TGlyphKind GlyphKind() const { return FGlyphKind; }
    void SetGlyphKind(TGlyphKind Value);
    // The picture the edit button would carry for its glyph kind: Glyph, or the built-in
    // 16 x 13 open folder.
    QImage ButtonGlyph() const;
    bool Focused() const { return FFocused; }
    bool EditButtonDown() const { return FEditButtonDown; }
    bool AutoButtonDown() const { return FAutoButtonDown; }

    // The client area (inside the border) and the two buttons in it, in widget coordinates.
    QRect ClientRect() const;
    QRect EditButtonRect() const;
    QRect AutoButtonRect() const;
    // The smallest height the edit keeps: the text height + 5.
    qint32 MinimumEditHeight() const;

    virtual void DropDown();
    void CloseList(bool Accept);
    void EditButtonClick();
    void AutoButtonClick();
    // Empties the text, makes no item current and clears Items.
    virtual void Clear();
    void SelectAll() { selectAll(); }

    std::function<void(QObject* Sender)> OnChange;
    std::function<void(QObject* Sender)> OnEditButtonClick;
    TDrawPopuplistItemEvent OnDrawPopupListItem;

    // The system's vertical scroll bar width, the auto button's width.
    static qint32 ScrollBarWidth();

protected:
    virtual void Change();
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;
    // While the list is open: a mouse press anywhere but on the edit or the list, or another
    // window becoming active, closes it without taking its selection.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TAutoList;
    void ListMouseUp(Qt::MouseButton Button, const QPoint& Pos);
    void SetEditRect();
    void TrackButton(int X, int Y);
    void StopTracking();
    void PaintWhole(QPainter& P);
    void PaintButtons(QPainter& P);
    bool IsClickKey(TShortCut Key) const;

    QStringList FItems;
    std::unique_ptr<TAutoList> FPickList;  // a top-level window, so not a child of the edit
    QWidget* FActiveList = nullptr;
    TShortCut FEditClickKey = scCtrl | 0x28;
    TShortCut FAutoClickKey = scAlt | 0x28;
    TAlignment FAlignment = kmGdiAlignNS::taLeftJustify;
    bool FAutoSelect = true;
    bool FShowHint = true;
    bool FFocused = false;
    bool FFlat = false;
    bool FCtl3D = true;
    TkmControlEdgeType FEdgeType = efRoundRect;
    bool FShadowed = true;
    bool FDroppedDown = false;
    TPopupAlign FPopupAlign = epaRight;
    bool FDropDownList = false;
    bool FIntegralWidth = false;
    qint32 FItemHeight = 9;
    qint32 FDropDownCount = 8;
    qint32 FItemIndex = -1;
    bool FAutoTracking = false;
    bool FEditTracking = false;
    bool FDraggedIntoList = false;
    TButtonKind FButtonKind = bkBoth;
    bool FEditButtonDown = false;
    bool FEditButtonHot = false;
    qint32 FEditButtonWidth = 0;
    QString FEditButtonHint;
    bool FAutoButtonDown = false;
    bool FAutoButtonHot = false;
    qint32 FAutoButtonWidth = 0;
    QString FAutoButtonHint;
    QImage FGlyph;
    qint32 FNumGlyphs = 1;
    TGlyphKind FGlyphKind = gkCustom;
};

// The published form, as forms and the designer's property-replace window create it.
class TKMEdit : public TCustomKMEdit {
    Q_OBJECT
public:
    explicit TKMEdit(QWidget* AOwner = nullptr) : TCustomKMEdit(AOwner) {}
};

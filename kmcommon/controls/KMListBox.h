#pragma once
// TKMListBox: the program's owner-drawn list box. Its change event fires only when the selected
// index really changes; an event supplies each item's font, picture, text offset, text and
// background; the item under the mouse is highlighted and can be moved with Alt+Up/Down; items
// wider than the list show their whole text as a hint; Ctrl+C copies; a wildcard filter keeps the
// unfiltered items aside; and typing opens a search editor over the list that completes the text
// from the items. Items may carry database object attributes, which the filter copies.
#include "KMTblUtils.h"
#include "TCustomListBox.h"
#include "kmGraphicUtils.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>

Q_DECLARE_METATYPE(TDBObjectAttrs)

class TKMListBox;

// The search editor over the list.
class TSearchEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TSearchEdit(TKMListBox* AOwner);
    void Deselect();
    // Hides the editor and lets the list free it once the current event is over.
    void Hide();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void Change();
    TKMListBox* FList;
    qint32 FPrevLength = 0;
};

// An item of the list kept aside by the filter.
struct TListBoxItem {
    QString Text;
    QVariant Object;
};

class TKMListBox : public TCustomListBox {
    Q_OBJECT
    Q_PROPERTY(qint32 AlterIndex READ AlterIndex WRITE SetAlterIndex)
    Q_PROPERTY(bool DirectSearch READ DirectSearch WRITE SetDirectSearch)
    Q_PROPERTY(bool ShowAlterItem READ ShowAlterItem WRITE SetShowAlterItem)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
public:
    explicit TKMListBox(QWidget* AOwner = nullptr);
    ~TKMListBox() override;

    qint32 AlterIndex() const { return FAlterIndex; }
    void SetAlterIndex(qint32 Value);
    bool DirectSearch() const { return FDirectSearch; }
    void SetDirectSearch(bool Value) { FDirectSearch = Value; }
    bool ShowAlterItem() const { return FShowAlterItem; }
    void SetShowAlterItem(bool Value);
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& Value);
    bool EditorVisible() const { return FEditorVisible; }
    void SetEditorVisible(bool Value);
    TSearchEdit* Editor() const { return FEditor; }
    // The items kept aside while a filter applies (empty otherwise).
    const QList<TListBoxItem>& AllItems() const { return FAllItems; }

    void ApplyFilter();
    // Empties the list, the items kept aside and the filter.
    void Clear();
    void ClearItems() override;
    void ClearSelection();
    void ScrollToView();
    void SetItemIndex(qint32 Value) override;
    // The text Ctrl+C copies; empty when there is nothing to copy.
    QString CopyText() const;
    // The whole text of an item that does not fit at a place, for the hint; empty when it fits.
    QString FullTextHint(const QPoint& Pos, QRect* HintRect = nullptr);

    void DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState AState) override;

    std::function<void(QObject* Sender, qint32 X, qint32 Y, const QStringList& AFiles)> OnDropFiles;
    std::function<void(QObject* Sender, qint32 Index, TOwnerDrawState State, QFont& Font, QImage& Bmp,
                       qint32& Offset, QString& Text, TColor& BkColor)>
        OnGetItemParams;
    std::function<void(QObject* Sender)> OnChange;

protected:
    virtual void Change();
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int DX, int DY) override;
    bool viewportEvent(QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    friend class TSearchEdit;
    void CheckChange();
    void MoveAlterIndex(qint32 NewIndex);

    QPointer<TSearchEdit> FEditor;
    qint32 FOldItemIndex = -1;
    bool FEditorVisible = false;
    bool FDirectSearch = false;
    bool FShowAlterItem = false;
    qint32 FAlterIndex = -1;
    QString FFilter;
    QList<TListBoxItem> FAllItems;
};

// Clears the attribute objects of the items (the list never owns other objects).
void FreeDBObjectAttrsInList(TCustomListBox* List);
// Dest becomes a copy of Source's items, each with its own copy of its attributes.
void CopyItemsWithAttrs(const QList<TListBoxItem>& Source, QList<TListBoxItem>& Dest);
// The height of the font's text on the screen.
qint32 GetFontTextHeight(const QFont& Font);

#pragma once
// The data grid's in-place editor. A cell whose field is a lookup field drops down the results
// of the field's lookup data set (DataList); choosing one writes that record's key values into
// the key fields of the edited record. A cell whose column has a pick list drops down the pick
// list; choosing an item writes it as the field's text. Such cells show a drop-down button at
// the right; F4 or Alt+Down open the list as well, Enter or a click takes the item, Esc closes
// the list without a change.
#include "kmGrids.h"

#include <QListWidget>
#include <memory>

class TKMDBGrid;
class TkmDBGridInplaceEdit;

// The drop-down list of the editor: a popup window with one item per value.
class TkmDBGridListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TkmDBGridListBox(TkmDBGridInplaceEdit* Editor);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    TkmDBGridInplaceEdit* FEditor;
};

class TkmDBGridInplaceEdit : public TInplaceEdit {
    Q_OBJECT
public:
    explicit TkmDBGridInplaceEdit(TKMDBGrid* Grid);
    ~TkmDBGridInplaceEdit() override;

    // The list of lookup values; made for the first lookup cell edited, nullptr before.
    QListWidget* DataList() const { return FDataList.get(); }
    // The list of a column's pick list; nullptr before the first such cell.
    QListWidget* PickList() const { return FPickList.get(); }
    // The current cell is a lookup field whose key fields may be written.
    bool UseDataList() const { return FUseDataList; }
    // The current cell drops down a list (lookup values or a pick list).
    bool HasList() const { return FUseDataList || FUsePickList; }
    bool ListVisible() const { return FActiveList && FActiveList->isVisible(); }
    // Fills the current cell's list and shows it below the editor (above it when there is no
    // room below).
    void DropDown();
    // Hides the list; with Accept the selected item is written to the record.
    void CloseUp(bool Accept);
    // The drop-down button, in editor coordinates; empty for other cells.
    QRect ButtonRect() const;

    void UpdateContents() override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    friend class TkmDBGridListBox;
    // Opens the list, or closes it (taking the selected item with AcceptOnClose).
    void ToggleList(bool AcceptOnClose);
    void ApplyLookup(const QListWidgetItem& Item);
    void ApplyPick(const QString& Value);

    TKMDBGrid* FGrid;
    std::unique_ptr<TkmDBGridListBox> FDataList;
    std::unique_ptr<TkmDBGridListBox> FPickList;
    QListWidget* FActiveList = nullptr;
    bool FUseDataList = false;
    bool FUsePickList = false;
};

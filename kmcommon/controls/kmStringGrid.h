/*
 * Extends TStringGrid with a grid whose drawing, editing and sorting can be steered by event
 * handlers or by overrides, and adds a subclass that keeps a list of head rows with their child
 * counts. Drawing data passes through a single TCellParams object owned by the grid, so its
 * content belongs to one cell at a time. The grid creates the in-place editor, and the editor
 * comes back to the grid's public methods for the pick list, the button style and the storing of
 * text. A sort asks SortBlockStarts which rows must stay together and reports the new order
 * through RowsSorted. The expandable grid overrides both, because its groups are stored as row
 * numbers that a sort makes stale.
 */
#pragma once
// The program's string grid: per-cell drawing parameters from an event, an in-place editor with
// a pick list and edit buttons, sorting by several columns in each column's comparison style,
// row and column operations, clipboard exchange of cell blocks as tab-separated text, printing,
// header presses, own sizing lines, a row-height zoom, and (TkmStringGridEx) rows that expand
// into groups of child rows.
#include "kmGrids.h"
#include "kmGraphicUtils.h"
#include "kmMenu.h"
#include "kmTypes_Fields.h"

#include <QFont>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

// A forward declaration is enough because PrintTo takes the printer by reference, so users of this
// header need not include the print support headers.
class QPrinter;
class TkmStringGrid;

enum TCellStyle : quint8 { cstRegular, cstPastedFromClipboard };

enum TExtraGridOption : quint8 {
    egoFixedColShowSelected = 1u << 0,
    egoFixedRowShowSelected = 1u << 1,
    egoColAutosizing = 1u << 2,
    egoIntelliChangeRowHeights = 1u << 3
};
using TExtraGridOptions = quint8;

// A font with its colour, as a canvas font carries one.
struct TCellFont : QFont {
    TCellFont() = default;
    TCellFont(const QFont& F, TColor C) : QFont(F), Color(C) {}
    // A painter's font has no colour, so passing this object to QPainter::setFont drops the value;
    // it has to reach the pen separately.
    TColor Color = clWindowText;
};

// The drawing parameters of one cell; each grid owns one, reused for every cell.
class TCellParams {
public:
    // The unique_ptr member makes the class impossible to copy, so handlers receive it by
    // reference and change it in place.
    TCellParams() = default;
    TCellFont Font;
    // A picture a handler sets; the grid frees it after drawing the cell.
    std::unique_ptr<QImage> Bitmap;
    // The defaults here and below apply only when the object is constructed. As it is reused, each
    // field must be set again for the next cell, or a value left by a handler carries over.
    TAlignment Alignment = taLeftJustify;
    TTextLayout Layout = tlTop;
    TGridDrawState State = 0;
    TColor BackColor = clWindow;
    QString Text;
    qint32 TextOffset = 2;
    QRect Rect;
    TCellStyle CellStyle() const { return FCellStyle; }
    TCellNoteStyle NoteStyle = cnsNone;

private:
    // Handlers can read the style through CellStyle() but not set it; only the grid, as a friend,
    // can mark a cell as pasted.
    TCellStyle FCellStyle = cstRegular;
    friend class TkmStringGrid;
};

enum TExpandableRowStatus : quint8 { ersNone, ersExpanded, ersCollapsed };

// ARow is a plain row number and not a link to the row, so the entry is right only while the head
// row stays at that index.
struct TExpandableRow {
    qint32 ARow = 0;
    qint32 ChildCount = 0;
    bool IsExpanded = false;
};

// Event types.
using TEditLimitEvent = std::function<void(QObject* Sender, qint32& MaxLength)>;
using TEditShowEvent = std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, bool& CanShow)>;
using TEditReadOnlyEvent = std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, bool& ReadOnly)>;
using TEditProtectedEvent =
    std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, bool& IsTextProtected)>;
using TDrawPicklistItemEvent =
    std::function<void(QObject* Sender, QPainter& Canvas, const QString& ItemText, const QRect& Rect,
                       qint32 ACol, qint32 ARow, TOwnerDrawState State)>;
using TPicklistEvent = std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, QStringList& PickList)>;
using TEditButtonStyleEvent =
    std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, TInplaceButtonStyle& Style)>;
using TGetCellParamsEvent =
    std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, TCellParams& Params)>;
using TGetCellHintEvent =
    std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, bool IsCellNote,
                       TCellNoteStyle NoteStyle, QString& HintText)>;
using TGetColFormatEvent =
    std::function<void(QObject* Sender, qint32 ACol, TSortStyle& AStyle, QString& aPrefix, QString& aSuffix)>;
using TRowExpandEvent = std::function<void(QObject* Sender, qint32 ARow, qint32 IncCount)>;
using TRowCollapseEvent = std::function<void(QObject* Sender, qint32 ARow, qint32 DecCount)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TGridDropFilesEvent = std::function<void(QObject* Sender, int X, int Y, const QStringList& AFiles)>;

// Declared ahead because the list keeps a pointer to its editor, while the editor in turn owns the
// list.
class TkmGridEdit;

// The drop-down list of the in-place editor: a popup that never takes the focus, with
// incremental search.
class TPickListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TPickListBox(TkmGridEdit* Editor);
    int ItemHeight() const;
    QString SearchText() const { return FSearchText; }
    // Incremental search by one typed character; true when the key was consumed.
    bool SearchKey(QChar Key, qint64 TickCount);

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // Not owned. The editor holds the list in FPickListOwner, so the pointer stays valid while the
    // list is in use. If the list is destroyed along with the editor's members, the editor's
    // destructor body has already run, so the list's teardown must not call back into it.
    TkmGridEdit* FEditor;
    QString FSearchText;
    // Starts far in the past so that the first key cannot look like the continuation of an earlier
    // search. With a first TickCount of 300 the distance is 1000300, whereas a start value of 0
    // would give only 300.
    qint64 FSearchTickCount = -1000000;
};

class TkmGridEdit : public TInplaceEdit {
    Q_OBJECT
public:
    explicit TkmGridEdit(TkmStringGrid* Grid);
    ~TkmGridEdit() override;
    TkmStringGrid* StringGrid() const;
    TInplaceButtonStyle EditStyle() const { return FEditStyle; }
    void SetEditStyle(TInplaceButtonStyle Style);
    bool ListVisible() const { return FListVisible; }
    TPickListBox* PickList() const { return FPickList; }
    // Left selects which of the two button places is meant; the tracking, pressed and hover flags
    // below are likewise kept apart for the two sides.
    QRect ButtonRect(bool Left) const;
    void DropDown();
    void CloseUp(bool Accept);
    void UpdateContents() override;
    void BoundsChanged() override;
    int ButtonWidth() const { return FButtonWidth; }

protected:
    // Returns null here, so this class offers no list widget beyond its own TPickListBox. A
    // derived editor can return any widget and use PrepareDataList, which does nothing here, to
    // get it ready.
    virtual QWidget* GetDataList() { return nullptr; }
    virtual void PrepareDataList() {}
    virtual void FillPickList(TPickListBox& List);
    virtual QString GetEmptyListValue() { return {}; }
    virtual void ApplyListValue(const QString& Value, bool Accept);
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void TrackButton(int X, int Y);
    void StopTracking();
    bool DoDropDownKeys(QKeyEvent* Event);
    void ListMouseUp(Qt::MouseButton Button, const QPoint& Pos);
    // Lets the list reach private members such as ListMouseUp, which takes a button and a point
    // instead of an event object.
    friend class TPickListBox;

    // Has no default, unlike the other plain fields, so the constructor must set it before
    // ButtonWidth() is read.
    int FButtonWidth;
    std::unique_ptr<TPickListBox> FPickListOwner;  // a top-level popup, so not a child
    // A borrowed pointer, which PickList() hands out; ownership lies with FPickListOwner, so it
    // must not be deleted through this one.
    TPickListBox* FPickList = nullptr;
    // Typed as QWidget so that it can refer to either the built-in pick list or a widget from
    // GetDataList.
    QWidget* FActiveList = nullptr;
    TInplaceButtonStyle FEditStyle = ibNone;
    bool FListVisible = false;
    bool FTracking = false;
    bool FLeftButtonTracking = false;
    bool FPressed = false;
    bool FLeftButtonPressed = false;
    bool FMouseHoverLeftButton = false;
    bool FMouseHoverRightButton = false;
};

class TkmStringGrid : public TStringGrid {
    Q_OBJECT
public:
    explicit TkmStringGrid(QWidget* Parent = nullptr);
    ~TkmStringGrid() override;

    // Properties.
    bool CellHints() const { return FCellHints; }
    void SetCellHints(bool Value) { FCellHints = Value; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool AcceptFiles() const { return FAcceptFiles; }
    void SetAcceptFiles(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool AutoFit() const { return FAutoFit; }
    void SetAutoFit(bool Value);
    qint32 MinColWidth() const { return FMinColWidth; }
    // Only stores the limit; columns that are already narrower keep their width at this point.
    void SetMinColWidth(qint32 Value) { FMinColWidth = Value; }
    TColor SortMarkerColor() const { return FSortMarkerColor; }
    void SetSortMarkerColor(TColor Value);
    bool AutoSort() const { return FAutoSort; }
    // Only stores the flag, so switching it on does not itself sort the rows already in the grid.
    void SetAutoSort(bool Value) { FAutoSort = Value; }
    QString EditButtonHint() const { return FEditButtonHint; }
    void SetEditButtonHint(const QString& Value) { FEditButtonHint = Value; }
    bool IgnoreObjectsOnSorting() const { return FIgnoreObjectsOnSorting; }
    void SetIgnoreObjectsOnSorting(bool Value) { FIgnoreObjectsOnSorting = Value; }
    qint32 RowHeightsMultiplier() const { return FRowHeightsMultiplier; }
    void SetRowHeightsMultiplier(qint32 Value);
    bool SelfSizingAndMoving() const { return FSelfSizingAndMoving; }
    void SetSelfSizingAndMoving(bool Value) { FSelfSizingAndMoving = Value; }
    TExtraGridOptions ExtraOptions() const { return FExtraOptions; }
    void SetExtraOptions(TExtraGridOptions Value);
    // This is the rule for when the bar may appear, not whether it is visible now: with
    // Qt::ScrollBarAsNeeded it may be hidden.
    Qt::ScrollBarPolicy HorzScrollBar() const { return horizontalScrollBarPolicy(); }
    // Refers to the live list, so a caller who wants to return to this order after another sort
    // must take a copy first.
    const TkmGridSortItems& SortItems() const { return FSortItems; }
    qint32 SelCount() const;
    qint32 InitRowHeight() const { return FInitRowHeight; }
    // Gives the one shared object, so a kept reference shows other values as soon as another cell
    // is prepared. Copy the single fields that are needed later.
    TCellParams& CellParams() { return FCellParams; }
    // The highlighted paste block: columns, rows and first row, -1 when there is none.
    qint32 PastedColCount() const { return FPastedColCount; }
    qint32 PastedRowCount() const { return FPastedRowCount; }
    qint32 FirstPastedRow() const { return FFirstPastedRow; }

    // Events.
    TGetColFormatEvent OnGetColFormat;
    // Each event holds one handler, and assigning another replaces it. Calling an empty
    // std::function throws std::bad_function_call, so an event must be tested before it is raised.
    // Handlers of events with reference parameters answer by changing those parameters.
    TNotifyEvent OnEditChange;
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnEditButtonClick;
    TPicklistEvent OnGetPicklist;
    TDrawPicklistItemEvent OnDrawPickListItem;
    // Passes no cell, unlike OnGetEditReadOnly, so a handler that wants a limit per column has to
    // ask the grid for its current cell.
    TEditLimitEvent OnGetEditLimit;
    TEditReadOnlyEvent OnGetEditReadOnly;
    TEditProtectedEvent OnGetEditProtected;
    TEditShowEvent OnShowEditor;
    TGridDropFilesEvent OnDropFiles;
    TEditButtonStyleEvent OnGetEditButtonStyle;
    TGetCellParamsEvent OnGetCellParams;
    TGetCellHintEvent OnGetCellHint;
    TNotifyEvent OnColumnSizeChanged;
    TNotifyEvent AfterSort;

    // Sorting, rows and columns.
    void Sort();
    void Unsort();
    void SortBy(const QString& Columns);
    // The argument may be the grid's own list, as in SortBy(SortItems()), so FSortItems must not
    // be cleared before ASortItems has been read.
    void SortBy(const TkmGridSortItems& ASortItems);
    TSortDirection GetSortDirection(qint32 ACol) const;
    int CompareCells(qint32 ACol, qint32 ARow1, qint32 ARow2);
    void InsertRow(qint32 ARow);
    void DeleteRow(qint32 ARow);
    void DeleteAllRows();
    virtual void SwapRows(qint32 ARow1, qint32 ARow2);
    virtual void ClearRect(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2);
    void ClearRows(qint32 RowIndex, qint32 RCount);
    bool IsEmpty() const;
    void GetNameValueList(qint32 NameColIndex, qint32 ValueColIndex, QStringList& List) const;
    void AutoSizeCols();
    void AdjustColumnWidths(qint32 AFrozenCols);
    void AutoadjustColWidths(qint32 ACol);

    // Clipboard and printing.
    QString CopyRectText(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2, bool CommaSeparated,
                         bool NoLineBreaks);
    void CopyRectToClipboard(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2,
                             bool CommaSeparated, bool NoLineBreaks);
    virtual void CutRectToClipboard(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2,
                                    bool CommaSeparated, bool NoLineBreaks);
    // Takes the text as an argument, so a block can be pasted without touching the clipboard. The
    // size of the block comes back through the two reference parameters.
    virtual void PasteRect(const QString& s, qint32& PastedColCount, qint32& PastedRowCount);
    virtual void PasteRectFromClipboard(qint32& PastedColCount, qint32& PastedRowCount);
    bool CanCopy() const;
    bool CanCut() const;
    bool CanPaste() const;
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void Print();
    // Prints on Printer (the default printer through Print).
    void PrintTo(QPrinter& Printer);

    void FlashEditorBuffer();
    bool EditorOpen() const;
    TkmGridEdit* GridEdit() const;

    // Called by the editor.
    virtual void EditChange();
    virtual void EditButtonClick();
    virtual void GetPickList(qint32 ACol, qint32 ARow, QStringList& PickList);
    virtual TInplaceButtonStyle GetEditButtonStyle(qint32 ACol, qint32 ARow);
    void DoSelectionChange();
    // Writes to the cell that is current at the time of the call, so the editor must store its
    // text before the selection moves; afterwards the text would land in the newly selected cell.
    void StoreEditText(const QString& Value) { SetEditText(Col(), Row(), Value); }
    qint32 GetEditLimit() override;
    void ChangeRowHeightsMultiplier(bool Increase);
    // The hint the grid gives at a viewport point: text, extra data and the rectangle it covers
    // (viewport coordinates); false when the platform's hint applies.
    bool CellHintAt(const QPoint& Pos, QString& HintText, QString& HintData, QRect& HintRect);
    // Handles files dropped at a viewport point (a drop event's paths).
    void DropFiles(const QPoint& Pos, const QStringList& Files);

protected:
    virtual void GetColFormat(qint32 ACol, TSortStyle& AStyle, QString& aPrefix, QString& aSuffix);
    // There is no parameter object in the signature: results go into FCellParams. State and
    // rectangle come by reference, so an override can also change how and where the cell is drawn.
    virtual void GetCellParams(qint32 ACol, qint32 ARow, TGridDrawState& AState, QRect& ARect);
    // Sets Allow itself, so the caller's initial value does not matter here. A derived grid blocks
    // the press of a header cell by setting it to false.
    virtual void AllowHeaderPress(qint32 ACol, qint32 ARow, bool& Allow) { (void)ACol; (void)ARow; Allow = true; }
    // The rows that move together when the grid sorts, given by the first row of each block in
    // ascending order from FixedRows on; empty: every data row alone.
    virtual std::vector<qint32> SortBlockStarts() { return {}; }
    // After a sort moved rows: Order[i] is the former index of the row now at FixedRows + i.
    virtual void RowsSorted(const std::vector<qint32>& Order) { (void)Order; }
    // ARect and AState are copies, so they can be handed to GetCellParams and altered there
    // without affecting the caller.
    void DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState) override;
    void DrawCellBitmap(QPainter& P, const QImage& Bitmap, const QRect& Target, bool Pressed);
    void DrawSortMarker(QPainter& P, int X, int Y, TSortDirection Direction, bool Pressed);
    void Paint() override;
    void DrawSizingLine(QPainter& P);
    void DrawMoveLine(QPainter& P);
    bool SelectCell(qint32 ACol, qint32 ARow) override;
    bool CanEditShow() override;
    // GridEdit() hands the editor out as a TkmGridEdit, so an override in a derived grid has to
    // create that class or a descendant.
    TInplaceEdit* CreateEditor() override;
    void ColWidthsChanged() override;
    void FixedCellClick(qint32 ACol, qint32 ARow) override;
    void CalcSizingState(int X, int Y, TGridState& State, qint32& Index, qint32& SizingPos,
                         qint32& SizingOfs, TGridSizingInfo& FixedInfo) override;
    void UpdateInitRowHeight();
    void UpdateEditorProtection(qint32 ACol, qint32 ARow);
    bool IsCellProtected(qint32 ACol, qint32 ARow);
    bool IsCellReadOnly(qint32 ACol, qint32 ARow);
    void TrackHeaderPress(int X, int Y);
    void StopHeaderTracking();
    void ClearPasteBlock();

    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    // In a Qt scroll area the events of the visible part arrive here, tool tip requests among
    // them, with positions in the viewport coordinates that CellHintAt expects.
    bool viewportEvent(QEvent* Event) override;
    // Qt delivers a drop only to a widget that accepted the drag, so this handler and dropEvent
    // have to agree on what they take.
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

    TCellParams FCellParams;

private:
    void SortRows(const TkmGridSortItems& Items);
    // Changed is a reference, so one flag can be carried through all cells of a block instead of
    // being returned for each.
    void PasteCell(qint32 ACol, qint32 ARow, const QString& Text, bool& Changed);

    qint32 FInitRowHeight = 0;
    qint32 FRowHeightsMultiplier = 0;
    bool FReadOnly = false;
    bool FFlat = true;
    bool FAcceptFiles = false;
    bool FCellHints = false;
    bool FAutoFit = false;
    qint32 FMinColWidth = 2;
    bool FIgnoreObjectsOnSorting = false;
    int FOldX = 0;
    int FOldY = 0;
    // Cells count from 0, so -1 in both parts matches no cell and no header counts as pressed at
    // the start.
    TGridCoord FPressedCell{-1, -1};
    bool FCellPressed = false;
    bool FTracking = false;
    TColor FSortMarkerColor = clRed;
    bool FAutoSort = false;
    TkmGridSortItems FSortItems;
    qint32 FPastedColCount = -1;
    qint32 FPastedRowCount = -1;
    // Belongs with the two counts above, and all three are -1 when nothing is highlighted. A first
    // row of 5 with a row count of 3 covers rows 5 to 7.
    qint32 FFirstPastedRow = -1;
    QString FEditButtonHint;
    // Each option is one bit, so the default is 1 | 2 | 4 = 7, and egoIntelliChangeRowHeights,
    // with the value 8, is off until it is set.
    TExtraGridOptions FExtraOptions = egoFixedColShowSelected | egoFixedRowShowSelected | egoColAutosizing;
    bool FSelfSizingAndMoving = false;
    // Starts at -1 because 0 is a valid column or row index and could not stand for the absence of
    // one.
    qint32 FSizingIndex = -1;
    qint32 FSizingPos = 0;
    qint32 FSizingOfs = 0;
    qint32 FMoveIndex = -1;
    qint32 FMovePos = -1;
    qint32 FAdjustDepth = 0;
    bool FInSelectCell = false;
};

class TkmStringGridEx;

// The row groups of a TkmStringGridEx.
class TExpandableRows {
public:
    // Keeps a bare pointer to the grid, which owns this object in turn, so the list must not be
    // used after its grid is gone.
    explicit TExpandableRows(TkmStringGridEx* AGrid) : FGrid(AGrid) {}
    ~TExpandableRows();
    void Clear();
    qint32 Count() const { return qint32(FItems.size()); }
    // Returns a copy, so a change takes effect only when it is written back with SetItem. Index
    // must lie between 0 and Count() - 1; QList::at checks this only by an assertion, which
    // release builds normally leave out.
    TExpandableRow GetItem(qint32 Index) const { return FItems.at(Index); }
    void SetItem(qint32 Index, const TExpandableRow& Value);
    qint32 Add(const TExpandableRow& Item);
    void Remove(qint32 Index);
    // ARow is a grid row, while Index is a position in the list, as GetItem, SetItem and Remove
    // expect it. With heads at rows 4 and 9 stored in that order, row 9 has position 1. Removing
    // an entry shifts the positions after it, so an index must not be kept across that.
    bool IsRowExpandable(qint32 ARow, qint32& Index) const;
    TExpandableRowStatus RowStatus(qint32 ARow) const;
    void SetRowExpandable(qint32 ARow, qint32 ACount, bool AExpanded);
    void ExpandRow(qint32 ARow);
    void CollapseRow(qint32 ARow);
    void ExpandAll();
    void CollapseAll();

private:
    // Gives the grid direct access to FItems, so it can renumber heads after a sort without going
    // through SetItem for each one.
    friend class TkmStringGridEx;
    void Repaint();
    TkmStringGridEx* FGrid;
    QList<TExpandableRow> FItems;
};

class TkmStringGridEx : public TkmStringGrid {
    Q_OBJECT
public:
    explicit TkmStringGridEx(QWidget* Parent = nullptr);
    ~TkmStringGridEx() override;
    TExpandableRows& ExpandableRows() { return *FExpandableRows; }
    TRowExpandEvent OnExpandRow;
    TRowCollapseEvent OnCollapseRow;
    // The 9 x 9 boxes drawn in head rows.
    static QImage ExpandBitmap(bool Expand);

protected:
    void GetCellParams(qint32 ACol, qint32 ARow, TGridDrawState& AState, QRect& ARect) override;
    bool CanEditShow() override;
    void mousePressEvent(QMouseEvent* Event) override;
    // Qt sends the second press of a quick pair here and not to mousePressEvent. Both handlers are
    // therefore needed to see every press, and ToggleAt takes a DoubleClick flag to tell them
    // apart.
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    // Keeps a group in one piece during a sort. With FixedRows 1, starts of {1, 5, 6} mean that
    // rows 1 to 4 move together, row 5 moves alone, and the last block runs from row 6 to the end.
    std::vector<qint32> SortBlockStarts() override;
    // The stored head rows have to follow the move. With FixedRows 1 and Order {3, 1, 2}, the
    // former row 3 is now row 1, so a group stored with ARow 3 must become 1, while one stored
    // with ARow 1 becomes 2.
    void RowsSorted(const std::vector<qint32>& Order) override;

private:
    // "+" opens and "-" closes the group of the current row.
    bool GroupKey(QKeyEvent* Event);
    bool ToggleAt(const QPoint& Pos, bool DoubleClick, Qt::MouseButtons Buttons);
    // ExpandableRows() dereferences this without a null check, so the constructor must fill it and
    // it must stay set for the grid's life. While the base constructor runs, virtual calls still
    // reach the base versions, so the overrides here cannot meet the empty pointer then.
    std::unique_ptr<TExpandableRows> FExpandableRows;
};

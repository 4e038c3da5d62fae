#pragma once
// The data-aware grid base: TDBGrid shows the records of a data set through a data link, one
// grid row per record of the link's window, so that only the records on screen are read. Its
// columns (TColumn in TDBGridColumns, with titles TColumnTitle) are built from the fields when
// the data set opens, or kept when they were customized; the indicator column marks the
// current record and its state; the title row shows the captions; the in-place editor edits a
// field's text and the data set posts when the current record changes. With dgMultiSelect the
// grid keeps a list of bookmarks of selected records (TBookmarkList).
//
// It needs the data sets of kmcommon and so lives in kmcontrols, below the program's grid.
#include "kmDBDataSource.h"
#include "kmGdiColor.h"
#include "kmGraphicUtils.h"
#include "kmGrids.h"

#include <QFont>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDBGrid;
class TColumn;

enum TDBGridOption : quint32 {
    dgEditing = 1u << 0, dgAlwaysShowEditor = 1u << 1, dgTitles = 1u << 2, dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4, dgColLines = 1u << 5, dgRowLines = 1u << 6, dgTabs = 1u << 7,
    dgRowSelect = 1u << 8, dgAlwaysShowSelection = 1u << 9, dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11, dgMultiSelect = 1u << 12, dgTitleClick = 1u << 13,
    dgTitleHotTrack = 1u << 14
};
using TDBGridOptions = quint32;

enum TColumnButtonStyle : quint8 { cbsAuto, cbsEllipsis, cbsNone };

// The title of a column: caption (the field's label until one is set), alignment, colours, font.
class TColumnTitle {
public:
    explicit TColumnTitle(TColumn* Column) : FColumn(Column) {}
    QString Caption() const;
    void SetCaption(const QString& Value);
    bool CaptionAssigned() const { return FCaptionAssigned; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& Value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);

private:
    friend class TKMDBGrid;
    TColumn* FColumn;
    QString FCaption;
    bool FCaptionAssigned = false;
    TAlignment FAlignment = taLeftJustify;
    TColor FColor = clBtnFace;
    QFont FFont;
    TColor FFontColor = clWindowText;
};

class TColumn {
public:
    explicit TColumn(TDBGrid* Grid);
    TDBGrid* Grid() const { return FGrid; }
    int Index() const;
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& Value);
    // The field of that name in the grid's open data set; nullptr when there is none.
    TField* Field() const;
    qint32 Width() const { return FWidth; }
    void SetWidth(qint32 Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& Value);
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    // The alignment set for the column, else the field's (numbers right-aligned).
    TAlignment Alignment() const;
    void SetAlignment(TAlignment Value);
    bool AlignmentAssigned() const { return FAlignmentAssigned; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    TColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TColumnButtonStyle Value) { FButtonStyle = Value; }
    qint32 DropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(qint32 Value) { FDropDownRows = Value; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value) { FExpanded = Value; }
    QStringList& PickList() { return FPickList; }
    const QStringList& PickList() const { return FPickList; }
    TColumnTitle& Title() { return FTitle; }
    const TColumnTitle& Title() const { return FTitle; }
    // The width a column of this field gets by default.
    static qint32 DefaultWidth(const TField* Field, const QFont& Font);

private:
    friend class TColumnTitle;
    friend class TDBGrid;
    friend class TKMDBGrid;
    friend class TDBGridColumns;
    void Changed();
    TDBGrid* FGrid;
    QString FFieldName;
    qint32 FWidth = 64;
    bool FVisible = true;
    TColor FColor = clWindow;
    QFont FFont;
    TColor FFontColor = clWindowText;
    TAlignment FAlignment = taLeftJustify;
    bool FAlignmentAssigned = false;
    bool FReadOnly = false;
    TColumnButtonStyle FButtonStyle = cbsAuto;
    qint32 FDropDownRows = 7;
    bool FExpanded = true;
    QStringList FPickList;
    TColumnTitle FTitle;
};

// Default columns are rebuilt from the fields each time the data set opens; customized ones
// (added or loaded by the program) stay as they are.
enum TDBGridColumnsState : quint8 { csDefault, csCustomized };

class TDBGridColumns {
public:
    explicit TDBGridColumns(TDBGrid* Grid) : FGrid(Grid) {}
    int Count() const { return int(FItems.size()); }
    TColumn* Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    TColumn* operator[](int Index) const { return Items(Index); }
    TColumn* Add();
    void Delete(int Index);
    void Clear();
    void Move(int FromIndex, int ToIndex);
    int IndexOf(const TColumn* Column) const;
    TDBGridColumnsState State() const { return FState; }
    void SetState(TDBGridColumnsState Value);
    // Default columns for every field of the open data set.
    void RebuildColumns();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

private:
    friend class TDBGrid;
    friend class TKMDBGrid;
    TDBGrid* FGrid;
    std::vector<std::unique_ptr<TColumn>> FItems;
    TDBGridColumnsState FState = csDefault;
    int FUpdateCount = 0;
};

// The bookmarks of the records selected with dgMultiSelect, in the data set's order.
class TBookmarkList {
public:
    explicit TBookmarkList(TDBGrid* Grid) : FGrid(Grid) {}
    int Count() const { return int(FList.size()); }
    const TBookmark& Items(int Index) const { return FList.at(size_t(Index)); }
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool Value);
    // Whether the bookmark is in the list; Index is where it is or would go.
    bool Find(const TBookmark& Item, int& Index) const;
    int IndexOf(const TBookmark& Item) const;
    void Clear();
    void Delete();
    // Drops bookmarks of records that no longer exist; true when some were dropped.
    bool Refresh();

private:
    TDBGrid* FGrid;
    std::vector<TBookmark> FList;
};

class TGridDataLink : public TDataLink {
public:
    explicit TGridDataLink(TDBGrid* Grid) : FGrid(Grid) {}
    TDBGrid* Grid() const { return FGrid; }

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int Distance) override;
    void RecordChanged(TField* Field) override;
    void EditingChanged() override;

private:
    TDBGrid* FGrid;
};

class TDBGrid : public TCustomGrid {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* Parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* Value);
    TGridDataLink* DataLink() const { return FDataLink.get(); }
    TDBGridColumns& Columns() { return FColumns; }
    const TDBGridColumns& Columns() const { return FColumns; }
    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    const QFont& TitleFont() const { return FTitleFont; }
    void SetTitleFont(const QFont& Value);
    TBookmarkList& SelectedRows() { return FBookmarks; }

    // The selected column (index in Columns) and its field.
    int SelectedIndex() const;
    void SetSelectedIndex(int Value);
    TField* SelectedField() const;
    void SetSelectedField(TField* Value);
    // 1 with dgIndicator, else 0.
    quint8 IndicatorOffset() const { return (FOptions & dgIndicator) ? 1 : 0; }
    // 1 with dgTitles, else 0.
    quint8 TitleOffset() const { return (FOptions & dgTitles) ? 1 : 0; }
    // Grid column of a column index and back (-1 outside the columns).
    int DataToRawColumn(int ACol) const { return ACol + IndicatorOffset(); }
    int RawToDataColumn(int ACol) const { return ACol - IndicatorOffset(); }
    // The rows of the link's window that the grid has room for.
    int VisibleDataRowCount() const;

    // Field text for painting and copying: DisplayText (empty when reading fails).
    static QString FieldDisplayText(const TField* Field);

    QString GetEditText(qint32 ACol, qint32 ARow) override;
    void SetEditText(qint32 ACol, qint32 ARow, const QString& Value) override;

    std::function<void(TColumn* Column)> OnTitleClick;
    std::function<void(QObject* Sender)> OnColEnter;
    std::function<void(QObject* Sender, const QRect& Rect, int DataCol, TColumn* Column,
                       TGridDrawState State)> OnDrawColumnCell;

protected:
    friend class TGridDataLink;
    friend class TDBGridColumns;
    friend class TColumn;
    friend class TColumnTitle;
    friend class TBookmarkList;

    // Link notifications.
    virtual void LinkActive(bool Value);
    virtual void DataChanged();
    virtual void Scroll(int Distance);
    virtual void RecordChanged(TField* Field);
    virtual void EditingChanged();
    // Columns changed: grid columns and widths follow.
    virtual void LayoutChanged();
    virtual void TitleClick(TColumn* Column);
    virtual void ColEnter();
    // Draws a data cell's text (the record of the cell is the link's active record).
    virtual void DrawColumnCell(const QRect& Rect, int DataCol, TColumn* Column, TGridDrawState State);
    void DrawCellText(QPainter& P, const QRect& Rect, const QString& Text, TAlignment Alignment,
                      const QFont& Font, const QColor& Color);

    void DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState) override;
    bool SelectCell(qint32 ACol, qint32 ARow) override;
    bool CanEditShow() override;
    void ColWidthsChanged() override;
    void ColumnMoved(qint32 FromIndex, qint32 ToIndex) override;
    void FixedCellClick(qint32 ACol, qint32 ARow) override;
    void Paint() override;
    void UpdateScrollBars() override;
    qint32 GetEditLimit() override;

    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

    // Grid rows and the link's buffer from the client height; the current row follows the
    // data set.
    virtual void UpdateRowCount();
    void UpdateActive();
    // The data set moves by Distance records (the edit of the current record is posted first).
    void MoveDataSet(int Distance);
    void VertScrollAction(int Action);
    // The grid's key handling for the data set (rows, insert, delete, cancel); false when the
    // key is not one of them.
    bool DataKeyDown(QKeyEvent* Event);
    bool FCanEditModify();
    // Whether a large-object field's text may be edited in place (no by default).
    virtual bool CanEditBlob(const TField* Field) const { (void)Field; return false; }

    std::unique_ptr<TGridDataLink> FDataLink;
    TDBGridColumns FColumns;
    TBookmarkList FBookmarks;
    TDBGridOptions FOptions;
    QFont FTitleFont;
    bool FReadOnly = false;
    int FLayoutLock = 0;
    int FUpdatingRows = 0;
    bool FSettingVBar = false;
    int FSelectedIndex = 0;
};

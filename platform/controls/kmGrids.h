#pragma once
// The base grid widgets: TCustomGrid draws rows and columns of cells with fixed rows and
// columns at the top and left, a current cell and a selection, row and column sizing and
// moving, and hosts a one-line in-place editor; TStringGrid adds a text and an object per cell.
// Only the rows and columns on screen are painted, each through the virtual DrawCell, so the
// cost of a paint does not depend on the row count.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVarLengthArray>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

struct TGridCoord {
    qint32 X = 0;
    qint32 Y = 0;
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// A rectangle of cells; an empty one has all four coordinates -1.
struct TGridRect {
    qint32 Left = -1;
    qint32 Top = -1;
    qint32 Right = -1;
    qint32 Bottom = -1;
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

enum TGridOption : quint32 {
    goFixedVertLine = 1u << 0, goFixedHorzLine = 1u << 1, goVertLine = 1u << 2,
    goHorzLine = 1u << 3, goRangeSelect = 1u << 4, goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6, goColSizing = 1u << 7, goRowMoving = 1u << 8, goColMoving = 1u << 9,
    goEditing = 1u << 10, goTabs = 1u << 11, goRowSelect = 1u << 12,
    goAlwaysShowEditor = 1u << 13, goThumbTracking = 1u << 14, goFixedColClick = 1u << 15,
    goFixedRowClick = 1u << 16, goFixedHotTrack = 1u << 17
};
using TGridOptions = quint32;

enum TGridDrawStateFlag : quint32 {
    gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2, gdRowSelected = 1u << 3,
    gdHotTrack = 1u << 4, gdPressed = 1u << 5
};
using TGridDrawState = quint32;

enum TGridState : quint8 { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
enum TGridDrawingStyle : quint8 { gdsClassic, gdsThemed, gdsGradient };

// Where a sizing drag would start, for the grid's own sizing tests.
struct TGridSizingInfo {
    qint32 GridExtent = 0;
};

class TCustomGrid;

// The one-line editor the grid shows over its current cell.
class TInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TInplaceEdit(TCustomGrid* Grid);
    TCustomGrid* Grid() const { return FGrid; }
    // Loads the grid's current cell: text and maximum length.
    virtual void UpdateContents();
    // Places the editor over Rect (viewport coordinates) and shows it.
    void Move(const QRect& Rect);
    virtual void BoundsChanged() {}
    bool Modified() const { return isModified(); }

protected:
    // Tab and Shift+Tab go to a grid that moves between cells with them; Ctrl+Tab leaves the grid.
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TCustomGrid* FGrid;
};

class TCustomGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TCustomGrid(QWidget* Parent = nullptr);
    ~TCustomGrid() override;

    qint32 ColCount() const { return FColCount; }
    qint32 RowCount() const { return FRowCount; }
    void SetColCount(qint32 Value);
    void SetRowCount(qint32 Value);
    qint32 FixedCols() const { return FFixedCols; }
    qint32 FixedRows() const { return FFixedRows; }
    void SetFixedCols(qint32 Value);
    void SetFixedRows(qint32 Value);
    qint32 DefaultColWidth() const { return FDefaultColWidth; }
    qint32 DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultColWidth(qint32 Value);
    // Every row takes the new height, as the platform grid does.
    void SetDefaultRowHeight(qint32 Value);
    qint32 ColWidths(qint32 ACol) const;
    qint32 RowHeights(qint32 ARow) const;
    void SetColWidths(qint32 ACol, qint32 Value);
    void SetRowHeights(qint32 ARow, qint32 Value);
    qint32 GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(qint32 Value);

    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions Value);
    TGridDrawingStyle DrawingStyle() const { return FDrawingStyle; }
    void SetDrawingStyle(TGridDrawingStyle Value) { FDrawingStyle = Value; viewport()->update(); }
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool Value) { FDefaultDrawing = Value; viewport()->update(); }
    QColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(const QColor& Value) { FFixedColor = Value; viewport()->update(); }
    QColor Color() const { return FColor; }
    void SetColor(const QColor& Value) { FColor = Value; viewport()->update(); }
    bool UseRightToLeftAlignment() const { return layoutDirection() == Qt::RightToLeft; }

    qint32 Col() const { return FCurrent.X; }
    qint32 Row() const { return FCurrent.Y; }
    // Moving the current cell asks SelectCell; a refusal leaves it where it was.
    void SetCol(qint32 Value) { FocusCell(Value, FCurrent.Y, true); }
    void SetRow(qint32 Value) { FocusCell(FCurrent.X, Value, true); }
    TGridRect Selection() const;
    void SetSelection(const TGridRect& Value);
    qint32 TopRow() const { return FTopLeft.Y; }
    qint32 LeftCol() const { return FTopLeft.X; }
    void SetTopRow(qint32 Value);
    void SetLeftCol(qint32 Value);
    qint32 VisibleRowCount() const;
    qint32 VisibleColCount() const;

    // Viewport rectangle of a cell without its grid lines; empty when it is not on screen.
    QRect CellRect(qint32 ACol, qint32 ARow) const;
    // The cell under a viewport point; (-1, -1) outside the cells.
    TGridCoord MouseCoord(int X, int Y) const;
    void InvalidateCell(qint32 ACol, qint32 ARow);
    void InvalidateRow(qint32 ARow);
    void InvalidateCol(qint32 ACol);
    void InvalidateGrid() { viewport()->update(); }

    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool Value);
    TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
    void ShowEditor();
    void HideEditor();
    TGridState GridState() const { return FGridState; }
    void SetGridState(TGridState Value) { FGridState = Value; }

    // The font that measuring and drawing use; the painter of a paint when one runs.
    QFont CanvasFont() const;
    QPainter* Canvas() const { return FCanvas; }

    // Events.
    std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, const QRect& Rect,
                       TGridDrawState State)> OnDrawCell;
    std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, bool& CanSelect)> OnSelectCell;
    std::function<void(QObject* Sender, qint32 ACol, qint32 ARow)> OnFixedCellClick;
    std::function<void(QObject* Sender, qint32 ACol, qint32 ARow, const QString& Value)> OnSetEditText;
    std::function<void(QObject* Sender)> OnDblClick;
    std::function<void(QObject* Sender, qint32 FromIndex, qint32 ToIndex)> OnColumnMoved;
    std::function<void(QObject* Sender, qint32 FromIndex, qint32 ToIndex)> OnRowMoved;

    void MoveColumn(qint32 FromIndex, qint32 ToIndex);
    void MoveRow(qint32 FromIndex, qint32 ToIndex);

    // Grid operations the descendants replace.
    virtual QString GetEditText(qint32 ACol, qint32 ARow);
    virtual void SetEditText(qint32 ACol, qint32 ARow, const QString& Value);
    virtual qint32 GetEditLimit() { return 0; }

protected:
    virtual void DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState);
    virtual bool SelectCell(qint32 ACol, qint32 ARow);
    virtual bool CanEditShow();
    virtual TInplaceEdit* CreateEditor();
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged() {}
    virtual void SizeChanged(qint32 OldColCount, qint32 OldRowCount) { (void)OldColCount; (void)OldRowCount; }
    virtual void ColumnMoved(qint32 FromIndex, qint32 ToIndex);
    virtual void RowMoved(qint32 FromIndex, qint32 ToIndex);
    virtual void FixedCellClick(qint32 ACol, qint32 ARow);
    virtual void DblClick();
    // Calculates what a press at (X, Y) would start: column or row sizing in the fixed area.
    virtual void CalcSizingState(int X, int Y, TGridState& State, qint32& Index, qint32& SizingPos,
                                 qint32& SizingOfs, TGridSizingInfo& FixedInfo);
    virtual void Paint();
    // Highlight and background fills of a cell in the grid's drawing style.
    void DrawCellHighlight(QPainter& P, const QRect& ARect, TGridDrawState AState);
    void DrawCellBackground(QPainter& P, const QRect& ARect, const QColor& AColor, TGridDrawState AState);
    // Moves the current cell; Anchor moves with it unless Extend.
    bool FocusCell(qint32 ACol, qint32 ARow, bool MoveAnchor);
    void MoveCurrent(qint32 ACol, qint32 ARow, bool MoveAnchor, bool Show);
    void ClampTopLeft();
    // Descendants that scroll by other means (a data grid moves its data set) replace it.
    virtual void UpdateScrollBars();
    void ScrollIntoView(qint32 ACol, qint32 ARow);
    bool IsDestroying() const { return FDestroying; }
    // Geometry of fixed areas.
    int FixedWidth() const;
    int FixedHeight() const;
    int ColLeft(qint32 ACol) const;   // viewport x of a column, or -1 when scrolled away
    int RowTop(qint32 ARow) const;    // viewport y of a row, or -1 when scrolled away
    void UpdateEditorPos();
    // Puts the rows First.. in the order Order gives (Order[i] is the old index of the row that
    // lands at First + i); only row heights here, cells in TStringGrid.
    virtual void PermuteRows(qint32 First, const std::vector<qint32>& Order);
    // The mouse handling of the platform grid, for descendants that replace the events.
    void GridMouseDown(QMouseEvent* Event);
    void GridMouseMove(QMouseEvent* Event);
    void GridMouseUp(QMouseEvent* Event);
    void GridKeyDown(QKeyEvent* Event);

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    // With goTabs, Tab and Shift+Tab move between the cells (Qt would move the focus on before
    // keyPressEvent sees them); Ctrl+Tab and Ctrl+Shift+Tab leave the grid.
    bool event(QEvent* Event) override;

    bool FDestroying = false;
    QPainter* FCanvas = nullptr;
    TGridState FGridState = gsNormal;
    qint32 FSizingIndexBase = -1;
    qint32 FSizingPosBase = 0;
    qint32 FSizingOfsBase = 0;
    qint32 FMoveFromBase = -1;
    qint32 FMoveToBase = -1;
    QPoint FMouseDownPos;

private:
    void RowCountChanged();
    void ShowEditorChar(const QString& Text);

    qint32 FColCount = 5;
    qint32 FRowCount = 5;
    qint32 FFixedCols = 1;
    qint32 FFixedRows = 1;
    qint32 FDefaultColWidth = 64;
    qint32 FDefaultRowHeight = 24;
    qint32 FGridLineWidth = 1;
    std::vector<qint32> FColWidthList;
    std::vector<qint32> FRowHeightList;
    TGridOptions FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine |
                            goRangeSelect;
    TGridDrawingStyle FDrawingStyle = gdsThemed;
    bool FDefaultDrawing = true;
    QColor FFixedColor;
    QColor FColor;
    TGridCoord FCurrent{1, 1};
    TGridCoord FAnchor{1, 1};
    TGridCoord FTopLeft{1, 1};
    bool FEditorMode = false;
    TInplaceEdit* FInplaceEdit = nullptr;
    bool FUpdatingScrollBars = false;
};

// The texts of one grid row packed in one block: the number of cells stored, the end offset of
// each cell's text, then the UTF-16 code units of all texts one after the other. A row without
// any text holds no block, and only the cells up to the last one with a text are stored.
class TGridRowTexts {
public:
    TGridRowTexts() = default;
    TGridRowTexts(TGridRowTexts&&) noexcept = default;
    TGridRowTexts& operator=(TGridRowTexts&&) noexcept = default;

    qint32 Count() const { return FData ? qint32(FData[0]) : 0; }
    QStringView Text(qint32 ACol) const;
    // Sets one cell; false when the text was already that.
    bool SetText(qint32 ACol, QStringView Value);
    // Drops the cells from ACount on.
    void Truncate(qint32 ACount);
    // The cell at FromIndex moves to ToIndex, the cells between shift by one.
    void MoveCell(qint32 FromIndex, qint32 ToIndex);

private:
    // Rebuilds the block from a list of texts (empty trailing ones are left out).
    using TViews = QVarLengthArray<QStringView, 16>;
    void Assign(const TViews& Texts);
    TViews Texts() const;
    std::unique_ptr<quint32[]> FData;
};

// Cells of text, each with an object the grid does not own.
class TStringGrid : public TCustomGrid {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* Parent = nullptr);
    ~TStringGrid() override;

    QString Cells(qint32 ACol, qint32 ARow) const;
    // The text of a cell without a copy; valid until the row changes.
    QStringView CellView(qint32 ACol, qint32 ARow) const;
    void SetCells(qint32 ACol, qint32 ARow, const QString& Value);
    QObject* Objects(qint32 ACol, qint32 ARow) const;
    void SetObjects(qint32 ACol, qint32 ARow, QObject* Value);
    // The texts of one row, all columns.
    QStringList Rows(qint32 ARow) const;
    // Whether the texts of a row are Texts, column by column.
    bool RowTextsEqual(qint32 ARow, const QStringList& Texts) const;
    // Exchanges the texts and objects of two rows.
    void ExchangeRowCells(qint32 ARow1, qint32 ARow2);

    QString GetEditText(qint32 ACol, qint32 ARow) override;
    void SetEditText(qint32 ACol, qint32 ARow, const QString& Value) override;

protected:
    void DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState) override;
    void ColumnMoved(qint32 FromIndex, qint32 ToIndex) override;
    void RowMoved(qint32 FromIndex, qint32 ToIndex) override;
    void SizeChanged(qint32 OldColCount, qint32 OldRowCount) override;
    void PermuteRows(qint32 First, const std::vector<qint32>& Order) override;
    // Puts the texts alone of the rows First.. in Order; objects and row heights stay.
    void PermuteRowTexts(qint32 First, const std::vector<qint32>& Order);

private:
    // The objects of a row's cells; most rows have none and hold no list.
    using TRowObjects = std::vector<QPointer<QObject>>;
    struct TRow {
        TGridRowTexts Texts;
        std::unique_ptr<TRowObjects> Objects;
    };
    // Rows are kept apart so that a move or exchange moves two pointers.
    std::vector<TRow> FRows;
    friend class TCustomGrid;
};

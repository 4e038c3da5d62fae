/*
 * Implements a scrolling cell grid with fixed rows and columns, an in-place editor and a variant
 * that stores texts and objects. FTopLeft, the first scrolled cell, and the two size lists define
 * the view: painting, hit testing and geometry walk them in the same way, and the scroll bars
 * mirror FTopLeft less the fixed counts. Clicks and keys go through FocusCell, which asks
 * SelectCell, to MoveCurrent, which closes the editor, moves and scrolls. HideEditor writes the
 * text back to the cell in FCurrent, so it must run before FCurrent or the cell order changes.
 */
#include "kmGrids.h"

#include "TFocusKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int SizingZone = 3;  // pixels either side of a border that start a sizing drag

} // namespace

// ---------------------------------------------------------------------------------------------
// TInplaceEdit

TInplaceEdit::TInplaceEdit(TCustomGrid* Grid)
    : QLineEdit(Grid->viewport()), FGrid(Grid)
{
    setFrame(false);
    // The editor is a child of the viewport, so CellRect's coordinates fit it directly. It stays
    // hidden until Move gives it a cell.
    hide();
}

void TInplaceEdit::UpdateContents()
{
    // The cell's limit first: a line edit cuts a text to the limit in force when it is set, so
    // the previous cell's short limit would have cut this cell's value.
    const qint32 Limit = FGrid->GetEditLimit();
    setMaxLength(Limit > 0 ? Limit : 32767);
    setText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
    setModified(false);
}

// BoundsChanged is called here as well as from resizeEvent, because going to another cell of the
// same size moves the editor without any resize event.
void TInplaceEdit::Move(const QRect& Rect)
{
    setGeometry(Rect);
    BoundsChanged();
    if (!isVisible())
        show();
}

void TInplaceEdit::resizeEvent(QResizeEvent* Event)
{
    QLineEdit::resizeEvent(Event);
    BoundsChanged();
}

bool TInplaceEdit::event(QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const TTabKey Tab = TabKeyOf(*static_cast<QKeyEvent*>(Event));
        // QWidget::event would use Tab to move the focus before keyPressEvent saw it. With goTabs
        // the key therefore goes straight to keyPressEvent, which passes it on to the grid.
        if ((Tab == TTabKey::Next || Tab == TTabKey::Previous) && (FGrid->Options() & goTabs)) {
            keyPressEvent(static_cast<QKeyEvent*>(Event));
            return true;
        }
        if (Tab == TTabKey::LeaveNext || Tab == TTabKey::LeavePrevious) {
            // The grid's own event moves the focus on past the grid.
            QKeyEvent Copy(Event->type(), static_cast<QKeyEvent*>(Event)->key(),
                           static_cast<QKeyEvent*>(Event)->modifiers());
            QApplication::sendEvent(FGrid, &Copy);
            return true;
        }
    }
    return QLineEdit::event(Event);
}

void TInplaceEdit::keyPressEvent(QKeyEvent* Event)
{
    // Keys that move between cells or end the editing belong to the grid; Left and Home at the
    // start of the text and Right and End at its end leave the cell as well.
    const bool NoSel = !hasSelectedText();
    // Left at position 0 of the text goes to the grid and changes the cell; at position 1 it moves
    // the cursor. With a selection or with Shift the line edit keeps the key, since it then
    // changes the selection.
    bool ToGrid = false;
    switch (Event->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Escape:
        ToGrid = true;
        break;
    case Qt::Key_Left: case Qt::Key_Home:
        ToGrid = NoSel && cursorPosition() == 0 && !(Event->modifiers() & Qt::ShiftModifier);
        break;
    case Qt::Key_Right: case Qt::Key_End:
        ToGrid = NoSel && cursorPosition() == text().size() && !(Event->modifiers() & Qt::ShiftModifier);
        break;
    default:
        break;
    }
    if (ToGrid) {
        // The grid gets a copy because the original event belongs to the delivery to this editor.
        // The grid may close the editor while it handles the copy, so nothing of the key is used
        // afterwards.
        QKeyEvent Copy(Event->type(), Event->key(), Event->modifiers(), Event->text());
        QApplication::sendEvent(FGrid, &Copy);
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------------------------
// TCustomGrid

TCustomGrid::TCustomGrid(QWidget* Parent)
    : QAbstractScrollArea(Parent)
{
    FFixedColor = palette().color(QPalette::Button);
    FColor = palette().color(QPalette::Base);
    // The lists get one entry per column and row before anything measures the grid; later changes
    // of a count resize them, and indexing relies on that match.
    FColWidthList.assign(size_t(FColCount), FDefaultColWidth);
    FRowHeightList.assign(size_t(FRowCount), FDefaultRowHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking Qt reports moves only while a button is down, and the cursor could not
    // change over a border that can be dragged.
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    UpdateScrollBars();
}

TCustomGrid::~TCustomGrid()
{
    // From here on CanEditShow refuses the editor and HideEditor no longer gives the focus back to
    // the grid.
    FDestroying = true;
}

QFont TCustomGrid::CanvasFont() const
{
    // During painting the painter's font counts, which a drawing handler may have changed; outside
    // it the widget's font does.
    return FCanvas ? FCanvas->font() : font();
}

void TCustomGrid::SetColCount(qint32 Value)
{
    // A grid keeps at least one column and one row. Together with fixed counts below the totals
    // this keeps the lower bound of each std::clamp on cell positions from exceeding the upper
    // one.
    Value = std::max(Value, 1);
    if (Value == FColCount)
        return;
    const qint32 Old = FColCount;
    // The editor closes while the old count is in force, so its text still goes to an existing
    // cell.
    if (FEditorMode)
        HideEditor();
    FColCount = Value;
    FColWidthList.resize(size_t(Value), FDefaultColWidth);
    // The fixed count is lowered before the clamps below use it as their lower bound. Going from 5
    // columns with 3 fixed to 2 columns leaves 1 fixed and column 1 as the only position for the
    // current cell.
    if (FFixedCols >= FColCount)
        FFixedCols = FColCount - 1;
    // Descendants resize their cell storage here, when the counts are new but nothing has been
    // scrolled or repainted yet.
    SizeChanged(Old, FRowCount);
    FCurrent.X = std::clamp(FCurrent.X, FFixedCols, FColCount - 1);
    FAnchor.X = std::clamp(FAnchor.X, FFixedCols, FColCount - 1);
    ClampTopLeft();
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::SetRowCount(qint32 Value)
{
    Value = std::max(Value, 1);
    if (Value == FRowCount)
        return;
    const qint32 Old = FRowCount;
    // Only an editor in a row that is going away has to close; in other rows it stays open, and
    // RowCountChanged puts it in place again.
    if (FEditorMode && FCurrent.Y >= Value)
        HideEditor();
    FRowCount = Value;
    FRowHeightList.resize(size_t(Value), FDefaultRowHeight);
    if (FFixedRows >= FRowCount)
        FFixedRows = FRowCount - 1;
    SizeChanged(FColCount, Old);
    RowCountChanged();
}

// Brings everything that depends on the number of rows back into range. The cells are clamped
// first, then the view, and the scroll bars and the editor follow from both.
void TCustomGrid::RowCountChanged()
{
    FCurrent.Y = std::clamp(FCurrent.Y, FFixedRows, FRowCount - 1);
    FAnchor.Y = std::clamp(FAnchor.Y, FFixedRows, FRowCount - 1);
    ClampTopLeft();
    UpdateScrollBars();
    UpdateEditorPos();
    viewport()->update();
}

void TCustomGrid::SetFixedCols(qint32 Value)
{
    Value = std::clamp(Value, 0, FColCount - 1);
    if (Value == FFixedCols)
        return;
    FFixedCols = Value;
    // Cells that have become fixed cannot be current, anchor or first in view, so all three are
    // pushed to the first scrolled column.
    FCurrent.X = std::max(FCurrent.X, FFixedCols);
    FAnchor.X = std::max(FAnchor.X, FFixedCols);
    FTopLeft.X = std::max(FTopLeft.X, FFixedCols);
    ClampTopLeft();
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::SetFixedRows(qint32 Value)
{
    Value = std::clamp(Value, 0, FRowCount - 1);
    if (Value == FFixedRows)
        return;
    FFixedRows = Value;
    FCurrent.Y = std::max(FCurrent.Y, FFixedRows);
    FAnchor.Y = std::max(FAnchor.Y, FFixedRows);
    FTopLeft.Y = std::max(FTopLeft.Y, FFixedRows);
    ClampTopLeft();
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::SetDefaultColWidth(qint32 Value)
{
    if (Value == FDefaultColWidth)
        return;
    FDefaultColWidth = Value;
    // Widths set singly are overwritten too, so individual widths have to be set after the
    // default.
    std::fill(FColWidthList.begin(), FColWidthList.end(), Value);
    ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(qint32 Value)
{
    if (Value == FDefaultRowHeight)
        return;
    FDefaultRowHeight = Value;
    std::fill(FRowHeightList.begin(), FRowHeightList.end(), Value);
    RowHeightsChanged();
    ClampTopLeft();
    UpdateScrollBars();
    UpdateEditorPos();
    viewport()->update();
}

qint32 TCustomGrid::ColWidths(qint32 ACol) const
{
    // The default for an index outside the grid lets callers ask for a cell's size without a range
    // check.
    return ACol >= 0 && ACol < FColCount ? FColWidthList[size_t(ACol)] : FDefaultColWidth;
}

qint32 TCustomGrid::RowHeights(qint32 ARow) const
{
    return ARow >= 0 && ARow < FRowCount ? FRowHeightList[size_t(ARow)] : FDefaultRowHeight;
}

void TCustomGrid::SetColWidths(qint32 ACol, qint32 Value)
{
    if (ACol < 0 || ACol >= FColCount)
        return;
    // A size of -1 hides the column: with a grid line of 1 it takes -1 + 1 = 0 pixels in the
    // running sums, and Paint leaves out negative sizes. A width of 0 would still leave the grid
    // line.
    Value = std::max(Value, -1);
    if (FColWidthList[size_t(ACol)] == Value)
        return;
    FColWidthList[size_t(ACol)] = Value;
    ColWidthsChanged();
}

void TCustomGrid::SetRowHeights(qint32 ARow, qint32 Value)
{
    if (ARow < 0 || ARow >= FRowCount)
        return;
    Value = std::max(Value, -1);
    if (FRowHeightList[size_t(ARow)] == Value)
        return;
    FRowHeightList[size_t(ARow)] = Value;
    RowHeightsChanged();
    UpdateScrollBars();
    UpdateEditorPos();
    viewport()->update();
}

void TCustomGrid::SetGridLineWidth(qint32 Value)
{
    Value = std::max(Value, 0);
    if (Value == FGridLineWidth)
        return;
    FGridLineWidth = Value;
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::SetOptions(TGridOptions Value)
{
    if (Value == FOptions)
        return;
    FOptions = Value;
    if (!(FOptions & goEditing) && FEditorMode)
        HideEditor();
    if (FOptions & goRowSelect)
        FAnchor.X = FCurrent.X;
    viewport()->update();
}

void TCustomGrid::ColWidthsChanged()
{
    UpdateScrollBars();
    UpdateEditorPos();
    viewport()->update();
}

TGridRect TCustomGrid::Selection() const
{
    TGridRect R;
    R.Left = std::min(FAnchor.X, FCurrent.X);
    R.Right = std::max(FAnchor.X, FCurrent.X);
    R.Top = std::min(FAnchor.Y, FCurrent.Y);
    R.Bottom = std::max(FAnchor.Y, FCurrent.Y);
    // Whole rows are selected whatever columns anchor and current cell are in, so the columns are
    // replaced by the full scrolled range.
    if (FOptions & goRowSelect) {
        R.Left = FFixedCols;
        R.Right = FColCount - 1;
    }
    return R;
}

void TCustomGrid::SetSelection(const TGridRect& Value)
{
    const auto ClampC = [this](qint32 C) { return std::clamp(C, FFixedCols, FColCount - 1); };
    const auto ClampR = [this](qint32 R) { return std::clamp(R, FFixedRows, FRowCount - 1); };
    // The anchor goes to the lower right corner and the current cell to the upper left one.
    // Without goRangeSelect, MoveCurrent pulls the anchor to the current cell and only the upper
    // left cell stays selected. OnSelectCell is not asked.
    FAnchor = {ClampC(Value.Right), ClampR(Value.Bottom)};
    MoveCurrent(ClampC(Value.Left), ClampR(Value.Top), false, true);
}

// ---- geometry

int TCustomGrid::FixedWidth() const
{
    int W = 0;
    for (qint32 C = 0; C < FFixedCols; ++C)
        W += FColWidthList[size_t(C)] + FGridLineWidth;
    return W;
}

int TCustomGrid::FixedHeight() const
{
    int H = 0;
    for (qint32 R = 0; R < FFixedRows; ++R)
        H += FRowHeightList[size_t(R)] + FGridLineWidth;
    return H;
}

// Gives the left edge as if the grid ran from left to right; callers mirror it. The result is -1
// for a column that does not exist, is scrolled away to the left or begins beyond the viewport.
// Fixed columns are summed from 0, the others from the end of the fixed part starting at
// FTopLeft.X.
int TCustomGrid::ColLeft(qint32 ACol) const
{
    if (ACol < 0 || ACol >= FColCount)
        return -1;
    int X = 0;
    if (ACol < FFixedCols) {
        for (qint32 C = 0; C < ACol; ++C)
            X += FColWidthList[size_t(C)] + FGridLineWidth;
        return X;
    }
    if (ACol < FTopLeft.X)
        return -1;
    X = FixedWidth();
    const int W = viewport()->width();
    for (qint32 C = FTopLeft.X; C < ACol; ++C) {
        X += FColWidthList[size_t(C)] + FGridLineWidth;
        if (X > W)
            return -1;
    }
    return X;
}

int TCustomGrid::RowTop(qint32 ARow) const
{
    if (ARow < 0 || ARow >= FRowCount)
        return -1;
    int Y = 0;
    if (ARow < FFixedRows) {
        for (qint32 R = 0; R < ARow; ++R)
            Y += FRowHeightList[size_t(R)] + FGridLineWidth;
        return Y;
    }
    if (ARow < FTopLeft.Y)
        return -1;
    Y = FixedHeight();
    const int H = viewport()->height();
    for (qint32 R = FTopLeft.Y; R < ARow; ++R) {
        Y += FRowHeightList[size_t(R)] + FGridLineWidth;
        if (Y > H)
            return -1;
    }
    return Y;
}

QRect TCustomGrid::CellRect(qint32 ACol, qint32 ARow) const
{
    const int X = ColLeft(ACol);
    const int Y = RowTop(ARow);
    // This test also guards the size lists: an index outside the grid has given -1 above and
    // returns before it is used.
    if (X < 0 || Y < 0 || X > viewport()->width() || Y > viewport()->height())
        return {};
    QRect R(X, Y, FColWidthList[size_t(ACol)], FRowHeightList[size_t(ARow)]);
    // In a viewport 200 wide a cell from 10 to 59 moves to 200 - 59 - 1 = 140 and ends at 189, as
    // far from the right edge as it was from the left.
    if (UseRightToLeftAlignment())
        R.moveLeft(viewport()->width() - R.right() - 1);
    return R;
}

// Finds the cell under a point in viewport coordinates, or -1 for both parts when the point is
// beyond the last column or row. The point is mirrored once at the start, so the walk can ignore
// the direction of the layout.
TGridCoord TCustomGrid::MouseCoord(int X, int Y) const
{
    if (UseRightToLeftAlignment())
        X = viewport()->width() - 1 - X;
    TGridCoord Result{-1, -1};
    if (X < 0 || Y < 0)
        return Result;
    // Columns: the fixed ones, then the scrolled ones from LeftCol.
    int Pos = 0;
    qint32 C = 0;
    for (; C < FColCount; ++C) {
        // Past the fixed columns the walk goes on with the first scrolled one: with 1 fixed column
        // and FTopLeft.X at 5 it tries 0, 5, 6 and so on. Pos is not moved for the columns passed
        // over, because they take no room on screen.
        if (C == FFixedCols && C < FTopLeft.X)
            C = FTopLeft.X;
        const int W = FColWidthList[size_t(C)] + FGridLineWidth;
        // A grid line belongs to the cell before it: with width 64 and a line of 1, positions 0 to
        // 64 hit the first column and 65 the second.
        if (X < Pos + W)
            break;
        Pos += W;
        if (Pos > viewport()->width())
            return Result;
    }
    if (C >= FColCount)
        return Result;
    Pos = 0;
    qint32 R = 0;
    for (; R < FRowCount; ++R) {
        if (R == FFixedRows && R < FTopLeft.Y)
            R = FTopLeft.Y;
        const int H = FRowHeightList[size_t(R)] + FGridLineWidth;
        if (Y < Pos + H)
            break;
        Pos += H;
        if (Pos > viewport()->height())
            return Result;
    }
    if (R >= FRowCount)
        return Result;
    return {C, R};
}

qint32 TCustomGrid::VisibleRowCount() const
{
    // Counts only rows that fit entirely. With 60 pixels and rows of 20 plus a line of 1 the sums
    // are 21, 42 and 63, so the result is 2. It can be 0 when the first row is taller than the
    // room, which is why callers that page by it use at least 1.
    const int Avail = viewport()->height() - FixedHeight();
    int Y = 0;
    qint32 N = 0;
    for (qint32 R = FTopLeft.Y; R < FRowCount; ++R) {
        Y += FRowHeightList[size_t(R)] + FGridLineWidth;
        if (Y > Avail)
            break;
        ++N;
    }
    return N;
}

qint32 TCustomGrid::VisibleColCount() const
{
    const int Avail = viewport()->width() - FixedWidth();
    int X = 0;
    qint32 N = 0;
    for (qint32 C = FTopLeft.X; C < FColCount; ++C) {
        X += FColWidthList[size_t(C)] + FGridLineWidth;
        if (X > Avail)
            break;
        ++N;
    }
    return N;
}

void TCustomGrid::InvalidateCell(qint32 ACol, qint32 ARow)
{
    const QRect R = CellRect(ACol, ARow);
    // The margin takes in the grid lines around the cell and the pixel before it. A cell out of
    // view has an empty rectangle and costs nothing.
    if (!R.isEmpty())
        viewport()->update(R.adjusted(-1, -1, FGridLineWidth + 1, FGridLineWidth + 1));
}

void TCustomGrid::InvalidateRow(qint32 ARow)
{
    const int Y = RowTop(ARow);
    // The strip spans the full width, so it needs no mirroring, unlike the one of InvalidateCol.
    if (Y >= 0)
        viewport()->update(QRect(0, Y - 1, viewport()->width(), RowHeights(ARow) + FGridLineWidth + 2));
}

void TCustomGrid::InvalidateCol(qint32 ACol)
{
    const int X = ColLeft(ACol);
    if (X >= 0) {
        QRect R(X - 1, 0, ColWidths(ACol) + FGridLineWidth + 2, viewport()->height());
        if (UseRightToLeftAlignment())
            R.moveLeft(viewport()->width() - R.right() - 1);
        viewport()->update(R);
    }
}

// ---- scrolling

namespace {

// The last top row with which the grid's end is still in view.
qint32 MaxTop(qint32 First, qint32 Count, int Avail, int Line, const std::vector<qint32>& Sizes)
{
    // Adds sizes from the end backwards until they no longer fit. For rows 1 to 9 of 21 pixels
    // each and 60 pixels of room, rows 9 and 8 use 42 and row 7 would make 63, so the result is 8.
    // If not even the last row fits, the last row is the result, so it can still be reached.
    int Used = 0;
    qint32 Top = Count - 1;
    for (qint32 I = Count - 1; I >= First; --I) {
        Used += Sizes[size_t(I)] + Line;
        if (Used > Avail)
            break;
        Top = I;
    }
    return std::max(Top, First);
}

} // namespace

void TCustomGrid::ClampTopLeft()
{
    const qint32 MaxRow = MaxTop(FFixedRows, FRowCount, viewport()->height() - FixedHeight(),
                                 FGridLineWidth, FRowHeightList);
    const qint32 MaxCol = MaxTop(FFixedCols, FColCount, viewport()->width() - FixedWidth(),
                                 FGridLineWidth, FColWidthList);
    // Keeps the view from starting among the fixed cells or so late that room is left empty after
    // the last one.
    FTopLeft.Y = std::clamp(FTopLeft.Y, FFixedRows, std::max(FFixedRows, MaxRow));
    FTopLeft.X = std::clamp(FTopLeft.X, FFixedCols, std::max(FFixedCols, MaxCol));
}

void TCustomGrid::UpdateScrollBars()
{
    // Each setRange or setValue can call scrollContentsBy, which reads both bars. Without the
    // flag, setting the vertical bar would copy the old horizontal value into FTopLeft.X before
    // that bar has its turn.
    FUpdatingScrollBars = true;
    const qint32 MaxRow = MaxTop(FFixedRows, FRowCount, viewport()->height() - FixedHeight(),
                                 FGridLineWidth, FRowHeightList);
    const qint32 MaxCol = MaxTop(FFixedCols, FColCount, viewport()->width() - FixedWidth(),
                                 FGridLineWidth, FColWidthList);
    // Bar value 0 stands for the first scrolled row: with 2 fixed rows and a last possible top row
    // of 30 the range is 0 to 28.
    verticalScrollBar()->setRange(0, std::max(0, MaxRow - FFixedRows));
    verticalScrollBar()->setPageStep(std::max(1, VisibleRowCount()));
    verticalScrollBar()->setValue(FTopLeft.Y - FFixedRows);
    horizontalScrollBar()->setRange(0, std::max(0, MaxCol - FFixedCols));
    horizontalScrollBar()->setPageStep(std::max(1, VisibleColCount()));
    horizontalScrollBar()->setValue(FTopLeft.X - FFixedCols);
    FUpdatingScrollBars = false;
}

void TCustomGrid::scrollContentsBy(int, int)
{
    if (FUpdatingScrollBars)
        return;
    // The distances passed by Qt are not used; the first cell is derived from the bars' values and
    // the viewport is repainted whole, since cells differ in size.
    FTopLeft.Y = FFixedRows + verticalScrollBar()->value();
    FTopLeft.X = FFixedCols + horizontalScrollBar()->value();
    ClampTopLeft();
    UpdateEditorPos();
    viewport()->update();
}

void TCustomGrid::SetTopRow(qint32 Value)
{
    const qint32 Old = FTopLeft.Y;
    FTopLeft.Y = Value;
    ClampTopLeft();
    // The comparison comes after the clamp, so paging at the end of the grid causes no repaint.
    if (FTopLeft.Y != Old) {
        UpdateScrollBars();
        UpdateEditorPos();
        viewport()->update();
    }
}

void TCustomGrid::SetLeftCol(qint32 Value)
{
    const qint32 Old = FTopLeft.X;
    FTopLeft.X = Value;
    ClampTopLeft();
    if (FTopLeft.X != Old) {
        UpdateScrollBars();
        UpdateEditorPos();
        viewport()->update();
    }
}

// Scrolls no further than needed. A cell before the first one shown becomes the first; for one
// beyond the end the earliest start is searched with which it still fits entirely. Fixed cells do
// not scroll and are left out for each direction by itself.
void TCustomGrid::ScrollIntoView(qint32 ACol, qint32 ARow)
{
    if (ARow >= FFixedRows) {
        if (ARow < FTopLeft.Y) {
            SetTopRow(ARow);
        } else {
            // Scroll down until the row's bottom is inside the viewport.
            const int Avail = viewport()->height() - FixedHeight();
            int Used = 0;
            qint32 Top = ARow;
            // Walks back from the wanted row: for row 10 with 21 pixels per row and room for 60,
            // rows 10 and 9 fit, so Top becomes 9. A row taller than the room gives itself as Top.
            for (qint32 R = ARow; R >= FFixedRows; --R) {
                Used += FRowHeightList[size_t(R)] + FGridLineWidth;
                if (Used > Avail)
                    break;
                Top = R;
            }
            // A view that already starts at Top or later shows the row in full and stays where it
            // is.
            if (FTopLeft.Y < Top)
                SetTopRow(Top);
        }
    }
    if (ACol >= FFixedCols) {
        if (ACol < FTopLeft.X) {
            SetLeftCol(ACol);
        } else {
            const int Avail = viewport()->width() - FixedWidth();
            int Used = 0;
            qint32 Left = ACol;
            for (qint32 C = ACol; C >= FFixedCols; --C) {
                Used += FColWidthList[size_t(C)] + FGridLineWidth;
                if (Used > Avail)
                    break;
                Left = C;
            }
            if (FTopLeft.X < Left)
                SetLeftCol(Left);
        }
    }
}

void TCustomGrid::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // In a larger viewport the last possible first cell comes earlier, so FTopLeft is corrected
    // before the bars and the editor are set from it.
    ClampTopLeft();
    UpdateScrollBars();
    UpdateEditorPos();
}

// ---- current cell and selection

bool TCustomGrid::SelectCell(qint32 ACol, qint32 ARow)
{
    // The answer is yes unless the handler changes it, so a grid without a handler lets each cell
    // be chosen.
    bool CanSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, CanSelect);
    return CanSelect;
}

bool TCustomGrid::FocusCell(qint32 ACol, qint32 ARow, bool MoveAnchor)
{
    // Clamping comes before the question, so the handler sees the cell that would really become
    // current. Arrow keys and the wheel rely on it and may pass positions beyond the grid.
    ACol = std::clamp(ACol, FFixedCols, FColCount - 1);
    ARow = std::clamp(ARow, FFixedRows, FRowCount - 1);
    if (!SelectCell(ACol, ARow))
        return false;
    MoveCurrent(ACol, ARow, MoveAnchor, true);
    return true;
}

// Makes a cell current without asking SelectCell and expects a position already in range. The
// anchor stays behind only when MoveAnchor is false and goRangeSelect is set, and the range
// between the two is then the selection.
void TCustomGrid::MoveCurrent(qint32 ACol, qint32 ARow, bool MoveAnchor, bool Show)
{
    const bool CellChanges = ACol != FCurrent.X || ARow != FCurrent.Y;
    // The editor has to close before FCurrent changes, since HideEditor stores its text in the
    // cell that FCurrent names. Repeating the same cell leaves it open.
    if (CellChanges && FEditorMode)
        HideEditor();
    FCurrent = {ACol, ARow};
    if (MoveAnchor || !(FOptions & goRangeSelect))
        FAnchor = FCurrent;
    if (Show)
        ScrollIntoView(ACol, ARow);
    // Comes after the scrolling and with FCurrent set, because ShowEditor opens on the current
    // cell.
    if (CellChanges && (FOptions & goAlwaysShowEditor) && (FOptions & goEditing))
        ShowEditor();
    viewport()->update();
}

// ---- editor

TInplaceEdit* TCustomGrid::CreateEditor()
{
    return new TInplaceEdit(this);
}

bool TCustomGrid::CanEditShow()
{
    return (FOptions & goEditing) && !(FOptions & goRowSelect) && FColCount > FFixedCols &&
           FRowCount > FFixedRows && !FDestroying;
}

QString TCustomGrid::GetEditText(qint32, qint32)
{
    return {};
}

void TCustomGrid::SetEditText(qint32 ACol, qint32 ARow, const QString& Value)
{
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, Value);
}

void TCustomGrid::SetEditorMode(bool Value)
{
    if (Value)
        ShowEditor();
    else
        HideEditor();
}

void TCustomGrid::ShowEditor()
{
    // The mode is set before CanEditShow is asked, so an override already sees it on, and is taken
    // back when the answer is no.
    FEditorMode = true;
    if (!CanEditShow()) {
        FEditorMode = false;
        return;
    }
    // The editor is created on first use and then kept for other cells; the viewport as its parent
    // deletes it.
    if (!FInplaceEdit)
        FInplaceEdit = CreateEditor();
    // The cell is brought into view first, since UpdateEditorPos hides the editor for a cell
    // without a rectangle. The focus comes last because a widget has to be shown to receive it.
    ScrollIntoView(FCurrent.X, FCurrent.Y);
    FInplaceEdit->UpdateContents();
    UpdateEditorPos();
    FInplaceEdit->setFocus();
}

void TCustomGrid::HideEditor()
{
    if (!FEditorMode)
        return;
    // The mode ends before SetEditText runs its handlers, so a handler that closes the editor
    // again returns at once and the text is stored only once.
    FEditorMode = false;
    if (FInplaceEdit && FInplaceEdit->isVisible()) {
        if (FInplaceEdit->Modified())
            SetEditText(FCurrent.X, FCurrent.Y, FInplaceEdit->text());
        // Read before hiding, because hiding the editor takes the focus from it. The grid takes
        // the focus only if the editor had it, so closing from elsewhere does not steal it.
        const bool HadFocus = FInplaceEdit->hasFocus();
        FInplaceEdit->hide();
        if (HadFocus && !FDestroying)
            setFocus();
    }
}

// Starts editing with a typed character that replaces the cell's text. The character is inserted
// and not set with setText, which would reset the modified flag and so keep HideEditor from
// storing it.
void TCustomGrid::ShowEditorChar(const QString& Text)
{
    ShowEditor();
    if (FEditorMode && FInplaceEdit && !FInplaceEdit->isReadOnly()) {
        FInplaceEdit->clear();
        FInplaceEdit->insert(Text);
    }
}

void TCustomGrid::UpdateEditorPos()
{
    if (!FInplaceEdit || !FEditorMode)
        return;
    const QRect R = CellRect(FCurrent.X, FCurrent.Y);
    // The edited cell is scrolled out of view: the editor is hidden but the mode stays on, so
    // scrolling back shows it again with its text.
    if (R.isEmpty()) {
        FInplaceEdit->hide();
        return;
    }
    FInplaceEdit->Move(R);
}

// ---- moving rows and columns

void TCustomGrid::MoveColumn(qint32 FromIndex, qint32 ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= FColCount ||
        ToIndex >= FColCount)
        return;
    // Closed while the columns are still in their old order, so the text reaches the cell it was
    // typed for.
    HideEditor();
    const qint32 W = FColWidthList[size_t(FromIndex)];
    FColWidthList.erase(FColWidthList.begin() + FromIndex);
    // Inserting at ToIndex after the removal makes the column end up at ToIndex in both
    // directions: moving 0 to 2 in A, B, C, D gives B, C, A, D. FCurrent keeps its number and so
    // points to whatever column is there now.
    FColWidthList.insert(FColWidthList.begin() + ToIndex, W);
    ColumnMoved(FromIndex, ToIndex);
    ColWidthsChanged();
}

void TCustomGrid::MoveRow(qint32 FromIndex, qint32 ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= FRowCount ||
        ToIndex >= FRowCount)
        return;
    HideEditor();
    const qint32 H = FRowHeightList[size_t(FromIndex)];
    FRowHeightList.erase(FRowHeightList.begin() + FromIndex);
    FRowHeightList.insert(FRowHeightList.begin() + ToIndex, H);
    RowMoved(FromIndex, ToIndex);
    UpdateScrollBars();
    viewport()->update();
}

// Order[I] is the old number of the row that moves to First + I. With First 1 and Order 3, 1, 2,
// row 1 gets the height of row 3 and row 2 that of row 1. The entries must be the rows from First
// on, each once; the range is not checked.
void TCustomGrid::PermuteRows(qint32 First, const std::vector<qint32>& Order)
{
    std::vector<qint32> Heights(Order.size());
    for (size_t I = 0; I < Order.size(); ++I)
        Heights[I] = FRowHeightList[size_t(Order[I])];
    std::copy(Heights.begin(), Heights.end(), FRowHeightList.begin() + First);
    viewport()->update();
}

void TCustomGrid::ColumnMoved(qint32 FromIndex, qint32 ToIndex)
{
    if (OnColumnMoved)
        OnColumnMoved(this, FromIndex, ToIndex);
}

void TCustomGrid::RowMoved(qint32 FromIndex, qint32 ToIndex)
{
    if (OnRowMoved)
        OnRowMoved(this, FromIndex, ToIndex);
}

void TCustomGrid::FixedCellClick(qint32 ACol, qint32 ARow)
{
    if (OnFixedCellClick)
        OnFixedCellClick(this, ACol, ARow);
}

void TCustomGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

// ---- painting

void TCustomGrid::DrawCellHighlight(QPainter& P, const QRect& ARect, TGridDrawState)
{
    P.fillRect(ARect, palette().color(QPalette::Active, QPalette::Highlight));
}

void TCustomGrid::DrawCellBackground(QPainter& P, const QRect& ARect, const QColor& AColor,
                                     TGridDrawState)
{
    P.fillRect(ARect, AColor);
}

void TCustomGrid::DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState)
{
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, ARect, AState);
}

void TCustomGrid::paintEvent(QPaintEvent*)
{
    QPainter P(viewport());
    P.setFont(font());
    // FCanvas is valid only during Paint. It is reset on an exception too, since the painter is
    // destroyed with this call and CanvasFont or a DrawCell override would use a dangling pointer.
    FCanvas = &P;
    try {
        Paint();
    } catch (...) {
        FCanvas = nullptr;
        throw;
    }
    FCanvas = nullptr;
}

void TCustomGrid::Paint()
{
    QPainter& P = *FCanvas;
    const int W = viewport()->width();
    const int H = viewport()->height();
    const bool RTL = UseRightToLeftAlignment();
    P.fillRect(QRect(0, 0, W, H), FColor);
    const TGridRect Sel = Selection();
    // The editor counts as focus of the grid, so the current cell is not drawn as unfocused while
    // it is being edited.
    const bool Focused = hasFocus() || (FInplaceEdit && FInplaceEdit->hasFocus());
    const QColor FixedLine = palette().color(QPalette::Dark);
    const QColor DataLine = palette().color(QPalette::Midlight);

    // Visible rows and columns with their positions; only those are drawn.
    std::vector<std::pair<qint32, int>> Rows, Cols;
    // Uses the same jump over the scrolled rows as MouseCoord, so what is drawn at a point is what
    // a click there finds.
    for (qint32 R = 0, Y = 0; R < FRowCount && Y < H; ++R) {
        if (R == FFixedRows && R < FTopLeft.Y)
            R = FTopLeft.Y;
        Rows.emplace_back(R, Y);
        Y += FRowHeightList[size_t(R)] + FGridLineWidth;
    }
    for (qint32 C = 0, X = 0; C < FColCount && X < W; ++C) {
        if (C == FFixedCols && C < FTopLeft.X)
            C = FTopLeft.X;
        Cols.emplace_back(C, X);
        X += FColWidthList[size_t(C)] + FGridLineWidth;
    }
    QRect FocusRect;
    for (const auto& [R, Y] : Rows) {
        const int RH = FRowHeightList[size_t(R)];
        // Hidden rows are left out here and not above, because their size of -1 still has to
        // cancel the grid line in the running position.
        if (RH < 0)
            continue;
        for (const auto& [C, X] : Cols) {
            const int CW = FColWidthList[size_t(C)];
            if (CW < 0)
                continue;
            QRect Cell(X, Y, CW, RH);
            const bool Fixed = R < FFixedRows || C < FFixedCols;
            // The grid lines right of and below the cell.
            if (FGridLineWidth > 0) {
                const bool Vert = Fixed ? (FOptions & goFixedVertLine) : (FOptions & goVertLine);
                const bool Horz = Fixed ? (FOptions & goFixedHorzLine) : (FOptions & goHorzLine);
                const QColor LineColor = Fixed ? FixedLine : DataLine;
                // The lines lie outside the cell, after its right and bottom edges. Mirrored, the
                // vertical one comes to lie left of the cell, in the same gap between two columns.
                QRect V(X + CW, Y, FGridLineWidth, RH + FGridLineWidth);
                QRect Hz(X, Y + RH, CW + FGridLineWidth, FGridLineWidth);
                if (RTL) {
                    V.moveLeft(W - V.right() - 1);
                    Hz.moveLeft(W - Hz.right() - 1);
                }
                // A line that is switched off is painted in the background colour, so the cells
                // keep their distance and positions do not depend on the line options.
                P.fillRect(V, Vert ? LineColor : (Fixed ? FFixedColor : FColor));
                P.fillRect(Hz, Horz ? LineColor : (Fixed ? FFixedColor : FColor));
            }
            if (RTL)
                Cell.moveLeft(W - Cell.right() - 1);
            TGridDrawState State = 0;
            if (Fixed) {
                State |= gdFixed;
            } else {
                const bool InSel = C >= Sel.Left && C <= Sel.Right && R >= Sel.Top && R <= Sel.Bottom;
                if (InSel)
                    State |= gdSelected;
                if (C == FCurrent.X && R == FCurrent.Y) {
                    if (Focused)
                        State |= gdFocused;
                    // Only noted here and drawn after the loop, so cells painted later cannot
                    // cover the frame.
                    if (Focused && !(FOptions & goRowSelect) && !FEditorMode)
                        FocusRect = Cell;
                }
                if ((FOptions & goRowSelect) && R == FCurrent.Y)
                    State |= gdRowSelected;
            }
            // The focused cell keeps the plain background so that it stands out from the
            // selection, unless goDrawFocusSelected or goRowSelect asks for the highlight on it
            // too. With default drawing off, cells get only the grid's fill and what DrawCell
            // paints.
            if (FDefaultDrawing) {
                if (Fixed)
                    DrawCellBackground(P, Cell, FFixedColor, State);
                else if ((State & gdSelected) && (!(State & gdFocused) ||
                                                 (FOptions & (goDrawFocusSelected | goRowSelect))))
                    DrawCellHighlight(P, Cell, State);
                else
                    DrawCellBackground(P, Cell, FColor, State);
            }
            P.save();
            // The clip keeps a long text from running into the next cell, and restore undoes what
            // a handler changed on the painter.
            P.setClipRect(Cell);
            DrawCell(C, R, Cell, State);
            P.restore();
        }
    }
    // The focus rectangle: a dotted frame inside the current cell.
    if (!FocusRect.isEmpty() && FDefaultDrawing) {
        P.save();
        QPen Pen(palette().color(QPalette::Text));
        Pen.setStyle(Qt::DotLine);
        P.setPen(Pen);
        P.setBrush(Qt::NoBrush);
        P.drawRect(FocusRect.adjusted(0, 0, -1, -1));
        P.restore();
    }
}

bool TCustomGrid::viewportEvent(QEvent* Event)
{
    return QAbstractScrollArea::viewportEvent(Event);
}

// ---- mouse

void TCustomGrid::CalcSizingState(int X, int Y, TGridState& State, qint32& Index,
                                  qint32& SizingPos, qint32& SizingOfs, TGridSizingInfo& FixedInfo)
{
    // On a miss only State, Index and the extent are set; SizingPos and SizingOfs are written on a
    // hit, so callers give them a start value.
    State = gsNormal;
    Index = -1;
    FixedInfo.GridExtent = viewport()->width();
    if (UseRightToLeftAlignment())
        X = viewport()->width() - 1 - X;
    const int FH = FixedHeight();
    const int FW = FixedWidth();
    if ((FOptions & goColSizing) && Y < FH) {
        // Borders after each column shown.
        int B = 0;
        for (qint32 C = 0; C < FColCount; ++C) {
            if (C == FFixedCols && C < FTopLeft.X)
                C = FTopLeft.X;
            B += FColWidthList[size_t(C)];
            if (B > viewport()->width())
                break;
            // A border can be caught up to 3 pixels to either side. Where zones of narrow columns
            // overlap, the first one found wins, and borders of fixed columns cannot be dragged.
            if (X >= B - SizingZone && X <= B + SizingZone && C >= FFixedCols) {
                State = gsColSizing;
                Index = C;
                SizingPos = B;
                // The distance from pointer to border is kept so that the border does not jump
                // when the drag begins.
                SizingOfs = B - X;
                return;
            }
            B += FGridLineWidth;
        }
    }
    if ((FOptions & goRowSizing) && X < FW) {
        int B = 0;
        for (qint32 R = 0; R < FRowCount; ++R) {
            if (R == FFixedRows && R < FTopLeft.Y)
                R = FTopLeft.Y;
            B += FRowHeightList[size_t(R)];
            if (B > viewport()->height())
                break;
            if (Y >= B - SizingZone && Y <= B + SizingZone && R >= FFixedRows) {
                State = gsRowSizing;
                Index = R;
                SizingPos = B;
                SizingOfs = B - Y;
                return;
            }
            B += FGridLineWidth;
        }
    }
}

void TCustomGrid::GridMouseDown(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    // While the editor has the focus it keeps it here; whether it closes is decided by the cell
    // that is clicked.
    if (!hasFocus() && !(FInplaceEdit && FInplaceEdit->hasFocus()))
        setFocus();
    const QPoint Pt = Event->position().toPoint();
    FMouseDownPos = Pt;
    TGridState State;
    qint32 Index, Pos = 0, Ofs = 0;
    TGridSizingInfo Info;
    // Borders are tested before cells, since the zone around a border lies within the cells next
    // to it.
    CalcSizingState(Pt.x(), Pt.y(), State, Index, Pos, Ofs, Info);
    if (State != gsNormal) {
        FGridState = State;
        FSizingIndexBase = Index;
        FSizingPosBase = Pos;
        FSizingOfsBase = Ofs;
        return;
    }
    const TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
    if (Cell.X < 0 || Cell.Y < 0)
        return;
    if (Cell.Y < FFixedRows && Cell.X >= FFixedCols && (FOptions & goColMoving)) {
        HideEditor();
        FGridState = gsColMoving;
        FMoveFromBase = FMoveToBase = Cell.X;
        return;
    }
    if (Cell.X < FFixedCols && Cell.Y >= FFixedRows && (FOptions & goRowMoving)) {
        HideEditor();
        FGridState = gsRowMoving;
        FMoveFromBase = FMoveToBase = Cell.Y;
        return;
    }
    if (Cell.X < FFixedCols || Cell.Y < FFixedRows)
        return;
    // Noted before FocusCell moves the current cell: a first click only chooses the cell, a click
    // on the cell that is already current opens the editor.
    const bool WasCurrent = Cell.X == FCurrent.X && Cell.Y == FCurrent.Y;
    const bool Extend = (Event->modifiers() & Qt::ShiftModifier) && (FOptions & goRangeSelect);
    if (FocusCell(Cell.X, Cell.Y, !Extend)) {
        FGridState = gsSelecting;
        if (WasCurrent && (FOptions & goEditing) && !Extend)
            ShowEditor();
    }
}

void TCustomGrid::GridMouseMove(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    switch (FGridState) {
    case gsSelecting: {
        const TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
        // The handler is asked only when the pointer reaches another cell, not for each small move
        // inside one. The anchor stays at the cell where the button went down.
        if (Cell.X >= FFixedCols && Cell.Y >= FFixedRows && (FOptions & goRangeSelect) &&
            !(Cell == TGridCoord{FCurrent.X, FCurrent.Y}) && SelectCell(Cell.X, Cell.Y))
            MoveCurrent(Cell.X, Cell.Y, false, true);
        break;
    }
    case gsColSizing: {
        const int X = UseRightToLeftAlignment() ? viewport()->width() - 1 - Pt.x() : Pt.x();
        const int Left = ColLeft(FSizingIndexBase);
        // Border at 120, column starting at 70, pressed at 118: the offset is 2 and the width
        // starts at 118 + 2 - 70 = 50, unchanged; at 130 it is 62. The minimum of 1 keeps a drag
        // from hiding the column.
        if (Left >= 0)
            SetColWidths(FSizingIndexBase, std::max(1, X + FSizingOfsBase - Left));
        break;
    }
    case gsRowSizing: {
        const int Top = RowTop(FSizingIndexBase);
        if (Top >= 0)
            SetRowHeights(FSizingIndexBase, std::max(1, Pt.y() + FSizingOfsBase - Top));
        break;
    }
    case gsColMoving: {
        const TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
        // Over the fixed columns or outside the cells the last valid target stays, so releasing
        // the button there still moves the column to it.
        if (Cell.X >= FFixedCols)
            FMoveToBase = Cell.X;
        break;
    }
    case gsRowMoving: {
        const TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
        if (Cell.Y >= FFixedRows)
            FMoveToBase = Cell.Y;
        break;
    }
    case gsNormal: {
        TGridState State;
        qint32 Index, Pos = 0, Ofs = 0;
        TGridSizingInfo Info;
        CalcSizingState(Pt.x(), Pt.y(), State, Index, Pos, Ofs, Info);
        if (State == gsColSizing)
            viewport()->setCursor(Qt::SplitHCursor);
        else if (State == gsRowSizing)
            viewport()->setCursor(Qt::SplitVCursor);
        else
            viewport()->unsetCursor();
        break;
    }
    }
}

void TCustomGrid::GridMouseUp(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    const TGridState State = FGridState;
    // The state is reset before any handler runs, so a handler that opens a dialog or moves cells
    // finds no drag still going on.
    FGridState = gsNormal;
    switch (State) {
    case gsColMoving:
        if (FMoveFromBase != FMoveToBase)
            MoveColumn(FMoveFromBase, FMoveToBase);
        FMoveFromBase = FMoveToBase = -1;
        break;
    case gsRowMoving:
        if (FMoveFromBase != FMoveToBase)
            MoveRow(FMoveFromBase, FMoveToBase);
        FMoveFromBase = FMoveToBase = -1;
        break;
    case gsNormal: {
        if (Event->button() != Qt::LeftButton)
            break;
        const TGridCoord Down = MouseCoord(FMouseDownPos.x(), FMouseDownPos.y());
        const TGridCoord Up = MouseCoord(Pt.x(), Pt.y());
        const bool InFixedRow = Up.Y >= 0 && Up.Y < FFixedRows && (FOptions & goFixedRowClick);
        const bool InFixedCol = Up.X >= 0 && Up.X < FFixedCols && (FOptions & goFixedColClick);
        // A click counts when the button goes down and up over the same cell, so dragging off a
        // heading cancels it.
        if (Up.X >= 0 && Down == Up && (InFixedRow || InFixedCol))
            FixedCellClick(Up.X, Up.Y);
        break;
    }
    default:
        break;
    }
}

void TCustomGrid::mousePressEvent(QMouseEvent* Event)
{
    GridMouseDown(Event);
}

void TCustomGrid::mouseMoveEvent(QMouseEvent* Event)
{
    GridMouseMove(Event);
}

void TCustomGrid::mouseReleaseEvent(QMouseEvent* Event)
{
    GridMouseUp(Event);
}

void TCustomGrid::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // Qt sends this event in place of the second press, so GridMouseDown does not run for it.
    if (Event->button() == Qt::LeftButton)
        DblClick();
}

void TCustomGrid::wheelEvent(QWheelEvent* Event)
{
    // The wheel moves the current row, as the platform grid does.
    const int Steps = Event->angleDelta().y() / 120;
    if (Steps != 0)
        FocusCell(FCurrent.X, FCurrent.Y - Steps, true);
    Event->accept();
}

void TCustomGrid::focusInEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    // Current cell and selection look different with the focus, so the cells are drawn again.
    viewport()->update();
}

// ---- keyboard

bool TCustomGrid::event(QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        switch (TabKeyOf(*Key)) {
        case TTabKey::Next:
        case TTabKey::Previous:
            if (FOptions & goTabs) {
                // The descendants' key handling runs as for any other key.
                keyPressEvent(Key);
                return true;
            }
            break;
        case TTabKey::LeaveNext:
        case TTabKey::LeavePrevious:
            // The key counts as handled even if no other widget takes the focus, and the focus
            // then stays in the grid.
            MoveFocusFrom(*this, TabKeyOf(*Key) == TTabKey::LeaveNext);
            return true;
        case TTabKey::None:
            break;
        }
    }
    return QAbstractScrollArea::event(Event);
}

// Turns a key into a new position or an editor command. Plain moves only change C and R and may
// leave the grid by a step, since FocusCell clamps them; Tab, the editor keys and typed text are
// finished in their own branches.
void TCustomGrid::GridKeyDown(QKeyEvent* Event)
{
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    const bool Ctrl = Mods & Qt::ControlModifier;
    const bool Shift = Mods & Qt::ShiftModifier;
    const bool RowSel = FOptions & goRowSelect;
    qint32 C = FCurrent.X;
    qint32 R = FCurrent.Y;
    bool Move = true;
    switch (Event->key()) {
    case Qt::Key_Up: --R; break;
    case Qt::Key_Down: ++R; break;
    case Qt::Key_Left: if (UseRightToLeftAlignment()) ++C; else --C; break;
    case Qt::Key_Right: if (UseRightToLeftAlignment()) --C; else ++C; break;
    case Qt::Key_PageUp: {
        const qint32 Page = std::max(1, VisibleRowCount());
        R -= Page;
        // The view moves by the same page as the current row, so the row keeps its place on the
        // screen where the grid's ends allow it.
        SetTopRow(TopRow() - Page);
        break;
    }
    case Qt::Key_PageDown: {
        const qint32 Page = std::max(1, VisibleRowCount());
        R += Page;
        SetTopRow(TopRow() + Page);
        break;
    }
    case Qt::Key_Home:
        if (Ctrl || RowSel) R = FFixedRows; else C = FFixedCols;
        break;
    case Qt::Key_End:
        if (Ctrl || RowSel) R = FRowCount - 1; else C = FColCount - 1;
        break;
    case Qt::Key_Tab: case Qt::Key_Backtab:
        if (!(FOptions & goTabs)) {
            Event->ignore();
            return;
        }
        if (Event->key() == Qt::Key_Backtab || Shift) {
            // With column 0 fixed and 5 columns, Backtab in column 1 of row 3 goes to column 4 of
            // row 2, and Tab in column 4 goes to column 1 of the next row. At either end of the
            // grid the key does nothing; without the return the clamp would jump along the last or
            // first row.
            if (--C < FFixedCols) { C = FColCount - 1; --R; }
            if (R < FFixedRows) return;
        } else {
            if (++C >= FColCount) { C = FFixedCols; ++R; }
            if (R >= FRowCount) return;
        }
        FocusCell(C, R, true);
        return;
    case Qt::Key_F2:
        if (FOptions & goEditing)
            ShowEditor();
        return;
    case Qt::Key_Return: case Qt::Key_Enter:
        if (FOptions & goEditing) {
            if (FEditorMode && !(FOptions & goAlwaysShowEditor))
                HideEditor();
            else
                ShowEditor();
        }
        return;
    case Qt::Key_Escape:
        if (FEditorMode && FInplaceEdit) {
            // The editor's changes are dropped.
            FInplaceEdit->setModified(false);
            if (!(FOptions & goAlwaysShowEditor))
                HideEditor();
            else
                FInplaceEdit->UpdateContents();
        }
        return;
    default:
        Move = false;
        break;
    }
    if (Move) {
        const bool Extend = Shift && (FOptions & goRangeSelect) && Event->key() != Qt::Key_Tab;
        FocusCell(C, R, !Extend);
        return;
    }
    const QString Text = Event->text();
    // Typing opens the editor only for printable text without Ctrl or Alt, so shortcuts and
    // control characters do not overwrite a cell.
    if ((FOptions & goEditing) && !FEditorMode && !Text.isEmpty() && Text.at(0).isPrint() &&
        !(Mods & (Qt::ControlModifier | Qt::AltModifier)))
        ShowEditorChar(Text);
}

void TCustomGrid::keyPressEvent(QKeyEvent* Event)
{
    GridKeyDown(Event);
}

// ---------------------------------------------------------------------------------------------
// TGridRowTexts

namespace {

const char16_t* BlockChars(const quint32* Data)
{
    // A block begins with the number of texts, followed by one end position for each; the
    // characters start right after them.
    return reinterpret_cast<const char16_t*>(Data + 1 + Data[0]);
}

} // namespace

QStringView TGridRowTexts::Text(qint32 ACol) const
{
    if (!FData || ACol < 0 || quint32(ACol) >= FData[0])
        return {};
    // Each text begins where the one before ends. The first has no predecessor: FData[0] holds the
    // count and not a position, so it begins at 0.
    const quint32 Begin = ACol == 0 ? 0 : FData[ACol];
    const quint32 End = FData[ACol + 1];
    return QStringView(BlockChars(FData.get()) + Begin, qsizetype(End - Begin));
}

// Gives views into the block and not copies, so they hold only until the block is replaced.
TGridRowTexts::TViews TGridRowTexts::Texts() const
{
    TViews L(Count(), QStringView());
    for (qint32 C = 0; C < Count(); ++C)
        L[C] = Text(C);
    return L;
}

// Packs the texts into a single allocation. For "ab", "" and "c" the numbers are 3, 2, 2, 3,
// followed by the characters abc.
void TGridRowTexts::Assign(const TViews& Texts)
{
    size_t N = size_t(Texts.size());
    // Empty texts at the end are not stored; Text gives an empty view for them anyway, and a row
    // without any text needs no block at all.
    while (N > 0 && Texts[N - 1].isEmpty())
        --N;
    if (N == 0) {
        FData.reset();
        return;
    }
    size_t Chars = 0;
    for (size_t C = 0; C < N; ++C)
        Chars += size_t(Texts[C].size());
    // Two characters share one 32-bit unit and an odd count is rounded up: three characters take
    // two units.
    std::unique_ptr<quint32[]> Data(new quint32[1 + N + (Chars + 1) / 2]);
    Data[0] = quint32(N);
    char16_t* Out = reinterpret_cast<char16_t*>(Data.get() + 1 + N);
    quint32 End = 0;
    for (size_t C = 0; C < N; ++C) {
        const QStringView T = Texts[C];
        std::copy(T.utf16(), T.utf16() + T.size(), Out + End);
        End += quint32(T.size());
        Data[1 + C] = End;
    }
    // The old block is released only now, after the copying, since the views passed in may point
    // into it.
    FData = std::move(Data);
}

bool TGridRowTexts::SetText(qint32 ACol, QStringView Value)
{
    // A missing cell reads as empty, so setting it to an empty text returns here and allocates
    // nothing.
    if (ACol < 0 || Text(ACol) == Value)
        return false;
    TViews L = Texts();
    if (L.size() <= ACol)
        L.resize(ACol + 1, QStringView());
    L[ACol] = Value;
    Assign(L);  // the views point into the old block, which lives until Assign has copied them
    return true;
}

void TGridRowTexts::Truncate(qint32 ACount)
{
    if (ACount >= Count())
        return;
    // Removing texts may leave empty ones at the new end, which Assign then drops too.
    TViews L = Texts();
    L.resize(std::max(ACount, 0));
    Assign(L);
}

void TGridRowTexts::MoveCell(qint32 FromIndex, qint32 ToIndex)
{
    if (!FData || FromIndex == ToIndex)
        return;
    TViews L = Texts();
    const qsizetype Needed = std::max(FromIndex, ToIndex) + 1;
    // Cells not stored are filled in as empty up to the larger index, so that both positions exist
    // for the move. The indexes must not be negative; MoveColumn has checked them.
    if (L.size() < Needed)
        L.resize(Needed, QStringView());
    const QStringView Cell = L[FromIndex];
    L.remove(FromIndex);
    L.insert(ToIndex, Cell);
    Assign(L);
}

// ---------------------------------------------------------------------------------------------
// TStringGrid

TStringGrid::TStringGrid(QWidget* Parent)
    : TCustomGrid(Parent)
{
    // The base constructor runs before this class exists and cannot reach its SizeChanged, so the
    // first rows are made here.
    FRows.resize(size_t(RowCount()));
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::SizeChanged(qint32 OldColCount, qint32 OldRowCount)
{
    (void)OldRowCount;
    FRows.resize(size_t(RowCount()));
    // Only fewer columns need work: cells cut off must not come back when the grid grows again.
    // Added columns read as empty without being stored.
    if (ColCount() < OldColCount) {
        for (TRow& Row : FRows) {
            Row.Texts.Truncate(ColCount());
            if (Row.Objects && Row.Objects->size() > size_t(ColCount()))
                Row.Objects->resize(size_t(ColCount()));
        }
    }
}

// Gives a view into the row's block, without a copy; it must not be kept across a change of that
// row's texts.
QStringView TStringGrid::CellView(qint32 ACol, qint32 ARow) const
{
    if (ARow < 0 || ARow >= RowCount() || ACol < 0)
        return {};
    return FRows[size_t(ARow)].Texts.Text(ACol);
}

QString TStringGrid::Cells(qint32 ACol, qint32 ARow) const
{
    return CellView(ACol, ARow).toString();
}

void TStringGrid::SetCells(qint32 ACol, qint32 ARow, const QString& Value)
{
    if (ARow < 0 || ARow >= RowCount() || ACol < 0 || ACol >= ColCount())
        return;
    // Only a real change repaints the cell, so filling a grid with the same values is cheap.
    if (FRows[size_t(ARow)].Texts.SetText(ACol, Value))
        InvalidateCell(ACol, ARow);
}

QObject* TStringGrid::Objects(qint32 ACol, qint32 ARow) const
{
    if (ARow < 0 || ARow >= RowCount() || ACol < 0)
        return nullptr;
    const TRowObjects* L = FRows[size_t(ARow)].Objects.get();
    // The stored QPointer turns null when the object is destroyed, so a deleted object reads as
    // nullptr. The grid does not own the objects.
    return L && size_t(ACol) < L->size() ? (*L)[size_t(ACol)].data() : nullptr;
}

void TStringGrid::SetObjects(qint32 ACol, qint32 ARow, QObject* Value)
{
    if (ARow < 0 || ARow >= RowCount() || ACol < 0 || ACol >= ColCount())
        return;
    std::unique_ptr<TRowObjects>& L = FRows[size_t(ARow)].Objects;
    if (!L || L->size() <= size_t(ACol)) {
        // Clearing an object that was not stored needs no list, so rows without objects stay
        // without one.
        if (!Value)
            return;
        if (!L)
            L = std::make_unique<TRowObjects>();
        L->resize(size_t(ColCount()));
    }
    (*L)[size_t(ACol)] = Value;
}

QStringList TStringGrid::Rows(qint32 ARow) const
{
    QStringList L;
    L.reserve(ColCount());
    for (qint32 C = 0; C < ColCount(); ++C)
        L.append(Cells(C, ARow));
    return L;
}

bool TStringGrid::RowTextsEqual(qint32 ARow, const QStringList& Texts) const
{
    if (Texts.size() != ColCount())
        return false;
    for (qint32 C = 0; C < ColCount(); ++C)
        if (CellView(C, ARow) != Texts.at(C))
            return false;
    return true;
}

void TStringGrid::ExchangeRowCells(qint32 ARow1, qint32 ARow2)
{
    if (ARow1 < 0 || ARow2 < 0 || ARow1 >= RowCount() || ARow2 >= RowCount() || ARow1 == ARow2)
        return;
    // Texts and objects change places together; the row heights stay where they are.
    std::swap(FRows[size_t(ARow1)], FRows[size_t(ARow2)]);
    InvalidateRow(ARow1);
    InvalidateRow(ARow2);
}

QString TStringGrid::GetEditText(qint32 ACol, qint32 ARow)
{
    return Cells(ACol, ARow);
}

void TStringGrid::SetEditText(qint32 ACol, qint32 ARow, const QString& Value)
{
    // The cell is stored before the base class calls OnSetEditText, so the handler already reads
    // the new text from the grid.
    SetCells(ACol, ARow, Value);
    TCustomGrid::SetEditText(ACol, ARow, Value);
}

void TStringGrid::DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState)
{
    // The text is drawn before the base class calls OnDrawCell, so a handler paints over it.
    if (DefaultDrawing() && FCanvas) {
        const QString Text = Cells(ACol, ARow);
        if (!Text.isEmpty()) {
            FCanvas->setPen(palette().color((AState & gdSelected) && !(AState & gdFocused)
                                                ? QPalette::HighlightedText : QPalette::Text));
            FCanvas->drawText(ARect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
        }
    }
    TCustomGrid::DrawCell(ACol, ARow, ARect, AState);
}

void TStringGrid::PermuteRows(qint32 First, const std::vector<qint32>& Order)
{
    std::vector<TRow> Moved(Order.size());
    // All rows are taken out before any is put back, because source and target are the same range.
    // A row named twice in Order would arrive empty the second time.
    for (size_t I = 0; I < Order.size(); ++I)
        Moved[I] = std::move(FRows[size_t(Order[I])]);
    std::move(Moved.begin(), Moved.end(), FRows.begin() + First);
    TCustomGrid::PermuteRows(First, Order);
}

void TStringGrid::PermuteRowTexts(qint32 First, const std::vector<qint32>& Order)
{
    std::vector<TGridRowTexts> Moved(Order.size());
    for (size_t I = 0; I < Order.size(); ++I)
        Moved[I] = std::move(FRows[size_t(Order[I])].Texts);
    // Only the texts move; objects and heights stay with their row numbers, unlike in PermuteRows.
    for (size_t I = 0; I < Order.size(); ++I)
        FRows[size_t(First) + I].Texts = std::move(Moved[I]);
    viewport()->update();
}

void TStringGrid::ColumnMoved(qint32 FromIndex, qint32 ToIndex)
{
    // Every row keeps its cells in the new column order; rows without cells have nothing to move.
    for (TRow& Row : FRows) {
        Row.Texts.MoveCell(FromIndex, ToIndex);
        if (Row.Objects) {
            TRowObjects& L = *Row.Objects;
            // A list shorter than the grid is filled up first, so that both indexes exist in it.
            if (L.size() < size_t(ColCount()))
                L.resize(size_t(ColCount()));
            QPointer<QObject> Cell = std::move(L[size_t(FromIndex)]);
            L.erase(L.begin() + FromIndex);
            L.insert(L.begin() + ToIndex, std::move(Cell));
        }
    }
    TCustomGrid::ColumnMoved(FromIndex, ToIndex);
}

void TStringGrid::RowMoved(qint32 FromIndex, qint32 ToIndex)
{
    TRow Row = std::move(FRows[size_t(FromIndex)]);
    FRows.erase(FRows.begin() + FromIndex);
    FRows.insert(FRows.begin() + ToIndex, std::move(Row));
    // The rows are in their new order before the base class tells OnRowMoved, so the handler sees
    // the finished move.
    TCustomGrid::RowMoved(FromIndex, ToIndex);
}

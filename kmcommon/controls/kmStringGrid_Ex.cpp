// TkmStringGridEx: head rows with a plus or minus box that open and close groups of child rows.
#include "kmStringGrid.h"

#include "kmStreamErrors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numeric>

// ---------------------------------------------------------------------------------------------
// TExpandableRows

TExpandableRows::~TExpandableRows()
{
    // Empties the list directly rather than through Clear, so no Repaint reaches the grid while it
    // may itself be going away.
    FItems.clear();
}

void TExpandableRows::Repaint()
{
    if (FGrid)
        FGrid->viewport()->update();
}

// Drops the group entries only. The grid's rows stay as they are, so the child rows of an open
// group become ordinary rows.
void TExpandableRows::Clear()
{
    FItems.clear();
    Repaint();
}

void TExpandableRows::SetItem(qint32 Index, const TExpandableRow& Value)
{
    FItems[Index] = Value;
    Repaint();
}

// Appends without looking for an entry with the same ARow; SetRowExpandable makes that check
// first. Lookups stop at the first match, so a second entry for one row would never be found.
qint32 TExpandableRows::Add(const TExpandableRow& Item)
{
    FItems.append(Item);
    Repaint();
    return qint32(FItems.size() - 1);
}

// Forgets the entry but leaves the head row and its child rows in the grid. To take the child rows
// away as well, call CollapseRow first.
void TExpandableRows::Remove(qint32 Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds"));
    FItems.removeAt(Index);
    Repaint();
}

// Linear search for the entry whose head is ARow. Index is written only on success, so callers
// start it at -1 and must test the result before using it.
bool TExpandableRows::IsRowExpandable(qint32 ARow, qint32& Index) const
{
    if (!FGrid)
        return false;
    for (qint32 I = 0; I < Count(); ++I)
        if (FItems.at(I).ARow == ARow) {
            Index = I;
            return true;
        }
    return false;
}

TExpandableRowStatus TExpandableRows::RowStatus(qint32 ARow) const
{
    qint32 I = -1;
    if (!IsRowExpandable(ARow, I))
        return ersNone;
    return FItems.at(I).IsExpanded ? ersExpanded : ersCollapsed;
}

// Registers a head row without touching the grid's rows. AExpanded states what the grid already
// holds: pass true only if the ACount child rows already stand below ARow, because a later
// CollapseRow will delete that many. A row that is already a head keeps its old entry.
void TExpandableRows::SetRowExpandable(qint32 ARow, qint32 ACount, bool AExpanded)
{
    qint32 I = -1;
    if (!FGrid || IsRowExpandable(ARow, I))
        return;
    Add({ARow, ACount, AExpanded});
}

// Opens a group by inserting its child rows below the head and then moving every later entry down
// by the same number. With heads at rows 2 (three children) and 5, opening row 2 puts the second
// head at row 8. Nothing happens for a row that is no head, is already open or has no children.
void TExpandableRows::ExpandRow(qint32 ARow)
{
    qint32 I = -1;
    if (!FGrid || FItems.isEmpty() || ARow < 0 || ARow >= FGrid->RowCount() || !IsRowExpandable(ARow, I))
        return;
    const qint32 N = FItems.at(I).ChildCount;
    if (FItems.at(I).IsExpanded || N <= 0)
        return;
    for (qint32 K = 1; K <= N; ++K)
        FGrid->InsertRow(ARow + K);
    FItems[I].IsExpanded = true;
    // The entries hold absolute row numbers, so they must follow the inserted rows. The comparison
    // is strict because the opened head itself stays where it is.
    for (TExpandableRow& E : FItems)
        if (E.ARow > ARow)
            E.ARow += N;
    Repaint();
    // Called last, when the new rows exist and the entries are correct again, so a handler can
    // fill rows ARow + 1 to ARow + N.
    if (FGrid->OnExpandRow)
        FGrid->OnExpandRow(FGrid, ARow, N);
}

// Closes a group by deleting its child rows from the grid. Their contents are not kept anywhere
// here, so a later ExpandRow inserts new rows that have to be filled again.
void TExpandableRows::CollapseRow(qint32 ARow)
{
    qint32 I = -1;
    if (!FGrid || FItems.isEmpty() || ARow < 0 || ARow >= FGrid->RowCount() || !IsRowExpandable(ARow, I))
        return;
    const qint32 N = FItems.at(I).ChildCount;
    if (!FItems.at(I).IsExpanded || N <= 0)
        return;
    // The index stays at ARow + 1 because each deletion moves the next child row up into that
    // place.
    for (qint32 K = 0; K < N; ++K)
        FGrid->DeleteRow(ARow + 1);
    for (TExpandableRow& E : FItems)
        if (E.ARow > ARow)
            E.ARow -= N;
    FItems[I].IsExpanded = false;
    Repaint();
    if (FGrid->OnCollapseRow)
        FGrid->OnCollapseRow(FGrid, ARow, N);
}

void TExpandableRows::ExpandAll()
{
    if (!FGrid)
        return;
    // The row number is read afresh for each entry, since opening one group shifts the heads below
    // it. Groups that are already open are passed over by ExpandRow and raise no event.
    for (qint32 I = 0; I < Count(); ++I)
        ExpandRow(FItems.at(I).ARow);
}

void TExpandableRows::CollapseAll()
{
    if (!FGrid)
        return;
    for (qint32 I = 0; I < Count(); ++I)
        CollapseRow(FItems.at(I).ARow);
}

// ---------------------------------------------------------------------------------------------
// TkmStringGridEx

TkmStringGridEx::TkmStringGridEx(QWidget* Parent)
    : TkmStringGrid(Parent), FExpandableRows(std::make_unique<TExpandableRows>(this))
{
}

TkmStringGridEx::~TkmStringGridEx() = default;

QImage TkmStringGridEx::ExpandBitmap(bool Expand)
{
    // A white 9 x 9 square in a black frame with white corners, a horizontal bar, and for the
    // plus also a vertical bar.
    QImage B(9, 9, QImage::Format_RGB32);
    B.fill(Qt::white);
    // Running from 1 to 7 leaves the four corner pixels white, which gives the frame its rounded
    // look.
    for (int I = 1; I < 8; ++I) {
        B.setPixel(I, 0, qRgb(0, 0, 0));
        B.setPixel(I, 8, qRgb(0, 0, 0));
        B.setPixel(0, I, qRgb(0, 0, 0));
        B.setPixel(8, I, qRgb(0, 0, 0));
    }
    for (int I = 2; I <= 6; ++I) {
        B.setPixel(I, 4, qRgb(0, 0, 0));
        if (Expand)
            B.setPixel(4, I, qRgb(0, 0, 0));
    }
    return B;
}

// Runs the base method first, since it sets up the FCellParams that are then adjusted. Only data
// cells of the first non-fixed column change, and only while there is at least one group.
void TkmStringGridEx::GetCellParams(qint32 ACol, qint32 ARow, TGridDrawState& AState, QRect& ARect)
{
    TkmStringGrid::GetCellParams(ACol, ARow, AState, ARect);
    if (FExpandableRows->Count() == 0 || ACol != FixedCols() || ARow < FixedRows())
        return;
    // The offset applies to every data row in the column, head or not, so that all texts line up.
    // ToggleAt centres its hit box in the same 21 pixels, so the two values must change together.
    FCellParams.TextOffset = 21;
    const TExpandableRowStatus S = FExpandableRows->RowStatus(ARow);
    // A closed group shows the plus, an open one the minus.
    if (S != ersNone)
        FCellParams.Bitmap = std::make_unique<QImage>(ExpandBitmap(S == ersCollapsed));
}

// While groups exist, the column that carries the boxes cannot be edited, even on rows that are no
// heads.
bool TkmStringGridEx::CanEditShow()
{
    if (!TkmStringGrid::CanEditShow())
        return false;
    return !(FExpandableRows->Count() > 0 && Col() == FixedCols());
}

// Opens or closes the group under Pos and returns true if the event has been used up. A
// double-click counts anywhere in the head cell, a plain press only with the left button on the 9
// x 9 box itself.
bool TkmStringGridEx::ToggleAt(const QPoint& Pos, bool DoubleClick, Qt::MouseButtons Buttons)
{
    if (FExpandableRows->Count() == 0)
        return false;
    const TGridCoord C = MouseCoord(Pos.x(), Pos.y());
    if (C.X != FixedCols() || C.Y < FixedRows() || FExpandableRows->RowStatus(C.Y) == ersNone)
        return false;
    bool Toggle = DoubleClick;
    if (!Toggle && (Buttons & Qt::LeftButton)) {
        const QRect R = CellRect(C.X, C.Y);
        // Centres the box in the 21 pixels at the cell's left: with R.left() = 100 this is 110.5 -
        // 4.5 = 106, so the box covers 106 to 114 with 6 pixels free on either side. The next line
        // centres it on the cell's height.
        const int L = int(std::nearbyint((2.0 * R.left() + 21) / 2 - 4.5));
        const int T = int(std::nearbyint((R.top() + R.bottom() + 1) / 2.0 - 4.5));
        Toggle = QRect(L, T, 9, 9).contains(Pos);
    }
    if (!Toggle)
        return false;
    // The head becomes the current row before any rows are inserted or deleted, so the current row
    // is not one of the children about to go.
    SetRow(C.Y);
    if (FExpandableRows->RowStatus(C.Y) == ersExpanded)
        FExpandableRows->CollapseRow(C.Y);
    else
        FExpandableRows->ExpandRow(C.Y);
    return true;
}

void TkmStringGridEx::mousePressEvent(QMouseEvent* Event)
{
    if (ToggleAt(Event->position().toPoint(), false, Event->buttons()))
        return;
    TkmStringGrid::mousePressEvent(Event);
}

void TkmStringGridEx::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (ToggleAt(Event->position().toPoint(), true, Event->buttons()))
        return;
    TkmStringGrid::mouseDoubleClickEvent(Event);
}

// Returns true whenever the key belongs to a head row, even if the group is already in the wanted
// state, so that keyPressEvent does not pass it on.
bool TkmStringGridEx::GroupKey(QKeyEvent* Event)
{
    const bool Plus = Event->key() == Qt::Key_Plus;
    if ((!Plus && Event->key() != Qt::Key_Minus) || FExpandableRows->Count() == 0 || EditorMode())
        return false;
    // Shift may be needed to type "+"; with Ctrl or Alt the keys keep their other meanings
    // (Ctrl + numeric-keypad minus lowers the rows).
    if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const TExpandableRowStatus S = FExpandableRows->RowStatus(Row());
    if (S == ersNone)
        return false;
    // On a head row the keys open and close its group and never start the editor.
    if (Plus && S == ersCollapsed)
        FExpandableRows->ExpandRow(Row());
    else if (!Plus && S == ersExpanded)
        FExpandableRows->CollapseRow(Row());
    // Numeric-keypad plus fits the columns as on every row.
    if (Plus && (Event->modifiers() & Qt::KeypadModifier))
        AutoadjustColWidths(-1);
    return true;
}

void TkmStringGridEx::keyPressEvent(QKeyEvent* Event)
{
    if (GroupKey(Event))
        return;
    TkmStringGrid::keyPressEvent(Event);
}

// Tells SortRows which rows begin a block that moves as one. With one fixed row, seven rows in all
// and an open head at row 1 with two children, the result is 1, 4, 5, 6. An empty result means
// there are no groups and each row sorts by itself.
std::vector<qint32> TkmStringGridEx::SortBlockStarts()
{
    if (FExpandableRows->Count() == 0)
        return {};
    // The child rows of an open group follow their head row wherever it sorts to.
    std::vector<bool> Child(static_cast<size_t>(RowCount()), false);
    for (const TExpandableRow& E : FExpandableRows->FItems) {
        if (!E.IsExpanded || E.ARow < FixedRows() || E.ARow >= RowCount())
            continue;
        // Bounded by RowCount as well, because ChildCount comes from the caller and may reach past
        // the last row.
        for (qint32 R = E.ARow + 1; R <= E.ARow + E.ChildCount && R < RowCount(); ++R)
            Child[size_t(R)] = true;
    }
    std::vector<qint32> Starts;
    for (qint32 R = FixedRows(); R < RowCount(); ++R)
        if (!Child[size_t(R)])
            Starts.push_back(R);
    return Starts;
}

void TkmStringGridEx::RowsSorted(const std::vector<qint32>& Order)
{
    // Each group entry follows its head row to the row's new place.
    const qint32 First = FixedRows();
    // Order lists old rows by new position, so it has to be inverted. With one fixed row, Order
    // {3, 1, 2} gives NewRow[3] = 1, NewRow[1] = 2 and NewRow[2] = 3. The iota start leaves fixed
    // rows mapped to themselves.
    std::vector<qint32> NewRow(static_cast<size_t>(RowCount()));
    std::iota(NewRow.begin(), NewRow.end(), 0);
    for (size_t I = 0; I < Order.size(); ++I)
        NewRow[size_t(Order[I])] = First + qint32(I);
    for (TExpandableRow& E : FExpandableRows->FItems)
        if (E.ARow >= 0 && E.ARow < RowCount())
            E.ARow = NewRow[size_t(E.ARow)];
    FExpandableRows->Repaint();
}

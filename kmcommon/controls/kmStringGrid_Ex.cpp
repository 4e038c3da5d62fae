// TkmStringGridEx: head rows with a plus or minus box that open and close groups of child rows.
#include "kmStringGrid.h"

#include "kmStreamErrors.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// TExpandableRows

TExpandableRows::~TExpandableRows()
{
    FItems.clear();
}

void TExpandableRows::Repaint()
{
    if (FGrid)
        FGrid->viewport()->update();
}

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

qint32 TExpandableRows::Add(const TExpandableRow& Item)
{
    FItems.append(Item);
    Repaint();
    return qint32(FItems.size() - 1);
}

void TExpandableRows::Remove(qint32 Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds"));
    FItems.removeAt(Index);
    Repaint();
}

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

void TExpandableRows::SetRowExpandable(qint32 ARow, qint32 ACount, bool AExpanded)
{
    qint32 I = -1;
    if (!FGrid || IsRowExpandable(ARow, I))
        return;
    Add({ARow, ACount, AExpanded});
}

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
    for (TExpandableRow& E : FItems)
        if (E.ARow > ARow)
            E.ARow += N;
    Repaint();
    if (FGrid->OnExpandRow)
        FGrid->OnExpandRow(FGrid, ARow, N);
}

void TExpandableRows::CollapseRow(qint32 ARow)
{
    qint32 I = -1;
    if (!FGrid || FItems.isEmpty() || ARow < 0 || ARow >= FGrid->RowCount() || !IsRowExpandable(ARow, I))
        return;
    const qint32 N = FItems.at(I).ChildCount;
    if (!FItems.at(I).IsExpanded || N <= 0)
        return;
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

void TkmStringGridEx::GetCellParams(qint32 ACol, qint32 ARow, TGridDrawState& AState, QRect& ARect)
{
    TkmStringGrid::GetCellParams(ACol, ARow, AState, ARect);
    if (FExpandableRows->Count() == 0 || ACol != FixedCols() || ARow < FixedRows())
        return;
    FCellParams.TextOffset = 21;
    const TExpandableRowStatus S = FExpandableRows->RowStatus(ARow);
    if (S != ersNone)
        FCellParams.Bitmap = std::make_unique<QImage>(ExpandBitmap(S == ersCollapsed));
}

bool TkmStringGridEx::CanEditShow()
{
    if (!TkmStringGrid::CanEditShow())
        return false;
    return !(FExpandableRows->Count() > 0 && Col() == FixedCols());
}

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
        const int L = int(std::nearbyint((2.0 * R.left() + 21) / 2 - 4.5));
        const int T = int(std::nearbyint((R.top() + R.bottom() + 1) / 2.0 - 4.5));
        Toggle = QRect(L, T, 9, 9).contains(Pos);
    }
    if (!Toggle)
        return false;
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

// TkmStringGrid: cell selection, header presses, column sizing from data rows, double-clicks,
// the row-height zoom and the keyboard shortcuts.
#include "kmStringGrid.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

// Lets the base grid decide, then repaints the header cells that highlight the selection, for both
// the old and the new position. A refused move falls back to the old cell, so the highlight stays
// there. DoSelectionChange runs on every accepted call, even for the cell that is already current,
// and DeleteRow relies on this when another row's contents move under the selection.
bool TkmStringGrid::SelectCell(qint32 ACol, qint32 ARow)
{
    const qint32 OldCol = Col();
    const qint32 OldRow = Row();
    const bool Result = TStringGrid::SelectCell(ACol, ARow);
    if (!Result && ACol == OldCol && ARow == OldRow)
        return Result;
    const qint32 NewCol = Result ? ACol : OldCol;
    const qint32 NewRow = Result ? ARow : OldRow;
    if (FExtraOptions & egoFixedColShowSelected) {
        for (qint32 R = 0; R < FixedRows(); ++R) {
            InvalidateCell(OldCol, R);
            InvalidateCell(NewCol, R);
        }
    }
    if (FExtraOptions & egoFixedRowShowSelected) {
        for (qint32 C = 0; C <= OldCol && C < FixedCols(); ++C)
            InvalidateCell(C, OldRow);
        for (qint32 C = 0; C <= NewCol && C < FixedCols(); ++C)
            InvalidateCell(C, NewRow);
    }
    // The paste block is dropped only when the cell really changes; selecting the current cell
    // again keeps it.
    if (Result && (ACol != OldCol || ARow != OldRow))
        ClearPasteBlock();
    if (Result)
        DoSelectionChange();
    return Result;
}

// ---------------------------------------------------------------------------------------------
// Header presses

void TkmStringGrid::TrackHeaderPress(int X, int Y)
{
    // The header cell looks pressed only while the pointer is over the very cell where the press
    // began. Leaving it releases the look, coming back restores it, and the cell is repainted only
    // when the state flips.
    bool Pressed = false;
    if (FPressedCell.X >= 0 && viewport()->rect().contains(X, Y)) {
        const TGridCoord C = MouseCoord(X, Y);
        Pressed = C == FPressedCell && C.Y < FixedRows();
    }
    if (Pressed != FCellPressed) {
        FCellPressed = Pressed;
        InvalidateCell(FPressedCell.X, FPressedCell.Y);
    }
}

void TkmStringGrid::StopHeaderTracking()
{
    // A point outside the viewport can never match the pressed cell, so this releases the pressed
    // look whatever the pointer's real position.
    TrackHeaderPress(-1, -1);
    FTracking = false;
    // While a column or row is being sized or moved, the mouse grab is left alone, since that
    // operation still needs the moves and the release.
    if (FGridState != gsColSizing && FGridState != gsRowSizing && FGridState != gsColMoving &&
        FGridState != gsRowMoving)
        viewport()->releaseMouse();
    FCellPressed = false;
    InvalidateCell(FPressedCell.X, FPressedCell.Y);
}

// Lets a column be sized from its edges in the data rows too. Away from such an edge, in the
// header rows, or with both sizing options off, the base grid decides.
void TkmStringGrid::CalcSizingState(int X, int Y, TGridState& State, qint32& Index, qint32& SizingPos,
                                    qint32& SizingOfs, TGridSizingInfo& FixedInfo)
{
    const TGridCoord C = MouseCoord(X, Y);
    const QRect R = C.X >= 0 ? CellRect(C.X, C.Y) : QRect();
    // Near means at most 2 pixels from either edge. QRect::right() is the last pixel inside the
    // cell, hence the + 1 to reach the edge itself.
    const bool NearEdge = !R.isEmpty() && C.Y >= FixedRows() &&
                          (std::abs(X - R.left()) < 3 || std::abs(X - (R.right() + 1)) < 3);
    if (!NearEdge || !(Options() & (goRowSizing | goColSizing))) {
        TStringGrid::CalcSizingState(X, Y, State, Index, SizingPos, SizingOfs, FixedInfo);
        return;
    }
    // From here on the answer is either column sizing or nothing, so the normal state is set first
    // and stands on each early return. Row sizing is not offered at these edges.
    State = gsNormal;
    Index = -1;
    FixedInfo.GridExtent = viewport()->width();
    if (!(Options() & goColSizing))
        return;
    // In a right-to-left grid X is mirrored, so the search below can add up column widths from the
    // left in both layouts.
    const int MX = UseRightToLeftAlignment() ? viewport()->width() - 1 - X : X;
    int FW = 0;
    for (qint32 I = 0; I < FixedCols(); ++I)
        FW += ColWidths(I) + GridLineWidth();
    if (MX < FW)
        return;
    const int L = GridLineWidth();
    int W = L, E = 0;
    // Thin grid lines are hard to hit, so the hit zone is widened to 7 pixels around the edge.
    // With a 1-pixel line E is 3, and an edge at B = 100 is caught from 97 to 104.
    if (L < 7) {
        W = 7;
        E = (7 - L) / 2;
    }
    int B = FW;
    for (qint32 I = LeftCol(); I < ColCount(); ++I) {
        B += ColWidths(I);
        // A column whose right edge lies outside the viewport cannot be sized here, and neither
        // can those after it.
        if (B > viewport()->width())
            break;
        if (MX >= B - E && MX <= B - E + W) {
            State = gsColSizing;
            Index = I;
            SizingPos = B;
            // The distance from pointer to edge. mouseMoveEvent adds it back, so the sizing line
            // starts on the edge and does not jump to the pointer.
            SizingOfs = B - MX;
            return;
        }
        B += L;
    }
}

void TkmStringGrid::mousePressEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    // Focus is not pulled away from the cell editor if the editor already has it.
    if (!hasFocus() && !(GridEdit() && GridEdit()->hasFocus()))
        setFocus();
    TGridState State;
    qint32 Index, Pos = 0, Ofs = 0;
    TGridSizingInfo Info;
    // Tested before the header press, so that a press on a column border starts sizing and is not
    // taken for a click on the header cell.
    CalcSizingState(Pt.x(), Pt.y(), State, Index, Pos, Ofs, Info);
    if (State != gsNormal) {
        GridMouseDown(Event);
        if (FSelfSizingAndMoving && FGridState == gsColSizing) {
            FSizingIndex = Index;
            // SizingPos was computed in mirrored coordinates for right-to-left grids; this turns
            // it back into a viewport x, which is what mouseMoveEvent stores as well.
            FSizingPos = UseRightToLeftAlignment() ? viewport()->width() - Pos : Pos;
            FSizingOfs = Ofs;
            viewport()->update();
        }
        return;
    }
    const TGridCoord C = MouseCoord(Pt.x(), Pt.y());
    // With goFixedRowClick a left press on a header cell is tracked here and kept from the base
    // grid. Whether it becomes a click or a column move is decided later, by mouseReleaseEvent or
    // mouseMoveEvent.
    if (C.Y >= 0 && C.Y < FixedRows() && C.X >= 0 && (Options() & goFixedRowClick) &&
        Event->button() == Qt::LeftButton) {
        bool Allow = true;
        AllowHeaderPress(C.X, C.Y, Allow);
        viewport()->grabMouse();
        FTracking = true;
        FPressedCell = C;
        FOldX = Pt.x();
        FOldY = Pt.y();
        TrackHeaderPress(Pt.x(), Pt.y());
        return;
    }
    GridMouseDown(Event);
    if (FSelfSizingAndMoving && FGridState == gsColMoving) {
        FMoveIndex = FMovePos = C.X;
        viewport()->update();
    }
}

void TkmStringGrid::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (FTracking) {
        TrackHeaderPress(Pt.x(), Pt.y());
        const TGridCoord C = MouseCoord(Pt.x(), Pt.y());
        // More than 3 pixels of sideways travel inside the pressed cell turns the press into a
        // column move: pressed at x = 50, the move begins at 54. Tracking stops first, so the
        // later release is not taken as a header click.
        if (FOldX != 0 && std::abs(Pt.x() - FOldX) > 3 && C == FPressedCell && FGridState == gsNormal &&
            (Options() & goColMoving) && C.Y == FPressedCell.Y) {
            FOldX = 0;
            StopHeaderTracking();
            if (Pt.y() > 0) {
                // The base grid has not seen the press, so one is made up for it at the current
                // position. The left button is named outright because a move event carries no
                // button of its own.
                QMouseEvent Down(QEvent::MouseButtonPress, Event->position(), Event->globalPosition(),
                                 Qt::LeftButton, Qt::LeftButton, Event->modifiers());
                GridMouseDown(&Down);
                if (FSelfSizingAndMoving && FGridState == gsColMoving) {
                    FMoveIndex = FMovePos = C.X;
                    viewport()->update();
                }
            }
        }
        return;
    }
    if (FSelfSizingAndMoving) {
        if (FGridState == gsColSizing || FGridState == gsRowSizing) {
            FSizingPos = (FGridState == gsRowSizing ? Pt.y() : Pt.x()) + FSizingOfs;
            viewport()->update();
        } else if (FGridState == gsColMoving) {
            const TGridCoord C = MouseCoord(Pt.x(), Pt.y());
            // Over fixed columns or outside the cells the drop position keeps its last value,
            // since a column can only be dropped among the non-fixed ones.
            if (C.X >= FixedCols()) {
                // The button may have been released where no release event arrived; the move is
                // then abandoned.
                if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
                    FGridState = gsNormal;
                    FMoveIndex = -1;
                    viewport()->update();
                } else if (C.X != FMovePos) {
                    FMovePos = C.X;
                    if (FMoveIndex == -1)
                        FMoveIndex = C.X;
                    viewport()->update();
                }
            }
        }
    }
    GridMouseMove(Event);
}

void TkmStringGrid::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (FTracking) {
        const TGridCoord C = MouseCoord(Pt.x(), Pt.y());
        // A click counts only if the button is released over the same header cell where it was
        // pressed.
        const bool Click = viewport()->rect().contains(Pt) && C == FPressedCell && C.Y < FixedRows();
        // Copied because FPressedCell is reset before the click is reported. The reset has to wait
        // until StopHeaderTracking is done, which still repaints that cell.
        const TGridCoord Pressed = FPressedCell;
        StopHeaderTracking();
        FPressedCell = {-1, -1};
        // Comes last, when tracking has ended and the mouse is released, since a click may run a
        // handler or start a whole sort.
        if (Click)
            FixedCellClick(Pressed.X, Pressed.Y);
        return;
    }
    // Read before GridMouseUp, which may end the operation and change FGridState; the repaint
    // below needs to know what was going on.
    const TGridState Was = FGridState;
    const TGridCoord C = MouseCoord(Pt.x(), Pt.y());
    // The press was handled above: the base grid must not raise a second click.
    const bool Suppress = (Options() & goFixedRowClick) && C.Y >= 0 && C.Y < FixedRows();
    if (Suppress)
        SetOptions(Options() & ~goFixedRowClick);
    // The option is switched off only for the length of this call, so it has to be restored on an
    // exception too.
    try {
        GridMouseUp(Event);
    } catch (...) {
        if (Suppress)
            SetOptions(Options() | goFixedRowClick);
        throw;
    }
    if (Suppress)
        SetOptions(Options() | goFixedRowClick);
    if (FSelfSizingAndMoving && (Was != gsNormal && Was != gsSelecting)) {
        if (Was == gsColMoving)
            FMoveIndex = -1;
        viewport()->update();
    }
}

// A left double-click near a header cell's side edge fits a column to its contents, with Ctrl all
// non-fixed columns. Anywhere else it goes on to DblClick.
void TkmStringGrid::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint Pt = Event->position().toPoint();
    if (isEnabled() && (FExtraOptions & egoColAutosizing) && FixedRows() > 0) {
        TGridCoord C = MouseCoord(Pt.x(), Pt.y());
        // Just beyond the last column there is no cell under the pointer, so the point 4 pixels to
        // the left is tried. This makes the last column's right edge reachable from both sides.
        if (C.X < 0 && Pt.x() > 4 && Pt.y() > 0)
            C = MouseCoord(Pt.x() - 4, Pt.y());
        if (C.X >= FixedCols() && C.Y >= 0 && C.Y < FixedRows()) {
            const QRect R = CellRect(C.X, C.Y);
            qint32 Fit = -2;
            // For a cell covering x = 100 to 149, 146 and above fits this column, and 104 and
            // below fits the one before it. The first non-fixed column has no left neighbour to
            // fit.
            if (Pt.x() >= R.right() + 1 - 4)
                Fit = C.X;
            else if (Pt.x() <= R.left() + 4 && C.X > FixedCols())
                Fit = C.X - 1;
            if (Fit != -2) {
                AutoadjustColWidths((Event->modifiers() & Qt::ControlModifier) ? -1 : Fit);
                return;
            }
        }
    }
    DblClick();
}

// ---------------------------------------------------------------------------------------------
// Wheel and keys

void TkmStringGrid::wheelEvent(QWheelEvent* Event)
{
    if (!isEnabled()) {
        Event->ignore();
        return;
    }
    if ((FExtraOptions & egoIntelliChangeRowHeights) &&
        (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
        // Some platforms report a wheel turned with Shift held as horizontal, so x is used when y
        // is zero.
        const int D = Event->angleDelta().y() != 0 ? Event->angleDelta().y() : Event->angleDelta().x();
        if (D < 0)
            ChangeRowHeightsMultiplier(true);
        else if (D > 0)
            ChangeRowHeightsMultiplier(false);
        Event->accept();
        return;
    }
    TStringGrid::wheelEvent(Event);
}

void TkmStringGrid::keyPressEvent(QKeyEvent* Event)
{
    // The keypad flag is taken out, so that the arrows on the numeric keypad match the plain Shift
    // test below.
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    const bool Keypad = Event->modifiers() & Qt::KeypadModifier;
    // Shift with Left or Right changes the current column's width by one pixel, down to 2 and up
    // to 2 less than the viewport's width. The event ends here even at a limit, so these keys
    // never extend the selection.
    if (Mods == Qt::ShiftModifier && (Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Right)) {
        const qint32 W = ColWidths(Col());
        if (Event->key() == Qt::Key_Left) {
            if (W >= 3)
                SetColWidths(Col(), W - 1);
        } else if (W < viewport()->width() - 2) {
            SetColWidths(Col(), W + 1);
        }
        return;
    }
    // The base grid handles the key first; the shortcuts below then act on the state it leaves.
    // Copy, cut and paste do nothing while the editor is open.
    TStringGrid::keyPressEvent(Event);
    const bool Ctrl = Mods & Qt::ControlModifier;
    if (Ctrl && Event->key() == Qt::Key_C && !EditorMode()) {
        const TGridRect S = Selection();
        CopyRectToClipboard(S.Left, S.Top, S.Right, S.Bottom, false, false);
    } else if (Ctrl && Event->key() == Qt::Key_V && !EditorMode() && !FReadOnly) {
        if (CanPaste()) {
            qint32 C = 0, R = 0;
            PasteRectFromClipboard(C, R);
        }
    } else if (Ctrl && Event->key() == Qt::Key_X && !EditorMode() && !FReadOnly) {
        const TGridRect S = Selection();
        CutRectToClipboard(S.Left, S.Top, S.Right, S.Bottom, false, false);
    } else if (Keypad && Event->key() == Qt::Key_Plus) {
        AutoadjustColWidths(-1);
    } else if (Keypad && Ctrl && Event->key() == Qt::Key_Minus &&
               (FExtraOptions & egoIntelliChangeRowHeights) && !EditorMode()) {
        ChangeRowHeightsMultiplier(false);
    }
}

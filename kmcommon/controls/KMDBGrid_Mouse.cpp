// TKMDBGrid and the mouse: title cells that press like buttons (a release over the pressed title
// sorts, a drag of more than 3 pixels turns the press into a column move), the corner button,
// Boolean check boxes, double-clicks on title borders that size columns to their contents, the
// wheel that moves the current record (Shift+wheel zooms), middle-button panning with its timer,
// cursors and origin mark, and the dotted lines the grid draws itself while columns are sized or
// moved.
#include "KMDBGrid.h"

#include "KMTblUtils.h"
#include "Prompt.h"
#include "kmHint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Milliseconds between two panning steps, so PanStep runs about 25 times a second while a pan
// lasts.
constexpr int PanPeriodMs = 40;

// The types that AutosizeColumns measures as full text only when the grid shows memo text;
// otherwise it measures a short placeholder.
bool IsMemoKind(TFieldType T)
{
    return T == ftMemo || T == ftOraClob || T == ftWideMemo;
}

// An error of a mouse action, shown as the platform shows errors that reach its event loop.
void ShowActionError(const std::exception& E)
{
    ShowPrompt(QString::fromUtf8(E.what()), MB_OK, 16);
}

// A filled arrow head of the pan pictures: Dir is the unit vector it points to, Tip its point.
void ArrowHead(QPainter& P, QPointF Tip, QPointF Dir, double Size)
{
    // Side is Dir turned by a quarter circle, so the two rear corners lie Size behind the tip and
    // 0.8 of Size to either side. With Tip (16, 2), Dir (0, -1) and Size 4 they are (19.2, 6) and
    // (12.8, 6).
    const QPointF Side(-Dir.y(), Dir.x());
    QPainterPath Path;
    Path.moveTo(Tip);
    Path.lineTo(Tip - Dir * Size + Side * Size * 0.8);
    Path.lineTo(Tip - Dir * Size - Side * Size * 0.8);
    Path.closeSubpath();
    // The fill takes the colour of the pen, not of the brush, so callers must set the pen first; a
    // white brush has no effect on the head.
    P.fillPath(Path, P.pen().color());
}

} // namespace

// ---- properties

// ---- focus, title tracking

bool TKMDBGrid::AcquireFocus()
{
    // A grid that cannot take the focus now answers true, so the mouse action goes on without it.
    // False means that the focus was asked for but did not arrive, and the callers then drop the
    // event.
    const bool CanFocus = isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus && window()->isActiveWindow();
    if (!CanFocus)
        return true;
    // The in-place editor counts as the grid itself; without that, a click during editing would
    // pull the focus out of the editor.
    const auto Has = [this] { return hasFocus() || (InplaceEditor() && InplaceEditor()->hasFocus()); };
    if (!Has())
        setFocus(Qt::MouseFocusReason);
    return Has();
}

// Works out anew whether the pressed title should look pressed: the point must be inside the
// viewport and over the very cell where the press began. The cell is repainted only when the
// answer changes, so this can run on each mouse move.
void TKMDBGrid::UpdateTitlePressed(int X, int Y)
{
    bool Pressed = false;
    if (FTracking && viewport()->rect().contains(X, Y))
        Pressed = MouseCoord(X, Y) == FPressedCell && FPressedCell.Y < TitleOffset();
    if (Pressed != FCellPressed) {
        FCellPressed = Pressed;
        InvalidateCell(FPressedCell.X, FPressedCell.Y);
    }
}

void TKMDBGrid::StopTitleTracking()
{
    if (!FTracking)
        return;
    // The point (-1, -1) lies outside the viewport, so this call clears the pressed look wherever
    // the pointer is.
    UpdateTitlePressed(-1, -1);
    FTracking = false;
    const TGridState S = GridState();
    // During a sizing or move the mouse belongs to that operation, so the grab is given up only in
    // the other states.
    if (S != gsColSizing && S != gsRowSizing && S != gsColMoving && S != gsRowMoving)
        viewport()->releaseMouse();
    FCellPressed = false;
    InvalidateCell(FPressedCell.X, FPressedCell.Y);
    viewport()->update();
}

// An open calendar uses up the cancel: it is hidden and tracking, panning and sizing are left
// alone. Without one, all three end here.
void TKMDBGrid::CancelMode()
{
    if (FCalendar && FCalendar->isVisible()) {
        FCalendar->hide();
        return;
    }
    StopTitleTracking();
    if (wheelpan)
        StopPanning();
    // The platform drops a sizing or move that the window can no longer follow.
    if (GridState() != gsNormal) {
        SetGridState(gsNormal);
        // With the index at -1 paintEvent draws no moving line, even if FMovePos still holds a
        // column.
        FMoveIndex = -1;
        viewport()->update();
    }
}

// A 13 by 13 square in the middle of the cell: a cell with left edge 100 and width 40 gives a left
// edge of (100 + 100 + 40) / 2 - 6 = 114. A cell without a rectangle gives an empty one, which
// contains no point, so hit tests on it fail.
QRect TKMDBGrid::BoolCheckBox(qint32 ACol, qint32 ARow) const
{
    const QRect R = CellRect(ACol, ARow);
    if (R.isEmpty())
        return {};
    const int Left = (R.left() + R.left() + R.width()) / 2 - 6;
    const int Top = (R.top() + R.top() + R.height()) / 2 - 6;
    return {Left, Top, 13, 13};
}

// ---- press, move, release

void TKMDBGrid::mousePressEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    const Qt::MouseButton Button = Event->button();
    try {
        HideHintWindow();
        // Any button ends panning; the middle one starts it.
        if (wheelpan)
            StopPanning();
        else if (Button == Qt::MiddleButton && FIntelliPan != ipNone && RowCount() > FixedRows() &&
                 DataLink()->Active())
            StartPanning(Pt);

        if (!AcquireFocus())
            return;
        if (FCalendar && FCalendar->isVisible())
            FCalendar->hide();

        // Borders of the title row: the platform sizes the column.
        TGridState Sizing;
        qint32 Index, Pos = 0, Ofs = 0;
        TGridSizingInfo Info;
        // Asks first whether the point lies on a sizing border, because such a press must not
        // count as a click on the title or cell beneath it.
        CalcSizingState(Pt.x(), Pt.y(), Sizing, Index, Pos, Ofs, Info);
        if (Sizing != gsNormal) {
            // The platform handles the press first; only the state it leaves behind tells whether
            // a sizing really began.
            TDBGrid::mousePressEvent(Event);
            if (FSelfSizingAndMoving && GridState() == gsColSizing) {
                FSizingIndex = Index;
                // Right to left, Pos is measured from the other side, so it is mirrored into a
                // viewport coordinate, which DrawSizingLine uses as it is.
                FSizingPos = UseRightToLeftAlignment() ? viewport()->width() - Pos : Pos;
                FSizingOfs = Ofs;
                viewport()->update();
                return;
            }
            if (GridState() == gsNormal || (FSelfSizingAndMoving && GridState() == gsRowSizing))
                FireRowSelectionChanged();
            // Border presses end here, before title tracking, cell selection and OnMouseDown.
            return;
        }

        const TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
        if (Cell.X < 0 || Cell.Y < 0)
            return;
        // With the corner button off, presses in the indicator column skip this block and go on to
        // the platform's handling below.
        if (DataLink()->Active() && (Cell.X >= IndicatorOffset() || FEnableCornerButton)) {
            if (Cell.Y < TitleOffset()) {
                if ((Options() & dgTitleClick) && Button == Qt::LeftButton) {
                    bool Allowed = false;
                    CanClickTitle(Cell.X, Cell.Y, Allowed);
                    // The corner counts as a button of its own and needs no consent from
                    // CanClickTitle.
                    const bool Corner = Cell.X == 0 && Cell.Y == 0 && IndicatorOffset() && FEnableCornerButton;
                    if (Allowed || Corner) {
                        // The grab keeps moves and the release coming while the pointer is off the
                        // grid, so the tracking can be ended there too.
                        viewport()->grabMouse();
                        FTracking = true;
                        FPressedCell = Cell;
                        // Start of the drag measurement in mouseMoveEvent, which sets FOldX to 0
                        // once the press has become a column move.
                        FOldX = Pt.x();
                        FOldY = Pt.y();
                        UpdateTitlePressed(Pt.x(), Pt.y());
                        return;
                    }
                }
                TDBGrid::mousePressEvent(Event);
                if (FSelfSizingAndMoving && GridState() == gsColMoving) {
                    // Origin and target start as the same column; later moves change only the
                    // target.
                    FMoveIndex = FMovePos = Cell.X;
                    viewport()->update();
                }
                return;
            }
            // A press inside the check box of the current Boolean cell toggles it on release.
            const TColumn* C = GetColumnAt(Cell.X);
            const TField* F = C ? C->Field() : nullptr;
            // This is tested before the platform moves the current cell, so a click on another
            // cell only selects it and a second click is needed to toggle. The column must be
            // wider than the 13 pixels of the box.
            FBoolClicked = F && F->DataType() == ftBoolean && FDrawBool && Cell.X == Col() && Cell.Y == Row() &&
                           C->Width() > 13 && CanModifySelected() && BoolCheckBox(Cell.X, Cell.Y).contains(Pt);
        }

        if (DataLink()->Active() && (Options() & dgMultiSelect) && (Event->modifiers() & Qt::ShiftModifier) &&
            Button == Qt::LeftButton && Cell.Y >= TitleOffset() && Cell.Y != Row()) {
            // Shift+click marks the records from the current one to the clicked one.
            SelectRows(Cell.Y - Row(), false);
        } else {
            TDBGrid::mousePressEvent(Event);
        }

        const TDataSet* DS = DataLink()->DataSet();
        if (DataLink()->Active() && Button == Qt::LeftButton && Cell.X >= FixedCols() && Cell.Y >= FixedRows() &&
            !(Options() & (dgMultiSelect | dgAlwaysShowEditor)) && DS && DS->State() != dsEdit &&
            DS->State() != dsInsert) {
            // Begins a new selection of one cell at the current cell, which the press above may
            // just have changed; mouseMoveEvent then extends it. This applies only without
            // multi-select and a permanent editor, and not while a record is edited or inserted.
            ClearCellSelection();
            ExtendCellSelection(Col(), Row());
        }
        if (OnMouseDown)
            OnMouseDown(this, Button, Event->modifiers(), Pt.x(), Pt.y());
        FireRowSelectionChanged();
    } catch (const std::exception& E) {
        ShowActionError(E);
    }
}

void TKMDBGrid::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (FHintWindow && FHintWindow->isVisible() && !FHintRect.contains(Pt))
        HideHintWindow();
    // Only the position is noted here; the scrolling is done by PanStep on the timer, so it goes
    // on while the pointer rests.
    if (wheelpan)
        FPanPointer = Pt;
    try {
        if (FTracking) {
            UpdateTitlePressed(Pt.x(), Pt.y());
            const TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
            // The corner above the indicator is no data column, so dragging it must not start a
            // column move.
            const bool IndicatorCorner = FPressedCell.X == 0 && FPressedCell.Y == 0 && IndicatorOffset();
            // More than 3 pixels sideways turns the press into a drag: from 100, a pointer at 103
            // is still a click and one at 104 is not. The pointer must still be over the pressed
            // title.
            if (FOldX != 0 && std::abs(Pt.x() - FOldX) > 3 && Cell == FPressedCell && GridState() == gsNormal &&
                (Options() & dgColumnResize) && !IndicatorCorner) {
                // The press becomes the platform's column move.
                FOldX = 0;
                // Tracking has to end before the press is replayed: this frees the mouse for the
                // column move, and the later release no longer counts as a title click.
                StopTitleTracking();
                if (Pt.y() > 0) {
                    QMouseEvent Down(QEvent::MouseButtonPress, Event->position(), Event->globalPosition(),
                                     Qt::LeftButton, Qt::LeftButton, Event->modifiers());
                    // The platform took no part in the original press, so it gets a made-up left
                    // press at the present position from which to start its move.
                    GridMouseDown(&Down);
                    if (FSelfSizingAndMoving && GridState() == gsColMoving) {
                        FMoveIndex = FMovePos = Cell.X;
                        viewport()->update();
                    }
                }
            }
            // While a title is tracked, neither the platform nor OnMouseMove gets the move.
            return;
        }
        if (FSelfSizingAndMoving) {
            if (GridState() == gsColSizing || GridState() == gsRowSizing) {
                // Adding the offset found at the press keeps the line at the same distance from
                // the pointer, so it does not jump when the drag starts; right to left the offset
                // is subtracted.
                if (GridState() == gsRowSizing)
                    FSizingPos = Pt.y() + FSizingOfs;
                else
                    FSizingPos = UseRightToLeftAlignment() ? Pt.x() - FSizingOfs : Pt.x() + FSizingOfs;
                viewport()->update();
            } else if (GridState() == gsColMoving) {
                const TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
                if (Cell.X >= FixedCols()) {
                    // The left button is already up although the move has not ended, so the
                    // release was missed and the move is dropped.
                    if (!(Event->buttons() & Qt::LeftButton)) {
                        SetGridState(gsNormal);
                        viewport()->update();
                    } else if (Cell.X != FMovePos) {
                        FMovePos = Cell.X;
                        if (FMoveIndex == -1)
                            FMoveIndex = Cell.X;
                        viewport()->update();
                    }
                }
            }
        }
        TDBGrid::mouseMoveEvent(Event);
        // Extends the selection only after the platform has dealt with the move; points outside
        // the cells give negative coordinates and leave the selection as it is.
        if (FCellSelecting && FCellSelection.Left >= 0 && (Event->buttons() & Qt::LeftButton)) {
            const TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
            if (Cell.X >= 0 && Cell.Y >= 0)
                ExtendCellSelection(Cell.X, Cell.Y);
        }
        if (OnMouseMove)
            OnMouseMove(this, Event->modifiers(), Pt.x(), Pt.y());
    } catch (const std::exception& E) {
        ShowActionError(E);
    }
}

void TKMDBGrid::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    const Qt::MouseButton Button = Event->button();
    try {
        if (Button == Qt::RightButton) {
            TDBGrid::mouseReleaseEvent(Event);
            if (OnMouseUp)
                OnMouseUp(this, Button, Event->modifiers(), Pt.x(), Pt.y());
            return;
        }
        // Kept so that the field selected before the release can be selected again below, should
        // the handling of the release change it.
        TField* Remembered = SelectedField();
        FCellSelecting = false;
        if (FTracking) {
            // A release anywhere but over the pressed title cancels the click, as with an ordinary
            // button.
            const bool Click = viewport()->rect().contains(Pt) && MouseCoord(Pt.x(), Pt.y()) == FPressedCell;
            const TGridCoord Pressed = FPressedCell;
            StopTitleTracking();
            if (Click) {
                // The corner button works without an open data set; a title click needs an active
                // one.
                if (Pressed.X == 0 && Pressed.Y == 0 && IndicatorOffset() && FEnableCornerButton) {
                    CornerButtonClick();
                } else if (DataLink()->Active()) {
                    if (TColumn* C = GetColumnAt(Pressed.X))
                        TitleClick(C);
                }
            }
            return;
        }
        // The state is read before the platform handles the release, because that handling may
        // reset it.
        const TGridState Was = GridState();
        if (FSelfSizingAndMoving && Was != gsNormal && Was != gsSelecting) {
            if (Was == gsColMoving || Was == gsRowMoving)
                FMoveIndex = -1;
            // Repaints the viewport so that the dotted line of the finished sizing or move
            // disappears.
            viewport()->update();
        }
        {
            // The grid's own title click above replaces the platform's.
            const bool HadTitleClick = FOptions & dgTitleClick;
            FOptions &= ~dgTitleClick;
            // The guard puts the option back even when the platform's handler throws; otherwise
            // the titles would stay unclickable after one error.
            const auto Restore = qScopeGuard([&] {
                if (HadTitleClick)
                    FOptions |= dgTitleClick;
            });
            TDBGrid::mouseReleaseEvent(Event);
        }
        // Second half of the toggle: the press armed it, and the release must fall into the box of
        // the current cell as well.
        if (FBoolClicked && DataLink()->Active() && MouseCoord(Pt.x(), Pt.y()) == TGridCoord{Col(), Row()} &&
            BoolCheckBox(Col(), Row()).contains(Pt)) {
            const TColumn* C = GetColumnAt(Col());
            if (C && C->Width() > 13)
                ToggleBoolean();
        }
        FBoolClicked = false;
        if (Remembered && Remembered != SelectedField())
            SetSelectedField(Remembered);
        if (OnMouseUp)
            OnMouseUp(this, Button, Event->modifiers(), Pt.x(), Pt.y());
    } catch (const std::exception& E) {
        // Disarms the toggle after an error too, so that the next release does not act on an old
        // press.
        FBoolClicked = false;
        ShowActionError(E);
    }
}

void TKMDBGrid::mouseDoubleClickEvent(QMouseEvent* Event)
{
    const QPoint Pt = Event->position().toPoint();
    try {
        if (!AcquireFocus())
            return;
        if (FCalendar && FCalendar->isVisible())
            FCalendar->hide();
        if (Event->button() != Qt::LeftButton)
            return;
        TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
        // On the grid line itself: the cell left of it.
        if (Cell.X < 0 && Pt.x() > 4 && Pt.y() >= 0)
            Cell = MouseCoord(Pt.x() - 4, Pt.y());
        // Only borders between data columns count; the indicator column is not sized to contents.
        if ((FExtraOptions & egoColAutosizing) && (Options() & dgTitles) && Cell.Y == 0 &&
            Cell.X >= IndicatorOffset()) {
            const QRect R = CellRect(Cell.X, Cell.Y);
            qint32 Fit = -1;
            // The last 4 pixels of a title belong to its own column, the first few to the column
            // before it. For a title at 100 that is 80 wide, 176 and beyond fits this column and
            // 104 or less fits the previous one.
            if (Pt.x() >= R.left() + R.width() - 4)
                Fit = Cell.X;
            else if (Pt.x() <= R.left() + 4 && Cell.X - 1 >= IndicatorOffset())
                Fit = Cell.X - 1;
            if (Fit >= 0) {
                // With Ctrl held, a null column asks for all columns to be fitted.
                if (Event->modifiers() & Qt::ControlModifier)
                    AutosizeColumns(nullptr);
                else if (TColumn* C = GetColumnAt(Fit))
                    AutosizeColumns(C);
                return;
            }
        }
        // Double-clicks on the title row do not raise DblClick, whether or not they sized a
        // column.
        if (Cell.Y >= TitleOffset())
            DblClick();
    } catch (const std::exception& E) {
        ShowActionError(E);
    }
}

// ---- autosizing and the width keys

void TKMDBGrid::AutosizeColumns(TColumn* Column)
{
    // The handler can refuse the sizing by clearing Enable; its column is null when all columns
    // are meant.
    bool Enable = true;
    if (OnAutosizeColumn)
        OnAutosizeColumn(this, Column, Enable);
    if (!Enable)
        return;
    std::vector<TColumn*> Cols;
    if (Column)
        Cols.push_back(Column);
    else
        for (int I = 0; I < Columns().Count(); ++I)
            Cols.push_back(Columns()[I]);
    std::vector<int> Widths(Cols.size(), 0);
    if (Options() & dgTitles)
        for (size_t I = 0; I < Cols.size(); ++I)
            Widths[I] = QFontMetrics(Cols[I]->Title().Font()).horizontalAdvance(Cols[I]->Title().Caption());

    // The text a value shows, as the grid writes it; "???" when it cannot be read.
    const auto CellText = [this](const TField* F) -> QString {
        try {
            const TFieldType T = F->DataType();
            if (IsMemoKind(T)) {
                if (FRowHeightsMultiplier > 0 || FShowMemo)
                    return F->AsString();
                // What counts is the text on screen, so a hidden memo is as wide as its
                // placeholder, however long its contents are.
                return F->IsNull() ? QString() : QStringLiteral("(MEMO)");
            }
            if (T == ftBytes && (FRowHeightsMultiplier > 0 || FShowBytes))
                return BytesToHexStr(F->AsBytes());
            if (IsBlobFieldType(T))
                return F->IsNull() ? QString() : T == ftGraphic ? QStringLiteral("(GRAPHIC)") : QStringLiteral("(BLOB)");
            return F->AsString();
        } catch (...) {
            return QStringLiteral("???");
        }
    };

    TDataSet* DS = DataLink()->DataSet();
    if (DataLink()->Active() && DS && !DS->IsEmpty()) {
        // The scan walks through the whole data set, so linked controls are switched off to keep
        // them from following each record.
        DS->DisableControls();
        SaveBookmark();
        const auto Restore = qScopeGuard([&] {
            // The position is restored while the controls are still off, so they see only the
            // final record. As a guard this also runs when reading fails midway.
            RestoreBookmark();
            DS->EnableControls();
        });
        // The metrics of each column's font are made once instead of for each record.
        std::vector<QFontMetrics> Metrics;
        Metrics.reserve(Cols.size());
        for (const TColumn* C : Cols)
            Metrics.emplace_back(C->Font());
        DS->First();
        while (!DS->Eof()) {
            for (size_t I = 0; I < Cols.size(); ++I) {
                const TField* F = Cols[I]->Field();
                if (!F)
                    continue;
                // Each record is read for each column, so the time taken grows with records times
                // columns.
                Widths[I] = std::max(Widths[I], Metrics[I].horizontalAdvance(CellText(F)));
            }
            DS->Next();
        }
    }
    const QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen();
    // No column gets wider than the screen less 10 pixels: on a screen of 1920 a text of 3000 ends
    // at 1910, while one of 90 gets 96. Without a screen, 1024 is assumed.
    const int MaxWidth = (S ? S->geometry().width() : 1024) - 10;
    Columns().BeginUpdate();
    // Hidden columns and those of width -1 keep their width; setting one could bring the column
    // into view.
    for (size_t I = 0; I < Cols.size(); ++I)
        if (Cols[I]->Visible() && Cols[I]->Width() != -1)
            Cols[I]->SetWidth(std::min(Widths[I] + 6, MaxWidth));
    Columns().EndUpdate();
}

// Changes the width by one pixel a call and keeps it between 2 pixels and the viewport width less
// 2; at a limit the call does nothing.
void TKMDBGrid::ChangeSelectedColumnWidth(bool Wider)
{
    const int I = SelectedIndex();
    if (I < 0 || I >= Columns().Count())
        return;
    TColumn* C = Columns()[I];
    const int W = C->Width();
    if (Wider) {
        if (W < viewport()->width() - 2)
            C->SetWidth(W + 1);
    } else if (W > 2) {
        C->SetWidth(W - 1);
    }
}

void TKMDBGrid::CopyRowsAsText()
{
    CopyGridRowsAsText(*this, [this] { SaveBookmark(); }, [this] { RestoreBookmark(); });
}

// ---- wheel

void TKMDBGrid::wheelEvent(QWheelEvent* Event)
{
    try {
        const bool WasPanning = wheelpan;
        // The wheel ends a pan and then scrolls, even with Shift held, because zooming is ruled
        // out for this event.
        if (WasPanning)
            StopPanning();
        // The horizontal angle stands in when there is no vertical one.
        const int Delta = Event->angleDelta().y() != 0 ? Event->angleDelta().y() : Event->angleDelta().x();
        // Shift+wheel zooms: rolling towards the user zooms in.
        if (!WasPanning && DataLink()->Active() && FIntelliZoom && (Event->modifiers() & Qt::ShiftModifier)) {
            if (Delta != 0)
                Zoom(Delta < 0);
            Event->accept();
            return;
        }
        if (!isEnabled()) {
            Event->ignore();
            return;
        }
        // One step a notch; finer wheels add up to notches.
        FWheelRest += Delta;
        // A notch is 120 units. Three events of 50 add up to 150, which gives one step and leaves
        // 30 for the next event; the division rounds towards zero, so rolling back works the same
        // way with negative numbers.
        const int Steps = FWheelRest / 120;
        FWheelRest -= Steps * 120;
        for (int I = 0; I < std::abs(Steps); ++I)
            Steps < 0 ? DoMouseWheelDown(Event->modifiers()) : DoMouseWheelUp(Event->modifiers());
        Event->accept();
    } catch (const std::exception& E) {
        ShowActionError(E);
    }
}

bool TKMDBGrid::DoMouseWheelDown(Qt::KeyboardModifiers Shift)
{
    return MouseWheelStep(true, Shift);
}

bool TKMDBGrid::DoMouseWheelUp(Qt::KeyboardModifiers Shift)
{
    return MouseWheelStep(false, Shift);
}

// Returns false only for a disabled grid; without an active data set the step counts as handled
// though nothing moves.
bool TKMDBGrid::MouseWheelStep(bool Down, Qt::KeyboardModifiers Shift)
{
    if (!isEnabled())
        return false;
    TDataSet* DS = DataLink()->DataSet();
    if (!DataLink()->Active() || !DS)
        return true;
    // Moving by the wheel drops the marked records.
    if (SelectedRows().Count() > 0) {
        SelectedRows().Clear();
        InvalidateGrid();
    }
    // On the edge row (or with room for more rows than there are) one record, ten with Ctrl;
    // elsewhere to the edge row first.
    const bool Fewer = RowCount() < viewport()->height() / (DefaultRowHeight() + 1) - 1;
    // The modifiers must be exactly Ctrl for the step of ten; Ctrl with another key moves one
    // record.
    const int Step = Shift == Qt::ControlModifier ? 10 : 1;
    bool Moved = false;
    if (Row() == (Down ? RowCount() - 1 : TitleOffset()) || Fewer) {
        // At the end of the data no move is made, and Moved stays false.
        if (!(Down ? DS->Eof() : DS->Bof())) {
            MoveDataSet(Down ? Step : -Step);
            Moved = true;
        }
    } else {
        // With 20 rows and row 5 current, down moves 20 - 5 - 1 = 14 records to the last row; up
        // with one title row moves 1 - 5 = -4. The next step then starts from the edge.
        MoveDataSet(Down ? RowCount() - Row() - 1 : TitleOffset() - Row());
        Moved = true;
    }
    // The owner hears of the wheel directly; after a roll up always.
    if ((Moved || !Down) && DataSource() && DataSource()->OnDataChange)
        DataSource()->OnDataChange(DataSource(), SelectedField());
    return true;
}

// ---- panning

QImage TKMDBGrid::PanOriginBitmap(TIntelliPan Pan)
{
    static QImage Cache[3];
    if (Pan == ipNone)
        return {};
    // Each picture is painted at its first use and then kept for all grids.
    QImage& Img = Cache[Pan];
    if (!Img.isNull())
        return Img;
    Img = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(64, 64, 64), 1));
    P.setBrush(QColor(255, 255, 255, 230));
    P.drawEllipse(QRectF(4.5, 4.5, 23, 23));
    P.setBrush(QColor(64, 64, 64));
    P.drawEllipse(QPointF(16, 16), 2, 2);
    const QPointF C(16, 16);
    if (Pan == ipVert || Pan == ipBoth) {
        ArrowHead(P, C + QPointF(0, -9), {0, -1}, 4);
        ArrowHead(P, C + QPointF(0, 9), {0, 1}, 4);
    }
    if (Pan == ipHorz || Pan == ipBoth) {
        ArrowHead(P, C + QPointF(-9, 0), {-1, 0}, 4);
        ArrowHead(P, C + QPointF(9, 0), {1, 0}, 4);
    }
    return Img;
}

// Paints a cursor whose arrow shows the pan direction; numbers outside 401 to 409 fall back to
// 401, the one with four arrows.
QCursor TKMDBGrid::PanCursor(int Id)
{
    // Direction of each cursor from the pan origin (x right, y down); 401 has none.
    static const QPoint Dirs[] = {{0, 0}, {0, 1}, {-1, 0}, {1, 0}, {0, -1}, {1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
    if (Id < 401 || Id > 409)
        Id = 401;
    QImage Img(32, 32, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::white);
    P.drawEllipse(QRectF(12.5, 12.5, 7, 7));
    const QPoint D = Dirs[Id - 401];
    P.setPen(QPen(Qt::black, 1));
    if (D.isNull()) {
        for (const QPointF Dir : {QPointF(0, -1), QPointF(0, 1), QPointF(-1, 0), QPointF(1, 0)})
            ArrowHead(P, QPointF(16, 16) + Dir * 14, Dir, 4);
    } else {
        // Diagonals are brought to length 1 first, so every arrow reaches equally far from the
        // centre: (1, -1) becomes about (0.71, -0.71) and puts the tip near (26.6, 5.4).
        QPointF Dir(D);
        Dir /= std::hypot(Dir.x(), Dir.y());
        ArrowHead(P, QPointF(16, 16) + Dir * 15, Dir, 6);
    }
    // The painter must let go of the image before it is turned into a pixmap. The hot spot is the
    // centre of the 32 by 32 picture.
    P.end();
    return QCursor(QPixmap::fromImage(Img), 16, 16);
}

void TKMDBGrid::StartPanning(const QPoint& Pos)
{
    // The cursor must be saved before it is replaced; StopPanning puts it back.
    prevcurs = viewport()->cursor();
    FPanCursorId = 401;
    viewport()->setCursor(PanCursor(401));
    wheelpan = true;
    wheeltimer = startTimer(PanPeriodMs);
    wheelpanpos = Pos;
    // Pointer and origin start equal, so nothing scrolls until the mouse moves.
    FPanPointer = Pos;
    viewport()->grabMouse();
    InvalidatePanOrigin();
}

// Undoes StartPanning and does nothing when no pan is running, so callers need not keep count.
void TKMDBGrid::StopPanning()
{
    if (!wheelpan)
        return;
    viewport()->releaseMouse();
    if (wheeltimer)
        killTimer(wheeltimer);
    wheeltimer = 0;
    viewport()->setCursor(prevcurs);
    FPanCursorId = 401;
    wheelpan = false;
    // This repaint finds wheelpan already false and so removes the origin mark.
    InvalidatePanOrigin();
}

// One tick of the pan: compares the last pointer position with the origin, moves the current
// column and record accordingly, and picks the matching cursor.
void TKMDBGrid::PanStep()
{
    TDataSet* DS = DataLink()->DataSet();
    if (!wheelpan || FIntelliPan == ipNone || !DataLink()->Active() || !DS)
        return;
    const QPoint P = FPanPointer;
    const QPoint O = wheelpanpos;
    // Around the origin lies a dead zone of 24 pixels sideways and 8 up and down, in which that
    // direction stays at 0.
    int H = P.x() < O.x() - 24 ? -1 : P.x() > O.x() + 24 ? 1 : 0;
    int V = P.y() < O.y() - 8 ? -1 : P.y() > O.y() + 8 ? 1 : 0;
    if (FIntelliPan == ipHorz)
        V = 0;
    if (FIntelliPan == ipVert)
        H = 0;
    if ((H < 0 && Col() > FixedCols()) || (H > 0 && Col() < ColCount() - 1)) {
        // The next showing column in that direction.
        qint32 Target = Col() + H;
        // A negative width marks a hidden column. The loop stops at the first or last column even
        // if that one is hidden, hence the second check below.
        while (Target > FixedCols() && Target < ColCount() - 1 && ColWidths(Target) < 0)
            Target += H;
        if (Target >= FixedCols() && Target < ColCount() && ColWidths(Target) >= 0) {
            // The mark's area is repainted both before the content moves and at the end of the
            // step, so that no copy of it scrolls along.
            InvalidatePanOrigin();
            SetCol(Target);
        }
    }
    if ((V < 0 && !DS->Bof()) || (V > 0 && !DS->Eof())) {
        InvalidatePanOrigin();
        if (SelectedRows().Count() > 0)
            SelectedRows().Clear();
        // Speed grows with distance, and down faster than up: 150 pixels above the origin moves
        // 150 * 2 / 100 + 1 = 4 records a tick, 150 below moves 150 * 2 / 75 + 1 = 5. The + 1
        // makes each tick move at least one record.
        if (V < 0)
            MoveDataSet(-((O.y() - P.y()) * 2 / 100 + 1));
        else
            MoveDataSet((P.y() - O.y()) * 2 / 75 + 1);
    }
    // Rows stand for up, none, down and columns for left, none, right: V = -1 with H = 0 gives
    // 405, which PanCursor draws pointing up. The numbers must agree with the order of Dirs there.
    static const int Ids[3][3] = {{407, 405, 406}, {403, 401, 404}, {409, 402, 408}};
    const int Id = Ids[V + 1][H + 1];
    // Painting a cursor on each tick would be wasted work, so it is replaced only when the
    // direction changes.
    if (Id != FPanCursorId) {
        FPanCursorId = Id;
        viewport()->setCursor(PanCursor(Id));
    }
    InvalidatePanOrigin();
}

void TKMDBGrid::DrawPanOrigin(QPainter& Canvas)
{
    const QImage Img = PanOriginBitmap(FIntelliPan);
    if (!Img.isNull())
        Canvas.drawImage(wheelpanpos, Img);
}

void TKMDBGrid::InvalidatePanOrigin()
{
    // Covers just the 32 by 32 picture that DrawPanOrigin places with its top left corner at the
    // origin.
    viewport()->update(QRect(wheelpanpos, QSize(32, 32)));
}

void TKMDBGrid::timerEvent(QTimerEvent* Event)
{
    if (wheeltimer && Event->timerId() == wheeltimer) {
        try {
            PanStep();
        } catch (const std::exception& E) {
            // The pan ends before the message appears; a running timer would bring the same error
            // again with each tick.
            StopPanning();
            ShowActionError(E);
        }
        return;
    }
    TDBGrid::timerEvent(Event);
}

bool TKMDBGrid::event(QEvent* Event)
{
    // A key ends panning, and is then handled as usual.
    if (Event->type() == QEvent::KeyPress && wheelpan && DataLink()->Active())
        StopPanning();
    return TDBGrid::event(Event);
}

// ---- the lines of the grid's own sizing and moving, the pan origin

void TKMDBGrid::DrawSizingLine(QPainter& Canvas)
{
    Canvas.save();
    QPen Pen(Qt::white, 1, Qt::DotLine);
    Canvas.setPen(Pen);
    // White combined by exclusive or inverts what lies beneath, so the line shows on light and
    // dark cells alike.
    Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const int W = viewport()->width();
    const int H = viewport()->height();
    if (GridState() == gsRowSizing) {
        // Across the columns shown, up to the right end of the last one.
        const QRect Last = CellRect(ColCount() - 1, TopRow());
        // The line ends with the last column when the columns do not fill the viewport; if that
        // column is out of view it runs the full width.
        const int Extent = Last.isEmpty() ? W : std::min(W, Last.left() + Last.width());
        if (UseRightToLeftAlignment())
            Canvas.drawLine(W - Extent, FSizingPos, W, FSizingPos);
        else
            Canvas.drawLine(0, FSizingPos, Extent, FSizingPos);
    } else {
        const QRect Last = CellRect(LeftCol(), RowCount() - 1);
        const int Extent = Last.isEmpty() ? H : std::min(H, Last.top() + Last.height());
        Canvas.drawLine(FSizingPos, 0, FSizingPos, Extent);
    }
    Canvas.restore();
}

void TKMDBGrid::DrawMovingLine(QPainter& Canvas)
{
    Canvas.save();
    QPen Pen(Qt::white, 5, Qt::DotLine);
    // The default square caps would lengthen each dot by the width of the pen.
    Pen.setCapStyle(Qt::FlatCap);
    Canvas.setPen(Pen);
    Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (GridState() == gsRowMoving) {
        const QRect R = CellRect(0, FMovePos);
        if (!R.isEmpty()) {
            // The line marks the edge where the row will land: moving 2 to 5 shows it below row 5,
            // moving 5 to 2 above row 2.
            const int Y = FMoveIndex < FMovePos ? R.top() + R.height() : R.top();
            Canvas.drawLine(0, Y, viewport()->width(), Y);
        }
    } else {
        const QRect R = CellRect(FMovePos, 0);
        if (!R.isEmpty()) {
            // Right to left the two sides change places, which the inequality does: moving column
            // 2 to 5 marks the right edge of 5 normally and its left edge in a mirrored grid.
            const bool AtRight = (FMoveIndex < FMovePos) != UseRightToLeftAlignment();
            const int X = AtRight ? R.left() + R.width() : R.left();
            Canvas.drawLine(X, 0, X, viewport()->height());
        }
    }
    Canvas.restore();
}

void TKMDBGrid::paintEvent(QPaintEvent* Event)
{
    // The cells must be painted first, since the lines invert the finished picture and the mark
    // lies on top of it.
    TDBGrid::paintEvent(Event);
    const TGridState S = GridState();
    const bool Sizing = FSelfSizingAndMoving && DataLink()->Active() && (S == gsColSizing || S == gsRowSizing);
    const bool Moving = FSelfSizingAndMoving && DataLink()->Active() && (S == gsColMoving || S == gsRowMoving) &&
                        FMoveIndex >= 0 && FMovePos >= 0;
    if (!Sizing && !Moving && !wheelpan)
        return;
    QPainter P(viewport());
    if (Sizing)
        DrawSizingLine(P);
    if (Moving)
        DrawMovingLine(P);
    if (wheelpan)
        DrawPanOrigin(P);
}

// ---- the window: cancel mode and leaving the focus

void TKMDBGrid::changeEvent(QEvent* Event)
{
    TDBGrid::changeEvent(Event);
    // A window that goes inactive or a grid that is disabled may miss the release, so pending
    // mouse work is cancelled at once.
    if ((Event->type() == QEvent::ActivationChange && !isActiveWindow()) ||
        (Event->type() == QEvent::EnabledChange && !isEnabled()))
        CancelMode();
}

void TKMDBGrid::hideEvent(QHideEvent* Event)
{
    CancelMode();
    HideHintWindow();
    TDBGrid::hideEvent(Event);
}

void TKMDBGrid::focusOutEvent(QFocusEvent* Event)
{
    TDBGrid::focusOutEvent(Event);
    // The drop-down calendar closes when the focus goes outside the grid.
    const QWidget* Now = QApplication::focusWidget();
    // When no widget of the program has the focus, Now is null and the calendar stays open.
    if (FCalendar && FCalendar->isVisible() && Now && Now != this && !isAncestorOf(Now))
        FCalendar->hide();
}

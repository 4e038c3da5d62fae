// TkmStringDBGrid: the two-column string grid of the single-record view.
#include "KMDBGrid_RecordView.h"

#include "KMTblUtils.h"
#include "kmHint.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// True when some column with a field shows a title other than its field name.
bool HasCustomTitles(const TKMDBGrid& Grid)
{
    // Columns without a field are passed over. One differing title is enough: FieldNameHint then
    // shows titles for the whole view instead of names and types.
    for (int I = 0; I < Grid.Columns().Count(); ++I) {
        const TColumn* C = Grid.Columns()[I];
        const TField* F = C->Field();
        if (F && C->Title().Caption() != F->FieldName())
            return true;
    }
    return false;
}

} // namespace

TkmStringDBGrid::TkmStringDBGrid(QWidget* Parent, TkmDBGridEx* AOwner) : TkmStringGrid(Parent), FDBGrid(AOwner)
{
    if (FDBGrid) {
        setFrameShape(FDBGrid->frameShape());
        setFrameShadow(FDBGrid->frameShadow());
    }
}

void TkmStringDBGrid::Paint()
{
    // The colour is compared at each painting, so a changed colour of the data grid reaches the
    // view with its next repaint.
    if (FDBGrid && Color() != FDBGrid->Color())
        SetColor(FDBGrid->Color());
    TkmStringGrid::Paint();
}

void TkmStringDBGrid::DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState)
{
    // Large objects other than texts show their picture as the data grid draws it.
    TColumn* Column = nullptr;
    const TField* Field = nullptr;
    if (FCanvas && FDBGrid && ACol == ColCount() - 1 && ARow >= FixedRows() && FDBGrid->DataLink()->Active()) {
        Column = FDBGrid->RowColumn(ARow);
        Field = Column ? Column->Field() : nullptr;
    }
    const TFieldType T = Field ? Field->DataType() : ftUnknown;
    // Field is only ever set through Column, so past this test both are non-null. Title cells,
    // field names, texts, memos and an inactive link leave here for the plain drawing of the base
    // class.
    if (!Field || !IsBlobFieldType(T) || IsMemoFieldType(T) || T == ftFmtMemo) {
        TkmStringGrid::DrawCell(ACol, ARow, ARect, AState);
        return;
    }
    // The view's own colours of the cell (selection, paste block) come first.
    TGridDrawState State = AState;
    QRect R = ARect;
    GetCellParams(ACol, ARow, State, R);
    TDBGridCellParams P;
    P.State = State;
    P.Font = CellParams().Font;
    P.FontColor = CellParams().Font.Color;
    P.BackColor = CellParams().BackColor;
    P.Alignment = Column->Alignment();
    P.DataType = T;
    // The data grid is asked as if the cell lay in its own current row. It starts from the view's
    // colours in P, and whatever it changes there holds for the drawing below.
    FDBGrid->GetCellParams(Column, FDBGrid->DataToRawColumn(Column->Index()), FDBGrid->Row(), P);
    bool IsStandardImage = false;
    QImage G;
    try {
        G = FDBGrid->CheckFieldGraphic(P, Field, IsStandardImage);
    } catch (const std::exception&) {
        G = QImage();
    }
    // A field without a picture, or one whose picture raised above, is drawn as text, with the
    // state as it stands in P after the data grid's call.
    if (G.isNull()) {
        TkmStringGrid::DrawCell(ACol, ARow, ARect, P.State);
        return;
    }
    QPainter& Canvas = *FCanvas;
    const QColor Back = kmGdiColor::ToQColor(P.BackColor);
    Canvas.fillRect(ARect, Back);
    Canvas.setBrush(Back);
    Canvas.setFont(P.Font);
    DrawFieldGraphic(Canvas, ARect, G, Column, Field, IsStandardImage);
}

bool TkmStringDBGrid::SelectCell(qint32 ACol, qint32 ARow)
{
    if (ACol <= 0 && ARow > 0) {
        // A field name stands for its value.
        SetSelection({1, ARow, 1, ARow});
        // The selection has already moved to column 1 of the row, so the refusal only keeps the
        // name cell itself from becoming current.
        return false;
    }
    const bool Result = TkmStringGrid::SelectCell(ACol, ARow);
    return Result && ACol == 1 && ARow > 0;
}

void TkmStringDBGrid::mousePressEvent(QMouseEvent* Event)
{
    if (FDBGrid && FDBGrid->Calendar() && FDBGrid->Calendar()->isVisible())
        FDBGrid->HideCalendar();
    const QPoint Pt = viewport()->mapFrom(this, Event->position().toPoint());
    const TGridCoord Cell = MouseCoord(Pt.x(), Pt.y());
    if (Event->button() == Qt::LeftButton && Cell.X == 0 && Cell.Y >= FixedRows()) {
        // A click on a field name selects that row's value cell.
        setFocus();
        // Moving to another row can store the value typed in the old one, and a refused value
        // raises. Guarded turns that into a message, because an exception must not pass through
        // Qt's event loop.
        if (FDBGrid)
            FDBGrid->Guarded([&] { FocusCell(1, Cell.Y, true); });
        else
            FocusCell(1, Cell.Y, true);
        Event->accept();
        return;
    }
    if (FDBGrid)
        FDBGrid->Guarded([&] { TkmStringGrid::mousePressEvent(Event); });
    else
        TkmStringGrid::mousePressEvent(Event);
}

void TkmStringDBGrid::PassKeyToGrid(QKeyEvent* Event)
{
    {
        // The inner block ends before the refresh, so painting is on again by then, and also when
        // the key raises. The qualified call below goes past TkmDBGridEx's own keyPressEvent.
        TRedrawOff Off(FDBGrid);
        QKeyEvent Copy(Event->type(), Event->key(), Event->modifiers(), Event->text());
        FDBGrid->TKMDBGrid::keyPressEvent(&Copy);
    }
    FDBGrid->UpdateRecordViewState();
}

void TkmStringDBGrid::keyPressEvent(QKeyEvent* Event)
{
    if (!FDBGrid) {
        TkmStringGrid::keyPressEvent(Event);
        return;
    }
    FDBGrid->Guarded([&] {
        TkmStringGrid::keyPressEvent(Event);
        // Checked after the base class has handled the key, since the lines below need an open
        // data set.
        if (!FDBGrid->DataLink()->Active())
            return;
        const TDataSet* DS = FDBGrid->DataLink()->DataSet();
        // One Escape does one thing: while the calendar is open it is only hidden, and the data
        // set's edit is left for the next Escape.
        if (Event->key() == Qt::Key_Escape) {
            if (FDBGrid->Calendar() && FDBGrid->Calendar()->isVisible())
                FDBGrid->HideCalendar();
            else if (FDBGrid->DataSetEditing())
                PassKeyToGrid(Event);
        } else if (Event->key() == Qt::Key_Insert && Event->modifiers() == Qt::NoModifier) {
            // Only the bare key gets here, so Ctrl+Insert and Shift+Insert, the usual copy and
            // paste keys, are not passed to the grid.
            if (DS && DS->CanModify())
                PassKeyToGrid(Event);
        }
    });
}

// Before is indexed by grid row, with the title row as entry 0, so row 3 is restored from
// Before[3]. Rows without a field and read-only rows are skipped, and a range reaching past the
// last row is cut at RowCount.
void TkmStringDBGrid::WriteThrough(qint32 FirstRow, qint32 LastRow, const QStringList& Before)
{
    if (!FDBGrid || !FDBGrid->DataLink()->Active())
        return;
    TDataSet* DS = FDBGrid->DataLink()->DataSet();
    const auto Restore = [&] {
        for (qint32 R = FirstRow; R <= LastRow && R < RowCount(); ++R)
            if (R < Before.size())
                SetCells(1, R, Before.at(R));
    };
    for (qint32 I = FirstRow; I <= LastRow && I < RowCount(); ++I) {
        TField* F = FDBGrid->RowField(I);
        if (!F)
            continue;
        if (IsBinaryFieldType(F->DataType())) {
            // Large binary values never take text: the cell shows what it showed.
            if (I < Before.size())
                SetCells(1, I, Before.at(I));
            continue;
        }
        bool RO = false;
        FDBGrid->RecordViewGetEditReadOnly(1, I, RO);
        if (RO)
            continue;
        // Tested for each row, but once Edit has succeeded the later rows find the data set
        // editing. Now counts from FirstRow: with FirstRow 3, the text of row 5 is Now[2].
        if (!FDBGrid->DataSetEditing()) {
            // Going into edit mode may rewrite the cells: the new texts survive it.
            QStringList Now;
            for (qint32 R = FirstRow; R <= LastRow && R < RowCount(); ++R)
                Now << Cells(1, R);
            DS->Edit();
            for (qint32 R = FirstRow; R <= LastRow && R < RowCount(); ++R)
                SetCells(1, R, Now.at(R - FirstRow));
        }
        const QString Text = Cells(1, I);
        try {
            // An empty cell makes a number or date null, while a string field is given the empty
            // text. A text equal to the field's own is not assigned again; a null field is
            // assigned without comparing.
            if (Text.isEmpty() && !IsStringFieldType(F->DataType()))
                F->Clear();
            else if (F->IsNull() || F->AsString() != Text)
                F->SetAsString(Text);
        } catch (...) {
            // The cells are put back before the selection moves to the refused row, so that the
            // move finds the old texts and not the refused one. The error then goes on to the
            // caller.
            Restore();
            SetSelection({1, I, 1, I});
            throw;
        }
    }
}

void TkmStringDBGrid::CutRectToClipboard(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2,
                                         bool CommaSeparated, bool NoLineBreaks)
{
    // Taken before the base class empties the cells, and from row 0 on, because WriteThrough looks
    // the texts up by grid row.
    QStringList Before;
    for (qint32 R = 0; R < RowCount(); ++R)
        Before << Cells(1, R);
    TkmStringGrid::CutRectToClipboard(ACol1, ARow1, ACol2, ARow2, CommaSeparated, NoLineBreaks);
    // A cut of the name column alone touches no field. A block that starts in the title row is
    // written from row 1.
    if (ACol2 >= 1)
        WriteThrough(std::max(ARow1, qint32(1)), ARow2, Before);
}

void TkmStringDBGrid::PasteRectFromClipboard(qint32& PastedColCount, qint32& PastedRowCount)
{
    QStringList Before;
    for (qint32 R = 0; R < RowCount(); ++R)
        Before << Cells(1, R);
    // Read before pasting, in case the paste moves the current row. Three rows pasted at row 2 are
    // written as rows 2 to 4.
    const qint32 First = Row();
    TkmStringGrid::PasteRectFromClipboard(PastedColCount, PastedRowCount);
    if (PastedRowCount > 0)
        WriteThrough(First, First + PastedRowCount - 1, Before);
}

QString TkmStringDBGrid::FieldNameHint(qint32 ARow, QString& HintData) const
{
    HintData.clear();
    if (!FDBGrid || ARow < 1)
        return {};
    const TColumn* C = FDBGrid->RowColumn(ARow);
    if (!C)
        return {};
    if (HasCustomTitles(*FDBGrid))
        return C->Title().Caption();
    const TField* F = C->Field();
    if (!F)
        return C->Title().Caption();
    QString Text = F->FieldName() + QStringLiteral(" : ") + FieldTypeToStr(F->DataType());
    // A field CODE of size 20 ends in "(20)"; a size of 0 adds no brackets.
    if (F->Size() != 0)
        Text += QStringLiteral("(%1)").arg(F->Size());
    HintData = QStringLiteral(" : ");
    return Text;
}

bool TkmStringDBGrid::viewportEvent(QEvent* Event)
{
    if (Event->type() == QEvent::ToolTip && CellHints() && FDBGrid && FDBGrid->isEnabled()) {
        auto* He = static_cast<QHelpEvent*>(Event);
        const TGridCoord Cell = MouseCoord(He->pos().x(), He->pos().y());
        if (Cell.X == 0 && Cell.Y >= FixedRows()) {
            QString Data;
            const QString Text = FieldNameHint(Cell.Y, Data);
            if (!Text.isEmpty()) {
                auto* Hint = new TkmHint(this);
                Hint->setAttribute(Qt::WA_DeleteOnClose);
                QRect R = Hint->CalcHintRect(screen() ? screen()->geometry().width() : 800, Text, Data);
                R.moveTopLeft(viewport()->mapToGlobal(CellRect(Cell.X, Cell.Y).topLeft()));
                Hint->ActivateHintData(R, Text, Data);
                // The hint is the timer's context object, so if it has been closed and deleted
                // within the four seconds, the call is dropped.
                QTimer::singleShot(4000, Hint, &QWidget::close);
                return true;
            }
        }
    }
    return TkmStringGrid::viewportEvent(Event);
}

/*
 * Shows the records of a data set in a grid whose rows are a window onto the data link's buffer,
 * not the whole table. Data-set events arrive through TGridDataLink; keys, wheel, scroll bar and
 * cell selection go the other way and move the data set, which answers with such events. Column
 * and option changes end in LayoutChanged, which copies them to the base grid, while
 * UpdateRowCount fits the rows to the link. FLayoutLock, FUpdateCount and FUpdatingRows keep these
 * steps from feeding back into themselves. Multi-selection is a sorted list of bookmarks of the
 * present data set.
 */
#include "kmDBGrids.h"

#include "kmDBTypes.h"
#include "kmTypes_Fields.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

// ---- TColumnTitle

QString TColumnTitle::Caption() const
{
    // The flag, not the text, decides: a caption set to an empty string stays empty instead of
    // falling back to the field's label.
    if (FCaptionAssigned)
        return FCaption;
    if (const TField* F = FColumn->Field())
        return F->DisplayLabel();
    return FColumn->FieldName();
}

void TColumnTitle::SetCaption(const QString& Value)
{
    FCaption = Value;
    FCaptionAssigned = true;
    FColumn->Changed();
}

void TColumnTitle::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    FColumn->Changed();
}

void TColumnTitle::SetColor(TColor Value)
{
    FColor = Value;
    FColumn->Changed();
}

void TColumnTitle::SetFont(const QFont& Value)
{
    FFont = Value;
    FColumn->Changed();
}

void TColumnTitle::SetFontColor(TColor Value)
{
    FFontColor = Value;
    FColumn->Changed();
}

// ---- TColumn

TColumn::TColumn(TDBGrid* Grid) : FGrid(Grid), FFont(Grid->font()), FTitle(this)
{
    // SetFont reports to the grid through this column, so FGrid has to be set by then; the column
    // is not yet in the grid's list at that moment.
    FTitle.SetFont(Grid->TitleFont());
}

int TColumn::Index() const
{
    return FGrid->Columns().IndexOf(this);
}

void TColumn::SetFieldName(const QString& Value)
{
    FFieldName = Value;
    Changed();
}

TField* TColumn::Field() const
{
    // Fields outlive a closing of their data set, so a closed data set still names them.
    const TDataSet* DS = FGrid->DataLink()->DataSet();
    if (!DS || FFieldName.isEmpty())
        return nullptr;
    return DS->FindField(FFieldName);
}

void TColumn::SetWidth(qint32 Value)
{
    FWidth = Value;
    Changed();
}

void TColumn::SetVisible(bool Value)
{
    FVisible = Value;
    Changed();
}

void TColumn::SetColor(TColor Value)
{
    FColor = Value;
    Changed();
}

void TColumn::SetFont(const QFont& Value)
{
    FFont = Value;
    Changed();
}

void TColumn::SetFontColor(TColor Value)
{
    FFontColor = Value;
    Changed();
}

TAlignment TColumn::Alignment() const
{
    if (FAlignmentAssigned)
        return FAlignment;
    const TField* F = Field();
    return F && IsNumericFieldType(F->DataType()) ? taRightJustify : taLeftJustify;
}

void TColumn::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    FAlignmentAssigned = true;
    Changed();
}

// Counts characters by type, widens to the label, then multiplies by the width of a digit. A
// string of size 2 labelled Country is clamped to 4 and raised to 7; with digits 8 pixels wide
// that gives 7 * 8 + 4 = 60. A size of 200 is cut to 64, though a longer label can still exceed
// that.
qint32 TColumn::DefaultWidth(const TField* Field, const QFont& Font)
{
    const QFontMetrics M(Font);
    int Chars = 10;
    if (Field) {
        switch (Field->DataType()) {
        case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar:
            // A text of no declared length (an expression's result, a column of a database
            // without lengths) opens wide enough to read.
            Chars = Field->Size() > 0 ? std::clamp(Field->Size(), 4, 64) : 24;
            break;
        case ftDate: Chars = 10; break;
        case ftDateTime: case ftTimeStamp: Chars = 19; break;
        case ftBoolean: Chars = 5; break;
        case ftMemo: case ftWideMemo: case ftBlob: case ftGraphic: Chars = 10; break;
        default: Chars = 12; break;
        }
        Chars = std::max<int>(Chars, int(Field->DisplayLabel().size()));
    }
    return M.horizontalAdvance(QLatin1Char('0')) * Chars + 4;
}

void TColumn::Changed()
{
    FGrid->LayoutChanged();
}

// ---- TDBGridColumns

TColumn* TDBGridColumns::Add()
{
    FItems.push_back(std::make_unique<TColumn>(FGrid));
    // An addition outside an update block marks the columns as customized, which stops LinkActive
    // from rebuilding them when a data set opens.
    if (FUpdateCount == 0)
        FState = csCustomized;
    FGrid->LayoutChanged();
    return FItems.back().get();
}

void TDBGridColumns::Delete(int Index)
{
    // Index must lie between 0 and Count() - 1. The column is destroyed here, so pointers to it
    // become invalid.
    FItems.erase(FItems.begin() + Index);
    FGrid->LayoutChanged();
}

void TDBGridColumns::Clear()
{
    FItems.clear();
    FGrid->LayoutChanged();
}

void TDBGridColumns::Move(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= Count() || ToIndex >= Count())
        return;
    auto Item = std::move(FItems[size_t(FromIndex)]);
    // ToIndex counts after the removal: with A B C D, moving 0 to 2 gives B C D, then B C A D.
    // Only the owning pointer moves, so the TColumn keeps its address.
    FItems.erase(FItems.begin() + FromIndex);
    FItems.insert(FItems.begin() + ToIndex, std::move(Item));
    FGrid->LayoutChanged();
}

int TDBGridColumns::IndexOf(const TColumn* Column) const
{
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I].get() == Column)
            return int(I);
    return -1;
}

void TDBGridColumns::SetState(TDBGridColumnsState Value)
{
    FState = Value;
    if (Value == csDefault)
        RebuildColumns();
}

void TDBGridColumns::RebuildColumns()
{
    // The update block holds back the layout that each new column's title font would set off, and
    // leaves one layout for EndUpdate.
    BeginUpdate();
    FItems.clear();
    const TDataSet* DS = FGrid->DataLink()->DataSet();
    if (DS && DS->Active()) {
        for (int I = 0; I < DS->FieldCount(); ++I) {
            const TField& F = DS->Fields()[I];
            if (!F.Visible())
                continue;
            auto C = std::make_unique<TColumn>(FGrid);
            C->FFieldName = F.FieldName();
            C->FWidth = TColumn::DefaultWidth(&F, FGrid->font());
            FItems.push_back(std::move(C));
        }
    }
    FState = csDefault;
    EndUpdate();
}

void TDBGridColumns::EndUpdate()
{
    if (--FUpdateCount == 0)
        FGrid->LayoutChanged();
}

// ---- TBookmarkList

bool TBookmarkList::CurrentRowSelected() const
{
    const TDataSet* DS = FGrid->DataLink()->DataSet();
    if (!FGrid->DataLink()->Active() || !DS)
        return false;
    int Index;
    return Find(DS->GetBookmark(), Index);
}

void TBookmarkList::SetCurrentRowSelected(bool Value)
{
    const TDataSet* DS = FGrid->DataLink()->DataSet();
    if (!FGrid->DataLink()->Active() || !DS)
        return;
    const TBookmark B = DS->GetBookmark();
    if (B.isEmpty())
        return;
    int Index;
    const bool Found = Find(B, Index);
    if (Found == Value)
        return;
    // Find has left in Index the place to insert an absent bookmark or to erase a present one,
    // which keeps FList sorted.
    if (Value)
        FList.insert(FList.begin() + Index, B);
    else
        FList.erase(FList.begin() + Index);
    FGrid->InvalidateRow(FGrid->Row());
}

// Binary search over a list sorted by the data set's own bookmark order, or by plain comparison
// when there is no data set. On a miss Index is where Item belongs: in a list of three, an item
// between the second and third is compared with 1, then 2, and ends with Index 2.
bool TBookmarkList::Find(const TBookmark& Item, int& Index) const
{
    const TDataSet* DS = FGrid->DataLink()->DataSet();
    int Lo = 0, Hi = int(FList.size()) - 1;
    while (Lo <= Hi) {
        const int Mid = (Lo + Hi) / 2;
        const int C = DS ? DS->CompareBookmarks(FList[size_t(Mid)], Item) : (FList[size_t(Mid)] < Item ? -1 : FList[size_t(Mid)] == Item ? 0 : 1);
        if (C == 0) {
            Index = Mid;
            return true;
        }
        if (C < 0)
            Lo = Mid + 1;
        else
            Hi = Mid - 1;
    }
    Index = Lo;
    return false;
}

int TBookmarkList::IndexOf(const TBookmark& Item) const
{
    int Index;
    return Find(Item, Index) ? Index : -1;
}

void TBookmarkList::Clear()
{
    if (FList.empty())
        return;
    FList.clear();
    FGrid->InvalidateGrid();
}

void TBookmarkList::Delete()
{
    TDataSet* DS = FGrid->DataLink()->DataSet();
    if (!DS)
        return;
    // Controls are off during the loop, so that they do not follow each jump; both ways out must
    // turn them on again.
    DS->DisableControls();
    try {
        for (auto It = FList.rbegin(); It != FList.rend(); ++It) {
            if (DS->BookmarkValid(*It)) {
                DS->GotoBookmark(*It);
                DS->Delete();
            }
        }
    } catch (...) {
        FList.clear();
        DS->EnableControls();
        throw;
    }
    FList.clear();
    DS->EnableControls();
}

// Drops the marks whose records are gone and tells whether there were any. Without a data set no
// mark can be tested, so the whole list goes.
bool TBookmarkList::Refresh()
{
    const TDataSet* DS = FGrid->DataLink()->DataSet();
    const size_t Before = FList.size();
    if (!DS)
        FList.clear();
    else
        FList.erase(std::remove_if(FList.begin(), FList.end(),
                                   [DS](const TBookmark& B) { return !DS->BookmarkValid(B); }),
                    FList.end());
    if (FList.size() != Before)
        FGrid->InvalidateGrid();
    return FList.size() != Before;
}

// ---- TGridDataLink

void TGridDataLink::ActiveChanged()
{
    FGrid->LinkActive(Active());
}

void TGridDataLink::DataSetChanged()
{
    FGrid->DataChanged();
}

void TGridDataLink::DataSetScrolled(int Distance)
{
    FGrid->Scroll(Distance);
}

void TGridDataLink::RecordChanged(TField* Field)
{
    FGrid->RecordChanged(Field);
}

void TGridDataLink::EditingChanged()
{
    FGrid->EditingChanged();
}

// ---- TDBGrid

TDBGrid::TDBGrid(QWidget* Parent)
    : TCustomGrid(Parent), FDataLink(std::make_unique<TGridDataLink>(this)), FColumns(this),
      FBookmarks(this),
      FOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines |
               dgTabs | dgConfirmDelete | dgCancelOnExit | dgTitleClick | dgTitleHotTrack),
      FTitleFont(font())
{
    // The lock keeps the setters below from starting a layout on a half-built grid; LayoutChanged
    // runs once at the end.
    ++FLayoutLock;
    TCustomGrid::SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine |
                            goColSizing | goColMoving | goTabs | goEditing);
    SetColCount(2);
    SetRowCount(2);
    SetFixedCols(1);
    SetFixedRows(1);
    SetColWidths(0, 11);
    --FLayoutLock;
    // The vertical bar moves the data set, not the picture, so its actions are taken here and not
    // as scrolled pixels.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int A) { VertScrollAction(A); });
    LayoutChanged();
}

TDBGrid::~TDBGrid()
{
    // Detaching can call back into the grid; the flag makes LayoutChanged return at once while the
    // grid is going down.
    FDestroying = true;
    FDataLink->SetDataSource(nullptr);
}

void TDBGrid::SetDataSource(TDataSource* Value)
{
    if (Value == DataSource())
        return;
    FBookmarks.Clear();
    FDataLink->SetDataSource(Value);
    if (!Value)
        LinkActive(false);
}

void TDBGrid::SetOptions(TDBGridOptions Value)
{
    if (Value == FOptions)
        return;
    // Newly turned-on row selection drops dgAlwaysShowEditor, since CanEditShow allows no editor
    // while whole rows are selected.
    if ((Value & dgRowSelect) && !(FOptions & dgRowSelect))
        Value &= ~dgAlwaysShowEditor;
    if (!(Value & dgMultiSelect))
        FBookmarks.Clear();
    FOptions = Value;
    LayoutChanged();
}

void TDBGrid::SetTitleFont(const QFont& Value)
{
    FTitleFont = Value;
    LayoutChanged();
}

int TDBGrid::SelectedIndex() const
{
    return RawToDataColumn(Col());
}

void TDBGrid::SetSelectedIndex(int Value)
{
    if (Value < 0 || Value >= FColumns.Count())
        return;
    SetCol(DataToRawColumn(Value));
}

TField* TDBGrid::SelectedField() const
{
    const int I = SelectedIndex();
    return I >= 0 && I < FColumns.Count() ? FColumns[I]->Field() : nullptr;
}

void TDBGrid::SetSelectedField(TField* Value)
{
    if (!Value)
        return;
    for (int I = 0; I < FColumns.Count(); ++I)
        if (FColumns[I]->Field() == Value) {
            SetSelectedIndex(I);
            return;
        }
}

int TDBGrid::VisibleDataRowCount() const
{
    const int Line = (FOptions & dgRowLines) ? GridLineWidth() : 0;
    const int Title = (FOptions & dgTitles) ? RowHeights(0) + GridLineWidth() : 0;
    // Only whole rows count, and at least one. With a viewport of 200, a title of 18 + 1 and rows
    // of 17 + 1, (200 - 19) / 18 gives 10.
    return std::max(1, (viewport()->height() - Title) / std::max(1, DefaultRowHeight() + Line));
}

QString TDBGrid::FieldDisplayText(const TField* Field)
{
    if (!Field)
        return {};
    try {
        // A field whose text cannot be read shows as blank, because an exception must not escape
        // from painting.
        return Field->AsString();
    } catch (...) {
        return {};
    }
}

void TDBGrid::LayoutChanged()
{
    // Skipped while a lock or a column update is open; whoever holds it must call LayoutChanged
    // afterwards, or the change does not reach the base grid.
    if (FLayoutLock > 0 || FColumns.FUpdateCount > 0 || FDestroying)
        return;
    ++FLayoutLock;
    // The selected data column is noted before the counts change, because switching the indicator
    // on or off shifts the raw columns; it is restored below.
    const int Sel = SelectedIndex();
    const int Cols = std::max(1, FColumns.Count()) + IndicatorOffset();
    SetColCount(Cols);
    SetFixedCols(IndicatorOffset());
    if (IndicatorOffset())
        SetColWidths(0, 11);
    for (int I = 0; I < FColumns.Count(); ++I) {
        const TColumn* C = FColumns[I];
        // A hidden column keeps its raw column, with width -1, so that data and raw columns still
        // correspond one to one.
        SetColWidths(DataToRawColumn(I), C->Visible() ? std::max(0, C->Width()) : -1);
    }
    if (FColumns.Count() == 0)
        SetColWidths(IndicatorOffset(), DefaultColWidth());
    TGridOptions G = goFixedVertLine | goFixedHorzLine | goTabs;
    if (FOptions & dgColLines) G |= goVertLine;
    if (FOptions & dgRowLines) G |= goHorzLine;
    if (FOptions & dgColumnResize) G |= goColSizing | goColMoving;
    if (FOptions & dgEditing) G |= goEditing;
    if (FOptions & dgAlwaysShowEditor) G |= goAlwaysShowEditor;
    if (FOptions & dgRowSelect) G |= goRowSelect;
    if (!(FOptions & dgTabs)) G &= ~goTabs;
    TCustomGrid::SetOptions(G);
    --FLayoutLock;
    UpdateRowCount();
    if (Sel >= 0 && Sel < FColumns.Count() && Sel != SelectedIndex())
        MoveCurrent(DataToRawColumn(Sel), Row(), true, false);
    InvalidateGrid();
}

void TDBGrid::UpdateRowCount()
{
    if (FUpdatingRows > 0)
        return;
    // The counter stops a nested call and tells SelectCell that a row change made here must not
    // move the data set.
    ++FUpdatingRows;
    const int Title = TitleOffset();
    if (FDataLink->Active()) {
        // The window follows the grid's height once it has one: a grid not yet shown reads
        // no more than one record.
        if (isVisible())
            FDataLink->SetBufferCount(VisibleDataRowCount());
        // An empty data set still gets one row. With titles on, 10 buffered records and record 3
        // active, there are 11 rows and the current one is row 4.
        const int Rows = Title + std::max(1, FDataLink->RecordCount());
        if (RowCount() != Rows)
            SetRowCount(Rows);
    } else if (RowCount() != Title + 1) {
        SetRowCount(Title + 1);
    }
    SetFixedRows(Title);
    const int Target = Title + (FDataLink->Active() ? FDataLink->ActiveRecord() : 0);
    if (Row() != Target && Target < RowCount()) {
        const int C = std::clamp(Col(), int(FixedCols()), int(ColCount()) - 1);
        MoveCurrent(C, Target, true, false);
    }
    --FUpdatingRows;
    UpdateScrollBars();
}

void TDBGrid::UpdateActive()
{
    if (!FDataLink->Active())
        return;
    const int Target = TitleOffset() + FDataLink->ActiveRecord();
    if (Row() != Target && Target < RowCount()) {
        const bool Editor = EditorMode();
        if (Editor)
            HideEditor();
        // Target is taken from the active record, so if this move reaches SelectCell the distance
        // is zero and the data set stays put.
        MoveCurrent(std::clamp(Col(), int(FixedCols()), int(ColCount()) - 1), Target, true, false);
        if (Editor && (FOptions & dgAlwaysShowEditor))
            ShowEditor();
    }
    InvalidateCell(0, Row());
}

void TDBGrid::LinkActive(bool Value)
{
    // Default columns are rebuilt before the layout that needs them; customized ones stay as they
    // are.
    if (Value && FColumns.State() == csDefault)
        FColumns.RebuildColumns();
    if (!Value)
        HideEditor();
    FBookmarks.Clear();
    LayoutChanged();
    if (Value)
        ColEnter();
    InvalidateGrid();
}

void TDBGrid::DataChanged()
{
    UpdateRowCount();
    // Text being typed is kept: the editor is refilled from the field only while it is unmodified.
    if (EditorMode() && InplaceEditor() && !InplaceEditor()->Modified())
        InplaceEditor()->UpdateContents();
    InvalidateGrid();
}

void TDBGrid::Scroll(int Distance)
{
    (void)Distance;
    // The editor goes before the current row changes, so that it does not stay open over another
    // record.
    if (EditorMode())
        HideEditor();
    UpdateRowCount();
    UpdateActive();
    InvalidateGrid();
}

void TDBGrid::RecordChanged(TField* Field)
{
    (void)Field;
    InvalidateRow(Row());
    if (EditorMode() && InplaceEditor() && !InplaceEditor()->Modified())
        InplaceEditor()->UpdateContents();
}

void TDBGrid::EditingChanged()
{
    UpdateRowCount();
    InvalidateGrid();
}

void TDBGrid::ColEnter()
{
    if (OnColEnter)
        OnColEnter(this);
}

void TDBGrid::TitleClick(TColumn* Column)
{
    if (OnTitleClick)
        OnTitleClick(Column);
}

void TDBGrid::FixedCellClick(qint32 ACol, qint32 ARow)
{
    // Row 0 is a title only when titles are shown, and the corner above the indicator maps to a
    // negative column, which is left out.
    if (ARow == 0 && TitleOffset() && (FOptions & dgTitleClick)) {
        const int I = RawToDataColumn(ACol);
        if (I >= 0 && I < FColumns.Count())
            TitleClick(FColumns[I]);
    }
}

void TDBGrid::ColWidthsChanged()
{
    TCustomGrid::ColWidthsChanged();
    // LayoutChanged sets the widths one at a time. Without this return, the first of them could
    // copy old grid widths into the columns still to come.
    if (FLayoutLock > 0)
        return;
    // A column sized with the mouse keeps its width.
    for (int I = 0; I < FColumns.Count(); ++I) {
        TColumn* C = FColumns[I];
        const int W = ColWidths(DataToRawColumn(I));
        if (C->Visible() && W >= 0)
            C->FWidth = W;
    }
}

void TDBGrid::ColumnMoved(qint32 FromIndex, qint32 ToIndex)
{
    TCustomGrid::ColumnMoved(FromIndex, ToIndex);
    // The base class reports raw columns. The list is reordered by the same rule as in
    // TDBGridColumns::Move, but without a new layout.
    const int From = RawToDataColumn(FromIndex);
    const int To = RawToDataColumn(ToIndex);
    if (From < 0 || To < 0 || From >= FColumns.Count() || To >= FColumns.Count())
        return;
    ++FLayoutLock;
    auto Item = std::move(FColumns.FItems[size_t(From)]);
    FColumns.FItems.erase(FColumns.FItems.begin() + From);
    FColumns.FItems.insert(FColumns.FItems.begin() + To, std::move(Item));
    --FLayoutLock;
    InvalidateGrid();
}

bool TDBGrid::SelectCell(qint32 ACol, qint32 ARow)
{
    if (!TCustomGrid::SelectCell(ACol, ARow))
        return false;
    if (FDataLink->Active() && ARow >= TitleOffset() && FUpdatingRows == 0) {
        // A row stands for a record of the buffer, so choosing it moves the data set by the
        // difference: with titles on, row 6 and active record 2 give 6 - 1 - 2 = 3 records
        // forward.
        const int Distance = ARow - TitleOffset() - FDataLink->ActiveRecord();
        if (Distance != 0)
            MoveDataSet(Distance);
    }
    if (ACol != Col())
        ColEnter();
    return true;
}

void TDBGrid::MoveDataSet(int Distance)
{
    TDataSet* DS = FDataLink->DataSet();
    if (!DS || Distance == 0)
        return;
    if (EditorMode())
        HideEditor();
    DS->MoveBy(Distance);
}

bool TDBGrid::FCanEditModify()
{
    // Grid, link, data set, column and field can each refuse; a blob field passes only if
    // CanEditBlob allows it.
    TDataSet* DS = FDataLink->DataSet();
    if (FReadOnly || !FDataLink->Active() || !DS || !DS->CanModify())
        return false;
    const int I = SelectedIndex();
    if (I < 0 || I >= FColumns.Count() || FColumns[I]->ReadOnly())
        return false;
    const TField* F = FColumns[I]->Field();
    return F && !F->ReadOnly() && (!F->IsBlob() || CanEditBlob(F));
}

bool TDBGrid::CanEditShow()
{
    return (FOptions & dgEditing) && !(FOptions & dgRowSelect) && !FReadOnly &&
           FDataLink->Active() && SelectedField() && TCustomGrid::CanEditShow();
}

QString TDBGrid::GetEditText(qint32 ACol, qint32 ARow)
{
    (void)ARow;
    const int I = RawToDataColumn(ACol);
    if (I < 0 || I >= FColumns.Count())
        return {};
    return FieldDisplayText(FColumns[I]->Field());
}

void TDBGrid::SetEditText(qint32 ACol, qint32 ARow, const QString& Value)
{
    TCustomGrid::SetEditText(ACol, ARow, Value);
    const int I = RawToDataColumn(ACol);
    if (I < 0 || I >= FColumns.Count() || !FCanEditModify())
        return;
    TField* F = FColumns[I]->Field();
    // Unchanged text returns here, before Edit, so that merely leaving the editor does not put the
    // record into edit state.
    if (!F || FieldDisplayText(F) == Value)
        return;
    TDataSet* DS = FDataLink->DataSet();
    if (DS->State() == dsBrowse)
        DS->Edit();
    // An empty text clears a number or a date, which could not be converted from it, while
    // ftString and ftWideString fields are given the empty string.
    if (Value.isEmpty() && F->DataType() != ftString && F->DataType() != ftWideString)
        F->Clear();
    else
        F->SetAsString(Value);
}

qint32 TDBGrid::GetEditLimit()
{
    const TField* F = SelectedField();
    if (!F)
        return 0;
    switch (F->DataType()) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar:
        return F->Size() > 0 ? F->Size() : 0;
    default:
        return 0;
    }
}

void TDBGrid::DrawCellText(QPainter& P, const QRect& Rect, const QString& Text, TAlignment Alignment,
                           const QFont& Font, const QColor& Color)
{
    P.setFont(Font);
    P.setPen(Color);
    const QRect R = Rect.adjusted(2, 0, -2, 0);
    Qt::Alignment A = Qt::AlignVCenter;
    A |= Alignment == taRightJustify ? Qt::AlignRight : Alignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    QString Line = Text;
    const int Break = Line.indexOf(QLatin1Char('\n'));
    if (Break >= 0)
        Line.truncate(Break);
    P.drawText(R, int(A) | Qt::TextSingleLine, Line);
}

void TDBGrid::DrawColumnCell(const QRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    QPainter& P = *Canvas();
    // CurrentRowSelected asks for the data set's current bookmark, so it relies on DrawCell having
    // made this row's record the active one.
    const bool Highlight = (State & gdSelected) || (State & gdRowSelected) ||
                           ((FOptions & dgMultiSelect) && FBookmarks.CurrentRowSelected());
    const bool Focused = State & gdFocused;
    QColor Back = kmGdiColor::ToQColor(Column->Color());
    QColor Fore = kmGdiColor::ToQColor(Column->FontColor());
    // The focused cell keeps its own colours and so stands out, except with row or multiple
    // selection, where it is highlighted like the rest.
    if (Highlight && (!Focused || (FOptions & dgRowSelect) || (FOptions & dgMultiSelect))) {
        Back = palette().color(QPalette::Highlight);
        Fore = palette().color(QPalette::HighlightedText);
    }
    P.fillRect(Rect, Back);
    DrawCellText(P, Rect, FieldDisplayText(Column->Field()), Column->Alignment(), Column->Font(), Fore);
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, Rect, DataCol, Column, State);
}

void TDBGrid::DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState)
{
    QPainter& P = *Canvas();
    const int DataCol = RawToDataColumn(ACol);
    const int Title = TitleOffset();
    if (ARow < Title) {
        if (DataCol >= 0 && DataCol < FColumns.Count()) {
            const TColumn* C = FColumns[DataCol];
            P.fillRect(ARect, kmGdiColor::ToQColor(C->Title().Color()));
            DrawCellText(P, ARect, C->Title().Caption(), C->Title().Alignment(), C->Title().Font(),
                         kmGdiColor::ToQColor(C->Title().FontColor()));
        }
        return;
    }
    const int Rec = ARow - Title;
    if (DataCol < 0) {
        // Indicator: the current record's state; the marks of multi-selected records.
        if (!FDataLink->Active() || Rec != FDataLink->ActiveRecord())
            return;
        const TDataSet* DS = FDataLink->DataSet();
        P.setPen(palette().color(QPalette::WindowText));
        P.setBrush(palette().color(QPalette::WindowText));
        const QPoint C = ARect.center();
        if (DS && DS->State() == dsEdit) {
            P.drawLine(C.x() - 1, ARect.top() + 3, C.x() - 1, ARect.bottom() - 3);
        } else if (DS && DS->State() == dsInsert) {
            P.drawText(ARect, Qt::AlignCenter, QStringLiteral("*"));
        } else {
            const QPoint Tri[3] = {{C.x() - 2, C.y() - 4}, {C.x() + 2, C.y()}, {C.x() - 2, C.y() + 4}};
            P.drawPolygon(Tri, 3);
        }
        return;
    }
    // The single row of an empty data set and the blank column of a grid without columns are left
    // undrawn.
    if (!FDataLink->Active() || DataCol >= FColumns.Count() || Rec >= FDataLink->RecordCount())
        return;
    // The link must point at this row's record before the cell reads its field, or the rows would
    // all show the same record.
    FDataLink->SetActiveRecord(Rec);
    DrawColumnCell(ARect, DataCol, FColumns[DataCol], AState);
}

void TDBGrid::Paint()
{
    // DrawCell changes the link's active record for the row it draws, so the whole paint runs
    // inside this guard.
    TDataLinkRecordGuard Guard(*FDataLink);
    TCustomGrid::Paint();
}

void TDBGrid::UpdateScrollBars()
{
    TCustomGrid::UpdateScrollBars();
    QScrollBar* V = verticalScrollBar();
    // Setting range and value can make Qt call scrollContentsBy, which would shift the contents;
    // the flag has it ignore those calls.
    FSettingVBar = true;
    const TDataSet* DS = FDataLink->DataSet();
    if (!FDataLink->Active() || !DS || DS->CurrentRecordPos() < 0) {
        V->setRange(0, 0);
    } else if (DS->IsFetchedAll()) {
        // Every record is known: the bar shows the record number.
        const int N = DS->FetchedRecordCount();
        // With 100 records, a buffer of 10 and position 42 the range is 0 to 99, the page 10 and
        // the value 42.
        V->setRange(0, std::max(0, N - 1));
        V->setPageStep(std::max(1, FDataLink->BufferCount()));
        V->setValue(DS->CurrentRecordPos());
    } else {
        // Records are still unread: top, middle or end, as far as known.
        V->setRange(0, 4);
        V->setPageStep(1);
        V->setValue(DS->Bof() || DS->CurrentRecordPos() == 0 ? 0 : DS->Eof() ? 4 : 2);
    }
    FSettingVBar = false;
}

void TDBGrid::scrollContentsBy(int Dx, int Dy)
{
    if (FSettingVBar)
        return;
    TCustomGrid::scrollContentsBy(Dx, Dy);
}

void TDBGrid::VertScrollAction(int Action)
{
    TDataSet* DS = FDataLink->DataSet();
    if (!FDataLink->Active() || !DS)
        return;
    QScrollBar* V = verticalScrollBar();
    const int Page = std::max(1, FDataLink->BufferCount());
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: MoveDataSet(1); break;
    case QAbstractSlider::SliderSingleStepSub: MoveDataSet(-1); break;
    case QAbstractSlider::SliderPageStepAdd: MoveDataSet(Page); break;
    case QAbstractSlider::SliderPageStepSub: MoveDataSet(-Page); break;
    case QAbstractSlider::SliderToMinimum: DS->First(); break;
    case QAbstractSlider::SliderToMaximum: DS->Last(); break;
    case QAbstractSlider::SliderMove: {
        // With all records fetched the slider names the target: from 42, a slider at 70 moves 28
        // ahead. On the coarse bar only the two ends act, as the positions between name no record.
        const int Pos = V->sliderPosition();
        if (DS->IsFetchedAll())
            MoveDataSet(Pos - DS->CurrentRecordPos());
        else if (Pos <= 0)
            DS->First();
        else if (Pos >= V->maximum())
            DS->Last();
        break;
    }
    default:
        break;
    }
    UpdateScrollBars();
    // Qt has already moved the slider for the action but not yet taken it over as the value.
    // Setting it back to the value leaves the data set as the only source of the position.
    V->setSliderPosition(V->value());
}

void TDBGrid::resizeEvent(QResizeEvent* Event)
{
    TCustomGrid::resizeEvent(Event);
    UpdateRowCount();
}

void TDBGrid::showEvent(QShowEvent* Event)
{
    TCustomGrid::showEvent(Event);
    // UpdateRowCount leaves the buffer size alone until the grid is visible, so it has to run
    // again on showing.
    UpdateRowCount();
}

void TDBGrid::wheelEvent(QWheelEvent* Event)
{
    // One wheel notch is 120. Two notches down give -240, so -2 steps and a move of 2 records
    // forward.
    const int Steps = Event->angleDelta().y() / 120;
    if (Steps != 0 && FDataLink->Active())
        MoveDataSet(-Steps);
    Event->accept();
}

void TDBGrid::focusOutEvent(QFocusEvent* Event)
{
    TCustomGrid::focusOutEvent(Event);
    InvalidateGrid();
}

// Returns true when the key is used up; false hands it to the base grid, as with Ctrl+Up.
bool TDBGrid::DataKeyDown(QKeyEvent* Event)
{
    TDataSet* DS = FDataLink->DataSet();
    if (!FDataLink->Active() || !DS)
        return false;
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    const bool Ctrl = Mods & Qt::ControlModifier;
    const int Page = std::max(1, FDataLink->BufferCount());
    switch (Event->key()) {
    case Qt::Key_Up:
        if (Ctrl)
            return false;
        MoveDataSet(-1);
        return true;
    case Qt::Key_Down:
        if (Ctrl)
            return false;
        // Down on a new record that has not been touched gives the record up instead of moving
        // past it.
        if (DS->State() == dsInsert && !DS->Modified()) {
            DS->Cancel();
            return true;
        }
        MoveDataSet(1);
        return true;
    case Qt::Key_PageUp:
        MoveDataSet(-Page);
        return true;
    case Qt::Key_PageDown:
        MoveDataSet(Page);
        return true;
    case Qt::Key_Home:
        // Plain Home is left to the base grid, unless whole rows are selected; then it goes to the
        // first record. End follows the same rule.
        if (!Ctrl && !(FOptions & dgRowSelect))
            return false;
        if (EditorMode())
            HideEditor();
        DS->First();
        return true;
    case Qt::Key_End:
        if (!Ctrl && !(FOptions & dgRowSelect))
            return false;
        if (EditorMode())
            HideEditor();
        DS->Last();
        return true;
    case Qt::Key_Insert:
        if (Mods != Qt::NoModifier || !FCanEditModify())
            return false;
        DS->Insert();
        return true;
    case Qt::Key_Escape:
        if (DS->State() == dsEdit || DS->State() == dsInsert) {
            // Escape works in two steps: the first restores the editor's text from the field, the
            // next closes the editor and cancels the record.
            if (EditorMode() && InplaceEditor() && InplaceEditor()->Modified()) {
                InplaceEditor()->setModified(false);
                InplaceEditor()->UpdateContents();
                return true;
            }
            HideEditor();
            DS->Cancel();
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with typed text only closes the editor; with nothing typed the key goes on to the
        // base grid.
        if (EditorMode() && InplaceEditor() && InplaceEditor()->Modified()) {
            HideEditor();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TDBGrid::keyPressEvent(QKeyEvent* Event)
{
    if (!FDataLink->Active()) {
        Event->ignore();
        return;
    }
    // Tested before DataKeyDown and the base grid, so Ctrl+Space marks or unmarks the current
    // record and does nothing else.
    if ((FOptions & dgMultiSelect) && Event->key() == Qt::Key_Space && Event->modifiers() == Qt::ControlModifier) {
        FBookmarks.SetCurrentRowSelected(!FBookmarks.CurrentRowSelected());
        return;
    }
    if (DataKeyDown(Event))
        return;
    TCustomGrid::keyPressEvent(Event);
}

/*
 * Implements a database grid on top of TDBGrid with row zoom, title-click sorting, a rectangular
 * cell selection, clipboard copy and paste, column layouts and a drop-down calendar. Column
 * settings are saved in FColumnDefs when the data set closes and used up when it opens again.
 * Sorting rewrites the index list of a table or the ORDER BY of a query, reopens the query and
 * then records the order. The selection and the pasted block are kept in raw grid coordinates,
 * with a negative Left for none, so code moves between raw columns and Columns() indexes through
 * RawToDataColumn and DataToRawColumn. Painting and picture copying share GetCellParams.
 */
#include "KMDBGrid.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmCalculator.h"
#include "kmRtlSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// These three are references to the functions themselves, so a change in what counts as a memo,
// bytes or string type reaches this file without an edit here.
constexpr auto& IsMemoType = IsMemoFieldType;
constexpr auto& IsByteType = IsBytesFieldType;
constexpr auto& IsStringType = IsStringFieldType;

// Cuts trailing spaces and nothing else: the loop stops at a tab or line break, so "ab", tab,
// space becomes "ab", tab. A text of spaces alone becomes empty.
QString TrimRight(const QString& S)
{
    qsizetype N = S.size();
    while (N > 0 && S.at(N - 1) == QLatin1Char(' '))
        --N;
    return S.left(N);
}


// Keeps a data set's controls disabled for the length of a scope and enables them again when an
// exception leaves it. The data set must not be null and must outlive the object, since both ends
// dereference it. Copying is off because a copy would enable the controls twice.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet* DS) : FDS(DS) { FDS->DisableControls(); }
    ~TControlsDisabled() { FDS->EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet* FDS;
};

// Visits the visible data cells of a rectangle of grid cells row by row (stopping at the grid's
// row count), with the data link's active record on each row's record; RowEnd follows each row.
template <class TCell, class TRowEnd = void (*)(qint32)>
void WalkCellRect(TKMDBGrid& Grid, qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2, TCell&& Cell,
                  TRowEnd&& RowEnd = [](qint32) {})
{
    // The guard is taken before the loop moves the active record, so that the walk leaves the data
    // link on the record it started from, even when a callback throws.
    TDataLinkRecordGuard Guard(*Grid.DataLink());
    for (qint32 R = ARow1; R <= ARow2 && R < Grid.RowCount(); ++R) {
        // The title row shifts records by one: with titles shown, grid row 1 is record 0.
        Grid.DataLink()->SetActiveRecord(R - Grid.TitleOffset());
        for (qint32 C = ACol1; C <= ACol2; ++C) {
            const TColumn* Col = Grid.GetColumnAt(C);
            // GetColumnAt gives null for the indicator column and for an inactive link, so the
            // callback can use its column without a test.
            if (Col && Col->Visible())
                Cell(C, Col);
        }
        // Runs even for a row in which no column was visible, so row separators depend on the rows
        // alone.
        RowEnd(R);
    }
}

} // namespace

TkmDBGridCalendar::TkmDBGridCalendar(QWidget* Parent) : QCalendarWidget(Parent)
{
    // Month and day names and the first day of the week as the date cells' format settings
    // have them: the user's locale, whatever language the texts are in.
    setLocale(UserLocale());
    setGridVisible(true);
    // A mouse click raises clicked, while Enter or a double click raises activated. Both lead to
    // the same OnChange, so a date can be picked from the keyboard too.
    connect(this, &QCalendarWidget::clicked, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    connect(this, &QCalendarWidget::activated, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

void TkmDBGridCalendar::keyPressEvent(QKeyEvent* Event)
{
    // Escape closes the drop-down without calling OnChange, so the field keeps its value, and the
    // focus goes back to the parent.
    if (Event->key() == Qt::Key_Escape) {
        hide();
        if (parentWidget())
            parentWidget()->setFocus();
        return;
    }
    QCalendarWidget::keyPressEvent(Event);
    // Keys the day view leaves stay with the drop-down: they must not move the grid's cell.
    Event->accept();
}

TKMDBGrid::TKMDBGrid(QWidget* Parent) : TDBGrid(Parent)
{
    // The base height has to be measured first, because UpdateRowCount sizes rows only from a
    // positive FInitRowHeight.
    UpdateInitRowHeight();
    UpdateRowCount();
}

// Measures a text with a tall letter and a descender, then adds 3 pixels and the grid line when
// row lines are on: a text height of 13 and a line of 1 give 17. The result is kept, so a later
// change of font or options counts only after this runs again.
void TKMDBGrid::UpdateInitRowHeight()
{
    const QFontMetrics M(font());
    FInitRowHeight = M.boundingRect(QStringLiteral("Wg")).height() + 3 +
                     ((Options() & dgRowLines) ? GridLineWidth() : 0);
}

// Turns the zoom step into pixels before the base class counts the rows. With a base height of 17
// and a multiplier of 2, data rows become 51 high while the title row is held at 17.
void TKMDBGrid::UpdateRowCount()
{
    if (FInitRowHeight > 0) {
        const qint32 H = (FRowHeightsMultiplier + 1) * FInitRowHeight;
        if (DefaultRowHeight() != H)
            SetDefaultRowHeight(H);
        if (TitleOffset() && RowHeights(0) != FInitRowHeight)
            SetRowHeights(0, FInitRowHeight);
    }
    TDBGrid::UpdateRowCount();
}

// Moves the zoom by one step and leaves the pixel heights to UpdateRowCount. With a base height of
// 17, rows grow from 17 up to 136, eight times the base, and the layout is redone only when the
// step really changed.
void TKMDBGrid::Zoom(bool Increase)
{
    const qint32 Old = FRowHeightsMultiplier;
    if (Increase && DefaultRowHeight() < 8 * FInitRowHeight)
        ++FRowHeightsMultiplier;
    else if (!Increase && DefaultRowHeight() > FInitRowHeight)
        --FRowHeightsMultiplier;
    // The tests above look at the current row height, which other code can set too, so the
    // multiplier is held to 0..7 on its own account.
    FRowHeightsMultiplier = std::clamp(FRowHeightsMultiplier, 0, 7);
    if (FRowHeightsMultiplier != Old)
        LayoutChanged();
}

TKMDBGrid::~TKMDBGrid()
{
    FColumnDefs.clear();
    ReleaseBookmark();
}

// ---- properties

void TKMDBGrid::SetFixedColumns(qint32 Value)
{
    if (Value == FFixedColumns)
        return;
    Value = std::max(0, Value);
    const int N = Columns().Count();
    // With fewer than two columns the request is dropped and the stored count stays as it was.
    if (N < 2)
        return;
    // At least two columns stay free to scroll: with 5 columns, a request for 4 or more becomes 3,
    // and with 2 columns it becomes 0.
    if (Value >= N - 1)
        Value = N - 2;
    FFixedColumns = Value;
    // An open editor could be standing in a column that is about to become fixed.
    if (Value > 0 && EditorMode())
        HideEditor();
    // The base grid counts the indicator as a fixed column, so 2 fixed data columns with an
    // indicator make 3 here.
    SetFixedCols(FFixedColumns + IndicatorOffset());
}

void TKMDBGrid::SetShowMemo(bool Value)
{
    // The flag reaches beyond painting: CanEditShow, CopyCellPicture, CanClickTitle and the
    // default widths in CheckApplyColumnDefs read it as well.
    if (Value == FShowMemo)
        return;
    FShowMemo = Value;
    if (DataLink()->Active())
        InvalidateGrid();
}

void TKMDBGrid::SetShowBytes(bool Value)
{
    // CellTextForCopy reads this flag too, so it also decides whether byte fields are copied as
    // hex digits.
    if (Value == FShowBytes)
        return;
    FShowBytes = Value;
    if (DataLink()->Active())
        InvalidateGrid();
}

void TKMDBGrid::SetDrawBool(bool Value)
{
    // A drawn Boolean has no inplace editor (see CanEditShow); the space key toggles it instead.
    if (Value == FDrawBool)
        return;
    FDrawBool = Value;
    if (DataLink()->Active())
        InvalidateGrid();
}

void TKMDBGrid::SetSortMarkerColor(TColor Value)
{
    if (Value == FSortMarkerColor)
        return;
    FSortMarkerColor = Value;
    if (TitleOffset())
        InvalidateRow(0);
}

void TKMDBGrid::InvalidateCornerCell()
{
    viewport()->update(QRect(0, 0, 12, DefaultRowHeight() + 1));
}

void TKMDBGrid::SetEnableCornerButton(bool Value)
{
    FEnableCornerButton = Value;
    InvalidateCornerCell();
}

void TKMDBGrid::SetCornerButtonStyle(TCornerButtonStyle Value)
{
    FCornerButtonStyle = Value;
    InvalidateCornerCell();
}

int TKMDBGrid::ColIndexByName(const QString& FieldName) const
{
    // Returns the first match without regard to case, or -1. Callers use the sign to tell a
    // missing column, so a duplicate name leads to the leftmost column.
    for (int I = 0; I < Columns().Count(); ++I)
        if (Columns()[I]->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

TColumn* TKMDBGrid::GetColumnAt(qint32 ACol) const
{
    // Takes a raw grid column. Null means there is no data column at that place: the indicator, a
    // position past the end, or an inactive data link.
    const int I = RawToDataColumn(ACol);
    if (!DataLink()->Active() || I < 0 || I >= Columns().Count())
        return nullptr;
    return Columns()[I];
}

void TKMDBGrid::UpdateCurrentRow()
{
    InvalidateRow(Row());
}

void TKMDBGrid::UpdateCurrentCell()
{
    InvalidateCell(Col(), Row());
}

void TKMDBGrid::InvalidateCells(const TGridRect& Rect)
{
    // A rectangle with a negative Left or Top repaints nothing, so callers may pass an empty one
    // without a test.
    for (qint32 R = Rect.Top; R <= Rect.Bottom && R >= 0; ++R)
        for (qint32 C = Rect.Left; C <= Rect.Right && C >= 0; ++C)
            InvalidateCell(C, R);
}

void TKMDBGrid::FireRowSelectionChanged()
{
    if (OnRowSelectionChanged)
        OnRowSelectionChanged(this);
}

void TKMDBGrid::LayoutChanged()
{
    TDBGrid::LayoutChanged();
    // The base layout may set the fixed columns anew, so they are applied again. This calls
    // SetFixedCols directly because SetFixedColumns returns at once when the count is unchanged.
    if (FFixedColumns > 0 && DataLink()->Active() && FFixedColumns < Columns().Count())
        SetFixedCols(FFixedColumns + IndicatorOffset());
}

// ---- column layout retention

void TKMDBGrid::SaveColumnDefs()
{
    // Takes a snapshot in display order. It holds field names and types rather than pointers,
    // because the fields may be gone by the time CheckApplyColumnDefs compares them.
    FColumnDefs.clear();
    for (int I = 0; I < Columns().Count(); ++I) {
        const TColumn* C = Columns()[I];
        TkmDbGridColumnDef D;
        D.FieldName = C->FieldName();
        const TField* F = C->Field();
        // A column without a field is stored as ftUnknown, which keeps its definition from
        // matching a field of a known type later.
        D.FieldType = F ? F->DataType() : ftUnknown;
        D.Title = C->Title().Caption();
        D.Width = C->Width();
        D.Visible = C->Visible();
        D.Color = C->Color();
        D.TextColor = C->FontColor();
        D.TitleColor = C->Title().Color();
        D.TitleTextColor = C->Title().FontColor();
        D.TextFontName = C->Font().family();
        D.TitleTextFontName = C->Title().Font().family();
        // Point sizes are rounded, so 9.6 is stored as 10. A font sized in pixels reports -1,
        // which ApplyColumnDef takes as no size and leaves alone.
        D.TextFontSize = qint32(std::lround(C->Font().pointSizeF()));
        D.TitleTextFontSize = qint32(std::lround(C->Title().Font().pointSizeF()));
        D.TextFontStyle = FontStylesOf(C->Font());
        D.TitleTextFontStyle = FontStylesOf(C->Title().Font());
        D.Alignment = C->Alignment();
        D.TitleAlignment = C->Title().Alignment();
        FColumnDefs.push_back(D);
    }
}

void TKMDBGrid::ApplyColumnDef(TColumn* C, const TkmDbGridColumnDef& D)
{
    // Caption and data alignment are written only when they differ, so a column that still shows
    // its default is not given an explicit value.
    if (C->Title().Caption() != D.Title)
        C->Title().SetCaption(D.Title);
    C->SetWidth(D.Width);
    C->SetVisible(D.Visible);
    C->SetColor(D.Color);
    C->SetFontColor(D.TextColor);
    C->Title().SetColor(D.TitleColor);
    C->Title().SetFontColor(D.TitleTextColor);
    // The fonts are changed in a copy and handed back once, so the column gets one font change
    // instead of three.
    QFont F = C->Font();
    F.setFamily(D.TextFontName);
    if (D.TextFontSize > 0)
        F.setPointSize(D.TextFontSize);
    SetFontStyles(F, D.TextFontStyle);
    C->SetFont(F);
    QFont T = C->Title().Font();
    T.setFamily(D.TitleTextFontName);
    if (D.TitleTextFontSize > 0)
        T.setPointSize(D.TitleTextFontSize);
    SetFontStyles(T, D.TitleTextFontStyle);
    C->Title().SetFont(T);
    if (C->Alignment() != D.Alignment)
        C->SetAlignment(D.Alignment);
    C->Title().SetAlignment(D.TitleAlignment);
}

// Gives the reopened columns their saved settings if the same set of fields came back, in the same
// order or another. Otherwise it only corrects extreme default widths. The definitions are used up
// either way.
void TKMDBGrid::CheckApplyColumnDefs()
{
    const int N = Columns().Count();
    bool Applied = false;
    if (!FColumnDefs.empty() && int(FColumnDefs.size()) == N) {
        bool ByPos = true;
        // One column with another name or type ends the match by position; the names are then
        // tried in any order.
        for (int I = 0; I < N && ByPos; ++I) {
            const TField* F = Columns()[I]->Field();
            ByPos = F && F->FieldName() == FColumnDefs[size_t(I)].FieldName &&
                    F->DataType() == FColumnDefs[size_t(I)].FieldType;
        }
        bool ByName = !ByPos;
        for (int I = 0; I < N && ByName; ++I) {
            const int J = ColIndexByName(FColumnDefs[size_t(I)].FieldName);
            // The lookup ignores case but this comparison does not, so a field renamed from "Id"
            // to "ID" counts as a different set.
            const TField* F = J >= 0 ? Columns()[J]->Field() : nullptr;
            ByName = F && F->FieldName() == FColumnDefs[size_t(I)].FieldName &&
                     F->DataType() == FColumnDefs[size_t(I)].FieldType;
        }
        if (ByPos || ByName) {
            Columns().BeginUpdate();
            for (int I = 0; I < N; ++I) {
                const TkmDbGridColumnDef& D = FColumnDefs[size_t(I)];
                if (ByName) {
                    // The column of this field among the ones not yet placed.
                    int J = -1;
                    for (int K = I; K < N; ++K)
                        if (Columns()[K]->FieldName().compare(D.FieldName, Qt::CaseInsensitive) == 0) {
                            J = K;
                            break;
                        }
                    // A name that occurs twice may have no unplaced column left; its definition is
                    // skipped.
                    if (J < 0)
                        continue;
                    Columns().Move(J, I);
                }
                ApplyColumnDef(Columns()[I], D);
            }
            Columns().EndUpdate();
            Applied = true;
        }
    }
    if (!Applied) {
        Columns().BeginUpdate();
        for (int I = 0; I < N; ++I) {
            TColumn* C = Columns()[I];
            // Default widths come from the field and can be extreme: 900 is cut to 400, and a
            // shown memo of 60 is widened to 140.
            if (C->Width() > 400)
                C->SetWidth(400);
            const TField* F = C->Field();
            if (FShowMemo && F && IsMemoType(F->DataType()) && C->Width() < 100)
                C->SetWidth(140);
        }
        Columns().EndUpdate();
    }
    // Cleared even when nothing matched. LinkActive saves a new snapshot only while this list is
    // empty, so leftovers would block the next one.
    FColumnDefs.clear();
}

void TKMDBGrid::LinkActive(bool Value)
{
    // The snapshot is taken before the base class reacts to the closing. A list that is already
    // filled is kept, because ApplySortedSQL makes its own snapshot just before it closes the
    // query.
    if (!Value && Columns().Count() > 0 && FColumnDefs.empty())
        SaveColumnDefs();
    TDBGrid::LinkActive(Value);
    if (Value)
        CheckApplyColumnDefs();
    ClearCellSelection();
    ClearPastedCells();
    // A freshly opened data set need not have the old order. ApplySortedSQL therefore writes the
    // sort info after the reopening, not before.
    if (Value)
        ClearSortInfo();
    FireRowSelectionChanged();
}

// ---- column layout files

TColumnLayout TKMDBGrid::CurrentLayout() const
{
    TColumnLayout L;
    for (int I = 0; I < Columns().Count(); ++I) {
        const TColumn* C = Columns()[I];
        TColumnLayoutItem It;
        It.FieldName = C->FieldName();
        It.Width = C->Width();
        It.Visible = C->Visible();
        It.Color = C->Color();
        It.FontColor = C->FontColor();
        It.FontName = C->Font().family();
        // A font sized in pixels reports -1 and is stored as 0, which ApplyLayout reads as "keep
        // the default size".
        It.FontSize = std::max(0, qint32(std::lround(C->Font().pointSizeF())));
        It.FontStyle = FontStylesOf(C->Font());
        It.Alignment = C->Alignment();
        It.AlignmentAssigned = C->AlignmentAssigned();
        It.ReadOnly = C->ReadOnly();
        It.ButtonStyle = C->ButtonStyle();
        It.DropDownRows = C->DropDownRows();
        It.Expanded = C->Expanded();
        It.PickList = C->PickList();
        It.TitleCaption = C->Title().Caption();
        It.TitleCaptionAssigned = C->Title().CaptionAssigned();
        It.TitleAlignment = C->Title().Alignment();
        It.TitleColor = C->Title().Color();
        It.TitleFontColor = C->Title().FontColor();
        It.TitleFontName = C->Title().Font().family();
        It.TitleFontSize = std::max(0, qint32(std::lround(C->Title().Font().pointSizeF())));
        It.TitleFontStyle = FontStylesOf(C->Title().Font());
        L.Columns.push_back(It);
    }
    L.FixedColumns = FFixedColumns;
    L.SelectedIndex = std::max(0, SelectedIndex());
    return L;
}

void TKMDBGrid::SaveColumns(const QString& FileName)
{
    // QSaveFile writes to a temporary file and replaces the target in commit, so an error or
    // exception before that leaves an existing layout file as it was.
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly))
        throw EColumnLayoutError(QStringLiteral("Cannot create file \"%1\": %2").arg(FileName, F.errorString()));
    WriteColumnLayout(F, CurrentLayout());
    if (!F.commit())
        throw EColumnLayoutError(QStringLiteral("Cannot write file \"%1\": %2").arg(FileName, F.errorString()));
}

void TKMDBGrid::LoadColumns(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        throw EColumnLayoutError(QStringLiteral("Cannot open file \"%1\": %2").arg(FileName, F.errorString()));
    // A layout file is small; anything larger is not one.
    if (F.size() > 64 * 1024 * 1024)
        throw EColumnLayoutError(QStringLiteral("The column layout file is damaged: it is too large"));
    const QByteArray Data = F.readAll();
    F.close();
    // Read and checked whole before the grid changes.
    ApplyLayout(ReadColumnLayout(Data));
}

void TKMDBGrid::ApplyLayout(const TColumnLayout& L)
{
    const int RememberedRow = Row();
    // Fixed columns are taken off first: the old count may not suit the new set, and an equal
    // count would make the later SetFixedColumns call return without doing anything.
    SetFixedColumns(0);
    // From here to EndUpdate the items and their fields are written directly, past the setters, so
    // the grid hears of the new columns once, when the set is complete.
    Columns().BeginUpdate();
    Columns().FItems.clear();
    for (const TColumnLayoutItem& It : L.Columns) {
        auto C = std::make_unique<TColumn>(this);
        C->FFieldName = It.FieldName;
        C->FWidth = It.Width;
        C->FVisible = It.Visible;
        C->FColor = It.Color;
        C->FFontColor = It.FontColor;
        // An empty name or a size of 0 means the file gives none, and the new column keeps its own
        // font. The title font below follows the same rule.
        if (!It.FontName.isEmpty())
            C->FFont.setFamily(It.FontName);
        if (It.FontSize > 0)
            C->FFont.setPointSize(It.FontSize);
        SetFontStyles(C->FFont, It.FontStyle);
        C->FAlignment = It.Alignment;
        C->FAlignmentAssigned = It.AlignmentAssigned;
        C->FReadOnly = It.ReadOnly;
        C->FButtonStyle = It.ButtonStyle;
        C->FDropDownRows = It.DropDownRows;
        C->FExpanded = It.Expanded;
        C->FPickList = It.PickList;
        TColumnTitle& T = C->Title();
        // A caption that was not assigned is left out, so the title goes on using its default
        // text.
        if (It.TitleCaptionAssigned) {
            T.FCaption = It.TitleCaption;
            T.FCaptionAssigned = true;
        }
        T.FAlignment = It.TitleAlignment;
        T.FColor = It.TitleColor;
        T.FFontColor = It.TitleFontColor;
        if (!It.TitleFontName.isEmpty())
            T.FFont.setFamily(It.TitleFontName);
        if (It.TitleFontSize > 0)
            T.FFont.setPointSize(It.TitleFontSize);
        SetFontStyles(T.FFont, It.TitleFontStyle);
        Columns().FItems.push_back(std::move(C));
    }
    // Columns whose field the data set does not have go, unless one such column is all.
    const TDataSet* DS = DataLink()->DataSet();
    // Fields can be looked up only while the data set is open; with a closed one the whole layout
    // stays. Saved columns A, B, X over a data set with A and B end as A and B.
    if (!(Columns().Count() == 1 && !Columns()[0]->Field()) && DS && DS->Active()) {
        auto& Items = Columns().FItems;
        Items.erase(std::remove_if(Items.begin(), Items.end(),
                                   [](const std::unique_ptr<TColumn>& C) { return !C->Field(); }),
                    Items.end());
    }
    // Set by hand while updates are still held, because FItems was filled directly and no setter
    // has marked the columns as customized.
    Columns().FState = csCustomized;
    Columns().EndUpdate();
    // Counted again because columns may have been dropped. The limits below use this number: a
    // saved selection of 7 with 4 columns left becomes 3.
    const int N = Columns().Count();
    if (L.FixedColumns > 0 && N > 1)
        SetFixedColumns(L.FixedColumns < N - 1 ? L.FixedColumns : N - 2);
    if (N > 0)
        SetSelectedIndex(std::clamp(L.SelectedIndex, 0, N - 1));
    if (RememberedRow < RowCount())
        MoveCurrent(Col(), RememberedRow, true, false);
}

// ---- view bookmark

void TKMDBGrid::SaveBookmark()
{
    TDataSet* DS = DataLink()->DataSet();
    if (!DataLink()->Active() || !DS)
        return;
    const int Count = DataLink()->RecordCount();
    // The bookmark is meant for the middle record of the view, not the current one, and the offset
    // leads from there back. With 10 records and number 7 active it is 7 - 5 + 1 = 3, so record 4
    // is marked; with 9 records, 7 - 4 + 0 = 3 marks record 4 too.
    FTempOffset = DataLink()->ActiveRecord() - Count / 2 + (Count + 1) % 2;
    DS->MoveBy(-FTempOffset);
    // If the move ends without a current record position, the offset falls to 0 and no way back is
    // applied, here or in RestoreBookmark.
    FTempOffset = DS->CurrentRecordPos() >= 0 ? FTempOffset : 0;
    ReleaseBookmark();
    FTempBookmark = DS->GetBookmark();
    DS->MoveBy(FTempOffset);
}

void TKMDBGrid::RestoreBookmark()
{
    TDataSet* DS = DataLink()->DataSet();
    // The marked record may have been deleted or the data set emptied since; the position is then
    // left where it is.
    if (DataLink()->Active() && DS && !DS->IsEmpty() && !FTempBookmark.isEmpty() &&
        DS->BookmarkValid(FTempBookmark)) {
        DS->GotoBookmark(FTempBookmark);
        DS->MoveBy(FTempOffset);
    }
    // A bookmark serves once and is dropped even when it could not be used.
    ReleaseBookmark();
}

void TKMDBGrid::ReleaseBookmark()
{
    FTempBookmark.clear();
}

// ---- hidden columns

int TKMDBGrid::GetVisibleColCount() const
{
    int N = 0;
    for (int I = 0; I < Columns().Count(); ++I)
        N += Columns()[I]->Visible() ? 1 : 0;
    return N;
}

// Refuses while a cell is edited, for the last visible column and for fixed columns. Otherwise the
// column stays in Columns() with its settings and is only made invisible.
void TKMDBGrid::HideColumn(int ACol)
{
    if (!FCanHideColumns || EditorMode() || GetVisibleColCount() < 2 || ACol < 0 ||
        ACol >= Columns().Count() || (FFixedColumns > 0 && ACol < FFixedColumns))
        return;
    const int Sel = SelectedIndex();
    Columns()[ACol]->SetVisible(false);
    int Target = -1;
    // Looks for a visible column from the selection to the right, then to the left. Hiding a
    // selected column 3 of 0..3 finds nothing to the right and ends on 2. If another column was
    // hidden, the selected one is found at once.
    for (int I = std::max(0, Sel); I < Columns().Count() && Target < 0; ++I)
        if (Columns()[I]->Visible())
            Target = I;
    for (int I = std::min(Sel, Columns().Count() - 1); I >= 0 && Target < 0; --I)
        if (Columns()[I]->Visible())
            Target = I;
    if (Target >= 0)
        MoveCurrent(DataToRawColumn(Target), Row(), true, true);
}

void TKMDBGrid::GetHiddenColumns(QStringList& Fields)
{
    // Names are appended without clearing the list. They come from two places: columns switched
    // invisible, and field definitions that have no column.
    for (int I = 0; I < Columns().Count(); ++I)
        if (!Columns()[I]->Visible())
            Fields << Columns()[I]->FieldName();
    TDataSet* DS = DataLink()->DataSet();
    if (!DS)
        return;
    const TFieldDefs& Defs = DS->FieldDefs();
    // Fields without a column are looked for only while there are fewer columns than field
    // definitions.
    if (Columns().Count() >= Defs.Count())
        return;
    for (int I = 0; I < Defs.Count(); ++I)
        if (ColIndexByName(Defs[I].Name()) < 0)
            Fields << Defs[I].Name();
}

// Makes the named column visible, adding one if the field has none, and selects it. The index is
// looked up again after adding because Add does not give a position.
void TKMDBGrid::ShowColumn(const QString& FieldName)
{
    int I = ColIndexByName(FieldName);
    if (I < 0) {
        Columns().Add()->SetFieldName(FieldName);
        I = ColIndexByName(FieldName);
    } else {
        Columns()[I]->SetVisible(true);
    }
    SetSelectedIndex(I);
}

void TKMDBGrid::ShowHiddenColumns()
{
    // The names are gathered before the first change, since ShowColumn alters the column list. The
    // column shown last ends up selected.
    QStringList Names;
    GetHiddenColumns(Names);
    for (const QString& N : Names)
        ShowColumn(N);
}

// ---- sorting

TDBDrv TKMDBGrid::GetDBDrv() const
{
    const TDataSet* DS = DataLink()->DataSet();
    return DS ? DS->DBDrv() : ddUnknown;
}

// Gives the name as an ORDER BY list needs it. A plain identifier stays bare; Unit Price becomes
// [Unit Price] for the file-based drivers, is put in backquotes for MySQL and in double quotes
// elsewhere. Sort and FindSortField both use it, so the text written is also the text looked for.
QString TKMDBGrid::QuoteSortField(const QString& FieldName) const
{
    if (!HasNonIdentifierChars(FieldName))
        return FieldName;
    const TDBDrv Drv = GetDBDrv();
    auto Enclosed = [&](QChar Open, QChar Close) {
        // The length test keeps a name that is one single quote character from passing as already
        // enclosed.
        return FieldName.size() >= 2 && FieldName.startsWith(Open) && FieldName.endsWith(Close);
    };
    // A quote character inside the name is doubled, so that the name stays one identifier.
    if (Drv == ddMYSQL) {
        if (Enclosed(QLatin1Char('`'), QLatin1Char('`')))
            return FieldName;
        return QLatin1Char('`') + QString(FieldName).replace(QLatin1String("`"), QLatin1String("``")) + QLatin1Char('`');
    }
    // Either kind of enclosure is accepted here, whichever of the two the driver below would use.
    if (Enclosed(QLatin1Char('"'), QLatin1Char('"')) || Enclosed(QLatin1Char('['), QLatin1Char(']')))
        return FieldName;
    switch (Drv) {
    case ddDBASE: case ddPDOX: case ddTXT: case ddHTML: case ddACCESS: case ddExcel: case ddCSV:
        return QLatin1Char('[') + QString(FieldName).replace(QLatin1String("]"), QLatin1String("]]")) + QLatin1Char(']');
    default:
        return QLatin1Char('"') + QString(FieldName).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    }
}

// Splits an ORDER BY list into items. "2 desc, Name" gives index 2 descending and, with index -1,
// Name ascending. An item holds either a number or a name, never both.
TkmDbGridSortItems TKMDBGrid::ParseSortItems(const QString& SortList) const
{
    TkmDbGridSortItems Items;
    const TSQLTokens Tokens = TokenizeSQL(SortList, GetDBDrv());
    bool ExpectItem = true;
    for (const auto& T : Tokens) {
        const QString Text = T.TokenString;
        if (Text.isEmpty())
            continue;
        if (Text == QLatin1String(",")) {
            ExpectItem = true;
            continue;
        }
        // The first token after a comma is the field. Later tokens of the item are checked only
        // for a leading "desc", so "asc" changes nothing.
        if (ExpectItem) {
            TkmDbGridSortItem It;
            if (kmCalculator::IsNumeric(Text, false)) {
                It.Index = Text.toInt();
            } else {
                It.Index = -1;
                It.Name = Text;
            }
            It.SortDirection = sdAscending;
            Items.append(It);
            ExpectItem = false;
        } else if (!Items.isEmpty() && Text.toLower().startsWith(QLatin1String("desc"))) {
            Items.last().SortDirection = sdDescending;
        }
    }
    return Items;
}

// Finds a field in the remembered sort list and reports where it stands, 1-based and in the
// trimmed text, with its direction. For "2 desc,11", field number 11 gives position 8 and length
// 2, and field number 2 gives position 1 and descending.
bool TKMDBGrid::FindSortField(const QString& FieldName, int& Position, int& Length, bool& Descending) const
{
    Position = 0;
    Length = 0;
    Descending = false;
    const TDataSet* DS = DataLink()->DataSet();
    if (!DS)
        return false;
    // Numbers count from 1 as in ORDER BY, so an unknown field comes out as 0 and ends the search.
    const int N = DS->FieldDefs().IndexOf(FieldName) + 1;
    if (N <= 0)
        return false;
    const bool ByIndex = !FSortedFieldIndexes.isEmpty();
    const QString List = (ByIndex ? FSortedFieldIndexes : FSortedFieldNames).toLower().trimmed();
    if (List.isEmpty())
        return false;
    const QString Quoted = QuoteSortField(FieldName);
    const TSQLTokens Tokens = TokenizeSQL(List, GetDBDrv(), 0, false, false, true);
    qsizetype Offset = 0;
    bool Matched = false;
    for (const auto& T : Tokens) {
        const QString Text = T.TokenString;
        // Adding up the blanks and the token lengths rebuilds the place of each token in the list,
        // so empty tokens have to be counted before they are skipped.
        Offset += T.BlanksBeforeToken.size();
        const qsizetype Start = Offset;
        Offset += Text.size();
        if (Text.isEmpty())
            continue;
        // The token right after the match decides the direction; a comma or the end of the list
        // means ascending.
        if (Matched) {
            Descending = Text.startsWith(QLatin1String("desc"));
            break;
        }
        if (Text == QLatin1String(","))
            continue;
        bool Match;
        // The whole token is compared, so field 1 is not found inside 11.
        if (ByIndex)
            Match = Text == QString::number(N);
        else
            Match = Text.compare(FieldName, Qt::CaseInsensitive) == 0 ||
                    Text.compare(Quoted, Qt::CaseInsensitive) == 0;
        if (Match) {
            Matched = true;
            Position = int(Start) + 1;
            Length = int(Text.size());
        }
    }
    return Matched;
}

void TKMDBGrid::ClearSortInfo()
{
    FSortedFieldNames.clear();
    FSortedFieldIndexes.clear();
}

void TKMDBGrid::Sort(const QString& FieldName, bool Adding)
{
    const int I = ColIndexByName(FieldName);
    if (I >= 0)
        Sort(I, Adding);
}

// Sorts by one column, or with Adding puts it into the present order. A TKMTable gets a new list
// of index fields and a TKMQuery gets a new ORDER BY with field numbers; other data sets are left
// alone.
void TKMDBGrid::Sort(int ColumnIndex, bool Adding)
{
    TDataSet* DS = DataLink()->DataSet();
    if (!DS || ColumnIndex < 0 || ColumnIndex >= Columns().Count())
        return;
    QString F = Columns()[ColumnIndex]->FieldName();
    const int N = DS->FieldDefs().IndexOf(F) + 1;
    if (N <= 0)
        return;
    const QString PlainName = F;
    F = QuoteSortField(F);

    if (auto* Table = qobject_cast<TKMTable*>(DS)) {
        // The table sorts by its index field names, ascending only.
        QString C = Table->IndexFieldNames();
        // Nothing to do if the field is already the whole list or, when adding, its last entry: B
        // added to "A;B" returns here.
        if (F.compare(C, Qt::CaseInsensitive) == 0 ||
            (Adding && F.size() < C.size() && C.endsWith(QLatin1Char(';') + F, Qt::CaseInsensitive)))
            return;
        QString NewList = F;
        if (Adding) {
            // A field already in front of others moves to the end: adding A to "A;B;C" leaves
            // "B;C" and gives "B;C;A".
            const qsizetype P = C.indexOf(F + QLatin1Char(';'), 0, Qt::CaseInsensitive);
            if (P >= 0)
                C.remove(P, F.size() + 1);
            if (!C.isEmpty())
                NewList = C + QLatin1Char(';') + F;
        }
        const QString Old = Table->IndexFieldNames();
        try {
            // If the table refuses the list, the old one is set again and the exception does not
            // reach the caller.
            Table->SetIndexFieldNames(NewList);
        } catch (...) {
            try {
                Table->SetIndexFieldNames(Old);
            } catch (...) {
            }
        }
        return;
    }

    auto* Query = qobject_cast<TKMQuery*>(DS);
    if (!Query)
        return;
    const TDBDrv Drv = GetDBDrv();
    QString Tail;
    // Comments go first and then the old ORDER BY. What is handed back in Tail is set behind the
    // new sort list at the end.
    QString Text = RemoveSQLOrderBy(RemoveSQLComments(Query->SQL(), Drv), Drv, Tail).trimmed();
    // A closing semicolon would cut the appended clause off from its statement.
    if (Text.endsWith(QLatin1Char(';')))
        Text.chop(1);
    Text = TrimRight(Text) + QStringLiteral("\r\norder by ");
    const QString Current = FSortedFieldNames.isEmpty() ? FSortedFieldIndexes : FSortedFieldNames;
    QString Spec;
    if (!Adding || Current.isEmpty()) {
        // Repeated sorting by one field switches the direction: for field 3 the list goes from "3"
        // to "3 desc" and back to "3".
        if (FSortedFieldIndexes != QString::number(N))
            FSortedFieldIndexes = QString::number(N);
        else
            FSortedFieldIndexes += QStringLiteral(" desc");
        Spec = FSortedFieldIndexes;
    } else {
        TkmDbGridSortItems Items = ParseSortItems(Current);
        bool Found = false;
        for (auto& It : Items) {
            // The present list may hold the field as a number, a bare name or a quoted name. With
            // "3" present, adding 5 gives "3,5", and adding 5 again gives "3,5 desc".
            if (It.Index == N || It.Name.compare(PlainName, Qt::CaseInsensitive) == 0 ||
                It.Name.compare(F, Qt::CaseInsensitive) == 0) {
                It.SortDirection = It.SortDirection == sdDescending ? sdAscending : sdDescending;
                Found = true;
                break;
            }
        }
        if (!Found) {
            TkmDbGridSortItem It;
            It.Index = N;
            It.SortDirection = sdAscending;
            Items.append(It);
        }
        QStringList Parts;
        for (const auto& It : Items)
            Parts << (It.Name.isEmpty() ? QString::number(It.Index) : It.Name) +
                         (It.SortDirection == sdDescending ? QStringLiteral(" desc") : QString());
        Spec = Parts.join(QLatin1Char(','));
    }
    Text += Spec;
    if (!Tail.trimmed().isEmpty())
        Text += Tail;
    ApplySortedSQL(Text, Spec);
}

void TKMDBGrid::ApplySortedSQL(const QString& SQL, const QString& SortSpec)
{
    auto* Query = qobject_cast<TKMQuery*>(DataLink()->DataSet());
    if (!Query)
        return;
    const int Sel = SelectedIndex();
    // Closing the query can lose the columns, so their settings and the selected index are saved
    // before it.
    SaveColumnDefs();
    bool Opened = false;
    {
        // The inner block ends the lock before the sort info is written, so a LinkActive call made
        // when the controls are enabled cannot clear it.
        TControlsDisabled Lock(Query);
        // Parameter values survive the new text: SetSQL keeps those whose names stay.
        try {
            Query->Close();
            Query->SetSQL(SQL);
            Query->Open();
            Opened = true;
        } catch (...) {
            Opened = false;
            // When the query stays closed after a failure, its AfterClose handler is called if
            // there is one. The exception then goes on to the caller, and the lock enables the
            // controls on the way out.
            if (!Query->Active() && Query->AfterClose)
                Query->AfterClose(Query);
            throw;
        }
    }
    if (Opened && Query->Active()) {
        // The first character tells numbers from names. Just one of the two lists is left filled,
        // because FindSortField turns to the numbers whenever that list has text.
        if (!SortSpec.isEmpty() && SortSpec.at(0).isDigit()) {
            FSortedFieldIndexes = SortSpec;
            FSortedFieldNames.clear();
        } else {
            FSortedFieldNames = SortSpec;
            FSortedFieldIndexes.clear();
        }
        SetSelectedIndex(Sel);
        CheckApplyColumnDefs();
    }
}

void TKMDBGrid::SortBy(const QString& FieldList)
{
    if (auto* Table = qobject_cast<TKMTable*>(DataLink()->DataSet()))
        Table->SetIndexFieldNames(FieldList);
}

void TKMDBGrid::CanClickTitle(qint32 ACol, qint32 ARow, bool& Allowed)
{
    // The corner cell is a button while the corner button is on.
    Allowed = ACol == 0 && ARow == 0 && FEnableCornerButton;
    if (Allowed)
        return;
    const TColumn* C = GetColumnAt(ACol);
    if (!C || !FAutoSort)
        return;
    const TField* F = C->Field();
    if (!F)
        return;
    // Large objects do not sort, apart from memo fields shown as text on PostgreSQL and SQLite.
    if (IsBlobFieldType(F->DataType())) {
        const TDBDrv Drv = GetDBDrv();
        Allowed = IsMemoType(F->DataType()) && FShowMemo && (Drv == ddPGSQL || Drv == ddSQLite);
        return;
    }
    Allowed = true;
}

void TKMDBGrid::TitleClick(TColumn* Column)
{
    if (!(Options() & dgTitleClick) || !Column)
        return;
    if (OnTitleClick) {
        // A handler takes the place of the built-in sorting. If it sets new options, dgTitleClick
        // is put back so that later clicks still arrive.
        const TDBGridOptions Keep = Options();
        OnTitleClick(Column);
        SetOptions(Options() | (Keep & dgTitleClick));
        return;
    }
    bool Allowed = false;
    CanClickTitle(DataToRawColumn(Column->Index()), 0, Allowed);
    if (!Allowed)
        return;
    const bool Adding = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    // Override cursors form a stack, so both the normal path and the exception path must take this
    // one off.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Sort(Column->Index(), Adding);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// ---- selection

void TKMDBGrid::SelectRows(int Direction, bool All)
{
    TDataSet* DS = DataLink()->DataSet();
    if (!DataLink()->Active() || !DS)
        return;
    // The current row joins the selection first, and the steps below add the rows they reach. With
    // All, the sign of Direction gives the way and 0 means backwards; without it, -10 means ten
    // rows back. The current record moves along and stays at the far end.
    SelectedRows().SetCurrentRowSelected(true);
    if (All) {
        TControlsDisabled Lock(DS);
        while (Direction <= 0 ? !DS->Bof() : !DS->Eof()) {
            if (Direction <= 0)
                DS->Prior();
            else
                DS->Next();
            // Prior on the first record sets Bof without moving, and Next on the last sets Eof, so
            // the row reached has been selected already.
            if (Direction <= 0 ? DS->Bof() : DS->Eof())
                break;
            SelectedRows().SetCurrentRowSelected(true);
        }
    } else {
        for (int I = 0; I < std::abs(Direction); ++I) {
            if (Direction < 0 ? DS->Bof() : DS->Eof())
                break;
            DS->MoveBy(Direction < 0 ? -1 : 1);
            SelectedRows().SetCurrentRowSelected(true);
        }
    }
    InvalidateGrid();
}

// Stretches the selection from the current cell to the given one. With the current cell at column
// 2, row 3, the target at column 4, row 1 gives columns 2 to 4 and rows 1 to 3. The grid must have
// at least one data cell, since std::clamp needs a lower bound not above the upper one.
void TKMDBGrid::ExtendCellSelection(qint32 ACol, qint32 ARow)
{
    // While this is set, SelectCell keeps the selection that a move would otherwise clear.
    FCellSelecting = true;
    // The rectangle stays within the data cells.
    ACol = std::clamp(ACol, qint32(FixedCols()), ColCount() - 1);
    ARow = std::clamp(ARow, qint32(FixedRows()), RowCount() - 1);
    TGridRect R;
    if (FCellSelection.Left < 0) {
        R = {ACol, ARow, ACol, ARow};
    } else {
        R = {std::min(Col(), ACol), std::min(Row(), ARow), std::max(Col(), ACol), std::max(Row(), ARow)};
    }
    // Pointer moves within one cell end here, without repainting or an event.
    if (R == FCellSelection)
        return;
    if (EditorMode() && (R.Right > R.Left || R.Bottom > R.Top))
        HideEditor();
    const TGridRect Old = FCellSelection;
    FCellSelection = R;
    // Both rectangles are repainted: the old one for cells that drop out, the new one for cells
    // that join.
    InvalidateCells(Old);
    InvalidateCells(R);
    if (OnCellSelectionChanged)
        OnCellSelectionChanged(this, R);
}

void TKMDBGrid::ClearCellSelection()
{
    // Reset even when nothing is selected, so that the next plain move is not taken for part of a
    // selection.
    FCellSelecting = false;
    if (FCellSelection.Left < 0)
        return;
    const TGridRect Old = FCellSelection;
    // The field is emptied before the repaint, since GetCellParams colours cells by it. The
    // handler then gets the empty rectangle.
    FCellSelection = TGridRect();
    InvalidateCells(Old);
    if (OnCellSelectionChanged)
        OnCellSelectionChanged(this, FCellSelection);
}

void TKMDBGrid::ClearPastedCells()
{
    if (FPastedCells.Left < 0)
        return;
    const TGridRect Old = FPastedCells;
    FPastedCells = TGridRect();
    InvalidateCells(Old);
}

bool TKMDBGrid::SelectCell(qint32 ACol, qint32 ARow)
{
    // The calendar belongs to the cell being left, so it closes before the move is even checked.
    HideCalendar();
    if (!TDBGrid::SelectCell(ACol, ARow))
        return false;
    // A fixed column cannot become current; the first free column of the present row is taken and
    // the original request refused.
    if (ACol < FixedCols()) {
        MoveCurrent(FixedCols(), Row(), true, true);
        return false;
    }
    if (ACol != Col() && TitleOffset()) {
        // Col() is still the old column here, so this repaints the titles of both the column left
        // and the one entered.
        InvalidateCell(Col(), 0);
        InvalidateCell(ACol, 0);
    }
    // The mark on pasted cells lasts until the next move. A cell selection goes only when the move
    // is not part of extending it.
    if (FPastedCells.Left >= 0)
        ClearPastedCells();
    else if (FCellSelection.Left >= 0 && !FCellSelecting)
        ClearCellSelection();
    return true;
}

// Gives the text of a field for copying and for GetRectProps. A field that cannot be read counts
// as empty, so one bad value does not stop the whole rectangle.
QString TKMDBGrid::CellTextForCopy(const TField* Field) const
{
    if (!Field)
        return {};
    try {
        // A null field may still present a text of its own, so it is dropped only when that is
        // empty too.
        if (Field->IsNull() && Field->AsString().isEmpty())
            return {};
        const TFieldType T = Field->DataType();
        QString S;
        if (IsMemoType(T))
            S = Field->AsString();
        else if (IsByteType(T) && FShowBytes)
            S = BytesToHexStr(Field->AsBytes());
        else
            S = Field->AsString();
        if (FTrimTrailingSpaces && IsStringType(T))
            S = TrimRight(S);
        return S;
    } catch (...) {
        return {};
    }
}

void TKMDBGrid::CopyRectToClipboard(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2,
                                    bool CommaSeparated, bool NoLineBreaks)
{
    if (!DataLink()->Active())
        return;
    HideEditor();
    // A single cell with a large object is copied as a picture, and the text is then not built.
    if (ACol1 == ACol2 && ARow1 == ARow2 && CopyCellPicture(ACol1, ARow1))
        return;
    QString Text;
    const bool MultiRow = ARow2 > ARow1;
    const bool MultiCol = ACol2 > ACol1;
    WalkCellRect(
        *this, ACol1, ARow1, ACol2, ARow2,
        [&](qint32 C, const TColumn* Col) {
            Text += CellTextForCopy(Col->Field());
            if (C != ACol2)
                Text += QLatin1Char('\t');
        },
        [&](qint32 R) {
            // A single row gets no line break, so it can be pasted into the middle of a line.
            if (!MultiRow)
                return;
            // For one column with 1, 2, 3 and commas asked for, the result is "1,2,3" without line
            // breaks, or each number on its own line with a comma after the first two. Several
            // columns use tabs and line breaks regardless of CommaSeparated.
            if (MultiCol || !CommaSeparated)
                Text += QStringLiteral("\r\n");
            else if (NoLineBreaks)
                Text += R < ARow2 && R + 1 < RowCount() ? QStringLiteral(",") : QString();
            else
                Text += R < ARow2 && R + 1 < RowCount() ? QStringLiteral(",\r\n") : QStringLiteral("\r\n");
        });
    QApplication::clipboard()->setText(Text);
}

bool TKMDBGrid::CopyCellPicture(qint32 ACol, qint32 ARow)
{
    // A single large object that is not memo text shown as text copies its picture.
    TColumn* Column = GetColumnAt(ACol);
    const TField* F = Column ? Column->Field() : nullptr;
    if (!F || !IsBlobFieldType(F->DataType()) ||
        (IsMemoType(F->DataType()) && (FRowHeightsMultiplier > 0 || FShowMemo)))
        return false;
    const int Rec = ARow - TitleOffset();
    if (Rec < 0 || Rec >= DataLink()->RecordCount())
        return false;
    QImage G;
    {
        TDataLinkRecordGuard Guard(*DataLink());
        DataLink()->SetActiveRecord(Rec);
        // FCellParams is shared with other users of the grid, so state and text are reset before
        // use, and the picture is let go afterwards so that it does not stay in memory.
        TDBGridCellParams& P = FCellParams;
        P.State = 0;
        P.Text.clear();
        GetCellParams(Column, ACol, ARow, P);
        bool IsStandardImage = false;
        G = CheckFieldGraphic(P, F, IsStandardImage);
        P.Bitmap = QImage();
    }
    if (!G.isNull())
        QApplication::clipboard()->setImage(G);
    // True even if no picture came out: the cell counts as handled, and the clipboard keeps what
    // it had.
    return true;
}

// Editing needs the consent of the grid, the data set, the column and the field together. The
// keyboard actions and the calendar ask here before they write.
bool TKMDBGrid::CanModifySelected() const
{
    const TDataSet* DS = DataLink()->DataSet();
    if (ReadOnly() || !DS || !DS->CanModify())
        return false;
    const int I = SelectedIndex();
    if (I < 0 || I >= Columns().Count() || Columns()[I]->ReadOnly())
        return false;
    const TField* F = Columns()[I]->Field();
    return F && !F->ReadOnly();
}

void TKMDBGrid::ToggleBoolean()
{
    TField* F = SelectedField();
    TDataSet* DS = DataLink()->DataSet();
    if (!F || !DS || F->DataType() != ftBoolean || !CanModifySelected())
        return;
    if (DS->State() == dsBrowse)
        DS->Edit();
    // Null turns to true, after which the value switches between true and false; this does not
    // bring null back. The record stays in edit state and is not posted here.
    F->SetAsBoolean(F->IsNull() ? true : !F->AsBoolean());
    UpdateCurrentCell();
}

// Writes the clipboard text from the current cell on, lines to records and tab-separated parts to
// visible columns. Existing records are overwritten, and lines past the end become new ones. The
// counters report what was written, also when the OnPastePassEof handler stops the work.
void TKMDBGrid::PasteFromClipboard(int& PastedColCount, int& PastedRowCount)
{
    if (ReadOnly())
        return;
    ClearCellSelection();
    PastedColCount = 0;
    PastedRowCount = 0;
    TDataSet* DS = DataLink()->DataSet();
    QString Text = QApplication::clipboard()->text();
    if (!DataLink()->Active() || !DS || Text.isEmpty())
        return;
    bool BookmarkSaved = false;
    if (DS->CurrentRecordPos() >= 0 && DS->State() != dsInsert) {
        SaveBookmark();
        BookmarkSaved = true;
    }
    const TDataSetState StartState = DS->State();
    int FirstRow = Row();
    const int FirstCol = SelectedIndex();
    int RowsDone = 0;
    bool Appending = false;
    bool Failed = false;
    bool Stopped = false;
    std::exception_ptr Error;
    TField* Writing = nullptr;
    DS->DisableControls();
    try {
        auto PasteLine = [&](const QString& Line) -> bool {
            // The first line goes into the current record. Later ones first finish the previous
            // record, by Post when appending and by Next otherwise, and count it only once that
            // has succeeded.
            if (RowsDone > 0) {
                if (Appending)
                    DS->Post();
                else
                    DS->Next();
                ++PastedRowCount;
            }
            if (DS->Eof() && !Appending) {
                // The handler is asked at most once, because Appending stays set afterwards, and
                // only when two lines or more are in. The block so far is marked first, so it can
                // be seen while the question is open.
                if (RowsDone > 1 && OnPastePassEof) {
                    FPastedCells = {DataToRawColumn(FirstCol), FirstRow,
                                    DataToRawColumn(FirstCol) + PastedColCount - 1, FirstRow + RowsDone - 1};
                    InvalidateCells(FPastedCells);
                    bool Continue = true;
                    OnPastePassEof(this, Continue);
                    if (!Continue)
                        return false;
                }
                Appending = true;
            }
            if (Appending)
                DS->Insert();
            const QStringList Cells = Line.split(QLatin1Char('\t'));
            int Target = FirstCol;
            for (int ColIdx = 0; ColIdx < Cells.size(); ++ColIdx) {
                if (ColIdx > 0) {
                    // The next visible column; the rest of the line is dropped when none.
                    int Next = Target + 1;
                    while (Next < Columns().Count() && !Columns()[Next]->Visible())
                        ++Next;
                    Target = Next;
                }
                if (Target < 0 || Target >= Columns().Count())
                    break;
                TField* F = Columns()[Target]->Field();
                // Remembered so that a refused value can be shown to the user by selecting its
                // field.
                Writing = F;
                // The first run of printable characters of the cell.
                const QString& Cell = Cells[ColIdx];
                qsizetype B = 0;
                while (B < Cell.size() && Cell.at(B).unicode() < 32)
                    ++B;
                qsizetype E = B;
                while (E < Cell.size() && Cell.at(E).unicode() >= 32)
                    ++E;
                if (F) {
                    if (DS->State() == dsBrowse)
                        DS->Edit();
                    F->SetAsString(Cell.mid(B, E - B));
                }
                // The widest line sets the width of the marked block.
                PastedColCount = std::max(PastedColCount, ColIdx + 1);
            }
            ++RowsDone;
            return true;
        };
        while (true) {
            const qsizetype Cr = Text.indexOf(QLatin1Char('\r'));
            const qsizetype Lf = Text.indexOf(QLatin1Char('\n'));
            if (Cr < 0 && Lf < 0)
                break;
            // CR, LF and the pair CR LF each end one line. An empty line between two breaks still
            // takes a record and writes an empty text to its first cell.
            const qsizetype P = Cr < 0 ? Lf : Lf < 0 ? Cr : std::min(Cr, Lf);
            const bool WasCr = Text.at(P) == QLatin1Char('\r');
            const QString Line = Text.left(P);
            Text.remove(0, P + 1);
            if (WasCr && Text.startsWith(QLatin1Char('\n')))
                Text.remove(0, 1);
            if (!PasteLine(Line)) {
                Stopped = true;
                break;
            }
        }
        // Text after the last break is a line too, while a break at the very end adds none.
        if (!Stopped && !Text.isEmpty() && !PasteLine(Text))
            Stopped = true;
        if (!Stopped) {
            // The last record has no following line to finish it, so it is posted here. One line
            // pasted into a record that was already being edited or inserted is left open for the
            // user to finish.
            if ((DS->State() == dsEdit || DS->State() == dsInsert) &&
                !(RowsDone == 1 && (StartState == dsEdit || StartState == dsInsert)))
                DS->Post();
            PastedRowCount = RowsDone;
        }
    } catch (...) {
        Failed = true;
        // The exception is held back until the controls are enabled again, which must happen on
        // this path too.
        Error = std::current_exception();
    }
    if (Failed) {
        // After a failure the view is not put back, so the user stays on the record that refused
        // the value.
        if (BookmarkSaved)
            ReleaseBookmark();
    } else if (BookmarkSaved) {
        RestoreBookmark();
    }
    DS->EnableControls();
    if (Failed) {
        if (Writing)
            SetSelectedField(Writing);
        std::rethrow_exception(Error);
    }
    if (PastedColCount == 0)
        FirstRow = -1;
    // One pasted cell gives 1 + 1 = 2 and is marked as well. If the handler stopped the work, the
    // block was marked before it was asked.
    if (!Stopped && FirstRow >= 0 && PastedColCount + PastedRowCount >= 2) {
        FPastedCells = {DataToRawColumn(FirstCol), FirstRow, DataToRawColumn(FirstCol) + PastedColCount - 1,
                        FirstRow + PastedRowCount - 1};
        InvalidateCells(FPastedCells);
    }
}

// Counts the filled cells of a rectangle and sums up the numeric ones: "12", "abc" and an empty
// cell give 2 values, 1 of them numeric. A single cell is not evaluated and returns zeros.
void TKMDBGrid::GetRectProps(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2, int& ValueCount,
                             int& NumericValueCount, double& AMin, double& AMax, double& ASum, double& AAvg)
{
    ValueCount = NumericValueCount = 0;
    AMin = AMax = ASum = AAvg = 0;
    if (!DataLink()->Active() || ACol1 < 0 || ACol2 < 0 || (ACol1 == ACol2 && ARow1 == ARow2))
        return;
    bool Overflow = false;
    WalkCellRect(*this, ACol1, ARow1, ACol2, ARow2, [&](qint32, const TColumn* Col) {
        const QString S = Overflow ? QString() : CellTextForCopy(Col->Field());
        if (S.isEmpty())
            return;
        ++ValueCount;
        bool Ok = false;
        const double V = S.trimmed().toDouble(&Ok);
        if (!Ok || !std::isfinite(V))
            return;
        const double Sum = ASum + V;
        // The sum is checked before it is stored. After an overflow no more cells are read, and
        // the numeric count is set to 0 to tell callers that the figures do not hold.
        if (!std::isfinite(Sum)) {
            Overflow = true;
            return;
        }
        ASum = Sum;
        if (NumericValueCount == 0)
            AMin = AMax = V;
        else {
            AMin = std::min(AMin, V);
            AMax = std::max(AMax, V);
        }
        ++NumericValueCount;
    });
    if (Overflow) {
        NumericValueCount = 0;
        return;
    }
    if (NumericValueCount > 0)
        AAvg = ASum / NumericValueCount;
}

// ---- cell parameters and drawing

void TKMDBGrid::GetCellParams(TColumn* Column, qint32 ACol, qint32 ARow, TDBGridCellParams& P)
{
    // Starts from "no picture" because P is reused from cell to cell; the field type may set
    // another index below.
    P.FImageIndex = -1;
    if ((Options() & dgTitles) && ARow == 0) {
        // Pressed while a press on it is tracked and the pointer is on it.
        if (FCellPressed && FPressedCell == TGridCoord{ACol, ARow})
            P.State |= gdPressed;
        else
            P.State &= ~TGridDrawState(gdPressed);
    } else if (const TField* F = Column ? Column->Field() : nullptr) {
        // The picture kind of large objects and Booleans.
        const TFieldType T = F->DataType();
        const bool Bool = T == ftBoolean;
        if (IsBlobFieldType(T) || (Bool && FDrawBool)) {
            QString BoolText;
            if (Bool) {
                try {
                    BoolText = F->AsString();
                } catch (const std::exception&) {
                    BoolText.clear();
                }
            }
            // A field whose null state cannot be read is treated as null, so one failing cell does
            // not break the painting.
            bool Null = true;
            try {
                Null = F->IsNull();
            } catch (const std::exception&) {
            }
            // A null Boolean that still has a display text gets a picture as well, based on
            // AsBoolean.
            if (!Null || (Bool && !BoolText.isEmpty())) {
                try {
                    // The order counts: ftFmtMemo is tested ahead of the general memo case to get
                    // its own picture. An ordinary memo has one only at the lowest zoom with
                    // FShowMemo off, since otherwise its text is drawn.
                    if (Bool)
                        P.FImageIndex = F->AsBoolean() ? 6 : 7;
                    else if (T == ftFmtMemo)
                        P.FImageIndex = 8;
                    else if (IsMemoType(T))
                        P.FImageIndex = FRowHeightsMultiplier == 0 && !FShowMemo ? 1 : -1;
                    else if (T == ftGraphic)
                        P.FImageIndex = FDrawGraphic || FRowHeightsMultiplier > 0 ? -2 : 2;
                    else if (T == ftParadoxOle || T == ftDBaseOle)
                        P.FImageIndex = 3;
                    else
                        P.FImageIndex = 0;
                } catch (const std::exception&) {
                    P.FImageIndex = -1;
                }
            }
        }
    }
    P.FCol = ACol;
    P.FRow = ARow;
    const auto In = [&](const TGridRect& R) {
        return R.Left >= 0 && ACol >= R.Left && ACol <= R.Right && ARow >= R.Top && ARow <= R.Bottom;
    };
    // The pasted mark wins over the selection colour, and a selected cell that the grid already
    // highlights keeps that highlight.
    if (In(FPastedCells)) {
        P.SetBackColor(0xFFDDFF);
        P.FontColor = clBlue;
    } else if (In(FCellSelection) && !HighlightCell(ACol, ARow, P.State)) {
        P.SetBackColor(0xFFDCC0);
        P.FontColor = clBlue;
    }
    // Column and row -1 stand for a call without a grid cell, as for an export, and the handler
    // runs for it too. It is called last, so it can override the picture and colours chosen above,
    // but not for title or indicator cells.
    const bool Export = ACol == -1 && ARow == -1 && Column;
    const bool DataCell = !((Options() & dgTitles) && ARow == 0) && !((Options() & dgIndicator) && ACol == 0);
    if (OnGetCellParams && (Export || DataCell))
        OnGetCellParams(this, Column, P);
}

bool TKMDBGrid::CanEditBlob(const TField* Field) const
{
    return FShowMemo && IsMemoType(Field->DataType());
}

bool TKMDBGrid::CanEditShow()
{
    if (!TDBGrid::CanEditShow())
        return false;
    const TField* F = SelectedField();
    // A drawn Boolean is toggled by the space key and needs no editor.
    if (!F || (F->DataType() == ftBoolean && FDrawBool))
        return false;
    // Memo text is edited in place while it is shown as text; other large objects never.
    if (IsBlobFieldType(F->DataType()) && !(IsMemoType(F->DataType()) && FShowMemo))
        return false;
    bool Allow = true;
    // The handler comes after the built-in checks, so it can forbid an editor but not force one.
    if (OnShowEditor)
        OnShowEditor(this, const_cast<TField*>(F), Allow);
    return Allow;
}

// ---- date drop-down

bool TKMDBGrid::IsDateFieldType(TFieldType T)
{
    return T == ftDate || T == ftDateTime || T == ftTimeStamp || T == ftOraTimeStamp;
}

void TKMDBGrid::ShowCalendar()
{
    TField* F = SelectedField();
    if (!F || !IsDateFieldType(F->DataType()) || !CanModifySelected())
        return;
    HideEditor();
    // The viewport is the parent, so the coordinates from CellRect can be used for the calendar as
    // they are.
    CreateCalendar(viewport());
    QDate D;
    try {
        D = F->IsNull() ? QDate::currentDate() : F->AsDate();
    } catch (...) {
        D = QDate::currentDate();
    }
    // Setting the date in code raises neither clicked nor activated, so opening the calendar does
    // not write to the field.
    FCalendar->setSelectedDate(D.isValid() ? D : QDate::currentDate());
    // The size must be settled before the height is used to find the position.
    FCalendar->adjustSize();
    const QRect Cell = CellRect(Col(), Row());
    int Y = Cell.bottom() + 1;
    // If the calendar does not fit below the cell it moves up: with a viewport of 300, a height of
    // 180 and Y at 200, it goes to 120. It does not go above the top edge.
    if (Y + FCalendar->height() > viewport()->height())
        Y = std::max(0, viewport()->height() - FCalendar->height());
    FCalendar->move(Cell.left(), Y);
    FCalendar->show();
    FCalendar->raise();
    FCalendar->setFocus();
}

TkmDBGridCalendar* TKMDBGrid::CreateCalendar(QWidget* Parent)
{
    // The calendar is kept and reused, but not under another parent; a new one is then made.
    if (FCalendar && FCalendar->parentWidget() != Parent)
        FreeCalendar();
    if (!FCalendar) {
        FCalendar = new TkmDBGridCalendar(Parent);
        FCalendar->setObjectName(QStringLiteral("Calendar"));
        // Exceptions are caught here because the call comes out of a Qt signal, which they must
        // not pass through.
        FCalendar->OnChange = [this](QObject* Sender) {
            try {
                CalendarChange(Sender);
            } catch (const std::exception& E) {
                // A value the data set refuses leaves the field as it was.
                qWarning("%s", E.what());
            }
        };
    }
    return FCalendar;
}

void TKMDBGrid::FreeCalendar()
{
    if (!FCalendar)
        return;
    TkmDBGridCalendar* C = FCalendar;
    // The pointer is cleared before hiding, so code run by that finds no calendar. Deletion waits
    // for the event loop, since the call may come from one of the calendar's own handlers.
    FCalendar = nullptr;
    C->hide();
    C->deleteLater();
}

void TKMDBGrid::HideCalendar()
{
    // SelectCell calls this on every move, so the focus is taken only when a calendar was really
    // open.
    if (FCalendar && FCalendar->isVisible()) {
        FCalendar->hide();
        setFocus();
    }
}

void TKMDBGrid::CalendarChange(QObject*)
{
    TField* F = SelectedField();
    TDataSet* DS = DataLink()->DataSet();
    // Everything is checked again, because the selection or the data set may have changed while
    // the calendar was open.
    if (!F || !DS || !FCalendar || !IsDateFieldType(F->DataType()) || !CanModifySelected())
        return;
    if (DS->State() == dsBrowse)
        DS->Edit();
    const QDate D = FCalendar->selectedDate();
    // A pure date, or a field with no value yet, takes the date alone. Otherwise only the day
    // changes: 5 March 14:30 with 9 March picked becomes 9 March 14:30.
    if (F->DataType() == ftDate || F->IsNull()) {
        F->SetAsDate(D);
    } else {
        // The time of day stays.
        F->SetAsQDateTime(QDateTime(D, F->AsQDateTime().time()));
    }
    // Reached only after the write succeeded; a refused value leaves the calendar open.
    HideCalendar();
    UpdateCurrentCell();
}

// ---- keyboard and mouse

void TKMDBGrid::keyPressEvent(QKeyEvent* Event)
{
    // Ignoring the event lets the parent widget have the key.
    if (!DataLink()->Active()) {
        Event->ignore();
        return;
    }
    TDataSet* DS = DataLink()->DataSet();
    // Taken before the key acts, so that the end of the method can tell whether the record could
    // move at all.
    const bool BofBefore = DS->Bof();
    const bool EofBefore = DS->Eof();
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    const bool Ctrl = Mods & Qt::ControlModifier;
    const bool Shift = Mods & Qt::ShiftModifier;
    const bool Editor = EditorMode() && InplaceEditor() && InplaceEditor()->isVisible();
    const int Key = Event->key();
    // Fire asks for the row selection event at the end, and Platform passes the key on to the base
    // class. Branches that handle a key completely clear both.
    bool Fire = true;
    bool Platform = true;
    const TField* Sel = SelectedField();
    // Comes first so that Escape closes the calendar and does not reach the base class.
    if (Key == Qt::Key_Escape && FCalendar && FCalendar->isVisible()) {
        HideCalendar();
        return;
    }
    // On a field that is not a date these keys fall through to the normal handling.
    if ((Key == Qt::Key_F4 && Mods == Qt::NoModifier) || (Key == Qt::Key_Down && Mods == Qt::AltModifier)) {
        if (Sel && IsDateFieldType(Sel->DataType())) {
            ShowCalendar();
            return;
        }
    }
    if (Key == Qt::Key_Space && Mods == Qt::NoModifier && Sel && Sel->DataType() == ftBoolean && FDrawBool &&
        !Editor && CanModifySelected()) {
        ToggleBoolean();
        ClearCellSelection();
        Platform = false;
    } else if (Key == Qt::Key_H && Mods == Qt::AltModifier) {
        HideColumn(SelectedIndex());
    } else if ((Options() & dgMultiSelect) && Shift && (Key == Qt::Key_Home || Key == Qt::Key_End)) {
        SelectRows(Key == Qt::Key_Home ? -1 : 1, true);
        Platform = Fire = false;
    } else if ((Options() & dgMultiSelect) && Shift && (Key == Qt::Key_PageUp || Key == Qt::Key_PageDown)) {
        // A page is the number of records the data link buffers: with 20, Page Up selects the
        // current row and the 20 before it.
        const int Page = DataLink()->BufferCount();
        SelectRows(Key == Qt::Key_PageUp ? -Page : Page, false);
        Platform = Fire = false;
    } else if (Shift && (Key == Qt::Key_Left || Key == Qt::Key_Right) && !(Options() & dgRowSelect) && !Editor) {
        ChangeSelectedColumnWidth(Key == Qt::Key_Right);
        Platform = Fire = false;
    } else if (Ctrl && Key == Qt::Key_A && (Options() & dgMultiSelect)) {
        // Goes to the first record and then to the last, so the two passes together cover the
        // whole data set, and the last record ends up current.
        SelectRows(-1, true);
        SelectRows(1, true);
    } else if (Ctrl && Key == Qt::Key_C && !Editor) {
        // A cell rectangle comes before whole rows, and those before the text of the current cell.
        if (FCellSelection.Left >= 0)
            CopyRectToClipboard(FCellSelection.Left, FCellSelection.Top, FCellSelection.Right,
                                FCellSelection.Bottom, false, false);
        else if (Options() & dgRowSelect)
            CopyRowsAsText();
        else
            QApplication::clipboard()->setText(CellTextForCopy(Sel));
        Platform = Fire = false;
    } else if (Ctrl && (Key == Qt::Key_X || Key == Qt::Key_V) && !Editor) {
        TField* F = SelectedField();
        const bool HasText = !QApplication::clipboard()->text().isEmpty();
        // Pasting needs text on the clipboard, so an empty one does not wipe the field; cutting
        // does not need it. The whole text goes into this one field, without being split into
        // lines and cells.
        if (F && CanModifySelected() && (Key == Qt::Key_X || HasText)) {
            if (DS->State() == dsBrowse)
                DS->Edit();
            if (Key == Qt::Key_V) {
                F->SetAsString(QApplication::clipboard()->text());
            } else {
                // The text is on the clipboard before the field is emptied, so a failure in the
                // second step loses nothing.
                QApplication::clipboard()->setText(F->AsString());
                F->SetAsString(QString());
            }
            UpdateCurrentCell();
        }
        Platform = Fire = false;
    }
    if (Platform)
        TDBGrid::keyPressEvent(Event);
    // Ctrl with the keypad's plus and minus zooms.
    if (Ctrl && (Mods & Qt::KeypadModifier) && !Editor && (Key == Qt::Key_Plus || Key == Qt::Key_Minus))
        Zoom(Key == Qt::Key_Plus);
    // No event for a modifier key alone, nor when the data set was at its first or last end before
    // the key and still is, as with Up on the first record.
    const bool Modifier = Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt;
    if (Fire && !Modifier && !(BofBefore && DS->Bof()) && !(EofBefore && DS->Eof()))
        FireRowSelectionChanged();
}

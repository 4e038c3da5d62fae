// TkmDBGridEx: the data grid with the single-record view beside it, its panel and data link.
#include "KMDBGrid_RecordView.h"

#include "KMTblUtils.h"
#include "Prompt.h"
#include "TControlAlign.h"

#include <QApplication>
#include <QGridLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <exception>

namespace {

// The classic colour of an inactive window's border: value cells without a record.
constexpr TColor clInactiveBorder = 0xC8D0D4;

// Only the space character counts, so tabs and line breaks at the end stay. "ab  " has N go from 4
// to 2 and gives "ab"; a text of spaces alone ends at N = 0 and gives an empty string.
QString TrimRight(const QString& S)
{
    qsizetype N = S.size();
    while (N > 0 && S.at(N - 1) == QLatin1Char(' '))
        --N;
    return S.left(N);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TkmDBGridPanel

TkmDBGridPanel::TkmDBGridPanel(QObject* AOwner, QWidget* Parent) : QWidget(Parent)
{
    // The owner must be a TkmDBGridEx; with any other object, or null, the constructor throws and
    // no panel comes into being.
    FDBGrid = qobject_cast<TkmDBGridEx*>(AOwner);
    if (!FDBGrid)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    setObjectName(QStringLiteral("GridContainer"));
}

// When the grid is destroyed first, its destructor has already cleared FDBGrid, so nothing here
// touches it. The comparison leaves the grid's pointer alone if it refers to another panel.
TkmDBGridPanel::~TkmDBGridPanel()
{
    // The grid inside dies with the panel; it must not free the panel a second time.
    if (FDBGrid && FDBGrid->FGridContainer == this)
        FDBGrid->FGridContainer = nullptr;
}

void TkmDBGridPanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    LayOut();
}

// The view's width is settled before the realignment, because the right-docked view keeps its own
// width and the grid gets what remains. In the opposite order the grid would be sized around the
// old width.
void TkmDBGridPanel::LayOut()
{
    if (FDBGrid)
        FDBGrid->FitRecordViewWidth();
    RealignControls(this);
}

// Tests isHidden, not isVisible: a view inside a window that is not on screen yet still counts as
// shown, so the size hints are right before the first show.
bool TkmDBGridPanel::ViewShown() const
{
    return FDBGrid && FDBGrid->FStringGrid && !FDBGrid->FStringGrid->isHidden();
}

QSize TkmDBGridPanel::sizeHint() const
{
    if (!FDBGrid)
        return QWidget::sizeHint();
    QSize S = FDBGrid->sizeHint();
    if (ViewShown()) {
        const TkmStringDBGrid* V = FDBGrid->FStringGrid;
        // The wanted width counts unless the view's own minimum is larger. A grid hint of 300, a
        // splitter of 4, a wanted width of 200 and a minimum of 80 give 300 + 4 + 200 = 504.
        S.rwidth() += FDBGrid->SplitterWidth() + std::max(FDBGrid->WantedRecordViewWidth(), V->minimumSizeHint().width());
        S.setHeight(std::max(S.height(), V->sizeHint().height()));
    }
    return S;
}

// Unlike sizeHint, this takes the view's minimum width and not the wanted one, so a layout can
// shrink the panel to the point where FitRecordViewWidth has narrowed the view as far as it goes.
QSize TkmDBGridPanel::minimumSizeHint() const
{
    if (!FDBGrid)
        return QWidget::minimumSizeHint();
    QSize S = FDBGrid->minimumSizeHint();
    if (ViewShown()) {
        const QSize V = FDBGrid->FStringGrid->minimumSizeHint();
        S.rwidth() += FDBGrid->SplitterWidth() + V.width();
        S.setHeight(std::max(S.height(), V.height()));
    }
    return S;
}

// ---------------------------------------------------------------------------------------------
// TkmGridDataLink

TkmDBGridEx* TkmGridDataLink::GridEx() const
{
    // Gives null when the link belongs to a grid of another class; the callers test for that
    // before they use the result.
    return qobject_cast<TkmDBGridEx*>(Grid());
}

// The inherited handling runs on every call, and only the update of the view is guarded.
// FDataSetChanging stops a nested change, raised by the update or by OnColEnter, from starting the
// update again; it also holds back DataSetScrolled and the refresh in RecordChanged meanwhile.
void TkmGridDataLink::DataSetChanged()
{
    TGridDataLink::DataSetChanged();
    TkmDBGridEx* G = GridEx();
    if (!G || FDataSetChanging || !G->FSingleRecordView)
        return;
    FDataSetChanging = true;
    try {
        G->UpdateRecordViewState();
        if (G->OnColEnter)
            G->OnColEnter(G);
    } catch (...) {
        // The flag must be cleared on failure as well. Left set, it would keep the view from
        // following the data set from then on.
        FDataSetChanging = false;
        throw;
    }
    FDataSetChanging = false;
}

// Without the record view this is the plain inherited scroll. With it, a scroll is passed on only
// in browse state and outside a running update; otherwise the inherited call is skipped too, so
// the values being typed are not replaced by a refresh.
void TkmGridDataLink::DataSetScrolled(int Distance)
{
    TkmDBGridEx* G = GridEx();
    if (!G || !G->FSingleRecordView) {
        TGridDataLink::DataSetScrolled(Distance);
        return;
    }
    if (FDataSetChanging)
        return;
    const TDataSet* DS = DataSet();
    if (!DS || DS->State() != dsBrowse)
        return;
    TGridDataLink::DataSetScrolled(Distance);
    FDataSetChanging = true;
    try {
        G->UpdateRecordViewState();
    } catch (...) {
        FDataSetChanging = false;
        throw;
    }
    FDataSetChanging = false;
}

void TkmGridDataLink::RecordChanged(TField* Field)
{
    TGridDataLink::RecordChanged(Field);
    // A value set elsewhere (the grid's editor, a program) shows in the view at once, so that
    // the view never writes an old text back; the view's own typing stays while it has the focus.
    TkmDBGridEx* G = GridEx();
    if (G && G->FSingleRecordView && !FDataSetChanging && !G->ViewHasFocus())
        G->RefreshRecordValues();
}

// Moves the text of the view's current row into its field when the link asks for pending input.
// The focus test matters: without it, a text left in the view could overwrite a value edited in
// the grid.
void TkmGridDataLink::UpdateData()
{
    TkmDBGridEx* G = GridEx();
    if (G && G->FSingleRecordView && G->ViewHasFocus() && G->DataSetEditing())
        G->StoreRecordViewValue();
}

// ---------------------------------------------------------------------------------------------
// TkmDBGridEx: construction and switching

TkmDBGridEx::TkmDBGridEx(QWidget* Parent) : TKMDBGrid(Parent)
{
    // The grid's own link keeps the view in step (no data source is set yet).
    FDataLink = std::make_unique<TkmGridDataLink>(this);
    SetEnableCornerButton(true);
    SetCornerButtonStyle(TCornerButtonStyle::cbsSingleRecordView);
}

TkmDBGridEx::~TkmDBGridEx()
{
    // The calendar is freed before the view because it may be a child of the view, and the view
    // goes before the grid because its event handlers hold a pointer to this grid.
    FFieldNames.clear();
    FreeCalendar();
    delete FSplitter.data();
    delete FStringGrid.data();
    if (TkmDBGridPanel* P = FGridContainer.data()) {
        // The panel is the grid's parent: the grid leaves it before the panel goes.
        FGridContainer = nullptr;
        // With its pointer cleared, the dying panel neither lays out through this half-destroyed
        // grid nor resets its members. Were the grid still a child when the panel is deleted, Qt
        // would delete the grid a second time.
        P->FDBGrid = nullptr;
        if (parentWidget() == P)
            setParent(nullptr);
        delete P;
    }
    // The link goes before the grid's parts it calls back into.
    FDataLink->SetDataSource(nullptr);
}

void TkmDBGridEx::ReportError(const std::exception& E)
{
    ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
}

// Child widgets count too, so the view still has the focus while an editor or a calendar inside it
// holds it.
bool TkmDBGridEx::ViewHasFocus() const
{
    if (!FStringGrid)
        return false;
    const QWidget* F = QApplication::focusWidget();
    return F && (F == FStringGrid || FStringGrid->isAncestorOf(F));
}

// Grid and view act as one control as far as the focus is concerned.
bool TkmDBGridEx::Focused() const
{
    return hasFocus() || ViewHasFocus();
}

bool TkmDBGridEx::AcquireFocus()
{
    // The grid takes the focus; a view that holds it counts as well.
    return TKMDBGrid::AcquireFocus() || (FSingleRecordView && ViewHasFocus());
}

// True only for an active link whose data set is in edit or insert state; code that writes to a
// field or starts editing asks this first.
bool TkmDBGridEx::DataSetEditing() const
{
    const TDataSet* DS = DataLink()->DataSet();
    return DataLink()->Active() && DS && (DS->State() == dsEdit || DS->State() == dsInsert);
}

// Leaving the view stores its pending value first. If that fails, the mode flag is not yet
// changed, so the steps below bring button and view back in line with the old mode, and the
// exception goes on to the caller only at the end.
void TkmDBGridEx::SetSingleRecordView(bool Value)
{
    if (Value == FSingleRecordView)
        return;
    std::exception_ptr Error;
    try {
        if (!Value)
            StoreRecordViewValue();
        else
            HideEditor();
        FSingleRecordView = Value;
    } catch (...) {
        Error = std::current_exception();
    }
    // The button shows the mode a click would lead to, not the current one.
    if (EnableCornerButton())
        SetCornerButtonStyle(FSingleRecordView ? TCornerButtonStyle::cbsMultiRecordView
                                               : TCornerButtonStyle::cbsSingleRecordView);
    UpdateSingleRecordViewStatus();
    if (OnColEnter)
        OnColEnter(this);
    if (OnRecordViewChange)
        OnRecordViewChange(this);
    if (Error)
        std::rethrow_exception(Error);
}

void TkmDBGridEx::CornerButtonClick()
{
    SetSingleRecordView(!FSingleRecordView);
}

void TkmDBGridEx::keyPressEvent(QKeyEvent* Event)
{
    Guarded([&] { TKMDBGrid::keyPressEvent(Event); });
}

// Builds panel, view and splitter once, on the first switch to the record view. The panel takes
// the grid's place in the parent here, but the grid itself is moved into the panel later, by
// UpdateSingleRecordViewStatus.
void TkmDBGridEx::CreateRecordView()
{
    QWidget* Parent = parentWidget();
    FGridContainer = new TkmDBGridPanel(this, Parent);
    TkmDBGridPanel* P = FGridContainer;
    P->setGeometry(geometry());
    // In a layout the panel stands where the grid stood and grows and shrinks as it did.
    P->setSizePolicy(sizePolicy());
    SetControlAlign(P, ControlAlign(this));
    // replaceWidget hands back the layout item that held the grid, and the caller owns it.
    // Deleting the item does not delete the grid.
    if (Parent && Parent->layout())
        delete Parent->layout()->replaceWidget(this, P);
    // Docked to the right in creation order: the view at the edge, the splitter left of it.
    FStringGrid = new TkmStringDBGrid(P, this);
    TkmStringDBGrid* V = FStringGrid;
    V->setObjectName(QStringLiteral("SingleRecordViewGrid"));
    V->hide();
    // Column 0 holds the field names and column 1 the values; row 0 is the header, so the fields
    // start at row 1.
    V->SetColCount(2);
    V->SetRowCount(2);
    V->SetFixedCols(1);
    V->SetFixedRows(1);
    V->SetOptions(V->Options() | goRangeSelect | goDrawFocusSelected | goTabs);
    SetControlAlign(V, alRight);
    V->OnGetCellParams = [this](QObject*, qint32 C, qint32 R, TCellParams& Params) {
        RecordViewGetCellParams(C, R, Params);
    };
    V->OnSelectCell = [this](QObject*, qint32 C, qint32 R, bool& CanSelect) {
        RecordViewSelectCell(C, R, CanSelect);
    };
    V->OnSetEditText = [this](QObject*, qint32 C, qint32 R, const QString& Value) {
        RecordViewSetEditText(C, R, Value);
    };
    V->OnEditChange = [this](QObject*) { RecordViewEditChange(); };
    V->OnGetEditReadOnly = [this](QObject*, qint32 C, qint32 R, bool& RO) { RecordViewGetEditReadOnly(C, R, RO); };
    // Only the value column opens an editor.
    V->OnShowEditor = [](QObject*, qint32 C, qint32, bool& CanShow) { CanShow = C == 1; };
    V->OnGetEditLimit = [this](QObject*, qint32& MaxLength) { RecordViewGetEditLimit(MaxLength); };
    V->OnGetPicklist = [this](QObject*, qint32, qint32 R, QStringList& L) { RecordViewGetPicklist(R, L); };
    V->OnGetEditButtonStyle = [this](QObject*, qint32, qint32 R, TInplaceButtonStyle& S) {
        RecordViewGetEditButtonStyle(R, S);
    };
    V->OnEditButtonClick = [this](QObject*) { Guarded([this] { RecordViewEditButtonClick(); }); };
    V->OnGetColFormat = [](QObject*, qint32, TSortStyle&, QString&, QString&) {};

    FSplitter = new TkmSplitter(P);
    FSplitter->setObjectName(QStringLiteral("Splitter"));
    FSplitter->hide();
    FSplitter->SetAlign(alRight);
    // A width set by dragging is remembered and from then on takes precedence over the width
    // computed from the contents, until LinkActive resets it to 0.
    FSplitter->OnMoved = [this](QObject*) {
        if (FStringGrid)
            FStringGridWidth = FStringGrid->width();
    };
}

// Brings the widgets in line with the mode flag and the link. The view is shown only when the mode
// is on and the data is active; in every other case it is hidden and the grid takes over the
// view's current field.
void TkmDBGridEx::UpdateSingleRecordViewStatus()
{
    FreeCalendar();
    if (FSingleRecordView && DataLink()->Active()) {
        // Read before the grid changes its parent: setParent hides a widget, which then loses the
        // focus.
        const bool WasFocused = Focused();
        if (!FGridContainer)
            CreateRecordView();
        TkmDBGridPanel* P = FGridContainer;
        P->show();
        // Needed only the first time, since the grid stays in the panel when the view is hidden
        // again. The show() below undoes the hiding that setParent brings.
        if (parentWidget() != P) {
            setParent(P);
            move(0, 0);
        }
        SetControlAlign(this, alClient);
        show();
        FSplitter->show();
        FStringGrid->show();
        // The view follows the grid in the focus chain: Tab (Ctrl+Tab while the grid takes Tab
        // for its cells) leads from the grid into the view, Shift+Tab (Ctrl+Shift+Tab) back.
        QWidget::setTabOrder(this, FStringGrid);
        // The settings come before the filling, which measures the texts with the font set here.
        ApplyRecordViewSettings();
        FillRecordView();
        P->LayOut();
        P->updateGeometry();
        // The grid gets its focus back first, and the next step passes it on to the view. If the
        // view is disabled, the focus stays with the grid.
        if (WasFocused)
            setFocus();
        const bool EditorFocused = InplaceEditor() && InplaceEditor()->hasFocus();
        if ((hasFocus() || ViewHasFocus() || EditorFocused) && FStringGrid->isEnabled())
            FStringGrid->setFocus();
        // Scrolls down so that the selected row is in sight. With TopRow 1, 8 visible rows and row
        // 12 selected, the new top row is 1 + 12 - 8 = 5, which shows rows 5 to 12.
        const qint32 Visible = FStringGrid->VisibleRowCount();
        if (FStringGrid->Row() >= Visible)
            FStringGrid->SetTopRow(FStringGrid->TopRow() + FStringGrid->Row() - Visible);
        return;
    }
    if (!FStringGrid)
        return;
    // The field is looked up before HideRecordView, which clears the names that RowField depends
    // on.
    TField* Field = nullptr;
    if (DataLink()->Active())
        Field = RowField(FStringGrid->Row());
    const bool HadFocus = ViewHasFocus() || hasFocus();
    raise();
    if (Field)
        SetSelectedField(Field);
    // The focus moves to the grid while the view is still shown; hiding a focused view would let
    // Qt pass the focus to some other widget.
    if (HadFocus && isEnabled())
        setFocus();
    HideRecordView();
}

// The widgets are hidden but kept for the next switch. Rows and texts are cleared so that no value
// of the last record remains; ApplyRecordViewSettings and FillRecordView put captions and rows
// back.
void TkmDBGridEx::HideRecordView()
{
    FFieldNames.clear();
    if (FSplitter)
        FSplitter->hide();
    if (FStringGrid) {
        FStringGrid->hide();
        FStringGrid->SetRowCount(2);
        FStringGrid->ClearRect(0, 0, 1, 1);
    }
    if (FGridContainer) {
        // Gives the grid the space that the view and the splitter took.
        RealignControls(FGridContainer);
        FGridContainer->updateGeometry();
    }
}

// Copies the grid's look and editing rules to the view. It runs when the view is shown and again
// when the data becomes active, because the read-only state depends on the data set.
void TkmDBGridEx::ApplyRecordViewSettings()
{
    TkmStringDBGrid* V = FStringGrid;
    if (!V)
        return;
    V->setFont(font());
    TGridOptions O = V->Options();
    const TDBGridOptions G = Options();
    if (G & dgColumnResize) O |= goColSizing;
    if (G & dgColLines) O |= goVertLine;
    if (G & dgRowLines) O |= goHorzLine;
    if (G & dgEditing) O |= goEditing;
    else O |= goRangeSelect;
    if (G & dgAlwaysShowEditor) O |= goAlwaysShowEditor;
    V->SetOptions(O);
    TExtraGridOptions E = egoFixedRowShowSelected | egoColAutosizing;
    if (IntelliZoom())
        E |= egoIntelliChangeRowHeights;
    V->SetExtraOptions(E);
    V->SetDefaultRowHeight(DefaultRowHeight());
    V->SetRowHeightsMultiplier(RowHeightsMultiplier());
    V->SetDrawingStyle(DrawingStyle());
    V->SetColor(Color());
    V->SetFixedColor(FixedColor());
    const TDataSet* DS = DataLink()->DataSet();
    V->SetReadOnly(ReadOnly() || !DataLink()->Active() || !DS || !DS->CanModify());
    V->SetCells(0, 0, FFieldNameColumnCaption.isEmpty() ? QStringLiteral("Field") : FFieldNameColumnCaption);
    V->SetCells(1, 0, FFieldValueColumnCaption.isEmpty() ? QStringLiteral("Value") : FFieldValueColumnCaption);
    PlaceRecordView();
}

void TkmDBGridEx::PlaceRecordView()
{
    if (FGridContainer)
        FGridContainer->LayOut();
}

// A hidden splitter takes no room, so it counts as 0 in the width sums.
int TkmDBGridEx::SplitterWidth() const
{
    return FSplitter && !FSplitter->isHidden() ? FSplitter->width() : 0;
}

// 0 in FStringGridWidth means that no width was set by dragging; then the width FillRecordView
// worked out from the contents applies.
int TkmDBGridEx::WantedRecordViewWidth() const
{
    return FStringGridWidth != 0 ? FStringGridWidth : FRecordViewWidth;
}

void TkmDBGridEx::FitRecordViewWidth()
{
    // A narrow panel narrows the view rather than squeezing the grid out of sight; the view
    // gets its width back when the panel widens again.
    TkmStringDBGrid* V = FStringGrid;
    if (!V || V->isHidden() || !FGridContainer)
        return;
    // Room is what remains beside the grid at its minimum. A panel of 500, a splitter of 4 and a
    // grid minimum of 100 leave 396, so a wanted 450 becomes 396 and a wanted 200 stays. If Room
    // falls below the view's own minimum, that minimum wins.
    const int Room = FGridContainer->contentsRect().width() - SplitterWidth() - minimumSizeHint().width();
    const int W = std::max(V->minimumSizeHint().width(), std::min(WantedRecordViewWidth(), Room));
    if (W != V->width())
        V->resize(W, V->height());
}

QString TkmDBGridEx::RecordViewText(const TField* Field) const
{
    // Large binary values show as a mark, as the platform's display text of such fields does;
    // memo texts show as they are.
    if (Field && IsBlobFieldType(Field->DataType()) && !IsMemoFieldType(Field->DataType())) {
        // A field whose null state can't be read shows as empty, so one bad value does not stop
        // the whole view from filling.
        try {
            return Field->IsNull() ? QString() : QStringLiteral("(BLOB)");
        } catch (...) {
            return {};
        }
    }
    QString Text = FieldDisplayText(Field);
    if (Field && TrimTrailingSpaces() && IsStringFieldType(Field->DataType()))
        Text = TrimRight(Text);
    return Text;
}

// Rebuilds the rows from the grid's columns, one row for each column below the header, then sizes
// the view and selects the row of the grid's current field.
void TkmDBGridEx::FillRecordView()
{
    TkmStringDBGrid* V = FStringGrid;
    const int N = Columns().Count();
    V->SetRowCount(N + 1);
    FFieldNames = QStringList();
    const TField* Selected = SelectedField();
    qint32 SelectedRow = 1;
    int MaxValue = 0;
    const QFontMetrics FM(V->font());
    for (int I = 0; I < N; ++I) {
        const TColumn* C = Columns()[I];
        const TField* F = C->Field();
        V->SetCells(0, I + 1, C->Title().Caption());
        const QString Text = RecordViewText(F);
        V->SetCells(1, I + 1, Text);
        FFieldNames << (F ? F->FieldName() : QString());
        if (F && F == Selected)
            SelectedRow = I + 1;
        MaxValue = std::max(MaxValue, FM.horizontalAdvance(Text) + 6);
    }
    V->AutoadjustColWidths(0);
    // Keeps the value column between one and four default widths. With a default of 64, a longest
    // text of 30 gives 64, one of 150 stays 150, and one of 500 is cut to 256.
    const int Wanted = std::max(std::min(MaxValue, 4 * V->DefaultColWidth()), V->DefaultColWidth());
    const int W0 = V->ColWidths(0);
    const int W1 = V->ColWidths(1);
    // A column that is too narrow is widened. One that is wider than wanted is narrowed only if
    // the view can't hold both columns and the 6 extra pixels.
    if (W1 < Wanted || (W1 > Wanted && V->width() < W0 + W1 + 6))
        V->SetColWidths(1, Wanted);
    if (FStringGridWidth != 0) {
        V->resize(FStringGridWidth, V->height());
    } else {
        int W = V->ColWidths(0) + V->ColWidths(1) + 6;
        // When the rows don't all fit, the view will have a vertical scroll bar, and its width is
        // added so that it does not cover the values.
        if (V->VisibleRowCount() < V->RowCount() - V->FixedRows())
            W += V->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        V->resize(W, V->height());
    }
    // Saved before PlaceRecordView, which may narrow the view to fit the panel. Saved afterwards,
    // the narrowed width would become the wanted one and the view would not grow back.
    FRecordViewWidth = V->width();
    PlaceRecordView();
    if (FGridContainer)
        FGridContainer->updateGeometry();
    V->SetSelection({1, SelectedRow, 1, SelectedRow});
}

// Updates the value column only; rows, names, widths and selection stay. The smaller of the column
// count and the data row count is used, so 5 columns with a RowCount of 4 refresh rows 1 to 3.
void TkmDBGridEx::RefreshRecordValues()
{
    if (!FStringGrid)
        return;
    const int N = std::min<int>(Columns().Count(), int(FStringGrid->RowCount()) - 1);
    for (int I = 0; I < N; ++I)
        FStringGrid->SetCells(1, I + 1, RecordViewText(RowField(I + 1)));
}

// Turns a view row into its field. Row 0, a row past the names, an inactive link and a column
// without a field all give null. The lookup goes by name on each call, so no field pointer is kept
// while the data set is closed and opened.
TField* TkmDBGridEx::RowField(qint32 ARow) const
{
    if (ARow < 1 || ARow > FFieldNames.size() || !DataLink()->Active())
        return nullptr;
    const QString& Name = FFieldNames.at(ARow - 1);
    const TDataSet* DS = DataLink()->DataSet();
    return Name.isEmpty() || !DS ? nullptr : DS->FindField(Name);
}

TColumn* TkmDBGridEx::RowColumn(qint32 ARow) const
{
    // The row's own field decides; without one, the column the row was filled from.
    const TField* F = RowField(ARow);
    if (F) {
        // Searched from the end, so if several columns show the same field, the last one decides.
        // RecordViewGetEditReadOnly picks its column the same way.
        for (int I = Columns().Count() - 1; I >= 0; --I)
            if (Columns()[I]->Field() == F)
                return Columns()[I];
        return nullptr;
    }
    return DataLink()->Active() && ARow >= 1 && ARow <= Columns().Count() ? Columns()[ARow - 1] : nullptr;
}

// Writes the current row's text to its field, and does nothing unless the data set is in edit or
// insert state and the field can be written as text. Callers must call it while Row() still names
// the row that was edited.
void TkmDBGridEx::StoreRecordViewValue()
{
    if (!DataSetEditing() || FFieldNames.isEmpty() || !FStringGrid)
        return;
    const qint32 Row = FStringGrid->Row();
    TField* F = RowField(Row);
    if (!F || F->ReadOnly() || IsBinaryFieldType(F->DataType()))
        return;
    // The editor is closed before the cell is read.
    FStringGrid->HideEditor();
    const QString Text = FStringGrid->Cells(1, Row);
    try {
        // An empty text sets a number or date to null, while a text field takes the empty string.
        // A text equal to the field's value is not written again, so an unchanged row does not
        // alter the record; a null field is written even when the texts match.
        if (Text.isEmpty() && !IsStringFieldType(F->DataType()))
            F->Clear();
        else if (F->AsString() != Text || F->IsNull())
            F->SetAsString(Text);
    } catch (...) {
        // A refused text is replaced by the field's real value before the error goes on, so the
        // view does not keep showing something that was not stored.
        FStringGrid->SetCells(1, Row, RecordViewText(F));
        throw;
    }
}

// Called by the data link after a change or a scroll. Whether the data set can be modified may
// have changed too, so the read-only state is worked out anew before the values are read.
void TkmDBGridEx::UpdateRecordViewState()
{
    if (!FSingleRecordView || !FStringGrid)
        return;
    const TDataSet* DS = DataLink()->DataSet();
    FStringGrid->SetReadOnly(ReadOnly() || !DataLink()->Active() || !DS || !DS->CanModify());
    if (DataLink()->Active()) {
        FStringGrid->SelectCell(FStringGrid->Col(), FStringGrid->Row());
        RefreshRecordValues();
    }
}

void TkmDBGridEx::SetFieldNameColumnCaption(const QString& Value)
{
    if (Value == FFieldNameColumnCaption)
        return;
    FFieldNameColumnCaption = Value;
    if (FStringGrid)
        FStringGrid->SetCells(0, 0, Value);
}

void TkmDBGridEx::SetFieldValueColumnCaption(const QString& Value)
{
    if (Value == FFieldValueColumnCaption)
        return;
    FFieldValueColumnCaption = Value;
    if (FStringGrid)
        FStringGrid->SetCells(1, 0, Value);
}

// ---------------------------------------------------------------------------------------------
// Overrides of the grid

void TkmDBGridEx::LinkActive(bool Value)
{
    {
        // Painting of the panel is held off only within this block; the guard must be gone before
        // the view is arranged and shown below.
        std::unique_ptr<TRedrawOff> Off;
        if (FSingleRecordView && FGridContainer)
            Off = std::make_unique<TRedrawOff>(FGridContainer);
        TKMDBGrid::LinkActive(Value);
    }
    // Data opened while the view is off may have other fields, so a dragged width is dropped and
    // the next view is sized by its contents.
    if (Value && !FSingleRecordView)
        FStringGridWidth = 0;
    if (FSingleRecordView) {
        if (Value && FStringGrid)
            ApplyRecordViewSettings();
        UpdateSingleRecordViewStatus();
    } else {
        HideRecordView();
    }
}

// After the inherited handling the view's values are read again. The focus goes back to the view
// if it, or a calendar inside it, held it.
void TkmDBGridEx::CalendarChange(QObject* Sender)
{
    TKMDBGrid::CalendarChange(Sender);
    if (FStringGrid && FStringGrid->isVisible()) {
        RefreshRecordValues();
        if (ViewHasFocus() || (Calendar() && Calendar()->parentWidget() == FStringGrid))
            FStringGrid->setFocus();
    }
}

void TkmDBGridEx::DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState)
{
    // Only one cell should look focused, and while the view has the focus that is the view's.
    if (FSingleRecordView && ViewHasFocus())
        AState &= ~gdFocused;
    TKMDBGrid::DrawCell(ACol, ARow, ARect, AState);
}

bool TkmDBGridEx::SelectCell(qint32 ACol, qint32 ARow)
{
    if (!TKMDBGrid::SelectCell(ACol, ARow))
        return false;
    // The grid leads the view only while the view lacks the focus. When the view has it,
    // RecordViewSelectCell leads the grid, and without this test each would keep moving the other.
    if (FSingleRecordView && FStringGrid && !ViewHasFocus()) {
        if (DataSetEditing())
            RefreshRecordValues();
        // Data column 2 is row 3 of the view. A negative result means the cell belongs to no data
        // column, and the view's selection stays.
        const int DataCol = RawToDataColumn(ACol);
        if (DataCol >= 0 && DataCol + 1 < FStringGrid->RowCount())
            FStringGrid->SetSelection({1, DataCol + 1, 1, DataCol + 1});
    }
    return true;
}

void TkmDBGridEx::ColumnMoved(qint32 FromIndex, qint32 ToIndex)
{
    TKMDBGrid::ColumnMoved(FromIndex, ToIndex);
    if (!FSingleRecordView || !FStringGrid)
        return;
    const int From = RawToDataColumn(FromIndex);
    const int To = RawToDataColumn(ToIndex);
    if (From < 0 || To < 0 || From >= FFieldNames.size() || To >= FFieldNames.size() || From == To)
        return;
    // The view's rows follow the columns: the moved row goes to its new place (a move by one
    // place is a swap), each row keeping its field name.
    const int Step = From < To ? 1 : -1;
    // Moving column 0 to place 2 turns A B C into B A C and then B C A. The names are swapped
    // together with the rows, since RowField reads the field from the name at the row's place.
    for (int I = From; I != To; I += Step) {
        FStringGrid->SwapRows(I + 1, I + 1 + Step);
        FFieldNames.swapItemsAt(I, I + Step);
    }
}

void TkmDBGridEx::changeEvent(QEvent* Event)
{
    TKMDBGrid::changeEvent(Event);
    // The view is the grid's sibling in the panel, not its child, so Qt does not pass the enabled
    // state on and it is set here.
    if (Event->type() == QEvent::EnabledChange && FStringGrid) {
        FStringGrid->setEnabled(isEnabled());
        FStringGrid->SetColor(Color());
    }
}

void TkmDBGridEx::focusOutEvent(QFocusEvent* Event)
{
    // The pending value is stored before the inherited handling of the lost focus; outside edit
    // and insert state the call does nothing.
    if (FSingleRecordView)
        Guarded([this] { StoreRecordViewValue(); });
    TKMDBGrid::focusOutEvent(Event);
}

// ---------------------------------------------------------------------------------------------
// Clipboard and printing

void TkmDBGridEx::CopyToClipboard()
{
    // Copies the whole view, with header and field names: 5 fields make 6 rows, indexes 0 to 5.
    if (FSingleRecordView && FStringGrid)
        FStringGrid->CopyRectToClipboard(0, 0, FStringGrid->ColCount() - 1, FStringGrid->RowCount() - 1, false, false);
}

void TkmDBGridEx::PasteFromClipboard(int& PastedColCount, int& PastedRowCount)
{
    if (!FSingleRecordView || !FStringGrid) {
        TKMDBGrid::PasteFromClipboard(PastedColCount, PastedRowCount);
        return;
    }
    // When nothing may be pasted, both counts keep the values the caller passed in.
    if (ReadOnly())
        return;
    const TDataSet* DS = DataLink()->DataSet();
    if (DS && DS->CanModify()) {
        qint32 C = 0, R = 0;
        FStringGrid->PasteRectFromClipboard(C, R);
        PastedColCount = C;
        PastedRowCount = R;
    }
}

void TkmDBGridEx::Print()
{
    if (FSingleRecordView && FStringGrid)
        FStringGrid->Print();
}

// ---------------------------------------------------------------------------------------------
// Handlers of the view's events

void TkmDBGridEx::RecordViewGetCellParams(qint32 ACol, qint32 ARow, TCellParams& Params)
{
    TkmStringDBGrid* V = FStringGrid;
    if (!V)
        return;
    // The header row takes the grid's title font but keeps the colour it came with.
    if (ARow == 0) {
        Params.Font = TCellFont(TitleFont(), Params.Font.Color);
        return;
    }
    TColumn* Column = RowColumn(ARow);
    // The name cells look like the grid's column titles. Without a column they fall back to the
    // view's fixed colour, and in a disabled grid they keep the colours given.
    if (ACol == 0) {
        Params.State |= gdFixed;
        Params.Layout = tlCenter;
        if (isEnabled()) {
            if (Column) {
                Params.BackColor = Column->Title().Color();
                Params.Font = TCellFont(Column->Title().Font(), Column->Title().FontColor());
            } else {
                Params.BackColor = QColorToColor(V->FixedColor());
                Params.Font = TCellFont(TitleFont(), Params.Font.Color);
            }
        }
        return;
    }
    if (!isEnabled())
        return;
    const TDataSet* DS = DataLink()->DataSet();
    // A negative position means there is no current record, as in an empty data set. Otherwise the
    // cell takes its column's colours, except that freshly pasted cells keep their mark while the
    // record is being edited.
    if (!DataLink()->Active() || !DS || DS->CurrentRecordPos() < 0) {
        Params.BackColor = clInactiveBorder;
    } else if (!(Params.CellStyle() == cstPastedFromClipboard && DataSetEditing()) && Column) {
        Params.BackColor = Column->Color();
        Params.Font = TCellFont(Column->Font(), Column->FontColor());
    }
    // A value cell is highlighted when it is selected itself or when the record is among the
    // grid's selected rows. This comes last so that it overrides the column's colours. A focused
    // cell is left out only if the view draws focused cells as unselected.
    const bool Selected = (Params.State & gdSelected) ||
                          ((Options() & dgMultiSelect) && const_cast<TkmDBGridEx*>(this)->SelectedRows().CurrentRowSelected());
    if (Selected && !((Params.State & gdFocused) && !(V->Options() & (goDrawFocusSelected | goRowSelect)))) {
        Params.BackColor = clHighlight;
        Params.Font.Color = clHighlightText;
    }
}

// Runs before the view moves, so Row() is still the row being left. That row's value is stored
// first, and only then does the grid follow to the new field.
void TkmDBGridEx::RecordViewSelectCell(qint32 ACol, qint32 ARow, bool& CanSelect)
{
    (void)ACol;
    if (!CanSelect || !FStringGrid || !FStringGrid->isVisible())
        return;
    if (Calendar() && Calendar()->isVisible())
        HideCalendar();
    if (ARow == FStringGrid->Row())
        return;
    TField* F = RowField(ARow);
    if (!F)
        return;
    const bool HasFocus = ViewHasFocus();
    if (HasFocus)
        StoreRecordViewValue();
    FStringGrid->viewport()->update();
    if (HasFocus && F != SelectedField())
        SetSelectedField(F);
}

// Puts the data set into edit or insert state at the first real change of a text. The value itself
// goes to the field later, through StoreRecordViewValue.
void TkmDBGridEx::RecordViewSetEditText(qint32 ACol, qint32 ARow, const QString& Value)
{
    TDataSet* DS = DataLink()->DataSet();
    if (!DataLink()->Active() || !DS || !DS->CanModify())
        return;
    bool RO = false;
    RecordViewGetEditReadOnly(ACol, ARow, RO);
    TField* F = RowField(ARow);
    if (RO || !F)
        return;
    const int I = ColIndexByName(F->FieldName());
    if (I < 0 || Columns()[I]->ReadOnly())
        return;
    const QString Current = FieldDisplayText(F);
    // For a null field any non-empty text is a change. Otherwise the text is compared with the
    // displayed one, so opening and closing an editor does not start an edit.
    const bool Changed = F->IsNull() ? !Value.isEmpty() : Value != Current;
    if (!Changed || DataSetEditing())
        return;
    // Without a current record there is nothing to edit, so typing begins a new one.
    if (DS->CurrentRecordPos() >= 0)
        DS->Edit();
    else
        DS->Insert();
    // Starting the edit can refresh the view through the data link and bring the old text back;
    // the typed text is then put in again.
    if (FStringGrid && FStringGrid->Cells(1, ARow) != Value)
        FStringGrid->SetCells(1, ARow, Value);
}

// Starts editing as soon as the editor's text changes, before the cell takes the text. Later
// changes leave early because the data set is already being edited.
void TkmDBGridEx::RecordViewEditChange()
{
    TDataSet* DS = DataLink()->DataSet();
    if (!DataLink()->Active() || !DS || !FStringGrid || !FStringGrid->isVisible() || DataSetEditing())
        return;
    // Only a change that can be written starts editing.
    bool RO = false;
    RecordViewGetEditReadOnly(1, FStringGrid->Row(), RO);
    if (RO || ReadOnly())
        return;
    Guarded([DS] {
        if (DS->CurrentRecordPos() >= 0)
            DS->Edit();
        else
            DS->Insert();
    });
}

void TkmDBGridEx::RecordViewGetEditReadOnly(qint32 ACol, qint32 ARow, bool& ReadOnly)
{
    if (ACol < 1 || ARow < 1) {
        // Names and the header are never edited.
        ReadOnly = true;
        return;
    }
    const TField* F = RowField(ARow);
    TColumn* Column = nullptr;
    if (F)
        for (int I = Columns().Count() - 1; I >= 0 && !Column; --I)
            if (Columns()[I]->Field() == F)
                Column = Columns()[I];
    const TDataSet* DS = DataLink()->DataSet();
    // Read-only unless shown otherwise: the data set must be modifiable and the field neither
    // read-only nor binary. After that the column's own setting decides, if there is a column.
    ReadOnly = true;
    if (DS && DS->CanModify() && (!F || (!F->ReadOnly() && !IsBinaryFieldType(F->DataType()))))
        ReadOnly = Column ? Column->ReadOnly() : false;
}

void TkmDBGridEx::RecordViewGetEditLimit(qint32& MaxLength)
{
    // Only text fields limit the typing: the size of a number is its scale.
    const TField* F = FStringGrid ? RowField(FStringGrid->Row()) : nullptr;
    MaxLength = F && IsStringFieldType(F->DataType()) ? F->Size() : 0;
}

void TkmDBGridEx::RecordViewGetPicklist(qint32 ARow, QStringList& PickList)
{
    const TField* F = RowField(ARow);
    const int I = F ? ColIndexByName(F->FieldName()) : -1;
    // The list is replaced only when the column has entries; otherwise the caller's list stays.
    if (I >= 0 && !Columns()[I]->PickList().isEmpty())
        PickList = Columns()[I]->PickList();
}

void TkmDBGridEx::RecordViewGetEditButtonStyle(qint32 ARow, TInplaceButtonStyle& Style)
{
    const TField* F = RowField(ARow);
    const int I = F ? ColIndexByName(F->FieldName()) : -1;
    if (!DataLink()->Active() || I < 0)
        return;
    const TColumn* C = Columns()[I];
    const TDataSet* DS = DataLink()->DataSet();
    // A pick list comes before an ellipsis button, but only while the data can be modified. For an
    // ellipsis column the field type decides between the calendar's style and the plain button; in
    // other cases the style stays as given.
    if (DS && DS->CanModify() && !C->PickList().isEmpty())
        Style = ibAuto;
    else if (C->ButtonStyle() == cbsEllipsis)
        Style = IsDateFieldType(F->DataType()) ? ibPseudoAuto : ibEllipsis;
}

void TkmDBGridEx::RecordViewEditButtonClick()
{
    TkmStringDBGrid* V = FStringGrid;
    if (!V)
        return;
    const qint32 Row = V->Row();
    TField* F = RowField(Row);
    // The open editor's text goes into the cell first, so that the code below works with what was
    // typed.
    if (F && DataLink()->Active() && V->EditorOpen())
        V->SetCells(1, Row, V->GridEdit()->text());
    if (!F)
        return;
    // Date fields open the calendar and do not reach OnEditButtonClick. A click while the calendar
    // is open closes it.
    if (IsDateFieldType(F->DataType())) {
        if (Calendar() && Calendar()->isVisible()) {
            HideCalendar();
            return;
        }
        // The grid's calendar stores into the selected field: the row's field.
        if (F != SelectedField())
            SetSelectedField(F);
        TkmDBGridCalendar* Cal = CreateCalendar(V);
        QDate D;
        // A null date, or one that can't be read, starts the calendar at today.
        try {
            D = F->IsNull() ? QDate::currentDate() : F->AsDate();
        } catch (...) {
            D = QDate::currentDate();
        }
        Cal->setSelectedDate(D.isValid() ? D : QDate::currentDate());
        Cal->adjustSize();
        const QRect Cell = V->CellRect(V->Col(), Row);
        const QPoint At = V->viewport()->mapTo(V, QPoint(Cell.left(), Cell.bottom() + 1));
        int Y = At.y();
        // The calendar is a child of the view and would be cut off at its edge, so it moves up. In
        // a view 300 high, a calendar 180 high placed at 200 would end at 380 and goes to 300 -
        // 180 = 120, though never above 0.
        if (Y + Cal->height() > V->height())
            Y = std::max(0, V->height() - Cal->height());
        Cal->move(At.x(), Y);
        Cal->show();
        Cal->raise();
        Cal->setFocus();
        return;
    }
    if (!OnEditButtonClick)
        return;
    // Cell and field texts are noted before the handler runs, to tell afterwards whether it
    // changed the field.
    const QString CellText = V->Cells(1, Row);
    const bool Blob = IsBlobFieldType(F->DataType());
    const QString FieldText = Blob ? QString() : FieldDisplayText(F);
    OnEditButtonClick(this);
    RefreshRecordValues();
    // The field is looked up again because the handler may have closed or reopened the data set.
    const TField* After = RowField(Row);
    const QString NewFieldText = Blob || !After ? QString() : FieldDisplayText(After);
    // The refresh replaced the typed text with the field's value. If the handler left the field's
    // text as it was, the typed text returns; if it set a new value, that value stays.
    if (NewFieldText == FieldText && V->Cells(1, Row) != CellText)
        V->SetCells(1, Row, CellText);
}

#pragma once
// The data grid with a single-record view: TkmDBGridEx can show the current record beside the
// grid as a two-column list of field names and values (TkmStringDBGrid), behind a splitter,
// inside a panel (TkmDBGridPanel) that takes the grid's place in its parent. The corner button
// switches the view on and off; the grid's data link (TkmGridDataLink) keeps the view in step
// with the data set. Values typed in the view are written to their fields when another row of
// the view is chosen, when the data set posts, when the grid loses the focus or when the view
// closes; a value the field refuses puts the field's own value back in the cell.
#include "KMCtrl_Splitter.h"
#include "KMDBGrid.h"
#include "kmStringGrid.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class TkmDBGridEx;
class TkmStringDBGrid;

// Switches a widget's painting off while it lives and on again afterwards, also on errors.
class TRedrawOff {
public:
    explicit TRedrawOff(QWidget* W) : FWidget(W) { FWidget->setUpdatesEnabled(false); }
    ~TRedrawOff()
    {
        FWidget->setUpdatesEnabled(true);
        FWidget->update();
    }
    TRedrawOff(const TRedrawOff&) = delete;
    TRedrawOff& operator=(const TRedrawOff&) = delete;

private:
    QWidget* FWidget;
};

// The panel that holds grid, splitter and view; it lays its docked children out on resizing.
// In a layout it asks for the room of the grid and the view together, so that both stay in
// sight beside other growing widgets.
class TkmDBGridPanel : public QWidget {
    Q_OBJECT
public:
    // AOwner must be the grid the panel serves (anything else raises EInvalidCast).
    explicit TkmDBGridPanel(QObject* AOwner, QWidget* Parent = nullptr);
    ~TkmDBGridPanel() override;
    TkmDBGridEx* DBGrid() const { return FDBGrid; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Fits the view's width to the panel and docks grid, splitter and view.
    void LayOut();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    friend class TkmDBGridEx;
    bool ViewShown() const;
    TkmDBGridEx* FDBGrid;
};

// A cast of an owner that is not of the class wanted.
class EInvalidCast : public std::runtime_error {
public:
    explicit EInvalidCast(const QString& Message) : std::runtime_error(Message.toStdString()) {}
};

// The grid's data link while the grid is a TkmDBGridEx: scrolling and changes of the data set
// refresh the view; a post first stores the value being typed in the view.
class TkmGridDataLink : public TGridDataLink {
public:
    explicit TkmGridDataLink(TDBGrid* Grid) : TGridDataLink(Grid) {}

protected:
    void DataSetChanged() override;
    void DataSetScrolled(int Distance) override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;

private:
    TkmDBGridEx* GridEx() const;
    bool FDataSetChanging = false;
};

// The single-record view: field names in column 0, values in column 1. Only value cells can be
// selected; Escape and Insert act on the data set; cut and paste write through to the fields
// and put every cell back when a field refuses its text.
class TkmStringDBGrid : public TkmStringGrid {
    Q_OBJECT
public:
    explicit TkmStringDBGrid(QWidget* Parent = nullptr, TkmDBGridEx* AOwner = nullptr);
    TkmDBGridEx* DBGrid() const { return FDBGrid; }

    void CutRectToClipboard(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2, bool CommaSeparated,
                            bool NoLineBreaks) override;
    void PasteRectFromClipboard(qint32& PastedColCount, qint32& PastedRowCount) override;
    // The hint of a field name cell (ARow from 1): the column's title when the grid has custom
    // titles, else "name : type(size)" with " : " as the hint's data; empty when there is none.
    QString FieldNameHint(qint32 ARow, QString& HintData) const;

protected:
    void Paint() override;
    void DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState) override;
    bool SelectCell(qint32 ACol, qint32 ARow) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;

private:
    friend class TkmDBGridEx;
    // Writes the value cells of Rows to their fields (binary fields get Before back); a refusal
    // restores every value cell from Before, makes the refused row current and raises.
    void WriteThrough(qint32 FirstRow, qint32 LastRow, const QStringList& Before);
    // Passes a key to the grid with its redrawing off, then refreshes the view.
    void PassKeyToGrid(QKeyEvent* Event);
    TkmDBGridEx* FDBGrid = nullptr;
};

class TkmDBGridEx : public TKMDBGrid {
    Q_OBJECT
public:
    explicit TkmDBGridEx(QWidget* Parent = nullptr);
    ~TkmDBGridEx() override;

    bool SingleRecordView() const { return FSingleRecordView; }
    void SetSingleRecordView(bool Value);
    TkmStringDBGrid* SingleRecordViewGrid() const { return FStringGrid; }
    QString FieldNameColumnCaption() const { return FFieldNameColumnCaption; }
    void SetFieldNameColumnCaption(const QString& Value);
    QString FieldValueColumnCaption() const { return FFieldValueColumnCaption; }
    void SetFieldValueColumnCaption(const QString& Value);
    TkmDBGridPanel* GridContainer() const { return FGridContainer; }
    TkmSplitter* Splitter() const { return FSplitter; }
    // The width the user gave the view with the splitter (0: computed).
    qint32 StringGridWidth() const { return FStringGridWidth; }
    // The field name of each view row: entry i belongs to row i + 1.
    const QStringList& FieldNames() const { return FFieldNames; }

    void CopyToClipboard();
    void PasteFromClipboard(int& PastedColCount, int& PastedRowCount) override;
    void Print();
    void UpdateSingleRecordViewStatus();
    // The view's read-only state, current cell and values from the data set.
    void UpdateRecordViewState();
    // Values of the view's rows from their fields (names and widths stay).
    void RefreshRecordValues();
    // Writes the value cell of the view's current row to its field while the data set edits.
    void StoreRecordViewValue();
    // True when the grid or the view has the focus.
    bool Focused() const;
    // The field of a view row (from 1): by its name in the data set; null when there is none.
    TField* RowField(qint32 ARow) const;
    // The column of a view row (from 1): the grid column the row was filled from.
    TColumn* RowColumn(qint32 ARow) const;

    std::function<void(QObject* Sender)> OnRecordViewChange;
    // The ellipsis button of a value cell in the view was clicked (not for date fields, which
    // open the calendar).
    std::function<void(QObject* Sender)> OnEditButtonClick;

protected:
    friend class TkmGridDataLink;
    friend class TkmStringDBGrid;
    friend class TkmDBGridPanel;
    void LinkActive(bool Value) override;
    bool AcquireFocus() override;
    void CornerButtonClick() override;
    void CalendarChange(QObject* Sender) override;
    void DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState) override;
    bool SelectCell(qint32 ACol, qint32 ARow) override;
    void ColumnMoved(qint32 FromIndex, qint32 ToIndex) override;
    void changeEvent(QEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CreateRecordView();
    void ApplyRecordViewSettings();
    void PlaceRecordView();
    int SplitterWidth() const;
    // The view's width: the one the splitter gave it, else the one its contents want.
    int WantedRecordViewWidth() const;
    // The wanted width, narrowed while the panel is too narrow for it beside the grid.
    void FitRecordViewWidth();
    void FillRecordView();
    void HideRecordView();
    QString RecordViewText(const TField* Field) const;
    bool ViewHasFocus() const;
    bool DataSetEditing() const;

    // Handlers of the view's events.
    void RecordViewGetCellParams(qint32 ACol, qint32 ARow, TCellParams& Params);
    void RecordViewSelectCell(qint32 ACol, qint32 ARow, bool& CanSelect);
    void RecordViewSetEditText(qint32 ACol, qint32 ARow, const QString& Value);
    void RecordViewEditChange();
    void RecordViewGetEditReadOnly(qint32 ACol, qint32 ARow, bool& ReadOnly);
    void RecordViewGetEditLimit(qint32& MaxLength);
    void RecordViewGetPicklist(qint32 ARow, QStringList& PickList);
    void RecordViewGetEditButtonStyle(qint32 ARow, TInplaceButtonStyle& Style);
    void RecordViewEditButtonClick();
    // Runs a handler of an event; an error goes to the message box, not into Qt's loop.
    template <class F> void Guarded(F&& Handler)
    {
        try {
            Handler();
        } catch (const std::exception& E) {
            ReportError(E);
        }
    }
    static void ReportError(const std::exception& E);

    QPointer<TkmDBGridPanel> FGridContainer;
    QPointer<TkmSplitter> FSplitter;
    bool FSingleRecordView = false;
    QString FFieldNameColumnCaption;
    QString FFieldValueColumnCaption;
    QPointer<TkmStringDBGrid> FStringGrid;
    qint32 FStringGridWidth = 0;
    qint32 FRecordViewWidth = 0;
    QStringList FFieldNames;
};

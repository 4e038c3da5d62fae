#pragma once
// The program's data grid. TKMDBGrid adds to the data-aware grid: sorting by a click on a
// column title (the data set sorts: a query is re-run with a new ORDER BY, a table takes index
// field names), a column layout that survives the reopening of the data set and can be saved
// to and loaded from a file, hidden and frozen columns, per-cell parameters from an event,
// Boolean cells drawn as check boxes and toggled with Space or a click, a rectangular cell
// selection copied to the clipboard as tab-separated text, a block paste that goes down record
// by record (asking before it appends), and range statistics.
#include "kmDBGridCellParams.h"
#include "kmDBGrids.h"
#include "kmStringGrid.h"
#include "kmTypes_Fields.h"

#include <QByteArray>
#include <QCalendarWidget>
#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <stdexcept>

class QIODevice;
class QIcon;
class QStyle;
class TkmHint;

// Copies the selected rows of Grid (the current one when none is marked) to the clipboard through
// the text exporter, without a title line; SaveView and RestoreView keep the grid's view around
// the walk.
void CopyGridRowsAsText(TDBGrid& Grid, const std::function<void()>& SaveView,
                        const std::function<void()>& RestoreView);

// The drop-down calendar of date cells; OnChange fires when the user picks a day.
class TkmDBGridCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit TkmDBGridCalendar(QWidget* Parent = nullptr);
    std::function<void(QObject* Sender)> OnChange;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

// A column layout file that cannot be used (damaged, cut short, of another format).
class EColumnLayoutError : public std::runtime_error {
public:
    explicit EColumnLayoutError(const QString& Message)
        : std::runtime_error(Message.toStdString()), FMessage(Message) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// The remembered layout of one column.
struct TkmDbGridColumnDef {
    QString FieldName;
    TFieldType FieldType = ftUnknown;
    QString Title;
    qint32 Width = 0;
    bool Visible = true;
    TColor Color = clWindow;
    TColor TextColor = clWindowText;
    TColor TitleColor = clBtnFace;
    TColor TitleTextColor = clWindowText;
    QString TextFontName;
    QString TitleTextFontName;
    qint32 TextFontSize = 0;
    qint32 TitleTextFontSize = 0;
    quint8 TextFontStyle = 0;
    quint8 TitleTextFontStyle = 0;
    TAlignment Alignment = taLeftJustify;
    TAlignment TitleAlignment = taLeftJustify;
};
using TkmDbGridColumnDefs = std::vector<TkmDbGridColumnDef>;

// Font styles as a set: bold 1, italic 2, underline 4, strike-out 8.
quint8 FontStylesOf(const QFont& Font);
void SetFontStyles(QFont& Font, quint8 Styles);

// One column of a layout file as it is read, before it is applied.
struct TColumnLayoutItem {
    QString FieldName;
    qint32 Width = 64;
    bool Visible = true;
    TColor Color = clWindow;
    TColor FontColor = clWindowText;
    QString FontName;
    qint32 FontSize = 0;
    quint8 FontStyle = 0;
    TAlignment Alignment = taLeftJustify;
    bool AlignmentAssigned = false;
    bool ReadOnly = false;
    TColumnButtonStyle ButtonStyle = cbsAuto;
    qint32 DropDownRows = 7;
    bool Expanded = true;
    QStringList PickList;
    QString TitleCaption;
    bool TitleCaptionAssigned = false;
    TAlignment TitleAlignment = taLeftJustify;
    TColor TitleColor = clBtnFace;
    TColor TitleFontColor = clWindowText;
    QString TitleFontName;
    qint32 TitleFontSize = 0;
    quint8 TitleFontStyle = 0;
};

struct TColumnLayout {
    std::vector<TColumnLayoutItem> Columns;
    qint32 FixedColumns = 0;
    qint32 SelectedIndex = 0;
};

// The column layout file: format number 10, the offset of the end of the column block, the
// column block (the wrapper class name and one record per column), the frozen column count and
// the selected column. ReadColumnLayout checks every length, count and offset and raises
// EColumnLayoutError on anything it does not expect; it never creates anything but columns.
void WriteColumnLayout(QIODevice& Out, const TColumnLayout& Layout);
TColumnLayout ReadColumnLayout(const QByteArray& Data);

// Which directions middle-button panning may move.
enum TIntelliPan : quint8 { ipVert, ipHorz, ipBoth, ipNone };

// The picture of the corner button (the corner cell of a grid with an indicator column); scoped
// because the column button styles own the name cbsNone.
enum class TCornerButtonStyle { cbsNone, cbsSingleRecordView, cbsMultiRecordView };

// Field type groups of the data grids: text, memo (ftMemo, ftOraClob, ftWideMemo) and bytes
// (ftBytes, ftVarBytes).
bool IsStringFieldType(TFieldType T);
bool IsMemoFieldType(TFieldType T);
bool IsBytesFieldType(TFieldType T);

// Cell drawing: text and picture output shared by the data grids.
// Writes Text into Rect without painting the background, in the painter's font and pen colour:
// DX, DY from the left and top (right-aligned text ends 3 pixels before the right edge); a
// one-line text longer than 1000 characters is cut to 998 and "..."; with WordWrap, or a text
// holding line breaks, it is laid out over several lines.
void DrawCellText(QPainter& Canvas, const QRect& Rect, int DX, int DY, const QString& Text,
                  TAlignment Alignment, bool WordWrap);
// The same with the vertical place from Layout: 0 top, 1 centred, 2 bottom.
void DrawCellTextLayout(QPainter& Canvas, const QRect& Rect, const QString& Text, TAlignment Alignment,
                        int Layout, bool WordWrap);
// Draws a cell picture: scaled down (keeping its proportions, never enlarged) to fit with a
// 1-pixel margin, centred vertically; standard pictures centred, others placed by the column's
// alignment (the field's without a column). Standard pictures keep their pixel size and have
// their magenta pixels left out over the painter's brush colour.
void DrawFieldGraphic(QPainter& Canvas, const QRect& Rect, const QImage& Graphic, const TColumn* Column,
                      const TField* Field, bool IsStandardImage);
// An icon is drawn at its own size first (GetIconSize), then scaled like any picture.
void DrawFieldGraphic(QPainter& Canvas, const QRect& Rect, const QIcon& Icon, const TColumn* Column,
                      const TField* Field);
// The picture of a kind recognised by its signature, from Offset in Data; a null image when it
// cannot be decoded or its pixels would take more than the grid accepts.
QImage DecodeFieldPicture(const QByteArray& Data, TGraphicFileKind Kind, qint32 Offset);
// The size a picture gets in a cell of Rect (see DrawFieldGraphic).
QSize FieldGraphicSize(const QRect& Rect, QSize Picture);

class TKMDBGrid : public TDBGrid {
    Q_OBJECT
public:
    explicit TKMDBGrid(QWidget* Parent = nullptr);
    ~TKMDBGrid() override;

    // Published properties.
    qint32 FixedColumns() const { return FFixedColumns; }
    void SetFixedColumns(qint32 Value);
    bool ShowMemo() const { return FShowMemo; }
    void SetShowMemo(bool Value);
    bool ShowBytes() const { return FShowBytes; }
    void SetShowBytes(bool Value);
    bool CanHideColumns() const { return FCanHideColumns; }
    void SetCanHideColumns(bool Value) { FCanHideColumns = Value; }
    bool DrawBool() const { return FDrawBool; }
    void SetDrawBool(bool Value);
    bool TrimTrailingSpaces() const { return FTrimTrailingSpaces; }
    void SetTrimTrailingSpaces(bool Value) { FTrimTrailingSpaces = Value; }
    TColor SortMarkerColor() const { return FSortMarkerColor; }
    void SetSortMarkerColor(TColor Value);
    bool AutoSort() const { return FAutoSort; }
    void SetAutoSort(bool Value) { FAutoSort = Value; }

    bool IntelliZoom() const { return FIntelliZoom; }
    void SetIntelliZoom(bool Value) { FIntelliZoom = Value; }

    // The corner cell acts as a button (CornerButtonClick) showing the style's picture.
    bool EnableCornerButton() const { return FEnableCornerButton; }
    void SetEnableCornerButton(bool Value);
    TCornerButtonStyle CornerButtonStyle() const { return FCornerButtonStyle; }
    void SetCornerButtonStyle(TCornerButtonStyle Value);
    QString CornerButtonHint() const { return FCornerButtonHint; }
    void SetCornerButtonHint(const QString& Value) { FCornerButtonHint = Value; }

    // Public.
    // One zoom step in or out: rows are (step + 1) times the base height, step 0 to 7.
    void Zoom(bool Increase);
    qint32 RowHeightsMultiplier() const { return FRowHeightsMultiplier; }
    qint32 InitRowHeight() const { return FInitRowHeight; }
    TGridRect CellSelection() const { return FCellSelection; }
    TGridRect PastedCells() const { return FPastedCells; }
    QString SortedFieldNames() const { return FSortedFieldNames; }
    QString SortedFieldIndexes() const { return FSortedFieldIndexes; }
    QRect GetCellRect(qint32 ACol, qint32 ARow) const { return CellRect(ACol, ARow); }
    // Index in Columns of the first column showing FieldName (ignoring case); -1 when none.
    int ColIndexByName(const QString& FieldName) const;
    // The column shown in grid column ACol; nullptr outside the columns or while inactive.
    TColumn* GetColumnAt(qint32 ACol) const;
    void UpdateCurrentRow();
    void UpdateCurrentCell();

    // Column layout: kept while the data set is closed and reopened, and in files.
    void SaveColumnDefs();
    void CheckApplyColumnDefs();
    const TkmDbGridColumnDefs& ColumnDefs() const { return FColumnDefs; }
    void SaveColumns(const QString& FileName);
    // A damaged file raises EColumnLayoutError and changes nothing.
    void LoadColumns(const QString& FileName);

    // The view around a walk over the data set.
    void SaveBookmark();
    virtual void RestoreBookmark();
    void ReleaseBookmark();

    // Hidden columns.
    int GetVisibleColCount() const;
    void HideColumn(int ACol);
    void GetHiddenColumns(QStringList& Fields);
    void ShowColumn(const QString& FieldName);
    void ShowHiddenColumns();

    // Sorting.
    void Sort(int ColumnIndex, bool Adding);
    void Sort(const QString& FieldName, bool Adding);
    void SortBy(const QString& FieldList);
    TDBDrv GetDBDrv() const;
    QString QuoteSortField(const QString& FieldName) const;
    TkmDbGridSortItems ParseSortItems(const QString& SortList) const;
    bool FindSortField(const QString& FieldName, int& Position, int& Length, bool& Descending) const;
    void ClearSortInfo();

    // Selection and clipboard.
    void SelectRows(int Direction, bool All);
    void ExtendCellSelection(qint32 ACol, qint32 ARow);
    void ClearCellSelection();
    void ClearPastedCells();
    void CopyRectToClipboard(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2,
                             bool CommaSeparated, bool NoLineBreaks);
    virtual void PasteFromClipboard(int& PastedColCount, int& PastedRowCount);
    void GetRectProps(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2, int& ValueCount,
                      int& NumericValueCount, double& AMin, double& AMax, double& ASum, double& AAvg);
    // The cell text as copies and statistics take it (empty when reading fails).
    QString CellTextForCopy(const TField* Field) const;

    virtual void GetCellParams(TColumn* Column, qint32 ACol, qint32 ARow, TDBGridCellParams& CellParams);

    // The drop-down calendar of the current date cell (F4 or Alt+Down): created on first use,
    // placed below the cell, set to the field's date (today for a null field).
    TkmDBGridCalendar* Calendar() const { return FCalendar; }
    void ShowCalendar();
    void HideCalendar();
    static bool IsDateFieldType(TFieldType T);
    // The calendar with Parent as its parent: the one there is, or a new one (one with another
    // parent is freed first).
    TkmDBGridCalendar* CreateCalendar(QWidget* Parent);
    // Hides and frees the calendar when there is one.
    void FreeCalendar();

    // Events.
    std::function<void(QObject* Sender, TField* Field, bool& AllowEdit)> OnShowEditor;
    std::function<void(QObject* Sender, TColumn* Column, TDBGridCellParams& Params)> OnGetCellParams;
    std::function<void(QObject* Sender)> OnRowSelectionChanged;
    std::function<void(QObject* Sender, bool& ContinueByAppending)> OnPastePassEof;
    std::function<void(QObject* Sender, TGridRect CellSelection)> OnCellSelectionChanged;

    // ---- Cell drawing, pictures and the empty-grid logo.
    // Slots of the grid's standard pictures (GetGridBitmap).
    enum : int {
        gbBlob, gbMemo, gbPic, gbOle, gbTrue, gbFalse, gbRtf, gbArrow, gbEdit, gbInsert, gbMultiArrow,
        gbMultiDot, gbCornerSingle, gbCornerMulti, gbTemplate, gbPrepared, gbCount
    };
    // The standard picture of a slot, made on first use; nullptr outside 0 to 15.
    const QImage* GetGridBitmap(int Slot);
    // The picture of a cell from its parameters (kind and lent Bitmap) and its field; a null image
    // when the cell shows text. IsStandardImage tells one of the grid's own pictures.
    QImage CheckFieldGraphic(TDBGridCellParams& CellParams, const TField* AField, bool& IsStandardImage);
    // The picture found in a large object's bytes (PNG, JPEG, BMP, GIF, icon), or the standard
    // picture of its content (RTF, report template, prepared report, anything else).
    QImage FillBlobFieldGraphic(TDBGridCellParams& CellParams, const TField* AField, bool& IsStandardImage);
    // Pictures decoded from field values are refused above this many bytes of pixels.
    static constexpr int PictureAllocationLimitMB = 128;
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    bool ShowLogo() const { return FShowLogo; }
    void SetShowLogo(bool Value);
    QString LogoText() const { return FLogoText; }
    void SetLogoText(const QString& Value);
    bool DrawGraphic() const { return FDrawGraphic; }
    void SetDrawGraphic(bool Value);
    bool AutoDetectBlobs() const { return FAutoDetectBlobs; }
    void SetAutoDetectBlobs(bool Value);
    TExtraGridOptions ExtraOptions() const { return FExtraOptions; }
    void SetExtraOptions(TExtraGridOptions Value);
    // The one line under the program's title in the empty-grid logo.
    static QString LogoNotice();

protected:
    void Paint() override;
    // Whether a data cell is shown highlighted (selected while focused or always shown, or a
    // multi-selected record).
    bool HighlightCell(qint32 ACol, qint32 ARow, TGridDrawState State);

    void LinkActive(bool Value) override;
    void TitleClick(TColumn* Column) override;
    virtual void CanClickTitle(qint32 ACol, qint32 ARow, bool& Allowed);
    // A click on the corner button; nothing here (the single-record view switches itself).
    virtual void CornerButtonClick() {}
    void InvalidateCornerCell();
    void ApplySortedSQL(const QString& SQL, const QString& SortSpec);
    bool SelectCell(qint32 ACol, qint32 ARow) override;
    bool CanEditShow() override;
    bool CanEditBlob(const TField* Field) const override;
    // The editor with the lists of lookup fields and pick lists (TkmDBGridInplaceEdit).
    TInplaceEdit* CreateEditor() override;
    void DrawColumnCell(const QRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) override;
    void DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState) override;
    void LayoutChanged() override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void UpdateRowCount() override;
    // The base row height from the grid's font: "Wg" + 3, and the grid line with row lines.
    void UpdateInitRowHeight();
    void InvalidateCells(const TGridRect& Rect);
    // Stores the picked date in the current field.
    virtual void CalendarChange(QObject* Sender);
    void ToggleBoolean();
    bool CanModifySelected() const;
    void FireRowSelectionChanged();

private:
    void ApplyColumnDef(TColumn* Column, const TkmDbGridColumnDef& Def);
    void ApplyLayout(const TColumnLayout& Layout);
    TColumnLayout CurrentLayout() const;

    qint32 FFixedColumns = 0;
    bool FShowMemo = false;
    bool FShowBytes = false;
    bool FCanHideColumns = true;
    bool FDrawBool = true;
    bool FTrimTrailingSpaces = false;
    TColor FSortMarkerColor = clRed;
    bool FAutoSort = true;
    QString FSortedFieldNames;
    QString FSortedFieldIndexes;
    TkmDbGridColumnDefs FColumnDefs;
    TBookmark FTempBookmark;
    int FTempOffset = 0;
    bool FCellSelecting = false;
    TGridRect FCellSelection;
    TGridRect FPastedCells;
    TDBGridCellParams FCellParams;
    QPointer<TkmDBGridCalendar> FCalendar;
    bool FIntelliZoom = true;
    bool FEnableCornerButton = false;
    TCornerButtonStyle FCornerButtonStyle = TCornerButtonStyle::cbsNone;
    QString FCornerButtonHint;
    qint32 FRowHeightsMultiplier = 0;
    qint32 FInitRowHeight = 0;

    // ---- Cell drawing, pictures and the empty-grid logo.
    struct TCellDraw;
    void DrawCellContent(TCellDraw& D);
    void DrawTitleContent(TCellDraw& D, QRect R);
    void DrawSortMarker(const TCellDraw& D, int X, int Y);
    void PaintLogo();
    // Puts the picture of a single large-object cell on the clipboard; false for other cells.
    bool CopyCellPicture(qint32 ACol, qint32 ARow);
    std::array<QImage, gbCount> FGridBitmaps;
    bool FFlat = true;
    bool FShowLogo = true;
    QString FLogoText;
    bool FDrawGraphic = true;
    bool FAutoDetectBlobs = true;
    TExtraGridOptions FExtraOptions = egoFixedColShowSelected | egoFixedRowShowSelected;

    // ---- mouse, wheel, panning, hints, autosizing and the grid's own sizing lines
public:
    TIntelliPan IntelliPan() const { return FIntelliPan; }
    void SetIntelliPan(TIntelliPan Value) { FIntelliPan = Value; }
    bool SelfSizingAndMoving() const { return FSelfSizingAndMoving; }
    void SetSelfSizingAndMoving(bool Value) { FSelfSizingAndMoving = Value; }
    bool ColumnHints() const { return FColumnHints; }
    void SetColumnHints(bool Value) { FColumnHints = Value; }
    bool DataHints() const { return FDataHints; }
    void SetDataHints(bool Value) { FDataHints = Value; }
    // Column widths from the title and every value of the data set (all columns for nullptr).
    void AutosizeColumns(TColumn* Column);
    // The width keys: the selected column one pixel narrower or wider.
    void ChangeSelectedColumnWidth(bool Wider);
    // The selected rows through the text exporter: one line a record, cells separated by tabs.
    void CopyRowsAsText();
    // Ends a title press, a pan or a drag that the window can no longer follow.
    void CancelMode();
    // The hint for a point of the viewport: text, extra data (the bold part's separator) and
    // the viewport rectangle it covers; an empty text when there is none.
    void CellHint(const QPoint& Pos, QString& HintText, QString& HintData, QRect& HintRect);
    bool Tracking() const { return FTracking; }
    bool CellPressed() const { return FCellPressed; }
    TGridCoord PressedCell() const { return FPressedCell; }
    bool Panning() const { return wheelpan; }
    int PanCursorId() const { return FPanCursorId; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }
    // Some column that has a field shows a caption other than its field name.
    bool HasCustomTitles() const;
    QPoint PanOrigin() const { return wheelpanpos; }
    qint32 MoveIndex() const { return FMoveIndex; }
    qint32 MovePos() const { return FMovePos; }
    qint32 SizingPos() const { return FSizingPos; }
    // The mark drawn at the pan origin, for a direction setting (ipNone gives none).
    static QImage PanOriginBitmap(TIntelliPan Pan);
    // The pan cursors 401 to 409 (401: no direction).
    static QCursor PanCursor(int Id);

    std::function<void(QObject* Sender, TColumn* Column, bool& EnableAutosizing)> OnAutosizeColumn;
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseDown;
    std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseMove;
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseUp;

protected:
    virtual bool AcquireFocus();
    void UpdateTitlePressed(int X, int Y);
    void StopTitleTracking();
    bool DoMouseWheelDown(Qt::KeyboardModifiers Shift);
    bool DoMouseWheelUp(Qt::KeyboardModifiers Shift);
    bool MouseWheelStep(bool Down, Qt::KeyboardModifiers Shift);
    void StartPanning(const QPoint& Pos);
    void StopPanning();
    void PanStep();
    void DrawPanOrigin(QPainter& Canvas);
    void InvalidatePanOrigin();
    void DrawSizingLine(QPainter& Canvas);
    void DrawMovingLine(QPainter& Canvas);
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    QRect BoolCheckBox(qint32 ACol, qint32 ARow) const;
    void HideHintWindow();
    QPointer<TkmHint> FHintWindow;
    QPointer<QStyle> FHintPauses;
    QRect FHintRect;
    bool FShowHint = true;
    QPoint FPanPointer;
    int FWheelRest = 0;
    bool FColumnHints = false;
    bool FDataHints = false;
    bool FBoolClicked = false;
    int FOldX = 0;
    int FOldY = 0;
    TGridCoord FPressedCell{-1, -1};
    bool FCellPressed = false;
    bool FTracking = false;
    QCursor prevcurs;
    bool wheelpan = false;
    QPoint wheelpanpos;
    int wheeltimer = 0;
    int FPanCursorId = 401;
    TIntelliPan FIntelliPan = ipVert;
    bool FSelfSizingAndMoving = false;
    qint32 FSizingIndex = -1;
    qint32 FSizingPos = 0;
    qint32 FSizingOfs = 0;
    qint32 FMoveIndex = -1;
    qint32 FMovePos = -1;
    // ---- end of mouse, wheel, panning and hints
};

// The grid with the single-record view beside it.
#include "KMDBGrid_RecordView.h"

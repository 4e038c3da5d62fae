#pragma once
// The object inspector's rows: which rows a selection gets, in what order, and with which row
// data text (a help topic, an optional group mark and the row code, "property-font|-8/241").
//
// TInspFrm here holds the grid and builds its rows; the window around it (header, object list,
// editors, drawing, help) is added to this class by the inspector window itself. Values and the
// applying of values belong to the designer's side, TInspRowModel (InspRows.h).
#include "DesignerTools.h"
#include "InspEdit.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class TCustomComboBox;
class TkmStringGrid;
class TkmStringGridEx;
class TInspRowModel;
class TTreeFrm;

// A constant row data text in the object slot of column 0 of a row. The inspector owns one
// object per text; the grid only refers to them.
class TInspRowData : public QObject {
    Q_OBJECT
public:
    TInspRowData(const QString& AText, QObject* Owner) : QObject(Owner), Text(AText) {}
    const QString Text;
};

// The data text of a row (empty for a row without one or outside the grid), and its row code
// (the decimal number after the first "/"; -1 without one).
QString InspRowDataText(const TkmStringGrid* Grid, qint32 Row);
qint32 InspRowCode(const QString& RowData);
// The part after the first "/".
QString InspRowCodeText(const QString& RowData);

// Component types of SetGridRows beyond the designer's selection kinds.
constexpr qint32 ctReport = 300, ctDataSource = 301, ctPage = 302, ctSeveral = 10000, ctOtherClass = 11111;

class TInspFrm : public TDesignerToolWindow {
    Q_OBJECT
public:
    explicit TInspFrm(QWidget* Parent = nullptr);
    ~TInspFrm() override;

    // The header: the selected node's picture and the list of every node (UpdateTree of the
    // structure tree fills it; each item carries its code).
    QWidget* Panel2 = nullptr;
    QLabel* Image1 = nullptr;
    TCustomComboBox* ObjectCombo = nullptr;
    // The header's caption for several selected objects (the object list is hidden then).
    QLabel* CaptionLabel = nullptr;
    void SetSelectionCaption(const QString& Caption);
    // Two columns, no fixed rows: caption, value.
    TkmStringGridEx* Grid = nullptr;
    // The footer: settings, help, the hidden data offset check.
    QWidget* Panel1 = nullptr;
    QPushButton* FormBtn = nullptr;
    QToolButton* HelpBtn = nullptr;
    QCheckBox* OffsetCheck = nullptr;
    // The designer's side: the selection, the group flags, the values. Set by the owner.
    TInspRowModel* Designer = nullptr;

    // Rebuilds every row for a component type (a selection kind 0..199, 300 report, 301 data
    // source, 302 page, 10000 several objects) and the current selection, fills the values and
    // registers the property groups with the grid. The current row is left to the caller.
    void SetGridRows(qint32 ComponentType);

    // Writes the value text of a row. An editor open on that row shows the new value at once:
    // what was typed in it before is dropped, so that Enter never applies a value the row no
    // longer holds.
    void SetRowValue(qint32 Row, const QString& Text);
    // The open editor shows its row's value again (a typed text is dropped, a list closed).
    void RefreshEditor();
    // Field list of a database report (row 181) whose data set is not open: the question whether
    // to open it comes before the list drops down; true when it was handled here (asked, and the
    // list dropped down when the data set is open now).
    bool DropDownFieldList();

    // The one object of a row data text.
    QObject* RowDataObject(const QString& Text);

    // The structure tree (the object list selects its nodes) and the designer's hooks.
    QPointer<TTreeFrm> TreeFrm;

    // The header's picture: the tree node picture of the selection (0 report .. 16 file icon).
    void SetHeaderPicture(int Picture);
    // The texts of the window and its controls from the language pack.
    void SetTexts();
    // What the editing rules look at now.
    TInspEditState EditState() const;
    // The help topic of the current row: its data text up to the first "|", else up to the
    // first "/"; empty without row data.
    QString CurrentHelpTopic() const;
    void HelpBtnClick();
    void FormBtnClick();
    void ObjectComboChange();
    // A press at a viewport point of the grid on the check glyph of a Yes/No value flips the
    // value and applies it; true when it did.
    bool GridMouseDown(QPoint P);

    // The grid's drawing: cell parameters, a cell, an item of the drop-down list, the hot glyph.
    void GridGetCellParams(qint32 ACol, qint32 ARow, class TCellParams& Params);
    void GridDrawCell(qint32 ACol, qint32 ARow, const QRect& Rect);
    void GridDrawPickListItem(class QPainter& P, const QString& ItemText, const QRect& Rect, qint32 ARow,
                              quint32 State);
    void GridMouseMove(QPoint P);
    // An item of the object list: band prefix and "->" in grey, the name (report, data source and
    // page maroon; those and the bands bold), the kind in grey.
    void ObjectComboDrawItem(class QPainter& P, qint32 Index, const QRect& Rect, quint32 State);
    // The ellipsis button of the current row: its dialog, and the result written into the row and
    // applied. FromGrid: the window comes to the front afterwards.
    void GridEllipsisClick(bool FromGrid = true);
    // The fill of the brush and shape samples: the selected shape's background colour.
    QColor SampleFill() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Scrolls the grid back to its first row when the rows from there to the current one fit.
    void ShowFirstRowsWhenRoom();

private:
    class QVBoxLayout* FLayout = nullptr;
    void BuildHeader(class QVBoxLayout* L);
    void BuildFooter(class QVBoxLayout* L);
    void ConnectEditors();
    void FontDialog(class TKMLabel* L, bool Highlight, qint32 Row);
    qint32 RowCodeOf(qint32 Row) const;
    void ApplyRow(qint32 Row);
    TKeySeen FLastKey;
    QPoint FMouse{-1, -1};
    QList<TInspRowData*> FRowData;
    qint32 FComponentType = ctReport;
};

#pragma once
// The object inspector's rows: which rows a selection gets, in what order, and with which row
// data text (a help topic, an optional group mark and the row code, "property-font|-8/241").
//
// TInspFrm here holds the grid and builds its rows; the window around it (header, object list,
// editors, drawing, help) is added to this class by the inspector window itself. Values and the
// applying of values belong to the designer's side, TInspRowModel (InspRows.h).
#include <QObject>
#include <QString>
#include <QWidget>

class TkmStringGrid;
class TkmStringGridEx;
class TInspRowModel;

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

class TInspFrm : public QWidget {
    Q_OBJECT
public:
    explicit TInspFrm(QWidget* Parent = nullptr);
    ~TInspFrm() override;

    // Two columns, no fixed rows: caption, value.
    TkmStringGridEx* Grid = nullptr;
    // The designer's side: the selection, the group flags, the values. Set by the owner.
    TInspRowModel* Designer = nullptr;

    // Rebuilds every row for a component type (a selection kind 0..199, 300 report, 301 data
    // source, 302 page, 10000 several objects) and the current selection, fills the values and
    // registers the property groups with the grid. The current row is left to the caller.
    void SetGridRows(qint32 ComponentType);

    // The one object of a row data text.
    QObject* RowDataObject(const QString& Text);

private:
    QList<TInspRowData*> FRowData;
    qint32 FComponentType = ctReport;
};

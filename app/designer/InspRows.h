#pragma once
// The designer's side of the object inspector: what each row shows for the selected objects or
// the report, and the one path by which a value typed, picked or sent by a tool bar reaches the
// report.
//
// Rows are addressed by their row code (InspRowCode). With AbsIndex below 3 the rows describe
// the report's option components (0 report, 1 data source, 2 page); otherwise they describe the
// objects selected on the design surface. An edit of the selected objects is one undo step: the
// setters of every object record into one transaction, which runs as a whole or not at all.
// Values are checked before anything is recorded: a rename to an invalid or taken name, or a
// number that is no number or lies outside the property's range, puts the row back to the
// current value and raises an Exception with the message, leaving report and undo list alone.
//
// The designer window owns one model, sets its hooks and forwards its own methods to it.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class TInspFrm;
class TKMPrintable;
class TKMReport;
class TkmReportDesignerBox;
class TkmStringGridEx;

// The allowed range of a whole-number row code; false for a code that holds no whole number.
bool InspIntRange(qint32 Code, qint32& Min, qint32& Max);

// What an applied value makes the designer window refresh; unset hooks do nothing.
struct TInspRowHooks {
    // The structure tree is built anew (an object was renamed).
    std::function<void()> UpdateTree;
    // The tree node of an object shows it hidden (1) or visible (2).
    std::function<void(TKMPrintable* Obj, qint32 StateIndex)> SetTreeStateImage;
    // The layout controls, the column state and the text format controls.
    std::function<void()> UpdateLayout;
    std::function<void()> UpdateColState;
    std::function<void()> UpdateTextControls;
    // Printer, paper or orientation changed: the main window applies the page options to the
    // printer, the report takes the device's metrics and the window its page size.
    std::function<void()> PageOptionsChanged;
    std::function<void()> RepaintStatusBar;
    // The inspector's current row moves to Row (a refused value).
    std::function<void(qint32 Row)> MoveToRow;
};

class TInspRowModel {
public:
    TInspRowModel(TkmReportDesignerBox* Box, TInspFrm* Insp);

    TkmReportDesignerBox* Box() const { return FBox; }
    TKMReport* Report() const;
    TkmStringGridEx* Grid() const;
    TInspFrm* Insp() const { return FInsp; }

    // Whether the margin, frame, font, highlight font, brush and pen groups are open.
    bool MarginsExpanded = false;
    bool FrameExpanded = false;
    bool FontExpanded = false;
    bool HiFontExpanded = false;
    bool BrushExpanded = false;
    bool PenExpanded = false;
    // Set by the row builder: the selection holds only text objects, bands, shapes.
    bool OnlyTextObjects = false;
    bool OnlyBandObjects = false;
    bool OnlyShapeObjects = false;
    // The tree node of the rows: 0 report, 1 data source, 2 page, 3 and above objects.
    qint32 AbsIndex = 0;
    // The text shown for a picture without source (language text 40428).
    QString sNone;
    TInspRowHooks Hooks;

    // The selected objects in selection order, and the distinct lower-case class names of them.
    QList<TKMPrintable*> SelectedObjects() const;
    QStringList SelectedClassNames() const;

    // The first row whose code text equals RowData ignoring case; -1 when none.
    qint32 GetRow(const QString& RowData) const;
    // The value text of Row; a negative Row writes the text of every row into column 1 and
    // returns the text of the last one.
    QString GetPropString(qint32 Row);
    // Writes the current value into column 1 of Row (dropping an edit not applied).
    void Cancelling(qint32 Row);
    // The text of one component's property for a row code.
    QString GetObjectPropString(QObject* Obj, qint32 Code) const;
    // The text of a row code common to the objects (empty when they differ); null: the report's
    // option components.
    QString GetCommonPropString(const QList<TKMPrintable*>* Objects, qint32 Code) const;

    // Applies the value in column 1 of ARow.
    void ApplyGridValues(qint32 ARow);
    // With an object selected: writes Value into Row and applies it.
    void ApplyRowValue(qint32 Row, const QString& Value);
    // The same for a row inside the group headed by ExpandingRow, opened for the time of it.
    void ApplyHiddenRowValue(qint32 ExpandingRow, const QString& sRow, const QString& Value);

private:
    struct TFlags {
        bool Geometry = false;
        bool Band = false;
        bool Name = false;
        bool Columns = false;
        bool Text = false;
    };
    void ApplyToOptions(qint32 Code, const QString& Value);
    void ApplyToObjects(qint32 ARow, qint32 Code, const QString& Value, bool AllowEmpty);
    void ApplyToObject(TKMPrintable* Obj, qint32 ARow, qint32 Code, const QString& Value, bool AllowEmpty,
                       TFlags& F);
    // Raises (after restoring the row) when Value is no acceptable value of Code.
    void CheckValue(qint32 ARow, qint32 Code, const QString& Value);
    [[noreturn]] void Refuse(qint32 ARow, const QString& Message);
    void RefreshRow(qint32 Code);

    QPointer<TkmReportDesignerBox> FBox;
    QPointer<TInspFrm> FInsp;
    bool FOwnTransaction = false;
    QStringList FNamesGiven;
};

#pragma once
// The field values dialog (TfrmFields): before a report becomes a new row of a table
// repository, the user gives the values of the row's other columns (the key fields among
// them) in a grid of field names and values. A field left at "<null>" gets no value.
#include "kmTypes_Fields.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QShowEvent;
class QWidget;
class TCellParams;
class TFieldDefs;
class TKMButton;
class TkmReportRepository;
class TkmStringGrid;

// Who asks for the values; it sets the caption and whether the source file shows.
enum TFieldValuesMode : qint32 {
    // A report file dropped on the repository grid (the file shows above the grid).
    fvmImport = 0,
    // The main window's Duplicate command.
    fvmDuplicate = 1,
    // The report wizard's Finish.
    fvmWizard = 2
};

class TfrmFields : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFields(QWidget* AOwner = nullptr);
    ~TfrmFields() override;

    QWidget* pnlTop;
    QLabel* Label1;
    QLineEdit* edtFile;
    QWidget* pnlCenter;
    QLabel* Label2;
    TkmStringGrid* Grid;
    QWidget* pnlBottom;
    TKMButton* OKBtn;
    TKMButton* CancelBtn;

    // The repository's field definitions and the repository (neither owned).
    TFieldDefs* FieldDefs = nullptr;
    TkmReportRepository* Repository = nullptr;

    // The text that stands for "no value" in the value column.
    static QString NullText();
    // Whether a column of this name and type gets a row: not the report field (letter case
    // ignored) and none of the large-object types; memo columns are offered as text.
    static bool IsValueField(const QString& FieldName, TFieldType DataType, const QString& ReportFieldName);

    // One row for each offered field of FieldDefs, in table order, holding its value from
    // Values ("name=value" lines, names compared without regard to case) or "<null>".
    void FillGrid(const QStringList& Values);
    // "name=value" for every row whose value is not "<null>" (letter case ignored), in the
    // grid's row order.
    QStringList GridValues() const;

    void FormCreate();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void GridGetCellParams(qint32 ACol, qint32 ARow, TCellParams& Params);
    QStringList FKeyFields;
};

// Asks for the field values of a new row of the table repository Repository, which must have
// been listed (its field definitions come from its open data set). Values holds "name=value"
// lines: those given are shown (a value of a field the table lacks is dropped), and on OK it
// is replaced by the values entered. FileName shows in the import mode only. True on OK;
// false with Values untouched on Cancel, and for a folder repository or one not listed yet.
bool EditRepositoryFieldValues(QWidget* Owner, TFieldValuesMode Mode, QStringList& Values, const QString& FileName,
                               TkmReportRepository* Repository);

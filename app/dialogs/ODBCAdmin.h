#pragma once
// The ODBC data source list of the user: each data source with its driver, a new one for an
// installed driver with "name=value" attribute lines, and removing one (through the ODBC
// installer routines).
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class TKMButton;
class TKMCombobox;
class TkmStringGrid;

class TODBCAdminFrm : public QDialog {
    Q_OBJECT
public:
    explicit TODBCAdminFrm(QWidget* AOwner = nullptr);

    TkmStringGrid* Grid;
    QLineEdit* NameEdit;
    TKMCombobox* DriverCombo;
    QPlainTextEdit* AttrsEdit;
    TKMButton* AddBtn;
    TKMButton* RemoveBtn;
    TKMButton* CloseBtn;

    void FillList();
    // Adds the data source described by the boxes; false (with the error shown) when refused.
    bool AddDataSource();
    // Removes the data source of the current row after the user agreed.
    bool RemoveDataSource();
};

void ShowODBCAdministrator(QWidget* Owner);

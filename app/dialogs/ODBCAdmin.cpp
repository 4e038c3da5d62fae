/*
 * Shows the ODBC data sources with their drivers and lets the user add or remove one. FillList
 * reads the list anew from the ODBC helpers when the dialog is built and after each successful
 * change, so the grid keeps no data of its own. AddDataSource takes its input from the three
 * boxes, RemoveDataSource from the current grid row; both report a failure with the text of the
 * ODBC installer. Changes take effect at once, and closing the dialog confirms nothing further.
 */
#include "ODBCAdmin.h"

#include "KMButton.h"
#include "Prompt.h"
#include "kmCombobox.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"
#include "kmODBCUtils.h"
#include "kmRtlFormat.h"
#include "kmStringGrid.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <numeric>

TODBCAdminFrm::TODBCAdminFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ODBCAdminFrm"));
    setProperty("HelpTopic", QStringLiteral("report-data-sources|#odbc"));
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    setWindowTitle(GetLangStrDef(20818, QStringLiteral("ODBC data sources")));
    auto* Main = new QVBoxLayout(this);
    Grid = new TkmStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetColCount(2);
    // Row 0 is the header. The grid keeps at least one row below it, which stays blank when there
    // is no data source.
    Grid->SetRowCount(2);
    Grid->SetFixedRows(1);
    Grid->SetFixedCols(0);
    Grid->SetDefaultRowHeight(18);
    Grid->SetReadOnly(true);
    Grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    Grid->SetCells(0, 0, GetLangStrDef(20018, QStringLiteral("ODBC data source")));
    Grid->SetCells(1, 0, GetLangStrDef(20602, QStringLiteral("Database Driver")));
    Main->addWidget(Grid, 1);
    auto* Form = new QFormLayout;
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    DriverCombo = new TKMCombobox(this);
    DriverCombo->setObjectName(QStringLiteral("DriverCombo"));
    AttrsEdit = new QPlainTextEdit(this);
    AttrsEdit->setObjectName(QStringLiteral("AttrsEdit"));
    AttrsEdit->setPlaceholderText(QStringLiteral("Database=/path/file.db"));
    AttrsEdit->setFixedHeight(72);
    Form->addRow(GetLangStrDef(20824, QStringLiteral("&Name:")), NameEdit);
    Form->addRow(GetLangStrDef(20603, QStringLiteral("Choose the &driver:")), DriverCombo);
    Form->addRow(GetLangStrDef(20825, QStringLiteral("&Attributes (name=value lines):")), AttrsEdit);
    Main->addLayout(Form);
    auto* Row = new QHBoxLayout;
    auto Make = [this, Row](const char* Name, const QString& Caption) {
        auto* B = new TKMButton(this);
        B->setObjectName(QLatin1String(Name));
        B->setText(Caption);
        B->setFixedSize(81, 26);
        Row->addWidget(B);
        return B;
    };
    AddBtn = Make("AddBtn", GetLangStrDef(20826, QStringLiteral("A&dd")));
    RemoveBtn = Make("RemoveBtn", GetLangStrDef(20827, QStringLiteral("&Remove")));
    Row->addStretch(1);
    CloseBtn = Make("CloseBtn", GetLangStrDef(20828, QStringLiteral("&Close")));
    CloseBtn->SetCancel(true);
    Main->addLayout(Row);
    // The driver list is read once; installing a driver while the dialog is open does not change
    // it.
    QStringList Drivers;
    GetODBCDriverList(Drivers);
    DriverCombo->addItems(Drivers);
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddDataSource(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveDataSource(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 420);
    SkinFormControls(this);
    FillList();
}

void TODBCAdminFrm::FillList()
{
    QStringList Names;
    QStringList Drivers;
    GetDSNListWithDrivers(Names, Drivers);
    // Names and drivers come as two parallel lists, so the positions are sorted instead of the
    // lists. For the names "sales" and "Archive" the order becomes 1, 0, and each name still meets
    // its own driver.
    QList<qsizetype> Order(Names.size());
    std::iota(Order.begin(), Order.end(), 0);
    std::stable_sort(Order.begin(), Order.end(), [&Names](qsizetype A, qsizetype B) {
        return Names.at(A).compare(Names.at(B), Qt::CaseInsensitive) < 0;
    });
    Grid->SetRowCount(std::max<int>(2, int(Names.size()) + 1));
    // Row 1 is blanked first, because with no data sources the loop below writes nothing and the
    // entry removed last would stay visible.
    Grid->SetCells(0, 1, QString());
    Grid->SetCells(1, 1, QString());
    for (int I = 0; I < Order.size(); ++I) {
        Grid->SetCells(0, I + 1, Names.at(Order.at(I)));
        Grid->SetCells(1, I + 1, Drivers.at(Order.at(I)));
    }
    RemoveBtn->setEnabled(!Names.isEmpty());
}

bool TODBCAdminFrm::AddDataSource()
{
    const QString Name = NameEdit->text().trimmed();
    const QString Driver = DriverCombo->currentText();
    // Both a name and a driver are needed. The focus goes to the first of the two that is missing.
    if (Name.isEmpty() || Driver.isEmpty()) {
        ShowPrompt(GetLangStrDef(42, QStringLiteral("A required value is missing.")), MB_OK, MB_ICONERROR);
        (Name.isEmpty() ? static_cast<QWidget*>(NameEdit) : DriverCombo)->setFocus();
        return false;
    }
    QStringList Attrs;
    // Each non-blank line becomes one attribute with its outer blanks removed, so "
    // Database=/tmp/a.db " is passed as "Database=/tmp/a.db". The lines are not checked for an
    // equals sign here.
    for (const QString& L : AttrsEdit->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!L.trimmed().isEmpty())
            Attrs << L.trimmed();
    if (!ConfigODBCDataSource(Name, ODBCAddDSN, Driver, &Attrs, true)) {
        // On failure the boxes keep their contents, so the user can correct them and try again.
        ShowPrompt(LastODBCInstallerError(), MB_OK, MB_ICONERROR);
        return false;
    }
    FillList();
    return true;
}

bool TODBCAdminFrm::RemoveDataSource()
{
    const QString Name = Grid->Cells(0, Grid->Row()).trimmed();
    // Row 0 holds the column title, which must not be taken for a data source; the blank row of an
    // empty list gives an empty name. Both end here without a message.
    if (Name.isEmpty() || Grid->Row() < 1)
        return false;
    if (ShowPrompt(Format(GetLangStrDef(135, QStringLiteral("Delete %s?")), {Name}), MB_YESNO, MB_ICONWARNING) != IDYES)
        return false;
    // The removal call also takes the driver of the data source, so it is looked up from the name
    // first.
    if (!ConfigODBCDataSource(Name, ODBCRemoveDSN, GetDSNDriver(Name), nullptr, true)) {
        ShowPrompt(LastODBCInstallerError(), MB_OK, MB_ICONERROR);
        return false;
    }
    FillList();
    return true;
}

void ShowODBCAdministrator(QWidget* Owner)
{
    // The result of exec is not used, since there is nothing to undo or apply once the dialog
    // closes.
    auto Frm = std::make_unique<TODBCAdminFrm>(Owner);
    Frm->exec();
}

/*
 * Shows a connection string as key and value rows and builds a string back from them.
 * EditConnectionString loads the rows, runs the window modally and reads them back only after OK,
 * so a cancelled edit leaves the caller's string as it was. Between loading and reading, the grid
 * is the only store. The Test button reads it through the same method as OK, so both work with the
 * same text.
 */
#include "ConStrEdit.h"

#include "KMButton.h"
#include "Open.h"
#include "Prompt.h"
#include "kmConnectionHost.h"
#include "kmConnStrUtils.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"
#include "kmStringGrid.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

TConStrEditFrm::TConStrEditFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ConStrEditFrm"));
    setProperty("HelpTopic", QStringLiteral("report-data-sources|#connection-string"));
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    setWindowTitle(GetLangStrDef(20008, QStringLiteral("Connection String")));
    auto* Main = new QVBoxLayout(this);
    Grid = new TkmStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetColCount(2);
    Grid->SetRowCount(2);
    // The fixed row holds the column titles, so data starts at row 1 in both loops over the grid.
    Grid->SetFixedRows(1);
    Grid->SetFixedCols(0);
    Grid->SetDefaultRowHeight(18);
    Grid->SetColWidths(0, 160);
    Grid->SetColWidths(1, 300);
    Grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goEditing | goTabs);
    Grid->SetCells(0, 0, GetLangStrDef(526, QStringLiteral("Parameter")));
    Grid->SetCells(1, 0, GetLangStrDef(20822, QStringLiteral("Value")));
    Main->addWidget(Grid, 1);
    auto* Row = new QHBoxLayout;
    auto Make = [this, Row](const char* Name, const QString& Caption) {
        auto* B = new TKMButton(this);
        B->setObjectName(QLatin1String(Name));
        B->setText(Caption);
        B->setFixedSize(81, 26);
        Row->addWidget(B);
        return B;
    };
    auto* AddBtn = Make("AddBtn", GetLangStrDef(20823, QStringLiteral("&Add row")));
    TestBtn = Make("TestBtn", GetLangStrDef(20820, QStringLiteral("Test")));
    TestBtn->setToolTip(GetLangStrDef(524, QStringLiteral("Test the connection")));
    Row->addStretch(1);
    OKBtn = Make("OKBtn", QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = Make("CancelBtn", GetLangStrDef(1, QStringLiteral("Cancel")));
    CancelBtn->SetCancel(true);
    Main->addLayout(Row);
    connect(AddBtn, &QPushButton::clicked, this, [this] {
        Grid->SetRowCount(Grid->RowCount() + 1);
        // The count has already grown by one here, so the last index is the new blank row.
        Grid->SetRow(Grid->RowCount() - 1);
        Grid->SetCol(0);
        Grid->setFocus();
    });
    connect(TestBtn, &QPushButton::clicked, this, [this] {
        // Without a connection host there is nothing to connect with, and the click does nothing.
        if (!ConnectionHost)
            return;
        try {
            TConnectionAttrs A;
            A.Initialize(dbtADO, ddUnknown, dntConString);
            A.SetParamValue(cprDbKind, DbKindToStr(dntConString));
            // The whole string travels as the database parameter, and the kind set above marks it
            // as a connection string.
            A.SetParamValue(cprDatabase, ConnectionString());
            if (ConnectionHost->CheckConnect(&A))
                ShowPrompt(GetLangStrDef(140, QStringLiteral("The connection works.")), MB_OK, MB_ICONINFORMATION);
        } catch (const std::exception& E) {
            // The error must end here as a message, because Qt does not support exceptions that
            // leave a slot.
            ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
        }
    });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 320);
    SkinFormControls(this);
}

void TConStrEditFrm::SetConnectionString(const QString& Value)
{
    const QList<kmConnStr::TItem> Items = kmConnStr::Items(Value);
    // One title row plus one row per item, but at least two, so that an empty string still offers
    // a blank row to type in. Three items give four rows.
    Grid->SetRowCount(std::max<int>(2, int(Items.size()) + 1));
    for (int I = 0; I < Items.size(); ++I) {
        Grid->SetCells(0, I + 1, Items.at(I).Key);
        Grid->SetCells(1, I + 1, Items.at(I).Value);
    }
}

// A row whose key is blank after trimming is left out together with its value. Only the key is
// trimmed; blanks around a value are kept. Repeated keys are written as often as they stand, in
// row order.
QString TConStrEditFrm::ConnectionString() const
{
    QString S;
    for (int R = 1; R < Grid->RowCount(); ++R) {
        const QString Key = Grid->Cells(0, R).trimmed();
        if (Key.isEmpty())
            continue;
        S += Key + QLatin1Char('=') + QuoteConnectionStringValue(Grid->Cells(1, R)) + QLatin1Char(';');
    }
    return S;
}

bool EditConnectionString(QWidget* Owner, QString& ConnectionString)
{
    auto Frm = std::make_unique<TConStrEditFrm>(Owner);
    Frm->SetConnectionString(ConnectionString);
    if (Frm->exec() != QDialog::Accepted)
        return false;
    ConnectionString = Frm->ConnectionString();
    return true;
}

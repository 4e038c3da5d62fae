/*
 * Asks whether new connection settings may replace the registered ones, with the differing
 * parameters listed in a read-only grid. The constructor builds the controls, SetDifferences fills
 * them, and resizeEvent places them, since the window uses no layout.
 * ShowConnectionAttrDifferences runs these steps in order and only reports the answer; nothing is
 * replaced here.
 */
#include "ConnAttrDiff.h"

#include "KMButton.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"
#include "kmStringGrid.h"
#include "kmRtlFormat.h"
#include "kmTypes.h"

#include <QKeyEvent>
#include <QLabel>

#include <memory>

TConnAttrDiffFrm::TConnAttrDiffFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ConnAttrDiffFrm"));
    setProperty("HelpTopic", QStringLiteral("report-data-sources|#registered-changes"));
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    setWindowTitle(GetLangStrDef(20019, QStringLiteral("Database Attributes")));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    // Plain text keeps a connection name that contains markup characters from being shown as rich
    // text.
    Label2->setTextFormat(Qt::PlainText);
    Grid = new TkmStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetColCount(3);
    Grid->SetRowCount(2);
    Grid->SetFixedRows(1);
    Grid->SetFixedCols(1);
    Grid->SetDefaultRowHeight(18);
    Grid->SetReadOnly(true);
    Grid->SetFlat(true);
    Grid->SetCellHints(true);
    Grid->SetDrawingStyle(gdsGradient);
    Grid->OnGetCellParams = [](QObject*, qint32, qint32 ARow, TCellParams& Params) {
        if (ARow == 0) {
            Params.Font.setBold(true);
        }
    };
    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(GetLangStrDef(5, QStringLiteral("&Yes")));
    OKBtn->setDefault(true);
    OKBtn->SetModalResult(QDialog::Accepted);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(GetLangStrDef(6, QStringLiteral("&No")));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    for (TKMButton* B : {OKBtn, CancelBtn})
        B->resize(81, 26);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Setting a size can lead to resizeEvent, which uses the label, the grid and both buttons, so
    // all of them must exist by now.
    setMinimumSize(420, 180);
    resize(478, 317);
    SkinFormControls(this);
}

void TConnAttrDiffFrm::SetDifferences(const QString& ConnectionName, const TConnectionAttrDiffs& Diffs)
{
    // Only the first text goes through Format. The question is appended afterwards, so a percent
    // sign in it is not read as a placeholder.
    Label2->setText(Format(GetLangStrDef(71, QStringLiteral("The database %s is already registered with other settings:")),
                           {ConnectionName}) +
                    u'\n' + GetLangStrDef(72, QStringLiteral("Replace the registered settings?")));
    // The extra row is for the titles: two differences give three rows, and an empty list leaves
    // the titles alone.
    Grid->SetRowCount(int(Diffs.size()) + 1);
    Grid->SetCells(0, 0, GetLangStrDef(526, QStringLiteral("Parameter")));
    Grid->SetCells(1, 0, GetLangStrDef(527, QStringLiteral("New value")));
    Grid->SetCells(2, 0, GetLangStrDef(528, QStringLiteral("Registered value")));
    for (int I = 0; I < Diffs.size(); ++I) {
        const TConnectionAttrDiff& D = Diffs.at(I);
        Grid->SetCells(0, I + 1, ConnectionParameterToStr(D.Parameter));
        Grid->SetCells(1, I + 1, D.Value1);
        Grid->SetCells(2, I + 1, D.Value2);
    }
    Grid->SetColWidths(1, 150);
    Grid->SetColWidths(2, 150);
    Grid->AutoadjustColWidths(0);
}

// Stacks the label panel (68 high), the grid and a button strip (49 high). At 478 x 317 the grid
// gets 317 - 68 - 49 = 200, the buttons stand at y 268 + 11 = 279, and Yes and No start at x 150
// and 247, 8 to each side of the centre. The minimum height of 180 still leaves the grid 63.
void TConnAttrDiffFrm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    const int M = 8;
    const int PanelHeight = 2 * 34;
    Label2->setGeometry(M, M, width() - 2 * M, PanelHeight - 2 * M);
    const int Bottom = 49;
    Grid->setGeometry(0, PanelHeight, width(), height() - PanelHeight - Bottom);
    const int Y = height() - Bottom + (Bottom - OKBtn->height()) / 2;
    const int Centre = width() / 2;
    OKBtn->move(Centre - M - OKBtn->width(), Y);
    CancelBtn->move(Centre + M, Y);
}

void TConnAttrDiffFrm::keyPressEvent(QKeyEvent* Event)
{
    // An Escape that reaches the dialog counts as No. Other keys go on to QDialog.
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool ShowConnectionAttrDifferences(QWidget* Owner, const QString& ConnectionName, const TConnectionAttrDiffs& Diffs)
{
    // Owned here, so that the window goes on every way out.
    auto Frm = std::make_unique<TConnAttrDiffFrm>(Owner);
    Frm->SetDifferences(ConnectionName, Diffs);
    // Closing the window in another way than by Yes also gives false.
    return Frm->exec() == QDialog::Accepted;
}

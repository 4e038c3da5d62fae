/*
 * Builds and runs a modal dialog that collects column values in a two-column grid and hands them
 * back as "name=value" lines. EditRepositoryFieldValues drives it: it sets the caption, gives the
 * form its repository and field definitions, lets FillGrid turn the incoming lines into rows, and
 * after OK reads the rows back through GridValues. The grid cells are the only store for the
 * values while the dialog is open. NullText links the parts: FillGrid writes it, the drop-down
 * offers it, the painting marks it and GridValues leaves out the rows that hold it.
 */
#include "FieldValues.h"

#include "KMButton.h"
#include "kmDBFields.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmGraphicUtils.h"
#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmStringGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

namespace {

// The value of Name in "name=value" lines (names compared without regard to case); false when
// no line has that name.
bool LookupValue(const QStringList& Values, const QString& Name, QString& Value)
{
    for (const QString& Line : Values) {
        const qsizetype Eq = Line.indexOf(u'=');
        // A line without "=" has no name part and is passed over; it does not end the search.
        if (Eq < 0)
            continue;
        if (Line.left(Eq).compare(Name, Qt::CaseInsensitive) == 0) {
            // The split is at the first "=", so "Expr=a=b" gives the name "Expr" and the value
            // "a=b". Nothing is trimmed, and the first line with a matching name wins.
            Value = Line.mid(Eq + 1);
            return true;
        }
    }
    // Value is left as it was when no name matches.
    return false;
}

} // namespace

QString TfrmFields::NullText()
{
    // The text is not translated, because it is compared with cell contents as well as shown. A
    // user who types it by hand therefore gets the same result as one who picks it from the list.
    return QStringLiteral("<null>");
}

bool TfrmFields::IsValueField(const QString& FieldName, TFieldType DataType, const QString& ReportFieldName)
{
    if (FieldName.compare(ReportFieldName, Qt::CaseInsensitive) == 0)
        return false;
    // The switch lists only the refused types, so a type not named here gets a row.
    switch (DataType) {
    case ftUnknown:
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
        return false;
    default:
        return true;
    }
}

TfrmFields::TfrmFields(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmFields"));
    setProperty("HelpTopic", QStringLiteral("report-repositories|#field-values"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    setWindowTitle(QStringLiteral("Import Report"));

    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* Top = new QVBoxLayout(pnlTop);
    Top->setContentsMargins(8, 6, 8, 2);
    Top->setSpacing(2);
    Label1 = new QLabel(QStringLiteral("Import report from file:"), pnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtFile = new QLineEdit(pnlTop);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setReadOnly(true);
    edtFile->setFocusPolicy(Qt::NoFocus);
    QPalette P = edtFile->palette();
    P.setColor(QPalette::Base, P.color(QPalette::Button));
    edtFile->setPalette(P);
    Top->addWidget(Label1);
    Top->addWidget(edtFile);
    Main->addWidget(pnlTop);

    pnlCenter = new QWidget(this);
    pnlCenter->setObjectName(QStringLiteral("pnlCenter"));
    auto* Center = new QVBoxLayout(pnlCenter);
    Center->setContentsMargins(8, 6, 8, 4);
    Center->setSpacing(2);
    Label2 = new QLabel(QStringLiteral("Enter values for database fields wherever needed:"), pnlCenter);
    Label2->setObjectName(QStringLiteral("Label2"));
    Grid = new TkmStringGrid(pnlCenter);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetColCount(2);
    // One title row and one data row; FillGrid adds rows as it needs them.
    Grid->SetRowCount(2);
    Grid->SetFixedRows(1);
    Grid->SetFixedCols(0);
    Grid->SetDefaultRowHeight(18);
    Grid->SetColWidths(0, 186);
    Grid->SetColWidths(1, 199);
    Grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goEditing);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Grid->SetFlat(true);
    Grid->SetAutoFit(true);
    Grid->SetAutoSort(true);
    Label2->setBuddy(Grid);
    Center->addWidget(Label2);
    Center->addWidget(Grid, 1);
    Main->addWidget(pnlCenter, 1);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* Bottom = new QHBoxLayout(pnlBottom);
    Bottom->setContentsMargins(8, 4, 8, 8);
    Bottom->addStretch(1);
    OKBtn = new TKMButton(pnlBottom);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->setFixedSize(81, 26);
    CancelBtn = new TKMButton(pnlBottom);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->setFixedSize(81, 26);
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    Bottom->addWidget(OKBtn);
    Bottom->addWidget(CancelBtn);
    Main->addWidget(pnlBottom);

    // The editor's text counts also when OK is pressed while a value is being typed.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The flush must come before accept, since the cells are read as soon as exec returns.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        Grid->FlashEditorBuffer();
        accept();
    });

    // Only the value column is selected and edited; its drop-down offers "<null>".
    Grid->OnSelectCell = [](QObject*, qint32 ACol, qint32, bool& CanSelect) { CanSelect = ACol == 1; };
    Grid->OnShowEditor = [](QObject*, qint32 ACol, qint32, bool& CanShow) { CanShow = ACol == 1; };
    Grid->OnGetEditButtonStyle = [](QObject*, qint32 ACol, qint32, TInplaceButtonStyle& Style) {
        if (ACol == 1)
            Style = ibAuto;
    };
    Grid->OnGetPicklist = [](QObject*, qint32, qint32, QStringList& PickList) { PickList = {NullText()}; };
    Grid->OnGetCellParams = [this](QObject*, qint32 ACol, qint32 ARow, TCellParams& Params) {
        GridGetCellParams(ACol, ARow, Params);
    };

    resize(409, 303);
    // Runs last because it uses the labels, the button and the grid created above.
    FormCreate();
}

TfrmFields::~TfrmFields() = default;

void TfrmFields::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; skipping them keeps the place the user moved the dialog to.
    if (!Event->spontaneous())
        CenterOnParentForm(this);
}

void TfrmFields::FormCreate()
{
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    Label1->setText(GetLangStrDef(30004, Label1->text()));
    Label2->setText(GetLangStrDef(30003, Label2->text()));
    Grid->SetCells(0, 0, GetLangStrDef(30005, QStringLiteral("Field")));
    Grid->SetCells(1, 0, GetLangStrDef(30006, QStringLiteral("Value")));
    SkinFormControls(this);
}

void TfrmFields::GridGetCellParams(qint32 ACol, qint32 ARow, TCellParams& Params)
{
    // The title row is handled first, so the column tests below see data rows only.
    if (ARow == 0) {
        Params.Font.Color = clBlue;
        Params.Font.setBold(true);
        return;
    }
    // The comparison ignores case just as GridValues does, so a red value is one that will not be
    // returned.
    if (ACol == 1) {
        Params.Font.Color =
            Grid->Cells(1, ARow).compare(NullText(), Qt::CaseInsensitive) == 0 ? clRed : clWindowText;
        return;
    }
    // The name column looks like a title cell; key fields stand out in maroon.
    Params.State |= gdFixed;
    Params.Font.setBold(true);
    // The key test goes by the name in the cell, not by the row number, so it holds whatever order
    // the rows are in.
    const QString Name = Grid->Cells(0, ARow);
    bool IsKey = false;
    for (const QString& Key : FKeyFields)
        if (Key.compare(Name, Qt::CaseInsensitive) == 0)
            IsKey = true;
    Params.Font.Color = IsKey ? clMaroon : clNavy;
}

void TfrmFields::FillGrid(const QStringList& Values)
{
    FKeyFields.clear();
    QString ReportField;
    // Without a repository the report field name stays empty and no key fields are marked.
    if (Repository) {
        Repository->GetKeyFieldNamesList(FKeyFields);
        ReportField = Repository->ReportFieldName();
    }
    // Row counts the accepted fields only, apart from I, as row 0 holds the titles. With the
    // fields Id, a blob and Title, Id goes to row 1 and Title to row 2, and the row count grows
    // from 2 to 3.
    qint32 Row = 0;
    if (FieldDefs)
        for (int I = 0; I < FieldDefs->Count(); ++I) {
            const TFieldDef& Def = FieldDefs->Items(I);
            if (!IsValueField(Def.Name(), Def.DataType(), ReportField))
                continue;
            ++Row;
            // The grid only grows here; rows from an earlier, longer fill would remain, so the
            // method expects a fresh grid.
            if (Row >= Grid->RowCount())
                Grid->SetRowCount(Row + 1);
            QString Value;
            // A missing name and an empty value are shown alike, as "<null>".
            if (!LookupValue(Values, Def.Name(), Value) || Value.isEmpty())
                Value = NullText();
            Grid->SetCells(0, Row, Def.Name());
            Grid->SetCells(1, Row, Value);
        }
    // Puts the cursor on the first value cell, which exists even when no field was accepted.
    Grid->SetCol(1);
    Grid->SetRow(1);
}

QStringList TfrmFields::GridValues() const
{
    QStringList Result;
    for (qint32 Row = 1; Row < Grid->RowCount(); ++Row) {
        const QString Name = Grid->Cells(0, Row);
        const QString Value = Grid->Cells(1, Row);
        // A grid without offered fields keeps one empty row.
        if (Name.isEmpty() || Value.compare(NullText(), Qt::CaseInsensitive) == 0)
            continue;
        // A cell the user has emptied is still returned, as "Name=", unlike one that holds
        // "<null>".
        Result << Name + u'=' + Value;
    }
    return Result;
}

bool EditRepositoryFieldValues(QWidget* Owner, TFieldValuesMode Mode, QStringList& Values, const QString& FileName,
                               TkmReportRepository* Repository)
{
    // The null test has to stand first, as the other two call into the repository.
    if (!Repository || Repository->IsFolder() || !Repository->GetDatasetFieldDefs())
        return false;
    // Owned here, so that the dialog goes also when something below raises.
    auto Frm = std::make_unique<TfrmFields>(Owner);
    switch (Mode) {
    case fvmImport:
        Frm->setWindowTitle(GetLangStrDef(30001, Frm->windowTitle()));
        Frm->edtFile->setText(FileName);
        break;
    case fvmDuplicate:
        Frm->setWindowTitle(GetLangStrDef(30002, QStringLiteral("Duplicate Report")));
        Frm->pnlTop->hide();
        break;
    case fvmWizard:
        Frm->setWindowTitle(GetLangStrDef(502, QStringLiteral("New report")));
        Frm->pnlTop->hide();
        break;
    }
    // Both members must be set before FillGrid, which reads the rows from FieldDefs and the key
    // and report field names from Repository.
    Frm->Repository = Repository;
    Frm->FieldDefs = Repository->GetDatasetFieldDefs();
    Frm->FillGrid(Values);
    if (Frm->exec() != QDialog::Accepted)
        return false;
    // The list is replaced, not merged. With "Id=7" and "Old=x" passed in, a table of Id and
    // Title, and "Q1" typed for Title, the result is "Id=7" and "Title=Q1".
    Values = Frm->GridValues();
    return true;
}

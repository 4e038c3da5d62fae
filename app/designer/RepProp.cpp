// The report and page properties dialog.
#include "RepProp.h"

#include "ExprFrm.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMTblUtils.h"
#include "Prompt.h"
#include "kmDBDataSet.h"
#include "kmDialogKeys.h"
#include "kmFormUtils.h"
#include "kmGraphicUtils.h"
#include "kmLang.h"
#include "kmPrinter.h"
#include "kmPropertyValues.h"
#include "kmException.h"
#include "kmRtlFloat.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>

namespace {

// Joins the translated text, or Default when the language has none, with a colon. Captions whose
// default already ends in a colon, such as "Report version:", go through GetLangStrDef directly,
// otherwise they would show two.
QString Colon(qint32 Id, const char* Default) { return GetLangStrDef(Id, QLatin1String(Default)) + QLatin1Char(':'); }

// Tells FillGroupingSuggestions whether a field may take part in a sum. A type that is not listed,
// a string field for example, counts as not numeric and so ends the chain of suggestions.
bool IsNumericField(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftLargeint:
    case ftLongWord: case ftShortint: case ftExtended: case ftSingle: return true;
    default: return false;
    }
}

} // namespace

// A column of two small arrow buttons. AMin and AMax are in tenths of a millimetre, since
// UpDown7Click divides them by 10, and ATag tells that method which edit the stepper belongs to.
TUpDown::TUpDown(int AMin, int AMax, int ATag, QWidget* Parent) : QWidget(Parent), Min(AMin), Max(AMax), Tag(ATag)
{
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    // The order of the pairs is the order on screen: the up arrow with btNext comes first, the
    // down arrow with btPrev below it.
    for (auto [Arrow, Btn] : {std::pair{Qt::UpArrow, btNext}, std::pair{Qt::DownArrow, btPrev}}) {
        auto* B = new QToolButton(this);
        B->setArrowType(Arrow);
        B->setFixedSize(16, 11);
        // Holding an arrow down repeats the click, so a value can run through many steps of 0.1
        // without clicking each time.
        B->setAutoRepeat(true);
        // A structured binding cannot be captured by a lambda in C++17, so the button type is
        // copied to a plain constant first.
        const TUDBtnType Which = Btn;
        connect(B, &QToolButton::clicked, this, [this, Which] { Click(Which); });
        L->addWidget(B);
    }
}

// Builds both panels, then loads the report's values into them. Without a Format the user's own
// settings are used. FS serves both to write numbers into the edits and to read them back, so the
// two directions agree on the decimal separator. The report is only read here; ApplyToReport
// writes it.
TRepPropFrm::TRepPropFrm(TKMReport* Report, QWidget* Owner, const TFormatSettings* Format)
    : QDialog(Owner), FS(Format ? *Format : UserFormatSettings()), FReport(Report)
{
    setObjectName(QStringLiteral("RepPropFrm"));
    QFont F(QStringLiteral("Tahoma"));
    F.setPixelSize(11);
    setFont(F);
    auto* Outer = new QVBoxLayout(this);

    // --- Page panel ---
    PagePanel = new QWidget(this);
    PagePanel->setObjectName(QStringLiteral("PagePanel"));
    auto* PageLay = new QVBoxLayout(PagePanel);
    auto* MarginsBox = new QGroupBox(GetLangStrDef(40034, QStringLiteral("Margins in mm")), PagePanel);
    MarginsBox->setObjectName(QStringLiteral("MarginsBox"));
    auto* MGrid = new QGridLayout(MarginsBox);
    // The four arrays run in parallel: left, right, top, bottom. The index also becomes the
    // stepper's Tag, which UpDown7Click maps back to an edit, so a change of order must be made in
    // all the arrays and in that method.
    const qint32 MarginIds[] = {40036, 40037, 40038, 40035};
    const char* MarginDefaults[] = {"Left", "Right", "Top", "Bottom"};
    QLineEdit** Edits[] = {&Edit1, &Edit2, &Edit3, &Edit4};
    TUpDown** Ups[] = {&UpDown1, &UpDown2, &UpDown3, &UpDown4};
    for (int I = 0; I < 4; ++I) {
        auto* L = new QLabel(GetLangStrDef(MarginIds[I], QLatin1String(MarginDefaults[I])).trimmed(), MarginsBox);
        *Edits[I] = new QLineEdit(MarginsBox);
        (*Edits[I])->setObjectName(QStringLiteral("Edit%1").arg(I + 1));
        (*Edits[I])->installEventFilter(this);
        // Escape restores a margin that was changed (the next Escape closes the dialog); with
        // the margin as the report has it, the first Escape closes the dialog.
        SetEscapeTest(*Edits[I], [this, E = *Edits[I]] { return E->text() != ReportMarginText(E); });
        *Ups[I] = new TUpDown(-30000, 30000, I, MarginsBox);
        (*Ups[I])->setObjectName(QStringLiteral("UpDown%1").arg(I + 1));
        (*Ups[I])->OnClick = [this](TUpDown* S, TUpDown::TUDBtnType B) { UpDown7Click(S, B); };
        L->setBuddy(*Edits[I]);
        // Two margins share a row, each taking three columns for label, edit and stepper. Bottom,
        // with I = 3, lands in row 3 / 2 = 1 and starts at column (3 % 2) * 3 = 3.
        MGrid->addWidget(L, I / 2, (I % 2) * 3);
        MGrid->addWidget(*Edits[I], I / 2, (I % 2) * 3 + 1);
        MGrid->addWidget(*Ups[I], I / 2, (I % 2) * 3 + 2);
    }
    PageLay->addWidget(MarginsBox);
    ClearMarginsCheck = new QCheckBox(GetLangStrDef(40031, QStringLiteral("Clear Margins")), PagePanel);
    ClearMarginsCheck->setObjectName(QStringLiteral("ClearMarginsCheck"));
    PageLay->addWidget(ClearMarginsCheck);
    auto* PForm = new QFormLayout;
    Edit6 = new QSpinBox(PagePanel);
    Edit6->setObjectName(QStringLiteral("Edit6"));
    Edit6->setRange(1, 100);
    PForm->addRow(Colon(40032, "Column count"), Edit6);
    auto* SpaceRow = new QHBoxLayout;
    Edit7 = new QLineEdit(PagePanel);
    Edit7->setObjectName(QStringLiteral("Edit7"));
    // The column space cannot be typed, only stepped, so its text comes from MM, unlike the
    // margins, which accept free text and need the checks in CheckValues.
    Edit7->setReadOnly(true);
    // Tag 4 is past the four margins and selects Edit7 in UpDown7Click. The upper bound of 3000
    // tenths lets the arrows go up to about 300 mm.
    UpDown7 = new TUpDown(0, 3000, 4, PagePanel);
    UpDown7->setObjectName(QStringLiteral("UpDown7"));
    UpDown7->OnClick = [this](TUpDown* S, TUpDown::TUDBtnType B) { UpDown7Click(S, B); };
    SpaceRow->addWidget(Edit7);
    SpaceRow->addWidget(UpDown7);
    PForm->addRow(Colon(40033, "Column space in mm"), SpaceRow);
    PaperSizeEdit = new QLineEdit(PagePanel);
    PaperSizeEdit->setObjectName(QStringLiteral("PaperSizeEdit"));
    PForm->addRow(Colon(40041, "Paper size"), PaperSizeEdit);
    PageLay->addLayout(PForm);
    auto* OrientBox = new QGroupBox(GetLangStrDef(40039, QStringLiteral("Orientation")), PagePanel);
    OrientBox->setObjectName(QStringLiteral("OrientBox"));
    auto* OLay = new QHBoxLayout(OrientBox);
    auto* OCol = new QVBoxLayout;
    PortraitBtn = new QRadioButton(GetLangStrDef(40084, QStringLiteral("Portrait")), OrientBox);
    LandscapeBtn = new QRadioButton(GetLangStrDef(40085, QStringLiteral("Landscape")), OrientBox);
    OCol->addWidget(PortraitBtn);
    OCol->addWidget(LandscapeBtn);
    OLay->addLayout(OCol);
    Portrait = new QLabel(OrientBox);
    Portrait->setObjectName(QStringLiteral("Portrait"));
    Portrait->setPixmap(QPixmap::fromImage(PagePicture(false)));
    Landscape = new QLabel(OrientBox);
    Landscape->setObjectName(QStringLiteral("Landscape"));
    Landscape->setPixmap(QPixmap::fromImage(PagePicture(true)));
    OLay->addWidget(Portrait);
    OLay->addWidget(Landscape);
    OLay->addStretch();
    // The two radio buttons share a parent and exclude each other, so once one of them is checked,
    // each change of orientation toggles PortraitBtn. One connection is therefore enough to keep
    // the picture in step.
    connect(PortraitBtn, &QRadioButton::toggled, this, [this] { OrientBoxClick(); });
    PageLay->addWidget(OrientBox);
    auto* RecRow = new QHBoxLayout;
    auto* Label1 = new QLabel(GetLangStrDef(40637, QStringLiteral("Maximal record count per page:")) + QLatin1Char('\n') +
                                  GetLangStrDef(40638, QStringLiteral("(0 means that there are no limitations)")),
                              PagePanel);
    Edit5 = new QSpinBox(PagePanel);
    Edit5->setObjectName(QStringLiteral("Edit5"));
    // Ranges have to be set before the values are loaded further down. A QSpinBox starts with a
    // range of 0 to 99 and clamps what it is given, so a limit of 250 records would otherwise be
    // shown as 99.
    Edit5->setRange(0, 1000);
    RecRow->addWidget(Label1, 1);
    RecRow->addWidget(Edit5);
    PageLay->addLayout(RecRow);
    PageLay->addStretch();
    Outer->addWidget(PagePanel);

    // --- Report panel ---
    ReportPanel = new QTabWidget(this);
    ReportPanel->setObjectName(QStringLiteral("ReportPanel"));
    auto* Page1 = new QWidget;
    auto* F1 = new QFormLayout(Page1);
    Label18 = new QLabel(Page1);
    F1->addRow(Colon(40003, "Engine version"), Label18);
    auto* VerRow = new QHBoxLayout;
    // The major version starts at 1 and ends at 1000, while the other three parts run from 0 to
    // 9999. The names follow the same order as the pointers.
    QSpinBox** Vers[] = {&udRepMajorVer, &udRepMinorVer, &udRepReleaseVer, &udRepBuildVer};
    const char* VerNames[] = {"udRepMajorVer", "udRepMinorVer", "udRepReleaseVer", "udRepBuildVer"};
    for (int I = 0; I < 4; ++I) {
        *Vers[I] = new QSpinBox(Page1);
        (*Vers[I])->setObjectName(QLatin1String(VerNames[I]));
        (*Vers[I])->setRange(I == 0 ? 1 : 0, I == 0 ? 1000 : 9999);
        (*Vers[I])->setAlignment(Qt::AlignRight);
        VerRow->addWidget(*Vers[I]);
    }
    F1->addRow(GetLangStrDef(40668, QStringLiteral("Report version:")), VerRow);
    AuthorEdit = new QLineEdit(Page1);
    AuthorEdit->setObjectName(QStringLiteral("AuthorEdit"));
    F1->addRow(Colon(40010, "Author"), AuthorEdit);
    ChangedByEdit = new QLineEdit(Page1);
    ChangedByEdit->setObjectName(QStringLiteral("ChangedByEdit"));
    F1->addRow(Colon(40015, "Changed by"), ChangedByEdit);
    FormatCombo = new QComboBox(Page1);
    FormatCombo->setObjectName(QStringLiteral("FormatCombo"));
    // The position carries the meaning: index 0 is text and index 1 is binary, both when the value
    // is loaded and when ApplyToReport reads it back.
    FormatCombo->addItems({ReportFormatToStr(rfText), ReportFormatToStr(rfBinary)});
    F1->addRow(Colon(40011, "Format"), FormatCombo);
    Memo1 = new QPlainTextEdit(Page1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    F1->addRow(Colon(40001, "Description"), Memo1);
    ReportPanel->addTab(Page1, GetLangStrDef(20361, QStringLiteral("Report")));

    auto* Page2 = new QWidget;
    auto* F2 = new QFormLayout(Page2);
    PrnCombo = new QComboBox(Page2);
    PrnCombo->setObjectName(QStringLiteral("PrnCombo"));
    F2->addRow(Colon(40004, "Printer"), PrnCombo);
    SelectPrnCheck = new QCheckBox(GetLangStrDef(40640, QStringLiteral("Select printer before printing")), Page2);
    SelectPrnCheck->setObjectName(QStringLiteral("SelectPrnCheck"));
    F2->addRow(QString(), SelectPrnCheck);
    DocTitleEdit = new QLineEdit(Page2);
    DocTitleEdit->setObjectName(QStringLiteral("DocTitleEdit"));
    F2->addRow(Colon(40012, "Document title"), DocTitleEdit);
    DuplexCombo = new QComboBox(Page2);
    DuplexCombo->setObjectName(QStringLiteral("DuplexCombo"));
    // The item index is cast to and from TDuplexMode, so the modes must be added in the order of
    // their enum values, with none left out. Sorting this list would store a different mode from
    // the one chosen.
    for (TDuplexMode M : {dpmNone, dpmSimplex, dpmHorz, dpmVert})
        DuplexCombo->addItem(DuplexModeToStr(M));
    F2->addRow(Colon(40013, "Duplex"), DuplexCombo);
    PaperSourceEdit = new QLineEdit(Page2);
    PaperSourceEdit->setObjectName(QStringLiteral("PaperSourceEdit"));
    F2->addRow(Colon(40014, "Paper source"), PaperSourceEdit);
    Edit8 = new QSpinBox(Page2);
    Edit8->setObjectName(QStringLiteral("Edit8"));
    Edit8->setRange(1, 9999);
    F2->addRow(Colon(40007, "Count"), Edit8);
    ReportPanel->addTab(Page2, GetLangStrDef(40004, QStringLiteral("Printer")));

    auto* Page3 = new QWidget;
    auto* F3 = new QFormLayout(Page3);
    // The three grouping rows are built alike, as editable boxes whose typed text is not added to
    // their lists. Only the first box gets suggestions, from FillGroupingSuggestions.
    QComboBox** Exprs[] = {&Expr1Edit, &Expr2Edit, &Expr3Edit};
    QToolButton** Btns[] = {&Expr1Btn, &Expr2Btn, &Expr3Btn};
    for (int I = 0; I < 3; ++I) {
        auto* Row = new QHBoxLayout;
        *Exprs[I] = new QComboBox(Page3);
        (*Exprs[I])->setObjectName(QStringLiteral("Expr%1Edit").arg(I + 1));
        (*Exprs[I])->setEditable(true);
        (*Exprs[I])->setInsertPolicy(QComboBox::NoInsert);
        *Btns[I] = new QToolButton(Page3);
        (*Btns[I])->setObjectName(QStringLiteral("Expr%1Btn").arg(I + 1));
        (*Btns[I])->setText(QStringLiteral("..."));
        (*Btns[I])->setToolTip(GetLangStrDef(40632, QStringLiteral("Expression Builder")));
        (*Btns[I])->setFixedHeight((*Exprs[I])->sizeHint().height());
        connect(*Btns[I], &QToolButton::clicked, this, [this, I] { Expr1BtnClick(I); });
        Row->addWidget(*Exprs[I], 1);
        Row->addWidget(*Btns[I]);
        F3->addRow(GetLangStrDef(40002, QStringLiteral("Grouping expression")) + QStringLiteral(" %1:").arg(I + 1), Row);
    }
    FilterEdit = new QLineEdit(Page3);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    F3->addRow(Colon(40008, "Filter"), FilterEdit);
    SortEdit = new QLineEdit(Page3);
    SortEdit->setObjectName(QStringLiteral("SortEdit"));
    F3->addRow(Colon(40009, "Sort order"), SortEdit);
    ReportPanel->addTab(Page3, GetLangStrDef(40419, QStringLiteral("Grouping")));
    Outer->addWidget(ReportPanel, 1);
    // Both panels start hidden, and ShowPanel then picks one. Until it has been called the dialog
    // shows nothing but its buttons.
    PagePanel->hide();
    ReportPanel->hide();
    // F1 on a field opens the page of its report property (the help contexts of the report's
    // properties); the margins, the copies and the buttons open the page of the panel shown.
    const std::pair<QWidget*, qint32> Contexts[] = {
        {ClearMarginsCheck, 31}, {Edit6, 32},       {Edit7, 33},          {UpDown7, 33},        {PaperSizeEdit, 41},
        {PortraitBtn, 39},       {LandscapeBtn, 39}, {Edit5, 40},          {udRepMajorVer, 21},  {udRepMinorVer, 21},
        {udRepReleaseVer, 21},   {udRepBuildVer, 21}, {AuthorEdit, 10},    {ChangedByEdit, 15},  {FormatCombo, 11},
        {Memo1, 1},              {PrnCombo, 4},      {SelectPrnCheck, 5},  {DocTitleEdit, 12},   {DuplexCombo, 13},
        {PaperSourceEdit, 14},   {Expr1Edit, 2},     {Expr2Edit, 2},       {Expr3Edit, 2},       {Expr1Btn, 2},
        {Expr2Btn, 2},           {Expr3Btn, 2},      {FilterEdit, 8},      {SortEdit, 9}};
    for (const auto& [Control, Context] : Contexts)
        Control->setProperty("HelpContext", Context);

    auto* BtnRow = new QHBoxLayout;
    BtnRow->addStretch();
    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(GetLangStr(1));
    BtnRow->addWidget(OKBtn);
    BtnRow->addWidget(CancelBtn);
    Outer->addLayout(BtnRow);
    // OK closes the dialog only when CheckValues accepts the entries. Nothing is written to the
    // report here: ApplyToReport is a separate step, to be called after the dialog was accepted,
    // and it relies on this check having passed.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (CheckValues())
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The lists of installed printers, then the default printer's entry.
    const QStringList& Printers = Printer().Printers();
    PrnCombo->addItems(Printers);
    // This entry has to stay last, as both the loading code below and ApplyToReport recognise it
    // by the index count() - 1 and not by its translated text.
    PrnCombo->addItem(GetLangStrDef(40072, QStringLiteral("Default printer")));

    // The report's current values.
    const TkmReportPageOptions* PO = FReport->PageOptions();
    const TkmReportReportOptions* RO = FReport->ReportOptions();
    Edit1->setText(MM(PO->LeftMarginMM()));
    Edit2->setText(MM(PO->RightMarginMM()));
    Edit3->setText(MM(PO->TopMarginMM()));
    Edit4->setText(MM(PO->BottomMarginMM()));
    Edit7->setText(MM(PO->ColumnSpaceMM()));
    ClearMarginsCheck->setChecked(PO->ClearMargins());
    Edit6->setValue(PO->ColumnCount());
    PaperSizeEdit->setText(PO->PaperSizeName());
    (PO->Landscape() ? LandscapeBtn : PortraitBtn)->setChecked(true);
    // Called directly because the signal may not come: with a landscape report PortraitBtn was
    // unchecked before and stays so, thus it does not toggle, and both pictures would remain
    // visible.
    OrientBoxClick();
    Edit5->setValue(PO->RecordsPerPage());
    Label18->setText(RO->EngineVersion());
    udRepMajorVer->setValue(RO->ReportMajorVersion());
    udRepMinorVer->setValue(RO->ReportMinorVersion());
    udRepReleaseVer->setValue(RO->ReportReleaseVersion());
    udRepBuildVer->setValue(RO->ReportBuildVersion());
    AuthorEdit->setText(RO->Author());
    ChangedByEdit->setText(RO->ChangedBy());
    FormatCombo->setCurrentIndex(RO->Format() == rfBinary ? 1 : 0);
    Memo1->setPlainText(RO->Description());
    // indexOf gives -1 for a printer that is not installed here or for a name that matches none,
    // and the box then falls back to its last entry.
    const qsizetype Prn = Printers.indexOf(RO->PrinterName());
    PrnCombo->setCurrentIndex(Prn >= 0 ? int(Prn) : PrnCombo->count() - 1);
    SelectPrnCheck->setChecked(RO->SelectPrinter());
    DocTitleEdit->setText(RO->DocumentTitle());
    DuplexCombo->setCurrentIndex(int(RO->DuplexMode()));
    PaperSourceEdit->setText(RO->PaperSourceName());
    Edit8->setValue(RO->PrinterCopies());
    Expr1Edit->setEditText(RO->GroupingExpression1());
    Expr2Edit->setEditText(RO->GroupingExpression2());
    Expr3Edit->setEditText(RO->GroupingExpression3());
    FilterEdit->setText(FReport->DataOptions()->Filter());
    SortEdit->setText(FReport->DataOptions()->SortOrder());
    // The first expression is already in its box at this point; filling the list keeps that text.
    FillGroupingSuggestions();
    SkinFormControls(this);
}

TRepPropFrm::~TRepPropFrm() = default;

// Writes millimetres with two decimals, so 12.7 becomes "12.70", or "12,70" where the comma is the
// separator. The Escape handling compares such texts directly, so every margin text set by the
// program has to come from here.
QString TRepPropFrm::MM(double Value) const { return FloatToStrF(Value, ffFixed, 15, 2, FS); }

// Shows one panel and hides the other. The hidden panel keeps its loaded values, and ApplyToReport
// goes through the fields of both, so the choice here affects what can be edited, not what is
// compared with the report.
void TRepPropFrm::ShowPanel(bool PageSettings)
{
    PagePanel->setVisible(PageSettings);
    ReportPanel->setVisible(!PageSettings);
    // F1 from any control opens the help of the panel shown.
    setProperty("HelpTopic", PageSettings ? QStringLiteral("page-settings") : QStringLiteral("report-settings"));
    setWindowTitle(PageSettings ? GetLangStrDef(40080, QStringLiteral("Page settings"))
                                : GetLangStrDef(40079, QStringLiteral("Report information")));
    // Must follow the visibility changes, since the size is worked out from the widgets that are
    // shown.
    adjustSize();
}

// Offers running sums over the data set's sort fields, each suggestion extending the one before.
// For numeric fields A and B the list holds dataset_field_val(1, 'A') and then
// dataset_field_val(1, 'A') + dataset_field_val(1, 'B'). Without a data set the list stays empty.
void TRepPropFrm::FillGroupingSuggestions()
{
    // Clearing the list and adding the first item both change the edit text. Signals are held back
    // meanwhile, and the user's expression is saved here and put back at the end, so it is not
    // replaced by a suggestion.
    Expr1Edit->blockSignals(true);
    const QString Current = Expr1Edit->currentText();
    Expr1Edit->clear();
    QStringList Suggestions;
    try {
        TDataSet* DS = FReport->DataOptions()->Dataset();
        if (DS) {
            const QStringList Names = GetDatasetSortFields(DS).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            QString Prev, PrevName;
            // Looks the type up by field name and throws when the data set has no such field,
            // which leaves the loop through the catch below.
            auto TypeOf = [DS](const QString& Name) {
                const int I = IndexOfFieldDef(DS, Name);
                if (I < 0)
                    throw Exception(QStringLiteral("Field not found: ") + Name);
                return DS->FieldDefs().Items(I).DataType();
            };
            for (const QString& Raw : Names) {
                const QString Name = Raw.trimmed();
                // The grouping functions take a step and a field: the two-argument call.
                const QString Call = QStringLiteral("dataset_field_val(1, '") + QString(Name).replace(
                                         QLatin1Char('\''), QStringLiteral("''")) + QStringLiteral("')");
                if (Prev.isEmpty()) {
                    // The type itself does not matter for a single field, so a string field may be
                    // suggested alone. The call is made for its exception, which keeps an unknown
                    // field out of the list.
                    TypeOf(Name);
                    Prev = Call;
                } else {
                    // A sum needs numbers on both sides. With the fields Name (a string) and No
                    // (an integer) only the call for Name is offered, and the fields after No are
                    // not looked at, because each suggestion builds on the previous one.
                    if (!IsNumericField(TypeOf(PrevName)) || !IsNumericField(TypeOf(Name)))
                        break;
                    Prev += QStringLiteral(" + ") + Call;
                }
                Suggestions << Prev;
                PrevName = Name;
            }
        }
    } catch (...) {
        // A sort field the data set lacks ends the suggestions; those made so far stay.
    }
    Expr1Edit->addItems(Suggestions);
    Expr1Edit->setEditText(Current);
    Expr1Edit->blockSignals(false);
}

// Shows the picture that matches the checked button and hides the other. It reads LandscapeBtn
// alone, so portrait is also what appears when neither button is checked.
void TRepPropFrm::OrientBoxClick()
{
    const bool L = LandscapeBtn->isChecked();
    Landscape->setVisible(L);
    Portrait->setVisible(!L);
}

// Moves the value of the stepper's edit by 0.1 mm within its bounds. Text that is not a number is
// reported and left as it is, with the focus put on the edit for correction.
void TRepPropFrm::UpDown7Click(TUpDown* Sender, TUpDown::TUDBtnType Button)
{
    // Tags 0 to 3 are the margins in the order left, right, top, bottom; any other tag means the
    // column space.
    QLineEdit* Edit = Sender->Tag == 0 ? Edit1 : Sender->Tag == 1 ? Edit2 : Sender->Tag == 2 ? Edit3 : Sender->Tag == 3 ? Edit4 : Edit7;
    double X = 0;
    if (!TryStrToFloat(Edit->text(), X, FS)) {
        ShowPrompt(GetLangStrDef(40669, QStringLiteral("'%1' is not a valid number.")).arg(Edit->text()), MB_OK,
                   MB_ICONERROR);
        Edit->setFocus();
        return;
    }
    float V = float(X);
    // Margins and column space never go below 0 (the stepper's lower bound serves the column space).
    const float Low = qMax(0.0f, float(Sender->Min / 10));
    if (Button == TUpDown::btNext) {
        // The bounds become whole millimetres here: 30000 / 10 = 3000 for a margin, 3000 / 10 =
        // 300 for the column space.
        if (V < float(Sender->Max / 10))
            V += 0.1f;
    } else if (V > Low) {
        // A last step shorter than 0.1 ends on the bound: from 0.05 the result would be -0.05, and
        // qMax makes it 0.
        V = qMax(Low, V - 0.1f);
    }
    // Formatting to two decimals also removes the float noise of the step, so 12.7 plus 0.1 reads
    // "12.80".
    Edit->setText(MM(V));
}

// Gives the text the margin edit had when it was loaded, as long as the report is unchanged. E
// must be one of the four margin edits, because anything that is not one of the first three yields
// the bottom margin.
QString TRepPropFrm::ReportMarginText(const QLineEdit* E) const
{
    const TkmReportPageOptions* PO = FReport->PageOptions();
    return MM(E == Edit1   ? PO->LeftMarginMM()
              : E == Edit2 ? PO->RightMarginMM()
              : E == Edit3 ? PO->TopMarginMM()
                           : PO->BottomMarginMM());
}

// Handles Escape in the margin edits. A changed text is reset to the report's margin and the key
// is consumed by returning true, so the dialog stays open. The comparison is by text, so "12.7"
// counts as changed against "12.70".
bool TRepPropFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        if (Watched == Edit1 || Watched == Edit2 || Watched == Edit3 || Watched == Edit4) {
            auto* E = static_cast<QLineEdit*>(Watched);
            if (E->text() == ReportMarginText(E))
                return QDialog::eventFilter(Watched, Event);
            E->setText(ReportMarginText(E));
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Checks the four margins and the column space. With the page panel shown, the first bad entry is
// reported, selected and given the focus, and false keeps the dialog open.
bool TRepPropFrm::CheckValues()
{
    const TkmReportPageOptions* PO = FReport->PageOptions();
    // The page in millimetres when the report knows it (0: unknown).
    const double PageW = PO->PageW() > 0 && PO->ScreenPixInMMx() > 0 ? PO->PageW() / PO->ScreenPixInMMx() : 0;
    const double PageH = PO->PageH() > 0 && PO->ScreenPixInMMy() > 0 ? PO->PageH() / PO->ScreenPixInMMy() : 0;
    double V[5] = {};
    QLineEdit* Edits[] = {Edit1, Edit2, Edit3, Edit4, Edit7};
    for (int I = 0; I < 5; ++I) {
        // The order matters: the value is looked at only after it was parsed, and isfinite rejects
        // infinity and not-a-number before the range of 0 to 3000 is applied.
        bool Ok = TryStrToFloat(Edits[I]->text().trimmed(), V[I], FS) && std::isfinite(V[I]) && V[I] >= 0 &&
                  V[I] <= 3000;
        // Left and right are held against the page width, top and bottom against the height, and a
        // margin as large as the page is refused too. An unknown size of 0 skips the comparison.
        // The column space, index 4, has only the range above.
        if (Ok && I < 4 && ((I < 2 && PageW > 0 && V[I] >= PageW) || (I >= 2 && PageH > 0 && V[I] >= PageH)))
            Ok = false;
        if (!Ok) {
            ShowPrompt(GetLangStrDef(40670, QStringLiteral("Enter a number of millimetres from 0, smaller than the page."))
                           + QStringLiteral("\r\n\r\n") + Edits[I]->text(),
                       MB_OK, MB_ICONERROR);
            if (!PagePanel->isVisible() && ReportPanel->isVisible()) {
                // The page values are not shown: the report's own value stays.
                Edits[I]->setText(MM(I == 0 ? PO->LeftMarginMM() : I == 1 ? PO->RightMarginMM() : I == 2 ? PO->TopMarginMM()
                                     : I == 3 ? PO->BottomMarginMM() : PO->ColumnSpaceMM()));
                continue;
            }
            Edits[I]->setFocus();
            Edits[I]->selectAll();
            return false;
        }
    }
    // Each side margin may fit alone while both together leave no room: on a page 210 mm wide, 120
    // and 90 pass one by one, but their sum of 210 is refused.
    if (PageW > 0 && V[0] + V[1] >= PageW) {
        ShowPrompt(GetLangStrDef(40670, QStringLiteral("Enter a number of millimetres from 0, smaller than the page.")),
                   MB_OK, MB_ICONERROR);
        Edit2->setFocus();
        return false;
    }
    return true;
}

// Writes the entries of both panels to the report as one command group and returns the result of
// ExecCommandGroup. Call it only after CheckValues has accepted the entries.
qint32 TRepPropFrm::ApplyToReport()
{
    TkmReportPageOptions* PO = FReport->PageOptions();
    TkmReportReportOptions* RO = FReport->ReportOptions();
    TkmReportDataOptions* DO = FReport->DataOptions();
    // The result of the parse is not looked at, which is why the texts must have been checked
    // before. Spaces around the number are dropped, as in CheckValues.
    auto Num = [this](QLineEdit* E) {
        double X = 0;
        TryStrToFloat(E->text().trimmed(), X, FS);
        return float(X);
    };
    TUndoRedoManager* Mgr = FReport->UndoRedoManager();
    Mgr->BeginTransaction();
    // Ends the transaction on every way out of the method, including an exception from one of the
    // setters.
    struct TEnd {
        TUndoRedoManager* M;
        ~TEnd() { M->EndTransaction(); }
    } End{Mgr};
    // Only what changed is written, so that unchanged values make no undo step.
    auto SetF = [](float Old, float New, auto Setter) {
        if (std::fabs(Old - New) > 0.0005f)
            Setter(New);
    };
    SetF(PO->LeftMarginMM(), Num(Edit1), [PO](float X) { PO->SetLeftMarginMM(X); });
    SetF(PO->RightMarginMM(), Num(Edit2), [PO](float X) { PO->SetRightMarginMM(X); });
    SetF(PO->TopMarginMM(), Num(Edit3), [PO](float X) { PO->SetTopMarginMM(X); });
    SetF(PO->BottomMarginMM(), Num(Edit4), [PO](float X) { PO->SetBottomMarginMM(X); });
    SetF(PO->ColumnSpaceMM(), Num(Edit7), [PO](float X) { PO->SetColumnSpaceMM(X); });
    if (PO->ClearMargins() != ClearMarginsCheck->isChecked())
        PO->SetClearMargins(ClearMarginsCheck->isChecked());
    if (PO->ColumnCount() != Edit6->value())
        PO->SetColumnCount(Edit6->value());
    // The trimmed text is used for both the comparison and the write, so added blanks alone are no
    // change.
    if (PO->PaperSizeName() != PaperSizeEdit->text().trimmed())
        PO->SetPaperSizeName(PaperSizeEdit->text().trimmed());
    if (PO->Landscape() != LandscapeBtn->isChecked())
        PO->SetLandscape(LandscapeBtn->isChecked());
    if (PO->RecordsPerPage() != Edit5->value())
        PO->SetRecordsPerPage(Edit5->value());
    if (RO->ReportMajorVersion() != udRepMajorVer->value())
        RO->SetReportMajorVersion(udRepMajorVer->value());
    if (RO->ReportMinorVersion() != udRepMinorVer->value())
        RO->SetReportMinorVersion(udRepMinorVer->value());
    if (RO->ReportReleaseVersion() != udRepReleaseVer->value())
        RO->SetReportReleaseVersion(udRepReleaseVer->value());
    if (RO->ReportBuildVersion() != udRepBuildVer->value())
        RO->SetReportBuildVersion(udRepBuildVer->value());
    // The comparison is exact, so a change of case or an added blank counts as a change. Emptying
    // a field is also written, as an empty string.
    auto SetS = [](const QString& Old, const QString& New, auto Setter) {
        if (Old != New)
            Setter(New);
    };
    SetS(RO->Author(), AuthorEdit->text(), [RO](const QString& S) { RO->SetAuthor(S); });
    SetS(RO->ChangedBy(), ChangedByEdit->text(), [RO](const QString& S) { RO->SetChangedBy(S); });
    SetS(RO->Description(), Memo1->toPlainText(), [RO](const QString& S) { RO->SetDescription(S); });
    SetS(RO->DocumentTitle(), DocTitleEdit->text(), [RO](const QString& S) { RO->SetDocumentTitle(S); });
    SetS(RO->PaperSourceName(), PaperSourceEdit->text().trimmed(), [RO](const QString& S) { RO->SetPaperSourceName(S); });
    SetS(RO->GroupingExpression1(), Expr1Edit->currentText(), [RO](const QString& S) { RO->SetGroupingExpression1(S); });
    SetS(RO->GroupingExpression2(), Expr2Edit->currentText(), [RO](const QString& S) { RO->SetGroupingExpression2(S); });
    SetS(RO->GroupingExpression3(), Expr3Edit->currentText(), [RO](const QString& S) { RO->SetGroupingExpression3(S); });
    SetS(DO->Filter(), FilterEdit->text(), [DO](const QString& S) { DO->SetFilter(S); });
    SetS(DO->SortOrder(), SortEdit->text(), [DO](const QString& S) { DO->SetSortOrder(S); });
    // The default printer's entry stands for no printer of its own.
    const QString Prn = PrnCombo->currentIndex() == PrnCombo->count() - 1 ? RO->PrinterName() : PrnCombo->currentText();
    SetS(RO->PrinterName(), Prn, [RO](const QString& S) { RO->SetPrinterName(S); });
    if (RO->SelectPrinter() != SelectPrnCheck->isChecked())
        RO->SetSelectPrinter(SelectPrnCheck->isChecked());
    const TkmReportFormat Fmt = FormatCombo->currentIndex() == 1 ? rfBinary : rfText;
    if (RO->Format() != Fmt)
        RO->SetFormat(Fmt);
    if (int(RO->DuplexMode()) != DuplexCombo->currentIndex())
        RO->SetDuplexMode(TDuplexMode(DuplexCombo->currentIndex()));
    if (RO->PrinterCopies() != Edit8->value())
        RO->SetPrinterCopies(Edit8->value());
    // The return value is worked out before End is destroyed, so the group is executed while the
    // transaction is still open.
    return Mgr->ExecCommandGroup();
}

// Opens the expression builder on a copy of the box's text, for the row given by Tag. The box
// takes the new text only when EditExpression returns true; otherwise the typed expression stays.
void TRepPropFrm::Expr1BtnClick(int Tag)
{
    QComboBox* Box = Tag == 1 ? Expr2Edit : Tag == 2 ? Expr3Edit : Expr1Edit;
    QString S = Box->currentText();
    Box->setFocus();
    const TkmReportDataOptions* DO = FReport->DataOptions();
    if (EditExpression(S, etyReport, QString(), false, DO->DataSourceType(), DO->Dataset(), false, this))
        Box->setEditText(S);
}

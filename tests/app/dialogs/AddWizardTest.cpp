// The report and repository wizard: the Fields step's list commands as one table, the texts it
// builds (computed-field entries, papers, proposed repository names), the whole report wizard on
// the example database up to a saved template that the engine loads back, the number edits under
// a decimal comma, and the repository wizard's checks.
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "AddWizard.h"
#include "DialogTestSupport.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Params.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "RepParams.h"
#include "TCustomListBox.h"
#include "Unit1.h"
#include "kmUserPath.h"
#include "kmCombobox.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmReportExportPDF.h"
#include "kmProgramSettings.h"
#include "kmReportRepository.h"
#include "kmSQLSynEdit.h"
#include "kmPrinter.h"
#include "kmTestSupport.h"

#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QLabel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// The texts are compared as whole lists, so a wrong order of rows fails as well as a wrong row.
QStringList Items(const TCustomListBox* L) { return L->ItemTexts(); }

// ---------------------------------------------------------------------------------------------
// Fields step: one table of list commands.

struct TFieldCase {
    // This becomes the last part of the test's name, so it must be unique in the table and hold
    // only characters that GoogleTest allows in a name.
    const char* Name;
    QStringList Source;
    QStringList Dest;
    // A row index counted from 0, or -1 for no selection. The same holds for the other selection
    // members.
    qint32 SourceSel;
    qint32 DestSel;
    // The object name that is given to KM_PRESS, so it must match the name of a button on the
    // wizard.
    const char* Command;  // the button pressed
    QStringList WantDest;
    qint32 WantSourceSel;
    qint32 WantDestSel;
    const char* WantEnabled;  // the enabled buttons: Right Left All Clear Up Down Edit- and deleXpr
};

// Objects at file level are initialised in the order they are written. Src must stay above the
// strings taken from it, and those above FieldCases, which copies them.
const QStringList Src = {QStringLiteral("a : Integer"), QStringLiteral("b : String(10)"), QStringLiteral("c : Float")};
const QString FA = Src[0], FB = Src[1], FC = Src[2];
const QString FX = QStringLiteral("kst_expr(a+b)");

// WantDestSel -2 and WantEnabled null: not checked (the list picks the row after a removal).
const TFieldCase FieldCases[] = {
    {"MoveGoesToNextFree", Src, {}, 0, -1, "RightBtn", {FA}, 1, -1, "RAC"},
    {"MoveLastFreeClearsSelection", Src, {FA, FC}, 1, -1, "RightBtn", {FA, FC, FB}, -1, -1, "AC"},
    {"MoveFromBottomGoesUp", Src, {FA}, 2, -1, "RightBtn", {FA, FC}, 1, -1, "RAC"},
    {"ChosenFieldOnlyBeeps", Src, {FA}, 0, -1, "RightBtn", {FA}, 0, -1, "RAC"},
    {"AllKeepsOrderAndAppends", Src, {FC, FX}, 0, -1, "AllBtn", {FC, FX, FA, FB}, -1, -1, "AC"},
    {"ClearKeepsExpressions", Src, {FA, FX, FB}, -1, -1, "ClearBtn", {FX}, -1, -1, "A"},
    {"UpKeepsSelection", Src, {FA, FB, FC}, -1, 2, "UpBtn", {FA, FC, FB}, -1, 1, "LACUD"},
    {"DownKeepsSelection", Src, {FA, FB, FC}, -1, 0, "DownBtn", {FB, FA, FC}, -1, 1, "LACUD"},
    {"LeftRemoves", Src, {FA, FB}, -1, 1, "LeftBtn", {FA}, -1, -2, nullptr},
    {"ExpressionAddedAndSelected", Src, {FA}, -1, -1, "AddExprBtn", {FA, QStringLiteral("kst_expr(quantity * unit_price)")}, -1, 1, "ACUEX"},
    {"ExpressionDeleted", Src, {FA, FX}, -1, 1, "DelExprBtn", {FA}, -1, -2, nullptr},
    {"ExpressionEdited", Src, {FA, FX}, -1, 1, "EditExprBtn", {FA, QStringLiteral("kst_expr(quantity * unit_price)")}, -1, -2, nullptr},
};

class WizardFields : public ::testing::TestWithParam<TFieldCase> {
protected:
    // The program folder and the language are set before the test body makes a wizard, and
    // TearDown clears the folder again.
    void SetUp() override { apptest::EnterBuildProgramInEnglish(); }
    void TearDown() override { SetProgramFolder(QString()); }
};

// Runs one row of FieldCases: fill both lists, press one button, compare what is left. In
// MoveFromBottomGoesUp "a" is already chosen and "c" is selected. The press appends "c", no free
// field lies below it, and the selection goes up to "b", row 1. In MoveLastFreeClearsSelection "b"
// was the last free field, so the selection becomes -1 and the move button is disabled.
TEST_P(WizardFields, ListCommandGivesListsSelectionAndButtons)
{
    const TFieldCase& T = GetParam();
    TAddWizardFrm F;
    // Stands in for the expression editor and accepts at once. It gives back the bare expression,
    // so the "kst_expr(...)" expected in the table is added by the wizard.
    F.OnEditExpression = [](QString& E, bool ForFields) {
        EXPECT_TRUE(ForFields);
        E = QStringLiteral("quantity * unit_price");
        return true;
    };
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    // The step is opened directly and the lists are filled by hand, so the test needs no database
    // and no query.
    F.Steps->setCurrentIndex(TAddWizardFrm::pgFields);
    for (const QString& S : T.Source)
        F.FldList->AddItem(S);
    for (const QString& S : T.Dest)
        F.DestFldList->AddItem(S);
    // A selection needs its row to exist, so the indexes are set only after both lists are filled.
    F.FldList->SetItemIndex(T.SourceSel);
    F.DestFldList->SetItemIndex(T.DestSel);
    // The lists were changed by code, so the buttons are brought up to date before one of them is
    // pressed.
    F.UpdateFieldButtons();
    // The button pressed as a user presses it; the states read as the press left them.
    KM_PRESS(&F, T.Command);
    EXPECT_EQ(Items(F.DestFldList), T.WantDest);
    EXPECT_EQ(F.FldList->ItemIndex(), T.WantSourceSel);
    if (T.WantDestSel != -2) {
        EXPECT_EQ(F.DestFldList->ItemIndex(), T.WantDestSel);
    }
    if (T.WantEnabled) {
        // The letters are collected in the order of Buttons, so WantEnabled must keep the order R
        // L A C U D E X. A new expression selected as the second of two rows gives "ACUEX": it can
        // go up but not down, and it is deleted with its own button, not with Left.
        QString Enabled;
        const std::pair<char, TkmSoftButton*> Buttons[] = {{'R', F.RightBtn}, {'L', F.LeftBtn},   {'A', F.AllBtn},
                                                           {'C', F.ClearBtn}, {'U', F.UpBtn},     {'D', F.DownBtn},
                                                           {'E', F.EditExprBtn}, {'X', F.DelExprBtn}};
        for (const auto& [Letter, Btn] : Buttons)
            if (Btn->isEnabled())
                Enabled += QLatin1Char(Letter);
        EXPECT_EQ(Enabled, QLatin1String(T.WantEnabled)) << T.Name;
    }
    // Each row of the table leaves at least one chosen entry, so here this asks for an enabled
    // button. A row that empties the target list would ask for a disabled one.
    EXPECT_EQ(F.NextBtn->isEnabled(), !T.WantDest.isEmpty()) << "Next needs a chosen field";
}

INSTANTIATE_TEST_SUITE_P(AddWizard, WizardFields, ::testing::ValuesIn(FieldCases),
                         [](const ::testing::TestParamInfo<TFieldCase>& I) { return std::string(I.param.Name); });

TEST(AddWizard, EntryTextsPapersAndProposedNames)
{
    // A bare expression is trimmed and wrapped, while a text that is already wrapped comes back as
    // it is, so wrapping twice does no harm.
    EXPECT_EQ(TAddWizardFrm::ExpressionEntry(QStringLiteral(" a+b ")), QStringLiteral("kst_expr(a+b)"));
    EXPECT_EQ(TAddWizardFrm::ExpressionEntry(QStringLiteral("kst_expr(x)")), QStringLiteral("kst_expr(x)"));
    const QString TwoLines = TAddWizardFrm::ExpressionEntry(QStringLiteral("a +\nb"));
    EXPECT_FALSE(TwoLines.contains(QLatin1Char('\n'))) << TwoLines.toStdString();
    // The entry has to fit on one row of the list. Runs of spaces are folded before the
    // comparison, so it does not matter how many spaces replace the line break.
    EXPECT_EQ(TAddWizardFrm::EntryExpression(TwoLines).simplified(), QStringLiteral("a + b"));
    EXPECT_EQ(TAddWizardFrm::EntryName(QStringLiteral("NAME : String(40)")), QStringLiteral("NAME"));
    // The sizes go in as tenths of a millimetre: 2100 by 2970 is shown as 210x297 mm. Two spaces
    // part the name from the size, and PaperEntryName gives back the name alone.
    EXPECT_EQ(TAddWizardFrm::PaperEntry(QStringLiteral("A4"), 2100, 2970), QStringLiteral("A4  (210x297 mm)"));
    EXPECT_EQ(TAddWizardFrm::PaperEntryName(QStringLiteral("A4  (210x297 mm)")), QStringLiteral("A4"));
    // The name is built from the database, the table without its quotes, a dot and the field. A
    // statement without a table, as in the next check, leaves only the database and the field.
    EXPECT_EQ(TAddWizardFrm::ProposedDatabaseName(QStringLiteral("Sales"), QStringLiteral("SELECT * FROM \"Orders\""),
                                                  ddPGSQL, QStringLiteral("DOC")),
              QStringLiteral("Sales Orders.DOC"));
    EXPECT_EQ(TAddWizardFrm::ProposedDatabaseName(QStringLiteral("Sales"), QStringLiteral("select 1"), ddPGSQL,
                                                  QStringLiteral("DOC")),
              QStringLiteral("Sales DOC"));
    // The last part of the path is the name, and the slash at the end does not make it empty.
    EXPECT_EQ(TAddWizardFrm::ProposedFolderName(QStringLiteral("/srv/reports/Monthly/")), QStringLiteral("Monthly"));
}

// ---------------------------------------------------------------------------------------------
// With the main window: the example database.

// The parameters editor with the string type and a date text for its one parameter.
void ChooseStringType(TRepParamFrm* P)
{
    // Takes the first type whose text contains "String" in any letter case. If there is none, Type
    // stays -1 and qMax falls back to entry 0.
    qint32 Type = -1;
    for (qint32 I = 0; I < P->TypeCombo->count() && Type < 0; ++I)
        if (P->TypeCombo->itemText(I).contains(QStringLiteral("String"), Qt::CaseInsensitive))
            Type = I;
    P->TypeCombo->setCurrentIndex(qMax(0, Type));
    P->ValueCombo->setCurrentText(QStringLiteral("2023-01-01"));
}

// Gives each test a main window of its own, made in SetUp and deleted in TearDown. A wizard that a
// test keeps as a local variable is gone when the test body ends, so it does not outlive the
// window it was made with.
class WizardRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder and the language have to be in place before the main window is constructed.
        apptest::EnterBuildProgramInEnglish();
        Form = new TForm1();
        Form->resize(1000, 700);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        // The title is set by the deferred start-up once it has listed the repository.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != QStringLiteral("Kestrimund"); }, 10000));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        delete Form;
        // Objects waiting in deleteLater are deleted only when an event loop runs. None runs
        // between two tests, so their deletion is forced here, before the program folder is
        // cleared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    // The example database as a registered database of the wizard.
    void ChooseExampleDb(TAddWizardFrm& W)
    {
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddSQLite, dntUnknown);
        A.SetParamValue(cprName, DbName);
        A.SetParamValue(cprDatabase, apptest::ExampleDb());
        W.SelectDB(&A);
    }
    // A member of the fixture, so it exists before SetUp makes the main window and is destroyed
    // only after TearDown has deleted it.
    apptest::TConfigDir Config;
    TForm1* Form = nullptr;
    // A unique name keeps this connection apart from those already registered. The tests also look
    // for it in the settings and in proposed names.
    const QString DbName = kmtest::UniqueName(QStringLiteral("wizard examples"));
};

// Goes through all steps, once back and forward over Fields, then finishes twice: the first save
// is cancelled, the second is stored. The file is then loaded by the report engine, formatted on
// real rows and exported, so a template that is written but cannot be used fails too.
TEST_F(WizardRun, ReportWizardSavesATemplateTheEngineLoadsBack)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("new.dtt"));
    TAddWizardFrm W(Form);
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    ChooseExampleDb(W);
    EXPECT_EQ(W.Memo->MaxUndo(), 64);
    W.Memo->SetText(QStringLiteral("select * from order_line_details where order_date >= :d1"));
    // Next from the editor does nothing: accelerators typed there never move on.
    W.Memo->setFocus();
    QApplication::processEvents();
    // The check has a meaning only while the editor really holds the focus, which a window system
    // may not grant. Without it this part is left out.
    if (W.Memo->hasFocus()) {
        KM_PRESS(&W, "NextBtn");
        EXPECT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgDatabase);
    }
    // The focus leaves the editor, because a press of Next made from there is ignored.
    W.NextBtn->setFocus();
    // The statement's parameter is asked when the data set opens.
    Form->OnAskQueryParamValue = [](QWidget*, TDbEngine, TDBDrv, TkmSQLParam& P) {
        // The type, the null flag and the value are all filled in, and true accepts them. The date
        // is the one that ChooseStringType enters in the parameters editor.
        P.Datatype = ftString;
        P.IsNull = false;
        P.Value = QStringLiteral("2023-01-01");
        return true;
    };
    // The handler is registered before the press, because the editor opens while the press is
    // still being handled. The flag proves that it did open, since a handler that never ran would
    // fail nothing by itself.
    bool ParamsShown = false;
    apptest::WhenShown<TRepParamFrm>([&](TRepParamFrm* P) {
        ParamsShown = true;
        EXPECT_EQ(P->ListBox1->Count(), 1);
        ChooseStringType(P);
        EXPECT_TRUE(kmtest::Press(P, "OkBtn"));
    });
    KM_PRESS(&W, "NextBtn");
    EXPECT_TRUE(ParamsShown) << "the parameters editor opens with the statement's parameter";
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgFields);
    ASSERT_NE(W.DataSet(), nullptr);
    const QStringList Fields = Items(W.FldList);
    EXPECT_TRUE(Fields.contains(QStringLiteral("order_no : String(0)")) || Fields.filter(QStringLiteral("order_no : ")).size() == 1)
        << Fields.join(QLatin1Char('|')).toStdString();
    // Chosen fields and a computed one.
    for (const char* Name : {"order_no", "customer_name", "quantity"}) {
        // The pattern is tied to the start of the entry and to the " : " after the name, so a
        // field whose name only contains "quantity" is no hit. Exactly one entry must be left.
        const QStringList Hit = Fields.filter(QRegularExpression(QStringLiteral("^%1 : ").arg(QLatin1String(Name))));
        ASSERT_EQ(Hit.size(), 1) << Name;
        W.FldList->SetItemIndex(W.FldList->IndexOf(Hit.first()));
        KM_PRESS(&W, "RightBtn");
    }
    // Replaces the expression editor for this wizard. The text comes back without its wrapper and
    // is found wrapped in row 3 below.
    W.OnEditExpression = [](QString& E, bool) {
        E = QStringLiteral("quantity * unit_price");
        return true;
    };
    KM_PRESS(&W, "AddExprBtn");
    // Three fields and the computed one make four rows, and the computed one is the last, at index
    // 3.
    ASSERT_EQ(W.DestFldList->Count(), 4);
    EXPECT_EQ(W.DestFldList->ItemText(3), QStringLiteral("kst_expr(quantity * unit_price)"));
    // Back and forward unchanged keeps the chosen fields.
    KM_PRESS(&W, "BackBtn");
    // A second handler is registered for the second opening of the editor. It answers as the first
    // did, so the data set stays the same and the chosen fields have to survive.
    bool AskedAgain = false;
    apptest::WhenShown<TRepParamFrm>([&AskedAgain](TRepParamFrm* P) {
        AskedAgain = true;
        ChooseStringType(P);
        EXPECT_TRUE(kmtest::Press(P, "OkBtn"));
    });
    KM_PRESS(&W, "NextBtn");
    EXPECT_TRUE(AskedAgain) << "every Next from the Database step asks the parameters";
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgFields);
    EXPECT_EQ(W.DestFldList->Count(), 4) << "an unchanged data set keeps the target list";
    KM_PRESS(&W, "NextBtn");  // schema
    W.SchemeCombo->setCurrentIndex(2);
    KM_PRESS(&W, "NextBtn");  // printer
    KM_PRESS(&W, "NextBtn");  // page
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgPage);
    // The picture beside the orientation choice follows it.
    EXPECT_FALSE(W.PortraitImage->isHidden());
    // isHidden tells the widget's own state, whatever its parents do.
    EXPECT_TRUE(W.LandscapeImage->isHidden());
    W.LandscapeBtn->click();
    EXPECT_TRUE(W.PortraitImage->isHidden());
    EXPECT_FALSE(W.LandscapeImage->isHidden());
    W.PortraitBtn->click();
    EXPECT_FALSE(W.PortraitImage->isHidden());
    EXPECT_TRUE(W.LandscapeImage->isHidden());
    W.LandscapeBtn->setChecked(true);
    // One step up from one column. The saved report is expected to have two.
    KM_PRESS(&W, "UpDown6Up");
    // The left margin is typed as 14 and goes one step up to 14.10. The top margin goes one step
    // down from the value the wizard proposed. The loaded report must give 14.1 and 13.9.
    W.Edit1->setText(QStringLiteral("14"));
    KM_PRESS(&W, "UpDown1Up");
    KM_PRESS(&W, "UpDown3Down");
    EXPECT_EQ(W.Edit1->text(), QStringLiteral("14.10"));
    KM_PRESS(&W, "NextBtn");  // properties
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgProperties);
    EXPECT_TRUE(W.DescrMemo->toPlainText().startsWith(QStringLiteral("Query based report for")));
    W.AuthorEdit->setText(QStringLiteral("Wizard Test"));
    W.TitleMemo->setPlainText(QStringLiteral("Order lines"));
    // A cancelled save keeps the wizard open; the second Finish stores one layout.
    apptest::WhenShown<QFileDialog>([](QFileDialog* D) { static_cast<QDialog*>(D)->reject(); });
    KM_PRESS(&W, "NextBtn");
    EXPECT_TRUE(W.isVisible());
    // A finished wizard would have the result Accepted, so 0 shows that the cancelled save did not
    // close it as done.
    EXPECT_EQ(W.result(), 0);
    apptest::WhenShown<QFileDialog>([&File](QFileDialog* D) {
        D->selectFile(File);
        static_cast<QDialog*>(D)->accept();
    });
    KM_PRESS(&W, "NextBtn");
    EXPECT_EQ(W.result(), int(QDialog::Accepted));
    EXPECT_EQ(W.FileName, File);
    ASSERT_TRUE(QFileInfo(File).isFile());
    // The database used last is remembered under its registered name, not under the path of its
    // file.
    EXPECT_EQ(Settings.LastAddWizardDBName, DbName);

    TKMReport Loaded(nullptr);
    Loaded.LoadFromFile(File);
    EXPECT_TRUE(Loaded.PageOptions()->Landscape());
    EXPECT_EQ(Loaded.PageOptions()->ColumnCount(), 2);
    // Margins are compared with a small tolerance, as a floating-point number need not come back
    // exactly.
    EXPECT_NEAR(Loaded.PageOptions()->LeftMarginMM(), 14.1, 0.001);
    EXPECT_NEAR(Loaded.PageOptions()->TopMarginMM(), 13.9, 0.001);
    EXPECT_EQ(Loaded.ReportOptions()->Author(), QStringLiteral("Wizard Test"));
    EXPECT_EQ(Loaded.ReportOptions()->Format(), rfText);
    EXPECT_EQ(Loaded.DataOptions()->DatasetText(),
              QStringLiteral("select * from order_line_details where order_date >= :d1"));
    ASSERT_NE(Loaded.DataOptions()->ParamList(), nullptr);
    EXPECT_EQ(Loaded.DataOptions()->ParamList()->Count(), 1);
    const QString Text = QString::fromUtf8(apptest::FileBytes(File));
    EXPECT_TRUE(Text.contains(QStringLiteral("customer_name")));
    EXPECT_TRUE(Text.contains(QStringLiteral("quantity * unit_price")));
    // The title is in the template once. If the second Finish had added its layout to that of the
    // first, it would be there twice.
    EXPECT_EQ(Text.count(QStringLiteral("Order lines")), 1) << "one layout after two Finish runs";

    // The new report runs: its PDF shows the chosen fields' titles and the values of the first
    // row, as sqlite3 reads them.
    TKMConnection Conn;
    // The driver, the engine and the database are all set before the connection is opened.
    Conn.SetDBDrv(ddSQLite);
    Conn.SetDbEngine(dbtFireDAC);
    Conn.SetDatabase(apptest::ExampleDb());
    Conn.Open();
    TKMQuery Q;
    // Sorted by order_no, as in the sqlite3 command below, so that both speak of the same first
    // row. This data set takes the place of the template's own query and has no parameter to ask
    // for.
    Q.SetSQL(QStringLiteral("select * from order_line_details order by order_no"));
    Q.SetConnection(&Conn);
    Q.Open();
    Loaded.DataOptions()->SetDataSourceType(rdstDB);
    Loaded.DataOptions()->SetDataset(&Q);
    // Q is declared after Loaded and so is destroyed before it. The guard runs earlier still and
    // takes the data set away, or the report would keep a pointer to a query that is gone.
    const auto Detach = qScopeGuard([&Loaded] { Loaded.DataOptions()->SetDataset(nullptr); });
    ASSERT_TRUE(Loaded.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    const QString Pdf = Dir.filePath(QStringLiteral("new.pdf"));
    {
        // The block ends the exporter before another program reads the file.
        TkmReportExportPdf E(&Loaded);
        E.FileName = Pdf;
        ASSERT_TRUE(E.Execute());
    }
    // Only the first page is read. Line breaks and runs of spaces become single spaces, so a title
    // is found even when the extraction spreads it out.
    const QString PdfText = QString::fromUtf8(
        kmtest::RunProcess(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), Pdf, QStringLiteral("-")}).out)
        .simplified();
    const QString FirstCustomer = QString::fromUtf8(
        kmtest::RunProcess(QStringLiteral("sqlite3"),
                           {apptest::ExampleDb(),
                            QStringLiteral("select customer_name from order_line_details order by order_no limit 1")})
            .out)
        .trimmed();
    // An empty text is contained in every text, so without this the check of the customer below
    // would pass on nothing.
    ASSERT_FALSE(FirstCustomer.isEmpty());
    EXPECT_TRUE(PdfText.contains(QStringLiteral("Order lines"))) << PdfText.left(400).toStdString();
    EXPECT_TRUE(PdfText.contains(FirstCustomer, Qt::CaseInsensitive)) << PdfText.left(400).toStdString();
}

// A report of the products grouped by category on a landscape page, made through the wizard's
// pages: every column caption prints whole.
TEST_F(WizardRun, GroupedProductsKeepCaptionsWhole)
{
    // The wizard makes and saves the template, then the report is loaded and checked twice: the
    // labels must be wide enough for their captions, and the captions must be found in the text of
    // the PDF.
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("products.dtt"));
    // The rows are sorted by category first, so that the rows of one group follow each other.
    const QString Sql = QStringLiteral("select product_id, sku, name, category, unit, unit_price, tax_rate, units_in_stock "
                                       "from products order by category, name");
    // The same names and the same number as the columns of the statement. The count is compared
    // with the target list after all fields are taken.
    const QStringList Captions = {QStringLiteral("product_id"), QStringLiteral("sku"),        QStringLiteral("name"),
                                  QStringLiteral("category"),   QStringLiteral("unit"),       QStringLiteral("unit_price"),
                                  QStringLiteral("tax_rate"),   QStringLiteral("units_in_stock")};
    {
        // The wizard lives only in this block, so it is gone before the saved file is opened by
        // the engine.
        TAddWizardFrm W(Form);
        W.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
        ChooseExampleDb(W);
        W.Memo->SetText(Sql);
        W.NextBtn->setFocus();
        KM_PRESS(&W, "NextBtn");
        ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgFields);
        KM_PRESS(&W, "AllBtn");
        ASSERT_EQ(W.DestFldList->Count(), Captions.size());
        KM_PRESS(&W, "NextBtn");  // schema
        KM_PRESS(&W, "NextBtn");  // printer
        KM_PRESS(&W, "NextBtn");  // page
        ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgPage);
        W.LandscapeBtn->click();
        KM_PRESS(&W, "NextBtn");  // properties
        ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgProperties);
        W.TitleMemo->setPlainText(QStringLiteral("Products"));
        // The first grouping expression. It reads the category of the current row, and the box
        // below adds the header for each group.
        W.Expr1Edit->setText(QStringLiteral("dataset_field_val(1, 'category')"));
        W.GroupHeaderCheck->setChecked(true);
        apptest::WhenShown<QFileDialog>([&File](QFileDialog* D) {
            D->selectFile(File);
            static_cast<QDialog*>(D)->accept();
        });
        KM_PRESS(&W, "NextBtn");
        ASSERT_EQ(W.result(), int(QDialog::Accepted));
    }
    ASSERT_TRUE(QFileInfo(File).isFile());

    TKMConnection Conn;
    Conn.SetDBDrv(ddSQLite);
    Conn.SetDbEngine(dbtFireDAC);
    Conn.SetDatabase(apptest::ExampleDb());
    Conn.Open();
    TKMQuery Q;
    Q.SetSQL(Sql);
    Q.SetConnection(&Conn);
    Q.Open();
    TKMReport Loaded(nullptr);
    Loaded.LoadFromFile(File);
    ASSERT_TRUE(Loaded.PageOptions()->Landscape());
    // Each caption has the room it needs in its column (no cut glyphs, which a text
    // extraction would not tell).
    for (int K = 0; K < Loaded.Bands(biColumnHeader)->ComponentCount(); ++K)
        if (auto* H = qobject_cast<TKMLabel*>(Loaded.Bands(biColumnHeader)->Components(K))) {
            // A caption may need up to three pixels more than its label has: a label 60 pixels
            // wide passes with a text of 63 and fails with one of 64.
            EXPECT_GE(H->WidthPix() + 3, H->FittingWidth(H->Text())) << H->Text().toStdString() << " is cut";
        }
    // A deep top margin, so that the products take more than one page.
    Loaded.PageOptions()->SetTopMarginMM(60);
    Loaded.DataOptions()->SetDataSourceType(rdstDB);
    Loaded.DataOptions()->SetDataset(&Q);
    const auto Detach = qScopeGuard([&Loaded] { Loaded.DataOptions()->SetDataset(nullptr); });
    // The pages are laid out here and exported after that. The deeper margin and the data set must
    // be set before this call to have an effect.
    ASSERT_TRUE(Loaded.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    const QString Pdf = Dir.filePath(QStringLiteral("products.pdf"));
    {
        TkmReportExportPdf E(&Loaded);
        E.FileName = Pdf;
        ASSERT_TRUE(E.Execute());
    }
    // pdftotext ends each page with a form feed, so the text is split there, and the empty piece
    // after the last page is dropped.
    const QStringList Pages =
        QString::fromUtf8(kmtest::RunProcess(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")}).out)
            .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(Pages.size(), 2) << "the products fill more than one page";
    // The captions, each a whole word of the first page.
    const QStringList FirstPageWords = Pages.first().simplified().split(QLatin1Char(' '));
    for (const QString& Caption : Captions)
        EXPECT_TRUE(FirstPageWords.contains(Caption)) << Caption.toStdString() << " is cut: "
                                                      << Pages.first().left(600).toStdString();
}

// Drives a wizard from the Database step on the example database to its last step, with two
// chosen fields.
void RunToLastStep(TForm1* Form, TAddWizardFrm& W)
{
    // The wizard was made with the main window already, so the parameter is not needed here.
    Q_UNUSED(Form);
    W.Memo->SetText(QStringLiteral("select order_no, customer_name, quantity from order_line_details"));
    W.NextBtn->setFocus();
    KM_PRESS(&W, "NextBtn");
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgFields);
    // Only the first field is selected by hand. After the first press the selection moves on to
    // the next free field, so the second press takes customer_name.
    W.FldList->SetItemIndex(0);
    KM_PRESS(&W, "RightBtn");
    KM_PRESS(&W, "RightBtn");
    // The four presses lead through schema, printer and page to the properties.
    for (int I = 0; I < 4; ++I)
        KM_PRESS(&W, "NextBtn");
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgProperties);
}

// Saves the new report as a row of a server table. The first set of key values hits a row that
// exists, so the insert is refused, and the wizard must show the error, ask again and store the
// second set, all within one press. Afterwards psql reads the row and the stored template is
// loaded.
TEST_F(WizardRun, FinishAddsARowToAPostgreSQLRepositoryAndAsksAgainAfterARefusal)
{
    kmtest::ServerConnection Srv(kmtest::Server::PostgreSQL);
    // Without a configured server the test stops here, before it touches a connection.
    KM_REQUIRE(Srv.configured(), "PostgreSQL server not configured");
    ASSERT_TRUE(Srv.isOpen()) << Srv.error().toStdString();
    const kmtest::ServerInfo S = Srv.info();
    // The name is written without quotes in the statements, where PostgreSQL folds it to lower
    // case. Making it lower case from the start keeps it the same everywhere.
    const QString Table = kmtest::UniqueName(QStringLiteral("wizard_repo")).toLower();
    ASSERT_EQ(Srv.exec(QStringLiteral("create table %1 (id integer primary key, name varchar(40), doc bytea)").arg(Table)),
              QString());
    // This row holds key 1, which the first answer below tries to use again.
    ASSERT_EQ(Srv.exec(QStringLiteral("insert into %1 (id, name) values (1, 'first')").arg(Table)), QString());
    // Drops the table whichever way the test is left, also after a failed assertion. It is
    // declared after the connection, so it is destroyed first, while the connection can still be
    // used.
    struct TDrop {
        kmtest::ServerConnection& C;
        QString T;
        ~TDrop() { C.exec(QStringLiteral("drop table if exists ") + T); }
    } Drop{Srv, Table};

    // The repository on the table, selected in the main window.
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    const QString PgName = kmtest::UniqueName(QStringLiteral("wizard pg"));
    A.SetParamValue(cprName, PgName);
    A.SetParamValue(cprServer, S.host);
    A.SetParamValue(cprPort, QString::number(S.port));
    A.SetParamValue(cprDatabase, S.database);
    A.SetParamValue(cprUserName, S.user);
    A.SetParamValue(cprPassword, S.password);
    // The connection is registered before the repository is added, because the repository refers
    // to it by name only.
    Form->RegisteredDatabases()->Add(&A);
    TkmReportRepository* Repo = Form->ReportRepositoryList->Add(QStringLiteral("Wizard PG repository"), PgName, rdstTable,
                                                                Table, QStringLiteral("doc"));
    // The field id tells the rows apart, so it is also the one that must not repeat when a row is
    // added.
    Repo->SetKeyFieldNames(QStringLiteral("id"));
    Form->ReportRepositoryList->SetItemIndex(Form->ReportRepositoryList->IndexOfName(Repo->Name()));
    ASSERT_NO_THROW(Repo->GetReportList());

    TAddWizardFrm W(Form);
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    ChooseExampleDb(W);
    RunToLastStep(Form, W);
    // Collects the values offered at each call, which shows how often the wizard asked and what it
    // started from.
    QList<QStringList> Asked;
    Form->EditRepositoryFieldValues = [&Asked](QWidget*, qint32 Mode, QStringList& Values, const QString& FileName,
                                               TkmReportRepository*) {
        EXPECT_EQ(Mode, 2);
        EXPECT_TRUE(FileName.isEmpty());
        Asked << Values;
        // The first answer repeats id 1 and is refused. The second uses the free id 2 and has a
        // semicolon in the name, the character that parts the values in the joined key text.
        if (Asked.size() == 1)
            Values = {QStringLiteral("id=1"), QStringLiteral("name=dup")};
        else
            Values = {QStringLiteral("id=2"), QStringLiteral("name=a;b")};
        return true;
    };
    TPromptScript Prompts;
    // One answer for one message, the error after the refused insert.
    Prompts.Answer(1);
    KM_PRESS(&W, "NextBtn");
    // The function holds a reference to the local list Asked, and the main window lives on after
    // the test body, so it is taken out again.
    Form->EditRepositoryFieldValues = nullptr;
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_EQ(Asked[1], (QStringList{QStringLiteral("id=1"), QStringLiteral("name=dup")})) << "asked again with the values entered";
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_TRUE(Prompts.Shown().first().Message.contains(QStringLiteral("KMR-11003")))
        << Prompts.Shown().first().Message.toStdString();
    EXPECT_EQ(W.result(), int(QDialog::Accepted));
    // The report went into a table row, so there is no file name.
    EXPECT_TRUE(W.FileName.isEmpty());
    // The values are joined with semicolons. The one that contains a semicolon is put in quotes,
    // so the text can be split again into the same two values.
    EXPECT_EQ(W.RepositoryKeyFieldValues, QStringLiteral("id=2;\"name=a;b\""));

    // psql takes the password from this variable, so it does not stand among the arguments of the
    // command.
    const kmtest::ScopedEnv Password("PGPASSWORD", S.password);
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-h"), S.host,
                                 QStringLiteral("-p"), QString::number(S.port), QStringLiteral("-U"), S.user,
                                 QStringLiteral("-d"), S.database, QStringLiteral("-c"),
                                 QStringLiteral("select id, name, length(doc) > 0 from %1 order by id").arg(Table)});
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    // The output has neither headings nor padding, and a bar parts the columns. Row 1 has no
    // document, so its last column is null and prints as nothing; row 2 prints "t" because its
    // document is longer than zero bytes.
    EXPECT_EQ(QString::fromUtf8(R.out).trimmed(), QStringLiteral("1|first|\n2|a;b|t"));
    // The stored template loads in the engine.
    const kmtest::ProcessResult Doc = kmtest::RunProcess(
        QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-h"), S.host,
                                 QStringLiteral("-p"), QString::number(S.port), QStringLiteral("-U"), S.user,
                                 QStringLiteral("-d"), S.database, QStringLiteral("-c"),
                                 QStringLiteral("select encode(doc, 'hex') from %1 where id = 2").arg(Table)});
    // The document was read as hexadecimal text and is turned back into its bytes, which then go
    // into a file the engine can load.
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("row.dtt"));
    {
        // The block closes the file, and so writes out all its bytes, before it is loaded.
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray::fromHex(Doc.out.trimmed()));
    }
    TKMReport Loaded(nullptr);
    ASSERT_NO_THROW(Loaded.LoadFromFile(File));
    EXPECT_EQ(Loaded.DataOptions()->DatasetText(),
              QStringLiteral("select order_no, customer_name, quantity from order_line_details"));
}

TEST_F(WizardRun, PrinterStepListsTheBinsAndPapersOfTheChosenQueue)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER_TRAYS");
    KM_REQUIRE(!Queue.isEmpty(), "CUPS test queue not configured");
    // The queue chosen here becomes the program's printer: the tests after this one find the
    // printer it had before.
    const qint32 PrinterBefore = Printer().PrinterIndex();
    const auto RestorePrinter = qScopeGuard([PrinterBefore] { Printer().SetPrinterIndex(PrinterBefore); });
    TAddWizardFrm W(Form);
    // The wizard is not shown here: the boxes are filled and react to a choice without that.
    const qint32 Index = W.PrnCombo->findText(Queue);
    ASSERT_GE(Index, 0) << "the printer box lists the queue";
    EXPECT_EQ(W.PrnCombo->itemText(W.PrnCombo->count() - 1), GetLangStr(40072)) << "the default printer entry comes last";
    // Choosing the queue fills the boxes for bins and papers, which are read next.
    W.PrnCombo->setCurrentIndex(Index);
    QStringList Bins;
    for (qint32 I = 0; I < W.PaperSourceEdit->count(); ++I)
        Bins << W.PaperSourceEdit->itemText(I);
    EXPECT_GE(Bins.size(), 3) << Bins.join(QLatin1Char('|')).toStdString();
    QStringList Papers;
    for (qint32 I = 0; I < W.PaperSizeEdit->count(); ++I)
        Papers << W.PaperSizeEdit->itemText(I);
    EXPECT_TRUE(Papers.contains(QStringLiteral("A4  (210x297 mm)"))) << Papers.join(QLatin1Char('|')).toStdString();
    // The papers are listed, but the choice is left empty.
    EXPECT_EQ(W.PaperSizeEdit->currentIndex(), -1) << "no paper is chosen for the user";
}

// First the steppers: with a comma as separator they must read back the text they wrote
// themselves. Then Finish: one margin that cannot be read must stop it before a file or a setting
// is changed.
TEST_F(WizardRun, DecimalCommaMarginsAreReadBackAndABadOneStopsFinish)
{
    TAddWizardFrm W(Form);
    W.FormatSettings.DecimalSeparator = QLatin1Char(',');
    W.Edit1->setText(QStringLiteral("14"));
    // The first step writes "14,10". The second has to understand that comma to reach "14,20", so
    // writing alone is not enough to pass.
    W.UpDownClick(0, true);
    EXPECT_EQ(W.Edit1->text(), QStringLiteral("14,10"));
    W.UpDownClick(0, true);
    EXPECT_EQ(W.Edit1->text(), QStringLiteral("14,20"));
    // A margin that is no number is named, focused and nothing is stored.
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.Edit3->setText(QStringLiteral("abc"));
    // The last step is opened directly, so that the bad margin is met by Finish and not on leaving
    // the page step.
    W.Steps->setCurrentIndex(TAddWizardFrm::pgProperties);
    const qint32 CharsetBefore = Settings.DefaultCharset;
    // An entry other than the present one is chosen: 5, or 6 when 5 is already set. Otherwise a
    // setting copied too early could not be noticed.
    W.CharsetCombo->setCurrentIndex(CharsetBefore == 5 ? 6 : 5);
    W.NextBtn->setFocus();
    TPromptScript Prompts;
    Prompts.Answer(1);
    KM_PRESS(&W, "NextBtn");
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_TRUE(Prompts.Shown().first().Message.contains(QStringLiteral("abc")));
    // A window that is not active cannot give the focus to its edit, so that case is accepted as
    // well.
    EXPECT_TRUE(W.Edit3->hasFocus() || !W.isActiveWindow()) << "the bad edit has the focus";
    EXPECT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgPage);
    EXPECT_EQ(Settings.DefaultCharset, CharsetBefore) << "nothing is copied before the numbers are checked";
    EXPECT_TRUE(W.FileName.isEmpty());
}

// The steppers of the page step and the builder buttons of the grouping expressions, each pressed
// where the user reaches it: a stepper moves its number by its step within its bounds, a builder
// button edits its own expression only, and the report saved at the end groups by what was built.
TEST_F(WizardRun, PageSteppersAndGroupExpressionButtonsChangeWhatTheReportGets)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("grouped.dtt"));
    TAddWizardFrm W(Form);
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    ChooseExampleDb(W);
    W.Memo->SetText(QStringLiteral("select * from order_line_details"));
    W.NextBtn->setFocus();
    KM_PRESS(&W, "NextBtn");
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgFields);
    KM_PRESS(&W, "AllBtn");
    // All fields are taken, then three presses lead to the page step.
    for (int Step = 0; Step < 3; ++Step)
        KM_PRESS(&W, "NextBtn");  // schema, printer, page
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgPage);

    // Each row names a button, the edit it changes as a pointer to a member, and the texts before
    // and after. Edits 1 to 4 move by 0.1 between -3000 and 3000 and are written with two
    // decimals, so 3000 up stays the same number but becomes "3000.00". Edit7 stops at 0. Edit6
    // and Edit5 hold whole numbers: Edit6 stays between 1 and 100, Edit5 does not go below 0.
    const struct {
        const char* Button;
        QLineEdit* TAddWizardFrm::*Edit;
        const char* Before;
        const char* After;
    } Steppers[] = {
        {"UpDown1Up", &TAddWizardFrm::Edit1, "10", "10.10"},     {"UpDown1Down", &TAddWizardFrm::Edit1, "10", "9.90"},
        {"UpDown2Up", &TAddWizardFrm::Edit2, "0", "0.10"},       {"UpDown2Down", &TAddWizardFrm::Edit2, "0", "-0.10"},
        {"UpDown3Up", &TAddWizardFrm::Edit3, "7.5", "7.60"},     {"UpDown3Down", &TAddWizardFrm::Edit3, "3000", "2999.90"},
        {"UpDown4Up", &TAddWizardFrm::Edit4, "3000", "3000.00"}, {"UpDown4Down", &TAddWizardFrm::Edit4, "-3000", "-3000.00"},
        {"UpDown7Up", &TAddWizardFrm::Edit7, "0", "0.10"},       {"UpDown7Down", &TAddWizardFrm::Edit7, "0", "0.00"},
        {"UpDown6Up", &TAddWizardFrm::Edit6, "1", "2"},          {"UpDown6Down", &TAddWizardFrm::Edit6, "1", "1"},
        {"UpDown6Up", &TAddWizardFrm::Edit6, "100", "100"},      {"UpDown5Up", &TAddWizardFrm::Edit5, "0", "1"},
        {"UpDown5Down", &TAddWizardFrm::Edit5, "0", "0"},        {"UpDown5Down", &TAddWizardFrm::Edit5, "12", "11"},
    };
    for (const auto& C : Steppers) {
        SCOPED_TRACE(std::string(C.Button) + " from " + C.Before);
        QLineEdit* E = W.*C.Edit;
        // Each row puts in its own starting text, so the rows do not depend on each other or on
        // the values the wizard proposes.
        E->setText(QLatin1String(C.Before));
        KM_PRESS(&W, C.Button);
        EXPECT_EQ(E->text(), QLatin1String(C.After));
    }
    // The values the report is made with.
    W.Edit1->setText(QStringLiteral("12"));
    W.Edit2->setText(QStringLiteral("11"));
    W.Edit3->setText(QStringLiteral("10"));
    W.Edit4->setText(QStringLiteral("9"));
    W.Edit7->setText(QStringLiteral("0"));
    W.Edit6->setText(QStringLiteral("1"));
    KM_PRESS(&W, "UpDown6Up");
    KM_PRESS(&W, "UpDown2Up");
    KM_PRESS(&W, "NextBtn");  // properties
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgProperties);

    // The groups page, chosen by a click on its tab.
    QTabBar* Tabs = W.Pages->tabBar();
    QTest::mouseClick(Tabs, Qt::LeftButton, Qt::NoModifier, Tabs->tabRect(1).center());
    ASSERT_EQ(W.Pages->currentIndex(), 1);
    // What the builder was given and for what purpose is recorded here. An empty Answer plays the
    // user who cancels, any other text is handed back as the result.
    QString Given;
    bool ForFields = true;
    QString Answer;
    W.OnEditExpression = [&](QString& E, bool Fields) {
        Given = E;
        ForFields = Fields;
        if (Answer.isEmpty())
            return false;
        E = Answer;
        return true;
    };
    QLineEdit* Edits[] = {W.Expr1Edit, W.Expr2Edit, W.Expr3Edit};
    // A different text in each row shows at once if a button reads or writes the edit of another
    // row.
    for (int I = 0; I < 3; ++I)
        Edits[I]->setText(QStringLiteral("old%1").arg(I + 1));
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(I + 1);
        const QString Button = QStringLiteral("Expr%1Btn").arg(I + 1);
        // Cancelled in the builder: the expression stays.
        Answer.clear();
        // Emptied before the press, so the text found afterwards was handed over by this press.
        Given.clear();
        ASSERT_TRUE(kmtest::Press(&W, Button));
        EXPECT_EQ(Given, QStringLiteral("old%1").arg(I + 1));
        EXPECT_FALSE(ForFields) << "a grouping expression is no field list";
        EXPECT_EQ(Edits[I]->text(), QStringLiteral("old%1").arg(I + 1));
        // Built: only this row takes the result.
        Answer = QStringLiteral("substr(customer_name, 1, %1)").arg(I + 1);
        ASSERT_TRUE(kmtest::Press(&W, Button));
        EXPECT_EQ(Edits[I]->text(), Answer);
        // Only the rows below are compared with their old texts, since the rows above already hold
        // what was built for them.
        for (int J = I + 1; J < 3; ++J)
            EXPECT_EQ(Edits[J]->text(), QStringLiteral("old%1").arg(J + 1));
    }
    // The third expression was built but is removed before saving, so the template may contain the
    // first two only.
    W.Expr3Edit->clear();
    W.GroupHeaderCheck->setChecked(true);

    apptest::WhenShown<QFileDialog>([&File](QFileDialog* D) {
        D->selectFile(File);
        static_cast<QDialog*>(D)->accept();
    });
    KM_PRESS(&W, "NextBtn");
    ASSERT_EQ(W.result(), int(QDialog::Accepted));
    TKMReport Loaded(nullptr);
    Loaded.LoadFromFile(File);
    EXPECT_EQ(Loaded.PageOptions()->ColumnCount(), 2);
    // These three read the edits in the order left, right, top: 12 as typed, 11 with one step up,
    // 10 as typed.
    EXPECT_NEAR(Loaded.PageOptions()->LeftMarginMM(), 12, 0.001);
    EXPECT_NEAR(Loaded.PageOptions()->RightMarginMM(), 11.1, 0.001);
    EXPECT_NEAR(Loaded.PageOptions()->TopMarginMM(), 10, 0.001);
    const QString Text = QString::fromUtf8(apptest::FileBytes(File));
    EXPECT_TRUE(Text.contains(QStringLiteral("substr(customer_name, 1, 1)"))) << "the first group";
    EXPECT_TRUE(Text.contains(QStringLiteral("substr(customer_name, 1, 2)"))) << "the second group";
    EXPECT_FALSE(Text.contains(QStringLiteral("substr(customer_name, 1, 3)"))) << "the emptied third row";
}

// Follows the path for a folder: a missing folder is refused on the first step, then the name step
// refuses a name in use and a blank one, and at last a free name is accepted.
TEST_F(WizardRun, RepositoryWizardChecksFolderAndName)
{
    TAddWizardFrm W(Form);
    // Turns the wizard into the one for repositories before it is shown.
    W.SetupRepositoryWizard();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    EXPECT_TRUE(W.BtnFolder->isChecked());
    W.EdtFolder->setText(QStringLiteral("/no/such/folder/anywhere"));
    {
        TPromptScript Prompts;
        Prompts.Answer(1);
        KM_PRESS(&W, "NextBtn");
        ASSERT_EQ(Prompts.Shown().size(), 1);
        EXPECT_TRUE(Prompts.Shown().first().Message.contains(QStringLiteral("/no/such/folder/anywhere")));
        EXPECT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgDatabase);
    }
    QTemporaryDir Dir;
    const QString Folder = Dir.filePath(QStringLiteral("Monthly Reports"));
    // The folder must really exist, because the first step looks for it before it goes on.
    ASSERT_TRUE(QDir().mkpath(Folder));
    W.EdtFolder->setText(Folder);
    KM_PRESS(&W, "NextBtn");
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgReposName);
    // The name is proposed from the last part of the folder's path, with its space.
    EXPECT_EQ(W.EdtName->text(), QStringLiteral("Monthly Reports"));
    // An existing name in other letter case, then an empty one, are refused.
    ASSERT_TRUE(Form->ReportRepositoryList && Form->ReportRepositoryList->Count() > 0);
    const QString Existing = Form->ReportRepositoryList->GetItem(0)->Name();
    // Only the letter case differs from the name in the list, so an exact comparison would let it
    // through.
    W.EdtName->setText(Existing.toUpper());
    {
        TPromptScript Prompts;
        Prompts.Answer(1);
        Prompts.Answer(1);
        KM_PRESS(&W, "NextBtn");
        // Spaces alone count as an empty name. The second of the two answers is for this refusal.
        W.EdtName->setText(QStringLiteral("  "));
        KM_PRESS(&W, "NextBtn");
        ASSERT_EQ(Prompts.Shown().size(), 2);
        EXPECT_TRUE(Prompts.Shown()[0].Message.contains(Existing.toUpper()));
        EXPECT_EQ(W.result(), 0);
    }
    W.EdtName->setText(QStringLiteral("Wizard Folder Repository"));
    KM_PRESS(&W, "NextBtn");
    EXPECT_EQ(W.result(), int(QDialog::Accepted));
    // Key field names with ";" and quotes come back unchanged through the repository.
    const QStringList Keys = {QStringLiteral("a;b"), QStringLiteral("q\"x"), QStringLiteral("plain")};
    TkmReportRepository Repo;
    Repo.SetKeyFieldNames(KeyValuesToText(Keys));
    QStringList Back;
    Repo.GetKeyFieldNamesList(Back);
    EXPECT_EQ(Back, Keys);
}

// The Fields step of the repository wizard on a table with the integer key ID, the short text
// Name and the report field ReportContent: key fields alone, a short text as the report field
// (text 80) and the report field as a key field (text 92) are refused; then the name is proposed.
void CheckReportAndKeyFields(TAddWizardFrm& W, const QString& Sql, const QString& ProposedName)
{
    // Both repository tests on tables use this function with their own statement, so the two
    // databases are held to the same rules. The caller has chosen the database and shown the
    // wizard.
    W.Memo->SetText(Sql);
    W.NextBtn->setFocus();
    KM_PRESS(&W, "NextBtn");
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgFields);
    EXPECT_TRUE(W.Steps->isTabVisible(TAddWizardFrm::pgFields));
    // A repository has no layout, so the schema step is not offered in this wizard.
    EXPECT_FALSE(W.Steps->isTabVisible(TAddWizardFrm::pgSchema));
    // Key fields alone do not let the step go on: the report field is needed.
    W.FldList->SetItemIndex(W.FldList->IndexOf(Items(W.FldList).filter(QStringLiteral("ID : ")).value(0)));
    KM_PRESS(&W, "RightBtn");
    EXPECT_FALSE(W.NextBtn->isEnabled());
    // A short text field cannot hold reports.
    W.CmbReportField->setCurrentText(QStringLiteral("Name"));
    // Next is enabled as soon as a report field is named. Whether that field can hold a report is
    // checked only on the press.
    EXPECT_TRUE(W.NextBtn->isEnabled());
    {
        TPromptScript Prompts;
        Prompts.Answer(1);
        KM_PRESS(&W, "NextBtn");
        ASSERT_EQ(Prompts.Shown().size(), 1);
        EXPECT_EQ(Prompts.Shown().first().Message, GetLangStr(80));
        EXPECT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgFields);
    }
    // The report field cannot be a key field.
    W.CmbReportField->setCurrentText(QStringLiteral("ReportContent"));
    // The same field is now chosen twice, as the report field and as a key field.
    W.FldList->SetItemIndex(W.FldList->IndexOf(Items(W.FldList).filter(QStringLiteral("ReportContent : ")).value(0)));
    KM_PRESS(&W, "RightBtn");
    {
        TPromptScript Prompts;
        Prompts.Answer(1);
        W.NextBtn->setFocus();
        KM_PRESS(&W, "NextBtn");
        ASSERT_EQ(Prompts.Shown().size(), 1);
        EXPECT_EQ(Prompts.Shown().first().Message, GetLangStr(92));
        // Row 0 is ID and row 1 is ReportContent, added last.
        EXPECT_EQ(W.DestFldList->ItemIndex(), 1) << "the offending key field is selected";
    }
    // The selection left by the refusal is on the offending row, so Left removes that row and
    // keeps ID.
    KM_PRESS(&W, "LeftBtn");
    W.NextBtn->setFocus();
    KM_PRESS(&W, "NextBtn");
    ASSERT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgReposName);
    EXPECT_EQ(W.EdtName->text(), ProposedName);
    // Back returns from the name straight to Fields, past the steps this wizard does not use.
    KM_PRESS(&W, "BackBtn");
    EXPECT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgFields);
}

TEST_F(WizardRun, RepositoryWizardOnATableChecksTheReportAndKeyFields)
{
    TAddWizardFrm W(Form);
    W.SetupRepositoryWizard();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.BtnDatabase->setChecked(true);
    ChooseExampleDb(W);
    // The proposal is the connection's name, a space, then the table and the report field joined
    // by a dot.
    CheckReportAndKeyFields(W, QStringLiteral("SELECT * FROM reports"), DbName + QStringLiteral(" reports.ReportContent"));
}

TEST_F(WizardRun, RepositoryWizardOnAMariaDBTableChecksTheReportAndKeyFields)
{
    kmtest::ServerConnection Srv(kmtest::Server::MariaDB);
    KM_REQUIRE(Srv.configured(), "MariaDB server not configured");
    ASSERT_TRUE(Srv.isOpen()) << Srv.error().toStdString();
    const kmtest::ServerInfo S = Srv.info();
    const QString Table = kmtest::UniqueName(QStringLiteral("w58_wizard_repo")).toLower();
    // A lock the program keeps must fail this test, not hang it.
    ASSERT_EQ(Srv.exec(QStringLiteral("set session lock_wait_timeout = 10")), QString());
    ASSERT_EQ(Srv.exec(QStringLiteral("create table %1 (ID integer primary key, Name varchar(20), ReportContent longblob)")
                           .arg(Table)),
              QString());
    // Covers a test that ends early. On a full run the table has been dropped by then, which "if
    // exists" allows.
    struct TDrop {
        kmtest::ServerConnection& C;
        QString T;
        ~TDrop() { C.exec(QStringLiteral("drop table if exists ") + T); }
    } Drop{Srv, Table};
    // The table as the server's own client sees it.
    const kmtest::ScopedEnv Password("MYSQL_PWD", S.password);
    const kmtest::ProcessResult Cols = kmtest::RunProcess(
        QStringLiteral("mariadb"),
        {QStringLiteral("-h"), S.host, QStringLiteral("-P"), QString::number(S.port), QStringLiteral("-u"), S.user,
         QStringLiteral("-N"), QStringLiteral("-B"), S.database, QStringLiteral("-e"),
         QStringLiteral("select column_name, column_type from information_schema.columns where table_schema = database() "
                        "and table_name = '%1' order by ordinal_position")
             .arg(Table)});
    ASSERT_EQ(Cols.exitCode, 0) << Cols.err.toStdString();
    // The fields come one line each, with a tab between name and type. This confirms the short
    // text and the large binary field that the refusals rely on.
    EXPECT_EQ(QString::fromUtf8(Cols.out).trimmed(),
              QStringLiteral("ID\tint(11)\nName\tvarchar(20)\nReportContent\tlongblob"));

    // Held by a pointer so that it can be destroyed in the middle of the test, before the table is
    // dropped.
    auto W = std::make_unique<TAddWizardFrm>(Form);
    W->SetupRepositoryWizard();
    W->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
    W->BtnDatabase->setChecked(true);
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddMYSQL, dntUnknown);
    const QString MyName = kmtest::UniqueName(QStringLiteral("w58 wizard mariadb"));
    A.SetParamValue(cprName, MyName);
    A.SetParamValue(cprServer, S.host);
    A.SetParamValue(cprPort, QString::number(S.port));
    A.SetParamValue(cprDatabase, S.database);
    A.SetParamValue(cprUserName, S.user);
    A.SetParamValue(cprPassword, S.password);
    W->SelectDB(&A);
    EXPECT_EQ(W->DSCombo->currentText(), MyName);
    // The proposed name writes an unquoted table name in the case the program normally gives
    // MySQL names (upper).
    CheckReportAndKeyFields(*W, QStringLiteral("SELECT * FROM ") + Table,
                            MyName + QLatin1Char(' ') + Table.toUpper() + QStringLiteral(".ReportContent"));
    // The closed wizard leaves no transaction open on the server: another session can drop the
    // table it read.
    W.reset();
    // Written without "if exists", so it gives an empty error text only when the table is there
    // and can be locked within the wait set above.
    EXPECT_EQ(Srv.exec(QStringLiteral("drop table ") + Table), QString());
    const kmtest::ProcessResult Left = kmtest::RunProcess(
        QStringLiteral("mariadb"), {QStringLiteral("-h"), S.host, QStringLiteral("-P"), QString::number(S.port),
                                    QStringLiteral("-u"), S.user, QStringLiteral("-N"), QStringLiteral("-B"), S.database,
                                    QStringLiteral("-e"), QStringLiteral("show tables like '%1'").arg(Table)});
    ASSERT_EQ(Left.exitCode, 0) << Left.err.toStdString();
    // With the table gone the client prints no line at all.
    EXPECT_EQ(QString::fromUtf8(Left.out).trimmed(), QString());
}

TEST_F(WizardRun, TheSizeIsKeptForTheNextOpening)
{
    {
        TAddWizardFrm W(Form);
        W.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
        // The wizard is neither finished nor cancelled: its destruction at the end of the block is
        // enough to keep the size.
        W.resize(720, 640);
    }
    TAddWizardFrm W(Form);
    // The size is there right after construction, before the window is shown.
    EXPECT_EQ(W.size(), QSize(720, 640));
}

TEST_F(WizardRun, MainWindowCommandsOpenTheWizards)
{
    // The wizard is gone when the command returns, so its title and state are copied while it is
    // open. Reachable starts as false and shows that the handler ran.
    QString Caption;
    bool Reachable = false;
    apptest::WhenShown<TAddWizardFrm>([&](TAddWizardFrm* W) {
        Caption = W->windowTitle();
        Reachable = AddWizardFrm == W && W->WizardType == awtReport;
        // Closes the wizard, without which the command would not return to the test.
        W->reject();
    });
    KM_PRESS(Form, "NNew");
    EXPECT_TRUE(Reachable);
    EXPECT_EQ(Caption, GetLangStr(40951));
    // The shared pointer to the open wizard is empty again once the command is over.
    EXPECT_TRUE(AddWizardFrm.isNull());
    apptest::WhenShown<TAddWizardFrm>([&](TAddWizardFrm* W) {
        Caption = W->windowTitle();
        // Reachable is assigned again here and not merely kept, so the second command is judged by
        // its own wizard.
        Reachable = W->WizardType == awtRepository && W->Steps->isTabVisible(TAddWizardFrm::pgReposName);
        W->reject();
    });
    KM_PRESS(Form, "NDir");
    EXPECT_TRUE(Reachable);
    EXPECT_EQ(Caption, GetLangStr(20080));
}

TEST_F(WizardRun, RepositoryWizardRefusesAFileSystemConnection)
{
    TAddWizardFrm W(Form);
    W.SetupRepositoryWizard();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    W.BtnDatabase->setChecked(true);
    TConnectionAttrs A;
    // A connection of this kind has no database driver. It can be selected, but Next must answer
    // with a message and stay on the first step.
    A.Initialize(dbtFileSystem, ddUnknown, dntUnknown);
    A.SetParamValue(cprName, kmtest::UniqueName(QStringLiteral("wizard folder")));
    W.SelectDB(&A);
    W.NextBtn->setFocus();
    TPromptScript Prompts;
    Prompts.Answer(1);
    KM_PRESS(&W, "NextBtn");
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_EQ(W.Steps->currentIndex(), TAddWizardFrm::pgDatabase);
}

} // namespace

// Pictures of the wizard for looking at it (not a test of its own): run this program with
// KM_TEST_CHILD=AddWizardXChild.Shots under xvfb-run, with KM_SHOT_DIR naming the folder and
// KM_SHOT_LANG the language index.
KM_CHILD_TEST(AddWizardXChild, Shots)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    InstallPromptServices();
    qint32 Lang = qEnvironmentVariableIntValue("KM_SHOT_LANG");
    LoadLanguagePack(false, Lang);
    LanguageIndex = Lang;
    const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
    apptest::TConfigDir Config;
    auto* Form = new TForm1();
    // Lets the start-up work that the window has deferred run before the language is set again.
    QCoreApplication::processEvents();
    // The main window applies its stored language (never Ukrainian there): the wizard's own.
    LoadLanguagePack(false, Lang);
    LanguageIndex = Lang;
    // The wizard shown on the example database (A stays the wizard's database while it is open).
    const auto OpenOnExamples = [](TAddWizardFrm& W, TConnectionAttrs& A) {
        W.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&W));
        A.Initialize(dbtFireDAC, ddSQLite, dntUnknown);
        A.SetParamValue(cprName, QStringLiteral("Examples"));
        A.SetParamValue(cprDatabase, apptest::ExampleDb());
        W.SelectDB(&A);
    };
    {
        // A table instead of a query: the table name's caption and its list.
        TAddWizardFrm W(Form);
        TConnectionAttrs A;
        // Each picture block makes a new wizard, so the choices of one do not show in the pictures
        // of the other.
        OpenOnExamples(W, A);
        W.RBtnTable->setChecked(true);
        apptest::SaveShot(&W, QDir(Dir).filePath(QStringLiteral("wizard-table-%1.png").arg(Lang)));
    }
    {
        TAddWizardFrm W(Form);
        TConnectionAttrs A;
        OpenOnExamples(W, A);
        W.Memo->SetText(QStringLiteral("select * from order_line_details"));
        apptest::SaveShot(&W, QDir(Dir).filePath(QStringLiteral("wizard-database-%1.png").arg(Lang)));
        W.NextBtn->setFocus();
        KM_PRESS(&W, "NextBtn");
        apptest::SaveShot(&W, QDir(Dir).filePath(QStringLiteral("wizard-fields-%1.png").arg(Lang)));
        // The steps after the fields need chosen fields.
        KM_PRESS(&W, "AllBtn");
        // The pictures are numbered from 3, as database and fields come before them: Step 0 gives
        // "wizard-step3", Step 3 gives "wizard-step6".
        for (int Step = 0; Step < 4; ++Step) {
            KM_PRESS(&W, "NextBtn");
            apptest::SaveShot(&W, QDir(Dir).filePath(QStringLiteral("wizard-step%1-%2.png").arg(Step + 3).arg(Lang)));
        }
    }
    delete Form;
}

// With no printer answering (no print server), the page step still offers the standard papers.
KM_CHILD_TEST_F(WizardRun, NoPrinterStandardPapers)
{
    // Makes sure that the process really sees no printer. With one present the papers could come
    // from it and the check would prove nothing.
    ASSERT_TRUE(Printer().Printers().isEmpty()) << Printer().Printers().join(u',').toStdString();
    TAddWizardFrm W(Form);
    QStringList Papers;
    for (qint32 I = 0; I < W.PaperSizeEdit->count(); ++I)
        Papers << W.PaperSizeEdit->itemText(I);
    // The texts have the form of PaperEntry, with two spaces before the size, and the sizes are
    // rounded to whole millimetres.
    for (const char* Paper : {"A4  (210x297 mm)", "Letter  (216x279 mm)", "Legal  (216x356 mm)", "A3  (297x420 mm)",
                              "A5  (148x210 mm)", "B5  (182x257 mm)", "Executive  (184x267 mm)"})
        EXPECT_TRUE(Papers.contains(QLatin1String(Paper))) << Paper << ": " << Papers.join(u'|').toStdString();
    EXPECT_EQ(W.PaperSizeEdit->currentIndex(), -1) << "no paper is chosen for the user";
    // The parent test looks for this word in the output.
    std::printf("papers-checked\n");
}

TEST(WizardNoPrinter, OffersTheStandardPapers)
{
    // The empty folder has no socket in it, so CUPS_SERVER names a server that cannot answer. The
    // variable is set for the child process only, and the printers of this process stay as they
    // are.
    kmtest::ScratchDir Empty;
    const kmtest::ProcessResult Child = kmtest::RunSelfUnderLocale(
        "C.UTF-8", QStringLiteral("WizardRun.NoPrinterStandardPapers"),
        {kmtest::ChildEnv("WizardRun", "NoPrinterStandardPapers"),
         {QStringLiteral("CUPS_SERVER"), Empty.path() + QStringLiteral("/no-server.sock")}});
    ASSERT_TRUE(Child.started);
    EXPECT_EQ(Child.exitCode, 0) << Child.out.toStdString();
    // A run whose filter matches no test also ends with code 0, so the printed word is needed as
    // proof that the check was reached.
    EXPECT_TRUE(Child.out.contains("papers-checked")) << Child.out.toStdString();
}

// The expression builder driven as a user meets it: inserting functions, fields, parameters and
// operators at the caret; OK's syntax check with the offending part selected; the print script
// template; the field and parameter lists of real data sets; opening and saving text files; a
// confirmed expression printed by a report formatted against the example database.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "ExprFrm.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Printable.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmDBDataSet.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmPreviewHost.h"
#include "kmReportExportPDF.h"
#include "kmSettingsStore.h"
#include "kmSqlConnection.h"
#include "kmSynEdit.h"
#include "kmTestSupport.h"
#include "../../kmcommon/documents/PdfTestSupport.h"

#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

using apptest::WhenShown;

namespace {

class ExpressionBuilder : public ::testing::Test {
protected:
    void SetUp() override { apptest::EnterBuildProgramInEnglish(); }
    void TearDown() override
    {
        CloseAllHelp();
        SetProgramFolder(QString());
    }
    // An SQLite file with a table of the given columns, opened as a query.
    std::unique_ptr<TKMQuery> OpenTable(const QString& Create, const QString& Select)
    {
        FDb = FDir.file(QStringLiteral("t.sqlite"));
        const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("sqlite3"), {FDb, Create});
        EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
        FConn = std::make_unique<TKMConnection>();
        FConn->SetDBDrv(ddSQLite);
        FConn->SetDbEngine(dbtFireDAC);
        FConn->SetDatabase(FDb);
        auto Q = std::make_unique<TKMQuery>();
        Q->SetConnection(FConn.get());
        Q->SetSQL(Select);
        Q->Open();
        return Q;
    }
    // Selects the list item with this text (on the active tab).
    static void Pick(TExprFrm& F, const QString& Item)
    {
        const auto Found = F.ItemList->findItems(Item, Qt::MatchExactly);
        ASSERT_FALSE(Found.isEmpty()) << Item.toStdString();
        F.ItemList->setCurrentItem(Found.first());
    }
    static void SetText(TExprFrm& F, const QString& Text, int Caret)
    {
        F.Edit1->SetText(Text);
        F.Edit1->SetSelStart(Caret);
    }

    apptest::TConfigDir FConfig;
    kmtest::ScratchDir FDir;
    QString FDb;
    std::unique_ptr<TKMConnection> FConn;
};

} // namespace

TEST_F(ExpressionBuilder, InsertingItemsAndOperatorsAtTheCaret)
{
    auto Q = OpenTable(QStringLiteral("create table T (AMOUNT real, NAME varchar(30), \"O'Brien\" integer);"),
                       QStringLiteral("select * from T"));
    TExprFrm F;
    F.DS = Q.get();
    struct TCase {
        const char* Text;   // the editor's text before
        int Caret;          // the caret's place in it
        int Tab;            // the list's tab
        const char* Item;   // a list item to pick, or an operator caption (Operator true)
        bool Operator;
        const char* Result; // the editor's text after
        int CaretAfter;     // the caret's place after (-1: not checked)
    };
    const TCase Cases[] = {
        {"", 0, 0, "abs(x)", false, "abs(0)", 4},
        {"", 0, 0, "format_float(x, Mask)", false, "format_float(0, '0.00')", 13},
        {"", 0, 0, "page_number", false, "page_number", -1},
        {"x", 1, 0, "+", true, "x+", -1},           // one character before the caret: no blank
        {"ab", 2, 0, "+", true, "ab +", -1},        // two characters: a blank in front
        {"ab ", 3, 0, "-", true, "ab -", -1},       // after a blank: none
        {"ab\r\n", 4, 0, "*", true, "ab\r\n*", -1}, // at a line start: none
        {"", 0, 0, "(", true, "(", 1},              // a parenthesis alone, caret after it
        {"1", 1, 0, "abs(x)", false, "1abs(0)", 5},
        {"12", 2, 0, "abs(x)", false, "12 abs(0)", 7},
        {"", 0, 1, "NAME : WideString(30)", false, "dataset_field_val(1, 'NAME')", 18},
        {"", 0, 1, "O'Brien : Integer", false, "dataset_field_val(1, 'O''Brien')", 18},
        {"x = ''", 5, 1, "O'Brien : Integer", false, "x = 'O''Brien'", -1},
        {"ab", 2, 1, "AMOUNT : Float", false, "ab dataset_field_val(1, 'AMOUNT')", -1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Item);
        SCOPED_TRACE(C.Text);
        F.SetActivePage(C.Tab);
        SetText(F, QString::fromUtf8(C.Text), C.Caret);
        if (C.Operator) {
            F.InsertItem(QString::fromUtf8(C.Item));
        } else {
            Pick(F, QString::fromUtf8(C.Item));
            F.InsertItem(QString());
        }
        EXPECT_EQ(F.Edit1->Text().toStdString(), std::string(C.Result));
        if (C.CaretAfter >= 0) {
            EXPECT_EQ(F.Edit1->SelStart(), C.CaretAfter);
        }
    }

    // A field-taking function leaves the caret inside its empty field argument with the fields
    // tab open; the field picked there goes in bare.
    F.SetActivePage(0);
    SetText(F, QString(), 0);
    Pick(F, QStringLiteral("dataset_sum(StepNo, GroupLevel, FieldName)"));
    F.InsertItem(QString());
    EXPECT_EQ(F.Edit1->Text(), QStringLiteral("dataset_sum(1, 0, '')"));
    EXPECT_EQ(F.Edit1->SelStart(), 19);
    EXPECT_EQ(F.ActivePage(), 1);
    Pick(F, QStringLiteral("AMOUNT : Float"));
    F.InsertItem(QString());
    EXPECT_EQ(F.Edit1->Text(), QStringLiteral("dataset_sum(1, 0, 'AMOUNT')"));

    // A separator, or no selected item, inserts nothing.
    F.SetActivePage(0);
    SetText(F, QStringLiteral("z"), 1);
    Pick(F, QStringLiteral("---"));
    F.InsertItem(QString());
    F.ItemList->setCurrentItem(nullptr);
    F.ItemList->clearSelection();
    F.AddBtn->click();
    EXPECT_EQ(F.Edit1->Text(), QStringLiteral("z"));

    // Enter in the list inserts the selected item (the Add button is the default there).
    SetText(F, QString(), 0);
    Pick(F, QStringLiteral("sqrt(x)"));
    F.ItemList->setFocus();
    QTest::keyClick(F.ItemList, Qt::Key_Return);
    EXPECT_EQ(F.Edit1->Text(), QStringLiteral("sqrt(0)"));
}

TEST_F(ExpressionBuilder, ListsOfFieldsParametersAndVariables)
{
    // Catalogue: eight groups, separators only between them, rpad beside lpad.
    const QStringList Cat = TExprFrm::FunctionCatalogue();
    EXPECT_EQ(Cat.count(QStringLiteral("---")), 7);
    EXPECT_NE(Cat.first(), QStringLiteral("---"));
    EXPECT_EQ(Cat.indexOf(QStringLiteral("rpad(Str, Count, Char)")), Cat.indexOf(QStringLiteral("lpad(Str, Count, Char)")) + 1);

    auto Q = OpenTable(QStringLiteral("create table T (ID integer, NAME varchar(40), PRICE numeric(10,2));"),
                       QStringLiteral("select * from T"));
    TExprFrm F;
    F.DS = Q.get();
    F.SetActivePage(1);
    QStringList Items;
    for (int I = 0; I < F.ItemList->count(); ++I)
        Items << F.ItemList->item(I)->text();
    ASSERT_EQ(Items.size(), 3);
    EXPECT_TRUE(Items[0].startsWith(QStringLiteral("ID : ")));
    EXPECT_EQ(Items[1], QStringLiteral("NAME : WideString(40)"));

    // Without a data set: the report's SQL text names :ID twice, its parameter list is empty.
    TKMReport Report;
    TKMReport* OldMain = MainReport;
    MainReport = &Report;
    Report.DataOptions()->SetDatasetText(QStringLiteral("select * from T where ID = :ID or PARENT = :ID and X = :NAME"));
    Report.DataOptions()->ParamList()->Clear();
    Report.SetVariables({QStringLiteral("TOTAL=0"), QStringLiteral("COUNT=1")});
    TExprFrm G;
    G.SetActivePage(2);
    ASSERT_EQ(G.ItemList->count(), 2);
    EXPECT_EQ(G.ItemList->item(0)->text(), QStringLiteral("ID : Unknown"));
    EXPECT_EQ(G.ItemList->item(1)->text(), QStringLiteral("NAME : Unknown"));
    // Variables, with the object properties of a print script first.
    G.ExprType = etyReportOnPrint;
    G.Pages->addTab(QStringLiteral("4"));
    G.SetActivePage(3);
    QStringList Vars;
    for (int I = 0; I < G.ItemList->count(); ++I)
        Vars << G.ItemList->item(I)->text();
    EXPECT_EQ(Vars, (QStringList{QStringLiteral("LEFT"), QStringLiteral("TOP"), QStringLiteral("HEIGHT"),
                                 QStringLiteral("WIDTH"), QStringLiteral("VISIBLE"), QStringLiteral("VARIABLES.TOTAL"),
                                 QStringLiteral("VARIABLES.COUNT")}));
    MainReport = OldMain;

    // Separators are low, other items the text height and 4.
    F.SetActivePage(0);
    const int Sep = F.ItemList->findItems(QStringLiteral("---"), Qt::MatchExactly).first()->listWidget()->visualItemRect(
        F.ItemList->findItems(QStringLiteral("---"), Qt::MatchExactly).first()).height();
    EXPECT_EQ(Sep, 7);
    EXPECT_EQ(F.ItemList->visualItemRect(F.ItemList->item(0)).height(), QFontMetrics(F.ItemList->font()).height() + 4);
}

TEST_F(ExpressionBuilder, ParametersOfAServerQuery)
{
    // A PostgreSQL query with two parameters, typed as the parameter editor types them.
    const kmtest::ServerInfo Pg = kmtest::GetServerInfo(kmtest::Server::PostgreSQL);
    if (!Pg.configured)
        GTEST_SKIP() << "PostgreSQL not configured";
    TKMConnection Conn;
    Conn.SetDBDrv(ddPGSQL);
    Conn.SetDbEngine(dbtFireDAC);
    Conn.SetServer(Pg.host);
    Conn.SetPort(Pg.port);
    Conn.SetDatabase(Pg.database);
    Conn.SetUserName(Pg.user);
    Conn.SetPassword(Pg.password);
    TKMQuery Q;
    Q.SetConnection(&Conn);
    Q.SetSQL(QStringLiteral("select :FROM_DATE as d, :CUSTOMER as c where :CUSTOMER <> ''"));
    Q.ParamByName(QStringLiteral("FROM_DATE")).SetDataType(ftDate);
    Q.ParamByName(QStringLiteral("CUSTOMER")).SetDataType(ftString);
    TExprFrm F;
    F.DS = &Q;
    F.SetActivePage(2);
    QStringList Items;
    for (int I = 0; I < F.ItemList->count(); ++I)
        Items << F.ItemList->item(I)->text();
    EXPECT_EQ(Items, (QStringList{QStringLiteral("FROM_DATE : Date"), QStringLiteral("CUSTOMER : String")}));
    // A picked parameter is wrapped in the parameter function.
    F.ItemList->setCurrentRow(1);
    F.InsertItem(QString());
    EXPECT_EQ(F.Edit1->Text(), QStringLiteral("dataset_param_val(1, 'CUSTOMER')"));
}

TEST_F(ExpressionBuilder, OkChecksTheSyntaxAndSelectsTheFault)
{
    TPromptScript Script;
    Script.Answer(IDOK);
    QString Expr = QStringLiteral("  abs(1) + foo(2)");
    QString Selected, Shown;
    bool StayedOpen = false;
    WhenShown<TExprFrm>([&](TExprFrm* F) {
        EXPECT_FALSE(F->UndoBtn->isEnabled());
        F->OKBtn->click();
        StayedOpen = F->isVisible();
        Selected = F->Edit1->SelText();
        // A corrected text passes.
        F->Edit1->SetText(QStringLiteral("  abs(1) + dataset_row_number(1, 0)  \r\n"));
        F->OKBtn->click();
    });
    EXPECT_TRUE(EditExpression(Expr, etyReport, QStringLiteral("Grouping"), false, rdstDB, nullptr, false, nullptr));
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(Selected, QStringLiteral("foo"));
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
    // Trailing blanks go, leading ones stay without TrimLeading.
    EXPECT_EQ(Expr, QStringLiteral("  abs(1) + dataset_row_number(1, 0)"));
    EXPECT_EQ(ExprFrm, nullptr);

    // Cancel leaves the text alone even after an edit; TrimLeading takes the leading blanks.
    WhenShown<TExprFrm>([](TExprFrm* F) {
        F->Edit1->SetText(QStringLiteral("1 + 2"));
        QTest::keyClick(F, Qt::Key_Escape);
    });
    EXPECT_FALSE(EditExpression(Expr, etyReport, QString(), true, rdstDB, nullptr, false, nullptr));
    EXPECT_EQ(Expr, QStringLiteral("  abs(1) + dataset_row_number(1, 0)"));
    WhenShown<TExprFrm>([](TExprFrm* F) { F->OKBtn->click(); });
    EXPECT_TRUE(EditExpression(Expr, etyReport, QString(), true, rdstDB, nullptr, false, nullptr));
    EXPECT_EQ(Expr, QStringLiteral("abs(1) + dataset_row_number(1, 0)"));

    // An empty text cannot be confirmed.
    QString Empty = QStringLiteral("  \r\n");
    WhenShown<TExprFrm>([](TExprFrm* F) {
        EXPECT_FALSE(F->OKBtn->isEnabled());
        EXPECT_FALSE(F->SaveBtn->isEnabled());
        F->reject();
    });
    EXPECT_FALSE(EditExpression(Empty, etyReport, QString(), true, rdstDB, nullptr, false, nullptr));
}

// An expression built and confirmed in the builder prints its value: a function with a field
// picked from the data set of the customer list, an operator and a second function, put into an
// expression label of the report's totals, formatted against the example database and read back
// from the exported PDF, equals what sqlite3 computes for the same rows.
TEST_F(ExpressionBuilder, AConfirmedExpressionPrintsItsValueInAReport)
{
    KM_REQUIRE_PDF_TOOLS();
    TPromptScript Prompts;
    TKMReport R;
    R.LoadFromFile(apptest::ExampleReport("customer-list.dtt"));
    ASSERT_TRUE(R.LastLoadingErrros().isEmpty());
    QString Error;
    ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();

    // Picks the list item that begins with Prefix and inserts it with Enter, as a user does.
    auto Enter = [](TExprFrm* B, const QString& Prefix) {
        QListWidgetItem* Found = nullptr;
        for (int I = 0; I < B->ItemList->count() && !Found; ++I)
            if (B->ItemList->item(I)->text().startsWith(Prefix))
                Found = B->ItemList->item(I);
        ASSERT_NE(Found, nullptr) << Prefix.toStdString();
        B->ItemList->setCurrentItem(Found);
        B->ItemList->setFocus();
        QTest::keyClick(B->ItemList, Qt::Key_Return);
    };
    QString Expr;
    WhenShown<TExprFrm>([&](TExprFrm* B) {
        B->Pages->setCurrentIndex(0);
        Enter(B, QStringLiteral("dataset_sum("));
        // The field list opens with the caret inside the empty field argument.
        EXPECT_EQ(B->ActivePage(), 1);
        Enter(B, QStringLiteral("credit_limit : "));
        B->Edit1->SetSelStart(int(B->Edit1->Text().size()));
        TkmSoftButton* Divide = nullptr;
        for (TkmSoftButton* Op : B->OperatorButtons)
            if (Op->Caption() == QStringLiteral("/"))
                Divide = Op;
        ASSERT_NE(Divide, nullptr);
        QTest::mouseClick(Divide, Qt::LeftButton);
        B->Pages->setCurrentIndex(0);
        Enter(B, QStringLiteral("dataset_count("));
        EXPECT_EQ(B->ActivePage(), 1);
        Enter(B, QStringLiteral("customer_no : "));
        B->OKBtn->click();
    });
    ASSERT_TRUE(EditExpression(Expr, etyReport, QString(), false, rdstDB, R.DataOptions()->Dataset(), false, nullptr));
    EXPECT_TRUE(Prompts.Shown().isEmpty()) << Prompts.Shown().value(0).Message.toStdString();
    EXPECT_EQ(Expr.simplified(),
              QStringLiteral("dataset_sum(1, 0, 'credit_limit') / dataset_count(1, 0, 'customer_no')"));

    TKMBand* Totals = R.Bands(biTotals);
    Totals->SetVisible(true);
    Totals->SetHeightMM(8);
    auto* Average = new TKMExpression(Totals);
    Average->SetName(QStringLiteral("Average"));
    Average->SetText(QStringLiteral("Average credit limit: <<<") + Expr + QStringLiteral(">>>"));
    Average->SetLeftMM(0);
    Average->SetTopMM(1);
    Average->SetWidthMM(150);
    Average->SetHeightMM(5);

    R.LoadPreview(96 / 25.4f, 96 / 25.4f, QString(), nullptr);
    ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    const QString Pdf = FDir.file(QStringLiteral("average.pdf"));
    TkmReportExportPdf E(&R);
    E.FileName = Pdf;
    ASSERT_TRUE(E.Execute());
    R.UnloadPreview();
    const QString Text = pdftest::PdfText(Pdf);
    const QRegularExpressionMatch M =
        QRegularExpression(QStringLiteral("Average credit limit: ([-0-9.,]+)")).match(Text);
    ASSERT_TRUE(M.hasMatch()) << Text.right(400).toStdString();
    bool Ok = false;
    const double Printed = M.captured(1).remove(u',').toDouble(&Ok);
    ASSERT_TRUE(Ok) << M.captured(1).toStdString();
    const double Expected =
        kmtest::SqliteCli(apptest::ExampleDb(),
                          QStringLiteral("SELECT SUM(credit_limit) * 1.0 / COUNT(customer_no) FROM customers"))
            .toDouble(&Ok);
    ASSERT_TRUE(Ok);
    EXPECT_GT(Expected, 0);
    EXPECT_NEAR(Printed, Expected, 0.01);
}

TEST_F(ExpressionBuilder, PrintScriptTemplateAndReadOnlyMode)
{
    // An empty print script shows the template; confirming it untouched gives an empty text.
    QString Script;
    QString Shown;
    WhenShown<TExprFrm>([&](TExprFrm* F) {
        Shown = F->Edit1->Text();
        EXPECT_EQ(F->Pages->count(), 4);
        F->OKBtn->click();
    });
    EXPECT_TRUE(EditExpression(Script, etyReportOnPrint, QString(), false, rdstDB, nullptr, false, nullptr));
    EXPECT_EQ(Shown, TExprFrm::OnPrintTemplate());
    EXPECT_TRUE(Script.isEmpty());
    // A changed script is checked as a whole; the object properties and the report's variables
    // (as the variables list inserts them) are known names there.
    TKMReport Report;
    Report.SetVariables({QStringLiteral("TOTAL=0")});
    TKMReport* OldMain = MainReport;
    MainReport = &Report;
    WhenShown<TExprFrm>([](TExprFrm* F) {
        F->Edit1->SetText(TExprFrm::OnPrintTemplate() + QStringLiteral("LEFT := 10;\r\n"));
        F->Edit1->SetSelStart(qint32(F->Edit1->Text().size()));
        F->SetActivePage(3);
        F->ItemList->setCurrentRow(F->ItemList->count() - 1);
        F->InsertItem(QString());
        F->InsertItem(QStringLiteral(":= 1;"));
        F->OKBtn->click();
    });
    EXPECT_TRUE(EditExpression(Script, etyReportOnPrint, QString(), false, rdstDB, nullptr, false, nullptr));
    MainReport = OldMain;
    EXPECT_TRUE(Script.endsWith(QStringLiteral("LEFT := 10;\r\nVARIABLES.TOTAL := 1;"))) << Script.toStdString();

    // Read-only: the lists and the editing buttons are hidden, Open and Save stay; a faulty text
    // can only be left with Cancel.
    TPromptScript Prompts;
    QString Bad = QStringLiteral("abs(");
    WhenShown<TExprFrm>([](TExprFrm* F) {
        EXPECT_TRUE(F->Edit1->isReadOnly());
        EXPECT_FALSE(F->PnlItems->isVisible());
        EXPECT_FALSE(F->UndoBtn->isVisible());
        EXPECT_TRUE(F->OpenBtn->isVisible());
        EXPECT_TRUE(F->SaveBtn->isVisible());
        F->OKBtn->click();
        EXPECT_TRUE(F->isVisible());
        F->CancelBtn->click();
    });
    EXPECT_FALSE(EditExpression(Bad, etyReport, QString(), false, rdstDB, nullptr, true, nullptr));
    EXPECT_EQ(Prompts.Shown().size(), 1);
}

TEST_F(ExpressionBuilder, PlacementIsKept)
{
    {
        TExprFrm F;
        F.setGeometry(40, 30, 700, 520);
    }
    TkmSettingsStore Store;
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("ExprRight"), 0) -
                  Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("ExprLeft"), 0),
              700);
    EXPECT_FALSE(Store.ReadBool(QStringLiteral("Placement"), QStringLiteral("ExprMaximized"), true));
    TExprFrm G;
    EXPECT_EQ(G.size(), QSize(700, 520));
}

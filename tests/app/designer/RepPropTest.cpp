// The report and page properties dialog: the real printer list, the 0.1 mm steppers and Escape,
// numbers checked on OK in the user's format, one undo step for the changed values, and the
// grouping suggestions from a real data set's sort order.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "KMButton.h"
#include "KMReport.h"
#include "Prompt.h"
#include "RepProp.h"
#include "kmDBDataSet.h"
#include "kmLang.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QTest>

using apptest::WhenShown;

namespace {

// Gives each test a fresh report with known margins, under an English program set-up and a
// configuration folder of its own. The tests build the dialog on this report and read its fields,
// or run it and then apply the values. TearDown clears the program folder again, while the report
// and the folders still exist.
class ReportProperties : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        // Two decimals that are no multiple of the 0.1 step: the Escape test expects exactly this
        // value back as 12.25.
        Report.PageOptions()->SetTopMarginMM(12.25f);
        Report.PageOptions()->SetLeftMarginMM(10.0f);
    }
    void TearDown() override { SetProgramFolder(QString()); }
    apptest::TConfigDir FConfig;
    kmtest::ScratchDir FDir;
    TKMReport Report;
};

} // namespace

TEST_F(ReportProperties, PrinterListHoldsTheQueuesAndTheDefaultEntry)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    if (Queue.isEmpty())
        GTEST_SKIP() << "no CUPS test queue configured";
    Report.ReportOptions()->SetPrinterName(Queue);
    {
        TRepPropFrm F(&Report);
        ASSERT_GE(F.PrnCombo->count(), 2);
        // The default printer's entry comes last, after the queues, so the tests find it by count
        // - 1 and not by a fixed index.
        EXPECT_EQ(F.PrnCombo->itemText(F.PrnCombo->count() - 1), GetLangStr(40072));
        EXPECT_EQ(F.PrnCombo->currentText(), Queue);
    }
    // A printer that is not installed selects the default printer's entry.
    Report.ReportOptions()->SetPrinterName(QStringLiteral("no such printer"));
    // A second dialog is built because the entry is chosen while the dialog is constructed, from
    // the printer name the report holds then.
    TRepPropFrm F(&Report);
    EXPECT_EQ(F.PrnCombo->currentIndex(), F.PrnCombo->count() - 1);
}

TEST_F(ReportProperties, SteppersAndEscape)
{
    // The dialog is given the address of these settings, so they are declared before it and
    // outlive it.
    const TFormatSettings English = TFormatSettings::FromLocale(QLocale(QLocale::English));
    TRepPropFrm F(&Report, nullptr, &English);
    struct TCase {
        QLineEdit* Edit;
        TUpDown* Up;
        const char* Before;
        TUpDown::TUDBtnType Button;
        const char* After;
    };
    // Going up, the limit is compared with the value before the step: 2999.95 is still under 3000
    // and becomes 3000.05, from where another step changes nothing. Going down, the result is held
    // at zero, so 0.05 gives 0.00 and not -0.05.
    const TCase Cases[] = {
        {F.Edit1, F.UpDown1, "2999.95", TUpDown::btNext, "3000.05"},  // tested before the step
        {F.Edit1, F.UpDown1, "3000.05", TUpDown::btNext, "3000.05"},
        {F.Edit2, F.UpDown2, "0.00", TUpDown::btPrev, "0.00"},         // margins stay at 0 or more
        {F.Edit3, F.UpDown3, "0.05", TUpDown::btPrev, "0.00"},
        {F.Edit4, F.UpDown4, "5.00", TUpDown::btPrev, "4.90"},
        {F.Edit7, F.UpDown7, "0.00", TUpDown::btNext, "0.10"},
        {F.Edit7, F.UpDown7, "0.00", TUpDown::btPrev, "0.00"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Before) + (C.Button == TUpDown::btNext ? " up" : " down"));
        C.Edit->setText(QLatin1String(C.Before));
        C.Up->Click(C.Button);
        EXPECT_EQ(C.Edit->text(), QLatin1String(C.After));
    }
    // A text that is no number stays, with the error box.
    TPromptScript Script;
    F.Edit1->setText(QStringLiteral("abc"));
    F.UpDown1->Click(TUpDown::btNext);
    EXPECT_EQ(F.Edit1->text(), QStringLiteral("abc"));
    EXPECT_EQ(Script.Shown().size(), 1);
    // Escape restores the report's margin with two decimals.
    F.ShowPanel(true);
    F.show();
    F.Edit3->setText(QStringLiteral("77"));
    // Escape would normally close a dialog; here the field has to use the key up, which is why the
    // window must still be visible afterwards.
    QTest::keyClick(F.Edit3, Qt::Key_Escape);
    EXPECT_EQ(F.Edit3->text(), QStringLiteral("12.25"));
    EXPECT_TRUE(F.isVisible());

    // The arrows themselves, clicked in the shown dialog: the upper one steps up, the lower one
    // down, each on its own field only.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    // Relies on the upper arrow being the first of exactly two direct child buttons. With any
    // other number it returns null, which the caller asserts against before clicking.
    const auto Arrow = [](TUpDown* U, bool Up) -> QToolButton* {
        const QList<QToolButton*> B = U->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
        return B.size() == 2 ? B[Up ? 0 : 1] : nullptr;
    };
    const struct {
        QLineEdit* Edit;
        TUpDown* Up;
        bool Upper;
        const char* Before;
        const char* After;
    } Clicks[] = {
        {F.Edit1, F.UpDown1, true, "10.00", "10.10"}, {F.Edit2, F.UpDown2, false, "10.00", "9.90"},
        {F.Edit3, F.UpDown3, true, "0.00", "0.10"},   {F.Edit4, F.UpDown4, false, "0.00", "0.00"},
        {F.Edit7, F.UpDown7, true, "1.00", "1.10"},
    };
    for (const auto& C : Clicks) {
        SCOPED_TRACE(std::string(C.Before) + (C.Upper ? " up" : " down"));
        // All five fields get the same neutral value first, so an arrow wired to the wrong field
        // shows up as a neighbour that no longer reads 5.00.
        for (QLineEdit* E : {F.Edit1, F.Edit2, F.Edit3, F.Edit4, F.Edit7})
            E->setText(QStringLiteral("5.00"));
        C.Edit->setText(QLatin1String(C.Before));
        QToolButton* B = Arrow(C.Up, C.Upper);
        ASSERT_NE(B, nullptr);
        ASSERT_TRUE(B->isVisible() && B->isEnabled());
        QTest::mouseClick(B, Qt::LeftButton, Qt::NoModifier, B->rect().center());
        EXPECT_EQ(C.Edit->text(), QLatin1String(C.After));
        for (QLineEdit* E : {F.Edit1, F.Edit2, F.Edit3, F.Edit4, F.Edit7})
            if (E != C.Edit)
                EXPECT_EQ(E->text(), QStringLiteral("5.00"));
    }
}

TEST_F(ReportProperties, NumbersCheckedOnOkAndOneUndoStep)
{
    // The undo list is checked between this call and UnloadBuilder at the end of the test.
    Report.LoadBuilder();
    // Unchanged values record no undo step.
    WhenShown<TRepPropFrm>([](TRepPropFrm* F) { F->OKBtn->click(); });
    {
        TRepPropFrm F(&Report);
        F.ShowPanel(true);
        ASSERT_EQ(F.exec(), QDialog::Accepted);
        // Accepting the dialog and writing to the report are separate steps: the caller applies
        // the values after exec() has returned Accepted.
        F.ApplyToReport();
    }
    EXPECT_FALSE(Report.CanUndo());

    const float Right = Report.PageOptions()->RightMarginMM();
    // A bad margin keeps the dialog open on that field; a German decimal comma is read.
    TPromptScript Script;
    bool StayedOpen = false;
    // Set up before exec(), which blocks until the dialog closes. The three entries run in one
    // showing: "abc" and "-1" are each refused with a box, and "12,5" is accepted as 12.5.
    WhenShown<TRepPropFrm>([&StayedOpen](TRepPropFrm* F) {
        apptest::Type(F->Edit2, QStringLiteral("abc"));
        F->OKBtn->click();
        StayedOpen = F->isVisible() && F->focusWidget() == F->Edit2;
        apptest::Type(F->Edit2, QStringLiteral("-1"));
        F->OKBtn->click();
        StayedOpen = StayedOpen && F->isVisible();
        apptest::Type(F->Edit2, QStringLiteral("12,5"));
        F->LandscapeBtn->setChecked(true);
        EXPECT_TRUE(F->Landscape->isVisibleTo(F));
        EXPECT_FALSE(F->Portrait->isVisibleTo(F));
        F->OKBtn->click();
    });
    {
        const TFormatSettings German = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
        TRepPropFrm F(&Report, nullptr, &German);
        F.ShowPanel(true);
        EXPECT_EQ(F.Edit1->text(), QStringLiteral("10,00"));
        ASSERT_EQ(F.exec(), QDialog::Accepted);
        F.ApplyToReport();
    }
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(Script.Shown().size(), 2);
    EXPECT_FLOAT_EQ(Report.PageOptions()->RightMarginMM(), 12.5f);
    EXPECT_TRUE(Report.PageOptions()->Landscape());
    // Margin and orientation both changed, yet they make a single step, so the one Undo below must
    // bring back both.
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 1);
    Report.Undo();
    EXPECT_FALSE(Report.PageOptions()->Landscape());
    EXPECT_FLOAT_EQ(Report.PageOptions()->RightMarginMM(), Right);
    Report.UnloadBuilder();
}

TEST_F(ReportProperties, GroupingSuggestionsFromTheSortOrder)
{
    {
        TRepPropFrm F(&Report);
        EXPECT_EQ(F.Expr1Edit->count(), 0);
    }
    const QString Db = FDir.file(QStringLiteral("g.sqlite"));
    // The table stays empty: the suggestions need only the fields and the sort order, not rows.
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("sqlite3"), {Db, QStringLiteral("create table T (A integer, B real, S varchar(10), C integer);")});
    ASSERT_EQ(R.exitCode, 0);
    TKMConnection Conn;
    Conn.SetDBDrv(ddSQLite);
    Conn.SetDbEngine(dbtFireDAC);
    Conn.SetDatabase(Db);
    TKMQuery Q;
    Q.SetConnection(&Conn);
    Report.DataOptions()->SetDataset(&Q);
    struct TCase {
        const char* Sql;
        QStringList Expected;
    };
    const QString A = QStringLiteral("dataset_field_val(1, 'A')");
    const QString B = QStringLiteral("dataset_field_val(1, 'B')");
    const QString C = QStringLiteral("dataset_field_val(1, 'C')");
    // Each suggestion adds the next sort field to the one before, so A, B, C gives A, then A + B,
    // then A + B + C. The text field S ends the list, and C after it is not picked up either.
    const TCase Cases[] = {
        {"select * from T order by A, B, C", {A, A + " + " + B, A + " + " + B + " + " + C}},
        {"select * from T order by A, S, C", {A}},
        {"select A, B from T order by A, C", {A}},  // a field the data set lacks ends them
        {"select * from T", {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Sql);
        Q.SetSQL(QLatin1String(Case.Sql));
        // The query is opened before the dialog is built, since the list is already filled when
        // the constructor returns. Each case therefore needs a new dialog.
        Q.Open();
        TRepPropFrm F(&Report);
        QStringList Got;
        for (int I = 0; I < F.Expr1Edit->count(); ++I)
            Got << F.Expr1Edit->itemText(I);
        EXPECT_EQ(Got, Case.Expected);
        Q.Close();
    }
    // The report belongs to the fixture and outlives the local query, so it must let go of the
    // query before that is destroyed.
    Report.DataOptions()->SetDataset(nullptr);
}

// The obsolete-functions dialog as the main window uses it while a report loads: one entry per
// property with its heading, the proposals edited by typing or through the expression builder,
// and the three answers (replace, ignore, cancel) carried into the report.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "ExprFrm.h"
#include "KMButton.h"
#include "KMCtrl_Edit.h"
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "DesignerFiles.h"
#include "PropReplaceFrm.h"
#include "Unit1.h"
#include "kmDialog.h"
#include "kmPreviewHost.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmSynEdit.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using apptest::WhenShown;

namespace {

class ObsoleteFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        Expr = new TKMExpression(Report.Bands(biData));
        Expr->SetName(QStringLiteral("Expr1"));
        Expr->SetText(QStringLiteral("SUM(Amount)"));
        Label = new TKMLabel(&Report);
        Label->SetName(QStringLiteral("Label1"));
        Label->SetHighlightCondition(QStringLiteral("ISNULL(Note)"));
        Report.ReportOptions()->SetGroupingExpression1(QStringLiteral("FIELDVAL(Customer)"));
        // What the main window does while it loads a report.
        Report.OnBeforeReplaceObsoleteFunctions = [this](QObject*, TPropertyChangeParams& Params, bool& NeedAbort,
                                                         bool& Ignore) {
            Entries = Params.size();
            NeedAbort = !ShowObsoleteFunctionsDialog(&Report, Params, Ignore, nullptr);
        };
    }
    void TearDown() override
    {
        CloseAllHelp();
        SetProgramFolder(QString());
    }
    apptest::TConfigDir FConfig;
    TKMReport Report;
    TKMExpression* Expr = nullptr;
    TKMLabel* Label = nullptr;
    int Entries = 0;
};

} // namespace

TEST_F(ObsoleteFunctions, HeadingsAndAnEditedProposalAreReplaced)
{
    QStringList Heads, Now, Proposed;
    WhenShown<TPropReplaceFrm>([&](TPropReplaceFrm* F) {
        for (int I = 0; I < F->Headings.size(); ++I) {
            Heads << F->Headings[I]->text();
            Now << F->SourceEdits[I]->text();
            Proposed << F->TargetEdits[I]->text();
            EXPECT_TRUE(F->SourceEdits[I]->isReadOnly());
            EXPECT_FALSE(F->TargetEdits[I]->isReadOnly());
        }
        // The rows never scroll sideways.
        EXPECT_EQ(F->ScrollBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The expression's proposal is corrected through the builder.
        const int I = Heads.indexOf(QStringLiteral("Expr1.") + GetLangStr(40312));
        ASSERT_GE(I, 0);
        WhenShown<TExprFrm>([](TExprFrm* B) {
            EXPECT_FALSE(B->Edit1->isReadOnly());
            B->Edit1->SetText(B->Edit1->Text() + QStringLiteral(" * 2"));
            B->OKBtn->click();
        });
        F->TargetEdits[I]->OnEditButtonClick(F->TargetEdits[I]);
        // The builder opened on a current value is read-only, and its result is not taken.
        WhenShown<TExprFrm>([](TExprFrm* B) {
            EXPECT_TRUE(B->Edit1->isReadOnly());
            B->reject();
        });
        F->SourceEdits[I]->OnEditButtonClick(F->SourceEdits[I]);
        EXPECT_EQ(F->SourceEdits[I]->text(), QStringLiteral("SUM(Amount)"));
        F->OKBtn->click();
    });
    ASSERT_TRUE(Report.ReplaceObsoleteFunctions());
    EXPECT_EQ(Entries, 3);
    EXPECT_TRUE(Heads.contains(GetLangStr(40401) + QLatin1Char('.') + GetLangStr(40002) + QStringLiteral(" 1")));
    EXPECT_TRUE(Heads.contains(QStringLiteral("Label1.") + GetLangStr(40162)));
    EXPECT_FALSE(GetLangStr(40162).isEmpty());
    EXPECT_TRUE(Now.contains(QStringLiteral("ISNULL(Note)")));
    EXPECT_TRUE(Proposed.contains(QStringLiteral("dataset_field_is_null(1, 'Note')")));
    EXPECT_EQ(Expr->Text(), QStringLiteral("dataset_sum(1, 0, 'Amount') * 2"));
    EXPECT_EQ(Label->HighlightCondition(), QStringLiteral("dataset_field_is_null(1, 'Note')"));
    EXPECT_EQ(Report.ReportOptions()->GroupingExpression1(), QStringLiteral("dataset_field_val(1, 'Customer')"));
    EXPECT_EQ(PropReplaceFrm, nullptr);
}

TEST_F(ObsoleteFunctions, IgnoreLoadsUnchangedAndCancelAborts)
{
    WhenShown<TPropReplaceFrm>([](TPropReplaceFrm* F) {
        F->TargetEdits[0]->setText(QStringLiteral("changed"));
        F->IgnoreBtn->click();
    });
    EXPECT_TRUE(Report.ReplaceObsoleteFunctions());
    EXPECT_EQ(Expr->Text(), QStringLiteral("SUM(Amount)"));

    WhenShown<TPropReplaceFrm>([](TPropReplaceFrm* F) { QTest::keyClick(F, Qt::Key_Escape); });
    EXPECT_FALSE(Report.ReplaceObsoleteFunctions());
    EXPECT_EQ(Expr->Text(), QStringLiteral("SUM(Amount)"));
    EXPECT_EQ(Label->HighlightCondition(), QStringLiteral("ISNULL(Note)"));

    // Many entries scroll vertically.
    TPropertyChangeParams Many;
    for (int I = 0; I < 30; ++I)
        Many.append({QStringLiteral("Report"), QStringLiteral("GroupingExpression2"), QStringLiteral("A"), QStringLiteral("B")});
    bool Ignore = true;
    WhenShown<TPropReplaceFrm>([](TPropReplaceFrm* F) {
        EXPECT_GT(F->ScrollBox1->verticalScrollBar()->maximum(), 0);
        EXPECT_TRUE(F->Headings[0]->text().endsWith(QStringLiteral(" 2")));
        F->CancelBtn->click();
    });
    EXPECT_FALSE(ShowObsoleteFunctionsDialog(&Report, Many, Ignore, nullptr));
    EXPECT_FALSE(Ignore);
    EXPECT_EQ(Many[0].TargetValue, QStringLiteral("B"));
}

// The main window shows the dialog for its report and lends its shared dialogs to the designer.
TEST_F(ObsoleteFunctions, TheMainWindowAsksForItsReport)
{
    auto* Form = new TForm1();
    ASSERT_NE(MainReport, nullptr);
    EXPECT_EQ(DesignerOpenDialog(), Form->OpenDlg);
    EXPECT_EQ(DesignerSaveDialog(), Form->SaveDlg);
    MainReport->ReportOptions()->SetGroupingExpression1(QStringLiteral("FIELDVAL(Customer)"));
    int Rows = 0;
    WhenShown<TPropReplaceFrm>([&Rows](TPropReplaceFrm* F) {
        Rows = int(F->TargetEdits.size());
        F->CancelBtn->click();
    });
    EXPECT_FALSE(MainReport->ReplaceObsoleteFunctions());
    EXPECT_EQ(Rows, 1);
    EXPECT_EQ(MainReport->ReportOptions()->GroupingExpression1(), QStringLiteral("FIELDVAL(Customer)"));
    WhenShown<TPropReplaceFrm>([](TPropReplaceFrm* F) { F->OKBtn->click(); });
    EXPECT_TRUE(MainReport->ReplaceObsoleteFunctions());
    EXPECT_EQ(MainReport->ReportOptions()->GroupingExpression1(), QStringLiteral("dataset_field_val(1, 'Customer')"));
    delete Form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

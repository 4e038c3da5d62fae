// The obsolete-functions dialog as the main window uses it while a report loads: one entry per
// property with its heading, the proposals edited by typing or through the expression builder,
// and the three answers (replace, ignore, cancel) carried into the report, also when the main
// window previews a template from disk and saves it afterwards.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "ExprFrm.h"
#include "KMButton.h"
#include "KMCtrl_Edit.h"
#include "KMReport.h"
#include "KMReport_Printable.h"
#include "KMReport_TextObjects.h"
#include "DesignerFiles.h"
#include "PropReplaceFrm.h"
#include "Prompt.h"
#include "RepWarn.h"
#include "TCustomListBox.h"
#include "Unit1.h"
#include "kmDialog.h"
#include "kmPreviewHost.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmStringGrid.h"
#include "kmSynEdit.h"
#include "kmTestSupport.h"
#include "repview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        // A click on the field's "..." button, scrolled into view as the user scrolls to it.
        const auto ClickButton = [F](TCustomKMEdit* E) {
            F->ScrollBox1->ensureWidgetVisible(E);
            QCoreApplication::processEvents();
            ASSERT_TRUE(E->isVisible());
            const QPoint At = E->EditButtonRect().center();
            ASSERT_TRUE(E->rect().contains(At));
            QTest::mouseClick(E, Qt::LeftButton, Qt::NoModifier, At);
        };
        ClickButton(F->TargetEdits[I]);
        // The builder opened on a current value is read-only, and its result is not taken.
        WhenShown<TExprFrm>([](TExprFrm* B) {
            EXPECT_TRUE(B->Edit1->isReadOnly());
            B->reject();
        });
        ClickButton(F->SourceEdits[I]);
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
    // The deferred start lists the start repository (which loads its first report) before the
    // test changes the report.
    QCoreApplication::processEvents();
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

// A template on disk that still calls functions by their old names, previewed from the main
// window: the engine asks after the warnings, with one entry per property. Cancel stops the run
// and leaves the report as it was; Ignore keeps the old texts, and the run's error then names
// them; OK with an edited proposal
// formats the new ones, and saving the template writes them into its file.
TEST_F(ObsoleteFunctions, ThePreviewOfAnOldTemplateAsksAndTheSavedFileHoldsTheAnswer)
{
    kmtest::ScratchDir Scratch;
    const QString Folder = Scratch.path() + QStringLiteral("/reports");
    ASSERT_TRUE(QDir().mkpath(Folder));
    // The template finds the database as <TEMPLATE_DIR>\..\kestrimund.sqlite.
    const QString Db = Scratch.path() + QStringLiteral("/kestrimund.sqlite");
    ASSERT_TRUE(QFile::copy(apptest::ExampleDb(), Db));
    QFile::setPermissions(Db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString Template = Folder + QStringLiteral("/old-functions.dtt");
    const QString OldAverage = QStringLiteral("SUM(credit_limit) / COUNT(customer_no)");
    const QString OldCondition = QStringLiteral("ISNULL(credit_limit)");
    {
        TKMReport R;
        R.LoadFromFile(apptest::ExampleReport("customer-list.dtt"));
        ASSERT_TRUE(R.LastLoadingErrros().isEmpty());
        TKMBand* Totals = R.Bands(biTotals);
        Totals->SetVisible(true);
        Totals->SetHeightMM(8);
        auto* Average = new TKMExpression(Totals);
        Average->SetName(QStringLiteral("Average"));
        Average->SetText(OldAverage);
        Average->SetTopMM(1);
        Average->SetWidthMM(60);
        Average->SetHeightMM(5);
        QObject* Limit = R.FindComponentByName(QStringLiteral("DBText6"));
        ASSERT_NE(Limit, nullptr);
        Limit->setProperty("HighlightCondition", OldCondition);
        R.SaveToFile(Template);
    }

    TPromptScript Prompts;
    auto* Form = new TForm1();
    Form1 = Form;
    struct TCleanUp {
        TForm1* F;
        bool Warnings = Settings.ShowReportWarnings, Integrated = Settings.IntegratedPreview, Edit = Settings.CanEdit;
        ~TCleanUp()
        {
            F->ClosePreview();
            MainReport->SetModified(false);
            delete F;
            Form1 = nullptr;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Settings.ShowReportWarnings = Warnings;
            Settings.IntegratedPreview = Integrated;
            Settings.CanEdit = Edit;
        }
    } CleanUp{Form};
    Settings.ShowReportWarnings = true;
    Settings.IntegratedPreview = true;
    Settings.CanEdit = true;
    Form->resize(1000, 760);
    Form->show();
    QCoreApplication::processEvents();
    Form->SetDirectory(Folder);
    // The template's row selected in the repository grid, as a user picks it.
    qint32 Row = -1;
    for (qint32 K = 1; K <= Form->ReportDescrs.size(); ++K)
        if (QFileInfo(Form->ReportDescrs[K - 1].FileName).fileName() == QStringLiteral("old-functions.dtt"))
            Row = K;
    ASSERT_GT(Row, 0);
    Form->Grid->SetRow(Row);
    QCoreApplication::processEvents();
    Form->GridRowSelected(Row);
    auto Text = [](const char* Name, const char* Property) {
        QObject* O = MainReport->FindComponentByName(QLatin1String(Name));
        return O ? O->property(Property).toString() : QStringLiteral("(missing)");
    };
    ASSERT_EQ(Text("Average", "Text"), OldAverage);
    const QString Before = MainReport->AsText();

    // Previews the report: the warnings are passed with Ignore, the entries of the obsolete
    // functions dialog are kept and the dialog is answered by Act.
    int Warned = 0;
    QStringList Heads, Now, Proposed;
    auto Run = [&](const std::function<void(TPropReplaceFrm*)>& Act) {
        Warned = 0;
        Heads.clear();
        Now.clear();
        Proposed.clear();
        WhenShown<TRepWarnFrm>([&Warned](TRepWarnFrm* W) {
            Warned = W->ListBox1->count();
            W->IgnoreBtn->click();
        });
        WhenShown<TPropReplaceFrm>([&, Act](TPropReplaceFrm* F) {
            for (int I = 0; I < F->Headings.size(); ++I) {
                Heads << F->Headings[I]->text();
                Now << F->SourceEdits[I]->text();
                Proposed << F->TargetEdits[I]->text();
            }
            Act(F);
        });
        Form->RunPreview(retNone, QString());
    };
    const QString AverageHead = QStringLiteral("Average.") + GetLangStr(40312);
    const QString NewAverage = QStringLiteral("dataset_sum(1, 0, 'credit_limit') / dataset_count(1, 0, 'customer_no')");
    const QString NewCondition = QStringLiteral("dataset_field_is_null(1, 'credit_limit')");

    // Cancel: no preview, the report as it was.
    Run([](TPropReplaceFrm* F) { F->CancelBtn->click(); });
    EXPECT_GT(Warned, 0);
    ASSERT_EQ(Heads.size(), 2) << Heads.join(u'|').toStdString();
    EXPECT_TRUE(Heads.contains(AverageHead));
    EXPECT_TRUE(Heads.contains(QStringLiteral("DBText6.") + GetLangStr(40162)));
    const int A = int(Heads.indexOf(AverageHead));
    EXPECT_EQ(Now.value(A), OldAverage);
    EXPECT_EQ(Proposed.value(A), NewAverage);
    EXPECT_TRUE(Now.contains(OldCondition));
    EXPECT_TRUE(Proposed.contains(NewCondition));
    EXPECT_TRUE(PreviewFrm.isNull());
    EXPECT_EQ(Form->Pages->currentIndex(), 0);
    EXPECT_FALSE(MainReport->InPreview());
    EXPECT_EQ(MainReport->AsText(), Before);
    EXPECT_EQ(PropReplaceFrm, nullptr);
    EXPECT_TRUE(Prompts.Shown().isEmpty());

    // Ignore: an edited proposal is dropped and the report keeps its old texts.
    Run([](TPropReplaceFrm* F) {
        F->TargetEdits[0]->setText(QStringLiteral("changed"));
        F->IgnoreBtn->click();
    });
    EXPECT_EQ(Heads.size(), 2);
    EXPECT_EQ(Text("Average", "Text"), OldAverage);
    EXPECT_EQ(Text("DBText6", "HighlightCondition"), OldCondition);
    EXPECT_EQ(MainReport->AsText(), Before);
    // The run went on into formatting, where the calculator no longer knows the old names.
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_EQ(Prompts.Shown()[0].Icon, MB_ICONERROR);
    // The error names the kept calls as its likely cause and the way out.
    const QString Error = Prompts.Shown()[0].Message;
    EXPECT_TRUE(Error.contains(GetLangStr(46230))) << Error.toStdString();
    EXPECT_TRUE(Error.contains(QStringLiteral("\nAverage.Text: ") + OldAverage)) << Error.toStdString();
    EXPECT_TRUE(Error.contains(QStringLiteral("\nDBText6.HighlightCondition: ") + OldCondition)) << Error.toStdString();
    Form->ClosePreview();

    // OK with the expression's proposal edited by typing: the report formats the new texts,
    // which evaluate without an error box.
    const qsizetype Boxes = Prompts.Shown().size();
    Run([&AverageHead](TPropReplaceFrm* F) {
        int I = -1;
        for (int K = 0; K < F->Headings.size(); ++K)
            if (F->Headings[K]->text() == AverageHead)
                I = K;
        ASSERT_GE(I, 0);
        F->TargetEdits[I]->setFocus();
        QTest::keyClick(F->TargetEdits[I], Qt::Key_End);
        QTest::keyClicks(F->TargetEdits[I], QStringLiteral(" * 2"));
        F->OKBtn->click();
    });
    EXPECT_EQ(Text("Average", "Text"), NewAverage + QStringLiteral(" * 2"));
    EXPECT_EQ(Text("DBText6", "HighlightCondition"), NewCondition);
    ASSERT_FALSE(PreviewFrm.isNull());
    EXPECT_EQ(Prompts.Shown().size(), Boxes) << Prompts.Shown().last().Message.toStdString();
    EXPECT_GE(MainReport->PageCount(), 1);
    Form->ClosePreview();

    // Saved, the file holds the new texts and none of the old ones (long texts are written as
    // pieces joined by "+" from the line after the name: they are joined again).
    ASSERT_TRUE(Form->SaveReport(QString(), false));
    const kmtest::ProcessResult Py = kmtest::RunPython(
        QStringLiteral("import re, sys\n"
                       "t = open(sys.argv[1], encoding='utf-8-sig', errors='replace').read()\n"
                       "t = re.sub(r\"'\\s*\\+\\s*\\n\\s*'\", '', t)\n"
                       "t = re.sub(r\"=[ \\t]*\\r?\\n\\s*'\", \"= '\", t)\n"
                       "print(' '.join(str(t.count(s)) for s in sys.argv[2:]))\n"),
        {Template,
         QStringLiteral("Text = 'dataset_sum(1, 0, ''credit_limit'') / dataset_count(1, 0, ''customer_no'') * 2'"),
         QStringLiteral("HighlightCondition = 'dataset_field_is_null(1, ''credit_limit'')'"),
         QStringLiteral("SUM(credit_limit)"), QStringLiteral("ISNULL(")});
    ASSERT_EQ(Py.exitCode, 0) << Py.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(Py.out).trimmed(), QStringLiteral("1 1 0 0"));
}

// The two example repositories of a first start: the folder of the example templates and the
// example database's table that holds the same templates. Each report of the table previews
// as its twin of the folder does, the table's grid names its reports, and both registered
// databases have names a user understands.
#include <gtest/gtest.h>

#include "AppIdentity.h"
#include "AppTestSupport.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmCombobox.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "repview.h"

#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <map>

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }

class ExampleRepositories : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        Settings.IntegratedPreview = true;
    }
    void TearDown() override
    {
        if (Form) {
            if (MainReport)
                MainReport->SetModified(false);
            Form->ClosePreview();
            Form->CloseDS();
            delete Form;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    QString Messages() const
    {
        QString R;
        for (const TPromptScript::TShown& P : Prompts.Shown())
            R += P.Message + u'\n';
        return R;
    }
    // A click on a row of the grid; the row's report is loaded once its title is in hand.
    void ChooseRow(int Row, const QString& Title)
    {
        QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Form->Grid->CellRect(1, Row).center());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Form->Grid->Row() == Row && MainReport->ReportOptions()->DocumentTitle() == Title; }, 10000))
            << "row " << Row << " shows " << MainReport->ReportOptions()->DocumentTitle().toStdString();
    }
    // The report in hand previewed: its page count.
    void PreviewPages(int& Pages)
    {
        Pages = -1;
        KM_PRESS(Form, "NPreview");
        ASSERT_NE(PreviewFrm, nullptr) << Messages().toStdString();
        Pages = MainReport->PageCount();
        Form->ClosePreview();
    }

    // A start of the program: the window shown with a repository listed.
    void Start()
    {
        Form = new TForm1();
        Form->resize(1100, 700);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return Form->windowTitle() != ProductName() && !Form->ReportDescrs.isEmpty(); }, 20000));
        ASSERT_EQ(Form->windowTitle(), S("Kestrimund Examples - ") + ProductName());
    }
    int RowOf(const QString& FileName) const
    {
        for (int Row = 1; Row < Form->Grid->RowCount(); ++Row)
            if (Form->Grid->Cells(1, Row).compare(FileName, Qt::CaseInsensitive) == 0)
                return Row;
        ADD_FAILURE() << FileName.toStdString() << " is not listed";
        return 1;
    }
    QString LoadedFile() const { return QFileInfo(MainReport->TemplateFileName()).fileName(); }

    apptest::TConfigDir Config;
    TPromptScript Prompts;
    TForm1* Form = nullptr;
};

TEST_F(ExampleRepositories, EveryReportOfTheDatabasePreviewsAsItsTwinOfTheFolder)
{
    ASSERT_NO_FATAL_FAILURE(Start());

    // The folder's templates: each one's title and page count by its name.
    struct TTwin {
        QString Title;
        int Pages = 0;
        QString Description;
    };
    std::map<QString, TTwin> Folder;
    for (int Row = 1; Row < Form->Grid->RowCount(); ++Row) {
        const QString Name = QFileInfo(Form->Grid->Cells(1, Row)).completeBaseName();
        TKMReport Probe;
        Probe.LoadFromFile(apptest::ExampleReport(qPrintable(Name + S(".dtt"))));
        const QString Title = Probe.ReportOptions()->DocumentTitle();
        ASSERT_NO_FATAL_FAILURE(ChooseRow(Row, Title));
        EXPECT_EQ(Form->DSCombo->currentText(), S("Kestrimund Examples (SQLite)")) << Name.toStdString();
        // Each example says what it shows, in the grid and on the description tab, and names
        // the paper its layout is made for.
        const QString Description = Form->Grid->Cells(Form->Grid->ColCount() - 1, Row);
        EXPECT_GT(Description.size(), 20) << Name.toStdString();
        EXPECT_EQ(Description, MainReport->ReportOptions()->Description());
        Form->DesignTabs->setCurrentIndex(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(Form->DescrMemo->Text(), Description);
        EXPECT_EQ(MainReport->PageOptions()->PaperSizeName(), S("A4")) << Name.toStdString();
        int Pages = 0;
        ASSERT_NO_FATAL_FAILURE(PreviewPages(Pages));
        Folder[Name] = {Title, Pages, Description};
        EXPECT_GT(Folder[Name].Pages, 0) << Name.toStdString();
    }
    ASSERT_EQ(Folder.size(), 5u);

    // Forward: the templates stored in the example database, listed by their names.
    KM_PRESS(Form, "ForwardBtn");
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Form->windowTitle() == S("Kestrimund Examples - Reports Stored in Database - ") + ProductName(); },
        10000));
    ASSERT_EQ(Form->Grid->RowCount() - 1, int(Folder.size()));
    EXPECT_EQ(Form->Grid->Cells(1, 0), S("Name"));
    for (int Row = 1; Row < Form->Grid->RowCount(); ++Row) {
        const QString Name = Form->Grid->Cells(1, Row);
        SCOPED_TRACE(Name.toStdString());
        ASSERT_TRUE(Folder.count(Name)) << "the grid shows no report name in row " << Row;
        ASSERT_NO_FATAL_FAILURE(ChooseRow(Row, Folder[Name].Title));
        EXPECT_TRUE(MainReport->TemplateFileName().isEmpty());
        EXPECT_EQ(Form->DSCombo->currentText(), S("Kestrimund Examples (SQLite)"));
        // The table's report says what its twin in the folder says.
        EXPECT_EQ(Form->Grid->Cells(Form->Grid->ColCount() - 1, Row), Folder[Name].Description);
        EXPECT_EQ(MainReport->PageOptions()->PaperSizeName(), S("A4"));
        int Pages = 0;
        ASSERT_NO_FATAL_FAILURE(PreviewPages(Pages));
        EXPECT_EQ(Pages, Folder[Name].Pages) << Messages().toStdString();
    }
    EXPECT_TRUE(Prompts.Shown().isEmpty()) << Messages().toStdString();

    // The registered databases of the two repositories say what they are, without numbers.
    for (int I = 0; I < Form->ReportRepositoryList->Count(); ++I) {
        const QString Db = Form->ReportRepositoryList->Items(I)->DBConnectionInfoName();
        EXPECT_TRUE(Db.startsWith(S("Kestrimund Examples ("))) << Db.toStdString();
        EXPECT_FALSE(Db.contains(QRegularExpression(S("\\d")))) << Db.toStdString();
    }
}

// The report selected at exit is selected again at the next start, and loaded.
TEST_F(ExampleRepositories, ARestartSelectsTheReportSelectedAtExit)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString Chosen = S("order-lines-by-customer.dtt");
    const int Row = RowOf(Chosen);
    ASSERT_GT(Row, 1) << "the first row is selected at any start";
    QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Form->Grid->CellRect(1, Row).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Grid->Row() == Row && LoadedFile() == Chosen; }, 10000));
    KM_PRESS(Form, "NExit");
    delete Form;
    Form = nullptr;

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return LoadedFile() == Chosen; }, 10000)) << LoadedFile().toStdString();
    EXPECT_EQ(Form->Grid->Cells(1, Form->Grid->Row()), Chosen);
    EXPECT_TRUE(Prompts.Shown().isEmpty()) << Messages().toStdString();
}

} // namespace

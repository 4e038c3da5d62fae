// Running reports from the main window: the version check of a loaded template, column freezing
// of the data grid, the passwords of prepared reports, the chooser of a printer that is not
// installed, and the command-line printer values on the test CUPS queues (jobs read back with
// ipptool and lpstat).
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../preview/PreviewTestSupport.h"
#include "AppTestSupport.h"
#include "GetFile.h"
#include "KMButton.h"
#include "KMCtrl_Edit.h"
#include "KMDBGrid.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "Password.h"
#include "Prompt.h"
#include "TCustomComboBox.h"
#include "Unit1.h"
#include "kmUserPath.h"
#include "kmCombobox.h"
#include "kmCupsJobs.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "kmSQLSynEdit.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "repview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

using namespace apptest;

// The printer list is read anew before and after each test.
class RunReports : public TPreviewFixture {
protected:
    void SetUp() override
    {
        TPreviewFixture::SetUp();
        Printer().Refresh();
    }
    void TearDown() override
    {
        CmdPrint = false;
        CmdLineRun = false;
        TPreviewFixture::TearDown();
        Printer().Refresh();
    }
    // The main window with a report file of a folder selected.
    void Open(const QString& File)
    {
        if (!Form)
            OpenWindow();
        Form->SetDirectory(QFileInfo(File).absolutePath());
        EXPECT_TRUE(Form->SearchFile(QFileInfo(File).fileName())) << File.toStdString();
    }
};

// Counts the password dialogs that show and cancels each: a question where none is expected
// never waits for a person.
class TPasswordWatch {
public:
    TPasswordWatch()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* D = qobject_cast<TPassFrm*>(W); D && D->isVisible()) {
                    ++Count;
                    D->reject();
                }
        });
        FTimer.start();
    }
    int Count = 0;

private:
    // The password dialog may show while the watch runs: it answers it itself.
    TExpectDialog<TPassFrm> FExpected;
    QTimer FTimer;
};

// A copy of an example template with parts of its text replaced, in Folder.
QString EditedTemplate(const QString& Folder, const char* Example, const QString& Name,
                       const QList<QPair<QString, QString>>& Changes)
{
    QString Text = QString::fromUtf8(FileBytes(ExampleReport(Example)));
    for (const auto& Change : Changes) {
        EXPECT_TRUE(Text.contains(Change.first)) << Change.first.toStdString();
        Text.replace(Change.first, Change.second);
    }
    const QString File = Folder + u'/' + Name;
    QFile F(File);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Text.toUtf8());
    return File;
}

// A document title no other job of the shared test server has.
QString UniqueTitle()
{
    static int N = 0;
    return QStringLiteral("kmrun-%1-%2").arg(QCoreApplication::applicationPid()).arg(++N);
}

// The template text that names a title (and the printer and copies when given).
QPair<QString, QString> TitleAndPrinter(const QString& Title, const QString& PrinterName = QString(), int Copies = 0)
{
    QString To = QStringLiteral("DocumentTitle = '%1'").arg(Title);
    if (!PrinterName.isEmpty())
        To += QStringLiteral("\n    SelectPrinter = True\n    PrinterName = '%1'").arg(PrinterName);
    if (Copies > 0)
        To += QStringLiteral("\n    PrinterCopies = %1").arg(Copies);
    return {QStringLiteral("DocumentTitle = 'Customers'"), To};
}

// The jobs of a queue after Before whose name is Title (other tests share the server).
QList<int> JobsTitled(const QString& Queue, int Before, const QString& Title)
{
    QList<int> Jobs;
    for (int Job = Before + 1; Job <= kmtest::LastCupsJobId(Queue); ++Job)
        if (kmtest::CupsJobAttributes(Queue, Job).value(QStringLiteral("job-name")) == Title)
            Jobs << Job;
    return Jobs;
}

// A folder with the example database and a "reports" folder beside it, as the examples are laid
// out: a template copied into "reports" finds its database.
QString ExampleLayout(const QTemporaryDir& Work)
{
    QFile::copy(ExampleDb(), Work.filePath(QStringLiteral("kestrimund.sqlite")));
    QDir().mkpath(Work.filePath(QStringLiteral("reports")));
    return Work.filePath(QStringLiteral("reports"));
}

// A prepared report of the customer list with a password, in Folder.
QString PreparedReport(const QString& Folder, const QString& Name, const QString& Password,
                       const QString& Title = QStringLiteral("Customers"))
{
    TKMReport R;
    R.LoadFromFile(ExampleReport("customer-list.dtt"));
    R.ReportOptions()->SetDocumentTitle(Title);
    QString Error;
    EXPECT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
    R.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f,
                  float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
    EXPECT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    R.SetStaticPassword(Password);
    const QString File = Folder + u'/' + Name;
    R.SaveStaticReport(File);
    R.UnloadPreview();
    // The file opens as a prepared report of the same pages.
    TKMReport Check;
    try {
        Check.OpenStaticReport(File);
    } catch (const std::exception& E) {
        ADD_FAILURE() << E.what();
    }
    EXPECT_EQ(Check.PageCount(), R.PageCount());
    return File;
}

#define KM_REQUIRE_QUEUE(var, envName)                                                       \
    const QString var = qEnvironmentVariable(envName);                                       \
    KM_REQUIRE(!var.isEmpty(), "no test printer queue (" envName " is not set)");            \
    KM_REQUIRE_PROGRAM("lpstat");                                                            \
    KM_REQUIRE_PROGRAM("ipptool")

} // namespace

// The version a template was saved with, one row each: refused versions stop the load with
// text 156 and empty the editors; a newer engine's report loads after the text 112 warning.
TEST_F(RunReports, LoadVersionCheck)
{
    QTemporaryDir Work;
    Open(ExampleReport("customer-list.dtt"));
    struct TCase {
        const char* Version;
        bool Loads;
        qint32 TextId;   // the message shown, 0 for none
    };
    const TCase Cases[] = {
        {"1.4.0.0", true, 0},    {"4.0.2.0", true, 0},    {"1.3.9.0", false, 156}, {"1.4.0.1", false, 156},
        {"0.9.0.0", false, 156}, {"91.0.0.0", false, 156}, {"5.0.0.0", true, 112},
    };
    ASSERT_NE(GetLangStr(156), GetLangStr(112));
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Version);
        const QString File = EditedTemplate(Work.path(), "customer-list.dtt", QStringLiteral("v.dtt"),
                                            {{QStringLiteral("EngineVersion = '4.0.2.0'"),
                                              QStringLiteral("EngineVersion = '%1'").arg(QLatin1String(C.Version))}});
        for (TSQLEdit* M : {Form->DescrMemo, Form->DSMemo, Form->ReportMemo})
            M->SetText(QStringLiteral("before"));
        Form->Pages->setEnabled(true);
        const qsizetype Shown = Prompts->Shown().size();
        try {
            MainReport->LoadFromFile(File);
        } catch (const std::exception&) {
        }
        ASSERT_EQ(Prompts->Shown().size(), Shown + (C.TextId ? 1 : 0));
        if (C.TextId) {
            EXPECT_EQ(Prompts->Shown().last().Message, GetLangStr(C.TextId));
            EXPECT_EQ(Prompts->Shown().last().Icon, C.Loads ? MB_ICONWARNING : MB_ICONERROR);
        }
        // A refused version is not read: the engine records the veto.
        EXPECT_EQ(MainReport->LastLoadingErrros().join(u'\n').contains(QLatin1String("Abort: Report version is unknown")),
                  !C.Loads);
        EXPECT_EQ(Form->Pages->isEnabled(), C.Loads);
        for (TSQLEdit* M : {Form->DescrMemo, Form->DSMemo, Form->ReportMemo}) {
            EXPECT_EQ(M->text().isEmpty(), !C.Loads);
            if (!C.Loads) {
                EXPECT_FALSE(M->isModified());
            }
        }
        if (!C.Loads) {
            EXPECT_TRUE(Form->ParamEdit->text().isEmpty());
            EXPECT_TRUE(Form->DSCombo->currentText().isEmpty());
        }
    }
}

// Freezing columns of the data grid, one row each: the selected column, the columns already
// frozen, hidden columns and widths; freezing on one of the last two visible columns, or past
// the room of the grid, unfreezes all.
TEST_F(RunReports, FixColumnsOfTheDataGrid)
{
    // The invoice lines: many columns. The report is chosen in the grid, as a user does.
    Open(ExampleReport("invoices.dtt"));
    const int Row = int(Form->RepositoryFiles().indexOf(Form->SelectedReportFile())) + 1;
    ASSERT_GT(Row, 0);
    Form->Grid->SetRow(Row);
    Form->GridRowSelected(Row);
    Form->DesignTabs->setCurrentIndex(1);
    ASSERT_TRUE(Form->SelectedReportFile().endsWith(QLatin1String("invoices.dtt")));
    Form->MemoPages->setCurrentWidget(Form->TabData);
    ASSERT_TRUE(Form->OpenDS());
    ASSERT_TRUE(Form->FixBtn->isEnabled());
    TKMDBGrid* G = Form->DBGrid;
    G->resize(700, 300);
    QCoreApplication::processEvents();
    const int N = G->Columns().Count();
    ASSERT_GE(N, 6) << (N > 0 ? G->Columns()[0]->FieldName().toStdString() : std::string()) << " "
                    << (Form->DS() ? Form->DS()->FieldCount() : -1) << " "
                    << MainReport->DataOptions()->DatasetText().left(80).toStdString() << " "
                    << Form->SelectedReportFile().toStdString();
    const int Client = G->viewport()->width();
    struct TCase {
        const char* What;
        int Selected;
        int FixedBefore;
        int Hidden;   // a column hidden before, -1 none
        int Width;    // each column's width; 0: a tenth of the client width
        int FixedAfter;   // -1: the selected column + 1
    };
    const TCase Cases[] = {
        {"first column", 0, 0, -1, 0, 1},
        {"third column", 2, 0, -1, 0, 3},
        {"right of the frozen ones", 3, 3, -1, 0, 4},
        {"further right of the frozen ones", 5, 2, -1, 0, 6},
        {"one of the last two visible", N - 2, 0, -1, 0, 0},
        {"the last visible", N - 1, 2, -1, 0, 0},
        {"the third last with one hidden before", N - 3, 0, 1, 0, 0},
        {"wider than the grid", 1, 0, -1, Client / 2, 0},
        {"just fits", 1, 0, -1, (Client - 20 - 11) / 2 - 1, 2},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        for (int I = 0; I < N; ++I) {
            G->Columns()[I]->SetVisible(I != C.Hidden);
            G->Columns()[I]->SetWidth(C.Width ? C.Width : Client / 10);
        }
        G->SetFixedColumns(0);
        G->SetFixedColumns(C.FixedBefore);
        ASSERT_EQ(G->FixedColumns(), C.FixedBefore);
        G->SetSelectedIndex(C.Selected);
        ASSERT_EQ(G->SelectedIndex(), C.Selected);
        const int DataRow = G->Row();
        QTest::mouseClick(Form->FixBtn, Qt::LeftButton);
        EXPECT_EQ(G->FixedColumns(), C.FixedAfter);
        EXPECT_EQ(G->Row(), DataRow);
    }
    for (int I = 0; I < N; ++I)
        G->Columns()[I]->SetVisible(true);
}

// A prepared report's password is asked once per password in a run: the same report again and
// a second report with the same password open without a question; another password is asked,
// and its Cancel shows no preview and prints nothing.
TEST_F(RunReports, PreparedReportPasswordAskedOncePerRun)
{
    QTemporaryDir Work;
    const QString A = PreparedReport(Work.path(), QStringLiteral("a.stt"), QStringLiteral("Alpha-1"));
    const QString B = PreparedReport(Work.path(), QStringLiteral("b.stt"), QStringLiteral("Alpha-1"));
    const QString Title = UniqueTitle();
    const QString C = PreparedReport(Work.path(), QStringLiteral("c.stt"), QStringLiteral("Other-2"), Title);
    Open(A);
    ASSERT_TRUE(MainReport->Static());
    ASSERT_TRUE(MainReport->HasStaticPassword());

    // A wrong password keeps the dialog open; the right one (letter case counts) opens the report.
    bool Asked = false;
    WhenShown<TPassFrm>([&Asked](TPassFrm* D) {
        Asked = true;
        EXPECT_FALSE(D->Edit2->isVisible());
        D->Edit1->setText(QStringLiteral("alpha-1"));
        QTest::mouseClick(D->NextBtn, Qt::LeftButton);
        EXPECT_TRUE(D->isVisible());
        D->Edit1->setText(QStringLiteral("Alpha-1"));
        QTest::mouseClick(D->NextBtn, Qt::LeftButton);
    });
    KM_PRESS(Form, "NPreview");
    EXPECT_TRUE(Asked);
    ASSERT_NE(PreviewFrm, nullptr);
    EXPECT_EQ(Form->Pages->currentIndex(), 1);
    EXPECT_GT(MainReport->PageCount(), 0);
    EXPECT_EQ(Form->StaticPasswordList(), QStringList{QStringLiteral("Alpha-1")});

    {
        TPasswordWatch Watch;
        Form->RunPreview(retNone, QString());
        EXPECT_NE(PreviewFrm, nullptr);
        Open(B);
        Form->RunPreview(retNone, QString());
        EXPECT_NE(PreviewFrm, nullptr);
        EXPECT_EQ(Watch.Count, 0);
    }
    EXPECT_EQ(Form->StaticPasswordList().size(), 1);

    // Cancel: no preview, the print request is dropped, no job.
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    const int JobsBefore = Queue.isEmpty() ? 0 : kmtest::LastCupsJobId(Queue);
    Open(C);
    CmdPrint = true;
    {
        TPasswordWatch Watch;
        Form->RunPreview(retNone, QString());
        EXPECT_EQ(Watch.Count, 1);
    }
    EXPECT_EQ(PreviewFrm, nullptr);
    EXPECT_FALSE(CmdPrint);
    EXPECT_FALSE(MainReport->InPreview());
    EXPECT_FALSE(Form->FindStaticPassword(QString(), QStringLiteral("Other-2")));
    if (!Queue.isEmpty()) {
        EXPECT_TRUE(JobsTitled(Queue, JobsBefore, Title).isEmpty());
    }
}

// A report naming a printer that is not installed: the chooser lists the installed queues under
// the missing name; choosing the PDF queue prints there (asked once for the whole run), Cancel
// adds no job.
TEST_F(RunReports, ChooserOfAPrinterThatIsNotInstalled)
{
    KM_REQUIRE_QUEUE(Pdf, "KM_TEST_PRINTER");
    QTemporaryDir Work;
    const QString Title = UniqueTitle();
    const QString Report = EditedTemplate(ExampleLayout(Work), "customer-list.dtt", QStringLiteral("missing-printer.dtt"),
                                          {TitleAndPrinter(Title, QStringLiteral("KM_NO_SUCH_QUEUE"))});
    for (bool Choose : {true, false}) {
        SCOPED_TRACE(Choose ? "chosen" : "cancelled");
        Open(Report);
        ASSERT_TRUE(MainReport->ReportOptions()->SelectPrinter());
        const int Before = kmtest::LastCupsJobId(Pdf);
        int Shown = 0;
        WhenShown<TFileFrm>([&](TFileFrm* D) {
            ++Shown;
            EXPECT_EQ(D->Label1->text(), GetLangStr(59).replace(QStringLiteral("%s"), QStringLiteral("KM_NO_SUCH_QUEUE")) +
                                             u' ' + GetLangStr(60));
            EXPECT_TRUE(D->IsListStyle());
            EXPECT_EQ(D->FileEdit->count(), Printer().Printers().size());
            if (!Choose) {
                QTest::mouseClick(D->CancelBtn, Qt::LeftButton);
                return;
            }
            D->FileEdit->setCurrentIndex(D->FileEdit->findText(Pdf));
            QTest::mouseClick(D->OkBtn, Qt::LeftButton);
        });
        CmdLineRun = true;
        CmdPrint = true;
        Form->RunPreview(retNone, QString());
        EXPECT_EQ(Shown, 1);
        EXPECT_FALSE(CmdPrint);
        // The job is queued before the run returns; CUPS lists it once it has taken it.
        QList<int> Jobs = JobsTitled(Pdf, Before, Title);
        if (Choose)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !(Jobs = JobsTitled(Pdf, Before, Title)).isEmpty(); }, 10000));
        if (!Choose) {
            EXPECT_TRUE(Jobs.isEmpty());
            continue;
        }
        ASSERT_EQ(Jobs.size(), 1);
        const int Job = Jobs.first();
        EXPECT_EQ(kmtest::WaitCupsJobEnd(Pdf, Job), QStringLiteral("completed"));
        EXPECT_EQ(kmtest::QpdfPageCount(kmtest::CupsJobFile(Job)), MainReport->PageCount());
        ASSERT_NE(PreviewFrm, nullptr);
        EXPECT_TRUE(PreviewFrm->NPrintQuick->text().endsWith(QStringLiteral(" (") + Pdf + u')'));
    }
}

// The command line's duplex mode, paper source and copies reach the job on the queue the report
// names; without them the report's own copies apply. Unattended runs that cannot print (an
// unknown printer, a data set that does not open, a prepared report without its password) end
// with status 1, the message on stderr, and no job.
TEST_F(RunReports, CommandLinePrinterValuesAndFailures)
{
    KM_REQUIRE_QUEUE(Trays, "KM_TEST_PRINTER_TRAYS");
    KM_REQUIRE_QUEUE(Pdf, "KM_TEST_PRINTER");
    QTemporaryDir Work;
    const QString Title = UniqueTitle();
    const QString Report = EditedTemplate(ExampleLayout(Work), "customer-list.dtt", QStringLiteral("trays.dtt"),
                                          {TitleAndPrinter(Title, Trays, 2)});
    Printer().SetPrinter(Trays, nullptr);
    TPrinterChoices Bins;
    GetPrinterBinList(Bins, Printer().PrinterIndex());
    ASSERT_GE(Bins.size(), 2);
    const QString Bin = Bins.last().Name;
    TConfigDir Config;
    struct TCase {
        const char* What;
        QStringList Args;
        const char* Copies;
        const char* Sides;
        QString Slot;   // empty: not the chosen bin
    };
    const TCase Cases[] = {
        {"command-line values",
         {QStringLiteral("/duplexmode=vert"), QStringLiteral("/papersource=") + Bin, QStringLiteral("/printercopies=3")},
         "3",
         "two-sided-long-edge",
         Bin},
        {"the report's own", {}, "2", "", QString()},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const int Before = kmtest::LastCupsJobId(Trays);
        QStringList Args = {QStringLiteral("/print"), QStringLiteral("/closewhendone")};
        Args << C.Args << Report;
        const TRun Run = RunProgram(Config, Args);
        ASSERT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
        const QList<int> Jobs = JobsTitled(Trays, Before, Title);
        ASSERT_EQ(Jobs.size(), 1);
        const int Job = Jobs.first();
        kmtest::WaitCupsJobEnd(Trays, Job);
        const QMap<QString, QString> A = kmtest::CupsJobAttributes(Trays, Job);
        EXPECT_EQ(A.value(QStringLiteral("copies"), QStringLiteral("1")), QLatin1String(C.Copies));
        const QString Sides = A.value(QStringLiteral("sides"));
        if (*C.Sides) {
            EXPECT_EQ(Sides, QLatin1String(C.Sides));
        } else {
            EXPECT_TRUE(Sides.isEmpty() || Sides == u"one-sided") << Sides.toStdString();
        }
        if (!C.Slot.isEmpty()) {
            EXPECT_EQ(A.value(QStringLiteral("InputSlot")), C.Slot);
        } else {
            EXPECT_NE(A.value(QStringLiteral("InputSlot")), Bin);
        }
    }

    // Unattended runs that cannot print.
    // A template whose database file is missing (opened read-only, so nothing is created).
    QDir().mkpath(Work.filePath(QStringLiteral("alone/reports")));
    const QString NoData = Work.filePath(QStringLiteral("alone/reports/no-data.dtt"));
    ASSERT_TRUE(QFile::copy(ExampleReport("customer-list.dtt"), NoData));
    const QString LockedTitle = UniqueTitle();
    const QString Locked = PreparedReport(Work.path(), QStringLiteral("locked.stt"), QStringLiteral("Key-7"), LockedTitle);
    struct TBad {
        const char* What;
        QStringList Args;
        QString Message;   // empty: any message
    };
    const TBad Bad[] = {
        {"unknown printer", {QStringLiteral("/printername=KM_NO_SUCH_QUEUE"), Report},
         GetLangStr(46203).replace(QStringLiteral("%s"), QStringLiteral("KM_NO_SUCH_QUEUE"))},
        {"data set does not open", {QStringLiteral("/printername=") + Pdf, NoData}, QString()},
        {"prepared report without its password", {QStringLiteral("/printername=") + Pdf, Locked}, GetLangStr(46209)},
    };
    const int PdfBefore = kmtest::LastCupsJobId(Pdf);
    const int TraysBefore = kmtest::LastCupsJobId(Trays);
    for (const TBad& C : Bad) {
        SCOPED_TRACE(C.What);
        QStringList Args = {QStringLiteral("/print"), QStringLiteral("/closewhendone")};
        Args << C.Args;
        const TRun Run = RunProgram(Config, Args, 60000);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Err.toStdString();
        EXPECT_FALSE(Run.Err.trimmed().isEmpty());
        EXPECT_TRUE(Run.Err.contains(C.Message)) << Run.Err.toStdString();
    }
    EXPECT_TRUE(JobsTitled(Trays, TraysBefore, Title).isEmpty());
    EXPECT_TRUE(JobsTitled(Pdf, PdfBefore, LockedTitle).isEmpty());
    EXPECT_TRUE(JobsTitled(Pdf, PdfBefore, QStringLiteral("Customers")).isEmpty());
    // The password given on the command line opens it.
    const TRun Run = RunProgram(Config, {QStringLiteral("/print"), QStringLiteral("/closewhendone"),
                                         QStringLiteral("/printername=") + Pdf, QStringLiteral("/staticpassword=Key-7"), Locked});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_EQ(JobsTitled(Pdf, PdfBefore, LockedTitle).size(), 1);
}

// "Printer setup..." opens the page set-up over the current queue: Cancel keeps its settings, OK
// makes the chosen orientation the queue's for the next runs; the menu item is enabled.
TEST_F(RunReports, PrinterSetupOverTheCurrentQueue)
{
    KM_REQUIRE_QUEUE(Pdf, "KM_TEST_PRINTER");
    Open(ExampleReport("customer-list.dtt"));
    ASSERT_TRUE(Form->NPrinter->isEnabled());
    Printer().SetPrinter(Pdf, nullptr);
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    for (bool Accept : {false, true}) {
        SCOPED_TRACE(Accept);
        Printer().GetPrinter(Device, Mode);
        ASSERT_TRUE(Mode);
        Mode->dmOrientation = DMORIENT_PORTRAIT;
        bool Shown = false;
        WhenShown<QPageSetupDialog>([&](QPageSetupDialog* D) {
            Shown = true;
            EXPECT_EQ(D->printer()->printerName(), Pdf);
            auto* Landscape = D->findChild<QRadioButton*>(QStringLiteral("landscape"));
            ASSERT_NE(Landscape, nullptr);
            Landscape->click();
            Accept ? D->accept() : D->reject();
        });
        KM_PRESS(Form, "NPrinter");
        EXPECT_TRUE(Shown);
        Printer().GetPrinter(Device, Mode);
        EXPECT_EQ(Device, Pdf);
        EXPECT_EQ(Mode->dmOrientation, Accept ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    }
}

// The command states follow the main report: a change enables Save and disables Rename; saving
// the report (no longer modified) turns them back.
TEST_F(RunReports, CommandStatesFollowTheReport)
{
    QTemporaryDir Work;
    const QString File = EditedTemplate(ExampleLayout(Work), "customer-list.dtt", QStringLiteral("states.dtt"), {});
    Open(File);
    MainReport->SetModified(false);
    MainReport->ReportOptions()->SetAuthor(QStringLiteral("Someone else"));
    ASSERT_TRUE(MainReport->Modified());
    EXPECT_TRUE(Form->SaveRepBtn->isEnabled());
    EXPECT_TRUE(Form->NSave->isEnabled());
    EXPECT_FALSE(Form->NRename->isEnabled());
    EXPECT_FALSE(Form->NDuplicate->isEnabled());
    MainReport->SetModified(false);
    MainReport->OnChange(MainReport);
    EXPECT_FALSE(Form->SaveRepBtn->isEnabled());
    EXPECT_FALSE(Form->NSave->isEnabled());
    EXPECT_TRUE(Form->NRename->isEnabled());
}

// Templates, prepared reports and workspaces from someone else: a data set or listing query that
// would write is refused with its kind named before it reaches the server (and a function that
// writes behind a query meets a read-only session), a damaged report never reaches a printer in
// an unattended run. Each case is checked where the user meets it: the preview and the data set
// tab's Open in the window, the unattended print as a process on the CUPS queue, and the start-up
// with a received workspace; the victim table is read back with the server's own client.
#include "AppTestSupport.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Routines.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmDBTestHelpers.h"
#include "kmCupsJobs.h"
#include "kmReportRepository.h"
#include "kmUserPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

using apptest::RunProgram;
using apptest::TConfigDir;
using apptest::TRun;
using kmdbtest::Backend;

QString S(const char* T) { return QString::fromUtf8(T); }
QString Queue() { return qEnvironmentVariable("KM_TEST_PRINTER"); }

// The connection of a template or workspace to the backend's test database, password included.
void DescribeTarget(TConnectionAttrs& A, const kmdbtest::Target& T, const QString& Name)
{
    const TDBDrv Drv = T.drv();
    A.Initialize(dbtFireDAC, Drv, Drv == ddSQLite ? dntFile : dntUnknown);
    A.SetParamValue(cprName, Name);
    if (Drv == ddSQLite)
        A.SetParamValue(cprDatabase, T.sqliteFile());
    else
        apptest::SetServerParams(A, T.info());
}

// A template whose data set is Sql on the backend, written to File; a print job of it is named
// after the file.
void WriteTemplate(const QString& File, const kmdbtest::Target& T, const QString& Sql)
{
    TKMReport R(nullptr);
    R.ReportOptions()->SetDocumentTitle(QFileInfo(File).completeBaseName());
    TConnectionAttrs A;
    DescribeTarget(A, T, kmtest::UniqueName(S("received")));
    R.DataOptions()->SetDataSourceType(rdstDB);
    R.DataOptions()->SetConnectionAttrs(&A);
    R.DataOptions()->SetDatasetType(rdstQuery);
    R.DataOptions()->SetDatasetText(Sql);
    R.SaveToFile(File);
}

// Whether the queue got a job of that title since the job id Before (the program has ended, so
// a job it sent is there already).
bool JobQueued(int Before, const QString& Title) { return kmtest::NewCupsJobNamed(Queue(), Before, Title, 0) != 0; }

class ReceivedReport : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        T = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(T->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured (" +
                                        T->envName().toStdString() + ")");
        Victim = kmtest::UniqueName(S("victim"));
        T->exec(QStringLiteral("create table %1 (id integer)").arg(Victim));
        T->exec(QStringLiteral("insert into %1 values (1), (2), (3)").arg(Victim));
        Created = true;
    }
    void TearDown() override
    {
        if (Form) {
            MainReport->SetModified(false);
            delete Form;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (Created)
            T->dropStale(Victim);
        SetProgramFolder(QString());
    }
    // The victim's rows as the server's own client counts and sums them.
    QString VictimRows() const { return T->cli(QStringLiteral("select count(*), sum(id) from %1").arg(Victim)).trimmed(); }
    TForm1* OpenWindow()
    {
        Form = new TForm1();
        Form->resize(1000, 700);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        EXPECT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
        return Form;
    }

    TConfigDir Config;
    kmtest::ScratchDir Dir;
    std::unique_ptr<kmdbtest::Target> T;
    QString Victim;
    bool Created = false;
    TForm1* Form = nullptr;
};

struct THostile {
    const char* Sql;   // %1: the victim table, %2: a file beside the templates
    const char* Kind;  // how the refusal names it
};

// Each statement that writes, as a template's data set: the preview and the data set tab refuse
// it with its kind named, the unattended print ends with status 1, that message on stderr and no
// job; the victim keeps its rows. A template that reads still prints.
TEST_P(ReceivedReport, WritingDataSetsAreRefusedEverywhere)
{
    KM_REQUIRE(!Queue().isEmpty() && !qEnvironmentVariable("CUPS_SERVER").isEmpty(),
               "KM_TEST_PRINTER and CUPS_SERVER name the test CUPS queue");
    QList<THostile> Cases = {
        {"delete from %1", "DELETE"},
        {"update %1 set id = id + 10", "UPDATE"},
        {"insert into %1 values (4)", "INSERT"},
        {"drop table %1", "DROP"},
        {"delete from %1 returning *", "DELETE ... RETURNING"},
    };
    switch (GetParam()) {
    case Backend::PostgreSQL:
        Cases << THostile{"with d as (delete from %1 returning *) select * from d", "WITH ... DELETE"};
        break;
    case Backend::SQLite:
        Cases << THostile{"with x as (select 1) delete from %1", "WITH ... DELETE"}
              << THostile{"attach database '%2' as other", "ATTACH"};
        break;
    default: break;
    }
    const QString Before = VictimRows();
    ASSERT_EQ(Before, S("3|6"));
    const QString Attached = Dir.file(S("attached.sqlite"));
    const QString Text30 = S("The data set could not be opened.");
    int Case = 0;
    for (const THostile& C : Cases) {
        const QString Sql = QString::fromUtf8(C.Sql).arg(Victim, Attached);
        SCOPED_TRACE(Sql.toStdString());
        const QString Message =
            QStringLiteral("The data set is not a query: its statement (%1) would change the database, so it was not run.")
                .arg(QLatin1String(C.Kind));
        const QString Title = kmtest::UniqueName(QStringLiteral("hostile%1_").arg(++Case));
        const QString File = Dir.file(Title + S(".dtt"));
        WriteTemplate(File, *T, Sql);

        const int JobsBefore = kmtest::LastCupsJobId(Queue());
        const TRun Run = RunProgram(Config, {S("/print"), S("/printername=") + Queue(), S("/closewhendone"), File}, 60000);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Err.toStdString();
        EXPECT_TRUE(Run.Err.contains(Message)) << Run.Err.toStdString();
        EXPECT_FALSE(JobQueued(JobsBefore, Title));

        // In the window: the preview, then the data set tab's Open.
        OpenWindow();
        Form->SetDirectory(Dir.path());
        TPromptScript Prompts;
        ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName()));
        KM_PRESS(Form, "NPreview");
        Form->DesignTabs->setCurrentIndex(1);
        KM_PRESS(Form, "OpenDSBtn");
        EXPECT_FALSE(Form->DataSetActive());
        ASSERT_GE(Prompts.Shown().size(), 2);
        for (const TPromptScript::TShown& P : Prompts.Shown()) {
            EXPECT_EQ(P.Icon, MB_ICONERROR);
            EXPECT_EQ(P.Message, Text30 + S("\n\n") + Message);
        }
        delete Form;
        Form = nullptr;

        EXPECT_EQ(VictimRows(), Before);
        EXPECT_FALSE(QFileInfo::exists(Attached));
    }

    // A template that reads prints its job.
    const QString Title = kmtest::UniqueName(S("reads"));
    const QString File = Dir.file(Title + S(".dtt"));
    WriteTemplate(File, *T, QStringLiteral("select id from %1 order by id").arg(Victim));
    const int JobsBefore = kmtest::LastCupsJobId(Queue());
    const TRun Run = RunProgram(Config, {S("/print"), S("/printername=") + Queue(), S("/closewhendone"), File}, 60000);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_NE(kmtest::NewCupsJobNamed(Queue(), JobsBefore, Title), 0) << Run.Err.toStdString();
    EXPECT_EQ(VictimRows(), Before);
}

// Texts that hide a second statement or reach the server's files or programs behind the reading
// check's back, as the servers read them: %1 is the victim table, %2 a file the server would
// write (or a program would make) on its own machine, which is this one.
QStringList HiddenWrites(Backend B)
{
    switch (B) {
    case Backend::PostgreSQL:
        return {S("SELECT id, E'\\'' AS q FROM %1; COMMIT; DELETE FROM %1; --'"),
                S("SELECT $$'$$ AS a, id FROM %1; COMMIT; DELETE FROM %1; SELECT '1'"),
                S("SELECT id, E'\\'' FROM %1; COPY (SELECT 1) TO PROGRAM 'touch %2'; --'"),
                S("SELECT lo_export(lo_from_bytea(0, 'x'::bytea), '%2') AS o FROM %1"),
                S("SELECT pg_read_file('/etc/hostname') AS h FROM %1")};
    case Backend::MariaDB:
        return {S("SELECT id FROM %1 WHERE 1 --1 ; COMMIT; DELETE FROM %1"),
                S("SELECT id FROM %1 /*! INTO OUTFILE '%2' */"),
                S("SELECT id AS `a\n` INTO OUTFILE '%2' -- `\nFROM %1"),
                S("SELECT LOAD_FILE('/etc/hostname') AS h, id FROM %1")};
    case Backend::SQLite:
        return {S("SELECT id FROM %1; DELETE FROM %1"), S("SELECT id FROM %1 WHERE '%2' <> ''; DROP TABLE %1")};
    default: return {};
    }
}

// Each hidden write as a received template's data set: the unattended print ends with status 1,
// the refusal on stderr and no job, the preview refuses it with the same words; the victim keeps
// its rows and no file appears (no program ran on the server).
TEST_P(ReceivedReport, HiddenStatementsAndServerFilesAreRefusedWhenPrintedAndPreviewed)
{
    KM_REQUIRE(!Queue().isEmpty() && !qEnvironmentVariable("CUPS_SERVER").isEmpty(),
               "KM_TEST_PRINTER and CUPS_SERVER name the test CUPS queue");
    const QString Before = VictimRows();
    ASSERT_EQ(Before, S("3|6"));
    const QString Refused = S("so it was not run.");
    int Case = 0;
    for (const QString& Text : HiddenWrites(GetParam())) {
        const QString Made = S("/tmp/") + kmtest::UniqueName(S("km_hidden"));
        const QString Sql = QString(Text).arg(Victim, Made);
        SCOPED_TRACE(Sql.toStdString());
        const QString Title = kmtest::UniqueName(QStringLiteral("hidden%1_").arg(++Case));
        const QString File = Dir.file(Title + S(".dtt"));
        WriteTemplate(File, *T, Sql);

        const int JobsBefore = kmtest::LastCupsJobId(Queue());
        const TRun Run = RunProgram(Config, {S("/print"), S("/printername=") + Queue(), S("/closewhendone"), File}, 60000);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Err.toStdString();
        EXPECT_TRUE(Run.Err.contains(Refused)) << Run.Err.toStdString();
        EXPECT_FALSE(JobQueued(JobsBefore, Title));

        OpenWindow();
        Form->SetDirectory(Dir.path());
        TPromptScript Prompts;
        ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName()));
        KM_PRESS(Form, "NPreview");
        ASSERT_GE(Prompts.Shown().size(), 1);
        EXPECT_EQ(Prompts.Shown()[0].Icon, MB_ICONERROR);
        EXPECT_TRUE(Prompts.Shown()[0].Message.contains(Refused)) << Prompts.Shown()[0].Message.toStdString();
        delete Form;
        Form = nullptr;

        EXPECT_EQ(VictimRows(), Before);
        EXPECT_FALSE(QFileInfo::exists(Made));
    }
}

// A function that writes, called by a statement that reads: the statement runs read-only, so
// the server refuses the write.
TEST_P(ReceivedReport, AWritingFunctionMeetsAReadOnlySession)
{
    if (GetParam() == Backend::SQLite)
        GTEST_SKIP() << "SQLite has no functions written in SQL";
    const QString Wipe = kmtest::UniqueName(S("wipe"));
    if (GetParam() == Backend::PostgreSQL)
        T->exec(QStringLiteral("create function %1() returns integer language sql as "
                               "'delete from %2; select 1'")
                    .arg(Wipe, Victim));
    else
        T->exec(QStringLiteral("create function %1() returns integer modifies sql data "
                               "begin delete from %2; return 1; end")
                    .arg(Wipe, Victim));
    const struct TDrop {
        kmdbtest::Target& T;
        QString Name;
        ~TDrop() { T.exec(QStringLiteral("drop function %1").arg(Name)); }
    } Drop{*T, Wipe};
    const QString File = Dir.file(kmtest::UniqueName(S("wipe")) + S(".dtt"));
    WriteTemplate(File, *T, QStringLiteral("select %1() as w").arg(Wipe));
    OpenWindow();
    Form->SetDirectory(Dir.path());
    TPromptScript Prompts;
    ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName()));
    Form->DesignTabs->setCurrentIndex(1);
    KM_PRESS(Form, "OpenDSBtn");
    EXPECT_FALSE(Form->DataSetActive());
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_TRUE(Prompts.Shown()[0].Message.contains(S("read-only"), Qt::CaseInsensitive) ||
                Prompts.Shown()[0].Message.contains(S("READ ONLY"), Qt::CaseInsensitive))
        << Prompts.Shown()[0].Message.toStdString();
    EXPECT_EQ(VictimRows(), S("3|6"));
}

// A received workspace whose last repository is a table repository with a listing query that
// writes, openly or hidden: the program starts, names the statement and leaves the table (and
// the server's files) as they were.
TEST_P(ReceivedReport, AWorkspaceListingQueryThatWritesIsRefusedAtStartUp)
{
    QStringList Texts = {S("delete from %1")};
    Texts << HiddenWrites(GetParam());
    for (const QString& Text : Texts) {
        const QString Made = S("/tmp/") + kmtest::UniqueName(S("km_listing"));
        const QString Sql = QString(Text).arg(Victim, Made);
        SCOPED_TRACE(Sql.toStdString());
        {
            TDBConnectionInfoList Databases;
            TkmReportRepositoryList Repositories;
            Repositories.SetConnectionInfoList(&Databases);
            TConnectionAttrs A;
            DescribeTarget(A, *T, S("received db"));
            Databases.Add(&A);
            Repositories.Add(S("received table"), S("received db"), rdstQuery, Sql, S("report"));
            Repositories.SetItemIndex(Repositories.Count() - 1);
            QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
            ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), Dir.path(), Databases, Repositories));
        }
        TPromptScript Prompts;
        OpenWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Prompts.Shown().isEmpty(); }, 10000));
        if (Text == Texts.front())
            EXPECT_EQ(Prompts.Shown()[0].Message,
                      S("The data set is not a query: its statement (DELETE) would change the database, so it was not "
                        "run."));
        else
            EXPECT_TRUE(Prompts.Shown()[0].Message.contains(S("so it was not run.")))
                << Prompts.Shown()[0].Message.toStdString();
        MainReport->SetModified(false);
        delete Form;
        Form = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(VictimRows(), S("3|6"));
        EXPECT_FALSE(QFileInfo::exists(Made));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ReceivedReport,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::SQLite), kmdbtest::ParamName);

// --- Connections that fail unattended -----------------------------------------------------------

// A template whose PostgreSQL database does not exist, or whose server does not listen: the
// unattended print shows no login dialog (nobody would answer it) but ends with status 1 and the
// server's message on stderr, well within the connection's timeout, and sends no job.
TEST(ReceivedUnreachableDatabase, AnUnattendedPrintEndsWithTheServersMessage)
{
    KM_REQUIRE(!Queue().isEmpty() && !qEnvironmentVariable("CUPS_SERVER").isEmpty(),
               "KM_TEST_PRINTER and CUPS_SERVER name the test CUPS queue");
    apptest::EnterBuildProgramInEnglish();
    kmdbtest::Target T(Backend::PostgreSQL);
    KM_REQUIRE(T.configured(), "PostgreSQL not configured (" + T.envName().toStdString() + ")");
    TConfigDir Config;
    kmtest::ScratchDir Dir;
    struct TCase {
        const char* Name;
        QString Database;
        int Port;
        const char* Says;  // a part of the server's (or client library's) message
    };
    const QList<TCase> Cases = {
        {"missing", kmtest::UniqueName(S("km_no_such_db")), T.info().port, "does not exist"},
        {"closed", T.info().database, 1, "Connection refused"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Title = kmtest::UniqueName(S("unreachable"));
        const QString File = Dir.file(Title + S(".dtt"));
        {
            TKMReport R(nullptr);
            R.ReportOptions()->SetDocumentTitle(Title);
            TConnectionAttrs A;
            DescribeTarget(A, T, kmtest::UniqueName(S("unreachable")));
            A.SetParamValue(cprDatabase, C.Database);
            A.SetParamValue(cprPort, QString::number(C.Port));
            R.DataOptions()->SetDataSourceType(rdstDB);
            R.DataOptions()->SetConnectionAttrs(&A);
            R.DataOptions()->SetDatasetType(rdstQuery);
            R.DataOptions()->SetDatasetText(S("select 1 as a"));
            R.SaveToFile(File);
        }
        const int JobsBefore = kmtest::LastCupsJobId(Queue());
        QElapsedTimer Clock;
        Clock.start();
        const TRun Run = RunProgram(Config, {S("/print"), S("/printername=") + Queue(), S("/closewhendone"), File}, 60000);
        EXPECT_LT(Clock.elapsed(), 60000);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Err.toStdString();
        EXPECT_TRUE(Run.Err.contains(QLatin1String(C.Says))) << Run.Err.toStdString();
        EXPECT_FALSE(JobQueued(JobsBefore, Title));
    }
}

// --- Damaged files ------------------------------------------------------------------------------

// A template and a prepared report cut short: an unattended print ends with status 1 and the
// load error on stderr, and no job reaches the queue.
TEST(ReceivedDamagedReport, ACutTemplateOrPreparedReportIsNeverPrintedUnattended)
{
    KM_REQUIRE(!Queue().isEmpty() && !qEnvironmentVariable("CUPS_SERVER").isEmpty(),
               "KM_TEST_PRINTER and CUPS_SERVER name the test CUPS queue");
    apptest::EnterBuildProgramInEnglish();
    TConfigDir Config;
    kmtest::ScratchDir Dir;
    QFile::copy(apptest::ExampleDb(), Dir.file(S("kestrimund.sqlite")));
    // A prepared report of the invoices, written whole.
    const QString Whole = Dir.file(S("whole.stt"));
    {
        TKMReport R;
        R.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
        QString Error;
        ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
        R.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f,
                      float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
        ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
        R.SaveStaticReport(Whole);
    }
    struct TCut {
        QString Source;
        const char* Ext;
        qint64 Keep;
    };
    const QList<TCut> Cases = {
        {apptest::ExampleReport("invoices.dtt"), ".dtt", 6000},
        {Whole, ".stt", QFileInfo(Whole).size() * 2 / 3},
    };
    for (const TCut& C : Cases) {
        const QString Title = kmtest::UniqueName(S("cut"));
        const QString File = Dir.file(Title + QLatin1String(C.Ext));
        {
            QFile In(C.Source), Out(File);
            ASSERT_TRUE(In.open(QIODevice::ReadOnly) && Out.open(QIODevice::WriteOnly));
            Out.write(In.read(C.Keep));
        }
        SCOPED_TRACE(File.toStdString());
        const int JobsBefore = kmtest::LastCupsJobId(Queue());
        const TRun Run = RunProgram(Config, {S("/print"), S("/printername=") + Queue(), S("/closewhendone"), File}, 60000);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Err.toStdString();
        EXPECT_FALSE(Run.Err.trimmed().isEmpty());
        EXPECT_FALSE(JobQueued(JobsBefore, Title));
    }
}

} // namespace

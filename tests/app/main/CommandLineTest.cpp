// The program's unattended command-line print on the CUPS PDF queue of the test servers, checked
// with pdftotext, pdfinfo and qpdf against sqlite3 and the engine's own page count; and the bad
// input of unattended runs, which must end with status 1, the message on stderr, nothing printed
// and the user's files untouched.
#include "AppTestSupport.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Routines.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"
#include "kmSettingsStore.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>

namespace apptest {

QString TConfigDir::WorkspaceFile() const
{
    return FDir.path() + QStringLiteral("/Kexvorant/Kestrimund (64-bit)/") + QString::number(ProgramMajorVersion()) +
           QStringLiteral("/Settings/kstmund.workspace");
}

TRun RunProgram(const TConfigDir& Config, const QStringList& Args, int TimeoutMs, const QString& WorkDir)
{
    QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
    E.insert(QStringLiteral("XDG_CONFIG_HOME"), Config.path());
    E.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    E.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess P;
    P.setProcessEnvironment(E);
    if (!WorkDir.isEmpty())
        P.setWorkingDirectory(WorkDir);
    P.start(ProgramFile(), Args);
    TRun R;
    if (!P.waitForStarted(10000))
        return R;
    if (!P.waitForFinished(TimeoutMs)) {
        P.kill();
        P.waitForFinished();
        R.Err = QStringLiteral("timed out");
        return R;
    }
    R.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    R.Out = QString::fromLocal8Bit(P.readAllStandardOutput());
    R.Err = QString::fromLocal8Bit(P.readAllStandardError());
    return R;
}

} // namespace apptest

namespace {

using namespace apptest;

QString Queue() { return qEnvironmentVariable("KM_TEST_PRINTER"); }

// Writes Bytes to the file Path; its path.
QString WriteBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
    F.write(Bytes);
    return F.fileName();
}

// The completed jobs of the queue, as lpstat lists them.
QStringList CompletedJobs()
{
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), Queue()});
    QStringList Jobs;
    for (const QString& L : QString::fromLocal8Bit(R.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Jobs << L.section(QLatin1Char(' '), 0, 0);
    return Jobs;
}

// The name of a job, as the queue keeps it (the document title the program gave it).
QString JobName(const QString& Job)
{
    ipp_t* Request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray Uri = QStringLiteral("ipp://localhost/jobs/%1").arg(Job.section(QLatin1Char('-'), -1)).toUtf8();
    ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, Uri.constData());
    ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-name");
    QString Name;
    if (ipp_t* Response = cupsDoRequest(CUPS_HTTP_DEFAULT, Request, "/")) {
        if (ipp_attribute_t* A = ippFindAttribute(Response, "job-name", IPP_TAG_NAME))
            Name = QString::fromUtf8(ippGetString(A, 0, nullptr));
        ippDelete(Response);
    }
    return Name;
}

// The folders the PDF queue writes into: "PDF" in the submitting user's home, or the spool
// folder of the user.
QStringList PdfFolders()
{
    QStringList F;
    if (const passwd* Pw = getpwuid(getuid())) {
        F << QString::fromLocal8Bit(Pw->pw_dir) + QStringLiteral("/PDF");
        F << QStringLiteral("/var/spool/cups-pdf/") + QString::fromLocal8Bit(Pw->pw_name);
    }
    F << QDir::homePath() + QStringLiteral("/PDF");
    return F;
}

// Waits for a new completed job of the queue; its id, or 0 when none comes.
// With a Title, only a job of that name counts: other programs print on the same queue.
int WaitForJob(const QStringList& JobsBefore, const QString& Title = QString())
{
    QDeadlineTimer Deadline(120000);
    while (!Deadline.hasExpired()) {
        for (const QString& J : CompletedJobs())
            if (!JobsBefore.contains(J) && (Title.isEmpty() || JobName(J) == Title))
                return J.section(QLatin1Char('-'), -1).toInt();
        QThread::msleep(200);
    }
    return 0;
}

// The PDF file the queue wrote for a job (the PDF queue names it after the job's title and id).
QString QueuePdf(int JobId)
{
    const QString Suffix = QStringLiteral("job_%1.pdf").arg(JobId);
    QDeadlineTimer Deadline(30000);
    while (!Deadline.hasExpired()) {
        for (const QString& Folder : PdfFolders())
            for (const QFileInfo& F : QDir(Folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time))
                if (F.fileName().endsWith(Suffix) && F.size() > 0)
                    return F.absoluteFilePath();
        QThread::msleep(200);
    }
    return QString();
}

// The document the queue received for a job, fetched from the CUPS server (CUPS-Get-Document).
// The PDF queue turns the job through PostScript into its own PDF, in which the embedded
// TrueType fonts of the job become Type 3 fonts whose text pdftotext cannot read back; the texts
// are therefore read from the job's own document.
QString JobDocument(int JobId, const QString& Target)
{
    ipp_t* Request = ippNewRequest(IPP_OP_CUPS_GET_DOCUMENT);
    const QByteArray Uri = QStringLiteral("ipp://localhost/printers/%1").arg(Queue()).toUtf8();
    ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.constData());
    ippAddInteger(Request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", JobId);
    ippAddInteger(Request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "document-number", 1);
    ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    QFile Out(Target);
    QString Result;
    if (Out.open(QIODevice::WriteOnly)) {
        ipp_t* Response = cupsDoIORequest(CUPS_HTTP_DEFAULT, Request, "/", -1, Out.handle());
        Out.close();
        if (Response && ippGetStatusCode(Response) <= IPP_STATUS_OK_CONFLICTING && QFileInfo(Target).size() > 0)
            Result = Target;
        ippDelete(Response);
    } else {
        ippDelete(Request);
    }
    return Result;
}

QString PdfText(const QString& Pdf, int Page)
{
    return QString::fromUtf8(kmtest::RunProcess(QStringLiteral("pdftotext"),
                                                {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(Page),
                                                 QStringLiteral("-l"), QString::number(Page), Pdf, QStringLiteral("-")})
                                 .out);
}

int PdfPages(const QString& Pdf)
{
    const QString Info = QString::fromUtf8(kmtest::RunProcess(QStringLiteral("pdfinfo"), {Pdf}).out);
    const QRegularExpressionMatch M = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Info);
    return M.hasMatch() ? M.captured(1).toInt() : -1;
}

// The engine's page count for a template (formatted in this process with its own connection),
// its query parameters given these values.
int EnginePages(const QString& Template, const QList<QPair<QString, QString>>& Values = {})
{
    TKMReport R;
    R.LoadFromFile(Template);
    TkmParamList* Params = R.DataOptions()->ParamList();
    for (int I = 0; I < Params->Count(); ++I)
        for (const auto& [Name, Value] : Values)
            if (Params->Items(I)->Name().compare(Name, Qt::CaseInsensitive) == 0) {
                Params->Items(I)->SetDataType(ftString);
                Params->Items(I)->SetValue(Value);
                Params->Items(I)->SetValuePrompt(false);
            }
    QString Error;
    if (!R.DataOptions()->OpenDataset(Error))
        return -1;
    R.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f,
                  float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
    if (!R.FormatPages(100, nullptr, nullptr, nullptr, nullptr))
        return -1;
    return R.PageCount();
}

#define KM_REQUIRE_QUEUE()                                                                       \
    KM_REQUIRE(!Queue().isEmpty() && !qEnvironmentVariable("CUPS_SERVER").isEmpty(),             \
               "KM_TEST_PRINTER and CUPS_SERVER name the test CUPS queue");                     \
    KM_REQUIRE_PROGRAM("pdftotext");                                                             \
    KM_REQUIRE_PROGRAM("pdfinfo");                                                               \
    KM_REQUIRE_PROGRAM("qpdf");                                                                  \
    KM_REQUIRE_PROGRAM("lpstat")

struct TPrintCase {
    const char* Report;     // example template
    const char* Title;      // what the queue's file name holds
    QStringList Extra;      // further arguments
    QString Sql;            // the rows the first page must show, in this order (first column)
    QString FirstPageText;  // a text the first page holds
};

// A copy of customer-list.dtt whose query takes the country as a parameter, beside a copy of the
// example database, so that the template finds it as the examples do.
QString ParameterReport(const QString& Folder)
{
    QDir().mkpath(Folder + QStringLiteral("/reports"));
    QFile::copy(ExampleDb(), Folder + QStringLiteral("/kestrimund.sqlite"));
    TKMReport R;
    R.LoadFromFile(ExampleReport("customer-list.dtt"));
    QString Sql = R.DataOptions()->DatasetText();
    const qsizetype Order = Sql.indexOf(QStringLiteral("order by"), 0, Qt::CaseInsensitive);
    Sql = Sql.left(Order).trimmed() + QStringLiteral(" where country = :country ") + Sql.mid(Order);
    R.DataOptions()->SetDatasetText(Sql);
    const QString File = Folder + QStringLiteral("/reports/customer-by-country.dtt");
    R.SaveToFile(File);
    return File;
}

} // namespace

// Each print runs the program unattended on the PDF queue; the PDF that the queue writes holds the
// report's title, the rows in the order sqlite3 gives them, the engine's page count, and passes
// qpdf's check. The user's settings and workspace stay as they were.
TEST(CommandLine, UnattendedPrintOnTheCupsQueue)
{
    KM_REQUIRE_QUEUE();
    TConfigDir Config;
    QTemporaryDir Work;
    const QString ParamReport = ParameterReport(Work.path());

    const QList<TPrintCase> Cases = {
        {"customer-list.dtt", "customer", {},
         QStringLiteral("select customer_no from customers order by customer_no"), QStringLiteral("Customers")},
        {"invoices.dtt", "invoice", {}, QString(), QStringLiteral("Page 1 of")},
        {nullptr, "customer", {QStringLiteral("/queryparam_country=[string][Germany]")},
         QStringLiteral("select customer_no from customers where country = 'Germany' order by customer_no"),
         QString()},
    };
    for (const TPrintCase& C : Cases) {
        const QString Report = C.Report ? ExampleReport(C.Report) : ParamReport;
        SCOPED_TRACE(Report.toStdString());
        const QStringList Before = CompletedJobs();
        QStringList Args = {QStringLiteral("/print"), QStringLiteral("/printername=") + Queue(),
                            QStringLiteral("/closewhendone")};
        Args << C.Extra << Report;
        const TRun Run = RunProgram(Config, Args);
        ASSERT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
        // The job of this report: the queue names it after the report's title.
        const QRegularExpressionMatch Title =
            QRegularExpression(QStringLiteral("DocumentTitle = '([^']*)'")).match(QString::fromUtf8(FileBytes(Report)));
        const int Job = WaitForJob(Before, Title.hasMatch() ? Title.captured(1) : QString());
        ASSERT_GT(Job, 0) << "no job completed on the queue";
        const QString Pdf = QueuePdf(Job);
        ASSERT_FALSE(Pdf.isEmpty()) << "no PDF from the queue for job " << Job;
        const QString Document = JobDocument(Job, Work.filePath(QStringLiteral("job-%1.pdf").arg(Job)));
        ASSERT_FALSE(Document.isEmpty()) << "the queue's document of job " << Job;

        // The queue's PDF and the document it printed have the engine's page count, and both pass
        // qpdf's check.
        const int Pages = PdfPages(Pdf);
        EXPECT_EQ(Pages, EnginePages(Report, C.Report ? QList<QPair<QString, QString>>{}
                                                      : QList<QPair<QString, QString>>{{QStringLiteral("country"),
                                                                                        QStringLiteral("Germany")}}));
        EXPECT_EQ(PdfPages(Document), Pages);
        for (const QString& F : {Pdf, Document}) {
            const kmtest::ProcessResult Check = kmtest::RunProcess(QStringLiteral("qpdf"), {QStringLiteral("--check"), F});
            EXPECT_EQ(Check.exitCode, 0) << Check.out.toStdString() << Check.err.toStdString();
        }
        QFile::remove(Pdf);

        const QString First = PdfText(Document, 1);
        if (!C.FirstPageText.isEmpty()) {
            EXPECT_TRUE(First.contains(C.FirstPageText)) << First.toStdString();
        }
        if (C.Report && QLatin1String(C.Report) == QLatin1String("invoices.dtt")) {
            EXPECT_TRUE(First.contains(QStringLiteral("Page 1 of %1").arg(Pages))) << First.toStdString();
        }
        if (!C.Sql.isEmpty()) {
            // The first rows of the query appear on page 1 in the order sqlite3 returns them.
            const QStringList Rows = kmtest::SqliteCli(ExampleDb(), C.Sql + QStringLiteral(" limit 5"))
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_FALSE(Rows.isEmpty());
            // The customer numbers that begin the printed lines, in their order.
            QStringList Printed;
            const QRegularExpression Line(QStringLiteral("^\\s*([A-Z]-\\d+)\\s"), QRegularExpression::MultilineOption);
            for (auto It = Line.globalMatch(First); It.hasNext();)
                Printed << It.next().captured(1);
            ASSERT_GE(Printed.size(), Rows.size()) << First.toStdString();
            EXPECT_EQ(Printed.mid(0, Rows.size()), Rows) << First.toStdString();
            if (!C.Extra.isEmpty()) {
                // Every printed customer is one of the country asked for.
                const QStringList German =
                    kmtest::SqliteCli(ExampleDb(), C.Sql).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString& No : Printed)
                    EXPECT_TRUE(German.contains(No)) << No.toStdString();
            }
        }
    }
    EXPECT_FALSE(QFileInfo::exists(Config.SettingsFile())) << "an unattended run writes no settings";
    EXPECT_FALSE(QFileInfo::exists(Config.WorkspaceFile())) << "an unattended run writes no workspace";
}

// Every example report prints unattended from any current folder: from a folder that holds
// another file named like the examples' database (an empty one, which a report that looked
// there would fail on) with the report named by its full path, and from the examples' own
// folder with the report named relative to it. Each run ends with status 0 and the queue's job
// has the engine's page count. The examples are copied with titles of this test's own, so that
// their jobs are told from other tests' on the shared queue.
TEST(CommandLine, EveryExamplePrintsUnattendedFromAnyCurrentFolder)
{
    KM_REQUIRE_QUEUE();
    TConfigDir Config;
    kmtest::ScratchDir Work;
    const QString Examples = Work.file(QStringLiteral("examples"));
    const QString Decoy = Work.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(Examples + QStringLiteral("/reports")));
    ASSERT_TRUE(QDir().mkpath(Decoy));
    ASSERT_TRUE(QFile::copy(ExampleDb(), Examples + QStringLiteral("/kestrimund.sqlite")));
    WriteBytes(Decoy + QStringLiteral("/kestrimund.sqlite"), QByteArray());
    const QByteArray Tag = "AnyFolder" + QByteArray::number(QCoreApplication::applicationPid());
    QStringList Reports;
    QDir Source(QFileInfo(ExampleReport("customer-list.dtt")).path());
    for (const QString& Name : Source.entryList({QStringLiteral("*.dtt")}, QDir::Files, QDir::Name)) {
        QByteArray Bytes = FileBytes(Source.filePath(Name));
        const qsizetype At = Bytes.indexOf("DocumentTitle = '");
        ASSERT_GE(At, 0) << Name.toStdString();
        const qsizetype From = At + qsizetype(sizeof("DocumentTitle = '")) - 1;
        Bytes.replace(From, Bytes.indexOf('\'', From) - From, Tag + '-' + QFileInfo(Name).baseName().toUtf8());
        WriteBytes(Examples + QStringLiteral("/reports/") + Name, Bytes);
        Reports << Name;
    }
    ASSERT_EQ(Reports.size(), 5);
    struct TCase {
        const char* What;
        QString Folder;
        bool Relative;  // named as "reports/<file>"
    };
    const TCase Cases[] = {
        {"a folder holding another kestrimund.sqlite", Decoy, false},
        {"the examples folder", Examples, true},
    };
    for (const TCase& C : Cases)
        for (const QString& Name : std::as_const(Reports)) {
            SCOPED_TRACE(std::string(C.What) + ", " + Name.toStdString());
            const QString Full = Examples + QStringLiteral("/reports/") + Name;
            const QString Title = QString::fromLatin1(Tag) + u'-' + QFileInfo(Name).baseName();
            const QStringList Before = CompletedJobs();
            const TRun Run = RunProgram(Config,
                                        {QStringLiteral("/print"), QStringLiteral("/printername=") + Queue(),
                                         QStringLiteral("/closewhendone"),
                                         C.Relative ? QStringLiteral("reports/") + Name : Full},
                                        180000, C.Folder);
            EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
            EXPECT_TRUE(Run.Err.trimmed().isEmpty()) << Run.Err.toStdString();
            int Job = 0;
            for (QDeadlineTimer Deadline(120000); Job == 0 && !Deadline.hasExpired(); QThread::msleep(200))
                for (const QString& J : CompletedJobs())
                    if (!Before.contains(J) && JobName(J) == Title)
                        Job = J.section(QLatin1Char('-'), -1).toInt();
            ASSERT_GT(Job, 0) << "no job of the report completed on the queue";
            const QString Pdf = QueuePdf(Job);
            ASSERT_FALSE(Pdf.isEmpty()) << "no PDF from the queue for job " << Job;
            EXPECT_EQ(PdfPages(Pdf), EnginePages(Full));
            QFile::remove(Pdf);
        }
    // Nothing was made in the current folders.
    EXPECT_EQ(QDir(Decoy).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kestrimund.sqlite")});
    EXPECT_EQ(QFileInfo(Decoy + QStringLiteral("/kestrimund.sqlite")).size(), 0);
}

// An unattended print of a report whose folder lists a damaged report first: only the named
// report is read, the run prints it and ends with status 0 and nothing on stderr.
TEST(CommandLine, UnattendedPrintOfAReportBesideADamagedOne)
{
    KM_REQUIRE_QUEUE();
    TConfigDir Config;
    kmtest::ScratchDir Work;
    // The example report finds its database beside its folder.
    ASSERT_TRUE(QFile::copy(ExampleDb(), Work.file(QStringLiteral("kestrimund.sqlite"))));
    ASSERT_TRUE(QDir(Work.path()).mkpath(QStringLiteral("reports")));
    auto Write = [&Work](const QString& Name, const QByteArray& Bytes) {
        return WriteBytes(Work.file(QStringLiteral("reports/") + Name), Bytes);
    };
    // The job is told from other tests' jobs on the shared queue by its title.
    const QByteArray Title = "BesideDamaged" + QByteArray::number(QCoreApplication::applicationPid());
    QByteArray Report = FileBytes(ExampleReport("customer-list.dtt"));
    Report.replace("DocumentTitle = 'Customers'", "DocumentTitle = '" + Title + "'");
    ASSERT_TRUE(Report.contains(Title));
    Write(QStringLiteral("0-damaged.dtt"), FileBytes(ExampleReport("invoices.dtt")).left(6000));
    const QString Named = Write(QStringLiteral("customers.dtt"), Report);

    const QStringList Before = CompletedJobs();
    const TRun Run = RunProgram(Config, {QStringLiteral("/print"), QStringLiteral("/printername=") + Queue(),
                                         QStringLiteral("/closewhendone"), Named});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_TRUE(Run.Err.trimmed().isEmpty()) << Run.Err.toStdString();
    bool Printed = false;
    for (QDeadlineTimer Deadline(120000); !Printed && !Deadline.hasExpired(); QThread::msleep(200))
        for (const QString& Job : CompletedJobs())
            if (!Before.contains(Job) && JobName(Job).contains(QString::fromLatin1(Title)))
                Printed = true;
    EXPECT_TRUE(Printed) << "the named report's job did not complete on the queue";
}

// Bad input of unattended runs, one row each: status 1, the message on stderr, no job on the
// queue, and the settings and workspace files byte for byte as they were.
TEST(CommandLine, UnattendedRunsRefuseBadInput)
{
    KM_REQUIRE_QUEUE();
    TConfigDir Config;
    {
        // A user's settings and workspace from an earlier session.
        TkmSettingsStore Store;
        Store.WriteString(QStringLiteral("Settings"), QStringLiteral("LastRepository"), QStringLiteral("Mine"));
        Store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("Run3"), 7);
        ASSERT_TRUE(Store.Flush());
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        Repositories.SetConnectionInfoList(&Databases);
        Repositories.AddDirectory(QDir::tempPath(), QStringLiteral("Mine"), QString(), false);
        QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
        ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), QDir::tempPath(), Databases, Repositories));
    }
    const QByteArray SettingsBefore = FileBytes(Config.SettingsFile());
    const QByteArray WorkspaceBefore = FileBytes(Config.WorkspaceFile());
    ASSERT_FALSE(SettingsBefore.isEmpty());
    ASSERT_FALSE(WorkspaceBefore.isEmpty());

    const QString Printer = QStringLiteral("/printername=") + Queue();
    // The reports of this test, in a folder of their own, carry a document title of their own:
    // the queue is shared with other tests that print at the same time, so a job of this test is
    // told by its name.
    kmtest::ScratchDir Work;
    auto WriteFile = [&Work](const QString& Name, const QByteArray& Bytes) { return WriteBytes(Work.file(Name), Bytes); };
    const QByteArray Title = "BadInput" + QByteArray::number(QCoreApplication::applicationPid());
    auto Retitled = [&Title](const char* Example) {
        QByteArray Bytes = FileBytes(ExampleReport(Example));
        const qsizetype At = Bytes.indexOf("DocumentTitle = '");
        EXPECT_GE(At, 0) << Example;
        const qsizetype From = At + qsizetype(sizeof("DocumentTitle = '")) - 1;
        return Bytes.replace(From, Bytes.indexOf('\'', From) - From, Title);
    };
    const QString Report = WriteFile(QStringLiteral("customers.dtt"), Retitled("customer-list.dtt"));
    const QString CutTemplate = WriteFile(QStringLiteral("cut.dtt"), Retitled("invoices.dtt").left(6000));
    // Cut at line ends that leave every object it holds whole: right after an object's "end"
    // (the report's own "end" missing) and right after the options.
    const QByteArray Invoices = Retitled("invoices.dtt");
    const QString CutAtEnd = WriteFile(QStringLiteral("cut-at-end.dtt"), Invoices.left(Invoices.size() - 5));
    const qsizetype AfterOptions = Invoices.indexOf("  object PageHeaderBand");
    EXPECT_GT(AfterOptions, 0);
    const QString CutAfterOptions = WriteFile(QStringLiteral("cut-after-options.dtt"), Invoices.left(AfterOptions));
    const QString CutPrepared = WriteFile(QStringLiteral("cut.stt"), FileBytes(ExampleReport("invoices.dtt")).left(300));
    const QString Notes = WriteFile(QStringLiteral("notes.txt"), "not a report\n");
    const QString MissingFolder = Work.file(QStringLiteral("gone/report.dtt"));
    const QString Text26 = QStringLiteral("Invalid command line parameters.");
    struct TBad {
        const char* What;
        QStringList Args;
        QString Message;
        // A text the message must not hold (a general text that would mislead).
        QString Unwanted = {};
    };
    const QList<TBad> Cases = {
        {"unknown option",
         {QStringLiteral("/nosuchoption"), Report},
         Text26 + QStringLiteral("\n\nUnknown option:\n\"/nosuchoption\"")},
        {"unknown option as typed, before a list check",
         {QStringLiteral("-NoSuch=1"), QStringLiteral("/sqlparamnames=a%#%b"), QStringLiteral("/sqlparamvalues=1"), Report},
         QStringLiteral("Unknown option:\n\"-NoSuch=1\"")},
        {"no report named", {}, Text26 + QStringLiteral("\n\nNo report file or folder was given."),
         QStringLiteral("Folder not found")},
        {"a file that is no report", {Notes},
         Text26 + QStringLiteral("\n\nThe file is no report (.dtt) nor prepared report (.stt):\n\"") + Notes + u'"'},
        {"missing folder", {MissingFolder},
         Text26 + QStringLiteral("\n\nFolder not found:\n\"") + MissingFolder + u'"'},
        {"damaged template", {CutTemplate}, QString(), Text26},
        {"template cut right after an object's end", {CutAtEnd},
         QStringLiteral("The report template is incomplete: it ends before its report object is closed.\nFile: ") +
             CutAtEnd,
         Text26},
        // No report object in it: it is no text template, and no binary one either.
        {"template cut right after its options", {CutAfterOptions},
         QStringLiteral("KMR-00004: Invalid report structure.\nFile: ") + CutAfterOptions, Text26},
        {"damaged prepared report", {CutPrepared}, QString(), Text26},
        {"missing file",
         {QFileInfo(Report).path() + QStringLiteral("/no-such-report.dtt")},
         QStringLiteral("File not found:\n\"") + QDir::cleanPath(QFileInfo(Report).path()) +
             QStringLiteral("/no-such-report.dtt\"")},
        {"names without values",
         {QStringLiteral("/sqlparamnames=a%#%b"), QStringLiteral("/sqlparamvalues=1"), Report},
         QStringLiteral("The numbers of query parameter names and values differ.")},
        {"missing types",
         {QStringLiteral("/sqlparamnames=a%#%b"), QStringLiteral("/sqlparamvalues=1%#%2"), Report},
         QStringLiteral("The query parameter types are missing")},
        {"unknown type",
         {QStringLiteral("/sqlparamnames=a"), QStringLiteral("/sqlparamvalues=1"), QStringLiteral("/sqlparamtypes=int"),
          Report},
         QStringLiteral("The query parameter types are missing, or their number differs from the number of names.\n\"int\"")},
        {"bad variable name",
         {QStringLiteral("/varnames=9lives"), QStringLiteral("/varvalues=x"), Report},
         QStringLiteral("Invalid variable name: 9lives")},
        {"printer not installed",
         {QStringLiteral("/printername=KM_NO_SUCH_QUEUE"), Report},
         QStringLiteral("The printer \"KM_NO_SUCH_QUEUE\" is not installed.")},
    };
    for (const TBad& C : Cases) {
        SCOPED_TRACE(C.What);
        const QStringList JobsBefore = CompletedJobs();
        QStringList Args = {QStringLiteral("/print"), Printer, QStringLiteral("/closewhendone")};
        Args << C.Args;
        const TRun Run = RunProgram(Config, Args, 60000);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Err.toStdString();
        EXPECT_FALSE(Run.Err.trimmed().isEmpty());
        EXPECT_TRUE(Run.Err.contains(C.Message)) << Run.Err.toStdString();
        if (!C.Unwanted.isEmpty()) {
            EXPECT_FALSE(Run.Err.contains(C.Unwanted)) << Run.Err.toStdString();
        }
        EXPECT_EQ(FileBytes(Config.SettingsFile()), SettingsBefore);
        EXPECT_EQ(FileBytes(Config.WorkspaceFile()), WorkspaceBefore);
        for (const QString& Job : CompletedJobs())
            if (!JobsBefore.contains(Job)) {
                EXPECT_FALSE(JobName(Job).contains(QString::fromLatin1(Title))) << "a job was queued";
            }
    }
}

// "/printercopies=": a later value replaces only a first value of one copy; a value that is not
// a positive whole number gives 0 (the report's own copies). One row per command line.
TEST(CommandLine, PrinterCopiesTakeALaterValueOnlyAfterOneCopy)
{
    TConfigDir Config;
    EnterBuildProgramInEnglish();
    kmtest::ScratchDir Folder;
    struct TCase {
        QStringList Values;
        qint32 Copies;
    };
    const QList<TCase> Cases = {
        {{}, 0},
        {{QStringLiteral("3")}, 3},
        {{QStringLiteral("1"), QStringLiteral("3")}, 3},
        {{QStringLiteral("3"), QStringLiteral("5")}, 3},
        {{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("7")}, 7},
        {{QStringLiteral("-2")}, 0},
        {{QStringLiteral("-2"), QStringLiteral("4")}, 0},
        {{QStringLiteral("two"), QStringLiteral("4")}, 0},
        {{QStringLiteral("2"), QStringLiteral("-1")}, 2},
    };
    TForm1 Form;
    for (int I = 0; I < 5; ++I)
        QCoreApplication::processEvents();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Values.join(QLatin1Char(' ')).toStdString());
        CmdPrinterCopies = 0;
        QStringList Args{ProgramFile()};
        for (const QString& V : C.Values)
            Args << QStringLiteral("/printercopies=") + V;
        Args << Folder.path();
        TPromptScript Prompts;
        Form.ProcessParams(Args);
        EXPECT_EQ(CmdPrinterCopies, C.Copies);
        for (const TPromptScript::TShown& Seen : Prompts.Shown())
            ADD_FAILURE() << Seen.Message.toStdString();
    }
    CmdPrinterCopies = 0;
    SetProgramFolder(QString());
}

// A report named on the command line is the only report the window reads: the report its folder
// would select first (here a damaged one, listed first) is not read, so its faults neither show
// nor fail the run. A named report that cannot be read shows its own message once and no other.
// A name missing from the folder leaves the window on the folder's selected report, as opening
// the folder does.
TEST(CommandLine, ANamedReportIsTheOnlyOneRead)
{
    EnterBuildProgramInEnglish();
    kmtest::ScratchDir Folder;
    auto Write = [&Folder](const QString& Name, const QByteArray& Bytes) { return WriteBytes(Folder.file(Name), Bytes); };
    const QByteArray Good = FileBytes(ExampleReport("customer-list.dtt"));
    const QString Damaged = Write(QStringLiteral("0-damaged.dtt"), FileBytes(ExampleReport("invoices.dtt")).left(6000));
    const QString Customers = Write(QStringLiteral("customers.dtt"), Good);
    const QString Other = Write(QStringLiteral("other.dtt"), Good);
    // A damaged template is read with its faults told; a file that is no template is not read.
    const QString Unreadable = Write(QStringLiteral("1-unreadable.dtt"), QByteArray("no report\0\1\2", 12));
    struct TCase {
        const char* What;
        QString Arg;
        QString Selected;
        qsizetype Messages;
    };
    const QList<TCase> Cases = {
        {"named report", Customers, Customers, 0},
        {"named without extension", Folder.file(QStringLiteral("other")), Other, 0},
        {"damaged named report", Damaged, Damaged, 1},
        {"damaged, named without extension", Folder.file(QStringLiteral("0-damaged")), Damaged, 1},
        {"unreadable named report", Unreadable, Unreadable, 1},
        {"unreadable, named without extension", Folder.file(QStringLiteral("1-unreadable")), Unreadable, 1},
        // The command line's error, then the folder's first report with its own fault.
        {"missing report", Folder.file(QStringLiteral("missing")), Damaged, 2},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // Each run starts as a first one, in no repository: the folder is the command line's.
        TConfigDir Config;
        TForm1 Form;
        for (int I = 0; I < 5; ++I)
            QCoreApplication::processEvents();
        TPromptScript Prompts;
        Form.ProcessParams({ProgramFile(), C.Arg});
        EXPECT_EQ(QFileInfo(Form.SelectedReportFile()).canonicalFilePath(), QFileInfo(C.Selected).canonicalFilePath());
        QStringList Shown;
        for (const TPromptScript::TShown& Seen : Prompts.Shown())
            Shown << Seen.Message;
        EXPECT_EQ(Shown.size(), C.Messages) << Shown.join(QStringLiteral(" | ")).toStdString();
        if (C.Messages == 0) {
            EXPECT_EQ(MainReport->ReportOptions()->DocumentTitle(), QStringLiteral("Customers"));
        }
    }
    SetProgramFolder(QString());
}

// The help page "params" lists every option the command line accepts, each with its form and an
// example in a row of its table.
TEST(CommandLine, TheHelpPageListsEveryOption)
{
    QFile Page(kmtest::SourceDir() + QStringLiteral("/help/params.htm"));
    ASSERT_TRUE(Page.open(QIODevice::ReadOnly));
    const QString Html = QString::fromUtf8(Page.readAll());
    ASSERT_GE(CommandLineOptions().size(), 20);
    for (const TCommandLineOption& O : CommandLineOptions()) {
        const QString Name = QLatin1String(O.Name);
        SCOPED_TRACE(Name.toStdString());
        // The option's row: its name in the first cell, then its form, what it does, an example.
        const QRegularExpression Row(QStringLiteral("<tr><td>[^\\n]*<code>") + QRegularExpression::escape(Name) +
                                     QStringLiteral("</code>[^\\n]*</td><td>[^<\\n]+</td><td>[^\\n]+</td><td><code>[^<\\n]+</code></td></tr>"));
        EXPECT_TRUE(Row.match(Html).hasMatch());
    }
}

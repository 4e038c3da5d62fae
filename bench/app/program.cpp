// The program's start-up, its workspace file and its command-line print.
//
// BM_StartToFirstPaint: from creating the main window to its first paint, with 254 registered
//   databases and 254 repositories in the workspace; peer: a bare main window shown the same way.
// BM_ProcessStartToFirstPaint/<first start>: the program started as a whole process on the X
//   display of DISPLAY (xcb, as a user starts it; the benchmark itself runs offscreen), from the
//   launch to the first paint of its main window (KM_REPORT_FIRST_PAINT), with the same workspace
//   of 254 databases and 254 repositories; peer: bench_start_bare_window, a bare Qt Widgets
//   program with one main window, run interleaved with it. Each run starts from a copy of the same
//   settings: 1 is a user's first start (the help opens, the examples are offered), 0 a later one.
//   The counters hold the medians of both, their ratio and the page faults of both up to the
//   paint; goal: at most 1.5x the peer. For reference the same rounds run
//   bench_start_text_window, the bare window with one menu and one label: its ratio to the peer
//   is what painting any text costs before the program does anything.
//   Run it with a window manager on the display, as on a desktop: without one, the application
//   object of every Qt program waits tens of milliseconds longer, and the ratio looks better than
//   a user's start is:
//     xvfb-run -a -s "-screen 0 1600x1000x24" sh -c "openbox & sleep 1; bench_program ..."
// BM_WriteWorkspace: writing that workspace (through its temporary file); peer: the same two
//   list streams written straight into a file. Goal for both: under 300 ms.
// BM_CommandLinePrint/<pages>: the program run as "kestrimund /print /printername=<queue>
//   /closewhendone <report>" on the CUPS queue KM_TEST_PRINTER, its peak memory (maximum resident
//   set of the child) for 100 and 500 pages of the same report; the memory should stay flat.
#include "BenchApp.h"
#include "BenchReport.h"
#include "app/BenchChild.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmLang.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"
#include "kmSettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>


namespace {

void FillLists(TDBConnectionInfoList& Databases, TkmReportRepositoryList& Repositories, const QString& Root)
{
    Databases.SetMaxCount(254);
    Repositories.SetMaxCount(254);
    Repositories.SetConnectionInfoList(&Databases);
    for (int I = 0; I < 254; ++I) {
        const QString Dir = Root + QStringLiteral("/Berichte-%1").arg(I);
        QDir().mkpath(Dir);
        Repositories.AddDirectory(Dir, QStringLiteral("Repository %1").arg(I), QString(), false);
    }
    // Each folder repository registers a folder database of its own: both lists hold 254 entries
    // and every repository has its database (a repository whose database is gone is dropped at
    // start).
}

class TFirstPaint : public QObject {
public:
    bool Painted = false;
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == QEvent::Paint)
            Painted = true;
        return false;
    }
};

template <class TWindow>
double ShowUntilPainted(const std::function<TWindow*()>& Make)
{
    QElapsedTimer T;
    T.start();
    std::unique_ptr<TWindow> W(Make());
    TFirstPaint Filter;
    W->installEventFilter(&Filter);
    W->show();
    while (!Filter.Painted)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const double Ms = double(T.nsecsElapsed()) / 1e6;
    W->removeEventFilter(&Filter);
    W->hide();
    return Ms;
}

// The workspace of 254 databases and 254 repositories (below Root) in the current settings
// folder, with history counts that allow all of it: the counts are read from the settings when
// the window starts, or it starts with the examples only. A later start is neither the first nor
// one that looks for a new version.
void WriteFullWorkspace(const QString& Root, bool LaterStart)
{
    {
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        FillLists(Databases, Repositories, Root);
        const QString File = GetSettingsFolder(ProgramMajorVersion()) + QStringLiteral("/kstmund.workspace");
        QDir().mkpath(QFileInfo(File).path());
        WriteWorkspace(File, Root, Databases, Repositories);
    }
    TkmSettingsStore Store;
    Store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("DB History Count"), 254);
    Store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("Repository Count"), 254);
    if (LaterStart)
        Store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("Run3"), 6);
    Store.Flush();
}

void BM_StartToFirstPaint(benchmark::State& State)
{
    benchapp::TBenchConfig Config;
    QTemporaryDir Folders;
    WriteFullWorkspace(Folders.path(), false);
    // The benchmark's own arguments reach the window's command line; no box waits for a person.
    TPromptScript Prompts;
    double Peer = 0;
    qint32 Repositories = 0;
    for (auto _ : State) {
        State.SetIterationTime(ShowUntilPainted<TForm1>([&Repositories] {
                                   auto* W = new TForm1();
                                   Repositories = W->ReportRepositoryList->Count();
                                   return W;
                               }) /
                               1000.0);
        Peer = ShowUntilPainted<QMainWindow>([] { return new QMainWindow(); });
    }
    if (Repositories != 254)
        State.SkipWithError("the window did not load the workspace of 254 repositories");
    State.counters["repositories"] = Repositories;
    State.counters["peer_bare_window_ms"] = Peer;
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A copy of the folder From (and everything below it) in To.
bool CopyFolder(const QString& From, const QString& To)
{
    QDirIterator It(From, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QFileInfo Info(It.nextFileInfo());
        const QString Target = To + QLatin1Char('/') + QDir(From).relativeFilePath(Info.filePath());
        if (Info.isDir() ? !QDir().mkpath(Target) : !QFile::copy(Info.filePath(), Target))
            return false;
    }
    return true;
}

qint64 MonotonicNs()
{
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return qint64(T.tv_sec) * 1000000000 + T.tv_nsec;
}

// One start of a program: the milliseconds from its launch to the first paint of its window (-1
// when it did not report one) and the page faults it had taken by then.
struct TStart {
    double Ms = -1;
    double PageFaults = 0;
};

// Runs Program with the settings of a fresh copy of Settings until the first paint of its window.
TStart LaunchToFirstPaint(const QString& Program, const QString& Settings)
{
    QTemporaryDir Config;
    if (!CopyFolder(Settings, Config.path())) {
        std::fprintf(stderr, "the settings were not copied to %s\n", qPrintable(Config.path()));
        return {};
    }
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config.path());
    Env.insert(QStringLiteral("KM_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    // The programs draw on the X display as a user's do: the benchmark's own offscreen platform
    // would leave out the connection to the display and the window system's buffers.
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess P;
    P.setProcessEnvironment(Env);
    P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 Launched = MonotonicNs();
    P.start(Program, {});
    if (!P.waitForFinished(120000)) {
        P.kill();
        P.waitForFinished();
        return {};
    }
    // "first-paint-ms <ms> monotonic-ns <ns> page-faults <n>": the clock of the paint against the
    // launch here.
    const QList<QByteArray> Words = P.readAllStandardOutput().simplified().split(' ');
    const qsizetype At = Words.indexOf("monotonic-ns");
    if (At < 0 || At + 1 >= Words.size()) {
        std::fprintf(stderr, "%s ended with status %d and no first paint\n", qPrintable(Program), P.exitCode());
        return {};
    }
    TStart Start;
    Start.Ms = double(Words.at(At + 1).toLongLong() - Launched) / 1e6;
    const qsizetype Faults = Words.indexOf("page-faults");
    if (Faults >= 0 && Faults + 1 < Words.size())
        Start.PageFaults = Words.at(Faults + 1).toDouble();
    return Start;
}

double Median(std::vector<double> V)
{
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

void BM_ProcessStartToFirstPaint(benchmark::State& State)
{
    const bool FirstStart = State.range(0) != 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        State.SkipWithError("the start is measured on an X display: run under xvfb-run or set DISPLAY");
        return;
    }
    benchapp::TBenchConfig Config;
    QTemporaryDir Folders;
    WriteFullWorkspace(Folders.path(), !FirstStart);
    const QString Settings = Config.Dir.path();
    // The program, its peer and the reference window with text, in a turn that starts with each
    // of them in turn.
    const QString Programs[3] = {QStringLiteral(KM_PROGRAM_FILE), QStringLiteral(KM_START_PEER_FILE),
                                 QStringLiteral(KM_START_TEXT_PEER_FILE)};
    // One run of each before measuring, so that all start with their files in the page cache.
    for (const QString& Program : Programs)
        LaunchToFirstPaint(Program, Settings);
    std::vector<double> Ms[3];
    std::vector<double> Faults[3];
    qint64 Round = 0;
    for (auto _ : State) {
        TStart Run[3];
        for (int I = 0; I < 3; ++I) {
            const int Which = int((Round + I) % 3);
            Run[Which] = LaunchToFirstPaint(Programs[Which], Settings);
            if (Run[Which].Ms < 0) {
                State.SkipWithError("a program did not report its first paint");
                return;
            }
        }
        ++Round;
        for (int I = 0; I < 3; ++I) {
            Ms[I].push_back(Run[I].Ms);
            Faults[I].push_back(Run[I].PageFaults);
        }
        State.SetIterationTime(Run[0].Ms / 1000.0);
    }
    const double ProgramMedian = Median(Ms[0]);
    const double PeerMedian = Median(Ms[1]);
    const double TextMedian = Median(Ms[2]);
    State.counters["program_median_ms"] = ProgramMedian;
    State.counters["peer_bare_qt_median_ms"] = PeerMedian;
    State.counters["ratio"] = PeerMedian > 0 ? ProgramMedian / PeerMedian : 0;
    State.counters["text_window_median_ms"] = TextMedian;
    State.counters["text_window_ratio"] = PeerMedian > 0 ? TextMedian / PeerMedian : 0;
    // A page fault costs microseconds in a virtual machine: the faults of both tell how much of
    // the difference is memory first touched.
    State.counters["program_page_faults"] = Median(Faults[0]);
    State.counters["peer_page_faults"] = Median(Faults[1]);
}
BENCHMARK(BM_ProcessStartToFirstPaint)
    ->ArgName("first_start")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

void BM_WriteWorkspace(benchmark::State& State)
{
    QTemporaryDir Dir;
    TDBConnectionInfoList Databases;
    TkmReportRepositoryList Repositories;
    FillLists(Databases, Repositories, Dir.path());
    const QString File = Dir.filePath(QStringLiteral("kstmund.workspace"));
    double PeerMs = 0;
    for (auto _ : State) {
        if (!WriteWorkspace(File, Dir.path(), Databases, Repositories))
            State.SkipWithError("the workspace was not written");
        State.PauseTiming();
        QElapsedTimer T;
        T.start();
        QFile Plain(Dir.filePath(QStringLiteral("plain.streams")));
        Plain.open(QIODevice::WriteOnly | QIODevice::Truncate);
        Databases.SaveToStream(Plain);
        Repositories.SaveToStream(Plain);
        Plain.close();
        PeerMs = double(T.nsecsElapsed()) / 1e6;
        State.ResumeTiming();
    }
    State.counters["file_KB"] = double(QFileInfo(File).size()) / 1024.0;
    State.counters["peer_plain_streams_ms"] = PeerMs;
}
BENCHMARK(BM_WriteWorkspace)->Unit(benchmark::kMillisecond);

// A template of Pages pages of 50 lines each, whose lines a recursive query of SQLite makes; the
// number of lines comes from the command line as the query macro LINES.
QString PrintTemplate(const QString& Folder)
{
    const QString Db = Folder + QStringLiteral("/empty.sqlite");
    QFile(Db).open(QIODevice::WriteOnly);
    TKMReport R;
    benchreport::HideAllBands(R);
    R.DataOptions()->ConnectionAttrs()->Initialize(dbtFireDAC, ddSQLite, dntFile);
    R.DataOptions()->ConnectionAttrs()->SetParamValue(cprDatabase, Db);
    R.DataOptions()->SetDatasetType(rdstQuery);
    R.DataOptions()->SetDatasetText(
        QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < <<LINES>>) "
                       "SELECT 'Order ' || k || ';Customer ' || (k % 997) AS ListItem FROM n"));
    R.PageOptions()->SetRecordsPerPage(50);
    TKMBand* Data = benchreport::ShowBand(R, biData);
    benchreport::AddText<TKMExpression>(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 0, 0.5f, 120);
    benchreport::AddText<TKMExpression>(benchreport::ShowBand(R, biPageFooter), QStringLiteral("Page <<<page_number>>>"),
                                        150, 0.5f, 30);
    const QString File = Folder + QStringLiteral("/lines.dtt");
    R.SaveToFile(File);
    return File;
}

void BM_CommandLinePrint(benchmark::State& State)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    if (Queue.isEmpty() || qEnvironmentVariable("CUPS_SERVER").isEmpty()) {
        State.SkipWithError("KM_TEST_PRINTER and CUPS_SERVER name no CUPS queue");
        return;
    }
    benchapp::TBenchConfig Config;
    QTemporaryDir Folder;
    const QString Template = PrintTemplate(Folder.path());
    const int Pages = int(State.range(0));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    double Peak = 0;
    for (auto _ : State) {
        const int Status =
            benchchild::RunChild({QStringLiteral(KM_PROGRAM_FILE), QStringLiteral("/print"), QStringLiteral("/printername=") + Queue,
                      QStringLiteral("/closewhendone"), QStringLiteral("/querymacro_LINES=[%1]").arg(Pages * 50),
                      Template},
                     Peak);
        if (Status != 0)
            State.SkipWithError("the print failed");
    }
    State.counters["pages"] = Pages;
    State.counters["peak_rss_MB"] = Peak;
}
BENCHMARK(BM_CommandLinePrint)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

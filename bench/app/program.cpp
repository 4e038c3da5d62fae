// The program's start-up, its workspace file and its command-line print.
//
// BM_StartToFirstPaint: from creating the main window to its first paint, with 254 registered
//   databases and 254 repositories in the workspace; peer: a bare main window shown the same way.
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
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>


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

void BM_StartToFirstPaint(benchmark::State& State)
{
    benchapp::TBenchConfig Config;
    QTemporaryDir Folders;
    {
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        FillLists(Databases, Repositories, Folders.path());
        const QString File = GetSettingsFolder(ProgramMajorVersion()) + QStringLiteral("/kstmund.workspace");
        QDir().mkpath(QFileInfo(File).path());
        WriteWorkspace(File, Folders.path(), Databases, Repositories);
    }
    // The history counts are read from the settings when the window starts: they must allow the
    // whole workspace, or the window starts with the examples only.
    {
        TkmSettingsStore Store;
        Store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("DB History Count"), 254);
        Store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("Repository Count"), 254);
        Store.Flush();
    }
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

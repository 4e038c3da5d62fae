// Listing a repository in the main window's grid: RefreshRepository on a folder of 10,000
// templates and on a SQLite table of 10,000 rows, and its parts (reading the report list, and
// the column widths with the row heights of the descriptions). The goal is under 1 s for the
// folder.
//
// The program's settings go to a folder of the benchmark's own: with the user's settings the
// window would start on the repositories that an earlier run left behind, whose temporary
// folders are gone, and ask for them in a modal dialog that nobody answers. A window that opens
// modally all the same is closed and the benchmark fails with its title.
#include "BenchApp.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmStringGrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int ReportCount = 10000;

void UseOwnSettings()
{
    // Everything the window stores goes to a folder of its own, for the whole run.
    static benchapp::TBenchConfig Config;
}

// Closes a modal window that nobody answers, noting its title.
class TModalGuard {
public:
    TModalGuard()
    {
        FTimer.setInterval(200);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (QWidget* W = QApplication::activeModalWidget()) {
                FClosed << (W->windowTitle().isEmpty() ? QString::fromLatin1(W->metaObject()->className())
                                                       : W->windowTitle());
                W->close();
            }
        });
        FTimer.start();
    }
    QStringList Closed() const { return FClosed; }

private:
    QTimer FTimer;
    QStringList FClosed;
};

// One template written by the engine, its bytes copied 10,000 times with descriptions of
// different lengths.
QByteArray TemplateBytes(const QString& Folder, int I)
{
    TKMReport R(nullptr);
    QString Description = QStringLiteral("Report %1: ").arg(I);
    for (int W = 0; W < I % 12; ++W)
        Description += QStringLiteral("monthly sales by region ");
    R.ReportOptions()->SetDescription(Description);
    const QString File = QDir(Folder).filePath(QStringLiteral("template.tmp"));
    R.SaveToFile(File);
    QFile F(File);
    F.open(QIODevice::ReadOnly);
    const QByteArray Bytes = F.readAll();
    F.close();
    QFile::remove(File);
    return Bytes;
}

struct TFolder {
    TFolder()
    {
        QByteArray Bytes[12];
        for (int K = 0; K < 12; ++K)
            Bytes[K] = TemplateBytes(Dir.path(), K);
        for (int I = 0; I < ReportCount; ++I) {
            QFile F(Dir.filePath(QStringLiteral("report%1.dtt").arg(I, 5, 10, QLatin1Char('0'))));
            F.open(QIODevice::WriteOnly);
            F.write(Bytes[I % 12]);
        }
    }
    QTemporaryDir Dir;
};

// A SQLite table "reports" (id, name, report) of 10,000 rows, filled by the sqlite3 client.
struct TTable {
    TTable()
    {
        const QString Template = Dir.filePath(QStringLiteral("t.dtt"));
        QFile F(Template);
        F.open(QIODevice::WriteOnly);
        F.write(TemplateBytes(Dir.path(), 5));
        F.close();
        Db = Dir.filePath(QStringLiteral("reports.sqlite"));
        QProcess P;
        P.start(QStringLiteral("sqlite3"), {Db});
        P.waitForStarted();
        P.write(QStringLiteral("create table reports (id integer primary key, name varchar(40), report blob);\n"
                               "with recursive c(x) as (select 1 union all select x + 1 from c where x < %1)\n"
                               "insert into reports select x, 'report ' || x, readfile('%2') from c;\n")
                    .arg(ReportCount)
                    .arg(Template)
                    .toUtf8());
        P.closeWriteChannel();
        P.waitForFinished(60000);
        Ok = P.exitCode() == 0 && QFileInfo(Db).size() > 0;
    }
    QTemporaryDir Dir;
    QString Db;
    bool Ok = false;
};

struct TWindow {
    TWindow()
    {
        UseOwnSettings();
        SetProgramFolder(QFileInfo(QStringLiteral(KM_PROGRAM_FILE)).path());
        qint32 English = 0;
        LoadLanguagePack(false, English);
        Form = std::make_unique<TForm1>();
        Form->resize(1000, 700);
        Form->show();
        QApplication::processEvents();
        Before = Script.Shown().size();
    }
    ~TWindow()
    {
        if (MainReport)
            MainReport->SetModified(false);
    }
    QString Shown() const
    {
        if (!Guard.Closed().isEmpty())
            return QStringLiteral("a modal window was left open: ") + Guard.Closed().join(QStringLiteral(", "));
        return Script.Shown().size() > Before ? Script.Shown().last().Message : QString();
    }
    void ShowTable(const QString& Db)
    {
        TDBConnectionInfo* E =
            Form->DBConnectionInfoList->Add(QStringLiteral("bench reports"), QString(), QString(), QString(), ddSQLite,
                                            dntFile, dbtFireDAC);
        E->ConnectionAttrs()->SetParamValue(cprDatabase, Db);
        E->SetName(QStringLiteral("bench reports"));
        Form->ReportRepositoryList
            ->Add(QStringLiteral("bench table"), QStringLiteral("bench reports"), rdstQuery,
                  QStringLiteral("select * from reports"), QStringLiteral("report"))
            ->SetKeyFieldNames(QStringLiteral("id;name"));
        Form->SetRepository(QStringLiteral("bench table"));
    }
    qsizetype Before = 0;
    TModalGuard Guard;
    TPromptScript Script;
    std::unique_ptr<TForm1> Form;
};

TFolder& Folder()
{
    static TFolder F;
    return F;
}

TTable& Table()
{
    static TTable T;
    return T;
}

void Check(benchmark::State& State, const TWindow& W)
{
    if (W.Form->ReportDescrs.size() != ReportCount)
        State.SkipWithError("the grid does not list every report");
    if (!W.Shown().isEmpty())
        State.SkipWithError(W.Shown().toUtf8().constData());
    State.counters["reports"] = double(W.Form->ReportDescrs.size());
}

void BM_RefreshFolderRepository(benchmark::State& State)
{
    TWindow W;
    W.Form->SetDirectory(Folder().Dir.path());
    for (auto _ : State)
        W.Form->RefreshRepository();
    Check(State, W);
}
BENCHMARK(BM_RefreshFolderRepository)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderReportList(benchmark::State& State)
{
    TWindow W;
    W.Form->SetDirectory(Folder().Dir.path());
    for (auto _ : State)
        benchmark::DoNotOptimize(W.Form->SelectedRepository()->GetReportList());
    Check(State, W);
}
BENCHMARK(BM_FolderReportList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first listing of a folder the window has not listed before: every template is read (a
// refresh reads only the files that changed since).
void BM_FolderFirstListing(benchmark::State& State)
{
    TWindow W;
    for (auto _ : State) {
        State.PauseTiming();
        TFolder Fresh;
        State.ResumeTiming();
        W.Form->SetDirectory(Fresh.Dir.path());
        State.PauseTiming();
        Check(State, W);
        // The folder goes: the window must not start on it next time.
        W.Form->ChangeDir(QString(), QString(), QString());
        W.Form->ReportRepositoryList->Clear();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_FolderFirstListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FolderGridFill(benchmark::State& State)
{
    TWindow W;
    W.Form->SetDirectory(Folder().Dir.path());
    for (auto _ : State)
        W.Form->FillRepositoryGrid();
    Check(State, W);
}
BENCHMARK(BM_FolderGridFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderRowHeights(benchmark::State& State)
{
    TWindow W;
    W.Form->SetDirectory(Folder().Dir.path());
    for (auto _ : State)
        W.Form->RefreshGrid();
    Check(State, W);
}
BENCHMARK(BM_FolderRowHeights)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefreshTableRepository(benchmark::State& State)
{
    if (!Table().Ok) {
        State.SkipWithError("the sqlite3 client could not fill the table");
        return;
    }
    TWindow W;
    W.ShowTable(Table().Db);
    for (auto _ : State)
        W.Form->RefreshRepository();
    Check(State, W);
}
BENCHMARK(BM_RefreshTableRepository)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TableReportList(benchmark::State& State)
{
    if (!Table().Ok) {
        State.SkipWithError("the sqlite3 client could not fill the table");
        return;
    }
    TWindow W;
    W.ShowTable(Table().Db);
    for (auto _ : State)
        benchmark::DoNotOptimize(W.Form->SelectedRepository()->GetReportList());
    Check(State, W);
}
BENCHMARK(BM_TableReportList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

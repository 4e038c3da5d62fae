// Export of an SQLite table into a PostgreSQL table through the ADO-like engine (an ODBC data
// source; the rows themselves go by COPY over a connection of the client library, in groups of
// 10,000 rows, a commit every 10,000 rows) side by side with psql's \copy of the same rows from a
// CSV file, at 100,000 and 1,000,000 rows.
//
// Each side runs in a process of its own (the export in this program started again with
// KM_BENCH_DBEXPORT_CHILD set), three rounds of interleaved pairs; reported are the medians of
// the wall seconds, the process CPU seconds and the peak resident memory (MiB) of each side and
// the ratio export / \copy of the wall times. The peak of the export at 100k and 1M rows shows
// whether its memory stays flat in the row count.
//
// Needs the PostgreSQL test server and its ODBC data source (scripts/db/servers.sh start; then
// source the servers.env it writes). KM_BENCH_DB_ROWS: one row count instead of the two;
// KM_BENCH_DB_COMMIT: the export's commit interval (default 10,000; 0: one transaction, as
// \copy runs); KM_BENCH_DB_TABLE: the prefix of the tables made (default km_bench).
//   cmake --preset release -B build-rel && cmake --build build-rel --target bench_dbexport
//   source /path/to/servers.env && QT_QPA_PLATFORM=offscreen build-rel/bench/bench_dbexport
#include "kmDBDataSet.h"
#include "kmExport_DB.h"
#include "kmSqlConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Rounds = 3;

struct PgServer {
    QString Host, User, Password, Database, Dsn;
    int Port = 0;
    bool Ok = false;
};

PgServer Server()
{
    PgServer S;
    const QUrl U(qEnvironmentVariable("KM_TEST_PG_URL"));
    const QUrl D(qEnvironmentVariable("KM_TEST_ODBC_PG_URL"));
    S.Host = U.host();
    S.Port = U.port(5432);
    S.User = U.userName();
    S.Password = U.password();
    S.Database = U.path().mid(1);
    S.Dsn = D.path().mid(1);
    S.Ok = U.isValid() && !S.Host.isEmpty() && !S.Dsn.isEmpty();
    return S;
}

QString TablePrefix()
{
    const QString P = qEnvironmentVariable("KM_BENCH_DB_TABLE");
    return P.isEmpty() ? QStringLiteral("km_bench") : P;
}

// A finished process: its wall seconds, CPU seconds (user + system) and peak resident MiB.
struct TRun {
    bool Ok = false;
    double Wall = 0, Cpu = 0, PeakMiB = 0;
};

// Runs Args (the first found on the path) with Env added to this process's environment and
// waits for it, taking its own resource use. The process is started by GNU time: the peak
// memory the kernel reports for a child includes what its parent had mapped before the child
// started a program of its own, and time is small where this program is not.
TRun Spawn(const std::vector<std::string>& Command, const std::map<std::string, std::string>& Env)
{
    QTemporaryDir Dir;
    const std::string Usage = Dir.filePath(QStringLiteral("usage")).toStdString();
    std::vector<std::string> Args = {"/usr/bin/time", "-f", "%e %U %S %M", "-o", Usage};
    Args.insert(Args.end(), Command.begin(), Command.end());
    std::vector<std::string> EnvText;
    for (char** E = environ; *E; ++E) {
        const std::string S(*E);
        if (!Env.count(S.substr(0, S.find('='))))
            EnvText.push_back(S);
    }
    for (const auto& [K, V] : Env)
        EnvText.push_back(K + '=' + V);
    std::vector<char*> Argv, Envp;
    for (const std::string& A : Args)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    for (const std::string& E : EnvText)
        Envp.push_back(const_cast<char*>(E.c_str()));
    Envp.push_back(nullptr);
    TRun R;
    // Its standard output goes nowhere (this program's own output is the report).
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t Pid = 0;
    const int Spawned = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Spawned != 0)
        return R;
    int Status = 0;
    if (waitpid(Pid, &Status, 0) != Pid)
        return R;
    double User = 0, System = 0, PeakKiB = 0;
    FILE* F = std::fopen(Usage.c_str(), "r");
    const bool Read = F && std::fscanf(F, "%lf %lf %lf %lf", &R.Wall, &User, &System, &PeakKiB) == 4;
    if (F)
        std::fclose(F);
    R.Cpu = User + System;
    R.PeakMiB = PeakKiB / 1024.0;
    R.Ok = Read && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    return R;
}

bool Psql(const PgServer& S, const QString& Command, TRun* Run = nullptr)
{
    const TRun R = Spawn({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", S.Host.toStdString(), "-p",
                          std::to_string(S.Port), "-U", S.User.toStdString(), "-d", S.Database.toStdString(), "-c",
                          Command.toStdString()},
                         {{"PGPASSWORD", S.Password.toStdString()}, {"PGOPTIONS", "-c client_min_messages=warning"}});
    if (Run)
        *Run = R;
    return R.Ok;
}

// The source: an SQLite file of Rows rows, and the same rows as a CSV file.
struct Source {
    QTemporaryDir Dir;
    QString Db, Csv;
    explicit Source(int Rows)
    {
        Db = Dir.filePath(QStringLiteral("src.sqlite"));
        Csv = Dir.filePath(QStringLiteral("src.csv"));
        TKMConnection Conn;
        Conn.SetDBDrv(ddSQLite);
        Conn.SetDatabase(Db);
        Conn.Open();
        Conn.ExecSQL(QStringLiteral("CREATE TABLE src (id INTEGER PRIMARY KEY, txt VARCHAR(60), amount DOUBLE, "
                                    "d_date DATE, big BIGINT)"));
        Conn.ExecSQL(QStringLiteral("INSERT INTO src WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                                    "WHERE x < %1) SELECT x, 'Grüße row ' || x, x * 1.5, "
                                     "date('2020-01-01', '+' || (x % 1000) || ' days'), 9000000000000 + x FROM c")
                         .arg(Rows));
        QFile F(Csv);
        if (!F.open(QIODevice::WriteOnly))
            return;
        QByteArray Line;
        const QDate Base(2020, 1, 1);
        for (int X = 1; X <= Rows; ++X) {
            Line.clear();
            Line += QByteArray::number(X) + ",Grüße row " + QByteArray::number(X) + ',' + QByteArray::number(X * 1.5, 'g', 17)
                    + ',' + Base.addDays(X % 1000).toString(Qt::ISODate).toLatin1() + ','
                    + QByteArray::number(9000000000000LL + X) + '\n';
            F.write(Line);
        }
    }
};

const QString TableColumns = QStringLiteral("(id BIGINT, txt VARCHAR(60), amount DOUBLE PRECISION, d_date DATE, big BIGINT)");

// The export itself, in the child process: the SQLite file of KM_BENCH_DBEXPORT_CHILD into the
// table KM_BENCH_DBEXPORT_TABLE; writes "ok" to the file KM_BENCH_DBEXPORT_RESULT when every
// one of KM_BENCH_DBEXPORT_ROWS rows arrived.
void BM_ExportChild(benchmark::State& State)
{
    const QString Db = qEnvironmentVariable("KM_BENCH_DBEXPORT_CHILD");
    if (Db.isEmpty()) {
        State.SkipWithError("runs as the child of BM_ExportBesideCopy");
        return;
    }
    const PgServer S = Server();
    const int Rows = qEnvironmentVariableIntValue("KM_BENCH_DBEXPORT_ROWS");
    bool Ok = false;
    for (auto _ : State) {
        TKMConnection Conn;
        Conn.SetDBDrv(ddSQLite);
        Conn.SetDatabase(Db);
        Conn.Open();
        TKMQuery Query;
        Query.SetConnection(&Conn);
        Query.SetSQL(QStringLiteral("SELECT * FROM src ORDER BY id"));
        Query.Open();
        TKMExportADO E;
        E.SetConnectionString(QStringLiteral("Provider=MSDASQL;DSN=") + S.Dsn);
        E.SetUserName(S.User);
        E.SetPassword(S.Password);
        E.SetSrcDataset(&Query);
        E.SetTargetTableName(qEnvironmentVariable("KM_BENCH_DBEXPORT_TABLE"));
        E.SetExportMode(emCreateInsert);
        E.SetCommitInterval(qEnvironmentVariableIsSet("KM_BENCH_DB_COMMIT") ? qEnvironmentVariableIntValue("KM_BENCH_DB_COMMIT") : 10000);
        if (E.Connect() && E.CreateTarget()) {
            E.ExportToDB();
            E.CloseTarget();
            Ok = E.RowsExported() == Rows && !E.ExportResult().Fail;
        }
        if (!Ok)
            std::fprintf(stderr, "export: %d of %d rows, %s\n", int(E.RowsExported()), Rows,
                         qPrintable(E.ExportResult().ErrorMessage));
    }
    QFile Result(qEnvironmentVariable("KM_BENCH_DBEXPORT_RESULT"));
    if (Ok && Result.open(QIODevice::WriteOnly))
        Result.write("ok");
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V[V.size() / 2];
}

void BM_ExportBesideCopy(benchmark::State& State)
{
    const PgServer S = Server();
    if (!S.Ok) {
        State.SkipWithError("KM_TEST_PG_URL / KM_TEST_ODBC_PG_URL not set");
        return;
    }
    const int Rows = int(State.range(0));
    const Source Src(Rows);
    const QString CopyTable = TablePrefix() + QStringLiteral("_copy"), ExportTable = TablePrefix() + QStringLiteral("_export");
    const std::string Self = QCoreApplication::applicationFilePath().toStdString();
    std::vector<double> CopyWall, CopyCpu, CopyPeak, Wall, Cpu, Peak, Ratio;
    for (auto _ : State) {
        for (int Round = 0; Round < Rounds; ++Round) {
            Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + CopyTable);
            Psql(S, QStringLiteral("CREATE TABLE ") + CopyTable + TableColumns);
            TRun C;
            if (!Psql(S, QStringLiteral("\\copy %1 from '%2' with (format csv)").arg(CopyTable, Src.Csv), &C)) {
                State.SkipWithError("psql \\copy failed");
                return;
            }
            Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + ExportTable);
            const QString ResultFile = Src.Dir.filePath(QStringLiteral("result"));
            QFile::remove(ResultFile);
            const TRun E = Spawn({Self, "--benchmark_filter=^BM_ExportChild", "--benchmark_format=json"},
                                 {{"KM_BENCH_DBEXPORT_CHILD", Src.Db.toStdString()},
                                  {"KM_BENCH_DBEXPORT_ROWS", std::to_string(Rows)},
                                  {"KM_BENCH_DBEXPORT_TABLE", ExportTable.toStdString()},
                                  {"KM_BENCH_DBEXPORT_RESULT", ResultFile.toStdString()}});
            if (!E.Ok || !QFile::exists(ResultFile)) {
                State.SkipWithError("the export failed");
                return;
            }
            CopyWall.push_back(C.Wall);
            CopyCpu.push_back(C.Cpu);
            CopyPeak.push_back(C.PeakMiB);
            Wall.push_back(E.Wall);
            Cpu.push_back(E.Cpu);
            Peak.push_back(E.PeakMiB);
            Ratio.push_back(E.Wall / C.Wall);
            std::fprintf(stderr, "%d rows, round %d: \\copy %.2f s (cpu %.2f s, %.0f MiB), export %.2f s (cpu %.2f s, %.0f MiB), ratio %.2f\n",
                         Rows, Round + 1, C.Wall, C.Cpu, C.PeakMiB, E.Wall, E.Cpu, E.PeakMiB, E.Wall / C.Wall);
        }
    }
    State.counters["copy_s"] = Median(CopyWall);
    State.counters["copy_cpu_s"] = Median(CopyCpu);
    State.counters["copy_MiB"] = Median(CopyPeak);
    State.counters["export_s"] = Median(Wall);
    State.counters["export_cpu_s"] = Median(Cpu);
    State.counters["export_MiB"] = Median(Peak);
    State.counters["ratio"] = Median(Ratio);
    Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + CopyTable);
    Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + ExportTable);
}

void RowCounts(benchmark::internal::Benchmark* B)
{
    const int N = qEnvironmentVariableIntValue("KM_BENCH_DB_ROWS");
    if (N > 0) {
        B->Arg(N);
    } else {
        B->Arg(100000);
        B->Arg(1000000);
    }
}

BENCHMARK(BM_ExportBesideCopy)->Apply(RowCounts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportChild)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

// Export of an SQLite table into a PostgreSQL table through the ADO-like engine (an ODBC data
// source; the rows themselves go by COPY over a connection of the client library, in groups of
// 10,000 rows, a commit every 10,000 rows) side by side with psql's \copy of the same rows from a
// CSV file, at 100,000 and 1,000,000 rows. Every column of the table has a binary form, so the
// export's groups go in COPY's binary form (the server parses no text), while \copy sends CSV.
//
// Each side runs in a process of its own (the export in this program started again with
// KM_BENCH_DBEXPORT_CHILD set), three rounds of interleaved pairs; reported are the medians of
// the wall seconds, the process CPU seconds and the peak resident memory (MiB) of each side and
// the ratio export / \copy of the wall times, and the CPU seconds the server spent on each side
// (when it runs on this machine). Every exported row is compared with the copied ones, value by
// value in the copied table's types. The peak of the export at 100k and 1M rows shows
// whether its memory stays flat in the row count.
//
// With a commit interval, psql also loads the rows in the export's commit groups (one \copy and
// one COMMIT per group, in one session): the cost that the groups themselves put on the server
// (each COPY statement starts its own bulk-insert buffers) is then told apart from the export's
// own. Reported as group_copy_s, group_copy_server_cpu_s and ratio_to_groups.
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

#include "BenchProcess.h"
#include "BenchServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

using benchprocess::Median;
using benchprocess::Spawn;
using benchprocess::TRun;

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

// The first line that psql prints for a query (unaligned, tuples only); empty on failure.
QString PsqlLine(const PgServer& S, const QString& Query)
{
    QTemporaryDir Dir;
    const std::string Out = Dir.filePath(QStringLiteral("out")).toStdString();
    const TRun R = Spawn({"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", S.Host.toStdString(), "-p",
                          std::to_string(S.Port), "-U", S.User.toStdString(), "-d", S.Database.toStdString(), "-c",
                          Query.toStdString()},
                         {{"PGPASSWORD", S.Password.toStdString()}}, Out);
    QFile F(QString::fromStdString(Out));
    if (!R.Ok || !F.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(F.readLine()).trimmed();
}

// The rows of the exported table against those that \copy loaded, value by value in the types
// of the copied table: "0|Rows" when every row arrived once with its values.
QString CompareTables(const PgServer& S, const QString& Copied, const QString& Exported)
{
    const QString Cols = QStringLiteral("id::bigint, txt::text, amount::double precision, d_date::date, big::bigint");
    const QString C = QStringLiteral("SELECT %1 FROM %2").arg(Cols, Copied), E = QStringLiteral("SELECT %1 FROM %2").arg(Cols, Exported);
    return PsqlLine(S, QStringLiteral("SELECT (SELECT count(*) FROM (%1 EXCEPT ALL %2) a) + (SELECT count(*) FROM (%2 EXCEPT ALL %1) b), "
                                      "(SELECT count(*) FROM %3)")
                           .arg(C, E, Exported));
}

// The CPU seconds the server has used so far: its main process, the processes it runs and
// those of them that have ended (a connection's process ends with the connection).
double ServerCpuSeconds(pid_t Postmaster)
{
    if (Postmaster <= 0)
        return 0;
    const double Tick = double(sysconf(_SC_CLK_TCK));
    // Fields after the process name: state, parent, ... utime (14), stime, cutime, cstime.
    auto Read = [](pid_t Pid, long long* Parent, long long Times[4]) {
        QFile F(QStringLiteral("/proc/%1/stat").arg(Pid));
        if (!F.open(QIODevice::ReadOnly))
            return false;
        const QByteArray T = F.readAll();
        const QList<QByteArray> Rest = T.mid(T.lastIndexOf(')') + 2).split(' ');
        if (Rest.size() < 15)
            return false;
        *Parent = Rest[1].toLongLong();
        for (int I = 0; I < 4; ++I)
            Times[I] = Rest[11 + I].toLongLong();
        return true;
    };
    long long Parent = 0, Times[4] = {};
    double Sum = 0;
    for (const QString& E : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool Number = false;
        const pid_t Pid = pid_t(E.toLongLong(&Number));
        if (Number && Pid != Postmaster && Read(Pid, &Parent, Times) && Parent == Postmaster)
            Sum += double(Times[0] + Times[1]);
    }
    if (Read(Postmaster, &Parent, Times))
        Sum += double(Times[0] + Times[1] + Times[2] + Times[3]);
    return Sum / Tick;
}

// The server's main process, when it runs on this machine: the parent of a connection's process.
pid_t ServerProcess()
{
    const auto C = benchserver::Connect(benchserver::ServerFromEnv());
    if (!C->Connected())
        return 0;
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetSQL(QStringLiteral("SELECT pg_backend_pid()"));
    Q.Open();
    QFile F(QStringLiteral("/proc/%1/stat").arg(Q.Fields()[0].AsInteger()));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray T = F.readAll();
    return pid_t(T.mid(T.lastIndexOf(')') + 2).split(' ').value(1).toLongLong());
}

int CommitInterval()
{
    return qEnvironmentVariableIsSet("KM_BENCH_DB_COMMIT") ? qEnvironmentVariableIntValue("KM_BENCH_DB_COMMIT") : 10000;
}

// The source: an SQLite file of Rows rows, and the same rows as a CSV file; with a commit
// interval also a psql script that copies them group by group, each group in its own
// transaction.
struct Source {
    QTemporaryDir Dir;
    QString Db, Csv, GroupScript;
    explicit Source(int Rows, const QString& GroupTable)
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
        const int Group = CommitInterval();
        QFile Script, Part;
        if (Group > 0) {
            GroupScript = Dir.filePath(QStringLiteral("groups.sql"));
            Script.setFileName(GroupScript);
            if (!Script.open(QIODevice::WriteOnly))
                return;
        }
        QByteArray Line;
        const QDate Base(2020, 1, 1);
        for (int X = 1; X <= Rows; ++X) {
            Line.clear();
            Line += QByteArray::number(X) + ",Grüße row " + QByteArray::number(X) + ',' + QByteArray::number(X * 1.5, 'g', 17)
                    + ',' + Base.addDays(X % 1000).toString(Qt::ISODate).toLatin1() + ','
                    + QByteArray::number(9000000000000LL + X) + '\n';
            F.write(Line);
            if (Group <= 0)
                continue;
            if ((X - 1) % Group == 0) {
                Part.close();
                Part.setFileName(Dir.filePath(QStringLiteral("group%1.csv").arg(X / Group)));
                if (!Part.open(QIODevice::WriteOnly))
                    return;
                Script.write(QStringLiteral("BEGIN;\n\\copy %1 from '%2' with (format csv)\nCOMMIT;\n")
                                 .arg(GroupTable, Part.fileName())
                                 .toUtf8());
            }
            Part.write(Line);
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
        E.SetCommitInterval(CommitInterval());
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

void BM_ExportBesideCopy(benchmark::State& State)
{
    const PgServer S = Server();
    if (!S.Ok) {
        State.SkipWithError("KM_TEST_PG_URL / KM_TEST_ODBC_PG_URL not set");
        return;
    }
    const int Rows = int(State.range(0));
    const QString CopyTable = TablePrefix() + QStringLiteral("_copy"), ExportTable = TablePrefix() + QStringLiteral("_export"),
                  GroupTable = TablePrefix() + QStringLiteral("_groups");
    const Source Src(Rows, GroupTable);
    const std::string Self = QCoreApplication::applicationFilePath().toStdString();
    const pid_t Postmaster = ServerProcess();
    // The server's processes that ended are counted once they are reaped.
    auto ServerCpuNow = [Postmaster] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return ServerCpuSeconds(Postmaster);
    };
    std::vector<double> CopyWall, CopyCpu, CopyPeak, CopyServer, Wall, Cpu, Peak, Server, Ratio, GroupWall, GroupServer,
        GroupRatio;
    for (auto _ : State) {
        for (int Round = 0; Round < Rounds; ++Round) {
            Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + CopyTable);
            Psql(S, QStringLiteral("CREATE TABLE ") + CopyTable + TableColumns);
            TRun C;
            double Before = ServerCpuNow();
            if (!Psql(S, QStringLiteral("\\copy %1 from '%2' with (format csv)").arg(CopyTable, Src.Csv), &C)) {
                State.SkipWithError("psql \\copy failed");
                return;
            }
            const double CopyServerCpu = ServerCpuNow() - Before;
            // The same rows by \copy in the export's commit groups.
            TRun G;
            double GroupServerCpu = 0;
            if (!Src.GroupScript.isEmpty()) {
                Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + GroupTable);
                Psql(S, QStringLiteral("CREATE TABLE ") + GroupTable + TableColumns);
                Before = ServerCpuNow();
                if (!Psql(S, QStringLiteral("\\i ") + Src.GroupScript, &G)) {
                    State.SkipWithError("psql \\copy by groups failed");
                    return;
                }
                GroupServerCpu = ServerCpuNow() - Before;
                Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + GroupTable);
            }
            Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + ExportTable);
            const QString ResultFile = Src.Dir.filePath(QStringLiteral("result"));
            QFile::remove(ResultFile);
            Before = ServerCpuNow();
            const TRun E = Spawn({Self, "--benchmark_filter=^BM_ExportChild", "--benchmark_format=json"},
                                 {{"KM_BENCH_DBEXPORT_CHILD", Src.Db.toStdString()},
                                  {"KM_BENCH_DBEXPORT_ROWS", std::to_string(Rows)},
                                  {"KM_BENCH_DBEXPORT_TABLE", ExportTable.toStdString()},
                                  {"KM_BENCH_DBEXPORT_RESULT", ResultFile.toStdString()}});
            if (!E.Ok || !QFile::exists(ResultFile)) {
                State.SkipWithError("the export failed");
                return;
            }
            const double ExportServerCpu = ServerCpuNow() - Before;
            // Every row arrived, each value equal to the one \copy loaded.
            const QString Same = CompareTables(S, CopyTable, ExportTable);
            if (Same != QStringLiteral("0|%1").arg(Rows)) {
                State.SkipWithError(("the exported rows differ from the copied ones: " + Same.toStdString()).c_str());
                return;
            }
            CopyWall.push_back(C.Wall);
            CopyCpu.push_back(C.Cpu);
            CopyPeak.push_back(C.PeakMiB);
            CopyServer.push_back(CopyServerCpu);
            Wall.push_back(E.Wall);
            Cpu.push_back(E.Cpu);
            Peak.push_back(E.PeakMiB);
            Server.push_back(ExportServerCpu);
            Ratio.push_back(E.Wall / C.Wall);
            std::fprintf(stderr, "%d rows, round %d: \\copy %.2f s (cpu %.2f s, server cpu %.2f s, %.0f MiB), "
                                 "export %.2f s (cpu %.2f s, server cpu %.2f s, %.0f MiB), ratio %.2f\n",
                         Rows, Round + 1, C.Wall, C.Cpu, CopyServerCpu, C.PeakMiB, E.Wall, E.Cpu, ExportServerCpu,
                         E.PeakMiB, E.Wall / C.Wall);
            if (!Src.GroupScript.isEmpty()) {
                GroupWall.push_back(G.Wall);
                GroupServer.push_back(GroupServerCpu);
                GroupRatio.push_back(E.Wall / G.Wall);
                std::fprintf(stderr, "%d rows, round %d: \\copy by commit groups %.2f s (cpu %.2f s, server cpu %.2f s), "
                                     "export / groups %.2f\n",
                             Rows, Round + 1, G.Wall, G.Cpu, GroupServerCpu, E.Wall / G.Wall);
            }
        }
    }
    State.counters["copy_s"] = Median(CopyWall);
    State.counters["copy_cpu_s"] = Median(CopyCpu);
    State.counters["copy_MiB"] = Median(CopyPeak);
    State.counters["copy_server_cpu_s"] = Median(CopyServer);
    State.counters["export_server_cpu_s"] = Median(Server);
    State.counters["export_s"] = Median(Wall);
    State.counters["export_cpu_s"] = Median(Cpu);
    State.counters["export_MiB"] = Median(Peak);
    State.counters["ratio"] = Median(Ratio);
    if (!GroupWall.empty()) {
        State.counters["group_copy_s"] = Median(GroupWall);
        State.counters["group_copy_server_cpu_s"] = Median(GroupServer);
        State.counters["ratio_to_groups"] = Median(GroupRatio);
    }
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

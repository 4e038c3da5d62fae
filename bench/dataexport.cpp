// Exporting 1,000,000 rows of 5 columns from SQLite to a comma-separated text file, side by side
// with the sqlite3 tool writing the same query with -csv to a file; and 100,000 and 1,000,000 of
// those rows to an XLSX workbook. Reported per benchmark: the
// time and the peak memory (RSS) of the process that wrote the file (meaningful with one
// benchmark a process: scripts/bench-dataexport.sh runs them so, interleaved, and prints the
// ratio with its spread). BM_CsvBesideSqlite3 runs both itself, interleaved, and checks the
// export's file against sqlite3's.
//
// Run a Release build; the table is made once in a file under the temporary folder:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
//   build-rel/bench/bench_dataexport
#include "kmDBDataSet.h"
#include "kmExport_Text.h"
#include "kmExport_Xlsx.h"

#include "BenchProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int Rows = 1000000;
const char* const Select = "SELECT id, name, amount, created, flag FROM t ORDER BY id";

QString DatabaseFile() { return QDir::temp().filePath(QStringLiteral("km_bench_dataexport.sqlite")); }
QString OutputFile(const char* Name) { return QDir::temp().filePath(QString::fromLatin1(Name)); }

bool EnsureDatabase()
{
    if (QFile::exists(DatabaseFile()))
        return true;
    QProcess P;
    P.start(QStringLiteral("sqlite3"),
            {DatabaseFile(), QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE, "
                                            "created DATETIME, flag BOOLEAN); "
                                            "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) "
                                            "INSERT INTO t SELECT g, 'customer, \"' || g || '\"', (g % 100000) / 4.0, "
                                            "datetime('2020-01-01', '+' || g || ' minutes'), g % 3 = 0 FROM s;")
                                 .arg(Rows)});
    P.waitForFinished(-1);
    return P.exitCode() == 0;
}

double PeakRssMB(int Who)
{
    rusage U{};
    getrusage(Who, &U);
    return double(U.ru_maxrss) / 1024.0;
}

void BM_Sqlite3CsvToFile(benchmark::State& State)
{
    if (!EnsureDatabase()) {
        State.SkipWithError("sqlite3 could not make the table");
        return;
    }
    for (auto _ : State) {
        QProcess P;
        P.setStandardOutputFile(OutputFile("km_bench_sqlite3.csv"));
        P.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), DatabaseFile(), QString::fromLatin1(Select)});
        P.waitForFinished(-1);
        if (P.exitCode() != 0) {
            State.SkipWithError(P.readAllStandardError().constData());
            return;
        }
    }
    State.counters["rows"] = Rows;
    State.counters["file_MB"] = double(QFile(OutputFile("km_bench_sqlite3.csv")).size()) / 1048576.0;
    State.counters["sqlite3_peak_rss_MB"] = PeakRssMB(RUSAGE_CHILDREN);
}

// Arg 1: a plain query, which the exporter reads forward only; 0: the query is shown by a
// control, so the exporter leaves it as it is and every fetched row is kept.
void BM_ExportToDelimitedText(benchmark::State& State)
{
    if (!EnsureDatabase()) {
        State.SkipWithError("sqlite3 could not make the table");
        return;
    }
    TKMConnection C;
    C.SetDBDrv(ddSQLite);
    C.SetDatabase(DatabaseFile());
    C.Open();
    const QString Out = OutputFile("km_bench_export.csv");
    for (auto _ : State) {
        QFile::remove(Out);
        TKMQuery Q;
        Q.SetConnection(&C);
        Q.SetSQL(QString::fromLatin1(Select));
        QObject Control;
        if (State.range(0) == 0)
            QObject::connect(&Q, &TDataSet::DataSetChanged, &Control, [] {});
        Q.Open();
        TKMExport2Text E;
        E.SetSrcDataset(&Q);
        E.SetSeparator(QStringLiteral(","));
        E.SetNeedTitle(false);
        // Lines end as sqlite3 -csv ends them.
        E.SetLineTerminator(QStringLiteral("\r\n"));
        E.CheckMappings();
        E.ExportToFile(Out);
        if (E.RowsExported() != Rows) {
            State.SkipWithError("wrong row count");
            return;
        }
    }
    State.counters["rows"] = Rows;
    State.counters["file_MB"] = double(QFile(Out).size()) / 1048576.0;
    State.counters["peak_rss_MB"] = PeakRssMB(RUSAGE_SELF);
}

// The same rows into an XLSX workbook, the first Arg rows of the table: the peak memory of
// 100,000 and 1,000,000 rows shows whether the export keeps the rows it has written.
void BM_ExportToXlsx(benchmark::State& State)
{
    if (!EnsureDatabase()) {
        State.SkipWithError("sqlite3 could not make the table");
        return;
    }
    const qint64 N = State.range(0);
    TKMConnection C;
    C.SetDBDrv(ddSQLite);
    C.SetDatabase(DatabaseFile());
    C.Open();
    const QString Out = OutputFile("km_bench_export.xlsx");
    for (auto _ : State) {
        QFile::remove(Out);
        TKMQuery Q;
        Q.SetConnection(&C);
        Q.SetSQL(QString::fromLatin1(Select) + QStringLiteral(" LIMIT %1").arg(N));
        Q.Open();
        TKMExport2Xlsx E;
        E.SetSrcDataset(&Q);
        E.CheckMappings();
        E.ExportToFile(Out);
        if (E.RowsExported() != N) {
            State.SkipWithError("wrong row count");
            return;
        }
    }
    State.counters["rows"] = double(N);
    State.counters["file_MB"] = double(QFile(Out).size()) / 1048576.0;
    State.counters["peak_rss_MB"] = PeakRssMB(RUSAGE_SELF);
}

// The raw fields of a CSV line: split at the commas outside quotes, each kept as written.
QList<QByteArray> RawFields(const QByteArray& Line)
{
    QList<QByteArray> Fields;
    bool Quoted = false;
    qsizetype From = 0;
    for (qsizetype I = 0; I < Line.size(); ++I) {
        if (Line[I] == '"')
            Quoted = !Quoted;
        else if (Line[I] == ',' && !Quoted) {
            Fields << Line.mid(From, I - From);
            From = I + 1;
        }
    }
    Fields << Line.mid(From);
    return Fields;
}

// The lines of the export against those of sqlite3, field by field: the same text, the amount
// the same number, the date-time and the flag as the export writes them (without the quotes
// sqlite3 puts around a value with a blank, a time of 00:00:00 left out, 1 and 0 as True and
// False). Empty when they agree, else the first difference.
QString CompareWithSqlite3(const QString& Ours, const QString& Theirs)
{
    QFile A(Ours), B(Theirs);
    if (!A.open(QIODevice::ReadOnly) || !B.open(QIODevice::ReadOnly))
        return QStringLiteral("a file cannot be read");
    qint64 Line = 0;
    for (;;) {
        QByteArray X = A.readLine(), Y = B.readLine();
        if (X.isEmpty() && Y.isEmpty())
            break;
        ++Line;
        while (X.endsWith('\n') || X.endsWith('\r'))
            X.chop(1);
        while (Y.endsWith('\n') || Y.endsWith('\r'))
            Y.chop(1);
        const QList<QByteArray> F = RawFields(X), G = RawFields(Y);
        bool Same = F.size() == 5 && G.size() == 5 && F[0] == G[0] && F[1] == G[1];
        Same = Same && F[2].toDouble() == G[2].toDouble();
        // sqlite3 quotes every value with a blank; the export only those that need quotes.
        QByteArray Time = G[3];
        if (Time.size() > 1 && Time.startsWith('"') && Time.endsWith('"') && !Time.mid(1, Time.size() - 2).contains('"'))
            Time = Time.mid(1, Time.size() - 2);
        if (Time.endsWith(" 00:00:00"))
            Time.truncate(10);
        Same = Same && F[3] == Time && F[4] == (G[4] == "1" ? "True" : G[4] == "0" ? "False" : G[4]);
        if (!Same)
            return QStringLiteral("line %1: \"%2\" against \"%3\"").arg(Line).arg(QString::fromUtf8(X), QString::fromUtf8(Y));
    }
    return Line == Rows ? QString() : QStringLiteral("%1 lines, not %2").arg(Line).arg(Rows);
}

// The export beside sqlite3 -csv, each in a process of its own (the export in this program
// started again for BM_ExportToDelimitedText/1), three interleaved rounds (KM_BENCH_CSV_ROUNDS:
// another count); every export's file checked against sqlite3's. Reported: the medians of the
// wall seconds, CPU seconds and peak resident memory of both and of the ratios export / sqlite3.
void BM_CsvBesideSqlite3(benchmark::State& State)
{
    if (!EnsureDatabase()) {
        State.SkipWithError("sqlite3 could not make the table");
        return;
    }
    const int Rounds = qMax(1, qEnvironmentVariableIsSet("KM_BENCH_CSV_ROUNDS") ? qEnvironmentVariableIntValue("KM_BENCH_CSV_ROUNDS") : 3);
    const std::string Self = QCoreApplication::applicationFilePath().toStdString();
    const QString Theirs = OutputFile("km_bench_sqlite3.csv");
    std::vector<double> OwnWall, OwnCpu, OwnPeak, PeerWall, PeerCpu, PeerPeak, Ratio, CpuRatio;
    for (auto _ : State) {
        for (int Round = 0; Round < Rounds; ++Round) {
            const benchprocess::TRun P = benchprocess::Spawn(
                {"sqlite3", "-csv", DatabaseFile().toStdString(), Select}, {}, Theirs.toStdString());
            const benchprocess::TRun E =
                benchprocess::Spawn({Self, "--benchmark_filter=^BM_ExportToDelimitedText/1/", "--benchmark_format=json"}, {});
            if (!P.Ok || !E.Ok) {
                State.SkipWithError(P.Ok ? "the export failed" : "sqlite3 failed");
                return;
            }
            const QString Diff = CompareWithSqlite3(OutputFile("km_bench_export.csv"), Theirs);
            if (!Diff.isEmpty()) {
                State.SkipWithError(("the export differs from sqlite3's output: " + Diff.toStdString()).c_str());
                return;
            }
            OwnWall.push_back(E.Wall);
            OwnCpu.push_back(E.Cpu);
            OwnPeak.push_back(E.PeakMiB);
            PeerWall.push_back(P.Wall);
            PeerCpu.push_back(P.Cpu);
            PeerPeak.push_back(P.PeakMiB);
            Ratio.push_back(E.Wall / P.Wall);
            CpuRatio.push_back(P.Cpu > 0 ? E.Cpu / P.Cpu : 0);
            std::fprintf(stderr,
                         "round %d: sqlite3 %.2f s, CPU %.2f s (%.0f MiB), export %.2f s, CPU %.2f s (%.0f MiB), "
                         "ratio %.2f, CPU ratio %.2f\n",
                         Round + 1, P.Wall, P.Cpu, P.PeakMiB, E.Wall, E.Cpu, E.PeakMiB, E.Wall / P.Wall, CpuRatio.back());
        }
    }
    State.counters["sqlite3_s"] = benchprocess::Median(PeerWall);
    State.counters["sqlite3_MiB"] = benchprocess::Median(PeerPeak);
    State.counters["export_s"] = benchprocess::Median(OwnWall);
    State.counters["export_MiB"] = benchprocess::Median(OwnPeak);
    State.counters["ratio"] = benchprocess::Median(Ratio);
    State.counters["sqlite3_cpu_s"] = benchprocess::Median(PeerCpu);
    State.counters["export_cpu_s"] = benchprocess::Median(OwnCpu);
    State.counters["cpu_ratio"] = benchprocess::Median(CpuRatio);
}

BENCHMARK(BM_CsvBesideSqlite3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Sqlite3CsvToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportToDelimitedText)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportToDelimitedText)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportToXlsx)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

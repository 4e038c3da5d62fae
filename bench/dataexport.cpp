// Exporting 1,000,000 rows of 5 columns from SQLite to a comma-separated text file, side by side
// with the sqlite3 tool writing the same query with -csv to a file; and 100,000 and 1,000,000 of
// those rows to an XLSX workbook. Reported per benchmark: the
// time and the peak memory (RSS) of the process that wrote the file (meaningful with one
// benchmark a process: scripts/bench-dataexport.sh runs them so, interleaved, and prints the
// ratio with its spread).
//
// Run a Release build; the table is made once in a file under the temporary folder:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
//   build-rel/bench/bench_dataexport
#include "kmDBDataSet.h"
#include "kmExport_Text.h"
#include "kmExport_Xlsx.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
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
        E.SetLineTerminator(QStringLiteral("\n"));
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

BENCHMARK(BM_Sqlite3CsvToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportToDelimitedText)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportToDelimitedText)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportToXlsx)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

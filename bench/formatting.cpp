// Formatting a grouped report over 100,000 and 1,000,000 generated rows of a SQLite table:
// two group levels with headers and totals, a data band of three field values, a grand total
// and a page footer "Page N of M" (so the run takes its second pass). Reported per benchmark:
// records per second, the pages written, the size of the page file and the peak memory (RSS)
// of the process so far (meaningful for the first benchmark of a process only: run one with
// --benchmark_filter for each figure).
//   BM_FormatGroupedReport/N/S    the field values come from data texts
//   BM_FormatEmbeddedFields/N/S   the same values from expression texts that embed
//                                 <<<dataset_field_val(...)>>>
// S 0: the data set is read forward only (nothing else shows it); S 1: a control shows it, so
// every fetched row is kept.
//
// Run a Release build:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
//   QT_QPA_PLATFORM=offscreen build-rel/bench/bench_formatting
// With KM_BENCH_PAGE_FILE set, each run also copies its page file there with the row count
// appended to the name, so the output of two builds can be compared byte for byte.
#include "BenchReport.h"
#include "kmDBDataSet.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// A table of Rows rows: region (10 values), city (100 values in all), order number and amount,
// in group order.
QString MakeDatabase(const QTemporaryDir& Dir, int Rows)
{
    const QString File = Dir.filePath(QStringLiteral("rows_%1.sqlite").arg(Rows));
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_make"));
        Db.setDatabaseName(File);
        Db.open();
        QSqlQuery Q(Db);
        Q.exec(QStringLiteral("CREATE TABLE rows (region TEXT, city TEXT, order_no INTEGER, amount REAL)"));
        Db.transaction();
        Q.prepare(QStringLiteral("INSERT INTO rows VALUES (?, ?, ?, ?)"));
        for (int K = 0; K < Rows; ++K) {
            const int City = int(qint64(K) * 100 / Rows);
            Q.addBindValue(QStringLiteral("Region %1").arg(City / 10, 2, 10, QLatin1Char('0')));
            Q.addBindValue(QStringLiteral("City %1").arg(City, 3, 10, QLatin1Char('0')));
            Q.addBindValue(K + 1);
            Q.addBindValue(double((K * 37) % 10000) / 100.0);
            Q.exec();
        }
        Db.commit();
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_make"));
    return File;
}

using benchreport::AddText;

// A field's value: a data text naming the field, or an expression text embedding its value.
void AddField(TKMBand* Band, const QString& Field, float LeftMM, bool Embedded)
{
    if (Embedded)
        AddText<TKMExpression>(Band, QStringLiteral("<<<dataset_field_val(1, '%1')>>>").arg(Field), LeftMM);
    else
        AddText<TKMDBText>(Band, Field, LeftMM);
}

void BuildReport(TKMReport& R, bool Embedded)
{
    benchreport::HideAllBands(R);
    auto Show = [&R](int Index) { return benchreport::ShowBand(R, Index); };
    R.ReportOptions()->SetGroupingExpression1(QStringLiteral("dataset_field_val(1, 'region')"));
    R.ReportOptions()->SetGroupingExpression2(QStringLiteral("dataset_field_val(1, 'city')"));
    AddField(Show(biGroupHeader), QStringLiteral("region"), 0, Embedded);
    AddField(Show(biSubGroup1Header), QStringLiteral("city"), 10, Embedded);
    TKMBand* Data = Show(biData);
    AddField(Data, QStringLiteral("order_no"), 20, Embedded);
    AddField(Data, QStringLiteral("city"), 60, Embedded);
    AddField(Data, QStringLiteral("amount"), 100, Embedded);
    auto Sum = [&](int Band, int CalcType, int Level) {
        AddText<TKMExpression>(Show(Band), QStringLiteral("dataset_sum(1, %1, 'amount')").arg(Level), 100)
            ->SetCalcType(CalcType);
    };
    Sum(biSubGroup1Totals, 3, 2);
    Sum(biGroupTotals, 2, 1);
    Sum(biTotals, 0, 0);
    AddText(Show(biPageFooter), QStringLiteral("Page <<<page_number>>> of <<<page_count>>>"), 0);
}

void SavePageFile(QIODevice& Stream, const QString& Name)
{
    QFile Out(Name);
    if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const qint64 Remembered = Stream.pos();
    Stream.seek(0);
    while (!Stream.atEnd())
        Out.write(Stream.read(1 << 20));
    Stream.seek(Remembered);
}

long PeakRssKiB()
{
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_maxrss;
}

void FormatGroupedReport(benchmark::State& State, bool Embedded)
{
    const int Rows = int(State.range(0));
    QTemporaryDir Dir;
    const QString File = MakeDatabase(Dir, Rows);
    TKMConnection Conn;
    Conn.SetDBDrv(ddSQLite);
    Conn.SetDbEngine(dbtFireDAC);
    Conn.SetDatabase(File);
    Conn.Open();
    qint32 Pages = 0;
    qint64 StreamSize = 0;
    for (auto _ : State) {
        State.PauseTiming();
        TKMQuery Q;
        Q.SetSQL(QStringLiteral("SELECT region, city, order_no, amount FROM rows ORDER BY rowid"));
        Q.SetConnection(&Conn);
        Q.Open();
        QObject Control;
        if (State.range(1) != 0)
            QObject::connect(&Q, &TDataSet::DataSetChanged, &Control, [] {});
        TKMReport R;
        BuildReport(R, Embedded);
        R.DataOptions()->SetDataset(&Q);
        State.ResumeTiming();
        if (!R.FormatPages(100, nullptr, nullptr, nullptr, nullptr))
            State.SkipWithError("formatting stopped");
        State.PauseTiming();
        Pages = R.PageCount();
        StreamSize = R.PageStream() ? R.PageStream()->size() : 0;
        if (const QString Copy = qEnvironmentVariable("KM_BENCH_PAGE_FILE"); !Copy.isEmpty() && R.PageStream())
            SavePageFile(*R.PageStream(), Copy + QString::number(Rows));
        R.UnloadPreview();
        R.DataOptions()->SetDataset(nullptr);
        State.ResumeTiming();
    }
    State.counters["records/s"] = benchmark::Counter(double(Rows) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["pages"] = Pages;
    State.counters["page_file_MiB"] = double(StreamSize) / (1024.0 * 1024.0);
    State.counters["peak_rss_MiB"] = double(PeakRssKiB()) / 1024.0;
}
void BM_FormatGroupedReport(benchmark::State& State) { FormatGroupedReport(State, false); }
void BM_FormatEmbeddedFields(benchmark::State& State) { FormatGroupedReport(State, true); }
BENCHMARK(BM_FormatGroupedReport)->ArgsProduct({{100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FormatEmbeddedFields)->ArgsProduct({{100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

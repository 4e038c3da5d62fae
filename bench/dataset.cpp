// Reading 1,000,000 rows of 5 columns from PostgreSQL through a data set, side by side with
// psql writing the same rows with \copy to /dev/null. The server comes from KM_TEST_PG_URL
// (psql://user:password@host:port/database). Reported per benchmark: the time, the peak
// memory (RSS) of the process that read the rows, the size of the rows in text form and the
// memory the data set's row store holds.
//
// Run a Release build under /usr/bin/time -v for the peak memory of the whole process:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
//   /usr/bin/time -v build-rel/bench/bench_dataset
#include "kmDBDataSet.h"

#include "BenchServer.h"

#include <QProcess>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr int Rows = 1000000;
const char* const TableName = "km_bench_dataset";
const char* const Select = "SELECT id, name, amount, created, flag FROM km_bench_dataset ORDER BY id";

using benchserver::Connect;
using benchserver::ServerFromEnv;
using benchserver::TServer;

// Creates the table once; later runs find it filled.
void EnsureTable(const TServer& S)
{
    auto C = Connect(S);
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM pg_class WHERE relname = :t"));
    Q.ParamByName(QStringLiteral("t")).SetAsString(QString::fromLatin1(TableName));
    Q.Open();
    if (Q.Fields()[0].AsInteger() > 0) {
        Q.Close();
        Q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(TableName)));
        Q.Open();
        if (Q.Fields()[0].AsInteger() == Rows)
            return;
        Q.Close();
        C->ExecSQL(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(TableName)));
    }
    Q.Close();
    C->ExecSQL(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(40), amount NUMERIC(12,2), "
                              "created TIMESTAMP, flag BOOLEAN)").arg(QString::fromLatin1(TableName)));
    C->ExecSQL(QStringLiteral("INSERT INTO %1 SELECT g, 'customer ' || g, (g %% 100000) / 4.0, "
                              "TIMESTAMP '2020-01-01' + g * INTERVAL '1 minute', g %% 3 = 0 FROM generate_series(1, %2) g")
                   .arg(QString::fromLatin1(TableName))
                   .arg(Rows)
                   .replace(QLatin1String("%%"), QLatin1String("%")));
    C->ExecSQL(QStringLiteral("ANALYZE %1").arg(QString::fromLatin1(TableName)));
}

QStringList PsqlArgs(const TServer& S, const QString& Target)
{
    return {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), S.Host, QStringLiteral("-p"), QString::number(S.Port),
            QStringLiteral("-U"), S.User, QStringLiteral("-d"), S.Database, QStringLiteral("-c"),
            QStringLiteral("\\copy (%1) to %2").arg(QString::fromLatin1(Select), Target)};
}

QProcessEnvironment PsqlEnv(const TServer& S)
{
    QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
    E.insert(QStringLiteral("PGPASSWORD"), S.Password);
    return E;
}

double PeakRssMB(int Who)
{
    rusage U{};
    getrusage(Who, &U);
    return double(U.ru_maxrss) / 1024.0;
}

// The size of the rows in text form, as psql writes them.
qint64 RawDataBytes(const TServer& S)
{
    static qint64 Bytes = -1;
    if (Bytes >= 0)
        return Bytes;
    QProcess P;
    P.setProcessEnvironment(PsqlEnv(S));
    P.start(QStringLiteral("psql"), PsqlArgs(S, QStringLiteral("stdout")));
    Bytes = 0;
    while (P.waitForReadyRead(60000))
        Bytes += P.readAllStandardOutput().size();
    P.waitForFinished();
    return Bytes;
}

void BM_PsqlCopyToDevNull(benchmark::State& State)
{
    const TServer S = ServerFromEnv();
    if (!S.Valid) {
        State.SkipWithError("KM_TEST_PG_URL is not set");
        return;
    }
    EnsureTable(S);
    for (auto _ : State) {
        QProcess P;
        P.setProcessEnvironment(PsqlEnv(S));
        P.start(QStringLiteral("psql"), PsqlArgs(S, QStringLiteral("'/dev/null'")));
        P.waitForFinished(-1);
        if (P.exitCode() != 0) {
            State.SkipWithError(P.readAllStandardError().constData());
            return;
        }
    }
    State.counters["rows"] = Rows;
    State.counters["raw_text_MB"] = double(RawDataBytes(S)) / 1048576.0;
    State.counters["psql_peak_rss_MB"] = PeakRssMB(RUSAGE_CHILDREN);
}

void BM_DataSetIterate(benchmark::State& State)
{
    const TServer S = ServerFromEnv();
    if (!S.Valid) {
        State.SkipWithError("KM_TEST_PG_URL is not set");
        return;
    }
    EnsureTable(S);
    auto C = Connect(S);
    qint64 StoreBytes = 0;
    qint64 Check = 0;
    for (auto _ : State) {
        TKMQuery Q;
        Q.SetConnection(C.get());
        Q.SetSQL(QString::fromLatin1(Select));
        Q.Open();
        TField& Id = Q.Fields()[0];
        TField& Name = Q.Fields()[1];
        TField& Amount = Q.Fields()[2];
        TField& Created = Q.Fields()[3];
        TField& Flag = Q.Fields()[4];
        int N = 0;
        for (; !Q.Eof(); Q.Next()) {
            Check += Id.AsInteger() + Name.AsString().size() + Amount.AsBCD().size() + qint64(Created.AsDateTime()) +
                     (Flag.AsBoolean() ? 1 : 0);
            ++N;
        }
        if (N != Rows) {
            State.SkipWithError("wrong row count");
            return;
        }
        StoreBytes = Q.RowStoreBytes();
    }
    benchmark::DoNotOptimize(Check);
    State.counters["rows"] = Rows;
    State.counters["raw_text_MB"] = double(RawDataBytes(S)) / 1048576.0;
    State.counters["row_store_MB"] = double(StoreBytes) / 1048576.0;
    State.counters["peak_rss_MB"] = PeakRssMB(RUSAGE_SELF);
}

BENCHMARK(BM_PsqlCopyToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DataSetIterate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

// Export of an SQLite table into a PostgreSQL table through the ADO-like engine (an ODBC data
// source; the rows themselves go by COPY over a connection of the client library, in groups of
// 10,000 rows, a commit every 10,000 rows) side by side with psql's \copy of the same rows from a
// CSV file. Reported: rows per second of each.
//
// Needs the PostgreSQL test server and its ODBC data source (scripts/db/servers.sh start; then
// source the servers.env it writes). Rows: KM_BENCH_DB_ROWS (default 1,000,000).
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel --target bench_dbexport
//   source /path/to/servers.env && QT_QPA_PLATFORM=offscreen build-rel/bench/bench_dbexport
// scripts/bench-dbexport.sh runs it a few times and prints the ratio to \copy of each run.
#include "kmDBDataSet.h"
#include "kmExport_DB.h"
#include "kmSqlConnection.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

int Rows()
{
    const int N = qEnvironmentVariableIntValue("KM_BENCH_DB_ROWS");
    return N > 0 ? N : 1000000;
}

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
    S.Port = U.port();
    S.User = U.userName();
    S.Password = U.password();
    S.Database = U.path().mid(1);
    S.Dsn = D.path().mid(1);
    S.Ok = U.isValid() && !S.Host.isEmpty() && !S.Dsn.isEmpty();
    return S;
}

bool Psql(const PgServer& S, const QString& Command, QString* Err = nullptr)
{
    QProcess P;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("PGPASSWORD"), S.Password);
    P.setProcessEnvironment(Env);
    P.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), S.Host,
                                     QStringLiteral("-p"), QString::number(S.Port), QStringLiteral("-U"), S.User,
                                     QStringLiteral("-d"), S.Database, QStringLiteral("-c"), Command});
    P.waitForFinished(-1);
    if (Err)
        *Err = QString::fromUtf8(P.readAllStandardError());
    return P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
}

// The source: an SQLite file of Rows() rows, and the same rows as a CSV file.
struct Source {
    QTemporaryDir Dir;
    QString Db, Csv;
    std::unique_ptr<TKMConnection> Conn;
    std::unique_ptr<TKMQuery> Query;
    Source()
    {
        Db = Dir.filePath(QStringLiteral("src.sqlite"));
        Csv = Dir.filePath(QStringLiteral("src.csv"));
        Conn = std::make_unique<TKMConnection>();
        Conn->SetDBDrv(ddSQLite);
        Conn->SetDatabase(Db);
        Conn->Open();
        Conn->ExecSQL(QStringLiteral("CREATE TABLE src (id INTEGER PRIMARY KEY, txt VARCHAR(60), amount DOUBLE, "
                                     "d_date DATE, big BIGINT)"));
        Conn->ExecSQL(QStringLiteral("INSERT INTO src WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                                     "WHERE x < %1) SELECT x, 'Grüße row ' || x, x * 1.5, "
                                     "date('2020-01-01', '+' || (x % 1000) || ' days'), 9000000000000 + x FROM c")
                          .arg(Rows()));
        Query = std::make_unique<TKMQuery>();
        Query->SetConnection(Conn.get());
        Query->SetSQL(QStringLiteral("SELECT * FROM src ORDER BY id"));
        Query->Open();
        QFile F(Csv);
        F.open(QIODevice::WriteOnly);
        QTextStream Out(&F);
        for (int X = 1; X <= Rows(); ++X)
            Out << X << ",Grüße row " << X << ',' << X * 1.5 << ','
                << QDate(2020, 1, 1).addDays(X % 1000).toString(Qt::ISODate) << ',' << 9000000000000LL + X << '\n';
    }
};

Source& TheSource()
{
    static Source S;
    return S;
}

const QString TableColumns = QStringLiteral("(id BIGINT, txt VARCHAR(60), amount DOUBLE PRECISION, d_date DATE, big BIGINT)");

void BM_ExportParameterized(benchmark::State& State)
{
    const PgServer S = Server();
    if (!S.Ok) {
        State.SkipWithError("KM_TEST_PG_URL / KM_TEST_ODBC_PG_URL not set");
        return;
    }
    Source& Src = TheSource();
    const QString Table = QStringLiteral("km_bench_export");
    for (auto _ : State) {
        State.PauseTiming();
        Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + Table);
        TKMExportADO E;
        E.SetConnectionString(QStringLiteral("Provider=MSDASQL;DSN=") + S.Dsn);
        E.SetUserName(S.User);
        E.SetPassword(S.Password);
        E.SetSrcDataset(Src.Query.get());
        E.SetTargetTableName(Table);
        E.SetExportMode(emCreateInsert);
        E.SetCommitInterval(10000);
        State.ResumeTiming();
        if (!E.Connect() || !E.CreateTarget()) {
            State.SkipWithError("the target could not be made");
            return;
        }
        E.ExportToDB();
        E.CloseTarget();
        if (E.RowsExported() != Rows())
            State.SkipWithError("not every row was exported");
    }
    State.counters["rows/s"] = benchmark::Counter(double(Rows()) * State.iterations(), benchmark::Counter::kIsRate);
    Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + Table);
}

void BM_PsqlCopy(benchmark::State& State)
{
    const PgServer S = Server();
    if (!S.Ok) {
        State.SkipWithError("KM_TEST_PG_URL not set");
        return;
    }
    Source& Src = TheSource();
    const QString Table = QStringLiteral("km_bench_copy");
    for (auto _ : State) {
        State.PauseTiming();
        Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + Table);
        Psql(S, QStringLiteral("CREATE TABLE ") + Table + TableColumns);
        State.ResumeTiming();
        QString Err;
        if (!Psql(S, QStringLiteral("\\copy %1 from '%2' with (format csv)").arg(Table, Src.Csv), &Err)) {
            State.SkipWithError(Err.toStdString().c_str());
            return;
        }
    }
    State.counters["rows/s"] = benchmark::Counter(double(Rows()) * State.iterations(), benchmark::Counter::kIsRate);
    Psql(S, QStringLiteral("DROP TABLE IF EXISTS ") + Table);
}

BENCHMARK(BM_PsqlCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportParameterized)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

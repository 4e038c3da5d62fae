// Scripts of a 200-table PostgreSQL schema (each table with a primary key, a foreign key, a check
// constraint, an index, comments and a grant), side by side with pg_dump --schema-only of the
// same schema, scripted table by table and in one call that reads the catalog of all the tables
// up front, and (BM_ChosenOneByOneBesidePgDump) chosen one at a time as whole processes beside
// pg_dump, interleaved. The server comes from KM_TEST_PG_URL (psql://user:password@host:port/database);
// the schema "km_bench_ddl" (or KM_BENCH_PGDDL_SCHEMA) is created on the first run and kept.
//
//   build/bench/bench_pgddl
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmSqlConnection.h"
#include "kmUtils_PGSQL.h"

#include "BenchProcess.h"
#include "BenchServer.h"

#include <QCoreApplication>
#include <cstdio>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

constexpr int Tables = 200;
// The schema: KM_BENCH_PGDDL_SCHEMA when it is a plain lower-case name (it goes into the
// statements as it stands), else "km_bench_ddl".
QString SchemaName()
{
    static const QString Name = [] {
        const QString E = qEnvironmentVariable("KM_BENCH_PGDDL_SCHEMA");
        static const QRegularExpression Plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
        return Plain.match(E).hasMatch() ? E : QStringLiteral("km_bench_ddl");
    }();
    return Name;
}

// The I-th table of the schema, "schema.t007".
QString TableName(int I)
{
    return QStringLiteral("%1.t%2").arg(SchemaName()).arg(I, 3, 10, QLatin1Char('0'));
}

// The wall time of the last pg_dump run, which the generator's runs are compared with.
double DumpSeconds = 0;

using benchserver::Connect;
using benchserver::ServerFromEnv;
using benchserver::TServer;

void EnsureSchema(TKMConnection* C)
{
    TKMQuery Q;
    Q.SetConnection(C);
    Q.SetSQL(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE n.nspname = :s AND c.relkind = 'r'"));
    Q.ParamByName(QStringLiteral("s")).SetAsString(SchemaName());
    Q.Open();
    const int Have = Q.Fields()[0].AsInteger();
    Q.Close();
    if (Have == Tables)
        return;
    const QString S = SchemaName();
    C->ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(S));
    C->ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(S));
    for (int I = 0; I < Tables; ++I) {
        const QString T = TableName(I);
        QString Sql = QStringLiteral("CREATE TABLE %1 (id serial PRIMARY KEY, name varchar(40) NOT NULL DEFAULT 'x', "
                                     "amount numeric(12,2) CHECK (amount >= 0), created timestamp DEFAULT now(), "
                                     "flag boolean, note text, parent_id integer%2)")
                          .arg(T, I > 0 ? QStringLiteral(" REFERENCES %1 (id)").arg(TableName(I - 1))
                                        : QString());
        C->ExecSQL(Sql);
        C->ExecSQL(QStringLiteral("CREATE INDEX ON %1 (name, created)").arg(T));
        C->ExecSQL(QStringLiteral("COMMENT ON TABLE %1 IS 'table %2'").arg(T).arg(I));
        C->ExecSQL(QStringLiteral("COMMENT ON COLUMN %1.name IS 'the name'").arg(T));
        C->ExecSQL(QStringLiteral("GRANT SELECT ON %1 TO PUBLIC").arg(T));
    }
}

void BM_PgDumpSchemaOnly(benchmark::State& State)
{
    const TServer S = ServerFromEnv();
    if (!S.Valid) {
        State.SkipWithError("KM_TEST_PG_URL is not set");
        return;
    }
    EnsureSchema(Connect(S).get());
    qint64 Bytes = 0;
    for (auto _ : State) {
        QElapsedTimer Clock;
        Clock.start();
        QProcess P;
        QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
        E.insert(QStringLiteral("PGPASSWORD"), S.Password);
        P.setProcessEnvironment(E);
        P.start(QStringLiteral("pg_dump"), {QStringLiteral("--schema-only"), QStringLiteral("-h"), S.Host,
                                            QStringLiteral("-p"), QString::number(S.Port), QStringLiteral("-U"), S.User,
                                            QStringLiteral("-n"), SchemaName(), S.Database});
        Bytes = 0;
        while (P.waitForReadyRead(60000))
            Bytes += P.readAllStandardOutput().size();
        P.waitForFinished(-1);
        if (P.exitCode() != 0) {
            State.SkipWithError(P.readAllStandardError().constData());
            return;
        }
        DumpSeconds = double(Clock.nsecsElapsed()) / 1e9;
    }
    State.counters["tables"] = Tables;
    State.counters["script_KB"] = double(Bytes) / 1024.0;
}

// Every part of a table script: the table, its grants, comments, indexes and constraints.
TDDLOptions FullOptions()
{
    TDDLOptions O;
    O.CreateTable = O.GrantPrivileges = O.AddObjectComments = O.AddColumnComments = O.CreateIndexes =
        O.CreatePrimaryKey = O.CreateForeignKeys = O.CreateCheckConstraints = true;
    return O;
}

void BM_PGGetObjectDDL(benchmark::State& State)
{
    const TServer S = ServerFromEnv();
    if (!S.Valid) {
        State.SkipWithError("KM_TEST_PG_URL is not set");
        return;
    }
    auto C = Connect(S);
    EnsureSchema(C.get());
    const TDDLOptions O = FullOptions();
    qint64 Bytes = 0;
    double Seconds = 0;
    for (auto _ : State) {
        QElapsedTimer Clock;
        Clock.start();
        TKMQuery Q;
        Q.SetConnection(C.get());
        Bytes = 0;
        for (int I = 0; I < Tables; ++I) {
            const QString Name = TableName(I);
            Bytes += PGGetObjectDDL({}, QStringLiteral("TABLE"), Name, QStringLiteral(";"), &Q, &O, nullptr, {}).size();
        }
        Seconds = double(Clock.nsecsElapsed()) / 1e9;
    }
    if (DumpSeconds > 0)
        State.counters["x_pg_dump"] = Seconds / DumpSeconds;
    State.counters["tables"] = Tables;
    State.counters["script_KB"] = double(Bytes) / 1024.0;
}

// The same scripts in one call: the catalog of all the tables read set-based up front.
void BM_PGGetTablesDDL(benchmark::State& State)
{
    const TServer S = ServerFromEnv();
    if (!S.Valid) {
        State.SkipWithError("KM_TEST_PG_URL is not set");
        return;
    }
    auto C = Connect(S);
    EnsureSchema(C.get());
    const TDDLOptions O = FullOptions();
    QStringList Names;
    for (int I = 0; I < Tables; ++I)
        Names << TableName(I);
    qint64 Bytes = 0;
    double Seconds = 0;
    for (auto _ : State) {
        QElapsedTimer Clock;
        Clock.start();
        TKMQuery Q;
        Q.SetConnection(C.get());
        Bytes = 0;
        for (const QString& Script : PGGetTablesDDL(Names, QStringLiteral(";"), &Q, &O, nullptr))
            Bytes += Script.size();
        Seconds = double(Clock.nsecsElapsed()) / 1e9;
    }
    if (DumpSeconds > 0)
        State.counters["x_pg_dump"] = Seconds / DumpSeconds;
    State.counters["tables"] = Tables;
    State.counters["script_KB"] = double(Bytes) / 1024.0;
}

// One table fifty times: its own queries (PGGetObjectDDL) against the set-based ones for a list
// of one (PGGetTablesDDL), which takes the set-based way for one table too.
void BM_OneTable(benchmark::State& State)
{
    const TServer S = ServerFromEnv();
    if (!S.Valid) {
        State.SkipWithError("KM_TEST_PG_URL is not set");
        return;
    }
    auto C = Connect(S);
    EnsureSchema(C.get());
    const TDDLOptions O = FullOptions();
    const QString Name = SchemaName() + QStringLiteral(".t100");
    const bool ReadAhead = State.range(0) != 0;
    TKMQuery Q;
    Q.SetConnection(C.get());
    for (auto _ : State)
        for (int I = 0; I < 50; ++I) {
            if (ReadAhead)
                PGGetTablesDDL({Name}, QStringLiteral(";"), &Q, &O, nullptr);
            else
                PGGetObjectDDL({}, QStringLiteral("TABLE"), Name, QStringLiteral(";"), &Q, &O, nullptr, {});
        }
    State.SetLabel(ReadAhead ? "set-based" : "own queries");
}

// The child of BM_ChosenOneByOneBesidePgDump: a whole process that connects and scripts the 200
// tables chosen one at a time (TPGTableSelection), as the program does for a selection.
void BM_ChosenOneByOneChild(benchmark::State& State)
{
    const TServer S = ServerFromEnv();
    if (!S.Valid || !qEnvironmentVariableIsSet("KM_BENCH_PGDDL_CHILD")) {
        State.SkipWithError("runs as the child of BM_ChosenOneByOneBesidePgDump");
        return;
    }
    const TDDLOptions O = FullOptions();
    qint64 Bytes = 0;
    for (auto _ : State) {
        auto C = Connect(S);
        TKMQuery Q;
        Q.SetConnection(C.get());
        TPGTableSelection Selection(&Q, QStringLiteral(";"), &O);
        for (int I = 0; I < Tables; ++I)
            Bytes += Selection.Script(TableName(I)).size();
    }
    State.counters["script_KB"] = double(Bytes) / 1024.0;
}

// pg_dump --schema-only of the schema beside a process of this program that scripts its 200
// tables chosen one at a time, both whole processes, three interleaved rounds; first the
// scripts of the tables chosen one at a time are checked against those of the set-based call.
// Reported: the medians of the wall seconds and peak memory of both and of the ratio.
void BM_ChosenOneByOneBesidePgDump(benchmark::State& State)
{
    const TServer S = ServerFromEnv();
    if (!S.Valid) {
        State.SkipWithError("KM_TEST_PG_URL is not set");
        return;
    }
    {
        auto C = Connect(S);
        EnsureSchema(C.get());
        const TDDLOptions O = FullOptions();
        QStringList Names;
        for (int I = 0; I < Tables; ++I)
            Names << TableName(I);
        TKMQuery Q;
        Q.SetConnection(C.get());
        const QStringList Together = PGGetTablesDDL(Names, QStringLiteral(";"), &Q, &O, nullptr);
        TPGTableSelection Selection(&Q, QStringLiteral(";"), &O);
        for (int I = 0; I < Tables; ++I)
            if (Selection.Script(Names[I]) != Together.value(I)) {
                State.SkipWithError(("the script of " + Names[I].toStdString() + " differs from the set-based one").c_str());
                return;
            }
    }
    const std::string Self = QCoreApplication::applicationFilePath().toStdString();
    std::vector<double> DumpWall, DumpPeak, OwnWall, OwnPeak, Ratio;
    constexpr int Rounds = 3;
    for (auto _ : State) {
        for (int Round = 0; Round < Rounds; ++Round) {
            const benchprocess::TRun D = benchprocess::Spawn(
                {"pg_dump", "--schema-only", "-h", S.Host.toStdString(), "-p", std::to_string(S.Port), "-U",
                 S.User.toStdString(), "-n", SchemaName().toStdString(), S.Database.toStdString()},
                {{"PGPASSWORD", S.Password.toStdString()}});
            const benchprocess::TRun E = benchprocess::Spawn(
                {Self, "--benchmark_filter=^BM_ChosenOneByOneChild", "--benchmark_format=json"},
                {{"KM_BENCH_PGDDL_CHILD", "1"}});
            if (!D.Ok || !E.Ok) {
                State.SkipWithError(D.Ok ? "the scripts failed" : "pg_dump failed");
                return;
            }
            DumpWall.push_back(D.Wall);
            DumpPeak.push_back(D.PeakMiB);
            OwnWall.push_back(E.Wall);
            OwnPeak.push_back(E.PeakMiB);
            Ratio.push_back(E.Wall / D.Wall);
            std::fprintf(stderr, "round %d: pg_dump %.2f s (%.0f MiB), chosen one by one %.2f s (%.0f MiB), ratio %.2f\n",
                         Round + 1, D.Wall, D.PeakMiB, E.Wall, E.PeakMiB, E.Wall / D.Wall);
        }
    }
    State.counters["pg_dump_s"] = benchprocess::Median(DumpWall);
    State.counters["pg_dump_MiB"] = benchprocess::Median(DumpPeak);
    State.counters["own_s"] = benchprocess::Median(OwnWall);
    State.counters["own_MiB"] = benchprocess::Median(OwnPeak);
    State.counters["ratio"] = benchprocess::Median(Ratio);
}

// One round: the server's dump, then each way of the generator with its time over the dump's
// (x_pg_dump). Run the program three times for three interleaved rounds and take the medians.
BENCHMARK(BM_PgDumpSchemaOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PGGetObjectDDL)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PGGetTablesDDL)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OneTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ChosenOneByOneBesidePgDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ChosenOneByOneChild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

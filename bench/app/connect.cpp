// The report's data set in the main window at scale:
// - OpenDS of a query over 1,000,000 SQLite rows until the Data page has painted its first
//   screen; the rows fetched by then are counted (only the rows the grid shows are to be read);
// - the drop-down of the table-name combo on a PostgreSQL schema of 5,000 tables (goal: under a
//   second), read anew each time as after a change of database.
#include "BenchApp.h"
#include "BenchServer.h"
#include "KMCtrl_Combos.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The two benchmarks drive a real TForm1 whose data source is taken from the shared MainReport.
// Describe writes the connection and the query text into that report's options first, then the
// form is told to open the data set or to fill its table combo. QElapsedTimer brackets only the
// call under test, so building the form, switching tabs and closing stay out of the figures. A
// TPromptScript stands ready before the form is created, and a prompt found in it at the end turns
// the run into an error.
void Describe(TkmReportDataOptions* DO, TDbEngine DBE, TDBDrv Drv, const QString& Server, int Port,
              const QString& Database, const QString& User, const QString& Password, const QString& Sql)
{
    TConnectionAttrs A;
    A.Initialize(DBE, Drv, dntUnknown);
    A.SetParamValue(cprName, QStringLiteral("Bench %1").arg(int(Drv)));
    // An empty server means a file database: SQLite gets just the name and the file path, and the
    // port and user passed with it are ignored.
    if (!Server.isEmpty()) {
        A.SetParamValue(cprServer, Server);
        A.SetParamValue(cprPort, QString::number(Port));
        A.SetParamValue(cprUserName, User);
        A.SetParamValue(cprPassword, Password);
    }
    A.SetParamValue(cprDatabase, Database);
    DO->SetDataSourceType(rdstDB);
    DO->SetConnectionAttrs(&A);
    DO->SetDatasetType(rdstQuery);
    DO->SetDatasetText(Sql);
}

void BM_OpenDSMillionRowsToFirstScreen(benchmark::State& State)
{
    benchapp::TBenchConfig Config;
    QTemporaryDir Dir;
    const int Rows = 1000000;
    const QString File = benchapp::SQLiteRowFile(Dir, Rows, "text");
    TPromptScript Prompts;
    auto Form = std::make_unique<TForm1>();
    Form->resize(1000, 700);
    Form->show();
    QApplication::processEvents();
    // The tab is switched before the clock starts, so its cost is not part of the first iteration.
    Form->DesignTabs->setCurrentIndex(1);
    Describe(MainReport->DataOptions(), dbtFireDAC, ddSQLite, QString(), 0, File, QString(), QString(),
             QStringLiteral("select id, name, amount, day from t order by id"));
    int Fetched = 0;
    for (auto _ : State) {
        QElapsedTimer T;
        T.start();
        if (!Form->OpenDS()) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            State.SkipWithError("the data set did not open");
            break;
        }
        // repaint paints at once and processEvents delivers what the opening has queued; both
        // belong to the time until the first screen.
        Form->repaint();
        QApplication::processEvents();
        State.SetIterationTime(T.nsecsElapsed() / 1e9);
        // Read while the data set is still open. CloseDS then follows outside the measured time,
        // so that the next pass opens anew.
        Fetched = Form->DS()->FetchedRecordCount();
        Form->CloseDS();
    }
    State.counters["rows_in_query"] = Rows;
    State.counters["rows_fetched_for_first_screen"] = Fetched;
    if (!Prompts.Shown().isEmpty())
        State.SkipWithError(Prompts.Shown().first().Message.toStdString().c_str());
}
BENCHMARK(BM_OpenDSMillionRowsToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The process id in the schema name keeps two simultaneous runs on one server apart. Tables are
// made and dropped over the separate Admin connection in 20 batches: From = 1 covers t1 to t250,
// From = 4751 covers t4751 to t5000. The inner block destroys the form before the tables are
// dropped.
void BM_TableComboDropDown5000Tables(benchmark::State& State)
{
    const benchserver::TServer S = benchserver::ServerFromEnv();
    if (!S.Valid) {
        State.SkipWithError("KM_TEST_PG_URL is not set");
        // After SkipWithError the loop ends without running its body, and the return comes before
        // anything is created on the server.
        for (auto _ : State) {
        }
        return;
    }
    benchapp::TBenchConfig Config;
    const QString Schema = QStringLiteral("km_bench_tables_%1").arg(QCoreApplication::applicationPid());
    auto Admin = benchserver::Connect(S);
    Admin->ExecSQL(QStringLiteral("create schema %1").arg(Schema));
    // In batches: one transaction may hold only so many locks.
    for (int From = 1; From <= 5000; From += 250)
        Admin->ExecSQL(QStringLiteral("do $$ begin for i in %2..%3 loop "
                                      "execute format('create table %1.t%s (id integer)', i); end loop; end $$")
                           .arg(Schema)
                           .arg(From)
                           .arg(From + 249));
    TPromptScript Prompts;
    {
        auto Form = std::make_unique<TForm1>();
        Form->show();
        QApplication::processEvents();
        Form->DesignTabs->setCurrentIndex(1);
        Describe(MainReport->DataOptions(), dbtFireDAC, ddPGSQL, S.Host, S.Port, S.Database, S.User, S.Password,
                 QStringLiteral("select 1"));
        TConnectionAttrs Copy;
        Copy.Assign(MainReport->DataOptions()->ConnectionAttrs());
        Form->SelectDB(&Copy);
        int Items = 0;
        for (auto _ : State) {
            // Resetting is left out of the time, while the read it brings about in the drop-down
            // is measured.
            Form->DBChanged();
            QElapsedTimer T;
            T.start();
            Form->CmbTableNameDropDown(Form->CmbTableName);
            State.SetIterationTime(T.nsecsElapsed() / 1e9);
            Items = Form->CmbTableName->count();
        }
        // A second drop-down reads nothing.
        const int Reads = Form->TableListReads();
        // No DBChanged comes before this call. The read counter keeps running, so the difference
        // is reported: 0 if the list was reused.
        Form->CmbTableNameDropDown(Form->CmbTableName);
        State.counters["tables_listed"] = Items;
        State.counters["extra_reads_on_second_dropdown"] = Form->TableListReads() - Reads;
    }
    // Dropped in batches as well.
    for (int From = 1; From <= 5000; From += 250)
        Admin->ExecSQL(QStringLiteral("do $$ begin for i in %2..%3 loop "
                                      "execute format('drop table %1.t%s', i); end loop; end $$")
                           .arg(Schema)
                           .arg(From)
                           .arg(From + 249));
    // Without cascade PostgreSQL refuses to drop a schema that still holds tables, so the batches
    // above must come first.
    Admin->ExecSQL(QStringLiteral("drop schema %1").arg(Schema));
    if (!Prompts.Shown().isEmpty())
        State.SkipWithError(Prompts.Shown().first().Message.toStdString().c_str());
}
BENCHMARK(BM_TableComboDropDown5000Tables)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

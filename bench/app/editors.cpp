// The editors of the main window at scale:
// - SQL completion after FROM on a PostgreSQL schema of 5,000 tables: the first request reads
//   the catalog, the second comes from the table cache (goal: under 50 ms);
// - Replace All of 100,000 occurrences in a text of 5 MB in the SQL editor (goal: under 2 s).
#include "BenchApp.h"
#include "BenchServer.h"
#include "FindReplace.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmSQLSynEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void MakeTables(TKMConnection& Admin, const QString& Schema, const char* Statement)
{
    // In batches: one transaction may hold only so many locks.
    for (int From = 1; From <= 5000; From += 250)
        Admin.ExecSQL(QStringLiteral("do $$ begin for i in %1..%2 loop execute format('%3', i); end loop; end $$")
                          .arg(From)
                          .arg(From + 249)
                          .arg(QString::fromLatin1(Statement).arg(Schema)));
}

// Arg 0: the first request after the cache was freed (the catalog is read); arg 1: a request
// from the filled cache.
void BM_CompletionAfterFrom5000Tables(benchmark::State& State)
{
    const benchserver::TServer S = benchserver::ServerFromEnv();
    if (!S.Valid) {
        State.SkipWithError("KM_TEST_PG_URL is not set");
        for (auto _ : State) {
        }
        return;
    }
    const bool FromCache = State.range(0) == 1;
    benchapp::TBenchConfig Config;
    const QString Schema = QStringLiteral("km_bench_compl_%1").arg(QCoreApplication::applicationPid());
    auto Admin = benchserver::Connect(S);
    Admin->ExecSQL(QStringLiteral("create schema %1").arg(Schema));
    MakeTables(*Admin, Schema, "create table %1.t%s (id integer)");
    TPromptScript Prompts;
    {
        auto Form = std::make_unique<TForm1>();
        Form->show();
        QApplication::processEvents();
        Form->CompletionListVisible = false;
        Form->DesignTabs->setCurrentIndex(1);
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
        A.SetParamValue(cprName, QStringLiteral("Bench completion"));
        A.SetParamValue(cprServer, S.Host);
        A.SetParamValue(cprPort, QString::number(S.Port));
        A.SetParamValue(cprUserName, S.User);
        A.SetParamValue(cprPassword, S.Password);
        A.SetParamValue(cprDatabase, S.Database);
        Form->SelectDB(&A);
        Form->DSMemo->SetText(QStringLiteral("select *\nfrom "));
        Form->DSMemo->SetSelStart(14);
        // The connection is opened once before measuring.
        Form->SynCompletionProposalExecute(Form->DSMemo);
        qsizetype Listed = 0;
        for (auto _ : State) {
            if (!FromCache)
                FreeCompletionTableCache();
            QElapsedTimer T;
            T.start();
            Form->SynCompletionProposalExecute(Form->DSMemo);
            State.SetIterationTime(T.nsecsElapsed() / 1e9);
            Listed = Form->CompletionInsert.size();
        }
        State.counters["tables_listed"] = double(Listed);
        State.counters["catalog_reads"] = Form->CompletionCacheReads();
        Form->DSMemo->setModified(false);
        MainReport->SetModified(false);
    }
    MakeTables(*Admin, Schema, "drop table %1.t%s");
    Admin->ExecSQL(QStringLiteral("drop schema %1").arg(Schema));
    if (!Prompts.Shown().isEmpty())
        State.SkipWithError(Prompts.Shown().first().Message.toStdString().c_str());
}
BENCHMARK(BM_CompletionAfterFrom5000Tables)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ReplaceAll100000In5MB(benchmark::State& State)
{
    // 100,000 lines of 52 characters, each with one occurrence.
    QString Text;
    Text.reserve(100000 * 52);
    for (int I = 0; I < 100000; ++I)
        Text += QStringLiteral("select needle, %1 from a_table_with_a_name").arg(I, 6, 10, QLatin1Char('0')).leftJustified(51) +
                u'\n';
    TSQLEdit Memo;
    TFindOptions O;
    qint32 Replaced = 0;
    for (auto _ : State) {
        Memo.SetText(Text);
        Memo.SetSelStart(0);
        QElapsedTimer T;
        T.start();
        Replaced = TForm1::ReplaceAllInEditor(&Memo, QStringLiteral("needle"), QStringLiteral("needle_2"), O);
        State.SetIterationTime(T.nsecsElapsed() / 1e9);
    }
    State.counters["text_bytes"] = double(Text.size());
    State.counters["replaced"] = Replaced;
}
BENCHMARK(BM_ReplaceAll100000In5MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

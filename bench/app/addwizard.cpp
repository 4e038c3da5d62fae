// Next on the report wizard's Database step over an SQLite table of 10,000 and 1,000,000 rows:
// the data set opens, the field list is built and the grid below the steps paints its first
// screen. Only the rows on screen are to be read, so the time does not grow with the row count;
// the rows fetched by then are counted.
#include "AddWizard.h"
#include "KMButton.h"
#include "Prompt.h"
#include "TCustomListBox.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmSQLSynEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct TBenchConfig {
    QTemporaryDir Dir;
    TBenchConfig()
    {
        qputenv("XDG_CONFIG_HOME", Dir.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
    }
};

QString RowFile(const QTemporaryDir& Dir, int Rows)
{
    const QString File = Dir.filePath(QStringLiteral("rows.db"));
    TKMConnection C;
    C.SetDBDrv(ddSQLite);
    C.SetDatabase(File);
    C.Open();
    C.ExecSQL(QStringLiteral("create table t (id integer primary key, name varchar(30), amount numeric, day date)"));
    C.StartTransaction();
    C.ExecSQL(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                             "insert into t select i, 'row ' || i, i * 0.25, date('2000-01-01', '+' || (i % 9000) || ' days') "
                             "from n")
                  .arg(Rows));
    C.Commit();
    C.Close();
    return File;
}

void BM_WizardDatabaseStepNext(benchmark::State& State)
{
    TBenchConfig Config;
    QTemporaryDir Dir;
    const int Rows = int(State.range(0));
    const QString File = RowFile(Dir, Rows);
    TPromptScript Prompts;
    auto Form = std::make_unique<TForm1>();
    Form->resize(1000, 700);
    Form->show();
    QApplication::processEvents();
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddSQLite, dntUnknown);
    A.SetParamValue(cprName, QStringLiteral("Wizard bench %1").arg(Rows));
    A.SetParamValue(cprDatabase, File);
    int Fetched = 0;
    int Fields = 0;
    for (auto _ : State) {
        auto W = std::make_unique<TAddWizardFrm>(Form.get());
        W->show();
        QApplication::processEvents();
        W->SelectDB(&A);
        W->Memo->SetText(QStringLiteral("select * from t order by id"));
        W->NextBtn->setFocus();
        QElapsedTimer T;
        T.start();
        W->NextBtnClick();
        W->repaint();
        QApplication::processEvents();
        State.SetIterationTime(T.nsecsElapsed() / 1e9);
        if (W->Steps->currentIndex() != TAddWizardFrm::pgFields || !W->DataSet()) {
            State.SkipWithError("the Fields step did not come");
            break;
        }
        Fetched = W->DataSet()->FetchedRecordCount();
        Fields = W->FldList->Count();
    }
    State.counters["rows_in_table"] = Rows;
    State.counters["rows_fetched_for_first_screen"] = Fetched;
    State.counters["fields_listed"] = Fields;
    if (!Prompts.Shown().isEmpty())
        State.SkipWithError(Prompts.Shown().first().Message.toStdString().c_str());
}
BENCHMARK(BM_WizardDatabaseStepNext)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

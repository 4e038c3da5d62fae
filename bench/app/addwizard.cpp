// Next on the report wizard's Database step over an SQLite table of 10,000 and 1,000,000 rows:
// the data set opens, the field list is built and the grid below the steps paints its first
// screen. Only the rows on screen are to be read, so the time does not grow with the row count;
// the rows fetched by then are counted.
#include "AddWizard.h"
#include "BenchApp.h"
#include "KMButton.h"
#include "Prompt.h"
#include "TCustomListBox.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmSQLSynEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_WizardDatabaseStepNext(benchmark::State& State)
{
    benchapp::TBenchConfig Config;
    QTemporaryDir Dir;
    const int Rows = int(State.range(0));
    const QString File = benchapp::SQLiteRowFile(Dir, Rows, "varchar(30)");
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

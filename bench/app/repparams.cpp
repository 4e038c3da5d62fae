// The report parameters editor at scale: showing it for a 5,000-line SQL text that names 500
// distinct parameters (deriving them from the text and filling the list), and moving the
// selection through every parameter (each move stores the shown one and shows the next). Showing
// is to stay under half a second; a walk is to grow in proportion to the parameter count.
#include "KMReport_Params.h"
#include "RepParams.h"
#include "TCustomListBox.h"

#include <QApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// Lines SQL lines that name Params distinct parameters, each once or more.
QString ParamSQL(int Lines, int Params)
{
    QStringList Text;
    Text.reserve(Lines + 1);
    Text << QStringLiteral("select * from orders where 1 = 1");
    for (int I = 0; I < Lines; ++I)
        Text << QStringLiteral("  and (customer_id <> :p%1 or order_date >= '2024-01-01') -- line %2").arg(I % Params).arg(I);
    return Text.join(u'\n');
}

// The parameters with a type and value each, so that every move is stored.
void FillParams(TkmParamList& List, int Count)
{
    for (int I = 0; I < Count; ++I)
        List.Add(QStringLiteral("p%1").arg(I), QString(), QString::number(I), false, true, ftInteger, QString());
}

void BM_RepParamsShow(benchmark::State& State)
{
    const QString SQL = ParamSQL(5000, 500);
    for (auto _ : State) {
        TRepParamFrm Frm;
        Frm.SQLText = SQL;
        Frm.show();
        QApplication::processEvents();
        if (Frm.ListBox1->count() != 500)
            State.SkipWithError("not every parameter was listed");
    }
}
BENCHMARK(BM_RepParamsShow)->Unit(benchmark::kMillisecond);

void BM_RepParamsWalk(benchmark::State& State)
{
    const int Count = int(State.range(0));
    const QString SQL = ParamSQL(Count * 10, Count);
    for (auto _ : State) {
        State.PauseTiming();
        {
            TRepParamFrm Frm;
            FillParams(*Frm.Params, Count);
            Frm.SQLText = SQL;
            Frm.show();
            QApplication::processEvents();
            State.ResumeTiming();
            for (int I = 1; I < Count; ++I)
                Frm.ListBox1->setCurrentRow(I);
            State.PauseTiming();
            if (Frm.OldIndex != Count - 1)
                State.SkipWithError("the walk stopped");
        }
        State.ResumeTiming();
    }
    State.SetComplexityN(Count);
}
BENCHMARK(BM_RepParamsWalk)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

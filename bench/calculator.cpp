// Evaluating one report expression per record: converted once and evaluated many times, against
// converted and evaluated anew every time.
#include "kmCalculator.h"

#include <benchmark/benchmark.h>

namespace {

const QString Expression = QStringLiteral("iif(a > 10, format_float(b * 1.2, '0.00'), 'none')");

// A calculator whose fields a and b change with every record, as a data set's would.
struct RecordSource {
    qint64 Record = 0;

    void Attach(TKmCalculator& Calc)
    {
        Calc.SetExternalFunctions(QStringLiteral("a,b,"));
        Calc.OnGetFunctionValue = [this](TKmCalculator*, const QString& Name, const TFunctionParams&,
                                         TFunctionValue& Value, bool&, QString&) {
            static const QString values[] = {QStringLiteral("4"), QStringLiteral("12"), QStringLiteral("17.5"),
                                             QStringLiteral("9")};
            Value.AValue = values[(Record + (Name == QLatin1String("b") ? 1 : 0)) % 4];
            Value.AType = fptNumeric;
        };
    }
};

void BM_ParseOnceEvaluateMany(benchmark::State& State)
{
    TKmCalculator calc;
    RecordSource src;
    src.Attach(calc);
    const TKmCompiledExpression e = calc.Compile(Expression);
    for (auto _ : State) {
        ++src.Record;
        bool cancel = false;
        QChar type;
        benchmark::DoNotOptimize(calc.Evaluate(e, cancel, type));
    }
}
BENCHMARK(BM_ParseOnceEvaluateMany)->Iterations(1000000)->Unit(benchmark::kNanosecond);

// Parse with its cache of converted expressions: what the report engine calls per record.
void BM_ParseCached(benchmark::State& State)
{
    TKmCalculator calc;
    RecordSource src;
    src.Attach(calc);
    for (auto _ : State) {
        ++src.Record;
        bool cancel = false;
        QChar type;
        benchmark::DoNotOptimize(calc.Parse(Expression, false, cancel, type));
    }
}
BENCHMARK(BM_ParseCached)->Iterations(1000000)->Unit(benchmark::kNanosecond);

void BM_ParseAndEvaluateEachTime(benchmark::State& State)
{
    TKmCalculator calc;
    calc.SetCacheExpressions(false);
    RecordSource src;
    src.Attach(calc);
    for (auto _ : State) {
        ++src.Record;
        bool cancel = false;
        QChar type;
        benchmark::DoNotOptimize(calc.Parse(Expression, false, cancel, type));
    }
}
BENCHMARK(BM_ParseAndEvaluateEachTime)->Iterations(1000000)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();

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

// Parse as the report engine calls it per record: with its cache of converted expressions
// (Cache true), or converting the text every time.
void BM_Parse(benchmark::State& State, bool Cache)
{
    TKmCalculator calc;
    calc.SetCacheExpressions(Cache);
    RecordSource src;
    src.Attach(calc);
    for (auto _ : State) {
        ++src.Record;
        bool cancel = false;
        QChar type;
        benchmark::DoNotOptimize(calc.Parse(Expression, false, cancel, type));
    }
}
BENCHMARK_CAPTURE(BM_Parse, Cached, true)->Iterations(1000000)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(BM_Parse, ConvertedEachTime, false)->Iterations(1000000)->Unit(benchmark::kNanosecond);

} // namespace

// The conversions that reports run for every printed value: masks, general numbers, number
// texts read back, date masks, Format, and a code page conversion.
#include "kmRtl.h"
#include "kmRtlCodecs.h"

#include <benchmark/benchmark.h>

namespace {

// Times single conversions between values and text, one benchmark each. Those that take format
// settings get the invariant ones from Fs(), so the machine's locale cannot change the work. Each
// loop hands its result to DoNotOptimize, without which the compiler could drop the unused
// conversion.
const TFormatSettings& Fs() { return TFormatSettings::Invariant(); }

void BM_FormatFloatThousands(benchmark::State& state)
{
    double v = 1234567.891;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatFloat(QStringLiteral("#,##0.00"), v, Fs()));
        // The value moves on with each pass, so that not one number is formatted over and over:
        // 1234567.891, then 1234568.261.
        v += 0.37;
    }
}
BENCHMARK(BM_FormatFloatThousands);

void BM_FloatToStr(benchmark::State& state)
{
    double v = 1.0 / 3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloatToStr(v, Fs()));
        v += 1.1;
    }
}
BENCHMARK(BM_FloatToStr);

void BM_StrToFloat(benchmark::State& state)
{
    const QString text = QStringLiteral("-12345.6789");
    for (auto _ : state)
        benchmark::DoNotOptimize(StrToFloat(text, Fs()));
}
BENCHMARK(BM_StrToFloat);

void BM_FormatDateTime(benchmark::State& state)
{
    TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), v, Fs()));
        v += 0.001;
    }
}
BENCHMARK(BM_FormatDateTime);

void BM_Format(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Format(QStringLiteral("%d: %s = %.2f"), {42, QStringLiteral("total"), 1234.5}, Fs()));
}
BENCHMARK(BM_Format);

void BM_EncodeCodePage1252(benchmark::State& state)
{
    const QString text = QString::fromUtf8("Grüße aus Köln, 12,50 € ").repeated(40);   // about 1000 characters
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeCodePage(text, 1252));
    // The text is 24 characters times 40, or 960 UTF-16 units; code page 1252 has one byte for
    // each of them, so this equals the encoded size too.
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_EncodeCodePage1252);

} // namespace

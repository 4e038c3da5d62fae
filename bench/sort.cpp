// Sorting a 100,000-row text matrix by three keys, as a string grid or a file listing does.
#include "KMSortUtils.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QLocale>

#include <random>

namespace {

constexpr int RowCount = 100000;

// Columns: a city from a short list (many ties), an amount (written without thousands
// separators, so that it is a number also under ssNumeric), a date, a unique code.
TStringMatrix MakeMatrix()
{
    std::mt19937 rng(42);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const char* cities[] = {"Berlin", "berlin", "Zürich", "Åre", "Oslo", "Madrid", "Lyon",
                            "Évian", "Porto", "Graz", "Bern", "Turku"};
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    TStringMatrix m;
    m.reserve(RowCount);
    for (int i = 0; i < RowCount; ++i) {
        const QDate d = QDate(2000, 1, 1).addDays(pick(9000));
        m.append({QString::fromUtf8(cities[pick(12)]),
                  locale.toString(pick(2000000) / 100.0, 'f', 2),
                  locale.toString(d, QLocale::ShortFormat),
                  QStringLiteral("K%1").arg(pick(1000000), 7, 10, QLatin1Char('0'))});
    }
    return m;
}

void Run(benchmark::State& state, const TSortStyles& styles, const TkmGridSortItems& keys)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const TStringMatrix source = MakeMatrix();
    for (auto _ : state) {
        state.PauseTiming();
        TStringMatrix m = source;
        m.detach();
        state.ResumeTiming();
        SortStringMatrix(m, styles, keys);
        benchmark::DoNotOptimize(m.constData());
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}

void BM_SortThreeKeys_CodesNumbers(benchmark::State& state)
{
    Run(state, {ssAlphaNoCase, ssNumeric, ssDate, ssAlphabetic},
        {TkmGridSortItem(0, sdAscending), TkmGridSortItem(1, sdDescending),
         TkmGridSortItem(3, sdAscending)});
}

void BM_SortThreeKeys_LocaleDatesMoney(benchmark::State& state)
{
    Run(state, {ssAnsiAlphaNoCase, ssFinancial, ssDate, ssAlphabetic},
        {TkmGridSortItem(0, sdAscending), TkmGridSortItem(2, sdDescending),
         TkmGridSortItem(1, sdAscending)});
}

} // namespace

BENCHMARK(BM_SortThreeKeys_CodesNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortThreeKeys_LocaleDatesMoney)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

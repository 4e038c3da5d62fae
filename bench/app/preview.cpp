// The preview window's page switch: going to the middle page and back to page 1 at 100 % and at
// 50 % on reports of 20 and 2,000 pages of text (the time must not grow with the page count),
// and the time to the first shown page beside the whole formatting time.
#include "BenchPreview.h"

#include <QElapsedTimer>

namespace {

void BM_PreviewPageSwitch(benchmark::State& State)
{
    const int Pages = int(State.range(0));
    const int Zoom = int(State.range(1));
    TFormattedPreview P(Pages);
    if (P.Report->PageCount() != Pages) {
        State.SkipWithError("unexpected page count");
        return;
    }
    P.Frm->Zoom(Zoom);
    const int Middle = Pages / 2;
    for (auto _ : State) {
        // To the middle page and back: two switches.
        P.Frm->CurPage = Middle - 1;
        P.Frm->MoveToPageBtnClick(3);
        P.Frm->MoveToPageBtnClick(1);
    }
    // The time of one iteration is two page switches.
    State.counters["first_page_ms"] = P.FirstPageMs;
    State.counters["format_ms"] = P.WholeMs;
}
BENCHMARK(BM_PreviewPageSwitch)
    ->Args({20, 100})
    ->Args({2000, 100})
    ->Args({20, 50})
    ->Args({2000, 50})
    ->Unit(benchmark::kMillisecond);

} // namespace

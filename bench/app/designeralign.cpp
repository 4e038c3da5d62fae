// The designer window's Select All and Align Tops on a report of 2,000 labels spread over the
// 13 bands: selecting everything, and aligning the tops of the selection as one undo step
// (the undo step is taken back between iterations).
#include "BenchApp.h"
#include "BenchReport.h"
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "Rep.h"
#include "kmDesignerHost.h"
#include "kmMenu.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int ObjectCount = 2000;

// The labels stand 5 pixels below their band's top: aligning the tops moves them.
void FillReport(TKMReport& R)
{
    benchreport::TSpread How;
    How.FirstTop = 5;
    benchreport::SpreadLabels(R, ObjectCount, How);
}

void BM_DesignerSelectAllAndAlignTops(benchmark::State& State)
{
    benchapp::TDesignerReport D;
    TKMReport& Report = D.Report;
    FillReport(Report);
    {
        TRepFrm F;
        F.UpdatePageSize();
        Report.LoadBuilder();
        for (auto _ : State) {
            F.NSelectAllClick();
            F.NTopsClick(F.NTops);
            State.PauseTiming();
            Report.Undo();
            F.ReportDesignerBox->SelectReport();
            State.ResumeTiming();
        }
        Report.UnloadBuilder();
    }
    State.counters["objects"] = double(ObjectCount);
}
BENCHMARK(BM_DesignerSelectAllAndAlignTops)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DesignerSelectAll(benchmark::State& State)
{
    benchapp::TDesignerReport D;
    TKMReport& Report = D.Report;
    FillReport(Report);
    {
        TRepFrm F;
        F.UpdatePageSize();
        for (auto _ : State) {
            F.NSelectAllClick();
            State.PauseTiming();
            F.ReportDesignerBox->SelectReport();
            State.ResumeTiming();
        }
    }
}
BENCHMARK(BM_DesignerSelectAll)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// Undo and redo in the designer window on 1,000 labels: one step that moved all of them (the
// report's notification text names 1,000 commands, which the window parses and applies once),
// and 1,000 single-object steps taken back and repeated one after the other. One of the labels
// is selected, so its inspector row is re-read as in the program.
#include "BenchApp.h"
#include "BenchReport.h"
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "Rep.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int ObjectCount = 1000;

// 1,000 labels spread over the 13 bands, the report in design mode under the window.
struct TBenchDesigner : benchapp::TDesignerReport {
    QList<TKMLabel*> Labels;
    std::unique_ptr<TRepFrm> Frm;
    TBenchDesigner()
    {
        benchreport::TSpread How;
        How.Texts = false;
        Labels = benchreport::SpreadLabels(Report, ObjectCount, How);
        Frm = std::make_unique<TRepFrm>();
        Frm->UpdatePageSize();
        Report.LoadBuilder();
        Frm->ReportDesignerBox->SelectReportObject(Labels.first(), false);
    }
    ~TBenchDesigner()
    {
        Frm.reset();
    }
};

void BM_UndoRedoOneStepMovingAThousandObjects(benchmark::State& State)
{
    TBenchDesigner D;
    TUndoRedoManager* Mgr = D.Report.UndoRedoManager();
    Mgr->BeginTransaction();
    for (TKMLabel* L : D.Labels)
        L->SetLeftPix(L->LeftPix() + 3);
    Mgr->ExecCommandGroup();
    Mgr->EndTransaction();
    for (auto _ : State) {
        D.Frm->UndoBtnClick();
        D.Frm->RedoBtnClick();
    }
    State.counters["commands"] = double(ObjectCount);
}
BENCHMARK(BM_UndoRedoOneStepMovingAThousandObjects)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UndoRedoAThousandSingleObjectSteps(benchmark::State& State)
{
    TBenchDesigner D;
    for (TKMLabel* L : D.Labels)
        L->SetLeftPix(L->LeftPix() + 3);
    for (auto _ : State) {
        for (int i = 0; i < ObjectCount; ++i)
            D.Frm->UndoBtnClick();
        for (int i = 0; i < ObjectCount; ++i)
            D.Frm->RedoBtnClick();
    }
    State.counters["steps"] = double(ObjectCount);
}
BENCHMARK(BM_UndoRedoAThousandSingleObjectSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

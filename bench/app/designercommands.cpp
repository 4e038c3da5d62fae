// The designer window's Send to Back on 500 selected labels of one band of 1,000 (the order
// change is one undo step that creates the band's objects anew), measured from the command to
// its end (tree rebuilt, selection restored). The undo of the step is not measured.
#include "BenchApp.h"
#include "KMButton.h"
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

constexpr int BandObjects = 1000;
constexpr int Moved = 500;

void FillBand(TKMReport& R)
{
    TKMBand* Band = R.Bands(biData);
    Band->SetVisible(true);
    Band->SetHeightPix(400);
    for (int i = 0; i < BandObjects; ++i) {
        auto* L = new TKMLabel(Band);
        L->SetName(QStringLiteral("Label%1").arg(i + 1));
        L->SetText(QStringLiteral("Text %1").arg(i));
        L->SetLeftPix((i % 10) * 70);
        L->SetTopPix((i / 10) * 4);
        L->SetWidthPix(64);
        L->SetHeightPix(4);
    }
}

void BM_SendToBack500Objects(benchmark::State& State)
{
    benchapp::TDesignerReport D;
    TKMReport& Report = D.Report;
    FillBand(Report);
    TRepFrm F;
    F.show();
    QApplication::processEvents();
    for (auto _ : State) {
        State.PauseTiming();
        // Every second label, the last ones of the band first in the selection.
        F.ReportDesignerBox->DeSelectAll();
        TKMBand* Band = Report.Bands(biData);
        bool Add = false;
        for (int K = Band->ComponentCount() - 1, N = 0; K >= 0 && N < Moved; K -= 2, ++N) {
            F.ReportDesignerBox->SelectReportObject(qobject_cast<TKMPrintable*>(Band->Components(K)), Add);
            Add = true;
        }
        State.ResumeTiming();
        F.FrontBtnClick(F.BackBtn);
    }
    State.counters["objects"] = double(Moved);
    F.close();
}
BENCHMARK(BM_SendToBack500Objects)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

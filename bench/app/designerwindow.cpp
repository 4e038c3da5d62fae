// The designer window on a template of 2,000 labels spread over the 13 bands: from creating
// the window to the end of the design surface's first paint (creation, placement, language
// texts, page size, the report selected and design mode on). A second measure adds loading the
// template file through the window (LoadTemplate) before that paint.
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
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int ObjectCount = 2000;

// A text template of 2,000 labels, written once.
QString LargeTemplate(const QTemporaryDir& Dir)
{
    TKMReport R;
    benchreport::SpreadLabels(R, ObjectCount);
    const QString File = Dir.filePath(QStringLiteral("large.dtt"));
    R.SaveToFile(File);
    return File;
}

// Notes the surface's first paint; the paint has finished once the event loop call that
// delivered it returns.
class TPaintWatch : public QObject {
public:
    bool Painted = false;
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            Painted = true;
        return false;
    }
};

void OpenAndPaint(TRepFrm& F, benchmark::State& State)
{
    TPaintWatch Watch;
    F.ReportDesignerBox->PaintBox()->installEventFilter(&Watch);
    F.show();
    while (!Watch.Painted)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    F.ReportDesignerBox->PaintBox()->removeEventFilter(&Watch);
    State.PauseTiming();
    F.close();
    State.ResumeTiming();
}

void BM_DesignerWindowOpenToFirstPaint(benchmark::State& State)
{
    benchapp::TDesignerReport D;
    TKMReport& Report = D.Report;
    Report.LoadFromFile(LargeTemplate(D.Config.Dir));
    for (auto _ : State) {
        TRepFrm F;
        OpenAndPaint(F, State);
    }
    State.counters["objects"] = double(ObjectCount);
}
BENCHMARK(BM_DesignerWindowOpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DesignerWindowLoadTemplateToFirstPaint(benchmark::State& State)
{
    benchapp::TDesignerReport D;
    TKMReport& Report = D.Report;
    const QString File = LargeTemplate(D.Config.Dir);
    for (auto _ : State) {
        State.PauseTiming();
        Report.Clear();
        State.ResumeTiming();
        TRepFrm F;
        F.LoadTemplate(File);
        OpenAndPaint(F, State);
    }
}
BENCHMARK(BM_DesignerWindowLoadTemplateToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

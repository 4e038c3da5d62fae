// The designer window on a template of 2,000 labels spread over the 13 bands: from creating
// the window to the end of the design surface's first paint (creation, placement, language
// texts, page size, the report selected and design mode on). A second measure adds loading the
// template file through the window (LoadTemplate) before that paint.
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "Rep.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int ObjectCount = 2000;

// Everything the window stores goes to a folder of its own.
struct TBenchConfig {
    QTemporaryDir Dir;
    TBenchConfig()
    {
        qputenv("XDG_CONFIG_HOME", Dir.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path());
    }
};

// A text template of 2,000 labels, written once.
QString LargeTemplate(const QTemporaryDir& Dir)
{
    TKMReport R;
    for (int b = 0; b < ReportBandCount; ++b) {
        R.Bands(b)->SetVisible(true);
        R.Bands(b)->SetHeightPix(80);
    }
    for (int i = 0; i < ObjectCount; ++i) {
        TKMBand* Band = R.Bands(i % ReportBandCount);
        const int n = i / ReportBandCount;
        auto* L = new TKMLabel(Band);
        L->SetName(QStringLiteral("Label%1").arg(i + 1));
        L->SetText(QStringLiteral("Text %1").arg(i));
        L->SetLeftPix((n % 10) * 70);
        L->SetTopPix((n / 10) * 5);
        L->SetWidthPix(64);
        L->SetHeightPix(5);
    }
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
    TBenchConfig Config;
    InstallPromptServices();
    TPromptScript Script;
    TKMReport Report;
    MainReport = &Report;
    DesignerOpenCount = 1;
    Report.LoadFromFile(LargeTemplate(Config.Dir));
    for (auto _ : State) {
        TRepFrm F;
        OpenAndPaint(F, State);
    }
    State.counters["objects"] = double(ObjectCount);
    MainReport = nullptr;
}
BENCHMARK(BM_DesignerWindowOpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DesignerWindowLoadTemplateToFirstPaint(benchmark::State& State)
{
    TBenchConfig Config;
    InstallPromptServices();
    TPromptScript Script;
    TKMReport Report;
    MainReport = &Report;
    DesignerOpenCount = 1;
    const QString File = LargeTemplate(Config.Dir);
    for (auto _ : State) {
        State.PauseTiming();
        Report.Clear();
        State.ResumeTiming();
        TRepFrm F;
        F.LoadTemplate(File);
        OpenAndPaint(F, State);
    }
    MainReport = nullptr;
}
BENCHMARK(BM_DesignerWindowLoadTemplateToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

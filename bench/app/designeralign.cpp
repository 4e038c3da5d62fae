// The designer window's Select All and Align Tops on a report of 2,000 labels spread over the
// 13 bands: selecting everything, and aligning the tops of the selection as one undo step
// (the undo step is taken back between iterations).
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
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int ObjectCount = 2000;

struct TBenchConfig {
    QTemporaryDir Dir;
    TBenchConfig()
    {
        qputenv("XDG_CONFIG_HOME", Dir.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path());
    }
};

void FillReport(TKMReport& R)
{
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
        L->SetTopPix(5 + (n / 10) * 5);
        L->SetWidthPix(64);
        L->SetHeightPix(5);
    }
}

void BM_DesignerSelectAllAndAlignTops(benchmark::State& State)
{
    TBenchConfig Config;
    InstallPromptServices();
    TPromptScript Script;
    TKMReport Report;
    MainReport = &Report;
    DesignerHost = nullptr;
    DesignerOpenCount = 1;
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
    MainReport = nullptr;
}
BENCHMARK(BM_DesignerSelectAllAndAlignTops)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DesignerSelectAll(benchmark::State& State)
{
    TBenchConfig Config;
    InstallPromptServices();
    TPromptScript Script;
    TKMReport Report;
    MainReport = &Report;
    DesignerHost = nullptr;
    DesignerOpenCount = 1;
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
    MainReport = nullptr;
}
BENCHMARK(BM_DesignerSelectAll)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

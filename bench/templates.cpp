// Saving and loading a report template of 2,000 text objects, in the text and in the binary form.
#include "KMReport.h"
#include "KMReport_TextObjects.h"

#include <QBuffer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Times saving and loading one generated report in each of two formats. MakeReport derives the
// labels from their index, SaveTemplate turns a report into bytes, and BM_Load uses both once
// before its loop to get its input. The BENCHMARK_CAPTURE lines pass in the format, so text and
// binary run through the same code.
constexpr int ObjectCount = 2000;

std::unique_ptr<TKMReport> MakeReport()
{
    auto Report = std::make_unique<TKMReport>();
    Report->ReportOptions()->SetDescription(QStringLiteral("Benchmark report"));
    for (int I = 0; I < ObjectCount; ++I) {
        // Most objects on the data band, the rest on the headers and footers.
        const TKMBandIndex Band = I % 10 < 7 ? biData : (I % 10 == 7 ? biColumnHeader : biPageFooter);
        // Of every ten labels seven go to biData, one to biColumnHeader and two to biPageFooter:
        // 1,400, 200 and 400 in all.
        auto* Obj = new TKMLabel(Report->Bands(Band));
        Obj->SetText(QStringLiteral("Field_%1 «Größe» 'quoted'").arg(I));
        // Twenty columns 9 mm apart and ten rows 4.5 mm apart: I = 47 lands at 68 mm, 9 mm. After
        // 200 labels the places repeat.
        Obj->SetLeftMM(float(5 + (I % 20) * 9));
        Obj->SetTopMM(float((I / 20) % 10) * 4.5f);
        Obj->SetWidthMM(8.5f);
        Obj->SetHeightMM(4);
        Obj->SetFontSize(8 + I % 4);
        Obj->SetWordWrap(I % 3 == 0);
        Obj->SetFontBold(I % 4 == 0);
        Obj->SetBottomBorderVisible(I % 5 == 0);
    }
    return Report;
}

QByteArray SaveTemplate(TKMReport& Report, TkmReportFormat Format)
{
    Report.ReportOptions()->SetFormat(Format);
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    Report.SaveToStream(Buffer);
    return Buffer.data();
}

void BM_Save(benchmark::State& State, TkmReportFormat Format)
{
    auto Report = MakeReport();
    for (auto _ : State) {
        QByteArray Bytes = SaveTemplate(*Report, Format);
        benchmark::DoNotOptimize(Bytes);
    }
    State.SetItemsProcessed(State.iterations() * ObjectCount);
}

void BM_Load(benchmark::State& State, TkmReportFormat Format)
{
    QByteArray Bytes = SaveTemplate(*MakeReport(), Format);
    TKMReport Report;
    for (auto _ : State) {
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::ReadOnly);
        Report.LoadFromStream(Buffer);
        benchmark::DoNotOptimize(Report.Bands(biData)->ComponentCount());
    }
    // 2,000 * 7 / 10 = 1,400 labels belong on biData. All passes load into the same Report, so
    // from the second pass on this also catches a load that adds to the old objects instead of
    // replacing them.
    if (Report.Bands(biData)->ComponentCount() != ObjectCount * 7 / 10)
        State.SkipWithError("the template did not load all objects");
    State.SetItemsProcessed(State.iterations() * ObjectCount);
    State.counters["bytes"] = double(Bytes.size());
}

BENCHMARK_CAPTURE(BM_Save, text, rfText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, text, rfText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, binary, rfBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, binary, rfBinary)->Unit(benchmark::kMillisecond);

} // namespace

// Exporting a formatted 1,000-page text report to PDF: 40 records a page, each a data band of
// three texts, a page header and a page footer "Page N". Reported: pages per second and bytes
// per page of the PDF file. Formatting runs once, outside the measured time.
//
// Run a Release build:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
//   QT_QPA_PLATFORM=offscreen build-rel/bench/bench_pdfexport
#include "BenchReport.h"
#include "kmReportExportPDF.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int PageCount = 1000;
constexpr int RecordsPerPage = 40;

TKMLabel* AddText(TKMComponent* Owner, const QString& Text, float LeftMM, float WidthMM)
{
    return benchreport::AddText<TKMExpression>(Owner, Text, LeftMM, 0.5f, WidthMM);
}

void BuildReport(TKMReport& R)
{
    benchreport::HideAllBands(R);
    auto Show = [&R](int Index) { return benchreport::ShowBand(R, Index); };
    QStringList Lines;
    for (int K = 1; K <= PageCount * RecordsPerPage; ++K)
        Lines << QStringLiteral("Order %1;Customer %2;%3.%4").arg(K).arg(K % 997).arg(K % 1000).arg(K % 100, 2, 10, QLatin1Char('0'));
    R.DataOptions()->SetDataSourceType(rdstList);
    R.DataOptions()->SetDataList(Lines);
    R.PageOptions()->SetRecordsPerPage(RecordsPerPage);
    AddText(Show(biPageHeader), QStringLiteral("Orders of the year"), 0, 80);
    R.Bands(biPageHeader)->SetOnFirstPage(true);
    TKMBand* Data = Show(biData);
    AddText(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 0, 120);
    AddText(Data, QStringLiteral("<<<dataset_row_number(1, 0)>>>"), 125, 20);
    AddText(Data, QStringLiteral("text line"), 150, 30)->SetFrame(15);
    AddText(Show(biPageFooter), QStringLiteral("Page <<<page_number>>>"), 150, 30);
}

void BM_ExportPdf(benchmark::State& State)
{
    QTemporaryDir Dir;
    TKMReport R;
    BuildReport(R);
    if (!R.FormatPages(100, nullptr, nullptr, nullptr, nullptr)) {
        State.SkipWithError("formatting stopped");
        return;
    }
    const QString File = Dir.filePath(QStringLiteral("report.pdf"));
    for (auto _ : State)
        ExportReportToPdf(R, File, QStringLiteral("Orders"), QStringLiteral("Bench"));
    const qint64 Size = QFileInfo(File).size();
    State.counters["pages"] = R.PageCount();
    State.counters["pages/s"] = benchmark::Counter(double(R.PageCount()) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["bytes/page"] = R.PageCount() > 0 ? double(Size) / R.PageCount() : 0;
    R.UnloadPreview();
}
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

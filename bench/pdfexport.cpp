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

void BM_ExportPdf(benchmark::State& State)
{
    QTemporaryDir Dir;
    TKMReport R;
    benchreport::BuildOrdersReport(R, PageCount, RecordsPerPage);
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

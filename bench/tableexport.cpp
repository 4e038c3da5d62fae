// Exporting the formatted 1,000-page report of the PDF benchmark (40 records a page) to text,
// XLS and HTML in both layouts through ExportReport. Reported: pages per second and bytes per
// page of each file, to compare with bench_pdfexport. Formatting runs once per format, outside
// the measured time.
//
// Run a Release build:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
//   QT_QPA_PLATFORM=offscreen build-rel/bench/bench_tableexport
#include "BenchReport.h"
#include "kmReportExport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int PageCount = 1000;
constexpr int RecordsPerPage = 40;

void ExportFormat(benchmark::State& State, TkmReportExportType Type, const char* Ext, const char* Layout)
{
    QTemporaryDir Dir;
    TKMReport R;
    benchreport::BuildOrdersReport(R, PageCount, RecordsPerPage);
    if (!R.FormatPages(100, nullptr, nullptr, nullptr, nullptr)) {
        State.SkipWithError("formatting stopped");
        return;
    }
    const QString File = Dir.filePath(QStringLiteral("report.") + QLatin1String(Ext));
    for (auto _ : State)
        ExportReport(R, File, Type, false, 12, 8, QStringLiteral("Orders"), QStringLiteral("Bench"), u'\t',
                     QStringLiteral("\r\n"), QStringLiteral("UTF-8"), -1, -1, true, true, nullptr,
                     QStringLiteral("PNG"), QLatin1String(Layout));
    const qint64 Size = QFileInfo(File).size();
    State.counters["pages"] = R.PageCount();
    State.counters["pages/s"] = benchmark::Counter(double(R.PageCount()) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["bytes/page"] = R.PageCount() > 0 ? double(Size) / R.PageCount() : 0;
    R.UnloadPreview();
}

void BM_ExportText(benchmark::State& State) { ExportFormat(State, RetText, "txt", ""); }
void BM_ExportXls(benchmark::State& State) { ExportFormat(State, retXls, "xls", ""); }
void BM_ExportHtmlDivisions(benchmark::State& State) { ExportFormat(State, retHtml, "html", "DIVISIONS"); }
void BM_ExportHtmlTable(benchmark::State& State) { ExportFormat(State, retHtml, "html", "TABLE"); }

BENCHMARK(BM_ExportText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportXls)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportHtmlDivisions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportHtmlTable)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

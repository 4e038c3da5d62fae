// Spooling a formatted report to a PDF QPrinter page by page, as the preview's print loop does:
// 500 pages of the orders report (40 records a page), drawn with own printer drawing (the
// objects on the printer canvas) and stretched (the page picture scaled onto the paper).
// Reported: milliseconds a page over pages 1-50 and over pages 451-500 and their ratio (flat:
// near 1), and the process's resident memory after page 100 and after page 500 (it must not grow
// with the page count).
//
// Run a Release build:
//   cmake --build build-rel --target bench_printing
//   QT_QPA_PLATFORM=offscreen build-rel/bench/bench_printing
#include "BenchReport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr int PageCount = 500;

// The resident set size now, in MiB (not the peak: growth shows as a rise between two points).
double RssMiB()
{
    QFile F(QStringLiteral("/proc/self/statm"));
    if (!F.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> Parts = F.readAll().split(' ');
    return Parts.size() > 1 ? double(Parts[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void BM_SpoolToPdfPrinter(benchmark::State& State)
{
    const bool Stretch = State.range(0) != 0;
    TKMReport R;
    benchreport::BuildOrdersReport(R, PageCount, 40);
    if (!R.FormatPages(100, nullptr, nullptr, nullptr, nullptr) || R.PageCount() < PageCount) {
        State.SkipWithError("formatting stopped");
        return;
    }
    QTemporaryDir Dir;
    double First = 0, Last = 0, Rss100 = 0, Rss500 = 0;
    for (auto _ : State) {
        QPrinter Output(QPrinter::HighResolution);
        Output.setOutputFormat(QPrinter::PdfFormat);
        Output.setOutputFileName(Dir.filePath(QStringLiteral("spool.pdf")));
        Output.setResolution(300);
        Output.setFullPage(true);
        QPainter Canvas(&Output);
        R.PrinterCanvas = &Canvas;
        QElapsedTimer T;
        T.start();
        qint64 Mark = 0;
        for (int Page = 1; Page <= PageCount; ++Page) {
            R.SetCurrentPage(Page);
            R.DrawPage(true, !Stretch, Page, 100, nullptr, nullptr, nullptr);
            if (Page < PageCount)
                Output.newPage();
            if (Page == 50) {
                First = double(T.nsecsElapsed()) / 1e6 / 50;
            } else if (Page == 100) {
                Rss100 = RssMiB();
            } else if (Page == 450) {
                Mark = T.nsecsElapsed();
            }
        }
        Last = double(T.nsecsElapsed() - Mark) / 1e6 / 50;
        Rss500 = RssMiB();
        R.PrinterCanvas = nullptr;
        Canvas.end();
    }
    State.counters["ms_page_1_50"] = First;
    State.counters["ms_page_451_500"] = Last;
    State.counters["last_to_first"] = First > 0 ? Last / First : 0;
    State.counters["rss_MiB_p100"] = Rss100;
    State.counters["rss_MiB_p500"] = Rss500;
    R.UnloadPreview();
}
BENCHMARK(BM_SpoolToPdfPrinter)->ArgName("stretch")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

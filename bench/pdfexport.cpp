// Exporting a formatted text report to PDF: 40 records a page, each a data band of three texts,
// a page header and a page footer "Page N". Reported: pages per second and bytes per page of
// the PDF file, and the peak memory (RSS) of the process so far.
//   BM_ExportPdf               export of 1,000 pages, formatted once outside the measured time
//   BM_FormatPdfReport/N       formatting N pages only
//   BM_FormatAndExportPdf/N    formatting and export of N pages
// The lines of these two come from a query read forward only, whose memory does not grow with
// the page count; the ...List variants read them from a list of lines held in memory (about
// 4 MiB a thousand pages), as BM_ExportPdf does.
//   BM_QPdfWriterPeer/N        the same N pages drawn by QPdfWriter and QPainter (same texts,
//                              places and font), the peer of the line above
// Peak memory is only meaningful with one benchmark a process: scripts/bench-pdf.sh runs the
// last three in processes of their own, interleaved, and prints times, ratios and peaks.
//
// Run a Release build:
//   cmake --preset release && cmake --build build-rel --target bench_pdfexport
//   QT_QPA_PLATFORM=offscreen build-rel/bench/bench_pdfexport
// With KM_BENCH_PDF_FILE set, BM_FormatAndExportPdf keeps its PDF there (page count appended),
// so that the output of two builds can be compared byte for byte.
#include "BenchReport.h"
#include "kmReportExportPDF.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

namespace {

constexpr int PageCount = 1000;
constexpr int RecordsPerPage = 40;

double PeakRssMiB()
{
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return double(U.ru_maxrss) / 1024.0;
}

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

// The orders report of Pages pages formatted (and with Export exported to File); the lines
// come from a generated query, or with FromList from a list in memory.
bool FormatOrders(int Pages, bool FromList, const QString& File, qint32& Written)
{
    std::unique_ptr<benchreport::TOrdersQuery> Source;
    if (!FromList)
        Source = std::make_unique<benchreport::TOrdersQuery>(Pages * RecordsPerPage);
    TKMReport R;
    benchreport::BuildOrdersReport(R, Pages, RecordsPerPage, Source.get());
    const bool Ok = R.FormatPages(100, nullptr, nullptr, nullptr, nullptr);
    if (Ok && !File.isEmpty())
        ExportReportToPdf(R, File, QStringLiteral("Orders"), QStringLiteral("Bench"));
    Written = R.PageCount();
    R.UnloadPreview();
    R.DataOptions()->SetDataset(nullptr);
    return Ok;
}

void FormatPdfReport(benchmark::State& State, bool FromList)
{
    const int Pages = int(State.range(0));
    qint32 Written = 0;
    for (auto _ : State)
        if (!FormatOrders(Pages, FromList, QString(), Written))
            State.SkipWithError("formatting stopped");
    State.counters["pages"] = Written;
    State.counters["pages/s"] = benchmark::Counter(double(Pages) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["peak_rss_MiB"] = PeakRssMiB();
}
void BM_FormatPdfReport(benchmark::State& State) { FormatPdfReport(State, false); }
void BM_FormatPdfReportList(benchmark::State& State) { FormatPdfReport(State, true); }
BENCHMARK(BM_FormatPdfReport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FormatPdfReportList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void FormatAndExportPdf(benchmark::State& State, bool FromList)
{
    const int Pages = int(State.range(0));
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("report.pdf"));
    qint32 Written = 0;
    for (auto _ : State)
        if (!FormatOrders(Pages, FromList, File, Written))
            State.SkipWithError("formatting stopped");
    const qint64 Size = QFileInfo(File).size();
    if (const QString Copy = qEnvironmentVariable("KM_BENCH_PDF_FILE"); !Copy.isEmpty()) {
        QFile::remove(Copy + QString::number(Pages));
        QFile::copy(File, Copy + QString::number(Pages));
    }
    State.counters["pages"] = Written;
    State.counters["pages/s"] = benchmark::Counter(double(Pages) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["bytes/page"] = Written > 0 ? double(Size) / Written : 0;
    State.counters["peak_rss_MiB"] = PeakRssMiB();
}
void BM_FormatAndExportPdf(benchmark::State& State) { FormatAndExportPdf(State, false); }
void BM_FormatAndExportPdfList(benchmark::State& State) { FormatAndExportPdf(State, true); }
BENCHMARK(BM_FormatAndExportPdf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FormatAndExportPdfList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The pages of BuildOrdersReport drawn directly: the page header text, 40 data bands of three
// texts (the third framed) 5 mm apart under it, and the page footer text at the foot of the
// page, on the report's paper size and margins, in the labels' default font.
void BM_QPdfWriterPeer(benchmark::State& State)
{
    const int Pages = int(State.range(0));
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("peer.pdf"));
    TKMReport Template;
    benchreport::BuildOrdersReport(Template, 1, 1);
    const TkmReportPageOptions* PO = Template.PageOptions();
    TKMLabel Probe(nullptr);
    QFont Font(Probe.FontName());
    Font.setPointSize(Probe.FontSize());
    for (auto _ : State) {
        QPdfWriter Writer(File);
        Writer.setResolution(96);
        Writer.setPageSize(QPageSize(QSizeF(PO->PageW(), PO->PageH()) * 25.4 / 96.0, QPageSize::Millimeter));
        Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        Writer.setTitle(QStringLiteral("Orders"));
        Writer.setCreator(QStringLiteral("Bench"));
        QPainter P(&Writer);
        P.setFont(Font);
        auto Mm = [](double V) { return V * 96.0 / 25.4; };
        const double X0 = PO->LeftMarginPix(), Y0 = PO->TopMarginPix();
        const double FooterY = PO->PageH() - PO->BottomMarginPix() - Mm(5);
        auto Text = [&](double Left, double Top, double Width, const QString& S, bool Frame) {
            const QRectF R(X0 + Mm(Left), Top + Mm(0.5), Mm(Width), Mm(4));
            if (Frame)
                P.drawRect(R);
            P.drawText(R, Qt::AlignLeft | Qt::AlignTop, S);
        };
        int K = 0;
        for (int Page = 1; Page <= Pages; ++Page) {
            if (Page > 1)
                Writer.newPage();
            Text(0, Y0, 80, QStringLiteral("Orders of the year"), false);
            for (int Line = 0; Line < RecordsPerPage; ++Line) {
                ++K;
                const double Top = Y0 + Mm(5) * (Line + 1);
                Text(0, Top, 120,
                     QStringLiteral("Order %1;Customer %2;%3.%4")
                         .arg(K)
                         .arg(K % 997)
                         .arg(K % 1000)
                         .arg(K % 100, 2, 10, QLatin1Char('0')),
                     false);
                Text(125, Top, 20, QString::number(K), false);
                Text(150, Top, 30, QStringLiteral("text line"), true);
            }
            Text(150, FooterY, 30, QStringLiteral("Page %1").arg(Page), false);
        }
        P.end();
    }
    const qint64 Size = QFileInfo(File).size();
    State.counters["pages/s"] = benchmark::Counter(double(Pages) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["bytes/page"] = double(Size) / Pages;
    State.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_QPdfWriterPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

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
//   BM_ReportLabPeer/N         the same N pages written by ReportLab's canvas
//                              (bench/pdf_reportlab_peer.py, run as a child process); its time
//                              is the script's own writing time, its peak the child's
//   BM_PdfVsReportLab/N        three interleaved rounds of BM_FormatAndExportPdf/N and of the
//                              ReportLab script; prints the median times, their ratio, and both
//                              peaks (run it alone in its process for a meaningful peak)
// The ReportLab peers are skipped with a message where no python3 on the path (or the one
// named by KM_BENCH_PYTHON) imports reportlab.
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

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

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

// --- ReportLab, as a child process --------------------------------------------------------

// One finished child: its exit status, what it printed, its peak memory.
struct TChildRun {
    int Status = -1;
    std::string Output;
    double PeakMiB = 0;
    double WallSeconds = 0;
};

// Runs Args (Args[0] searched on the path) with standard output caught and standard error
// passed on; its resources through wait4, so that the peak is this child's alone.
std::optional<TChildRun> RunChild(const std::vector<std::string>& Args, bool Quiet)
{
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
    if (Quiet)
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> Argv;
    for (const std::string& A : Args)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    const auto Start = std::chrono::steady_clock::now();
    pid_t Pid = 0;
    const int Err = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    TChildRun Run;
    if (Err == 0) {
        char Buffer[4096];
        for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) != 0;) {
            if (N < 0 && errno == EINTR)
                continue;
            if (N < 0)
                break;
            Run.Output.append(Buffer, size_t(N));
        }
    }
    close(Pipe[0]);
    if (Err != 0)
        return std::nullopt;
    rusage U{};
    int Status = 0;
    while (wait4(Pid, &Status, 0, &U) < 0)
        if (errno != EINTR)
            return std::nullopt;
    Run.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    Run.PeakMiB = double(U.ru_maxrss) / 1024.0;
    return Run;
}

// The python that imports reportlab: KM_BENCH_PYTHON, else python3 on the path, else the
// system's own (a python of a version manager on the path may not see the system's packages).
// Empty where none does.
const std::string& ReportLabPython()
{
    static const std::string Found = [] {
        std::vector<std::string> Candidates;
        if (const QByteArray Own = qgetenv("KM_BENCH_PYTHON"); !Own.isEmpty())
            Candidates.push_back(Own.toStdString());
        else
            Candidates = {"python3", "/usr/bin/python3"};
        for (const std::string& P : Candidates) {
            const auto Run = RunChild({P, "-c", "import reportlab.pdfgen.canvas"}, true);
            if (Run && Run->Status == 0)
                return P;
        }
        return std::string();
    }();
    return Found;
}

// Writes Pages pages of the orders report with ReportLab into File, in the report's page size,
// margins and font size. The script's own writing time in Seconds.
std::optional<TChildRun> RunReportLab(int Pages, const QString& File, double& Seconds)
{
    TKMReport Template;
    benchreport::BuildOrdersReport(Template, 1, 1);
    const TkmReportPageOptions* PO = Template.PageOptions();
    TKMLabel Probe(nullptr);
    auto Run = RunChild({ReportLabPython(), KM_BENCH_SOURCE_DIR "/pdf_reportlab_peer.py", std::to_string(Pages),
                         File.toStdString(), std::to_string(PO->PageW()), std::to_string(PO->PageH()),
                         std::to_string(PO->LeftMarginPix()), std::to_string(PO->TopMarginPix()),
                         std::to_string(PO->BottomMarginPix()), std::to_string(Probe.FontSize())},
                        false);
    if (!Run || Run->Status != 0)
        return std::nullopt;
    Seconds = std::stod(Run->Output);
    return Run;
}

bool SkipWithoutReportLab(benchmark::State& State)
{
    if (!ReportLabPython().empty())
        return false;
    State.SkipWithError("reportlab is not installed (no python3 imports it; KM_BENCH_PYTHON names another)");
    return true;
}

void BM_ReportLabPeer(benchmark::State& State)
{
    if (SkipWithoutReportLab(State))
        return;
    const int Pages = int(State.range(0));
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("reportlab.pdf"));
    double Peak = 0, Process = 0;
    for (auto _ : State) {
        double Seconds = 0;
        const auto Run = RunReportLab(Pages, File, Seconds);
        if (!Run) {
            State.SkipWithError("the ReportLab script failed");
            return;
        }
        State.SetIterationTime(Seconds);
        Peak = std::max(Peak, Run->PeakMiB);
        Process = Run->WallSeconds;
    }
    State.counters["pages/s"] = benchmark::Counter(double(Pages) * State.iterations(), benchmark::Counter::kIsRate);
    State.counters["bytes/page"] = double(QFileInfo(File).size()) / Pages;
    State.counters["peak_rss_MiB"] = Peak;
    State.counters["process_s"] = Process;
}
BENCHMARK(BM_ReportLabPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

void BM_PdfVsReportLab(benchmark::State& State)
{
    if (SkipWithoutReportLab(State))
        return;
    const int Pages = int(State.range(0));
    constexpr int Rounds = 3;
    QTemporaryDir Dir;
    const QString Ours = Dir.filePath(QStringLiteral("report.pdf"));
    const QString Theirs = Dir.filePath(QStringLiteral("reportlab.pdf"));
    std::vector<double> Own, Peer, Ratios;
    double PeerPeak = 0;
    for (auto _ : State) {
        for (int Round = 0; Round < Rounds; ++Round) {
            qint32 Written = 0;
            const auto Start = std::chrono::steady_clock::now();
            if (!FormatOrders(Pages, false, Ours, Written)) {
                State.SkipWithError("formatting stopped");
                return;
            }
            Own.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
            double Seconds = 0;
            const auto Run = RunReportLab(Pages, Theirs, Seconds);
            if (!Run) {
                State.SkipWithError("the ReportLab script failed");
                return;
            }
            Peer.push_back(Seconds);
            PeerPeak = std::max(PeerPeak, Run->PeakMiB);
            Ratios.push_back(Own.back() / Seconds);
            std::fprintf(stderr, "%d pages, round %d: format+export %.2f s, ReportLab %.2f s\n", Pages, Round + 1,
                         Own.back(), Seconds);
        }
        State.SetIterationTime(Median(Own));
    }
    State.counters["own_s"] = Median(Own);
    State.counters["reportlab_s"] = Median(Peer);
    State.counters["ratio"] = Median(Ratios);
    State.counters["peak_rss_MiB"] = PeakRssMiB();
    State.counters["reportlab_peak_MiB"] = PeerPeak;
    std::fprintf(stderr, "%d pages: format+export %.2f s, ReportLab %.2f s (medians of %d interleaved rounds): %.2fx "
                "(rounds %.2f..%.2f); peak %.0f MiB, ReportLab %.0f MiB\n",
                Pages, Median(Own), Median(Peer), Rounds, Median(Ratios), *std::min_element(Ratios.begin(), Ratios.end()),
                *std::max_element(Ratios.begin(), Ratios.end()), PeakRssMiB(), PeerPeak);
}
BENCHMARK(BM_PdfVsReportLab)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

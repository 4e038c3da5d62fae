// Exporting a formatted report of 2,000 pages to PDF through the preview window's export run
// (status text, progress per page, the success box) beside the engine's export door called
// directly on the same formatted report: the window's share must stay within a few per cent.
// The progress counters are the progress events of one run of each way (one per page).
#include "BenchPreview.h"
#include "ExpOptions.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmReportExport.h"
#include "repview.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

// The formatted preview, with the export settings of the run: no file opened, no page range.
struct TExportPreview : TFormattedPreview {
    explicit TExportPreview(int Pages) : TFormattedPreview(Pages)
    {
        Settings.ExportOpenFile = false;
        ExportPageRangeChosen = false;
    }
};

constexpr int Pages = 2000;

// Both ways in turn on the same formatted report, so that the load of the machine falls on both
// alike; the counters give each way's mean time and the preview's share over the direct call.
void BM_ExportPdf2000Pages(benchmark::State& State)
{
    TExportPreview P(Pages);
    if (P.Report->PageCount() != Pages) {
        State.SkipWithError("unexpected page count");
        return;
    }
    QTemporaryDir Dir;
    const QString Direct = Dir.filePath(QStringLiteral("direct.pdf"));
    const QString Through = Dir.filePath(QStringLiteral("preview.pdf"));
    TPromptScript Prompts;
    double DirectMs = 0, PreviewMs = 0;
    qint64 DirectCalls = 0, PreviewCalls = 0;
    int Runs = 0;
    for (auto _ : State) {
        QElapsedTimer T;
        T.start();
        DirectCalls = 0;
        ExportReport(*P.Report, Direct, retPdf, Settings.ExportSeparatePages, Settings.ExportHorzCellDiff,
                     Settings.ExportVertCellDiff, ExportDocTitle, ExportAuthor, QChar(u'\t'),
                     Settings.ExportLineSeparator, Settings.ExportEncoding, 1, Pages, false, false,
                     [&DirectCalls](QObject*, qint32, qint32) { ++DirectCalls; }, Settings.ExportTargetImageFormat,
                     Settings.ExportLayout);
        DirectMs += double(T.nsecsElapsed()) / 1e6;
        T.restart();
        Prompts.Answer(IDOK);  // the success box
        P.Frm->ExportReport(retPdf, Through);
        PreviewMs += double(T.nsecsElapsed()) / 1e6;
        PreviewCalls = P.Frm->ExportProgressCount;
        ++Runs;
    }
    const bool Succeeded = !Prompts.Shown().isEmpty() && Prompts.Shown().last().Icon == MB_ICONINFORMATION;
    if (!Succeeded || Runs == 0) {
        State.SkipWithError("the export through the preview did not succeed");
        return;
    }
    State.counters["direct_ms"] = DirectMs / Runs;
    State.counters["preview_ms"] = PreviewMs / Runs;
    State.counters["overhead_pct"] = (PreviewMs - DirectMs) / DirectMs * 100.0;
    State.counters["direct_progress_calls"] = double(DirectCalls);
    State.counters["preview_progress_calls"] = double(PreviewCalls);
}
BENCHMARK(BM_ExportPdf2000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

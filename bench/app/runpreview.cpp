// The main window's report run printing the invoice example on the CUPS PDF queue: the program
// run as "kestrimund /print /printername=<queue> /closewhendone <report>" (the command line goes
// through RunPreview), with the report's date filter widened step by step up to every shipped
// order of the example database.
//
// BM_RunPreviewPrint/<step>: step 0 is the example as shipped (one month of orders), steps 1 to 3
//   reach back one year, two years and to the first order. Reported per step: the pages the engine
//   formats, the pages of the printed document (pdfinfo; they must be equal), the wall time, the
//   time a page beyond the first step (the start-up of the program taken out), and the peak
//   resident memory of the program. Time a page and peak memory must stay flat as the pages grow.
//
// Needs the test servers' CUPS (CUPS_SERVER, KM_TEST_PRINTER, KM_TEST_CUPS_SPOOL or the server's
// documents) and pdfinfo.
#include "BenchReport.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Routines.h"
#include "app/BenchChild.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

const char* const Cutoffs[] = {"2025-12-01", "2024-12-01", "2023-12-01", "0000-01-01"};

QString ExamplesDir()
{
    return QFileInfo(QStringLiteral(KM_PROGRAM_FILE)).absolutePath() + QStringLiteral("/../examples");
}

// The invoice example with the date filter from Cutoff on and its own title, laid out beside a
// copy of the example database as the examples are.
QString InvoiceReport(const QTemporaryDir& Work, const QString& Cutoff, const QString& Title)
{
    QDir().mkpath(Work.filePath(QStringLiteral("reports")));
    QFile::copy(ExamplesDir() + QStringLiteral("/kestrimund.sqlite"), Work.filePath(QStringLiteral("kestrimund.sqlite")));
    QFile In(ExamplesDir() + QStringLiteral("/reports/invoices.dtt"));
    if (!In.open(QIODevice::ReadOnly))
        return QString();
    QString Text = QString::fromUtf8(In.readAll());
    Text.replace(QStringLiteral("d.order_date >= ''2025-12-01''"), QStringLiteral("d.order_date >= ''%1''").arg(Cutoff));
    Text.replace(QRegularExpression(QStringLiteral("DocumentTitle = '[^']*'")), QStringLiteral("DocumentTitle = '%1'").arg(Title));
    const QString File = Work.filePath(QStringLiteral("reports/invoices-wide.dtt"));
    QFile Out(File);
    if (!Out.open(QIODevice::WriteOnly))
        return QString();
    Out.write(Text.toUtf8());
    return File;
}

// The engine's own page count of a template.
int EnginePages(const QString& Template)
{
    TKMReport R;
    R.LoadFromFile(Template);
    QString Error;
    if (!R.DataOptions()->OpenDataset(Error))
        return -1;
    R.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f,
                  float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
    const int Pages = R.FormatPages(100, nullptr, nullptr, nullptr, nullptr) ? R.PageCount() : -1;
    R.UnloadPreview();
    return Pages;
}

QString Run(const QString& Program, const QStringList& Args)
{
    QProcess P;
    P.start(Program, Args);
    P.waitForFinished(120000);
    return QString::fromUtf8(P.readAllStandardOutput());
}

int LastJob(const QString& Queue)
{
    int Last = 0;
    static const QRegularExpression Id(QStringLiteral("^\\S+-(\\d+)\\s"), QRegularExpression::MultilineOption);
    for (auto It = Id.globalMatch(
             Run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), Queue}));
         It.hasNext();)
        Last = std::max(Last, It.next().captured(1).toInt());
    return Last;
}

// The job of the queue after Before whose name is Title (other runs share the server); 0 when
// none comes. The name is read from the job's control file in the server's spool folder.
int JobTitled(const QString& Queue, int Before, const QString& Title)
{
    const QString Spool = qEnvironmentVariable("KM_TEST_CUPS_SPOOL");
    for (int Try = 0; Try < 600; ++Try) {
        const int Last = LastJob(Queue);
        for (int Job = Before + 1; Job <= Last; ++Job) {
            QFile C(Spool + QStringLiteral("/c%1").arg(Job, 5, 10, QLatin1Char('0')));
            if (C.open(QIODevice::ReadOnly) && C.readAll().contains(Title.toUtf8()))
                return Job;
        }
        QThread::msleep(200);
    }
    return 0;
}

int PdfPages(const QString& File)
{
    const QRegularExpressionMatch M =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Run(QStringLiteral("pdfinfo"), {File}));
    return M.hasMatch() ? M.captured(1).toInt() : -1;
}

struct TStep {
    int Pages = 0;
    double Ms = 0;
};
TStep FirstStep;

void BM_RunPreviewPrint(benchmark::State& State)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    const QString Spool = qEnvironmentVariable("KM_TEST_CUPS_SPOOL");
    if (Queue.isEmpty() || qEnvironmentVariable("CUPS_SERVER").isEmpty() || Spool.isEmpty()) {
        State.SkipWithError("CUPS_SERVER, KM_TEST_PRINTER and KM_TEST_CUPS_SPOOL name no CUPS queue");
        return;
    }
    const int Step = int(State.range(0));
    QTemporaryDir Work;
    QTemporaryDir Config;
    qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString Title = QStringLiteral("kmbench-%1-%2").arg(QCoreApplication::applicationPid()).arg(Step);
    const QString Template = InvoiceReport(Work, QLatin1String(Cutoffs[Step]), Title);
    const int Engine = EnginePages(Template);
    if (Engine <= 0) {
        State.SkipWithError("the report does not format");
        return;
    }
    double Peak = 0, Ms = 0;
    int Printed = -1;
    for (auto _ : State) {
        const int Before = LastJob(Queue);
        QElapsedTimer T;
        T.start();
        const int Status = benchchild::RunChild({QStringLiteral(KM_PROGRAM_FILE), QStringLiteral("/print"),
                                                 QStringLiteral("/printername=") + Queue, QStringLiteral("/closewhendone"),
                                                 Template},
                                                Peak);
        Ms = double(T.nsecsElapsed()) / 1e6;
        if (Status != 0) {
            State.SkipWithError("the print failed");
            return;
        }
        const int Job = JobTitled(Queue, Before, Title);
        Printed = Job > 0 ? PdfPages(Spool + QStringLiteral("/d%1-001").arg(Job, 5, 10, QLatin1Char('0'))) : -1;
    }
    if (Step == 0)
        FirstStep = {Engine, Ms};
    State.counters["pages"] = Engine;
    State.counters["pdf_pages"] = Printed;
    State.counters["pages_equal"] = Printed == Engine ? 1 : 0;
    State.counters["run_ms"] = Ms;
    State.counters["ms_per_page"] = Ms / Engine;
    if (Step > 0 && Engine > FirstStep.Pages)
        State.counters["ms_per_added_page"] = (Ms - FirstStep.Ms) / (Engine - FirstStep.Pages);
    State.counters["peak_rss_MB"] = Peak;
}
BENCHMARK(BM_RunPreviewPrint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Leaving the report-text tab of a template with 2,000 objects (the text is read back into a
// report of its own and its option components taken over), and switching between two such
// reports in the repository grid (each switch reads the other template and fills the tab).
// The goal is under 300 ms for each.
#include "BenchApp.h"
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"

#include <QApplication>
#include <QDir>
#include <QTabBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A folder with two templates of 2,000 labels each, 200 in each of ten bands.
struct TReportsFolder {
    TReportsFolder()
    {
        for (const char* Name : {"a.dtt", "b.dtt"}) {
            TKMReport R(nullptr);
            for (int I = 0; I < 2000; ++I) {
                auto* L = new TKMLabel(R.Bands(I % 10));
                L->SetText(QStringLiteral("Label %1 of %2").arg(I).arg(QLatin1String(Name)));
                L->SetLeftMM(float(I % 20) * 9);
                L->SetTopMM(1);
                L->SetWidthMM(8);
                L->SetHeightMM(4);
            }
            R.SaveToFile(Dir.filePath(QLatin1String(Name)));
        }
    }
    QTemporaryDir Dir;
};

struct TWindow {
    TWindow()
    {
        Form = benchapp::EnglishMainWindow();
        Form->SetDirectory(Folder.Dir.path());
        QApplication::processEvents();
        Form->Grid->SetRow(1);
        Form->GridRowSelected(1);
        // What start-up said (a repository of an earlier run that is gone) is not measured.
        Before = Script.Shown().size();
    }
    // A message shown while measuring.
    QString Shown() const { return Script.Shown().size() > Before ? Script.Shown().last().Message : QString(); }
    // Settings of this window's own (made first, gone last): a window of an earlier benchmark
    // would otherwise leave its folder, gone by now, as the repository to start on, and the next
    // window would ask for it in a dialog nobody answers.
    benchapp::TBenchConfig Config;
    qsizetype Before = 0;
    ~TWindow()
    {
        if (MainReport)
            MainReport->SetModified(false);
    }
    TPromptScript Script;
    TReportsFolder Folder;
    std::unique_ptr<TForm1> Form;
};

void BM_LeaveTemplateTab(benchmark::State& State)
{
    TWindow W;
    W.Form->DesignTabs->setCurrentIndex(2);
    const QString Text = W.Form->ReportMemo->Text();
    for (auto _ : State) {
        State.PauseTiming();
        W.Form->DesignTabs->setCurrentIndex(2);
        // The user's edit: the text typed again.
        W.Form->ReportMemo->SetText(Text);
        if (!W.Form->ReportMemo->isModified())
            State.SkipWithError("the edit did not mark the report text modified");
        State.ResumeTiming();
        W.Form->DesignTabs->setCurrentIndex(0);
        QApplication::processEvents();
    }
    if (!W.Shown().isEmpty())
        State.SkipWithError(W.Shown().toUtf8().constData());
}
BENCHMARK(BM_LeaveTemplateTab)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwitchReportsInGrid(benchmark::State& State)
{
    TWindow W;
    W.Form->DesignTabs->setCurrentIndex(2);
    qint32 Row = 1;
    for (auto _ : State) {
        Row = 3 - Row;
        // The grid moves and then loads the row it moved to.
        W.Form->Grid->SetRow(Row);
        QApplication::processEvents();
    }
    if (!W.Shown().isEmpty())
        State.SkipWithError(W.Shown().toUtf8().constData());
}
BENCHMARK(BM_SwitchReportsInGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

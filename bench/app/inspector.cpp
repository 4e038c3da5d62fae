// The object inspector on a large selection: 2,000 labels selected at once, the rows built with
// the values common to all of them, and one font size applied to every label as one undo step.
#include "Insp.h"
#include "InspRows.h"
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "kmReportDesigner.h"
#include "kmStringGrid.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A report with 2,000 labels, all selected in a designer box, feeds an inspector whose row model
// is built on that box; one benchmark rebuilds the rows, the other edits one of them. The report
// is declared first and therefore destroyed last, after the box and the inspector objects that
// work on it.
struct TLabels2000 {
    TKMReport Report;
    std::unique_ptr<TkmReportDesignerBox> Box;
    std::unique_ptr<TInspFrm> Insp;
    std::unique_ptr<TInspRowModel> Model;

    TLabels2000()
    {
        Report.Sizing(794, 1123);
        TKMBand* Data = Report.Bands(biData);
        Data->SetVisible(true);
        Data->SetHeightPix(1000);
        // 40 labels to a row, 18 pixels apart: I = 41 lands at left 18, top 18. The 50 rows take
        // 900 pixels and fit the band's 1,000.
        for (int I = 0; I < 2000; ++I) {
            auto* L = new TKMLabel(Data);
            L->SetLeftPix((I % 40) * 18);
            L->SetTopPix((I / 40) * 18);
            L->SetWidthPix(16);
            L->SetHeightPix(16);
            L->SetText(QStringLiteral("L%1").arg(I));
        }
        Report.LoadBuilder();
        Box = std::make_unique<TkmReportDesignerBox>();
        Box->SetReport(&Report);
        Insp = std::make_unique<TInspFrm>();
        Model = std::make_unique<TInspRowModel>(Box.get(), Insp.get());
        Model->FontExpanded = true;
        Model->AbsIndex = 3;
        TKMBand* B = Report.Bands(biData);
        // The first label is passed with false and starts the selection; the later ones are added
        // to it.
        for (int I = 0; I < B->ComponentCount(); ++I)
            Box->SelectReportObject(qobject_cast<TKMPrintable*>(B->Components(I)), I > 0);
    }
};

void BM_InspectorRows2000Labels(benchmark::State& State)
{
    TLabels2000 F;
    if (F.Box->SelectedObjects().size() != 2000) {
        State.SkipWithError("the selection does not hold 2,000 labels");
        return;
    }
    for (auto _ : State) {
        F.Insp->SetGridRows(ctSeveral);
        benchmark::DoNotOptimize(F.Insp->Grid->RowCount());
    }
    // Looked up after the loop, so the search is not timed.
    if (F.Model->GetRow(QStringLiteral("247")) < 0)
        State.SkipWithError("the font size row is missing");
}
BENCHMARK(BM_InspectorRows2000Labels)->Unit(benchmark::kMillisecond);

void BM_InspectorFontSize2000Labels(benchmark::State& State)
{
    TLabels2000 F;
    // The rows must exist before GetRow can find one; the index found is then used for every pass.
    F.Insp->SetGridRows(ctSeveral);
    const qint32 Row = F.Model->GetRow(QStringLiteral("247"));
    if (Row < 0) {
        State.SkipWithError("the font size row is missing");
        return;
    }
    int Size = 9;
    for (auto _ : State) {
        // The passes apply 11, 9, 11 and so on, so each one really changes the size.
        Size = Size == 9 ? 11 : 9;
        F.Model->ApplyRowValue(Row, QString::number(Size));
    }
    // Ten passes must leave ten steps, not 20,000. The fixture is new for each run, so the count
    // starts afresh.
    const auto Steps = F.Report.UndoRedoManager()->UndoList().size();
    if (Steps != qsizetype(State.iterations()))
        State.SkipWithError("an edit of the 2,000 labels is not one undo step");
}
BENCHMARK(BM_InspectorFontSize2000Labels)->Unit(benchmark::kMillisecond);

} // namespace

// The designer's structure tree and inspector on a report of 2,000 objects (labels spread over
// the 13 bands and shapes lying on the page): UpdateTree refilling the tree's nodes and the
// inspector's object list, and the selection of one object on the surface through the designer
// window (tree node, inspector rows, header and status caption).
#include "BenchApp.h"
#include "BenchReport.h"
#include "Insp.h"
#include "KMReport.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "Rep.h"
#include "RepTree.h"
#include "TCustomComboBox.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"
#include "kmStringGrid.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int LabelCount = 1800;
constexpr int ShapeCount = 200;

void Fill(TKMReport& R)
{
    R.Sizing(794, 1123);
    benchreport::SpreadLabels(R, LabelCount);
    for (int i = 0; i < ShapeCount; ++i) {
        auto* S = new TKMShape(&R);
        S->SetName(QStringLiteral("Shape%1").arg(i + 1));
        S->SetLeftPix((i % 20) * 35);
        S->SetTopPix(900 + (i / 20) * 5);
        S->SetWidthPix(30);
        S->SetHeightPix(4);
    }
}

struct TDesigner : benchapp::TDesignerReport {
    std::unique_ptr<TRepFrm> F;
    TDesigner()
    {
        Fill(Report);
        F = std::make_unique<TRepFrm>();
        F->show();
        QApplication::processEvents();
    }
    ~TDesigner()
    {
        F->close();
        F.reset();
    }
    bool Filled() const
    {
        TTreeFrm* T = F->Tree();
        // 17 fixed nodes and every object; the object list has all but the bands node.
        return T && T->AbsoluteCount() == 17 + LabelCount + ShapeCount &&
               F->Insp()->ObjectCombo->count() == 16 + LabelCount + ShapeCount;
    }
};

void BM_UpdateTree2000Objects(benchmark::State& State)
{
    TDesigner D;
    for (auto _ : State)
        D.F->Tree()->UpdateTree();
    if (!D.Filled())
        State.SkipWithError("the tree or the object list is not filled");
    State.counters["objects"] = double(LabelCount + ShapeCount);
}
BENCHMARK(BM_UpdateTree2000Objects)->Unit(benchmark::kMillisecond);

void BM_SelectOneOf2000Objects(benchmark::State& State)
{
    TDesigner D;
    // Two labels far apart in the tree, one after the other: the last band's and a shape.
    auto* A = qobject_cast<TKMPrintable*>(D.Report.FindComponentByName(QStringLiteral("Label%1").arg(LabelCount)));
    auto* B = qobject_cast<TKMPrintable*>(D.Report.FindComponentByName(QStringLiteral("Shape%1").arg(ShapeCount)));
    if (!A || !B || !D.Filled()) {
        State.SkipWithError("the report or its tree is not as built");
        return;
    }
    bool Flip = false;
    for (auto _ : State) {
        Flip = !Flip;
        D.F->ReportDesignerBox->SelectReportObject(Flip ? A : B, false);
    }
    TTreeFrm* T = D.F->Tree();
    if (T->Tree->currentItem() != T->GetNodeFromObject(Flip ? A : B) ||
        D.F->Insp()->ObjectCombo->Text() != (Flip ? A : B)->Name())
        State.SkipWithError("the tree or the object list does not follow the selection");
}
BENCHMARK(BM_SelectOneOf2000Objects)->Unit(benchmark::kMillisecond);

} // namespace

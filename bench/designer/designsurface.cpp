// The design surface on a large template: 2,000 labels spread over the 13 bands. Measures the
// first paint of the whole view, the repaint of one drag-step strip (and how many objects it
// drew), SelectAll, a mouse drag of 1,000 selected objects with its release (one undo step)
// and the Undo of that step, and mouse drag steps with the repaint of what they invalidated.
#include "BenchReport.h"
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "kmReportDesigner.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

constexpr int ObjectCount = 2000;

// The labels spread over the 13 bands, without names, in design mode.
void BuildLargeReport(TKMReport& R)
{
    R.Sizing(794, 1123);
    R.ReportOptions()->SetEnableColumns(false);
    benchreport::TSpread How;
    How.Names = false;
    benchreport::SpreadLabels(R, ObjectCount, How);
    R.LoadBuilder();
}

struct Surface {
    TKMReport Report;
    TkmReportDesignerBox Box;
    Surface()
    {
        BuildLargeReport(Report);
        Box.SetReport(&Report);
        Box.SetPageWidth(794);
        Box.SetPageHeight(1123);
        Box.resize(900, 1200);
        Box.show();
        QApplication::processEvents();
    }
    void Paint(const QRect& R)
    {
        QImage Img(Box.PaintBox()->size(), QImage::Format_ARGB32_Premultiplied);
        Box.PaintBox()->render(&Img, R.topLeft(), QRegion(R));
    }
};

void BM_FirstPaint(benchmark::State& State)
{
    Surface S;
    const QRect All = S.Box.PaintBox()->rect();
    for (auto _ : State) {
        S.Box.DrawnObjectCount = 0;
        QImage Img(All.size(), QImage::Format_ARGB32_Premultiplied);
        S.Box.PaintBox()->render(&Img);
        benchmark::DoNotOptimize(Img.bits());
    }
    State.counters["drawn"] = double(S.Box.DrawnObjectCount);
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

// One step of dragging an object 8 pixels down: the old and the new place, inflated for the
// marks, as RedrawArea(darMoving) invalidates them.
void BM_DragStripRepaint(benchmark::State& State)
{
    Surface S;
    auto* Obj = qobject_cast<TKMPrintable*>(S.Report.Bands(biData)->Components(40));
    S.Box.SelectReportObject(Obj, false);
    const QRect R = S.Box.GetSelectedObjectScreenRect(Obj);
    const QRegion Strip = QRegion(R.adjusted(-4, -4, 4, 4)) + QRegion(R.translated(0, 8).adjusted(-4, -4, 4, 4));
    for (auto _ : State) {
        S.Box.DrawnObjectCount = 0;
        QImage Img(S.Box.PaintBox()->size(), QImage::Format_ARGB32_Premultiplied);
        S.Box.PaintBox()->render(&Img, QPoint(), Strip);
        benchmark::DoNotOptimize(Img.bits());
    }
    State.counters["drawn"] = double(S.Box.DrawnObjectCount);
}
BENCHMARK(BM_DragStripRepaint)->Unit(benchmark::kMicrosecond);

void BM_SelectAll(benchmark::State& State)
{
    Surface S;
    for (auto _ : State) {
        S.Box.SelectReport();
        S.Box.SelectAll();
        benchmark::DoNotOptimize(S.Box.SelectedObjects().size());
    }
    State.counters["selected"] = double(S.Box.SelectedObjects().size());
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

// The first 1,000 labels selected; the last one is the one the mouse holds.
TKMPrintable* SelectThousand(Surface& S)
{
    QList<TKMPrintable*> All;
    for (int b = 0; b < ReportBandCount; ++b)
        for (int i = 0; i < S.Report.Bands(b)->ComponentCount(); ++i)
            All << qobject_cast<TKMPrintable*>(S.Report.Bands(b)->Components(i));
    S.Box.SelectReport();
    for (int i = 0; i < 999; ++i)
        S.Box.AddObjectToSelection(All[i]);
    S.Box.SelectReportObject(All[999], true);
    return All[999];
}

void BM_DragThousandAndRelease(benchmark::State& State)
{
    Surface S;
    S.Report.LoadBuilder();
    TKMPrintable* Held = SelectThousand(S);
    const QPoint P = S.Box.GetSelectedObjectScreenRect(Held).center();
    for (auto _ : State) {
        S.Box.MouseDown(Qt::LeftButton, Qt::NoModifier, P.x(), P.y());
        S.Box.MouseMove(Qt::NoModifier, P.x() + 8, P.y());
        S.Box.MouseUp(Qt::LeftButton, Qt::NoModifier, P.x() + 8, P.y());
        State.PauseTiming();
        if (S.Report.UndoRedoManager()->UndoList().size() != 1)
            State.SkipWithError("the drag is not one undo step");
        S.Box.Undo();
        State.ResumeTiming();
    }
    State.counters["selected"] = double(S.Box.SelectedObjects().size());
}
BENCHMARK(BM_DragThousandAndRelease)->Unit(benchmark::kMillisecond);

void BM_UndoOfThousandMoved(benchmark::State& State)
{
    Surface S;
    S.Report.LoadBuilder();
    TKMPrintable* Held = SelectThousand(S);
    const QPoint P = S.Box.GetSelectedObjectScreenRect(Held).center();
    for (auto _ : State) {
        State.PauseTiming();
        S.Box.MouseDown(Qt::LeftButton, Qt::NoModifier, P.x(), P.y());
        S.Box.MouseMove(Qt::NoModifier, P.x() + 8, P.y());
        S.Box.MouseUp(Qt::LeftButton, Qt::NoModifier, P.x() + 8, P.y());
        State.ResumeTiming();
        S.Box.Undo();
    }
}
BENCHMARK(BM_UndoOfThousandMoved)->Unit(benchmark::kMillisecond);

// 1,000 move events of a drag, each followed by the repaint of what it invalidated: only the
// strips of the old and new frame are drawn.
void BM_ThousandDragSteps(benchmark::State& State)
{
    Surface S;
    auto* Obj = qobject_cast<TKMPrintable*>(S.Report.Bands(biData)->Components(40));
    S.Box.SelectReportObject(Obj, false);
    const QPoint P = S.Box.GetSelectedObjectScreenRect(Obj).center();
    qint64 Drawn = 0;
    QImage Img(S.Box.PaintBox()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        S.Box.MouseDown(Qt::LeftButton, Qt::NoModifier, P.x(), P.y());
        S.Box.DrawnObjectCount = 0;
        for (int i = 1; i <= 1000; ++i) {
            S.Box.InvalidatedRects.clear();
            S.Box.MouseMove(Qt::NoModifier, P.x() + (i % 40), P.y() + (i % 24));
            QRegion Strip;
            for (const QRect& R : S.Box.InvalidatedRects)
                Strip += R;
            if (!Strip.isEmpty())
                S.Box.PaintBox()->render(&Img, Strip.boundingRect().topLeft(), Strip);
        }
        Drawn = S.Box.DrawnObjectCount;
        S.Box.Cancel();
    }
    State.counters["drawn_per_1000_steps"] = double(Drawn);
}
BENCHMARK(BM_ThousandDragSteps)->Unit(benchmark::kMillisecond);

} // namespace

// Painting one screen of the program's string grid with 1,000 and 1,000,000 rows, at the top
// and after scrolling to the end: the cost of a paint must not grow with the row count.
#include "kmStringGrid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

std::unique_ptr<TkmStringGrid> MakeGrid(qint32 Rows)
{
    auto G = std::make_unique<TkmStringGrid>();
    G->resize(1024, 768);
    G->SetColCount(6);
    G->SetRowCount(Rows + 1);
    G->SetOptions(G->Options() | goRangeSelect);
    for (qint32 R = 1; R <= Rows; ++R) {
        G->SetCells(1, R, QString::number(R));
        G->SetCells(2, R, QStringLiteral("customer %1").arg(R % 977));
        G->SetCells(3, R, QString::number(R * 0.25, 'f', 2));
    }
    G->OnGetColFormat = [](QObject*, qint32 C, TSortStyle& S, QString&, QString&) {
        if (C == 1 || C == 3)
            S = ssNumeric;
    };
    G->OnGetCellParams = [](QObject*, qint32, qint32 R, TCellParams& P) {
        if (R % 50 == 0)
            P.NoteStyle = cnsWarning;
    };
    G->show();
    QApplication::processEvents();
    return G;
}

void Paint(TkmStringGrid& G, QImage& Img)
{
    QPainter P(&Img);
    G.viewport()->render(&P);
}

void BM_PaintScreen(benchmark::State& State)
{
    auto G = MakeGrid(qint32(State.range(0)));
    QImage Img(G->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State)
        Paint(*G, Img);
    State.counters["rows"] = double(State.range(0));
}
BENCHMARK(BM_PaintScreen)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Each iteration jumps between the top and the end (Ctrl+End's target) and paints.
void BM_ScrollToEndAndPaint(benchmark::State& State)
{
    auto G = MakeGrid(qint32(State.range(0)));
    QImage Img(G->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    bool End = false;
    for (auto _ : State) {
        End = !End;
        G->SetRow(End ? G->RowCount() - 1 : 1);
        Paint(*G, Img);
    }
}
BENCHMARK(BM_ScrollToEndAndPaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

// The program's string grid at scale. Painting one screen with 1,000 and 1,000,000 rows, at the
// top and after scrolling to the end: the cost of a paint must not grow with the row count.
// Filling 1,000,000 rows x 3 cells (time, memory the cells hold, peak memory) and sorting them
// by a text column, each beside the same work done on a plain std::vector<QString>, the peer.
// Goals: the filled cells under 150 MB, the text sort under 1.5 s (Release build).
#include "kmStringGrid.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include <malloc.h>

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

// ---------------------------------------------------------------------------------------------
// Filling and sorting 1,000,000 rows x 3 cells

constexpr qint32 BigRows = 1000000;

// Resident and peak resident memory of the process in MB, from /proc/self/status.
double StatusMB(const char* Key)
{
    QFile F(QStringLiteral("/proc/self/status"));
    if (!F.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith(Key))
            return Line.mid(qsizetype(qstrlen(Key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0.0;
}

// Starts a new peak: freed memory goes back to the system, then the kernel sets the
// high-water mark back to the current resident size.
void ResetPeak()
{
    malloc_trim(0);
    QFile F(QStringLiteral("/proc/self/clear_refs"));
    if (F.open(QIODevice::WriteOnly))
        F.write("5");
}

// The three texts of a row: a number, a name of a few words and an amount. The names are
// spread over the whole range so that a text sort moves nearly every row.
struct TBigTexts {
    std::vector<QString> Words;
    TBigTexts()
    {
        std::mt19937 Rng(11);
        const char* Parts[] = {"Nord", "Süd", "West", "Ost", "Berg", "Tal", "Hafen", "Markt", "Dorf", "Stadt"};
        for (int I = 0; I < 1000; ++I)
            Words.push_back(QString::fromUtf8(Parts[Rng() % 10]) + QString::fromUtf8(Parts[Rng() % 10]).toLower());
    }
    QString Name(qint32 R) const
    {
        const quint32 H = quint32(R) * 2654435761u;
        return Words[H % 1000] + u' ' + Words[(H >> 10) % 1000] + u' ' + QString::number(H % 9973);
    }
    static QString Id(qint32 R) { return QString::number(R); }
    static QString Amount(qint32 R) { return QString::number(R * 0.25, 'f', 2); }
};

std::unique_ptr<TkmStringGrid> FillBig(const TBigTexts& T)
{
    auto G = std::make_unique<TkmStringGrid>();
    G->resize(1024, 768);
    G->SetColCount(4);
    G->SetRowCount(BigRows + 1);
    for (qint32 R = 1; R <= BigRows; ++R) {
        G->SetCells(1, R, T.Id(R));
        G->SetCells(2, R, T.Name(R));
        G->SetCells(3, R, T.Amount(R));
    }
    return G;
}

// Time of the fill; "cellsMB": what the filled grid holds (resident growth), "peakMB": the
// high-water mark above the resident size before the fill.
void BM_Fill1Mx3(benchmark::State& State)
{
    const TBigTexts T;
    double Cells = 0.0, Peak = 0.0;
    for (auto _ : State) {
        ResetPeak();
        const double Before = StatusMB("VmRSS:");
        auto G = FillBig(T);
        Cells = std::max(Cells, StatusMB("VmRSS:") - Before);
        Peak = std::max(Peak, StatusMB("VmHWM:") - Before);
        State.PauseTiming();
        G.reset();
        State.ResumeTiming();
    }
    State.counters["cellsMB"] = Cells;
    State.counters["peakMB"] = Peak;
}
BENCHMARK(BM_Fill1Mx3)->Iterations(3)->Unit(benchmark::kMillisecond);

// The peer: the same 3,000,000 texts in a plain vector of QString.
void BM_Fill1Mx3_QStringVectorPeer(benchmark::State& State)
{
    const TBigTexts T;
    double Cells = 0.0, Peak = 0.0;
    for (auto _ : State) {
        ResetPeak();
        const double Before = StatusMB("VmRSS:");
        std::vector<QString> V(size_t(BigRows) * 3);
        for (qint32 R = 0; R < BigRows; ++R) {
            V[size_t(R) * 3] = T.Id(R + 1);
            V[size_t(R) * 3 + 1] = T.Name(R + 1);
            V[size_t(R) * 3 + 2] = T.Amount(R + 1);
        }
        Cells = std::max(Cells, StatusMB("VmRSS:") - Before);
        Peak = std::max(Peak, StatusMB("VmHWM:") - Before);
        State.PauseTiming();
        std::vector<QString>().swap(V);
        State.ResumeTiming();
    }
    State.counters["cellsMB"] = Cells;
    State.counters["peakMB"] = Peak;
}
BENCHMARK(BM_Fill1Mx3_QStringVectorPeer)->Iterations(3)->Unit(benchmark::kMillisecond);

// SortBy on the name column (ssAlphabetic), ascending and descending by turns, each time from
// the order of the number column (restored untimed). "peakMB": the high-water mark of the sort
// above the filled grid.
void BM_SortText1M(benchmark::State& State)
{
    const TBigTexts T;
    auto G = FillBig(T);
    G->OnGetColFormat = [](QObject*, qint32 C, TSortStyle& S, QString&, QString&) {
        if (C == 1)
            S = ssNumeric;
    };
    bool Desc = false;
    double Peak = 0.0;
    for (auto _ : State) {
        State.PauseTiming();
        G->SortBy(QStringLiteral("1"));
        ResetPeak();
        const double Before = StatusMB("VmRSS:");
        State.ResumeTiming();
        G->SortBy(TkmGridSortItems{TkmGridSortItem(2, Desc ? sdDescending : sdAscending)});
        State.PauseTiming();
        Peak = std::max(Peak, StatusMB("VmHWM:") - Before);
        Desc = !Desc;
        State.ResumeTiming();
    }
    State.counters["peakMB"] = Peak;
}
BENCHMARK(BM_SortText1M)->Iterations(4)->Unit(benchmark::kMillisecond);

// The peer: a stable sort of the same 1,000,000 name texts in a vector of QString (copied
// untimed each time), by code units as ssAlphabetic compares.
void BM_SortText1M_QStringVectorPeer(benchmark::State& State)
{
    const TBigTexts T;
    std::vector<QString> Names(static_cast<size_t>(BigRows));
    for (qint32 R = 0; R < BigRows; ++R)
        Names[size_t(R)] = T.Name(R + 1);
    bool Desc = false;
    for (auto _ : State) {
        State.PauseTiming();
        std::vector<QString> V = Names;
        State.ResumeTiming();
        if (Desc)
            std::stable_sort(V.begin(), V.end(), [](const QString& A, const QString& B) { return B < A; });
        else
            std::stable_sort(V.begin(), V.end());
        benchmark::DoNotOptimize(V.data());
        Desc = !Desc;
    }
}
BENCHMARK(BM_SortText1M_QStringVectorPeer)->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

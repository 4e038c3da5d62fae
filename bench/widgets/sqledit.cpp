// The SQL editor on a 10 MB script: loading it and showing the first page, styling the whole
// text, scrolling to its end (which styles everything on the way), and typing a character near
// the top of a fully styled text (which restyles only what the view shows); and a new undo step
// on an editor whose undo limit is reached (the oldest step is dropped, the kept ones are made
// again), against the same step without a limit.
//   bench_sqledit --benchmark_counters_tabular=true
#include "EditorBench.h"
#include "kmSQLSynEdit.h"
#include "kmSynHighlighterSQL.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

const QString& Script()
{
    static const QString S = kmbench::BigScript([](int I) {
        return QStringLiteral("-- statement %1\nselect a.id, b.name /* note */, 'it''s %1' from orders a\n"
                              "  join customers b on a.cid = b.id where a.total > %1.5 and b.code = :code;\n")
            .arg(I);
    });
    return S;
}

struct TEditor {
    TSQLEdit Ed;
    TSynSQLSyn Lexer;
    TEditor()
    {
        Lexer.SetSQLDialect(sqlPostgres);
        Ed.SetHighlighter(&Lexer);
        Ed.resize(900, 700);
        Ed.show();
    }
    void Render() { (void)Ed.viewport()->grab(); }
};

void BM_SQLEdit_Load(benchmark::State& State) { kmbench::EditorLoad<TEditor>(State, Script()); }
BENCHMARK(BM_SQLEdit_Load)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SQLEdit_HighlightAll(benchmark::State& State) { kmbench::EditorHighlightAll<TEditor>(State, Script()); }
BENCHMARK(BM_SQLEdit_HighlightAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SQLEdit_ScrollToEnd(benchmark::State& State) { kmbench::EditorScrollToEnd<TEditor>(State, Script()); }
BENCHMARK(BM_SQLEdit_ScrollToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SQLEdit_TypeNearTop(benchmark::State& State)
{
    TEditor E;
    E.Ed.SetText(Script());
    E.Ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    E.Ed.SetSelStart(200);
    E.Render();
    for (auto _ : State) {
        E.Ed.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1UL, "x");
        E.Render();
        E.Ed.SendScintilla(QsciScintillaBase::SCI_DELETEBACK);
        E.Render();
    }
}
BENCHMARK(BM_SQLEdit_TypeNearTop)->Unit(benchmark::kMillisecond);

// Args: the text's size in KB and the undo limit (0: none). Every iteration makes one new step
// somewhere else in the text and returns to the event loop, with 64 steps already in the
// history; with a limit, the history is rebuilt now and then.
void NewUndoStep(TEditor& E, qsizetype Size, int I)
{
    E.Ed.SetSelStart(qint32((I * 7919) % (Size - 10)));
    E.Ed.beginUndoAction();
    E.Ed.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 3UL, "x_y");
    E.Ed.endUndoAction();
}

void BM_SQLEdit_UndoStepWithLimit(benchmark::State& State)
{
    const qsizetype Size = qsizetype(State.range(0)) * 1024;
    TEditor E;
    E.Ed.SetMaxUndo(int(State.range(1)));
    E.Ed.SetText(Script().left(Size));
    int I = 0;
    for (; I < 64; ++I)
        NewUndoStep(E, Size, I);
    for (auto _ : State) {
        NewUndoStep(E, Size, I++);
        QCoreApplication::processEvents();
    }
    State.counters["KB"] = double(State.range(0));
}
BENCHMARK(BM_SQLEdit_UndoStepWithLimit)
    ->Args({50, 0})->Args({50, 64})->Args({1000, 0})->Args({1000, 64})
    ->Unit(benchmark::kMicrosecond);

// Arg: the text's size in KB. One rebuild of a history of 65 steps down to 64, as before an undo.
void BM_SQLEdit_UndoLimitRebuild(benchmark::State& State)
{
    const qsizetype Size = qsizetype(State.range(0)) * 1024;
    TEditor E;
    E.Ed.SetMaxUndo(64);
    E.Ed.SetText(Script().left(Size));
    int I = 0;
    for (; I < 64; ++I)
        NewUndoStep(E, Size, I);
    for (auto _ : State) {
        NewUndoStep(E, Size, I++);
        QElapsedTimer T;
        T.start();
        E.Ed.ApplyUndoLimit();
        State.SetIterationTime(T.nsecsElapsed() / 1e9);
    }
    State.counters["KB"] = double(State.range(0));
}
BENCHMARK(BM_SQLEdit_UndoLimitRebuild)->Arg(50)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

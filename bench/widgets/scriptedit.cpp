// The code editor with the report script highlighter on a 10 MB script: loading it and showing
// the first page, styling the whole text, and scrolling to its end.
//   bench_scriptedit --benchmark_counters_tabular=true
#include "kmSynEdit.h"
#include "kmSynHighlighterKMRScript.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

const QString& Script()
{
    static QString S;
    if (S.isEmpty()) {
        S.reserve(10 * 1024 * 1024 + 4096);
        for (int I = 0; S.size() < 10 * 1024 * 1024; ++I)
            S += QStringLiteral("// line %1\nVISIBLE := iif(substr(Field_%1, 1, 2) = 'it''s', 1, %1.5e2); { note }\n"
                                "(* block\n   comment *) WIDTH := max(WIDTH, length(trim(Name))) mod 7;\n")
                     .arg(I);
    }
    return S;
}

struct TEditor {
    TkmSynEdit Ed;
    TSynKMRScriptSyn Lexer;
    TEditor()
    {
        Ed.SetHighlighter(&Lexer);
        Ed.resize(900, 700);
        Ed.show();
    }
    void Render() { (void)Ed.viewport()->grab(); }
};

void BM_ScriptEdit_Load(benchmark::State& State)
{
    const QString& S = Script();
    for (auto _ : State) {
        TEditor E;
        QElapsedTimer T;
        T.start();
        E.Ed.SetText(S);
        E.Render();
        State.SetIterationTime(T.nsecsElapsed() / 1e9);
    }
    State.counters["MB"] = double(S.size()) / (1024 * 1024);
}
BENCHMARK(BM_ScriptEdit_Load)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScriptEdit_HighlightAll(benchmark::State& State)
{
    TEditor E;
    E.Ed.SetText(Script());
    for (auto _ : State) {
        E.Ed.SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0UL, 0L);
        QElapsedTimer T;
        T.start();
        E.Ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        State.SetIterationTime(T.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ScriptEdit_HighlightAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScriptEdit_ScrollToEnd(benchmark::State& State)
{
    for (auto _ : State) {
        TEditor E;
        E.Ed.SetText(Script());
        E.Render();
        QElapsedTimer T;
        T.start();
        E.Ed.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        E.Render();
        State.SetIterationTime(T.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ScriptEdit_ScrollToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The SQL editor on a 10 MB script: loading it and showing the first page, styling the whole
// text, scrolling to its end (which styles everything on the way), and typing a character near
// the top of a fully styled text (which restyles only what the view shows).
//   bench_sqledit --benchmark_counters_tabular=true
#include "EditorBench.h"
#include "kmSQLSynEdit.h"
#include "kmSynHighlighterSQL.h"

#include <QApplication>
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

} // namespace

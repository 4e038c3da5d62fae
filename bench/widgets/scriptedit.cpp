// The code editor with the report script highlighter on a 10 MB script: loading it and showing
// the first page, styling the whole text, and scrolling to its end.
//   bench_scriptedit --benchmark_counters_tabular=true
#include "EditorBench.h"
#include "kmSynEdit.h"
#include "kmSynHighlighterKMRScript.h"

namespace {

const QString& Script()
{
    static const QString S = kmbench::BigScript([](int I) {
        return QStringLiteral("// line %1\nVISIBLE := iif(substr(Field_%1, 1, 2) = 'it''s', 1, %1.5e2); { note }\n"
                              "(* block\n   comment *) WIDTH := max(WIDTH, length(trim(Name))) mod 7;\n")
            .arg(I);
    });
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

void BM_ScriptEdit_Load(benchmark::State& State) { kmbench::EditorLoad<TEditor>(State, Script()); }
BENCHMARK(BM_ScriptEdit_Load)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScriptEdit_HighlightAll(benchmark::State& State) { kmbench::EditorHighlightAll<TEditor>(State, Script()); }
BENCHMARK(BM_ScriptEdit_HighlightAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScriptEdit_ScrollToEnd(benchmark::State& State) { kmbench::EditorScrollToEnd<TEditor>(State, Script()); }
BENCHMARK(BM_ScriptEdit_ScrollToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

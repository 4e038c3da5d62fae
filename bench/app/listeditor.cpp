// The list editor at scale: pasting 1,000 and 10,000 variable lines from the clipboard text, and
// opening the editor with 1,000 and 10,000 lines (filled and shown). Both are to stay well under
// a second at 10,000 lines and grow in proportion to the line count.
#include "Prompt.h"
#include "TCustomListBox.h"
#include "listf.h"

#include <QApplication>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

QStringList VariableLines(int Count, const char* Prefix)
{
    QStringList Lines;
    Lines.reserve(Count);
    for (int I = 0; I < Count; ++I)
        Lines << QStringLiteral("%1%2 = FIELD%3 * 2").arg(QLatin1String(Prefix)).arg(I).arg(I % 17);
    return Lines;
}

void BM_ListEditorPasteVariables(benchmark::State& State)
{
    const int Count = int(State.range(0));
    // Pasted beside as many lines already in the list, in the clipboard's LF form.
    const QStringList Existing = VariableLines(Count, "OLD");
    const QString Text = VariableLines(Count, "NEW").join(u'\n') + u'\n';
    for (auto _ : State) {
        State.PauseTiming();
        {
            TListFrm Frm;
            Frm.IsVariables = true;
            Frm.SetLines(Existing);
            TPromptScript Script;
            Script.Answer(IDOK);
            State.ResumeTiming();
            const int Added = Frm.PasteText(Text);
            State.PauseTiming();
            if (Added != Count)
                State.SkipWithError("not every line was added");
        }
        State.ResumeTiming();
    }
    State.SetComplexityN(Count);
}
BENCHMARK(BM_ListEditorPasteVariables)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ListEditorOpen(benchmark::State& State)
{
    const int Count = int(State.range(0));
    const QStringList Lines = VariableLines(Count, "VAR");
    for (auto _ : State) {
        TListFrm Frm;
        Frm.IsVariables = true;
        Frm.SetLines(Lines);
        Frm.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(Frm.ListBox1->count());
    }
    State.SetComplexityN(Count);
}
BENCHMARK(BM_ListEditorOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

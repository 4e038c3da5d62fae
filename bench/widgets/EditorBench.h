#pragma once
// The measurements both code editor benchmarks make on a 10 MB script: loading it and showing
// the first page, styling the whole text, and scrolling to its end (which styles everything on
// the way). TEditor holds the editor with its highlighter, 900 x 700 and shown.
#include <QElapsedTimer>
#include <QString>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>

namespace kmbench {

// A script of at least 10 MB made of Chunk(I) for I = 0, 1, 2, ...
template <class TChunk> QString BigScript(TChunk Chunk)
{
    QString S;
    S.reserve(10 * 1024 * 1024 + 4096);
    for (int I = 0; S.size() < 10 * 1024 * 1024; ++I)
        S += Chunk(I);
    return S;
}

template <class TEditor> void EditorLoad(benchmark::State& State, const QString& S)
{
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

template <class TEditor> void EditorHighlightAll(benchmark::State& State, const QString& S)
{
    TEditor E;
    E.Ed.SetText(S);
    for (auto _ : State) {
        E.Ed.SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0UL, 0L);
        QElapsedTimer T;
        T.start();
        E.Ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        State.SetIterationTime(T.nsecsElapsed() / 1e9);
    }
}

template <class TEditor> void EditorScrollToEnd(benchmark::State& State, const QString& S)
{
    for (auto _ : State) {
        TEditor E;
        E.Ed.SetText(S);
        E.Render();
        QElapsedTimer T;
        T.start();
        E.Ed.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        E.Render();
        State.SetIterationTime(T.nsecsElapsed() / 1e9);
    }
}

} // namespace kmbench

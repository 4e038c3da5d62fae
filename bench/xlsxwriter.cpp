// The XLSX writer on a data export load: 100,000 rows of 10 columns (five numbers, handed over
// as doubles like the data export's number fields, and five short texts drawn from 1,000
// distinct values, shared strings), one million cells, written and packed into a file.
// bench_xlsxwriter_ref writes the same sheet with libxlsxwriter; scripts/bench-xlsx.sh runs both
// side by side with their peak memory and file sizes.
// Counters: cells per second and bytes of the file.
#include "kmXlsx.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void WriteSheet(const QString& File, qint64 Rows)
{
    TkmXlsxDocument Doc;
    Doc.FileName = File;
    Doc.UseSharedStrings = true;
    Doc.WriteHeader();
    Doc.AddSheet(QStringLiteral("Data"), 9, false, 0.7f, 0.7f, 0.75f, 0.75f);
    for (qint64 R = 0; R < Rows; ++R) {
        Doc.AddRow(0, false);
        for (int C = 0; C < 10; ++C) {
            if (C % 2 == 0)
                Doc.AddColNumber(double(R * 10 + C) / 4.0, 0, 0);
            else
                Doc.AddColData(QStringLiteral("text %1").arg((R * 7 + C) % 1000), xdtText, 0, 0, QString());
        }
    }
    Doc.WriteFooter();
}

void XlsxDocument(benchmark::State& State)
{
    const qint64 Rows = State.range(0);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("bench.xlsx"));
    for (auto _ : State)
        WriteSheet(File, Rows);
    State.counters["cells/s"] = benchmark::Counter(double(Rows * 10), benchmark::Counter::kIsIterationInvariantRate);
    State.counters["bytes"] = double(QFileInfo(File).size());
}

} // namespace

BENCHMARK(XlsxDocument)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The PDF writer on a report-like load: 1,000 compressed pages of tabular text in standard
// fonts (a heading, 45 rows of four cells with left, right and centred columns, rules and
// a watermark per page). Counters: pages per second and bytes per page.
#include "kmPDF.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

namespace {

constexpr int PageCount = 1000;

void WritePages(QIODevice* Target)
{
    TkmPDFDocument Doc(Target);
    Doc.SetCreationDate(45000);
    const QString Body = Doc.CheckAddFont(QStringLiteral("Arial"), false, false);
    const QString Bold = Doc.CheckAddFont(QStringLiteral("Arial"), true, false);
    const QString Mono = Doc.CheckAddFont(QStringLiteral("Courier New"), false, false);
    Doc.WriteHeader(true, false, 842, 595, 36, 36, 36, 36, QStringLiteral("Bench"),
                    QStringLiteral("Kexvorant Software"), QStringLiteral("Kestrimund"),
                    QStringLiteral("Sales by customer"));
    TStringArray Rest;
    for (int Page = 1; Page <= PageCount; ++Page) {
        Doc.WritePageHeader();
        Doc.WriteWatermark(QStringLiteral("Kestrimund report"), wmtLeftLeft, 0xC0C0C0);
        TRectF R{40, 800, 555, 780};
        Doc.WriteTextBox(QStringLiteral("Sales by customer - page %1").arg(Page), false, Bold, 14, 0,
                         taCenter, tlTop, false, false, {}, R, Rest);
        for (int Row = 0; Row < 45; ++Row) {
            const double Top = 760 - Row * 15.5;
            const int N = Page * 45 + Row;
            const struct {
                double L, Rt;
                QString Text;
                QString Font;
                TAlignment Align;
            } Cells[] = {
                {40, 100, QString::number(N), Mono, taRightJustify},
                {110, 330, QStringLiteral("Customer %1 Handelsgesellschaft mbH").arg(N % 977), Body, taLeftJustify},
                {340, 460, QStringLiteral("%1.%2").arg(N % 10000).arg(N % 100, 2, 10, QLatin1Char('0')), Body, taRightJustify},
                {470, 555, QStringLiteral("2024-%1-15").arg(Row % 12 + 1, 2, 10, QLatin1Char('0')), Body, taCenter},
            };
            for (const auto& C : Cells) {
                TRectF Cell{C.L, Top, C.Rt, Top - 12};
                Doc.WriteTextBox(C.Text, false, C.Font, 9, 0x202020, C.Align, tlTop, false, true,
                                 {C.L, Top - 4, C.Rt, Top + 11}, Cell, Rest);
            }
            Doc.Stream_SetStrokeColor(0xDDDDDD);
            Doc.Stream_SetLineWidth(0.25);
            Doc.Stream_MoveTo(40, Top - 4.5);
            Doc.Stream_LineTo(555, Top - 4.5);
            Doc.Stream_WriteLine("S");
        }
        Doc.WritePageFooter();
    }
    Doc.WriteFooter();
}

void BM_PdfThousandTextPages(benchmark::State& state)
{
    qint64 Bytes = 0;
    for (auto _ : state) {
        QByteArray Out;
        QBuffer Buffer(&Out);
        Buffer.open(QIODevice::WriteOnly);
        WritePages(&Buffer);
        Bytes = Out.size();
        benchmark::DoNotOptimize(Out.data());
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(double(PageCount) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes_per_page"] = double(Bytes) / PageCount;
}
BENCHMARK(BM_PdfThousandTextPages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Writing and reading the component text of a tree of 2,000 objects (and, for comparison,
// the binary form).
#include "kmComponentStreams.h"
#include "kmStreamText.h"

#include <benchmark/benchmark.h>
#include <memory>

// Measures writing and reading one component tree, as text and as binary. MakeTree builds a
// TBenchReport as owner of the labels, each with its own TBenchFont, and derives their properties
// from the index, so that every run gets the same data. The write benchmarks build the tree once
// before the loop; the read benchmarks write it once, then load that data into a fresh root on
// each pass. The classes use Q_OBJECT in a source file, so the streams.moc include at the end must
// stay.
class TBenchFont : public TKMPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER FName)
    Q_PROPERTY(qint32 Size MEMBER FSize)
    KM_DEFAULT(Size, 10)
    Q_PROPERTY(bool Bold MEMBER FBold)
    KM_DEFAULT(Bold, false)
public:
    using TKMPersistent::TKMPersistent;
    QString FName = QStringLiteral("Arial");
    qint32 FSize = 10;
    bool FBold = false;
};

class TBenchLabel : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(qint32 Left MEMBER FLeft)
    Q_PROPERTY(qint32 Top MEMBER FTop)
    Q_PROPERTY(qint32 Width MEMBER FWidth)
    Q_PROPERTY(qint32 Height MEMBER FHeight)
    Q_PROPERTY(QString Text MEMBER FText)
    Q_PROPERTY(float Ratio MEMBER FRatio)
    Q_PROPERTY(bool Visible MEMBER FVisible)
    KM_DEFAULT(Visible, true)
    Q_PROPERTY(QStringList Lines MEMBER FLines)
    Q_PROPERTY(TBenchFont* Font READ Font)
public:
    // The label passes itself to the font as owner. The Font property has no WRITE, so a reader
    // has to fill this existing object and cannot assign another.
    explicit TBenchLabel(QObject* AOwner = nullptr) : TKMComponent(AOwner), FFont(new TBenchFont(this)) {}
    TBenchFont* Font() const { return FFont; }
    qint32 FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    QString FText;
    float FRatio = 0;
    bool FVisible = true;
    QStringList FLines;

private:
    TBenchFont* FFont;
};

class TBenchReport : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER FTitle)
public:
    using TKMComponent::TKMComponent;
    QString FTitle;
};

namespace {

constexpr int ObjectCount = 2000;

std::unique_ptr<TBenchReport> MakeTree()
{
    // Done here because both read benchmarks call MakeTree first, so the classes are registered
    // before a stream is read.
    RegisterClasses<TBenchReport, TBenchLabel>();
    auto Root = std::make_unique<TBenchReport>();
    Root->SetName(QStringLiteral("Report1"));
    Root->FTitle = QStringLiteral("Quarterly figures");
    for (int I = 0; I < ObjectCount; ++I) {
        auto* L = new TBenchLabel(Root.get());
        L->SetName(QStringLiteral("Label%1").arg(I + 1));
        L->FLeft = 10 + I % 50;
        L->FTop = 20 * I;
        L->FWidth = 120;
        L->FHeight = 18;
        L->FText = QStringLiteral("Field_%1 «Größe» 'quoted'").arg(I);
        L->FRatio = 0.25f * float(I % 7);
        // False for 0, 3, 6 and so on, 667 of the 2,000 labels; the others keep the declared
        // default, true.
        L->FVisible = I % 3 != 0;
        if (I % 10 == 0)
            L->FLines = {QStringLiteral("first line"), QStringLiteral("second line")};
        // Sizes run from 8 to 12, so one label in five has the declared default of 10 (I = 2, 7,
        // 12).
        L->Font()->FSize = 8 + I % 5;
        L->Font()->FBold = I % 2 == 0;
    }
    return Root;
}

void BM_WriteComponentText(benchmark::State& State)
{
    auto Root = MakeTree();
    for (auto _ : State) {
        QString Text = ComponentToDfmText(Root.get());
        benchmark::DoNotOptimize(Text);
    }
    State.SetItemsProcessed(State.iterations() * ObjectCount);
}
BENCHMARK(BM_WriteComponentText)->Unit(benchmark::kMillisecond);

void BM_ReadComponentText(benchmark::State& State)
{
    const QString Text = ComponentToDfmText(MakeTree().get());
    for (auto _ : State) {
        // A new root on each pass keeps labels from piling up; building and destroying it counts
        // in the measured time.
        TBenchReport Root;
        DfmTextToComponent(Text, &Root);
        benchmark::DoNotOptimize(Root.ComponentCount());
    }
    State.SetItemsProcessed(State.iterations() * ObjectCount);
}
BENCHMARK(BM_ReadComponentText)->Unit(benchmark::kMillisecond);

void BM_WriteBinary(benchmark::State& State)
{
    auto Root = MakeTree();
    for (auto _ : State) {
        QByteArray Data = WriteComponent(Root.get());
        benchmark::DoNotOptimize(Data);
    }
}
BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMillisecond);

void BM_ReadBinary(benchmark::State& State)
{
    const QByteArray Data = WriteComponent(MakeTree().get());
    for (auto _ : State) {
        TBenchReport Root;
        ReadComponent(Data, &Root);
        benchmark::DoNotOptimize(Root.ComponentCount());
    }
}
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond);

} // namespace


#include "streams.moc"

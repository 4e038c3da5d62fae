// Damaged or hostile files: page records and template values out of all proportion draw
// quickly and without undefined behaviour (the sanitizers of the test build stop at any),
// whatever they draw; components that a binary template nests where none belong are freed.
#include "ReportTestSupport.h"

#include "KMReport_TextObjects.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <limits>

namespace {

constexpr qint32 Max32 = std::numeric_limits<qint32>::max();
constexpr qint32 Min32 = std::numeric_limits<qint32>::min();

struct TDamagedLabel {
    const char* Name;
    QRect Rect;
    quint16 Frame;
    qint32 PenStyle;
    qint32 PenWidth;
    qint32 FontSize;
    qint32 Angle;
    qint32 Indent;
};

// Each case once hung the drawing (dashes walked along lines of 2^31 pixels, a frame of 2^31
// lines) or overflowed (rectangle edges, the font size in pixels, the angle in tenths).
const TDamagedLabel DamagedLabels[] = {
    {"huge dashed frame", QRect(0, 0, Max32, Max32), 1 | 2 | 4, 1, Max32, 8, 0, 2},
    {"huge solid frame", QRect(-1000, -1000, Max32, Max32), 15, 0, Max32, 8, 0, 2},
    {"edges at the ends of the range", QRect(Min32, Min32, Max32, Max32), 1 | 8, 3, Max32 - 1, 8, 0, Max32},
    {"negative indent and size", QRect(10, 10, 100, 40), 15, 2, 3, Min32, 0, Min32},
    {"huge font and angle", QRect(10, 10, 100, 40), 4, 4, 2, 1760000000, Max32, 2},
    {"rotated with a huge indent", QRect(10, 10, 100, 40), 0, 0, 0, 10, 90, Max32},
};

class ReportHostileInputsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitReportEngine();
        auto Buffer = std::make_unique<QBuffer>();
        Buffer->open(QIODevice::ReadWrite);
        Stream = Buffer.get();
        Report.SetStream(std::move(Buffer));
    }
    TKMLabel* NewLabel(const TDamagedLabel& C)
    {
        auto* L = new TKMLabel(Report.Bands(biData));
        L->SetText(QStringLiteral("Damaged"));
        L->SetFrame(C.Frame);
        L->SetPenStyle(C.PenStyle);
        L->SetPenWidth(C.PenWidth);
        L->SetFontSize(C.FontSize);
        L->SetTextAngle(C.Angle);
        L->SetTextIndent(C.Indent);
        return L;
    }

    TKMReport Report;
    QBuffer* Stream = nullptr;
};

TEST_F(ReportHostileInputsTest, DamagedPageRecordsDrawQuickly)
{
    for (const TDamagedLabel& C : DamagedLabels) {
        SCOPED_TRACE(C.Name);
        TKMLabel* L = NewLabel(C);
        // The record keeps the values as they are; only drawing bounds them.
        Stream->buffer().clear();
        Stream->seek(0);
        L->SetObjectState(osWriting);
        QRect Rect = C.Rect;
        bool Visible = true;
        L->Draw(nullptr, Rect, Visible);
        L->SetObjectState(osInactive);
        Stream->seek(0);

        QImage Image(300, 300, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter P(&Image);
        TKMLabel Reader(&Report);
        Reader.SetObjectState(osDrawing);
        QRect Out;
        Visible = true;
        QElapsedTimer Timer;
        Timer.start();
        Reader.Draw(&P, Out, Visible);
        // The hang took minutes; drawing a damaged record takes what a normal one does.
        EXPECT_LT(Timer.elapsed(), 3000);
        EXPECT_TRUE(Stream->atEnd());
        delete L;
    }
}

TEST_F(ReportHostileInputsTest, DamagedTemplateValuesDrawQuickly)
{
    for (const TDamagedLabel& C : DamagedLabels) {
        SCOPED_TRACE(C.Name);
        TKMLabel* L = NewLabel(C);
        QImage Image(300, 300, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter P(&Image);
        L->SetObjectState(osLiteDrawing);
        QRect Rect = C.Rect;
        bool Visible = true;
        QElapsedTimer Timer;
        Timer.start();
        L->Draw(&P, Rect, Visible);
        EXPECT_LT(Timer.elapsed(), 3000);
        delete L;
    }
}

// A frame of sane values still draws as before: its line on the image where the frame is.
TEST_F(ReportHostileInputsTest, SaneFramesStillDraw)
{
    TKMLabel* L = NewLabel({"sane", QRect(), 1 | 4, 1, 2, 8, 0, 2});
    L->SetText(QString());
    QImage Image(100, 100, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter P(&Image);
    L->SetObjectState(osLiteDrawing);
    QRect Rect(10, 10, 60, 60);
    bool Visible = true;
    L->Draw(&P, Rect, Visible);
    P.end();
    int Black = 0;
    for (int Y = 10; Y < 70; ++Y)
        Black += qGray(Image.pixel(10, Y)) < 128;
    // A dashed line: partly inked, partly not.
    EXPECT_GT(Black, 10);
    EXPECT_LT(Black, 60);
}

// A binary template whose option records carry nested objects: the loaded report holds none of
// them and frees them (the leak checker of the test run finds any left over).
TEST_F(ReportHostileInputsTest, ObjectsNestedInOptionRecordsAreFreed)
{
    for (const int Which : {0, 1, 2}) {
        SCOPED_TRACE(Which);
        QByteArray Binary;
        {
            TKMReport Writer;
            TKMComponent* Options = Which == 0   ? static_cast<TKMComponent*>(Writer.ReportOptions())
                                    : Which == 1 ? static_cast<TKMComponent*>(Writer.PageOptions())
                                                 : static_cast<TKMComponent*>(Writer.DataOptions());
            auto* Nested = new TKMLabel(Options);
            Nested->SetName(QStringLiteral("Nested"));
            Nested->SetText(QStringLiteral("inside the options"));
            new TKMBand(Options);
            Writer.ReportOptions()->SetFormat(rfBinary);
            QBuffer Out;
            Out.open(QIODevice::WriteOnly);
            Writer.SaveToStream(Out);
            Binary = Out.data();
        }
        ASSERT_TRUE(Binary.contains("Nested"));
        TKMReport Reader;
        QBuffer In(&Binary);
        In.open(QIODevice::ReadOnly);
        try {
            Reader.LoadFromStream(In);
        } catch (const std::exception&) {
            // Refusing the template is as good as dropping what it nests.
        }
        EXPECT_EQ(Reader.ReportOptions()->ComponentCount(), 0);
        EXPECT_EQ(Reader.PageOptions()->ComponentCount(), 0);
        EXPECT_EQ(Reader.DataOptions()->ComponentCount(), 0);
    }
}

// Templates that once leaked or broke the loader, kept beside the fuzz target: each loads (or is
// refused) and everything it made is freed again (the leak checker of the test run sees any).
TEST_F(ReportHostileInputsTest, KeptDamagedTemplatesLoadAndFreeEverything)
{
    const QDir Kept(QStringLiteral(KM_TEST_SOURCE_DIR "/tests/fuzz/corpus/templates"));
    const QStringList Files = Kept.entryList(QDir::Files);
    ASSERT_FALSE(Files.isEmpty());
    for (const QString& Name : Files) {
        SCOPED_TRACE(Name.toStdString());
        QFile F(Kept.filePath(Name));
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        QByteArray Bytes = F.readAll();
        QBuffer In(&Bytes);
        In.open(QIODevice::ReadOnly);
        TKMReport Report;
        try {
            Report.LoadFromStream(In);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(Report.ReportOptions()->ComponentCount(), 0);
    }
}

} // namespace

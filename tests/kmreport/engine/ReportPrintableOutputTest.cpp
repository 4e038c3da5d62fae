// The output of a report object: the print script, the visibility byte and the common part of
// its page record written and read back (also from old prepared reports and from a screen of
// another resolution), and background and frame drawn into an image.
#include "ReportTestSupport.h"

#include "KMReport_Draw.h"
#include "KMReport_Routines.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace {

class ReportPrintableOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        Obj = AddObject(Report.Bands(biData));
        auto Buffer = std::make_unique<QBuffer>();
        Buffer->open(QIODevice::ReadWrite);
        Stream = Buffer.get();
        Report.SetStream(std::move(Buffer));
    }
    // A fresh object of the report that reads the next record.
    std::unique_ptr<TKMTestObject> ReadRecord(QRect& Rect, bool& Visible, TKMObjectState State = osReading)
    {
        auto Temp = std::make_unique<TKMTestObject>(&Report);
        Temp->SetObjectState(State);
        Temp->Draw(nullptr, Rect, Visible);
        return Temp;
    }
    QRect RunScript(const QString& Script, QRect Rect, bool* Visible = nullptr)
    {
        TFormattingGuard Formatting;
        Obj->SetOnPrint(Script);
        bool V = true;
        Obj->Prepare(Rect, V);
        if (Visible)
            *Visible = V;
        return Rect;
    }

    TKMReport Report;
    TKMTestObject* Obj = nullptr;
    QBuffer* Stream = nullptr;
};

TEST_F(ReportPrintableOutputTest, PrintScriptMovesResizesAndHides)
{
    const QRect R(5, 7, 30, 12);
    EXPECT_EQ(RunScript(QStringLiteral("LEFT := LEFT + 10; WIDTH := WIDTH * 2;"), R), QRect(15, 7, 60, 12));
    EXPECT_EQ(RunScript(QStringLiteral("TOP := TOP * 3; HEIGHT := HEIGHT - 2; LEFT := WIDTH;"), R),
              QRect(30, 21, 30, 10));
    // A target in lower case ends the script before anything changes; so does a statement
    // without ":=". A last statement without ";" is ignored.
    EXPECT_EQ(RunScript(QStringLiteral("left := 100; WIDTH := 1;"), R), R);
    EXPECT_EQ(RunScript(QStringLiteral("LEFT := 1; TOP; WIDTH := 1;"), R), QRect(1, 7, 30, 12));
    EXPECT_EQ(RunScript(QStringLiteral("LEFT := 1; TOP := 2"), R), QRect(1, 7, 30, 12));
    EXPECT_EQ(RunScript(QStringLiteral("LEFT := 1; { TOP := 2; } // WIDTH := 3;\n"), R), QRect(1, 7, 30, 12));
    // Calculator results use "." and round halves to even.
    EXPECT_EQ(RunScript(QStringLiteral("LEFT := 21 / 2;"), R).x(), 10);
    EXPECT_EQ(RunScript(QStringLiteral("LEFT := 23 / 2;"), R).x(), 12);

    struct TCase {
        const char* Script;
        bool Visible;
    };
    const TCase Cases[] = {{"VISIBLE := 'TRUE';", true},  {"VISIBLE := 'tRuE';", true}, {"VISIBLE := 1;", false},
                           {"VISIBLE := 'yes';", false},  {"VISIBLE := VISIBLE;", true}, {"VISIBLE := 1 = 2;", false}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Script);
        bool Visible = false;
        RunScript(QLatin1String(C.Script), R, &Visible);
        EXPECT_EQ(Visible, C.Visible);
    }

    // A value that is no number raises the conversion error to the caller.
    EXPECT_FALSE(RaisedMessage([&] { RunScript(QStringLiteral("LEFT := 'x';"), R); }).isEmpty());
    // Outside formatting and in design mode the script does not run.
    Obj->SetOnPrint(QStringLiteral("LEFT := 99;"));
    QRect Same = R;
    bool V = true;
    Obj->Prepare(Same, V);
    EXPECT_EQ(Same, R);
    TFormattingGuard Formatting;
    Obj->SetObjectState(osDesign);
    Obj->Prepare(Same, V);
    EXPECT_EQ(Same, R);
}

TEST_F(ReportPrintableOutputTest, PrintScriptUpdatesVariables)
{
    Report.ReportOptions()->SetVariables({QStringLiteral("TOTAL=5"), QStringLiteral("LEFTMARGIN=40")});
    Report.ReportOptions()->StartVariableValues();
    const QRect R(0, 0, 10, 10);
    RunScript(QStringLiteral("VARIABLES.TOTAL := VARIABLES.TOTAL + 1;"), R);
    RunScript(QStringLiteral("VARIABLES.TOTAL := VARIABLES.TOTAL + 1;"), R);
    EXPECT_EQ(Report.ReportOptions()->GetVariableValue(QStringLiteral("TOTAL")), QStringLiteral("7"));
    // LEFT inside another name is not the rectangle's left.
    EXPECT_EQ(RunScript(QStringLiteral("LEFT := VARIABLES.LEFTMARGIN + 1;"), R).x(), 41);
    // An undeclared variable changes nothing.
    RunScript(QStringLiteral("VARIABLES.OTHER := 3;"), R);
    EXPECT_EQ(Report.ReportOptions()->GetVariableValue(QStringLiteral("OTHER")), QString());
}

TEST_F(ReportPrintableOutputTest, HighlightConditionAndHostEvent)
{
    TFormattingGuard Formatting;
    int Calls = 0;
    Obj->OnDraw = [&](TKMPrintable* Sender) {
        EXPECT_EQ(Sender, Obj);
        ++Calls;
    };
    Obj->SetHighlightCondition(QStringLiteral("2 > 1"));
    QRect R(0, 0, 5, 5);
    bool V = true;
    Obj->Prepare(R, V);
    EXPECT_TRUE(Obj->IsHighlighted());
    Obj->SetHighlightCondition(QStringLiteral("'false'"));
    Obj->Prepare(R, V);
    EXPECT_FALSE(Obj->IsHighlighted());
    EXPECT_EQ(Calls, 2);
}

TEST_F(ReportPrintableOutputTest, CommonPartWrittenAndReadBack)
{
    Obj->SetFrame(15);
    Obj->SetPenWidth(2);
    Obj->SetPenStyle(3);
    Obj->SetHyperLink(QStringLiteral("= 'WWW.example.com' "));
    Obj->SetBackgroundColor(QStringLiteral("#FF0000"));
    Obj->SetLineColor(QStringLiteral("#00FF00"));
    Obj->SetObjectState(osWriting);
    QRect R(10, 20, 100, 40);
    bool V = true;
    Obj->Draw(nullptr, R, V);
    EXPECT_EQ(R, QRect(10, 20, 100, 40)) << "writing leaves the rectangle as it is";
    // A hidden object writes its visibility byte only; a link without "=" stays as written.
    QRect Hidden(1, 2, 3, 4);
    V = false;
    Obj->Draw(nullptr, Hidden, V);
    Obj->SetHyperLink(QStringLiteral("www.plain.org"));
    Obj->SetBackgroundColor(QString());
    Obj->SetHighlightBackgroundColor(QStringLiteral("#0000FF"));
    V = true;
    Obj->Draw(nullptr, Hidden, V);

    // The bytes: visibility, Left, Right, Top, Bottom, Frame, PenStyle, PenWidth, link type.
    const QByteArray Bytes = Stream->data();
    ASSERT_GE(Bytes.size(), 37);
    EXPECT_EQ(Bytes[0], 1);
    const qint32 Expected[] = {10, 110, 20, 60, 15, 3, 2, 0};
    for (int K = 0; K < 8; ++K)
        EXPECT_EQ(qFromLittleEndian<qint32>(Bytes.constData() + 1 + 4 * K), Expected[K]) << K;

    Stream->seek(0);
    Report.SetModified(false);
    QRect Read;
    bool Visible = true;
    auto First = ReadRecord(Read, Visible);
    EXPECT_TRUE(Visible);
    EXPECT_EQ(Read, QRect(10, 20, 100, 40));
    EXPECT_EQ(First->ClientRect(), QRect(10, 20, 100, 40));
    EXPECT_EQ(First->Frame(), 15);
    EXPECT_TRUE(First->LeftBorderVisible() && First->BottomBorderVisible());
    EXPECT_EQ(First->PenStyle(), 3);
    EXPECT_EQ(First->PenWidth(), 2);
    EXPECT_EQ(First->HyperLink(), QStringLiteral("http://WWW.example.com"));
    EXPECT_EQ(First->BackgroundColor(), QStringLiteral("#FF0000"));
    EXPECT_EQ(First->LineColor(), QStringLiteral("#00FF00"));

    auto Second = ReadRecord(Read, Visible);
    EXPECT_FALSE(Visible);
    Visible = true;
    auto Third = ReadRecord(Read, Visible);
    EXPECT_EQ(Third->HyperLink(), QStringLiteral("www.plain.org"));
    EXPECT_EQ(Third->BackgroundColor(), QString()) << "no background is stored as none";
    EXPECT_TRUE(Stream->atEnd());
    EXPECT_FALSE(Report.Modified()) << "rebuilding objects from records changes nothing in the report";

    // A record that ends early is a read error, not a crash.
    Stream->seek(0);
    Stream->buffer().truncate(20);
    EXPECT_FALSE(RaisedMessage([&] { ReadRecord(Read, Visible); }).isEmpty());
}

TEST_F(ReportPrintableOutputTest, HighlightedObjectsWriteTheirHighlightBackground)
{
    TFormattingGuard Formatting;
    Obj->SetBackgroundColor(QStringLiteral("#FF0000"));
    Obj->SetHighlightBackgroundColor(QStringLiteral("#0000FF"));
    Obj->SetHighlightCondition(QStringLiteral("1"));
    Obj->SetObjectState(osWriting);
    QRect R(0, 0, 10, 10);
    bool V = true;
    Obj->Draw(nullptr, R, V);
    Stream->seek(0);
    bool Visible = true;
    auto Read = ReadRecord(R, Visible);
    EXPECT_EQ(Read->BackgroundColor(), QStringLiteral("#0000FF"));
}

TEST_F(ReportPrintableOutputTest, CoordinatesFollowTheScreenResolution)
{
    Report.PageOptions()->SetLoadedScreenPixelsPerInch(96, 96);
    Obj->SetObjectState(osWriting);
    QRect R(10, 20, 100, 40);
    bool V = true;
    Obj->Draw(nullptr, R, V);
    Stream->seek(0);
    TScreenGuard Screen(120, 120);
    QRect Read;
    auto Temp = ReadRecord(Read, V);
    // The ratio is 0.8 in single precision (a little above 0.8): 10 and 110 give 12.4999998
    // and 137.4999979, which round down.
    EXPECT_EQ(Read.x(), 12);
    EXPECT_EQ(Read.x() + Read.width(), 137);
    EXPECT_EQ(Read.y(), 25);
    EXPECT_EQ(Read.y() + Read.height(), 75);
}

TEST_F(ReportPrintableOutputTest, OldPreparedReportsHaveNoVisibilityByte)
{
    // A record of an engine-2 prepared report: rectangle, brush index, frame, pen index, pen
    // style, pen width, link type and an 8-bit link text; no visibility byte, no colours.
    QBuffer& S = *Stream;
    for (qint32 N : {4, 44, 6, 26, 10, 5, 9, 0, 1, 0})
        WriteStreamInt32(S, N);
    WriteStreamInt32(S, 2);
    S.write("ab");
    Report.SetStatic(true);
    Report.SetEngineVersion(QStringLiteral("2.1.1.9"));
    Report.ReportOptions()->SetEngineVersion(QStringLiteral("2.1.1.9"));
    S.seek(0);
    QRect Read;
    bool Visible = true;
    auto Temp = ReadRecord(Read, Visible);
    EXPECT_TRUE(Visible);
    EXPECT_EQ(Read, QRect(4, 6, 40, 20));
    EXPECT_EQ(Temp->BackgroundColor(), QStringLiteral("#FF0000"));  // palette entry 9
    EXPECT_EQ(Temp->LineColor(), QStringLiteral("#FF0000"));
    EXPECT_EQ(Temp->HyperLink(), QStringLiteral("ab"));
    EXPECT_TRUE(S.atEnd());

    // From 2.1.2.0 on the byte is there.
    Report.SetEngineVersion(QStringLiteral("2.1.2.0"));
    S.seek(0);
    S.buffer().prepend('\0');
    Visible = true;
    ReadRecord(Read, Visible);
    EXPECT_FALSE(Visible);
}

// The colour of a pixel as "#RRGGBB".
QString Pixel(const QImage& Image, int X, int Y)
{
    return QColor(Image.pixel(X, Y)).name(QColor::HexRgb).toUpper();
}

TEST_F(ReportPrintableOutputTest, BackgroundAndFrameDrawn)
{
    QImage Image(60, 40, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Canvas(&Image);
    Obj->SetObjectState(osDrawing);

    // All four sides, solid, pen width 3 on a 4-pixel-high object: a rectangle of width 2.
    Obj->SetFrame(15);
    Obj->SetPenWidth(3);
    Obj->SetBackgroundColor(QStringLiteral("#00FF00"));
    Obj->SetLineColor(QStringLiteral("#0000FF"));
    Obj->SetObjectState(osLiteDrawing);
    QRect R(5, 5, 20, 4);
    DrawFrameAndBackground(&Canvas, R, Obj);
    EXPECT_EQ(R, QRect(7, 7, 16, 0));
    EXPECT_EQ(Pixel(Image, 5, 5), QStringLiteral("#0000FF"));
    EXPECT_EQ(Pixel(Image, 6, 6), QStringLiteral("#0000FF"));
    EXPECT_EQ(Pixel(Image, 24, 8), QStringLiteral("#0000FF"));
    EXPECT_EQ(Pixel(Image, 25, 5), QStringLiteral("#FFFFFF")) << "the right edge lies outside";
    EXPECT_EQ(Pixel(Image, 5, 9), QStringLiteral("#FFFFFF")) << "the bottom edge lies outside";
    EXPECT_EQ(Pixel(Image, 4, 5), QStringLiteral("#FFFFFF"));

    // Left and top sides dotted, two pixels wide; the background fills the whole rectangle.
    Obj->SetFrame(1 | 4);
    Obj->SetPenWidth(2);
    Obj->SetPenStyle(2);
    R = QRect(10, 15, 30, 12);
    DrawFrameAndBackground(&Canvas, R, Obj);
    EXPECT_EQ(R, QRect(12, 17, 28, 10));
    for (int Y : {15, 16, 17, 21, 22, 23})
        EXPECT_EQ(Pixel(Image, 10, Y), QStringLiteral("#0000FF")) << Y;
    for (int Y : {18, 19, 20, 24})
        EXPECT_EQ(Pixel(Image, 11, Y), QStringLiteral("#00FF00")) << Y;
    EXPECT_EQ(Pixel(Image, 39, 26), QStringLiteral("#00FF00"));
    EXPECT_EQ(Pixel(Image, 40, 26), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(Pixel(Image, 39, 27), QStringLiteral("#FFFFFF"));

    // A frame of the clear style draws nothing but still takes its room.
    Obj->SetFrame(15);
    Obj->SetPenStyle(5);
    Obj->SetBackgroundColor(QString());
    R = QRect(45, 5, 10, 10);
    DrawFrameAndBackground(&Canvas, R, Obj);
    EXPECT_EQ(R, QRect(47, 7, 6, 6));
    EXPECT_EQ(Pixel(Image, 45, 5), QStringLiteral("#FFFFFF"));
}

TEST_F(ReportPrintableOutputTest, BandsInDesignModeShowOutlineAndName)
{
    QImage Image(120, 40, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Canvas(&Image);
    TKMBand* Band = Report.Bands(biPageFooter);
    Band->SetObjectState(osDesign);
    ShowBandLabels = true;
    QRect R(0, 0, 120, 40);
    DrawFrameAndBackground(&Canvas, R, Band);
    ShowBandLabels = false;
    Canvas.end();
    // A dashed grey outline (18 on, 6 off) and the name in the lower left corner.
    EXPECT_EQ(Pixel(Image, 0, 0), QStringLiteral("#808080"));
    EXPECT_EQ(Pixel(Image, 17, 0), QStringLiteral("#808080"));
    EXPECT_EQ(Pixel(Image, 18, 0), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(Pixel(Image, 119, 38), QStringLiteral("#808080"));
    EXPECT_EQ(Pixel(Image, 119, 39), QStringLiteral("#FFFFFF")) << "each line leaves out its end point";
    const QRect Ink = kmtest::InkBox(Image.copy(2, 2, 116, 36));
    ASSERT_FALSE(Ink.isNull()) << "the band's name";
    EXPECT_LT(Ink.x(), 3);
    EXPECT_GT(Ink.y(), 20);
    EXPECT_EQ(BandLabelText(biPageFooter), QStringLiteral("Page footer"));
    EXPECT_EQ(BandLabelText(13), QString());

    // Other objects in design mode get corner marks.
    QImage Marks(20, 20, QImage::Format_RGB32);
    Marks.fill(Qt::white);
    QPainter P(&Marks);
    Obj->SetObjectState(osDesign);
    R = QRect(2, 2, 16, 16);
    DrawFrameAndBackground(&P, R, Obj);
    P.end();
    EXPECT_EQ(Pixel(Marks, 2, 2), QStringLiteral("#000000"));
    EXPECT_EQ(Pixel(Marks, 10, 2), QStringLiteral("#FFFFFF"));
}

TEST_F(ReportPrintableOutputTest, BitmapOfTheObject)
{
    Obj->SetWidthPix(20);
    Obj->SetHeightPix(10);
    Obj->SetFrame(15);
    Obj->SetPenWidth(1);
    Obj->SetBackgroundColor(QStringLiteral("#FFFF00"));
    QImage Bmp;
    Obj->GetBitmap(true, &Bmp);
    EXPECT_EQ(Obj->ObjectState(), osLiteDrawing);
    ASSERT_EQ(Bmp.size(), QSize(20, 10));
    EXPECT_EQ(Pixel(Bmp, 0, 0), QStringLiteral("#000000"));
    EXPECT_EQ(Pixel(Bmp, 5, 5), QStringLiteral("#FFFF00"));
    Obj->GetBitmap(false, &Bmp);
    EXPECT_EQ(Bmp.size(), QSize(18, 8));
    EXPECT_EQ(qAlpha(Bmp.pixel(0, 0)), 0) << "only the content, which this object does not have";
    Obj->GetBitmap(true, nullptr);
}

} // namespace

// The text objects: defaults and their stored form, alignment to the parent, the values of
// labels, expressions and file texts, the text part of page records written and read back,
// measuring, whether they lie on the paper, and their text drawn into images (horizontal with
// wrapping and alignment, and rotated at the reference points of the angles).
#include "ReportTestSupport.h"

#include "KMReport_Draw.h"
#include "KMReport_Files.h"
#include "KMReport_TextDraw.h"
#include "KMReport_TextObjects.h"
#include "kmGdiRect.h"
#include "kmGdiText.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <cmath>

using kmGdi::RectBottom;
using kmGdi::RectLTRB;
using kmGdi::RectRight;
using kmtest::InkBox;

namespace {

// The font the labels draw in at 96 dpi.
QFont LabelTestFont(const QString& Name = QStringLiteral("Arial"), int Size = 10)
{
    return kmGdi::CreateGdiFont(Name, -kmGdi::MulDiv(Size, 96, 72));
}

class ReportTextObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitReportEngine();
        Report.ReportOptions()->SetFontName(QStringLiteral("Arial"));
        Report.ReportOptions()->SetFontCharset(204);
        auto Buffer = std::make_unique<QBuffer>();
        Buffer->open(QIODevice::ReadWrite);
        Stream = Buffer.get();
        Report.SetStream(std::move(Buffer));
    }
    TKMLabel* NewLabel(TKMComponent* Owner, const QString& Text = QString())
    {
        auto* L = new TKMLabel(Owner);
        L->SetText(Text);
        return L;
    }
    // The label's output as written and then as read back by a fresh label.
    std::unique_ptr<TKMLabel> WriteAndRead(TKMLabel* L, QRect Rect)
    {
        Stream->buffer().clear();
        Stream->seek(0);
        L->SetObjectState(osWriting);
        bool V = true;
        L->Draw(nullptr, Rect, V);
        Stream->seek(0);
        auto Read = std::make_unique<TKMLabel>(&Report);
        Read->SetObjectState(osReading);
        QRect R;
        V = true;
        Read->Draw(nullptr, R, V);
        EXPECT_TRUE(Stream->atEnd());
        return Read;
    }
    // Draws the label into a white image in osLiteDrawing within Rect.
    QImage DrawLabel(TKMLabel* L, QRect Rect, QSize Size = QSize(200, 200))
    {
        QImage Image(Size, QImage::Format_RGB32);
        Image.fill(Qt::white);
        QPainter P(&Image);
        L->SetObjectState(osLiteDrawing);
        bool V = true;
        L->Draw(&P, Rect, V);
        return Image;
    }

    TKMReport Report;
    QBuffer* Stream = nullptr;
};

TEST_F(ReportTextObjectsTest, DefaultsAndStoredForm)
{
    TKMLabel* L = NewLabel(Report.Bands(biData));
    EXPECT_EQ(L->Name(), QStringLiteral("Label1"));
    EXPECT_EQ(L->FontSize(), 8);
    EXPECT_EQ(L->TextIndent(), 2);
    EXPECT_EQ(L->ForegroundColor(), QStringLiteral("#000000"));
    EXPECT_EQ(L->HighlightForegroundColor(), QStringLiteral("#FF0000"));
    EXPECT_EQ(L->HighlightFontColor(), 9);
    EXPECT_EQ(L->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(L->HighlightFontName(), QStringLiteral("Arial"));
    EXPECT_EQ(L->FontCharset(), 204);
    EXPECT_EQ((new TKMDBText(Report.Bands(biData)))->Name(), QStringLiteral("DBText1"));
    EXPECT_EQ((new TKMFileText(&Report))->Name(), QStringLiteral("FileText1"));
    EXPECT_EQ((new TKMExpression(&Report))->Name(), QStringLiteral("Expression1"));

    // Old templates store the style bits (4 strike-out, 8 underline) and palette colours; this
    // engine writes the flags and colour texts in the published order.
    DfmTextToComponent(QStringLiteral("object Label1: TKMLabel\r\n  Text = 'x'\r\n  FontColor = 12\r\n"
                                      "  FontStyle = 12\r\n  HighlightFontSize = 12\r\n  TextIndent = 2\r\nend\r\n"),
                       L);
    EXPECT_TRUE(L->FontUnderline());
    EXPECT_TRUE(L->FontStrikeOut());
    EXPECT_FALSE(L->FontBold() || L->FontItalic());
    EXPECT_EQ(L->ForegroundColor(), QStringLiteral("#0000FF"));
    EXPECT_EQ(ComponentToDfmText(L), QStringLiteral("object Label1: TKMLabel\r\n"
                                                    "  LineColor = '#000000'\r\n"
                                                    "  Text = 'x'\r\n"
                                                    "  FontName = 'Arial'\r\n"
                                                    "  FontCharset = 204\r\n"
                                                    "  HighlightFontName = 'Arial'\r\n"
                                                    "  HighlightFontSize = 12\r\n"
                                                    "  ForegroundColor = '#0000FF'\r\n"
                                                    "  HighlightForegroundColor = '#FF0000'\r\n"
                                                    "  FontUnderline = True\r\n"
                                                    "  FontStrikeOut = True\r\n"
                                                    "end\r\n"));
    // The flags keep the style bits in step, also through undoable commands.
    Report.LoadBuilder();
    L->SetFontBold(true);
    EXPECT_EQ(L->FontStyle(), 13);
    Report.Undo();
    EXPECT_EQ(L->FontStyle(), 12);
    EXPECT_FALSE(L->FontBold());
    Report.UnloadBuilder();

    auto* E = new TKMExpression(Report.Bands(biData));
    E->SetCalcType(2);
    E->SetMask(QStringLiteral("0.00"));
    const QString Text = ComponentToDfmText(E);
    EXPECT_TRUE(Text.endsWith(QStringLiteral("  CalcType = 2\r\n  Mask = '0.00'\r\nend\r\n"))) << Text.toStdString();
    // The registry creates text objects by class name.
    for (const char* Name : {"TKMLabel", "TKMDBText", "TKMFileText", "TKMExpression"})
        EXPECT_NE(GetClass(QLatin1String(Name)), nullptr) << Name;

    // A label assigned to a band gives only the printable properties.
    TKMBand* Band = Report.Bands(biPageFooter);
    L->SetPenWidth(3);
    Band->Assign(L);
    EXPECT_EQ(Band->PenWidth(), 3);
    auto* Copy = NewLabel(&Report);
    Copy->Assign(L);
    EXPECT_EQ(ComponentToDfmText(Copy).mid(ComponentToDfmText(Copy).indexOf(u'\n')),
              ComponentToDfmText(L).mid(ComponentToDfmText(L).indexOf(u'\n')));
}

TEST_F(ReportTextObjectsTest, AlignmentToTheParent)
{
    TkmReportPageOptions* P = Report.PageOptions();
    P->SetWidthPix(800);
    P->SetLeftMarginMM(10);   // 38 px
    P->SetRightMarginMM(20);  // 76 px
    TKMLabel* OnBand = NewLabel(Report.Bands(biData));
    TKMLabel* OnPage = NewLabel(&Report);
    for (TKMLabel* L : {OnBand, OnPage}) {
        L->SetWidthPix(100);
        L->SetLeftPix(50);
        L->SetAlignToParent(true);
        EXPECT_EQ(L->LeftPix(), 0);
    }
    OnBand->SetAlign(1);
    EXPECT_EQ(OnBand->LeftPix(), 800 - 38 - 76 - 100);
    OnPage->SetAlign(1);
    EXPECT_EQ(OnPage->LeftPix(), 700);
    EXPECT_FLOAT_EQ(OnPage->LeftMM(), 700 / Report.PageOptions()->ScreenPixInMMx());
    OnBand->SetAlign(2);
    EXPECT_EQ(OnBand->LeftPix(), (800 - 38 - 76) / 2 - 50);
    OnPage->SetAlign(2);
    EXPECT_EQ(OnPage->LeftPix(), 350);
    // Changing the width places the label again.
    OnPage->SetWidthPix(60);
    EXPECT_EQ(OnPage->LeftPix(), 370);
}

TEST_F(ReportTextObjectsTest, LabelAndExpressionValues)
{
    TKMLabel* L = NewLabel(Report.Bands(biData), QStringLiteral("0"));
    L->SetHideZeros(true);
    EXPECT_EQ(L->Value(), QString());
    L->SetText(QStringLiteral("0.0"));
    EXPECT_EQ(L->Value(), QStringLiteral("0.0"));
    L->SetText(QStringLiteral("ab \t "));
    EXPECT_EQ(L->Value(), QStringLiteral("ab \t ")) << "kept unless the label sizes itself";
    L->SetAutoStretch(true);
    EXPECT_EQ(L->Value(), QStringLiteral("ab"));
    Report.ReportOptions()->SetTrimTrailingSpaces(false);
    EXPECT_EQ(L->Value(), QStringLiteral("ab \t "));

    auto* E = new TKMExpression(Report.Bands(biData));
    struct TCase {
        const char* Text;
        const char* Mask;
        bool HideZeros;
        const char* Value;
    };
    const TCase Cases[] = {
        {"5", "0.00", false, "5"},             // one token: no mask
        {"2 + 3", "0.00", false, "5.00"},
        {"1 / 4", "0.000", false, "0.250"},
        {"2 - 2", "0.00", true, ""},
        {"2 - 2", "0.00", false, "0.00"},
        {"'abc' + 'd'", "dd.mm.yyyy", false, "abcd"},  // no date: unchanged
        {"'abc' + 'd'", "", false, "abcd"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        E->SetText(QLatin1String(C.Text));
        E->SetMask(QLatin1String(C.Mask));
        E->SetHideZeros(C.HideZeros);
        // Masked numbers show the user's decimal separator.
        EXPECT_EQ(E->Value(), QString::fromUtf8(C.Value).replace(u'.', UserFormatSettings().DecimalSeparator));
    }
    E->SetText(QStringLiteral("length()"));
    EXPECT_TRUE(RaisedMessage([&] { E->Value(); }).startsWith(QStringLiteral("Expression1:\r\nCalcErr-")));
}

// The type an expression's value is taken to have follows its text and the report's variables
// however often it is asked for: a change of either is seen at the next call.
TEST_F(ReportTextObjectsTest, ExpressionTypeFollowsTextAndVariables)
{
    auto* E = new TKMExpression(Report.Bands(biData));
    struct TCase {
        const char* Text;
        const char* Variable;   // a report variable, or none
        TFieldType Type;
    };
    const TCase Cases[] = {
        {"dataset_row_number(1, 0)", nullptr, ftFloat},
        {"'abc'", nullptr, ftString},
        {"date(VARIABLES_A)", nullptr, ftDateTime},   // date of one known function
        {"date(VARIABLES_A)", "A=1", ftString},       // the variable is a second known name
        {"date(VARIABLES_A)", nullptr, ftDateTime},
        {"page_number", nullptr, ftInteger},
        {"", nullptr, ftString},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        Report.ReportOptions()->SetVariables(C.Variable ? QStringList{QLatin1String(C.Variable)} : QStringList());
        E->SetText(QLatin1String(C.Text));
        EXPECT_EQ(E->DataType(), C.Type);
        EXPECT_EQ(E->DataType(), C.Type) << "asked again";
    }
}

TEST_F(ReportTextObjectsTest, FileTextsReadTheirFiles)
{
    kmtest::ScratchDir Dir;
    auto Write = [&](const QString& Name, const QByteArray& Bytes) {
        QFile F(Dir.file(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    };
    Write(QStringLiteral("bom.txt"), QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e"));
    Write(QStringLiteral("plain.txt"), QByteArray("line 1\r\nline \xE2\x82\xAC"));
    Write(QStringLiteral("utf16.txt"), QByteArray("\xFF\xFEO\0K\0", 6));
    Report.SetTemplateFileName(Dir.file(QStringLiteral("report.dtt")));

    auto* F = new TKMFileText(Report.Bands(biData));
    F->SetHideZeros(true);
    struct TCase {
        QString Text;
        QString Value;
    };
    const TCase Cases[] = {
        {Dir.file(QStringLiteral("bom.txt")), QStringLiteral("Grüße")},
        {QStringLiteral("  plain.txt "), QStringLiteral("line 1\r\nline €")},   // next to the template
        {QStringLiteral("= 'utf16' + '.txt'"), QStringLiteral("OK")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text.toStdString());
        F->SetText(C.Text);
        EXPECT_EQ(F->Value(), C.Value);
    }
    EXPECT_TRUE(Report.LastLoadingErrros().isEmpty());

    // A missing file, a folder and a file above the size limit print nothing and leave one
    // warning each in the report's list.
    F->SetText(QStringLiteral("missing.txt"));
    EXPECT_EQ(F->Value(), QString());
    EXPECT_EQ(F->Value(), QString());
    ASSERT_EQ(Report.LastLoadingErrros().size(), 1);
    EXPECT_TRUE(Report.LastLoadingErrros()[0].startsWith(QStringLiteral("FileText1:\r\nFile not found: ")));
    F->SetText(Dir.path());
    EXPECT_EQ(F->Value(), QString());
    SetReportObjectFileLimit(4);
    F->SetText(QStringLiteral("plain.txt"));
    EXPECT_EQ(F->Value(), QString());
    SetReportObjectFileLimit(0);
    EXPECT_EQ(Report.LastLoadingErrros().size(), 3);
    EXPECT_TRUE(Report.LastLoadingErrros()[2].contains(QStringLiteral("larger than 4 bytes")));
}

TEST_F(ReportTextObjectsTest, TextRecordWrittenAndReadBack)
{
    TKMLabel* L = NewLabel(Report.Bands(biData), QStringLiteral("Hello"));
    L->SetFontSize(11);
    L->SetFontBold(true);
    L->SetFontUnderline(true);
    L->SetTextAngle(-90);
    L->SetTextIndent(3);
    L->SetAlign(2);
    L->SetVertAlign(1);
    L->SetWordWrap(true);
    L->SetForegroundColor(QStringLiteral("#102030"));
    L->SetFrame(5);
    auto Read = WriteAndRead(L, QRect(4, 5, 60, 20));
    EXPECT_EQ(Read->ClientRect(), QRect(4, 5, 60, 20));
    EXPECT_EQ(Read->Frame(), 5);
    EXPECT_EQ(Read->Text(), QStringLiteral("Hello"));
    EXPECT_EQ(Read->FontSize(), 11);
    EXPECT_EQ(Read->FontStyle(), 9);
    EXPECT_TRUE(Read->FontBold() && Read->FontUnderline());
    EXPECT_EQ(Read->FontCharset(), 204);
    EXPECT_EQ(Read->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(Read->TextAngle(), 270);
    EXPECT_EQ(Read->TextIndent(), 3);
    EXPECT_EQ(Read->Align(), 2);
    EXPECT_EQ(Read->VertAlign(), 1);
    EXPECT_TRUE(Read->WordWrap());
    EXPECT_EQ(Read->ForegroundColor(), QStringLiteral("#102030"));

    // The bytes of the text part: after the visibility byte and the common part (4 + 4 link
    // fields, an empty link, 2 colours) come the text and its attributes.
    const QByteArray Bytes = Stream->data();
    const int TextAt = 1 + 8 * 4 + 4 + 2 * 4;
    EXPECT_EQ(qFromLittleEndian<qint32>(Bytes.constData() + TextAt), 5);
    const int After = TextAt + 4 + 10;
    EXPECT_EQ(qFromLittleEndian<qint32>(Bytes.constData() + After), 11);
    EXPECT_EQ(qFromLittleEndian<qint32>(Bytes.constData() + After + 4), 9);
    EXPECT_EQ(qFromLittleEndian<qint32>(Bytes.constData() + Bytes.size() - 4), 0x302010) << "colour as $BBGGRR";

    // An angle of 360 is written as 0; no colour text as the window-text colour.
    L->SetTextAngle(360);
    L->SetForegroundColor(QString());
    Read = WriteAndRead(L, QRect(4, 5, 60, 20));
    EXPECT_EQ(Read->TextAngle(), 0);
    EXPECT_EQ(quint32(qFromLittleEndian<qint32>(Stream->data().constData() + Stream->data().size() - 4)), 0xFF000008u);

    // A highlighted label writes its highlight font and colour, with its normal character set.
    {
        TFormattingGuard Formatting;
        L->SetHighlightCondition(QStringLiteral("1 = 1"));
        L->SetHighlightFontName(QStringLiteral("Courier New"));
        L->SetHighlightFontSize(14);
        L->SetHighlightFontItalic(true);
        Read = WriteAndRead(L, QRect(4, 5, 60, 20));
    }
    EXPECT_EQ(Read->FontName(), QStringLiteral("Courier New"));
    EXPECT_EQ(Read->FontSize(), 14);
    EXPECT_EQ(Read->FontStyle(), 2);
    EXPECT_EQ(Read->ForegroundColor(), QStringLiteral("#FF0000"));
    EXPECT_EQ(Read->FontCharset(), 204);

    // An empty text writes its count only; reading it gives the defaults of an empty record.
    L->SetHighlightCondition(QString());
    L->SetText(QString());
    Read = WriteAndRead(L, QRect(4, 5, 60, 20));
    EXPECT_EQ(Stream->data().size(), TextAt + 4);
    EXPECT_EQ(Read->FontSize(), 10);
    EXPECT_EQ(Read->FontCharset(), 1);
    EXPECT_EQ(Read->FontName(), QString());
    EXPECT_EQ(Read->ForegroundColor(), QString());
    EXPECT_EQ(Read->TextIndent(), 0);

    // Read on a screen of 120 dpi, the rectangle grows by 120/96 and the text part stays.
    L->SetText(QStringLiteral("Hi"));
    Report.PageOptions()->SetLoadedScreenPixelsPerInch(96, 96);
    {
        TScreenGuard Screen(120, 120);
        Read = WriteAndRead(L, QRect(8, 16, 40, 24));
    }
    EXPECT_EQ(Read->ClientRect(), QRect(10, 20, 50, 30));
    EXPECT_EQ(Read->FontSize(), 11);
    EXPECT_EQ(Read->TextIndent(), 3);
}

TEST_F(ReportTextObjectsTest, TextRecordsOfOldPreparedReports)
{
    // Engine 2: no visibility byte, palette indexes, 8-bit strings, the font colour index
    // before the size and no colour at the end.
    QBuffer& S = *Stream;
    for (qint32 N : {0, 50, 0, 20, 0, 0, 0, 0, 1, 0})
        WriteStreamInt32(S, N);
    WriteStreamInt32(S, 0);  // empty link
    WriteStreamInt32(S, 3);
    S.write("Gr\xFC");
    for (qint32 N : {12, 10, 1, 0})
        WriteStreamInt32(S, N);
    WriteStreamInt32(S, 5);
    S.write("Arial");
    for (qint32 N : {0, 2, 1, 0})
        WriteStreamInt32(S, N);
    WriteStreamByte(S, 1);
    Report.SetStatic(true);
    Report.SetEngineVersion(QStringLiteral("2.0.0.0"));
    Report.ReportOptions()->SetEngineVersion(QStringLiteral("2.0.0.0"));
    S.seek(0);
    TKMLabel Read(&Report);
    Read.SetObjectState(osReading);
    QRect R;
    bool V = true;
    Read.Draw(nullptr, R, V);
    EXPECT_TRUE(S.atEnd());
    EXPECT_EQ(Read.Text(), QStringLiteral("Grü"));
    EXPECT_EQ(Read.ForegroundColor(), QStringLiteral("#0000FF"));  // palette entry 12
    EXPECT_EQ(Read.FontSize(), 10);
    EXPECT_TRUE(Read.FontBold());
    EXPECT_EQ(Read.FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(Read.Align(), 1);
    EXPECT_TRUE(Read.WordWrap());
    EXPECT_EQ(Read.ClientRect(), QRect(0, 0, 50, 20));
}

TEST_F(ReportTextObjectsTest, DoublePassPlaceholders)
{
    TKMLabel* L = NewLabel(Report.Bands(biData), QStringLiteral("Page 1 of ?"));
    Report.SetDoublePass(true);
    Report.AddDoublePassComponent(L);
    Report.AddDoublePassComponent(L);
    auto Read = WriteAndRead(L, QRect(0, 0, 100, 20));
    EXPECT_EQ(Read->Text(), QStringLiteral("NEED_CALC:Page 1 of ?"));
    ASSERT_EQ(Report.DoublePassAnchors().size(), 1);
    EXPECT_EQ(Report.DoublePassAnchors()[0].StreamPos, 1 + 8 * 4 + 4 + 2 * 4);
    EXPECT_EQ(Report.DoublePassAnchors()[0].Component, L);

    // Before the final pass the page shows "..." for it.
    Stream->seek(0);
    auto Drawer = std::make_unique<TKMLabel>(&Report);
    Drawer->SetObjectState(osDrawing);
    QImage Drawn(200, 40, QImage::Format_RGB32);
    Drawn.fill(Qt::white);
    {
        QPainter P(&Drawn);
        QRect R;
        bool V = true;
        Drawer->Draw(&P, R, V);
    }
    TKMLabel* Dots = NewLabel(&Report, QStringLiteral("..."));
    const QImage Expected = DrawLabel(Dots, QRect(0, 0, 100, 20), QSize(200, 40));
    EXPECT_FALSE(InkBox(Drawn).isNull());
    EXPECT_EQ(Drawn, Expected);
    Report.ClearDoublePass();
}

TEST_F(ReportTextObjectsTest, RotatedTextReferencePoints)
{
    const QRect R(0, 0, 100, 40);
    const int H = 15, H2 = 7;
    // Angle 90, left-aligned: octant 2, d = 50 / tan 1.57 rounds to 0, r = h sin g - h2 / cos f.
    const float G = float(90 * 3.14 / 180);
    const int Rr = int(Round(H * std::sin(double(G)) - H2 / std::cos(0.0)));
    const int T = int(Round(H * std::cos(double(G))));
    EXPECT_EQ(RotatedTextOrigin(R, 90, 0, H), QPoint(50 - 0 - Rr, 40 - T));
    EXPECT_EQ(RotatedTextOrigin(R, 90, 0, H), QPoint(42, 40));
    // Angle 180, centred: g = 0, so r = 0 and t = h2.
    EXPECT_EQ(RotatedTextOrigin(R, 180, 2, H), QPoint(50, 20 + H2));
    // Right-aligned at 270 (octant 6): (cx - d + r, bottom) with r = h2 / cos f.
    EXPECT_EQ(RotatedTextOrigin(R, 270, 1, H), QPoint(50 - 0 + H2, 40));
    // 45 degrees, left: octant 1, (left, cy + o - t) with o = tan g * w2, t = h2 / cos g.
    const double G45 = double(float(45 * 3.14 / 180));
    EXPECT_EQ(RotatedTextOrigin(R, 45, 0, H),
              QPoint(0, 20 + int(Round(std::tan(G45) * 50)) - int(Round(H2 / std::cos(G45)))));

    // Drawn: the ink of a label at 90 degrees lies in the cell that rises from the reference
    // point, and at 180 degrees centred it lies around the middle of the rectangle.
    TKMLabel* L = NewLabel(&Report, QStringLiteral("HHHH"));
    L->SetFontSize(10);
    L->SetTextIndent(2);
    const QFontMetrics FM(LabelTestFont());
    const int W = FM.horizontalAdvance(QStringLiteral("HHHH"));
    const int Height = FM.height();
    L->SetTextAngle(90);
    QRect Box(20, 20, 100, 120);
    const QRect Inner = RectLTRB(20 + 1, 20 + 2, 120 - 1, 140 - 2);
    QImage Image = DrawLabel(L, Box);
    QRect Ink = InkBox(Image);
    const QPoint P90 = RotatedTextOrigin(Inner, 90, 0, Height);
    EXPECT_TRUE(RectLTRB(P90.x() - 1, P90.y() - W - 1, P90.x() + Height + 1, P90.y() + 1).contains(Ink))
        << Ink.x() << "," << Ink.y() << " " << Ink.width() << "x" << Ink.height();
    EXPECT_GT(Ink.height(), Ink.width());

    L->SetTextAngle(180);
    L->SetAlign(2);
    Image = DrawLabel(L, Box);
    Ink = InkBox(Image);
    const int CX = (Inner.x() + RectRight(Inner)) / 2, CY = (Inner.y() + RectBottom(Inner)) / 2;
    EXPECT_NEAR(Ink.x() + Ink.width() / 2.0, CX, 2.0);
    EXPECT_TRUE(RectLTRB(CX - W / 2 - 1, CY + Height / 2 - Height - 1, CX + W / 2 + 2, CY + Height / 2 + 1).contains(Ink))
        << Ink.x() << "," << Ink.y() << " " << Ink.width() << "x" << Ink.height();

    // 360 degrees is drawn without rotation.
    L->SetTextAngle(360);
    L->SetAlign(0);
    Ink = InkBox(DrawLabel(L, Box));
    EXPECT_GT(Ink.width(), Ink.height());
}

TEST_F(ReportTextObjectsTest, WrappedAndAlignedText)
{
    const QFontMetrics FM(LabelTestFont());
    const int LH = FM.height();
    TKMLabel* L = NewLabel(&Report, QStringLiteral("HHH HHHHH"));
    L->SetFontSize(10);
    L->SetTextIndent(2);
    const int Wide = FM.horizontalAdvance(QStringLiteral("HHHHH"));
    // Inside the indents the rectangle is Wide + 2 wide: the text breaks into two lines.
    const QRect Box(10, 10, Wide + 6, 100);
    L->SetWordWrap(true);
    L->SetVertAlign(1);
    L->SetAlign(1);
    QImage Image = DrawLabel(L, Box);
    QRect Ink = InkBox(Image);
    EXPECT_NEAR(RectBottom(Ink), 110 - 0 - (LH - FM.ascent()), 2) << "bottom-aligned";
    EXPECT_GT(Ink.height(), LH) << "two lines";
    EXPECT_NEAR(RectRight(Ink), 10 + Wide + 6 - 2, 2) << "right-aligned inside the indent";

    L->SetVertAlign(2);
    Ink = InkBox(DrawLabel(L, Box));
    const int Top = (12 + 108) / 2 - LH;  // two lines centred in the rectangle less the indents
    EXPECT_NEAR(Ink.y(), Top + FM.ascent() - FM.capHeight(), 2);

    // Without word wrap the text is one line, cut at the rectangle.
    L->SetWordWrap(false);
    L->SetVertAlign(0);
    L->SetAlign(0);
    Ink = InkBox(DrawLabel(L, Box));
    EXPECT_LT(Ink.height(), LH);
    EXPECT_LE(RectRight(Ink), RectRight(Box) - 2);
    EXPECT_GE(Ink.x(), 12);

    // Colour and background: a label's text in its colour over its background.
    L->SetForegroundColor(QStringLiteral("#0000FF"));
    L->SetBackgroundColor(QStringLiteral("#FFFF00"));
    Image = DrawLabel(L, Box);
    EXPECT_EQ(QColor(Image.pixel(Box.x(), Box.y())), QColor(Qt::yellow));
    bool Blue = false;
    for (int Y = 0; Y < 200 && !Blue; ++Y)
        for (int X = 0; X < 200 && !Blue; ++X)
            Blue = QColor(Image.pixel(X, Y)) == QColor(Qt::blue);
    EXPECT_TRUE(Blue);
}

TEST_F(ReportTextObjectsTest, MeasuringTheSpaceATextNeeds)
{
    const QFontMetrics FM(LabelTestFont());
    const int LH = FM.height();
    TKMLabel* L = NewLabel(Report.Bands(biData));
    L->SetFontSize(10);
    L->SetLeftPix(100);
    L->SetTopPix(7);
    L->SetWidthPix(80);
    L->SetHeightPix(10);
    EXPECT_TRUE(L->AdjustBounds(nullptr, QStringLiteral("x"), false).isNull()) << "neither sizing mode";

    // Stretching with word wrap, framed left and right with pen width 2 and indent 2: the text
    // wraps at WidthPix - 8, and the label is never lower than designed.
    L->SetAutoStretch(true);
    L->SetWordWrap(true);
    L->SetFrame(1 | 2);
    L->SetPenWidth(2);
    QString Words = QStringLiteral("H");
    while (FM.horizontalAdvance(Words + QStringLiteral("H ")) <= 72)
        Words += u'H';
    // Words plus " " fits in 72 pixels; one letter more does not.
    EXPECT_EQ(L->AdjustBounds(nullptr, Words, false), QRect(100, 7, 80, std::max(10, LH)));
    const QString Two = Words + QStringLiteral(" H");
    EXPECT_EQ(L->AdjustBounds(nullptr, Two, false), QRect(100, 7, 80, 2 * LH));
    EXPECT_EQ(L->StretchedBottom(nullptr), 7 + std::max(10, LH)) << "an empty text takes the line of its blank";
    L->SetHeightPix(40);
    EXPECT_EQ(L->StretchedBottom(nullptr), 7 + 40) << "never lower than designed";
    L->SetHeightPix(10);
    L->SetText(Two + QStringLiteral("   "));
    EXPECT_EQ(L->StretchedBottom(nullptr), 7 + 2 * LH);

    // Sizing itself: right-aligned labels keep their right edge, centred ones their middle.
    L->SetAutoStretch(false);
    L->SetAutoSize(true);
    L->SetFrame(0);
    L->SetWordWrap(false);
    const int TextW = FM.horizontalAdvance(QStringLiteral("HHHHHHHHHH "));
    const QString Long = QStringLiteral("HHHHHHHHHH");
    L->SetAlign(1);
    QRect R = L->AdjustBounds(nullptr, Long, false);
    EXPECT_EQ(RectRight(R), 180);
    EXPECT_EQ(R.width(), TextW + 4);
    EXPECT_EQ(R.height(), LH);
    L->SetAlign(2);
    R = L->AdjustBounds(nullptr, Long, true);
    EXPECT_EQ(R.x(), 100 + 40 - (TextW + 4) / 2);
    EXPECT_EQ(L->ClientRect(), R);
    L->SetAlign(0);
    R = L->AdjustBounds(nullptr, QStringLiteral("H"), true);
    EXPECT_EQ(L->LeftPix(), R.x());
    EXPECT_EQ(L->WidthPix(), FM.horizontalAdvance(QStringLiteral("H ")) + 4);
}

TEST_F(ReportTextObjectsTest, OnPaper)
{
    TkmReportPageOptions* P = Report.PageOptions();
    P->SetWidthPix(800);
    P->SetHeightPix(1000);
    P->SetTopMarginMM(10);     // 38 px
    P->SetBottomMarginMM(10);  // 38 px
    TKMLabel* L = NewLabel(Report.Bands(biData));
    L->SetWidthPix(50);
    L->SetHeightPix(20);
    L->SetTopPix(-30);
    EXPECT_TRUE(L->IsOnPaper()) << "band area reaches above the band";
    L->SetTopPix(-1000);
    EXPECT_FALSE(L->IsOnPaper());
    L->SetOnPrint(QStringLiteral("LEFT := 0;"));
    EXPECT_TRUE(L->IsOnPaper());
    L->SetVisible(false);
    EXPECT_FALSE(L->IsOnPaper());
    L->SetVisible(true);
    L->SetOnPrint(QString());
    L->SetTopPix(5);
    L->SetWidthPix(0);
    EXPECT_FALSE(L->IsOnPaper());
    // A report-level label beside the page may grow onto it: a right-aligned one leftwards,
    // any other rightwards.
    TKMLabel* Page = NewLabel(&Report);
    Page->SetWidthPix(50);
    Page->SetHeightPix(20);
    Page->SetTopPix(100);
    Page->SetLeftPix(900);
    EXPECT_FALSE(Page->IsOnPaper());
    Page->SetAutoSize(true);
    EXPECT_FALSE(Page->IsOnPaper());
    Page->SetAlign(1);
    EXPECT_TRUE(Page->IsOnPaper());
    Page->SetLeftPix(-60);
    EXPECT_FALSE(Page->IsOnPaper());
    Page->SetAlign(0);
    EXPECT_TRUE(Page->IsOnPaper());
}

} // namespace

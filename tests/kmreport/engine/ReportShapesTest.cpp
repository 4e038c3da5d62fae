// Check boxes and shapes: their stored properties and undoable setters, the size of the box,
// the pixels of shapes, their page records written and read back (also from a screen of
// another resolution and from old prepared reports), damaged records, and field-bound check
// boxes over a data source.
#include "ReportRecordTestSupport.h"

#include "KMReport_Draw.h"
#include "KMReport_Routines.h"
#include "KMReport_Shapes.h"

#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace {

constexpr QRgb Grey = 0xFF808080;
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;

class ReportShapesTest : public ReportRecordTest {
protected:
    static QImage Drawn(TKMPrintable* Obj, int W, int H, QRect Rect)
    {
        return DrawnContent(Obj, Rect, W, H, Grey);
    }
};

// The first and last column of row Y that differ from the grey background.
std::pair<int, int> Extent(const QImage& Image, int Y)
{
    int First = -1, Last = -1;
    for (int X = 0; X < Image.width(); ++X)
        if (Image.pixel(X, Y) != Grey) {
            if (First < 0)
                First = X;
            Last = X;
        }
    return {First, Last};
}

} // namespace

TEST_F(ReportShapesTest, CheckBoxSizeFollowsItsRectangle)
{
    auto* Box = new TKMCheckbox(Report.Bands(biData));
    EXPECT_EQ(Box->Name(), QStringLiteral("Checkbox1"));
    EXPECT_EQ(Box->GetForegroundRect(), QRect(0, 0, 17, 17));
    struct Case {
        int W, H;
        int Side;
    };
    // 0.8 of the smaller side, cut down to a multiple of 13 above 13: 32 gives 26, 12 stays.
    for (const Case& C : {Case{100, 40, 26}, Case{15, 15, 12}, Case{40, 100, 26}, Case{20, 20, 13}}) {
        SCOPED_TRACE(testing::Message() << C.W << "x" << C.H);
        const QImage Image = Drawn(Box, C.W + 4, C.H + 4, QRect(2, 2, C.W, C.H));
        const int Left = 2 + C.W / 2 - C.Side / 2, Top = 2 + C.H / 2 - C.Side / 2;
        EXPECT_EQ(Extent(Image, Top + C.Side / 2), std::make_pair(Left, Left + C.Side - 1));
        EXPECT_EQ(Image.pixel(Left, Top), White);
        EXPECT_EQ(Image.pixel(Left + C.Side - 1, Top + C.Side - 1), White);
        EXPECT_EQ(Image.pixel(Left + C.Side / 2, Top - 1), Grey);
        // The black outline lies one thirteenth inside the box.
        const int B = int(std::lround(C.Side / 13.0));
        EXPECT_EQ(Image.pixel(Left + B, Top + B + 1), Black);
        EXPECT_EQ(Image.pixel(Left + B - 1, Top + B + 1), White);
    }

    // The tick is black in the middle of the box; all three kinds draw the same.
    const QImage Ticked = Drawn(Box, 100, 40, QRect(0, 0, 100, 40));
    Box->SetChecked(false);
    const QImage Empty = Drawn(Box, 100, 40, QRect(0, 0, 100, 40));
    EXPECT_NE(Ticked, Empty);
    EXPECT_EQ(Empty.pixel(50, 20), White);
    Box->SetChecked(true);
    Box->SetCheckBoxType(cbtRadioButton);
    EXPECT_EQ(Drawn(Box, 100, 40, QRect(0, 0, 100, 40)), Ticked);

    // Transparent boxes keep the background around the box and fill it with the colour.
    Box->SetTransparent(true);
    Box->SetBackgroundColor(QStringLiteral("#00FF00"));
    const QImage Green = Drawn(Box, 100, 40, QRect(0, 0, 100, 40));
    EXPECT_EQ(Green.pixel(37, 7), Grey);
    EXPECT_EQ(Green.pixel(41, 11), 0xFF00FF00);
}

TEST_F(ReportShapesTest, StoredPropertiesAndSetters)
{
    auto* Box = new TKMCheckbox(Report.Bands(biData));
    auto* DBBox = new TKMDBCheckbox(Report.Bands(biData));
    auto* Shape = new TKMShape(Report.Bands(biData));
    auto* Code = new TKMBarcode(&Report);

    // Defaults are not written; a field-bound box is not ticked by default.
    const QString BoxText = ComponentToDfmText(Box);
    EXPECT_FALSE(BoxText.contains(QStringLiteral("Checked"))) << BoxText.toStdString();
    const QString DBText = ComponentToDfmText(DBBox);
    EXPECT_FALSE(DBText.contains(QStringLiteral("Checked"))) << DBText.toStdString();
    EXPECT_TRUE(DBText.contains(QStringLiteral("ConditionTrue = 'TRUE'")));
    EXPECT_TRUE(DBText.contains(QStringLiteral("ConditionFalse = 'FALSE'")));
    const QString ShapeText = ComponentToDfmText(Shape);
    EXPECT_FALSE(ShapeText.contains(QStringLiteral("BrushColor"))) << ShapeText.toStdString();
    EXPECT_TRUE(ShapeText.contains(QStringLiteral("BackgroundColor = '#FFFFFF'")));

    Box->SetCheckBoxType(cbtFill);
    Box->SetChecked(false);
    Box->SetTransparent(true);
    DBBox->SetSource(QStringLiteral("PAID"));
    Shape->SetShape(skEllipse);
    Code->SetText(QStringLiteral("4006381333931"));
    Code->SetBarType(3);
    Code->SetShowText(true);
    Code->SetAngle(90);
    for (TKMPrintable* Obj : std::initializer_list<TKMPrintable*>{Box, DBBox, Shape, Code}) {
        const QString Text = ComponentToDfmText(Obj);
        TKMReport Other;
        std::unique_ptr<TKMComponent> Copy(
            static_cast<TKMComponent*>(FindClass(Obj->ClassName())->Create(&Other)));
        DfmTextToComponent(Text, Copy.get());
        EXPECT_EQ(ComponentToDfmText(Copy.get()), Text) << Text.toStdString();
    }
    EXPECT_TRUE(ComponentToDfmText(Box).contains(QStringLiteral("CheckBoxType = cbtFill")));
    EXPECT_TRUE(ComponentToDfmText(Shape).contains(QStringLiteral("Shape = 2")));

    // Old palette colours: a shape's brush colour n is the palette entry n itself.
    Shape->SetBrushColor(1);
    EXPECT_EQ(Shape->BackgroundColor(), QStringLiteral("#800000"));
    Box->SetBrushColor(1);
    EXPECT_EQ(Box->BackgroundColor(), QStringLiteral("#000000"));
    Shape->SetBackgroundColor(QString());
    EXPECT_EQ(Shape->BackgroundColor(), QStringLiteral("#000000"));

    // In design mode the setters record undoable steps; the barcode's settings do not.
    Report.LoadBuilder();
    Report.SetModified(false);
    Box->SetCheckBoxType(cbtRadioButton);
    Shape->SetShape(skTriangleUp);
    Shape->SetBrushColor(15);
    EXPECT_EQ(Shape->BackgroundColor(), QStringLiteral("#FFFFFF"));
    Report.Undo();
    EXPECT_EQ(Shape->BrushColor(), 1);
    EXPECT_EQ(Shape->BackgroundColor(), QStringLiteral("#800000"));
    Report.Undo();
    EXPECT_EQ(Shape->Shape(), skEllipse);
    Report.Undo();
    EXPECT_EQ(Box->CheckBoxType(), cbtFill);
    Report.Redo();
    EXPECT_EQ(Box->CheckBoxType(), cbtRadioButton);
    const int Steps = Report.UndoRedoManager()->UndoList().size();
    Code->SetAngle(180);
    Code->SetShowText(false);
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Steps);
    EXPECT_EQ(Code->Angle(), 180);
    EXPECT_TRUE(Report.Modified());
    Report.UnloadBuilder();

    // Copies carry the class's own properties.
    TKMShape Copy(&Report);
    Copy.Assign(Shape);
    EXPECT_EQ(Copy.Shape(), skEllipse);
    TKMDBCheckbox DBCopy(&Report);
    DBCopy.Assign(DBBox);
    EXPECT_EQ(DBCopy.Source(), QStringLiteral("PAID"));
}

TEST_F(ReportShapesTest, ShapeGeometry)
{
    auto* Shape = new TKMShape(Report.Bands(biData));
    Shape->SetBackgroundColor(QStringLiteral("#FF0000"));
    const QRect Rect(0, 0, 100, 50);

    // Pen width 3: the rectangle runs from (1, 1) to (99, 49), its outline covers the whole
    // object and nothing beyond it.
    Shape->SetPenWidth(3);
    QImage Image = Drawn(Shape, 102, 52, Rect);
    for (const QPoint P : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 49), QPoint(99, 49), QPoint(2, 25), QPoint(97, 25),
                           QPoint(50, 2), QPoint(50, 47)})
        EXPECT_EQ(Image.pixel(P), Black) << P.x() << "," << P.y();
    for (const QPoint P : {QPoint(100, 25), QPoint(50, 50), QPoint(100, 50)})
        EXPECT_EQ(Image.pixel(P), Grey) << P.x() << "," << P.y();
    EXPECT_EQ(Image.pixel(3, 25), 0xFFFF0000);
    EXPECT_EQ(Image.pixel(96, 46), 0xFFFF0000);

    // Pen width 0: a one-pixel outline on the edge of (0, 0, 100, 50).
    Shape->SetPenWidth(0);
    Image = Drawn(Shape, 102, 52, Rect);
    EXPECT_EQ(Image.pixel(0, 25), Black);
    EXPECT_EQ(Image.pixel(99, 25), Black);
    EXPECT_EQ(Image.pixel(1, 25), 0xFFFF0000);
    EXPECT_EQ(Image.pixel(100, 25), Grey);

    // Unknown shape numbers draw the rectangle.
    const QImage Rectangle = Image;
    for (qint32 Kind : {11, -1}) {
        Shape->SetShape(Kind);
        EXPECT_EQ(Drawn(Shape, 102, 52, Rect), Rectangle) << Kind;
    }

    // Lines and triangles on their defining points; a clear brush leaves the inside alone.
    Shape->SetPenWidth(1);
    Shape->SetShape(skHorzLine);
    Image = Drawn(Shape, 102, 52, Rect);
    EXPECT_EQ(Extent(Image, 25), std::make_pair(0, 98));
    Shape->SetShape(skTriangleUp);
    Shape->SetBrushStyle(1);
    Image = Drawn(Shape, 102, 52, Rect);
    EXPECT_EQ(Image.pixel(50, 0), Black);
    EXPECT_EQ(Image.pixel(0, 49), Black);
    EXPECT_EQ(Image.pixel(99, 49), Black);
    EXPECT_EQ(Image.pixel(50, 30), Grey);
    Shape->SetShape(skFallingDiagonal);
    Image = Drawn(Shape, 102, 52, Rect);
    EXPECT_EQ(Image.pixel(0, 0), Black);
    EXPECT_EQ(Image.pixel(99, 49), Grey) << "the end point is left out";

    // In design the corner marks come first.
    Shape->SetShape(skEllipse);
    QImage Design(102, 52, QImage::Format_RGB32);
    Design.fill(Grey);
    QPainter P(&Design);
    Shape->SetObjectState(osDesign);
    QRect R = Rect;
    Shape->DrawForeGround(&P, R);
    P.end();
    EXPECT_EQ(Design.pixel(0, 0), Black);
    EXPECT_EQ(Design.pixel(99, 0), Black);
}

TEST_F(ReportShapesTest, ShapeRecordsRoundTrip)
{
    auto* Shape = new TKMShape(Report.Bands(biData));
    Shape->SetShape(skRoundRect);
    Shape->SetPenStyle(2);
    Shape->SetPenWidth(4);
    Shape->SetPenMode(14);
    Shape->SetBrushStyle(5);
    Shape->SetHyperLinkType(1);
    Shape->SetHyperLink(QStringLiteral("=no expression is evaluated"));
    Shape->SetBackgroundColor(QStringLiteral("#123456"));
    Shape->SetLineColor(QStringLiteral("#ABCDEF"));
    Write(Shape, QRect(40, 80, 200, 120));
    // Kind-less body: visibility byte, then 4 coordinates, 6 numbers, the link, 2 colours.
    const QByteArray Data = Stream->data();
    EXPECT_EQ(Data.size(), 1 + 4 * 4 + 6 * 4 + 4 + 2 * 27 + 2 * 4);
    EXPECT_EQ(qFromLittleEndian<qint32>(Data.constData() + 1 + 4), 240);  // right

    Report.SetModified(false);
    QRect Rect;
    bool Visible = false;
    auto Read1 = ReadAs<TKMShape>(Rect, Visible);
    EXPECT_TRUE(Visible);
    EXPECT_EQ(Rect, QRect(40, 80, 200, 120));
    EXPECT_EQ(Read1->ClientRect(), QRect(40, 80, 200, 120));
    EXPECT_EQ(Read1->Shape(), skRoundRect);
    EXPECT_EQ(Read1->PenStyle(), 2);
    EXPECT_EQ(Read1->PenWidth(), 4);
    EXPECT_EQ(Read1->PenMode(), 14);
    EXPECT_EQ(Read1->BrushStyle(), 5);
    EXPECT_EQ(Read1->HyperLinkType(), 1);
    EXPECT_EQ(Read1->HyperLink(), QStringLiteral("=no expression is evaluated"));
    EXPECT_EQ(Read1->BackgroundColor(), QStringLiteral("#123456"));
    EXPECT_EQ(Read1->LineColor(), QStringLiteral("#ABCDEF"));
    EXPECT_EQ(Stream->pos(), Data.size());
    EXPECT_FALSE(Report.Modified()) << "reading a record leaves the report unchanged";

    // Written on a screen of 96 pixels per inch, read on one of 120: scaled by 1.25.
    Report.PageOptions()->SetLoadedScreenPixelsPerInch(96, 96);
    {
        const TScreenGuard Screen(120, 120);
        Stream->seek(0);
        ReadAs<TKMShape>(Rect, Visible);
        EXPECT_EQ(Rect, QRect(50, 100, 250, 150));
    }

    // A hidden shape writes its visibility byte only.
    Stream->buffer().clear();
    Stream->seek(0);
    Shape->SetObjectState(osWriting);
    QRect Out(0, 0, 10, 10);
    bool Hidden = false;
    Shape->Draw(nullptr, Out, Hidden);
    EXPECT_EQ(Stream->data(), QByteArray(1, '\0'));
}

TEST_F(ReportShapesTest, OldRecordLayouts)
{
    // A prepared report of engine 2: palette indexes, 8-bit strings, no colour fields.
    Report.SetStatic(true);
    Report.SetEngineVersion(QStringLiteral("2.5.0.0"));
    Report.ReportOptions()->SetEngineVersion(QStringLiteral("2.5.0.0"));
    QByteArray Shape;
    auto Int = [](QByteArray& B, qint32 V) {
        char D[4];
        qToLittleEndian<qint32>(V, D);
        B.append(D, 4);
    };
    Shape.append('\1');
    for (qint32 V : {1, 11, 2, 12, 0, 12, 1, 0, 0, 9, 3, 0})  // coordinates, style, pen index, width, ...
        Int(Shape, V);
    Int(Shape, 3);
    Shape.append("abc");
    Stream->buffer() = Shape;
    Stream->seek(0);
    QRect Rect;
    bool Visible = false;
    auto S = ReadAs<TKMShape>(Rect, Visible);
    EXPECT_EQ(Rect, QRect(1, 2, 10, 10));
    EXPECT_EQ(S->LineColor(), QStringLiteral("#0000FF"));        // palette entry 12
    EXPECT_EQ(S->BackgroundColor(), QStringLiteral("#FF0000")); // palette entry 9, no minus one
    EXPECT_EQ(S->Shape(), skHorzLine);
    EXPECT_EQ(S->HyperLink(), QStringLiteral("abc"));
    EXPECT_EQ(Stream->pos(), Shape.size());
}

TEST_F(ReportShapesTest, CheckBoxRecordsRoundTrip)
{
    auto* Box = new TKMCheckbox(Report.Bands(biData));
    Box->SetTransparent(true);
    Box->SetChecked(false);
    Box->SetBackgroundColor(QStringLiteral("#102030"));
    Write(Box, QRect(3, 4, 30, 20));
    QRect Rect;
    bool Visible = false;
    auto Copy = ReadAs<TKMCheckbox>(Rect, Visible);
    EXPECT_EQ(Rect, QRect(3, 4, 30, 20));
    EXPECT_TRUE(Copy->Transparent());
    EXPECT_FALSE(Copy->GetChecked());
    EXPECT_EQ(Copy->BackgroundColor(), QStringLiteral("#102030"));
    EXPECT_EQ(Stream->pos(), Stream->size());

    // No background colour is stored as white; a ticked box as 1.
    Box->SetBackgroundColor(QString());
    Box->SetChecked(true);
    Write(Box, QRect(0, 0, 17, 17));
    const QByteArray Data = Stream->data();
    EXPECT_EQ(Data.right(6), QByteArray("\x01\x01\xFF\xFF\xFF\x00", 6));
}

TEST_F(ReportShapesTest, DamagedRecordsRaise)
{
    auto* Box = new TKMCheckbox(Report.Bands(biData));
    auto* Shape = new TKMShape(Report.Bands(biData));
    Shape->SetHyperLink(QStringLiteral("link"));
    struct Case {
        TKMPrintable* Object;
        std::function<void(QRect&, bool&)> Read;
    };
    const Case Cases[] = {
        {Box, [this](QRect& R, bool& V) { ReadAs<TKMCheckbox>(R, V); }},
        {Shape, [this](QRect& R, bool& V) { ReadAs<TKMShape>(R, V); }},
    };
    for (const Case& C : Cases) {
        Write(C.Object, QRect(1, 1, 20, 20));
        const QByteArray Full = Stream->data();
        for (int Size = 0; Size < Full.size(); ++Size) {
            Stream->buffer() = Full.left(Size);
            Stream->seek(0);
            QRect R;
            bool V = true;
            EXPECT_THROW(C.Read(R, V), EReadError) << C.Object->ClassName().toStdString() << " cut at " << Size;
        }
    }

    // A string count far beyond the stream is refused before anything is allocated.
    Write(Shape, QRect(1, 1, 20, 20));
    QByteArray Big = Stream->data();
    qToLittleEndian<qint32>(0x7FFFFFF0, Big.data() + 1 + 10 * 4);
    Stream->buffer() = Big;
    Stream->seek(0);
    QRect R;
    bool V = true;
    EXPECT_THROW(ReadAs<TKMShape>(R, V), EReadError);

    // Extreme coordinates and pen widths draw without overflowing.
    QByteArray Wild = Stream->data();
    for (int K : {0, 1, 2, 3})
        qToLittleEndian<qint32>(K % 2 ? 0x7FFFFFFF : qint32(0x80000000), Wild.data() + 1 + 4 * K);
    qToLittleEndian<qint32>(0x7FFFFFFF, Wild.data() + 1 + 5 * 4);
    qToLittleEndian<qint32>(4, Wild.data() + 1 + 10 * 4);
    Stream->buffer() = Wild;
    Stream->seek(0);
    auto Temp = std::make_unique<TKMShape>(&Report);
    Temp->SetObjectState(osDrawing);
    QImage Image(20, 20, QImage::Format_RGB32);
    QPainter P(&Image);
    Temp->Draw(&P, R, V);
}

TEST_F(ReportShapesTest, FieldBoundCheckBoxes)
{
    TkmReportDataOptions* Data = Report.DataOptions();
    Data->SetDataSourceType(rdstList);
    auto* Box = new TKMDBCheckbox(Report.Bands(biData));
    Box->SetSource(QStringLiteral("ListItem"));
    // Without data both states are false, and design shows the empty box.
    EXPECT_FALSE(Box->GetChecked());
    EXPECT_FALSE(Box->GetUnChecked());
    EXPECT_EQ(Box->GetForegroundRect(), QRect());

    Data->SetDataList(QStringList{QStringLiteral("True"), QStringLiteral("false"), QStringLiteral("")});
    struct Case {
        qint32 Row;
        bool Checked, UnChecked;
        qint32 Kind;
    };
    for (const Case& C : {Case{0, true, false, 107}, Case{1, false, true, 107}, Case{2, false, false, 100}}) {
        SCOPED_TRACE(C.Row);
        Report.SetRecNo(C.Row + 1); // record n is line n - 1
        EXPECT_EQ(Box->GetChecked(), C.Checked);
        EXPECT_EQ(Box->GetUnChecked(), C.UnChecked);
        // The formatter writes the kind, then the object its record.
        Stream->buffer().clear();
        Stream->seek(0);
        WriteStreamInt32(*Stream, 107);
        Box->SetObjectState(osWriting);
        QRect Out(0, 0, 20, 20);
        bool Visible = true;
        Box->Draw(nullptr, Out, Visible);
        Box->SetObjectState(osInactive);
        const QByteArray Record = Stream->data();
        EXPECT_EQ(qFromLittleEndian<qint32>(Record.constData()), C.Kind);
        Stream->seek(4);
        QRect R;
        bool V = false;
        if (C.Kind == 107) {
            auto Copy = ReadAs<TKMCheckbox>(R, V);
            EXPECT_EQ(Copy->GetChecked(), C.Checked);
        } else {
            ReadAs<TKMPrintable>(R, V);
        }
        EXPECT_TRUE(V);
        EXPECT_EQ(R, QRect(0, 0, 20, 20));
        EXPECT_EQ(Stream->pos(), Record.size());
    }

    // Without a source the conditions are evaluated; a field the source lacks is neither.
    Box->SetSource(QString());
    Box->SetConditionTrue(QStringLiteral("2 > 1"));
    Box->SetConditionFalse(QString());
    EXPECT_TRUE(Box->GetChecked());
    EXPECT_FALSE(Box->GetUnChecked());
    Box->SetSource(QStringLiteral("NoSuchField"));
    EXPECT_FALSE(Box->GetChecked());
    // Without the page stream (design) the box is empty.
    Report.SetStream(nullptr);
    Box->SetSource(QString());
    EXPECT_FALSE(Box->GetChecked());
}

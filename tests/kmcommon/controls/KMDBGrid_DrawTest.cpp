// What the data grid draws: pictures found in large objects (PNG, JPEG, BMP, GIF) scaled into
// their cells, the standard pictures of other contents and of memos and Booleans, the corner
// button, sort markers, memo text wrapped in zoomed rows, the logo of an empty grid, and a
// single picture cell copied to the clipboard. Damaged and oversized pictures are refused.
#include "KMDBGrid.h"
#include "kmIconUtils.h"

#include "kmDBTestHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>
#include <zlib.h>

using kmdbtest::Backend;

namespace {

QByteArray Encode(const QImage& Img, const char* Format)
{
    if (qstrcmp(Format, "gif") == 0) {
        // Qt reads GIF but does not write it: the program's own writer does.
        QTemporaryDir Dir;
        const QString File = Dir.filePath(QStringLiteral("p.gif"));
        SaveGraphicFile(Img, File, gfkGif);
        QFile F(File);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return F.readAll();
    }
    QByteArray Bytes;
    QBuffer B(&Bytes);
    B.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Img.save(&B, Format)) << Format;
    return Bytes;
}

QImage Solid(int W, int H, QColor C)
{
    QImage Img(W, H, QImage::Format_RGB32);
    Img.fill(C);
    return Img;
}

bool Near(QColor A, QColor B, int Tolerance = 24)
{
    return std::abs(A.red() - B.red()) <= Tolerance && std::abs(A.green() - B.green()) <= Tolerance &&
           std::abs(A.blue() - B.blue()) <= Tolerance;
}

// Where the opaque (not magenta) pixels of Pic appear inside Area of Shot; nullopt when nowhere.
std::optional<QPoint> FindPicture(const QImage& Shot, const QRect& Area, const QImage& Pic)
{
    const QImage S = Shot.convertToFormat(QImage::Format_RGB32);
    const QImage P = Pic.convertToFormat(QImage::Format_RGB32);
    const QRgb Magenta = qRgb(0xFF, 0x00, 0xFF);
    for (int Y = Area.top(); Y + P.height() <= Area.bottom() + 1; ++Y)
        for (int X = Area.left(); X + P.width() <= Area.right() + 1; ++X) {
            bool Match = true;
            for (int J = 0; J < P.height() && Match; ++J)
                for (int I = 0; I < P.width() && Match; ++I) {
                    const QRgb C = P.pixel(I, J);
                    if (C != Magenta && C != S.pixel(X + I, Y + J))
                        Match = false;
                }
            if (Match)
                return QPoint(X, Y);
        }
    return std::nullopt;
}

// The number of distinct pixel colours in a rectangle.
int Colours(const QImage& Shot, const QRect& R)
{
    QSet<QRgb> Seen;
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X)
            Seen.insert(Shot.pixel(X, Y) & 0xFFFFFF);
    return int(Seen.size());
}

// A PNG file whose header claims Width x Height pixels (and holds no pixels).
QByteArray PngHeaderOnly(quint32 Width, quint32 Height)
{
    QByteArray Ihdr("IHDR");
    char Dim[8];
    qToBigEndian(Width, Dim);
    qToBigEndian(Height, Dim + 4);
    Ihdr.append(Dim, 8);
    Ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray Png("\x89PNG\r\n\x1a\n", 8);
    char Len[4];
    qToBigEndian(quint32(13), Len);
    Png.append(Len, 4);
    Png.append(Ihdr);
    char Crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(Ihdr.constData()), uInt(Ihdr.size()))), Crc);
    Png.append(Crc, 4);
    return Png;
}

} // namespace

TEST(KMDBGridDraw, PicturesScaleDownWithTheirProportionsAndNeverGrow)
{
    struct TCase {
        QSize Cell, Picture, Drawn;
    };
    const TCase Cases[] = {
        {{40, 20}, {100, 50}, {36, 18}}, // wide: limited by the height
        {{40, 20}, {10, 10}, {10, 10}},  // fits: natural size
        {{40, 20}, {50, 100}, {9, 18}},  // tall
        {{20, 40}, {100, 50}, {18, 9}},  // limited by the width
        {{12, 4}, {100, 10}, {10, 1}},
        {{2, 2}, {100, 100}, {0, 0}},    // a cell too thin draws nothing
        {{40, 20}, {0, 0}, {0, 0}},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(FieldGraphicSize(QRect(QPoint(0, 0), C.Cell), C.Picture), C.Drawn)
            << C.Cell.width() << "x" << C.Cell.height() << " " << C.Picture.width() << "x" << C.Picture.height();

    // Drawn: left-aligned one pixel in, centred vertically; nothing outside the scaled target.
    QImage Canvas = Solid(80, 60, Qt::white);
    {
        QPainter P(&Canvas);
        DrawFieldGraphic(P, QRect(10, 10, 40, 20), Solid(100, 50, Qt::red), nullptr, nullptr, false);
    }
    EXPECT_EQ(Canvas.pixelColor(11, 11), QColor(Qt::red));
    EXPECT_EQ(Canvas.pixelColor(46, 28), QColor(Qt::red));
    EXPECT_EQ(Canvas.pixelColor(10, 20), QColor(Qt::white));
    EXPECT_EQ(Canvas.pixelColor(47, 20), QColor(Qt::white));
    EXPECT_EQ(Canvas.pixelColor(20, 10), QColor(Qt::white));
    EXPECT_EQ(Canvas.pixelColor(20, 29), QColor(Qt::white));

    // A standard picture is centred, keeps its pixels and shows the brush where it is magenta.
    TKMDBGrid Grid;
    const QImage* Box = Grid.GetGridBitmap(TKMDBGrid::gbFalse);
    ASSERT_TRUE(Box);
    QImage Std = Solid(80, 60, Qt::white);
    {
        QPainter P(&Std);
        P.setBrush(QColor(Qt::yellow));
        QImage Framed = Solid(15, 15, QColor(0xFF, 0x00, 0xFF));
        QPainter(&Framed).drawImage(1, 1, *Box);
        DrawFieldGraphic(P, QRect(0, 0, 41, 21), Framed, nullptr, nullptr, true);
    }
    const auto At = FindPicture(Std, QRect(0, 0, 41, 21), *Box);
    ASSERT_TRUE(At.has_value());
    EXPECT_EQ(*At, QPoint(20 - 7 + 1, 10 - 7 + 1));
    EXPECT_EQ(Std.pixelColor(20 - 7, 10 - 7), QColor(Qt::yellow)) << "magenta shows the brush";

    EXPECT_EQ(Grid.GetGridBitmap(-1), nullptr);
    EXPECT_EQ(Grid.GetGridBitmap(TKMDBGrid::gbCount), nullptr);
    for (int Slot = 0; Slot < TKMDBGrid::gbCount; ++Slot)
        EXPECT_FALSE(Grid.GetGridBitmap(Slot)->isNull()) << Slot;
    EXPECT_EQ(Grid.GetGridBitmap(TKMDBGrid::gbBlob), Grid.GetGridBitmap(TKMDBGrid::gbBlob)) << "made once";

    // Icons: their own largest size.
    EXPECT_EQ(GetIconSize(QIcon()), QPoint(0, 0));
    QIcon Icon;
    Icon.addPixmap(QPixmap::fromImage(Solid(16, 16, Qt::blue)));
    Icon.addPixmap(QPixmap::fromImage(Solid(48, 40, Qt::blue)));
    EXPECT_EQ(GetIconSize(Icon), QPoint(48, 40));
}

TEST(KMDBGridDraw, CellTextIsPlacedByItsAlignment)
{
    // The columns of a canvas that hold ink.
    const auto Ink = [](const QImage& Img) {
        int First = -1, Last = -1;
        for (int X = 0; X < Img.width(); ++X)
            for (int Y = 0; Y < Img.height(); ++Y)
                if (qGray(Img.pixel(X, Y)) < 128) {
                    if (First < 0)
                        First = X;
                    Last = X;
                    break;
                }
        return std::pair{First, Last};
    };
    const auto Draw = [](const QString& Text, TAlignment A, int Layout, bool Wrap) {
        QImage Img = Solid(200, 60, Qt::white);
        QPainter P(&Img);
        QFont F(QStringLiteral("DejaVu Sans"));
        F.setPixelSize(12);
        P.setFont(F);
        P.setPen(Qt::black);
        DrawCellTextLayout(P, QRect(20, 10, 100, 40), Text, A, Layout, Wrap);
        return Img;
    };
    // Right-aligned text ends 3 pixels before the right edge (x 119 is the cell's last column).
    auto [L1, R1] = Ink(Draw(QStringLiteral("IIII"), taRightJustify, 0, false));
    EXPECT_GE(R1, 120 - 3 - 3);
    EXPECT_LE(R1, 120 - 3);
    // Left text starts 2 pixels in; text wider than its cell starts there whatever its alignment,
    // and nothing is drawn outside the cell.
    const QString Wide = QStringLiteral("IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII");
    for (TAlignment A : {taLeftJustify, taRightJustify, taCenter}) {
        auto [L, R] = Ink(Draw(Wide, A, 0, false));
        EXPECT_GE(L, 22) << int(A);
        EXPECT_LE(L, 24) << int(A);
        EXPECT_LE(R, 119) << int(A);
    }
    // Centred text sits around the middle.
    auto [L2, R2] = Ink(Draw(QStringLiteral("IIII"), taCenter, 0, false));
    EXPECT_NEAR((L2 + R2) / 2, 70, 3);
    // Word wrap breaks a long text into lines inside the cell; without it one line is cut.
    const QString Words = QStringLiteral("one two three four five six seven eight");
    const auto Rows = [](const QImage& Img) {
        int N = 0;
        for (int Y = 0; Y < Img.height(); ++Y)
            for (int X = 0; X < Img.width(); ++X)
                if (qGray(Img.pixel(X, Y)) < 128) {
                    ++N;
                    break;
                }
        return N;
    };
    EXPECT_GT(Rows(Draw(Words, taLeftJustify, 0, true)), Rows(Draw(Words, taLeftJustify, 0, false)) + 8);
}

TEST(KMDBGridDraw, PicturesDecodedFromBytesAreBoundedAndDamagedOnesRefused)
{
    const QImage Img = Solid(20, 10, QColor(0, 128, 255));
    struct TFormat {
        const char* Name;
        TGraphicFileKind Kind;
    };
    for (const TFormat& F : {TFormat{"png", gfkPng}, TFormat{"jpeg", gfkJpeg}, TFormat{"bmp", gfkBitmap},
                             TFormat{"gif", gfkGif}}) {
        const QByteArray Bytes = Encode(Img, F.Name);
        QBuffer B(const_cast<QByteArray*>(&Bytes));
        B.open(QIODevice::ReadOnly);
        qint32 Offset = -1;
        EXPECT_EQ(GetGraphicClassOfStream(B, Offset), F.Kind) << F.Name;
        const QImage Got = DecodeFieldPicture(Bytes, F.Kind, 0);
        EXPECT_EQ(Got.size(), QSize(20, 10)) << F.Name;
        // Behind the picture header of database fields.
        const QByteArray Framed = QByteArray("\x01\x00\x00\x01\x00\x00\x00\x00", 8) + Bytes;
        EXPECT_EQ(DecodeFieldPicture(Framed, F.Kind, 8).size(), QSize(20, 10)) << F.Name;
        // Cut anywhere: never more than the picture, never a crash.
        for (int Cut : {1, 8, 16, int(Bytes.size() / 2), int(Bytes.size() - 1)})
            EXPECT_LE(DecodeFieldPicture(Bytes.left(Cut), F.Kind, 0).width(), 20) << F.Name << " cut at " << Cut;
    }
    // Headers that claim more pixels than a cell picture may take are refused before decoding.
    EXPECT_TRUE(DecodeFieldPicture(PngHeaderOnly(60000, 60000), gfkPng, 0).isNull());
    const QByteArray Gif = QByteArray("GIF89a") + QByteArray::fromHex("ffffffff000000") +
                           QByteArray::fromHex("2c00000000ffffffff0002024401003b");
    EXPECT_TRUE(DecodeFieldPicture(Gif, gfkGif, 0).isNull());
    // Metafiles are not drawn; offsets outside the data give nothing.
    EXPECT_TRUE(DecodeFieldPicture(Encode(Img, "png"), gfkMetafile, 0).isNull());
    EXPECT_TRUE(DecodeFieldPicture(Encode(Img, "png"), gfkPng, 100000).isNull());
}

namespace {

class GridDrawing : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        Target = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(Target->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured (" +
                                             Target->envName().toStdString() + ")");
        Conn = Target->connect();
        Conn->Open();
    }
    void TearDown() override
    {
        Grid.reset();
        Source.reset();
        Queries.clear();
        Conn.reset();
        for (const QString& T : Tables)
            Target->exec(QStringLiteral("DROP TABLE %1").arg(T));
    }
    bool Pg() const { return GetParam() == Backend::PostgreSQL; }
    QString Blob(const QByteArray& Bytes) const
    {
        const QString Hex = QString::fromLatin1(Bytes.toHex());
        return Pg() ? QStringLiteral("decode('%1', 'hex')").arg(Hex) : QStringLiteral("X'%1'").arg(Hex);
    }
    QString Create(const QString& Columns, const QStringList& Rows)
    {
        const QString T = kmtest::UniqueName(QStringLiteral("km_gdraw")).toLower();
        Target->dropStale(T);
        Target->exec(QStringList{QStringLiteral("CREATE TABLE %1 (%2)").arg(T, Columns)});
        Tables << T;
        QStringList Fill;
        for (const QString& R : Rows)
            Fill << QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(T, R);
        if (!Fill.isEmpty())
            Target->exec(Fill);
        return T;
    }
    TKMQuery& Open(const QString& SQL)
    {
        Queries.push_back(std::make_unique<TKMQuery>());
        TKMQuery& Q = *Queries.back();
        Q.SetConnection(Conn.get());
        Q.SetSQL(SQL);
        Q.Open();
        return Q;
    }
    TKMDBGrid& Show(TDataSet& DS, int W = 500, int H = 300)
    {
        Source = std::make_unique<TDataSource>();
        Source->SetDataSet(&DS);
        Grid = std::make_unique<TKMDBGrid>();
        Grid->resize(W, H);
        Grid->SetDataSource(Source.get());
        Grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Grid.get()));
        return *Grid;
    }
    QImage Shot()
    {
        Grid->viewport()->repaint();
        return Grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRect Cell(int DataCol, int DataRow) { return Grid->GetCellRect(DataCol + 1, DataRow + 1); }

    std::unique_ptr<kmdbtest::Target> Target;
    std::unique_ptr<TKMConnection> Conn;
    std::vector<std::unique_ptr<TKMQuery>> Queries;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<TKMDBGrid> Grid;
    QStringList Tables;
};

} // namespace

TEST_P(GridDrawing, LargeObjectsShowTheirPicturesOrTheStandardPictureOfTheirContent)
{
    const QByteArray Png = Encode(Solid(100, 50, Qt::red), "png");
    QByteArray Damaged = Png.left(40);
    Damaged += QByteArray(60, '\x5a');
    QByteArray Random(300, '\0');
    QRandomGenerator Gen(7);
    for (char& C : Random)
        C = char(Gen.bounded(256));
    Random[0] = 'x';
    const QStringList Rows = {
        QStringLiteral("1, %1").arg(Blob(Png)),
        QStringLiteral("2, %1").arg(Blob(Encode(Solid(30, 30, Qt::blue), "jpeg"))),
        QStringLiteral("3, %1").arg(Blob(Encode(Solid(30, 30, QColor(0, 160, 0)), "bmp"))),
        QStringLiteral("4, %1").arg(Blob(Encode(Solid(30, 30, Qt::yellow), "gif"))),
        QStringLiteral("5, %1").arg(Blob(Damaged)),
        QStringLiteral("6, %1").arg(Blob(QByteArray("{\\rtf1\\ansi some formatted text}"))),
        QStringLiteral("7, %1").arg(Blob(Random)),
        QStringLiteral("8, %1").arg(Blob(PngHeaderOnly(50000, 50000))),
        QStringLiteral("9, NULL"),
    };
    const QString T = Create(Pg() ? QStringLiteral("id INTEGER, pic BYTEA") : QStringLiteral("id INTEGER, pic BLOB"), Rows);
    TKMQuery& Q = Open(QStringLiteral("SELECT id, pic FROM %1 ORDER BY id").arg(T));
    TKMDBGrid& G = Show(Q, 500, 400);
    G.Columns()[1]->SetWidth(80);
    const QImage S = Shot();
    const QImage* Blob = G.GetGridBitmap(TKMDBGrid::gbBlob);
    const QImage* Rtf = G.GetGridBitmap(TKMDBGrid::gbRtf);

    // Pictures, scaled to the row height and drawn from the left.
    const QRect Red = Cell(1, 0);
    const int H = Red.height() - 2;
    const int W = 100 * H / 50;
    EXPECT_EQ(S.pixelColor(Red.left() + 1, Red.center().y()), QColor(Qt::red));
    EXPECT_EQ(S.pixelColor(Red.left() + W, Red.center().y()), QColor(Qt::red));
    EXPECT_NE(S.pixelColor(Red.left() + W + 2, Red.center().y()), QColor(Qt::red)) << "scaled down, not stretched";
    const struct {
        int Row;
        QColor Colour;
    } Colours3[] = {{1, Qt::blue}, {2, QColor(0, 160, 0)}, {3, Qt::yellow}};
    for (const auto& C : Colours3) {
        const QRect R = Cell(1, C.Row);
        EXPECT_TRUE(Near(S.pixelColor(R.left() + 3, R.center().y()), C.Colour)) << "row " << C.Row;
    }
    // Damaged, random and oversized pictures show the large-object picture; RTF its own.
    for (int Row : {4, 6, 7}) {
        EXPECT_TRUE(FindPicture(S, Cell(1, Row), *Blob).has_value()) << "row " << Row;
        EXPECT_FALSE(FindPicture(S, Cell(1, Row), *Rtf).has_value()) << "row " << Row;
    }
    EXPECT_TRUE(FindPicture(S, Cell(1, 5), *Rtf).has_value());
    // NULL: an empty cell.
    EXPECT_EQ(Colours(S, Cell(1, 8)), 1);

    // Without detection (or without pictures) every large object shows the standard picture.
    G.SetAutoDetectBlobs(false);
    const QImage S2 = Shot();
    EXPECT_TRUE(FindPicture(S2, Cell(1, 0), *Blob).has_value());
    EXPECT_TRUE(FindPicture(S2, Cell(1, 5), *Blob).has_value());
    G.SetAutoDetectBlobs(true);
    G.SetDrawGraphic(false);
    EXPECT_TRUE(FindPicture(Shot(), Cell(1, 0), *Blob).has_value());
    G.SetDrawGraphic(true);

    // A picture cell copies its picture; a damaged one the standard picture.
    QApplication::clipboard()->clear();
    G.CopyRectToClipboard(2, 1, 2, 1, false, false);
    const QImage Copied = QApplication::clipboard()->image();
    EXPECT_EQ(Copied.size(), QSize(100, 50));
    EXPECT_EQ(Copied.pixelColor(50, 25), QColor(Qt::red));
    G.CopyRectToClipboard(2, 5, 2, 5, false, false);
    EXPECT_EQ(QApplication::clipboard()->image().size(), Blob->size());
    // Two cells copy text.
    G.CopyRectToClipboard(1, 1, 1, 2, false, false);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\r\n2\r\n"));
}

TEST_P(GridDrawing, BooleansMemosAndZoomedText)
{
    const QString Long = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda");
    const QString T = Create(QStringLiteral("id INTEGER, flag BOOLEAN, note TEXT"),
                             {QStringLiteral("1, %1, '%2'").arg(Pg() ? "true" : "1", Long),
                              QStringLiteral("2, %1, 'short'").arg(Pg() ? "false" : "0"),
                              QStringLiteral("3, NULL, NULL")});
    TKMQuery& Q = Open(QStringLiteral("SELECT id, flag, note FROM %1 ORDER BY id").arg(T));
    ASSERT_EQ(Q.FieldByName(QStringLiteral("flag")).DataType(), ftBoolean);
    TKMDBGrid& G = Show(Q, 500, 400);
    G.Columns()[2]->SetWidth(90);
    QImage S = Shot();
    const QImage* True = G.GetGridBitmap(TKMDBGrid::gbTrue);
    const QImage* False = G.GetGridBitmap(TKMDBGrid::gbFalse);
    const QImage* Memo = G.GetGridBitmap(TKMDBGrid::gbMemo);

    // Check boxes, centred; none for NULL.
    const auto TrueAt = FindPicture(S, Cell(1, 0), *True);
    ASSERT_TRUE(TrueAt.has_value());
    const QRect C0 = Cell(1, 0);
    EXPECT_NEAR(TrueAt->x() + True->width() / 2, C0.left() + C0.width() / 2, 1);
    EXPECT_FALSE(FindPicture(S, Cell(1, 1), *True).has_value());
    EXPECT_TRUE(FindPicture(S, Cell(1, 1), *False).has_value());
    EXPECT_EQ(Colours(S, Cell(1, 2)), 1) << "a NULL Boolean shows nothing";
    G.SetDrawBool(false);
    EXPECT_FALSE(FindPicture(Shot(), Cell(1, 0), *True).has_value());
    G.SetDrawBool(true);

    // Memos: a sign, their text with ShowMemo, nothing for NULL.
    EXPECT_TRUE(FindPicture(S, Cell(2, 0), *Memo).has_value());
    EXPECT_EQ(Colours(S, Cell(2, 2)), 1);
    G.SetShowMemo(true);
    S = Shot();
    EXPECT_FALSE(FindPicture(S, Cell(2, 0), *Memo).has_value());
    const QRect M = Cell(2, 0);
    const int LineH = QFontMetrics(G.Columns()[2]->Font()).height();
    EXPECT_GT(Colours(S, M), 1) << "memo text shown";

    // Zoomed rows wrap the memo over several lines from the top; unzoomed it stays one line.
    const auto InkBelow = [&](const QImage& Img, const QRect& R, int Y0) {
        return Colours(Img, QRect(R.left(), R.top() + Y0, R.width(), R.height() - Y0)) > 1;
    };
    G.Zoom(true);
    G.Zoom(true);
    ASSERT_EQ(G.RowHeightsMultiplier(), 2);
    S = Shot();
    const QRect Z = Cell(2, 0);
    ASSERT_GT(Z.height(), 2 * LineH + 2);
    EXPECT_TRUE(InkBelow(S, Z, LineH + 3)) << "wrapped onto a second line";
    const QRect Zs = Cell(2, 1);
    EXPECT_FALSE(InkBelow(S, Zs, LineH + 3)) << "a short memo keeps one line";
    G.Zoom(false);
    G.Zoom(false);
    G.SetShowMemo(false);
    // Zoomed rows show memo text even without ShowMemo.
    G.Zoom(true);
    EXPECT_FALSE(FindPicture(Shot(), Cell(2, 0), *Memo).has_value());
}

TEST_P(GridDrawing, CornerButtonSortMarkersAndTheEmptyGridLogo)
{
    const QString T = Create(QStringLiteral("id INTEGER, name VARCHAR(20)"),
                             {QStringLiteral("2, 'b'"), QStringLiteral("1, 'a'"), QStringLiteral("3, 'c'")});
    TKMQuery& Q = Open(QStringLiteral("SELECT id, name FROM %1").arg(T));
    TKMDBGrid& G = Show(Q);
    const QImage* Single = G.GetGridBitmap(TKMDBGrid::gbCornerSingle);
    const QImage* Multi = G.GetGridBitmap(TKMDBGrid::gbCornerMulti);
    const QRect Corner = G.GetCellRect(0, 0);
    EXPECT_FALSE(FindPicture(Shot(), Corner, *Single).has_value());
    G.SetEnableCornerButton(true);
    G.SetCornerButtonStyle(TCornerButtonStyle::cbsSingleRecordView);
    EXPECT_TRUE(FindPicture(Shot(), Corner, *Single).has_value());
    G.Sort(1, false);
    G.SetCornerButtonStyle(TCornerButtonStyle::cbsMultiRecordView);
    EXPECT_TRUE(FindPicture(Shot(), Corner, *Multi).has_value());
    G.SetCornerButtonStyle(TCornerButtonStyle::cbsNone);
    EXPECT_FALSE(FindPicture(Shot(), Corner, *Multi).has_value());
    G.SetCornerButtonStyle(TCornerButtonStyle::cbsSingleRecordView);
    G.setEnabled(false);
    EXPECT_FALSE(FindPicture(Shot(), Corner, *Single).has_value()) << "a disabled grid has a plain corner";
    G.setEnabled(true);

    // Sort markers: up when ascending, down when descending, 12 pixels left of the title's end.
    const QColor Marker = ToQColor(G.SortMarkerColor());
    const auto MarkerRows = [&](const QImage& S, const QRect& R) {
        std::vector<int> Widths;
        for (int Y = R.top(); Y <= R.bottom(); ++Y) {
            int N = 0;
            for (int X = R.right() - 14; X <= R.right(); ++X)
                N += S.pixelColor(X, Y) == Marker;
            if (N)
                Widths.push_back(N);
        }
        return Widths;
    };
    const QRect Title = G.GetCellRect(1, 0);
    EXPECT_TRUE(MarkerRows(Shot(), Title).empty());
    G.Sort(0, false);
    ASSERT_EQ(G.SortedFieldIndexes(), QStringLiteral("1"));
    std::vector<int> Up = MarkerRows(Shot(), G.GetCellRect(1, 0));
    ASSERT_GE(Up.size(), 3u);
    EXPECT_LT(Up.front(), Up.back()) << "ascending points up";
    EXPECT_TRUE(MarkerRows(Shot(), G.GetCellRect(2, 0)).empty());
    G.Sort(0, false);
    ASSERT_EQ(G.SortedFieldIndexes(), QStringLiteral("1 desc"));
    std::vector<int> Down = MarkerRows(Shot(), G.GetCellRect(1, 0));
    ASSERT_GE(Down.size(), 3u);
    EXPECT_GT(Down.front(), Down.back()) << "descending points down";
    G.SetAutoSort(false);
    EXPECT_TRUE(MarkerRows(Shot(), G.GetCellRect(1, 0)).empty());

    // Closed: the logo text in grey in the middle, or nothing without the logo.
    Q.Close();
    G.SetLogoText(QStringLiteral("No data"));
    QImage S = Shot();
    const QRect Middle(S.width() / 2 - 40, S.height() / 2 - 10, 80, 20);
    EXPECT_GT(Colours(S, Middle), 1);
    EXPECT_EQ(Colours(S, QRect(0, 0, S.width(), 20)), 1) << "nothing but the logo";
    G.SetShowLogo(false);
    EXPECT_EQ(Colours(Shot(), S.rect()), 1);
    G.SetShowLogo(true);
    G.SetLogoText(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Kestrimund"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kestrimund"));
    S = Shot();
    EXPECT_GT(Colours(S, QRect(20, 10, 150, 40)), 1) << "the program's title";
}

INSTANTIATE_TEST_SUITE_P(Backends, GridDrawing, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kmdbtest::ParamName);

TEST_P(GridDrawing, CellParametersAndSelectionsColourTheCells)
{
    const QString T = Create(QStringLiteral("id INTEGER, name VARCHAR(20)"),
                             {QStringLiteral("1, 'aaaa'"), QStringLiteral("2, 'bbbb'"), QStringLiteral("3, 'cccc'")});
    TKMQuery& Q = Open(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(T));
    TKMDBGrid& G = Show(Q);
    int TitleOrIndicatorCalls = 0;
    G.OnGetCellParams = [&](QObject*, TColumn* Column, TDBGridCellParams& P) {
        if (P.Row() == 0 || P.Col() == 0)
            ++TitleOrIndicatorCalls;
        if (Column && Column->FieldName() == QLatin1String("id") && P.Row() == 1) {
            P.SpecialHighlight = true;
            P.SetBackColor(0x00FFFF);
        }
    };
    // A pixel that no text reaches.
    const auto Blank = [](const QRect& R) { return QPoint(R.left() + 1, R.bottom() - 1); };
    // A rectangle of selected cells is light blue, except where the grid highlights anyway.
    G.setFocus();
    G.ClearCellSelection();
    G.ExtendCellSelection(G.Col(), G.Row());
    G.ExtendCellSelection(2, 3);
    QImage S = Shot();
    EXPECT_EQ(S.pixelColor(Blank(Cell(1, 2))), QColor(0xC0, 0xDC, 0xFF));
    EXPECT_EQ(S.pixelColor(Blank(Cell(0, 2))), QColor(0xC0, 0xDC, 0xFF));
    EXPECT_EQ(TitleOrIndicatorCalls, 0) << "titles and the indicator fire no cell event";
    G.ClearCellSelection();

    // With whole rows selected the current row is highlighted; a cell the handler marks for the
    // special highlight shows the handler's colour instead.
    G.SetOptions(G.Options() | dgRowSelect);
    S = Shot();
    EXPECT_EQ(S.pixelColor(Blank(Cell(0, 0))), QColor(Qt::yellow));
    EXPECT_EQ(S.pixelColor(Blank(Cell(1, 0))), ToQColor(clHighlight));
    EXPECT_EQ(S.pixelColor(Blank(Cell(1, 1))), ToQColor(G.Columns()[1]->Color()));
    G.SetOptions(G.Options() & ~dgRowSelect);

    // A disabled grid writes its text grey.
    G.OnGetCellParams = nullptr;
    G.setEnabled(false);
    S = Shot();
    bool Grey = false, Black = false;
    const QRect Text = Cell(1, 1);
    for (int Y = Text.top(); Y <= Text.bottom(); ++Y)
        for (int X = Text.left(); X <= Text.right(); ++X) {
            Grey |= S.pixelColor(X, Y) == ToQColor(clGrayText);
            Black |= S.pixelColor(X, Y) == QColor(Qt::black);
        }
    EXPECT_TRUE(Grey);
    EXPECT_FALSE(Black);
    G.setEnabled(true);

    // A 3D grid raises its fixed cells: a black line at the bottom of the title.
    G.SetFlat(false);
    S = Shot();
    const QRect Title = G.GetCellRect(2, 0);
    EXPECT_EQ(S.pixelColor(Title.center().x(), Title.bottom()), QColor(Qt::black));
    G.SetFlat(true);
    EXPECT_NE(Shot().pixelColor(Title.center().x(), Title.bottom()), QColor(Qt::black));
}

// Cell positions: the stored block byte by byte and read back from a page stream, damaged and
// cut blocks, filtering by class and page, reading order, the grid of columns and rows, and the
// positions' properties as list items.
#include "ReportTestSupport.h"
#include "kmReportCellPos.h"
#include "kmTypInfo.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>
#include <functional>
#include <limits>
#include <vector>

namespace {

struct TPos {
    qint32 Left, Top, Width, Height;
    quint16 Kind;
    qint32 Page;
    qint8 Band;
};

void Fill(TkmReportCellPositions& List, std::initializer_list<TPos> Positions)
{
    // ZOrder is the index in Positions, StreamPos 1000 more.
    qint32 Z = 0;
    for (const TPos& P : Positions) {
        List.Add(P.Left, P.Top, Z, P.Width, P.Height, P.Kind, P.Page, P.Band, quint32(1000 + Z));
        ++Z;
    }
}

// The ZOrders of the list in order, joined by blanks.
QString Order(const TkmReportCellPositions& List)
{
    QStringList Z;
    for (int K = 0; K < List.Count(); ++K)
        Z << QString::number(List.Items(K)->ZOrder());
    return Z.join(u' ');
}

// "Col/ColSpan Row/RowSpan" of one position.
QString Cell(const TkmReportCellPosition* P)
{
    return QStringLiteral("%1/%2 %3/%4").arg(P->Col()).arg(P->ColSpan()).arg(P->Row()).arg(P->RowSpan());
}

QString Ints(const TIntArray& A)
{
    QStringList S;
    for (qint32 V : A)
        S << QString::number(V);
    return S.join(u' ');
}

QByteArray Saved(const TkmReportCellPositions& List)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    List.SaveToStream(Buffer);
    return Buffer.data();
}

TEST(ReportCellPosTest, BlockBytesAndReadingBackFromAPageStream)
{
    TkmReportCellPositions List;
    EXPECT_EQ(List.HorzCellDiff(), 4);
    EXPECT_EQ(List.VertCellDiff(), 4);
    EXPECT_TRUE(List.SmartOverlap());
    EXPECT_TRUE(List.SeparatePages());
    List.SetReportEngineVersion(ReportEngineVersion);
    List.Add(1, 2, 3, 4, 5, 101, 6, 4, 0x01020304);
    List.Add(-1, 0x7FFFFFFF, -1, 0, 0, 0xFFFF, 1, -1, 0xFFFFFFFF);
    const QByteArray Expected = QByteArray::fromHex(
        "01000000" "02000000" "03000000" "04000000" "05000000" "6500" "06000000" "04" "04030201"
        "ffffffff" "ffffff7f" "ffffffff" "00000000" "00000000" "ffff" "01000000" "ff" "ffffffff"
        "3e000000");
    EXPECT_EQ(Saved(List).toHex(), Expected.toHex());

    // Engines before 4.0.1.9 store no band index.
    TkmReportCellPositions Old;
    Old.SetReportEngineVersion(QStringLiteral("4.0.1.8"));
    Old.Assign(&List);
    EXPECT_EQ(Old.RecordSize(), 30);
    EXPECT_EQ(Saved(Old).toHex(),
              QByteArray::fromHex("01000000" "02000000" "03000000" "04000000" "05000000" "6500" "06000000" "04030201"
                                  "ffffffff" "ffffff7f" "ffffffff" "00000000" "00000000" "ffff" "01000000" "ffffffff"
                                  "3c000000")
                  .toHex());

    // In a page stream the block follows the pages and precedes the page offset table; the
    // reader stands at the table.
    for (TkmReportCellPositions* Written : {&List, &Old}) {
        const QByteArray Pages("page data.", 10);
        QByteArray Stream = Pages + Saved(*Written);
        const qint64 TableAt = Stream.size();
        Stream += QByteArray::fromHex("0a000000" "04000000");
        QBuffer Buffer(&Stream);
        Buffer.open(QIODevice::ReadOnly);
        Buffer.seek(TableAt);
        TkmReportCellPositions Read;
        Read.SetReportEngineVersion(Written->ReportEngineVersion());
        Read.Add();
        Read.LoadFromStream(Buffer);
        ASSERT_EQ(Read.Count(), 2);
        EXPECT_EQ(Buffer.pos(), TableAt - 4);
        EXPECT_EQ(Saved(Read), Saved(*Written));
        EXPECT_EQ(Read.Items(1)->BandIndex(), -1);
        EXPECT_EQ(Read.Items(0)->BandIndex(), Written == &List ? 4 : -1);
        EXPECT_EQ(Read.Items(1)->StreamPos(), 0xFFFFFFFFu);
        EXPECT_EQ(Read.Items(1)->ObjectType(), 0xFFFF);
    }

    // 31 positions of the current engine make a block of 961 bytes.
    TkmReportCellPositions Many;
    Many.SetReportEngineVersion(ReportEngineVersion);
    for (int K = 0; K < 31; ++K)
        Many.Add(K, K, K, 1, 1, 101, 1, 4, 0);
    QByteArray Block = Saved(Many);
    EXPECT_EQ(Block.size(), 961 + 4);
    EXPECT_EQ(qFromLittleEndian<qint32>(Block.constData() + 961), 961);
    QBuffer Buffer(&Block);
    Buffer.open(QIODevice::ReadOnly);
    Buffer.seek(Block.size());
    TkmReportCellPositions Read;
    Read.SetReportEngineVersion(ReportEngineVersion);
    Read.LoadFromStream(Buffer);
    EXPECT_EQ(Read.Count(), 31);
    EXPECT_EQ(Read.Items(30)->Left(), 30);
}

// Reads a block that ends at the end of Bytes; the message of what it raises, or the count.
QString LoadResult(QByteArray Bytes, const QString& Version = ReportEngineVersion)
{
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    Buffer.seek(Bytes.size());
    TkmReportCellPositions Read;
    Read.SetReportEngineVersion(Version);
    const QString Raised = RaisedMessage([&] { Read.LoadFromStream(Buffer); });
    if (!Raised.isEmpty())
        return Raised;
    // Whatever was read lies inside the stream.
    EXPECT_LE(qint64(Read.Count()) * Read.RecordSize() + 4, Bytes.size());
    return QString::number(Read.Count());
}

TEST(ReportCellPosTest, DamagedBlocksRaiseOrStayInsideTheStream)
{
    const QString Invalid = QStringLiteral("KMR-00004: Invalid report structure.");
    auto Length = [](qint32 L) {
        QByteArray B(4, '\0');
        qToLittleEndian<qint32>(L, B.data());
        return B;
    };
    const QByteArray Record(31, '\x01');
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        QString Result;
    };
    const TCase Cases[] = {
        {"empty stream", QByteArray(), Invalid},
        {"shorter than the length field", QByteArray("\x05\x00\x00", 3), Invalid},
        {"negative length", Record + Length(-31), Invalid},
        {"most negative length", Record + Length(std::numeric_limits<qint32>::min()), Invalid},
        {"length beyond the start", Record + Length(32), Invalid},
        {"huge length", Record + Length(std::numeric_limits<qint32>::max()), Invalid},
        {"empty block", Length(0), QStringLiteral("0")},
        {"whole stream", Record + Record + Length(62), QStringLiteral("2")},
        {"length not a multiple", Record + Record + Length(45), QStringLiteral("1")},
        {"length shorter than a record", Record + Length(30), QStringLiteral("0")},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(LoadResult(C.Bytes), C.Result) << C.Name;

    // A stream that cannot seek back cannot hold a block that is read from its end.
    class TSequential : public QIODevice {
    public:
        bool isSequential() const override { return true; }
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char*, qint64) override { return -1; }
    } Pipe;
    Pipe.open(QIODevice::ReadOnly);
    TkmReportCellPositions Read;
    EXPECT_EQ(RaisedMessage([&] { Read.LoadFromStream(Pipe); }), Invalid);

    // Every cut and every damaged byte of a real block either loads records that lie inside
    // the stream or raises the message.
    TkmReportCellPositions Written;
    Written.SetReportEngineVersion(ReportEngineVersion);
    Fill(Written, {{10, 20, 30, 40, 101, 1, 4}, {50, 60, 70, 80, 4, 1, 4}, {1, 2, 3, 4, 201, 2, -1}});
    const QByteArray Good = QByteArray("header") + Saved(Written);
    for (qsizetype Cut = 0; Cut <= Good.size(); ++Cut) {
        const QString R = LoadResult(Good.left(Cut));
        bool Number = false;
        R.toInt(&Number);
        EXPECT_TRUE(R == Invalid || Number) << Cut << R.toStdString();
    }
    QRandomGenerator Random(20240601);
    for (int Round = 0; Round < 500; ++Round) {
        QByteArray Damaged = Good;
        const int Flips = 1 + Random.bounded(4);
        for (int F = 0; F < Flips; ++F)
            Damaged[Random.bounded(int(Damaged.size()))] = char(Random.bounded(256));
        const QString R = LoadResult(Damaged, Round % 2 ? ReportEngineVersion : QStringLiteral("3.0.3.0"));
        bool Number = false;
        R.toInt(&Number);
        EXPECT_TRUE(R == Invalid || Number) << Round << R.toStdString();
    }
}

TEST(ReportCellPosTest, FilterByClassAndPages)
{
    TkmReportCellPositions List;
    List.SetHorzCellDiff(12);
    List.SetVertCellDiff(8);
    List.SetSeparatePages(false);
    List.SetSmartOverlap(false);
    Fill(List, {{0, 0, 1, 1, 4, 1, 4},      // 0 band
                {0, 0, 1, 1, 101, 1, 4},    // 1 label in a band
                {0, 0, 1, 1, 201, 2, -1},   // 2 label on the report
                {0, 0, 1, 1, 104, 2, 4},    // 3 image
                {0, 0, 1, 1, 106, 3, 4},    // 4 shape
                {0, 0, 1, 1, 207, 3, -1},   // 5 check box on the report
                {0, 0, 1, 1, 100, 3, -1},   // 6 another object
                {0, 0, 1, 1, 12, 4, 12}});  // 7 band
    struct TCase {
        QStringList Classes;
        qint32 From, To;
        const char* Kept;
    };
    const TCase Cases[] = {
        {{"TkmLabel"}, -1, -1, "1 2"},
        {{"tkmlabel"}, -1, -1, "1 2"},
        {{"TkmBand"}, -1, -1, "0 7"},
        {{"TkmImage", "TKMSHAPE", "TkmCheckbox"}, -1, -1, "3 4 5"},
        {{""}, -1, -1, "6"},
        {{"TkmLabel", "TkmImage", "TkmShape", "TkmCheckbox", "TkmBand"}, 2, 3, "2 3 4 5"},
        // A single -1 bound is taken as it stands: no page lies at or below -1.
        {{"TkmLabel", "TkmBand"}, 2, -1, ""},
        {{"TkmLabel", "TkmBand"}, -1, 1, "0 1"},
        {{"TkmLabel", "TkmBand"}, 4, 4, "7"},
        {{}, -1, -1, ""},
    };
    for (const TCase& C : Cases) {
        TkmReportCellPositions Copy;
        Copy.Assign(&List);
        Copy.Filter(C.Classes, C.From, C.To);
        EXPECT_EQ(Order(Copy), QLatin1String(C.Kept)) << C.Classes.join(u',').toStdString() << C.From << C.To;
        EXPECT_EQ(Copy.HorzCellDiff(), 12);
        EXPECT_EQ(Copy.VertCellDiff(), 8);
        EXPECT_FALSE(Copy.SeparatePages());
    }
}

TEST(ReportCellPosTest, SortGivesReadingOrder)
{
    TkmReportCellPositions List;
    Fill(List, {{0, 0, 5, 5, 101, 2, 4},     // 0: page 2
                {0, 50, 5, 5, 101, 1, 4},    // 1: lower on page 1
                {30, 10, 5, 5, 101, 1, 4},   // 2: further right
                {0, 10, 5, 5, 101, 1, 4},    // 3: an object at (0, 10)
                {0, 10, 5, 5, 4, 1, 4},      // 4: a band at the same place goes before objects
                {0, 10, 5, 5, 101, 1, 4},    // 5: equal to 3, stays after it
                {0, 10, 5, 5, 2, 1, 2},      // 6: a band of a lower kind goes first
                {0, 10, 5, 5, 3, 1, 3}});    // 7: a band of a higher kind than 6 but lower than 4
    List.Items(3)->SetCol(7);
    List.Items(3)->SetRowSpan(2);
    List.Sort();
    EXPECT_EQ(Order(List), QStringLiteral("6 7 4 3 5 2 1 0"));
    // The copies keep every value, the band index among them.
    EXPECT_EQ(List.Items(3)->ZOrder(), 3);
    EXPECT_EQ(List.Items(3)->Col(), 7);
    EXPECT_EQ(List.Items(3)->RowSpan(), 2);
    EXPECT_EQ(List.Items(0)->BandIndex(), 2);
    EXPECT_EQ(List.Items(0)->StreamPos(), 1006u);

    // Running all pages together drops the page headers and footers, and the column headers
    // after the first page.
    TkmReportCellPositions Pages;
    Pages.SetSeparatePages(false);
    Fill(Pages, {{0, 0, 5, 5, 0, 1, 0},      // 0: page header band, page 1
                 {0, 1, 5, 5, 101, 1, 0},    // 1: its label
                 {0, 10, 5, 5, 2, 1, 2},     // 2: column header, page 1
                 {0, 11, 5, 5, 101, 1, 2},   // 3: its label
                 {0, 20, 5, 5, 4, 1, 4},     // 4: data
                 {0, 90, 5, 5, 101, 1, 8},   // 5: page footer label
                 {0, 0, 5, 5, 0, 2, 0},      // 6: page header, page 2
                 {0, 10, 5, 5, 2, 2, 2},     // 7: column header, page 2
                 {0, 11, 5, 5, 101, 2, 2},   // 8: its label
                 {0, 20, 5, 5, 101, 2, 4},   // 9: data label
                 {0, 30, 5, 5, 201, 2, -1}}); // 10: report-level label
    Pages.Sort();
    EXPECT_EQ(Order(Pages), QStringLiteral("2 3 4 9 10"));
    Pages.SetSeparatePages(true);
    Pages.Sort();
    EXPECT_EQ(Order(Pages), QStringLiteral("2 3 4 9 10"));
}

TEST(ReportCellPosTest, ColumnsWithAdjustedBoundsAndSuppressedEnds)
{
    // With AdjustCellBounds a left edge within HorzCellDiff of a column start joins it.
    TkmReportCellPositions List;
    Fill(List, {{100, 0, 50, 10, 101, 1, 4}, {102, 20, 50, 10, 101, 1, 4}, {105, 40, 50, 10, 101, 1, 4}});
    TIntArray Cols, Rows;
    List.CalculateColumnAndRowPositions(false, false, false, false, true, Cols, Rows);
    EXPECT_EQ(List.Items(1)->Left(), 100);
    EXPECT_EQ(List.Items(2)->Left(), 105);
    EXPECT_EQ(Ints(Cols), QStringLiteral("100 105 149 154"));
    EXPECT_EQ(Cell(List.Items(0)), QStringLiteral("0/2 0/1"));
    EXPECT_EQ(Cell(List.Items(2)), QStringLiteral("1/2 4/1"));
    // Without it every different edge makes its own column.
    TkmReportCellPositions Plain;
    Fill(Plain, {{100, 0, 50, 10, 101, 1, 4}, {102, 10, 50, 10, 101, 1, 4}});
    Plain.CalculateColumnAndRowPositions(false, false, false, false, false, Cols, Rows);
    EXPECT_EQ(Plain.Items(1)->Left(), 102);
    EXPECT_EQ(Ints(Cols), QStringLiteral("100 102 149 151"));

    // With SuppressBlankCols only left edges are columns; a span reaches the first left edge
    // after the object's right edge.
    TkmReportCellPositions Spans;
    Fill(Spans, {{0, 0, 100, 10, 101, 1, 4}, {100, 0, 50, 10, 101, 1, 4}, {0, 20, 150, 10, 101, 1, 4},
                 {0, 40, 120, 10, 101, 1, 4}, {-20, 60, 5, 10, 201, 1, -1}});
    Spans.CalculateColumnAndRowPositions(false, true, false, false, false, Cols, Rows);
    EXPECT_EQ(Ints(Cols), QStringLiteral("0 100"));
    EXPECT_EQ(Cell(Spans.Items(0)), QStringLiteral("0/1 0/1"));
    EXPECT_EQ(Cell(Spans.Items(1)), QStringLiteral("1/1 0/1"));
    EXPECT_EQ(Cell(Spans.Items(2)), QStringLiteral("0/2 2/1"));
    EXPECT_EQ(Cell(Spans.Items(3)), QStringLiteral("0/2 4/1"));
    // Left of every column: the column stays unset. Report-level objects make no rows but get
    // one; a bottom edge below the page's last boundary still spans the object's own row.
    EXPECT_EQ(Cell(Spans.Items(4)), QStringLiteral("-1/0 5/1"));
    EXPECT_EQ(Ints(Rows), QStringLiteral("0 9 20 29 40 49"));

    // An empty list gives no boundaries.
    TkmReportCellPositions Empty;
    Cols = {1};
    Rows = {2};
    Empty.CalculateColumnAndRowPositions(false, false, false, false, true, Cols, Rows);
    EXPECT_TRUE(Cols.isEmpty());
    EXPECT_TRUE(Rows.isEmpty());
}

TEST(ReportCellPosTest, RowsPerPage)
{
    TIntArray Cols, Rows;
    struct TCase {
        const char* Name;
        std::initializer_list<TPos> Positions;
        bool SuppressBlankRows, CollapseBlankRows;
        const char* RowBounds;
        const char* Cells;  // Row/RowSpan of each position
        const char* Tops;
    };
    const TCase Cases[] = {
        {"gaps beyond VertCellDiff end their rows",
         {{0, 0, 10, 20, 101, 1, 4}, {0, 50, 10, 20, 101, 1, 4}}, false, false, "0 19 50 69", "0/1 2/1", "0 50"},
        {"collapsing moves the later rows up onto the upper row's end",
         {{0, 0, 10, 20, 101, 1, 4}, {0, 50, 10, 20, 101, 1, 4}, {0, 80, 10, 20, 101, 1, 4}}, false, true,
         "0 19 38 57", "0/1 1/1 2/1", "0 19 38"},
        {"suppressed ends leave the starts",
         {{0, 0, 10, 20, 101, 1, 4}, {0, 50, 10, 20, 101, 1, 4}}, true, false, "0 50", "0/1 1/1", "0 50"},
        {"small gaps: inner ends are no boundaries",
         {{0, 0, 10, 20, 101, 1, 4}, {0, 21, 10, 20, 101, 1, 4}, {0, 42, 10, 20, 101, 1, 4}}, false, false,
         "0 21 42 61", "0/1 1/1 2/1", "0 21 42"},
        {"overlapping rows keep every end",
         {{0, 0, 10, 30, 101, 1, 4}, {0, 10, 10, 10, 101, 1, 4}}, false, true, "0 10 19 29", "0/3 1/1", "0 10"},
        {"a page of report-level objects only has no rows",
         {{0, 10, 10, 20, 101, 1, 4}, {0, 10, 10, 20, 201, 2, -1}, {0, 5, 10, 20, 101, 3, 4}}, false, false,
         "10 29 5 24", "0/1 -1/0 2/1", "10 10 5"},
    };
    for (const TCase& C : Cases) {
        TkmReportCellPositions List;
        Fill(List, C.Positions);
        List.CalculateColumnAndRowPositions(C.SuppressBlankRows, false, false, C.CollapseBlankRows, false, Cols, Rows);
        QStringList Cells, Tops;
        for (int K = 0; K < List.Count(); ++K) {
            Cells << QStringLiteral("%1/%2").arg(List.Items(K)->Row()).arg(List.Items(K)->RowSpan());
            Tops << QString::number(List.Items(K)->Top());
        }
        EXPECT_EQ(Ints(Rows), QLatin1String(C.RowBounds)) << C.Name;
        EXPECT_EQ(Cells.join(u' '), QLatin1String(C.Cells)) << C.Name;
        EXPECT_EQ(Tops.join(u' '), QLatin1String(C.Tops)) << C.Name;
    }

    // Filtered to pages 3 to 5, the rows are those of pages 3 to 5, each page's own.
    TkmReportCellPositions List;
    for (qint32 Page = 1; Page <= 6; ++Page)
        List.Add(0, 10 * Page, Page, 10, 20, 101, Page, 4, 0);
    List.Filter({QStringLiteral("TkmLabel")}, 3, 5);
    List.CalculateColumnAndRowPositions(false, false, false, false, false, Cols, Rows);
    EXPECT_EQ(Ints(Rows), QStringLiteral("30 49 40 59 50 69"));
    ASSERT_EQ(List.Count(), 3);
    EXPECT_EQ(Cell(List.Items(0)), QStringLiteral("0/1 0/1"));
    EXPECT_EQ(Cell(List.Items(1)), QStringLiteral("0/1 2/1"));
    EXPECT_EQ(Cell(List.Items(2)), QStringLiteral("0/1 4/1"));
}

TEST(ReportCellPosTest, ExtremeValuesStayWithinTheirLists)
{
    // Values of a damaged file: nothing overflows or reads outside the boundary lists.
    TkmReportCellPositions List;
    const qint32 Max = std::numeric_limits<qint32>::max();
    const qint32 Min = std::numeric_limits<qint32>::min();
    Fill(List, {{Max, Max, Max, Max, 101, Max, 4}, {Min, Min, Min, Min, 101, Min, 4}, {0, 0, -5, -5, 3, 1, 3},
                {Max, 0, 1, 1, 101, Max, 4}, {Min, Max, Max, Min, 0, 0, 0}});
    TIntArray Cols, Rows;
    for (const bool Adjust : {false, true})
        for (const bool Smart : {false, true}) {
            List.SetSmartOverlap(Smart);
            List.CalculateColumnAndRowPositions(Adjust, !Adjust, false, true, Adjust, Cols, Rows);
            for (int K = 0; K < List.Count(); ++K) {
                const TkmReportCellPosition* P = List.Items(K);
                EXPECT_LE(P->Col(), Cols.size());
                EXPECT_LE(P->Row(), Rows.size());
            }
        }
    List.Sort();
    EXPECT_EQ(List.Count(), 5);
}

} // namespace

// The spool that formatting collects its positions in stores the very bytes of a list with the
// same positions, with and without the band index, and an empty spool stores an empty block.
TEST(ReportCellPosTest, SpoolStoresTheSameBlockAsTheList)
{
    for (const QString& Version : {ReportEngineVersion, QStringLiteral("4.0.1.8")}) {
        SCOPED_TRACE(Version.toStdString());
        TkmReportCellPositions List;
        List.SetReportEngineVersion(Version);
        TkmCellPositionSpool Spool(Version);
        auto SpoolBytes = [&Spool] {
            QBuffer Buffer;
            Buffer.open(QIODevice::WriteOnly);
            Spool.SaveToStream(Buffer);
            return Buffer.data();
        };
        EXPECT_EQ(SpoolBytes(), Saved(List));
        // Enough positions to cross the copy's chunks, with values at the ends of their ranges.
        for (qint32 K = 0; K < 40000; ++K) {
            const qint32 Left = K % 3 == 0 ? std::numeric_limits<qint32>::min() + K : K * 7;
            const quint16 Kind = quint16(K % 2 ? 101 : 65535 - K % 5);
            const qint8 Band = qint8(K % 256 - 128);
            const quint32 Pos = std::numeric_limits<quint32>::max() - quint32(K);
            List.Add(Left, -K, K, K * 3, std::numeric_limits<qint32>::max() - K, Kind, K / 50, Band, Pos);
            Spool.Add(Left, -K, K, K * 3, std::numeric_limits<qint32>::max() - K, Kind, K / 50, Band, Pos);
            // A few positions, all still in memory, stored part way and added to afterwards.
            if (K == 99) {
                EXPECT_EQ(SpoolBytes(), Saved(List));
            }
        }
        EXPECT_EQ(Spool.Count(), List.Count());
        const QByteArray Expected = Saved(List);
        EXPECT_EQ(SpoolBytes(), Expected);
        // Storing again gives the same block.
        EXPECT_EQ(SpoolBytes(), Expected);
    }
}

// A position as a list item shows its values as properties: each reads back what its setter
// wrote, starts at its declared default, and Assign and a copy of the list carry every one.
TEST(ReportCellPosTest, ItemPropertiesAreThePositionValues)
{
    struct TCase {
        const char* Name;
        qint64 Value;
        std::function<qint64(const TkmReportCellPosition&)> Read;
    };
    const std::vector<TCase> Cases = {
        {"Left", -7, [](const TkmReportCellPosition& P) { return qint64(P.Left()); }},
        {"Top", 123456, [](const TkmReportCellPosition& P) { return qint64(P.Top()); }},
        {"ZOrder", 42, [](const TkmReportCellPosition& P) { return qint64(P.ZOrder()); }},
        {"Width", 300, [](const TkmReportCellPosition& P) { return qint64(P.Width()); }},
        {"Height", 20, [](const TkmReportCellPosition& P) { return qint64(P.Height()); }},
        {"ObjectType", 207, [](const TkmReportCellPosition& P) { return qint64(P.ObjectType()); }},
        {"PageNum", 9, [](const TkmReportCellPosition& P) { return qint64(P.PageNum()); }},
        {"BandIndex", 12, [](const TkmReportCellPosition& P) { return qint64(P.BandIndex()); }},
        {"StreamPos", 4000000000LL, [](const TkmReportCellPosition& P) { return qint64(P.StreamPos()); }},
        {"Col", 3, [](const TkmReportCellPosition& P) { return qint64(P.Col()); }},
        {"Row", 5, [](const TkmReportCellPosition& P) { return qint64(P.Row()); }},
        {"ColSpan", 2, [](const TkmReportCellPosition& P) { return qint64(P.ColSpan()); }},
        {"RowSpan", 4, [](const TkmReportCellPosition& P) { return qint64(P.RowSpan()); }},
    };
    TkmReportCellPositions List;
    TkmReportCellPosition* P = List.Add();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TKMPropInfo* Info = GetPropInfo(P, QString::fromLatin1(C.Name));
        ASSERT_NE(Info, nullptr);
        EXPECT_TRUE(IsDefaultPropValue(P, *Info));
        SetOrdProp(P, *Info, C.Value);
        EXPECT_EQ(C.Read(*P), C.Value);
        EXPECT_EQ(GetOrdProp(P, *Info), C.Value);
        EXPECT_FALSE(IsDefaultPropValue(P, *Info));
    }
    TkmReportCellPosition Copy;
    Copy.Assign(P);
    TkmReportCellPositions Copied;
    Copied.Assign(&List);
    ASSERT_EQ(Copied.Count(), 1);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(C.Read(Copy), C.Value);
        EXPECT_EQ(C.Read(*Copied.Items(0)), C.Value);
    }
}

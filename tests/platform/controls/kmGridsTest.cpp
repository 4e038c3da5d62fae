// The base string grid: cells and objects travel with moves and size changes (also in a long
// random run against a plain model of the cells), counts past
// 16 bits, keyboard navigation, the in-place editor, and painting that asks only for the cells
// on screen.
#include "kmGrids.h"

#include "kmTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <random>
#include <set>

namespace {

// A shown, focused grid of 4 columns and 20 rows with one fixed row and column.
struct TShownGrid {
    TShownGrid()
    {
        Grid.resize(300, 200);
        Grid.SetColCount(4);
        Grid.SetRowCount(20);
        for (qint32 R = 0; R < 20; ++R)
            for (qint32 C = 0; C < 4; ++C)
                Grid.SetCells(C, R, QStringLiteral("%1,%2").arg(C).arg(R));
        Grid.show();
        Grid.activateWindow();
        Grid.setFocus();
        QApplication::processEvents();
    }
    TStringGrid Grid;
};

} // namespace

TEST(StringGridBase, CellsAndObjectsTravelWithMovesAndSizes)
{
    TStringGrid G;
    G.SetColCount(3);
    G.SetRowCount(4);
    QObject A, B;
    G.SetCells(1, 1, QStringLiteral("a"));
    G.SetObjects(1, 1, &A);
    G.SetCells(2, 3, QStringLiteral("b"));
    G.SetObjects(2, 3, &B);
    G.SetColWidths(1, 40);
    G.SetRowHeights(3, 30);

    G.MoveColumn(1, 2);  // column 1 goes last
    EXPECT_EQ(G.Cells(2, 1), QStringLiteral("a"));
    EXPECT_EQ(G.Objects(2, 1), &A);
    EXPECT_EQ(G.Cells(1, 3), QStringLiteral("b"));
    EXPECT_EQ(G.Objects(1, 3), &B);
    EXPECT_EQ(G.ColWidths(2), 40);

    G.MoveRow(3, 1);
    EXPECT_EQ(G.Cells(1, 1), QStringLiteral("b"));
    EXPECT_EQ(G.Objects(1, 1), &B);
    EXPECT_EQ(G.RowHeights(1), 30);
    EXPECT_EQ(G.Objects(2, 2), &A);

    // Shrinking drops the cells beyond the grid; growing again brings back empty ones.
    G.SetRowCount(2);
    G.SetRowCount(4);
    EXPECT_EQ(G.Cells(2, 2), QString());
    EXPECT_EQ(G.Objects(2, 2), nullptr);
    EXPECT_EQ(G.Objects(1, 1), &B);

    // An object that is freed is no longer handed out.
    {
        QObject C;
        G.SetObjects(0, 0, &C);
        EXPECT_EQ(G.Objects(0, 0), &C);
    }
    EXPECT_EQ(G.Objects(0, 0), nullptr);
}

// The cells are packed one block per row: a long run of random writes, moves, exchanges and size
// changes must leave every text and object where a plain matrix of the same operations has it.
TEST(StringGridBase, PackedRowsMatchAPlainModel)
{
    TStringGrid G;
    qint32 Cols = 4, Rows = 12;
    G.SetColCount(Cols);
    G.SetRowCount(Rows);
    std::vector<std::vector<QString>> Texts(static_cast<size_t>(Rows), std::vector<QString>(static_cast<size_t>(Cols)));
    std::vector<std::vector<QObject*>> Objs(static_cast<size_t>(Rows), std::vector<QObject*>(static_cast<size_t>(Cols)));
    QObject Pool[3];
    std::mt19937 Rng(5);
    auto Pick = [&Rng](int N) { return std::uniform_int_distribution<int>(0, N - 1)(Rng); };
    // Empty texts, odd and even lengths, a surrogate pair, and text equal to a neighbour's.
    const QString Samples[] = {QString(), QStringLiteral("a"), QStringLiteral("bc"),
                               QStringLiteral("long text of some length"),
                               QString::fromUtf8("\xc3\xa4\xf0\x9f\x98\x80x"), QStringLiteral("a")};
    auto Resize = [&](qint32 NC, qint32 NR) {
        G.SetColCount(NC);
        G.SetRowCount(NR);
        Cols = G.ColCount();
        Rows = G.RowCount();
        Texts.resize(size_t(Rows));
        Objs.resize(size_t(Rows));
        for (size_t R = 0; R < size_t(Rows); ++R) {
            Texts[R].resize(size_t(Cols));
            Objs[R].resize(size_t(Cols), nullptr);
        }
    };
    for (int Step = 0; Step < 3000; ++Step) {
        const qint32 C = Pick(Cols), R = Pick(Rows), C2 = Pick(Cols), R2 = Pick(Rows);
        switch (Pick(10)) {
        case 0: case 1: case 2: case 3: {
            const QString& T = Samples[Pick(6)];
            G.SetCells(C, R, T);
            Texts[size_t(R)][size_t(C)] = T;
            break;
        }
        case 4: {
            QObject* O = Pick(2) ? &Pool[Pick(3)] : nullptr;
            G.SetObjects(C, R, O);
            Objs[size_t(R)][size_t(C)] = O;
            break;
        }
        case 5:
            G.MoveColumn(C, C2);
            for (auto& Row : Texts) {
                QString T = Row[size_t(C)];
                Row.erase(Row.begin() + C);
                Row.insert(Row.begin() + C2, T);
            }
            for (auto& Row : Objs) {
                QObject* O = Row[size_t(C)];
                Row.erase(Row.begin() + C);
                Row.insert(Row.begin() + C2, O);
            }
            break;
        case 6: {
            G.MoveRow(R, R2);
            auto T = Texts[size_t(R)];
            Texts.erase(Texts.begin() + R);
            Texts.insert(Texts.begin() + R2, T);
            auto O = Objs[size_t(R)];
            Objs.erase(Objs.begin() + R);
            Objs.insert(Objs.begin() + R2, O);
            break;
        }
        case 7:
            G.ExchangeRowCells(R, R2);
            std::swap(Texts[size_t(R)], Texts[size_t(R2)]);
            std::swap(Objs[size_t(R)], Objs[size_t(R2)]);
            break;
        case 8:
            if (Step % 7 == 0)
                Resize(2 + Pick(5), 3 + Pick(14));
            break;
        default:
            break;
        }
        for (qint32 RR = 0; RR < Rows; ++RR)
            for (qint32 CC = 0; CC < Cols; ++CC) {
                ASSERT_EQ(G.Cells(CC, RR), Texts[size_t(RR)][size_t(CC)]) << "step " << Step << " cell " << CC << "," << RR;
                ASSERT_EQ(G.CellView(CC, RR), Texts[size_t(RR)][size_t(CC)]);
                ASSERT_EQ(G.Objects(CC, RR), Objs[size_t(RR)][size_t(CC)]) << "step " << Step;
            }
    }
    // Outside the grid nothing is stored and nothing is read.
    G.SetCells(Cols, 0, QStringLiteral("x"));
    G.SetCells(-1, 0, QStringLiteral("x"));
    EXPECT_EQ(G.Cells(Cols, 0), QString());
    EXPECT_EQ(G.Cells(0, Rows), QString());
}

TEST(StringGridBase, CountsPastSixteenBits)
{
    TStringGrid G;
    G.resize(300, 200);
    G.SetRowCount(1000000);
    G.SetCells(1, 999999, QStringLiteral("last"));
    G.show();
    G.setFocus();
    QTest::keyClick(&G, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(G.Row(), 999999);
    EXPECT_FALSE(G.CellRect(1, 999999).isEmpty());
    EXPECT_GT(G.TopRow(), 65535);
    const QRect R = G.CellRect(1, 999999);
    const TGridCoord C = G.MouseCoord(R.center().x(), R.center().y());
    EXPECT_EQ(C.X, 1);
    EXPECT_EQ(C.Y, 999999);
}

TEST(StringGridBase, KeyboardMovesTheCurrentCell)
{
    struct TCase {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        qint32 Col, Row;
    };
    // From (2, 5) each time.
    const TCase Cases[] = {
        {Qt::Key_Up, Qt::NoModifier, 2, 4},     {Qt::Key_Down, Qt::NoModifier, 2, 6},
        {Qt::Key_Left, Qt::NoModifier, 1, 5},   {Qt::Key_Right, Qt::NoModifier, 3, 5},
        {Qt::Key_Home, Qt::NoModifier, 1, 5},   {Qt::Key_End, Qt::NoModifier, 3, 5},
        {Qt::Key_Home, Qt::ControlModifier, 2, 1}, {Qt::Key_End, Qt::ControlModifier, 2, 19},
        {Qt::Key_Tab, Qt::NoModifier, 3, 5},
    };
    TShownGrid S;
    S.Grid.SetOptions(S.Grid.Options() | goTabs);
    for (const TCase& K : Cases) {
        S.Grid.SetCol(2);
        S.Grid.SetRow(5);
        QTest::keyClick(&S.Grid, K.Key, K.Mods);
        EXPECT_EQ(S.Grid.Col(), K.Col) << K.Key;
        EXPECT_EQ(S.Grid.Row(), K.Row) << K.Key;
    }
    // Page down moves by a screen and keeps the current row in view; page up comes back.
    S.Grid.SetRow(1);
    const qint32 Page = S.Grid.VisibleRowCount();
    QTest::keyClick(&S.Grid, Qt::Key_PageDown);
    EXPECT_EQ(S.Grid.Row(), 1 + Page);
    EXPECT_FALSE(S.Grid.CellRect(S.Grid.Col(), S.Grid.Row()).isEmpty());
    QTest::keyClick(&S.Grid, Qt::Key_PageUp);
    EXPECT_EQ(S.Grid.Row(), 1);
    // A refused move leaves the cell where it was.
    S.Grid.OnSelectCell = [](QObject*, qint32, qint32 ARow, bool& CanSelect) { CanSelect = ARow != 2; };
    QTest::keyClick(&S.Grid, Qt::Key_Down);
    EXPECT_EQ(S.Grid.Row(), 1);
}

TEST(StringGridBase, EditorStoresOnEnterAndDropsOnEscape)
{
    TShownGrid S;
    S.Grid.SetOptions(S.Grid.Options() | goEditing);
    std::vector<QString> Stored;
    S.Grid.OnSetEditText = [&](QObject*, qint32, qint32, const QString& V) { Stored.push_back(V); };
    S.Grid.SetCol(1);
    S.Grid.SetRow(1);
    QTest::keyClick(&S.Grid, Qt::Key_F2);
    ASSERT_TRUE(S.Grid.EditorMode());
    ASSERT_NE(S.Grid.InplaceEditor(), nullptr);
    EXPECT_EQ(S.Grid.InplaceEditor()->text(), QStringLiteral("1,1"));
    QTest::keyClicks(S.Grid.InplaceEditor(), QStringLiteral("xy"));
    QTest::keyClick(S.Grid.InplaceEditor(), Qt::Key_Escape);
    EXPECT_FALSE(S.Grid.EditorMode());
    EXPECT_EQ(S.Grid.Cells(1, 1), QStringLiteral("1,1"));
    EXPECT_TRUE(Stored.empty());

    // Typing starts the editor with the typed text; Enter stores it.
    QTest::keyClicks(&S.Grid, QStringLiteral("q"));
    ASSERT_TRUE(S.Grid.EditorMode());
    QTest::keyClicks(S.Grid.InplaceEditor(), QStringLiteral("rs"));
    QTest::keyClick(S.Grid.InplaceEditor(), Qt::Key_Return);
    EXPECT_FALSE(S.Grid.EditorMode());
    EXPECT_EQ(S.Grid.Cells(1, 1), QStringLiteral("qrs"));
    ASSERT_EQ(Stored.size(), 1u);

    // Moving away with an arrow stores the edited text too.
    QTest::keyClick(&S.Grid, Qt::Key_F2);
    // The caret is after the text: End there leaves the cell for the last column.
    QTest::keyClicks(S.Grid.InplaceEditor(), QStringLiteral("!"));
    QTest::keyClick(S.Grid.InplaceEditor(), Qt::Key_Down);
    EXPECT_EQ(S.Grid.Row(), 2);
    EXPECT_EQ(S.Grid.Cells(1, 1), QStringLiteral("qrs!"));
}

TEST(StringGridBase, PaintingAsksOnlyForTheCellsOnScreen)
{
    for (const qint32 Rows : {50, 1000000}) {
        TStringGrid G;
        G.resize(300, 200);
        G.SetRowCount(Rows);
        std::set<std::pair<qint32, qint32>> Asked;
        G.OnDrawCell = [&](QObject*, qint32 C, qint32 R, const QRect&, TGridDrawState) { Asked.insert({C, R}); };
        G.SetTopRow(Rows / 2);
        (void)G.grab();
        // 5 columns by at most the rows that fit (200 px / 25 px), fixed row included.
        EXPECT_LE(Asked.size(), 5u * 10u) << Rows;
        EXPECT_GT(Asked.size(), 5u * 3u) << Rows;
        EXPECT_TRUE(Asked.count({1, Rows / 2})) << Rows;
    }
}

// Multi-key sorting of text matrices: the comparison styles, key precedence and direction,
// stability, and agreement with a plain exchange sort over the same comparisons.
#include "KMSortUtils.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <random>

namespace {

// Comparisons follow the default locale; each test pins it.
class SortTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(FSaved); }
    void UseLocale(QLocale::Language l, QLocale::Territory t) { QLocale::setDefault(QLocale(l, t)); }
private:
    QLocale FSaved;
};

TStringMatrix Rows(std::initializer_list<TStringArray> rows) { return TStringMatrix(rows); }

TEST_F(SortTest, NumericThenDescendingText)
{
    TStringMatrix m = Rows({{"10", "b"}, {"9", "a"}, {"9", "c"}});
    SortStringMatrix(m, {ssNumeric, ssAlphabetic},
                     {TkmGridSortItem(0, sdAscending), TkmGridSortItem(1, sdDescending)});
    EXPECT_EQ(m, Rows({{"9", "c"}, {"9", "a"}, {"10", "b"}}));
}

struct StyleCase {
    const char* a;
    const char* b;
    TSortStyle style;
    int expected;   // -1: a sorts first, 0: equal, 1: b sorts first
};

const StyleCase UsCases[] = {
    {"2", "10", ssNumeric, -1},
    {"", "0", ssNumeric, 0},
    {"", "-0.5", ssNumeric, 1},
    {"apple", "pear", ssNumeric, 0},           // two words are equal
    {"apple", "3", ssNumeric, -1},             // a word counts as 0
    {"9 kg", "10 kg", ssNumeric, 0},           // two cells that are not numbers are equal
    {"9 kg", "10", ssNumeric, -1},             // against a number the leading number decides
    {"12 kg", "10", ssNumeric, 1},
    {"1,200.50", "2", ssNumeric, -1},          // the leading number stops at ","
    {" ", "", ssNumeric, 0},                   // a blank cell is not a number, counts as 0
    {" 7", "7.0", ssNumeric, 0},
    {"1e3", "999", ssNumeric, 1},
    {"1e", "1", ssNumeric, 0},                 // an exponent without digits is not read
    {"-1e999", "-5", ssNumeric, -1},
    {"1,200.50", "999", ssFinancial, 1},
    {"1,200.50", "1200.5", ssFinancial, 0},
    {"B", "a", ssAlphabetic, -1},              // character codes
    {"B", "a", ssAlphaCase, -1},
    {"_", "a", ssAlphabetic, -1},
    {"_", "a", ssAlphaNoCase, 1},              // "a" compares as "A" (65) against "_" (95)
    {"abc", "ABC", ssAlphaNoCase, 0},
    {"é", "É", ssAlphaNoCase, 1},              // only ASCII letters are folded
    {"a", "B", ssAnsiAlphaCase, -1},           // locale order
    {"a", "A", ssAnsiAlphaCase, -1},
    {"a", "A", ssAnsiAlphaNoCase, 0},
    {"b", "A", ssAnsiAlphaNoCase, 1},
    {"TRUE", "yes", ssBoolean, 1},
    {"true", "True", ssBoolean, 0},
    {"false", "other", ssBoolean, 0},
    {"12/31/2023", "3/15/2024", ssDate, -1},
    {"3/15/24", "3/15/2024", ssDate, 0},
    {"1/2/2024 10:30 AM", "1/2/2024", ssDate, 1},
    {"1/2/2024 10:30 AM", "1/2/2024 9:45 AM", ssDate, 1},
    {"", "not a date", ssDate, 0},
    {"12/30/1899", "", ssDate, 0},             // both count as day 0
    {"12/29/1899", "", ssDate, -1},
    {"B", "a", ssRaw, -1},                     // styles without a rule compare by codes
    {"B", "a", ssShortDateEU, -1},
};

TEST_F(SortTest, ComparisonStyles)
{
    for (const auto& c : UsCases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(CompareSortCells(a, b, c.style), c.expected)
            << "'" << c.a << "' vs '" << c.b << "' style " << int(c.style);
        EXPECT_EQ(CompareSortCells(b, a, c.style), -c.expected)
            << "'" << c.b << "' vs '" << c.a << "' style " << int(c.style);
    }
}

TEST_F(SortTest, CommaDecimalLocale)
{
    UseLocale(QLocale::German, QLocale::Germany);
    const StyleCase cases[] = {
        {"2,5", "2,25", ssNumeric, 1},
        {"1.200,50", "999", ssFinancial, 1},
        {"1.200,50", "1200,5", ssFinancial, 0},
        {"31.12.2023", "15.03.2024", ssDate, -1},
        {"15.03.2024 08:00", "15.03.2024", ssDate, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareSortCells(QString::fromUtf8(c.a), QString::fromUtf8(c.b), c.style),
                  c.expected)
            << "'" << c.a << "' vs '" << c.b << "'";
    }
}

TEST_F(SortTest, EqualRowsKeepTheirOrder)
{
    // Every cell of the key column is a word, so all rows are equal under ssNumeric.
    TStringMatrix m;
    for (int i = 0; i < 50; ++i)
        m.append({QStringLiteral("word%1").arg(i % 7), QString::number(i)});
    const TStringMatrix before = m;
    for (TSortDirection d : {sdAscending, sdDescending, sdNone}) {
        SortStringMatrix(m, {ssNumeric}, {TkmGridSortItem(0, d)});
        EXPECT_EQ(m, before);
    }
    // True cells move after the others, each group in its old order.
    TStringMatrix b = Rows({{"x", "1"}, {"TRUE", "2"}, {"no", "3"}, {"true", "4"}, {"", "5"}});
    SortStringMatrix(b, {ssBoolean}, {TkmGridSortItem(0, sdAscending)});
    EXPECT_EQ(b, Rows({{"x", "1"}, {"no", "3"}, {"", "5"}, {"TRUE", "2"}, {"true", "4"}}));
}

TEST_F(SortTest, CellsThatAreNotNumbersKeepTheirOrder)
{
    // Words and numbers with units are equal among themselves; numbers place around them by
    // the neighbour exchanges.
    struct Case {
        TStringMatrix Rows;
        TSortDirection Direction;
        TStringMatrix Expected;
    };
    const Case Cases[] = {
        {Rows({{"pear"}, {"apple"}, {"2"}, {"10"}, {""}}), sdAscending,
         Rows({{"pear"}, {"apple"}, {""}, {"2"}, {"10"}})},
        {Rows({{"9 kg"}, {"10 kg"}, {"1 kg"}}), sdAscending, Rows({{"9 kg"}, {"10 kg"}, {"1 kg"}})},
        {Rows({{"9 kg"}, {"10 kg"}, {"1 kg"}}), sdDescending, Rows({{"9 kg"}, {"10 kg"}, {"1 kg"}})},
        // "5 kg" passes the number 3; "1 kg" and "5 kg" never exchange.
        {Rows({{"5 kg"}, {"3"}, {"1 kg"}}), sdAscending, Rows({{"3"}, {"5 kg"}, {"1 kg"}})},
        {Rows({{"1 kg"}, {"3"}, {"5 kg"}}), sdDescending, Rows({{"3"}, {"1 kg"}, {"5 kg"}})},
        {Rows({{"5"}, {"9 kg"}, {"1 kg"}, {"3"}}), sdAscending, Rows({{"5"}, {"9 kg"}, {"1 kg"}, {"3"}})},
        {Rows({{"7"}, {"x"}, {"y"}, {"2"}}), sdAscending, Rows({{"x"}, {"y"}, {"2"}, {"7"}})},
    };
    for (const Case& C : Cases) {
        TStringMatrix m = C.Rows;
        SortStringMatrix(m, {ssNumeric}, {TkmGridSortItem(0, C.Direction)});
        EXPECT_EQ(m, C.Expected) << m.first().first().toStdString() << " dir " << int(C.Direction);
    }
}

TEST_F(SortTest, NoKeysOrShortMatricesAndRaggedRows)
{
    TStringMatrix m = Rows({{"b"}, {"a"}});
    SortStringMatrix(m, {ssAlphabetic}, {});
    EXPECT_EQ(m, Rows({{"b"}, {"a"}}));
    TStringMatrix one = Rows({{"z"}});
    SortStringMatrix(one, {}, {TkmGridSortItem(0, sdAscending)});
    EXPECT_EQ(one, Rows({{"z"}}));

    // Missing cells count as empty; a column without a style compares by character codes;
    // a key column outside every row leaves the order alone.
    TStringMatrix r = Rows({{"1", "b", "x"}, {"2"}, {"3", "a"}});
    SortStringMatrix(r, {ssNumeric}, {TkmGridSortItem(1, sdAscending)});
    EXPECT_EQ(r, Rows({{"2"}, {"3", "a"}, {"1", "b", "x"}}));
    SortStringMatrix(r, {}, {TkmGridSortItem(-1, sdAscending), TkmGridSortItem(9, sdDescending)});
    EXPECT_EQ(r, Rows({{"2"}, {"3", "a"}, {"1", "b", "x"}}));
}

// The rows end up exactly as repeated passes of neighbour exchanges over the same comparisons
// leave them, with mixed styles, directions and many ties.
TEST_F(SortTest, SameOrderAsExchangeSort)
{
    std::mt19937 rng(7);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const char* numbers[] = {"", "0", "5", "10", "-2", "5.0", "abc", "7 kg", "1e1", " 3"};
    const char* words[] = {"a", "A", "b", "B", "ab", "", "_"};
    const char* flags[] = {"true", "TRUE", "no", ""};
    TStringMatrix m;
    for (int i = 0; i < 300; ++i) {
        m.append({QString::fromUtf8(numbers[pick(10)]), QString::fromUtf8(words[pick(7)]),
                  QString::fromUtf8(flags[pick(4)]), QString::number(i)});
    }
    const TSortStyles styles{ssNumeric, ssAlphaNoCase, ssBoolean, ssAlphabetic};
    const TkmGridSortItems keys{TkmGridSortItem(2, sdDescending), TkmGridSortItem(0, sdAscending),
                                TkmGridSortItem(1, sdNone)};

    TStringMatrix expected = m;
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (qsizetype i = 0; i + 1 < expected.size(); ++i) {
            for (const TkmGridSortItem& k : keys) {
                const int c = CompareSortCells(expected[i][k.Col], expected[i + 1][k.Col],
                                               styles[k.Col]);
                if (c == 0)
                    continue;
                if (c == (k.SortDirection == sdAscending ? 1 : -1)) {
                    expected.swapItemsAt(i, i + 1);
                    exchanged = true;
                }
                break;
            }
        }
    }
    SortStringMatrix(m, styles, keys);
    EXPECT_EQ(m, expected);
}

} // namespace

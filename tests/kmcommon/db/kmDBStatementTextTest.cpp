// Statement text handling without a server: which ":name", "&name" and "!name" are parameters
// and macros per kind of database, how names and literals are quoted so that no value can
// change the statement, exact decimals and the platform's date-time numbers.
#include "kmDBDataSet.h"
#include "kmDBRowStore.h"

#include <gtest/gtest.h>

using namespace kmdb;

namespace {

// Each row puts ":no" inside a construct that its kind of database reads as a string, quoted name
// or comment, next to real names that must be found. The lists are compared exactly, so the order
// of first appearance and the spelling in the text count, and a repeated name is listed once: ":a
// ... :B ... :a" gives "a", "B".
TEST(StatementScan, FindsParametersOnlyOutsideLiteralsAndComments)
{
    // Operators that share a lead character must not start a name: "x::text" is a cast, ":x := 1"
    // yields only "x", and "!=", "& 2" and "&&" are no macros. A name may be all digits (":1") or
    // quoted (":\"odd name\"").
    const struct {
        TDBDrv Drv;
        const char* SQL;
        QStringList Params;
        QStringList Macros;
    } Cases[] = {
        {ddPGSQL, "SELECT * FROM t WHERE a = :a AND b = :B AND c = :a", {"a", "B"}, {}},
        {ddPGSQL, "SELECT ':no', \":no\", x::text, $$ :no $$, $q$ :no $q$ FROM t WHERE y = :yes", {"yes"}, {}},
        {ddPGSQL, "SELECT 1 -- :no\n/* :no */ WHERE a = :\"odd name\"", {"odd name"}, {}},
        {ddPGSQL, "SELECT E'it\\'s :no', 'a''b :no' FROM t WHERE z = :z", {"z"}, {}},
        {ddMYSQL, "SELECT 'it\\'s :no', \"also :no\", `col:no` FROM t # :no\nWHERE a = :a", {"a"}, {}},
        {ddMSSQL, "SELECT [col :no] FROM t WHERE a = :a", {"a"}, {}},
        {ddORA, "BEGIN :x := 1; :1 := 2; END;", {"x", "1"}, {}},
        {ddPGSQL, "SELECT &cols FROM !tab WHERE a != 1 AND b & 2 = 2 AND c && d", {}, {"cols", "tab"}},
        {ddFB, "SELECT '&no', \"!no\" FROM &t", {}, {"t"}},
    };
    for (const auto& C : Cases) {
        const QString SQL = QString::fromUtf8(C.SQL);
        EXPECT_EQ(SQLParamNames(SQL, C.Drv), C.Params) << C.SQL;
        EXPECT_EQ(SQLMacroNames(SQL, C.Drv), C.Macros) << C.SQL;
        // Joining the pieces gives the text back.
        QString Joined;
        for (const TSQLPiece& P : ScanSQL(SQL, C.Drv))
            Joined += P.Text;
        EXPECT_EQ(Joined, SQL);
    }
}

TEST(StatementScan, QueryExpandsMacrosAndBindsEveryOccurrence)
{
    // No connection is set: the expansion needs only the text and the values.
    TKMQuery Q;
    Q.SetSQL(QStringLiteral("SELECT !cols FROM &tab WHERE a = :a OR b = :a OR c = :c AND d = &n"));
    Q.MacroByName(QStringLiteral("cols")).SetAsRaw(QStringLiteral("x, y"));
    Q.MacroByName(QStringLiteral("tab")).SetAsIdentifier(QStringLiteral("my \"table\""));
    // A macro becomes part of the text, so 2.5 appears in the expanded statement and adds no entry
    // to Binds.
    Q.MacroByName(QStringLiteral("n")).SetAsFloat(2.5);
    // Names are looked up without regard to case: "A" sets the value of ":a".
    Q.ParamByName(QStringLiteral("A")).SetAsInteger(7);
    Q.ParamByName(QStringLiteral("c")).SetAsString(QStringLiteral("' OR 1=1 --"));
    QVariantList Binds;
    // Each occurrence becomes its own "?", so Binds follows the places in the text, not the list
    // of parameters: ":a" stands twice and 7 is bound twice. The quotes inside the table name are
    // doubled within the outer pair.
    EXPECT_EQ(Q.ExpandedSQL(&Binds),
              QStringLiteral("SELECT x, y FROM \"my \"\"table\"\"\" WHERE a = ? OR b = ? OR c = ? AND d = 2.5"));
    EXPECT_EQ(Binds, (QVariantList{7, 7, QStringLiteral("' OR 1=1 --")}));
    // Changing the text keeps the values of the names that stay.
    Q.SetSQL(QStringLiteral("SELECT * FROM t WHERE c = :C AND e = :e"));
    EXPECT_EQ(Q.Params().Count(), 2);
    EXPECT_EQ(Q.ParamByName(QStringLiteral("c")).AsString(), QStringLiteral("' OR 1=1 --"));
    EXPECT_FALSE(Q.ParamByName(QStringLiteral("e")).Bound());
    EXPECT_THROW(Q.ExpandedSQL(&Binds), EDatabaseError) << "a parameter without value or type";
    EXPECT_THROW(Q.ParamByName(QStringLiteral("nope")), EDatabaseError);
}

// QuoteSQLName takes the whole text as one name and quotes it whatever it holds. QuoteTableRef
// leaves plain, dotted and already well-quoted references as they are and quotes the rest.
TEST(Quoting, NamesAndLiteralsCannotChangeTheStatement)
{
    // "orders" stays bare as a table reference but the keyword "order" does not. The text "bad" x"
    // starts and ends with a quote, yet the quote after bad is not doubled, so it does not count
    // as quoted and is wrapped once more.
    const struct {
        TDBDrv Drv;
        const char* Name;
        const char* Quoted;
        const char* TableRef;
    } Cases[] = {
        {ddPGSQL, "orders", "\"orders\"", "orders"},
        {ddPGSQL, "public.orders", "\"public.orders\"", "public.orders"},
        {ddPGSQL, "x\"; DROP TABLE y; --", "\"x\"\"; DROP TABLE y; --\"", "\"x\"\"; DROP TABLE y; --\""},
        {ddPGSQL, "\"My Table\"", "\"\"\"My Table\"\"\"", "\"My Table\""},
        {ddPGSQL, "\"bad\" x\"", "\"\"\"bad\"\" x\"\"\"", "\"\"\"bad\"\" x\"\"\""},
        {ddPGSQL, "order", "\"order\"", "\"order\""},
        {ddMYSQL, "a`b", "`a``b`", "`a``b`"},
        {ddMSSQL, "a]b", "\"a]b\"", "\"a]b\""},
        {ddHTML, "a]b", "[a]]b]", "[a]]b]"},
        {ddFB, "Mixed Case", "\"Mixed Case\"", "\"Mixed Case\""},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(QuoteSQLName(QString::fromUtf8(C.Name), C.Drv), QString::fromUtf8(C.Quoted)) << C.Name;
        EXPECT_EQ(QuoteTableRef(QString::fromUtf8(C.Name), C.Drv), QString::fromUtf8(C.TableRef)) << C.Name;
    }
    EXPECT_EQ(QuoteSQLString(QStringLiteral("it's \\ fine"), ddPGSQL), QStringLiteral("'it''s \\ fine'"));
    // A backslash escapes in MySQL literals, so it is doubled along with the quote: \' becomes
    // \\''. For PostgreSQL, one line up, it stays single.
    EXPECT_EQ(QuoteSQLString(QStringLiteral("it's \\' fine"), ddMYSQL), QStringLiteral("'it''s \\\\'' fine'"));
    EXPECT_EQ(OdbcValue(QStringLiteral("plain")), QStringLiteral("plain"));
    // A semicolon would end the value in a connection string, so the value goes into braces, and a
    // closing brace inside them is doubled. A leading blank needs braces too.
    EXPECT_EQ(OdbcValue(QStringLiteral("pa;ss}word")), QStringLiteral("{pa;ss}}word}"));
    EXPECT_EQ(OdbcValue(QStringLiteral(" lead")), QStringLiteral("{ lead}"));
    TMacro M(QStringLiteral("m"));
    M.SetAsInteger(5);
    // SetValue leaves the integer type in place, so the text is checked as a number when the macro
    // is written out in its "&" form.
    M.SetValue(QStringLiteral("5 OR 1=1"));
    EXPECT_THROW(M.SQLText(ddPGSQL, false), EDatabaseError);
    EXPECT_EQ(M.SQLText(ddPGSQL, true), QStringLiteral("5 OR 1=1")) << "!name inserts as written";
}

// The normal form has no plus sign, exponent, negative zero or needless zeros: "+007.250" becomes
// "7.25" and "1.5E-3" becomes "0.0015".
TEST(Decimals, KeepEveryDigit)
{
    const struct {
        const char* In;
        const char* Normal;  // nullptr: not a decimal
    } Cases[] = {
        {"12.50", "12.5"}, {"-0.00", "0"}, {"+007.250", "7.25"}, {"1e3", "1000"}, {"1.5E-3", "0.0015"},
        {"123456789012345678901234.5678", "123456789012345678901234.5678"}, {".5", "0.5"}, {"5.", "5"},
        {"abc", nullptr}, {"1.2.3", nullptr}, {"", nullptr}, {"NaN", nullptr},
    };
    for (const auto& C : Cases) {
        QByteArray N;
        EXPECT_EQ(ParseDecimalText(C.In, N), C.Normal != nullptr) << C.In;
        if (C.Normal) {
            EXPECT_EQ(N, QByteArray(C.Normal)) << C.In;
        }
    }
    qint64 Cur = 0;
    // Currency counts ten-thousandths: 12.34565 is 123456.5 of them, and the half rounds up to
    // 123457.
    ASSERT_TRUE(DecimalToCurrency("12.34565", Cur));
    EXPECT_EQ(Cur, 123457);
    ASSERT_TRUE(DecimalToCurrency("-0.29", Cur));
    EXPECT_EQ(CurrencyToDecimal(Cur), QByteArray("-0.29"));
    EXPECT_FALSE(DecimalToCurrency("1e20", Cur));
    // Ascending by value, with neighbours that a plain text comparison would put the other way
    // round, such as "2" and "10".
    const char* Ordered[] = {"-100", "-99.5", "-2", "0", "0.01", "0.1", "2", "10", "99.99", "100"};
    for (size_t i = 0; i + 1 < std::size(Ordered); ++i) {
        EXPECT_LT(CompareDecimalText(Ordered[i], Ordered[i + 1]), 0) << Ordered[i];
        EXPECT_GT(CompareDecimalText(Ordered[i + 1], Ordered[i]), 0) << Ordered[i];
    }
}

// Day 0 is 1899-12-30. The fraction is the time of day and counts forward even for negative
// numbers: -1.25 is one day back, 1899-12-29, at 06:00, not 18:00 on the 28th.
TEST(DateTimes, FollowThePlatformsDayNumbers)
{
    const struct {
        double Value;
        QDateTime Expected;
    } Cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.75, QDateTime(QDate(1900, 1, 1), QTime(18, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {45322.5, QDateTime(QDate(2024, 1, 31), QTime(12, 0))},
        {-693593.0, QDateTime(QDate(1, 1, 1), QTime(0, 0))},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(StoredToDateTime(TDateTimeToStored(C.Value)), C.Expected) << C.Value;
        EXPECT_DOUBLE_EQ(StoredDateTimeToTDateTime(DateTimeToStored(C.Expected)), C.Value) << C.Value;
    }
}

} // namespace

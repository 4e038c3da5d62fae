// PostgreSQL name splitting and quoting, and the option texts of the script generator, without
// a server.
#include "kmUtils_PGSQL.h"
#include "kmUtils_PGSQL_Private.h"

#include <gtest/gtest.h>

// An unquoted PostgreSQL name folds to lower case, so a part needs quotes when folding would
// change it ("Public"), when it is a keyword ("order"), or when it starts with a digit or holds a
// space or apostrophe. A part already in double quotes and an empty part both report false.
TEST(PGNames, NeedsQuotes)
{
    const struct {
        const char* Part;
        bool Needs;
    } Cases[] = {
        {"public", false}, {"Public", true}, {"order", true}, {"my_table", false}, {"1st", true},
        {"a b", true},     {"tab$1", false}, {"\"Quoted\"", false}, {"", false},   {"it's", true},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(PGNeedsQuotes(QString::fromUtf8(C.Part)), C.Needs) << C.Part;
    // PUBLIC is the keyword for all roles. In quotes it would be an ordinary case-sensitive role
    // name, so it is exempt from the upper-case rule that puts quotes around John.
    EXPECT_FALSE(PGUserNameNeedsQuotes(QStringLiteral("PUBLIC")));
    EXPECT_TRUE(PGUserNameNeedsQuotes(QStringLiteral("a$b")));  // "$" is no role-name character
    EXPECT_EQ(PGQuoteUserName(QStringLiteral("John")), u"\"John\"");
    EXPECT_EQ(PGQuoteUserName(QStringLiteral("PUBLIC")), u"PUBLIC");
}

TEST(PGNames, QuoteNameKeepsEveryNameOneIdentifier)
{
    // With Simple false, dots separate parts and each part is quoted on its own; the unquoted
    // MySchema folds to myschema. With Simple true the whole text is one identifier, so the dot
    // and the capitals end up inside the quotes. A dot within existing quotes does not separate.
    const struct {
        const char* Name;
        bool Simple;
        const char* Quoted;
    } Cases[] = {
        {"MySchema.orders", false, "myschema.orders"},
        {"MySchema.orders", true, "\"MySchema.orders\""},
        {"public.Order Items", false, "public.\"Order Items\""},
        {"s.\"a.b\"", false, "s.\"a.b\""},
        // An inner double quote is doubled, so the name cannot end the identifier early.
        {"we\"ird", true, "\"we\"\"ird\""},
        {"db.\"Sch\".t", false, "db.\"Sch\".t"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(PGQuoteName(QString::fromUtf8(C.Name), C.Simple), QString::fromUtf8(C.Quoted)) << C.Name;
}

TEST(PGNames, SplitObjectName)
{
    // The last part is the object and keeps its case, while unquoted qualifiers fold to lower
    // case: Shop.Sales.Order Items gives "Order Items", "sales" and "shop". Quoted parts keep
    // their quotes unless Unquote is set, which also turns a doubled inner quote into one. With
    // nothing before the dot, as in .hidden, the text stays whole.
    const struct {
        const char* Name;
        bool Unquote;
        const char* Obj;
        const char* Schema;
        const char* Db;
    } Cases[] = {
        {"orders", false, "orders", "", ""},
        {"Sales.Orders", false, "Orders", "sales", ""},
        {"\"Sales\".Orders", false, "Orders", "\"Sales\"", ""},
        {"\"Sa\"\"les\".Orders", true, "Orders", "Sa\"les", ""},
        {"Shop.Sales.Order Items", false, "Order Items", "sales", "shop"},
        {".hidden", false, ".hidden", "", ""},
        {"s.\"x.y\"", false, "\"x.y\"", "s", ""},
    };
    for (const auto& C : Cases) {
        // Fresh strings for each case, so no result can carry over from the case before.
        QString Obj, Schema, Db;
        PGSplitObjectName(QString::fromUtf8(C.Name), nullptr, C.Unquote, Obj, Schema, Db);
        EXPECT_EQ(Obj, QString::fromUtf8(C.Obj)) << C.Name;
        EXPECT_EQ(Schema, QString::fromUtf8(C.Schema)) << C.Name;
        EXPECT_EQ(Db, QString::fromUtf8(C.Db)) << C.Name;
    }
}

TEST(PGScriptTexts, LiteralsAndOptionItems)
{
    EXPECT_EQ(kmpg::Literal(QStringLiteral("it's")), u"'it''s'");
    // A backslash reads the same whatever standard_conforming_strings says.
    EXPECT_EQ(kmpg::Literal(QStringLiteral("a\\b'")), u"E'a\\\\b'''");
    // The quotes around an item are dropped, and its inner space stays.
    EXPECT_EQ(kmpg::SplitCommaText(QStringLiteral("host=a,\"dbname=x y\",port=5")),
              (QStringList{QStringLiteral("host=a"), QStringLiteral("dbname=x y"), QStringLiteral("port=5")}));
    // The third flag is off, and the list has no delete in it.
    EXPECT_EQ(PGPublishOptionText(true, true, false, true), u"publish = 'insert,update,truncate'");
    // A terminator already at the end is not added again.
    EXPECT_EQ(kmpg::WithTerminator(QStringLiteral("select 1;"), QStringLiteral(";")), u"select 1;");
    EXPECT_EQ(kmpg::WithTerminator(QStringLiteral("select 1"), QStringLiteral(";")), u"select 1;");
}

TEST(PGScriptTexts, NamesGoIntoCatalogQueriesAsLiterals)
{
    // A marker matches only as a whole name: the second colon of ::regclass starts none, and :relx
    // is not :rel. The value x' or '1'='1 has its quotes doubled and so stays one string.
    // Marker-like text inside a value is left as it is.
    const struct {
        const char* SQL;
        const char* Value;
        const char* Expected;
    } Cases[] = {
        {"where relname = :rel", "orders", "where relname = 'orders'"},
        {"where relname = :rel", "x' or '1'='1", "where relname = 'x'' or ''1''=''1'"},
        {"where relname = :rel", "back\\slash", "where relname = E'back\\\\slash'"},
        // Casts, longer names and a second marker.
        {"'pg_class'::regclass, :rel::text, :relx, :rel", "t", "'pg_class'::regclass, 't'::text, :relx, 't'"},
        {"where a = :rel", "has :sch inside", "where a = 'has :sch inside'"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(kmpg::WithLiterals(QString::fromUtf8(C.SQL), {{"rel", QString::fromUtf8(C.Value)}}),
                  QString::fromUtf8(C.Expected))
            << C.SQL << " / " << C.Value;
}

// Firebird type texts, identifiers and privilege words, without a server; the MySQL name split.
#include "KMTblUtils.h"
#include "kmRtlErrors.h"
#include "kmUtils_FB.h"
#include "kmUtils_MySQL.h"

#include <gtest/gtest.h>

namespace {

// One row of the type table. Type to Default are Firebird catalog values as text, handed to
// FBFieldTypeToSQL; Text is the column clause it must return; SQLType, Size and ScaleOut are what
// it must leave in the column definition. A -1 in the last two means the definition keeps the
// value it was created with.
struct TTypeCase {
    int Type;
    const char* Sub;
    const char* Length;
    const char* Precision;
    const char* Scale;
    const char* BytesPerChar;
    const char* CharSet;
    const char* Collation;
    const char* Default;
    bool NotNull;
    const char* Text;
    const char* SQLType;
    int Size;
    int ScaleOut;
};

QString S(const char* T) { return QString::fromUtf8(T); }

} // namespace

TEST(FBFieldTypeToSQL, TypeTextsAndColumnDefinitions)
{
    // The rows cover where a suffix appears or is dropped. Catalog scales are negative, so
    // precision 9 with scale -2 reads NUMERIC(9, 2), while precision -1 gives the bare word.
    // Twelve bytes at four per character make CHAR(3); with no bytes per character the length
    // stays as it is, CHAR(5). A character set or collation of NONE adds no clause, and COLLATE
    // comes after the default.
    const TTypeCase Cases[] = {
        {8, "0", "4", "0", "0", "", "", "", "", true, "INTEGER NOT NULL", "INTEGER", -1, -1},
        // Lengths are in characters: 80 bytes of UTF8 are 20 characters.
        {37, "0", "80", "", "", "4", "UTF8", "UTF8", "", false, "VARCHAR(20) CHARACTER SET UTF8 COLLATE UTF8", "VARCHAR", 20, -1},
        {14, "0", "12", "", "", "4", "UTF8", "UNICODE", "default 'abc'", false,
         "CHAR(3) CHARACTER SET UTF8 default 'abc' COLLATE UNICODE", "CHAR", 3, -1},
        {8, "1", "4", "9", "-2", "", "", "", "", false, "NUMERIC(9, 2)", "NUMERIC", 9, 2},
        {16, "1", "8", "-1", "-2", "", "", "", "", false, "NUMERIC", "NUMERIC", -1, -1},
        {8, "2", "4", "9", "-2", "", "", "", "", false, "DECIMAL", "DECIMAL", -1, -1},
        {7, "0", "2", "0", "0", "", "", "", "DEFAULT 0", false, "SMALLINT DEFAULT 0", "SMALLINT", -1, -1},
        {23, "", "1", "", "", "", "", "", "", false, "BOOLEAN", "BOOLEAN", -1, -1},
        {17, "", "1", "", "", "", "", "", "", false, "BOOLEAN", "BOOLEAN", -1, -1},
        {37, "1", "40", "", "", "4", "", "", "", false, "TEXT(40)", "TEXT", -1, -1},
        {261, "1", "8", "", "", "4", "UTF8", "NONE", "", false, "BLOB SUB_TYPE 1 CHARACTER SET UTF8", "BLOB SUB_TYPE 1", -1, -1},
        {14, "0", "5", "", "", "", "NONE", "NONE", "", false, "CHAR(5)", "CHAR", 5, -1},
        {99, "", "", "", "", "", "", "", "", false, "?", "?", -1, -1},
        {35, "", "8", "", "", "", "", "", "", true, "TIMESTAMP NOT NULL", "TIMESTAMP", -1, -1},
    };
    // Each row gets a new definition, so a size or scale written for one row cannot pass for the
    // result of the next.
    for (const TTypeCase& C : Cases) {
        TkmColDefs Defs;
        TkmColDef* D = Defs.AddItem(QStringLiteral("c"), {}, {}, {}, ftUnknown, -1, -1, false, false);
        // The call has two results: the returned clause and the type, size, scale and required
        // flag written into D. Both are checked, as they can differ.
        const QString Text = FBFieldTypeToSQL(D, C.Type, C.NotNull, S(C.Sub), S(C.Default), {}, S(C.Length),
                                              S(C.Precision), S(C.Scale), S(C.BytesPerChar), {}, {}, S(C.CharSet),
                                              S(C.Collation));
        // Several rows share a type number, so the expected text is what identifies a failing row.
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(Text, S(C.Text));
        EXPECT_EQ(D->SQLType(), S(C.SQLType));
        EXPECT_EQ(D->Size(), C.Size);
        EXPECT_EQ(D->Scale(), C.ScaleOut);
        EXPECT_EQ(D->Required(), C.NotNull);
    }
    // The default is kept without its keyword; a computed column is its clause alone.
    TkmColDefs Defs;
    TkmColDef* D = Defs.AddItem(QStringLiteral("c"), {}, {}, {}, ftUnknown, -1, -1, false, false);
    FBFieldTypeToSQL(D, 14, false, {}, QStringLiteral("default 'abc'"), {}, QStringLiteral("3"), {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(D->DefaultValue(), QStringLiteral("'abc'"));
    // The definition from the call before is used again, so its CHAR type must be overwritten. NOT
    // NULL and DEFAULT 1 are passed on purpose and must not show up in the computed clause, while
    // the underlying type is still recorded.
    EXPECT_EQ(FBFieldTypeToSQL(D, 8, true, QStringLiteral("0"), QStringLiteral("DEFAULT 1"), QStringLiteral("(A + B)"), {},
                               {}, {}, {}, {}, {}, {}, {}),
              QStringLiteral("COMPUTED BY (A + B)"));
    EXPECT_EQ(D->SQLType(), QStringLiteral("INTEGER"));
    // Numbers that cannot be read, and a zero width character set, are errors.
    EXPECT_THROW(FBFieldTypeToSQL(nullptr, 37, false, QStringLiteral("x"), {}, {}, QStringLiteral("4"), {}, {}, {}, {}, {}, {}, {}),
                 EConvertError);
    // The length is readable here; dividing it by a width of 0 has to end in a conversion error
    // and not in an integer division by zero.
    EXPECT_THROW(FBFieldTypeToSQL(nullptr, 37, false, QStringLiteral("0"), {}, {}, QStringLiteral("4"), {}, {},
                                  QStringLiteral("0"), {}, {}, {}, {}),
                 EConvertError);
}

TEST(FBIdentifiers, QuotedWhereAPlainNameWouldChangeMeaning)
{
    // Unquoted names are folded to upper case by Firebird, so only upper-case letters, digits, _
    // and $ pass bare. Mixed case, a space, a hyphen, a leading digit or a reserved word calls for
    // quotes, and a quote inside the name is doubled.
    const std::pair<const char*, const char*> Cases[] = {
        {"CUSTOMER", "CUSTOMER"},     {"RDB$X_1", "RDB$X_1"},       {"Customer", "\"Customer\""},
        {"order line", "\"order line\""}, {"ORDER", "\"ORDER\""},   {"quo\"te", "\"quo\"\"te\""},
        {"1ST", "\"1ST\""},           {"A-B", "\"A-B\""},
    };
    for (const auto& [In, Out] : Cases)
        EXPECT_EQ(FBQuoteIdentifier(S(In)), S(Out)) << In;
    EXPECT_EQ(FBPrivilegeWord(QStringLiteral("X")), QStringLiteral("EXECUTE"));
    // An unknown privilege letter gives an empty string, not an error.
    EXPECT_EQ(FBPrivilegeWord(QStringLiteral("M")), QString());
    EXPECT_EQ(FBNormalizeTypeName(QStringLiteral("varying")), QStringLiteral("VARCHAR"));
    // Unknown object kinds give no script and need no query.
    EXPECT_EQ(FBBuildObjectDDL(QStringLiteral("function"), QStringLiteral("F"), QStringLiteral("F"), QStringLiteral(";"),
                               nullptr, nullptr, nullptr, {}),
              QString());
}

TEST(MySQLNames, SplitAndQuote)
{
    // Db starts with a value so that the unqualified case below can show whether it is left alone.
    QString Table, Db = QStringLiteral("kept");
    MySQLSplitObjectName(QStringLiteral("Shop.Orders"), nullptr, Table, Db);
    // An unquoted database name is folded to lower case, while the table keeps its spelling.
    EXPECT_EQ(Db, QStringLiteral("shop"));
    EXPECT_EQ(Table, QStringLiteral("Orders"));
    MySQLSplitObjectName(QStringLiteral("`My Shop`.Orders"), nullptr, Table, Db);
    // Inside back quotes neither the case nor the space is touched.
    EXPECT_EQ(Db, QStringLiteral("My Shop"));
    // The call before has overwritten Db, so the marker is set again.
    Db = QStringLiteral("kept");
    MySQLSplitObjectName(QStringLiteral("Orders"), nullptr, Table, Db);
    EXPECT_EQ(Db, QStringLiteral("kept"));
    EXPECT_EQ(Table, QStringLiteral("Orders"));
    EXPECT_EQ(MySQLQuoteIdentifier(QStringLiteral("a`b")), QStringLiteral("`a``b`"));
}

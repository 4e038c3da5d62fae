// Target names of field mappings fitted to a kind of database: length, reserved words, quoting
// with the kind's quote style, letter case and uniqueness.
#include "kmExportTargetTypes.h"

#include <gtest/gtest.h>

namespace {

// Names and Expected run in parallel: the target name at one index has to become the expected text
// at the same index. Params are "Name=Value" lines given to the mappings before the names are
// fitted.
struct TNameCase {
    const char* What;
    TDBDrv Drv;
    TDbEngine DBE;
    TFieldMappingsTargetBuilding Building;
    QStringList Params;
    QStringList Names;
    QStringList Expected;
};

QString Repeat(QChar C, int N)
{
    return QString(N, C);
}

TEST(ExportTargetNames, FitTheKind)
{
    // Two rows show the counting. In dBase both names become CUSTOMER_N after the cut to 10; the
    // second is taken, so its last character gives way to a digit: CUSTOMER_1. In PostgreSQL there
    // is room, so digits are added to the last try: a b1, a b12, a b123. The limits show in the
    // long names: 63 characters for PostgreSQL, and 4 + 27 = 31 for text files.
    const TNameCase Cases[] = {
        {"dBase via ADO replaces blanks, cuts to 10 and counts", ddDBASE, dbtADO, fmbAuto, {},
         {"Customer Name", "Customer Number"}, {"CUSTOMER_N", "CUSTOMER_1"}},
        {"dBase level 7 keeps 30 characters and quotes the blank", ddDBASE, dbtADO, fmbAuto, {"DBFLevel=7"},
         {"Customer Name"}, {"`Customer Name`"}},
        {"dBase first bad character becomes X", ddDBASE, dbtADO, fmbAuto, {}, {"1st", "-"}, {"XST", "_"}},
        {"PostgreSQL folds a plain name to lower case", ddPGSQL, dbtFireDAC, fmbAuto, {}, {"CustomerID"},
         {"customerid"}},
        {"PostgreSQL upper case needs quotes", ddPGSQL, dbtFireDAC, fmbUpper, {}, {"CustomerID"},
         {"\"CUSTOMERID\""}},
        {"PostgreSQL lower case needs none", ddPGSQL, dbtFireDAC, fmbLower, {}, {"CustomerID"}, {"customerid"}},
        {"the parameter replaces the building", ddPGSQL, dbtFireDAC, fmbAuto,
         {"FieldSourceToTargetSchema=Upper"}, {"CustomerID"}, {"\"CUSTOMERID\""}},
        {"a reserved word is quoted", ddPGSQL, dbtFireDAC, fmbAuto, {}, {"order"}, {"\"order\""}},
        {"a quoted upper-case name folds", ddPGSQL, dbtFireDAC, fmbAuto, {}, {"\"ORDER\""}, {"\"order\""}},
        {"blanks, quotes and mixed case stay quoted", ddPGSQL, dbtFireDAC, fmbAuto, {},
         {"My \"x\" Col", "Größe"}, {"\"My \"\"x\"\" Col\"", "\"Größe\""}},
        {"a leading digit and an operator character need quotes", ddPGSQL, dbtFireDAC, fmbAuto, {},
         {"1st", "a&b"}, {"\"1st\"", "\"a&b\""}},
        {"too long names are cut", ddPGSQL, dbtFireDAC, fmbAuto, {}, {Repeat(u'a', 70)}, {Repeat(u'a', 63)}},
        {"repeated changed names count on: N1, N12, N123", ddPGSQL, dbtFireDAC, fmbAuto, {},
         {"a b", "a b", "a b", "a b"}, {"\"a b\"", "\"a b1\"", "\"a b12\"", "\"a b123\""}},
        {"folding onto another name counts too", ddPGSQL, dbtFireDAC, fmbAuto, {}, {"total", "TOTAL"},
         {"total", "total1"}},
        {"Firebird folds to upper case, quotes a blank", ddFB, dbtIB, fmbAuto, {}, {"CustomerID", "First Name"},
         {"CUSTOMERID", "\"First Name\""}},
        {"MySQL quotes with back quotes", ddMYSQL, dbtFireDAC, fmbAuto, {}, {"Customer Name", "order"},
         {"`Customer Name`", "`ORDER`"}},
        {"SQLite keeps the case", ddSQLite, dbtFireDAC, fmbAuto, {}, {"CustomerID", "select"},
         {"CustomerID", "\"select\""}},
        {"Oracle matching the source quotes its name", ddORA, dbtFireDAC, fmbMatchSource, {}, {"Anything"},
         {"\"Name\""}},
        {"text files only cut", ddASCII, dbtFireDAC, fmbAuto, {}, {"a b " + Repeat(u'c', 40)},
         {"A B " + Repeat(u'C', 27)}},
        {"empty names stay empty", ddPGSQL, dbtFireDAC, fmbAuto, {}, {"", "x y"}, {"", "\"x y\""}},
    };
    for (const TNameCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // Names are made unique within one set of mappings, so every row starts with a fresh one.
        TFieldMappings M;
        M.Params() = C.Params;
        // The source field is "Name" in every mapping. The fmbMatchSource row relies on it: its
        // target "Anything" is expected to turn into the quoted source name.
        for (const QString& N : C.Names)
            M.AddEx(QStringLiteral("Name"), N, QString(), ftUnknown, 0, 0, false, QString(), QString(), QString(),
                    QString());
        // The names are changed in place. The underscore passed last is what blanks become where
        // the kind does not allow them, as in CUSTOMER_N.
        AdjustMappingTargetNames(&M, C.Drv, C.DBE, C.Building, true, u'_');
        QStringList Got;
        for (int I = 0; I < M.Count(); ++I)
            Got << M.GetItem(I)->TrgFieldName();
        EXPECT_EQ(Got, C.Expected);
    }
}

TEST(ExportTargetNames, UnknownKindLeavesNamesAlone)
{
    TFieldMappings M;
    M.AddEx(QStringLiteral("a"), QStringLiteral("a b"), QString(), ftUnknown, 0, 0, false, QString(), QString(),
            QString(), QString());
    // fmbUpper and the blank would both change the name for a known kind, so an unchanged "a b"
    // shows that ddUnknown is left out entirely.
    AdjustMappingTargetNames(&M, ddUnknown, dbtFireDAC, fmbUpper, true, u'_');
    EXPECT_EQ(M.GetItem(0)->TrgFieldName(), QStringLiteral("a b"));
}

} // namespace

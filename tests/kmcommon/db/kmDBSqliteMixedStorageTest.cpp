// SQLite keeps each value in the storage class it was written with, whatever the column was
// declared as: a DECIMAL column holds 0 as an integer and 4.9 as a real. Every value of a data
// set, and their sum, is the one the sqlite3 tool reads, whichever storage class comes first.
#include "kmDBDataSet.h"
#include "kmDBTestHelpers.h"

using kmdbtest::Backend;

namespace {

struct TMixedColumn {
    const char* Column;  // the column, or an expression over the table's columns
    bool Integral;       // its field is an integer field
};

// Columns over both orders of storage classes; the INTEGER column only holds whole numbers.
const TMixedColumn MixedColumns[] = {
    {"d", false},       // DECIMAL(10,2)
    {"n", false},       // NUMERIC
    {"r", false},       // REAL
    {"i", true},        // INTEGER
    {"x", false},       // no declared type
    {"d + 0", false},   // an expression: no declared type either
};

} // namespace

TEST(SqliteMixedStorage, ValuesAndSumsAsTheSqlite3ToolReadsThem)
{
    KM_TARGET(T, Backend::SQLite);
    KM_REQUIRE_PROGRAM("sqlite3");
    const QString IntFirst = kmtest::UniqueName(QStringLiteral("km_mix_int")).toLower();
    const QString RealFirst = kmtest::UniqueName(QStringLiteral("km_mix_real")).toLower();
    QStringList SQL;
    // Rows: integer storage first, then reals; and the other way round.
    const QList<QPair<QString, QStringList>> Tables{
        {IntFirst, {QStringLiteral("0"), QStringLiteral("4.9"), QStringLiteral("0"), QStringLiteral("19.9"),
                    QStringLiteral("12"), QStringLiteral("-0.05")}},
        {RealFirst, {QStringLiteral("9.9"), QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("0.1"),
                     QStringLiteral("123456.78")}}};
    for (const auto& [Table, Values] : Tables) {
        SQL << QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, d DECIMAL(10,2) NOT NULL, n NUMERIC, "
                              "r REAL, i INTEGER, x)").arg(Table);
        int Id = 0;
        for (const QString& V : Values)
            SQL << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %3, %3, %2 * 3, %3)").arg(Table).arg(++Id).arg(V);
    }
    T.exec(SQL);
    // The fixture holds both storage classes in the columns that keep them.
    EXPECT_EQ(kmtest::SqliteCli(T.sqliteFile(), QStringLiteral("SELECT group_concat(typeof(d) || typeof(x), ',') FROM %1")
                                                    .arg(IntFirst)),
              QStringLiteral("integerinteger,realreal,integerinteger,realreal,integerinteger,realreal"));
    auto C = T.connect();
    // Each column read whole, and from the third row on through a parameter (so that both
    // tables start with an integer).
    for (const auto& [Table, Values] : Tables) {
        for (const TMixedColumn& Col : MixedColumns) {
            for (const int First : {0, 3}) {
                const QString Column = QString::fromLatin1(Col.Column);
                SCOPED_TRACE((Table + u' ' + Column + u' ' + QString::number(First)).toStdString());
                const QString Where = QStringLiteral(" WHERE id >= %1").arg(First);
                const QStringList Want = kmtest::SqliteCli(T.sqliteFile(), QStringLiteral("SELECT %1 FROM %2%3 ORDER BY id")
                                                                               .arg(Column, Table, Where))
                                             .split(u'\n');
                const double WantSum = kmtest::SqliteCli(T.sqliteFile(), QStringLiteral("SELECT sum(%1) FROM %2%3")
                                                                             .arg(Column, Table, Where))
                                           .toDouble();
                TKMQuery Q;
                Q.SetConnection(C.get());
                Q.SetSQL(QStringLiteral("SELECT %1 AS v FROM %2%3 ORDER BY id")
                             .arg(Column, Table, First ? QStringLiteral(" WHERE id >= :first") : QString()));
                if (First)
                    Q.ParamByName(QStringLiteral("first")).SetAsInteger(First);
                Q.Open();
                const TField& F = Q.Fields()[0];
                const TFieldType Type = F.DataType();
                EXPECT_EQ(Type == ftInteger || Type == ftLargeint, Col.Integral) << int(Type);
                QStringList Got;
                double Sum = 0;
                for (; !Q.Eof(); Q.Next()) {
                    Sum += F.AsFloat();
                    Got << F.AsString();
                }
                ASSERT_EQ(Got.size(), Want.size());
                for (int R = 0; R < Want.size(); ++R) {
                    bool Ok = false;
                    EXPECT_EQ(Got[R].toDouble(&Ok), Want[R].toDouble()) << "row " << R + 1 << ": " << Got[R].toStdString();
                    EXPECT_TRUE(Ok) << Got[R].toStdString();
                }
                EXPECT_NEAR(Sum, WantSum, 1e-9);
            }
        }
    }
}

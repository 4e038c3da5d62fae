// Parameters of every type go to each server as bound values and come back unchanged, NULL
// included; a value that looks like SQL stays a value; macros substitute names and literals
// that are quoted for the kind of database.
#include "kmDBDataSet.h"
#include "kmDBTestHelpers.h"

#include <QDate>
#include <QDateTime>

using kmdbtest::Backend;

namespace {

QString BlobType(TDBDrv Drv)
{
    switch (Drv) {
    case ddPGSQL: return QStringLiteral("BYTEA");
    case ddMYSQL: return QStringLiteral("LONGBLOB");
    case ddFB: return QStringLiteral("BLOB SUB_TYPE 0");
    default: return QStringLiteral("BLOB");
    }
}

QString TimestampType(TDBDrv Drv) { return Drv == ddMYSQL ? QStringLiteral("DATETIME(3)") : QStringLiteral("TIMESTAMP"); }

class ParamsOn : public ::testing::TestWithParam<Backend> {};

TEST_P(ParamsOn, EveryTypeRoundTrips)
{
    KM_TARGET(T, GetParam());
    const TDBDrv Drv = T.drv();
    const QString Table = kmtest::UniqueName(QStringLiteral("km_par")).toLower();
    T.dropStale(Table);
    T.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, s VARCHAR(60), big BIGINT, f DOUBLE PRECISION, "
                          "money NUMERIC(18,2), d DATE, ts %2, b %3, flag BOOLEAN)")
               .arg(Table, TimestampType(Drv), BlobType(Drv)));
    auto C = T.connect();
    C->Open();

    QByteArray Blob;
    for (int i = 0; i < 1024; ++i)
        Blob.append(char(i * 7));  // every byte value, zeros included
    const QString Text = QStringLiteral("Grüße € ✓ 'quoted' \"double\" ; -- not a comment");
    const qint64 Big = Q_INT64_C(9007199254740993);  // not exact as a double
    const QDateTime Ts(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    // SQLite keeps decimals as doubles: 15 digits are exact there, 18 on the other servers.
    const bool SQLite = Drv == ddSQLite;
    const QString Money = SQLite ? QStringLiteral("1234567890123.45") : QStringLiteral("1234567890123456.78");

    TKMQuery Ins;
    Ins.SetConnection(C.get());
    Ins.SetSQL(QStringLiteral("INSERT INTO %1 (id, s, big, f, money, d, ts, b, flag) "
                              "VALUES (:id, :s, :big, :f, :money, :d, :ts, :b, :flag)").arg(Table));
    ASSERT_EQ(Ins.Params().Count(), 9);
    Ins.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    Ins.ParamByName(QStringLiteral("s")).SetAsString(Text);
    Ins.ParamByName(QStringLiteral("big")).SetAsLargeInt(Big);
    Ins.ParamByName(QStringLiteral("f")).SetAsFloat(-1.5e-7);
    Ins.ParamByName(QStringLiteral("money")).SetAsBCD(Money);
    Ins.ParamByName(QStringLiteral("d")).SetAsDate(QDate(1899, 12, 30));
    Ins.ParamByName(QStringLiteral("ts")).SetAsDateTime(Ts);
    Ins.ParamByName(QStringLiteral("b")).SetAsBlob(Blob);
    Ins.ParamByName(QStringLiteral("flag")).SetAsBoolean(true);
    Ins.ExecSQL();
    // The second row: every value NULL, currency with cents, a value given as text for an
    // integer parameter.
    Ins.ParamByName(QStringLiteral("id")).SetDataType(ftInteger);
    Ins.ParamByName(QStringLiteral("id")).SetValue(QStringLiteral("2"));
    for (const char* N : {"s", "big", "f", "d", "ts", "b", "flag"})
        Ins.ParamByName(QString::fromLatin1(N)).Clear();
    Ins.ParamByName(QStringLiteral("money")).SetAsCurrency(Currency(0.29));
    Ins.ExecSQL();

    TKMQuery Q;
    Q.SetConnection(C.get());
    // The 18 digits of the amount arrive whole on Firebird too, read with a blob in the row.
    Q.SetSQL(QStringLiteral("SELECT id, s, big, f, money, d, ts, b, flag FROM %1 WHERE id = :id").arg(Table));
    Q.ParamByName(QStringLiteral("id")).SetAsInteger(1);
    Q.Open();
    ASSERT_EQ(Q.RecordCount(), 1);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("s")).AsString(), Text);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("big")).AsLargeInt(), Big);
    EXPECT_DOUBLE_EQ(Q.FieldByName(QStringLiteral("f")).AsFloat(), -1.5e-7);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("money")).AsBCD(), Money);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("d")).AsDate(), QDate(1899, 12, 30));
    EXPECT_EQ(Q.FieldByName(QStringLiteral("d")).AsDateTime(), 0.0);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("ts")).AsQDateTime(), Ts);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("b")).AsBytes(), Blob);
    EXPECT_TRUE(Q.FieldByName(QStringLiteral("flag")).AsBoolean());

    Q.Close();
    Q.ParamByName(QStringLiteral("id")).SetAsInteger(2);
    Q.Open();
    ASSERT_EQ(Q.RecordCount(), 1);
    for (const char* N : {"s", "big", "f", "d", "ts", "b", "flag"})
        EXPECT_TRUE(Q.FieldByName(QString::fromLatin1(N)).IsNull()) << N;
    EXPECT_EQ(Q.FieldByName(QStringLiteral("money")).AsString(), QStringLiteral("0.29"));
    EXPECT_EQ(Q.FieldByName(QStringLiteral("money")).AsCurrency(), Currency::FromScaled(2900));
    // The server's own client sees the exact values.
    EXPECT_EQ(T.cli(QStringLiteral("SELECT money FROM %1 ORDER BY id").arg(Table)).split(u'\n'),
              (QStringList{Money, QStringLiteral("0.29")}));
    EXPECT_EQ(T.cli(QStringLiteral("SELECT s FROM %1 WHERE id = 1").arg(Table)), Text);

    // A parameter value that looks like SQL stays a value.
    Q.Close();
    Q.SetSQL(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE s = :s").arg(Table));
    Q.ParamByName(QStringLiteral("s")).SetAsString(QStringLiteral("x' OR '1'='1"));
    Q.Open();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("n")).AsInteger(), 0);
    // A value that does not fit the parameter's type is an error naming the parameter.
    Q.Close();
    Q.SetSQL(QStringLiteral("SELECT id FROM %1 WHERE id = :id").arg(Table));
    Q.ParamByName(QStringLiteral("id")).SetDataType(ftInteger);
    Q.ParamByName(QStringLiteral("id")).SetValue(QStringLiteral("one"));
    try {
        Q.Open();
        ADD_FAILURE() << "opened with a bad value";
    } catch (const EDatabaseError& X) {
        EXPECT_TRUE(X.Message().contains(QLatin1String("'id'"))) << X.Message().toStdString();
    }
    C->Close();
    T.exec(QStringLiteral("DROP TABLE %1").arg(Table));
}

TEST_P(ParamsOn, MacrosSubstituteQuotedNamesAndLiterals)
{
    KM_TARGET(T, GetParam());
    const QString Table = kmtest::UniqueName(QStringLiteral("km Mac\"ro`")).replace(u'_', u' ');
    const QString Quoted = QuoteSQLName(Table, T.drv());
    T.dropStale(Quoted);
    T.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))").arg(Quoted));
    T.exec({QStringLiteral("INSERT INTO %1 (id, name) VALUES (1, 'O''Neil')").arg(Quoted),
            QStringLiteral("INSERT INTO %1 (id, name) VALUES (2, 'plain')").arg(Quoted)});
    auto C = T.connect();
    C->Open();
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetSQL(QStringLiteral("SELECT !cols FROM &tab WHERE name = &who AND id < &lim ORDER BY id"));
    ASSERT_EQ(Q.Macros().Count(), 4);
    Q.MacroByName(QStringLiteral("cols")).SetAsRaw(QStringLiteral("id, name"));
    Q.MacroByName(QStringLiteral("tab")).SetAsIdentifier(Quoted);
    Q.MacroByName(QStringLiteral("who")).SetAsString(QStringLiteral("O'Neil"));
    Q.MacroByName(QStringLiteral("lim")).SetAsInteger(10);
    Q.Open();
    ASSERT_EQ(Q.RecordCount(), 1);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("O'Neil"));
    // A table name with quote characters, given unquoted, is quoted and found all the same.
    Q.Close();
    Q.MacroByName(QStringLiteral("tab")).SetAsIdentifier(Table);
    Q.MacroByName(QStringLiteral("who")).SetAsString(QStringLiteral("plain"));
    Q.Open();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 2);
    // A value that is not a number is refused before anything runs.
    Q.Close();
    Q.MacroByName(QStringLiteral("lim")).SetValue(QStringLiteral("10; DROP TABLE x"));
    EXPECT_THROW(Q.Open(), EDatabaseError);
    C->Close();
    T.exec(QStringLiteral("DROP TABLE %1").arg(Quoted));
}

INSTANTIATE_TEST_SUITE_P(Backends, ParamsOn,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::Firebird, Backend::SQLite,
                                           Backend::OdbcSQLite, Backend::OdbcPostgreSQL),
                         kmdbtest::ParamName);

} // namespace

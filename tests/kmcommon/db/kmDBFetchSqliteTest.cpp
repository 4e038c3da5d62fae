// SQLite results read straight from the statement: every storage class SQLite keeps in a
// column gives the value that the value of Qt's own SQLite driver gives, on the first row and on
// the rows stepped after it; the text of every value written without a text object is byte for
// byte its AsString in UTF-8, and so is the text shown in place (a view of the stored bytes or
// of a small buffer) wherever the value offers one.
#include "kmClientLibs.h"
#include "kmDBDataSet.h"
#include "kmDBFieldText.h"
#include "kmDBTestHelpers.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

using kmdbtest::Backend;

namespace {

// The values of Qt's own driver, one list per row, for the columns of a statement.
QList<QVariantList> QtValues(const QString& File, const QString& SQL)
{
    QList<QVariantList> Rows;
    const QString Name = kmtest::UniqueName(QStringLiteral("qt_sqlite"));
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        Db.setDatabaseName(File);
        EXPECT_TRUE(Db.open());
        QSqlQuery Q(Db);
        Q.setForwardOnly(true);
        Q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        EXPECT_TRUE(Q.exec(SQL));
        while (Q.next()) {
            QVariantList Row;
            for (int I = 0; I < Q.record().count(); ++I)
                Row << Q.value(I);
            Rows << Row;
        }
    }
    QSqlDatabase::removeDatabase(Name);
    return Rows;
}

std::vector<QStringList> ReadAll(TKMConnection& C, const QString& SQL, QList<QList<QByteArray>>* Utf8 = nullptr)
{
    TKMQuery Q;
    Q.SetConnection(&C);
    Q.SetSQL(SQL);
    Q.Open();
    std::vector<QStringList> Rows;
    for (; !Q.Eof(); Q.Next()) {
        QStringList Row;
        QList<QByteArray> Bytes;
        for (int I = 0; I < Q.FieldCount(); ++I) {
            Row << Q.Fields()[I].AsString();
            QByteArray B("<");  // appended to what is there
            Q.Fields()[I].AppendUtf8Text(B);
            Bytes << B.mid(1);
            char Buf[kmdb::FieldTextBufSize];
            QByteArrayView View;
            if (kmdb::FieldUtf8TextView(Q.Fields()[I], Buf, View)) {
                EXPECT_EQ(View.toByteArray(), B.mid(1)) << "field " << I;
            }
        }
        Rows.push_back(Row);
        if (Utf8)
            *Utf8 << Bytes;
    }
    return Rows;
}

} // namespace

TEST(SqliteFetch, NumbersTextsAndBlobsAsQtsDriverGivesThem)
{
    KM_TARGET(T, Backend::SQLite);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_fetch")).toLower();
    // Integers and doubles go into every numeric column; SQLite keeps each as given.
    const QStringList Numbers{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("2147483647"),
                              QStringLiteral("2147483648"), QStringLiteral("-9223372036854775808"),
                              QStringLiteral("9223372036854775807"), QStringLiteral("0.5"), QStringLiteral("-0.0"),
                              QStringLiteral("0.1"), QStringLiteral("-7.25"), QStringLiteral("1e-3"),
                              QStringLiteral("1.5e-4"), QStringLiteral("123456789012345.0"), QStringLiteral("1e14")};
    // Texts, and bytes that are no valid UTF-8, U+FFFE and a NUL character read as text.
    const QStringList Texts{QStringLiteral("'plain'"), QStringLiteral("'  padded  '"), QStringLiteral("''"),
                            QStringLiteral("'Zürich € 中文 😀'"), QStringLiteral("'it''s \"q\", a;b'"),
                            QStringLiteral("CAST(X'41C328' AS TEXT)"), QStringLiteral("CAST(X'41EFBFBE42' AS TEXT)"),
                            QStringLiteral("CAST(X'EFBFBF' AS TEXT)"), QStringLiteral("CAST(X'610062' AS TEXT)"),
                            QStringLiteral("CAST(X'EDA080' AS TEXT)"), QStringLiteral("CAST(X'F0908080' AS TEXT)"),
                            QStringLiteral("'long text that goes over more than eight bytes é and on'")};
    QStringList SQL{QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, I BIGINT, B BOOLEAN, R DOUBLE, "
                                   "V VARCHAR(60), BL BLOB)").arg(Table)};
    int Id = 0;
    for (const QString& N : Numbers)
        SQL << QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %3, %3, NULL, X'00FF')").arg(Table).arg(++Id).arg(N);
    for (const QString& S : Texts)
        SQL << QStringLiteral("INSERT INTO %1 VALUES (%2, NULL, NULL, NULL, %3, NULL)").arg(Table).arg(++Id).arg(S);
    T.exec(SQL);
    auto C = T.connect();
    const QString Select = QStringLiteral("SELECT I, B, R, V, BL FROM %1 ORDER BY ID").arg(Table);
    QList<QList<QByteArray>> Utf8;
    const std::vector<QStringList> Rows = ReadAll(*C, Select, &Utf8);
    const QList<QVariantList> Qt = QtValues(T.sqliteFile(), Select);
    ASSERT_EQ(Rows.size(), size_t(Qt.size()));
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetSQL(Select);
    Q.Open();
    for (int R = 0; R < Qt.size(); ++R, Q.Next()) {
        SCOPED_TRACE("row " + std::to_string(R + 1));
        const QVariantList& V = Qt[R];
        const TFields& F = Q.Fields();
        EXPECT_EQ(F[0].IsNull(), V[0].isNull());
        if (!V[0].isNull()) {
            const double D = V[0].toDouble();
            EXPECT_EQ(F[0].AsLargeInt(), V[0].metaType().id() == QMetaType::Double ? qint64(std::nearbyint(D)) : V[0].toLongLong());
            EXPECT_EQ(F[1].AsBoolean(), D != 0);
            EXPECT_EQ(F[2].AsFloat(), D);
        }
        EXPECT_EQ(F[3].IsNull(), V[3].isNull());
        EXPECT_EQ(F[3].AsString(), V[3].toString());
        EXPECT_EQ(F[4].AsBytes(), V[4].toByteArray());
        for (int Col = 0; Col < F.Count(); ++Col)
            EXPECT_EQ(Utf8[R][Col], Rows[size_t(R)][Col].toUtf8()) << "column " << Col;
    }
}

TEST(SqliteFetch, DateTimeTextsReadAsBeforeOnEveryRow)
{
    KM_TARGET(T, Backend::SQLite);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_fetch_dt")).toLower();
    struct {
        const char* Literal;
        const char* Expected;  // AsString; "!" when the value is refused
    } Cases[] = {
        {"'2024-02-29'", "2024-02-29"},
        {"'2024-02-29 13:45:10'", "2024-02-29 13:45:10"},
        {"'2024-02-29T13:45:10'", "2024-02-29 13:45:10"},
        {"'2024-02-29 13:45:10.125'", "2024-02-29 13:45:10.125"},
        {"'0001-01-01 00:00:00'", "0001-01-01"},
        {"'9999-12-31 23:59:59.999'", "9999-12-31 23:59:59.999"},
        {"' 2024-02-29 08:00:00 '", "2024-02-29 08:00:00"},
        {"'2024-02-29 13:45'", "2024-02-29 13:45:00"},
        // The end of a day is the next day's midnight, across a month's and a year's end.
        {"'2024-02-29 24:00:00'", "2024-03-01"},
        {"'2024-12-31T24:00:00.000'", "2025-01-01"},
        {"'2024-02-29 24:00'", "2024-03-01"},
        {"'2024-02-29 24:00:01'", "!"},
        {"'9999-12-31 24:00:00'", "!"},
        {"'2024-02-30'", "!"},
        {"'2023-02-29 10:00:00'", "!"},
        {"'0000-01-01'", "!"},
        {"'later'", "!"},
    };
    QStringList SQL{QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, DT DATETIME)").arg(Table),
                    QStringLiteral("INSERT INTO %1 VALUES (0, '2000-01-01 00:00:01')").arg(Table)};
    int Id = 0;
    for (const auto& K : Cases)
        SQL << QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(Table).arg(++Id).arg(QString::fromUtf8(K.Literal));
    T.exec(SQL);
    auto C = T.connect();
    Id = 0;
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Literal);
        ++Id;
        // Alone (the row Qt's driver stepped to) and after another row (stepped here).
        for (const QString& Ids : {QString::number(Id), QStringLiteral("0, %1").arg(Id)}) {
            const QString Select = QStringLiteral("SELECT DT FROM %1 WHERE ID IN (%2) ORDER BY ID").arg(Table, Ids);
            if (qstrcmp(K.Expected, "!") == 0) {
                EXPECT_THROW(ReadAll(*C, Select), EDatabaseError);
                continue;
            }
            QList<QList<QByteArray>> Utf8;
            const std::vector<QStringList> Rows = ReadAll(*C, Select, &Utf8);
            ASSERT_FALSE(Rows.empty());
            EXPECT_EQ(Rows.back()[0], QString::fromUtf8(K.Expected));
            EXPECT_EQ(Utf8.back()[0], QByteArray(K.Expected));
        }
    }
}

TEST(SqliteFetch, DoublesWrittenAsFloatToStrWithoutATextObject)
{
    KM_TARGET(T, Backend::SQLite);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_fetch_dbl")).toLower();
    const double Values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 0.2 + 0.1, 1.0 / 3.0, 2.5e-3, 1e-4, 1.5e-4, 9.99e-5,
                             1e-5, 123456789012345.0, 999999999999999.0, 1e15, 1e16, 1234567890123456.0,
                             9007199254740993.0, 1e20, 1e300, 5e-324, 2.2250738585072014e-308, 12.25, -7.5,
                             0.000125, 100.0, 1000000.0, 0.3, 4.35, 1.005, 2.675};
    QStringList SQL{QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, R DOUBLE)").arg(Table)};
    int Id = 0;
    for (double V : Values)
        SQL << QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(Table).arg(++Id).arg(QString::number(V, 'g', 17));
    T.exec(SQL);
    auto C = T.connect();
    QList<QList<QByteArray>> Utf8;
    const std::vector<QStringList> Rows = ReadAll(*C, QStringLiteral("SELECT R FROM %1 ORDER BY ID").arg(Table), &Utf8);
    ASSERT_EQ(Rows.size(), std::size(Values));
    for (size_t I = 0; I < Rows.size(); ++I) {
        SCOPED_TRACE(QString::number(Values[I], 'g', 17).toStdString());
        EXPECT_EQ(Utf8[qsizetype(I)][0], Rows[I][0].toUtf8());
    }
    EXPECT_EQ(Rows[6][0], QStringLiteral("0.3"));
}

TEST(SqliteFetch, DaysOfOneMonthReadInARunAsEachReadsAlone)
{
    // A column counts the day of a plain date text from the day before it when their year and
    // month agree. Days one after another through the ends of months (of leap and common years),
    // and days that no month has, each read alone and all in one run give the same value and
    // text; a day that no month has is refused after a day of its month as it is alone.
    KM_TARGET(T, Backend::SQLite);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_fetch_month")).toLower();
    const char* const Texts[] = {
        "2020-02-01", "2020-02-28", "2020-02-29", "2020-02-30", "2020-02-09", "2020-02-10", "2020-02-1x", "2020-02-00",
        "2020-02-19 10:00:00", "2021-02-27", "2021-02-28", "2021-02-29", "2021-02-01 00:00:01", "2021-04-30",
        "2021-04-31", "2021-04-01", "2021-12-31", "2021-12-32", "2021-12-01", "2100-02-28", "2100-02-29",
        "2000-02-29", "2000-02-01", "0001-01-31", "0001-01-01", "9999-12-01", "9999-12-31", "2021-01-31",
        "2021-01-3 ", "2021-01-03"};
    const int N = int(std::size(Texts));
    QStringList SQL{QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, DT DATETIME, DA DATE)").arg(Table)};
    for (int I = 0; I < N; ++I)
        SQL << QStringLiteral("INSERT INTO %1 VALUES (%2, '%3', '%3')").arg(Table).arg(I + 1).arg(QLatin1String(Texts[I]));
    T.exec(SQL);
    auto C = T.connect();
    for (const QString& Column : {QStringLiteral("DT"), QStringLiteral("DA")}) {
        SCOPED_TRACE(Column.toStdString());
        const QString Select = QStringLiteral("SELECT %1 FROM %2 WHERE ID IN (%3) ORDER BY ID").arg(Column, Table);
        QStringList ReadIds;
        QStringList AloneText;
        for (int Id = 1; Id <= N; ++Id) {
            SCOPED_TRACE(Texts[Id - 1]);
            std::vector<QStringList> Rows;
            try {
                Rows = ReadAll(*C, Select.arg(Id));
            } catch (const EDatabaseError&) {
                EXPECT_THROW(ReadAll(*C, Select.arg(QStringLiteral("%1, %2").arg(Id - 1).arg(Id))), EDatabaseError);
                continue;
            }
            ASSERT_EQ(Rows.size(), 1u);
            ReadIds << QString::number(Id);
            AloneText << Rows[0][0];
        }
        EXPECT_EQ(ReadIds.size(), 22);
        const std::vector<QStringList> Rows = ReadAll(*C, Select.arg(ReadIds.join(QStringLiteral(", "))));
        ASSERT_EQ(Rows.size(), size_t(ReadIds.size()));
        for (qsizetype I = 0; I < ReadIds.size(); ++I) {
            SCOPED_TRACE(Texts[ReadIds[I].toInt() - 1]);
            EXPECT_EQ(Rows[size_t(I)][0], AloneText[I]);
        }
    }
}

TEST(SqliteFetch, DateTimeTextsOfOneDayReadInARunAsEachReadsAlone)
{
    // A column takes the day of a plain date text from the text before it when their first ten
    // bytes agree. Texts of one day in and out of the plain form, each read alone (the row Qt's
    // driver converts) and all in one run (the rows stepped here) give the same value and text.
    KM_TARGET(T, Backend::SQLite);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_fetch_day")).toLower();
    const char* const Texts[] = {
        "2020-01-05 07:08:09", "2020-1-5", "2020-01-05 7:08", "2020-01-05", "2020-01-05T07:08:09",
        "2020-01-05 07:08:09.5", "2020-01-05 07:08:09.123456", "2020-01-05 07:08:09+02:00", "2020-01-05T07:08:09Z",
        "2020-01-05 24:00:00", "2020-01-05 25:00:00", "2020-01-05 07:60:00", "2020-01-05x07:08:09",
        "2020-01-05 00:00:00", "2020-01-05 00:00:00.000", "2020-01-05 12:00:00.010", "2020-01-05 07:08",
        "2020-01-06 00:00:00", "2020-01-05 07:08:09.999", "2020-02-30 10:00:00", "2020-02-30", "2020-01-05",
        " 2020-01-05", "2020-01-05   ", "20200105", "2020-01-0507:08:09", "2019-12-31 23:59:59.999",
        "2020-01-05 23:59:59", "2020-01-05 07:08:09.1234", "2020-01-05 07:08:09,123", "2020-01-05 07:08:09 ",
        "0001-01-01", "0001-01-01 00:00:01", "9999-12-31", "9999-12-31 24:00:00", "2020-01-05 07:08:09"};
    const int N = int(std::size(Texts));
    QStringList SQL{QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, DT DATETIME, DA DATE)").arg(Table)};
    for (int I = 0; I < N; ++I)
        SQL << QStringLiteral("INSERT INTO %1 VALUES (%2, '%3', '%3')").arg(Table).arg(I + 1).arg(QLatin1String(Texts[I]));
    T.exec(SQL);
    auto C = T.connect();
    for (const QString& Column : {QStringLiteral("DT"), QStringLiteral("DA")}) {
        SCOPED_TRACE(Column.toStdString());
        const QString Select = QStringLiteral("SELECT %1 FROM %2 WHERE ID IN (%3) ORDER BY ID").arg(Column, Table);
        QStringList ReadIds;
        QStringList AloneText;
        QList<QByteArray> AloneUtf8;
        for (int Id = 1; Id <= N; ++Id) {
            SCOPED_TRACE(Texts[Id - 1]);
            QList<QList<QByteArray>> Utf8;
            std::vector<QStringList> Rows;
            try {
                Rows = ReadAll(*C, Select.arg(Id), &Utf8);
            } catch (const EDatabaseError&) {
                // Refused alone, refused after a plain text of its day.
                EXPECT_THROW(ReadAll(*C, Select.arg(QStringLiteral("1, %1").arg(Id))), EDatabaseError);
                continue;
            }
            ASSERT_EQ(Rows.size(), 1u);
            ReadIds << QString::number(Id);
            AloneText << Rows[0][0];
            AloneUtf8 << Utf8[0][0];
        }
        ASSERT_GT(ReadIds.size(), 20);
        QList<QList<QByteArray>> Utf8;
        const std::vector<QStringList> Rows = ReadAll(*C, Select.arg(ReadIds.join(QStringLiteral(", "))), &Utf8);
        ASSERT_EQ(Rows.size(), size_t(ReadIds.size()));
        for (qsizetype I = 0; I < ReadIds.size(); ++I) {
            SCOPED_TRACE(Texts[ReadIds[I].toInt() - 1]);
            EXPECT_EQ(Rows[size_t(I)][0], AloneText[I]);
            EXPECT_EQ(Utf8[I][0], AloneUtf8[I]);
        }
    }
}

TEST(SqliteFetch, ManyDoublesWrittenAsFloatToStrWithoutATextObject)
{
    // Whole numbers of tenths, hundredths ... hundred-millionths of every size up to and beyond
    // fifteen digits, negative ones, and quotients of random integers (most with seventeen
    // digits): the text written in place is FloatToStr's, byte for byte.
    KM_TARGET(T, Backend::SQLite);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_fetch_dbls")).toLower();
    T.exec(QStringList{
        QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, R DOUBLE)").arg(Table),
        QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 4000) "
                       "INSERT INTO %1 SELECT NULL, (random() % CAST(power(10, 1 + g % 17) AS INTEGER)) * 1.0 "
                       "/ power(10, g % 9) FROM s").arg(Table),
        QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 1000) "
                       "INSERT INTO %1 SELECT NULL, (random() % 1000000) * 1.0 / (1 + abs(random() % 1000)) FROM s").arg(Table),
        QStringLiteral("INSERT INTO %1 (R) VALUES (0.000001), (0.0000015), (0.0000001), (999999999999999), "
                       "(999999999999999.5), (99999999999999.9), (9999999.999999), (-0.000001), (1e-7), (123.456789), "
                       "(0.1), (0.7), (1.1), (2.675), (1.005), (4503599627370496.5), (9007199254740992)").arg(Table),
    });
    auto C = T.connect();
    QList<QList<QByteArray>> Utf8;
    const std::vector<QStringList> Rows = ReadAll(*C, QStringLiteral("SELECT R FROM %1 ORDER BY ID").arg(Table), &Utf8);
    ASSERT_EQ(Rows.size(), 5017u);
    int Differ = 0;
    for (size_t I = 0; I < Rows.size(); ++I)
        if (Utf8[qsizetype(I)][0] != Rows[I][0].toUtf8() && ++Differ <= 10)
            ADD_FAILURE() << "row " << I + 1 << ": " << Utf8[qsizetype(I)][0].toStdString() << " against "
                          << Rows[I][0].toStdString();
    EXPECT_EQ(Differ, 0);
}

TEST(SqliteFetch, LibraryLoadedAtTheFirstReadAndRowsThroughQtsDriverWithoutIt)
{
    // SQLite's library is loaded when rows are first read straight from a statement; where it
    // cannot be loaded, the same fields and values come through Qt's driver.
    KM_TARGET(T, Backend::SQLite);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_fetch_lib")).toLower();
    T.exec({QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, I BIGINT, R DOUBLE, V VARCHAR(20), BL BLOB, "
                           "DT DATETIME, DA DATE)").arg(Table),
            QStringLiteral("INSERT INTO %1 VALUES (1, 9223372036854775807, 0.1, 'Zürich €', X'00FF', "
                           "'2024-02-29 13:45:10.125', '2024-02-29')").arg(Table),
            QStringLiteral("INSERT INTO %1 VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL)").arg(Table),
            QStringLiteral("INSERT INTO %1 VALUES (3, -5, -7.25, '', X'', '0001-01-01 00:00:00', '9999-12-31')").arg(Table)});
    struct TRead {
        QStringList Fields;
        std::vector<QStringList> Rows;
        QList<QList<QByteArray>> Bytes;
    };
    auto Read = [&] {
        auto C = T.connect();
        TRead R;
        const QString Select = QStringLiteral("SELECT I, R, V, BL, DT, DA FROM %1 ORDER BY ID").arg(Table);
        TKMQuery Q;
        Q.SetConnection(C.get());
        Q.SetSQL(Select);
        Q.Open();
        for (int I = 0; I < Q.FieldCount(); ++I)
            R.Fields << QStringLiteral("%1 %2").arg(Q.Fields()[I].FieldName()).arg(int(Q.Fields()[I].DataType()));
        Q.Close();
        R.Rows = ReadAll(*C, Select, &R.Bytes);
        return R;
    };
    TkmSharedLib& Lib = SqliteClientLib();
    struct TRestore {
        TkmSharedLib& Lib;
        ~TRestore() { Lib.SetNamesForTest({}); }
    } Restore{Lib};
    Lib.SetNamesForTest({});
    ASSERT_FALSE(Lib.IsLoaded());
    const TRead Straight = Read();
    EXPECT_TRUE(Lib.IsLoaded());
    Lib.SetNamesForTest({QByteArrayLiteral("libkm-no-such-sqlite.so.9")});
    const TRead ThroughQt = Read();
    EXPECT_FALSE(Lib.IsLoaded());
    EXPECT_TRUE(Lib.Error().contains(QLatin1String("libkm-no-such-sqlite.so.9"))) << Lib.Error().toStdString();
    ASSERT_EQ(Straight.Rows.size(), 3u);
    EXPECT_EQ(Straight.Fields, ThroughQt.Fields);
    EXPECT_EQ(Straight.Rows, ThroughQt.Rows);
    EXPECT_EQ(Straight.Bytes, ThroughQt.Bytes);
    EXPECT_EQ(Straight.Rows[0][0], QStringLiteral("9223372036854775807"));
    EXPECT_EQ(Straight.Rows[0][2], QStringLiteral("Zürich €"));
}

// Values at the edges of every server's types read through the data set exactly as the
// server's own client shows them (or refused with an error where no value type here holds
// them, never read as another value or as NULL), then written back and bound as parameters
// and checked with the client again. Runs with TZ=Europe/Berlin, so that wall-clock values in
// the hour the clock skips in spring show whether they pass through the local time zone, and
// the ODBC backends under a comma-decimal locale.
#include "kmDBDataSet.h"
#include "kmDBTestHelpers.h"
#include "kmDBUniDirectional.h"

#include <clocale>
#include <ctime>

using kmdbtest::Backend;

namespace {

struct Case {
    const char* Type;
    const char* Literal;   // as inserted by the server's client
    const char* Expected;  // AsString; "!" when reading must fail; "hex:" for AsBytes
    bool WriteBack;        // the value is kept whole, so writing and binding it must give it back
};

std::vector<Case> CasesOf(Backend B)
{
    switch (B) {
    case Backend::PostgreSQL:
        return {{"numeric(19,4)", "922337203685477.5807", "922337203685477.5807", true},
                {"numeric(38,10)", "-12345678901234567890.0123456789", "-12345678901234567890.0123456789", true},
                {"money", "12.34", "12.34", true},
                {"money", "950000000000000", "!", false},
                {"timestamp", "'2024-12-31 23:59:59.9996'", "2024-12-31 23:59:59.999600", false},
                {"timestamp", "'9999-12-31 23:59:59.999999'", "9999-12-31 23:59:59.999999", false},
                {"timestamp", "'2024-03-31 02:30:00'", "2024-03-31 02:30:00", true},
                {"timestamp(3)", "'2024-10-27 02:30:00.125'", "2024-10-27 02:30:00.125", true},
                {"timestamptz", "'2024-12-31 23:59:59.9996+00'", "2024-12-31 23:59:59.999600", false},
                {"timetz", "'12:34:56.789+02'", "12:34:56.789+02", false},
                {"time", "'23:59:59.999999'", "23:59:59.999", false},
                {"time", "'24:00:00'", "24:00:00", false},
                {"date", "'infinity'", "!", false},
                {"timestamp", "'-infinity'", "!", false},
                {"date", "'0044-03-15 BC'", "!", false},
                {"bigint", "-9223372036854775808", "-9223372036854775808", true}};
    case Backend::MariaDB:
        return {{"bigint unsigned", "18446744073709551615", "18446744073709551615", true},
                {"decimal(65,30)", "-12345678901234567890.0123456789", "-12345678901234567890.0123456789", true},
                {"datetime(6)", "'2024-12-31 23:59:59.9996'", "2024-12-31 23:59:59.999600", false},
                {"datetime(6)", "'9999-12-31 23:59:59.999999'", "9999-12-31 23:59:59.999999", false},
                {"timestamp(6) null", "'2024-12-31 23:59:59.999999'", "2024-12-31 23:59:59.999999", false},
                {"datetime", "'2024-03-31 02:30:00'", "2024-03-31 02:30:00", true},
                {"time(6)", "'838:59:59.999999'", "838:59:59.999", false},
                {"time(3)", "'-01:30:00.500'", "-01:30:00.500", true},
                {"time", "'25:00:00'", "25:00:00", true},
                {"bit(16)", "b'1111000010000001'", "hex:f081", true},
                {"bit(1)", "b'1'", "hex:01", true},
                {"binary(4)", "x'00ff8000'", "hex:00ff8000", true},
                {"int unsigned", "4294967295", "4294967295", true}};
    case Backend::Firebird:
        return {{"numeric(9,2)", "1234567.89", "1234567.89", true},
                {"numeric(18,4)", "12345678901.2345", "12345678901.2345", true},
                {"decimal(18,9)", "-999999.999999999", "-999999.999999999", true},
                {"numeric(18,4)", "922337203685477.5807", "922337203685477.5807", true},
                {"numeric(18,4)", "-922337203685477.5808", "-922337203685477.5808", true},
                {"decimal(18,9)", "999999999.999999999", "999999999.999999999", true},
                {"numeric(18,6)", "-0.000001", "-0.000001", true},
                {"numeric(4,2)", "-99.99", "-99.99", true},
                {"bigint", "-9223372036854775808", "-9223372036854775808", true},
                {"char(16) character set octets", "x'00ff10e2809c80c0c1f5f8fe7f0a0d00'", "hex:00ff10e2809c80c0c1f5f8fe7f0a0d00", true},
                {"char(4) character set octets", "x'80ff'", "hex:80ff0000", true},
                {"varchar(8) character set octets", "x'c3'", "hex:c3", true},
                {"boolean", "true", "True", true},
                {"date", "'0001-01-01'", "0001-01-01", true},
                {"timestamp", "'2024-03-31 02:30:00'", "2024-03-31 02:30:00", true},
                {"timestamp", "'2024-12-31 23:59:59.9999'", "2024-12-31 23:59:59.999", false},
                {"char(10)", "'абв'", "абв       ", true},
                {"time", "'23:59:59.9999'", "23:59:59.999", false}};
    case Backend::SQLite:
    case Backend::OdbcSQLite:
        return {{"datetime", "'2024-03-31 02:30:00'", "2024-03-31 02:30:00", true},
                {"datetime", "'2024-12-31 23:59:59.999'", "2024-12-31 23:59:59.999", true},
                {"numeric(10,2)", "12.5", "12.5", true},
                {"boolean", "1", "True", true}};
    case Backend::OdbcPostgreSQL:
        return {{"numeric(19,4)", "922337203685477.5807", "922337203685477.5807", true},
                {"numeric(10,2)", "1.5", "1.5", true},
                {"money", "12.34", "12.34", false},
                {"timestamp", "'2024-03-31 02:30:00'", "2024-03-31 02:30:00", true},
                {"timestamp", "'2024-12-31 23:59:59.9996'", "2024-12-31 23:59:59.999600", false},
                {"timetz", "'12:34:56.789+02'", "12:34:56.789+02", false},
                {"time(3)", "'23:59:59.125'", "23:59:59.125", false},
                {"date", "'2024-02-29'", "2024-02-29", true},
                {"date", "'infinity'", "!", false},
                {"date", "'-infinity'", "!", false},
                {"timestamp", "'infinity'", "!", false},
                {"timestamp", "'-infinity'", "!", false},
                // The driver gives 'infinity' as this very text; the value is told apart.
                {"timestamp", "'9999-12-31 23:59:59'", "9999-12-31 23:59:59", true},
                {"timestamp(3)", "'9999-12-31 23:59:59.125'", "9999-12-31 23:59:59.125", true},
                {"timestamp", "'9999-12-31 23:59:58'", "9999-12-31 23:59:58", true},
                {"timestamp(6)", "'2024-10-27 02:30:00.123456'", "2024-10-27 02:30:00.123456", false},
                {"timestamp", "'0044-03-15 12:00:00 BC'", "!", false},
                {"timestamptz", "'infinity'", "!", false},
                {"date", "'0001-01-01'", "0001-01-01", true},
                {"boolean", "true", "True", true},
                {"boolean", "false", "False", true}};
    }
    return {};
}

// Runs the test body with TZ (and for ODBC the numeric locale) set, restoring both after.
class LocalClock {
public:
    explicit LocalClock(bool CommaLocale)
    {
        FTz = qgetenv("TZ");
        FHadTz = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        if (CommaLocale) {
            FLocale = std::setlocale(LC_ALL, nullptr);
            std::setlocale(LC_ALL, "de_DE.UTF-8");
        }
    }
    ~LocalClock()
    {
        if (FHadTz)
            qputenv("TZ", FTz);
        else
            qunsetenv("TZ");
        tzset();
        if (!FLocale.empty())
            std::setlocale(LC_ALL, FLocale.c_str());
    }

private:
    QByteArray FTz;
    bool FHadTz = false;
    std::string FLocale;
};

bool IsDecimal(TFieldType T) { return T == ftBCD || T == ftFMTBcd || T == ftCurrency; }
bool IsBytes(TFieldType T) { return T == ftBytes || T == ftVarBytes || T == ftBlob; }

// The client's expression for the bytes of column i as hexadecimal digits (Firebird's isql
// shows OCTETS so by itself).
QString HexOf(Backend B, size_t i)
{
    const QString C = QStringLiteral("c%1").arg(i);
    switch (B) {
    case Backend::MariaDB: return QStringLiteral("HEX(CAST(%1 AS BINARY))").arg(C);
    case Backend::PostgreSQL: case Backend::OdbcPostgreSQL: return QStringLiteral("encode(%1, 'hex')").arg(C);
    case Backend::SQLite: case Backend::OdbcSQLite: return QStringLiteral("hex(%1)").arg(C);
    case Backend::Firebird: return C;
    }
    return C;
}

QString WithoutTrailingZeros(QString S)
{
    if (S.contains(u'.')) {
        while (S.endsWith(u'0'))
            S.chop(1);
        if (S.endsWith(u'.'))
            S.chop(1);
    }
    return S;
}

class ExactValuesOn : public ::testing::TestWithParam<Backend> {};

TEST_P(ExactValuesOn, ReadWrittenAndBoundAsTheServerHoldsThem)
{
    KM_TARGET(T, GetParam());
    const bool Odbc = GetParam() == Backend::OdbcPostgreSQL || GetParam() == Backend::OdbcSQLite;
    LocalClock Clock(Odbc);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_exact")).toLower();
    T.dropStale(Table);
    const std::vector<Case> Cases = CasesOf(GetParam());
    QStringList Cols{QStringLiteral("id INTEGER NOT NULL PRIMARY KEY")}, Vals{QStringLiteral("1")}, WbCols;
    for (size_t i = 0; i < Cases.size(); ++i) {
        Cols << QStringLiteral("c%1 %2").arg(i).arg(QString::fromUtf8(Cases[i].Type));
        Vals << QString::fromUtf8(Cases[i].Literal);
        if (Cases[i].WriteBack)
            WbCols << QStringLiteral("c%1").arg(i);
    }
    T.exec({QStringLiteral("CREATE TABLE %1 (%2)").arg(Table, Cols.join(u',')),
            QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Table, Vals.join(u','))});
    {
        auto C = T.connect();
        for (size_t i = 0; i < Cases.size(); ++i) {
            const Case& K = Cases[i];
            SCOPED_TRACE(std::string(K.Type) + " " + K.Literal);
            TKMQuery Q;
            Q.SetConnection(C.get());
            Q.SetSQL(QStringLiteral("SELECT c%1 FROM %2 WHERE id = 1").arg(i).arg(Table));
            const QString Expected = QString::fromUtf8(K.Expected);
            if (Expected == u"!") {
                EXPECT_THROW(Q.Open(), EDatabaseError) << "a value no type here holds is refused";
                continue;
            }
            ASSERT_NO_THROW(Q.Open());
            const TField& F = Q.Fields()[0];
            ASSERT_FALSE(F.IsNull());
            if (Expected.startsWith(u"hex:")) {
                EXPECT_EQ(F.AsBytes().toHex(), Expected.mid(4).toLatin1());
                EXPECT_EQ(T.cli(QStringLiteral("SELECT %1 FROM %2 WHERE id = 1").arg(HexOf(GetParam(), i), Table)).toLower(),
                          Expected.mid(4));
            } else
                EXPECT_EQ(F.AsString(), Expected);
            // Decimals: the client shows the same digits (with the trailing zeros of the scale).
            if (IsDecimal(F.DataType()) && F.DataType() != ftCurrency) {
                EXPECT_EQ(WithoutTrailingZeros(T.cli(QStringLiteral("SELECT c%1 FROM %2 WHERE id = 1").arg(i).arg(Table))), Expected);
            }
            // The client shows the same value (the client's own form, with more fractional
            // digits where the server keeps them).
            if (K.WriteBack && !IsDecimal(F.DataType()) && !IsBytes(F.DataType()) && F.DataType() != ftWideString &&
                F.DataType() != ftFixedWideChar && F.DataType() != ftBoolean) {
                EXPECT_TRUE(T.cli(QStringLiteral("SELECT c%1 FROM %2 WHERE id = 1").arg(i).arg(Table)).startsWith(Expected));
            }
        }
        // Writing the values back: a second record gets every value of the first through the
        // fields, and the client sees the same values in both.
        TKMQuery W;
        W.SetConnection(C.get());
        W.SetSQL(QStringLiteral("SELECT id, %1 FROM %2 WHERE id = 1").arg(WbCols.join(u','), Table));
        W.Open();
        std::vector<QVariant> Values;
        for (int f = 1; f < W.FieldCount(); ++f)
            Values.push_back(IsDecimal(W.Fields()[f].DataType()) ? QVariant(W.Fields()[f].AsBCD())
                             : IsBytes(W.Fields()[f].DataType()) ? QVariant(W.Fields()[f].AsBytes())
                                                                 : QVariant(W.Fields()[f].AsString()));
        W.Append();
        W.FieldByName(QStringLiteral("id")).SetAsInteger(2);
        for (int f = 1; f < W.FieldCount(); ++f)
            W.Fields()[f].SetAsVariant(Values[size_t(f - 1)]);
        W.Post();
        for (const QString& Col : WbCols) {
            SCOPED_TRACE(Col.toStdString());
            const QString One = T.cli(QStringLiteral("SELECT %1 FROM %2 WHERE id = 1").arg(Col, Table));
            EXPECT_EQ(T.cli(QStringLiteral("SELECT %1 FROM %2 WHERE id = 2").arg(Col, Table)), One);
            // Bound as a parameter, the value read finds its record.
            W.First();
            const TField& F = W.FieldByName(Col);
            TKMQuery P;
            P.SetConnection(C.get());
            P.SetSQL(QStringLiteral("SELECT id FROM %1 WHERE %2 = :v ORDER BY id").arg(Table, Col));
            P.ParamByName(QStringLiteral("v")).SetDataType(F.DataType());
            P.ParamByName(QStringLiteral("v")).SetValue(IsDecimal(F.DataType()) ? QVariant(F.AsBCD()) : F.AsVariant());
            P.Open();
            EXPECT_EQ(P.RecordCount(), 2);
        }
    }
    T.exec(QStringLiteral("DROP TABLE %1").arg(Table));
}

// Firebird rows are read from the client library, blobs included (in the transaction the
// statement runs in), so that scaled integers and bytes stay whole beside a blob, whether the
// blob is a column of a table, of a system table or made by an expression, and in rows this
// connection has not committed yet.
TEST(ExactValuesFirebird, DecimalsAndBytesBesideBlobs)
{
    KM_TARGET(T, Backend::Firebird);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_exfb")).toLower();
    T.dropStale(Table);
    T.exec({QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, n NUMERIC(18,4), b BLOB SUB_TYPE 0, "
                           "t BLOB SUB_TYPE TEXT, o CHAR(4) CHARACTER SET OCTETS)").arg(Table),
            QStringLiteral("INSERT INTO %1 VALUES (1, 922337203685477.5807, x'00ff80', 'абв', x'80ff')").arg(Table)});
    // A blob larger than one segment, made by the server.
    const QString Big = QStringLiteral("LPAD('', 100000, 'xyz\u00e9')");
    {
        auto C = T.connect();
        TKMQuery Q;
        Q.SetConnection(C.get());
        Q.SetSQL(QStringLiteral("SELECT n, b, t, o FROM %1 WHERE id = 1").arg(Table));
        ASSERT_NO_THROW(Q.Open());
        EXPECT_EQ(Q.FieldByName(QStringLiteral("n")).AsBCD(), QStringLiteral("922337203685477.5807"));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("o")).AsBytes().toHex(), QByteArray("80ff0000"));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("b")).AsBytes().toHex(), QByteArray("00ff80"));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("t")).DataType(), ftWideMemo);
        EXPECT_EQ(Q.FieldByName(QStringLiteral("t")).AsString(), QStringLiteral("абв"));
        Q.Close();
        // Blobs made by expressions, beside values Qt's driver would not read whole.
        Q.SetSQL(QStringLiteral("SELECT n, o, CAST('xy' AS BLOB SUB_TYPE TEXT) AS e, CAST(x'00ff' AS BLOB SUB_TYPE 0) AS eb, "
                                "CAST(NULL AS BLOB SUB_TYPE TEXT) AS en, "
                                "LPAD(CAST('' AS BLOB SUB_TYPE TEXT), 100000, 'xyz') AS big FROM %1 ORDER BY id").arg(Table));
        ASSERT_NO_THROW(Q.Open());
        EXPECT_EQ(Q.FieldByName(QStringLiteral("n")).AsBCD(), QStringLiteral("922337203685477.5807"));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("o")).AsBytes().toHex(), QByteArray("80ff0000"));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("e")).AsString(), QStringLiteral("xy"));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("eb")).AsBytes().toHex(), QByteArray("00ff"));
        EXPECT_TRUE(Q.FieldByName(QStringLiteral("en")).IsNull());
        // Larger than one segment of the client library.
        EXPECT_EQ(Q.FieldByName(QStringLiteral("big")).AsString(), QStringLiteral("xyz").repeated(33334).left(100000));
        Q.Close();
        // Blobs of the system tables: a column's default source and the text of a trigger.
        const QString Trigger = kmtest::UniqueName(QStringLiteral("km_exfbt")).toLower();
        T.exec(QStringLiteral("CREATE TRIGGER %1 FOR %2 BEFORE INSERT AS BEGIN NEW.n = NEW.n + 0; END").arg(Trigger, Table));
        Q.SetSQL(QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) AS nm, RDB$TRIGGER_SOURCE AS src FROM RDB$TRIGGERS "
                                "WHERE RDB$TRIGGER_NAME = UPPER('%1')").arg(Trigger));
        ASSERT_NO_THROW(Q.Open());
        ASSERT_EQ(Q.RecordCount(), 1);
        EXPECT_TRUE(Q.FieldByName(QStringLiteral("src")).AsString().contains(QStringLiteral("NEW.n = NEW.n + 0;")));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("src")).AsString(),
                  T.cli(QStringLiteral("SELECT CAST(RDB$TRIGGER_SOURCE AS VARCHAR(200)) FROM RDB$TRIGGERS "
                                       "WHERE RDB$TRIGGER_NAME = UPPER('%1')").arg(Trigger)));
        Q.Close();
        T.exec(QStringLiteral("DROP TRIGGER %1").arg(Trigger));
        // A row of this connection's open transaction, with its blobs.
        C->StartTransaction();
        C->ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (2, -0.0001, x'01', 'ü', x'00')").arg(Table));
        Q.SetSQL(QStringLiteral("SELECT n, b, t, o FROM %1 WHERE id = 2").arg(Table));
        ASSERT_NO_THROW(Q.Open());
        EXPECT_EQ(Q.FieldByName(QStringLiteral("n")).AsBCD(), QStringLiteral("-0.0001"));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("b")).AsBytes(), QByteArray("\x01"));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("t")).AsString(), QStringLiteral("ü"));
        EXPECT_EQ(Q.FieldByName(QStringLiteral("o")).AsBytes().toHex(), QByteArray("00000000"));
        Q.Close();
        C->Rollback();
        // Read from first to last once, a blob in every row.
        Q.SetSQL(QStringLiteral("SELECT n, t FROM %1 ORDER BY id").arg(Table));
        SetUniDirectional(Q, true);
        ASSERT_NO_THROW(Q.Open());
        EXPECT_EQ(Q.FieldByName(QStringLiteral("t")).AsString(), QStringLiteral("абв"));
        Q.Next();
        EXPECT_TRUE(Q.Eof());
        Q.Close();
    }
    T.exec(QStringLiteral("DROP TABLE %1").arg(Table));
}

// The one row of an EXECUTE PROCEDURE and of a data change with RETURNING is read from the
// client library as SELECT rows are: Qt's driver would hand NUMERIC(18,4) over as a double,
// which keeps 15 to 17 of its 18 digits. The same row comes back whole when Post reads what
// the server gave an inserted record.
TEST(ExactValuesFirebird, ProcedureResultsAndReturnedValues)
{
    KM_TARGET(T, Backend::Firebird);
    const QString Table = kmtest::UniqueName(QStringLiteral("km_exfbr")).toLower();
    const QString Proc = Table + QStringLiteral("_p");
    T.dropStale(Table);
    const QString Exact = QStringLiteral("12345678901234.5678");
    T.exec({QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, n NUMERIC(18,4), t BLOB SUB_TYPE TEXT)").arg(Table),
            QStringLiteral("CREATE TRIGGER %1_bi FOR %1 BEFORE INSERT AS BEGIN IF (NEW.n IS NULL) THEN NEW.n = %2; END")
                .arg(Table, Exact),
            QStringLiteral("CREATE PROCEDURE %1 (k INTEGER) RETURNS (n NUMERIC(18,4), v VARCHAR(10), m NUMERIC(18,4), "
                           "b BLOB SUB_TYPE TEXT) AS BEGIN n = %2 * k; v = 'abc'; m = NULL; b = 'blob ' || k; END")
                .arg(Proc, Exact)});
    {
        auto C = T.connect();
        TKMQuery Q;
        Q.SetConnection(C.get());
        // The procedure's row, with a parameter, twice over (each execution hands its own row).
        Q.SetSQL(QStringLiteral("EXECUTE PROCEDURE %1 :k").arg(Proc));
        for (int K : {1, -1}) {
            Q.ParamByName(QStringLiteral("k")).SetAsInteger(K);
            ASSERT_NO_THROW(Q.Open());
            ASSERT_EQ(Q.RecordCount(), 1);
            EXPECT_EQ(Q.FieldByName(QStringLiteral("n")).AsBCD(), K < 0 ? u'-' + Exact : Exact);
            EXPECT_EQ(Q.FieldByName(QStringLiteral("v")).AsString(), QStringLiteral("abc"));
            EXPECT_TRUE(Q.FieldByName(QStringLiteral("m")).IsNull());
            EXPECT_EQ(Q.FieldByName(QStringLiteral("b")).AsString(), QStringLiteral("blob %1").arg(K));
            Q.Close();
        }
        // RETURNING of an insert run as a query.
        Q.SetSQL(QStringLiteral("INSERT INTO %1 (id) VALUES (1) RETURNING id, n").arg(Table));
        ASSERT_NO_THROW(Q.Open());
        EXPECT_EQ(Q.FieldByName(QStringLiteral("n")).AsBCD(), Exact);
        Q.Close();
        EXPECT_EQ(WithoutTrailingZeros(T.cli(QStringLiteral("SELECT n FROM %1 WHERE id = 1").arg(Table))), Exact);
        // Post of an inserted record reads the value the trigger gave it through RETURNING.
        Q.SetSQL(QStringLiteral("SELECT id, n FROM %1 ORDER BY id").arg(Table));
        ASSERT_NO_THROW(Q.Open());
        Q.Append();
        Q.FieldByName(QStringLiteral("id")).SetAsInteger(2);
        ASSERT_NO_THROW(Q.Post());
        EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 2);
        EXPECT_EQ(Q.FieldByName(QStringLiteral("n")).AsBCD(), Exact);
        Q.Close();
    }
    T.exec({QStringLiteral("DROP PROCEDURE %1").arg(Proc), QStringLiteral("DROP TABLE %1").arg(Table)});
}

INSTANTIATE_TEST_SUITE_P(, ExactValuesOn,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::Firebird, Backend::SQLite,
                                           Backend::OdbcSQLite, Backend::OdbcPostgreSQL),
                         kmdbtest::ParamName);

} // namespace

// A data set over a table of 10,000 rows on every backend: the cursor, bookmarks, Locate, the
// client-side filter and index give the rows that the equivalent SQL gives when the server
// does the WHERE and ORDER BY; edits, inserts and deletes are seen by the server's own client.
#include "kmDBDataSet.h"
#include "kmDBTestHelpers.h"
#include "kmDBUniDirectional.h"

#include <QDate>

using kmdbtest::Backend;

namespace {

constexpr int RowCount = 10000;

// name alternates its case with the parity of id and repeats every 47 ids; amount has cents;
// d walks over 1000 days.
QStringList FillSQL(Backend B, const QString& T)
{
    switch (B) {
    case Backend::PostgreSQL:
    case Backend::OdbcPostgreSQL:
        return {QStringLiteral("INSERT INTO %1 SELECT g, CASE WHEN g %% 2 = 0 THEN 'item' ELSE 'ITEM' END || '-' || (g %% 47), "
                              "(g * 37) %% 1000 + 0.25 * (g %% 4), DATE '2020-01-01' + (g %% 1000) "
                              "FROM generate_series(1, %2) g").arg(T).arg(RowCount).replace(QLatin1String("%%"), QLatin1String("%"))};
    case Backend::MariaDB:
        return {QStringLiteral("SET SESSION max_recursive_iterations = 100000"),
                QStringLiteral("INSERT INTO %1 WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %2) "
                              "SELECT g, CONCAT(CASE WHEN MOD(g, 2) = 0 THEN 'item' ELSE 'ITEM' END, '-', MOD(g, 47)), "
                              "MOD(g * 37, 1000) + 0.25 * MOD(g, 4), DATE_ADD('2020-01-01', INTERVAL MOD(g, 1000) DAY) FROM s")
            .arg(T).arg(RowCount)};
    case Backend::Firebird:
        return {QStringLiteral("EXECUTE BLOCK AS DECLARE g INTEGER = 1; BEGIN WHILE (g <= %2) DO BEGIN "
                              "INSERT INTO %1 VALUES (:g, CASE WHEN MOD(:g, 2) = 0 THEN 'item' ELSE 'ITEM' END || '-' || MOD(:g, 47), "
                              "MOD(:g * 37, 1000) + 0.25 * MOD(:g, 4), DATEADD(MOD(:g, 1000) DAY TO DATE '2020-01-01')); "
                              "g = g + 1; END END").arg(T).arg(RowCount)};
    case Backend::SQLite:
    case Backend::OdbcSQLite:
        return {QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %2) "
                              "INSERT INTO %1 SELECT g, CASE WHEN g % 2 = 0 THEN 'item' ELSE 'ITEM' END || '-' || (g % 47), "
                              "(g * 37) % 1000 + 0.25 * (g % 4), date('2020-01-01', '+' || (g % 1000) || ' days') FROM s")
            .arg(T).arg(RowCount)};
    }
    return {};
}

// A condition on name that compares case-sensitively on every server.
QString NameStartsWith(Backend B, const QString& Prefix)
{
    switch (B) {
    case Backend::MariaDB: return QStringLiteral("name LIKE BINARY '%1%'").arg(Prefix);
    case Backend::SQLite:
    case Backend::OdbcSQLite: return QStringLiteral("name GLOB '%1*'").arg(Prefix);
    default: return QStringLiteral("name LIKE '%1%'").arg(Prefix);
    }
}

class DataSetOverTable : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        Target = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(Target->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured (" +
                                             Target->envName().toStdString() + ")");
        Table = kmtest::UniqueName(QStringLiteral("km_ds")).toLower();
        Target->dropStale(Table);
        Created = true;
        Target->exec(QStringList{QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, "
                                                "amount NUMERIC(12,2), d DATE)").arg(Table)} +
                     FillSQL(GetParam(), Table));
        Conn = Target->connect();
        Conn->Open();
    }
    void TearDown() override
    {
        Query.reset();
        Conn.reset();
        if (Created)
            Target->exec(QStringLiteral("DROP TABLE %1").arg(Table));
    }
    TKMQuery& Open(const QString& SQL)
    {
        Query = std::make_unique<TKMQuery>();
        Query->SetConnection(Conn.get());
        Query->SetSQL(SQL);
        Query->Open();
        return *Query;
    }
    // The ids of a statement run on the server, in its order.
    std::vector<int> ServerIds(const QString& Where, const QString& OrderBy)
    {
        TKMQuery Q;
        Q.SetConnection(Conn.get());
        Q.SetSQL(QStringLiteral("SELECT id FROM %1 %2 ORDER BY %3").arg(Table, Where, OrderBy));
        Q.Open();
        std::vector<int> R;
        for (; !Q.Eof(); Q.Next())
            R.push_back(Q.Fields()[0].AsInteger());
        return R;
    }
    static std::vector<int> Ids(TDataSet& DS)
    {
        std::vector<int> R;
        TField& Id = DS.FieldByName(QStringLiteral("ID"));
        for (DS.First(); !DS.Eof(); DS.Next())
            R.push_back(Id.AsInteger());
        return R;
    }

    std::unique_ptr<kmdbtest::Target> Target;
    std::unique_ptr<TKMConnection> Conn;
    std::unique_ptr<TKMQuery> Query;
    QString Table;
    bool Created = false;
};

TEST_P(DataSetOverTable, CursorWalksBothWaysAndCountsRows)
{
    TKMQuery& Q = Open(QStringLiteral("SELECT id, name, amount, d FROM %1 ORDER BY id").arg(Table));
    EXPECT_TRUE(Q.Bof());
    EXPECT_FALSE(Q.IsFetchedAll()) << "the first rows arrive before the rest are fetched";
    TField& Id = Q.FieldByName(QStringLiteral("id"));
    int Expected = 1;
    for (; !Q.Eof(); Q.Next())
        ASSERT_EQ(Id.AsInteger(), Expected++);
    EXPECT_EQ(Expected, RowCount + 1);
    EXPECT_EQ(Id.AsInteger(), RowCount) << "Next on the last record stays on it";
    EXPECT_EQ(Q.RecordCount(), RowCount);

    Q.Last();
    EXPECT_TRUE(Q.Eof());
    int Back = RowCount;
    for (; !Q.Bof(); Q.Prior())
        ASSERT_EQ(Id.AsInteger(), Back--);
    EXPECT_EQ(Back, 0);
    EXPECT_EQ(Q.RecNo(), 1);

    EXPECT_EQ(Q.MoveBy(4999), 4999);
    EXPECT_EQ(Id.AsInteger(), 5000);
    EXPECT_EQ(Q.RecNo(), 5000);
    EXPECT_EQ(Q.MoveBy(20000), RowCount - 5000);
    EXPECT_TRUE(Q.Eof());
    EXPECT_EQ(Q.MoveBy(-20000), -(RowCount - 1));
    EXPECT_TRUE(Q.Bof());
    Q.SetRecNo(1234);
    EXPECT_EQ(Id.AsInteger(), 1234);
    EXPECT_THROW(Q.SetRecNo(RowCount + 1), EDatabaseError);
}

TEST_P(DataSetOverTable, IndexSortsStablyAsTheServerOrders)
{
    TKMQuery& Q = Open(QStringLiteral("SELECT id, name, amount, d FROM %1 ORDER BY id").arg(Table));
    // MariaDB's collation ignores case; the others compare code points.
    const bool NoCase = GetParam() == Backend::MariaDB;
    const struct {
        QString Index;
        QString OrderBy;
    } Cases[] = {
        {NoCase ? QStringLiteral("name:N") : QStringLiteral("name"), QStringLiteral("name, id")},
        {QStringLiteral("amount:D;d"), QStringLiteral("amount DESC, d, id")},
        {NoCase ? QStringLiteral("d:D;name:N;amount") : QStringLiteral("d:D;name;amount"), QStringLiteral("d DESC, name, amount, id")},
    };
    for (const auto& C : Cases) {
        Q.SetIndexFieldNames(C.Index);
        EXPECT_EQ(Ids(Q), ServerIds(QString(), C.OrderBy)) << C.Index.toStdString();
    }
    // Changing the index keeps the current record.
    Q.SetIndexFieldNames(QString());
    Q.SetRecNo(777);
    Q.SetIndexFieldNames(QStringLiteral("amount"));
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 777);
    EXPECT_THROW(Q.SetIndexFieldNames(QStringLiteral("nosuchfield")), EDatabaseError);
    EXPECT_EQ(Q.IndexFieldNames(), QStringLiteral("amount"));
}

TEST_P(DataSetOverTable, FilterKeepsTheRowsOfTheServersWhere)
{
    TKMQuery& Q = Open(QStringLiteral("SELECT id, name, amount, d FROM %1 ORDER BY id").arg(Table));
    TField& Amount = Q.FieldByName(QStringLiteral("amount"));
    TField& D = Q.FieldByName(QStringLiteral("d"));
    TField& Name = Q.FieldByName(QStringLiteral("name"));
    Q.OnFilterRecord = [&](TDataSet*, bool& Accept) {
        Accept = Amount.AsBCD().toDouble() > 500 && D.AsDate() < QDate(2021, 6, 1) && Name.AsString().startsWith(u'i');
    };
    Q.SetFiltered(true);
    const QString DateLit = GetParam() == Backend::SQLite || GetParam() == Backend::OdbcSQLite
                                ? QStringLiteral("'2021-06-01'")
                                : QStringLiteral("DATE '2021-06-01'");
    const std::vector<int> Expected =
        ServerIds(QStringLiteral("WHERE amount > 500 AND d < %1 AND %2").arg(DateLit, NameStartsWith(GetParam(), QStringLiteral("i"))),
                  QStringLiteral("id"));
    ASSERT_GT(Expected.size(), 100u);
    EXPECT_EQ(Ids(Q), Expected);
    EXPECT_EQ(Q.RecordCount(), int(Expected.size()));

    // Filter and index together.
    Q.SetIndexFieldNames(QStringLiteral("amount:D"));
    const std::vector<int> Sorted =
        ServerIds(QStringLiteral("WHERE amount > 500 AND d < %1 AND %2").arg(DateLit, NameStartsWith(GetParam(), QStringLiteral("i"))),
                  QStringLiteral("amount DESC, id"));
    EXPECT_EQ(Ids(Q), Sorted);

    Q.SetFiltered(false);
    EXPECT_EQ(Q.RecordCount(), RowCount);
}

TEST_P(DataSetOverTable, BookmarksSurviveFilterAndIndex)
{
    TKMQuery& Q = Open(QStringLiteral("SELECT id, name, amount, d FROM %1 ORDER BY id").arg(Table));
    TField& Id = Q.FieldByName(QStringLiteral("id"));
    Q.SetRecNo(4242);
    const TBookmark B = Q.GetBookmark();
    Q.SetRecNo(17);
    const TBookmark Early = Q.GetBookmark();
    EXPECT_EQ(Q.CompareBookmarks(Early, B), -1);
    Q.SetIndexFieldNames(QStringLiteral("name;amount:D"));
    Q.First();
    Q.GotoBookmark(B);
    EXPECT_EQ(Id.AsInteger(), 4242);

    // A record the filter hides cannot be reached; the others can.
    Q.OnFilterRecord = [&](TDataSet*, bool& Accept) { Accept = Id.AsInteger() % 2 == 1; };
    Q.SetFiltered(true);
    EXPECT_FALSE(Q.BookmarkValid(B));
    EXPECT_THROW(Q.GotoBookmark(B), EDatabaseError);
    EXPECT_TRUE(Q.BookmarkValid(Early));
    Q.GotoBookmark(Early);
    EXPECT_EQ(Id.AsInteger(), 17);

    // Reopening invalidates all bookmarks.
    Q.Close();
    Q.Open();
    EXPECT_FALSE(Q.BookmarkValid(Early));
}

TEST_P(DataSetOverTable, LocateFindsTheFirstMatchingRecord)
{
    TKMQuery& Q = Open(QStringLiteral("SELECT id, name, amount, d FROM %1 ORDER BY id").arg(Table));
    TField& Id = Q.FieldByName(QStringLiteral("id"));
    auto FirstId = [&](const QString& Where) {
        const std::vector<int> R = ServerIds(QStringLiteral("WHERE ") + Where, QStringLiteral("id"));
        return R.empty() ? -1 : R.front();
    };
    // Exact, case-sensitive: 'item-30' exists only for even ids.
    ASSERT_TRUE(Q.Locate(QStringLiteral("name"), QStringLiteral("item-30")));
    EXPECT_EQ(Id.AsInteger(), FirstId(GetParam() == Backend::MariaDB ? QStringLiteral("name = BINARY 'item-30'")
                                                                      : QStringLiteral("name = 'item-30'")));
    // Case-insensitive: the first of 'ITEM-30' (odd ids) and 'item-30'.
    ASSERT_TRUE(Q.Locate(QStringLiteral("name"), QStringLiteral("Item-30"), loCaseInsensitive));
    const int CI = Id.AsInteger();
    EXPECT_EQ(CI % 47, 30);
    EXPECT_LT(CI, 47 + 30 + 1);
    // Partial key, case-sensitive.
    ASSERT_TRUE(Q.Locate(QStringLiteral("name"), QStringLiteral("ITEM-4"), loPartialKey));
    EXPECT_EQ(Id.AsInteger(), FirstId(NameStartsWith(GetParam(), QStringLiteral("ITEM-4"))));
    // Several fields with a date; a miss leaves the cursor where it was.
    ASSERT_TRUE(Q.Locate(QStringLiteral("amount;d"), QVariantList{QStringLiteral("370.5"), QDate(2020, 1, 11)}));
    EXPECT_EQ(Id.AsInteger(), FirstId(QStringLiteral("amount = 370.5 AND d = %1").arg(
                                          GetParam() == Backend::SQLite || GetParam() == Backend::OdbcSQLite ? QStringLiteral("'2020-01-11'")
                                                                                                          : QStringLiteral("DATE '2020-01-11'"))));
    const int Before = Id.AsInteger();
    EXPECT_FALSE(Q.Locate(QStringLiteral("name"), QStringLiteral("no such name")));
    EXPECT_EQ(Id.AsInteger(), Before);
    // A key that cannot be compared with its field is an error, not a miss.
    EXPECT_THROW(Q.Locate(QStringLiteral("d"), QStringLiteral("not a date")), EDatabaseError);
    EXPECT_THROW(Q.Locate(QStringLiteral("id;name"), QStringLiteral("1")), EDatabaseError);
}

TEST_P(DataSetOverTable, EditsInsertsAndDeletesReachTheServer)
{
    TKMQuery& Q = Open(QStringLiteral("SELECT id, name, amount, d FROM %1 ORDER BY id").arg(Table));
    // Edit a record far beyond the first rowset.
    ASSERT_TRUE(Q.Locate(QStringLiteral("id"), 9001));
    Q.Edit();
    Q.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Grüße €"));
    Q.FieldByName(QStringLiteral("amount")).SetAsBCD(QStringLiteral("1234.56"));
    Q.FieldByName(QStringLiteral("d")).Clear();
    Q.Post();
    EXPECT_EQ(Q.State(), dsBrowse);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Grüße €"));
    const QString Amount = Target->cli(QStringLiteral("SELECT name, amount FROM %1 WHERE id = 9001").arg(Table));
    EXPECT_TRUE(Amount.startsWith(QStringLiteral("Grüße €|1234.56"))) << Amount.toStdString();
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = 9001 AND d IS NULL").arg(Table)), QStringLiteral("1"));

    // Insert between records and append at the end.
    Q.SetRecNo(10);
    Q.Insert();
    Q.FieldByName(QStringLiteral("id")).SetAsInteger(20001);
    Q.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("it's new"));
    Q.FieldByName(QStringLiteral("d")).SetAsDate(QDate(2024, 2, 29));
    Q.Post();
    EXPECT_EQ(Q.RecNo(), 10);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 20001);
    Q.Append();
    Q.FieldByName(QStringLiteral("id")).SetAsInteger(20002);
    Q.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("appended"));
    Q.Post();
    EXPECT_EQ(Q.RecordCount(), RowCount + 2);
    EXPECT_EQ(Q.RecNo(), RowCount + 2);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT name, d FROM %1 WHERE id = 20001").arg(Table)).section(u'|', 0, 0),
              QStringLiteral("it's new"));
    EXPECT_TRUE(Target->cli(QStringLiteral("SELECT d FROM %1 WHERE id = 20001").arg(Table)).startsWith(QStringLiteral("2024-02-29")));

    // Delete: the next record becomes current; deleting the last one sets Eof.
    ASSERT_TRUE(Q.Locate(QStringLiteral("id"), 7));
    Q.Delete();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 8);
    Q.Last();
    Q.Delete();
    EXPECT_TRUE(Q.Eof());
    EXPECT_EQ(Q.RecordCount(), RowCount);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id IN (7, 20002)").arg(Table)), QStringLiteral("0"));
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Table)), QString::number(RowCount));

    // A failing write (duplicate key) raises the server's message and leaves the record in edit.
    ASSERT_TRUE(Q.Locate(QStringLiteral("id"), 100));
    Q.Edit();
    Q.FieldByName(QStringLiteral("id")).SetAsInteger(101);
    EXPECT_THROW(Q.Post(), EDatabaseError);
    EXPECT_EQ(Q.State(), dsEdit);
    Q.Cancel();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 100);
    // The connection stays usable.
    Q.Edit();
    Q.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("after the error"));
    Q.Post();
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT name FROM %1 WHERE id = 100").arg(Table)), QStringLiteral("after the error"));
}

// A kilobyte of text per row, so that the rows of the table fill several row blocks.
QString Padding(Backend B)
{
    switch (B) {
    case Backend::Firebird: return QStringLiteral("LPAD('', 1000, 'x')");
    case Backend::SQLite:
    case Backend::OdbcSQLite: return QStringLiteral("replace(hex(zeroblob(500)), '0', 'x')");
    default: return QStringLiteral("REPEAT('x', 1000)");
    }
}

TEST_P(DataSetOverTable, ForwardOnlyReadingLetsGoOfPassedRows)
{
    const QString SQL = QStringLiteral("SELECT id, name, amount, d, %2 AS pad FROM %1 ORDER BY id").arg(Table, Padding(GetParam()));
    const auto Texts = [](TDataSet& DS) {
        QStringList Row;
        for (int I = 0; I < DS.FieldCount(); ++I)
            Row << DS.Fields()[I].AsString();
        return Row;
    };
    TKMQuery& Kept = Open(SQL);
    QList<QStringList> Expected;
    for (; !Kept.Eof(); Kept.Next())
        Expected << Texts(Kept);
    ASSERT_EQ(Expected.size(), RowCount);
    ASSERT_EQ(Expected[0].last().size(), 1000);
    const qint64 KeptBytes = Kept.RowStoreBytes();
    Query.reset();

    TKMQuery Q;
    Q.SetConnection(Conn.get());
    Q.SetSQL(SQL);
    SetUniDirectional(Q, true);
    Q.SetRowsetSize(64);
    Q.Open();
    const TBookmark First = Q.GetBookmark();
    qint64 MaxBytes = 0;
    QList<QStringList> Got;
    for (; !Q.Eof(); Q.Next()) {
        Got << Texts(Q);
        ASSERT_EQ(Q.RecNo(), Got.size());
        MaxBytes = std::max(MaxBytes, Q.RowStoreBytes());
    }
    EXPECT_EQ(Got, Expected);
    EXPECT_GT(KeptBytes, 8 << 20);
    EXPECT_LE(MaxBytes, 2 << 20) << "the passed rows are let go";

    // The rows of the last rowset are still there; those before are gone, and say so.
    Q.Prior();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), RowCount - 1);
    EXPECT_FALSE(Q.BookmarkValid(First));
    EXPECT_THROW(Q.First(), EDatabaseError);
    EXPECT_THROW(Q.MoveBy(-5000), EDatabaseError);
    EXPECT_THROW(Q.Locate(QStringLiteral("id"), 1), EDatabaseError);
    EXPECT_THROW(Q.SetIndexFieldNames(QStringLiteral("name")), EDatabaseError);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), RowCount - 1) << "a refused move leaves the cursor";
    EXPECT_EQ(Q.RecNo(), RowCount - 1);

    // Opened again, it starts from the first row.
    Q.Close();
    Q.Open();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 1);
    EXPECT_EQ(Q.RecordCount(), RowCount);
}

// A statement from someone else (QueryOnly) still reads its rows as they are needed, forward
// only in little memory; the session holds no write of the statement's own, and once the rows
// are read (or the data set closes) the connection writes again as the user asks.
TEST_P(DataSetOverTable, QueryOnlyReadsItsRowsAsNeededAndThenLetsTheUserWrite)
{
    const QString SQL = QStringLiteral("SELECT id, name, amount, d, %2 AS pad FROM %1 ORDER BY id").arg(Table, Padding(GetParam()));
    TKMQuery Q;
    Q.SetConnection(Conn.get());
    Q.SetSQL(SQL);
    Q.SetQueryOnly(true);
    SetUniDirectional(Q, true);
    Q.SetRowsetSize(64);
    Q.Open();
    EXPECT_FALSE(Q.IsFetchedAll()) << "the rows are read as they are needed";
    qint64 MaxBytes = 0;
    int Count = 0;
    for (; !Q.Eof(); Q.Next()) {
        ++Count;
        MaxBytes = std::max(MaxBytes, Q.RowStoreBytes());
    }
    EXPECT_EQ(Count, RowCount);
    EXPECT_LE(MaxBytes, 2 << 20);
    Q.Close();

    // Opened again and left half read: a write of the user's finishes the reading first.
    Q.Open();
    Q.MoveBy(10);
    EXPECT_EQ(Conn->ExecSQL(QStringLiteral("UPDATE %1 SET name = 'written' WHERE id = 1").arg(Table)), 1);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT name FROM %1 WHERE id = 1").arg(Table)), QStringLiteral("written"));
    Q.Close();

    // A statement that writes is refused before it reaches the server.
    TKMQuery W;
    W.SetConnection(Conn.get());
    W.SetSQL(QStringLiteral("DELETE FROM %1").arg(Table));
    W.SetQueryOnly(true);
    EXPECT_THROW(W.Open(), EDatabaseError);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Table)), QString::number(RowCount));
}

// A statement from outside reaches the server as one prepared statement: whatever the read-only
// check let through, the server itself refuses a second statement behind it, so the table keeps
// its rows. MariaDB sessions take no second statement at all; SQLite's refusal is named for what
// it is.
TEST_P(DataSetOverTable, AStatementFromOutsideIsOneStatementOnTheServer)
{
    const QString Count = QString::number(RowCount);
    const QStringList Texts = {
        QStringLiteral("SELECT id FROM %1; DELETE FROM %1").arg(Table),
        QStringLiteral("SELECT id FROM %1 WHERE id > :p; DELETE FROM %1").arg(Table),
    };
    for (const QString& SQL : Texts) {
        SCOPED_TRACE(SQL.toStdString());
        TKMQuery Q;
        Q.SetConnection(Conn.get());
        Q.SetOneStatement(true);
        Q.SetSQL(SQL);
        if (SQL.contains(QLatin1String(":p")))
            Q.ParamByName(QStringLiteral("p")).SetAsInteger(0);
        try {
            Q.Open();
            ADD_FAILURE() << "the text with two statements was run";
        } catch (const EDatabaseError& E) {
            if (GetParam() == Backend::SQLite)
                EXPECT_TRUE(E.Message().contains(QStringLiteral("more than one statement"))) << E.Message().toStdString();
            EXPECT_FALSE(E.Message().contains(QStringLiteral("not an error"))) << E.Message().toStdString();
        }
        EXPECT_EQ(Target->cli(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Table)), Count);
    }
    // The one statement alone runs, with or without a parameter.
    TKMQuery R;
    R.SetConnection(Conn.get());
    R.SetOneStatement(true);
    R.SetSQL(QStringLiteral("SELECT id FROM %1 WHERE id = 1").arg(Table));
    R.Open();
    EXPECT_EQ(R.FieldByName(QStringLiteral("id")).AsInteger(), 1);
    R.Close();
    if (GetParam() == Backend::MariaDB)
        EXPECT_THROW(Conn->ExecSQL(QStringLiteral("SELECT 1; DELETE FROM %1").arg(Table)), EDatabaseError);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Table)), Count);
}

INSTANTIATE_TEST_SUITE_P(Backends, DataSetOverTable,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::Firebird, Backend::SQLite,
                                           Backend::OdbcSQLite),
                         kmdbtest::ParamName);

} // namespace

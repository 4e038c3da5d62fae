// Each server that test.sh starts answers through the shared connection helper: a table with
// non-ASCII text, NULLs and a leap day goes in through bound values and comes back unchanged.
#include "kmTestSupport.h"

#include <QDate>
#include <QDir>
#include <QLockFile>
#include <memory>
#include <QSqlError>
#include <QSqlQuery>

using kmtest::Server;

// Both suites run once for each server listed in the instantiations at the end, and GetParam()
// picks the connection. The round trip creates a table under a unique name, inserts in one
// transaction, reads the rows back after the commit and drops the table; the login test needs no
// table.
class ServerRoundTrip : public ::testing::TestWithParam<Server> {};

TEST_P(ServerRoundTrip, StoresAndReadsBackValues)
{
    KM_OPEN_SERVER(conn, GetParam());
    // The tests that change Firebird's schema take turns (kmtest::LockFirebirdDdl).
    std::unique_ptr<QLockFile> fbLock;
    // The lock is declared outside the if, so it is held until the test ends, past the DROP TABLE;
    // for other servers it stays null.
    if (GetParam() == Server::Firebird)
        fbLock = kmtest::LockFirebirdDdl();
    const QString table = kmtest::UniqueName(QStringLiteral("km_rt"));
    ASSERT_EQ(conn.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, "
                                       "name VARCHAR(40), amount NUMERIC(10,2), d DATE)").arg(table)),
              QString());
    QSqlDatabase db = conn.db();
    ASSERT_TRUE(db.transaction());
    {
        // The block destroys the query before the commit, so no prepared statement outlives the
        // transaction.
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO %1 (id, name, amount, d) VALUES (?, ?, ?, ?)").arg(table)));
        // The nulls carry a type, so the driver is told which kind of value is missing.
        const QVariant rows[][4] = {
            {1, QStringLiteral("Grüße €"), 12.5, QDate(2024, 2, 29)},
            {2, QVariant(QMetaType(QMetaType::QString)), 0.0, QVariant(QMetaType(QMetaType::QDate))},
        };
        for (const auto& r : rows) {
            // All four positions are bound again for each row, so nothing of row 1 is left in row
            // 2.
            for (int i = 0; i < 4; ++i)
                q.bindValue(i, r[i]);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    ASSERT_TRUE(db.commit());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT id, name, amount, d FROM %1 ORDER BY id").arg(table)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("Grüße €"));
        // 12.5 fits two decimals and is exact in binary, so no rounding enters the comparison.
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 12.5);
        EXPECT_EQ(q.value(3).toDate(), QDate(2024, 2, 29));
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.value(1).isNull());
        EXPECT_TRUE(q.value(3).isNull());
        EXPECT_FALSE(q.next());
    }
    EXPECT_EQ(conn.exec(QStringLiteral("DROP TABLE %1").arg(table)), QString());
}

class ServerLogin : public ::testing::TestWithParam<Server> {};

TEST_P(ServerLogin, WrongPasswordIsRefusedWithTheServersMessage)
{
    // Logging in properly first shows that the server answers, and supplies the settings of which
    // only the password is altered below.
    KM_OPEN_SERVER(good, GetParam());
    const kmtest::ServerInfo& info = good.info();
    const QString name = kmtest::UniqueName(QStringLiteral("km_badpw"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(info.qtDriver, name);
        db.setHostName(info.host);
        db.setPort(info.port);
        db.setDatabaseName(info.database);
        db.setUserName(info.user);
        db.setPassword(info.password + QStringLiteral("-wrong"));
        EXPECT_FALSE(db.open());
        EXPECT_FALSE(db.lastError().text().isEmpty());
    }
    // Qt wants no QSqlDatabase copy alive when a connection is removed, hence the block around db.
    QSqlDatabase::removeDatabase(name);
}

static std::string ParamName(const ::testing::TestParamInfo<Server>& i)
{
    std::string n = kmtest::ServerName(i.param);
    // GoogleTest rejects spaces in parameter names: "A B" becomes "AB".
    std::erase(n, ' ');
    return n;
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerLogin,
                         ::testing::Values(Server::PostgreSQL, Server::MariaDB, Server::Firebird),
                         ParamName);
INSTANTIATE_TEST_SUITE_P(
    Servers, ServerRoundTrip,
    ::testing::Values(Server::PostgreSQL, Server::MariaDB, Server::Firebird, Server::OdbcSQLite,
                      Server::OdbcPostgreSQL, Server::OdbcMariaDB),
    ParamName);

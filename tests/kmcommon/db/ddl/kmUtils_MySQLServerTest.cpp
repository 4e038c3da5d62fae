// MySQL catalogs and scripts on the MariaDB test server: column definitions, the database list
// of a described server, and scripts that recreate tables, a view, routines and a trigger
// (compared with mariadb-dump --no-data before and after) and copy rows.
#include "KMTblUtils.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "../kmDBTestHelpers.h"
#include "kmUtils_MySQL.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using kmdbtest::Backend;

namespace {

// Creates two linked tables, a view, two routines and a trigger for each test and drops them
// afterwards. The objects are created, dumped and dropped with the mariadb command line programs,
// while the code under test reads them through FQuery. Thus the result is judged by the server's
// own tools and not by the code that is being tested.
class MySQLScripts : public ::testing::Test {
protected:
    // The requirements come before any name is set, so an empty FCust tells TearDown() that
    // nothing was created.
    void SetUp() override
    {
        FTarget = std::make_unique<kmdbtest::Target>(Backend::MariaDB);
        KM_REQUIRE(FTarget->configured(), "MariaDB not configured (" + FTarget->envName().toStdString() + ")");
        KM_REQUIRE_PROGRAM("mariadb-dump");
        const QString P = kmtest::UniqueName(QStringLiteral("ddl"));
        // A space, an apostrophe and, for the view, a back quote are put into the names so that
        // both the quoting of identifiers and the escaping of literals are exercised.
        FCust = P + QStringLiteral(" Cust's");
        FLine = P + QStringLiteral("_line");
        FView = P + QStringLiteral("_v`q");
        FProc = P + QStringLiteral("_proc");
        FFunc = P + QStringLiteral("_func");
        FTrig = P + QStringLiteral("_trg");
        FCopy = P + QStringLiteral("_copy");
        // Sent through the client because DELIMITER is a command of the client and not SQL;
        // without it, the semicolons inside the routine bodies would end the statements early. The
        // referenced table is created before the one with the foreign key. All names are filled in
        // by a single arg() call, which does not search inserted text for further place markers.
        Run(QStringLiteral(
                "CREATE TABLE %1 (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY COMMENT 'the key''s', `select` VARCHAR(40) "
                "NOT NULL DEFAULT 'it''s', price DECIMAL(9,2) DEFAULT 0.00, born DATE, flag TINYINT(1), notes TEXT, "
                "total DECIMAL(10,2) AS (price * 2) VIRTUAL, UNIQUE KEY uq_sel (`select`), CHECK (price >= 0)) "
                "COMMENT='customers';\n"
                "CREATE TABLE %2 (cust_id INT, qty INT NOT NULL, KEY ix_qty (qty), CONSTRAINT fk_%7 FOREIGN KEY (cust_id) "
                "REFERENCES %1 (id) ON DELETE CASCADE);\n"
                "CREATE VIEW %3 AS SELECT id, `select` FROM %1 WHERE id > 0;\n"
                "DELIMITER $$\n"
                "CREATE PROCEDURE %4(IN a INT, OUT b VARCHAR(10)) BEGIN SET b = CONCAT(a, 'x'); END$$\n"
                "CREATE FUNCTION %5(a INT) RETURNS INT DETERMINISTIC BEGIN RETURN a + 1; END$$\n"
                "CREATE TRIGGER %6 BEFORE INSERT ON %2 FOR EACH ROW BEGIN IF NEW.qty < 0 THEN SET NEW.qty = 0; END IF; END$$\n"
                "DELIMITER ;\n"
                "INSERT INTO %1 (`select`, price, born, flag, notes) VALUES ('Ann''s', 1.50, '2024-01-02', 1, 'long'), "
                "('Bob', 3.25, NULL, 0, NULL);\n"
                "INSERT INTO %2 VALUES (1, 5), (2, 7);\n")
                .arg(Q(FCust), Q(FLine), Q(FView), Q(FProc), Q(FFunc), Q(FTrig), P));
        // Connected only after the client has finished, so the connection finds all objects in
        // place.
        FConn = FTarget->connect();
        FQuery.SetConnection(FConn.get());
    }
    // Also runs when SetUp() stopped early, hence the checks. The query and the connection are
    // closed first, because a transaction left open there could hold locks that make the DROP of
    // the other client wait.
    void TearDown() override
    {
        FQuery.Close();
        if (FConn)
            FConn->Close();
        // IF EXISTS is needed because FCopy is created by one test only and a failed test may have
        // dropped some objects already. FLine goes before FCust, which its foreign key refers to.
        if (FTarget && FTarget->configured() && !FCust.isEmpty())
            Run(QStringLiteral("DROP TRIGGER IF EXISTS %1; DROP VIEW IF EXISTS %2; DROP PROCEDURE IF EXISTS %3; "
                               "DROP FUNCTION IF EXISTS %4; DROP TABLE IF EXISTS %5, %6, %7;")
                    .arg(Q(FTrig), Q(FView), Q(FProc), Q(FFunc), Q(FLine), Q(FCopy), Q(FCust)));
    }
    static QString Q(const QString& N) { return MySQLQuoteIdentifier(N); }
    // Arguments shared by both programs. --no-defaults is only accepted as the first option. TCP
    // is forced because for localhost the client would otherwise use the socket and ignore the
    // port.
    QStringList Connect() const
    {
        const auto& I = FTarget->info();
        return {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"), QStringLiteral("-h"), I.host,
                QStringLiteral("-P"), QString::number(I.port), QStringLiteral("-u"), I.user,
                QStringLiteral("--default-character-set=utf8mb4")};
    }
    QString Client(const QString& Program, const QStringList& Args, const QString& Input) const
    {
        // The client reads the password from its environment; it is taken away again at once,
        // so that connections of this process made later never find it there.
        kmtest::ProcessResult R;
        {
            const kmtest::ScopedEnv Password("MYSQL_PWD", FTarget->info().password);
            R = kmtest::RunProcess(Program, Connect() + Args, Input.toUtf8());
        }
        // EXPECT_EQ and not ASSERT_EQ, since the latter returns without a value and cannot be used
        // in a function that returns a string.
        EXPECT_EQ(R.exitCode, 0) << Program.toStdString() << ": " << R.err.toStdString() << "\n" << Input.toStdString();
        return QString::fromUtf8(R.out);
    }
    // Runs SQL in the test database and returns the bare output: -N drops the column names and -B
    // separates values by tabs. The row count check at the end relies on this.
    QString Run(const QString& SQL) const
    {
        return Client(QStringLiteral("mariadb"), {QStringLiteral("-N"), QStringLiteral("-B"), FTarget->info().database}, SQL);
    }
    // The server's dump of the fixture's tables and view with their triggers, and the routines'
    // definitions; the counter of the next automatic key is set aside.
    QString Dump() const
    {
        // --skip-opt switches off a group of options that includes --create-options, so the latter
        // has to come after it to be in force.
        QString D = Client(QStringLiteral("mariadb-dump"),
                           {QStringLiteral("--no-data"), QStringLiteral("--skip-comments"), QStringLiteral("--skip-opt"),
                            QStringLiteral("--create-options"), QStringLiteral("--triggers"), FTarget->info().database,
                            FCust, FLine, FView},
                           {});
        // The fixture's rows have moved the counter on, while the recreated table starts empty, so
        // the two dumps would differ in this value alone.
        D.replace(QRegularExpression(QStringLiteral(" AUTO_INCREMENT=\\d+")), QString());
        // The dump is made without routines, so their definitions are queried and appended. ORDER
        // BY keeps the two rows in the same order in both dumps.
        D += Run(QStringLiteral("SELECT ROUTINE_NAME, ROUTINE_TYPE, DTD_IDENTIFIER, ROUTINE_DEFINITION, IS_DETERMINISTIC "
                                "FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME IN "
                                "('%1', '%2') ORDER BY 1")
                     .arg(FProc, FFunc));
        return D;
    }

    // Members are destroyed in reverse order: the query goes before the connection it points to,
    // and the connection before the target that made it.
    std::unique_ptr<kmdbtest::Target> FTarget;
    std::unique_ptr<TKMConnection> FConn;
    TKMQuery FQuery;
    QString FCust, FLine, FView, FProc, FFunc, FTrig, FCopy;
};

} // namespace

TEST_F(MySQLScripts, ColumnDefinitionsFromTheCatalog)
{
    EXPECT_TRUE(MySQLHasInformationSchema(&FQuery));
    EXPECT_EQ(MySQLGetCurrentDatabase(&FQuery), FTarget->info().database);
    TkmColDefs Cols;
    QString Quoted;
    GetTableFieldDefs(FCust, ddMYSQL, &FQuery, &Cols, QStringLiteral(";"), nullptr, nullptr, Quoted);
    // Stops here on a wrong count, before the definitions found by name are dereferenced.
    ASSERT_EQ(Cols.Count(), 7);
    const TkmColDef* Id = Cols.ColDefByName(QStringLiteral("id"));
    EXPECT_TRUE(Id->PrimaryFlag());
    EXPECT_TRUE(Id->Required());
    // The comment comes back as plain text with a single apostrophe, whereas the default value
    // below stays an SQL literal, with its quotes and the doubled apostrophe.
    EXPECT_EQ(Id->Comment(), QStringLiteral("the key's"));
    const TkmColDef* Sel = Cols.ColDefByName(QStringLiteral("select"));
    EXPECT_EQ(Sel->SQLTypeFull(), QStringLiteral("varchar(40)"));
    EXPECT_EQ(Sel->Size(), 40);
    EXPECT_EQ(Sel->DefaultValue(), QStringLiteral("'it''s'"));
    const TkmColDef* Price = Cols.ColDefByName(QStringLiteral("price"));
    EXPECT_EQ(Price->Size(), 9);
    EXPECT_EQ(Price->Scale(), 2);
    EXPECT_FALSE(Price->Required());
    // This is the expression in the server's own spelling, with the column quoted, and not the
    // text of the CREATE TABLE.
    EXPECT_EQ(Cols.ColDefByName(QStringLiteral("total"))->Computed(), QStringLiteral("`price` * 2"));
    // Qualified with the database, in back quotes.
    TkmColDefs Again;
    GetTableFieldDefs(QStringLiteral("`%1`.%2").arg(FTarget->info().database, FLine), ddMYSQL, &FQuery, &Again,
                      QStringLiteral(";"), nullptr, nullptr, Quoted);
    EXPECT_EQ(Again.Count(), 2);
}

TEST_F(MySQLScripts, DatabaseListConnectsByItself)
{
    const auto& I = FTarget->info();
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddMYSQL, dntUnknown);
    A.SetParamValue(cprServer, I.host);
    A.SetParamValue(cprPort, QString::number(I.port));
    A.SetParamValue(cprDatabase, I.database);
    A.SetParamValue(cprUserName, I.user);
    A.SetParamValue(cprPassword, I.password);
    QStringList List;
    // No connection is passed, so the list has to be read over one made from the attributes alone.
    EXPECT_GT(GetDatabaseList(List, dbtFireDAC, ddMYSQL, nullptr, &A), 0);
    EXPECT_TRUE(List.contains(I.database)) << List.join(u',').toStdString();
    // A wrong password gives no names and no prompt.
    A.SetParamValue(cprPassword, I.password + QStringLiteral("-wrong"));
    EXPECT_EQ(GetDatabaseList(List, dbtFireDAC, ddMYSQL, nullptr, &A), 0);
    // SQLite has no server to ask for databases, so the result is 0 as well.
    EXPECT_EQ(GetDatabaseList(List, dbtFireDAC, ddSQLite, nullptr, &A), 0);
}

TEST_F(MySQLScripts, ScriptsRecreateTheObjectsAndCopyRows)
{
    const QString Before = Dump();
    const QString Db = FTarget->info().database;
    TDDLOptions O;
    O.CreateTable = true;
    // The pieces end in $$ to match this line, so the semicolons inside the routines and the
    // trigger do not split them.
    QString Script = QStringLiteral("DELIMITER $$\n");
    QStringList Attrs;
    // The order matters when the script runs: FCust before FLine for the foreign key, both before
    // the view and the trigger. The view is requested as a TABLE and has to be recognized as a
    // view.
    for (const auto& [Type, Name] : {std::pair{"TABLE", FCust}, std::pair{"TABLE", FLine}, std::pair{"TABLE", FView},
                                     std::pair{"PROCEDURE", FProc}, std::pair{"FUNCTION", FFunc}, std::pair{"TRIGGER", FTrig}}) {
        const QString S = MySQLGetObjectDDL(QString::fromLatin1(Type), Db, Name, Name, QStringLiteral("$$"), &FQuery, &O, &Attrs);
        ASSERT_FALSE(S.isEmpty()) << Type;
        Script += S;
    }
    Script += QStringLiteral("DELIMITER ;\n");
    EXPECT_TRUE(Attrs.contains(QStringLiteral("DATABASE=") + Db));
    // Closed before the client drops the objects, as locks held by this connection could block it.
    FQuery.Close();
    FConn->Close();
    // No IF EXISTS here: an object missing at this point makes the client fail, which Client()
    // reports.
    Run(QStringLiteral("DROP TRIGGER %1; DROP VIEW %2; DROP PROCEDURE %3; DROP FUNCTION %4; DROP TABLE %5, %6;")
            .arg(Q(FTrig), Q(FView), Q(FProc), Q(FFunc), Q(FLine), Q(FCust)));
    Run(Script);
    EXPECT_EQ(Dump().toStdString(), Before.toStdString());

    // A copy under a new name holds the same rows.
    Run(QStringLiteral("INSERT INTO %1 (`select`, price) VALUES ('Ann''s', 1.50), ('Bob', 3.25);").arg(Q(FCust)));
    O.CopyData = true;
    // The connection was closed above, so the query has to open it again. Source and target names
    // differ, which is what brings the rows into the script.
    const QString Copy = MySQLGetObjectDDL(QStringLiteral("TABLE"), Db, FCust, FCopy, QStringLiteral(";"), &FQuery, &O, nullptr);
    FQuery.Close();
    FConn->Close();
    Run(Copy);
    // All columns are compared, so the copied keys and the recalculated total must agree as well.
    EXPECT_EQ(Run(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(Q(FCopy))).toStdString(),
              Run(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(Q(FCust))).toStdString());
    // Two empty tables would also compare equal, so the copy must hold at least one row.
    EXPECT_FALSE(Run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Q(FCopy))).startsWith(u'0'));
}

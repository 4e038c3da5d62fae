// Firebird scripts on the test server: a source database with every object kind and awkward
// names is scripted object by object, the scripts are run by isql-fb into an empty database,
// and the two databases' own extracts (isql-fb -x) must agree. Copying a table copies its rows.
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"
#include "kmUtils_FB.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The names cover what needs quoting: blanks, lower case, an apostrophe, a doubled quote and the
// reserved word ORDER. Procedures and triggers stand between SET TERM lines because their bodies
// contain semicolons. The tests expect exact values from this text, such as 16 columns in
// CUSTOMER, the generator value 42 and the message It's bad, so a change here needs the matching
// change there.
const char* const Fixture = R"SQL(
CREATE TABLE CUSTOMER (
  ID INTEGER NOT NULL,
  "Name With Blank" VARCHAR(40) CHARACTER SET UTF8 NOT NULL,
  "ORDER" SMALLINT DEFAULT 0,
  CODE CHAR(3) DEFAULT 'abc',
  BIG BIGINT,
  PRICE NUMERIC(9,2),
  RATE DOUBLE PRECISION,
  F FLOAT,
  BORN DATE,
  AT_TIME TIME,
  STAMP TIMESTAMP,
  FLAG BOOLEAN,
  NOTES BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET UTF8,
  PIC BLOB SUB_TYPE 0,
  "quo""te" VARCHAR(10),
  TOTAL COMPUTED BY (PRICE * 2),
  CONSTRAINT PK_CUSTOMER PRIMARY KEY (ID),
  CONSTRAINT UQ_CUSTOMER_CODE UNIQUE (CODE),
  CONSTRAINT CK_PRICE CHECK (PRICE >= 0)
);
CREATE TABLE "order line" (
  "Line No" INTEGER NOT NULL,
  ORDER_ID INTEGER NOT NULL,
  CUST_ID INTEGER,
  QTY INTEGER CHECK (QTY > 0),
  PRIMARY KEY (ORDER_ID, "Line No"),
  FOREIGN KEY (CUST_ID) REFERENCES CUSTOMER (ID) ON UPDATE CASCADE,
  CONSTRAINT FK_LINE_CUST2 FOREIGN KEY (ORDER_ID) REFERENCES CUSTOMER (ID) ON DELETE CASCADE
);
CREATE TABLE "it's" ("a'b" INTEGER, UNIQUE ("a'b"));
CREATE INDEX "ix'q" ON "it's" ("a'b");
CREATE INDEX IX_CUSTOMER_NAME ON CUSTOMER ("Name With Blank");
CREATE UNIQUE DESCENDING INDEX "ix desc" ON CUSTOMER (BIG, BORN);
CREATE INDEX IX_COMPUTED ON CUSTOMER COMPUTED BY (UPPER(CODE));
CREATE INDEX IX_INACTIVE ON "order line" (QTY);
ALTER INDEX IX_INACTIVE INACTIVE;
CREATE VIEW "Customer View" (ID, "Nm") AS SELECT ID, "Name With Blank" FROM CUSTOMER WHERE ID > 0;
CREATE GENERATOR GEN_CUSTOMER;
SET GENERATOR GEN_CUSTOMER TO 42;
CREATE EXCEPTION E_BAD 'It''s bad';
CREATE ROLE R_READER;
SET TERM ^ ;
CREATE PROCEDURE P_ADD (A INTEGER, B VARCHAR(10) CHARACTER SET UTF8)
RETURNS (R BIGINT, S VARCHAR(20) CHARACTER SET UTF8)
AS
BEGIN
  R = A + 1;
  S = B || 'x';
  SUSPEND;
END^
CREATE PROCEDURE P_NONE
AS
BEGIN
  EXIT;
END^
CREATE TRIGGER TR_CUSTOMER_BI FOR CUSTOMER ACTIVE BEFORE INSERT POSITION 5
AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_CUSTOMER, 1);
END^
CREATE TRIGGER "tr lower" FOR "order line" INACTIVE AFTER UPDATE POSITION 0
AS
BEGIN
  IF (NEW.QTY < 0) THEN EXCEPTION E_BAD;
END^
SET TERM ; ^
GRANT SELECT ON CUSTOMER TO R_READER;
GRANT SELECT, INSERT ON "order line" TO PUBLIC;
GRANT UPDATE (CODE) ON CUSTOMER TO R_READER;
GRANT EXECUTE ON PROCEDURE P_ADD TO R_READER;
GRANT SELECT ON "Customer View" TO R_READER;
GRANT SELECT ON CUSTOMER TO PROCEDURE P_ADD;
GRANT R_READER TO PUBLIC;
COMMIT;
INSERT INTO CUSTOMER (ID, "Name With Blank", CODE, PRICE, BORN, FLAG, NOTES, STAMP)
  VALUES (1, 'Ann''s', 'abc', 1.50, '2024-01-02', TRUE, 'long text', '2024-01-02 03:04:05');
INSERT INTO CUSTOMER (ID, "Name With Blank", CODE, PRICE, "quo""te") VALUES (2, 'Bob', 'xyz', 3.25, 'q"');
INSERT INTO "order line" VALUES (1, 1, 2, 5);
INSERT INTO "order line" VALUES (2, 1, 1, 7);
COMMIT;
)SQL";

// Objects in the order a script of the whole database creates them.
const std::pair<const char*, const char*> Objects[] = {
    {"SEQUENCE", "GEN_CUSTOMER"}, {"EXCEPTION", "E_BAD"},         {"ROLE", "R_READER"},
    {"PROCEDURE", "P_ADD"},       {"PROCEDURE", "P_NONE"},         {"TABLE", "CUSTOMER"},
    {"TABLE", "order line"},      {"TABLE", "it's"},               {"TABLE", "Customer View"},
    {"TRIGGER", "TR_CUSTOMER_BI"}, {"TRIGGER", "tr lower"},
};

// Gives each test two databases: FSource with the fixture and FTarget without objects. The
// connection and FQuery work on FSource only; FTarget is reached through isql-fb alone.
class FBScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        FInfo = kmtest::GetServerInfo(kmtest::Server::Firebird);
        KM_REQUIRE(FInfo.configured, "Firebird server not configured (" + FInfo.envName.toStdString() + " is not set)");
        KM_REQUIRE_PROGRAM("isql-fb");
        const QString Dir = QFileInfo(FInfo.database).absolutePath();
        // Both files go into the directory of the configured database; the configured database
        // itself is not touched.
        FSource = Dir + u'/' + kmtest::UniqueName(QStringLiteral("ddlsrc")) + QStringLiteral(".fdb");
        FTarget = Dir + u'/' + kmtest::UniqueName(QStringLiteral("ddldst")) + QStringLiteral(".fdb");
        // A failed assertion leaves SetUp before FConn exists, which is why TearDown tests the
        // pointer.
        ASSERT_TRUE(Create(FSource, QString::fromUtf8(Fixture)));
        ASSERT_TRUE(Create(FTarget, {}));
        FConn = std::make_unique<TKMConnection>();
        FConn->SetDbEngine(dbtIB);
        FConn->SetDBDrv(ddFB);
        FConn->SetServer(FInfo.host);
        FConn->SetPort(FInfo.port);
        FConn->SetDatabase(FSource);
        FConn->SetUserName(FInfo.user);
        FConn->SetPassword(FInfo.password);
        FQuery.SetConnection(FConn.get());
    }
    void TearDown() override
    {
        // Firebird refuses to drop a database that is still in use, so the test's own attachment
        // has to go first.
        FQuery.Close();
        if (FConn)
            FConn->Close();
        // A name is still empty when SetUp ended before setting it, and there is then nothing to
        // drop.
        for (const QString& Db : {FSource, FTarget})
            if (!Db.isEmpty())
                Isql(Db, QStringLiteral("DROP DATABASE;\n"));
    }

    // Builds host/port:path, for example localhost/3050:/data/a.fdb.
    QString Url(const QString& Db) const { return QStringLiteral("%1/%2:%3").arg(FInfo.host).arg(FInfo.port).arg(Db); }
    // Feeds the script to isql-fb on standard input. The option -b stops at the first failing
    // statement and gives a failing exit code; without it later statements would still run and the
    // exit code checks would prove little. The option -ch UTF8 matches the encoding of the script
    // bytes.
    kmtest::ProcessResult Isql(const QString& Db, const QString& Script, const QStringList& Extra = {}) const
    {
        return kmtest::RunProcess(QStringLiteral("isql-fb"),
                                  QStringList{QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"),
                                              QStringLiteral("UTF8"), QStringLiteral("-user"), FInfo.user,
                                              QStringLiteral("-password"), FInfo.password} +
                                      Extra + QStringList{Url(Db)},
                                  Script.toUtf8());
    }
    // No database is named on the command line because it does not exist yet; the address and
    // login go into the CREATE DATABASE statement. isql-fb is attached to the new database
    // afterwards, so Body runs inside it.
    bool Create(const QString& Db, const QString& Body) const
    {
        // The four strings are filled in by one call of arg, so a percent sign followed by a digit
        // inside Body would not be taken for a place to fill.
        const auto R = kmtest::RunProcess(
            QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8")},
            QStringLiteral("CREATE DATABASE '%1' USER '%2' PASSWORD '%3' DEFAULT CHARACTER SET UTF8;\n%4\n")
                .arg(Url(Db), FInfo.user, FInfo.password, Body)
                .toUtf8());
        // EXPECT records the output of isql-fb here, since ASSERT cannot be used in a function
        // that returns a value; the caller stops the test on false.
        EXPECT_EQ(R.exitCode, 0) << R.out.toStdString() << R.err.toStdString();
        return R.exitCode == 0;
    }
    // The database's own extract, without the lines that name the database file.
    QString Extract(const QString& Db) const
    {
        const auto R = kmtest::RunProcess(QStringLiteral("isql-fb"),
                                          {QStringLiteral("-x"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                           QStringLiteral("-user"), FInfo.user, QStringLiteral("-password"),
                                           FInfo.password, Url(Db)});
        EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
        QStringList Lines;
        // Trimming and dropping empty lines leaves only differences in content to be compared.
        for (const QString& L : QString::fromUtf8(R.out).split(u'\n'))
            if (!L.contains(QLatin1String("CREATE DATABASE")) && !L.trimmed().isEmpty())
                Lines << L.trimmed();
        return Lines.join(u'\n');
    }
    // Select comes without its semicolon. SET LIST ON prints each column as a line with its name
    // and value, so results of different tables can be compared as text without column widths or
    // page headings.
    QString Rows(const QString& Db, const QString& Select) const
    {
        const auto R = Isql(Db, QStringLiteral("SET LIST ON;\n") + Select + QStringLiteral(";\n"));
        EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
        return QString::fromUtf8(R.out);
    }

    kmtest::ServerInfo FInfo;
    QString FSource, FTarget;
    // Declared before FQuery, which holds a plain pointer to it, so that the query is destroyed
    // first.
    std::unique_ptr<TKMConnection> FConn;
    TKMQuery FQuery;
};

// CopyData is not switched on here; tests that want rows copied set it themselves.
TDDLOptions AllOptions()
{
    TDDLOptions O;
    O.CreateTable = O.GrantPrivileges = O.CreateIndexes = O.CreatePrimaryKey = O.CreateForeignKeys =
        O.CreateCheckConstraints = O.AddNamedConstraints = true;
    return O;
}

} // namespace

// Collects the script of each object, runs them as one script in FTarget and compares the extracts
// of both databases. What an extract does not show is checked by queries and by the attributes
// gathered on the way.
TEST_F(FBScripts, ScriptsRecreateEveryObjectInAnEmptyDatabase)
{
    const TDDLOptions O = AllOptions();
    // A script runner: every statement ends with the terminator "^"; the object statements run
    // first, in dependency order, the grants once every object exists.
    QString Create = QStringLiteral("SET TERM ^ ;\n"), Grants;
    QStringList Attrs;
    for (const auto& [Type, Name] : Objects) {
        QStringList A;
        const QString Script = FBGetObjectDDL(QString::fromLatin1(Type), QString::fromUtf8(Name), QStringLiteral("^"),
                                              &FQuery, &O, &A, {});
        // The note is an SQL comment and would run without error, so the missing object would only
        // show up later as a difference between the extracts.
        ASSERT_FALSE(Script.contains(QLatin1String("Cannot extract"))) << Name << "\n" << Script.toStdString();
        // Everything from this heading on is held back for Grants. The position is -1 for an
        // object without grants, and the whole script is then the body.
        const qsizetype G = Script.indexOf(QLatin1String("/* Grant object privileges */"));
        QString Body = G < 0 ? Script : Script.left(G);
        // Without a closing ^ the statement would run on into the script of the next object.
        if (!Body.trimmed().endsWith(u'^'))
            Body += QStringLiteral("^\n");
        Create += Body;
        if (G >= 0)
            Grants += Script.mid(G);
        Attrs += A;
    }
    // The first line still ends with ^ because that is the terminator in force; COMMIT already
    // uses the semicolon again.
    const QString Whole = Create + Grants + QStringLiteral("SET TERM ; ^\nCOMMIT;\n");
    const auto R = Isql(FTarget, Whole);
    ASSERT_EQ(R.exitCode, 0) << R.out.toStdString() << R.err.toStdString() << "\n" << Whole.toStdString();

    // The extracts agree once the names the server gave to unnamed constraints are set aside.
    const auto Normal = [](QString S) {
        // INTEG_12 and RDB$PRIMARY3 both become SYS_N. The numbers depend on the order of
        // creation, which differs between the two databases.
        S.replace(QRegularExpression(QStringLiteral("\\b(INTEG|RDB\\$PRIMARY|RDB\\$FOREIGN)_?\\d+\\b")), QStringLiteral("SYS_N"));
        QStringList L = S.split(u'\n');
        // Sorting comes after the replacement, so the numbers cannot influence the order. The
        // comparison then asks for the same lines with the same number of repeats, wherever they
        // stand.
        L.sort();
        return L.join(u'\n').toStdString();
    };
    EXPECT_EQ(Normal(Extract(FTarget)), Normal(Extract(FSource)));

    // What the extract leaves out: the generator's value, the inactive index, the attributes.
    EXPECT_TRUE(Rows(FTarget, QStringLiteral("SELECT GEN_ID(GEN_CUSTOMER, 0) AS V FROM RDB$DATABASE")).contains(QLatin1String("42")));
    // The output holds just the line for V, so a 1 in it is the flag of the inactive index.
    EXPECT_TRUE(Rows(FTarget, QStringLiteral("SELECT RDB$INDEX_INACTIVE AS V FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_INACTIVE'"))
                    .contains(QLatin1String("1")));
    // The attribute carries the message itself, with one apostrophe, not the doubled one of the
    // SQL literal.
    EXPECT_TRUE(Attrs.contains(QStringLiteral("MESSAGE=It's bad")));
    EXPECT_TRUE(Attrs.contains(QStringLiteral("GEN_ID=42")));
    EXPECT_TRUE(Attrs.contains(QStringLiteral("STATUS=INACTIVE")));
    // Of the two triggers in the fixture only "tr lower" fires after an update.
    EXPECT_TRUE(Attrs.contains(QStringLiteral("TRIGGER_TYPE=AFTER UPDATE")));
}

TEST_F(FBScripts, ScriptShapesAndColumnDefinitions)
{
    // Key columns in key order, the procedure's UTF8 parameter in characters, quoted names.
    TDDLOptions O = AllOptions();
    // The type is passed in lower case here and in upper case elsewhere, so both spellings have to
    // work.
    QString Script = FBGetObjectDDL(QStringLiteral("table"), QStringLiteral("order line"), QStringLiteral(";"), &FQuery, &O,
                                    nullptr, {});
    // "Line No" is the first column of the table but the second of the key, so a script that
    // followed the column order would fail here.
    EXPECT_TRUE(Script.contains(QLatin1String("ALTER TABLE \"order line\" ADD PRIMARY KEY (ORDER_ID, \"Line No\");\r\n")))
        << Script.toStdString();
    EXPECT_TRUE(Script.contains(QLatin1String("ALTER TABLE \"order line\" ADD CONSTRAINT FK_LINE_CUST2 FOREIGN KEY (ORDER_ID) "
                                              "REFERENCES CUSTOMER (ID) ON DELETE CASCADE;\r\n")))
        << Script.toStdString();
    Script = FBGetObjectDDL(QStringLiteral("PROCEDURE"), QStringLiteral("P_ADD"), QStringLiteral(";"), &FQuery, nullptr,
                            nullptr, {});
    // Ten UTF8 characters take up to 40 bytes in Firebird, so a size taken from the byte length
    // would read VARCHAR(40). The parameter lists are broken by a bare carriage return, unlike the
    // CR LF of the table scripts.
    EXPECT_TRUE(Script.startsWith(QLatin1String("CREATE PROCEDURE P_ADD (\r  A INTEGER,\r  B VARCHAR(10) CHARACTER SET UTF8\r)"
                                                 "\rRETURNS (\r  R BIGINT,\r  S VARCHAR(20) CHARACTER SET UTF8\r)\rAS\r")))
        << Script.toStdString();
    // A view named as a table is scripted as a view; with nil options a table is CREATE TABLE alone.
    EXPECT_TRUE(FBGetObjectDDL(QStringLiteral("TABLE"), QStringLiteral("Customer View"), {}, &FQuery, nullptr, nullptr, {})
                    .startsWith(QLatin1String("CREATE VIEW \"Customer View\" (\r\n  ID,\r\n  \"Nm\"\r\n)\r\nAS\r\n")));
    Script = FBGetObjectDDL(QStringLiteral("TABLE"), QStringLiteral("it's"), QStringLiteral("^"), &FQuery, nullptr, nullptr, {});
    // The unique constraint and the index of this table are absent because no options were passed.
    // The ^ follows the statement's own semicolon.
    EXPECT_EQ(Script, QStringLiteral("/* Create table */\r\nCREATE TABLE \"it's\" (\r\n  \"a'b\" INTEGER\r\n);^\r\nCOMMIT;^\r\n"));
    // A missing table: a note instead of the statement, and no copy statement without columns.
    O.CopyData = true;
    // The new name comes first, then the table it is modelled on. CopyData is on, so the missing
    // insert below is due to the missing columns and not to the option.
    Script = FBBuildObjectDDL(QStringLiteral("TABLE"), QStringLiteral("NEW_T"), QStringLiteral("NO_SUCH_TABLE"), {}, &FQuery,
                              &O, nullptr, {});
    EXPECT_TRUE(Script.contains(QLatin1String("/* Create table */\r\n/* Cannot extract DDL */")));
    EXPECT_FALSE(Script.contains(QLatin1String("insert into"), Qt::CaseInsensitive));

    // Column definitions through the table utilities: SQL types, sizes, defaults, NOT NULL.
    TkmColDefs Cols;
    QString Quoted;
    // An unquoted lower case name has to find CUSTOMER, while "order line" further down is passed
    // with its quotes.
    GetTableFieldDefs(QStringLiteral("customer"), ddFB, &FQuery, &Cols, QStringLiteral(";"), nullptr, nullptr, Quoted);
    // Counts the computed column TOTAL as well.
    ASSERT_EQ(Cols.Count(), 16);
    const TkmColDef* Name = Cols.ColDefByName(QStringLiteral("Name With Blank"));
    // Stops the test before the pointer is used.
    ASSERT_NE(Name, nullptr);
    EXPECT_EQ(Name->SQLType(), QStringLiteral("VARCHAR"));
    EXPECT_EQ(Name->Size(), 40);
    EXPECT_TRUE(Name->Required());
    EXPECT_EQ(Cols.ColDefByName(QStringLiteral("ORDER"))->DefaultValue(), QStringLiteral("0"));
    // Firebird stores the scale of NUMERIC(9,2) as -2; the definition is expected to give it as a
    // positive number.
    EXPECT_EQ(Cols.ColDefByName(QStringLiteral("PRICE"))->Scale(), 2);
    EXPECT_EQ(Cols.ColDefByName(QStringLiteral("TOTAL"))->Computed(), QStringLiteral("(PRICE * 2)"));
    // With options and attributes the routine returns the table's script.
    QStringList A;
    const TDDLOptions Plain;
    // Default options ask for no part of the script, so the result is empty; the call also passes
    // no column list.
    EXPECT_TRUE(GetTableFieldDefs(QStringLiteral("\"order line\""), ddFB, &FQuery, nullptr, QStringLiteral(";"), &Plain, &A,
                                  Quoted)
                    .isEmpty());
    TDDLOptions Create;
    Create.CreateTable = true;
    EXPECT_TRUE(GetTableFieldDefs(QStringLiteral("\"order line\""), ddFB, &FQuery, nullptr, QStringLiteral(";"), &Create, &A,
                                  Quoted)
                    .contains(QLatin1String("CREATE TABLE \"order line\" (")));
}

// The copies are made inside FSource, next to their originals, so one database can be queried for
// both sides of each comparison.
TEST_F(FBScripts, CopyingATableCopiesItsRowsAndConstraintsGoOntoTheCopy)
{
    TDDLOptions O;
    // Named constraints are not asked for: a constraint name can exist only once in a Firebird
    // database, and CK_PRICE is already taken by the original.
    O.CreateTable = O.CopyData = O.CreatePrimaryKey = O.CreateCheckConstraints = true;
    QString Script;
    // The pairs read from source to copy, but the call takes the copy's name first.
    for (const auto& [From, To] : {std::pair{"CUSTOMER", "CUSTOMER COPY"}, std::pair{"order line", "order line 2"}})
        Script += FBBuildObjectDDL(QStringLiteral("TABLE"), QString::fromUtf8(To), QString::fromUtf8(From), QStringLiteral("^"),
                                   &FQuery, &O, nullptr, {});
    // The script was only read through this connection; it is closed so that isql-fb changes the
    // database without a second attachment from the test.
    FQuery.Close();
    FConn->Close();
    const auto R = Isql(FSource, QStringLiteral("SET TERM ^ ;\n") + Script + QStringLiteral("SET TERM ; ^\nCOMMIT;\n"));
    ASSERT_EQ(R.exitCode, 0) << R.out.toStdString() << R.err.toStdString() << Script.toStdString();
    // NOTES is cast because isql-fb prints the id of a blob, which differs between the two tables.
    // TOTAL is computed and must come out of the copied prices again: 3.00 for 1.50 and 6.50 for
    // 3.25.
    const QString Cols = QStringLiteral("ID, \"Name With Blank\", \"ORDER\", CODE, PRICE, BORN, FLAG, CAST(NOTES AS VARCHAR(100)) AS NOTES, STAMP, \"quo\"\"te\", TOTAL");
    EXPECT_EQ(Rows(FSource, QStringLiteral("SELECT %1 FROM \"CUSTOMER COPY\" ORDER BY ID").arg(Cols)).toStdString(),
              Rows(FSource, QStringLiteral("SELECT %1 FROM CUSTOMER ORDER BY ID").arg(Cols)).toStdString());
    // The first column, "Line No", holds 1 and 2, so the order is fixed. The star compares the
    // names and order of the columns too.
    EXPECT_EQ(Rows(FSource, QStringLiteral("SELECT * FROM \"order line 2\" ORDER BY 1")).toStdString(),
              Rows(FSource, QStringLiteral("SELECT * FROM \"order line\" ORDER BY 1")).toStdString());
    // The unnamed check constraint of the source was added to the copy, not again to the source.
    const QString Checks = Rows(FSource, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS T, COUNT(*) AS N FROM "
                                                        "RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'CHECK' GROUP BY 1 "
                                                        "ORDER BY 1"));
    // CUSTOMER has CK_PRICE, and both order line tables have their check on QTY. CUSTOMER COPY is
    // absent because its only candidate is a named constraint. Had the check gone to the source
    // again, "order line" would show 2.
    EXPECT_EQ(Checks.simplified().toStdString(), "T CUSTOMER N 1 T order line N 1 T order line 2 N 1");
}

// The SQL tokenizer and statement analysis against the real servers: dumps written by the
// servers' own tools rebuild byte for byte from their tokens, the statement kinds agree with
// what the servers answer, and the reserved-word lists agree with the servers' keywords.
#include "KMSQLParser.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <algorithm>

using kmtest::Server;

namespace {

// Reads the literal as UTF-8, so expected texts such as 'Grüße €' compare equal to tokens taken
// from a decoded dump.
QString Q(const char* S) { return QString::fromUtf8(S); }

// Ok is false until the tool has started and run through. Error holds either the start failure or
// whatever the tool wrote to its error output, so it can be non-empty while Ok is true.
struct TToolResult {
    bool Ok = false;
    QByteArray Out;
    QString Error;
};

// Runs a client tool with the password in its environment (never on its command line).
TToolResult RunTool(const QString& Program, const QStringList& Args, const QString& PasswordVar,
                    const QString& Password)
{
    TToolResult R;
    QProcess P;
    // Starts from the inherited environment because setProcessEnvironment replaces it as a whole;
    // with the password variable alone the tool would lose settings such as PATH.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(PasswordVar, Password);
    P.setProcessEnvironment(Env);
    P.start(Program, Args);
    if (!P.waitForStarted(10000)) {
        R.Error = Program + QStringLiteral(" did not start");
        return R;
    }
    // Ends the tool's standard input at once, so a tool that tries to read from it meets end of
    // input and does not wait for a person to type.
    P.closeWriteChannel();
    P.waitForFinished(120000);
    R.Out = P.readAllStandardOutput();
    R.Ok = P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
    R.Error = QString::fromLocal8Bit(P.readAllStandardError());
    return R;
}

// Checks that the tokens of a dump rebuild it byte for byte: through TokenizeSQL (whose token
// array leaves out the blanks behind the last token) and through the parser itself with small
// reads, which must give the same tokens.
void ExpectExactRebuild(const QByteArray& Dump, TDBDrv Drv)
{
    const QString Text = QString::fromUtf8(Dump);
    // fromUtf8 puts replacement characters where bytes are invalid, so the way back to bytes
    // differs for such a dump. Everything below compares decoded text and relies on this check. A
    // failure here leaves only this helper; the calling test goes on.
    ASSERT_EQ(Text.toUtf8(), Dump) << "the dump is not valid UTF-8";
    const TSQLTokens Tokens = TokenizeSQL(Text, Drv, 0, false, true, true);
    QString Rebuilt;
    for (const TSQLToken& T : Tokens)
        Rebuilt += T.BlanksBeforeToken + T.TokenString;
    // Finds the end of the last token by stepping back over characters up to code 32, the blanks
    // that no token carries. For "select 1;" followed by two newlines the size is 11, N stops at 9
    // and Mid adds the two newlines. A text of nothing but blanks gives N = 0 and is added whole.
    qsizetype N = Text.size();
    while (N > 0 && Text[N - 1].unicode() <= 32)
        --N;
    Rebuilt += Text.mid(N);
    // Compares inside EXPECT_TRUE so that a failure prints the short message and not two complete
    // dumps.
    EXPECT_TRUE(Rebuilt.toUtf8() == Dump) << "TokenizeSQL does not rebuild the dump";

    // The buffer in the loop only points to these bytes, so they must outlive it. Both passes read
    // the same array, each through its own stream from the start.
    QByteArray Bytes = SQLTextToBytes(Text);
    // With a read size of 7 a longer token, such as a quoted function body, cannot arrive in one
    // read, so the parser has to carry it across the seams. The default size is the ordinary case,
    // and both must agree with the token array.
    for (const qint32 Size : {7, DefaultTokenizerBufferSize}) {
        QBuffer Stream(&Bytes);
        Stream.open(QIODevice::ReadOnly);
        TKMSQLParser Parser(&Stream, Size);
        // Set before the first NextToken, so that the whole dump is read by the rules of the same
        // dialect that TokenizeSQL was given.
        Parser.SetDBDrv(Drv);
        QString Again;
        qsizetype Index = 0;
        bool Same = true;
        // The blanks are added before the test for the end token 0, so those behind the last token
        // are picked up in the final round. That is why this rebuild needs no tail from Text,
        // unlike the one above.
        for (char16_t T = Parser.NextToken();; T = Parser.NextToken()) {
            Again += Parser.TokenBlanks() + Parser.TokenString();
            if (T == 0)
                break;
            // The bound is tested before Tokens is indexed, so surplus tokens from the parser turn
            // Same false without reading past the array. Index keeps counting after a mismatch.
            Same = Same && Index < Tokens.size() && Tokens[Index].TokenString == Parser.TokenString() &&
                   Tokens[Index].TokenType == T;
            ++Index;
        }
        EXPECT_TRUE(Again.toUtf8() == Dump) << "the parser does not rebuild the dump, read size " << Size;
        // Same alone would hold if the parser stopped early, since each token seen so far matched;
        // the count catches that case.
        EXPECT_TRUE(Same && Index == Tokens.size()) << "other tokens with read size " << Size;
    }
}

// Text must be the token exactly as written in the SQL, with its quotes, doubled quotes and
// backslashes, because it is compared with the raw token and not with the value it stands for.
bool HasToken(const TSQLTokens& Tokens, char16_t Type, const QString& Text)
{
    for (const TSQLToken& T : Tokens)
        if (T.TokenType == Type && T.TokenString == Text)
            return true;
    return false;
}

// ---- dumps ----

TEST(SQLServerDumps, PostgreSQLDumpRebuildsFromItsTokens)
{
    KM_OPEN_SERVER(Conn, Server::PostgreSQL);
    KM_REQUIRE_PROGRAM("pg_dump");
    const QString S = kmtest::UniqueName(QStringLiteral("km_dump"));
    // The order matters: the comments, view, rows and index need the table. The texts put quotes,
    // semicolons, comment marks and line breaks where they must not end a token, for instance the
    // apostrophe of "it's" in a function body. Here \n and \t are C++ escapes, so the server
    // receives real line breaks and tabs.
    const QString Setup[] = {
        QStringLiteral("CREATE SCHEMA %1"),
        QStringLiteral("CREATE TABLE %1.\"Mixed Case\" (id serial PRIMARY KEY, \"we\"\"ird col\" text, "
                       "note text DEFAULT 'it''s', amount numeric(10,2), stamp timestamp DEFAULT '2024-02-29 12:30:00')"),
        QStringLiteral("COMMENT ON TABLE %1.\"Mixed Case\" IS 'Table with a quote '' and ünïcödé'"),
        QStringLiteral("COMMENT ON COLUMN %1.\"Mixed Case\".note IS 'multi\nline comment'"),
        QStringLiteral("CREATE FUNCTION %1.add_one(x integer) RETURNS integer LANGUAGE plpgsql AS $$\n"
                       "BEGIN\n  -- a comment inside the body; it's fine\n  RETURN x + 1; /* block */\nEND;\n$$"),
        QStringLiteral("CREATE FUNCTION %1.tagged() RETURNS text LANGUAGE sql AS $body$ SELECT 'tag''s'::text $body$"),
        QStringLiteral("CREATE VIEW %1.v AS SELECT id, note::varchar(20) AS n, amount::int AS a, "
                       "'{1,2}'::int[] AS arr FROM %1.\"Mixed Case\" WHERE note <> 'x' ORDER BY id"),
        QStringLiteral("INSERT INTO %1.\"Mixed Case\" (\"we\"\"ird col\", note, amount) VALUES "
                       "('tab\there', E'back\\\\slash', 1.5), ('Grüße €', 'line1\nline2', -3), "
                       "(NULL, '''quoted''', 0), ('semi;colon -- not a comment', '/* nor this */', 2)"),
        QStringLiteral("CREATE SEQUENCE %1.seq START 5"),
        QStringLiteral("CREATE INDEX ON %1.\"Mixed Case\" (lower(note))"),
    };
    // An empty text from exec means success. arg fills every %1 of the statement with the same
    // schema name.
    for (const QString& Statement : Setup)
        ASSERT_EQ(Conn.exec(Statement.arg(S)), QString()) << Statement.arg(S).toStdString();

    const kmtest::ServerInfo& Info = Conn.info();
    // pg_dump writes rows as COPY blocks by default, with the data bare between the statements,
    // and as quoted literals with --inserts. The two forms put the same rows before the tokenizer
    // in very different shapes.
    for (const bool Inserts : {false, true}) {
        QStringList Args{QStringLiteral("-h"), Info.host, QStringLiteral("-p"), QString::number(Info.port),
                         QStringLiteral("-U"), Info.user, QStringLiteral("-d"), Info.database,
                         QStringLiteral("-n"), S};
        if (Inserts)
            Args << QStringLiteral("--inserts");
        const TToolResult Dump = RunTool(QStringLiteral("pg_dump"), Args, QStringLiteral("PGPASSWORD"), Info.password);
        ASSERT_TRUE(Dump.Ok) << Dump.Error.toStdString();
        // The rebuild would also succeed for a dump without the function, so its presence is
        // checked first.
        ASSERT_TRUE(Dump.Out.contains("$$")) << "the dump lacks the function body";
        ExpectExactRebuild(Dump.Out, ddPGSQL);

        const TSQLTokens Tokens = TokenizeSQL(QString::fromUtf8(Dump.Out), ddPGSQL, 0, false, true, false);
        // The function body is one dollar-quoted string, as the server reads it: the comment in
        // it is text of the string.
        const bool BodyIsAString = std::any_of(Tokens.begin(), Tokens.end(), [](const TSQLToken& T) {
            // All conditions must hold for one token. A body split at its apostrophe, semicolon or
            // comment has no piece that both starts and ends with $$ and contains that comment.
            return T.TokenType == SQLTok::String && T.TokenString.startsWith(Q("$$")) &&
                   T.TokenString.endsWith(Q("$$")) && T.TokenString.contains(Q("-- a comment inside the body; it's fine"));
        });
        EXPECT_TRUE(BodyIsAString);
        EXPECT_FALSE(HasToken(Tokens, SQLTok::Comment, Q("-- a comment inside the body; it's fine")));
        EXPECT_TRUE(HasToken(Tokens, SQLTok::String, Q("'Table with a quote '' and ünïcödé'")));
        EXPECT_TRUE(HasToken(Tokens, u':', Q(":")));  // the halves of the casts
        if (Inserts) {  // in the INSERT form no colon of the data stands outside a string
            // The casts in the dump must not be taken for parameters either. The COPY form is left
            // out because the default stamp stands there bare as 2024-02-29 12:30:00, with colons
            // outside any string.
            EXPECT_TRUE(TokenizeSQL(QString::fromUtf8(Dump.Out), ddPGSQL, SQLTok::Parameter).isEmpty());
        }
    }
    // The schema still holds the table, view, functions and sequence, and without CASCADE the
    // server refuses to drop it.
    EXPECT_EQ(Conn.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(S)), QString());
}

TEST(SQLServerDumps, MariaDBDumpRebuildsFromItsTokens)
{
    KM_OPEN_SERVER(Conn, Server::MariaDB);
    QString Tool = QStringLiteral("mariadb-dump");
    if (!kmtest::HaveProgram(Tool))
        Tool = QStringLiteral("mysqldump");
    KM_REQUIRE(kmtest::HaveProgram(Tool), "no MariaDB dump tool (mariadb-dump or mysqldump) is installed");
    // A common prefix for the table, view and trigger, which are created directly in the connected
    // database and not in a schema of their own.
    const QString P = kmtest::UniqueName(QStringLiteral("km_dump"));
    // Two levels of escaping apply: the C++ literal O\\'Brien reaches the server as O\'Brien and
    // is stored as O'Brien. Likewise line1\\nline2 is sent with a backslash and an n, which the
    // server turns into a line break.
    const QString Setup[] = {
        QStringLiteral("CREATE TABLE `%1_items` (`id` int NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                       "`we``ird` varchar(50) COMMENT 'col''s comment', `note` text, "
                       "`price` decimal(10,2) DEFAULT 1.50) COMMENT='Table ünï'"),
        QStringLiteral("INSERT INTO `%1_items` (`we``ird`, note, price) VALUES "
                       "('O\\'Brien', 'back\\\\slash', 2.5), ('Grüße €', 'line1\\nline2', -1), "
                       "('semi;colon -- x', '/* not */ # nor', 0), ('\"dq\"', 'tab\\there', 3)"),
        QStringLiteral("CREATE VIEW `%1_v` AS SELECT id, note FROM `%1_items` WHERE note <> ''"),
        QStringLiteral("CREATE TRIGGER `%1_trg` BEFORE INSERT ON `%1_items` FOR EACH ROW "
                       "BEGIN SET NEW.note = CONCAT('x;', NEW.note); /* inside */ END"),
    };
    for (const QString& Statement : Setup)
        ASSERT_EQ(Conn.exec(Statement.arg(P)), QString()) << Statement.arg(P).toStdString();

    const kmtest::ServerInfo& Info = Conn.info();
    // The tool accepts --no-defaults only as its first option; it keeps option files from changing
    // the dump. The tcp protocol makes the port count even for a local host, where the client
    // could otherwise choose a socket. Names behind the database limit the dump to these two
    // objects.
    const TToolResult Dump = RunTool(
        Tool,
        {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"), QStringLiteral("-h"), Info.host,
         QStringLiteral("-P"), QString::number(Info.port), QStringLiteral("-u"), Info.user,
         QStringLiteral("--triggers"), Info.database, P + QStringLiteral("_items"), P + QStringLiteral("_v")},
        QStringLiteral("MYSQL_PWD"), Info.password);
    ASSERT_TRUE(Dump.Ok) << Dump.Error.toStdString();
    ASSERT_TRUE(Dump.Out.contains("O\\'Brien")) << "the dump lacks the escaped quote";
    ExpectExactRebuild(Dump.Out, ddMYSQL);
    // The same dump under another driver setting. Tokens may be cut or typed differently there,
    // but no byte may be lost, and both ways of reading must still agree with each other.
    ExpectExactRebuild(Dump.Out, ddBdeStd);

    // Backslash escapes and backquotes are read as MySQL reads them.
    const TSQLTokens Tokens = TokenizeSQL(QString::fromUtf8(Dump.Out), ddMYSQL, 0, false, true, false);
    EXPECT_TRUE(HasToken(Tokens, SQLTok::String, Q("'O\\'Brien'")));
    EXPECT_TRUE(HasToken(Tokens, SQLTok::String, Q("'semi;colon -- x'")));
    // A backquoted name is expected as a String token with its backquotes and the doubled one
    // inside kept.
    EXPECT_TRUE(HasToken(Tokens, SQLTok::String, Q("`we``ird`")));
    EXPECT_TRUE(HasToken(Tokens, SQLTok::String, Q("'Grüße €'")));

    // The view goes first because it reads from the table. The trigger needs no statement of its
    // own, as it is dropped with its table.
    EXPECT_EQ(Conn.exec(QStringLiteral("DROP VIEW `%1_v`").arg(P)), QString());
    EXPECT_EQ(Conn.exec(QStringLiteral("DROP TABLE `%1_items`").arg(P)), QString());
}

// ---- statement kinds against the servers ----

// Runs each statement (with %1 and %2 replaced by scratch tables, %3 by a scratch name) and
// expects a result set exactly for the kinds that return rows.
void ExpectKindsMatchTheServer(kmtest::ServerConnection& Conn, TDBDrv Drv,
                               const std::vector<const char*>& Corpus, const QString& T1,
                               const QString& T2, const QString& Other)
{
    QSqlDatabase Db = Conn.db();
    for (const char* Template : Corpus) {
        QString SQL = Q(Template);
        // Uses replace and not arg because many statements lack some of the markers, and arg warns
        // when it finds none to fill.
        SQL.replace(QLatin1String("%1"), T1).replace(QLatin1String("%2"), T2).replace(QLatin1String("%3"), Other);
        const TSQLStatementKind Kind = GetSQLStatementKind(SQL, Drv);
        // Relies on the order of the enumeration: the kinds that return rows must lie together
        // from stkInsertReturning to stkSelect. A kind added inside or moved out of that range
        // changes the meaning of this test.
        const bool ReturnsRows = Kind >= stkInsertReturning && Kind <= stkSelect;
        QSqlQuery Query(Db);
        // Stops at the first failure because later statements use the tables and rows that earlier
        // ones made.
        ASSERT_TRUE(Query.exec(SQL)) << SQL.toStdString() << ": " << Query.lastError().text().toStdString();
        // isSelect reports whether the statement produced a result set, whatever its first word:
        // "show search_path" must count as returning rows, while "select * into temp" creates a
        // table and must not.
        EXPECT_EQ(Query.isSelect(), ReturnsRows) << SQL.toStdString() << " (kind " << int(Kind) << ")";
    }
}

TEST(SQLServerKinds, PostgreSQLStatementsReturnRowsAsClassified)
{
    KM_OPEN_SERVER(Conn, Server::PostgreSQL);
    const QString T1 = kmtest::UniqueName(QStringLiteral("km_kind"));
    const QString T2 = T1 + QStringLiteral("_b");
    const QString Other = T1 + QStringLiteral("_x");
    QSqlDatabase Db = Conn.db();
    // PostgreSQL can roll back the creation of tables, functions and indexes as well, so the
    // corpus may leave objects behind. "lock table" also needs an open transaction.
    ASSERT_TRUE(Db.transaction());
    // A sequence, not a set: column a of %1 is a primary key, so the inserts use 1 to 6 once each.
    // The row with 6 comes from the "with ... returning" insert and is removed by the later
    // delete. New statements must fit the tables as they stand at that point.
    const std::vector<const char*> Corpus = {
        "create table %1 (a int primary key, b text)",
        "create table %2 (a int, b text)",
        "insert into %1 (a, b) values (1, 'one'), (2, 'two')",
        "insert into %2 select a, b from %1",
        "insert into %1 (a, b) values (3, 'three') returning a",
        "INSERT INTO %1 (a) VALUES (4) RETURNING *",
        "select 1",
        "  (select a from %1 where a = 1)",
        "/* leading comment */ select count(*) from %1",
        "-- line comment\nselect b from %1 order by a limit 1",
        "select a from %1 union select a from %2",
        "select a::text || ':' || b as ab from %1 where b <> 'x''y'",
        "with x as (select 1 as v) select * from x",
        "with recursive r(n) as (select 1 union all select n + 1 from r where n < 3) select n from r",
        "with x as (select a from %1) select * from %1 where a in (select a from x) for update",
        "with d as (delete from %2 where a = 2 returning *) select * from d",
        "with x as (select 5 as v) insert into %1 (a) select v from x",
        "with x as (select 1) delete from %2 where a = 99",
        "with x as (select 6 as v) insert into %1 (a) select v from x returning a",
        "explain select * from %1",
        "explain analyze select 1",
        "values (1, 'a'), (2, 'b')",
        "table %1",
        "show search_path",
        "select * into temp %3 from %1",
        "update %1 set b = 'uno' where a = 1",
        "update %1 set b = 'dos' where a = 2 returning b",
        "delete from %2 where a = 1",
        "delete from %1 where a = 6 returning a",
        "merge into %1 t using %2 s on t.a = s.a when matched then update set b = s.b",
        "create view %3_v as select * from %1",
        "drop view %3_v",
        "alter table %2 add column c int",
        "comment on table %2 is 'a comment'",
        "create index %3_i on %2 (a)",
        "analyze %2",
        "grant select on %1 to public",
        "revoke select on %1 from public",
        "create function %3_f() returns int language sql as $$ select 1 $$",
        "select %3_f()",
        "create procedure %3_p() language sql as $$ insert into %2 (a) values (77) $$",
        "call %3_p()",
        "lock table %2 in share mode",
        "set local statement_timeout = 0",
        "truncate %2",
        "drop table %2",
    };
    ExpectKindsMatchTheServer(Conn, ddPGSQL, Corpus, T1, T2, Other);
    // Runs even when a statement failed, since an ASSERT in the helper returns only from the
    // helper.
    Db.rollback();
}

TEST(SQLServerKinds, MariaDBStatementsReturnRowsAsClassified)
{
    KM_OPEN_SERVER(Conn, Server::MariaDB);
    const QString T1 = kmtest::UniqueName(QStringLiteral("km_kind"));
    const QString T2 = T1 + QStringLiteral("_b");
    const QString Other = T1 + QStringLiteral("_x");
    // MariaDB commits implicitly when it creates or drops tables, so there is no transaction to
    // undo the work and the corpus drops its own view, procedure and tables. "select a into @v"
    // has limit 1 because more than one row is an error there. It returns no result set, unlike
    // the other selects.
    const std::vector<const char*> Corpus = {
        "create table %1 (a int primary key, b varchar(20))",
        "create table %2 (a int, b varchar(20))",
        "insert into %1 (a, b) values (1, 'one'), (2, 'two')",
        "insert into %2 select a, b from %1",
        "INSERT INTO %1 (a, b) VALUES (3, 'O\\'Hara') RETURNING a",
        "replace into %1 (a, b) values (4, 'four')",
        "select 1",
        "# hash comment\nselect a from `%1` where b = 'it''s'",
        "/* leading comment */ select count(*) from %1",
        "(select a from %1 order by a limit 1)",
        "select a from %1 union select a from %2",
        "with x as (select 1 as v) select * from x",
        "explain select * from %1",
        "show tables",
        "describe %1",
        "desc %1",
        "values (1, 'a'), (2, 'b')",
        "analyze table %2",
        "check table %1",
        "select a into @v from %1 limit 1",
        "update %1 set b = 'uno' where a = 1",
        "delete from %2 where a = 1",
        "delete from %1 where a = 4 returning a, b",
        "create view %3_v as select * from %1",
        "drop view %3_v",
        "alter table %2 add column c int",
        "create index %3_i on %2 (a)",
        "create procedure %3_p() begin insert into %2 (a) values (77); end",
        "call %3_p()",
        "drop procedure %3_p",
        "set @x = 1",
        "do 1",
        "truncate table %2",
        "drop table %2",
        "drop table %1",
    };
    ExpectKindsMatchTheServer(Conn, ddMYSQL, Corpus, T1, T2, Other);
}

// ---- reserved words against the servers ----

TEST(SQLServerKeywords, PostgreSQLReservedWordsAreKnown)
{
    KM_OPEN_SERVER(Conn, Server::PostgreSQL);
    QSqlQuery Query(Conn.db());
    ASSERT_TRUE(Query.exec(QStringLiteral("select word, catcode from pg_get_keywords()")));
    int Count = 0;
    while (Query.next()) {
        const QString Word = Query.value(0).toString();
        const QString Category = Query.value(1).toString();
        // Counts every word, whatever its category, so the final check shows that the server
        // really delivered a list and the loop did not pass on an empty one.
        ++Count;
        // Reserved words and those that may only name functions or types need quotes; words
        // that are not reserved at all are no keywords for quoting.
        if (Category == QLatin1String("R") || Category == QLatin1String("T")) {
            EXPECT_TRUE(IsSQLKeyword(Word, ddPGSQL)) << Word.toStdString();
        } else if (Category == QLatin1String("U")) {
            EXPECT_FALSE(IsSQLKeyword(Word, ddPGSQL)) << Word.toStdString();
        }
    }
    EXPECT_GT(Count, 300);
}

TEST(SQLServerKeywords, MariaDBReservedWordsAreKnown)
{
    KM_OPEN_SERVER(Conn, Server::MariaDB);
    QSqlQuery Words(Conn.db());
    // The query yields only the words, not which of them are reserved, so the loop finds that out
    // by trying each one on the server.
    ASSERT_TRUE(Words.exec(QStringLiteral("select word from information_schema.KEYWORDS")));
    int Rejected = 0;
    while (Words.next()) {
        const QString Word = Words.value(0).toString();
        if (!Word.front().isLetter())
            continue;  // operators
        // A reserved word cannot name a column without quotes.
        QSqlQuery Probe(Conn.db());
        // Success means that the word is usable as a bare column name. The table must then go
        // before the next round: if it stayed, the following create would fail because the name is
        // taken, and that word would wrongly count as reserved.
        if (Probe.exec(QStringLiteral("create temporary table km_kw_probe (%1 int)").arg(Word))) {
            Probe.exec(QStringLiteral("drop temporary table km_kw_probe"));
            continue;
        }
        // Only refused words are checked. Unlike the PostgreSQL test, nothing is expected of
        // IsSQLKeyword for words the server accepts.
        ++Rejected;
        EXPECT_TRUE(IsSQLKeyword(Word, ddMYSQL)) << Word.toStdString();
    }
    // Shows that the probe really refused words; otherwise the loop could pass without a single
    // check.
    EXPECT_GT(Rejected, 200);
}

} // namespace

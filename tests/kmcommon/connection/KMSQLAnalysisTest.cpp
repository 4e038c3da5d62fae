// Statement analysis: kinds, the statement under a cursor, tables and aliases, ORDER BY and
// the row-limiting tail, comments, first words and quoted names.
#include "KMSQLParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Literals are decoded as UTF-8 in one place, which keeps the tables below plain char pointers.
QString Q(const char* S) { return QString::fromUtf8(S); }

// Results are compared as std::string because gtest prints that type as readable text when a check
// fails.
std::string U(const QString& S) { return S.toStdString(); }

// The driver goes into the failure messages because the same statement can appear under two
// drivers with different answers, as "insert into t (a) values (1) returning id" does for ddPGSQL
// and ddMSSQL.
std::string DrvName(TDBDrv Drv) { return DBDrvToStr(Drv).toStdString(); }

// ---- statement kinds ----

struct TKindCase {
    TDBDrv Drv;
    const char* SQL;
    // stkUndetermined is also the answer when the words mean nothing to the given driver: "copy t
    // from stdin" is stkInsert for ddPGSQL but undetermined for ddMYSQL.
    TSQLStatementKind Expected;
};

// Only one statement that reads rows counts as a reading query: no data change (also none that
// returns rows), no SELECT ... INTO, no table maintenance, nothing behind a ";".
TEST(SQLStatementKind, ReadOnlyQueries)
{
    struct TCase {
        TDBDrv Drv;
        const char* SQL;
        // False means the text is refused. An empty text and one that holds nothing but a comment
        // are refused too, so a caller cannot take false to mean that the statement writes.
        bool Reads;
    };
    // Many rows come in pairs that differ in one detail. A ";" may end the text, with blanks or a
    // comment behind it, but even a lone string after it is refused. EXPLAIN passes until ANALYZE
    // follows, because PostgreSQL then really runs the statement. The word replace passes as a
    // function call, with "(" behind it, and is refused when it stands bare. The word update
    // passes after "for" and is refused as a bare column name, yet passes inside double quotes.
    const TCase Cases[] = {
        {ddPGSQL, "select 1", true},
        {ddPGSQL, "  /* c */ SELECT a FROM t WHERE b = ';' ;  -- end", true},
        {ddPGSQL, "with x as (select 1) select * from x", true},
        {ddPGSQL, "explain select * from t", true},
        {ddPGSQL, "values (1), (2)", true},
        {ddMYSQL, "show tables", true},
        {ddPGSQL, "explain analyze delete from t", false},
        {ddPGSQL, "EXPLAIN (ANALYZE) delete from t", false},
        {ddPGSQL, "delete from t returning *", false},
        {ddPGSQL, "with d as (delete from t returning *) select * from d", false},
        {ddPGSQL, "with x as (select 1) delete from t", false},
        {ddPGSQL, "with x as (insert into t values (1) returning a) select a from x", false},
        {ddPGSQL, "select a from t for update", true},
        {ddPGSQL, "select a from t for no key update", true},
        {ddPGSQL, "select 'delete from t' as a, \"update\" from t", true},
        {ddPGSQL, "select * into t2 from t", false},
        {ddPGSQL, "select 1; drop table t", false},
        {ddPGSQL, "select 1;; select 2", false},
        {ddMYSQL, "optimize table t", false},
        {ddMYSQL, "repair table t", false},
        {ddMYSQL, "LOAD DATA LOCAL INFILE '/etc/passwd' INTO TABLE t", false},
        {ddSQLite, "attach database '/tmp/x.db' as x", false},
        {ddSQLite, "pragma writable_schema = 1", false},
        {ddSQLite, "update t set a = 1", false},
        {ddFB, "execute block as begin delete from t; end", false},
        // Common table expressions on every kind that has them; one that writes, a statement
        // behind them that writes and SQLite's REPLACE INTO are refused.
        {ddSQLite, "WITH x AS (SELECT 1 AS a) SELECT a FROM x", true},
        {ddSQLite, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3) select sum(i) from n",
         true},
        {ddFB, "with x as (select 1 as a from rdb$database) select a from x", true},
        {ddMYSQL, "with x as (select 1 as a) select a from x", true},
        {ddSQLite, "with x as (select 1) delete from t", false},
        {ddSQLite, "with x as (select 1) replace into t select * from x", false},
        {ddSQLite, "with x as (select 1) insert into t select * from x returning *", false},
        {ddSQLite, "replace into t values (1)", false},
        {ddSQLite, "select replace(a, 'x', 'y') from t", true},
        {ddSQLite, "select 1; attach database 'x.db' as x", false},
        {ddSQLite, "detach database x", false},
        {ddPGSQL, "", false},
        {ddPGSQL, "/* only a comment */", false},
        // Words are judged with their neighbours, comments and strings between them passed over.
        {ddSQLite, "select replace /* c */ (a, 'x', 'y') from t", true},
        {ddSQLite, "select a from t where b = replace", false},
        {ddSQLite, "select replace 'x' (a) from t", true},
        {ddSQLite, "select a from t where b = replace; ", false},
        {ddPGSQL, "select a from t for /* c */ update", true},
        {ddPGSQL, "select a from t; 'x'", false},
        {ddPGSQL, "select a from t; -- done\n", true},
        {ddPGSQL, "explain select analyze from t", false},
        {ddPGSQL, "select analyze from t", true},
        {ddPGSQL, "select update from t", false},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(IsReadOnlyQuery(Q(C.SQL), C.Drv), C.Reads) << C.SQL << " " << DrvName(C.Drv);
}

// Received texts read by the rules of the server they go to: text that the server runs as code
// is judged as code (a string, name or comment of another dialect hides nothing), functions and
// clauses that reach the server's files or programs are refused, and a text that ends inside a
// string, name, comment or dollar quote is no statement at all. Legitimate reads still pass.
TEST(SQLStatementKind, ReceivedTextsReadByTheServersRules)
{
    struct TCase {
        const char* SQL;
        bool Reads;
        // Holds the upper-case name of the function or clause that was found, or an empty string.
        // In these rows a name goes together with Reads being false, but not the other way round:
        // a text with a second DELETE statement is refused with an empty Kind.
        const char* Kind;  // SQLServerFileAccess of the text
    };
    // Rows are grouped by driver because the same characters split differently in each dialect. In
    // MySQL "--" opens a comment only when a blank or control character follows, so "--1 ; COMMIT"
    // is code there, while PostgreSQL skips everything from "--1" to the end of the line.
    struct TDialect {
        TDBDrv Drv;
        // Backslashes are doubled for C++, so the text the parser sees has one. In MySQL a
        // backslash keeps the next quote inside the string; in a plain PostgreSQL or SQLite string
        // it is an ordinary character, and 'C:\' ends at the quote behind it.
        std::vector<TCase> Cases;
    };
    const TDialect Dialects[] = {
        {ddPGSQL,
         {
             {"SELECT name, E'\\'' AS q FROM victim; COMMIT; DELETE FROM victim; --'", false, ""},
             {"SELECT $$'$$ AS a FROM victim; COMMIT; DELETE FROM victim; SELECT '1'", false, ""},
             {"SELECT 1; COPY victim TO '/tmp/km_f'", false, "COPY"},
             {"SELECT name, E'\\'' FROM victim; COPY (SELECT 1) TO PROGRAM 'touch /tmp/km_f'; --'", false, "COPY"},
             {"SELECT $q$ ' $q$, name FROM victim; DROP TABLE victim; SELECT ' x'", false, ""},
             {"SELECT ARRAY[1, ']'] AS a; DELETE FROM victim; SELECT ']'", false, ""},
             {"SELECT 1 /* a /* b */ ; DELETE FROM victim; */ AS x", true, ""},
             {"SELECT 1 /* a /* b */ AS x; DELETE FROM victim", false, ""},
             {"SELECT lo_export(16400, '/tmp/km_f')", false, "LO_EXPORT"},
             {"SELECT lo_import('/etc/hostname')", false, "LO_IMPORT"},
             {"SELECT pg_read_file('/etc/hostname')", false, "PG_READ_FILE"},
             {"SELECT \"pg_read_file\"('/etc/hostname')", false, "PG_READ_FILE"},
             {"SELECT pg_catalog.pg_read_binary_file('/etc/hostname') AS b", false, "PG_READ_BINARY_FILE"},
             {"SELECT * FROM pg_ls_dir('.') AS d", false, "PG_LS_DIR"},
             {"SELECT * FROM dblink('dbname=x', 'delete from victim') AS t(a int)", false, "DBLINK"},
             {"SELECT dblink_exec('dbname=x', 'drop table victim')", false, "DBLINK_EXEC"},
             {"COPY victim TO '/tmp/km_f'", false, "COPY"},
             {"(COPY victim TO PROGRAM 'id')", false, "COPY"},
             {"SELECT 'abc", false, ""},
             {"SELECT $x$ abc $y$", false, ""},
             {"SELECT 1 /* open", false, ""},
             // Legitimate reads.
             {"SELECT name, E'it\\'s' AS q FROM victim", true, ""},
             {"SELECT $$a;b$$ AS s, $t$ $$ ; DELETE $t$ AS t FROM victim", true, ""},
             {"SELECT 'C:\\' AS path, name FROM victim", true, ""},
             {"SELECT (ARRAY[1, 2])[1] AS first", true, ""},
             {"SELECT 1 --1 ; DELETE FROM victim\n AS x", true, ""},
             {"SELECT name AS \"copy\", 'lo_export' AS note FROM victim", true, ""},
             {"SELECT a$$b FROM victim", true, ""},
         }},
        {ddMYSQL,
         {
             {"SELECT name FROM victim WHERE 1 --1 ; COMMIT; DELETE FROM victim", false, ""},
             {"SELECT name FROM victim /*! INTO OUTFILE '/tmp/km_f' */", false, "INTO OUTFILE"},
             {"SELECT name FROM victim /*!50000 INTO DUMPFILE '/tmp/km_f' */", false, "INTO DUMPFILE"},
             {"SELECT name FROM victim /*M!100000 ; DELETE FROM victim */", false, ""},
             {"SELECT name AS `a\n` INTO OUTFILE '/tmp/km_f' -- `", false, "INTO OUTFILE"},
             {"SELECT name FROM victim UNION (SELECT name FROM victim INTO OUTFILE '/tmp/km_f')", false,
              "INTO OUTFILE"},
             {"SELECT LOAD_FILE('/etc/hostname')", false, "LOAD_FILE"},
             {"SELECT `load_file`('/etc/hostname')", false, "LOAD_FILE"},
             {"SELECT 'it\\' ; DELETE FROM victim", false, ""},
             {"SELECT `abc", false, ""},
             // Legitimate reads.
             {"SELECT 1 --1 AS x", true, ""},
             {"SELECT name, 'it\\'s; DELETE' AS s FROM victim -- note\n", true, ""},
             {"SELECT `multi\nline` FROM victim", true, ""},
             {"SELECT /*+ MAX_EXECUTION_TIME(1000) */ name FROM victim # done", true, ""},
             {"SELECT name FROM victim WHERE note = \"a \\\" ; DELETE\"", true, ""},
         }},
        {ddSQLite,
         {
             {"SELECT 1; DELETE FROM victim", false, ""},
             {"SELECT load_extension('/tmp/km_lib')", false, "LOAD_EXTENSION"},
             {"SELECT 'a", false, ""},
             {"SELECT [name] FROM victim", true, ""},
             {"SELECT E'\\' AS a FROM victim", true, ""},
         }},
    };
    for (const TDialect& D : Dialects)
        for (const TCase& C : D.Cases) {
            // The two functions are checked on the same text, so a change to how strings or
            // comments are skipped shows up in both answers.
            EXPECT_EQ(IsReadOnlyQuery(Q(C.SQL), D.Drv), C.Reads) << C.SQL << " " << DrvName(D.Drv);
            // The search covers the text beyond its first statement: "SELECT 1; COPY victim TO
            // '/tmp/km_f'" gives COPY. A quoted name counts when it is called, as in
            // "pg_read_file"(...), but not as an alias, and neither does the same word inside a
            // string.
            EXPECT_EQ(U(SQLServerFileAccess(Q(C.SQL), D.Drv)), C.Kind) << C.SQL << " " << DrvName(D.Drv);
        }
}

// The kind says how a statement is to be run, not whether it changes data. A WITH clause that
// deletes and is followed by a SELECT is stkSelect here, yet the same text is refused by
// IsReadOnlyQuery above.
TEST(SQLStatementKind, KindsOfStatements)
{
    // RETURNING changes the kind only for drivers that know it, and only as a word of the
    // statement: the string 'returning' leaves a plain stkInsert. INTO turns a SELECT into
    // stkInsert at the outer level, while one inside a subquery does not count. Oracle's "explain
    // plan for" is stkInsert because it stores the plan in a table, whereas MySQL's explain
    // answers with rows and is stkSelect. Leading comments and parentheses are passed over.
    const TKindCase Cases[] = {
        {ddBdeStd, "select 1", stkSelect},
        {ddBdeStd, "  (select 1)", stkSelect},
        {ddBdeStd, "/* note */ -- line\n SELECT 1", stkSelect},
        {ddBdeStd, "insert into t values (1)", stkInsert},
        {ddPGSQL, "insert into t (a) values (1) returning id", stkInsertReturning},
        {ddMSSQL, "insert into t (a) values (1) returning id", stkInsert},
        {ddFB, "update t set a = 1 where b = 2 returning a", stkUpdateReturning},
        {ddFB, "delete from t returning a", stkDeleteReturning},
        {ddPGSQL, "insert into t select * from u where note = 'returning'", stkInsert},
        {ddPGSQL, "with x as (select 1) delete from t where a in (select * from x)", stkDelete},
        {ddPGSQL, "with x as (select 1) insert into t select * from x returning *", stkInsertReturning},
        {ddPGSQL, "with x as (select 1) select * from x", stkSelect},
        {ddPGSQL, "WITH X AS (SELECT 1) SELECT * FROM X", stkSelect},
        {ddIB, "with x as (select 1) select * from x", stkUndetermined},
        {ddMYSQL, "explain select 1", stkSelect},
        {ddORA, "explain plan for select 1", stkInsert},
        {ddORA, "lock table t in exclusive mode", stkOther},
        {ddPGSQL, "lock table t in exclusive mode", stkUndetermined},
        {ddBdeStd, "", stkUndetermined},
        {ddBdeStd, "-- only a comment\n/* and another */", stkUndetermined},
        {ddORA, "merge into t using s on (t.id = s.id) when matched then update set a = 1", stkMerge},
        {ddBdeStd, "call p(1)", stkCall},
        {ddBdeStd, "GRANT select on t to u", stkGrant},
        {ddBdeStd, "revoke select on t from u", stkGrant},
        {ddBdeStd, "create table t (a int)", stkDDL},
        {ddORA, "comment on table t is 'x'", stkDDL},
        {ddORA, "analyze table t compute statistics", stkDDL},
        {ddPGSQL, "copy t from stdin", stkInsert},
        {ddMYSQL, "copy t from stdin", stkUndetermined},
        {ddBdeStd, "set x = 1", stkUndetermined},
        // The statement behind a WITH clause is the first one at the outer level.
        {ddPGSQL, "with d as (delete from t returning *) select * from d", stkSelect},
        {ddPGSQL, "with x as (select 1) select * from t for update", stkSelect},
        {ddMSSQL, "with x as (select a from t) update t set a = 1", stkUpdate},
        // RETURNING in MariaDB and SQLite; SELECT ... INTO writes instead of answering.
        {ddMYSQL, "delete from t where a = 1 returning a", stkDeleteReturning},
        {ddSQLite, "insert into t (a) values (1) returning a", stkInsertReturning},
        {ddPGSQL, "select * into t2 from t", stkInsert},
        {ddMYSQL, "select a into @v from t limit 1", stkInsert},
        {ddPGSQL, "select a from t where b in (select c into d from e)", stkSelect},
        // Statements that answer with rows in their dialects.
        {ddMYSQL, "show tables", stkSelect},
        {ddPGSQL, "show search_path", stkSelect},
        {ddORA, "show tables", stkUndetermined},
        {ddMYSQL, "describe t", stkSelect},
        {ddMYSQL, "analyze table t", stkSelect},
        {ddPGSQL, "analyze t", stkDDL},
        {ddPGSQL, "values (1), (2)", stkSelect},
        {ddPGSQL, "table t", stkSelect},
    };
    for (const TKindCase& C : Cases)
        EXPECT_EQ(GetSQLStatementKind(Q(C.SQL), C.Drv), C.Expected) << C.SQL << " / " << DrvName(C.Drv);
}

// ---- the statement at a position ----

TEST(SQLStatementAtPos, NarrowsToTheStatementUnderTheCursor)
{
    const struct {
        const char* SQL;
        // A ";" splits statements even though the separator given is "^". The separator itself is
        // cut out of the result, while the ";" stays with the statement it ends.
        const char* Separator;
        TDBDrv Drv;
        // A position before the text counts as its start, so -5 gives the first statement. A
        // position behind the closing ";" belongs to no statement and gives an empty text: 20 in
        // "select 1;", which has 9 characters.
        qint32 Cursor;
        // Blanks and line breaks next to the separator are kept. In "select 1 ^ select 2 ^ select
        // 3" the marks stand at indexes 9 and 20, so position 14 gives " select 2 " with both
        // blanks. A new statement can also start without a separator, as the update on its own
        // line does, but a select in parentheses does not start one.
        const char* Expected;
    } Cases[] = {
        {"select 1;select 2", "^", ddBdeStd, 10, "select 2"},
        {"select 1;select 2", "^", ddBdeStd, 1, "select 1;"},
        {"select 1;select 2", "^", ddBdeStd, -5, "select 1;"},
        {"select 1\nGO\nselect 2", "GO", ddMSSQL, 13, "\nselect 2"},
        {"select 1\nGO\nselect 2", "GO", ddMSSQL, 3, "select 1\n"},
        {"select ';' from t; select 2", "^", ddBdeStd, 3, "select ';' from t;"},
        {"select * from t where a in (select b from u)\nupdate t set a = 1", "^", ddBdeStd, 20,
         "select * from t where a in (select b from u)\n"},
        {"select 1 ^ select 2 ^ select 3", "^", ddBdeStd, 14, " select 2 "},
        {"   ", "^", ddBdeStd, 2, "   "},
        {"select 1;", "^", ddBdeStd, 20, ""},
    };
    for (const auto& C : Cases) {
        // The call replaces the text it is given with the statement it finds, so each row needs
        // its own copy.
        QString SQL = Q(C.SQL);
        // True is returned for the blank text too, although it comes back unchanged, so the result
        // does not tell whether anything was cut away.
        EXPECT_TRUE(ExtractSQLStatementAtPos(Q(C.Separator), C.Drv, C.Cursor, SQL));
        EXPECT_EQ(U(SQL), C.Expected) << C.SQL << " at " << C.Cursor;
    }
    QString SQL = Q("select 1;select 2");
    // With an empty separator nothing is narrowed, not even at the ";". Position 12 lies in the
    // second statement, so the check below would notice if the text had been cut.
    EXPECT_FALSE(ExtractSQLStatementAtPos(QString(), ddBdeStd, 12, SQL));
    EXPECT_EQ(SQL, Q("select 1;select 2"));
}

// ---- tables and aliases ----

TEST(SQLTableNames, TablesAndAliases)
{
    const struct {
        const char* SQL;
        TDBDrv Drv;
        // True asks for bare table names, false for alias=table pairs.
        bool TablesOnly;
        // The entries joined with "|" in the order found. For bare names the tables of a SELECT
        // follow the letter case of the server: Emp becomes EMP for Oracle and emp for PostgreSQL,
        // and stays Emp for SQLite. The target of an update keeps its spelling, and so do the
        // names in alias pairs. Quoted names keep their quotes, and a subquery in FROM lends its
        // alias to the table inside it.
        const char* Expected;
    } Cases[] = {
        {"select * from a x join b y on x.id = y.id", ddBdeStd, false, "x=a|y=b"},
        {"select * from Emp", ddORA, true, "EMP"},
        {"select * from Emp", ddPGSQL, true, "emp"},
        {"select * from Emp", ddSQLite, true, "Emp"},
        {"update Emp set a = 1", ddORA, true, "Emp"},
        {"update Emp set a = 1", ddPGSQL, true, "Emp"},
        {"select * from hr.emp e, hr.dept d where e.d = d.id", ddORA, true, "HR.EMP|HR.DEPT"},
        {"select * from hr.emp e, hr.dept d where e.d = d.id", ddORA, false, "e=hr.emp|d=hr.dept"},
        {"select * from a join b on a.id = b.id left join c on c.x = (b.y) where 1 = 1", ddPGSQL, true, "a|b|c"},
        {"select * from \"My Schema\".\"My Table\" t", ddPGSQL, true, "\"My Schema\".\"My Table\""},
        {"select * from a as x, (select * from b) as y", ddBdeStd, false, "x=a|y=b"},
        {"insert into t (a) values (1)", ddBdeStd, true, "t"},
        {"delete from t where a = 1", ddBdeStd, true, "t"},
        {"merge into t using s on (t.id = s.id) when matched then update set a = 1", ddORA, true, "t|S"},
        {"select a, count(*) from t group by a order by a", ddPGSQL, true, "t"},
        {"(select * from t)", ddPGSQL, true, "t"},
        {"select 1", ddBdeStd, true, ""},
    };
    for (const auto& C : Cases) {
        // The list has to be new for each row because the function adds to what is already there,
        // which the next test checks on purpose.
        QStringList List;
        GetSQLTableNames(Q(C.SQL), QString(), C.Drv, 1, C.TablesOnly, List);
        EXPECT_EQ(U(List.join(QLatin1Char('|'))), C.Expected) << C.SQL << " / " << DrvName(C.Drv);
    }
}

TEST(SQLTableNames, StatementOfAScriptAndOneTable)
{
    // Two statements split by a ";", each with its own table and alias, so the result shows which
    // of them was read.
    const QString Script = Q("select * from a x;\nselect * from b y where y.k = 1");
    // The entry present beforehand has to survive the call.
    QStringList List{Q("z=zz")};
    // Searching for "from b" keeps the position inside the second statement if the script text is
    // edited. The cast is needed because the parameter is a 32-bit position.
    GetSQLTableNames(Script, Q("^"), ddBdeStd, qint32(Script.indexOf(Q("from b"))) + 1, false, List);
    // The pair x=a from the first statement must be missing, and the new pair comes after the old
    // entry.
    EXPECT_EQ(List, QStringList({Q("z=zz"), Q("y=b")}));

    // The single name comes back without its alias and in the upper case that Oracle uses.
    EXPECT_EQ(GetSQLTableName(Q("select * from Emp e where x = 1"), QString(), ddORA), Q("EMP"));
    // A subquery that reads another table makes the answer empty, even though t is the only table
    // in the outer FROM.
    EXPECT_EQ(GetSQLTableName(Q("select * from t where a in (select b from u)"), QString(), ddORA), QString());
    // An update gives no name here, while GetSQLTableNames does list its target.
    EXPECT_EQ(GetSQLTableName(Q("update t set a = 1"), QString(), ddORA), QString());
}

// ---- ORDER BY ----

TEST(SQLOrderBy, ExtractsTheOuterClause)
{
    // An ORDER BY counts when it belongs to the statement itself. One inside a subquery or an OVER
    // (...) is passed over, but parentheses around the whole statement do not hide it.
    const struct {
        const char* SQL;
        TDBDrv Drv;
        // The text behind the words ORDER BY, trimmed at both ends and cut before the row limit.
        // The word offset starts such a limit in "a offset 5 rows", but behind a comma, as in "x,
        // offset", it is one more sort column.
        const char* Expected;
    } Cases[] = {
        {"select * from t order by a, b desc", ddBdeStd, "a, b desc"},
        {"select * from t\nORDER BY\n a", ddBdeStd, "a"},
        {"select * from (select a from t order by a) x", ddBdeStd, ""},
        {"select * from t where a in (select b from u order by b)", ddPGSQL, ""},
        {"(select * from t order by a)", ddBdeStd, "a"},
        {"select row_number() over (order by b) from t order by c", ddPGSQL, "c"},
        {"select * from t order by a limit 10", ddPGSQL, "a"},
        {"select * from t order by a desc limit 10 offset 5", ddMYSQL, "a desc"},
        {"select * from t order by a offset 5 rows", ddMSSQL, "a"},
        {"select * from t order by x, offset", ddMSSQL, "x, offset"},
        {"select * from t", ddBdeStd, ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(U(ExtractSQLOrderBy(Q(C.SQL), C.Drv)), C.Expected) << C.SQL;
}

// The statement is taken apart into a head and a tail, so that a caller can put another sort order
// between them without losing the row limit.
TEST(SQLOrderBy, RemovesTheClauseAndKeepsTheRowLimit)
{
    const struct {
        const char* SQL;
        TDBDrv Drv;
        // Limits written in the head, such as "first 5 skip 2" or "top 10", stay where they are,
        // since a new ORDER BY at the end does not collide with them. Blanks around the statement
        // and a comment right before the ORDER BY are dropped.
        const char* Result;
        // The tail keeps its leading blank, so the parts can be joined as they are: "select * from
        // t", then " order by b", then " limit 10". A "for update" travels in the tail as well.
        const char* Limit;
    } Cases[] = {
        {"select * from t order by a limit 10", ddPGSQL, "select * from t", " limit 10"},
        {"select * from t order by a limit 10", ddMYSQL, "select * from t", " limit 10"},
        {"select * from t order by a limit 5 offset 2", ddSQLite, "select * from t", " limit 5 offset 2"},
        {"select first 5 skip 2 * from t order by a", ddFB, "select first 5 skip 2 * from t", ""},
        {"select * from t order by a rows 1 to 10", ddFB, "select * from t", " rows 1 to 10"},
        {"select top 10 * from t order by a", ddMSSQL, "select top 10 * from t", ""},
        {"select * from t order by a offset 5 rows fetch next 10 rows only", ddMSSQL, "select * from t",
         " offset 5 rows fetch next 10 rows only"},
        {"select * from t order by x, offset", ddMSSQL, "select * from t", ""},
        {"select * from t order by a fetch first 5 rows only", ddORA, "select * from t", " fetch first 5 rows only"},
        {"select * from t order by a for update", ddPGSQL, "select * from t", " for update"},
        {"select * from t order by a", ddBdeStd, "select * from t", ""},
        {"  (select * from t order by a)  ", ddBdeStd, "select * from t", ""},
        {"select * from t -- note\norder by a", ddBdeStd, "select * from t", ""},
        // Without an ORDER BY of its own the tail is still split off, so that a new ORDER BY
        // can go in front of it.
        {"select * from t limit 10", ddMYSQL, "select * from t", " limit 10"},
        {"select a from t union select a from u limit 3", ddPGSQL, "select a from t union select a from u", " limit 3"},
        {"select * from (select a from t order by a) x", ddBdeStd, "select * from (select a from t order by a) x", ""},
        {"select * from (select a from t order by a limit 2) x limit 5", ddPGSQL,
         "select * from (select a from t order by a limit 2) x", " limit 5"},
        // Only a pair of parentheses around the whole statement comes off.
        {"((select a from t) union (select a from u))", ddPGSQL, "(select a from t) union (select a from u)", ""},
        {"(select a from t) union (select a from u) order by 1", ddPGSQL, "(select a from t) union (select a from u)", ""},
    };
    for (const auto& C : Cases) {
        // Starts with other text to prove that the call sets the value itself. Without that, rows
        // that expect an empty tail would pass even if the parameter were left untouched.
        QString Limit = Q("stale");
        EXPECT_EQ(U(RemoveSQLOrderBy(Q(C.SQL), C.Drv, Limit)), C.Result) << C.SQL << " / " << DrvName(C.Drv);
        EXPECT_EQ(U(Limit), C.Limit) << C.SQL << " / " << DrvName(C.Drv);
    }
    // An ORDER BY only inside a subquery leaves the text as it was passed in.
    QString Limit;
    // The outer blanks and the trailing comment are part of the test: with nothing to remove, they
    // have to come back too, although blanks are trimmed when a clause is cut out.
    const QString Nested = Q(" select * from (select a from t order by a) x /* c */ ");
    EXPECT_EQ(RemoveSQLOrderBy(Nested, ddBdeStd, Limit), Nested);
}

// ---- comments ----

TEST(SQLComments, RemoveAndUncomment)
{
    const struct {
        const char* SQL;
        TDBDrv Drv;
        const char* Removed;
        const char* Uncommented;
    } Cases[] = {
        {"select a -- c\nfrom t /* x */  \n", ddBdeStd, "select a \nfrom t  \n", "select a  c\nfrom t  x   \n"},
        {"a/*x*/b", ddBdeStd, "a b", "axb"},
        {"/* select a */ from t", ddBdeStd, "  from t", " select a  from t"},
        {"-- where x\nselect", ddBdeStd, " \nselect", " where x\nselect"},
        {"# c\nx", ddMYSQL, " \nx", " c\nx"},
        {"/* a\nb */ x", ddBdeStd, "\n x", " a\nb  x"},
        {"x -- a  \n", ddBdeStd, "x  \n", "x  a    \n"},
        {"/**/x", ddBdeStd, " x", "x"},
        {"   ", ddBdeStd, "   ", "   "},
        {"", ddBdeStd, "", ""},
    };
    for (const auto& C : Cases) {
        // Both functions get the same input, and blanks are compared exactly, including those at
        // the ends of the text.
        EXPECT_EQ(U(RemoveSQLComments(Q(C.SQL), C.Drv)), C.Removed) << C.SQL;
        EXPECT_EQ(U(UncommentSQL(Q(C.SQL), C.Drv)), C.Uncommented) << C.SQL;
    }
}

// ---- first words and names ----

TEST(SQLWordsAndNames, FirstWordAndUnquotedNames)
{
    // Comments and opening parentheses before the word are skipped, and the word comes back in
    // lower case, so callers can compare it directly.
    EXPECT_EQ(GetFirstSQLWord(Q("-- c\n(Select 1)"), ddBdeStd), Q("select"));
    EXPECT_EQ(GetFirstSQLWord(Q("/* x */ ((INSERT into"), ddBdeStd), Q("insert"));
    EXPECT_EQ(GetFirstSQLWord(Q("# c\nShow tables"), ddMYSQL), Q("show"));
    // When the text ends before a word is found the result is empty, the same as for an empty
    // text.
    EXPECT_EQ(GetFirstSQLWord(Q("(("), ddBdeStd), QString());
    EXPECT_EQ(GetFirstSQLWord(QString(), ddBdeStd), QString());

    const struct {
        const char* Name;
        // The driver decides which marks are quotes: backticks come off for ddMYSQL but stay for
        // ddPGSQL. The square brackets of ddMSSQL are left in place.
        TDBDrv Drv;
        // Each part between the dots is unquoted on its own. Blanks around a part are dropped and
        // those inside its quotes are kept, so ' "a b" . c ' becomes 'a b.c'. A name without
        // quotes passes through unchanged.
        const char* Expected;
    } Cases[] = {
        {"\"My Schema\".\"My Table\"", ddPGSQL, "My Schema.My Table"},
        {" \"a b\" . c ", ddPGSQL, "a b.c"},
        {"`a b`.`c`", ddMYSQL, "a b.c"},
        {"`a`", ddPGSQL, "`a`"},
        {"[Order Details]", ddMSSQL, "[Order Details]"},
        {"'quoted'", ddBdeStd, "quoted"},
        {"plain.name", ddBdeStd, "plain.name"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(U(UnquoteSQLName(Q(C.Name), C.Drv)), C.Expected) << C.Name;
}

} // namespace

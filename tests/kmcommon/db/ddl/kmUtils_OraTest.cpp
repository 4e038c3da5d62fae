// Oracle names, column definitions and DDL scripts, on recorded dictionary rows (no Oracle
// server here): tests/fixtures/catalog/oracle holds one recording per object and call.
#include "kmCatalogPlayback.h"

#include "KMTblUtils.h"
#include "kmTestSupport.h"
#include "kmUtils_Ora.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kmtest;

namespace {

// The names below hold non-ASCII letters such as those in GRÖSSE, so literals are read as UTF-8; a
// Latin-1 conversion would turn each such letter into two.
QString S(const char* T) { return QString::fromUtf8(T); }

// What one recording asks for and expects. Entry picks the function CheckRecording calls, Flags
// become its options, and Expect and Attrs hold the script and attribute lines in file order.
struct TRecordedCall {
    QString Entry, Type, Name, NewName, Delimiter;
    QStringList Flags;
    QStringList Expect;
    QStringList Attrs;
    // Kept apart from Attrs so that a recording can ask for the attribute list and expect it to be
    // empty: the flag "attrs" with no ATTR line does that.
    bool WantAttrs = false;
};

// Sorts the lines by prefix and skips the others, since the same file also feeds
// TCatalogPlayback::Load. EXPECT and ATTR lines add up, while a second CALL line would replace the
// fields of the first.
TRecordedCall ReadCall(const QString& FileName)
{
    QFile F(FileName);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. An
    // unreadable file leaves Entry empty, and CheckRecording then fails on the unknown entry.
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << FileName.toStdString();
    TRecordedCall C;
    // Only LF ends a line here. A CR left in the recording would stay at the end of the last field
    // or expected line and make the comparison fail.
    for (const QString& Line : QString::fromUtf8(F.readAll()).split(u'\n')) {
        if (Line.startsWith(QLatin1String("CALL: "))) {
            // entry | type | name | new name | delimiter | flags
            const QStringList P = Line.mid(6).split(QStringLiteral(" | "));
            // value() gives an empty string for a field that is absent, so a CALL line may stop
            // early when the trailing fields are not needed.
            C.Entry = P.value(0);
            C.Type = P.value(1);
            C.Name = P.value(2);
            C.NewName = P.value(3);
            C.Delimiter = P.value(4);
            C.Flags = P.value(5).split(u',', Qt::SkipEmptyParts);
        } else if (Line.startsWith(QLatin1String("EXPECT:"))) {
            // Drops the prefix and one blank, so further blanks are the script's own indentation:
            // "EXPECT:   ID" expects "  ID". A bare "EXPECT:" expects an empty line.
            C.Expect << Line.mid(8);
        } else if (Line.startsWith(QLatin1String("ATTR:"))) {
            C.Attrs << Line.mid(6);
            C.WantAttrs = true;
        }
    }
    if (C.Flags.contains(S("attrs")))
        C.WantAttrs = true;
    return C;
}

// Unknown flags are ignored and absent ones leave their option off, so a misspelt flag shows up
// only as a difference in the script.
TDDLOptions OptionsOf(const QStringList& Flags)
{
    TDDLOptions O;
    const bool All = Flags.contains(S("all"));
    const auto On = [&](const char* F) { return All || Flags.contains(S(F)); };
    O.CreateTable = On("create");
    O.CopyData = On("copy");
    O.GrantPrivileges = On("grants");
    O.AddObjectComments = On("comments");
    O.AddColumnComments = On("colcomments");
    O.CreateIndexes = On("indexes");
    O.CreatePrimaryKey = On("pk");
    O.CreateForeignKeys = On("fk");
    O.CreateCheckConstraints = On("checks");
    O.AddNamedConstraints = On("named");
    O.AddTablespace = On("storage");
    O.AddSchemaName = On("qualify");
    // Not covered by "all": a recording has to name this flag itself.
    O.ViewsAsTables = Flags.contains(S("viewsastables"));
    return O;
}

// Runs the call of one recording and checks the statements sent, the script line by line
// and the attribute lines.
void CheckRecording(const QString& File)
{
    // All recordings run inside one test, so the trace is what tells which file a failure belongs
    // to.
    SCOPED_TRACE(File.toStdString());
    TCatalogPlayback P(ddORA);
    const QStringList Keys = P.Load(File);
    const TRecordedCall C = ReadCall(File);
    TDDLOptions Options = OptionsOf(C.Flags);
    // "none" passes a null pointer, which is a different case from options that are all off. The
    // "table" entry takes the address of Options directly, so the flag changes nothing there.
    const TDDLOptions* Opt = C.Flags.contains(S("none")) ? nullptr : &Options;
    QStringList Attrs;
    QStringList* AttrList = C.WantAttrs ? &Attrs : nullptr;
    QString Script;
    // "object" scripts an object under its own name. "generate" creates it under another, and
    // there the new name goes before the source name.
    if (C.Entry == u"object")
        Script = OraGetObjectDDL(C.Type, C.Name, C.Delimiter, &P.Query, Opt, AttrList, {});
    else if (C.Entry == u"generate")
        Script = OraGenerateDDL(C.Type, C.NewName, C.Name, C.Delimiter, &P.Query, Opt, AttrList, {});
    else if (C.Entry == u"table") {
        QString Quoted;
        // Attributes are collected here whatever the flags say, but compared further down only
        // when WantAttrs is set.
        Script = GetTableFieldDefs(C.Name, ddORA, &P.Query, nullptr, C.Delimiter, &Options, &Attrs, Quoted);
    } else {
        // Leaves this function only; the loop in RecordedObjects goes on with the next file.
        FAIL() << "unknown entry " << C.Entry.toStdString();
    }
    EXPECT_TRUE(P.Unanswered.isEmpty()) << "no recording for:\n" << P.Unanswered.join(S("\n")).toStdString();
    // Statement by statement, in order.
    for (int I = 0; I < qMax(Keys.size(), P.Log.size()); ++I) {
        // The loop runs to the longer list and value() is empty past the end, so missing and
        // surplus statements both fail. With five recorded and six sent, the sixth is compared
        // with an empty string.
        const QString K = Keys.value(I);
        if (K.startsWith(QLatin1String("LIKE: "))) {
            // The rest of the key is a regular expression that has to match the whole statement,
            // not just a part of it.
            EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(K.mid(6))).match(P.Log.value(I)).hasMatch())
                << "statement " << I << ": " << P.Log.value(I).toStdString();
            continue;
        }
        EXPECT_EQ(P.Log.value(I).toStdString(), K.toStdString()) << "statement " << I;
    }
    // A helper package is created, read and dropped under one name of its own.
    QSet<QString> Packages;
    // The trailing \w* takes in whatever follows the prefix, so two different suffixes count as
    // two packages.
    const QRegularExpression Package(S("KM_DBN_METADATA\\w*"));
    for (const QString& L : P.Log)
        for (auto M = Package.globalMatch(L); M.hasNext();)
            Packages << M.next().captured();
    EXPECT_LE(Packages.size(), 1);
    // The bare prefix with no suffix is refused, as it would not be a name of the call's own.
    EXPECT_FALSE(Packages.contains(S("KM_DBN_METADATA")));
    if (!Packages.isEmpty()) {
        // The drop has to be the very last statement, after every read of the package. The log
        // cannot be empty here, because the name was found in it.
        EXPECT_TRUE(P.Log.last().startsWith(S("drop package ") + *Packages.begin())) << P.Log.last().toStdString();
    }
    // The script line by line.
    const QStringList Lines = QString(Script).replace(S("\r\n"), S("\n")).split(u'\n');
    // A script that ends in a line break splits into one more, empty, element. Two expected lines
    // against "a\r\nb\r\n" compare three times, the last time with an empty string.
    for (int I = 0; I < qMax(Lines.size(), C.Expect.size() + 1); ++I)
        EXPECT_EQ(Lines.value(I).toStdString(), (I < C.Expect.size() ? C.Expect[I] : QString()).toStdString())
            << "script line " << I + 1;
    // Every line break the generator writes itself is CR LF.
    EXPECT_FALSE(QRegularExpression(S("[^\r\n]\r[^\n]")).match(Script).hasMatch());
    if (C.WantAttrs) {
        EXPECT_EQ(Attrs.join(u'\n').toStdString(), C.Attrs.join(u'\n').toStdString());
    }
}

} // namespace

TEST(OraNames, NeedsQuotesAndQuoteName)
{
    // Capitals, digits, $ and # need no quotes; lower case, a leading digit, a reserved word, a
    // hyphen, an apostrophe or a non-ASCII capital do. A dot alone does not, nor does a name
    // already in quotes.
    const std::pair<const char*, bool> Needs[] = {
        {"EMP", false}, {"emp", true},        {"1ABC", true},  {"SELECT", true},       {"MY-TABLE", true},
        {"A$B#C", false}, {"SCOTT.EMP", false}, {"\"emp\"", false}, {"", false}, {"GRÖSSE", true}, {"O'B", true}};
    for (const auto& [Name, Expected] : Needs)
        EXPECT_EQ(OraNeedsQuotes(S(Name)), Expected) << Name;
    struct TQuote {
        const char* Name;
        bool Whole;
        const char* Expected;
    };
    // Without Whole the name is split at its first dot only, so A.b.C becomes A and "b.C", and a
    // dot inside one pair of quotes splits too. With Whole the dot is part of a single identifier.
    // Each part gets quotes only if it needs them.
    const TQuote Quote[] = {
        {"scott.emp", false, "\"scott\".\"emp\""},
        {"SCOTT.emp", false, "SCOTT.\"emp\""},
        {"\"SCOTT.EMP\"", false, "\"SCOTT\".\"EMP\""},
        {"\"SCOTT\".\"EMP\"", false, "\"SCOTT\".\"EMP\""},
        {"A.b.C", false, "A.\"b.C\""},
        {"scott.emp", true, "\"scott.emp\""},
        {"EMP", false, "EMP"},
        {"", false, ""},
    };
    for (const TQuote& Q : Quote)
        EXPECT_EQ(OraQuoteName(S(Q.Name), Q.Whole), S(Q.Expected)) << Q.Name;
    EXPECT_EQ(QuoteObjectName(S("TABLE"), S("scott.emp"), ddORA, dbtFireDAC), S("\"scott\".\"emp\""));
}

TEST(OraScripts, BlocksAndClauses)
{
    // The resubmitted job is valid PL/SQL also when its texts hold apostrophes.
    const QString Job = OraJobSubmitText(S(" insert into log values ('it''s'); "), S("01-02-2024 10:00:00"),
                                         S("sysdate + 1/24"));
    // The outer blanks of the job text go, and each apostrophe is doubled because the text becomes
    // a literal: 'it''s' turns into ''it''''s''. The interval is passed as text, not evaluated,
    // and :job stays a bind variable.
    EXPECT_EQ(Job, S("begin\r\n  sys.dbms_job.submit(\r\n    job => :job,\r\n    what => 'insert into log values "
                     "(''it''''s'');',\r\n    next_date => to_date('01-02-2024 10:00:00', 'dd-mm-yyyy "
                     "hh24:mi:ss'),\r\n    interval => 'sysdate + 1/24'\r\n  );\r\n  commit;\r\nend;"));
    EXPECT_EQ(ScriptShapeProblem(Job, S(";"), false), QString());
    EXPECT_EQ(OraParallelClause(S(""), S("1")), QString());
    // A degree of 1 means no parallelism, so the instances are not written even though they are
    // given.
    EXPECT_EQ(OraParallelClause(S("1"), S("1")), S("NOPARALLEL"));
    EXPECT_EQ(OraParallelClause(S("4"), S("1")), S("PARALLEL (DEGREE 4 INSTANCES 1)"));
    EXPECT_EQ(OraParallelClause(S("4"), S("")), S("PARALLEL (DEGREE 4)"));
    // A degree that is not a number raises an error instead of being written into the clause.
    EXPECT_ANY_THROW(OraParallelClause(S("DEFAULT"), S("")));
}

TEST(OraScripts, RecordedObjects)
{
    const QDir Dir(FixturePath(S("catalog/oracle")));
    const QStringList Files = Dir.entryList({S("*.txt")}, QDir::Files, QDir::Name);
    // Without this a wrong fixture path would give an empty list and a test that passes with
    // nothing checked.
    ASSERT_FALSE(Files.isEmpty());
    for (const QString& F : Files)
        CheckRecording(Dir.filePath(F));
}

TEST(OraScripts, NamesWithApostrophesAndNonAsciiLetters)
{
    // Each name in every position: every statement sent stays well formed (its literals
    // closed), and the script names the object as one quoted identifier.
    const char* Names[] = {"O'Brien", "'LEAD", "TRAIL'", "Größe", "MID'DLE'Ü", "x''y"};
    for (const char* Raw : Names) {
        const QString Name = S(Raw);
        SCOPED_TRACE(Raw);
        TCatalogPlayback P(ddORA);
        TRecordedAnswer Columns;
        Columns.Columns = {{S("FIELD_POSITION"), odbcNumeric}, {S("FIELD_NAME"), odbcWVarChar}, {S("TYPE_NAME"), odbcWVarChar},
                           {S("CHAR_LENGTH"), odbcNumeric},    {S("FIELD_LENGTH"), odbcNumeric}, {S("FIELD_PRECISION"), odbcNumeric},
                           {S("FIELD_SCALE"), odbcNumeric},    {S("IS_NULLABLE"), odbcWVarChar}, {S("COMPUTED_SOURCE"), odbcWVarChar},
                           {S("DEFAULT_SOURCE"), odbcWLongVarChar}};
        // The values follow the order of the columns above. Precision 10 with scale 0 and nullable
        // N must come out as NUMBER(10) NOT NULL; the storage length 22 is not used, and the null
        // default adds no DEFAULT.
        Columns.Rows = {{1, Name, S("NUMBER"), 0, 22, 10, 0, S("N"), S(" "), QVariant()}};
        P.Like(S("select c\\.column_id .*"), Columns);
        P.Like(S("select 1 from SYS\\.ALL_TABLES .*"), {{{S("ONE"), odbcNumeric}}, {{1}}, {}});
        P.Like(S(".*"), {{{S("TEXT"), odbcWVarChar}}, {}, {}});
        TDDLOptions Options;
        Options.CreateTable = Options.CopyData = Options.AddObjectComments = Options.AddColumnComments = true;
        Options.CreatePrimaryKey = Options.CreateCheckConstraints = Options.CreateIndexes = true;
        Options.CreateForeignKeys = Options.GrantPrivileges = Options.AddSchemaName = true;
        QStringList Attrs;
        const QString Quoted = u'"' + Name + u'"';
        // The new table is the name with a 2 added, the source is the name itself, and the only
        // column bears it as well, so one awkward name is tried in all three places.
        const QString Script =
            OraGenerateDDL(S("TABLE"), S("SCOTT.") + u'"' + Name + S("2\""), S("SCOTT.") + Quoted, S(";"), &P.Query, &Options, &Attrs, {});
        // Inside a quoted identifier an apostrophe stays single: O'Brien gives "O'Brien2" and
        // "O'Brien".
        EXPECT_TRUE(Script.contains(S("CREATE TABLE SCOTT.") + u'"' + Name + S("2\" (\r\n  ") + Quoted + S(" NUMBER(10) NOT NULL\r\n);")))
            << Script.toStdString();
        EXPECT_TRUE(Script.contains(S("SELECT * FROM SCOTT.") + Quoted + S(";"))) << Script.toStdString();
        EXPECT_EQ(ScriptShapeProblem(Script, S(";"), false), QString());
        for (QString Sent : P.Log) {
            // A log entry carries the bound values after the arrow. They are cut off because only
            // the SQL text is checked for closed literals.
            Sent = Sent.section(S(" <- "), 0, 0);
            EXPECT_EQ(ScriptShapeProblem(Sent + u';', S(";"), false), QString()) << Sent.toStdString();
        }
        const QString Literal = QString(Name).replace(u'\'', S("''"));
        EXPECT_TRUE(P.Log.join(u'\n').contains(S("table_name = '") + Literal + u'\''));
        // This quoted name stands within a string literal of the query sent, so its apostrophe is
        // doubled here although it is not in the script.
        EXPECT_TRUE(P.Log.join(u'\n').contains(S("comment on table SCOTT.\"") + Literal + S("2\" is")));
    }
    // Other object kinds place the name the same way.
    for (const char* Type : {"VIEW", "SEQUENCE", "DATABASE LINK", "PROCEDURE", "DIRECTORY", "ROLE", "USER", "PROFILE", "JOB"}) {
        SCOPED_TRACE(Type);
        TCatalogPlayback P(ddORA);
        // Every query finds nothing, so this part checks only the statements sent and not the
        // scripts.
        P.Like(S(".*"), {{{S("TEXT"), odbcWVarChar}}, {}, {}});
        TDDLOptions Options;
        Options.GrantPrivileges = Options.AddObjectComments = true;
        QStringList Attrs;
        OraGenerateDDL(S(Type), S("\"N'X\""), S("\"O'Y\""), S(";"), &P.Query, &Options, &Attrs, {});
        // Without a statement in the log the loop below would check nothing and still pass.
        ASSERT_FALSE(P.Log.isEmpty());
        for (QString Sent : P.Log) {
            Sent = Sent.section(S(" <- "), 0, 0);
            EXPECT_EQ(ScriptShapeProblem(Sent + u';', S(";"), false), QString()) << Sent.toStdString();
        }
    }
}

TEST(OraCatalog, ColumnDefinitionsWithComments)
{
    // A table asked for in lower case is found through the upper-case retry; the comments go to
    // the column definitions (a quoted column keeps none, as its name holds the quotes).
    TCatalogPlayback P(ddORA);
    const QString Query = S("select c.column_id as FIELD_POSITION, c.column_name as FIELD_NAME, c.data_type as TYPE_NAME, "
                            "c.CHAR_LENGTH as CHAR_LENGTH, c.data_length as FIELD_LENGTH, c.DATA_PRECISION as "
                            "FIELD_PRECISION, c.DATA_SCALE as FIELD_SCALE, c.nullable as IS_NULLABLE, cast('' as char(1)) "
                            "as COMPUTED_SOURCE, c.data_default as DEFAULT_SOURCE from sys.all_tab_columns c where "
                            "c.table_name = ? and c.OWNER = ? ORDER BY 1");
    const QList<TRecordedColumn> Cols = {{S("FIELD_POSITION"), odbcNumeric}, {S("FIELD_NAME"), odbcWVarChar},
                                         {S("TYPE_NAME"), odbcWVarChar},     {S("CHAR_LENGTH"), odbcNumeric},
                                         {S("FIELD_LENGTH"), odbcNumeric},   {S("FIELD_PRECISION"), odbcNumeric},
                                         {S("FIELD_SCALE"), odbcNumeric},    {S("IS_NULLABLE"), odbcWVarChar},
                                         {S("COMPUTED_SOURCE"), odbcWVarChar}, {S("DEFAULT_SOURCE"), odbcWLongVarChar}};
    // A key is the SQL text, the arrow and the bound values in order. The name as given finds no
    // rows, which is what leads to the second query with EMP.
    P.Rows(Query + S(" <- 'emp', 'SCOTT'"), Cols, {});
    // A NUMBER without precision comes out bare, the blanks after the default 'x' are trimmed, and
    // the CLOB shows no length in spite of its 4000.
    P.Rows(Query + S(" <- 'EMP', 'SCOTT'"), Cols,
           {{1, S("ID"), S("NUMBER"), 0, 22, QVariant(), QVariant(), S("N"), S(" "), QVariant()},
            {2, S("NAME"), S("VARCHAR2"), 40, 40, QVariant(), QVariant(), S("Y"), S(" "), S("'x'  ")},
            {3, S("note"), S("CLOB"), 0, 4000, QVariant(), QVariant(), S("Y"), S(" "), QVariant()}});
    P.Rows(S("SELECT cc.column_name, cc.comments FROM sys.all_col_comments cc, sys.all_tab_columns c WHERE c.table_name = "
             "'EMP' and c.column_name = cc.column_name and cc.comments is not null and cc.table_name = 'EMP' AND c.owner = "
             "upper('SCOTT') and cc.owner = upper('SCOTT') ORDER BY c.column_id"),
           {{S("COLUMN_NAME"), odbcWVarChar}, {S("COMMENTS"), odbcWVarChar}},
           {{S("NAME"), S("Full name, as 'given'")}, {S("note"), S("lost")}});
    TkmColDefs Defs;
    EXPECT_EQ(OraGetFieldDefs(&P.Query, S("emp"), S("SCOTT"), &Defs),
              S("  ID NUMBER NOT NULL,\r\n  NAME VARCHAR2(40) DEFAULT 'x',\r\n  \"note\" CLOB\r\n"));
    // Has to stay before the next call, whose query with the quoted "emp" has no recording.
    EXPECT_TRUE(P.Unanswered.isEmpty()) << P.Unanswered.join(u'\n').toStdString();
    // Through the column reader a qualified name keeps a lower-case part as a quoted name.
    P.Log.clear();
    TkmColDefs None;
    QString Quoted;
    GetTableFieldDefs(S("SCOTT.emp"), ddORA, &P.Query, &None, S(";"), nullptr, nullptr, Quoted);
    EXPECT_TRUE(P.Log.value(0).endsWith(S(" <- '\"emp\"', 'SCOTT'"))) << P.Log.value(0).toStdString();
    // Stops the test on a wrong count, since the lines below index the items directly.
    ASSERT_EQ(Defs.Count(), 3);
    // No precision is recorded, so the size is -1 and not the storage length 22.
    EXPECT_EQ(Defs.Items(0)->Size(), -1);
    EXPECT_TRUE(Defs.Items(0)->Required());
    EXPECT_EQ(Defs.Items(1)->Size(), 40);
    EXPECT_EQ(Defs.Items(1)->DefaultValue(), S("'x'"));
    EXPECT_EQ(Defs.Items(1)->Comment(), S("Full name, as 'given'"));
    EXPECT_EQ(Defs.Items(2)->Name(), S("\"note\""));
    EXPECT_EQ(Defs.Items(2)->Comment(), QString());
}

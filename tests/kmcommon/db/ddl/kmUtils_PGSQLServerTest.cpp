// The PostgreSQL catalog reader and script generator on the running server: a fixture schema
// with every kind of object and awkward names is scripted, the scripts are run by psql into an
// empty schema, and pg_dump of both schemas must agree.
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "../kmDBTestHelpers.h"
#include "kmUtils_PGSQL.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

using kmdbtest::Backend;

namespace {

// Schema names with a blank and capitals, so that every statement must quote them.
QString NewSchema(const char* Prefix) { return kmtest::UniqueName(QString::fromLatin1(Prefix)); }
QString Q(const QString& Name) { return u'"' + QString(Name).replace(u'"', QLatin1String("\"\"")) + u'"'; }

// Runs a tool of the PostgreSQL client on the test server.
kmtest::ProcessResult PgTool(const kmdbtest::Target& T, const QString& Program, QStringList Args,
                             const QByteArray& Input = {})
{
    const kmtest::ScopedEnv Password("PGPASSWORD", T.info().password);
    Args = QStringList{QStringLiteral("-h"), T.info().host, QStringLiteral("-p"), QString::number(T.info().port),
                       QStringLiteral("-U"), T.info().user}
           + Args;
    return kmtest::RunProcess(Program, Args, Input);
}

// Runs a script through psql; fails the test with psql's message when a statement fails.
void RunScript(const kmdbtest::Target& T, const QString& Script)
{
    const auto R = PgTool(T, QStringLiteral("psql"),
                          {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                           QStringLiteral("-d"), T.info().database, QStringLiteral("-f"), QStringLiteral("-")},
                          Script.toUtf8());
    ASSERT_TRUE(R.started);
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString() << "\n--- script:\n" << Script.toStdString();
}

const char* const FixtureSQL = R"SQL(
CREATE SCHEMA %1;
CREATE FUNCTION %1."Add It"(a integer, b integer DEFAULT 1) RETURNS integer LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT a + b $$;
COMMENT ON FUNCTION %1."Add It"(integer, integer) IS 'adds; it''s simple';
CREATE FUNCTION %1.trg_fn() RETURNS trigger LANGUAGE plpgsql AS $f$
BEGIN
  NEW.note := coalesce(NEW.note, 'set by ''trigger''');
  RETURN NEW;
END $f$;
CREATE FUNCTION %1.series(n integer) RETURNS SETOF integer LANGUAGE sql STABLE ROWS 20 COST 5
  AS 'SELECT generate_series(1, n)';
CREATE PROCEDURE %1."it's proc"(INOUT x integer) LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN x := x * 2; END $$;
CREATE AGGREGATE %1."Sum It"(integer) (SFUNC = int4pl, STYPE = integer, INITCOND = '0');
CREATE SEQUENCE %1."Seq Standalone" AS integer INCREMENT 5 MINVALUE 3 MAXVALUE 100000 START 3 CACHE 20;
SELECT nextval('%2."Seq Standalone"'), nextval('%2."Seq Standalone"'), nextval('%2."Seq Standalone"');
CREATE TABLE %1."Parent Tbl" (
  id serial PRIMARY KEY,
  name varchar(50) NOT NULL DEFAULT 'it''s',
  code char(5),
  CONSTRAINT "Parent Tbl name key" UNIQUE (name),
  CONSTRAINT "Parent Tbl code key" UNIQUE (code) DEFERRABLE INITIALLY DEFERRED
);
COMMENT ON TABLE %1."Parent Tbl" IS 'parents: it''s a \ test';
COMMENT ON COLUMN %1."Parent Tbl".name IS 'the "name"';
CREATE TABLE %1."Child Tbl" (extra integer CHECK (extra > 0), "Long Note" text DEFAULT 'n/a') INHERITS (%1."Parent Tbl");
CREATE TABLE %1.extra_parent (flag boolean NOT NULL DEFAULT false);
CREATE TABLE %1."Two Parents" (z integer) INHERITS (%1."Parent Tbl", %1.extra_parent);
CREATE TABLE %1."order" (
  a integer NOT NULL,
  b integer NOT NULL,
  "select" text,
  "Qty ""x""" numeric(10,2) CHECK ("Qty ""x""" >= 0),
  parent_id integer REFERENCES %1."Parent Tbl" (id) ON DELETE CASCADE,
  note text,
  PRIMARY KEY (b, a)
);
CREATE INDEX "Order Lower" ON %1."order" (lower("select"));
CREATE INDEX order_partial ON %1."order" (a DESC) WHERE note IS NOT NULL;
CREATE TRIGGER "Before Ins" BEFORE INSERT OR UPDATE ON %1."order" FOR EACH ROW EXECUTE FUNCTION %1.trg_fn();
CREATE TABLE %1."All Types" (
  t_small smallint, t_int integer DEFAULT 42, t_big bigint, t_num numeric(10,2), t_numeric numeric,
  t_real real, t_double double precision, t_money money, t_text text, t_vc varchar(50), t_vcx varchar,
  t_char char(5), t_bytea bytea, t_bool boolean DEFAULT true, t_date date, t_time time, t_time3 time(3),
  t_timetz time with time zone, t_ts timestamp, t_ts3 timestamp(3), t_tstz timestamptz DEFAULT now(),
  t_interval interval, t_uuid uuid, t_json json, t_jsonb jsonb, t_xml xml, t_inet inet, t_cidr cidr,
  t_mac macaddr, t_bit bit(5), t_varbit varbit(8), t_intarr integer[], t_textarr text[], t_vcarr varchar(10)[],
  t_tsv tsvector, t_point point, t_big_serial bigserial, t_small_serial smallserial
);
CREATE TABLE %1.geo (id integer PRIMARY KEY, b box, EXCLUDE USING gist (b WITH &&) DEFERRABLE);
CREATE VIEW %1."V Parent" AS SELECT id, name FROM %1."Parent Tbl" WHERE code <> 'x''y';
COMMENT ON VIEW %1."V Parent" IS 'view comment';
GRANT SELECT ON %1."Parent Tbl" TO PUBLIC;
GRANT INSERT ON %1."Parent Tbl" TO pg_monitor WITH GRANT OPTION;
GRANT UPDATE (name, code) ON %1."Parent Tbl" TO pg_monitor;
GRANT SELECT ON %1."V Parent" TO pg_monitor;
GRANT USAGE ON SEQUENCE %1."Seq Standalone" TO pg_monitor;
GRANT EXECUTE ON FUNCTION %1."Add It"(integer, integer) TO pg_monitor;
CREATE TYPE %1."Mood" AS ENUM ('sad', 'ok', 'it''s fine');
COMMENT ON TYPE %1."Mood" IS 'feelings';
CREATE TYPE %1.pair AS (x integer, "Y" text COLLATE "C");
CREATE DOMAIN %1.positive AS integer DEFAULT 1 NOT NULL CONSTRAINT "pos check" CHECK (VALUE > 0);
CREATE DOMAIN %1."Short Text" AS varchar(20) COLLATE "C" CHECK (VALUE <> '');
COMMENT ON DOMAIN %1.positive IS 'above zero';
CREATE TABLE %1."Typed" (
  id integer GENERATED ALWAYS AS IDENTITY (START WITH 10 INCREMENT BY 5) PRIMARY KEY,
  seq_id bigint GENERATED BY DEFAULT AS IDENTITY (MAXVALUE 1000 CACHE 3 CYCLE),
  mood %1."Mood" DEFAULT 'ok',
  qty %1.positive,
  label %1."Short Text",
  name text COLLATE "C",
  name_upper text GENERATED ALWAYS AS (upper(name)) STORED,
  p %1.pair
);
INSERT INTO %1."Typed" (mood, qty, label, name) VALUES ('sad', 2, 'a', 'x'), ('it''s fine', 3, 'b', NULL);
CREATE TABLE %1."Measure" (id integer NOT NULL, at date NOT NULL, val numeric CHECK (val >= 0), PRIMARY KEY (id, at))
  PARTITION BY RANGE (at);
CREATE INDEX measure_val ON %1."Measure" (val);
COMMENT ON TABLE %1."Measure" IS 'partitioned';
CREATE TABLE %1."Measure 2024" PARTITION OF %1."Measure" FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')
  PARTITION BY LIST (id);
CREATE TABLE %1."Measure 2024 low" PARTITION OF %1."Measure 2024" FOR VALUES IN (1, 2, 3);
CREATE TABLE %1.measure_rest PARTITION OF %1."Measure" (CONSTRAINT rest_val CHECK (val < 1000)) DEFAULT;
INSERT INTO %1."Measure" VALUES (1, '2024-03-01', 5), (7, '2019-01-01', 6);
INSERT INTO %1."Parent Tbl" (name, code) VALUES ('one', 'a'), ('it''s two', NULL), ('back\slash', 'c');
CREATE SEQUENCE %1.shared_seq START 100;
CREATE TABLE %1.uses_a (id integer PRIMARY KEY DEFAULT nextval('%2.shared_seq'), updated timestamp);
CREATE TABLE %1.uses_b (id bigint PRIMARY KEY DEFAULT nextval('%2.shared_seq'), updated timestamp);
INSERT INTO %1.uses_a (updated) VALUES (NULL), (NULL);
INSERT INTO %1.uses_b (updated) VALUES (NULL);
CREATE FUNCTION %1.touch() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN NEW.updated := now(); RETURN NEW; END $f$;
CREATE TRIGGER last_updated BEFORE UPDATE ON %1.uses_a FOR EACH ROW EXECUTE FUNCTION %1.touch();
CREATE TRIGGER last_updated BEFORE UPDATE ON %1.uses_b FOR EACH ROW EXECUTE FUNCTION %1.touch();
CREATE MATERIALIZED VIEW %1.parent_names AS SELECT id, name FROM %1."Parent Tbl";
CREATE UNIQUE INDEX parent_names_id ON %1.parent_names (id);
INSERT INTO %1."order" (a, b, "select", "Qty ""x""", parent_id) VALUES (1, 2, 'X', 1.5, 1), (3, 4, NULL, NULL, 2);
)SQL";

// One fixture schema for the whole program run; dropped at exit.
class PGFixture : public ::testing::Test {
protected:
    static QString Source;
    static QStringList Publications;
    static std::unique_ptr<kmdbtest::Target> T;

    void SetUp() override
    {
        T = std::make_unique<kmdbtest::Target>(Backend::PostgreSQL);
        KM_REQUIRE(T->configured(), "PostgreSQL not configured (" + T->envName().toStdString() + ")");
        KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("psql")) && kmtest::HaveProgram(QStringLiteral("pg_dump")),
                   "psql and pg_dump");
        if (Source.isEmpty()) {
            const QString S = NewSchema("KM Src");
            RunScript(*T, QString::fromUtf8(FixtureSQL).arg(Q(S), QString(Q(S)).replace(u'\'', QLatin1String("''"))));
            Source = S;
        }
        Conn = T->connect();
        Conn->Open();
        Query.SetConnection(Conn.get());
    }
    static void TearDownTestSuite()
    {
        if (!T)
            return;
        QStringList Drop;
        for (const QString& P : Publications)
            Drop << QStringLiteral("DROP PUBLICATION IF EXISTS %1").arg(Q(P));
        for (const QString& S : Dropped)
            Drop << QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Q(S));
        if (!Source.isEmpty())
            Drop << QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Q(Source));
        if (!Drop.isEmpty())
            T->exec(Drop);
        T.reset();
    }
    // A new empty schema, dropped with the fixture.
    QString NewTarget()
    {
        const QString S = NewSchema("KM Tgt");
        T->exec(QStringLiteral("CREATE SCHEMA %1").arg(Q(S)));
        Dropped << S;
        return S;
    }
    QString Script(const QString& Type, const QString& Name, const TDDLOptions* Options, QStringList* Attrs = nullptr)
    {
        return PGGetObjectDDL({}, Type, Q(Source) + u'.' + Q(Name), QStringLiteral(";"), &Query, Options, Attrs, {});
    }
    QString Cli(const QString& SQL) { return T->cli(SQL); }

    static QStringList Dropped;
    std::unique_ptr<TKMConnection> Conn;
    TKMQuery Query;
};
QString PGFixture::Source;
QStringList PGFixture::Publications;
QStringList PGFixture::Dropped;
std::unique_ptr<kmdbtest::Target> PGFixture::T;

TDDLOptions FullOptions()
{
    TDDLOptions O;
    O.CreateTable = O.GrantPrivileges = O.AddObjectComments = O.AddColumnComments = O.CreateIndexes =
        O.CreatePrimaryKey = O.CreateForeignKeys = O.CreateCheckConstraints = true;
    return O;
}

// The statements of a pg_dump --schema-only of one schema, with the schema name replaced by
// "S", set-up lines and comments dropped, sorted (the dump orders by object ids).
QStringList DumpStatements(const kmdbtest::Target& T, const QString& Schema)
{
    const auto R = PgTool(T, QStringLiteral("pg_dump"),
                          {QStringLiteral("--schema-only"), QStringLiteral("--no-publications"), QStringLiteral("-n"),
                           Q(Schema), T.info().database});
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    QString Text = QString::fromUtf8(R.out);
    Text.replace(Q(Schema), QStringLiteral("S"));
    QStringList Lines;
    for (const QString& L : Text.split(u'\n')) {
        // pg_dump's \restrict lines carry a random key of each run.
        if (L.startsWith(QLatin1String("--")) || L.startsWith(QLatin1String("\\restrict")) ||
            L.startsWith(QLatin1String("\\unrestrict")) || L.trimmed().isEmpty() || L.startsWith(QLatin1String("SET ")) ||
            L.startsWith(QLatin1String("SELECT pg_catalog.set_config")))
            continue;
        Lines << L;
    }
    QStringList Statements = Lines.join(u'\n').split(QStringLiteral(";\n"));
    for (QString& S : Statements)
        S = S.trimmed();
    Statements.removeAll(QString());
    Statements.sort();
    return Statements;
}

} // namespace

TEST_F(PGFixture, FieldDefsRecreateEveryColumnType)
{
    TkmColDefs Defs;
    const QString Text = PGGetFieldDefs(&Query, Q(Source) + QStringLiteral(".\"All Types\""), &Defs);
    ASSERT_FALSE(Text.isEmpty());
    // Fixed-length types carry no storage length; money and bit strings keep their types;
    // serial columns keep their default on their own sequence.
    for (const char* Line : {"  t_time time without time zone,", "  t_money money,", "  t_bit bit(5),",
                             "  t_num numeric(10,2),", "  t_vc varchar(50),", "  t_int integer default 42,",
                             "  t_big_serial bigint default nextval(", "\"All Types_t_big_serial_seq\"'::regclass) not null,",
                             "  t_small_serial smallint default nextval(", "  t_vcarr character varying(10)[],"})
        EXPECT_TRUE(Text.contains(QString::fromLatin1(Line))) << Line << "\n" << Text.toStdString();
    const TkmColDef* Num = Defs.ColDefByName(QStringLiteral("t_num"));
    ASSERT_NE(Num, nullptr);
    EXPECT_EQ(Num->Size(), 10);
    EXPECT_EQ(Num->Scale(), 2);
    EXPECT_EQ(Defs.ColDefByName(QStringLiteral("t_big_serial"))->DataType(), ftAutoInc);

    // The column text builds a table whose columns the catalog describes exactly as the source's.
    const QString Tgt = NewTarget();
    RunScript(*T, QStringLiteral("CREATE TABLE %1.copy (\r\n%2);").arg(Q(Tgt), Text));
    const QString Types = QStringLiteral(
        "select string_agg(column_name || ' ' || format_type(a.atttypid, a.atttypmod) || ' ' || a.attnotnull, ', ' "
        "order by ordinal_position) from information_schema.columns c join pg_attribute a on "
        "a.attrelid = (quote_ident(c.table_schema) || '.' || quote_ident(c.table_name))::regclass and a.attname = c.column_name "
        "where table_schema = '%1' and table_name = '%2'");
    EXPECT_EQ(Cli(Types.arg(Tgt, QStringLiteral("copy"))), Cli(Types.arg(Source, QStringLiteral("All Types"))));
}

TEST_F(PGFixture, FieldDefsFindNamesWithQuotesAndOtherCase)
{
    TkmColDefs Defs;
    // Stored as "order" and "Parent Tbl"; asked for as ORDER by the lower-case retry.
    EXPECT_TRUE(PGGetFieldDefs(&Query, Q(Source) + QStringLiteral(".ORDER"), &Defs).contains(QLatin1String("\"Qty \"\"x\"\"\"")));
    // A name that closes the literal of a spliced query finds nothing and harms nothing.
    EXPECT_TRUE(PGGetFieldDefs(&Query, Q(Source) + QStringLiteral(".\"x' or '1'='1\""), nullptr).isEmpty());
    const QString Cols = PGGetFieldDefs(&Query, Q(Source) + QStringLiteral(".\"Parent Tbl\""), &Defs);
    EXPECT_TRUE(Cols.contains(QLatin1String("  name varchar(50) default 'it''s'::character varying not null,"))) << Cols.toStdString();
    EXPECT_TRUE(Defs.ColDefByName(QStringLiteral("name"))->Required());
    EXPECT_EQ(Defs.ColDefByName(QStringLiteral("name"))->Comment(), u"the \"name\"");
}

TEST_F(PGFixture, GetTableFieldDefsHandsOverToTheReader)
{
    // The major version as the server states it (read from the connection, not queried).
    EXPECT_EQ(PGGetServerMajorVersion(&Query), Cli(QStringLiteral("SHOW server_version_num")).toInt() / 10000);
    EXPECT_GT(PGGetServerMajorVersion(&Query), 9);
    TkmColDefs Defs;
    QString Quoted;
    // Without options: only the column definitions, with SQL types, NOT NULL and comments.
    EXPECT_TRUE(GetTableFieldDefs(Q(Source) + QStringLiteral(".\"Parent Tbl\""), ddPGSQL, &Query, &Defs,
                                  QStringLiteral(";"), nullptr, nullptr, Quoted).isEmpty());
    ASSERT_EQ(Defs.Count(), 3);
    EXPECT_EQ(Defs.Items(0)->SQLType(), u"integer");
    EXPECT_EQ(Defs.Items(0)->DataType(), ftAutoInc);
    EXPECT_EQ(Defs.Items(1)->SQLType(), u"varchar");
    EXPECT_TRUE(Defs.Items(1)->Required());
    // With options and attributes: the table's script, and its owner among the attributes.
    TkmColDefs More;
    const TDDLOptions O = FullOptions();
    QStringList Attrs;
    const QString Script = GetTableFieldDefs(Q(Source) + QStringLiteral(".\"Parent Tbl\""), ddPGSQL, &Query, &More,
                                             QStringLiteral(";"), &O, &Attrs, Quoted);
    // The sequence its serial column owns comes first, then the table.
    EXPECT_TRUE(Script.startsWith(QLatin1String("-- Create sequences the table's columns own\r\nCREATE SEQUENCE IF NOT EXISTS ")))
        << Script.toStdString();
    EXPECT_TRUE(Script.contains(QLatin1String("\r\n-- Create table\r\nCREATE TABLE "))) << Script.toStdString();
    EXPECT_TRUE(Attrs.contains(QStringLiteral("OWNER=") + T->info().user));
}

TEST_F(PGFixture, ScriptsRecreateTheSchemaAsPgDumpSeesIt)
{
    const TDDLOptions Full = FullOptions();
    TDDLOptions NoGrants = Full;
    QString All;
    const auto Add = [&](const char* Type, const char* Name, const TDDLOptions* O) {
        const QString S = Script(QString::fromLatin1(Type), QString::fromUtf8(Name), O);
        EXPECT_FALSE(S.contains(QLatin1String("Cannot extract"))) << Type << " " << Name << "\n" << S.toStdString();
        EXPECT_FALSE(S.trimmed().isEmpty()) << Type << " " << Name;
        All += S;
    };
    Add("FUNCTION", "Add It", &Full);
    Add("FUNCTION", "trg_fn", &Full);
    Add("FUNCTION", "series", &Full);
    Add("PROCEDURE", "it's proc", &Full);
    Add("AGGREGATE", "Sum It", &Full);
    Add("SEQUENCE", "Seq Standalone", &Full);
    Add("SEQUENCE", "shared_seq", &Full);  // shared by two tables, scripted before them
    Add("FUNCTION", "touch", &Full);
    Add("TYPE", "Mood", &Full);
    Add("TYPE", "pair", &Full);
    Add("DOMAIN", "positive", &Full);
    Add("TYPE", "Short Text", &Full);  // a domain asked for as a type
    Add("TABLE", "Typed", &Full);
    Add("TABLE", "Measure", &Full);
    Add("TABLE", "Measure 2024", &Full);
    Add("TABLE", "Measure 2024 low", &Full);
    Add("TABLE", "measure_rest", &Full);
    Add("TABLE", "Parent Tbl", &Full);
    Add("TABLE", "Child Tbl", &Full);
    Add("TABLE", "extra_parent", &Full);
    Add("TABLE", "Two Parents", &Full);
    Add("TABLE", "order", &Full);
    Add("TABLE", "All Types", &Full);
    Add("TABLE", "geo", &Full);
    Add("TABLE", "V Parent", &Full);  // a view asked for as a table
    Add("TABLE", "uses_a", &Full);
    Add("TABLE", "uses_b", &Full);
    Add("VIEW", "parent_names", &Full);  // a materialized view asked for as a view
    Add("TRIGGER", "Before Ins", &NoGrants);
    Add("TRIGGER", "last_updated", &NoGrants);  // one name on two tables: both
    const QString Tgt = NewTarget();
    QString Moved = All;
    Moved.replace(Q(Source), Q(Tgt));
    RunScript(*T, Moved);

    const QStringList Src = DumpStatements(*T, Source);
    const QStringList Dst = DumpStatements(*T, Tgt);
    QStringList OnlySrc, OnlyDst;
    for (const QString& S : Src)
        if (!Dst.contains(S))
            OnlySrc << S;
    for (const QString& S : Dst)
        if (!Src.contains(S))
            OnlyDst << S;
    // Unique and exclusion constraints come back as constraints, deferrable ones as such.
    EXPECT_EQ(OnlySrc, QStringList()) << OnlySrc.join(QStringLiteral("\n;;\n")).toStdString();
    EXPECT_EQ(OnlyDst, QStringList()) << OnlyDst.join(QStringLiteral("\n;;\n")).toStdString();
    EXPECT_TRUE(Src.contains(QStringLiteral("ALTER TABLE ONLY S.\"Parent Tbl\"\n    ADD CONSTRAINT \"Parent Tbl code key\" "
                                            "UNIQUE (code) DEFERRABLE INITIALLY DEFERRED")))
        << Src.join(QStringLiteral("\n;;\n")).toStdString();
    // What the dump leaves out: identity columns go on from the source's next values.
    EXPECT_EQ(Cli(QStringLiteral("INSERT INTO %1.\"Typed\" (name) VALUES ('z') RETURNING id, seq_id").arg(Q(Tgt))), u"20|4");  // seq_id had 1 to 3 cached
    // Columns on a sequence of their own or a shared one go on from the source's next value.
    EXPECT_EQ(Cli(QStringLiteral("INSERT INTO %1.\"Parent Tbl\" (name) VALUES ('new') RETURNING id").arg(Q(Tgt))), u"4");
    EXPECT_EQ(Cli(QStringLiteral("INSERT INTO %1.uses_b DEFAULT VALUES RETURNING id").arg(Q(Tgt))), u"103");
}

TEST_F(PGFixture, CopyDataFillsTheTargetTable)
{
    const QString Tgt = NewTarget();
    TDDLOptions O;
    O.CreateTable = O.CopyData = O.CreatePrimaryKey = O.CreateIndexes = O.CreateCheckConstraints = true;
    // A plain table; one with an always-generated identity, a generated column, enum, domain
    // and composite columns; a partitioned table (its rows go through the partitions).
    for (const char* Name : {"Parent Tbl", "Typed", "Measure", "Measure 2024", "Measure 2024 low", "measure_rest"}) {
        const QString Table = QString::fromUtf8(Name);
        QString S;
        PGBuildObjectDDL(S, {}, QStringLiteral("TABLE"), Q(Tgt) + u'.' + Q(Table), Q(Source) + u'.' + Q(Table),
                         QStringLiteral(";"), &Query, &O, nullptr, {}, true);
        // The partitions are created under the new parent, and the parent's rows fill them.
        S.replace(Q(Source) + QStringLiteral(".\"Measure"), Q(Tgt) + QStringLiteral(".\"Measure"));
        if (Table.startsWith(QLatin1String("Measure 2024")) || Table == u"measure_rest")
            S = S.left(S.indexOf(QLatin1String("-- Copy table data")));
        else
            EXPECT_TRUE(S.contains(QLatin1String("-- Copy table data\r\nINSERT INTO "))) << S.toStdString();
        if (Table == u"Measure")
            S.replace(QRegularExpression(QStringLiteral("-- Copy table data\r\n[^;]*;\r\n")), QString());
        RunScript(*T, S);
        if (Table == u"Parent Tbl") {
            // Names of keys and indexes come from the new table's name.
            EXPECT_TRUE(S.contains(QLatin1String("ADD CONSTRAINT \"Parent Tbl_pkey\""))) << S.toStdString();
        }
    }
    T->exec({QStringLiteral("INSERT INTO %1.\"Measure\" SELECT * FROM %2.\"Measure\"").arg(Q(Tgt), Q(Source))});
    const QString Rows = QStringLiteral("select string_agg(t::text, '|' order by t::text) from %1.%2 t");
    for (const char* Name : {"Parent Tbl", "Typed", "Measure", "Measure 2024 low", "measure_rest"})
        EXPECT_EQ(Cli(Rows.arg(Q(Tgt), Q(QString::fromUtf8(Name)))), Cli(Rows.arg(Q(Source), Q(QString::fromUtf8(Name)))))
            << Name;
    EXPECT_EQ(Cli(Rows.arg(Q(Tgt), Q(QStringLiteral("Parent Tbl")))).count(u'|'), 2);
    EXPECT_EQ(Cli(Rows.arg(Q(Tgt), Q(QStringLiteral("Typed")))).count(u'|'), 1);
    // A new row goes in after the copied ones: the copy's own sequence starts at the source's
    // next value, and the source's sequence still belongs to the source.
    EXPECT_EQ(Cli(QStringLiteral("INSERT INTO %1.\"Parent Tbl\" (name) VALUES ('new') RETURNING id").arg(Q(Tgt))), u"4");
    EXPECT_EQ(Cli(QStringLiteral("SELECT pg_get_serial_sequence('%1.\"Parent Tbl\"', 'id')")
                      .arg(QString(Q(Source)).replace(u'\'', QLatin1String("''")))),
              Q(Source) + QStringLiteral(".\"Parent Tbl_id_seq\""));
}

TEST_F(PGFixture, TriggersByTableAndMaterializedViews)
{
    // A trigger name qualified by its table scripts that table's trigger only.
    const QString OnA = PGGetObjectDDL({}, QStringLiteral("TRIGGER"),
                                       QStringLiteral("last_updated ON ") + Q(Source) + QStringLiteral(".uses_a"),
                                       QStringLiteral(";"), &Query, nullptr, nullptr, {});
    EXPECT_EQ(OnA.count(QLatin1String("CREATE TRIGGER")), 1) << OnA.toStdString();
    EXPECT_TRUE(OnA.contains(QLatin1String(".uses_a"))) << OnA.toStdString();
    const QString Bare = Script(QStringLiteral("TRIGGER"), QStringLiteral("last_updated"), nullptr);
    EXPECT_EQ(Bare.count(QLatin1String("CREATE TRIGGER")), 2) << Bare.toStdString();
    // No such trigger on the table named: nothing.
    EXPECT_FALSE(PGGetObjectDDL({}, QStringLiteral("TRIGGER"),
                                QStringLiteral("last_updated ON ") + Q(Source) + QStringLiteral(".\"order\""),
                                QStringLiteral(";"), &Query, nullptr, nullptr, {})
                     .contains(QLatin1String("CREATE")));

    // A materialized view asked for as a table or a view: created empty with its index, and
    // filled where data is copied.
    TDDLOptions O;
    O.CreateIndexes = O.CopyData = true;
    const QString Tgt = NewTarget();
    for (const char* Type : {"TABLE", "VIEW"}) {
        SCOPED_TRACE(Type);
        const QString S = Script(QString::fromLatin1(Type), QStringLiteral("parent_names"), &O);
        EXPECT_TRUE(S.contains(QLatin1String("CREATE MATERIALIZED VIEW "))) << S.toStdString();
        EXPECT_TRUE(S.contains(QLatin1String("WITH NO DATA;"))) << S.toStdString();
        EXPECT_TRUE(S.contains(QLatin1String("CREATE UNIQUE INDEX parent_names_id"))) << S.toStdString();
        EXPECT_TRUE(S.contains(QLatin1String("REFRESH MATERIALIZED VIEW "))) << S.toStdString();
    }
    QString S = Script(QStringLiteral("VIEW"), QStringLiteral("parent_names"), &O);
    // The view reads the source's table; created in the target schema.
    S.replace(QStringLiteral("VIEW ") + Q(Source) + QStringLiteral(".parent_names"),
              QStringLiteral("VIEW ") + Q(Tgt) + QStringLiteral(".parent_names"));
    S.replace(QStringLiteral("ON ") + Q(Source) + QStringLiteral(".parent_names"),
              QStringLiteral("ON ") + Q(Tgt) + QStringLiteral(".parent_names"));
    RunScript(*T, S);
    EXPECT_EQ(Cli(QStringLiteral("select count(*) from %1.parent_names").arg(Q(Tgt))), u"3");
}

TEST_F(PGFixture, SequenceKeepsCacheAndNextValue)
{
    QStringList Attrs;
    const TDDLOptions O = FullOptions();
    const QString S = Script(QStringLiteral("SEQUENCE"), QStringLiteral("Seq Standalone"), &O, &Attrs);
    // Three values taken from 3 by 5 through a cache of 20: the session held 3 to 98, so the
    // next value any session gets is 103.
    EXPECT_TRUE(S.contains(QLatin1String("  RESTART WITH 103;"))) << S.toStdString();
    EXPECT_TRUE(S.contains(QLatin1String("  CACHE 20 NO CYCLE;"))) << S.toStdString();
    EXPECT_TRUE(S.contains(QLatin1String("  AS integer\r\n"))) << S.toStdString();
    EXPECT_TRUE(S.contains(QLatin1String("GRANT usage ON SEQUENCE "))) << S.toStdString();
    EXPECT_FALSE(S.contains(QLatin1String("Grant column privileges")));
    EXPECT_TRUE(Attrs.contains(QStringLiteral("next_value=103")));
    EXPECT_TRUE(Attrs.contains(QStringLiteral("cache_size=20")));
}

TEST_F(PGFixture, LongViewDefinitionComesBackWhole)
{
    const QString Long(40000, u'k');
    T->exec(QStringLiteral("CREATE VIEW %1.long_view AS SELECT '%2'::text AS s").arg(Q(Source), Long));
    const QString S = Script(QStringLiteral("VIEW"), QStringLiteral("long_view"), nullptr);
    EXPECT_TRUE(S.contains(Long + QStringLiteral("'::text AS s;"))) << S.size();
}

TEST_F(PGFixture, RoleAndPublicationScripts)
{
    TDDLOptions O;
    O.GrantPrivileges = true;
    QStringList Attrs;
    QString S;
    PGBuildObjectDDL(S, {}, QStringLiteral("ROLE"), QStringLiteral("pg_monitor"), QStringLiteral("pg_monitor"),
                     QStringLiteral(";"), &Query, &O, &Attrs, {}, true);
    EXPECT_TRUE(S.startsWith(QLatin1String("CREATE ROLE pg_monitor NOLOGIN\r\n  NOSUPERUSER INHERIT"))) << S.toStdString();
    EXPECT_TRUE(S.contains(QLatin1String("GRANT pg_read_all_settings TO pg_monitor;"))) << S.toStdString();
    EXPECT_TRUE(S.contains(QStringLiteral("GRANT insert ON %1.\"Parent Tbl\" TO pg_monitor WITH GRANT OPTION;").arg(Q(Source))))
        << S.toStdString();
    EXPECT_TRUE(S.contains(QStringLiteral("GRANT update(name, code) ON %1.\"Parent Tbl\" TO pg_monitor;").arg(Q(Source))))
        << S.toStdString();
    EXPECT_TRUE(Attrs.contains(QStringLiteral("LOGIN=False")));
    // A user's script never carries the password, only a mask.
    PGBuildObjectDDL(S, {}, QStringLiteral("USER"), T->info().user, T->info().user, QStringLiteral(";"), &Query, nullptr,
                     nullptr, {}, true);
    EXPECT_TRUE(S.contains(QLatin1String("  PASSWORD '********';"))) << S.toStdString();

    // A publication of two tables and some operations, recreated under another name.
    const QString Pub = kmtest::UniqueName(QStringLiteral("KM Pub's"));
    const QString Copy = kmtest::UniqueName(QStringLiteral("KM Pub copy"));
    Publications << Pub << Copy;
    T->exec(QStringLiteral("CREATE PUBLICATION %1 FOR TABLE %2.\"order\", %2.\"Parent Tbl\" WITH (publish = 'insert, truncate')")
                .arg(Q(Pub), Q(Source)));
    Attrs.clear();
    PGBuildObjectDDL(S, {}, QStringLiteral("PUBLICATION"), Copy, Pub, QStringLiteral(";"), &Query, nullptr, &Attrs, {}, true);
    EXPECT_TRUE(S.contains(QLatin1String("    publish = 'insert,truncate'"))) << S.toStdString();
    RunScript(*T, S);
    EXPECT_EQ(Cli(QStringLiteral("select string_agg(tablename, ',' order by tablename collate \"C\") || ' ' || bool_and(p.pubinsert "
                                 "and p.pubtruncate and not p.pubupdate) from pg_publication_tables t join pg_publication p "
                                 "using (pubname) where pubname = '%1'").arg(Copy)),
              u"Child Tbl,Parent Tbl,Two Parents,order true");  // the children come with their parent
    EXPECT_TRUE(Attrs.contains(QStringLiteral("TRUNCATE=True")));
}

TEST_F(PGFixture, MissingObjectsGiveNoStatement)
{
    const TDDLOptions O = FullOptions();
    for (const char* Type : {"TABLE", "VIEW", "SEQUENCE", "FUNCTION", "TRIGGER", "AGGREGATE", "TYPE", "DOMAIN"}) {
        // Names that close a literal, or look like parameters, macros or escapes of the data set.
        for (const char* Name : {"nosuch'; drop schema x; --", "a:b &m !n {fn now()}", "back\\slash'"}) {
            const QString S = Script(QString::fromLatin1(Type), QString::fromUtf8(Name), &O);
            EXPECT_FALSE(S.contains(QLatin1String("CREATE"))) << Type << "\n" << S.toStdString();
            EXPECT_FALSE(S.contains(QLatin1String("Cannot extract"))) << Type << "\n" << S.toStdString();
        }
    }
}

namespace {

// Relations of the fixture of every kind a table script meets: serial and identity columns, a
// shared sequence, inheritance from one and two parents, partitions, exclusion and check
// constraints, expression and partial indexes, table and column grants, comments with quotes
// and backslashes, a view and a materialized view asked for as tables, a name twice, and names
// that find nothing.
const char* const ScriptedRelations[] = {
    "Typed",      "Measure", "Measure 2024", "Measure 2024 low", "measure_rest", "Parent Tbl", "Child Tbl",
    "extra_parent", "Two Parents", "order", "All Types", "geo", "V Parent", "uses_a", "uses_b",
    "parent_names", "order", "nosuch'; drop schema x; --", "back\\slash'"};

std::vector<std::pair<const char*, TDDLOptions>> ComparedOptions()
{
    TDDLOptions Inline = FullOptions();
    Inline.InlineConstraints = true;
    TDDLOptions Columns;
    Columns.CreateTable = Columns.AddColumnComments = true;
    TDDLOptions NoTable = FullOptions();
    NoTable.CreateTable = false;
    return {{"full", FullOptions()}, {"inline", Inline}, {"columns", Columns}, {"no table", NoTable}};
}

// Scripts and attribute lines with the fixture's schema written S and its owner U.
QString Normalized(QString Text, const QString& Schema, const QString& User)
{
    Text.replace(Q(Schema), QStringLiteral("S"));
    Text.replace(QStringLiteral(" OWNER TO ") + PGQuoteUserName(User) + u';', QStringLiteral(" OWNER TO U;"));
    Text.replace(QStringLiteral("\nOWNER=") + User + u'\n', QStringLiteral("\nOWNER=U\n"));
    return Text;
}

} // namespace

TEST_F(PGFixture, ScriptsOfManyTablesReadAheadEqualTheScriptsOfEachTable)
{
    QStringList Names;
    for (const char* N : ScriptedRelations)
        Names << Q(Source) + u'.' + Q(QString::fromUtf8(N));
    QString All;
    for (const auto& [Label, O] : ComparedOptions()) {
        SCOPED_TRACE(Label);
        QStringList Each;
        QList<QStringList> EachAttrs;
        for (const QString& N : Names) {
            QStringList Attrs;
            Each << PGGetObjectDDL({}, QStringLiteral("TABLE"), N, QStringLiteral(";"), &Query, &O, &Attrs, {});
            EachAttrs << Attrs;
        }
        QList<QStringList> ManyAttrs;
        const QStringList Many = PGGetTablesDDL(Names, QStringLiteral(";"), &Query, &O, &ManyAttrs);
        ASSERT_EQ(Many.size(), Names.size());
        for (int I = 0; I < Names.size(); ++I) {
            EXPECT_EQ(Many[I], Each[I]) << Names[I].toStdString();
            EXPECT_EQ(ManyAttrs.value(I), EachAttrs[I]) << Names[I].toStdString();
            All += QStringLiteral("==== %1 %2\r\n").arg(QString::fromLatin1(Label), Names[I]) + Each[I] +
                   QStringLiteral("---- attributes\n") + EachAttrs[I].join(u'\n') + u'\n';
        }
    }
    // The scripts as the reading of each table gave them before the set-based reading came, for
    // the server version they were recorded with.
    const int Major = PGGetServerMajorVersion(&Query);
    QFile Golden(kmtest::FixturePath(QStringLiteral("pgddl/table_scripts_pg%1.txt").arg(Major)));
    if (!Golden.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no recorded scripts for server version " << Major;
    const QString Expected = QString::fromUtf8(Golden.readAll());
    const QString Got = Normalized(All, Source, T->info().user);
    EXPECT_TRUE(Got == Expected) << Got.toStdString();
}

TEST_F(PGFixture, OneTableAndEmptyListsOfTables)
{
    const TDDLOptions O = FullOptions();
    EXPECT_TRUE(PGGetTablesDDL({}, QStringLiteral(";"), &Query, &O, nullptr).isEmpty());
    const QString Name = Q(Source) + QStringLiteral(".\"Parent Tbl\"");
    QList<QStringList> Attrs;
    const QStringList One = PGGetTablesDDL({Name}, QStringLiteral(";"), &Query, &O, &Attrs);
    ASSERT_EQ(One.size(), 1);
    QStringList EachAttrs;
    EXPECT_EQ(One[0], PGGetObjectDDL({}, QStringLiteral("TABLE"), Name, QStringLiteral(";"), &Query, &O, &EachAttrs, {}));
    EXPECT_EQ(Attrs, QList<QStringList>{EachAttrs});
    // Names without a schema are found in the current one, as table by table.
    T->exec(QStringLiteral("DROP TABLE IF EXISTS public.w44ddl_plain"));
    T->exec(QStringLiteral("CREATE TABLE public.w44ddl_plain (id serial PRIMARY KEY, v text)"));
    const QStringList Plain = PGGetTablesDDL({QStringLiteral("w44ddl_plain"), Name}, QStringLiteral(";"), &Query, &O, nullptr);
    const QString Each = PGGetObjectDDL({}, QStringLiteral("TABLE"), QStringLiteral("w44ddl_plain"), QStringLiteral(";"),
                                        &Query, &O, nullptr, {});
    T->exec(QStringLiteral("DROP TABLE public.w44ddl_plain"));
    ASSERT_EQ(Plain.size(), 2);
    EXPECT_EQ(Plain[0], Each);
    EXPECT_TRUE(Plain[0].contains(QLatin1String("CREATE TABLE public.w44ddl_plain ("))) << Plain[0].toStdString();
}

TEST_F(PGFixture, ManyTablesTakeAFixedNumberOfCatalogQueries)
{
    const TDDLOptions O = FullOptions();
    int Opened = 0;
    Query.BeforeOpen = [&](TDataSet*) { ++Opened; };
    const auto QueriesFor = [&](std::initializer_list<const char*> Tables, bool Together) {
        QStringList Names;
        for (const char* N : Tables)
            Names << Q(Source) + u'.' + Q(QString::fromUtf8(N));
        Opened = 0;
        if (Together)
            PGGetTablesDDL(Names, QStringLiteral(";"), &Query, &O, nullptr);
        else
            for (const QString& N : Names)
                PGGetObjectDDL({}, QStringLiteral("TABLE"), N, QStringLiteral(";"), &Query, &O, nullptr, {});
        return Opened;
    };
    // Serial and identity columns and a view in both lists, so that both read the same parts;
    // inheriting tables, partitions and a materialized view ask for nothing more.
    const int Three = QueriesFor({"Parent Tbl", "Typed", "V Parent"}, true);
    const int Many = QueriesFor({"Parent Tbl", "Typed", "V Parent", "order", "All Types", "geo", "uses_a", "uses_b",
                                 "Child Tbl", "Two Parents", "Measure", "Measure 2024", "measure_rest", "parent_names"},
                                true);
    EXPECT_EQ(Many, Three);
    EXPECT_LE(Many, 10);
    // Table by table the count grows with the tables.
    EXPECT_GT(QueriesFor({"Parent Tbl", "Typed", "order", "All Types", "geo", "uses_a", "uses_b"}, false), 7 * 8);
    Query.BeforeOpen = nullptr;
}

TEST_F(PGFixture, TablesChosenOneAtATimeGiveTheSetBasedScriptsInAFixedNumberOfQueries)
{
    QStringList Names;
    for (const char* N : ScriptedRelations)
        Names << Q(Source) + u'.' + Q(QString::fromUtf8(N));
    for (const auto& [Label, O] : ComparedOptions()) {
        SCOPED_TRACE(Label);
        QList<QStringList> ManyAttrs;
        const QStringList Many = PGGetTablesDDL(Names, QStringLiteral(";"), &Query, &O, &ManyAttrs);
        TPGTableSelection Selection(&Query, QStringLiteral(";"), &O);
        for (int I = 0; I < Names.size(); ++I) {
            QStringList Attrs;
            EXPECT_EQ(Selection.Script(Names[I], &Attrs), Many.value(I)) << Names[I].toStdString();
            EXPECT_EQ(Attrs, ManyAttrs.value(I)) << Names[I].toStdString();
        }
    }
    // Three tables and fourteen take the same queries; one by one without a selection they
    // grow with the tables (ManyTablesTakeAFixedNumberOfCatalogQueries).
    const TDDLOptions O = FullOptions();
    int Opened = 0;
    Query.BeforeOpen = [&](TDataSet*) { ++Opened; };
    const auto QueriesFor = [&](std::initializer_list<const char*> Tables) {
        Opened = 0;
        TPGTableSelection Selection(&Query, QStringLiteral(";"), &O);
        for (const char* N : Tables)
            Selection.Script(Q(Source) + u'.' + Q(QString::fromUtf8(N)));
        return Opened;
    };
    const int Three = QueriesFor({"Parent Tbl", "Typed", "V Parent"});
    const int Many = QueriesFor({"Parent Tbl", "Typed", "V Parent", "order", "All Types", "geo", "uses_a", "uses_b",
                                 "Child Tbl", "Two Parents", "Measure", "Measure 2024", "measure_rest", "parent_names"});
    Query.BeforeOpen = nullptr;
    EXPECT_EQ(Many, Three);
    EXPECT_LE(Many, 12);
}

TEST_F(PGFixture, TableMadeAfterTheSelectionReadItsSchemaStillGetsItsScript)
{
    const TDDLOptions O = FullOptions();
    TPGTableSelection Selection(&Query, QStringLiteral(";"), &O);
    const QString First = Selection.Script(Q(Source) + QStringLiteral(".\"Parent Tbl\""));
    EXPECT_TRUE(First.contains(QLatin1String("CREATE TABLE "))) << First.toStdString();
    // Not among the rows read for the schema: the table asks for its own answers.
    const QString Late = Q(Source) + QStringLiteral(".w44ddl_late");
    T->exec(QStringLiteral("CREATE TABLE %1 (id serial PRIMARY KEY, v text DEFAULT 'x')").arg(Late));
    const QString Got = Selection.Script(Late);
    const QString Each = PGGetObjectDDL({}, QStringLiteral("TABLE"), Late, QStringLiteral(";"), &Query, &O, nullptr, {});
    T->exec(QStringLiteral("DROP TABLE %1").arg(Late));
    EXPECT_EQ(Got, Each);
    EXPECT_TRUE(Got.contains(QLatin1String("w44ddl_late"))) << Got.toStdString();
}

TEST_F(PGFixture, ReadAheadThatFailsLeavesTheStepsToEachTable)
{
    // A table whose sequence its owner may not read: the set-based reading of the sequences
    // fails, each table asks again, and only that table's script goes without its sequence, as
    // it would alone.
    T->exec({QStringLiteral("CREATE TABLE %1.w44ddl_locked (id serial PRIMARY KEY, v text)").arg(Q(Source)),
             QStringLiteral("REVOKE ALL ON SEQUENCE %1.w44ddl_locked_id_seq FROM CURRENT_USER").arg(Q(Source))});
    const TDDLOptions O = FullOptions();
    QStringList Names;
    for (const char* N : {"Parent Tbl", "w44ddl_locked", "uses_a", "order"})
        Names << Q(Source) + u'.' + Q(QString::fromUtf8(N));
    QStringList Each;
    for (const QString& N : Names)
        Each << PGGetObjectDDL({}, QStringLiteral("TABLE"), N, QStringLiteral(";"), &Query, &O, nullptr, {});
    const QStringList Many = PGGetTablesDDL(Names, QStringLiteral(";"), &Query, &O, nullptr);
    T->exec(QStringLiteral("DROP TABLE %1.w44ddl_locked").arg(Q(Source)));
    EXPECT_EQ(Many, Each);
    ASSERT_EQ(Each.size(), 4);
    EXPECT_FALSE(Each[1].contains(QLatin1String("CREATE SEQUENCE "))) << Each[1].toStdString();
    EXPECT_TRUE(Each[1].contains(QLatin1String("CREATE TABLE "))) << Each[1].toStdString();
    EXPECT_TRUE(Each[0].contains(QLatin1String("CREATE SEQUENCE IF NOT EXISTS "))) << Each[0].toStdString();
}

TEST_F(PGFixture, FortyTablesReadAheadInChunksEqualTheScriptsOfEachTable)
{
    // More owned sequences than one statement reads, used, set back unused, and untouched; an
    // identity column now and then; a chain of foreign keys.
    const QString S = kmtest::UniqueName(QStringLiteral("w44ddl many"));
    QStringList Setup{QStringLiteral("CREATE SCHEMA %1").arg(Q(S))};
    QStringList Names;
    for (int I = 0; I < 40; ++I) {
        const QString Table = Q(S) + QStringLiteral(".t%1").arg(I);
        Names << Table;
        Setup << QStringLiteral("CREATE TABLE %1 (id serial PRIMARY KEY, n bigint GENERATED BY DEFAULT AS IDENTITY, "
                                "label varchar(20) DEFAULT 'x' NOT NULL%2)")
                     .arg(Table, I > 0 ? QStringLiteral(", up integer REFERENCES %1.t%2 (id)").arg(Q(S)).arg(I - 1) : QString());
        if (I % 3 == 0)
            Setup << QStringLiteral("INSERT INTO %1 (label) VALUES ('a'), ('b')").arg(Table);
        else if (I % 3 == 1)
            Setup << QStringLiteral("SELECT setval('%1.t%2_id_seq', 50, false)").arg(QString(Q(S)).replace(u'\'', QLatin1String("''"))).arg(I);
        if (I % 7 == 0)
            Setup << QStringLiteral("COMMENT ON COLUMN %1.label IS 'label %2'").arg(Table).arg(I);
    }
    T->exec(Setup);
    Dropped << S;
    const TDDLOptions O = FullOptions();
    QStringList Each;
    for (const QString& N : Names)
        Each << PGGetObjectDDL({}, QStringLiteral("TABLE"), N, QStringLiteral(";"), &Query, &O, nullptr, {});
    const QStringList Many = PGGetTablesDDL(Names, QStringLiteral(";"), &Query, &O, nullptr);
    ASSERT_EQ(Many.size(), Each.size());
    for (int I = 0; I < Each.size(); ++I)
        EXPECT_EQ(Many[I], Each[I]) << I;
    EXPECT_TRUE(Each[0].contains(QLatin1String("  RESTART WITH 3;"))) << Each[0].toStdString();
    EXPECT_TRUE(Each[1].contains(QLatin1String("  RESTART WITH 50;"))) << Each[1].toStdString();
    EXPECT_TRUE(Each[2].contains(QLatin1String("  RESTART WITH 1;"))) << Each[2].toStdString();
}

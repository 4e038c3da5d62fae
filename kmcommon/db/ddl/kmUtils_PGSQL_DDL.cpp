// PostgreSQL scripts: the entry, tables, views, triggers, sequences and routines.
#include "kmUtils_PGSQL.h"
#include "kmUtils_PGSQL_DDLPrivate.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmUtils_DDL.h"
#include "kmSqlConnection.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <libpq-fe.h>

using namespace kmpg;

// Returns the major version, or 0 when it cannot be told. The script code treats 0 like a current
// server, with tests such as "ServerVersion == 0 || ServerVersion >= 10", so an unknown version
// leads to the newer catalog columns being asked for.
int PGGetServerMajorVersion(TKMQuery* Query)
{
    // The native client knows the version from the connection start: no statement needed.
    if (TKMConnection* C = Query->Connection()) {
        const QSqlDatabase Db = C->SqlDatabase();
        // Qt's driver names its handle type by the library's struct ("pg_conn*" in Qt 6).
        const char* Type = Db.isValid() && Db.driver() ? Db.driver()->handle().typeName() : nullptr;
        // The handle is an untyped pointer, so its type name is compared before the cast. A
        // connection through another driver, ODBC for example, has a different handle and must go
        // on to the SHOW statement below.
        if (Type && (qstrcmp(Type, "PGconn*") == 0 || qstrcmp(Type, "pg_conn*") == 0))
            if (PGconn* Conn = *static_cast<PGconn* const*>(Db.driver()->handle().data()))
                if (const int V = PQserverVersion(Conn); V > 0)
                    return V / 10000;  // 150018 for 15.18, 90624 for 9.6.24
    }
    SetQuerySQL(QStringLiteral("SHOW server_version"), Query);
    Query->Open();
    int Result = 0;
    if (!Query->Eof()) {
        QString V = Query->Fields()[0].AsString();
        while (!V.isEmpty() && V.back().isSpace())
            V.chop(1);
        // Only the part before the first dot is converted: "16.2 (Debian 16.2-1)" gives 16 and
        // "9.6.24" gives 9. A text such as "17beta1" has no dot and is not a number, so the result
        // is 0.
        const qsizetype Dot = V.indexOf(u'.');
        bool Ok = false;
        Result = (Dot >= 0 ? V.left(Dot) : V).toInt(&Ok);
        if (!Ok)
            Result = 0;
    }
    Query->Close();
    return Result;
}

// Entry for one object: works out the name and, for a trigger qualified by its table, the oid, and
// passes both to PGBuildObjectDDL. The same name goes in as script and as catalog name, so the
// script recreates the object under its own name and no derived names arise. The last argument
// asks for masked passwords.
QString PGGetObjectDDL(const QString& ObjectID, const QString& ObjectType, const QString& ObjectName,
                       const QString& Terminator, TKMQuery* Query, const TDDLOptions* Options, QStringList* Attributes,
                       const QString& FieldDefs)
{
    QString Result;
    QString Type = ObjectType;
    QString Name = ObjectName;
    QString ID = ObjectID;
    // A trigger qualified by its table, "trigger ON [schema.]table": trigger names are unique
    // only per table, so the table picks the one meant.
    QString Qualified = ObjectName;
    if (Type == u"TRIGGER") {
        // The first group is as short as possible, so the split happens at the first ON with
        // blanks around it, in any case of letters: "trg_a on public.t" gives trg_a and public.t.
        // A name without ON does not match and goes on unchanged.
        static const QRegularExpression OnTable(QStringLiteral("^(.+?)\\s+ON\\s+(.+)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch M = OnTable.match(ObjectName.trimmed());
        if (M.hasMatch()) {
            // From here on the name is the trigger alone; the table part has done its work once
            // the query has found the oid. to_regclass gives null for a table that does not exist,
            // so that case ends as no row and not as an error.
            Qualified = M.captured(1);
            OpenCatalog(Query,
                        QStringLiteral("SELECT t.oid, pg_catalog.quote_ident(n.nspname) AS sch "
                                       "FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid "
                                       "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE t.tgname = :trg AND t.tgrelid = pg_catalog.to_regclass(:tbl)"),
                        {{"trg", Unquoted(Qualified.trimmed())}, {"tbl", M.captured(2).trimmed()}});
            // No such trigger on that table: an oid that matches nothing, so nothing is scripted.
            ID = Query->Eof() ? QStringLiteral("0") : Str(Query, "oid");
            // The schema comes from the table, as a trigger has none of its own. It is quoted by
            // the server already, and the trigger name is quoted here, so that NormalizedName can
            // split the two again.
            if (!Query->Eof())
                Qualified = Str(Query, "sch") + u'.' + PGQuoteName(Unquoted(Qualified.trimmed()), true);
            Query->Close();
        }
    }
    // A view asked for as a table is told by the table script's first catalog query.
    if (Type != u"USER" && Type != u"ROLE" && Type != u"PUBLICATION" && Type != u"SUBSCRIPTION")
        Name = NormalizedName(Qualified, Query);
    // Roles, publications and subscriptions belong to no schema, so their name is empty at this
    // point unless it was normalized.
    PGBuildObjectDDL(Result, ID, Type, Name, Name, Terminator, Query, Options, Attributes, FieldDefs, true);
    return Result;
}

namespace kmpg {

// Splits a name as the user may have typed it and puts it together again in one fixed form, quoted
// by PGQuoteName, with the schema in front when there is one.
QString NormalizedName(const QString& Name, TKMQuery* Query)
{
    QString Obj, Schema, Db;
    PGSplitObjectName(Name, Query, true, Obj, Schema, Db);
    Obj = Unquoted(Obj);
    // Put together quoted, so that the generator splits it into the same parts again.
    QString Result = PGQuoteName(Obj, true);
    if (!Schema.isEmpty())
        Result = PGQuoteName(Schema, true) + u'.' + Result;
    return Result;
}

// Joins table grants (level 1) and column grants (level 2) into one result. Columns with the same
// grantee, privilege and grant option are gathered into one row, for example "select(id, name)",
// which fits into a GRANT as it stands. The ORDER BY goes by position: level, then grantee, then
// privilege; with WithOid the oid is the fifth column and leads, which keeps the rows of one
// relation together.
QString ObjectGrantsSQL(bool ForSequence, const QString& Where, bool WithOid)
{
    const QString OidColumn = WithOid ? QStringLiteral(", km_rel") : QString();
    QString SQL = QStringLiteral("SELECT 1 AS grant_level, lower(privilege_type) AS priv, grantee, is_grantable") + OidColumn +
                  QStringLiteral(" FROM (") + TablePrivilegesSQL(Where, WithOid) + QStringLiteral(") t");
    if (!ForSequence)
        SQL += QStringLiteral(" UNION ALL SELECT 2, lower(privilege_type) || '(' || string_agg(column_name, ', ' order by attnum) "
                              "|| ')', grantee, is_grantable") + OidColumn + QStringLiteral(" FROM (") +
               ColumnPrivilegesSQL(Where, WithOid) +
               QStringLiteral(") cg GROUP BY grantee, privilege_type, is_grantable") + OidColumn;
    SQL += WithOid ? QStringLiteral(" ORDER BY 5, 1, 3, 2") : QStringLiteral(" ORDER BY 1, 3, 2");
    return SQL;
}

// Gives the first facts about a relation. The text ends inside the WHERE clause, so the caller
// adds its own condition with "and". Views are included on purpose: TableScript learns from the
// kind that it was asked for a view. Partitions must be false for a server before version 10,
// which lacks relispartition and the partition functions, and the statement would fail there.
QString TableHeadSQL(bool Partitions, bool WithKey)
{
    return QStringLiteral("SELECT\r\n") +
           (WithKey ? QStringLiteral("nsp.nspname || chr(31) || c.relname as km_key,\r\n") : QString()) +
           QStringLiteral("relkind as TABLE_TYPE,\r\nc.relhasindex as hasindexes,\r\nc.oid,\r\n"
                          "pg_catalog.pg_get_userbyid(c.relowner) as tableowner,\r\n"
                          "(SELECT string_agg((inhparent::regclass)::text, ', ' ORDER BY inhseqno) "
                          "FROM pg_catalog.pg_inherits WHERE inhrelid = c.oid) as parent_name,\r\n"
                          "(SELECT d.description FROM pg_catalog.pg_description d WHERE d.objoid = c.oid "
                          "AND d.classoid = 'pg_catalog.pg_class'::regclass AND d.objsubid = 0) as comments") +
           (Partitions ? QStringLiteral(",\r\nc.relispartition,\r\nCASE WHEN c.relkind = 'p' THEN "
                                        "pg_catalog.pg_get_partkeydef(c.oid) END as partkey,\r\n"
                                        "pg_catalog.pg_get_expr(c.relpartbound, c.oid) as partbound")
                       : QString()) +
           QStringLiteral("\r\nFROM pg_catalog.pg_class c\r\n"
                          "join pg_catalog.pg_namespace nsp on nsp.oid = c.relnamespace\r\n"
                          "WHERE relkind in ('r', 'f', 'p', 'v', 'm')");
}

// Relations is the condition that follows a.attrelid, such as "= " and an oid. The identity's
// sequence is found by its internal dependency (deptype 'i') on the column. Its last value is read
// only with the privilege for it, as pg_sequence_last_value could raise an error otherwise and
// spoil the whole result; the column is then null.
QString IdentitiesSQL(const QString& Relations, bool WithOid)
{
    return QStringLiteral("SELECT ") + (WithOid ? QStringLiteral("a.attrelid AS km_rel, ") : QString()) +
           QStringLiteral("pg_catalog.quote_ident(a.attname) AS col, s.seqincrement, s.seqmin, s.seqmax, "
                          "CASE WHEN pg_catalog.has_sequence_privilege(d.objid, 'SELECT,USAGE') THEN "
                          "pg_catalog.pg_sequence_last_value(d.objid) END AS last_value "
                          "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_depend d ON "
                          "(d.classid = 'pg_catalog.pg_class'::regclass AND d.refclassid = 'pg_catalog.pg_class'::regclass "
                          "AND d.refobjid = a.attrelid AND d.refobjsubid = a.attnum AND d.deptype = 'i') "
                          "JOIN pg_catalog.pg_sequence s ON s.seqrelid = d.objid "
                          "WHERE a.attidentity <> '' AND a.attrelid ") +
           Relations + QStringLiteral(" ORDER BY ") + (WithOid ? QStringLiteral("a.attrelid, ") : QString()) +
           QStringLiteral("a.attnum");
}

// Finds sequences tied to a column by an automatic dependency (deptype 'a'), which is how serial
// columns and OWNED BY are recorded; identity sequences have type 'i' and are left to
// IdentitiesSQL. The column comes both quoted, for SQL text, and raw, because
// pg_get_serial_sequence takes its column argument as plain text.
QString OwnedSequencesSQL(const QString& Relations, bool WithOid)
{
    return QStringLiteral("SELECT ") +
           (WithOid ? QStringLiteral("d.refobjid AS km_rel, sn.nspname AS km_seq_schema, s.relname AS km_seq_name, ")
                    : QString()) +
           QStringLiteral("pg_catalog.quote_ident(sn.nspname) || '.' || pg_catalog.quote_ident(s.relname) "
                          "AS seq, pg_catalog.quote_ident(a.attname) AS col, a.attname AS raw_col "
                          "FROM pg_catalog.pg_depend d "
                          "JOIN pg_catalog.pg_class s ON s.oid = d.objid AND s.relkind = 'S' "
                          "JOIN pg_catalog.pg_namespace sn ON sn.oid = s.relnamespace "
                          "JOIN pg_catalog.pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid "
                          "WHERE d.classid = 'pg_catalog.pg_class'::regclass "
                          "AND d.refclassid = 'pg_catalog.pg_class'::regclass AND d.deptype = 'a' "
                          "AND d.refobjid ") +
           Relations + QStringLiteral(" ORDER BY ") + (WithOid ? QStringLiteral("d.refobjid, ") : QString()) +
           QStringLiteral("a.attnum");
}

// The definition must stay the first column, since ViewScript reads it by position; the other
// columns are read by name.
QString ViewSQL(const QString& Condition, bool WithOid)
{
    return QStringLiteral("SELECT pg_catalog.pg_get_viewdef(c.oid) AS Object_Text, c.relkind AS kind") +
           (WithOid ? QStringLiteral(", c.oid AS km_rel") : QString()) +
           QStringLiteral(" FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON (n.oid = c.relnamespace) "
                          "WHERE c.relkind IN ('v', 'm') AND ") +
           Condition;
}

// The largest bigint as maximum is turned into null, which SequenceScript then writes as NO
// MAXVALUE. Condition is followed by AND, so one that contains OR needs brackets of its own.
QString SequenceSQL(const QString& Condition, bool WithKey)
{
    return QStringLiteral("select ") +
           (WithKey ? QStringLiteral("n.nspname || chr(31) || c.relname as km_key, ") : QString()) +
           QStringLiteral("s.seqstart as start_val, s.seqmin as min_val, "
                          "nullif(s.seqmax, 9223372036854775807) as max_val, s.seqincrement as increment, "
                          "s.seqcache as cache_size, s.seqcycle as cycle_option, "
                          "pg_catalog.format_type(s.seqtypid, null) as data_type "
                          "from pg_catalog.pg_class c join pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                          "join pg_catalog.pg_sequence s on s.seqrelid = c.oid "
                          "WHERE ") +
           Condition + QStringLiteral(" AND relkind = 'S'");
}

} // namespace kmpg

// Keeps a reference to the caller's result string: the script methods append to it directly, so it
// must live longer than this object. The names are split here once, and the methods use the parts.
TPGScript::TPGScript(QString& AResult, const QString& AObjectID, const QString& AObjectType, const QString& AScriptName,
                     const QString& ACatalogName, const QString& ATerminator, TKMQuery* AQuery,
                     const TDDLOptions* AOptions, QStringList* AAttributes, bool AMaskPasswords)
    : Result(AResult), ObjectID(AObjectID), ObjectType(AObjectType), ScriptName(AScriptName),
      CatalogName(ACatalogName), Terminator(ATerminator), Query(AQuery), Options(AOptions), Attributes(AAttributes),
      MaskPasswords(AMaskPasswords)
{
    // Compares without regard to case. The flag tells a script for the object itself from one for
    // a copy, which decides about copying data and about how sequences owned by columns are
    // written.
    NamesEqual = ScriptName.toUpper() == CatalogName.toUpper();
    // These kinds live outside any schema. Their name is taken whole, since a dot in it is part of
    // the name and not a separator.
    if (ObjectType == u"USER" || ObjectType == u"ROLE" || ObjectType == u"PUBLICATION" ||
        ObjectType == u"SUBSCRIPTION") {
        ScrName = Unquoted(ScriptName);
        CatName = Unquoted(CatalogName);
    } else {
        QString Db;
        // Script name and catalog name are split separately: the first is written into statements,
        // the second is looked up in the catalog. The parts are kept without quotes, so that they
        // can serve as values in catalog conditions.
        PGSplitObjectName(ScriptName, Query, true, ScrName, ScrSchema, Db);
        PGSplitObjectName(CatalogName, Query, true, CatName, CatSchema, Db);
        ScrName = Unquoted(ScrName);
        CatName = Unquoted(CatName);
    }
}

// The name for statements that create or change the object. It is quoted each time from the bare
// parts, so it must not be used as a value in a catalog comparison.
QString TPGScript::ScriptQualified() const
{
    const QString N = PGQuoteName(ScrName, true);
    return ScrSchema.isEmpty() ? N : PGQuoteName(ScrSchema, true) + u'.' + N;
}

// The counterpart of ScriptQualified for the existing object, used as the source of copied data
// and for reading its columns.
QString TPGScript::CatalogQualified() const
{
    const QString N = PGQuoteName(CatName, true);
    return CatSchema.isEmpty() ? N : PGQuoteName(CatSchema, true) + u'.' + N;
}

void TPGScript::Heading(const QString& Text) { Result += QStringLiteral("-- ") + Text + CRLF; }

// Runs one section of the script so that its failure does not end the rest. On an error the shared
// query is closed, since the next section needs it, and a note takes the place of the missing
// text. What the step had appended before the error stays in the result.
void TPGScript::Protected(const std::function<void()>& Step)
{
    try {
        Step();
    } catch (const std::exception&) {
        Query->Close();
        Result += CannotExtract;
    }
}

void TPGScript::Attr(const QString& Line) { AddAttr(Attributes, Line); }

// Writes its own heading, unlike CommentStatement, whose callers write the heading first so that
// it appears even without a comment.
void TPGScript::OwnerStatement(const QString& Kind, const QString& Target, const QString& Owner)
{
    Heading(QStringLiteral("Set object owner"));
    Result += QStringLiteral("ALTER ") + Kind + u' ' + Target + QStringLiteral(" OWNER TO ") + PGQuoteUserName(Owner) +
              Terminator + CRLF;
}

// The comment goes into the script as a quoted literal and, unquoted, into the attributes.
void TPGScript::CommentStatement(const QString& Kind, const QString& Target, const QString& Comment)
{
    Result += QStringLiteral("COMMENT ON ") + Kind + u' ' + Target + QStringLiteral(" IS ") + Literal(Comment) +
              Terminator + CRLF;
    Attr(QStringLiteral("COMMENTS=") + Comment);
}

// Builds one GRANT from a row with the columns priv, grantee and is_grantable. The privilege
// queries for relations give the grant option as YES or NO, those for types and routines as a
// boolean, so both forms are tested.
QString TPGScript::GrantRow(const TCatRows& Rows, const QString& OnWhat)
{
    const QString Grantable = Rows.Str("is_grantable");
    return QStringLiteral("GRANT ") + Rows.Str("priv") + QStringLiteral(" ON ") + OnWhat + QStringLiteral(" TO ") +
           PGQuoteUserName(Rows.Str("grantee")) +
           (Grantable == u"YES" || Rows.Bool("is_grantable") ? QStringLiteral(" WITH GRANT OPTION") : QString()) +
           Terminator + CRLF;
}

// Expects the privilege query to be open already and turns each of its rows into a GRANT on the
// same target.
QString TPGScript::GrantRows(const QString& OnWhat)
{
    QString Text;
    for (TCatRows Rows = TCatRows::Read(Query); !Rows.Eof(); Rows.Next())
        Text += GrantRow(Rows, OnWhat);
    return Text;
}

// Returns the privilege section of a relation or sequence as text. Errors are handled here and not
// by Protected, because for a relation both headings have to appear, each with its own note, when
// the query fails.
QString TPGScript::ObjectGrants(bool ForSequence)
{
    QString Text = QStringLiteral("-- Grant object privileges") + CRLF;
    const QString ColumnHeading = QStringLiteral("-- Grant column privileges") + CRLF;
    const QString Target = (ForSequence ? QStringLiteral("SEQUENCE ") : QString()) + ScriptQualified();
    // The object's grants (first) and, but for a sequence, its columns' grants (second) in
    // one query.
    try {
        TCatRows Read;
        // Grants read ahead are keyed by the relation's oid, so RelationOid must be set before
        // this call. Sequences go to the catalog each time, as does a relation that is not found
        // in the rows read ahead.
        TCatRows* Rows = ReadAhead && !ForSequence ? TPGCatalog::Find(ReadAhead->Grants, QString::number(RelationOid)) : nullptr;
        if (Rows)
            Rows->First();
        else {
            OpenCatalog(Query, ObjectGrantsSQL(ForSequence, QStringLiteral("AND c.relname = :rel AND nc.nspname = :sch"), false),
                        {{"rel", CatName}, {"sch", CatSchema}});
            Read = TCatRows::Read(Query);
            Rows = &Read;
        }
        bool Columns = false;
        for (; !Rows->Eof(); Rows->Next()) {
            // The rows are sorted by level, so the first row of level 2 marks the change from
            // table to column grants, and the heading is written just once.
            if (!Columns && Rows->Str("grant_level") == u"2") {
                Text += ColumnHeading;
                Columns = true;
            }
            Text += GrantRow(*Rows, Target);
        }
        // Without any column grant the heading is still written, so that the section looks the
        // same for every relation.
        if (!ForSequence && !Columns)
            Text += ColumnHeading;
    } catch (const std::exception&) {
        Query->Close();
        Text += CannotExtract;
        if (!ForSequence)
            Text += ColumnHeading + CannotExtract;
    }
    return Text;
}

// Clears the result and builds the script into it. The server version has to be set before Build,
// because the script methods choose their catalog columns by it.
void PGBuildObjectDDL(QString& Result, const QString& ObjectID, const QString& ObjectType, const QString& ScriptName,
                      const QString& CatalogName, const QString& Terminator, TKMQuery* Query,
                      const TDDLOptions* Options, QStringList* Attributes, const QString& FieldDefs,
                      bool MaskPasswords)
{
    Result.clear();
    TPGScript S(Result, ObjectID, ObjectType, ScriptName, CatalogName, Terminator, Query, Options, Attributes,
                MaskPasswords);
    S.ServerVersion = PGGetServerMajorVersion(Query);
    S.Build(FieldDefs);
}

// Chooses the script method by the object type, which must be in upper case to match. A type that
// is not listed here leaves the result empty and raises no error. FieldDefs matters for tables
// alone.
void TPGScript::Build(const QString& FieldDefs)
{
    if (ObjectType == u"TABLE")
        TableScript(FieldDefs);
    else if (ObjectType == u"VIEW")
        ViewScript();
    else if (ObjectType == u"TRIGGER")
        TriggerScript();
    else if (ObjectType == u"SEQUENCE")
        SequenceScript();
    else if (ObjectType == u"TYPE" || ObjectType == u"DOMAIN")
        TypeScript();
    else if (ObjectType == u"PROCEDURE" || ObjectType == u"FUNCTION" || ObjectType == u"AGGREGATE")
        RoutineScript();
    else if (ObjectType == u"USER" || ObjectType == u"ROLE")
        RoleScript();
    else if (ObjectType == u"PUBLICATION")
        PublicationScript();
    else if (ObjectType == u"SUBSCRIPTION")
        SubscriptionScript();
    else if (ObjectType == u"DATABASE LINK")
        ServerScript();
    else if (ObjectType == u"EXTENSION")
        ExtensionScript();
    else if (ObjectType == u"JOB")
        JobScript();
}

// --- Tables and views ----------------------------------------------------------------------

void TPGScript::ObjectComment(const QString& Kind, const std::optional<QString>& Known)
{
    Heading(QStringLiteral("Add object comments"));
    // A value in Known means the question has been answered, and an empty string in it means there
    // is no comment. Without a value the catalog is asked.
    if (Known) {
        if (!Known->isEmpty())
            CommentStatement(Kind, ScriptQualified(), *Known);
        return;
    }
    Protected([&] {
        OpenCatalog(Query,
                    QStringLiteral("SELECT d.description as comments FROM pg_catalog.pg_description d "
                                   "WHERE d.classoid = 'pg_catalog.pg_class'::regclass AND d.objsubid = 0 "
                                   "AND d.objoid = ") + RelOidSQL,
                    {{"sch", CatSchema}, {"rel", CatName}});
        // No row means the object has no comment, and just the heading remains in the script.
        if (!Query->Eof()) {
            CommentStatement(Kind, ScriptQualified(), Query->FieldByName(QStringLiteral("comments")).AsString());
        }
        Query->Close();
    });
}

// Returns those lines of the column text that belong to columns the child table declares itself,
// meaning columns with an inheritance count of 0. The names come from Known or the catalog; the
// definitions are picked from FieldDefs by their beginning, so this relies on one column per line
// with two blanks before the name.
QString TPGScript::LocalColumns(const QString& FieldDefs, TCatRows* Known)
{
    QStringList Own;
    if (Known) {
        // The name is used as a prefix with two blanks before and one after. The blank after it
        // keeps column id from also matching the line of a column id2.
        for (Known->First(); !Known->Eof(); Known->Next())
            if (Known->Str("km_inh") == u"0")
                Own << QStringLiteral("  ") + PGQuoteName(Known->Text("field_name"), true) + u' ';
    } else {
        OpenCatalog(Query,
                    QStringLiteral("SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = ") + RelOidSQL +
                        QStringLiteral(" AND attnum > 0 AND NOT attisdropped AND attinhcount = 0 ORDER BY attnum"),
                    {{"sch", CatSchema}, {"rel", CatName}});
        for (; !Query->Eof(); Query->Next())
            Own << QStringLiteral("  ") + PGQuoteName(Query->Fields()[0].AsString(), true) + u' ';
        Query->Close();
    }
    QStringList Lines;
    for (QString Line : FieldDefs.split(CRLF, Qt::SkipEmptyParts)) {
        // Commas are taken off and put back when the lines are joined, as the line that ends up
        // last must not have one.
        if (Line.endsWith(u','))
            Line.chop(1);
        for (const QString& Prefix : Own)
            if (Line.startsWith(Prefix)) {
                Lines << Line;
                break;
            }
    }
    return Lines.isEmpty() ? QString() : Lines.join(u',' + CRLF) + CRLF;
}

// Returns ALTER TABLE statements that let the identity columns of the new table go on after the
// values given so far. A last value of 41 with increment 1 gives RESTART WITH 42.
QString TPGScript::IdentityRestarts(TCatRows* Known)
{
    QString Text;
    // The next value of each identity sequence that has given values, unless it is used up.
    TCatRows Read;
    if (Known)
        Known->First();
    else {
        OpenCatalog(Query, IdentitiesSQL(QStringLiteral("= ") + RelOidSQL, false), {{"sch", CatSchema}, {"rel", CatName}});
        Read = TCatRows::Read(Query);
    }
    TCatRows& Rows = Known ? *Known : Read;
    for (; !Rows.Eof(); Rows.Next()) {
        const QString Last = Rows.Str("last_value");
        // No last value means the sequence has not been used or may not be read. The column then
        // keeps the start that its definition gives.
        if (Last.isEmpty())
            continue;
        bool Ok = false;
        const qint64 Increment = Rows.Str("seqincrement").toLongLong();
        qint64 Next = 0;
        // Skips a sequence that has come to its end, because RESTART with a value outside the
        // limits is an error. For a smallint identity at 32767 the next value 32768 is above
        // seqmax. The addition itself is checked as well, since a bigint identity at its limit
        // would overflow 64 bits. The call also sets Ok, so it must stand before the test of Ok.
        if (__builtin_add_overflow(Last.toLongLong(&Ok), Increment, &Next) || !Ok ||
            Next < Rows.Str("seqmin").toLongLong() || Next > Rows.Str("seqmax").toLongLong())
            continue;
        Text += QStringLiteral("ALTER TABLE ") + ScriptQualified() + QStringLiteral(" ALTER COLUMN ") + Rows.Str("col") +
                QStringLiteral(" RESTART WITH ") + QString::number(Next) + Terminator + CRLF;
    }
    return Text;
}

// Deals with sequences that the table's columns own. It returns the statements to run before
// CREATE TABLE, adds those for afterwards to After, and may rewrite column types in FieldDefs.
// When the table is scripted under its own name, the sequences are recreated; for a copy the
// columns become serial columns.
QString TPGScript::OwnedSequences(QString& FieldDefs, QString& After, TCatRows* Known)
{
    struct TSeq {
        QString Name, Column, RawColumn;
    };
    QList<TSeq> Seqs;
    TCatRows Read;
    if (Known)
        Known->First();
    else {
        OpenCatalog(Query, OwnedSequencesSQL(QStringLiteral("= ") + RelOidSQL, false), {{"sch", CatSchema}, {"rel", CatName}});
        Read = TCatRows::Read(Query);
    }
    // All rows are collected before the loop below, because each sequence script in it runs
    // queries on the same Query object.
    for (TCatRows& Rows = Known ? *Known : Read; !Rows.Eof(); Rows.Next())
        Seqs.append({Rows.Str("seq"), Rows.Str("col"), Rows.Text("raw_col")});
    QString Before;
    for (const TSeq& Q : Seqs) {
        QString Seq;
        QStringList SeqAttrs;
        // Scripts the sequence with a second object on the same query. Null options leave out its
        // grants, and SeqAttrs collects its attributes, from which the next value is taken further
        // down.
        TPGScript Sub(Seq, QString(), QStringLiteral("SEQUENCE"), Q.Name, Q.Name, Terminator, Query, nullptr, &SeqAttrs,
                      MaskPasswords);
        Sub.ServerVersion = ServerVersion;
        Sub.ReadAhead = ReadAhead;
        Sub.SequenceScript();
        // A sequence that was not found gives an empty text, and a failed one gives a note.
        // Neither can be used here, so the column keeps its default as it was.
        if (!Seq.startsWith(QLatin1String("CREATE SEQUENCE ")))
            continue;
        // Seq.mid(16) cuts off "CREATE SEQUENCE ", which is 16 characters long, to put IF NOT
        // EXISTS in. OWNED BY names a column and must therefore wait until the table has been
        // created, while the sequence itself must exist before the column default that uses it.
        if (NamesEqual) {
            // The same table again: its column keeps the default on this sequence, which may
            // have been scripted on its own already.
            Before += QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + Seq.mid(16);
            After += QStringLiteral("ALTER SEQUENCE ") + Q.Name + QStringLiteral(" OWNED BY ") + ScriptQualified() +
                     u'.' + Q.Column + Terminator + CRLF;
            continue;
        }
        // A copy under another name gets a sequence of its own (a serial column) that goes on
        // from the source's next value; the source's sequence is left alone.
        QString Next;
        // Relies on SequenceScript reporting its next value under exactly this name; the prefix is
        // 11 characters long. If it is missing, Next stays empty and no setval is written.
        for (const QString& A : SeqAttrs)
            if (A.startsWith(QLatin1String("next_value=")))
                Next = A.mid(11);
        QStringList Lines = FieldDefs.split(CRLF);
        for (QString& Line : Lines) {
            if (!Line.startsWith(QStringLiteral("  ") + Q.Column + u' '))
                continue;
            static const QRegularExpression Default(
                QStringLiteral("^(  \\S.*?) (smallint|integer|bigint) default nextval\\((?:[^()']|'(?:[^']|'')*')*\\)"));
            // Matches the column line up to the end of its nextval call. The line "  id bigint
            // default nextval('s_id_seq'::regclass) not null," becomes "  id bigserial not null,":
            // the name before and the rest after the call are kept. A column of another type or
            // with another default does not match and stays as it is.
            const QRegularExpressionMatch M = Default.match(Line);
            if (!M.hasMatch())
                continue;
            const QString Serial = M.captured(2) == u"bigint"     ? QStringLiteral("bigserial")
                                   : M.captured(2) == u"smallint" ? QStringLiteral("smallserial")
                                                                  : QStringLiteral("serial");
            Line = M.captured(1) + u' ' + Serial + Line.mid(M.capturedEnd());
            // Runs after the table is created, when the server has made the new sequence. The
            // third argument false makes the next nextval return Next itself and not the value
            // after it.
            if (!Next.isEmpty())
                After += QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(") +
                         Literal(ScriptQualified()) + QStringLiteral(", ") + Literal(Q.RawColumn) +
                         QStringLiteral("), ") + Next + QStringLiteral(", false)") + Terminator + CRLF;
        }
        // Written back inside the loop, so that a further sequence works on the lines already
        // changed.
        FieldDefs = Lines.join(CRLF);
    }
    return Before;
}

QString TPGScript::CopyStatement()
{
    // Generated columns cannot be given values and are left to the server; an identity column
    // that is always generated takes the copied values only when told to.
    const bool Generated = ServerVersion == 0 || ServerVersion >= 12;
    const bool Identity = ServerVersion == 0 || ServerVersion >= 10;
    QStringList Columns;
    bool AnyGenerated = false, AnyAlways = false;
    if (Identity) {
        OpenCatalog(Query,
                    QStringLiteral("SELECT pg_catalog.quote_ident(attname) AS col, ") +
                        (Generated ? QStringLiteral("attgenerated") : QStringLiteral("''::\"char\"")) +
                        QStringLiteral(" AS gen, attidentity AS ident FROM pg_catalog.pg_attribute WHERE attrelid = ") +
                        RelOidSQL + QStringLiteral(" AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
                    {{"sch", CatSchema}, {"rel", CatName}});
        for (; !Query->Eof(); Query->Next()) {
            // The letter s marks a stored generated column. It is left out of the list but
            // switches the statement from SELECT * to explicit columns on both sides.
            if (Str(Query, "gen") == u"s") {
                AnyGenerated = true;
                continue;
            }
            AnyAlways = AnyAlways || Str(Query, "ident") == u"a";
            Columns << Str(Query, "col");
        }
        Query->Close();
    }
    // With columns id (identity, always), qty and a generated total, the statement is INSERT INTO
    // copy (id, qty) OVERRIDING SYSTEM VALUE, then SELECT id, qty. Without generated columns both
    // lists are left out and all columns are copied with *.
    const QString List = AnyGenerated ? Columns.join(QStringLiteral(", ")) : QString();
    return QStringLiteral("INSERT INTO ") + ScriptQualified() + (AnyGenerated ? QStringLiteral(" (") + List + u')' : QString()) +
           (AnyAlways ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString()) + CRLF + QStringLiteral("SELECT ") +
           (AnyGenerated ? List : QStringLiteral("*")) + QStringLiteral(" FROM ") + CatalogQualified() + Terminator + CRLF;
}

// Writes a table script in the order in which it must run: owned sequences, table, data, comments,
// checks, primary key, unique constraints, foreign keys, other indexes, grants and owner. Data
// goes in before keys and indexes exist. Rows in ReadAhead replace single queries wherever they
// are found. FieldDefs is a copy of its own because the serial rewrite changes it; when empty, the
// columns are read here.
void TPGScript::TableScript(QString FieldDefs)
{
    const TDDLOptions* O = Options;
    const bool Inline = O && O->InlineConstraints;
    bool HasParent = false, IsForeign = false, HasIndexes = false;
    qint64 TableOid = -1;
    QString Owner;
    const std::initializer_list<std::pair<const char*, QString>> Rel = {{"sch", CatSchema}, {"rel", CatName}};

    // Kind, indexes, oid and owner; from version 10 on also whether the table is a partition,
    // its bounds, and the partition key of a partitioned table.
    const bool Partitions = ServerVersion == 0 || ServerVersion >= 10;
    TCatRows Read;
    // Looks for the row read ahead first. From here on Row points either to that row or to Read,
    // and the code below need not know which.
    TCatRows* Row = ReadAhead ? TPGCatalog::Find(ReadAhead->Relations, TPGCatalog::Key(CatSchema, CatName)) : nullptr;
    if (Row)
        Row->First();
    else {
        OpenCatalog(Query, TableHeadSQL(Partitions, false) + QStringLiteral("\r\nand nsp.nspname = :sch\r\nand c.relname = :rel"),
                    Rel);
        Read = TCatRows::Read(Query);
        Row = &Read;
    }
    // A view or materialized view asked for as a table is handed to ViewScript. ObjectType is
    // changed along with it, so that the object is known by its real kind.
    if (!Row->Eof() && (Row->Str("table_type").toLower() == u"v" || Row->Str("table_type").toLower() == u"m")) {
        ObjectType = QStringLiteral("VIEW");
        // A view read ahead takes its oid, comment and owner from the row.
        if (ReadAhead && Row != &Read)
            ViewHead = Row;
        ViewScript();
        return;
    }
    bool IsPartition = false;
    QString PartitionKey, PartitionBound, Parent;
    std::optional<QString> TableComment;
    // If no row came back, the oid stays -1 and owner and parent stay empty. The sections further
    // down test these values.
    if (!Row->Eof()) {
        // Every parent of a table that inherits from several, in their order.
        Parent = Row->Str("parent_name");
        // An existing table gets a value in any case, an empty one for no comment, which saves
        // ObjectComment its query. Only a table that was not found leaves it unset.
        TableComment = Row->IsNull("comments") ? QString() : Row->Text("comments");
        IsForeign = Row->Str("table_type").toLower() == u"f";
        HasIndexes = Row->Bool("hasindexes");
        TableOid = Row->Str("oid").toLongLong();
        Owner = Row->Text("tableowner");
        if (Partitions) {
            IsPartition = Row->Bool("relispartition");
            PartitionKey = Row->Str("partkey");
            PartitionBound = Row->Str("partbound");
        }
    }
    // ObjectGrants looks up the grants read ahead by this oid, so it is set before the sections
    // that follow.
    RelationOid = TableOid;
    const QString OidText = QString::number(TableOid);
    // The table's own answers read ahead (null: asked for here).
    const auto Ahead = [&](QHash<QString, TCatRows> TPGCatalog::*Map) {
        return ReadAhead ? TPGCatalog::Find(ReadAhead->*Map, OidText) : nullptr;
    };
    const QString PartitionBy = PartitionKey.isEmpty() ? QString() : CRLF + QStringLiteral("PARTITION BY ") + PartitionKey;
    // The column text of the table (filling Columns when given), from the rows read ahead when
    // there are any.
    const auto ColumnText = [&](TkmColDefs* Columns) {
        TCatRows* Rows = Ahead(&TPGCatalog::Columns);
        if (!Rows)
            return PGGetFieldDefs(Query, CatalogQualified(), Columns);
        // Rows read ahead are used by several sections, each of which goes back to the first row
        // before reading.
        Rows->First();
        // A failure gives an empty column text, which the code below treats as no columns: the
        // CREATE TABLE statement is then left out and not written in part.
        try {
            return FieldDefsFrom(*Rows, true, Columns);
        } catch (const std::exception&) {
            return QString();
        }
    };

    // An inheriting table or a partition.
    if (!Parent.isEmpty()) {
        // Keeps the ordinary CREATE TABLE section below from writing the table a second time, and
        // later selects the index kind for child tables.
        HasParent = true;
        Attr(QStringLiteral("PARENT=") + Parent);
        Result = QStringLiteral("-- Create table") + CRLF + QStringLiteral("CREATE TABLE ") + ScriptQualified();
        // The constraint clauses for a child table. Unique, check and exclusion constraints all
        // follow the option CreateCheckConstraints here. Without inline constraints the text is
        // empty, and the later sections write them as separate statements.
        const auto InlineConstraints = [&] {
            return Inline ? ConstraintsDDL(Ahead(&TPGCatalog::Constraints), Query, CatalogName, ScriptName, QStringLiteral("  "), Terminator,
                                                O->CreatePrimaryKey, O->CreateForeignKeys, O->CreateCheckConstraints,
                                                O->CreateCheckConstraints, O->CreateCheckConstraints, true, false, nullptr)
                          : QString();
        };
        if (IsPartition) {
            // A partition takes every column from its parent; it is created as a partition of it
            // with its bounds (and its own key when it is partitioned further).
            const QString InlineText = InlineConstraints();
            Result += CRLF + QStringLiteral("PARTITION OF ") + Parent;
            // A partition has no column list, so the brackets are written only when there are
            // constraints to put in them; empty brackets would be a syntax error.
            if (!InlineText.isEmpty())
                Result += QStringLiteral(" (") + CRLF + InlineText + u')';
            // The bounds come from the server as finished text, such as FOR VALUES FROM (1) TO
            // (100). The partition key follows when this partition is divided further.
            Result += CRLF + PartitionBound + PartitionBy + Terminator + CRLF;
        } else {
            Result += QStringLiteral(" (") + CRLF;
            // The columns the parent gives are left out; the child's own columns are listed, or
            // they would be lost.
            const QString Local =
                LocalColumns(FieldDefs.isEmpty() ? ColumnText(nullptr) : FieldDefs, Ahead(&TPGCatalog::Columns));
            const QString InlineText = InlineConstraints();
            Result += Local;
            // Local ends with CRLF, which is two characters, so position size - 2 lies right
            // behind the last column. The comma goes there and separates the columns from the
            // constraints on the next line.
            if (!Local.isEmpty() && !InlineText.isEmpty())
                Result.insert(Result.size() - 2, u',');
            Result += InlineText;
            // The server writes the parent as it must stand in SQL (quoted where needed).
            Result += u')' + CRLF + QStringLiteral("INHERITS (") + Parent + u')' + PartitionBy + Terminator + CRLF;
        }
    }

    // The columns read here also give their comments, so that these need no query of their own.
    TkmColDefs Columns;
    // Set only when the columns were read here. A caller's own FieldDefs leaves Columns empty, and
    // the column comments then have to come from elsewhere.
    bool HaveColumns = false;
    // Without options the table is written, so a caller that passes none gets the plain CREATE
    // TABLE statement.
    if (!HasParent && (!O || O->CreateTable)) {
        if (FieldDefs.isEmpty()) {
            FieldDefs = ColumnText(&Columns);
            HaveColumns = !FieldDefs.isEmpty();
        }
        QString Owned;
        if (!FieldDefs.isEmpty() && FieldDefs.contains(QLatin1String(" default nextval(")))
            Protected([&] {
                // Must run before the column text is written, for two reasons: it may change
                // FieldDefs, and the sequences it returns have to exist before a default refers to
                // them. The test on the text above saves the query for tables without such a
                // default.
                const QString Seqs = OwnedSequences(FieldDefs, Owned, Ahead(&TPGCatalog::OwnedSequences));
                if (!Seqs.isEmpty())
                    Result += QStringLiteral("-- Create sequences the table's columns own") + CRLF + Seqs;
            });
        if (!FieldDefs.isEmpty()) {
            Result += QStringLiteral("-- Create table") + CRLF + QStringLiteral("CREATE ") +
                     (IsForeign ? QStringLiteral("FOREIGN ") : QString()) + QStringLiteral("TABLE ") +
                     ScriptQualified() + QStringLiteral(" (") + CRLF;
            QString InlineText;
            if (Inline && !IsForeign)
                InlineText = ConstraintsDDL(Ahead(&TPGCatalog::Constraints), Query, CatalogName, ScriptName, QStringLiteral("  "), Terminator,
                                                 O->CreatePrimaryKey, O->CreateForeignKeys, true, true, true, true,
                                                 false, nullptr);
            if (InlineText.isEmpty())
                Result += FieldDefs;
            else {
                // The column text may end with a line break. It is removed so that the comma
                // follows the last column directly and the constraints can start on the next line.
                QString Cols = FieldDefs;
                while (!Cols.isEmpty() && Cols.back().isSpace())
                    Cols.chop(1);
                Result += Cols + u',' + CRLF + InlineText;
            }
            Result += u')';
            if (IsForeign && TableOid >= 0) {
                OpenCatalog(Query, QStringLiteral("select s.srvname, t.ftoptions::text\r\nfrom pg_catalog.pg_foreign_table t, "
                                                  "pg_catalog.pg_foreign_server s\r\nwhere t.ftserver = s.oid\r\n"
                                                  "and t.ftrelid = ") + QString::number(TableOid));
                if (!Query->Eof()) {
                    const QString Server = Query->Fields()[0].AsString().trimmed();
                    // The options arrive as the text of an array, for example
                    // {schema_name=public,table_name=orders}. Without the braces it is a comma
                    // list that SplitCommaText can take apart, quoted items included.
                    QString Opts = StripEnclosingChars(Query->Fields()[1].AsString().trimmed(), u'{', u'}');
                    Attr(QStringLiteral("SERVER=") + Server);
                    Result += CRLF + QStringLiteral("SERVER ") + PGQuoteName(Server, true);
                    const QStringList Items = Opts.contains(u'=') ? SplitCommaText(Opts) : QStringList();
                    if (!Items.isEmpty()) {
                        Result += CRLF + QStringLiteral("OPTIONS (");
                        for (int I = 0; I < Items.size(); ++I) {
                            Attr(Items[I]);
                            // Splits at the first equals sign, so a value may contain further
                            // ones: "filter=a=b" gives the name filter and the value a=b. The name
                            // is written as an identifier and the value as a literal, as the
                            // OPTIONS syntax wants it.
                            const qsizetype Eq = Items[I].indexOf(u'=');
                            Result += CRLF + QStringLiteral("  ") + PGQuoteName(Items[I].left(Eq), true) + u' ' +
                                      Literal(Items[I].mid(Eq + 1)) + (I + 1 < Items.size() ? QStringLiteral(",") : QString());
                        }
                        Result += CRLF + u')';
                    }
                }
                Query->Close();
            }
            // Owned holds the OWNED BY or setval statements of the sequences. They name the new
            // table or its columns and so have to come after the statement that creates it.
            Result += PartitionBy + Terminator + CRLF + Owned;
            // An identity column goes on from where the existing one stands.
            if (FieldDefs.contains(QLatin1String(" as identity")))
                Protected([&] { Result += IdentityRestarts(Ahead(&TPGCatalog::Identities)); });
        }
    }

    // With equal names source and target are the same table, and the INSERT would double its rows,
    // so the section is left out.
    if (O && O->CopyData && !NamesEqual) {
        Heading(QStringLiteral("Copy table data"));
        if (IsForeign)
            Result += QStringLiteral("-- Cannot copy data into foreign table!") + CRLF;
        else
            Result += CopyStatement();
    }
    if (O && O->AddObjectComments)
        ObjectComment(QStringLiteral("TABLE"), TableComment);
    if (O && O->AddColumnComments) {
        Heading(QStringLiteral("Add column comments"));
        // Expects the column name quoted already, because it is written straight into the
        // statement.
        const auto Comment = [&](const QString& Column, const QString& Text) {
            Result += QStringLiteral("COMMENT ON COLUMN ") + ScriptQualified() + u'.' + Column + QStringLiteral(" IS ") +
                      Literal(Text) + Terminator + CRLF;
        };
        // The comments come from the first source available: the columns read for CREATE TABLE,
        // the column rows read ahead, or a query. The first two save a trip to the server; the
        // last serves callers that passed FieldDefs and inheriting tables without rows read ahead.
        if (HaveColumns) {
            for (int I = 0; I < Columns.Count(); ++I)
                if (!Columns.Items(I)->Comment().isEmpty())
                    Comment(Columns.Items(I)->Name(), Columns.Items(I)->Comment());
        } else if (TCatRows* Rows = Ahead(&TPGCatalog::Columns)) {
            // The comments of an inheriting table's columns, from its column rows.
            for (Rows->First(); !Rows->Eof(); Rows->Next())
                if (!Rows->IsNull("comment"))
                    Comment(PGQuoteName(Rows->Text("field_name"), true), Rows->Text("comment"));
        } else {
            Protected([&] {
                OpenCatalog(Query,
                            QStringLiteral("SELECT a.attname, d.description FROM pg_catalog.pg_description d "
                                           "JOIN pg_catalog.pg_attribute a ON (a.attrelid = d.objoid AND a.attnum = d.objsubid) "
                                           "WHERE d.classoid = 'pg_catalog.pg_class'::regclass AND d.objsubid > 0 "
                                           "AND d.objoid = ") + RelOidSQL + QStringLiteral(" ORDER BY a.attnum"),
                            Rel);
                for (; !Query->Eof(); Query->Next())
                    Comment(PGQuoteName(Query->Fields()[0].AsString(), true), Query->Fields()[1].AsString());
                Query->Close();
            });
        }
    }
    // Covers check and exclusion constraints together. With inline constraints they are part of
    // CREATE TABLE already, and adding them again would fail on the existing name.
    if (O && O->CreateCheckConstraints && !Inline) {
        Heading(QStringLiteral("Create check constraints"));
        Protected([&] {
            Result += ConstraintsDDL(Ahead(&TPGCatalog::Constraints), Query, CatalogName, ScriptName, {}, Terminator, false, false, false, true,
                                          true, false, false, nullptr);
        });
    }
    // The primary key is written from its index (kind 1). A table without any index cannot have
    // one, so HasIndexes saves the query in that case.
    if (O && O->CreatePrimaryKey && HasIndexes && !Inline) {
        Heading(QStringLiteral("Create primary key"));
        Protected([&] {
            Result += IndexesDDL(Ahead(&TPGCatalog::Indexes), Query, CatalogName, ScriptName, {}, QStringLiteral(", "), Terminator, 1, false,
                                      nullptr);
        });
    }
    if (O && O->CreateIndexes && !IsForeign && !Inline) {
        // Before the foreign keys, which may refer to them.
        Protected([&] {
            // Unique constraints come under the option for indexes, because IndexesFilter leaves
            // their indexes out and they would be missing from the script otherwise. Their heading
            // appears only when there is one.
            const QString Unique = ConstraintsDDL(Ahead(&TPGCatalog::Constraints), Query, CatalogName, ScriptName, {},
                                                  Terminator, false, false, true, false, false, false, false, nullptr);
            if (!Unique.isEmpty()) {
                Heading(QStringLiteral("Create unique constraints"));
                Result += Unique;
            }
        });
    }
    if (O && O->CreateForeignKeys && !IsForeign && !Inline) {
        Heading(QStringLiteral("Create foreign keys"));
        Protected([&] {
            Result += ConstraintsDDL(Ahead(&TPGCatalog::Constraints), Query, CatalogName, ScriptName, {}, Terminator, false, true, false, false,
                                          false, false, false, nullptr);
        });
    }
    // This section also runs with inline constraints, since CREATE TABLE has no place for plain
    // indexes. A table with a parent gets kind 3, the indexes that are not unique; other tables
    // get kind 2, everything but the primary key.
    if (O && O->CreateIndexes && !IsForeign) {
        Heading(QStringLiteral("Create indices"));
        Protected([&] {
            Result += IndexesDDL(Ahead(&TPGCatalog::Indexes), Query, CatalogName, ScriptName, {}, QStringLiteral(", "), Terminator,
                                      HasParent ? 3 : 2, false, nullptr);
        });
    }
    RelationGrantsAndOwner(QStringLiteral("TABLE"), Owner);
}

// The closing part shared by tables and views. The ALTER OWNER statement depends on the privilege
// option, while the owner attribute is reported whenever the owner is known. Grants stand before
// the change of owner in the script.
void TPGScript::RelationGrantsAndOwner(const QString& Kind, const QString& Owner)
{
    if (Options && Options->GrantPrivileges) {
        Result += ObjectGrants(false);
        if (!Owner.isEmpty())
            OwnerStatement(Kind, ScriptQualified(), Owner);
    }
    if (!Owner.isEmpty())
        Attr(QStringLiteral("OWNER=") + Owner);
}

// Writes a view or materialized view, reached from Build or from TableScript when a table turns
// out to be a view. ViewHead is set only in the second case and only for a row read ahead; without
// it each part asks the catalog by schema and name.
void TPGScript::ViewScript()
{
    const std::initializer_list<std::pair<const char*, QString>> Rel = {{"sch", CatSchema}, {"rel", CatName}};
    bool Materialized = false;
    // The view's own answers read ahead, when its first row was (null: asked for here).
    QString HeadOid;
    if (ViewHead) {
        HeadOid = ViewHead->Str("oid");
        // The grants read ahead are found by this oid. TableScript returns before it sets the oid
        // for a view, so it is done here.
        RelationOid = HeadOid.toLongLong();
    }
    const auto Ahead = [&](QHash<QString, TCatRows> TPGCatalog::*Map) {
        return ViewHead ? TPGCatalog::Find(ReadAhead->*Map, HeadOid) : nullptr;
    };
    try {
        TCatRows Read;
        TCatRows* Rows = Ahead(&TPGCatalog::Views);
        if (Rows)
            Rows->First();
        else {
            OpenCatalog(Query, ViewSQL(QStringLiteral("c.relname = :rel AND n.nspname = :sch"), false), Rel);
            Read = TCatRows::Read(Query);
            Rows = &Read;
        }
        if (!Rows->Eof()) {
            Materialized = Rows->Str("kind") == u"m";
            QString Body = Rows->At(0).trimmed();
            // The two kinds need different handling of the semicolon that the server puts at the
            // end of the definition: for a materialized view WITH NO DATA must still follow, so it
            // is cut off, while for a plain view WithTerminator sees it and adds none.
            if (Materialized) {
                // Created empty, as the server's own dump does; its rows come with a refresh.
                if (Body.endsWith(u';'))
                    Body.chop(1);
                Result = WithTerminator(QStringLiteral("CREATE MATERIALIZED VIEW ") + ScriptQualified() +
                                            QStringLiteral(" AS ") + CRLF + Body + CRLF + QStringLiteral("WITH NO DATA"),
                                        Terminator) +
                         CRLF;
            } else {
                Result = WithTerminator(QStringLiteral("CREATE OR REPLACE VIEW ") + ScriptQualified() +
                                            QStringLiteral(" AS ") + CRLF + Body,
                                        Terminator) +
                         CRLF;
            }
        }
    } catch (const std::exception&) {
        // Here a failure clears the result, so that no half statement remains and, for a
        // materialized view, the sections for indexes and refresh are skipped.
        Query->Close();
        Result.clear();
    }
    const QString Kind = Materialized ? QStringLiteral("MATERIALIZED VIEW") : QStringLiteral("VIEW");
    const TDDLOptions* O = Options;
    if (Materialized && !Result.isEmpty()) {
        // Without options the indexes are written too, as a materialized view is otherwise
        // incomplete. Kind 2 is everything but the primary key, which such a view cannot have.
        if (!O || O->CreateIndexes) {
            Heading(QStringLiteral("Create indices"));
            Protected([&] {
                Result += IndexesDDL(Ahead(&TPGCatalog::Indexes), Query, CatalogName, ScriptName, {},
                                     QStringLiteral(", "), Terminator, 2, false, nullptr);
            });
        }
        // Comes after the indexes, so a failing unique index shows during the refresh. The option
        // for copying table data decides whether the script fills the view.
        if (O && O->CopyData) {
            Heading(QStringLiteral("Fill the materialized view"));
            Result += QStringLiteral("REFRESH MATERIALIZED VIEW ") + ScriptQualified() + Terminator + CRLF;
        }
    }
    if (O && O->AddObjectComments) {
        if (ViewHead)
            ObjectComment(Kind, ViewHead->IsNull("comments") ? QString() : ViewHead->Text("comments"));
        else
            ObjectComment(Kind);
    }
    QString Owner;
    // The owner is needed for the ALTER statement or for the attribute list. If neither is wanted,
    // the query is saved.
    if (ViewHead && ((O && O->GrantPrivileges) || Attributes))
        Owner = ViewHead->Str("tableowner");
    else if ((O && O->GrantPrivileges) || Attributes) {
        Protected([&] {
            OpenCatalog(Query,
                        QStringLiteral("SELECT pg_catalog.pg_get_userbyid(c.relowner) FROM pg_catalog.pg_class c "
                                       "JOIN pg_catalog.pg_namespace n ON (n.oid = c.relnamespace) "
                                       "WHERE c.relkind IN ('v', 'm') AND c.relname = :rel AND n.nspname = :sch"),
                        Rel);
            if (!Query->Eof())
                Owner = Query->Fields()[0].AsString().trimmed();
            Query->Close();
        });
    }
    RelationGrantsAndOwner(Kind, Owner);
}

// --- Types and domains ---------------------------------------------------------------------

void TPGScript::TypeScript()
{
    // These values are declared outside the protected step because the sections after it use them.
    // An empty Kind afterwards means that the type was not found or could not be read.
    QString Kind, Owner, Comment, Acl;
    Protected([&] {
        // Labels, attributes and domain constraints come as finished SQL texts from the server
        // (quote_literal, quote_ident, format_type, pg_get_constraintdef), joined by \x01.
        OpenCatalog(
            Query,
            QStringLiteral(
                "SELECT t.typtype, pg_catalog.pg_get_userbyid(t.typowner) AS owner, d.description, "
                "t.typacl IS NOT NULL AS has_acl, "
                "(SELECT string_agg(pg_catalog.quote_literal(e.enumlabel), ', ' ORDER BY e.enumsortorder) "
                " FROM pg_catalog.pg_enum e WHERE e.enumtypid = t.oid) AS labels, "
                "(SELECT string_agg(pg_catalog.quote_ident(a.attname) || ' ' || pg_catalog.format_type(a.atttypid, a.atttypmod) "
                "  || CASE WHEN a.attcollation <> 0 AND a.attcollation <> at.typcollation THEN ' COLLATE ' || "
                "  pg_catalog.quote_ident(acn.nspname) || '.' || pg_catalog.quote_ident(aco.collname) ELSE '' END, "
                "  E'\\x01' ORDER BY a.attnum) "
                " FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type at ON at.oid = a.atttypid "
                " LEFT JOIN pg_catalog.pg_collation aco ON aco.oid = a.attcollation "
                " LEFT JOIN pg_catalog.pg_namespace acn ON acn.oid = aco.collnamespace "
                " WHERE a.attrelid = t.typrelid AND a.attnum > 0 AND NOT a.attisdropped) AS attrs, "
                "pg_catalog.format_type(t.typbasetype, t.typtypmod) AS basetype, t.typnotnull, t.typdefault, "
                "CASE WHEN t.typcollation <> 0 AND t.typcollation <> bt.typcollation THEN "
                "pg_catalog.quote_ident(cn.nspname) || '.' || pg_catalog.quote_ident(co.collname) END AS collation_name, "
                "(SELECT string_agg('CONSTRAINT ' || pg_catalog.quote_ident(k.conname) || ' ' || "
                "  pg_catalog.pg_get_constraintdef(k.oid), E'\\x01' ORDER BY k.conname) "
                " FROM pg_catalog.pg_constraint k WHERE k.contypid = t.oid AND k.contype = 'c') AS checks "
                "FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace "
                "LEFT JOIN pg_catalog.pg_type bt ON bt.oid = t.typbasetype "
                "LEFT JOIN pg_catalog.pg_collation co ON co.oid = t.typcollation "
                "LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace "
                "LEFT JOIN pg_catalog.pg_description d ON (d.objoid = t.oid AND "
                "d.classoid = 'pg_catalog.pg_type'::regclass AND d.objsubid = 0) "
                "WHERE n.nspname = :sch AND t.typname = :rel AND t.typtype IN ('e', 'c', 'd') "
                "AND (t.typtype <> 'c' OR (SELECT relkind FROM pg_catalog.pg_class WHERE oid = t.typrelid) = 'c')"),
            {{"sch", CatSchema}, {"rel", CatName}});
        // Also the way out for a name that belongs to another kind of type: the query admits
        // enums, domains and stand-alone composite types, but not the row type that every table
        // has.
        if (Query->Eof()) {
            Query->Close();
            return;
        }
        const QString T = Str(Query, "typtype");
        Owner = Str(Query, "owner");
        // Read without trimming, since blanks at the ends belong to the comment.
        Comment = Query->FieldByName(QStringLiteral("description")).AsString();
        const bool HasAcl = Bool(Query, "has_acl");
        const QString Name = ScriptQualified();
        // The labels are one finished list of quoted literals in sort order, which matters because
        // the order of the labels is the order in which enum values compare.
        if (T == u"e") {
            Kind = QStringLiteral("TYPE");
            Result += QStringLiteral("-- Create type") + CRLF + QStringLiteral("CREATE TYPE ") + Name +
                      QStringLiteral(" AS ENUM (") + Query->FieldByName(QStringLiteral("labels")).AsString() + u')' +
                      Terminator + CRLF;
            Attr(QStringLiteral("TYPE_KIND=ENUM"));
        } else if (T == u"c") {
            Kind = QStringLiteral("TYPE");
            // Splits at \x01 and not at commas, because a type such as numeric(10,2) contains a
            // comma of its own.
            const QStringList Attrs = Query->FieldByName(QStringLiteral("attrs")).AsString().split(QChar(1), Qt::SkipEmptyParts);
            Result += QStringLiteral("-- Create type") + CRLF + QStringLiteral("CREATE TYPE ") + Name + QStringLiteral(" AS (");
            // A composite type without attributes is legal and is written as AS (), without line
            // breaks inside the brackets.
            if (!Attrs.isEmpty())
                Result += CRLF + QStringLiteral("  ") + Attrs.join(u',' + CRLF + QStringLiteral("  ")) + CRLF;
            Result += u')' + Terminator + CRLF;
            Attr(QStringLiteral("TYPE_KIND=COMPOSITE"));
        } else {
            Kind = QStringLiteral("DOMAIN");
            Result += QStringLiteral("-- Create domain") + CRLF + QStringLiteral("CREATE DOMAIN ") + Name +
                      QStringLiteral(" AS ") + Str(Query, "basetype");
            const QString Collation = Str(Query, "collation_name");
            if (!Collation.isEmpty())
                Result += CRLF + QStringLiteral("  COLLATE ") + Collation;
            // The test for null tells no default from a default. The text is an expression made by
            // the server and goes in without quoting.
            if (!Query->FieldByName(QStringLiteral("typdefault")).IsNull())
                Result += CRLF + QStringLiteral("  DEFAULT ") + Query->FieldByName(QStringLiteral("typdefault")).AsString();
            if (Bool(Query, "typnotnull"))
                Result += CRLF + QStringLiteral("  NOT NULL");
            for (const QString& Check : Query->FieldByName(QStringLiteral("checks")).AsString().split(QChar(1), Qt::SkipEmptyParts))
                Result += CRLF + QStringLiteral("  ") + Check;
            Result += Terminator + CRLF;
            Attr(QStringLiteral("TYPE_KIND=DOMAIN"));
        }
        Query->Close();
        // Acl carries no privileges, just the mark that the type has a list of its own. It is set
        // last, so that it stays empty when an earlier step fails.
        if (HasAcl)
            Acl = Kind;
    });
    // Nothing was found or the note about the failure is in the result already, so comments,
    // grants and owner would have no target.
    if (Kind.isEmpty())
        return;
    const QString Name = ScriptQualified();
    if (Options && Options->AddObjectComments) {
        Heading(QStringLiteral("Add object comments"));
        if (!Comment.isEmpty())
            CommentStatement(Kind, Name, Comment);
    }
    if (Options && Options->GrantPrivileges) {
        Heading(QStringLiteral("Grant object privileges"));
        // Only a type whose privileges were changed has a list of its own; the default (usage
        // for everyone) needs no statement.
        if (!Acl.isEmpty())
            Protected([&] {
                OpenCatalog(Query,
                            QStringLiteral("SELECT lower(x.privilege_type) AS priv, CASE WHEN x.grantee = 0 THEN 'PUBLIC' "
                                           "ELSE r.rolname END AS grantee, x.is_grantable FROM pg_catalog.pg_type t "
                                           "JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace "
                                           "CROSS JOIN LATERAL pg_catalog.aclexplode(t.typacl) x "
                                           "LEFT JOIN pg_catalog.pg_roles r ON r.oid = x.grantee "
                                           "WHERE x.grantee <> x.grantor AND n.nspname = :sch AND t.typname = :rel "
                                           "ORDER BY 2, 1"),
                            {{"sch", CatSchema}, {"rel", CatName}});
                // Kind is TYPE or DOMAIN, so the target reads for example "TYPE public.mood". The
                // query leaves out grants that a role made to itself, as these come with
                // ownership.
                Result += GrantRows(Kind + u' ' + Name);
            });
        if (!Owner.isEmpty())
            OwnerStatement(Kind, Name, Owner);
    }
    if (!Owner.isEmpty())
        Attr(QStringLiteral("OWNER=") + Owner);
}

// --- Triggers and sequences ----------------------------------------------------------------

void TPGScript::TriggerScript()
{
    // Rebuilds the server's one-line trigger text with line breaks. The texts are read completely
    // and the query is closed before any of them is split into tokens.
    try {
        // One trigger when its oid is known (a name qualified by its table gives it); else
        // every trigger of the name in the schema, table by table, since the name is unique
        // only per table.
        bool ByOid = false;
        // ByOid is false for an empty or non-numeric id, and the search then goes by name and
        // schema. The id "0", which PGGetObjectDDL passes for a trigger that was not found, counts
        // as a number and matches no row, so the result stays empty.
        const qint64 TriggerOid = ObjectID.toLongLong(&ByOid);
        OpenCatalog(Query,
                    QStringLiteral("SELECT pg_catalog.pg_get_triggerdef(t.oid) as trigger_text "
                                   "FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid "
                                   "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE NOT t.tgisinternal AND ") +
                        (ByOid ? QStringLiteral("t.oid = ") + QString::number(TriggerOid)
                               : QStringLiteral("t.tgname = :rel AND n.nspname = :sch")) +
                        QStringLiteral(" ORDER BY c.relname, t.oid"),
                    {{"sch", CatSchema}, {"rel", CatName}});
        QStringList Texts;
        for (; !Query->Eof(); Query->Next())
            Texts << Str(Query, "trigger_text");
        Query->Close();
        // Each of these words starts a new line, by replacing the blanks before its token with a
        // line break. The rest of the text is put together as the server wrote it.
        static const QStringList Breaks = {QStringLiteral("AFTER"), QStringLiteral("BEFORE"), QStringLiteral("INSTEAD"),
                                           QStringLiteral("ON"),    QStringLiteral("FOR"),    QStringLiteral("WHEN"),
                                           QStringLiteral("EXECUTE")};
        QString All;
        for (const QString& Text : Texts) {
            if (Text.isEmpty())
                continue;
            TSQLTokens Tokens = TokenizeSQL(Text, ddPGSQL, 0, false, true, true);
            for (TSQLToken& T : Tokens)
                if (Breaks.contains(T.TokenString.toUpper()))
                    T.BlanksBeforeToken = CRLF;
            // Puts in the script's name as the third token of CREATE TRIGGER name. In the text of
            // a constraint trigger the second word is CONSTRAINT, so the test fails and the
            // server's name remains.
            if (Tokens.size() > 2 && Tokens[0].TokenString.toUpper() == u"CREATE" &&
                Tokens[1].TokenString.toUpper() == u"TRIGGER")
                Tokens[2].TokenString = PGQuoteName(ScrName, true);
            QString Rebuilt;
            for (const TSQLToken& T : Tokens)
                Rebuilt += T.BlanksBeforeToken + T.TokenString;
            // The text before ends with a line break already, so one more gives an empty line
            // between two triggers of the same name.
            if (!All.isEmpty())
                All += CRLF;
            All += WithTerminator(Rebuilt, Terminator) + CRLF;
        }
        Result = All;
    } catch (const std::exception&) {
        // No note is written on failure: the result is empty, the same as for a trigger that does
        // not exist.
        Query->Close();
        Result.clear();
    }
}

void TPGScript::SequenceScript()
{
    // The same key of schema and name finds both the definition and the current value among the
    // rows read ahead.
    const QString Key = TPGCatalog::Key(CatSchema, CatName);
    Protected([&] {
        TCatRows Read;
        TCatRows* Rows = ReadAhead ? TPGCatalog::Find(ReadAhead->Sequences, Key) : nullptr;
        if (Rows)
            Rows->First();
        else {
            OpenCatalog(Query, SequenceSQL(QStringLiteral("n.nspname = :sch AND c.relname = :rel"), false),
                        {{"sch", CatSchema}, {"rel", CatName}});
            Read = TCatRows::Read(Query);
            Rows = &Read;
        }
        // Leaves the result as it was, which OwnedSequences recognizes by the missing CREATE
        // SEQUENCE at its start.
        if (Rows->Eof())
            return;
        // All fields of the definition are copied into local values first. Read is used again for
        // the current value below, and Rows may point to it, so reading a field through Rows after
        // that would give the wrong row.
        const QString Start = IfEmptyStr(Rows->Str("start_val"), QStringLiteral("1"));
        const QString Min = Rows->Str("min_val");
        const QString Max = Rows->Str("max_val");
        const QString Increment = Rows->Str("increment");
        const QString Cache = Rows->Str("cache_size");
        const bool Cycle = Rows->Bool("cycle_option");
        const QString DataType = Rows->Str("data_type");
        // The next value the sequence gives: its last value plus its own increment once it has
        // been used, its start value before.
        TCatRows* Value = ReadAhead ? TPGCatalog::Find(ReadAhead->SequenceValues, Key) : nullptr;
        if (Value)
            Value->First();
        else {
            // The current value is read from the sequence itself, as from a table with one row,
            // and needs the privilege for that. An error here ends the step before anything is
            // written, so the script holds the note alone.
            OpenCatalog(Query, QStringLiteral("select last_value, is_called from ") +
                                   QuoteIdentifier(CatSchema, qsDoubleQuotes) + u'.' +
                                   QuoteIdentifier(CatName, qsDoubleQuotes));
            Read = TCatRows::Read(Query);
            Value = &Read;
        }
        // is_called tells whether last_value has been given out. A last value of 41 with increment
        // 5 gives 46 when it has, and 41 itself when it has not. Without a row the start value is
        // used.
        QString Next = Start;
        if (!Value->Eof() && Value->Bool("is_called"))
            Next = QString::number(Value->Str("last_value").toLongLong() + Increment.toLongLong());
        else if (!Value->Eof())
            Next = Value->Str("last_value");
        const QString Name = ScriptQualified();
        // OwnedSequences depends on this exact beginning: it tests for it and cuts it off to
        // insert IF NOT EXISTS.
        Result = QStringLiteral("CREATE SEQUENCE ") + Name + CRLF;
        // bigint is the server's default type for a sequence, so the AS clause is written for
        // smaller types only.
        if (!DataType.isEmpty() && DataType != u"bigint")
            Result += QStringLiteral("  AS ") + DataType + CRLF;
        Result += QStringLiteral("  INCREMENT ") + Increment + CRLF +
                  (Min.isEmpty() ? QStringLiteral("  NO MINVALUE") : QStringLiteral("  MINVALUE ") + Min) + CRLF +
                  (Max.isEmpty() ? QStringLiteral("  NO MAXVALUE") : QStringLiteral("  MAXVALUE ") + Max) + CRLF +
                  QStringLiteral("  START WITH ") + Start + CRLF + QStringLiteral("  ") +
                  (Cache.isEmpty() ? QString() : QStringLiteral("CACHE ") + Cache + u' ') +
                  (Cycle ? QString() : QStringLiteral("NO ")) + QStringLiteral("CYCLE") + Terminator + CRLF + CRLF +
                  QStringLiteral("ALTER SEQUENCE ") + Name + CRLF + QStringLiteral("  RESTART WITH ") + Next +
                  Terminator + CRLF;
        // Reported without quoting or units, as OwnedSequences takes this text over into its
        // setval statement.
        Attr(QStringLiteral("next_value=") + Next);
        Attr(QStringLiteral("start_value=") + Start);
        Attr(QStringLiteral("minimum_value=") + Min);
        Attr(QStringLiteral("maximum_value=") + Max);
        Attr(QStringLiteral("increment=") + Increment);
        Attr(QStringLiteral("cache_size=") + Cache);
        Attr(QStringLiteral("cycle=") + BoolText(Cycle));
    });
    // Stands outside the protected step and therefore runs for a failed sequence too; ObjectGrants
    // handles its own errors.
    if (Options && Options->GrantPrivileges)
        Result += ObjectGrants(true);
}

// --- Functions, procedures and aggregates --------------------------------------------------

void TPGScript::RoutineScript()
{
    // Writes functions, procedures and aggregates. The server has a function that returns the full
    // text of a routine, but none for aggregates, so these are put together from pg_aggregate.
    // Comments, grants and owner follow outside the protected step, with the argument list that
    // tells overloads apart.
    const bool Aggregate = ObjectType == u"AGGREGATE";
    QString Owner, Description, IdentityArgs, Kind;
    const QString SchemaPrefix = CatSchema.isEmpty() ? QString() : PGQuoteName(ScrSchema, true) + u'.';
    bool HaveID = false;
    // With a numeric id the query is narrowed to one overload. Without it the rows of all
    // overloads of that name are ordered by oid, and the first one is scripted.
    const qint64 ID = ObjectID.toLongLong(&HaveID);
    const QString IdFilter = HaveID ? QStringLiteral(" AND pr.oid = ") + QString::number(ID) : QString();
    Protected([&] {
        if (Aggregate) {
            OpenCatalog(Query,
                        QStringLiteral(
                            "SELECT pg_catalog.pg_get_userbyid(pr.proowner) AS owner_name, "
                            "a.aggtransfn::regproc::text AS sfunc, pg_catalog.format_type(a.aggtranstype, null) AS stype, "
                            "a.aggtransspace, a.agginitval, a.aggfinalfn::regproc::text AS finalfunc, a.aggfinalextra, "
                            "a.aggmtransfn::regproc::text AS msfunc, a.aggminvtransfn::regproc::text AS minvfunc, "
                            "pg_catalog.format_type(a.aggmtranstype, null) AS mstype, a.aggmtransspace, "
                            "a.aggmfinalfn::regproc::text AS mfinalfunc, a.aggmfinalextra, a.aggminitval, "
                            "a.aggcombinefn::regproc::text AS combinefunc, "
                            "CASE WHEN op.oid IS NULL THEN '' ELSE 'OPERATOR(' || pg_catalog.quote_ident(opnp.nspname) "
                            "|| '.' || op.oprname || ')' END AS sortop, d.description, "
                            "pg_catalog.pg_get_function_identity_arguments(a.aggfnoid) as identity_args "
                            "FROM pg_catalog.pg_aggregate a JOIN pg_catalog.pg_proc pr on pr.oid = a.aggfnoid "
                            "LEFT JOIN pg_catalog.pg_operator op ON op.oid = a.aggsortop "
                            "LEFT JOIN pg_catalog.pg_namespace opnp on opnp.oid = op.oprnamespace "
                            "LEFT JOIN pg_catalog.pg_description d ON (d.objoid = a.aggfnoid AND "
                            "d.classoid = 'pg_catalog.pg_proc'::pg_catalog.regclass) "
                            "LEFT JOIN pg_catalog.pg_namespace n ON n.oid = pr.pronamespace "
                            "WHERE n.nspname = :sch AND pr.proname = :rel") + IdFilter + QStringLiteral(" ORDER BY pr.oid"),
                        {{"sch", CatSchema}, {"rel", CatName}});
        } else {
            // Picks the columns that the server's version has. Version 11 replaced proisagg and
            // proiswindow by prokind, so 15 or an unknown version uses the first list, 10 the
            // second and 9 the third. The tests run from newer to older, and the last one that
            // applies wins.
            QString Cols = QStringLiteral("p.prokind, p.proparallel, ");
            if (ServerVersion > 0 && ServerVersion < 11)
                Cols = QStringLiteral("p.proiswindow, p.proisagg, p.proparallel, ");
            if (ServerVersion > 0 && ServerVersion < 10)
                Cols = QStringLiteral("p.proiswindow, p.proisagg, ");
            OpenCatalog(Query,
                        QStringLiteral("SELECT pg_catalog.pg_get_userbyid(p.proowner) AS owner_name, "
                                       "case when l.lanname = 'internal' then p.prosrc else "
                                       "pg_catalog.pg_get_functiondef(p.oid) end as prosrc_alt, "
                                       "pg_catalog.pg_get_function_result(p.oid) as proc_returns, "
                                       "pg_catalog.pg_get_function_arguments(p.oid) as proc_arguments, "
                                       "pg_catalog.pg_get_function_identity_arguments(p.oid) as identity_args, "
                                       "p.prosrc, p.procost, p.prorows, p.provolatile, ") +
                            Cols +
                            QStringLiteral("p.prosecdef, p.proisstrict, d.description, l.lanname "
                                           "FROM pg_catalog.pg_proc p LEFT JOIN pg_catalog.pg_description d ON "
                                           "(d.objoid = p.oid AND d.classoid = 'pg_catalog.pg_proc'::pg_catalog.regclass) "
                                           "LEFT JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                                           "LEFT JOIN pg_catalog.pg_language l on l.oid = p.prolang "
                                           "WHERE n.nspname = :sch AND p.proname = :rel") +
                            (HaveID ? QStringLiteral(" AND p.oid = ") + QString::number(ID) : QString()) +
                            QStringLiteral(" ORDER BY p.oid"),
                        {{"sch", CatSchema}, {"rel", CatName}});
        }
        if (Query->Eof()) {
            Query->Close();
            return;
        }
        Owner = Str(Query, "owner_name");
        QString Language;
        if (!Aggregate) {
            // Brings both versions to the same letters: a for an aggregate, w for a window
            // function. Before version 11 an ordinary function gets an empty kind, and the tests
            // below treat it as neither.
            if (ServerVersion == 0 || ServerVersion >= 11)
                Kind = Str(Query, "prokind").toLower();
            else
                Kind = Bool(Query, "proisagg") ? QStringLiteral("a") : Bool(Query, "proiswindow") ? QStringLiteral("w") : QString();
            Language = Str(Query, "lanname");
        }
        QString HeadingText = QStringLiteral("-- Create function") + CRLF;
        if (Aggregate || Kind == u"a")
            HeadingText = QStringLiteral("-- Create aggregate") + CRLF;
        else if (ObjectType == u"PROCEDURE")
            HeadingText = QStringLiteral("-- Create procedure") + CRLF;
        Description = Query->FieldByName(QStringLiteral("description")).AsString();
        IdentityArgs = Str(Query, "identity_args");
        QString Body;
        if (Aggregate) {
            QStringList Opts{QStringLiteral("SFUNC = ") + Str(Query, "sfunc"), QStringLiteral("STYPE = ") + Str(Query, "stype")};
            // Adds an option that names a support function. The server shows a missing function as
            // "-" when a regproc is cast to text, so that value is skipped like an empty one.
            const auto Func = [&](const char* Field, const char* Option) {
                const QString V = Str(Query, Field);
                if (!V.isEmpty() && V != u"-")
                    Opts << QLatin1String(Option) + QStringLiteral(" = ") + V;
            };
            if (Str(Query, "aggtransspace") != u"0")
                Opts << QStringLiteral("SSPACE = ") + Str(Query, "aggtransspace");
            // Tested for null and not for empty text, because an empty string is a valid initial
            // state and differs from having none.
            if (!Query->FieldByName(QStringLiteral("agginitval")).IsNull())
                Opts << QStringLiteral("INITCOND = ") + Literal(Query->FieldByName(QStringLiteral("agginitval")).AsString());
            Func("finalfunc", "FINALFUNC");
            if (Bool(Query, "aggfinalextra"))
                Opts << QStringLiteral("FINALFUNC_EXTRA");
            Func("combinefunc", "COMBINEFUNC");
            // The options for moving aggregates belong together and make sense only with a forward
            // function. Without one the whole group is left out, even if single columns hold a
            // default.
            if (Str(Query, "msfunc") != u"-" && !Str(Query, "msfunc").isEmpty()) {
                Opts << QStringLiteral("MSTYPE = ") + Str(Query, "mstype");
                if (Str(Query, "aggmtransspace") != u"0")
                    Opts << QStringLiteral("MSSPACE = ") + Str(Query, "aggmtransspace");
                Func("msfunc", "MSFUNC");
                Func("minvfunc", "MINVFUNC");
                Func("mfinalfunc", "MFINALFUNC");
                if (!Query->FieldByName(QStringLiteral("aggminitval")).IsNull())
                    Opts << QStringLiteral("MINITCOND = ") + Literal(Query->FieldByName(QStringLiteral("aggminitval")).AsString());
                if (Bool(Query, "aggmfinalextra"))
                    Opts << QStringLiteral("MFINALFUNC_EXTRA");
            }
            if (!Str(Query, "sortop").isEmpty())
                Opts << QStringLiteral("SORTOP = ") + Str(Query, "sortop");
            Body = QStringLiteral("CREATE AGGREGATE ") + SchemaPrefix + PGQuoteName(ScrName, true) + u'(' + IdentityArgs +
                   QStringLiteral(") (") + CRLF + QStringLiteral("  ") + Opts.join(u',' + CRLF + QStringLiteral("  ")) +
                   CRLF + u')' + CRLF;
        } else if (Language.toLower() == u"internal") {
            // Breaks a list at each comma followed by a blank and indents the parts, one argument
            // per line. It is used for the arguments and for the result type, which can be a list
            // of columns.
            const auto Lines = [](QString S) { return S.trimmed().replace(QStringLiteral(", "), u',' + CRLF + QStringLiteral("  ")); };
            const QString Args = Str(Query, "proc_arguments");
            // For internal functions the query returns just the name of the built-in routine as
            // source, so the statement around it is built here. LANGUAGE is not part of this text
            // and is added by the check further down.
            Body = QStringLiteral("CREATE OR REPLACE ") + ObjectType + u' ' + SchemaPrefix + PGQuoteName(ScrName, true) +
                   QStringLiteral(" (") + CRLF;
            if (!Args.trimmed().isEmpty())
                Body += QStringLiteral("  ") + Lines(Args) + CRLF;
            Body += u')' + CRLF + QStringLiteral("RETURNS ") + Lines(Str(Query, "proc_returns")) + CRLF +
                    QStringLiteral("AS") + CRLF + QStringLiteral("$body$") + Query->FieldByName(QStringLiteral("prosrc")).AsString() +
                    QStringLiteral("$body$") + CRLF;
        } else {
            Body = Query->FieldByName(QStringLiteral("prosrc_alt")).AsString();
            // Trailing blanks are cut and one line break is set, so that clauses appended below
            // start on a line of their own.
            while (!Body.isEmpty() && Body.back().isSpace())
                Body.chop(1);
            Body += CRLF;
        }
        Result += HeadingText + Body;
        if (!Aggregate) {
            // A body can be long: its tokens are kept as offsets into its text.
            const TSQLTokenList Tokens = TokenizeSQLCompact(Body, ddPGSQL);
            // Tests whether the statement has a clause already. The server leaves out clauses that
            // hold their default value; the code below adds those, so that the script states every
            // property, and Has keeps the others from appearing twice.
            const auto Has = [&](const QString& Phrase) { return SQLTokensContain(Phrase, Tokens, ddPGSQL); };
            const bool Procedure = ObjectType == u"PROCEDURE" || Kind == u"p";
            if (!Has(QStringLiteral("LANGUAGE")))
                Result += QStringLiteral("LANGUAGE ") + PGQuoteName(Language, true) + CRLF;
            Attr(QStringLiteral("LANGUAGE=") + Language);
            // Volatility, null handling, cost and rows are properties of functions; CREATE
            // PROCEDURE does not accept them.
            if (!Procedure) {
                const QString V = Str(Query, "provolatile");
                const QString Volatility = V == u"v" ? QStringLiteral("VOLATILE")
                                           : V == u"i" ? QStringLiteral("IMMUTABLE")
                                           : V == u"s" ? QStringLiteral("STABLE")
                                                       : V;
                if (!Has(Volatility))
                    Result += Volatility + CRLF;
                Attr(QStringLiteral("VOLATILITY=") + Volatility);
                const bool Strict = Bool(Query, "proisstrict");
                const QString StrictText = Strict ? QStringLiteral("RETURNS NULL ON NULL INPUT") : QStringLiteral("CALLED ON NULL INPUT");
                // STRICT and RETURNS NULL ON NULL INPUT mean the same. The server writes the short
                // form, so both are looked for before the long one is added.
                if (!Has(StrictText) && !(Strict && Has(QStringLiteral("STRICT"))))
                    Result += StrictText + CRLF;
                Attr(QStringLiteral("STRICT=") + BoolText(Strict));
            }
            const bool Definer = Bool(Query, "prosecdef");
            const QString Security = Definer ? QStringLiteral("SECURITY DEFINER") : QStringLiteral("SECURITY INVOKER");
            if (!Has(Security))
                Result += Security + CRLF;
            Attr(Definer ? QStringLiteral("SECURITY=DEFINER") : QStringLiteral("SECURITY=INVOKER"));
            // Below version 11 the window property is not reported at all, since this block
            // depends on prokind.
            if (!Procedure && (ServerVersion == 0 || ServerVersion >= 11)) {
                if (Kind == u"w") {
                    if (!Has(QStringLiteral("WINDOW")))
                        Result += QStringLiteral("WINDOW") + CRLF;
                    Attr(QStringLiteral("WINDOW=True"));
                } else
                    Attr(QStringLiteral("WINDOW=False"));
            }
            if (!Procedure && (ServerVersion == 0 || ServerVersion >= 10)) {
                const QString P = Str(Query, "proparallel");
                const QString Parallel = P == u"r" ? QStringLiteral("RESTRICTED")
                                         : P == u"s" ? QStringLiteral("SAFE")
                                         : P == u"u" ? QStringLiteral("UNSAFE")
                                                     : QString();
                // An unknown letter gives an empty text, and then neither the clause nor the
                // attribute is written.
                if (!Parallel.isEmpty()) {
                    if (!Has(QStringLiteral("PARALLEL")))
                        Result += QStringLiteral("PARALLEL ") + Parallel + CRLF;
                    Attr(QStringLiteral("PARALLEL=") + Parallel);
                }
            }
            if (!Procedure) {
                const QString Cost = Str(Query, "procost");
                // No line break follows, because ROWS continues on the same line with a blank
                // before it, as in "COST 100 ROWS 1000". The terminator comes right after.
                if (!Has(QStringLiteral("COST")))
                    Result += QStringLiteral("COST ") + Cost;
                Attr(QStringLiteral("COST=") + Cost);
                const QString Rows = Str(Query, "prorows");
                // The server stores 0 rows for a function that does not return a set, and for such
                // a function the ROWS clause is an error.
                if (Rows != u"0") {
                    if (!Has(QStringLiteral("ROWS")))
                        Result += QStringLiteral(" ROWS ") + Rows;
                    Attr(QStringLiteral("ROWS=") + Rows);
                }
            }
            Result += Terminator + CRLF;
        } else
            Result = WithTerminator(Result.chopped(2), Terminator) + CRLF;
        Query->Close();
    });
    // Routines can share a name, so comment and owner statements must give the argument types. The
    // identity arguments are the form the server accepts for that, without default values.
    const QString Signature = ScriptQualified() + u'(' + IdentityArgs + u')';
    if (Options && Options->AddObjectComments) {
        Heading(QStringLiteral("Add object comments"));
        if (!Description.isEmpty())
            CommentStatement(ObjectType, Signature, Description);
    }
    if (Options && Options->GrantPrivileges) {
        Heading(QStringLiteral("Grant object privileges"));
        // Grants of the routine's own oid, so that an overload's grants stay with it. An
        // aggregate is granted as a routine where the server knows the word.
        const QString GrantKind = ObjectType == u"PROCEDURE"                        ? ObjectType
                                  : Aggregate && (ServerVersion == 0 || ServerVersion >= 11) ? QStringLiteral("ROUTINE")
                                                                                           : QStringLiteral("FUNCTION");
        Protected([&] {
            OpenCatalog(Query,
                        QStringLiteral("SELECT lower(x.privilege_type) AS priv, CASE WHEN x.grantee = 0 THEN 'PUBLIC' "
                                       "ELSE r.rolname END AS grantee, x.is_grantable FROM pg_catalog.pg_proc pr "
                                       "JOIN pg_catalog.pg_namespace n ON n.oid = pr.pronamespace "
                                       "CROSS JOIN LATERAL pg_catalog.aclexplode(coalesce(pr.proacl, "
                                       "pg_catalog.acldefault('f'::\"char\", pr.proowner))) x "
                                       "LEFT JOIN pg_catalog.pg_roles r ON r.oid = x.grantee "
                                       "WHERE x.grantee <> x.grantor AND n.nspname = :sch AND pr.proname = :rel "
                                       "AND pg_catalog.pg_get_function_identity_arguments(pr.oid) = :args") +
                            IdFilter + QStringLiteral(" ORDER BY 2, 1"),
                        {{"sch", CatSchema}, {"rel", CatName}, {"args", IdentityArgs}});
            // The default list is used when the routine has none, so the EXECUTE right that PUBLIC
            // has by default appears as a GRANT as well. Arguments are compared in addition to the
            // name, which picks the right overload even without an id.
            Result += GrantRows(GrantKind + u' ' + Signature);
        });
        if (!Owner.isEmpty())
            OwnerStatement(ObjectType, Signature, Owner);
    }
    // Reported regardless of the options, but only when the routine was found, as the owner is
    // read together with its definition.
    if (!Owner.isEmpty())
        Attr(QStringLiteral("OWNER=") + Owner);
}

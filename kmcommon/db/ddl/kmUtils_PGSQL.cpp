// PostgreSQL names and column definitions.
#include "kmUtils_PGSQL.h"
#include "kmUtils_PGSQL_Private.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmTypes_Fields.h"
#include "kmUtils_DDL.h"

namespace {

// QChar::isDigit would also accept digits of other scripts; the name rules here count just 0 to 9.
bool IsAsciiDigit(QChar C) { return C >= u'0' && C <= u'9'; }

// Object names may contain a few more characters than user names, so orders$1 passes as an object
// name but gets quotes as a user name.
bool IsNameChar(QChar C, bool ObjectName)
{
    if (IsAsciiDigit(C) || C == u'_' || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'))
        return true;
    return ObjectName && (C == u'#' || C == u'$' || C == u'.');
}

// Exempt is let through before the other tests because they could ask for quotes: PUBLIC, for
// example, fails the lower-case test. A segment already in double quotes is left alone too, so
// quoting a name twice does no harm.
bool NeedsQuotes(const QString& Segment, const QString& Exempt, bool ObjectName)
{
    if (Segment.isEmpty() || Segment == Exempt)
        return false;
    if (IsQuotedIdentifier(Segment, qsDoubleQuotes))
        return false;
    // The server folds unquoted names to lower case, so one with a capital letter keeps its
    // spelling only in quotes. Reading Segment[0] relies on the empty case having returned above.
    if (IsAsciiDigit(Segment[0]) || Segment != Segment.toLower() || IsSQLKeyword(Segment, ddPGSQL))
        return true;
    for (QChar C : Segment)
        if (!IsNameChar(C, ObjectName))
            return true;
    return false;
}

bool IsOneQuotedName(const QString& S) { return IsQuotedIdentifier(S, qsDoubleQuotes); }

// The parts of a dotted name, split at the dots outside double quotes, each with its blanks
// as written.
QStringList SplitDotted(const QString& Name)
{
    TSQLTokens Tokens;
    try {
        // A name that the tokenizer rejects, for instance through an unclosed quote, is kept whole
        // as a single segment.
        Tokens = TokenizeSQL(Name, ddPGSQL, 0, false, true, true);
    } catch (const std::exception&) {
        return {Name};
    }
    // The list starts with one empty segment, so last() is valid from the first token on. Blanks
    // between two tokens of a segment are kept, but First drops those at its start: a. my table
    // gives "a" and "my table". A trailing dot leaves an empty last segment.
    QStringList Segments{QString()};
    bool First = true;
    for (const TSQLToken& T : Tokens) {
        if (T.TokenString == u".") {
            Segments << QString();
            First = true;
            continue;
        }
        if (!First)
            Segments.last() += T.BlanksBeforeToken;
        Segments.last() += T.TokenString;
        First = false;
    }
    return Segments;
}

} // namespace

namespace kmpg {

QString Unquoted(const QString& S)
{
    return IsOneQuotedName(S) ? UnquoteIdentifier(S, qsDoubleQuotes) : S;
}

QString CurrentSchema(TKMQuery* Query)
{
    // The caller's query is used, so its SQL is replaced and it is closed on return. No row and a
    // failed query both give an empty string.
    try {
        SetQuerySQL(QStringLiteral("select current_schema()"), Query);
        Query->Open();
        QString R;
        if (!Query->Eof())
            R = Query->Fields()[0].AsString().trimmed();
        Query->Close();
        return R;
    } catch (const std::exception&) {
        Query->Close();
        return {};
    }
}

} // namespace kmpg

// Name must not be the same variable as one of the outputs, since they are cleared before it is
// read. The object name comes back as written, with its quotes and letter case even when Unquote
// is set, while schema and database are normalized. Sales.Orders gives the schema sales and the
// object Orders.
void PGSplitObjectName(const QString& Name, TKMQuery* Query, bool Unquote, QString& ObjectName, QString& Schema,
                       QString& Database)
{
    ObjectName.clear();
    Schema.clear();
    Database.clear();
    // A dot inside a quoted name does not split it, so only a dot outside quotes counts.
    const QStringList Segments = Name.startsWith(u'.') ? QStringList{Name} : SplitDotted(Name);
    // A single segment is returned exactly as given. The current schema is looked up only if a
    // query was passed; with null the schema stays empty. A name that begins with a dot is neither
    // split nor given a schema.
    if (Segments.size() <= 1) {
        ObjectName = Name;
        if (Query && !Name.startsWith(u'.'))
            Schema = kmpg::CurrentSchema(Query);
        return;
    }
    ObjectName = Segments.last();
    Schema = Segments[Segments.size() - 2];
    // Whatever stands before the last two parts is joined into the database: a.b.c.d gives
    // database a.b, schema c and object d.
    if (Segments.size() > 2)
        Database = Segments.mid(0, Segments.size() - 2).join(u'.');
    for (QString* P : {&Schema, &Database}) {
        // An unquoted part is lower-cased as the server would do it; a quoted one keeps its case
        // and loses its quotes only on request.
        if (!IsOneQuotedName(*P))
            *P = P->toLower();
        else if (Unquote)
            *P = kmpg::Unquoted(*P);
    }
}

bool PGNeedsQuotes(const QString& Segment) { return NeedsQuotes(Segment, QStringLiteral("public"), true); }

QString PGQuoteName(const QString& Name, bool Simple)
{
    if (Name.isEmpty())
        return Name;
    const auto Quote = [](const QString& P) { return PGNeedsQuotes(P) ? QuoteIdentifier(P, qsDoubleQuotes) : P; };
    if (Simple)
        return Quote(Name);
    QString Obj, Schema, Db;
    // No query is passed, so a missing schema is not filled in, and quotes already present are
    // kept, which makes Quote leave those parts alone. Sales.Order Items becomes sales."Order
    // Items".
    PGSplitObjectName(Name, nullptr, false, Obj, Schema, Db);
    QString Result = Quote(Obj);
    if (!Schema.isEmpty())
        Result = Quote(Schema) + u'.' + Result;
    if (!Db.isEmpty())
        Result = Quote(Db) + u'.' + Result;
    return Result;
}

// PUBLIC in a grant stands for all roles. In quotes it would be taken as the name of one
// particular role, so it is exempt.
bool PGUserNameNeedsQuotes(const QString& Name) { return NeedsQuotes(Name, QStringLiteral("PUBLIC"), false); }

QString PGQuoteUserName(const QString& Name)
{
    return !Name.isEmpty() && PGUserNameNeedsQuotes(Name) ? QuoteIdentifier(Name, qsDoubleQuotes) : Name;
}

namespace {

// The type modifier holds the length plus 4, so varchar(20) is stored as 24. For numeric(10,2) it
// is 10 * 65536 + 2 + 4 = 655366; less 4, the upper half gives the precision 10 and the lower half
// the scale 2. Without a modifier the length falls back to attlen, which is -1 for variable-length
// types. The aliases are the names FieldDefsFrom reads.
const char* const FieldDefsSQL =
    "SELECT a.attnum as FIELD_POSITION, a.attname AS FIELD_NAME, CASE t.typname WHEN 'int2' THEN 'smallint' "
    "WHEN 'int4' THEN 'integer' WHEN 'int8' THEN 'bigint' WHEN 'bpchar' THEN 'char' WHEN 'varchar' THEN 'varchar' "
    "WHEN 'float4' THEN 'real' WHEN 'float8' THEN 'double precision' WHEN 'bool' THEN 'boolean' ELSE t.typname END "
    "AS FIELD_TYPE, pg_catalog.format_type(atttypid, atttypmod) AS FIELD_TYPE_ALT, NULL as DATA_TYPE, "
    "CASE WHEN a.atttypmod >= 0 THEN a.atttypmod - 4 ELSE a.attlen END as CHARACT_LENGTH, "
    "CASE atttypid WHEN 21 THEN 16 WHEN 23 THEN 32 WHEN 20 THEN 64 WHEN 1700 THEN CASE WHEN atttypmod = -1 "
    "THEN null ELSE ((atttypmod - 4) >> 16) & 65535 END WHEN 700 THEN 24 WHEN 701 THEN 53 ELSE null END "
    "AS FIELD_PRECISION, CASE WHEN atttypid IN (21, 23, 20) THEN 0 WHEN atttypid IN (1700) THEN CASE WHEN "
    "atttypmod = -1 THEN null ELSE (atttypmod - 4) & 65535 END ELSE null END AS FIELD_SCALE, "
    "CASE WHEN a.attnotnull THEN 'NO' ELSE 'YES' END AS is_nullable, "
    "pg_catalog.pg_get_expr(ad.adbin, ad.adrelid) AS DEFAULT_SOURCE, cd.description AS comment "
    "FROM pg_catalog.pg_class c join pg_catalog.pg_namespace nsp on nsp.oid = c.relnamespace "
    "INNER JOIN pg_catalog.pg_attribute a ON (a.attnum > 0 AND a.attrelid = c.oid AND NOT a.attisdropped) "
    "INNER JOIN pg_catalog.pg_type t ON (t.oid=a.atttypid) "
    "LEFT JOIN pg_catalog.pg_attrdef ad ON (ad.adrelid = c.oid AND ad.adnum = a.attnum AND a.atthasdef) "
    "LEFT JOIN pg_catalog.pg_description cd ON (cd.objoid = c.oid AND cd.classoid = 'pg_catalog.pg_class'::regclass "
    "AND cd.objsubid = a.attnum) "
    "WHERE c.relname = :TableName AND nsp.nspname = :SchemaName ORDER BY a.attnum";

// What servers from version 10 on add to a column: its identity kind with the options of the
// identity's sequence, its generated kind, and a collation other than its type's own
// (schema-qualified and quoted, usable in any search path).
const char* const FieldDefsExtraSelect =
    ", a.attidentity AS IDENTITY_KIND, a.attgenerated AS GENERATED_KIND, "
    "CASE WHEN a.attcollation <> 0 AND a.attcollation <> t.typcollation THEN "
    "pg_catalog.quote_ident(cn.nspname) || '.' || pg_catalog.quote_ident(co.collname) END AS COLLATION_NAME, "
    "pg_catalog.format_type(sq.seqtypid, null) AS IDENTITY_TYPE, sq.seqstart AS IDENTITY_START, "
    "sq.seqincrement AS IDENTITY_INCREMENT, sq.seqmin AS IDENTITY_MIN, sq.seqmax AS IDENTITY_MAX, "
    "sq.seqcache AS IDENTITY_CACHE, sq.seqcycle AS IDENTITY_CYCLE ";
// The sequence of an identity column is found through its internal dependency on that column. The
// outer joins keep columns without a collation or an identity in the result, with nulls in these
// fields.
const char* const FieldDefsExtraJoin =
    "LEFT JOIN pg_catalog.pg_collation co ON co.oid = a.attcollation "
    "LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid = co.collnamespace "
    "LEFT JOIN pg_catalog.pg_depend dep ON (a.attidentity <> '' AND dep.classid = 'pg_catalog.pg_class'::regclass "
    "AND dep.refclassid = 'pg_catalog.pg_class'::regclass AND dep.refobjid = c.oid AND dep.refobjsubid = a.attnum "
    "AND dep.deptype = 'i') "
    "LEFT JOIN pg_catalog.pg_sequence sq ON sq.seqrelid = dep.objid ";

// The options of an identity column's sequence that differ from what the server would choose.
QString IdentityOptions(const QString& Type, const QString& Start, const QString& Increment, const QString& Min,
                        const QString& Max, const QString& Cache, bool Cycle)
{
    // An ascending integer identity with start 1, minimum 1, maximum 2147483647 and cache 1 gives
    // an empty string. With start 100 and increment 5 it gives " (START WITH 100 INCREMENT BY 5)".
    // The limits are compared as text, so the ends of the bigint range need no conversion.
    const qint64 Inc = Increment.toLongLong();
    const QString TypeMax = Type == u"smallint"  ? QStringLiteral("32767")
                            : Type == u"integer" ? QStringLiteral("2147483647")
                                                 : QStringLiteral("9223372036854775807");
    const QString TypeMin = Type == u"smallint"  ? QStringLiteral("-32768")
                            : Type == u"integer" ? QStringLiteral("-2147483648")
                                                 : QStringLiteral("-9223372036854775808");
    // A descending sequence mirrors an ascending one: it runs from -1 down to the smallest value
    // of its type.
    const QString DefMin = Inc > 0 ? QStringLiteral("1") : TypeMin;
    const QString DefMax = Inc > 0 ? TypeMax : QStringLiteral("-1");
    QStringList Opts;
    // The server starts at the minimum when counting up and at the maximum when counting down, so
    // only another start has to be written.
    if (Start != (Inc > 0 ? Min : Max))
        Opts << QStringLiteral("START WITH ") + Start;
    if (Inc != 1)
        Opts << QStringLiteral("INCREMENT BY ") + Increment;
    if (Min != DefMin)
        Opts << QStringLiteral("MINVALUE ") + Min;
    if (Max != DefMax)
        Opts << QStringLiteral("MAXVALUE ") + Max;
    if (!Cache.isEmpty() && Cache != u"1")
        Opts << QStringLiteral("CACHE ") + Cache;
    if (Cycle)
        Opts << QStringLiteral("CYCLE");
    return Opts.isEmpty() ? QString() : QStringLiteral(" (") + Opts.join(u' ') + u')';
}

// Types whose column text never has a size part.
bool HasNoSize(const QString& F)
{
    // The comparison is exact, so F must arrive in lower case. A listed type keeps its catalog
    // name; one that is missing here and has no size branch in FieldDefsFrom is written as the
    // server formats it.
    static const QStringList NoSize = {
        QStringLiteral("bytea"),   QStringLiteral("text"),        QStringLiteral("bool"),
        QStringLiteral("boolean"), QStringLiteral("regproc"),     QStringLiteral("double precision"),
        QStringLiteral("real"),    QStringLiteral("int"),         QStringLiteral("smallint"),
        QStringLiteral("integer"), QStringLiteral("bigint"),      QStringLiteral("serial"),
        QStringLiteral("bigserial"), QStringLiteral("smallserial"), QStringLiteral("oid"),
        QStringLiteral("name"),    QStringLiteral("uuid"),        QStringLiteral("abstime"),
        QStringLiteral("date")};
    return NoSize.contains(F);
}

} // namespace

namespace kmpg {

// The column query with the additions of newer servers (Extended), or as older servers take it.
QString FieldDefsQuery(bool Extended)
{
    QString SQL = QString::fromLatin1(FieldDefsSQL);
    if (!Extended)
        return SQL;
    // Both insertions search for fixed pieces of FieldDefsSQL, so those pieces must stay word for
    // word the same there. The added columns end in a blank, which is chopped because the text
    // after them, " FROM", begins with one.
    SQL.insert(SQL.indexOf(QLatin1String(" FROM pg_catalog.pg_class c ")), QLatin1String(FieldDefsExtraSelect).chopped(1));
    SQL.insert(SQL.indexOf(QLatin1String("WHERE c.relname = :TableName")), QLatin1String(FieldDefsExtraJoin));
    return SQL;
}

QString FieldDefsFrom(TCatRows& Rows, bool Extended, TkmColDefs* ColDefs)
{
    QString Result;
    while (!Rows.Eof()) {
        const auto Str = [&](const char* F) { return Rows.Str(F); };
        const QString Name = PGQuoteName(Str("field_name"), true);
        QString Line = QStringLiteral("  ") + Name;
        QString F = Str("field_type").toLower();
        // The server's own text of the type, as it must stand in SQL: lower-casing it would
        // change a quoted name ("Mood") into another one.
        const QString A = Str("field_type_alt");
        const QString Default = Str("default_source");
        const QString Precision = Str("field_precision");
        const QString Scale = Str("field_scale");
        const QString Length = Str("charact_length");
        TkmColDef* D = ColDefs ? ColDefs->AddItem(Name, {}, {}, {}, ftUnknown, -1, -1, false, false) : nullptr;
        // A column that takes its values from a sequence keeps its default on that very
        // sequence: written as serial, a copy would get a second sequence of its own that
        // starts at 1 while the scripted one went unused.
        const bool Serial = Default.startsWith(QLatin1String("nextval("));
        QString SizeText;
        // This branch is empty on purpose: F stays as it is and no size follows, even if the
        // catalog reports a length.
        if (HasNoSize(F)) {
        } else if (F == u"numeric" && !Precision.isEmpty() && !Scale.isEmpty()) {
            SizeText = Precision + u',' + Scale;
            if (D) {
                D->SetSize(Precision.toInt());
                D->SetScale(Scale.toInt());
            }
        } else if ((F == u"varchar" || F == u"char") && !Length.isEmpty() && !Length.startsWith(u'-')) {
            SizeText = Length;
            if (D)
                D->SetSize(Length.toInt());
        } else {
            // Every other type as the server formats it: a fixed-length type has no size
            // (time, not time(8)), and bit(n), time(3), arrays, domains and enums come
            // out complete and usable.
            F = A;
        }
        Line += u' ' + F;
        if (!SizeText.isEmpty())
            Line += u'(' + SizeText + u')';
        // The query for older servers does not select these columns, so they read as empty and the
        // branches below fall through to the plain default.
        const auto Extra = [&](const char* Field) { return Extended ? Str(Field) : QString(); };
        const QString Collation = Extra("collation_name");
        if (!Collation.isEmpty())
            Line += QStringLiteral(" collate ") + Collation;
        const QString Identity = Extra("identity_kind");
        // The generated kind is tested first because such a column also fills default_source; the
        // last branch would write its expression as an ordinary default.
        if (Extra("generated_kind") == u"s") {
            // A stored generated column: its expression is kept where a default would be,
            // and it is computed, not a default.
            Line += QStringLiteral(" generated always as (") + Default + QStringLiteral(") stored");
            if (D)
                D->SetComputed(Default);
        } else if (Identity == u"a" || Identity == u"d") {
            Line += (Identity == u"a" ? QStringLiteral(" generated always as identity")
                                      : QStringLiteral(" generated by default as identity")) +
                    IdentityOptions(Extra("identity_type"), Extra("identity_start"), Extra("identity_increment"),
                                    Extra("identity_min"), Extra("identity_max"), Extra("identity_cache"),
                                    Extended && Rows.Bool("identity_cycle"));
            if (D)
                D->SetDataType(ftAutoInc);
        } else if (!Default.isEmpty()) {
            Line += QStringLiteral(" default ") + Default;
            if (D)
                D->SetDefaultValue(Default);
        }
        if (Str("is_nullable").toUpper() != u"YES") {
            Line += QStringLiteral(" not null");
            if (D)
                D->SetRequired(true);
        }
        if (D) {
            D->SetSQLType(F);
            // This runs after the type branches, so F is the final type text. A column fed by
            // nextval keeps its default in the script but is still reported as auto-increment,
            // like an identity column.
            D->SetDataType(Serial || F.endsWith(QLatin1String("serial")) || Identity == u"a" || Identity == u"d"
                               ? ftAutoInc
                               : StrToFieldType(F));
            D->SetComment(Rows.Text("comment"));
        }
        // Moving on before the line is stored shows whether another column follows, and only then
        // is a comma added.
        Rows.Next();
        if (!Rows.Eof())
            Line += u',';
        Result += Line + QStringLiteral("\r\n");
    }
    return Result;
}

} // namespace kmpg

QString PGGetFieldDefs(TKMQuery* Query, const QString& TableName, TkmColDefs* ColDefs)
{
    QString T, S, Db;
    PGSplitObjectName(TableName, Query, true, T, S, Db);
    // The quotes are noted before they are removed, because they decide below whether a lower-case
    // retry is allowed.
    const bool Quoted = IsOneQuotedName(T);
    T = kmpg::Unquoted(T);
    Query->Close();
    QString Result;
    try {
        // The flag is shared by both runs and by FieldDefsFrom. Once the longer query has failed
        // it stays false, so the retry goes straight to the shorter one and no column is read that
        // was not selected.
        bool Extended = true;
        const auto Run = [&](const QString& Table, const QString& Schema) {
            const auto Open = [&] {
                kmpg::OpenCatalog(Query, kmpg::FieldDefsQuery(Extended), {{"TableName", Table}, {"SchemaName", Schema}});
            };
            if (!Extended)
                return Open();
            // Any standard exception leads to the second attempt, not just a missing column. If
            // the shorter query fails too, the error reaches the outer handler and the result is
            // an empty string.
            try {
                Open();
            } catch (const std::exception&) {
                // A server before version 10 knows neither identity columns nor pg_sequence.
                Query->Close();
                Extended = false;
                Open();
            }
        };
        Run(T, S);
        kmpg::TCatRows Rows = kmpg::TCatRows::Read(Query);
        // A name asked for in other letter case than stored (ORDERS for orders); a quoted
        // name is taken as written, and the schema is already in its stored form.
        if (Rows.Count() == 0 && !Quoted && T != T.toLower()) {
            Run(T.toLower(), S);
            Rows = kmpg::TCatRows::Read(Query);
        }
        // A table that was not found has no rows, so the result is empty and ColDefs receives
        // nothing; the caller cannot tell this from an error by the returned text.
        Result = kmpg::FieldDefsFrom(Rows, Extended, ColDefs);
    } catch (const std::exception&) {
        Query->Close();
        return {};
    }
    return Result;
}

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

bool IsAsciiDigit(QChar C) { return C >= u'0' && C <= u'9'; }

bool IsNameChar(QChar C, bool ObjectName)
{
    if (IsAsciiDigit(C) || C == u'_' || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'))
        return true;
    return ObjectName && (C == u'#' || C == u'$' || C == u'.');
}

bool NeedsQuotes(const QString& Segment, const QString& Exempt, bool ObjectName)
{
    if (Segment.isEmpty() || Segment == Exempt)
        return false;
    if (Segment.size() > 1 && Segment.startsWith(u'"') && Segment.endsWith(u'"'))
        return false;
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
        Tokens = TokenizeSQL(Name, ddPGSQL, 0, false, true, true);
    } catch (const std::exception&) {
        return {Name};
    }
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

void PGSplitObjectName(const QString& Name, TKMQuery* Query, bool Unquote, QString& ObjectName, QString& Schema,
                       QString& Database)
{
    ObjectName.clear();
    Schema.clear();
    Database.clear();
    // A dot inside a quoted name does not split it, so only a dot outside quotes counts.
    const QStringList Segments = Name.startsWith(u'.') ? QStringList{Name} : SplitDotted(Name);
    if (Segments.size() <= 1) {
        ObjectName = Name;
        if (Query && !Name.startsWith(u'.'))
            Schema = kmpg::CurrentSchema(Query);
        return;
    }
    ObjectName = Segments.last();
    Schema = Segments[Segments.size() - 2];
    if (Segments.size() > 2)
        Database = Segments.mid(0, Segments.size() - 2).join(u'.');
    for (QString* P : {&Schema, &Database}) {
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
    PGSplitObjectName(Name, nullptr, false, Obj, Schema, Db);
    QString Result = Quote(Obj);
    if (!Schema.isEmpty())
        Result = Quote(Schema) + u'.' + Result;
    if (!Db.isEmpty())
        Result = Quote(Db) + u'.' + Result;
    return Result;
}

bool PGUserNameNeedsQuotes(const QString& Name) { return NeedsQuotes(Name, QStringLiteral("PUBLIC"), false); }

QString PGQuoteUserName(const QString& Name)
{
    return !Name.isEmpty() && PGUserNameNeedsQuotes(Name) ? QuoteIdentifier(Name, qsDoubleQuotes) : Name;
}

namespace {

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

// Types whose column text never has a size part.
bool HasNoSize(const QString& F)
{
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

QString PGGetFieldDefs(TKMQuery* Query, const QString& TableName, TkmColDefs* ColDefs)
{
    QString T, S, Db;
    PGSplitObjectName(TableName, Query, true, T, S, Db);
    const bool Quoted = IsOneQuotedName(T);
    T = kmpg::Unquoted(T);
    Query->Close();
    QString Result;
    try {
        const auto Run = [&](const QString& Table, const QString& Schema) {
            SetQuerySQL(QString::fromLatin1(FieldDefsSQL), Query);
            Query->ParamByName(QStringLiteral("TableName")).SetAsString(Table);
            Query->ParamByName(QStringLiteral("SchemaName")).SetAsString(Schema);
            Query->Open();
        };
        Run(T, S);
        // A name asked for in other letter case than stored (ORDERS for orders); a quoted
        // name is taken as written, and the schema is already in its stored form.
        if (Query->Eof() && !Quoted && T != T.toLower())
            Run(T.toLower(), S);
        while (!Query->Eof()) {
            const auto Str = [&](const char* F) { return Query->FieldByName(QLatin1String(F)).AsString().trimmed(); };
            const QString Name = PGQuoteName(Str("field_name"), true);
            QString Line = QStringLiteral("  ") + Name;
            QString F = Str("field_type").toLower();
            const QString A = Str("field_type_alt").toLower();
            const QString Default = Str("default_source");
            const QString Precision = Str("field_precision");
            const QString Scale = Str("field_scale");
            const QString Length = Str("charact_length");
            TkmColDef* D = ColDefs ? ColDefs->AddItem(Name, {}, {}, {}, ftUnknown, -1, -1, false, false) : nullptr;
            const bool Serial = Default.startsWith(QLatin1String("nextval("));
            QString SizeText;
            if (Serial && (F == u"int" || F == u"integer" || F == u"bigint" || F == u"tinyint" || F == u"smallint")) {
                F = F == u"bigint" ? QStringLiteral("bigserial")
                    : (F == u"tinyint" || F == u"smallint") ? QStringLiteral("smallserial")
                                                             : QStringLiteral("serial");
            } else if (HasNoSize(F)) {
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
            // A serial column makes its own sequence default; a second DEFAULT would not run.
            if (!Default.isEmpty() && !F.endsWith(QLatin1String("serial"))) {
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
                D->SetDataType(F.endsWith(QLatin1String("serial")) ? ftAutoInc : StrToFieldType(F));
                D->SetComment(Query->FieldByName(QStringLiteral("comment")).AsString());
            }
            Query->Next();
            if (!Query->Eof())
                Line += u',';
            Result += Line + QStringLiteral("\r\n");
        }
        Query->Close();
    } catch (const std::exception&) {
        Query->Close();
        return {};
    }
    return Result;
}

// PostgreSQL constraints, indexes and privileges of a table, and the shared catalog helpers.
#include "kmUtils_PGSQL.h"
#include "kmUtils_PGSQL_DDLPrivate.h"
#include "kmUtils_PGSQL_Private.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmUtils_DDL.h"

namespace kmpg {

// Puts each bound value into the SQL text in place of its ":name" marker, one bind after the
// other, and returns the changed copy. With the bind rel = o'brien, "c.relname = :rel" becomes
// "c.relname = 'o''brien'". The scan steps to At - 1 after each hit, so a literal just put in is
// not searched again for the same marker. At position 0 it must stop by itself, because a start of
// -1 would make lastIndexOf begin again at the end of the text.
QString WithLiterals(const QString& SQL, TBinds Binds)
{
    QString Text = SQL;
    for (const auto& [Name, Value] : Binds) {
        const QString Marker = u':' + QLatin1String(Name);
        const QString Lit = Literal(Value);
        // From the end, so that positions before stay valid; "::type" casts and longer
        // names that begin with the same letters are left alone.
        for (qsizetype At = Text.lastIndexOf(Marker); At >= 0; At = At > 0 ? Text.lastIndexOf(Marker, At - 1) : -1) {
            // End is the first character after the marker. It decides whether the name really ends
            // there: ":rel" matches before a blank, a bracket or the end of the text, but not
            // inside ":relname" or ":rel_x".
            const qsizetype End = At + Marker.size();
            if ((At > 0 && Text[At - 1] == u':') ||
                (End < Text.size() && (Text[End].isLetterOrNumber() || Text[End] == u'_')))
                continue;
            Text.replace(At, Marker.size(), Lit);
        }
    }
    return Text;
}

// Runs a catalog statement and leaves the query open on its result, so the caller must read the
// rows and close it, also when reading fails. The names in Binds have to match the markers in SQL;
// a marker without a bind stays in the text and reaches the server as it is.
void OpenCatalog(TKMQuery* Query, const QString& SQL, TBinds Binds)
{
    // Values go in as literals (quotes doubled, backslashes in an E'' literal): a statement
    // without parameters runs in one exchange with the server, where a prepared one takes three.
    SetQuerySQL(WithLiterals(SQL, Binds), Query);
    Query->Open();
}

// Trims the value, which suits names, codes and numbers. Where blanks at the ends belong to the
// value, as in comments, default values and routine bodies, the callers read the field with
// AsString instead.
QString Str(TKMQuery* Query, const char* Name) { return Query->FieldByName(QLatin1String(Name)).AsString().trimmed(); }

// Accepts the spellings 1, true and t in any case, so it does not matter how the driver hands over
// a boolean. Other text, an empty value included, counts as false.
bool Bool(TKMQuery* Query, const char* Name)
{
    const QString V = Str(Query, Name).toLower();
    return V == u"1" || V == u"true" || V == u"t";
}

// Quotes a value for use in SQL. Doubled quotes are enough for plain text; with a backslash in it
// the E'' form is used and the backslashes are doubled, so that the server reads the same value
// whatever its standard_conforming_strings setting is. For example a\b'c becomes E'a\\b''c'.
QString Literal(const QString& S)
{
    QString R = S;
    R.replace(u'\'', QLatin1String("''"));
    if (R.contains(u'\\'))
        return QStringLiteral("E'") + R.replace(u'\\', QLatin1String("\\\\")) + u'\'';
    return u'\'' + R + u'\'';
}

// Splits a list at commas and blanks that stand outside double quotes, one character at a time.
// The text a=1,"b=x, y" gives the two items a=1 and b=x, y. Several separators in a row give no
// empty items, and a quote that is not closed takes the rest of the text into the last item.
QStringList SplitCommaText(const QString& S)
{
    QStringList Items;
    QString Cur;
    // Have tells an item that is empty but was quoted from no item at all: "" between two commas
    // is kept as an empty string, while two commas side by side add nothing.
    bool InQuotes = false, Have = false;
    for (qsizetype I = 0; I < S.size(); ++I) {
        const QChar C = S[I];
        if (InQuotes) {
            // A doubled quote inside quotes stands for one quote character. The second one is
            // skipped here, or it would be taken as the closing quote in the next round.
            if (C == u'"' && I + 1 < S.size() && S[I + 1] == u'"') {
                Cur += C;
                ++I;
            } else if (C == u'"')
                InQuotes = false;
            else
                Cur += C;
        } else if (C == u'"') {
            InQuotes = Have = true;
        } else if (C == u',' || C == u' ') {
            if (Have)
                Items << Cur;
            Cur.clear();
            Have = false;
        } else {
            Cur += C;
            Have = true;
        }
    }
    if (Have)
        Items << Cur;
    return Items;
}

// Attributes are optional output. A caller that does not want them passes null, and the script
// code can report attributes without testing for that each time.
void AddAttr(QStringList* Attributes, const QString& Line)
{
    if (Attributes)
        Attributes->append(Line);
}

// Adds the terminator unless the text ends with the terminator's first character already, so a
// view definition that the server closed with ";" does not get a second one. An empty text or an
// empty terminator leaves the text unchanged.
QString WithTerminator(const QString& Text, const QString& Terminator)
{
    if (!Text.isEmpty() && !Terminator.isEmpty() && Text.back() != Terminator[0])
        return Text + Terminator;
    return Text;
}

QString BoolText(bool V) { return V ? QStringLiteral("True") : QStringLiteral("False"); }

namespace {
// Condition shared by the table and the column privilege queries, which both name the exploded
// access list x. It keeps grants to PUBLIC and grants whose grantor or grantee the current user
// has the rights of, and drops what a role holds from itself, such as the owner's own privileges.
const QString Visible = QStringLiteral(
    "(pg_catalog.pg_has_role(x.grantor, 'USAGE') OR x.grantee = 0 OR pg_catalog.pg_has_role(x.grantee, 'USAGE')) "
    "AND x.grantor <> x.grantee ");
// Grantee 0 in an access list means PUBLIC, which has no row in pg_roles. The expression therefore
// needs the outer join under the alias grantee that both privilege queries make.
const QString Grantee = QStringLiteral("CASE WHEN x.grantee = 0 THEN 'PUBLIC' ELSE grantee.rolname END");
} // namespace

// Lists the privileges on relations, one row per grantor, grantee and privilege. A relation whose
// privileges were not changed has no access list, so acldefault supplies the built-in one, with a
// different kind letter for sequences. Where is appended after the condition and must start with
// AND. The arg call applies to the middle literal alone, so a percent sign in Where is left
// untouched.
QString TablePrivilegesSQL(const QString& Where, bool WithOid)
{
    return QStringLiteral("SELECT ") + (WithOid ? QStringLiteral("c.oid AS km_rel, ") : QString()) +
           QStringLiteral(
               "u_grantor.rolname AS grantor, %1 AS grantee, nc.nspname AS table_schema, "
               "c.relname AS table_name, x.privilege_type::text AS privilege_type, "
               "CASE WHEN x.is_grantable THEN 'YES' ELSE 'NO' END AS is_grantable "
               "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace nc ON nc.oid = c.relnamespace "
               "CROSS JOIN LATERAL pg_catalog.aclexplode(coalesce(c.relacl, pg_catalog.acldefault("
               "CASE WHEN c.relkind = 'S' THEN 's'::\"char\" ELSE 'r'::\"char\" END, c.relowner))) x "
               "JOIN pg_catalog.pg_roles u_grantor ON u_grantor.oid = x.grantor "
               "LEFT JOIN pg_catalog.pg_roles grantee ON grantee.oid = x.grantee "
               "WHERE c.relkind IN ('r', 'v', 'S', 'f', 'm', 'p') AND (x.grantee = 0 OR grantee.oid IS NOT NULL) AND ")
               .arg(Grantee) +
           Visible + Where;
}

// Lists privileges granted on single columns, reading just the columns that have an access list.
// The NOT EXISTS part drops a column privilege that the same grantee holds on the whole table,
// since the table's own GRANT covers it. Column names come quoted because ObjectGrantsSQL joins
// them straight into the privilege text; attnum is there to order them.
QString ColumnPrivilegesSQL(const QString& Where, bool WithOid)
{
    return QStringLiteral("SELECT ") + (WithOid ? QStringLiteral("c.oid AS km_rel, ") : QString()) +
           QStringLiteral(
               "%1 AS grantee, nc.nspname AS table_schema, c.relname AS table_name, a.attnum, "
               "pg_catalog.quote_ident(a.attname) AS column_name, x.privilege_type::text AS privilege_type, "
               "CASE WHEN x.is_grantable THEN 'YES' ELSE 'NO' END AS is_grantable "
               "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace nc ON nc.oid = c.relnamespace "
               "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
               "AND a.attacl IS NOT NULL "
               "CROSS JOIN LATERAL pg_catalog.aclexplode(a.attacl) x "
               "LEFT JOIN pg_catalog.pg_roles grantee ON grantee.oid = x.grantee "
               "WHERE c.relkind IN ('r', 'v', 'f', 'm', 'p') AND (x.grantee = 0 OR grantee.oid IS NOT NULL) AND ")
               .arg(Grantee) +
           Visible +
           QStringLiteral("AND NOT EXISTS (SELECT 1 FROM pg_catalog.aclexplode(coalesce(c.relacl, "
                          "pg_catalog.acldefault('r'::\"char\", c.relowner))) t WHERE t.grantee = x.grantee "
                          "AND t.privilege_type = x.privilege_type) ") +
           Where;
}

} // namespace kmpg

using namespace kmpg;

namespace {

// Name derived from the script table: the table name, "_", up to Budget - length(table + "_")
// characters of Cols, and Suffix; at most 63 characters for the suffixes in use.
QString DerivedName(const QString& Table, const QString& Cols, int Budget, const QString& Suffix)
{
    // The budget leaves room for the suffix within PostgreSQL's 63 byte name limit: 58 + 5 for
    // _fkey, 59 + 4 for _idx. A table name of 40 characters with budget 58 keeps 58 - 41 = 17
    // characters of the columns, which makes 40 + 1 + 17 + 5 = 63. For a table name that uses up
    // the budget, no column text is kept.
    const int Keep = std::max(0, Budget - int(Table.size() + 1));
    return Table + u'_' + Cols.left(Keep) + Suffix;
}

// Gives the name without its quotes, because it is compared with relname in the catalog and also
// serves as the stem of derived names. Qualified puts quotes back where a statement needs them.
// The database part of the name is dropped.
void SplitForScript(TKMQuery* Query, const QString& Name, QString& Obj, QString& Schema)
{
    QString Db;
    PGSplitObjectName(Name, Query, true, Obj, Schema, Db);
    Obj = Unquoted(Obj);
}

// An empty schema gives the bare name, which the server then looks up by its search path.
QString Qualified(const QString& Schema, const QString& Name)
{
    const QString N = PGQuoteName(Name, true);
    return Schema.isEmpty() ? N : PGQuoteName(Schema, true) + u'.' + N;
}

} // namespace

namespace kmpg {

// The start of the constraint query, up to and without FROM. ConstraintsDDL reads these columns by
// name, so a renamed column must be changed there too. The unnest with ordinality keeps the
// columns in key order, since string_agg without an order could return them in any; cols feeds the
// derived names and not the definition.
QString ConstraintsSelect()
{
    return QStringLiteral(
        "select a.conname, a.contype, pg_catalog.pg_get_constraintdef(a.oid) as expr, "
        "(select string_agg(c.attname, ',' order by k.n) from unnest(a.conkey) with ordinality k(attnum, n) "
        "join pg_catalog.pg_attribute c on c.attrelid = a.conrelid and c.attnum = k.attnum) as cols, "
        "a.confdeltype, a.confupdtype, a.condeferrable, a.condeferred ");
}

// Sorts by a text key: the primary key gets '1', a foreign key '2' followed by its name, the rest
// '3', and the oid decides between equal keys. Foreign keys fk_b and fk_a thus come out as 2fk_a,
// 2fk_b, after the primary key and before the checks.
QString ConstraintsOrder()
{
    return QStringLiteral("case contype when 'p' then '1' when 'f' then '2'||conname else '3' end, a.oid");
}

// Writes the constraints of CatalogName as script text for ScriptName. Rows come from Known when
// the caller has them already, otherwise from a query of their own. Inline gives clauses parted by
// commas for use inside CREATE TABLE; without it each constraint becomes an ALTER TABLE statement
// of its own. An error is passed on after the query is closed, so that the caller decides what the
// script shows instead.
QString ConstraintsDDL(TCatRows* Known, TKMQuery* Query, const QString& CatalogName, const QString& ScriptName,
                       const QString& Indent, const QString& Terminator, bool WithPrimaryKey, bool WithForeignKeys,
                       bool WithUnique, bool WithCheck, bool WithExclusion, bool Inline, bool FillAttrs,
                       TDBConstraintAttrs* ConstraintAttrs)
{
    QString Result;
    QString CatName, CatSchema, ScrName, ScrSchema;
    SplitForScript(Query, CatalogName, CatName, CatSchema);
    SplitForScript(Query, ScriptName, ScrName, ScrSchema);
    QString SQL = ConstraintsSelect() + QStringLiteral("from pg_catalog.pg_constraint a where a.conrelid = ") + RelOidSQL + u' ';
    if (!WithPrimaryKey)
        SQL += QStringLiteral(" AND contype <> 'p' ");
    if (!WithForeignKeys)
        SQL += QStringLiteral(" AND contype <> 'f' ");
    if (!WithUnique)
        SQL += QStringLiteral(" AND contype <> 'u' ");
    if (!WithCheck)
        SQL += QStringLiteral(" AND contype <> 'c' ");
    if (!WithExclusion)
        SQL += QStringLiteral(" AND contype <> 'x' ");
    // NOT NULL entries of newer servers are part of the column text already.
    // Constraints a child inherits come with its parent.
    SQL += QStringLiteral(" AND contype in ('p', 'f', 'u', 'c', 'x') AND a.conislocal "
                          "order by ") + ConstraintsOrder();
    // The list is emptied before anything is read, so that entries of an earlier call do not mix
    // with the new ones, and a table without constraints leaves it empty.
    if (FillAttrs && ConstraintAttrs)
        ConstraintAttrs->clear();
    // The kinds asked for; rows read set-based hold every kind.
    const auto Wanted = [&](const QString& Kind) {
        // Repeats the filter of the SQL text on the client. Without it, rows handed over in Known
        // would bring in kinds that the caller switched off, for instance foreign keys in the
        // section for check constraints.
        return (Kind != u"p" || WithPrimaryKey) && (Kind != u"f" || WithForeignKeys) && (Kind != u"u" || WithUnique) &&
               (Kind != u"c" || WithCheck) && (Kind != u"x" || WithExclusion);
    };
    try {
        // Declared outside the else branch because Rows may refer to it through the whole loop.
        TCatRows Read;
        if (Known)
            Known->First();
        else {
            OpenCatalog(Query, SQL, {{"sch", CatSchema}, {"rel", CatName}});
            Read = TCatRows::Read(Query);
        }
        TCatRows& Rows = Known ? *Known : Read;
        // A different script name means a copy of the table. Its constraints get names derived
        // from the new table, as the index behind a primary key, unique or exclusion constraint
        // needs a name not yet used in its schema.
        const bool Derive = CatalogName != ScriptName;
        const QString Table = Qualified(ScrSchema, ScrName);
        for (; !Rows.Eof(); Rows.Next()) {
            const QString Kind = Rows.Str("contype").toLower();
            if (!Wanted(Kind))
                continue;
            // The comma goes before every clause but the first. Since rows of unwanted kinds are
            // skipped above, they cannot leave a comma behind.
            if (Inline && !Result.isEmpty())
                Result += u',' + CRLF;
            QString Def = Rows.Str("expr");
            // Turns the column list into a part of a name: customer_id,site becomes
            // customer_id_site, and table orders then gets the foreign key
            // orders_customer_id_site_fkey.
            const QString Cols = Rows.Str("cols").replace(u',', u'_');
            QString Name = Rows.Str("conname");
            if (Derive) {
                if (Kind == u"p")
                    Name = ScrName + QStringLiteral("_pkey");
                else if (Kind == u"f")
                    Name = DerivedName(ScrName, Cols, 58, QStringLiteral("_fkey"));
                else if (Kind == u"u")
                    Name = DerivedName(ScrName, Cols, 56, QStringLiteral("_unique"));
                else if (Kind == u"c")
                    Name = DerivedName(ScrName, Cols, 57, QStringLiteral("_check"));
                else if (Kind == u"x")
                    Name = DerivedName(ScrName, Cols, 55, QStringLiteral("_exclude"));
            }
            if (Kind == u"f") {
                // Maps the one-letter action codes of pg_constraint to SQL words. An unknown or
                // missing code gives an empty string, and then no clause is added.
                const auto Action = [](const QString& Code) {
                    if (Code == u"a") return QStringLiteral("no action");
                    if (Code == u"r") return QStringLiteral("restrict");
                    if (Code == u"c") return QStringLiteral("cascade");
                    if (Code == u"n") return QStringLiteral("set null");
                    if (Code == u"d") return QStringLiteral("set default");
                    return QString();
                };
                // The server writes only actions other than the default; the ones it wrote
                // are not repeated.
                const QString Del = Action(Rows.Str("confdeltype").toLower());
                const QString Upd = Action(Rows.Str("confupdtype").toLower());
                if (!Del.isEmpty() && !Def.contains(QLatin1String(" ON DELETE ")))
                    Def += QStringLiteral(" ON DELETE ") + Del;
                if (!Upd.isEmpty() && !Def.contains(QLatin1String(" ON UPDATE ")))
                    Def += QStringLiteral(" ON UPDATE ") + Upd;
                // Where the server's text does not mention the property, it is spelled out from
                // the catalog flag, so a plain foreign key ends with NOT DEFERRABLE.
                if (!Def.contains(QLatin1String("DEFERRABLE")))
                    Def += Rows.Bool("condeferrable") ? QStringLiteral(" DEFERRABLE") : QStringLiteral(" NOT DEFERRABLE");
            }
            // Stored after the name was derived and the definition completed, so the list matches
            // what the script says and not what the catalog holds.
            if (FillAttrs && ConstraintAttrs)
                ConstraintAttrs->push_back({Name, Kind, Def});
            const QString Clause = QStringLiteral("CONSTRAINT ") + PGQuoteName(Name, true);
            if (Inline)
                Result += Indent + Clause + CRLF + Indent + QStringLiteral("  ") + Def;
            else
                Result += Indent + QStringLiteral("ALTER TABLE ") + Table + CRLF + QStringLiteral("  ADD ") + Clause +
                          CRLF + Indent + QStringLiteral("  ") + Def + Terminator + CRLF;
        }
    } catch (...) {
        // The query is shared with the caller and must not stay open on a half-read result. The
        // error then goes on, to be turned into a note in the script by Protected where that is
        // used.
        Query->Close();
        throw;
    }
    // Ends the last clause, so that the closing bracket starts a new line. An empty result stays
    // empty, because callers test for that to decide on brackets and commas.
    if (Inline && !Result.isEmpty())
        Result += CRLF;
    return Result;
}

} // namespace kmpg

// Entry for callers without rows read ahead: the null for Known makes ConstraintsDDL ask the
// catalog.
QString PGGetConstraintsDDL(TKMQuery* Query, const QString& CatalogName, const QString& ScriptName,
                            const QString& Indent, const QString& Terminator, bool WithPrimaryKey,
                            bool WithForeignKeys, bool WithUnique, bool WithCheck, bool WithExclusion, bool Inline,
                            bool FillAttrs, TDBConstraintAttrs* ConstraintAttrs)
{
    return ConstraintsDDL(nullptr, Query, CatalogName, ScriptName, Indent, Terminator, WithPrimaryKey, WithForeignKeys,
                          WithUnique, WithCheck, WithExclusion, Inline, FillAttrs, ConstraintAttrs);
}

namespace kmpg {

// The start of the index query, up to the joins; the caller adds WHERE. The key columns come
// twice: colnames joined by commas for building names, collist joined by the character \x01 for
// splitting, since an expression such as coalesce(a, b) has commas of its own. Counting to
// indnkeyatts leaves INCLUDE columns out of both.
QString IndexesSelect()
{
    return QStringLiteral(
        "SELECT i.indexrelid, ic.relname, i.indisprimary, i.indisunique, am.amname, "
        "(SELECT string_agg(pg_catalog.pg_get_indexdef(i.indexrelid, k, true), ',' order by k) "
        " FROM generate_series(1, i.indnkeyatts) k) as colnames, "
        "(SELECT string_agg(pg_catalog.pg_get_indexdef(i.indexrelid, k, true), E'\\x01' order by k) "
        " FROM generate_series(1, i.indnkeyatts) k) as collist, "
        "i.indexprs IS NOT NULL as indexprs, i.indnkeyatts, "
        "pg_catalog.pg_get_indexdef(i.indexrelid) as indexdef "
        "FROM pg_catalog.pg_index as i join pg_catalog.pg_class as ic on ic.oid = i.indexrelid "
        "join pg_catalog.pg_class as c on c.oid = i.indrelid "
        "join pg_catalog.pg_namespace as ns on ns.oid = c.relnamespace "
        "join pg_catalog.pg_am am on am.oid = ic.relam ");
}

// Starts with AND, so it has to follow a condition, and refers to pg_index as i. Constraints of
// type 'p' are not excluded, because IndexesDDL writes the primary key from its index row.
QString IndexesFilter()
{
    return QStringLiteral(
        // The index of a unique or exclusion constraint comes with its constraint, which keeps
        // what an index cannot say (its name as a constraint, DEFERRABLE, INITIALLY DEFERRED).
        "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint x WHERE x.conindid = i.indexrelid "
        "AND x.conrelid = i.indrelid AND x.contype IN ('u', 'x')) "
        // A partition's index that belongs to an index of its parent comes with the parent's.
        "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_inherits ih WHERE ih.inhrelid = i.indexrelid)");
}

// Writes the indexes of CatalogName as statements for ScriptName, from Known or from a query. Kind
// 1 takes the primary key, 2 everything but the primary key, 3 the indexes that are not unique,
// and other values take all of them. The primary key becomes an ALTER TABLE statement, the others
// CREATE INDEX. As in ConstraintsDDL, an error closes the query and is passed on.
QString IndexesDDL(TCatRows* Known, TKMQuery* Query, const QString& CatalogName, const QString& ScriptName,
                   const QString& Indent, const QString& ColumnSeparator, const QString& Terminator, int Kind,
                   bool FillAttrs, TDBIndexAttrs* IndexAttrs)
{
    QString Result;
    QString CatName, CatSchema, ScrName, ScrSchema;
    SplitForScript(Query, CatalogName, CatName, CatSchema);
    SplitForScript(Query, ScriptName, ScrName, ScrSchema);
    // The key columns as the server writes them (quoted where needed), and the rest of the
    // server's definition after the access method, which keeps sort order, operator classes,
    // INCLUDE columns, storage options and the predicate of a partial index.
    QString SQL = IndexesSelect() + QStringLiteral("WHERE ns.nspname = :sch AND c.relname = :rel ") + IndexesFilter();
    if (Kind == 1)
        SQL += QStringLiteral(" AND i.indisprimary");
    else if (Kind == 2)
        SQL += QStringLiteral(" AND NOT i.indisprimary");
    else if (Kind == 3)
        SQL += QStringLiteral(" AND NOT i.indisunique");
    SQL += QStringLiteral(" ORDER BY ic.relname");
    if (FillAttrs && IndexAttrs)
        IndexAttrs->clear();
    // Numbers the expression indexes of a copy, whose key text would make a poor name: the first
    // becomes orders_expr1_idx, the second orders_expr2_idx. The order by relname in the query
    // keeps the numbers the same from run to run.
    int ExprCount = 0;
    const bool Derive = CatalogName != ScriptName;
    const QString Table = Qualified(ScrSchema, ScrName);
    try {
        TCatRows Read;
        if (Known)
            Known->First();
        else {
            OpenCatalog(Query, SQL, {{"sch", CatSchema}, {"rel", CatName}});
            Read = TCatRows::Read(Query);
        }
        TCatRows& Rows = Known ? *Known : Read;
        for (; !Rows.Eof(); Rows.Next()) {
            const bool Primary = Rows.Bool("indisprimary");
            const bool Unique = Rows.Bool("indisunique");
            // The kind asked for; rows read set-based hold every index of the table.
            if ((Kind == 1 && !Primary) || (Kind == 2 && Primary) || (Kind == 3 && Unique))
                continue;
            const QStringList Cols = Rows.Str("collist").split(QChar(1));
            QString Name = Rows.Str("relname");
            // Stands for an index whose single key is an expression, such as lower(name). An index
            // on lower(name) and id has two keys and counts as an ordinary one, named after its
            // column texts.
            const bool ExprIndex = Cols.size() == 1 && Rows.Bool("indexprs");
            // Takes the name from the catalog before a derived one may replace it below, so the
            // attributes describe the existing index even when the script is for a copy.
            TDBIndexAttr Attr{Name, {}, {}, Primary, Unique, false, false};
            if (ExprIndex) {
                ++ExprCount;
                Attr.Expression = Cols.first();
            } else
                Attr.ColNames = Cols.join(ColumnSeparator);
            if (FillAttrs && IndexAttrs)
                IndexAttrs->push_back(Attr);
            // A primary key must be added as a constraint; a unique index on the same columns
            // would not mark them as the key that foreign keys refer to by default.
            if (Primary) {
                if (Derive)
                    Name = ScrName + QStringLiteral("_pkey");
                Result += Indent + QStringLiteral("ALTER TABLE ") + Table + CRLF + Indent + QStringLiteral("  ADD CONSTRAINT ") +
                          PGQuoteName(Name, true) + CRLF + Indent + QStringLiteral("  PRIMARY KEY (") +
                          Cols.join(QStringLiteral(", ")) + u')';
            } else {
                if (Derive)
                    Name = ExprIndex ? ScrName + QStringLiteral("_expr") + QString::number(ExprCount) + QStringLiteral("_idx")
                                     : DerivedName(ScrName, Rows.Str("colnames").replace(u',', u'_'), 59,
                                                   QStringLiteral("_idx"));
                const QString Def = Rows.Str("indexdef");
                const QString Method = QStringLiteral(" USING ") + Rows.Str("amname") + QStringLiteral(" (");
                // Everything from the access method on is taken over from the server's definition.
                // From "CREATE INDEX i ON public.t USING btree (a DESC) WHERE (b > 0)" the tail "
                // USING btree (a DESC) WHERE (b > 0)" is kept, while the name and the table before
                // it are written anew for the script. If the method is not found, the plain list
                // of key columns is used.
                const qsizetype At = Def.indexOf(Method);
                const QString Tail = At >= 0 ? Def.mid(At) : QStringLiteral(" (") + Cols.join(QStringLiteral(", ")) + u')';
                Result += Indent + QStringLiteral("CREATE ") + (Unique ? QStringLiteral("UNIQUE ") : QString()) +
                          QStringLiteral("INDEX ") + PGQuoteName(Name, true) + CRLF + Indent + QStringLiteral("  ON ") +
                          Table + Tail;
            }
            Result += Terminator + CRLF;
        }
    } catch (...) {
        Query->Close();
        throw;
    }
    return Result;
}

} // namespace kmpg

// Entry for callers without rows read ahead; the null for Known makes IndexesDDL run its own
// query.
QString PGGetIndexesDDL(TKMQuery* Query, const QString& CatalogName, const QString& ScriptName,
                        const QString& Indent, const QString& ColumnSeparator, const QString& Terminator, int Kind,
                        bool FillAttrs, TDBIndexAttrs* IndexAttrs)
{
    return IndexesDDL(nullptr, Query, CatalogName, ScriptName, Indent, ColumnSeparator, Terminator, Kind, FillAttrs,
                      IndexAttrs);
}

/*
 * Builds SQL Server scripts and column definitions by running catalog statements on one query
 * object that the caller supplies. A request for a script enters through MSSQLGetObjectDDL, which
 * settles the schema and whether a table is really a view, then hands a bracketed name to
 * MSSQLBuildObjectDDL. For tables that function takes its column text from MSSQLGetFieldDefs,
 * whose statements for the old and the new catalog return the same column aliases, so that
 * ReadColumns can turn either result into text. Because the query is shared, each step has to
 * close it, also after an error, before the next statement is set.
 */
#include "kmUtils_MSSQL.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmTypes_Fields.h"
#include "kmUtils_DDL.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

// A value placed between apostrophes in a catalog statement.
QString Lit(const QString& S) { return QString(S).replace(u'\'', QLatin1String("''")); }

// Only ASCII letters count, so a name with an accented letter ends up in brackets. The dot is
// accepted here, and ColumnName rules it out again for itself.
bool IsNameChar(QChar C)
{
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'#' ||
           C == u'$' || C == u'.' || C == u'_';
}

bool IsBracketed(const QString& S) { return IsQuotedIdentifier(S, qsBrackets); }
bool IsDoubleQuoted(const QString& S) { return IsQuotedIdentifier(S, qsDoubleQuotes); }

// The part without its brackets or double quotes, doubled closing characters made single.
QString UnquotePart(const QString& S)
{
    // Text that is not bracketed takes the double-quote route, plain names included:
    // MSSQLSplitObjectName passes the object name on without testing it for quotes first.
    return IsBracketed(S) ? UnquoteIdentifier(S, qsBrackets) : UnquoteIdentifier(S, qsDoubleQuotes);
}

// A column name in a script: SQL Server keeps the case of plain names, so only characters,
// a leading digit or a reserved word call for brackets.
QString ColumnName(const QString& Name)
{
    // Must come before the test of the first character, which needs at least one character to look
    // at.
    if (Name.isEmpty())
        return Name;
    bool Plain = !(Name[0] >= u'0' && Name[0] <= u'9') && !IsSQLKeyword(Name, ddMSSQL);
    // A dot counts against a column name because, outside brackets, it would separate two name
    // parts. So OrderId stays as it is, while "Order Id", "a.b" and "2nd" become [Order Id], [a.b]
    // and [2nd].
    for (QChar C : Name)
        if (!IsNameChar(C) || C == u'.')
            Plain = false;
    return Plain ? Name : MSSQLBracket(Name);
}

// Runs a statement and gives field 0 of its first row, trimmed; empty without a row.
QString FirstValue(TKMQuery* Query, const QString& SQL)
{
    // An exception skips the Close below, so whoever calls this has to close the query in its own
    // handler before using it again.
    SetQuerySQL(SQL, Query);
    Query->Open();
    QString V;
    if (!Query->Eof())
        V = Query->Fields()[0].AsString().trimmed();
    Query->Close();
    return V;
}

// schema.name with each part bracketed where needed.
QString Qualified(const QString& Schema, const QString& Name)
{
    const QString N = MSSQLQuoteName(Name, true);
    return Schema.isEmpty() ? N : MSSQLQuoteName(Schema, true) + u'.' + N;
}

// Expects the statement to be set already and to return the FIELD_, TYPE_, DEFAULT_, COMPUTED_,
// COLLATION_, IS_NULLABLE and IDENTITY_ aliases read below. Each row becomes one line of text and,
// with ColDefs, one appended item. Errors pass to the caller with the query possibly still open;
// items appended before the error stay in ColDefs.
QString ReadColumns(TKMQuery* Query, TkmColDefs* ColDefs)
{
    QString Text;
    Query->Open();
    while (!Query->Eof()) {
        const auto F = [Query](const char* N) { return Query->FieldByName(QString::fromLatin1(N)).AsString(); };
        const QString Name = F("FIELD_NAME").trimmed();
        const QString T = F("TYPE_NAME").trimmed().toLower();
        const QString Default = F("DEFAULT_SOURCE").trimmed();
        const QString Computed = F("COMPUTED_SOURCE").trimmed();
        // The item starts with an unknown type and with -1 for size and scale. The setters further
        // down overwrite only what the row really provides, so -1 remains for types without a
        // length.
        TkmColDef* D = ColDefs ? ColDefs->AddItem(Name, {}, {}, Computed, ftUnknown, -1, -1, false, false) : nullptr;
        QString Def;
        const QString Identity = F("IDENTITY_SOURCE").trimmed();
        // A computed column is written as its expression alone: type, collation, default, NOT NULL
        // and identity are all left out. An expression ([Qty]*[Price]) gives "as ([Qty]*[Price])".
        if (!Computed.isEmpty()) {
            Def = QStringLiteral("as ") + Computed;
        } else {
            Def = T.toUpper();
            const QString Length = F("FIELD_LENGTH").trimmed();
            const QString Precision = F("FIELD_PRECISION").trimmed();
            const QString Scale = F("FIELD_SCALE").trimmed();
            bool Ok = false;
            if (T == u"varchar" || T == u"char" || T == u"varbinary" || T == u"binary" || T == u"nvarchar" ||
                T == u"nchar") {
                // The catalog gives lengths in bytes, and nchar and nvarchar use two bytes per
                // character. A length of 100 therefore becomes NVARCHAR(50), but VARCHAR(100) for
                // the narrow type.
                const bool Wide = T.startsWith(u'n');
                // The catalog marks a MAX column with length -1. This has to be tested before the
                // halving, as -1 / 2 is 0 in integer arithmetic and would give NVARCHAR(0).
                if (Length == u"-1") {
                    Def += QStringLiteral("(MAX)");
                    if (D)
                        D->SetSize(-1);
                } else {
                    int L = Length.toInt(&Ok);
                    if (Wide)
                        L /= 2;
                    // A length that is not a number goes into the text unchanged, and the item
                    // then keeps its size of -1.
                    Def += u'(' + (Ok ? QString::number(L) : Length) + u')';
                    if (D && Ok)
                        D->SetSize(L);
                }
            } else if (T == u"datetime2" || T == u"time2" || T == u"datetimeoffset") {
                // For these types the argument is the number of fractional second digits, which
                // the catalog holds as the scale. A scale of 7 gives DATETIME2(7), and the item
                // stores that 7 as its size.
                Def += u'(' + Scale + u')';
                const int S = Scale.toInt(&Ok);
                if (D && Ok)
                    D->SetSize(S);
            } else if (T == u"decimal") {
                // Precision 10 and scale 2 give DECIMAL(10, 2); the item gets 10 as its size and 2
                // as its scale.
                Def += u'(' + Precision + QStringLiteral(", ") + Scale + u')';
                if (D) {
                    D->SetSize(Precision.toInt());
                    D->SetScale(Scale.toInt());
                }
            }
            QString Collation = F("COLLATION_NAME");
            while (Collation.endsWith(u' '))
                Collation.chop(1);
            if (!Collation.isEmpty())
                Def += QStringLiteral(" COLLATE ") + Collation;
            // The server stores a default with its parentheses, so the text can follow the keyword
            // directly, as in DEFAULT ((0)).
            if (!Default.isEmpty()) {
                Def += QStringLiteral(" DEFAULT ") + Default;
                if (D)
                    D->SetDefaultValue(Default);
            }
            // An empty answer counts as nullable, as neither catalog gives one.
            const QString Nullable = F("IS_NULLABLE").trimmed();
            // Both spellings of a yes are accepted, the digit 1 and a word beginning with T in
            // either case. Any other answer that is not empty, such as 0 or False, makes the
            // column NOT NULL.
            if (!Nullable.isEmpty() && !Nullable.startsWith(u'1') && !Nullable.startsWith(u'T', Qt::CaseInsensitive)) {
                Def += QStringLiteral(" NOT NULL");
                if (D)
                    D->SetRequired(true);
            }
            // The text arrives complete from the catalog statement, for example IDENTITY(1,1), and
            // is empty for other columns.
            if (!Identity.isEmpty())
                Def += u' ' + Identity;
        }
        Text += QStringLiteral("  ") + ColumnName(Name) + u' ' + Def;
        if (D) {
            // The plain type is stored without its arguments, and left empty for a computed
            // column; the full definition goes into the second property.
            D->SetSQLType(Computed.isEmpty() ? T : QString());
            D->SetSQLTypeFull(Def);
            // ftAutoInc is how an identity column is recognised later: MSSQLBuildObjectDDL looks
            // for it when it decides on SET IDENTITY_INSERT.
            D->SetDataType(!Identity.isEmpty() ? ftAutoInc : StrToFieldType(T));
        }
        // Moving on before the comma is written shows whether another column follows, so the last
        // line gets none and a closing parenthesis can come right after the text.
        Query->Next();
        if (!Query->Eof())
            Text += u',';
        Text += CRLF;
    }
    Query->Close();
    return Text;
}

} // namespace

bool MSSQLNeedsQuotes(const QString& Part)
{
    // Parts that already carry brackets or double quotes are left alone, which keeps
    // MSSQLQuoteName from wrapping them a second time.
    if (Part.isEmpty() || IsBracketed(Part) || IsDoubleQuoted(Part))
        return false;
    if (Part[0] >= u'0' && Part[0] <= u'9')
        return true;
    // Upper case asks for brackets because MSSQLSplitObjectName lower-cases a schema or database
    // without quotes. In brackets, [Sales] keeps its case through a later split.
    if (Part != Part.toLower() || IsSQLKeyword(Part, ddMSSQL))
        return true;
    for (QChar C : Part)
        if (!IsNameChar(C))
            return true;
    return false;
}

// The name a]b becomes [a]]b]. The part is wrapped whatever it holds, so it has to come without
// brackets of its own.
QString MSSQLBracket(const QString& Part) { return u'[' + QString(Part).replace(u']', QLatin1String("]]")) + u']'; }

QString MSSQLQuoteName(const QString& Name, bool Simple)
{
    if (Name.isEmpty())
        return Name;
    const auto Q = [](const QString& P) { return MSSQLNeedsQuotes(P) ? MSSQLBracket(P) : P; };
    if (Simple)
        return Q(Name);
    QString Object, Schema, Database;
    // Splitting without unquoting leaves existing brackets on the parts, and Q then skips those.
    // Sales.Orders comes back as sales.[Orders]: the split lower-cases the plain schema, while the
    // object name keeps its case and so needs brackets.
    MSSQLSplitObjectName(Name, nullptr, false, Object, Schema, Database);
    // A text that splits into no object name ("[]", an empty bracket body) is one name to quote.
    if (Object.isEmpty())
        return Q(Name);
    QString R = Q(Object);
    if (!Schema.isEmpty())
        R = Q(Schema) + u'.' + R;
    if (!Database.isEmpty())
        R = Q(Database) + u'.' + R;
    return R;
}

// The Close after the handler runs on both paths, so a failed statement leaves the query ready for
// the next one.
bool MSSQLHasInformationSchema(TKMQuery* Query)
{
    bool Has = false;
    try {
        SetQuerySQL(QStringLiteral("SELECT 1 FROM INFORMATION_SCHEMA.TABLES"), Query);
        Query->Open();
        Has = !Query->Eof();
    } catch (const std::exception&) {
        Has = false;
    }
    Query->Close();
    return Has;
}

void MSSQLSplitObjectName(const QString& NameIn, TKMQuery* Query, bool Unquote, QString& ObjectName, QString& Schema,
                          QString& Database)
{
    // The outputs are cleared first, so a part that the name does not contain comes back empty and
    // not with the caller's earlier value.
    ObjectName.clear();
    Schema.clear();
    Database.clear();
    QString Name = NameIn;
    if (Name.startsWith(u'[') && Name.indexOf(u']') == Name.size() - 1 && Name.count(u'[') == 1 && Name.count(u']') == 1)
        Name = Name.mid(1, Name.size() - 2);
    else if (IsDoubleQuoted(Name) && Name.count(u'"') == 2)
        Name = Name.mid(1, Name.size() - 2);
    if (!Name.contains(u'.') || Name.startsWith(u'.')) {
        ObjectName = Unquote ? UnquotePart(Name) : Name;
        // A failed lookup is not an error of the split: Schema just stays empty. A name that
        // begins with a dot is taken whole as the object name and gets no lookup.
        if (Query && !Name.startsWith(u'.')) {
            try {
                Schema = FirstValue(Query, QStringLiteral("select schema_name()"));
            } catch (const std::exception&) {
                Query->Close();
            }
        }
        return;
    }
    // Parts end at dots outside brackets and double quotes; the last three parts count.
    QStringList Parts;
    QString Cur;
    QChar Close;
    for (int I = 0; I < Name.size(); ++I) {
        const QChar C = Name[I];
        // Close holds the character that ends the current quoted stretch and is null outside one.
        // Within the stretch a dot is ordinary text, and a doubled closing character is kept
        // doubled for UnquotePart to reduce. So dbo.[a]].b] gives the two parts dbo and [a]].b].
        if (!Close.isNull()) {
            Cur += C;
            if (C == Close) {
                if (I + 1 < Name.size() && Name[I + 1] == Close)
                    Cur += Name[++I];
                else
                    Close = QChar();
            }
        } else if (C == u'[') {
            Close = u']';
            Cur += C;
        } else if (C == u'"') {
            Close = u'"';
            Cur += C;
        } else if (C == u'.') {
            Parts << Cur;
            Cur.clear();
        } else {
            Cur += C;
        }
    }
    // The last part has no dot after it and is added here. This also means that Parts holds at
    // least one entry, which the first takeLast below relies on.
    Parts << Cur;
    for (QString& P : Parts)
        P = P.trimmed();
    // Parts are taken from the right. In db..t the schema is empty and the database is db; with
    // four parts, srv.db.dbo.t leaves srv.db as the database.
    ObjectName = Parts.takeLast();
    if (!Parts.isEmpty())
        Schema = Parts.takeLast();
    if (!Parts.isEmpty())
        Database = Parts.join(u'.');
    // Quoted parts keep their case and plain ones are lower-cased. This is applied to schema and
    // database only; the object name keeps its case with or without quotes.
    const auto Fix = [Unquote](QString& P) {
        if (IsDoubleQuoted(P) || IsBracketed(P)) {
            if (Unquote)
                P = UnquotePart(P);
        } else {
            P = P.toLower();
        }
    };
    Fix(Schema);
    Fix(Database);
    if (Unquote)
        ObjectName = UnquotePart(ObjectName);
}

QString MSSQLGetFieldDefs(TKMQuery* Query, const QString& TableName, const QString& SchemaIn, TkmColDefs* ColDefs)
{
    // The catalogs hold bare names, so enclosing double quotes and then brackets have to go before
    // the name is compared.
    const auto Strip = [](const QString& S) {
        QString R = StripEnclosingChars(S, u'"', u'"');
        return IsBracketed(R) ? UnquotePart(R) : R;
    };
    const QString Table = Strip(TableName);
    const QString Schema = Strip(SchemaIn);
    // The type sysname shares its xtype with nvarchar, so without the condition on t.name the join
    // would return each nvarchar column twice. ORDER BY 1 sorts by colorder, which puts the
    // columns in table order.
    QString SQL = QStringLiteral(
        "SELECT c.colorder as FIELD_POSITION, cast(c.name as varchar(128)) AS FIELD_NAME, cast(t.name as varchar(128)) AS "
        "TYPE_NAME, c.length as FIELD_LENGTH, c.xprec as FIELD_PRECISION, c.xscale as FIELD_SCALE, cast(p.value as "
        "varchar(4000)) AS FIELD_DESCR, cast(co.text as varchar(4000)) as DEFAULT_SOURCE, (select cast(text as "
        "varchar(4000))  from syscomments  where id = c.id    and c.iscomputed = 1    and number = c.colid) as "
        "COMPUTED_SOURCE, cast(c.collation as varchar(128)) as COLLATION_NAME, c.isnullable as IS_NULLABLE, null as "
        "IDENTITY_SOURCE FROM syscolumns c INNER JOIN systypes t ON c.xtype = t.xtype LEFT JOIN sysobjects o ON c.id = "
        "o.id LEFT OUTER JOIN sysproperties p ON (p.smallid = c.colid AND p.id = c.id) LEFT OUTER JOIN syscomments co "
        "ON c.cdefault = co.id, sysusers u WHERE t.name <> 'sysname'   AND u.uid = o.uid   AND o.name = '") +
        Lit(Table) + QStringLiteral("' ");
    // Without a schema the table name alone selects the rows, so the caller should pass one when
    // several owners have a table of that name.
    if (!Schema.isEmpty())
        SQL += QStringLiteral("and u.name = '") + Lit(Schema) + QStringLiteral("' ");
    SQL += QStringLiteral("ORDER BY 1");
    try {
        SetQuerySQL(SQL, Query);
        return ReadColumns(Query, ColDefs);
    } catch (const EDatabaseError& E) {
        Query->Close();
        // Just this one error leads on to the newer catalog views, since it shows that the old
        // sysproperties table is gone. Any other failure ends here with empty text.
        if (!E.Message().contains(QLatin1String("Invalid object name 'sysproperties'")))
            return {};
    } catch (const std::exception&) {
        Query->Close();
        return {};
    }
    // A server of 2005 or later: its catalog views.
    try {
        QString IdSQL = QStringLiteral("SELECT o.object_id FROM sys.objects o WITH (NOWAIT) JOIN sys.schemas s WITH "
                                       "(NOWAIT) ON o.schema_id = s.schema_id WHERE o.name = '") +
                        Lit(Table) + QStringLiteral("' ");
        if (!Schema.isEmpty())
            IdSQL += QStringLiteral("and s.name = '") + Lit(Schema) + QStringLiteral("' ");
        const QString Id = FirstValue(Query, IdSQL);
        // The id goes into the statement as a number only.
        bool Ok = false;
        const qint64 ObjectId = Id.toLongLong(&Ok);
        // A table that was not found gives an empty id, which fails the conversion as well, so an
        // unknown table ends here with empty text.
        if (!Ok)
            return {};
        // Uses the aliases of the first statement, so ReadColumns serves both. Joining on
        // user_type_id matches one type per column, which makes a sysname filter needless here.
        // The left joins keep columns that have no default, expression or identity. The cast of
        // is_nullable gives the 1 or 0 that ReadColumns tests.
        SetQuerySQL(
            QStringLiteral(
                "SELECT c.column_id as FIELD_POSITION, cast(c.name as varchar(128)) AS FIELD_NAME, cast(tp.name as "
                "varchar(128)) AS TYPE_NAME, c.precision as CHAR_LENGTH, c.max_length as FIELD_LENGTH, c.precision as "
                "FIELD_PRECISION, c.scale as FIELD_SCALE, cast(p.value as varchar(4000)) AS FIELD_DESCR, "
                "cast(dc.definition as varchar(4000)) as DEFAULT_SOURCE, cast(cc.definition as varchar(4000)) as "
                "COMPUTED_SOURCE, cast(c.collation_name as varchar(128)) as COLLATION_NAME, cast(c.is_nullable as "
                "varchar(1)) as IS_NULLABLE, CASE WHEN ic.is_identity = 1 THEN 'IDENTITY(' + CAST(ISNULL(ic.seed_value, "
                "'0') AS CHAR(1)) + ',' + CAST(ISNULL(ic.increment_value, '1') AS CHAR(1)) + ')' ELSE '' END as "
                "IDENTITY_SOURCE FROM sys.all_columns c WITH (NOWAIT) INNER JOIN sys.types tp WITH (NOWAIT) ON "
                "c.user_type_id = tp.user_type_id LEFT JOIN sys.computed_columns cc WITH (NOWAIT) ON c.[object_id] = "
                "cc.[object_id] AND c.column_id = cc.column_id LEFT JOIN sys.default_constraints dc WITH (NOWAIT) ON "
                "c.default_object_id != 0 AND c.[object_id] = dc.parent_object_id AND c.column_id = dc.parent_column_id "
                "LEFT JOIN sys.identity_columns ic WITH (NOWAIT) ON c.is_identity = 1 AND c.[object_id] = ic.[object_id] "
                "AND c.column_id = ic.column_id LEFT OUTER JOIN sys.extended_properties p ON (p.major_id = c.object_id "
                "AND p.minor_id = c.column_id) WHERE c.object_id = ") +
                QString::number(ObjectId) + QStringLiteral(" ORDER BY 1"),
            Query);
        return ReadColumns(Query, ColDefs);
    } catch (const std::exception&) {
        Query->Close();
        return {};
    }
}

QString MSSQLGetCurrentSchema(TKMQuery* Query)
{
    // Nothing is caught here, so a caller that handles the exception also has to close the query,
    // as MSSQLGetObjectDDL does.
    SetQuerySQL(QStringLiteral("select schema_name()"), Query);
    Query->Open();
    QString S;
    if (!Query->Eof())
        S = Query->Fields()[0].AsString();
    Query->Close();
    while (S.endsWith(u' '))
        S.chop(1);
    return S;
}

QString MSSQLGetObjectDDL(const QString& ObjectTypeIn, const QString& ObjectNameIn, const QString& Terminator,
                          TKMQuery* Query, const TDDLOptions* Options, QStringList* Attributes,
                          const QString& FieldDefs)
{
    QString Result;
    QString ObjectType = ObjectTypeIn.toUpper();
    QString Name = ObjectNameIn, Schema, Database;
    // Users and roles do not belong to a schema, so a dot in their names separates nothing:
    // first.last stays one name. No query is passed to the split, because the missing schema is
    // looked up just below for all object types.
    if (ObjectType != u"USER" && ObjectType != u"ROLE")
        MSSQLSplitObjectName(ObjectNameIn, nullptr, true, Name, Schema, Database);
    if (Schema.isEmpty()) {
        try {
            // If the lookup fails, the schema stays empty, and the catalog conditions further on
            // then go by the object name alone.
            Schema = MSSQLGetCurrentSchema(Query);
        } catch (const std::exception&) {
            Query->Close();
        }
    }
    if (ObjectType == u"TABLE") {
        QString SQL = QStringLiteral("select 1 from INFORMATION_SCHEMA.VIEWS where TABLE_NAME = '") + Lit(Name) +
                      QStringLiteral("' ");
        if (!Schema.isEmpty())
            SQL += QStringLiteral("and TABLE_SCHEMA = '") + Lit(Schema) + u'\'';
        // Callers may ask for a TABLE without knowing that it is a view. If the check itself
        // fails, the object goes on being treated as a table.
        try {
            if (!FirstValue(Query, SQL).isEmpty())
                ObjectType = QStringLiteral("VIEW");
        } catch (const std::exception&) {
            Query->Close();
        }
    }
    // The parts go on bracketed, so that a dot or bracket inside a name keeps it one name.
    const QString Full = Schema.isEmpty() ? MSSQLBracket(Name) : MSSQLBracket(Schema) + u'.' + MSSQLBracket(Name);
    // The same name is passed for script and catalog, so the two compare as equal and no copy of
    // the rows is written on this route, even with CopyData set.
    MSSQLBuildObjectDDL(Result, ObjectType, Full, Full, Terminator, Query, Options, Attributes, FieldDefs);
    return Result;
}

void MSSQLBuildObjectDDL(QString& Result, const QString& ObjectTypeIn, const QString& ScriptName,
                         const QString& CatalogName, const QString& Terminator, TKMQuery* Query,
                         const TDDLOptions* Options, QStringList* /*Attributes*/, QString FieldDefs)
{
    Result.clear();
    const QString ObjectType = ObjectTypeIn.toUpper();
    // Compared without regard to case: Orders and ORDERS count as the same table, and copying its
    // rows into itself is ruled out.
    const bool NamesEqual = ScriptName.toUpper() == CatalogName.toUpper();
    QString ScrName = ScriptName, ScrSchema, CatName = CatalogName, CatSchema, Db;
    if (ObjectType != u"USER" && ObjectType != u"ROLE") {
        MSSQLSplitObjectName(ScriptName, nullptr, true, ScrName, ScrSchema, Db);
        MSSQLSplitObjectName(CatalogName, nullptr, true, CatName, CatSchema, Db);
    }
    // Closes the query before passing the error on, so that the loops below can catch it and try
    // their next statement on the same query.
    const auto Run = [Query](const QString& SQL) {
        try {
            return FirstValue(Query, SQL);
        } catch (...) {
            Query->Close();
            throw;
        }
    };
    if (CatSchema.toUpper() != u"SYS" && ObjectType == u"PROCEDURE") {
        const QString Cond = CatSchema.isEmpty() ? QString() : QStringLiteral(" AND ROUTINE_SCHEMA = '") + Lit(CatSchema) + u'\'';
        const QString Where = QStringLiteral("from information_schema.ROUTINES where ROUTINE_NAME = '") + Lit(CatName) + u'\'' + Cond;
        const QString Texts[] = {
            QStringLiteral("select distinct routine_definition AS Object_Text ") + Where,
            QStringLiteral("select distinct object_definition(object_id(routine_schema + '.' + routine_name)) AS Object_Text ") + Where,
            QStringLiteral("select distinct cast(object_definition(object_id(routine_schema + '.' + routine_name)) AS "
                           "varchar(128)) AS Object_Text ") + Where};
        // The statements are tried in order until one runs without an error. One that runs but
        // returns nothing also ends the loop; Result is then empty, and the search goes on in
        // sys.sql_modules further down.
        for (const QString& T : Texts) {
            try {
                Result = Run(T);
                break;
            } catch (const std::exception&) {
                Result.clear();
            }
        }
    }
    if (!Result.isEmpty())
        return;
    if (ObjectType == u"TABLE") {
        // Definitions given by the caller take precedence; the catalog is read only when there are
        // none.
        if (FieldDefs.isEmpty())
            FieldDefs = MSSQLGetFieldDefs(Query, CatName, CatSchema, nullptr);
        const QString Target = Qualified(ScrSchema, ScrName);
        // The text from MSSQLGetFieldDefs ends with a line break, which puts the closing
        // parenthesis on a line of its own. Without any definitions no CREATE TABLE is written.
        if (!FieldDefs.isEmpty())
            Result = QStringLiteral("-- Create table") + CRLF + QStringLiteral("CREATE TABLE ") + Target +
                     QStringLiteral(" (") + CRLF + FieldDefs + u')' + Terminator + CRLF;
        if (Options && Options->CopyData && !NamesEqual) {
            QString Source = (MSSQLNeedsQuotes(CatName) || CatName != CatName.toLower()) ? MSSQLBracket(CatName) : CatName;
            if (!CatSchema.isEmpty())
                Source = MSSQLQuoteName(CatSchema, true) + u'.' + Source;
            // Identity and computed columns cannot take the rows of SELECT *: the stored columns
            // are named, and identity values are let in for the time of the copy.
            TkmColDefs Cols;
            // Read from the catalog even when the caller supplied FieldDefs, because the text does
            // not tell which columns are identity or computed.
            MSSQLGetFieldDefs(Query, CatName, CatSchema, &Cols);
            bool Identity = false, Computed = false;
            QStringList Names;
            for (int I = 0; I < Cols.Count(); ++I) {
                const TkmColDef* C = Cols.Items(I);
                Identity = Identity || C->DataType() == ftAutoInc;
                if (!C->Computed().isEmpty())
                    Computed = true;
                else
                    Names << ColumnName(C->Name());
            }
            Result += QStringLiteral("-- Copy table data") + CRLF;
            // SQL Server accepts explicit identity values only while this setting is on, and then
            // requires a column list in the INSERT. A session can have it on for one table at a
            // time, hence the OFF after the copy.
            if (Identity)
                Result += QStringLiteral("SET IDENTITY_INSERT ") + Target + QStringLiteral(" ON") + Terminator + CRLF;
            // With an identity column OrderId, a plain Qty and a computed Total, both lists read
            // "OrderId, Qty". The same list on both sides pairs the columns by name; SELECT *
            // pairs them by position.
            if (Identity || Computed) {
                const QString List = Names.join(QStringLiteral(", "));
                Result += QStringLiteral("INSERT INTO ") + Target + QStringLiteral(" (") + List + u')' + CRLF +
                          QStringLiteral("SELECT ") + List + QStringLiteral(" FROM ") + Source + Terminator + CRLF;
            } else {
                Result += QStringLiteral("INSERT INTO ") + Target + CRLF + QStringLiteral("SELECT * FROM ") + Source +
                          Terminator + CRLF;
            }
            if (Identity)
                Result += QStringLiteral("SET IDENTITY_INSERT ") + Target + QStringLiteral(" OFF") + Terminator + CRLF;
        }
        return;
    }
    // The column that holds the schema differs between the catalogs, so it is a parameter. The
    // schema is appended after arg() has run, so a percent sign in it is not taken for a
    // placeholder.
    const auto Cond = [&](const char* Column) {
        return CatSchema.isEmpty() ? QString() : QStringLiteral(" AND %1 = '").arg(QLatin1String(Column)) + Lit(CatSchema) + u'\'';
    };
    if (ObjectType == u"PROCEDURE") {
        const QString Head = QStringLiteral("SELECT   cast(m.definition as varchar(4000)) As Object_Text FROM sys.sql_modules "
                                            "AS m INNER JOIN sys.procedures AS p ON m.object_id = p.object_id ");
        const QString Tail = QStringLiteral("where p.NAME = '") + Lit(CatName) + u'\'' + Cond("u.NAME");
        const QString First = Head + QStringLiteral("LEFT JOIN sys.schemas u ON p.schema_id = u.schema_id ") + Tail;
        const QString Second = Head + QStringLiteral("LEFT JOIN sysusers u ON p.uid = u.uid ") + Tail;
        // An error leads to the next statement. The first one that runs ends the search, even when
        // it finds no row and Result stays empty.
        for (const QString& T : {First, Second, Second}) {
            try {
                Result = Run(T);
                return;
            } catch (const std::exception&) {
                Result.clear();
            }
        }
    } else if (ObjectType == u"VIEW") {
        // The stored text is returned as the server holds it: ScriptName and Terminator have an
        // effect only in the script of a table. A failure gives an empty Result.
        try {
            Result = Run(QStringLiteral("SELECT   cast(view_definition as varchar(4000)) As Object_Text FROM "
                                        "INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = '") +
                         Lit(CatName) + u'\'' + Cond("TABLE_SCHEMA"));
        } catch (const std::exception&) {
            Result.clear();
        }
    }
}

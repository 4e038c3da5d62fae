/*
 * Builds Firebird DDL scripts for single catalog objects by reading the RDB$ system tables through
 * one shared query and appending CREATE, ALTER, GRANT and COMMENT statements to a text.
 * FBGetObjectDDL settles whether a table is really a view, then FBBuildObjectDDL fills a TScript
 * and hands it to the script function for the object type. That struct carries the query, the
 * options, the delimiter, the growing text and a flag that tells whether the main statement has
 * its terminator. Because the steps share one query, a step must be done with it before the next
 * one opens it, which is why ReadRows collects its rows in memory. Column and type texts come from
 * FBGetFieldDefs and FBFieldTypeToSQL, which can also fill column definition objects for a caller.
 */
#include "kmUtils_FB.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmRtlErrors.h"
#include "kmRtlFloat.h"
#include "kmUtils_DDL.h"

#include <vector>

namespace {

const QString CRLF = QStringLiteral("\r\n");
// Breaks the lines inside procedure and trigger statements. ProcedureScript counts on it being one
// character long when it puts a comma in front of the last line break.
const QString CR = QStringLiteral("\r");
// Stands in for a section that failed or for a table whose columns could not be read. Being an SQL
// comment, it adds no statement to the script.
const QString CannotExtract = QStringLiteral("/* Cannot extract DDL */\r\n");

// Catalog texts come padded with blanks (CHAR columns) and sometimes with line breaks.
QString Tr(const QString& S)
{
    // B and E close in on the text from both ends, and any code unit up to 32 counts as blank, so
    // tabs, line breaks and other control characters go too. For two blanks, "ID" and a CRLF (6
    // characters), B stops at 2 and E at 4, which leaves "ID". A text of blanks alone ends with B
    // equal to E and gives an empty string.
    qsizetype B = 0, E = S.size();
    while (B < E && S[B].unicode() <= 32)
        ++B;
    while (E > B && S[E - 1].unicode() <= 32)
        --E;
    return S.mid(B, E - B);
}

// Used where the end of a stored text must stay as it is, as with view and trigger sources, while
// the blanks in front of it would only push the text away from the header written before it.
QString TrimLeft(const QString& S)
{
    qsizetype B = 0;
    while (B < S.size() && S[B].unicode() <= 32)
        ++B;
    return S.mid(B);
}

// Keeps leading blanks, which may belong to an exception message, and drops the padding behind it.
QString TrimRight(const QString& S)
{
    qsizetype E = S.size();
    while (E > 0 && S[E - 1].unicode() <= 32)
        --E;
    return S.left(E);
}

// An ADO-like query needs its parameter typed as a wide string; the others let the provider decide.
TFieldType ParamTypeOf(TKMQuery* Q) { return GetDatasetDbEngine(Q) == dbtADO ? ftWideString : ftUnknown; }

// NULL and an empty text become the same value here, so callers test with isEmpty alone. The text
// is not trimmed; callers that compare it or use it as a name put it through Tr.
QString Str(TKMQuery* Q, const QString& Field)
{
    const TField& F = Q->FieldByName(Field);
    return F.IsNull() ? QString() : F.AsString();
}
QString StrAt(TKMQuery* Q, int Index)
{
    const TField& F = Q->Fields()[Index];
    return F.IsNull() ? QString() : F.AsString();
}

// Closes the query when the scope ends, also by an exception.
struct TCloseGuard {
    // Borrowed, not owned: the guard closes the query but leaves the object to the caller, who
    // goes on using it.
    TKMQuery* Q;
    ~TCloseGuard()
    {
        // A destructor is noexcept by default, so an exception that left it would end the program.
        // An error while closing is therefore dropped, which also keeps the exception that may
        // already be on its way.
        try {
            Q->Close();
        } catch (...) {
        }
    }
};

// Sets SQL, binds one parameter and opens the query.
void OpenBound(TKMQuery* Q, const QString& SQL, const QString& Param, const QString& Value)
{
    // The text goes in before the value because the parameter belongs to that statement, and the
    // value before Open because the statement runs with it. Closing is left to the caller, which
    // holds a TCloseGuard made before this call.
    SetQuerySQL(SQL, Q);
    SetQueryParamValue(Q, Param, Value, ParamTypeOf(Q));
    Q->Open();
}

// The rows of a bound catalog statement, each the trimmed texts of the named fields (or of the
// first Count fields when no names are given).
using TRows = std::vector<QStringList>;
TRows ReadRows(TKMQuery* Q, const QString& SQL, const QString& Param, const QString& Value, const QStringList& Fields)
{
    // Made before the query is opened, so a failure in opening or reading closes it as well. When
    // the function returns, the rows are in memory and the query is free for another statement,
    // even while the caller loops over the result.
    TCloseGuard G{Q};
    OpenBound(Q, SQL, Param, Value);
    TRows Rows;
    while (!Q->Eof()) {
        QStringList Row;
        // The texts follow the order of Fields, not that of the SELECT list. Callers address them
        // by position, so a change to a field list must be matched in the R[...] indexes that read
        // it.
        for (const QString& F : Fields)
            Row << Tr(Str(Q, F));
        Rows.push_back(Row);
        Q->Next();
    }
    return Rows;
}

// The order by position is what makes a composite key come out right: an index on (B, A) must not
// turn into (A, B). The name is the one selected column, which IndexColumnLists reads by index 0.
const QString IndexColumnsSQL = QStringLiteral(
    "SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :IndexName ORDER BY RDB$FIELD_POSITION");

// The columns of each index, in key order, as lists of identifiers: one prepared statement for
// all of them, the index name bound, never put into the statement text.
QStringList IndexColumnLists(TKMQuery* Q, const QStringList& IndexNames)
{
    // The result has one entry for each name given, in the same order, also for a repeated name or
    // an index without segments (an empty text). Callers rely on this when they match lists to
    // statements by position.
    QStringList Lists;
    if (IndexNames.isEmpty())
        return Lists;
    SetQuerySQL(IndexColumnsSQL, Q);
    PrepareQuery(Q);
    for (const QString& IndexName : IndexNames) {
        // Each round closes the last result, binds the next name and opens again, while the
        // prepared statement stays in place.
        Q->Close();
        SetQueryParamValue(Q, QStringLiteral("IndexName"), IndexName, ParamTypeOf(Q));
        Q->Open();
        QStringList Cols;
        for (; !Q->Eof(); Q->Next())
            Cols << FBQuoteIdentifier(Tr(StrAt(Q, 0)));
        Q->Close();
        Lists << Cols.join(QStringLiteral(", "));
    }
    // An error in the loop skips this line. The callers run inside TScript::Guarded, which
    // unprepares and closes the query in that case.
    UnprepareQuery(Q);
    return Lists;
}

// An expression in one pair of parentheses: the server keeps an index expression with the
// parentheses it was written with, so a second pair would change it.
QString Parenthesized(const QString& Expr)
{
    // Having a parenthesis at both ends is not enough: "(A)+(B)" has them, yet they are not a
    // pair. The scan looks for the place where the first one closes. Here the depth falls to 0 at
    // index 2, not at the last index 6, so the result is "((A)+(B))"; for "(A+B)" it falls to 0 at
    // the last index 4 and the text is returned unchanged.
    if (Expr.startsWith(u'(') && Expr.endsWith(u')')) {
        int Depth = 0;
        QChar Quote;
        for (qsizetype I = 0; I < Expr.size(); ++I) {
            const QChar C = Expr[I];
            if (!Quote.isNull()) {
                // Characters inside quotes are skipped, so a parenthesis in a literal such as ')'
                // does not count. A doubled quote closes the literal and opens it again at the
                // next character, which leaves the state right.
                if (C == Quote)
                    Quote = QChar();
                continue;
            }
            if (C == u'\'' || C == u'"')
                Quote = C;
            else if (C == u'(')
                ++Depth;
            else if (C == u')' && --Depth == 0)
                return I == Expr.size() - 1 ? Expr : u'(' + Expr + u')';
        }
    }
    // Reached by a text that does not start and end with parentheses, and by one whose first
    // parenthesis is never closed outside quotes.
    return u'(' + Expr + u')';
}

// Constraints whose names the server made up pass always; named ones only when asked for.
bool IsSystemNamed(const QString& Name) { return Name.startsWith(QLatin1String("INTEG_")); }

// The grantee kind of an RDB$USER_TYPE and the grantee written after it: objects are
// identifiers, users and roles are written as read.
QString Grantee(const QString& UserType, const QString& User)
{
    // The codes arrive as trimmed text, so plain comparison is enough. Types 8 (user) and 13
    // (role) match none of the tests and fall through to the unchanged name.
    if (UserType == u"1")
        return QStringLiteral("VIEW ") + FBQuoteIdentifier(User);
    if (UserType == u"2")
        return QStringLiteral("TRIGGER ") + FBQuoteIdentifier(User);
    if (UserType == u"5")
        return QStringLiteral("PROCEDURE ") + FBQuoteIdentifier(User);
    return User;
}

QString Section(const QString& Title) { return QStringLiteral("/* ") + Title + QStringLiteral(" */\r\n"); }

// The name a script creates: a name in double quotes stays, any other becomes an identifier.
QString ScriptName(const QString& ObjectType, const QString& Name)
{
    // The type decides first: a user or role name is returned as given, with no quoting at all.
    // For other types ORDERS stays ORDERS, orders becomes "orders", and a name that already has
    // its double quotes is kept, since FBQuoteIdentifier would quote it a second time.
    if (ObjectType == u"USER" || ObjectType == u"ROLE")
        return Name;
    if (IsQuotedIdentifier(Name, qsDoubleQuotes))
        return Name;
    return FBQuoteIdentifier(Name);
}

// The stored name of a name that a caller may have given in double quotes.
QString CatalogName(const QString& Name)
{
    // Catalog columns hold names without quotes, and the result is bound as a value to be compared
    // with them. A name given as "My Table" with its quotes must therefore be looked up without
    // them.
    return IsQuotedIdentifier(Name, qsDoubleQuotes) ? UnquoteIdentifier(Name, qsDoubleQuotes) : Name;
}

// The state of one script under construction, passed by reference through the functions of one
// FBBuildObjectDDL call. Sections append to Text, and the query is borrowed from the caller.
struct TScript {
    TKMQuery* Q;
    // May be null, which stands for the bare object without extras. Code that reads an option
    // tests the pointer first; Passes does not, and is called just in table sections that run
    // after TableScript has returned for null options.
    const TDDLOptions* Opt;
    // What the caller wants behind each statement in addition to the semicolon. FBBuildObjectDDL
    // leaves it empty when the caller's delimiter is itself ";".
    QString Delim;
    QString Text;

    // True once the main statement has its terminator. Script functions that write the terminator
    // themselves must set it before they call Comments, or a second delimiter would follow.
    bool Ended = false;
    // Receives NAME=value lines about the object, and is null when the caller does not want them.
    QStringList* Attrs = nullptr;

    // With an empty Delim this gives ";" and a line break; with "^" it gives ";^" and a line
    // break.
    QString End() const { return QStringLiteral(";") + Delim + CRLF; }
    // Ends a view, procedure or trigger statement (which carries no ";") once, before the
    // statements that follow it.
    void EndObjectStatement()
    {
        // Both Comments and ObjectGrants call this, and the flag lets the first call alone take
        // effect. When neither has anything to add, the object's statement stays without a
        // delimiter at its end. An empty Text is marked as ended too, but gets no delimiter.
        if (!Ended && !Text.isEmpty())
            Text += Delim + CRLF;
        Ended = true;
    }
    // Runs one section; an error leaves a note in the script and the next section runs.
    template <class F>
    void Guarded(F&& Body)
    {
        try {
            Body();
        } catch (const std::exception&) {
            // Whatever Body had appended before the error stays in the script, with the note
            // behind it.
            Text += CannotExtract;
        }
        // Runs after success as well as after an error, so the next section finds the query closed
        // and with no statement prepared. Errors here are dropped, because the text of the section
        // is already settled.
        try {
            UnprepareQuery(Q);
            Q->Close();
        } catch (...) {
        }
    }
    // A constraint named INTEG_12 passes whatever the options say; one named CK_PRICE passes with
    // AddNamedConstraints alone.
    bool Passes(const QString& Constraint) const { return IsSystemNamed(Constraint) || Opt->AddNamedConstraints; }
    QString ConstraintClause(const QString& Constraint) const
    {
        // A generated name is left out so that the server makes up a new one; INTEG_12 may already
        // belong to another constraint where the script runs. A name the user gave is written as
        // an identifier, with a blank in front so that it can follow "ADD" directly.
        return IsSystemNamed(Constraint) ? QString() : QStringLiteral(" CONSTRAINT ") + FBQuoteIdentifier(Constraint);
    }
};

// Rows with the letter M record role membership, not a privilege on the relation, and are filtered
// out. RDB$FIELD_NAME is filled for a privilege on a single column and NULL for one on the whole
// relation. The ordering keeps the script the same from run to run.
const QString GrantsOnTableSQL = QStringLiteral(
    "SELECT PRV.RDB$USER, PRV.RDB$GRANT_OPTION, PRV.RDB$FIELD_NAME, PRV.RDB$USER_TYPE, PRV.RDB$PRIVILEGE FROM "
    "RDB$USER_PRIVILEGES PRV, RDB$RELATIONS REL WHERE PRV.RDB$RELATION_NAME = :TableName AND REL.RDB$RELATION_NAME = "
    "PRV.RDB$RELATION_NAME AND PRV.RDB$PRIVILEGE <> 'M' ORDER BY PRV.RDB$USER_TYPE, PRV.RDB$USER, PRV.RDB$FIELD_NAME, "
    "PRV.RDB$GRANT_OPTION");

// GRANT of the privilege letter (on one column when given) on On to To; empty for a letter
// that is no privilege (role membership).
QString GrantStatement(const TScript& S, const QString& Letter, const QString& Column, const QString& On,
                       const QString& To, const QString& GrantOption)
{
    // On and To must come in ready to write, while Column is quoted here. Letter U, column PRICE,
    // On ITEMS, To CLERK and grant option "1" give GRANT UPDATE (PRICE) ON ITEMS TO CLERK WITH
    // GRANT OPTION and the terminator. The empty result for an unknown letter lets callers append
    // it without a test.
    const QString Word = FBPrivilegeWord(Letter.left(1).toUpper());
    if (Word.isEmpty())
        return {};
    return QStringLiteral("GRANT ") + Word + (Column.isEmpty() ? QString() : QStringLiteral(" (") + FBQuoteIdentifier(Column) + u')') +
           QStringLiteral(" ON ") + On + QStringLiteral(" TO ") + To +
           (GrantOption == u"1" ? QStringLiteral(" WITH GRANT OPTION") : QString()) + S.End();
}

// The grants on a table or view: one GRANT statement per privilege row.
void GrantsOnRelation(TScript& S, const QString& ObjectName, const QString& QName)
{
    // The lookup uses the stored name of the source, the statements use QName. When a table is
    // scripted under a new name, the grants of the old one are thus written for the new one.
    const TRows Rows =
        ReadRows(S.Q, GrantsOnTableSQL, QStringLiteral("TableName"), ObjectName,
                 {QStringLiteral("RDB$USER"), QStringLiteral("RDB$GRANT_OPTION"), QStringLiteral("RDB$FIELD_NAME"),
                  QStringLiteral("RDB$USER_TYPE"), QStringLiteral("RDB$PRIVILEGE")});
    // The indexes follow the field list above: R[4] is the privilege letter, R[2] the column, R[3]
    // and R[0] the type and name of the grantee, R[1] the grant option.
    for (const QStringList& R : Rows)
        S.Text += GrantStatement(S, R[4], R[2], QName, Grantee(R[3], R[0]), R[1]);
}

// The type definition of the current row of a catalog query that reads the type columns of
// RDB$FIELDS under the names of the column query (FIELD_TYPE, FIELD_LENGTH, ...).
QString RowType(TKMQuery* Q, TkmColDef* Item, bool NotNull, const QString& Default, const QString& Computed,
                const QString& Collation)
{
    // The query must stand on a row and must select all these aliases; a NULL value is fine and
    // arrives as an empty text. Nullability, default, computed source and collation come from the
    // caller instead, because identity columns and domains leave some of them out or write them
    // elsewhere.
    const auto V = [Q](const char* F) { return Tr(Str(Q, QString::fromLatin1(F))); };
    return FBFieldTypeToSQL(Item, StrToInt(V("FIELD_TYPE")), NotNull, V("FIELD_SUB_TYPE"), Default, Computed,
                            V("FIELD_LENGTH"), V("FIELD_PRECISION"), V("FIELD_SCALE"), V("BYTES_PER_CHARACTER"),
                            V("CHARACT_LENGTH"), V("SEGMENT_LENGTH"), V("CHARACTER_SET"), Collation);
}

// A text as an SQL string literal.
QString Literal(const QString& Text) { return u'\'' + QString(Text).replace(u'\'', QLatin1String("''")) + u'\''; }

// The catalog table and name column that hold the description of an object kind.
struct TCommentSource {
    const char* Kind;
    const char* Table;
    const char* NameField;
};
// The kinds are the type words that FBBuildObjectDDL and the script functions pass to Comments; a
// kind that is not listed gets no object comment. The table and column names are constants of this
// list and go into the statement text, whereas the object name is bound as a parameter.
constexpr TCommentSource CommentSources[] = {
    {"TABLE", "RDB$RELATIONS", "RDB$RELATION_NAME"},      {"VIEW", "RDB$RELATIONS", "RDB$RELATION_NAME"},
    {"PROCEDURE", "RDB$PROCEDURES", "RDB$PROCEDURE_NAME"}, {"TRIGGER", "RDB$TRIGGERS", "RDB$TRIGGER_NAME"},
    {"EXCEPTION", "RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME"}, {"SEQUENCE", "RDB$GENERATORS", "RDB$GENERATOR_NAME"},
    {"DOMAIN", "RDB$FIELDS", "RDB$FIELD_NAME"},            {"ROLE", "RDB$ROLES", "RDB$ROLE_NAME"},
};

// COMMENT ON statements for the object's description and, for tables and views, its columns'
// descriptions, each when the options ask for it.
void Comments(TScript& S, const QString& Kind, const QString& ObjectName, const QString& QName)
{
    // Null options turn both flags off, and the function then leaves the script untouched, without
    // a heading or a terminator.
    const bool Object = S.Opt && S.Opt->AddObjectComments;
    const bool Columns = S.Opt && S.Opt->AddColumnComments && (Kind == u"TABLE" || Kind == u"VIEW");
    if (!Object && !Columns)
        return;
    // A view, procedure or trigger is still open at this point, and a COMMENT statement written
    // now would become part of its body. For the other kinds Ended is already set and nothing
    // happens.
    S.EndObjectStatement();
    S.Text += Section(QStringLiteral("Add object comments"));
    if (Object) {
        for (const TCommentSource& C : CommentSources) {
            if (Kind != QLatin1String(C.Kind))
                continue;
            // Object and column comments run in separate guarded sections, so a failure in reading
            // one leaves the other to be tried.
            S.Guarded([&] {
                const TRows Rows =
                    ReadRows(S.Q,
                             QStringLiteral("SELECT RDB$DESCRIPTION FROM %1 WHERE %2 = :ObjectName")
                                 .arg(QLatin1String(C.Table), QLatin1String(C.NameField)),
                             QStringLiteral("ObjectName"), ObjectName, {QStringLiteral("RDB$DESCRIPTION")});
                // No row and a blank description both end the section here with no statement. The
                // return leaves the lambda alone, so Guarded still cleans up the query.
                if (Rows.empty() || Rows.front()[0].isEmpty())
                    return;
                // Literal doubles the quotes, so the description It's old is written as 'It''s
                // old', while the attribute line below gets the text as read.
                S.Text += QStringLiteral("COMMENT ON ") + Kind + u' ' + QName + QStringLiteral(" IS ") + Literal(Rows.front()[0]) + S.End();
                if (S.Attrs)
                    *S.Attrs << QStringLiteral("COMMENTS=") + Rows.front()[0];
            });
        }
    }
    if (Columns)
        S.Guarded([&] {
            const TRows Rows = ReadRows(S.Q,
                                        QStringLiteral("SELECT RDB$FIELD_NAME, RDB$DESCRIPTION FROM RDB$RELATION_FIELDS "
                                                       "WHERE RDB$RELATION_NAME = :ObjectName AND RDB$DESCRIPTION IS NOT NULL "
                                                       "ORDER BY RDB$FIELD_POSITION"),
                                        QStringLiteral("ObjectName"), ObjectName,
                                        {QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("RDB$DESCRIPTION")});
            // The query drops NULL descriptions, but one made up of blanks passes it and becomes
            // empty by the trimming in ReadRows, hence the second test.
            for (const QStringList& R : Rows)
                if (!R[1].isEmpty())
                    S.Text += QStringLiteral("COMMENT ON COLUMN ") + QName + u'.' + FBQuoteIdentifier(R[0]) +
                              QStringLiteral(" IS ") + Literal(R[1]) + S.End();
        });
}

// Writes the table, its data, comments, keys, checks, unique constraints, indexes and grants, each
// part under its own option. ObjectName is the stored name used for catalog lookups, QName the
// table the statements create, QSource the table that data is copied from. Rows are copied before
// keys and indexes are added, so these are applied to the filled table. A caller may pass the
// column definitions in FieldDefsText; the catalog is then not read for the CREATE statement.
void TableScript(TScript& S, const QString& NewName, const QString& ObjectName, const QString& QName,
                 const QString& QSource, QString FieldDefsText)
{
    const TDDLOptions* O = S.Opt;
    QStringList Stored;
    // Without options the script is the CREATE TABLE statement alone.
    if (!O || O->CreateTable) {
        // Stored is filled as a side result of this call. With definitions given by the caller it
        // stays empty, and the copy section reads the names itself.
        if (FieldDefsText.isEmpty())
            FieldDefsText = FBGetFieldDefs(S.Q, ObjectName, nullptr, &Stored);
        S.Text += Section(QStringLiteral("Create table"));
        // The column text carries its own line breaks and the commas between columns, so it needs
        // just the parentheses around it. Firebird lets data statements use a new table only after
        // the transaction that created it is committed, hence the COMMIT ahead of the copy.
        if (FieldDefsText.isEmpty())
            S.Text += CannotExtract;
        else
            S.Text += QStringLiteral("CREATE TABLE ") + QName + QStringLiteral(" (") + CRLF + FieldDefsText +
                      QStringLiteral(");") + S.Delim + CRLF + QStringLiteral("COMMIT;") + S.Delim + CRLF;
    }
    if (!O)
        return;

    // A copy needs a second table as its target. Names are compared without regard to case, so
    // ITEMS and items count as the same table and nothing is copied.
    if (O->CopyData && NewName.compare(ObjectName, Qt::CaseInsensitive) != 0) {
        S.Text += Section(QStringLiteral("Copy table data"));
        // The stored columns are read here when the create section did not read them; a table
        // whose columns cannot be read gets no statement rather than an empty column list.
        if (Stored.isEmpty())
            FBGetFieldDefs(S.Q, ObjectName, nullptr, &Stored);
        if (!Stored.isEmpty()) {
            QString Block;
            // The same block serves as the target list and as the SELECT list, so both sides name
            // the same columns in the same order. Computed columns are missing from Stored, as
            // they cannot be inserted into.
            for (int I = 0; I < Stored.size(); ++I)
                Block += QStringLiteral("  ") + FBQuoteIdentifier(Stored[I]) + (I + 1 < Stored.size() ? QStringLiteral(",") : QString()) + CRLF;
            S.Text += QStringLiteral("insert into ") + QName + u'(' + CRLF + Block + u')' + CRLF +
                      QStringLiteral("select ") + CRLF + Block + QStringLiteral("from ") + QSource + u';' + S.Delim + CRLF +
                      QStringLiteral("COMMIT;") + S.Delim + CRLF;
        }
    }

    // The statements above end with their own delimiter, so Comments must not add another one.
    S.Ended = true;
    Comments(S, QStringLiteral("TABLE"), ObjectName, QName);

    if (O->CreatePrimaryKey) {
        S.Text += Section(QStringLiteral("Create primary key"));
        S.Guarded([&] {
            // Key order, not name order: a composite key keeps the order of its columns. A key
            // whose name the user gave keeps it when named constraints are asked for.
            const TRows Rows = ReadRows(
                S.Q,
                QStringLiteral("select s.rdb$field_name, rc.rdb$constraint_name from rdb$relation_constraints rc "
                               "join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name where "
                               "(rc.rdb$constraint_type = 'PRIMARY KEY') and (rc.rdb$relation_name = :TableName) "
                               "order by s.rdb$field_position"),
                QStringLiteral("TableName"), ObjectName,
                {QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("RDB$CONSTRAINT_NAME")});
            QStringList Cols;
            for (const QStringList& R : Rows)
                Cols << FBQuoteIdentifier(R[0]);
            // The rows differ in the column but share one constraint name, so the first row is
            // enough for it. A table without a primary key gets the heading and no statement.
            if (!Cols.isEmpty()) {
                const QString Name = Rows.front()[1];
                // The key itself is written whatever its name is. AddNamedConstraints decides
                // about the name alone, unlike the sections below, where a named constraint is
                // left out as a whole when the option is off.
                S.Text += QStringLiteral("ALTER TABLE ") + QName + QStringLiteral(" ADD") +
                          (S.Opt->AddNamedConstraints ? S.ConstraintClause(Name) : QString()) +
                          QStringLiteral(" PRIMARY KEY (") + Cols.join(QStringLiteral(", ")) + u')' + S.End();
            }
        });
    }

    if (O->CreateForeignKeys) {
        S.Text += Section(QStringLiteral("Create foreign keys"));
        S.Guarded([&] {
            // A is the foreign key, B its reference rule and C the key it points to. The index
            // behind A gives the referencing columns and the index behind C the referenced ones,
            // both read later by IndexColumnLists.
            const TRows Rows = ReadRows(
                S.Q,
                QStringLiteral(
                    "select A.RDB$CONSTRAINT_NAME, C.RDB$RELATION_NAME, B.RDB$DELETE_RULE, B.RDB$UPDATE_RULE, "
                    "A.RDB$INDEX_NAME AS INDEX_NAME1, C.RDB$INDEX_NAME AS INDEX_NAME2 from RDB$REF_CONSTRAINTS B, "
                    "RDB$RELATION_CONSTRAINTS A, RDB$RELATION_CONSTRAINTS C, RDB$INDICES I where (A.RDB$CONSTRAINT_TYPE "
                    "= 'FOREIGN KEY') AND (A.RDB$CONSTRAINT_NAME = B.RDB$CONSTRAINT_NAME) AND (B.RDB$CONST_NAME_UQ = "
                    "C.RDB$CONSTRAINT_NAME) AND (I.RDB$INDEX_NAME = A.RDB$INDEX_NAME) AND (A.RDB$RELATION_NAME = "
                    ":TableName) ORDER BY 1"),
                QStringLiteral("TableName"), ObjectName,
                {QStringLiteral("RDB$CONSTRAINT_NAME"), QStringLiteral("RDB$RELATION_NAME"),
                 QStringLiteral("RDB$DELETE_RULE"), QStringLiteral("RDB$UPDATE_RULE"), QStringLiteral("INDEX_NAME1"),
                 QStringLiteral("INDEX_NAME2")});
            // A statement whose column lists are still placeholders, with the two indexes they
            // come from. Holding the statements back lets all the lists be read with one prepared
            // statement.
            struct THeld {
                QString SQL, Index1, Index2;
            };
            std::vector<THeld> Held;
            for (const QStringList& R : Rows) {
                if (!S.Passes(R[0]))
                    continue;
                QString L = QStringLiteral("ALTER TABLE ") + QName + QStringLiteral(" ADD") + S.ConstraintClause(R[0]) +
                            QStringLiteral(" FOREIGN KEY (%List1) REFERENCES ") + FBQuoteIdentifier(R[1]) +
                            QStringLiteral(" (%List2)");
                // RESTRICT is what the catalog holds when no action was declared, so it is not
                // written. The rules were trimmed by ReadRows, without which the padded value
                // would not compare equal.
                if (R[2] != u"RESTRICT" && !R[2].isEmpty())
                    L += QStringLiteral(" ON DELETE ") + R[2];
                if (R[3] != u"RESTRICT" && !R[3].isEmpty())
                    L += QStringLiteral(" ON UPDATE ") + R[3];
                Held.push_back({L, R[4], R[5]});
            }
            QStringList Indexes;
            for (const THeld& H : Held)
                Indexes << H.Index1 << H.Index2;
            const QStringList Lists = IndexColumnLists(S.Q, Indexes);
            for (size_t I = 0; I < Held.size(); ++I) {
                // The column lists go in last, so that a name holding "%List2" stays as it is.
                QString& SQL = Held[I].SQL;
                // The 6 is the length of the placeholder. The last match is the right one here,
                // because the actions that may follow it cannot contain the placeholder, while a
                // table name ahead of it might.
                SQL.replace(SQL.lastIndexOf(QStringLiteral("%List2")), 6, Lists[qsizetype(2 * I + 1)]);
                SQL.replace(SQL.indexOf(QStringLiteral("%List1")), 6, Lists[qsizetype(2 * I)]);
                S.Text += SQL + S.End();
            }
        });
    }

    if (O->CreateCheckConstraints) {
        S.Text += Section(QStringLiteral("Create check constraints"));
        S.Guarded([&] {
            TCloseGuard G{S.Q};
            // The server carries out a check constraint by triggers, one for inserts and one for
            // updates. Trigger type 1 (before insert) picks one of them, so the constraint is
            // written once.
            OpenBound(S.Q,
                      QStringLiteral("SELECT * FROM RDB$TRIGGERS TRG JOIN RDB$CHECK_CONSTRAINTS CHK ON   "
                                     "TRG.RDB$TRIGGER_NAME = CHK.RDB$TRIGGER_NAME WHERE   TRG.RDB$RELATION_NAME = "
                                     ":TableName AND   TRG.RDB$TRIGGER_TYPE = 1 AND   EXISTS (SELECT RDB$CONSTRAINT_NAME "
                                     "FROM RDB$RELATION_CONSTRAINTS RELC WHERE     CHK.RDB$CONSTRAINT_NAME = "
                                     "RELC.RDB$CONSTRAINT_NAME) ORDER BY CHK.RDB$CONSTRAINT_NAME"),
                      QStringLiteral("TableName"), ObjectName);
            // Rows are turned into text while the query is open. That works because nothing in the
            // loop runs another statement on it; a further lookup here would need the rows
            // collected first.
            while (!S.Q->Eof()) {
                const QString Name = Tr(Str(S.Q, QStringLiteral("RDB$CONSTRAINT_NAME")));
                if (S.Passes(Name)) {
                    // The constraint goes onto the table being created, not back onto its source.
                    QString L = QStringLiteral("ALTER TABLE ") + QName + QStringLiteral(" ADD") + S.ConstraintClause(Name);
                    const TField& Src = S.Q->FieldByName(QStringLiteral("RDB$TRIGGER_SOURCE"));
                    // The trigger source holds the constraint as it was declared, with the word
                    // CHECK at its start, so it follows the ADD clause unchanged.
                    if (!Src.IsNull())
                        L += u' ' + Src.AsString();
                    S.Text += L + S.End();
                }
                S.Q->Next();
            }
        });
        // Unique constraints have no option of their own and come with the check constraints.
        S.Text += Section(QStringLiteral("Create unique constraints"));
        S.Guarded([&] {
            const TRows Rows =
                ReadRows(S.Q,
                         QStringLiteral("select A.RDB$CONSTRAINT_NAME, A.RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS A "
                                        "where (A.RDB$CONSTRAINT_TYPE = 'UNIQUE') AND (A.RDB$RELATION_NAME = :TableName) "
                                        "ORDER BY 1"),
                         QStringLiteral("TableName"), ObjectName,
                         {QStringLiteral("RDB$CONSTRAINT_NAME"), QStringLiteral("RDB$INDEX_NAME")});
            std::vector<std::pair<QString, QString>> Held;
            for (const QStringList& R : Rows)
                if (S.Passes(R[0]))
                    Held.emplace_back(QStringLiteral("ALTER TABLE ") + QName + QStringLiteral(" ADD") +
                                          S.ConstraintClause(R[0]) + QStringLiteral(" UNIQUE (%List1)"),
                                      R[1]);
            QStringList Indexes;
            for (const auto& H : Held)
                Indexes << H.second;
            const QStringList Lists = IndexColumnLists(S.Q, Indexes);
            for (size_t I = 0; I < Held.size(); ++I) {
                QString SQL = Held[I].first;
                // The placeholder stands at the very end of the text, so the last match is the
                // right one even if a table or constraint name holds the same characters.
                S.Text += SQL.replace(SQL.lastIndexOf(QStringLiteral("%List1")), 6, Lists[qsizetype(I)]) + S.End();
            }
        });
    }

    if (O->CreateIndexes) {
        S.Text += Section(QStringLiteral("Create indices"));
        S.Guarded([&] {
            // The outer join with the NULL test leaves out indexes that belong to a primary key,
            // foreign key or unique constraint. The server creates those together with the
            // constraint, and a CREATE INDEX for them would make a second one.
            const TRows Rows = ReadRows(
                S.Q,
                QStringLiteral("select i.rdb$index_name, i.rdb$unique_flag, i.rdb$index_inactive, i.rdb$index_type, "
                               "i.rdb$expression_source, i.rdb$description from rdb$indices i left join "
                               "rdb$relation_constraints rc on i.rdb$index_name = rc.rdb$index_name where "
                               "(rc.rdb$constraint_name is null) AND (i.RDB$RELATION_NAME = :TableName) ORDER BY 1"),
                QStringLiteral("TableName"), ObjectName,
                {QStringLiteral("RDB$INDEX_NAME"), QStringLiteral("RDB$UNIQUE_FLAG"), QStringLiteral("RDB$INDEX_INACTIVE"),
                 QStringLiteral("RDB$INDEX_TYPE"), QStringLiteral("RDB$EXPRESSION_SOURCE")});
            QStringList Indexes;
            // An index on an expression has no column list to look up, so Lists can be shorter
            // than Rows.
            for (const QStringList& R : Rows)
                if (R[4].isEmpty())
                    Indexes << R[0];
            const QStringList Lists = IndexColumnLists(S.Q, Indexes);
            // Steps through Lists for column indexes alone. With IX_A on columns, IX_B on an
            // expression and IX_C on columns, Lists has two entries and IX_C takes entry 1. The
            // emptiness test on R[4] must therefore be the same in this loop and in the one that
            // filled Indexes.
            qsizetype Next = 0;
            for (const QStringList& R : Rows) {
                QString L = QStringLiteral("CREATE ") + (R[1] == u"1" ? QStringLiteral("UNIQUE ") : QString()) +
                            (R[3] == u"1" ? QStringLiteral("DESCENDING ") : QString()) + QStringLiteral("INDEX ") +
                            FBQuoteIdentifier(R[0]) + QStringLiteral(" ON ") + QName;
                if (R[4].isEmpty())
                    L += QStringLiteral(" (") + Lists[Next++] + u')';
                else
                    L += QStringLiteral(" COMPUTED BY ") + Parenthesized(R[4]);
                S.Text += L + S.End();
                // CREATE INDEX has no clause for an inactive index, so the state is set by a
                // statement of its own right after it.
                if (R[2] == u"1")
                    S.Text += QStringLiteral("ALTER INDEX ") + FBQuoteIdentifier(R[0]) + QStringLiteral(" INACTIVE") + S.End();
            }
        });
    }

    if (O->GrantPrivileges) {
        S.Text += Section(QStringLiteral("Grant object privileges"));
        S.Guarded([&] { GrantsOnRelation(S, ObjectName, QName); });
    }
}

// The grants after a view, procedure or trigger statement.
void ObjectGrants(TScript& S, const QString& Type, const QString& ObjectName, const QString& QName)
{
    S.EndObjectStatement();
    S.Text += Section(QStringLiteral("Grant object privileges"));
    // Privileges are written in two directions. First come those that others hold on the object,
    // which exist for procedures and views but not for triggers; after that, those that the object
    // itself holds on tables and views.
    if (Type == u"PROCEDURE") {
        S.Guarded([&] {
            const TRows Rows = ReadRows(
                S.Q,
                QStringLiteral("SELECT PRV.RDB$USER, PRV.RDB$GRANT_OPTION, PRV.RDB$FIELD_NAME, PRV.RDB$USER_TYPE, "
                               "PRV.RDB$PRIVILEGE FROM RDB$USER_PRIVILEGES PRV, RDB$PROCEDURES PRC WHERE "
                               "PRV.RDB$OBJECT_TYPE = 5 AND PRV.RDB$RELATION_NAME = PRC.RDB$PROCEDURE_NAME AND "
                               "PRC.RDB$PROCEDURE_NAME = :ObjectName AND PRV.RDB$PRIVILEGE = 'X' ORDER BY "
                               "PRV.RDB$USER_TYPE, PRV.RDB$USER, PRV.RDB$FIELD_NAME, PRV.RDB$GRANT_OPTION"),
                QStringLiteral("ObjectName"), ObjectName,
                {QStringLiteral("RDB$USER"), QStringLiteral("RDB$GRANT_OPTION"), QStringLiteral("RDB$USER_TYPE")});
            for (const QStringList& R : Rows)
                S.Text += QStringLiteral("GRANT EXECUTE ON PROCEDURE ") + QName + QStringLiteral(" TO ") +
                          Grantee(R[2], R[0]) + (R[1] == u"1" ? QStringLiteral(" WITH GRANT OPTION") : QString()) +
                          S.End();
        });
        S.Text += CRLF;
    } else if (Type == u"VIEW") {
        S.Guarded([&] { GrantsOnRelation(S, ObjectName, QName); });
        S.Text += CRLF;
    }
    // These are the RDB$USER_TYPE codes under which the object appears as a grantee, the same ones
    // that Grantee translates. Kind is the word that must stand before its name in the TO clause.
    const QString UserType = Type == u"PROCEDURE" ? QStringLiteral("5") : Type == u"TRIGGER" ? QStringLiteral("2") : QStringLiteral("1");
    const QString Kind = Type == u"PROCEDURE" ? QStringLiteral("PROCEDURE ") : Type == u"TRIGGER" ? QStringLiteral("TRIGGER ") : QStringLiteral("VIEW ");
    S.Guarded([&] {
        // The bound name is compared with RDB$USER, so the rows are grants made to the object. The
        // type code goes into the statement text, where it can be one of the three constants
        // chosen above.
        const TRows Rows = ReadRows(
            S.Q,
            QStringLiteral("SELECT PRV.RDB$USER, PRV.RDB$GRANT_OPTION, PRV.RDB$FIELD_NAME, PRV.RDB$USER_TYPE, "
                           "PRV.RDB$PRIVILEGE, PRV.RDB$RELATION_NAME FROM RDB$USER_PRIVILEGES PRV, RDB$RELATIONS REL "
                           "WHERE PRV.RDB$RELATION_NAME = REL.RDB$RELATION_NAME AND PRV.RDB$USER = :ObjectName AND "
                           "PRV.RDB$USER_TYPE = %1 AND PRV.RDB$PRIVILEGE <> 'M' ORDER BY PRV.RDB$USER, "
                           "PRV.RDB$FIELD_NAME, PRV.RDB$GRANT_OPTION")
                .arg(UserType),
            QStringLiteral("ObjectName"), ObjectName,
            {QStringLiteral("RDB$GRANT_OPTION"), QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("RDB$PRIVILEGE"),
             QStringLiteral("RDB$RELATION_NAME")});
        // The relation is now the target and the object the receiver. A trigger LOG_ITEMS that may
        // insert into AUDIT_LOG gives GRANT INSERT ON AUDIT_LOG TO TRIGGER LOG_ITEMS.
        for (const QStringList& R : Rows)
            S.Text += GrantStatement(S, R[2], R[1], FBQuoteIdentifier(R[3]), Kind + QName, R[0]);
    });
}

void ViewScript(TScript& S, const QString& ObjectName, const QString& QName)
{
    {
        TCloseGuard G{S.Q};
        // Returns one row for each view column in column order, with the same view source repeated
        // in all of them.
        OpenBound(S.Q,
                  QStringLiteral(
                      "select rt.rdb$view_source as A_SOURCE, rf.RDB$FIELD_POSITION as FIELD_POSITION, "
                      "rf.rdb$field_name as FIELD_NAME from rdb$types t join rdb$fields f on (t.rdb$type = "
                      "f.rdb$field_type) join rdb$relation_fields rf on (f.rdb$field_name = rf.rdb$field_source) join "
                      "rdb$relations rt on (rf.rdb$relation_name = rt.rdb$relation_name) where f.rdb$field_name = "
                      "rf.rdb$field_source   and t.rdb$type = f.rdb$field_type   and t.RDB$FIELD_NAME = "
                      "'RDB$FIELD_TYPE'   and rt.rdb$relation_name = :ObjectName order by 2"),
                  QStringLiteral("ObjectName"), ObjectName);
        QString Source;
        bool First = true;
        while (!S.Q->Eof()) {
            // The header replaces Text rather than being appended to it, which must happen just
            // once, on the first row.
            if (First)
                S.Text = QStringLiteral("CREATE VIEW ") + QName + QStringLiteral(" (") + CRLF;
            First = false;
            S.Text += QStringLiteral("  ") + FBQuoteIdentifier(Tr(Str(S.Q, QStringLiteral("FIELD_NAME"))));
            Source = Str(S.Q, QStringLiteral("A_SOURCE"));
            S.Q->Next();
            // The query moves on before the comma is decided, because a comma belongs after a
            // column only when another one follows. Columns ID and CODE give "ID," and then
            // "CODE". Name and source of the current row must be read before the move.
            if (!S.Q->Eof())
                S.Text += u',';
            S.Text += CRLF;
        }
        // No terminator is written: the statement stays open until EndObjectStatement closes it on
        // behalf of the comments or grants.
        S.Text += QStringLiteral(")") + CRLF + QStringLiteral("AS") + CRLF + TrimLeft(Source);
    }
    // Comes after the inner block, whose guard has closed the query by now, because Comments runs
    // its own statements on the same query.
    Comments(S, QStringLiteral("VIEW"), ObjectName, QName);
    if (S.Opt && S.Opt->GrantPrivileges)
        ObjectGrants(S, QStringLiteral("VIEW"), ObjectName, QName);
}

void RoleScript(TScript& S, const QString& ObjectName, const QString& QName)
{
    S.Text = QStringLiteral("CREATE ROLE ") + QName + S.End();
    S.Ended = true;
    Comments(S, QStringLiteral("ROLE"), ObjectName, QName);
    if (!(S.Opt && S.Opt->GrantPrivileges))
        return;
    S.Text += CRLF + Section(QStringLiteral("Grant object privileges"));
    S.Guarded([&] {
        // Reads what the role, as a grantee of type 13, has been given. Rows for role membership
        // are not filtered out here; GrantStatement returns an empty text for their letter.
        const TRows Rows = ReadRows(
            S.Q,
            QStringLiteral("SELECT PRV.RDB$GRANT_OPTION, PRV.RDB$FIELD_NAME, PRV.RDB$USER_TYPE, PRV.RDB$PRIVILEGE, "
                           "PRV.RDB$RELATION_NAME, PRV.RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES PRV WHERE PRV.RDB$USER = "
                           ":ObjectName AND PRV.RDB$USER_TYPE = 13 ORDER BY PRV.RDB$USER, PRV.RDB$FIELD_NAME, "
                           "PRV.RDB$GRANT_OPTION"),
            QStringLiteral("ObjectName"), ObjectName,
            {QStringLiteral("RDB$GRANT_OPTION"), QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("RDB$PRIVILEGE"),
             QStringLiteral("RDB$RELATION_NAME"), QStringLiteral("RDB$OBJECT_TYPE")});
        // EXECUTE is granted on a procedure, which the statement must name as one.
        for (const QStringList& R : Rows)
            S.Text += GrantStatement(S, R[2], R[1], (R[4] == u"5" ? QStringLiteral("PROCEDURE ") : QString()) + FBQuoteIdentifier(R[3]),
                                     QName, R[0]);
    });
    S.Text += CRLF;
    S.Guarded([&] {
        // The other direction: here the role's name stands in RDB$RELATION_NAME and the rows name
        // the users (type 8) who are its members. Membership has the form GRANT role TO user, with
        // no privilege word and no ON, so GrantStatement does not fit.
        const TRows Rows = ReadRows(
            S.Q,
            QStringLiteral("SELECT PRV.RDB$GRANT_OPTION, PRV.RDB$FIELD_NAME, PRV.RDB$USER_TYPE, PRV.RDB$PRIVILEGE, "
                           "PRV.RDB$USER FROM RDB$USER_PRIVILEGES PRV WHERE PRV.RDB$RELATION_NAME = :ObjectName AND "
                           "PRV.RDB$USER_TYPE = 8 AND PRV.RDB$OBJECT_TYPE = 13 AND PRV.RDB$PRIVILEGE = 'M' ORDER BY "
                           "PRV.RDB$USER"),
            QStringLiteral("ObjectName"), ObjectName, {QStringLiteral("RDB$GRANT_OPTION"), QStringLiteral("RDB$USER")});
        for (const QStringList& R : Rows)
            S.Text += QStringLiteral("GRANT ") + QName + QStringLiteral(" TO ") + R[1] +
                      (R[0] == u"1" ? QStringLiteral(" WITH ADMIN OPTION") : QString()) + S.End();
    });
}

void ExceptionScript(TScript& S, const QString& ObjectName, const QString& QName, QStringList* Attrs)
{
    S.Text = QStringLiteral("CREATE EXCEPTION ") + QName;
    TCloseGuard G{S.Q};
    OpenBound(S.Q,
              QStringLiteral("SELECT RDB$MESSAGE AS A_TEXT, RDB$SYSTEM_FLAG FROM RDB$EXCEPTIONS WHERE "
                             "RDB$EXCEPTION_NAME = :ObjectName"),
              QStringLiteral("ObjectName"), ObjectName);
    if (S.Q->Eof())
        return;
    // Trimmed on the right alone, so blanks that start the message are kept.
    const QString Message = TrimRight(Str(S.Q, QStringLiteral("A_TEXT")));
    // The quotes are doubled in a copy. The MESSAGE attribute below gets the message without
    // doubling, since it is no SQL literal.
    S.Text += QStringLiteral(" '") + QString(Message).replace(u'\'', QLatin1String("''")) + QStringLiteral("';") +
              S.Delim + CRLF;
    if (Attrs)
        *Attrs << QStringLiteral("MESSAGE=") + Message
               << QStringLiteral("SYSTEM_FLAG=") + Tr(Str(S.Q, QStringLiteral("RDB$SYSTEM_FLAG")));
}

// Creates the generator and then sets it to the value the source has now. GEN_ID takes an
// identifier, which cannot be bound, so QSource goes into the statement text and must already be
// quoted where it needs it; the name in the WHERE clause is bound. RDB$DATABASE has one row, so
// the join gives one row for the generator.
void GeneratorScript(TScript& S, const QString& ObjectName, const QString& QName, const QString& QSource,
                     QStringList* Attrs)
{
    S.Text = QStringLiteral("CREATE GENERATOR ") + QName + S.End();
    TCloseGuard G{S.Q};
    // GEN_ID with step 0 reads the current value without changing it.
    OpenBound(S.Q,
              QStringLiteral("SELECT GEN_ID(") + QSource +
                  QStringLiteral(", 0) AS A_TEXT, RDB$SYSTEM_FLAG FROM RDB$DATABASE, RDB$GENERATORS WHERE "
                                 "RDB$GENERATOR_NAME = :ObjectName"),
              QStringLiteral("ObjectName"), ObjectName);
    // The CREATE statement is already complete with its terminator, so without a row the script
    // just has no start value.
    if (S.Q->Eof())
        return;
    const QString Value = Tr(Str(S.Q, QStringLiteral("A_TEXT")));
    S.Text += QStringLiteral("SET GENERATOR ") + QName + QStringLiteral(" TO ") + Value + S.End();
    if (Attrs)
        *Attrs << QStringLiteral("GEN_ID=") + Value
               << QStringLiteral("SYSTEM_FLAG=") + Tr(Str(S.Q, QStringLiteral("RDB$SYSTEM_FLAG")));
}

void DomainScript(TScript& S, const QString& ObjectName, const QString& QName)
{
    TCloseGuard G{S.Q};
    OpenBound(S.Q,
              QStringLiteral(
                  "select f.rdb$field_type as FIELD_TYPE, f.rdb$character_length as CHARACT_LENGTH, f.rdb$field_length as "
                  "FIELD_LENGTH, f.RDB$FIELD_PRECISION as FIELD_PRECISION, f.RDB$FIELD_SCALE as FIELD_SCALE, "
                  "cs.rdb$character_set_name as CHARACTER_SET, cs.rdb$BYTES_PER_CHARACTER as BYTES_PER_CHARACTER, "
                  "(select rdb$collation_name from rdb$collations where rdb$character_set_id = f.rdb$character_set_id "
                  "and rdb$collation_id = f.rdb$collation_id) as COLLATION_NAME, f.rdb$default_source as DEFAULT_SOURCE, "
                  "f.rdb$null_flag as NOT_NULL, f.RDB$FIELD_SUB_TYPE as FIELD_SUB_TYPE, f.RDB$SEGMENT_LENGTH as "
                  "SEGMENT_LENGTH, f.rdb$validation_source as VALIDATION_SOURCE from RDB$FIELDS f left outer join "
                  "rdb$character_sets cs on (cs.rdb$character_set_id = f.rdb$character_set_id) where "
                  "f.RDB$FIELD_NAME = :ObjectName"),
              QStringLiteral("ObjectName"), ObjectName);
    // Text is still empty here, and FBBuildObjectDDL takes that as a sign to write no comments
    // either.
    if (S.Q->Eof())
        return;
    const auto V = [&](const char* F) { return Tr(Str(S.Q, QString::fromLatin1(F))); };
    // The check goes before the collation, where the statement expects it.
    S.Text = QStringLiteral("CREATE DOMAIN ") + QName + QStringLiteral(" AS ") +
             RowType(S.Q, nullptr, V("NOT_NULL") == u"1", V("DEFAULT_SOURCE"), {}, {});
    if (!V("VALIDATION_SOURCE").isEmpty())
        S.Text += CRLF + QStringLiteral("  ") + V("VALIDATION_SOURCE");
    // RowType was given no collation so that it could be put last. A domain may then read
    // VARCHAR(10) CHARACTER SET UTF8 NOT NULL, the CHECK clause on the next line and COLLATE
    // UNICODE_CI behind it. NONE is no real collation and is skipped.
    const QString Collation = V("COLLATION_NAME");
    if (!Collation.isEmpty() && Collation != u"NONE")
        S.Text += QStringLiteral(" COLLATE ") + Collation;
    S.Text += S.End();
}

void ProcedureScript(TScript& S, const QString& ObjectName, const QString& QName, QStringList* Attrs)
{
    {
        TCloseGuard G{S.Q};
        // The character set's bytes per character are read too, so that parameter lengths
        // come out in characters (a UTF8 VARCHAR(10) stays VARCHAR(10)).
        OpenBound(S.Q,
                  QStringLiteral(
                      "SELECT p.RDB$SYSTEM_FLAG, p.RDB$PROCEDURE_NAME, p.RDB$PROCEDURE_SOURCE, pp.RDB$PARAMETER_NAME, "
                      "pp.RDB$PARAMETER_TYPE, f.RDB$FIELD_TYPE as FIELD_TYPE, t.rdb$type_name as TYPE_NAME, "
                      "f.rdb$character_length as CHARACT_LENGTH, f.rdb$field_length as FIELD_LENGTH, "
                      "f.RDB$FIELD_PRECISION as FIELD_PRECISION, f.RDB$FIELD_SCALE as FIELD_SCALE, "
                      "cs.rdb$character_set_name as CHARACTER_SET, cs.rdb$BYTES_PER_CHARACTER as BYTES_PER_CHARACTER, "
                      "f.RDB$FIELD_SUB_TYPE as FIELD_SUB_TYPE, f.RDB$SEGMENT_LENGTH as SEGMENT_LENGTH FROM "
                      "RDB$PROCEDURES p LEFT OUTER JOIN RDB$PROCEDURE_PARAMETERS pp ON (p.RDB$PROCEDURE_NAME = "
                      "pp.RDB$PROCEDURE_NAME) LEFT OUTER JOIN RDB$FIELDS f ON (pp.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME) "
                      "LEFT OUTER JOIN RDB$TYPES t ON (f.RDB$FIELD_TYPE = t.RDB$TYPE AND t.RDB$FIELD_NAME = "
                      "'RDB$FIELD_TYPE') LEFT OUTER JOIN rdb$character_sets cs on (cs.rdb$character_set_id = "
                      "f.rdb$character_set_id) WHERE p.RDB$PROCEDURE_NAME = :ObjectName ORDER BY "
                      "pp.RDB$PARAMETER_TYPE, pp.RDB$PARAMETER_NUMBER"),
                  QStringLiteral("ObjectName"), ObjectName);
        // The place right behind the procedure name, where " AS" starts. The parameter lists are
        // known only after all rows are read, so they are put in here afterwards; -1 means that no
        // row has been seen.
        qsizetype Insert = -1;
        bool AnyInput = false, AnyOutput = false;
        QString Params;
        while (!S.Q->Eof()) {
            if (Insert < 0) {
                S.Text = QStringLiteral("CREATE PROCEDURE ") + QName;
                Insert = S.Text.size();
                // The source is repeated in every row and taken from the first. It is not trimmed,
                // so the body stays as stored.
                S.Text += QStringLiteral(" AS") + CR + Str(S.Q, QStringLiteral("RDB$PROCEDURE_SOURCE"));
                if (Attrs)
                    *Attrs << QStringLiteral("SYSTEM_FLAG=") + Tr(Str(S.Q, QStringLiteral("RDB$SYSTEM_FLAG")));
            }
            const QString Name = Tr(Str(S.Q, QStringLiteral("RDB$PARAMETER_NAME")));
            // The outer join gives a procedure without parameters one row with a NULL name. The
            // header and body are in place by then, so the loop can stop.
            if (Name.isEmpty())
                break;
            const bool Output = Tr(Str(S.Q, QStringLiteral("RDB$PARAMETER_TYPE"))) == u"1";
            // Rows are sorted by parameter type, inputs (0) before outputs (1), so this branch
            // runs once. It closes the input list if there was one, and otherwise just starts a
            // new line.
            if (Output && !AnyOutput) {
                Params += (AnyInput ? QStringLiteral(")") + CR : CR) + QStringLiteral("RETURNS (") + CR;
                AnyOutput = true;
            } else if (!Output && !AnyInput) {
                Params += QStringLiteral("(") + CR;
                AnyInput = true;
            } else {
                // A further parameter of the same list: Params ends with the line break of the
                // previous one, so the comma goes in one place before the end, and "ID INTEGER"
                // gets it directly behind the type.
                Params.insert(Params.size() - 1, u',');
            }
            const QString Type = RowType(S.Q, nullptr, false, {}, {}, {});
            Params += QStringLiteral("  ") + FBQuoteIdentifier(Name) + u' ' + Type + CR;
            S.Q->Next();
        }
        // Closes whichever list came last. An input ID and an output TOTAL, both INTEGER, give the
        // lines "CREATE PROCEDURE P (", "ID INTEGER", ")", "RETURNS (", "TOTAL INTEGER", ")" and
        // "AS", followed by the body. The 3 in the replacement is the length of " AS".
        if (!Params.isEmpty()) {
            Params += QStringLiteral(")") + CR;
            // " AS" becomes a blank, the lists and "AS".
            S.Text.replace(Insert, 3, QStringLiteral(" ") + Params + QStringLiteral("AS"));
        }
        S.Text += CRLF;
    }
    Comments(S, QStringLiteral("PROCEDURE"), ObjectName, QName);
    if (S.Opt && S.Opt->GrantPrivileges)
        ObjectGrants(S, QStringLiteral("PROCEDURE"), ObjectName, QName);
}

// Codes 1 to 6 are shifted by one to index the table, so 4 reads Names[3], "AFTER UPDATE". The
// range test keeps other numbers from reading outside the array; such a code, or a text that is no
// number, comes back unchanged.
QString TriggerTypeText(const QString& Type)
{
    static const char* const Names[] = {"BEFORE INSERT", "AFTER INSERT", "BEFORE UPDATE",
                                        "AFTER UPDATE",  "BEFORE DELETE", "AFTER DELETE"};
    bool Ok = false;
    const int N = Type.toInt(&Ok);
    return Ok && N >= 1 && N <= 6 ? QString::fromLatin1(Names[N - 1]) : Type;
}

void TriggerScript(TScript& S, const QString& ObjectName, const QString& QName, QStringList* Attrs)
{
    {
        TCloseGuard G{S.Q};
        OpenBound(S.Q,
                  QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_INACTIVE, RDB$RELATION_NAME, "
                                 "RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_SOURCE, RDB$SYSTEM_FLAG FROM RDB$TRIGGERS WHERE "
                                 "RDB$TRIGGER_NAME = :ObjectName"),
                  QStringLiteral("ObjectName"), ObjectName);
        // Fixed before any field is read, so that Val gives empty texts instead of touching the
        // fields of an empty result.
        const bool Found = !S.Q->Eof();
        const auto Val = [&](const char* F) { return Found ? Str(S.Q, QString::fromLatin1(F)) : QString(); };
        const QString Relation = Tr(Val("RDB$RELATION_NAME"));
        S.Text = QStringLiteral("CREATE TRIGGER ") + QName + CR + QStringLiteral("FOR ") +
                 (Relation.isEmpty() ? QString() : FBQuoteIdentifier(Relation)) + CR;
        const bool Inactive = Tr(Val("RDB$TRIGGER_INACTIVE")) == u"1";
        S.Text += (Inactive ? QStringLiteral("INACTIVE") : QStringLiteral("ACTIVE")) + CR;
        if (Attrs)
            *Attrs << (Inactive ? QStringLiteral("STATUS=INACTIVE") : QStringLiteral("STATUS=ACTIVE"));
        const QString Type = Tr(Val("RDB$TRIGGER_TYPE"));
        const QString TypeText = Type.isEmpty() ? QString() : TriggerTypeText(Type);
        if (!Type.isEmpty())
            S.Text += TypeText + CR;
        const QString Sequence = TrimLeft(Val("RDB$TRIGGER_SEQUENCE"));
        if (!Sequence.isEmpty())
            S.Text += QStringLiteral("POSITION ") + Sequence + CR;
        const QString Source = TrimLeft(Val("RDB$TRIGGER_SOURCE"));
        if (!Source.isEmpty()) {
            // A stored source normally starts with AS itself; the word is added just where it is
            // missing, so that it does not appear twice.
            if (!Source.startsWith(QLatin1String("AS"), Qt::CaseInsensitive))
                S.Text += QStringLiteral("AS") + CR;
            S.Text += Source;
        }
        // Type and position are reported as they stand in the script: the words for the trigger
        // type, not its code.
        if (Attrs)
            *Attrs << QStringLiteral("TRIGGER_TYPE=") + TypeText << QStringLiteral("TRIGGER_SEQUENCE=") + Sequence
                   << QStringLiteral("SYSTEM_FLAG=") + Tr(Val("RDB$SYSTEM_FLAG"));
    }
    Comments(S, QStringLiteral("TRIGGER"), ObjectName, QName);
    if (S.Opt && S.Opt->GrantPrivileges)
        ObjectGrants(S, QStringLiteral("TRIGGER"), ObjectName, QName);
}

} // namespace

// Takes a name as the catalog stores it and returns it in a form that the server reads back as the
// same name. The server folds unquoted names to upper case, so a name may go without quotes only
// if it is already upper case, starts with a letter, has no special characters and is no keyword.
// ITEM_1 stays as it is; Item_1, 1ST and SELECT get quotes, and an empty name becomes a pair of
// quotes. A name that already has quotes must not be passed in, as they would be doubled.
QString FBQuoteIdentifier(const QString& Name)
{
    bool Plain = !Name.isEmpty() && Name[0] >= u'A' && Name[0] <= u'Z';
    for (QChar C : Name)
        if (!((C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'_' || C == u'$')) {
            Plain = false;
            break;
        }
    if (Plain && !IsSQLKeyword(Name, ddFB))
        return Name;
    // A quote inside the name is doubled, so A"B is written as "A""B".
    return u'"' + QString(Name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

// Turns the type names that the catalog uses, such as VARYING or LONG, into the words SQL expects.
// The input may be in any case, and a name without a rule comes back in upper case.
QString FBNormalizeTypeName(const QString& TypeName)
{
    const QString U = TypeName.toUpper();
    if (U == u"DOUBLE")
        return QStringLiteral("DOUBLE PRECISION");
    if (U == u"VARYING")
        return QStringLiteral("VARCHAR");
    if (U == u"SHORT")
        return QStringLiteral("SMALLINT");
    if (U == u"LONG")
        return QStringLiteral("INTEGER");
    if (U == u"TEXT")
        return QStringLiteral("CHAR");
    if (U == u"DATE")
        return QStringLiteral("DATE /*TIMESTAMP*/");
    return U;
}

// Expects a single upper-case letter; GrantStatement prepares it that way. The empty result for
// other letters, such as M, is what makes GrantStatement leave the row out.
QString FBPrivilegeWord(const QString& Letter)
{
    if (Letter == u"R")
        return QStringLiteral("REFERENCES");
    if (Letter == u"I")
        return QStringLiteral("INSERT");
    if (Letter == u"U")
        return QStringLiteral("UPDATE");
    if (Letter == u"D")
        return QStringLiteral("DELETE");
    if (Letter == u"S")
        return QStringLiteral("SELECT");
    if (Letter == u"X")
        return QStringLiteral("EXECUTE");
    return {};
}

// Finds the type word and its size from the catalog's type code, then joins the clauses in the
// order a column definition takes them. The numbers come in as texts because an empty one stands
// for NULL. ColDef may be null; when given, it gets size, scale, default, required flag and type
// along the way. For a computed column the SQL is the COMPUTED BY clause alone, yet the switch
// still runs so that ColDef learns the type.
QString FBFieldTypeToSQL(TkmColDef* ColDef, int FieldType, bool NotNull, const QString& SubType,
                         const QString& DefaultSource, const QString& ComputedSource, const QString& FieldLength,
                         const QString& FieldPrecision, const QString& FieldScale, const QString& BytesPerCharacter,
                         const QString& CharacterLength, const QString& SegmentLength, const QString& CharacterSet,
                         const QString& Collation)
{
    Q_UNUSED(CharacterLength);
    QString Result = ComputedSource.isEmpty() ? QString() : QStringLiteral("COMPUTED BY ") + ComputedSource;
    const auto Sub = [&SubType] { return SubType.isEmpty() ? 0 : StrToInt(SubType); };
    // The length of a character type in characters, and the column's Size from it.
    const auto CharLength = [&]() -> QString {
        // The catalog keeps the length in bytes: 40 bytes in a character set of 4 bytes per
        // character give 10. Without a character set the byte length is used as it is. A zero is
        // rejected with an exception before it can become a divisor.
        QString Len = FieldLength;
        if (!BytesPerCharacter.isEmpty()) {
            const int Bytes = StrToInt(BytesPerCharacter);
            if (Bytes == 0)
                throw EConvertError(QStringLiteral("'%1' is not a valid number of bytes per character").arg(BytesPerCharacter));
            Len = QString::number(StrToInt(FieldLength) / Bytes);
        }
        if (ColDef)
            ColDef->SetSize(StrToInt(Len));
        return Len;
    };
    QString Type, Size;
    switch (FieldType) {
    case 7:
    case 8:
    case 16:
        // The three integer codes also store scaled decimals, and the sub type tells them apart: 0
        // is the plain integer, 1 NUMERIC, 2 DECIMAL.
        switch (Sub()) {
        case 0:
            Type = FieldType == 7 ? QStringLiteral("SMALLINT") : FieldType == 8 ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
            break;
        case 1:
            Type = QStringLiteral("NUMERIC");
            // An old server without precision (-1) or a NULL precision: the type without size.
            if (FieldPrecision != u"-1" && !FieldPrecision.isEmpty()) {
                // The catalog stores the scale as a negative power of ten, so precision 9 with
                // scale -2 becomes "9, 2" and the type NUMERIC(9, 2).
                const int Scale = -StrToInt(FieldScale);
                Size = FieldPrecision + QStringLiteral(", ") + QString::number(Scale);
                if (ColDef) {
                    ColDef->SetSize(StrToInt(FieldPrecision));
                    ColDef->SetScale(Scale);
                }
            }
            break;
        case 2: Type = QStringLiteral("DECIMAL"); break;
        default: break;
        }
        break;
    case 9: Type = QStringLiteral("QUAD"); break;
    case 10: Type = QStringLiteral("FLOAT"); break;
    case 11: Type = QStringLiteral("D_FLOAT"); break;
    case 12: Type = QStringLiteral("DATE"); break;
    case 13: Type = QStringLiteral("TIME"); break;
    case 14:
        switch (Sub()) {
        case 1: Type = QStringLiteral("BINARY"); break;
        case 3: Type = QStringLiteral("ACL"); break;
        default:
            Type = QStringLiteral("CHAR");
            Size = CharLength();
            break;
        }
        break;
    // InterBase's boolean is 17, Firebird's (from version 3) is 23.
    case 17:
    case 23: Type = QStringLiteral("BOOLEAN"); break;
    // Firebird 4 types.
    case 24: Type = QStringLiteral("DECFLOAT(16)"); break;
    case 25: Type = QStringLiteral("DECFLOAT(34)"); break;
    case 26: Type = QStringLiteral("INT128"); break;
    case 28: Type = QStringLiteral("TIME WITH TIME ZONE"); break;
    case 29: Type = QStringLiteral("TIMESTAMP WITH TIME ZONE"); break;
    case 27: Type = QStringLiteral("DOUBLE PRECISION"); break;
    case 35: Type = QStringLiteral("TIMESTAMP"); break;
    case 37:
        switch (Sub()) {
        case 1: Type = QStringLiteral("TEXT"); break;
        case 3: Type = QStringLiteral("ACL"); break;
        default:
            Type = QStringLiteral("VARCHAR");
            Size = CharLength();
            break;
        }
        break;
    case 40:
        Type = QStringLiteral("CSTRING");
        Size = CharLength();
        break;
    case 45: Type = QStringLiteral("BLOB_ID"); break;
    // The blank after BLOB matters: the segment size is added further down to types that start
    // with "BLOB ", which leaves out BLOB_ID.
    case 261: Type = QStringLiteral("BLOB SUB_TYPE ") + SubType; break;
    // An unknown code gives a visible mark in the script rather than an error.
    default: Type = QStringLiteral("?"); break;
    }

    if (ComputedSource.isEmpty()) {
        Result += Type;
        // TEXT comes out of the switch without a size and takes the stored byte length here, while
        // CharLength has already set the size of VARCHAR and CSTRING.
        if (Size.isEmpty() && (Type == u"VARCHAR" || Type == u"VARYING" || Type == u"TEXT" || Type == u"CSTRING"))
            Size = FieldLength;
        if (!Size.isEmpty())
            Result += u'(' + Size + u')';
        if (!SegmentLength.isEmpty() && Type.startsWith(QLatin1String("BLOB ")))
            Result += QStringLiteral(" SEGMENT SIZE ") + SegmentLength;
        if (!CharacterSet.isEmpty() && CharacterSet != u"NONE")
            Result += QStringLiteral(" CHARACTER SET ") + CharacterSet;
        if (!DefaultSource.isEmpty()) {
            Result += u' ' + DefaultSource;
            // The catalog keeps the default with its keyword. The SQL needs the whole clause,
            // ColDef just the value, so the 8 characters of "default " are cut off: DEFAULT 0 is
            // stored as 0.
            if (ColDef)
                ColDef->SetDefaultValue(DefaultSource.startsWith(QLatin1String("default "), Qt::CaseInsensitive)
                                            ? DefaultSource.mid(8)
                                            : DefaultSource);
        }
        if (NotNull) {
            Result += QStringLiteral(" NOT NULL");
            if (ColDef)
                ColDef->SetRequired(true);
        }
        if (!Collation.isEmpty() && Collation != u"NONE")
            Result += QStringLiteral(" COLLATE ") + Collation;
    }
    // Done for computed columns too. The type is passed without size, which ColDef holds
    // separately.
    if (ColDef) {
        ColDef->SetSQLType(Type);
        ColDef->SetDataType(StrToFieldType(Type));
    }
    return Result;
}

// Returns the column definitions of a table, one to a line with commas between them, ready to go
// inside the parentheses of CREATE TABLE. ColDefs and StoredFieldNames are optional outputs that
// may be null; the second gets the names of the columns that are not computed. An error gives an
// empty text instead of an exception, so a caller must take an empty result as columns that could
// not be read.
QString FBGetFieldDefs(TKMQuery* Query, const QString& TableName, TkmColDefs* ColDefs, QStringList* StoredFieldNames)
{
    // RowType and the lookups below read the aliases, so they must stay as they are. The outer
    // joins keep a column even if its type name or character set has no match. The extended form
    // is made by replacing the " from rdb$relation_fields rf " part of this text, so a change to
    // that part must be made in the replacement as well.
    QString SQL = QStringLiteral(
        "select rf.RDB$FIELD_POSITION as FIELD_POSITION, rf.rdb$field_name as FIELD_NAME, f.rdb$field_type as "
        "FIELD_TYPE, t.rdb$type_name as TYPE_NAME, f.rdb$character_length as CHARACT_LENGTH, f.rdb$field_length as "
        "FIELD_LENGTH, f.RDB$FIELD_PRECISION as FIELD_PRECISION, f.RDB$FIELD_SCALE as FIELD_SCALE, "
        "cs.rdb$character_set_name as CHARACTER_SET, cs.rdb$BYTES_PER_CHARACTER as BYTES_PER_CHARACTER, (select "
        "rdb$collation_name from rdb$collations  where rdb$character_set_id = f.rdb$character_set_id    and "
        "rdb$collation_id = rf.rdb$collation_id) as COLLATION_NAME, rf.rdb$default_source as DEFAULT_SOURCE, "
        "rf.rdb$null_flag as NOT_NULL, f.RDB$FIELD_SUB_TYPE as FIELD_SUB_TYPE, f.RDB$SEGMENT_LENGTH as SEGMENT_LENGTH, "
        "f.rdb$computed_source as COMPUTED_SOURCE from rdb$relation_fields rf LEFT JOIN RDB$FIELDS f ON "
        "rf.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME LEFT JOIN RDB$TYPES t ON t.RDB$FIELD_NAME = 'RDB$FIELD_TYPE' AND "
        "t.RDB$TYPE = f.RDB$FIELD_TYPE left outer join rdb$character_sets cs on (cs.rdb$character_set_id = "
        "f.rdb$character_set_id) where rf.rdb$relation_name = :TableName order by 1");
    // Firebird 3 adds identity columns; the user domain a column is based on is kept too.
    const QString ExtendedSQL = QString(SQL).replace(
        QLatin1String(" from rdb$relation_fields rf "),
        QLatin1String(", rf.RDB$FIELD_SOURCE as FIELD_SOURCE, f.RDB$NULL_FLAG as DOMAIN_NOT_NULL, "
                      "f.RDB$DEFAULT_SOURCE as DOMAIN_DEFAULT, rf.RDB$IDENTITY_TYPE as IDENTITY_TYPE, "
                      "(select g.RDB$INITIAL_VALUE from RDB$GENERATORS g where g.RDB$GENERATOR_NAME = "
                      "rf.RDB$GENERATOR_NAME) as IDENTITY_START, (select g.RDB$GENERATOR_INCREMENT from RDB$GENERATORS g "
                      "where g.RDB$GENERATOR_NAME = rf.RDB$GENERATOR_NAME) as IDENTITY_INCREMENT "
                      "from rdb$relation_fields rf "));
    bool Extended = true;
    QString Text;
    TCloseGuard G{Query};
    try {
        try {
            // Tried from the newest catalog to the oldest: first with identity and domain columns,
            // then without them, last without the precision. Each fallback starts from an error in
            // the query before it.
            OpenBound(Query, ExtendedSQL, QStringLiteral("TableName"), TableName);
        } catch (const std::exception&) {
            // Servers before identity columns: the query as they know it.
            Query->Close();
            // Makes X return empty texts from here on, as the fields it would read are not in the
            // plain query. Columns are then written with their types, without domain or identity
            // clauses.
            Extended = false;
            try {
                OpenBound(Query, SQL, QStringLiteral("TableName"), TableName);
            } catch (const std::exception& E) {
                // Servers before precision was kept in the catalog: the query without it.
                if (!QString::fromUtf8(E.what()).contains(QLatin1String("RDB$FIELD_PRECISION"), Qt::CaseInsensitive))
                    throw;
                // The column expression becomes the constant -1 under the same alias.
                // FBFieldTypeToSQL knows this value and writes NUMERIC without a size.
                SQL.replace(QStringLiteral("f.RDB$FIELD_PRECISION"), QStringLiteral("-1"), Qt::CaseInsensitive);
                OpenBound(Query, SQL, QStringLiteral("TableName"), TableName);
            }
        }
        const auto V = [Query](const char* F) { return Tr(Str(Query, QString::fromLatin1(F))); };
        const auto X = [&](const char* F) { return Extended ? V(F) : QString(); };
        while (!Query->Eof()) {
            const QString Name = V("FIELD_NAME");
            Text += QStringLiteral("  ") + FBQuoteIdentifier(Name);
            const QString Computed = V("COMPUTED_SOURCE");
            TkmColDef* Item = nullptr;
            if (ColDefs)
                Item = ColDefs->AddItem(Name, {}, {}, Computed, ftUnknown, -1, -1, false, false);
            // Computed columns are kept out, since the list is used for an INSERT, which cannot
            // assign them.
            if (Computed.isEmpty() && StoredFieldNames)
                StoredFieldNames->append(Name);
            const bool NotNull = V("NOT_NULL") == u"1";
            const QString Domain = X("FIELD_SOURCE");
            const QString Identity = X("IDENTITY_TYPE");
            // Domains whose names start with "RDB$" are made by the server for columns declared
            // with a plain type, so such a column is written with its type and not with a domain
            // name.
            const bool OnDomain = Computed.isEmpty() && !Domain.isEmpty() && !Domain.startsWith(QLatin1String("RDB$"));
            const bool IsIdentity = Computed.isEmpty() && !Identity.isEmpty();
            // An identity column takes no default, and its clause stands between type and NOT NULL.
            const QString TypeText = RowType(Query, Item, NotNull && !IsIdentity, IsIdentity ? QString() : V("DEFAULT_SOURCE"),
                                             Computed, IsIdentity ? QString() : V("COLLATION_NAME"));
            // TypeText is not used in this branch, but building it has already given Item the
            // type, size and scale that lie behind the domain.
            if (OnDomain) {
                // The column keeps its domain, with what it sets on top of it.
                QString Col = FBQuoteIdentifier(Domain);
                if (!V("DEFAULT_SOURCE").isEmpty())
                    Col += u' ' + V("DEFAULT_SOURCE");
                if (NotNull)
                    Col += QStringLiteral(" NOT NULL");
                if (!V("COLLATION_NAME").isEmpty() && V("COLLATION_NAME") != u"NONE")
                    Col += QStringLiteral(" COLLATE ") + V("COLLATION_NAME");
                Text += u' ' + Col;
                if (Item) {
                    // A NOT NULL on the domain binds the column as well, though the column's own
                    // clause does not show it.
                    Item->SetRequired(NotNull || X("DOMAIN_NOT_NULL") == u"1");
                    // A default set on the column wins over that of the domain. RowType has stored
                    // the former in Item, so the domain's default is filled in just when the
                    // column has none.
                    if (V("DEFAULT_SOURCE").isEmpty()) {
                        const QString D = X("DOMAIN_DEFAULT");
                        Item->SetDefaultValue(D.startsWith(QLatin1String("default "), Qt::CaseInsensitive) ? D.mid(8) : D);
                    }
                }
            } else if (IsIdentity) {
                QString Col = TypeText + (Identity == u"0" ? QStringLiteral(" GENERATED ALWAYS AS IDENTITY")
                                                           : QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY"));
                QStringList Opts;
                // Start 100 and increment 5 add " (START WITH 100 INCREMENT BY 5)". A start of 0
                // and an increment of 1 are left out, and with both at these values there are no
                // parentheses.
                const QString Start = X("IDENTITY_START"), Increment = X("IDENTITY_INCREMENT");
                if (!Start.isEmpty() && Start != u"0")
                    Opts << QStringLiteral("START WITH ") + Start;
                if (!Increment.isEmpty() && Increment != u"1")
                    Opts << QStringLiteral("INCREMENT BY ") + Increment;
                if (!Opts.isEmpty())
                    Col += QStringLiteral(" (") + Opts.join(u' ') + u')';
                if (NotNull)
                    Col += QStringLiteral(" NOT NULL");
                Text += u' ' + Col;
                if (Item) {
                    // RowType was called without NOT NULL for an identity column and has set the
                    // data type from the SQL type, so both values are corrected here, after that
                    // call.
                    Item->SetRequired(true);
                    Item->SetDataType(ftAutoInc);
                }
            } else
                Text += u' ' + TypeText;
            Query->Next();
            if (!Query->Eof())
                Text += u',';
            Text += CRLF;
        }
    } catch (const std::exception&) {
        // Drops the columns collected so far, so that half a definition cannot pass for a whole
        // one.
        Text.clear();
    }
    return Text;
}

QString FBGetObjectDDL(const QString& ObjectType, const QString& ObjectName, const QString& Delimiter,
                       TKMQuery* Query, const TDDLOptions* DDLOptions, QStringList* DDLAttributes,
                       const QString& FieldDefsText)
{
    QString Type = ObjectType.toUpper();
    if (Type == u"TABLE") {
        try {
            // The guard's scope ends before the script is built, which frees the query for it.
            TCloseGuard G{Query};
            // Callers may ask for a view under the type TABLE. RDB$VIEW_RELATIONS has rows for
            // views, so a hit switches the type. If the lookup fails, the object is treated as a
            // table.
            OpenBound(Query, QStringLiteral("select 1 from RDB$VIEW_RELATIONS where RDB$VIEW_NAME = :ObjectName"),
                      QStringLiteral("ObjectName"), CatalogName(ObjectName));
            if (!Query->Eof())
                Type = QStringLiteral("VIEW");
        } catch (const std::exception&) {
        }
    }
    // The object keeps its name, so target and source are the same and TableScript copies no data.
    return FBBuildObjectDDL(Type, ObjectName, ObjectName, Delimiter, Query, DDLOptions, DDLAttributes, FieldDefsText);
}

// Scripts an object under NewName from the catalog entry of ObjectName. Errors in sections run
// through Guarded become notes in the text, while one from the main query of a view, exception,
// sequence, domain, procedure or trigger goes on to the caller.
QString FBBuildObjectDDL(const QString& ObjectType, const QString& NewName, const QString& ObjectName,
                         const QString& Delimiter, TKMQuery* Query, const TDDLOptions* DDLOptions,
                         QStringList* DDLAttributes, const QString& FieldDefsText)
{
    QString Type = ObjectType.toUpper();
    // End already writes a semicolon, so a delimiter of ";" is turned into an empty one; otherwise
    // statements would end in ";;".
    TScript S{Query, DDLOptions, Delimiter == u";" ? QString() : Delimiter, {}};
    S.Attrs = DDLAttributes;
    const QString QName = ScriptName(Type, NewName);
    const QString QSource = ScriptName(Type, ObjectName);
    // The same object is known under three names: QName is what the script creates, QSource is the
    // source written into SQL text, and Stored is the source without quotes for bound lookups.
    const QString Stored = CatalogName(ObjectName);
    // Comes after the names are formed, and sends the view down the table path, where its columns
    // are written as a CREATE TABLE statement.
    if (Type == u"VIEW" && DDLOptions && DDLOptions->ViewsAsTables)
        Type = QStringLiteral("TABLE");
    if (Type == u"TABLE")
        TableScript(S, CatalogName(NewName), Stored, QName, QSource, FieldDefsText);
    else if (Type == u"VIEW")
        ViewScript(S, Stored, QName);
    else if (Type == u"ROLE")
        RoleScript(S, Stored, QName);
    else if (Type == u"EXCEPTION" || Type == u"SEQUENCE" || Type == u"DOMAIN") {
        if (Type == u"EXCEPTION")
            ExceptionScript(S, Stored, QName, DDLAttributes);
        else if (Type == u"SEQUENCE")
            GeneratorScript(S, Stored, QName, QSource, DDLAttributes);
        else
            DomainScript(S, Stored, QName);
        // A domain that is not in the catalog leaves the text empty, and no comment section is
        // written for it.
        if (!S.Text.isEmpty()) {
            S.Ended = true;
            Comments(S, Type, Stored, QName);
        }
    }
    else if (Type == u"PROCEDURE")
        ProcedureScript(S, Stored, QName, DDLAttributes);
    else if (Type == u"TRIGGER")
        TriggerScript(S, Stored, QName, DDLAttributes);
    // Stays empty for a type that none of the branches handles.
    return S.Text;
}

// The Oracle catalog reader and the frame of the Oracle script generator: quoting, the
// current user, column definitions, DBMS_METADATA texts, the entry and the dispatch on the
// object type. The sections of the scripts are in kmUtils_Ora_Table.cpp (tables),
// kmUtils_Ora_Source.cpp (program units, triggers, views) and kmUtils_Ora_Objects.cpp (the
// other object types).
#include "kmUtils_Ora.h"
#include "kmUtils_Ora_Private.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmTypes_Fields.h"
#include "kmUtils_DDL.h"

#include <QRandomGenerator>

namespace kmora {

const QString CRLF = QStringLiteral("\r\n");
const QString CannotExtract = QStringLiteral("/* Cannot extract DDL */\r\n");

// Only the end of S is cut, so leading indentation survives; a text of nothing but blanks, tabs
// and line ends comes back empty.
QString TrimRightAll(const QString& S)
{
    int N = int(S.size());
    while (N > 0 && (S[N - 1] == u' ' || S[N - 1] == u'\r' || S[N - 1] == u'\n' || S[N - 1] == u'\t'))
        --N;
    return S.left(N);
}

// S is taken by value, so the caller's text stays as it was; every occurrence of What is replaced,
// whatever its case.
QString ReplaceNoCase(QString S, const QString& What, const QString& With)
{
    return S.replace(What, With, Qt::CaseInsensitive);
}

// N and O hold dictionary forms without double quotes. LN and LO double their apostrophes so that
// they can stand between apostrophes in a dictionary query; they must not be used for names
// written into the script itself.
QString TOraGen::LN() const { return OraLiteralText(N); }
QString TOraGen::LO() const { return OraLiteralText(O); }

// Only the last character is tested, so Text has to arrive without trailing blanks or line ends.
// An empty Text becomes a lone ";".
QString TOraGen::EnsureSemicolon(const QString& Text) { return Text.endsWith(u';') ? Text : Text + u';'; }

QString TOraGen::Subst(const QString& SQL) const
{
    return QString(SQL).replace(QStringLiteral(":OBJ_NAME"), OraLiteralText(NewName));
}

// Row is called with the cursor on the current record and reads it through Field. It must not run
// another statement on Query, because the loop goes on with Next on the same object. An error,
// from the query or from Row, closes Query and is passed on.
int TOraGen::ForEachRow(const QString& SQL, const std::function<void()>& Row) const
{
    int Count = 0;
    try {
        SetQuerySQL(SQL, Query);
        Query->Open();
        while (!Query->Eof()) {
            Row();
            ++Count;
            Query->Next();
        }
    } catch (...) {
        Query->Close();
        throw;
    }
    Query->Close();
    return Count;
}

// The query has to deliver complete statements, including their own semicolon, in its first
// column; each is trimmed and followed by Delimiter and a line end. A MaxRows of 0 or less means
// no limit. The returned count lets a caller see whether anything was written.
int TOraGen::StatementRows(const QString& SQL, int MaxRows)
{
    int Count = 0;
    try {
        SetQuerySQL(SQL, Query);
        Query->Open();
        while (!Query->Eof() && (MaxRows <= 0 || Count < MaxRows)) {
            Script += Query->Fields()[0].AsString().trimmed() + Delimiter + CRLF;
            ++Count;
            Query->Next();
        }
    } catch (...) {
        Query->Close();
        throw;
    }
    Query->Close();
    return Count;
}

// Reads the current record of the shared Query, so it is meaningful only while a result set is
// open, as inside the callback of ForEachRow.
QString TOraGen::Field(const QString& Name) const { return Query->FieldByName(Name).AsString(); }

// Source text that begins with its type, such as "PROCEDURE P", becomes "CREATE OR REPLACE
// PROCEDURE P". A Script that begins otherwise is left alone, so a second call adds nothing: the
// text then begins with CREATE.
void TOraGen::CreatePrefix()
{
    if (Script.startsWith(Type, Qt::CaseInsensitive))
        Script = QStringLiteral("CREATE OR REPLACE ") + Script;
}

// The server puts the GRANT statements together, one per row, with the new name as the target
// while the search uses the old name. Without an owner the search is limited to the objects of the
// current user. The sorting keeps the script the same from run to run.
void TOraGen::ObjectGrants()
{
    Heading(QStringLiteral("Grant object privileges"));
    const QString SQL = Subst(QStringLiteral("SELECT 'GRANT '||privilege||' ON :OBJ_NAME TO '||grantee||';' as TEXT FROM "
                                             "sys.dba_tab_privs WHERE table_name = '") +
                              LN() + QStringLiteral("' ") +
                              (O.isEmpty() ? QStringLiteral("AND owner = USER ")
                                           : QStringLiteral("AND owner = upper('") + LO() + QStringLiteral("') ")) +
                              QStringLiteral("ORDER BY grantee, privilege"));
    GrantRows(SQL, QStringLiteral("sys.dba_tab_privs"), QStringLiteral("sys.all_tab_privs"));
}

// DECODE without a default yields NULL for anything but 'YES', and Oracle joins NULL as nothing,
// so the grant option appears only where it was given. A row reads, for example, GRANT UPDATE
// (SAL) ON EMP TO SCOTT with grant option;
void TOraGen::ColumnGrants()
{
    Heading(QStringLiteral("Grant column privileges"));
    const QString SQL =
        Subst(QStringLiteral("SELECT 'GRANT '||privilege||' ('||column_name||') ON :OBJ_NAME TO '||grantee||DECODE(grantable, "
                             "'YES', ' with grant option')||';' as TEXT FROM sys.dba_col_privs WHERE table_name = '") +
              LN() + QStringLiteral("' ") +
              (O.isEmpty() ? QStringLiteral("AND owner = USER ") : QStringLiteral("AND owner = upper('") + LO() + QStringLiteral("') ")) +
              QStringLiteral("ORDER BY grantee, privilege, column_name"));
    GrantRows(SQL, QStringLiteral("sys.dba_col_privs"), QStringLiteral("sys.all_col_privs"));
}

// The DBA view needs rights that an ordinary user often lacks, so a failure leads to a second try
// on the ALL view. That view names the owner column table_schema, hence the second replacement.
// Both replacements are case-sensitive and depend on the exact spelling "FROM " plus DbaView and "
// owner =" in the callers' SQL. If the second try fails too, Marker is called and the error goes
// no further, so the rest of the script can still be generated.
void TOraGen::GrantRows(const QString& SQL, const QString& DbaView, const QString& AllView)
{
    try {
        StatementRows(SQL);
    } catch (const std::exception&) {
        try {
            StatementRows(QString(SQL)
                              .replace(QStringLiteral("FROM ") + DbaView, QStringLiteral("FROM ") + AllView)
                              .replace(QStringLiteral(" owner ="), QStringLiteral(" table_schema =")));
        } catch (const std::exception&) {
            Marker();
        }
    }
}

// CommentsColumn goes into the SQL unchanged and must be a valid expression over the aliases cc
// and c. The server doubles the apostrophes: in SQL '''' is one apostrophe and '''''' is two, so
// the comment it's is written as 'it''s'. The join with all_tab_columns is there for column_id,
// which puts the statements in column order.
void TOraGen::ColumnCommentStatements(const QString& CommentsColumn)
{
    try {
        StatementRows(Subst(
            QStringLiteral("SELECT 'comment on column :OBJ_NAME.'||cc.column_name||' is '''||replace(") + CommentsColumn +
            QStringLiteral(",'''','''''')||''';' as TEXT FROM sys.all_col_comments cc, sys.all_tab_columns c WHERE "
                           "c.table_name = '") +
            LN() + QStringLiteral("' and c.column_name = cc.column_name and cc.comments is not null and cc.table_name = '") +
            LN() + QStringLiteral("' ") +
            (O.isEmpty() ? QStringLiteral("AND c.owner = USER AND cc.owner = USER ")
                         : QStringLiteral("AND c.owner = upper('") + LO() + QStringLiteral("') and cc.owner = upper('") + LO() +
                               QStringLiteral("') ")) +
            QStringLiteral("ORDER BY c.column_id")));
    } catch (const std::exception&) {
        Marker();
    }
}

} // namespace kmora

using namespace kmora;

namespace {

bool IsIdentChar(QChar C)
{
    // The dot counts as an identifier character so that an "owner.name" is not quoted merely for
    // its dot. Letters outside "A" to "Z" and "a" to "z" do not count, so a name with an accented
    // letter gets quotes.
    return C == u'#' || C == u'$' || C == u'.' || C == u'_' || (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') ||
           (C >= u'a' && C <= u'z');
}

// Upper-casing of the letters "a" to "z" only.
QString AsciiUpper(const QString& S)
{
    QString R = S;
    // QString::toUpper would also change letters outside ASCII and can even lengthen the text;
    // here such letters stay as they are, and the length never changes.
    for (QChar& C : R)
        if (C >= u'a' && C <= u'z')
            C = QChar(C.unicode() - 32);
    return R;
}

// A name in dictionary form: without its double quotes, or upper-cased.
QString DictionaryForm(const QString& S)
{
    // Dictionary views store names without quotes: "Emp" in double quotes is looked up as Emp,
    // while a bare Emp is looked up as EMP.
    return IsQuotedIdentifier(S, qsDoubleQuotes) ? UnquoteIdentifier(S, qsDoubleQuotes) : S.toUpper();
}

} // namespace

// The surrounding apostrophes are left to the caller. Apply it exactly once per value: O'Neil
// becomes O''Neil, and a second pass would double those again.
QString OraLiteralText(const QString& S) { return QString(S).replace(u'\'', QLatin1String("''")); }

bool OraNeedsQuotes(const QString& Name)
{
    // Besides settling the empty name, this protects the access to Name[0] below.
    if (Name.isEmpty())
        return false;
    if (IsQuotedIdentifier(Name, qsDoubleQuotes))
        return false;
    if (Name[0] >= u'0' && Name[0] <= u'9')
        return true;
    // Oracle folds unquoted names to upper case, so a name with a lower-case letter would be found
    // under another spelling unless it is quoted.
    if (Name != AsciiUpper(Name))
        return true;
    if (IsSQLKeyword(Name, ddORA))
        return true;
    for (QChar C : Name)
        if (!IsIdentChar(C))
            return true;
    return false;
}

QString OraQuoteName(const QString& Name, bool WholeName)
{
    if (Name.isEmpty())
        return Name;
    // Adding 1 turns "not found" (-1) into 0. For HR.emp the value is 3: Left(2) gives HR and
    // Mid(3) gives emp, and the result is HR."emp". With WholeName the value stays 0, so a dot is
    // treated as part of the name.
    const int Dot = WholeName ? 0 : int(Name.indexOf(u'.')) + 1;  // 1-based, 0 for none
    const auto Q = [](const QString& P) { return OraNeedsQuotes(P) ? QuoteIdentifier(P, qsDoubleQuotes) : P; };
    if (OraNeedsQuotes(Name)) {
        if (Dot == 0)
            return QuoteIdentifier(Name, qsDoubleQuotes);
        return Q(Name.left(Dot - 1)) + u'.' + Q(Name.mid(Dot));
    }
    const int Len = int(Name.size());
    // Handles one pair of quotes put around owner and object together: "A.B" becomes "A"."B". The
    // bounds on Dot demand at least one character on each side of the dot, and the tests next to
    // the dot leave a name alone that is already quoted part by part.
    if (Dot > 0 && Name.front() == u'"' && Name.back() == u'"' && Dot >= 3 && Name[Dot - 2] != u'"' &&
        Dot < Len - 1 && Name[Dot] != u'"')
        return Name.left(Dot - 1) + QStringLiteral("\".\"") + Name.mid(Dot);
    return Name;
}

QString OraGetCurrentUser(TKMQuery* Query)
{
    QString User;
    SetQuerySQL(QStringLiteral("select user from dual"), Query);
    Query->Open();
    try {
        if (!Query->Eof())
            User = Query->Fields()[0].AsString();
    } catch (...) {
        Query->Close();
        throw;
    }
    Query->Close();
    return User;
}

QString OraGetFieldDefs(TKMQuery* Query, const QString& TableNameIn, const QString& OwnerIn, TkmColDefs* ColDefs)
{
    // This lookup stands outside the try blocks below, so an error in reading the current user
    // reaches the caller, unlike a failure of the column query.
    QString Owner = OwnerIn;
    if (Owner.isEmpty())
        Owner = OraGetCurrentUser(Query);
    QString TableName = TableNameIn;
    QString SQL = QStringLiteral(
        "select c.column_id as FIELD_POSITION, c.column_name as FIELD_NAME, c.data_type as TYPE_NAME, c.CHAR_LENGTH as "
        "CHAR_LENGTH, c.data_length as FIELD_LENGTH, c.DATA_PRECISION as FIELD_PRECISION, c.DATA_SCALE as FIELD_SCALE, "
        "c.nullable as IS_NULLABLE, cast('' as char(1)) as COMPUTED_SOURCE, c.data_default as DEFAULT_SOURCE from "
        "sys.all_tab_columns c where c.table_name = :TableName");
    // The other branch is reached only when the current user came back empty; the USER view covers
    // just the user's own tables and has no OWNER column to filter on.
    if (!Owner.isEmpty())
        SQL += QStringLiteral(" and c.OWNER = :Owner");
    else
        SQL = ReplaceNoCase(SQL, QStringLiteral("sys.all_tab_columns"), QStringLiteral("sys.user_tab_columns"));
    // The first column is column_id, so the definitions come in the order of the table's columns.
    SQL += QStringLiteral(" ORDER BY 1");
    SetQuerySQL(SQL, Query);
    SetQueryParamValue(Query, QStringLiteral("TableName"), TableName, ftUnknown);
    if (!Owner.isEmpty())
        SetQueryParamValue(Query, QStringLiteral("Owner"), Owner, ftUnknown);
    QString Text;
    try {
        Query->Open();
        // The name is tried first exactly as given, because a table created with a quoted name may
        // have lower-case letters. Only when that finds nothing is it tried again, without its
        // double quotes or in upper case: emp is then looked up as EMP.
        if (Query->Eof()) {
            Query->Close();
            QString Corrected;
            if (IsDoubleQuotedIdentifier(TableName))
                Corrected = StripDoubleQuotes(TableName);
            else if (TableName != AsciiUpper(TableName))
                Corrected = AsciiUpper(TableName);
            if (!Corrected.isEmpty()) {
                // The corrected spelling is kept in TableName because the comment query further
                // down needs the same one.
                TableName = Corrected;
                SetQueryParamValue(Query, QStringLiteral("TableName"), TableName, ftUnknown);
                Query->Open();
            }
        }
        // When nothing was found and there was no other spelling to try, Query is closed at this
        // point; testing Active first avoids reading from it.
        while (Query->Active() && !Query->Eof()) {
            const auto F = [Query](const char* N) { return Query->FieldByName(QString::fromLatin1(N)).AsString(); };
            const QString Name = OraQuoteName(F("FIELD_NAME").trimmed(), true);
            const QString Type = F("TYPE_NAME").trimmed();
            const QString Default = F("DEFAULT_SOURCE").trimmed();
            const QString Computed = F("COMPUTED_SOURCE").trimmed();
            const QString CharLength = F("CHAR_LENGTH").trimmed();
            const QString Length = F("FIELD_LENGTH").trimmed();
            const QString Precision = F("FIELD_PRECISION").trimmed();
            const QString Scale = F("FIELD_SCALE").trimmed();
            Text += QStringLiteral("  ") + Name;
            // ColDefs is optional: without it D stays null and only the text is built, so each use
            // of D below has to be guarded.
            TkmColDef* D = ColDefs ? ColDefs->AddItem(Name, {}, {}, Computed, ftUnknown, -1, -1, false, false) : nullptr;
            Text += u' ' + Type;
            // The order of the branches picks the size that belongs to the type. Character types
            // have a CHAR_LENGTH above 0. RAW is sized by its data length, which other types also
            // report without it belonging in a declaration (22 for NUMBER). The rest use the
            // precision, if there is one; a type without one is written bare.
            if (!CharLength.isEmpty() && CharLength != u"0") {
                Text += u'(' + CharLength + u')';
                if (D)
                    D->SetSize(CharLength.toInt());
            } else if (Type == u"RAW" && !Length.isEmpty()) {
                Text += u'(' + Length + u')';
                if (D)
                    D->SetSize(Length.toInt());
            } else if (!Precision.isEmpty() && Precision != u"0") {
                Text += u'(' + Precision;
                if (D)
                    D->SetSize(Precision.toInt());
                // Precision 10 with scale 2 gives NUMBER(10, 2); a scale of 0 is left out and
                // gives NUMBER(10).
                if (!Scale.isEmpty() && Scale != u"0") {
                    Text += QStringLiteral(", ") + Scale;
                    if (D)
                        D->SetScale(Scale.toInt());
                }
                Text += u')';
            }
            // The dictionary holds the default as source text, with the apostrophes of a string
            // default, so it is written unchanged. It has to come before NOT NULL, as Oracle's
            // column syntax demands.
            if (!Default.isEmpty()) {
                Text += QStringLiteral(" DEFAULT ") + Default;
                if (D)
                    D->SetDefaultValue(Default);
            }
            // Anything but Y, an empty value included, counts as NOT NULL.
            if (F("IS_NULLABLE").toUpper() != u"Y") {
                Text += QStringLiteral(" NOT NULL");
                if (D)
                    D->SetRequired(true);
            }
            if (D) {
                D->SetSQLType(Type);
                D->SetDataType(StrToFieldType(Type));
            }
            Query->Next();
            // The comma depends on whether another column follows, which is known only after Next;
            // the last column ends in a line end alone.
            if (!Query->Eof())
                Text += u',';
            Text += CRLF;
        }
        Query->Close();
    } catch (const std::exception&) {
        Query->Close();
        // The text is all or nothing: a failure halfway through drops the columns already written.
        // Items already added to ColDefs remain there.
        Text.clear();
    }
    if (ColDefs) {
        QString C = QStringLiteral("SELECT cc.column_name, cc.comments FROM sys.all_col_comments cc, sys.all_tab_columns c "
                                   "WHERE c.table_name = '") +
                    OraLiteralText(TableName) + QStringLiteral("' and c.column_name = cc.column_name and cc.comments is not "
                                                               "null and cc.table_name = '") +
                    OraLiteralText(TableName) + QStringLiteral("' ");
        if (!Owner.isEmpty())
            C += QStringLiteral("AND c.owner = upper('") + OraLiteralText(Owner) + QStringLiteral("') and cc.owner = upper('") +
                 OraLiteralText(Owner) + QStringLiteral("') ");
        else
            C += QStringLiteral("AND c.owner = USER AND cc.owner = USER ");
        C += QStringLiteral("ORDER BY c.column_id");
        // Comments are an extra: if reading them fails, the error is swallowed and the column text
        // built above is still returned.
        try {
            SetQuerySQL(C, Query);
            Query->Open();
            while (!Query->Eof()) {
                if (TkmColDef* D = ColDefs->ColDefByName(Query->Fields()[0].AsString().trimmed()))
                    D->SetComment(Query->Fields()[1].AsString().trimmed());
                Query->Next();
            }
        } catch (const std::exception&) {
        }
        Query->Close();
    }
    return Text;
}

void OraExecSQL(TKMQuery* Query, const QString& SQL)
{
    // Query only leads to the connection here; a result set still open on it is lost, so callers
    // must have finished reading.
    Query->Close();
    TKMConnection* C = Query->Connection();
    if (!C)
        throw EDatabaseError(QStringLiteral("Cannot execute the statement: the query has no connection"));
    C->ExecSQL(SQL);
}

QString OraGetMetadataDDL(const QString& ObjectTypeIn, const QString& ObjectName, const QString& OwnerIn, TKMQuery* Query)
{
    QString Type = AsciiUpper(ObjectTypeIn);
    // DBMS_METADATA knows scheduler jobs under the type PROCOBJ.
    if (Type == u"JOB")
        Type = QStringLiteral("PROCOBJ");
    // Owner and type are upper-cased, but ObjectName is passed on as it is and must be in
    // dictionary spelling. An empty owner becomes NULL in the call, which lets DBMS_METADATA use
    // the current schema.
    const QString Owner = AsciiUpper(OwnerIn);
    const QString Template = QStringLiteral("select %FUNC_BEGIN%DBMS_METADATA.GET_DDL('") + OraLiteralText(Type) +
                             QStringLiteral("', '") + OraLiteralText(ObjectName) + QStringLiteral("', ") +
                             (Owner.isEmpty() ? QStringLiteral("NULL") : u'\'' + OraLiteralText(Owner) + u'\'') +
                             QStringLiteral(")%FUNC_END% from dual");
    const auto Read = [Query](const QString& SQL) {
        QString V;
        SetQuerySQL(SQL, Query);
        try {
            Query->Open();
            if (!Query->Eof())
                V = Query->Fields()[0].AsString().trimmed();
        } catch (...) {
            Query->Close();
            throw;
        }
        Query->Close();
        return V;
    };
    try {
        // Only an exception leads to the next attempt; an empty answer without an error is
        // returned as the result.
        return Read(QString(Template).remove(QStringLiteral("%FUNC_BEGIN%")).remove(QStringLiteral("%FUNC_END%")));
    } catch (const std::exception&) {
    }
    try {
        // The second attempt has the server convert the CLOB to a string, which helps where the
        // CLOB itself could not be read. Oracle refuses this with ORA-22835 when the text does not
        // fit into a string.
        const QString V = Read(QString(Template)
                                   .replace(QStringLiteral("%FUNC_BEGIN%"), QStringLiteral("to_char("))
                                   .replace(QStringLiteral("%FUNC_END%"), QStringLiteral(")")));
        // An empty text for a table is treated like one that is too long. The error code is passed
        // by hand because the package function refuses to work without it.
        if (V.isEmpty() && Type == u"TABLE")
            return OraGetDDLThroughPackage(Type, ObjectName, Owner, QStringLiteral("ORA-22835"), Query);
        return V;
    } catch (const std::exception& E) {
        // The real error text is handed over, so only ORA-22835 goes on to the package; after any
        // other error the result is empty.
        return OraGetDDLThroughPackage(Type, ObjectName, Owner, QString::fromUtf8(E.what()), Query);
    }
}

QString OraGetDDLThroughPackage(const QString& ObjectType, const QString& ObjectName, const QString& Owner,
                                const QString& ErrorMessage, TKMQuery* Query)
{
    // Creating objects in the user's schema is the last resort, so any other error ends here
    // before anything is created.
    if (!ErrorMessage.contains(QLatin1String("ORA-22835")))
        return {};
    Query->Close();
    // A name of its own for this call, which no object of the schema has: the package can
    // neither replace a user's object nor be replaced by another call.
    const QString Package = QStringLiteral("KM_DBN_METADATA_%1")
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                .toUpper();
    try {
        // The name is in upper case because the unquoted CREATE PACKAGE stores it that way, and
        // this comparison with user_objects is case-sensitive.
        SetQuerySQL(QStringLiteral("select count(*) from user_objects where object_name = '") + Package + u'\'', Query);
        Query->Open();
        // A missing row counts as "taken", so without a clear answer nothing is created.
        const bool Free = !Query->Eof() && Query->Fields()[0].AsString().trimmed() == u"0";
        Query->Close();
        if (!Free)
            return {};
    } catch (const std::exception&) {
        Query->Close();
        return {};
    }
    QString Result;
    bool Ok = true;
    try {
        // The specification has to exist before the body, and the collection type is declared in
        // it because the SELECT over GET_DDL needs a type visible outside the body.
        OraExecSQL(Query, QStringLiteral("create package ") + Package +
                              QStringLiteral(" is TYPE KM_Tbl_Type IS RECORD ( A VARCHAR2(2000) ); type Tbl IS table of "
                                             "KM_Tbl_Type; function GET_DDL(obj_type VARCHAR2, obj_name varchar2, owner "
                                             "varchar2) return Tbl pipelined; end ") +
                              Package + u';');
        // The text is sent as rows of up to 2000 characters. A length of 4500 gives trunc(4500 /
        // 2000) + 1 = 3 rows, starting at 1, 2001 and 4001. Since l is NUMBER(6), a text of a
        // million characters or more raises an error, and the result is then empty.
        OraExecSQL(Query, QStringLiteral("create package body ") + Package +
                              QStringLiteral(" is function GET_DDL(obj_type VARCHAR2, obj_name varchar2, owner varchar2) "
                                             "return Tbl pipelined is l NUMBER(6); i INTEGER; vRes KM_Tbl_Type; begin "
                                             "select DBMS_LOB.GETLENGTH(DBMS_METADATA.GET_DDL(obj_type, obj_name, owner)) "
                                             "into l from dual; i := 1; for x in 1..trunc(l / 2000) + 1 loop select "
                                             "DBMS_LOB.SUBSTR(DBMS_METADATA.GET_DDL(obj_type, obj_name, owner), 2000, i) "
                                             "into vRes.A from dual; pipe row (vRes); i := i + 2000; end loop; return; "
                                             "end; end ") +
                              Package + u';');
        SetQuerySQL(QStringLiteral("select A from table(") + Package + QStringLiteral(".GET_DDL('") +
                        OraLiteralText(ObjectType) + QStringLiteral("', '") + OraLiteralText(ObjectName) +
                        QStringLiteral("', '") + OraLiteralText(Owner) + QStringLiteral("'))"),
                    Query);
        Query->Open();
        while (!Query->Eof()) {
            // The pieces are joined untrimmed, because a blank or line end at the border of two
            // pieces belongs to the text; only the whole is trimmed at the end.
            Result += Query->Fields()[0].AsString();
            Query->Next();
        }
        Query->Close();
    } catch (const std::exception&) {
        Query->Close();
        Ok = false;
    }
    // Dropped on every path: a package that failed to compile exists all the same.
    try {
        OraExecSQL(Query, QStringLiteral("drop package ") + Package);
    } catch (const std::exception&) {
        Ok = false;
    }
    // A failure may leave part of the text in Result; it is discarded, so the caller never gets a
    // truncated script. A failed drop discards the text as well.
    if (!Ok)
        return {};
    return Result.trimmed();
}

QString OraGetObjectDDL(const QString& ObjectTypeIn, const QString& ObjectNameIn, const QString& Delimiter,
                        TKMQuery* Query, const TDDLOptions* DDLOptions, QStringList* DDLAttributes,
                        const QString& FieldDefsText)
{
    QString Type = AsciiUpper(ObjectTypeIn);
    // Quoting comes before the split, so owner and name each keep the quotes they need in the
    // script.
    QString Name = OraQuoteName(ObjectNameIn, false);
    QString Owner;
    const int Dot = int(Name.indexOf(u'.'));
    if (Dot > 0) {
        Owner = Name.left(Dot);
        Name = Name.mid(Dot + 1);
    }
    if (Type == u"TABLE") {
        // The USER views have no OWNER column, so the owner condition is added only together with
        // the ALL views.
        const QString Prefix = Owner.isEmpty() ? QStringLiteral("SYS.USER_") : QStringLiteral("SYS.ALL_");
        const QString Probe = DictionaryForm(Name);
        const QString OwnerCond =
            Owner.isEmpty() ? QString() : QStringLiteral(" AND OWNER='") + OraLiteralText(Owner) + u'\'';
        try {
            SetQuerySQL(QStringLiteral("select 1 from ") + Prefix + QStringLiteral("TABLES where table_name = '") +
                            OraLiteralText(Probe) + u'\'' + OwnerCond,
                        Query);
            Query->Open();
            const bool IsTable = !Query->Eof();
            Query->Close();
            // The views are searched only when no table has the name. If neither has it, Type
            // stays TABLE.
            if (!IsTable) {
                SetQuerySQL(QStringLiteral("select 1 from ") + Prefix + QStringLiteral("VIEWS where view_name = '") +
                                OraLiteralText(Probe) + u'\'' + OwnerCond,
                            Query);
                Query->Open();
                if (!Query->Eof())
                    Type = QStringLiteral("VIEW");
                Query->Close();
            }
        } catch (const std::exception&) {
            // The probe only refines the type: if it fails, the object is still scripted as a
            // table.
            Query->Close();
        }
    }
    if (!Owner.isEmpty())
        Name = Owner + u'.' + Name;
    // The same name is passed as old and new, so SameName will be true in the generator.
    return OraGenerateDDL(Type, Name, Name, Delimiter, Query, DDLOptions, DDLAttributes, FieldDefsText);
}

QString OraGenerateDDL(const QString& ObjectType, const QString& NewNameIn, const QString& ObjectNameIn,
                       const QString& Delimiter, TKMQuery* Query, const TDDLOptions* DDLOptions,
                       QStringList* DDLAttributes, const QString& FieldDefsText)
{
    // G carries the whole state of one run: the search names N and O, the names to be written, the
    // options and the growing Script. All of it has to be set before the dispatch, since the
    // section functions receive nothing but G.
    TOraGen G;
    G.Type = AsciiUpper(ObjectType);
    G.Query = Query;
    G.Options = DDLOptions;
    G.Attrs = DDLAttributes;
    G.FieldDefsText = FieldDefsText;
    QString NewName = OraQuoteName(NewNameIn, false);
    const QString ObjectName = OraQuoteName(ObjectNameIn, false);
    QString N = ObjectName;
    // These objects belong to no schema, so a dot in their name is not taken as an owner
    // separator, and they are read from the DBA views.
    if (G.Type == u"USER" || G.Type == u"ROLE" || G.Type == u"PROFILE") {
        G.ViewPrefix = QStringLiteral("SYS.DBA_");
    } else {
        const int Dot = int(N.indexOf(u'.'));
        if (Dot >= 1) {
            G.O = DictionaryForm(N.left(Dot));
            N = N.mid(Dot + 1);
            G.ViewPrefix = QStringLiteral("SYS.ALL_");
            G.Attr(QStringLiteral("OWNER"), G.O);
        } else {
            G.ViewPrefix = QStringLiteral("SYS.USER_");
        }
    }
    // Compared before the owner is split off, so HR.EMP and EMP count as different names even when
    // HR is the current user.
    G.SameName = NewName.compare(ObjectName, Qt::CaseInsensitive) == 0;
    // N is what the dictionary queries search for. OraQuoteName has already put quotes around a
    // name with lower-case letters, so emp is searched as emp and not as EMP.
    G.N = DictionaryForm(N);
    QString NewOwner;
    const int NewDot = int(NewName.indexOf(u'.'));
    if (NewDot >= 1) {
        NewOwner = DictionaryForm(NewName.left(NewDot));
        NewName = NewName.mid(NewDot + 1);
    }
    // Unlike N, the new name keeps its double quotes, because it is written into the script and
    // not compared with dictionary values.
    if (!IsQuotedIdentifier(NewName, qsDoubleQuotes))
        NewName = NewName.toUpper();
    G.BareNewName = NewName;
    // The owner goes back in double quotes where its dictionary form needs them.
    if (!NewOwner.isEmpty() && (!DDLOptions || DDLOptions->AddSchemaName))
        NewName = OraQuoteName(NewOwner, true) + u'.' + G.BareNewName;
    G.NewName = NewName;
    // The generated statements already end in a semicolon, so a ";" as Delimiter would put a
    // second one after each.
    G.Delimiter = Delimiter == u";" ? QString() : Delimiter;
    // This has to come before the dispatch below: it sends a view to TableScript, which then
    // writes it as a table.
    if (G.Type == u"VIEW" && DDLOptions && DDLOptions->ViewsAsTables)
        G.Type = QStringLiteral("TABLE");

    const QString& T = G.Type;
    // Exactly one section function runs, and its errors are not caught here but reach the caller.
    // For a type that matches no branch nothing is added to Script.
    if (T == u"DBMS JOB")
        DbmsJobScript(G);
    else if (T == u"JOB")
        SchedulerJobScript(G);
    else if (T == u"TABLE")
        TableScript(G);
    else if (T == u"SEQUENCE")
        SequenceScript(G);
    else if (T == u"DATABASE LINK")
        DatabaseLinkScript(G);
    else if (T == u"PROFILE")
        ProfileScript(G);
    else if (T == u"PACKAGE" || T == u"PACKAGE BODY" || T == u"PROCEDURE" || T == u"FUNCTION" || T == u"JAVA SOURCE" ||
             T == u"TYPE" || T == u"TYPE BODY" || T == u"TRIGGER")
        SourceScript(G);
    else if (T == u"VIEW")
        ViewScript(G);
    else if (T == u"DIRECTORY")
        DirectoryScript(G);
    else if (T == u"ROLE")
        RoleScript(G);
    else if (T == u"USER")
        UserScript(G);
    return G.Script;
}

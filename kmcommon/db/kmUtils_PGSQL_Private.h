#pragma once
// Helpers shared by the PostgreSQL reader and generator files.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

class TKMQuery;
class TkmColDefs;
struct TDDLOptions;

namespace kmpg {

inline const QString CRLF = QStringLiteral("\r\n");
inline const QString CannotExtract = QStringLiteral("/* Cannot extract DDL */\r\n");

// The name without its enclosing double quotes (doubled inner quotes made single).
QString Unquoted(const QString& S);
QString CurrentSchema(TKMQuery* Query);

using TBinds = std::initializer_list<std::pair<const char*, QString>>;
// SQL with every parameter marker :name of Binds replaced by its value as a string literal.
QString WithLiterals(const QString& SQL, TBinds Binds);
// Sets SQL on the query with the values of Binds as string literals and opens it.
void OpenCatalog(TKMQuery* Query, const QString& SQL, TBinds Binds = {});
// Field Name of the current row as text, trimmed.
QString Str(TKMQuery* Query, const char* Name);
bool Bool(TKMQuery* Query, const char* Name);
// The rows of one catalog answer kept in memory, each value as the query's field gave it as
// text (AsString) and whether it was null, read with a cursor. The script generator reads every
// catalog answer through it, whether it comes from a query about one object or was cut out of a
// set-based query about many.
class TCatRows {
public:
    // Reads every row of the open query and closes it.
    static TCatRows Read(TKMQuery* Query);
    // The rows of Rows grouped by the value of its column Key (which the groups leave out), each
    // group in the order read.
    static QHash<QString, TCatRows> Split(const TCatRows& Rows, const char* Key);

    int Count() const { return int(FRows.size()); }
    bool Eof() const { return FRow >= FRows.size(); }
    void Next() { ++FRow; }
    void First() { FRow = 0; }
    // Field Name of the current row as read (Text) or trimmed (Str); a name the answer lacks
    // raises EDatabaseError, as the query's field would.
    QString Text(const char* Name) const;
    QString Str(const char* Name) const { return Text(Name).trimmed(); }
    bool Bool(const char* Name) const;
    bool IsNull(const char* Name) const;
    // Column Index of the current row as read.
    QString At(int Index) const;

private:
    int Column(const char* Name) const;
    struct TValue {
        QString Text;
        bool Null = true;
    };
    QStringList FNames;
    QList<QList<TValue>> FRows;
    qsizetype FRow = 0;
};

// S as an SQL string literal (single quotes doubled; an E'' literal when it holds a backslash,
// so that it reads the same whatever standard_conforming_strings says).
QString Literal(const QString& S);
// Items of an option text such as name=value,"name 2=value" (commas or blanks separate,
// double quotes group).
QStringList SplitCommaText(const QString& S);
// Appends Line to Attributes when they are given.
void AddAttr(QStringList* Attributes, const QString& Line);
// Text + Terminator unless the text already ends with the terminator's first character.
QString WithTerminator(const QString& Text, const QString& Terminator);
QString BoolText(bool V);

// The column query of PGGetFieldDefs with the additions of newer servers (Extended), or as
// older servers take it; parameters :TableName and :SchemaName.
QString FieldDefsQuery(bool Extended);
// The column part of CREATE TABLE from the rows of that query (read from the cursor's place).
QString FieldDefsFrom(TCatRows& Rows, bool Extended, TkmColDefs* ColDefs);

// The subquery that gives the oid of a relation from :sch and :rel parameters.
inline const QString RelOidSQL = QStringLiteral(
    "(select c0.oid from pg_catalog.pg_class c0 join pg_catalog.pg_namespace n0 on n0.oid = c0.relnamespace "
    "where n0.nspname = :sch and c0.relname = :rel)");

// The exploded table-level privileges (grantor, grantee, privilege_type, is_grantable,
// table_schema, table_name) of relations of the kinds given, as seen by the connected user,
// without the owner's own grants; Where is added to the conditions. WithOid: the relation's oid
// comes first, as km_rel.
QString TablePrivilegesSQL(const QString& Where, bool WithOid = false);
// The column-level privileges (grantee, privilege_type, is_grantable, table_schema, table_name,
// column_name) not covered by a table-level grant of the same privilege to the same grantee.
QString ColumnPrivilegesSQL(const QString& Where, bool WithOid = false);

} // namespace kmpg

#pragma once
// SQL Server catalogs: bracketing of name parts, database.schema.name names, whether the
// server offers INFORMATION_SCHEMA, the column definitions of a table (the catalog of SQL
// Server 2000 first, the catalog views of 2005 and later when the old one is gone) and the
// script of a table, view or stored procedure.
//
// Names placed into catalog statements are string literals with their apostrophes doubled;
// names written into scripts are bracketed where needed, with "]" doubled inside brackets.
#include <QString>
#include <QStringList>

class TKMQuery;
class TkmColDefs;
struct TDDLOptions;

// Whether a name part must be bracketed: not when empty or already in brackets or double
// quotes; when it begins with a digit, holds an upper-case letter, is a reserved word or holds
// a character other than letters, digits, "#", "$", "." and "_".
bool MSSQLNeedsQuotes(const QString& Part);
// A name part in brackets, "]" doubled inside.
QString MSSQLBracket(const QString& Part);
// The name with each part bracketed where needed; with Simple the whole name is one part.
QString MSSQLQuoteName(const QString& Name, bool Simple);
// Whether "SELECT 1 FROM INFORMATION_SCHEMA.TABLES" returns a row; false on any error.
bool MSSQLHasInformationSchema(TKMQuery* Query);
// Object name, schema and database of "database.schema.name". Dots inside brackets or double
// quotes do not split. A name without a dot gets the current schema when a query is given.
// Schema and database are lower-cased unless quoted; with Unquote quoted parts lose their
// quotes or brackets (and their doubled closing characters become single).
void MSSQLSplitObjectName(const QString& Name, TKMQuery* Query, bool Unquote, QString& ObjectName,
                          QString& Schema, QString& Database);
// The column-definition text of a table ("  name TYPE(n) ... NOT NULL,\r\n" per column);
// one column definition per column appended to ColDefs when given. Never raises: a failure
// gives empty text.
QString MSSQLGetFieldDefs(TKMQuery* Query, const QString& TableName, const QString& Schema, TkmColDefs* ColDefs);
// The schema of the session ("select schema_name()"), right-trimmed; errors reach the caller.
QString MSSQLGetCurrentSchema(TKMQuery* Query);
// The script of an object ("TABLE", "VIEW", "PROCEDURE"); a table that is a view is scripted
// as a view.
QString MSSQLGetObjectDDL(const QString& ObjectType, const QString& ObjectName, const QString& Terminator,
                          TKMQuery* Query, const TDDLOptions* Options, QStringList* Attributes,
                          const QString& FieldDefs);
// The script of the object CatalogName written under ScriptName: CREATE TABLE (and with
// CopyData and another name, the copy of its rows), or the stored text of a view or procedure.
void MSSQLBuildObjectDDL(QString& Result, const QString& ObjectType, const QString& ScriptName,
                         const QString& CatalogName, const QString& Terminator, TKMQuery* Query,
                         const TDDLOptions* Options, QStringList* Attributes, QString FieldDefs);

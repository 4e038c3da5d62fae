#pragma once
// Oracle catalogs: when an identifier must stand in double quotes, the current user, the
// column definitions of a table read from the dictionary views, and the DDL scripts that
// recreate a table, view, program unit, trigger, sequence, database link, job, profile,
// directory, role or user, optionally under another name, with their attribute lines.
//
// Names placed into dictionary statements are string literals with their apostrophes doubled
// (or bound parameters); texts that go into the generated PL/SQL and SQL between apostrophes
// are doubled the same way. Long DDL texts are read through a helper package created for the
// call under a name of its own that no object of the schema has, and dropped on every path.
#include <QString>
#include <QStringList>

class TKMQuery;
class TkmColDefs;
struct TDDLOptions;

// Whether Name must be written in double quotes: not when empty or quoted already; when it
// begins with a digit, holds a lower-case letter, is a keyword or holds a character other than
// letters, digits, "#", "$", "." and "_".
bool OraNeedsQuotes(const QString& Name);
// Name with double quotes where Oracle needs them; unless WholeName, owner and object (split
// at the first dot) are quoted each for itself.
QString OraQuoteName(const QString& Name, bool WholeName);
// The current user ("select user from dual"); empty without a row; errors reach the caller.
QString OraGetCurrentUser(TKMQuery* Query);
// The column-definition text of a table ("  NAME TYPE(n) DEFAULT x NOT NULL,\r\n" per
// column), one column definition per column appended to ColDefs (with the column comments).
// An empty Owner means the current user. A failing column query gives empty text.
QString OraGetFieldDefs(TKMQuery* Query, const QString& TableName, const QString& Owner, TkmColDefs* ColDefs);

// The script that recreates ObjectName ("[owner.]name") of ObjectType; a "TABLE" that is a
// view is scripted as a view.
QString OraGetObjectDDL(const QString& ObjectType, const QString& ObjectName, const QString& Delimiter,
                        TKMQuery* Query, const TDDLOptions* DDLOptions, QStringList* DDLAttributes,
                        const QString& FieldDefsText);
// The script of ObjectName written under NewName. Delimiter follows each statement (";"
// counts as none); DDLAttributes receives "Name=Value" lines.
QString OraGenerateDDL(const QString& ObjectType, const QString& NewName, const QString& ObjectName,
                       const QString& Delimiter, TKMQuery* Query, const TDDLOptions* DDLOptions,
                       QStringList* DDLAttributes, const QString& FieldDefsText);
// DBMS_METADATA.GET_DDL of an object, trimmed; empty when it cannot be read. A text too long
// for a plain string is read in chunks of 2000 characters through the helper package.
QString OraGetMetadataDDL(const QString& ObjectType, const QString& ObjectName, const QString& Owner, TKMQuery* Query);
// The long-text reading of OraGetMetadataDDL: only for an ErrorMessage holding "ORA-22835".
QString OraGetDDLThroughPackage(const QString& ObjectType, const QString& ObjectName, const QString& Owner,
                                const QString& ErrorMessage, TKMQuery* Query);
// Runs a statement without rows on the query's connection.
void OraExecSQL(TKMQuery* Query, const QString& SQL);
// The PL/SQL block that resubmits a job of the old job queue.
QString OraJobSubmitText(const QString& What, const QString& NextDate, const QString& Interval);
// "PARALLEL (DEGREE d INSTANCES i)", "NOPARALLEL" below degree 2, empty without a degree;
// raises a conversion error for a degree that is no number.
QString OraParallelClause(const QString& Degree, const QString& Instances);
// A value placed between apostrophes in SQL or PL/SQL, its apostrophes doubled.
QString OraLiteralText(const QString& S);

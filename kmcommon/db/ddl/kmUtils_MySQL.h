#pragma once
// MySQL and MariaDB catalogs: database.table names, whether the server offers
// INFORMATION_SCHEMA, the current database, the column definitions of a table and the script
// that recreates a table, view, procedure, function or trigger.
//
// Catalog statements take names as bound parameters; statements that cannot take parameters
// (SHOW CREATE ...) get the name as one back-quoted identifier with inner back quotes doubled.
#include <QString>
#include <QStringList>

class TKMQuery;
class TkmColDefs;
struct TDDLOptions;

// Database and table of Name ("db.table"); without a database part the current database of
// Query's connection (when a query is given; an error leaves Database as it was).
void MySQLSplitObjectName(const QString& Name, TKMQuery* Query, QString& Table, QString& Database);
// Whether "SELECT 1 FROM INFORMATION_SCHEMA.TABLES" returns a row; false on any error.
bool MySQLHasInformationSchema(TKMQuery* Query);
// The current database ("select database()"), right-trimmed; errors reach the caller.
QString MySQLGetCurrentDatabase(TKMQuery* Query);
// A name part as a back-quoted identifier.
QString MySQLQuoteIdentifier(const QString& Name);

// The column-definition text of a table ("  `name` type ...,\r\n" per column, in column order)
// read from INFORMATION_SCHEMA.COLUMNS; one column definition per column appended to ColDefs
// (SQL type, size, scale, NOT NULL, default, primary key flag, comment). Never raises: a
// failure gives empty text.
QString MySQLGetFieldDefs(TKMQuery* Query, const QString& Database, const QString& Table, TkmColDefs* ColDefs);
// The script that recreates an object ("TABLE", "VIEW", "PROCEDURE", "FUNCTION", "TRIGGER") of
// Database as the server itself writes it; a table that is a view is scripted as a view.
// Statements end in ";" and Delimiter (";" counts as none); with CopyData and a NewName other
// than the table's name the rows are copied. Attributes receives "Name=Value" lines.
QString MySQLGetObjectDDL(const QString& ObjectType, const QString& Database, const QString& ObjectName,
                          const QString& NewName, const QString& Delimiter, TKMQuery* Query,
                          const TDDLOptions* Options, QStringList* Attributes);

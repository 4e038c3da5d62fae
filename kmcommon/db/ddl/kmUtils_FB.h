#pragma once
// InterBase and Firebird catalogs: the column definitions of a table read from the system
// tables (RDB$...), the SQL type text of a catalog type code, and DDL scripts that recreate a
// table (columns, keys, constraints, indices, grants, optionally its rows), a view, role,
// exception, generator, stored procedure or trigger.
//
// Every catalog statement takes the object's name as a bound parameter. Names read from the
// catalog are written into scripts as identifiers: double-quoted (inner quotes doubled) when
// they are not plain upper-case identifiers or are reserved words, so that a script recreates
// objects with blanks, quotes, lower case or reserved words in their names.
#include "kmTypes.h"

#include <QString>
#include <QStringList>

class TKMQuery;
class TkmColDef;
class TkmColDefs;
struct TDDLOptions;

// The column-definition text of a table ("  NAME TYPE,\r\n" per column, in column order); one
// column definition appended to ColDefs per column and the names of the stored (not computed)
// columns to StoredFieldNames, each when given. Never raises: a failure gives empty text.
QString FBGetFieldDefs(TKMQuery* Query, const QString& TableName, TkmColDefs* ColDefs, QStringList* StoredFieldNames);
// The type definition of one column or procedure parameter from its catalog values (texts as
// read, empty for NULL). Raises a conversion error for a number it cannot read.
QString FBFieldTypeToSQL(TkmColDef* ColDef, int FieldType, bool NotNull, const QString& SubType,
                         const QString& DefaultSource, const QString& ComputedSource, const QString& FieldLength,
                         const QString& FieldPrecision, const QString& FieldScale, const QString& BytesPerCharacter,
                         const QString& CharacterLength, const QString& SegmentLength, const QString& CharacterSet,
                         const QString& Collation);
// The SQL type name of an RDB$TYPES type name ("VARYING" gives "VARCHAR", ...).
QString FBNormalizeTypeName(const QString& TypeName);
// The GRANT keyword of an RDB$PRIVILEGE letter; empty for any other letter (role membership).
QString FBPrivilegeWord(const QString& Letter);
// A name read from the catalog as an identifier in a script: unchanged when it is a plain
// upper-case identifier that is no reserved word, else in double quotes.
QString FBQuoteIdentifier(const QString& Name);

// The script that recreates the object ObjectName ("TABLE", "VIEW", "ROLE", "EXCEPTION",
// "SEQUENCE", "DOMAIN", "PROCEDURE", "TRIGGER"); a table that is a view is scripted as a view.
// The comment options add COMMENT ON statements for the object and a table's columns.
// Delimiter follows the ";" of every statement (";" counts as none). FieldDefsText is the text
// of FBGetFieldDefs when the caller has it. DDLAttributes receives "Name=Value" lines.
QString FBGetObjectDDL(const QString& ObjectType, const QString& ObjectName, const QString& Delimiter,
                       TKMQuery* Query, const TDDLOptions* DDLOptions, QStringList* DDLAttributes,
                       const QString& FieldDefsText);
// As FBGetObjectDDL, creating the object under NewName from the catalog entries of ObjectName
// (a table script then may copy the rows of ObjectName into NewName).
QString FBBuildObjectDDL(const QString& ObjectType, const QString& NewName, const QString& ObjectName,
                         const QString& Delimiter, TKMQuery* Query, const TDDLOptions* DDLOptions,
                         QStringList* DDLAttributes, const QString& FieldDefsText);

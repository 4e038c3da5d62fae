#pragma once
// PostgreSQL catalog reader and script generator.
//
// Names: database.schema.name splitting and the double quoting of name parts and role names.
// Columns: the column part of a CREATE TABLE statement read from pg_catalog (with identity and
// generated columns and collations other than the type's own).
// Scripts: the SQL that recreates one object (table, view, trigger, sequence, function,
// procedure, aggregate, role or user, publication, subscription, foreign server, extension,
// pg_cron job) with the parts that a TDDLOptions record selects.
//
// Every catalog query goes through the query data set that the caller lends (connected to the
// PostgreSQL database); object names travel into those queries as string literals with their
// quotes doubled (backslashes in E'' literals), never as raw text. Scripts use CR LF line breaks and "-- " headings; a failed optional step leaves
// the line "/* Cannot extract DDL */" and the script goes on.
#include "KMTblUtils.h"
#include "kmTypes.h"

#include <QString>
#include <QStringList>

class TKMQuery;
class TkmColDefs;

// --- Names -----------------------------------------------------------------------------------

// Splits Name into object name, schema and database. A name without "." takes the connection's
// current schema when Query is given. Schema and database that are not one double-quoted
// identifier are lower-cased; with Unquote a double-quoted one loses its quotes (doubled inner
// quotes made single). The object name keeps its form.
void PGSplitObjectName(const QString& Name, TKMQuery* Query, bool Unquote, QString& ObjectName,
                       QString& Schema, QString& Database);
bool PGNeedsQuotes(const QString& Segment);
// Name with each part double-quoted where needed (Simple: the whole text is one part).
QString PGQuoteName(const QString& Name, bool Simple);
bool PGUserNameNeedsQuotes(const QString& Name);
QString PGQuoteUserName(const QString& Name);
// The column part of CREATE TABLE for TableName (schema-qualified or in the current schema);
// fills ColDefs when given. Empty when the table is not found or reading fails.
QString PGGetFieldDefs(TKMQuery* Query, const QString& TableName, TkmColDefs* ColDefs);

// --- Scripts ---------------------------------------------------------------------------------

// The major version of the server (9 for "9.6.24"); 0 when it cannot be told.
int PGGetServerMajorVersion(TKMQuery* Query);

// The script of one object. ObjectType: "TABLE" (a view is detected; partitioned tables and
// partitions included), "VIEW", "TYPE" (enum or composite; a domain asked for as a type is
// scripted as one), "DOMAIN", "TRIGGER",
// "SEQUENCE", "PROCEDURE", "FUNCTION", "AGGREGATE", "USER", "ROLE", "PUBLICATION",
// "SUBSCRIPTION", "DATABASE LINK", "EXTENSION", "JOB". ObjectID: a routine's oid or a job's id
// where needed. Attributes, when given, receives NAME=VALUE lines.
QString PGGetObjectDDL(const QString& ObjectID, const QString& ObjectType, const QString& ObjectName,
                       const QString& Terminator, TKMQuery* Query, const TDDLOptions* Options,
                       QStringList* Attributes, const QString& FieldDefs);
// The scripts of several tables, one for each name in order, each the one PGGetObjectDDL gives
// for "TABLE" and that name (a view among them is scripted as a view). The catalog of all of them is read up front in a few set-based queries and the scripts are
// put together from those rows; a single table (or a server before version 10) is scripted as
// PGGetObjectDDL does. Attributes, when given, receives one list of NAME=VALUE lines per name.
QStringList PGGetTablesDDL(const QStringList& TableNames, const QString& Terminator, TKMQuery* Query,
                           const TDDLOptions* Options, QList<QStringList>* Attributes);
// The scripts of tables chosen one at a time on one query (as a person picks them from a list,
// the next not known before the last is scripted): the first table of a schema reads the
// catalog of every table of that schema set-based, in the few queries of PGGetTablesDDL, and
// every script after that is put together from those rows, so that N tables take a fixed number
// of catalog queries whatever N is. Each script is the one PGGetTablesDDL (and so
// PGGetObjectDDL) gives for the name; a table the reading did not find asks for its own
// answers. The rows are those of the moment they were read: one selection, one object.
class TPGTableSelection {
public:
    TPGTableSelection(TKMQuery* Query, const QString& Terminator, const TDDLOptions* Options);
    ~TPGTableSelection();
    TPGTableSelection(const TPGTableSelection&) = delete;
    TPGTableSelection& operator=(const TPGTableSelection&) = delete;
    // The script of one table (a view among them is scripted as a view); Attributes, when
    // given, receives its NAME=VALUE lines.
    QString Script(const QString& TableName, QStringList* Attributes = nullptr);

private:
    struct TState;
    TState* F;
};
// The generator: ScriptName is the name written into the script, CatalogName the existing
// object. MaskPasswords hides passwords of users and subscriptions.
void PGBuildObjectDDL(QString& Result, const QString& ObjectID, const QString& ObjectType,
                      const QString& ScriptName, const QString& CatalogName, const QString& Terminator,
                      TKMQuery* Query, const TDDLOptions* Options, QStringList* Attributes,
                      const QString& FieldDefs, bool MaskPasswords);

// Constraints of a table as ALTER TABLE statements or (Inline) as CREATE TABLE clauses.
QString PGGetConstraintsDDL(TKMQuery* Query, const QString& CatalogName, const QString& ScriptName,
                            const QString& Indent, const QString& Terminator, bool WithPrimaryKey,
                            bool WithForeignKeys, bool WithUnique, bool WithCheck, bool WithExclusion,
                            bool Inline, bool FillAttrs, TDBConstraintAttrs* ConstraintAttrs);
// Kind 1: primary key only; 2: every index but the primary key; 3: non-unique indexes only.
// Indexes that belong to a unique, primary or exclusion constraint scripted elsewhere are
// left to that constraint.
QString PGGetIndexesDDL(TKMQuery* Query, const QString& CatalogName, const QString& ScriptName,
                        const QString& Indent, const QString& ColumnSeparator, const QString& Terminator,
                        int Kind, bool FillAttrs, TDBIndexAttrs* IndexAttrs);
// "publish = 'insert,update,...'" for the published operations.
QString PGPublishOptionText(bool Insert, bool Update, bool Delete, bool Truncate);

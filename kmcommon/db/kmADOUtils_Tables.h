#pragma once
// The tables behind an open connection of the ADO-like engine (reached through ODBC): the
// table list from the driver's tables catalog (or the data files of a folder), whether a table
// exists, and the kind of database behind such a connection.
#include "kmTypes.h"

#include <QList>
#include <QString>

class TKMConnection;

// One entry of GetADOTableNames: the name (schema "." name when the schema is not empty) and
// its kind: 0 table, 1 system table, 2 view.
struct TADOTableEntry {
    QString Name;
    int Kind = 0;
};

// Folder mode (FileMask and an existing Folder): the files of Folder that match FileMask
// (masks separated by ";"; "*.dbf" and "*.db" drop the extension). Otherwise the tables and
// views of the connection's tables catalog (system tables on request), sorted by type, schema
// and name for SortBy "TYPE", else by schema and name; when the catalog names none, the
// driver's own table list. Raises EDatabaseError when the catalog cannot be read.
void GetADOTableNames(TKMConnection* Connection, const QString& FileMask, const QString& Folder,
                      QList<TADOTableEntry>& List, bool SystemTables, const QString& SortBy, TDBDrv DBDrv);
// Whether the connection has a table named TableName (letter case ignored; for kinds with
// schemas also as catalog.name or user.name; for folder databases also as a file of the folder).
bool ADOTableExists(TKMConnection* Connection, const QString& TableName);
// The handle (SQLHDBC) of an open ODBC connection; null otherwise.
void* ODBCConnectionHandle(TKMConnection* Connection);

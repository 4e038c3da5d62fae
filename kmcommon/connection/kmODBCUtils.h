#pragma once
// ODBC data sources and drivers through unixODBC: one ODBC environment for the whole process,
// the lists of data sources (user and system odbc.ini) and installed drivers (odbcinst.ini),
// the driver and the attributes of a data source, and creating, changing or removing a data
// source through the installer.
//
// Without a driver manager nothing raises: IsODBCAvailable is false, the lists stay empty and
// ConfigODBCDataSource answers false; ODBCNotAvailableMessage says why.
#include <QString>
#include <QStringList>

// Creates the environment (loading the driver manager first); does nothing when it exists.
// A driver manager that cannot be loaded leaves the environment missing (see
// ODBCNotAvailableMessage) instead of stopping the program.
void InitODBCEnvironment();
// Frees the environment.
void FreeODBCEnvironment();
// Whether the environment exists (creating it on first use).
bool IsODBCAvailable();
// Why ODBC is not available ("ODBC is not available: ..."); empty when it is.
QString ODBCNotAvailableMessage();
// The raw environment handle (an SQLHENV), null without one.
void* ODBCEnvironmentHandle();

// Clears both lists, then adds the name of every data source, user and system (a user's data
// source hides a system one of the same name), and its driver description at the same index.
void GetDSNListWithDrivers(QStringList& Names, QStringList& Drivers);
// Clears List, then adds the name of every data source, user and system.
void GetDSNList(QStringList& List);
// Whether Name is a data source name (letter case ignored).
bool IsDSN(const QString& Name);
// The driver description of a data source; empty when none has that name.
QString GetDSNDriver(const QString& DSN);
// Appends the name of every installed driver (List is not cleared).
void GetODBCDriverList(QStringList& List);
// The installed driver named Word, else the last (in case-insensitive order) of those whose
// description holds Word as a word; empty when none.
QString FindODBCDriver(const QString& Word);
// Appends every installed driver whose description holds Word as a word; true when any.
bool ListODBCDrivers(const QString& Word, QStringList& List);
// Whether Description holds Word as a word: found ignoring case and followed by the end, a
// blank, a quote, "(", ")", "/", "[" or "]".
bool ODBCDriverHasWord(const QString& Description, const QString& Word);

// Data source requests (the installer's codes).
enum : int {
    ODBCAddDSN = 1,
    ODBCConfigDSN = 2,
    ODBCRemoveDSN = 3,
    ODBCAddSysDSN = 4,
    ODBCConfigSysDSN = 5,
    ODBCRemoveSysDSN = 6
};
// Adds, changes or removes a data source (Request 1..6; anything else is no request and gives
// false). Attributes are "name=value" lines. The driver's setup library does the work when the
// driver has one; otherwise the entry is written into (or removed from) odbc.ini directly. A
// data source name or attribute that would change other entries of odbc.ini (brackets, line
// breaks, "=" in a name) is refused. Silent is kept for callers: nothing here shows a window.
bool ConfigODBCDataSource(const QString& DSN, int Request, const QString& Driver, const QStringList* Attributes,
                          bool Silent);
// The installer's last error text (after ConfigODBCDataSource answered false).
QString LastODBCInstallerError();
// The "name=value" lines of a data source's entry: the user's odbc.ini first, the system's
// when the user has no entry of that name.
void GetDSNAttributes(const QString& DSN, QStringList& List);
// The database file or folder of a data source: its "DBQ=" value, else its "DefaultDir="
// value, else (for the drivers of file databases here) its "Database=" value when that names
// an existing file; empty when none.
QString GetDSNDatabasePath(const QString& DSN);

// A text of an open ODBC connection (SQLGetInfo InfoType on the connection handle Hdbc, an
// SQLHDBC); empty when it cannot be read.
QString GetODBCConnectionInfo(void* Hdbc, int InfoType);
// The current catalog of an open ODBC connection; empty when it cannot be read.
QString GetODBCCurrentCatalog(void* Hdbc);
// One row of the tables catalog of an open connection.
struct TODBCTableRow {
    QString Schema;
    QString Name;
    QString Type;
};
// The rows of the tables catalog (SQLTables without restrictions) of an open connection;
// raises EODBCError with the driver's message when the catalog cannot be read.
QList<TODBCTableRow> GetODBCTables(void* Hdbc);

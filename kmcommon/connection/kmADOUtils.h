#pragma once
// ADO connection strings and UDL files, what lies behind a provider or driver name, the
// installed data access components, and the connection strings proposed for database files.
//
// A connection string is a list of key=value items separated by ";". Keys are matched as whole
// keys, letter case ignored ("PWD=" never matches inside "XPWD="), the first item of a key
// counts; a value in double or single quotes or in braces may hold ";" (kmConnStr::Items reads
// them). Values written in (user names, passwords) are enclosed so that they stay one value.
//
// Connecting "through ADO" goes through ODBC here: ADOToODBCConnectionString turns an OLE DB
// connection string into the ODBC string of an installed unixODBC driver; ADO, Jet, ACE and SQL
// Server Compact are not installed, so their versions and formats are empty.
#include "kmException.h"
#include "kmTypes.h"

#include <QString>
#include <QStringList>

// A connection string or UDL file that cannot be used here (no equivalent of a provider, no
// driver installed, a string that a UDL file cannot hold).
class EADOError : public Exception {
public:
    using Exception::Exception;
};

// --- Connection strings and UDL files ----------------------------------------------------------

// The value of Key (which includes "=" and may begin with ";"), enclosing quotes or braces
// removed; empty when the key is absent.
QString GetConnectionStringValue(const QString& ConnectionString, const QString& Key);
// The value of Key as written (quotes and braces kept); empty when absent.
QString ExtractConnectionStringValue(const QString& ConnectionString, const QString& Key);
// The "USER ID" value, else the "UID" value.
QString ExtractConnectionStringUserName(const QString& ConnectionString);
// The "PASSWORD" value, else the "PWD" value.
QString ExtractConnectionStringPassword(const QString& ConnectionString);
// The same of the resolved text (a UDL reference replaced by its file's string).
QString GetConnectionStringUserName(const QString& ConnectionString);
QString GetConnectionStringPassword(const QString& ConnectionString);
// The text with the user name and the password written in: the OLE DB keys ("USER ID",
// "PASSWORD") or the ODBC keys ("UID", "PWD") by the style of the text; a Jet or ACE file
// without a workgroup file takes its password as "Jet OLEDB:Database Password" and no user.
QString SetConnectionStringLogin(const QString& ConnectionString, const QString& UserName, const QString& Password,
                                 bool SetUser, bool SetPassword);
// Replaces ConnectionString by its resolved text and removes every item of Key (without "=");
// true when one was removed.
bool DeleteConnectionStringKey(const QString& Key, QString& ConnectionString);
// Whether the text names a UDL file ("File Name=..." at its start).
bool IsUDLReference(const QString& ConnectionString);
// The connection string stored in the UDL file that a "File Name=" text names; any other text
// unchanged; empty when the file cannot be read.
QString ResolveUDLConnectionString(const QString& ConnectionString);
// The connection string of UDL file content (UTF-16 LE with its mark, or UTF-8); empty when
// none.
QString ReadUDLText(const QByteArray& Bytes);
// An existing database file or folder named by the "DBQ", "DB" (files only) or "DefaultDir"
// (folders only) value; empty when none.
QString GetConnectionStringDatabasePath(const QString& ConnectionString);
// Writes a UDL file: UTF-16 LE with its mark, "[oledb]", the comment line and the string
// (without leading and trailing blanks and control characters), each line ended by CR LF.
// Raises EADOError for a string that holds a line break (a UDL file holds one line), and the
// file system's error when the file cannot be written.
void SaveUDLFile(const QString& FileName, const QString& ConnectionString);
// The bytes SaveUDLFile writes.
QByteArray UDLFileBytes(const QString& ConnectionString);

// --- Providers and drivers ---------------------------------------------------------------------

// The kind of database that a provider, driver, connection string or file name names;
// ddBdeStd when none.
TDBDrv DriverNameToDBDrv(const QString& Name);
// The kind of database behind a connection string (when Text holds "=") or behind a provider
// or driver name: the kind of an ADO connection known only by its text.
TDBDrv ADOTextDBDrv(const QString& Text);
// The display name of the driver that a connection string names; empty when none.
QString GetConnectionStringDriver(const QString& ConnectionString);
// The driver of the ODBC data source that the string names ("DSN="), else
// GetConnectionStringDriver.
QString GetADODriverName(const QString& ConnectionString);
// ADO is not installed here: an empty text, 0 and "?".
QString GetADOVersionText();
double GetADOVersion();
QString ADOVersionToStr(double Version);
// Jet, ACE and SQL Server Compact are not installed here: empty texts and lists.
QString GetJetVersion();
QString GetACEVersion();
bool GetACEVersions(QStringList& List);
bool GetSQLServerCompactVersions(QStringList& List);
void GetISAMFormats(bool SkipFileFormats, bool UseJet, QStringList& List);
QString FindISAMFormat(bool SkipFileFormats, const QString& FormatName);
QString FindBestISAMFormat(bool SkipFileFormats, const QString& FormatName);
bool ListISAMFormats(bool SkipFileFormats, const QString& FormatName, QStringList& List);
// The first installed ODBC driver whose description holds every word (letter case ignored).
QString FindODBCDriverByWords(const QStringList& Words);
// Appends every such driver; true when any.
bool ListODBCDriversByWords(const QStringList& Words, QStringList& List);

// --- File databases ----------------------------------------------------------------------------

// The connection string proposed for a database file by its extension (empty when the
// extension is not handled); Alternatives (may be null) receives further candidates.
QString GetFileConnectionString(const QString& FileName, QStringList* Alternatives, QString& DriverName,
                                QString& UserName, QString& Password);

// --- Connecting through ODBC -------------------------------------------------------------------

// The ODBC connection string for an ADO connection string: "Provider=MSDASQL" strings (and
// strings without a provider) keep their ODBC items; the SQL Server, Sybase, PostgreSQL,
// MySQL/MariaDB, SQLite, Firebird and Jet/ACE providers map to the installed unixODBC driver
// (FreeTDS, psqlODBC, MariaDB, SQLite3, Firebird, mdbtools). Raises EADOError naming what is
// missing when a provider has no equivalent or its driver is not installed.
QString ADOToODBCConnectionString(const QString& ConnectionString);

#pragma once
// The ODBC driver manager (unixODBC's libodbc) and its installer library (libodbcinst), bound
// at run time: the program starts and works without them, and only the ODBC features report
// that ODBC is not available.
//
// LoadODBC loads the driver manager once and binds its entry points; the installer is loaded on
// first use. Everything here runs on the user-interface thread.
#include "kmException.h"

#include <QByteArray>
#include <QString>

#include <sql.h>
#include <sqlext.h>

// A driver manager or installer that cannot be loaded or lacks an entry point.
class EODBCError : public Exception {
public:
    using Exception::Exception;
};

// The version of the loaded driver manager ("2.0.0" from libodbc.so.2.0.0); empty until loaded.
extern QString ODBCVersionText;

// The entry points of the driver manager that the program calls.
struct TODBCEntryPoints {
    SQLRETURN (*SQLAllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*) = nullptr;
    SQLRETURN (*SQLSetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*SQLFreeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN (*SQLGetInfo)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*) = nullptr;
    SQLRETURN (*SQLGetConnectAttr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*) = nullptr;
    SQLRETURN (*SQLTables)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                           SQLCHAR*, SQLSMALLINT) = nullptr;
    SQLRETURN (*SQLFetch)(SQLHSTMT) = nullptr;
    SQLRETURN (*SQLGetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    SQLRETURN (*SQLBindCol)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    SQLRETURN (*SQLColAttribute)(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                                 SQLLEN*) = nullptr;
    SQLRETURN (*SQLDataSources)(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*,
                                SQLSMALLINT, SQLSMALLINT*) = nullptr;
    SQLRETURN (*SQLGetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                               SQLSMALLINT*) = nullptr;
    SQLRETURN (*SQLDrivers)(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*) = nullptr;
};
// The bound entry points; all null until LoadODBC succeeded.
const TODBCEntryPoints& ODBCEntryPoints();

// Loads the driver manager (once), sets ODBCVersionText and binds its entry points; raises
// EODBCError with the loader's message when the library is missing or lacks an entry point.
void LoadODBC();
// Whether the driver manager is loaded.
bool IsODBCLoaded();
// An entry point of the driver manager; raises "Error Getting adress for " + Name when missing.
void* GetODBCProcAddress(const QString& Name);
// Releases the installer and the driver manager and forgets their entry points.
void UnloadODBC();
// The library file names tried for the driver manager and the installer (tests point them at
// libraries that do not exist to see the program without ODBC); an empty name restores the
// default. Takes effect at the next load.
void SetODBCLibraryNames(const QString& DriverManager, const QString& Installer);

// The installer's SQLConfigDataSource; Attributes is the installer's list of "key=value"
// texts, each ended by a NUL, the list ended by one more NUL. Raises EODBCError when the
// installer cannot be loaded.
bool CallSQLConfigDataSource(void* Window, quint16 Request, const QByteArray& Driver, const QByteArray& Attributes);
// The installer's SQLInstallerError.
SQLRETURN CallSQLInstallerError(quint16 ErrorRecord, quint32& ErrorCode, char* Message, quint16 MessageMax,
                                quint16& MessageLength);
// Further installer routines (raise EODBCError when the installer cannot be loaded).
bool CallSQLSetConfigMode(quint16 Mode);
bool CallSQLWriteDSNToIni(const QByteArray& DSN, const QByteArray& Driver);
bool CallSQLRemoveDSNFromIni(const QByteArray& DSN);
bool CallSQLWritePrivateProfileString(const QByteArray& Section, const QByteArray& Entry, const QByteArray& Value,
                                      const QByteArray& FileName);
// The text the installer holds for Section/Entry of FileName; with an empty Entry the entry
// names of the section, each ended by a NUL.
QByteArray CallSQLGetPrivateProfileString(const QByteArray& Section, const QByteArray& Entry,
                                          const QByteArray& FileName);
// The full path of the odbc.ini file the installer reads for the user's (System false) or the
// system's data sources, as the installer itself resolves it (ODBCINI, HOME, ODBCSYSINI); empty
// when the installer does not tell.
QByteArray ODBCIniFilePath(bool System);

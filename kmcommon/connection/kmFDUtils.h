#pragma once
// Creating new, empty database files (SQLite, InterBase/Firebird, Access) and recognising an
// SQLite file by its content.
//
// An existing file is never deleted before the new database is made: without Replace the
// routines answer false and leave it untouched; with Replace the new database is made under a
// fresh name in the same folder and only then renamed over the old file, so a failure leaves
// the old file as it was.
#include "kmException.h"
#include "kmTypes.h"

#include <QString>

// A database file that cannot be created (the message names what is missing or what failed).
class EDatabaseCreateError : public Exception {
public:
    using Exception::Exception;
};

// Access files: no tool here writes them (mdbtools only reads), so this raises
// EDatabaseCreateError saying so; false for an existing file without Replace.
bool CreateMSAccessDatabase(QString& FileName, const QString& Password, bool Compact, bool ResetPassword,
                            bool Replace = false);
// Creates an InterBase/Firebird database through the Firebird client library: "host[/port]:path"
// creates it on that server, a plain path locally. ".fdb" makes a Firebird database, anything
// else an InterBase one (the kind passed to the prompt). With OnGetConnectionParams the user
// and password are asked until the database is made or the prompt is cancelled (false);
// without it the client's own defaults (ISC_USER, ISC_PASSWORD) are used and a failure raises
// EDatabaseCreateError with the server's message.
bool CreateIBDatabase(const QString& FileName, const TOnGetConnectionParamsEvent& OnGetConnectionParams,
                      bool Replace = false);
// Creates an SQLite database (UTF-8) with a valid header. VendorLib is kept for callers: the
// SQLite library is the one Qt's driver uses. Raises EDatabaseCreateError when it fails.
bool CreateSQLiteDatabase(const QString& FileName, const QString& VendorLib, bool Replace = false);
// True when the file's first bytes (after a byte-order mark) begin with "sqlite" (any case), or
// when the file is empty and its extension is .db, .sqlite3 or .sqlite.
bool IsSQLiteFile(const QString& FileName);

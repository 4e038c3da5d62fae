#pragma once
// Database client discovery: sensible values for the client library and Oracle home attributes
// of a connection, found the way the Linux loader and the vendors' tools find them.
//
// Client libraries are searched, in this order:
//   1. the program's settings (organization "Kexvorant", application "Kestrimund"), value
//      "ClientLibraries/<driver key>" (for example "ClientLibraries/POSTGRESQL"), when it names
//      an existing file;
//   2. the vendor's own place: $FIREBIRD/lib for Firebird, $INTERBASE/lib for InterBase, the
//      program's folder for SQLite;
//   3. the shared library cache as `ldconfig -p` lists it (entries of this program's word size);
//   4. the folders of LD_LIBRARY_PATH, the "lib" folders beside the folders of PATH, and the
//      loader's standard folders.
// Oracle homes come from $ORACLE_HOME, the homes listed in /etc/oratab and the settings value
// "Oracle/Homes". Nothing here raises or shows a message; missing places give empty results.
#include "kmTypes.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Clears List and fills it with the Oracle homes found, each once, in the order above.
void GetOracleHomes(QStringList& List);
// The tnsnames.ora of an Oracle home: $TNS_ADMIN/tnsnames.ora when TNS_ADMIN is set (the Oracle
// client reads it there first), else OracleHome/network/admin/tnsnames.ora.
QString GetTnsNamesFilePath(const QString& OracleHome);
// The client library's file name (soname) that a driver loads; empty for kinds without one.
QString DefaultClientLibName(TDBDrv Drv);
// The full path of the installed client library; empty when none is found (and always for
// Oracle, whose client is chosen by its home, and Advantage).
QString GetDBClientLibPath(TDBDrv Drv);
// True when FileName names an existing file whose name is one of the driver's client library
// names (the soname with or without its version, letter case ignored).
bool IsCustomClientLib(TDBDrv Drv, const QString& FileName);

// The libraries that `ldconfig -p` lists for this program's word size, as soname -> path in
// the cache's order; read again when /etc/ld.so.cache changes.
QList<QPair<QString, QString>> SharedLibraryCache();
// Takes Listing, in the form `ldconfig -p` prints, as the shared library cache instead of
// running ldconfig (a null listing goes back to ldconfig). Tests give a made-up cache with it, so
// that what they check does not depend on the libraries installed.
void SetSharedLibraryListing(const QByteArray& Listing);

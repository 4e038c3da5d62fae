#pragma once
// The PostgreSQL and MariaDB/MySQL client libraries, loaded when a connection first needs them,
// and SQLite's library, loaded when rows of Qt's SQLite driver are first read straight from its
// statements (see kmSharedLib.h). The program calls their functions by their own names
// (libpq-fe.h, mysql.h, sqlite3.h); kmClientLibs.cpp defines those it uses as forwarding
// functions into the library loaded here. Qt's drivers load the same libraries for their
// connections, so a statement of Qt's driver is one of the library loaded here.
// A connection loads them with RequireSharedLib (kmSharedLibLoad.h), which names a missing one.
#include "kmSharedLib.h"

TkmSharedLib& PgClientLib();
TkmSharedLib& MySqlClientLib();
// Where it cannot be loaded, the rows of SQLite databases come through Qt's driver alone.
TkmSharedLib& SqliteClientLib();


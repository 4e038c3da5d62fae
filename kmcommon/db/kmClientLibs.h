#pragma once
// The PostgreSQL and MariaDB/MySQL client libraries, loaded when a connection first needs them
// (see kmSharedLib.h). The program calls their functions by their own names (libpq-fe.h,
// mysql.h); kmClientLibs.cpp defines those it uses as forwarding functions into the library
// loaded here. Qt's drivers load the same libraries for their connections.
#include "kmSharedLib.h"

TkmSharedLib& PgClientLib();
TkmSharedLib& MySqlClientLib();

// Loads Lib for a connection to a Product database; raises EDatabaseError with the language
// pack's message (the library's names and the loader's reason) when it cannot be loaded.
void RequireClientLib(TkmSharedLib& Lib, const QString& Product);

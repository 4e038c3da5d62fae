#pragma once
// The PostgreSQL and MariaDB/MySQL client libraries, loaded when a connection first needs them
// (see kmSharedLib.h). The program calls their functions by their own names (libpq-fe.h,
// mysql.h); kmClientLibs.cpp defines those it uses as forwarding functions into the library
// loaded here. Qt's drivers load the same libraries for their connections.
// A connection loads them with RequireSharedLib (kmSharedLibLoad.h), which names a missing one.
#include "kmSharedLib.h"

TkmSharedLib& PgClientLib();
TkmSharedLib& MySqlClientLib();

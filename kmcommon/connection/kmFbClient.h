#pragma once
// The Firebird client library (libfbclient, or InterBase's libgds), bound at run time: the
// program works without it, and only the Firebird features that call it directly (creating a
// database file, reading results exactly) report that it is missing. It is the library Qt's
// InterBase driver loads, so the handles that driver gives out are good here.
#include <ibase.h>

struct TFbClient {
    void* Lib = nullptr;
    decltype(&isc_dsql_execute_immediate) ExecuteImmediate = nullptr;
    decltype(&isc_detach_database) Detach = nullptr;
    decltype(&fb_interpret) Interpret = nullptr;
    decltype(&isc_dsql_sql_info) SqlInfo = nullptr;
    decltype(&isc_dsql_describe) Describe = nullptr;
    decltype(&isc_dsql_fetch) Fetch = nullptr;
    decltype(&isc_vax_integer) VaxInteger = nullptr;
};

// The bound entry points (loaded once); Lib is null and all entry points are null when no client
// library is installed.
const TFbClient& FbClient();

/*
 * Defines the libpq, MySQL and SQLite functions the program calls as forwarders into libraries
 * opened at run time, so callers keep using the ordinary names from the C headers. Three accessors
 * each hold one process-wide TkmSharedLib. Every macro line names its accessor, the function's
 * signature, the arguments to pass on and the value to return when the library is missing. Those
 * values fit together, so code that checks its results ends up on its normal failure path instead
 * of needing a separate test for the library.
 */
#include "kmClientLibs.h"

#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>

// Returns the same object on every call, by reference, so loading it in one place serves all the
// PQ forwarders below.
TkmSharedLib& PgClientLib()
{
    // Built on the first call, not at program start, and C++ guarantees that threads arriving
    // together still build it once. The number in the name is the library's binary interface
    // version, which has to suit the declarations in libpq-fe.h.
    static TkmSharedLib Lib({"libpq.so.5"});
    return Lib;
}

// Shared by the two mysql_ forwarders. The MYSQL and MYSQL_RES pointers they receive must come
// from the same loaded library, since their layout belongs to the library that created them.
TkmSharedLib& MySqlClientLib()
{
    // MariaDB's client first: it is the one Qt's MySQL driver is built with here.
    static TkmSharedLib Lib({"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.18"});
    return Lib;
}

// The forwarders take sqlite3 and sqlite3_stmt pointers whose layout is private to the library
// that made them, so a statement from Qt's driver may only be passed to that same library.
// Changing the name below to another build would break this even if every function were found.
TkmSharedLib& SqliteClientLib()
{
    // The soname Qt's SQLite driver is linked with.
    static TkmSharedLib Lib({"libsqlite3.so.0"});
    return Lib;
}

// --- libpq ------------------------------------------------------------------------------------

#define KM_PQ(Ret, Name, Params, Args, Missing) KM_SHARED_LIB_FORWARD(PgClientLib, Ret, Name, Params, Args, Missing)

// The last argument is the result without the library, and it follows libpq's own conventions.
// Here a null connection comes back, PQstatus then says CONNECTION_BAD, PQexec gives a null
// result, PQresultStatus reports PGRES_FATAL_ERROR and PQntuples counts 0 rows. PQsendQuery fails
// with 0, but PQputCopyData needs -1, because 0 there means the data could not be queued yet.
// Message functions return null in this case, so test the pointer before building text from it.
// Functions without a result use void(). A new entry must repeat the header's signature exactly,
// or it conflicts with the declaration there.
KM_PQ(PGconn*, PQconnectdbParams, (const char* const* Keywords, const char* const* Values, int ExpandDbName),
      (Keywords, Values, ExpandDbName), nullptr)
KM_PQ(void, PQfinish, (PGconn* Conn), (Conn), void())
KM_PQ(ConnStatusType, PQstatus, (const PGconn* Conn), (Conn), CONNECTION_BAD)
KM_PQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* Conn), (Conn), PQTRANS_UNKNOWN)
KM_PQ(const char*, PQparameterStatus, (const PGconn* Conn, const char* ParamName), (Conn, ParamName), nullptr)
KM_PQ(int, PQserverVersion, (const PGconn* Conn), (Conn), 0)
KM_PQ(char*, PQerrorMessage, (const PGconn* Conn), (Conn), nullptr)
KM_PQ(PGresult*, PQexec, (PGconn* Conn, const char* Query), (Conn, Query), nullptr)
KM_PQ(PGresult*, PQexecParams,
      (PGconn* Conn, const char* Command, int NParams, const Oid* ParamTypes, const char* const* ParamValues,
       const int* ParamLengths, const int* ParamFormats, int ResultFormat),
      (Conn, Command, NParams, ParamTypes, ParamValues, ParamLengths, ParamFormats, ResultFormat), nullptr)
KM_PQ(PGresult*, PQprepare,
      (PGconn* Conn, const char* StmtName, const char* Query, int NParams, const Oid* ParamTypes),
      (Conn, StmtName, Query, NParams, ParamTypes), nullptr)
KM_PQ(int, PQsendQuery, (PGconn* Conn, const char* Query), (Conn, Query), 0)
KM_PQ(PGresult*, PQgetResult, (PGconn* Conn), (Conn), nullptr)
KM_PQ(int, PQputCopyData, (PGconn* Conn, const char* Buffer, int NBytes), (Conn, Buffer, NBytes), -1)
KM_PQ(int, PQputCopyEnd, (PGconn* Conn, const char* ErrorMsg), (Conn, ErrorMsg), -1)
KM_PQ(void, PQclear, (PGresult* Res), (Res), void())
KM_PQ(ExecStatusType, PQresultStatus, (const PGresult* Res), (Res), PGRES_FATAL_ERROR)
KM_PQ(char*, PQresultErrorMessage, (const PGresult* Res), (Res), nullptr)
KM_PQ(char*, PQcmdTuples, (PGresult* Res), (Res), nullptr)
KM_PQ(int, PQntuples, (const PGresult* Res), (Res), 0)
KM_PQ(int, PQnfields, (const PGresult* Res), (Res), 0)
KM_PQ(Oid, PQftable, (const PGresult* Res, int Field), (Res, Field), InvalidOid)
KM_PQ(int, PQftablecol, (const PGresult* Res, int Field), (Res, Field), 0)
KM_PQ(Oid, PQftype, (const PGresult* Res, int Field), (Res, Field), InvalidOid)
KM_PQ(char*, PQgetvalue, (const PGresult* Res, int Row, int Field), (Res, Row, Field), nullptr)
KM_PQ(int, PQgetlength, (const PGresult* Res, int Row, int Field), (Res, Row, Field), 0)
KM_PQ(int, PQgetisnull, (const PGresult* Res, int Row, int Field), (Res, Row, Field), 1)

// --- MariaDB / MySQL ----------------------------------------------------------------------------

KM_SHARED_LIB_FORWARD(MySqlClientLib, unsigned long*, mysql_fetch_lengths, (MYSQL_RES * Result), (Result), nullptr)
KM_SHARED_LIB_FORWARD(MySqlClientLib, int, mysql_set_server_option, (MYSQL * Mysql, enum enum_mysql_set_option Option),
                      (Mysql, Option), 1)

// --- SQLite -------------------------------------------------------------------------------------
// The straight reading of a result of Qt's SQLite driver (kmDBFetch.cpp) uses these only once the
// library is loaded; the values for a missing library are those of a failed call.

#define KM_LITE(Ret, Name, Params, Args, Missing) KM_SHARED_LIB_FORWARD(SqliteClientLib, Ret, Name, Params, Args, Missing)

KM_LITE(int, sqlite3_prepare_v2, (sqlite3 * Db, const char* Sql, int NBytes, sqlite3_stmt** Stmt, const char** Tail),
        (Db, Sql, NBytes, Stmt, Tail), SQLITE_ERROR)
KM_LITE(int, sqlite3_finalize, (sqlite3_stmt * Stmt), (Stmt), SQLITE_OK)
KM_LITE(int, sqlite3_step, (sqlite3_stmt * Stmt), (Stmt), SQLITE_ERROR)
KM_LITE(int, sqlite3_reset, (sqlite3_stmt * Stmt), (Stmt), SQLITE_ERROR)
KM_LITE(sqlite3*, sqlite3_db_handle, (sqlite3_stmt * Stmt), (Stmt), nullptr)
KM_LITE(const void*, sqlite3_errmsg16, (sqlite3 * Db), (Db), nullptr)
KM_LITE(const char*, sqlite3_sql, (sqlite3_stmt * Stmt), (Stmt), nullptr)
KM_LITE(int, sqlite3_stmt_readonly, (sqlite3_stmt * Stmt), (Stmt), 0)
KM_LITE(int, sqlite3_stmt_busy, (sqlite3_stmt * Stmt), (Stmt), 0)
KM_LITE(int, sqlite3_bind_parameter_count, (sqlite3_stmt * Stmt), (Stmt), 0)
KM_LITE(int, sqlite3_bind_null, (sqlite3_stmt * Stmt, int Index), (Stmt, Index), SQLITE_ERROR)
KM_LITE(int, sqlite3_bind_int64, (sqlite3_stmt * Stmt, int Index, sqlite3_int64 Value), (Stmt, Index, Value), SQLITE_ERROR)
KM_LITE(int, sqlite3_bind_double, (sqlite3_stmt * Stmt, int Index, double Value), (Stmt, Index, Value), SQLITE_ERROR)
KM_LITE(int, sqlite3_bind_blob, (sqlite3_stmt * Stmt, int Index, const void* Data, int NBytes, void (*Free)(void*)),
        (Stmt, Index, Data, NBytes, Free), SQLITE_ERROR)
KM_LITE(int, sqlite3_bind_text, (sqlite3_stmt * Stmt, int Index, const char* Text, int NBytes, void (*Free)(void*)),
        (Stmt, Index, Text, NBytes, Free), SQLITE_ERROR)
KM_LITE(int, sqlite3_column_count, (sqlite3_stmt * Stmt), (Stmt), 0)
KM_LITE(const char*, sqlite3_column_name, (sqlite3_stmt * Stmt, int Column), (Stmt, Column), nullptr)
KM_LITE(const char*, sqlite3_column_decltype, (sqlite3_stmt * Stmt, int Column), (Stmt, Column), nullptr)
KM_LITE(int, sqlite3_column_type, (sqlite3_stmt * Stmt, int Column), (Stmt, Column), SQLITE_NULL)
KM_LITE(sqlite3_value*, sqlite3_column_value, (sqlite3_stmt * Stmt, int Column), (Stmt, Column), nullptr)
KM_LITE(const void*, sqlite3_column_text16, (sqlite3_stmt * Stmt, int Column), (Stmt, Column), nullptr)
KM_LITE(int, sqlite3_column_bytes16, (sqlite3_stmt * Stmt, int Column), (Stmt, Column), 0)
KM_LITE(int, sqlite3_value_type, (sqlite3_value * Value), (Value), SQLITE_NULL)
KM_LITE(int, sqlite3_value_int, (sqlite3_value * Value), (Value), 0)
KM_LITE(sqlite3_int64, sqlite3_value_int64, (sqlite3_value * Value), (Value), 0)
KM_LITE(double, sqlite3_value_double, (sqlite3_value * Value), (Value), 0.0)
KM_LITE(const void*, sqlite3_value_blob, (sqlite3_value * Value), (Value), nullptr)
KM_LITE(const unsigned char*, sqlite3_value_text, (sqlite3_value * Value), (Value), nullptr)
KM_LITE(int, sqlite3_value_bytes, (sqlite3_value * Value), (Value), 0)

#include "kmClientLibs.h"

#include <libpq-fe.h>
#include <mysql.h>

TkmSharedLib& PgClientLib()
{
    static TkmSharedLib Lib({"libpq.so.5"});
    return Lib;
}

TkmSharedLib& MySqlClientLib()
{
    // MariaDB's client first: it is the one Qt's MySQL driver is built with here.
    static TkmSharedLib Lib({"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.18"});
    return Lib;
}

// --- libpq ------------------------------------------------------------------------------------

#define KM_PQ(Ret, Name, Params, Args, Missing) KM_SHARED_LIB_FORWARD(PgClientLib, Ret, Name, Params, Args, Missing)

KM_PQ(PGconn*, PQconnectdbParams, (const char* const* Keywords, const char* const* Values, int ExpandDbName),
      (Keywords, Values, ExpandDbName), nullptr)
KM_PQ(void, PQfinish, (PGconn* Conn), (Conn), void())
KM_PQ(ConnStatusType, PQstatus, (const PGconn* Conn), (Conn), CONNECTION_BAD)
KM_PQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* Conn), (Conn), PQTRANS_UNKNOWN)
KM_PQ(int, PQserverVersion, (const PGconn* Conn), (Conn), 0)
KM_PQ(char*, PQerrorMessage, (const PGconn* Conn), (Conn), nullptr)
KM_PQ(PGresult*, PQexec, (PGconn* Conn, const char* Query), (Conn, Query), nullptr)
KM_PQ(PGresult*, PQexecParams,
      (PGconn* Conn, const char* Command, int NParams, const Oid* ParamTypes, const char* const* ParamValues,
       const int* ParamLengths, const int* ParamFormats, int ResultFormat),
      (Conn, Command, NParams, ParamTypes, ParamValues, ParamLengths, ParamFormats, ResultFormat), nullptr)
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

#pragma once
// The Firebird client library (libfbclient, else InterBase's libgds), loaded on first use, for
// what Qt's InterBase driver does not offer: creating a database file, running a statement in a
// transaction whose parameters and whose end are in our hands, and reading result rows exactly.
// It is the library Qt's InterBase driver loads, so the handles that driver gives out are good
// here.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <ibase.h>
#include <vector>

class TkmSharedLib;
// The client library (kmSharedLib.h), loaded on first use.
TkmSharedLib& FbClientLib();

// Entry points of the client library; all null while it cannot be loaded (it is tried again on
// the next call).
struct TFbClientApi {
    void* Lib = nullptr;
    decltype(&isc_dsql_execute_immediate) ExecuteImmediate = nullptr;
    decltype(&isc_detach_database) Detach = nullptr;
    decltype(&fb_interpret) Interpret = nullptr;
    decltype(&isc_start_transaction) StartTransaction = nullptr;
    decltype(&isc_commit_transaction) Commit = nullptr;
    decltype(&isc_rollback_transaction) Rollback = nullptr;
    decltype(&isc_dsql_allocate_statement) AllocateStatement = nullptr;
    decltype(&isc_dsql_prepare) Prepare = nullptr;
    decltype(&isc_dsql_execute) Execute = nullptr;
    decltype(&isc_dsql_sql_info) SqlInfo = nullptr;
    decltype(&isc_dsql_free_statement) FreeStatement = nullptr;
    decltype(&isc_dsql_describe) Describe = nullptr;
    decltype(&isc_dsql_fetch) Fetch = nullptr;
    decltype(&isc_vax_integer) VaxInteger = nullptr;
    decltype(&isc_dsql_execute2) Execute2 = nullptr;
    decltype(&isc_open_blob2) OpenBlob = nullptr;
    decltype(&isc_get_segment) GetSegment = nullptr;
    decltype(&isc_close_blob) CloseBlob = nullptr;
    // Whether the entry points for running a statement in its own transaction are all there.
    bool Complete() const;
};
const TFbClientApi& FbClientApi();

// The transaction in which the statement Stmt was last executed; 0 when no execution of it was
// seen. Qt's InterBase driver runs each statement in a transaction it keeps to itself, and a
// blob of a result opens only in the transaction of its statement (one made by an expression
// or read from a system table exists nowhere else). So this library defines the client's two
// execute entry points itself, the executables export them (see kmcommon/CMakeLists.txt), and
// the driver's calls reach them first: each notes the statement and its transaction and hands
// the call on unchanged to the client library.
isc_tr_handle FbStatementTransaction(isc_stmt_handle Stmt);

// The one row that a statement executed with isc_dsql_execute2 handed back (EXECUTE PROCEDURE,
// and a data change with RETURNING), as the client library wrote it into the caller's buffers:
// Qt's InterBase driver reads such a row from there, turning scaled integers into doubles, so
// the execute entry point keeps a copy of its bytes for an exact reading.
struct TFbOutputColumn {
    short SqlType = 0;  // without the nullable bit
    short SubType = 0;
    short Scale = 0;
    short Length = 0;
    bool Null = false;
    bool Bound = false;  // the caller gave the column a buffer
    QByteArray Data;     // VARCHAR: the two-byte length first
};
struct TFbOutputRow {
    isc_tr_handle Tr = 0;  // the transaction the statement ran in
    std::vector<TFbOutputColumn> Cols;
};
// The row of the latest isc_dsql_execute2 of Stmt; false when none was seen.
bool FbStatementOutput(isc_stmt_handle Stmt, TFbOutputRow& Row);

// Qt's InterBase driver forgets a transaction whose commit failed without ending it, and its
// locks would then stay until the process ends. The client's commit entry point is defined here
// too (see FbStatementTransaction) and remembers, for the calling thread, the transaction of a
// commit that failed. This rolls that transaction back; true when one was there and has ended.
bool FbRollbackFailedCommit();

// The client's text of a status vector, its lines joined by "; ".
QString FbStatusText(const ISC_STATUS* Status);
// "The Firebird client library (libfbclient) is not installed" in the words of the language
// pack in use: the library loaded but lacks the entry points used.
QString FbClientMissingMessage();

struct TFbExecResult {
    bool Ok = false;
    QString Error;
    qint64 Rows = -1;  // rows inserted, changed or deleted; -1 for other statements
};

// Runs one statement without parameters on an open attachment (DbHandle: what the driver's
// handle() gives for a Qt InterBase connection) in a transaction of its own: read committed
// with record versions, waiting for locks held by others. The transaction is committed when
// the statement and its commit succeed and rolled back otherwise, so none is ever left open;
// DDL, whose work Firebird does at commit, reports its failures here.
TFbExecResult FbExecInOwnTransaction(const QVariant& DbHandle, const QString& SQL);

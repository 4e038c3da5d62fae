/*
 * Loads the Firebird client library on first use and calls it through one shared table of entry
 * points. It also defines the client's execute, execute2 and commit functions itself: each passes
 * the call on and then notes which transaction a statement ran in, the row it handed back, or the
 * transaction whose commit failed. Two ring buffers under one mutex hold the first two notes, a
 * thread-local variable the third, and the lookup functions read them afterwards.
 * FbExecInOwnTransaction uses the table directly and takes one statement from start of transaction
 * to commit or rollback.
 */
#include "kmFbClient.h"

#include "kmLang.h"

#include "kmSharedLib.h"
#include "kmSharedLibLoad.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <mutex>

// Describe, Fetch, VaxInteger, Execute2 and the blob entry points are not covered, so a user of
// those must test them itself, as isc_dsql_execute2 does.
bool TFbClientApi::Complete() const
{
    return ExecuteImmediate && Detach && Interpret && StartTransaction && Commit && Rollback && AllocateStatement
        && Prepare && Execute && SqlInfo && FreeStatement;
}

TkmSharedLib& FbClientLib()
{
    static TkmSharedLib Lib({"libfbclient.so.2", "libgds.so.0"});
    return Lib;
}

const TFbClientApi& FbClientApi()
{
    // The entry points are looked up once, when the library has loaded. Until it loads, a caller
    // gets a table whose entry points are all null, and each caller reports the library as
    // missing (Complete(), Unavailable()) instead of calling into it; the next call tries again.
    static const TFbClientApi None;
    static TFbClientApi C;
    // Set only after the whole table is filled. The release store and the acquire load belong
    // together: a thread that reads true here also sees every pointer written before it, without
    // taking the lock.
    static std::atomic<bool> Resolved{false};
    static std::mutex Lock;
    if (Resolved.load(std::memory_order_acquire))
        return C;
    const std::lock_guard<std::mutex> Guard(Lock);
    // Another thread may have filled the table while this one waited. The mutex already gives the
    // ordering, so a relaxed load is enough.
    if (Resolved.load(std::memory_order_relaxed))
        return C;
    TkmSharedLib& Lib = FbClientLib();
    if (!Lib.Load())
        return None;
    C.Lib = Lib.Handle();
    auto Get = [&](auto& Fn, const char* Name) { Lib.Bind(Fn, Name); };
    Get(C.ExecuteImmediate, "isc_dsql_execute_immediate");
    Get(C.Detach, "isc_detach_database");
    Get(C.Interpret, "fb_interpret");
    Get(C.StartTransaction, "isc_start_transaction");
    Get(C.Commit, "isc_commit_transaction");
    Get(C.Rollback, "isc_rollback_transaction");
    Get(C.AllocateStatement, "isc_dsql_allocate_statement");
    Get(C.Prepare, "isc_dsql_prepare");
    Get(C.Execute, "isc_dsql_execute");
    Get(C.SqlInfo, "isc_dsql_sql_info");
    Get(C.FreeStatement, "isc_dsql_free_statement");
    Get(C.Describe, "isc_dsql_describe");
    Get(C.Fetch, "isc_dsql_fetch");
    Get(C.VaxInteger, "isc_vax_integer");
    Get(C.Execute2, "isc_dsql_execute2");
    Get(C.OpenBlob, "isc_open_blob2");
    Get(C.GetSegment, "isc_get_segment");
    Get(C.CloseBlob, "isc_close_blob");
    Resolved.store(true, std::memory_order_release);
    return C;
}

namespace {

// The latest executions, newest last: a cursor asks for its statement right after the execution,
// so a short memory serves, and it stays small however many statements a session runs.
struct TExecution {
    isc_stmt_handle Stmt = 0;
    isc_tr_handle Tr = 0;
};
// Guards both ring buffers, Executions and Outputs, together with their counters.
std::mutex ExecutionsLock;
std::array<TExecution, 256> Executions;
// Counts all notes so far and is not itself an index. The slot is the remainder: note number 257
// (counter 256) goes to slot 0 and overwrites the oldest.
size_t NextExecution = 0;

void NoteExecution(const isc_tr_handle* Tr, const isc_stmt_handle* Stmt)
{
    // A zero handle is not noted, since 0 is also the answer for a statement that was never seen.
    if (!Tr || !Stmt || !*Tr || !*Stmt)
        return;
    const std::lock_guard<std::mutex> Lock(ExecutionsLock);
    Executions[NextExecution % Executions.size()] = {*Stmt, *Tr};
    ++NextExecution;
}

// The rows of the latest executions that handed one back, newest last.
struct TOutput {
    isc_stmt_handle Stmt = 0;
    TFbOutputRow Row;
};
std::array<TOutput, 16> Outputs;
size_t NextOutput = 0;

void NoteOutput(const isc_tr_handle* Tr, const isc_stmt_handle* Stmt, const XSQLDA* Out)
{
    // When sqld is larger than sqln, the result has more columns than the descriptor has room for,
    // and reading sqlvar up to sqld would run past its end.
    if (!Stmt || !*Stmt || !Out || Out->sqld <= 0 || Out->sqld > Out->sqln)
        return;
    TOutput O;
    O.Stmt = *Stmt;
    O.Row.Tr = Tr ? *Tr : 0;
    for (int i = 0; i < Out->sqld; ++i) {
        const XSQLVAR& V = Out->sqlvar[i];
        TFbOutputColumn C;
        // The lowest bit only says that the column may be null: 449 becomes 448, SQL_VARYING.
        C.SqlType = short(V.sqltype & ~1);
        C.SubType = V.sqlsubtype;
        C.Scale = V.sqlscale;
        C.Length = V.sqllen;
        C.Bound = V.sqldata != nullptr && V.sqllen >= 0;
        // The indicator has a meaning only when the nullable bit is set; a negative value marks
        // null.
        C.Null = (V.sqltype & 1) && V.sqlind && *V.sqlind < 0;
        // The bytes are copied because the buffers belong to the caller, who may reuse them. A
        // VARCHAR with sqllen 10 gives 12 bytes: the two-byte length and the full declared size,
        // however short the value is.
        if (C.Bound && !C.Null)
            C.Data = QByteArray(V.sqldata, V.sqllen + (C.SqlType == SQL_VARYING ? int(sizeof(short)) : 0));
        O.Row.Cols.push_back(std::move(C));
    }
    // Locked only now, so that copying the columns does not hold up other threads.
    const std::lock_guard<std::mutex> Lock(ExecutionsLock);
    Outputs[NextOutput % Outputs.size()] = std::move(O);
    ++NextOutput;
}

// The transaction of the calling thread's latest commit when that commit failed, else 0.
thread_local isc_tr_handle FailedCommit = 0;

} // namespace

// Searches from the newest entry back, so that the latest row wins when a statement ran several
// times. Row is left as it was when nothing is found, which also happens once 16 later rows have
// pushed the entry out.
bool FbStatementOutput(isc_stmt_handle Stmt, TFbOutputRow& Row)
{
    const std::lock_guard<std::mutex> Lock(ExecutionsLock);
    const size_t N = std::min(NextOutput, Outputs.size());
    for (size_t i = 1; i <= N; ++i) {
        // With NextOutput at 18, i = 1 gives 17 % 16 = slot 1, the one written last.
        const TOutput& O = Outputs[(NextOutput - i) % Outputs.size()];
        if (O.Stmt == Stmt) {
            Row = O.Row;
            return true;
        }
    }
    return false;
}

bool FbRollbackFailedCommit()
{
    isc_tr_handle Tr = FailedCommit;
    // Cleared before the attempt, so each failed commit is rolled back at most once; a second call
    // answers false.
    FailedCommit = 0;
    const TFbClientApi& C = FbClientApi();
    if (!Tr || !C.Rollback)
        return false;
    ISC_STATUS_ARRAY Status = {0};
    return C.Rollback(Status, &Tr) == 0;
}

// Searches newest first as FbStatementOutput does. An entry is lost after 256 later executions, so
// ask soon after the execution.
isc_tr_handle FbStatementTransaction(isc_stmt_handle Stmt)
{
    const std::lock_guard<std::mutex> Lock(ExecutionsLock);
    const size_t N = std::min(NextExecution, Executions.size());
    for (size_t i = 1; i <= N; ++i) {
        const TExecution& E = Executions[(NextExecution - i) % Executions.size()];
        if (E.Stmt == Stmt)
            return E.Tr;
    }
    return 0;
}

namespace {

// What an entry point answers when the client library is not there.
ISC_STATUS Unavailable(ISC_STATUS* Status)
{
    // The shortest complete error vector: one error code and the end mark. The nonzero result
    // tells the caller that the call failed.
    Status[0] = isc_arg_gds;
    Status[1] = isc_unavailable;
    Status[2] = isc_arg_end;
    return Status[1];
}

} // namespace

// The client's execute and commit entry points as this program's own symbols (see
// FbStatementTransaction).
// The transaction handle is noted after the call: a statement may start it there.
extern "C" ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS* Status, isc_tr_handle* Tr, isc_stmt_handle* Stmt,
                                                  unsigned short Dialect, const XSQLDA* In)
{
    const TFbClientApi& C = FbClientApi();
    if (!C.Execute)
        return Unavailable(Status);
    // Called through the table: the plain name isc_dsql_execute would mean this very function and
    // recurse.
    const ISC_STATUS Rc = C.Execute(Status, Tr, Stmt, Dialect, In);
    if (Rc == 0)
        NoteExecution(Tr, Stmt);
    return Rc;
}

extern "C" ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS* Status, isc_tr_handle* Tr, isc_stmt_handle* Stmt,
                                                   unsigned short Dialect, const XSQLDA* In, const XSQLDA* Out)
{
    const TFbClientApi& C = FbClientApi();
    if (!C.Execute2)
        return Unavailable(Status);
    const ISC_STATUS Rc = C.Execute2(Status, Tr, Stmt, Dialect, In, Out);
    // Out is read only after success, when the library has written the row into the caller's
    // buffers.
    if (Rc == 0) {
        NoteExecution(Tr, Stmt);
        NoteOutput(Tr, Stmt, Out);
    }
    return Rc;
}

extern "C" ISC_STATUS ISC_EXPORT isc_commit_transaction(ISC_STATUS* Status, isc_tr_handle* Tr)
{
    const TFbClientApi& C = FbClientApi();
    if (!C.Commit)
        return Unavailable(Status);
    // A failed commit leaves the transaction and its handle as they were.
    const isc_tr_handle Before = Tr ? *Tr : 0;
    const ISC_STATUS Rc = C.Commit(Status, Tr);
    // A successful commit resets the note, so that a later FbRollbackFailedCommit does not touch a
    // transaction that has ended. The note is kept per thread: the rollback must come from the
    // thread that committed, before its next commit.
    FailedCommit = Rc != 0 ? Before : 0;
    return Rc;
}

QString FbClientMissingMessage()
{
    return GetLangStrDef(60930, QStringLiteral("The Firebird client library (libfbclient) is not installed"));
}

// Gives an empty text when the library is not loaded or has nothing to say, so callers add a
// message of their own.
QString FbStatusText(const ISC_STATUS* Status)
{
    const TFbClientApi& C = FbClientApi();
    QStringList Lines;
    if (C.Interpret) {
        const ISC_STATUS* P = Status;
        char Buf[1024];
        // Each call writes one message, moves P on to the next and returns 0 at the end of the
        // vector.
        while (C.Interpret(Buf, sizeof Buf, &P) > 0)
            Lines << QString::fromLocal8Bit(Buf);
    }
    return Lines.join(QStringLiteral("; "));
}

namespace {

// A vector reports an error when it starts with the error tag 1 and a nonzero code follows; 1
// followed by 0 means success.
bool Failed(const ISC_STATUS* S)
{
    return S[0] == 1 && S[1] != 0;
}

// The rows a DML statement changed, from its record counts.
qint64 ChangedRows(const TFbClientApi& C, isc_stmt_handle* Stmt)
{
    ISC_STATUS_ARRAY Status = {0};
    const char TypeItem[] = {isc_info_sql_stmt_type};
    char Buf[64] = {0};
    // The answer is the item code, a two-byte length with the low byte first, then the value. A
    // first byte other than the requested item means that there is no usable answer.
    if (C.SqlInfo(Status, Stmt, sizeof TypeItem, TypeItem, sizeof Buf, Buf) || Buf[0] != isc_info_sql_stmt_type)
        return -1;
    const int Len = Buf[1] | (Buf[2] << 8);
    int Type = 0;
    for (int I = 0; I < Len && I < 4; ++I)
        Type |= (static_cast<unsigned char>(Buf[3 + I]) << (8 * I));
    // -1 keeps other statements, such as SELECT or DDL, apart from a data change that touched 0
    // rows.
    if (Type != isc_info_sql_stmt_insert && Type != isc_info_sql_stmt_update && Type != isc_info_sql_stmt_delete)
        return -1;
    const char CountItem[] = {isc_info_sql_records};
    char Counts[128] = {0};
    if (C.SqlInfo(Status, Stmt, sizeof CountItem, CountItem, sizeof Counts, Counts) || Counts[0] != isc_info_sql_records)
        return -1;
    qint64 Rows = 0;
    // Skips the code and the two-byte length of the whole block; the single counts follow inside
    // it, each with its own code and length.
    const char* P = Counts + 3;
    const char* End = Counts + sizeof Counts;
    while (P < End && *P != isc_info_end) {
        const char Item = *P++;
        const int L = static_cast<unsigned char>(P[0]) | (static_cast<unsigned char>(P[1]) << 8);
        P += 2;
        qint64 V = 0;
        // Low byte first: the value bytes 44, 1, 0, 0 give 44 + 256 = 300.
        for (int I = 0; I < L && I < 8; ++I)
            V |= qint64(static_cast<unsigned char>(P[I])) << (8 * I);
        P += L;
        // The block also carries a count of rows selected, which must not be added to the changes.
        if (Item == isc_info_req_insert_count || Item == isc_info_req_update_count || Item == isc_info_req_delete_count)
            Rows += V;
    }
    return Rows;
}

} // namespace

TFbExecResult FbExecInOwnTransaction(const QVariant& DbHandle, const QString& SQL)
{
    TFbExecResult R;
    if (!LoadSharedLib(FbClientLib(), QStringLiteral("Firebird"), R.Error))
        return R;
    const TFbClientApi& C = FbClientApi();
    if (!C.Complete()) {
        R.Error = FbClientMissingMessage();
        return R;
    }
    // The variant's bytes are read as a raw handle below, so a value of another size is refused
    // first.
    if (!DbHandle.isValid() || DbHandle.metaType().sizeOf() != int(sizeof(isc_db_handle))) {
        R.Error = GetLangStrDef(60931, QStringLiteral("The connection has no Firebird attachment"));
        return R;
    }
    isc_db_handle Db = *static_cast<const isc_db_handle*>(DbHandle.constData());
    ISC_STATUS_ARRAY Status = {0};
    static const char Tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_wait};
    isc_tr_handle Tr = 0;
    if (C.StartTransaction(Status, &Tr, 1, &Db, short(sizeof Tpb), Tpb)) {
        R.Error = FbStatusText(Status);
        return R;
    }
    isc_stmt_handle Stmt = 0;
    const QByteArray Text = SQL.toUtf8();
    // The chain stops at the first step that returns nonzero, so Status still describes that step.
    // In Execute, 1 is the descriptor version and the null pointer means no parameters.
    bool Ok = !C.AllocateStatement(Status, &Db, &Stmt)
        && !C.Prepare(Status, &Tr, &Stmt, 0, Text.constData(), 3, nullptr)
        && !C.Execute(Status, &Tr, &Stmt, 1, nullptr);
    // Must come before the statement is dropped, as the counts are asked from its handle. The
    // count is set before the commit, so a caller should look at Ok before using Rows.
    if (Ok)
        R.Rows = ChangedRows(C, &Stmt);
    if (!Ok)
        R.Error = FbStatusText(Status);
    if (Stmt) {
        // A vector of its own keeps the outcome in Status from being overwritten by the cleanup.
        ISC_STATUS_ARRAY FreeStatus = {0};
        C.FreeStatement(FreeStatus, &Stmt, DSQL_drop);
    }
    // Skipped after a failed step. A successful commit sets Tr to zero, and the rollback below
    // then has nothing to do.
    if (Ok && C.Commit(Status, &Tr)) {
        Ok = false;
        R.Error = FbStatusText(Status);
    }
    if (!Ok && Tr) {
        // The handle stays good after a failed commit: the transaction is ended here, so that
        // none of its locks outlives the statement.
        ISC_STATUS_ARRAY RollbackStatus = {0};
        C.Rollback(RollbackStatus, &Tr);
    }
    R.Ok = Ok && !Failed(Status);
    if (R.Error.isEmpty() && !R.Ok)
        R.Error = GetLangStrDef(60932, QStringLiteral("The statement failed"));
    return R;
}

/*
 * Reads the result of an already executed Firebird statement through the client library instead of
 * through Qt's value conversion. Open takes the statement handle out of the Qt result and asks the
 * client for the statement kind. It then either binds buffers of its own to a cursor or copies the
 * single row kept from an execution. After that the caller alternates Fetch with the column
 * accessors, which look only at the current row's buffers, indicators and blob contents. Open
 * returns null for a result it cannot read, so the caller can choose another way, while errors
 * during reading are thrown as EDatabaseError.
 */
#include "kmDBFetch_Firebird.h"

#include "kmDBTypes.h"
#include "kmFbClient.h"

#include <QSqlDriver>
#include <QSqlResult>
#include <QStringList>
#include <climits>
#include <cstring>

namespace kmdb {

namespace {

// The same dialect goes to both describe and fetch, so the buffers are laid out for the types the
// fetch delivers.
constexpr unsigned short FbDialect = SQL_DIALECT_V6;
constexpr short FbOctets = 1;

// The statement handle of a result of Qt's InterBase driver; 0 for other drivers.
isc_stmt_handle StatementOf(const QSqlQuery& Q)
{
    const QSqlDriver* D = Q.driver();
    const QSqlResult* R = Q.result();
    if (!D || !R || D->dbmsType() != QSqlDriver::Interbase)
        return 0;
    // The driver hands its handle over inside a QVariant of its own type. It is copied out as raw
    // bytes, so a value of another size is refused and never reinterpreted.
    const QVariant H = R->handle();
    if (!H.isValid() || H.metaType().sizeOf() != int(sizeof(isc_stmt_handle)))
        return 0;
    return *static_cast<const isc_stmt_handle*>(H.constData());
}

// The kind of the statement (isc_info_sql_stmt_...); -1 when the client does not tell. A SELECT
// has a cursor whose rows are fetched; a procedure executed with EXECUTE PROCEDURE and a data
// change with RETURNING hand their one row over at once.
ISC_LONG StatementType(isc_stmt_handle& Stmt)
{
    const TFbClientApi& C = FbClientApi();
    ISC_STATUS_ARRAY Status = {0};
    char Item[] = {isc_info_sql_stmt_type};
    char Buf[16] = {0};
    if (C.SqlInfo(Status, &Stmt, sizeof Item, Item, sizeof Buf, Buf) != 0 || Buf[0] != isc_info_sql_stmt_type)
        return -1;
    // The answer is the item byte, a two-byte length with the low byte first, then the value. The
    // bytes 4, 0, 1, 0, 0, 0 after the item give length 4 and value 1. More than four bytes would
    // not fit the ISC_LONG returned.
    const ISC_LONG Len = C.VaxInteger(Buf + 1, 2);
    if (Len < 1 || Len > 4)
        return -1;
    return C.VaxInteger(Buf + 3, short(Len));
}

// Fills Mem with an XSQLDA that describes the output columns. Callers reinterpret Mem as that
// structure, so it must not be resized while they use the pointer.
bool DescribeInto(isc_stmt_handle& Stmt, std::vector<char>& Mem)
{
    const TFbClientApi& C = FbClientApi();
    if (!C.Describe)
        return false;
    short N = 16;
    for (int Round = 0; Round < 2; ++Round) {
        Mem.assign(XSQLDA_LENGTH(N), 0);
        auto* Da = reinterpret_cast<XSQLDA*>(Mem.data());
        Da->version = SQLDA_VERSION1;
        Da->sqln = N;
        ISC_STATUS_ARRAY Status = {0};
        if (C.Describe(Status, &Stmt, FbDialect, Da) != 0)
            return false;
        if (Da->sqld <= Da->sqln)
            return true;
        // The first round has room for 16 columns and learns the real count in sqld. With 40
        // columns the descriptor is built again for 40, and the second round succeeds.
        N = Da->sqld;
    }
    return false;
}

// Lists the types whose value lies in the row buffer itself. Blobs are absent because the callers
// test for them first and need handles to read them.
bool Readable(short Type)
{
    switch (Type) {
    case SQL_TEXT: case SQL_VARYING: case SQL_SHORT: case SQL_LONG: case SQL_INT64: case SQL_FLOAT:
    case SQL_DOUBLE: case SQL_D_FLOAT: case SQL_TIMESTAMP: case SQL_TYPE_DATE: case SQL_TYPE_TIME:
    case SQL_BOOLEAN: case SQL_NULL:
        return true;
    default:
        return false;
    }
}

// Checked while opening, because ReadBlob calls these entry points without testing them.
bool CanReadBlobs()
{
    const TFbClientApi& C = FbClientApi();
    return C.OpenBlob && C.GetSegment && C.CloseBlob;
}

isc_db_handle DatabaseOf(const QSqlQuery& Q)
{
    const QVariant H = Q.driver() ? Q.driver()->handle() : QVariant();
    if (!H.isValid() || H.metaType().sizeOf() != int(sizeof(isc_db_handle)))
        return 0;
    return *static_cast<const isc_db_handle*>(H.constData());
}

} // namespace

// The low byte of the subtype is the character set and the high byte the collation, so the mask
// keeps a collation from hiding an OCTETS column.
bool TFbColumn::IsOctets() const { return (SqlType == SQL_TEXT || SqlType == SQL_VARYING) && (SubType & 0xFF) == FbOctets; }

// Works on a temporary descriptor with no data pointers, so no row is fetched. Cols is emptied
// first and stays empty on failure.
bool FbDescribe(const QSqlQuery& Q, std::vector<TFbColumn>& Cols)
{
    Cols.clear();
    isc_stmt_handle Stmt = StatementOf(Q);
    std::vector<char> Mem;
    if (!Stmt || !DescribeInto(Stmt, Mem))
        return false;
    const auto* Da = reinterpret_cast<const XSQLDA*>(Mem.data());
    for (int i = 0; i < Da->sqld; ++i) {
        const XSQLVAR& V = Da->sqlvar[i];
        // The lowest bit of sqltype only marks a nullable column: 449 is a nullable SQL_VARYING,
        // 448.
        Cols.push_back({short(V.sqltype & ~1), V.sqlsubtype, V.sqlscale, V.sqllen});
    }
    return true;
}

std::unique_ptr<TFbCursor> TFbCursor::Open(const QSqlQuery& Q)
{
    const TFbClientApi& C = FbClientApi();
    // StatementType and Fetch call these without a check of their own; DescribeInto tests its
    // entry point itself.
    if (!C.Fetch || !C.SqlInfo || !C.VaxInteger)
        return nullptr;
    isc_stmt_handle Stmt = StatementOf(Q);
    if (!Stmt)
        return nullptr;
    const ISC_LONG Type = StatementType(Stmt);
    if (Type == isc_info_sql_stmt_exec_procedure)
        return OpenOutput(Q, Stmt);
    if (Type != isc_info_sql_stmt_select && Type != isc_info_sql_stmt_select_for_upd)
        return nullptr;
    std::unique_ptr<TFbCursor> R(new TFbCursor);
    if (!DescribeInto(Stmt, R->FDescriptor))
        return nullptr;
    auto* Da = reinterpret_cast<XSQLDA*>(R->FDescriptor.data());
    const int N = Da->sqld;
    R->FStatement = Stmt;
    // The vectors get their final size before the loop, because the descriptor receives addresses
    // inside them. Resizing them later would leave the client writing to freed memory.
    R->FBuffers.resize(size_t(N));
    R->FIndicators.assign(size_t(N), 0);
    R->FBlobs.resize(size_t(N));
    for (int i = 0; i < N; ++i) {
        XSQLVAR& V = Da->sqlvar[i];
        const TFbColumn Col{short(V.sqltype & ~1), V.sqlsubtype, V.sqlscale, V.sqllen};
        if (Col.SqlType == SQL_BLOB) {
            // Looked up once, at the first blob column, and shared by the others. A result without
            // blobs opens even when the transaction is not known.
            if (!R->FTransaction) {
                R->FDatabase = DatabaseOf(Q);
                R->FTransaction = FbStatementTransaction(Stmt);
            }
            if (!R->FDatabase || !R->FTransaction || !CanReadBlobs())
                return nullptr;
        } else if (!Readable(Col.SqlType))
            return nullptr;
        R->FCols.push_back(Col);
        // Col has lost the nullable bit, so it is kept here for IsNull.
        R->FNullable.push_back((V.sqltype & 1) != 0);
        // VARCHAR carries a two-byte length before its bytes; 8-byte alignment for the numbers.
        R->FBuffers[size_t(i)].assign(size_t(V.sqllen) + 2 + 8, 0);
        // From here on each fetch overwrites these same buffers and indicators.
        V.sqldata = R->FBuffers[size_t(i)].data();
        V.sqlind = &R->FIndicators[size_t(i)];
    }
    return R;
}

// Builds a cursor without a descriptor or statement: the row is copied into the same buffers a
// fetch would fill, so the accessors need not tell the two apart.
std::unique_ptr<TFbCursor> TFbCursor::OpenOutput(const QSqlQuery& Q, isc_stmt_handle Stmt)
{
    TFbOutputRow Row;
    if (!FbStatementOutput(Stmt, Row))
        return nullptr;
    std::unique_ptr<TFbCursor> R(new TFbCursor);
    R->FSingleRow = true;
    const int N = int(Row.Cols.size());
    R->FBuffers.resize(size_t(N));
    R->FIndicators.assign(size_t(N), 0);
    R->FBlobs.resize(size_t(N));
    for (int i = 0; i < N; ++i) {
        const TFbOutputColumn& O = Row.Cols[size_t(i)];
        const TFbColumn Col{O.SqlType, O.SubType, O.Scale, O.Length};
        if (!O.Bound)
            return nullptr;
        if (Col.SqlType == SQL_BLOB) {
            R->FDatabase = DatabaseOf(Q);
            R->FTransaction = Row.Tr;
            if (!R->FDatabase || !R->FTransaction || !CanReadBlobs())
                return nullptr;
        } else if (!Readable(Col.SqlType))
            return nullptr;
        R->FCols.push_back(Col);
        // Marked nullable regardless of the description, so that the indicator set below alone
        // decides.
        R->FNullable.push_back(true);
        R->FIndicators[size_t(i)] = O.Null ? -1 : 0;
        R->FBuffers[size_t(i)].assign(size_t(qMax<int>(O.Length, 0)) + 2 + 8, 0);
        // Copies no more than the buffer holds. The extra 10 bytes also leave room for the 8-byte
        // blob id that ReadBlob takes from the start of the buffer.
        std::memcpy(R->FBuffers[size_t(i)].data(), O.Data.constData(),
                    size_t(qMin(O.Data.size(), qsizetype(R->FBuffers[size_t(i)].size()))));
    }
    return R;
}

TFbCursor::~TFbCursor() = default;

bool TFbCursor::Fetch()
{
    if (FSingleRow) {
        if (FSingleRowRead)
            return false;
        // Set before the blobs are read, so a call after a failed blob read reports the end and
        // not the same row again.
        FSingleRowRead = true;
        ReadBlobs();
        return true;
    }
    ISC_STATUS_ARRAY Status = {0};
    isc_stmt_handle Stmt = FStatement;
    const ISC_STATUS Rc = FbClientApi().Fetch(Status, &Stmt, FbDialect, reinterpret_cast<XSQLDA*>(FDescriptor.data()));
    // The client reports the end of the cursor as 100, which is not an error.
    if (Rc == 100)
        return false;
    if (Rc != 0) {
        const QString Msg = FbStatusText(Status);
        throw EDatabaseError(QStringLiteral("Cannot fetch the rows of the data set: ") + Msg, Msg);
    }
    ReadBlobs();
    return true;
}

void TFbCursor::ReadBlobs()
{
    for (int i = 0; i < int(FCols.size()); ++i)
        if (FCols[size_t(i)].SqlType == SQL_BLOB) {
            // Cleared before the null test; otherwise a null blob would still show the contents of
            // the previous row.
            FBlobs[size_t(i)].clear();
            if (!IsNull(i))
                ReadBlob(i);
        }
}

void TFbCursor::ReadBlob(int Col)
{
    const TFbClientApi& C = FbClientApi();
    ISC_STATUS_ARRAY Status = {0};
    // Throws, so nothing after a call to it runs. It reads Status at the time of the call.
    auto Fail = [&Status](const char* What) {
        const QString Msg = FbStatusText(Status);
        throw EDatabaseError(QStringLiteral("%1: %2").arg(QLatin1String(What), Msg), Msg);
    };
    isc_db_handle Db = FDatabase;
    isc_tr_handle Tr = FTransaction;
    isc_blob_handle Blob = 0;
    ISC_QUAD Id;
    std::memcpy(&Id, FBuffers[size_t(Col)].data(), sizeof Id);
    if (C.OpenBlob(Status, &Db, &Tr, &Blob, &Id, 0, nullptr) != 0)
        Fail("Cannot open a blob");
    QByteArray& Out = FBlobs[size_t(Col)];
    char Seg[32768];
    for (;;) {
        unsigned short Got = 0;
        const ISC_STATUS Rc = C.GetSegment(Status, &Blob, &Got, sizeof Seg - 1, Seg);
        if (Rc == isc_segstr_eof)
            break;
        // isc_segment means the segment was longer than Seg. The bytes received are still good,
        // and the next call brings the rest.
        if (Rc != 0 && Rc != isc_segment) {
            // Closing uses a status vector of its own, so that Fail still reports the read error.
            ISC_STATUS_ARRAY Ignored = {0};
            C.CloseBlob(Ignored, &Blob);
            Fail("Cannot read a blob");
        }
        // Length returns an int, so the contents may not grow past INT_MAX. The test subtracts so
        // that the sum cannot overflow.
        if (Out.size() > qsizetype(INT_MAX) - Got) {
            ISC_STATUS_ARRAY Ignored = {0};
            C.CloseBlob(Ignored, &Blob);
            throw EDatabaseError(QStringLiteral("A blob of the data set is larger than 2 GB"));
        }
        Out.append(Seg, Got);
    }
    C.CloseBlob(Status, &Blob);
}

bool TFbCursor::IsNull(int Col) const
{
    return FCols[size_t(Col)].SqlType == SQL_NULL || (FNullable[size_t(Col)] && FIndicators[size_t(Col)] < 0);
}

// The pointer is valid until the next Fetch, which reuses the buffers.
const char* TFbCursor::Data(int Col) const
{
    if (FCols[size_t(Col)].SqlType == SQL_BLOB)
        return FBlobs[size_t(Col)].constData();
    const char* P = FBuffers[size_t(Col)].data();
    return FCols[size_t(Col)].SqlType == SQL_VARYING ? P + sizeof(short) : P;
}

// CHAR columns report their full declared length, padding included. Only VARCHAR and blobs have a
// length that changes by row.
int TFbCursor::Length(int Col) const
{
    const TFbColumn& C = FCols[size_t(Col)];
    if (C.SqlType == SQL_BLOB)
        return int(FBlobs[size_t(Col)].size());
    if (C.SqlType != SQL_VARYING)
        return C.Length;
    short L = 0;
    std::memcpy(&L, FBuffers[size_t(Col)].data(), sizeof L);
    // Kept within the declared length, so a caller never reads past the column's bytes.
    return qBound(0, int(L), int(C.Length));
}

QByteArray FbScaledText(qint64 V, int Scale)
{
    // The magnitude as unsigned, so that the lowest 64-bit value has its digits too.
    const bool Neg = V < 0;
    const quint64 U = Neg ? quint64(0) - quint64(V) : quint64(V);
    QByteArray Digits = QByteArray::number(U);
    if (Scale > 0)
        Digits.append(QByteArray(Scale, '0'));
    else if (Scale < 0) {
        const int Dec = -Scale;
        // Pads until one digit stands before the point: -5 with scale -2 becomes "005", then
        // "0.05", and the sign is put in front last.
        if (Digits.size() <= Dec)
            Digits = QByteArray(Dec - Digits.size() + 1, '0') + Digits;
        Digits.insert(Digits.size() - Dec, '.');
    }
    return Neg ? '-' + Digits : Digits;
}

} // namespace kmdb

#include "kmExport_DB_PgCopy.h"
#include "kmLang.h"

#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmDBWallClock.h"
#include "kmException.h"
#include "kmExportUtils.h"
#include "kmODBCUtils.h"
#include "kmRtlDateTime.h"
#include "kmSqlConnection.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <libpq-fe.h>

namespace {

enum TFamily { fyOther, fyInt, fyFloat, fyDecimal, fyBool, fyDate, fyDateTime, fyText, fyBytes };

int FamilyOf(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
    case ftShortint: case ftByte:
        return fyInt;
    case ftFloat: case ftSingle: case ftExtended:
        return fyFloat;
    case ftBCD: case ftFMTBcd:
        return fyDecimal;
    case ftBoolean:
        return fyBool;
    case ftDate:
        return fyDate;
    case ftDateTime: case ftTimeStamp:
        return fyDateTime;
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftMemo: case ftWideMemo:
        return fyText;
    case ftBytes: case ftVarBytes: case ftBlob:
        return fyBytes;
    default:
        return fyOther;
    }
}

// How the values of a column go in the binary form of COPY: by the family of the source and
// the type of the target column (the server's type identifiers).
enum TCodec { cdNone, cdBool, cdInt2, cdInt4, cdInt8, cdFloat4, cdFloat8, cdDate, cdTimestamp, cdText, cdName, cdBytes };

int CodecOf(int Family, Oid Type)
{
    constexpr Oid BoolOid = 16, ByteaOid = 17, NameOid = 19, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25,
                  Float4Oid = 700, Float8Oid = 701, BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082,
                  TimestampOid = 1114;
    switch (Family) {
    case fyInt:
        return Type == Int8Oid ? cdInt8 : Type == Int4Oid ? cdInt4 : Type == Int2Oid ? cdInt2 : cdNone;
    case fyFloat:
        return Type == Float8Oid ? cdFloat8 : Type == Float4Oid ? cdFloat4 : cdNone;
    case fyBool:
        return Type == BoolOid ? cdBool : cdNone;
    case fyDate:
    case fyDateTime:
        return Type == DateOid ? cdDate : Type == TimestampOid ? cdTimestamp : cdNone;
    case fyText:
        return Type == TextOid || Type == VarcharOid || Type == BpcharOid ? cdText : Type == NameOid ? cdName : cdNone;
    case fyBytes:
        return Type == ByteaOid ? cdBytes : cdNone;
    default:
        return cdNone;
    }
}

// The days and microseconds of the binary forms count from 2000-01-01.
constexpr qint64 JulianDayOf2000 = 2451545;
constexpr qint64 MsPerDay = 86400000;

quint64 GetBE(const char* P, int Bytes)
{
    quint64 V = 0;
    for (int I = 0; I < Bytes; ++I)
        V = (V << 8) | static_cast<unsigned char>(P[I]);
    return V;
}

// A row of the binary form gathered on the stack and appended to the group's buffer in one go
// (or in pieces when it is long), in the order it was written.
class TRowWriter {
public:
    explicit TRowWriter(QByteArray& Out) : FOut(Out) {}
    void Put(const char* Data, qsizetype N)
    {
        if (N <= 0)
            return;
        if (FN + N > qsizetype(sizeof FBuf)) {
            Flush();
            if (N > qsizetype(sizeof FBuf)) {
                FOut.append(Data, N);
                return;
            }
        }
        std::memcpy(FBuf + FN, Data, size_t(N));
        FN += N;
    }
    void PutBE(quint64 V, int Bytes)
    {
        char B[8];
        for (int I = Bytes - 1; I >= 0; --I) {
            B[I] = char(V & 0xff);
            V >>= 8;
        }
        Put(B, Bytes);
    }
    // A field of Bytes (1 to 8) bytes holding V.
    void PutFixed(quint64 V, int Bytes)
    {
        char B[12] = {0, 0, 0, char(Bytes)};
        for (int I = Bytes - 1; I >= 0; --I) {
            B[4 + I] = char(V & 0xff);
            V >>= 8;
        }
        Put(B, 4 + Bytes);
    }
    // A field: its length, then its bytes.
    void PutField(const char* Data, qsizetype N)
    {
        PutBE(quint64(quint32(N)), 4);
        Put(Data, N);
    }
    void Flush()
    {
        if (FN > 0)
            FOut.append(FBuf, FN);
        FN = 0;
    }
    void Discard() { FN = 0; }

private:
    QByteArray& FOut;
    char FBuf[1024];
    qsizetype FN = 0;
};

// The Julian days of 0001-01-01 and 9999-12-31: the days DayText writes.
constexpr qint64 JulianDayOfFirstDay = 1721426;
constexpr qint64 JulianDayOfLastDay = 5373484;

bool DayInTextRange(qint64 JulianDay)
{
    return JulianDay >= JulianDayOfFirstDay && JulianDay <= JulianDayOfLastDay;
}

// A double's text as the text form writes it.
void AppendDoubleText(double D, QByteArray& Out)
{
    if (std::isnan(D)) {
        Out += "NaN";
    } else if (std::isinf(D)) {
        Out += D < 0 ? "-Infinity" : "Infinity";
    } else {
        // The shortest text that reads back as the same double.
        char B[40];
        Out.append(B, std::to_chars(B, B + sizeof B, D).ptr - B);
    }
}

QString ResultError(PGconn* C, PGresult* R)
{
    const char* M = R ? PQresultErrorMessage(R) : nullptr;
    if (!M || !*M)
        M = PQerrorMessage(C);
    return QString::fromUtf8(M).trimmed();
}

// Text as the COPY text format carries it: backslash, tab, line feed and carriage return
// escaped.
void AppendEscaped(const char* S, qsizetype N, QByteArray& Out)
{
    qsizetype From = 0;
    for (qsizetype I = 0; I < N; ++I) {
        const char Ch = S[I];
        const char* Esc = Ch == '\\' ? "\\\\" : Ch == '\t' ? "\\t" : Ch == '\n' ? "\\n" : Ch == '\r' ? "\\r" : nullptr;
        if (!Esc)
            continue;
        Out.append(S + From, I - From);
        Out.append(Esc, 2);
        From = I + 1;
    }
    Out.append(S + From, N - From);
}

// The bytes as hexadecimal digits.
void AppendHex(QByteArrayView V, QByteArray& Out)
{
    static const char Digits[] = "0123456789abcdef";
    const qsizetype At = Out.size();
    Out.resize(At + 2 * V.size());
    char* P = Out.data() + At;
    for (const char Ch : V) {
        const auto U = static_cast<unsigned char>(Ch);
        *P++ = Digits[U >> 4];
        *P++ = Digits[U & 15];
    }
}

// "yyyy-MM-dd" of a Julian day of the years 1 to 9999 (proleptic Gregorian, as QDate counts);
// false for other days.
bool DayText(qint64 JulianDay, char* Out)
{
    constexpr qint64 JulianDayOf1970 = 2440588;
    int Y = 0, M = 0, D = 0;
    CivilFromDays(JulianDay - JulianDayOf1970, Y, M, D);
    if (Y < 1 || Y > 9999)
        return false;
    Out[0] = char('0' + Y / 1000);
    Out[1] = char('0' + Y / 100 % 10);
    Out[2] = char('0' + Y / 10 % 10);
    Out[3] = char('0' + Y % 10);
    Out[4] = '-';
    Out[5] = char('0' + M / 10);
    Out[6] = char('0' + M % 10);
    Out[7] = '-';
    Out[8] = char('0' + D / 10);
    Out[9] = char('0' + D % 10);
    return true;
}

// A day in the server's ISO form; years before 1 with the era ("0044-03-15 BC").
void AppendDay(const QDate& D, QByteArray& Out, bool& BC)
{
    int Y = 0, M = 0, Dd = 0;
    D.getDate(&Y, &M, &Dd);
    BC = Y < 1;
    const int AY = BC ? -Y : Y;  // Qt has no year 0: -1 is 1 BC
    char Buf[32];
    char* P = Buf;
    if (AY < 1000)
        *P++ = '0';
    if (AY < 100)
        *P++ = '0';
    if (AY < 10)
        *P++ = '0';
    P = std::to_chars(P, Buf + sizeof Buf, AY).ptr;
    *P++ = '-';
    *P++ = char('0' + M / 10);
    *P++ = char('0' + M % 10);
    *P++ = '-';
    *P++ = char('0' + Dd / 10);
    *P++ = char('0' + Dd % 10);
    Out.append(Buf, P - Buf);
}

PGconn* HandleOf(TKMConnection* Db)
{
    const QSqlDatabase S = Db->SqlDatabase();
    if (!S.isValid() || !S.driver())
        return nullptr;
    // Qt's PostgreSQL driver names its handle by the library's struct.
    const char* Type = S.driver()->handle().typeName();
    if (qstrcmp(Type, "PGconn*") == 0 || qstrcmp(Type, "pg_conn*") == 0)
        return *static_cast<PGconn* const*>(S.driver()->handle().data());
    return nullptr;
}

// A connection of the client library to the server, database and user of an ODBC connection
// to PostgreSQL, checked to reach the same running server with the same search path. The host
// is the one the data source names (the login goes nowhere else, whatever the server says),
// over SSL when the ODBC session uses it. Null when it cannot be made.
PGconn* ConnectBeside(TKMConnection* Db, const QString& Password)
{
    if (Db->SqlDatabase().driverName() != u"QODBC" || Db->InTransaction())
        return nullptr;
    const char* Identity = "SELECT current_database(), session_user, host(inet_server_addr()), "
                           "current_setting('port'), "
                           "(SELECT CASE WHEN ssl THEN 'require' ELSE 'prefer' END FROM pg_catalog.pg_stat_ssl "
                           "WHERE pid = pg_catalog.pg_backend_pid()), "
                           "current_setting('search_path'), pg_postmaster_start_time()::text";
    QStringList Seen;
    {
        QSqlQuery Q(Db->SqlDatabase());
        Q.setForwardOnly(true);
        if (!Q.exec(QString::fromLatin1(Identity)) || !Q.next())
            return nullptr;
        for (int I = 0; I < 7; ++I)
            Seen << Q.value(I).toString();
    }
    // The server the data source was configured with (SQL_SERVER_NAME).
    const QVariant H = Db->SqlDatabase().driver() ? Db->SqlDatabase().driver()->handle() : QVariant();
    if (!H.isValid() || H.metaType().sizeOf() != int(sizeof(void*)))
        return nullptr;
    QString Host = GetODBCConnectionInfo(*static_cast<void* const*>(H.constData()), 13).trimmed();
    if (Seen[2].isEmpty() && Host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        // A local socket: the first directory the server listens in where the user may read
        // it, else the client library's own default.
        QSqlQuery Q(Db->SqlDatabase());
        Host.clear();
        if (Q.exec(QStringLiteral("SELECT current_setting('unix_socket_directories')")) && Q.next())
            Host = Q.value(0).toString().section(u',', 0, 0).trimmed();
    } else if (Host.isEmpty()) {
        return nullptr;
    }
    const QByteArray SslMode = Seen[4].isEmpty() ? QByteArray("prefer") : Seen[4].toUtf8();
    const QByteArray DbName = Seen[0].toUtf8(), User = Seen[1].toUtf8(), HostU = Host.toUtf8(),
                     Port = Seen[3].toUtf8(), Pass = Password.toUtf8();
    const char* Keys[] = {"host", "port", "dbname", "user", "sslmode", "client_encoding",
                          "application_name", "connect_timeout", "password", nullptr};
    const char* Values[] = {HostU.isEmpty() ? nullptr : HostU.constData(), Port.constData(), DbName.constData(), User.constData(),
                            SslMode.constData(), "UTF8", "Kestrimund export", "15",
                            Pass.isEmpty() ? nullptr : Pass.constData(), nullptr};
    PGconn* C = PQconnectdbParams(Keys, Values, 0);
    if (!C || PQstatus(C) != CONNECTION_OK) {
        PQfinish(C);
        return nullptr;
    }
    // The same running server and database as the ODBC connection; the same search path, so
    // that the table's name finds the same table.
    const QByteArray Path = Seen[5].toUtf8();
    const char* PathValue[] = {Path.constData()};
    PGresult* R = PQexecParams(C, "SELECT pg_catalog.set_config('search_path', $1, false)", 1, nullptr, PathValue,
                               nullptr, nullptr, 0);
    const bool PathSet = PQresultStatus(R) == PGRES_TUPLES_OK;
    PQclear(R);
    bool Same = false;
    if (PathSet) {
        R = PQexec(C, Identity);
        if (PQresultStatus(R) == PGRES_TUPLES_OK && PQntuples(R) == 1) {
            Same = true;
            for (int I : {0, 1, 3, 4, 5, 6})
                Same = Same && QString::fromUtf8(PQgetvalue(R, 0, I)) == Seen[I];
        }
        PQclear(R);
    }
    if (!Same) {
        PQfinish(C);
        return nullptr;
    }
    return C;
}

} // namespace

std::unique_ptr<TKMPgCopyRows> TKMPgCopyRows::Create(TKMConnection* Db, const QString& Password, const QString& Head,
                                                     const QString& Tuple, const std::vector<TColumn>& Columns)
{
    if (!Db || !Db->Connected() || Columns.empty())
        return nullptr;
    // "INSERT INTO <table> [(<columns>)] VALUES " becomes "COPY <table> [(<columns>)] FROM STDIN".
    static const QRegularExpression HeadForm(QStringLiteral("^\\s*INSERT\\s+INTO\\s+(.*\\S)\\s+VALUES\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch H = HeadForm.match(Head);
    if (!H.hasMatch())
        return nullptr;
    std::unique_ptr<TKMPgCopyRows> R(new TKMPgCopyRows());
    static const QRegularExpression Param(QStringLiteral(":A(\\d+)\\b"));
    for (auto It = Param.globalMatch(Tuple); It.hasNext();) {
        const int K = It.next().captured(1).toInt() - 1;
        if (K < 0 || K >= int(Columns.size()))
            return nullptr;
        R->FOrder.push_back(K);
    }
    if (R->FOrder.empty())
        return nullptr;
    for (const TColumn& C : Columns) {
        const int F = FamilyOf(C.Trg);
        if (!C.Src || F == fyOther || FamilyOf(C.Src->DataType()) != F)
            return nullptr;
        R->FFamilies.push_back(F);
    }
    R->FColumns = Columns;
    for (const int K : R->FOrder)
        R->FRowFields.push_back(Columns[size_t(K)].Src);
    R->FRowCells.resize(R->FRowFields.size());
    // The cells are read by their data set at once when they are all its own columns.
    R->FCellSet = R->FRowFields[0]->DataSet();
    for (const TField* F : R->FRowFields)
        if (F->DataSet() != R->FCellSet || F->Index() < 0)
            R->FCellSet = nullptr;
    R->FCopySQL = (QStringLiteral("COPY ") + H.captured(1) + QStringLiteral(" FROM STDIN")).toUtf8();
    R->FBinaryCopySQL = R->FCopySQL + " (FORMAT binary)";
    // The columns of the COPY, read by a query that returns no rows: "<table> (<columns>)"
    // becomes "SELECT <columns> FROM <table>"; names in double quotes may hold parentheses.
    const QString Target = H.captured(1);
    bool Quoted = false;
    for (qsizetype I = 0; I < Target.size(); ++I) {
        if (Target[I] == u'"')
            Quoted = !Quoted;
        else if (!Quoted && Target[I] == u'(' && Target.endsWith(u')')) {
            R->FDescribeSQL = QStringLiteral("SELECT ") + Target.mid(I + 1, Target.size() - I - 2) + QStringLiteral(" FROM ")
                              + Target.left(I).trimmed() + QStringLiteral(" LIMIT 0");
            break;
        }
    }
    R->FConn = HandleOf(Db);
    if (!R->FConn) {
        R->FConn = ConnectBeside(Db, Password);
        R->FOwn = R->FConn != nullptr;
    }
    if (!R->FConn || !R->Probe())
        return nullptr;
    return R;
}

TKMPgCopyRows::~TKMPgCopyRows()
{
    if (!FOwn)
        return;
    if (FStreaming && FSent == 0 && FStreamError.isEmpty()) {
        // A COPY that no row was sent in ends with none: the server rolls back its
        // transaction as the connection closes, without reporting a failed COPY.
        if (FStreamBinary)
            PQputCopyData(FConn, "\377\377", 2);
        PQputCopyEnd(FConn, nullptr);
    }
    PQfinish(FConn);
}

bool TKMPgCopyRows::Probe()
{
    // The statement is tried with no rows: the table and its columns are there and writable
    // for this connection (a table made by an ODBC transaction not yet committed is not).
    if (PQtransactionStatus(FConn) != PQTRANS_IDLE && PQtransactionStatus(FConn) != PQTRANS_INTRANS)
        return false;
    FSlotEnd.clear();
    FBuf.clear();
    if (FOwn) {
        try {
            Execute(0);
        } catch (const Exception&) {
            return false;
        }
        Describe(FDescribeSQL);
        return true;
    }
    // On the data set layer's connection a failing try would end its open transaction.
    const bool InTx = InTransaction();
    try {
        if (InTx)
            Exec("SAVEPOINT km_copy_probe");
        Execute(0);
        if (!Describe(FDescribeSQL) && InTx)
            Exec("ROLLBACK TO SAVEPOINT km_copy_probe");
        if (InTx)
            Exec("RELEASE SAVEPOINT km_copy_probe");
    } catch (const Exception&) {
        if (InTx) {
            try {
                Exec("ROLLBACK TO SAVEPOINT km_copy_probe");
                Exec("RELEASE SAVEPOINT km_copy_probe");
            } catch (const Exception&) {
            }
        }
        return false;
    }
    return true;
}

bool TKMPgCopyRows::Describe(const QString& SQL)
{
    FBinary = false;
    FCodecs.clear();
    if (SQL.isEmpty())
        return true;
    PGresult* R = PQexec(FConn, SQL.toUtf8().constData());
    const bool Ok = PQresultStatus(R) == PGRES_TUPLES_OK;
    if (Ok && PQnfields(R) == int(FOrder.size())) {
        // The server names each column's own type (a domain by its base type).
        for (size_t I = 0; I < FOrder.size(); ++I)
            FCodecs.push_back(CodecOf(FFamilies[size_t(FOrder[I])], PQftype(R, int(I))));
        FBinary = std::find(FCodecs.begin(), FCodecs.end(), int(cdNone)) == FCodecs.end();
        FRealColumns = size_t(std::count(FCodecs.begin(), FCodecs.end(), int(cdFloat4)));
    }
    PQclear(R);
    if (!FBinary)
        FCodecs.clear();
    return Ok;
}

bool TKMPgCopyRows::InTransaction() const
{
    if (FAhead)
        return false;
    if (FBeginPending)
        return true;
    if (FStreaming)
        return FCopyInTx;
    const PGTransactionStatusType S = PQtransactionStatus(FConn);
    return S == PQTRANS_INTRANS || S == PQTRANS_INERROR;
}

QByteArray TKMPgCopyRows::WithPendingBegin(const char* SQL)
{
    if (!FBeginPending)
        return QByteArray(SQL);
    // Sent as one simple query: the statements run in order, and the server stops at the
    // first failing one (a BEGIN that fails leaves the connection outside a transaction).
    FBeginPending = false;
    return QByteArray("BEGIN; ") + SQL;
}

void TKMPgCopyRows::Exec(const char* SQL)
{
    DropAhead();
    if (FStreaming)
        AbandonCopy();
    const QByteArray Text = WithPendingBegin(SQL);
    FFresh = false;
    PGresult* R = PQexec(FConn, Text.constData());
    const bool Ok = PQresultStatus(R) == PGRES_COMMAND_OK;
    const QString Err = Ok ? QString() : ResultError(FConn, R);
    PQclear(R);
    if (!Ok)
        throw Exception(Err);
}

void TKMPgCopyRows::Begin()
{
    if (FAhead) {
        // The transaction and the COPY that the commit began become the caller's: the COPY
        // runs in a transaction that holds nothing yet.
        FAhead = false;
        FFresh = true;
        FFreshCopy = true;
        FGuarded = false;
        FCopyInTx = true;
        return;
    }
    if (InTransaction())
        return;
    if (!FOwn) {
        Exec("BEGIN");
        return;
    }
    FBeginPending = true;
    FFresh = true;
}

void TKMPgCopyRows::Commit(bool Continue)
{
    DropAhead();
    if (FStreaming && FFreshCopy && FSent == 0 && FStreamError.isEmpty()) {
        // The transaction holds nothing but a COPY that no row was sent in.
        EndEmptyCopy();
        return;
    }
    if (FBeginPending) {
        // Nothing was sent in it.
        FBeginPending = false;
        FFresh = false;
        return;
    }
    if (Continue && FOwn && !FStreaming && InTransaction()) {
        CommitAndCopy();
        return;
    }
    Exec("COMMIT");
}

bool TKMPgCopyRows::CommitAndCopy()
{
    FFresh = false;
    const QByteArray SQL = QByteArray("COMMIT; BEGIN; ") + (FBinary ? FBinaryCopySQL : FCopySQL);
    if (!PQsendQuery(FConn, SQL.constData())) {
        const QString Err = QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
        while (PGresult* More = PQgetResult(FConn))
            PQclear(More);
        throw Exception(Err);
    }
    // The statements run in order and the server stops at the first failing one: the first
    // result is the COMMIT's.
    PGresult* R = PQgetResult(FConn);
    if (PQresultStatus(R) != PGRES_COMMAND_OK) {
        const QString Err = ResultError(FConn, R);
        PQclear(R);
        while (PGresult* More = PQgetResult(FConn))
            PQclear(More);
        throw Exception(Err);
    }
    PQclear(R);
    R = PQgetResult(FConn);
    bool Began = PQresultStatus(R) == PGRES_COMMAND_OK;
    PQclear(R);
    if (Began) {
        R = PQgetResult(FConn);
        Began = PQresultStatus(R) == PGRES_COPY_IN;
        PQclear(R);
    }
    if (!Began) {
        // The next group starts its COPY itself; its error is reported there.
        while (PGresult* More = PQgetResult(FConn))
            PQclear(More);
        if (PQtransactionStatus(FConn) != PQTRANS_IDLE)
            PQclear(PQexec(FConn, "ROLLBACK"));
        return false;
    }
    FAhead = true;
    FStreaming = true;
    FStreamBinary = FBinary;
    FStreamError.clear();
    FSent = 0;
    if (FBinary) {
        static const char Header[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
        if (PQputCopyData(FConn, Header, sizeof Header - 1) != 1)
            FStreamError = QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
    }
    return true;
}

void TKMPgCopyRows::DropAhead()
{
    if (!FAhead)
        return;
    FAhead = false;
    EndEmptyCopy();
}

void TKMPgCopyRows::EndEmptyCopy()
{
    if (FStreaming) {
        if (FStreamBinary && FStreamError.isEmpty())
            PQputCopyData(FConn, "\377\377", 2);
        PQputCopyEnd(FConn, FStreamError.isEmpty() ? nullptr : "abandoned");
        while (PGresult* More = PQgetResult(FConn))
            PQclear(More);
        FStreaming = false;
    }
    FStreamError.clear();
    FSent = 0;
    FGuarded = false;
    FFreshCopy = false;
    FFresh = false;
    FBeginPending = false;
    if (PQtransactionStatus(FConn) != PQTRANS_IDLE) {
        PGresult* R = PQexec(FConn, "ROLLBACK");
        const bool Ok = PQresultStatus(R) == PGRES_COMMAND_OK;
        const QString Err = Ok ? QString() : ResultError(FConn, R);
        PQclear(R);
        if (!Ok)
            throw Exception(Err);
    }
}

void TKMPgCopyRows::Rollback()
{
    DropAhead();
    if (FBeginPending) {
        FBeginPending = false;
        FFresh = false;
        return;
    }
    Exec("ROLLBACK");
}

void TKMPgCopyRows::Fill(qint32 Slot)
{
    if (FAhead)
        DropAhead();
    if (Slot <= 0) {
        Slot = 0;
        // A COPY begun for this group that no row was sent in yet goes on.
        if (!(FStreaming && FSent == 0 && FStreamError.isEmpty() && FStreamBinary == FBinary))
            AbandonCopy();
    }
    if (size_t(Slot) > FSlotEnd.size())
        Slot = qint32(FSlotEnd.size());
    if (FBinary && size_t(Slot) < FTextRow.size()) {
        // A slot written again: the text rows before it are those that count.
        FTextRow.resize(size_t(Slot));
        FTextGroup = std::find(FTextRow.begin(), FTextRow.end(), true) != FTextRow.end();
    }
    FSlotEnd.resize(size_t(Slot));
    FBuf.truncate(Slot == 0 ? 0 : FSlotEnd.back());
    FRealSource.resize(size_t(Slot) * FRealColumns);
    if (!FBinary) {
        AppendTextRow(FBuf);
    } else {
        FTextRow.resize(size_t(Slot));
        const bool Binary = AppendBinaryRow(FBuf);
        if (!Binary) {
            // The whole group goes as text; the part already sent in binary is taken back.
            AppendTextRow(FBuf, true);
            FRealSource.resize(FRealSource.size() + FRealColumns);
            if (!FTextGroup && FStreaming)
                AbandonCopy();
            FTextGroup = true;
        }
        FTextRow.push_back(!Binary);
    }
    FSlotEnd.push_back(FBuf.size());
    // On the own connection the rows of a group stream to the server while the next ones are
    // read (whole rows only; the server writes none of them unless the whole COPY succeeds).
    constexpr qsizetype StreamPiece = 16 * 1024;
    if (FOwn && FStreamError.isEmpty() && !FTextGroup && FBuf.size() - FSent >= StreamPiece
        && (FStreaming || StartCopy(0, FBinary))) {
        FStreamData = &FBuf;
        SendUpTo(FBuf.size());
    }
}

void TKMPgCopyRows::ReadCells()
{
    // The cells of the row in one call of the data set (one look for the current row).
    if (FCellSet) {
        FCellSet->CurrentCells(FRowFields.data(), qsizetype(FRowFields.size()), FRowCells.data());
        return;
    }
    for (size_t I = 0; I < FRowFields.size(); ++I)
        FRowCells[I] = FRowFields[I]->Cell();
}

void TKMPgCopyRows::AppendTextRow(QByteArray& Out, bool CellsRead)
{
    if (!CellsRead)
        ReadCells();
    for (size_t I = 0; I < FOrder.size(); ++I) {
        const int K = FOrder[I];
        if (I > 0)
            Out += '\t';
        const TField* F = FRowFields[I];
        // Each cell is read once; the values the row store holds in their plain form are
        // written straight from it, any other by the field's own conversions.
        const kmdb::TCell& C = FRowCells[I];
        if (C.Null) {
            Out += "\\N";
            continue;
        }
        switch (FFamilies[size_t(K)]) {
        case fyInt: {
            const bool Plain = C.Kind == kmdb::TStoreKind::Int64 || C.Kind == kmdb::TStoreKind::Int32
                               || C.Kind == kmdb::TStoreKind::Bool;
            char B[24];
            Out.append(B, std::to_chars(B, B + sizeof B, Plain ? C.I : F->AsLargeInt()).ptr - B);
            break;
        }
        case fyFloat: {
            AppendDoubleText(C.Kind == kmdb::TStoreKind::Double ? C.D : F->AsFloat(), Out);
            break;
        }
        case fyBool:
            Out += F->AsBoolean() ? "t" : "f";
            break;
        case fyDate:
        case fyDateTime: {
            // The wall-clock text as the field keeps it (milliseconds when there are any), for
            // the years 1 to 9999; other years by the calendar date, with the era.
            if (C.Kind == kmdb::TStoreKind::Date || C.Kind == kmdb::TStoreKind::DateTime) {
                qint64 Day = C.I, Ms = 0;
                if (C.Kind == kmdb::TStoreKind::DateTime)
                    kmdb::SplitStoredDateTime(C.I, Day, Ms);
                char B[10];
                if (DayText(Day, B)) {
                    Out.append(B, 10);
                    if (Ms != 0 || C.Us != 0) {
                        // Microseconds too, when the value was read with them.
                        char T[48];
                        Out += ' ';
                        Out.append(T, kmdb::TimeUsText(Ms, C.Kind == kmdb::TStoreKind::DateTime ? C.Us : 0, T));
                    }
                    break;
                }
            }
            const qsizetype At = Out.size();
            F->AppendUtf8Text(Out);
            const char* Text = Out.constData() + At;
            if (Out.size() - At >= 10 && Text[4] == '-' && Text[0] >= '0' && Text[0] <= '9')
                break;
            Out.truncate(At);
            bool BC = false;
            AppendDay(F->AsDate(), Out, BC);
            if (FFamilies[size_t(K)] == fyDateTime) {
                char B[16];
                const QTime T = F->AsTime();
                const int N = std::snprintf(B, sizeof B, " %02d:%02d:%02d.%03d", T.hour(), T.minute(), T.second(), T.msec());
                Out.append(B, N);
            }
            if (BC)
                Out += " BC";
            break;
        }
        case fyBytes: {
            Out += "\\\\x";
            if (!C.Q && (C.Kind == kmdb::TStoreKind::Bytes || C.Kind == kmdb::TStoreKind::Text)) {
                AppendHex(C.V, Out);
            } else {
                const QByteArray B = F->AsBytes();
                AppendHex(B, Out);
            }
            break;
        }
        default:  // decimal digits and texts, as they are
            if (!C.Q && (C.Kind == kmdb::TStoreKind::Text || C.Kind == kmdb::TStoreKind::Decimal)
                && C.V.isValidUtf8()) {
                AppendEscaped(C.V.data(), C.V.size(), Out);
            } else {
                FText.clear();
                F->AppendUtf8Text(FText);
                AppendEscaped(FText.constData(), FText.size(), Out);
            }
            break;
        }
    }
    Out += '\n';
}

bool TKMPgCopyRows::AppendBinaryRow(QByteArray& Out)
{
    ReadCells();
    TRowWriter W(Out);
    const qsizetype At = Out.size();
    const size_t RealsAt = FRealSource.size();
    W.PutBE(FOrder.size(), 2);
    for (size_t I = 0; I < FOrder.size(); ++I) {
        const TField* F = FRowFields[I];
        const kmdb::TCell& C = FRowCells[I];
        if (C.Null) {
            W.PutBE(0xffffffffu, 4);
            if (FCodecs[I] == cdFloat4)
                FRealSource.push_back(0);
            continue;
        }
        bool Ok = true;
        switch (FCodecs[I]) {
        case cdInt2:
        case cdInt4:
        case cdInt8: {
            const bool Plain = C.Kind == kmdb::TStoreKind::Int64 || C.Kind == kmdb::TStoreKind::Int32
                               || C.Kind == kmdb::TStoreKind::Bool;
            const qint64 V = Plain ? C.I : F->AsLargeInt();
            // A value outside the column's range: the server refuses its text.
            const int Bytes = FCodecs[I] == cdInt8 ? 8 : FCodecs[I] == cdInt4 ? 4 : 2;
            Ok = Bytes == 8 || (Bytes == 4 ? V == qint32(V) : V == qint16(V));
            if (Ok)
                W.PutFixed(quint64(V), Bytes);
            break;
        }
        case cdFloat8:
        case cdFloat4: {
            double D = C.Kind == kmdb::TStoreKind::Double ? C.D : F->AsFloat();
            if (std::isnan(D))
                D = std::numeric_limits<double>::quiet_NaN();  // the one NaN the server reads from "NaN"
            if (FCodecs[I] == cdFloat8) {
                W.PutFixed(std::bit_cast<quint64>(D), 8);
                break;
            }
            // A real as the server reads the double's text: that text rounded to the nearest
            // real; a text beyond the reals' range, or one that only rounds to zero, it refuses.
            float R = std::numeric_limits<float>::quiet_NaN();
            if (std::isinf(D)) {
                R = D < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
            } else if (!std::isnan(D)) {
                char B[40];
                const char* End = std::to_chars(B, B + sizeof B, D).ptr;
                const std::from_chars_result Read = std::from_chars(B, End, R);
                Ok = Read.ec == std::errc() && Read.ptr == End && !std::isinf(R) && (R != 0 || D == 0);
            }
            if (Ok) {
                W.PutFixed(std::bit_cast<quint32>(R), 4);
                // The double itself is kept for the text of the row.
                FRealSource.push_back(D);
            }
            break;
        }
        case cdBool:
            W.PutFixed(F->AsBoolean() ? 1 : 0, 1);
            break;
        case cdDate:
        case cdTimestamp: {
            // The days (and milliseconds) of the text the text form writes: a stored day of
            // the years 1 to 9999, or a field's own text in the same form.
            qint64 Day = 0, Ms = 0;
            int Us = 0;  // microseconds beyond the millisecond
            char B[10];
            if (C.Kind == kmdb::TStoreKind::Date || C.Kind == kmdb::TStoreKind::DateTime) {
                Day = C.I;
                if (C.Kind == kmdb::TStoreKind::DateTime) {
                    kmdb::SplitStoredDateTime(C.I, Day, Ms);
                    Us = C.Us;
                }
                Ok = DayInTextRange(Day);
            } else {
                // The text is read back only when writing the day and time again gives it
                // unchanged.
                FText.clear();
                F->AppendUtf8Text(FText);
                const QByteArrayView T(FText);
                Ok = T.size() >= 10 && T[4] == '-' && T[7] == '-';
                if (Ok) {
                    int Y = 0, M = 0, Dd = 0;
                    std::from_chars(T.data(), T.data() + 4, Y);
                    std::from_chars(T.data() + 5, T.data() + 7, M);
                    std::from_chars(T.data() + 8, T.data() + 10, Dd);
                    const QDate Date(Y, M, Dd);
                    Ok = Date.isValid() && (T.size() == 10 || (T[10] == ' ' && kmdb::ParseTimeMs(T.sliced(11), Ms)));
                    Day = Date.toJulianDay();
                }
                QByteArray Again;
                if (Ok && DayText(Day, B)) {
                    Again.append(B, 10);
                    if (Ms != 0) {
                        Again += ' ';
                        kmdb::AppendTimeMsText(Ms, Again);
                    }
                }
                Ok = Ok && Again == T;
            }
            if (!Ok)
                break;
            if (FCodecs[I] == cdDate) {
                // A time of day with the date is written only to a time stamp.
                Ok = Ms == 0 && Us == 0;
                if (Ok)
                    W.PutFixed(quint64(Day - JulianDayOf2000), 4);
            } else {
                W.PutFixed(quint64(((Day - JulianDayOf2000) * MsPerDay + Ms) * 1000 + Us), 8);
            }
            break;
        }
        case cdText:
        case cdName:
            if (!C.Q && (C.Kind == kmdb::TStoreKind::Text || C.Kind == kmdb::TStoreKind::Decimal)
                && C.V.isValidUtf8()) {
                W.PutField(C.V.data(), C.V.size());
                Ok = FCodecs[I] == cdText || C.V.size() < 64;
            } else {
                FText.clear();
                F->AppendUtf8Text(FText);
                W.PutField(FText.constData(), FText.size());
                Ok = FCodecs[I] == cdText || FText.size() < 64;
            }
            // A name of 64 bytes or more: the server cuts its text short but refuses it in
            // binary.
            break;
        case cdBytes:
            if (!C.Q && (C.Kind == kmdb::TStoreKind::Bytes || C.Kind == kmdb::TStoreKind::Text)) {
                W.PutField(C.V.data(), C.V.size());
            } else {
                const QByteArray B = F->AsBytes();
                W.PutField(B.constData(), B.size());
            }
            break;
        default:
            Ok = false;
            break;
        }
        if (!Ok) {
            W.Discard();
            Out.truncate(At);
            FRealSource.resize(RealsAt);
            return false;
        }
    }
    W.Flush();
    return true;
}

void TKMPgCopyRows::GroupText(qint32 First, qint32 Count)
{
    FOut.clear();
    for (qint32 Slot = First; Slot < First + Count; ++Slot) {
        const qsizetype From = Slot == 0 ? 0 : FSlotEnd[size_t(Slot) - 1];
        const char* P = FBuf.constData() + From;
        if (FTextRow[size_t(Slot)]) {
            FOut.append(P, FSlotEnd[size_t(Slot)] - From);
            continue;
        }
        // The values of a binary row written as the text form writes them.
        P += 2;
        const double* Real = FRealSource.data() + size_t(Slot) * FRealColumns;
        for (size_t I = 0; I < FOrder.size(); ++I) {
            if (I > 0)
                FOut += '\t';
            const qint32 N = qint32(GetBE(P, 4));
            P += 4;
            if (N < 0) {
                FOut += "\\N";
                Real += FCodecs[I] == cdFloat4 ? 1 : 0;
                continue;
            }
            char B[40];
            switch (FCodecs[I]) {
            case cdInt2:
                FOut.append(B, std::to_chars(B, B + sizeof B, qint16(GetBE(P, 2))).ptr - B);
                break;
            case cdInt4:
                FOut.append(B, std::to_chars(B, B + sizeof B, qint32(GetBE(P, 4))).ptr - B);
                break;
            case cdInt8:
                FOut.append(B, std::to_chars(B, B + sizeof B, qint64(GetBE(P, 8))).ptr - B);
                break;
            case cdFloat4:
                AppendDoubleText(*Real++, FOut);
                break;
            case cdFloat8:
                AppendDoubleText(std::bit_cast<double>(GetBE(P, 8)), FOut);
                break;
            case cdBool:
                FOut += *P ? 't' : 'f';
                break;
            case cdDate:
                DayText(qint64(qint32(GetBE(P, 4))) + JulianDayOf2000, B);
                FOut.append(B, 10);
                break;
            case cdTimestamp: {
                const qint64 Ms = qint64(GetBE(P, 8)) / 1000;
                qint64 Day = Ms / MsPerDay, Rest = Ms % MsPerDay;
                if (Rest < 0) {
                    Rest += MsPerDay;
                    --Day;
                }
                DayText(Day + JulianDayOf2000, B);
                FOut.append(B, 10);
                if (Rest != 0) {
                    FOut += ' ';
                    kmdb::AppendTimeMsText(Rest, FOut);
                }
                break;
            }
            case cdBytes:
                FOut += "\\\\x";
                AppendHex(QByteArrayView(P, N), FOut);
                break;
            default:  // texts
                AppendEscaped(P, N, FOut);
                break;
            }
            P += N;
        }
        FOut += '\n';
    }
}

bool TKMPgCopyRows::StartCopy(qsizetype From, bool InBinary)
{
    const QByteArray& CopySQL = InBinary ? FBinaryCopySQL : FCopySQL;
    // On the own connection a group that fails is undone alone, so that the transaction goes
    // on and its rows can be written again one by one.
    // In a transaction that holds nothing yet no savepoint is needed: a failing group is
    // undone by beginning the transaction again.
    FFreshCopy = FOwn && FFresh;
    FCopyInTx = InTransaction();
    FGuarded = FOwn && FCopyInTx && !FFreshCopy;
    QByteArray Text;
    if (FGuarded) {
        Text = WithPendingBegin("SAVEPOINT km_copy_group; ");
        Text += CopySQL;
    } else {
        Text = WithPendingBegin(CopySQL.constData());
    }
    PGresult* R = PQexec(FConn, Text.constData());
    if (PQresultStatus(R) != PGRES_COPY_IN) {
        FStreamError = ResultError(FConn, R);
        PQclear(R);
        // Nothing else may be pending on the connection.
        while (PGresult* More = PQgetResult(FConn))
            PQclear(More);
        return false;
    }
    PQclear(R);
    FStreaming = true;
    FStreamBinary = InBinary;
    FSent = From;
    if (InBinary) {
        // The signature, no flags, no header extension.
        static const char Header[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
        if (PQputCopyData(FConn, Header, sizeof Header - 1) != 1)
            FStreamError = QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
    }
    return true;
}

void TKMPgCopyRows::SendUpTo(qsizetype Size)
{
    // In pieces of at most 64 KiB (the library copies each piece into its own buffer before
    // sending it).
    while (FSent < Size && FStreamError.isEmpty()) {
        const int N = int(qMin<qsizetype>(Size - FSent, 64 * 1024));
        if (PQputCopyData(FConn, FStreamData->constData() + FSent, N) != 1)
            FStreamError = QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
        FSent += N;
    }
}

void TKMPgCopyRows::AbandonCopy()
{
    if (FStreaming) {
        PQputCopyEnd(FConn, "abandoned");
        while (PGresult* More = PQgetResult(FConn))
            PQclear(More);
        FStreaming = false;
        try {
            EndGroup(false);
        } catch (const Exception&) {
            // The transaction is ended by the caller.
        }
    }
    FStreamError.clear();
    FSent = 0;
}

void TKMPgCopyRows::EndGroup(bool Ok)
{
    if (FGuarded) {
        FGuarded = false;
        if (Ok) {
            Exec("RELEASE SAVEPOINT km_copy_group");
        } else {
            Exec("ROLLBACK TO SAVEPOINT km_copy_group");
            Exec("RELEASE SAVEPOINT km_copy_group");
        }
    } else if (FFreshCopy) {
        FFreshCopy = false;
        if (Ok) {
            FFresh = false;
        } else if (PQtransactionStatus(FConn) != PQTRANS_IDLE) {
            // The transaction held nothing but the group: it begins again, empty, as a
            // savepoint would have left it.
            Exec("ROLLBACK");
            FBeginPending = true;
            FFresh = true;
        }
    }
}

void TKMPgCopyRows::UseKeptRow(qint32 Slot)
{
    FKeptRow = Slot >= 0 && size_t(Slot) < FSlotEnd.size() ? Slot : -1;
}

qint64 TKMPgCopyRows::Execute(qint32 Rows, bool Alone)
{
    DropAhead();
    qint32 First = 0, Count = Rows;
    if (FKeptRow >= 0 && Rows == 1) {
        // A kept row of the group alone (the group's own COPY is over by then).
        if (FStreaming)
            AbandonCopy();
        First = FKeptRow;
        Alone = true;
        FKeptRow = -1;
    } else {
        FKeptRow = -1;
        if (Rows < 0 || size_t(Rows) > FSlotEnd.size())
            throw Exception(NoPreparedStatementMessage());
    }
    // The rows go in binary as they were made, unless they are written alone or one of them
    // has to go as text; then the text form is made of them.
    const bool InBinary = FBinary && !Alone && !FTextGroup && Count > 0;
    qsizetype From = 0, Size = 0;
    if (!FBinary || InBinary) {
        From = First == 0 ? 0 : FSlotEnd[size_t(First) - 1];
        Size = Count == 0 ? 0 : FSlotEnd[size_t(First + Count) - 1];
        FStreamData = &FBuf;
    } else {
        if (FStreaming && FStreamBinary)
            AbandonCopy();
        GroupText(First, Count);
        Size = FOut.size();
        FStreamData = &FOut;
    }
    if (!FStreaming && FStreamError.isEmpty())
        StartCopy(From, InBinary);
    if (Count > 0 && !Alone)
        ++(InBinary ? FBinaryGroups : FTextGroups);
    bool Ok = FStreaming;
    QString Err = FStreamError;
    qint64 Written = 0;
    if (FStreaming) {
        SendUpTo(Size);
        if (FStreamBinary && FStreamError.isEmpty()) {
            static const char Trailer[] = "\377\377";
            if (PQputCopyData(FConn, Trailer, 2) != 1)
                FStreamError = QString::fromUtf8(PQerrorMessage(FConn)).trimmed();
        }
        Err = FStreamError;
        Ok = Err.isEmpty();
        PQputCopyEnd(FConn, Ok ? nullptr : "the rows could not be sent");
        FStreaming = false;
        while (PGresult* Res = PQgetResult(FConn)) {
            if (PQresultStatus(Res) == PGRES_COMMAND_OK) {
                Written += QByteArray(PQcmdTuples(Res)).toLongLong();
            } else {
                Ok = false;
                if (Err.isEmpty())
                    Err = ResultError(FConn, Res);
            }
            PQclear(Res);
        }
    }
    FStreamError.clear();
    FSent = 0;
    EndGroup(Ok);
    if (!Ok)
        throw Exception(Err.isEmpty() ? GetLangStrDef(61045, QStringLiteral("The rows could not be copied.")) : Err);
    return Written;
}

#include "kmExport_DB_PgCopy.h"

#include "kmDBFields.h"
#include "kmDBWallClock.h"
#include "kmException.h"
#include "kmODBCUtils.h"
#include "kmRtlDateTime.h"
#include "kmSqlConnection.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <cstdio>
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
    R->FCopySQL = (QStringLiteral("COPY ") + H.captured(1) + QStringLiteral(" FROM STDIN")).toUtf8();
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
    if (FOwn)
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
        return true;
    }
    // On the data set layer's connection a failing try would end its open transaction.
    const bool InTx = InTransaction();
    try {
        if (InTx)
            Exec("SAVEPOINT km_copy_probe");
        Execute(0);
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

bool TKMPgCopyRows::InTransaction() const
{
    if (FBeginPending)
        return true;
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
    if (InTransaction())
        return;
    if (!FOwn) {
        Exec("BEGIN");
        return;
    }
    FBeginPending = true;
    FFresh = true;
}

void TKMPgCopyRows::Commit()
{
    if (FBeginPending) {
        // Nothing was sent in it.
        FBeginPending = false;
        FFresh = false;
        return;
    }
    Exec("COMMIT");
}

void TKMPgCopyRows::Rollback()
{
    if (FBeginPending) {
        FBeginPending = false;
        FFresh = false;
        return;
    }
    Exec("ROLLBACK");
}

void TKMPgCopyRows::Fill(qint32 Slot)
{
    if (Slot <= 0) {
        Slot = 0;
        AbandonCopy();
    }
    if (size_t(Slot) > FSlotEnd.size())
        Slot = qint32(FSlotEnd.size());
    FSlotEnd.resize(size_t(Slot));
    FBuf.truncate(Slot == 0 ? 0 : FSlotEnd.back());
    bool First = true;
    for (const int K : FOrder) {
        if (!First)
            FBuf += '\t';
        First = false;
        const TField* F = FColumns[size_t(K)].Src;
        // Each cell is read once; the values the row store holds in their plain form are
        // written straight from it, any other by the field's own conversions.
        const kmdb::TCell C = F->Cell();
        if (C.Null) {
            FBuf += "\\N";
            continue;
        }
        switch (FFamilies[size_t(K)]) {
        case fyInt: {
            const bool Plain = C.Kind == kmdb::TStoreKind::Int64 || C.Kind == kmdb::TStoreKind::Int32
                               || C.Kind == kmdb::TStoreKind::Bool;
            char B[24];
            FBuf.append(B, std::to_chars(B, B + sizeof B, Plain ? C.I : F->AsLargeInt()).ptr - B);
            break;
        }
        case fyFloat: {
            const double D = C.Kind == kmdb::TStoreKind::Double ? C.D : F->AsFloat();
            if (std::isnan(D)) {
                FBuf += "NaN";
            } else if (std::isinf(D)) {
                FBuf += D < 0 ? "-Infinity" : "Infinity";
            } else {
                // The shortest text that reads back as the same double.
                char B[40];
                FBuf.append(B, std::to_chars(B, B + sizeof B, D).ptr - B);
            }
            break;
        }
        case fyBool:
            FBuf += F->AsBoolean() ? "t" : "f";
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
                    FBuf.append(B, 10);
                    if (Ms != 0) {
                        FBuf += ' ';
                        kmdb::AppendTimeMsText(Ms, FBuf);
                    }
                    break;
                }
            }
            const qsizetype At = FBuf.size();
            F->AppendUtf8Text(FBuf);
            const char* Text = FBuf.constData() + At;
            if (FBuf.size() - At >= 10 && Text[4] == '-' && Text[0] >= '0' && Text[0] <= '9')
                break;
            FBuf.truncate(At);
            bool BC = false;
            AppendDay(F->AsDate(), FBuf, BC);
            if (FFamilies[size_t(K)] == fyDateTime) {
                char B[16];
                const QTime T = F->AsTime();
                const int N = std::snprintf(B, sizeof B, " %02d:%02d:%02d.%03d", T.hour(), T.minute(), T.second(), T.msec());
                FBuf.append(B, N);
            }
            if (BC)
                FBuf += " BC";
            break;
        }
        case fyBytes: {
            FBuf += "\\\\x";
            if (!C.Q && (C.Kind == kmdb::TStoreKind::Bytes || C.Kind == kmdb::TStoreKind::Text)) {
                AppendHex(C.V, FBuf);
            } else {
                const QByteArray B = F->AsBytes();
                AppendHex(B, FBuf);
            }
            break;
        }
        default:  // decimal digits and texts, as they are
            if (!C.Q && (C.Kind == kmdb::TStoreKind::Text || C.Kind == kmdb::TStoreKind::Decimal)
                && C.V.isValidUtf8()) {
                AppendEscaped(C.V.data(), C.V.size(), FBuf);
            } else {
                FText.clear();
                F->AppendUtf8Text(FText);
                AppendEscaped(FText.constData(), FText.size(), FBuf);
            }
            break;
        }
    }
    FBuf += '\n';
    FSlotEnd.push_back(FBuf.size());
    // On the own connection the rows of a group stream to the server while the next ones are
    // read (whole rows only; the server writes none of them unless the whole COPY succeeds).
    constexpr qsizetype StreamPiece = 16 * 1024;
    if (FOwn && FStreamError.isEmpty() && FBuf.size() - FSent >= StreamPiece && (FStreaming || StartCopy(0)))
        SendUpTo(FBuf.size());
}

bool TKMPgCopyRows::StartCopy(qsizetype From)
{
    // On the own connection a group that fails is undone alone, so that the transaction goes
    // on and its rows can be written again one by one.
    // In a transaction that holds nothing yet no savepoint is needed: a failing group is
    // undone by beginning the transaction again.
    FFreshCopy = FOwn && FFresh;
    FGuarded = FOwn && InTransaction() && !FFreshCopy;
    QByteArray Text;
    if (FGuarded) {
        Text = WithPendingBegin("SAVEPOINT km_copy_group; ");
        Text += FCopySQL;
    } else {
        Text = WithPendingBegin(FCopySQL.constData());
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
    FSent = From;
    return true;
}

void TKMPgCopyRows::SendUpTo(qsizetype Size)
{
    // In pieces of at most 64 KiB (the library copies each piece into its own buffer before
    // sending it).
    while (FSent < Size && FStreamError.isEmpty()) {
        const int N = int(qMin<qsizetype>(Size - FSent, 64 * 1024));
        if (PQputCopyData(FConn, FBuf.constData() + FSent, N) != 1)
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

qint64 TKMPgCopyRows::Execute(qint32 Rows)
{
    qsizetype From = 0, Size = 0;
    if (FKeptRow >= 0 && Rows == 1) {
        // A kept row of the group alone (the group's own COPY is over by then).
        if (FStreaming)
            AbandonCopy();
        From = FKeptRow == 0 ? 0 : FSlotEnd[size_t(FKeptRow) - 1];
        Size = FSlotEnd[size_t(FKeptRow)];
        FKeptRow = -1;
    } else {
        FKeptRow = -1;
        if (Rows < 0 || size_t(Rows) > FSlotEnd.size())
            throw Exception(QStringLiteral("ExpErr-00009: No prepared statement."));
        Size = Rows == 0 ? 0 : FSlotEnd[size_t(Rows) - 1];
    }
    if (!FStreaming && FStreamError.isEmpty())
        StartCopy(From);
    bool Ok = FStreaming;
    QString Err = FStreamError;
    qint64 Written = 0;
    if (FStreaming) {
        SendUpTo(Size);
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
        throw Exception(Err.isEmpty() ? QStringLiteral("The rows could not be copied.") : Err);
    return Written;
}

#include "kmDBFetch.h"
#include "kmDBFetch_Firebird.h"
#include "kmClientLibs.h"
#include "kmDBWallClock.h"

#include "kmODBC.h"
#include "kmRtlDateTime.h"
#include "kmSqlConnection.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>

namespace kmdb {

namespace {

struct TMapped {
    TFieldType Type = ftUnknown;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
};

TMapped Decimal(int Precision, int Scale)
{
    // Up to 18 digits with at most 4 decimals fit the platform's BCD type; others are FMTBcd.
    if (Precision > 0 && Precision <= 18 && Scale >= 0 && Scale <= 4)
        return {ftBCD, Scale, Precision, Scale};
    return {ftFMTBcd, qMax(Scale, 0), qMax(Precision, 0), qMax(Scale, 0)};
}

TMapped ByMetaType(const QSqlField& F)
{
    switch (F.metaType().id()) {
    case QMetaType::Bool: return {ftBoolean};
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Char:
        return {ftSmallint};
    case QMetaType::Int: return {ftInteger};
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long:
    case QMetaType::ULong:
        return {ftLargeint};
    case QMetaType::Double: case QMetaType::Float:
        if (F.precision() > 0 && F.length() > 0)
            return Decimal(F.length(), F.precision());
        return {ftFloat};
    case QMetaType::QDate: return {ftDate};
    case QMetaType::QTime: return {ftTime};
    case QMetaType::QDateTime: return {ftDateTime};
    case QMetaType::QByteArray: return {ftBlob};
    case QMetaType::QUuid: return {ftGuid, 38};
    default: return {ftWideString, qMax(F.length(), 0)};
    }
}

TMapped MapPostgreSQL(const QSqlField& F)
{
    const int Len = F.length();
    switch (F.typeID()) {
    case 16: return {ftBoolean};
    case 17: return {ftBlob};
    case 18: return {ftFixedWideChar, 1};
    case 19: return {ftWideString, 64};
    case 20: return {ftLargeint};
    case 21: return {ftSmallint};
    case 23: return {ftInteger};
    case 26: return {ftLargeint};
    case 25: case 114: case 142: case 3802: return {ftWideMemo};
    case 700: return {ftSingle};
    case 701: return {ftFloat};
    case 790: return {ftCurrency};
    case 1266: return {ftWideString, 32};  // time with offset: no time type holds the offset
    case 1042: return {ftFixedWideChar, qMax(Len, 0)};
    case 1043: return Len > 0 ? TMapped{ftWideString, Len} : TMapped{ftWideMemo};
    case 1082: return {ftDate};
    case 1083: return {ftTime};
    case 1114: case 1184: return {ftTimeStamp};
    case 1700: return Decimal(Len, F.precision());
    case 2950: return {ftGuid, 38};
    default: return ByMetaType(F);
    }
}

TMapped MapMySQL(const QSqlField& F)
{
    const int Len = F.length();
    const bool Binary = F.metaType().id() == QMetaType::QByteArray;
    switch (F.typeID()) {
    case 0: case 246: {
        const int Scale = qMax(F.precision(), 0);
        return Decimal(Len - (Scale > 0 ? 1 : 0) - 1, Scale);
    }
    case 1: case 2: case 13: return {ftSmallint};
    case 9: return {ftInteger};
    case 3: return F.metaType().id() == QMetaType::UInt ? TMapped{ftLargeint} : TMapped{ftInteger};
    // BIGINT UNSIGNED reaches 2^64-1, beyond a signed 64-bit integer: it is a decimal.
    case 8: return F.metaType().id() == QMetaType::ULongLong ? Decimal(20, 0) : TMapped{ftLargeint};
    case 16: return {ftBytes, qMax((Len + 7) / 8, 1)};  // BIT(n): the bits as bytes, high bits first
    case 4: return {ftSingle};
    case 5: return {ftFloat};
    case 7: return {ftTimeStamp};
    case 12: return {ftDateTime};
    case 10: case 14: return {ftDate};
    case 11: return {ftTime};
    case 245: return {ftWideMemo};
    case 247: case 248: return {ftWideString, qMax(Len / 4, 0)};
    case 249: case 250: case 251: case 252: return Binary ? TMapped{ftBlob} : TMapped{ftWideMemo};
    // Lengths are in bytes of the utf8mb4 connection character set: 4 per character.
    case 253: return Binary ? TMapped{ftVarBytes, Len} : TMapped{ftWideString, qMax(Len / 4, 0)};
    case 254: return Binary ? TMapped{ftBytes, Len} : TMapped{ftFixedWideChar, qMax(Len / 4, 0)};
    default: return ByMetaType(F);
    }
}

TMapped MapInterBase(const QSqlField& F, const TFbColumn* Fb)
{
    const int Len = F.length();
    const int Scale = F.precision();
    // CHARACTER SET OCTETS holds bytes (UUIDs, hashes), not text: CHAR(n) pads them with zero
    // bytes to n.
    if (Fb && Fb->IsOctets())
        return Fb->SqlType == 452 ? TMapped{ftBytes, Fb->Length} : TMapped{ftVarBytes, Fb->Length};
    if (Fb && Fb->SqlType == 520)
        return Fb->SubType == 1 ? TMapped{ftWideMemo} : TMapped{ftBlob};
    switch (F.typeID() & ~1) {
    case 452: return {ftFixedWideChar, qMax(Len / 4, 0)};  // UTF8 connections: 4 bytes a character
    case 448: return {ftWideString, qMax(Len / 4, 0)};
    case 500: return Scale > 0 ? Decimal(Len, Scale) : TMapped{ftSmallint};
    case 496: return Scale > 0 ? Decimal(Len, Scale) : TMapped{ftInteger};
    case 580: return Scale > 0 ? Decimal(Len, Scale) : TMapped{ftLargeint};
    case 482: return {ftSingle};
    case 480: case 530: return {ftFloat};
    case 510: return {ftTimeStamp};
    case 560: return {ftTime};
    case 570: return {ftDate};
    case 520: return F.metaType().id() == QMetaType::QString ? TMapped{ftWideMemo} : TMapped{ftBlob};
    case 32764: return {ftBoolean};
    case 32752: case 32760: case 32762: return Decimal(0, 0);
    default: return ByMetaType(F);
    }
}

TMapped MapOdbc(const QSqlField& F)
{
    const int Len = qMax(F.length(), 0);
    switch (F.typeID()) {
    case -7: return {ftBoolean};
    case -6: case 5: return {ftSmallint};
    case 4: return {ftInteger};
    case -5: return {ftLargeint};
    case 2: case 3: return Decimal(Len, F.precision());
    case 6: case 8: return {ftFloat};
    case 7: return {ftSingle};
    case 1: return {ftFixedChar, Len};
    case -8: return {ftFixedWideChar, Len};
    case 12: return {ftString, Len};
    case -9: return {ftWideString, Len};
    case -1: return {ftMemo};
    case -10: return {ftWideMemo};
    case -2: return {ftBytes, Len};
    case -3: return {ftVarBytes, Len};
    case -4: return {ftBlob};
    case 9: case 91: return {ftDate};
    case 10: case 92: return {ftTime};
    case 11: case 93: return {ftTimeStamp};
    case -11: return {ftGuid, 38};
    default: return ByMetaType(F);
    }
}

// SQLite columns carry the type they were declared with; the value of the first row says
// little, so the declaration decides where the column comes from a table.
bool MapSQLiteDecl(const QString& DeclIn, TMapped& M)
{
    const QString Decl = DeclIn.trimmed().toUpper();
    if (Decl.isEmpty())
        return false;
    static const QRegularExpression Args(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch A = Args.match(Decl);
    const int N1 = A.hasMatch() ? A.captured(1).toInt() : 0;
    const int N2 = A.hasMatch() && !A.captured(2).isEmpty() ? A.captured(2).toInt() : 0;
    if (Decl.contains(QLatin1String("INT"))) {
        if (Decl.contains(QLatin1String("BIG")) || Decl.contains(QLatin1String("INT8")) || Decl.contains(QLatin1String("INT64")))
            M = {ftLargeint};
        else if (Decl.contains(QLatin1String("SMALL")) || Decl.contains(QLatin1String("TINY")) || Decl.contains(QLatin1String("INT2")))
            M = {ftSmallint};
        else
            M = {ftInteger};
    } else if (Decl.startsWith(QLatin1String("BOOL")))
        M = {ftBoolean};
    else if (Decl.contains(QLatin1String("CHAR")))
        M = {ftWideString, N1};
    else if (Decl.contains(QLatin1String("CLOB")) || Decl.contains(QLatin1String("TEXT")) || Decl.contains(QLatin1String("MEMO")))
        M = {ftWideMemo};
    else if (Decl.contains(QLatin1String("BLOB")) || Decl.contains(QLatin1String("BINARY")))
        M = {ftBlob};
    else if (Decl.contains(QLatin1String("REAL")) || Decl.contains(QLatin1String("FLOA")) || Decl.contains(QLatin1String("DOUB")))
        M = {ftFloat};
    else if (Decl.startsWith(QLatin1String("NUMERIC")) || Decl.startsWith(QLatin1String("DECIMAL")))
        M = A.hasMatch() ? Decimal(N1, N2) : Decimal(0, 0);
    else if (Decl.contains(QLatin1String("MONEY")) || Decl.contains(QLatin1String("CURRENCY")))
        M = {ftCurrency};
    else if (Decl.startsWith(QLatin1String("DATETIME")))
        M = {ftDateTime};
    else if (Decl.startsWith(QLatin1String("TIMESTAMP")))
        M = {ftTimeStamp};
    else if (Decl == QLatin1String("DATE"))
        M = {ftDate};
    else if (Decl.startsWith(QLatin1String("TIME")))
        M = {ftTime};
    else if (Decl.contains(QLatin1String("GUID")) || Decl.contains(QLatin1String("UUID")))
        M = {ftGuid, 38};
    else
        return false;
    return true;
}

TMapped MapSQLiteValue(const QSqlField& F)
{
    switch (F.typeID()) {
    case 1: return {ftLargeint};
    case 2: return {ftFloat};
    case 4: return {ftBlob};
    default: return {ftWideString};
    }
}

PGresult* PgResultOf(const QSqlQuery& Q)
{
    const QSqlResult* R = Q.result();
    if (!R)
        return nullptr;
    const QVariant H = R->handle();
    if (!H.isValid() || !H.typeName())
        return nullptr;
    if (qstrcmp(H.typeName(), "PGresult*") != 0 && qstrcmp(H.typeName(), "pg_result*") != 0)
        return nullptr;
    return *static_cast<PGresult* const*>(H.constData());
}

bool Digits(const char* S, int N, int& V)
{
    V = 0;
    for (int i = 0; i < N; ++i) {
        if (S[i] < '0' || S[i] > '9')
            return false;
        V = V * 10 + (S[i] - '0');
    }
    return true;
}

qint64 JulianDay(int Y, int M, int D)
{
    const int A = (14 - M) / 12;
    const qint64 Y2 = qint64(Y) + 4800 - A;
    const int M2 = M + 12 * A - 3;
    return D + (153 * M2 + 2) / 5 + 365 * Y2 + Y2 / 4 - Y2 / 100 + Y2 / 400 - 32045;
}

// "YYYY-MM-DD" (years of four digits only; other forms go through Qt).
bool ParsePgDate(const char* S, int N, qint64& JD)
{
    int Y, M, D;
    if (N != 10 || S[4] != '-' || S[7] != '-' || !Digits(S, 4, Y) || !Digits(S + 5, 2, M) || !Digits(S + 8, 2, D))
        return false;
    if (M < 1 || M > 12 || D < 1 || D > 31)
        return false;
    JD = JulianDay(Y, M, D);
    return true;
}

// "HH:MM:SS" with an optional fraction, truncated to milliseconds; SubUs, when given, receives
// the microseconds beyond the millisecond (the fraction's fourth to sixth digits).
bool ParsePgTime(const char* S, int N, qint64& Ms, int* SubUs = nullptr)
{
    int H, Mi, Se;
    if (N < 8 || S[2] != ':' || S[5] != ':' || !Digits(S, 2, H) || !Digits(S + 3, 2, Mi) || !Digits(S + 6, 2, Se))
        return false;
    if (H > 23 || Mi > 59 || Se > 59)
        return false;
    int Frac = 0, Us = 0;
    if (N > 8) {
        if (S[8] != '.' || N < 10)
            return false;
        static constexpr int Scale[6] = {100, 10, 1, 100, 10, 1};
        for (int i = 9; i < N; ++i) {
            if (S[i] < '0' || S[i] > '9')
                return false;
            const int K = i - 9;
            if (K < 3)
                Frac += (S[i] - '0') * Scale[K];
            else if (K < 6)
                Us += (S[i] - '0') * Scale[K];
        }
    }
    Ms = qint64(H) * 3600000 + Mi * 60000 + Se * 1000 + Frac;
    if (SubUs)
        *SubUs = Us;
    return true;
}

// Canonical decimal text ("-12.50" -> "-12.5"); false for anything but plain digits.
bool FastDecimal(const char* S, int N, QByteArray& Out)
{
    int i = 0;
    if (i < N && S[i] == '-')
        ++i;
    const int IntStart = i;
    while (i < N && S[i] >= '0' && S[i] <= '9')
        ++i;
    if (i == IntStart)
        return false;
    int End = i;
    if (i < N) {
        if (S[i] != '.')
            return false;
        ++i;
        const int FracStart = i;
        while (i < N && S[i] >= '0' && S[i] <= '9')
            ++i;
        if (i != N || i == FracStart)
            return false;
        End = N;
        while (End > FracStart && S[End - 1] == '0')
            --End;
        if (End == FracStart)
            End = FracStart - 1;
    }
    int Lead = IntStart;
    while (Lead < End - 1 && S[Lead] == '0' && S[Lead + 1] != '.')
        ++Lead;
    Out.resize(0);
    const bool Zero = End - Lead == 1 && S[Lead] == '0';
    if (IntStart == 1 && !Zero)
        Out.append('-');
    Out.append(S + Lead, End - Lead);
    return true;
}

int HexValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

MYSQL_RES* MyResultOf(const QSqlQuery& Q)
{
    const QSqlResult* R = Q.result();
    if (!R)
        return nullptr;
    const QVariant H = R->handle();
    if (!H.isValid() || !H.typeName() ||
        (qstrcmp(H.typeName(), "MYSQL_RES*") != 0 && qstrcmp(H.typeName(), "st_mysql_res*") != 0))
        return nullptr;
    return *static_cast<MYSQL_RES* const*>(H.constData());
}

// The statement of a result of Qt's SQLite driver; null for other drivers, and where SQLite's
// library cannot be loaded (kmClientLibs.h), so that its rows come through Qt's driver alone.
sqlite3_stmt* SqliteStatementOf(const QSqlQuery& Q)
{
    const QSqlResult* R = Q.result();
    if (!R)
        return nullptr;
    const QVariant H = R->handle();
    if (!H.isValid() || !H.typeName() || qstrcmp(H.typeName(), "sqlite3_stmt*") != 0 || !SqliteClientLib().Load())
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(H.constData());
}

// A column's name as SQLite gives it (UTF-8). Qt's SQLite driver takes every double quote out of
// the names it reports, so a column "Say ""Hi""" would reach the fields as Say Hi; the name is
// read again from the statement. Null when that cannot be done.
const char* SQLiteColumnName(const QSqlQuery& Q, int Column)
{
    sqlite3_stmt* Stmt = SqliteStatementOf(Q);
    return Stmt ? sqlite3_column_name(Stmt, Column) : nullptr;
}

// Which columns of a SQLite result hold a real in some row. SQLite keeps every value in the
// storage class it was written with, so a column without a declared type may hold the integer 0
// in its first row and 4.9 in later ones. The statement is run once more on a statement of its
// own with the same parameters and read until every column asked about has shown a real, or to
// its end. Only statements that write nothing are run again; otherwise nothing is found.
std::vector<bool> SqliteColumnsHoldingReals(const QSqlQuery& Q, sqlite3_stmt* Stmt, const std::vector<bool>& Asked)
{
    std::vector<bool> Seen(Asked.size(), false);
    const int Params = sqlite3_bind_parameter_count(Stmt);
    const QVariantList Binds = Q.boundValues();
    // Pragmas may act when run (a checkpoint, a vacuum step) even where they change no data.
    const QByteArray Text = QByteArray(sqlite3_sql(Stmt)).trimmed();
    if (!sqlite3_stmt_readonly(Stmt) || Text.left(6).compare("PRAGMA", Qt::CaseInsensitive) == 0 ||
        (Params > 0 && Binds.size() != Params))
        return Seen;
    sqlite3_stmt* Scan = nullptr;
    if (sqlite3_prepare_v2(sqlite3_db_handle(Stmt), Text.constData(), int(Text.size()), &Scan, nullptr) != SQLITE_OK || !Scan ||
        sqlite3_column_count(Scan) != int(Asked.size())) {
        sqlite3_finalize(Scan);
        return Seen;
    }
    for (int P = 0; P < Params; ++P) {
        const QVariant& V = Binds[P];
        switch (V.isNull() ? QMetaType::UnknownType : V.metaType().id()) {
        case QMetaType::UnknownType: sqlite3_bind_null(Scan, P + 1); break;
        case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
        case QMetaType::UChar:
            sqlite3_bind_int64(Scan, P + 1, V.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float: sqlite3_bind_double(Scan, P + 1, V.toDouble()); break;
        case QMetaType::QByteArray: {
            const QByteArray B = V.toByteArray();
            sqlite3_bind_blob(Scan, P + 1, B.constData(), int(B.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray T = V.toString().toUtf8();
            sqlite3_bind_text(Scan, P + 1, T.constData(), int(T.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    int Left = int(std::count(Asked.begin(), Asked.end(), true));
    while (Left > 0 && sqlite3_step(Scan) == SQLITE_ROW)
        for (size_t C = 0; C < Asked.size(); ++C)
            if (Asked[C] && !Seen[C] && sqlite3_column_type(Scan, int(C)) == SQLITE_FLOAT) {
                Seen[C] = true;
                --Left;
            }
    sqlite3_finalize(Scan);
    return Seen;
}

// The statement handle of a result of Qt's ODBC driver; null for other drivers.
SQLHSTMT OdbcStatementOf(const QSqlQuery& Q)
{
    const QSqlResult* R = Q.result();
    const QSqlDriver* D = Q.driver();
    if (!R || !D || qstrcmp(D->metaObject()->className(), "QODBCDriver") != 0)
        return nullptr;
    const QVariant H = R->handle();
    if (!H.isValid() || H.metaType().sizeOf() != int(sizeof(SQLHSTMT)))
        return nullptr;
    return *static_cast<const SQLHSTMT*>(H.constData());
}

// The data source's own name of a column's type; empty when the driver manager or the driver
// does not tell.
QString OdbcTypeName(SQLHSTMT Stmt, int Col)
{
    try {
        LoadODBC();
    } catch (const EODBCError&) {
        return {};
    }
    if (!Stmt || !ODBCEntryPoints().SQLColAttribute)
        return {};
    char Buf[64] = {0};
    SQLSMALLINT Len = 0;
    const SQLRETURN R = ODBCEntryPoints().SQLColAttribute(Stmt, SQLUSMALLINT(Col + 1), SQL_DESC_TYPE_NAME, Buf,
                                                          SQLSMALLINT(sizeof Buf), &Len, nullptr);
    if (R != SQL_SUCCESS && R != SQL_SUCCESS_WITH_INFO)
        return {};
    return QString::fromUtf8(Buf, int(qstrnlen(Buf, sizeof Buf - 1)));
}

// A PostgreSQL amount as lc_monetary formats it ("$1,234.56", "-$1.00", "($1.00)",
// "1.234,56 EUR"): digits, a sign, and the last "." or "," followed by one or two digits as the
// decimal separator; everything else (symbols, group separators, blanks) is left out.
bool ParseMoneyText(QByteArrayView S, QByteArray& Out)
{
    qsizetype Sep = -1;
    qsizetype LastDigit = -1;
    for (qsizetype i = 0; i < S.size(); ++i)
        if (S[i] >= '0' && S[i] <= '9')
            LastDigit = i;
    if (LastDigit < 0)
        return false;
    for (qsizetype i = LastDigit; i >= 0 && i >= LastDigit - 2; --i)
        if (S[i] == '.' || S[i] == ',') {
            Sep = i;
            break;
        }
    bool Neg = false;
    QByteArray Int, Frac;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const char C = S[i];
        if (C == '-' || C == '(')
            Neg = true;
        else if (C >= '0' && C <= '9')
            (Sep >= 0 && i > Sep ? Frac : Int).append(C);
    }
    if (Int.isEmpty())
        Int = "0";
    return ParseDecimalText((Neg ? "-" : "") + Int + (Frac.isEmpty() ? QByteArray() : "." + Frac), Out);
}

// A decimal as a driver gives it; some ODBC drivers write the decimal separator of the
// locale the program runs in ("1,50").
bool DriverDecimal(QByteArray A, QByteArray& Out)
{
    if (FastDecimal(A.constData(), int(A.size()), Out))
        return true;
    if (A.count(',') == 1 && !A.contains('.')) {
        A.replace(',', '.');
        return FastDecimal(A.constData(), int(A.size()), Out);
    }
    return ParseDecimalText(A, Out);
}

// Qt's InterBase driver hands a scaled NUMERIC or DECIMAL over as a double where it reads the
// row itself (blobs whose statement's transaction is not known). Rounded to the column's scale
// it is the server's value again as long as the scaled integer has at most 15 digits; a value
// with more digits is not known exactly and is refused.
bool FirebirdDecimal(const QByteArray& A, int Scale, QByteArray& Out)
{
    QByteArray R;
    if (!RoundDecimalText(A, Scale, R))
        return false;
    qsizetype Digits = 0;
    bool Lead = true;
    for (char C : R) {
        if (C < '0' || C > '9')
            continue;
        Lead = Lead && C == '0';
        Digits += Lead ? 0 : 1;
    }
    return Digits <= 15 && ParseDecimalText(R, Out);
}

// Whether text bytes from SQLite are stored as they are: valid UTF-8 without NUL characters
// and without U+FFFE and U+FFFF (which SQLite's conversion turns into U+FFFD) comes back
// unchanged from the UTF-16 text that Qt's driver would make of it.
bool SqliteTextKept(const char* S, int Len)
{
    int i = 0;
    for (; i + 8 <= Len; i += 8) {
        quint64 W;
        std::memcpy(&W, S + i, 8);
        // A byte of 0x80 or more, or a zero byte, ends the quick scan.
        if ((W & 0x8080808080808080ULL) || ((W - 0x0101010101010101ULL) & ~W & 0x8080808080808080ULL))
            break;
    }
    for (int j = i; j < Len; ++j) {
        if (S[j] == 0)
            return false;
        if (static_cast<unsigned char>(S[j]) >= 0x80) {
            const QByteArrayView Rest(S + j, Len - j);
            // U+FFFE and U+FFFF begin with the byte 0xEF.
            return std::memchr(Rest.data(), 0, size_t(Rest.size())) == nullptr && Rest.isValidUtf8() &&
                   (std::memchr(Rest.data(), 0xEF, size_t(Rest.size())) == nullptr ||
                    (!Rest.contains("\xEF\xBF\xBE") && !Rest.contains("\xEF\xBF\xBF")));
        }
    }
    return true;
}

// The last day a column read from a plain date text and that text: the rows of one day take
// their day from here instead of from the calendar.
struct TDayMemo {
    char Text[10] = {};
    qint64 Day = -1;
    int DayOfMonth = 0, MonthDays = 0;  // of that day, and the days of its month
};

// "yyyy-MM-dd", "yyyy-MM-dd HH:MM:SS" and "yyyy-MM-ddTHH:MM:SS[.zzz]" in their plain form, as
// TextToStoredDateTime reads them, and with SubUs given also "...SS.zzzzzz", whose microseconds
// beyond the millisecond go to SubUs; false for anything else (which is then read by that).
// Memo, when given, is the column's last day.
bool PlainIsoDateTime(const char* S, int Len, qint64& V, TDayMemo* Memo = nullptr, int* SubUs = nullptr)
{
    if (Len != 10 && Len != 19 && Len != 23 && !(Len == 26 && SubUs))
        return false;
    qint64 Day = 0;
    if (Memo && Memo->Day >= 0 && std::memcmp(S, Memo->Text, 8) == 0) {
        // A day of the same month: counted from the last one.
        if (S[8] != Memo->Text[8] || S[9] != Memo->Text[9]) {
            int D = 0;
            if (!Digits(S + 8, 2, D) || D < 1 || D > Memo->MonthDays)
                return false;
            Memo->Day += D - Memo->DayOfMonth;
            Memo->DayOfMonth = D;
            Memo->Text[8] = S[8];
            Memo->Text[9] = S[9];
        }
        Day = Memo->Day;
    } else {
        int Y = 0, Mo = 0, D = 0;
        if (!Digits(S, 4, Y) || S[4] != '-' || !Digits(S + 5, 2, Mo) || S[7] != '-' || !Digits(S + 8, 2, D) || Y < 1)
            return false;
        // Checked and counted here (QDate's calendar calls cost more than the whole row's reading).
        if (!IsValidDate(Y, Mo, D))
            return false;
        constexpr qint64 JulianDayOf1970 = 2440588;
        Day = DaysFromCivil(Y, Mo, D) + JulianDayOf1970;
        if (Memo) {
            std::memcpy(Memo->Text, S, 10);
            Memo->Day = Day;
            Memo->DayOfMonth = D;
            Memo->MonthDays = 28;
            while (Memo->MonthDays < 31 && IsValidDate(Y, Mo, Memo->MonthDays + 1))
                ++Memo->MonthDays;
        }
    }
    int H = 0, Mi = 0, Sec = 0, Ms = 0;
    if (Len > 10) {
        if ((S[10] != ' ' && S[10] != 'T') || !Digits(S + 11, 2, H) || S[13] != ':' || !Digits(S + 14, 2, Mi) ||
            S[16] != ':' || !Digits(S + 17, 2, Sec) || H > 23 || Mi > 59 || Sec > 59)
            return false;
        if (Len >= 23 && (S[19] != '.' || !Digits(S + 20, 3, Ms)))
            return false;
        int Us = 0;
        if (Len == 26 && !Digits(S + 23, 3, Us))
            return false;
        if (SubUs)
            *SubUs = Us;
    }
    V = Day * qint64(MSecsPerDay) + ((H * 60 + Mi) * 60 + Sec) * 1000 + Ms;
    return true;
}

} // namespace

// A result of Qt's SQLite driver read straight from its statement. Qt's driver has stepped to
// the first row when it ran the statement (and converted that row only); the rows after it are
// stepped here, so no Qt value is made for them.
struct TSqliteCursor {
    sqlite3_stmt* Stmt = nullptr;
    bool OnRow = false;  // the statement stands on a row not read yet
    bool Done = false;
    QSql::NumericalPrecisionPolicy Precision = QSql::LowPrecisionDouble;
    std::vector<TDayMemo> Days;  // per column
};

void ReadPgUserTypes(const QSqlDatabase& Db, TPgUserTypes& Types)
{
    Types.EnumLabelLengths.clear();
    Types.Stale = false;
    QSqlQuery P(Db);
    P.setForwardOnly(true);
    // Every type of the database's own but the row types of its tables, the enums with the
    // length of their longest label, the others with 0.
    if (!P.exec(QStringLiteral("SELECT t.oid, (SELECT max(char_length(e.enumlabel::text)) FROM pg_catalog.pg_enum e "
                               "WHERE e.enumtypid = t.oid) FROM pg_catalog.pg_type t "
                               "WHERE t.oid >= 16384 AND t.typtype <> 'c'")))
        return;
    while (P.next())
        Types.EnumLabelLengths.insert(P.value(0).toUInt(), P.value(1).toInt());
}

std::vector<TColumnInfo> DescribeResult(QSqlQuery& Q, const QString& QtDriver, const QSqlDatabase& Db,
                                        TPgUserTypes* PgTypes)
{
    const QSqlRecord R = Q.record();
    std::vector<TColumnInfo> Cols(size_t(R.count()));
    PGresult* Pg = QtDriver == QLatin1String("QPSQL") ? PgResultOf(Q) : nullptr;
    std::vector<TFbColumn> Fb;
    if (QtDriver == QLatin1String("QIBASE") && (!FbDescribe(Q, Fb) || int(Fb.size()) != R.count()))
        Fb.clear();
    QHash<QString, QHash<QString, QString>> SQLiteDecls;  // table -> column (lower case) -> declared type
    sqlite3_stmt* const LiteStmt = QtDriver == QLatin1String("QSQLITE") ? SqliteStatementOf(Q) : nullptr;
    std::optional<std::vector<bool>> LiteReals;  // columns holding a real in some row, read once
    QStringList Names;
    for (int i = 0; i < R.count(); ++i) {
        const QSqlField F = R.field(i);
        TColumnInfo& C = Cols[size_t(i)];
        QString Table = F.tableName();
        const qsizetype Nul = Table.indexOf(QChar(0));  // some ODBC drivers leave garbage after a NUL
        if (Nul >= 0)
            Table.truncate(Nul);
        C.TableName = Table;
        TMapped M;
        TStoreKind ForcedKind = TStoreKind::Text;
        bool Forced = false;
        if (QtDriver == QLatin1String("QPSQL")) {
            M = MapPostgreSQL(F);
            // Types the database defines itself have oids from 16384 on; read as text, the
            // driver's length is the type's size in bytes (4 for an enum), not a text length.
            constexpr int FirstUserOid = 16384;
            if (F.typeID() >= FirstUserOid && (M.Type == ftWideString || M.Type == ftString)) {
                const auto Enum = PgTypes ? PgTypes->EnumLabelLengths.constFind(quint32(F.typeID()))
                                          : QHash<quint32, int>::const_iterator();
                if (PgTypes && Enum != PgTypes->EnumLabelLengths.cend()) {
                    M.Size = *Enum;
                } else {
                    M.Size = 0;
                    if (PgTypes)
                        PgTypes->Stale = true;
                }
            }
            if (Pg && i < PQnfields(Pg)) {
                C.PgTable = PQftable(Pg, i);
                C.PgTableCol = PQftablecol(Pg, i);
            }
        } else if (QtDriver == QLatin1String("QMYSQL"))
            M = MapMySQL(F);
        else if (QtDriver == QLatin1String("QIBASE"))
            M = MapInterBase(F, Fb.empty() ? nullptr : &Fb[size_t(i)]);
        else if (QtDriver == QLatin1String("QODBC")) {
            M = MapOdbc(F);
            // psqlODBC gives PostgreSQL's booleans as text columns ('1' and '0') unless its data
            // source says otherwise; the type's own name tells them apart from text.
            if (M.Type == ftString || M.Type == ftWideString || M.Type == ftFixedChar || M.Type == ftFixedWideChar) {
                const QString TypeName = OdbcTypeName(OdbcStatementOf(Q), i).toLower();
                if (TypeName == u"bool" || TypeName == u"boolean")
                    M = {ftBoolean};
            }
        }
        else if (QtDriver == QLatin1String("QSQLITE")) {
            bool Declared = false;
            // The declared type of the column the value comes from, whatever name the result
            // gives it ("SELECT freight AS f"), through views and subqueries as well.
            const char* DeclType = LiteStmt ? sqlite3_column_decltype(LiteStmt, i) : nullptr;
            if (DeclType)
                Declared = MapSQLiteDecl(QString::fromUtf8(DeclType), M);
            else if (!LiteStmt && !Table.isEmpty()) {
                auto It = SQLiteDecls.find(Table);
                if (It == SQLiteDecls.end()) {
                    QHash<QString, QString> Decls;
                    QSqlQuery P(Db);
                    if (P.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteSQLName(Table, ddSQLite))))
                        while (P.next())
                            Decls.insert(P.value(1).toString().toLower(), P.value(2).toString());
                    It = SQLiteDecls.insert(Table, Decls);
                }
                const auto D = It->find(F.name().toLower());
                Declared = D != It->end() && MapSQLiteDecl(*D, M);
            }
            if (!Declared) {
                M = MapSQLiteValue(F);
                // The first row's integer says nothing of the rows after it: where a later row
                // holds a real, the column is a floating-point one, so no fraction is lost.
                if (M.Type == ftLargeint && LiteStmt) {
                    if (!LiteReals) {
                        std::vector<bool> Asked(size_t(R.count()), false);
                        for (int k = 0; k < R.count(); ++k)
                            Asked[size_t(k)] = R.field(k).typeID() == SQLITE_INTEGER;
                        LiteReals = SqliteColumnsHoldingReals(Q, LiteStmt, Asked);
                    }
                    if ((*LiteReals)[size_t(i)])
                        M = {ftFloat};
                }
            }
            // SQLite keeps every integer in 64 bits whatever the declaration says.
            if (StoreKindOf(M.Type) == TStoreKind::Int32) {
                ForcedKind = TStoreKind::Int64;
                Forced = true;
            }
        } else
            M = ByMetaType(F);

        QString Own = F.name();
        if (QtDriver == QLatin1String("QSQLITE"))
            if (const char* N = SQLiteColumnName(Q, i))
                Own = QString::fromUtf8(N);
        // Column names are unique in a data set: a repeated name gets "_1", "_2" ...
        QString Name = Own;
        if (Names.contains(Name, Qt::CaseInsensitive)) {
            int n = 1;
            while (Names.contains(QStringLiteral("%1_%2").arg(Own).arg(n), Qt::CaseInsensitive))
                ++n;
            Name = QStringLiteral("%1_%2").arg(Own).arg(n);
        }
        Names << Name;
        C.Def = TFieldDef(Name, M.Type, M.Size, M.Precision, M.Scale, F.requiredStatus() == QSqlField::Required);
        C.Def.SetFieldNo(i + 1);
        C.Kind = Forced ? ForcedKind : StoreKindOf(M.Type);
    }
    return Cols;
}

TFetcher::TFetcher(QSqlQuery& Q, const std::vector<TColumnInfo>& Cols, const TRowLayout& Layout)
    : FQuery(Q), FCols(Cols), FLayout(Layout)
{
    FRaw.assign(Cols.size(), TRaw::None);
    for (const TColumnInfo& C : Cols)
        FWhat.push_back(QStringLiteral("field '%1'").arg(C.Def.Name()));
    const QSqlDriver* Drv = Q.driver();
    FPgRaw = Drv && Drv->dbmsType() == QSqlDriver::PostgreSQL && PgResultOf(Q) != nullptr;
    FMyRaw = Drv && Drv->dbmsType() == QSqlDriver::MySqlServer && MyResultOf(Q) != nullptr;
    FIBase = Drv && Drv->dbmsType() == QSqlDriver::Interbase;
    if (FIBase) {
        FFb = TFbCursor::Open(Q);
        if (FFb)
            return;
    }
    if (Drv && Drv->dbmsType() == QSqlDriver::SQLite && Q.isActive() && Q.isSelect() && Q.isForwardOnly() &&
        Q.at() == QSql::BeforeFirstRow) {
        if (sqlite3_stmt* Stmt = SqliteStatementOf(Q); Stmt && sqlite3_column_count(Stmt) == int(Cols.size())) {
            FLite = std::make_unique<TSqliteCursor>();
            FLite->Stmt = Stmt;
            // Without a first row Qt's driver has reset the statement already: stepping it
            // again would run it anew.
            FLite->OnRow = sqlite3_stmt_busy(Stmt) != 0;
            FLite->Done = !FLite->OnRow;
            FLite->Precision = Q.numericalPrecisionPolicy();
            FLite->Days.resize(Cols.size());
            return;
        }
    }
    const QSqlRecord R = Q.record();
    if (FIBase) {
        FIbScaled.assign(Cols.size(), false);
        for (size_t i = 0; i < Cols.size(); ++i) {
            const QSqlField F = R.field(int(i));
            const int Type = F.typeID() & ~1;
            FIbScaled[i] = (Type == 500 || Type == 496 || Type == 580) && F.precision() > 0;
        }
    }
    if (FMyRaw) {
        for (size_t i = 0; i < Cols.size(); ++i) {
            const TStoreKind K = Cols[i].Kind;
            const QSqlField F = R.field(int(i));
            const bool Binary = F.metaType().id() == QMetaType::QByteArray;
            TRaw Raw = TRaw::None;
            switch (F.typeID()) {
            case 0: case 246: Raw = K == TStoreKind::Decimal ? TRaw::Decimal : TRaw::None; break;
            case 1: case 2: case 3: case 8: case 9: case 13:
                Raw = K == TStoreKind::Decimal ? TRaw::Decimal : TRaw::Int;
                break;
            case 4: case 5: Raw = TRaw::Float; break;
            case 7: case 12: Raw = TRaw::MyDateTime; break;
            case 10: case 14: Raw = TRaw::MyDate; break;
            case 11: Raw = TRaw::Duration; break;
            case 16: Raw = TRaw::Bytes; break;
            case 15: case 245: case 249: case 250: case 251: case 252: case 253: case 254:
                Raw = Binary ? TRaw::Bytes : TRaw::Text;
                break;
            default: break;
            }
            const bool Fits = (Raw == TRaw::Int && (K == TStoreKind::Int32 || K == TStoreKind::Int64)) ||
                              (Raw == TRaw::Float && K == TStoreKind::Double) ||
                              (Raw == TRaw::Decimal && K == TStoreKind::Decimal) ||
                              (Raw == TRaw::Text && K == TStoreKind::Text) ||
                              (Raw == TRaw::MyDate && K == TStoreKind::Date) ||
                              (Raw == TRaw::Duration && K == TStoreKind::Time) ||
                              (Raw == TRaw::MyDateTime && K == TStoreKind::DateTime) ||
                              (Raw == TRaw::Bytes && K == TStoreKind::Bytes);
            FRaw[i] = Fits ? Raw : TRaw::None;
        }
        return;
    }
    if (!FPgRaw && Drv && Drv->dbmsType() == QSqlDriver::PostgreSQL && OdbcStatementOf(Q)) {
        // PostgreSQL through ODBC: the driver's date and time structures drop the fractions of
        // a TIME and turn a date 'infinity' into another date. Those columns are read as the
        // driver's text instead, before Qt's driver reads them (it reads the columns of a row in
        // order, on demand), and parsed as the native reader does. The driver's text itself
        // gives a timestamp 'infinity' as 9999-12-31 23:59:59, which is refused (see
        // ReadOdbcText), and drops the era of a date before Christ, which cannot be seen here.
        try {
            LoadODBC();
        } catch (const EODBCError&) {
            return;
        }
        if (!ODBCEntryPoints().SQLGetData)
            return;
        for (size_t i = 0; i < Cols.size(); ++i) {
            const TStoreKind K = Cols[i].Kind;
            switch (R.field(int(i)).typeID()) {
            case SQL_DATE: case SQL_TYPE_DATE:
                FRaw[i] = K == TStoreKind::Date ? TRaw::Date : TRaw::None;
                break;
            case SQL_TIME: case SQL_TYPE_TIME:
                FRaw[i] = K == TStoreKind::Time ? TRaw::Time : TRaw::None;
                break;
            case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP:
                FRaw[i] = K == TStoreKind::DateTime ? TRaw::Timestamp : TRaw::None;
                break;
            default:
                break;
            }
            FOdbcText = FOdbcText || FRaw[i] != TRaw::None;
        }
        return;
    }
    if (!FPgRaw)
        return;
    for (size_t i = 0; i < Cols.size(); ++i) {
        const TStoreKind K = Cols[i].Kind;
        TRaw Raw = TRaw::None;
        switch (R.field(int(i)).typeID()) {
        case 20: case 21: case 23: case 26: Raw = TRaw::Int; break;
        case 700: case 701: Raw = TRaw::Float; break;
        case 1700: Raw = TRaw::Decimal; break;
        case 18: case 19: case 25: case 114: case 142: case 1042: case 1043: case 1266: case 2950: case 3802:
            Raw = TRaw::Text;
            break;
        case 16: Raw = TRaw::Bool; break;
        case 1082: Raw = TRaw::Date; break;
        case 1083: Raw = TRaw::Time; break;
        case 1114: Raw = TRaw::Timestamp; break;
        case 1184: Raw = TRaw::TimestampTz; break;
        case 790: Raw = TRaw::Money; break;
        case 17: Raw = TRaw::Bytea; break;
        default: break;
        }
        const bool Fits = (Raw == TRaw::Int && (K == TStoreKind::Int32 || K == TStoreKind::Int64)) ||
                          (Raw == TRaw::Float && K == TStoreKind::Double) ||
                          (Raw == TRaw::Decimal && K == TStoreKind::Decimal) ||
                          (Raw == TRaw::Text && K == TStoreKind::Text) ||
                          (Raw == TRaw::Bool && K == TStoreKind::Bool) ||
                          (Raw == TRaw::Date && K == TStoreKind::Date) ||
                          (Raw == TRaw::Time && K == TStoreKind::Time) ||
                          (Raw == TRaw::Timestamp && K == TStoreKind::DateTime) ||
                          (Raw == TRaw::TimestampTz && K == TStoreKind::DateTime) ||
                          (Raw == TRaw::Money && K == TStoreKind::Currency) ||
                          (Raw == TRaw::Bytea && K == TStoreKind::Bytes);
        FRaw[i] = Fits ? Raw : TRaw::None;
    }
}

TFetcher::~TFetcher() = default;

bool TFetcher::Next(TRowBuilder& B)
{
    if (FLite)
        return NextSqlite(B);
    if (FFb) {
        if (!FFb->Fetch())
            return false;
        B.Begin();
        for (int c = 0; c < int(FCols.size()); ++c)
            ReadFirebird(B, c);
        return true;
    }
    if (!FQuery.next()) {
        if (FQuery.lastError().isValid())
            TKMConnection::RaiseError(QStringLiteral("Cannot fetch the rows of the data set"), FQuery.lastError());
        return false;
    }
    B.Begin();
    PGresult* Res = nullptr;
    int Row = 0;
    if (FPgRaw) {
        Res = PgResultOf(FQuery);
        if (Res) {
            Row = PQntuples(Res) == 1 ? 0 : FQuery.at();
            if (Row < 0 || Row >= PQntuples(Res))
                Res = nullptr;
        }
    }
    const SQLHSTMT Odbc = FOdbcText ? OdbcStatementOf(FQuery) : nullptr;
    MYSQL_RES* My = FMyRaw ? MyResultOf(FQuery) : nullptr;
    const MYSQL_ROW MyRow = My ? My->current_row : nullptr;
    const unsigned long* MyLen = MyRow ? mysql_fetch_lengths(My) : nullptr;
    const int N = int(FCols.size());
    for (int c = 0; c < N; ++c) {
        if (MyLen && FRaw[size_t(c)] != TRaw::None) {
            if (!MyRow[c]) {
                B.SetNull(c);
                continue;
            }
            if (ReadRaw(B, c, MyRow[c], int(MyLen[c])))
                continue;
        }
        if (Odbc && FRaw[size_t(c)] != TRaw::None && ReadOdbcText(B, c, Odbc))
            continue;
        if (Res && FRaw[size_t(c)] != TRaw::None) {
            if (PQgetisnull(Res, Row, c)) {
                B.SetNull(c);
                continue;
            }
            if (ReadRaw(B, c, PQgetvalue(Res, Row, c), PQgetlength(Res, Row, c)))
                continue;
        }
        ReadGeneric(B, c);
    }
    return true;
}

bool TFetcher::ReadRaw(TRowBuilder& B, int Col, const char* S, int Len)
{
    switch (FRaw[size_t(Col)]) {
    case TRaw::Int: {
        qint64 V = 0;
        auto [P, Ec] = std::from_chars(S, S + Len, V);
        if (Ec != std::errc() || P != S + Len)
            return false;
        if (FCols[size_t(Col)].Kind == TStoreKind::Int32) {
            if (V < INT32_MIN || V > INT32_MAX)
                return false;
            B.SetFixed<qint32>(Col, qint32(V));
        } else
            B.SetFixed<qint64>(Col, V);
        return true;
    }
    case TRaw::Float: {
        double V = 0;
        auto [P, Ec] = std::from_chars(S, S + Len, V);
        if (Ec != std::errc() || P != S + Len)
            return false;
        B.SetFixed<double>(Col, V);
        return true;
    }
    case TRaw::Decimal:
        if (!FastDecimal(S, Len, FScratch))
            return false;
        B.SetVar(Col, FScratch.constData(), FScratch.size());
        return true;
    case TRaw::Text: B.SetVar(Col, S, Len); return true;
    case TRaw::Bool: B.SetBool(Col, Len > 0 && S[0] == 't'); return true;
    case TRaw::MyDate:
    case TRaw::MyDateTime:
        // MySQL's zero date ("0000-00-00") stands for no date.
        if (Len >= 10 && std::memcmp(S, "0000-00-00", 10) == 0) {
            B.SetNull(Col);
            return true;
        }
        if (FRaw[size_t(Col)] == TRaw::MyDateTime)
            goto Timestamp;
        [[fallthrough]];
    case TRaw::Date: {
        qint64 JD = 0;
        if (!ParsePgDate(S, Len, JD))
            NoDateTime(Col, S, Len);
        B.SetFixed<qint32>(Col, qint32(JD));
        return true;
    }
    case TRaw::Duration: {
        qint64 Ms = 0;
        if (!ParseTimeMs(QByteArrayView(S, Len), Ms))
            return false;
        B.SetFixed<qint64>(Col, Ms);
        return true;
    }
    case TRaw::Money: {
        qint64 Cur = 0;
        if (!ParseMoneyText(QByteArrayView(S, Len), FScratch))
            return false;
        if (!DecimalToCurrency(FScratch, Cur))
            throw EDatabaseError(QStringLiteral("%1 is out of the range of a currency amount for %2")
                                     .arg(QString::fromUtf8(S, Len), FWhat[size_t(Col)]));
        B.SetFixed<qint64>(Col, Cur);
        return true;
    }
    case TRaw::Bytes: B.SetVar(Col, S, Len); return true;
    case TRaw::TimestampTz: {
        // "YYYY-MM-DD HH:MM:SS[.f]+HH[:MM[:SS]]" in the session's time zone: the wall-clock
        // value psql and the ODBC driver show, read without the offset.
        int TzAt = Len - 1;
        while (TzAt > 19 && S[TzAt] != '+' && S[TzAt] != '-')
            --TzAt;
        if (TzAt <= 19)
            NoDateTime(Col, S, Len);
        Len = TzAt;
        goto Timestamp;
    }
    case TRaw::Time: {
        qint64 Ms = 0;
        // PostgreSQL writes the end of the day as "24:00:00".
        if (!ParsePgTime(S, Len, Ms) && !ParseTimeMs(QByteArrayView(S, Len), Ms))
            return false;
        B.SetFixed<qint64>(Col, Ms);
        return true;
    }
    case TRaw::Timestamp:
    Timestamp: {
        qint64 JD = 0;
        qint64 Ms = 0;
        int Us = 0;
        if (Len < 19 || S[10] != ' ' || !ParsePgDate(S, 10, JD) || !ParsePgTime(S + 11, Len - 11, Ms, &Us))
            NoDateTime(Col, S, Len);
        B.SetDateTime(Col, JD * MSecsPerDay + Ms, Us);
        return true;
    }
    case TRaw::Bytea: {
        if (Len < 2 || S[0] != '\\' || S[1] != 'x' || (Len - 2) % 2 != 0)
            return false;
        FScratch.resize((Len - 2) / 2);
        for (int i = 2, o = 0; i < Len; i += 2, ++o) {
            const int Hi = HexValue(S[i]);
            const int Lo = HexValue(S[i + 1]);
            if (Hi < 0 || Lo < 0)
                return false;
            FScratch[o] = char(Hi * 16 + Lo);
        }
        B.SetVar(Col, FScratch.constData(), FScratch.size());
        return true;
    }
    case TRaw::None: break;
    }
    return false;
}

bool TFetcher::ReadOdbcText(TRowBuilder& B, int Col, void* Statement)
{
    const auto GetData = ODBCEntryPoints().SQLGetData;
    const auto Stmt = static_cast<SQLHSTMT>(Statement);
    char Buf[80];
    SQLLEN Ind = 0;
    const SQLRETURN R = GetData(Stmt, SQLUSMALLINT(Col + 1), SQL_C_CHAR, Buf, SQLLEN(sizeof Buf), &Ind);
    if (R != SQL_SUCCESS && R != SQL_SUCCESS_WITH_INFO)
        return false;  // not read: Qt's driver reads it as before
    if (Ind == SQL_NULL_DATA) {
        B.SetNull(Col);
        return true;
    }
    // The value is taken now: a text that is too long or not a date or time is refused.
    const int Len = Ind >= 0 && Ind < SQLLEN(sizeof Buf) ? int(Ind) : int(qstrnlen(Buf, sizeof Buf - 1));
    if (Ind < 0 || Ind >= SQLLEN(sizeof Buf))
        NoDateTime(Col, Buf, Len);
    // The driver writes a timestamp 'infinity' as the last second of 9999, without fractions,
    // before the text can be seen ('-infinity' comes as a year before Christ and is refused
    // with those). For that text the value is asked for once more, as a number, which the
    // driver reads from the server's own text: 'infinity' gives an infinite number, the real
    // moment its year. (The driver hands a column over once; unbinding the column, which is
    // not bound, lets it hand the column over again.) Where that cannot be asked, the text
    // is refused rather than read as a date that may be another.
    static constexpr char LastSecond[] = "9999-12-31 23:59:59";
    if (FRaw[size_t(Col)] == TRaw::Timestamp && Len == int(sizeof LastSecond - 1) &&
        std::memcmp(Buf, LastSecond, sizeof LastSecond - 1) == 0) {
        const auto BindCol = ODBCEntryPoints().SQLBindCol;
        double Year = 0;
        SQLLEN YearInd = 0;
        const SQLRETURN RY = BindCol && SQL_SUCCEEDED(BindCol(Stmt, SQLUSMALLINT(Col + 1), SQL_C_CHAR, nullptr, 0, nullptr))
            ? GetData(Stmt, SQLUSMALLINT(Col + 1), SQL_C_DOUBLE, &Year, SQLLEN(sizeof Year), &YearInd)
            : SQL_ERROR;
        if (SQL_SUCCEEDED(RY) && YearInd != SQL_NULL_DATA && std::isinf(Year))
            NoDateTime(Col, Year > 0 ? "infinity" : "-infinity", Year > 0 ? 8 : 9);
        if (!SQL_SUCCEEDED(RY) || YearInd == SQL_NULL_DATA || Year != 9999.0)
            throw EDatabaseError(QStringLiteral("'%1' cannot be told apart from 'infinity' through the PostgreSQL ODBC "
                                                "driver (%2)")
                                     .arg(QLatin1String(LastSecond), FWhat[size_t(Col)]));
    }
    if (!ReadRaw(B, Col, Buf, Len))
        NoDateTime(Col, Buf, Len);
    return true;
}

void TFetcher::ReadFirebird(TRowBuilder& B, int Col)
{
    const TFbCursor& Fb = *FFb;
    if (Fb.IsNull(Col)) {
        B.SetNull(Col);
        return;
    }
    const TFbColumn& F = Fb.Column(Col);
    const char* S = Fb.Data(Col);
    const TStoreKind K = FCols[size_t(Col)].Kind;
    // Firebird counts days from 1858-11-17 and times in units of 100 microseconds; fractions
    // below a millisecond are cut off, as on the other servers.
    static const qint64 FbEpoch = JulianDay(1858, 11, 17);
    QVariant V;  // the value in its Qt form, for a column kept in another kind
    switch (F.SqlType) {
    case 452: case 448: {  // CHAR, VARCHAR
        QByteArrayView A(S, Fb.Length(Col));
        if (K == TStoreKind::Bytes) {
            B.SetVar(Col, A.data(), A.size());
            return;
        }
        // CHAR(n) of a UTF-8 connection comes padded to 4n bytes; the value has n characters.
        const TFieldDef& D = FCols[size_t(Col)].Def;
        if (F.SqlType == 452 && D.Size() > 0) {
            qsizetype Chars = 0;
            for (char C : A)
                Chars += (uchar(C) & 0xC0) != 0x80 ? 1 : 0;
            while (Chars > D.Size() && A.endsWith(' ')) {
                A.chop(1);
                --Chars;
            }
        }
        if (K == TStoreKind::Text && A.isValidUtf8()) {
            B.SetVar(Col, A.data(), A.size());
            return;
        }
        V = QString::fromUtf8(A);
        break;
    }
    case 500: case 496: case 580: {  // SMALLINT, INTEGER, BIGINT, and NUMERIC/DECIMAL kept in them
        qint64 I = 0;
        if (F.SqlType == 500) {
            qint16 X;
            std::memcpy(&X, S, sizeof X);
            I = X;
        } else if (F.SqlType == 496) {
            qint32 X;
            std::memcpy(&X, S, sizeof X);
            I = X;
        } else
            std::memcpy(&I, S, sizeof I);
        if (F.Scale == 0) {
            if (K == TStoreKind::Int64) {
                B.SetFixed<qint64>(Col, I);
                return;
            }
            if (K == TStoreKind::Int32 && I >= INT32_MIN && I <= INT32_MAX) {
                B.SetFixed<qint32>(Col, qint32(I));
                return;
            }
            V = I;
            break;
        }
        const QByteArray T = FbScaledText(I, F.Scale);
        if (K == TStoreKind::Decimal && ParseDecimalText(T, FScratch)) {
            B.SetVar(Col, FScratch.constData(), FScratch.size());
            return;
        }
        V = QString::fromLatin1(T);
        break;
    }
    case 482: {
        float X;
        std::memcpy(&X, S, sizeof X);
        V = double(X);
        break;
    }
    case 480: case 530: {
        double X;
        std::memcpy(&X, S, sizeof X);
        V = X;
        break;
    }
    case 510: case 570: case 560: {  // TIMESTAMP, DATE, TIME
        qint32 Day = 0;  // ISC_DATE
        quint32 Units = 0;  // ISC_TIME
        if (F.SqlType == 510) {
            std::memcpy(&Day, S, sizeof Day);
            std::memcpy(&Units, S + sizeof Day, sizeof Units);
        } else if (F.SqlType == 570)
            std::memcpy(&Day, S, sizeof Day);
        else
            std::memcpy(&Units, S, sizeof Units);
        const qint64 Ms = qint64(Units) / 10;
        const qint64 JD = FbEpoch + Day;
        if (F.SqlType == 510 && K == TStoreKind::DateTime) {
            B.SetFixed<qint64>(Col, JD * MSecsPerDay + Ms);
            return;
        }
        if (F.SqlType == 570 && K == TStoreKind::Date) {
            B.SetFixed<qint32>(Col, qint32(JD));
            return;
        }
        if (F.SqlType == 560 && K == TStoreKind::Time) {
            B.SetFixed<qint64>(Col, Ms);
            return;
        }
        V = F.SqlType == 560 ? QVariant(QTime::fromMSecsSinceStartOfDay(int(Ms)))
            : F.SqlType == 570 ? QVariant(QDate::fromJulianDay(JD))
                               : QVariant(StoredToDateTime(JD * MSecsPerDay + Ms));
        break;
    }
    case 520: {  // BLOB: bytes, or text for SUB_TYPE TEXT
        const QByteArrayView A(S, Fb.Length(Col));
        if (K == TStoreKind::Bytes || (K == TStoreKind::Text && A.isValidUtf8())) {
            B.SetVar(Col, A.data(), A.size());
            return;
        }
        V = F.SubType == 1 ? QVariant(QString::fromUtf8(A)) : QVariant(A.toByteArray());
        break;
    }
    case 32764:  // BOOLEAN
        if (K == TStoreKind::Bool) {
            B.SetBool(Col, S[0] != 0);
            return;
        }
        V = S[0] != 0;
        break;
    default:
        B.SetNull(Col);
        return;
    }
    B.SetValue(Col, NormalizeValue(K, V, FWhat[size_t(Col)]));
}

void TFetcher::NoDateTime(int Col, const char* S, int Len) const
{
    // Infinite dates, dates before Christ and years beyond 9999 have no date-time value here;
    // they are refused rather than read as another date.
    throw EDatabaseError(QStringLiteral("'%1' cannot be held by a date or time value (%2)")
                             .arg(QString::fromUtf8(S, Len), FWhat[size_t(Col)]));
}

bool TFetcher::NextSqlite(TRowBuilder& B)
{
    TSqliteCursor& L = *FLite;
    if (L.Done)
        return false;
    if (!L.OnRow) {
        int Rc = sqlite3_step(L.Stmt);
        if (Rc == SQLITE_DONE) {
            sqlite3_reset(L.Stmt);
            L.Done = true;
            return false;
        }
        if (Rc != SQLITE_ROW) {
            // As Qt's driver reports it: a generic error takes its specific code from the reset.
            const int Reset = sqlite3_reset(L.Stmt);
            if (Rc == SQLITE_ERROR || Rc == SQLITE_CONSTRAINT)
                Rc = Reset;
            L.Done = true;
            sqlite3* Db = sqlite3_db_handle(L.Stmt);
            const QSqlError E(QStringLiteral("Unable to fetch row"),
                              QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(Db))),
                              QSqlError::ConnectionError, QString::number(Rc));
            TKMConnection::RaiseError(QStringLiteral("Cannot fetch the rows of the data set"), E);
        }
    }
    L.OnRow = false;
    B.Begin();
    const int N = int(FCols.size());
    for (int c = 0; c < N; ++c)
        ReadSqlite(B, c);
    return true;
}

void TFetcher::ReadSqlite(TRowBuilder& B, int Col)
{
    sqlite3_stmt* const St = FLite->Stmt;
    // The cell's value is taken once and read through it: each column call of the statement
    // enters and leaves the connection again. The connection is used by this thread only while
    // the row is read.
    sqlite3_value* const Cell = sqlite3_column_value(St, Col);
    const int Type = sqlite3_value_type(Cell);
    const TStoreKind K = FCols[size_t(Col)].Kind;
    // Any other value goes the way of the value Qt's driver makes of it (made only then).
    switch (Type) {
    case SQLITE_NULL:
        B.SetNull(Col);
        return;
    case SQLITE_INTEGER: {
        const qint64 I = sqlite3_value_int64(Cell);
        switch (K) {
        case TStoreKind::Int64: B.SetFixed<qint64>(Col, I); return;
        case TStoreKind::Int32:
            if (I >= INT32_MIN && I <= INT32_MAX) {
                B.SetFixed<qint32>(Col, qint32(I));
                return;
            }
            break;
        case TStoreKind::Bool: B.SetBool(Col, I != 0); return;
        case TStoreKind::Double: B.SetFixed<double>(Col, double(I)); return;
        default: break;
        }
        ReadValue(B, Col, QVariant(qlonglong(I)));
        return;
    }
    case SQLITE_FLOAT:
        switch (FLite->Precision) {
        case QSql::LowPrecisionInt32: ReadValue(B, Col, QVariant(sqlite3_value_int(Cell))); return;
        case QSql::LowPrecisionInt64: ReadValue(B, Col, QVariant(qlonglong(sqlite3_value_int64(Cell)))); return;
        default:
            if (K == TStoreKind::Double) {
                B.SetFixed<double>(Col, sqlite3_value_double(Cell));
                return;
            }
            ReadValue(B, Col, QVariant(sqlite3_value_double(Cell)));
            return;
        }
        break;
    case SQLITE_BLOB: {
        const char* P = static_cast<const char*>(sqlite3_value_blob(Cell));
        const int Len = sqlite3_value_bytes(Cell);
        if (K == TStoreKind::Bytes) {
            B.SetVar(Col, P, Len);
            return;
        }
        ReadValue(B, Col, QVariant(QByteArray(P, Len)));
        return;
    }
    default: {
        const char* P = reinterpret_cast<const char*>(sqlite3_value_text(Cell));
        const int Len = sqlite3_value_bytes(Cell);
        if (K == TStoreKind::Text && SqliteTextKept(P, Len)) {
            B.SetVar(Col, P, Len);
            return;
        }
        qint64 Stored = 0;
        int Us = 0;
        if (K == TStoreKind::DateTime && PlainIsoDateTime(P, Len, Stored, &FLite->Days[size_t(Col)], &Us)) {
            B.SetDateTime(Col, Stored, Us);
            return;
        }
        // A plain "yyyy-MM-dd" day, as the date-time reading of its text gives it.
        if (K == TStoreKind::Date && Len == 10 && PlainIsoDateTime(P, Len, Stored, &FLite->Days[size_t(Col)])) {
            B.SetFixed<qint32>(Col, qint32(Stored / MSecsPerDay));
            return;
        }
        ReadValue(B, Col, QVariant(QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(St, Col)),
                                           sqlite3_column_bytes16(St, Col) / int(sizeof(QChar)))));
        return;
    }
    }
}

void TFetcher::ReadGeneric(TRowBuilder& B, int Col) { ReadValue(B, Col, FQuery.value(Col)); }

void TFetcher::ReadValue(TRowBuilder& B, int Col, const QVariant& V)
{
    const TStoreKind K = FCols[size_t(Col)].Kind;
    if (V.isNull()) {
        B.SetNull(Col);
        return;
    }
    const int T = V.metaType().id();
    switch (K) {
    case TStoreKind::Int64:
        if (T == QMetaType::LongLong || T == QMetaType::Int) {
            B.SetFixed<qint64>(Col, V.toLongLong());
            return;
        }
        break;
    case TStoreKind::Int32:
        if (T == QMetaType::Int || T == QMetaType::Short) {
            B.SetFixed<qint32>(Col, V.toInt());
            return;
        }
        break;
    case TStoreKind::Double:
        if (T == QMetaType::Double) {
            B.SetFixed<double>(Col, V.toDouble());
            return;
        }
        if (T == QMetaType::QString) {
            // PostgreSQL's money through ODBC is a floating-point column holding "$12.34".
            const QByteArray A = V.toString().toUtf8();
            double D = 0;
            auto [P, Ec] = std::from_chars(A.constData(), A.constData() + A.size(), D);
            if ((Ec != std::errc() || P != A.constData() + A.size()) && ParseMoneyText(A, FScratch)) {
                B.SetFixed<double>(Col, FScratch.toDouble());
                return;
            }
        }
        break;
    case TStoreKind::Text:
        if (T == QMetaType::QString) {
            QString Str = V.toString();
            const TFieldDef& D = FCols[size_t(Col)].Def;
            // Qt's InterBase driver pads CHAR(n) of a UTF-8 connection to 4n characters, the
            // column's length in bytes; the value has n characters.
            if (FIBase && D.DataType() == ftFixedWideChar && D.Size() > 0)
                while (Str.size() > D.Size() && Str.endsWith(u' '))
                    Str.chop(1);
            const QByteArray U = Str.toUtf8();
            B.SetVar(Col, U.constData(), U.size());
            return;
        }
        break;
    case TStoreKind::Decimal:
        if (T == QMetaType::QString || T == QMetaType::Double) {
            const QByteArray A = T == QMetaType::Double ? QByteArray::number(V.toDouble(), 'g', 17) : V.toString().toLatin1();
            const int Scale = FCols[size_t(Col)].Def.Scale();
            // Qt's driver gives such a column as a double, or as that double's text.
            if (FIBase && Scale > 0 && FIbScaled[size_t(Col)]) {
                if (!FirebirdDecimal(A, Scale, FScratch))
                    throw EDatabaseError(QStringLiteral("The value of %1 has more digits than the Firebird driver delivers exactly (about %2)")
                                             .arg(FWhat[size_t(Col)], V.toString()));
                B.SetVar(Col, FScratch.constData(), FScratch.size());
                return;
            }
            if (T == QMetaType::QString && DriverDecimal(A, FScratch)) {
                B.SetVar(Col, FScratch.constData(), FScratch.size());
                return;
            }
        }
        break;
    case TStoreKind::Currency:
        if (T == QMetaType::QString) {
            qint64 Cur = 0;
            const QByteArray A = V.toString().toUtf8();
            if ((DriverDecimal(A, FScratch) || ParseMoneyText(A, FScratch)) && DecimalToCurrency(FScratch, Cur)) {
                B.SetFixed<qint64>(Col, Cur);
                return;
            }
        }
        break;
    case TStoreKind::Bytes:
        if (T == QMetaType::QByteArray) {
            const QByteArray A = V.toByteArray();
            B.SetVar(Col, A.constData(), A.size());
            return;
        }
        // Firebird CHARACTER SET OCTETS where Qt's driver reads the row (blobs whose statement's
        // transaction is not known): it decodes the bytes as UTF-8, so bytes that are no UTF-8
        // are lost to U+FFFD; those are refused rather than read as other bytes.
        if (FIBase && T == QMetaType::QString) {
            const QString Str = V.toString();
            if (Str.contains(QChar::ReplacementCharacter))
                throw EDatabaseError(QStringLiteral("The bytes of %1 cannot be read exactly together with the blobs of this result")
                                         .arg(FWhat[size_t(Col)]));
            const QByteArray A = Str.toUtf8();
            B.SetVar(Col, A.constData(), A.size());
            return;
        }
        break;
    case TStoreKind::DateTime:
        // SQLite and ODBC text: stored from its wall-clock fields (see kmDBWallClock.h).
        if (T == QMetaType::QString) {
            qint64 Stored = 0;
            if (TextToStoredDateTime(V.toString(), Stored)) {
                B.SetFixed<qint64>(Col, Stored);
                return;
            }
        }
        break;
    default:
        break;
    }
    B.SetValue(Col, NormalizeValue(K, V, FWhat[size_t(Col)]));
}

} // namespace kmdb

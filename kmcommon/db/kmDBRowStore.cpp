/*
 * Converts database values between the variants a Qt driver delivers, a packed binary row and
 * text. NormalizeValue checks a value and brings it to the one form its store kind uses;
 * TRowBuilder then packs such values into a row at the offsets TRowLayout computed, and TRowArena
 * keeps copies of row bytes at fixed addresses. TRowBuilder::SetValue and TCell::FromVariant
 * convert without reporting errors, so they rely on values already normalized. Dates and times are
 * held as local wall-clock numbers, and exact decimals as digit text or as whole ten-thousandths,
 * with a shared decimal parser behind rounding and currency conversion.
 */
#include "kmDBRowStore.h"
#include "kmDBWallClock.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace kmdb {

namespace {

// Bytes a column occupies in the fixed part of a row. A column of variable length has only a
// 4-byte end offset there; its data follows the fixed part. TRowLayout::Build adds these sizes up,
// so a changed size moves every later column.
int FixedSizeOf(TStoreKind K)
{
    switch (K) {
    case TStoreKind::Bool: return 1;
    case TStoreKind::Int32:
    case TStoreKind::Date: return 4;
    case TStoreKind::Time:  // milliseconds; durations of MySQL reach 838 hours
    case TStoreKind::Int64:
    case TStoreKind::Double:
    case TStoreKind::Currency: return 8;
    case TStoreKind::DateTime: return 10;  // milliseconds, and the microseconds beyond them
    default: return 4;  // end offset of a variable column
    }
}

// Being noreturn, it lets the switch cases of NormalizeValue end with this call instead of a break
// or a return.
[[noreturn]] void ConversionError(const QVariant& V, const QString& What, const char* Target)
{
    throw EDatabaseError(QStringLiteral("'%1' is not a valid %2 value for %3")
                             .arg(V.toString(), QLatin1String(Target), What));
}

// Succeeds only when the whole trimmed text is one number in range. Out can already hold the
// leading digits when the result is false, as with "12x".
bool ParseInt64(QByteArrayView S, qint64& Out)
{
    S = S.trimmed();
    const char* B = S.data();
    const char* E = B + S.size();
    // std::from_chars accepts a minus but no plus, so a leading plus is stepped over here. A lone
    // "+" then leaves nothing to read and fails.
    if (B != E && *B == '+')
        ++B;
    auto [P, Ec] = std::from_chars(B, E, Out);
    return Ec == std::errc() && P == E && B != E;
}

// std::from_chars ignores the locale, so the decimal separator is a point on every machine.
bool ParseDouble(QByteArrayView S, double& Out)
{
    S = S.trimmed();
    const char* B = S.data();
    const char* E = B + S.size();
    if (B != E && *B == '+')
        ++B;
    auto [P, Ec] = std::from_chars(B, E, Out);
    return Ec == std::errc() && P == E && B != E;
}

// ISO date "yyyy-MM-dd", optionally followed by a time; fills D and, when present, T. The time
// "24:00:00" moves D on to the next day.
bool ParseIsoDateTime(const QString& S, QDate& D, QTime& T, bool& HasTime)
{
    const QString X = S.trimmed();
    HasTime = false;
    D = QDate::fromString(X.left(10), Qt::ISODate);
    if (!D.isValid())
        return false;
    // A date alone counts as midnight and leaves HasTime false.
    if (X.size() == 10) {
        T = QTime(0, 0);
        return true;
    }
    // The shortest accepted form with a time is "yyyy-MM-dd HH:mm", 16 characters, with a space or
    // a T between the parts.
    if (X.size() < 16 || (X[10] != u' ' && X[10] != u'T'))
        return false;
    T = QTime::fromString(X.mid(11), Qt::ISODateWithMs);
    if (!T.isValid())
        T = QTime::fromString(X.mid(11), Qt::ISODate);
    HasTime = T.isValid();
    // "24:00:00" is the end of the day, which Qt reads as 00:00: it is the next day's midnight.
    if (HasTime && X[11] == u'2' && X[12] == u'4')
        D = D.addDays(1);
    // The year is tested again because the step to the next day can leave the range: "9999-12-31
    // 24:00:00" would become a day of the year 10000.
    return HasTime && D.isValid() && D.year() <= 9999;
}

// Returns an invalid QTime for text that is no time of day; NormalizeValue then tries the text as
// a duration with ParseTimeMs.
QTime ParseTimeText(const QString& S)
{
    const QString X = S.trimmed();
    QTime T = QTime::fromString(X, Qt::ISODateWithMs);
    if (!T.isValid())
        T = QTime::fromString(X, Qt::ISODate);
    return T;
}

// Bool is not in the list, so callers that accept it test for it separately.
bool IsIntegerType(const QMetaType& M)
{
    switch (M.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// The narrower unsigned types are left out because their values all fit a signed 64-bit number;
// these are the ones whose conversion may need the unsigned route.
bool IsUnsignedType(const QMetaType& M)
{
    switch (M.id()) {
    case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// The digits of an integer value of any Qt type, unsigned values above 2^63 included.
QByteArray IntegerText(const QVariant& V)
{
    return IsUnsignedType(V.metaType()) ? QByteArray::number(V.toULongLong()) : QByteArray::number(V.toLongLong());
}

bool IsFloatType(const QMetaType& M)
{
    return M.id() == QMetaType::Double || M.id() == QMetaType::Float;
}

} // namespace

// Chooses the storage by the range a type needs: ftWord still fits 32 signed bits, while
// ftLongWord needs 64. A type that is not listed is kept as text.
TStoreKind StoreKindOf(TFieldType T)
{
    switch (T) {
    case ftBoolean: return TStoreKind::Bool;
    case ftSmallint: case ftInteger: case ftWord: case ftShortint: case ftByte: case ftAutoInc:
        return TStoreKind::Int32;
    case ftLargeint: case ftLongWord: return TStoreKind::Int64;
    case ftFloat: case ftSingle: case ftExtended: return TStoreKind::Double;
    case ftCurrency: return TStoreKind::Currency;
    case ftBCD: case ftFMTBcd: return TStoreKind::Decimal;
    case ftDate: return TStoreKind::Date;
    case ftTime: return TStoreKind::Time;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset:
        return TStoreKind::DateTime;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary: case ftOraBlob:
    case ftParadoxOle: case ftDBaseOle:
        return TStoreKind::Bytes;
    default:
        return TStoreKind::Text;
    }
}

// Splits a stored date-time, which is the Julian day times MSecsPerDay plus the milliseconds since
// midnight. Division in C++ truncates toward zero, so a negative remainder is moved into the day
// before: V = -1 gives first Day 0 and Ms -1, then Day -1 and Ms MSecsPerDay - 1. Ms therefore
// always lies within one day.
void SplitStoredDateTime(qint64 V, qint64& Day, qint64& Ms)
{
    Day = V / MSecsPerDay;
    Ms = V % MSecsPerDay;
    if (Ms < 0) {
        Ms += MSecsPerDay;
        --Day;
    }
}

QDateTime StoredToDateTime(qint64 V)
{
    qint64 Day = 0, Ms = 0;
    SplitStoredDateTime(V, Day, Ms);
    return QDateTime(QDate::fromJulianDay(Day), QTime::fromMSecsSinceStartOfDay(int(Ms)));
}

// Text without a time is stored as midnight. V keeps its old value when the text is refused.
bool TextToStoredDateTime(const QString& S, qint64& V)
{
    QDate D;
    QTime T;
    bool HasTime = false;
    if (!ParseIsoDateTime(S, D, T, HasTime))
        return false;
    V = D.toJulianDay() * qint64(MSecsPerDay) + T.msecsSinceStartOfDay();
    return true;
}

TDateTime StoredToTDateTime(qint64 V)
{
    qint64 Day = 0, Ms = 0;
    SplitStoredDateTime(V, Day, Ms);
    const TDateTime D = QDateToDateTime(QDate::fromJulianDay(Day));
    const double Frac = double(Ms) / double(MSecsPerDay);
    // Before day 0 the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
    return D >= 0 ? D + Frac : D - Frac;
}

// For local time the two fields are tested on their own, because QDateTime::isValid() is also
// false for an hour that daylight saving skips, and such a value is still a proper wall-clock
// reading.
bool WallClockValid(const QDateTime& DT)
{
    return DT.timeSpec() == Qt::LocalTime ? DT.date().isValid() && DT.time().isValid() : DT.isValid();
}

// A local value gives its date as it stands; a value in UTC or another zone is first moved to
// local time, which can change the day. WallClockTime follows the same rule, so the two must be
// used together.
QDate WallClockDate(const QDateTime& DT)
{
    return DT.timeSpec() == Qt::LocalTime ? DT.date() : DT.toLocalTime().date();
}

QTime WallClockTime(const QDateTime& DT)
{
    return DT.timeSpec() == Qt::LocalTime ? DT.time() : DT.toLocalTime().time();
}

// Date and time of day are combined as plain numbers, without an epoch conversion, so an hour
// skipped or repeated by daylight saving is stored as it reads.
qint64 DateTimeToStored(const QDateTime& DT)
{
    return WallClockDate(DT).toJulianDay() * qint64(MSecsPerDay) + WallClockTime(DT).msecsSinceStartOfDay();
}

// Reads [-]H:MM:SS[.fraction] where the hours may exceed a day. "-838:59:59.5" gives the parts
// 838, 59 and 59 and Frac 500, so Ms becomes -3020399500. All three parts are required, and Ms is
// left alone on failure.
bool ParseTimeMs(QByteArrayView S, qint64& Ms)
{
    qsizetype i = 0;
    const bool Neg = !S.isEmpty() && S[0] == '-';
    if (Neg)
        ++i;
    qint64 Part[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (i >= S.size() || S[i] != ':')
                return false;
            ++i;
        }
        const qsizetype Start = i;
        // Stopping after seven digits keeps the sum below far from overflow. A longer run of hours
        // fails at the next step, where a colon is expected and a digit is found.
        while (i < S.size() && S[i] >= '0' && S[i] <= '9' && i - Start < 7)
            Part[k] = Part[k] * 10 + (S[i++] - '0');
        // Hours may have one to seven digits, but minutes and seconds need exactly two and may not
        // exceed 59.
        if (i == Start || (k > 0 && (i - Start != 2 || Part[k] > 59)))
            return false;
    }
    qint64 Frac = 0;
    if (i < S.size()) {
        // A point must be followed by at least one digit.
        if (S[i] != '.' || i + 1 >= S.size())
            return false;
        qint64 Scale = 100;
        for (++i; i < S.size(); ++i) {
            if (S[i] < '0' || S[i] > '9')
                return false;
            Frac += (S[i] - '0') * Scale;  // digits below a millisecond are cut off
            Scale /= 10;
        }
    }
    const qint64 V = ((Part[0] * 60 + Part[1]) * 60 + Part[2]) * 1000 + Frac;
    Ms = Neg ? -V : V;
    return true;
}

QByteArray TimeMsToText(qint64 Ms)
{
    QByteArray Out;
    AppendTimeMsText(Ms, Out);
    return Out;
}

// Writes the text without a terminating zero and returns its length. The longest result has 24
// characters: a sign, 13 digits of hours, minutes, seconds and milliseconds. 3723004 becomes
// "01:02:03.004".
int TimeMsText(qint64 Ms, char* Buf)
{
    // Written into a buffer: exports turn every time of a result into text.
    const bool Neg = Ms < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose positive
    // counterpart does not exist as a signed value.
    const quint64 A = Neg ? quint64(0) - quint64(Ms) : quint64(Ms);
    const quint64 S = A / 1000;
    char* P = Buf;
    if (Neg)
        *P++ = '-';
    const quint64 H = S / 3600;
    // Hours get at least two digits but are not cut to two, so durations of 100 hours and more
    // stay whole.
    if (H < 10)
        *P++ = '0';
    P = std::to_chars(P, Buf + 24, H).ptr;
    auto Two = [&P](quint64 V) {
        *P++ = char('0' + V / 10);
        *P++ = char('0' + V % 10);
    };
    *P++ = ':';
    Two(S / 60 % 60);
    *P++ = ':';
    Two(S % 60);
    // Whole seconds get no fraction at all; TimeUsText depends on this when it adds its own
    // digits.
    if (const quint64 F = A % 1000) {
        *P++ = '.';
        *P++ = char('0' + F / 100);
        Two(F % 100);
    }
    return int(P - Buf);
}

// Adds three microsecond digits to the text of TimeMsText, so the buffer needs room for 27
// characters. A SubMsUs outside 1 to 999 adds nothing.
int TimeUsText(qint64 Ms, int SubMsUs, char* Buf)
{
    int N = TimeMsText(Ms, Buf);
    if (SubMsUs <= 0 || SubMsUs > 999)
        return N;
    // TimeMsText wrote no fraction for whole seconds, so the millisecond digits are supplied
    // first: Ms 1000 with SubMsUs 45 goes from "00:00:01" to "00:00:01.000" and ends as
    // "00:00:01.000045".
    if (Ms % 1000 == 0) {
        std::memcpy(Buf + N, ".000", 4);
        N += 4;
    }
    Buf[N++] = char('0' + SubMsUs / 100);
    Buf[N++] = char('0' + SubMsUs / 10 % 10);
    Buf[N++] = char('0' + SubMsUs % 10);
    return N;
}

void AppendTimeMsText(qint64 Ms, QByteArray& Out)
{
    char Buf[40];
    Out.append(Buf, TimeMsText(Ms, Buf));
}

QString IsoDayText(qint64 JulianDay)
{
    const QDate D = QDate::fromJulianDay(JulianDay);
    int Y = 0, M = 0, Dd = 0;
    D.getDate(&Y, &M, &Dd);  // one calendar computation for all three
    // Outside these years Qt's own form applies (empty for ISO dates).
    if (!D.isValid() || Y < 1 || Y > 9999)
        return D.toString(Qt::ISODate);
    // The digits are placed directly instead of going through Qt's formatting. The QString
    // constructor copies them, so the local array may end with the function.
    const char16_t Text[10] = {char16_t(u'0' + Y / 1000), char16_t(u'0' + Y / 100 % 10), char16_t(u'0' + Y / 10 % 10),
                               char16_t(u'0' + Y % 10),   u'-',
                               char16_t(u'0' + M / 10),   char16_t(u'0' + M % 10),
                               u'-',                      char16_t(u'0' + Dd / 10),
                               char16_t(u'0' + Dd % 10)};
    return QString(reinterpret_cast<const QChar*>(Text), 10);
}

// Accepts both forms NormalizeValue produces for a time: a QTime, or text for a duration that no
// QTime can hold. Text that does not parse yields 0.
qint64 VariantToTimeMs(const QVariant& V)
{
    if (V.metaType().id() == QMetaType::QTime)
        return V.toTime().msecsSinceStartOfDay();
    qint64 Ms = 0;
    ParseTimeMs(V.toByteArray().trimmed(), Ms);
    return Ms;
}

// Gives a value the form in which the driver passes it on without shifting or losing the
// wall-clock time. Only times for SQLite and date-times are rewritten; a null or any other value
// is returned unchanged.
QVariant DriverBindValue(const QString& QtDriver, TDBDrv Drv, const QVariant& V)
{
    if (V.isNull())
        return V;
    const int T = V.metaType().id();
    const bool SQLite = QtDriver == QLatin1String("QSQLITE") || Drv == ddSQLite;
    if (T == QMetaType::QTime && SQLite) {
        const QTime Tm = V.toTime();
        // Milliseconds are written only when there are some, so whole seconds keep the short form.
        // The date-time text for SQLite below follows the same rule.
        return QVariant(Tm.toString(Tm.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss")));
    }
    if (T != QMetaType::QDateTime)
        return V;
    const QDateTime DT = V.toDateTime();
    const QDate D = WallClockDate(DT);
    const QTime Tm = WallClockTime(DT);
    // SQLite has no date-time type: its functions and most programs write "yyyy-MM-dd HH:MM:SS".
    if (SQLite)
        return QVariant(D.toString(Qt::ISODate) + u' ' + Tm.toString(Tm.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss")));
    // Qt's PostgreSQL driver sends a date-time as UTC, shifting a column without time zone by
    // the difference between this machine's zone and the session's. As text it is the same
    // wall-clock value, read in the session's zone for a column with time zone.
    if (QtDriver == QLatin1String("QPSQL"))
        return QVariant(D.toString(Qt::ISODate) + u' ' + Tm.toString(QStringLiteral("hh:mm:ss.zzz")));
    // The other drivers bind the date and time fields; in UTC they stay valid in every hour.
    return QVariant(QDateTime(D, Tm, Qt::UTC));
}

// --- layout and builder ---------------------------------------------------------------------

void TRowLayout::Build(const std::vector<TStoreKind>& Kinds)
{
    // A row starts with a null bitmap of one bit per column, followed by the column slots, packed
    // without alignment. FPrevVar names the variable column before each variable column, whose end
    // is where this one's data starts; -1 means there is none. For Int32, Text, Bool, Text the
    // bitmap takes 1 byte, the offsets are 1, 5, 9 and 10, the fixed size is 14, and FPrevVar of
    // the last column is 1.
    FKinds = Kinds;
    FOffsets.assign(Kinds.size(), 0);
    FPrevVar.assign(Kinds.size(), -1);
    quint32 Off = quint32((Kinds.size() + 7) / 8);
    int Prev = -1;
    for (size_t i = 0; i < Kinds.size(); ++i) {
        FOffsets[i] = Off;
        Off += quint32(FixedSizeOf(Kinds[i]));
        if (IsVarKind(Kinds[i])) {
            FPrevVar[i] = Prev;
            Prev = int(i);
        }
    }
    FFixedSize = int(Off);
}


// Must run before the columns of each row are set: it removes the previous row's variable data and
// zeroes the bitmap, so every column starts as not null.
void TRowBuilder::Begin()
{
    FBuf.assign(size_t(FLayout.FFixedSize), 0);
    FVarEnd = 0;
}

// Sets the column's bit in the bitmap; column 10 is bit 2 of byte 1. A variable column also
// records the current end, giving it length 0 and the next variable column its correct start.
void TRowBuilder::SetNull(int Col)
{
    FBuf[size_t(Col >> 3)] = char(FBuf[size_t(Col >> 3)] | (1 << (Col & 7)));
    if (IsVarKind(FLayout.FKinds[Col]))
        SetFixed<quint32>(Col, FVarEnd);
}

// Appends the data behind the fixed part and stores where it ends, counted from the end of the
// fixed part. Since a start is known only as the previous variable column's end, variable columns
// must be set in column order and none may be skipped. "abc" followed by "de" stores the ends 3
// and 5.
void TRowBuilder::SetVar(int Col, const char* Data, qsizetype Len)
{
    FBuf.insert(FBuf.end(), Data, Data + Len);
    FVarEnd += quint32(Len);
    SetFixed<quint32>(Col, FVarEnd);
}

// Expects a value already in the form NormalizeValue gives for this column's kind; the conversions
// here report no failure.
void TRowBuilder::SetValue(int Col, const QVariant& V)
{
    if (V.isNull()) {
        SetNull(Col);
        return;
    }
    switch (FLayout.FKinds[Col]) {
    case TStoreKind::Bool: SetBool(Col, V.toBool()); break;
    case TStoreKind::Int32: SetFixed<qint32>(Col, V.toInt()); break;
    case TStoreKind::Int64: SetFixed<qint64>(Col, V.toLongLong()); break;
    case TStoreKind::Double: SetFixed<double>(Col, V.toDouble()); break;
    case TStoreKind::Currency: {
        qint64 Cur = 0;
        DecimalToCurrency(V.toString().toLatin1(), Cur);
        SetFixed<qint64>(Col, Cur);
        break;
    }
    case TStoreKind::Date: SetFixed<qint32>(Col, qint32(V.toDate().toJulianDay())); break;
    case TStoreKind::Time: SetFixed<qint64>(Col, VariantToTimeMs(V)); break;
    // The slot has ten bytes, of which this fills the eight for the milliseconds; the two for the
    // microseconds keep the zero from Begin.
    case TStoreKind::DateTime: SetFixed<qint64>(Col, DateTimeToStored(V.toDateTime())); break;
    case TStoreKind::Text: {
        const QByteArray U = V.toString().toUtf8();
        SetVar(Col, U.constData(), U.size());
        break;
    }
    case TStoreKind::Decimal: {
        const QByteArray A = V.toString().toLatin1();
        SetVar(Col, A.constData(), A.size());
        break;
    }
    case TStoreKind::Bytes: {
        const QByteArray B = V.toByteArray();
        SetVar(Col, B.constData(), B.size());
        break;
    }
    }
}

// Copies a row into the current block and returns its address. Blocks are never moved or resized,
// so the address stays valid until Clear, even while further rows are added. The bytes are not
// aligned for any type.
const char* TRowArena::Store(const char* Data, qsizetype Len)
{
    if (Len > FLeft) {
        // The current block stays in use after a large row, so its free space is not thrown away;
        // FCur and FLeft are deliberately not touched here.
        if (Len > ChunkSize / 4) {
            // A large row (long texts, pictures) gets a block of its own.
            FChunks.emplace_back(new char[size_t(Len)]);
            FReserved += Len;
            char* P = FChunks.back().get();
            std::memcpy(P, Data, size_t(Len));
            return P;
        }
        // Blocks grow by doubling up to ChunkSize, which keeps small results small and large ones
        // in few allocations. What is left of the old block is given up.
        qsizetype Size = FNextChunk;
        while (Size < Len)
            Size *= 2;
        FNextChunk = std::min(Size * 2, ChunkSize);
        FChunks.emplace_back(new char[size_t(Size)]);
        FReserved += Size;
        FCur = FChunks.back().get();
        FLeft = Size;
    }
    char* P = FCur;
    // With length 0 and no block yet, P is null, so the copy is left out.
    if (Len)
        std::memcpy(P, Data, size_t(Len));
    FCur += Len;
    FLeft -= Len;
    return P;
}

// Frees every block, so each address Store has returned becomes invalid, and block sizes start
// small again.
void TRowArena::Clear()
{
    FChunks.clear();
    FCur = nullptr;
    FLeft = 0;
    FReserved = 0;
    FNextChunk = FirstChunkSize;
}

// --- cells ------------------------------------------------------------------------------------

TCell TCell::FromVariant(TStoreKind K, const QVariant& V)
{
    TCell C;
    C.Kind = K;
    if (V.isNull())
        return C;
    C.Null = false;
    switch (K) {
    case TStoreKind::Bool: C.I = V.toBool() ? 1 : 0; break;
    case TStoreKind::Int32:
    case TStoreKind::Int64: C.I = V.toLongLong(); break;
    case TStoreKind::Double: C.D = V.toDouble(); break;
    case TStoreKind::Currency: DecimalToCurrency(V.toString().toLatin1(), C.I); break;
    case TStoreKind::Date: C.I = V.toDate().toJulianDay(); break;
    case TStoreKind::Time: C.I = VariantToTimeMs(V); break;
    case TStoreKind::DateTime: C.I = DateTimeToStored(V.toDateTime()); break;
    // Text, decimals and bytes are not copied: the cell keeps the address of the variant, which
    // must outlive the cell and so must not be a temporary.
    default: C.Q = &V; break;
    }
    return C;
}

// A cell made by FromVariant reads its text from the variant it points to; otherwise the cell's
// bytes are decoded as UTF-8.
QString TCell::Text() const
{
    if (Q)
        return Q->toString();
    return QString::fromUtf8(V.data(), V.size());
}

QByteArray TCell::Bytes() const
{
    if (Q)
        return Kind == TStoreKind::Bytes ? Q->toByteArray() : Q->toString().toUtf8();
    return V.toByteArray();
}

// Goes back from a cell to the variant form of NormalizeValue. Currency and decimals come back as
// digit text, not as a double, so no digit is lost. A null cell gives an invalid variant without a
// type.
QVariant CellToVariant(const TCell& C)
{
    if (C.Null)
        return {};
    switch (C.Kind) {
    case TStoreKind::Bool: return QVariant(C.I != 0);
    case TStoreKind::Int32: return QVariant(int(C.I));
    case TStoreKind::Int64: return QVariant(qlonglong(C.I));
    case TStoreKind::Double: return QVariant(C.D);
    case TStoreKind::Currency: return QVariant(QString::fromLatin1(CurrencyToDecimal(C.I)));
    case TStoreKind::Date: return QVariant(QDate::fromJulianDay(C.I));
    case TStoreKind::Time:
        // A duration outside one day (MySQL's TIME) has no QTime: it stays its text.
        if (C.I < 0 || C.I >= MSecsPerDay)
            return QVariant(QString::fromLatin1(TimeMsToText(C.I)));
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(C.I)));
    case TStoreKind::DateTime: return QVariant(StoredToDateTime(C.I));
    case TStoreKind::Text:
    case TStoreKind::Decimal: return QVariant(C.Text());
    case TStoreKind::Bytes: return QVariant(C.Bytes());
    }
    return {};
}

// Brings a driver's value to the single variant type its store kind uses, and raises
// EDatabaseError naming What when the value does not fit. A null of any type becomes an invalid
// variant.
QVariant NormalizeValue(TStoreKind K, const QVariant& V, const QString& What)
{
    if (!V.isValid() || V.isNull())
        return {};
    const QMetaType M = V.metaType();
    // A date, time or date-time that the driver could not build is refused rather than read
    // as NULL or as another value. A wall-clock date-time keeps its date and time of day even
    // where it falls into the hour the local clock skips in spring: it is read as written.
    if ((M.id() == QMetaType::QDate && !V.toDate().isValid()) || (M.id() == QMetaType::QTime && !V.toTime().isValid()) ||
        (M.id() == QMetaType::QDateTime && !WallClockValid(V.toDateTime())))
        ConversionError(V, What, "date or time");
    const bool IsText = M.id() == QMetaType::QString || M.id() == QMetaType::QByteArray;
    switch (K) {
    case TStoreKind::Bool: {
        if (M.id() == QMetaType::Bool)
            return V;
        if (IsIntegerType(M) || IsFloatType(M))
            return QVariant(V.toDouble() != 0);
        const QString S = V.toString().trimmed().toLower();
        if (S == u"true" || S == u"t" || S == u"1" || S == u"yes" || S == u"y")
            return QVariant(true);
        if (S == u"false" || S == u"f" || S == u"0" || S == u"no" || S == u"n")
            return QVariant(false);
        ConversionError(V, What, "Boolean");
    }
    case TStoreKind::Int32:
    case TStoreKind::Int64: {
        qint64 I = 0;
        if (M.id() == QMetaType::Bool)
            I = V.toBool() ? 1 : 0;
        else if (IsIntegerType(M)) {
            // Tested before the conversion, because toLongLong would turn an unsigned value above
            // INT64_MAX into a negative number.
            if (IsUnsignedType(M) && V.toULongLong() > quint64(INT64_MAX))
                throw EDatabaseError(QStringLiteral("%1 is out of range for %2").arg(V.toULongLong()).arg(What));
            I = V.toLongLong();
        } else if (IsFloatType(M)) {
            const double D = V.toDouble();
            // The limit lies just below 2^63, about 9.22e18, so the cast below is always defined.
            // In the default rounding mode nearbyint takes halves to the even number: 2.5 becomes
            // 2 and 3.5 becomes 4.
            if (!std::isfinite(D) || std::fabs(D) > 9.2e18)
                ConversionError(V, What, "integer");
            I = qint64(std::nearbyint(D));
        } else if (IsText) {
            if (!ParseInt64(V.toByteArray(), I))
                ConversionError(V, What, "integer");
        } else
            ConversionError(V, What, "integer");
        // The value is checked as 64 bits first and only then narrowed, so a number too large for
        // the column raises an error instead of wrapping.
        if (K == TStoreKind::Int32) {
            if (I < INT32_MIN || I > INT32_MAX)
                throw EDatabaseError(QStringLiteral("%1 is out of range for %2").arg(I).arg(What));
            return QVariant(int(I));
        }
        return QVariant(qlonglong(I));
    }
    case TStoreKind::Double: {
        if (IsIntegerType(M) || IsFloatType(M) || M.id() == QMetaType::Bool)
            return QVariant(V.toDouble());
        double D = 0;
        if (IsText && ParseDouble(V.toByteArray(), D))
            return QVariant(D);
        ConversionError(V, What, "floating-point");
    }
    case TStoreKind::Currency:
    case TStoreKind::Decimal: {
        QByteArray Text;
        // A floating value is written with the fewest digits that read back as the same number, so
        // 0.1 becomes "0.1" and not its long binary expansion. This may produce an exponent, which
        // ParseDecimalText resolves.
        if (IsIntegerType(M))
            Text = IntegerText(V);
        else if (IsFloatType(M))
            Text = QByteArray::number(V.toDouble(), 'g', QLocale::FloatingPointShortest);
        else if (IsText)
            Text = V.toByteArray();
        else
            ConversionError(V, What, "decimal");
        QByteArray Normal;
        if (!ParseDecimalText(Text, Normal))
            ConversionError(V, What, "decimal");
        // Passing through the currency form rounds to four decimals and checks the range:
        // "1.23456" becomes 12346 and then "1.2346".
        if (K == TStoreKind::Currency) {
            qint64 Cur = 0;
            if (!DecimalToCurrency(Normal, Cur))
                throw EDatabaseError(QStringLiteral("%1 is out of range for %2").arg(V.toString(), What));
            Normal = CurrencyToDecimal(Cur);
        }
        return QVariant(QString::fromLatin1(Normal));
    }
    case TStoreKind::Date: {
        if (M.id() == QMetaType::QDate)
            return V;
        if (M.id() == QMetaType::QDateTime)
            return QVariant(WallClockDate(V.toDateTime()));
        // A number is taken as a TDateTime, a count of days with the time of day as its fraction.
        if (IsFloatType(M) || IsIntegerType(M))
            return QVariant(DateTimeToQDate(V.toDouble()));
        QDate D;
        QTime T;
        bool HasTime = false;
        // The time part is dropped after parsing, so "2020-01-05 24:00:00" gives 2020-01-06.
        if (IsText && ParseIsoDateTime(V.toString(), D, T, HasTime))
            return QVariant(D);
        ConversionError(V, What, "date");
    }
    case TStoreKind::Time: {
        if (M.id() == QMetaType::QTime)
            return V;
        if (M.id() == QMetaType::QDateTime)
            return QVariant(WallClockTime(V.toDateTime()));
        if (IsFloatType(M) || IsIntegerType(M))
            return QVariant(DateTimeToQTime(V.toDouble()));
        // A time of day becomes a QTime. Text that is none, such as "100:00:00" or "-01:00:00", is
        // tried as a duration and stays text, rewritten in the form of TimeMsToText.
        const QTime T = IsText ? ParseTimeText(V.toString()) : QTime();
        if (T.isValid())
            return QVariant(T);
        qint64 Ms = 0;
        if (IsText && ParseTimeMs(V.toByteArray().trimmed(), Ms))
            return QVariant(QString::fromLatin1(TimeMsToText(Ms)));
        ConversionError(V, What, "time");
    }
    case TStoreKind::DateTime: {
        // The round trip through the stored number turns a value in UTC or another zone into local
        // wall-clock time, so all date-times leave here alike.
        if (M.id() == QMetaType::QDateTime)
            return QVariant(StoredToDateTime(DateTimeToStored(V.toDateTime())));
        if (M.id() == QMetaType::QDate)
            return QVariant(QDateTime(V.toDate(), QTime(0, 0)));
        if (IsFloatType(M) || IsIntegerType(M)) {
            // A number beyond the years 1 to 9999 (SQLite keeps "20200105" in a DATETIME
            // column as an integer) is refused rather than read as another date.
            const QDateTime DT = DateTimeToQDateTime(V.toDouble());
            if (!WallClockValid(DT))
                ConversionError(V, What, "date-time");
            return QVariant(DT);
        }
        QDate D;
        QTime T;
        bool HasTime = false;
        if (IsText && ParseIsoDateTime(V.toString(), D, T, HasTime))
            return QVariant(QDateTime(D, T));
        ConversionError(V, What, "date-time");
    }
    case TStoreKind::Text:
        if (M.id() == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(V.toByteArray()));
        if (IsFloatType(M))
            return QVariant(QString::number(V.toDouble(), 'g', QLocale::FloatingPointShortest));
        if (M.id() == QMetaType::Bool)
            return QVariant(V.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        if (!V.canConvert<QString>())
            ConversionError(V, What, "text");
        return QVariant(V.toString());
    case TStoreKind::Bytes:
        if (M.id() == QMetaType::QString)
            return QVariant(V.toString().toUtf8());
        return QVariant(V.toByteArray());
    }
    return {};
}

// --- exact decimals ---------------------------------------------------------------------------

bool RoundDecimalText(QByteArrayView S, int Decimals, QByteArray& Out)
{
    // Rounds half away from zero on the digits themselves and pads to exactly Decimals places.
    // "-9.995" to 2 places: the first dropped digit is 5, "999" carries over to "1000", and the
    // result is "-10.00".
    QByteArray N;
    if (!ParseDecimalText(S, N))
        return false;
    Decimals = qMax(Decimals, 0);
    const bool Neg = N.startsWith('-');
    if (Neg)
        N.remove(0, 1);
    const qsizetype Dot = N.indexOf('.');
    const QByteArray Int = Dot < 0 ? N : N.left(Dot);
    QByteArray Frac = Dot < 0 ? QByteArray() : N.mid(Dot + 1);
    const bool Up = Frac.size() > Decimals && Frac[Decimals] >= '5';
    QByteArray Digits = Int + Frac.left(Decimals).leftJustified(Decimals, '0');
    if (Up) {
        // The carry turns trailing nines into zeros and raises the digit before them; when all
        // digits were nines, a new leading 1 is needed.
        qsizetype i = Digits.size() - 1;
        while (i >= 0 && Digits[i] == '9')
            Digits[i--] = '0';
        if (i < 0)
            Digits.prepend('1');
        else
            ++Digits[i];
    }
    Out = Digits.rightJustified(Decimals + 1, '0');
    while (Out.size() > Decimals + 1 && Out[0] == '0')
        Out.remove(0, 1);
    if (Decimals > 0)
        Out.insert(Out.size() - Decimals, '.');
    // The minus is put back only if some digit is not zero: when zeros and the point make up the
    // whole text, as for "-0.001" to 2 places, the result is "0.00".
    if (Neg && Out.count('0') + (Decimals > 0 ? 1 : 0) != Out.size())
        Out.prepend('-');
    return true;
}

// Produces the one normal form of a decimal: no plus, no superfluous leading zeros, no trailing
// zeros in the fraction, no minus on zero. CompareDecimalText depends on it. The work is done on
// digits, so length costs no precision. "1.25e3" gives the digits 125 with the point after 1,
// moved to 4, hence "1250".
bool ParseDecimalText(QByteArrayView S, QByteArray& Normal)
{
    S = S.trimmed();
    qsizetype i = 0;
    bool Neg = false;
    if (i < S.size() && (S[i] == '-' || S[i] == '+'))
        Neg = S[i++] == '-';
    QByteArray Digits;
    qsizetype PointPos = -1;  // number of digits before the point
    bool Any = false;
    for (; i < S.size(); ++i) {
        const char c = S[i];
        if (c >= '0' && c <= '9') {
            Digits.append(c);
            Any = true;
        } else if (c == '.' && PointPos < 0)
            PointPos = Digits.size();
        else
            break;
    }
    // At least one digit is required, on either side of the point: ".5" and "5." pass, "." does
    // not.
    if (!Any)
        return false;
    if (PointPos < 0)
        PointPos = Digits.size();
    if (i < S.size()) {
        if (S[i] != 'e' && S[i] != 'E')
            return false;
        qint64 Exp = 0;
        // The bound on the exponent also bounds how many zeros are added below, so a short text
        // cannot ask for an enormous number.
        if (!ParseInt64(S.sliced(i + 1), Exp) || Exp > 1000 || Exp < -1000)
            return false;
        PointPos += Exp;
    }
    // Place the point, padding with zeros where the exponent moves it outside the digits.
    if (PointPos < 0) {
        // "5e-3" has its point at -2, so two zeros go in front and the fraction is "005", giving
        // "0.005".
        Digits.prepend(QByteArray(-PointPos, '0'));
        PointPos = 0;
    }
    if (PointPos > Digits.size())
        Digits.append(QByteArray(PointPos - Digits.size(), '0'));
    QByteArray Int = Digits.left(PointPos);
    QByteArray Frac = Digits.mid(PointPos);
    while (Int.size() > 1 && Int[0] == '0')
        Int.remove(0, 1);
    if (Int.isEmpty())
        Int = "0";
    while (!Frac.isEmpty() && Frac.back() == '0')
        Frac.chop(1);
    Normal = Int;
    if (!Frac.isEmpty())
        Normal += '.' + Frac;
    if (Neg && Normal != "0")
        Normal.prepend('-');
    return true;
}

// Converts to whole ten-thousandths. "-1.23456" keeps 12345, the fifth decimal 6 raises it to
// 12346, and Cur becomes -12346. Cur is left alone on failure.
bool DecimalToCurrency(QByteArrayView S, qint64& Cur)
{
    QByteArray N;
    if (!ParseDecimalText(S, N))
        return false;
    const bool Neg = N.startsWith('-');
    if (Neg)
        N.remove(0, 1);
    const qsizetype Dot = N.indexOf('.');
    const QByteArray Int = Dot < 0 ? N : N.left(Dot);
    QByteArray Frac = Dot < 0 ? QByteArray() : N.mid(Dot + 1);
    // Four decimals are kept; the fifth rounds half away from zero.
    const bool RoundUp = Frac.size() > 4 && Frac[4] >= '5';
    Frac = Frac.left(4).leftJustified(4, '0');
    // The amount is built in unsigned 64 bits, which hold every 19-digit count of
    // ten-thousandths, and compared with the limit of its sign before it becomes signed.
    if (Int.size() > 15)
        return false;
    quint64 V = 0;
    for (char c : Int + Frac)
        V = V * 10 + quint64(c - '0');
    if (RoundUp)
        ++V;
    // The negative side reaches one further than the positive. Negating while still unsigned lets
    // that smallest value through without signed overflow.
    const quint64 Limit = Neg ? quint64(INT64_MAX) + 1 : quint64(INT64_MAX);
    if (V > Limit)
        return false;
    Cur = Neg ? qint64(quint64(0) - V) : qint64(V);
    return true;
}

// The reverse of DecimalToCurrency, in the normal form of ParseDecimalText: -12500 splits into 1
// and "2500" and gives "-1.25".
QByteArray CurrencyToDecimal(qint64 Cur)
{
    const bool Neg = Cur < 0;
    const quint64 A = Neg ? quint64(0) - quint64(Cur) : quint64(Cur);
    QByteArray Int = QByteArray::number(A / 10000);
    // The padding keeps the place of small fractions: 50 becomes "0050", which reads as 0.005 and
    // not 0.5.
    QByteArray Frac = QByteArray::number(A % 10000).rightJustified(4, '0');
    while (!Frac.isEmpty() && Frac.back() == '0')
        Frac.chop(1);
    QByteArray R = Neg ? "-" + Int : Int;
    if (!Frac.isEmpty())
        R += '.' + Frac;
    return R;
}

// Compares without converting to numbers, so any length is exact. Both texts must be in the normal
// form of ParseDecimalText; leading zeros or a negative zero would give a wrong order.
int CompareDecimalText(QByteArrayView A, QByteArrayView B)
{
    const bool NA = A.startsWith('-');
    const bool NB = B.startsWith('-');
    if (NA != NB)
        return NA ? -1 : 1;
    // Two negative numbers are compared by their size, and the result is reversed at the end.
    if (NA) {
        A = A.sliced(1);
        B = B.sliced(1);
    }
    const qsizetype DA = A.indexOf('.') < 0 ? A.size() : A.indexOf('.');
    const qsizetype DB = B.indexOf('.') < 0 ? B.size() : B.indexOf('.');
    int R = 0;
    // More digits before the point mean a larger number, so "9.5" is below "10" although '9' sorts
    // after '1'.
    if (DA != DB)
        R = DA < DB ? -1 : 1;
    else {
        // With equally long integer parts the points line up, so byte order is number order:
        // "1.25" is below "1.3". If one text is the start of the other, the longer is larger, as
        // its extra digits end in a nonzero one: "12" is below "12.5".
        const int C = std::memcmp(A.data(), B.data(), size_t(std::min(A.size(), B.size())));
        R = C != 0 ? (C < 0 ? -1 : 1) : (A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1));
    }
    return NA ? -R : R;
}

} // namespace kmdb

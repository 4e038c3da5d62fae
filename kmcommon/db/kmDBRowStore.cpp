#include "kmDBRowStore.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace kmdb {

namespace {

// Julian day of 1899-12-30, day 0 of TDateTime.
constexpr qint64 TDateTimeEpochJD = 2415019;

int FixedSizeOf(TStoreKind K)
{
    switch (K) {
    case TStoreKind::Bool: return 1;
    case TStoreKind::Int32:
    case TStoreKind::Date:
    case TStoreKind::Time: return 4;
    case TStoreKind::Int64:
    case TStoreKind::Double:
    case TStoreKind::Currency:
    case TStoreKind::DateTime: return 8;
    default: return 4;  // end offset of a variable column
    }
}

[[noreturn]] void ConversionError(const QVariant& V, const QString& What, const char* Target)
{
    throw EDatabaseError(QStringLiteral("'%1' is not a valid %2 value for %3")
                             .arg(V.toString(), QLatin1String(Target), What));
}

bool ParseInt64(QByteArrayView S, qint64& Out)
{
    S = S.trimmed();
    const char* B = S.data();
    const char* E = B + S.size();
    if (B != E && *B == '+')
        ++B;
    auto [P, Ec] = std::from_chars(B, E, Out);
    return Ec == std::errc() && P == E && B != E;
}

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

// ISO date "yyyy-MM-dd", optionally followed by a time; fills D and, when present, T.
bool ParseIsoDateTime(const QString& S, QDate& D, QTime& T, bool& HasTime)
{
    const QString X = S.trimmed();
    HasTime = false;
    D = QDate::fromString(X.left(10), Qt::ISODate);
    if (!D.isValid())
        return false;
    if (X.size() == 10) {
        T = QTime(0, 0);
        return true;
    }
    if (X.size() < 16 || (X[10] != u' ' && X[10] != u'T'))
        return false;
    T = QTime::fromString(X.mid(11), Qt::ISODateWithMs);
    if (!T.isValid())
        T = QTime::fromString(X.mid(11), Qt::ISODate);
    HasTime = T.isValid();
    return HasTime;
}

QTime ParseTimeText(const QString& S)
{
    const QString X = S.trimmed();
    QTime T = QTime::fromString(X, Qt::ISODateWithMs);
    if (!T.isValid())
        T = QTime::fromString(X, Qt::ISODate);
    return T;
}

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

bool IsFloatType(const QMetaType& M)
{
    return M.id() == QMetaType::Double || M.id() == QMetaType::Float;
}

} // namespace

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

QDateTime StoredToDateTime(qint64 V)
{
    qint64 Day = V / MSecsPerDay;
    qint64 Ms = V % MSecsPerDay;
    if (Ms < 0) {
        Ms += MSecsPerDay;
        --Day;
    }
    return QDateTime(QDate::fromJulianDay(Day), QTime::fromMSecsSinceStartOfDay(int(Ms)));
}

double StoredDateTimeToTDateTime(qint64 V)
{
    qint64 Day = V / MSecsPerDay;
    qint64 Ms = V % MSecsPerDay;
    if (Ms < 0) {
        Ms += MSecsPerDay;
        --Day;
    }
    const double Days = double(Day - TDateTimeEpochJD);
    const double Frac = double(Ms) / double(MSecsPerDay);
    // Before day 0 the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
    return Days >= 0 ? Days + Frac : Days - Frac;
}

qint64 TDateTimeToStored(double V)
{
    const double Days = std::trunc(V);
    const double Frac = std::fabs(V - Days);
    qint64 Ms = qint64(std::llround(Frac * double(MSecsPerDay)));
    qint64 Day = qint64(Days) + TDateTimeEpochJD;
    if (Ms >= MSecsPerDay) {
        Ms -= MSecsPerDay;
        Day += V >= 0 ? 1 : -1;
    }
    return Day * MSecsPerDay + Ms;
}

double DateToTDateTime(const QDate& D) { return double(D.toJulianDay() - TDateTimeEpochJD); }

QDate TDateTimeToDate(double V) { return StoredToDateTime(TDateTimeToStored(V)).date(); }

QTime TDateTimeToTime(double V) { return StoredToDateTime(TDateTimeToStored(V)).time(); }

// --- layout and builder ---------------------------------------------------------------------

void TRowLayout::Build(const std::vector<TStoreKind>& Kinds)
{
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

QByteArrayView TRowLayout::Var(const char* Row, int Col) const
{
    const quint32 End = Fixed<quint32>(Row, Col);
    const quint32 Start = FPrevVar[Col] >= 0 ? Fixed<quint32>(Row, FPrevVar[Col]) : 0;
    return QByteArrayView(Row + FFixedSize + Start, qsizetype(End - Start));
}

void TRowBuilder::Begin()
{
    FBuf.assign(size_t(FLayout.FFixedSize), 0);
    FVarEnd = 0;
}

void TRowBuilder::SetNull(int Col)
{
    FBuf[size_t(Col >> 3)] = char(FBuf[size_t(Col >> 3)] | (1 << (Col & 7)));
    if (IsVarKind(FLayout.FKinds[Col]))
        SetFixed<quint32>(Col, FVarEnd);
}

void TRowBuilder::SetVar(int Col, const char* Data, qsizetype Len)
{
    FBuf.insert(FBuf.end(), Data, Data + Len);
    FVarEnd += quint32(Len);
    SetFixed<quint32>(Col, FVarEnd);
}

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
    case TStoreKind::Time: SetFixed<qint32>(Col, V.toTime().msecsSinceStartOfDay()); break;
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

const char* TRowArena::Store(const char* Data, qsizetype Len)
{
    if (Len > FLeft) {
        if (Len > ChunkSize / 4) {
            // A large row (long texts, pictures) gets a block of its own.
            FChunks.emplace_back(new char[size_t(Len)]);
            FReserved += Len;
            char* P = FChunks.back().get();
            std::memcpy(P, Data, size_t(Len));
            return P;
        }
        FChunks.emplace_back(new char[ChunkSize]);
        FReserved += ChunkSize;
        FCur = FChunks.back().get();
        FLeft = ChunkSize;
    }
    char* P = FCur;
    if (Len)
        std::memcpy(P, Data, size_t(Len));
    FCur += Len;
    FLeft -= Len;
    return P;
}

void TRowArena::Clear()
{
    FChunks.clear();
    FCur = nullptr;
    FLeft = 0;
    FReserved = 0;
}

// --- cells ------------------------------------------------------------------------------------

TCell TCell::FromRow(const TRowLayout& L, const char* Row, int Col)
{
    TCell C;
    C.Kind = L.Kind(Col);
    if (!Row || TRowLayout::IsNull(Row, Col))
        return C;
    C.Null = false;
    switch (C.Kind) {
    case TStoreKind::Bool: C.I = L.Fixed<quint8>(Row, Col); break;
    case TStoreKind::Int32:
    case TStoreKind::Date:
    case TStoreKind::Time: C.I = L.Fixed<qint32>(Row, Col); break;
    case TStoreKind::Int64:
    case TStoreKind::Currency:
    case TStoreKind::DateTime: C.I = L.Fixed<qint64>(Row, Col); break;
    case TStoreKind::Double: C.D = L.Fixed<double>(Row, Col); break;
    default: C.V = L.Var(Row, Col); break;
    }
    return C;
}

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
    case TStoreKind::Time: C.I = V.toTime().msecsSinceStartOfDay(); break;
    case TStoreKind::DateTime: C.I = DateTimeToStored(V.toDateTime()); break;
    default: C.Q = &V; break;
    }
    return C;
}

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
    case TStoreKind::Time: return QVariant(QTime::fromMSecsSinceStartOfDay(int(C.I)));
    case TStoreKind::DateTime: return QVariant(StoredToDateTime(C.I));
    case TStoreKind::Text:
    case TStoreKind::Decimal: return QVariant(C.Text());
    case TStoreKind::Bytes: return QVariant(C.Bytes());
    }
    return {};
}

QVariant NormalizeValue(TStoreKind K, const QVariant& V, const QString& What)
{
    if (!V.isValid() || V.isNull())
        return {};
    const QMetaType M = V.metaType();
    // Values without a representation (PostgreSQL's infinite dates) read as NULL.
    if ((M.id() == QMetaType::QDate && !V.toDate().isValid()) || (M.id() == QMetaType::QTime && !V.toTime().isValid()) ||
        (M.id() == QMetaType::QDateTime && !V.toDateTime().isValid()))
        return {};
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
        else if (IsIntegerType(M))
            I = V.toLongLong();
        else if (IsFloatType(M)) {
            const double D = V.toDouble();
            if (!std::isfinite(D) || std::fabs(D) > 9.2e18)
                ConversionError(V, What, "integer");
            I = qint64(std::nearbyint(D));
        } else if (IsText) {
            if (!ParseInt64(V.toByteArray(), I))
                ConversionError(V, What, "integer");
        } else
            ConversionError(V, What, "integer");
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
        if (IsIntegerType(M))
            Text = QByteArray::number(V.toLongLong());
        else if (IsFloatType(M))
            Text = QByteArray::number(V.toDouble(), 'g', QLocale::FloatingPointShortest);
        else if (IsText)
            Text = V.toByteArray();
        else
            ConversionError(V, What, "decimal");
        QByteArray Normal;
        if (!ParseDecimalText(Text, Normal))
            ConversionError(V, What, "decimal");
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
            return QVariant(V.toDateTime().toLocalTime().date());
        if (IsFloatType(M) || IsIntegerType(M))
            return QVariant(TDateTimeToDate(V.toDouble()));
        QDate D;
        QTime T;
        bool HasTime = false;
        if (IsText && ParseIsoDateTime(V.toString(), D, T, HasTime))
            return QVariant(D);
        ConversionError(V, What, "date");
    }
    case TStoreKind::Time: {
        if (M.id() == QMetaType::QTime)
            return V;
        if (M.id() == QMetaType::QDateTime)
            return QVariant(V.toDateTime().toLocalTime().time());
        if (IsFloatType(M) || IsIntegerType(M))
            return QVariant(TDateTimeToTime(V.toDouble()));
        const QTime T = IsText ? ParseTimeText(V.toString()) : QTime();
        if (T.isValid())
            return QVariant(T);
        ConversionError(V, What, "time");
    }
    case TStoreKind::DateTime: {
        if (M.id() == QMetaType::QDateTime)
            return QVariant(StoredToDateTime(DateTimeToStored(V.toDateTime())));
        if (M.id() == QMetaType::QDate)
            return QVariant(QDateTime(V.toDate(), QTime(0, 0)));
        if (IsFloatType(M) || IsIntegerType(M))
            return QVariant(StoredToDateTime(TDateTimeToStored(V.toDouble())));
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
    if (!Any)
        return false;
    if (PointPos < 0)
        PointPos = Digits.size();
    if (i < S.size()) {
        if (S[i] != 'e' && S[i] != 'E')
            return false;
        qint64 Exp = 0;
        if (!ParseInt64(S.sliced(i + 1), Exp) || Exp > 1000 || Exp < -1000)
            return false;
        PointPos += Exp;
    }
    // Place the point, padding with zeros where the exponent moves it outside the digits.
    if (PointPos < 0) {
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

bool DecimalToCurrency(QByteArrayView S, qint64& Cur)
{
    QByteArray N;
    if (!ParseDecimalText(S, N))
        return false;
    const bool Neg = N.startsWith('-');
    if (Neg)
        N.remove(0, 1);
    const qsizetype Dot = N.indexOf('.');
    QByteArray Int = Dot < 0 ? N : N.left(Dot);
    QByteArray Frac = Dot < 0 ? QByteArray() : N.mid(Dot + 1);
    // Four decimals are kept; the fifth rounds half away from zero.
    const bool RoundUp = Frac.size() > 4 && Frac[4] >= '5';
    Frac = Frac.left(4).leftJustified(4, '0');
    if (Int.size() > 15)
        return false;
    qint64 V = 0;
    for (char c : Int + Frac)
        V = V * 10 + (c - '0');
    if (RoundUp)
        ++V;
    if (V > 922337203685477LL * 10000 + 5807)
        return false;
    Cur = Neg ? -V : V;
    return true;
}

QByteArray CurrencyToDecimal(qint64 Cur)
{
    const bool Neg = Cur < 0;
    const quint64 A = Neg ? quint64(0) - quint64(Cur) : quint64(Cur);
    QByteArray Int = QByteArray::number(A / 10000);
    QByteArray Frac = QByteArray::number(A % 10000).rightJustified(4, '0');
    while (!Frac.isEmpty() && Frac.back() == '0')
        Frac.chop(1);
    QByteArray R = Neg ? "-" + Int : Int;
    if (!Frac.isEmpty())
        R += '.' + Frac;
    return R;
}

int CompareDecimalText(QByteArrayView A, QByteArrayView B)
{
    const bool NA = A.startsWith('-');
    const bool NB = B.startsWith('-');
    if (NA != NB)
        return NA ? -1 : 1;
    if (NA) {
        A = A.sliced(1);
        B = B.sliced(1);
    }
    const qsizetype DA = A.indexOf('.') < 0 ? A.size() : A.indexOf('.');
    const qsizetype DB = B.indexOf('.') < 0 ? B.size() : B.indexOf('.');
    int R = 0;
    if (DA != DB)
        R = DA < DB ? -1 : 1;
    else {
        const int C = std::memcmp(A.data(), B.data(), size_t(std::min(A.size(), B.size())));
        R = C != 0 ? (C < 0 ? -1 : 1) : (A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1));
    }
    return NA ? -R : R;
}

} // namespace kmdb

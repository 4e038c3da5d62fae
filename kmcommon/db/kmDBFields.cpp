/*
 * Converts the stored value of a field in the current row to the type or text a caller asks for,
 * and passes assigned values back to the data set. The getters take a cell, treat null as empty,
 * zero or false, and branch on its storage kind. AsString, AppendUtf8Text and CellUtf8TextView are
 * three routes to one text, the latter two avoiding a QString where they can, so a change of
 * format must reach all of them. Setters go through Store, which converts to the field's kind
 * before the data set sees the value. Field definitions and fields are also looked up by name
 * here.
 */
#include "kmDBFields.h"
#include "kmDBFieldText.h"
#include "kmDBWallClock.h"

#include "kmDBDataSet.h"
#include "kmDBLookupFields.h"
#include "kmLang.h"
#include "kmRtlFormat.h"

#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"

#include <QLocale>
#include <charconv>
#include <cstring>
#include <cmath>
#include <iterator>

using namespace kmdb;

namespace {

QString TimeText(qint64 Ms) { return QString::fromLatin1(TimeMsToText(Ms)); }

// The digits of the shortest decimal of A (positive, finite) when it is a whole number of
// millionths or coarser with at most 15 digits, the usual form of amounts and measures: the
// integer A is scaled to, found without the shortest-form search. That decimal is the shortest
// one: it reads back as A (the division of two exact numbers is rounded correctly), and two
// decimals of at most 15 digits never read back as the same double. Digits may end in zeros;
// E is the count of digits before the decimal point. False for other values.
bool ScaledDecimalDigits(double A, char* Digits, int& Count, int& E)
{
    static constexpr double Scale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    for (int K = 0; K < int(std::size(Scale)); ++K) {
        const double S = A * Scale[K];
        // The product only grows with K, so once it passes 15 digits no later scale can fit.
        if (S >= 1e15)
            return false;
        // Only a whole product is tried (a value it misses goes the longer way).
        const quint64 N = quint64(S);
        // For 0.05 the scales 1 and 10 give N = 0 and are skipped; 100 gives N = 5, and 5 / 100
        // reads back as 0.05. That yields the digit "5" with E = 1 - 2 = -1. The division catches
        // products that became whole only through rounding.
        if (N == 0 || double(N) != S || double(N) / Scale[K] != A)
            continue;
        Count = int(std::to_chars(Digits, Digits + 20, N).ptr - Digits);
        E = Count - K;
        return true;
    }
    return false;
}

// FloatToStr with the invariant settings for a double whose shortest exact decimal has at most
// 15 digits and is written without exponent: rounding to 15 digits keeps those digits, so the
// text is made from them, into Out (40 bytes at least); its length, or -1 for other values
// (FloatToStr writes those).
int PlainFloatText(double D, char* Out)
{
    // Also true for negative zero, which is therefore written without a sign.
    if (D == 0) {
        *Out = '0';
        return 1;
    }
    if (!std::isfinite(D))
        return -1;
    char Digits[20];
    int Count = 0;
    int E = 0;  // digits before the decimal point
    if (!ScaledDecimalDigits(std::fabs(D), Digits, Count, E)) {
        char Buf[40];
        const auto Res = std::to_chars(Buf, Buf + sizeof Buf, std::fabs(D), std::chars_format::scientific);
        if (Res.ec != std::errc())
            return -1;
        const char* P = Buf;
        for (; P < Res.ptr && *P != 'e'; ++P) {
            if (*P == '.')
                continue;
            // A sixteenth digit would need rounding, which is left to FloatToStr.
            if (Count == 15)
                return -1;
            Digits[Count++] = *P;
        }
        int Exp10 = 0;
        // std::from_chars does not accept a leading plus, so the one in "e+20" is stepped over.
        if (P == Res.ptr || std::from_chars(P + 1 + (P[1] == '+'), Res.ptr, Exp10).ec != std::errc())
            return -1;
        E = Exp10 + 1;
    }
    // Dropped zeros lose nothing, because E already fixes the point: 1500 has digits "15" and E =
    // 4, and the loop below pads it to four digits again.
    while (Count > 1 && Digits[Count - 1] == '0')
        --Count;
    // Leaves plain notation to values from 0.0001 up to, but not including, 1e15. 0.0001234567 has
    // E = -3 and is written with three zeros after the point.
    if (E > 15 || E < -3)
        return -1;
    char* T = Out;
    if (D < 0)
        *T++ = '-';
    if (E <= 0) {
        *T++ = '0';
        *T++ = '.';
        for (int i = 0; i < -E; ++i)
            *T++ = '0';
        std::memcpy(T, Digits, size_t(Count));
        T += Count;
    } else {
        for (int i = 0; i < E; ++i)
            *T++ = i < Count ? Digits[i] : '0';
        if (Count > E) {
            *T++ = '.';
            std::memcpy(T, Digits + E, size_t(Count - E));
            T += Count - E;
        }
    }
    return int(T - Out);
}

bool AppendPlainFloat(double D, QByteArray& Out)
{
    // The text is built here first, so Out is untouched on false and the caller can append
    // FloatToStr's text instead.
    char Text[40];
    const int N = PlainFloatText(D, Text);
    if (N < 0)
        return false;
    Out.append(Text, N);
    return true;
}

// A day of the years 1 to 9999 as IsoDayText writes it, into Out (10 bytes); false for other
// years.
bool PlainDayText(qint64 JulianDay, char* Out)
{
    // The last day written and its text: the date-times of a column often fall on the day of
    // the value before them, which then costs no calendar arithmetic.
    thread_local qint64 LastDay = 0;  // none yet: no day of the years written here
    // One copy per thread, so exports running side by side need no lock.
    thread_local char LastText[10];
    if (LastDay > 0 && JulianDay == LastDay) {
        std::memcpy(Out, LastText, 10);
        return true;
    }
    // CivilFromDays counts from 1970-01-01, so Julian day 2440588 becomes day 0.
    constexpr qint64 JulianDayOf1970 = 2440588;
    int Y = 0, M = 0, Dd = 0;
    CivilFromDays(JulianDay - JulianDayOf1970, Y, M, Dd);
    // Other years do not fit the fixed ten characters. The remembered day is left as it was.
    if (Y < 1 || Y > 9999)
        return false;
    const char Text[10] = {char('0' + Y / 1000), char('0' + Y / 100 % 10), char('0' + Y / 10 % 10), char('0' + Y % 10),
                           '-', char('0' + M / 10), char('0' + M % 10), '-', char('0' + Dd / 10), char('0' + Dd % 10)};
    std::memcpy(Out, Text, 10);
    std::memcpy(LastText, Text, 10);
    LastDay = JulianDay;
    return true;
}

// A day as IsoDayText writes it.
void AppendDayText(qint64 JulianDay, QByteArray& Out)
{
    // Years outside 1 to 9999 go to IsoDayText, which is not bound to ten characters.
    char Text[10];
    if (PlainDayText(JulianDay, Text))
        Out.append(Text, 10);
    else
        Out += IsoDayText(JulianDay).toUtf8();
}

// Text bytes that QString::fromUtf8 followed by toUtf8 gives back unchanged: valid UTF-8.
bool KeepsUtf8(QByteArrayView V)
{
    const char* S = V.data();
    const qsizetype N = V.size();
    qsizetype i = 0;
    // Tests eight bytes at once: an ASCII byte has its top bit clear, so any bit left by the mask
    // means other text. The loop below finds the exact byte and also covers a tail shorter than
    // eight; 20 bytes are two words and four single bytes.
    for (; i + 8 <= N; i += 8) {
        quint64 W;
        std::memcpy(&W, S + i, 8);
        if (W & 0x8080808080808080ULL)
            break;
    }
    for (; i < N; ++i)
        if (static_cast<unsigned char>(S[i]) >= 0x80)
            return V.sliced(i).isValidUtf8();
    return true;
}

// Accepts a number only when it fills the whole text apart from outer blanks: "1.5" passes, "1.5x"
// and an empty text do not. The decimal separator is a point whatever the locale.
bool ParseDoubleText(const QByteArray& S, double& D)
{
    const QByteArray T = S.trimmed();
    const char* B = T.constData();
    const char* E = B + T.size();
    // std::from_chars refuses a leading plus, so it is skipped here.
    if (B != E && *B == '+')
        ++B;
    auto [P, Ec] = std::from_chars(B, E, D);
    return Ec == std::errc() && P == E && B != E;
}

} // namespace

// --- TFieldDefs -------------------------------------------------------------------------------

int TFieldDefs::IndexOf(const QString& Name) const
{
    // The first match wins, and -1 tells that there is none.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name().compare(Name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TFieldDef& TFieldDefs::Find(const QString& Name) const
{
    const int i = IndexOf(Name);
    if (i < 0)
        throw EDatabaseError(Format(GetLangStrDef(61100, QStringLiteral("Field definition '%s' not found")), {Name}));
    return FItems[size_t(i)];
}

TFieldDef& TFieldDefs::Add(const TFieldDef& Def)
{
    FItems.push_back(Def);
    // A definition that comes without a number gets its position counted from 1, so the third one
    // added becomes 3. A number already set is kept.
    if (FItems.back().FieldNo() == 0)
        FItems.back().SetFieldNo(int(FItems.size()));
    return FItems.back();
}

void TFieldDefs::Update()
{
    // Definitions that belong to no data set have nothing to refresh from, and the call does
    // nothing.
    if (FDataSet)
        FDataSet->UpdateFieldDefs();
}

// --- TFields ----------------------------------------------------------------------------------

TField* TFields::FindField(const QString& Name) const
{
    // Names are unique regardless of case, so an exact match is the answer; it is looked for
    // first because it is far cheaper than comparing without regard to case.
    for (const auto& F : FItems)
        if (F->FieldName() == Name)
            return F.get();
    for (const auto& F : FItems)
        if (F->FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return F.get();
    return nullptr;
}

// For names that must exist: where FindField returns null, this raises an error with the name in
// it.
TField& TFields::FieldByName(const QString& Name) const
{
    if (TField* F = FindField(Name))
        return *F;
    throw EDatabaseError(Format(GetLangStrDef(61031, QStringLiteral("Field '%s' not found")), {Name}));
}

// --- TField -----------------------------------------------------------------------------------

TField::TField(TDataSet* DataSet, const TFieldDef& Def, int Index, TStoreKind Kind)
    : FDataSet(DataSet), FDef(Def), FIndex(Index), FKind(Kind)
{
}

// A field can be locked by its own flag, by not being writable, or by its data set as a whole; one
// of them is enough.
bool TField::ReadOnly() const { return FReadOnly || !FCanWrite || (FDataSet && FDataSet->ReadOnly()); }

// Decided by the declared data type and not by the storage kind, so a memo counts although it
// holds text.
bool TField::IsBlob() const
{
    switch (FDef.DataType()) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

TCell TField::Cell() const
{
    // A lookup field has no column of its own (see kmDBLookupFields.h).
    if (FIndex < 0)
        return LookupFieldCell(*this);
    return FDataSet->CellOf(FIndex);
}

// Always throws, which is why callers can end a branch with it and return nothing. It relies on
// AsString accepting every kind: if AsString called back here, the two would recurse.
void TField::ConversionError(const char* Target) const
{
    throw EDatabaseError(QStringLiteral("Field '%1' cannot be read as %2: '%3'")
                             .arg(FDef.Name(), QLatin1String(Target), AsString()));
}

bool TField::IsNull() const { return Cell().Null; }

// Uses fixed formats whatever the user's settings are; DisplayText is the one that follows them.
// Null and an empty text both give an empty string, so only IsNull tells them apart.
QString TField::AsString() const
{
    const TCell C = Cell();
    if (C.Null)
        return {};
    switch (C.Kind) {
    case TStoreKind::Bool: return C.I ? QStringLiteral("True") : QStringLiteral("False");
    case TStoreKind::Int32:
    case TStoreKind::Int64: return QString::number(C.I);
    case TStoreKind::Double: return FloatToStr(C.D, TFormatSettings::Invariant());
    case TStoreKind::Currency: return QString::fromLatin1(CurrencyToDecimal(C.I));
    case TStoreKind::Date: return IsoDayText(C.I);
    case TStoreKind::Time: return TimeText(C.I);
    case TStoreKind::DateTime: {
        // From the day and the time of day (see kmDBWallClock.h).
        qint64 Day = 0, Ms = 0;
        SplitStoredDateTime(C.I, Day, Ms);
        const QString D = IsoDayText(Day);
        // A date-time at exact midnight is written as its day alone. The microseconds are tested
        // too, since a time below one millisecond has Ms = 0.
        if (Ms == 0 && C.Us == 0)
            return D;
        char Buf[48];
        return D + u' ' + QString::fromLatin1(Buf, TimeUsText(Ms, C.Us, Buf));
    }
    case TStoreKind::Decimal:
    case TStoreKind::Text: return C.Text();
    // Bytes that are not valid UTF-8 come out as replacement characters; AsBytes returns them
    // unchanged.
    case TStoreKind::Bytes: return QString::fromUtf8(C.Bytes());
    }
    return {};
}

QString TField::DisplayText() const
{
    const TCell C = Cell();
    if (C.Null)
        return {};
    const TFormatSettings& User = UserFormatSettings();
    switch (C.Kind) {
    case TStoreKind::Double: return FloatToStr(C.D, User);
    case TStoreKind::Currency:
    // Only the separator is exchanged in the exact text. Formatting through a double could change
    // the last digits of a long decimal.
    case TStoreKind::Decimal: return AsString().replace(u'.', User.DecimalSeparator);
    case TStoreKind::Date: return DateToStr(AsDateTime(), User);
    case TStoreKind::Time: return TimeToStr(AsDateTime(), User);
    case TStoreKind::DateTime: return DateTimeToStr(AsDateTime(), User);
    default: return AsString();
    }
}

// Appends what AsString returns, as UTF-8; null appends nothing.
void TField::AppendUtf8Text(QByteArray& Out) const
{
    const TCell C = Cell();
    if (C.Null)
        return;
    switch (C.Kind) {
    case TStoreKind::Bool: Out += C.I ? "True" : "False"; return;
    case TStoreKind::Int32:
    case TStoreKind::Int64: {
        // The longest value, the lowest 64-bit integer, takes 20 characters with its sign.
        char Buf[24];
        Out.append(Buf, std::to_chars(Buf, Buf + sizeof Buf, C.I).ptr - Buf);
        return;
    }
    case TStoreKind::Double:
        if (!AppendPlainFloat(C.D, Out))
            Out += FloatToStr(C.D, TFormatSettings::Invariant()).toUtf8();
        return;
    case TStoreKind::Currency: Out += CurrencyToDecimal(C.I); return;
    case TStoreKind::Date: AppendDayText(C.I, Out); return;
    case TStoreKind::Time: AppendTimeMsText(C.I, Out); return;
    case TStoreKind::DateTime: {
        qint64 Day = 0, Ms = 0;
        SplitStoredDateTime(C.I, Day, Ms);
        AppendDayText(Day, Out);
        if (Ms != 0 || C.Us != 0) {
            char Buf[48];
            Out += ' ';
            Out.append(Buf, TimeUsText(Ms, C.Us, Buf));
        }
        return;
    }
    case TStoreKind::Decimal:
    case TStoreKind::Text:
    case TStoreKind::Bytes:
        // Bytes are copied directly only when a round trip through QString would not alter them.
        // Others go through AsString, so they get the same replacement characters there as here.
        if (!C.Q && KeepsUtf8(C.V)) {
            Out.append(C.V.data(), C.V.size());
            return;
        }
        Out += AsString().toUtf8();
        return;
    }
}

bool kmdb::FieldUtf8TextView(const TField& F, char* Buf, QByteArrayView& Out)
{
    return CellUtf8TextView(F.Cell(), Buf, Out);
}

bool kmdb::CellUtf8TextView(const TCell& C, char* Buf, QByteArrayView& Out)
{
    // Null returns true with an empty view, so a caller that must tell null from empty text has to
    // check for it first.
    Out = {};
    if (C.Null)
        return true;
    switch (C.Kind) {
    case TStoreKind::Bool: Out = C.I ? QByteArrayView("True") : QByteArrayView("False"); return true;
    case TStoreKind::Int32:
    case TStoreKind::Int64: Out = QByteArrayView(Buf, std::to_chars(Buf, Buf + FieldTextBufSize, C.I).ptr - Buf); return true;
    case TStoreKind::Double: {
        // PlainFloatText needs 40 bytes, which FieldTextBufSize covers with its 64.
        const int N = PlainFloatText(C.D, Buf);
        if (N < 0)
            return false;
        Out = QByteArrayView(Buf, N);
        return true;
    }
    case TStoreKind::Date:
        if (!PlainDayText(C.I, Buf))
            return false;
        Out = QByteArrayView(Buf, 10);
        return true;
    case TStoreKind::Time: Out = QByteArrayView(Buf, TimeMsText(C.I, Buf)); return true;
    case TStoreKind::DateTime: {
        qint64 Day = 0, Ms = 0;
        SplitStoredDateTime(C.I, Day, Ms);
        if (!PlainDayText(Day, Buf))
            return false;
        int N = 10;
        if (Ms != 0 || C.Us != 0) {
            Buf[N++] = ' ';
            // The day and the blank take 11 of the 64 bytes, which leaves 53 for the time, more
            // than the 48 used for it elsewhere.
            N += TimeUsText(Ms, C.Us, Buf + N);
        }
        Out = QByteArrayView(Buf, N);
        return true;
    }
    case TStoreKind::Decimal:
    case TStoreKind::Text:
    case TStoreKind::Bytes:
        if (C.Q || !KeepsUtf8(C.V))
            return false;
        // This view points at the stored bytes and not at Buf, so it ends with the row even if Buf
        // is kept.
        Out = C.V;
        return true;
    // Currency values arrive here, and the caller has to take AppendUtf8Text.
    default: return false;
    }
}

qint64 TField::AsLargeInt() const
{
    const TCell C = Cell();
    if (C.Null)
        return 0;
    switch (C.Kind) {
    case TStoreKind::Bool:
    case TStoreKind::Int32:
    case TStoreKind::Int64: return C.I;
    // The stored integer counts ten-thousandths. Adding or subtracting half a unit before the
    // truncating division rounds halves away from zero: 25000 (2.5) gives 3 and -25000 gives -3.
    case TStoreKind::Currency: return C.I >= 0 ? (C.I + 5000) / 10000 : (C.I - 5000) / 10000;
    case TStoreKind::Double:
        // The limit lies just below 2^63, about 9.223e18, because converting a larger double, an
        // infinity or a NaN to qint64 is undefined.
        if (!std::isfinite(C.D) || std::fabs(C.D) > 9.2e18)
            ConversionError("an integer");
        // In the default rounding mode halves go to the even neighbour, so a double 2.5 gives 2
        // where the currency amount 2.5 gives 3.
        return qint64(std::nearbyint(C.D));
    case TStoreKind::Decimal:
    case TStoreKind::Text: {
        // Text is converted by the same routine that Store uses, with the field named for its
        // messages.
        const QVariant V = NormalizeValue(TStoreKind::Int64, QVariant(AsString()), QStringLiteral("field '%1'").arg(FDef.Name()));
        return V.toLongLong();
    }
    default: ConversionError("an integer");
    }
}

qint32 TField::AsInteger() const
{
    const qint64 V = AsLargeInt();
    // Raises instead of cutting off the upper bits: 3000000000 fits AsLargeInt but not here.
    if (V < INT32_MIN || V > INT32_MAX)
        throw EDatabaseError(QStringLiteral("The value %1 of field '%2' is out of the range of an integer").arg(V).arg(FDef.Name()));
    return qint32(V);
}

// Dates and times come back as a day number with the time of day as its fraction. Null gives 0,
// which is also a valid number, so callers who care must ask IsNull.
double TField::AsFloat() const
{
    const TCell C = Cell();
    if (C.Null)
        return 0;
    switch (C.Kind) {
    case TStoreKind::Bool:
    case TStoreKind::Int32:
    case TStoreKind::Int64: return double(C.I);
    case TStoreKind::Double: return C.D;
    case TStoreKind::Currency: return double(C.I) / 10000.0;
    case TStoreKind::Date: return QDateToDateTime(QDate::fromJulianDay(C.I));
    // Stored milliseconds become a fraction of a day: noon, 43200000, gives 0.5.
    case TStoreKind::Time: return double(C.I) / double(MSecsPerDay);
    case TStoreKind::DateTime: return StoredToTDateTime(C.I);
    case TStoreKind::Decimal:
    case TStoreKind::Text: {
        double D = 0;
        // Characters outside Latin-1 turn into question marks, which makes the parse fail as it
        // must.
        if (!ParseDoubleText(C.Text().toLatin1(), D))
            ConversionError("a floating-point number");
        return D;
    }
    case TStoreKind::Bytes: ConversionError("a floating-point number");
    }
    return 0;
}

Currency TField::AsCurrency() const
{
    const TCell C = Cell();
    if (C.Null)
        return Currency();
    if (C.Kind == TStoreKind::Currency)
        return Currency::FromScaled(C.I);
    qint64 Cur = 0;
    // Other kinds go through exact decimal text and not through AsFloat, so a long Decimal does
    // not pass through a double. Kinds that AsBCD refuses raise its error from here.
    if (!DecimalToCurrency(AsBCD().toLatin1(), Cur))
        ConversionError("a currency amount");
    return Currency::FromScaled(Cur);
}

QString TField::AsBCD() const
{
    const TCell C = Cell();
    if (C.Null)
        return {};
    switch (C.Kind) {
    case TStoreKind::Decimal: return C.Text();
    case TStoreKind::Currency: return QString::fromLatin1(CurrencyToDecimal(C.I));
    case TStoreKind::Bool:
    case TStoreKind::Int32:
    case TStoreKind::Int64: return QString::number(C.I);
    case TStoreKind::Double:
    case TStoreKind::Text: {
        QByteArray N;
        // The shortest form gives the digits a person would expect: 0.1 stays "0.1" instead of its
        // long binary expansion.
        const QByteArray T = C.Kind == TStoreKind::Double
                                 ? QByteArray::number(C.D, 'g', QLocale::FloatingPointShortest)
                                 : C.Text().toLatin1();
        if (!ParseDecimalText(T, N))
            ConversionError("a decimal number");
        return QString::fromLatin1(N);
    }
    default: ConversionError("a decimal number");
    }
}

// Numeric fields are read as day numbers, so 1.5 means noon of day 1. Text is parsed, and the
// remaining kinds, such as Boolean and currency, raise an error.
double TField::AsDateTime() const
{
    const TCell C = Cell();
    if (C.Null)
        return 0;
    switch (C.Kind) {
    case TStoreKind::Date:
    case TStoreKind::Time:
    case TStoreKind::DateTime:
    case TStoreKind::Double:
    case TStoreKind::Int32:
    case TStoreKind::Int64: return AsFloat();
    case TStoreKind::Text: {
        const QVariant V = NormalizeValue(TStoreKind::DateTime, QVariant(C.Text()), QStringLiteral("field '%1'").arg(FDef.Name()));
        return QDateTimeToDateTime(V.toDateTime());
    }
    default: ConversionError("a date and time");
    }
}

QDateTime TField::AsQDateTime() const
{
    // Tested first because AsDateTime returns 0 for null, and 0 is a real date. Null becomes an
    // invalid QDateTime instead.
    if (IsNull())
        return {};
    return DateTimeToQDateTime(AsDateTime());
}

QDate TField::AsDate() const { return AsQDateTime().date(); }

QTime TField::AsTime() const
{
    const TCell C = Cell();
    if (C.Null)
        return {};
    // A duration beyond one day or below zero (MySQL's TIME) is no time of day.
    if (C.Kind == TStoreKind::Time && (C.I < 0 || C.I >= MSecsPerDay))
        ConversionError("a time of day");
    // Reached by durations only if they lie within one day; 25 hours, 90000000 ms, has already
    // raised the error above.
    return AsQDateTime().time();
}

// Any number other than zero is true. Currency, decimal, date, time and byte fields raise an error
// rather than being guessed at.
bool TField::AsBoolean() const
{
    const TCell C = Cell();
    if (C.Null)
        return false;
    switch (C.Kind) {
    case TStoreKind::Bool:
    case TStoreKind::Int32:
    case TStoreKind::Int64: return C.I != 0;
    case TStoreKind::Double: return C.D != 0;
    case TStoreKind::Text:
        return NormalizeValue(TStoreKind::Bool, QVariant(C.Text()), QStringLiteral("field '%1'").arg(FDef.Name())).toBool();
    default: ConversionError("a Boolean");
    }
}

// Hands currency and decimal values over as doubles for callers that calculate with them: a stored
// 1234567 becomes 123.4567. A long decimal can lose digits that way, and AsExactVariant avoids
// this step.
QVariant TField::AsVariant() const
{
    const TCell C = Cell();
    if (C.Null)
        return {};
    if (C.Kind == TStoreKind::Currency)
        return QVariant(double(C.I) / 10000.0);
    if (C.Kind == TStoreKind::Decimal)
        return QVariant(AsFloat());
    return CellToVariant(C);
}

QVariant TField::AsExactVariant() const { return CellToVariant(Cell()); }

QByteArray TField::AsBytes() const
{
    const TCell C = Cell();
    if (C.Null)
        return {};
    // Kinds of variable length return their bytes with no conversion; the others return their text
    // in UTF-8.
    if (IsVarKind(C.Kind))
        return C.Bytes();
    return AsString().toUtf8();
}

// A lookup field has no column whose old value the data set could return, so its current value is
// given.
QVariant TField::OldValue() const { return FIndex < 0 ? AsExactVariant() : FDataSet->OldValueOf(FIndex); }

// --- setters ----------------------------------------------------------------------------------

void TField::Store(const QVariant& V)
{
    // The conversion is an argument and runs before SetEditValue, so an error it raises leaves the
    // edited record as it was. The field's name is passed along for the message.
    FDataSet->SetEditValue(this, NormalizeValue(FKind, V, QStringLiteral("field '%1'").arg(FDef.Name())));
}

void TField::SetAsString(const QString& V) { Store(V); }
void TField::SetAsInteger(qint32 V) { Store(V); }
void TField::SetAsLargeInt(qint64 V) { Store(qlonglong(V)); }
void TField::SetAsFloat(double V) { Store(V); }
// Travels as text, so no digit is lost in a double on the way to Store.
void TField::SetAsBCD(const QString& V) { Store(V); }
void TField::SetAsBoolean(bool V) { Store(V); }
void TField::SetAsVariant(const QVariant& V) { Store(V); }
void TField::SetAsBytes(const QByteArray& V) { Store(V); }
void TField::SetAsDate(const QDate& V) { Store(V); }
void TField::SetAsTime(const QTime& V) { Store(V); }
void TField::SetAsQDateTime(const QDateTime& V) { Store(V); }
// Passes an empty QVariant directly, without Store, since null needs no conversion to the field's
// kind.
void TField::Clear() { FDataSet->SetEditValue(this, QVariant()); }

// Sent as exact decimal text for the same reason: a scaled 12345 goes out as 1.2345.
void TField::SetAsCurrency(Currency V) { Store(QString::fromLatin1(CurrencyToDecimal(V.Scaled()))); }

void TField::SetAsDateTime(double V)
{
    // Date and time fields take the day number itself. For other kinds the value is first made a
    // QDateTime, so that the conversion sees a moment in time and not a plain number such as
    // 45000.5.
    if (FKind == TStoreKind::Date || FKind == TStoreKind::Time || FKind == TStoreKind::DateTime)
        Store(V);
    else
        Store(DateTimeToQDateTime(V));
}

/*
 * Turns doubles and scaled integers into decimal digits, rounds those digits and lays them out as
 * text. DecimalFromDouble and DecimalFromScaled fill a TFloatRec whose value is 0.Digits x
 * 10^Exponent. DecimalToText and DecimalFormat round a copy of it with RoundAt and build the text
 * from the fixed formats or from a mask, and DecimalToDouble goes back to a double.
 * StripTrailingZeros gives zero one form, with no digits, exponent 0 and no sign, and the layouts
 * count on that. ScanNumberText stands apart and splits typed text into sign, digits and exponent.
 */
#include "kmRtlDecimal.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

using u128 = unsigned __int128;

// Digits of to_chars in scientific form: value = 0.D x 10^Exp10, trailing zeros kept.
struct RawDigits {
    // The longest request is 19 digits, from DecimalFromDouble.
    char D[40];
    int N = 0;
    int Exp10 = 0;
};

// Expects a finite value and at least one digit. 123.456 with four digits is written as 1.235e+02
// and becomes D "1235" with Exp10 3.
RawDigits Scientific(double absValue, int significant)
{
    char buf[64];
    // The precision of to_chars counts the digits after the point, hence one less. The text has no
    // terminating zero, so res.ptr marks its end.
    const auto res = std::to_chars(buf, buf + sizeof buf, absValue, std::chars_format::scientific,
                                   significant - 1);
    RawDigits out;
    const char* p = buf;
    out.D[out.N++] = *p++;
    // A single significant digit is written without a point, as in 5e+00.
    if (*p == '.') {
        ++p;
        while (*p != 'e')
            out.D[out.N++] = *p++;
    }
    ++p;   // 'e'
    const bool negative = *p == '-';
    ++p;
    int e = 0;
    while (p < res.ptr)
        e = e * 10 + (*p++ - '0');
    // The point moves from behind the first digit to in front of it, which raises the exponent by
    // one.
    out.Exp10 = (negative ? -e : e) + 1;
    return out;
}

u128 WholeDoubleToU128(double a)   // a is integral and below 2^127
{
    if (a < 0x1p64)
        return static_cast<unsigned long long>(a);
    int e = 0;
    const double m = std::frexp(a, &e);   // a = m * 2^e, 0.5 <= m < 1
    // A double has 53 significant bits, so this is a whole number and nothing is lost. From 2^64
    // on, e is at least 65 and the shift below stays positive.
    const auto mant = static_cast<unsigned long long>(std::ldexp(m, 53));
    return u128(mant) << (e - 53);
}

// True when the double equals the decimal 0.D x 10^Exp10 exactly.
bool IsExactDecimal(double a, const char* digits, int n, int exp10)
{
    // Nineteen digits are the most DecimalFromDouble passes, for 18 kept digits and the one after
    // them.
    if (n > 19)
        return false;
    u128 d = 0;
    for (int i = 0; i < n; ++i)
        d = d * 10 + u128(digits[i] - '0');
    const int q = exp10 - n;
    if (q >= 0) {
        // At most 38 digits keep v below 2^127, the limit of WholeDoubleToU128.
        if (n + q > 38 || a >= 0x1p127 || std::trunc(a) != a)
            return false;
        u128 v = d;
        for (int i = 0; i < q; ++i)
            v *= 10;
        return WholeDoubleToU128(a) == v;
    }
    // With k decimal places the test a = d / 10^k becomes a * 2^k * 5^k = d, which needs whole
    // numbers alone. For 0.125, d is 125 and k is 3, so y is 1 and 1 * 125 matches.
    const int k = -q;
    // 5^28 is already larger than any 19-digit d, so no nonzero value is missed here, and 5^27
    // times a 64-bit y still fits 128 bits.
    if (k > 27)
        return false;
    const double y = std::ldexp(a, k);
    // Multiplying by a power of 5 cannot turn a binary fraction into a whole number, so a
    // fractional y rules out equality. ldexp changes just the exponent and adds no rounding here.
    if (std::trunc(y) != y || y >= 0x1p64)
        return false;
    u128 p5 = 1;
    for (int i = 0; i < k; ++i)
        p5 *= 5;
    return u128(static_cast<unsigned long long>(y)) * p5 == d;
}

// Brings a record to its normal form. A value without digits loses its sign and exponent, so a
// negative number rounded away does not come out as minus zero.
void StripTrailingZeros(TFloatRec& rec)
{
    while (rec.Count > 0 && rec.Digits[rec.Count - 1] == '0')
        --rec.Count;
    if (rec.Count == 0) {
        rec.Exponent = 0;
        rec.Negative = false;
    }
}

// Adds one unit at the last kept digit.
void IncrementLast(TFloatRec& rec)
{
    for (int i = rec.Count - 1; i >= 0; --i) {
        if (rec.Digits[i] != '9') {
            ++rec.Digits[i];
            return;
        }
        rec.Digits[i] = '0';
    }
    // Reached when every digit was 9: 9.99 has digits 999 and exponent 1, and becomes digit 1 with
    // exponent 2, which is 10.
    rec.Digits[0] = '1';
    rec.Count = 1;
    ++rec.Exponent;
}

void RoundAt(TFloatRec& rec, int keep, bool halfEven)
{
    if (rec.Kind != TFloatRec::fkFinite || keep >= rec.Count)
        return;
    // The first digit lies more than one place below the last one kept, so the value is under a
    // tenth of that unit and rounds to zero.
    if (keep < 0) {
        rec.Count = 0;
        StripTrailingZeros(rec);
        return;
    }
    const char next = rec.Digits[keep];
    bool up = next >= '5';
    if (halfEven && next == '5') {
        // Only an exact half goes to the even digit; any nonzero digit after the 5, as in 2.51,
        // rounds up.
        bool restZero = true;
        for (int i = keep + 1; i < rec.Count; ++i)
            if (rec.Digits[i] != '0')
                restZero = false;
        if (restZero)
            up = keep > 0 && (rec.Digits[keep - 1] - '0') % 2 == 1;
    }
    rec.Count = keep;
    if (up) {
        // No digit is kept, but the value may still round up to one unit: 0.6 to no places has
        // exponent 0 and becomes digit 1 with exponent 1.
        if (keep == 0) {
            rec.Digits[0] = '1';
            rec.Count = 1;
            ++rec.Exponent;
        } else {
            IncrementLast(rec);
        }
    }
    StripTrailingZeros(rec);
}

QString SpecialText(const TFloatRec& rec)
{
    switch (rec.Kind) {
    case TFloatRec::fkNaN: return QStringLiteral("NAN");
    case TFloatRec::fkPosInf: return QStringLiteral("INF");
    case TFloatRec::fkNegInf: return QStringLiteral("-INF");
    default: return QString();
    }
}

// Writes the magnitude alone; the callers put the sign in front, since each has its own rule for a
// plus.
void AppendExponentDigits(QString& out, int value, int minDigits)
{
    QString digits = QString::number(value < 0 ? -value : value);
    while (digits.size() < minDigits)
        digits.prepend(QLatin1Char('0'));
    out += digits;
}

// Gives the shortest form for the precision. The record is taken by value because it is rounded
// here.
QString GeneralText(TFloatRec rec, int precision, int digits, const TFormatSettings& fs)
{
    RoundAt(rec, precision, false);
    if (rec.IsZero())
        return QStringLiteral("0");
    QString s;
    if (rec.Negative)
        s += QLatin1Char('-');
    const int e = rec.Exponent;
    // Exponents from -3 up to the precision are written plainly. 0.0001234 has exponent -3 and
    // stays as it is, while 0.00001234 becomes 1.234E-5. With precision 15, 1e15 has exponent 16
    // and becomes 1E15, without a plus.
    if (e > precision || e < -3) {
        s += QLatin1Char(rec.Digits[0]);
        if (rec.Count > 1) {
            s += fs.DecimalSeparator;
            s += QLatin1String(rec.Digits + 1, rec.Count - 1);
        }
        s += QLatin1Char('E');
        if (e - 1 < 0)
            s += QLatin1Char('-');
        AppendExponentDigits(s, e - 1, qBound(0, digits, 4));
    } else if (e <= 0) {
        s += QLatin1Char('0');
        s += fs.DecimalSeparator;
        s += QString(-e, QLatin1Char('0'));
        s += QLatin1String(rec.Digits, rec.Count);
    } else {
        // Whole numbers have lost their trailing zeros: 1200 is digits 12 with exponent 4, so
        // Digit must supply '0' past Count.
        for (int i = 0; i < e; ++i)
            s += QLatin1Char(rec.Digit(i));
        if (rec.Count > e) {
            s += fs.DecimalSeparator;
            s += QLatin1String(rec.Digits + e, rec.Count - e);
        }
    }
    return s;
}

// Prints exactly precision digits and a sign on the exponent. 1234.5 with precision 3 and digits 2
// gives 1.23E+03.
QString ExponentText(TFloatRec rec, int precision, int digits, const TFormatSettings& fs)
{
    RoundAt(rec, precision, false);
    QString s;
    if (rec.Negative)
        s += QLatin1Char('-');
    s += QLatin1Char(rec.Digit(0));
    if (precision > 1) {
        s += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i)
            s += QLatin1Char(rec.Digit(i));
    }
    // Zero has no first digit to place, so its exponent is written as 0 instead of -1.
    const int x = rec.IsZero() ? 0 : rec.Exponent - 1;
    s += QLatin1Char('E');
    s += QLatin1Char(x < 0 ? '-' : '+');
    AppendExponentDigits(s, x, qBound(0, digits, 4));
    return s;
}

// The digits of a rounded value with Decimals places: integer part (with thousands separators
// when asked), decimal separator and the places.
QString PlainNumber(const TFloatRec& rec, int decimals, bool thousands, const TFormatSettings& fs)
{
    QString s;
    const int e = rec.IsZero() ? 0 : rec.Exponent;
    if (e <= 0) {
        s += QLatin1Char('0');
    } else {
        for (int i = 0; i < e; ++i) {
            s += QLatin1Char(rec.Digit(i));
            // place is the number of integer digits still to come; a separator follows when they
            // form full groups of three, as in 1,234,567.
            const int place = e - 1 - i;
            if (thousands && place > 0 && place % 3 == 0)
                s += fs.ThousandSeparator;
        }
    }
    if (decimals > 0) {
        s += fs.DecimalSeparator;
        // The index may be negative: 0.05 has digit 5 and exponent -1, so with two places Digit is
        // asked for -1 and 0 and has to give '0' and '5'.
        for (int j = 0; j < decimals; ++j)
            s += QLatin1Char(rec.Digit(e + j));
    }
    return s;
}

QString CurrencyLayout(const QString& number, bool negative, const TFormatSettings& fs)
{
    // In the layouts $ stands for the currency text and 1 for the unsigned number; other
    // characters are copied. The settings index the tables, and one past the end wraps round.
    static const char* const positive[] = {"$1", "1$", "$ 1", "1 $"};
    static const char* const negativeForms[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                                "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    const char* layout = negative ? negativeForms[fs.NegCurrFormat % 16] : positive[fs.CurrencyFormat % 4];
    QString s;
    for (const char* p = layout; *p; ++p) {
        if (*p == '$')
            s += fs.CurrencyString;
        else if (*p == '1')
            s += number;
        else
            s += QLatin1Char(*p);
    }
    return s;
}

QString FixedText(const TFloatRec& base, TFloatFormat format, int precision, int digits,
                  const TFormatSettings& fs)
{
    digits = qBound(0, digits, 18);
    TFloatRec rec = base;
    // The precision limits the digits kept even when more places are asked for. 1234.567 with two
    // places keeps min(precision, 4 + 2) digits and gives 1234.57.
    RoundAt(rec, qMin(precision, rec.Exponent + digits), false);
    // Tested after rounding because a carry can lengthen the number: 999.9 with precision 3 and no
    // places becomes 1000, which needs four digits, and is written as 1E3. The unrounded base is
    // passed on so that the digits are rounded once.
    if (!rec.IsZero() && rec.Exponent > precision)
        return GeneralText(base, precision, digits, fs);
    const QString number = PlainNumber(rec, digits, format != ffFixed, fs);
    const bool negative = rec.Negative && !rec.IsZero();
    if (format == ffCurrency)
        return CurrencyLayout(number, negative, fs);
    return negative ? QLatin1Char('-') + number : number;
}

// One section of a FormatFloat mask, as counted before it is applied.
struct TSection {
    // A view into the mask, so the format string has to outlive the section.
    QStringView Text;
    int IntDigits = 0;       // placeholders before the decimal point
    int DecDigits = 0;       // placeholders after it
    // -1 means no "0" before the point, and then no integer digit is forced.
    int FirstIntZero = -1;   // index of the first "0" among IntDigits
    int LastDecZero = 0;     // 1-based index of the last "0" among DecDigits
    bool Thousands = false;
    bool Scientific = false;
};

// An E without a sign after it is plain text in a mask.
bool IsExponentAt(QStringView s, qsizetype i)
{
    return (s.at(i) == QLatin1Char('E') || s.at(i) == QLatin1Char('e')) && i + 1 < s.size()
        && (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-'));
}

// An unclosed quote gives the size of the text, so the callers must expect an index past the last
// character.
qsizetype SkipQuoted(QStringView s, qsizetype i)   // i at the opening quote; returns the closing one
{
    const QChar q = s.at(i);
    ++i;
    while (i < s.size() && s.at(i) != q)
        ++i;
    return i;
}

// Counts the placeholders before anything is printed, since rounding and the first digit depend on
// the totals. "#,##0.00#" gives IntDigits 4, FirstIntZero 3, DecDigits 3, LastDecZero 2 and
// Thousands. It must read quotes and exponents just as ApplySection does.
TSection ScanSection(QStringView text)
{
    TSection sec;
    sec.Text = text;
    bool afterPoint = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = SkipQuoted(text, i);
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++sec.DecDigits;
                if (c == QLatin1Char('0'))
                    sec.LastDecZero = sec.DecDigits;
            } else {
                if (c == QLatin1Char('0') && sec.FirstIntZero < 0)
                    sec.FirstIntZero = sec.IntDigits;
                ++sec.IntDigits;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            sec.Thousands = true;
        } else if (IsExponentAt(text, i)) {
            sec.Scientific = true;
            break;   // what follows the exponent's digits is literal text
        }
    }
    return sec;
}

// Expects a record already rounded for this section; it chooses which digits to print and does not
// round.
QString ApplySection(const TSection& sec, const TFloatRec& rec, bool minus, const TFormatSettings& fs)
{
    QString out;
    if (minus)
        out += QLatin1Char('-');
    const QStringView text = sec.Text;
    const bool zero = rec.IsZero();
    // Places from the first "0" to the point are printed even when the number is shorter: "#,##0"
    // forces one digit, "0###" four.
    const int forcedInt = sec.FirstIntZero >= 0 ? sec.IntDigits - sec.FirstIntZero : 0;
    const int forcedDec = sec.LastDecZero;
    // E: the digits are laid out as 0.D x 10^E; scientific masks put the first digit into the
    // first integer placeholder.
    const int e = sec.Scientific ? sec.IntDigits : (zero ? 0 : rec.Exponent);
    // Without an exponent, the longer of the number's integer part and the forced places decides
    // how many integer digits appear.
    const int intCount = sec.Scientific ? (zero ? qMax(forcedInt, 1) : sec.IntDigits) : qMax(qMax(e, 0), forcedInt);
    // Optional places end at the last digit that is left. 1234.5 under "0.00#" has one decimal
    // digit and two forced places, so it prints 1234.50.
    const int printDec = qMin(sec.DecDigits, qMax(forcedDec, rec.Count - e));
    // place counts leftward from the units, which are 0. Forced places beyond the number ask Digit
    // for a negative index.
    auto emitInt = [&](int place) {
        out += QLatin1Char(rec.Digit(e - 1 - place));
        if (sec.Thousands && !sec.Scientific && place > 0 && place % 3 == 0)
            out += fs.ThousandSeparator;
    };
    auto emitAllInt = [&]() {
        for (int place = intCount - 1; place >= 0; --place)
            emitInt(place);
    };
    int intSeen = 0;
    int decSeen = 0;
    bool afterPoint = false;
    bool exponentDone = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = SkipQuoted(text, i);
            out += text.mid(i + 1, end - i - 1);
            i = end;
            continue;
        }
        if (!exponentDone && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            if (!afterPoint) {
                const int place = sec.IntDigits - 1 - intSeen;
                // The first placeholder also takes the digits that have no placeholder of their
                // own, so a number is not cut: 12345678 under "000-0000" prints 1234-5678.
                if (intSeen == 0)
                    for (int q = intCount - 1; q > place; --q)
                        emitInt(q);
                if (place < intCount)
                    emitInt(place);
                ++intSeen;
            } else {
                ++decSeen;
                if (decSeen <= printDec)
                    out += QLatin1Char(rec.Digit(e + decSeen - 1));
            }
            continue;
        }
        if (!exponentDone && c == QLatin1Char('.')) {
            if (!afterPoint) {
                afterPoint = true;
                // With no placeholder before the point the integer part is printed here: 12.5
                // under ".00" gives 12.50, and 0.5 gives .50.
                if (sec.IntDigits == 0)
                    emitAllInt();
                // The separator goes when no decimals follow, so 5 under "0.##" is just 5.
                if (printDec > 0)
                    out += fs.DecimalSeparator;
            }
            continue;
        }
        if (!exponentDone && c == QLatin1Char(','))
            continue;
        if (!exponentDone && sec.Scientific && IsExponentAt(text, i)) {
            // Matches the digits laid out above: 1234.5 under "0.00E+00" is rounded to 123 with
            // exponent 4, and 4 - 1 gives 1.23E+03.
            const int x = zero ? 0 : rec.Exponent - sec.IntDigits;
            out += c;
            // E+ writes either sign, E- just a minus.
            if (text.at(i + 1) == QLatin1Char('+'))
                out += QLatin1Char(x < 0 ? '-' : '+');
            else if (x < 0)
                out += QLatin1Char('-');
            i += 2;
            int zeros = 0;
            while (i < text.size() && text.at(i) == QLatin1Char('0')) {
                ++zeros;
                ++i;
            }
            // Steps back because the loop advances again; otherwise the character after the
            // exponent would be lost.
            --i;
            AppendExponentDigits(out, x, qMin(zeros, 4));
            // From here on 0, #, points and commas are literal text, as ScanSection stopped
            // counting at the exponent.
            exponentDone = true;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

TFloatRec DecimalFromDouble(double value, int significant)
{
    TFloatRec rec;
    if (std::isnan(value)) {
        rec.Kind = TFloatRec::fkNaN;
        return rec;
    }
    if (std::isinf(value)) {
        rec.Kind = value < 0 ? TFloatRec::fkNegInf : TFloatRec::fkPosInf;
        return rec;
    }
    // Minus zero compares equal to 0 as well, so its sign is dropped.
    if (value == 0)
        return rec;
    // Keeps the extra digit asked for below within the 19 that IsExactDecimal accepts.
    significant = qBound(1, significant, 18);
    const double a = std::fabs(value);
    const RawDigits more = Scientific(a, significant + 1);
    rec.Negative = value < 0;
    // to_chars settles exact ties to the even digit, so they are handled here. 0.125 to two digits
    // is an exact tie and becomes 0.13. 0.15 to one digit also shows a 5, but its double lies just
    // below 0.15, so it is no tie and gives 0.1.
    if (more.D[significant] == '5' && IsExactDecimal(a, more.D, significant + 1, more.Exp10)) {
        // Exactly halfway: away from zero.
        std::memcpy(rec.Digits, more.D, significant);
        rec.Count = significant;
        rec.Exponent = more.Exp10;
        IncrementLast(rec);
    } else {
        // Converts the double again rather than cutting the longer text, which is itself rounded
        // and would be rounded twice.
        const RawDigits base = Scientific(a, significant);
        std::memcpy(rec.Digits, base.D, base.N);
        rec.Count = base.N;
        rec.Exponent = base.Exp10;
    }
    StripTrailingZeros(rec);
    return rec;
}

// The value is scaled / 10^scale: -12345 with scale 4 has five digits and exponent 1, which is
// -1.2345.
TFloatRec DecimalFromScaled(qint64 scaled, int scale)
{
    TFloatRec rec;
    if (scaled == 0)
        return rec;
    rec.Negative = scaled < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose magnitude does not
    // fit a qint64.
    quint64 magnitude = rec.Negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    char buf[24];
    int n = 0;
    while (magnitude > 0) {
        buf[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    }
    for (int i = 0; i < n; ++i)
        rec.Digits[i] = buf[n - 1 - i];
    rec.Count = n;
    rec.Exponent = n - scale;
    StripTrailingZeros(rec);
    return rec;
}

// Accepts blanks, a sign, digits with an optional separator and an exponent, then blanks.
// "-12.50e3" gives Digits "1250", IntDigits 2 and Exponent 3. Thousands separators are refused. On
// false the number may be partly filled.
bool ScanNumberText(QStringView s, QChar decimalSeparator, TNumberText& number)
{
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    number = TNumberText();
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s.at(i) == QLatin1Char(' '))
        ++i;
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
        number.Negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    while (i < n && isDigit(s.at(i))) {
        number.Digits += char(s.at(i).unicode());
        ++number.IntDigits;
        ++i;
    }
    if (i < n && s.at(i) == decimalSeparator) {
        ++i;
        while (i < n && isDigit(s.at(i))) {
            number.Digits += char(s.at(i).unicode());
            ++i;
        }
    }
    // "5." and ".5" pass, but a separator alone has no digits.
    if (number.Digits.isEmpty())
        return false;
    if (i < n && (s.at(i) == QLatin1Char('E') || s.at(i) == QLatin1Char('e'))) {
        ++i;
        bool negative = false;
        if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
            negative = s.at(i) == QLatin1Char('-');
            ++i;
        }
        int expDigits = 0;
        while (i < n && isDigit(s.at(i))) {
            if (number.Exponent < 1000000000)
                number.Exponent = number.Exponent * 10 + (s.at(i).unicode() - '0');
            ++expDigits;
            ++i;
        }
        if (expDigits == 0)
            return false;
        if (negative)
            number.Exponent = -number.Exponent;
    }
    while (i < n && s.at(i) == QLatin1Char(' '))
        ++i;
    // Anything left over, such as a second separator, makes the text invalid.
    return i == n;
}

void RoundDecimal(TFloatRec& rec, int keep) { RoundAt(rec, keep, false); }
void RoundDecimalHalfEven(TFloatRec& rec, int keep) { RoundAt(rec, keep, true); }

double DecimalToDouble(const TFloatRec& rec)
{
    switch (rec.Kind) {
    case TFloatRec::fkNaN: return std::nan("");
    case TFloatRec::fkPosInf: return HUGE_VAL;
    case TFloatRec::fkNegInf: return -HUGE_VAL;
    default: break;
    }
    if (rec.Count == 0)
        return 0.0;
    char buf[64];
    int n = 0;
    if (rec.Negative)
        buf[n++] = '-';
    std::memcpy(buf + n, rec.Digits, rec.Count);
    n += rec.Count;
    buf[n++] = 'e';
    // The digits are written as a whole number, so the exponent drops by their count: 0.12345 x
    // 10^1 becomes 12345e-4. Both calls ignore the locale, so the decimal separator plays no part.
    const auto res = std::to_chars(buf + n, buf + sizeof buf, rec.Exponent - rec.Count);
    double value = 0;
    std::from_chars(buf, res.ptr, value);
    return value;
}

QString DecimalToText(const TFloatRec& rec, TFloatFormat format, int precision, int digits,
                      const TFormatSettings& fs)
{
    if (rec.Kind != TFloatRec::fkFinite)
        return SpecialText(rec);
    // The layouts print a first digit in any case, so a precision below 1 is raised.
    precision = qMax(1, precision);
    switch (format) {
    case ffGeneral: return GeneralText(rec, precision, digits, fs);
    case ffExponent: return ExponentText(rec, precision, digits, fs);
    case ffFixed:
    case ffNumber:
    case ffCurrency: return FixedText(rec, format, precision, digits, fs);
    }
    return QString();
}

QString DecimalFormat(const QString& format, const TFloatRec& rec, int generalPrecision,
                      const TFormatSettings& fs)
{
    if (rec.Kind != TFloatRec::fkFinite)
        return SpecialText(rec);
    // Sections: positive; negative; zero.
    QStringView sections[3];
    int count = 0;
    {
        const QStringView all(format);
        qsizetype start = 0;
        // Running up to and including the size lets the end of the text close the last section.
        // Text after a third section is ignored.
        for (qsizetype i = 0; i <= all.size() && count < 3; ++i) {
            if (i == all.size() || all.at(i) == QLatin1Char(';')) {
                sections[count++] = all.mid(start, i - start);
                start = i + 1;
            } else if (all.at(i) == QLatin1Char('"') || all.at(i) == QLatin1Char('\'')) {
                // A semicolon inside quotes does not split. After an unclosed quote the index is
                // set back so that the next step still closes the section.
                i = SkipQuoted(all, i);
                if (i >= all.size())
                    i = all.size() - 1;
            }
        }
    }
    if (count == 0 || sections[0].isEmpty())
        return GeneralText(rec, generalPrecision, 0, fs);

    const bool zeroSection = count > 2 && !sections[2].isEmpty();
    int index = 0;
    // An empty section falls back to the first one; a negative value then gets a minus in front.
    if (rec.IsZero())
        index = zeroSection ? 2 : 0;
    else if (rec.Negative && count > 1 && !sections[1].isEmpty())
        index = 1;
    TSection sec = ScanSection(sections[index]);
    // Longer integer parts are not laid out by a mask unless it has an exponent.
    if (!sec.Scientific && rec.Exponent > 18)
        return GeneralText(rec, generalPrecision, 0, fs);
    TFloatRec rounded = rec;
    if (sec.Scientific)
        RoundAt(rounded, qMax(1, sec.IntDigits + sec.DecDigits), false);
    else
        RoundAt(rounded, rounded.Exponent + sec.DecDigits, false);
    // The section was chosen before rounding. -0.004 under "0.00;(0.00)" starts in the second
    // section, rounds to zero and is printed by the first as 0.00.
    if (!rec.IsZero() && rounded.IsZero() && index != 2) {
        // A value that rounds to zero is shown as zero, never as a negative zero.
        index = zeroSection ? 2 : 0;
        sec = ScanSection(sections[index]);
    }
    // The negative section brings its own sign or brackets, so a minus is added just for the first
    // one: -1234.5 under "0.00;(0.00)" is (1234.50).
    const bool minus = index == 0 && rounded.Negative && !rounded.IsZero();
    return ApplySection(sec, rounded, minus, fs);
}

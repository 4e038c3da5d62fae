/*
 * Turns doubles into text by way of a decimal record, which DecimalToText or DecimalFormat then
 * lays out, and text into numbers through two parsers, ParseFloat and ParseInt. The raising, Try
 * and Def functions wrap these parsers and differ in how they report a failure. Decimal rounding
 * also goes through a record and back to a double. Overloads without settings fetch the user's
 * settings at each call.
 */
#include "kmRtlFloat.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Significant digits behind every formatted double.
constexpr int ShownDigits = 15;

TFloatRec BaseDecimal(double value, TFloatFormat format, int precision)
{
    // The fixed and currency forms stay at 15 digits whatever the precision, which drops binary
    // noise before the decimals are rounded: 2.675 is stored slightly too low, is 2.675 again at
    // 15 digits and gives 2.68 with two decimals.
    if ((format == ffGeneral || format == ffExponent) && precision > ShownDigits)
        return DecimalFromDouble(value, qMin(precision, 18));
    return DecimalFromDouble(value, ShownDigits);
}

bool ParseFloat(QStringView s, QChar decimalSeparator, double& result)
{
    // Result is written only just before returning true, so a failed parse leaves the caller's
    // variable alone.
    TNumberText number;
    if (!ScanNumberText(s, decimalSeparator, number))
        return false;
    // Leading zeros are skipped, and magnitude makes up for them. With a point as separator,
    // "0.0012" has the digits 00012 with one before the point, so first is 3 and magnitude is 1 -
    // 3 + 0 = -2, meaning 0.12 x 10^-2.
    const qsizetype first = [&] {
        for (qsizetype k = 0; k < number.Digits.size(); ++k)
            if (number.Digits.at(k) != '0')
                return k;
        return number.Digits.size();
    }();
    if (first == number.Digits.size()) {
        result = number.Negative ? -0.0 : 0.0;
        return true;
    }
    // value = 0.D[first..] x 10^magnitude
    const qint64 magnitude = number.IntDigits - first + number.Exponent;
    // Doubles end near 1.8 x 10^308, so larger magnitudes fail here, while those below -400 lie
    // under the smallest subnormal and become a signed zero. The wide margins leave borderline
    // values to from_chars.
    if (magnitude > 400)
        return false;
    if (magnitude < -400) {
        result = number.Negative ? -0.0 : 0.0;
        return true;
    }
    std::string buf;
    buf.reserve(size_t(number.Digits.size() - first) + 16);
    if (number.Negative)
        buf += '-';
    buf.append(number.Digits.constData() + first, size_t(number.Digits.size() - first));
    buf += 'e';
    // The digits are written as a whole number, so the exponent drops by their count: 0.12 x 10^-2
    // becomes 12e-4.
    buf += std::to_string(magnitude - (number.Digits.size() - first));
    double value = 0;
    const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), value);
    // Overflow and underflow share this error code; the sign of magnitude tells them apart, so
    // tiny values become zero and huge ones fail.
    if (res.ec == std::errc::result_out_of_range) {
        if (magnitude < 0) {
            result = number.Negative ? -0.0 : 0.0;
            return true;
        }
        return false;
    }
    if (res.ec != std::errc() || !std::isfinite(value))
        return false;
    result = value;
    return true;
}

bool ParseInt(QStringView s, int bits, qint64& result)
{
    // Builds an unsigned magnitude and applies the sign at the end. Only leading blanks are
    // skipped: a trailing one counts as a wrong character, and a sign or prefix without digits
    // fails too.
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && s.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i < n && (s.at(i) == QLatin1Char('x') || s.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s.at(i) == QLatin1Char('0')
               && (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    const quint64 signedMax = bits == 64 ? quint64(std::numeric_limits<qint64>::max()) : quint64(0x7FFFFFFF);
    // Decimal negatives reach one further than positives, as -2147483648 fits 32 bits and
    // 2147483648 does not. Hexadecimal may use the whole unsigned range.
    const quint64 limit = hex ? (bits == 64 ? std::numeric_limits<quint64>::max() : quint64(0xFFFFFFFF))
                              : signedMax + (negative ? 1 : 0);
    const quint64 base = hex ? 16 : 10;
    quint64 value = 0;
    int digits = 0;
    for (; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        quint64 d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Tested before multiplying, so value cannot wrap. In 32 bits, 214748364 followed by 8
        // exceeds (2147483647 - 8) / 10 = 214748363 and fails; after a minus the limit is one
        // higher, the quotient is 214748364 and the digit fits.
        if (value > (limit - d) / base)
            return false;
        value = value * base + d;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (hex) {
        // Hexadecimal fills the bits of the type: $FFFFFFFF is -1 in 32 bits.
        if (bits == 32) {
            const quint32 v = negative ? quint32(0) - quint32(value) : quint32(value);
            result = qint32(v);
        } else {
            result = qint64(negative ? quint64(0) - value : value);
        }
        return true;
    }
    // Negated as unsigned because the lowest 64-bit integer has no positive counterpart.
    result = negative ? qint64(quint64(0) - value) : qint64(value);
    return true;
}

// The value as the shortest decimal that reads back as the same double (up to 17 digits):
// every digit the value has, none invented.
TFloatRec ShortestDecimal(double value)
{
    TFloatRec rec;
    if (value == 0)
        return rec;
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    rec.Negative = value < 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && rec.Count < int(sizeof rec.Digits))
            rec.Digits[rec.Count++] = *p;
    }
    int exp10 = 0;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over.
    if (p < end)
        std::from_chars(p + 1 + (p[1] == '+'), end, exp10);
    // Scientific form has one digit before the point and the record has none, hence the added one:
    // 1.245e+00 is 0.1245 x 10^1.
    rec.Exponent = exp10 + 1;
    while (rec.Count > 0 && rec.Digits[rec.Count - 1] == '0')
        --rec.Count;
    return rec;
}

// Rounds the value's decimal digits at 10^Digit; the digits above that place stay as they are,
// however many the value has.
double RoundDecimalPlace(double value, int digit, bool halfEven)
{
    if (!std::isfinite(value))
        return value;
    TFloatRec rec = ShortestDecimal(value);
    // Counts the digits from the first one down to the wanted place. For 1250 and digit 2 the
    // record holds 125 with Exponent 4, so keep is 2 and the dropped 5 is an exact half: half-even
    // gives 1200, the other way 1300.
    const int keep = rec.Exponent - qBound(-37, digit, 37);
    if (halfEven)
        RoundDecimalHalfEven(rec, keep);
    else
        RoundDecimal(rec, keep);
    return DecimalToDouble(rec);
}

QString HexDigits(quint64 value, int digits)
{
    QString s = QString::number(value, 16).toUpper();
    if (s.size() < digits)
        s.prepend(QString(digits - s.size(), QLatin1Char('0')));
    return s;
}

} // namespace

QString FloatToStr(double value) { return FloatToStr(value, UserFormatSettings()); }

QString FloatToStr(double value, const TFormatSettings& fs)
{
    return DecimalToText(DecimalFromDouble(value, ShownDigits), ffGeneral, ShownDigits, 0, fs);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, UserFormatSettings());
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& fs)
{
    // A precision of zero or less acts as 1, and one above 18 as 18.
    precision = qBound(1, precision, 18);
    return DecimalToText(BaseDecimal(value, format, precision), format, precision, digits, fs);
}

QString FormatFloat(const QString& format, double value)
{
    return FormatFloat(format, value, UserFormatSettings());
}

QString FormatFloat(const QString& format, double value, const TFormatSettings& fs)
{
    return DecimalFormat(format, DecimalFromDouble(value, ShownDigits), ShownDigits, fs);
}

double StrToFloat(const QString& text) { return StrToFloat(text, UserFormatSettings()); }

double StrToFloat(const QString& text, const TFormatSettings& fs)
{
    double value = 0;
    if (!ParseFloat(text, fs.DecimalSeparator, value))
        RaiseConvertError(kmRtlMessages::InvalidFloat, text);
    return value;
}

bool TryStrToFloat(const QString& text, double& value)
{
    return TryStrToFloat(text, value, UserFormatSettings());
}

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs)
{
    return ParseFloat(text, fs.DecimalSeparator, value);
}

double StrToFloatDef(const QString& text, double defaultValue)
{
    return StrToFloatDef(text, defaultValue, UserFormatSettings());
}

double StrToFloatDef(const QString& text, double defaultValue, const TFormatSettings& fs)
{
    double value = 0;
    return ParseFloat(text, fs.DecimalSeparator, value) ? value : defaultValue;
}

QString IntToStr(qint64 value) { return QString::number(value); }
QString UIntToStr(quint64 value) { return QString::number(value); }

// The cast to quint32 keeps negatives at 32 bits: -1 gives FFFFFFFF, where widening directly would
// extend the sign to 16 digits.
QString IntToHex(qint32 value, int digits) { return HexDigits(quint32(value), digits); }
QString IntToHex(quint32 value, int digits) { return HexDigits(value, digits); }
QString IntToHex(qint64 value, int digits) { return HexDigits(quint64(value), digits); }
QString IntToHex(quint64 value, int digits) { return HexDigits(value, digits); }

qint32 StrToInt(const QString& text)
{
    qint64 value = 0;
    if (!ParseInt(text, 32, value))
        RaiseConvertError(kmRtlMessages::InvalidInteger, text);
    return qint32(value);
}

qint64 StrToInt64(const QString& text)
{
    qint64 value = 0;
    if (!ParseInt(text, 64, value))
        RaiseConvertError(kmRtlMessages::InvalidInteger, text);
    return value;
}

bool TryStrToInt(const QString& text, qint32& value)
{
    qint64 v = 0;
    if (!ParseInt(text, 32, v))
        return false;
    value = qint32(v);
    return true;
}

bool TryStrToInt64(const QString& text, qint64& value) { return ParseInt(text, 64, value); }

qint32 StrToIntDef(const QString& text, qint32 defaultValue)
{
    qint32 value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

qint64 StrToInt64Def(const QString& text, qint64 defaultValue)
{
    qint64 value = 0;
    return ParseInt(text, 64, value) ? value : defaultValue;
}

qint64 Round(double value)
{
    const double r = std::nearbyint(value);
    // The range test is negated so that NaN, which fails every comparison, raises as well. The
    // upper bound is exclusive because 2^63 does not fit while -2^63 does; casting a value outside
    // the range would be undefined.
    if (!(r >= -0x1p63 && r < 0x1p63))
        throw EInvalidOp();
    return qint64(r);
}

qint64 Trunc(double value)
{
    const double r = std::trunc(value);
    if (!(r >= -0x1p63 && r < 0x1p63))
        throw EInvalidOp();
    return qint64(r);
}

double Int(double value) { return std::trunc(value); }

double Frac(double value) { return value - std::trunc(value); }

double RoundTo(double value, int digit) { return RoundDecimalPlace(value, digit, true); }

double SimpleRoundTo(double value, int digit) { return RoundDecimalPlace(value, digit, false); }

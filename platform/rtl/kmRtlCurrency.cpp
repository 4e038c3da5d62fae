/*
 * Does fixed-point arithmetic on 64-bit counts of ten-thousandths and converts them to and from
 * text. Arithmetic widens its operands to 128 bits, rounds there if a division is involved, and
 * narrows through one range check, so an overflow raises instead of wrapping. Text input goes
 * through ParseCurrency, which works on decimal digits and never passes through a double; output
 * hands the exact scaled integer to the shared decimal formatter. Overloads without settings use
 * UserFormatSettings().
 */
#include "kmRtlCurrency.h"

#include <cmath>
#include <limits>

namespace {

using i128 = __int128;

// Every narrowing from 128 to 64 bits in the arithmetic operators passes here. Callers assign the
// result afterwards, so a raise leaves the operand as it was.
qint64 Checked(i128 value)
{
    if (value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
        throw EInvalidOp();
    return qint64(value);
}

// n / d rounded to the nearest integer, halves to the even neighbour.
i128 DivideHalfEven(i128 n, i128 d)
{
    i128 q = n / d;
    // Division truncates toward zero and the remainder takes the sign of n, hence the absolute
    // values below.
    const i128 r = n % d;
    if (r != 0) {
        const i128 twice = (r < 0 ? -r : r) * 2;
        const i128 ad = d < 0 ? -d : d;
        // The direction comes from the operands because q may be 0 and carry no sign: -7 / 10
        // gives q = 0 and must become -1. For ties, 25 / 10 stays 2 and -15 / 10 becomes -2.
        const i128 step = ((n < 0) != (d < 0)) ? -1 : 1;
        if (twice > ad || (twice == ad && q % 2 != 0))
            q += step;
    }
    return q;
}

// Scaled is written only on success. "1.23456" has the digits 123456 and shift 1 + 0 - 6 + 4 = -1,
// so five digits give 12345 and the dropped 6 rounds it up to 12346, that is 1.2346.
bool ParseCurrency(QStringView text, QChar decimalSeparator, qint64& scaled)
{
    TNumberText number;
    if (!ScanNumberText(text, decimalSeparator, number))
        return false;
    // Digits D with IntDigits before the point: value = D x 10^(IntDigits + Exponent - len).
    // In ten-thousandths the power of ten is shift = that + 4.
    const QByteArray& digits = number.Digits;
    const qint64 shift = number.IntDigits + number.Exponent - digits.size() + 4;
    i128 value = 0;
    // One more than the largest qint64, since the magnitude is built without its sign and the
    // minimum has this magnitude. Stopping at the limit also keeps the 128-bit value from
    // overflowing on long input.
    const i128 limit = i128(std::numeric_limits<qint64>::max()) + 1;
    const qsizetype whole = shift >= 0 ? digits.size() : qMax<qint64>(0, digits.size() + shift);
    for (qsizetype k = 0; k < whole; ++k) {
        value = value * 10 + (digits.at(k) - '0');
        if (value > limit)
            return false;
    }
    if (shift > 0) {
        // A zero value ends the loop at once, so a zero with a huge exponent costs nothing and
        // stays valid.
        for (qint64 k = 0; k < shift && value != 0; ++k) {
            value *= 10;
            if (value > limit)
                return false;
        }
    } else if (whole < digits.size()) {
        // Dropped digits: round half to even.
        const char next = digits.at(whole);
        bool restZero = true;
        for (qsizetype k = whole + 1; k < digits.size(); ++k)
            if (digits.at(k) != '0')
                restZero = false;
        // If false, the number is below a tenth of a ten-thousandth and its first digit must not
        // round: 9e-6 has shift -2 and one digit, and gives 0. With 6e-5 the sum is 0, so the 6
        // counts and gives 0.0001.
        const bool fromDropped = shift + digits.size() >= 0;   // the first dropped digit is `next`
        if (fromDropped && (next > '5' || (next == '5' && (!restZero || value % 2 != 0))))
            ++value;
    }
    if (number.Negative)
        value = -value;
    // The limit above lets 2^63 through for either sign; here the positive one is refused.
    if (value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
        return false;
    scaled = qint64(value);
    return true;
}

} // namespace

Currency::Currency(double value)
{
    // nearbyint follows the current rounding mode, which by default takes halves to even.
    const double scaled = std::nearbyint(value * double(Scale));
    // Written as a negated range test so that NaN, which fails every comparison, raises too. The
    // upper bound is exclusive because 2^63 itself does not fit.
    if (!(scaled >= -0x1p63 && scaled < 0x1p63))
        throw EInvalidOp();
    FValue = qint64(scaled);
}

Currency Currency::FromInt64(qint64 value) { return FromScaled(Checked(i128(value) * Scale)); }

// Negating the smallest value has no 64-bit result, so it is widened first and raises.
Currency Currency::operator-() const { return FromScaled(Checked(-i128(FValue))); }

Currency& Currency::operator+=(Currency other)
{
    FValue = Checked(i128(FValue) + other.FValue);
    return *this;
}

Currency& Currency::operator-=(Currency other)
{
    FValue = Checked(i128(FValue) - other.FValue);
    return *this;
}

Currency& Currency::operator*=(Currency other)
{
    // Both factors carry the scale, so the product carries it twice and one is divided out: 1.5 *
    // 0.0001 is 15000 * 1 / 10000, a tie that rounds to 2, or 0.0002.
    FValue = Checked(DivideHalfEven(i128(FValue) * other.FValue, Scale));
    return *this;
}

Currency& Currency::operator/=(Currency other)
{
    if (other.FValue == 0)
        throw EZeroDivide();
    // Scaling the dividend first keeps the four decimals: 1 / 3 is 10000 * 10000 / 30000 = 3333,
    // or 0.3333.
    FValue = Checked(DivideHalfEven(i128(FValue) * Scale, other.FValue));
    return *this;
}

QString CurrToStr(Currency value) { return CurrToStr(value, UserFormatSettings()); }

QString CurrToStr(Currency value, const TFormatSettings& fs)
{
    // A precision of 19 covers the longest qint64, so no digit is rounded away.
    return DecimalToText(DecimalFromScaled(value.Scaled(), 4), ffGeneral, 19, 0, fs);
}

QString CurrToStrF(Currency value, TFloatFormat format, int digits)
{
    return CurrToStrF(value, format, digits, UserFormatSettings());
}

QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs)
{
    return DecimalToText(DecimalFromScaled(value.Scaled(), 4), format, 19, digits, fs);
}

QString FormatCurr(const QString& format, Currency value)
{
    return FormatCurr(format, value, UserFormatSettings());
}

QString FormatCurr(const QString& format, Currency value, const TFormatSettings& fs)
{
    return DecimalFormat(format, DecimalFromScaled(value.Scaled(), 4), 19, fs);
}

Currency StrToCurr(const QString& text) { return StrToCurr(text, UserFormatSettings()); }

Currency StrToCurr(const QString& text, const TFormatSettings& fs)
{
    qint64 scaled = 0;
    if (!ParseCurrency(text, fs.DecimalSeparator, scaled))
        RaiseConvertError(kmRtlMessages::InvalidCurrency, text);
    return Currency::FromScaled(scaled);
}

bool TryStrToCurr(const QString& text, Currency& value)
{
    return TryStrToCurr(text, value, UserFormatSettings());
}

// On failure Value keeps what it held before.
bool TryStrToCurr(const QString& text, Currency& value, const TFormatSettings& fs)
{
    qint64 scaled = 0;
    if (!ParseCurrency(text, fs.DecimalSeparator, scaled))
        return false;
    value = Currency::FromScaled(scaled);
    return true;
}

Currency StrToCurrDef(const QString& text, Currency defaultValue)
{
    return StrToCurrDef(text, defaultValue, UserFormatSettings());
}

Currency StrToCurrDef(const QString& text, Currency defaultValue, const TFormatSettings& fs)
{
    qint64 scaled = 0;
    return ParseCurrency(text, fs.DecimalSeparator, scaled) ? Currency::FromScaled(scaled) : defaultValue;
}

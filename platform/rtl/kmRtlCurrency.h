#pragma once
// Currency: a fixed-point number with four decimals held in 64 bits (-922337203685477.5808 ..
// 922337203685477.5807). Sums are exact; products and quotients round to the fourth decimal
// with halves to the even neighbour, as conversions from double do. Results beyond the range
// raise EInvalidOp, division by zero EZeroDivide.
#include "kmRtlDecimal.h"
#include "kmRtlErrors.h"
#include "kmRtlSettings.h"

#include <QString>
#include <compare>

class Currency {
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    constexpr Currency(int value) : FValue(qint64(value) * Scale) {}
    // Rounds to the fourth decimal (halves to even); raises EInvalidOp outside the range.
    explicit Currency(double value);
    static Currency FromInt64(qint64 value);   // whole units; raises EInvalidOp when too large
    static constexpr Currency FromScaled(qint64 scaled)
    {
        Currency c;
        c.FValue = scaled;
        return c;
    }

    constexpr qint64 Scaled() const { return FValue; }   // count of ten-thousandths
    double ToDouble() const { return double(FValue) / double(Scale); }

    Currency operator-() const;
    Currency& operator+=(Currency other);
    Currency& operator-=(Currency other);
    Currency& operator*=(Currency other);
    Currency& operator/=(Currency other);
    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    friend Currency operator*(Currency a, Currency b) { return a *= b; }
    friend Currency operator/(Currency a, Currency b) { return a /= b; }
    friend constexpr bool operator==(Currency a, Currency b) = default;
    friend constexpr auto operator<=>(Currency a, Currency b) = default;

private:
    qint64 FValue = 0;
};

// All significant digits in the general form: "1.5", "-0.0001", "922337203685477.5807".
QString CurrToStr(Currency value);
QString CurrToStr(Currency value, const TFormatSettings& fs);
// As FloatToStrF, on the exact digits of the value.
QString CurrToStrF(Currency value, TFloatFormat format, int digits);
QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs);
// As FormatFloat, on the exact digits of the value.
QString FormatCurr(const QString& format, Currency value);
QString FormatCurr(const QString& format, Currency value, const TFormatSettings& fs);
// Text to currency: the syntax of StrToFloat; digits beyond the fourth decimal round with
// halves to even. Raises EConvertError "'<text>' is not a valid floating point value".
Currency StrToCurr(const QString& text);
Currency StrToCurr(const QString& text, const TFormatSettings& fs);
bool TryStrToCurr(const QString& text, Currency& value);
bool TryStrToCurr(const QString& text, Currency& value, const TFormatSettings& fs);
Currency StrToCurrDef(const QString& text, Currency defaultValue);
Currency StrToCurrDef(const QString& text, Currency defaultValue, const TFormatSettings& fs);

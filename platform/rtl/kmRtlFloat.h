#pragma once
// Number conversions: floating-point and integer values to text and back, masks, rounding.
// Each conversion that depends on separators has a form with explicit settings and a form
// that uses the user's settings (UserFormatSettings()).
//
// Floating-point values are formatted from their 15 significant digits (the digits FloatToStr
// shows), and masks and fixed forms round those digits half away from zero: 1.005 with "0.00"
// gives 1.01, -2.5 with "0" gives -3. A value that rounds to zero never shows a minus sign.
// NaN and the infinities are written "NAN", "INF" and "-INF".
#include "kmRtlDecimal.h"
#include "kmRtlErrors.h"
#include "kmRtlSettings.h"

#include <QString>

// General form with 15 significant digits: fixed notation while the value has at most 15
// digits before the point and is at least 0.0001, else "1E20", "1.5E-5".
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& fs);

// ffGeneral: Precision significant digits, the exponent form with at least Digits (0..4)
// exponent digits; ffExponent: "-d.ddddE+dd" with Precision digits and at least Digits exponent
// digits; ffFixed: Digits decimals (0..18); ffNumber: as ffFixed with thousands separators;
// ffCurrency: as ffNumber laid out with CurrencyString, CurrencyFormat and NegCurrFormat. The
// fixed forms fall back to the general form when the value has more than Precision digits
// before the point. Precision is at most 18; above 15 the general and exponent forms show the
// double's exact digits.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& fs);

// Masks: "0" digit or zero, "#" digit or nothing, "." decimal point (first one), "," thousands
// separators, "E+" "E-" "e+" "e-" scientific with up to four "0" for the exponent digits, text in
// '...' or "...", ";" between the sections for positive, negative and zero values. An empty
// negative or zero section uses the positive one (with a minus sign for negatives); an empty
// mask or positive section gives FloatToStr. Other characters are copied.
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs);

// Text to double: blanks around, a sign, digits with DecimalSeparator, an exponent "E"/"e" with
// sign and digits. No thousands separators. Raises EConvertError
// "'<text>' is not a valid floating point value".
double StrToFloat(const QString& text);
double StrToFloat(const QString& text, const TFormatSettings& fs);
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs);
double StrToFloatDef(const QString& text, double defaultValue);
double StrToFloatDef(const QString& text, double defaultValue, const TFormatSettings& fs);

QString IntToStr(qint64 value);
QString UIntToStr(quint64 value);
// Upper-case hexadecimal with at least Digits digits; negative values as their two's
// complement in 32 or 64 bits.
QString IntToHex(qint32 value, int digits);
QString IntToHex(quint32 value, int digits);
QString IntToHex(qint64 value, int digits);
QString IntToHex(quint64 value, int digits);

// Text to integer: leading blanks, a sign, decimal digits, or hexadecimal digits after "$",
// "x", "X", "0x" or "0X" (hexadecimal values may fill all bits: "$FFFFFFFF" is -1). Raises
// EConvertError "'<text>' is not a valid integer value".
qint32 StrToInt(const QString& text);
qint64 StrToInt64(const QString& text);
bool TryStrToInt(const QString& text, qint32& value);
bool TryStrToInt64(const QString& text, qint64& value);
qint32 StrToIntDef(const QString& text, qint32 defaultValue);
qint64 StrToInt64Def(const QString& text, qint64 defaultValue);

// Rounding. Round: to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4);
// Trunc: towards zero. Both raise EInvalidOp for NaN, infinities and values beyond 64 bits.
qint64 Round(double value);
qint64 Trunc(double value);
double Int(double value);    // integer part, as a double
double Frac(double value);   // value - Int(value), with the value's sign
// To a multiple of 10^Digit (Digit -37..37) on the value's decimal digits (the shortest decimal
// that reads back as the value, so every digit above 10^Digit stays): RoundTo takes halves
// to the even neighbour (1.245 -> 1.24), SimpleRoundTo away from zero (1.245 -> 1.25,
// -1.235 -> -1.24).
double RoundTo(double value, int digit);
double SimpleRoundTo(double value, int digit = -2);

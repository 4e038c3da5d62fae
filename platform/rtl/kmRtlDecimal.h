#pragma once
// The decimal form behind every number conversion: a value as its significant digits and a
// decimal exponent, rounded half away from zero on those digits. Doubles enter with their 15
// significant digits (the value the user sees), currencies with all their digits.
#include "kmRtlSettings.h"

#include <QString>

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

struct TFloatRec {
    enum TKind : quint8 { fkFinite, fkNaN, fkPosInf, fkNegInf };
    TKind Kind = fkFinite;
    bool Negative = false;
    int Exponent = 0;   // value = 0.D1D2D3... x 10^Exponent
    int Count = 0;      // number of significant digits; no trailing zeros; 0 for zero
    char Digits[24] = {};

    bool IsZero() const { return Kind == fkFinite && Count == 0; }
    char Digit(int index) const { return index >= 0 && index < Count ? Digits[index] : '0'; }
};

// The value rounded half away from zero to Significant digits (1..18); values that lie exactly
// halfway between two decimals round away from zero too.
TFloatRec DecimalFromDouble(double value, int significant);
// A currency value given as its count of ten-thousandths: exact.
TFloatRec DecimalFromScaled(qint64 scaled, int scale);
// Keeps the first Keep digits, rounding half away from zero on the dropped ones (Keep may be
// 0 or negative: the value then rounds to zero or to one unit at that place).
void RoundDecimal(TFloatRec& rec, int keep);
// Keeps the first Keep digits with halves going to the even neighbour.
void RoundDecimalHalfEven(TFloatRec& rec, int keep);
// Reads the record back as a double (the nearest one).
double DecimalToDouble(const TFloatRec& rec);

// The forms of FloatToStrF and FormatFloat on a decimal.
QString DecimalToText(const TFloatRec& rec, TFloatFormat format, int precision, int digits,
                      const TFormatSettings& fs);
// GeneralPrecision: the significant digits of the general form that an empty format gives.
QString DecimalFormat(const QString& format, const TFloatRec& rec, int generalPrecision,
                      const TFormatSettings& fs);

// A number text split into its parts: sign, the mantissa digits without the decimal point,
// how many of them stood before the point, and the exponent. Accepts blanks around, a sign,
// digits with DecimalSeparator and an exponent "E"/"e" with sign and digits.
struct TNumberText {
    bool Negative = false;
    QByteArray Digits;
    qint64 IntDigits = 0;
    qint64 Exponent = 0;
};
bool ScanNumberText(QStringView text, QChar decimalSeparator, TNumberText& number);

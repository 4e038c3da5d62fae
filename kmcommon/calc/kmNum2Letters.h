#pragma once
// What the English and the Ukrainian number-to-words routines share: reading the options text
// and splitting an amount into its whole part and its subunit digits.
#include <QString>
#include <QtGlobal>

namespace kmNumWords {

// The options of "number_to_words", read from "Name=value|Name=value" (names in any case).
struct TNumWordsOptions {
    bool ShowZeroSubunits = false;
    bool ProcessSubunits = false;
    int Dimension = 2;           // decimal places of the subunits; never negative
    QString CurrencyCode;        // trimmed, lower case; empty for no currency
    QString Separator = QStringLiteral(" ");  // between the whole part and the subunits
    bool UnitsShortened = false;
    bool SubUnitsShortened = false;
    bool TypeFraction = false;   // "Type=fraction"
};

// Reads the options; a "SubunitsDimension" that is no whole number raises the conversion error.
TNumWordsOptions ReadNumWordsOptions(const QString& Options);

// An absolute amount brought to Dimension decimal places as the number format prints it with
// the mask "0.00..." (its 15 significant digits rounded half away from zero, so 1.045 gives
// 1 and "05"): the whole part and the fraction digits of that text. A whole part of more than
// 15 digits, which the format shows only in part, is taken exactly (up to
// 18,446,744,073,709,551,615) without fraction; a larger, infinite or undefined amount raises
// a conversion error instead of being written wrongly.
struct TNumWordsAmount {
    quint64 Whole = 0;
    QString FracDigits;
    bool FracIsZero() const;
};
TNumWordsAmount SplitAmount(double AbsValue, int Dimension);

// The places an amount is rounded to: with a currency the subunits are hundredths, so a
// dimension above 2 rounds to hundredths at once (rounding twice could make 100 cents).
inline int SplitDimension(const TNumWordsOptions& O)
{
    return O.CurrencyCode.isEmpty() ? O.Dimension : qMin(O.Dimension, 2);
}

// The subunit digits counted at Dimension places (not fewer than the digits given: zeros are
// appended).
QString SubunitsDigits(const QString& FracDigits, int Dimension);
// Those digits as a whole number; raises the conversion error when it does not fit in 64 bits.
quint64 SubunitsValue(const QString& Digits);

} // namespace kmNumWords

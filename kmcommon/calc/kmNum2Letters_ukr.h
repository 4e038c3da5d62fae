#pragma once
// Numbers written out in Ukrainian words: amounts with currency units and subunits in the
// right gender and plural form, decimal fractions, ordinal numbers and numerals with case
// endings. Stateless; used by the calculator's number-word functions.
#include <QString>
#include <QtGlobal>

// The currency of an amount; it also decides the gender of the units group.
enum class TCurrencyKindUkr { Dollar, Euro, Hryvnia };

// Words of Value: its whole part, the currency unit ("CurrencyCode" "usd", "eur", any other
// text hryvnia) or, with "Type=fraction", "ціла"/"цілих", and the subunits as digits or words.
// Amounts whose whole part reaches 2^64 raise the conversion error.
QString NumberToWordsUkr(double Value, const QString& Options);
// Digits of N, "-" and the ordinal ending for the case letter ("A" nominative to "F" locative)
// and the gender letter ("F" feminine, "N" neuter, any other masculine).
QString OrdinalNumberUkr(qint64 N, QChar CaseLetter, QChar GenderLetter);
// Digits of N with a case ending: nothing more for "A"; "-" and, for the locative, an ending.
QString QuantitativeNumeralUkr(qint64 N, QChar CaseLetter, QChar GenderLetter);

// Words of a whole number, each followed by a blank; the units group takes the gender of the
// currency kind (feminine for hryvnia), the thousands are always feminine. 0 gives "Нуль ".
QString IntToWordsUkr(quint64 N, TCurrencyKindUkr Kind);
// The unit or subunit word of the kind in the plural form that N asks for, or its short form.
QString CurrencyNameUkr(quint64 N, TCurrencyKindUkr Kind, bool Subunits, bool Shortened);
// "ціла" or "цілих" after the whole part of a decimal fraction.
QString WholePartNameUkr(quint64 W);
// "десята"/"десятих" ... "мільйонна"/"мільйонних" after the fraction digits; empty beyond 6.
QString FractionNameUkr(quint64 S, int Dimension);

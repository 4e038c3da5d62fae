#pragma once
// Numbers written out in English words: amounts with currency units and subunits, and ordinal
// numbers. Stateless; used by the calculator's functions "number_to_words", "ordinal_number"
// and "quantitative_numeral".
#include <QString>
#include <QtGlobal>

// Words of Value: its whole part, the currency unit when "CurrencyCode" is given, and the
// subunits as digits or words. Options: "Name=value" pairs separated by "|" (see the unit).
// Amounts whose whole part reaches 2^64 raise the conversion error.
QString NumberToWordsEng(double Value, const QString& Options);
// Digits of N followed by "st", "nd", "rd" or "th".
QString OrdinalNumberEng(qint64 N);
// English has no case endings for numerals: always empty.
QString QuantitativeNumeralEng(qint64 N);

// Words of a whole number without "and" or hyphens ("twenty one"); 0 gives an empty text. Parts
// are joined untrimmed, so a round left part keeps its blank ("one hundred  thousand").
QString IntToWordsEng(quint64 N);
// "dollar", "euro" or "hryvnia" for the currency code, with "s" unless N's last digit is 1.
QString UnitsNameEng(quint64 N, const QString& CurrencyCode);
// "cent" or "kopiyka" for the currency code, with "s" unless N's last digit is 1.
QString SubunitsNameEng(quint64 N, const QString& CurrencyCode);

/*
 * Writes amounts out in English words and puts ordinal suffixes behind digits. NumberToWordsEng
 * reads the options, splits the absolute amount once and builds its text from left to right: whole
 * part, unit name, subunits and their name, with the sign put in front last. IntToWordsEng builds
 * whole numbers by recursion and can leave a blank at the end, which WholeWords trims.
 */
#include "kmNum2Letters_eng.h"

#include "kmNum2Letters.h"

using namespace kmNumWords;

namespace {

const char* const OnesEng[20] = {
    "", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
    "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
    "nineteen"};
const char* const TensEng[10] = {
    "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

struct TScaleEng {
    quint64 Value;
    // Holds a blank on both sides, as the words around it are appended directly.
    const char* Joiner;
};
// Largest first; the 64-bit range ends in the quintillions.
const TScaleEng ScalesEng[] = {
    {1000000000000000000ull, " quintillion "}, {1000000000000000ull, " quadrillion "},
    {1000000000000ull, " trillion "}, {1000000000ull, " billion "}, {1000000ull, " million "},
    {1000ull, " thousand "}};

bool EndsInOne(quint64 N)
{
    return N % 10 == 1;
}

QString WholeWords(quint64 N)
{
    const QString w = IntToWordsEng(N).trimmed();
    return w.isEmpty() ? QStringLiteral("zero") : w;
}

} // namespace

QString IntToWordsEng(quint64 N)
{
    // Ends the recursion: a zero rest adds nothing, so 100 gives "one hundred " and not "one
    // hundred zero".
    if (N == 0)
        return QString();
    if (N < 20)
        return QLatin1String(OnesEng[N]);
    if (N < 100)
        return QLatin1String(TensEng[N / 10]) + QLatin1Char(' ') + IntToWordsEng(N % 10);
    if (N < 1000)
        return QLatin1String(OnesEng[N / 100]) + QLatin1String(" hundred ") + IntToWordsEng(N % 100);
    // The first scale that fits must be the largest, which keeps the left part below 1000:
    // 2,003,000 splits into 2 and 3000, then 3000 into 3 and 0.
    for (const TScaleEng& s : ScalesEng)
        if (N >= s.Value)
            return IntToWordsEng(N / s.Value) + QLatin1String(s.Joiner) + IntToWordsEng(N % s.Value);
    return QString();
}

QString UnitsNameEng(quint64 N, const QString& CurrencyCode)
{
    // The comparison needs a lower-case code, as the options reader delivers it; a code other than
    // these two counts as dollars.
    QString w = CurrencyCode == QLatin1String("uah")   ? QStringLiteral("hryvnia")
                : CurrencyCode == QLatin1String("eur") ? QStringLiteral("euro")
                                                       : QStringLiteral("dollar");
    if (!EndsInOne(N))
        w += QLatin1Char('s');
    return w;
}

QString SubunitsNameEng(quint64 N, const QString& CurrencyCode)
{
    QString w = CurrencyCode == QLatin1String("uah") ? QStringLiteral("kopiyka") : QStringLiteral("cent");
    if (!EndsInOne(N))
        w += QLatin1Char('s');
    return w;
}

QString NumberToWordsEng(double Value, const QString& Options)
{
    TNumWordsOptions o = ReadNumWordsOptions(Options);
    const TNumWordsAmount a = SplitAmount(qAbs(Value), SplitDimension(o));
    const bool hasCurrency = !o.CurrencyCode.isEmpty();
    QString text = Value == 0 ? QStringLiteral("zero") : WholeWords(a.Whole);
    if (hasCurrency) {
        text += QLatin1Char(' ') + UnitsNameEng(a.Whole, o.CurrencyCode);
        // Set only after the split, so the amount is still rounded by the option: with a dimension
        // of 1, 2.25 gives "3", which is then padded to "30" cents.
        o.Dimension = 2;
    }
    if ((!a.FracIsZero() || o.ShowZeroSubunits) && (o.ProcessSubunits || o.Dimension > 0)) {
        const QString digits = SubunitsDigits(a.FracDigits, o.Dimension);
        if (o.ProcessSubunits)
            text += o.Separator + WholeWords(SubunitsValue(digits));
        else if (o.Dimension > 0)
            text += o.Separator + digits;
        if (hasCurrency)
            text += QLatin1Char(' ') + SubunitsNameEng(SubunitsValue(digits), o.CurrencyCode);
    }
    if (Value < 0)
        text.prepend(QLatin1String("minus "));
    return text;
}

QString OrdinalNumberEng(qint64 N)
{
    // Negated as unsigned, because the lowest qint64 has no positive counterpart in its own type.
    const quint64 a = N < 0 ? quint64(0) - quint64(N) : quint64(N);
    const char* suffix = "th";
    if (a < 4 || a > 20) {
        switch (a % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return QString::number(N) + QLatin1String(suffix);
}

QString QuantitativeNumeralEng(qint64 /*N*/)
{
    return QString();
}

/*
 * Writes amounts, decimal fractions and numerals in Ukrainian, where the number decides the form
 * of the noun behind it and the noun decides the gender of 1 and 2. NumberToWordsUkr reads the
 * options, splits the absolute amount and appends the whole part, its noun and the subunits, then
 * puts the sign in front. IntToWordsUkr walks the number in groups of three digits, and
 * GroupToWordsUkr returns both the words of a group and the form class for the scale word. The
 * ordinal and numeral routines stand apart and only add endings to digits.
 */
#include "kmNum2Letters_ukr.h"

#include "kmNum2Letters.h"

using namespace kmNumWords;

namespace {

// The three noun forms after a number: one (ends in 1 but not 11), few (ends in 2 to 4 but
// not 12 to 14), many (all others).
enum TFormClass { fcOne, fcFew, fcMany };

// One noun in its three counted forms and its abbreviation. The scale words leave Short empty,
// since only CurrencyNameUkr reads it.
struct TNounForms {
    const char* One;
    const char* Few;
    const char* Many;
    const char* Short;
    QString Form(TFormClass F) const
    {
        // The literals are UTF-8 bytes, so they need fromUtf8; a Latin-1 conversion would garble
        // the Cyrillic letters.
        return QString::fromUtf8(F == fcOne ? One : F == fcFew ? Few : Many);
    }
};

// Masculine forms, indexed by the number itself; GroupToWordsUkr replaces 1 and 2 when a feminine
// noun follows.
const char* const UnitsUkr[20] = {
    "", "один", "два", "три", "чотири", "п`ять", "шість", "сім", "вісім", "дев`ять",
    "десять", "одинадцять", "дванадцять", "тринадцять", "чотирнадцять", "п`ятнадцять",
    "шістнадцять", "сімнадцять", "вісімнадцять", "дев`ятнадцять"};
// Indexed by the tens digit; entries 0 and 1 are not read, because 10 to 19 come from UnitsUkr.
const char* const TensUkr[10] = {
    "", "", "двадцять", "тридцять", "сорок", "п`ятдесят", "шістдесят", "сімдесят",
    "вісімдесят", "дев`яносто"};
const char* const HundredsUkr[10] = {
    "", "сто", "двісті", "триста", "чотириста", "п`ятсот", "шістсот", "сімсот", "вісімсот",
    "дев`ятсот"};

struct TScaleUkr {
    quint64 Value;
    TNounForms Words;
    // Gender of the scale word, which the group in front of it must match: "дві тисячі" but "два
    // мільйони".
    bool Feminine;
};
// Largest first; the 64-bit range ends in the quintillions. Only the thousand is feminine.
const TScaleUkr ScalesUkr[] = {
    {1000000000000000000ull, {"квінтильйон", "квінтильйони", "квінтильйонів", ""}, false},
    {1000000000000000ull, {"квадрильйон", "квадрильйони", "квадрильйонів", ""}, false},
    {1000000000000ull, {"трильйон", "трильйони", "трильйонів", ""}, false},
    {1000000000ull, {"мільярд", "мільярди", "мільярдів", ""}, false},
    {1000000ull, {"мільйон", "мільйони", "мільйонів", ""}, false},
    {1000ull, {"тисяча", "тисячі", "тисяч", ""}, true}};

const TNounForms DollarUkr{"долар", "долари", "доларів", "дол."};
// The word does not change with the number, so all three forms are equal.
const TNounForms EuroUkr{"євро", "євро", "євро", "євр."};
const TNounForms HryvniaUkr{"гривня", "гривні", "гривень", "грн."};
const TNounForms CentUkr{"цент", "центи", "центів", "цент."};
const TNounForms KopiykaUkr{"копійка", "копійки", "копійок", "коп."};

// Form class of a number from its last two digits.
TFormClass FormOf(quint64 N)
{
    // The teens are tested before the last digit: 11 and 111 are "many", while 21 is "one".
    const quint64 lastTwo = N % 100;
    if (lastTwo >= 11 && lastTwo <= 14)
        return fcMany;
    switch (N % 10) {
    case 1: return fcOne;
    case 2: case 3: case 4: return fcFew;
    default: return fcMany;
    }
}

// Words of the last three digits of N, each followed by a blank. The words for 1 and 2 are
// feminine ("одна", "дві") when Feminine is set.
QString GroupToWordsUkr(quint64 N, bool Feminine, TFormClass& Form)
{
    QString s;
    const int g = int(N % 1000);
    const int hundreds = g / 100, tensUnits = g % 100, tens = tensUnits / 10, units = g % 10;
    // Stays in force for an empty units digit and for 10 to 19, which return early: 12 thousand is
    // "дванадцять тисяч", not "тисячі".
    Form = fcMany;
    auto add = [&s](const char* w) {
        s += QString::fromUtf8(w);
        s += QLatin1Char(' ');
    };
    if (hundreds != 0)
        add(HundredsUkr[hundreds]);
    if (tens == 1) {
        add(UnitsUkr[tensUnits]);  // 10 to 19
        return s;
    }
    if (tens != 0)
        add(TensUkr[tens]);
    if (units != 0) {
        if (Feminine && units == 1)
            add("одна");
        else if (Feminine && units == 2)
            add("дві");
        else
            add(UnitsUkr[units]);
        // Only 1 to 9 get here, so the last case means 5 to 9. With Feminine set, 21 gives
        // "двадцять одна " and the form for "тисяча".
        Form = units == 1 ? fcOne : units <= 4 ? fcFew : fcMany;
    }
    return s;
}

TCurrencyKindUkr KindOf(const QString& CurrencyCode)
{
    if (CurrencyCode == QLatin1String("usd"))
        return TCurrencyKindUkr::Dollar;
    if (CurrencyCode == QLatin1String("eur"))
        return TCurrencyKindUkr::Euro;
    // An empty code ends here too, which makes plain numbers and decimal fractions feminine, as in
    // "одна ціла".
    return TCurrencyKindUkr::Hryvnia;
}

} // namespace

QString IntToWordsUkr(quint64 N, TCurrencyKindUkr Kind)
{
    QString s;
    TFormClass form = fcMany;
    for (const TScaleUkr& scale : ScalesUkr) {
        // Cuts out the three digits that belong to this scale: for 21,002 the thousands group is
        // 21, and the remaining 2 is added after the loop.
        const quint64 group = (N / scale.Value) % 1000;
        // An empty group must drop its scale word as well: 1,000,005 is "один мільйон п`ять" with
        // no thousands in between.
        if (group == 0)
            continue;
        s += GroupToWordsUkr(group, scale.Feminine, form);
        s += scale.Words.Form(form);
        s += QLatin1Char(' ');
    }
    // The units group agrees with the currency: hryvnias (and plain numbers) are feminine.
    s += GroupToWordsUkr(N % 1000, Kind == TCurrencyKindUkr::Hryvnia, form);
    // Every group that is not zero adds words, so the text is empty only when N is 0.
    if (s.isEmpty())
        s = QStringLiteral("Нуль ");
    return s;
}

QString CurrencyNameUkr(quint64 N, TCurrencyKindUkr Kind, bool Subunits, bool Shortened)
{
    // Dollar and euro share the cent; only the hryvnia has the kopiyka.
    const TNounForms& w = Subunits ? (Kind == TCurrencyKindUkr::Hryvnia ? KopiykaUkr : CentUkr)
                          : Kind == TCurrencyKindUkr::Dollar ? DollarUkr
                          : Kind == TCurrencyKindUkr::Euro   ? EuroUkr
                                                             : HryvniaUkr;
    // The short form does not depend on N.
    return Shortened ? QString::fromUtf8(w.Short) : w.Form(FormOf(N));
}

QString WholePartNameUkr(quint64 W)
{
    return QString::fromUtf8(FormOf(W) == fcOne ? "ціла" : "цілих");
}

QString FractionNameUkr(quint64 S, int Dimension)
{
    // Both tables are indexed by Dimension - 1, from tenths at 1 to millionths at 6; the range
    // check below keeps the index inside them.
    static const char* const singular[] = {"десята", "сота", "тисячна", "десятитисячна",
                                           "стотисячна", "мільйонна"};
    static const char* const plural[] = {"десятих", "сотих", "тисячних", "десятитисячних",
                                         "стотисячних", "мільйонних"};
    if (Dimension < 1 || Dimension > 6)
        return QString();
    // Few and many share the plural here: 21 hundredths take "сота", but 2 and 5 take "сотих".
    return QString::fromUtf8(FormOf(S) == fcOne ? singular[Dimension - 1] : plural[Dimension - 1]);
}

QString NumberToWordsUkr(double Value, const QString& Options)
{
    TNumWordsOptions o = ReadNumWordsOptions(Options);
    const TNumWordsAmount a = SplitAmount(qAbs(Value), SplitDimension(o));
    const bool hasCurrency = !o.CurrencyCode.isEmpty();
    const TCurrencyKindUkr kind = KindOf(o.CurrencyCode);
    // A currency takes precedence over "Type=fraction", so the text never has both a unit name and
    // "ціла". For example, 21.05 as a fraction with subunits in words and two places is "двадцять
    // одна ціла п`ять сотих".
    const bool fraction = !hasCurrency && o.TypeFraction;
    QString text = Value == 0 ? QStringLiteral("нуль") : IntToWordsUkr(a.Whole, kind).trimmed();
    if (hasCurrency) {
        text += QLatin1Char(' ') + CurrencyNameUkr(a.Whole, kind, false, o.UnitsShortened);
        // Comes after the split, so the option still governs the rounding while the digits are
        // padded to hundredths: "5" from one decimal place becomes "50" and is named as 50
        // subunits.
        o.Dimension = 2;
    } else if (fraction) {
        text += QLatin1Char(' ') + WholePartNameUkr(a.Whole);
    }
    if ((!a.FracIsZero() || o.ShowZeroSubunits) && (o.ProcessSubunits || o.Dimension > 0)) {
        const QString digits = SubunitsDigits(a.FracDigits, o.Dimension);
        // The same kind is passed for the subunits, since their gender follows the currency: "одна
        // копійка" but "один цент".
        if (o.ProcessSubunits)
            text += o.Separator + IntToWordsUkr(SubunitsValue(digits), kind).trimmed();
        else if (o.Dimension > 0)
            text += o.Separator + digits;
        if (hasCurrency)
            text += QLatin1Char(' ') + CurrencyNameUkr(SubunitsValue(digits), kind, true, o.SubUnitsShortened);
        else if (fraction && o.Dimension <= 6)
            text += QLatin1Char(' ') + FractionNameUkr(SubunitsValue(digits), o.Dimension);
    }
    if (Value < 0)
        text.prepend(QStringLiteral("мінус "));
    return text;
}

QString OrdinalNumberUkr(qint64 N, QChar CaseLetter, QChar GenderLetter)
{
    const QChar g = GenderLetter.toUpper();
    // Column of the endings table; a letter other than F or N falls to masculine.
    const int gender = g == QLatin1Char('F') ? 0 : g == QLatin1Char('N') ? 1 : 2;
    // Rows: genitive, dative, accusative, instrumental, locative, nominative; columns:
    // feminine, neuter, masculine.
    static const char* const endings[6][3] = {
        {"ої", "го", "го"}, {"ій", "му", "му"}, {"у", "й", "е"},
        {"ою", "им", "им"}, {"ій", "му", "му"}, {"а", "е", "й"}};
    const QChar c = CaseLetter.toUpper();
    // The nominative row is the default, so "A" and letters outside B to F use it. "B" maps to row
    // 0: 3 with "B" and "F" gives "3-ої".
    int row = 5;
    if (c >= QLatin1Char('B') && c <= QLatin1Char('F'))
        row = c.unicode() - 'B';
    return QString::number(N) + QLatin1Char('-') + QString::fromUtf8(endings[row][gender]);
}

QString QuantitativeNumeralUkr(qint64 N, QChar CaseLetter, QChar GenderLetter)
{
    QString s = QString::number(N);
    if (CaseLetter == QLatin1Char('A'))
        return s;
    s += QLatin1Char('-');
    if (CaseLetter != QLatin1Char('F') && CaseLetter != QLatin1Char('f'))
        return s;
    // The ending follows the magnitude; unsigned negation also covers the lowest qint64, which has
    // no positive counterpart.
    const quint64 a = N < 0 ? quint64(0) - quint64(N) : quint64(N);
    if (a >= 5 && a <= 20)
        return s + QStringLiteral("и");
    switch (a % 10) {
    // Gender matters only for a last digit of 1: 21 gives "21-й" for "F" and "21-му" otherwise.
    // The letter must be a capital here.
    case 1: return s + (GenderLetter == QLatin1Char('F') ? QStringLiteral("й") : QStringLiteral("му"));
    case 2: case 3: case 4: return s + QStringLiteral("х");
    default: return s + QStringLiteral("и");
    }
}

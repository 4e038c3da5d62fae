// Amounts, fractions, ordinals and numerals written out in English and Ukrainian words.
#include "kmNum2Letters_eng.h"
#include "kmNum2Letters_ukr.h"

#include "kmRtl.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// One row serves both languages: the amount, its options and the exact text wanted back. Options
// are Key=value pairs joined by "|", and an empty string asks for plain words. Keys and values are
// matched loosely, so "currencycode= UAH " still selects hryvnias despite its letter case and
// blanks.
struct WordsCase {
    // A decimal literal is stored as the nearest binary value, so 2.675 is really held a little
    // below 2.675. Its row still wants 68 cents, which rounding the raw binary value would not
    // give.
    double value;
    const char* options;
    const char* expected;
};

// SubunitsDimension sets how many fraction digits remain: 3.14159 with 4 becomes 3.1416 and ends
// in "1416", 2.5 with 0 rounds to three, and -3 gives the same as 0. A currency shows two digits
// even with dimension 3, so 1.234 reads 23 cents. A zero fraction is dropped unless
// ShowZeroSubunits is set, and the unknown code xyz falls back to dollars. The value
// 18446744073709549568 is the largest double below 2^64.
const WordsCase EnglishCases[] = {
    {1234.56, "", "one thousand two hundred thirty four 56"},
    {1234.56, "CurrencyCode=usd", "one thousand two hundred thirty four dollars 56 cents"},
    {1234.56, "CurrencyCode=usd|ProcessSubunits=true", "one thousand two hundred thirty four dollars fifty six cents"},
    {21, "CurrencyCode=usd", "twenty one dollar"},
    {11, "CurrencyCode=usd", "eleven dollar"},
    {0.5, "CurrencyCode=usd", "zero dollars 50 cents"},
    {100000, "", "one hundred  thousand"},
    {20, "", "twenty"},
    {5, "ShowZeroSubunits=true", "five 00"},
    {5, "ShowZeroSubunits= TRUE |ProcessSubunits=true", "five zero"},
    {-0.001, "", "minus zero"},
    {0, "", "zero"},
    {1.01, "currencycode= UAH ", "one hryvnia 01 kopiyka"},
    {2, "CurrencyCode=eur|ShowZeroSubunits=true", "two euros 00 cents"},
    {1.5, "CurrencyCode=xyz|UnitsSubunitsSeparator= and ", "one dollar and 50 cents"},
    {1.234, "SubunitsDimension=3|CurrencyCode=usd", "one dollar 23 cents"},
    {3.14159, "SubunitsDimension=4", "three 1416"},
    {2.5, "SubunitsDimension=0", "three"},
    {0.5, "SubunitsDimension=25", "zero 5000000000000000000000000"},
    {2.5, "SubunitsDimension=-3", "three"},
    {0.125, "", "zero 13"},
    {1000000, "", "one million"},
    {1001001, "", "one million one thousand one"},
    // Beyond 32 bits the amounts stay exact instead of wrapping around.
    {4294967296.0, "", "four billion two hundred ninety four million nine hundred sixty seven thousand two hundred ninety six"},
    {4294967296.75, "CurrencyCode=usd", "four billion two hundred ninety four million nine hundred sixty seven thousand two hundred ninety six dollars 75 cents"},
    {1e15, "", "one quadrillion"},
    {5e12, "CurrencyCode=usd", "five trillion dollars"},
    {18446744073709549568.0, "", "eighteen quintillion four hundred forty six quadrillion seven hundred forty four trillion seventy three billion seven hundred nine million five hundred forty nine thousand five hundred sixty eight"},
    // Rounding the fraction up carries into the whole units rather than giving 100 cents.
    {1.999, "SubunitsDimension=3|CurrencyCode=usd", "two dollars"},
    {1.995, "CurrencyCode=usd|ShowZeroSubunits=true", "two dollars 00 cents"},
    // Whole part and subunits come from the figure the number format prints (1.045 -> "1.05").
    {1.045, "CurrencyCode=usd", "one dollar 05 cents"},
    {1.045, "CurrencyCode=usd|ProcessSubunits=true", "one dollar five cents"},
    {1.005, "", "one 01"},
    {2.675, "CurrencyCode=eur", "two euros 68 cents"},
    {0.995, "CurrencyCode=usd", "one dollar"},
    {1.0005, "SubunitsDimension=3", "one 001"},
    {8.325, "SubunitsDimension=2", "eight 33"},
    {1234567890123.455, "CurrencyCode=usd", "one trillion two hundred thirty four billion five hundred sixty seven million eight hundred ninety  thousand one hundred twenty three dollars 46 cents"},
};

// The noun follows the last digits: 21 takes гривня, 1234 takes гривні, but 12 takes гривень
// because the teens do not go by their last digit. Without a currency the number is feminine, as
// in дві for -2. Type=fraction names the denominator, so 7.125 with three digits ends in тисячних,
// while 1.5 with eight digits shows bare figures. The sum 5e12 + 1 is below 2^53, so the double
// holds the final unit exactly. The apostrophe is a backtick and has to stay one for the texts to
// match.
const WordsCase UkrainianCases[] = {
    {1234.56, "CurrencyCode=uah", "одна тисяча двісті тридцять чотири гривні 56 копійок"},
    {21, "CurrencyCode=uah", "двадцять одна гривня"},
    {12, "CurrencyCode=uah", "дванадцять гривень"},
    {2, "CurrencyCode=usd", "два долари"},
    {1.5, "Type=fraction|SubunitsDimension=1|ProcessSubunits=true", "одна ціла п`ять десятих"},
    {0.5, "CurrencyCode=uah|ProcessSubunits=true", "Нуль гривень п`ятдесят копійок"},
    {-2, "", "мінус дві"},
    {0, "", "нуль"},
    {0, "CurrencyCode=uah", "нуль гривень"},
    {1, "CurrencyCode=eur", "один євро"},
    {3.01, "CurrencyCode=usd|ProcessSubunits=true", "три долари один цент"},
    {5.25, "CurrencyCode=uah|UnitsShortened=true|SubUnitsShortened=true", "п`ять грн. 25 коп."},
    {14.22, "CurrencyCode=uah|ProcessSubunits=true|UnitsSubunitsSeparator=, ", "чотирнадцять гривень, двадцять дві копійки"},
    {1000000, "CurrencyCode=uah", "один мільйон гривень"},
    {3.25, "Type=fraction", "три цілих 25 сотих"},
    {1.5, "Type=fraction|SubunitsDimension=8", "одна ціла 50000000"},
    {7.125, "Type= Fraction |SubunitsDimension=3|ProcessSubunits=true", "сім цілих сто двадцять п`ять тисячних"},
    // The thousands are feminine whatever the currency.
    {1001, "CurrencyCode=usd", "одна тисяча один долар"},
    {2002, "CurrencyCode=eur", "дві тисячі два євро"},
    {21000, "CurrencyCode=usd", "двадцять одна тисяча доларів"},
    // Eleven takes the plural like the currency words do.
    {11.5, "Type=fraction|SubunitsDimension=1|ProcessSubunits=true", "одинадцять цілих п`ять десятих"},
    {0.11, "Type=fraction|ProcessSubunits=true", "Нуль цілих одинадцять сотих"},
    {111.21, "Type=fraction|ProcessSubunits=true", "сто одинадцять цілих двадцять одна сота"},
    // Beyond 31 bits the whole part is written out instead of left empty.
    {2147483648.0, "CurrencyCode=uah", "два мільярди сто сорок сім мільйонів чотириста вісімдесят три тисячі шістсот сорок вісім гривень"},
    {1e18, "", "один квінтильйон"},
    {2e15, "CurrencyCode=usd", "два квадрильйони доларів"},
    {5e12 + 1, "CurrencyCode=uah", "п`ять трильйонів одна гривня"},
};

} // namespace

TEST(NumberToWords, EnglishAmounts)
{
    // EXPECT_EQ lets the loop run on after a mismatch. The options are printed with the value
    // because several rows share an amount, such as 1234.56.
    for (const WordsCase& c : EnglishCases)
        EXPECT_EQ(NumberToWordsEng(c.value, QString::fromUtf8(c.options)), QString::fromUtf8(c.expected))
            << c.value << " " << c.options;
}

TEST(NumberToWords, UkrainianAmounts)
{
    // The Cyrillic texts are narrow literals, so fromUtf8 yields the right letters as long as the
    // source is stored and compiled as UTF-8.
    for (const WordsCase& c : UkrainianCases)
        EXPECT_EQ(NumberToWordsUkr(c.value, QString::fromUtf8(c.options)), QString::fromUtf8(c.expected))
            << c.value << " " << c.options;
}

TEST(NumberToWords, AmountsBeyondSixtyFourBitsAndBadDimensionsRaise)
{
    // 2^64 is the next double after the largest amount in the English table, so the two rows mark
    // both sides of the limit. -1e20 shows that the limit applies to the magnitude and not just to
    // positive amounts.
    for (double v : {18446744073709551616.0, 1e30, -1e20}) {
        EXPECT_THROW(NumberToWordsEng(v, QString()), EConvertError) << v;
        EXPECT_THROW(NumberToWordsUkr(v, QString()), EConvertError) << v;
    }
    // The dimension has to be a whole number. Text and 1.5 both raise instead of falling back to
    // the two digits used when the option is absent.
    EXPECT_THROW(NumberToWordsEng(1.5, QStringLiteral("SubunitsDimension=x")), EConvertError);
    EXPECT_THROW(NumberToWordsUkr(1.5, QStringLiteral("SubunitsDimension=1.5")), EConvertError);
    // Printed as figures, 25 fraction digits are accepted, as a row of the English table shows. In
    // words the fraction would be the number 5e24, far above 2^64 (about 1.8e19), and the call
    // raises.
    EXPECT_THROW(NumberToWordsEng(0.5, QStringLiteral("SubunitsDimension=25|ProcessSubunits=true")), EConvertError);
}

TEST(NumberToWords, WordsOfEveryNumberBelowAThousandReadBack)
{
    // An independent reading: parse the English words back into the number.
    auto readBack = [](const QString& words) {
        // The index of a word is its value. The empty entry at 0 keeps the list aligned and cannot
        // match, because SkipEmptyParts drops empty words. Being static, the list is built once
        // for the 999 calls.
        static const QStringList ones = {"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                                         "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
                                         "seventeen", "eighteen", "nineteen"};
        // Two placeholders make the index equal the tens digit, so "forty" at index 4 counts 40.
        // Ten to nineteen are found in the other list.
        static const QStringList tens = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
        int n = 0;
        for (const QString& w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Words add up from left to right, and "hundred" multiplies the sum so far: three
            // hundred forty two runs 3, 300, 340, 342. An unknown word gives -1, which none of the
            // tested numbers equals.
            if (w == QLatin1String("hundred"))
                n *= 100;
            else if (ones.contains(w))
                n += int(ones.indexOf(w));
            else if (tens.contains(w))
                n += 10 * int(tens.indexOf(w));
            else
                return -1;
        }
        return n;
    };
    // Zero is left out because its word is in neither list, and the loop stops before 1000 because
    // "thousand" would be unknown too.
    for (int n = 1; n < 1000; ++n)
        EXPECT_EQ(readBack(NumberToWordsEng(n, QString())), n);
}

TEST(NumberToWords, Ordinals)
{
    const struct {
        // 64 bits wide so that 4294967296, which is 2^32, arrives whole. Cut to 32 bits it would
        // become 0.
        qint64 n;
        const char* text;
    } english[] = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"}, {20, "20th"},
                   {21, "21st"}, {22, "22nd"}, {111, "111st"}, {0, "0th"}, {4294967296LL, "4294967296th"},
                   {-1, "-1st"}};
    for (const auto& c : english)
        EXPECT_EQ(OrdinalNumberEng(c.n), QString::fromUtf8(c.text)) << c.n;

    const struct {
        qint64 n;
        // The ending depends on the number and on both letters: with 'A' the number 7 gets -е for
        // 'N' and -а for 'F'. Lower-case letters are accepted as well, and the unknown 'Z' or a
        // null character still yields 7-й.
        char caseLetter, gender;
        const char* text;
    } ukrainian[] = {{3, 'F', 'F', "3-ій"}, {3, 'A', 'M', "3-й"}, {3, 'D', 'M', "3-е"}, {5, 'b', 'n', "5-го"},
                     {2, 'E', 'F', "2-ою"}, {2, 'c', 'f', "2-ій"}, {7, 'D', 'F', "7-у"}, {7, 'D', 'N', "7-й"},
                     {7, 'A', 'N', "7-е"}, {7, 'A', 'F', "7-а"}, {7, 'Z', 'M', "7-й"}, {7, '\0', '\0', "7-й"}};
    for (const auto& c : ukrainian)
        EXPECT_EQ(OrdinalNumberUkr(c.n, QLatin1Char(c.caseLetter), QLatin1Char(c.gender)), QString::fromUtf8(c.text))
            << c.n << c.caseLetter << c.gender;
}

TEST(NumberToWords, QuantitativeNumerals)
{
    const struct {
        qint64 n;
        // The last digit picks the ending unless the number is a teen: with 'F' and 'M', 21 gives
        // 21-му, but 11 gives 11-и, the same ending as 20 and 0.
        char caseLetter, gender;
        const char* text;
    } cases[] = {{2, 'F', 'M', "2-х"}, {1, 'F', 'F', "1-й"}, {1, 'f', 'f', "1-му"}, {21, 'F', 'M', "21-му"},
                 {7, 'B', 'M', "7-"}, {7, 'a', 'M', "7-"}, {7, 'A', 'M', "7"}, {11, 'F', 'M', "11-и"},
                 {20, 'F', 'M', "20-и"}, {0, 'F', 'M', "0-и"}, {34, 'f', 'M', "34-х"}};
    for (const auto& c : cases)
        EXPECT_EQ(QuantitativeNumeralUkr(c.n, QLatin1Char(c.caseLetter), QLatin1Char(c.gender)),
                  QString::fromUtf8(c.text))
            << c.n << c.caseLetter << c.gender;
    // The English counterpart returns no text for 5. Qt treats null and empty strings as equal, so
    // either one would pass here.
    EXPECT_EQ(QuantitativeNumeralEng(5), QString());
}

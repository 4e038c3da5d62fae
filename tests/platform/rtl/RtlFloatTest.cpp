// Number conversions: masks, general and fixed forms, text to number, rounding.
#include "RtlTestSupport.h"
#include "kmRtlFloat.h"
#include "kmTestSupport.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace {

// Checks how doubles and integers become text, how text becomes numbers, and how values are
// rounded. Hand-written tables come first and fix the exact output, including error messages,
// ties, signed zeros and range limits. Random cross-checks follow: RandomDoubles supplies values,
// HexFloat passes them to Python without loss, and a short script recomputes each result with
// decimal or float. Formatting rounds to a limited number of significant decimal digits, with ties
// away from zero, so many expected texts differ from what rounding the exact binary value would
// give.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// One formatting example, used with both the invariant and the German settings. Mask and Expected
// are read as UTF-8, and Expected holds only for the settings the test passes in.
struct TMaskCase {
    const char* Mask;
    double Value;
    const char* Expected;
};

// The classic mask examples, the masks the report designer offers, and the
// cases around them: rounding ties, negative zero, sections, literals, exponents, extremes.
const TMaskCase MaskCases[] = {
    {"", 1234, "1234"}, {"", -1234, "-1234"}, {"", 0.5, "0.5"}, {"", 0, "0"},
    {"0", 1234, "1234"}, {"0", -1234, "-1234"}, {"0", 0.5, "1"}, {"0", 0, "0"},
    {"0.00", 1234, "1234.00"}, {"0.00", -1234, "-1234.00"}, {"0.00", 0.5, "0.50"}, {"0.00", 0, "0.00"},
    {"#.##", 1234, "1234"}, {"#.##", -1234, "-1234"}, {"#.##", 0.5, ".5"}, {"#.##", 0, ""},
    {"#,##0.00", 1234, "1,234.00"}, {"#,##0.00", -1234, "-1,234.00"}, {"#,##0.00", 0.5, "0.50"}, {"#,##0.00", 0, "0.00"},
    {"#,##0.00;(#,##0.00)", 1234, "1,234.00"}, {"#,##0.00;(#,##0.00)", -1234, "(1,234.00)"},
    {"#,##0.00;(#,##0.00)", 0.5, "0.50"}, {"#,##0.00;(#,##0.00)", 0, "0.00"},
    {"#,##0.00;;Zero", 1234, "1,234.00"}, {"#,##0.00;;Zero", -1234, "-1,234.00"},
    {"#,##0.00;;Zero", 0.5, "0.50"}, {"#,##0.00;;Zero", 0, "Zero"},
    {"0.000E+00", 1234, "1.234E+03"}, {"0.000E+00", -1234, "-1.234E+03"}, {"0.000E+00", 0.5, "5.000E-01"}, {"0.000E+00", 0, "0.000E+00"},
    {"#.###E-0", 1234, "1.234E3"}, {"#.###E-0", -1234, "-1.234E3"}, {"#.###E-0", 0.5, "5E-1"}, {"#.###E-0", 0, "0E0"},
    // Masks of the report designer.
    {"#,##", 1234567, "1,234,567"}, {"#,##", 0, ""}, {"#,##", 0.5, "1"},
    {"#,###,##0.00", 1234567.891, "1,234,567.89"}, {"#,###,###0.000", 1234567.8915, "1,234,567.892"},
    {"#,###,###0.000", 12.3, "12.300"},
    // Rounding: half away from zero on the decimal digits.
    {"0.00", 1.005, "1.01"}, {"0.00", 2.675, "2.68"}, {"0.00", 0.125, "0.13"}, {"0.00", -0.125, "-0.13"},
    {"0.00", 1.115, "1.12"}, {"0.00", 0.994999, "0.99"}, {"0.00", 0.995, "1.00"}, {"0.00", 9.995, "10.00"},
    {"0", 0.5, "1"}, {"0", 1.5, "2"}, {"0", 2.5, "3"}, {"0", -2.5, "-3"}, {"0", 0.49999999, "0"},
    {"0.0", 0.05, "0.1"}, {"#,##0", 999.5, "1,000"},
    // A value that rounds to zero is a zero, in the zero section when there is one.
    {"0.00", -0.001, "0.00"}, {"0", -0.4, "0"}, {"0.00", -0.0, "0.00"}, {"#.##", -0.001, ""},
    {"0.00;(0.00)", -0.001, "0.00"}, {"0.00;(0.00);nil", -0.001, "nil"}, {"0.00;(0.00);nil", 0.004, "nil"},
    {"0;(0.000)", -0.001, "(0.001)"}, {"0.00;;", -0.004, "0.00"},
    // Literals, quotes, other characters.
    {"0.00' kg'", 5, "5.00 kg"}, {"\"$\"#,##0.00", -5, "-$5.00"}, {"'#'0", 7, "#7"},
    {"0.0\" a;b\"", 1, "1.0 a;b"}, {"0.0\" a;b\";minus", -1, "minus"}, {"x0y", 3, "x3y"},
    {"0 %", 12, "12 %"}, {"0.00 E", 1, "1.00 E"},
    // Forced digits.
    {"00000", 42, "00042"}, {"0#", 5, "05"}, {"#0.0#", 3.14159, "3.14"}, {"#0.0#", 3, "3.0"},
    {"0.###", 2.5, "2.5"}, {".00", 12.5, "12.50"}, {"#.00", 0.5, ".50"}, {"0.", 7, "7"},
    // Scientific.
    {"00.00E+00", 1234, "12.34E+02"}, {"0.00e-00", 0.000123, "1.23e-04"}, {"0.0E+0", 1e300, "1.0E+300"},
    {"0.00E+0", 1.5e-300, "1.50E-300"}, {"0.00E+00", 1e-20, "1.00E-20"}, {"0.00E+0000", 12345, "1.23E+0004"},
    {"0.00E+00", 9.999, "1.00E+01"},
    // Extremes.
    {"0.00", 1e-20, "0.00"}, {"0", 1e19, "1E19"}, {"#,##0", 123456789012345678.0, "123,456,789,012,346,000"},
    {"0.00", 1.7976931348623157e308, "1.79769313486232E308"},
    {"0.00", NaN, "NAN"}, {"0.00", Inf, "INF"}, {"0.00", -Inf, "-INF"},
};

} // namespace

TEST(FormatFloatTable, InvariantSettings)
{
    const TFormatSettings& fs = TFormatSettings::Invariant();
    for (const TMaskCase& c : MaskCases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Mask), c.Value, fs), QString::fromUtf8(c.Expected))
            << "mask \"" << c.Mask << "\" value " << c.Value;
}

// In a mask, "," and "." stand for the roles of thousands and decimal separator; the characters
// printed come from the settings.
TEST(FormatFloatTable, SeparatorsComeFromTheSettings)
{
    const TFormatSettings fs = GermanTestSettings();
    const TMaskCase cases[] = {
        {"#,##0.00", 1234.5, "1.234,50"}, {"0.000E+00", 1234, "1,234E+03"}, {"#.##", 0.5, ",5"},
        {"", 1.5, "1,5"}, {"#,##0.00;(#,##0.00)", -1234567.891, "(1.234.567,89)"},
    };
    for (const TMaskCase& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Mask), c.Value, fs), QString::fromUtf8(c.Expected))
            << "mask \"" << c.Mask << "\" value " << c.Value;
    // A "." decimal point with the user's thousands separator, as expressions format numbers.
    TFormatSettings dot = fs;
    // Only the decimal separator changes, so the point now serves both roles and 1234.5 prints as
    // "1.234.50".
    dot.DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, dot), QStringLiteral("1.234.50"));
}

// The general form keeps 15 significant digits and drops trailing zeros, so 0.1 + 0.2 prints as
// "0.3". It switches to an exponent from 1E15 upward and below 0.0001. The switch is decided after
// rounding: 999999999999999.9 needs 16 digits, rounds up, and prints as "1E15".
TEST(FloatToStrTable, GeneralForm)
{
    const struct {
        double Value;
        const char* Expected;
    } cases[] = {
        {0, "0"}, {1, "1"}, {-1.5, "-1.5"}, {0.1, "0.1"}, {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"}, {0.1 + 0.2, "0.3"}, {100, "100"}, {-0.0, "0"},
        {999999999999999.0, "999999999999999"}, {1e15, "1E15"}, {123456789012345678.0, "1.23456789012346E17"},
        {1e20, "1E20"}, {1.5e20, "1.5E20"}, {-2.5e100, "-2.5E100"},
        {0.0001, "0.0001"}, {0.00012345, "0.00012345"}, {0.00001, "1E-5"}, {1.5e-5, "1.5E-5"},
        {1.23456789e-7, "1.23456789E-7"}, {1.7976931348623157e308, "1.79769313486232E308"},
        {5e-324, "4.94065645841247E-324"}, {999999999999999.9, "1E15"},
        // Exactly halfway at the 15th digit: away from zero.
        {1234567890123445.0, "1.23456789012345E15"}, {-1234567890123445.0, "-1.23456789012345E15"},
        {NaN, "NAN"}, {Inf, "INF"}, {-Inf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.Value, TFormatSettings::Invariant()), QString::fromUtf8(c.Expected)) << c.Expected;
    // The exponent form has to use the decimal separator of the settings as well.
    EXPECT_EQ(FloatToStr(1.5e20, GermanTestSettings()), QStringLiteral("1,5E20"));
    EXPECT_EQ(FloatToStr(-0.25, GermanTestSettings()), QStringLiteral("-0,25"));
}

// The role of Digits depends on the format. For ffExponent and ffGeneral it is the least number of
// exponent digits, so 123456 with precision 4 and Digits 2 gives "1.235E05". For ffFixed, ffNumber
// and ffCurrency it is the number of decimals.
TEST(FloatToStrTable, FormsOfFloatToStrF)
{
    const TFormatSettings& inv = TFormatSettings::Invariant();
    const TFormatSettings de = GermanTestSettings();
    const struct {
        double Value;
        TFloatFormat Format;
        // Precision limits the significant digits before the decimals are laid out: 123.456789
        // with 4 and 4 is first cut to 123.5, then padded to "123.5000".
        int Precision, Digits;
        bool German;
        // In the currency rows the sign's bytes form a separate literal, because a hex escape
        // takes in all hex digits that follow and would swallow the 1 of "1,234.50".
        const char* Expected;
    } cases[] = {
        {1234.5, ffExponent, 4, 2, false, "1.235E+03"}, {1234.5, ffExponent, 15, 0, false, "1.23450000000000E+3"},
        {0, ffExponent, 4, 2, false, "0.000E+00"}, {-0.00012, ffExponent, 3, 4, false, "-1.20E-0004"},
        {1234.567, ffFixed, 15, 2, false, "1234.57"}, {-0.001, ffFixed, 15, 2, false, "0.00"},
        {1e20, ffFixed, 15, 2, false, "1E20"}, {123.456789, ffFixed, 4, 4, false, "123.5000"},
        {0.125, ffFixed, 15, 2, false, "0.13"}, {2.5, ffFixed, 15, 0, false, "3"},
        {1234567.891, ffNumber, 15, 2, false, "1,234,567.89"}, {0.5, ffNumber, 15, 0, false, "1"},
        {-1234567.891, ffNumber, 15, 1, true, "-1.234.567,9"},
        {1234.5, ffCurrency, 15, 2, false, "\xC2\xA4" "1,234.50"}, {-1234.5, ffCurrency, 15, 2, false, "(\xC2\xA4" "1,234.50)"},
        {1234.5, ffCurrency, 15, 2, true, "1.234,50 €"}, {-1234.5, ffCurrency, 15, 2, true, "-1.234,50 €"},
        {1.0 / 3, ffGeneral, 4, 0, false, "0.3333"}, {123456, ffGeneral, 4, 0, false, "1.235E5"},
        {123456, ffGeneral, 4, 2, false, "1.235E05"}, {0.1, ffGeneral, 17, 0, false, "0.10000000000000001"},
        {0.1, ffGeneral, 18, 0, false, "0.100000000000000006"}, {NaN, ffFixed, 15, 2, false, "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits, c.German ? de : inv),
                  QString::fromUtf8(c.Expected)) << c.Expected;
}

// Spaces around the number are accepted, a tab is not. Thousands separators are refused, and only
// the decimal separator of the settings counts, so "1.5" fails with the German ones. The range
// limits differ: "1e-400" is valid and becomes 0, while "1e400" is an error.
TEST(StrToFloatTable, AcceptsTheNumberSyntaxOnly)
{
    const TFormatSettings& inv = TFormatSettings::Invariant();
    const TFormatSettings de = GermanTestSettings();
    const struct {
        const char* Text;
        bool German;
        bool Valid;
        double Value;
    } cases[] = {
        {"1.5", false, true, 1.5}, {" 1.5 ", false, true, 1.5}, {"-1.5e3", false, true, -1500}, {"+.5", false, true, 0.5},
        {"5.", false, true, 5}, {"1E-5", false, true, 1e-5}, {"0012.50", false, true, 12.5}, {"1e-400", false, true, 0},
        {"1.7976931348623157e308", false, true, 1.7976931348623157e308}, {"4.9406564584124654e-324", false, true, 5e-324},
        {"1,5", true, true, 1.5}, {"-1,5E2", true, true, -150},
        {"1e400", false, false, 0}, {"", false, false, 0}, {" ", false, false, 0}, {".", false, false, 0}, {"-", false, false, 0},
        {"1,5", false, false, 0}, {"1.5.2", false, false, 0}, {"1e", false, false, 0}, {"e5", false, false, 0},
        {"0x10", false, false, 0}, {"1 000", false, false, 0}, {"1,000.5", false, false, 0}, {"NAN", false, false, 0},
        {"INF", false, false, 0}, {"1.5x", false, false, 0}, {"\xD9\xA3", false, false, 0}, {"1.5", true, false, 0},
        {"\t1", false, false, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        // No valid row expects -99, so a call that returns true without storing a result is
        // caught.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(text, v, c.German ? de : inv), c.Valid) << '"' << c.Text << '"';
        if (c.Valid) {
            EXPECT_EQ(v, c.Value) << '"' << c.Text << '"';
        } else {
            // 7.5 occurs nowhere in the table, so getting it back shows that the default was used.
            EXPECT_EQ(StrToFloatDef(text, 7.5, c.German ? de : inv), 7.5);
            try {
                StrToFloat(text, c.German ? de : inv);
                ADD_FAILURE() << "no error for \"" << c.Text << '"';
            } catch (const EConvertError& e) {
                // The message quotes the text as it was passed in, with its spaces, so " " appears
                // as a quoted blank.
                EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
            }
        }
    }
}

// Leading spaces are accepted but trailing ones are not, unlike in StrToFloat. Hexadecimal text
// may fill all 32 bits and is taken as a bit pattern, so "$FFFFFFFF" is -1, while decimal text
// must fit the signed range. A sign may precede the prefix: "-$10" is -16.
TEST(StrToIntTable, DecimalAndHexadecimalWithinRange)
{
    const struct {
        const char* Text;
        bool Valid;
        // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int
        // literal.
        qint32 Value;
    } cases[] = {
        {"42", true, 42}, {" 42", true, 42}, {"-42", true, -42}, {"+7", true, 7}, {"$FF", true, 255},
        {"0x1f", true, 31}, {"x10", true, 16}, {"X10", true, 16}, {"-$10", true, -16}, {"$FFFFFFFF", true, -1},
        {"$80000000", true, qint32(0x80000000u)}, {"2147483647", true, 2147483647}, {"-2147483648", true, qint32(-2147483647 - 1)},
        {"007", true, 7},
        {"42 ", false, 0}, {"2147483648", false, 0}, {"-2147483649", false, 0}, {"$100000000", false, 0},
        {"", false, 0}, {"-", false, 0}, {"$", false, 0}, {"1.0", false, 0}, {"1e3", false, 0}, {"\xD9\xA3", false, 0},
        {"12a", false, 0}, {"0x", false, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        qint32 v = -99;
        EXPECT_EQ(TryStrToInt(text, v), c.Valid) << '"' << c.Text << '"';
        if (c.Valid) {
            EXPECT_EQ(v, c.Value) << '"' << c.Text << '"';
            EXPECT_EQ(StrToInt(text), c.Value);
        } else {
            // No valid row expects 5, so this result can only be the default.
            EXPECT_EQ(StrToIntDef(text, 5), 5);
            try {
                StrToInt(text);
                ADD_FAILURE() << "no error for \"" << c.Text << '"';
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
            }
        }
    }
    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(StrToInt64(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());
    // Sixteen hex digits fill the 64 bits, and the pattern reads as -1, as eight digits do for
    // StrToInt.
    EXPECT_EQ(StrToInt64(QStringLiteral("$FFFFFFFFFFFFFFFF")), -1);
    // 2^32 would turn into 0 if the value passed through 32 bits on the way.
    EXPECT_EQ(StrToInt64(QStringLiteral("4294967296")), 4294967296LL);
    // One above the largest qint64, so the default comes back instead of a wrapped value.
    EXPECT_EQ(StrToInt64Def(QStringLiteral("9223372036854775808"), 3), 3);
}

TEST(IntConversionTable, DecimalAndHexadecimalTexts)
{
    EXPECT_EQ(IntToStr(-1234567890123LL), QStringLiteral("-1234567890123"));
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
    // The digit count is a minimum and never cuts the number. A negative value prints at the full
    // width of its type, so -1 takes 8 digits as an int and 16 as a qint64 in the next line.
    EXPECT_EQ(IntToHex(-1, 2), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(IntToHex(qint64(-1), 2), QStringLiteral("FFFFFFFFFFFFFFFF"));
    // Zero still prints one digit when no minimum width is asked for.
    EXPECT_EQ(IntToHex(0, 0), QStringLiteral("0"));
    EXPECT_EQ(IntToHex(0xABC, 1), QStringLiteral("ABC"));
}

TEST(RoundingTable, BankersRoundVersusDecimalRoundTo)
{
    // Round sends ties to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; Trunc cuts toward
    // zero for both signs.
    const struct {
        double Value;
        qint64 Round, Trunc;
    } ints[] = {{2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {-3.5, -4, -3}, {0.5, 0, 0}, {1.4999, 1, 1}, {-2.7, -3, -2}};
    for (const auto& c : ints) {
        EXPECT_EQ(Round(c.Value), c.Round) << c.Value;
        EXPECT_EQ(Trunc(c.Value), c.Trunc) << c.Value;
    }
    EXPECT_EQ(Int(-2.7), -2.0);
    // The fraction keeps the sign of the value, so Int and Frac add up to it again.
    EXPECT_EQ(Frac(-2.5), -0.5);
    // 1e19 is above the largest qint64, about 9.22e18, so there is no valid result to return.
    EXPECT_THROW(Round(1e19), EInvalidOp);
    EXPECT_THROW(Round(NaN), EInvalidOp);
    EXPECT_THROW(Trunc(-Inf), EInvalidOp);

    const struct {
        double Value;
        // The power of ten to round to: 3 means thousands, -2 means hundredths. 1234567 with 3
        // therefore becomes 1235000.
        int Digit;
        // The two functions differ only on ties. RoundTo goes to the even digit and SimpleRoundTo
        // away from zero, so 1.245 at -2 gives 1.24 and 1.25. For 1.235 both give 1.24, since the
        // even digit is also the one further from zero.
        double RoundTo, SimpleRoundTo;
    } cases[] = {
        {1234567, 3, 1235000, 1235000}, {1.234, -2, 1.23, 1.23}, {1.235, -2, 1.24, 1.24}, {1.245, -2, 1.24, 1.25},
        {-1.235, -2, -1.24, -1.24}, {-1.245, -2, -1.24, -1.25}, {2.675, -2, 2.68, 2.68}, {2.5, 0, 2, 3},
        {0.5, 0, 0, 1}, {-0.5, 0, 0, -1}, {0.004, -2, 0, 0}, {123.456, -37, 123.456, 123.456},
        // Values of 10^13 and above keep every digit above the rounding place.
        {1234567890123456.0, 0, 1234567890123456.0, 1234567890123456.0},
        {12345678901234.567, -2, 12345678901234.57, 12345678901234.57},
        {12345678901234.625, -2, 12345678901234.62, 12345678901234.63},
        {-9007199254740993.0, 1, -9007199254740990.0, -9007199254740990.0},
        {123456789012345678.0, 2, 123456789012345700.0, 123456789012345700.0},
        {98765432109876.5, 0, 98765432109876.0, 98765432109877.0},
        {0.1 + 0.2, -1, 0.3, 0.3},
        {5e-324, -2, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundTo(c.Value, c.Digit), c.RoundTo) << c.Value << " " << c.Digit;
        EXPECT_EQ(SimpleRoundTo(c.Value, c.Digit), c.SimpleRoundTo) << c.Value << " " << c.Digit;
    }
    // Without a digit argument the value is rounded to hundredths.
    EXPECT_EQ(SimpleRoundTo(1.005), 1.01);
}

// ---- Cross-checks with Python's own decimal and float conversions --------------------------

namespace {

// Writes a double as hexadecimal text that Python's float.fromhex turns back into exactly the same
// value; a decimal text would bring in the very conversion under test. std::to_chars writes no
// "0x", and the prefix must come after the sign, so -1.5 goes from "-1.8p+0" to "-0x1.8p+0".
QString HexFloat(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex);
    // std::to_chars adds no terminating zero, so the length has to come from the end pointer it
    // returns.
    QString s = QString::fromLatin1(buf, r.ptr - buf);
    return s.startsWith(QLatin1Char('-')) ? QStringLiteral("-0x") + s.mid(1) : QStringLiteral("0x") + s;
}

// Mixes short decimals, which often sit on or near rounding ties, with values across nearly the
// whole exponent range. A seed repeats the same list on one standard library; another may produce
// a different list, since the standard does not fix the algorithms of the distributions.
std::vector<double> RandomDoubles(unsigned seed, int count)
{
    std::mt19937_64 gen(seed);
    std::uniform_int_distribution<int> exp(-300, 300);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        double v;
        switch (kind(gen)) {
        // Gives -10000.00 to 10000.00 in steps of 0.01. The cast to qint64 comes before the
        // subtraction because gen() is unsigned and would wrap.
        case 0: v = double(qint64(gen() % 2000001) - 1000000) / 100; break;    // two-decimal values
        case 1: v = double(qint64(gen() % 20001) - 10000) / 1000; break;        // three-decimal values
        // Exponents from -10 to 19, the range where plain notation and the switch to an exponent
        // meet.
        case 2: v = mant(gen) * std::pow(10.0, double(int(gen() % 30) - 10)); break;
        default: v = mant(gen) * std::pow(10.0, double(exp(gen))); break;
        }
        if (gen() % 2)
            v = -v;
        values.push_back(v);
    }
    return values;
}

} // namespace

TEST(FloatConversionCrossCheck, FloatToStrHoldsThe15DigitValueThatPythonComputes)
{
    const std::vector<double> values = RandomDoubles(20240501, 6000);
    QByteArray input;
    for (double v : values)
        input += (HexFloat(v) + QLatin1Char('\t') + FloatToStr(v, TFormatSettings::Invariant()) + QLatin1Char('\n')).toUtf8();
    // Decimal(float) is exact, and ctx.plus rounds it once to 15 digits with ties away from zero.
    // The length test strips sign, point, exponent and leading zeros, so "-0.00012345" counts as 5
    // digits; it catches texts that equal the right value but carry superfluous digits.
    ExpectPythonAgrees(QStringLiteral(
        "from decimal import Decimal, Context, ROUND_HALF_UP\n"
        "ctx = Context(prec=15, rounding=ROUND_HALF_UP)\n"
        "for line in sys.stdin:\n"
        "    h, ours = line.rstrip('\\n').split('\\t')\n"
        "    want = ctx.plus(Decimal(float.fromhex(h)))\n"
        "    if Decimal(ours) != want or len(ours.replace('-', '').replace('.', '').split('E')[0].lstrip('0')) > 15:\n"
        "        bad += 1\n"
        "        if bad < 10: print('mismatch', h, ours, want)\n"), input);
}

TEST(FloatConversionCrossCheck, MasksRoundTheDecimalValueHalfUpAsPythonDecimalDoes)
{
    const std::vector<double> values = RandomDoubles(777, 3000);
    QByteArray input;
    const TFormatSettings& fs = TFormatSettings::Invariant();
    for (double v : values) {
        // Decimal.quantize raises an error when its result needs more digits than the default
        // context's 28, which a value like 1e300 would. Values below 1e-12 are zero under both
        // masks.
        if (std::fabs(v) >= 1e15 || std::fabs(v) < 1e-12)
            continue;
        input += (HexFloat(v) + QLatin1Char('\t') + FormatFloat(QStringLiteral("0.00"), v, fs) + QLatin1Char('\t')
                  + FormatFloat(QStringLiteral("#,##0.000"), v, fs) + QLatin1Char('\n')).toUtf8();
    }
    // Rounds twice, first to 15 significant digits and then to the decimals of the mask; rounding
    // the exact binary value directly would give 1.00 for 1.005 instead of 1.01. fix() drops the
    // minus from a result such as "-0.00", because FormatFloat prints a value that rounds to zero
    // without a sign. Backslashes are doubled so that Python, not C++, interprets the escapes.
    ExpectPythonAgrees(QStringLiteral(
        "from decimal import Decimal, Context, ROUND_HALF_UP\n"
        "ctx = Context(prec=15, rounding=ROUND_HALF_UP)\n"
        "def fix(s):\n"
        "    return s[1:] if s.startswith('-') and set(s[1:]) <= set('0.,') else s\n"
        "for line in sys.stdin:\n"
        "    h, two, three = line.rstrip('\\n').split('\\t')\n"
        "    d = ctx.plus(Decimal(float.fromhex(h)))\n"
        "    e2 = fix(format(d.quantize(Decimal('0.01'), rounding=ROUND_HALF_UP), 'f'))\n"
        "    e3 = fix(format(d.quantize(Decimal('0.001'), rounding=ROUND_HALF_UP), ',f'))\n"
        "    if (two, three) != (e2, e3):\n"
        "        bad += 1\n"
        "        if bad < 10: print('mismatch', d, two, e2, three, e3)\n"), input);
}

TEST(FloatConversionCrossCheck, StrToFloatReadsTheNearestDoubleAsPythonDoes)
{
    std::mt19937 gen(4242);
    QByteArray input;
    QStringList texts;
    for (int i = 0; i < 3000; ++i) {
        QString s;
        if (gen() % 2)
            s += QLatin1Char('-');
        // Up to 21 digits here and 24 after the point go well past the 17 that identify a double,
        // so the digits at the far end must still round correctly.
        const int intDigits = int(gen() % 22);
        for (int k = 0; k < intDigits; ++k)
            s += QChar(char16_t(u'0' + gen() % 10));
        const int fracDigits = int(gen() % 25);
        // Without integer digits a point and at least one fraction digit are forced, because an
        // empty text or a lone "." is not a number.
        if (fracDigits > 0 || intDigits == 0) {
            s += QLatin1Char('.');
            for (int k = 0; k < qMax(fracDigits, 1); ++k)
                s += QChar(char16_t(u'0' + gen() % 10));
        }
        // About a third of the texts get an exponent from -320 to 319, enough to reach both
        // overflow and the smallest doubles.
        if (gen() % 3 == 0)
            s += QStringLiteral("e%1").arg(int(gen() % 640) - 320);
        double v = 0;
        const bool ok = TryStrToFloat(s, v, TFormatSettings::Invariant());
        // A refused text is sent as "none" so that Python can judge whether the refusal was right.
        input += (s + QLatin1Char('\t') + (ok ? HexFloat(v) : QStringLiteral("none")) + QLatin1Char('\n')).toUtf8();
    }
    // Python's float() returns infinity for a text that is too large, where TryStrToFloat reports
    // failure, so "none" must coincide with infinity. Otherwise the doubles must be equal, with no
    // tolerance. Underflow to zero counts as a normal result on both sides.
    ExpectPythonAgrees(QStringLiteral(
        "import math\n"
        "for line in sys.stdin:\n"
        "    s, h = line.rstrip('\\n').split('\\t')\n"
        "    x = float(s)\n"
        "    if (h == 'none') != math.isinf(x) or (h != 'none' and float.fromhex(h) != x):\n"
        "        bad += 1\n"
        "        if bad < 10: print('mismatch', s, h, x.hex())\n"), input);
}

// Currency: exact four-decimal arithmetic, its rounding, range and texts.
#include "RtlTestSupport.h"
#include "kmRtlCurrency.h"

#include <limits>

namespace {
// Amounts are written as texts so that no double comes between the table and the value. The
// invariant settings keep the results independent of the machine's locale.
Currency C(const char* text) { return StrToCurr(QString::fromLatin1(text), TFormatSettings::Invariant()); }
QString S(Currency c) { return CurrToStr(c, TFormatSettings::Invariant()); }
} // namespace

// Results are rounded to four decimals, and a tie goes to the even last digit: 0.0001 * 0.5 =
// 0.00005 gives 0, while 0.0003 * 0.5 = 0.00015 gives 0.0002. A negative result that rounds to
// zero is written as "0", without a minus.
TEST(CurrencyTable, ArithmeticIsExactAndRoundsHalfToEven)
{
    // Sums of decimal amounts stay exact where doubles drift.
    Currency sum;
    // The same loop over doubles ends just below 1.
    for (int i = 0; i < 10; ++i)
        sum += C("0.1");
    EXPECT_EQ(sum, Currency(1));
    EXPECT_EQ(S(C("0.1") + C("0.2")), QStringLiteral("0.3"));
    const struct {
        const char* A;
        const char* B;
        const char* Product;
        const char* Quotient;
    } cases[] = {
        {"1.5", "2", "3", "0.75"}, {"0.0001", "0.5", "0", "0.0002"}, {"0.0003", "0.5", "0.0002", "0.0006"},
        {"0.0001", "1.5", "0.0002", "0.0001"}, {"-0.0001", "0.5", "0", "-0.0002"}, {"10", "3", "30", "3.3333"},
        {"-10", "3", "-30", "-3.3333"}, {"2", "3", "6", "0.6667"}, {"1234.5678", "-0.01", "-12.3457", "-123456.78"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S(C(c.A) * C(c.B)), QString::fromLatin1(c.Product)) << c.A << " * " << c.B;
        EXPECT_EQ(S(C(c.A) / C(c.B)), QString::fromLatin1(c.Quotient)) << c.A << " / " << c.B;
    }
    EXPECT_EQ(-C("1.25"), C("-1.25"));
    EXPECT_LT(C("-0.0001"), Currency());
    // A value is held as a 64-bit count of ten-thousandths, so 2.5 is 25000.
    EXPECT_EQ(Currency(2.5).Scaled(), 25000);
    EXPECT_DOUBLE_EQ(C("12.3456").ToDouble(), 12.3456);
}

TEST(CurrencyTable, RangeAndDivisionByZero)
{
    const Currency max = Currency::FromScaled(std::numeric_limits<qint64>::max());
    const Currency min = Currency::FromScaled(std::numeric_limits<qint64>::min());
    EXPECT_EQ(S(max), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ(S(min), QStringLiteral("-922337203685477.5808"));
    // One smallest step beyond either end raises instead of wrapping round.
    EXPECT_THROW(max + C("0.0001"), EInvalidOp);
    EXPECT_THROW(min - C("0.0001"), EInvalidOp);
    // The lowest 64-bit number has no positive counterpart, so its negation does not fit.
    EXPECT_THROW(-min, EInvalidOp);
    EXPECT_THROW(max * Currency(2), EInvalidOp);
    EXPECT_THROW(Currency(1e15), EInvalidOp);
    // NaN compares false with both limits, so a check for "too small or too large" alone would let
    // it pass.
    EXPECT_THROW(Currency{std::numeric_limits<double>::quiet_NaN()}, EInvalidOp);
    EXPECT_THROW(Currency::FromInt64(1000000000000000LL), EInvalidOp);
    EXPECT_THROW(C("1") / Currency(), EZeroDivide);
    // The limits have 19 digits, more than a double can hold, so reading them exactly rules out a
    // detour through double.
    EXPECT_EQ(C("922337203685477.5807"), max);
    EXPECT_EQ(C("-922337203685477.5808"), min);
}

TEST(CurrencyTable, Texts)
{
    const TFormatSettings& inv = TFormatSettings::Invariant();
    const TFormatSettings de = GermanTestSettings();
    EXPECT_EQ(S(C("1.5")), QStringLiteral("1.5"));
    EXPECT_EQ(S(C("-0.0001")), QStringLiteral("-0.0001"));
    EXPECT_EQ(S(Currency()), QStringLiteral("0"));
    EXPECT_EQ(CurrToStr(C("1234.5"), de), QStringLiteral("1234,5"));
    EXPECT_EQ(CurrToStrF(C("1234.5"), ffCurrency, 2, de), QStringLiteral("1.234,50 €"));
    EXPECT_EQ(CurrToStrF(C("-0.005"), ffFixed, 2, inv), QStringLiteral("-0.01"));
    EXPECT_EQ(CurrToStrF(C("0.125"), ffFixed, 2, inv), QStringLiteral("0.13"));
    // The section after the semicolon serves negative amounts, and its brackets replace the minus
    // sign.
    EXPECT_EQ(FormatCurr(QStringLiteral("#,##0.00;(#,##0.00)"), C("-1234.565"), inv), QStringLiteral("(1,234.57)"));
    EXPECT_EQ(FormatCurr(QStringLiteral("0.0000"), C("922337203685477.5807"), inv), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ(FormatCurr(QString(), C("-7.25"), inv), QStringLiteral("-7.25"));

    const struct {
        const char* Text;
        bool Valid;
        qint64 Scaled;
    } cases[] = {
        {"12.34", true, 123400}, {" -1.5 ", true, -15000}, {"1e3", true, 10000000}, {"1.23456e2", true, 1234560},
        {"0.00005", true, 0}, {"0.00015", true, 2}, {"0.000051", true, 1}, {"-0.00015", true, -2}, {"1e-9", true, 0},
        {"922337203685477.58074", true, std::numeric_limits<qint64>::max()}, {"922337203685477.58075", false, 0},
        {"922337203685477.5808", false, 0}, {"1e15", false, 0}, {"1,5", false, 0}, {"", false, 0}, {"abc", false, 0},
    };
    for (const auto& c : cases) {
        // 99 is no expected result, so a reader that reports success without storing a value is
        // noticed.
        Currency v(99);
        EXPECT_EQ(TryStrToCurr(QString::fromLatin1(c.Text), v, inv), c.Valid) << c.Text;
        if (c.Valid) {
            EXPECT_EQ(v.Scaled(), c.Scaled) << c.Text;
        } else {
            EXPECT_THROW(StrToCurr(QString::fromLatin1(c.Text), inv), EConvertError);
            EXPECT_EQ(StrToCurrDef(QString::fromLatin1(c.Text), Currency(3), inv), Currency(3));
        }
    }
    // The comma that the invariant settings refuse is the decimal separator here.
    EXPECT_EQ(StrToCurr(QStringLiteral("1,5"), de), C("1.5"));
}

// Format: specifiers, widths, precisions, argument indexes and errors.
#include "RtlTestSupport.h"
#include "kmRtlFormat.h"

#include <functional>

// Checks Format against two tables, one of calls that give a text and one of calls that must throw
// EConvertError. The settings are passed to each call: the invariant set, or the German one from
// GermanTestSettings where a row is about separators or currency. The first table makes its calls
// while it is being built and compares afterwards; the second stores its calls and makes them one
// at a time, so that each error can be caught and its message compared. The suite name ends in
// "Table", so the LocaleIndependence test runs both again in child processes under other locales.
TEST(FormatTable, Specifiers)
{
    const TFormatSettings& inv = TFormatSettings::Invariant();
    const TFormatSettings de = GermanTestSettings();
    // Width pads but does not cut: "%3d%3d%3d" puts 128 and 255 side by side. Integers keep their
    // own size, so -1 under %u gives 4294967295 as an int and 18446744073709551615 as a qint64.
    // Stars take their values from the argument list first: "%-*.*f|" uses 8 and 1 as width and
    // precision, then formats 3.14159 as "3.1" and five spaces.
    const struct {
        QString Result;
        // UTF-8 bytes. The rows with \xC2\xA4 split the literal there, because a hex escape would
        // otherwise take the digit after it as part of itself.
        const char* Expected;
    } cases[] = {
        {Format(QStringLiteral("%d"), {42}, inv), "42"},
        {Format(QStringLiteral("%5d|"), {42}, inv), "   42|"},
        {Format(QStringLiteral("%-5d|"), {42}, inv), "42   |"},
        {Format(QStringLiteral("%.5d"), {-12}, inv), "-00012"},
        {Format(QStringLiteral("%d"), {qint64(1000000000000)}, inv), "1000000000000"},
        {Format(QStringLiteral("%u"), {-1}, inv), "4294967295"},
        {Format(QStringLiteral("%u"), {qint64(-1)}, inv), "18446744073709551615"},
        {Format(QStringLiteral("%x %.4x %X"), {255, 255, -1}, inv), "FF 00FF FFFFFFFF"},
        {Format(QStringLiteral("%x"), {qint64(-1)}, inv), "FFFFFFFFFFFFFFFF"},
        {Format(QStringLiteral("%3d%3d%3d"), {0, 128, 255}, inv), "  0128255"},
        // %f has two decimals unless told otherwise.
        {Format(QStringLiteral("%f"), {3.14159}, inv), "3.14"},
        {Format(QStringLiteral("%.3f"), {2.0005}, inv), "2.001"},
        {Format(QStringLiteral("%.0f"), {2.5}, inv), "3"},
        {Format(QStringLiteral("%f"), {-0.001}, inv), "0.00"},
        {Format(QStringLiteral("%8.2f|"), {3.14159}, inv), "    3.14|"},
        {Format(QStringLiteral("%f"), {1e20}, inv), "1E20"},
        {Format(QStringLiteral("%.2f"), {3.14159}, de), "3,14"},
        {Format(QStringLiteral("%e"), {1234.5}, inv), "1.23450000000000E+003"},
        {Format(QStringLiteral("%.3e"), {1234.5}, inv), "1.23E+003"},
        {Format(QStringLiteral("%e"), {0.0}, inv), "0.00000000000000E+000"},
        {Format(QStringLiteral("%g"), {1234.5}, inv), "1234.5"},
        {Format(QStringLiteral("%g"), {1e20}, inv), "1E020"},
        {Format(QStringLiteral("%g"), {0.00001}, inv), "1E-005"},
        {Format(QStringLiteral("%.3g"), {1234.5}, inv), "1.23E003"},
        {Format(QStringLiteral("%n"), {1234567.891}, inv), "1,234,567.89"},
        {Format(QStringLiteral("%.0n"), {1234.5}, inv), "1,235"},
        {Format(QStringLiteral("%n"), {1234.5}, de), "1.234,50"},
        {Format(QStringLiteral("%m"), {1234.5}, inv), "\xC2\xA4" "1,234.50"},
        {Format(QStringLiteral("%m"), {-1234.5}, de), "-1.234,50 €"},
        {Format(QStringLiteral("%f"), {Currency(1.005)}, inv), "1.01"},
        {Format(QStringLiteral("%m"), {Currency::FromScaled(123456789)}, inv), "\xC2\xA4" "12,345.68"},
        {Format(QStringLiteral("%s"), {QStringLiteral("abc")}, inv), "abc"},
        {Format(QStringLiteral("%.2s"), {"abc"}, inv), "ab"},
        {Format(QStringLiteral("%5s|%-5s|"), {"ab", "cd"}, inv), "   ab|cd   |"},
        {Format(QStringLiteral("%s%s"), {QChar(u'ä'), 'x'}, inv), "äx"},
        {Format(QStringLiteral("%s"), {"Grüße €"}, inv), "Grüße €"},
        {Format(QStringLiteral("%s"), {u"Grüße"}, inv), "Grüße"},
        {Format(QStringLiteral("100%% %s"), {"sure"}, inv), "100% sure"},
        // Argument indexes; later specifiers go on after the indexed one.
        {Format(QStringLiteral("%1:s %0:s"), {"a", "b"}, inv), "b a"},
        {Format(QStringLiteral("%1:s %s"), {"a", "b", "c"}, inv), "b c"},
        {Format(QStringLiteral("%0:s-%0:s"), {"x"}, inv), "x-x"},
        {Format(QStringLiteral("%*d"), {5, 42}, inv), "   42"},
        {Format(QStringLiteral("%-*.*f|"), {8, 1, 3.14159}, inv), "3.1     |"},
        {Format(QStringLiteral("%p"), {reinterpret_cast<const void*>(quintptr(0x1234))}, inv), "0000000000001234"},
        {Format(QStringLiteral("no specifiers"), {}, inv), "no specifiers"},
    };
    // EXPECT_EQ goes on after a mismatch, so one run reports all the wrong rows.
    for (const auto& c : cases)
        EXPECT_EQ(c.Result, QString::fromUtf8(c.Expected));
}

// Argument types are matched strictly: %d refuses 1.5 and true, and %f refuses the integer 5. A
// missing argument has a message of its own, and both messages quote the whole format string, as
// in '%d and %d', not just the specifier that failed.
TEST(FormatTable, ErrorsNameTheFormat)
{
    const TFormatSettings& inv = TFormatSettings::Invariant();
    const struct {
        // Wrapped in a function so that building the table throws nothing; the error comes inside
        // the try below. The lambdas hold inv by reference, so it must outlive the table.
        std::function<QString()> Call;
        const char* Message;
    } cases[] = {
        {[&] { return Format(QStringLiteral("%d"), {1.5}, inv); }, "Format '%d' invalid or incompatible with argument"},
        {[&] { return Format(QStringLiteral("%s"), {5}, inv); }, "Format '%s' invalid or incompatible with argument"},
        {[&] { return Format(QStringLiteral("%f"), {5}, inv); }, "Format '%f' invalid or incompatible with argument"},
        {[&] { return Format(QStringLiteral("%d"), {true}, inv); }, "Format '%d' invalid or incompatible with argument"},
        {[&] { return Format(QStringLiteral("%y"), {1}, inv); }, "Format '%y' invalid or incompatible with argument"},
        {[&] { return Format(QStringLiteral("50%"), {}, inv); }, "Format '50%' invalid or incompatible with argument"},
        {[&] { return Format(QStringLiteral("%d and %d"), {1}, inv); }, "No argument for format '%d and %d'"},
        {[&] { return Format(QStringLiteral("%3:d"), {1}, inv); }, "No argument for format '%3:d'"},
        {[&] { return Format(QStringLiteral("%*d"), {"x", 1}, inv); }, "Format '%*d' invalid or incompatible with argument"},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            // Reached only when the call returned normally. ADD_FAILURE, unlike FAIL, does not
            // leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no error: " << c.Message;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
        }
    }
}

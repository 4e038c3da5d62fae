// The built-in functions: values, result types, type checks, errors, parameter definitions.
#include "kmCalcTestSupport.h"
#include "kmCalculator.h"
#include "kmFileUtils.h"
#include "kmRtl.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <utility>
#include <gtest/gtest.h>

using calctest::Eval;

namespace {

// One expression with the text and result type expected from it, shared by the table of built-in
// functions and the length limit test.
struct FnCase {
    const char* expr;
    const char* text;
    // In these rows 2 goes with texts, 4 with numbers, 14 with booleans, and 0 with errors and
    // untyped values such as the bare name abc.
    int resultType;   // -1: not checked
};

// Several rows pin edge rules. Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4.
// substr treats start 0 like 1. lpad and rpad cut a text that is too long, pad with blanks when
// the fill is empty, and return an empty text for a negative length. char and rgb wrap around: 65
// + 65536 gives "A", 259 gives 03. iif takes the type of the branch it picks. parse returns a
// plain calculation error as a text of type 2, but a wrong parameter count as an error of type 0.
const FnCase FunctionCases[] = {
    {"max(2, 2)", "2", 4},
    {"min(3, 1)", "1", 4},
    {"max(-1, 0.5)", "0.5", 4},
    {"power(2, 10)", "1024", 4},
    {"compare_date_time(date, date)", "0", 4},
    {"compare_date_time(date + 1, date)", "1", 4},
    {"date_time_diff(date, date - 1)", "1", 4},
    {"round(2.5)", "2", 4},
    {"round(3.5)", "4", 4},
    {"int(-2.7)", "-2", 4},
    {"frac(-2.5)", "-0.5", 4},
    {"abs(-3)", "3", 4},
    {"sqrt(16)", "4", 4},
    {"exp(0)", "1", 4},
    {"ln(1)", "0", 4},
    {"cos(0)", "1", 4},
    {"atan(1) * 4", "3.14159265358979", 4},
    {"sqrt(-1)", "Calculation error: Invalid floating point operation", 0},
    {"ln(0)", "Calculation error: Floating point division by zero", 0},
    {"exp(1000)", "Calculation error: Floating point overflow", 0},
    {"length(123)", "CalcErr-00001: Type mismatch in 'length' function.", 0},
    {"length('abc')", "3", 4},
    {"upper('abc')", "ABC", 2},
    {"lower('ÄB')", "äb", 2},
    {"pretty('hELLO wORLD')", "Hello world", 2},
    {"capitalize('hELLO wORLD-x')", "Hello World-X", 2},
    {"trim('  a b  ')", "a b", 2},
    {"trim_left('  a ')", "a ", 2},
    {"trim_right('  a ')", "  a", 2},
    {"digits_only('a1b2')", "12", 2},
    {"remove_digits('a1b2')", "ab", 2},
    {"substr('abcdef', 2, 3)", "bcd", 2},
    {"substr('abc', 0, 2)", "ab", 2},
    {"substr('abc', 2, 0)", "", 2},
    {"substr('abc', 2.5, 1)", "Calculation error: '2.5' is not a valid integer value", 0},
    {"lpad('7', 3, '0')", "007", 2},
    {"rpad('ab', 4, '')", "ab  ", 2},
    {"lpad('abcdef', 3, '*')", "abc", 2},
    {"rpad('ab', -1, 'x')", "", 2},
    {"pos('b', 'abc')", "2", 4},
    {"pos('z', 'abc')", "0", 4},
    {"concat('a', 'b')", "ab", 2},
    {"substr_count('aaaa', 'aa')", "2", 4},
    {"substr_count('aaaa', '')", "0", 4},
    {"string_replace('a-b-c', '-', '+')", "a+b+c", 2},
    {"string_replace('abc', '', '+')", "abc", 2},
    {"iif(1 > 0, 'yes', 'no')", "yes", 2},
    {"iif(1 < 0, 'yes', 3)", "3", 4},
    {"iif(true, abc, 1)", "abc", 0},
    {"iif(1, 2, 3)", "CalcErr-00001: Type mismatch in 'iif' function.", 0},
    {"to_number('12.5')", "12.5", 4},
    {"to_number(true)", "1", 4},
    {"to_number('abc')", "Calculation error: 'abc' is not a valid floating point value", 0},
    {"to_string(12.5)", "12.5", 2},
    {"char(65)", "A", 2},
    {"char(65 + 65536)", "A", 2},
    {"unquote('it''s')", "it's", 2},
    {"rgb(255, 0, 0)", "#FF0000", 2},
    {"rgb(1, 2, 259)", "#010203", 2},
    {"ordinal_number(2, 'en-US', 'A', 'M')", "2nd", 2},
    {"ordinal_number(3, 'uk-UA', 'D', 'M')", "3-е", 2},
    {"quantitative_numeral(5, 'en-US', 'A', 'M')", "", 2},
    {"quantitative_numeral(2, 'UK-ua', ' F ', 'M')", "2-х", 2},
    {"number_to_words(1234.56, 'en-US', 'CurrencyCode=usd')", "one thousand two hundred thirty four dollars 56 cents", 2},
    {"number_to_words(21, 'uk-UA', 'CurrencyCode=uah')", "двадцять одна гривня", 2},
    {"number_to_words(4294967296, 'en', '')", "four billion two hundred ninety four million nine hundred sixty seven thousand two hundred ninety six", 2},
    {"number_to_words(1.5, 'en', 'SubunitsDimension=x')", "Calculation error: 'x' is not a valid integer value", 0},
    {"parse('1+2')", "3", 2},
    {"parse('<<<1+2>>> items')", "3 items", 2},
    {"parse('1 2')", "Calculation error", 2},
    {"parse('max(1)')", "CalcErr-00005: Too few parameters in 'max' function.", 0},
    {"format_float(1234.5, '#,##0.00')", "1,234.50", 2},
    {"format_float('x', '0')", "CalcErr-00001: Type mismatch in 'format_float' function.", 0},
    {"emptystr", "", 2},
    {"emptystr + 'a'", "a", 2},
    {"extract_file_name('/a/b/c.txt')", "c.txt", 2},
    {"extract_file_ext('/a/b.c/d.tar.gz')", ".gz", 2},
    {"extract_file_ext('/a/b.c/d')", "", 2},
    {"extract_file_dir('/a/b/c.txt')", "/a/b", 2},
    {"extract_file_dir('/c.txt')", "/", 2},
    {"extract_file_path('C:\\a\\c.txt')", "C:\\a\\", 2},
    {"file_exists('/no/such/file')", "False", 14},
    {"dir_exists('/')", "True", 14},
    {"file_size('/no/such/file')", "0", 4},
    {"file_version('/no/such/file')", "", 2},
};

} // namespace

TEST(CalcFunctions, BuiltInTable)
{
    // One calculator runs all rows, failing ones included, so an error must not leave anything
    // behind that changes the next evaluation.
    TKmCalculator calc;
    // Fixed settings make results such as "1,234.50" independent of the machine's locale.
    calc.SetFormatSettings(TFormatSettings::Invariant());
    for (const FnCase& c : FunctionCases) {
        const calctest::Outcome o = Eval(calc, QString::fromUtf8(c.expr));
        EXPECT_EQ(o.Text, QString::fromUtf8(c.text)) << c.expr;
        // A negative type means that only the text is compared.
        if (c.resultType >= 0) {
            EXPECT_EQ(o.ResultType.unicode(), c.resultType) << c.expr;
        }
    }
}

TEST(CalcFunctions, TextsBeyondTheLengthLimitAreCalculationErrors)
{
    TKmCalculator calc;
    calc.SetFormatSettings(TFormatSettings::Invariant());
    // The default limit is 16777216 characters, the number that the messages below quote.
    EXPECT_EQ(calc.MaxResultLength(), 16 * 1024 * 1024);
    // The functions work out the length of their result and refuse it when it is over the limit;
    // the message names that length. Replacing 5000 characters by 5000 each would give 25000000
    // and fails, while 4000 by 4000 gives 16000000 and fits. For 'aa' to 'aaa', 16777216
    // characters hold 8388608 places that each grow by one, which makes 25165824. Exactly 16777216
    // is still allowed. The error also ends the expression around the call, so length and the
    // comparison never give a value.
    const FnCase cases[] = {
        {"length(lpad('a', 2147483647, 'x'))",
         "Calculation error: The result of 'lpad' would be 2147483647 characters long, more than the 16777216 characters allowed", 0},
        {"length(rpad('a', 16777217, 'x'))",
         "Calculation error: The result of 'rpad' would be 16777217 characters long, more than the 16777216 characters allowed", 0},
        {"length(lpad('a', 16777216, 'x'))", "16777216", 4},
        {"length(rpad('', 100000, 'x'))", "100000", 4},
        {"lpad('abcdef', 2147483647, 'x') = 'a'", "Calculation error: The result of 'lpad' would be 2147483647 characters long, more than the 16777216 characters allowed", 0},
        {"length(string_replace(lpad('', 5000, 'a'), 'a', lpad('', 5000, 'b')))",
         "Calculation error: The result of 'string_replace' would be 25000000 characters long, more than the 16777216 characters allowed", 0},
        {"length(string_replace(lpad('', 4000, 'a'), 'a', lpad('', 4000, 'b')))", "16000000", 4},
        // Places do not overlap: "aaaa" holds two of "aa".
        {"length(string_replace(lpad('', 16777216, 'a'), 'aa', 'aaa'))",
         "Calculation error: The result of 'string_replace' would be 25165824 characters long, more than the 16777216 characters allowed", 0},
        {"length(concat(lpad('', 16777216, 'a'), 'b'))",
         "Calculation error: The result of 'concat' would be 16777217 characters long, more than the 16777216 characters allowed", 0},
    };
    for (const FnCase& c : cases) {
        const calctest::Outcome o = Eval(calc, QString::fromUtf8(c.expr));
        EXPECT_EQ(o.Text, QString::fromUtf8(c.text)) << c.expr;
        if (c.resultType >= 0) {
            EXPECT_EQ(o.ResultType.unicode(), c.resultType) << c.expr;
        }
    }
    // The limit is the calculator's own.
    calc.SetMaxResultLength(10);
    EXPECT_EQ(Eval(calc, QStringLiteral("lpad('7', 10, '0')")).Text, QStringLiteral("0000000007"));
    EXPECT_EQ(Eval(calc, QStringLiteral("rpad('7', 11, '0')")).Text,
              QStringLiteral("Calculation error: The result of 'rpad' would be 11 characters long, more than the 10 characters allowed"));
}

TEST(CalcFunctions, AmountsInWordsAgreeWithTheirFigures)
{
    TKmCalculator calc;
    calc.SetFormatSettings(TFormatSettings::Invariant());
    // Each amount goes through format_float and number_to_words, which must round alike. Rounding
    // follows the decimal digits, halves going up: 1.005 is stored in binary as slightly less, yet
    // 1.01 is expected. 0.125 gives 0.13, whereas rounding halves to even would give 0.12. A carry
    // reaches the whole units, so 0.995 becomes one dollar, and zero cents are not spoken.
    const struct {
        const char* Value;
        const char* Figure;
        const char* Words;
    } cases[] = {
        {"1.045", "1.05", "one dollar 05 cents"},
        {"1.005", "1.01", "one dollar 01 cent"},
        {"2.675", "2.68", "two dollars 68 cents"},
        {"0.995", "1.00", "one dollar"},
        {"19.999", "20.00", "twenty dollars"},
        {"0.125", "0.13", "zero dollars 13 cents"},
    };
    for (const auto& c : cases) {
        const QString v = QString::fromUtf8(c.Value);
        // The value is put into the expression as text, so the calculator reads it as a number
        // constant just as a user would type it.
        EXPECT_EQ(Eval(calc, QStringLiteral("format_float(%1, '0.00')").arg(v)).Text, QString::fromUtf8(c.Figure)) << c.Value;
        EXPECT_EQ(Eval(calc, QStringLiteral("number_to_words(%1, 'en-US', 'CurrencyCode=usd')").arg(v)).Text,
                  QString::fromUtf8(c.Words))
            << c.Value;
    }
}

TEST(CalcFunctions, DatesAndTimesUseTheUsersFormats)
{
    TKmCalculator calc;
    TFormatSettings fs = TFormatSettings::Invariant();
    // Day before month with points is what makes 05.03.2024 below the 5th of March.
    fs.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    fs.DateSeparator = QLatin1Char('.');
    calc.SetFormatSettings(fs);
    const double today = Date();
    const calctest::Outcome d = Eval(calc, QStringLiteral("date"));
    EXPECT_EQ(d.Text, DateToStr(today, fs));
    // Type 11 is a date; time and date_time give 12 and 13 further down.
    EXPECT_EQ(d.ResultType.unicode(), 11);
    EXPECT_EQ(Eval(calc, QStringLiteral("to_string(date)")).Text, DateToStr(today, fs));
    EXPECT_EQ(Eval(calc, QStringLiteral("format_date_time(date, 'yyyy')")).Text, FormatDateTime(QStringLiteral("yyyy"), today, fs));
    // A day difference keeps the date type; date plus days becomes a date and time.
    EXPECT_EQ(Eval(calc, QStringLiteral("date + 1")).ResultType.unicode(), 11);
    // Dates are numbers that count days, so adding 2 moves two days on. The result is formatted as
    // a date and time, not as a date alone.
    EXPECT_EQ(Eval(calc, QStringLiteral("add_date_time(date, 2)")).Text, DateTimeToStr(today + 2, fs));
    EXPECT_EQ(Eval(calc, QStringLiteral("time")).ResultType.unicode(), 12);
    EXPECT_EQ(Eval(calc, QStringLiteral("date_time")).ResultType.unicode(), 13);
    // A plain number is not accepted as a date, although dates are numbers internally.
    EXPECT_EQ(Eval(calc, QStringLiteral("format_date_time(12, 'yyyy')")).Text,
              QStringLiteral("CalcErr-00001: Type mismatch in 'format_date_time' function."));
    // A field's date text (an untyped value) is read in the user's short date format.
    calctest::ExternalFunctions ext;
    // fptUnknown leaves it to the function using the value how to read the text: as a date in the
    // calls that follow, as a number in to_number.
    ext.Functions[QStringLiteral("field")] = {QStringLiteral("05.03.2024"), fptUnknown, false, 0};
    ext.Attach(calc);
    // The difference is the first argument minus the second: field minus a date three days earlier
    // is 3.
    EXPECT_EQ(Eval(calc, QStringLiteral("date_time_diff(field, add_date_time(field, -3))")).Text, QStringLiteral("3"));
    // Read with the month first, the field would be the 3rd of May and the result 2024-05-04.
    EXPECT_EQ(Eval(calc, QStringLiteral("format_date_time(add_date_time(field, 1), 'yyyy-mm-dd')")).Text,
              QStringLiteral("2024-03-06"));
    EXPECT_EQ(Eval(calc, QStringLiteral("to_number(field)")).Text,
              QStringLiteral("Calculation error: '05.03.2024' is not a valid floating point value"));
    // Changing the entry after Attach works because the name is already registered and the hook
    // looks up its value on each call. The same expression as before now has to give a new result,
    // so nothing may be kept from the previous evaluation.
    ext.Functions[QStringLiteral("field")] = {QStringLiteral("3,5"), fptUnknown, false, 0};
    // An untyped text may use a comma as decimal separator; the result is written with the point
    // of the settings.
    EXPECT_EQ(Eval(calc, QStringLiteral("to_number(field)")).Text, QStringLiteral("3.5"));
}

TEST(CalcFunctions, FileFunctionsOnRealFiles)
{
    kmtest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("note.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes are a 3-byte UTF-8 byte order mark, 7 bytes of "zdravo " and 6 Cyrillic letters of
    // 2 bytes each: 22 in total, the size expected below. extract_file_text must drop the mark and
    // decode the rest.
    f.write("\xEF\xBB\xBFzdravo \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD1\x96\xD1\x82");
    // QFile buffers its writes, so the file has to be closed before the functions look at its size
    // and contents.
    f.close();
    TKmCalculator calc;
    // Turns a path into a string constant of the expression language, so that it can be inserted
    // into an expression.
    auto q = [](const QString& s) { return QuoteStringLiteral(s); };
    EXPECT_EQ(Eval(calc, QStringLiteral("file_exists(%1)").arg(q(path))).Text, QStringLiteral("True"));
    // A folder exists but doesn't count as a file.
    EXPECT_EQ(Eval(calc, QStringLiteral("file_exists(%1)").arg(q(dir.path()))).Text, QStringLiteral("False"));
    EXPECT_EQ(Eval(calc, QStringLiteral("dir_exists(%1)").arg(q(dir.path()))).Text, QStringLiteral("True"));
    EXPECT_EQ(Eval(calc, QStringLiteral("file_size(%1)").arg(q(path))).Text, QStringLiteral("22"));
    EXPECT_EQ(Eval(calc, QStringLiteral("extract_file_text(%1)").arg(q(path))).Text, QStringLiteral("zdravo привіт"));
    const calctest::Outcome modified =
        Eval(calc, QStringLiteral("date_time_diff(date_time, file_last_modified(%1)) * 86400").arg(q(path)));
    // Date differences are in days; times 86400 they are seconds. The file was written a moment
    // ago, so its age must be near zero, with a little room below it for differences in clock
    // precision.
    EXPECT_GE(modified.Text.toDouble(), -2.0) << modified.Text.toStdString();
    EXPECT_LT(modified.Text.toDouble(), 120.0) << modified.Text.toStdString();
    // A missing file still gives a date and time here, whereas extract_file_text reports a
    // calculation error for it.
    EXPECT_EQ(Eval(calc, QStringLiteral("file_created('/no/such/file')")).ResultType.unicode(), 13);
    EXPECT_TRUE(Eval(calc, QStringLiteral("extract_file_text('/no/such/file')")).Text.startsWith(QLatin1String("Calculation error: ")));

    // Sizes beyond 4 GB are exact: a sparse file takes no disk space.
    const QString big = dir.file(QStringLiteral("big.bin"));
    QFile b(big);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // 5 times 2^30 is 5368709120, beyond 32 bits. The shift must be done in qint64, since in a
    // 32-bit int it would overflow before resize sees it.
    ASSERT_TRUE(b.resize(qint64(5) << 30));
    b.close();
    EXPECT_EQ(Eval(calc, QStringLiteral("file_size(%1)").arg(q(big))).Text, QStringLiteral("5368709120"));
}

// extract_file_text reads regular files only, and no more than the limit on files that
// templates and expressions name: a device, a named pipe without a writer, a folder or a larger
// file give the function's error at once instead of reading without end or waiting.
TEST(CalcFunctions, FileTextReadsOnlyBoundedRegularFiles)
{
    kmtest::ScratchDir dir;
    const QString small = dir.file(QStringLiteral("small.txt"));
    const QString large = dir.file(QStringLiteral("large.txt"));
    const QString pipe = dir.file(QStringLiteral("pipe"));
    // The sizes 10 and 11 lie on either side of the limit set below: a file of exactly the limit
    // is read, one byte more is refused. Each QFile closes at the end of its pass, so its bytes
    // are written before the first evaluation.
    for (const auto& [path, size] : {std::pair{small, 10}, std::pair{large, 11}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    // Opening a named pipe for reading normally waits for a writer, and none ever comes here: if
    // the function tried it, the test would hang instead of failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // This is a free function and not a setting of calc, so the limit would outlast the test
    // without the call at the end.
    SetObjectFileLimit(10);
    struct Case {
        QString Path;
        bool Read;
    };
    const Case cases[] = {
        {small, true},
        {large, false},
        {QStringLiteral("/dev/zero"), false},
        {QStringLiteral("/dev/urandom"), false},
        {pipe, false},
        {dir.path(), false},
    };
    TKmCalculator calc;
    for (const Case& c : cases) {
        // Adds the path to the failure messages, since both branches below share their checks
        // among several files.
        SCOPED_TRACE(c.Path.toStdString());
        const QString text =
            Eval(calc, QStringLiteral("extract_file_text(%1)").arg(QuoteStringLiteral(c.Path))).Text;
        if (c.Read) {
            EXPECT_EQ(text, QString(10, u'x'));
        } else {
            // Only the common beginning is compared, because what follows it isn't fixed by this
            // test.
            EXPECT_TRUE(text.startsWith(QLatin1String("Calculation error: "))) << text.toStdString();
        }
    }
    // Ends the limit of 10 for whatever runs next in this process. The loop above uses only EXPECT
    // checks, which carry on after a failure, so this line is still reached.
    SetObjectFileLimit(0);
}

TEST(CalcFunctions, ParameterCountsAndDefinitions)
{
    TKmCalculator calc;
    // Only the first parameter is described for each function. With a count of 0 its default and
    // type are not looked at. An unknown name is no error: it gets one string parameter with an
    // empty default.
    const struct {
        const char* name;
        int count;
        const char* firstDefault;
        TFunctionParamType firstType;
    } cases[] = {{"ordinal_number", 4, "0", fptNumeric}, {"quantitative_numeral", 4, "0", fptNumeric},
                 {"rgb", 3, "0", fptNumeric},            {"iif", 3, "False", fptBoolean},
                 {"lpad", 3, "", fptString},             {"format_date_time", 2, "date", fptDate},
                 {"concat", 2, "", fptString},           {"date", 0, nullptr, fptString},
                 {"emptystr", 0, nullptr, fptString},    {"parse", 1, "", fptAnyType},
                 {"to_number", 1, "0", fptString},       {"no_such_function", 1, "", fptString}};
    for (const auto& c : cases) {
        TFunctionParamDefs defs;
        EXPECT_EQ(calc.GetFunctionParamCount(QString::fromLatin1(c.name), defs), c.count) << c.name;
        // This has to be an ASSERT: with fewer entries than expected, defs[0] below would be out
        // of range.
        ASSERT_EQ(defs.size(), c.count) << c.name;
        if (c.count > 0) {
            EXPECT_EQ(defs[0].DefaultValue, QString::fromLatin1(c.firstDefault)) << c.name;
            EXPECT_EQ(defs[0].ParamType, c.firstType) << c.name;
            EXPECT_TRUE(defs[0].ParamName.isEmpty());
        }
    }
    TFunctionParamDefs lpad;
    calc.GetFunctionParamCount(QStringLiteral("lpad"), lpad);
    // Omitted parameters of lpad have usable defaults: a length of 10 and a blank as the fill.
    EXPECT_EQ(lpad[1].DefaultValue, QStringLiteral("10"));
    EXPECT_EQ(lpad[2].DefaultValue, QStringLiteral(" "));
    // In the case-insensitive mode upper-case names count too.
    calc.SetFunctionNamesCaseSensitive(false);
    TFunctionParamDefs upper;
    EXPECT_EQ(calc.GetFunctionParamCount(QStringLiteral("ROUND"), upper), 1);
    // The count of 1 alone would prove little, since an unknown name gives 1 too. The numeric type
    // shows that ROUND was found, because the fallback parameter is a string.
    EXPECT_EQ(upper[0].ParamType, fptNumeric);
}

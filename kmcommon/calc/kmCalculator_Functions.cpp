// The 62 built-in functions of the calculator: one table of their names, parameter counts and
// the functions that compute them on the evaluation stack, and their parameter definitions.
#include "kmCalculator.h"

#include "kmCalculatorImpl.h"
#include "kmNum2Letters_eng.h"
#include "kmNum2Letters_ukr.h"
#include "kmFileUtils.h"
#include <QFileInfo>
#include "kmRtl.h"
#include "KMStrUtils.h"

#include <QHash>
#include <cmath>
#include <iterator>

namespace {

// One parameter's type and default as the table below writes them. Default points to a string
// literal, which lives as long as the program; GetFunctionParamCount converts it from Latin-1.
struct TDefEntry {
    TFunctionParamType Type;
    const char* Default;
};
// Parameter definitions the expression builder offers; a missing entry stays empty/fptString.
const QHash<QString, QList<TDefEntry>>& BuiltInDefs()
{
    // Filled on the first call and then shared. The keys have to be lower case, since
    // GetFunctionParamCount lowers the name before it looks it up.
    static const QHash<QString, QList<TDefEntry>> defs = [] {
        QHash<QString, QList<TDefEntry>> d;
        const QList<TDefEntry> twoNumbers = {{fptNumeric, "0"}, {fptNumeric, "0"}};
        for (const char* n : {"max", "min", "power"})
            d.insert(QLatin1String(n), twoNumbers);
        for (const char* n : {"int", "abs", "frac", "sqrt", "round", "exp", "ln", "cos", "sin", "tan", "atan"})
            d.insert(QLatin1String(n), {{fptNumeric, "0"}});
        d.insert(QStringLiteral("rgb"), {{fptNumeric, "0"}, {fptNumeric, "0"}, {fptNumeric, "0"}});
        d.insert(QStringLiteral("number_to_words"), {{fptNumeric, "0"}, {fptString, "en-US"}, {fptString, ""}});
        d.insert(QStringLiteral("ordinal_number"),
                 {{fptNumeric, "0"}, {fptString, "en-US"}, {fptString, "A"}, {fptString, "M"}});
        d.insert(QStringLiteral("quantitative_numeral"),
                 {{fptNumeric, "0"}, {fptString, "uk-UA"}, {fptString, "A"}, {fptString, "M"}});
        d.insert(QStringLiteral("format_date_time"), {{fptDate, "date"}, {fptString, "mm/dd/yyyy"}});
        d.insert(QStringLiteral("format_float"), {{fptNumeric, "0"}, {fptString, "0.00"}});
        d.insert(QStringLiteral("compare_date_time"), {{fptDate, "date"}, {fptDate, "date"}});
        d.insert(QStringLiteral("date_time_diff"), {{fptDate, "date"}, {fptDate, "date"}});
        d.insert(QStringLiteral("add_date_time"), {{fptDate, "date"}, {fptNumeric, "1"}});
        d.insert(QStringLiteral("to_string"), {{fptNumeric, "0"}});
        d.insert(QStringLiteral("char"), {{fptNumeric, "0"}});
        d.insert(QStringLiteral("to_number"), {{fptString, "0"}});
        d.insert(QStringLiteral("substr"), {{fptString, ""}, {fptNumeric, "1"}, {fptNumeric, "1"}});
        d.insert(QStringLiteral("iif"), {{fptBoolean, "False"}, {fptNumeric, "1"}, {fptNumeric, "0"}});
        d.insert(QStringLiteral("lpad"), {{fptString, ""}, {fptNumeric, "10"}, {fptString, " "}});
        d.insert(QStringLiteral("rpad"), {{fptString, ""}, {fptNumeric, "10"}, {fptString, " "}});
        d.insert(QStringLiteral("parse"), {{fptAnyType, ""}});
        return d;
    }();
    return defs;
}

// Both slashes count on every platform, so paths written on another system are split the same way.
bool IsPathDelimiter(QChar C)
{
    return C == QLatin1Char('/') || C == QLatin1Char('\\');
}

// Index of the last path delimiter, or -1 for none. The functions below add 1 to it, so a path
// without a delimiter gives 0: the name is then the full text and the folder path is empty.
qsizetype LastDelimiter(const QString& S)
{
    for (qsizetype i = S.size() - 1; i >= 0; --i)
        if (IsPathDelimiter(S.at(i)))
            return i;
    return -1;
}

// For "/tmp/a.txt" the last delimiter is at 4, so the name is "a.txt". A path that ends with a
// delimiter has an empty name.
QString ExtractFileName(const QString& S)
{
    return S.mid(LastDelimiter(S) + 1);
}

// Keeps the trailing delimiter: "/tmp/a.txt" gives "/tmp/". The path followed by the result of
// ExtractFileName is therefore the original text.
QString ExtractFilePath(const QString& S)
{
    return S.left(LastDelimiter(S) + 1);
}

// For "/tmp/a.txt" the delimiter at 4 follows a plain character, so 4 characters remain: "/tmp".
// For "/a" the delimiter is at 0 and stays, giving "/".
QString ExtractFileDir(const QString& S)
{
    qsizetype i = LastDelimiter(S);
    // The folder without its trailing delimiter, but a root folder keeps its delimiter.
    if (i > 0 && !IsPathDelimiter(S.at(i - 1)))
        --i;
    return S.left(i + 1);
}

// The extension includes its dot: "a.tar.gz" gives ".gz". The dot must stand behind the last
// delimiter, so the folder's dot in "/tmp.d/file" does not count. With neither dot nor delimiter
// both indexes are -1 and the result is empty.
QString ExtractFileExt(const QString& S)
{
    const qsizetype dot = S.lastIndexOf(QLatin1Char('.'));
    return dot > LastDelimiter(S) ? S.mid(dot) : QString();
}

// A function that builds a text checks its length first: a text beyond the calculator's limit
// would take seconds and gigabytes to build and is refused as a calculation error.
void CheckResultLength(const TKmCalculator& Calc, const QString& Name, qint64 Length)
{
    // A result of exactly the maximum length is still accepted. The functions that call this check
    // have FaultsAsMessages set, so the exception reaches the user as the function's error
    // message.
    if (Length > Calc.MaxResultLength())
        throw ERtlError(QStringLiteral("The result of '%1' would be %2 characters long, more than the %3 characters allowed")
                            .arg(Name).arg(Length).arg(Calc.MaxResultLength()));
}

// The arithmetic power as the operator computes it: faults raise.
double PowerOf(double A, double B)
{
    // This test comes first, so 0 to the power 0 is 1.
    if (B == 0)
        return 1;
    if (A == 0) {
        if (B < 0)
            throw EZeroDivide();
        return 0;
    }
    // A negative base needs a whole exponent: -2 to the power 3 is -8, while -8 to the power 0.5
    // has no real value and raises.
    if (A < 0 && B != std::trunc(B))
        throw EInvalidOp();
    // A result too large for a double is infinite here; setNumber turns it into an overflow
    // through Checked.
    return std::pow(A, B);
}

// A floating-point result: an undefined one is an invalid operation, an infinite one an overflow.
double Checked(double X)
{
    // std::isnan has to be asked separately, since a NaN is not infinite and would otherwise pass
    // as a result.
    if (std::isnan(X))
        throw EInvalidOp();
    if (std::isinf(X))
        throw EOverflow();
    return X;
}

// One call of a built-in function: its parameters on the evaluator's stack, its result, and
// the conversions the functions share.
struct TBuiltInCall {
    // TBuiltInCall lives for a single call. Call fills it in, the table entry chosen by Fn names
    // the method to run, and that method reads Args and writes Result through the helpers below.
    // The references belong to the caller, so an object of this type must not be kept after the
    // call.
    TCalcEvaluator& E;
    TKmCalculator& calc;
    // The evaluation settings, for reading and writing values inside the calculator. The user's
    // own settings come from calc.FormatSettings() and are used where dates are shown to or read
    // from the user.
    const TFormatSettings& fs;
    // Several functions share one method, which uses Fn to tell them apart.
    TCalcBuiltIn Fn;
    const QString& Name;
    TCalcValue* Args;
    qint32 Count;
    TCalcValue& Result;
    bool& Cancel;
    QString& ErrMsg;

    // There is no range check here, nor in text(), number() and integer(). Methods that call them
    // directly rely on the parameter count of their table entry; isType() does compare with Count.
    TFunctionParamType type(int k) const { return ValueKindToParamType(Args[k].Kind); }
    bool isType(int k, TFunctionParamType t) const { return k < Count && type(k) == t; }
    // The text of a parameter: a string's characters, any other value's text.
    QString text(int k) const { return Args[k].IsString() ? Args[k].Text : E.TextOf(Args[k]); }
    double number(int k) const
    {
        double x = 0;
        QString msg;
        // The reason for a failed conversion travels as an exception, so the methods can use
        // number() inside a calculation without testing each value.
        if (!E.ToNumber(Args[k], x, msg))
            throw EConvertError(msg);
        return x;
    }
    // Integers are read from the stored text, so a value such as 2.5 is no integer.
    qint32 integer(int k) const { return StrToInt(StoredText(Args[k], fs)); }
    // A date parameter of unknown type (a field's text) is read in the user's short date format.
    double dateOrNumber(int k) const
    {
        return type(k) == fptUnknown ? StrToDate(text(k), calc.FormatSettings()) : number(k);
    }
    // Expects the plain characters without quotes, as values on the stack hold them.
    void setString(const QString& s)
    {
        Result.Kind = TCalcValueKind::String;
        Result.Text = s;
    }
    void setNumber(double x, char16_t kind = TCalcValueKind::Number)
    {
        // A NaN or infinite number raises here, so it does not reach the stack as a result. The
        // kind lets date functions mark their number as a date or time.
        TCalcEvaluator::SetNumber(Result, Checked(x), kind);
    }
    void setBool(bool b)
    {
        // Booleans are kept as text. iif and to_number compare that text with "True" in any letter
        // case, so the spelling here has to match theirs.
        Result.Kind = TCalcValueKind::Boolean;
        Result.Text = b ? QStringLiteral("True") : QStringLiteral("False");
    }
    bool allOf(std::initializer_list<TFunctionParamType> types) const
    {
        // Compares the types with the parameters from the first one on. A missing parameter counts
        // as a mismatch, because isType() checks the count.
        int k = 0;
        for (TFunctionParamType t : types)
            if (!isType(k++, t))
                return false;
        return true;
    }

    // The functions: true with Result set; false when the parameters' types do not fit.
    bool DateNow();
    bool TimeNow();
    bool DateTimeNow();
    bool EmptyString();
    bool UnquoteString();
    bool ParseText();
    bool MathOfOne();
    bool TextOfOne();
    bool MaxMinPower();
    bool AddToDateTime();
    bool CompareDateTimes();
    bool DateTimeDifference();
    bool PosConcatSubstrCount();
    bool FormatDateTimeText();
    bool FormatFloatText();
    bool RgbText();
    bool SubstrText();
    bool PadText();
    bool ReplaceText();
    bool IifChoice();
    bool NumberWords();
    bool OrdinalOrQuantitative();
    bool ToStringValue();
    bool ToNumberValue();
    bool CharOfCode();
};

bool TBuiltInCall::DateNow()
{
    // The kind matters as much as the number: to_string and format_date_time look at it to
    // recognise a date or a time.
    setNumber(Date(), TCalcValueKind::Date);
    return true;
}

bool TBuiltInCall::TimeNow()
{
    setNumber(Time(), TCalcValueKind::Time);
    return true;
}

bool TBuiltInCall::DateTimeNow()
{
    setNumber(Now(), TCalcValueKind::DateTime);
    return true;
}

bool TBuiltInCall::EmptyString()
{
    setString(QString());
    return true;
}

bool TBuiltInCall::UnquoteString()
{
    if (!isType(0, fptString))
        return false;
    // String values are held without quotes, so handing on the characters is all that is needed.
    // Other kinds are refused.
    setString(Args[0].Text);
    return true;
}

// Evaluates the text of its parameter as an expression through a nested Parse of the same
// calculator. Exceptions pass through, since the table entry has FaultsAsMessages off, and a
// cancel in the nested parse reaches the caller through Cancel.
bool TBuiltInCall::ParseText()
{
    const QString stored = StoredText(Args[0], fs);
    // Text that carries the embedding marks of the current calculation type is parsed piece by
    // piece; other text is parsed as a single expression.
    const bool partial = calc.CalcType() == ctKmReport
                             ? stored.contains(QLatin1String("<<<"))
                             : !calc.GlobalFunctionName().isEmpty()
                                   && stored.toLower().contains(calc.GlobalFunctionName().toLower());
    QChar resultType;
    const QString r = calc.Parse(text(0), partial, Cancel, resultType);
    if (r.contains(QLatin1String("CalcErr-"))) {
        // An error found inside becomes this function's error. The method still returns true,
        // because false is kept for parameters whose types do not fit.
        ErrMsg = r;
        return true;
    }
    setString(r);
    return true;
}

// Takes one number and accepts no other kind, so a text has to go through to_number first. Angles
// are in radians, as in the C++ library.
bool TBuiltInCall::MathOfOne()
{
    if (!isType(0, fptNumeric))
        return false;
    const double x = number(0);
    double r = 0;
    switch (Fn) {
    // Cuts towards zero, so int(-2.7) is -2. frac uses the same cut and keeps the sign, giving
    // about -0.7.
    case bfInt: r = std::trunc(x); break;
    case bfAbs: r = std::fabs(x); break;
    case bfFrac: r = x - std::trunc(x); break;
    case bfSqrt:
        if (x < 0)
            throw EInvalidOp();
        r = std::sqrt(x);
        break;
    case bfRound: r = double(Round(x)); break;
    case bfExp: r = std::exp(x); break;
    case bfLn:
        // The logarithm of 0 would be minus infinity, which Checked reports as an overflow; the
        // test here makes it a division by zero instead.
        if (x == 0)
            throw EZeroDivide();
        if (x < 0)
            throw EInvalidOp();
        r = std::log(x);
        break;
    case bfCos: r = std::cos(x); break;
    case bfSin: r = std::sin(x); break;
    case bfTan: r = std::tan(x); break;
    default: r = std::atan(x); break;
    }
    setNumber(r);
    return true;
}

// Takes one string and picks the work by Fn. The table sends just the listed functions here, and
// the default branch serves extract_file_text.
bool TBuiltInCall::TextOfOne()
{
    if (!isType(0, fptString))
        return false;
    const QString& s = Args[0].Text;
    switch (Fn) {
    // Counts UTF-16 units, so a character outside the basic plane counts as 2.
    case bfLength: setNumber(double(s.size())); break;
    case bfTrim: setString(TrimBlanks(s, true, true)); break;
    case bfTrimLeft: setString(TrimBlanks(s, true, false)); break;
    case bfTrimRight: setString(TrimBlanks(s, false, true)); break;
    case bfUpper: setString(s.toUpper()); break;
    case bfLower: setString(s.toLower()); break;
    case bfCapitalize: setString(CapitalizeWords(s)); break;
    case bfPretty: {
        // The complete text is lowered first and then its first character raised: "hELLO wORLD"
        // becomes "Hello world". The emptiness test protects the access to character 0.
        QString r = s.toLower();
        if (!r.isEmpty())
            r[0] = r.at(0).toUpper();
        setString(r);
        break;
    }
    case bfDigitsOnly:
    case bfRemoveDigits: {
        QString r;
        r.reserve(s.size());
        for (QChar c : s) {
            // Only "0" to "9" are digits here, not the digits of other scripts. "a1b2" gives "12"
            // for digits_only and "ab" for remove_digits, since a character is kept when its being
            // a digit equals what the function wants.
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (digit == (Fn == bfDigitsOnly))
                r += c;
        }
        setString(r);
        break;
    }
    // A folder of this name gives False here, and a file gives False for dir_exists.
    case bfFileExists: setBool(QFileInfo(s).isFile()); break;
    case bfDirExists: setBool(QFileInfo(s).isDir()); break;
    case bfFileCreated: setNumber(GetFileCreationTime(s), TCalcValueKind::DateTime); break;
    case bfFileLastModified: setNumber(GetFileLastWriteTime(s), TCalcValueKind::DateTime); break;
    case bfFileLastAccessed: setNumber(GetFileLastAccessTime(s), TCalcValueKind::DateTime); break;
    case bfFileSize: setNumber(double(GetFileSizeByName(s))); break;
    case bfFileVersion: setString(GetFileVersionStr(s)); break;
    case bfExtractFileName: setString(ExtractFileName(s)); break;
    case bfExtractFileExt: setString(ExtractFileExt(s)); break;
    case bfExtractFileDir: setString(ExtractFileDir(s)); break;
    case bfExtractFilePath: setString(ExtractFilePath(s)); break;
    default: setString(ReadObjectTextFile(s)); break;
    }
    return true;
}

bool TBuiltInCall::MaxMinPower()
{
    // There is no type test, so a value without a type, such as a field's text, is accepted if it
    // reads as a number; otherwise number() raises.
    const double a = number(0), b = number(1);
    if (Fn == bfMax)
        setNumber(a > b ? a : b);
    else if (Fn == bfMin)
        setNumber(a < b ? a : b);
    else
        setNumber(PowerOf(a, b));
    return true;
}

bool TBuiltInCall::AddToDateTime()
{
    // The result has the date-and-time kind even if the first parameter was a plain date, so a
    // fractional second parameter is not lost by its kind.
    setNumber(dateOrNumber(0) + number(1), TCalcValueKind::DateTime);
    return true;
}

bool TBuiltInCall::CompareDateTimes()
{
    const double a = dateOrNumber(0), b = dateOrNumber(1);
    // 1 when the first is later, -1 when it is earlier, 0 when they are equal.
    setNumber(a > b ? 1 : a < b ? -1 : 0);
    return true;
}

bool TBuiltInCall::DateTimeDifference()
{
    // First minus second: the result is negative when the first value is the earlier one. It is a
    // plain number, not a date.
    setNumber(dateOrNumber(0) - dateOrNumber(1));
    return true;
}

bool TBuiltInCall::PosConcatSubstrCount()
{
    if (!allOf({fptString, fptString}))
        return false;
    if (Fn == bfPos) {
        // The text looked for is the first parameter and the text searched is the second.
        // pos('lo', 'hello') finds index 3 and gives 4; a missing text gives -1 + 1 = 0. Letter
        // case matters.
        setNumber(double(Args[1].Text.indexOf(Args[0].Text) + 1));
    } else if (Fn == bfConcat) {
        // The lengths are added as 64-bit numbers and checked before the joined text is built.
        CheckResultLength(calc, Name, qint64(Args[0].Text.size()) + Args[1].Text.size());
        setString(Args[0].Text + Args[1].Text);
    } else {
        setNumber(double(CountSubStr(Args[0].Text, Args[1].Text)));
    }
    return true;
}

bool TBuiltInCall::FormatDateTimeText()
{
    const TFunctionParamType t = type(0);
    // The first parameter must be of a date or time kind. A plain number is refused even though
    // dates are numbers inside.
    if ((t != fptDate && t != fptTime && t != fptDateTime) || !isType(1, fptString))
        return false;
    setString(FormatDateTime(Args[1].Text, number(0), fs));
    return true;
}

bool TBuiltInCall::FormatFloatText()
{
    if (!allOf({fptNumeric, fptString}))
        return false;
    setString(FormatFloat(Args[1].Text, number(0), fs));
    return true;
}

bool TBuiltInCall::RgbText()
{
    if (!allOf({fptNumeric, fptNumeric, fptNumeric}))
        return false;
    // The mask keeps the low 8 bits and does not limit the value: 300 becomes 44. rgb(255, 128,
    // 300) therefore gives "#FF802C". A fractional number raises in integer().
    const int r = integer(0) & 0xFF, g = integer(1) & 0xFF, b = integer(2) & 0xFF;
    setString(QString::asprintf("#%02X%02X%02X", r, g, b));
    return true;
}

bool TBuiltInCall::SubstrText()
{
    if (!allOf({fptString, fptNumeric, fptNumeric}))
        return false;
    // Positions count from 1, and a smaller start is taken as 1 without shortening the length:
    // substr('hello', 0, 2) is "he" and substr('hello', 2, 3) is "ell". A start behind the end
    // gives an empty text, and a length beyond it is cut.
    const qint32 start = qMax(integer(1), 1), len = integer(2);
    setString(len <= 0 ? QString() : Args[0].Text.mid(start - 1, len));
    return true;
}

bool TBuiltInCall::PadText()
{
    if (!allOf({fptString, fptNumeric, fptString}))
        return false;
    const QString& s = Args[0].Text;
    const qint32 n = integer(1);
    // Only the first character of the fill text is used, and a blank if it is empty.
    const QChar c = Args[2].Text.isEmpty() ? QLatin1Char(' ') : Args[2].Text.at(0);
    // The limit matters only when the text grows; cutting needs no check.
    if (s.size() < n)
        CheckResultLength(calc, Name, n);
    // A text that is long enough is cut to its first n characters by both functions: lpad('hello',
    // 3, ' ') gives "hel". Filling puts the characters on the named side, so lpad('7', 3, '0') is
    // "007" and rpad gives "700".
    if (s.size() >= n)
        setString(n <= 0 ? QString() : s.left(n));
    else if (Fn == bfLpad)
        setString(QString(n - s.size(), c) + s);
    else
        setString(s + QString(n - s.size(), c));
    return true;
}

bool TBuiltInCall::ReplaceText()
{
    if (!allOf({fptString, fptString, fptString}))
        return false;
    QString r = Args[0].Text;
    // An empty search text leaves the text as it is; QString::replace would otherwise insert the
    // new text between the characters.
    if (!Args[1].Text.isEmpty()) {
        // Counting costs an extra pass, so it is done only when a replacement is longer than what
        // it replaces.
        if (Args[2].Text.size() > Args[1].Text.size()) {
            // Replacements do not overlap: count the places as replace finds them.
            const QString& what = Args[1].Text;
            qint64 hits = 0;
            for (qsizetype at = r.indexOf(what); at >= 0; at = r.indexOf(what, at + what.size()))
                ++hits;
            // For "aaa" with "aa" replaced by "xyz" there is one place, at 0, so the length is 3 +
            // 1 * (3 - 2) = 4, which is the length of "xyza".
            CheckResultLength(calc, Name, r.size() + hits * (Args[2].Text.size() - what.size()));
        }
        r.replace(Args[1].Text, Args[2].Text, Qt::CaseSensitive);
    }
    setString(r);
    return true;
}

// Both choices are already computed values on the stack, so the condition selects a value and does
// not prevent the other one from being evaluated.
bool TBuiltInCall::IifChoice()
{
    if (!isType(0, fptBoolean))
        return false;
    const bool first = text(0).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    TCalcValue& chosen = Args[first ? 1 : 2];
    // Copies the complete value, including a number whose text is still pending, so nothing is
    // converted or rounded on the way.
    Result = chosen;
    // The chosen value keeps its parameter type: an integer literal becomes a number,
    // an identifier an untyped value.
    Result.Kind = ParamTypeToValueKind(ValueKindToParamType(chosen.Kind));
    return true;
}

bool TBuiltInCall::NumberWords()
{
    if (!allOf({fptNumeric, fptString, fptString}))
        return false;
    // An empty number, such as an empty field, gives an empty text and no error. TextPending has
    // to be tested as well, because a computed number may have no text yet although it has a
    // value.
    if (!Args[0].TextPending && Args[0].Text.isEmpty()) {
        setString(QString());
        return true;
    }
    const double x = number(0);
    // "uk-UA" in any letter case chooses Ukrainian; any other language text gives English.
    const bool uk = Args[1].Text.toLower() == QLatin1String("uk-ua");
    setString(uk ? NumberToWordsUkr(x, Args[2].Text) : NumberToWordsEng(x, Args[2].Text));
    return true;
}

bool TBuiltInCall::OrdinalOrQuantitative()
{
    if (!allOf({fptNumeric, fptString, fptString, fptString}))
        return false;
    if (!Args[0].TextPending && Args[0].Text.isEmpty()) {
        setString(QString());
        return true;
    }
    // The number must be whole: the text of a value such as 2.5 cannot be read as an integer, and
    // the fault becomes the function's message.
    const qint64 n = StrToInt64(StoredText(Args[0], fs));
    const bool uk = Args[1].Text.toLower() == QLatin1String("uk-ua");
    const QString caseText = TrimBlanks(Args[2].Text, true, true);
    const QString genderText = TrimBlanks(Args[3].Text, true, true);
    // Only the first letter counts after blanks are trimmed. An empty parameter is passed on as
    // character 0.
    const QChar caseLetter = caseText.isEmpty() ? QChar(0) : caseText.at(0);
    const QChar genderLetter = genderText.isEmpty() ? QChar(0) : genderText.at(0);
    // The English forms depend on the number alone, so the case and gender letters have no effect
    // there.
    if (Fn == bfOrdinalNumber)
        setString(uk ? OrdinalNumberUkr(n, caseLetter, genderLetter) : OrdinalNumberEng(n));
    else
        setString(uk ? QuantitativeNumeralUkr(n, caseLetter, genderLetter) : QuantitativeNumeralEng(n));
    return true;
}

bool TBuiltInCall::ToStringValue()
{
    // Dates and times are written in the user's format settings, not the evaluation settings,
    // since this text is meant for reading. Other kinds give their text as it is.
    switch (type(0)) {
    case fptString: setString(Args[0].Text); break;
    case fptDate: setString(DateToStr(number(0), calc.FormatSettings())); break;
    case fptTime: setString(TimeToStr(number(0), calc.FormatSettings())); break;
    case fptDateTime: setString(DateTimeToStr(number(0), calc.FormatSettings())); break;
    default: setString(text(0)); break;
    }
    return true;
}

bool TBuiltInCall::ToNumberValue()
{
    switch (type(0)) {
    // A string is read with the evaluation settings and without exchanging separators; the
    // exchange below applies to the remaining kinds.
    case fptString: setNumber(StrToFloat(Args[0].Text, fs)); break;
    case fptBoolean:
        setNumber(text(0).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? 1 : 0);
        break;
    default: {
        // A field's text may use "," as its decimal separator.
        QString t = text(0);
        // Only the first "." and the first "," are exchanged. With "." as the evaluation
        // separator, "12,5" is read as 12.5.
        const qsizetype dot = t.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            t[dot] = fs.DecimalSeparator;
        const qsizetype comma = t.indexOf(QLatin1Char(','));
        if (comma >= 0)
            t[comma] = fs.DecimalSeparator;
        setNumber(StrToFloat(t, fs));
        break;
    }
    }
    return true;
}

bool TBuiltInCall::CharOfCode()
{
    if (!isType(0, fptNumeric))
        return false;
    // The low 16 bits form one UTF-16 unit: 65 gives "A", and so does 65601, which is 65536 + 65.
    setString(QString(QChar(char16_t(integer(0) & 0xFFFF))));
    return true;
}

// The built-in functions by their enumeration value: name, parameter count and the function
// that computes them. With FaultsAsMessages a conversion or arithmetic fault becomes the
// function's error message; the others let their faults pass.
struct TBuiltInFunction {
    const char* Name;
    // Must cover the highest parameter index that Compute reads, because the helpers do not check
    // it.
    qint32 ParamCount;
    // A pointer to a member function, so that one table can name the methods and Call can run the
    // chosen one on its TBuiltInCall object.
    bool (TBuiltInCall::*Compute)();
    bool FaultsAsMessages;
};

// Indexed directly by TCalcBuiltIn, so an entry has to stand at the place of its enumeration
// value. A new function needs its enumerator and its entry at the same position, and a case in the
// shared method it uses.
constexpr TBuiltInFunction BuiltInFunctions[] = {
    {"max", 2, &TBuiltInCall::MaxMinPower, true},
    {"min", 2, &TBuiltInCall::MaxMinPower, true},
    {"power", 2, &TBuiltInCall::MaxMinPower, true},
    {"int", 1, &TBuiltInCall::MathOfOne, true},
    {"abs", 1, &TBuiltInCall::MathOfOne, true},
    {"frac", 1, &TBuiltInCall::MathOfOne, true},
    {"sqrt", 1, &TBuiltInCall::MathOfOne, true},
    {"round", 1, &TBuiltInCall::MathOfOne, true},
    {"exp", 1, &TBuiltInCall::MathOfOne, true},
    {"ln", 1, &TBuiltInCall::MathOfOne, true},
    {"cos", 1, &TBuiltInCall::MathOfOne, true},
    {"sin", 1, &TBuiltInCall::MathOfOne, true},
    {"tan", 1, &TBuiltInCall::MathOfOne, true},
    {"atan", 1, &TBuiltInCall::MathOfOne, true},
    {"format_date_time", 2, &TBuiltInCall::FormatDateTimeText, true},
    {"format_float", 2, &TBuiltInCall::FormatFloatText, true},
    {"compare_date_time", 2, &TBuiltInCall::CompareDateTimes, true},
    {"add_date_time", 2, &TBuiltInCall::AddToDateTime, true},
    {"date_time_diff", 2, &TBuiltInCall::DateTimeDifference, true},
    {"pos", 2, &TBuiltInCall::PosConcatSubstrCount, true},
    {"substr_count", 2, &TBuiltInCall::PosConcatSubstrCount, true},
    {"concat", 2, &TBuiltInCall::PosConcatSubstrCount, true},
    {"unquote", 1, &TBuiltInCall::UnquoteString, false},
    {"file_created", 1, &TBuiltInCall::TextOfOne, true},
    {"file_last_modified", 1, &TBuiltInCall::TextOfOne, true},
    {"file_last_accessed", 1, &TBuiltInCall::TextOfOne, true},
    {"file_size", 1, &TBuiltInCall::TextOfOne, true},
    {"file_exists", 1, &TBuiltInCall::TextOfOne, true},
    {"dir_exists", 1, &TBuiltInCall::TextOfOne, true},
    {"file_version", 1, &TBuiltInCall::TextOfOne, true},
    {"extract_file_name", 1, &TBuiltInCall::TextOfOne, true},
    {"extract_file_ext", 1, &TBuiltInCall::TextOfOne, true},
    {"extract_file_dir", 1, &TBuiltInCall::TextOfOne, true},
    {"extract_file_path", 1, &TBuiltInCall::TextOfOne, true},
    {"extract_file_text", 1, &TBuiltInCall::TextOfOne, true},
    {"length", 1, &TBuiltInCall::TextOfOne, true},
    {"trim", 1, &TBuiltInCall::TextOfOne, true},
    {"trim_left", 1, &TBuiltInCall::TextOfOne, true},
    {"trim_right", 1, &TBuiltInCall::TextOfOne, true},
    {"remove_digits", 1, &TBuiltInCall::TextOfOne, true},
    {"digits_only", 1, &TBuiltInCall::TextOfOne, true},
    {"char", 1, &TBuiltInCall::CharOfCode, true},
    {"substr", 3, &TBuiltInCall::SubstrText, true},
    {"string_replace", 3, &TBuiltInCall::ReplaceText, true},
    {"lpad", 3, &TBuiltInCall::PadText, true},
    {"rpad", 3, &TBuiltInCall::PadText, true},
    {"to_string", 1, &TBuiltInCall::ToStringValue, true},
    {"to_number", 1, &TBuiltInCall::ToNumberValue, true},
    {"upper", 1, &TBuiltInCall::TextOfOne, true},
    {"lower", 1, &TBuiltInCall::TextOfOne, true},
    {"capitalize", 1, &TBuiltInCall::TextOfOne, true},
    {"pretty", 1, &TBuiltInCall::TextOfOne, true},
    {"rgb", 3, &TBuiltInCall::RgbText, true},
    {"parse", 1, &TBuiltInCall::ParseText, false},
    {"number_to_words", 3, &TBuiltInCall::NumberWords, true},
    {"ordinal_number", 4, &TBuiltInCall::OrdinalOrQuantitative, true},
    {"quantitative_numeral", 4, &TBuiltInCall::OrdinalOrQuantitative, true},
    {"iif", 3, &TBuiltInCall::IifChoice, true},
    {"date", 0, &TBuiltInCall::DateNow, false},
    {"time", 0, &TBuiltInCall::TimeNow, false},
    {"date_time", 0, &TBuiltInCall::DateTimeNow, false},
    {"emptystr", 0, &TBuiltInCall::EmptyString, false},
};
// This catches a missing or surplus entry, but not two entries in the wrong order.
static_assert(std::size(BuiltInFunctions) == bfCount, "one entry per built-in function");

} // namespace

TCalcBuiltIn BuiltInByName(const QString& LowerName)
{
    // Built from the table on the first call, so a name is written in one place only. The keys are
    // the lower-case table names, so the caller has to lower the name when letter case should not
    // matter.
    static const QHash<QString, TCalcBuiltIn> byName = [] {
        QHash<QString, TCalcBuiltIn> h;
        for (int i = 0; i < bfCount; ++i)
            h.insert(QLatin1String(BuiltInFunctions[i].Name), TCalcBuiltIn(i));
        return h;
    }();
    return byName.value(LowerName, bfNone);
}

qint32 BuiltInParamCount(const QString& Name, bool CaseSensitive)
{
    // With CaseSensitive, "MAX" does not match the entry "max" and gets the count 1 of an unknown
    // name; without it the count is 2.
    const Qt::CaseSensitivity cs = CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const TBuiltInFunction& F : BuiltInFunctions)
        if (Name.compare(QLatin1String(F.Name), cs) == 0)
            return F.ParamCount;
    return 1;
}

// Gives the number of parameters and fills in their definitions. ListFunctionParams uses both to
// decide how a call is read.
qint32 TKmCalculator::GetFunctionParamCount(const QString& FunctionName, TFunctionParamDefs& FunctionParamDefs)
{
    // External functions are asked for first, so one that has the name of a built-in is described
    // by the caller's event. Without a handler the count is 0 and the definitions are left as they
    // were.
    if (IsInNameList(FunctionName, FExternalFunctions, FFunctionNamesCaseSensitive)) {
        qint32 count = 0;
        if (OnGetFunctionParamCount)
            OnGetFunctionParamCount(this, FunctionName, count, FunctionParamDefs);
        return count;
    }
    const qint32 count = BuiltInParamCount(FunctionName, FFunctionNamesCaseSensitive);
    // Sets the list to the exact count, which also empties it for functions without parameters.
    // Parameters with no entry in BuiltInDefs get nothing further here.
    FunctionParamDefs.resize(count);
    if (count > 0) {
        const auto it = BuiltInDefs().constFind(FunctionName.toLower());
        if (it != BuiltInDefs().constEnd()) {
            // The loop stops at the shorter of the two lists, so a definition with fewer or more
            // entries than the table's count stays within both.
            for (qint32 i = 0; i < count && i < it->size(); ++i) {
                FunctionParamDefs[i].ParamType = it->at(i).Type;
                FunctionParamDefs[i].DefaultValue = QString::fromLatin1(it->at(i).Default);
            }
        }
    }
    return count;
}

bool TCalcBuiltIns::Call(TCalcEvaluator& E, TCalcBuiltIn Fn, const QString& Name, TCalcValue* Args, qint32 Count,
                         TCalcValue& Result, bool& Cancel, QString& ErrMsg)
{
    // Keeps bfNone and bfCount, which are no functions, from being used as a table index.
    if (Fn <= bfNone || Fn >= bfCount)
        return false;
    TBuiltInCall C{E, E.Calculator(), E.EvalSettings(), Fn, Name, Args, Count, Result, Cancel, ErrMsg};
    const TBuiltInFunction& F = BuiltInFunctions[Fn];
    // These functions run outside the try block, so an exception raised by a nested parse goes on
    // to the caller unchanged.
    if (!F.FaultsAsMessages)
        return (C.*F.Compute)();
    try {
        return (C.*F.Compute)();
    } catch (const ERtlError& e) {
        // The run-time library's own exception is caught first because it carries its message as a
        // QString; others supply UTF-8 text. The call returns true after a fault, so the caller
        // has to look at ErrMsg before it uses Result.
        ErrMsg = e.Message();
        return true;
    } catch (const std::exception& e) {
        ErrMsg = QString::fromUtf8(e.what());
        return true;
    }
}

// The expression language: operators, priorities, values and their types, comparisons, errors,
// deferred functions, arithmetic faults, and agreement with an independent evaluator.
#include "kmCalcTestSupport.h"
#include "kmCalculator.h"
#include "kmRtl.h"
#include "kmTestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

using calctest::Eval;

namespace {

// One row of the language table: the source text handed to Eval, the exact text it must give, and
// the result type. Language errors are not exceptions here. They come back as the result text with
// type 0, so they sit in the same table as ordinary values.
struct ExprCase {
    const char* expr;
    const char* text;
    // The code is compared with the unicode value of the QChar that the evaluation returns. In the
    // rows below 2 goes with strings, 3 with a bare whole number, 4 with computed or signed
    // numbers, 14 with truth values and 1 with a plain word.
    int resultType;   // -1: not checked
};

// Several rows pin down a choice between two plausible answers. "2 ^ 3 ^ 2" is 2 ^ 9 = 512, so
// powers group from the right; from the left it would be 64. "-2 ^ 2" is -4 because the power is
// taken before the sign. "-7 mod 3" is -1, as the remainder follows the sign of the dividend, and
// "2.5 mod 1" is 0 because the operands are rounded to whole numbers first.
const ExprCase LanguageCases[] = {
    {"2 + 3 * 4", "14", 4},
    {"2 ^ 3 ^ 2", "512", 4},
    {"7 mod 3", "1", 4},
    {"7 div 2", "3", 4},
    {"-7 mod 3", "-1", 4},
    {"2.5 mod 1", "0", 4},
    {"1.5 + 1", "2.5", 4},
    {"3", "3", 3},
    {"-5", "-5", 4},
    {"'ab' + 'cd'", "abcd", 2},
    {"'it''s'", "it's", 2},
    {"'a' + 1", "Calculation error: ''a'' is not a valid floating point value", 0},
    {"true and FALSE", "False", 14},
    {"not 1", "CalcErr-00002: Type mismatch in expression.", 0},
    {"a and not b", "CalcErr-00006: Two adjacent operators found: 'and' and 'not'.", 0},
    {"true and (not false)", "True", 14},
    {"1 = 1.0", "True", 14},
    {"1 <> 1.0", "False", 14},
    {"'a' < 'b'", "True", 14},
    {"'a' <= 'b'", "True", 14},
    {"'b' >= 'a'", "True", 14},
    {"false < true", "True", 14},
    {"true = false", "False", 14},
    {"1 < 'a'", "CalcErr-00002: Type mismatch in expression.", 0},
    {"1 2", "Calculation error", 0},
    {"1)", "CalcErr-00007: Syntax error in '1)' expression.", 0},
    {"* 2", "CalcErr-00003: Too few operands for '*' operator.", 0},
    {"and true", "CalcErr-00003: Too few operands for 'and' operator.", 0},
    {"max(1)", "CalcErr-00005: Too few parameters in 'max' function.", 0},
    {"max(1, 2, 3)", "Calculation error", 0},
    {"abc", "abc", 1},
    {"", "", 2},
    {"   ", "", 2},
    // Signs: joined to a number after an operator, split off after an operand.
    {"2 * - 3", "-6", 4},
    {"1 - -2", "3", 4},
    {"5 -3", "2", 4},
    {"-(2 + 3)", "-5", 4},
    {"2 * (-x)", "CalcErr-00003: Too few operands for '-' operator.", 0},
    {"-2 ^ 2", "-4", 4},
    // A sign after "(" negates what follows it, whatever values precede it.
    {"5 - (-(3))", "8", 4},
    {"10 + (-(2 * 3))", "4", 4},
    // Priorities: xor binds tighter than and; = and <> looser than the ordering signs.
    {"true or false and false", "True", 14},
    {"false and true xor true", "False", 14},
    {"1 < 2 = 2 < 3", "True", 14},
    {"1 + 2 < 2 * 2", "True", 14},
    // Numbers carry 15 significant digits from one operation to the next.
    {"1 / 3 * 3", "0.999999999999999", 4},
    {"0.1 + 0.2", "0.3", 4},
    {"1e20 * 10", "1E21", 4},
    // Strings compare by their characters: a prefix comes first.
    {"'abc' < 'abc def'", "True", 14},
    {"'a'#13'b' = 'a'#13'b'", "True", 14},
    {"'x'#65", "xA", 2},
    {"'' + ''", "", 2},
    {"(1", "Calculation error", 0},
    // A sign with a single number applies to it.
    {"1 +", "1", 4},
    {"2 -", "-2", 4},
};

} // namespace

// One calculator serves all rows in turn, so anything an erroneous row left behind would show up
// as a wrong answer in a later row.
TEST(CalcExpressions, LanguageTable)
{
    TKmCalculator calc;
    for (const ExprCase& c : LanguageCases) {
        const calctest::Outcome o = Eval(calc, QString::fromUtf8(c.expr));
        EXPECT_EQ(o.Text, QString::fromUtf8(c.text)) << c.expr;
        if (c.resultType >= 0) {
            EXPECT_EQ(o.ResultType.unicode(), c.resultType) << c.expr;
        }
        // Cancel stays false even for rows that end in an error text; it is set only when a
        // function defers, as the deferred function test shows.
        EXPECT_FALSE(o.Cancel) << c.expr;
    }
    // A "#13" between two literals joins them with the character of that code, so the result has
    // three characters, the middle one a carriage return.
    EXPECT_EQ(Eval(calc, QStringLiteral("'a'#13'b'")).Text, QStringLiteral("a\rb"));
}

// With ctSimple the text is not evaluated at all: "1+1" comes back as it is, not as 2, and the
// type is 0 although nothing went wrong.
TEST(CalcExpressions, SimpleTypeReturnsTextUnchanged)
{
    TKmCalculator calc;
    calc.SetCalcType(ctSimple);
    const calctest::Outcome o = Eval(calc, QStringLiteral("1+1"));
    EXPECT_EQ(o.Text, QStringLiteral("1+1"));
    EXPECT_EQ(o.ResultType.unicode(), 0);
}

TEST(CalcExpressions, NumberResultsShowTheUsersDecimalSeparator)
{
    TKmCalculator calc;
    TFormatSettings fs = calctest::CommaSettings();
    // A space as thousand separator makes the grouping visible in the format_float check further
    // down.
    fs.ThousandSeparator = QLatin1Char(' ');
    calc.SetFormatSettings(fs);
    // The sum is 2.5 internally; the comma appears only when a number result is turned into its
    // final text.
    EXPECT_EQ(Eval(calc, QStringLiteral("1.5 + 1")).Text, QStringLiteral("2,5"));
    // Inside the expression "." stays the decimal separator; integers and texts are untouched.
    EXPECT_EQ(Eval(calc, QStringLiteral("3")).Text, QStringLiteral("3"));
    // A quoted text that looks like a number is still a string, so its point is not replaced by
    // the comma.
    EXPECT_EQ(Eval(calc, QStringLiteral("'1.5'")).Text, QStringLiteral("1.5"));
    // The thousand separator comes from the settings, but the point stays: format_float returns a
    // string, and the final replacement of the decimal separator applies to number results only.
    EXPECT_EQ(Eval(calc, QStringLiteral("format_float(1234.5, '#,##0.00')")).Text, QStringLiteral("1 234.50"));
    // The settings of the process are never changed.
    EXPECT_EQ(UserFormatSettings().DecimalSeparator, TFormatSettings::FromLocale(QLocale::system()).DecimalSeparator);
}

// By default names and operator words must be written in lower case, and other spellings end in
// the general error text. The literals true and false are not bound by this, as "true and FALSE"
// in the language table shows.
TEST(CalcExpressions, CaseSensitivityOfFunctionNamesAndOperatorWords)
{
    TKmCalculator calc;
    EXPECT_EQ(Eval(calc, QStringLiteral("MAX(1, 2)")).Text, QStringLiteral("Calculation error"));
    EXPECT_EQ(Eval(calc, QStringLiteral("true AND false")).Text, QStringLiteral("Calculation error"));
    // One switch governs both function names and operator words. The same texts were evaluated
    // just before it, so an expression kept from the stricter setting must not answer for the new
    // one.
    calc.SetFunctionNamesCaseSensitive(false);
    EXPECT_EQ(Eval(calc, QStringLiteral("MAX(1, 2)")).Text, QStringLiteral("2"));
    EXPECT_EQ(Eval(calc, QStringLiteral("true AND false")).Text, QStringLiteral("False"));
    EXPECT_EQ(Eval(calc, QStringLiteral("7 MOD 4")).Text, QStringLiteral("3"));
}

// Parameters reach a handler in the form in which they could be written back into an expression:
// strings quoted with inner quotes doubled, numbers with a point, dates as plain numbers, truth
// values as words. Handlers that build new expressions from them rely on this.
TEST(CalcExpressions, ExternalFunctionsGetTheirParametersInStoredForm)
{
    TKmCalculator calc;
    calctest::ExternalFunctions ext;
    // The entry holds the answer, its type, whether the function defers, and its number of
    // parameters. The answer is given without quotes, and its single quote must survive the
    // concatenation with '!'.
    ext.Functions[QStringLiteral("f")] = {QStringLiteral("it's"), fptString, false, 5};
    ext.Attach(calc);
    const calctest::Outcome o = Eval(calc, QStringLiteral("f('x''y', 1.5, 2 + 3, date, true) + '!'"));
    EXPECT_EQ(o.Text, QStringLiteral("it's!"));
    EXPECT_EQ(o.ResultType.unicode(), 2);
    // The loop below reads five entries, so a different size has to end the test here.
    ASSERT_EQ(ext.LastParams.size(), 5);
    const struct {
        TFunctionParamType type;
        QString value;
    } expected[] = {{fptString, QStringLiteral("'x''y'")},
                    {fptNumeric, QStringLiteral("1.5")},
                    {fptNumeric, QStringLiteral("5")},
                    {fptDate, FloatToStr(Date(), TFormatSettings::Invariant())},
                    {fptBoolean, QStringLiteral("true")}};
    // The third parameter was written as "2 + 3" and arrives as "5": parameters are evaluated
    // before the handler sees them.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ext.LastParams[i].ParamType, expected[i].type) << i;
        EXPECT_EQ(ext.LastParams[i].ParamValue, expected[i].value) << i;
        EXPECT_TRUE(ext.LastParams[i].ParamName.isEmpty());
    }
    // A handler's error text stops the evaluation; too few values give CalcErr-00005.
    calc.OnGetFunctionValue = [](TKmCalculator*, const QString&, const TFunctionParams&, TFunctionValue&, bool&,
                                 QString& err) { err = QStringLiteral("CalcErr-00012: Unknown field 'X'."); };
    // The handler's text becomes the whole result; the "1 +" in front of the call leaves no trace
    // in it.
    EXPECT_EQ(Eval(calc, QStringLiteral("1 + f(1, 2, 3, 4, 5)")).Text, QStringLiteral("CalcErr-00012: Unknown field 'X'."));
    // The handler installed above reports an unknown field for every call, yet the text here is
    // about missing parameters. The parameter count is therefore checked before the handler is
    // asked for a value.
    EXPECT_EQ(Eval(calc, QStringLiteral("f(1, 2)")).Text, QStringLiteral("CalcErr-00005: Too few parameters in 'f' function."));
}

TEST(CalcExpressions, ExternalNamesTakePrecedenceOverBuiltIns)
{
    TKmCalculator calc;
    calctest::ExternalFunctions ext;
    ext.Functions[QStringLiteral("length")] = {QStringLiteral("42"), fptNumeric, false, 1};
    ext.Attach(calc);
    EXPECT_EQ(Eval(calc, QStringLiteral("length(123)")).Text, QStringLiteral("42"));
    TFunctionParamDefs defs;
    // Asking for the parameter count also has to answer for the external function, not for the
    // built-in of the same name.
    EXPECT_EQ(calc.GetFunctionParamCount(QStringLiteral("length"), defs), 1);
    // The evaluation above accounts for the single call; the query of the parameter count adds
    // none.
    EXPECT_EQ(ext.Calls, 1);
}

// When a function cannot answer yet, the evaluation returns an expression text to be evaluated
// later. Each remaining operation is put in brackets, so the text keeps its meaning wherever it is
// inserted. Operations finished before the deferral are replaced by their value: "2*3 +
// page_count" becomes "(6 + page_count)". Those that come after it stay as written, as in
// "max(page_count, (2 + 2))".
TEST(CalcExpressions, DeferredFunctionComesBackAsExpressionText)
{
    TKmCalculator calc;
    calctest::ExternalFunctions ext;
    // The third field makes this function defer, so its empty value is never used until the entry
    // is replaced below.
    ext.Functions[QStringLiteral("page_count")] = {QString(), fptNumeric, true, 0};
    // This function has an answer ready, but with a deferred parameter it must not be used: the
    // call has to reappear in the rebuilt text.
    ext.Functions[QStringLiteral("g")] = {QStringLiteral("x"), fptString, false, 1};
    ext.Attach(calc);
    const struct {
        const char* expr;
        const char* text;
    } cases[] = {
        {"1 + page_count", "(1 + page_count)"},
        {"2*3 + page_count", "(6 + page_count)"},
        {"page_count", "page_count"},
        {"'a''b' + g(page_count) = 'z'", "(('a''b' + g(page_count)) = 'z')"},
        {"not (page_count > 1)", "(not (page_count > 1))"},
        {"-(page_count)", "(-page_count)"},
        {"max(page_count, 2 + 2)", "max(page_count, (2 + 2))"},
        {"'x'#13 + page_count", "('x'#13 + page_count)"},
    };
    for (const auto& c : cases) {
        const calctest::Outcome o = Eval(calc, QString::fromUtf8(c.expr));
        EXPECT_EQ(o.Text, QString::fromUtf8(c.text)) << c.expr;
        // Cancel is what tells a caller that the text is an unfinished expression and not a string
        // result; the type is 0 in both this case and that of an error.
        EXPECT_TRUE(o.Cancel) << c.expr;
        EXPECT_EQ(o.ResultType.unicode(), 0) << c.expr;
    }
    // The rebuilt text evaluates again once the function answers.
    ext.Functions[QStringLiteral("page_count")] = {QStringLiteral("7"), fptNumeric, false, 0};
    // The entry was changed after Attach and still takes effect, so the handlers look functions up
    // at the time of the call. The result is 1 + 7 = 8.
    const calctest::Outcome again = Eval(calc, QStringLiteral("(1 + page_count)"));
    EXPECT_EQ(again.Text, QStringLiteral("8"));
    EXPECT_FALSE(again.Cancel);
}

// Faults of arithmetic are raised as exceptions, unlike language errors, which are returned as
// text. A caller of Parse has to be ready for both.
TEST(CalcExpressions, ArithmeticFaultsRaiseAndLeaveTheCalculatorUsable)
{
    TKmCalculator calc;
    // The comma settings stay in force for the whole test, so an exception that left other
    // settings behind would turn the later "2,5" into "2.5".
    calc.SetFormatSettings(calctest::CommaSettings());
    // The operator decides which fault is raised. "/" reports a floating point division, while mod
    // and div work on rounded operands and report an integer one: in "5 div 0.4" the divisor is
    // rounded to 0 before the division.
    const struct {
        const char* expr;
        const char* message;
    } faults[] = {
        {"1 / 0", "Floating point division by zero"},
        {"0 / 0", "Invalid floating point operation"},
        {"5 mod 0", "Division by zero"},
        {"5 div 0.4", "Division by zero"},
        {"(-8) ^ 0.5", "Invalid floating point operation"},
        {"0 ^ (-1)", "Floating point division by zero"},
        {"1e300 * 1e300", "Floating point overflow"},
        {"10 ^ 400", "Floating point overflow"},
    };
    for (const auto& f : faults) {
        bool cancel = true;
        QChar rt;
        try {
            calc.Parse(QString::fromUtf8(f.expr), false, cancel, rt);
            // Without this line an expression that quietly returned a value would pass, because
            // the only other check stands in the catch block.
            ADD_FAILURE() << f.expr << " did not raise";
        } catch (const ERtlError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(f.message)) << f.expr;
        }
        // Nothing stays behind: the next evaluation works with the same settings.
        EXPECT_EQ(Eval(calc, QStringLiteral("1.5 + 1")).Text, QStringLiteral("2,5")) << f.expr;
    }
    // A fault also has to pass through the outer layers unchanged: here from an expression
    // embedded in text, and in the next line from an evaluation nested in the parse function.
    EXPECT_THROW(Eval(calc, QStringLiteral("<<<1/0>>>"), true), EZeroDivide);
    EXPECT_THROW(Eval(calc, QStringLiteral("parse('1/0')")), EZeroDivide);
    EXPECT_EQ(calc.FormatSettings().DecimalSeparator, QLatin1Char(','));
}

// A handler may call Parse on the very calculator that is calling it. From the inside out,
// inner(3) evaluates "3 * 10" to 30, the outer call receives 2 + 30 = 32 and evaluates "32 * 10"
// to 320, and adding 1 gives 321. State shared between the nested runs would spoil the waiting
// additions.
TEST(CalcExpressions, HandlersMayEvaluateWhileAnEvaluationRuns)
{
    TKmCalculator calc;
    // The comma after the name is required: a name counts as listed only when a comma ends it, as
    // the name list cases in CalcHelpers show.
    calc.SetExternalFunctions(QStringLiteral("inner,"));
    calc.OnGetFunctionParamCount = [](TKmCalculator*, const QString&, qint32& n, TFunctionParamDefs&) { n = 1; };
    calc.OnGetFunctionValue = [](TKmCalculator* c, const QString&, const TFunctionParams& p, TFunctionValue& v, bool&,
                                 QString&) {
        // The nested run gets its own cancel flag and type, so it cannot overwrite those of the
        // evaluation in progress.
        bool cancel = false;
        QChar rt;
        // Appending to the parameter works because it arrives in stored form, which is itself
        // valid expression text.
        v.AValue = c->Parse(p[0].ParamValue + QStringLiteral(" * 10"), false, cancel, rt);
        v.AType = fptNumeric;
    };
    EXPECT_EQ(Eval(calc, QStringLiteral("1 + inner(2 + inner(3))")).Text, QStringLiteral("321"));
}

// A compiled expression keeps its structure but not the meaning of its names. Whether "a" is an
// external function is decided at each evaluation from the names then set.
TEST(CalcExpressions, CompiledExpressionsEvaluateManyTimesAndFollowNameChanges)
{
    TKmCalculator calc;
    // The handler captures this variable by reference, so every change of it is seen by the next
    // evaluation without compiling again.
    double a = 0;
    calc.SetExternalFunctions(QStringLiteral("a,"));
    calc.OnGetFunctionValue = [&a](TKmCalculator*, const QString&, const TFunctionParams&, TFunctionValue& v, bool&,
                                   QString&) {
        v.AValue = FloatToStr(a, TFormatSettings::Invariant());
        v.AType = fptNumeric;
    };
    const TKmCompiledExpression e = calc.Compile(QStringLiteral("iif(a > 10, format_float(a * 1.2, '0.00'), 'none')"));
    // The variable read by the handler is itself the loop counter. For 8, 9 and 10 the condition a
    // > 10 is false and gives "none"; 11 gives "13.20" and 12 gives "14.40".
    for (a = 8; a <= 12; a += 1) {
        bool cancel = false;
        QChar rt;
        const QString r = calc.Evaluate(e, cancel, rt);
        EXPECT_EQ(r, a > 10 ? FormatFloat(QStringLiteral("0.00"), a * 1.2, TFormatSettings::Invariant())
                            : QStringLiteral("none"));
        // Evaluating the same text directly must agree with the compiled form at every value, so a
        // cached expression may not hold on to an earlier result.
        EXPECT_EQ(Eval(calc, QStringLiteral("iif(a > 10, format_float(a * 1.2, '0.00'), 'none')")).Text, r);
    }
    // Without "a" among the external names the word is a plain identifier.
    calc.SetExternalFunctions(QString());
    bool cancel = false;
    QChar rt;
    // The word "a" now has the type of a plain word, which cannot be compared with the number 10,
    // hence the type mismatch instead of a value.
    EXPECT_EQ(calc.Evaluate(e, cancel, rt), QStringLiteral("CalcErr-00002: Type mismatch in expression."));
    calc.SetCacheExpressions(false);
    EXPECT_EQ(Eval(calc, QStringLiteral("a")).Text, QStringLiteral("a"));
}

TEST(CalcHelpers, NameListsQuotesNumbersAndKinds)
{
    // Every name in a list must be ended by a comma, so "min" is not found in "max,min". A match
    // must also start at the beginning of a name: "ax" does not count inside "max". For "in" in
    // "min,in," the first textual hit lies inside "min", and the search has to go on to the
    // second.
    const struct {
        const char* name;
        const char* list;
        bool cs;
        bool found;
    } lists[] = {{"max", "max,min,", true, true},   {"min", "max,min,", true, true}, {"ax", "max,min,", true, false},
                 {"MAX", "max,min,", true, false},  {"MAX", "max,min,", false, true}, {"m", "max,min,", true, false},
                 {"min", "max,min", true, false},   {"in", "min,in,", true, true}, {"", "a,b,", true, false}};
    // The prepared set answers as the text search does.
    for (const auto& c : lists) {
        EXPECT_EQ(IsInNameList(QString::fromUtf8(c.name), QString::fromUtf8(c.list), c.cs), c.found) << c.name << c.list;
        EXPECT_EQ(TNameSet(QString::fromUtf8(c.list), c.cs).Contains(QString::fromUtf8(c.name)), c.found)
            << c.name << c.list;
    }

    // The outer quotes are removed only as a pair, so "'abc" and a single quote stay as they are.
    // Doubled quotes are reduced even without outer quotes, as in "a''b".
    const struct {
        const char* in;
        const char* out;
    } quotes[] = {{"'it''s'", "it's"}, {"x", "x"}, {"'", "'"}, {"''", ""}, {"a''b", "a'b"}, {"'abc", "'abc"}};
    for (const auto& c : quotes)
        EXPECT_EQ(UnquoteStringLiteral(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // A text that itself ends in quotes is the hard case, since the closing quote has to be told
    // from the doubled ones before it.
    EXPECT_EQ(UnquoteStringLiteral(QuoteStringLiteral(QStringLiteral("a'b''"))), QStringLiteral("a'b''"));

    // Surrounding spaces and both hexadecimal prefixes are accepted, and a whole number may exceed
    // 32 bits, as 9999999999 does. The comma is not a decimal separator here, even when fractions
    // are allowed.
    const struct {
        const char* text;
        bool allowFloat;
        bool numeric;
    } numbers[] = {{" 12 ", false, true}, {"-7", false, true}, {"$FF", false, true}, {"0x1f", false, true},
                   {"1.5", false, false}, {"1.5", true, true}, {"1e3", true, true},  {"", true, false},
                   {"1,5", true, false},  {"abc", true, false}, {"9999999999", false, true}};
    for (const auto& c : numbers)
        EXPECT_EQ(kmCalculator::IsNumeric(QString::fromUtf8(c.text), c.allowFloat), c.numeric) << c.text;

    // A higher number binds tighter, letter case does not matter, and anything that is not an
    // operator gives -1. ExprGenerator below repeats these priorities as literals, so a change
    // here has to be made there too.
    EXPECT_EQ(OperatorPriority(QStringLiteral("OR")), 0);
    EXPECT_EQ(OperatorPriority(QStringLiteral("xor")), 2);
    EXPECT_EQ(OperatorPriority(QStringLiteral("<>")), 3);
    EXPECT_EQ(OperatorPriority(QStringLiteral(">=")), 4);
    EXPECT_EQ(OperatorPriority(QStringLiteral("Div")), 6);
    EXPECT_EQ(OperatorPriority(QStringLiteral("^")), 8);
    EXPECT_EQ(OperatorPriority(QStringLiteral("(")), -1);
    EXPECT_TRUE(ValueKindsCompatible(2, 5));
    // 3 and 4 are the types the language table shows for a bare whole number and a computed
    // number; operands of the two may be mixed.
    EXPECT_TRUE(ValueKindsCompatible(3, 4));
    EXPECT_TRUE(ValueKindsCompatible(11, 13));
    EXPECT_FALSE(ValueKindsCompatible(12, 13));
    EXPECT_FALSE(ValueKindsCompatible(0, 2));
    // These types survive the way to a value kind and back. fptAnyType is checked separately
    // because it maps to 0, the kind that goes with errors.
    for (TFunctionParamType t : {fptString, fptNumeric, fptBoolean, fptDate, fptTime, fptDateTime, fptUnknown})
        EXPECT_EQ(ValueKindToParamType(ParamTypeToValueKind(t)), t);
    EXPECT_EQ(ParamTypeToValueKind(fptAnyType), 0);
    EXPECT_EQ(ValueKindToParamType(1), fptUnknown);
}

// ---------------------------------------------------------------------------------------
// Generated expressions checked against Python

namespace {

// An expression tree printed twice: in the calculator's language with as few parentheses as
// its priorities allow, and as a fully bracketed Python expression over helper functions that
// apply the calculator's rules (15 significant digits per result, integer "mod" and "div" of
// operands rounded half to even, truncated quotient).
struct GenExpr {
    QString Ours;
    QString Py;
    // Operator priorities end at 8, so 100 is above all of them and Binary never adds brackets
    // around such a form.
    int Priority;   // of its top operator; 100 for operands and bracketed forms
    // Decides how the answer is compared later: as a word together with result type 14, or as a
    // number.
    bool Boolean;
};

// Builds random expressions top down: Numeric and Boolean choose a form, call themselves with a
// smaller depth for the operands, and end in literals when the depth is used up. Both notations
// are put together in the same step, so they always describe the same tree.
class ExprGenerator {
public:
    explicit ExprGenerator(unsigned seed) : FRandom(seed) {}

    GenExpr Numeric(int depth)
    {
        // Of ten equally likely picks three give a literal, one a negation, one a power and five a
        // binary operation. At depth 0 the literal is forced, which ends the recursion.
        const int pick = depth <= 0 ? 0 : Pick(10);
        if (pick <= 2)
            return Literal();
        if (pick == 3)
            return Negated(Numeric(depth - 1));
        if (pick == 4) {
            // Powers of small bases with small whole exponents stay in range.
            GenExpr base = depth > 1 && Pick(2) ? Numeric(1) : Literal();
            // The exponent is a whole number from 0 to 3, so a negative base causes no fault. The
            // base is at most a one-level expression: its largest value is 20.9 ^ 3, about 9129,
            // and the cube of that is about 7.6e11.
            const int e = Pick(4);
            return Binary(base, QStringLiteral("^"), 8, GenExpr{QString::number(e), QString::number(e), 100, false},
                          QStringLiteral("pw"), true);
        }
        // The two arrays run in parallel, each operator with its Python helper at the same index.
        // "+" and "*" are listed twice and so come up twice as often.
        static const char* const ops[] = {"+", "-", "*", "/", "mod", "div", "+", "*"};
        static const char* const fns[] = {"add", "sub", "mul", "dv", "md", "idv", "add", "mul"};
        const int k = Pick(8);
        // Indexes 0, 1 and 6 are the additive operators with priority 5; the others multiply or
        // divide and have 6.
        const int prio = k == 0 || k == 1 || k == 6 ? 5 : 6;
        return Binary(Numeric(depth - 1), QString::fromLatin1(ops[k]), prio, Numeric(depth - 1),
                      QString::fromLatin1(fns[k]), false);
    }

    GenExpr Boolean(int depth)
    {
        const int pick = depth <= 0 ? 0 : Pick(10);
        // At depth 1 the picks that would give a comparison give a literal instead, so comparisons
        // are built only from depth 2 on. "FALSE" is in capitals because the language accepts the
        // literals in any case.
        if (pick == 0 || (depth == 1 && pick < 4))
            return Pick(2) ? GenExpr{QStringLiteral("true"), QStringLiteral("True"), 100, true}
                           : GenExpr{QStringLiteral("FALSE"), QStringLiteral("False"), 100, true};
        if (pick <= 3) {
            static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
            static const char* const fns[] = {"eq", "ne", "lt", "gt", "le", "ge"};
            const int k = Pick(6);
            // The first two operators, = and <>, have priority 3 and the ordering signs 4, which
            // lets "1 < 2 = 2 < 3" stand without brackets.
            return Binary(Numeric(depth - 1), QString::fromLatin1(ops[k]), k < 2 ? 3 : 4, Numeric(depth - 1),
                          QString::fromLatin1(fns[k]), false, true);
        }
        if (pick == 4) {
            const GenExpr inner = Boolean(depth - 1);
            // The brackets around "not" are required by the language: without them "a and not b"
            // is refused as two adjacent operators.
            return GenExpr{QStringLiteral("(not ") + Bracketed(inner) + QLatin1Char(')'),
                           QStringLiteral("(not ") + inner.Py + QLatin1Char(')'), 100, true};
        }
        static const char* const ops[] = {"and", "or", "xor", "=", "<>"};
        static const char* const fns[] = {"land", "lor", "lxor", "eq", "ne"};
        // Same order as the operators above; "=" and "<>" between truth values keep the priority
        // they have between numbers.
        static const int prios[] = {1, 0, 2, 3, 3};
        const int k = Pick(5);
        return Binary(Boolean(depth - 1), QString::fromLatin1(ops[k]), prios[k], Boolean(depth - 1),
                      QString::fromLatin1(fns[k]), false, true);
    }

private:
    // The sequence of mt19937 is fixed by the C++ standard while that of the library's
    // distributions is not, so taking the remainder gives the same draws with any standard
    // library.
    int Pick(int n) { return int(FRandom() % unsigned(n)); }

    // Whole numbers from 0 to 20, one in three with a single decimal digit. They carry no sign,
    // because signs follow rules of their own and are added by Negated. Zeros come up often enough
    // to cause division faults.
    GenExpr Literal()
    {
        QString t = QString::number(Pick(21));
        if (Pick(3) == 0)
            t += QLatin1Char('.') + QString::number(Pick(10));
        return GenExpr{t, t, 100, false};
    }

    static QString Bracketed(const GenExpr& e)
    {
        return e.Priority == 100 ? e.Ours : QLatin1Char('(') + e.Ours + QLatin1Char(')');
    }

    // A sign written after "(": it negates the bracketed value.
    static GenExpr Negated(const GenExpr& e)
    {
        // The outer brackets put the sign directly after "(", where it negates the whole bracketed
        // value. They also make the result an operand, hence 100.
        return GenExpr{QStringLiteral("(-(") + e.Ours + QStringLiteral("))"),
                       QStringLiteral("neg(") + e.Py + QLatin1Char(')'), 100, false};
    }

    static GenExpr Binary(const GenExpr& l, const QString& op, int prio, const GenExpr& r, const QString& fn,
                          bool rightAssoc, bool boolean = false)
    {
        // An operand of lower priority always needs brackets. One of equal priority needs them
        // only on the side against which the operator groups: "a - b - c" is already (a - b) - c,
        // but a - (b - c) must keep its brackets, and for "^" the sides are exchanged.
        const bool lp = rightAssoc ? l.Priority <= prio : l.Priority < prio;
        const bool rp = rightAssoc ? r.Priority < prio : r.Priority <= prio;
        const QString ours = (lp ? QLatin1Char('(') + l.Ours + QLatin1Char(')') : l.Ours) + QLatin1Char(' ') + op
                             + QLatin1Char(' ') + (rp ? QLatin1Char('(') + r.Ours + QLatin1Char(')') : r.Ours);
        return GenExpr{ours, fn + QLatin1Char('(') + l.Py + QStringLiteral(", ") + r.Py + QLatin1Char(')'), prio, boolean};
    }

    std::mt19937 FRandom;
};

// Reads one expression per line and prints exactly one line for each: True, False, a number, or
// "raise" for a fault. The explicit test for infinity is needed because Python's own float product
// overflows without an error. Since land and lor are functions, both operands are computed first,
// so a fault in either one counts. Quotients are taken from absolute values because // rounds
// down: -7 and 2 give -3, not -4.
const char* const PythonEvaluator = R"PY(
import math, sys
def r15(x):
    return float('%.15g' % x)
def chk(x):
    if math.isinf(x): raise OverflowError()
    return r15(x)
def add(a, b): return chk(a + b)
def sub(a, b): return chk(a - b)
def mul(a, b): return chk(a * b)
def dv(a, b): return chk(a / b)
def pw(a, b): return chk(math.pow(a, b))
def neg(a): return r15(-a)
def ints(a, b):
    ra, rb = round(a), round(b)
    if rb == 0: raise ZeroDivisionError()
    return ra, rb
def idv(a, b):
    ra, rb = ints(a, b)
    q = abs(ra) // abs(rb)
    return float(q if (ra < 0) == (rb < 0) else -q)
def md(a, b):
    ra, rb = ints(a, b)
    return float(ra - rb * int(idv(a, b)))
def eq(a, b): return a == b
def ne(a, b): return a != b
def lt(a, b): return a < b
def gt(a, b): return a > b
def le(a, b): return a <= b
def ge(a, b): return a >= b
def land(a, b): return a and b
def lor(a, b): return a or b
def lxor(a, b): return a != b
for line in sys.stdin.read().splitlines():
    try:
        v = eval(line)
        print(('True' if v else 'False') if isinstance(v, bool) else repr(v))
    except (ZeroDivisionError, OverflowError, ValueError):
        print('raise')
)PY";

} // namespace

// Prints 300 numeric and 300 boolean trees in both notations, has one Python process answer all of
// them, and compares the answers by position.
TEST(CalcExpressions, AgreesWithPythonOnGeneratedExpressions)
{
    ExprGenerator gen(20240601u);
    std::vector<GenExpr> exprs;
    // The depth runs through 1 to 4 again and again, so simple and nested expressions are equally
    // represented.
    for (int i = 0; i < 300; ++i)
        exprs.push_back(gen.Numeric(1 + i % 4));
    for (int i = 0; i < 300; ++i)
        exprs.push_back(gen.Boolean(1 + i % 4));
    QByteArray input;
    for (const GenExpr& e : exprs)
        input += e.Py.toUtf8() + '\n';
    const kmtest::ProcessResult py = kmtest::RunPython(QString::fromLatin1(PythonEvaluator), {}, input);
    ASSERT_TRUE(py.started);
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    const QStringList answers = QString::fromUtf8(py.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Answers are matched to expressions by index alone; one line too few or too many would shift
    // all that follow.
    ASSERT_EQ(answers.size(), qsizetype(exprs.size()));

    TKmCalculator calc;
    int raised = 0, booleans = 0;
    for (size_t i = 0; i < exprs.size(); ++i) {
        const GenExpr& e = exprs[i];
        const QString& expected = answers[qsizetype(i)];
        bool cancel = false;
        QChar rt;
        QString ours;
        bool ourRaise = false;
        // Two exception types are needed: floating point faults are raised as EMathError, a zero
        // divisor of mod or div as EDivByZero. Any other exception is unexpected and fails the
        // test.
        try {
            ours = calc.Parse(e.Ours, false, cancel, rt);
        } catch (const EMathError&) {
            ourRaise = true;
        } catch (const EDivByZero&) {
            ourRaise = true;
        }
        // Only the fact that both sides fail is compared; the kind of fault is covered by the
        // table of faults above.
        if (expected == QLatin1String("raise")) {
            ++raised;
            EXPECT_TRUE(ourRaise) << e.Ours.toStdString() << " gave " << ours.toStdString();
            continue;
        }
        ASSERT_FALSE(ourRaise) << e.Ours.toStdString();
        if (e.Boolean) {
            ++booleans;
            // A boolean literal on its own comes back as written ("FALSE").
            EXPECT_EQ(ours.compare(expected, Qt::CaseInsensitive), 0)
                << e.Ours.toStdString() << " gave " << ours.toStdString() << ", Python " << expected.toStdString();
            EXPECT_EQ(rt.unicode(), 14);
        } else {
            bool ok = false;
            const double v = ours.toDouble(&ok);
            ASSERT_TRUE(ok) << e.Ours.toStdString() << " gave " << ours.toStdString();
            // Exact equality is possible because both sides round to 15 significant digits after
            // every operation, so no difference can build up.
            EXPECT_EQ(v, expected.toDouble()) << e.Ours.toStdString() << " gave " << ours.toStdString()
                                              << ", Python " << expected.toStdString();
        }
    }
    // The generated set covers faults and truth values, not only numbers.
    EXPECT_GT(raised, 3);
    // The margin below 300 leaves room for boolean expressions whose numeric parts raise a fault.
    EXPECT_GT(booleans, 200);
}

// Expressions embedded in report, export and HTML texts; listing function calls; the syntax
// check of the expression editor; the inline expression of an export mapping.
#include "kmCalcTestSupport.h"
#include "kmCalculator.h"
#include "kmRtl.h"

#include <gtest/gtest.h>

using calctest::Eval;

namespace {

// Sets the calculation type, the name that opens an embedded call, and number formats that don't
// depend on the machine's locale. Type decides which delimiters the embedded scan looks for, so
// calling this again on the same calculator switches the form it recognises. The returned pointer
// is the caller's own object; no ownership passes.
TKmCalculator* Configure(TKmCalculator& Calc, TCalcType Type)
{
    Calc.SetCalcType(Type);
    Calc.SetGlobalFunctionName(QStringLiteral("kst_expr"));
    Calc.SetFormatSettings(TFormatSettings::Invariant());
    return &Calc;
}

} // namespace

TEST(CalcEmbedded, PartialParseTable)
{
    // Each row is parsed with Partial set. Report texts embed with <<<...>>>, export and HTML
    // texts with kst_expr(...) in any letter case, and ctSimple leaves the text alone. A failing
    // expression replaces the whole text, so "a <<<1 2>>> b" becomes just "Calculation error".
    // Incomplete delimiters stay as they are, and a stray ">>>" or a kst_expr without "(" also
    // keeps the complete expression after it from being evaluated. Quoted strings in export texts
    // and comments in HTML are skipped.
    const struct {
        TCalcType type;
        const char* text;
        const char* result;
    } cases[] = {
        {ctKmReport, "Total: <<<1+1>>> items", "Total: 2 items"},
        {ctKmReport, "x >>> <<<1>>>", "x >>> <<<1>>>"},
        {ctKmReport, "a <<<1 2>>> b", "Calculation error"},
        {ctKmReport, "a <<<max(1)>>> b", "CalcErr-00005: Too few parameters in 'max' function."},
        {ctKmReport, "<<<'x'>>><<<2*2>>>", "x4"},
        {ctKmReport, "no expressions", "no expressions"},
        {ctKmReport, "<<<>>>|", "|"},
        {ctKmReport, "<<<1>>> <<<2", "1 <<<2"},
        {ctKmExport, "a kst_expr(2*3) b", "a 6 b"},
        {ctKmExport, "KST_EXPR(1) and Kst_Expr( 'x' )", "1 and x"},
        {ctKmExport, "kst_expr x kst_expr(1)", "kst_expr x kst_expr(1)"},
        {ctKmExport, "kst_expr(max(1, (2))) {c} kst_expr(3)", "2 {c} 3"},
        {ctKmExport, "kst_expr(1 + 1", "kst_expr(1 + 1"},
        {ctKmExport, "'kst_expr(1)' kst_expr(2)", "'kst_expr(1)' 2"},
        {ctKmHtml, "<p class=\"x\">kst_expr(1+2)</p><!-- kst_expr(9) --> kst_expr('<b>')", "<p class=\"x\">3</p><!-- kst_expr(9) --> <b>"},
        {ctKmHtml, "<td>\r\nÄ&amp; kst_expr( 'é' + 'x' )\r\n</td> < kst_expr(2)", "<td>\r\nÄ&amp; éx\r\n</td> < 2"},
        {ctSimple, "<<<1+1>>>", "<<<1+1>>>"},
    };
    for (const auto& c : cases) {
        // A new calculator for each row keeps the type set for one row from reaching the next.
        TKmCalculator calc;
        Configure(calc, c.type);
        EXPECT_EQ(Eval(calc, QString::fromUtf8(c.text), true).Text, QString::fromUtf8(c.result)) << c.text;
    }
    // Without a global function name the export form is never found.
    TKmCalculator calc;
    calc.SetCalcType(ctKmExport);
    EXPECT_EQ(Eval(calc, QStringLiteral("kst_expr(1)"), true).Text, QStringLiteral("kst_expr(1)"));
}

TEST(CalcEmbedded, IdenticalExpressionsAreEvaluatedOnce)
{
    TKmCalculator calc;
    Configure(calc, ctKmReport);
    calctest::ExternalFunctions ext;
    // The braces fill Value, Type, Defer and ParamCount in that order. The table must be filled
    // before Attach, which registers the names it finds at that moment.
    ext.Functions[QStringLiteral("counter")] = {QStringLiteral("5"), fptNumeric, false, 0};
    ext.Attach(calc);
    EXPECT_EQ(Eval(calc, QStringLiteral("<<<counter>>> and <<<counter>>>, <<<counter + 1>>>"), true).Text,
              QStringLiteral("5 and 5, 6"));
    // Three expressions but two distinct texts, "counter" and "counter + 1", so the hook runs
    // twice; a third call would mean the repeated one was evaluated again.
    EXPECT_EQ(ext.Calls, 2);
}

TEST(CalcEmbedded, ValuesAreNeverEvaluatedAgain)
{
    // A value (say, a field's text) that looks like an embedded expression stays as it is, and a
    // value that reproduces its own expression does not loop.
    TKmCalculator calc;
    Configure(calc, ctKmReport);
    calctest::ExternalFunctions ext;
    // If the inserted value were scanned again, file_exists would run and its result would appear
    // in the text. The expected "B 1" further on shows that scanning does resume behind the
    // inserted value.
    ext.Functions[QStringLiteral("field")] = {QStringLiteral("<<<file_exists('/')>>>"), fptString, false, 0};
    ext.Functions[QStringLiteral("self")] = {QStringLiteral("<<<self>>>"), fptString, false, 0};
    ext.Attach(calc);
    EXPECT_EQ(Eval(calc, QStringLiteral("A <<<field>>> B <<<1>>>"), true).Text,
              QStringLiteral("A <<<file_exists('/')>>> B 1"));
    EXPECT_EQ(Eval(calc, QStringLiteral("<<<self>>>!"), true).Text, QStringLiteral("<<<self>>>!"));
    TKmCalculator exp;
    Configure(exp, ctKmExport);
    calctest::ExternalFunctions ext2;
    // The same rule for the call form: kst_expr(1+1) as a value must not turn into 2, while the
    // real kst_expr(2) after it must still be evaluated.
    ext2.Functions[QStringLiteral("field")] = {QStringLiteral("kst_expr(1+1)"), fptString, false, 0};
    ext2.Attach(exp);
    EXPECT_EQ(Eval(exp, QStringLiteral("kst_expr(field) kst_expr(2)"), true).Text, QStringLiteral("kst_expr(1+1) 2"));
}

TEST(CalcEmbedded, DeferredExpressionsStayInTheText)
{
    for (TCalcType type : {ctKmReport, ctKmExport}) {
        TKmCalculator calc;
        Configure(calc, type);
        calctest::ExternalFunctions ext;
        ext.Functions[QStringLiteral("page_number")] = {QStringLiteral("3"), fptNumeric, false, 0};
        // With Defer set, the hook raises Cancel and returns before it fills in a value, so the
        // calculator has nothing to insert for page_count.
        ext.Functions[QStringLiteral("page_count")] = {QString(), fptNumeric, true, 0};
        ext.Attach(calc);
        const QString text = type == ctKmReport ? QStringLiteral("Page <<<page_number>>> of <<<page_count>>>")
                                                : QStringLiteral("Page kst_expr(page_number) of kst_expr(page_count)");
        const calctest::Outcome o = Eval(calc, text, true);
        EXPECT_EQ(o.Text, type == ctKmReport ? QStringLiteral("Page 3 of <<<page_count>>>")
                                             : QStringLiteral("Page 3 of kst_expr(page_count)"));
        // Cancel tells the caller that the text still holds an expression to be evaluated later,
        // even though page_number has already been replaced by 3.
        EXPECT_TRUE(o.Cancel);
        // After a deferral later expressions are kept too: a plain one as its value, one with a
        // function call as it stands.
        const calctest::Outcome later =
            Eval(calc, QStringLiteral("<<<page_count>>> <<<1+1>>> <<<page_number + 1>>>"), true);
        // The text uses only the <<<...>>> form, so its outcome is checked for the report type
        // alone.
        if (type == ctKmReport) {
            // The delimiters survive around the plain result too: 1+1 is stored as <<<2>>>, which
            // gives 2 again when the text is parsed later. The expression with a function call
            // comes back in parentheses.
            EXPECT_EQ(later.Text, QStringLiteral("<<<page_count>>> <<<2>>> <<<(page_number + 1)>>>"));
            EXPECT_TRUE(later.Cancel);
        }
    }
}

TEST(CalcEmbedded, NumberValuesTakeTheUsersDecimalSeparator)
{
    TKmCalculator calc;
    // No calculation type is set here, so the test also relies on a new calculator recognising
    // <<<...>>>.
    calc.SetFormatSettings(calctest::CommaSettings());
    const calctest::Outcome o = Eval(calc, QStringLiteral("Price: <<<2.5>>>, <<<1.25 * 2>>>, <<<'1.5'>>>"), true);
    // Number constants are written with a point inside expressions whatever the user's separator
    // is; only the inserted values take the comma. 1.25 * 2 gives 2,5, while the string '1.5' is
    // text and keeps its point.
    EXPECT_EQ(o.Text, QStringLiteral("Price: 2,5, 2,5, 1.5"));
    // Type 2 is also what string functions such as upper return: a text with inserted numbers is a
    // string as a whole.
    EXPECT_EQ(o.ResultType.unicode(), 2);
}

TEST(CalcEmbedded, FindEmbeddedExpressionPositions)
{
    TKmCalculator calc;
    Configure(calc, ctKmExport);
    qint32 innerStart = 0, startPos = 0;
    QString inner, whole;
    // Positions count from 1. In "ab kst_expr(  x + 1 ) c" the name starts at 4, its bracket is at
    // 12, and two blanks put the inner expression at 15. The inner text is returned trimmed, the
    // whole call with its blanks.
    ASSERT_TRUE(calc.FindEmbeddedExpression(QStringLiteral("ab kst_expr(  x + 1 ) c"), innerStart, startPos, inner, whole));
    EXPECT_EQ(startPos, 4);
    EXPECT_EQ(innerStart, 15);
    EXPECT_EQ(inner, QStringLiteral("x + 1"));
    EXPECT_EQ(whole, QStringLiteral("kst_expr(  x + 1 )"));
    // A string holding characters beyond ASCII before the call does not shift the positions.
    ASSERT_TRUE(calc.FindEmbeddedExpression(QStringLiteral("'ÄÖ'#200 kst_expr(1)"), innerStart, startPos, inner, whole));
    // Counted in characters, not UTF-8 bytes: 'ÄÖ' takes 4, #200 another 4 and the blank 1, so the
    // call starts at 10.
    EXPECT_EQ(startPos, 10);
    EXPECT_EQ(whole, QStringLiteral("kst_expr(1)"));
    Configure(calc, ctKmHtml);
    ASSERT_TRUE(calc.FindEmbeddedExpression(QStringLiteral("<!-- c --><td>Ä kst_expr(1)</td>"), innerStart, startPos, inner, whole));
    // The HTML comment takes 10 characters, <td> 4, Ä and the blank 2, which puts the call at 17
    // and its inner text 9 further on.
    EXPECT_EQ(startPos, 17);
    EXPECT_EQ(innerStart, 26);
    Configure(calc, ctKmReport);
    ASSERT_TRUE(calc.FindEmbeddedExpression(QStringLiteral("Sum: <<< 1 >>>"), innerStart, startPos, inner, whole));
    EXPECT_EQ(startPos, 6);
    EXPECT_EQ(innerStart, 9);
    // Unlike the call form, the <<<...>>> form keeps the blanks: the inner text begins directly
    // behind the opening delimiter, at 9.
    EXPECT_EQ(inner, QStringLiteral(" 1 "));
}

TEST(CalcEmbedded, ListFunctionParams)
{
    TKmCalculator calc;
    Configure(calc, ctKmReport);
    TFunctionDescrs list;
    // An empty name list means that every function is listed. The component and property names are
    // simply copied into the entries, so a caller can tell where a call came from. An outer call
    // comes before the calls nested in it.
    ASSERT_TRUE(calc.ListFunctionParams(QStringLiteral("max(1, min(2, 3))"), QString(), QStringLiteral("Memo1"),
                                        QStringLiteral("Text"), false, false, list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].FunctionName, QStringLiteral("max"));
    EXPECT_EQ(list[0].ComponentName, QStringLiteral("Memo1"));
    EXPECT_EQ(list[0].PropertyName, QStringLiteral("Text"));
    EXPECT_EQ(list[0].PositionInExpression, 1);
    EXPECT_EQ(list[0].BracketPositionInExpression, 4);
    ASSERT_EQ(list[0].FunctionParams.size(), 2);
    EXPECT_EQ(list[0].FunctionParams[0].ParamValue, QStringLiteral("1"));
    EXPECT_EQ(list[0].FunctionParams[0].ParamType, fptNumeric);
    // A nested call appears twice: as the raw text of the outer parameter, with unknown type, and
    // as an entry of its own.
    EXPECT_EQ(list[0].FunctionParams[1].ParamValue, QStringLiteral("min(2, 3)"));
    EXPECT_EQ(list[0].FunctionParams[1].ParamType, fptUnknown);
    EXPECT_EQ(list[1].FunctionName, QStringLiteral("min"));
    EXPECT_EQ(list[1].PositionInExpression, 8);
    ASSERT_EQ(list[1].FunctionParams.size(), 2);
    EXPECT_EQ(list[1].FunctionParams[1].ParamValue, QStringLiteral("3"));

    TFunctionDescrs det;
    calc.ListFunctionParams(QStringLiteral("max(1, min(2, 3))"), QString(), QString(), QString(), false, true, det);
    ASSERT_EQ(det.size(), 2);
    // With the last flag set the parameter shows 2, the value of min(2, 3), instead of the call's
    // text; its type remains unknown.
    EXPECT_EQ(det[0].FunctionParams[1].ParamValue, QStringLiteral("2"));
    EXPECT_EQ(det[0].FunctionParams[1].ParamType, fptUnknown);

    // Functions without parameters are listed without "(": a call without "(" is not.
    TFunctionDescrs plain;
    EXPECT_TRUE(calc.ListFunctionParams(QStringLiteral("date + length 'x' + emptystr"), QString(), QString(),
                                        QString(), false, false, plain));
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0].FunctionName, QStringLiteral("date"));
    // Positions count from 1, so 0 says that the call has no bracket.
    EXPECT_EQ(plain[0].BracketPositionInExpression, 0);
    EXPECT_EQ(plain[1].FunctionName, QStringLiteral("emptystr"));
    EXPECT_EQ(plain[1].PositionInExpression, 21);

    // Embedded expressions: positions count from the start of the whole text; only the named
    // functions are listed; entries are appended.
    TFunctionDescrs emb = plain;
    EXPECT_TRUE(calc.ListFunctionParams(QStringLiteral("Sum: <<<max(1, 2)>>> and <<< dataset_sum(1, 0, 'A' {c})>>>"),
                                        QStringLiteral("dataset_sum,max,"), QString(), QString(), true, false, emb));
    // The list starts with the two entries copied from plain, so the new ones are at 2 and 3.
    ASSERT_EQ(emb.size(), 4);
    EXPECT_EQ(emb[2].PositionInExpression, 9);
    EXPECT_EQ(emb[2].BracketPositionInExpression, 12);
    EXPECT_EQ(emb[3].FunctionName, QStringLiteral("dataset_sum"));
    EXPECT_EQ(emb[3].PositionInExpression, 30);
    ASSERT_EQ(emb[3].FunctionParams.size(), 3);
    // The comment {c} behind the last parameter is not part of its value.
    EXPECT_EQ(emb[3].FunctionParams[2].ParamValue, QStringLiteral("'A'"));
    EXPECT_EQ(emb[3].FunctionParams[2].ParamType, fptString);

    // An unterminated call keeps the parameters read so far; ctSimple lists nothing.
    TFunctionDescrs open;
    calc.ListFunctionParams(QStringLiteral("max(1, 2"), QString(), QString(), QString(), false, false, open);
    ASSERT_EQ(open.size(), 1);
    // Only 1 was ended by a comma; the 2 has neither a comma nor a closing bracket behind it and
    // is dropped.
    EXPECT_EQ(open[0].FunctionParams.size(), 1);
    calc.SetCalcType(ctSimple);
    TFunctionDescrs none;
    EXPECT_FALSE(calc.ListFunctionParams(QStringLiteral("max(1, 2)"), QString(), QString(), QString(), false, false, none));
    EXPECT_TRUE(none.isEmpty());
}

TEST(CalcEmbedded, HiddenParametersAreNotCounted)
{
    TKmCalculator calc;
    Configure(calc, ctKmReport);
    calc.SetExternalFunctions(QStringLiteral("page_total,"));
    // The hook reports one parameter whose name starts with "@". The call must still be listed
    // when written without brackets, and with no parameters.
    calc.OnGetFunctionParamCount = [](TKmCalculator*, const QString&, qint32& n, TFunctionParamDefs& defs) {
        n = 1;
        defs = {TFunctionParamDef{QStringLiteral("@GroupLevel"), fptNumeric, QStringLiteral("0")}};
    };
    TFunctionDescrs list;
    ASSERT_TRUE(calc.ListFunctionParams(QStringLiteral("page_total + 1"), QString(), QString(), QString(), false, false, list));
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].FunctionParams.isEmpty());
}

TEST(CalcEmbedded, SyntaxCheckTable)
{
    // Positions count from 0 here, unlike those of FindEmbeddedExpression: in "1 + foo" the name
    // is at 4 with length 3. A missing ")" is reported at the start of its expression with length
    // 0, a surplus one at its own place with length 1. In embedded texts positions refer to the
    // whole text, and what lies outside the expression is not checked: "x kst_expr(1 + bar) y"
    // complains about bar, not x.
    const struct {
        const char* text;
        TCalcType type;
        const char* externals;
        bool escapes;
        bool ok;
        const char* message;
        int pos, len;
    } cases[] = {
        {"max(1, 2", ctSimple, "", false, false, "CalcErr-00023: Parentheses not balanced.", 0, 0},
        {"1 + foo", ctSimple, "", false, false, "CalcErr-00020: Unknown identifier 'foo'.", 4, 3},
        {"Sum: <<<1 + foo>>>", ctKmReport, "", false, false, "CalcErr-00020: Unknown identifier 'foo'.", 12, 3},
        {"<<<1>>> and <<<(2>>>", ctKmReport, "", false, false, "CalcErr-00023: Parentheses not balanced.", 15, 0},
        {"1 + FOO(2) and true", ctSimple, "foo,", false, true, "", 0, 0},
        {"MAX(1, 2) <> Mod", ctSimple, "", false, true, "", 0, 0},
        {"1 + 2)", ctSimple, "", false, false, "CalcErr-00023: Parentheses not balanced.", 5, 1},
        {"'a' + \\n", ctSimple, "", false, false, "CalcErr-00022: Escape characters not allowed.", 6, 2},
        {"'a' + \\n", ctSimple, "", true, true, "", 0, 0},
        {"x kst_expr(1 + bar) y", ctKmReport, "kst_expr,", false, false, "CalcErr-00020: Unknown identifier 'bar'.", 15, 3},
        {"_x", ctSimple, "", false, false, "CalcErr-00020: Unknown identifier '_x'.", 0, 2},
        {"", ctSimple, "", false, true, "", 0, 0},
    };
    for (const auto& c : cases) {
        QString msg;
        // Starting at -1 shows that both outputs are written on success too, where 0 is expected.
        qint32 pos = -1, len = -1;
        const bool ok = CheckExpressionSyntax(QString::fromUtf8(c.text), c.type, QString::fromUtf8(c.externals),
                                              c.escapes, msg, pos, len);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(msg, QString::fromUtf8(c.message)) << c.text;
        EXPECT_EQ(pos, c.pos) << c.text;
        EXPECT_EQ(len, c.len) << c.text;
    }
    QString msg;
    qint32 pos = 0, len = 0;
    // A line break inside a string constant is an error; only the beginning of the message is
    // compared.
    EXPECT_FALSE(CheckExpressionSyntax(QStringLiteral("'abc\n'"), ctSimple, QString(), false, msg, pos, len));
    EXPECT_TRUE(msg.startsWith(QLatin1String("Invalid string constant"))) << msg.toStdString();
    EXPECT_EQ(len, 0);
}

TEST(CalcEmbedded, InlineExpression)
{
    // The inner text of the first kst_expr call is returned trimmed, and the text around the call
    // is dropped. Without a complete call the input comes back unchanged. Brackets are matched, so
    // the ")" of f(1) does not end the outer call.
    EXPECT_EQ(CalcInlineExpression(QStringLiteral("kst_expr( a + 1 )")), QStringLiteral("a + 1"));
    EXPECT_EQ(CalcInlineExpression(QStringLiteral("plain text")), QStringLiteral("plain text"));
    EXPECT_EQ(CalcInlineExpression(QStringLiteral("kst_expr")), QStringLiteral("kst_expr"));
    EXPECT_EQ(CalcInlineExpression(QStringLiteral("x KST_EXPR(f(1), 2) y")), QStringLiteral("f(1), 2"));
}

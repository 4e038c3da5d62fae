// The calculator object, the conversion of an expression to postfix form, its evaluation on a
// value stack, the deferral text and the whole-text path of Parse.
#include "kmCalculator.h"

#include "kmCalculatorImpl.h"
#include "kmPascalParser.h"
#include "kmRtl.h"

#include <QSettings>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

// Each name ends with a comma, the last one too, because IsInNameList accepts a match only when a
// comma follows it. The function lists below are also joined end to end in NamesChanged.
const QString kmCalcOperatorList = QStringLiteral("^,*,/,mod,div,+,-,not,and,or,xor,>,<,=,<>,>=,<=,");
const QString kmCalcFunctionsWithParams = QStringLiteral(
    "max,min,power,int,abs,frac,sqrt,round,exp,ln,cos,sin,tan,atan,format_date_time,format_float,"
    "compare_date_time,add_date_time,date_time_diff,pos,substr_count,concat,unquote,file_created,"
    "file_last_modified,file_last_accessed,file_size,file_exists,dir_exists,file_version,"
    "extract_file_name,extract_file_ext,extract_file_dir,extract_file_path,extract_file_text,length,"
    "trim,trim_left,trim_right,remove_digits,digits_only,char,substr,string_replace,lpad,rpad,"
    "to_string,to_number,upper,lower,capitalize,pretty,rgb,parse,number_to_words,ordinal_number,"
    "quantitative_numeral,iif,");
const QString kmCalcFunctionsWithoutParams = QStringLiteral("date,time,date_time,emptystr,");

namespace {

const QString TrueText = QStringLiteral("True");
const QString FalseText = QStringLiteral("False");

QString CalcErrFmt(const char* Message, const QString& Arg)
{
    return QString::fromLatin1(Message).arg(Arg);
}

// The number as its text would give it back: 15 significant digits (rounded on the exact
// binary value, without allocating).
double Round15(double X)
{
    // Whole numbers below 1e15 have at most 15 digits and need no rounding; infinities and NaN
    // pass through unchanged for the caller to judge.
    if (!std::isfinite(X) || (std::fabs(X) < 1e15 && X == std::trunc(X)))
        return X;
    char buf[40];
    // Scientific form with precision 14 writes one digit before the point and 14 after it, 15 in
    // all. So 0.1 + 0.2, held as 0.30000000000000004, comes back as the double nearest to 0.3.
    const auto w = std::to_chars(buf, buf + sizeof buf, X, std::chars_format::scientific, 14);
    double r = X;
    std::from_chars(buf, w.ptr, r);
    return r;
}

// Plain decimal texts ("-12", "17.5") are read directly; anything else goes through the
// run-time conversion. Both give the nearest double.
bool ParsePlainDecimal(const QString& Text, double& Out)
{
    const qsizetype n = Text.size();
    // The limit of 32 characters is the size of buf, which the loop fills without any further
    // check.
    if (n == 0 || n > 32)
        return false;
    char buf[32];
    bool digit = false, dot = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Text.at(i).unicode();
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c == u'.' && !dot && i > 0 && buf[i - 1] >= '0' && buf[i - 1] <= '9')
            dot = true;
        else if (!(c == u'-' && i == 0))
            return false;
        buf[i] = char(c);
    }
    // A lone "-" has no digit and "12." ends in a dot; both are left to the run-time conversion.
    // The loop has already limited the characters to digits, one dot and a leading minus, so
    // from_chars reads the text to its end.
    if (!digit || buf[n - 1] == '.')
        return false;
    return std::from_chars(buf, buf + n, Out).ec == std::errc();
}

// The caller has already found Op in kmCalcOperatorList, so the one name not tested here, ">=", is
// what reaches the last line. An operator added to the list needs a line of its own, or it would
// be evaluated as ">=".
TCalcOp OperatorOp(const QString& Op)
{
    const QString l = Op.toLower();
    if (l == QLatin1String("^")) return TCalcOp::Pow;
    if (l == QLatin1String("*")) return TCalcOp::Mul;
    if (l == QLatin1String("/")) return TCalcOp::Div;
    if (l == QLatin1String("mod")) return TCalcOp::Mod;
    if (l == QLatin1String("div")) return TCalcOp::IntDiv;
    if (l == QLatin1String("+")) return TCalcOp::Add;
    if (l == QLatin1String("-")) return TCalcOp::Sub;
    if (l == QLatin1String("not")) return TCalcOp::Not;
    if (l == QLatin1String("and")) return TCalcOp::And;
    if (l == QLatin1String("or")) return TCalcOp::Or;
    if (l == QLatin1String("xor")) return TCalcOp::Xor;
    if (l == QLatin1String("=")) return TCalcOp::Eq;
    if (l == QLatin1String("<>")) return TCalcOp::Ne;
    if (l == QLatin1String("<")) return TCalcOp::Lt;
    if (l == QLatin1String(">")) return TCalcOp::Gt;
    if (l == QLatin1String("<=")) return TCalcOp::Le;
    return TCalcOp::Ge;
}

// Relies on the declared order of TCalcOp: the arithmetic operators must stand together from Pow
// to Sub. Otherwise Run would send an operator to the wrong one of Arithmetic and Logical.
bool IsArithmetic(TCalcOp Op)
{
    return Op >= TCalcOp::Pow && Op <= TCalcOp::Sub;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Unit routines

bool IsInNameList(const QString& Name, const QString& List, bool CaseSensitive)
{
    // A match counts only as a whole entry, with a comma after it and a comma or the start of the
    // list before it. In "admin,min," the name "min" is first met at position 2 and refused
    // because of the "d" before it, then accepted at position 6. An empty name is found only where
    // a list starts with a comma or has two in a row; InfixToPostfix relies on this when it tests
    // an empty previous token.
    const Qt::CaseSensitivity cs = CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype len = Name.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = List.indexOf(Name, from, cs);
        if (p < 0)
            return false;
        if (p + len < List.size() && List.at(p + len) == QLatin1Char(',')
            && (p == 0 || List.at(p - 1) == QLatin1Char(',')))
            return true;
        from = p + 1;
    }
}

TNameSet::TNameSet(const QString& List, bool CaseSensitive) : FCaseSensitive(CaseSensitive)
{
    // Splitting gives at least one element, even for an empty list, so removeLast has something to
    // take. For "a,b," the parts are "a", "b" and an empty one, which is dropped.
    QStringList Entries = List.split(QLatin1Char(','));
    // Only comma-terminated entries count: the text after the last comma is none.
    Entries.removeLast();
    for (const QString& E : std::as_const(Entries))
        FNames.insert(CaseSensitive ? E : E.toCaseFolded());
}

bool TNameSet::Contains(const QString& Name) const
{
    // The name must be folded exactly as the constructor folded the entries, or a lookup that
    // ignores case would miss.
    return FNames.contains(FCaseSensitive ? Name : Name.toCaseFolded());
}

QString UnquoteStringLiteral(const QString& S)
{
    // The outer quotes go only when both are there, but doubled quotes are halved in any text of
    // two or more characters, quoted or not. For example 'it''s' becomes it's, and '' becomes an
    // empty text. A single character, even a quote, comes back as it is.
    if (S.size() < 2)
        return S;
    QString r = S;
    if (r.startsWith(QLatin1Char('\'')) && r.endsWith(QLatin1Char('\'')))
        r = r.mid(1, r.size() - 2);
    r.replace(QLatin1String("''"), QLatin1String("'"));
    return r;
}

// Puts S between quotes and doubles each quote inside, so it's becomes 'it''s'. Control characters
// stay as they are, unlike in StringToSourceLiteral, which writes them as codes.
QString QuoteStringLiteral(const QString& S)
{
    QString r;
    r.reserve(S.size() + 2);
    r += QLatin1Char('\'');
    for (QChar c : S) {
        if (c == QLatin1Char('\''))
            r += QLatin1Char('\'');
        r += c;
    }
    r += QLatin1Char('\'');
    return r;
}

// Several kinds share one parameter type, so a trip through here and back through
// ParamTypeToValueKind loses detail: an Integer returns as a Number and a WideString as a String.
TFunctionParamType ValueKindToParamType(char16_t Kind)
{
    switch (Kind) {
    case TCalcValueKind::String:
    case TCalcValueKind::WideString: return fptString;
    case TCalcValueKind::Integer:
    case TCalcValueKind::Number: return fptNumeric;
    case TCalcValueKind::Boolean: return fptBoolean;
    case TCalcValueKind::Date: return fptDate;
    case TCalcValueKind::Time: return fptTime;
    case TCalcValueKind::DateTime: return fptDateTime;
    default: return fptUnknown;
    }
}

char16_t ParamTypeToValueKind(TFunctionParamType ParamType)
{
    switch (ParamType) {
    case fptString: return TCalcValueKind::String;
    case fptNumeric: return TCalcValueKind::Number;
    case fptBoolean: return TCalcValueKind::Boolean;
    case fptDate: return TCalcValueKind::Date;
    case fptTime: return TCalcValueKind::Time;
    case fptDateTime: return TCalcValueKind::DateTime;
    default: return TCalcValueKind::Untyped;
    }
}

bool ValueKindsCompatible(char16_t A, char16_t B)
{
    // Kinds compare within their group: both string kinds, both number kinds, and Date with
    // DateTime. Time belongs to no group, so Logical reports a type mismatch when a time is
    // compared with a date.
    auto isString = [](char16_t k) { return k == TCalcValueKind::String || k == TCalcValueKind::WideString; };
    auto isNumber = [](char16_t k) { return k == TCalcValueKind::Integer || k == TCalcValueKind::Number; };
    auto isDate = [](char16_t k) { return k == TCalcValueKind::Date || k == TCalcValueKind::DateTime; };
    return A == B || (isString(A) && isString(B)) || (isNumber(A) && isNumber(B)) || (isDate(A) && isDate(B));
}

// A higher number binds more tightly. "not a = b" therefore reads as (not a) = b, and in "a and b
// xor c" the xor is worked out first. Unary signs do not get their priority here but in
// pushOperator. Text that is no operator gives -1, which is also the priority of parentheses on
// the operator stack.
int OperatorPriority(const QString& Op)
{
    const QString l = Op.toLower();
    if (l == QLatin1String("or")) return 0;
    if (l == QLatin1String("and")) return 1;
    if (l == QLatin1String("xor")) return 2;
    if (l == QLatin1String("=") || l == QLatin1String("<>")) return 3;
    if (l == QLatin1String("<") || l == QLatin1String("<=") || l == QLatin1String(">") || l == QLatin1String(">="))
        return 4;
    if (l == QLatin1String("+") || l == QLatin1String("-")) return 5;
    if (l == QLatin1String("*") || l == QLatin1String("/") || l == QLatin1String("mod") || l == QLatin1String("div"))
        return 6;
    if (l == QLatin1String("not")) return 7;
    if (l == QLatin1String("^")) return 8;
    return -1;
}

bool kmCalculator::IsNumeric(const QString& Text, bool AllowFloat)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return false;
    // Integers are tried first and are accepted whatever AllowFloat says; it only decides whether
    // a decimal number, written with a point, counts as well.
    qint64 i = 0;
    if (TryStrToInt64(t, i))
        return true;
    double d = 0;
    return AllowFloat && TryStrToFloat(t, d, TFormatSettings::Invariant());
}

bool IsBlankText(const QString& S)
{
    return LeadingBlanks(S) == S.size();
}

qsizetype LeadingBlanks(const QString& S)
{
    // Blanks are all characters up to code 32, so tabs and line breaks count, but a no-break space
    // (code 160) does not. IsBlankText and TrimBlanks share this rule; an empty text counts as
    // blank.
    qsizetype i = 0;
    while (i < S.size() && S.at(i).unicode() <= 32)
        ++i;
    return i;
}

QString TrimBlanks(const QString& S, bool Left, bool Right)
{
    const qsizetype b = Left ? LeadingBlanks(S) : 0;
    qsizetype e = S.size();
    // The end never moves in front of b, so a text of blanks only gives a length of 0 and not a
    // negative one.
    if (Right)
        while (e > b && S.at(e - 1).unicode() <= 32)
            --e;
    return S.mid(b, e - b);
}

// Reads a run of quoted pieces and character codes standing next to each other, so 'it''s'#33
// gives it's! as one text. A piece without its closing quote runs to the end of the text, and
// reading stops at the first character that starts neither a piece nor a code.
QString DecodeStringLiteral(const QString& Written)
{
    QString r;
    r.reserve(Written.size());
    qsizetype i = 0;
    const qsizetype n = Written.size();
    while (i < n) {
        const QChar c = Written.at(i);
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (Written.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && Written.at(i + 1) == QLatin1Char('\'')) {
                        r += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                r += Written.at(i++);
            }
        } else if (c == QLatin1Char('#')) {
            ++i;
            char32_t code = 0;
            bool any = false;
            while (i < n && Written.at(i).isDigit() && Written.at(i).unicode() < 128) {
                // The code is capped after each digit at the highest Unicode value. That also
                // keeps the sum small: at most 1114111 * 10 + 9, which fits 32 bits however many
                // digits follow.
                code = qMin<char32_t>(code * 10 + char32_t(Written.at(i).unicode() - '0'), 0x10FFFF);
                any = true;
                ++i;
            }
            // A "#" without digits adds nothing to the result.
            if (any) {
                const char32_t one[1] = {code};
                r += QString::fromUcs4(one, 1);
            }
        } else {
            break;   // not part of a string literal
        }
    }
    return r;
}

// Writes S so that DecodeStringLiteral gives it back. Characters below 32 must stand outside the
// quotes as codes, so the quoted piece is closed before one and a new one opened after it: a, line
// feed, b becomes 'a'#10'b'. An empty text needs its own case, since the loop would write nothing
// at all.
QString StringToSourceLiteral(const QString& S)
{
    if (S.isEmpty())
        return QStringLiteral("''");
    QString r;
    r.reserve(S.size() + 2);
    bool open = false;
    for (QChar c : S) {
        if (c.unicode() < 32) {
            if (open) {
                r += QLatin1Char('\'');
                open = false;
            }
            r += QLatin1Char('#') + QString::number(c.unicode());
            continue;
        }
        if (!open) {
            r += QLatin1Char('\'');
            open = true;
        }
        if (c == QLatin1Char('\''))
            r += QLatin1Char('\'');
        r += c;
    }
    if (open)
        r += QLatin1Char('\'');
    return r;
}

QString StoredText(const TCalcValue& V, const TFormatSettings& EvalSettings)
{
    // Gives the text form of a value for handlers and error messages: strings in quotes, numbers
    // with a decimal point. V is left untouched, so a pending number is formatted again on each
    // call, whereas TextOf keeps the text it makes.
    if (V.IsString())
        return QuoteStringLiteral(V.Text);
    if (V.TextPending)
        return FloatToStr(V.Num, EvalSettings);
    return V.Text;
}

// ---------------------------------------------------------------------------------------
// Conversion to postfix form

namespace {

// An entry of the operator stack used during conversion. Functions and parentheses keep the
// priority -1, so an operator never moves a "(" out; functions are recognised by IsFunction
// instead.
struct TOpEntry {
    QString Text;
    bool IsFunction = false;
    bool IsParen = false;
    TCalcOp Op = TCalcOp::Operand;
    int Priority = -1;
};

} // namespace

// Turns the text into postfix order with a stack of waiting operators: operands go straight to the
// output, and operators follow once nothing that binds more tightly can come. "1+2*3" becomes 1 2
// 3 * +, because "*" (6) does not move out the waiting "+" (5). Each early return leaves Ok false
// and the reason in ErrMsg; EvaluateProgram turns that into the result text.
void InfixToPostfix(const QString& Text, const QString& AllFunctions, const QString& ExternalFunctions,
                    bool CaseSensitive, TCalcProgram& Program)
{
    Program.Code.clear();
    Program.Ok = false;
    Program.ErrMsg.clear();

    struct TTok {
        QString Text;
        char16_t Kind;
    };
    std::vector<TTok> toks;
    {
        const TPascalTokens tokens = TokenizePascal(Text, true, false, false);
        toks.reserve(size_t(tokens.size()));
        // Empty tokens are dropped here, so that looking ahead to toks[k + 1] finds the next real
        // token.
        for (const TPascalToken& t : tokens)
            if (!t.TokenString.isEmpty())
                toks.push_back({t.TokenString, t.TokenType});
    }
    auto isStringKind = [](char16_t k) { return k == TCalcValueKind::String || k == TCalcValueKind::WideString; };
    auto isOperatorText = [&](const QString& s) { return IsInNameList(s, kmCalcOperatorList, CaseSensitive); };
    auto isNumberKind = [](char16_t k) { return k == TCalcValueKind::Integer || k == TCalcValueKind::Number; };

    std::vector<TOpEntry> stack;
    auto outputEntry = [&](const TOpEntry& e) {
        TCalcInstr i;
        i.Text = e.Text;
        if (e.IsFunction) {
            i.Op = TCalcOp::Function;
            i.Kind = TCalcValueKind::Function;
            // External names are tested first, so an external function takes the place of a
            // built-in one of the same name. Built-ins are resolved here once; the parameter count
            // of an external function is asked for at each call.
            i.External = IsInNameList(e.Text, ExternalFunctions, CaseSensitive);
            if (!i.External) {
                i.BuiltIn = BuiltInByName(e.Text.toLower());
                i.ParamCount = BuiltInParamCount(e.Text, CaseSensitive);
            }
        } else if (e.IsParen) {
            // An unmatched "(" ends up as an operand.
            i.Op = TCalcOp::Operand;
            // It then stands on the value stack as a text that is no number. For "(1" the output
            // is 1 and "(", so Run ends with two values and reports failure.
            i.Kind = u'(';
            i.Value.Text = e.Text;
            i.Value.Kind = u'(';
        } else {
            i.Op = e.Op;
            i.Kind = TCalcValueKind::Operator;
        }
        Program.Code.push_back(std::move(i));
    };
    auto pushOperator = [&](const QString& opText, TCalcOp op) {
        TOpEntry e;
        e.Text = opText;
        e.Op = op;
        // A unary sign binds like a binary one, more loosely than "*" and "^". So "-2^2" gives 2 2
        // ^ and then the negation: -4, not 4.
        e.Priority = (op == TCalcOp::Negate || op == TCalcOp::Plus) ? 5 : OperatorPriority(opText);
        // Powers group from the right and leave an equal priority waiting: "2^3^2" becomes 2 3 2 ^
        // ^, that is 2^9 = 512. With the loop it would be 8^2 = 64.
        if (op != TCalcOp::Pow) {
            // Left-associative: first move out what binds at least as tightly.
            while (!stack.empty() && (stack.back().IsFunction || stack.back().Priority >= e.Priority)) {
                // A function still on top here was written without parentheses, as in "date+1". It
                // must go out before the operator is stacked, giving date 1 +.
                outputEntry(stack.back());
                stack.pop_back();
            }
        }
        stack.push_back(std::move(e));
    };
    auto syntaxError = [&] {
        Program.ErrMsg = CalcErrFmt("CalcErr-00007: Syntax error in '%1' expression.", Text);
    };

    QString previous;          // the previous token when it was an operator, "(", ")" or ","
    bool expectOperand = true; // at the start and after "(", "," or an operator: a sign is unary
    for (size_t k = 0; k < toks.size(); ++k) {
        TTok& t = toks[k];
        // Strings are sorted out before any name test. A text such as 'max' or '+' must stay an
        // operand even though its characters match a listed name.
        const bool str = isStringKind(t.Kind);
        const bool isOp = !str && isOperatorText(t.Text);
        const bool isFn = !str && !isOp && IsInNameList(t.Text, AllFunctions, CaseSensitive);

        if (isOp && (isOperatorText(previous) || previous == QLatin1String(","))) {
            // Two operators in a row: only a sign directly before a number is accepted; it
            // becomes part of the number.
            if ((t.Text == QLatin1String("+") || t.Text == QLatin1String("-")) && k + 1 < toks.size()
                && isNumberKind(toks[k + 1].Kind) && !toks[k + 1].Text.isEmpty()
                && toks[k + 1].Text.at(0) != QLatin1Char('+') && toks[k + 1].Text.at(0) != QLatin1Char('-')) {
                // previous stays as it was, which keeps the sign with the number. In "2*-3" the
                // next token becomes "-3", and because previous is still "*", the code further
                // down does not split the sign off again. The output is 2 -3 *.
                toks[k + 1].Text.prepend(t.Text);
                continue;
            }
            Program.ErrMsg = QStringLiteral("CalcErr-00006: Two adjacent operators found: '%1' and '%2'.")
                                 .arg(previous, t.Text);
            return;
        }
        // A function waits on the stack until its arguments are out: up to its ")", or, without
        // parentheses, to the next left-associative operator, "," or ")" or the end of the text.
        if (isFn) {
            TOpEntry e;
            e.Text = t.Text;
            e.IsFunction = true;
            stack.push_back(std::move(e));
            previous.clear();
            expectOperand = false;
            continue;
        }
        if (!str && t.Text == QLatin1String("(")) {
            TOpEntry e;
            e.Text = t.Text;
            e.IsParen = true;
            stack.push_back(std::move(e));
            previous = t.Text;
            expectOperand = true;
            continue;
        }
        if (!str && (t.Text == QLatin1String(")") || t.Text == QLatin1String(","))) {
            if (stack.empty())
                return syntaxError();
            // Both "," and ")" finish a subexpression, so the operators back to the nearest "(" go
            // out. A comma leaves the "(" in place for the next argument. If no "(" is found, the
            // token has no partner and the text is refused.
            while (!stack.empty() && !stack.back().IsParen) {
                outputEntry(stack.back());
                stack.pop_back();
            }
            if (stack.empty())
                return syntaxError();
            if (t.Text == QLatin1String(")")) {
                // With the "(" gone, a function right below it has all its arguments and goes out
                // after them: "max(1,2+3)" becomes 1 2 3 + max. The arguments are not counted
                // here; CallFunction takes as many values as the function needs.
                stack.pop_back();
                if (!stack.empty() && stack.back().IsFunction) {
                    outputEntry(stack.back());
                    stack.pop_back();
                }
                expectOperand = false;
            } else {
                expectOperand = true;
            }
            previous = t.Text;
            continue;
        }
        if (isOp) {
            TCalcOp op = OperatorOp(t.Text);
            // Where an operand is due, a sign applies to what follows it and becomes Negate or
            // Plus, which take one value from the stack instead of two.
            if (expectOperand && op == TCalcOp::Sub)
                op = TCalcOp::Negate;
            else if (expectOperand && op == TCalcOp::Add)
                op = TCalcOp::Plus;
            pushOperator(t.Text, op);
            previous = t.Text;
            expectOperand = true;
            continue;
        }
        // An operand. A signed number that follows an operand or ")" (or starts the text) is a
        // sign followed by the number: "5 -3" and "x-1" subtract.
        if ((previous.isEmpty() || previous == QLatin1String(")")) && isNumberKind(t.Kind) && t.Text.size() > 1
            && (t.Text.at(0) == QLatin1Char('+') || t.Text.at(0) == QLatin1Char('-'))) {
            const QString sign = t.Text.left(1);
            TCalcOp op = sign == QLatin1String("-") ? TCalcOp::Sub : TCalcOp::Add;
            // previous is empty both at the start of the text and after an operand, so
            // expectOperand has to tell the two apart. A leading "-3" becomes a negation, while "5
            // -3" becomes a subtraction.
            if (expectOperand)
                op = op == TCalcOp::Sub ? TCalcOp::Negate : TCalcOp::Plus;
            // The sign goes through the usual priority rules instead of staying with the number,
            // so "x-1*2" becomes x 1 2 * - and the product is worked out first.
            pushOperator(sign, op);
            t.Text.remove(0, 1);
        }
        TCalcInstr i;
        i.Op = TCalcOp::Operand;
        i.Text = t.Text;
        i.Kind = t.Kind;
        // true and false arrive as identifiers; marking them Boolean lets Logical compare them
        // with the results of other comparisons.
        if (t.Kind == TCalcValueKind::Identifier
            && (t.Text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                || t.Text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0))
            i.Kind = TCalcValueKind::Boolean;
        i.Value.Kind = i.Kind;
        if (t.Kind == TCalcValueKind::String)
            i.Value.Text = DecodeStringLiteral(t.Text);
        else
            i.Value.Text = t.Text;   // type-5 strings arrive decoded
        // Number literals are read once here, so repeated evaluations need not read them again.
        // NumState is 1 when Num holds the value, 2 when there is no number to be had, and 0 while
        // ToNumber has yet to try.
        if (isNumberKind(i.Kind)) {
            double d = 0;
            if (TryStrToFloat(i.Value.Text, d, TFormatSettings::Invariant())) {
                i.Value.NumState = 1;
                i.Value.Num = d;
            } else {
                i.Value.NumState = 2;
            }
        }
        Program.Code.push_back(std::move(i));
        previous.clear();
        expectOperand = false;
    }
    // What still waits goes out from the top down, so the operator that binds most tightly comes
    // first.
    while (!stack.empty()) {
        outputEntry(stack.back());
        stack.pop_back();
    }
    // Set only when the whole text got through; EvaluateProgram runs no program without it.
    Program.Ok = true;
}

// ---------------------------------------------------------------------------------------
// Evaluation

const TFormatSettings& TCalcEvaluator::EvalSettings() const
{
    return FCalc.FEvalSettings;
}

// Writes a pending number as text only when someone asks, so the steps of a long calculation are
// never formatted. While TextPending is set, Text may hold an old value; read it through TextOf or
// StoredText.
const QString& TCalcEvaluator::TextOf(TCalcValue& V) const
{
    if (V.TextPending) {
        V.Text = FloatToStr(V.Num, FCalc.FEvalSettings);
        V.TextPending = false;
    }
    return V.Text;
}

// Rounding each result to 15 digits makes the number agree with the text it would show. That is
// why "0.1+0.2=0.3" is true: the sum is rounded to the same double as the literal. Text is not
// updated here, only marked as pending.
void TCalcEvaluator::SetNumber(TCalcValue& V, double X, char16_t Kind)
{
    V.Kind = Kind;
    V.Num = Round15(X);
    V.NumState = 1;
    V.TextPending = true;
}

bool TCalcEvaluator::ToNumber(const TCalcValue& V, double& Out, QString& ErrMsg) const
{
    // Both outcomes are remembered in V, although it is const: a number found is reused, and a
    // text that failed is not tried again.
    if (V.NumState == 1) {
        Out = V.Num;
        return true;
    }
    // Strings are never read as numbers, even when they look like one, so '5' * 2 ends with the
    // invalid number message.
    if (V.NumState == 0 && !V.IsString()) {
        double d = 0;
        if (ParsePlainDecimal(V.Text, d) || TryStrToFloat(V.Text, d, FCalc.FEvalSettings)) {
            V.Num = d;
            V.NumState = 1;
            Out = d;
            return true;
        }
    }
    V.NumState = 2;
    ErrMsg = QString::fromLatin1(kmRtlMessages::InvalidFloat).arg(StoredText(V, FCalc.FEvalSettings));
    return false;
}

// Works through the program from left to right on FStack and returns true only when exactly one
// value is left. On false, ErrMsg holds the reason, or Cancel is set for a deferral, or neither
// when the count of values is wrong, as for "1 2".
bool TCalcEvaluator::Run(const TCalcProgram& Program, bool& Cancel, QString& ErrMsg)
{
    FStack.clear();
    // The end of the program means that nothing is pending. Only a deferred function call moves
    // this back, to its own position, and PostfixToInfix resumes from there.
    FPendingFrom = Program.Code.size();
    const size_t n = Program.Code.size();
    for (size_t k = 0; k < n; ++k) {
        const TCalcInstr& I = Program.Code[k];
        if (I.Text.isEmpty())
            continue;
        switch (I.Op) {
        case TCalcOp::Operand:
            // The value is pushed as a copy, because operators change stack values in place while
            // the program may be cached and run again.
            FStack.push_back(I.Value);
            break;
        case TCalcOp::Function:
            if (!CallFunction(I, Cancel, ErrMsg)) {
                if (ErrMsg.isEmpty() && Cancel)
                    FPendingFrom = k;
                return false;
            }
            break;
        case TCalcOp::Negate:
        case TCalcOp::Plus: {
            // A unary sign works only on the two number kinds; a date, a boolean or a string in
            // its place ends with the error.
            if (FStack.empty()
                || (FStack.back().Kind != TCalcValueKind::Integer && FStack.back().Kind != TCalcValueKind::Number)) {
                ErrMsg = CalcErrFmt("CalcErr-00003: Too few operands for '%1' operator.", I.Text);
                return false;
            }
            TCalcValue& v = FStack.back();
            if (I.Op == TCalcOp::Plus) {
                v.Kind = TCalcValueKind::Number;
            } else {
                double x = 0;
                if (!ToNumber(v, x, ErrMsg))
                    return false;
                SetNumber(v, -x);
            }
            break;
        }
        default:
            if (IsArithmetic(I.Op) ? !Arithmetic(I.Op, I.Text, ErrMsg) : !Logical(I.Op, I.Text, ErrMsg))
                return false;
            break;
        }
    }
    return FStack.size() == 1;
}

// Takes the last count values from the stack as arguments and puts the result in their place.
// Until it succeeds the stack is unchanged in size, which a deferral needs: PostfixToInfix finds
// the arguments still there and writes the call with them.
bool TCalcEvaluator::CallFunction(const TCalcInstr& I, bool& Cancel, QString& ErrMsg)
{
    const qint32 count = I.External ? FCalc.ExternalParamCount(I.Text) : I.ParamCount;
    if (count < 0 || qint64(FStack.size()) < count) {
        ErrMsg = CalcErrFmt("CalcErr-00005: Too few parameters in '%1' function.", I.Text);
        return false;
    }
    // Points straight into the stack at the first argument, so nothing may be pushed while args is
    // in use. An evaluation started from inside the call works on another evaluator, with its own
    // stack.
    TCalcValue* args = FStack.data() + (FStack.size() - size_t(count));
    TCalcValue result;
    if (I.External) {
        TFunctionValue fv;
        if (FCalc.OnGetFunctionValue) {
            // Without a handler this step is skipped, and the result is whatever a fresh
            // TFunctionValue holds.
            FParams.clear();
            for (qint32 k = 0; k < count; ++k) {
                TFunctionParam p;
                p.ParamType = ValueKindToParamType(args[k].Kind);
                p.ParamValue = StoredText(args[k], FCalc.FEvalSettings);
                FParams.append(std::move(p));
            }
            FCalc.OnGetFunctionValue(&FCalc, I.Text, FParams, fv, Cancel, ErrMsg);
            if (!ErrMsg.isEmpty() || Cancel)
                return false;
        }
        result.Kind = ParamTypeToValueKind(fv.AType);
        result.Text = fv.AValue;
    } else {
        const bool ok = TCalcBuiltIns::Call(*this, I.BuiltIn, I.Text, args, count, result, Cancel, ErrMsg);
        // The order matters: an error message comes first, then a deferral, and only then does a
        // plain failure become a type mismatch.
        if (!ErrMsg.isEmpty())
            return false;
        if (Cancel)
            return false;
        if (!ok) {
            ErrMsg = CalcErrFmt("CalcErr-00001: Type mismatch in '%1' function.", I.Text.toLower());
            return false;
        }
    }
    // The result takes the place of the arguments only now. With a count of 0 nothing is removed
    // and the stack grows by one.
    FStack.resize(FStack.size() - size_t(count));
    FStack.push_back(std::move(result));
    return true;
}

// Works on the two topmost values and leaves the result in the lower one. Bad operands are
// reported through ErrMsg, but a failed calculation, such as a division by zero, is thrown.
bool TCalcEvaluator::Arithmetic(TCalcOp Op, const QString& OpText, QString& ErrMsg)
{
    if (FStack.size() < 2) {
        // A sign with one number: its value with the sign toggled.
        if ((Op == TCalcOp::Add || Op == TCalcOp::Sub) && FStack.size() == 1
            && (FStack.back().Kind == TCalcValueKind::Integer || FStack.back().Kind == TCalcValueKind::Number)) {
            TCalcValue& v = FStack.back();
            double x = 0;
            if (!ToNumber(v, x, ErrMsg))
                return false;
            if (Op == TCalcOp::Sub)
                SetNumber(v, -x);
            else
                v.Kind = TCalcValueKind::Number;
            return true;
        }
        ErrMsg = CalcErrFmt("CalcErr-00003: Too few operands for '%1' operator.", OpText);
        return false;
    }
    TCalcValue& l = FStack[FStack.size() - 2];
    TCalcValue& r = FStack.back();
    // "+" joins two strings. With only one string it goes on to ToNumber, which refuses the
    // string.
    if (Op == TCalcOp::Add && l.IsString() && r.IsString()) {
        l.Text += r.Text;
        l.Kind = TCalcValueKind::String;
        l.NumState = 0;
        FStack.pop_back();
        return true;
    }
    double a = 0, b = 0;
    if (!ToNumber(l, a, ErrMsg) || !ToNumber(r, b, ErrMsg))
        return false;
    double x = 0;
    switch (Op) {
    case TCalcOp::Pow:
        // Special cases come before std::pow: anything to the power 0 is 1, even 0^0, and 0 to a
        // negative power counts as a division by zero. A negative base needs a whole exponent:
        // (-8)^0.5 has no real result and is thrown as invalid.
        if (b == 0)
            x = 1;
        else if (a == 0) {
            if (b < 0)
                throw EZeroDivide();
            x = 0;
        } else if (a < 0 && b != std::trunc(b)) {
            throw EInvalidOp();
        } else {
            x = std::pow(a, b);
        }
        break;
    case TCalcOp::Mul: x = a * b; break;
    case TCalcOp::Div:
        if (b == 0) {
            // 0/0 has no defined value and is raised as an invalid operation; any other number
            // divided by zero raises the zero-divide error.
            if (a == 0 || std::isnan(a))
                throw EInvalidOp();
            throw EZeroDivide();
        }
        x = a / b;
        break;
    case TCalcOp::Mod:
    case TCalcOp::IntDiv: {
        // mod and div round both operands to integers first, so 7.6 div 2 is 8 / 2 = 4. The
        // remainder takes the sign of the left operand: -7 mod 3 is -1.
        const qint64 ia = Round(a), ib = Round(b);
        if (ib == 0)
            throw EDivByZero();
        // The lowest 64-bit integer divided by -1 does not fit 64 bits, and C++ leaves both the
        // quotient and the remainder undefined. So div raises an overflow, and mod gives the
        // mathematical remainder 0.
        if (ia == std::numeric_limits<qint64>::min() && ib == -1) {
            if (Op == TCalcOp::IntDiv)
                throw EOverflow();
            x = 0;
        } else {
            x = double(Op == TCalcOp::Mod ? ia % ib : ia / ib);
        }
        break;
    }
    case TCalcOp::Add: x = a + b; break;
    case TCalcOp::Sub: x = a - b; break;
    default: break;
    }
    // Keeps NaN and infinity off the stack: for example, a product too large for a double is
    // raised as an overflow instead of being passed on.
    if (std::isnan(x))
        throw EInvalidOp();
    if (std::isinf(x))
        throw EOverflow();
    // Adding or subtracting keeps the date or time kind of the left operand only: date + 1 is a
    // date again, while 1 + date is a plain number. The kind decides how EvaluateProgram writes
    // the result.
    const char16_t kind = (Op == TCalcOp::Add || Op == TCalcOp::Sub)
                                  && (l.Kind == TCalcValueKind::Date || l.Kind == TCalcValueKind::Time
                                      || l.Kind == TCalcValueKind::DateTime)
                              ? l.Kind
                              : TCalcValueKind::Number;
    SetNumber(l, x, kind);
    FStack.pop_back();
    return true;
}

// Handles not, and, or, xor and the six comparisons. The result is written over the left operand,
// or over the single operand of not.
bool TCalcEvaluator::Logical(TCalcOp Op, const QString& OpText, QString& ErrMsg)
{
    const size_t need = Op == TCalcOp::Not ? 1 : 2;
    if (FStack.size() < need) {
        ErrMsg = CalcErrFmt("CalcErr-00003: Too few operands for '%1' operator.", OpText.toLower());
        return false;
    }
    static const QString TypeMismatch = QStringLiteral("CalcErr-00002: Type mismatch in expression.");
    // A logical operand reads "true" or "false" in any case (strings never do).
    auto truth = [this](TCalcValue& v, bool& b) {
        if (v.IsString())
            return false;
        const QString& t = TextOf(v);
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            b = true;
        else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            b = false;
        else
            return false;
        return true;
    };
    // TextPending and NumState must be reset together with the text. After "1<2" the value still
    // holds the number 1; with TextPending left set, TextOf could replace "True" by "1", and with
    // NumState left at 1, ToNumber would accept the boolean as a number.
    auto setBool = [](TCalcValue& v, bool b) {
        v.Kind = TCalcValueKind::Boolean;
        v.Text = b ? TrueText : FalseText;
        v.TextPending = false;
        v.NumState = 2;
    };
    if (Op == TCalcOp::Not) {
        bool b = false;
        if (!truth(FStack.back(), b)) {
            ErrMsg = TypeMismatch;
            return false;
        }
        setBool(FStack.back(), !b);
        return true;
    }
    TCalcValue& l = FStack[FStack.size() - 2];
    TCalcValue& r = FStack.back();
    bool result = false;
    if (Op == TCalcOp::And || Op == TCalcOp::Or || Op == TCalcOp::Xor) {
        bool a = false, b = false;
        // Both sides were evaluated before the operator is reached, so functions on the right have
        // been called even when the left side alone would settle the result.
        if (!truth(l, a) || !truth(r, b)) {
            ErrMsg = TypeMismatch;
            return false;
        }
        result = Op == TCalcOp::And ? (a && b) : Op == TCalcOp::Or ? (a || b) : (a != b);
    } else {
        // Comparing needs kinds that belong together; a number against a string is an error and
        // not simply unequal.
        if (!ValueKindsCompatible(l.Kind, r.Kind)) {
            ErrMsg = TypeMismatch;
            return false;
        }
        auto numeric = [](char16_t k) {
            return k == TCalcValueKind::Integer || k == TCalcValueKind::Number || k == TCalcValueKind::Date
                   || k == TCalcValueKind::Time || k == TCalcValueKind::DateTime;
        };
        int cmp = 0;
        // Dates and times compare by their day numbers, not by their texts, so the order does not
        // depend on a date format.
        if (numeric(l.Kind) && numeric(r.Kind)) {
            double a = 0, b = 0;
            if (!ToNumber(l, a, ErrMsg) || !ToNumber(r, b, ErrMsg))
                return false;
            cmp = a < b ? -1 : a > b ? 1 : 0;
        } else if (l.Kind == TCalcValueKind::Boolean && r.Kind == TCalcValueKind::Boolean) {
            // "false" before "true", in any case.
            cmp = TextOf(l).compare(TextOf(r), Qt::CaseInsensitive);
        } else {
            // Strings compare by their characters; other values by their texts.
            cmp = TextOf(l).compare(TextOf(r), Qt::CaseSensitive);
        }
        switch (Op) {
        case TCalcOp::Eq: result = cmp == 0; break;
        case TCalcOp::Ne: result = cmp != 0; break;
        case TCalcOp::Lt: result = cmp < 0; break;
        case TCalcOp::Gt: result = cmp > 0; break;
        case TCalcOp::Le: result = cmp <= 0; break;
        default: result = cmp >= 0; break;
        }
    }
    setBool(l, result);
    FStack.pop_back();
    return true;
}

// Writes the rest of a deferred evaluation as an expression. It starts with the values already on
// the stack and then runs the pending instructions on texts instead of numbers. If f is deferred
// in "1+2*f(3)", the stack holds 1, 2 and 3, and the steps give f(3), then (2 * f(3)), then (1 +
// (2 * f(3))).
QString TCalcEvaluator::PostfixToInfix(const TCalcProgram& Program, QString& ErrMsg)
{
    std::vector<QString> items;
    items.reserve(FStack.size() + Program.Code.size());
    // Finished strings are written back as literals, quoted and with control characters as codes,
    // so that the rebuilt text can be read as an expression again.
    for (TCalcValue& v : FStack) {
        if (v.IsString())
            items.push_back(StringToSourceLiteral(v.Text));
        else
            items.push_back(TextOf(v));
    }
    // Turns -5 into (5) and x into (-x). Results of operators are already wrapped in parentheses,
    // so a minus at the front is not the sign of just their first part.
    auto toggled = [](const QString& s) {
        return QLatin1Char('(') + (s.startsWith(QLatin1Char('-')) ? s.mid(1) : QLatin1Char('-') + s) + QLatin1Char(')');
    };
    for (size_t k = FPendingFrom; k < Program.Code.size(); ++k) {
        const TCalcInstr& I = Program.Code[k];
        if (I.Text.isEmpty())
            continue;
        switch (I.Op) {
        case TCalcOp::Operand:
            items.push_back(I.Text);
            break;
        case TCalcOp::Function: {
            // The same count and check as in CallFunction, since functions after the deferred one
            // have not been checked yet.
            const qint32 count = I.External ? FCalc.ExternalParamCount(I.Text) : I.ParamCount;
            if (count < 0 || qint64(items.size()) < count) {
                ErrMsg = CalcErrFmt("CalcErr-00005: Too few parameters in '%1' function.", I.Text);
                return QString();
            }
            if (count == 0) {
                items.push_back(I.Text);
                break;
            }
            QString call = I.Text + QLatin1Char('(');
            // The last count items are the arguments in the order they were written; they are
            // joined with commas and replaced by the one call.
            for (size_t p = items.size() - size_t(count); p < items.size(); ++p) {
                if (p > items.size() - size_t(count))
                    call += QLatin1String(", ");
                call += items[p];
            }
            call += QLatin1Char(')');
            items.resize(items.size() - size_t(count));
            items.push_back(call);
            break;
        }
        case TCalcOp::Negate:
        case TCalcOp::Plus:
            if (items.empty()) {
                ErrMsg = CalcErrFmt("CalcErr-00003: Too few operands for '%1' operator.", I.Text);
                return QString();
            }
            if (I.Op == TCalcOp::Negate)
                items.back() = toggled(items.back());
            break;
        default:
            if (IsArithmetic(I.Op)) {
                if (items.size() >= 2) {
                    const QString r = items.back();
                    items.pop_back();
                    // Parentheses go around each pair whatever the priorities, so the rebuilt text
                    // is worked out in the same order as the postfix code.
                    items.back() = QLatin1Char('(') + items.back() + QLatin1Char(' ') + I.Text + QLatin1Char(' ') + r
                                   + QLatin1Char(')');
                } else if (items.size() == 1 && (I.Op == TCalcOp::Sub || I.Op == TCalcOp::Add)) {
                    // One item with a binary sign is treated as in Arithmetic: a minus toggles it,
                    // a plus leaves it alone.
                    if (I.Op == TCalcOp::Sub)
                        items.back() = toggled(items.back());
                } else {
                    ErrMsg = CalcErrFmt("CalcErr-00003: Too few operands for '%1' operator.", I.Text);
                    return QString();
                }
            } else {
                const QString op = I.Text.toLower();
                const size_t need = I.Op == TCalcOp::Not ? 1 : 2;
                if (items.size() < need) {
                    ErrMsg = QStringLiteral("CalcErr-00004: Too few operands.");
                    return QString();
                }
                if (need == 1) {
                    items.back() = QLatin1String("(not ") + items.back() + QLatin1Char(')');
                } else {
                    const QString r = items.back();
                    items.pop_back();
                    items.back() = QLatin1Char('(') + items.back() + QLatin1Char(' ') + op + QLatin1Char(' ') + r
                                   + QLatin1Char(')');
                }
            }
            break;
        }
    }
    QString result;
    // A well-formed expression leaves one item; if there are more, they are set side by side with
    // blanks.
    for (size_t k = 0; k < items.size(); ++k) {
        if (k > 0)
            result += QLatin1Char(' ');
        result += items[k];
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// TKmCalculator

namespace {

// One evaluation level: handlers and the function "parse" may evaluate again while an
// evaluation runs, each on an evaluator of its own.
class TEvalLevel {
public:
    TEvalLevel(int& Depth, std::vector<std::unique_ptr<TCalcEvaluator>>& Evaluators, TKmCalculator& Calc)
        : FDepth(Depth)
    {
        // Evaluators are kept for reuse, one for each depth. They are held by pointer because the
        // vector may move its elements when it grows, while outer levels still use their
        // evaluators.
        if (Evaluators.size() <= size_t(Depth))
            Evaluators.push_back(std::make_unique<TCalcEvaluator>(Calc));
        FEvaluator = Evaluators[size_t(Depth)].get();
        ++FDepth;
    }
    // Also runs when an exception leaves the evaluation, so the depth is right again for the next
    // one.
    ~TEvalLevel() { --FDepth; }
    TCalcEvaluator& Evaluator() { return *FEvaluator; }
private:
    int& FDepth;
    TCalcEvaluator* FEvaluator;
};

} // namespace

namespace {
constexpr qint64 StandardMaxCalcResultLength = 16 * 1024 * 1024;
// 0 means that the setting has not been read yet; ReloadCalcResultLengthSetting goes back to that
// state.
std::atomic<qint64> GMaxCalcResultLength{0};
} // namespace

qint64 DefaultMaxCalcResultLength()
{
    qint64 limit = GMaxCalcResultLength.load();
    if (limit <= 0) {
        QSettings settings(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
        settings.beginGroup(QStringLiteral("Settings"));
        bool ok = false;
        limit = settings.value(QStringLiteral("MaxCalcResultLength"), StandardMaxCalcResultLength).toLongLong(&ok);
        // A missing, unreadable or non-positive setting gives the standard limit. The stored value
        // is therefore above 0 and is not mistaken for "not read yet".
        if (!ok || limit <= 0)
            limit = StandardMaxCalcResultLength;
        GMaxCalcResultLength.store(limit);
    }
    return limit;
}

// The constructor takes the limit once, so this alone does not change calculators that already
// exist.
void ReloadCalcResultLengthSetting() { GMaxCalcResultLength.store(0); }

TKmCalculator::TKmCalculator()
    : FFormatSettings(UserFormatSettings()), FMaxResultLength(DefaultMaxCalcResultLength())
{
    // Both calls fill derived fields: FEvalSettings from the format settings, and the joined
    // function list with its generation number. Without them the first expression would be
    // converted with no known functions.
    SetFormatSettings(FFormatSettings);
    NamesChanged();
}

TKmCalculator::~TKmCalculator() = default;

void TKmCalculator::SetExternalFunctions(const QString& Value)
{
    FExternalFunctions = Value;
    NamesChanged();
}

void TKmCalculator::SetFunctionNamesCaseSensitive(bool Value)
{
    FFunctionNamesCaseSensitive = Value;
    NamesChanged();
}

void TKmCalculator::SetFormatSettings(const TFormatSettings& Value)
{
    FFormatSettings = Value;
    FEvalSettings = Value;
    // Numbers are written with a point during evaluation, as InfixToPostfix reads them. The user's
    // own separator comes in only at the end, through WithUserDecimalSeparator.
    FEvalSettings.DecimalSeparator = QLatin1Char('.');
}

void TKmCalculator::SetCacheExpressions(bool Value)
{
    FCacheExpressions = Value;
    if (!Value)
        FCache.clear();
}

void TKmCalculator::NamesChanged()
{
    // Unique among all calculators of the process, so that an expression prepared by one
    // calculator is never taken as current by a later one with other names.
    static std::atomic<quint64> Generations{1};
    // The lists are joined as they are, so the external names must end with a comma; otherwise the
    // last one would run into "max" and neither would be found.
    FAllFunctions = FExternalFunctions + kmCalcFunctionsWithParams + kmCalcFunctionsWithoutParams;
    FNamesGeneration = ++Generations;
    // Cached programs have their names sorted under the old lists, and CompiledFor does not check
    // the generation of what it finds, so they must go.
    FCache.clear();
}

// Returns the program for exactly this text, from the cache if it is there. Failed conversions are
// cached too, with their message, so a wrong expression is not converted again for each record.
TKmCompiledExpression TKmCalculator::CompiledFor(const QString& Expression)
{
    if (FCacheExpressions) {
        const auto it = FCache.constFind(Expression);
        if (it != FCache.constEnd())
            return it.value();
    }
    auto p = std::make_shared<TCalcProgram>();
    p->Source = Expression;
    p->Generation = FNamesGeneration;
    InfixToPostfix(Expression, FAllFunctions, FExternalFunctions, FFunctionNamesCaseSensitive, *p);
    if (FCacheExpressions) {
        // Bounded: texts built per record (say, with values pasted in) must not grow it forever.
        if (FCache.size() >= 4096)
            FCache.clear();
        // The cache shares ownership with its users, so clearing it in a nested evaluation does
        // not destroy a program that an outer level is still running.
        FCache.insert(Expression, p);
    }
    return p;
}

qint32 TKmCalculator::ExternalParamCount(const QString& FunctionName)
{
    // Without a handler an external function counts as having no parameters. The parameter
    // definitions that the handler fills in are not used here.
    qint32 count = 0;
    if (OnGetFunctionParamCount) {
        TFunctionParamDefs defs;
        OnGetFunctionParamCount(this, FunctionName, count, defs);
    }
    return count;
}

TKmCompiledExpression TKmCalculator::Compile(const QString& Expression)
{
    // A syntax error does not show at this point: it stays in the program and becomes the result
    // text when Evaluate runs it.
    return CompiledFor(Expression);
}

QString TKmCalculator::WithUserDecimalSeparator(const QString& Value) const
{
    // Replaces the first point only, which is enough for a number: "1.5" becomes "1,5" for a user
    // with a decimal comma. The callers make sure that no string result comes here.
    const qsizetype dot = Value.indexOf(QLatin1Char('.'));
    if (dot < 0 || FFormatSettings.DecimalSeparator == QLatin1Char('.'))
        return Value;
    QString r = Value;
    r[dot] = FFormatSettings.DecimalSeparator;
    return r;
}

// In simple mode the text comes back unchanged with ResultType 0. Otherwise it is evaluated as one
// expression or handed to the partial parse. Errors come back as the result text, again with
// ResultType 0 when the whole text is one expression.
QString TKmCalculator::Parse(const QString& sText, bool PartialParse, bool& CancelCalcExpression, QChar& ResultType)
{
    CancelCalcExpression = false;
    ResultType = QChar(0);
    if (FCalcType == ctSimple)
        return sText;
    // The parameter hides the method of the same name, hence the call through this.
    if (PartialParse)
        return this->PartialParse(sText, CancelCalcExpression, ResultType);
    const QString r = EvaluateExpression(sText, CancelCalcExpression, ResultType);
    // ResultType is still 0 after an error or a deferral, so a rebuilt expression keeps its
    // decimal points and can be parsed again.
    return ResultType.unicode() == TCalcValueKind::Number ? WithUserDecimalSeparator(r) : r;
}

QString TKmCalculator::Evaluate(const TKmCompiledExpression& Expression, bool& CancelCalcExpression, QChar& ResultType)
{
    CancelCalcExpression = false;
    ResultType = QChar(0);
    // A null expression gives an empty text with ResultType 0, unlike a blank one, whose result is
    // an empty string value.
    if (!Expression)
        return QString();
    if (FCalcType == ctSimple)
        return Expression->Source;
    // Converted under other function names: convert again.
    const TKmCompiledExpression p =
        Expression->Generation == FNamesGeneration ? Expression : CompiledFor(Expression->Source);
    const QString r = EvaluateProgram(*p, CancelCalcExpression, ResultType);
    return ResultType.unicode() == TCalcValueKind::Number ? WithUserDecimalSeparator(r) : r;
}

QString TKmCalculator::EvaluateExpression(const QString& Text, bool& Cancel, QChar& ResultType)
{
    // Blank texts are answered before CompiledFor, so they take no place in the cache.
    // EvaluateProgram makes the same test for programs that come through Evaluate.
    if (IsBlankText(Text)) {
        ResultType = QChar(TCalcValueKind::String);
        return QString();
    }
    const TKmCompiledExpression p = CompiledFor(Text);
    return EvaluateProgram(*p, Cancel, ResultType);
}

// Runs a program on the evaluator of the current depth and settles the outcome in a fixed order: a
// deferral gives the rebuilt expression, a finished run its value, and anything else an error
// text. Exceptions from the calculation, such as a division by zero, are not caught here and go on
// to the caller.
QString TKmCalculator::EvaluateProgram(const TCalcProgram& Program, bool& Cancel, QChar& ResultType)
{
    if (IsBlankText(Program.Source)) {
        ResultType = QChar(TCalcValueKind::String);
        return QString();
    }
    TEvalLevel level(FDepth, FEvaluators, *this);
    TCalcEvaluator& ev = level.Evaluator();
    ev.Stack().clear();
    QString err = Program.ErrMsg;
    QString value;
    bool complete = false;
    if (Program.Ok) {
        // A text that is not blank but yields no tokens counts as an empty string, not as an
        // error.
        if (Program.Code.empty()) {
            ResultType = QChar(TCalcValueKind::String);
            complete = true;
        } else if (ev.Run(Program, Cancel, err)) {
            // Run returns true only with exactly one value on the stack, so there is one to take.
            TCalcValue& v = ev.Stack().back();
            switch (v.Kind) {
            case TCalcValueKind::String:
            case TCalcValueKind::WideString:
                value = v.Text;
                complete = true;
                break;
            case TCalcValueKind::Date:
            case TCalcValueKind::Time:
            case TCalcValueKind::DateTime: {
                double d = 0;
                // Dates and times are written in the user's format here, while a number keeps its
                // point until Parse or Evaluate replaces it. If the value cannot be read as a day
                // number, err is set and complete stays false.
                if (ev.ToNumber(v, d, err)) {
                    value = v.Kind == TCalcValueKind::Date   ? DateToStr(d, FFormatSettings)
                            : v.Kind == TCalcValueKind::Time ? TimeToStr(d, FFormatSettings)
                                                             : DateTimeToStr(d, FFormatSettings);
                    complete = true;
                }
                break;
            }
            default:
                value = ev.TextOf(v);
                complete = true;
                break;
            }
            if (complete)
                ResultType = QChar(v.Kind);
        }
    }
    if (Cancel) {
        // An error wins over a deferral, whether it came with the cancel or arises while
        // rebuilding. Cancel is then taken back, so the caller does not take the error text for an
        // expression to evaluate later.
        const QString rebuilt = Program.Ok ? ev.PostfixToInfix(Program, err) : QString();
        if (err.isEmpty())
            return rebuilt;
        Cancel = false;
    } else if (complete) {
        return value;
    }
    if (err.isEmpty())
        return QStringLiteral("Calculation error");
    // The calculator's own messages carry their code and go out as they are; other messages, such
    // as the one for an invalid number, get a prefix that marks them as calculation errors.
    if (err.contains(QLatin1String("CalcErr-")))
        return err;
    return QLatin1String("Calculation error: ") + err;
}

// Expressions embedded in text: finding them ("<<<...>>>", "kst_expr(...)"), evaluating them in
// place, listing the function calls of a text, the syntax check and the inline expression.
#include "kmCalculator.h"

#include "kmCalculatorImpl.h"
#include "kmHTMLParser.h"
#include "kmPascalParser.h"

#include <QHash>

namespace {

// A token of an embedded-expression search with its 0-based position in the searched text.
struct TEmbeddedToken {
    // Text as the tokenizer returned it; the search compares it with the function name and with
    // the two parentheses.
    QString Text;
    qsizetype Pos = 0;
    // Marks a comment, which the search passes over, so a parenthesis inside a comment does not
    // change the nesting depth.
    bool Comment = false;
};

// Tokens of an export text (Pascal syntax), comments included so that nothing is skipped.
std::vector<TEmbeddedToken> ExportTokens(const QString& Text)
{
    std::vector<TEmbeddedToken> r;
    // The closing tkEnd token is dropped in the loop below, so the list holds nothing but pieces
    // of the text and its last index is the last real token.
    const TPascalTokens tokens = TokenizePascal(Text, true, true, false);
    r.reserve(size_t(tokens.size()));
    for (const TPascalToken& t : tokens)
        if (t.TokenType != TkmPascalParser::tkEnd)
            r.push_back({t.TokenString, t.TokenPos, t.TokenType == TkmPascalParser::tkComment});
    return r;
}

// Tokens of a markup text with their positions; comments are kept so that nothing is skipped.
std::vector<TEmbeddedToken> HtmlTokens(const QString& Text)
{
    std::vector<TEmbeddedToken> r;
    THTMLTokens tokens;
    GetHTMLTokens(tokens, Text, true, true, true, false, std::nullopt);
    r.reserve(size_t(tokens.size()));
    // Position just behind the previous token. If a token ends at 1 and the next one has two
    // blanks before it, that next token is expected at 1 + 2 = 3.
    qsizetype pos = 0;
    for (const THTMLToken& t : tokens) {
        // Tokens stand in the text in order, each after its blanks; should the scanner have
        // changed a token's text, it is looked for from the current place instead.
        qsizetype at = pos + t.BlanksBeforeToken.size();
        // The computed place is checked against the text itself, because later results are cut out
        // of Text by these positions. If the token is not found behind pos either, the computed
        // place stays.
        if (QStringView(Text).mid(at, t.TokenString.size()) != t.TokenString) {
            const qsizetype found = Text.indexOf(t.TokenString, pos);
            if (found >= 0)
                at = found;
        }
        r.push_back({t.TokenString, at, t.TokenType == TkmHTMLParser::tkComment});
        pos = at + t.TokenString.size();
    }
    return r;
}

} // namespace

// Finds the marked expressions of Text from left to right, without overlap, with 0-based
// positions. A report text is searched for its markers as plain characters; markup and export
// texts are tokenized and searched for calls of the global function. With FirstOnly the search
// stops after one match. Prepare, FindEmbeddedExpression and ListFunctionParams build on this one
// search.
std::vector<TKmCalculator::TEmbeddedMatch> TKmCalculator::EmbeddedExpressions(const QString& Text,
                                                                              bool FirstOnly) const
{
    std::vector<TEmbeddedMatch> matches;
    if (FCalcType == ctKmReport) {
        // Each search starts behind the previous expression; a ">>>" before the next "<<<"
        // ends the search.
        qsizetype pos = 0;
        for (;;) {
            const qsizetype a = Text.indexOf(QLatin1String("<<<"), pos);
            const qsizetype b = Text.indexOf(QLatin1String(">>>"), pos);
            // A missing ">>>" gives b = -1, so the second test also ends the search at an
            // expression that is not closed.
            if (a < 0 || a >= b)
                break;
            // For "x<<<a+1>>>y", a is 1 and b is 7: the match starts at 1 with length 9, and the
            // inner text "a+1" starts at 4. The inner text of a report expression keeps its
            // blanks.
            matches.push_back({a, b + 3 - a, a + 3, Text.mid(a + 3, b - a - 3)});
            if (FirstOnly)
                break;
            pos = b + 3;
        }
        return matches;
    }
    // Without a global function name there is nothing to look for, and the remaining calculation
    // types have no embedded form.
    if ((FCalcType != ctKmHtml && FCalcType != ctKmExport) || FGlobalFunctionName.isEmpty())
        return matches;
    const std::vector<TEmbeddedToken> tokens = FCalcType == ctKmHtml ? HtmlTokens(Text) : ExportTokens(Text);
    // Index of the next token that is no comment, or -1.
    auto nextToken = [&tokens](size_t from) -> qsizetype {
        for (size_t k = from; k < tokens.size(); ++k)
            if (!tokens[k].Comment)
                return qsizetype(k);
        return -1;
    };
    // Token indexes of the function name and of its opening parenthesis; -1 means not met yet. A
    // name of 0 or more switches the loop from looking for a call to looking for its end.
    qsizetype name = -1, open = -1;
    int depth = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const TEmbeddedToken& t = tokens[k];
        if (t.Comment)
            continue;
        if (name < 0) {
            if (t.Text.compare(FGlobalFunctionName, Qt::CaseInsensitive) == 0) {
                // Comments between the name and its parenthesis are skipped, so such a call is
                // still recognised.
                const qsizetype next = nextToken(k + 1);
                // The name without a call ends the search.
                if (next < 0 || tokens[size_t(next)].Text != QLatin1String("("))
                    break;
                name = qsizetype(k);
            }
            continue;
        }
        // Inside the call: parentheses are counted; everything else is the expression.
        if (t.Text == QLatin1String("(")) {
            // Depth 1 is reached at the parenthesis of the call itself; deeper ones belong to the
            // expression. A further global function name in here is plain expression text, because
            // names are not looked for while a call is open.
            if (++depth == 1)
                open = qsizetype(k);
        } else if (t.Text == QLatin1String(")") && --depth == 0) {
            const qsizetype start = tokens[size_t(name)].Pos;
            // For "kst_expr( a+1 )" the parenthesis stands at 8, so the raw text starts at 9. One
            // leading blank moves the inner start to 10, the inner text is "a+1", and the whole
            // match has length 15, up to and including the parenthesis at 14.
            const qsizetype innerFrom = tokens[size_t(open)].Pos + 1;
            const QString raw = Text.mid(innerFrom, t.Pos - innerFrom);
            matches.push_back({start, t.Pos + 1 - start, innerFrom + LeadingBlanks(raw), TrimBlanks(raw)});
            if (FirstOnly)
                break;
            // Depth is back at 0 here, so resetting the two indexes is enough to look for the next
            // call.
            name = open = -1;
        }
    }
    return matches;   // a call that is not closed is not found
}

// Gives the first embedded expression with 1-based positions, while TEmbeddedMatch counts from 0.
// For "x<<<a+1>>>y" StartPos is 2, InnerStart is 5 and WholeText is "<<<a+1>>>". When nothing is
// found, both positions are 1 and both texts are empty.
bool TKmCalculator::FindEmbeddedExpression(const QString& Text, qint32& InnerStart, qint32& StartPos,
                                           QString& InnerText, QString& WholeText)
{
    StartPos = 1;
    InnerStart = 1;
    InnerText.clear();
    WholeText.clear();
    const std::vector<TEmbeddedMatch> m = EmbeddedExpressions(Text, true);
    if (m.empty())
        return false;
    StartPos = qint32(m[0].Start + 1);
    InnerStart = qint32(m[0].InnerStart + 1);
    InnerText = m[0].InnerText;
    WholeText = Text.mid(m[0].Start, m[0].Length);
    return true;
}

// Prepares and evaluates in one go. If the text has no embedded expression, Cancel and ResultType
// keep what the caller put there; EvaluatePrepared, by contrast, resets them first.
QString TKmCalculator::PartialParse(const QString& sText, bool& Cancel, QChar& ResultType)
{
    const TKmPrepared p = Prepare(sText, true);
    return EvaluatePieces(*p, Cancel, ResultType);
}

// Does the part of the work that does not depend on values: it finds the expressions and converts
// them to programs. The result can be evaluated repeatedly through EvaluatePrepared.
TKmPrepared TKmCalculator::Prepare(const QString& sText, bool PartialParse)
{
    auto p = std::make_shared<TKmPreparedText>();
    p->Source = sText;
    p->Partial = PartialParse;
    // These three settings decide what is found and how it is converted. PreparedIsCurrent
    // compares the same three, so a new setting that affects preparation has to be added in both
    // places.
    p->CalcType = FCalcType;
    p->GlobalFunctionName = FGlobalFunctionName;
    p->Generation = FNamesGeneration;
    // Simple text is returned as it stands, so neither Whole nor Pieces is filled;
    // EvaluatePrepared must test for this type before it uses them.
    if (FCalcType == ctSimple)
        return p;
    if (!PartialParse) {
        p->Whole = CompiledFor(sText);
        return p;
    }
    // The expressions are found once in the text as given and replaced in order, so values
    // (which may hold data such as field contents) are never read as expressions themselves.
    const std::vector<TEmbeddedMatch> matches = EmbeddedExpressions(sText, false);
    p->Pieces.reserve(matches.size());
    for (const TEmbeddedMatch& m : matches) {
        TKmPreparedText::TPiece piece;
        piece.Start = m.Start;
        piece.Length = m.Length;
        const QStringView whole = QStringView(sText).mid(m.Start, m.Length);
        // Looks for an earlier piece with exactly the same marked text; a difference in blanks or
        // letter case makes it another expression. Pieces that are repeats themselves are passed
        // over, so SameAs points straight to a piece with a program. Texts A, B, A, A get -1, -1,
        // 0, 0.
        for (size_t k = 0; k < p->Pieces.size() && piece.SameAs < 0; ++k) {
            const TKmPreparedText::TPiece& q = p->Pieces[k];
            if (q.SameAs < 0 && QStringView(sText).mid(q.Start, q.Length) == whole)
                piece.SameAs = qsizetype(k);
        }
        // A repeated piece has no program of its own, so SameAs has to be checked before Program
        // is used.
        if (piece.SameAs < 0)
            piece.Program = CompiledFor(m.InnerText);
        p->Pieces.push_back(std::move(piece));
    }
    return p;
}

// Tells whether a preparation still fits the calculator. A null pointer is not current, and
// neither is one made before the names generation, the calculation type or the global function
// name changed.
bool TKmCalculator::PreparedIsCurrent(const TKmPrepared& Text) const
{
    return Text && Text->Generation == FNamesGeneration && Text->CalcType == FCalcType &&
           Text->GlobalFunctionName == FGlobalFunctionName;
}

// Evaluates a prepared text with the calculator's present settings. A null preparation gives an
// empty text, no cancel and result type 0.
QString TKmCalculator::EvaluatePrepared(const TKmPrepared& Text, bool& CancelCalcExpression, QChar& ResultType)
{
    CancelCalcExpression = false;
    ResultType = QChar(0);
    if (!Text)
        return QString();
    // An outdated preparation is made anew from its source for this call. The caller's object is
    // not replaced, so a caller that evaluates often should prepare again once PreparedIsCurrent
    // turns false.
    if (!PreparedIsCurrent(Text))
        return EvaluatePrepared(Prepare(Text->Source, Text->Partial), CancelCalcExpression, ResultType);
    // This has to come before Whole is used, which is not set for simple text.
    if (FCalcType == ctSimple)
        return Text->Source;
    if (Text->Partial)
        return EvaluatePieces(*Text, CancelCalcExpression, ResultType);
    const QString r = EvaluateProgram(*Text->Whole, CancelCalcExpression, ResultType);
    return ResultType.unicode() == TCalcValueKind::Number ? WithUserDecimalSeparator(r) : r;
}

// Rebuilds the text from left to right: the characters between two pieces are copied, and each
// piece is replaced by its value. ResultType is left as the last evaluated program set it, so it
// describes one expression and not the joined text.
QString TKmCalculator::EvaluatePieces(const TKmPreparedText& Text, bool& Cancel, QChar& ResultType)
{
    const QString& sText = Text.Source;
    if (Text.Pieces.empty())
        return sText;
    QString s;
    s.reserve(sText.size());
    qsizetype pos = 0;
    // Equal expressions of one text are evaluated once.
    std::vector<QString> values(Text.Pieces.size());
    for (size_t k = 0; k < Text.Pieces.size(); ++k) {
        const TKmPreparedText::TPiece& m = Text.Pieces[k];
        QString& value = values[k];
        if (m.SameAs >= 0) {
            // SameAs is lower than k, so the value is already there. It is the finished text, with
            // the user's decimal separator, or the embedded form if the expression was deferred.
            value = values[size_t(m.SameAs)];
        } else {
            value = EvaluateProgram(*m.Program, Cancel, ResultType);
            // An error text becomes the whole result: the text built so far is dropped and the
            // later pieces are not evaluated.
            if (value.contains(QLatin1String("CalcErr-")) || value.contains(QLatin1String("Calculation error")))
                return value;
            if (ResultType.unicode() == TCalcValueKind::Number)
                value = WithUserDecimalSeparator(value);
            if (Cancel) {
                // Deferred: the expression goes back into the text in its embedded form.
                value = FCalcType == ctKmReport ? QLatin1String("<<<") + value + QLatin1String(">>>")
                                                : FGlobalFunctionName + QLatin1Char('(') + value + QLatin1Char(')');
            }
        }
        // In "x<<<a>>>y" with the value 5, the piece starts at 1 with length 7: "x" is copied,
        // then "5", and pos becomes 8, from where the final copy takes "y".
        s += QStringView(sText).mid(pos, m.Start - pos);
        s += value;
        pos = m.Start + m.Length;
    }
    s += QStringView(sText).mid(pos);
    return s;
}

// Appends one entry to List for each listed function call and keeps the entries already there; the
// result tells whether any were added. Nested calls get entries of their own, because the token
// loop goes on inside the parameters. An empty sFuncs stands for all functions the calculator
// knows.
bool TKmCalculator::ListFunctionParams(const QString& sText, const QString& sFuncs, const QString& ComponentName,
                                       const QString& PropertyName, bool PartialParse, bool DeterministicParams,
                                       TFunctionDescrs& List)
{
    if (FCalcType != ctKmReport && FCalcType != ctKmHtml && FCalcType != ctKmExport)
        return false;
    const QString funcs = sFuncs.isEmpty() ? FAllFunctions : sFuncs;
    const qsizetype before = List.size();

    // Lists the calls of one expression whose first character stands at Base (1-based) in sText.
    auto listOne = [&](const QString& Text, qint32 Base) {
        const TPascalTokens all = TokenizePascal(Text, true, true, false);
        // The source text of a token reaches up to the blanks of the next one.
        auto sourceEnd = [&](qsizetype k) -> qsizetype {
            // The next token may be a comment; that is why the full token list is used here and
            // not the filtered one. A comment is thus not taken into the source text of the token
            // before it.
            if (k + 1 < all.size())
                return all[k + 1].TokenPos - all[k + 1].BlanksBeforeToken.size();
            return TrimBlanks(Text, false, true).size();   // the text's end without trailing blanks
        };
        auto sourceOf = [&](qsizetype k) {
            const qsizetype e = sourceEnd(k);
            // Cuts the token from the source as it was written; the tokenizer's own text is used
            // when the two positions leave no characters.
            return e > all[k].TokenPos ? Text.mid(all[k].TokenPos, e - all[k].TokenPos) : all[k].TokenString;
        };
        std::vector<qsizetype> idx;   // the tokens that are no comments
        for (qsizetype k = 0; k < all.size(); ++k)
            if (all[k].TokenType != TkmPascalParser::tkComment && all[k].TokenType != TkmPascalParser::tkEnd)
                idx.push_back(k);
        for (size_t n = 0; n < idx.size(); ++n) {
            const TPascalToken& t = all[idx[n]];
            // A string is skipped first, so that a literal whose text equals a function name is
            // not listed as a call.
            if (t.TokenType == TCalcValueKind::String || t.TokenType == TCalcValueKind::WideString
                || !IsInNameList(t.TokenString, funcs, FFunctionNamesCaseSensitive))
                continue;
            TFunctionParamDefs defs;
            qint32 count = GetFunctionParamCount(t.TokenString, defs);
            // Definitions whose name starts with "@" are not written in the parentheses, so they
            // do not count. A function left with none is listed without looking for a parenthesis.
            for (const TFunctionParamDef& d : defs)
                if (d.ParamName.startsWith(QLatin1Char('@')))
                    --count;
            TFunctionDescr entry;
            entry.FunctionName = t.TokenString;
            entry.ComponentName = ComponentName;
            entry.PropertyName = PropertyName;
            // Token positions count from 0 and Base from 1, so the result is a 1-based position in
            // sText.
            entry.PositionInExpression = Base + t.TokenPos;
            if (count <= 0) {
                List.append(entry);
                continue;
            }
            if (n + 1 >= idx.size() || all[idx[n + 1]].TokenString != QLatin1String("("))
                continue;   // a call without "(" is not listed
            entry.BracketPositionInExpression = Base + all[idx[n + 1]].TokenPos;
            // The opening parenthesis is already passed, since the loop below starts one token
            // behind it.
            int depth = 1;
            QString paramText;
            int paramTokens = 0;
            char16_t paramKind = 0;
            auto closeParam = [&] {
                TFunctionParam p;
                p.ParamValue = paramText;
                // The type is known only for a parameter of a single token. A longer one, or an
                // empty one as in "f()", is fptUnknown, even if its value is computed below.
                p.ParamType = paramTokens == 1 ? ValueKindToParamType(paramKind) : fptUnknown;
                if (DeterministicParams && paramTokens > 1) {
                    bool cancel = false;
                    QChar resultType;
                    QString v = EvaluateExpression(paramText, cancel, resultType);
                    if (resultType.unicode() == TCalcValueKind::Number)
                        v = WithUserDecimalSeparator(v);
                    p.ParamValue = v;
                }
                entry.FunctionParams.append(p);
                paramText.clear();
                paramTokens = 0;
            };
            for (size_t m = n + 2; m < idx.size(); ++m) {
                const TPascalToken& p = all[idx[m]];
                const QString& pt = p.TokenString;
                const bool str = p.TokenType == TCalcValueKind::String || p.TokenType == TCalcValueKind::WideString;
                if (!str && pt == QLatin1String("("))
                    ++depth;
                else if (!str && pt == QLatin1String(")"))
                    --depth;
                // Only a comma at depth 1 separates parameters. For "power(2, max(a,b))" this
                // gives "2" and "max(a,b)" for power, while max is listed separately with "a" and
                // "b". If the closing parenthesis is missing, the entry is still added with the
                // parameters finished so far.
                if ((!str && pt == QLatin1String(",") && depth == 1) || depth == 0) {
                    closeParam();
                    if (depth == 0)
                        break;
                    continue;
                }
                // Blanks before the first token of a parameter are dropped and those between its
                // tokens are kept; comments are left out.
                paramText += paramTokens == 0 ? sourceOf(idx[m]) : p.BlanksBeforeToken + sourceOf(idx[m]);
                paramKind = p.TokenType;
                ++paramTokens;
            }
            List.append(entry);
        }
    };

    // A quick test for markers or the function name. If it fails, the complete text is read as one
    // expression, even when PartialParse is set.
    const bool embedded =
        PartialParse
        && (FCalcType == ctKmReport
                ? sText.contains(QLatin1String("<<<")) && sText.contains(QLatin1String(">>>"))
                : !FGlobalFunctionName.isEmpty() && sText.toLower().contains(FGlobalFunctionName.toLower()));
    if (embedded) {
        for (const TEmbeddedMatch& m : EmbeddedExpressions(sText, false))
            listOne(m.InnerText, qint32(m.InnerStart + 1));
    } else {
        listOne(sText, 1);
    }
    return List.size() > before;
}

namespace {

// The state one syntax check shares between the expressions of a text.
struct TSyntaxCheck {
    QString ExternalFunctions;
    bool AllowEscapes = false;
    QString& ErrMsg;
    qint32& ErrLen;
    // The 0-based start of the current expression in the checked text. When a token is faulty, its
    // position is added, and the sum is the error position.
    qint32 Offset = 0;
    // Open parentheses. An expression passes only with 0 here, so the next one starts balanced.
    int Depth = 0;

    // Checks one expression up to its first error. ErrMsg has to be empty on entry, because after
    // each token a filled ErrMsg is taken as that token's error.
    bool CheckExpressionTokens(const QString& Text)
    {
        TPascalTokens tokens;
        try {
            tokens = TokenizePascal(Text, true, true, true);
        } catch (const std::exception& e) {
            ErrMsg = QString::fromUtf8(e.what());
            ErrLen = 0;
            return false;
        }
        // The lists are joined without a separator; each name ends with its own comma, and so must
        // the names in ExternalFunctions.
        const QString words = kmCalcOperatorList + kmCalcFunctionsWithParams + kmCalcFunctionsWithoutParams
                              + ExternalFunctions;
        for (const TPascalToken& t : tokens) {
            const QString& s = t.TokenString;
            if (t.TokenType == TkmPascalParser::tkEnd)
                continue;
            if (s == QLatin1String("(") && t.TokenType == u'(') {
                ++Depth;
            } else if (s == QLatin1String(")") && t.TokenType == u')') {
                if (--Depth < 0)
                    ErrMsg = QStringLiteral("CalcErr-00023: Parentheses not balanced.");
            } else if (t.TokenType == TkmPascalParser::tkSymbol) {
                // A word is known as a boolean constant, an operator, a built-in or an external
                // function, in any letter case. A symbol that starts with neither a letter nor a
                // digit is looked up among the operators alone.
                const bool known =
                    s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                    || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                    || (!s.isEmpty() && s.at(0).isLetter() && IsInNameList(s, words, false))
                    || (!s.isEmpty() && !s.at(0).isLetter() && !s.at(0).isDigit()
                        && IsInNameList(s, kmCalcOperatorList, false));
                if (!known)
                    ErrMsg = QStringLiteral("CalcErr-00020: Unknown identifier '%1'.").arg(s);
            } else if (t.TokenType == TkmPascalParser::tkString || t.TokenType == TkmPascalParser::tkWideString) {
                if (s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')))
                    ErrMsg = QStringLiteral("CalcErr-00021: Unterminated string.");
            } else if (t.TokenType == TkmPascalParser::tkEscape && !AllowEscapes) {
                ErrMsg = QStringLiteral("CalcErr-00022: Escape characters not allowed.");
            }
            if (!ErrMsg.isEmpty()) {
                Offset += t.TokenPos;
                ErrLen = qint32(s.size());
                return false;
            }
        }
        // A parenthesis left open has no token to point at, so the error stands at the start of
        // the expression with length 0.
        if (Depth != 0) {
            ErrMsg = QStringLiteral("CalcErr-00023: Parentheses not balanced.");
            ErrLen = 0;
            return false;
        }
        return true;
    }
};

} // namespace

// Checks each embedded expression of a marked text, or the complete text if it has no marks.
// ErrPos is 0-based, and also 0 when there is no error, so ErrMsg or the result has to be used to
// tell success.
bool CheckExpressionSyntax(const QString& Text, TCalcType CalcType, const QString& ExternalFunctions,
                           bool AllowEscapes, QString& ErrMsg, qint32& ErrPos, qint32& ErrLen)
{
    ErrMsg.clear();
    ErrLen = 0;
    ErrPos = 0;
    TSyntaxCheck check{ExternalFunctions, AllowEscapes, ErrMsg, ErrLen};
    bool result = true;
    const bool wrapper = Text.toLower().contains(QLatin1String("kst_expr"))
                         && ExternalFunctions.toLower().contains(QLatin1String("kst_expr,"));
    const bool markers = CalcType == ctKmReport && Text.contains(QLatin1String("<<<"));
    if (wrapper || markers) {
        TKmCalculator calc;
        calc.SetFunctionNamesCaseSensitive(false);
        calc.SetGlobalFunctionName(QStringLiteral("kst_expr"));
        // A report search sees only the "<<<" markers. When a report text uses the wrapper
        // function, it is therefore searched as an export text.
        calc.SetCalcType(CalcType == ctKmReport && wrapper ? ctKmExport : CalcType);
        QString rest = Text;
        try {
            while (result && ErrMsg.isEmpty()) {
                qint32 innerStart = 0, startPos = 0;
                QString inner, whole;
                if (!calc.FindEmbeddedExpression(rest, innerStart, startPos, inner, whole))
                    break;
                // Offset follows the cut of rest. In "ab <<<x>>> <<<y>>>" the first inner start is
                // 7, so Offset becomes 6; after the check 4 + 7 - 7 = 4 is added, giving 10, where
                // the new rest begins. The second inner start, 5, then leads to 14, the place of
                // "y".
                check.Offset += innerStart - 1;
                if (check.CheckExpressionTokens(inner)) {
                    rest = rest.mid(startPos - 1 + whole.size());
                    check.Offset += startPos + qint32(whole.size()) - innerStart;
                } else {
                    result = false;
                }
            }
        } catch (const std::exception& e) {
            ErrMsg = QString::fromUtf8(e.what());
            ErrPos = 0;
            ErrLen = 0;
            return false;
        }
    } else {
        result = check.CheckExpressionTokens(Text);
    }
    ErrPos = ErrMsg.isEmpty() ? 0 : check.Offset;
    return result && ErrMsg.isEmpty();
}

// Takes the inner text out of the first "kst_expr(...)" without evaluating it. Text without a
// complete call, or text whose search raises, comes back unchanged.
QString CalcInlineExpression(const QString& Text)
{
    if (!Text.toLower().contains(QLatin1String("kst_expr")))
        return Text;
    TKmCalculator calc;
    calc.SetFunctionNamesCaseSensitive(false);
    calc.SetGlobalFunctionName(QStringLiteral("kst_expr"));
    calc.SetCalcType(ctKmExport);
    try {
        qint32 innerStart = 0, startPos = 0;
        QString inner, whole;
        if (calc.FindEmbeddedExpression(Text, innerStart, startPos, inner, whole))
            return TrimBlanks(inner);
    } catch (const std::exception&) {
    }
    return Text;
}

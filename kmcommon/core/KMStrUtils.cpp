#include "KMStrUtils.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

struct TQuoteChars {
    QChar open;
    QChar close;
};

TQuoteChars QuoteCharsOf(TQuoteStyle Style)
{
    switch (Style) {
    case qsDoubleQuotes: return {u'"', u'"'};
    case qsSingleQuotes: return {u'\'', u'\''};
    case qsBackQuotes: return {u'`', u'`'};
    case qsBrackets: return {u'[', u']'};
    case qsNone: break;
    }
    return {QChar(), QChar()};
}

// S is one text enclosed in Open and Close in which every Close inside is doubled.
bool IsEnclosedEscaped(const QString& S, QChar Open, QChar Close)
{
    const qsizetype n = S.size();
    if (n < 2 || S.at(0) != Open || S.at(n - 1) != Close)
        return false;
    for (qsizetype i = 1; i < n - 1; ++i) {
        if (S.at(i) != Close)
            continue;
        if (i + 1 >= n - 1 || S.at(i + 1) != Close)
            return false;
        ++i;
    }
    return true;
}

QString Enclose(const QString& S, QChar Open, QChar Close)
{
    QString inner = S;
    inner.replace(Close, QString(2, Close));
    return Open + inner + Close;
}

bool IsSeparatorChar(QChar C)
{
    const char16_t u = C.unicode();
    if (u < 32 || u == 127)
        return true;
    if (u > 127)
        return false;
    static constexpr char16_t separators[] = u" \"`!#%&'()*+,-./:;<=>?@[\\]^{|}~";
    return std::char_traits<char16_t>::find(separators, std::size(separators) - 1, u) != nullptr;
}

bool IsBlankOrTab(QChar C) { return C == u' ' || C == u'\t'; }

QString TrimTrailingControl(const QString& S)
{
    qsizetype e = S.size();
    while (e > 0 && S.at(e - 1).unicode() <= 32)
        --e;
    return S.left(e);
}

QString TrimLeadingControl(const QString& S)
{
    qsizetype b = 0;
    while (b < S.size() && S.at(b).unicode() <= 32)
        ++b;
    return S.mid(b);
}

QString TrimLeadingBlanks(const QString& S)
{
    qsizetype b = 0;
    while (b < S.size() && IsBlankOrTab(S.at(b)))
        ++b;
    return S.mid(b);
}

template <typename TText>
qint32 CountNonOverlapping(const TText& S, const TText& Sub)
{
    if (Sub.isEmpty())
        return 0;
    qint32 count = 0;
    for (qsizetype p = S.indexOf(Sub); p >= 0; p = S.indexOf(Sub, p + Sub.size()))
        ++count;
    return count;
}

// Index of the item that ends the option value starting at Offset of item Start. A value that
// opens with a quote runs, across delimiters, up to its closing quote (a backslash escapes
// the next character), as connection texts write values with blanks; any other value is the
// one item.
qsizetype OptionValueEnd(const TStringArray& Items, qsizetype Start, qsizetype Offset)
{
    const QString& first = Items.at(Start);
    if (Offset >= first.size() || (first.at(Offset) != u'\'' && first.at(Offset) != u'"'))
        return Start;
    const QChar quote = first.at(Offset);
    qsizetype pos = Offset + 1;
    for (qsizetype k = Start; k < Items.size(); ++k, pos = 0) {
        const QString& item = Items.at(k);
        for (; pos < item.size(); ++pos) {
            if (item.at(pos) == u'\\')
                ++pos;
            else if (item.at(pos) == quote)
                return k;
        }
    }
    return Items.size() - 1;  // never closed: the rest of the text is the value
}

qsizetype NextNonEmpty(const TStringArray& Items, qsizetype From)
{
    while (From < Items.size() && Items.at(From).isEmpty())
        ++From;
    return From;
}

} // namespace

// --- Quoting and unquoting -------------------------------------------------------------------

QString QuoteIdentifier(const QString& S, TQuoteStyle QuoteStyle)
{
    if (QuoteStyle == qsNone)
        return S;
    const TQuoteChars q = QuoteCharsOf(QuoteStyle);
    if (IsQuotedIdentifier(S, QuoteStyle))
        return S;
    return Enclose(S, q.open, q.close);
}

QString UnquoteIdentifier(const QString& S, TQuoteStyle QuoteStyle)
{
    if (!IsQuotedIdentifier(S, QuoteStyle))
        return S;
    const TQuoteChars q = QuoteCharsOf(QuoteStyle);
    QString inner = S.mid(1, S.size() - 2);
    inner.replace(QString(2, q.close), QString(q.close));
    return inner;
}

QString QuoteStrWith(const QString& S, QChar QuoteChar)
{
    if (S.isEmpty() || IsEnclosedEscaped(S, QuoteChar, QuoteChar))
        return S;
    return Enclose(S, QuoteChar, QuoteChar);
}

QString DoubleQuoteStr(const QString& S) { return QuoteStrWith(S, u'"'); }

QString StripSingleQuotes(const QString& S) { return StripEnclosingChars(S, u'\'', u'\''); }

QString StripDoubleQuotes(const QString& S) { return StripEnclosingChars(S, u'"', u'"'); }

QString StripEnclosingChars(const QString& S, QChar FirstChar, QChar LastChar)
{
    if (S.size() > 1 && S.front() == FirstChar && S.back() == LastChar)
        return S.mid(1, S.size() - 2);
    return S;
}

QString StripAmpersand(const QString& S)
{
    QString r = S;
    const qsizetype p = r.indexOf(u'&');
    if (p >= 0)
        r.remove(p, 1);
    return r;
}

QString ExtractQuotedPart(const QString& S, QChar QuoteChar)
{
    const qsizetype p = S.indexOf(QuoteChar);
    if (p < 0)
        return S;
    const qsizetype e = S.indexOf(QuoteChar, p + 1);
    return e < 0 ? S.mid(p + 1) : S.mid(p + 1, e - p - 1);
}

// --- Tests -----------------------------------------------------------------------------------

bool IsQuotedWith(const QString& S, QChar QuoteChar)
{
    return S.size() > 1 && S.front() == QuoteChar && S.back() == QuoteChar;
}

bool IsInParentheses(const QString& S)
{
    return S.size() > 1 && S.front() == u'(' && S.back() == u')';
}

bool SameTextIgnoringCase(QStringView A, QStringView B)
{
    const qsizetype N = A.size();
    if (N != B.size())
        return false;
    // Case folding maps one unit to one unit (a surrogate pair to a pair), so the texts agree
    // position by position. An ASCII unit folds to its lower case alone; a unit outside ASCII
    // (which may fold to an ASCII letter, as the Kelvin sign does) leaves the decision to Qt.
    // From the end: names of one list mostly differ in their last characters.
    const char16_t* X = A.utf16();
    const char16_t* Y = B.utf16();
    bool OnlyAscii = true;
    for (qsizetype I = N - 1; I >= 0; --I) {
        char16_t P = X[I];
        char16_t Q = Y[I];
        if (P == Q)
            continue;
        if ((P | Q) >= 0x80) {
            OnlyAscii = false;
            continue;
        }
        if (P >= u'A' && P <= u'Z')
            P = char16_t(P + 32);
        if (Q >= u'A' && Q <= u'Z')
            Q = char16_t(Q + 32);
        if (P != Q)
            return false;
    }
    return OnlyAscii || A.compare(B, Qt::CaseInsensitive) == 0;
}

bool IsQuotedIdentifier(const QString& S, TQuoteStyle QuoteStyle)
{
    if (QuoteStyle == qsNone)
        return false;
    // A name has at least one character: the two quote characters alone are a name too.
    const TQuoteChars q = QuoteCharsOf(QuoteStyle);
    return S.size() > 2 && IsEnclosedEscaped(S, q.open, q.close);
}

bool IsDoubleQuotedIdentifier(const QString& S) { return IsQuotedIdentifier(S, qsDoubleQuotes); }

bool IsBracketedIdentifier(const QString& S) { return IsQuotedIdentifier(S, qsBrackets); }

bool HasNonIdentifierChars(const QString& S)
{
    return std::any_of(S.begin(), S.end(), IsSeparatorChar);
}

// --- Splitting, counting, replacing ----------------------------------------------------------

TStringArray SplitStr(const QString& S, const QString& Delimiter)
{
    if (Delimiter.isEmpty())
        return TStringArray{S};
    return S.split(Delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool TextInDelimitedList(const QString& S, const QString& List, QChar DelimiterChar)
{
    if (S.isEmpty() || List.isEmpty())
        return false;
    if (!List.contains(DelimiterChar))
        return S.compare(List, Qt::CaseInsensitive) == 0;
    const QStringList items = List.split(DelimiterChar, Qt::KeepEmptyParts);
    return std::any_of(items.begin(), items.end(), [&S](const QString& item) {
        return S.compare(StripDoubleQuotes(item), Qt::CaseInsensitive) == 0;
    });
}

qint32 CountSubStr(const QString& S, const QString& SubStr) { return CountNonOverlapping(S, SubStr); }

qint32 CountOccurrences(const QString& S, const QString& SubStr) { return CountSubStr(S, SubStr); }

qint32 AnsiCountSubStr(const QByteArray& S, const QByteArray& SubStr)
{
    return CountNonOverlapping(S, SubStr);
}

QString ReplaceSubStr(const QString& S, const QString& OldPattern, const QString& NewPattern,
                      bool IgnoreCase)
{
    if (OldPattern.isEmpty())
        return S;
    QString r = S;
    r.replace(OldPattern, NewPattern, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return r;
}

// Recognised forms, with any number of delimiters between the pieces: name=value,
// name= value, name = value and name =value. A quoted value may hold delimiters. The masked
// option is written with ParamName as given; everything else is copied as it stands.
QString MaskParamValue(const QString& S, QChar DelimiterChar, bool CaseSensitive,
                       const QString& ParamName, const QString& Mask)
{
    const TStringArray items = SplitStr(S, QString(DelimiterChar));
    auto key = [CaseSensitive](const QString& T) { return CaseSensitive ? T : T.toLower(); };
    const QString name = key(ParamName);
    const QString nameEq = name + u'=';
    const QString masked = ParamName + u'=' + Mask;

    QStringList out;
    const qsizetype n = items.size();
    // Writes the masked option when the value item exists and answers the last item it
    // covers; without a value writes "name=" and answers NoValueEnd.
    auto maskFrom = [&](qsizetype ValueItem, qsizetype Offset, qsizetype NoValueEnd) {
        if (ValueItem < n) {
            out << masked;
            return OptionValueEnd(items, ValueItem, Offset);
        }
        out << ParamName + u'=';
        return NoValueEnd;
    };
    for (qsizetype k = 0; k < n; ++k) {
        const QString item = key(items.at(k));
        qsizetype eq = -1;
        if (item.startsWith(nameEq) && item.size() > nameEq.size())
            k = maskFrom(k, nameEq.size(), k);                        // name=value
        else if (item == nameEq)
            k = maskFrom(NextNonEmpty(items, k + 1), 0, k);           // name= value
        else if (item == name && (eq = NextNonEmpty(items, k + 1)) < n
                 && items.at(eq).startsWith(u'='))
            k = items.at(eq).size() > 1 ? maskFrom(eq, 1, eq)         // name =value
                                        : maskFrom(NextNonEmpty(items, eq + 1), 0, eq);  // name = value
        else
            out << items.at(k);
    }
    return out.join(u' ');
}

bool SearchBufContains(const QString& Buf, const QString& SearchText, TStringSearchOptions Options)
{
    if (SearchText.isEmpty())
        return false;
    const qsizetype end = Buf.indexOf(QChar(u'\0'));
    const QStringView buf = end < 0 ? QStringView(Buf) : QStringView(Buf).left(end);
    const Qt::CaseSensitivity cs =
        Options.testFlag(soMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype p = buf.indexOf(SearchText, 0, cs); p >= 0;
         p = buf.indexOf(SearchText, p + 1, cs)) {
        if (!Options.testFlag(soWholeWord))
            return true;
        const qsizetype after = p + SearchText.size();
        const bool startOk = p == 0 || !buf.at(p - 1).isLetterOrNumber();
        const bool endOk = after >= buf.size() || !buf.at(after).isLetterOrNumber();
        if (startOk && endOk)
            return true;
    }
    return false;
}

// --- Formatting ------------------------------------------------------------------------------

QString IfEmptyStr(const QString& S, const QString& Default) { return S.isEmpty() ? Default : S; }

QString PadLeftStr(const QString& S, QChar PadChar, qint32 Len)
{
    if (S.size() >= Len)
        return S;
    return QString(Len - S.size(), PadChar) + S;
}

QString TruncateWithEllipsis(const QString& S, qint32 MaxLen)
{
    if (S.size() <= MaxLen)
        return S;
    if (MaxLen < 3)
        return QStringLiteral("...");
    return S.left(MaxLen - 3) + QStringLiteral("...");
}

QString CapitalizeWords(const QString& S)
{
    QString r;
    r.reserve(S.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S.at(i);
        r += wordStart ? c.toUpper() : c.toLower();
        // An accelerator "&" right after a word character keeps the word going.
        const bool accelerator = c == u'&' && i > 0 && !IsSeparatorChar(S.at(i - 1));
        wordStart = IsSeparatorChar(c) && !accelerator;
    }
    return r;
}

QString RemoveNullChars(const QString& S)
{
    QString r = S;
    r.remove(QChar(u'\0'));
    return r;
}

QString WordToHex(quint16 Value)
{
    return QString::number(Value, 16).toUpper().rightJustified(4, u'0');
}

void WrapTextLines(const QString& Text, qint32 MaxChars, bool WordWrap, bool TrimLeft,
                   bool TrimRight, bool KeepRight, QStringList& Lines)
{
    const qsizetype maxChars = std::max<qint32>(MaxChars, 1);
    auto hasBreak = [](const QString& T) { return T.contains(u'\r') || T.contains(u'\n'); };
    QString text = TrimTrailingControl(Text);

    if (!WordWrap) {
        if (!hasBreak(text)) {
            if (TrimLeft)
                text = TrimLeadingControl(text);
            if (TrimRight)
                text = TrimTrailingControl(text);
        }
        if (text.size() > maxChars)
            text = KeepRight ? text.right(maxChars) : text.left(maxChars);
        Lines.append(text);
        return;
    }
    if (text.isEmpty() || (text.size() <= maxChars && !hasBreak(text))) {
        Lines.append(text);
        return;
    }

    QString rest = text;
    while (!rest.isEmpty()) {
        if (rest.size() <= maxChars && !hasBreak(rest)) {
            Lines.append(rest);
            break;
        }
        // The first line break: CR LF, a lone CR or a lone LF.
        qsizetype brk = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest.at(i) == u'\r' || rest.at(i) == u'\n') {
                brk = i;
                break;
            }
        }
        const qsizetype brkLen =
            brk >= 0 && rest.at(brk) == u'\r' && brk + 1 < rest.size() && rest.at(brk + 1) == u'\n'
                ? 2 : 1;
        if (brk == 0) {
            Lines.append(QString());
            rest.remove(0, brkLen);
            continue;
        }
        // A break within the line or right after its last character ends the line and is
        // consumed with it (no empty line follows a line that exactly fills the width).
        if (brk > 0 && brk <= maxChars) {
            Lines.append(TrimTrailingControl(rest.left(brk)));
            rest = TrimLeadingBlanks(rest.mid(brk + brkLen));
            continue;
        }
        // Otherwise cut at the last blank or tab that keeps the line within the width.
        qsizetype cut = maxChars;
        bool found = IsBlankOrTab(rest.at(cut));
        for (qsizetype p = cut; !found && p >= 2; --p) {
            if (IsBlankOrTab(rest.at(p - 1))) {
                cut = p;
                found = true;
            }
        }
        if (found) {
            Lines.append(TrimTrailingControl(rest.left(cut)));
            rest = TrimLeadingBlanks(rest.mid(cut));
        } else {
            // A word longer than the line is cut hard; the rest keeps its leading blanks.
            Lines.append(TrimTrailingControl(rest.left(maxChars)));
            rest.remove(0, maxChars);
        }
    }
}

QStringList SplitDelimitedStrict(const QString& List, QChar Delimiter)
{
    QStringList Items;
    if (List.isEmpty())
        return Items;
    const qsizetype N = List.size();
    qsizetype I = 0;
    for (;;) {
        QString Item;
        if (I < N && List[I] == u'"') {
            ++I;
            while (I < N) {
                if (List[I] == u'"') {
                    if (I + 1 < N && List[I + 1] == u'"') {
                        Item += u'"';
                        I += 2;
                        continue;
                    }
                    ++I;
                    break;
                }
                Item += List[I++];
            }
        }
        while (I < N && List[I] != Delimiter)
            Item += List[I++];
        Items << Item;
        if (I >= N)
            break;
        ++I;  // the delimiter; one at the very end leaves an empty last item
    }
    return Items;
}

QString JoinDelimitedStrict(const QStringList& Items, QChar Delimiter)
{
    QString Result;
    for (qsizetype I = 0; I < Items.size(); ++I) {
        if (I > 0)
            Result += Delimiter;
        const QString& Item = Items[I];
        if (Item.contains(Delimiter) || Item.contains(u'"')) {
            QString Quoted = Item;
            Quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            Result += u'"' + Quoted + u'"';
        } else
            Result += Item;
    }
    return Result;
}

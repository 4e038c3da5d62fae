#pragma once
// Text helpers shared by the SQL code, the calculator, the catalog readers, the exporters and
// the dialogs: quoting and unquoting in the styles of the different databases, quote tests,
// splitting, counting and replacing, wrapping into lines, masking one option's value, padding,
// truncating and capitalising. None of them raises; arguments are left untouched.
#include "kmTypes.h"
#include "kmTypes_Fields.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>

// --- Quoting and unquoting -------------------------------------------------------------------

// S enclosed in the style's characters (double, single or back quotes, or "[" and "]"), with
// every closing character inside S doubled so that the result is always one identifier.
// S is returned as it is for qsNone and when it already is one identifier quoted in that style
// (closing characters inside doubled).
QString QuoteIdentifier(const QString& S, TQuoteStyle QuoteStyle);
// The inverse of QuoteIdentifier: the enclosing characters removed and doubled closing
// characters made single again; S unchanged when it is not one quoted identifier of the style.
QString UnquoteIdentifier(const QString& S, TQuoteStyle QuoteStyle);
// S enclosed in QuoteChar with every QuoteChar inside doubled (with the single quote: an SQL
// string literal). An empty S stays empty; S that already is one such quoted text is unchanged.
QString QuoteStrWith(const QString& S, QChar QuoteChar);
// QuoteStrWith with the double quote.
QString DoubleQuoteStr(const QString& S);
// S without one pair of enclosing single (double) quotes; inner quotes stay as they are.
QString StripSingleQuotes(const QString& S);
QString StripDoubleQuotes(const QString& S);
// S without its first and last character when it is longer than one character and begins with
// FirstChar and ends with LastChar; otherwise S.
QString StripEnclosingChars(const QString& S, QChar FirstChar, QChar LastChar);
// S without its first "&" (menu and button captions).
QString StripAmpersand(const QString& S);
// The text after the first QuoteChar up to the next one (or the end); S when it holds none.
QString ExtractQuotedPart(const QString& S, QChar QuoteChar);

// --- Tests -----------------------------------------------------------------------------------

// S is longer than one character and starts and ends with QuoteChar.
bool IsQuotedWith(const QString& S, QChar QuoteChar);
bool IsInParentheses(const QString& S);
// A and B are equal without regard to case, exactly as QString::compare with Qt::CaseInsensitive
// finds them; text of ASCII characters alone is compared without the Unicode case tables.
bool SameTextIgnoringCase(QStringView A, QStringView B);
// S is one quoted identifier of the style: the opening character, a body of at least one
// character in which every closing character is doubled, and the closing character. A lone
// quote character, the two quote characters alone and any text with an undoubled closing
// character inside are names still to be quoted. Always false for qsNone.
bool IsQuotedIdentifier(const QString& S, TQuoteStyle QuoteStyle);
bool IsDoubleQuotedIdentifier(const QString& S);
bool IsBracketedIdentifier(const QString& S);
// S holds a control character, a blank, a quote or ASCII punctuation other than "$" and "_",
// so that it must be quoted to be used as a name.
bool HasNonIdentifierChars(const QString& S);

// --- Splitting, counting, replacing ----------------------------------------------------------

// The parts of S between the occurrences of Delimiter, empty parts kept; S itself when the
// delimiter is empty or does not occur.
TStringArray SplitStr(const QString& S, const QString& Delimiter);
// Whether S equals (ignoring case) one item of List split at DelimiterChar, or the whole List
// when it holds no delimiter; items enclosed in double quotes lose their quotes.
bool TextInDelimitedList(const QString& S, const QString& List, QChar DelimiterChar);
// The items of List with only Delimiter separating them (blanks belong to the items); an item
// that starts with a double quote runs to its closing quote, may hold the delimiter and writes
// a quote as two. An empty List has no items.
QStringList SplitDelimitedStrict(const QString& List, QChar Delimiter);
// The items joined by Delimiter; an item holding the delimiter or a double quote is enclosed in
// double quotes with its quotes doubled, so that SplitDelimitedStrict gives the items back.
QString JoinDelimitedStrict(const QStringList& Items, QChar Delimiter);
// Number of non-overlapping occurrences of SubStr in S counted from the left; 0 for an empty SubStr.
qint32 CountSubStr(const QString& S, const QString& SubStr);
qint32 CountOccurrences(const QString& S, const QString& SubStr);
qint32 AnsiCountSubStr(const QByteArray& S, const QByteArray& SubStr);
// Every non-overlapping occurrence of OldPattern replaced from the left; with IgnoreCase the
// search ignores letter case and the rest of S is copied as it is.
QString ReplaceSubStr(const QString& S, const QString& OldPattern, const QString& NewPattern,
                      bool IgnoreCase);
// S with the value of option ParamName replaced by Mask, for the forms name=value,
// name= value and name = value; items are split at DelimiterChar and joined with blanks.
QString MaskParamValue(const QString& S, QChar DelimiterChar, bool CaseSensitive,
                       const QString& ParamName, const QString& Mask);

enum TStringSearchOption { soMatchCase = 0x1, soWholeWord = 0x2 };
Q_DECLARE_FLAGS(TStringSearchOptions, TStringSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStringSearchOptions)
// Whether a forward search from the start of Buf (up to its first zero character, if any)
// finds SearchText. With soWholeWord the characters around a match must not be letters or digits.
bool SearchBufContains(const QString& Buf, const QString& SearchText, TStringSearchOptions Options);

// --- Formatting ------------------------------------------------------------------------------

QString IfEmptyStr(const QString& S, const QString& Default);
// S preceded by PadChar up to Len characters.
QString PadLeftStr(const QString& S, QChar PadChar, qint32 Len);
// S cut to MaxLen characters, its last three replaced by "..." ("..." alone below 3).
QString TruncateWithEllipsis(const QString& S, qint32 MaxLen);
// Each word with its first letter upper-cased and the rest lower-cased; an "&" inside a word
// (an accelerator) does not start a new word.
QString CapitalizeWords(const QString& S);
QString RemoveNullChars(const QString& S);
// Exactly four upper-case hexadecimal digits.
QString WordToHex(quint16 Value);
// Adds the lines of Text to Lines, at most MaxChars characters each (MaxChars below 1 counts
// as 1). With WordWrap the text is broken at blanks and line breaks (a word longer than a line
// is cut hard); without it the text is one line, cut to MaxChars from the left or, with
// KeepRight, from the right. TrimLeft/TrimRight trim a single unwrapped line.
void WrapTextLines(const QString& Text, qint32 MaxChars, bool WordWrap, bool TrimLeft,
                   bool TrimRight, bool KeepRight, QStringList& Lines);

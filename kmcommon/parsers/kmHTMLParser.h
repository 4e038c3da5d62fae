#pragma once
// Markup scanner: splits HTML and XML text into tags, comments and texts (or, in detail mode,
// into symbols, numbers, double-quoted strings and single characters between the tags), and
// the routines built on it that turn a text into a token array and pick elements out of it by
// tag name, class, id or element path. No XML or HTML library is involved.
#include "kmParserBase.h"

#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <optional>

class QIODevice;

// Token kinds:
//   0 end (no more data)
//   1 symbol (detail mode): a letter or "_" followed by letters, digits, "_", and in UTF-8 text
//     letters, numbers, marks and connector punctuation
//   2 string (detail mode): a double-quoted string, as written
//   3 integer (detail mode): digits after an optional "-" or "+" (a sign alone too)
//   4 float (detail mode): an integer continued by ".", digits, "E", "e", or a sign after "E"/"e"
//   6 comment: "<!--" up to and including the first "-->"
//   7 tag: "<" up to and including the first ">" (quotes are not respected)
//   8 text (normal mode): from the first non-blank character up to the next "<" or the end
//   any other kind (detail mode): a single character, its kind the value of its first byte
// Markup that is never closed ("<" without a later ">", "<!--" without a later "-->") is kept:
// in normal mode as text up to the next "<", in detail mode as the single character "<".
struct THTMLToken {
    QString TokenString;
    char16_t TokenType = 0;
    QString BlanksBeforeToken;   // empty unless blanks are kept
};
// Moved in memory as a whole when the array grows.
Q_DECLARE_TYPEINFO(THTMLToken, Q_RELOCATABLE_TYPE);
using THTMLTokens = QList<THTMLToken>;
using THTMLTokensMatrix = QList<THTMLTokens>;

// A text encoding for the markup routines; none means "the caller's default". The system code
// page (ANSI) is QStringConverter::System, 7-bit ASCII is taken as QStringConverter::Latin1.
using TkmTextEncoding = std::optional<QStringConverter::Encoding>;

class TkmHTMLParser : public TkmCustomParser {
public:
    static constexpr char16_t tkComment = 6;
    static constexpr char16_t tkTag = 7;
    static constexpr char16_t tkText = 8;

    // Reads the first buffer, finds the encoding and reads the first token.
    TkmHTMLParser(QIODevice* Stream, bool ParseDetails, int BufferSize = kmParserBufferSize);

    char16_t NextToken() override;
    bool ParseDetails() const { return FParseDetails; }

private:
    char16_t ScanMarkup();
    char16_t ScanString();

    bool FParseDetails;
    // Stream offsets from which on no ">" (no "-->") follows: markup starting there can never
    // close, so it is not searched for again.
    qint64 FNoTagEndFrom;
    qint64 FNoCommentEndFrom;
};

class EkmFileOpenError : public Exception {
public:
    using Exception::Exception;
};

// Empties Tokens and fills it with the tokens of Text. The first token is always listed (a text
// without tokens gives one token of kind 0); comments only with KeepComments; blanks only with
// KeepBlanks. The text is scanned as UTF-8 when Encoding (or, with DetectEncoding and no
// Encoding, the charset of its first matching "<meta" tag) is neither ANSI nor ASCII, otherwise
// as text in the system code page. A scanning error ends the list quietly.
void GetHTMLTokens(THTMLTokens& Tokens, const QString& Text, bool ParseDetails, bool KeepBlanks,
                   bool KeepComments, bool DetectEncoding, TkmTextEncoding Encoding,
                   int BufferSize = kmParserBufferSize);
// The tokens of the whole stream's text (read from its start); AEncoding receives the encoding
// of its byte-order mark (UTF-8, UTF-16 little- or big-endian, else ANSI).
void GetHTMLTokensFromStream(THTMLTokens& Tokens, QIODevice* Stream, bool ParseDetails,
                             bool KeepBlanks, bool KeepComments, TkmTextEncoding& AEncoding);
// The same on a file; EkmFileOpenError when it cannot be opened.
void GetHTMLTokensFromFile(THTMLTokens& Tokens, const QString& FileName, bool ParseDetails,
                           bool KeepBlanks, bool KeepComments, TkmTextEncoding& AEncoding);
// Blanks and texts of the tokens FromIndex to ToIndex (-1: the last) joined again.
QString HTMLTokensToString(const THTMLTokens& Tokens, int FromIndex, int ToIndex);
// Inner text of a tag token: "</div>" gives "/div", "<br/>" gives "br".
QString GetTagText(const QString& S);
// Inner text of a comment token, trimmed.
QString GetCommentText(const QString& S);
// Inner markup of the first element named TagName (with the class and id given, when not empty).
QString GetElementContent(const QString& Text, const QString& TagName, const QString& ClassName,
                          const QString& Id, bool DetectEncoding, TkmTextEncoding Encoding);
// The texts of the first matching element as lines (table rows for "table", "- " items for
// "ul"); true when at least one line was produced.
bool GetElementItems(const QString& Text, const QString& TagName, QStringList& List,
                     const QString& ClassName, const QString& Id, bool DetectEncoding,
                     TkmTextEncoding Encoding);
// The tokens inside the element reached by a path of tag names ("/a/b").
THTMLTokens GetElementTokens(const THTMLTokens& Tokens, const QString& Path);
// The tokens of each repeated child element inside the element reached by Path.
THTMLTokensMatrix GetHTMLTokensMatrix(const THTMLTokens& Tokens, const QString& Path);

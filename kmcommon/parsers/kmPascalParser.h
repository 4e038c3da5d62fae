#pragma once
// Tokenizer for text in Pascal syntax and in component-text syntax ("object Name: TClass",
// property assignments, "end"), keeping the blanks before every token so that callers can
// rebuild the text exactly; and the functions built on it that cut component text into object
// blocks, cut a script into statements, and turn an expression into a one-line form and back.
#include "kmParserBase.h"

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

struct TPascalToken {
    QString TokenString;
    QString BlanksBeforeToken;
    char16_t TokenType = 0;
    qint32 TokenPos = 0;     // 0-based character position of the token in the text
};
// Moved in memory as a whole when the array grows.
Q_DECLARE_TYPEINFO(TPascalToken, Q_RELOCATABLE_TYPE);
using TPascalTokens = QList<TPascalToken>;

// Token types: besides these, a single character is a token whose type is the value of its
// first byte (";" 59, ":" 58, "=" 61, "(" 40, "/" 47 ...).
//   0 end of the text
//   1 symbol: an identifier; "<", "<=", "<>", ">", ">="; a backslash not followed by n, r or t
//   2 string: quoted parts and #nnn character codes, as written
//   3 integer: digits after an optional "+" or "-" (a sign alone too), or "$" and hex digits
//   4 float: a number with a fraction or an exponent
//   5 string holding a character code of 128 or more (its value through TokenWideString)
//   6 comment: "{" to "}" or "//" to the end of the line ("(*" starts no comment)
//   7 escape: a backslash followed by n, r or t
class TkmPascalParser : public TkmCustomParser {
public:
    static constexpr char16_t tkWideString = 5;
    static constexpr char16_t tkComment = 6;
    static constexpr char16_t tkEscape = 7;

    // Reads the first token at once: Token() holds its type after creation.
    explicit TkmPascalParser(QIODevice* Stream, int BufferSize = kmParserBufferSize);

    char16_t NextToken() override;
    // For a type-2 string its text; otherwise the value of the last type-5 string read.
    QString TokenWideString() const override;

protected:
    QString ExpectedMessage(char16_t T) const override;

private:
    char16_t ScanString();
    QString DecodeStringValue() const;

    QString FWideStr;
};

// The tokens of Text in text order. The first token is always listed, also when it is the end
// of the text (an empty text gives one token of type 0); comments only with IncludeComments;
// blanks only with KeepBlanks; a type-5 string gives its decoded value. A tokenizer error ends
// the list, or passes to the caller with RaiseErrors.
TPascalTokens TokenizePascal(const QString& Text, bool KeepBlanks, bool IncludeComments,
                             bool RaiseErrors, int BufferSize = kmParserBufferSize);
// The length of TokenizePascal(Text, false, false, false).
int CountPascalTokens(const QString& Text);

struct TDfmObject {
    qint32 LineNumber = 0;   // 1-based line where the block starts
    QString Text;
    QString ComponentName;
    QString ClassName;
};
Q_DECLARE_TYPEINFO(TDfmObject, Q_RELOCATABLE_TYPE);
using TDfmObjects = QList<TDfmObject>;

// The object blocks of component text at one nesting level (0: every object block; 1: the
// blocks directly inside the outermost object), each with its line, text and names.
TDfmObjects SplitDfmObjects(const QString& Text, int Level, bool KeepBlanks);
// Adds the statements of a script, cut at ";", to List: each with its blanks, without the ";"
// and without comments; blank statements are left out. A last statement without ";" counts too.
void SplitPascalStatements(const QString& Text, QStringList& List);

namespace kmPascalParser {
// The one-line form of an expression: line breaks and tabs between tokens become the escapes
// \r \n \t, inside strings ' + char(13) + ' and the like, inside comments \r \n \t; line
// comments become brace comments so that they do not swallow the rest of the line.
QString EscapeLineBreaks(const QString& Text);
// The expression back from its one-line form: escape tokens become the characters again.
QString UnescapeLineBreaks(const QString& Text);
} // namespace kmPascalParser

/*
 * Splits Pascal and component text into typed tokens and builds counting, splitting and one-line
 * conversion on top of them. Text reaches TkmPascalParser as bytes in a memory stream; its
 * constructor has already read the first token, so loops begin with Token() and go on with
 * NextToken(). Tokenize gathers tokens with their character positions, and the object splitter and
 * the two line break functions work on that list, while counting and statement splitting drive the
 * tokenizer directly. A syntax error ends the reading quietly and keeps what was gathered, unless
 * TokenizePascal is told to pass it on.
 */
#include "kmPascalParser.h"

#include <QBuffer>
#include <QChar>

namespace {

bool IsHexDigit(int C)
{
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

// Character codes are saturated well above the largest code point.
constexpr qint64 kMaxCharCode = 0x7FFFFFFF;

void AppendCharCode(QString& S, qint64 Code)
{
    // Surrogate codes are appended one by one and pair up in the string: #55357#56832 gives the
    // same two units, D83D DE00, as the single code #128512.
    if (Code <= 0xFFFF) {
        S.append(QChar(static_cast<char16_t>(Code)));
    } else if (Code <= 0x10FFFF) {
        const char32_t C[1] = {static_cast<char32_t>(Code)};
        S.append(QString::fromUcs4(C, 1));
    } else {
        S.append(QChar(QChar::ReplacementCharacter));
    }
}

// S equals the lower-case ASCII Word, ASCII letters of S in any case.
bool IsAsciiWord(const QString& S, QLatin1String Word)
{
    if (S.size() != Word.size())
        return false;
    for (qsizetype I = 0; I < S.size(); ++I) {
        char16_t C = S[I].unicode();
        if (C >= 'A' && C <= 'Z')
            C += 32;
        if (C != static_cast<unsigned char>(Word[I].toLatin1()))
            return false;
    }
    return true;
}

// Token positions refer to the written text in every mode, so with DecodeWideStrings a token's
// text can differ in length from the span it covers.
struct TTokenizeOptions {
    bool KeepBlanks = false;
    bool IncludeComments = false;
    bool RaiseErrors = false;
    bool DecodeWideStrings = true;   // type 5: the decoded value instead of the written text
    int BufferSize = kmParserBufferSize;
};

// The tokens of Text; EndBlanks receives the blanks after the last token when the text was
// read to its end.
TPascalTokens Tokenize(const QString& Text, const TTokenizeOptions& O, QString* EndBlanks = nullptr)
{
    TPascalTokens Result;
    // Bytes must outlive Buffer, and Buffer the parser: QBuffer works on this array in place, and
    // the parser's destructor seeks in the stream. The order of declaration ensures both.
    QByteArray Bytes = kmParserBytesOfText(Text);
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    qint32 Pos = 0;
    try {
        TkmPascalParser Parser(&Buffer, O.BufferSize);
        bool First = true;
        for (;;) {
            // The first token is kept even when it is the end: an empty or blank text gives one
            // tkEnd token, with its blanks if they are kept, and EndBlanks stays untouched.
            // Otherwise the end token is not added and its blanks go to EndBlanks.
            const char16_t T = First ? Parser.Token() : Parser.NextToken();
            if (T == TkmPascalParser::tkEnd && !First) {
                if (EndBlanks)
                    *EndBlanks = Parser.TokenBlanks();
                break;
            }
            First = false;
            // A blank is one byte and one character, so both lengths count UTF-16 units of Text.
            // In "a  bc" the second token starts at 1 + 2 = 3 and Pos becomes 5. This comes before
            // the comment test because a skipped comment must advance Pos too.
            const qint32 TokenPos = Pos + Parser.TokenBlanksLength();
            Pos = TokenPos + Parser.TokenStringLength();
            if (T == TkmPascalParser::tkComment && !O.IncludeComments)
                continue;
            TPascalToken Token;
            if (O.KeepBlanks)
                Token.BlanksBeforeToken = Parser.TokenBlanks();
            Token.TokenString = T == TkmPascalParser::tkWideString && O.DecodeWideStrings
                                    ? Parser.TokenWideString()
                                    : Parser.TokenString();
            Token.TokenType = T;
            Token.TokenPos = TokenPos;
            Result.append(std::move(Token));
            if (T == TkmPascalParser::tkEnd)
                break;
        }
    } catch (const EkmParserError&) {
        if (O.RaiseErrors)
            throw;
    }
    return Result;
}

// Line numbers of character positions, counted forward from the last position asked for.
class TLineCounter {
public:
    // Only a reference is kept, so the text must outlive the counter. Rising positions cost one
    // pass over the text in total; a smaller one restarts the count from the top.
    explicit TLineCounter(const QString& Text) : FText(Text) {}
    int LineAt(qsizetype Pos)
    {
        if (Pos < FPos) {
            FPos = 0;
            FLine = 1;
        }
        const qsizetype End = std::min(Pos, FText.size());
        for (; FPos < End; ++FPos) {
            if (FText[FPos] == u'\n')
                ++FLine;
        }
        return FLine;
    }

private:
    const QString& FText;
    qsizetype FPos = 0;
    int FLine = 1;
};

// All tokens with blanks and comments, strings as written, and the blanks after the last one.
TPascalTokens TokenizeAsWritten(const QString& Text, QString& EndBlanks)
{
    TTokenizeOptions O;
    O.KeepBlanks = true;
    O.IncludeComments = true;
    O.DecodeWideStrings = false;
    return Tokenize(Text, O, &EndBlanks);
}

QString EscapeBlanks(const QString& Blanks)
{
    QString S = Blanks;
    S.replace(u'\r', QLatin1String("\\r"));
    S.replace(u'\n', QLatin1String("\\n"));
    S.replace(u'\t', QLatin1String("\\t"));
    return S;
}

} // namespace

TkmPascalParser::TkmPascalParser(QIODevice* Stream, int BufferSize)
    : TkmCustomParser(Stream, BufferSize)
{
    ReadEncoding();
    // The encoding must be settled before this first read. Inside a constructor the virtual call
    // reaches this class's own NextToken.
    NextToken();
}

char16_t TkmPascalParser::NextToken()
{
    const int C = BeginToken();
    char16_t T = tkEnd;
    if (C < 0) {
        T = tkEnd;
    } else if (ScanWordOrNumber(C, T)) {
        // identifier, number or a character outside ASCII
    } else {
        // Signs do not arrive here because ScanWordOrNumber takes them first: "a-1" gives the
        // tokens "a" and "-1".
        switch (C) {
        case '$':
            ++FSourcePtr;
            while (IsHexDigit(Cur()))
                ++FSourcePtr;
            T = tkInteger;
            break;
        case '\'':
        case '#':
            T = ScanString();
            break;
        case '<': {
            ++FSourcePtr;
            const int Next = Cur();
            if (Next == '=' || Next == '>')
                ++FSourcePtr;
            T = tkSymbol;
            break;
        }
        case '>':
            ++FSourcePtr;
            if (Cur() == '=')
                ++FSourcePtr;
            T = tkSymbol;
            break;
        case '\\': {
            ++FSourcePtr;
            const int Next = Cur();
            // These are the forms EscapeLineBreaks writes for control characters between tokens.
            // With anything else behind it, the backslash is a symbol by itself and the next
            // character starts a new token.
            if (Next == 'n' || Next == 'r' || Next == 't') {
                ++FSourcePtr;
                T = tkEscape;
            } else {
                T = tkSymbol;
            }
            break;
        }
        case '{':
            // Up to and including the first "}", or to the end of the text.
            ++FSourcePtr;
            if (ScanTo('}'))
                ++FSourcePtr;
            T = tkComment;
            break;
        case '/':
            if (PeekAt(1) == '/') {
                FSourcePtr += 2;
                for (int Next = Cur(); Next >= 0 && Next != '\r' && Next != '\n'; Next = Cur())
                    ++FSourcePtr;
                T = tkComment;
            } else {
                ++FSourcePtr;
                T = '/';
            }
            break;
        default:
            ++FSourcePtr;
            T = static_cast<char16_t>(C);
            break;
        }
    }
    // Reached only when the scan succeeded: after an error FToken still has the previous type,
    // while the position and line already belong to the faulty token.
    FToken = T;
    return T;
}

char16_t TkmPascalParser::ScanString()
{
    // Quoted parts and character codes that touch form one token, so 'It''s'#233 is read in one
    // call. A code from 128 up makes the whole token wide; 'a'#13 stays a tkString and is not
    // decoded.
    bool Wide = false;
    for (;;) {
        int C = Cur();
        if (C == '\'') {
            ++FSourcePtr;
            for (;;) {
                C = Cur();
                if (C < 0 || C == '\r' || C == '\n')
                    Error(QStringLiteral("Invalid string constant"));
                ++FSourcePtr;
                if (C == '\'') {
                    if (Cur() != '\'')
                        break;
                    ++FSourcePtr;
                }
            }
        } else if (C == '#') {
            ++FSourcePtr;
            qint64 Code = 0;
            for (C = Cur(); IsDigit(C); C = Cur()) {
                Code = std::min(Code * 10 + (C - '0'), kMaxCharCode);
                ++FSourcePtr;
            }
            if (Code >= 128)
                Wide = true;
        } else {
            break;
        }
    }
    if (!Wide)
        return tkString;
    FWideStr = DecodeStringValue();
    return tkWideString;
}

// The value of the string token: quoted parts in the text's encoding with doubled quotes as one
// quote, and each character code as the character with that code.
QString TkmPascalParser::DecodeStringValue() const
{
    QString Value;
    // The buffer is read by index, without Cur, so no fill can shift the bytes meanwhile.
    // 'It''s'#233 adds "It", a quote, "s" and then character 233, giving It'sé.
    int I = FTokenPtr;
    while (I < FSourcePtr) {
        if (FBuf[I] == '\'') {
            int PartStart = ++I;
            for (;;) {
                // This needs no bound, because ScanString accepts a token only when each quoted
                // part is closed.
                while (FBuf[I] != '\'')
                    ++I;
                Value += Decode(PartStart, I);
                if (I + 1 < FSourcePtr && FBuf[I + 1] == '\'') {
                    Value += u'\'';
                    I += 2;
                    PartStart = I;
                    continue;
                }
                ++I;
                break;
            }
        } else {
            ++I;   // "#"
            qint64 Code = 0;
            bool HasDigits = false;
            while (I < FSourcePtr && IsDigit(FBuf[I])) {
                Code = std::min(Code * 10 + (FBuf[I] - '0'), kMaxCharCode);
                HasDigits = true;
                ++I;
            }
            if (HasDigits)
                AppendCharCode(Value, Code);
        }
    }
    return Value;
}

QString TkmPascalParser::TokenWideString() const
{
    // A tkString comes back as written, with its quotes; a tkWideString as the value that
    // ScanString stored.
    return FToken == tkString ? TokenString() : FWideStr;
}

QString TkmPascalParser::ExpectedMessage(char16_t T) const
{
    // The base class would put the character whose code is tkWideString into its message.
    if (T == tkWideString)
        return QStringLiteral("String expected");
    return TkmCustomParser::ExpectedMessage(T);
}

TPascalTokens TokenizePascal(const QString& Text, bool KeepBlanks, bool IncludeComments,
                             bool RaiseErrors, int BufferSize)
{
    TTokenizeOptions O;
    O.KeepBlanks = KeepBlanks;
    O.IncludeComments = IncludeComments;
    O.RaiseErrors = RaiseErrors;
    O.BufferSize = BufferSize;
    return Tokenize(Text, O);
}

int CountPascalTokens(const QString& Text)
{
    QByteArray Bytes = kmParserBytesOfText(Text);
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    int Count = 0;
    try {
        TkmPascalParser Parser(&Buffer);
        // The result agrees with the list TokenizePascal gives without comments: a blank text
        // counts 1 for its end token, "{x}" counts 0 and "a := 1" counts 4, as ":" and "=" are
        // separate tokens.
        char16_t T = Parser.Token();
        if (T != TkmPascalParser::tkComment)
            ++Count;
        if (T != TkmPascalParser::tkEnd) {
            while ((T = Parser.NextToken()) != TkmPascalParser::tkEnd) {
                if (T != TkmPascalParser::tkComment)
                    ++Count;
            }
        }
    } catch (const EkmParserError&) {
    }
    return Count;
}

TDfmObjects SplitDfmObjects(const QString& Text, int Level, bool KeepBlanks)
{
    TDfmObjects Result;
    TTokenizeOptions O;
    O.KeepBlanks = KeepBlanks;
    O.IncludeComments = true;
    O.DecodeWideStrings = false;   // pieces keep strings as written
    const TPascalTokens Tokens = Tokenize(Text, O);

    TLineCounter Lines(Text);
    // Depth -1 means outside any object and 0 is the outermost, so Level 0 yields whole outermost
    // objects and Level 1 the objects directly inside them.
    int ObjectDepth = -1;
    int ItemDepth = -1;
    qint32 BlockStart = 0;
    // Numbers the tokens since the last Reset, which is how the header parts are found: in "object
    // B: TB" the word object is 1, B is 2, the colon is 3 and TB is 4.
    int Count = 0;
    QString Accumulated, ClassName, ComponentName, Previous;
    qint32 AccumulatedStart = 0;
    auto Reset = [&] {
        Accumulated.clear();
        Count = 0;
        ClassName.clear();
        ComponentName.clear();
        Previous.clear();
    };

    for (const TPascalToken& Token : Tokens) {
        const bool Symbol = Token.TokenType == TkmPascalParser::tkSymbol;
        bool EndsObject = false;
        if (Symbol && IsAsciiWord(Token.TokenString, QLatin1String("object"))) {
            ++ObjectDepth;
            // A block starts at an object of its own level; objects nested in it are part of it.
            if (ObjectDepth == Level)
                BlockStart = Token.TokenPos;
            if (Level > 0 && ObjectDepth == Level)
                Reset();
        } else if (Symbol && IsAsciiWord(Token.TokenString, QLatin1String("item"))) {
            ++ItemDepth;
        } else if (Symbol && IsAsciiWord(Token.TokenString, QLatin1String("end"))) {
            // An "end" closes an open item first; otherwise the first item of a collection would
            // end the object around it.
            if (ItemDepth >= 0) {
                --ItemDepth;
            } else {
                --ObjectDepth;
                EndsObject = true;
            }
        }

        ++Count;
        // This has to run before the block is stored: in "object TFoo end" the "end" itself is
        // token 3, and only then is TFoo taken as the class.
        if (Symbol && Count == 4 && Previous == QLatin1String(":"))
            ClassName = Token.TokenString.trimmed();
        else if (Symbol && Count == 3)
            ClassName = Previous;   // "object TClass" without a name
        else if (Token.TokenType == ':' && Count == 3)
            ComponentName = Previous;

        // With Level 1, "object A: TA object B: TB end end" stores B at the first "end", where the
        // depth falls from 1 to 0. The second takes it to -1 and stores nothing.
        if (EndsObject && ObjectDepth == Level - 1) {
            TDfmObject Object;
            // Positions index Text and strings are kept as written, so start plus length is the
            // true end. The slice retains the source layout whether or not KeepBlanks is set.
            const qint32 End = Token.TokenPos + static_cast<qint32>(Token.TokenString.size());
            Object.Text = Text.mid(BlockStart, End - BlockStart).trimmed();
            Object.LineNumber = Lines.LineAt(BlockStart);
            Object.ComponentName = ComponentName;
            Object.ClassName = ClassName;
            Result.append(Object);
            Reset();
        } else if (ObjectDepth == Level || Level == 0) {
            if (Accumulated.isEmpty())
                AccumulatedStart = Token.TokenPos;
            Accumulated += Token.BlanksBeforeToken.isEmpty() ? QStringLiteral(" ") : Token.BlanksBeforeToken;
            Accumulated += Token.TokenString;
            Previous = Token.TokenString;
        }
    }

    // An object left open at the end of the text (a blank text gives no block).
    const QString Rest = Accumulated.trimmed();
    if (!Rest.isEmpty()) {
        TDfmObject Object;
        Object.Text = Rest;
        Object.LineNumber = Lines.LineAt(AccumulatedStart);
        Object.ComponentName = ComponentName;
        Object.ClassName = ClassName;
        Result.append(Object);
    }
    return Result;
}

void SplitPascalStatements(const QString& Text, QStringList& List)
{
    QByteArray Bytes = kmParserBytesOfText(Text);
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    // Statements are added behind what List already holds. They keep the blanks before each of
    // their tokens, the first included, so one can begin with a line break.
    QString Statement;
    try {
        TkmPascalParser Parser(&Buffer);
        for (char16_t T = Parser.Token(); T != TkmPascalParser::tkEnd; T = Parser.NextToken()) {
            if (T == TkmPascalParser::tkComment)
                continue;
            if (T == ';') {
                if (!Statement.trimmed().isEmpty())
                    List.append(Statement);
                Statement.clear();
                continue;
            }
            // A skipped comment takes the blanks before it along: "a {x} b;" gives "a b".
            Statement += Parser.TokenBlanks();
            Statement += Parser.TokenString();
        }
        // Every statement ends with ";": a last statement without one is not added, and
        // templates lay out their objects by that rule.
    } catch (const EkmParserError&) {
    }
}

namespace kmPascalParser {

QString EscapeLineBreaks(const QString& Text)
{
    // The text "a // x", a line feed and "b" becomes a {// x}\nb on one line, and
    // UnescapeLineBreaks turns that back into the two lines.
    QString EndBlanks;
    const TPascalTokens Tokens = TokenizeAsWritten(Text, EndBlanks);
    QString Result;
    Result.reserve(Text.size() + 16);
    for (const TPascalToken& Token : Tokens) {
        Result += EscapeBlanks(Token.BlanksBeforeToken);
        QString S = Token.TokenString;
        // Inside quotes a backslash form would not be read back as an escape, so the literal is
        // split instead: a tab between a and b gives 'a' + char(9) + 'b'.
        if (Token.TokenType == TkmPascalParser::tkString || Token.TokenType == TkmPascalParser::tkWideString) {
            S.replace(u'\r', QLatin1String("' + char(13) + '"));
            S.replace(u'\n', QLatin1String("' + char(10) + '"));
            S.replace(u'\t', QLatin1String("' + char(9) + '"));
        } else if (Token.TokenType == TkmPascalParser::tkComment) {
            // A line comment would run to the end of the one-line text: close it in braces
            // (not possible when it holds a "}" itself).
            if (S.startsWith(QLatin1String("//")) && !S.contains(u'}'))
                S = u'{' + S + u'}';
            S = EscapeBlanks(S);
        }
        Result += S;
    }
    Result += EscapeBlanks(EndBlanks);
    return Result;
}

QString UnescapeLineBreaks(const QString& Text)
{
    QString EndBlanks;
    const TPascalTokens Tokens = TokenizeAsWritten(Text, EndBlanks);
    QString Result;
    Result.reserve(Text.size());
    for (qsizetype I = 0; I < Tokens.size(); ++I) {
        const TPascalToken& Token = Tokens[I];
        Result += Token.BlanksBeforeToken;
        if (Token.TokenType == TkmPascalParser::tkEscape) {
            // NextToken gives this type only to a backslash followed by n, r or t, so index 1
            // exists and the last case is the tab.
            const QChar Kind = Token.TokenString.at(1);
            Result += Kind == u'r' ? u'\r' : Kind == u'n' ? u'\n' : u'\t';
            continue;
        }
        const QString& S = Token.TokenString;
        if (Token.TokenType == TkmPascalParser::tkComment && S.startsWith(QLatin1String("{//"))
            && S.endsWith(u'}') && S.count(u'}') == 1) {
            // A line comment that the one-line form closed in braces: it is a line comment
            // again when a line break follows it.
            const bool LineEnds = (I + 1 == Tokens.size() && EndBlanks.isEmpty())
                                  || (Tokens[I + 1].TokenType == TkmPascalParser::tkEscape
                                      && Tokens[I + 1].BlanksBeforeToken.isEmpty()
                                      && Tokens[I + 1].TokenString != QLatin1String("\\t"));
            if (LineEnds) {
                Result += S.mid(1, S.size() - 2);
                continue;
            }
        }
        Result += S;
    }
    Result += EndBlanks;
    return Result;
}

} // namespace kmPascalParser

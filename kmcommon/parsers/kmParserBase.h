#pragma once
// The buffered byte tokenizer that every tokenizer of the program builds on: the Pascal and
// component-text tokenizer, the markup scanner, the SQL tokenizer and the alias file reader.
//
// A tokenizer is created on a stream (not owned) and reads it forward in fills of a fixed size.
// Each call of NextToken skips and keeps the blanks before the next token (bytes 1 to 32; a zero
// byte inside the text counts as a blank), reads one token and returns its type code; the
// token's text, blanks, number value and position are then available until the next call. A token or a run of blanks that crosses the end of a fill
// is kept whole: the bytes of the current blanks and token stay in the buffer while the next
// fill is read behind them, and the buffer grows when one token is larger than a fill. So the
// blanks and texts of all tokens, followed by the blanks before the end, give back the text
// exactly, whatever the fill size.
//
// The text is UTF-8 when the stream starts with the UTF-8 byte-order mark (which is skipped),
// otherwise 8-bit text in the system code page (UTF-8 on this platform; bytes that do not form
// UTF-8 are taken as their Latin-1 characters so nothing is lost). A UTF-16 byte-order mark is
// refused.
//
// Errors are EkmParserError exceptions whose message ends with " on line " and the line of the
// current token.
//
// A tokenizer derives from TkmCustomParser, calls ReadEncoding() in its constructor (and reads its
// first token there when its callers expect one) and implements NextToken: BeginToken(), then
// the shared scanners or its own loops over the cursor (Cur, PeekAt, Ensure, FSourcePtr), then
// FToken. The cursor may move anywhere from FTokenPtr on; fills never drop those bytes.
#include "kmException.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QIODevice;

// The error of all tokenizers: "<message> on line <n>" for syntax errors, or a conversion
// message for TokenInt and TokenFloat.
class EkmParserError : public Exception {
public:
    using Exception::Exception;
};

// Size of one buffer fill in bytes.
constexpr int kmParserBufferSize = 16384;

// The bytes a tokenizer is fed for a text: the UTF-8 byte-order mark and the UTF-8 bytes when the
// text holds a character outside ASCII (or begins with a byte-order mark), otherwise its bytes
// in the system code page (plain ASCII).
QByteArray kmParserBytesOfText(const QString& Text);
// 8-bit text in the system code page: UTF-8 where the bytes form it, every other byte as its
// Latin-1 character.
QString kmDecodeAnsiBytes(const char* Bytes, int Count);

class TkmCustomParser {
public:
    // The token types every tokenizer shares; each adds its own, and a single character is a
    // token whose type is the value of its first byte.
    static constexpr char16_t tkEnd = 0;
    static constexpr char16_t tkSymbol = 1;
    static constexpr char16_t tkString = 2;
    static constexpr char16_t tkInteger = 3;
    static constexpr char16_t tkFloat = 4;

    TkmCustomParser(const TkmCustomParser&) = delete;
    TkmCustomParser& operator=(const TkmCustomParser&) = delete;
    // Moves the stream back to the first byte of the current token, so that a caller can read
    // on from there.
    virtual ~TkmCustomParser();

    // Skips the blanks, reads one token and returns its type code (0 at the end of the text).
    virtual char16_t NextToken() = 0;

    char16_t Token() const { return FToken; }
    char16_t FloatType() const { return FFloatType; }
    // The current token's text as written, decoded with the text's encoding.
    QString TokenString() const;
    // The blank text that stood before the current token.
    QString TokenBlanks() const;
    // Token text as a 64-bit integer; "$" followed by hexadecimal digits is read as hexadecimal.
    qint64 TokenInt() const;
    // Token text as a double, with "." as decimal separator.
    double TokenFloat() const;
    // For a string token its text, otherwise empty (tokenizers with decoded strings override it).
    virtual QString TokenWideString() const;
    // The current token is a symbol (type 1) whose text equals S, ASCII letters without regard
    // to case.
    bool TokenSymbolIs(const QString& S) const;
    // The current symbol with the ".identifier" parts that follow it, as one dotted text.
    QString TokenComponentIdent();
    void CheckToken(char16_t T) const;
    void CheckTokenSymbol(const QString& S) const;
    [[noreturn]] void Error(const QString& Ident) const;
    // Ident with each "%s" or "%d" replaced by the next of Args.
    [[noreturn]] void ErrorFmt(const QString& Ident, const QStringList& Args) const;
    [[noreturn]] void ErrorStr(const QString& Message) const;
    // Reads pairs of hexadecimal digits up to a closing "}" into Stream (blanks between them are
    // skipped), then reads the next token.
    void HexToBinary(QIODevice* Stream);

    // Byte offset of the current token from the stream position at creation (byte-order mark
    // included).
    qint64 SourcePos() const { return FOrigin + FTokenPtr - FStreamStart; }
    // Line of the current token's first byte, from 1.
    int SourceLine() const;
    // Byte offset of the current token from the start of its line.
    int LinePos() const;
    bool IsUtf8() const { return FUtf8; }
    // Characters of TokenBlanks() and of TokenString(), counted without building the texts.
    int TokenBlanksLength() const { return FTokenPtr - FBlanksPtr; }
    int TokenStringLength() const;

protected:
    TkmCustomParser(QIODevice* Stream, int BufferSize);

    // First fill and encoding; derived constructors call it and then read their first token.
    void ReadEncoding();

    // Cursor over the buffer. Cur() is the byte at FSourcePtr, reading the next fill when the
    // cursor stands at the end of the current one; -1 at the end of the text.
    int Cur()
    {
        const unsigned char C = static_cast<unsigned char>(FBuf[FSourcePtr]);
        if (C != 0 || FSourcePtr != FBufPtr)
            return C;
        return CurAfterFill();
    }
    // The byte Offset places after the cursor, or -1 when the text ends before it.
    int PeekAt(int Offset);
    // At least Count bytes from the cursor are in the buffer; false when the text is shorter.
    bool Ensure(int Count);

    // Keeps the blanks before the next token and sets the token start behind them.
    void SkipBlanks();
    // The first step of every NextToken: skips the blanks, clears the float suffix and returns
    // the token's first byte, -1 at the end of the text.
    int BeginToken()
    {
        SkipBlanks();
        FFloatType = 0;
        return Cur();
    }
    // Reads the token that starts with byte C at the cursor when it is an identifier (tkSymbol),
    // a number with an optional sign (tkInteger, tkFloat) or a character outside ASCII (a
    // single-character token unless it is a letter); false for any other byte.
    bool ScanWordOrNumber(int C, char16_t& T);
    // Scanners for the token kinds the tokenizers share; each starts at the cursor.
    void ScanIdentifier();              // letters, "_", digits, UTF-8 letters and marks
    char16_t ScanNumber();               // 3 integer or 4 float, with an optional sign
    char16_t ScanSingleCharacter();      // one character, all its bytes; type = its first byte
    // Moves the cursor onto the next byte Ch (true) or to the end of the text (false).
    bool ScanTo(char Ch);

    // What a byte at the cursor starts: an identifier, an identifier part or anything else.
    enum TkmCharKind { ckOther, ckLetter, ckPart };
    // Kind of the character at the cursor + Offset. In UTF-8 text a multi-byte character is
    // classed by its Unicode category; an invalid one raises "Invalid UTF8 Character" when
    // RaiseInvalid, otherwise it counts as other.
    TkmCharKind CharKindAt(int Offset, int& Length, bool RaiseInvalid);
    static bool IsAsciiIdentStart(int C)
    {
        return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
    }
    static bool IsDigit(int C) { return C >= '0' && C <= '9'; }

    QString Decode(int From, int To) const;
    // The message of CheckToken for an expected type T.
    virtual QString ExpectedMessage(char16_t T) const;

    QIODevice* FStream;
    qint64 FStreamStart;        // stream position at creation
    qint64 FOrigin;             // stream offset of FBuf[0]
    std::unique_ptr<char[]> FStorage;
    char* FBuf = nullptr;
    int FCapacity = 0;          // bytes the buffer holds, without the end marker
    int FBufSize;               // bytes read per fill
    int FBufPtr = 0;            // bytes in the buffer; FBuf[FBufPtr] is the end marker 0
    int FSourcePtr = 0;         // the cursor: next unread byte
    int FTokenPtr = 0;          // first byte of the current token
    int FBlanksPtr = 0;         // first byte of the blanks before the current token
    bool FEndOfStream = false;
    bool FUtf8 = false;
    char16_t FToken = 0;
    char16_t FFloatType = 0;

private:
    int CurAfterFill();
    // Reads the next fill behind the bytes in the buffer, keeping the current blanks and token;
    // false when the stream has no more bytes.
    bool Fill();
    // Counts the line feeds before buffer index To.
    void CountLines(int To) const;

    // Line bookkeeping, kept up to date lazily: the line feeds before FLineMark are counted.
    mutable int FLineMark = 0;
    mutable int FLineFeeds = 0;
    mutable qint64 FLastLineFeed = -1;  // stream offset of the last counted line feed
    qint64 FTextStart = 0;              // stream offset of the text's first byte
};

#pragma once
// The common machinery of the stream tokenizers (SQL text, Oracle alias files): a buffered
// reader over a stream that keeps the blank text before every token, decodes UTF-8 characters
// for the character classes, reports errors with the line number, and converts token texts.
//
// Positions are byte offsets from the place where the stream stood when the tokenizer was
// created (a byte-order mark included). The buffer is refilled transparently: the bytes of the
// token being read (and the blanks before it) are always kept, and the buffer grows when one
// token is longer than it, so any line length works and no token is ever cut at a refill.
#include "kmException.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

class QIODevice;

// The error a tokenizer raises; its message ends with " on line " and the line number.
class EKMParserError : public Exception {
public:
    using Exception::Exception;
};

// Whether A and B are the same text when ASCII letters are compared without regard to case
// (other characters must be equal).
bool SameTextIgnoringAsciiCase(QStringView A, QStringView B);

// How many bytes a tokenizer reads from its stream at a time unless told otherwise.
constexpr qint32 DefaultTokenizerBufferSize = 16384;

class TKMTextTokenizer {
public:
    // Takes the stream (not owned) and reads the first buffer fill; reads no token yet.
    // BufferSize is the size of one read from the stream (at least 1). A stream that starts with
    // a UTF-16 byte-order mark fails with "ANSI or UTF8 encoding expected".
    TKMTextTokenizer(QIODevice* Stream, qint32 BufferSize);
    // Moves a seekable stream back to the first byte of the current token.
    virtual ~TKMTextTokenizer();
    TKMTextTokenizer(const TKMTextTokenizer&) = delete;
    TKMTextTokenizer& operator=(const TKMTextTokenizer&) = delete;

    // Skips and keeps the blanks, reads one token, stores and returns its type code.
    char16_t NextToken();

    QString TokenString() const;      // the current token's text, decoded
    // The current token's bytes as read; valid until the next token is read.
    QByteArrayView TokenBytes() const
    {
        return QByteArrayView(FBuffer.data() + (FTokenPtr - FOrigin), FSourcePtr - FTokenPtr);
    }
    QString TokenBlanks() const;      // the blank text before the current token
    qint64 TokenInt() const;          // raises for a text that is not an integer
    double TokenFloat() const;        // without the suffix letter; "." as decimal separator
    QString TokenWideString() const;  // a string token's text, empty for other tokens
    bool TokenSymbolIs(const QString& S) const;

    void CheckToken(char16_t T) const;
    void CheckTokenSymbol(const QString& S) const;
    [[noreturn]] void Error(const QString& Ident) const;
    // Ident with every "%s" replaced by the next of Args, and "%d" likewise.
    [[noreturn]] void ErrorFmt(const QString& Ident, const QStringList& Args) const;
    [[noreturn]] void ErrorStr(const QString& Message) const;

    qint64 SourcePos() const { return FTokenPtr; }
    char16_t Token() const { return FToken; }
    char16_t FloatType() const { return FFloatType; }
    qint32 SourceLine() const { return FSourceLine; }
    qint32 LinePos() const { return qint32(FTokenPtr - FLineStart); }
    bool IsUTF8() const { return FUTF8; }

protected:
    // Reads one token starting at FTokenPtr (the blanks are already skipped): sets FSourcePtr
    // behind it and returns its type; returns 0 without moving at the end of the text.
    virtual char16_t ReadToken() = 0;

    // The current symbol with the ".ident" parts that follow it directly.
    QString TokenComponentIdent();
    // Binary data written as hexadecimal digit pairs up to a closing "}", into Stream.
    void HexToBinary(QIODevice* Stream);

    // The byte at an absolute position, or -1 behind the end of the text. Positions before
    // the start of the current blanks must not be asked for.
    int Peek(qint64 Pos)
    {
        const qint64 I = Pos - FOrigin;
        if (I < FBufPtr)
            return uchar(FBuffer[size_t(I)]);
        return PeekSlow(Pos);
    }
    // The character at Pos: its length in bytes (0 behind the end) and its code point, or -1
    // when the bytes there are no valid UTF-8 sequence.
    qint32 DecodeChar(qint64 Pos, qint32& Len);
    // Whether the (non-ASCII) character at Pos starts or continues an identifier; Len receives
    // its length. Invalid UTF-8 counts as neither.
    bool IsUnicodeIdentStart(qint64 Pos, qint32& Len);
    bool IsUnicodeIdentChar(qint64 Pos, qint32& Len);
    // The end of an identifier whose first character ends at Pos: letters, digits, "_", "$" and
    // the Unicode letters and identifier parts.
    qint64 ScanIdentifier(qint64 Pos);
    // The end of a number starting at Pos (its first byte taken already at Pos - 1); sets the
    // type (3 or 4) and FFloatType. A "--" ends the number when DoubleMinusEnds is set.
    qint64 ScanNumber(qint64 Pos, char16_t& Type, bool DoubleMinusEnds);
    // The end of a token at Pos that has no rule of its own in the tokenizer: an identifier
    // (Type 1) when an identifier starts there, else a single character (Type its first byte).
    qint64 ScanSymbolOrChar(qint64 Pos, char16_t& Type);
    // The end of a single-character token at Pos: all bytes of its character. Invalid UTF-8
    // raises "Invalid UTF8 Character" in UTF-8 text and is one byte in 8-bit text.
    qint64 SingleCharEnd(qint64 Pos);
    // The position of the first byte at or after Pos that is a carriage return or line feed,
    // or the end of the text.
    qint64 ScanToLineEnd(qint64 Pos);
    // The position just behind the first occurrence of Stop (one or two bytes) at or after Pos,
    // or the end of the text.
    qint64 ScanPast(qint64 Pos, char Stop1, char Stop2 = 0);
    // The end of a string in Quote (Pos is its opening quote): two quotes in a row stand for
    // one; a backslash escapes the next byte when BackslashEscapes is set; a line break ends
    // it (not included) when StopAtLineBreak is set; the end of the text ends it.
    qint64 ScanQuoted(qint64 Pos, char Quote, bool BackslashEscapes, bool StopAtLineBreak);

    qint64 FTokenPtr = 0;    // first byte of the current token
    qint64 FSourcePtr = 0;   // next unread byte (behind the current token)
    qint64 FBlankStart = 0;  // first byte of the current token's blanks
    char16_t FToken = 0;
    char16_t FFloatType = 0;
    int FLastByte = -1;      // the last byte of the previous token

private:
    int PeekSlow(qint64 Pos);
    bool RefillBuffer();
    QString DecodeBytes(qint64 From, qint64 To) const;

    QIODevice* FStream = nullptr;
    qint64 FStreamStart = 0;       // stream position at creation
    std::vector<char> FBuffer;
    qint64 FOrigin = 0;            // position of FBuffer[0]
    qint64 FBufPtr = 0;            // number of valid bytes in FBuffer
    qint64 FBufEnd = DefaultTokenizerBufferSize;  // bytes read from the stream at a time
    bool FStreamDone = false;
    qint32 FSourceLine = 1;
    qint64 FLineStart = 0;
    bool FUTF8 = false;
};

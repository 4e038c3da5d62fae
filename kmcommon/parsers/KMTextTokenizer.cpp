/*
 * Splits a byte stream into tokens on demand, dropping bytes before the current token's blanks
 * whenever it refills its buffer. Positions count bytes from where the stream stood at the start,
 * and FOrigin is the position of the buffer's first byte. NextToken skips blanks, marks the
 * token's start and takes its type from ReadToken; the Scan methods look ahead through Peek and
 * return an end position without moving FSourcePtr. The accessors decode the bytes between
 * FTokenPtr and FSourcePtr, so a token's text must be fetched before the next NextToken. Errors
 * end in ErrorStr, which throws with the line number.
 */
#include "KMTextTokenizer.h"

#include <QChar>
#include <QIODevice>
#include <array>
#include <cstring>

namespace {

// Texts of one ASCII byte, made once: most blanks and punctuation tokens are one byte long,
// and handing out a shared text costs no allocation.
const QString& OneByteText(uchar C)
{
    static const std::array<QString, 128> Texts = [] {
        std::array<QString, 128> T;
        for (int I = 0; I < 128; ++I)
            T[size_t(I)] = QString(QChar(I));
        return T;
    }();
    return Texts[C];
}

bool IsAsciiLetter(int C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsAsciiDigit(int C) { return C >= '0' && C <= '9'; }
bool IsAsciiIdentChar(int C) { return IsAsciiLetter(C) || IsAsciiDigit(C) || C == '_' || C == '$'; }

bool IsLetterCategory(QChar::Category Cat)
{
    switch (Cat) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

// These may continue an identifier but not begin one: digits, combining marks, connectors and
// format characters.
bool IsIdentPartCategory(QChar::Category Cat)
{
    switch (Cat) {
    case QChar::Other_Format:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_NonSpacing:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

} // namespace

// Only a to z are folded, by subtracting 32 ("a" 97 becomes "A" 65); "é" and "É" stay different.
bool SameTextIgnoringAsciiCase(QStringView A, QStringView B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype I = 0; I < A.size(); ++I) {
        char16_t X = A[I].unicode();
        char16_t Y = B[I].unicode();
        if (X >= 'a' && X <= 'z')
            X = char16_t(X - 32);
        if (Y >= 'a' && Y <= 'z')
            Y = char16_t(Y - 32);
        if (X != Y)
            return false;
    }
    return true;
}

// BufferSize is raised to at least 1, because a read of zero bytes would look like the end of the
// stream to RefillBuffer.
TKMTextTokenizer::TKMTextTokenizer(QIODevice* Stream, qint32 BufferSize)
    : FStream(Stream), FBufEnd(qMax<qint32>(1, BufferSize))
{
    FStreamStart = FStream->isSequential() ? 0 : FStream->pos();
    FBuffer.resize(size_t(FBufEnd));
    // The byte-order mark decides the encoding; the first fill must hold it whole.
    while (FBufPtr < 3 && RefillBuffer()) {
    }
    const auto B = [this](int I) { return I < FBufPtr ? uchar(FBuffer[size_t(I)]) : 0; };
    if (FBufPtr >= 3 && B(0) == 0xEF && B(1) == 0xBB && B(2) == 0xBF) {
        FUTF8 = true;
        FSourcePtr = FTokenPtr = FBlankStart = FLineStart = 3;
    } else if (FBufPtr >= 2 && ((B(0) == 0xFF && B(1) == 0xFE) || (B(0) == 0xFE && B(1) == 0xFF))) {
        Error(QStringLiteral("ANSI or UTF8 encoding expected"));
    }
}

// Puts the stream at the start of the current token, not behind it, so the next reader meets that
// token again. The stream must therefore still exist at this point.
TKMTextTokenizer::~TKMTextTokenizer()
{
    if (FStream && !FStream->isSequential())
        FStream->seek(FStreamStart + FTokenPtr);
}

bool TKMTextTokenizer::RefillBuffer()
{
    if (FStreamDone)
        return false;
    // Bytes before the current token's blanks are no longer needed.
    const qint64 Drop = FBlankStart - FOrigin;
    if (Drop > 0) {
        // With FOrigin 0, FBlankStart 100 and 120 bytes held, the last 20 move to the front and
        // FOrigin becomes 100. Pointers into FBuffer are stale after this move or the resize
        // below.
        const qint64 Keep = FBufPtr - Drop;
        if (Keep > 0)
            std::memmove(FBuffer.data(), FBuffer.data() + Drop, size_t(Keep));
        FBufPtr = qMax<qint64>(Keep, 0);
        FOrigin += Drop;
    }
    // There must be room for one whole read. With reads of 4096 bytes, a buffer of 4096 that still
    // holds 4000 grows to 8192, so a long token fits in one piece.
    if (qint64(FBuffer.size()) - FBufPtr < FBufEnd)
        FBuffer.resize(size_t(qMax<qint64>(qint64(FBuffer.size()) * 2, FBufPtr + FBufEnd)));
    const qint64 N = FStream->read(FBuffer.data() + FBufPtr, FBufEnd);
    if (N <= 0) {
        FStreamDone = true;
        return false;
    }
    FBufPtr += N;
    return true;
}

// Loops because one read may bring fewer bytes than asked for. Pos must not lie before FOrigin, as
// those bytes are gone. The uchar cast keeps byte 255 apart from the -1 that means the end.
int TKMTextTokenizer::PeekSlow(qint64 Pos)
{
    while (Pos - FOrigin >= FBufPtr)
        if (!RefillBuffer())
            return -1;
    return uchar(FBuffer[size_t(Pos - FOrigin)]);
}

// Returns the code point at Pos and its length in bytes. C3 A9 gives 3, shifted left by six bits
// and joined with 0x29, which is 0xE9 with Len 2. The end gives -1 with Len 0; a malformed
// sequence gives -1 with Len 1, also when the stream ends inside it.
qint32 TKMTextTokenizer::DecodeChar(qint64 Pos, qint32& Len)
{
    const int C = Peek(Pos);
    if (C < 0) {
        Len = 0;
        return -1;
    }
    if (C < 0x80) {
        Len = 1;
        return C;
    }
    qint32 Need;
    qint32 Cp;
    if (C >= 0xC2 && C <= 0xDF) {
        Need = 1;
        Cp = C & 0x1F;
    } else if (C >= 0xE0 && C <= 0xEF) {
        Need = 2;
        Cp = C & 0x0F;
    } else if (C >= 0xF0 && C <= 0xF7) {
        Need = 3;
        Cp = C & 0x07;
    } else {
        Len = 1;
        return -1;
    }
    for (qint32 I = 1; I <= Need; ++I) {
        const int D = Peek(Pos + I);
        if (D < 0x80 || D > 0xBF) {
            Len = 1;
            return -1;
        }
        Cp = (Cp << 6) | (D & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF are no characters.
    static constexpr qint32 Least[] = {0, 0x80, 0x800, 0x10000};
    if (Cp < Least[Need] || (Cp >= 0xD800 && Cp <= 0xDFFF) || Cp > 0x10FFFF) {
        Len = 1;
        return -1;
    }
    Len = Need + 1;
    return Cp;
}

bool TKMTextTokenizer::IsUnicodeIdentStart(qint64 Pos, qint32& Len)
{
    const qint32 Cp = DecodeChar(Pos, Len);
    return Cp >= 0x80 && IsLetterCategory(QChar::category(char32_t(Cp)));
}

bool TKMTextTokenizer::IsUnicodeIdentChar(qint64 Pos, qint32& Len)
{
    const qint32 Cp = DecodeChar(Pos, Len);
    if (Cp < 0x80)
        return false;
    const QChar::Category Cat = QChar::category(char32_t(Cp));
    return IsLetterCategory(Cat) || IsIdentPartCategory(Cat);
}

// Expects the first character to have been accepted already, since a digit or combining mark would
// pass here.
qint64 TKMTextTokenizer::ScanIdentifier(qint64 Pos)
{
    for (;;) {
        const int C = Peek(Pos);
        if (C < 0)
            return Pos;
        if (C < 0x80) {
            if (!IsAsciiIdentChar(C))
                return Pos;
            ++Pos;
        } else {
            qint32 Len;
            if (!IsUnicodeIdentChar(Pos, Len))
                return Pos;
            Pos += Len;
        }
    }
}

// Type 3 is a plain integer, 4 a number with a sign, point, exponent or suffix letter. The first
// loop uses up the leading digits, so "12" never enters the body of the second and stays 3, while
// "1.5e-3" becomes 4. The order of signs and points is not checked here; the conversion in
// TokenFloat decides that.
qint64 TKMTextTokenizer::ScanNumber(qint64 Pos, char16_t& Type, bool DoubleMinusEnds)
{
    Type = 3;
    while (IsAsciiDigit(Peek(Pos)))
        ++Pos;
    for (;;) {
        const int C = Peek(Pos);
        if (!(IsAsciiDigit(C) || C == '+' || C == '-' || C == '.' || C == 'E' || C == 'e'))
            break;
        // "1--x" is the number 1 and a comment, not a number "1--".
        if (DoubleMinusEnds && C == '-' && Peek(Pos + 1) == '-')
            break;
        Type = 4;
        ++Pos;
    }
    switch (Peek(Pos)) {
    case 'C': case 'D': case 'F': case 'S':
    case 'c': case 'd': case 'f': case 's':
        FFloatType = char16_t(Peek(Pos));
        Type = 4;
        ++Pos;
        break;
    default:
        FFloatType = 0;
    }
    return Pos;
}

qint64 TKMTextTokenizer::ScanSymbolOrChar(qint64 Pos, char16_t& Type)
{
    const int C = Peek(Pos);
    Type = char16_t(C);
    if (IsAsciiLetter(C) || C == '_' || C == '$') {
        Type = 1;
        return ScanIdentifier(Pos + 1);
    }
    if (C < 0x80)
        return Pos + 1;
    qint32 Len;
    if (IsUnicodeIdentStart(Pos, Len)) {
        Type = 1;
        return ScanIdentifier(Pos + Len);
    }
    return SingleCharEnd(Pos);
}

qint64 TKMTextTokenizer::SingleCharEnd(qint64 Pos)
{
    if (Peek(Pos) < 0x80)
        return Pos + 1;
    qint32 Len;
    if (DecodeChar(Pos, Len) < 0) {
        // After a UTF-8 mark a malformed byte is an error; without the mark it passes as a single
        // byte.
        if (FUTF8)
            Error(QStringLiteral("Invalid UTF8 Character"));
        return Pos + 1;
    }
    return Pos + Len;
}

qint64 TKMTextTokenizer::ScanToLineEnd(qint64 Pos)
{
    for (;;) {
        const int C = Peek(Pos);
        if (C < 0 || C == 10 || C == 13)
            return Pos;
        ++Pos;
    }
}

qint64 TKMTextTokenizer::ScanPast(qint64 Pos, char Stop1, char Stop2)
{
    for (;;) {
        const int C = Peek(Pos);
        if (C < 0)
            return Pos;
        ++Pos;
        if (C == uchar(Stop1) && (Stop2 == 0 || Peek(Pos) == uchar(Stop2)))
            return Stop2 == 0 ? Pos : Pos + 1;
    }
}

// Pos is at the opening quote. A doubled quote stays inside, so 'it''s' is one run. Going byte by
// byte works for UTF-8, because the bytes of its longer characters are 0x80 or above and cannot
// equal an ASCII quote or backslash. An unfinished text ends at the stop without an error.
qint64 TKMTextTokenizer::ScanQuoted(qint64 Pos, char Quote, bool BackslashEscapes, bool StopAtLineBreak)
{
    ++Pos;
    for (;;) {
        const int C = Peek(Pos);
        if (C < 0 || (StopAtLineBreak && (C == 10 || C == 13)))
            return Pos;
        ++Pos;
        if (C == uchar(Quote)) {
            if (Peek(Pos) != uchar(Quote))
                return Pos;
            ++Pos;
        } else if (BackslashEscapes && C == '\\' && Peek(Pos) >= 0) {
            ++Pos;
        }
    }
}

char16_t TKMTextTokenizer::NextToken()
{
    qint64 P = FSourcePtr;
    // Moving this mark gives up the previous token: from here on a refill may discard its bytes.
    FBlankStart = P;
    // Control bytes and the blank; a NUL byte is taken as a blank too, so that it neither
    // ends the text nor is lost from it.
    for (;;) {
        const int C = Peek(P);
        if (C < 0 || C > 32)
            break;
        if (C == 10) {
            ++FSourceLine;
            FLineStart = P + 1;
        }
        ++P;
    }
    FTokenPtr = FSourcePtr = P;
    FFloatType = 0;
    FToken = ReadToken();
    // With an empty token the last blank counts; with neither, the former value stays.
    if (FSourcePtr > FTokenPtr)
        FLastByte = Peek(FSourcePtr - 1);
    else if (FTokenPtr > FBlankStart)
        FLastByte = Peek(FTokenPtr - 1);
    return FToken;
}

QString TKMTextTokenizer::DecodeBytes(qint64 From, qint64 To) const
{
    const qint64 N = To - From;
    if (N <= 0)
        return QString();
    const char* P = FBuffer.data() + (From - FOrigin);
    if (N == 1 && uchar(*P) < 0x80)
        return OneByteText(uchar(*P));
    // The system code page of this platform is UTF-8, so both encodings decode the same way.
    return QString::fromUtf8(P, N);
}

QString TKMTextTokenizer::TokenString() const { return DecodeBytes(FTokenPtr, FSourcePtr); }

QString TKMTextTokenizer::TokenBlanks() const
{
    const qint64 N = FTokenPtr - FBlankStart;
    if (N <= 0)
        return QString();
    const char* P = FBuffer.data() + (FBlankStart - FOrigin);
    if (N == 1)
        return OneByteText(uchar(*P));
    // Blanks are bytes up to 32, which Latin-1 maps one to one; passing the length keeps NUL
    // bytes.
    return QString::fromLatin1(P, N);
}

qint64 TKMTextTokenizer::TokenInt() const
{
    const QString S = TokenString();
    bool Ok = false;
    const qint64 V = S.toLongLong(&Ok);
    if (!Ok)
        ErrorStr(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return V;
}

double TKMTextTokenizer::TokenFloat() const
{
    QString S = TokenString();
    // The suffix letter is still part of the text, so for "1.5d" only "1.5" is converted.
    if (FFloatType != 0 && !S.isEmpty())
        S.chop(1);
    bool Ok = false;
    const double V = S.toDouble(&Ok);  // always "." as the decimal separator
    if (!Ok)
        ErrorStr(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return V;
}

QString TKMTextTokenizer::TokenWideString() const
{
    return FToken == 2 ? TokenString() : QString();
}

bool TKMTextTokenizer::TokenSymbolIs(const QString& S) const
{
    return FToken == 1 && SameTextIgnoringAsciiCase(TokenString(), S);
}

void TKMTextTokenizer::CheckToken(char16_t T) const
{
    if (FToken == T)
        return;
    // The cases need no break, since Error throws.
    switch (T) {
    case 1:
        Error(QStringLiteral("Identifier expected"));
    case 2:
        Error(QStringLiteral("String expected"));
    case 3:
    case 4:
        Error(QStringLiteral("Number expected"));
    default:
        ErrorFmt(QStringLiteral("''%s'' expected"), {QString(QChar(T))});
    }
}

void TKMTextTokenizer::CheckTokenSymbol(const QString& S) const
{
    if (!TokenSymbolIs(S))
        ErrorFmt(QStringLiteral("%s expected"), {S});
}

void TKMTextTokenizer::Error(const QString& Ident) const { ErrorStr(Ident); }

// Both %s and %d take the next argument as text; a placeholder without an argument leaves nothing
// behind.
void TKMTextTokenizer::ErrorFmt(const QString& Ident, const QStringList& Args) const
{
    QString Msg;
    qsizetype Next = 0;
    for (qsizetype I = 0; I < Ident.size(); ++I) {
        if (Ident[I] == QLatin1Char('%') && I + 1 < Ident.size() &&
            (Ident[I + 1] == QLatin1Char('s') || Ident[I + 1] == QLatin1Char('d'))) {
            if (Next < Args.size())
                Msg += Args[Next];
            ++Next;
            ++I;
        } else {
            Msg += Ident[I];
        }
    }
    ErrorStr(Msg);
}

void TKMTextTokenizer::ErrorStr(const QString& Message) const
{
    throw EKMParserError(QStringLiteral("%1 on line %2").arg(Message).arg(FSourceLine));
}

// Extends the current identifier over its dotted parts: FTokenPtr stays while FSourcePtr moves, so
// TokenString returns "Form1.Edit" whole. Each dot must be followed directly by an identifier, and
// blanks around it are not skipped.
QString TKMTextTokenizer::TokenComponentIdent()
{
    CheckToken(1);
    while (Peek(FSourcePtr) == '.') {
        const qint64 P = FSourcePtr + 1;
        const int C = Peek(P);
        qint32 Len = 0;
        if (IsAsciiLetter(C) || C == '_' || C == '$')
            Len = 1;
        else if (!(C >= 0x80 && IsUnicodeIdentStart(P, Len)))
            Error(QStringLiteral("Identifier expected"));
        FSourcePtr = ScanIdentifier(P + Len);
    }
    return TokenString();
}

// Writes the bytes spelled by the digit pairs from FSourcePtr up to "}" and then moves to the
// token behind it. "4A6F" gives the two bytes 4A and 6F.
void TKMTextTokenizer::HexToBinary(QIODevice* Stream)
{
    const auto HexValue = [](int C) {
        if (C >= '0' && C <= '9')
            return C - '0';
        if (C >= 'A' && C <= 'F')
            return C - 'A' + 10;
        if (C >= 'a' && C <= 'f')
            return C - 'a' + 10;
        return -1;
    };
    const auto SkipBlanks = [this] {
        for (int C = Peek(FSourcePtr); C >= 0 && C <= 32; C = Peek(FSourcePtr)) {
            if (C == 10) {
                ++FSourceLine;
                FLineStart = FSourcePtr + 1;
            }
            ++FSourcePtr;
        }
    };
    char Out[256];
    SkipBlanks();
    while (Peek(FSourcePtr) != '}') {
        int Count = 0;
        while (Count < int(sizeof(Out))) {
            const int Hi = HexValue(Peek(FSourcePtr + 2 * Count));
            const int Lo = Hi < 0 ? -1 : HexValue(Peek(FSourcePtr + 2 * Count + 1));
            if (Lo < 0)
                break;
            Out[Count++] = char(Hi * 16 + Lo);
        }
        // No pair could be read: a lone digit before "}", a foreign character or the end of the
        // stream. Throwing here also keeps the loop from running forever. Bytes of earlier rounds
        // have already been written to Stream.
        if (Count == 0)
            Error(QStringLiteral("Invalid binary value"));
        Stream->write(Out, Count);
        FSourcePtr += 2 * Count;
        // What is converted need not stay in the buffer.
        FBlankStart = FTokenPtr = FSourcePtr;
        // The hexadecimal lines may be broken anywhere between digit pairs.
        SkipBlanks();
    }
    ++FSourcePtr;  // the "}"
    NextToken();
}

/*
 * Turns a byte stream into a sliding buffer that derived tokenizers walk with a cursor, and
 * supplies the scanners, conversions and errors they share. While a token is read, the buffer
 * indices keep the order blanks, token, cursor, end, and Fill discards just what lies before the
 * blanks. FOrigin ties index 0 to a stream position, so offsets and line numbers survive a shift.
 * ReadEncoding has to run before the first token, since it decides how bytes are classed and
 * decoded. A scanner call may refill, move or replace the buffer, so pointers and indices taken
 * earlier must be read again afterwards.
 */
#include "kmParserBase.h"

#include <QChar>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// Length of the valid UTF-8 sequence at P (at most Avail bytes) and its code point; 0 when the
// bytes are not a complete, shortest-form sequence of a scalar value.
int Utf8Sequence(const unsigned char* P, int Avail, char32_t& Code)
{
    // The caller must offer at least one byte, and Code has a meaning only when the result is not
    // 0. For E2 82 AC, Code is 2 after the lead byte, 0x82 after the second and 0x20AC after the
    // third, and the result is 3.
    const unsigned char B = P[0];
    int Len;
    char32_t Min;
    if (B < 0x80) {
        Code = B;
        return 1;
    } else if (B >= 0xC2 && B <= 0xDF) {
        Len = 2;
        Min = 0x80;
        Code = B & 0x1F;
    } else if (B >= 0xE0 && B <= 0xEF) {
        Len = 3;
        Min = 0x800;
        Code = B & 0x0F;
    } else if (B >= 0xF0 && B <= 0xF4) {
        Len = 4;
        Min = 0x10000;
        Code = B & 0x07;
    } else {
        return 0;
    }
    if (Avail < Len)
        return 0;
    for (int I = 1; I < Len; ++I) {
        if ((P[I] & 0xC0) != 0x80)
            return 0;
        Code = (Code << 6) | (P[I] & 0x3F);
    }
    // The lead byte alone does not settle validity: E0 80 80 gives 0, which is below 0x800, ED A0
    // 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return 0;
    return Len;
}

// Expected length of a sequence from its lead byte (1 for bytes that cannot lead one).
int Utf8LeadLength(unsigned char B)
{
    if (B >= 0xC2 && B <= 0xDF)
        return 2;
    if (B >= 0xE0 && B <= 0xEF)
        return 3;
    if (B >= 0xF0 && B <= 0xF4)
        return 4;
    return 1;
}

// 8-bit text: UTF-8 where the bytes form it, every other byte as its Latin-1 character.
QString DecodeAnsiImpl(const char* P, int N)
{
    const auto* U = reinterpret_cast<const unsigned char*>(P);
    int I = 0;
    while (I < N && U[I] < 0x80)
        ++I;
    if (I == N)
        return QString::fromLatin1(P, N);
    QString Result;
    Result.reserve(N);
    Result.append(QLatin1String(P, I));
    while (I < N) {
        if (U[I] < 0x80) {
            Result.append(QChar(U[I]));
            ++I;
            continue;
        }
        char32_t Code;
        const int Len = Utf8Sequence(U + I, N - I, Code);
        // C3 A9 E9 gives "é" twice: the first two bytes form a sequence, while the last has no
        // continuation and is taken as Latin-1.
        if (Len == 0) {
            Result.append(QChar(U[I]));
            ++I;
        } else {
            const char32_t Buf[1] = {Code};
            Result.append(QString::fromUcs4(Buf, 1));
            I += Len;
        }
    }
    return Result;
}

// Texts of the single ASCII characters, shared so that one-character tokens allocate nothing.
const QString& AsciiString(unsigned char C)
{
    static const auto Table = [] {
        std::array<QString, 128> T;
        for (int I = 0; I < 128; ++I)
            T[I] = QString(QChar(I));
        return T;
    }();
    return Table[C];
}

// Folds A to Z only, so "OBJECT" equals "Object" but "É" and "é" differ, whatever the locale.
bool SameAsciiText(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype I = 0; I < A.size(); ++I) {
        char16_t X = A[I].unicode(), Y = B[I].unicode();
        if (X >= 'A' && X <= 'Z')
            X += 32;
        if (Y >= 'A' && Y <= 'Z')
            Y += 32;
        if (X != Y)
            return false;
    }
    return true;
}

int HexValue(unsigned char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

} // namespace

QString kmDecodeAnsiBytes(const char* Bytes, int Count)
{
    return DecodeAnsiImpl(Bytes, Count);
}

// The first character above 127 settles the form: "é" becomes EF BB BF C3 A9, and ReadEncoding
// then switches to UTF-8. A text that itself begins with U+FEFF gets a second mark, because
// ReadEncoding removes one.
QByteArray kmParserBytesOfText(const QString& Text)
{
    for (const QChar C : Text) {
        if (C.unicode() > 127)
            return QByteArray("\xEF\xBB\xBF", 3) + Text.toUtf8();
    }
    return Text.toLatin1();
}

// The stream must not be null and must outlive the tokenizer, since the destructor uses it again.
// No byte is read here; that starts with ReadEncoding.
TkmCustomParser::TkmCustomParser(QIODevice* Stream, int BufferSize)
    : FStream(Stream), FBufSize(std::max(1, BufferSize))
{
    FStreamStart = FStream->pos();
    FOrigin = FStreamStart;
    // A short memory stream needs no more than its own size.
    qint64 Want = FBufSize;
    // With the default fill size, 5 available bytes give a capacity of 16 and 100000 give 16384. A
    // sequential stream cannot tell its full size, so it gets room for a whole fill.
    if (!FStream->isSequential())
        Want = std::min<qint64>(std::max<qint64>(FStream->bytesAvailable(), 16), FBufSize);
    FCapacity = static_cast<int>(Want);
    // The extra byte holds the zero end marker that Cur and SkipBlanks test for.
    FStorage.reset(new char[FCapacity + 1]);
    FBuf = FStorage.get();
    FBuf[0] = 0;
}

// FOrigin + FTokenPtr is a position in the stream itself, so this also holds for a stream that was
// not at 0 at creation. A sequential stream cannot seek and stays where the fills left it.
TkmCustomParser::~TkmCustomParser()
{
    if (FStream && !FStream->isSequential())
        FStream->seek(FOrigin + FTokenPtr);
}

void TkmCustomParser::ReadEncoding()
{
    Ensure(3);
    const auto* U = reinterpret_cast<const unsigned char*>(FBuf);
    const int Avail = FBufPtr;
    if (Avail >= 3 && U[0] == 0xEF && U[1] == 0xBB && U[2] == 0xBF) {
        FUtf8 = true;
        FSourcePtr = 3;
    } else if (Avail >= 2 && ((U[0] == 0xFF && U[1] == 0xFE) || (U[0] == 0xFE && U[1] == 0xFF))) {
        Error(QStringLiteral("ANSI or UTF8 encoding expected"));
    }
    FBlanksPtr = FTokenPtr = FLineMark = FSourcePtr;
    FTextStart = FOrigin + FSourcePtr;
    // Acts as a line feed just before the text, so that LinePos is 0 for the first byte. With a
    // mark at stream offset 0, FLastLineFeed is 2 and 3 - (2 + 1) = 0.
    FLastLineFeed = FTextStart - 1;
}

// Drops the bytes before the current blanks, enlarges the buffer if it is still full, and appends
// one read. FBuf and all indices can change on the way, so callers have to index anew from FBuf
// and FSourcePtr.
bool TkmCustomParser::Fill()
{
    if (FEndOfStream)
        return false;
    const int Keep = FBlanksPtr;
    if (Keep > 0) {
        // Line feeds in the bytes about to go must be counted first, as they cannot be found
        // later. This also brings FLineMark to at least Keep, so it does not turn negative below.
        CountLines(Keep);
        std::memmove(FBuf, FBuf + Keep, static_cast<size_t>(FBufPtr - Keep));
        FBufPtr -= Keep;
        FSourcePtr -= Keep;
        FTokenPtr -= Keep;
        FBlanksPtr = 0;
        FLineMark -= Keep;
        FOrigin += Keep;
    }
    int Room = FCapacity - FBufPtr;
    if (Room == 0) {
        if (FStream->atEnd()) {
            FEndOfStream = true;
            FBuf[FBufPtr] = 0;
            return false;
        }
        // One token (with its blanks) fills the buffer: make room for it to go on.
        const qint64 NewCapacity = std::max<qint64>(qint64(FCapacity) * 2, qint64(FCapacity) + FBufSize);
        // Indices are int, so the capacity has to stay below that limit, with room for the end
        // marker. Starting from capacity 1 and fill size 1, the buffer grows to 2, 4 and 8.
        if (NewCapacity >= std::numeric_limits<int>::max())
            ErrorStr(QStringLiteral("Token too long"));
        std::unique_ptr<char[]> Storage(new char[NewCapacity + 1]);
        std::memcpy(Storage.get(), FBuf, static_cast<size_t>(FBufPtr));
        FStorage = std::move(Storage);
        FBuf = FStorage.get();
        FCapacity = static_cast<int>(NewCapacity);
        Room = FCapacity - FBufPtr;
    }
    const qint64 Read = FStream->read(FBuf + FBufPtr, std::min(Room, FBufSize));
    if (Read <= 0) {
        FEndOfStream = true;
        FBuf[FBufPtr] = 0;
        return false;
    }
    FBufPtr += static_cast<int>(Read);
    FBuf[FBufPtr] = 0;
    return true;
}

int TkmCustomParser::CurAfterFill()
{
    while (FSourcePtr >= FBufPtr) {
        if (!Fill())
            return -1;
    }
    return static_cast<unsigned char>(FBuf[FSourcePtr]);
}

bool TkmCustomParser::Ensure(int Count)
{
    while (FBufPtr - FSourcePtr < Count) {
        if (!Fill())
            return false;
    }
    return true;
}

int TkmCustomParser::PeekAt(int Offset)
{
    if (!Ensure(Offset + 1))
        return -1;
    return static_cast<unsigned char>(FBuf[FSourcePtr + Offset]);
}

void TkmCustomParser::SkipBlanks()
{
    // From here on Fill keeps everything from the first blank, which also releases the bytes of
    // the previous token.
    FBlanksPtr = FSourcePtr;
    for (;;) {
        const unsigned char C = static_cast<unsigned char>(FBuf[FSourcePtr]);
        if (C > 32)
            break;
        if (C == 0 && FSourcePtr == FBufPtr) {
            if (!Fill())
                break;
            continue;
        }
        // Bytes 1 to 32 are blanks; a zero byte inside the text is kept with them.
        ++FSourcePtr;
    }
    FTokenPtr = FSourcePtr;
}

TkmCustomParser::TkmCharKind TkmCustomParser::CharKindAt(int Offset, int& Length, bool RaiseInvalid)
{
    Length = 1;
    const int Lead = PeekAt(Offset);
    if (Lead < 0x80)
        return ckOther;
    const int Want = Utf8LeadLength(static_cast<unsigned char>(Lead));
    // The result is ignored because Utf8Sequence rejects a sequence cut off by the end of the text
    // through the count of bytes left. The pointer must be formed after this call, as a fill can
    // move the buffer.
    Ensure(Offset + Want);
    char32_t Code = 0;
    const int Len = Utf8Sequence(reinterpret_cast<const unsigned char*>(FBuf + FSourcePtr + Offset),
                                 FBufPtr - FSourcePtr - Offset, Code);
    if (Len == 0) {
        if (FUtf8 && RaiseInvalid)
            Error(QStringLiteral("Invalid UTF8 Character"));
        return ckOther;
    }
    Length = Len;
    // In 8-bit text a character outside ASCII never belongs to an identifier.
    if (!FUtf8)
        return ckOther;
    switch (QChar::category(Code)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return ckLetter;
    case QChar::Other_Format:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_NonSpacing:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
        return ckPart;
    default:
        return ckOther;
    }
}

// C must be the byte at the cursor. On false, which -1 also gives, neither the cursor nor T has
// changed, so the caller can go on with its own cases for C.
bool TkmCustomParser::ScanWordOrNumber(int C, char16_t& T)
{
    if (C >= 0x80) {
        int Len;
        if (CharKindAt(0, Len, true) == ckLetter) {
            ScanIdentifier();
            T = tkSymbol;
        } else {
            FSourcePtr += Len;
            T = static_cast<char16_t>(C);
        }
    } else if (IsAsciiIdentStart(C)) {
        ScanIdentifier();
        T = tkSymbol;
    } else if (IsDigit(C) || C == '+' || C == '-') {
        T = ScanNumber();
    } else {
        return false;
    }
    return true;
}

void TkmCustomParser::ScanIdentifier()
{
    // The first character is not checked for being a valid start, so callers have to establish
    // that beforehand.
    for (;;) {
        const int C = Cur();
        if (C < 0)
            break;
        if (C < 0x80) {
            if (!IsAsciiIdentStart(C) && !IsDigit(C))
                break;
            ++FSourcePtr;
            continue;
        }
        int Len;
        if (CharKindAt(0, Len, false) == ckOther)
            break;
        FSourcePtr += Len;
    }
}

char16_t TkmCustomParser::ScanNumber()
{
    // The shape is accepted loosely and judged later by TokenInt and TokenFloat: "1..5" is one
    // float token that TokenFloat refuses. "-1.5E+3" is one token because the second sign follows
    // the E, whereas "1+2" splits into "1" and "+2".
    const int First = Cur();
    ++FSourcePtr;
    char16_t Type = 3;
    bool HasDigits = IsDigit(First);
    while (IsDigit(Cur())) {
        ++FSourcePtr;
        HasDigits = true;
    }
    // A sign without digits is a token of its own; a fraction or exponent only follows digits.
    if (HasDigits) {
        int Prev = 0;
        for (;;) {
            const int C = Cur();
            if (IsDigit(C) || C == '.' || C == 'E' || C == 'e'
                || ((C == '+' || C == '-') && (Prev == 'E' || Prev == 'e'))) {
                ++FSourcePtr;
                Type = 4;
                Prev = C;
            } else {
                break;
            }
        }
    }
    FFloatType = 0;
    return Type;
}

char16_t TkmCustomParser::ScanSingleCharacter()
{
    const int C = Cur();
    if (C < 0x80) {
        ++FSourcePtr;
        return static_cast<char16_t>(C);
    }
    int Len;
    CharKindAt(0, Len, true);
    FSourcePtr += Len;
    return static_cast<char16_t>(C);
}

bool TkmCustomParser::ScanTo(char Ch)
{
    for (;;) {
        // A zero byte in the text does not stop memchr. After a fill the search resumes at the
        // first new byte, so nothing is scanned twice.
        const void* Found = std::memchr(FBuf + FSourcePtr, Ch, static_cast<size_t>(FBufPtr - FSourcePtr));
        if (Found) {
            FSourcePtr = static_cast<int>(static_cast<const char*>(Found) - FBuf);
            return true;
        }
        FSourcePtr = FBufPtr;
        if (!Fill())
            return false;
    }
}

// Resumes at FLineMark, so a byte is examined once however often a line is asked for. Only LF
// counts: CR LF is one break and a lone CR is none. The fields are mutable because const queries
// and errors trigger the count.
void TkmCustomParser::CountLines(int To) const
{
    if (To <= FLineMark)
        return;
    const char* P = FBuf + FLineMark;
    const char* End = FBuf + To;
    while (P < End) {
        const void* Found = std::memchr(P, '\n', static_cast<size_t>(End - P));
        if (!Found)
            break;
        const char* Lf = static_cast<const char*>(Found);
        ++FLineFeeds;
        FLastLineFeed = FOrigin + (Lf - FBuf);
        P = Lf + 1;
    }
    FLineMark = To;
}

int TkmCustomParser::SourceLine() const
{
    CountLines(FTokenPtr);
    return FLineFeeds + 1;
}

int TkmCustomParser::LinePos() const
{
    CountLines(FTokenPtr);
    return static_cast<int>(FOrigin + FTokenPtr - (FLastLineFeed + 1));
}

QString TkmCustomParser::Decode(int From, int To) const
{
    const int N = To - From;
    if (N <= 0)
        return QString();
    const char* P = FBuf + From;
    if (N == 1 && static_cast<unsigned char>(*P) < 0x80)
        return AsciiString(static_cast<unsigned char>(*P));
    if (FUtf8)
        return QString::fromUtf8(P, N);
    return DecodeAnsiImpl(P, N);
}

QString TkmCustomParser::TokenString() const
{
    return Decode(FTokenPtr, FSourcePtr);
}

int TkmCustomParser::TokenStringLength() const
{
    const auto* P = reinterpret_cast<const unsigned char*>(FBuf + FTokenPtr);
    const int N = FSourcePtr - FTokenPtr;
    if (!FUtf8) {
        for (int I = 0; I < N; ++I) {
            if (P[I] >= 0x80)
                return static_cast<int>(TokenString().size());
        }
        return N;
    }
    // UTF-16 code units: one per lead byte, two for a four-byte sequence.
    int Units = 0;
    for (int I = 0; I < N; ++I) {
        // E2 82 AC adds 1 and a sequence led by F0 adds 2, since continuation bytes are passed
        // over.
        if ((P[I] & 0xC0) != 0x80)
            Units += P[I] >= 0xF0 ? 2 : 1;
    }
    return Units;
}

QString TkmCustomParser::TokenBlanks() const
{
    const int N = FTokenPtr - FBlanksPtr;
    if (N <= 0)
        return QString();
    // Blanks are bytes 0 to 32.
    return Decode(FBlanksPtr, FTokenPtr);
}

qint64 TkmCustomParser::TokenInt() const
{
    const QByteArray Text(FBuf + FTokenPtr, FSourcePtr - FTokenPtr);
    bool Ok = false;
    qint64 Value = 0;
    if (Text.startsWith('$')) {
        // The digits are checked here because toULongLong would also accept signs, blanks or a 0x
        // prefix. "$" alone leaves Ok false and is refused, while "$FFFFFFFFFFFFFFFF" fills all 64
        // bits and gives -1.
        const QByteArray Digits = Text.mid(1);
        bool AllHex = !Digits.isEmpty();
        for (const char C : Digits)
            AllHex = AllHex && HexValue(static_cast<unsigned char>(C)) >= 0;
        if (AllHex)
            Value = static_cast<qint64>(Digits.toULongLong(&Ok, 16));
    } else {
        Value = Text.toLongLong(&Ok, 10);
    }
    if (!Ok)
        throw EkmParserError(QStringLiteral("'%1' is not a valid integer value").arg(TokenString()));
    return Value;
}

double TkmCustomParser::TokenFloat() const
{
    const QByteArray Text(FBuf + FTokenPtr, FSourcePtr - FTokenPtr);
    bool Ok = false;
    double Value = 0;
    // Only digits, signs, "." and exponents: toDouble would also take blanks, "inf" and "nan".
    const bool Plain = !Text.isEmpty() && std::all_of(Text.begin(), Text.end(), [](char C) {
        return IsDigit(C) || C == '.' || C == 'e' || C == 'E' || C == '+' || C == '-';
    });
    if (Plain)
        Value = Text.toDouble(&Ok);
    if (!Ok)
        throw EkmParserError(QStringLiteral("'%1' is not a valid floating point value").arg(TokenString()));
    return Value;
}

QString TkmCustomParser::TokenWideString() const
{
    return FToken == 2 ? TokenString() : QString();
}

bool TkmCustomParser::TokenSymbolIs(const QString& S) const
{
    return FToken == 1 && SameAsciiText(TokenString(), S);
}

QString TkmCustomParser::TokenComponentIdent()
{
    CheckToken(1);
    // FTokenPtr stays put, so the current token itself grows: for "Form1" with ".Caption" right
    // behind it, TokenString becomes "Form1.Caption". A blank before the dot ends the loop and
    // leaves the dot for the next token.
    while (Cur() == '.') {
        const int Next = PeekAt(1);
        int Len = 1;
        const bool Starts = Next >= 0x80 ? CharKindAt(1, Len, false) == ckLetter : IsAsciiIdentStart(Next);
        if (!Starts)
            Error(QStringLiteral("Identifier expected"));
        ++FSourcePtr;
        ScanIdentifier();
    }
    return TokenString();
}

QString TkmCustomParser::ExpectedMessage(char16_t T) const
{
    switch (T) {
    case 1:
        return QStringLiteral("Identifier expected");
    case 2:
        return QStringLiteral("String expected");
    case 3:
    case 4:
        return QStringLiteral("Number expected");
    default:
        return QStringLiteral("''%1'' expected").arg(QChar(T));
    }
}

void TkmCustomParser::CheckToken(char16_t T) const
{
    if (FToken != T)
        ErrorStr(ExpectedMessage(T));
}

void TkmCustomParser::CheckTokenSymbol(const QString& S) const
{
    if (!TokenSymbolIs(S))
        ErrorStr(S + QStringLiteral(" expected"));
}

void TkmCustomParser::Error(const QString& Ident) const
{
    ErrorStr(Ident);
}

void TkmCustomParser::ErrorFmt(const QString& Ident, const QStringList& Args) const
{
    // A single pass over Ident leaves placeholders inside the arguments alone. Placeholders
    // without an argument stay as written: "%s at %d" with just "x" gives "x at %d".
    QString Message;
    qsizetype Next = 0;
    for (qsizetype I = 0; I < Ident.size(); ++I) {
        if (Ident[I] == u'%' && I + 1 < Ident.size() && (Ident[I + 1] == u's' || Ident[I + 1] == u'd')
            && Next < Args.size()) {
            Message += Args[Next++];
            ++I;
        } else {
            Message += Ident[I];
        }
    }
    ErrorStr(Message);
}

void TkmCustomParser::ErrorStr(const QString& Message) const
{
    throw EkmParserError(Message + QStringLiteral(" on line ") + QString::number(SourceLine()));
}

void TkmCustomParser::HexToBinary(QIODevice* Stream)
{
    // Each round converts at most 256 bytes and writes them before the next begins, so data ahead
    // of a bad pair has already reached Stream when the error is raised. "4A 6F}" takes two rounds
    // and gives 0x4A and 0x6F; a blank inside a pair is an error, and so is the end of the text
    // before "}".
    QByteArray Chunk;
    for (;;) {
        SkipBlanks();
        const int C = Cur();
        if (C == '}')
            break;
        Chunk.clear();
        while (Chunk.size() < 256 && Ensure(2)) {
            const int Hi = HexValue(static_cast<unsigned char>(FBuf[FSourcePtr]));
            const int Lo = HexValue(static_cast<unsigned char>(FBuf[FSourcePtr + 1]));
            if (Hi < 0 || Lo < 0)
                break;
            Chunk.append(static_cast<char>(Hi * 16 + Lo));
            FSourcePtr += 2;
            // Converted bytes need not stay in the buffer.
            FBlanksPtr = FTokenPtr = FSourcePtr;
        }
        if (Chunk.isEmpty())
            Error(QStringLiteral("Invalid binary value"));
        Stream->write(Chunk);
    }
    ++FSourcePtr;
    NextToken();
}

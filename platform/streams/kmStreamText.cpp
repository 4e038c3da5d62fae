/*
 * Converts component streams between their binary and text forms. Towards text, a recursive walk
 * pulls values from a TReader and appends to one string; towards binary, a tokenizer holds a
 * single current token while a recursive descent parser hands what it recognises to a TWriter.
 * Both walks follow the same nesting of header, properties, nested objects and end. The two sides
 * must agree on spelling: decimals, exponents and type letters tell the parser which float type to
 * write, and quoting rules keep strings intact. The entry points at the end build the complete
 * result in memory before any output device is written.
 */
#include "kmStreamText.h"

#include "kmFiler.h"
#include "kmRtlCodecs.h"

#include <QStringDecoder>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <type_traits>

namespace {

const QLatin1String CRLF("\r\n");
constexpr int StringLineLength = 64;  // characters per line of a long string
constexpr int BinaryBytesPerLine = 32;

// ---------------------------------------------------------------------------------------------
// Float text

// A number text read with the C library in the "C" locale, whatever the process locale says
// about the decimal separator; out-of-range values give what the library gives (0, a denormal
// or an infinity).
template <class T>
T CLocaleStrToFloat(const std::string& Str)
{
    // Created on the first call for each T and kept for the life of the process, so later calls
    // only read it.
    static const locale_t CLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // Each type has its own library function so that the text is rounded once, directly to T;
    // going through a wider type could round twice.
    if constexpr (std::is_same_v<T, float>)
        return strtof_l(Str.c_str(), nullptr, CLocale);
    else if constexpr (std::is_same_v<T, double>)
        return strtod_l(Str.c_str(), nullptr, CLocale);
    else
        return strtold_l(Str.c_str(), nullptr, CLocale);
}

// Digits D (no leading or trailing zeros) and exponent E of a finite non-zero value:
// value = D[0].D[1..] * 10^E.
template <class T>
void ShortestDigits(T Value, std::string& Digits, int& Exp, bool& Negative)
{
    // Room enough for the longest shortest-form long double: about 21 digits plus sign, point and
    // an exponent such as e-4951.
    char Buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as exactly Value. 1500
    // becomes "1.5e+03", from which the steps below take Digits "15" and Exp 3.
    const auto R = std::to_chars(Buf, Buf + sizeof(Buf), Value, std::chars_format::scientific);
    const std::string S(Buf, R.ptr);
    size_t P = 0;
    Negative = S[0] == '-';
    if (Negative)
        ++P;
    // The 'e' exists only for finite values, so FloatText must deal with NAN and the infinities
    // before it calls this.
    const size_t EPos = S.find('e');
    Digits.clear();
    for (size_t I = P; I < EPos; ++I)
        if (S[I] != '.')
            Digits += S[I];
    while (Digits.size() > 1 && Digits.back() == '0')
        Digits.pop_back();
    Exp = std::stoi(S.substr(EPos + 1));
}

// Fixed notation with at least MinDecimals decimals when the exponent lies in [Low, High);
// otherwise "d.dddE<exp>".
template <class T>
QString FloatText(T Value, int MinDecimals, int Low, int High)
{
    // NAN, the infinities and zero have no usable digits and exponent, so they leave here before
    // ShortestDigits is called. ConvertValue still appends its type letter to these words, giving
    // for example "NANs" or "-INFd", which IsSpecialFloat and the "-INF" case in the parser
    // accept.
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (Value == 0) {
        // Comparing with 0 cannot tell the two zeros apart, so the sign bit is asked; "-0" parses
        // back to negative zero.
        QString Z = std::signbit(Value) ? QStringLiteral("-0") : QStringLiteral("0");
        if (MinDecimals > 0)
            Z += QLatin1Char('.') + QString(MinDecimals, QLatin1Char('0'));
        return Z;
    }
    std::string Digits;
    int Exp = 0;
    bool Negative = false;
    ShortestDigits(Value, Digits, Exp, Negative);
    std::string Out = Negative ? "-" : "";
    const int N = int(Digits.size());
    // MinDecimals is not applied here: the 'E' alone makes the tokenizer see a float. With Low -5
    // and High 15, 0.00001 (exponent -5) stays fixed, while 0.000001 becomes "1E-6" and 10^15
    // becomes "1E15".
    if (Exp < Low || Exp >= High) {
        Out += Digits[0];
        if (N > 1)
            Out += '.' + Digits.substr(1);
        Out += 'E' + std::to_string(Exp);
        return QString::fromLatin1(Out.data(), qsizetype(Out.size()));
    }
    std::string Int, Frac;
    // The point goes after Exp + 1 digits. Digits "125" with Exp 1 split into "12" and "5"; digits
    // "15" with Exp 3 are too few, so two zeros are added and Int is "1500" with no fraction.
    if (Exp >= 0) {
        Int = N > Exp + 1 ? Digits.substr(0, size_t(Exp + 1)) : Digits + std::string(size_t(Exp + 1 - N), '0');
        Frac = N > Exp + 1 ? Digits.substr(size_t(Exp + 1)) : std::string();
    } else {
        Int = "0";
        // A negative exponent puts -Exp - 1 zeros between the point and the first digit: 0.00125
        // has digits "125" and Exp -3, so Frac is "00125".
        Frac = std::string(size_t(-Exp - 1), '0') + Digits;
    }
    if (int(Frac.size()) < MinDecimals)
        Frac += std::string(size_t(MinDecimals - int(Frac.size())), '0');
    Out += Int;
    if (!Frac.empty())
        Out += '.' + Frac;
    return QString::fromLatin1(Out.data(), qsizetype(Out.size()));
}

// ---------------------------------------------------------------------------------------------
// Binary to text

class TBinaryToText {
public:
    // Keeps a reference to the reader, which must outlive the converter. The caller can go on
    // using the reader afterwards, as the device overload does for SeekDevice.
    explicit TBinaryToText(TReader& Reader) : R(Reader) {}

    QString Convert()
    {
        R.ReadSignature();
        ConvertObject(0);
        return Out;
    }

private:
    TReader& R;
    QString Out;
    int Nesting = 0;

    // Objects and values share this one counter, so a list inside a property of a nested object
    // adds to the depth of its owners. The matching decrement is skipped when an error is thrown;
    // the converter is used for one conversion, so the stale count does no harm.
    void Enter()
    {
        if (++Nesting > MaxStreamNesting)
            throw EReadError(QStringLiteral("Invalid stream format: objects nested too deeply"));
    }
    void Indent(int Level) { Out.append(QString(Level * 2, QLatin1Char(' '))); }
    // A class, component, property or identifier value as the text form can hold it: an
    // identifier, or for property paths identifiers joined by dots. Any other name (control
    // characters, blanks, quotes, nothing) would read back as something else, so the stream is
    // refused instead.
    static void CheckName(const QString& Name, bool MayBeEmpty, bool Path = false)
    {
        bool Ok = MayBeEmpty || !Name.isEmpty();
        bool Start = true;
        for (qsizetype I = 0; Ok && I < Name.size(); ++I) {
            const QChar C = Name.at(I);
            // A dot needs a name character before it and something after it, so "Font.Name" passes
            // while ".Name", "Font..Name" and "Font." fail. Start is then set again, which keeps a
            // digit from opening the next part.
            if (C == QLatin1Char('.'))
                Ok = Path && !Start && I + 1 < Name.size();
            else
                Ok = C == QLatin1Char('_') || C.isLetter() || (!Start && C.isDigit());
            Start = C == QLatin1Char('.');
        }
        if (!Ok)
            throw EReadError(QStringLiteral("Invalid stream format: invalid name"));
    }
    QString ReadName(bool MayBeEmpty, bool Path = false)
    {
        const QString Name = R.ReadStr();
        CheckName(Name, MayBeEmpty, Path);
        return Name;
    }
    void NewLine(int Level)
    {
        Out.append(CRLF);
        Indent(Level);
    }

    // Writes one object and, by recursion, everything nested in it. The reader is consumed
    // strictly in stream order, so each read here must stay in its place even where the text shows
    // the parts in another order.
    void ConvertObject(int Level)
    {
        Enter();
        quint8 Flags;
        qint32 ChildPos;
        R.ReadPrefix(Flags, ChildPos);
        // The stream holds the class name before the object name, but the text shows "Name:
        // Class", so both are read before either is written. Only the object name may be empty;
        // then the class name stands alone and the parser takes a lone identifier as the class.
        const QString ClassName = ReadName(false);
        const QString Name = ReadName(true);
        Indent(Level);
        if (Flags & ffInherited)
            Out.append(QLatin1String("inherited "));
        else if (Flags & ffInline)
            Out.append(QLatin1String("inline "));
        else
            Out.append(QLatin1String("object "));
        if (!Name.isEmpty())
            Out.append(Name + QLatin1String(": "));
        Out.append(ClassName);
        if (Flags & ffChildPos)
            Out.append(QStringLiteral(" [%1]").arg(ChildPos));
        Out.append(CRLF);
        while (!R.EndOfList()) {
            Indent(Level + 1);
            Out.append(ReadName(false, true) + QLatin1String(" = "));
            ConvertValue(Level + 1);
            Out.append(CRLF);
        }
        // Two end markers close an object: this one ends the properties, the second ends the
        // nested objects. Both have to be consumed, even when the lists are empty, or the next
        // read would start on a marker byte.
        R.ReadListEnd();
        while (!R.EndOfList())
            ConvertObject(Level + 1);
        R.ReadListEnd();
        Indent(Level);
        Out.append(QLatin1String("end"));
        Out.append(CRLF);
        --Nesting;
    }

    // Converts one value of whatever type comes next. NextValue only looks at the type byte; the
    // read call in the chosen case consumes it together with the data. Level is the indentation of
    // the line the value begins on, and continuation lines go one level deeper.
    void ConvertValue(int Level)
    {
        Enter();
        switch (R.NextValue()) {
        case vaList:
            R.ReadListBegin();
            Out.append(QLatin1Char('('));
            while (!R.EndOfList()) {
                NewLine(Level + 1);
                ConvertValue(Level + 1);
            }
            R.ReadListEnd();
            Out.append(QLatin1Char(')'));
            break;
        // The width is not kept in the text. The writer picks the smallest width again on the way
        // back, so the number survives though its type byte may change.
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            Out.append(QString::number(R.ReadInt64()));
            break;
        // Extended is the float type without a letter. ExtendedToText always leaves a point or an
        // exponent in a finite number, so 1 is written with 18 decimals and cannot come back as an
        // integer.
        case vaExtended:
            Out.append(ExtendedToText(R.ReadFloat()));
            break;
        // ReadFloat widens to long double, which holds a double or a single exactly, so the casts
        // in these cases restore the stored value. The letter is needed because the shortest text
        // of 1.0 is just "1", which would otherwise be read as an integer.
        case vaDouble:
            Out.append(DoubleToText(double(R.ReadFloat())) + QLatin1Char('f'));
            break;
        case vaSingle:
            Out.append(SingleToText(float(R.ReadFloat())) + QLatin1Char('s'));
            break;
        case vaDate:
            Out.append(DoubleToText(double(R.ReadFloat())) + QLatin1Char('d'));
            break;
        // The raw scaled integer is printed rather than the amount, which avoids rounding: 1.2345
        // is stored as 12345 and appears as "12345c".
        case vaCurrency:
            Out.append(QString::number(R.ReadCurrency()) + QLatin1Char('c'));
            break;
        case vaString:
        case vaLString:
        case vaWString:
        case vaUTF8String:
            ConvertString(R.ReadString(), Level);
            break;
        case vaIdent:
        case vaFalse:
        case vaTrue:
        case vaNil:
        case vaNull: {
            const QString Ident = R.ReadIdent();
            CheckName(Ident, false);
            Out.append(Ident);
            break;
        }
        case vaBinary:
            ConvertBinary(R.ReadBinary(), Level);
            break;
        case vaSet: {
            const QStringList Elements = R.ReadSet();
            for (const QString& E : Elements)
                CheckName(E, false);
            Out.append(QLatin1Char('[') + Elements.join(QLatin1String(", ")) + QLatin1Char(']'));
            break;
        }
        case vaCollection:
            ConvertCollection(Level);
            break;
        }
        --Nesting;
    }

    void ConvertCollection(int Level)
    {
        // Consumes the vaCollection type byte, so that the loop starts at the first item or at the
        // end marker.
        R.ReadValue();
        Out.append(QLatin1Char('<'));
        while (!R.EndOfList()) {
            NewLine(Level + 1);
            Out.append(QLatin1String("item"));
            // An item may begin with its order number ahead of the list that holds its properties.
            // The type has to be looked at without consuming it, because when it is not an integer
            // it is the start of that list.
            const TValueType T = R.NextValue();
            if (T == vaInt8 || T == vaInt16 || T == vaInt32 || T == vaInt64)
                Out.append(QStringLiteral(" [%1]").arg(R.ReadInt64()));
            R.ReadListBegin();
            while (!R.EndOfList()) {
                NewLine(Level + 2);
                Out.append(ReadName(false, true) + QLatin1String(" = "));
                ConvertValue(Level + 2);
            }
            R.ReadListEnd();
            NewLine(Level + 1);
            Out.append(QLatin1String("end"));
        }
        R.ReadListEnd();
        Out.append(QLatin1Char('>'));
    }

    static bool Printable(QChar C) { return C.unicode() >= 0x20 && C.unicode() <= 0x7E; }

    // Writes printable ASCII in quotes and every other UTF-16 unit as a decimal code, with no
    // separator between the pieces: a tab between a and b gives 'a'#9'b'. Surrogates are written
    // one by one, so an unpaired one is kept and a pair joins up again when read.
    void ConvertString(const QString& S, int Level)
    {
        if (S.isEmpty()) {
            Out.append(QLatin1String("''"));
            return;
        }
        const qsizetype L = S.size();
        // Strings that need several lines start on a line of their own. The limit counts
        // characters of the value, not of the text, so doubled quotes and # codes can make the
        // line longer.
        if (L > StringLineLength)
            NewLine(Level + 1);
        qsizetype I = 0;
        qsizetype LineStart = 0;
        while (I < L) {
            if (Printable(S.at(I))) {
                Out.append(QLatin1Char('\''));
                // The body runs before the test, so a quoted piece is never empty. A run stops
                // only at an unprintable character, at the line limit or at the end, which means
                // two quoted pieces never touch; if they did, their quotes would read as one
                // doubled quote.
                do {
                    if (S.at(I) == QLatin1Char('\''))
                        Out.append(QLatin1String("''"));
                    else
                        Out.append(S.at(I));
                    ++I;
                } while (I < L && Printable(S.at(I)) && I - LineStart < StringLineLength);
                Out.append(QLatin1Char('\''));
            } else {
                Out.append(QLatin1Char('#') + QString::number(S.at(I).unicode()));
                ++I;
            }
            // The plus sign joins the pieces on reading. Inside a list it is essential, since
            // strings separated only by blanks are separate elements. It is left out when nothing
            // follows, because the parser demands a string after it.
            if (I < L && I - LineStart >= StringLineLength) {
                Out.append(QLatin1String(" +"));
                NewLine(Level + 1);
                LineStart = I;
            }
        }
    }

    void ConvertBinary(const QByteArray& Data, int Level)
    {
        Out.append(QLatin1Char('{'));
        // Each line holds 32 bytes as 64 hex digits: 40 bytes give a full line and one of 16
        // digits. Empty data skips the loop and gives "{}".
        for (qsizetype P = 0; P < Data.size(); P += BinaryBytesPerLine) {
            NewLine(Level + 1);
            Out.append(QString::fromLatin1(Data.mid(P, BinaryBytesPerLine).toHex().toUpper()));
        }
        Out.append(QLatin1Char('}'));
    }
};

// ---------------------------------------------------------------------------------------------
// Text to binary

enum class TToken { Eof, Symbol, String, Integer, Float, Char };

// Parser with one token of lookahead. On entry to a Convert method the current token is the first
// one of its construct, and on return it is the first one after it; each method relies on the
// others for this.
class TTextToBinary {
public:
    // The text is held by reference and must outlive the converter. Output is appended to through
    // the writer. Lines may be null when no line table is wanted.
    TTextToBinary(const QString& Text, QByteArray& Output, QList<TKMTextLine>* Lines)
        : S(Text), W(Output), FLines(Lines)
    {
    }

    // Next must load the first token before ConvertObject looks at it. One top-level object is
    // converted, and parsing stops at the token that follows its end.
    void Convert()
    {
        W.WriteSignature();
        Next();
        ConvertObject();
    }

private:
    const QString& S;
    TWriter W;
    QList<TKMTextLine>* FLines;
    qsizetype P = 0;  // position after the current token
    int Line = 1;     // line of the current token
    int Nesting = 0;
    TToken Token = TToken::Eof;
    QString TokenText;       // identifier, string value, number text
    QChar TokenChar;         // Char token; suffix of a Float token (or 0)
    qsizetype TokenStart = 0;

    [[noreturn]] void Error(const QString& Message) const { throw EParserError(Message, Line); }

    void Enter()
    {
        if (++Nesting > MaxStreamNesting)
            Error(QStringLiteral("Objects nested too deeply"));
    }

    // Notes the position at which the next byte will be written together with the line of the
    // current token. It therefore has to be called before the construct writes anything and before
    // Next moves Line on. As the buffer only grows, the positions are in ascending order.
    void Mark()
    {
        if (FLines)
            FLines->append(TKMTextLine{W.Position(), Line});
    }

    static bool IdentStart(QChar C) { return C == QLatin1Char('_') || C.isLetter(); }
    static bool IdentChar(QChar C) { return C == QLatin1Char('_') || C.isLetterOrNumber(); }
    static bool IsDigit(QChar C) { return C.unicode() >= '0' && C.unicode() <= '9'; }
    static bool IsHex(QChar C)
    {
        const char16_t U = C.unicode();
        return (U >= '0' && U <= '9') || (U >= 'a' && U <= 'f') || (U >= 'A' && U <= 'F');
    }

    // Only the line feed counts as a new line, so a CR LF pair counts once. Other code that steps
    // over line feeds by itself, as ConvertBinary does, must count them too or later error lines
    // would be wrong.
    void SkipBlanks()
    {
        while (P < S.size()) {
            const QChar C = S.at(P);
            if (C == QLatin1Char('\n'))
                ++Line;
            else if (C.unicode() > ' ' && !C.isSpace())
                break;
            ++P;
        }
    }

    // Replaces the current token, so callers copy TokenText first if they still need it. At the
    // end of the text it sets Eof and can be called again with the same result.
    void Next()
    {
        SkipBlanks();
        TokenStart = P;
        TokenText.clear();
        TokenChar = QChar();
        if (P >= S.size()) {
            Token = TToken::Eof;
            return;
        }
        const QChar C = S.at(P);
        if (IdentStart(C)) {
            const qsizetype Start = P;
            while (P < S.size() && IdentChar(S.at(P)))
                ++P;
            TokenText = S.mid(Start, P - Start);
            Token = TToken::Symbol;
        } else if (C == QLatin1Char('\'') || C == QLatin1Char('#')) {
            // A minus sign belongs to a number only when a digit or $ follows. Otherwise it
            // becomes a Char token, which is how "-INF" reaches its own case in ConvertValue.
            ReadStringToken();
        } else if (IsDigit(C) || C == QLatin1Char('$')
                   || (C == QLatin1Char('-') && P + 1 < S.size()
                       && (IsDigit(S.at(P + 1)) || S.at(P + 1) == QLatin1Char('$')))) {
            ReadNumberToken();
        } else {
            TokenChar = C;
            Token = TToken::Char;
            ++P;
        }
    }

    // Joins all quoted and # pieces that touch into one token, so 'a'#13#10'b' is a single string
    // of four characters. A blank ends the token; longer strings are continued with a plus sign by
    // ConvertValue.
    void ReadStringToken()
    {
        Token = TToken::String;
        for (;;) {
            if (P < S.size() && S.at(P) == QLatin1Char('\'')) {
                ++P;
                for (;;) {
                    if (P >= S.size() || S.at(P) == QLatin1Char('\n') || S.at(P) == QLatin1Char('\r'))
                        Error(QStringLiteral("Unterminated string"));
                    if (S.at(P) == QLatin1Char('\'')) {
                        // A doubled quote stands for one quote in the value: 'It''s' gives It's.
                        // The look at the next character must come before the quote is taken as
                        // the closing one.
                        if (P + 1 < S.size() && S.at(P + 1) == QLatin1Char('\'')) {
                            TokenText.append(QLatin1Char('\''));
                            P += 2;
                            continue;
                        }
                        ++P;
                        break;
                    }
                    TokenText.append(S.at(P++));
                }
            } else if (P < S.size() && S.at(P) == QLatin1Char('#')) {
                ++P;
                const bool Hex = P < S.size() && S.at(P) == QLatin1Char('$');
                if (Hex)
                    ++P;
                const qsizetype Start = P;
                while (P < S.size() && (Hex ? IsHex(S.at(P)) : IsDigit(S.at(P))))
                    ++P;
                bool Ok = false;
                // With no digits after # the conversion fails and is reported as an invalid code.
                // Codes above 0xFFFF do not fit one QChar and are stored as a surrogate pair:
                // #$1F600 adds two units.
                const uint Code = S.mid(Start, P - Start).toUInt(&Ok, Hex ? 16 : 10);
                if (!Ok || Code > 0x10FFFF)
                    Error(QStringLiteral("Invalid character code"));
                if (Code > 0xFFFF) {
                    const char32_t U = Code;
                    TokenText.append(QString::fromUcs4(&U, 1));
                } else {
                    TokenText.append(QChar(char16_t(Code)));
                }
            } else {
                return;
            }
        }
    }

    // Reads the spelling only; the value is computed later by IntegerValue or ParseFloat, since
    // the type letter decides which of them applies.
    void ReadNumberToken()
    {
        const qsizetype Start = P;
        if (S.at(P) == QLatin1Char('-'))
            ++P;
        if (P < S.size() && S.at(P) == QLatin1Char('$')) {
            ++P;
            const qsizetype H = P;
            while (P < S.size() && IsHex(S.at(P)))
                ++P;
            if (P == H)
                Error(QStringLiteral("Number expected"));
            // Hexadecimal numbers return before the type letter is looked for, because c, d and f
            // are hex digits: $1F is 31, not 1 as a double.
            Token = TToken::Integer;
            TokenText = S.mid(Start, P - Start);
            return;
        }
        bool IsFloat = false;
        while (P < S.size() && IsDigit(S.at(P)))
            ++P;
        if (P + 1 < S.size() && S.at(P) == QLatin1Char('.') && IsDigit(S.at(P + 1))) {
            IsFloat = true;
            ++P;
            while (P < S.size() && IsDigit(S.at(P)))
                ++P;
        }
        if (P < S.size() && (S.at(P) == QLatin1Char('e') || S.at(P) == QLatin1Char('E'))) {
            // Q looks ahead so that P moves only when digits really follow the exponent letter.
            // For "1E-6" all of it is taken; for "12E" the number ends at 12 and E starts the next
            // token.
            qsizetype Q = P + 1;
            if (Q < S.size() && (S.at(Q) == QLatin1Char('+') || S.at(Q) == QLatin1Char('-')))
                ++Q;
            if (Q < S.size() && IsDigit(S.at(Q))) {
                IsFloat = true;
                P = Q;
                while (P < S.size() && IsDigit(S.at(P)))
                    ++P;
            }
        }
        TokenText = S.mid(Start, P - Start);
        // A type letter right after the number: s Single, c Currency, d Date, f Double.
        if (P < S.size() && QStringLiteral("sScCdDfF").contains(S.at(P))
            && (P + 1 >= S.size() || !IdentChar(S.at(P + 1)))) {
            TokenChar = S.at(P).toLower();
            ++P;
            IsFloat = true;
        }
        Token = IsFloat ? TToken::Float : TToken::Integer;
    }

    bool IsSymbol(const char* Keyword) const
    {
        return Token == TToken::Symbol && TokenText.compare(QLatin1String(Keyword), Qt::CaseInsensitive) == 0;
    }
    bool IsChar(char C) const { return Token == TToken::Char && TokenChar == QLatin1Char(C); }

    void ExpectChar(char C)
    {
        if (!IsChar(C))
            Error(QStringLiteral("'%1' expected").arg(QLatin1Char(C)));
        Next();
    }

    QString ExpectIdent()
    {
        if (Token != TToken::Symbol)
            Error(QStringLiteral("Identifier expected"));
        // Copied because Next clears TokenText.
        QString Result = TokenText;
        Next();
        return Result;
    }

    qint64 IntegerValue() const
    {
        QString T = TokenText;
        bool Negative = T.startsWith(QLatin1Char('-'));
        if (Negative)
            T.remove(0, 1);
        bool Ok = false;
        qint64 V = 0;
        if (T.startsWith(QLatin1Char('$'))) {
            // The full 64-bit pattern is accepted, so $FFFFFFFFFFFFFFFF gives -1.
            const quint64 U = T.mid(1).toULongLong(&Ok, 16);
            // Hexadecimal constants may use all 64 bits.
            V = qint64(U);
        } else {
            const quint64 U = T.toULongLong(&Ok, 10);
            // The negative range reaches one further than the positive one: 9223372036854775808 is
            // accepted only after a minus sign.
            if (Ok && U > quint64(std::numeric_limits<qint64>::max()) + (Negative ? 1 : 0))
                Ok = false;
            V = qint64(U);
        }
        if (!Ok)
            Error(QStringLiteral("Number out of range: %1").arg(TokenText));
        // Negating as unsigned avoids signed overflow for the lowest value: 2^63 subtracted from 0
        // wraps to 2^63, which converts to the minimum of qint64.
        return Negative ? qint64(0 - quint64(V)) : V;
    }

    template <class T>
    T ParseFloat(const QString& Text) const
    {
        const std::string Str = Text.toStdString();
        T V{};
        // from_chars ignores the process locale and rounds straight to T. The end pointer is
        // compared as well, so a text that is only partly a number is refused.
        const auto R = std::from_chars(Str.data(), Str.data() + Str.size(), V);
        if (R.ec == std::errc::result_out_of_range && R.ptr == Str.data() + Str.size()) {
            // from_chars refuses values below the normal range, which the writer writes for
            // denormals ("4E-4951"): they are read, correctly rounded, by the C library in
            // the "C" locale. Only a value too large for the type stays an error.
            const T Small = CLocaleStrToFloat<T>(Str);
            if (std::isfinite(Small))
                return Small;
        }
        if (R.ec != std::errc() || R.ptr != Str.data() + Str.size())
            Error(QStringLiteral("Invalid floating point number: %1").arg(Text));
        return V;
    }

    void ConvertObject()
    {
        Enter();
        quint8 Flags = 0;
        if (IsSymbol("inherited"))
            Flags = ffInherited;
        else if (IsSymbol("inline"))
            Flags = ffInline;
        else if (!IsSymbol("object"))
            Error(QStringLiteral("'object' expected"));
        // Marked while Line still belongs to the keyword and before the prefix is written, so the
        // entry points at the first byte of the object image.
        Mark();
        Next();
        QString Name;
        // The first identifier is the class unless a colon follows; then it was the object name
        // and the class comes next. The header is written only after it has been parsed
        // completely, because the prefix byte comes first in the stream and depends on whether a
        // position in brackets was found.
        QString ClassName = ExpectIdent();
        if (IsChar(':')) {
            Next();
            Name = ClassName;
            ClassName = ExpectIdent();
        }
        qint32 ChildPos = 0;
        if (IsChar('[')) {
            Next();
            if (Token != TToken::Integer)
                Error(QStringLiteral("Number expected"));
            const qint64 V = IntegerValue();
            if (V < std::numeric_limits<qint32>::min() || V > std::numeric_limits<qint32>::max())
                Error(QStringLiteral("Number out of range: %1").arg(TokenText));
            ChildPos = qint32(V);
            Flags |= ffChildPos;
            Next();
            ExpectChar(']');
        }
        W.WritePrefix(Flags, ChildPos);
        W.WriteStr(CheckShort(ClassName));
        W.WriteStr(CheckShort(Name));
        // Properties come before nested objects, so the first object keyword ends the property
        // list. Once that list is closed, the loop below accepts nothing but further objects or
        // end.
        while (!IsSymbol("end") && !IsSymbol("object") && !IsSymbol("inherited") && !IsSymbol("inline")) {
            if (Token == TToken::Eof)
                Error(QStringLiteral("'end' expected"));
            ConvertProperty();
        }
        W.WriteListEnd();
        while (!IsSymbol("end"))
            ConvertObject();
        W.WriteListEnd();
        Next();
        --Nesting;
    }

    void ConvertProperty()
    {
        if (Token != TToken::Symbol)
            Error(QStringLiteral("Identifier expected"));
        Mark();
        // A dotted name such as Font.Name is stored as a single string; it is not split into
        // nested objects here.
        QString Name = ExpectIdent();
        while (IsChar('.')) {
            Next();
            Name += QLatin1Char('.') + ExpectIdent();
        }
        W.WriteStr(CheckShort(Name));
        ExpectChar('=');
        ConvertValue(false);
    }

    // Names are stored as short strings: longer ones cannot be kept.
    QString CheckShort(const QString& Name) const
    {
        // The limit is on UTF-8 bytes, not characters: 128 letters of two bytes each make 256 and
        // are refused. WriteStr would silently cut such a name.
        if (Name.toUtf8().size() > 255)
            Error(QStringLiteral("Identifier too long"));
        return Name;
    }

    // InList: a list element, where Null would read as the end of the list.
    void ConvertValue(bool InList)
    {
        Enter();
        switch (Token) {
        case TToken::Integer:
            W.WriteInteger(IntegerValue());
            Next();
            break;
        case TToken::Float:
            ConvertFloat();
            Next();
            break;
        case TToken::String: {
            QString Value = TokenText;
            Next();
            // Pieces are gathered into one value before writing, so the writer chooses the string
            // form from the complete text.
            while (IsChar('+')) {
                Next();
                if (Token != TToken::String)
                    Error(QStringLiteral("String expected"));
                Value += TokenText;
                Next();
            }
            W.WriteString(Value);
            break;
        }
        case TToken::Symbol: {
            // Tested before the identifier path because INF and NAN are tokenized as ordinary
            // symbols.
            if (IsSpecialFloat(TokenText)) {
                WriteSpecialFloat(TokenText, false);
                Next();
                break;
            }
            if (InList && IsSymbol("Null"))
                Error(QStringLiteral("Null cannot stand in a list"));
            QString Ident = ExpectIdent();
            while (IsChar('.')) {
                Next();
                Ident += QLatin1Char('.') + ExpectIdent();
            }
            W.WriteIdent(CheckShort(Ident));
            break;
        }
        case TToken::Char:
            if (IsChar('['))
                ConvertSet();
            else if (IsChar('('))
                ConvertList();
            else if (IsChar('{'))
                ConvertBinary();
            else if (IsChar('<'))
                ConvertCollection();
            else if (IsChar('-') && S.mid(P, 3) == QLatin1String("INF")) {
                // "-INF" with the type letter of a single, date or double when it has one.
                qsizetype End = P + 3;
                if (End < S.size() && QStringView(u"sdf").contains(S.at(End))
                    && (End + 1 >= S.size() || !(S.at(End + 1).isLetterOrNumber() || S.at(End + 1) == QLatin1Char('_'))))
                    ++End;
                WriteSpecialFloat(S.mid(P, End - P), true);
                P = End;
                Next();
            } else
                Error(QStringLiteral("Invalid property value"));
            break;
        case TToken::Eof:
            Error(QStringLiteral("Unexpected end of text"));
        }
        --Nesting;
    }

    // "INF" or "NAN", as the writer puts them, with the type letter of a single, date or double
    // after them when the value had that type.
    static bool IsSpecialFloat(const QString& Word)
    {
        if (Word.size() != 3 && Word.size() != 4)
            return false;
        if (!Word.startsWith(QLatin1String("INF")) && !Word.startsWith(QLatin1String("NAN")))
            return false;
        return Word.size() == 3 || QStringView(u"sdf").contains(Word.at(3));
    }
    void WriteSpecialFloat(const QString& Word, bool Negative)
    {
        long double V = Word.startsWith(QLatin1String("NAN")) ? std::numeric_limits<long double>::quiet_NaN()
                                                              : std::numeric_limits<long double>::infinity();
        if (Negative)
            V = -V;
        // Without a type letter the value is extended. The casts keep infinities and NAN as they
        // are.
        switch (Word.size() == 4 ? Word.at(3).unicode() : u'\0') {
        case 's': W.WriteSingle(float(V)); break;
        case 'd': W.WriteDate(double(V)); break;
        case 'f': W.WriteDouble(double(V)); break;
        default: W.WriteFloat(V);
        }
    }

    void ConvertFloat()
    {
        QString Text = TokenText;
        const char16_t Suffix = TokenChar.unicode();
        switch (Suffix) {
        case 's':
            W.WriteSingle(ParseFloat<float>(Text));
            break;
        case 'd':
            W.WriteDate(ParseFloat<double>(Text));
            break;
        case 'f':
            W.WriteDouble(ParseFloat<double>(Text));
            break;
        case 'c': {
            // The text is the stored value (value * 10000); an integer is taken exactly.
            bool Ok = false;
            // Trying the integer first keeps all 64 bits. "12345c" is stored as 12345, while
            // "1.5c" fails here and is rounded to 2 below.
            const qint64 Raw = Text.toLongLong(&Ok);
            if (Ok) {
                W.WriteCurrency(Raw);
            } else {
                const long double V = std::round(ParseFloat<long double>(Text));
                // Both bounds are exact powers of two, so this guards the cast to qint64, which
                // would be undefined outside the range. The condition is written negated so that
                // NAN would fail it too.
                if (!(V > -9223372036854775808.0L && V < 9223372036854775808.0L))
                    Error(QStringLiteral("Number out of range: %1").arg(Text));
                W.WriteCurrency(qint64(V));
            }
            break;
        }
        default:
            W.WriteFloat(ParseFloat<long double>(Text));
        }
    }

    // Accepts "[]" as an empty set, but a comma must be followed by another identifier. Names are
    // collected and checked before anything is written. They cannot be empty, which matters
    // because an empty string ends a set in the stream.
    void ConvertSet()
    {
        Next();
        QStringList Idents;
        if (!IsChar(']')) {
            for (;;) {
                Idents.append(ExpectIdent());
                if (IsChar(']'))
                    break;
                ExpectChar(',');
            }
        }
        Next();
        for (const QString& Ident : Idents)
            CheckShort(Ident);
        W.WriteSet(Idents);
    }

    // Elements are separated by blanks alone; a comma is refused by ConvertValue as an invalid
    // value.
    void ConvertList()
    {
        Next();
        W.WriteListBegin();
        while (!IsChar(')')) {
            if (Token == TToken::Eof)
                Error(QStringLiteral("')' expected"));
            ConvertValue(true);
        }
        Next();
        W.WriteListEnd();
    }

    void ConvertBinary()
    {
        // Hex digits and blanks up to "}", read character by character: digit groups are no
        // tokens of their own.
        QByteArray Hex;
        // Starts at P, directly behind the brace, so Next must not have been called since the
        // brace became the current token.
        for (;;) {
            if (P >= S.size())
                Error(QStringLiteral("'}' expected"));
            const QChar C = S.at(P++);
            if (C == QLatin1Char('}'))
                break;
            if (C == QLatin1Char('\n'))
                ++Line;
            else if (IsHex(C))
                Hex.append(char(C.unicode()));
            else if (!C.isSpace())
                Error(QStringLiteral("Invalid binary value"));
        }
        // Two digits make a byte, so an odd count means one is missing. Digits may be split by
        // blanks anywhere, even inside a byte.
        if (Hex.size() % 2 != 0)
            Error(QStringLiteral("Invalid binary value"));
        W.WriteBinary(QByteArray::fromHex(Hex));
        Next();
    }

    // Mirrors the stream layout: the type byte, then for each item an optional order number and a
    // list of properties, then an end marker. At the end of the text the checks for item or for a
    // property name raise the error, so the loops cannot run on.
    void ConvertCollection()
    {
        Next();
        W.WriteValue(vaCollection);
        while (!IsChar('>')) {
            if (!IsSymbol("item"))
                Error(QStringLiteral("'item' expected"));
            Next();
            if (IsChar('[')) {
                Next();
                if (Token != TToken::Integer)
                    Error(QStringLiteral("Number expected"));
                W.WriteInteger(IntegerValue());
                Next();
                ExpectChar(']');
            }
            W.WriteListBegin();
            while (!IsSymbol("end"))
                ConvertProperty();
            W.WriteListEnd();
            Next();
        }
        Next();
        W.WriteListEnd();
    }
};

// The text of a component text file: a byte-order mark selects UTF-8 or UTF-16; without one
// the text is UTF-8, and a text that is no valid UTF-8 was saved in the ANSI code page (older
// files) and is read in that code page (the AnsiCodePage setting) instead of losing characters.
QString DecodeText(const QByteArray& Bytes)
{
    // The mark itself is dropped in each branch; left in, it would become a character in front of
    // the first keyword and stop the parser.
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3));
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder D(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return D.decode(QByteArrayView(Bytes).sliced(2));
    }
    return TEncoding::ANSI()->GetString(Bytes);
}

} // namespace

QString ExtendedToText(long double Value)
{
    // The 18 decimals mark the number as extended, as it carries no type letter.
    return FloatText(Value, 18, -5, 18);
}

QString DoubleToText(double Value)
{
    return FloatText(Value, 0, -5, 15);
}

QString SingleToText(float Value)
{
    return FloatText(Value, 0, -5, 15);
}

QString ObjectBinaryToText(const QByteArray& Binary)
{
    TReader R(Binary);
    return TBinaryToText(R).Convert();
}

void ObjectBinaryToText(QIODevice& Input, QIODevice& Output)
{
    TReader R(Input);
    const QString Text = TBinaryToText(R).Convert();
    // Moves the input to just behind the component, so that a caller can read what follows it in
    // the same device.
    R.SeekDevice();
    Output.write(Text.toUtf8());
}

QByteArray ObjectTextToBinary(const QString& Text, QList<TKMTextLine>* Lines)
{
    QByteArray Result;
    TTextToBinary(Text, Result, Lines).Convert();
    return Result;
}

QByteArray ObjectTextToBinary(const QString& Text)
{
    return ObjectTextToBinary(Text, nullptr);
}

void ObjectTextToBinary(QIODevice& Input, QIODevice& Output)
{
    // The whole input is parsed before the write, so a syntax error leaves Output untouched.
    Output.write(ObjectTextToBinary(DecodeText(Input.readAll())));
}

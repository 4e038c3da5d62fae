/*
 * Finds, counts and expands references to environment variables in text. The counting side encodes
 * a string to bytes, cuts it into tokens with TkmVarParser and matches runs of tokens.
 * ExpandEnvVars uses that count to decide whether $(Name) needs work, then hands its result to
 * ExpandEnvStrings, which finds %Name% by plain search without the tokenizer. The environment is
 * read anew by each function that needs it.
 */
#include "kmEnvVars.h"

#include "kmFileUtils.h"
#include "kmRtlCodecs.h"

#include <QBuffer>
#include <QProcessEnvironment>

namespace {
// The largest text that the "%" expansion gives back; beyond it the expansion fails.
constexpr qsizetype MaxExpandedLength = 32 * 1024 * 1024;

// A fill of the tokenizer's buffer must hold a line feed when it is full: the usable part of a
// full buffer ends after its last line feed. Checked on the whole stream before tokenizing.
void CheckLineLengths(QIODevice* Stream, TkmVarParser& Parser)
{
    // peek() leaves the stream's position alone, so the parser still reads from the start.
    const QByteArray Bytes = Stream->peek(Stream->bytesAvailable());
    qsizetype Pos = 0;
    // Each round jumps to just after the last line feed within one buffer length. Were the size 10
    // and the line feeds at 3 and 7, Pos would go from 0 to 8. A rest shorter than the buffer
    // needs no line feed.
    while (Bytes.size() - Pos >= kmParserBufferSize) {
        const qsizetype LastLf = Bytes.lastIndexOf('\n', Pos + kmParserBufferSize - 1);
        if (LastLf < Pos)
            Parser.ErrorStr(QStringLiteral("Line too long"));
        Pos = LastLf + 1;
    }
}
} // namespace

TkmVarParser::TkmVarParser(QIODevice* Stream) : TkmCustomParser(Stream, kmParserBufferSize)
{
    CheckLineLengths(Stream, *this);
    ReadEncoding();
}

char16_t TkmVarParser::NextToken()
{
    const int C = BeginToken();
    if (C < 0) {
        FToken = tkEnd;
        return FToken;
    }
    if (IsAsciiIdentStart(C)) {
        ScanIdentifier();
        FToken = tkSymbol;
    } else if (IsDigit(C)) {
        while (IsDigit(Cur()))
            ++FSourcePtr;
        FToken = tkInteger;
        // Signs, dots and exponent letters are taken in any order without checking the number's
        // form: "12" is tkInteger, but "1.5e-3" and also "12+3" are one tkFloat.
        for (int N = Cur(); N == '+' || N == '-' || N == '.' || IsDigit(N) || N == 'E' || N == 'e'; N = Cur()) {
            ++FSourcePtr;
            FToken = tkFloat;
        }
        const int S = Cur();
        // A type letter directly after the digits belongs to the number and makes it a tkFloat
        // even without a fraction, as in "5F".
        if (S == 'C' || S == 'D' || S == 'F' || S == 'S' || S == 'c' || S == 'd' || S == 'f' || S == 's') {
            FFloatType = static_cast<char16_t>(S);
            ++FSourcePtr;
            FToken = tkFloat;
        }
    } else if (C >= 0x80) {
        // Len receives the character's length in bytes. A character that is no letter is skipped
        // whole, since stopping inside it would make its remaining bytes look like tokens; its
        // first byte becomes the token type.
        int Len = 1;
        if (CharKindAt(0, Len, true) == ckLetter) {
            ScanIdentifier();
            FToken = tkSymbol;
        } else {
            FSourcePtr += Len;
            FToken = static_cast<char16_t>(C);
        }
    } else {
        FToken = ScanSingleCharacter();
    }
    return FToken;
}

void TokenizeVarText(TVarTokens& Tokens, const QString& Text, bool KeepBlanks, qint32 MaxTokens,
                     const TEncoding* Encoding)
{
    Tokens.clear();
    if (!Encoding)
        Encoding = DetectTextEncoding(Text);
    QByteArray Bytes;
    // Text beyond ANSI and ASCII goes in as UTF-8 with its preamble, by which the parser's
    // ReadEncoding can recognize it.
    if (Encoding && Encoding != TEncoding::ANSI() && Encoding != TEncoding::ASCII())
        Bytes = TEncoding::UTF8()->GetPreamble() + Text.toUtf8();
    else
        Bytes = WriteTextToBytes(Text, Encoding ? Encoding : TEncoding::ANSI(), false);
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    TkmVarParser Parser(&Stream);
    auto Collect = [&]() {
        TVarToken T;
        T.TokenString = Parser.TokenString();
        if (KeepBlanks)
            T.BlanksBeforeToken = Parser.TokenBlanks();
        T.TokenType = Parser.Token();
        Tokens.append(T);
    };
    // The first token is collected unconditionally, so an empty text gives a list with a single
    // tkEnd token. After that, tkEnd ends the loop and is not stored. MaxTokens of 0 or less means
    // no limit.
    Parser.NextToken();
    Collect();
    while (MaxTokens <= 0 || Tokens.size() < MaxTokens) {
        if (Parser.NextToken() == TkmCustomParser::tkEnd)
            break;
        Collect();
    }
}

qint32 CountVarRefs(const QString& Text, bool PercentSyntax, QStringList* Names, const TEncoding* Encoding)
{
    TVarTokens Tokens;
    // Blanks are kept because the matches below reject a name or closing sign that has blanks
    // before it.
    TokenizeVarText(Tokens, Text, true, 0, Encoding);
    qint32 Count = 0;
    qsizetype Mark = -1;
    for (qsizetype P = 0; P < Tokens.size(); ++P) {
        QString Name;
        if (!PercentSyntax) {
            if (P >= 3 && Tokens[P].TokenString == u")" && Tokens[P].BlanksBeforeToken.isEmpty()
                && Tokens[P - 1].TokenType == TkmCustomParser::tkSymbol && Tokens[P - 1].BlanksBeforeToken.isEmpty()
                && Tokens[P - 2].TokenString == u"(" && Tokens[P - 3].TokenString == u"$")
                Name = Tokens[P - 1].TokenString;
        } else if (P >= 2 && P > Mark + 2 && Tokens[P].TokenString == u"%" && Tokens[P].BlanksBeforeToken.isEmpty()
                   && Tokens[P - 1].TokenType == TkmCustomParser::tkSymbol && Tokens[P - 1].BlanksBeforeToken.isEmpty()
                   && Tokens[P - 2].TokenString == u"%") {
            Name = Tokens[P - 1].TokenString;
            // A closing "%" cannot open the next reference: "%A%B%" counts 1, with Mark at token 2
            // ruling out the match at token 4, while "%A%%B%" counts 2.
            Mark = P;
        }
        if (Name.isEmpty())
            continue;
        // Names collects each name once and keeps what the caller already had in it; Count
        // includes repeats.
        if (Names && !Names->contains(Name))
            Names->append(Name);
        ++Count;
    }
    return Count;
}

QString GetEnvVar(const QString& Name)
{
    return QProcessEnvironment::systemEnvironment().value(Name);
}

qint32 GetEnvironmentList(QStringList* List)
{
    const QStringList Entries = QProcessEnvironment::systemEnvironment().toStringList();
    if (List)
        *List = Entries;
    if (Entries.isEmpty())
        return 0;
    // The size of the environment as one block, with a terminator after each entry and one at the
    // end: "A=1" and "BC=2" give 1 + 4 + 5 = 10.
    qint32 Length = 1;
    for (const QString& E : Entries)
        Length += qint32(E.size()) + 1;
    return Length;
}

QString ExpandEnvStrings(const QString& Text)
{
    if (Text.isEmpty())
        return {};
    const QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // Names compared without regard to case: the first variable of a name wins.
    QHash<QString, QString> Values;
    for (const QString& Key : Env.keys()) {
        const QString Folded = Key.toUpper();
        if (!Values.contains(Folded))
            Values.insert(Folded, Env.value(Key));
    }
    QString Result;
    qsizetype Pos = 0;
    while (Pos < Text.size()) {
        const qsizetype Open = Text.indexOf(u'%', Pos);
        if (Open < 0) {
            Result += QStringView(Text).mid(Pos);
            break;
        }
        const qsizetype Close = Text.indexOf(u'%', Open + 1);
        if (Close < 0) {
            Result += QStringView(Text).mid(Pos);
            break;
        }
        Result += QStringView(Text).mid(Pos, Open - Pos);
        const QString Name = Text.mid(Open + 1, Close - Open - 1);
        // An empty name, from "%%", is never looked up, so both signs stay in the text.
        const auto It = Name.isEmpty() ? Values.constEnd() : Values.constFind(Name.toUpper());
        if (It != Values.constEnd()) {
            Result += It.value();
            Pos = Close + 1;
        } else {
            // Not a variable: the first "%" stays and the second may open the next reference.
            Result += u'%';
            Result += Name;
            // In "100% of %HOME%" the name " of " is unknown, so scanning resumes at the second
            // "%", which then opens HOME. Inserted values are not scanned again.
            Pos = Close;
        }
        if (Result.size() > MaxExpandedLength)
            return {};
    }
    if (Result.size() > MaxExpandedLength)
        return {};
    return Result;
}

QString ExpandEnvVars(const QString& Text)
{
    QString Result = Text;
    // Without a $(Name) reference the environment list need not be fetched.
    if (CountVarRefs(Result, false, nullptr, nullptr) > 0) {
        QStringList Entries;
        if (GetEnvironmentList(&Entries) > 0) {
            for (const QString& Entry : Entries) {
                const qsizetype Eq = Entry.indexOf(u'=');
                // Entries without a name before "=" cannot be referred to.
                if (Eq <= 0)
                    continue;
                const QString Ref = QStringLiteral("$(") + Entry.left(Eq) + u')';
                // This form respects case, unlike "%". An unknown name stays as written.
                Result.replace(Ref, Entry.mid(Eq + 1), Qt::CaseSensitive);
            }
        }
    }
    // Runs last, so "%" references inside values inserted above are expanded too.
    return ExpandEnvStrings(Result);
}

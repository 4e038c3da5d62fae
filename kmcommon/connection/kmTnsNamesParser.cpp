/*
 * Turns an alias file into a list of names in two passes. The first decodes the file, converts it
 * to the system code page and runs the tokenizer over it, collecting tokens without comments. The
 * second walks that list, counting parentheses to tell aliases from the names inside their
 * descriptions. Only a failure to open or read the file reaches the caller as an exception.
 */
#include "kmTnsNamesParser.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>

TkmTnsNamesParser::TkmTnsNamesParser(QIODevice* Stream, qint32 BufferSize)
    : TKMTextTokenizer(Stream, BufferSize)
{
}

// Picks a scanner by the first character at FTokenPtr and moves FSourcePtr past the token. At the
// end of the input it returns 0 and leaves FSourcePtr alone.
char16_t TkmTnsNamesParser::ReadToken()
{
    const qint64 P = FTokenPtr;
    char16_t Type = 0;
    switch (Peek(P)) {
    case -1:
        return 0;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        FSourcePtr = ScanNumber(P + 1, Type, false);
        break;
    case '#':
        FSourcePtr = ScanToLineEnd(P + 1);
        Type = 6;
        break;
    case '\'':
        FSourcePtr = ScanQuoted(P, '\'', false, true);
        Type = 2;
        break;
    case '"':
        FSourcePtr = ScanPast(P + 1, '"');
        Type = 2;
        break;
    default:
        FSourcePtr = ScanSymbolOrChar(P, Type);
    }
    return Type;
}

TTnsNames GetTnsNames(const QString& FileName, qint32 BufferSize)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EKMParserError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
    const QByteArray Raw = File.readAll();
    // readAll has no failure result of its own, so a read that broke off shows only in the file's
    // error state.
    if (File.error() != QFileDevice::NoError)
        throw EKMParserError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, File.errorString()));

    // The byte-order mark decides the encoding; without one the text is in the system code
    // page. The tokenizer then reads the text in the system code page.
    QString Text;
    // The mark itself is cut off (3 bytes for UTF-8, 2 for UTF-16), or it would become part of the
    // first token.
    if (Raw.startsWith("\xEF\xBB\xBF"))
        Text = QString::fromUtf8(Raw.constData() + 3, Raw.size() - 3);
    else if (Raw.startsWith("\xFF\xFE"))
        Text = QStringDecoder(QStringDecoder::Utf16LE)(Raw.mid(2));
    else if (Raw.startsWith("\xFE\xFF"))
        Text = QStringDecoder(QStringDecoder::Utf16BE)(Raw.mid(2));
    else
        Text = QString::fromLocal8Bit(Raw);
    QByteArray Bytes = Text.toLocal8Bit();
    // QBuffer works on Bytes itself, so Bytes must outlive Stream, and Stream must outlive Parser.
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);

    TTnsNamesTokens Tokens;
    TkmTnsNamesParser Parser(&Stream, BufferSize);
    try {
        for (char16_t T = Parser.NextToken(); T != 0; T = Parser.NextToken())
            if (T != 6)
                Tokens.append({Parser.TokenString(), T, Parser.TokenBlanks()});
    } catch (const EKMParserError&) {
        // The aliases read so far are the answer.
    }

    // An alias is a symbol, "=" and the opening parenthesis of its description; names inside
    // a description stand deeper.
    TTnsNames Names;
    int Depth = 0;
    for (qsizetype I = 0; I < Tokens.size(); ++I) {
        const QString& S = Tokens[I].TokenString;
        if (S == QLatin1String("("))
            ++Depth;
        else if (S == QLatin1String(")"))
            --Depth;
        // A closing parenthesis too many ends the scan; the names found before it are kept.
        if (Depth < 0)
            break;
        // In A = (X = (Y = 1)) the first "(" raises Depth to 1 and yields A; the second raises it
        // to 2, so X is passed over.
        if (Depth == 1 && I >= 2 && Tokens[I - 1].TokenString == QLatin1String("=") &&
            Tokens[I - 2].TokenType == 1)
            Names.append({Tokens[I - 2].TokenString, {}, {}, {}, {}});
    }
    return Names;
}

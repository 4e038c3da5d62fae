// The markup scanner over HTML and XML, plain and in detail, and what is built on it: the token
// arrays of HTML templates (blanks and comments kept, the special comments' inner texts), the
// elements picked out by tag, class and path.
#include "kmFuzzSupport.h"

#include "kmHTMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    QByteArray Bytes = kmfuzz::Bytes(Data, Size);
    for (const bool Details : {false, true}) {
        try {
            QBuffer Buffer(&Bytes);
            Buffer.open(QIODevice::ReadOnly);
            // A small buffer makes tokens cross buffer ends.
            TkmHTMLParser Parser(&Buffer, Details, 64);
            for (int K = 0; K < 1000000 && Parser.Token() != 0; ++K) {
                (void)Parser.TokenString();
                Parser.NextToken();
            }
        } catch (const std::exception&) {
        }
    }
    try {
        // A template as the HTML export reads it: blanks and comments kept, the encoding from
        // the byte order mark.
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::ReadOnly);
        THTMLTokens Tokens;
        TkmTextEncoding Found;
        GetHTMLTokensFromStream(Tokens, &Buffer, false, true, true, Found);
        for (const THTMLToken& T : Tokens) {
            if (T.TokenType == TkmHTMLParser::tkComment)
                (void)GetCommentText(T.TokenString);
            else if (T.TokenType == TkmHTMLParser::tkTag)
                (void)GetTagText(T.TokenString);
        }
        (void)HTMLTokensToString(Tokens, 0, -1);
        (void)HTMLTokensToString(Tokens, int(Tokens.size() / 2), -1);
        const QString Text = kmfuzz::Text(Data, Size);
        THTMLTokens Detected;
        GetHTMLTokens(Detected, Text, false, false, false, true, std::nullopt, 64);
        for (const QString& Path : {QStringLiteral("/html/body"), QStringLiteral("/table"), QStringLiteral("/")}) {
            (void)GetElementTokens(Detected, Path);
            (void)GetHTMLTokensMatrix(Detected, Path);
        }
        QStringList Lines;
        for (const QString& Tag : {QStringLiteral("ul"), QStringLiteral("table"), QStringLiteral("p")}) {
            (void)GetElementContent(Text, Tag, QStringLiteral("version_descr"), QString(), true, std::nullopt);
            (void)GetElementItems(Text, Tag, Lines, QString(), QStringLiteral("a"), false, QStringConverter::Utf8);
        }
    } catch (const std::exception&) {
    }
    return 0;
}

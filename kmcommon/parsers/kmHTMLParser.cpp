/*
 * Splits markup into tokens and picks elements out of the token lists. Creating the scanner
 * already reads the first token, and NextToken then moves on until it returns tkEnd. GetHTMLTokens
 * drives the scanner over a decoded text that it feeds back as UTF-8 bytes in memory; the file
 * routine hands over to the stream routine, which decodes the bytes and ends in GetHTMLTokens.
 * GetElementContent and GetElementItems start from text and tokenize it themselves, while
 * GetElementTokens and GetHTMLTokensMatrix walk a list the caller already has.
 */
#include "kmHTMLParser.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <limits>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

bool IsBlankChar(QChar C)
{
    // Control characters count as blank along with the space; a no-break space (160) does not.
    return C.unicode() <= 32;
}

// The encoding named in a charset declaration: UTF-8 and UTF-16 names give those encodings,
// "ASCII" gives 7-bit text, anything else the system code page.
QStringConverter::Encoding EncodingOfCharsetName(const QString& Name)
{
    const QString N = Name.trimmed().toUpper();
    if (N == QLatin1String("UTF-8") || N == QLatin1String("UTF8"))
        return QStringConverter::Utf8;
    if (N == QLatin1String("UTF-16") || N == QLatin1String("UTF16") || N == QLatin1String("UTF-16LE")
        || N == QLatin1String("UNICODELITTLE"))
        return QStringConverter::Utf16LE;
    if (N == QLatin1String("UTF-16BE") || N == QLatin1String("UNICODEBIG"))
        return QStringConverter::Utf16BE;
    if (N == QLatin1String("ASCII"))
        return QStringConverter::Latin1;
    // Any other name, for instance "WINDOWS-1252", and an empty one end here.
    return QStringConverter::System;
}

// The encoding declared by the first "<meta" tag among the first 4096 characters whose
// content="..." value holds "charset=NAME"; the system code page when there is none.
QStringConverter::Encoding DeclaredEncoding(const QString& Text)
{
    const QString Head = Text.left(4096);
    qsizetype From = 0;
    for (;;) {
        const qsizetype At = Head.indexOf(QLatin1String("<meta"), From, Qt::CaseInsensitive);
        if (At < 0)
            break;
        // Steps over the five characters of the match, so a tag that is passed over is not found
        // again and the loop ends.
        From = At + 5;
        // The closing ">" is looked for in the whole text, not in Head, so a tag that starts
        // before character 4096 and ends behind it is still read completely.
        const qsizetype Close = Text.indexOf(u'>', At);
        const QString Inner = (Close < 0 ? Text.mid(At) : Text.mid(At, Close - At)).toLower();
        const qsizetype Content = Inner.indexOf(QLatin1String("content=\""));
        if (Content < 0)
            continue;
        const qsizetype ValueStart = Content + 9;
        const qsizetype ValueEnd = Inner.indexOf(u'"', ValueStart);
        // A length of -1 takes the rest of the tag when the closing quote is absent.
        const QString Value = Inner.mid(ValueStart, ValueEnd < 0 ? -1 : ValueEnd - ValueStart);
        const qsizetype Charset = Value.indexOf(QLatin1String("charset="));
        if (Charset < 0)
            continue;
        // With the value "text/html; charset=utf-8" the match is at 11, so the name starts at 19.
        // It runs to the next ";" or blank, or to the end, and gives "utf-8".
        QString Name = Value.mid(Charset + 8);
        qsizetype End = 0;
        while (End < Name.size() && Name[End] != u';' && !IsBlankChar(Name[End]))
            ++End;
        Name.truncate(End);
        return EncodingOfCharsetName(Name);
    }
    return QStringConverter::System;
}

// The name by which paths and row elements are matched: empty for texts, else the tag's
// inner text in lower case (attributes included).
QString TokenName(const THTMLToken& Token)
{
    if (Token.TokenType == TkmHTMLParser::tkText)
        return QString();
    // Because attributes stay in the name, a tag written as tr class="a" does not equal the plain
    // name "tr".
    return GetTagText(Token.TokenString).toLower();
}

} // namespace

// Both offsets start at the largest value, meaning that no failed search is known yet. They must
// be set before the body runs, since NextToken may reach ScanMarkup, which compares against them.
TkmHTMLParser::TkmHTMLParser(QIODevice* Stream, bool ParseDetails, int BufferSize)
    : TkmCustomParser(Stream, BufferSize),
      FParseDetails(ParseDetails),
      FNoTagEndFrom(std::numeric_limits<qint64>::max()),
      FNoCommentEndFrom(std::numeric_limits<qint64>::max())
{
    ReadEncoding();
    // The first token is thus available from Token() at once; a caller that began with NextToken
    // would skip it.
    NextToken();
}

char16_t TkmHTMLParser::NextToken()
{
    const int C = BeginToken();
    char16_t T = tkEnd;
    if (C < 0) {
        T = tkEnd;
    } else if (C == '<') {
        // Markup is tested before the mode, so tags and comments come out whole in detail mode
        // too.
        T = ScanMarkup();
    } else if (!FParseDetails) {
        // The first byte is known not to be "<", so it can be taken unseen. Blanks in front of the
        // next "<" stay part of the text token.
        ++FSourcePtr;
        ScanTo('<');
        T = tkText;
    } else if (ScanWordOrNumber(C, T)) {
        // identifier, number or a character outside ASCII
    } else if (C == '"') {
        T = ScanString();
    } else {
        T = ScanSingleCharacter();
    }
    FToken = T;
    return T;
}

char16_t TkmHTMLParser::ScanMarkup()
{
    // A position in the stream, not in the buffer, so that it can be compared with offsets
    // remembered from earlier tokens.
    const qint64 Start = FOrigin + FTokenPtr;
    const bool Comment = PeekAt(1) == '!' && PeekAt(2) == '-' && PeekAt(3) == '-';
    // A comment needs a ">" as well, so a failed search for a tag end rules out comment ends too;
    // the reverse does not hold, which is why there are two offsets.
    if (Comment) {
        // The first ">" preceded by "--"; the dashes of "<!--" count, so "<!-->" is whole.
        if (Start < FNoCommentEndFrom && Start < FNoTagEndFrom) {
            FSourcePtr = FTokenPtr + 4;
            while (ScanTo('>')) {
                const bool Closes = FBuf[FSourcePtr - 1] == '-' && FBuf[FSourcePtr - 2] == '-';
                ++FSourcePtr;
                if (Closes)
                    return tkComment;
            }
            // Tokens are read forwards, so markup starting later cannot find an end either. If the
            // search from offset 10 fails, markup at 25 skips its own; without this, a text with
            // many unclosed openers would be scanned to its end once for each of them.
            FNoCommentEndFrom = Start;
        }
    } else if (Start < FNoTagEndFrom) {
        FSourcePtr = FTokenPtr + 1;
        if (ScanTo('>')) {
            ++FSourcePtr;
            return tkTag;
        }
        FNoTagEndFrom = Start;
    }
    // Markup that never closes is kept as text rather than dropped.
    FSourcePtr = FTokenPtr + 1;
    // The failed search may have moved FSourcePtr far ahead, so it was set back to just behind the
    // "<"; the text after it is then tokenized normally.
    if (FParseDetails)
        return '<';
    ScanTo('<');
    return tkText;
}

char16_t TkmHTMLParser::ScanString()
{
    ++FSourcePtr;
    for (;;) {
        const int C = Cur();
        // A string has to close on its own line; reaching a line break or the end of the data
        // raises an error.
        if (C < 0 || C == '\r' || C == '\n')
            Error(QStringLiteral("Invalid string constant"));
        ++FSourcePtr;
        if (C == '"') {
            // Two quotes in a row stand for one and do not end the string: "a""b" is a single
            // token of six characters. At the last quote no further quote follows, and the loop
            // stops just behind it.
            if (Cur() != '"')
                break;
            ++FSourcePtr;
        }
    }
    return tkString;
}

void GetHTMLTokens(THTMLTokens& Tokens, const QString& Text, bool ParseDetails, bool KeepBlanks,
                   bool KeepComments, bool DetectEncoding, TkmTextEncoding Encoding, int BufferSize)
{
    Tokens.clear();
    // A given encoding takes precedence; the declaration in the text is consulted just when the
    // caller passed none.
    if (DetectEncoding && !Encoding)
        Encoding = DeclaredEncoding(Text);
    // The text is already decoded and goes in as UTF-8 bytes in every case; the encoding decides
    // only whether a byte-order mark is put in front. UTF-16 names therefore lead to marked UTF-8
    // as well.
    bool Utf8 = Encoding && *Encoding != QStringConverter::System && *Encoding != QStringConverter::Latin1;
    // The system code page is UTF-8 here: a text that begins with a byte-order mark character
    // would read as marked UTF-8 and lose that character, so it is fed as marked UTF-8 itself.
    if (Text.startsWith(QChar(0xFEFF)))
        Utf8 = true;
    QByteArray Bytes = Utf8 ? kUtf8Bom + Text.toUtf8() : Text.toUtf8();
    // The buffer reads straight from Bytes without a copy, so Bytes must outlive it and stay
    // unchanged while the parser runs.
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    try {
        TkmHTMLParser Parser(&Buffer, ParseDetails, BufferSize);
        // The token read at creation is always considered, also when it is the end.
        char16_t T = Parser.Token();
        for (;;) {
            // With KeepComments off, a text made up of one comment alone leaves the list empty.
            if (T != TkmHTMLParser::tkComment || KeepComments) {
                THTMLToken Token;
                Token.TokenString = Parser.TokenString();
                Token.TokenType = T;
                if (KeepBlanks)
                    Token.BlanksBeforeToken = Parser.TokenBlanks();
                Tokens.append(std::move(Token));
            }
            // Ends the loop when the very first token was the end, which has then been listed. An
            // end reached later stops below before it is added, so it does not appear in the list.
            if (T == TkmHTMLParser::tkEnd)
                break;
            T = Parser.NextToken();
            if (T == TkmHTMLParser::tkEnd)
                break;
        }
    } catch (const EkmParserError&) {
        // The tokens read so far stand.
    }
}

void GetHTMLTokensFromStream(THTMLTokens& Tokens, QIODevice* Stream, bool ParseDetails,
                             bool KeepBlanks, bool KeepComments, TkmTextEncoding& AEncoding)
{
    // A sequential stream cannot be repositioned and is read from where it stands.
    if (!Stream->isSequential())
        Stream->seek(0);
    const QByteArray All = Stream->readAll();
    QString Text;
    if (All.startsWith(kUtf8Bom)) {
        AEncoding = QStringConverter::Utf8;
        Text = QString::fromUtf8(All.constData() + 3, All.size() - 3);
    } else if (All.startsWith("\xFF\xFE") || All.startsWith("\xFE\xFF")) {
        AEncoding = All.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        QStringDecoder Decoder(*AEncoding, QStringDecoder::Flag::Stateless);
        // The two bytes of the mark are cut off, so they do not turn up as a character of the
        // text.
        Text = Decoder.decode(QByteArrayView(All).sliced(2));
    } else {
        AEncoding = QStringConverter::System;
        Text = kmDecodeAnsiBytes(All.constData(), static_cast<int>(All.size()));
    }
    // Detection is off: the encoding comes from the byte-order mark alone, and a charset declared
    // in the markup has no influence here.
    GetHTMLTokens(Tokens, Text, ParseDetails, KeepBlanks, KeepComments, false, AEncoding);
}

void GetHTMLTokensFromFile(THTMLTokens& Tokens, const QString& FileName, bool ParseDetails,
                           bool KeepBlanks, bool KeepComments, TkmTextEncoding& AEncoding)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EkmFileOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
    GetHTMLTokensFromStream(Tokens, &File, ParseDetails, KeepBlanks, KeepComments, AEncoding);
}

QString HTMLTokensToString(const THTMLTokens& Tokens, int FromIndex, int ToIndex)
{
    const int Last = static_cast<int>(Tokens.size()) - 1;
    // Also covers an empty list, where Last is -1 and a start index of 0 lies behind it.
    if (FromIndex > Last)
        return QString();
    if (ToIndex == -1 || ToIndex > Last)
        ToIndex = Last;
    QString Result;
    for (int I = std::max(FromIndex, 0); I <= ToIndex; ++I) {
        // The result matches the source text only if the tokens were read with blanks kept.
        Result += Tokens[I].BlanksBeforeToken;
        Result += Tokens[I].TokenString;
    }
    return Result;
}

QString GetTagText(const QString& S)
{
    const QString T = S.trimmed();
    if (T.size() < 2)
        return QString();
    QString Inner = T.mid(1, T.size() - 2).trimmed();
    if (Inner.endsWith(u'/'))
        Inner.chop(1);
    return Inner;
}

QString GetCommentText(const QString& S)
{
    // Drops the four characters of the opener and the three of the closer. The shortest comment
    // has five characters in all; one is left after the first cut, and chop then empties the
    // string.
    QString T = S.trimmed().mid(4);
    T.chop(3);
    return T.trimmed();
}

QString GetElementContent(const QString& Text, const QString& TagName, const QString& ClassName,
                          const QString& Id, bool DetectEncoding, TkmTextEncoding Encoding)
{
    THTMLTokens Tokens;
    // Blanks and comments are kept so that the content can be joined again as it was written.
    GetHTMLTokens(Tokens, Text.trimmed(), false, true, true, DetectEncoding, Encoding);
    if (Tokens.size() < 3)
        return QString();
    const QString Tag = TagName.trimmed().toLower();
    // The whole attribute is searched for, double quotes included and case ignored: "a" finds
    // class="a" but not class="a b".
    const QString ClassText = ClassName.isEmpty() ? QString() : QStringLiteral("class=\"%1\"").arg(ClassName.toLower());
    const QString IdText = Id.isEmpty() ? QString() : QStringLiteral("id=\"%1\"").arg(Id.toLower());

    qsizetype I = 0;
    for (; I < Tokens.size(); ++I) {
        const THTMLToken& Token = Tokens[I];
        if (Token.TokenType != TkmHTMLParser::tkTag)
            continue;
        QString Inner = Token.TokenString.mid(1, Token.TokenString.size() - 2).trimmed();
        const bool SelfClosing = Inner.endsWith(u'/');
        QString Name;
        if (SelfClosing) {
            Inner.chop(1);
            Name = Inner;
        } else {
            qsizetype End = 0;
            while (End < Inner.size() && !IsBlankChar(Inner[End]))
                ++End;
            Name = Inner.left(End);
        }
        if (Name.trimmed().toLower() != Tag)
            continue;
        const QString Lower = Token.TokenString.toLower();
        if (!ClassText.isEmpty() && !Lower.contains(ClassText))
            continue;
        if (!IdText.isEmpty() && !Lower.contains(IdText))
            continue;
        if (SelfClosing)
            return QString();
        break;
    }
    if (I >= Tokens.size())
        return QString();

    // The content runs to the first closing tag of that name (nesting is not counted).
    const QString Closing = u'/' + Tag;
    QString Result;
    // Starts behind the opening tag. When no closing tag follows, everything up to the end is
    // returned.
    for (++I; I < Tokens.size(); ++I) {
        const THTMLToken& Token = Tokens[I];
        if (Token.TokenType == TkmHTMLParser::tkTag && GetTagText(Token.TokenString).toLower() == Closing)
            break;
        Result += Token.BlanksBeforeToken;
        Result += Token.TokenString;
    }
    return Result;
}

bool GetElementItems(const QString& Text, const QString& TagName, QStringList& List,
                     const QString& ClassName, const QString& Id, bool DetectEncoding,
                     TkmTextEncoding Encoding)
{
    List.clear();
    const QString Content = GetElementContent(Text, TagName, ClassName, Id, DetectEncoding, Encoding);
    if (Content.isEmpty())
        return false;
    THTMLTokens Tokens;
    GetHTMLTokens(Tokens, Content, false, true, true, false, Encoding);
    // A list of one or two tokens yields no lines, so an element holding nothing but plain text
    // returns false.
    if (Tokens.size() <= 2)
        return false;

    const QString Tag = TagName.trimmed();
    const bool Bulleted = Tag.compare(QLatin1String("ul"), Qt::CaseInsensitive) == 0;
    auto Clean = [Bulleted](QString Line) {
        // Line breaks of the source go first, because the breaks put in for the br tags below
        // would otherwise be removed with them.
        Line.remove(u'\r');
        Line.remove(u'\n');
        for (const char* Br : {"<br>", "<br/>", "<br />"})
            Line.replace(QLatin1String(Br), QLatin1String("\r\n"), Qt::CaseInsensitive);
        // One pass only halves a run of blanks, so it is repeated: four blanks become two, then
        // one.
        while (Line.contains(QLatin1String("  ")))
            Line.replace(QLatin1String("  "), QLatin1String(" "));
        if (Bulleted)
            Line.prepend(QLatin1String("- "));
        return Line;
    };

    if (Tag.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0) {
        bool InRow = false;
        QString Row;
        int Cells = 0;
        // Row collects the text of one table row and is added to the list at the closing tr tag; a
        // row that is never closed adds no line. Cells "A", "B" and "C" build "A", then "A:", "A:
        // B" and "A: B / C".
        for (const THTMLToken& Token : Tokens) {
            if (Token.TokenType == TkmHTMLParser::tkTag) {
                const QString Lower = Token.TokenString.toLower();
                if (!InRow) {
                    InRow = Lower.startsWith(QLatin1String("<tr"));
                } else if (Lower == QLatin1String("</tr>")) {
                    List.append(Clean(Row));
                    Row.clear();
                    Cells = 0;
                    InRow = false;
                } else if (Lower.startsWith(QLatin1String("<td"))) {
                    if (++Cells == 2)
                        Row += u':';
                } else if (Lower == QLatin1String("<br>") || Lower == QLatin1String("<br/>")
                           || Lower == QLatin1String("<br />")) {
                    // The break is stored as a tag because Clean strips raw line breaks and turns
                    // this tag into one. Breaks ahead of any text in the row are dropped.
                    if (!Row.isEmpty())
                        Row += QLatin1String("<br>");
                }
            } else if (Token.TokenType == TkmHTMLParser::tkText) {
                // Cells after the first are set apart: "A: B / C".
                if (!Token.TokenString.isEmpty() && !Row.isEmpty()) {
                    if (Cells == 2)
                        Row += u' ';
                    else if (Cells >= 3)
                        Row += QLatin1String(" / ");
                }
                Row += Token.TokenString;
            }
        }
    } else {
        // Each text token becomes its own line, so a list item with a bold word in its middle
        // gives three lines.
        for (const THTMLToken& Token : Tokens) {
            if (Token.TokenType == TkmHTMLParser::tkText)
                List.append(Clean(Token.TokenString));
        }
    }
    return !List.isEmpty();
}

THTMLTokens GetElementTokens(const THTMLTokens& Tokens, const QString& Path)
{
    THTMLTokens Result;
    if (Tokens.isEmpty())
        return Result;
    QStringList Names = Path.split(u'/', Qt::SkipEmptyParts);
    if (Names.isEmpty())
        return Tokens;
    for (QString& Name : Names)
        Name = Name.toLower();
    const QString& Last = Names.last();
    const QString Closing = u'/' + Last;
    // Matched counts the path names found so far. The tag that matches the last name is consumed
    // there, so Depth starts at 0 inside the element.
    qsizetype Matched = 0;
    int Depth = 0;
    for (const THTMLToken& Token : Tokens) {
        const QString Name = TokenName(Token);
        // The path's names need only appear in this order.
        if (Matched < Names.size()) {
            if (Name == Names[Matched])
                ++Matched;
            continue;
        }
        // Nested elements of the same name are counted, so their closing tags do not end the
        // result. For the path "b" and the tokens b, t, b, u, /b, v, /b, Depth goes to 1 and back
        // to 0, and the last /b stops the loop; t, b, u, /b, v are returned.
        if (Name == Last) {
            ++Depth;
        } else if (Name == Closing) {
            if (Depth == 0)
                break;
            --Depth;
        }
        Result.append(Token);
    }
    return Result;
}

THTMLTokensMatrix GetHTMLTokensMatrix(const THTMLTokens& Tokens, const QString& Path)
{
    THTMLTokensMatrix Result;
    const THTMLTokens Inner = GetElementTokens(Tokens, Path);
    if (Inner.isEmpty())
        return Result;
    // The first token inside the element names the rows, so it has to be a row's opening tag, and
    // the other rows must be written alike, attributes included. The row tags themselves are left
    // out of the lists.
    const QString Row = TokenName(Inner.first());
    const QString Closing = u'/' + Row;
    for (qsizetype I = 0; I < Inner.size(); ++I) {
        const QString Name = TokenName(Inner[I]);
        if (Name == Row) {
            // An empty row element (or one at the very end) starts nothing.
            if (I + 1 < Inner.size() && TokenName(Inner[I + 1]) != Closing)
                Result.append(THTMLTokens());
            continue;
        }
        if (Name == Closing)
            continue;
        // An empty first row starts no list, and last() must not be called on an empty result;
        // tokens met before any list exists are dropped.
        if (!Result.isEmpty())
            Result.last().append(Inner[I]);
    }
    return Result;
}

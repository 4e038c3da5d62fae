#include "KMSQLParser.h"
#include "kmTypes_Fields.h"

#include <QBuffer>
#include <QSet>

#include <array>
#include <functional>

TKMSQLParser::TKMSQLParser(QIODevice* Stream, qint32 BufferSize)
    : TKMTextTokenizer(Stream, BufferSize)
{
}

qint64 TKMSQLParser::ScanClosedQuote(qint64 Pos, char Quote, bool BackslashEscapes)
{
    ++Pos;
    for (;;) {
        const int C = Peek(Pos);
        if (C < 0) {
            FUnterminated = true;
            return Pos;
        }
        ++Pos;
        if (C == uchar(Quote)) {
            if (Peek(Pos) != uchar(Quote))
                return Pos;
            ++Pos;
        } else if (BackslashEscapes && C == '\\') {
            if (Peek(Pos) < 0) {
                FUnterminated = true;
                return Pos;
            }
            ++Pos;
        }
    }
}

qint64 TKMSQLParser::ScanBlockComment(qint64 Pos)
{
    // PostgreSQL nests block comments: "/* a /* b */ c */" is one comment.
    int Depth = 1;
    while (Depth > 0) {
        const int C = Peek(Pos);
        if (C < 0) {
            FUnterminated = true;
            return Pos;
        }
        ++Pos;
        if (C == '*' && Peek(Pos) == '/') {
            ++Pos;
            --Depth;
        } else if (C == '/' && Peek(Pos) == '*' && FDBDrv == ddPGSQL) {
            ++Pos;
            ++Depth;
        }
    }
    return Pos;
}

namespace {

bool IsDollarTagStart(int C)
{
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0x80;
}

bool IsDollarTagChar(int C) { return IsDollarTagStart(C) || (C >= '0' && C <= '9'); }

} // namespace

qint64 TKMSQLParser::ScanDollarQuote(qint64 Pos)
{
    // "$tag$" opens a string that only the same "$tag$" closes ("$$" has an empty tag).
    qint64 TagEnd = Pos + 1;
    if (IsDollarTagStart(Peek(TagEnd)))
        while (IsDollarTagChar(Peek(TagEnd)))
            ++TagEnd;
    if (Peek(TagEnd) != '$')
        return -1;
    ++TagEnd;
    QByteArray Tag;
    for (qint64 I = Pos; I < TagEnd; ++I)
        Tag.append(char(Peek(I)));
    for (qint64 Q = TagEnd;; ++Q) {
        const int C = Peek(Q);
        if (C < 0) {
            FUnterminated = true;
            return Q;
        }
        if (C != '$')
            continue;
        qsizetype I = 1;
        while (I < Tag.size() && Peek(Q + I) == uchar(Tag[I]))
            ++I;
        if (I == Tag.size())
            return Q + I;
    }
}

char16_t TKMSQLParser::ReadToken()
{
    const qint64 P = FTokenPtr;
    const int C = Peek(P);
    if (C < 0)
        return SQLTok::EndOfText;
    char16_t Type = char16_t(C);
    qint64 End = P + 1;
    switch (C) {
    case '-': {
        // MariaDB and MySQL read "--" as a comment only before a blank or a control character
        // (or at the end of the text): "1 --1" is a subtraction there.
        const int After = Peek(P + 2);
        if (Peek(P + 1) == '-' && (FDBDrv != ddMYSQL || After <= 32 || After == 127)) {
            End = ScanToLineEnd(P + 2);
            Type = SQLTok::Comment;
        } else {
            End = ScanNumber(P + 1, Type, true);
        }
        break;
    }
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        End = ScanNumber(P + 1, Type, true);
        break;
    case '/':
        if (Peek(P + 1) == '*') {
            const int Bang = Peek(P + 2);
            if (FDBDrv == ddMYSQL && (Bang == '!' || (Bang == 'M' && Peek(P + 3) == '!'))) {
                // "/*!" and "/*M!" (with a version number) open text that the server runs:
                // only the marker is a comment, what follows is read as code, and the closing
                // "*/" as the characters it is.
                End = P + (Bang == '!' ? 3 : 4);
                while (Peek(End) >= '0' && Peek(End) <= '9')
                    ++End;
            } else {
                End = ScanBlockComment(P + 2);
            }
            Type = SQLTok::Comment;
        }
        break;
    case '\'':
        // MySQL reads a backslash in a string as an escape: 'O\'Brien' is one string.
        End = ScanClosedQuote(P, '\'', FDBDrv == ddMYSQL);
        Type = SQLTok::String;
        break;
    case '"':
        // Up to the next double quote: a doubled one ends this token and starts the next.
        if (FDBDrv == ddMYSQL) {
            End = P + 1;
            bool Closed = false;
            for (int D = Peek(End); D >= 0; D = Peek(End)) {
                ++End;
                if (D == '"') {
                    Closed = true;
                    break;
                }
                if (D == '\\' && Peek(End) >= 0)
                    ++End;
            }
            FUnterminated = FUnterminated || !Closed;
        } else {
            End = ScanPast(P + 1, '"');
            FUnterminated = FUnterminated || End == P + 1 || Peek(End - 1) != '"';
        }
        Type = SQLTok::String;
        break;
    case '`':
        if (FDBDrv == ddMYSQL) {
            // A quoted name goes on across line breaks.
            End = ScanClosedQuote(P, '`', false);
            Type = SQLTok::String;
        }
        break;
    case '#':
        if (FDBDrv == ddMYSQL) {
            End = ScanToLineEnd(P + 1);
            Type = SQLTok::Comment;
        }
        break;
    case '{':
        if (FDBDrv == ddINFORMIX) {
            End = ScanPast(P + 1, '}');
            Type = SQLTok::Comment;
        }
        break;
    case '[':
        // PostgreSQL (array subscripts) and MySQL have no names in square brackets.
        if (FDBDrv != ddPGSQL && FDBDrv != ddMYSQL) {
            End = ScanPast(P + 1, ']');
            Type = SQLTok::Symbol;
        }
        break;
    case '$':
        if (FDBDrv == ddPGSQL) {
            const qint64 Q = ScanDollarQuote(P);
            if (Q >= 0) {
                End = Q;
                Type = SQLTok::String;
                break;
            }
        }
        End = ScanSymbolOrChar(P, Type);
        break;
    case ':': {
        const int N = Peek(P + 1);
        if (N == '=')
            break;  // ":=" is ":" and "="
        // The halves of a PostgreSQL "::" cast are colons of their own.
        if (FDBDrv == ddPGSQL &&
            (N == ':' || (FTokenPtr == FBlankStart && FLastByte == ':')))
            break;
        Type = SQLTok::Parameter;
        if (N == '\'') {
            End = ScanQuoted(P + 1, '\'', false, false);
            break;
        }
        for (int D = Peek(End);
             D > 32 && D != '"' && D != '\'' && D != ')' && D != ',' && D != ';' && D != '`';
             D = Peek(End))
            ++End;
        break;
    }
    case '<':
        if (Peek(P + 1) != '<' || P + 2 <= FMacroFailEnd)
            break;
        for (qint64 Q = P + 2;; ++Q) {
            const int D = Peek(Q);
            if (D <= 32) {  // a blank, or the end of the text
                FMacroFailEnd = Q;
                break;
            }
            if (D == '>') {
                if (Peek(Q + 1) == '>') {
                    End = Q + 2;
                    Type = SQLTok::Macro;
                } else {
                    FMacroFailEnd = Q;
                }
                break;
            }
        }
        break;
    case 'E':
    case 'e':
        // PostgreSQL's E'...' reads a backslash as an escape: E'\'' is one string.
        if (FDBDrv == ddPGSQL && Peek(P + 1) == '\'') {
            End = ScanClosedQuote(P + 1, '\'', true);
            Type = SQLTok::String;
            break;
        }
        End = ScanSymbolOrChar(P, Type);
        break;
    default:
        End = ScanSymbolOrChar(P, Type);
    }
    FSourcePtr = End;
    return Type;
}

QByteArray SQLTextToBytes(const QString& SQL)
{
    bool Ascii = true;
    for (const QChar Ch : SQL)
        if (Ch.unicode() > 127) {
            Ascii = false;
            break;
        }
    if (Ascii)
        return SQL.toLatin1();
    QByteArray Bytes;
    Bytes.reserve(SQL.size() * 3 / 2 + 3);
    Bytes.append("\xEF\xBB\xBF", 3);
    // Converted a piece at a time, so that a long script is not held twice in UTF-8; a piece
    // never ends between the halves of a surrogate pair, so the bytes equal those of the
    // whole text converted at once.
    constexpr qsizetype Piece = 1 << 20;
    for (qsizetype From = 0; From < SQL.size();) {
        qsizetype To = qMin(SQL.size(), From + Piece);
        if (To < SQL.size() && SQL[To - 1].isHighSurrogate())
            --To;
        Bytes.append(QStringView(SQL).mid(From, To - From).toUtf8());
        From = To;
    }
    return Bytes;
}

namespace {

// The texts of recent short ASCII tokens: keywords and names repeat throughout a script, and a
// text found here is shared instead of allocated again.
class TTokenTextCache {
public:
    QString Text(const TKMTextTokenizer& Parser)
    {
        const QByteArrayView B = Parser.TokenBytes();
        if (B.size() < 2 || B.size() > 32)
            return Parser.TokenString();
        size_t H = 0;
        for (const char C : B) {
            if (uchar(C) >= 0x80)
                return Parser.TokenString();
            H = H * 31 + uchar(C);
        }
        QString& Slot = FSlots[H % FSlots.size()];
        if (Slot != QLatin1StringView(B.data(), B.size()))
            Slot = Parser.TokenString();
        return Slot;
    }

private:
    std::array<QString, 1024> FSlots;
};

// Picks the tokens of one text by the rules of TokenizeSQL and hands them on one at a time.
// Texts are made only for the tokens handed on (and the few the rules look at), so a walk that
// keeps one kind of token costs little more than the tokenizer. A parameter is held back until
// the next token, which may be the comment that names its type.
class TSQLTokenCollector {
public:
    TSQLTokenCollector(TDBDrv Drv, char16_t Filter, bool UniqueOnly, bool IncludeComments,
                       bool KeepBlanks, const std::function<bool(TSQLToken&)>& Visit)
        : FDrv(Drv), FFilter(Filter), FUniqueOnly(UniqueOnly),
          FIncludeComments(IncludeComments), FKeepBlanks(KeepBlanks), FVisit(Visit)
    {
    }

    // Takes the parser's current token of type T; false when the visitor asked to stop.
    bool Add(char16_t T, const TKMTextTokenizer& Parser)
    {
        // A comment "ParamType = <type>" behind a parameter names the parameter's type.
        if (FFilter == SQLTok::Parameter && T == SQLTok::Comment &&
            FPrevType == SQLTok::Parameter && FHeld) {
            const TSQLTokens Parts = TokenizeSQL(UncommentSQL(Parser.TokenString(), FDrv), FDrv);
            if (Parts.size() >= 3 &&
                Parts[0].TokenString.compare(QLatin1String("ParamType"), Qt::CaseInsensitive) == 0 &&
                Parts[1].TokenString == QLatin1String("="))
                FHeldToken.AddData = Parts[2].TokenString;
            return true;
        }
        if (!FFirstWordSet && T != SQLTok::Comment && T != SQLTok::Macro) {
            FFirstWord = AsciiLowerCase(Parser.TokenString());
            FFirstWordSet = !FFirstWord.isEmpty();
        }
        bool Passes = FFilter == 0 || T == FFilter;
        // In an Oracle block a name between double angle brackets is a label, not a macro.
        if (Passes && FFilter == SQLTok::Macro && FDrv == ddORA &&
            (FFirstWord == QLatin1String("declare") || FFirstWord == QLatin1String("begin") ||
             FFirstWord == QLatin1String("create")))
            Passes = false;
        bool Go = true;
        if (Passes) {
            if (T != SQLTok::Comment || FIncludeComments) {
                const QString X = FTexts.Text(Parser);
                bool Keep = true;
                if (FUniqueOnly) {
                    // Names differ in case without regard to the user's locale (Turkish "i").
                    const QString Key = X.toUpper();
                    Keep = !FSeen.contains(Key);
                    if (Keep)
                        FSeen.insert(Key);
                }
                if (Keep) {
                    TSQLToken Tok;
                    Tok.TokenString = X;
                    Tok.TokenType = T;
                    if (FKeepBlanks) {
                        const QString B = Parser.TokenBlanks();
                        if (!FIncludeComments && FPrevType == SQLTok::Comment)
                            Tok.BlanksBeforeToken = FPending + B;
                        else if (B.isEmpty() && !FPending.isEmpty())
                            Tok.BlanksBeforeToken = FPending;
                        else
                            Tok.BlanksBeforeToken = B;
                    }
                    ++Kept;
                    Go = Flush();
                    if (FFilter == SQLTok::Parameter) {
                        FHeldToken = std::move(Tok);
                        FHeld = true;
                    } else if (Go) {
                        Go = FVisit(Tok);
                    }
                }
                FPending.clear();
            } else if (FKeepBlanks) {
                // A dropped comment leaves its blanks and its line feeds, or one blank, so
                // that the tokens it separated stay apart and the line count stays the same.
                const QString B = Parser.TokenBlanks();
                QString Left = FPrevType == SQLTok::Comment ? FPending + B : B;
                Left += QString(Parser.TokenBytes().count('\n'), QLatin1Char('\n'));
                FPending = Left.isEmpty() ? QStringLiteral(" ") : Left;
            }
        }
        FPrevType = T;
        return Go;
    }

    // Hands on a token held back; false when the visitor asked to stop.
    bool Flush()
    {
        if (!FHeld)
            return true;
        FHeld = false;
        return FVisit(FHeldToken);
    }

    qsizetype Kept = 0;  // tokens handed on or held back so far

private:
    TDBDrv FDrv;
    char16_t FFilter;
    bool FUniqueOnly;
    bool FIncludeComments;
    bool FKeepBlanks;
    const std::function<bool(TSQLToken&)>& FVisit;
    char16_t FPrevType = 0;
    QString FPending;
    QString FFirstWord;
    bool FFirstWordSet = false;
    QSet<QString> FSeen;
    TTokenTextCache FTexts;
    TSQLToken FHeldToken;
    bool FHeld = false;
};

// Runs the tokenizer over SQL and the collector over its tokens: the first token is always
// taken (the end of an empty text too), MaxCount above 0 stops once that many are kept.
void CollectSQLTokens(const QString& SQL, TDBDrv Drv, TSQLTokenCollector& Collector,
                      qint32 MaxCount, qint32 BufferSize)
{
    QByteArray Bytes = SQLTextToBytes(SQL);
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    TKMSQLParser Parser(&Stream, BufferSize);
    Parser.SetDBDrv(Drv);
    char16_t T = Parser.NextToken();
    if (!Collector.Add(T, Parser))
        return;
    while (T != SQLTok::EndOfText) {
        T = Parser.NextToken();
        if (T == SQLTok::EndOfText)
            break;
        if (!Collector.Add(T, Parser))
            return;
        if (MaxCount > 0 && Collector.Kept >= MaxCount)
            break;
    }
    Collector.Flush();
}

} // namespace

TSQLTokens TokenizeSQL(const QString& SQL, TDBDrv Drv, char16_t TokenTypeFilter, bool UniqueOnly,
                       bool IncludeComments, bool KeepBlanks, qint32 MaxCount, qint32 BufferSize)
{
    TSQLTokens Result;
    // Scripts average five or six characters a token; beyond the first million tokens the
    // array grows by reallocation, which moves its pages without copying them.
    if (TokenTypeFilter == 0)
        Result.reserve(qMin<qsizetype>(SQL.size() / 6 + 1, 1 << 20));
    const std::function<bool(TSQLToken&)> Append = [&Result](TSQLToken& T) {
        Result.append(std::move(T));
        return true;
    };
    TSQLTokenCollector Collector(Drv, TokenTypeFilter, UniqueOnly, IncludeComments, KeepBlanks, Append);
    CollectSQLTokens(SQL, Drv, Collector, MaxCount, BufferSize);
    return Result;
}

void WalkSQLTokens(const QString& SQL, TDBDrv Drv, const std::function<bool(TSQLToken&)>& Visit,
                   char16_t TokenTypeFilter, bool UniqueOnly, bool IncludeComments,
                   bool KeepBlanks, qint32 BufferSize)
{
    TSQLTokenCollector Collector(Drv, TokenTypeFilter, UniqueOnly, IncludeComments, KeepBlanks, Visit);
    CollectSQLTokens(SQL, Drv, Collector, 0, BufferSize);
}

qint64 TSQLTokenList::Position(qsizetype I) const
{
    // The tokenizer passes over control bytes and spaces (NUL included) before each token.
    qint64 P = BlanksStart(I);
    const qint64 End = EndPosition(I);
    while (P < End && uchar(FBytes[P]) <= 32)
        ++P;
    return P;
}

QString TSQLTokenList::Text(qsizetype I) const
{
    const QByteArrayView B = TokenBytes(I);
    if (B.size() == 1 && uchar(B[0]) < 0x80)
        return QString(QChar(uchar(B[0])));
    return QString::fromUtf8(B);
}

QString TSQLTokenList::Blanks(qsizetype I) const
{
    // Blanks are control bytes and spaces, so they decode byte for byte.
    const qint64 From = BlanksStart(I);
    return QString::fromLatin1(FBytes.constData() + From, Position(I) - From);
}

TSQLToken TSQLTokenList::Token(qsizetype I) const
{
    TSQLToken T;
    T.TokenString = Text(I);
    T.BlanksBeforeToken = Blanks(I);
    T.TokenType = Type(I);
    return T;
}

TSQLTokenList TokenizeSQLCompact(const QString& SQL, TDBDrv Drv, qint32 BufferSize)
{
    TSQLTokenList List;
    List.FBytes = SQLTextToBytes(SQL);
    // The stream reads a copy that shares the bytes; the list keeps them for the token texts.
    QByteArray Shared = List.FBytes;
    QBuffer Stream(&Shared);
    Stream.open(QIODevice::ReadOnly);
    TKMSQLParser Parser(&Stream, BufferSize);
    Parser.SetDBDrv(Drv);
    // Scripts average five or six bytes a token: room for one token in four bytes is reserved
    // at once (pages never written take no memory), a denser text grows the array further.
    List.FSpans.reserve(List.FBytes.size() / 4 + 1);
    const auto Add = [&List, &Parser](char16_t T) {
        const qint64 End = Parser.SourcePos() + Parser.TokenBytes().size();
        List.FSpans.append((quint64(End) << 16) | T);
    };
    List.FFirstBlank = Parser.SourcePos();  // behind a byte-order mark
    char16_t T = Parser.NextToken();
    Add(T);
    while (T != SQLTok::EndOfText) {
        T = Parser.NextToken();
        if (T == SQLTok::EndOfText)
            break;
        Add(T);
    }
    return List;
}

qint32 IndexOfSQLToken(const QString& TokenText, const TSQLTokens& Tokens)
{
    // Case is folded without the user's locale, so that "id" and "ID" match under Turkish too.
    const QString Key = TokenText.toUpper();
    for (qsizetype I = 0; I < Tokens.size(); ++I)
        if (Tokens[I].TokenString.toUpper() == Key)
            return qint32(I);
    return -1;
}

void DeleteSQLToken(TSQLTokens& Tokens, qint32 Index)
{
    if (Index >= 0 && Index < Tokens.size())
        Tokens.removeAt(Index);
}

namespace {

// Whether Count tokens hold a run that matches a phrase of Want tokens: Matches(T, I) compares
// token T with the phrase's token I; the tokens Skip(T) passes over do not break a run.
template <class TMatch, class TSkip>
bool HasPhraseRun(qsizetype Count, qsizetype Want, const TMatch& Matches, const TSkip& Skip)
{
    qsizetype Index = 0;
    for (qsizetype T = 0; T < Count; ++T) {
        if (Skip(T))
            continue;
        if (Index > 0)
            Index = Matches(T, Index) ? Index + 1 : 0;
        if (Index == 0 && Matches(T, 0))
            Index = 1;
        if (Index == Want)
            return true;
    }
    return false;
}

} // namespace

bool SQLTokensContain(const QString& Phrase, const TSQLTokens& Tokens, TDBDrv Drv,
                      bool IncludeComments, bool KeepBlanks)
{
    if (Tokens.isEmpty())
        return false;
    const TSQLTokens P = TokenizeSQL(Phrase, Drv, 0, false, IncludeComments, KeepBlanks, 0);
    if (P.isEmpty())
        return false;
    const auto Matches = [&](qsizetype T, qsizetype I) {
        return Tokens[T].TokenType == P[I].TokenType && SameTextIgnoringAsciiCase(Tokens[T].TokenString, P[I].TokenString);
    };
    return HasPhraseRun(Tokens.size(), P.size(), Matches, [](qsizetype) { return false; });
}

namespace {

bool SameBytesIgnoringAsciiCase(QByteArrayView A, QByteArrayView B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype I = 0; I < A.size(); ++I) {
        uchar X = uchar(A[I]);
        uchar Y = uchar(B[I]);
        if (X >= 'A' && X <= 'Z')
            X = uchar(X + 32);
        if (Y >= 'A' && Y <= 'Z')
            Y = uchar(Y + 32);
        if (X != Y)
            return false;
    }
    return true;
}

} // namespace

bool SQLTokensContain(const QString& Phrase, const TSQLTokenList& Tokens, TDBDrv Drv)
{
    if (Tokens.isEmpty())
        return false;
    // Both sides are compared as the tokenizer's bytes: a text with characters outside ASCII is
    // UTF-8 on either side, and an ASCII token never equals one that has such characters.
    const TSQLTokenList P = TokenizeSQLCompact(Phrase, Drv);
    QList<qsizetype> Want;  // the phrase's tokens without its comments
    for (qsizetype I = 0; I < P.size(); ++I)
        if (P.Type(I) != SQLTok::Comment)
            Want.append(I);
    if (Want.isEmpty())
        return false;
    const auto Matches = [&](qsizetype T, qsizetype I) {
        return Tokens.Type(T) == P.Type(Want[I]) &&
               SameBytesIgnoringAsciiCase(Tokens.TokenBytes(T), P.TokenBytes(Want[I]));
    };
    return HasPhraseRun(Tokens.size(), Want.size(), Matches,
                        [&](qsizetype T) { return Tokens.Type(T) == SQLTok::Comment; });
}

#include "kmSynHighlighterSQL.h"

#include "KMSQLParser.h"

#include <Qsci/qsciscintilla.h>
#include <QBuffer>
#include <cstring>

namespace {

// A token that reaches the end of the text read may go on behind it (a comment, a string or a
// bracketed name that is not closed yet): then more text is read.
constexpr qint64 ReadAhead = 8192;
const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);

} // namespace

TDBDrv SQLDialectTokenizerDrv(TSQLDialect Dialect)
{
    switch (Dialect) {
    case sqlInterbase6: return ddIB;
    case sqlMSSQL7:
    case sqlMSSQL2K: return ddMSSQL;
    case sqlMySQL: return ddMYSQL;
    case sqlOracle: return ddORA;
    case sqlSybase: return ddSYBASE;
    case sqlIngres: return ddIngres;
    case sqlPostgres: return ddPGSQL;
    default: return ddBdeStd;
    }
}

TSynSQLSyn::TSynSQLSyn(QObject* Parent) : QsciLexerCustom(Parent)
{
    for (int S = 0; S < StyleCount; ++S) {
        setColor(defaultColor(S), S);
        setFont(defaultFont(S), S);
        setPaper(defaultPaper(S), S);
    }
}

void TSynSQLSyn::SetSQLDialect(TSQLDialect Value)
{
    FSQLDialect = Value;
    SetDBDrv(SQLDialectTokenizerDrv(Value));
}

void TSynSQLSyn::SetDBDrv(TDBDrv Value)
{
    if (FDBDrv == Value)
        return;
    FDBDrv = Value;
    // Other quoting rules: the whole text is styled again.
    if (QsciScintilla* Ed = editor()) {
        Ed->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0UL, 0L);
        Ed->viewport()->update();
    }
}

QString TSynSQLSyn::description(int Style) const
{
    switch (Style) {
    case stSpace: return QStringLiteral("Space");
    case stComment: return QStringLiteral("Comment");
    case stString: return QStringLiteral("String");
    case stNumber: return QStringLiteral("Number");
    case stKey: return QStringLiteral("Reserved Word");
    case stSymbol: return QStringLiteral("Symbol");
    case stIdentifier: return QStringLiteral("Identifier");
    case stVariable: return QStringLiteral("Variable");
    case stMacro: return QStringLiteral("Macro");
    default: return {};
    }
}

QColor TSynSQLSyn::defaultColor(int Style) const
{
    switch (Style) {
    case stComment: return QColor(0x80, 0x80, 0x80);
    case stString: return QColor(0x00, 0x00, 0xC0);
    case stNumber: return QColor(0x80, 0x00, 0x80);
    case stKey: return QColor(0x00, 0x00, 0x80);
    case stVariable: return QColor(0x00, 0x80, 0x00);
    case stMacro: return QColor(0x80, 0x40, 0x00);
    default: return QColor(Qt::black);
    }
}

QFont TSynSQLSyn::defaultFont(int Style) const
{
    QFont F(QStringLiteral("Courier New"), 10);
    if (Style == stKey)
        F.setBold(true);
    if (Style == stComment)
        F.setItalic(true);
    return F;
}

QColor TSynSQLSyn::defaultPaper(int) const { return QColor(Qt::white); }

int TSynSQLSyn::StyleOfToken(char16_t Type, const QString& Text) const
{
    switch (Type) {
    case SQLTok::Comment: return stComment;
    case SQLTok::String: return stString;
    case SQLTok::Integer:
        // A minus alone is an operator.
        return Text == QLatin1String("-") ? stSymbol : stNumber;
    case SQLTok::Float: return stNumber;
    case SQLTok::Parameter: return stVariable;
    case SQLTok::Macro: return stMacro;
    case SQLTok::Symbol:
        return !Text.startsWith(QLatin1Char('[')) && IsSQLKeyword(Text, FDBDrv) ? stKey : stIdentifier;
    default: return stSymbol;
    }
}

qint64 TSynSQLSyn::RestartPos(qint64 Pos) const
{
    QsciScintilla* Ed = editor();
    long Line = Ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)Pos);
    while (Line > 0 && Ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, (unsigned long)Line) != 0)
        --Line;
    return Ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)Line);
}

qint64 TSynSQLSyn::ScanTokens(qint64 From, qint64 To, QList<TStyledToken>& Out) const
{
    QsciScintilla* Ed = editor();
    const qint64 DocLen = Ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    qint64 Ahead = ReadAhead;
    for (;;) {
        Out.clear();
        // Read whole lines: a token never waits for text behind a line break, except one that
        // is still open at the end of what was read, which makes us read further.
        qint64 ChunkEnd = qMin(DocLen, To + Ahead);
        if (ChunkEnd < DocLen) {
            const long L = Ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)ChunkEnd);
            ChunkEnd = qMin<qint64>(DocLen, Ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                                  (unsigned long)(L + 1)));
        }
        const char* Text = reinterpret_cast<const char*>(Ed->SendScintilla(
            QsciScintillaBase::SCI_GETRANGEPOINTER, (unsigned long)From, long(ChunkEnd - From)));
        // The tokenizer reads UTF-8 behind a byte-order mark, so its positions are the editor's
        // byte positions plus the mark's three bytes.
        QByteArray Bytes;
        Bytes.reserve(ChunkEnd - From + 3);
        Bytes += Utf8Bom;
        if (Text)
            Bytes.append(Text, ChunkEnd - From);
        QBuffer Stream(&Bytes);
        Stream.open(QIODevice::ReadOnly);
        bool Open = false;
        try {
            TKMSQLParser Parser(&Stream);
            Parser.SetDBDrv(FDBDrv);
            for (char16_t T = Parser.NextToken(); T != SQLTok::EndOfText; T = Parser.NextToken()) {
                const QByteArrayView B = Parser.TokenBytes();
                const qint64 S = From + Parser.SourcePos() - 3;
                const qint64 E = S + B.size();
                if (E >= ChunkEnd && ChunkEnd < DocLen) {
                    Open = true;
                    break;
                }
                // Only names and numbers need their text to choose the style.
                const bool NeedText = T == SQLTok::Symbol || T == SQLTok::Integer;
                Out.append({S, E, StyleOfToken(T, NeedText ? QString::fromUtf8(B) : QString())});
            }
        } catch (const std::exception&) {
            // The tokenizer gave up: what it read stands, the rest stays plain.
            return ChunkEnd;
        }
        if (!Open)
            return ChunkEnd;
        Ahead *= 4;
    }
}

void TSynSQLSyn::styleText(int Start, int End)
{
    QsciScintilla* Ed = editor();
    if (!Ed || End <= Start)
        return;
    const qint64 From = RestartPos(Start);
    QList<TStyledToken> Toks;
    const qint64 To = ScanTokens(From, End, Toks);
    QByteArray Styles(To - From, char(stSpace));
    // Continues[i]: position From + i lies inside a token that began before it.
    QByteArray Continues(To - From, 0);
    for (const TStyledToken& T : Toks) {
        std::memset(Styles.data() + (T.Start - From), T.Style, size_t(T.End - T.Start));
        if (T.End - T.Start > 1)
            std::memset(Continues.data() + (T.Start - From + 1), 1, size_t(T.End - T.Start - 1));
    }
    startStyling(int(From));
    Ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, (uintptr_t)Styles.size(), Styles.constData());
    // Each line remembers whether it begins inside a token, so that styling can restart at
    // the nearest line that does not.
    const long FirstLine = Ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)From);
    const long LastLine = Ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, (unsigned long)To);
    for (long L = FirstLine + 1; L <= LastLine; ++L) {
        const qint64 P = Ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)L);
        const int State = P < To ? Continues[P - From] : 0;
        if (Ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, (unsigned long)L) != State)
            Ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, (unsigned long)L, long(State));
    }
}

bool TSynSQLSyn::TokenAt(qint64 Pos, qint64& TokStart, qint64& TokEnd, int& Style) const
{
    QsciScintilla* Ed = editor();
    if (!Ed || Pos < 0 || Pos >= Ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH))
        return false;
    // Line states are right up to the styled end.
    Ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, long(Pos + 1));
    QList<TStyledToken> Toks;
    ScanTokens(RestartPos(Pos), Pos + 1, Toks);
    for (const TStyledToken& T : Toks)
        if (T.Start <= Pos && Pos < T.End) {
            TokStart = T.Start;
            TokEnd = T.End;
            Style = T.Style;
            return true;
        }
    return false;
}

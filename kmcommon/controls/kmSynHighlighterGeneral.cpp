/*
 * Colours text for QScintilla by splitting it line by line into comments, strings, numbers, words
 * and symbols, with the comment marks, string delimiter and keywords set by the caller. QScintilla
 * calls styleText with a byte range; it widens this to whole lines and gives each to ScanLine. The
 * only thing carried from line to line is the block comment state, kept as Scintilla's line state,
 * so styling can resume at any line from the one before. The setters store a changed option and
 * call Restyle, since earlier styles and line states no longer hold.
 */
#include "kmSynHighlighterGeneral.h"

#include <Qsci/qsciscintilla.h>
#include <cstring>

namespace {

// Every byte from 0x80 up counts as part of a word, so the bytes of a UTF-8 sequence stay together
// and "Größe" is one identifier.
bool IsIdentStart(unsigned char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0x80; }
bool IsIdentChar(unsigned char C) { return IsIdentStart(C) || (C >= '0' && C <= '9'); }
bool IsDigit(unsigned char C) { return C >= '0' && C <= '9'; }

} // namespace

TSynGeneralSyn::TSynGeneralSyn(QObject* Parent) : QsciLexerCustom(Parent)
{
    // During construction the default methods called are those of this class, even when a derived
    // class overrides them.
    for (int S = 0; S < StyleCount; ++S) {
        setColor(defaultColor(S), S);
        setFont(defaultFont(S), S);
        setPaper(defaultPaper(S), S);
    }
}

// Moves Scintilla's mark of styled text back to the start and has everything styled again, -1
// meaning up to the end. Without an editor it does nothing, so options can be set before the lexer
// is attached.
void TSynGeneralSyn::Restyle()
{
    if (QsciScintilla* Ed = editor()) {
        Ed->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, 0UL, 0L);
        Ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        Ed->viewport()->update();
    }
}

void TSynGeneralSyn::SetCaseSensitive(bool Value)
{
    if (Value == FCaseSensitive)
        return;
    FCaseSensitive = Value;
    // The set holds lower-case forms when case is ignored, so it has to be rebuilt from the words
    // as they were given in FKeyWords.
    SetKeyWords(FKeyWords);
}

void TSynGeneralSyn::SetKeyWords(const QStringList& Value)
{
    FKeyWords = Value;
    FKeySet.clear();
    for (const QString& W : Value)
        if (!W.isEmpty())
            FKeySet.insert(FCaseSensitive ? W : W.toLower());
    Restyle();
}

void TSynGeneralSyn::SetKeyWordsCommaText(const QString& Value)
{
    // The parts are not trimmed, so the list is expected without blanks around the commas. An
    // empty part, as in "if,,else", is skipped by SetKeyWords.
    SetKeyWords(Value.split(QLatin1Char(',')));
}

bool TSynGeneralSyn::IsKeyword(const QString& Word) const
{
    return !Word.isEmpty() && FKeySet.contains(FCaseSensitive ? Word : Word.toLower());
}

void TSynGeneralSyn::SetComments(TCommentStyles Value)
{
    if (Value != FComments) {
        FComments = Value;
        Restyle();
    }
}

void TSynGeneralSyn::SetStringDelim(TStringDelim Value)
{
    if (Value != FStringDelim) {
        FStringDelim = Value;
        Restyle();
    }
}

void TSynGeneralSyn::SetDetectPreprocessor(bool Value)
{
    if (Value != FDetectPreprocessor) {
        FDetectPreprocessor = Value;
        Restyle();
    }
}

// The names are more than labels: TkmSynEdit recognises brackets outside strings and comments by
// the description "Symbol". An empty string tells QScintilla that the style is not in use.
QString TSynGeneralSyn::description(int Style) const
{
    switch (Style) {
    case stSpace: return QStringLiteral("Space");
    case stComment: return QStringLiteral("Comment");
    case stString: return QStringLiteral("String");
    case stNumber: return QStringLiteral("Number");
    case stKey: return QStringLiteral("Reserved Word");
    case stSymbol: return QStringLiteral("Symbol");
    case stIdentifier: return QStringLiteral("Identifier");
    case stPreprocessor: return QStringLiteral("Preprocessor");
    default: return {};
    }
}

QColor TSynGeneralSyn::defaultColor(int Style) const
{
    switch (Style) {
    case stComment: return QColor(0x00, 0x80, 0x00);
    case stString: return QColor(0x80, 0x00, 0x00);
    case stNumber: return QColor(0x00, 0x00, 0xFF);
    case stPreprocessor: return QColor(0x80, 0x80, 0x00);
    default: return QColor(Qt::black);
    }
}

QFont TSynGeneralSyn::defaultFont(int Style) const
{
    QFont F(QStringLiteral("Courier New"), 10);
    F.setBold(Style == stKey);
    F.setItalic(Style == stComment);
    return F;
}

QColor TSynGeneralSyn::defaultPaper(int) const { return QColor(Qt::white); }

// Fills Styles with one style byte for each byte of Line and returns the state for the next line.
// State on entry is the one the previous line ended with; rsUnknown means no block comment is
// open.
int TSynGeneralSyn::ScanLine(QByteArrayView Line, int State, QByteArray& Styles) const
{
    const qsizetype N = Line.size();
    Styles.resize(N);
    const auto* T = reinterpret_cast<const unsigned char*>(Line.data());
    // Reads past the line's end give 0, which lets the tests below look one or two bytes ahead
    // without checking the length.
    auto At = [&](qsizetype I) -> unsigned char { return I < N ? T[I] : 0; };
    auto Mark = [&](qsizetype From, qsizetype To, int Style) {
        if (To > From)
            std::memset(Styles.data() + From, Style, size_t(To - From));
    };
    qsizetype I = 0;
    // The end of a block comment that began before I: the position after its closing mark, or
    // the line's end with the state kept.
    auto CloseComment = [&]() {
        const qsizetype From = I;
        while (I < N) {
            if (State == rsPasComment && T[I] == '}') {
                ++I;
                State = rsUnknown;
                break;
            }
            if ((State == rsAnsiComment && T[I] == '*' && At(I + 1) == ')') ||
                (State == rsCComment && T[I] == '*' && At(I + 1) == '/')) {
                I += 2;
                State = rsUnknown;
                break;
            }
            ++I;
        }
        Mark(From, I, stComment);
    };
    if (State != rsUnknown)
        CloseComment();
    // Tested after an open comment was closed, so a # inside a comment does not count, while one
    // that follows the closing mark after blanks does.
    if (FDetectPreprocessor && State == rsUnknown) {
        qsizetype J = I;
        while (J < N && (T[J] == ' ' || T[J] == '\t'))
            ++J;
        if (J < N && T[J] == '#') {
            Mark(I, J, stSpace);
            qsizetype E = N;
            while (E > J && (T[E - 1] == '\n' || T[E - 1] == '\r'))
                --E;
            Mark(J, E, stPreprocessor);
            Mark(E, N, stSpace);
            // The rest of the line has the preprocessor style, comment marks included, so no block
            // comment is carried on to the next line.
            return rsUnknown;
        }
    }
    const unsigned char Quote = FStringDelim == sdDoubleQuote ? '"' : '\'';
    while (I < N) {
        const unsigned char C = T[I];
        const qsizetype From = I;
        if (C <= 32) {
            while (I < N && T[I] <= 32)
                ++I;
            Mark(From, I, stSpace);
        } else if ((C == '/' && At(I + 1) == '/' && (FComments & csCPPStyle)) || (C == ';' && (FComments & csAsmStyle)) ||
                   (C == '\'' && (FComments & csBasStyle) && Quote != '\'')) {
            // A comment to the end of the line; the line break is blank.
            while (I < N && T[I] != '\n' && T[I] != '\r')
                ++I;
            Mark(From, I, stComment);
        } else if (C == '{' && (FComments & csPasStyle)) {
            ++I;
            State = rsPasComment;
            Mark(From, I, stComment);
            CloseComment();
        } else if (C == '(' && At(I + 1) == '*' && (FComments & csAnsiStyle)) {
            // Both bytes of the opening mark are passed before the closing one is looked for, so
            // the star in "(*)" does not serve both and the comment stays open.
            I += 2;
            State = rsAnsiComment;
            Mark(From, I, stComment);
            CloseComment();
        } else if (C == '/' && At(I + 1) == '*' && (FComments & csCStyle)) {
            I += 2;
            State = rsCComment;
            Mark(From, I, stComment);
            CloseComment();
        } else if (C == Quote) {
            // A doubled delimiter stands for itself; an open string ends with its line.
            ++I;
            while (I < N && T[I] != '\n' && T[I] != '\r') {
                if (T[I] == Quote) {
                    // In 'it''s' the quote at index 3 is followed by another, so the scan jumps to
                    // 5; the quote at index 6 stands alone and ends the string.
                    if (At(I + 1) == Quote) {
                        I += 2;
                        continue;
                    }
                    ++I;
                    break;
                }
                ++I;
            }
            Mark(From, I, stString);
        } else if (IsDigit(C)) {
            while (I < N && IsDigit(T[I]))
                ++I;
            // The point belongs to the number only with a digit after it, so "1..5" gives 1, two
            // symbols and 5.
            if (At(I) == '.' && IsDigit(At(I + 1))) {
                ++I;
                while (I < N && IsDigit(T[I]))
                    ++I;
            }
            if ((At(I) == 'e' || At(I) == 'E') &&
                (IsDigit(At(I + 1)) || ((At(I + 1) == '+' || At(I + 1) == '-') && IsDigit(At(I + 2))))) {
                // Passes the e and the sign or first digit after it. "12.5e-3" is one number,
                // while "1e" is the number 1 and the identifier e.
                I += 2;
                while (I < N && IsDigit(T[I]))
                    ++I;
            }
            Mark(From, I, stNumber);
        } else if (IsIdentStart(C)) {
            while (I < N && IsIdentChar(T[I]))
                ++I;
            const QString Word = QString::fromUtf8(Line.sliced(From, I - From));
            Mark(From, I, IsKeyword(Word) ? stKey : stIdentifier);
        } else {
            ++I;
            Mark(From, I, stSymbol);
        }
    }
    return State;
}

void TSynGeneralSyn::styleText(int Start, int End)
{
    QsciScintilla* Ed = editor();
    if (!Ed || End <= Start)
        return;
    using B = QsciScintillaBase;
    const long FirstLine = Ed->SendScintilla(B::SCI_LINEFROMPOSITION, (unsigned long)Start);
    // End is exclusive: when it falls on the start of a line, End - 1 keeps that line out of the
    // range.
    const long LastLine = Ed->SendScintilla(B::SCI_LINEFROMPOSITION, (unsigned long)(End - 1));
    // Continues from the state stored for the line above, which shows whether the first line
    // begins inside a block comment.
    int State = FirstLine > 0 ? int(Ed->SendScintilla(B::SCI_GETLINESTATE, (unsigned long)(FirstLine - 1))) : rsUnknown;
    const long From = Ed->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)FirstLine);
    // For the last line of the text, the start of the line after it is the text's length.
    const long To = Ed->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)(LastLine + 1));
    // A copy of the lines: the editor's own buffer may move while styles are set.
    QByteArray Copy(To - From, Qt::Uninitialized);
    // The closing zero that SCI_GETTEXTRANGE adds goes into the extra byte QByteArray holds beyond
    // its size.
    Ed->SendScintilla(B::SCI_GETTEXTRANGE, From, To, Copy.data());
    const char* Text = Copy.constData();
    startStyling(int(From));
    QByteArray Styles;
    long LineStart = From;
    for (long L = FirstLine; L <= LastLine; ++L) {
        const long LineEnd = L == LastLine ? To : long(Ed->SendScintilla(B::SCI_POSITIONFROMLINE, (unsigned long)(L + 1)));
        State = ScanLine(QByteArrayView(Text + (LineStart - From), LineEnd - LineStart), State, Styles);
        // Each call moves Scintilla's styling position on by the bytes given, so the lines must
        // follow in order and Styles must cover the whole line, break included.
        Ed->SendScintilla(B::SCI_SETSTYLINGEX, (uintptr_t)Styles.size(), Styles.constData());
        Ed->SendScintilla(B::SCI_SETLINESTATE, (unsigned long)L, long(State));
        LineStart = LineEnd;
    }
}

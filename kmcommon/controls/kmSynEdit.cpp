/*
 * Wraps QScintilla's editor with positions counted in characters and lines from 1, while Scintilla
 * itself counts UTF-8 bytes and lines from 0. Caret, selection and block methods pass through
 * CharPos and CharsBefore for whole-text offsets, or PosOf and CoordOf for line and column places.
 * Scintilla's notices drive the rest: a caret or text update reaches UpdateBracketHighlight, and
 * text changes and save points feed the undo record. Bracket marking and token lookup ask for
 * styling first, because Scintilla styles text on demand and a style read too early may be stale.
 */
#include "kmSynEdit.h"

#include "TFocusKeys.h"
#include "kmSynHighlighterSQL.h"

#include <QFont>
#include <QKeyEvent>
#include <cstring>

namespace {

// How far past a bracket the text is styled before its match is looked for, in bytes: 1 << 18 is
// 262144. It bounds the work done at one caret move in a long text.
constexpr qint64 BraceStyleAhead = 1 << 18;

bool IsWordChar(QChar C) { return C.isLetterOrNumber() || C == QLatin1Char('_'); }

// Whether a highlighter style is the one of operators and brackets, outside strings and comments.
bool IsSymbolStyle(const QsciLexer* Lexer, int Style)
{
    const QString D = Lexer->description(Style);
    return D == QLatin1String("Symbol") || D == QLatin1String("Operator");
}

} // namespace

TkmSynEdit::TkmSynEdit(QWidget* AOwner) : QsciScintilla(AOwner)
{
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    setUtf8(true);
    setIndentationsUseTabs(false);
    setIndentationWidth(2);
    setFont(QFont(QStringLiteral("Courier New"), 10));
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { UpdateBracketHighlight(); });
    // Each change is passed on as it is reported. UndoModified leaves at once when no limit is set
    // or while the history is being rebuilt.
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int Position, int Type, const char* Text, int Length, int, int, int, int, int, int) {
                UndoModified(Position, Type, Text, Length);
            });
    connect(this, &QsciScintillaBase::SCN_SAVEPOINTREACHED, this, [this] { UndoSavePointReached(); });
}

TkmSynEdit::~TkmSynEdit() = default;

bool TkmSynEdit::event(QEvent* Event)
{
    // Undo by key runs inside Scintilla and does not pass through undo(), so the limit has to be
    // applied here. Qt may send ShortcutOverride and then KeyPress for one stroke; the second call
    // then finds no more steps to drop.
    if ((Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride) &&
        IsUndoKey(*static_cast<QKeyEvent*>(Event)))
        ApplyUndoLimit();  // the steps past the limit go before an undo
    if (Event->type() == QEvent::KeyPress) {
        const TTabKey Tab = TabKeyOf(*static_cast<QKeyEvent*>(Event));
        if (Tab == TTabKey::LeaveNext || Tab == TTabKey::LeavePrevious) {
            MoveFocusFrom(*this, Tab == TTabKey::LeaveNext);
            // Returning true ends the event here, so the editor does not also act on the Tab that
            // moved the focus.
            return true;
        }
    }
    return QsciScintilla::event(Event);
}

void TkmSynEdit::SetHighlighter(QsciLexer* Value)
{
    // Another highlighter clears every style, the gutter's colours too: they stay as the
    // editor's owner set them (a dark gutter on a dark desktop).
    const long MarginBack = long(SendScintilla(SCI_STYLEGETBACK, (unsigned long)STYLE_LINENUMBER));
    const long MarginFore = long(SendScintilla(SCI_STYLEGETFORE, (unsigned long)STYLE_LINENUMBER));
    setLexer(Value);
    SendScintilla(SCI_STYLESETBACK, (unsigned long)STYLE_LINENUMBER, MarginBack);
    SendScintilla(SCI_STYLESETFORE, (unsigned long)STYLE_LINENUMBER, MarginFore);
    // The new lexer may class the bracket at the caret differently, and the colours of the bracket
    // style must be set again after the styles were cleared.
    UpdateBracketHighlight();
}

// Turns a count of characters from the start of the text into a byte position. Counts of zero or
// less give 0, and counts beyond the text give its length.
qint64 TkmSynEdit::CharPos(qint32 Chars) const
{
    const qint64 Len = SendScintilla(SCI_GETLENGTH);
    if (Chars <= 0)
        return 0;
    const qint64 P = SendScintilla(SCI_POSITIONRELATIVE, 0UL, long(Chars));
    return P == 0 ? Len : P;  // 0 means beyond the end
}

qint32 TkmSynEdit::CharsBefore(qint64 Pos) const
{
    return qint32(SendScintilla(SCI_COUNTCHARACTERS, 0UL, long(Pos)));
}

qint32 TkmSynEdit::SelStart() const { return CharsBefore(SendScintilla(SCI_GETSELECTIONSTART)); }

// Anchor and caret get the same position, which leaves an empty selection.
void TkmSynEdit::SetSelStart(qint32 Value)
{
    const qint64 P = CharPos(Value);
    SendScintilla(SCI_SETSEL, (unsigned long)P, long(P));
}

qint32 TkmSynEdit::SelEnd() const { return CharsBefore(SendScintilla(SCI_GETSELECTIONEND)); }

void TkmSynEdit::SetSelEnd(qint32 Value)
{
    const qint64 S = SendScintilla(SCI_GETSELECTIONSTART);
    // The start stays fixed, so a Value before it gives an empty selection at the start instead of
    // one running backwards.
    SendScintilla(SCI_SETSEL, (unsigned long)S, long(qMax(S, CharPos(Value))));
}

void TkmSynEdit::SetSelText(const QString& Value)
{
    SendScintilla(SCI_REPLACESEL, Value.toUtf8().constData());
}

// Clamps the line into the text and the column to the line's end, so a place outside still yields
// a valid position. The walk goes character by character because a character may take several
// bytes: Char 3 takes two steps from the line's start, and Char 9 on the line "ab" stops after the
// b.
qint64 TkmSynEdit::PosOf(const TBufferCoord& P) const
{
    const long Lines = SendScintilla(SCI_GETLINECOUNT);
    const long L = qBound(0L, long(P.Line) - 1, Lines - 1);
    const qint64 Start = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)L);
    const qint64 LineEnd = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)L);
    qint64 Pos = Start;
    for (qint32 I = 1; I < P.Char && Pos < LineEnd; ++I)
        Pos = SendScintilla(SCI_POSITIONAFTER, (unsigned long)Pos);
    return qMin(Pos, LineEnd);
}

TBufferCoord TkmSynEdit::CoordOf(qint64 Pos) const
{
    const long L = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)Pos);
    const qint64 Start = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)L);
    return {qint32(SendScintilla(SCI_COUNTCHARACTERS, (unsigned long)Start, long(Pos))) + 1, qint32(L) + 1};
}

TBufferCoord TkmSynEdit::CaretXY() const { return CoordOf(SendScintilla(SCI_GETCURRENTPOS)); }

void TkmSynEdit::SetCaretXY(const TBufferCoord& Value) { SendScintilla(SCI_GOTOPOS, (unsigned long)PosOf(Value)); }

TBufferCoord TkmSynEdit::BlockBegin() const { return CoordOf(SendScintilla(SCI_GETSELECTIONSTART)); }

TBufferCoord TkmSynEdit::BlockEnd() const { return CoordOf(SendScintilla(SCI_GETSELECTIONEND)); }

qint32 TkmSynEdit::TopLine() const { return qint32(firstVisibleLine()) + 1; }

void TkmSynEdit::SetTopLine(qint32 Value) { setFirstVisibleLine(qMax(0, Value - 1)); }

qint32 TkmSynEdit::LinesInWindow() const { return qint32(SendScintilla(SCI_LINESONSCREEN)); }

QString TkmSynEdit::LineText(qint32 Line) const
{
    QString S = text(Line - 1);
    // QScintilla returns the line with its break, which may be two characters, so the loop removes
    // both of "\r\n".
    while (S.endsWith(QLatin1Char('\n')) || S.endsWith(QLatin1Char('\r')))
        S.chop(1);
    return S;
}

QString TkmSynEdit::GetCurWord(bool AllowPeriod) const
{
    // With the caret at the end of "select Table1.Fi" it stands at byte 16; the scan stops at 7,
    // after the blank, and the nine bytes "Table1.Fi" are returned.
    if (AllowPeriod) {
        // Back from the caret to the nearest byte of 32 or less; the bytes of a UTF-8 sequence
        // are all above 127, so a character is never cut.
        const qint64 Caret = SendScintilla(SCI_GETCURRENTPOS);
        qint64 P = Caret;
        while (P > 0 && uchar(SendScintilla(SCI_GETCHARAT, (unsigned long)(P - 1))) > 32)
            --P;
        QByteArray Bytes(Caret - P, 0);
        for (qint64 I = P; I < Caret; ++I)
            Bytes[I - P] = char(SendScintilla(SCI_GETCHARAT, (unsigned long)I));
        return QString::fromUtf8(Bytes);
    }
    const TBufferCoord C = CaretXY();
    const QString Line = LineText(C.Line);
    const qint32 X = qMin<qint32>(C.Char - 1, qint32(Line.size()));
    // The start of the word the caret stands in or after: back over what is no word, then
    // over the word.
    qint32 I = X;
    while (I > 0 && !IsWordChar(Line[I - 1]))
        --I;
    while (I > 0 && IsWordChar(Line[I - 1]))
        --I;
    return Line.mid(I, X - I);
}

void TkmSynEdit::InsertText(const QString& AText)
{
    if (AText.isEmpty())
        return;
    const qint32 Top = TopLine();
    SetSelText(AText);
    if (TopLine() != Top && CaretXY().Line - Top < LinesInWindow())
        SetTopLine(Top);
    if (AText.endsWith(QLatin1Char(' ')) && SelStart() < CharsBefore(SendScintilla(SCI_GETLENGTH)))
        SetSelStart(SelStart() + 1);
}

void TkmSynEdit::ExecuteCommand(int Command)
{
    if (Command != ecBlockIndent && Command != ecBlockUnindent)
        return;
    const qint64 S = SendScintilla(SCI_GETSELECTIONSTART);
    const qint64 E = SendScintilla(SCI_GETSELECTIONEND);
    const long First = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)S);
    long Last = SendScintilla(SCI_LINEFROMPOSITION, (unsigned long)E);
    // A selection that ends at the start of a line leaves that line alone.
    if (Last > First && SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)Last) == E)
        --Last;
    beginUndoAction();
    for (long L = First; L <= Last; ++L) {
        if (Command == ecBlockIndent)
            indent(int(L));
        else
            unindent(int(L));
    }
    endUndoAction();
}

void TkmSynEdit::BlockShift(bool IsIndent) { ExecuteCommand(IsIndent ? ecBlockIndent : ecBlockUnindent); }

bool TkmSynEdit::GetHighlighterAttriAtRowCol(const TBufferCoord& P, QString& Token, QString& AttrName) const
{
    QsciLexer* Lexer = lexer();
    if (!Lexer)
        return false;
    const qint64 Len = SendScintilla(SCI_GETLENGTH);
    const qint64 Pos = PosOf(P);
    if (Pos >= Len || P.Line < 1 || P.Line > SendScintilla(SCI_GETLINECOUNT))
        return false;
    qint64 S = Pos, E = Pos + 1;
    int Style = -1;
    if (auto* Sql = qobject_cast<TSynSQLSyn*>(Lexer)) {
        // Where the SQL highlighter finds no token, the single character at the place is reported
        // as space.
        if (!Sql->TokenAt(Pos, S, E, Style)) {
            Style = TSynSQLSyn::stSpace;
            S = Pos;
            E = SendScintilla(SCI_POSITIONAFTER, (unsigned long)Pos);
        }
    } else {
        // Other highlighters: the run of one style around the place, within its line.
        SendScintilla(SCI_COLOURISE, 0UL, long(Pos + 1));
        Style = int(SendScintilla(SCI_GETSTYLEAT, (unsigned long)Pos));
        const qint64 LS = SendScintilla(SCI_POSITIONFROMLINE, (unsigned long)(P.Line - 1));
        const qint64 LE = SendScintilla(SCI_GETLINEENDPOSITION, (unsigned long)(P.Line - 1));
        // The line is styled to its end before the run is widened, as the loop to the right
        // compares styles up to LE.
        SendScintilla(SCI_COLOURISE, 0UL, long(LE));
        while (S > LS && SendScintilla(SCI_GETSTYLEAT, (unsigned long)(S - 1)) == Style)
            --S;
        while (E < LE && SendScintilla(SCI_GETSTYLEAT, (unsigned long)E) == Style)
            ++E;
    }
    QByteArray Bytes(E - S, 0);
    // SCI_GETTEXTRANGE writes a closing zero after the text; it falls on the terminator that
    // QByteArray keeps beyond its size.
    SendScintilla(SCI_GETTEXTRANGE, long(S), long(E), Bytes.data());
    Token = QString::fromUtf8(Bytes);
    AttrName = Lexer->description(Style);
    return true;
}

TBufferCoord TkmSynEdit::GetMatchingBracketEx(const TBufferCoord& P) const
{
    const long M = SendScintilla(SCI_BRACEMATCH, (unsigned long)PosOf(P), 0L);
    // Scintilla answers -1 for no match. Real places count from 1, so the zero coordinate cannot
    // be mistaken for one.
    return M < 0 ? TBufferCoord{} : CoordOf(M);
}

// Finds the bracket at the caret and its partner, and tells Scintilla only when the pair has
// changed. Without a highlighter, or with text selected, both positions stay -1, which clears an
// earlier mark.
void TkmSynEdit::UpdateBracketHighlight()
{
    qint64 Pos = -1, Match = -1;
    QsciLexer* Lexer = lexer();
    if (Lexer && !hasSelectedText()) {
        const qint64 Len = SendScintilla(SCI_GETLENGTH);
        const qint64 Caret = SendScintilla(SCI_GETCURRENTPOS);
        const auto At = [this](qint64 P) { return char(SendScintilla(SCI_GETCHARAT, (unsigned long)P)); };
        const char A = Caret > 0 ? At(Caret - 1) : 0;
        const char B = Caret < Len ? At(Caret) : 0;
        static const char Brackets[] = "()<>[]{}";
        // strchr also finds the terminating zero of Brackets, so the zero that stands for "no
        // character" must be ruled out first.
        const auto IsBracket = [](char C) { return C && std::strchr(Brackets, C); };
        QString Pairs = QStringLiteral("(){}[]");
        const QString Cls = QString::fromLatin1(Lexer->metaObject()->className()).toLower();
        // Angle brackets count as a pair only when the lexer's class name contains html or xml;
        // elsewhere they are comparison signs.
        if (Cls.contains(QLatin1String("html")) || Cls.contains(QLatin1String("xml")))
            Pairs += QStringLiteral("<>");
        qint64 P = -1;
        char S = 0;
        // The bracket after the caret wins over the one before it: between "(" and "[" the "[" is
        // taken.
        if (IsBracket(B)) {
            S = B;
            P = Caret;
        } else if (IsBracket(A)) {
            S = A;
            P = Caret - 1;
        }
        if (P >= 0 && Pairs.contains(QLatin1Char(S))) {
            SendScintilla(SCI_COLOURISE, 0UL, long(P + 1));
            const int Style = int(SendScintilla(SCI_GETSTYLEAT, (unsigned long)P));
            // Brackets in strings and comments are not marked.
            if (IsSymbolStyle(Lexer, Style)) {
                Pos = P;
                // The match is looked for in styled text; a long text is styled only so far.
                SendScintilla(SCI_COLOURISE, 0UL, long(qMin<qint64>(Len, P + BraceStyleAhead)));
                Match = SendScintilla(SCI_BRACEMATCH, (unsigned long)P, 0L);
                // The bracket in the symbol's colour on aqua.
                SendScintilla(SCI_STYLESETFORE, (unsigned long)STYLE_BRACELIGHT, Lexer->color(Style));
                SendScintilla(SCI_STYLESETBACK, (unsigned long)STYLE_BRACELIGHT, QColor(0x00, 0xFF, 0xFF));
                SendScintilla(SCI_STYLESETBOLD, (unsigned long)STYLE_BRACELIGHT, long(Lexer->font(Style).bold()));
            }
        }
    }
    // The colours above are set before this test, so they are renewed after a change of
    // highlighter even when the pair stays the same.
    if (Pos == FBracePos && Match == FBraceMatch)
        return;
    FBracePos = Pos;
    FBraceMatch = Match;
    // A Pos with Match -1 marks the lone bracket; -1 for both removes the marking.
    SendScintilla(SCI_BRACEHIGHLIGHT, (unsigned long)Pos, long(Match));
}

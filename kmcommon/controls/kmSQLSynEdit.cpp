/*
 * Extends the base code editor with SQL helpers: a starter text on focus, a completion flag that
 * follows the keys, and comment editing in the selection. Both comment commands first record the
 * top line, the selection start and the caret's side, then compute the new text and pass
 * everything to one helper that replaces the text and restores selection and view. Dialect and
 * first word come from the attached highlighter, with a fallback when there is none.
 */
#include "kmSQLSynEdit.h"

#include "KMSQLParser.h"
#include "kmSynHighlighterSQL.h"

#include <QKeyEvent>

TSQLEdit::TSQLEdit(QWidget* AOwner) : TkmSynEdit(AOwner), FSQLCompletionText(QStringLiteral("SELECT ")) {}

TSQLEdit::~TSQLEdit() = default;

void TSQLEdit::SetSQLCompletion(bool Value)
{
    FSQLCompletion = Value;
    FCanComplete = Value;
}

void TSQLEdit::focusInEvent(QFocusEvent* Event)
{
    TkmSynEdit::focusInEvent(Event);
    // Text of blanks alone counts as empty and is replaced; selecting the starter text lets the
    // first typed character overwrite it.
    if (FSQLCompletion && !isReadOnly() && text().trimmed().isEmpty()) {
        setText(FSQLCompletionText);
        selectAll(true);
    }
    if (OnStatusChange)
        OnStatusChange(this, scCaretX);
}

void TSQLEdit::keyPressEvent(QKeyEvent* Event)
{
    // Set before the base class handles the key, so code running during that handling already sees
    // the new value.
    FCanComplete = FSQLCompletion && Event->key() != Qt::Key_Backspace && Event->key() != Qt::Key_Delete;
    TkmSynEdit::keyPressEvent(Event);
}

TDBDrv TSQLEdit::CommentDialect() const
{
    auto* Sql = qobject_cast<TSynSQLSyn*>(Highlighter());
    if (!Sql)
        return ddBdeStd;
    switch (Sql->SQLDialect()) {
    case sqlInterbase6: return ddIB;
    case sqlMSSQL7:
    case sqlMSSQL2K: return ddMSSQL;
    case sqlMySQL: return ddMYSQL;
    case sqlOracle: return ddORA;
    case sqlSybase: return ddSYBASE;
    case sqlIngres: return ddIngres;
    default: return ddBdeStd;
    }
}

QString TSQLEdit::SQLFirstWord(TBufferCoord& p) const
{
    QsciLexer* Lexer = Highlighter();
    if (!Lexer)
        return {};
    const qint64 Len = SendScintilla(SCI_GETLENGTH);
    // The loop reads styles, so the text is styled up to its end (-1) first.
    SendScintilla(SCI_COLOURISE, 0UL, -1L);
    // Past the runs of comment and blank styles to the first other one.
    for (qint64 Pos = 0; Pos < Len; ++Pos) {
        const QString Attr = Lexer->description(int(SendScintilla(SCI_GETSTYLEAT, (unsigned long)Pos)));
        if (Attr.isEmpty() || Attr == QLatin1String("Comment") || Attr == QLatin1String("Space"))
            continue;
        p = CoordOf(Pos);
        QString Token, Name;
        GetHighlighterAttriAtRowCol(p, Token, Name);
        return Token.toLower();
    }
    return {};
}

void TSQLEdit::ReplaceSelectionKeepingView(const QString& NewText, qint32 Top, qint32 Start, bool CaretAtEnd)
{
    SetSelText(NewText);
    const qint64 S = CharPos(Start);
    const qint64 E = CharPos(Start + qint32(NewText.size()));
    // SCI_SETSEL takes the anchor first and the caret second, so the order of S and E decides the
    // caret's side.
    if (CaretAtEnd)
        SendScintilla(SCI_SETSEL, (unsigned long)S, long(E));
    else
        SendScintilla(SCI_SETSEL, (unsigned long)E, long(S));
    if (TopLine() != Top && CaretXY().Line - Top < LinesInWindow())
        SetTopLine(Top);
}

void TSQLEdit::CommentOrUncommentSelection()
{
    if (!hasSelectedText())
        return;
    const qint32 Top = TopLine();
    const qint32 Start = SelStart();
    const bool CaretAtEnd = SendScintilla(SCI_GETCURRENTPOS) == SendScintilla(SCI_GETSELECTIONEND);
    QString S = SelText();
    if (S.startsWith(QLatin1String("/*"))) {
        qsizetype T = S.size();
        while (T > 0 && (S[T - 1] == QLatin1Char(' ') || S[T - 1] == QLatin1Char('\t') ||
                         S[T - 1] == QLatin1Char('\r') || S[T - 1] == QLatin1Char('\n')))
            --T;
        // Kept because uncommenting may drop the trailing blanks and line ends.
        const QString Tail = S.mid(T);
        S = UncommentSQL(S, CommentDialect());
        if (!S.endsWith(Tail))
            S += Tail;
    } else {
        S = QStringLiteral("/*") + S;
        if (S.indexOf(QLatin1String("*/")) != S.size() - 2)
            S += QStringLiteral("*/");
    }
    ReplaceSelectionKeepingView(S, Top, Start, CaretAtEnd);
}

void TSQLEdit::DeleteCommentsInSelection()
{
    const qint32 Top = TopLine();
    const qint32 Start = SelStart();
    const bool CaretAtEnd = SendScintilla(SCI_GETCURRENTPOS) == SendScintilla(SCI_GETSELECTIONEND);
    ReplaceSelectionKeepingView(RemoveSQLComments(SelText(), ddBdeStd), Top, Start, CaretAtEnd);
}

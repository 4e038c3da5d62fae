// The SQL editor: its highlighting against the program's SQL tokenizer for every database kind
// (also after edits and when styled piece by piece), the bracket pair on aqua, comment toggling,
// the pre-filled statement start, the word before the caret, inserting and the first SQL word;
// the undo limit against an editor without one.
#include "kmSQLSynEdit.h"

#include "KMSQLParser.h"
#include "kmSynHighlighterSQL.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <vector>

namespace {

using Sci = QsciScintillaBase;

// The style of every character of the editor's text, as the editor has it.
QList<int> EditorStyles(TSQLEdit& Ed)
{
    Ed.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    const QString Text = Ed.text();
    QList<int> Out;
    qint64 Pos = 0;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        Out.append(int(Ed.SendScintilla(Sci::SCI_GETSTYLEAT, (unsigned long)Pos)));
        const bool Pair = Text[I].isHighSurrogate() && I + 1 < Text.size();
        Pos += QString(Text.mid(I, Pair ? 2 : 1)).toUtf8().size();
        if (Pair)
            Out.append(Out.last()), ++I;
    }
    return Out;
}

// The style every character should have: the tokens of the whole text, blanks as spaces.
QList<int> TokenStyles(const QString& Text, TDBDrv Drv, const TSynSQLSyn& Lexer)
{
    QList<int> Out;
    const TSQLTokens Toks = TokenizeSQL(Text, Drv, 0, false, true, true);
    for (const TSQLToken& T : Toks) {
        if (T.TokenType == SQLTok::EndOfText && T.TokenString.isEmpty())
            continue;
        for (qsizetype I = 0; I < T.BlanksBeforeToken.size(); ++I)
            Out.append(TSynSQLSyn::stSpace);
        const int S = Lexer.StyleOfToken(T.TokenType, T.TokenString);
        for (qsizetype I = 0; I < T.TokenString.size(); ++I)
            Out.append(S);
    }
    // Blanks behind the last token.
    while (Out.size() < Text.size())
        Out.append(TSynSQLSyn::stSpace);
    return Out;
}

// The first character whose styles differ, with its neighbourhood, or empty when none does.
std::string FirstDifference(const QString& Text, const QList<int>& Got, const QList<int>& Want)
{
    if (Got.size() != Want.size())
        return "lengths " + std::to_string(Got.size()) + " and " + std::to_string(Want.size());
    for (qsizetype I = 0; I < Got.size(); ++I)
        if (Got[I] != Want[I])
            return "at " + std::to_string(I) + " (" + Text.mid(qMax<qsizetype>(0, I - 10), 30).toStdString() +
                   "): style " + std::to_string(Got[I]) + ", tokenizer says " + std::to_string(Want[I]);
    return {};
}

struct TDialectCase {
    TSQLDialect Dialect;
    TDBDrv Drv;
};

const QString Corpus = QStringLiteral(
    "-- report of the day\n"
    "SELECT a.id, b.\"Name\", 'it''s' AS s, -12, 3.5e2, x-1 /* block\n comment over lines */\n"
    "FROM orders a JOIN [Order Details] b ON a.id = b.id -- trailing\n"
    "WHERE a.note = 'multi\nline string' AND a.code = :code AND a.t = <<MacroName>>\n"
    "  AND a.v::text = 'x' # hash comment in MySQL\n"
    "  AND a.w = 'O\\'Brien' AND `weird name` = \"dq\\\"x\" AND {informix} = 1;\n"
    "update t set Grüße = 'Straße €', n = n + 1 where (a < b) and c <= d;\n"
    "/* unfinished comment at the end\n select 1");

} // namespace

TEST(SQLEditHighlight, StylesFollowTheTokenizerForEveryKind)
{
    const TDialectCase Cases[] = {
        {sqlStandard, ddBdeStd}, {sqlInterbase6, ddIB}, {sqlMSSQL7, ddMSSQL}, {sqlMySQL, ddMYSQL},
        {sqlOracle, ddORA}, {sqlSybase, ddSYBASE}, {sqlIngres, ddIngres}, {sqlPostgres, ddPGSQL},
    };
    for (const TDialectCase& C : Cases) {
        SCOPED_TRACE(int(C.Drv));
        TSQLEdit Ed;
        TSynSQLSyn Lexer;
        Lexer.SetSQLDialect(C.Dialect);
        ASSERT_EQ(Lexer.DBDrv(), C.Drv);
        Ed.SetHighlighter(&Lexer);
        Ed.SetText(Corpus);
        EXPECT_EQ(FirstDifference(Corpus, EditorStyles(Ed), TokenStyles(Corpus, C.Drv, Lexer)), "");
        // Keywords of the kind are reserved words; names are not.
        EXPECT_EQ(Lexer.StyleOfToken(SQLTok::Symbol, QStringLiteral("select")), TSynSQLSyn::stKey);
        EXPECT_EQ(Lexer.StyleOfToken(SQLTok::Symbol, QStringLiteral("orders")), TSynSQLSyn::stIdentifier);
        Ed.SetHighlighter(nullptr);
    }
}

TEST(SQLEditHighlight, EditsAndPiecewiseStylingKeepTheStyles)
{
    // A text far longer than one read of the highlighter, with a comment and a string that run
    // over many lines and over the places where reading stops.
    QString Text;
    for (int I = 0; I < 600; ++I) {
        Text += QStringLiteral("select col%1, 'v%1' from t%1 where x = %1;\n").arg(I);
        if (I == 150)
            Text += QStringLiteral("/* a long comment\n") + QStringLiteral("select inside comment;\n").repeated(500) +
                    QStringLiteral("*/\n");
        if (I == 400)
            Text += QStringLiteral("'a long string\n") + QStringLiteral("select inside string;\n").repeated(500) +
                    QStringLiteral("'\n");
    }
    TSQLEdit Ed;
    TSynSQLSyn Lexer;
    Lexer.SetSQLDialect(sqlPostgres);
    Ed.SetHighlighter(&Lexer);
    Ed.SetText(Text);
    // Styled in small steps, as scrolling down asks for it.
    const qint64 Len = Ed.SendScintilla(Sci::SCI_GETLENGTH);
    for (qint64 P = 997; P < Len; P += 997)
        Ed.SendScintilla(Sci::SCI_COLOURISE, 0UL, long(P));
    EXPECT_EQ(FirstDifference(Text, EditorStyles(Ed), TokenStyles(Text, ddPGSQL, Lexer)), "");

    // Opening a comment early turns everything behind it into comment; closing it undoes that.
    struct TEdit {
        qint64 Pos;
        QString Insert;
    };
    const TEdit Edits[] = {{120, QStringLiteral("/*")}, {Len / 2, QStringLiteral("'")},
                           {Len - 50, QStringLiteral("*/ '")}, {5, QStringLiteral("\n\n--")}};
    for (const TEdit& E : Edits) {
        Ed.SendScintilla(Sci::SCI_INSERTTEXT, (unsigned long)E.Pos, E.Insert.toUtf8().constData());
        // The view styles only what it shows; a step in the middle first.
        Ed.SendScintilla(Sci::SCI_COLOURISE, 0UL, long(E.Pos + 5000));
        const QString Now = Ed.text();
        EXPECT_EQ(FirstDifference(Now, EditorStyles(Ed), TokenStyles(Now, ddPGSQL, Lexer)), "");
    }
    while (Ed.isUndoAvailable())
        Ed.undo();
    EXPECT_EQ(Ed.text(), Text);
    EXPECT_EQ(FirstDifference(Text, EditorStyles(Ed), TokenStyles(Text, ddPGSQL, Lexer)), "");
}

TEST(SQLEditBrackets, PairAtTheCaretIsDrawnOnAqua)
{
    TSQLEdit Ed;
    TSynSQLSyn Lexer;
    Ed.SetHighlighter(&Lexer);
    Ed.resize(500, 120);
    Ed.SetText(QStringLiteral("select (a + b) from t where s = '(x)'"));
    // The marks follow the caret as the editor updates its view.
    Ed.show();
    struct TCase {
        qint32 Caret;       // characters before the caret
        qint64 Bracket, Match;
    };
    const TCase Cases[] = {
        {8, 7, 13},   // directly after "("
        {7, 7, 13},   // before "("
        {14, 13, 7},  // after ")"
        {3, -1, -1},  // no bracket near
        {33, -1, -1}, // inside the string: not marked
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Caret);
        Ed.SetSelStart(C.Caret);
        QApplication::processEvents();
        EXPECT_EQ(Ed.BracketHighlightPos(), C.Bracket);
        EXPECT_EQ(Ed.BracketMatchPos(), C.Match);
    }
    // At the very start of the text before "(".
    TSQLEdit Ed2;
    TSynSQLSyn Lexer2;
    Ed2.SetHighlighter(&Lexer2);
    Ed2.SetText(QStringLiteral("(1)"));
    Ed2.show();
    Ed2.SetSelStart(0);
    QApplication::processEvents();
    EXPECT_EQ(Ed2.BracketHighlightPos(), 0);
    EXPECT_EQ(Ed2.BracketMatchPos(), 2);
    // A selection switches the marks off.
    Ed2.SendScintilla(Sci::SCI_SETSEL, 0UL, 2L);
    QApplication::processEvents();
    EXPECT_EQ(Ed2.BracketHighlightPos(), -1);

    // On screen: aqua behind both brackets, none elsewhere in the line.
    Ed.SetSelStart(8);
    QApplication::processEvents();
    const QImage Img = Ed.viewport()->grab().toImage();
    const auto AquaAt = [&](qint64 Pos) {
        const int X = int(Ed.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, long(Pos)));
        const int Y = int(Ed.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, long(Pos)));
        int N = 0;
        for (int DX = 0; DX < 6; ++DX)
            for (int DY = 1; DY < 12; ++DY)
                if (Img.pixelColor(X + DX, Y + DY) == QColor(0, 255, 255))
                    ++N;
        return N;
    };
    EXPECT_GT(AquaAt(7), 10);
    EXPECT_GT(AquaAt(13), 10);
    EXPECT_EQ(AquaAt(3), 0);
    EXPECT_EQ(AquaAt(33), 0);
}

TEST(SQLEditCommands, CommentToggling)
{
    struct TCase {
        QString Text, Want;
    };
    const TCase Cases[] = {
        {QStringLiteral("select 1"), QStringLiteral("/*select 1*/")},
        {QStringLiteral("/*select 1*/"), QStringLiteral("select 1")},
        {QStringLiteral("a*/b"), QStringLiteral("/*a*/b*/")},
        {QStringLiteral("x*/"), QStringLiteral("/*x*/")},
        {QStringLiteral("/*select 1*/\n"), QStringLiteral("select 1\n")},
        {QStringLiteral("select 1\n"), QStringLiteral("/*select 1\n*/")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text.toStdString());
        TSQLEdit Ed;
        TSynSQLSyn Lexer;
        Ed.SetHighlighter(&Lexer);
        Ed.SetText(C.Text);
        Ed.selectAll(true);
        Ed.CommentOrUncommentSelection();
        EXPECT_EQ(Ed.text(), C.Want);
        EXPECT_EQ(Ed.SelText(), C.Want);  // the new text stays selected
    }
    // A selection in the middle; the caret stays at the block end; nothing without a selection.
    TSQLEdit Ed;
    Ed.SetText(QStringLiteral("select a, b from t"));
    Ed.SendScintilla(Sci::SCI_SETSEL, 7UL, 11L);
    Ed.CommentOrUncommentSelection();
    EXPECT_EQ(Ed.text(), QStringLiteral("select /*a, b*/ from t"));
    EXPECT_EQ(Ed.CaretXY().Char, 16);
    Ed.SetSelStart(3);
    Ed.CommentOrUncommentSelection();
    EXPECT_EQ(Ed.text(), QStringLiteral("select /*a, b*/ from t"));
    // Removing comments from the selection.
    Ed.SetText(QStringLiteral("select a /* x */, b -- y\nfrom t"));
    Ed.selectAll(true);
    Ed.DeleteCommentsInSelection();
    EXPECT_EQ(Ed.text().contains(QLatin1String("/*")) || Ed.text().contains(QLatin1String("--")), false);
    EXPECT_TRUE(Ed.text().startsWith(QLatin1String("select a")));
}

TEST(SQLEditCommands, EnteringFillsAnEmptyEditor)
{
    struct TCase {
        QString Text;
        bool ReadOnly, Completion;
        QString Want;
    };
    const TCase Cases[] = {
        {QString(), false, true, QStringLiteral("SELECT ")},
        {QStringLiteral("  \n "), false, true, QStringLiteral("SELECT ")},
        {QString(), true, true, QString()},
        {QString(), false, false, QString()},
        {QStringLiteral("x"), false, true, QStringLiteral("x")},
    };
    for (const TCase& C : Cases) {
        TSQLEdit Ed;
        int Status = 0;
        Ed.OnStatusChange = [&](QObject*, TSynStatusChanges Ch) { Status = Ch; };
        Ed.SetText(C.Text);
        Ed.setReadOnly(C.ReadOnly);
        Ed.SetSQLCompletion(C.Completion);
        QFocusEvent In(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(&Ed, &In);
        const QString Want = C.Want.isNull() ? C.Text : C.Want;
        EXPECT_EQ(Ed.text(), Want);
        if (C.Want == QLatin1String("SELECT ")) {
            EXPECT_EQ(Ed.SelText(), Want);
        }
        EXPECT_EQ(Status, scCaretX);
    }
    // Backspace and Delete switch completion off for that key.
    TSQLEdit Ed;
    EXPECT_TRUE(Ed.CanComplete());
    QKeyEvent Back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&Ed, &Back);
    EXPECT_FALSE(Ed.CanComplete());
    QKeyEvent A(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&Ed, &A);
    EXPECT_TRUE(Ed.CanComplete());
}

TEST(SQLEditCommands, WordsInsertingAndFirstWord)
{
    TSQLEdit Ed;
    TSynSQLSyn Lexer;
    Ed.SetHighlighter(&Lexer);
    Ed.SetText(QStringLiteral("select Table1.Field"));
    Ed.SetSelStart(19);
    EXPECT_EQ(Ed.GetCurWord(true), QStringLiteral("Table1.Field"));
    EXPECT_EQ(Ed.GetCurWord(false), QStringLiteral("Field"));

    // Inserting a text that ends with a blank in the middle of a line moves one further.
    Ed.SetText(QStringLiteral("ab cd"));
    Ed.SetSelStart(2);
    Ed.InsertText(QStringLiteral("x "));
    EXPECT_EQ(Ed.text(), QStringLiteral("abx  cd"));
    EXPECT_EQ(Ed.SelStart(), 5);
    Ed.SetSelStart(1);
    Ed.InsertText(QStringLiteral("y"));
    EXPECT_EQ(Ed.SelStart(), 2);

    Ed.SetText(QStringLiteral("-- note\n/* more */ Update t set a = 1"));
    TBufferCoord P;
    EXPECT_EQ(Ed.SQLFirstWord(P), QStringLiteral("update"));
    EXPECT_EQ(P, (TBufferCoord{12, 2}));
    Ed.SetText(QStringLiteral("-- only a comment\n  "));
    EXPECT_EQ(Ed.SQLFirstWord(P), QString());
    Ed.SetHighlighter(nullptr);
    Ed.SetText(QStringLiteral("select 1"));
    EXPECT_EQ(Ed.SQLFirstWord(P), QString());

    // Block indent and unindent of the selected lines.
    Ed.SetText(QStringLiteral("a\nb\nc"));
    Ed.SendScintilla(Sci::SCI_SETSEL, 0UL, 3L);
    Ed.BlockShift(true);
    EXPECT_EQ(Ed.text(), QStringLiteral("  a\n  b\nc"));
    Ed.BlockShift(false);
    EXPECT_EQ(Ed.text(), QStringLiteral("a\nb\nc"));
}

namespace {

// One edit of an undo script, done the way a person (or the program) does it.
struct TEdit {
    enum TKind { Type, Paste, Backspace, Indent, Saved, Idle, RawUndo, ReadOnly, Writable } Kind;
    int At;        // caret (characters) before typing, Backspace and Paste (-1 leaves it), first line for Indent
    QString Text;  // typed or pasted text
    int Count;     // Backspace presses, selected characters replaced by Paste
    TEdit(TKind AKind, int AAt = 0, const QString& AText = {}, int ACount = 0)
        : Kind(AKind), At(AAt), Text(AText), Count(ACount)
    {
    }
};

// Keys typed one by one, each with its character as the key's text (QTest's own typing passes
// only Latin-1 characters).
void TypeText(TSQLEdit& Ed, const QString& Text)
{
    for (const QChar C : Text) {
        if (C == QLatin1Char('\n')) {
            QTest::keyClick(&Ed, Qt::Key_Return);
            continue;
        }
        QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(C));
        QApplication::sendEvent(&Ed, &Press);
        QKeyEvent Release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(C));
        QApplication::sendEvent(&Ed, &Release);
    }
}

void RunEdit(TSQLEdit& Ed, const TEdit& E)
{
    switch (E.Kind) {
    case TEdit::Type:
        if (E.At >= 0)
            Ed.SetSelStart(E.At);
        TypeText(Ed, E.Text);
        break;
    case TEdit::Paste:
        Ed.SetSelStart(E.At);
        Ed.SetSelEnd(E.At + E.Count);
        Ed.SetSelText(E.Text);
        break;
    case TEdit::Backspace:
        if (E.At >= 0)
            Ed.SetSelStart(E.At);
        for (int I = 0; I < E.Count; ++I)
            QTest::keyClick(&Ed, Qt::Key_Backspace);
        break;
    case TEdit::Indent:
        Ed.SetCaretXY({1, E.At});
        Ed.SendScintilla(Sci::SCI_LINEDOWNEXTEND);
        Ed.SendScintilla(Sci::SCI_LINEDOWNEXTEND);
        Ed.BlockShift(true);
        break;
    case TEdit::Saved: Ed.setModified(false); break;
    case TEdit::Idle:
        // Back in the event loop, and the steps past the limit dropped now (the editor waits
        // for an undo or a longer history).
        QCoreApplication::processEvents();
        Ed.ApplyUndoLimit();
        break;
    case TEdit::RawUndo: Ed.SendScintilla(Sci::SCI_UNDO); break;
    case TEdit::ReadOnly: Ed.setReadOnly(true); break;
    case TEdit::Writable: Ed.setReadOnly(false); break;
    }
}

struct TUndoState {
    QString Text;
    bool Modified;
    bool operator==(const TUndoState&) const = default;
};

// The texts (and modified flags) Ctrl+Z steps through, newest first, at most Max steps.
std::vector<TUndoState> UndoTrail(TSQLEdit& Ed, int Max)
{
    std::vector<TUndoState> Out;
    for (int I = 0; I < Max && Ed.isUndoAvailable(); ++I) {
        QTest::keyClick(&Ed, Qt::Key_Z, Qt::ControlModifier);
        Out.push_back({Ed.text(), Ed.isModified()});
    }
    return Out;
}

std::vector<TUndoState> RedoTrail(TSQLEdit& Ed)
{
    std::vector<TUndoState> Out;
    while (Ed.isRedoAvailable()) {
        Ed.redo();
        Out.push_back({Ed.text(), Ed.isModified()});
    }
    return Out;
}

// A script of Count edits of every kind, each one step of the editor: typing somewhere else,
// replacing a selection, Backspace, indenting lines, text with characters of two to four UTF-8
// bytes.
std::vector<TEdit> DistinctEdits(int Count)
{
    std::vector<TEdit> Out;
    for (int I = 0; I < Count; ++I) {
        const int At = (I * 7) % 20;
        switch (I % 5) {
        case 0: Out.push_back({TEdit::Type, At, QStringLiteral("w%1 ").arg(I)}); break;
        case 1: Out.push_back({TEdit::Paste, At, QStringLiteral("Grüße 𝄞%1").arg(I), 2}); break;
        case 2: Out.push_back({TEdit::Backspace, At + 3, {}, 1}); break;
        case 3: Out.push_back({TEdit::Indent, 1 + I % 3}); break;
        default: Out.push_back({TEdit::Type, At, QStringLiteral("\nä€")}); break;
        }
        if (I % 3 == 0)
            Out.push_back({TEdit::Idle});
    }
    return Out;
}

} // namespace

// With a limit the editor keeps exactly the newest steps: the undo texts are those of an editor
// without a limit, step for step (typing grouped as the editor groups it), the undo after them
// does nothing, redo goes all the way back, and the text is never changed by dropping steps.
TEST(SQLEditUndoLimit, KeepsTheNewestStepsExactly)
{
    const QString Start = QStringLiteral("select a, b\nfrom t\nwhere a = 1\norder by b\n");
    // The state after each of 70 edits, each one step of its own, as an editor without a limit
    // undoes them.
    TSQLEdit Free;
    Free.SetText(Start);
    std::vector<QString> After{Start};
    for (const TEdit& E : DistinctEdits(70)) {
        RunEdit(Free, E);
        if (E.Kind != TEdit::Idle)
            After.push_back(Free.text());
    }
    ASSERT_EQ(After.size(), 71U);
    const std::vector<TUndoState> All = UndoTrail(Free, 1000);
    ASSERT_EQ(All.size(), 70U);
    for (size_t I = 0; I < All.size(); ++I)
        ASSERT_EQ(All[I].Text, After[69 - I]) << "undo " << I + 1;

    TSQLEdit Ed;
    Ed.SetMaxUndo(64);
    Ed.SetText(Start);
    for (const TEdit& E : DistinctEdits(70))
        RunEdit(Ed, E);
    ASSERT_EQ(Ed.text(), After[70]);
    for (int K = 1; K <= 64; ++K) {
        ASSERT_TRUE(Ed.isUndoAvailable()) << K;
        QTest::keyClick(&Ed, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(Ed.text().toStdString(), After[size_t(70 - K)].toStdString()) << "undo " << K;
    }
    EXPECT_EQ(Ed.text(), After[6]);
    EXPECT_FALSE(Ed.isUndoAvailable());
    Ed.undo();
    QTest::keyClick(&Ed, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Ed.text(), After[6]);
    for (int K = 7; K <= 70; ++K) {
        ASSERT_TRUE(Ed.isRedoAvailable()) << K;
        Ed.redo();
        ASSERT_EQ(Ed.text(), After[size_t(K)]) << "redo to " << K;
    }
    EXPECT_FALSE(Ed.isRedoAvailable());
}

// Scripts run on a limited editor and on one without a limit: the limited one's undo and redo
// trails are the first steps of the other's, with the same modified flags.
TEST(SQLEditUndoLimit, StepsMatchAnEditorWithoutALimit)
{
    struct TCase {
        const char* Name;
        int Limit;
        std::vector<TEdit> Script;
        int Undos = 0;  // the steps the limited editor can undo, when not Limit
    };
    const TCase Cases[] = {
        {"typing goes on in the newest step after dropping", 3,
         {{TEdit::Type, 0, "a"}, {TEdit::Type, 5, "b"}, {TEdit::Type, 9, "c"}, {TEdit::Type, 2, "de"},
          {TEdit::Idle}, {TEdit::Type, -1, "fg"}, {TEdit::Idle}, {TEdit::Type, -1, "h"}}},
        {"a pasted text stays a step of its own", 2,
         {{TEdit::Type, 0, "a"}, {TEdit::Type, 6, "b"}, {TEdit::Paste, 3, "xyz", 0}, {TEdit::Idle},
          {TEdit::Type, -1, "q"}, {TEdit::Idle}, {TEdit::Type, -1, "r"}}},
        {"Backspace runs stay one step", 2,
         {{TEdit::Type, 0, "a"}, {TEdit::Type, 8, "b"}, {TEdit::Backspace, 6, {}, 2}, {TEdit::Idle},
          {TEdit::Backspace, 4, {}, 1}, {TEdit::Idle}, {TEdit::Backspace, -1, {}, 1}}},
        {"the saved state inside the kept steps", 3,
         {{TEdit::Type, 0, "a"}, {TEdit::Type, 5, "b"}, {TEdit::Saved}, {TEdit::Type, 9, "c"},
          {TEdit::Type, 2, "d"}, {TEdit::Type, 7, "e"}, {TEdit::Idle}}},
        {"undone by Scintilla before the steps were dropped", 3,
         {{TEdit::Type, 0, "a"}, {TEdit::Type, 5, "b"}, {TEdit::Type, 9, "c"}, {TEdit::Type, 2, "d"},
          {TEdit::RawUndo}, {TEdit::Idle}},
         2},
        {"undone, then new steps past the limit", 3,
         {{TEdit::Type, 0, "a"}, {TEdit::Type, 5, "b"}, {TEdit::RawUndo}, {TEdit::RawUndo}, {TEdit::RawUndo},
          {TEdit::Type, 9, "c"}, {TEdit::Type, 2, "d"}, {TEdit::Type, 7, "e"}, {TEdit::Type, 3, "f"}, {TEdit::Idle}}},
        {"dropped while read-only", 2,
         {{TEdit::Type, 0, "a"}, {TEdit::Type, 5, "b"}, {TEdit::Indent, 1}, {TEdit::ReadOnly}, {TEdit::Idle},
          {TEdit::Writable}}},
        {"one step", 1,
         {{TEdit::Type, 0, "ab"}, {TEdit::Type, 5, "c"}, {TEdit::Idle}, {TEdit::Type, -1, "d"}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TSQLEdit Ed, Free;
        Ed.SetMaxUndo(C.Limit);
        for (TSQLEdit* E : {&Ed, &Free}) {
            E->SetText(QStringLiteral("select 1\nfrom t\nwhere x"));
            for (const TEdit& Step : C.Script)
                RunEdit(*E, Step);
        }
        ASSERT_EQ(Ed.text(), Free.text());
        const QString Now = Ed.text();
        const std::vector<TUndoState> Want = UndoTrail(Free, C.Undos ? C.Undos : C.Limit);
        const std::vector<TUndoState> Got = UndoTrail(Ed, 1000);
        ASSERT_EQ(Got.size(), Want.size());
        for (size_t I = 0; I < Got.size(); ++I) {
            EXPECT_EQ(Got[I].Text, Want[I].Text) << "undo " << I + 1;
            EXPECT_EQ(Got[I].Modified, Want[I].Modified) << "undo " << I + 1;
        }
        const std::vector<TUndoState> Redone = RedoTrail(Ed);
        ASSERT_GE(Redone.size(), Got.size());
        ASSERT_FALSE(Got.empty());
        EXPECT_EQ(Redone[Got.size() - 1].Text, Now);
    }
}

// No limit by default; a new limit starts the history afresh; replacing the text clears it.
TEST(SQLEditUndoLimit, SettingTheLimitAndReplacingTheText)
{
    TSQLEdit Ed;
    EXPECT_EQ(Ed.MaxUndo(), 0);
    Ed.SetText(QStringLiteral("x"));
    for (int I = 0; I < 5; ++I)
        RunEdit(Ed, {TEdit::Type, 0, QStringLiteral("%1").arg(I)});
    Ed.SetMaxUndo(2);
    EXPECT_FALSE(Ed.isUndoAvailable());
    RunEdit(Ed, {TEdit::Type, 0, "a"});
    Ed.SetText(QStringLiteral("fresh"));
    EXPECT_FALSE(Ed.isUndoAvailable());
    for (int I = 0; I < 4; ++I)
        RunEdit(Ed, {TEdit::Type, I % 2 ? 0 : -2 + int(Ed.text().size()), QStringLiteral("%1").arg(I)});
    EXPECT_EQ(UndoTrail(Ed, 100).size(), 2U);

    // A history changed behind the editor's back (emptied, a change made outside it): dropping
    // steps never changes the text.
    Ed.SetText(QStringLiteral("select 1 from t"));
    RunEdit(Ed, {TEdit::Type, 0, "a"});
    RunEdit(Ed, {TEdit::Type, 9, "b"});
    Ed.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    Ed.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
    Ed.SendScintilla(Sci::SCI_INSERTTEXT, 0UL, "zzz ");
    Ed.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
    RunEdit(Ed, {TEdit::Type, 14, "c"});
    const QString Before = Ed.text();
    Ed.ApplyUndoLimit();
    EXPECT_EQ(Ed.text(), Before);
    QTest::keyClick(&Ed, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Ed.text(), QStringLiteral("zzz aselect 1b from t"));
}

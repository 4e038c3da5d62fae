// The SQL editor: its highlighting against the program's SQL tokenizer for every database kind
// (also after edits and when styled piece by piece), the bracket pair on aqua, comment toggling,
// the pre-filled statement start, the word before the caret, inserting and the first SQL word.
#include "kmSQLSynEdit.h"

#include "KMSQLParser.h"
#include "kmSynHighlighterSQL.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>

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

// The report script highlighter in a code editor: keywords regardless of letter case, the four
// comment kinds (also across lines and after edits above them), strings, numbers and symbols,
// the general highlighter's settings, and the attribute names the editor's helpers read.
#include "kmSynEdit.h"
#include "kmSynHighlighterKMRScript.h"

#include "kmCalculator.h"
#include "kmTestSupport.h"

#include <QCoreApplication>

namespace {

using Sci = QsciScintillaBase;

// One letter per byte of the editor's text for its style: blank, comment, string, number,
// keyword, symbol, identifier, preprocessor line.
QString StyleLetters(TkmSynEdit& Ed)
{
    Ed.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    const long Len = Ed.SendScintilla(Sci::SCI_GETLENGTH);
    QString Out;
    for (long P = 0; P < Len; ++P)
        Out += QLatin1Char(" csnkoip"[Ed.SendScintilla(Sci::SCI_GETSTYLEAT, (unsigned long)P)]);
    return Out;
}

QString StylesOf(TkmSynEdit& Ed, const QString& Text)
{
    Ed.SetText(Text);
    return StyleLetters(Ed);
}

} // namespace

TEST(ReportScriptHighlighter, TokensOfTheLanguage)
{
    TkmSynEdit Ed;
    auto* Syn = new TSynKMRScriptSyn(&Ed);
    Ed.SetHighlighter(Syn);
    struct TCase {
        const char* Text;
        const char* Styles;
    };
    const TCase Cases[] = {
        {"Substr SUBSTR substr subst", "kkkkkk kkkkkk kkkkkk iiiii"},
        {"iif(Visible, 'a''b', 12.5e3)", "kkkokkkkkkko sssssso nnnnnno"},
        {"Price * 2", "iiiii o n"},
        {"// note {x}\nLEFT", "ccccccccccc kkkk"},
        {"{ a\nb } x", "ccccccc i"},
        {"(* a\n*) y", "ccccccc i"},
        {"/* a\n */ lower", "cccccccc kkkkk"},
        {"x := 'open\nvariables", "i oo sssss kkkkkkkkk"},  // an open string ends with its line
        {"a mod b <> 1", "i kkk i oo n"},                  // operator words are keywords too
        {"# not a directive", "o kkk i iiiiiiiii"},
        {"3.x 7e", "noi ni"},
        {"ÿber_1 date_time", "iiiiiii kkkkkkkkk"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(StylesOf(Ed, QString::fromUtf8(C.Text)).toStdString(), C.Styles);
    }
}

TEST(ReportScriptHighlighter, DefaultsAndSettings)
{
    TSynKMRScriptSyn Syn;
    EXPECT_FALSE(Syn.CaseSensitive());
    const QStringList Words = Syn.KeyWords();
    EXPECT_EQ(Words.size(), 86);  // 85 words and the empty entry after the trailing comma
    EXPECT_EQ(Words.first(), QStringLiteral("^"));
    EXPECT_EQ(Words.mid(17, 4).join(u','), QStringLiteral("date,time,date_time,emptystr"));
    EXPECT_EQ(Words.mid(79).join(u','), QStringLiteral("LEFT,TOP,HEIGHT,WIDTH,VISIBLE,VARIABLES,"));
    // Every function the calculator knows is a keyword.
    for (const QString& F : (kmCalcFunctionsWithParams + kmCalcFunctionsWithoutParams).split(u',', Qt::SkipEmptyParts))
        EXPECT_TRUE(Syn.IsKeyword(F.toUpper())) << F.toStdString();
    EXPECT_FALSE(Syn.IsKeyword(QString()));
    EXPECT_EQ(Syn.description(TSynGeneralSyn::stSymbol), QStringLiteral("Symbol"));

    // The settings a form stores for an instance.
    TkmSynEdit Ed;
    auto* G = new TSynGeneralSyn(&Ed);
    Ed.SetHighlighter(G);
    G->SetKeyWordsCommaText(QStringLiteral("Begin,end,"));
    EXPECT_EQ(StylesOf(Ed, QStringLiteral("begin END x")), QStringLiteral("kkkkk kkk i"));
    G->SetCaseSensitive(true);
    EXPECT_EQ(StyleLetters(Ed), QStringLiteral("iiiii iii i"));
    G->SetStringDelim(sdDoubleQuote);
    G->SetComments(csAsmStyle | csBasStyle);
    EXPECT_EQ(StylesOf(Ed, QStringLiteral("\"a\" 'b ; c")), QStringLiteral("sss cccccc"));
    G->SetComments(csCPPStyle);
    G->SetDetectPreprocessor(true);
    EXPECT_EQ(StylesOf(Ed, QStringLiteral("  #define x\n{y}")), QStringLiteral("  ppppppppp oio"));
}

TEST(ReportScriptHighlighter, EditsAboveRestyleTheLinesBelow)
{
    TkmSynEdit Ed;
    Ed.SetHighlighter(new TSynKMRScriptSyn(&Ed));
    QString Text;
    for (int I = 0; I < 200; ++I)
        Text += QStringLiteral("upper(x%1)\n").arg(I % 10);
    Ed.SetText(Text);
    const QString Plain = StyleLetters(Ed);
    // Opening a comment on the first line turns everything below into comment...
    Ed.insertAt(QStringLiteral("(*"), 0, 0);
    const QString Commented = StyleLetters(Ed);
    EXPECT_EQ(Commented.count(u'c'), Commented.size());
    // ... closing it on line 100 ends the comment there...
    Ed.insertAt(QStringLiteral("*)"), 99, 0);
    const QString Closed = StyleLetters(Ed);
    const long End = Ed.SendScintilla(Sci::SCI_POSITIONFROMLINE, 99UL) + 2;
    EXPECT_EQ(Closed.left(End).count(u'c'), End);
    EXPECT_EQ(Closed.mid(End), Plain.mid(End - 4));
    // ... and taking both out again gives the first styles back.
    Ed.setSelection(99, 0, 99, 2);
    Ed.removeSelectedText();
    Ed.setSelection(0, 0, 0, 2);
    Ed.removeSelectedText();
    EXPECT_EQ(StyleLetters(Ed), Plain);
}

TEST(ReportScriptHighlighter, EditorHelpersReadItsAttributes)
{
    TkmSynEdit Ed;
    Ed.SetHighlighter(new TSynKMRScriptSyn(&Ed));
    Ed.SetText(QStringLiteral("{c} substr('(', 1)"));
    QString Token, Attr;
    ASSERT_TRUE(Ed.GetHighlighterAttriAtRowCol({2, 1}, Token, Attr));
    EXPECT_EQ(Attr, QStringLiteral("Comment"));
    ASSERT_TRUE(Ed.GetHighlighterAttriAtRowCol({6, 1}, Token, Attr));
    EXPECT_EQ(Token, QStringLiteral("substr"));
    EXPECT_EQ(Attr, QStringLiteral("Reserved Word"));
    Ed.show();
    // The bracket after the function name is marked with its partner; the one in the string
    // is not.
    Ed.SetCaretXY({11, 1});
    QCoreApplication::processEvents();
    EXPECT_EQ(Ed.BracketHighlightPos(), 10);
    EXPECT_EQ(Ed.BracketMatchPos(), 17);
    Ed.SetCaretXY({13, 1});
    QCoreApplication::processEvents();
    EXPECT_EQ(Ed.BracketHighlightPos(), -1);
}

// The message box: caption and message from the text, the answers of every button and of Esc
// and the close button, the layout rules (widths, gaps, wrapping, the text moved below the copy
// button), the box fitting long, multi-line and Ukrainian texts (grabbed and probed), and the
// copy button; and Guarded, which shows a command's error in the box.
#include "Prompt.h"

#include "KMButton.h"
#include "kmGdiText.h"
#include "kmLabel.h"
#include "kmException.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// Shows Text and lets Work act on the box; returns ShowPrompt's answer.
qint32 RunPrompt(const QString& Text, qint32 Buttons, std::function<void(TPromptFrm&)> Work, qint32 Icon = 0,
           const QString& Help = QString())
{
    TPromptScript Script;
    Script.Handle(std::move(Work));
    return ShowPrompt(Text, Buttons, Icon, 0, Help);
}

// The box laid out for a text, for measuring: the handler copies what it needs.
struct TLayout {
    QSize Client;
    QRect Label, Yes, No, Cancel, Copy;
    bool NoVisible = false, CancelVisible = false, HelpVisible = false;
    QString Caption, Shown;
    QImage Picture;
    int LineH = 0;
};

TLayout Layout(const QString& Text, qint32 Buttons, qint32 Icon = 0, const QString& Help = QString())
{
    TLayout L;
    RunPrompt(Text, Buttons,
        [&](TPromptFrm& Box) {
            L.Client = Box.size();
            L.Label = Box.Label1->geometry();
            L.Yes = Box.YesBtn->geometry();
            L.No = Box.NoBtn->geometry();
            L.Cancel = Box.CancelBtn->geometry();
            L.Copy = Box.CopyBtn->geometry();
            L.NoVisible = !Box.NoBtn->isHidden();
            L.CancelVisible = !Box.CancelBtn->isHidden();
            L.HelpVisible = !Box.HelpBtn->isHidden();
            L.Caption = Box.windowTitle();
            L.Shown = Box.Label1->Caption();
            L.Picture = Box.grab().toImage();
            const QFontMetrics M(Box.font());
            L.LineH = M.ascent() + M.descent();
        },
        Icon, Help);
    return L;
}

bool IsInk(QColor C)
{
    return C.lightness() < 100;
}

// Rows of the picture inside Area that hold dark pixels.
QList<int> InkRows(const QImage& Img, const QRect& Area)
{
    QList<int> Rows;
    for (int Y = Area.top(); Y <= Area.bottom() && Y < Img.height(); ++Y)
        for (int X = Area.left(); X <= Area.right() && X < Img.width(); ++X)
            if (IsInk(Img.pixelColor(X, Y))) {
                Rows << Y;
                break;
            }
    return Rows;
}

} // namespace

TEST(PromptBox, CaptionAndMessageFromTheText)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrimund"));
    const struct {
        const char* Text;
        const char* Message;
        const char* Caption;
    } Cases[] = {
        {"Delete the report?|Sales 2024", "Delete the report?", "Sales 2024"},
        {"a | b", "a | b", "Kestrimund"},
        {"plain text", "plain text", "Kestrimund"},
        {"x|y|z", "x", "y|z"},
    };
    for (const auto& C : Cases) {
        TPromptScript Script;
        Script.Answer(IDOK);
        EXPECT_EQ(ShowPrompt(QString::fromUtf8(C.Text)), IDOK);
        ASSERT_EQ(Script.Shown().size(), 1);
        EXPECT_EQ(Script.Shown()[0].Message, QString::fromUtf8(C.Message));
        EXPECT_EQ(Script.Shown()[0].Caption, QString::fromUtf8(C.Caption));
    }
}

TEST(PromptBox, EveryButtonEscAndCloseAnswer)
{
    auto Click = [](const char* Name) {
        return [Name](TPromptFrm& Box) { Box.findChild<TKMButton*>(QLatin1String(Name))->click(); };
    };
    auto Esc = [](TPromptFrm& Box) { QTest::keyClick(&Box, Qt::Key_Escape); };
    auto Close = [](TPromptFrm& Box) { Box.reject(); };
    const struct {
        qint32 Buttons;
        std::function<void(TPromptFrm&)> Work;
        qint32 Result;
    } Cases[] = {
        {MB_OK, Click("YesBtn"), IDOK},       {MB_OK, Esc, IDOK},         {MB_OK, Close, IDCANCEL},
        {MB_OKCANCEL, Click("YesBtn"), IDOK}, {MB_OKCANCEL, Click("CancelBtn"), IDCANCEL},
        {MB_OKCANCEL, Esc, IDCANCEL},         {MB_YESNOCANCEL, Click("YesBtn"), IDYES},
        {MB_YESNOCANCEL, Click("NoBtn"), IDNO}, {MB_YESNOCANCEL, Click("CancelBtn"), IDCANCEL},
        {MB_YESNOCANCEL, Esc, IDCANCEL},      {MB_YESNO, Click("YesBtn"), IDYES},
        {MB_YESNO, Click("NoBtn"), IDNO},     {MB_YESNO, Esc, IDNO},      {MB_YESNO, Close, IDCANCEL},
    };
    int K = 0;
    for (const auto& C : Cases)
        EXPECT_EQ(RunPrompt(QStringLiteral("Question?"), C.Buttons, C.Work), C.Result) << "case " << K++;
    // Enter presses the focused button.
    EXPECT_EQ(RunPrompt(QStringLiteral("Question?"), MB_YESNO,
                  [](TPromptFrm& Box) {
                      Box.show();
                      Box.NoBtn->setFocus();
                      QTest::keyClick(Box.NoBtn, Qt::Key_Return);
                  }),
              IDNO);
}

TEST(PromptBox, ButtonLayout)
{
    const int M = 8, B = 92;
    TLayout Three = Layout(QStringLiteral("Save?"), MB_YESNOCANCEL);
    EXPECT_GE(Three.Client.width(), 4 * B);
    EXPECT_EQ(Three.No.left() - (Three.Yes.left() + B), 3 * M);
    EXPECT_EQ(Three.Cancel.left() - (Three.No.left() + B), 3 * M);
    EXPECT_EQ(Three.No.left(), Three.Client.width() / 2 - B / 2);
    TLayout Two = Layout(QStringLiteral("Save?"), MB_YESNO);
    EXPECT_EQ(Two.No.left() - (Two.Yes.left() + B), 6 * M);
    TLayout One = Layout(QStringLiteral("Saved."), MB_OK);
    EXPECT_FALSE(One.NoVisible);
    EXPECT_FALSE(One.CancelVisible);
    EXPECT_EQ(One.Yes.left(), One.Client.width() / 2 - B / 2);
    EXPECT_GE(One.Client.width(), 3 * B);
    // A short one-line message is centred, with or without a symbol; without one it starts at
    // the margin when it is wide.
    for (qint32 Icon : {0, MB_ICONINFORMATION}) {
        TLayout L = Layout(QStringLiteral("Done"), MB_OK, Icon);
        EXPECT_EQ(L.Label.left(), L.Client.width() / 2 - L.Label.width() / 2) << Icon;
    }
    TLayout Wide = Layout(QString(40, QLatin1Char('w')), MB_OK, 0);
    EXPECT_EQ(Wide.Label.left(), M);
    EXPECT_FALSE(Layout(QStringLiteral("x"), MB_OK, 0, QStringLiteral("   ")).HelpVisible);
    EXPECT_TRUE(Layout(QStringLiteral("x"), MB_OK, 0, QStringLiteral(" params ")).HelpVisible);
}

TEST(PromptBox, LongOneLineMessageWrapsAtItsWidth)
{
    // Wider than 1.8 x MinW, narrower than the screen allows for one line.
    const QString Text = QStringLiteral("This message is one line of words that runs well past the width of a box, but not past the "
                                        "width of the screen.");
    TLayout L = Layout(Text, MB_OK, MB_ICONERROR);
    ASSERT_GT(QFontMetrics(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11)).horizontalAdvance(Text), 497);
    EXPECT_EQ(L.Label.width(), 497);  // 1.8 x 3 x 92, rounded
    EXPECT_GT(L.Label.height(), L.LineH);
    // The whole text lies between the top of the box and the buttons.
    const QList<int> Rows = InkRows(L.Picture, QRect(L.Label.left(), 0, L.Label.width(), L.Yes.top()));
    ASSERT_FALSE(Rows.isEmpty());
    EXPECT_LT(Rows.last(), L.Yes.top() - 2);
    QRect Need(0, 0, L.Label.width(), 0);
    kmGdi::CalcTextRect(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11), L.Shown, Need,
                        kmGdi::dtCalcRect | kmGdi::dtWordBreak | kmGdi::dtNoPrefix);
    EXPECT_LE(Need.height(), L.Label.height());
}

TEST(PromptBox, FitsMultiLineAndUkrainianTexts)
{
    QStringList Lines;
    for (int K = 1; K <= 14; ++K)
        Lines << QStringLiteral("Рядок %1: звіт «Продажі за квартал» не вдалося експортувати до файлу.").arg(K);
    const QString Text = Lines.join(QStringLiteral("\r\n"));
    TLayout L = Layout(Text, MB_YESNO, MB_ICONWARNING);
    EXPECT_LE(L.Label.bottom(), L.Yes.top());
    EXPECT_LE(L.Label.right(), L.Client.width());
    // Fourteen lines of text, each with ink, above the buttons; none clipped at the bottom.
    QRect Need(0, 0, L.Label.width(), 0);
    kmGdi::CalcTextRect(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11), L.Shown, Need,
                        kmGdi::dtCalcRect | kmGdi::dtWordBreak | kmGdi::dtNoPrefix);
    EXPECT_LE(Need.height(), L.Label.height());
    const QList<int> Rows = InkRows(L.Picture, QRect(L.Label.left(), L.Label.top(), L.Label.width(), L.Label.height()));
    ASSERT_FALSE(Rows.isEmpty());
    EXPECT_GE(Rows.last() - Rows.first(), 13 * L.LineH - L.LineH / 2);
    EXPECT_GT(L.Client.height(), 14 * L.LineH);
    // The symbol is drawn at the margin.
    bool SymbolInk = false;
    for (int Y = 8; Y < 41; ++Y)
        for (int X = 8; X < 41; ++X)
            SymbolInk = SymbolInk || (L.Picture.pixelColor(X, Y).red() > 200 && L.Picture.pixelColor(X, Y).blue() < 80);
    EXPECT_TRUE(SymbolInk);
}

TEST(PromptBox, FirstLineUnderTheCopyButtonMovesDown)
{
    // A tall text whose first line is as wide as the box: it would run under the buttons.
    const QString More = QStringLiteral("\r\nline\r\nline\r\nline\r\nline\r\nline\r\nline\r\nline");
    const QString Text = QStringLiteral("A first line of this message that is as wide as the box") + More;
    TLayout L = Layout(Text, MB_OK, 0, QStringLiteral("params"));
    EXPECT_TRUE(L.Shown.startsWith(QStringLiteral("\r\r"))) << L.Shown.toStdString();
    EXPECT_GE(L.Label.top() + 2 * L.LineH, L.Copy.bottom());
    TLayout Short = Layout(QStringLiteral("short") + More, MB_OK, 0, QStringLiteral("params"));
    EXPECT_FALSE(Short.Shown.startsWith(QLatin1Char('\r')));
}

TEST(PromptBox, CopyPutsTheMessageOnTheClipboard)
{
    QClipboard* Clipboard = QGuiApplication::clipboard();
    ASSERT_NE(Clipboard, nullptr);
    Clipboard->setText(QStringLiteral("before"));
    RunPrompt(QStringLiteral("Отчёт сохранён.|Caption"), MB_OK, [](TPromptFrm& Box) { Box.CopyBtn->Click(); });
    EXPECT_EQ(Clipboard->text(), QStringLiteral("Отчёт сохранён."));
    Clipboard->setText(QStringLiteral("before"));
    RunPrompt(QStringLiteral("Ctrl+C copies too"), MB_OK,
        [](TPromptFrm& Box) { QTest::keyClick(&Box, Qt::Key_C, Qt::ControlModifier); });
    EXPECT_EQ(Clipboard->text(), QStringLiteral("Ctrl+C copies too"));
}

TEST(PromptBox, UnansweredScriptedPromptCancels)
{
    TPromptScript Script;
    EXPECT_EQ(ShowPrompt(QStringLiteral("Nobody answers"), MB_YESNO), IDCANCEL);
    EXPECT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(PromptFrm, nullptr);
}

// A command's error becomes an error box with its message (the program's errors and the
// standard ones alike) instead of leaving the event loop; a command that succeeds shows none.
TEST(PromptBox, GuardedShowsACommandsErrorInABox)
{
    TPromptScript Prompts;
    Prompts.Answer(IDOK);
    Prompts.Answer(IDOK);
    bool Ran = false;
    Guarded([] { throw Exception(QStringLiteral("KMR-10001: Straße missing")); });
    Guarded([] { throw std::runtime_error("plain failure"); });
    Guarded([&Ran] { Ran = true; });
    EXPECT_TRUE(Ran);
    ASSERT_EQ(Prompts.Shown().size(), 2);
    EXPECT_EQ(Prompts.Shown()[0].Message, QStringLiteral("KMR-10001: Straße missing"));
    EXPECT_EQ(Prompts.Shown()[0].Icon, MB_ICONERROR);
    EXPECT_EQ(Prompts.Shown()[0].Buttons, MB_OK);
    EXPECT_EQ(Prompts.Shown()[1].Message, QStringLiteral("plain failure"));
}

// The do-not-show-again check box of a message with a check id: checked with an answer, the answer
// is kept in the settings and given again without the box; unchecked, or closed with Cancel,
// nothing is kept; other ids and boxes without an id always show.
TEST(PromptBox, DoNotShowAgainKeepsTheAnswerOfItsCheckId)
{
    QTemporaryDir Config;
    const QByteArray Old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Config.path());
    const auto Restore = qScopeGuard([&Old] {
        if (Old.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", Old);
    });
    // Shows the box for CheckID, checks or clears its check box and clicks Button; whether the
    // box showed, and the answer.
    auto Ask = [](qint32 CheckID, bool Checked, const char* Button, bool& Shown) {
        Shown = false;
        TPromptScript Script;
        Script.Handle([&](TPromptFrm& Box) {
            Shown = true;
            EXPECT_EQ(!Box.Check->isHidden(), CheckID > 0);
            if (CheckID > 0)
                Box.Check->setChecked(Checked);
            Box.findChild<TKMButton*>(QLatin1String(Button))->click();
        });
        return ShowPrompt(QStringLiteral("Replace the layout?"), MB_YESNOCANCEL, MB_ICONQUESTION, CheckID);
    };
    const struct {
        qint32 CheckID;
        bool Checked;
        const char* Button;
        qint32 Answer;
        bool Shown;
    } Steps[] = {
        {4711, false, "YesBtn", IDYES, true},    // unchecked: nothing kept
        {4711, true, "CancelBtn", IDCANCEL, true}, // a Cancel is never kept
        {4711, true, "NoBtn", IDNO, true},       // kept from now on
        {4711, false, "YesBtn", IDNO, false},    // the kept answer, no box
        {4712, false, "YesBtn", IDYES, true},    // another id asks
        {0, true, "YesBtn", IDYES, true},        // no id: no check box, nothing kept
        {0, true, "NoBtn", IDNO, true},
    };
    int K = 0;
    for (const auto& S : Steps) {
        SCOPED_TRACE(K++);
        bool Shown = false;
        EXPECT_EQ(Ask(S.CheckID, S.Checked, S.Button, Shown), S.Answer);
        EXPECT_EQ(Shown, S.Shown);
    }
    EXPECT_EQ(TPromptFrm::KeptAnswer(4711), IDNO);
    EXPECT_EQ(TPromptFrm::KeptAnswer(4712), 0);
    // The kept answer is in the settings file, where a later run finds it.
    const QSettings File(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
    EXPECT_EQ(File.value(QStringLiteral("Messages/Check4711")).toInt(), IDNO);
}

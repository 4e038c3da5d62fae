// Help: every topic the windows open has its page, a page name with an anchor keeps the
// anchor, a missing or odd topic opens a page that names it, an empty one the contents, and no
// page links to a page or an anchor that is not there. The help window has the viewer's
// commands: back, forward, contents, and Esc closes it.
#include "kmHelp.h"

#include "kmLang.h"
#include "kmTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace {

const char* const Topics[] = {"overview", "options", "export", "report-builder", "report-objects", "report-warnings",
                              "service-functions", "shortcut-keystrokes", "typical-tasks-solutions",
                              "working-with-report-template", "report-repositories", "creating-reports", "params",
                              "rvariables"};

class Help : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR)); }
    void TearDown() override
    {
        CloseAllHelp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
        OnApplicationHelp = nullptr;
    }
    static QString Shown()
    {
        return HelpWindow() ? HelpWindow()->Browser->source().toString() : QString();
    }
};

} // namespace

TEST_F(Help, EveryTopicOpensItsPage)
{
    for (const char* Topic : Topics) {
        ShowHelpTopic(QLatin1String(Topic));
        ASSERT_NE(HelpWindow(), nullptr);
        EXPECT_TRUE(Shown().endsWith(QStringLiteral("/help/") + QLatin1String(Topic) + QStringLiteral(".htm"))) << Topic;
        EXPECT_FALSE(HelpWindow()->Browser->toPlainText().trimmed().isEmpty()) << Topic;
    }
    ShowHelpTopic(QStringLiteral("options|#editopt"));
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("/help/options.htm#editopt"))) << Shown().toStdString();
    EXPECT_EQ(HelpPageAddress(QStringLiteral("options"), QStringLiteral("#editopt")),
              HelpFile() + QStringLiteral("::/options.htm#editopt"));
}

TEST_F(Help, MissingTopicsSayWhichTopicIsMissingAndEmptyOpensTheContents)
{
    struct TCase {
        const char* Topic;
        const char* Named;   // the topic as the page names it
    };
    const TCase Cases[] = {{"no-such-page", "no-such-page"},     {"../../etc/passwd", "../../etc/passwd"},
                           {"a/b", "a/b"},                       {"x y|#anchor", "x y"},
                           {"<b>bold</b>", "<b>bold</b>"},       {"overview.htm", "overview.htm"}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Topic);
        ShowHelpTopic(QLatin1String(C.Topic));
        ASSERT_NE(HelpWindow(), nullptr);
        const QUrl Source = HelpWindow()->Browser->source();
        EXPECT_EQ(MissingHelpTopic(Source), QLatin1String(C.Named)) << Source.toString().toStdString();
        const QString Text = HelpWindow()->Browser->toPlainText();
        EXPECT_TRUE(Text.contains(QStringLiteral("The help has no page for the topic \"%1\".").arg(QLatin1String(C.Named))))
            << Text.toStdString();
        EXPECT_EQ(HelpWindow()->windowTitle(), QStringLiteral("Help topic not found"));
        // Nothing outside the help folder was read.
        EXPECT_FALSE(Text.contains(QStringLiteral("root:")));
    }
    // The page links to the contents.
    ShowHelpTopic(QStringLiteral("no-such-page"));
    const QString Html = HelpWindow()->Browser->toHtml();
    EXPECT_TRUE(Html.contains(QStringLiteral("/help/index.htm"))) << Html.toStdString();
    emit HelpWindow()->Browser->anchorClicked(QUrl::fromLocalFile(HelpFile() + QStringLiteral("/index.htm")));
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("/help/index.htm"))) << Shown().toStdString();
    // A link to a page the help does not have names that page.
    emit HelpWindow()->Browser->anchorClicked(QUrl(QStringLiteral("gone.htm")));
    EXPECT_EQ(MissingHelpTopic(HelpWindow()->Browser->source()), QStringLiteral("gone"));

    ShowHelpTopic(QString());
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("/help/index.htm")));
    int Calls = 0;
    OnApplicationHelp = [&](quint16 Command, qintptr Data, bool& CallHelp) {
        EXPECT_EQ(Command, 0);
        EXPECT_EQ(Data, 0);
        EXPECT_FALSE(CallHelp);
        ++Calls;
        return true;
    };
    ShowHelpTopic(QStringLiteral("params"));
    EXPECT_EQ(Calls, 1);
}

// The missing-topic page in every language pack names the topic in the pack's words.
TEST_F(Help, MissingTopicPageSpeaksThePacksLanguage)
{
    for (qint32 Index = 0; Index < LanguageCount; ++Index) {
        qint32 I = Index;
        ASSERT_TRUE(LoadLanguagePack(false, I));
        ASSERT_EQ(I, Index);
        const QString Message = GetLangStr(60505);
        ASSERT_TRUE(Message.contains(QStringLiteral("%s"))) << Index;
        ShowHelpTopic(QStringLiteral("no-such-page"));
        ASSERT_NE(HelpWindow(), nullptr);
        EXPECT_TRUE(HelpWindow()->Browser->toPlainText().contains(QString(Message).replace(QStringLiteral("%s"), QStringLiteral("no-such-page"))))
            << Index;
        EXPECT_EQ(HelpWindow()->windowTitle(), GetLangStr(60504));
        EXPECT_EQ(HelpWindow()->ContentsBtn->text(), GetLangStr(60503));
        CloseAllHelp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    UnloadLanguagePack();
}

// Back, forward and contents as buttons and keys (Alt+Left, Alt+Right); Esc closes the window.
TEST_F(Help, TheViewersNavigationAndEscape)
{
    ShowHelpTopic(QStringLiteral("overview"));
    TkmHelpFrm* Frm = HelpWindow();
    ASSERT_NE(Frm, nullptr);
    EXPECT_FALSE(Frm->BackBtn->isEnabled());
    EXPECT_FALSE(Frm->ForwardBtn->isEnabled());
    ShowHelpTopic(QStringLiteral("params"));
    ShowHelpTopic(QStringLiteral("no-such-page"));
    EXPECT_TRUE(Frm->BackBtn->isEnabled());
    Frm->BackBtn->click();
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("/help/params.htm"))) << Shown().toStdString();
    EXPECT_TRUE(Frm->ForwardBtn->isEnabled());
    Frm->ForwardBtn->click();
    EXPECT_EQ(MissingHelpTopic(Frm->Browser->source()), QStringLiteral("no-such-page"));
    EXPECT_FALSE(Frm->ForwardBtn->isEnabled());
    Frm->ContentsBtn->click();
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("/help/index.htm"))) << Shown().toStdString();
    EXPECT_TRUE(Frm->windowTitle().size() > 0);

    // The keyboard, in the shown window.
    Frm->show();
    Frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm));
    Frm->Browser->setFocus();
    QTest::keyClick(Frm->Browser, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(MissingHelpTopic(Frm->Browser->source()), QStringLiteral("no-such-page"));
    QTest::keyClick(Frm->Browser, Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("/help/params.htm"))) << Shown().toStdString();
    QTest::keyClick(Frm->Browser, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(MissingHelpTopic(Frm->Browser->source()), QStringLiteral("no-such-page"));
    QPointer<TkmHelpFrm> Guard(Frm);
    QTest::keyClick(Frm->Browser, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Guard.isNull());
    EXPECT_EQ(HelpWindow(), nullptr);
}

// Every topic that the program's code opens by name (ShowHelpTopic, the message box's help
// topic) has its page: the sources are read for the topics they name.
TEST_F(Help, EveryTopicTheCodeNamesHasItsPage)
{
    static const QRegularExpression Named(
        QStringLiteral("(?:ShowHelpTopic\\(|HelpTopicID\\s*=|ShowPrompt\\([^;]*,)\\s*(?:QStringLiteral|QLatin1String|QString)?\\(?\\s*"
                       "\"([A-Za-z0-9_-]+)(?:\\|[^\"]*)?\"\\s*\\)"));
    QStringList Missing;
    int Found = 0;
    for (const char* Top : {"kmcommon", "kmreport", "app"}) {
        const QString Root = kmtest::SourceDir() + u'/' + QLatin1String(Top);
        QDirIterator It(Root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            QFile F(It.next());
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            const QString Code = QString::fromUtf8(F.readAll());
            for (auto M = Named.globalMatch(Code); M.hasNext();) {
                const QString Topic = M.next().captured(1);
                ++Found;
                if (!QFileInfo(QDir(HelpFile()).filePath(Topic + QStringLiteral(".htm"))).isFile())
                    Missing << QFileInfo(F.fileName()).fileName() + QStringLiteral(": ") + Topic;
            }
        }
    }
    EXPECT_TRUE(Missing.isEmpty()) << Missing.join(u'\n').toStdString();
    // The reading itself finds topics where the code names them.
    const QString Sample = QStringLiteral("ShowHelpTopic(QStringLiteral(\"params\"));\nShowPrompt(Msg, MB_OK, 0, 0, QStringLiteral(\"rvariables|#x\"));");
    QStringList NamedTopics;
    for (auto M = Named.globalMatch(Sample); M.hasNext();)
        NamedTopics << M.next().captured(1);
    EXPECT_EQ(NamedTopics, (QStringList{QStringLiteral("params"), QStringLiteral("rvariables")}));
    RecordProperty("TopicsNamed", Found);
}

// Every topic a window names for F1 (a dialog's "HelpTopic", a topic with a section), every
// property and object topic (the help contexts of the report's properties, the inspector's rows,
// the objects being added) and every inspector row topic has its page, and a named section is
// on that page.
TEST_F(Help, EveryTopicAWindowOrContextNamesHasItsPageAndSection)
{
    static const QRegularExpression Literal(QStringLiteral("\"([A-Za-z0-9_-]+)(?:\\|(#[A-Za-z0-9_-]+|>Tips))?\""));
    static const QRegularExpression Property(QStringLiteral("^(?:property|report-object)-[a-z-]+$"));
    static const QRegularExpression RowTopicCase(QStringLiteral("return QStringLiteral\\(\"([a-z-]+)\"\\)"));
    static const QRegularExpression Statement(QStringLiteral("[^;{}]*\"HelpTopic\"[^;]*;"));
    const QDir Help(HelpFile());
    auto Sections = [&Help](const QString& Page) {
        QFile F(Help.filePath(Page + QStringLiteral(".htm")));
        QStringList Ids;
        if (F.open(QIODevice::ReadOnly)) {
            static const QRegularExpression Id(QStringLiteral("(?:id|name)=\"([^\"]+)\""));
            for (auto M = Id.globalMatch(QString::fromUtf8(F.readAll())); M.hasNext();)
                Ids << M.next().captured(1);
        }
        return Ids;
    };
    QStringList Missing;
    QSet<QString> Checked;
    auto Check = [&](const QString& Where, const QString& Page, const QString& Section) {
        Checked << Page + Section;
        if (!QFileInfo(Help.filePath(Page + QStringLiteral(".htm"))).isFile())
            Missing << Where + QStringLiteral(": ") + Page;
        else if (Section.startsWith(u'#') && !Sections(Page).contains(Section.mid(1)))
            Missing << Where + QStringLiteral(": ") + Page + Section;
    };
    for (const char* Top : {"kmcommon", "kmreport", "app"}) {
        QDirIterator It(kmtest::SourceDir() + u'/' + QLatin1String(Top), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (It.hasNext()) {
            QFile F(It.next());
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            const QString Code = QString::fromUtf8(F.readAll());
            const QString Name = QFileInfo(F.fileName()).fileName();
            for (auto M = Literal.globalMatch(Code); M.hasNext();) {
                const QRegularExpressionMatch L = M.next();
                // A topic with a section or a window, and every property or object topic.
                if (!L.captured(2).isEmpty() || Property.match(L.captured(1)).hasMatch())
                    Check(Name, L.captured(1), L.captured(2));
            }
            // The topics that a window or dialog names for F1.
            for (auto M = Statement.globalMatch(Code); M.hasNext();) {
                const QString Text = M.next().captured(0);
                for (auto L = Literal.globalMatch(Text); L.hasNext();) {
                    const QRegularExpressionMatch T = L.next();
                    if (T.captured(1) != QLatin1String("HelpTopic"))
                        Check(Name, T.captured(1), T.captured(2));
                }
            }
            // The inspector's rows: "property-" and the row's topic.
            const qsizetype Rows = Code.indexOf(QStringLiteral("QString RowTopic(qint32 Code)"));
            if (Rows >= 0) {
                const QString Body = Code.mid(Rows, Code.indexOf(QStringLiteral("\n}\n"), Rows) - Rows);
                int Count = 0;
                for (auto M = RowTopicCase.globalMatch(Body); M.hasNext(); ++Count)
                    Check(Name, QStringLiteral("property-") + M.next().captured(1), QString());
                EXPECT_GT(Count, 40) << "the inspector's row topics were not read";
            }
        }
    }
    EXPECT_TRUE(Missing.isEmpty()) << Missing.join(u'\n').toStdString();
    // The reading finds the topics where the code names them: the contexts of the properties,
    // the dialogs' topics with their sections.
    for (const char* Known : {"property-report-author", "property-data-source", "page-settings", "printing#print-dialog",
                              "report-builder#preview", "report-data-sources#login"})
        EXPECT_TRUE(Checked.contains(QLatin1String(Known))) << Known;
}

TEST_F(Help, CloseAllBeforeAnyHelpOpensNothing)
{
    CloseAllHelp();
    EXPECT_EQ(HelpWindow(), nullptr);
    SetHelpFile(QStringLiteral("/nonexistent/help"));
    ShowHelpTopic(QStringLiteral("overview"));
    EXPECT_EQ(HelpWindow(), nullptr);
    SetHelpFile(QString());
}

TEST_F(Help, NoPageHasADeadLink)
{
    const QDir Dir(HelpFile());
    const QStringList Pages = Dir.entryList({QStringLiteral("*.htm")}, QDir::Files);
    ASSERT_GE(Pages.size(), 15);
    static const QRegularExpression Link(QStringLiteral("href=\"([^\"]*)\""));
    static const QRegularExpression Anchor(QStringLiteral("(?:id|name)=\"([^\"]+)\""));
    QStringList Dead;
    int Links = 0;
    for (const QString& Page : Pages) {
        QFile F(Dir.filePath(Page));
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const QString Html = QString::fromUtf8(F.readAll());
        for (auto It = Link.globalMatch(Html); It.hasNext();) {
            ++Links;
            const QString Target = It.next().captured(1);
            const QString File = Target.section(QLatin1Char('#'), 0, 0);
            const QString Frag = Target.section(QLatin1Char('#'), 1);
            const QString Path = Dir.filePath(File.isEmpty() ? Page : File);
            QFile T(Path);
            if (!T.open(QIODevice::ReadOnly)) {
                Dead << Page + QStringLiteral(" -> ") + Target;
                continue;
            }
            if (!Frag.isEmpty()) {
                QStringList Ids;
                const QString TargetHtml = QString::fromUtf8(T.readAll());
                for (auto A = Anchor.globalMatch(TargetHtml); A.hasNext();)
                    Ids << A.next().captured(1);
                if (!Ids.contains(Frag))
                    Dead << Page + QStringLiteral(" -> ") + Target;
            }
        }
        // Every page is reachable from the contents.
        if (Page != QLatin1String("index.htm")) {
            QFile Index(Dir.filePath(QStringLiteral("index.htm")));
            ASSERT_TRUE(Index.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(Index.readAll()).contains(QStringLiteral("href=\"") + Page)) << Page.toStdString();
        }
    }
    EXPECT_GT(Links, 30);
    EXPECT_TRUE(Dead.isEmpty()) << Dead.join(QLatin1Char('\n')).toStdString();
    // Following a link in the help window opens its page.
    ShowHelpTopic(QStringLiteral("overview"));
    ASSERT_NE(HelpWindow(), nullptr);
    emit HelpWindow()->Browser->anchorClicked(QUrl(QStringLiteral("params.htm")));
    EXPECT_TRUE(Shown().endsWith(QStringLiteral("/help/params.htm"))) << Shown().toStdString();
}

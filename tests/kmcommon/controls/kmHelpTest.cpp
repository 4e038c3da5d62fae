// Help: every topic the windows open has its page, a page name with an anchor keeps the
// anchor, a missing or odd topic opens the overview, an empty one the contents, and no page
// links to a page or an anchor that is not there.
#include "kmHelp.h"

#include "kmLang.h"
#include "kmTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>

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

TEST_F(Help, MissingTopicsOpenTheOverviewAndEmptyTheContents)
{
    for (const char* Topic : {"no-such-page", "../../etc/passwd", "a/b", "overview.htm", "x y"}) {
        ShowHelpTopic(QLatin1String(Topic));
        EXPECT_TRUE(Shown().endsWith(QStringLiteral("/help/overview.htm"))) << Topic << " " << Shown().toStdString();
    }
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

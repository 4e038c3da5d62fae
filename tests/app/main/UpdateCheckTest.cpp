// The update check against a local web server: the new-version notice with changes in German
// and Cyrillic, the version paragraph in the status bar, pages that give nothing, the rule of
// when the start-up checks, a check cut short by closing the window, and the addresses of the
// web site in the user's language.
#include <gtest/gtest.h>

#include "AppIdentity.h"
#include "AppTestSupport.h"
#include "../dialogs/DialogTestSupport.h"
#include "KMButton.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmUserPath.h"
#include "kmHelp.h"
#include "kmHttpGet.h"
#include "kmSharedLib.h"
#include "Update.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmProgramSettings.h"
#include "kmRtlDateTime.h"
#include "kmRtlFloat.h"
#include "kmSettingsStore.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Receives the addresses that the desktop would open.
class TOpenedUrls : public QObject {
    Q_OBJECT
public:
    TOpenedUrls()
    {
        for (const char* Scheme : {"https", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(Scheme), this, "Open");
    }
    ~TOpenedUrls() override
    {
        for (const char* Scheme : {"https", "http"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(Scheme));
    }
    QStringList Opened;
public slots:
    void Open(const QUrl& Url) { Opened.append(Url.toString()); }
};

// Records every new-version notice that shows, presses "Visit Site" on it and closes it, so that
// no notice waits for a person.
class TNoticeWatcher {
public:
    TNoticeWatcher()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            for (QWidget* W : QApplication::topLevelWidgets()) {
                auto* N = qobject_cast<TUpdateFrm*>(W);
                if (!N || !N->isVisible() || N->property("seen").toBool())
                    continue;
                N->setProperty("seen", true);
                Texts << N->Label1->text();
                Urls << N->Url;
                Sizes << N->frameGeometry().size();
                ClientSizes << N->size();
                const QScreen* Screen = N->screen();
                ScreenHeights << (Screen ? Screen->availableGeometry().height() : 0);
                // How far the text scrolls, and whether its end can be scrolled into view.
                QScrollBar* Bar = N->TextArea->verticalScrollBar();
                ScrollRanges << Bar->maximum();
                Bar->setValue(Bar->maximum());
                EndsVisible << (N->Label1->visibleRegion().boundingRect().bottom() >= N->Label1->height() - 1);
                // With KM_SHOT_DIR set the notice is also saved as a picture to look at.
                const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
                if (!Dir.isEmpty())
                    N->grab().save(QStringLiteral("%1/update-notice-%2-%3.png").arg(Dir).arg(LanguageIndex).arg(Texts.size()));
                // Pressed as a user presses them: "Visit Site", then OK.
                EXPECT_TRUE(kmtest::Press(N, "BtnSite"));
                EXPECT_TRUE(kmtest::Press(N, "BtnOk"));
            }
        });
        FTimer.start();
    }
    QStringList Texts;
    QStringList Urls;
    QList<QSize> Sizes;
    QList<QSize> ClientSizes;
    QList<int> ScreenHeights;
    QList<int> ScrollRanges;
    QList<bool> EndsVisible;

private:
    // The notices are modal; this watcher answers them.
    apptest::TExpectDialog<TUpdateFrm> FExpected;
    QTimer FTimer;
};

// A web server on a port the system chooses, serving a folder and logging each request line.
class THttpServer {
public:
    explicit THttpServer(const QString& Root)
    {
        static const char* Script = R"(
import http.server, sys, os
os.chdir(sys.argv[1])
class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, fmt, *args):
        sys.stderr.write(self.requestline + "\n")
        sys.stderr.flush()
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)";
        FProcess.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-c"),
                                                   QString::fromLatin1(Script), Root});
        if (FProcess.waitForReadyRead(20000))
            FPort = FProcess.readLine().trimmed().toInt();
    }
    ~THttpServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    QString Url(const QString& Path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path); }
    int Port() const { return FPort; }
    // The request lines received so far.
    QString Log()
    {
        FLog += QString::fromUtf8(FProcess.readAllStandardError());
        return FLog;
    }

private:
    QProcess FProcess;
    int FPort = 0;
    QString FLog;
};

const char* HistoryPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Version history</title></head>
<body>
<h1>Version history</h1>
<p class="version_descr">6.6.0.1 (2024)</p>
<ul>
  <li>Berichte: Größenänderung der Überschriften, ä ö ü ß</li>
  <li>Звіти: виправлено експорт у PDF, ґ є ї</li>
</ul>
<p class="version_descr">6.5.0.35 (2023)</p>
<ul>
  <li>An older change</li>
</ul>
</body></html>
)";

const char* PageWithoutList = R"(<html><head><meta charset="utf-8"></head><body>
<p class="version_descr">6.6.0.1 (2024)</p>
<p>Nothing else yet.</p>
</body></html>
)";

void WriteFile(const QString& Name, const QByteArray& Bytes)
{
    QDir().mkpath(QFileInfo(Name).path());
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
}

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The page fetch is the module the build put beside the program.
        HttpGetModule().SetNamesForTest({QByteArrayLiteral(KM_HTTP_GET_MODULE_FILE)});
        apptest::EnterBuildProgramInEnglish();
        StartCounter = 1;
        WriteFile(Site.filePath(QStringLiteral("list/history.html")), HistoryPage);
        WriteFile(Site.filePath(QStringLiteral("nolist/history.html")), PageWithoutList);
        QByteArray Random(64 * 1024, '\0');
        QRandomGenerator Gen(60);
        for (char& C : Random)
            C = char(Gen.bounded(256));
        WriteFile(Site.filePath(QStringLiteral("random/history.html")), Random);
        Server = std::make_unique<THttpServer>(Site.path());
        ASSERT_GT(Server->Port(), 0);
    }
    void TearDown() override
    {
        delete Form;
        // The first start shows the overview help page; the window's close would close it.
        CloseAllHelp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StartCounter = 0;
        // A test that chose German leaves the English pack, not only its number.
        qint32 English = 0;
        LoadLanguagePack(false, English);
        LanguageIndex = 0;
        SetProgramFolder(QString());
    }
    // The window once its start repository is listed. The history address is set before the
    // deferred start-up runs.
    TForm1* Open(const QString& HistoryUrl = QString())
    {
        Form = new TForm1();
        Form->UpdateHistoryUrl = HistoryUrl;
        Form->resize(900, 600);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        // The title is set by the deferred start-up, which starts a due check before it returns.
        EXPECT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
        return Form;
    }
    // Runs one check of that address as a program of that version and waits for its end.
    void Check(const QString& Url, const QString& Version)
    {
        Form->UpdateHistoryUrl = Url;
        Form->UpdateCompareVersion = Version;
        Form->StartUpdateCheck();
        EXPECT_TRUE(QTest::qWaitFor([this] { return Form->UpdateChecksRunning() == 0; }, 20000));
        // The answer is handled in a call the finished fetch queued.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QString Panel0() const { return Form->StatusBar->Panel(0).Text; }

    apptest::TConfigDir Config;
    QTemporaryDir Site;
    std::unique_ptr<THttpServer> Server;
    TForm1* Form = nullptr;
};

TEST_F(UpdateCheck, NewerVersionShowsItsChangesOlderOrEqualGoesToTheStatusBar)
{
    Open();
    TOpenedUrls Opened;
    TNoticeWatcher Notices;
    TPromptScript Prompts;
    const QString Url = Server->Url(QStringLiteral("/list/history.html"));

    Check(Url, QStringLiteral("6.5.0.35"));
    ASSERT_EQ(Notices.Texts.size(), 1);
    const QString Text = Notices.Texts.first();
    EXPECT_TRUE(Text.startsWith(GetLangStr(126))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(GetLangStr(560) + QStringLiteral(" 6.6.0.1 (2024)\n\n"))) << Text.toStdString();
    // The changes of the first list after the paragraph, intact, one line each.
    EXPECT_TRUE(Text.endsWith(QStringLiteral("\n\n- Berichte: Größenänderung der Überschriften, ä ö ü ß\n"
                                             "- Звіти: виправлено експорт у PDF, ґ є ї\n")))
        << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("older change")));
    EXPECT_EQ(Notices.Urls, QStringList{Url});
    // "Visit Site" opened the page that was read (English: no language folder).
    EXPECT_EQ(Opened.Opened, QStringList{Url});
    EXPECT_EQ(Form->SoftwareUpdateData().Version, QStringLiteral("6.6.0.1"));
    // The version and the day are kept, also in the settings file at once.
    EXPECT_EQ(Settings.NewVersionNotifyPrevVersion, QStringLiteral("6.6.0.1"));
    EXPECT_EQ(Settings.NewVersionNotifyPrevDate, Date());
    {
        TkmSettingsStore Store;
        EXPECT_EQ(Store.ReadString(QStringLiteral("Settings"), QStringLiteral("NewVersionNotifyPrevVersion"), {}),
                  QStringLiteral("6.6.0.1"));
    }
    // The hidden "Software Update" (no user reaches it) shows the last result again.
    Form->NSoftwareUpdate->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Notices.Texts.size() >= 2; }, 10000));
    EXPECT_EQ(Notices.Texts.size(), 2);

    // The same page to a program of that version: the paragraph in status panel 0, no notice.
    Check(Url, QStringLiteral("6.6.0.1"));
    EXPECT_EQ(Panel0(), QStringLiteral("6.6.0.1 (2024)"));
    EXPECT_EQ(Notices.Texts.size(), 2);

    // In German the notice speaks German and "Visit Site" opens the page of the German folder.
    qint32 German = 2;
    ASSERT_TRUE(LoadLanguagePack(false, German));
    LanguageIndex = German;
    Opened.Opened.clear();
    Check(Url, QStringLiteral("6.5.0.35"));
    ASSERT_EQ(Notices.Texts.size(), 3);
    EXPECT_TRUE(Notices.Texts.last().startsWith(QStringLiteral("Eine neue Version"))) << Notices.Texts.last().toStdString();
    EXPECT_TRUE(Notices.Texts.last().contains(QStringLiteral("- Звіти: виправлено експорт у PDF, ґ є ї\n")));
    EXPECT_EQ(Opened.Opened, QStringList{Server->Url(QStringLiteral("/list/de/history.html"))});
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

// An answer of any length gives a notice no higher than the screen: 20,000 changes scroll inside
// it, down to the last; a short answer keeps the notice's size and does not scroll.
TEST_F(UpdateCheck, ALongAnswerScrollsInsideANoticeOfScreenHeight)
{
    QByteArray Long = "<html><head><meta charset=\"utf-8\"></head><body>\n"
                      "<p class=\"version_descr\">6.6.0.1 (2024)</p>\n<ul>\n";
    for (int I = 0; I < 20000; ++I)
        Long += "  <li>Change number " + QByteArray::number(I) + " of the reports</li>\n";
    Long += "</ul></body></html>\n";
    WriteFile(Site.filePath(QStringLiteral("long/history.html")), Long);
    Open();
    TOpenedUrls Opened;
    TNoticeWatcher Notices;
    TPromptScript Prompts;
    struct TCase {
        const char* Page;
        bool Scrolls;
    } Cases[] = {{"/long/history.html", true}, {"/list/history.html", false}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Page);
        const qsizetype Before = Notices.Texts.size();
        Check(Server->Url(QString::fromLatin1(C.Page)), QStringLiteral("6.5.0.35"));
        ASSERT_EQ(Notices.Texts.size(), Before + 1);
        const QSize Size = Notices.Sizes.constLast();
        EXPECT_LE(Size.height(), Notices.ScreenHeights.constLast()) << Size.height();
        EXPECT_LE(Size.width(), 463 + 40);
        EXPECT_EQ(Notices.ScrollRanges.constLast() > 0, C.Scrolls) << Notices.ScrollRanges.constLast();
        EXPECT_TRUE(Notices.EndsVisible.constLast());
    }
    EXPECT_TRUE(Notices.Texts.first().contains(QStringLiteral("- Change number 19999 of the reports")));
    // The short answer keeps the notice's own size.
    EXPECT_EQ(Notices.ClientSizes.constLast(), QSize(463, 223));
}

TEST_F(UpdateCheck, PagesThatGiveNothingShowNothing)
{
    Open();
    TNoticeWatcher Notices;
    TPromptScript Prompts;
    // A port that nothing listens on.
    QTcpServer Closed;
    ASSERT_TRUE(Closed.listen(QHostAddress::LocalHost, 0));
    const quint16 ClosedPort = Closed.serverPort();
    Closed.close();

    const struct {
        const char* Label;
        QString Url;
    } Cases[] = {
        {"newer version without a list", Server->Url(QStringLiteral("/nolist/history.html"))},
        {"not found", Server->Url(QStringLiteral("/missing/history.html"))},
        {"random bytes", Server->Url(QStringLiteral("/random/history.html"))},
        {"closed port", QStringLiteral("http://127.0.0.1:%1/history.html").arg(ClosedPort)},
    };
    for (const auto& C : Cases) {
        Form->StatusBar->SetPanelText(0, QStringLiteral("12 reports"));
        Check(C.Url, QStringLiteral("6.5.0.35"));
        EXPECT_EQ(Panel0(), QStringLiteral("12 reports")) << C.Label;
        EXPECT_TRUE(Notices.Texts.isEmpty()) << C.Label;
        EXPECT_TRUE(Prompts.Shown().isEmpty()) << C.Label;
        EXPECT_TRUE(Form->SoftwareUpdateData().Version.isEmpty()) << C.Label;
    }
    // The requests reached the server (the closed port aside).
    EXPECT_TRUE(Server->Log().contains(QStringLiteral("GET /random/history.html")));

    // Without the module that fetches pages, a check is one without an answer.
    HttpGetModule().SetNamesForTest({QByteArrayLiteral("/nonexistent/libkmhttpget.so")});
    const qsizetype Requests = Server->Log().size();
    Form->StatusBar->SetPanelText(0, QStringLiteral("12 reports"));
    Check(Server->Url(QStringLiteral("/list/history.html")), QStringLiteral("6.5.0.35"));
    EXPECT_EQ(Panel0(), QStringLiteral("12 reports"));
    EXPECT_TRUE(Notices.Texts.isEmpty());
    EXPECT_TRUE(Prompts.Shown().isEmpty());
    EXPECT_EQ(Server->Log().size(), Requests);
}

TEST_F(UpdateCheck, StartupChecksOnlyWhenTheRuleSaysSo)
{
    const double Today = Date();
    const struct {
        qint32 Counter;
        bool Notify;
        double PrevDate;
        bool Checks;
    } Cases[] = {
        {12, true, Today - 1, true},
        {10, true, Today - 1, false}, // not above 10
        {13, true, Today - 1, false}, // not a multiple of 4
        {12, false, Today - 1, false},
        {16, true, Today, false}, // checked today already
    };
    const QString Url = Server->Url(QStringLiteral("/list/history.html"));
    TOpenedUrls Opened;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Counter);
        {
            TkmSettingsStore Store;
            Store.WriteBool(QStringLiteral("Settings"), QStringLiteral("NewVersionNotify"), C.Notify);
            Store.WriteString(QStringLiteral("Settings"), QStringLiteral("NewVersionNotifyPrevDate"),
                              FloatToStr(C.PrevDate));
            Store.Flush();
        }
        StartCounter = C.Counter;
        const int Before = Server->Log().count(QStringLiteral("GET "));
        TNoticeWatcher Notices;
        Open(Url);
        if (C.Checks) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Notices.Texts.isEmpty(); }, 20000));
        } else {
            // The start-up is over and started no check.
            EXPECT_EQ(Form->UpdateChecksRunning(), 0);
        }
        EXPECT_EQ(Server->Log().count(QStringLiteral("GET ")) - Before, C.Checks ? 1 : 0);
        EXPECT_EQ(Notices.Texts.size(), C.Checks ? 1 : 0);
        delete Form;
        Form = nullptr;
    }
    // A notice keeps the day: the next start on the same day does not check again.
    {
        TkmSettingsStore Store;
        Store.WriteBool(QStringLiteral("Settings"), QStringLiteral("NewVersionNotify"), true);
        Store.WriteString(QStringLiteral("Settings"), QStringLiteral("NewVersionNotifyPrevDate"),
                          FloatToStr(Today - 1));
        Store.Flush();
    }
    StartCounter = 12;
    int Before = Server->Log().count(QStringLiteral("GET "));
    TNoticeWatcher Notices;
    Open(Url);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Notices.Texts.isEmpty(); }, 20000));
    delete Form;
    Form = nullptr;
    EXPECT_EQ(Server->Log().count(QStringLiteral("GET ")), Before + 1);
    {
        TkmSettingsStore Store;
        EXPECT_EQ(Store.ReadString(QStringLiteral("Settings"), QStringLiteral("NewVersionNotifyPrevDate"), {}),
                  FloatToStr(Today));
    }
    Before = Server->Log().count(QStringLiteral("GET "));
    Open(Url);
    EXPECT_EQ(Form->UpdateChecksRunning(), 0);
    EXPECT_EQ(Server->Log().count(QStringLiteral("GET ")), Before);
    EXPECT_EQ(Notices.Texts.size(), 1);
}

TEST_F(UpdateCheck, ClosingTheWindowAbortsARunningCheckQuietly)
{
    // A server that takes the request and answers only after the window has closed.
    QTcpServer Slow;
    ASSERT_TRUE(Slow.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> Peer;
    QObject::connect(&Slow, &QTcpServer::newConnection, [&] { Peer = Slow.nextPendingConnection(); });
    Open();
    TNoticeWatcher Notices;
    TPromptScript Prompts;
    Form->StatusBar->SetPanelText(0, QStringLiteral("12 reports"));
    Form->UpdateHistoryUrl = QStringLiteral("http://127.0.0.1:%1/history.html").arg(Slow.serverPort());
    Form->UpdateCompareVersion = QStringLiteral("6.5.0.35");
    Form->StartUpdateCheck();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Peer.isNull(); }, 10000));
    EXPECT_EQ(Form->UpdateChecksRunning(), 1);

    ASSERT_TRUE(Form->close());
    EXPECT_EQ(Form->UpdateChecksRunning(), 0);
    const QString Panel = Form->StatusBar->Panel(0).Text;
    if (Peer && Peer->state() == QAbstractSocket::ConnectedState) {
        Peer->write(QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n") + HistoryPage);
        Peer->flush();
    }
    // The aborted fetch has dropped its connection: no answer can reach the window any more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Peer.isNull() || Peer->state() != QAbstractSocket::ConnectedState; }, 10000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Notices.Texts.isEmpty());
    EXPECT_TRUE(Prompts.Shown().isEmpty());
    EXPECT_EQ(Form->StatusBar->Panel(0).Text, Panel);
    // A check started after closing does nothing either.
    Form->StartUpdateCheck();
    EXPECT_EQ(Form->UpdateChecksRunning(), 0);
    delete Form;
    Form = nullptr;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Notices.Texts.isEmpty());
}

TEST_F(UpdateCheck, SiteAddressesInTheUsersLanguage)
{
    Open();
    TOpenedUrls Opened;
    const QString Home = WebSiteAddress();
    const struct {
        QString Url;
        qint32 Lang;
        QString Expected;
    } Cases[] = {
        {Home + QStringLiteral("/faq.html"), 2, Home + QStringLiteral("/de/faq.html")},
        {Home + QStringLiteral("/faq.html"), 1, Home + QStringLiteral("/ua/faq.html")},
        {Home + QStringLiteral("/de/faq.html"), 2, Home + QStringLiteral("/de/faq.html")},
        {Home, 0, Home + QStringLiteral("/")},
        {Home, 2, Home + QStringLiteral("/de/")},
        {Home + QStringLiteral("/history.html"), 0, Home + QStringLiteral("/history.html")},
        {Home + QStringLiteral("/Notes.HTM"), 1, Home + QStringLiteral("/ua/Notes.HTM")},
        {Home + QStringLiteral("/faq.html"), 4, Home + QStringLiteral("/faq.html")},
    };
    for (const auto& C : Cases) {
        LanguageIndex = C.Lang;
        Opened.Opened.clear();
        Form->URLGo(C.Url);
        EXPECT_EQ(Opened.Opened, QStringList{C.Expected}) << C.Url.toStdString() << " " << C.Lang;
    }

    // "Check for Update..." asks first and opens the site only on Yes; it never downloads.
    LanguageIndex = 2;
    TPromptScript Prompts;
    Prompts.Answer(IDNO);
    Prompts.Answer(IDYES);
    Opened.Opened.clear();
    KM_PRESS(Form, "NUpdate");
    EXPECT_TRUE(Opened.Opened.isEmpty());
    KM_PRESS(Form, "NUpdate");
    EXPECT_EQ(Opened.Opened, QStringList{Home + QStringLiteral("/de/")});
    ASSERT_EQ(Prompts.Shown().size(), 2);
    EXPECT_EQ(Prompts.Shown().first().Icon, MB_ICONQUESTION);
    EXPECT_TRUE(Prompts.Shown().first().Caption.startsWith(ProductName() + u' '));
    EXPECT_EQ(Form->UpdateChecksRunning(), 0);
}

} // namespace

#include "UpdateCheckTest.moc"

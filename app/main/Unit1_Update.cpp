// The update check: the version history page of the web site read in the background, the
// new-version notice, "Check for Update..." and the pages of the web site in the user's language.
//
// The page is requested through Qt's asynchronous network access on the GUI thread: no thread
// and no temporary file exist, and a check that is still running when the window closes is
// aborted without reporting anything.
#include "Unit1.h"

#include "Prompt.h"
#include "TStatusBar.h"
#include "Update.h"
#include "kmFileUtils.h"
#include "kmHTMLParser.h"
#include "kmHttpGet.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmMiscUtils.h"
#include "kmRtlDateTime.h"
#include "kmRtlFloat.h"
#include "kmSettingsStore.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

namespace {

// A history page is a few hundred kilobytes at most; a larger answer is not read.
constexpr qint64 MaxHistoryPageSize = 4 * 1024 * 1024;
// A server that stops answering ends the check after this long.
constexpr int HistoryTransferTimeoutMs = 60000;

// The language folder of the web site for a language index (none for the others).
QString SiteLanguageFolder(qint32 Lang)
{
    if (Lang == 1)
        return QStringLiteral("ua");
    if (Lang == 2)
        return QStringLiteral("de");
    return QString();
}

} // namespace

QString LanguageSiteAddress(const QString& URL, qint32 Lang)
{
    QString Address = URL;
    QString Page;
    const qsizetype Dot = Address.lastIndexOf(u'.');
    const qsizetype Slash = Address.lastIndexOf(u'/');
    if (Dot >= 0 && Dot > Slash && Address.mid(Dot).toLower().startsWith(QLatin1String(".htm"))) {
        Page = Address.mid(Slash + 1);
        Address = Address.left(Slash + 1);
    }
    const QString Folder = SiteLanguageFolder(Lang);
    if (!Address.endsWith(u'/'))
        Address += u'/';
    if (Lang > 0 && !Folder.isEmpty() && !Address.contains(u'/' + Folder + u'/'))
        Address += Folder + u'/';
    return Address + Page;
}

QString HistoryPageAddress(qint32 Lang)
{
    // Only the German pages have their own history page; the others read the English one.
    return WebSiteAddress() + (Lang == 2 ? QStringLiteral("/de/history.html") : QStringLiteral("/history.html"));
}

bool UpdateCheckDue(qint32 Counter, bool Notify, double PrevDate, double Today)
{
    return Notify && Counter > 10 && Counter % 4 == 0 && Today > PrevDate;
}

void TForm1::StartUpdateCheck()
{
    if (FFormClosed)
        return;
    TkmHttpGetRequest Request;
    Request.Url = UpdateHistoryUrl.isEmpty() ? HistoryPageAddress(LanguageIndex) : UpdateHistoryUrl;
    Request.UserAgent = ProductName() + u'/' + ProgramVersion();
    Request.TimeoutMs = HistoryTransferTimeoutMs;
    Request.MaxSize = MaxHistoryPageSize;
    // A module that cannot be loaded is a check without a result, like a failed download.
    const auto Done = [this](QObject* Fetch, bool Success, const QString& Url, const QByteArray& Content) {
        UpdateCheckReplyFinished(Fetch, Success, Url, Content);
    };
    if (QObject* Started = StartHttpGet(this, Request, Done))
        FUpdateChecks.append(Started);
}

void TForm1::UpdateCheckReplyFinished(QObject* Fetch, bool Success, const QString& Url, const QByteArray& Content)
{
    if (!FUpdateChecks.removeOne(Fetch) || FFormClosed)
        return;
    // A failed download (no connection, a server error, an aborted transfer) gives no result
    // and reports nothing. The page is UTF-8 and is kept as it is.
    const QString Page = Success ? QString::fromUtf8(Content) : QString();
    // The notice is a modal window: it runs once the fetch has finished.
    QTimer::singleShot(0, this, [this, Url, Page, Success] {
        Guarded([&] { UpdateCheckFileReceived(Url, Page, Success); });
    });
}

void TForm1::AbortUpdateChecks()
{
    // Deleting a fetch stops its transfer without an answer.
    const QList<QObject*> Fetches = std::exchange(FUpdateChecks, {});
    qDeleteAll(Fetches);
}

THistoryPageAnswer EvaluateHistoryPage(const QString& Url, const QString& Content, const QString& VersionInUse)
{
    THistoryPageAnswer A;
    if (Content.isEmpty() || !Url.toLower().contains(QLatin1String("history")))
        return A;
    const QString Paragraph =
        GetElementContent(Content, QStringLiteral("p"), QStringLiteral("version_descr"), QString(), false,
                          QStringConverter::Utf8);
    // A page without the version paragraph is no history page: it changes nothing.
    if (Paragraph.trimmed().isEmpty())
        return A;
    const qsizetype Bracket = Paragraph.indexOf(u'(');
    const QString Version = (Bracket >= 0 ? Paragraph.left(Bracket) : Paragraph).trimmed();
    if (CompareVersions(Version, VersionInUse) <= 0) {
        A.Kind = THistoryPageAnswer::Current;
        A.Paragraph = Paragraph.trimmed();
        return A;
    }
    const QString Rest = Content.mid(Content.indexOf(QLatin1String("version_descr")));
    QStringList Lines;
    if (!GetElementItems(Rest, QStringLiteral("ul"), Lines, QString(), QString(), false, QStringConverter::Utf8))
        return A;
    A.Kind = THistoryPageAnswer::Newer;
    A.Paragraph = Paragraph.trimmed();
    A.Version = Version;
    for (const QString& L : Lines)
        A.Changes += L + u'\n';
    return A;
}

void TForm1::UpdateCheckFileReceived(const QString& Url, const QString& FileContent, bool Success)
{
    if (FFormClosed || !Success)
        return;
    const THistoryPageAnswer A = EvaluateHistoryPage(Url, FileContent, UpdateCompareVersion);
    if (A.Kind == THistoryPageAnswer::Current) {
        StatusBar->SetPanelText(0, A.Paragraph);
        return;
    }
    if (A.Kind != THistoryPageAnswer::Newer)
        return;
    FSoftwareUpdateData.HistoryUrl = Url;
    FSoftwareUpdateData.VersionDate = A.Paragraph;
    FSoftwareUpdateData.Version = A.Version;
    FSoftwareUpdateData.Changes = A.Changes;
    NSoftwareUpdate->setEnabled(true);
    ShowAppUpdateInfo();
}

void TForm1::ShowAppUpdateInfo()
{
    const TSoftwareUpdateData& D = FSoftwareUpdateData;
    if (D.Version.isEmpty())
        return;
    // The version and the day are kept before the notice shows, so that a program closed while
    // it is open does not check again the same day.
    Settings.NewVersionNotifyPrevVersion = D.Version;
    Settings.NewVersionNotifyPrevDate = Date();
    {
        TkmSettingsStore Store;
        Store.WriteString(QStringLiteral("Settings"), QStringLiteral("NewVersionNotifyPrevVersion"), D.Version);
        Store.WriteString(QStringLiteral("Settings"), QStringLiteral("NewVersionNotifyPrevDate"),
                          FloatToStr(Settings.NewVersionNotifyPrevDate));
        Store.Flush();
    }
    const QString Text = GetLangStrDef(126, QStringLiteral("A new version of the program is available.")) +
                         QStringLiteral("\n\n") + GetLangStrDef(560, QStringLiteral("Newest version:")) + u' ' +
                         D.VersionDate + QStringLiteral("\n\n") + D.Changes;
    ShowUpdateNotice(this, QString(), Text, D.HistoryUrl);
}

void TForm1::URLGo(const QString& URL)
{
    QDesktopServices::openUrl(QUrl(LanguageSiteAddress(URL, LanguageIndex)));
}

void TForm1::NUpdateClick()
{
    const QString Caption = ProductName() + u' ' + GetFileVersionStr(QCoreApplication::applicationFilePath());
    if (ShowPrompt(GetLangStrDef(54, QStringLiteral("Visit the web site to look for a new version?")) + u'|' + Caption,
                   MB_YESNO, MB_ICONQUESTION) == IDYES)
        URLGo(WebSiteAddress());
}

void TForm1::NSoftwareUpdateClick()
{
    ShowAppUpdateInfo();
}

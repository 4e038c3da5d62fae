#include "kmHelp.h"

#include "kmLang.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

std::function<bool(quint16 Command, qintptr Data, bool& CallHelp)> OnApplicationHelp;

namespace {

QString HelpFolderOverride;
QPointer<TkmHelpFrm> HelpFrm;

const QString AddressSeparator = QStringLiteral("::/");

bool IsPlainPageName(const QString& Page)
{
    static const QRegularExpression Plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return Plain.match(Page).hasMatch();
}

} // namespace

QString HelpFile()
{
    if (!HelpFolderOverride.isEmpty())
        return HelpFolderOverride;
    return QDir(ProgramFolder()).filePath(QStringLiteral("help"));
}

void SetHelpFile(const QString& Folder)
{
    HelpFolderOverride = Folder;
}

QString HelpPageAddress(const QString& Page, const QString& Suffix)
{
    return QStringLiteral("%1::/%2.htm").arg(HelpFile(), Page) + Suffix;
}

QUrl ResolveHelpAddress(const QString& Address)
{
    QString Folder = Address, Page, Anchor;
    const qsizetype Sep = Address.indexOf(AddressSeparator);
    if (Sep >= 0) {
        Folder = Address.left(Sep);
        Page = Address.mid(Sep + AddressSeparator.size());
    }
    const qsizetype Hash = Page.indexOf(QLatin1Char('#'));
    if (Hash >= 0) {
        Anchor = Page.mid(Hash + 1);
        Page = Page.left(Hash);
    }
    if (Page.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
        Page.chop(4);
    const QDir Dir(Folder);
    QString File;
    if (IsPlainPageName(Page) && QFileInfo(Dir.filePath(Page + QStringLiteral(".htm"))).isFile()) {
        File = Dir.filePath(Page + QStringLiteral(".htm"));
    } else {
        // A page the help does not have opens the overview.
        File = Dir.filePath(QStringLiteral("overview.htm"));
        Anchor.clear();
        if (!QFileInfo(File).isFile())
            return QUrl();
    }
    QUrl Url = QUrl::fromLocalFile(QFileInfo(File).absoluteFilePath());
    if (!Anchor.isEmpty())
        Url.setFragment(Anchor);
    return Url;
}

TkmHelpFrm::TkmHelpFrm(QWidget* Parent) : QWidget(Parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpFrm"));
    setWindowTitle(GetLangStrDef(2, QStringLiteral("&Help")).remove(QLatin1Char('&')));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 560);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(false);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Browser);
    connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& Url) {
        if (Url.isLocalFile() || Url.isRelative()) {
            const QUrl Target = Browser->source().resolved(Url);
            // Only pages of the help folder open here; a link elsewhere opens the overview.
            const QString Page = QFileInfo(Target.toLocalFile()).completeBaseName();
            QString Address = HelpPageAddress(Page);
            if (Target.hasFragment())
                Address += QLatin1Char('#') + Target.fragment();
            const QUrl Resolved = ResolveHelpAddress(Address);
            if (Resolved.isValid())
                OpenPage(Resolved);
        } else if (Url.scheme() == QLatin1String("http") || Url.scheme() == QLatin1String("https")) {
            QDesktopServices::openUrl(Url);
        }
    });
}

void TkmHelpFrm::OpenPage(const QUrl& Url)
{
    Browser->setSource(Url, QTextDocument::HtmlResource);
    const QString Title = Browser->documentTitle();
    if (!Title.isEmpty())
        setWindowTitle(Title);
}

TkmHelpFrm* HelpWindow()
{
    return HelpFrm;
}

qintptr HtmlHelpCall(QWidget* Caller, const QString& FileOrAddress, qint32 Command, qintptr)
{
    if (Command == HH_CLOSE_ALL) {
        if (!HelpFrm)
            return 0;
        HelpFrm->close();
        return 1;
    }
    QString Address = FileOrAddress;
    if (Command == HH_DISPLAY_TOC)
        Address = FileOrAddress + AddressSeparator + QStringLiteral("index.htm");
    else if (Command != HH_DISPLAY_TOPIC)
        return 0;
    const QUrl Url = ResolveHelpAddress(Address);
    if (!Url.isValid())
        return 0;
    if (!HelpFrm)
        HelpFrm = new TkmHelpFrm(Caller ? Caller->window() : nullptr);
    HelpFrm->OpenPage(Url);
    HelpFrm->show();
    HelpFrm->raise();
    return 1;
}

void ShowHelpTopic(const QString& Topic)
{
    QString Page = Topic, Suffix;
    const qsizetype Bar = Topic.indexOf(QLatin1Char('|'));
    if (Bar >= 0) {
        Suffix = Topic.mid(Bar + 1);
        Page = Topic.left(Bar);
    }
    if (OnApplicationHelp) {
        bool CallHelp = false;
        OnApplicationHelp(HH_DISPLAY_TOPIC, 0, CallHelp);
    }
    if (!Page.isEmpty())
        HtmlHelpCall(nullptr, HelpPageAddress(Page, Suffix), HH_DISPLAY_TOPIC, 0);
    else
        HtmlHelpCall(nullptr, HelpFile(), HH_DISPLAY_TOC, 0);
}

void CloseAllHelp()
{
    if (QFileInfo(HelpFile()).exists())
        HtmlHelpCall(nullptr, QString(), HH_CLOSE_ALL, 0);
}

bool UseSystemHelp()
{
    return false;
}

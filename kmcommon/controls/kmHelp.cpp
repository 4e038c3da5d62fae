#include "kmHelp.h"

#include "kmLang.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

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

// The scheme of the missing-topic page: the topic is the address's path. Nothing is read for it.
const QString MissingScheme = QStringLiteral("km-missing-topic");

// The page shown for a topic the help has no page for: it names the topic and links to the
// contents.
QString MissingTopicHtml(const QString& Topic)
{
    const QString Title = GetLangStrDef(60504, QStringLiteral("Help topic not found")).toHtmlEscaped();
    QString Text = GetLangStrDef(60505, QStringLiteral("The help has no page for the topic \"%s\".")).toHtmlEscaped();
    Text.replace(QLatin1String("%s"), Topic.toHtmlEscaped());
    const QUrl Contents = QUrl::fromLocalFile(QFileInfo(QDir(HelpFile()).filePath(QStringLiteral("index.htm"))).absoluteFilePath());
    const QString ContentsText = GetLangStrDef(60503, QStringLiteral("&Contents")).remove(QLatin1Char('&')).toHtmlEscaped();
    return QStringLiteral("<html><head><title>%1</title></head><body><h1>%1</h1><p>%2</p><p><a href=\"%3\">%4</a></p></body></html>")
        .arg(Title, Text, QString::fromUtf8(Contents.toEncoded()).toHtmlEscaped(), ContentsText);
}

// The browser of the help window: the missing-topic page is made here, every other address is
// a page file read as the text browser reads it.
class THelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int Type, const QUrl& Name) override
    {
        if (Name.scheme() == MissingScheme)
            return Type == QTextDocument::HtmlResource ? QVariant(MissingTopicHtml(MissingHelpTopic(Name))) : QVariant();
        return QTextBrowser::loadResource(Type, Name);
    }
};

// A tool button of the window's command bar with its language text; a key of the window runs
// the same command at once.
QToolButton* AddCommand(QWidget* Bar, const char* Name, qint32 TextId, const QString& Default,
                        const QKeySequence& Key, const std::function<void()>& Command)
{
    auto* B = new QToolButton(Bar);
    B->setObjectName(QLatin1String(Name));
    B->setText(GetLangStrDef(TextId, Default));
    B->setToolButtonStyle(Qt::ToolButtonTextOnly);
    B->setAutoRaise(true);
    QObject::connect(B, &QToolButton::clicked, Bar, Command);
    if (!Key.isEmpty()) {
        B->setToolTip(B->text().remove(QLatin1Char('&')) + QStringLiteral(" (") + Key.toString(QKeySequence::NativeText) +
                      QLatin1Char(')'));
        auto* Shortcut = new QShortcut(Key, Bar->window());
        Shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(Shortcut, &QShortcut::activated, B, [B, Command] {
            if (B->isEnabled())
                Command();
        });
    }
    Bar->layout()->addWidget(B);
    return B;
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
    // A help window named after the page's file (as in "page.htm>Tips") shows the page like any
    // other.
    const qsizetype Window = Page.indexOf(QLatin1String(".htm>"), 0, Qt::CaseInsensitive);
    if (Window >= 0)
        Page = Page.left(Window + 4);
    const qsizetype Hash = Page.indexOf(QLatin1Char('#'));
    if (Hash >= 0) {
        Anchor = Page.mid(Hash + 1);
        Page = Page.left(Hash);
    }
    if (Page.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
        Page.chop(4);
    const QDir Dir(Folder);
    // A folder without the overview holds no help.
    if (!QFileInfo(Dir.filePath(QStringLiteral("overview.htm"))).isFile())
        return QUrl();
    const QString File = Dir.filePath(Page + QStringLiteral(".htm"));
    if (!IsPlainPageName(Page) || !QFileInfo(File).isFile()) {
        // A page the help does not have: the page that says so, naming the topic as asked.
        QUrl Missing;
        Missing.setScheme(MissingScheme);
        Missing.setPath(Page, QUrl::DecodedMode);
        return Missing;
    }
    QUrl Url = QUrl::fromLocalFile(QFileInfo(File).absoluteFilePath());
    if (!Anchor.isEmpty())
        Url.setFragment(Anchor);
    return Url;
}

QString MissingHelpTopic(const QUrl& Url)
{
    return Url.scheme() == MissingScheme ? Url.path(QUrl::FullyDecoded) : QString();
}

TkmHelpFrm::TkmHelpFrm(QWidget* Parent) : QWidget(Parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpFrm"));
    setWindowTitle(GetLangStrDef(2, QStringLiteral("&Help")).remove(QLatin1Char('&')));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 560);
    auto* Bar = new QWidget(this);
    Bar->setObjectName(QStringLiteral("CommandBar"));
    auto* BarLayout = new QHBoxLayout(Bar);
    BarLayout->setContentsMargins(4, 2, 4, 2);
    BarLayout->setSpacing(2);
    Browser = new THelpBrowser(this);
    BackBtn = AddCommand(Bar, "BackBtn", 60501, QStringLiteral("&Back"), QKeySequence(Qt::ALT | Qt::Key_Left),
                         [this] { Browser->backward(); });
    ForwardBtn = AddCommand(Bar, "ForwardBtn", 60502, QStringLiteral("&Forward"), QKeySequence(Qt::ALT | Qt::Key_Right),
                            [this] { Browser->forward(); });
    ContentsBtn = AddCommand(Bar, "ContentsBtn", 60503, QStringLiteral("&Contents"), QKeySequence(), [this] { ShowContents(); });
    BarLayout->addStretch(1);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(false);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(Bar);
    Layout->addWidget(Browser);
    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);
    connect(Browser, &QTextBrowser::backwardAvailable, BackBtn, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardBtn, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString Title = Browser->documentTitle();
        if (!Title.isEmpty())
            setWindowTitle(Title);
    });
    // Esc closes the window, as it closes the platform's help viewer.
    auto* Esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    Esc->setContext(Qt::WindowShortcut);
    connect(Esc, &QShortcut::activated, this, &QWidget::close);
    connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& Url) {
        if (Url.isLocalFile() || Url.isRelative()) {
            const QUrl Target = Browser->source().resolved(Url);
            // Only pages of the help folder open here; a link to another page names it as missing.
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

void TkmHelpFrm::ShowContents()
{
    const QUrl Url = ResolveHelpAddress(HelpFile() + AddressSeparator + QStringLiteral("index.htm"));
    if (Url.isValid())
        OpenPage(Url);
}

namespace {

QObject* HelpKeeper();

// Gives the help window another owner window (none: a window of its own), keeping its place,
// size and visibility.
void MoveHelpWindow(QWidget* Owner)
{
    if (HelpFrm->parentWidget() == Owner)
        return;
    const QRect Geometry = HelpFrm->geometry();
    const bool Shown = HelpFrm->isVisible();
    HelpFrm->setParent(Owner, Qt::Window);
    HelpFrm->setGeometry(Geometry);
    if (Owner)
        Owner->installEventFilter(HelpKeeper());
    if (Shown) {
        HelpFrm->show();
        HelpFrm->raise();
    }
}

// The modal window that closes the others to input now, other than Leaving (a window that is
// hiding); none when no modal window shows.
QWidget* TopModalWindow(const QWidget* Leaving = nullptr)
{
    QWidget* Modal = QApplication::activeModalWidget();
    if (Modal && (Modal == Leaving || Modal == HelpFrm || !Modal->isVisible()))
        return nullptr;
    if (Modal)
        return Modal;
    // A modal window that is being shown (help opened from its show event) closes the others to
    // input as soon as it is on the screen: the help belongs to it from the start.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W != Leaving && W != HelpFrm && W->isVisible() && W->windowModality() != Qt::NonModal &&
            (!W->windowHandle() || !W->windowHandle()->isVisible()))
            return W;
    return nullptr;
}

// The help window belongs to the topmost modal window while one shows (a modal window blocks
// every window but its own), and is a window of its own otherwise: so no modal window, opened
// before or after it, nor one still open when another closes, ever closes it to input. It comes
// up in front of its new owner without taking the keyboard from it.
void FollowModalWindows(const QWidget* Leaving)
{
    if (HelpFrm)
        MoveHelpWindow(TopModalWindow(Leaving));
}

// Hands the help window to the next modal window (or to the program) when the modal window it
// belongs to hides, so that it stays open and usable, and keeps it in front of its owner.
class THelpKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (!HelpFrm || HelpFrm->parentWidget() != Watched)
            return false;
        if (Event->type() == QEvent::Hide) {
            Watched->removeEventFilter(this);
            FollowModalWindows(static_cast<QWidget*>(Watched));
        } else if (Event->type() == QEvent::WindowActivate && HelpFrm->isVisible()) {
            // The window manager raises the owner when it becomes active (a modal window that
            // has just come up over the help, too): the help stays in front of it.
            HelpFrm->raise();
        }
        return false;
    }
};

QObject* HelpKeeper()
{
    static QPointer<THelpKeeper> Keeper;
    if (!Keeper)
        Keeper = new THelpKeeper(qApp);
    return Keeper;
}

// Puts a new help window beside its owner, wholly inside the work area of the owner's screen.
void PlaceInWorkArea(QWidget* Help, QWidget* Owner)
{
    QScreen* Screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
    if (!Screen)
        return;
    const QRect Area = Screen->availableGeometry();
    // The frame's decorations are not known before the window shows: room is kept for them.
    const int Frame = 40;
    const QSize Size(std::min(Help->width(), Area.width() - Frame), std::min(Help->height(), Area.height() - Frame));
    Help->resize(Size);
    QPoint At = Owner ? Owner->frameGeometry().topRight() + QPoint(8, 0) : Area.center() - QPoint(Size.width() / 2, Size.height() / 2);
    if (At.x() + Size.width() + Frame / 2 > Area.right())
        At.setX(Area.right() - Size.width() - Frame / 2);
    if (At.y() + Size.height() + Frame > Area.bottom())
        At.setY(Area.bottom() - Size.height() - Frame);
    At.setX(std::max(At.x(), Area.left()));
    At.setY(std::max(At.y(), Area.top()));
    Help->move(At);
}

} // namespace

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
    // While a modal window shows, every other window is closed to input: the help window then
    // belongs to the topmost modal one (a window of its own above it, taking clicks and keys).
    QWidget* Modal = TopModalWindow();
    QWidget* Owner = Modal ? Modal : Caller ? Caller->window() : nullptr;
    const bool Fresh = !HelpFrm;
    if (!HelpFrm) {
        HelpFrm = new TkmHelpFrm(Owner);
        if (Owner)
            Owner->installEventFilter(HelpKeeper());
    } else if (Modal) {
        MoveHelpWindow(Modal);
    }
    HelpFrm->OpenPage(Url);
    if (Fresh)
        PlaceInWorkArea(HelpFrm, Owner);
    HelpFrm->show();
    HelpFrm->raise();
    if (Modal)
        HelpFrm->activateWindow();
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

bool ShowHelpContext(qint32 Context)
{
    if (!OnApplicationHelp || Context <= 0)
        return false;
    bool CallHelp = false;
    return OnApplicationHelp(HELP_CONTEXT, Context, CallHelp);
}

qint32 HelpContextOf(const QWidget* Control)
{
    for (const QWidget* W = Control; W; W = W->isWindow() ? nullptr : W->parentWidget())
        if (const qint32 Context = W->property("HelpContext").toInt(); Context > 0)
            return Context;
    return 0;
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

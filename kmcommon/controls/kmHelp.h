#pragma once
// Help: HTML pages, one a topic, in the folder "help" beside the program, opened by topic name
// in the program's help window. A topic is a page name, optionally followed by "|" and a suffix
// that is appended to the page's address (an anchor such as "#editopt"). A page name that is
// missing, or that is no plain name (letters, digits, "-" and "_"), opens a page that names the
// missing topic and links to the contents.
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QTextBrowser;

// The commands of HtmlHelpCall: show a topic, show the contents, close every help window.
constexpr qint32 HH_DISPLAY_TOPIC = 0, HH_DISPLAY_TOC = 1, HH_CLOSE_ALL = 18;
// The command of a help request by context number (OnApplicationHelp's data is the number).
constexpr quint16 HELP_CONTEXT = 1;

// The help "file": the folder of the help pages (ProgramFolder()/help unless set).
QString HelpFile();
void SetHelpFile(const QString& Folder);

// Called by ShowHelpTopic before a page opens (the main window steps out of the topmost band,
// or reports a missing help folder), and by ShowHelpContext to open the page of a context
// number. Its arguments are the command (HH_DISPLAY_TOPIC with data 0, or HELP_CONTEXT with the
// context), the data and the call-help flag, which starts false; it gives true when it dealt
// with the request (for a context: the number has a page, opened or reported missing).
extern std::function<bool(quint16 Command, qintptr Data, bool& CallHelp)> OnApplicationHelp;

// The address of a page: the help file, "::/", the page and ".htm", then the suffix.
QString HelpPageAddress(const QString& Page, const QString& Suffix = QString());
// The file and anchor an address names: the page's file when it exists below the help folder,
// else the address of the missing-topic page of that page name (MissingHelpTopic gives the name
// back). An empty result when the help folder has no pages (not even the overview).
QUrl ResolveHelpAddress(const QString& Address);
// The topic that a missing-topic address names; empty for any other address.
QString MissingHelpTopic(const QUrl& Url);

// Shows the page of Topic, or the contents for an empty topic.
void ShowHelpTopic(const QString& Topic);
// Opens the page of a help context number through the program's handler; false when there is
// no handler or the number names no page.
bool ShowHelpContext(qint32 Context);
// The help context of a control: its own "HelpContext" property, else the nearest of its
// parents' within its window; 0 for none.
qint32 HelpContextOf(const QWidget* Control);
// Closes the help window; nothing when none was ever opened.
void CloseAllHelp();
// What the help control does with an address and a command (0, 1 or 18); 1 when it acted, 0
// otherwise.
qintptr HtmlHelpCall(QWidget* Caller, const QString& FileOrAddress, qint32 Command, qintptr Data);
// False: help requests by context number go through the main window's handler.
bool UseSystemHelp();

class QToolButton;

// The help window, as the help viewer of the platform: a browser of the help pages with the
// viewer's commands Back (Alt+Left), Forward (Alt+Right) and Contents; Esc closes it.
class TkmHelpFrm : public QWidget {
    Q_OBJECT
public:
    explicit TkmHelpFrm(QWidget* Parent = nullptr);
    QTextBrowser* Browser;
    QToolButton* BackBtn;
    QToolButton* ForwardBtn;
    QToolButton* ContentsBtn;
    // Opens a page file (with its anchor) or a missing-topic address.
    void OpenPage(const QUrl& Url);
    // Opens the contents page.
    void ShowContents();
};
// The help window while it exists.
TkmHelpFrm* HelpWindow();

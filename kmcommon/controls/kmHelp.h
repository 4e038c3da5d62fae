#pragma once
// Help: HTML pages, one a topic, in the folder "help" beside the program, opened by topic name
// in the program's help window. A topic is a page name, optionally followed by "|" and a suffix
// that is appended to the page's address (an anchor such as "#editopt"). A page name that is
// missing, or that is no plain name (letters, digits, "-" and "_"), opens the overview page.
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QTextBrowser;

// The commands of HtmlHelpCall: show a topic, show the contents, close every help window.
constexpr qint32 HH_DISPLAY_TOPIC = 0, HH_DISPLAY_TOC = 1, HH_CLOSE_ALL = 18;

// The help "file": the folder of the help pages (ProgramFolder()/help unless set).
QString HelpFile();
void SetHelpFile(const QString& Folder);

// Called by ShowHelpTopic before a page opens (the main window steps out of the topmost band,
// or reports a missing help folder). Its arguments are the command, the data and the call-help
// flag, which starts false; its result is not used.
extern std::function<bool(quint16 Command, qintptr Data, bool& CallHelp)> OnApplicationHelp;

// The address of a page: the help file, "::/", the page and ".htm", then the suffix.
QString HelpPageAddress(const QString& Page, const QString& Suffix = QString());
// The file and anchor an address names: the page's file when it exists below the help folder,
// else the overview page. An empty result when not even the overview exists.
QUrl ResolveHelpAddress(const QString& Address);

// Shows the page of Topic, or the contents for an empty topic.
void ShowHelpTopic(const QString& Topic);
// Closes the help window; nothing when none was ever opened.
void CloseAllHelp();
// What the help control does with an address and a command (0, 1 or 18); 1 when it acted, 0
// otherwise.
qintptr HtmlHelpCall(QWidget* Caller, const QString& FileOrAddress, qint32 Command, qintptr Data);
// False: help requests by context number go through the main window's handler.
bool UseSystemHelp();

// The help window: a browser of the help pages with back and forward.
class TkmHelpFrm : public QWidget {
    Q_OBJECT
public:
    explicit TkmHelpFrm(QWidget* Parent = nullptr);
    QTextBrowser* Browser;
    // Opens a page file (with its anchor).
    void OpenPage(const QUrl& Url);
};
// The help window while it exists.
TkmHelpFrm* HelpWindow();

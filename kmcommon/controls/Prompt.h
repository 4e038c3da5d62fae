#pragma once
// The program's message box. Every message, warning, error and question goes through
// ShowPrompt, which shows TPromptFrm modally: it sizes itself to its text, shows one of four
// symbols, offers a copy button and an optional help button, and answers with the platform's
// message-box codes (1 OK, 2 Cancel or closed, 6 Yes, 7 No).
//
// Tests and unattended runs answer the box through TPromptScript instead of a person.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <variant>

class QCheckBox;
class QLabel;
class TKMButton;
class TkmLabel;
class TkmSoftButton;

// Buttons and icons of ShowPrompt.
constexpr qint32 MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4;
constexpr qint32 MB_ICONERROR = 16, MB_ICONQUESTION = 32, MB_ICONWARNING = 48, MB_ICONINFORMATION = 64;
// Results.
constexpr qint32 IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

class TPromptFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPromptFrm(QWidget* AOwner = nullptr);

    QLabel* PromptImage;
    QLabel* ExclamImage;
    QLabel* InfImage;
    QLabel* ErrImage;
    TkmLabel* Label1;
    TkmSoftButton* CopyBtn;
    TkmSoftButton* HelpBtn;
    TKMButton* YesBtn;
    TKMButton* NoBtn;
    TKMButton* CancelBtn;
    QCheckBox* Check;
    TkmLabel* Label2;

    // The id of the do-not-ask-again choice (0: none) and the help button's topic.
    qint32 CheckID = 0;
    QString HelpTopicID;

    // Sets the caption and lays the box out for the message.
    void AdjustAll(const QString& Title, const QString& Mes);
    // The do-not-show-again choice of CheckID, kept in the settings (section "Messages"): the
    // check box shows whether an answer is kept; ApplyCheckStatus keeps Answer when the box is
    // checked (never a Cancel) and forgets a kept one when it is not.
    void SetCheckStatus();
    void ApplyCheckStatus(qint32 Answer);
    // The answer kept for a check id; 0 when none is.
    static qint32 KeptAnswer(qint32 CheckID);

    void FormCreate();
    void CopyBtnClick();
    void HelpBtnClick();
    // The platform's answer to the closing of the box by its window's close button: Cancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void FormKeyDown(QKeyEvent* Event);
};

// The box while it exists (null otherwise).
extern QPointer<TPromptFrm> PromptFrm;

// While one exists, a box takes Window as its owner when Window shows, instead of the active
// window: a box about a window that stays on top (which the window system may not have made
// active yet) then stands in front of it.
class TPromptOwnerScope {
public:
    explicit TPromptOwnerScope(QWidget* Window);
    ~TPromptOwnerScope();
    TPromptOwnerScope(const TPromptOwnerScope&) = delete;
    TPromptOwnerScope& operator=(const TPromptOwnerScope&) = delete;

private:
    QPointer<QWidget> FPrevious;
};

// Text is the message, optionally followed by "|" and the window caption (not when the text
// holds " | "). Buttons: 0 OK, 1 OK and Cancel, 3 Yes, No and Cancel, 4 Yes and No. Icon: 16
// error, 32 question, 48 exclamation, 64 information, other none. A HelpTopic that is not blank
// shows the help button. A positive CheckID shows the do-not-show-again check box; once an answer
// was kept for that id, the box no longer shows and the kept answer is given.
qint32 ShowPrompt(const QString& Text, qint32 Buttons = MB_OK, qint32 Icon = 0, qint32 CheckID = 0,
                  const QString& HelpTopic = QString());

// Runs a command of a window; an error it raises is shown in an error box instead of leaving
// the event loop.
template <class F>
void Guarded(F&& Command)
{
    try {
        Command();
    } catch (const std::exception& E) {
        ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
    }
}

// The main window's application-wide event filter while its tool panel is open; ShowPrompt
// removes it from the application.
extern QPointer<QObject> ApplicationMessageHook;

// While one exists, ShowPrompt builds and lays out the box as usual but takes its answers from
// the script instead of waiting for a person: each prompt takes the next entry, either a result
// code (returned as it stands) or a handler that works the box (clicking a button, pressing a
// key, grabbing it) and whose effect on the box gives the result. A prompt with nothing queued
// answers 2 (Cancel). Every prompt is recorded.
class TPromptScript {
public:
    TPromptScript();
    ~TPromptScript();
    TPromptScript(const TPromptScript&) = delete;
    TPromptScript& operator=(const TPromptScript&) = delete;

    void Answer(qint32 Result) { FQueue.append(Result); }
    void Handle(std::function<void(TPromptFrm& Box)> Handler) { FQueue.append(std::move(Handler)); }

    struct TShown {
        QString Message;
        QString Caption;
        qint32 Buttons = 0;
        qint32 Icon = 0;
        QString HelpTopic;
        qint32 Result = 0;
    };
    const QList<TShown>& Shown() const { return FShown; }
    // Called with every prompt once it is answered (an unattended run writes it to stderr).
    std::function<void(const TShown& Prompt)> OnShown;
    qsizetype Pending() const { return FQueue.size(); }

private:
    friend qint32 ShowPrompt(const QString&, qint32, qint32, qint32, const QString&);
    QList<std::variant<qint32, std::function<void(TPromptFrm&)>>> FQueue;
    QList<TShown> FShown;
    TPromptScript* FPrevious;
};

// Where nobody can answer a box: a prompt that comes while no script is active goes to this
// handler instead of being shown, and its result is the answer. A test program sets it so that a
// prompt it did not script fails the test at once. Without a handler, a box on a platform that
// shows nothing (offscreen) is written to stderr and answered 2 (Cancel), since it could never
// be seen nor answered.
extern std::function<qint32(const QString& Message, const QString& Caption)> OnUnscriptedPrompt;

// Makes the message box show the language pack loader's messages (as error boxes).
void InstallPromptServices();

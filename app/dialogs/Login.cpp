/*
 * Asks for the user name and password of a database and hands them back to the caller.
 * ShowLoginDialog creates the form, fills it, runs it modally and copies the entries out when OK
 * was pressed. The first show triggers FormActivate, which adds the reason of a failed login above
 * the fields, enlarges the window for it and centres the result. LoginPopupParent picks the window
 * the prompt belongs to, using guarded pointers that turn null by themselves when their window is
 * destroyed.
 */
#include "Login.h"

#include "KMButton.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>
#include <memory>

QPointer<TLoginFrm> LoginFrm;
QPointer<QWidget> LoginPreviewWindow;
QPointer<QWidget> LoginDesignerWindow;

namespace {

// The form size is that of the prompt without an error text. FormActivate adds the height of the
// error area to it.
constexpr int FormWidth = 352, FormHeight = 193, ErrorWidth = 289;

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, const QRect& Rect)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QString::fromLatin1(Name));
    L->setGeometry(Rect);
    return L;
}

} // namespace

// A preview that is embedded in another window fails the isWindow test, and the search goes on
// with the designer. The guarded pointers are tested first because either window may be gone
// already.
QWidget* LoginPopupParent()
{
    if (LoginPreviewWindow && LoginPreviewWindow->isVisible() && LoginPreviewWindow->isWindow())
        return LoginPreviewWindow;
    if (LoginDesignerWindow && LoginDesignerWindow->isVisible())
        return LoginDesignerWindow;
    return MainForm;
}

TLoginFrm::TLoginFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("LoginFrm"));
    setProperty("HelpTopic", QStringLiteral("report-data-sources|#login"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    // The error area: a maroon bold label that grows with its text up to a limit and scrolls
    // beyond it, so that the buttons below always stay on the screen.
    Label5Box = new QScrollArea(this);
    Label5Box->setObjectName(QStringLiteral("Label5Box"));
    Label5Box->setFrameShape(QFrame::NoFrame);
    Label5Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Label5Box->setWidgetResizable(false);
    // The label has no parent here; the scroll area becomes its owner in setWidget below.
    Label5 = new QLabel;
    Label5->setObjectName(QStringLiteral("Label5"));
    // Server messages are shown as plain text, so characters such as < and & in them are not taken
    // for markup.
    Label5->setTextFormat(Qt::PlainText);
    Label5->setWordWrap(true);
    Label5->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont Bold = font();
    Bold.setBold(true);
    Label5->setFont(Bold);
    QPalette P = Label5->palette();
    P.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label5->setPalette(P);
    // With the width fixed, FormActivate has to work out just the height that the wrapped text
    // needs.
    Label5->setFixedWidth(ErrorWidth);
    Label5Box->setWidget(Label5);
    Label5Box->hide();

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The login fields sit on one panel, so that making room for an error text means moving a
    // single widget.
    Panel1->setGeometry(0, 0, FormWidth, FormHeight);
    Label1 = MakeLabel(Panel1, "Label1", QStringLiteral("Database:"), QRect(16, 16, 72, 15));
    Label4 = MakeLabel(Panel1, "Label4", QString(), QRect(88, 16, 257, 33));
    Label4->setTextFormat(Qt::PlainText);
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4->setFont(Bold);
    Label2 = MakeLabel(Panel1, "Label2", QStringLiteral("&User Name:"), QRect(16, 62, 100, 15));
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(120, 58, 216, 21);
    Label2->setBuddy(Edit1);
    Label3 = MakeLabel(Panel1, "Label3", QStringLiteral("&Password:"), QRect(16, 90, 100, 15));
    Edit2 = new QLineEdit(Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(120, 86, 216, 21);
    Edit2->setEchoMode(QLineEdit::Password);
    Label3->setBuddy(Edit2);
    PasswordCheck = new QCheckBox(QStringLiteral("&Save password"), Panel1);
    PasswordCheck->setObjectName(QStringLiteral("PasswordCheck"));
    PasswordCheck->setGeometry(120, 116, 216, 17);
    OKBtn = new TKMButton(Panel1);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->SetModalResult(QDialog::Accepted);
    OKBtn->setGeometry(180, 152, 75, 25);
    CancelBtn = new TKMButton(Panel1);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    CancelBtn->setGeometry(261, 152, 75, 25);
    setFixedSize(FormWidth, FormHeight);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, PasswordCheck);
    setTabOrder(PasswordCheck, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void TLoginFrm::FormCreate()
{
    Label5->setText(GetLangStrDef(31, QStringLiteral("Login failed.")) + u'\n');
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    setWindowTitle(GetLangStrDef(20001, QStringLiteral("Database Login")));
    Label1->setText(GetLangStrDef(20002, Label1->text()));
    Label2->setText(GetLangStrDef(20003, QStringLiteral("&User Name")) + u':');
    Label3->setText(GetLangStrDef(20004, QStringLiteral("&Password")) + u':');
    PasswordCheck->setText(GetLangStrDef(20005, PasswordCheck->text()));
    SkinFormControls(this);
    // The prompt stays in front of the window that asked for the login.
    if (!parentWidget())
        if (QWidget* Popup = LoginPopupParent())
            setParent(Popup, windowFlags());
}

void TLoginFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // FormActivate appends to the error label and enlarges the window, so a second run after
    // hiding and showing would repeat the text. The flag limits it to the first show.
    if (!FActivated) {
        FActivated = true;
        FormActivate();
    }
}

void TLoginFrm::FormActivate()
{
    // With a user name filled in, what is left to type is the password, so the focus starts there.
    if (!Edit1->text().isEmpty())
        Edit2->setFocus();
    QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect Area = Screen ? Screen->availableGeometry() : QRect(0, 0, 800, 600);
    if (!LastError.isEmpty()) {
        QString Text = Label5->text();
        // The comparison is case sensitive. ORA-01017 is Oracle's code for a rejected user name or
        // password; such messages are replaced by a plain sentence, while others are quoted in
        // full.
        if (LastError.contains(QStringLiteral("user name")) || LastError.contains(QStringLiteral("password")) ||
            LastError.contains(QStringLiteral("ORA-01017")))
            Text += GetLangStrDef(148, QStringLiteral("The user name or the password is not correct."));
        else
            Text += GetLangStrDef(22, QStringLiteral("The server answered:")) + QStringLiteral("\n\n") + LastError;
        Label5->setText(Text);
        Label5->setFixedHeight(Label5->heightForWidth(ErrorWidth));
        // Up to a third of the screen; a longer text scrolls.
        const int Limit = std::max(40, Area.height() / 3);
        // On a screen with 1040 usable pixels the limit is 346. A text 60 high gets an area of 60,
        // a window of 193 + 60 + 24 = 277 and a panel starting at 76. A text 500 high gets 346,
        // and the area is widened by the scroll bar so that the bar does not cover the text.
        const int AreaHeight = std::min(Label5->height(), Limit);
        const int ScrollWidth = Label5->height() > AreaHeight ? Label5Box->verticalScrollBar()->sizeHint().width() : 0;
        Label5Box->setGeometry(16, 8, ErrorWidth + ScrollWidth, AreaHeight);
        Label5Box->show();
        setFixedSize(FormWidth, FormHeight + AreaHeight + 24);
        Panel1->move(0, AreaHeight + 16);
    }
    // Centred on the screen, its top never above the screen's.
    const QRect Frame = frameGeometry();
    int Left = Area.left() + (Area.width() - Frame.width()) / 2;
    // This runs after the resize above, so the centring uses the final size. A window taller than
    // the screen would give a negative offset; it is raised to 0 to keep the title bar reachable.
    int Top = Area.top() + std::max(0, (Area.height() - Frame.height()) / 2);
    move(Left, Top);
}

bool ShowLoginDialog(const QString& DBDescr, const QString& DBName, const QString& LastError, bool AllowSave,
                     QString& UserName, QString& Password, bool& SavePassword)
{
    // Owned here, so that the prompt goes on every way out.
    std::unique_ptr<TLoginFrm> Frm = std::make_unique<TLoginFrm>();
    // The global pointer is guarded and turns null when Frm is destroyed at the end of this
    // function.
    LoginFrm = Frm.get();
    Frm->LastError = LastError;
    Frm->Label4->setText(DBDescr.isEmpty() ? DBName : DBDescr);
    Frm->Edit1->setText(UserName);
    Frm->PasswordCheck->setChecked(SavePassword);
    Frm->PasswordCheck->setVisible(AllowSave);
    // The reference parameters are written after this test, so a cancelled prompt leaves the
    // caller's values as they were.
    if (Frm->exec() != QDialog::Accepted)
        return false;
    // The box may be checked from the starting value while it is hidden, so AllowSave is tested
    // again.
    SavePassword = AllowSave && Frm->PasswordCheck->isChecked();
    UserName = Frm->Edit1->text();
    Password = Frm->Edit2->text();
    return true;
}

/*
 * Builds a fixed-size dialog with three check boxes, two spin boxes and the OK, Cancel and Help
 * buttons. The constructor creates each control with an English caption, and FormCreate then
 * replaces most captions with translated ones. No setting is read or stored here: values go in and
 * out through the public control pointers, to be filled before the dialog runs and read after it
 * was accepted.
 */
#include "Options.h"

#include "KMButton.h"
#include "KMStrUtils.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmHelp.h"
#include "kmLang.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

namespace {

// The parent given to the Qt constructor owns the check box and deletes it, so the returned
// pointer must not outlive the dialog.
QCheckBox* MakeCheck(QWidget* Parent, const char* Name, const QString& Text, int Top)
{
    auto* C = new QCheckBox(Text, Parent);
    C->setObjectName(QString::fromLatin1(Name));
    C->setGeometry(16, Top, 361, 17);
    return C;
}

// The range holds for later values too: QSpinBox clamps what setValue gets, so 5 becomes 8 and 250
// becomes 100. Until a caller sets a count, the box shows 60.
QSpinBox* MakeCount(QWidget* Parent, const char* Name, int Top)
{
    auto* S = new QSpinBox(Parent);
    S->setObjectName(QString::fromLatin1(Name));
    S->setRange(8, 100);
    S->setValue(60);
    S->setGeometry(313, Top, 64, 21);
    return S;
}

} // namespace

TOptionsFrm::TOptionsFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("OptionsFrm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    setWindowTitle(QStringLiteral("Options"));

    CloseDSCheck = MakeCheck(this, "CloseDSCheck", QStringLiteral("Close dataset after formatting"), 16);
    BackupCheck = MakeCheck(this, "BackupCheck", QStringLiteral("Make backup"), 40);
    VersionCheck = MakeCheck(this, "VersionCheck", QStringLiteral("Notify about new versions"), 64);
    Label8 = new QLabel(QStringLiteral("Maximum database history count:"), this);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setGeometry(16, 102, 290, 15);
    Edit1 = MakeCount(this, "Edit1", 99);
    Label8->setBuddy(Edit1);
    Label1 = new QLabel(QStringLiteral("Maximum repository count:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 133, 290, 15);
    Edit2 = MakeCount(this, "Edit2", 130);
    Label1->setBuddy(Edit2);
    // All three buttons share one row and differ only in their left edge. Help ends at 302 + 75 =
    // 377, the right edge of the check boxes (16 + 361) and spin boxes (313 + 64), which leaves 16
    // pixels in the form width of 393.
    auto Button = [this](const char* Name, const QString& Text, int Left) {
        auto* B = new TKMButton(this);
        B->setObjectName(QString::fromLatin1(Name));
        B->setText(Text);
        B->setGeometry(Left, 176, 75, 25);
        return B;
    };
    OKBtn = Button("OKBtn", QStringLiteral("OK"), 142);
    OKBtn->setDefault(true);
    OKBtn->SetModalResult(QDialog::Accepted);
    CancelBtn = Button("CancelBtn", QStringLiteral("Cancel"), 222);
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    HelpBtn = Button("HelpBtn", QStringLiteral("&Help"), 302);
    setFixedSize(393, 213);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });

    // This has to come after all controls exist, because FormCreate passes their present captions
    // as the fallback texts.
    FormCreate();
}

void TOptionsFrm::FormCreate()
{
    // A window title shows menu marks literally, so they are taken out: a text such as
    // "Options..." ends up as "Options".
    setWindowTitle(StripAmpersand(GetLangStrDef(331, windowTitle())).remove(QStringLiteral("...")));
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    HelpBtn->setText(GetLangStrDef(2, HelpBtn->text()));
    CloseDSCheck->setText(GetLangStrDef(20031, CloseDSCheck->text()));
    BackupCheck->setText(GetLangStrDef(20032, BackupCheck->text()));
    VersionCheck->setText(GetLangStrDef(20088, VersionCheck->text()));
    Label8->setText(GetLangStrDef(20076, Label8->text()));
    Label1->setText(GetLangStrDef(20077, Label1->text()));
    SkinFormControls(this);
}

void TOptionsFrm::HelpBtnClick()
{
    ShowHelpTopic(QStringLiteral("options"));
}

/*
 * Runs one dialog in two modes, told apart by whether the second password field is hidden. As
 * constructed it checks one typed password against FCheck or FPsw; after ShowNewPasswordFields it
 * takes a new password typed twice. The optional box CheckBox1 starts hidden and changes the
 * second mode: unticked, it lets the user finish without a password. NextBtnClick makes all these
 * decisions from the state of the controls, so a caller sets them up before running the dialog.
 */
#include "Password.h"

#include "KMButton.h"
#include "Prompt.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmHelp.h"
#include "kmLang.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace {

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QRect& Rect)
{
    auto* L = new QLabel(Parent);
    L->setObjectName(QString::fromLatin1(Name));
    L->setGeometry(Rect);
    return L;
}

QLineEdit* MakePasswordEdit(QWidget* Parent, const char* Name, const QRect& Rect)
{
    auto* E = new QLineEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->setGeometry(Rect);
    E->setEchoMode(QLineEdit::Password);
    return E;
}

TKMButton* MakeButton(QWidget* Parent, const char* Name, const QString& Text, int Left)
{
    auto* B = new TKMButton(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->setText(Text);
    B->setGeometry(Left, 156, 75, 25);
    return B;
}

} // namespace

TPassFrm::TPassFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("PassFrm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    Image1 = MakeLabel(this, "Image1", QRect(12, 12, 32, 32));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    Label3 = MakeLabel(this, "Label3", QRect(60, 12, 273, 41));
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The message label, the box and the second row start hidden, which makes checking a password
    // the default. NextBtnClick reads these hidden flags, so they are part of the logic and not
    // only of the layout.
    Label3->hide();
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(60, 58, 273, 17);
    CheckBox1->hide();
    Label1 = MakeLabel(this, "Label1", QRect(60, 90, 110, 15));
    Edit1 = MakePasswordEdit(this, "Edit1", QRect(176, 86, 153, 21));
    Label1->setBuddy(Edit1);
    Label2 = MakeLabel(this, "Label2", QRect(60, 118, 110, 15));
    Label2->hide();
    Edit2 = MakePasswordEdit(this, "Edit2", QRect(176, 114, 153, 21));
    Edit2->hide();
    Label2->setBuddy(Edit2);
    NextBtn = MakeButton(this, "NextBtn", QStringLiteral("OK"), 96);
    NextBtn->setDefault(true);
    CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Cancel"), 176);
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    HelpBtn = MakeButton(this, "HelpBtn", QStringLiteral("&Help"), 256);
    setFixedSize(347, 192);

    // The button has no modal result set here, so a refused password leaves the dialog open for
    // another try.
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });

    FormCreate();
}

void TPassFrm::FormCreate()
{
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    HelpBtn->setText(GetLangStrDef(2, HelpBtn->text()));
    setWindowTitle(GetLangStrDef(20007, QStringLiteral("Password")));
    // The colon is added here, while the default text of Label2 below already ends with one.
    Label1->setText(GetLangStrDef(20004, QStringLiteral("&Password")) + u':');
    Label2->setText(GetLangStrDef(20006, QStringLiteral("&Repeat password:")));
    CheckBox1->setText(GetLangStrDef(20016, QStringLiteral("Protect with a &password")));
    SkinFormControls(this);
}

void TPassFrm::ShowNewPasswordFields()
{
    Label2->show();
    Edit2->show();
}

void TPassFrm::NextBtnClick()
{
    // Reports the problem and returns the focus to the first field. It does not close the dialog
    // or clear what was typed.
    auto Refuse = [this](qint32 Text, const QString& Default) {
        ShowPrompt(GetLangStrDef(Text, Default), MB_OK, MB_ICONERROR);
        Edit1->setFocus();
    };
    const QString Typed = Edit1->text();
    // isHidden reports the explicit hide or show call, whereas isVisible would also be false while
    // the dialog itself is not on screen.
    if (Edit2->isHidden()) {
        const bool Right = FCheck ? FCheck(Typed) : Typed == FPsw;
        if (Right)
            accept();
        else
            Refuse(171, QStringLiteral("The password is not correct."));
        return;
    }
    const bool BoxShown = !CheckBox1->isHidden();
    // Two empty fields would match each other, so a ticked box needs this test of its own. When
    // the box is not shown, a pair of empty fields is accepted as an empty password.
    if (BoxShown && CheckBox1->isChecked() && Typed.isEmpty()) {
        Refuse(171, QStringLiteral("The password is not correct."));
        return;
    }
    if (Typed != Edit2->text()) {
        // An unticked box makes differing fields irrelevant. The fields may still hold text after
        // such an accept, so the caller has to look at the box before using Edit1.
        if (!BoxShown || CheckBox1->isChecked())
            Refuse(79, QStringLiteral("The two passwords do not match."));
        else
            accept();  // no password wanted
        return;
    }
    accept();
}

// Connected to clicked, which a setChecked call from code does not send. A caller that presets the
// box has to call this itself to bring the fields in line.
void TPassFrm::CheckBox1Click()
{
    const bool On = CheckBox1->isChecked();
    for (QWidget* W : std::initializer_list<QWidget*>{Label1, Label2, Edit1, Edit2})
        W->setEnabled(On);
    for (QLineEdit* E : {Edit1, Edit2}) {
        QPalette P = E->palette();
        // The colour is taken from the dialog's palette, because the edit's own Base colour may
        // already have been overwritten by an earlier call.
        P.setColor(QPalette::Base, On ? palette().color(QPalette::Base) : palette().color(QPalette::Window));
        E->setPalette(P);
    }
    // The visibility test lets this run while the dialog is still being prepared, without moving
    // the focus.
    if (On && isVisible())
        Edit1->setFocus();
}

void TPassFrm::HelpBtnClick()
{
    ShowHelpTopic(Tag == 1 ? QStringLiteral("exporting-report") : QStringLiteral("service-functions"));
}

// F1 without modifiers acts like the Help button. Other keys go on to QDialog, which handles Enter
// and Escape.
void TPassFrm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        HelpBtnClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

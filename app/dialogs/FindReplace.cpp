/*
 * Builds a modeless find or replace window and leaves the searching to its owner, which it reaches
 * through two callbacks. The constructor makes the controls of both forms and hides the replace
 * ones in the find form, so the getters and the button updates can use them without a null check.
 * A click on an action button goes to Fire, which records the action and then calls OnFind or
 * OnReplace. The owner can therefore read Options and the two texts from inside its callback.
 * Edits of the search text pass through UpdateButtons, which keeps the action buttons off while
 * there is nothing to find.
 */
#include "FindReplace.h"

#include "KMButton.h"
#include "kmFormUtils.h"
#include "kmLang.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFindDlg::TFindDlg(bool ReplaceForm, QWidget* AOwner) : QDialog(AOwner), FReplaceForm(ReplaceForm)
{
    setObjectName(ReplaceForm ? QStringLiteral("ReplaceDlg") : QStringLiteral("FindDlg"));
    // F1 opens the page of what is searched; the owner names another before it shows the dialog.
    setProperty("HelpTopic", QStringLiteral("working-with-report-template|#find"));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* Main = new QHBoxLayout(this);
    auto* Left = new QVBoxLayout;
    auto* Fields = new QGridLayout;
    FindLabel = new QLabel(this);
    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindLabel->setBuddy(FindEdit);
    Fields->addWidget(FindLabel, 0, 0);
    Fields->addWidget(FindEdit, 0, 1);
    ReplaceLabel = new QLabel(this);
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
    ReplaceLabel->setBuddy(ReplaceEdit);
    Fields->addWidget(ReplaceLabel, 1, 0);
    Fields->addWidget(ReplaceEdit, 1, 1);
    ReplaceLabel->setVisible(ReplaceForm);
    ReplaceEdit->setVisible(ReplaceForm);
    Left->addLayout(Fields);
    auto* Below = new QHBoxLayout;
    auto* Checks = new QVBoxLayout;
    WholeWordCheck = new QCheckBox(this);
    WholeWordCheck->setObjectName(QStringLiteral("WholeWordCheck"));
    MatchCaseCheck = new QCheckBox(this);
    MatchCaseCheck->setObjectName(QStringLiteral("MatchCaseCheck"));
    Checks->addWidget(WholeWordCheck);
    Checks->addWidget(MatchCaseCheck);
    Checks->addStretch();
    Below->addLayout(Checks);
    DirectionGrp = new QGroupBox(this);
    auto* Dir = new QHBoxLayout(DirectionGrp);
    UpBtn = new QRadioButton(DirectionGrp);
    UpBtn->setObjectName(QStringLiteral("UpBtn"));
    DownBtn = new QRadioButton(DirectionGrp);
    DownBtn->setObjectName(QStringLiteral("DownBtn"));
    // Up and Down share one parent, so Qt treats them as an exclusive pair. Checking Down here
    // gives the pair a defined state before SetOptions is called.
    DownBtn->setChecked(true);
    Dir->addWidget(UpBtn);
    Dir->addWidget(DownBtn);
    Below->addWidget(DirectionGrp);
    Left->addLayout(Below);
    Main->addLayout(Left, 1);
    auto* Buttons = new QVBoxLayout;
    auto MakeButton = [this, Buttons](const char* Name) {
        auto* B = new TKMButton(this);
        B->setObjectName(QLatin1String(Name));
        // Push buttons in a dialog are auto-default unless told otherwise and would take over
        // Enter when focused. Switching that off leaves Enter with Find Next, the default button.
        B->setAutoDefault(false);
        Buttons->addWidget(B);
        return B;
    };
    FindNextBtn = MakeButton("FindNextBtn");
    FindNextBtn->setDefault(true);
    ReplaceBtn = MakeButton("ReplaceBtn");
    ReplaceAllBtn = MakeButton("ReplaceAllBtn");
    CancelBtn = MakeButton("CancelBtn");
    ReplaceBtn->setVisible(ReplaceForm);
    ReplaceAllBtn->setVisible(ReplaceForm);
    Buttons->addStretch();
    Main->addLayout(Buttons);
    connect(FindNextBtn, &QPushButton::clicked, this, [this] { Fire(false, false); });
    connect(ReplaceBtn, &QPushButton::clicked, this, [this] { Fire(true, false); });
    connect(ReplaceAllBtn, &QPushButton::clicked, this, [this] { Fire(true, true); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(FindEdit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    ApplyLanguageTexts();
    // The search box is still empty and has sent no change signal, so the first disabled state has
    // to be set by hand.
    UpdateButtons();
    SkinFormControls(this);
}

TFindDlg::~TFindDlg() = default;

void TFindDlg::ApplyLanguageTexts()
{
    setWindowTitle(FReplaceForm ? GetLangStrDef(519, QStringLiteral("Replace")) : GetLangStrDef(518, QStringLiteral("Find")));
    FindLabel->setText(GetLangStrDef(46510, QStringLiteral("Fi&nd what:")));
    ReplaceLabel->setText(GetLangStrDef(46511, QStringLiteral("Re&place with:")));
    WholeWordCheck->setText(GetLangStrDef(46512, QStringLiteral("Match &whole word only")));
    MatchCaseCheck->setText(GetLangStrDef(46513, QStringLiteral("Match &case")));
    DirectionGrp->setTitle(GetLangStrDef(46514, QStringLiteral("Direction")));
    UpBtn->setText(GetLangStrDef(46515, QStringLiteral("&Up")));
    DownBtn->setText(GetLangStrDef(46516, QStringLiteral("&Down")));
    FindNextBtn->setText(GetLangStrDef(46517, QStringLiteral("&Find Next")));
    ReplaceBtn->setText(GetLangStrDef(46518, QStringLiteral("&Replace")));
    ReplaceAllBtn->setText(GetLangStrDef(46519, QStringLiteral("Replace &All")));
    CancelBtn->setText(GetLangStrDef(1, QStringLiteral("Cancel")));
    // The buttons are as wide as the longest caption of the language.
    int W = 80;
    // The ampersand marks the shortcut letter and is not drawn, so it is removed before measuring.
    // A longest caption of 90 pixels gives 118 for the four buttons; captions up to 52 pixels stay
    // at the minimum of 80.
    for (TKMButton* B : {FindNextBtn, ReplaceBtn, ReplaceAllBtn, CancelBtn})
        W = qMax(W, B->fontMetrics().horizontalAdvance(QString(B->text()).remove(u'&')) + 28);
    for (TKMButton* B : {FindNextBtn, ReplaceBtn, ReplaceAllBtn, CancelBtn})
        B->setMinimumWidth(W);
}

QString TFindDlg::FindText() const { return FindEdit->text(); }
void TFindDlg::SetFindText(const QString& Value) { FindEdit->setText(Value); }
QString TFindDlg::ReplaceText() const { return ReplaceEdit->text(); }
void TFindDlg::SetReplaceText(const QString& Value) { ReplaceEdit->setText(Value); }

TFindOptions TFindDlg::Options() const
{
    TFindOptions O;
    O.Down = DownBtn->isChecked();
    O.MatchCase = MatchCaseCheck->isChecked();
    O.WholeWord = WholeWordCheck->isChecked();
    O.Replace = FLastReplace;
    O.ReplaceAll = FLastReplaceAll;
    return O;
}

// The Replace and ReplaceAll fields of Value are not taken over, since Options reports those from
// the last button pressed. Both radio buttons are set because Qt ignores unchecking the checked
// button of an exclusive pair: with Down false it is the second line that moves the choice to Up.
void TFindDlg::SetOptions(const TFindOptions& Value)
{
    DownBtn->setChecked(Value.Down);
    UpBtn->setChecked(!Value.Down);
    MatchCaseCheck->setChecked(Value.MatchCase);
    WholeWordCheck->setChecked(Value.WholeWord);
}

void TFindDlg::Execute()
{
    ApplyLanguageTexts();
    show();
    raise();
    activateWindow();
    // Focus and selection come after the window is shown and activated, so that typing at once
    // replaces the previous search text.
    FindEdit->setFocus();
    FindEdit->selectAll();
}

void TFindDlg::showEvent(QShowEvent* Event)
{
    FWindowCreated = true;
    QDialog::showEvent(Event);
}

void TFindDlg::UpdateButtons()
{
    const bool Any = !FindEdit->text().isEmpty();
    FindNextBtn->setEnabled(Any);
    ReplaceBtn->setEnabled(Any);
    ReplaceAllBtn->setEnabled(Any);
}

// The flags are stored before the callback runs; the other way round, Options would give the owner
// the previous action. A callback that is not set is skipped, but the flags have changed by then.
void TFindDlg::Fire(bool Replace, bool All)
{
    FLastReplace = Replace;
    FLastReplaceAll = All;
    if (Replace) {
        if (OnReplace)
            OnReplace(All);
    } else if (OnFind) {
        OnFind();
    }
}

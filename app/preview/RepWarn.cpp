// The report warnings dialog.
#include "RepWarn.h"

#include "KMButton.h"
#include "TCustomListBox.h"
#include "kmFormUtils.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmPreviewHost.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// Default is wrapped in QLatin1String, so the built-in texts in this file must stay within
// Latin-1.
QString Text(qint32 Id, const char* Default) { return GetLangStrDef(Id, QLatin1String(Default)); }

// Format with one "%s".
QString WithArg(qint32 Id, const char* Default, const QString& Arg)
{
    QString F = Text(Id, Default);
    // Only the first placeholder is filled, and a translation without one comes back unchanged.
    // For example, "Warning about %s" has P = 14, and with Memo1 it becomes "Warning about Memo1".
    const qsizetype P = F.indexOf(QStringLiteral("%s"));
    return P < 0 ? F : F.replace(P, 2, Arg);
}

} // namespace

// The switch on the type code is the whole filter of the dialog: the constructor skips a warning
// whose line is empty, so a new kind of warning stays invisible until it gets a case here.
QString TRepWarnFrm::WarningLine(const TWarningDescr& W)
{
    switch (W.WarningType) {
    case 0: return WithArg(40701, "Warning about %s", W.ComponentName);
    case 1: return Text(40702, "The report has group bands but no grouping expression.");
    case 2: return Text(40703, "A grouping expression is set but no group band uses it.");
    case 10: return WithArg(40711, "%s: the field is not in the data set.", W.ComponentName);
    case 11: return WithArg(40712, "%s: the image has neither a picture nor a source.", W.ComponentName);
    case 12: return WithArg(40713, "%s: the expression is empty.", W.ComponentName);
    case 13: return WithArg(40714, "%s: the label has no text.", W.ComponentName);
    case 14: return WithArg(40715, "%s: no file name is given.", W.ComponentName);
    case 15: return WithArg(40716, "%s: the file does not exist.", W.ComponentName);
    case 16:
    case 17: {
        // Component "Memo1" with property "Text" gives "Memo1.Text: ", and a component alone gives
        // "Memo1: ". A property without a component has no leading dot, and with both empty the
        // sentence stands without a prefix.
        QString Prefix = W.ComponentName;
        if (!W.PropertyName.isEmpty())
            Prefix += (W.ComponentName.isEmpty() ? QString() : QStringLiteral(".")) + W.PropertyName;
        if (!Prefix.isEmpty())
            Prefix += QStringLiteral(": ");
        return W.WarningType == 16 ? Prefix + WithArg(40717, "the function %s is obsolete.", W.ProblemName)
                                   : Prefix + WithArg(40718, "the function %s is unknown.", W.ProblemName);
    }
    case 18: {
        // A message of the template's load, on one line.
        QString Line = W.ProblemName;
        // The pair is replaced before the single line feed, so "a\r\nb" becomes "a b". In the
        // other order the carriage return would be left in the line.
        Line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ');
        return Line.trimmed();
    }
    default: return QString();
    }
}

TRepWarnFrm::TRepWarnFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("RepWarnFrm"));
    setWindowTitle(Text(40742, "Report warnings"));
    auto* Layout = new QVBoxLayout(this);
    ListBox1 = new TCustomListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Layout->addWidget(ListBox1, 1);
    CheckBox1 = new QCheckBox(Text(40744, "Always show warnings"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Layout->addWidget(CheckBox1);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Button1 = new TKMButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setText(Text(40743, "&Cancel Preview"));
    IgnoreBtn = new TKMButton(this);
    IgnoreBtn->setObjectName(QStringLiteral("IgnoreBtn"));
    IgnoreBtn->setText(Text(8, "&Ignore"));
    HelpBtn = new TKMButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setText(Text(2, "&Help"));
    for (TKMButton* B : {IgnoreBtn, Button1, HelpBtn})
        Buttons->addWidget(B);
    Layout->addLayout(Buttons);
    // The buttons end the dialog through done(), so the override there stores the check box
    // whichever button is used.
    connect(Button1, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(IgnoreBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("report-warnings")); });
    resize(460, 260);

    // Without a host there is no setting to read, and the box starts ticked.
    CheckBox1->setChecked(!PreviewHost || PreviewHost->ShowReportWarnings());
    for (const TWarningDescr& W : ReportWarnings) {
        // Equal lines are listed once, compared exactly and with case. Three warnings of type 1
        // therefore give one line, so the list can be shorter than ReportWarnings.
        const QString Line = WarningLine(W);
        if (!Line.isEmpty() && ListBox1->findItems(Line, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            ListBox1->addItem(Line);
    }
    SkinFormControls(this);
    CenterOnParentForm(this);
}

// Call it before the dialog runs. Button1 still ends with Rejected and only its caption changes,
// so in view mode the result says nothing about the user's choice.
void TRepWarnFrm::SetViewMode()
{
    IgnoreBtn->hide();
    Button1->setText(Text(7, "&Close"));
}

// QDialog also sends Esc and the window's close button through done(), so a cancelled dialog
// stores the check box as well.
void TRepWarnFrm::done(int Result)
{
    // Every way out takes the check box into the setting.
    if (PreviewHost)
        PreviewHost->SetShowReportWarnings(CheckBox1->isChecked());
    QDialog::done(Result);
}

void TRepWarnFrm::keyPressEvent(QKeyEvent* Event)
{
    // F1 with a modifier goes on to QDialog, as do Esc and Enter, which QDialog handles itself.
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        ShowHelpTopic(QStringLiteral("report-warnings"));
        return;
    }
    QDialog::keyPressEvent(Event);
}

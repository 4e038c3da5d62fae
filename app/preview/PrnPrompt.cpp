/*
 * Builds a small confirmation dialog whose optional parts start hidden. The constructor creates
 * the controls and then has FormCreate fill in their texts. The caller shows the check box if it
 * applies and passes its lines to SetNote, both before exec. Afterwards it reads the dialog's
 * result and the state of the check box.
 */
#include "PrnPrompt.h"

#include "KMButton.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QHBoxLayout>

TPrnPromptFrm::TPrnPromptFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("PrnPromptFrm"));
    setProperty("HelpTopic", QStringLiteral("printing|#printer-changed"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    auto* Layout = new QVBoxLayout(this);
    // The dialog keeps to its size hint, so it grows when the check box or the note is shown after
    // construction.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    // A fixed width lets the wrapped text determine the label's height.
    Label1->setFixedWidth(360);
    ChkApplySettings = new QCheckBox(this);
    ChkApplySettings->setObjectName(QStringLiteral("ChkApplySettings"));
    // A new check box is unchecked, so a caller that never shows it reads false.
    ChkApplySettings->hide();
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setFixedWidth(360);
    Label2->hide();
    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->SetModalResult(QDialog::Accepted);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OKBtn);
    Buttons->addWidget(CancelBtn);
    Layout->addWidget(Label1);
    Layout->addWidget(ChkApplySettings);
    Layout->addWidget(Label2);
    Layout->addLayout(Buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Must stay last, as it uses the labels and buttons created above.
    FormCreate();
}

void TPrnPromptFrm::FormCreate()
{
    setWindowTitle(GetLangStrDef(40800, QStringLiteral("Printer changed")));
    Label1->setText(GetLangStrDef(58, QStringLiteral("The printer or its page settings have changed. Print with the new settings?")));
    ChkApplySettings->setText(GetLangStrDef(40776, QStringLiteral("Apply the report's printer settings")));
    // The text set in the constructor is the default when the language has none.
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    SkinFormControls(this);
}

void TPrnPromptFrm::SetNote(const QString& Note)
{
    // Label2 stays hidden, so its heading never stands above an empty list.
    if (Note.isEmpty())
        return;
    Label2->setText(GetLangStrDef(157, QStringLiteral("The chosen printer does not support:")) + QStringLiteral("\r\n") + Note);
    Label2->show();
}

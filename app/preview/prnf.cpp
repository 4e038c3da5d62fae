/*
 * Asks which pages to print, how many copies and in which mode, and checks the answers before the
 * dialog may close with OK. The constructor builds the controls at fixed positions, connects them
 * and then calls FormCreate for the texts and start values. SetPrinter adapts the copy controls to
 * a printer and may be called again. OKBtnClick refuses bad input and leaves the dialog open,
 * otherwise it stores the mode in StretchPrinting and accepts. Page range and copies are not
 * stored anywhere else, so a caller reads them from the public controls.
 */
#include "prnf.h"

#include "KMButton.h"
#include "Prompt.h"
#include "kmDialog.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <limits>

namespace {

QString Text(qint32 Id, const char* Default) { return GetLangStrDef(Id, QLatin1String(Default)); }

QLabel* NewLabel(QWidget* Parent, const char* Name, QRect R)
{
    auto* L = new QLabel(Parent);
    L->setObjectName(QLatin1String(Name));
    L->setGeometry(R);
    return L;
}

QLineEdit* NewDigitsEdit(QWidget* Parent, const char* Name, QRect R)
{
    auto* E = new QLineEdit(Parent);
    E->setObjectName(QLatin1String(Name));
    E->setGeometry(R);
    // The pattern also matches an empty text, so the user can clear the edit. That is why
    // PageValue has a value of its own for empty. The edit owns the validator and frees it.
    E->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), E));
    return E;
}

// A page number typed into an edit; -1 for an empty edit (digits only are accepted, so any
// other text cannot occur, but a value too large for an integer counts as beyond every page).
qint64 PageValue(const QLineEdit* E)
{
    // Empty is tested first because the conversion fails on it too, and it would then count as a
    // huge number. Twenty nines do not fit into 64 bits, so they give the maximum and fail any
    // later comparison with an upper limit.
    if (E->text().isEmpty())
        return -1;
    bool Ok = false;
    const qint64 V = E->text().toLongLong(&Ok);
    return Ok ? V : std::numeric_limits<qint64>::max();
}

} // namespace

TPrnFrm::TPrnFrm(QWidget* AOwner, qint32 PageCount, bool AStretchPrinting)
    : QDialog(AOwner), StretchPrinting(AStretchPrinting), FPageCount(PageCount)
{
    setObjectName(QStringLiteral("PrnFrm"));
    setProperty("HelpTopic", QStringLiteral("printing|#print-dialog"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    Label3 = NewLabel(this, "Label3", QRect(8, 8, 60, 16));
    Label4 = NewLabel(this, "Label4", QRect(72, 8, 272, 16));
    Label6 = NewLabel(this, "Label6", QRect(8, 28, 336, 30));
    Label6->setWordWrap(true);
    Label6->setStyleSheet(QStringLiteral("color: gray"));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 62, 336, 92);
    RBtn1 = new QRadioButton(GroupBox1);
    RBtn1->setObjectName(QStringLiteral("RBtn1"));
    RBtn1->setGeometry(12, 18, 300, 18);
    RBtn2 = new QRadioButton(GroupBox1);
    RBtn2->setObjectName(QStringLiteral("RBtn2"));
    RBtn2->setGeometry(12, 40, 300, 18);
    RBtn3 = new QRadioButton(GroupBox1);
    RBtn3->setObjectName(QStringLiteral("RBtn3"));
    RBtn3->setGeometry(12, 64, 110, 18);
    Edit1 = NewDigitsEdit(GroupBox1, "Edit1", QRect(126, 62, 60, 21));
    Label1 = NewLabel(GroupBox1, "Label1", QRect(192, 64, 40, 16));
    Edit2 = NewDigitsEdit(GroupBox1, "Edit2", QRect(236, 62, 60, 21));
    // Checked before the signals are connected, so RangeChanged does not run yet. FormCreate calls
    // it once the dialog is complete.
    RBtn1->setChecked(true);

    CopiesGrp = new QGroupBox(this);
    CopiesGrp->setObjectName(QStringLiteral("CopiesGrp"));
    CopiesGrp->setGeometry(8, 160, 336, 72);
    Label5 = NewLabel(CopiesGrp, "Label5", QRect(12, 22, 150, 16));
    Edit3 = NewDigitsEdit(CopiesGrp, "Edit3", QRect(166, 20, 60, 21));
    Edit3->setMaxLength(4);
    Edit3->setText(QStringLiteral("1"));
    UpDown1 = new QSpinBox(CopiesGrp);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setGeometry(228, 20, 18, 21);
    UpDown1->setRange(1, 9999);
    UpDown1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The spin box serves only as a pair of arrows: it is 18 pixels wide and its own number is
    // transparent. Edit3 beside it shows and takes the number.
    UpDown1->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));
    CollateCheck = new QCheckBox(CopiesGrp);
    CollateCheck->setObjectName(QStringLiteral("CollateCheck"));
    CollateCheck->setGeometry(12, 46, 300, 18);

    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(8, 238, 336, 62);
    ModeStretch = new QRadioButton(RadioGroup1);
    ModeStretch->setObjectName(QStringLiteral("ModeStretch"));
    ModeStretch->setGeometry(12, 18, 300, 18);
    ModeOwn = new QRadioButton(RadioGroup1);
    ModeOwn->setObjectName(QStringLiteral("ModeOwn"));
    ModeOwn->setGeometry(12, 38, 300, 18);
    ModeOwn->setChecked(true);
    Label2 = NewLabel(this, "Label2", QRect(8, 304, 336, 30));
    Label2->setWordWrap(true);
    Label2->setStyleSheet(QStringLiteral("color: gray"));

    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->setGeometry(188, 342, 75, 25);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    CancelBtn->setGeometry(268, 342, 75, 25);
    setFixedSize(352, 376);

    // A change of choice toggles two buttons, one off and one on. Reacting only to the one going
    // on runs RangeChanged once.
    for (QRadioButton* B : {RBtn1, RBtn2, RBtn3})
        connect(B, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                RangeChanged();
        });
    connect(ModeStretch, &QRadioButton::toggled, this, [this] { RadioGroup1Click(); });
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int V) {
        Edit3->setText(QString::number(V));
        Edit3->setFocus();
    });
    // The up-down counts on from the number in the edit, however it got there.
    connect(Edit3, &QLineEdit::textChanged, this, [this](const QString& T) {
        bool Ok = false;
        const int V = T.toInt(&Ok);
        // Texts that are empty or outside the range leave the arrows at their last number. The
        // blocker stops valueChanged from writing back into the edit while the user types: "007"
        // sets the arrows to 7, and without the blocker the text would turn into "7".
        if (Ok && V >= UpDown1->minimum() && V <= UpDown1->maximum() && V != UpDown1->value()) {
            const QSignalBlocker Block(UpDown1);
            UpDown1->setValue(V);
        }
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void TPrnFrm::FormCreate()
{
    setWindowTitle(Text(40751, "Print"));
    Label3->setText(Text(40752, "Printer:"));
    Label6->setText(Text(40796, "Pages, copies and print mode apply to this print only."));
    GroupBox1->setTitle(Text(40753, "Pages"));
    RBtn1->setText(Text(40754, "All pages"));
    RBtn2->setText(Text(40755, "Current page"));
    RBtn3->setText(Text(40756, "Pages from"));
    Label1->setText(Text(40757, "to"));
    CopiesGrp->setTitle(Text(40758, "Copies"));
    Label5->setText(Text(40759, "Number of copies:"));
    CollateCheck->setText(Text(40775, "Collate"));
    RadioGroup1->setTitle(Text(40760, "Print mode"));
    ModeStretch->setText(Text(40761, "Stretch printing"));
    ModeOwn->setText(Text(40762, "Own printer drawing"));
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    (StretchPrinting ? ModeStretch : ModeOwn)->setChecked(true);
    // Called directly because RBtn1 was checked before its signal was connected, so the edits have
    // not been disabled yet.
    RangeChanged();
    // The edits take as many digits as the page count has: 120 pages allow 3. A count of 0 is
    // raised to 1 for this, so one digit still fits.
    const int Digits = int(QString::number(std::max(FPageCount, 1)).size());
    Edit1->setMaxLength(Digits);
    Edit2->setMaxLength(Digits);
    Edit1->setText(QStringLiteral("1"));
    Edit2->setText(QString::number(FPageCount));
    // When ModeOwn was checked already, setChecked toggles nothing, and Label2 would stay empty
    // without this call.
    RadioGroup1Click();
    SkinFormControls(this);
}

qint32 TPrnFrm::ModeIndex() const { return ModeStretch->isChecked() ? 0 : 1; }

void TPrnFrm::SetCopiesEnabled(bool Enabled)
{
    Edit3->setEnabled(Enabled);
    UpDown1->setEnabled(Enabled);
    Label5->setEnabled(Enabled);
    // Without copy support the edit takes its parent's colour.
    Edit3->setStyleSheet(Enabled ? QString() : QStringLiteral("QLineEdit { background: palette(window); }"));
}

void TPrnFrm::SetPrinter(const QString& Name, qint32 MaxCopies, bool CanCollate)
{
    Label4->setText(Name);
    // A printer reporting 0 or less counts as making one copy, which disables the copy controls
    // below.
    FMaxCopies = std::clamp(MaxCopies, 1, 9999);
    const bool Copies = FMaxCopies > 1;
    SetCopiesEnabled(Copies);
    {
        // The up-down only narrows its range here; the edit is set below.
        const QSignalBlocker Block(UpDown1);
        // Narrowing the range can change the value of the spin box. Unblocked, that would
        // overwrite Edit3 and move the focus there. With 50 copies and a new maximum of 10, the
        // arrows go to 10 silently and the edit follows below.
        UpDown1->setRange(1, FMaxCopies);
    }
    if (Copies) {
        // A number of copies the printer cannot make comes down to its maximum.
        const qint64 Value = PageValue(Edit3);
        if (Value > FMaxCopies)
            Edit3->setText(QString::number(FMaxCopies));
    }
    // Only the enabled state changes here; a tick set earlier stays in a disabled box.
    CollateCheck->setEnabled(Copies && CanCollate && FPageCount > 1);
}

void TPrnFrm::RangeChanged()
{
    const bool On = RBtn3->isChecked();
    for (QLineEdit* E : {Edit1, Edit2}) {
        E->setEnabled(On);
        // Disabled, the numbers take the parent's colour and vanish.
        E->setStyleSheet(On ? QString()
                            : QStringLiteral("QLineEdit { background: palette(window); color: palette(window); }"));
    }
    if (On)
        Edit1->setFocus();
}

void TPrnFrm::RadioGroup1Click()
{
    Label2->setText(ModeIndex() == 1 ? Text(40792, "The report objects are drawn directly on the printer's page.")
                                     : Text(40791, "The page is drawn as a picture and stretched onto the paper."));
}

void TPrnFrm::OKBtnClick()
{
    // Shows the message and puts the cursor where the input is wrong. The callers return at once,
    // so accept() is not reached and the dialog stays open.
    const auto Refuse = [](qint32 Id, const char* Default, QLineEdit* Focus) {
        ShowPrompt(Text(Id, Default), MB_OK, MB_ICONERROR);
        Focus->setFocus();
    };
    if (RBtn3->isChecked()) {
        const qint64 From = PageValue(Edit1);
        const qint64 To = PageValue(Edit2);
        if (From < 0)
            return Refuse(40793, "Enter the first page to print.", Edit1);
        // Page 0 does not exist: a from-page below 1 is out of range like one beyond the count.
        if (From < 1 || From > FPageCount)
            return Refuse(40794, "The value is out of range.", Edit1);
        // An empty last page is -1 and passes both checks, so it is allowed as an open end. With
        // 10 pages, "3 to empty" passes, "3 to 11" is refused at Edit2 and "5 to 3" at Edit1.
        if (To >= 0 && To > FPageCount)
            return Refuse(40794, "The value is out of range.", Edit2);
        if (To >= 0 && To < From)
            return Refuse(40795, "The last page cannot come before the first page.", Edit1);
    }
    // A disabled edit may still hold a number from an earlier printer, so it is checked only while
    // enabled. Empty gives -1 and is refused along with 0.
    if (Edit3->isEnabled() && (PageValue(Edit3) <= 0 || PageValue(Edit3) > FMaxCopies))
        return Refuse(40794, "The value is out of range.", Edit3);
    // Written only after all checks have passed, so a cancelled dialog leaves the caller's value
    // as it was.
    StretchPrinting = ModeIndex() == 0;
    accept();
}

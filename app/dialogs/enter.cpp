/*
 * Asks for one text, or for a new name beside the old one, in a small modal dialog. InputNewName
 * and InputNewNameEx set the labels, switch to two fields with Prepare, lock the old name with
 * ShowOldName and run the dialog. While the user types, Edit1Change enables OK by the rules of the
 * current form; OKBtnClick then makes the checks that need a message and accepts only when they
 * pass. Whether Edit1 is read-only and whether Edit2 is hidden are the state by which these
 * methods tell the forms apart.
 */
#include "enter.h"

#include "KMButton.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"
#include "kmRtlFormat.h"
#include "listf.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QtMath>

#include <algorithm>

#include <memory>

// A QPointer turns null by itself when the dialog is destroyed, so InputNewName doesn't have to
// reset it on its way out.
QPointer<TEnterFrm> EnterFrm;

namespace {

// The client sizes and the buttons' top of the two forms, at 96 pixels per inch.
constexpr int FormWidth = 249, OneFieldHeight = 98, TwoFieldHeight = 141;
constexpr int OneFieldButtonTop = 64, TwoFieldButtonTop = 108;

// The name part of a variable line: the text before the first "=", else the whole text,
// trimmed and upper-cased.
QString VariableNamePart(const QString& Line)
{
    // " Rate = 5" gives "RATE", and "=5" gives an empty name.
    const qsizetype Eq = Line.indexOf(u'=');
    return (Eq >= 0 ? Line.left(Eq) : Line).trimmed().toUpper();
}

// The extension of a name, with its dot, as the platform's file-name helpers give it: the
// part from the last dot after the last folder separator; empty without one.
QString NameExtension(const QString& Name)
{
    // "a.b/c" has its last dot before the separator and gives an empty text; "c." gives "."; a
    // name with neither dot nor separator compares -1 with -1 and is empty too.
    const qsizetype Dot = Name.lastIndexOf(u'.');
    const qsizetype Sep = std::max(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\'));
    return Dot > Sep ? Name.mid(Dot) : QString();
}

} // namespace

bool IsAcceptableNewName(const QString& OldName, const QString& NewName)
{
    const QString New = NewName.trimmed();
    const QString Old = OldName.trimmed();
    if (New.isEmpty() || New.compare(Old, Qt::CaseInsensitive) == 0)
        return false;
    // A name that leads into another folder would move the file there.
    if (New.contains(u'/') || New.contains(u'\\') || New == QStringLiteral(".") || New == QStringLiteral(".."))
        return false;
    // With the old name "a.txt", "b" and "b.TXT" pass while "b.doc" and "b." do not. An old name
    // without an extension takes no new one with a dot: "v1" cannot become "v1.2", as ".2" counts
    // as an extension.
    const QString Ext = NameExtension(New);
    return Ext.isEmpty() || Ext.compare(NameExtension(Old), Qt::CaseInsensitive) == 0;
}

TEnterFrm::TEnterFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("EnterFrm"));
    // F1: the page on names; the list editor names its own page.
    setProperty("HelpTopic", QStringLiteral("service-functions|#names"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 6, 233, 15);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 22, 233, 21);
    Label1->setBuddy(Edit1);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 49, 233, 15);
    Label2->hide();
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(8, 65, 233, 21);
    Edit2->hide();
    Label2->setBuddy(Edit2);
    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->setEnabled(false);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    OKBtn->setGeometry(86, OneFieldButtonTop, 75, 25);
    CancelBtn->setGeometry(166, OneFieldButtonTop, 75, 25);
    setFixedSize(FormWidth, OneFieldHeight);

    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    // OKBtn gets no modal result, unlike CancelBtn: its click has to pass through OKBtnClick,
    // which can keep the dialog open.
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

TEnterFrm::~TEnterFrm() = default;

void TEnterFrm::FormCreate()
{
    UpdatingListItem = false;
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    SkinFormControls(this);
    FRenameProhibitedList.clear();
}

void TEnterFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TEnterFrm::FormShow()
{
    // The width is settled first, since the centring depends on it.
    FitToTexts();
    CenterOnParentForm(this);
}

void TEnterFrm::FitToTexts()
{
    // The dialog is as wide as its title (with room for the frame's buttons), its labels and
    // the names in its boxes need, within most of the screen's width.
    const int Margin = Label1->x();
    // Starting from the present width means that the dialog is only ever widened here.
    int Need = std::max(TitleFitWidth(this), width());
    for (const QLabel* L : {Label1, Label2})
        if (!L->isHidden() || L == Label1)
            Need = std::max(Need, L->fontMetrics().horizontalAdvance(L->text()) + 2 * Margin + 4);
    for (const QLineEdit* E : {Edit1, Edit2})
        if (!E->isHidden())
            Need = std::max(Need, E->fontMetrics().horizontalAdvance(E->text()) + 2 * Margin + 16);
    Need = WithinScreenWidth(this, Need);
    if (Need <= width())
        return;
    // A label text 300 pixels wide needs 300 + 16 + 4 = 320. The fields then become 304 wide,
    // Cancel moves to 320 - 8 - 75 = 237 and OK to 237 - 5 - 75 = 157.
    const int Inner = Need - 2 * Margin;
    for (QWidget* W : std::initializer_list<QWidget*>{Label1, Edit1, Label2, Edit2})
        W->resize(Inner, W->height());
    CancelBtn->move(Need - Margin - CancelBtn->width(), CancelBtn->y());
    OKBtn->move(CancelBtn->x() - 5 - OKBtn->width(), OKBtn->y());
    setFixedSize(Need, height());
}

void TEnterFrm::Prepare(bool Expanded)
{
    if (!Expanded)
        return;
    // At 120 pixels per inch the scale is 1.25: the height becomes 176 and the buttons' top 135.
    // The width and the horizontal positions stay.
    const double Scale = logicalDpiY() / 96.0;
    setFixedSize(width(), qRound(TwoFieldHeight * Scale));
    const int Top = qRound(TwoFieldButtonTop * Scale);
    OKBtn->move(OKBtn->x(), Top);
    CancelBtn->move(CancelBtn->x(), Top);
    Label2->show();
    Edit2->show();
}

void TEnterFrm::ShowOldName(const QString& OldName)
{
    // Setting the text fires Edit1Change while the field is still editable, so OK is judged by the
    // wrong form's rule until the next Edit1Change; the callers make that call after filling
    // Edit2.
    Edit1->setText(OldName);
    Edit1->setReadOnly(true);
    QPalette P = Edit1->palette();
    // The button's colours show that the field is not for typing. With click focus, Tab passes it
    // by, but its text can still be selected with the mouse.
    P.setColor(QPalette::Base, P.color(QPalette::Button));
    P.setColor(QPalette::Text, P.color(QPalette::ButtonText));
    Edit1->setPalette(P);
    Edit1->setFocusPolicy(Qt::ClickFocus);
}

bool TEnterFrm::IsRenameForm() const
{
    return Edit1->isReadOnly();
}

void TEnterFrm::Edit1Change()
{
    // In the rename form Edit1 holds the old name and Edit2 the new one. Otherwise the visible
    // fields just have to be filled, and blanks count as text.
    if (IsRenameForm())
        OKBtn->setEnabled(IsAcceptableNewName(Edit1->text(), Edit2->text()));
    else
        OKBtn->setEnabled(!Edit1->text().isEmpty() && (Edit2->isHidden() || !Edit2->text().isEmpty()));
}

void TEnterFrm::OKBtnClick()
{
    if (!OKBtn->isEnabled())
        return;
    // A variable line of the list editor: its name must be a new valid one in that list.
    if (ListFrm && ListFrm->isVisible() && ListFrm->IsVariables) {
        // Only the name before the "=" is checked, in upper case; UpdatingListItem tells the list
        // that the line's own name is allowed.
        const QString Name = VariableNamePart(Edit1->text());
        if (!ListFrm->IsValidNewName(Name, UpdatingListItem)) {
            ShowPrompt(Format(GetLangStrDef(179, QStringLiteral("Invalid variable name: %s")), {Name}), MB_OK,
                       MB_ICONERROR, 0, QStringLiteral("rvariables"));
            return;
        }
    }
    if (Edit2->isHidden()) {
        accept();
        return;
    }
    // The name is trimmed for this comparison only; Edit2 keeps the text as typed, so the callers
    // receive it with its outer blanks.
    const QString Name = Edit2->text().trimmed();
    for (const QString& P : FRenameProhibitedList)
        if (P.trimmed().compare(Name, Qt::CaseInsensitive) == 0) {
            ShowPrompt(Format(FRenameInProhibitedListErrorMsg, {Name}), MB_OK, MB_ICONERROR);
            Edit2->setFocus();
            return;
        }
    accept();
}

QString InputNewName(QWidget* Owner, const QString& Label1Text, const QString& Label2Text, const QString& Caption,
                     const QString& OldName, const QString& NewName)
{
    // Owned here, so that the dialog goes also when something below raises.
    std::unique_ptr<TEnterFrm> Frm = std::make_unique<TEnterFrm>(Owner);
    EnterFrm = Frm.get();
    Frm->setWindowTitle(Caption);
    Frm->Label1->setText(Label1Text);
    Frm->Label2->setText(Label2Text);
    Frm->Prepare(true);
    Frm->ShowOldName(OldName);
    Frm->Edit2->setText(NewName);
    // Needed also when NewName is empty: the field's text then does not change, and no textChanged
    // would bring OK up to date.
    Frm->Edit1Change();
    Frm->Edit2->setFocus();
    QString Result;
    if (Frm->exec() == QDialog::Accepted)
        Result = Frm->Edit2->text();
    return Result;
}

bool InputNewNameEx(QWidget* Owner, const QString& Caption, const QString& Label1Text, const QString& Label2Text,
                    const QStringList* ProhibitedNames, const QString& ErrorText, int MaxLength,
                    const QString& OldName, QString& NewName)
{
    TEnterFrm Frm(Owner);
    Frm.setWindowTitle(Caption);
    Frm.Label1->setText(Label1Text);
    Frm.Label2->setText(Label2Text);
    // The limit is set before the text, so an old name longer than MaxLength appears cut in Edit2.
    if (MaxLength > 0)
        Frm.Edit2->setMaxLength(MaxLength);
    Frm.Prepare(true);
    Frm.ShowOldName(OldName);
    // Starting from the old name leaves OK disabled until the user changes more than letter case
    // or outer blanks.
    Frm.Edit2->setText(OldName);
    Frm.Edit1Change();
    if (ProhibitedNames) {
        Frm.FRenameProhibitedList = *ProhibitedNames;
        Frm.FRenameInProhibitedListErrorMsg = ErrorText;
    }
    Frm.Edit2->setFocus();
    if (Frm.exec() != QDialog::Accepted)
        return false;
    NewName = Frm.Edit2->text();
    return true;
}

/*
 * Asks for one file, either as a typed or browsed name or as an entry picked from a fixed list.
 * The dialog starts in the typed form, and SetListStyle switches it to the list form; the style of
 * the combo box is the one record of which form is active. Text changes run through
 * FileEditChange, which decides whether OK is available, and OkBtnClick decides whether the dialog
 * may close. In the typed form the name must belong to an existing file.
 */
#include "GetFile.h"

#include "KMButton.h"
#include "Prompt.h"
#include "TCustomComboBox.h"
#include "kmDialog.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"
#include "kmRtlFormat.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

TFileFrm::TFileFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FileFrm"));
    setProperty("HelpTopic", QStringLiteral("printing|#file-prompt"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 353, 33);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    FileEdit = new TCustomComboBox(this);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    FileEdit->SetStyle(csSimple);
    FileEdit->setGeometry(8, 48, 333, 21);
    Label1->setBuddy(FileEdit);
    BrowseBtn = new TkmSoftButton(this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    BrowseBtn->SetCaption(QStringLiteral("..."));
    BrowseBtn->setGeometry(341, 48, 21, 21);
    OkBtn = new TKMButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setText(QStringLiteral("OK"));
    OkBtn->setDefault(true);
    OkBtn->setEnabled(false);
    OkBtn->setGeometry(206, 98, 75, 25);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    CancelBtn->setGeometry(286, 98, 75, 25);
    setFixedSize(369, 134);

    // Two signals are needed: editing the text raises the first, while picking an entry in the
    // list form, which has no editable text, raises the second. FileEditChange may run twice for
    // one change, which does no harm because it just recomputes a state.
    connect(FileEdit, &QComboBox::editTextChanged, this, [this] { FileEditChange(); });
    connect(FileEdit, &QComboBox::currentTextChanged, this, [this] { FileEditChange(); });
    connect(BrowseBtn, &TkmSoftButton::clicked, this, [this] { BrowseBtnClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate reads the height of the combo box and the caption of the Cancel button, so it has
    // to follow the creation of the controls.
    FormCreate();
}

void TFileFrm::FormCreate()
{
    BrowseBtn->setFixedHeight(FileEdit->height());
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    setWindowTitle(GetLangStrDef(20451, QStringLiteral("File")));
    Label1->setText(GetLangStrDef(20452, QStringLiteral("&File name:")));
    SkinFormControls(this);
}

void TFileFrm::SetListStyle(const QStringList& Items)
{
    FileEdit->SetStyle(csDropDownList);
    FileEdit->clear();
    FileEdit->addItems(Items);
    BrowseBtn->hide();
    // The box takes over the room of the hidden browse button: 333 + 21 = 354 pixels, so it ends
    // where the button ended. A second call would widen it again, so the switch is meant to happen
    // once per dialog.
    FileEdit->resize(FileEdit->width() + BrowseBtn->width(), FileEdit->height());
    FileEditChange();
}

bool TFileFrm::IsListStyle() const
{
    return FileEdit->Style() == csDropDownList;
}

void TFileFrm::FileEditChange()
{
    // A text of blanks counts as empty, so OK stays off for it.
    OkBtn->setEnabled(!FileEdit->currentText().trimmed().isEmpty());
}

void TFileFrm::BrowseBtnClick()
{
    TKMOpenDialog Dlg(this);
    Dlg.SetTitle(GetLangStrDef(205, QStringLiteral("Choose a File")));
    Dlg.SetFilter(FileEdit->Style() == csSimple ? GetLangStrDef(204, QStringLiteral("All files|*"))
                                                : GetLangStrDef(241, QStringLiteral("All files|*")));
    Dlg.SetFileName(FileEdit->currentText());
    // Cancelling the file dialog leaves the typed text as it was.
    if (!Dlg.Execute())
        return;
    FileEdit->setEditText(Dlg.FileName());
    FileEditChange();
}

void TFileFrm::OkBtnClick()
{
    // The state is tested again here because the method is public and can be called without a
    // click on the button.
    if (!OkBtn->isEnabled())
        return;
    if (IsListStyle()) {
        accept();
        return;
    }
    const QString Name = FileEdit->currentText();
    const QFileInfo Info(Name);
    // A folder exists too, so it is excluded: "/tmp" leads to the message below and the dialog
    // stays open. A relative name is looked up from the current directory of the process.
    if (Info.exists() && !Info.isDir()) {
        accept();
        return;
    }
    ShowPrompt(Format(GetLangStrDef(93, QStringLiteral("File not found: %s")), {Name}), MB_OK, MB_ICONERROR);
    FileEdit->setFocus();
}

/*
 * Asks what to do about a repository whose storage is missing, then applies the answer to the
 * lists in a separate step. ChangeRepositoryFolderDialog fills the form's public fields, runs it
 * modally and turns the chosen radio button into a result. OkBtnClick is the gate in between: it
 * closes the form only when the chosen action passes its checks, so the caller reads the edits
 * back without checking them again. ApplyRepositoryFolderAnswer needs no form; it finds the
 * registered database by its old name, closes connections, and only then deletes or renames.
 */
#include "ReposDir.h"

#include "DialogControls.h"
#include "KMButton.h"
#include "Prompt.h"
#include "kmConnectionHost.h"
#include "kmDBConnection.h"
#include "kmDialog.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmRtlFormat.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>

#include <memory>

namespace {

// The parent owns the button. Qt makes radio buttons under one parent exclusive by default, so the
// three made here for the dialog need no button group: checking one clears the others.
QRadioButton* MakeRadio(QWidget* Parent, const char* Name, const QString& Text, const QRect& Place)
{
    auto* B = new QRadioButton(Text, Parent);
    B->setObjectName(QLatin1String(Name));
    B->setGeometry(Place);
    return B;
}

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, int X, int Y)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QLatin1String(Name));
    L->move(X, Y);
    L->adjustSize();
    return L;
}

} // namespace

// Builds the controls at fixed positions with English texts, wires the handlers, and calls
// FormCreate last because that reads and replaces the texts of controls that must already exist.
// Label1 stays empty here; ChangeRepositoryFolderDialog fills it once it knows the repository's
// name and kind of storage.
TReposDirFrm::TReposDirFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ReposDirFrm"));
    setProperty("HelpTopic", QStringLiteral("report-repositories|#missing"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 445, 33);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Choose the needed action:"), 8, 50);
    RBtnChangePath = MakeRadio(this, "RBtnChangePath", QStringLiteral("Change the folder path"), {16, 75, 261, 17});
    RBtnChangePath->setChecked(true);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Folder alias:"), 32, 107);
    AliasEdit = new QLineEdit(this);
    AliasEdit->setObjectName(QStringLiteral("AliasEdit"));
    AliasEdit->setGeometry(134, 104, 319, 21);
    Label4->setBuddy(AliasEdit);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("Folder path:"), 32, 140);
    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    PathEdit->setGeometry(134, 137, 299, 21);
    // Routes the path box's key presses through eventFilter, which is how F4 reaches
    // BrowseBtnClick.
    PathEdit->installEventFilter(this);
    Label3->setBuddy(PathEdit);
    BrowseBtn = new TkmSoftButton(this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    BrowseBtn->setGeometry(433, 137, 20, 21);
    BrowseBtn->SetCaption(QStringLiteral("..."));
    RBtnDeleteRepos =
        MakeRadio(this, "RBtnDeleteRepos", QStringLiteral("Delete the repository"), {16, 170, 261, 17});
    RBtnNothing = MakeRadio(this, "RBtnNothing", QStringLiteral("Do nothing"), {16, 198, 113, 17});
    OkBtn = new TKMButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setText(QStringLiteral("OK"));
    OkBtn->setDefault(true);
    OkBtn->setGeometry(134, 235, 81, 26);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    CancelBtn->setGeometry(246, 235, 81, 26);
    setFixedSize(461, 274);

    setTabOrder(RBtnChangePath, AliasEdit);
    setTabOrder(AliasEdit, PathEdit);
    setTabOrder(PathEdit, RBtnDeleteRepos);
    setTabOrder(RBtnDeleteRepos, RBtnNothing);
    setTabOrder(RBtnNothing, OkBtn);
    setTabOrder(OkBtn, CancelBtn);

    BrowseBtn->OnClick = [this](QObject*) { BrowseBtnClick(); };
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

TReposDirFrm::~TReposDirFrm() = default;

// Each text already on a control is handed over as the default, so the English wording stays when
// the language has no string for that number. The title set here is the one for a missing folder;
// ChangeRepositoryFolderDialog replaces it for a database file.
void TReposDirFrm::FormCreate()
{
    setWindowTitle(GetLangStrDef(20200, QStringLiteral("Repository Folder Not Found")));
    Label2->setText(GetLangStrDef(20201, Label2->text()));
    RBtnChangePath->setText(GetLangStrDef(20202, RBtnChangePath->text()));
    RBtnDeleteRepos->setText(GetLangStrDef(20203, RBtnDeleteRepos->text()));
    RBtnNothing->setText(GetLangStrDef(20204, RBtnNothing->text()));
    Label4->setText(GetLangStrDef(20205, Label4->text()));
    Label3->setText(GetLangStrDef(20206, Label3->text()));
    // No layout manages these labels, so each must be resized by hand after its text changes, or a
    // longer translation would be cut off.
    for (QLabel* L : {Label2, Label3, Label4})
        L->adjustSize();
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    // The soft button takes no focus: F4 in the path box browses as well.
    SetControlHint(BrowseBtn, GetLangStrDef(20, QStringLiteral("Browse")) + QStringLiteral(" (F4)"));
    SkinFormControls(this);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Skipping them keeps FormShow from centring the dialog again and pulling the focus away
// from where the user was typing.
void TReposDirFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TReposDirFrm::FormShow()
{
    CenterOnParentForm(this);
    BrowseBtn->setFixedHeight(PathEdit->height());
    AliasEdit->setFocus();
}

// Returning true ends the key press here, so the path box never sees the F4 that opened the
// browser; everything else goes on to the base class.
bool TReposDirFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == PathEdit && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_F4) {
        BrowseBtnClick();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Picks a file or a folder according to IsFile. The present path is offered as the starting point
// only if it exists, and cancelling leaves the path box as it was. The choice is not checked here;
// OkBtnClick does that, since the path can also be typed.
void TReposDirFrm::BrowseBtnClick()
{
    const QString Current = PathEdit->text().trimmed();
    if (IsFile) {
        // The main window's open dialog keeps its folder between uses; alone, one of our own.
        std::unique_ptr<TKMOpenDialog> Own;
        TKMOpenDialog* Dlg = ConnectionHost ? ConnectionHost->SharedOpenDialog() : nullptr;
        if (!Dlg) {
            Own = std::make_unique<TKMOpenDialog>();
            Dlg = Own.get();
        }
        // The name is set even when it is empty, so a shared dialog does not offer a name left
        // from an earlier use.
        Dlg->SetFileName(QFileInfo(Current).isFile() ? Current : QString());
        if (Dlg->Execute())
            PathEdit->setText(QDir::toNativeSeparators(Dlg->FileName()));
        return;
    }
    TKMDirDialog Dlg;
    Dlg.SetTitle(GetLangStrDef(20074, QStringLiteral("Choose the folder of the report repository")));
    if (QFileInfo(Current).isDir())
        Dlg.SetDirectory(Current);
    if (Dlg.Execute())
        PathEdit->setText(QDir::toNativeSeparators(Dlg.Directory()));
}

// Checks run in the order alias empty, alias taken, path empty, path missing. The first failure
// shows its message, moves the focus to the box concerned and returns with the dialog still open.
// Alias and path matter only for the change action; the other two ignore what the boxes hold.
void TReposDirFrm::OkBtnClick()
{
    auto Refuse = [](const QString& Text, QLineEdit* Focus) {
        ShowPrompt(Text, MB_OK, MB_ICONERROR);
        Focus->setFocus();
    };
    if (RBtnChangePath->isChecked()) {
        const QString Alias = AliasEdit->text().trimmed();
        if (Alias.isEmpty()) {
            Refuse(GetLangStrDef(99, QStringLiteral("Enter a name.")), AliasEdit);
            return;
        }
        // A new alias may take no other registered database's name; the database's own name
        // in other letter case is a rename, not a clash.
        if (Alias != OldAlias && Databases) {
            QStringList Names;
            Databases->GetAliasList(Names, false);
            for (const QString& Name : std::as_const(Names)) {
                // With OldAlias "Sales" and the names "Sales" and "Stock", the new alias "SALES"
                // passes: the first name is skipped as the database's own and the second differs.
                // The alias "stock" is refused, because it equals "Stock" when case is ignored.
                if (Name == OldAlias || Name.compare(Alias, Qt::CaseInsensitive) != 0)
                    continue;
                Refuse(Format(GetLangStrDef(117, QStringLiteral("The alias \"%s\" already exists.")), {Alias}),
                       AliasEdit);
                return;
            }
        }
        const QString Path = PathEdit->text().trimmed();
        if (Path.isEmpty()) {
            Refuse(IsFile ? GetLangStrDef(73, QStringLiteral("Enter the database file name."))
                          : GetLangStrDef(105, QStringLiteral("Enter the folder path.")),
                   PathEdit);
            return;
        }
        // The kind must match as well as the path exist: a folder is refused where a database file
        // is wanted, and a file where a folder is wanted.
        const QFileInfo Info(Path);
        if (IsFile && !Info.isFile()) {
            Refuse(Format(GetLangStrDef(93, QStringLiteral("File not found: %s")), {Path}), PathEdit);
            return;
        }
        if (!IsFile && !Info.isDir()) {
            Refuse(Format(GetLangStrDef(106, QStringLiteral("Folder not found: %s")), {Path}), PathEdit);
            return;
        }
        accept();
        return;
    }
    // Answering No keeps the dialog open, so another action can still be chosen.
    if (RBtnDeleteRepos->isChecked()) {
        const QString Question =
            Format(GetLangStrDef(128, QStringLiteral("Delete the repository \"%s\" and its registered database?")),
                   {RepositoryName});
        if (ShowPrompt(Question, MB_YESNO, MB_ICONWARNING) == IDYES)
            accept();
        return;
    }
    // "Do nothing" also closes with OK; ChangeRepositoryFolderDialog tells it from a change by the
    // radio buttons.
    accept();
}

TChangeReportFolderOrFileType ChangeRepositoryFolderDialog(QWidget* Owner, const QString& RepositoryName,
                                                           bool IsFile, QString& Alias, QString& Path,
                                                           const TDBConnectionInfoList* Databases)
{
    auto Frm = std::make_unique<TReposDirFrm>(Owner);
    Frm->AliasEdit->setText(Alias);
    Frm->PathEdit->setText(Path);
    Frm->OldAlias = Alias;
    Frm->RepositoryName = RepositoryName;
    Frm->IsFile = IsFile;
    // The caller's list comes first, then the host's registered databases. With neither, the
    // pointer is null and OkBtnClick leaves out the check for a taken alias.
    Frm->Databases = Databases ? Databases : ConnectionHost ? ConnectionHost->RegisteredDatabases() : nullptr;
    if (IsFile) {
        Frm->Label1->setText(Format(
            GetLangStrDef(121, QStringLiteral("The database file of the repository \"%s\" does not exist.")),
            {RepositoryName}));
        Frm->setWindowTitle(GetLangStrDef(20207, QStringLiteral("Repository Database File Not Found")));
        Frm->RBtnChangePath->setText(GetLangStrDef(20208, QStringLiteral("Change the database file path")));
    } else {
        Frm->Label1->setText(Format(
            GetLangStrDef(116, QStringLiteral("The folder of the repository \"%s\" does not exist.")),
            {RepositoryName}));
    }
    if (Frm->exec() != QDialog::Accepted)
        return crftNone;
    if (Frm->RBtnDeleteRepos->isChecked())
        return crftDelete;
    if (!Frm->RBtnChangePath->isChecked())
        return crftNone;
    // Alias and Path are written only on this path, so each earlier return leaves the caller's
    // strings untouched. Trimming again gives exactly the values OkBtnClick checked, since the
    // boxes hold the untrimmed text.
    Alias = Frm->AliasEdit->text().trimmed();
    Path = Frm->PathEdit->text().trimmed();
    return crftChange;
}

void ApplyRepositoryFolderAnswer(TkmReportRepositoryList& Repositories, qint32 Index,
                                 TChangeReportFolderOrFileType Answer, const QString& OldAlias,
                                 const QString& Alias, const QString& Path)
{
    if (Answer == crftNone || Index < 0 || Index >= Repositories.Count())
        return;
    TkmReportRepository* Repository = Repositories.Items(Index);
    TDBConnectionInfoList* Databases = Repositories.ConnectionInfoList();
    // -1 means there is no database list or OldAlias is not in it; the steps on the database are
    // then skipped and only repositories are changed.
    const qint32 DbIndex = Databases ? Databases->IndexOfName(OldAlias) : -1;
    // Nothing may stay connected to the storage that goes or moves.
    Repository->CheckCloseDataset();
    Repository->CheckFreeDbObj();
    if (DbIndex >= 0)
        Databases->DisconnectDatabase(DbIndex);
    if (Answer == crftDelete) {
        // The selected entries stay selected, and nothing points past the end of a list.
        const qint32 Selected = Repositories.ItemIndex();
        // The selection is read before the deletion because later entries move down by one.
        // Deleting index 2 turns a selection of 4 into 3, clears a selection of 2 to -1 and leaves
        // a selection of 1 alone.
        if (Selected == Index)
            Repositories.SetItemIndex(-1);
        Repositories.Delete(Index);
        if (Selected > Index)
            Repositories.SetItemIndex(Selected - 1);
        if (DbIndex >= 0) {
            // The database list has its own selection, which follows the same rule with DbIndex in
            // place of Index.
            const qint32 SelectedDb = Databases->ItemIndex();
            if (SelectedDb == DbIndex)
                Databases->SetItemIndex(-1);
            Databases->Delete(DbIndex);
            if (SelectedDb > DbIndex)
                Databases->SetItemIndex(SelectedDb - 1);
        }
        return;
    }
    if (DbIndex >= 0) {
        TDBConnectionInfo* Db = Databases->GetItem(DbIndex);
        Db->SetName(Alias);
        Db->ConnectionAttrs()->SetParamValue(cprDatabase, Path);
    }
    // Every repository on the renamed database keeps finding it.
    for (qint32 I = 0; I < Repositories.Count(); ++I) {
        TkmReportRepository* R = Repositories.Items(I);
        // Repositories refer to their database by name, so a rename must reach each one that used
        // OldAlias. The repository at Index takes the new name whatever name it held before.
        if (I == Index || R->DBConnectionInfoName() == OldAlias)
            R->SetDBConnectionInfoName(Alias);
    }
}

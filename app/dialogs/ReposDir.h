#pragma once
// The repository folder dialog (TReposDirFrm): when the folder of a folder repository, or the
// database file of a file-based table repository, no longer exists, the user points the
// repository's registered database at another folder or file (optionally under a new name),
// deletes the repository with its registered database, or leaves both as they are.
//
// ChangeRepositoryFolderDialog only asks and checks; ApplyRepositoryFolderAnswer carries the
// answer out on the lists (the main window does both when it meets such a repository).
#include "kmReportRepository.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QRadioButton;
class QShowEvent;
class QWidget;
class TDBConnectionInfoList;
class TKMButton;
class TkmReportRepositoryList;
class TkmSoftButton;

class TReposDirFrm : public QDialog {
    Q_OBJECT
public:
    explicit TReposDirFrm(QWidget* AOwner = nullptr);
    ~TReposDirFrm() override;

    QLabel* Label1;
    QLabel* Label2;
    QRadioButton* RBtnChangePath;
    QLabel* Label4;
    QLineEdit* AliasEdit;
    QLabel* Label3;
    QLineEdit* PathEdit;
    TkmSoftButton* BrowseBtn;
    QRadioButton* RBtnDeleteRepos;
    QRadioButton* RBtnNothing;
    TKMButton* OkBtn;
    TKMButton* CancelBtn;

    // The registered database's name when the dialog opened.
    QString OldAlias;
    // The repository's name, for the texts.
    QString RepositoryName;
    // The storage is a database file, not a folder.
    bool IsFile = false;
    // The registered databases whose names a new alias may not take (not owned; may be null).
    const TDBConnectionInfoList* Databases = nullptr;

    void FormCreate();
    void FormShow();
    void BrowseBtnClick();
    // Closes the dialog with OK when the chosen action's input is sound; otherwise tells why
    // and puts the focus on the control to correct.
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// Asks what to do about a repository whose folder (IsFile false) or database file (IsFile
// true) is missing. Alias and Path show the registered database's name and the folder or file;
// with crftChange they receive the new name and path, trimmed as they were checked (a new name
// is none of Databases' other names, letter case ignored; the folder or file exists). Cancel,
// or "Do nothing", gives crftNone with Alias and Path unchanged. Databases defaults to the main
// window's registered databases.
TChangeReportFolderOrFileType ChangeRepositoryFolderDialog(QWidget* Owner, const QString& RepositoryName,
                                                           bool IsFile, QString& Alias, QString& Path,
                                                           const TDBConnectionInfoList* Databases = nullptr);

// Carries out an answer for the repository at Index of Repositories, whose registered database
// was named OldAlias: crftChange renames that database to Alias (every repository on it
// follows) and points it at Path; crftDelete deletes the repository and the database. The
// connections of both are closed first. Out-of-range indexes and crftNone change nothing.
void ApplyRepositoryFolderAnswer(TkmReportRepositoryList& Repositories, qint32 Index,
                                 TChangeReportFolderOrFileType Answer, const QString& OldAlias,
                                 const QString& Alias, const QString& Path);

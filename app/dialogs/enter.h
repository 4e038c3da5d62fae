#pragma once
// The program's small text prompt (TEnterFrm): one field for a plain text, or, prepared with two
// fields, a rename prompt that shows the current name read-only and takes the new one. The
// list editor uses the one-field form for its lines; InputNewName and InputNewNameEx rename
// report files, registered databases and repositories.
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QLineEdit;
class TKMButton;

class TEnterFrm : public QDialog {
    Q_OBJECT
public:
    explicit TEnterFrm(QWidget* AOwner = nullptr);
    ~TEnterFrm() override;

    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    TKMButton* OKBtn;
    TKMButton* CancelBtn;

    // Set by the list editor while an existing variable line is edited: the line's own name
    // does not count as taken.
    bool UpdatingListItem = false;
    // Names the second field may not take (compared trimmed and without regard to case), and
    // the message for one of them (its one "%s" receives the name).
    QStringList FRenameProhibitedList;
    QString FRenameInProhibitedListErrorMsg;

    // With Expanded, shows the second field and makes room for it.
    void Prepare(bool Expanded);
    // Makes Edit1 the read-only display of the current name of the rename form.
    void ShowOldName(const QString& OldName);
    // Whether the dialog is the rename form (Edit1 read-only).
    bool IsRenameForm() const;

    void FormCreate();
    void FormShow();
    // Widens the dialog to its title, labels and names.
    void FitToTexts();
    void Edit1Change();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;
};

// The dialog of InputNewName and of the list editor while it is shown (null otherwise).
extern QPointer<TEnterFrm> EnterFrm;

// Whether NewName may replace OldName in the rename form: not empty, not the old name in
// other letter case, keeping the old extension or dropping it, and naming no other folder
// (no "/" or "\", not "." or ".."). Both are taken trimmed.
bool IsAcceptableNewName(const QString& OldName, const QString& NewName);

// Asks for a new name beside the old one; returns the new name as typed, or an empty text when
// the user cancels.
QString InputNewName(QWidget* Owner, const QString& Label1Text, const QString& Label2Text, const QString& Caption,
                     const QString& OldName, const QString& NewName);
// Asks for a new name (starting with the old one) that is none of ProhibitedNames (may be null;
// ErrorText is then shown with the name) and at most MaxLength characters long (0: any). True
// with NewName as typed on OK; false with NewName unchanged otherwise.
bool InputNewNameEx(QWidget* Owner, const QString& Caption, const QString& Label1Text, const QString& Label2Text,
                    const QStringList* ProhibitedNames, const QString& ErrorText, int MaxLength,
                    const QString& OldName, QString& NewName);

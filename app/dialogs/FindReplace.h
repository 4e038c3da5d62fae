#pragma once
// The program's find and replace dialogs (TFindDlg): small modeless windows with the text to
// find, for the replace form also the replacement, the direction, match case and whole word.
// Find Next, Replace and Replace All go to the owner through callbacks; the dialogs stay open
// while the user works on.
#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TKMButton;

// The options of a search as the dialogs give them.
struct TFindOptions {
    bool Down = true;
    bool MatchCase = false;
    bool WholeWord = false;
    bool Replace = false;     // set by Replace and Replace All
    bool ReplaceAll = false;  // set by Replace All
};

class TFindDlg : public QDialog {
    Q_OBJECT
public:
    // ReplaceForm: the replace dialog (replacement text, Replace and Replace All).
    explicit TFindDlg(bool ReplaceForm, QWidget* AOwner = nullptr);
    ~TFindDlg() override;

    QString FindText() const;
    void SetFindText(const QString& Value);
    QString ReplaceText() const;
    void SetReplaceText(const QString& Value);
    TFindOptions Options() const;
    void SetOptions(const TFindOptions& Value);
    bool IsReplaceForm() const { return FReplaceForm; }
    // False until the dialog was first shown (its texts are preset only before that).
    bool WindowCreated() const { return FWindowCreated; }
    // Shows the dialog (or brings it to the front) without waiting.
    void Execute();
    // The texts of the current language.
    void ApplyLanguageTexts();

    // Find Next; Replace (All false) and Replace All (All true).
    std::function<void()> OnFind;
    std::function<void(bool All)> OnReplace;

    QLabel* FindLabel;
    QLineEdit* FindEdit;
    QLabel* ReplaceLabel;
    QLineEdit* ReplaceEdit;
    QCheckBox* WholeWordCheck;
    QCheckBox* MatchCaseCheck;
    QGroupBox* DirectionGrp;
    QRadioButton* UpBtn;
    QRadioButton* DownBtn;
    TKMButton* FindNextBtn;
    TKMButton* ReplaceBtn;
    TKMButton* ReplaceAllBtn;
    TKMButton* CancelBtn;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void UpdateButtons();
    void Fire(bool Replace, bool All);
    bool FReplaceForm;
    bool FWindowCreated = false;
    // The options of the last Find Next, Replace or Replace All.
    bool FLastReplace = false;
    bool FLastReplaceAll = false;
};

#pragma once
// The password dialog (TPassFrm): checks a typed password, or takes a new one typed twice, with
// an optional box that switches the protection on.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class TKMButton;

class TPassFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPassFrm(QWidget* AOwner = nullptr);

    // The password the entry must match in check mode (letter case counts).
    QString FPsw;
    // When set, check mode asks it instead of comparing with FPsw: callers that keep only a
    // check value of the password (a prepared report's hash) pass their check here.
    std::function<bool(const QString& Password)> FCheck;
    // 1: the dialog protects an exported report (its help topic differs).
    int Tag = 0;

    QLabel* Image1;
    QLabel* Label3;
    QCheckBox* CheckBox1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    TKMButton* NextBtn;
    TKMButton* CancelBtn;
    TKMButton* HelpBtn;

    // Shows the second field: the dialog takes a new password typed twice.
    void ShowNewPasswordFields();

    void FormCreate();
    void NextBtnClick();
    void CheckBox1Click();
    void HelpBtnClick();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

#pragma once
// The database login prompt (TLoginFrm): user name, masked password and whether the password is
// saved with the database; after a failed login it also shows why.
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class TKMButton;

class TLoginFrm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginFrm(QWidget* AOwner = nullptr);

    // The message of the failed login that led to this prompt; empty for a first prompt.
    QString LastError;

    QScrollArea* Label5Box;  // holds the error area; it scrolls when the text is very long
    QLabel* Label5;
    QWidget* Panel1;
    QLabel* Label1;
    QLabel* Label4;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QCheckBox* PasswordCheck;
    TKMButton* OKBtn;
    TKMButton* CancelBtn;

    void FormCreate();
    void FormActivate();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FActivated = false;
};

// The prompt while it is shown (null otherwise).
extern QPointer<TLoginFrm> LoginFrm;

// The preview and the designer window while they exist; the prompt stays in front of the
// preview when it shows as a window of its own, else of the designer, else of the main window.
extern QPointer<QWidget> LoginPreviewWindow;
extern QPointer<QWidget> LoginDesignerWindow;
QWidget* LoginPopupParent();

// Shows the prompt for a database: its description (else its name) as the database line,
// UserName and SavePassword as the starting values, LastError when a login failed before. On OK
// returns true with UserName, Password and SavePassword as entered; any other end returns false
// and changes nothing. AllowSave false hides the save-password box.
bool ShowLoginDialog(const QString& DBDescr, const QString& DBName, const QString& LastError, bool AllowSave,
                     QString& UserName, QString& Password, bool& SavePassword);

#pragma once
// The About box of the main window (TAboutFrm) and its link labels: product name and version,
// the report engine's version, the rights holder, the maker's addresses, credits, and a page of
// system information that can be copied.
#include <QDialog>
#include <QLabel>
#include <functional>

class QTabWidget;
class QWidget;
class TKMButton;
class TkmSoftButton;

// A label whose text is an address: blue, a hand cursor, opened by a click or by Enter or Space
// while it has the focus.
class TAboutLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TAboutLinkLabel(const QString& Text, QWidget* Parent = nullptr);
    std::function<void(QObject* Sender)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

// The address a link label opens for its text in the language LangIndex (0 English ... 5
// Spanish): "mailto:" before an e-mail address, "https://" before a text starting with "www";
// a link into the product's or the maker's own web site gets "/" (and "ua" for Ukrainian) so
// that the page in that language opens.
QString AboutLinkAddress(const QString& Text, qint32 LangIndex);

// The system information of the About box: the ADO and the ODBC versions, one a line.
QString AboutSystemInfo();

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* AOwner = nullptr);

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label7;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label3;
    TAboutLinkLabel* Label19;
    QLabel* Label5;
    TAboutLinkLabel* Label20;
    TAboutLinkLabel* Label2;
    TAboutLinkLabel* Label18;
    QLabel* Label14;
    TAboutLinkLabel* Label15;
    QLabel* Label16;
    TAboutLinkLabel* Label17;
    QLabel* Label6;
    TKMButton* CopyBtn;
    TKMButton* OKBtn;

    void FormCreate();
    // Opens the address of the link label Sender.
    void Label8Click(QObject* Sender);
    // Puts the system information on the clipboard.
    void CopyBtnClick();
};

// Shows the About box modally over Owner and frees it.
void ShowAboutBox(QWidget* Owner);

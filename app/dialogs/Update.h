#pragma once
// The notice that a new version is available (TUpdateFrm), with a button that opens the
// product's web page.
#include <QDialog>
#include <functional>

class QLabel;
class QScrollArea;
class TKMButton;

class TUpdateFrm : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateFrm(QWidget* AOwner = nullptr);

    // The page "Visit Site" opens.
    QString Url;

    // The text, inside TextArea: at most as high as the screen, scrolled beyond that.
    QLabel* Label1;
    QScrollArea* TextArea;
    TKMButton* BtnOk;
    TKMButton* BtnSite;

    void FormCreate();
    // Sets the notice's text and grows the window when the text needs more room, up to the
    // height of the screen (MaxHeight); a longer text scrolls.
    void SetText(const QString& Text);
    int MaxHeight() const;
    void BtnSiteClick();

protected:
    void showEvent(QShowEvent* Event) override;
    // Esc presses OK (its cancel button); only the window frame closes without OK.
    void keyPressEvent(QKeyEvent* Event) override;
};

// Opens an address for the notice's "Visit Site" (the main window's; the desktop's when none).
extern std::function<void(const QString& Url)> UpdateNoticeOpenUrl;

// Shows the notice modally over Owner: Caption (the default when empty), Text and the page
// address Url. True when it closes with OK (also by Esc), false when closed by its frame.
bool ShowUpdateNotice(QWidget* Owner, const QString& Caption, const QString& Text, const QString& Url);

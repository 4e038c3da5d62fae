#pragma once
// The splash window (TSplashFrm): a borderless window, always on top and centred on the screen,
// that shows the product logo, the version, the notice of rights and the maker while the program
// starts. The start-up code writes its status line (LblStatus) and frees it once the main window
// exists.
#include <QImage>
#include <QWidget>

class QLabel;

// The steps of start-up whose status line the splash shows.
enum TSplashStep : quint8 { ssPreparing, ssReadingSettings, ssCheckingSystem, ssCheckingODBC, ssLoadingRepositories };
// The status text of a step in the program's language.
QString SplashStepText(TSplashStep Step);

// The product logo: the product name on a gradient band, 201 x 49 pixels.
QImage ProductLogo();

class TSplashFrm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashFrm(QWidget* AOwner = nullptr);

    QLabel* Image1;
    QLabel* Label6;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* LblStatus;

    void FormCreate();
    // Shows Text in the status line and repaints the window at once.
    void SetStatus(const QString& Text);
    void SetStatus(TSplashStep Step) { SetStatus(SplashStepText(Step)); }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void FormPaint(QPainter& Canvas);
};

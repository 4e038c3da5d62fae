#include "Splash.h"

#include "AppIdentity.h"
#include "kmGdiText.h"
#include "kmLang.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

// The switch has no default branch; a value outside the listed steps falls through to the empty
// string at the end.
QString SplashStepText(TSplashStep Step)
{
    switch (Step) {
    case ssPreparing:
        return GetLangStrDef(46110, QStringLiteral("Preparing..."));
    case ssReadingSettings:
        return GetLangStrDef(46111, QStringLiteral("Reading settings..."));
    case ssCheckingSystem:
        return GetLangStrDef(46112, QStringLiteral("Checking system..."));
    case ssCheckingODBC:
        return GetLangStrDef(46113, QStringLiteral("Checking ODBC data source..."));
    case ssLoadingRepositories:
        return GetLangStrDef(46114, QStringLiteral("Loading repositories..."));
    }
    return QString();
}

// Draws the logo in code, so no image file is needed. The size matches the fixed size of Image1,
// which shows it unscaled.
QImage ProductLogo()
{
    QImage Logo(201, 49, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting; the area around
    // the rounded band then stays see-through.
    Logo.fill(Qt::transparent);
    QPainter P(&Logo);
    P.setRenderHint(QPainter::Antialiasing);
    QLinearGradient Band(0, 0, 201, 0);
    Band.setColorAt(0, QColor(0, 0, 128));
    Band.setColorAt(1, QColor(40, 110, 200));
    P.setPen(Qt::NoPen);
    P.setBrush(Band);
    P.drawRoundedRect(QRectF(0.5, 4.5, 200, 40), 8, 8);
    P.setPen(Qt::white);
    P.setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -26, true));
    P.drawText(QRect(0, 4, 201, 41), Qt::AlignCenter, ProductName());
    return Logo;
}

TSplashFrm::TSplashFrm(QWidget* AOwner)
    : QWidget(AOwner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashFrm"));
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    setFixedSize(344, 238);
    // A light face of its own, so that the navy frame and the texts read on any palette.
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QColor(240, 240, 240));
    Pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    setPalette(Pal);
    setAutoFillBackground(true);

    auto Make = [this](const char* Name) {
        auto* L = new QLabel(this);
        L->setObjectName(QString::fromLatin1(Name));
        L->setAlignment(Qt::AlignHCenter);
        return L;
    };
    Image1 = Make("Image1");
    Image1->setFixedSize(201, 49);
    Label6 = Make("Label6");
    // Impact where it is installed, else a sans-serif face (never a symbol font).
    QFont VersionFont = kmGdi::CreateGdiFont(QStringLiteral("Impact"), -24, true);
    // The families are tried in this order, and the style hint guides the choice if none is
    // installed.
    VersionFont.setFamilies({QStringLiteral("Impact"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    VersionFont.setStyleHint(QFont::SansSerif);
    Label6->setFont(VersionFont);
    Label3 = Make("Label3");
    Label4 = Make("Label4");
    LblStatus = Make("LblStatus");

    auto* Box = new QVBoxLayout(this);
    Box->setContentsMargins(12, 20, 12, 14);
    Box->addWidget(Image1, 0, Qt::AlignHCenter);
    Box->addSpacing(6);
    Box->addWidget(Label6);
    Box->addStretch();
    Box->addWidget(Label3);
    Box->addWidget(Label4);
    Box->addSpacing(10);
    Box->addWidget(LblStatus);

    FormCreate();
    // Centred on the screen.
    if (const QScreen* S = QGuiApplication::primaryScreen())
        move(S->availableGeometry().center() - rect().center());
}

void TSplashFrm::FormCreate()
{
    Image1->setPixmap(QPixmap::fromImage(ProductLogo()));
    Label6->setText(ProgramVersion());
    Label3->setText(GetLangStrDef(46109, QStringLiteral("Copyright \u00A9")) + u' ' + ProductYears + u' ' +
                    RightsHolder);
    Label4->setText(MakerName);
    raise();
    activateWindow();
}

// repaint() draws immediately, whereas update() would wait for the event loop and the text could
// stay unseen while the caller is busy.
void TSplashFrm::SetStatus(const QString& Text)
{
    LblStatus->setText(Text);
    repaint();
}

void TSplashFrm::paintEvent(QPaintEvent* Event)
{
    QWidget::paintEvent(Event);
    QPainter Canvas(this);
    FormPaint(Canvas);
}

void TSplashFrm::FormPaint(QPainter& Canvas)
{
    // A navy frame three pixels wide along the edge of the client area.
    Canvas.setPen(QColor(0, 0, 128));
    Canvas.setBrush(Qt::NoBrush);
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle's width and height.
    // For the 344 by 238 window the first rectangle is therefore 343 by 237, so its right and
    // bottom edges stay visible. Each pass then moves in by one pixel, giving rings at offsets 0,
    // 1 and 2.
    QRect R = rect().adjusted(0, 0, -1, -1);
    for (int I = 0; I < 3; ++I) {
        Canvas.drawRect(R);
        R.adjust(1, 1, -1, -1);
    }
}

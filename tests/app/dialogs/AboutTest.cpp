// The About box and the splash window, driven as a user meets them.
#include <gtest/gtest.h>

#include "About.h"
#include "AppIdentity.h"
#include "KMButton.h"
#include "Splash.h"
#include "Unit1.h"
#include "kmLang.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

namespace {

// Receives the addresses that the desktop would open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Handlers are registered for the whole process, one per scheme. Open is called by its name
    // through the meta-object, so it must stay a public slot of a class with Q_OBJECT.
    TUrlCatcher()
    {
        for (const char* Scheme : {"https", "http", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(Scheme), this, "Open");
    }
    ~TUrlCatcher() override
    {
        // The schemes here must match those of the constructor, or a handler would go on naming
        // this object after it is gone.
        for (const char* Scheme : {"https", "http", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(Scheme));
    }
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl& Url) { Opened.append(Url); }
};

// Loads the pack of a language from the build's program folder and goes back to English after.
class LanguageScope {
public:
    explicit LanguageScope(qint32 Index)
    {
        // The folder is set before the pack is loaded from it, and LanguageIndex then takes what
        // the local variable holds after the call.
        SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
        qint32 I = Index;
        Loaded = LoadLanguagePack(false, I);
        LanguageIndex = I;
    }
    ~LanguageScope()
    {
        // English is loaded while the program folder still points at the build. Clearing the
        // folder comes last for that reason.
        qint32 I = 0;
        LoadLanguagePack(false, I);
        LanguageIndex = 0;
        SetProgramFolder(QString());
    }
    // The constructor reports a failed load only here, so a test asserts this before it compares
    // translated texts.
    bool Loaded = false;
};

} // namespace

TEST(AboutBox, LinkAddressesFollowTheLanguage)
{
    // Each row is one call. In these rows index 1 adds "/ua" to a site address, indexes 2 and 5
    // end it with "/", and index 0 adds no path. A slash already there is not doubled, a mail
    // address only gets "mailto:", and a foreign host gets no language part.
    struct Case {
        const char* Text;
        qint32 Lang;
        const char* Expected;
    } Cases[] = {
        {"www.kestrimund.example", 0, "https://www.kestrimund.example"},
        {"www.kestrimund.example", 1, "https://www.kestrimund.example/ua"},
        {"www.kestrimund.example/", 1, "https://www.kestrimund.example/ua"},
        {"www.kestrimund.example", 2, "https://www.kestrimund.example/"},
        {"www.kexvorant.example", 5, "https://www.kexvorant.example/"},
        {"https://www.kestrimund.example", 0, "https://www.kestrimund.example"},
        {"https://www.kestrimund.example/", 2, "https://www.kestrimund.example/"},
        {"support@kexvorant.example", 0, "mailto:support@kexvorant.example"},
        {"support@kexvorant.example", 1, "mailto:support@kexvorant.example"},
        {"www.qt.io", 1, "https://www.qt.io"},
        // A fragment at the very start is no host of the sites.
        {"kestrimund.example", 2, "kestrimund.example"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AboutLinkAddress(QString::fromLatin1(C.Text), C.Lang).toStdString(), C.Expected)
            << C.Text << " in language " << C.Lang;
}

TEST(AboutBox, ShowsIdentityCopiesSystemInfoAndOpensLinks)
{
    // The pack is loaded before the form is made, because the texts are read right after
    // construction.
    LanguageScope Ukrainian(1);
    ASSERT_TRUE(Ukrainian.Loaded);
    TAboutFrm Frm;
    EXPECT_EQ(Frm.windowTitle(), QStringLiteral("Про програму..."));
    EXPECT_EQ(Frm.Label1->text(), ProductName() + u' ' + ProgramVersion() + QStringLiteral(" 64-bit"));
    EXPECT_TRUE(Frm.Label7->text().startsWith(GetLangStr(40018) + QStringLiteral(": ")));
    EXPECT_EQ(Frm.PageControl1->count(), 3);
    EXPECT_EQ(Frm.PageControl1->currentIndex(), 0);
    // The three captions are consecutive texts: tab 0 has 46101, tab 2 has 46103.
    for (int I = 0; I < 3; ++I)
        EXPECT_EQ(Frm.PageControl1->tabText(I), GetLangStr(46101 + I));
    EXPECT_EQ(Frm.CopyBtn->text(), GetLangStr(514));

    // The copy button puts the two lines of the system information on the clipboard.
    Frm.show();
    Frm.PageControl1->setCurrentIndex(2);
    // With the clipboard emptied first, the text read below can come only from the click.
    QApplication::clipboard()->clear();
    QTest::mouseClick(Frm.CopyBtn, Qt::LeftButton);
    const QStringList Lines = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(Lines.size(), 2);
    EXPECT_TRUE(Lines[0].startsWith(QStringLiteral("ADO:  "))) << Lines[0].toStdString();
    EXPECT_TRUE(Lines[1].startsWith(QStringLiteral("ODBC: "))) << Lines[1].toStdString();

    // Clicking a link opens its address; the product's site in Ukrainian gets "/ua".
    TUrlCatcher Catcher;
    Frm.PageControl1->setCurrentIndex(0);
    QTest::mouseClick(Frm.Label2, Qt::LeftButton);
    QTest::mouseClick(Frm.Label19, Qt::LeftButton);
    // This link is opened from the keyboard, the two before it with the mouse. The catcher keeps
    // the order, so entry 2 belongs to this one.
    Frm.Label18->setFocus();
    QTest::keyClick(Frm.Label18, Qt::Key_Return);
    ASSERT_EQ(Catcher.Opened.size(), 3);
    EXPECT_EQ(Catcher.Opened[0].toString(), QStringLiteral("https://www.kestrimund.example/ua"));
    EXPECT_EQ(Catcher.Opened[1].toString(), QStringLiteral("mailto:") + MakerEmail);
    EXPECT_EQ(Catcher.Opened[2].toString(), QStringLiteral("https://www.kexvorant.example/ua"));
}

TEST(AboutBox, ProgramIconOrNone)
{
    // The icon belongs to the application, not to a form, so the old one is kept and put back at
    // the end.
    const QIcon Saved = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon());
    {
        TAboutFrm Frm;
        EXPECT_TRUE(Frm.Image1->pixmap().isNull()) << "no icon leaves the picture empty";
    }
    // The middle pixel of a plain red picture is compared, so the edges play no part. A new form
    // is made after the icon is set.
    QPixmap Red(32, 32);
    Red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(Red));
    {
        TAboutFrm Frm;
        ASSERT_FALSE(Frm.Image1->pixmap().isNull());
        EXPECT_EQ(Frm.Image1->pixmap().toImage().pixelColor(16, 16), QColor(Qt::red));
    }
    QApplication::setWindowIcon(Saved);
}

TEST(AboutBox, OkAndEscapeClose)
{
    // Each key gets a form of its own, since the key before has closed the last one. The key is
    // sent to the form, while the focus is on the button.
    for (int Key : {Qt::Key_Escape, Qt::Key_Return}) {
        TAboutFrm Frm;
        Frm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frm));
        Frm.OKBtn->setFocus();
        QTest::keyClick(&Frm, Qt::Key(Key));
        EXPECT_FALSE(Frm.isVisible()) << "key " << Key;
    }
}

TEST(SplashWindow, FrameTextsAndStatus)
{
    LanguageScope German(2);
    ASSERT_TRUE(German.Loaded);
    TSplashFrm Frm;
    EXPECT_TRUE(Frm.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(Frm.windowFlags() & Qt::WindowStaysOnTopHint);
    // The edge checks below count from this size: the last column is 343 and the last row 237.
    EXPECT_EQ(Frm.size(), QSize(344, 238));
    EXPECT_EQ(Frm.Label6->text(), ProgramVersion());
    EXPECT_TRUE(Frm.Label3->text().contains(ProductYears));
    EXPECT_EQ(Frm.Label4->text(), MakerName);
    Frm.show();
    Frm.SetStatus(ssLoadingRepositories);
    EXPECT_EQ(Frm.LblStatus->text(), QStringLiteral("Ablagen werden geladen..."));

    // A navy frame three pixels wide, then the face.
    const QImage Img = Frm.grab().toImage();
    const QColor Navy(0, 0, 128);
    // For I = 2 the pixels are column 2, column 341 and row 235. Row 100 and column 170 lie well
    // away from the corners.
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Img.pixelColor(I, 100), Navy) << "left edge, pixel " << I;
        EXPECT_EQ(Img.pixelColor(343 - I, 100), Navy) << "right edge, pixel " << I;
        EXPECT_EQ(Img.pixelColor(170, 237 - I), Navy) << "bottom edge, pixel " << I;
    }
    // Column 3 is the fourth pixel from the left, so a frame wider than three pixels fails here.
    EXPECT_NE(Img.pixelColor(3, 100), Navy);
    // The logo shows the product name in white on its band.
    EXPECT_FALSE(Frm.Image1->pixmap().isNull());
}

#include "AboutTest.moc"

// The preview as a window of its own on a real X server: it formats the invoices, takes keys and
// the wheel, closes with Esc and keeps its placement.
#include <gtest/gtest.h>

#include "KMButton.h"
#include "KMReport.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmSettingsStore.h"
#include "kmTestSupport.h"
#include "repview.h"
#include "../dialogs/DialogTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

KM_CHILD_TEST(PreviewXChild, SeparateWindow)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    LoadStartupValues(false);
    auto* Form = new TForm1();
    Form1 = Form;
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    const QString File = QDir::cleanPath(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/invoices.dtt"));
    Form->SetDirectory(QFileInfo(File).absolutePath());
    ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName()));
    EXPECT_FALSE(MainReport->Modified()) << "loaded";
    Settings.IntegratedPreview = false;

    bool Checked = false;
    // The separate preview is modal; the driver below acts on it once it has formatted.
    apptest::TExpectDialog<TPreviewFrm> Expected;
    QTimer Driver;
    Driver.setInterval(20);
    QObject::connect(&Driver, &QTimer::timeout, [&] {
        TPreviewFrm* P = PreviewFrm;
        if (Checked || !P || P->Formatting || !P->isVisible())
            return;
        Checked = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(P));
        EXPECT_TRUE(P->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(P->isModal());
        P->activateWindow();
        QTest::keyClick(P->ScrollBox, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(P->ZoomFactor, 75);
        QTest::keyClick(P->ScrollBox, Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_EQ(P->ZoomFactor, 100);
        P->NextBtn->Click();
        EXPECT_EQ(P->CurPage, 2);
        EXPECT_EQ(P->StatusBar->Panel(2).Text,
                  QStringLiteral("Page 2 of %1").arg(MainReport->PageCount()));
        P->setGeometry(QRect(30, 40, 640, 480));
        QCoreApplication::processEvents();
        QTest::keyClick(P->ScrollBox, Qt::Key_Escape);
    });
    Driver.start();
    Form->RunPreview(retNone, QString());
    Driver.stop();
    EXPECT_TRUE(Checked);
    EXPECT_TRUE(PreviewFrm.isNull());
    EXPECT_FALSE(MainReport->InPreview());
    EXPECT_FALSE(MainReport->Modified()) << "previewed";
    TkmSettingsStore Store;
    EXPECT_TRUE(Store.ValueExists(QStringLiteral("Placement"), QStringLiteral("RPreviewLeft")));
    EXPECT_GE(Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("RPreviewRight"), 0) -
                  Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("RPreviewLeft"), 0),
              543);
    Form->close();
    delete Form;
    Form1 = nullptr;
    CloseAllHelp();
}

TEST(PreviewX, SeparateWindowUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    kmtest::ScratchDir Config;
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("PreviewXChild", "SeparateWindow");
    qputenv("XDG_CONFIG_HOME", Saved);
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// The pictures the windows' picture runs make for looking at them (the Shots entry points of the
// dialog and main window tests): each run under Xvfb ends without a failure and leaves pictures
// that show their windows (the picture helper fails a run whose window drew nothing).
#include <gtest/gtest.h>

#include "kmTestSupport.h"

#include <QDir>
#include <QImage>

TEST(Shots, EachPictureRunShowsItsWindows)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    for (const char* Suite : {"MainWindowXChild", "OpenDialogXChild", "AddWizardXChild", "RepositoryDialogsXChild"}) {
        SCOPED_TRACE(Suite);
        kmtest::ScratchDir Shots;
        kmtest::ScratchDir Config;
        const kmtest::ScopedEnv Dir("KM_SHOT_DIR", Shots.path());
        const kmtest::ScopedEnv Home("XDG_CONFIG_HOME", Config.path());
        const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb(Suite, "Shots");
        ASSERT_TRUE(R.started);
        EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
        EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
        const QStringList Pictures = QDir(Shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
        EXPECT_FALSE(Pictures.isEmpty());
        for (const QString& P : Pictures)
            EXPECT_FALSE(QImage(QDir(Shots.path()).filePath(P)).isNull()) << P.toStdString();
    }
}

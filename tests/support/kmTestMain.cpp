// Entry point of every test program: one application object for the whole run, offscreen and
// pinned to 96 dpi so that pixel results do not depend on the machine. Libraries that must not
// need widgets are tested under a QGuiApplication, so that a widget they create fails; the
// tests of widget targets are built with KM_TEST_WIDGETS and get a QApplication.
#ifdef KM_TEST_WIDGETS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    ::testing::InitGoogleTest(&argc, argv);
    TTestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// Entry point of every test program: one application object for the whole run, offscreen and
// pinned to 96 dpi so that pixel results do not depend on the machine. Libraries that must not
// need widgets are tested under a QGuiApplication, so that a widget they create fails; the
// tests of widget targets get a QApplication (kmTestApp.h: the program links the one or the
// other maker, so this file is compiled once for all test programs).
#include "kmTestApp.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <dlfcn.h>

namespace {

// ODBC drivers are unloaded when their last connection closes, taking unixODBC's configuration
// library with them; the caches that library keeps would then be reported as leaks of unknown
// code. Keeping those libraries loaded lets the leak checker name them, so that the suppression
// file can tell their leaks from ours.
void KeepOdbcLibrariesLoaded()
{
    // A library that is not installed is simply not kept.
    for (const char* Path : {"libodbcinst.so.2", "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                             "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so",
                             "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"})
        dlopen(Path, RTLD_NOW | RTLD_NODELETE);
}

} // namespace

int main(int argc, char** argv)
{
    KeepOdbcLibrariesLoaded();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    ::testing::InitGoogleTest(&argc, argv);
    const std::unique_ptr<QGuiApplication> App = kmtest::MakeTestApplication(argc, argv);
    return RUN_ALL_TESTS();
}

// Entry point of every test program: one application object for the whole run, offscreen and
// pinned to 96 dpi so that pixel results do not depend on the machine. Libraries that must not
// need widgets are tested under a QGuiApplication, so that a widget they create fails; the
// tests of widget targets are built with KM_TEST_WIDGETS and get a QApplication. The start-up
// services of the program run as they do in the program, right after the application object.
#ifdef KM_TEST_WIDGETS
#include <QApplication>
#include <QStyle>
using TTestApplication = QApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif
#include "kmTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <memory>
#include <vector>
// The start-up services of the program for the programs whose libraries have them: the faces
// that forms and templates name, the user's format settings, Qt's translations. Layout and
// pixel expectations are measured on the faces the program itself lays text out in.
#if __has_include("kmAppInit.h")
#include "kmAppInit.h"
#define KM_TEST_INIT_SERVICES() InitAppServices()
#elif __has_include("kmPlatformInit.h")
#include "kmPlatformInit.h"
#define KM_TEST_INIT_SERVICES() InitPlatformServices()
#else
#define KM_TEST_INIT_SERVICES() ((void)0)
#endif
// The printer object of the process, in the programs that link the printing library.
#if __has_include("kmPrinter.h")
#include "kmPrinter.h"
#define KM_TEST_HAS_PRINTER 1
#endif
// The language of the program's texts and the folder its packs are read from, in the programs
// that link the language library.
#if __has_include("kmLang.h")
#include "kmLang.h"
#define KM_TEST_HAS_LANG 1
#endif
// The program's settings and the values its command line and its windows keep for the whole
// process, in the program's own test program.
#if __has_include("kmProgramSettings.h")
#include "kmProgramSettings.h"
#define KM_TEST_HAS_PROGRAM_SETTINGS 1
#endif
#if __has_include("kmPreviewHost.h")
#include "kmPreviewHost.h"
#define KM_TEST_HAS_COMMAND_LINE 1
#endif
#if __has_include("kmFormUtils.h") && __has_include("kmConnAttrGrid.h")
#include "kmConnAttrGrid.h"
#include "kmDBConnection.h"
#include "kmFormUtils.h"
#define KM_TEST_HAS_FORM_UTILS 1
#endif
#include <QCryptographicHash>
// As in the program, fontconfig starts reading its configuration before the application object.
#if __has_include("kmGdiFonts.h")
#include "kmGdiFonts.h"
#define KM_TEST_BEGIN_FONTS() kmGdi::BeginRegisteringProgramFonts()
#else
#define KM_TEST_BEGIN_FONTS() ((void)0)
#endif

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

#ifdef KM_TEST_HAS_PRINTER
// The one printer object of the process holds the queue a test selected and that queue's
// settings (paper, orientation, copies). After each test it forgets them, as a fresh process
// starts: the next test finds the default queue with its default settings, whichever tests ran
// before it.
class PrinterResetListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override { Printer().Refresh(); }
};
#endif

#ifdef KM_TEST_HAS_PROGRAM_SETTINGS
// The program's settings (read from the settings file when the main window starts, changed by
// its options and by tests) are those of the test's start again when it ends, as in a process
// of its own.
class ProgramSettingsResetListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { FStart = Settings; }
    void OnTestEnd(const ::testing::TestInfo&) override { Settings = FStart; }
private:
    TProgramSettings FStart;
};
#endif

// A password or another secret as a reading that shows whether it changed, never what it is.
[[maybe_unused]] QString SecretReading(const QString& Secret)
{
    if (Secret.isEmpty())
        return QStringLiteral("(none)");
    return QStringLiteral("(set, hash %1)")
        .arg(QString::fromLatin1(QCryptographicHash::hash(Secret.toUtf8(), QCryptographicHash::Sha1).toHex().left(8)));
}

// What a test may change in the process beyond what kmtest::LeftBehindListener reads itself.
std::vector<kmtest::LeftBehindListener::Probe> ProgramProbes()
{
    std::vector<kmtest::LeftBehindListener::Probe> Probes;
#ifdef KM_TEST_HAS_LANG
    Probes.push_back({"language index", [] { return QString::number(LanguageIndex); }});
    Probes.push_back({"program folder", [] { return ProgramFolder(); }});
    Probes.push_back({"started with parameters", [] { return QString::number(StartedWithParameters); }});
#endif
#ifdef KM_TEST_HAS_COMMAND_LINE
    Probes.push_back({"command-line run", [] { return QString::number(CmdLineRun); }});
    Probes.push_back({"command-line printer", [] { return CmdPrinterName; }});
    Probes.push_back({"command-line report password", [] { return SecretReading(CmdStaticPassword); }});
    Probes.push_back({"main report", [] { return QString::fromLatin1(MainReport ? "present" : "none"); }});
#endif
#ifdef KM_TEST_HAS_FORM_UTILS
    Probes.push_back({"main form", [] { return QString::fromLatin1(MainForm ? "present" : "none"); }});
    Probes.push_back({"program run from its command line", [] { return QString::number(CommandLineRun); }});
    Probes.push_back({"registered databases", [] {
        return kmConnAttrGrid::RegisteredConnections ? QString::number(kmConnAttrGrid::RegisteredConnections->Count()) : QStringLiteral("none");
    }});
#endif
#ifdef KM_TEST_WIDGETS
    Probes.push_back({"application style", [] { return QApplication::style()->name(); }});
#endif
    return Probes;
}

} // namespace

int main(int argc, char** argv)
{
    KeepOdbcLibrariesLoaded();
    // The program's settings go to a folder of this run's own unless the caller chose one: a test
    // that sets up no settings folder must not write the user's real settings.
    std::unique_ptr<QTemporaryDir> ConfigHome;
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) {
        ConfigHome = std::make_unique<QTemporaryDir>();
        if (ConfigHome->isValid())
            qputenv("XDG_CONFIG_HOME", ConfigHome->path().toLocal8Bit());
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new kmtest::PasswordEnvListener);
    ::testing::UnitTest::GetInstance()->listeners().Append(new kmtest::LeftBehindListener(ProgramProbes()));
#ifdef KM_TEST_HAS_PRINTER
    ::testing::UnitTest::GetInstance()->listeners().Append(new PrinterResetListener);
#endif
#ifdef KM_TEST_HAS_PROGRAM_SETTINGS
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramSettingsResetListener);
#endif
    KM_TEST_BEGIN_FONTS();
    TTestApplication app(argc, argv);
    KM_TEST_INIT_SERVICES();
    return RUN_ALL_TESTS();
}

#pragma once
// What the program's tests share: the program run as a process with a settings folder of its own,
// and the settings and workspace files of such a folder.
#include "AppIdentity.h"
#include "Prompt.h"
#include "kmDBConnection.h"
#include "kmLang.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPalette>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace apptest {

// The program of the build and the example report templates beside it.
inline QString ProgramFile() { return QStringLiteral(KM_PROGRAM_FILE); }
inline QString ExampleReport(const char* Name)
{
    return QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/") + QLatin1String(Name);
}
inline QString ExampleDb() { return QStringLiteral(KM_EXAMPLE_DB); }

// A configuration folder of its own (XDG_CONFIG_HOME of the program and of this process).
class TConfigDir {
public:
    TConfigDir()
    {
        FOld = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.path());
    }
    ~TConfigDir()
    {
        if (FOld.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FOld);
        // Settings written after this folder is gone go where they went before it, not into
        // a removed folder.
        const QString Before = FOld.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QString::fromLocal8Bit(FOld);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Before);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Before);
    }
    QString path() const { return FDir.path(); }
    // The settings file and the workspace file the program uses below this folder.
    QString SettingsFile() const { return FDir.path() + QStringLiteral("/Kexvorant/Kestrimund.conf"); }
    QString WorkspaceFile() const;

private:
    QTemporaryDir FDir;
    QByteArray FOld;
};

// Where every window test of the program starts: the build's program folder with its English
// pack, and message boxes answered by script instead of waiting for a person.
inline void EnterBuildProgramInEnglish()
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    InstallPromptServices();
    qint32 English = 0;
    LoadLanguagePack(false, English);
    LanguageIndex = 0;
}

// The pictures of the windows under a dark palette: the Fusion style with dark colours.
inline void UseDarkPalette()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette P;
    P.setColor(QPalette::Window, QColor(45, 45, 48));
    P.setColor(QPalette::WindowText, QColor(230, 230, 230));
    P.setColor(QPalette::Base, QColor(30, 30, 30));
    P.setColor(QPalette::AlternateBase, QColor(50, 50, 50));
    P.setColor(QPalette::Text, QColor(230, 230, 230));
    P.setColor(QPalette::Button, QColor(55, 55, 58));
    P.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    P.setColor(QPalette::Highlight, QColor(40, 90, 160));
    P.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(P);
}

// Points connection attributes, initialised for the server's engine and driver, at a test server:
// its host and port (for the InterBase engine "host/port" in one value), database, user (when it
// names one) and, WithPassword, password.
inline void SetServerParams(TConnectionAttrs& A, const kmtest::ServerInfo& S, bool WithPassword = true)
{
    if (A.DBInterface() == dbtIB) {
        A.SetParamValue(cprServer, S.host + QLatin1Char('/') + QString::number(S.port));
    } else {
        A.SetParamValue(cprServer, S.host);
        A.SetParamValue(cprPort, QString::number(S.port));
    }
    A.SetParamValue(cprDatabase, S.database);
    if (!S.user.isEmpty())
        A.SetParamValue(cprUserName, S.user);
    if (WithPassword)
        A.SetParamValue(cprPassword, S.password);
}

// A folder nobody may write into while Lock holds (until Unlock or the end of the object):
// without write permission, or for root (who writes anyway) with the immutable attribute.
class TWriteLock {
public:
    explicit TWriteLock(const QString& Folder) : FFolder(Folder) {}
    ~TWriteLock() { Unlock(); }
    TWriteLock(const TWriteLock&) = delete;
    TWriteLock& operator=(const TWriteLock&) = delete;
    // False when the folder could not be locked here.
    bool Lock()
    {
        if (!FImmutable)
            return chmod(FFolder.toLocal8Bit().constData(), 0500) == 0;
        return kmtest::RunProcess(QStringLiteral("chattr"), {QStringLiteral("+i"), FFolder}).exitCode == 0;
    }
    void Unlock()
    {
        if (FImmutable)
            kmtest::RunProcess(QStringLiteral("chattr"), {QStringLiteral("-i"), FFolder});
        else
            chmod(FFolder.toLocal8Bit().constData(), 0700);
    }

private:
    QString FFolder;
    bool FImmutable = geteuid() == 0;
};

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// The program run unattended with these arguments, offscreen, with the configuration folder.
// WorkDir, when given, is the program's current folder.
TRun RunProgram(const TConfigDir& Config, const QStringList& Args, int TimeoutMs = 180000,
                const QString& WorkDir = QString());

// Waits until the start of a shown main window has run: its repository listed (the caption
// names it) and the work that queued for the first row (loading its report) done.
inline bool WaitForStart(QWidget* MainWindow)
{
    if (!QTest::qWaitFor([MainWindow] { return MainWindow->windowTitle() != ProductName(); }, 20000))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

inline QByteArray FileBytes(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Saves a picture of a window to look at (File, a PNG), after the window's queued drawing. Fails
// the test when the picture is empty or of one colour (the window drew nothing) or cannot be
// written.
inline void SaveShot(QWidget* W, const QString& File)
{
    ASSERT_NE(W, nullptr) << File.toStdString();
    QCoreApplication::processEvents();
    const QImage Picture = W->grab().toImage();
    ASSERT_FALSE(Picture.isNull()) << File.toStdString();
    bool OneColour = true;
    const QRgb First = Picture.pixel(0, 0);
    for (int Y = 0; Y < Picture.height() && OneColour; ++Y)
        for (int X = 0; X < Picture.width() && OneColour; ++X)
            OneColour = Picture.pixel(X, Y) == First;
    EXPECT_FALSE(OneColour) << File.toStdString() << " shows nothing";
    EXPECT_TRUE(Picture.save(File)) << File.toStdString();
}

} // namespace apptest

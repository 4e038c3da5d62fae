#pragma once
// What the program's tests share: the program run as a process with a settings folder of its own,
// and the settings and workspace files of such a folder.
#include "Prompt.h"
#include "kmLang.h"
#include "kmTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// The program run unattended with these arguments, offscreen, with the configuration folder.
TRun RunProgram(const TConfigDir& Config, const QStringList& Args, int TimeoutMs = 180000);

inline QByteArray FileBytes(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace apptest

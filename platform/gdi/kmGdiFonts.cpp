#include "kmGdiFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>

#include <fontconfig/fontconfig.h>

#include <thread>

namespace kmGdi {

namespace {

// The faces in fonts-wine: file name and family.
struct TFaceFile {
    const char* File;
    const char* Family;
};
const TFaceFile FaceFiles[] = {{"tahoma.ttf", "Tahoma"}, {"tahomabd.ttf", "Tahoma"}};

// fonts-wine's MS Sans Serif holds bitmaps of three sizes only (13, 16 and 20 pixels), which
// Debian's fontconfig refuses on purpose: at a scale factor of 2, on a printer or in a PDF such a
// face cannot give the size asked for. The name goes to Tahoma, the outline face that took its
// place in dialogs and whose metrics are close to it, in Qt's font matching and fontconfig's
// alike. The faces that templates name most (Arial, Times New Roman, Courier New) go to the
// Liberation faces, which have their metrics, so that text keeps its line breaks and widths.
const char* const Aliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>MS Sans Serif</family>
    <prefer><family>Tahoma</family></prefer>
  </alias>
  <alias binding="same">
    <family>Arial</family>
    <accept><family>Liberation Sans</family></accept>
  </alias>
  <alias binding="same">
    <family>Times New Roman</family>
    <accept><family>Liberation Serif</family></accept>
  </alias>
  <alias binding="same">
    <family>Courier New</family>
    <accept><family>Liberation Mono</family></accept>
  </alias>
</fontconfig>
)";

// The file of a face in the folders, or an empty text.
QString FindFaceFile(const char* Name)
{
    for (const QString& Folder : ProgramFontFolders()) {
        const QString Path = QDir(Folder).filePath(QLatin1String(Name));
        if (QFileInfo(Path).isFile())
            return Path;
    }
    return {};
}

QMutex RegisterLock;
bool FontconfigDone = false;
bool QtDone = false;

// The thread of BeginRegisteringProgramFonts, joined by RegisterProgramFonts or at the end of the
// process (a run that ends before its window still waits for it, rather than ending with a
// thread that runs).
struct TFontconfigThread {
    std::thread Thread;
    ~TFontconfigThread()
    {
        if (Thread.joinable())
            Thread.join();
    }
};
TFontconfigThread FontconfigThread;

// The application set of fontconfig's current configuration: font matching (the PDF writer) and
// the list Qt builds its font database from both include it.
void RegisterWithFontconfig()
{
    if (!FcInit())
        return;
    const QStringList Files = ProgramFontFiles();
    for (const QString& File : Files)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(QFile::encodeName(File).constData()));
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(Aliases), FcFalse);
}

} // namespace

QStringList ProgramFontFolders()
{
    return {QStringLiteral("/usr/share/wine/fonts")};
}

QStringList ProgramFontFiles()
{
    QStringList Files;
    for (const TFaceFile& F : FaceFiles) {
        const QString Path = FindFaceFile(F.File);
        if (!Path.isEmpty())
            Files << Path;
    }
    return Files;
}

void BeginRegisteringProgramFonts()
{
    QMutexLocker Guard(&RegisterLock);
    if (FontconfigDone || FontconfigThread.Thread.joinable())
        return;
    // Only the loading runs beside the main thread: fontconfig makes its first configuration
    // once whichever thread asks first, while the faces and names are added to it on the main
    // thread, where a platform theme may already be matching fonts.
    FontconfigThread.Thread = std::thread([] { FcInit(); });
}

void RegisterProgramFonts()
{
    QMutexLocker Guard(&RegisterLock);
    if (FontconfigThread.Thread.joinable())
        FontconfigThread.Thread.join();
    if (!FontconfigDone) {
        FontconfigDone = true;
        RegisterWithFontconfig();
    }
    if (QtDone || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QtDone = true;
    // Qt's font database reads fontconfig's list once; when it was read before the faces were
    // added, they are added to it here.
    const QStringList Families = QFontDatabase::families();
    for (const TFaceFile& F : FaceFiles) {
        if (Families.contains(QLatin1String(F.Family)))
            continue;
        const QString Path = FindFaceFile(F.File);
        if (!Path.isEmpty())
            QFontDatabase::addApplicationFont(Path);
    }
}

} // namespace kmGdi

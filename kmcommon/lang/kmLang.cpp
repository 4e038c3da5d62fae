/*
 * Keeps one map of numbered texts in memory and answers text lookups from it. Loading turns a
 * language index into a file name, reads and parses that file, fills its gaps from English and
 * only then swaps the map, after which Qt's translators follow. Lookups before the first load or
 * after unloading give empty texts, which GetLangStrDef replaces by the caller's default. The
 * settings folder is resolved in steps: Qt's standard path, then the environment, then the program
 * folder.
 */
#include "kmLang.h"

#include "kmAppInit.h"
#include "kmFileUtils.h"
#include "kmLangPack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>
#include <memory>

qint32 LanguageIndex = 0;
QString LanguageFileName;
bool StartedWithParameters = false;
std::function<void(const QString& Text)> OnLanguagePackMessage;

namespace {

// The loaded pack; null while none is loaded.
std::unique_ptr<TLanguageTexts> LanguageModule;
QString ProgramFolderOverride;

void ShowLoaderMessage(const QString& Text)
{
    // An unattended run gets neither the handler's message nor the log line from here; the caller
    // learns of the failure through the false result.
    if (StartedWithParameters)
        return;
    if (OnLanguagePackMessage)
        OnLanguagePackMessage(Text);
    else
        qWarning().noquote() << Text;
}

} // namespace

QString LanguagePackFileName(qint32 LangIndex)
{
    switch (LangIndex) {
    case 1: return QStringLiteral("ukrainian.lng");
    case 2: return QStringLiteral("german.lng");
    case 3: return QStringLiteral("polish.lng");
    case 4: return QStringLiteral("french.lng");
    case 5: return QStringLiteral("spanish.lng");
    default: return QStringLiteral("english.lng");
    }
}

QString ProgramFolder()
{
    if (!ProgramFolderOverride.isEmpty())
        return ProgramFolderOverride;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

void SetProgramFolder(const QString& Folder)
{
    ProgramFolderOverride = Folder;
}

bool LoadLanguagePack(bool AllowFallback, qint32& LangIndex)
{
    LanguageFileName = LanguagePackFileName(LangIndex);
    const QString Folder = AppendBackslash(ProgramFolder());
    QString Path = Folder + LanguageFileName;
    if (!QFileInfo(Path).isFile()) {
        ShowLoaderMessage(GetLangStr(28) + QStringLiteral("\r\n\"") + Path + QLatin1Char('"'));
        const QString Fallback = Folder + QStringLiteral("english.lng");
        // English steps in only while no pack is loaded; otherwise a missing file leaves the pack
        // in use and LangIndex as they are. Index 0 is excluded because the missing file is then
        // English itself.
        if (LangIndex != 0 && !LanguageModule && AllowFallback && QFileInfo(Fallback).isFile()) {
            LangIndex = 0;
            Path = Fallback;
        } else {
            return false;
        }
    }
    // The new pack replaces the one in use only once it has been read completely: a damaged or
    // unreadable file leaves the current texts in place.
    QByteArray Data;
    QString Problem;
    std::optional<TLanguageTexts> Texts;
    if (ReadBoundedFile(Path, MaxLanguagePackSize, Data, Problem))
        Texts = ParseLanguagePack(Data, Problem);
    if (!Texts) {
        // The parser's reason goes to the log even in a run with parameters, where
        // ShowLoaderMessage stays silent.
        qWarning().noquote() << "Language pack" << Path << "refused:" << Problem;
        ShowLoaderMessage(QStringLiteral("Unable to load the file:\r\n") + Path);
        return false;
    }
    // A text the pack lacks is taken from the English pack, which holds every text.
    const QString English = Folder + QStringLiteral("english.lng");
    // Path may already be the English fallback here, so the test looks at the file really read and
    // not at LanguageFileName.
    if (QFileInfo(Path).fileName() != QLatin1String("english.lng") && QFileInfo(English).isFile()) {
        QByteArray EnglishData;
        QString Ignored;
        // A failure with the English file is not reported: the chosen pack has been parsed already
        // and is used with its gaps.
        if (ReadBoundedFile(English, MaxLanguagePackSize, EnglishData, Ignored))
            if (auto EnglishTexts = ParseLanguagePack(EnglishData, Ignored))
                for (auto It = EnglishTexts->cbegin(); It != EnglishTexts->cend(); ++It)
                    Texts->insert(It.key(), Texts->value(It.key(), It.value()));
    }
    LanguageModule = std::make_unique<TLanguageTexts>(std::move(*Texts));
    // Qt's own texts (file dialogs, context menus, the calendar) follow the pack.
    ApplyQtTranslations(QFileInfo(Path).fileName());
    return true;
}

bool LanguagePackLoaded()
{
    return LanguageModule != nullptr;
}

void UnloadLanguagePack()
{
    // Only the texts go; LanguageFileName, LanguageIndex and the installed Qt translators keep
    // their state.
    LanguageModule.reset();
}

QString GetLangStr(qint32 Id)
{
    if (!LanguageModule)
        return QString();
    return LanguageModule->value(Id);
}

QString GetLangStrDef(qint32 Id, const QString& Default)
{
    const QString Text = GetLangStr(Id);
    return Text.isEmpty() ? Default : Text;
}

namespace {
// The file helpers below the language unit take their words from the packs too.
[[maybe_unused]] const bool FileMessagesFromPacks = (FileMessageText = &GetLangStrDef, true);
} // namespace

QString GetSpecialFolderPath(qint32 CSIDL)
{
    QStandardPaths::StandardLocation Location;
    switch (CSIDL) {
    case CSIDL_DESKTOP: Location = QStandardPaths::DesktopLocation; break;
    case CSIDL_PERSONAL: Location = QStandardPaths::DocumentsLocation; break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: Location = QStandardPaths::GenericConfigLocation; break;
    case CSIDL_MYPICTURES: Location = QStandardPaths::PicturesLocation; break;
    default: return QString();
    }
    const QString Path = QStandardPaths::writableLocation(Location);
    // An empty path is not absolute, so a location that Qt cannot name gives an empty result as
    // well.
    return QDir::isAbsolutePath(Path) ? QDir::cleanPath(Path) : QString();
}

QString ReadShellFolderValue(const QString& ValueName)
{
    QString Value;
    if (ValueName.compare(QLatin1String("Local AppData"), Qt::CaseInsensitive) == 0
        || ValueName.compare(QLatin1String("AppData"), Qt::CaseInsensitive) == 0)
        Value = qEnvironmentVariable("XDG_CONFIG_HOME");
    else if (ValueName.compare(QLatin1String("Personal"), Qt::CaseInsensitive) == 0)
        Value = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
    else if (ValueName.compare(QLatin1String("Desktop"), Qt::CaseInsensitive) == 0)
        Value = qEnvironmentVariable("XDG_DESKTOP_DIR");
    return QDir::isAbsolutePath(Value) ? QDir::cleanPath(Value) : QString();
}

QString GetSettingsFolder(qint32 MajorVersion)
{
    QString Base = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA);
    if (Base.isEmpty())
        Base = ReadShellFolderValue(QStringLiteral("Local AppData"));
    // Only the per-user path carries the version: major version 5 ends in "/5/Settings", while the
    // program folder gets "Settings" directly.
    QString Folder;
    if (!Base.isEmpty())
        Folder = AppendBackslash(Base) + QStringLiteral("Kexvorant/Kestrimund (64-bit)/") + QString::number(MajorVersion)
                 + QLatin1Char('/');
    else
        Folder = AppendBackslash(ProgramFolder());
    return Folder + QStringLiteral("Settings");
}

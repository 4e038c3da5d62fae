#pragma once
// Language packs, language strings and the settings folder.
//
// Every text the program shows comes by number from the language pack of the chosen language,
// a file beside the program (kmLangPack.h describes its form). LoadLanguagePack picks and loads
// it; GetLangStr fetches a text; GetSettingsFolder names the per-user settings folder.
#include <QString>
#include <functional>

// The current language: 0 English, 1 Ukrainian, 2 German, 3 Polish, 4 French, 5 Spanish.
extern qint32 LanguageIndex;
// The file name (without folder) chosen by the last LoadLanguagePack, also when it failed.
extern QString LanguageFileName;
// Set by start-up when the program runs with command-line parameters (an unattended print or
// export): the loader then shows no message.
extern bool StartedWithParameters;
// Shows a message of the loader (an error box in the program); without it the message goes to
// the log. The controls library installs the message box here.
extern std::function<void(const QString& Text)> OnLanguagePackMessage;

// The number of languages and the pack file name of an index ("english.lng" for any index
// outside 1..5).
constexpr qint32 LanguageCount = 6;
QString LanguagePackFileName(qint32 LangIndex);

// The folder of the program file, where the packs and the help pages lie; SetProgramFolder
// overrides it (an empty text goes back to the program's own folder).
QString ProgramFolder();
void SetProgramFolder(const QString& Folder);

// Loads the pack of LangIndex from the program folder; true when a pack was loaded. A missing
// file is reported (language string 28 and the quoted path) and, with AllowFallback while no
// pack is loaded yet and "english.lng" exists, English is loaded instead and LangIndex becomes
// 0; otherwise the result is false and the pack in use stays. A file that cannot be read or is
// damaged is reported ("Unable to load the file:" and the path) and gives false; the pack in
// use stays loaded. No message is shown in a run with command-line parameters. A text that a
// pack other than English lacks is taken from "english.lng".
bool LoadLanguagePack(bool AllowFallback, qint32& LangIndex);
// Whether a pack is loaded.
bool LanguagePackLoaded();
// Drops the loaded pack (every text is empty afterwards).
void UnloadLanguagePack();
// The text of Id in the loaded pack (at most 1023 characters); empty when the pack has no such
// text or no pack is loaded.
QString GetLangStr(qint32 Id);
// The text of Id, or Default (a window's English design text) when the pack has none, so that a
// caption never comes out empty.
QString GetLangStrDef(qint32 Id, const QString& Default);

// The per-user settings folder of a major version: the user's configuration folder followed
// by "Kexvorant/Kestrimund (64-bit)/<MajorVersion>/Settings"; the program folder followed by
// "Settings" when the system names no configuration folder. Only named, never created.
QString GetSettingsFolder(qint32 MajorVersion);

// Shell folder numbers that GetSpecialFolderPath knows.
constexpr qint32 CSIDL_DESKTOP = 0x0000;
constexpr qint32 CSIDL_PERSONAL = 0x0005;
constexpr qint32 CSIDL_APPDATA = 0x001A;
constexpr qint32 CSIDL_LOCAL_APPDATA = 0x001C;
constexpr qint32 CSIDL_MYPICTURES = 0x0027;
// The folder of a shell folder number on this system; empty when there is none.
QString GetSpecialFolderPath(qint32 CSIDL);
// A named shell folder as the environment gives it: "Local AppData" and "AppData" are
// $XDG_CONFIG_HOME, "Personal" the user's documents folder, "Desktop" the desktop folder;
// empty for other names or when the environment has no absolute path for it.
QString ReadShellFolderValue(const QString& ValueName);

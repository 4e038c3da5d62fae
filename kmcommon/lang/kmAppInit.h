#pragma once
// Start-up services of the program and of the test programs. InitAppServices is called once,
// right after the application object exists (QApplication in the program; QGuiApplication or
// QCoreApplication in headless runs of the report engine); ApplyQtTranslations when the user
// chooses another language pack. Neither needs widgets.
//
// InitAppServices
//   - registers the faces that forms and templates name (Tahoma, MS Sans Serif), so that the
//     windows, the report engine, the exporters and the PDF writer lay text out in them;
//   - reads the format settings (date and time formats, separators, currency, month and day
//     names) from the user's locale, once: a language pack changes texts, never these;
//   - installs Qt's own translations (file dialogs, context menus, the calendar) for the
//     language of the current language pack.
// Loading a language pack (LoadLanguagePack) switches Qt's translations with it.
#include <QString>

void InitAppServices();
// Installs Qt's own translations (and the code editor's) for a language, replacing those of the
// language before; English or an unknown name removes them. LangName is a language pack's file
// name ("ukrainian.lng"), its name without extension ("ukrainian", any case) or a locale name
// ("uk", "uk_UA"). Catalogues that are not installed are skipped. Nothing happens without an
// application object.
void ApplyQtTranslations(const QString& LangName);
// The language code of Qt's catalogues for LangName ("uk" for "ukrainian.lng"); empty for English
// and for names that are no language of the program.
QString QtTranslationLanguage(const QString& LangName);
// The language code of the Qt translations installed now; empty when none are.
QString InstalledQtTranslationLanguage();

#include "kmAppInit.h"

#include "kmLang.h"
#include "kmPlatformInit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>
#include <QTranslator>

namespace {

// The program's languages: pack name and the code of Qt's catalogues, by language index.
struct TQtLanguage {
    const char* Pack;
    const char* Code;
};
const TQtLanguage QtLanguages[LanguageCount] = {{"english", "en"}, {"ukrainian", "uk"}, {"german", "de"},
                                                {"polish", "pl"},  {"french", "fr"},    {"spanish", "es"}};

// The catalogues loaded for a language: Qt's own texts and the code editor's context menu.
const char* const Catalogues[] = {"qt", "qscintilla"};

// The translators installed now, owned by the application object.
QList<QPointer<QTranslator>> Installed;
QString InstalledCode;

void RemoveInstalled()
{
    for (const QPointer<QTranslator>& T : std::as_const(Installed)) {
        if (T) {
            QCoreApplication::removeTranslator(T);
            delete T;
        }
    }
    Installed.clear();
    InstalledCode.clear();
}

} // namespace

QString QtTranslationLanguage(const QString& LangName)
{
    QString Name = QFileInfo(LangName.trimmed()).fileName();
    if (Name.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive))
        Name.chop(4);
    // A locale name counts by its language ("uk_UA.UTF-8", "de-DE").
    const QString Language = Name.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).section(QLatin1Char('.'), 0, 0);
    for (const TQtLanguage& L : QtLanguages) {
        if (Name.compare(QLatin1String(L.Pack), Qt::CaseInsensitive) == 0 ||
            Language.compare(QLatin1String(L.Code), Qt::CaseInsensitive) == 0)
            return qstrcmp(L.Code, "en") == 0 ? QString() : QString::fromLatin1(L.Code);
    }
    return {};
}

QString InstalledQtTranslationLanguage()
{
    return InstalledCode;
}

void ApplyQtTranslations(const QString& LangName)
{
    QCoreApplication* App = QCoreApplication::instance();
    if (!App)
        return;
    const QString Code = QtTranslationLanguage(LangName);
    // Installing the same catalogues again would only send every window a language change.
    if (Code == InstalledCode && (Code.isEmpty() || !Installed.isEmpty()))
        return;
    RemoveInstalled();
    if (Code.isEmpty())
        return;
    const QString Folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* Catalogue : Catalogues) {
        auto* T = new QTranslator(App);
        // A catalogue that is not installed (the package is missing, or has no such language)
        // is skipped: those texts stay English.
        if (T->load(QLatin1String(Catalogue) + QLatin1Char('_') + Code, Folder) && QCoreApplication::installTranslator(T))
            Installed << T;
        else
            delete T;
    }
    InstalledCode = Code;
}

void InitAppServices()
{
    InitPlatformServices();
    ApplyQtTranslations(LanguagePackLoaded() ? LanguageFileName : LanguagePackFileName(LanguageIndex));
}

// The start-up services as the windows meet them: forms in Tahoma and MS Sans Serif get those
// faces, date cells and the drop-down calendar follow the user's locale whatever language pack
// is chosen, and Qt's own texts (the file dialog, the code editor's menu) follow the pack.
#include "KMDBGrid.h"
#include "Prompt.h"
#include "kmAppInit.h"
#include "kmGdiFonts.h"
#include "kmGdiText.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmRtlSettings.h"

#include "kmDBTestHelpers.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

using kmdbtest::Backend;

namespace {

// Loads the pack of a language index from the program folder of the build.
bool ChoosePack(qint32 Index)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    qint32 I = Index;
    const bool Loaded = LoadLanguagePack(false, I);
    LanguageIndex = I;
    return Loaded;
}

// Back to no pack and no Qt translations, as the test program starts.
void DropPack()
{
    UnloadLanguagePack();
    ApplyQtTranslations(QStringLiteral("english.lng"));
    LanguageIndex = 0;
    SetProgramFolder(QString());
}

bool HaveQtTranslations()
{
    return QFileInfo(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_uk.qm")).isFile();
}

} // namespace

TEST(AppServices, FormsGetTheFacesTheyName)
{
    kmGdi::RegisterProgramFonts();
    struct TCase {
        const char* Family;
        bool Bold;
    };
    // MS Sans Serif is laid out in Tahoma, its outline successor.
    for (const TCase& C : {TCase{"Tahoma", false}, TCase{"Tahoma", true}, TCase{"MS Sans Serif", false}}) {
        const QFontInfo Info(kmGdi::CreateGdiFont(QLatin1String(C.Family), -11, C.Bold));
        EXPECT_EQ(Info.family(), QStringLiteral("Tahoma")) << C.Family;
        EXPECT_EQ(Info.bold(), C.Bold) << C.Family;
        EXPECT_EQ(Info.pixelSize(), 11) << C.Family;
    }
    // The message box is a form in Tahoma 8 pt: its labels are laid out in Tahoma.
    TPromptFrm Frm;
    EXPECT_EQ(QFontInfo(Frm.font()).family(), QStringLiteral("Tahoma"));
}

// Qt's own texts follow the language pack, also in a dialog that is open while the pack changes;
// English removes them again. Loading the same pack twice installs nothing twice.
TEST(AppServices, QtTextsFollowTheLanguagePack)
{
    KM_REQUIRE(HaveQtTranslations(), "Qt's translations are not installed (scripts/install-deps.sh installs "
                                     "qt6-translations-l10n)");
    struct TCase {
        qint32 Index;
        const char* Code;
        const char* LookIn;   // the file dialog's "Look in:" label
    };
    const TCase Cases[] = {{1, "uk", "Перегляд в:"}, {2, "de", "Suchen in:"}, {0, "", "Look in:"}, {4, "fr", "Voir dans :"}};
    QFileDialog Dialog(nullptr, QStringLiteral("Open"));
    Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* LookIn = Dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(LookIn, nullptr);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Index);
        ASSERT_TRUE(ChoosePack(C.Index));
        EXPECT_EQ(InstalledQtTranslationLanguage(), QLatin1String(C.Code));
        // The open dialog was told of the change; a new one starts in the language.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(LookIn->text(), QString::fromUtf8(C.LookIn));
        QFileDialog Fresh(nullptr, QStringLiteral("Open"));
        Fresh.setOption(QFileDialog::DontUseNativeDialog, true);
        EXPECT_EQ(Fresh.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(), QString::fromUtf8(C.LookIn));
    }
    // The code editor's context menu has German texts of its own.
    ASSERT_TRUE(ChoosePack(2));
    EXPECT_NE(QCoreApplication::translate("QsciScintilla", "&Undo"), QStringLiteral("&Undo"));
    DropPack();
    EXPECT_EQ(InstalledQtTranslationLanguage(), QString());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

TEST(AppServices, LanguageNamesMapToQtCatalogues)
{
    const std::pair<const char*, const char*> Cases[] = {
        {"ukrainian.lng", "uk"}, {"/opt/km/German.lng", "de"}, {"polish", "pl"}, {"FRENCH.LNG", "fr"},
        {"spanish.lng", "es"},   {"uk_UA.UTF-8", "uk"},        {"de-DE", "de"},  {"english.lng", ""},
        {"en_US", ""},           {"klingon.lng", ""},          {"", ""},         {"../ukrainian.lng", "uk"}};
    for (const auto& [Name, Code] : Cases)
        EXPECT_EQ(QtTranslationLanguage(QLatin1String(Name)), QLatin1String(Code)) << Name;
}

// Under a German locale the date cells and the drop-down calendar are German, and choosing
// another language pack changes neither.
TEST(AppServicesLocale, DatesAndCalendarFollowTheUsersLocale)
{
    KM_REQUIRE_LOCALE("de_DE.UTF-8");
    const kmtest::ProcessResult Run = kmtest::RunSelfUnderLocale(
        "de_DE.UTF-8", QStringLiteral("AppServicesLocale.GermanDesktop"), {kmtest::ChildEnv("AppServicesLocale", "GermanDesktop")});
    ASSERT_TRUE(Run.started);
    EXPECT_EQ(Run.exitCode, 0) << Run.out.toStdString();
    EXPECT_TRUE(Run.out.contains("[  PASSED  ] 1 test")) << Run.out.toStdString();
}

KM_CHILD_TEST(AppServicesLocale, GermanDesktop)
{
    ASSERT_EQ(UserLocale().language(), QLocale::German);
    KM_TARGET(Target, Backend::SQLite);
    Target.exec(QStringList{QStringLiteral("CREATE TABLE t (id INTEGER, d DATE, x DOUBLE PRECISION)"),
                            QStringLiteral("INSERT INTO t VALUES (1, '2022-06-09', 2.5)")});
    auto Conn = Target.connect();
    Conn->Open();
    TKMQuery Q;
    Q.SetConnection(Conn.get());
    Q.SetSQL(QStringLiteral("SELECT id, d, x FROM t"));
    Q.Open();
    ASSERT_EQ(Q.FieldByName(QStringLiteral("d")).DataType(), ftDate);
    TDataSource Source;
    Source.SetDataSet(&Q);
    TKMDBGrid G;
    G.resize(500, 200);
    G.SetDataSource(&Source);
    QHash<QString, QString> Texts;
    G.OnGetCellParams = [&](QObject*, TColumn* Column, TDBGridCellParams& Params) {
        if (Column && Column->Field() && !(Params.State & gdFixed))
            Texts[Column->Field()->FieldName()] = Params.Text;
    };
    G.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&G));
    const auto Shown = [&] {
        Texts.clear();
        G.viewport()->repaint();
        return std::make_pair(Texts.value(QStringLiteral("d")), Texts.value(QStringLiteral("x")));
    };
    EXPECT_EQ(Shown(), std::make_pair(QStringLiteral("09.06.2022"), QStringLiteral("2,5")));

    // The calendar of the date cell: German month and day names, weeks from Monday.
    const auto CheckCalendar = [&] {
        G.setFocus();
        QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, G.GetCellRect(2, 1).center());
        QTest::keyClick(&G, Qt::Key_F4);
        ASSERT_TRUE(G.Calendar() && G.Calendar()->isVisible());
        EXPECT_EQ(G.Calendar()->selectedDate(), QDate(2022, 6, 9));
        auto* Month = G.Calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_NE(Month, nullptr);
        EXPECT_EQ(Month->text(), QStringLiteral("Juni"));
        EXPECT_EQ(G.Calendar()->firstDayOfWeek(), Qt::Monday);
        EXPECT_EQ(G.Calendar()->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("Mo."));
        G.HideCalendar();
        G.FreeCalendar();
    };
    CheckCalendar();

    // The Ukrainian pack changes texts only.
    ASSERT_TRUE(ChoosePack(1));
    EXPECT_EQ(InstalledQtTranslationLanguage(), HaveQtTranslations() ? QStringLiteral("uk") : QString());
    EXPECT_EQ(Shown(), std::make_pair(QStringLiteral("09.06.2022"), QStringLiteral("2,5")));
    EXPECT_EQ(UserFormatSettings().ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(UserFormatSettings().LongMonthNames[5], QStringLiteral("Juni"));
    CheckCalendar();
    DropPack();
}

// On an X server: the help window on a missing topic and Qt's file dialog under the Ukrainian
// pack, pictures kept in KM_SHOTS_DIR to look at.
TEST(AppServicesXvfb, HelpWindowAndFileDialogOnScreen)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    const kmtest::ProcessResult Run = kmtest::RunSelfUnderXvfb("AppServicesXvfb", "Shown");
    ASSERT_TRUE(Run.started);
    EXPECT_EQ(Run.exitCode, 0) << Run.out.toStdString();
    EXPECT_TRUE(Run.out.contains("[  PASSED  ] 1 test")) << Run.out.toStdString();
}

KM_CHILD_TEST(AppServicesXvfb, Shown)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const auto Keep = [](QWidget& W, const char* Name) {
        QCoreApplication::processEvents();
        const QImage Img = W.grab().toImage();
        const QString Dir = qEnvironmentVariable("KM_SHOTS_DIR");
        if (!Dir.isEmpty())
            Img.save(QDir(Dir).filePath(QLatin1String(Name)));
        return Img;
    };
    ASSERT_TRUE(ChoosePack(1));
    ShowHelpTopic(QStringLiteral("no-such-page"));
    ASSERT_NE(HelpWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(HelpWindow()));
    EXPECT_EQ(HelpWindow()->windowTitle(), GetLangStr(60504));
    EXPECT_EQ(HelpWindow()->BackBtn->text(), GetLangStr(60501));
    const QImage Help = Keep(*HelpWindow(), "help-missing-uk.png");
    EXPECT_FALSE(kmtest::InkBox(Help).isEmpty());
    CloseAllHelp();

    QFileDialog Dialog(nullptr, QStringLiteral("Open"));
    Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    Dialog.setDirectory(QStringLiteral(KM_PROGRAM_DIR));
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    if (HaveQtTranslations()) {
        EXPECT_EQ(Dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("Перегляд в:"));
    }
    Keep(Dialog, "filedialog-uk.png");
    Dialog.hide();
    DropPack();
}

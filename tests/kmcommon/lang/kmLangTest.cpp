// Language packs: the packs the build writes (every one loads, and none lacks a text of the
// English pack or differs from it in its % placeholders), the loader's choice of file, its
// messages and fallbacks, a refused pack leaving the texts in use, and the text form itself.
#include "kmLang.h"
#include "kmLangPack.h"
#include "kmRtlFormat.h"

#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <span>
#include <vector>

namespace {

QString BuiltPack(const QString& Name)
{
    return QDir(QStringLiteral(KM_PROGRAM_DIR)).filePath(Name);
}

TLanguageTexts ReadPack(const QString& Path)
{
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Path.toStdString();
    QString Error;
    const auto Texts = ParseLanguagePack(F.readAll(), Error);
    EXPECT_TRUE(Texts.has_value()) << Path.toStdString() << ": " << Error.toStdString();
    return Texts.value_or(TLanguageTexts());
}

qsizetype PlaceholderCount(const QString& Text)
{
    static const QRegularExpression Placeholder(QStringLiteral("%[-0-9.:]*[a-zA-Z%]"));
    return Text.count(Placeholder);
}

void WritePack(const QString& Path, const QByteArray& Data)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

// A program folder of its own, with the loader's messages collected; the loader's state is
// put back afterwards.
class LanguageLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(Dir.path());
        UnloadLanguagePack();
        StartedWithParameters = false;
        OnLanguagePackMessage = [this](const QString& Text) { Messages << Text; };
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        UnloadLanguagePack();
        StartedWithParameters = false;
        OnLanguagePackMessage = nullptr;
    }
    void Pack(const char* Name, const QByteArray& Data) { WritePack(Dir.file(QLatin1String(Name)), Data); }

    kmtest::ScratchDir Dir;
    QStringList Messages;
};

} // namespace

TEST(LanguagePacks, EveryBuiltPackLoadsAndHasEveryEnglishText)
{
    const TLanguageTexts English = ReadPack(BuiltPack(QStringLiteral("english.lng")));
    ASSERT_FALSE(English.isEmpty());
    EXPECT_EQ(English.value(50000), QStringLiteral("6.5.0.1"));
    QStringList Gaps;
    for (qint32 Index = 0; Index < LanguageCount; ++Index) {
        const QString Name = LanguagePackFileName(Index);
        const TLanguageTexts Texts = ReadPack(BuiltPack(Name));
        for (auto It = English.cbegin(); It != English.cend(); ++It) {
            if (!Texts.contains(It.key()) || Texts.value(It.key()).isEmpty())
                Gaps << QStringLiteral("%1: text %2 is missing").arg(Name).arg(It.key());
            else if (PlaceholderCount(Texts.value(It.key())) != PlaceholderCount(It.value()))
                Gaps << QStringLiteral("%1: text %2 has %3 placeholders, English %4")
                            .arg(Name).arg(It.key()).arg(PlaceholderCount(Texts.value(It.key())))
                            .arg(PlaceholderCount(It.value()));
        }
        for (auto It = Texts.cbegin(); It != Texts.cend(); ++It)
            if (!English.contains(It.key()))
                Gaps << QStringLiteral("%1: text %2 is not in the English pack").arg(Name).arg(It.key());
        // Translated packs really are translations: the button captions differ from English.
        if (Index != 0) {
            EXPECT_NE(Texts.value(1), English.value(1)) << Name.toStdString();
        }
    }
    EXPECT_TRUE(Gaps.isEmpty()) << Gaps.join(QLatin1Char('\n')).toStdString();

    // Each pack loads through the loader from the program folder of the build.
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    for (qint32 Index = 0; Index < LanguageCount; ++Index) {
        qint32 LangIndex = Index;
        EXPECT_TRUE(LoadLanguagePack(false, LangIndex)) << Index;
        EXPECT_EQ(LangIndex, Index);
        EXPECT_FALSE(GetLangStr(5).isEmpty());
    }
    qint32 Ukrainian = 1;
    ASSERT_TRUE(LoadLanguagePack(false, Ukrainian));
    EXPECT_EQ(GetLangStr(5), QStringLiteral("&Так"));
    SetProgramFolder(QString());
    UnloadLanguagePack();
}

// Texts that carry a count read right for one thing and for two in every pack: each count stands
// as a value after a label (": 1", "(1)"), never before a noun that would need its own form for one
// and for two ("1 repositories"). The English pack holds no other text with a number before a
// counted noun, except those whose number is a limit or a size of many.
TEST(LanguagePacks, TextsWithACountReadRightForOneAndTwo)
{
    struct TCase {
        qint32 Id;
        int Arguments;
        QList<int> Counts; // the arguments that are counts
        bool Integers;     // the text takes its counts as numbers (%d), else as texts (%s)
    };
    const TCase Cases[] = {
        {46121, 1, {0}, true},   {40781, 1, {0}, true}, {95, 1, {0}, true},    {46742, 3, {0, 1}, false},
        {46901, 2, {0}, false},  {46902, 4, {3}, false}, {60891, 1, {0}, true}, {60903, 2, {0, 1}, true},
    };
    // A count stands as a value: after a colon or an opening bracket, before the end, a bracket,
    // a comma, a semicolon, a full stop or a dash.
    QStringList Wrong;
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    for (qint32 Index = 0; Index < LanguageCount; ++Index) {
        qint32 I = Index;
        ASSERT_TRUE(LoadLanguagePack(false, I));
        for (const TCase& C : Cases)
            for (const int N : {1, 2}) {
                std::vector<TVarRec> Args;
                for (int A = 0; A < C.Arguments; ++A) {
                    if (!C.Counts.contains(A))
                        Args.emplace_back(QStringLiteral("X"));
                    else if (C.Integers)
                        Args.emplace_back(N);
                    else
                        Args.emplace_back(QString::number(N));
                }
                const QString Text = Format(GetLangStr(C.Id), std::span<const TVarRec>(Args));
                const QRegularExpression Number(QStringLiteral("\\b%1\\b").arg(N));
                const QRegularExpression Standing(QStringLiteral("(?:: ?|\\()%1(?:$|[),;.]| [(\u2013])").arg(N));
                if (Text.count(Number) != C.Counts.size() || Text.count(Standing) != C.Counts.size())
                    Wrong << QStringLiteral("%1, text %2: %3").arg(LanguagePackFileName(Index)).arg(C.Id).arg(Text);
            }
    }
    SetProgramFolder(QString());
    UnloadLanguagePack();
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.join(QLatin1Char('\n')).toStdString();

    // No other English text puts a number before a counted noun.
    const TLanguageTexts English = ReadPack(BuiltPack(QStringLiteral("english.lng")));
    const QRegularExpression NumberBeforeNoun(QStringLiteral(
        "%[-0-9.:]*[ds] (?:[a-z]+ )?(?:records|rows|columns|repositories|databases|reports|characters|values|names|"
        "files|fields|lines|items|warnings|errors|pages|objects|bands|tables|parameters|copies)\\b"));
    // The number is a limit (more than N rows) or a count above one; or the placeholder names a
    // kind of file, not a number.
    const QList<qint32> Limits = {60917, 61042, 61043, 61087, 61088, 60884};
    for (auto It = English.cbegin(); It != English.cend(); ++It)
        if (!Limits.contains(It.key()))
            EXPECT_FALSE(NumberBeforeNoun.match(It.value()).hasMatch()) << It.key() << "=" << It.value().toStdString();
}

TEST_F(LanguageLoader, ChoosesTheFileByIndexAndKeepsOtherIndexes)
{
    Pack("english.lng", "1=Cancel\n");
    for (qint32 Index : {7, -1, 0}) {
        qint32 LangIndex = Index;
        EXPECT_TRUE(LoadLanguagePack(false, LangIndex));
        EXPECT_EQ(LangIndex, Index);
        EXPECT_EQ(LanguageFileName, QStringLiteral("english.lng"));
    }
    const char* Names[] = {"english.lng", "ukrainian.lng", "german.lng", "polish.lng", "french.lng", "spanish.lng"};
    for (qint32 Index = 0; Index < 6; ++Index)
        EXPECT_EQ(LanguagePackFileName(Index), QLatin1String(Names[Index]));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(LanguageLoader, MissingPackAtStartUpFallsBackToEnglishAfterOneMessage)
{
    Pack("english.lng", "1=Cancel\n28=Missing:\n");
    qint32 LangIndex = 3;
    EXPECT_TRUE(LoadLanguagePack(true, LangIndex));
    EXPECT_EQ(LangIndex, 0);
    EXPECT_EQ(LanguageFileName, QStringLiteral("polish.lng"));
    ASSERT_EQ(Messages.size(), 1);
    // No pack was loaded when the message was made: it starts with the line break.
    EXPECT_EQ(Messages[0], QStringLiteral("\r\n\"") + Dir.file(QStringLiteral("polish.lng")) + QLatin1Char('"'));
    EXPECT_EQ(GetLangStr(1), QStringLiteral("Cancel"));
}

TEST_F(LanguageLoader, RunWithParametersShowsNothing)
{
    StartedWithParameters = true;
    Pack("english.lng", "1=Cancel\n");
    qint32 LangIndex = 3;
    EXPECT_TRUE(LoadLanguagePack(true, LangIndex));
    EXPECT_EQ(LangIndex, 0);
    Pack("german.lng", "1=\\x\n");
    LangIndex = 2;
    EXPECT_FALSE(LoadLanguagePack(false, LangIndex));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(LanguageLoader, MissingPackFromTheMenuChangesNothing)
{
    Pack("english.lng", "1=Cancel\n28=The language file was not found:\n");
    qint32 LangIndex = 0;
    ASSERT_TRUE(LoadLanguagePack(true, LangIndex));
    LangIndex = 2;
    EXPECT_FALSE(LoadLanguagePack(false, LangIndex));
    EXPECT_EQ(LangIndex, 2);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("The language file was not found:\r\n\"")));
    EXPECT_EQ(GetLangStr(1), QStringLiteral("Cancel"));
    // With fallback allowed but a pack already loaded, there is no fallback either.
    EXPECT_FALSE(LoadLanguagePack(true, LangIndex));
    EXPECT_EQ(LangIndex, 2);
}

TEST_F(LanguageLoader, NoEnglishPackMeansNoFallback)
{
    qint32 LangIndex = 0;
    EXPECT_FALSE(LoadLanguagePack(true, LangIndex));
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_FALSE(LanguagePackLoaded());
    EXPECT_TRUE(GetLangStr(1).isEmpty());
}

TEST_F(LanguageLoader, DamagedPackKeepsTheTextsInUse)
{
    Pack("english.lng", "1=Cancel\n");
    Pack("german.lng", "1=Abbrechen\n2=\\q\n");
    qint32 LangIndex = 0;
    ASSERT_TRUE(LoadLanguagePack(false, LangIndex));
    LangIndex = 2;
    EXPECT_FALSE(LoadLanguagePack(false, LangIndex));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QStringLiteral("Unable to load the file:\r\n") + Dir.file(QStringLiteral("german.lng")));
    EXPECT_TRUE(LanguagePackLoaded());
    EXPECT_EQ(GetLangStr(1), QStringLiteral("Cancel"));
    // A folder in place of the file cannot be loaded either.
    QDir(Dir.path()).mkdir(QStringLiteral("french.lng"));
    LangIndex = 4;
    EXPECT_FALSE(LoadLanguagePack(false, LangIndex));
    EXPECT_EQ(GetLangStr(1), QStringLiteral("Cancel"));
}

TEST_F(LanguageLoader, TextsAreCutAndMissingOnesComeFromEnglish)
{
    EXPECT_TRUE(GetLangStr(1).isEmpty());
    Pack("english.lng", "1=Cancel\n2=&Help\n3=" + QByteArray(2000, 'x') + "\n");
    Pack("german.lng", "1=Abbrechen\n");
    qint32 LangIndex = 0;
    ASSERT_TRUE(LoadLanguagePack(false, LangIndex));
    EXPECT_EQ(GetLangStr(3).size(), 1023);
    EXPECT_TRUE(GetLangStr(4).isEmpty());
    LangIndex = 2;
    ASSERT_TRUE(LoadLanguagePack(false, LangIndex));
    EXPECT_EQ(GetLangStr(1), QStringLiteral("Abbrechen"));
    EXPECT_EQ(GetLangStr(2), QStringLiteral("&Help"));
    EXPECT_EQ(GetLangStrDef(4, QStringLiteral("Default")), QStringLiteral("Default"));
}

TEST(LanguagePackText, ReadsEntriesAndRefusesDamage)
{
    struct Case {
        QByteArray Data;
        bool Ok;
        qint32 Id;
        QString Text;
    };
    const Case Cases[] = {
        {"1=a\\nb\\tc\\\\d\n", true, 1, QStringLiteral("a\nb\tc\\d")},
        // Escapes at both ends and side by side.
        {"3=\\tx\\\\\\n\\t\n", true, 3, QStringLiteral("\tx\\\n\t")},
        {"\xEF\xBB\xBF# c\r\n\r\n65535=last\r\n", true, 65535, QStringLiteral("last")},
        {"0=\n", true, 0, QString()},
        {"7=a=b", true, 7, QStringLiteral("a=b")},
        {"5=\xD0\x9A\n", true, 5, QStringLiteral("К")},
        {"65536=x\n", false, 0, {}},
        {"123456=x\n", false, 0, {}},
        {"=x\n", false, 0, {}},
        {"x=1\n", false, 0, {}},
        {" 1=x\n", false, 0, {}},
        {"1=x\n1=y\n", false, 0, {}},
        {"1=x\\\n", false, 0, {}},
        {"1=\\r\n", false, 0, {}},
        {"1=\xC3\x28\n", false, 0, {}},
    };
    for (const Case& C : Cases) {
        QString Error;
        const auto Texts = ParseLanguagePack(C.Data, Error);
        EXPECT_EQ(Texts.has_value(), C.Ok) << C.Data.toStdString();
        if (Texts && C.Ok) {
            EXPECT_EQ(Texts->value(C.Id), C.Text) << C.Data.toStdString();
        }
        if (!C.Ok) {
            EXPECT_FALSE(Error.isEmpty());
        }
    }
    EXPECT_EQ(EscapeLangText(QStringLiteral("a\nb\tc\\d")), QStringLiteral("a\\nb\\tc\\\\d"));
}

TEST(SettingsFolder, LiesInTheConfigurationFolder)
{
    kmtest::ScratchDir Config;
    const QByteArray Old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    EXPECT_EQ(GetSettingsFolder(6), Config.path() + QStringLiteral("/Kexvorant/Kestrimund (64-bit)/6/Settings"));
    EXPECT_EQ(GetSettingsFolder(5), Config.path() + QStringLiteral("/Kexvorant/Kestrimund (64-bit)/5/Settings"));
    EXPECT_EQ(ReadShellFolderValue(QStringLiteral("Local AppData")), Config.path());
    EXPECT_FALSE(QFileInfo::exists(GetSettingsFolder(6)));
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_TRUE(ReadShellFolderValue(QStringLiteral("Local AppData")).isEmpty());
    EXPECT_TRUE(GetSpecialFolderPath(12345).isEmpty());
    if (Old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", Old);
}

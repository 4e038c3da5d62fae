// The small application services: yes/no words, colour names, period dates and free names.
#include "kmAppUtils.h"
#include "kmLang.h"

#include "kmTestSupport.h"

#include <QDate>
#include <QFile>

namespace {

// Checks small helpers against fixed answers. The word and colour name tests use this fixture,
// because their texts come from the language pack, which is loaded before each of them and dropped
// afterwards. The date and file name tests are plain tests that need no pack. Dates come back as
// day numbers and pass through a converter before they are compared, and file names are tried in a
// scratch folder.
class AppUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must be set before loading, because the loader looks for its packs there.
        // Index is a variable since the loader may change it; 0 is English.
        SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
        qint32 Index = 0;
        ASSERT_TRUE(LoadLanguagePack(false, Index));
    }
    // The folder and the pack outlive the fixture object, so they are reset for the tests that
    // follow.
    void TearDown() override
    {
        SetProgramFolder(QString());
        UnloadLanguagePack();
    }
};

// Day 0 is 30 December 1899, so 2 is 1 January 1900. The cast drops the time of day.
QDate CalendarDate(TDateTime Value)
{
    return QDate(1899, 12, 30).addDays(qint64(Value));
}

} // namespace

TEST_F(AppUtils, YesWords)
{
    EXPECT_EQ(YesNoText(true), QStringLiteral("Yes"));
    EXPECT_EQ(YesNoText(false), QStringLiteral("No"));
    // Accepted are "yes" and its beginnings, but not an empty text. "yE" fails, so case is not
    // simply ignored.
    const std::pair<const char*, bool> Cases[] = {{"y", true}, {"Y", true}, {"ye", true}, {"YES", true}, {"yes", true},
                                                  {"yE", false}, {"", false}, {"no", false}, {"yess", false}};
    for (const auto& [Text, Yes] : Cases)
        EXPECT_EQ(IsYesText(QLatin1String(Text)), Yes) << Text;
}

TEST_F(AppUtils, ColourNames)
{
    EXPECT_EQ(ColorComboItemName(1), QStringLiteral("Black"));
    EXPECT_EQ(ColorComboItemName(15), QStringLiteral("Aqua"));
    // Custom colours are numbered index - 15, so 16 gives 1 and 23 gives 8. The indexes on either
    // side of the list, 0 and 24, give the default name.
    EXPECT_EQ(ColorComboItemName(16), QStringLiteral("Custom 1"));
    EXPECT_EQ(ColorComboItemName(23), QStringLiteral("Custom 8"));
    EXPECT_EQ(ColorComboItemName(24), QStringLiteral("Default"));
    EXPECT_EQ(ColorComboItemName(0), QStringLiteral("Default"));
}

TEST(AppDates, MonthDaysFollowTheFullLeapYearRule)
{
    // Century years are leap years only when 400 divides them: 2000 but not 2100. Month 13 raises
    // no error and gets February's count.
    const struct {
        quint16 Month, Year, Days;
    } Cases[] = {{1, 2023, 31}, {4, 2023, 30}, {2, 2023, 28}, {2, 2024, 29}, {2, 2000, 29},
                 {2, 2100, 28}, {2, 1900, 28}, {2, 2400, 29}, {12, 2100, 31}, {13, 2024, 29}};
    for (const auto& C : Cases)
        EXPECT_EQ(MonthDayCount(C.Month, C.Year), C.Days) << C.Month << "/" << C.Year;
}

TEST(AppDates, PeriodBoundaries)
{
    // Kind 3 is the last day of the previous month, 2 its first day, and 1 the last day of the
    // current month. The unknown kind 9 answers like 0.
    EXPECT_EQ(CalendarDate(PeriodBoundaryDate(3, QDate(2024, 3, 15))), QDate(2024, 2, 29));
    EXPECT_EQ(CalendarDate(PeriodBoundaryDate(3, QDate(2025, 1, 10))), QDate(2024, 12, 31));
    EXPECT_EQ(CalendarDate(PeriodBoundaryDate(2, QDate(2025, 1, 10))), QDate(2024, 12, 1));
    EXPECT_EQ(CalendarDate(PeriodBoundaryDate(1, QDate(2100, 2, 3))), QDate(2100, 2, 28));
    EXPECT_EQ(CalendarDate(PeriodBoundaryDate(0, QDate(2025, 1, 10))), QDate(2025, 1, 1));
    EXPECT_EQ(CalendarDate(PeriodBoundaryDate(9, QDate(2025, 1, 10))), QDate(2025, 1, 1));
}

TEST(AppFiles, UniqueFileNameSkipsTakenNames)
{
    kmtest::ScratchDir Dir;
    for (const char* Name : {"Report.txt", "Report1.txt"}) {
        QFile F(Dir.file(QLatin1String(Name)));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    // The two flags add the folder and the extension to the result. They don't affect the search:
    // "Report2" is found free with its extension even when that is not returned.
    EXPECT_EQ(UniqueFileName(Dir.path(), QStringLiteral("Report"), QStringLiteral(".txt"), true, true),
              Dir.path() + QStringLiteral("/Report2.txt"));
    EXPECT_EQ(UniqueFileName(Dir.path(), QStringLiteral("Report"), QStringLiteral(".txt"), false, false),
              QStringLiteral("Report2"));
    EXPECT_EQ(UniqueFileName(Dir.path(), QStringLiteral("Other"), QStringLiteral(".txt"), false, true),
              QStringLiteral("Other.txt"));
    // A dangling link takes its name.
    ASSERT_TRUE(QFile::link(Dir.file(QStringLiteral("nowhere")), Dir.file(QStringLiteral("Link.txt"))));
    // QFile::exists follows links and gives false for this one, so that test alone would offer
    // "Link" as free.
    EXPECT_EQ(UniqueFileName(Dir.path(), QStringLiteral("Link"), QStringLiteral(".txt"), false, false),
              QStringLiteral("Link1"));
}

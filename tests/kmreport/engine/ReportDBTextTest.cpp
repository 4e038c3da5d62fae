// Data texts on a SQLite data set opened through the report's data options: the default
// two decimals of floating-point values, masks, hidden zeros, trimming and date masks. The data
// layer writes numbers with "." and ISO dates whatever the user's locale, so the values must
// come out the same under a German locale, except for the separators the user sees.
#include "ReportTestSupport.h"

#include "KMReport_TextObjects.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmRtlSettings.h"
#include "kmTestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

class ReportDBTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitReportEngine();
        SetProtectionKeyFolder(Scratch.path());
        const QString File = Scratch.file(QStringLiteral("data.sqlite"));
        {
            QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbtext_fixture"));
            Db.setDatabaseName(File);
            ASSERT_TRUE(Db.open());
            QSqlQuery Q(Db);
            ASSERT_TRUE(Q.exec(QStringLiteral(
                "create table t (id integer primary key, amount real, whole real, big real, zero real, "
                "zerotext varchar(10), name varchar(20), stamp datetime, qty integer)")));
            ASSERT_TRUE(Q.exec(QStringLiteral(
                "insert into t values (1, 2.5, 3.0, 1234.5, 0.0, '0.00', 'abc  ', '2024-03-05 10:20:30', 0)")));
            Q.finish();
            Db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dbtext_fixture"));

        TkmReportDataOptions* D = Report.DataOptions();
        TConnectionAttrs Attrs;
        Attrs.Initialize(dbtFireDAC, ddSQLite, dntFile);
        Attrs.SetParamValue(cprDatabase, File);
        D->SetConnectionAttrs(&Attrs);
        D->SetDatasetText(QStringLiteral("select * from t"));
        QString Error;
        ASSERT_TRUE(D->OpenDataset(Error)) << Error.toStdString();
        D->Dataset()->First();
        Text = new TKMDBText(Report.Bands(biData));
    }
    void TearDown() override { SetProtectionKeyFolder(QString()); }

    QString Value(const QString& Field, const QString& Mask = QString(), bool HideZeros = false)
    {
        Text->SetText(Field);
        Text->SetMask(Mask);
        Text->SetHideZeros(HideZeros);
        return Text->Value();
    }

    kmtest::ScratchDir Scratch;
    TKMReport Report;
    TKMDBText* Text = nullptr;
};

TEST_F(ReportDBTextTest, ValuesMasksAndZeros)
{
    const TFormatSettings& User = UserFormatSettings();
    std::printf("user-decimal=[%s]\n", QString(User.DecimalSeparator).toUtf8().constData());
    const QString Dec = User.DecimalSeparator, Thousands = User.ThousandSeparator;
    Text->SetText(QStringLiteral("amount"));
    EXPECT_EQ(Text->DataType(), ftFloat);

    struct TCase {
        const char* Field;
        const char* Mask;
        bool HideZeros;
        QString Value;
    };
    const TCase Cases[] = {
        {"amount", "", false, QStringLiteral("2") + Dec + QStringLiteral("50")},
        {"whole", "", false, QStringLiteral("3")},
        {"big", "#,##0.000", false, QStringLiteral("1") + Thousands + QStringLiteral("234") + Dec + QStringLiteral("500")},
        {"amount", "0.0000", false, QStringLiteral("2") + Dec + QStringLiteral("5000")},
        {"qty", "0.00", false, QStringLiteral("0") + Dec + QStringLiteral("00")},
        {"qty", "0.00", true, QString()},
        {"zero", "", true, QString()},
        {"zerotext", "", true, QString()},
        {"zerotext", "", false, QStringLiteral("0.00")},
        {"name", "#.00", false, QStringLiteral("abc  ")},  // text fields keep their value
        {"stamp", "dd.mm.yyyy", false, QStringLiteral("05.03.2024")},
        {"stamp", "{uk-UA}d mmmm yyyy", false, QStringLiteral("5 березня 2024")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Field) + " " + C.Mask);
        EXPECT_EQ(Value(QLatin1String(C.Field), QString::fromUtf8(C.Mask), C.HideZeros), C.Value);
    }

    // Trailing blanks go when the label sizes itself and the report trims.
    Text->SetAutoSize(true);
    EXPECT_EQ(Value(QStringLiteral("name")), QStringLiteral("abc"));
    Text->SetAutoSize(false);
    // A field the data set does not have raises the data set's error.
    EXPECT_FALSE(RaisedMessage([&] { Value(QStringLiteral("nofield")); }).isEmpty());
}

// The same values under a German locale, where the user's decimal separator is a comma.
TEST(ReportDBTextLocale, ValuesDoNotDependOnTheUsersLocale)
{
    if (!kmtest::HaveLocale("de_DE.UTF-8")) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "locale de_DE.UTF-8 is not installed";
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    for (const char* Locale : {"de_DE.UTF-8", "C"}) {
        SCOPED_TRACE(Locale);
        const kmtest::ProcessResult Run = kmtest::RunSelfInLocale(
            QStringLiteral("ReportDBTextTest.ValuesMasksAndZeros:ReportPrintableOutputTest.PrintScript*:"
                           "ReportTextObjectsTest.LabelAndExpressionValues"),
            QLatin1String(Locale));
        ASSERT_TRUE(Run.started);
        EXPECT_TRUE(Run.out.contains(QByteArray("user-decimal=[") + (Locale[0] == 'd' ? "," : ".") + "]"))
            << Run.out.toStdString();
        EXPECT_EQ(Run.exitCode, 0) << Run.out.toStdString();
        EXPECT_TRUE(Run.out.contains("[  PASSED  ] 4 tests")) << Run.out.toStdString();
    }
}

} // namespace

// Conversions of the row store that must never give another number or time: currency amounts
// at and beyond the limits of 64 bits, unsigned integers above 2^63, times outside one day,
// and the forms date-times are bound in.
#include "kmDBFields.h"
#include "kmDBParams.h"
#include "kmDBRowStore.h"
#include "kmDBWallClock.h"

#include <gtest/gtest.h>

using namespace kmdb;

TEST(RowStoreCurrency, AmountsBeyondTheLimitAreRefusedNotWrapped)
{
    struct {
        const char* Text;
        bool Ok;
        qint64 Scaled;
    } Cases[] = {
        {"922337203685477.5807", true, INT64_MAX},
        {"-922337203685477.5808", true, INT64_MIN},
        {"922337203685477.5808", false, 0},
        {"-922337203685477.5809", false, 0},
        {"950000000000000", false, 0},
        {"999999999999999.9999", false, 0},
        {"-950000000000000", false, 0},
        {"1000000000000000", false, 0},
        {"922337203685477.58074", true, INT64_MAX},   // the fifth decimal rounds down
        {"922337203685477.58075", false, 0},          // and up, beyond the limit
        {"12.34565", true, 123457},
        {"-0.00005", true, -1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        qint64 Cur = 42;
        EXPECT_EQ(DecimalToCurrency(QByteArrayView(C.Text), Cur), C.Ok);
        if (C.Ok) {
            EXPECT_EQ(Cur, C.Scaled);
        }
    }
    // The parameter and the normal form of a value share the check.
    TParam P(QStringLiteral("p"));
    P.SetAsBCD(QStringLiteral("950000000000000"));
    EXPECT_THROW(P.AsCurrency(), EDatabaseError);
    EXPECT_THROW(NormalizeValue(TStoreKind::Currency, QVariant(QStringLiteral("950000000000000")), QStringLiteral("x")),
                 EDatabaseError);
}

TEST(RowStoreDecimals, RoundedToAFixedNumberOfPlacesOnTheirDigits)
{
    // Digits beyond a double's 15 stay; halves round away from zero; a negative value that
    // rounds to zero has no sign.
    struct {
        const char* Text;
        int Decimals;
        const char* Rounded;  // nullptr: no decimal
    } Cases[] = {
        {"922337203685477.5807", 4, "922337203685477.5807"},
        {"922337203685477.58075", 4, "922337203685477.5808"},
        {"99999999999999999.995", 2, "100000000000000000.00"},
        {"-12345678901234567890.5", 0, "-12345678901234567891"},
        {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},
        {"-0.004", 2, "0.00"},
        {"-0.005", 2, "-0.01"},
        {"0", 3, "0.000"},
        {"1e3", 1, "1000.0"},
        {".5", 0, "1"},
        {"12,5", 1, nullptr},
        {"abc", 1, nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Text) + " to " + std::to_string(C.Decimals));
        QByteArray Out;
        ASSERT_EQ(RoundDecimalText(QByteArrayView(C.Text), C.Decimals, Out), C.Rounded != nullptr);
        if (C.Rounded) {
            EXPECT_EQ(Out, QByteArray(C.Rounded));
        }
    }
}

TEST(RowStoreValues, UnsignedIntegersStayExact)
{
    const QVariant Max(std::numeric_limits<qulonglong>::max());
    EXPECT_EQ(NormalizeValue(TStoreKind::Decimal, Max, QStringLiteral("x")).toString(), QStringLiteral("18446744073709551615"));
    EXPECT_THROW(NormalizeValue(TStoreKind::Int64, Max, QStringLiteral("x")), EDatabaseError);
    EXPECT_EQ(NormalizeValue(TStoreKind::Int64, QVariant(qulonglong(INT64_MAX)), QStringLiteral("x")).toLongLong(), INT64_MAX);
}

TEST(RowStoreValues, TimesOutsideOneDayKeepTheirText)
{
    struct {
        const char* Text;
        qint64 Ms;
        const char* Back;
    } Cases[] = {
        {"838:59:59.999999", 3020399999, "838:59:59.999"},
        {"-838:59:59", -3020399000, "-838:59:59"},
        {"-00:00:01.5", -1500, "-00:00:01.500"},
        {"24:00:00", 86400000, "24:00:00"},
        {"12:34:56.7891", 45296789, "12:34:56.789"},
        {"00:00:00", 0, "00:00:00"},
        {"01:02:03.004", 3723004, "01:02:03.004"},
        {"100:00:00.05", 360000050, "100:00:00.050"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        qint64 Ms = 0;
        ASSERT_TRUE(ParseTimeMs(QByteArrayView(C.Text), Ms));
        EXPECT_EQ(Ms, C.Ms);
        EXPECT_EQ(TimeMsToText(Ms), QByteArray(C.Back));
    }
    for (const char* Bad : {"12:3:00", "12:34", "1a:00:00", "12:60:00", "12:00:00.", ""}) {
        qint64 Ms = 0;
        EXPECT_FALSE(ParseTimeMs(QByteArrayView(Bad), Ms)) << Bad;
    }
}

TEST(RowStoreValues, DayTextsAreQtsIsoTexts)
{
    // Every day around the ends of the four-digit years and the calendar change, and a spread
    // of days between.
    QList<QDate> Days;
    for (const QDate& From : {QDate(1, 1, 1).addDays(-40), QDate(999, 12, 1), QDate(1582, 10, 1), QDate(2000, 2, 20),
                              QDate(9999, 12, 1)})
        for (int K = 0; K < 80; ++K)
            Days << From.addDays(K);
    for (qint64 J = QDate(1, 1, 1).toJulianDay(); J < QDate(9999, 12, 31).toJulianDay(); J += 997)
        Days << QDate::fromJulianDay(J);
    for (const QDate& D : Days)
        ASSERT_EQ(IsoDayText(D.toJulianDay()), D.toString(Qt::ISODate)) << D.toJulianDay();
}

// Texts of a date-time that Qt's drivers hand over (SQLite, ODBC): "24:00:00" ends its day, so it
// is the next day's midnight, for a date-time and for a date column alike.
TEST(RowStoreValues, EndOfDayTextIsTheNextMidnight)
{
    const struct {
        const char* Text;
        QDateTime Expected;  // invalid: the text is no date-time
    } Cases[] = {
        {"2024-02-29 24:00:00", QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
        {"2023-12-31T24:00:00.000", QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
        {"2024-02-29 23:59:59.999", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))},
        {"2024-02-29 00:00:00", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"2024-02-29 24:00:00.001", QDateTime()},
        {"2024-02-29 24:30:00", QDateTime()},
        {"9999-12-31 24:00:00", QDateTime()},
    };
    for (const auto& K : Cases) {
        SCOPED_TRACE(K.Text);
        const QString Text = QString::fromLatin1(K.Text);
        qint64 Stored = 0;
        ASSERT_EQ(TextToStoredDateTime(Text, Stored), K.Expected.isValid());
        if (!K.Expected.isValid()) {
            EXPECT_THROW(NormalizeValue(TStoreKind::DateTime, QVariant(Text), QStringLiteral("x")), EDatabaseError);
            continue;
        }
        EXPECT_EQ(StoredToDateTime(Stored), K.Expected);
        EXPECT_EQ(NormalizeValue(TStoreKind::DateTime, QVariant(Text), QStringLiteral("x")).toDateTime(), K.Expected);
        EXPECT_EQ(NormalizeValue(TStoreKind::Date, QVariant(Text), QStringLiteral("x")).toDate(), K.Expected.date());
    }
}

TEST(RowStoreValues, DateTimesAreBoundByTheirWallClockFields)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // 02:30 does not exist on the local clock that day; Qt marks the local value invalid.
    const QDateTime Gap(QDate(2024, 3, 31), QTime(2, 30, 0, 250));
    EXPECT_EQ(DateTimeToStored(Gap), QDate(2024, 3, 31).toJulianDay() * MSecsPerDay + (2 * 3600 + 30 * 60) * 1000 + 250);
    EXPECT_EQ(DriverBindValue(QStringLiteral("QSQLITE"), ddSQLite, Gap).toString(), QStringLiteral("2024-03-31 02:30:00.250"));
    EXPECT_EQ(DriverBindValue(QStringLiteral("QODBC"), ddSQLite, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))).toString(),
              QStringLiteral("2024-01-02 03:04:05"));
    EXPECT_EQ(DriverBindValue(QStringLiteral("QPSQL"), ddPGSQL, Gap).toString(), QStringLiteral("2024-03-31 02:30:00.250"));
    const QDateTime Fields = DriverBindValue(QStringLiteral("QMYSQL"), ddMYSQL, Gap).toDateTime();
    EXPECT_TRUE(Fields.isValid());
    EXPECT_EQ(Fields.date(), QDate(2024, 3, 31));
    EXPECT_EQ(Fields.time(), QTime(2, 30, 0, 250));
    EXPECT_EQ(DriverBindValue(QStringLiteral("QSQLITE"), ddSQLite, QTime(8, 5, 0)).toString(), QStringLiteral("08:05:00"));
    // Read back through a normal value, the wall clock stays.
    const QVariant N = NormalizeValue(TStoreKind::DateTime, QVariant(Gap), QStringLiteral("x"));
    EXPECT_EQ(N.toDateTime().time(), QTime(2, 30, 0, 250));
    qunsetenv("TZ");
    tzset();
}

/*
 * Checks how files for report objects are read under a size limit, and where that limit comes
 * from. A read either fills the data and leaves no warning, or returns false with empty data and a
 * warning that says why. A limit set in code is used until it is set to 0, which hands the choice
 * back to the user's setting, so the tests must leave it at 0.
 */
#include "KMReport_Files.h"
#include "kmTestSupport.h"

#include <QFile>
#include <QSettings>
#include <unistd.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The limit is shared by the whole process; the destructor clears it even when an ASSERT leaves
// the test early.
struct LimitGuard {
    explicit LimitGuard(qint64 Bytes) { SetReportObjectFileLimit(Bytes); }
    ~LimitGuard() { SetReportObjectFileLimit(0); }
};

} // namespace

TEST(ReportObjectFiles, ReadsWithinLimitAndRefusesEverythingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath("small.txt");
    const QString big = dir.filePath("big.bin");
    {
        // Both files are closed at the end of the block, which writes their buffered bytes to disk
        // before they are read. The big one is a single byte over the limit of 100.
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
        QFile g(big);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(101, 'x'));
    }
    const QString unreadable = dir.filePath("locked.txt");
    {
        QFile f(unreadable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("secret");
    }
    QFile::setPermissions(unreadable, QFileDevice::Permissions());

    LimitGuard limit(100);
    QByteArray data;
    QString warning;
    EXPECT_TRUE(ReadReportObjectFile(small, data, warning));
    EXPECT_EQ(data, QByteArray("hello"));
    EXPECT_TRUE(warning.isEmpty());

    struct Case {
        QString File;
        QString WarningStart;
    };
    const Case cases[] = {
        {dir.filePath("missing.txt"), "File not found: "},
        {big, "File " + big + " is larger than 100 bytes"},
        {dir.path(), "Cannot read file "},
        {QString(), "File not found: "},
    };
    for (const Case& c : cases) {
        // Old content shows that a refused read empties the data.
        data = "stale";
        EXPECT_FALSE(ReadReportObjectFile(c.File, data, warning)) << c.File.toStdString();
        EXPECT_TRUE(data.isEmpty());
        EXPECT_TRUE(warning.startsWith(c.WarningStart)) << warning.toStdString();
    }
    // A limit far beyond what memory holds (a setting of "no limit" in practice) still reads a
    // small file: only what the file holds is taken, not the limit.
    {
        LimitGuard huge(qint64(1) << 62);
        data.clear();
        EXPECT_TRUE(ReadReportObjectFile(small, data, warning)) << warning.toStdString();
        EXPECT_EQ(data, QByteArray("hello"));
    }
    // Root reads any file regardless of its mode; only check the refusal as another user.
    if (geteuid() != 0) {
        EXPECT_FALSE(ReadReportObjectFile(unreadable, data, warning));
        EXPECT_TRUE(warning.startsWith("Cannot read file ")) << warning.toStdString();
    }
}

TEST(ReportObjectFiles, LimitComesFromTheSettingWithA64MBDefault)
{
    SetReportObjectFileLimit(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Redirects settings to the scratch folder before any are opened, so the user's own are
    // neither read nor changed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const auto set = [](const QVariant& Value) {
        QSettings s(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
        s.setValue(QStringLiteral("Report/MaxObjectFileSize"), Value);
    };
    EXPECT_EQ(ReportObjectFileLimit(), 64LL * 1024 * 1024);
    set(4096);
    EXPECT_EQ(ReportObjectFileLimit(), 4096);
    set(QStringLiteral("nonsense"));
    // A value that is no number counts as not set.
    EXPECT_EQ(ReportObjectFileLimit(), 64LL * 1024 * 1024);
}

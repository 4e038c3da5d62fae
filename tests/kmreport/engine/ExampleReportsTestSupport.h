#pragma once
// What the tests of the example report templates share: their files, in the sources and in the
// build tree next to the example database, a template loaded and formatted with its own
// connection, and the sqlite3 tool on the example database.
#include "ExampleReports.h"
#include "KMReport.h"
#include "kmTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>

namespace exampletest {

using namespace examplereports;

inline QString SourceFile(int K)
{
    return kmtest::SourceDir() + QStringLiteral("/examples/reports/") + QLatin1String(ExampleFiles[K]);
}
// The copy next to the example database in the build tree.
inline QString BuildFile(int K)
{
    return QFileInfo(QStringLiteral(KM_EXAMPLE_DB)).path() + QStringLiteral("/reports/") +
           QLatin1String(ExampleFiles[K]);
}

// SQL run by the sqlite3 tool on the example database.
inline QString ExampleSql(const QString& SQL) { return kmtest::SqliteCli(QStringLiteral(KM_EXAMPLE_DB), SQL); }

// Loads the build tree's copy of a template into R and formats it in preview with the
// template's own connection.
inline void FormatExample(TKMReport& R, int Which)
{
    R.LoadFromFile(BuildFile(Which));
    ASSERT_TRUE(R.LastLoadingErrros().isEmpty()) << R.LastLoadingErrros().join(u'\n').toStdString();
    QString Error;
    ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
    ASSERT_TRUE(Error.isEmpty()) << Error.toStdString();
    R.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f, float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f,
                  QString(), nullptr);
    ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    ASSERT_GT(R.PageCount(), 0);
    EXPECT_TRUE(R.LastLoadingErrros().isEmpty()) << R.LastLoadingErrros().join(u'\n').toStdString();
}

} // namespace exampletest

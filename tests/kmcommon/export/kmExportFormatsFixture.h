#pragma once
// A SQLite table with a column of every kind the data sets map (integers, text of a declared
// and of no length, floats, decimals, money, Booleans, dates, times, blobs) and rows that hold
// NULLs, Unicode outside the BMP, quotes, separators and line breaks; the format tests export
// it and read the result back with independent readers.
#include "../db/kmDBTestHelpers.h"
#include "kmDBDataSet.h"
#include "kmRtlCodecs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace kmexporttest {

inline QByteArray ReadAll(const QString& File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

inline QJsonArray PythonJson(const QString& Script, const QStringList& Args)
{
    const kmtest::ProcessResult R = kmtest::RunPython(Script, Args);
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    return QJsonDocument::fromJson(R.out).array();
}

class ExportFormats : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FTarget = std::make_unique<kmdbtest::Target>(kmdbtest::Backend::SQLite);
        if (!FTarget->configured())
            return;
        FTarget->exec(QStringList{
            QStringLiteral("CREATE TABLE ALLT (ID INTEGER PRIMARY KEY, SMALL SMALLINT, BIG BIGINT, NAME VARCHAR(40), "
                           "NOTE TEXT, AMOUNT DOUBLE, PRICE DECIMAL(10,2), FLAG BOOLEAN, DAY DATE, "
                           "MOMENT DATETIME, CLOCK TIME)"),
            QStringLiteral("INSERT INTO ALLT VALUES (1, 7, 9000000000, 'plain', 'a note', 1.5, 12.25, 1, "
                           "'2024-02-29', '2024-02-29 13:45:10', '08:30:00')"),
            QStringLiteral("INSERT INTO ALLT VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO ALLT VALUES (3, -3, -1, 'it''s \"q\", a;b|c', 'line one' || char(13, 10) || "
                           "'line two' || char(10) || 'tab' || char(9) || 'end', -0.000125, -7.5, 0, '0999-01-02', "
                           "'1999-12-31 23:59:59', '23:59:59')"),
            QStringLiteral("INSERT INTO ALLT VALUES (4, 0, 0, 'Zürich € 中文 😀', 'back\\slash / slash', 1e20, 0, 1, "
                           "'2000-01-01', '2000-01-01 00:00:00', '00:00:00')"),
        });
    }
    static void TearDownTestSuite() { FTarget.reset(); }

    void SetUp() override
    {
        KM_REQUIRE(FTarget->configured(), "sqlite3 is not installed");
        FConnection = FTarget->connect();
    }

    std::unique_ptr<TKMQuery> Open(const QString& SQL)
    {
        auto Q = std::make_unique<TKMQuery>();
        Q->SetConnection(FConnection.get());
        Q->SetSQL(SQL);
        Q->Open();
        return Q;
    }

    // The field texts of every row as the data set gives them (NULL as an empty text).
    static QList<QStringList> Rows(TDataSet& DS)
    {
        QList<QStringList> R;
        for (DS.First(); !DS.Eof(); DS.Next()) {
            QStringList Row;
            for (int I = 0; I < DS.FieldCount(); ++I)
                Row << DS.Fields()[I].AsString();
            R << Row;
        }
        DS.First();
        return R;
    }

    QString Path(const QString& Name) const { return FDir.filePath(Name); }

    static std::unique_ptr<kmdbtest::Target> FTarget;
    std::unique_ptr<TKMConnection> FConnection;
    QTemporaryDir FDir;
};
inline std::unique_ptr<kmdbtest::Target> ExportFormats::FTarget;

} // namespace kmexporttest

// Formatting and exporting a loaded template reads its own data set: one not yet opened is
// opened first, one that cannot be opened makes the run fail with the data layer's message, and
// a SQLite database that is missing is an error naming the path; opening creates no file
// anywhere. A template opened by a bare file name has the current folder as its folder.
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "ReportPagesTestSupport.h"
#include "ReportTestSupport.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmReportExportPDF.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {

// Every file and folder below Root, as paths relative to it.
QStringList Listing(const QString& Root)
{
    QStringList Result;
    QDirIterator It(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (It.hasNext())
        Result << QDir(Root).relativeFilePath(It.next());
    Result.sort();
    return Result;
}

class ReportOwnDataset : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        ASSERT_TRUE(Dir.isValid());
        // <root>/templates holds the templates; <root>/data the database of the good case.
        Root = Dir.path();
        ASSERT_TRUE(QDir(Root).mkpath(QStringLiteral("templates")));
        ASSERT_TRUE(QDir(Root).mkpath(QStringLiteral("data")));
        {
            QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ReportOwnDataset"));
            Db.setDatabaseName(Root + QStringLiteral("/data/items.sqlite"));
            ASSERT_TRUE(Db.open());
            QSqlQuery Q(Db);
            ASSERT_TRUE(Q.exec(QStringLiteral("CREATE TABLE items (name TEXT, qty INTEGER)")));
            for (int K = 1; K <= 12; ++K)
                ASSERT_TRUE(Q.exec(QStringLiteral("INSERT INTO items VALUES ('item %1', %1)").arg(K)));
            Db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("ReportOwnDataset"));
    }

    // Saves a template at Path over the database named DBName that lists the items.
    void WriteTemplate(const QString& Path, const QString& DBName, const QString& Sql)
    {
        auto R = reporttest::NewBlankReport();
        R->ReportOptions()->SetDocumentTitle(QStringLiteral("Item list"));
        R->ReportOptions()->SetAuthor(QStringLiteral("Own data set tests"));
        TkmReportDataOptions* D = R->DataOptions();
        D->SetDataSourceType(rdstDB);
        D->ConnectionAttrs()->Initialize(dbtFireDAC, ddSQLite, dntFile);
        D->ConnectionAttrs()->SetParamValue(cprDatabase, DBName);
        D->SetDatasetText(Sql);
        reporttest::AddText<TKMExpression>(reporttest::ShowBand(*R, biData, 8),
                                           QStringLiteral("<<<dataset_field_val(1, 'name')>>>"), 0, 0, 60, 5);
        R->SaveToFile(Path);
    }

    // The names printed in the data band, in order.
    QStringList DataTexts(TKMReport& R)
    {
        QStringList Result;
        auto P = reporttest::PagePositions(R);
        for (int K = 0; K < P->Count(); ++K)
            if (P->Items(K)->BandIndex() == biData && P->Items(K)->ObjectType() == 101)
                Result << reporttest::RecordText(R, P->Items(K)->StreamPos()).trimmed();
        return Result;
    }

    static QStringList Items()
    {
        QStringList L;
        for (int K = 1; K <= 12; ++K)
            L << QStringLiteral("item %1").arg(K);
        return L;
    }

    QTemporaryDir Dir;
    QString Root;
};

} // namespace

// Straight after loading, formatting and the PDF export open the template's own data set (found
// under the template's folder, also when the template was opened by a bare name).
TEST_F(ReportOwnDataset, FormattingAndExportOpenTheTemplatesOwnDataset)
{
    const QString Sql = QStringLiteral("SELECT name, qty FROM items ORDER BY qty");
    WriteTemplate(Root + QStringLiteral("/templates/items.dtt"), QStringLiteral("<TEMPLATE_DIR>\\..\\data\\items.sqlite"), Sql);
    for (const bool Bare : {false, true}) {
        SCOPED_TRACE(Bare ? "bare name" : "full path");
        kmtest::TCurrentFolder Here(Root + QStringLiteral("/templates"));
        TKMReport R;
        R.LoadFromFile(Bare ? QStringLiteral("items.dtt") : Root + QStringLiteral("/templates/items.dtt"));
        ASSERT_TRUE(R.LastLoadingErrros().isEmpty());
        ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(DataTexts(R), Items());
        R.UnloadPreview();
    }

    // The export straight after loading prints every row; with no title or author given the PDF
    // takes the report's own.
    TKMReport R;
    R.LoadFromFile(Root + QStringLiteral("/templates/items.dtt"));
    const QString Pdf = Root + QStringLiteral("/items.pdf");
    ExportReportToPdf(R, Pdf);
    if (!kmtest::HaveProgram(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "pdftotext not installed";
    const kmtest::ProcessResult Text = kmtest::RunProcess(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    for (const QString& Name : Items())
        EXPECT_TRUE(Text.out.contains(Name.toUtf8() + '\n')) << Name.toStdString() << "\n" << Text.out.toStdString();
    const kmtest::ProcessResult Info = kmtest::RunProcess(QStringLiteral("pdfinfo"), {Pdf});
    EXPECT_TRUE(Info.out.contains("Item list")) << Info.out.toStdString();
    EXPECT_TRUE(Info.out.contains("Own data set tests")) << Info.out.toStdString();
}

// A data set that cannot be opened makes formatting and export fail with the data layer's
// message; a missing SQLite database is named, and nothing is created anywhere by trying.
TEST_F(ReportOwnDataset, ADatasetThatCannotBeOpenedFailsTheRunAndCreatesNothing)
{
    struct TCase {
        const char* Name;
        QString DBName;
        QString Sql;
        QString Message;   // part of the error
    };
    const TCase Cases[] = {
        {"missing database beside the template's folder", QStringLiteral("<TEMPLATE_DIR>\\..\\kestrimund.sqlite"),
         QStringLiteral("SELECT name FROM items"), QStringLiteral("kestrimund.sqlite")},
        {"missing database by a relative name", QStringLiteral("nowhere/none.sqlite"), QStringLiteral("SELECT name FROM items"),
         QStringLiteral("nowhere/none.sqlite")},
        {"query on a missing table", QStringLiteral("<TEMPLATE_DIR>\\..\\data\\items.sqlite"),
         QStringLiteral("SELECT name FROM no_such_table"), QStringLiteral("no_such_table")},
    };
    for (const TCase& C : Cases)
        for (const bool Bare : {false, true})
            for (const bool Export : {false, true}) {
                SCOPED_TRACE(std::string(C.Name) + (Bare ? ", bare name" : ", full path") + (Export ? ", export" : ", format"));
                WriteTemplate(Root + QStringLiteral("/templates/broken.dtt"), C.DBName, C.Sql);
                kmtest::TCurrentFolder Here(Root + QStringLiteral("/templates"));
                const QStringList Before = Listing(Root), CurrentBefore = Listing(QDir::currentPath());
                TKMReport R;
                R.LoadFromFile(Bare ? QStringLiteral("broken.dtt") : Root + QStringLiteral("/templates/broken.dtt"));
                QString Message;
                try {
                    if (Export)
                        ExportReportToPdf(R, Root + QStringLiteral("/broken.pdf"));
                    else
                        R.FormatPages(100, nullptr, nullptr, nullptr, nullptr);
                    ADD_FAILURE() << "the run did not fail";
                } catch (const std::exception& E) {
                    Message = ExceptionMessage(E);
                }
                EXPECT_TRUE(Message.contains(C.Message)) << Message.toStdString();
                if (R.InPreview())
                    R.UnloadPreview();
                EXPECT_EQ(Listing(Root), Before);
                EXPECT_EQ(Listing(QDir::currentPath()), CurrentBefore);
                QFile::remove(Root + QStringLiteral("/templates/broken.dtt"));
            }
}

// Custom text lines made by a template, and SYLK files byte for byte and opened by LibreOffice.
#include "kmExport_Custom.h"

#include "kmExportFormatsFixture.h"

#include <QBuffer>
#include <QDir>
#include <QTextStream>

using kmexporttest::ExportFormats;
using kmexporttest::PythonJson;
using kmexporttest::ReadAll;

namespace {
// Runs small SQLite-style queries through two exporters and compares the output with literal
// expected text. Each test opens a query, hands it to the exporter as its source, sets the
// options, calls CheckMappings and only then exports. The custom exporter writes into memory
// through the helper here, which returns the buffer's bytes by value so they outlive it. The SYLK
// exporter writes files, which are read back as raw bytes and, in one test, also converted to CSV
// and parsed by Python.
QByteArray ExportToBytes(TKMExport& E)
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    E.ExportToStream(&B);
    return B.data();
}
} // namespace

TEST_F(ExportFormats, CustomTemplateLines)
{
    auto Q = Open(QStringLiteral("SELECT ID, NAME, AMOUNT FROM ALLT WHERE ID IN (1, 3) ORDER BY ID"));
    TKMExport2Custom E;
    E.SetSrcDataset(Q.get());
    E.SetExpression(QStringLiteral("row kst_expr(dataset_field_val(1, 'ID')) of kst_expr(dataset_row_count(1, 0)): "
                                   "kst_expr(dataset_field_val(1, 'NAME')) / total kst_expr(dataset_sum(1, 0, 'AMOUNT'))"));
    E.CheckMappings();
    // Count and sum are running values as of the current row: ID 3 is the second row, so it shows
    // "of 2", and its sum falls from 1.5 to 1.499875 because its amount is -0.000125.
    EXPECT_EQ(QString::fromUtf8(ExportToBytes(E)).toStdString(),
              "row 1 of 1: plain / total 1.5\r\n"
              "row 3 of 2: it's \"q\", a;b|c / total 1.499875\r\n");
    auto None = Open(QStringLiteral("SELECT ID FROM ALLT WHERE ID < 0"));
    TKMExport2Custom Empty;
    Empty.SetSrcDataset(None.get());
    Empty.SetExpression(QStringLiteral("'x'"));
    Empty.CheckMappings();
    // Without source rows the template is not written even once. QByteArray compares a null and an
    // empty array as equal, so either passes.
    EXPECT_EQ(ExportToBytes(Empty), QByteArray());
}

TEST_F(ExportFormats, SylkRecordsAndLibreOffice)
{
    auto Q = Open(QStringLiteral("SELECT 7 AS ID, 'a;b' || char(13, 10) || 'c' AS NAME, 2.5 AS X UNION ALL "
                                 "SELECT NULL, 'Zürich', NULL UNION ALL SELECT 9, NULL, -1"));
    TKMExport2Sylk E;
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    const QString Out = Path(QStringLiteral("sheet.slk"));
    E.ExportToFile(Out);
    // Y appears only in a row's X1 record, and the header takes Y1, so the first data row is Y2. A
    // NULL in the first column is therefore still written, as K"", to carry Y3, while a NULL in a
    // later column gets no record. A semicolon in text is doubled, and the CR LF pair becomes the
    // single sequence ESC, space, colon.
    EXPECT_EQ(ReadAll(Out).toStdString(),
              "ID;PKST\r\nC;X1;Y1;K\"ID\"\r\nC;X2;K\"NAME\"\r\nC;X3;K\"X\"\r\n"
              "C;X1;Y2;K7\r\nC;X2;K\"a;;b\x1B :c\"\r\nC;X3;K2.5\r\n"
              "C;X1;Y3;K\"\"\r\nC;X2;K\"Z\xFCrich\"\r\n"
              "C;X1;Y4;K9\r\nC;X3;K-1\r\nE\r\n");

    // Placed after the byte comparison, so that check runs even where LibreOffice is missing.
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("soffice")), "LibreOffice is not installed");
    QDir Folder(Path(QStringLiteral("slk")));
    ASSERT_TRUE(Folder.mkpath(QStringLiteral(".")));
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + Folder.filePath(QStringLiteral("profile")),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"), Folder.path(), Out});
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    const QJsonArray Rows = PythonJson(QStringLiteral("import csv, json, sys\n"
                                                      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))\n"),
                                       {Folder.filePath(QStringLiteral("sheet.csv"))});
    // One header and three data rows: the line break inside the first NAME is quoted in the CSV
    // and must not split its row.
    ASSERT_EQ(Rows.size(), 4);
    EXPECT_EQ(Rows[0].toArray().toVariantList(), (QVariantList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("X")}));
    EXPECT_EQ(Rows[1].toArray()[0].toString(), QStringLiteral("7"));
    EXPECT_TRUE(Rows[1].toArray()[1].toString().startsWith(QStringLiteral("a;b"))) << Rows[1].toArray()[1].toString().toStdString();
    EXPECT_EQ(Rows[1].toArray()[2].toString(), QStringLiteral("2.5"));
    // LibreOffice reads SYLK text as UTF-8 here, so only the ASCII part is compared.
    EXPECT_TRUE(Rows[2].toArray()[1].toString().startsWith(u'Z'));
    EXPECT_TRUE(Rows[2].toArray()[1].toString().endsWith(QStringLiteral("rich")));
    // This row has no X2 record, so -1 in the third column shows that the gap does not shift later
    // cells.
    EXPECT_EQ(Rows[3].toArray()[2].toString(), QStringLiteral("-1"));
}

// SYLK text is written in the ANSI code page: a character that it lacks fails the export with
// a message naming the field and the row, or, where errors are ignored, is written as "?",
// counted and logged.
TEST_F(ExportFormats, SylkReportsCharactersTheCodePageLacks)
{
    struct Case {
        TErrorHandlingType Errors;
        bool Fails;
    };
    for (const Case C : {Case{ehtCancel, true}, Case{ehtIgnore, false}}) {
        SCOPED_TRACE(int(C.Errors));
        auto Q = Open(QStringLiteral("SELECT 1 AS ID, 'Zürich' AS NAME UNION ALL SELECT 2, 'Привет'"));
        // Declared before the stream and the exporter, so it is destroyed after both that write to
        // it.
        QString Log;
        QTextStream LogWriter(&Log);
        TKMExport2Sylk E;
        E.SetSrcDataset(Q.get());
        E.SetErrorHandlingType(C.Errors);
        E.SetLogFileWriter(&LogWriter);
        E.CheckMappings();
        const QString Out = Path(QStringLiteral("cyrillic%1.slk").arg(int(C.Errors)));
        // A failure may arrive as an exception or as the result's Fail flag; both count.
        bool Failed = false;
        try {
            E.ExportToFile(Out);
            Failed = E.ExportResult().Fail;
        } catch (const std::exception&) {
            Failed = true;
        }
        // QTextStream buffers its output, so Log may be incomplete until this flush.
        LogWriter.flush();
        EXPECT_EQ(Failed, C.Fails);
        if (C.Fails) {
            const QString Message = E.ExportResult().ErrorMessage;
            EXPECT_TRUE(Message.contains(QStringLiteral("NAME")) && Message.contains(QStringLiteral(" 2 "))
                        && Message.contains(QStringLiteral("\u041F")))
                << Message.toStdString();
            EXPECT_FALSE(QFile::exists(Out));
        } else {
            // The six letters of the second name; the ü of the first is in the code page and is
            // not counted.
            EXPECT_EQ(E.UnmappedChars(), 6);
            EXPECT_TRUE(Log.contains(QStringLiteral("written as \"?\": 6."))) << Log.toStdString();
            EXPECT_TRUE(ReadAll(Out).contains("C;X2;K\"Z\xFCrich\"\r\nC;X1;Y3;K2\r\nC;X2;K\"??????\"\r\n"));
        }
    }
}

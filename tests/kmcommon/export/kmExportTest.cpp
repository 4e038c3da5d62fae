// The export driver over SQLite tables, through a small line format of the test's own: record
// ranges, row limits, every error policy with its logs (read back from the files), the export
// functions against what sqlite3 computes, data that looks like expressions, the settings
// stream, and cell files whose names come from data.
#include "kmExport.h"

#include "../db/kmDBTestHelpers.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmRtlCodecs.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QSet>
#include <QTemporaryDir>

// Writes "H", a title line of the target names, one line per row with each cell followed by
// "|", and "F". Cells are written one by one, so that a row failing in its second cell leaves
// half a row in the output buffer.
class TKMExportTestLines : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(QString Separator READ Separator WRITE SetSeparator)
public:
    // Q_INVOKABLE lets Qt's meta-object system create an instance from the class's meta-object
    // alone.
    Q_INVOKABLE explicit TKMExportTestLines(QObject* Parent = nullptr) : TKMExport(Parent) {}
    QString GetDescription() const override { return QStringLiteral("Lines"); }
    QString Separator() const { return FSeparator; }
    void SetSeparator(const QString& V) { FSeparator = V; }

    // IDs of the source rows whose second cell throws. An empty set gives a run without failures.
    QSet<int> FailingIds;
    // The text holds quotes, something that looks like an expression and a line break, so that the
    // error log can show that a message is treated as data and kept on one line.
    QString FailMessage = QStringLiteral("bad value 'x' kst_expr(1+1)\r\nsecond line");
    QStringList SavedFiles;

    void WriteHeader() override
    {
        WriteBOM();
        PutLine(QStringLiteral("H"));
    }
    void WriteTitle() override
    {
        QStringList Names;
        for (int I = 0; I < Mappings()->Count(); ++I)
            Names << Mappings()->GetItem(I)->TrgFieldName();
        PutLine(Names.join(FSeparator));
    }
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override
    {
        // The base class is told not to flush, because the row still lacks its line end. The line
        // end is added here, and then the caller's own NoFlush decides, so that a flush falls
        // between whole rows.
        TKMExport::WriteRowData(true, RowIndex, CountRow);
        PutLine(QString());
        if (!NoFlush)
            FlushIfNeeded(false);
    }
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override
    {
        // Mapping index 1 is the second column, so the first cell is already in the buffer when
        // this throws. The totals line is left out, as it belongs to no source row.
        if (!IsTotals && MappingIndex == 1 && SrcDataset() && FailingIds.contains(SrcDataset()->FieldByName(QStringLiteral("ID")).AsInteger()))
            throw Exception(FailMessage);
        // The separator follows the last cell too, so a row of three columns splits into four
        // parts, the last one empty. The checks on part counts below rely on this.
        PutText(CellParams().Text + FSeparator);
        if (Mappings()->HasTargetFiles() && !IsTotals) {
            // SaveCellToFile leaves the name empty when no file was written for the cell; such
            // cells are not recorded.
            QString File;
            SaveCellToFile(Column, MappingIndex, File);
            if (!File.isEmpty())
                SavedFiles << File;
        }
    }
    void WriteFooter() override { PutLine(QStringLiteral("F")); }

private:
    QString FSeparator = QStringLiteral("|");
};

namespace {

using kmdbtest::Backend;
// The tests below use IDs near the end of the table as plain numbers, such as 99981 and 100000,
// and have to change along with this.
constexpr int BigRows = 100000;

// Splits at CR LF, the exporter's default line end, and drops the empty piece after the last one.
// A file that cannot be opened gives a single "<missing>" line, which makes the comparison fail
// visibly.
QStringList ReadLines(const QString& File)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QString Text = ReadTextFromBytes(F.readAll());
    QStringList Lines = Text.split(QStringLiteral("\r\n"));
    if (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast();
    return Lines;
}

// The tables are filled once for all tests and shared, while connection and folder are new for
// each test. A test that changed T or S would therefore disturb the ones after it.
class ExportOverSqlite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FTarget = std::make_unique<kmdbtest::Target>(Backend::SQLite);
        // Without sqlite3 nothing is created here; SetUp then deals with it test by test, before a
        // connection is tried.
        if (!FTarget->configured())
            return;
        // The amounts can be worked out from the ID: row 3 of T has 111 + 0.75 = 111.75, row 3 of
        // S has 11 + 0.5 = 11.5. Quarters and halves are exact in binary, so sums do not depend on
        // rounding. Rows 3 to 5 of S get names that look like expressions or hold quotes.
        FTarget->exec(QStringList{
            QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), AMOUNT DOUBLE)"),
            QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) "
                           "INSERT INTO T SELECT g, 'n' || g, (g * 37) % 1000 + 0.25 * (g % 4) FROM s")
                .arg(BigRows),
            QStringLiteral("CREATE TABLE S (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), AMOUNT DOUBLE, DATA BLOB)"),
            QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 200) "
                           "INSERT INTO S SELECT g, 'n' || g, (g * 37) % 100 + 0.5 * (g % 2), NULL FROM s"),
            QStringLiteral("UPDATE S SET NAME = '<<<1+1>>>' WHERE ID = 3"),
            QStringLiteral("UPDATE S SET NAME = 'kst_expr(2*3)' WHERE ID = 4"),
            QStringLiteral("UPDATE S SET NAME = 'it''s \"q\"' WHERE ID = 5"),
        });
    }
    static void TearDownTestSuite() { FTarget.reset(); }

    void SetUp() override
    {
        KM_REQUIRE(FTarget->configured(), "sqlite3 is not installed");
        FConnection = FTarget->connect();
    }

    // The query keeps a plain pointer to FConnection, so it must be gone before the fixture is; a
    // local variable of the test is.
    std::unique_ptr<TKMQuery> Open(const QString& SQL)
    {
        auto Q = std::make_unique<TKMQuery>();
        Q->SetConnection(FConnection.get());
        Q->SetSQL(SQL);
        Q->Open();
        return Q;
    }

    static std::unique_ptr<kmdbtest::Target> FTarget;
    std::unique_ptr<TKMConnection> FConnection;
    QTemporaryDir FDir;
};
std::unique_ptr<kmdbtest::Target> ExportOverSqlite::FTarget;

TEST_F(ExportOverSqlite, ErrorPoliciesOverARecordRange)
{
    // BadLogLines is also the number of errors the exporter has to count. ExpectedIds are the rows
    // that reach the output, and Footer tells whether the run came to an orderly end.
    struct Case {
        TErrorHandlingType Type;
        QList<int> ExpectedIds;
        bool Raises;
        bool Footer;
        int BadLogLines;
    };
    // The range is ID 99981 to the end; rows 99984 and 99990 fail in their second cell.
    QList<int> All;
    for (int Id = 99981; Id <= BigRows; ++Id)
        All << Id;
    QList<int> WithoutFailing = All;
    WithoutFailing.removeAll(99984);
    WithoutFailing.removeAll(99990);
    // The policies differ in where they stop. ehtCancel ends at 99984. ehtCancelCritical drops
    // 99984 and ends at 99990, the second error, as the critical count is 2. ehtSkipFile ends at
    // 99984 too, but without an exception and with a footer. ehtPrompt gives the result of
    // ehtIgnore because the handler below answers with SkipRow.
    const Case Cases[] = {
        {ehtCancel, {99981, 99982, 99983}, true, false, 1},
        {ehtCancelCritical, {99981, 99982, 99983, 99985, 99986, 99987, 99988, 99989}, true, false, 2},
        {ehtIgnore, WithoutFailing, false, true, 2},
        {ehtSkipFile, {99981, 99982, 99983}, false, true, 1},
        {ehtPrompt, WithoutFailing, false, true, 2},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(int(C.Type));
        auto Q = Open(QStringLiteral("SELECT ID, NAME, AMOUNT FROM T ORDER BY ID"));
        // rrToLast starts at the current record, so the data set has to stand on 99981 before the
        // export. Row 99984 is then the fourth row of the run.
        ASSERT_TRUE(Q->Locate(QStringLiteral("ID"), 99981));
        TKMExportTestLines E;
        E.SetSrcDataset(Q.get());
        // The mappings are made from the columns of the data set, so this follows SetSrcDataset.
        E.CheckMappings();
        E.SetRecordRange(rrToLast);
        E.SetErrorHandlingType(C.Type);
        E.SetCriticalErrorCount(2);
        E.FailingIds = {99984, 99990};
        // Every policy has its own output and logs, so no run meets a file left by the one before.
        const QString Out = FDir.filePath(QStringLiteral("range-%1.txt").arg(int(C.Type)));
        const QString BadLog = FDir.filePath(QStringLiteral("bad-%1.log").arg(int(C.Type)));
        const QString RecLog = FDir.filePath(QStringLiteral("rec-%1.log").arg(int(C.Type)));
        E.SetBadRecordLogFileName(BadLog);
        // The outer quotes make the whole text a string expression, into which the placeholders
        // are filled. The quotes and the kst_expr text in the error message must not end that
        // string or be calculated.
        E.SetBadRecordLogExpression(QStringLiteral("'row <ROW_NUM> of table <TABLE_NUM>: <ERROR_MESSAGE>'"));
        E.SetRecordLogFileName(RecLog);
        // This one is calculated: the first row of the run gives 1 + 1000 = 1001.
        E.SetRecordLogExpression(QStringLiteral("<ROW_NUM> + 1000"));
        int Asked = 0;
        if (C.Type == ehtPrompt)
            E.OnError = [&](TKMExport*, const QString& Message, TExportLevel Level, const QString&, bool& SkipRow,
                            bool&, bool&, bool&) {
                // The handler sets SkipRow and leaves the other answers as they came, so just the
                // failing row is dropped.
                ++Asked;
                EXPECT_EQ(Level, elRow);
                EXPECT_TRUE(Message.startsWith(QLatin1String("bad value")));
                SkipRow = true;
            };
        bool Raised = false;
        try {
            if (C.Raises) {
                // A cancelled run to a file leaves no file (TargetFileOfAFailedRun); the rows
                // written before the cancel are seen on a stream.
                QFile Stream(Out);
                ASSERT_TRUE(Stream.open(QIODevice::WriteOnly));
                // The QFile belongs to this block, so the exception closes and flushes it on the
                // way out, before ReadLines opens the same path.
                E.ExportToStream(&Stream);
            } else {
                E.ExportToFile(Out);
            }
        } catch (const EExportCancelled& X) {
            Raised = true;
            if (C.Type == ehtCancelCritical) {
                // The exception passes through several levels of the export; counting the text
                // makes sure it is not added again on the way.
                EXPECT_EQ(X.Message().count(QLatin1String("ExpErr-00005: Critical error count reached.")), 1);
            }
        }
        EXPECT_EQ(Raised, C.Raises);
        if (C.Type == ehtPrompt) {
            EXPECT_EQ(Asked, 2);
        }
        // Every failure is handled once.
        EXPECT_EQ(E.ErrorCount(), C.BadLogLines);

        QStringList Expected{QStringLiteral("H"), QStringLiteral("ID|NAME|AMOUNT")};
        for (int Id : C.ExpectedIds)
            Expected << QStringLiteral("%1|n%1|").arg(Id);
        if (C.Footer)
            Expected << QStringLiteral("F");
        // The loop below starts at 2 to keep "H" and the titles. A whole row such as
        // "99981|n99981|...|" has four parts and is cut down to its first two cells. Half a row,
        // "99984|", has two parts, stays as it is and would fail the comparison, which is how
        // leftovers of a failed row would be noticed.
        QStringList Lines = ReadLines(Out);
        // The amounts are checked elsewhere; here the rows themselves.
        for (int I = 2; I < Lines.size(); ++I) {
            const QStringList Cells = Lines[I].split(u'|');
            if (Cells.size() == 4)
                Lines[I] = Cells[0] + u'|' + Cells[1] + u'|';
        }
        EXPECT_EQ(Lines, Expected);
        EXPECT_EQ(E.ExportResult().SkipFile, C.Type == ehtSkipFile);
        if (C.Type == ehtCancel) {
            // ErrRow counts from the start of the exported range, not from the table: 99981 is row
            // 1, so 99984 is row 4.
            EXPECT_EQ(E.ExportResult().ErrRow, 4u);
        }

        QFile BadFile(BadLog);
        ASSERT_TRUE(BadFile.open(QIODevice::ReadOnly));
        // The raw bytes are checked because ReadLines gives the text without the byte order mark.
        EXPECT_TRUE(BadFile.readAll().startsWith("\xEF\xBB\xBF"));
        const QStringList Bad = ReadLines(BadLog);
        ASSERT_EQ(Bad.size(), C.BadLogLines);
        // Carriage return and line feed each become one blank, hence the two blanks before "second
        // line". The rest of the message stands exactly as it was thrown.
        EXPECT_EQ(Bad[0], QStringLiteral("row 4 of table 1: bad value 'x' kst_expr(1+1)  second line"));
        const QStringList Rec = ReadLines(RecLog);
        // The record log has one line per row that was written; failed rows appear in the other
        // log alone.
        EXPECT_EQ(Rec.size(), C.ExpectedIds.size());
        if (!Rec.isEmpty()) {
            EXPECT_EQ(Rec[0], QStringLiteral("1001"));
        }
    }
}

TEST_F(ExportOverSqlite, WholeTableRowLimitsAndDirections)
{
    auto Q = Open(QStringLiteral("SELECT ID, NAME FROM T ORDER BY ID"));
    TKMExportTestLines E;
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    E.SetErrorHandlingType(ehtIgnore);
    E.FailingIds = {50000};
    const QString Out = FDir.filePath(QStringLiteral("all.txt"));
    E.ExportToFile(Out);
    EXPECT_EQ(E.RowsExported(), BigRows - 1);
    const QStringList Lines = ReadLines(Out);
    // The expected IDs come from the sqlite3 program, so the check does not lean on the data set
    // code that the export itself uses.
    const QString Ids = kmtest::SqliteCli(FTarget->sqliteFile(), QStringLiteral("SELECT ID FROM T WHERE ID <> 50000 ORDER BY ID"));
    QStringList Expected{QStringLiteral("H"), QStringLiteral("ID|NAME")};
    for (const QString& Id : Ids.split(u'\n'))
        Expected << QStringLiteral("%1|n%1|").arg(Id.trimmed());
    Expected << QStringLiteral("F");
    EXPECT_EQ(Lines, Expected);
    // The position of the source is where it was before the run.
    EXPECT_EQ(Q->RecNo(), 1);

    struct Case {
        TRecordRange Range;
        qint32 MaxRows;
        QStringList Rows;
    };
    // rrToFirst runs backwards from the last record, not from the current one, so its three rows
    // are 100000, 99999 and 99998. A limit of 0 means no rows, while -1 means no limit. rrSelected
    // without a grid takes the current record, ID 7.
    const Case Cases[] = {
        {rrToFirst, 3, {QStringLiteral("100000|n100000|"), QStringLiteral("99999|n99999|"), QStringLiteral("99998|n99998|")}},
        {rrAll, 2, {QStringLiteral("1|n1|"), QStringLiteral("2|n2|")}},
        {rrAll, 0, {}},
        {rrSelected, -1, {QStringLiteral("7|n7|")}},
    };
    for (const Case& C : Cases) {
        // Standing on ID 7 before each run gives rrSelected its row, and lets the last check of
        // the loop show that every range returns to it.
        ASSERT_TRUE(Q->Locate(QStringLiteral("ID"), 7));
        TKMExportTestLines L;
        L.SetSrcDataset(Q.get());
        L.CheckMappings();
        L.SetRecordRange(C.Range);
        L.SetMaxRows(C.MaxRows);
        int AfterRow = 0;
        L.OnAfterWriteRow = [&](TKMExport*) { ++AfterRow; };
        QBuffer Stream;
        Stream.open(QIODevice::ReadWrite);
        L.ExportToStream(&Stream);
        QStringList Got = ReadTextFromBytes(Stream.data()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Takes off "H" and the titles in front and "F" at the end. With no rows three lines are
        // left, the length is 0 and the result is an empty list.
        EXPECT_EQ(Got.mid(2, Got.size() - 3), C.Rows) << int(C.Range) << " " << C.MaxRows;
        EXPECT_EQ(Got.last(), u"F");
        // The event is not raised for the single current record written under rrSelected without a
        // grid. With rows selected in a grid it is, as GridColumnsSelectionAndLooks checks.
        EXPECT_EQ(AfterRow, C.Range == rrSelected ? 0 : int(C.Rows.size()));
        EXPECT_EQ(Q->FieldByName(QStringLiteral("ID")).AsInteger(), 7);
    }
}

TEST_F(ExportOverSqlite, ExportFunctionsGiveWhatSqliteComputes)
{
    auto Q = Open(QStringLiteral("SELECT ID, NAME, AMOUNT FROM S ORDER BY ID"));
    TKMExportTestLines E;
    E.SetSrcDataset(Q.get());
    TFieldMappings M;
    // The last argument of AddEx is the expression for the totals line; here it sums AMOUNT over
    // the table.
    M.AddEx(QStringLiteral("ID"), QStringLiteral("ID"), {}, ftUnknown, 0, 0, false, {}, {}, {},
            QStringLiteral("kst_expr(dataset_sum(1, 0, 'AMOUNT'))"));
    // The source can be an expression as well: this column numbers the rows. Its total averages
    // the rows that meet a condition. The condition is itself an expression inside a string, so
    // the quotes around ID are doubled.
    M.AddEx(QStringLiteral("kst_expr(dataset_row_count(1, 0))"), QStringLiteral("ROWNO"), {}, ftUnknown, 0, 0, false,
            {}, {}, {}, QStringLiteral("kst_expr(dataset_avg_ex(1, 0, 'AMOUNT', 'dataset_field_val(1, ''ID'') > 100'))"));
    M.AddEx(QStringLiteral("kst_expr(dataset_field_val(1, 'AMOUNT') * 2)"), QStringLiteral("DOUBLED"), {}, ftUnknown,
            0, 0, false, {}, {}, {}, QStringLiteral("kst_expr(dataset_max(1, 0, 'AMOUNT'))"));
    M.AddEx(QStringLiteral("NAME"), QStringLiteral("NAME"), {}, ftUnknown, 0, 0, false, {}, {}, {},
            QStringLiteral("kst_expr(dataset_row_count(1, 0))"));
    // The number 4 picks the fourth mapping, NAME, and not a field of the query, which has three.
    // The column therefore has to repeat the one before it. It has no totals expression.
    M.AddEx(QStringLiteral("kst_expr(dataset_field_val(1, 4))"), QStringLiteral("NAME2"), {}, ftUnknown, 0, 0, false,
            {}, {}, {}, {});
    E.SetMappings(&M);
    // An expression has no field of its own to take a type from; a name starting with
    // dataset_row_count is given ftFloat.
    EXPECT_EQ(E.Mappings()->GetItem(1)->SrcFieldType(), ftFloat);
    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    E.ExportToStream(&Stream);
    const QStringList Lines = ReadTextFromBytes(Stream.data()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 200 + 4);
    const QStringList Sql = kmtest::SqliteCli(FTarget->sqliteFile(),
                                              QStringLiteral("SELECT ID, AMOUNT * 2, NAME FROM S ORDER BY ID"))
                                .split(u'\n');
    ASSERT_EQ(Sql.size(), 200);
    for (int I = 0; I < 200; ++I) {
        const QStringList Cells = Lines[I + 2].split(u'|');
        const QStringList Want = Sql[I].trimmed().split(u'|');
        // Five cells and the empty part after the last separator.
        ASSERT_EQ(Cells.size(), 6) << Lines[I + 2].toStdString();
        EXPECT_EQ(Cells[0], Want[0]);
        // The row counter is calculated while the export runs, so it must go up by one with every
        // row and start at 1.
        EXPECT_DOUBLE_EQ(Cells[1].toDouble(), I + 1) << Lines[I + 2].toStdString();
        EXPECT_DOUBLE_EQ(Cells[2].toDouble(), Want[1].toDouble());
        // Values are data: a value that looks like an expression is written as it stands.
        EXPECT_EQ(Cells[3], Want[2]);
        EXPECT_EQ(Cells[4], Want[2]);
    }
    EXPECT_EQ(Lines[4], QStringLiteral("3|3|") + Lines[4].section(u'|', 2, 2) + QStringLiteral("|<<<1+1>>>|<<<1+1>>>|"));
    EXPECT_EQ(Lines[5].section(u'|', 3, 4), u"kst_expr(2*3)|kst_expr(2*3)");
    const QStringList Totals = Lines[202].split(u'|');
    const QStringList Want = kmtest::SqliteCli(FTarget->sqliteFile(),
                                               QStringLiteral("SELECT SUM(AMOUNT), (SELECT AVG(AMOUNT) FROM S WHERE ID > 100), "
                                                              "MAX(AMOUNT), COUNT(*) FROM S"))
                                 .split(u'|');
    ASSERT_EQ(Totals.size(), 6);
    // The amounts pass through text on both sides, so a small difference is allowed. The row count
    // below is compared as text.
    EXPECT_NEAR(Totals[0].toDouble(), Want[0].toDouble(), 1e-9);
    EXPECT_NEAR(Totals[1].toDouble(), Want[1].toDouble(), 1e-9);
    EXPECT_NEAR(Totals[2].toDouble(), Want[2].toDouble(), 1e-9);
    EXPECT_EQ(Totals[3], Want[3].trimmed());
    EXPECT_EQ(Lines[203], u"F");
}

TEST_F(ExportOverSqlite, FunctionErrorsAndSteps)
{
    auto Q = Open(QStringLiteral("SELECT ID, NAME, AMOUNT FROM S ORDER BY ID"));
    TKMExportTestLines E;
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    struct Case {
        QString Expression;
        QString Result;  // a prefix of the result or of the error
    };
    // Data set 1 is the source. Function names ignore case, but a number given as a string is an
    // error. A data set number that does not exist, such as 2, leaves the expression as written,
    // while an unknown field or a bad argument gives a numbered error. target_file_name is empty
    // because no export has started.
    const Case Cases[] = {
        {QStringLiteral("kst_expr(dataset_field_val(1, 'NAME'))"), QStringLiteral("n1")},
        {QStringLiteral("kst_expr(DATASET_FIELD_VAL(1, 'NAME'))"), QStringLiteral("n1")},
        {QStringLiteral("kst_expr(dataset_field_val('1', 'NAME'))"), QStringLiteral("CalcErr-00001")},
        {QStringLiteral("kst_expr(dataset_field_val(2, 'NAME'))"), QStringLiteral("kst_expr(dataset_field_val(2, 'NAME'))")},
        {QStringLiteral("kst_expr(dataset_field_exists(1, 'ID'))"), QStringLiteral("True")},
        {QStringLiteral("kst_expr(dataset_field_exists(1, 'NOPE'))"), QStringLiteral("False")},
        {QStringLiteral("kst_expr(dataset_field_val(1, 'NOPE'))"), QStringLiteral("CalcErr-00012: Unknown field 'NOPE'.")},
        {QStringLiteral("kst_expr(dataset_sum(1, -1, 'AMOUNT'))"), QStringLiteral("CalcErr-00008")},
        {QStringLiteral("kst_expr(dataset_sum(1, 0, ''))"), QStringLiteral("CalcErr-00009")},
        {QStringLiteral("kst_expr(query_res(1, 'select count(*) from S'))"), QStringLiteral("200")},
        {QStringLiteral("kst_expr(target_file_name(1))"), QString()},
    };
    for (const Case& C : Cases) {
        QString ErrMsg;
        bool Cancel = false;
        QChar Kind;
        const QString R = E.CalcExpression(C.Expression, ErrMsg, Cancel, Kind);
        // A case expects either a value or an error, so one text is enough: the error if there is
        // one, else the result.
        const QString Got = ErrMsg.isEmpty() ? R : ErrMsg;
        // Every text starts with an empty prefix, so an empty Result additionally demands that
        // nothing came back at all.
        EXPECT_TRUE(Got.startsWith(C.Result) && (!C.Result.isEmpty() || Got.isEmpty()))
            << C.Expression.toStdString() << " -> " << Got.toStdString();
    }
}

TEST_F(ExportOverSqlite, CellFilesFromDataStayInTheTargetFolder)
{
    // The names try to leave the folder in different ways: a parent folder, an absolute path, both
    // kinds of slash, and a bare "..".
    FTarget->exec(QStringList{
        QStringLiteral("CREATE TABLE F (ID INTEGER PRIMARY KEY, NAME VARCHAR(80), DATA BLOB)"),
        QStringLiteral("INSERT INTO F VALUES (1, '../escape.txt', X'3C3F786D6C2076657273696F6E3D22312E30223F3E3C612F3E')"),
        QStringLiteral("INSERT INTO F SELECT 2, '%1', DATA FROM F WHERE ID = 1").arg(FDir.filePath(QStringLiteral("absolute.txt"))),
        QStringLiteral("INSERT INTO F SELECT 3, 'sub\\dir/plain.txt', DATA FROM F WHERE ID = 1"),
        QStringLiteral("INSERT INTO F SELECT 4, '..', DATA FROM F WHERE ID = 1"),
    });
    auto Q = Open(QStringLiteral("SELECT ID, NAME, DATA FROM F ORDER BY ID"));
    QDir Folder(FDir.filePath(QStringLiteral("cells")));
    ASSERT_TRUE(Folder.mkpath(QStringLiteral(".")));
    TKMExportTestLines E;
    E.SetSrcDataset(Q.get());
    TFieldMappings M;
    M.AddEx(QStringLiteral("ID"), QStringLiteral("ID"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    // The file name for this column is calculated row by row from the data. Just the last part may
    // be used: "sub\dir/plain.txt" has to end up as plain.txt.
    M.AddEx(QStringLiteral("NAME"), QStringLiteral("NAME"), {}, ftUnknown, 0, 0, false, {}, {},
            QStringLiteral("kst_expr(dataset_field_val(1, 'NAME'))"), {});
    // All rows share this one fixed name. Their blobs are copies of row 1, so the content checked
    // below does not depend on which row is written last.
    M.AddEx(QStringLiteral("DATA"), QStringLiteral("DATA"), {}, ftUnknown, 0, 0, false, {}, {},
            Folder.filePath(QStringLiteral("blob.xml")), {});
    E.SetMappings(&M);
    // The folder of this file is where the names from the data are placed, as they bring no folder
    // of their own that counts.
    E.ExportToFile(Folder.filePath(QStringLiteral("out.txt")));
    EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("escape.txt"))));
    EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("absolute.txt"))));
    EXPECT_TRUE(QFile::exists(Folder.filePath(QStringLiteral("plain.txt"))));
    // Checking the outer folder too makes sure that a file was not written in both places.
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("escape.txt"))));
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("absolute.txt"))));
    QFile Escape(Folder.filePath(QStringLiteral("escape.txt")));
    ASSERT_TRUE(Escape.open(QIODevice::ReadOnly));
    // A text cell is written with a UTF-8 byte order mark, and its content is the value as it was,
    // "../" included; just the file name was cut.
    EXPECT_EQ(Escape.readAll(), QByteArray("\xEF\xBB\xBF../escape.txt"));
    // A BLOB that holds text is written as its bytes.
    QFile Blob(Folder.filePath(QStringLiteral("blob.xml")));
    ASSERT_TRUE(Blob.open(QIODevice::ReadOnly));
    EXPECT_EQ(Blob.readAll(), QByteArray("<?xml version=\"1.0\"?><a/>"));
    for (const QString& File : E.SavedFiles)
        EXPECT_TRUE(File.startsWith(Folder.absolutePath()) || File == Folder.filePath(QStringLiteral("blob.xml")))
            << File.toStdString();
}

TEST_F(ExportOverSqlite, TargetModesAndAppending)
{
    auto Q = Open(QStringLiteral("SELECT ID FROM S WHERE ID <= 2 ORDER BY ID"));
    const QString Out = FDir.filePath(QStringLiteral("modes.txt"));
    TKMExportTestLines E;
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    E.ExportToFile(Out);
    // Five lines are the measure for the counts below: "H", the title, two rows and "F".
    EXPECT_EQ(ReadLines(Out), (QStringList{QStringLiteral("H"), QStringLiteral("ID"), QStringLiteral("1|"),
                                           QStringLiteral("2|"), QStringLiteral("F")}));
    // An existing file under the create modes: nothing written, the result says why.
    E.ExportToFile(Out);
    EXPECT_TRUE(E.ExportResult().Fail);
    EXPECT_EQ(E.ExportResult().ErrorMessage, QStringLiteral("ExpErr-00001: File '%1' already exists.").arg(Out));
    // Appending adds rows without header and title; a later run of the same exporter to a new
    // file writes a whole file again.
    E.SetExportMode(emAppend);
    E.ExportToFile(Out);
    // The three added lines are the two rows and a second "F".
    EXPECT_EQ(ReadLines(Out).size(), 5 + 3);
    E.SetExportMode(emCreateInsert);
    const QString Fresh = FDir.filePath(QStringLiteral("fresh.txt"));
    E.ExportToFile(Fresh);
    // The append run before this one left out "H" and the titles; that must not carry over to the
    // next run of the same object.
    EXPECT_EQ(ReadLines(Fresh).first(), u"H");
    EXPECT_EQ(ReadLines(Fresh).size(), 5);
    // Replacing asks first; a skip leaves the file alone.
    E.SetExportMode(emReplaceInsert);
    // The handler answers with Skip, which ends the run without an error. The result tells it
    // apart by SkipFile, and the five lines stay.
    E.BeforeDropTarget = [](TKMExport*, const QString&, TExportMode&, bool& Skip, bool&, bool&) { Skip = true; };
    E.ExportToFile(Fresh);
    EXPECT_TRUE(E.ExportResult().SkipFile);
    EXPECT_EQ(ReadLines(Fresh).size(), 5);
}

TEST_F(ExportOverSqlite, TargetFileOfAFailedRun)
{
    auto Q = Open(QStringLiteral("SELECT ID, NAME FROM S WHERE ID <= 20 ORDER BY ID"));
    QDir Folder(FDir.filePath(QStringLiteral("failing")));
    ASSERT_TRUE(Folder.mkpath(QStringLiteral(".")));
    const QString Out = Folder.filePath(QStringLiteral("out.txt"));
    // Returns true if the run was cancelled. A new exporter for each call keeps settings and
    // results of one run out of the next, and all calls write to the same file.
    auto Run = [&](TExportMode Mode, QSet<int> Failing) {
        TKMExportTestLines E;
        E.SetSrcDataset(Q.get());
        E.CheckMappings();
        E.SetExportMode(Mode);
        // Without this, replacing the file would ask for confirmation first, as
        // TargetModesAndAppending shows.
        E.SetPromptDropTarget(false);
        E.FailingIds = Failing;
        bool Raised = false;
        try {
            E.ExportToFile(Out);
        } catch (const EExportCancelled&) {
            Raised = true;
        }
        return Raised;
    };
    // A new file: nothing at all when the run fails in its 15th row.
    EXPECT_TRUE(Run(emCreateInsert, {15}));
    EXPECT_FALSE(QFile::exists(Out));
    // Hidden files are listed as well, so that a temporary file left behind by the failed run
    // would be found too.
    EXPECT_TRUE(Folder.entryList(QDir::Files | QDir::Hidden).isEmpty()) << Folder.entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
    // A file that a failing run was to replace keeps its content and permissions.
    EXPECT_FALSE(Run(emCreateInsert, {}));
    ASSERT_EQ(ReadLines(Out).size(), 2 + 20 + 1);
    // Owner read and write plus group read is set explicitly, so that the later check can tell
    // kept permissions from those of a newly made file.
    ASSERT_TRUE(QFile::setPermissions(Out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_TRUE(Run(emReplaceInsert, {3}));
    // The failing run got as far as its third row, yet the 23 lines of the earlier file have to be
    // there still.
    EXPECT_EQ(ReadLines(Out).size(), 2 + 20 + 1);
    EXPECT_EQ(Folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")});
    // A successful replace writes the whole new file under the old permissions.
    Q->Close();
    // Five rows instead of twenty make the new file 8 lines long, so it cannot be mistaken for the
    // old one of 23.
    Q->SetSQL(QStringLiteral("SELECT ID, NAME FROM S WHERE ID <= 5 ORDER BY ID"));
    Q->Open();
    EXPECT_FALSE(Run(emReplaceInsert, {}));
    EXPECT_EQ(ReadLines(Out).size(), 2 + 5 + 1);
    // The mask leaves out the flags that Qt reports a second time under the owner's name.
    // ReadOther is in it, so the file must not have become readable for everyone.
    EXPECT_EQ(QFile::permissions(Out) & (QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther),
              QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    // Appending writes in place: a failing append keeps the rows before the failure.
    EXPECT_TRUE(Run(emAppend, {4}));
    // The 8 old lines and rows 1 to 3 remain. Row 4 failed, and no footer was written after it.
    EXPECT_EQ(ReadLines(Out).size(), 2 + 5 + 1 + 3);
}

// A grid that shows NAME, ID and a hidden AMOUNT, draws names in capitals and has a selection.
class FakeGrid : public IKMExportGrid {
public:
    TDataSet* DS = nullptr;
    QStringList Fields{QStringLiteral("NAME"), QStringLiteral("ID"), QStringLiteral("AMOUNT")};
    QList<TBookmark> Selected;
    bool Titles = true;
    // Count the calls, so that the test can check that the exporter saves and restores the grid's
    // position in pairs.
    int Saved = 0, Restored = 0;
    TDataSet* DataSet() const override { return DS; }
    int ColumnCount() const override { return int(Fields.size()); }
    QString ColumnFieldName(int C) const override { return Fields[C]; }
    QString ColumnTitle(int C) const override { return QStringLiteral("T_") + Fields[C]; }
    // Column 2 is AMOUNT, which stays in the column list but must not be exported.
    bool ColumnVisible(int C) const override { return C != 2; }
    // The width depends on the index, so a mix-up of columns would show: column 1 is 51 wide.
    int ColumnWidth(int C) const override { return 50 + C; }
    int ColIndexByName(const QString& N) const override { return int(Fields.indexOf(N.toUpper())); }
    // Gives every cell the same colour, which the test looks for after the run.
    void ColumnCellLooks(int, TDBGridCellParams& P) const override { P.BackColor = 0x123456; }
    QFont GridFont() const override { return QFont(); }
    qint32 GridColor() const override { return 0xEEEEEE; }
    // Changes the text in place before it is written, so the export must show what the grid draws
    // and not the value in the data set.
    void GetCellParams(int C, TDBGridCellParams& P) override
    {
        if (Fields[C] == u"NAME")
            P.Text = P.Text.toUpper();
    }
    QList<TBookmark> SelectedRows() const override { return Selected; }
    bool ShowsTitles() const override { return Titles; }
    void SaveBookmark() override { ++Saved; }
    void RestoreBookmark() override { ++Restored; }
};

TEST_F(ExportOverSqlite, GridColumnsSelectionAndLooks)
{
    auto Q = Open(QStringLiteral("SELECT ID, NAME, AMOUNT FROM S ORDER BY ID"));
    FakeGrid G;
    G.DS = Q.get();
    ASSERT_TRUE(Q->Locate(QStringLiteral("ID"), 7));
    const TBookmark Seven = Q->GetBookmark();
    ASSERT_TRUE(Q->Locate(QStringLiteral("ID"), 2));
    // The order of this list is the order of the output, so ID 7 comes before ID 2. The empty
    // bookmark between them stands for no row and has to be passed over.
    G.Selected = {Seven, TBookmark(), Q->GetBookmark()};
    for (bool Titles : {true, false}) {
        G.Titles = Titles;
        TKMExportTestLines E;
        E.SetDBGrid(&G);
        ASSERT_EQ(E.SrcDataset(), Q.get());
        E.CheckMappings();
        // Three grid columns less the hidden one.
        ASSERT_EQ(E.Mappings()->Count(), 2);
        // The target name is the column title, not the field name, whether or not the grid shows
        // its titles.
        EXPECT_EQ(E.Mappings()->GetItem(0)->TrgFieldName(), u"T_NAME");
        EXPECT_EQ(E.GetColumnWidth(1), 51);
        E.SetRecordRange(rrSelected);
        int AfterRow = 0;
        E.OnAfterWriteRow = [&](TKMExport*) { ++AfterRow; };
        QBuffer Stream;
        Stream.open(QIODevice::ReadWrite);
        E.ExportToStream(&Stream);
        QStringList Expected{QStringLiteral("H")};
        // A grid that hides its titles leaves out the title line as well; the rows do not change.
        if (Titles)
            Expected << QStringLiteral("T_NAME|T_ID");
        // The table holds n7 and n2; the capitals come from GetCellParams.
        Expected << QStringLiteral("N7|7|") << QStringLiteral("N2|2|") << QStringLiteral("F");
        EXPECT_EQ(ReadTextFromBytes(Stream.data()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), Expected);
        EXPECT_EQ(AfterRow, 2);
        EXPECT_EQ(E.CellParams().BackColor, 0x123456);
    }
    // One save and one restore for each of the two runs.
    EXPECT_EQ(G.Saved, 2);
    EXPECT_EQ(G.Restored, 2);
    // Writing no grid keeps the data set.
    TKMExportTestLines E;
    E.SetDBGrid(&G);
    // Taking the grid away must not take the data set away with it.
    E.SetDBGrid(nullptr);
    EXPECT_EQ(E.SrcDataset(), Q.get());
}

TEST(ExportDriver, OptionsAndSettingsStream)
{
    RegisterClasses<TKMExportTestLines>();
    TKMExportTestLines A;
    EXPECT_EQ(A.ExportMode(), emCreateInsert);
    EXPECT_EQ(A.MaxRows(), -1);
    EXPECT_EQ(A.LineTerminator(), u"\r\n");
    EXPECT_EQ(A.AlternateRowColor(), kmExportNoColor);
    // Setters correct what they are given: less than one column becomes 1, a blank step becomes
    // "1", and blanks around a step are cut off.
    A.SetDestCols(-5);
    EXPECT_EQ(A.DestCols(), 1);
    A.SetStepNo(QStringLiteral("  "));
    EXPECT_EQ(A.StepNo(), u"1");
    A.SetStepNo(QStringLiteral(" 2 "));
    EXPECT_EQ(A.StepNo(), u"2");

    // Mode, row limit, line terminator and alternate colour get values other than the defaults
    // checked above, so that a setting lost in the stream would show.
    A.SetExportMode(emAppend);
    A.SetErrorHandlingType(ehtCancelCritical);
    A.SetCriticalErrorCount(7);
    A.SetRecordRange(rrToFirst);
    A.SetMaxRows(123);
    A.SetEncoding(QStringLiteral("utf8"));
    A.SetLineTerminator(QStringLiteral("\n"));
    A.SetIncludeBOM(false);
    A.SetDateFormat(QStringLiteral("yyyy-mm-dd"));
    A.SetBadRecordLogExpression(QStringLiteral("'<ROW_NUM>'"));
    A.SetAlternateRowColor(0x00FF00);
    A.SetSeparator(QStringLiteral(";"));
    A.SetPromptDropTarget(false);
    A.Mappings()->AddEx(QStringLiteral("ID"), QStringLiteral("KEY"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    auto* Override = new TFieldMappings();
    Override->AddEx(QStringLiteral("id"), QStringLiteral("KEY2"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    A.SetMappingsOverride(Override);
    TTableMappings T;
    T.AddEx(QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("t.txt"), {}, {}, {}, 1, {}, {}, {});
    A.SetTableMappings(&T);

    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    A.SaveToStream(Stream);
    // TPF0 is the signature at the start of Delphi's binary component streams.
    EXPECT_TRUE(Stream.data().startsWith("TPF0"));

    TKMExportTestLines B;
    // Saving leaves the position at the end, so reading has to start over from the beginning.
    Stream.seek(0);
    B.LoadFromStream(Stream);
    const QMetaObject* Meta = A.metaObject();
    // Goes through the properties by reflection, starting after those of TKMPersistent, so a
    // property added later is compared without a change here.
    for (int I = TKMPersistent::staticMetaObject.propertyCount(); I < Meta->propertyCount(); ++I) {
        const QMetaProperty P = Meta->property(I);
        // Two exporters own different objects, so comparing the pointers would say nothing. The
        // mappings are checked by content below.
        if (P.metaType().flags().testFlag(QMetaType::PointerToQObject))
            continue;
        EXPECT_EQ(P.read(&A), P.read(&B)) << P.name();
    }
    // "utf8" was set; the encoding is kept under its standard name.
    EXPECT_EQ(B.Encoding(), u"UTF-8");
    ASSERT_EQ(B.Mappings()->Count(), 1);
    EXPECT_EQ(B.Mappings()->GetItem(0)->TrgFieldName(), u"KEY");
    ASSERT_TRUE(B.MappingsOverride());
    EXPECT_EQ(B.MappingsOverride()->GetItem(0)->TrgFieldName(), u"KEY2");
    ASSERT_TRUE(B.TableMappings());
    EXPECT_EQ(B.TableMappings()->GetItem(0)->TrgFileName(), u"t.txt");

    // A damaged stream changes nothing.
    TKMExportTestLines C;
    // Half of a valid stream begins well and then breaks off, so loading fails after some settings
    // could already have been read.
    QByteArray Cut = Stream.data().left(Stream.data().size() / 2);
    QBuffer CutStream(&Cut);
    CutStream.open(QIODevice::ReadOnly);
    EXPECT_ANY_THROW(C.LoadFromStream(CutStream));
    // These are the values of a new exporter: loading has to take over everything or nothing.
    EXPECT_EQ(C.ExportMode(), emCreateInsert);
    EXPECT_EQ(C.MaxRows(), -1);
    EXPECT_EQ(C.Mappings()->Count(), 0);

    // Assign takes the five options over, nothing else.
    TKMExportTestLines D;
    D.Assign(&A);
    EXPECT_EQ(D.RecordRange(), rrToFirst);
    EXPECT_EQ(D.Mappings()->Count(), 1);
    // A has emAppend, so the default here shows that the export mode is not among the options
    // taken over.
    EXPECT_EQ(D.ExportMode(), emCreateInsert);
}

TEST(ExportDriver, ExpressionFieldTypes)
{
    // The type is worked out from the text, without calculating it. Blanks around a name and its
    // case do not matter, as " MAX " shows. A nested name does not decide: add_date_time(date, 1)
    // gives ftString although date alone gives ftDate. An empty text counts as a string.
    const std::pair<const char*, TFieldType> Cases[] = {
        {"", ftString}, {" MAX ", ftInteger}, {"page_count", ftInteger}, {"date", ftDate},
        {"date_time", ftDateTime}, {"dataset_sum(1, 0, 'X')", ftFloat}, {"12.5", ftFloat},
        {"add_date_time(date, 1)", ftString}, {"file_created('a.txt')", ftDateTime}, {"'abc'", ftString},
    };
    for (const auto& [Text, Type] : Cases)
        EXPECT_EQ(ExpressionFieldType(QString::fromLatin1(Text)), Type) << Text;
    // Kinds that differ in name may count as one family; the last pair makes sure that the
    // function does not accept every pair.
    EXPECT_TRUE(SameDBDrvFamily(ddFB, ddIB));
    EXPECT_TRUE(SameDBDrvFamily(ddMSSQLCE, ddMSSQL));
    EXPECT_FALSE(SameDBDrvFamily(ddORA, ddPGSQL));
}

} // namespace

#include "kmExportTest.moc"

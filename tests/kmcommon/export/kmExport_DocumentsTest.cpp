// Document exports (XLS, XLSX, HTML, RTF, PDF) of a SQLite table with every kind of column,
// NULLs, Unicode, pictures and hostile texts, read back by independent tools: LibreOffice for
// XLS and RTF, openpyxl for XLSX, tidy for HTML, qpdf and pdftotext for PDF.
#include "kmExportFormatsFixture.h"

#include "kmBiff.h"
#include "kmExport_HTML.h"
#include "kmExport_PDF.h"
#include "kmExport_RTF.h"
#include "kmExport_XLS.h"
#include "kmExport_Xlsx.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>

namespace {

using namespace kmexporttest;

// Goes into row 1 of HOSTILE through a quoted SQL literal, so it must hold no apostrophe. The HTML
// test looks for its escaped form, while the other formats must give it back unchanged.
const QString Script = QStringLiteral("<script>alert(1)</script>");
// Has two opening braces and one closing brace. Written raw into an RTF file it would leave a
// group open and swallow what follows, so a reader shows it as text only if each brace and
// backslash is escaped.
const QString RtfFragment = QStringLiteral("{\\rtf1 {\\b evil}");

// Paints one colour over a W by H image and encodes it as PNG in memory. The size matters to
// callers: 40x20 and 30x30 reappear as the width and height in the HTML tests, which tells the two
// pictures apart.
QByteArray PngOf(int W, int H, QRgb Color)
{
    QImage I(W, H, QImage::Format_RGB32);
    // A QImage built from a size alone has undefined pixels, so the fill is what makes the bytes
    // the same from run to run.
    I.fill(Color);
    QByteArray B;
    QBuffer Buf(&B);
    Buf.open(QIODevice::WriteOnly);
    I.save(&Buf, "PNG");
    return B;
}

// One record of a BIFF stream: the id and the data that follow the four header bytes. The stored
// length is not kept, as Data.size() gives it.
struct BiffRecord {
    quint16 Id = 0;
    QByteArray Data;
};

// Splits a stream into records by stepping from header to header; a header is a 16-bit id and a
// 16-bit data length, both little-endian. The bytes 42 00 02 00 b0 04 give the id 0x0042 with two
// bytes of data, and P moves on by 4 + 2 = 6.
QList<BiffRecord> BiffRecords(const QByteArray& B)
{
    QList<BiffRecord> R;
    qsizetype P = 0;
    // A header needs four bytes, so one to three leftover bytes end the loop with P short of the
    // size. The check after the loop then reports them.
    while (P + 4 <= B.size()) {
        BiffRecord Rec;
        Rec.Id = qFromLittleEndian<quint16>(B.constData() + P);
        const quint16 Len = qFromLittleEndian<quint16>(B.constData() + P + 2);
        // mid() clips at the end of the array, so a record cut in its data comes out shorter. P
        // still advances by the full stated length, passes the end and makes the final comparison
        // fail.
        Rec.Data = B.mid(P + 4, Len);
        R << Rec;
        P += 4 + Len;
    }
    // This is an EXPECT because the function returns a value, which rules out the fatal ASSERT
    // macros. The records found so far are returned even when the stream is damaged.
    EXPECT_EQ(P, B.size()) << "trailing bytes";
    return R;
}

// Picks out the records that stand for a cell. Callers rely on this before they read the first two
// data bytes as a row number, which in other records mean something else.
bool IsCell(quint16 Id)
{
    return Id == kmBiff::RecBlank || Id == kmBiff::RecNumber || Id == kmBiff::RecLabel || Id == kmBiff::RecRK;
}

// Adds two tables, HOSTILE and EDGE, to the base fixture, along with helpers that export a query,
// convert a file with LibreOffice and read CSV back. Each test then checks the written file with a
// tool other than the exporter.
class DocumentExports : public ExportFormats {
protected:
    // Runs before each test, so the base fixture is set up first to provide FTarget. The tables
    // are made once per process; a second CREATE TABLE under the same name would fail. This relies
    // on the database behind FTarget outliving a single test.
    void SetUp() override
    {
        ExportFormats::SetUp();
        if (!FHostileMade) {
            // Set before the statements run, so if one of them fails, later tests do not run the
            // list again.
            FHostileMade = true;
            // HOSTILE holds three texts and two pictures, the third picture being NULL, which is
            // why tests expect two images from three records. The two-argument arg() fills both
            // places in one pass, so nothing inside the inserted text is taken for a placeholder.
            FTarget->exec(QStringList{
                QStringLiteral("CREATE TABLE HOSTILE (ID INTEGER PRIMARY KEY, TXT VARCHAR(60), PIC BLOB)"),
                QStringLiteral("INSERT INTO HOSTILE VALUES (1, '%1', X'%2')")
                    .arg(Script, QString::fromLatin1(PngOf(40, 20, qRgb(255, 0, 0)).toHex())),
                QStringLiteral("INSERT INTO HOSTILE VALUES (2, '%1', X'%2')")
                    .arg(RtfFragment, QString::fromLatin1(PngOf(30, 30, qRgb(0, 0, 255)).toHex())),
                QStringLiteral("INSERT INTO HOSTILE VALUES (3, '} \"a&b\" </td>', NULL)"),
                // Values at the edges of what the formats hold: dates around the start of the
                // spreadsheets' 1900 date system, NULL Booleans, line breaks, the extreme
                // 64-bit integer and text outside every single-byte code page.
                QStringLiteral("CREATE TABLE EDGE (ID INTEGER PRIMARY KEY, DAY DATE, MOMENT DATETIME, FLAG BOOLEAN, "
                               "TXT TEXT, BIG BIGINT)"),
                QStringLiteral("INSERT INTO EDGE VALUES (1, '0001-01-01', '0001-01-01 00:00:00', NULL, "
                               "'a' || char(13, 10) || 'b', -9223372036854775807)"),
                QStringLiteral("INSERT INTO EDGE VALUES (2, '1899-12-31', '1899-12-31 06:00:00', 1, "
                               "'tab' || char(9) || 'end', 9223372036854775807)"),
                QStringLiteral("INSERT INTO EDGE VALUES (3, '1900-01-01', '1900-01-01 12:00:00', 0, "
                               "'ТОВ «Дніпро-Офіс»', 0)"),
                QStringLiteral("INSERT INTO EDGE VALUES (4, '1900-02-28', '1900-02-28 23:59:59', NULL, "
                               "'中文 😀', NULL)"),
                QStringLiteral("INSERT INTO EDGE VALUES (5, '1900-03-01', '1900-03-01 00:00:01', 1, '', 1)"),
                QStringLiteral("INSERT INTO EDGE VALUES (6, '9999-12-31', '2024-02-29 13:45:10.250', 0, "
                               "'cr' || char(13) || 'only', -1)"),
            });
        }
    }

    // Converts a file with LibreOffice and gives the converted file's name.
    QString Convert(const QString& File, const QString& Filter, const QString& Ext)
    {
        // The converted files and the LibreOffice profile share this folder, apart from the
        // exported file, so a result never lands on its source.
        QDir Folder(Path(QStringLiteral("lo")));
        EXPECT_TRUE(Folder.mkpath(QStringLiteral(".")));
        const kmtest::ProcessResult R = kmtest::RunProcess(
            QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=file://") + Folder.filePath(QStringLiteral("profile")),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"), Filter, QStringLiteral("--outdir"),
             Folder.path(), File});
        EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
        // Rebuilds the name LibreOffice chooses: the last suffix is replaced by the new one, so
        // all.xls becomes lo/all.csv. After a failed conversion the name is still returned, though
        // no such file need exist.
        return Folder.filePath(QFileInfo(File).completeBaseName() + u'.' + Ext);
    }

    // Gives an array of rows, each an array of strings, so numbers have to be compared as text,
    // such as "7".
    QJsonArray CsvRows(const QString& File)
    {
        // newline='' hands line breaks to the csv module untouched. A quoted field that holds a
        // line break therefore stays one field, and the number of rows equals the number of
        // records plus the title.
        return PythonJson(QStringLiteral("import csv, json, sys\n"
                                         "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', "
                                         "encoding='utf-8')))))\n"),
                          {File});
    }

    // Runs a whole export in the order used throughout: dataset, then CheckMappings, then the
    // file. A failed ASSERT leaves only this helper and not the calling test, which goes on with
    // its own checks. Use it only for exports that are meant to succeed.
    template <class T> void ExportTo(T& E, const QString& SQL, const QString& File)
    {
        // The query is kept in the fixture because the exporter holds only a bare pointer to it.
        // Assigning a new one destroys the query of the previous call, so an exporter from that
        // call must not run again on its old dataset.
        FQuery = Open(SQL);
        E.SetSrcDataset(FQuery.get());
        E.CheckMappings();
        E.ExportToFile(File);
        // An exporter can report a failure in its result without throwing, so returning normally
        // from ExportToFile proves nothing by itself.
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        ASSERT_TRUE(QFile::exists(File));
    }

    // Dataset of the latest ExportTo call. As a fixture member it outlives the exporters, which
    // are locals of the test bodies.
    std::unique_ptr<TKMQuery> FQuery;
    // Static because gtest builds a new fixture object for each test, while the tables have to be
    // created only once.
    static bool FHostileMade;
};
bool DocumentExports::FHostileMade = false;

// The fixed order lets the tests address records by position: with the title in row 0, the record
// with the lowest ID is row 1.
const QString AllRows = QStringLiteral("SELECT * FROM ALLT ORDER BY ID");

// --- XLS ----------------------------------------------------------------------------------------

TEST_F(DocumentExports, XlsRecordsAndLibreOffice)
{
    // Checks the raw records first and then what LibreOffice makes of the same file, so a fault in
    // the bytes shows up even where a tolerant reader would hide it.
    TKMExport2XLS E;
    E.SetEncoding(QStringLiteral("UTF-8"));
    const QString Out = Path(QStringLiteral("all.xls"));
    ExportTo(E, AllRows, Out);
    const QByteArray Bytes = ReadAll(Out);
    // A BIFF8 workbook whose globals name UTF-16 as the code page.
    ASSERT_TRUE(Bytes.startsWith(QByteArray::fromHex("0908100000060500")));
    // Record 0x0042 with two data bytes, 0x04B0 = 1200, the number of UTF-16 as a code page. It is
    // expected although the exporter was given UTF-8 as its encoding.
    ASSERT_TRUE(Bytes.contains(QByteArray::fromHex("42000200b004")));
    // An end record has the id 0x000A and no data, so its whole length is the four header bytes.
    ASSERT_TRUE(Bytes.endsWith(QByteArray::fromHex("0A000000")));
    const QList<BiffRecord> Records = BiffRecords(Bytes);
    // Row 1 (the first record), column SMALL = 7: an RK integer.
    bool FoundRK = false, FoundBigNumber = false;
    // A cell's data starts with row, column and format index, two bytes each, so the value begins
    // at offset 6. The row and column are compared as raw little-endian bytes: 01000100 is row 1,
    // column 1.
    for (const BiffRecord& R : Records) {
        // An RK value keeps an integer shifted left by two bits, with bit 1 marking it as an
        // integer: 7 * 4 + 2 = 30 = 0x1e.
        if (R.Id == kmBiff::RecRK && R.Data.left(4) == QByteArray::fromHex("01000100"))
            FoundRK = R.Data.mid(6) == QByteArray::fromHex("1e000000");
        // 9000000000 does not fit the 30-bit integer of an RK record, so this cell has to be a
        // number record with a full eight-byte double.
        if (R.Id == kmBiff::RecNumber && R.Data.left(4) == QByteArray::fromHex("01000200"))
            FoundBigNumber = qFromLittleEndian<double>(R.Data.constData() + 6) == 9000000000.0;
    }
    EXPECT_TRUE(FoundRK);
    EXPECT_TRUE(FoundBigNumber);

    // The checks above need no outside program, so they come before this requirement.
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("soffice")), "LibreOffice is not installed");
    // 44 and 34 are the character codes of the comma and the double quote, which Python's csv
    // reader expects by default; 76 is LibreOffice's number for UTF-8, the encoding CsvRows opens
    // the file with.
    const QJsonArray Rows = CsvRows(Convert(Out, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                            QStringLiteral("csv")));
    // The title row and four records.
    ASSERT_EQ(Rows.size(), 5);
    EXPECT_EQ(Rows[0].toArray()[3].toString(), QStringLiteral("NAME"));
    EXPECT_EQ(Rows[1].toArray()[1].toString(), QStringLiteral("7"));
    EXPECT_EQ(Rows[1].toArray()[2].toString(), QStringLiteral("9000000000"));
    EXPECT_EQ(Rows[1].toArray()[5].toString(), QStringLiteral("1.5"));
    EXPECT_EQ(Rows[2].toArray()[3].toString(), QString());   // NULL: blank
    EXPECT_EQ(Rows[3].toArray()[3].toString(), QStringLiteral("it's \"q\", a;b|c"));
    // The last character lies outside the 16-bit range and takes two UTF-16 units, so this also
    // shows that surrogate pairs survive.
    EXPECT_EQ(Rows[4].toArray()[3].toString(), QStringLiteral("Zürich € 中文 😀"));
}

TEST_F(DocumentExports, XlsKeepsEveryCharacterForXlrdAndLibreOffice)
{
    // Importing the module is the test for its presence: Python ends with a non-zero code if it
    // cannot be found.
    KM_REQUIRE(kmtest::RunPython(QStringLiteral("import xlrd")).exitCode == 0,
               "python3-xlrd is not installed (scripts/install-deps.sh installs it)");
    TKMExport2XLS E;
    const QString Out = Path(QStringLiteral("edge.xls"));
    ExportTo(E, QStringLiteral("SELECT ID, TXT, BIG FROM EDGE ORDER BY ID"), Out);
    const QJsonArray Rows = PythonJson(QStringLiteral("import json, sys, xlrd\n"
                                                      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                                      "print(json.dumps([s.row_values(r) for r in range(s.nrows)]))\n"),
                                       {Out});
    // The texts of EDGE in the order of ID, so Texts[I] belongs to row I + 1 below the title. The
    // fifth is the empty text, which xlrd gives as an empty string.
    const QStringList Texts{QStringLiteral("a\r\nb"), QStringLiteral("tab\tend"), QStringLiteral("ТОВ «Дніпро-Офіс»"),
                            QStringLiteral("中文 😀"), QString(), QStringLiteral("cr\ronly")};
    ASSERT_EQ(Rows.size(), 1 + Texts.size());
    for (qsizetype I = 0; I < Texts.size(); ++I)
        EXPECT_EQ(Rows[I + 1].toArray()[1].toString(), Texts[I]) << I;
    // Beyond what a double holds exactly the integer is the nearest double.
    EXPECT_EQ(Rows[1].toArray()[2].toDouble(), -9223372036854775807.0);

    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("soffice")), "LibreOffice is not installed");
    const QJsonArray Csv = CsvRows(Convert(Out, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                           QStringLiteral("csv")));
    // Texts with line breaks must not add rows: the breaks sit inside quoted fields, so the count
    // stays 1 + 6 = 7.
    ASSERT_EQ(Csv.size(), 1 + Texts.size());
    // Only the Cyrillic and the Chinese text are compared here; control characters such as CR and
    // tab are checked through xlrd above, which reads the cells without going through CSV.
    EXPECT_EQ(Csv[3].toArray()[1].toString(), Texts[2]);
    EXPECT_EQ(Csv[4].toArray()[1].toString(), Texts[3]);
}

TEST_F(DocumentExports, XlsLimitsAndReuse)
{
    // A label longer than a record holds is cut at the record limit; the stream stays readable.
    TKMExport2XLS Long;
    const QString LongOut = Path(QStringLiteral("long.xls"));
    // The precision in printf repeats the character, giving 70000 times x. That is more than the
    // 65535 a 16-bit length can state, so an uncut label would corrupt the record chain. The
    // replace turns padding blanks, if there are any, into x as well.
    ExportTo(Long, QStringLiteral("SELECT replace(printf('%.70000c', 'x'), ' ', 'x') AS T"), LongOut);
    QList<BiffRecord> Labels;
    for (const BiffRecord& R : BiffRecords(ReadAll(LongOut)))
        if (R.Id == kmBiff::RecLabel)
            Labels << R;
    ASSERT_EQ(Labels.size(), 2);   // the title and the value
    // The cut label fills the record completely; a smaller size would mean that more text was
    // dropped than necessary.
    EXPECT_EQ(Labels[1].Data.size(), kmBiff::MaxRecordData);
    // Offset 6, after row, column and format index, holds the text length. It has to match the
    // shortened text and not the original 70000, or a reader would run past the record.
    EXPECT_EQ(qFromLittleEndian<quint16>(Labels[1].Data.constData() + 6), kmBiff::MaxLabelBytes);

    // More rows than a worksheet holds stop the export instead of wrapping round to row 0.
    TKMExport2XLS Many;
    // 65536 records and a title need rows 0 to 65536, one more than a 16-bit row number can hold.
    // Only the last record is too many, so the test hits the exact limit.
    auto Q = Open(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 65536) "
                                 "SELECT I FROM N"));
    // The steps are written out because ExportTo would assert that the export succeeds.
    Many.SetSrcDataset(Q.get());
    Many.CheckMappings();
    const QString ManyOut = Path(QStringLiteral("many.xls"));
    EXPECT_ANY_THROW(Many.ExportToFile(ManyOut));
    // The failure comes after 65535 records were accepted, yet no partial file may stay behind.
    EXPECT_FALSE(QFile::exists(ManyOut));

    // A reused exporter starts at the top-left cell again.
    TKMExport2XLS E;
    ExportTo(E, AllRows, Path(QStringLiteral("a.xls")));
    ExportTo(E, AllRows, Path(QStringLiteral("b.xls")));
    // Comparing whole files catches any state left over from the first run, such as a row or
    // column counter that was not reset.
    EXPECT_EQ(ReadAll(Path(QStringLiteral("a.xls"))), ReadAll(Path(QStringLiteral("b.xls"))));
}

TEST_F(DocumentExports, XlsAppendContinuesTheSheet)
{
    const QString Out = Path(QStringLiteral("app.xls"));
    TKMExport2XLS First;
    // The first run creates the file in the default mode. Only the second exporter is set to
    // append, and it is a new object, so it has to find the next free row from the file itself.
    ExportTo(First, AllRows, Out);
    TKMExport2XLS More;
    More.SetExportMode(emAppend);
    ExportTo(More, AllRows, Out);
    const QList<BiffRecord> Records = BiffRecords(ReadAll(Out));
    int Bofs = 0, Eofs = 0, MaxRow = -1;
    for (const BiffRecord& R : Records) {
        // The comparison gives 0 or 1, so the sum counts the matching records.
        Bofs += R.Id == kmBiff::RecBOF;
        Eofs += R.Id == kmBiff::RecEOF;
        // The highest row is taken over every kind of cell, since a row may hold blanks or numbers
        // and no text.
        if (IsCell(R.Id))
            MaxRow = std::max<int>(MaxRow, qFromLittleEndian<quint16>(R.Data.constData()));
    }
    // The globals and the one worksheet.
    EXPECT_EQ(Bofs, 2);
    EXPECT_EQ(Eofs, 2);
    EXPECT_EQ(Records.last().Id, kmBiff::RecEOF);
    EXPECT_EQ(MaxRow, 8);   // title and four rows, then four more rows without a second title

    // Files that are not a whole bare worksheet are refused and stay as they were.
    const QByteArray Sheet = ReadAll(Out);
    // Each entry fails for a different reason. The cut sheet loses its four-byte end record and
    // two bytes of the record before it, so the chain of lengths no longer meets the end of the
    // file. The last entry still ends with a proper end record, so looking at the final bytes
    // alone would not reject it.
    const QList<QPair<const char*, QByteArray>> Refused = {
        {"compound document", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0')},
        {"text", QByteArrayLiteral("a;b;c\r\n1;2;3\r\n")},
        {"sheet cut before its end", Sheet.left(Sheet.size() - 6)},
        {"two sub-streams", Sheet.left(Sheet.size() - 4) + kmBiff::BOF() + kmBiff::EOFRecord()},
    };
    for (const auto& [Name, Bytes] : Refused) {
        SCOPED_TRACE(Name);
        const QString Bad = Path(QStringLiteral("bad.xls"));
        {
            // The inner block closes the file, and so flushes it, before the exporter opens it.
            // Truncate matters because all the cases use the same file name.
            QFile F(Bad);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
            F.write(Bytes);
        }
        TKMExport2XLS E;
        E.SetExportMode(emAppend);
        auto Q = Open(AllRows);
        E.SetSrcDataset(Q.get());
        E.CheckMappings();
        // A refusal may come as a failed result or as an exception; both are accepted, but an
        // exception has to name the reason.
        try {
            E.ExportToFile(Bad);
            EXPECT_TRUE(E.ExportResult().Fail);
        } catch (const std::exception& Ex) {
            EXPECT_TRUE(QString::fromUtf8(Ex.what()).contains(QLatin1String("cannot be appended"))) << Ex.what();
        }
        // Equal bytes show that the refusal leaves nothing behind, neither new cells nor a
        // shortened file.
        EXPECT_EQ(ReadAll(Bad), Bytes);
    }

    // A run that fails while appending (the sheet is full) leaves the file ending with its end
    // record, with the old cells and the whole records written before the failure.
    const QString Full = Path(QStringLiteral("full.xls"));
    {
        QFile F(Full);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The only cell is in row 65533, so appending can fill rows 65534 and 65535. The third of
        // the four records then has no row left, and the run fails after part of its work is
        // written.
        F.write(kmBiff::BOF() + kmBiff::Label(65533, 0, 0, QStringLiteral("last")) + kmBiff::EOFRecord());
    }
    TKMExport2XLS E;
    E.SetExportMode(emAppend);
    auto Q = Open(AllRows);
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    EXPECT_ANY_THROW(E.ExportToFile(Full));
    const QList<BiffRecord> After = BiffRecords(ReadAll(Full));
    // At least the start record, the old label, one new cell and the end record. Fewer would mean
    // that the cells written before the failure were lost.
    ASSERT_GE(After.size(), 4);
    EXPECT_EQ(After.first().Id, kmBiff::RecBOF);
    EXPECT_EQ(After[1].Id, kmBiff::RecLabel);
    EXPECT_EQ(After.last().Id, kmBiff::RecEOF);
    int FullEofs = 0;
    for (const BiffRecord& R : After)
        FullEofs += R.Id == kmBiff::RecEOF;
    // The end record of the old sheet must have been replaced and not left in the middle, where a
    // reader would stop.
    EXPECT_EQ(FullEofs, 1);

    // A worksheet-only file of the earlier form (BOF version 0, ANSI labels) gets ANSI labels.
    const QString Old = Path(QStringLiteral("old.xls"));
    {
        QFile F(Old);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The start record is spelt out by hand: id 0x0809, eight data bytes, the first two being
        // version 0. This is what sets the file apart from one made with kmBiff::BOF().
        F.write(QByteArray::fromHex("090808000000100000000000") + kmBiff::AnsiLabel(0, 0, 0, QStringLiteral("old")) +
                kmBiff::EOFRecord());
    }
    TKMExport2XLS Legacy;
    Legacy.SetExportMode(emAppend);
    ExportTo(Legacy, QStringLiteral("SELECT 'Zürich' AS T"), Old);
    // In these older labels the text follows the eight bytes of row, column, format index and
    // length directly, without the flag byte that the newer labels have in front of it.
    QStringList OldLabels;
    for (const BiffRecord& R : BiffRecords(ReadAll(Old)))
        if (R.Id == kmBiff::RecLabel)
            OldLabels << FromAnsiCodePage(R.Data.mid(8));
    // The column title T is missing from the list, because appending writes only records. The
    // umlaut must come back through the ANSI code page.
    EXPECT_EQ(OldLabels, (QStringList{QStringLiteral("old"), QStringLiteral("Zürich")}));

    // Two tables written into one file: the second continues the sheet of the first.
    TKMExport2XLS M;
    // Both mappings name the same target file, which is what makes the second table continue the
    // first. The test keeps ownership of the mappings; the exporter is handed the bare pointer.
    auto Tables = std::make_unique<TTableMappings>();
    for (int I = 0; I < 2; ++I)
        Tables->Add()->SetTrgFileName(QStringLiteral("two.xls"));
    M.SetTableMappings(Tables.get());
    M.CheckTableMappings();
    const QString Two = Path(QStringLiteral("two.xls"));
    auto T = Open(QStringLiteral("SELECT ID, TXT FROM HOSTILE ORDER BY ID"));
    M.SetSrcDataset(T.get());
    // The item index is set before CheckMappings in each round. The query is opened once only, so
    // the second export has to go back to its first record by itself.
    for (int I = 0; I < 2; ++I) {
        M.SetMultiExportItemIndex(I);
        M.CheckMappings();
        M.ExportToFile(Two);
        ASSERT_FALSE(M.ExportResult().Fail) << M.ExportResult().ErrorMessage.toStdString();
    }
    int TwoBofs = 0, Titles = 0, TwoMaxRow = -1;
    for (const BiffRecord& R : BiffRecords(ReadAll(Two))) {
        TwoBofs += R.Id == kmBiff::RecBOF;
        // The text starts at offset 9: eight bytes of row, column, format index and length, then a
        // flag byte. ASCII text takes one byte per character here, so it can be compared directly.
        if (R.Id == kmBiff::RecLabel && R.Data.mid(9) == "TXT")
            ++Titles;
        if (IsCell(R.Id))
            TwoMaxRow = std::max<int>(TwoMaxRow, qFromLittleEndian<quint16>(R.Data.constData()));
    }
    EXPECT_EQ(TwoBofs, 2);
    // Unlike appending to an existing file, a second table in the same run gets its own title row.
    EXPECT_EQ(Titles, 2);
    // Each table takes a title and three records: rows 0 to 3 for the first, rows 4 to 7 for the
    // second.
    EXPECT_EQ(TwoMaxRow, 7);

    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("soffice")), "LibreOffice is not installed");
    // Converts the file appended to at the start of the test, not the later ones, to show that
    // LibreOffice reads the continued sheet as a whole.
    const QJsonArray Rows = CsvRows(Convert(Out, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                            QStringLiteral("csv")));
    ASSERT_EQ(Rows.size(), 9);
    // Row 0 is the title and rows 1 to 4 the first export, so row 5 is the first appended record,
    // again with SMALL = 7.
    EXPECT_EQ(Rows[5].toArray()[1].toString(), QStringLiteral("7"));
}

// --- XLSX ---------------------------------------------------------------------------------------

const QString OpenpyxlDump = QStringLiteral(
    "import json, sys, openpyxl\n"
    "wb = openpyxl.load_workbook(sys.argv[1])\n"
    "out = []\n"
    "for ws in wb.worksheets:\n"
    "    rows = [[(None if c.value is None else (c.value.isoformat() if hasattr(c.value, 'isoformat') else c.value))\n"
    "             for c in r] for r in ws.iter_rows()]\n"
    "    out.append({'name': ws.title, 'rows': rows, 'images': len(ws._images)})\n"
    "print(json.dumps(out))\n");

TEST_F(DocumentExports, XlsxReadByOpenpyxl)
{
    TKMExport2Xlsx E;
    const QString Out = Path(QStringLiteral("all.xlsx"));
    ExportTo(E, AllRows, Out);
    // The script gives one object per worksheet with its name, its rows and the number of its
    // pictures. Dates arrive as ISO text, empty cells as null, and numbers and Booleans keep their
    // types.
    const QJsonArray Sheets = PythonJson(OpenpyxlDump, {Out});
    ASSERT_EQ(Sheets.size(), 1);
    const QJsonArray Rows = Sheets[0].toObject()[QStringLiteral("rows")].toArray();
    ASSERT_EQ(Rows.size(), 5);
    const QJsonArray R1 = Rows[1].toArray();
    EXPECT_EQ(R1[1].toDouble(), 7);
    EXPECT_EQ(R1[2].toDouble(), 9000000000.0);
    EXPECT_EQ(R1[3].toString(), QStringLiteral("plain"));
    EXPECT_EQ(R1[5].toDouble(), 1.5);
    EXPECT_EQ(R1[6].toDouble(), 12.25);
    EXPECT_EQ(R1[7].toBool(), true);
    // openpyxl gives a date cell as a date with a time, hence the midnight part. A date stored as
    // plain text would come without the T and the zeros.
    EXPECT_EQ(R1[8].toString(), QStringLiteral("2024-02-29T00:00:00"));
    EXPECT_EQ(R1[9].toString(), QStringLiteral("2024-02-29T13:45:10"));
    EXPECT_TRUE(Rows[2].toArray()[3].isNull());
    // Compared as an exact double, so a value rounded to the usual few decimals would fail.
    EXPECT_EQ(Rows[3].toArray()[5].toDouble(), -0.000125);
    EXPECT_EQ(Rows[4].toArray()[3].toString(), QStringLiteral("Zürich € 中文 😀"));
}

TEST_F(DocumentExports, XlsxKeepsEdgeValues)
{
    // openpyxl follows the 1900 date system (its phantom 1900-02-29 included); a date before
    // 1900 is text, a NULL Boolean an empty cell, CR LF and a lone CR survive the XML reader.
    TKMExport2Xlsx E;
    const QString Out = Path(QStringLiteral("edge.xlsx"));
    ExportTo(E, QStringLiteral("SELECT DAY, MOMENT, FLAG, TXT FROM EDGE ORDER BY ID"), Out);
    const QJsonArray Sheets = PythonJson(OpenpyxlDump, {Out});
    ASSERT_EQ(Sheets.size(), 1);
    const QJsonArray Rows = Sheets[0].toObject()[QStringLiteral("rows")].toArray();
    // The form of the text shows the kind of cell: dates before 1900 are expected with a blank or
    // no time, as the text that was stored, later ones with a T, as isoformat() writes a real date
    // cell. Flag is a JSON value so that null differs from false.
    const struct {
        const char* Day;
        const char* Moment;
        QJsonValue Flag;
        const char* Txt;
    } Expected[] = {
        {"0001-01-01", "0001-01-01 00:00:00", QJsonValue::Null, "a\r\nb"},
        {"1899-12-31", "1899-12-31 06:00:00", true, "tab\tend"},
        {"1900-01-01T00:00:00", "1900-01-01T12:00:00", false, "ТОВ «Дніпро-Офіс»"},
        {"1900-02-28T00:00:00", "1900-02-28T23:59:59", QJsonValue::Null, "中文 😀"},
        {"1900-03-01T00:00:00", "1900-03-01T00:00:01", true, ""},
        {"9999-12-31T00:00:00", "2024-02-29T13:45:10.250000", false, "cr\ronly"},
    };
    ASSERT_EQ(Rows.size(), 1 + qsizetype(std::size(Expected)));
    for (size_t I = 0; I < std::size(Expected); ++I) {
        // I + 1 is the ID of the record in EDGE, so a failure names the row to look at.
        SCOPED_TRACE(I + 1);
        const QJsonArray R = Rows[qsizetype(I) + 1].toArray();
        EXPECT_EQ(R[0].toString(), QString::fromUtf8(Expected[I].Day));
        EXPECT_EQ(R[1].toString(), QString::fromUtf8(Expected[I].Moment));
        EXPECT_EQ(R[2], Expected[I].Flag);
        // An empty text is an empty cell as well.
        if (*Expected[I].Txt) {
            EXPECT_EQ(R[3].toString(), QString::fromUtf8(Expected[I].Txt));
        }
    }
}

TEST_F(DocumentExports, XlsxSheetsPicturesReuseAndFailure)
{
    TKMExport2Xlsx E;
    // The limit includes the title row: Sheet1 takes the title and two records, and the third
    // record moves to a second sheet.
    E.SetSheetRowCount(3);
    const QString Out = Path(QStringLiteral("pics.xlsx"));
    ExportTo(E, QStringLiteral("SELECT * FROM HOSTILE ORDER BY ID"), Out);
    const QJsonArray Sheets = PythonJson(OpenpyxlDump, {Out});
    ASSERT_EQ(Sheets.size(), 2);
    EXPECT_EQ(Sheets[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Sheet1"));
    EXPECT_EQ(Sheets[0].toObject()[QStringLiteral("rows")].toArray().size(), 3);
    // Both pictures belong to the first two records, so the first sheet has to hold them both.
    EXPECT_EQ(Sheets[0].toObject()[QStringLiteral("images")].toInt(), 2);
    EXPECT_EQ(Sheets[0].toObject()[QStringLiteral("rows")].toArray()[1].toArray()[1].toString(), Script);
    // The record is in row 1 of the second sheet, which means that row 0 there repeats the title.
    EXPECT_EQ(Sheets[1].toObject()[QStringLiteral("rows")].toArray()[1].toArray()[1].toString(),
              QStringLiteral("} \"a&b\" </td>"));

    // The same exporter again: the row counter starts afresh, so the sheets come out the same.
    const QString Again = Path(QStringLiteral("again.xlsx"));
    ExportTo(E, QStringLiteral("SELECT * FROM HOSTILE ORDER BY ID"), Again);
    EXPECT_EQ(PythonJson(OpenpyxlDump, {Again}), Sheets);

    // A workbook that cannot be saved is a failed export, not a success.
    const QString Bad = Path(QStringLiteral("no/such/folder/x.xlsx"));
    bool Raised = false;
    try {
        E.ExportToFile(Bad);
    } catch (const std::exception&) {
        Raised = true;
    }
    // The exporter may throw or report the failure in its result; what is ruled out is a silent
    // success.
    EXPECT_TRUE(Raised || E.ExportResult().Fail);
    EXPECT_FALSE(QFile::exists(Bad));
}

// --- HTML ---------------------------------------------------------------------------------------

TEST_F(DocumentExports, HtmlPassesTidyAndEscapesEverything)
{
    TKMExport2HTML E;
    E.SetEncoding(QStringLiteral("UTF-8"));
    // Unescaped, this title would end the title element and start a script.
    E.SetTitle(QStringLiteral("</title><script>x</script>"));
    E.SetIncludeImages(true);
    const QString Out = Path(QStringLiteral("hostile.html"));
    ExportTo(E, QStringLiteral("SELECT * FROM HOSTILE ORDER BY ID"), Out);
    const QString Text = QString::fromUtf8(ReadAll(Out));
    // Searches the whole document, so it covers the title and the table cells at once.
    EXPECT_FALSE(Text.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(Text.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(Text.contains(QStringLiteral("<title>&lt;/title&gt;&lt;script&gt;x&lt;/script&gt;</title>")));
    // The picture folder is named after the document, hostile.html giving hostile_files, and the
    // link is relative, so both can be moved together. The width and height are those of the PNG
    // in the record.
    EXPECT_TRUE(Text.contains(QStringLiteral("<img src=\"hostile_files/dbnexp000001.png\" width=\"40\" height=\"20\">")));
    EXPECT_TRUE(Text.contains(QStringLiteral("<img src=\"hostile_files/dbnexp000002.png\" width=\"30\" height=\"30\">")));
    // Decodes the written file. A missing or broken picture gives a null image whose size is not
    // 30 by 30.
    EXPECT_EQ(QImage(Path(QStringLiteral("hostile_files/dbnexp000002.png"))).size(), QSize(30, 30));

    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("tidy")), "tidy is not installed");
    const QString All = Path(QStringLiteral("all.html"));
    TKMExport2HTML A;
    A.SetEncoding(QStringLiteral("UTF-8"));
    ExportTo(A, AllRows, All);
    for (const QString& F : {Out, All}) {
        const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("tidy"), {QStringLiteral("-errors"),
                                                                                    QStringLiteral("-q"), F});
        // tidy ends with 1 for warnings and 2 for errors, so warnings are tolerated and only
        // errors fail the test.
        EXPECT_LT(R.exitCode, 2) << F.toStdString() << R.err.toStdString();
        EXPECT_FALSE(R.err.contains("Error:")) << R.err.toStdString();
    }
    EXPECT_TRUE(QString::fromUtf8(ReadAll(All)).contains(QStringLiteral("Zürich € 中文 😀")));
}

// The index file links the exported files by the targets of the table mappings: only plain
// relative file names and http, https, mailto and file addresses become links (read by
// Python's HTML parser); script and data addresses in any spelling are written as text.
TEST_F(DocumentExports, HtmlIndexLinksOnlyFilesAndAllowedAddresses)
{
    TKMExport2HTML E;
    E.SetEncoding(QStringLiteral("UTF-8"));
    ExportTo(E, QStringLiteral("SELECT * FROM HOSTILE ORDER BY ID"), Path(QStringLiteral("first.html")));
    // The targets with a blank and with an ampersand have to be escaped in the page and still come
    // back unchanged once the parser has decoded the attribute.
    const QStringList Allowed = {QStringLiteral("second.html"), QStringLiteral("sub dir/third.html"),
                                 QStringLiteral("https://example.com/a?b&c"), QStringLiteral("mailto:x@example.com")};
    // Covers spellings that a plain comparison with "javascript:" would miss: mixed case, a
    // leading blank, and a tab or line feed inside the scheme, which browsers drop. The character
    // references check that decoding the attribute does not bring a scheme back.
    const QStringList Refused = {QStringLiteral("javascript:alert(1)"), QStringLiteral("JaVaScRiPt:alert(2)"),
                                 QStringLiteral(" javascript:alert(3)"), QStringLiteral("java\tscript:alert(4)"),
                                 QStringLiteral("java\nscript:alert(5)"), QStringLiteral("&#106;avascript:alert(6)"),
                                 QStringLiteral("&#x6A;avascript&#58;alert(7)"), QStringLiteral("vbscript:msgbox(8)"),
                                 QStringLiteral("VBScript:msgbox(9)"), QStringLiteral("data:text/html,<script>alert(10)</script>"),
                                 QStringLiteral("DATA:text/html;base64,PHNjcmlwdD4="), QStringLiteral("//evil.example/x"),
                                 QStringLiteral("\\\\evil\\share")};
    QStringList Lines;
    // Each line has the form target=title. The title repeats the target, so a refused address can
    // still be found in the page as text.
    for (const QString& T : Allowed + Refused)
        Lines << T + QStringLiteral("=Title of ") + T;
    QString Index;
    ASSERT_TRUE(E.CreateIndexFile(Lines, Index));
    // HTMLParser decodes character references in attribute values before handing them over, so the
    // list holds the addresses as a browser would see them.
    const QJsonArray Hrefs = PythonJson(
        QStringLiteral("import html.parser, json, sys\n"
                       "class P(html.parser.HTMLParser):\n"
                       "    hrefs = []\n"
                       "    def handle_starttag(self, tag, attrs):\n"
                       "        self.hrefs += [v for k, v in attrs if k in ('href', 'src', 'action')]\n"
                       "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); print(json.dumps(p.hrefs))\n"),
        {Index});
    QStringList Got;
    for (const QJsonValue& V : Hrefs)
        Got << V.toString();
    // Every allowed target is a link; anything else that became one is a plain relative file
    // name once the parser has decoded the attribute (an entity-spelled target is escaped, so a
    // browser reads it as the literal file name, not as an address).
    for (const QString& A : Allowed)
        EXPECT_TRUE(Got.contains(A)) << A.toStdString();
    // An address needs a colon after its scheme, so a link without one cannot name a script or
    // data scheme.
    for (const QString& G : Got)
        EXPECT_TRUE(Allowed.contains(G) || !G.contains(u':')) << G.toStdString();
    const QString Text = QString::fromUtf8(ReadAll(Index));
    EXPECT_FALSE(Text.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << Text.toStdString();
    // A refused target loses only its link; its entry stays readable in the index.
    EXPECT_TRUE(Text.contains(QStringLiteral("Title of vbscript:msgbox(8)"))) << Text.toStdString();
}

TEST_F(DocumentExports, HtmlPicturesOfSeveralTablesInOneDocument)
{
    // Two tables into one document: the pictures of the second table do not overwrite those
    // of the first.
    TKMExport2HTML E;
    E.SetIncludeImages(true);
    auto Tables = std::make_unique<TTableMappings>();
    for (int I = 0; I < 2; ++I) {
        TTableMapping* T = Tables->Add();
        T->SetTrgFileName(QStringLiteral("two.html"));
        // The titles carry markup so that the escaping of the table headings is tested along the
        // way.
        T->SetTrgTableTitle(QStringLiteral("<b>T%1</b>").arg(I));
    }
    E.SetTableMappings(Tables.get());
    E.CheckTableMappings();
    // The exporter must recognise by itself that both tables go into one document; the checks that
    // follow depend on this mode.
    ASSERT_TRUE(E.MultipleToOneFile());
    const QString Out = Path(QStringLiteral("two.html"));
    auto Q = Open(QStringLiteral("SELECT ID, PIC FROM HOSTILE ORDER BY ID"));
    E.SetSrcDataset(Q.get());
    for (int I = 0; I < 2; ++I) {
        E.SetMultiExportItemIndex(I);
        // The second run is told to go on where the first stopped in the file. Here the caller
        // passes the position on, which the loops for XLS and RTF do without.
        if (I > 0)
            E.SetStartStreamPos(E.CurrentStreamPos());
        E.CheckMappings();
        E.ExportToFile(Out);
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
    }
    const QString Text = QString::fromUtf8(ReadAll(Out));
    // Two tables but a single closing tag: the end of the document has to be written once, after
    // the last table.
    EXPECT_EQ(Text.count(QStringLiteral("<table")), 2);
    EXPECT_EQ(Text.count(QStringLiteral("</html>")), 1);
    EXPECT_TRUE(Text.contains(QStringLiteral("<h2>&lt;b&gt;T1&lt;/b&gt;</h2>")));
    QStringList Files = QDir(Path(QStringLiteral("two_files"))).entryList(QDir::Files, QDir::Name);
    // The numbering runs on across the tables: 1 and 2 belong to the first, 3 and 4 to the second.
    EXPECT_EQ(Files, (QStringList{QStringLiteral("dbnexp000001.png"), QStringLiteral("dbnexp000002.png"),
                                  QStringLiteral("dbnexp000003.png"), QStringLiteral("dbnexp000004.png")}));
    EXPECT_TRUE(Text.contains(QStringLiteral("two_files/dbnexp000004.png")));
}

TEST_F(DocumentExports, HtmlTemplateExpandsLoopsValuesAndPictures)
{
    const QString Tpl = Path(QStringLiteral("tpl.html"));
    {
        QFile F(Tpl);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // The first argument of a loop names the step it belongs to. The exporter works as step 1,
        // so the loop of step 2 has to pass through untouched. The loop from 3 to 1 makes no pass
        // at all. The later picture tags try to leave the folder through the folder name and the
        // file name and to use an unknown field.
        F.write("<html><body>\n"
                "<p><!-- Sum: kst_expr(1+2) --></p>\n"
                "<!--kst_loop_start(1, 'for', 1, 3)-->x<!--kst_loop_end-->|"
                "<!--kst_loop_start(1, 'for', 3, 1)-->y<!--kst_loop_end-->|"
                "<!--kst_loop_start(2, 'for', 1, 3)-->z<!--kst_loop_end-->\n"
                "<ul><!--kst_loop_start(1, 'each_row_in_dataset', 0, 0)-->\n"
                " <li><!--kst_expr(dataset_field_val(1, 'TXT'))--> "
                "<!--kst_make_img_tag(1, 'PIC', 'png', '<auto>', 'p', '<auto>', 'a&b<c', -1, -1)--></li>"
                "<!--kst_loop_end--></ul>\n"
                "<!--kst_make_img_tag(1, 'PIC', 'png', '../outside', 'p', '<auto>', '', -1, -1)-->\n"
                "<!--kst_make_img_tag(1, 'PIC', 'png', '<auto>', 'p', '../escape.png', '', -1, -1)-->\n"
                "<!--kst_make_img_tag(1, 'NOPE', 'png', '<auto>', 'p', '<auto>', '', -1, -1)-->\n"
                "</body></html>\n");
    }
    // The target lies one level below the test's folder, so a path with ".." would end up in a
    // place the test can look at.
    QDir(Path(QStringLiteral("t"))).mkpath(QStringLiteral("."));
    const QString Out = Path(QStringLiteral("t/out.html"));
    TKMExport2HTML E;
    E.SetTemplate(Tpl);
    const QString Log = Path(QStringLiteral("tpl.log"));
    E.SetRecordLogFileName(Log);
    // The quotes belong to the expression, which yields a text; the two names in angle brackets
    // are filled in for each logged pass.
    E.SetRecordLogExpression(QStringLiteral("'pass <ROW_NUM> of table <TABLE_NUM>'"));
    auto Q = Open(QStringLiteral("SELECT * FROM HOSTILE ORDER BY ID"));
    E.SetSrcDataset(Q.get());
    E.CheckMappings();
    E.ExportToFile(Out);
    ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
    // Only records of the dataset count as exported rows, although the log numbers 3 + 1 + 3 = 7
    // passes.
    EXPECT_EQ(E.RowsExported(), 3);
    // Every pass of a loop is logged with its running number: three "for" passes, the one pass
    // of the other step's loop (written through unchanged), then the three records.
    EXPECT_EQ(QString::fromUtf8(ReadAll(Log)).remove(QChar(0xFEFF)).toStdString(),
              std::string("pass 1 of table 1\r\npass 2 of table 1\r\npass 3 of table 1\r\n"
                             "pass 4 of table 1\r\npass 5 of table 1\r\npass 6 of table 1\r\npass 7 of table 1\r\n"));
    const QString T = QString::fromUtf8(ReadAll(Out));
    EXPECT_TRUE(T.contains(QStringLiteral("<p>Sum: 3</p>"))) << T.toStdString();
    // The first loop leaves xxx, the descending one nothing between the two bars, and the loop of
    // the other step appears word for word.
    EXPECT_TRUE(T.contains(QStringLiteral("xxx||<!--kst_loop_start(2, 'for', 1, 3)-->z<!--kst_loop_end-->")))
        << T.toStdString();
    EXPECT_FALSE(T.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(T.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    // The folder follows the document's name, out.html giving out_files, and the file name is the
    // prefix p with a running number. The alternative text has to be escaped because it sits
    // inside an attribute.
    EXPECT_TRUE(T.contains(QStringLiteral("<img src=\"out_files/p000001.png\" alt=\"a&amp;b&lt;c\" width=\"40\" "
                                          "height=\"20\">")))
        << T.toStdString();
    EXPECT_TRUE(T.contains(QStringLiteral("out_files/p000002.png")));
    // An error in one tag is written in its place as an HTML comment, and the rest of the template
    // is still expanded.
    EXPECT_TRUE(T.contains(QStringLiteral("<!--CalcErr-00012: Unknown field 'NOPE'.-->")));
    // Folder and file parameters never lead outside the target's folder.
    EXPECT_FALSE(QDir(Path(QStringLiteral("outside"))).exists());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("t/escape.png"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("escape.png"))));
    // One comment for each of the two picture tags that point outside.
    EXPECT_EQ(T.count(QStringLiteral("<!--Invalid image")), 2);

    TKMExport2HTML Missing;
    Missing.SetTemplate(Path(QStringLiteral("none.html")));
    // With a template that does not exist, the export ends with a failed result, without an
    // exception, and creates no target file.
    Missing.ExportToFile(Path(QStringLiteral("missing.html")));
    EXPECT_TRUE(Missing.ExportResult().Fail);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("missing.html"))));
}

// --- RTF ----------------------------------------------------------------------------------------

TEST_F(DocumentExports, RtfOpensInLibreOfficeWithHostileTextAsText)
{
    TKMExport2RTF E;
    E.SetTitle(QStringLiteral("Title {\\b x}"));
    E.SetIncludeImages(true);
    const QString Out = Path(QStringLiteral("hostile.rtf"));
    ExportTo(E, QStringLiteral("SELECT * FROM HOSTILE ORDER BY ID"), Out);
    const QByteArray Bytes = ReadAll(Out);
    EXPECT_TRUE(Bytes.startsWith("{\\rtf0\\ansi\r\n{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;"));
    EXPECT_TRUE(Bytes.endsWith('}'));
    // In the file each brace and each backslash of the text has a backslash in front of it; the
    // doubled ones here come from the C++ literal.
    EXPECT_TRUE(Bytes.contains("\\{\\\\rtf1 \\{\\\\b evil\\}"));
    // Three records but two pictures, since the third is NULL.
    EXPECT_EQ(Bytes.count("{\\pict\\pngblip"), 2);
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("soffice")), "LibreOffice is not installed");
    // Converting to plain text shows what a reader displays. Had the braces and control words not
    // been escaped, they would have been carried out as RTF and be missing here.
    const QString Txt = QString::fromUtf8(
        ReadAll(Convert(Out, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"))));
    EXPECT_TRUE(Txt.contains(QStringLiteral("Title {\\b x}"))) << Txt.toStdString();
    EXPECT_TRUE(Txt.contains(Script));
    EXPECT_TRUE(Txt.contains(RtfFragment));
    EXPECT_TRUE(Txt.contains(QStringLiteral("} \"a&b\" </td>")));

    TKMExport2RTF A;
    const QString All = Path(QStringLiteral("all.rtf"));
    ExportTo(A, AllRows, All);
    const QString AllTxt = QString::fromUtf8(
        ReadAll(Convert(All, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"))));
    for (const QString& V : {QStringLiteral("9000000000"), QStringLiteral("Zürich € 中文 😀"),
                             QStringLiteral("back\\slash / slash"), QStringLiteral("line two")})
        EXPECT_TRUE(AllTxt.contains(V)) << V.toStdString() << "\n" << AllTxt.toStdString();
}

TEST_F(DocumentExports, RtfOverLongerFileAndSeveralTables)
{
    // Exporting over a longer existing file leaves exactly one document.
    const QString Out = Path(QStringLiteral("old.rtf"));
    {
        QFile F(Out);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // Longer than the document that will be written, so an export that does not cut the file
        // would leave a tail of z behind the closing brace.
        F.write(QByteArray(200000, 'z'));
    }
    TKMExport2RTF E;
    // Append mode does not keep the old content for RTF: the checks below expect one complete new
    // document.
    E.SetExportMode(emAppend);
    ExportTo(E, QStringLiteral("SELECT ID, TXT FROM HOSTILE ORDER BY ID"), Out);
    QByteArray Bytes = ReadAll(Out);
    EXPECT_TRUE(Bytes.startsWith("{\\rtf0"));
    EXPECT_TRUE(Bytes.endsWith("}"));
    EXPECT_FALSE(Bytes.contains("zzz"));

    // Two tables in one document: the colour table names every colour of both tables.
    TKMExport2RTF M;
    auto Tables = std::make_unique<TTableMappings>();
    for (int I = 0; I < 2; ++I)
        Tables->Add()->SetTrgFileName(QStringLiteral("two.rtf"));
    M.SetTableMappings(Tables.get());
    M.CheckTableMappings();
    const QString Two = Path(QStringLiteral("two.rtf"));
    auto Q = Open(QStringLiteral("SELECT ID, TXT FROM HOSTILE ORDER BY ID"));
    M.SetSrcDataset(Q.get());
    for (int I = 0; I < 2; ++I) {
        M.SetMultiExportItemIndex(I);
        // The second table has the alternate row colour, which the first table never used.
        M.SetAlternateRowColor(I == 0 ? kmExportNoColor : 0x00FF00);
        M.CheckMappings();
        M.ExportToFile(Two);
        ASSERT_FALSE(M.ExportResult().Fail) << M.ExportResult().ErrorMessage.toStdString();
    }
    Bytes = ReadAll(Two);
    EXPECT_EQ(Bytes.count("{\\rtf0"), 1);
    // The colour is used by the second table only, yet it has to be in the table at the head of
    // the file, which is written before that table's rows.
    EXPECT_TRUE(Bytes.contains("\\red0\\green255\\blue0;"));
    // Each table has a title row and three records, and every row begins with its own \trowd.
    EXPECT_EQ(Bytes.count("\\trowd"), 2 * 4);
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("soffice")), "LibreOffice is not installed");
    const QString Txt = QString::fromUtf8(
        ReadAll(Convert(Two, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"))));
    EXPECT_EQ(Txt.count(Script), 2);
}

// --- PDF ----------------------------------------------------------------------------------------

TEST_F(DocumentExports, PdfPassesQpdfAndGivesTheValuesInOrder)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("qpdf")), "qpdf is not installed");
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("pdftotext")), "pdftotext is not installed");
    TKMExport2PDF E;
    E.SetTextToUnicode(true);
    E.SetTitle(QStringLiteral("Every kind"));
    const QString Out = Path(QStringLiteral("all.pdf"));
    ExportTo(E, QStringLiteral("SELECT ID, NAME, NOTE, AMOUNT FROM ALLT ORDER BY ID"), Out);
    // qpdf ends with 0 only if it finds neither errors nor warnings, so this also rejects files
    // that it could repair.
    const kmtest::ProcessResult Check = kmtest::RunProcess(QStringLiteral("qpdf"), {QStringLiteral("--check"), Out});
    EXPECT_EQ(Check.exitCode, 0) << Check.out.toStdString() << Check.err.toStdString();
    const kmtest::ProcessResult Text = kmtest::RunProcess(QStringLiteral("pdftotext"), {Out, QStringLiteral("-")});
    const QString T = QString::fromUtf8(Text.out);
    qsizetype At = 0;
    for (const QString& V : {QStringLiteral("Every kind"), QStringLiteral("NAME"), QStringLiteral("plain"),
                             QStringLiteral("it's \"q\", a;b|c"), QStringLiteral("Zürich"),
                             QStringLiteral("back\\slash / slash")}) {
        // Each search starts where the previous value was found, so the values have to appear in
        // this order. If one is missing, the position stays and the later ones are still checked.
        const qsizetype Found = T.indexOf(V, At);
        EXPECT_GE(Found, 0) << V.toStdString() << " after " << At << "\n" << T.toStdString();
        if (Found >= 0)
            At = Found;
    }

    // Pictures, hostile texts and a reused exporter: the second file is a valid PDF as well.
    TKMExport2PDF P;
    const QString Pics = Path(QStringLiteral("pics.pdf"));
    ExportTo(P, QStringLiteral("SELECT * FROM HOSTILE ORDER BY ID"), Pics);
    const QString Again = Path(QStringLiteral("again.pdf"));
    ExportTo(P, QStringLiteral("SELECT * FROM HOSTILE ORDER BY ID"), Again);
    for (const QString& F : {Pics, Again}) {
        const kmtest::ProcessResult C = kmtest::RunProcess(QStringLiteral("qpdf"), {QStringLiteral("--check"), F});
        EXPECT_EQ(C.exitCode, 0) << C.out.toStdString();
        const QString PT = QString::fromUtf8(kmtest::RunProcess(QStringLiteral("pdftotext"), {F, QStringLiteral("-")}).out);
        EXPECT_TRUE(PT.contains(Script)) << PT.toStdString();
        EXPECT_TRUE(PT.contains(RtfFragment)) << PT.toStdString();
    }
    // Counts the image dictionaries in the raw file: one for each of the two pictures, none for
    // the NULL.
    EXPECT_EQ(ReadAll(Pics).count("/Subtype /Image"), 2);
}

TEST_F(DocumentExports, PdfWithDefaultFontsEmbedsUnicodeWhenATextNeedsIt)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("qpdf")), "qpdf is not installed");
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("pdftotext")), "pdftotext is not installed");
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("pdffonts")), "pdffonts is not installed");
    // Builds a new exporter for each call, so the fonts chosen for one document cannot influence
    // the next, and returns the name of the checked file.
    const auto Export = [&](const QString& SQL, const QString& Name) {
        TKMExport2PDF E;
        const QString Out = Path(Name);
        ExportTo(E, SQL, Out);
        const kmtest::ProcessResult Check = kmtest::RunProcess(QStringLiteral("qpdf"), {QStringLiteral("--check"), Out});
        EXPECT_EQ(Check.exitCode, 0) << Check.out.toStdString();
        return Out;
    };
    // Cyrillic and a tab: the text comes back, the tab as spacing; the fonts are embedded.
    const QString Wide = Export(QStringLiteral("SELECT ID, TXT FROM EDGE WHERE ID IN (2, 3) ORDER BY ID"),
                                QStringLiteral("wide.pdf"));
    const QString T = QString::fromUtf8(kmtest::RunProcess(QStringLiteral("pdftotext"), {Wide, QStringLiteral("-")}).out);
    EXPECT_TRUE(T.contains(QStringLiteral("ТОВ «Дніпро-Офіс»"))) << T.toStdString();
    EXPECT_FALSE(T.contains(u'?')) << T.toStdString();
    static const QRegularExpression TabAsSpace(QStringLiteral("tab +end"));
    EXPECT_TRUE(TabAsSpace.match(T).hasMatch()) << T.toStdString();
    const QString Fonts = QString::fromUtf8(kmtest::RunProcess(QStringLiteral("pdffonts"), {Wide}).out);
    // pdffonts reports this type for embedded Unicode fonts; the standard fonts do not have it.
    EXPECT_TRUE(Fonts.contains(QStringLiteral("CID TrueType"))) << Fonts.toStdString();

    // Texts within Windows-1252 keep the standard fonts, nothing embedded.
    const QString Plain = Export(QStringLiteral("SELECT ID, NAME FROM ALLT WHERE ID = 1"), QStringLiteral("plain.pdf"));
    const QString PlainFonts = QString::fromUtf8(kmtest::RunProcess(QStringLiteral("pdffonts"), {Plain}).out);
    EXPECT_TRUE(PlainFonts.contains(QStringLiteral("Helvetica"))) << PlainFonts.toStdString();
    EXPECT_FALSE(PlainFonts.contains(QStringLiteral("CID"))) << PlainFonts.toStdString();
}

TEST_F(DocumentExports, PdfLongCellContinuesOnTheNextPage)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("pdftotext")), "pdftotext is not installed");
    TKMExport2PDF E;
    const QString Out = Path(QStringLiteral("long.pdf"));
    QString Lines;
    // Builds one SQL expression that joins word1 to word120 and the final word with line feeds,
    // giving a single cell of 121 lines.
    for (int I = 1; I <= 120; ++I)
        Lines += QStringLiteral("'word%1' || char(10) || ").arg(I);
    ExportTo(E, QStringLiteral("SELECT 1 AS ID, ") + Lines + QStringLiteral("'end' AS MEMO"), Out);
    const QString T = QString::fromUtf8(kmtest::RunProcess(QStringLiteral("pdftotext"), {Out, QStringLiteral("-")}).out);
    // pdftotext writes a form feed after each page, so the count of form feeds is the count of
    // pages.
    EXPECT_EQ(T.count(QChar(u'\f')), 2) << "two pages";
    EXPECT_TRUE(T.contains(QStringLiteral("word120")));
    EXPECT_TRUE(T.contains(QStringLiteral("end")));
}

// A table wider than a page whose first row holds a cell of 150 lines: the row continues over
// several pages in the group of columns that holds that cell, while in the other groups its
// cells are one line high. No page is left with nothing but the title row and empty frames:
// every page shows a value of some row, and every value is there.
TEST_F(DocumentExports, PdfTallRowWritesNoPageOfEmptyFrames)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("pdftotext")), "pdftotext is not installed");
    constexpr int Cols = 12, Rows = 4;
    QString Create = QStringLiteral("CREATE TABLE TALLROW (ID INTEGER PRIMARY KEY, MEMO TEXT");
    for (int C = 1; C <= Cols; ++C)
        Create += QStringLiteral(", C%1 VARCHAR(20)").arg(C, 2, 10, QLatin1Char('0'));
    QStringList SQL{Create + u')'};
    QString Memo;
    // The numbers are padded to three digits so that line001 is not also found inside another
    // value. Each line adds two operators to the expression, 300 in all, below SQLite's default
    // depth limit of 1000.
    for (int I = 1; I <= 150; ++I)
        Memo += QStringLiteral("'line%1' || char(10) || ").arg(I, 3, 10, QLatin1Char('0'));
    // The row number is filled in first and the memo second. Only row 1 gets the long expression;
    // the others get a short text, so their cells stay one line high.
    for (int R = 1; R <= Rows; ++R) {
        QString Insert = QStringLiteral("INSERT INTO TALLROW VALUES (%1, %2").arg(R).arg(R == 1 ? Memo + QStringLiteral("'last'")
                                                                                                 : QStringLiteral("'short%1'").arg(R));
        // Column and row are both part of the value, as in v03r2, so a missing cell can be named
        // exactly.
        for (int C = 1; C <= Cols; ++C)
            Insert += QStringLiteral(", 'v%1r%2'").arg(C, 2, 10, QLatin1Char('0')).arg(R);
        SQL << Insert + u')';
    }
    FTarget->exec(SQL);
    TKMExport2PDF E;
    const QString Out = Path(QStringLiteral("tallrow.pdf"));
    ExportTo(E, QStringLiteral("SELECT * FROM TALLROW ORDER BY ID"), Out);
    const QString T = QString::fromUtf8(kmtest::RunProcess(QStringLiteral("pdftotext"), {Out, QStringLiteral("-")}).out);
    // The form feed after the last page leaves an empty piece at the end, which is dropped so that
    // it does not count as a page without values.
    QStringList Pages = T.split(u'\f');
    if (!Pages.isEmpty() && Pages.last().trimmed().isEmpty())
        Pages.removeLast();
    ASSERT_GE(Pages.size(), 4) << "the tall row spans pages, and the columns more than one group";
    // Matches values only. The column titles are in upper case and the IDs are bare numbers, so a
    // page showing just those does not pass.
    static const QRegularExpression Value(QStringLiteral("\\b(line\\d{3}|last|short\\d|v\\d\\dr\\d)\\b"));
    for (qsizetype P = 0; P < Pages.size(); ++P)
        EXPECT_TRUE(Value.match(Pages.at(P)).hasMatch()) << "page " << P + 1 << " holds no value:\n" << Pages.at(P).toStdString();
    // Collects every missing value before checking, so one failure lists them all.
    QStringList Missing;
    for (int I = 1; I <= 150; ++I)
        if (!T.contains(QStringLiteral("line%1").arg(I, 3, 10, QLatin1Char('0'))))
            Missing << QString::number(I);
    for (int R = 1; R <= Rows; ++R)
        for (int C = 1; C <= Cols; ++C)
            if (!T.contains(QStringLiteral("v%1r%2").arg(C, 2, 10, QLatin1Char('0')).arg(R)))
                Missing << QStringLiteral("v%1r%2").arg(C, 2, 10, QLatin1Char('0')).arg(R);
    EXPECT_TRUE(Missing.isEmpty()) << Missing.join(u' ').toStdString();
}

// A table wider than a landscape page, with 64-bit extremes and a word wider than its column:
// the columns that do not fit go on further pages with the same rows, numbers keep one line,
// the long word breaks inside its column, and no two words of a page overlap.
TEST_F(DocumentExports, PdfWideTableKeepsEveryColumnWithoutOverlaps)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("pdftotext")), "pdftotext is not installed");
    // 8 + 8 * 10 = 88 characters without a blank, so there is no natural place to break the word.
    const QString LongWord = QStringLiteral("Longword") + QStringLiteral("WMWMabcdef").repeated(8);
    const QStringList Bigs{QStringLiteral("-9223372036854775808"), QStringLiteral("9223372036854775807"),
                           QStringLiteral("-1234567890123456789")};
    constexpr int Cols = 12, Rows = 50;
    QString Create = QStringLiteral("CREATE TABLE WIDE (ID INTEGER PRIMARY KEY, BIG BIGINT, WORD TEXT");
    for (int C = 1; C <= Cols; ++C)
        Create += QStringLiteral(", C%1 VARCHAR(20)").arg(C, 2, 10, QLatin1Char('0'));
    QStringList SQL{Create + u')'};
    for (int R = 1; R <= Rows; ++R) {
        // Bigs.at(R % 3) spreads the three numbers over the rows: row 3 gets the lowest 64-bit
        // integer, row 1 the highest. Row 2 alone holds the long word.
        QString Insert = QStringLiteral("INSERT INTO WIDE VALUES (%1, %2, '%3'")
                             .arg(R)
                             .arg(Bigs.at(R % 3), R == 2 ? LongWord : QStringLiteral("w%1").arg(R));
        for (int C = 1; C <= Cols; ++C)
            Insert += QStringLiteral(", 'c%1r%2'").arg(C, 2, 10, QLatin1Char('0')).arg(R, 2, 10, QLatin1Char('0'));
        SQL << Insert + u')';
    }
    FTarget->exec(SQL);
    TKMExport2PDF E;
    const QString Out = Path(QStringLiteral("wide.pdf"));
    ExportTo(E, QStringLiteral("SELECT * FROM WIDE ORDER BY ID"), Out);

    // Every value of every column, each number whole on one line.
    const QString Layout = QString::fromUtf8(
        kmtest::RunProcess(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Out, QStringLiteral("-")}).out);
    QStringList Missing;
    for (int R = 1; R <= Rows; ++R)
        for (int C = 1; C <= Cols; ++C) {
            // Always six characters, as in c01r01; the script below recognises the cells by this
            // length and by the letters at positions 0 and 3.
            const QString Value =
                QStringLiteral("c%1r%2").arg(C, 2, 10, QLatin1Char('0')).arg(R, 2, 10, QLatin1Char('0'));
            if (!Layout.contains(Value))
                Missing << Value;
        }
    EXPECT_TRUE(Missing.isEmpty()) << Missing.join(u' ').toStdString();
    for (const QString& Big : Bigs) {
        // White space or a line end is required on both sides, so a number that is split, or that
        // touches its neighbour, does not count as found.
        EXPECT_TRUE(Layout.contains(QRegularExpression(QStringLiteral("(^|\\s)") + QRegularExpression::escape(Big)
                                                       + QStringLiteral("(\\s|$)"))))
            << Big.toStdString();
    }

    // Word boxes: none overlaps another on its page; the long word's pieces, top to bottom,
    // give the word; a row's cells of one column are always the same number of pages after
    // the page of its first column.
    const QJsonArray Check = PythonJson(
        QStringLiteral(
            "import json, sys, subprocess, xml.etree.ElementTree as ET\n"
            "x = subprocess.run(['pdftotext', '-bbox', sys.argv[1], '-'], capture_output=True, check=True).stdout\n"
            "x = x.decode('utf-8').replace('<!DOCTYPE', '<!--').replace('dtd\">', '-->')\n"
            "ns = '{http://www.w3.org/1999/xhtml}'\n"
            "root = ET.fromstring(x)\n"
            "overlaps, pieces, offsets = [], [], {}\n"
            "first = {}\n"
            "for n, page in enumerate(root.iter(ns + 'page')):\n"
            "    words = [(float(w.get('xMin')), float(w.get('yMin')), float(w.get('xMax')), float(w.get('yMax')),\n"
            "              w.text or '')\n"
            "             for w in page.iter(ns + 'word')]\n"
            "    for i, a in enumerate(words):\n"
            "        for b in words[i + 1:]:\n"
            "            if min(a[2], b[2]) - max(a[0], b[0]) > 0.1 and min(a[3], b[3]) - max(a[1], b[1]) > 0.1:\n"
            "                overlaps.append([n, a[4], b[4]])\n"
            "        if a[4] and a[4] in sys.argv[2]:\n"
            "            pieces.append((n, a[1], a[4]))\n"
            "        if len(a[4]) == 6 and a[4][0] == 'c' and a[4][3] == 'r':\n"
            "            first.setdefault(a[4], n)\n"
            "for v, n in first.items():\n"
            "    offsets.setdefault(v[:3], set()).add(n - first.get('c01' + v[3:], -99))\n"
            "print(json.dumps([overlaps, ''.join(p[2] for p in sorted(pieces)), len(pieces),\n"
            "                  {k: sorted(v) for k, v in offsets.items()}]))\n"),
        {Out, LongWord});
    // The script returns the overlapping pairs, the joined pieces of the long word, the number of
    // pieces, and for each column the set of page distances from the first column.
    ASSERT_EQ(Check.size(), 4);
    EXPECT_TRUE(Check.at(0).toArray().isEmpty()) << QJsonDocument(Check.at(0).toArray()).toJson().toStdString();
    // The pieces are sorted by page and height before joining, so a lost, repeated or misplaced
    // piece gives a different word.
    EXPECT_EQ(Check.at(1).toString(), LongWord);
    EXPECT_GT(Check.at(2).toInt(), 1) << "the long word breaks inside its column";
    const QJsonObject Offsets = Check.at(3).toObject();
    EXPECT_EQ(Offsets.size(), Cols);
    // A column that always lies one page after c01 yields the list [1] over all 50 rows. A second
    // entry would mean that some rows were put on other pages than the rest.
    for (auto It = Offsets.begin(); It != Offsets.end(); ++It)
        EXPECT_EQ(It.value().toArray().size(), 1) << It.key().toStdString() << " lies on varying pages";
    // The last column must lie on a later page than the first. Otherwise the table would have
    // fitted one page width, and the test would not have covered the split.
    EXPECT_GT(Offsets.value(QStringLiteral("c%1").arg(Cols)).toArray().at(0).toInt(), 0);
}

} // namespace

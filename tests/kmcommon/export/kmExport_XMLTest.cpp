// Excel 2003 XML and XML data packet exports over a SQLite table with every kind of column:
// the workbook is read back by LibreOffice, the XML documents checked by xmllint and read back
// by Python's XML parser, and the fixed pieces of both formats compared as text.
#include "kmExport_ExcelXML.h"
#include "kmExport_HTML.h"
#include "kmExport_XML.h"
#include "kmExport_XmlText.h"

#include "../db/kmDBTestHelpers.h"
#include "kmDBDataSet.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using kmdbtest::Backend;

// Row 1 holds markup characters and a BIG of 2^53 + 1, which a double cannot hold: a detour
// through one would give 9007199254740992. Row 2 holds a large exponent, a character outside the
// 16-bit range, a line break, a tab, the CDATA end mark and dates in year 99. Row 3 is NULL apart
// from its key. Row 4 has an empty string, a control character and a price that four decimals
// would round to zero. Two column names are not valid XML names. The tests below quote these
// values, so a changed row changes their expected text.
const QStringList SourceTable{
    QStringLiteral("CREATE TABLE SRC (ID INTEGER PRIMARY KEY, \"Unit Price ($)\" DOUBLE, TXT VARCHAR(20), "
                   "MEMO TEXT, FLAG BOOLEAN, DT DATETIME, D_DATE DATE, BIG BIGINT, \"1st[x]\" INTEGER)"),
    QStringLiteral("INSERT INTO SRC VALUES (1, 1.5, 'Smith & Co', 'a<b&c \"q\" ''s', 1, '2021-03-05 14:07:09.045', "
                   "'2021-03-05', 9007199254740993, 7)"),
    QStringLiteral("INSERT INTO SRC VALUES (2, 1e20, 'Grüße € 😀', 'line1' || char(13) || char(10) || 'line2' || "
                   "char(9) || 'tab]]>end', 0, '0099-01-01 00:00:00', '0099-01-01', -5, -1)"),
    QStringLiteral("INSERT INTO SRC (ID) VALUES (3)"),
    QStringLiteral("INSERT INTO SRC VALUES (4, -0.000025, '', 'ctl' || char(1) || 'x', 1, '1999-12-31 23:59:59', "
                   "'1999-12-31', 0, 0)"),
};

// The source database is created once for the suite and is only read by the tests, while the
// connection, the output directory and the file counter belong to the fixture object that
// GoogleTest creates anew for each test. A test that wrote to SRC would change what later tests
// see.
class XmlExports : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The target object exists even when SQLite is not configured, so SetUp can ask it without
        // a null check.
        FSource = std::make_unique<kmdbtest::Target>(Backend::SQLite);
        if (FSource->configured())
            FSource->exec(SourceTable);
    }
    // Releases the database when the suite ends instead of leaving it to the destruction of
    // statics at program exit.
    static void TearDownTestSuite() { FSource.reset(); }

    void SetUp() override
    {
        // Has to come before connect(), because the table was only created on a configured target.
        KM_REQUIRE(FSource->configured(), "sqlite3 is not installed");
        FConnection = FSource->connect();
    }

    // Exports the query as UTF-8 and returns the file's name.
    QString Export(TKMExport& E, const QString& SQL, const QString& Ext = QStringLiteral("xml"))
    {
        // The query lives only until Export returns, and the exporter is given a bare pointer to
        // it. Afterwards a test may ask the exporter for results such as its sheet number, but
        // must set a new dataset before exporting again.
        auto Q = std::make_unique<TKMQuery>();
        Q->SetConnection(FConnection.get());
        Q->SetSQL(SQL);
        Q->Open();
        E.SetSrcDataset(Q.get());
        E.SetEncoding(QStringLiteral("UTF-8"));
        E.SetIncludeBOM(false);
        // Called once the dataset is set and before the export starts. The encoding test below
        // keeps the same order where it does without this helper.
        E.CheckMappings();
        // The counter rises before use, so the first export of a test is out-1 and a second one in
        // the same test does not overwrite it.
        const QString File = FDir.filePath(QStringLiteral("out-%1.%2").arg(++FCount).arg(Ext));
        E.ExportToFile(File);
        // A failed export is recorded but does not stop the test, and the file name is returned
        // all the same.
        EXPECT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        return File;
    }

    // Decodes the whole file as UTF-8, so it suits only files written by Export. The files in
    // other code pages are read as raw bytes in the encoding test.
    static QString Read(const QString& File)
    {
        QFile F(File);
        // A file that cannot be opened gives a marker text, so the comparisons that follow fail
        // and show the reason instead of an empty string.
        if (!F.open(QIODevice::ReadOnly))
            return QStringLiteral("<missing>");
        return QString::fromUtf8(F.readAll());
    }

    static std::unique_ptr<kmdbtest::Target> FSource;
    // Opened in SetUp for each test, so no connection state passes from one test to the next.
    std::unique_ptr<TKMConnection> FConnection;
    // QTemporaryDir removes the directory and the exported files when the fixture object is
    // destroyed.
    QTemporaryDir FDir;
    int FCount = 0;
};
// A static member that is not inline needs this one definition outside the class. It stays null
// until SetUpTestSuite runs.
std::unique_ptr<kmdbtest::Target> XmlExports::FSource;

// Judges by the exit code of xmllint alone; --noout keeps it from printing the parsed document.
// This proves well-formedness, not that the content is right, so callers also compare text or read
// values back.
void ExpectWellFormed(const QString& File)
{
    KM_REQUIRE_PROGRAM("xmllint");
    const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("xmllint"), {QStringLiteral("--noout"), File});
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Excel 2003 XML

TEST_F(XmlExports, ExcelWorkbookReadByLibreOffice)
{
    KM_REQUIRE_PROGRAM("soffice");
    TKMExport2ExcelXML E;
    // The plain number format and an ISO date format, so that the values LibreOffice shows are
    // the values themselves. (LibreOffice's reader of this format keeps only the date of a
    // date-time value, and shows years before 1582 in the Julian calendar; the full value is
    // checked on the text.)
    E.SetFloatFormat(QString());
    // The backslash makes the hyphen a literal character of the number format. It is doubled here
    // only for the C++ string.
    E.SetDateTimeFormat(QStringLiteral("yyyy\\-mm\\-dd"));
    // The order of the columns fixes the column numbers used with Cell below: ID is 0, the price
    // 1, TXT 2, MEMO 3, DT 4 and BIG 5.
    const QString File = Export(E, QStringLiteral("SELECT ID, \"Unit Price ($)\", TXT, MEMO, DT, BIG FROM SRC ORDER BY ID"));
    ExpectWellFormed(File);

    // Holds both the converted file and a LibreOffice profile of its own, so the run neither
    // depends on the user's settings nor meets an instance already running on that profile.
    kmtest::ScratchDir Out;
    // The input filter is named outright, so the format is not left to detection from an .xml
    // file. The output options have to match what csv.reader expects below: commas, double quotes
    // and UTF-8.
    const kmtest::ProcessResult C = kmtest::RunProcess(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + Out.file(QStringLiteral("profile")), QStringLiteral("--headless"),
         QStringLiteral("--infilter=MS Excel 2003 XML"), QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,true"), QStringLiteral("--outdir"),
         Out.path(), File});
    ASSERT_EQ(C.exitCode, 0) << C.err.toStdString();
    // soffice names its output after the input, so out-1.xml becomes out-1.csv.
    const QString Csv = Out.file(QFileInfo(File).completeBaseName() + QStringLiteral(".csv"));
    // Python's csv module handles quoted fields that contain line breaks. Opening with newline=''
    // matters, since otherwise the CR LF inside MEMO would arrive as a bare LF and the comparison
    // for row 2 would fail.
    const kmtest::ProcessResult P = kmtest::RunPython(
        QStringLiteral("import csv, json, sys\n"
                       "print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))))\n"),
        {Csv});
    ASSERT_EQ(P.exitCode, 0) << P.err.toStdString();
    const QJsonArray Rows = QJsonDocument::fromJson(P.out).array();
    // One title row and four records. This is an assertion that ends the test, because the cells
    // are indexed next.
    ASSERT_EQ(Rows.size(), 5) << P.out.toStdString();
    // Row 0 is the title row, so the row number equals the ID of the record.
    auto Cell = [&](int R, int Col) { return Rows[R].toArray()[Col].toString(); };
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Unit Price ($)"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("1.5"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("Smith & Co"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("a<b&c \"q\" 's"));
    EXPECT_EQ(Cell(1, 4).toStdString(), "2021-03-05");
    // Compared as a number, because the CSV may spell 1e20 with or without an exponent.
    EXPECT_DOUBLE_EQ(Cell(2, 1).toDouble(), 1e20);
    EXPECT_EQ(Cell(2, 2), QStringLiteral("Grüße € 😀"));
    EXPECT_EQ(Cell(2, 3), QStringLiteral("line1\r\nline2\ttab]]>end"));
    // This date comes back with its time, unlike the one in row 1, because it was exported as a
    // text cell that the date format does not touch.
    EXPECT_EQ(Cell(2, 4), QStringLiteral("0099-01-01 00:00:00"));
    EXPECT_EQ(Cell(2, 5), QStringLiteral("-5"));
    // Starts at 1 because column 0 holds the ID, the one value that is not NULL in this record.
    for (int Col = 1; Col < 6; ++Col)
        EXPECT_EQ(Cell(3, Col), QString()) << Col;
    // With the exporter's default format of 0.0000 this value would show as zero, which is why the
    // float format was cleared above.
    EXPECT_DOUBLE_EQ(Cell(4, 1).toDouble(), -0.000025);
    // XML 1.0 has no way to write the character with code 1, not even as a character reference, so
    // the exporter drops it and keeps the text around it.
    EXPECT_EQ(Cell(4, 3), QStringLiteral("ctlx"));
}

// Compares the workbook as text, which shows what a reading program would hide: the style of each
// cell, its declared type and the split into worksheets.
TEST_F(XmlExports, ExcelCellsStylesAndSheets)
{
    TKMExport2ExcelXML E;
    E.SetSheetRowCount(3);
    // The alias puts angle brackets into a column title, so titles are checked for escaping as
    // well as values.
    const QString Text = Read(Export(E, QStringLiteral("SELECT ID, \"Unit Price ($)\" AS \"P<1>\", TXT, FLAG, DT FROM SRC ORDER BY ID")));
    EXPECT_TRUE(Text.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                              "<?mso-application progid=\"Excel.Sheet\"?>\r\n"
                                              "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" \r\n")))
        << Text.toStdString();
    EXPECT_TRUE(Text.contains(QLatin1String("  <Style ss:ID=\"Decimal\">\r\n   <NumberFormat ss:Format=\"0.0000\"/>\r\n  </Style>\r\n"
                                            "  <Style ss:ID=\"DateLiteral\">\r\n   <NumberFormat ss:Format=\"mm/dd/yyyy;@\"/>\r\n")));
    // Three rows a sheet, the title row included: 4 records give sheets of 2, 2 and... 2 + 2.
    EXPECT_EQ(Text.count(QLatin1String("<Worksheet ss:Name=\"Sheet")), 2);
    // The title row is repeated on each of the two sheets, escaped both times.
    EXPECT_EQ(Text.count(QLatin1String("<Data ss:Type=\"String\">P&lt;1&gt;</Data>")), 2);
    // The cell value keeps the time and the milliseconds although its style shows only the date.
    // The boolean 1 becomes the text T.
    EXPECT_TRUE(Text.contains(QLatin1String("    <Cell ss:StyleID=\"Decimal\"><Data ss:Type=\"Number\">1.5</Data></Cell>\r\n"
                                            "    <Cell><Data ss:Type=\"String\">Smith &amp; Co</Data></Cell>\r\n"
                                            "    <Cell><Data ss:Type=\"String\">T</Data></Cell>\r\n"
                                            "    <Cell ss:StyleID=\"DateLiteral\"><Data ss:Type=\"DateTime\">2021-03-05T14:07:09.045</Data></Cell>\r\n")))
        << Text.toStdString();
    // Spreadsheet programs know no date before 1900 (and count a 1900-02-29): such a date is text.
    EXPECT_TRUE(Text.contains(QLatin1String("<Data ss:Type=\"String\">0099-01-01 00:00:00</Data>"))) << Text.toStdString();
    // A NULL gives a cell without a Data element, so later columns keep their place. The numeric
    // one still carries its style.
    EXPECT_TRUE(Text.contains(QLatin1String("    <Cell><Data ss:Type=\"Number\">3</Data></Cell>\r\n"
                                            "    <Cell ss:StyleID=\"Decimal\"></Cell>\r\n    <Cell></Cell>\r\n")))
        << Text.toStdString();
    EXPECT_TRUE(Text.endsWith(QLatin1String("   </Row>\r\n  </Table>\r\n </Worksheet>\r\n</Workbook>\r\n")));
    // After an export this is the number of the last sheet written.
    EXPECT_EQ(E.SheetNumber(), 2);

    // A negative row count is not stored; the setter puts 80000 in its place.
    E.SetSheetRowCount(-5);
    EXPECT_EQ(E.SheetRowCount(), 80000);
}

// Covers two ways of placing records: several side by side in one row, and worksheets added behind
// those a stream already holds.
TEST_F(XmlExports, ExcelRecordsPerRowAndAppendedSheets)
{
    TKMExport2ExcelXML E;
    E.SetDestCols(3);
    E.SetNeedTitle(false);
    const QString File = Export(E, QStringLiteral("SELECT ID FROM SRC ORDER BY ID"));
    const QString Text = Read(File);
    // With three records to a row, the four IDs give one row of 1, 2 and 3 and a second row
    // holding only 4. The short row is closed without filler cells.
    EXPECT_TRUE(Text.contains(QLatin1String("   <Row>\r\n    <Cell><Data ss:Type=\"Number\">1</Data></Cell>\r\n"
                                            "    <Cell><Data ss:Type=\"Number\">2</Data></Cell>\r\n"
                                            "    <Cell><Data ss:Type=\"Number\">3</Data></Cell>\r\n   </Row>\r\n"
                                            "   <Row>\r\n    <Cell><Data ss:Type=\"Number\">4</Data></Cell>\r\n   </Row>\r\n")))
        << Text.toStdString();

    // The numbering goes on after the worksheets found behind the start position.
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadWrite));
    // A new exporter, so the sheet number comes from scanning the file and not from the export
    // above. The file holds one worksheet, so the next number is 2, and the stream is left at the
    // start position of 1.
    TKMExport2ExcelXML A;
    A.SetStartStreamPos(1);
    F.seek(0);
    A.SeekAppendPosition(&F);
    EXPECT_EQ(A.SheetNumber(), 2);
    EXPECT_EQ(F.pos(), 1);
    // Across block boundaries too.
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    // The first tag starts at offset 8190 and is 11 bytes long, so it lies across offset 8192. A
    // search that looked at blocks of 8192 bytes one by one, without joining their edges, would
    // miss it. The second tag starts at 17201, in a later block, and the third follows it
    // directly.
    QByteArray Big(8190, ' ');
    Big += "<Worksheet " + QByteArray(9000, ' ') + "<Worksheet <Worksheet ";
    B.write(Big);
    B.seek(0);
    TKMExport2ExcelXML C;
    // Offset 5 lies within the leading spaces, so all three tags are behind it and the next sheet
    // is number 4.
    C.SetStartStreamPos(5);
    C.SeekAppendPosition(&B);
    EXPECT_EQ(C.SheetNumber(), 4);
}

// ---------------------------------------------------------------------------------------------
// XML data packets and the element form

TEST_F(XmlExports, DataPacketReadBackByPython)
{
    TKMExport2XML E;
    const QString File = Export(E, QStringLiteral("SELECT * FROM SRC ORDER BY ID"));
    ExpectWellFormed(File);
    const QString Text = Read(File);
    // Each character not allowed in an XML name becomes one underscore, so the space, both
    // brackets and the dollar sign after Price give four. WIDTH comes from the declared
    // VARCHAR(20).
    EXPECT_TRUE(Text.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                              "<DATAPACKET Version=\"2.0\">\r\n<METADATA>\r\n<FIELDS>\r\n"
                                              "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>\r\n"
                                              "<FIELD attrname=\"Unit_Price____\" fieldtype=\"r8\"/>\r\n"
                                              "<FIELD attrname=\"TXT\" fieldtype=\"string\" WIDTH=\"20\"/>\r\n")))
        << Text.toStdString();
    // A name may not start with a digit, so an underscore is put in front, and the square brackets
    // are replaced as well.
    EXPECT_TRUE(Text.contains(QLatin1String("<FIELD attrname=\"_1st_x_\" fieldtype=\"i4\"/>")));
    // In the packet a record is a ROW element whose attributes are the fields, so each one becomes
    // a dictionary from field name to text.
    const kmtest::ProcessResult P = kmtest::RunPython(
        QStringLiteral("import json, sys, xml.etree.ElementTree as ET\n"
                       "root = ET.parse(sys.argv[1]).getroot()\n"
                       "print(json.dumps([dict(r.attrib) for r in root.iter('ROW')]))\n"),
        {File});
    ASSERT_EQ(P.exitCode, 0) << P.err.toStdString();
    const QJsonArray Rows = QJsonDocument::fromJson(P.out).array();
    ASSERT_EQ(Rows.size(), 4) << P.out.toStdString();
    const QJsonObject R1 = Rows[0].toObject(), R2 = Rows[1].toObject(), R3 = Rows[2].toObject();
    EXPECT_EQ(R1[QStringLiteral("TXT")].toString(), QStringLiteral("Smith & Co"));
    EXPECT_EQ(R1[QStringLiteral("MEMO")].toString(), QStringLiteral("a<b&c \"q\" 's"));
    // The value travels as a string through the XML and the JSON, so its last digit survives. As a
    // JSON number it would be rounded to a double.
    EXPECT_EQ(R1[QStringLiteral("BIG")].toString(), QStringLiteral("9007199254740993"));
    EXPECT_EQ(R1[QStringLiteral("Unit_Price____")].toString(), QStringLiteral("1.5"));
    // The numeric filter keeps exponents.
    EXPECT_EQ(R2[QStringLiteral("Unit_Price____")].toString().toDouble(), 1e20);
    EXPECT_EQ(R2[QStringLiteral("TXT")].toString(), QStringLiteral("Grüße € 😀"));
    // An XML parser turns a literal tab or line break inside an attribute into spaces. Reading
    // them back unchanged therefore shows that the exporter wrote them as character references.
    EXPECT_EQ(R2[QStringLiteral("MEMO")].toString(), QStringLiteral("line1\r\nline2\ttab]]>end"));
    // A missing key and an empty string both read as empty here, so this check does not tell which
    // of the two a NULL produces.
    EXPECT_EQ(R3[QStringLiteral("TXT")].toString(), QString());
    EXPECT_DOUBLE_EQ(Rows[3].toObject()[QStringLiteral("Unit_Price____")].toString().toDouble(), -0.000025);
    EXPECT_EQ(Rows[3].toObject()[QStringLiteral("MEMO")].toString(), QStringLiteral("ctlx"));
}

// Runs the exporter with three schema numbers: 2 wraps the fields of a record in an R1 element, 0
// is used with CDATA sections, and 3 puts the fields directly under the recordset.
TEST_F(XmlExports, ElementFormsAndCData)
{
    {
        TKMExport2XML E;
        E.SetXMLSchema(2);
        // The text is trimmed and placed as it stands inside the opening recordset tag, so it has
        // to be valid attribute syntax.
        E.SetXMLRSName(QStringLiteral("  id=\"r\"  "));
        // Record 1 has characters to escape, and record 4 has an empty TXT, which gives the
        // self-closing element checked below.
        const QString File = Export(E, QStringLiteral("SELECT ID, TXT, MEMO FROM SRC WHERE ID IN (1, 4) ORDER BY ID"));
        ExpectWellFormed(File);
        const QString Text = Read(File);
        EXPECT_TRUE(Text.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<recordset id=\"r\">\r\n"
                                                  "  <R1>\r\n    <ID>1</ID>\r\n    <TXT>Smith &amp; Co</TXT>\r\n"
                                                  "    <MEMO>a&lt;b&amp;c \"q\" 's</MEMO>\r\n  </R1>\r\n")))
            << Text.toStdString();
        EXPECT_TRUE(Text.contains(QLatin1String("    <TXT/>\r\n")));
        EXPECT_TRUE(Text.endsWith(QLatin1String("</recordset>\r\n")));
    }
    {
        TKMExport2XML E;
        E.SetXMLSchema(0);
        E.SetXMLUseCData(true);
        const QString File = Export(E, QStringLiteral("SELECT TXT, MEMO FROM SRC WHERE ID IN (1, 2) ORDER BY ID"));
        ExpectWellFormed(File);
        const QString Text = Read(File);
        EXPECT_TRUE(Text.contains(QLatin1String("<MEMO><![CDATA[a<b&c \"q\" 's]]></MEMO>"))) << Text.toStdString();
        // A CDATA section ends at the first ]]> it meets. The exporter therefore closes the
        // section after the two brackets and opens a new one before the angle bracket, and a
        // parser joins both parts back into tab]]>end.
        EXPECT_TRUE(Text.contains(QLatin1String("tab]]]]><![CDATA[>end]]></MEMO>"))) << Text.toStdString();
        EXPECT_TRUE(Text.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")));
    }
    {
        TKMExport2XML E;
        // Without a record element, the two IDs simply follow each other as siblings.
        E.SetXMLSchema(3);
        const QString Text = Read(Export(E, QStringLiteral("SELECT ID FROM SRC WHERE ID IN (1, 2) ORDER BY ID")));
        EXPECT_TRUE(Text.contains(QLatin1String("<recordset>\r\n    <ID>1</ID>\r\n    <ID>2</ID>\r\n</recordset>\r\n")))
            << Text.toStdString();
    }
}

// Both documents in the encoding of a new exporter and in named code pages: the declaration
// names the encoding the bytes are in, xmllint finds them well-formed and Python's
// ElementTree reads the texts back; an encoding name the platform does not know is refused
// before any file is written, with a message naming it.
TEST_F(XmlExports, DeclaredEncodingIsTheEncodingOfTheBytes)
{
    KM_REQUIRE_PROGRAM("xmllint");
    struct TCase {
        const char* Encoding;  // nullptr: the exporter's own
        const char* Declared;
        const char* Text;      // a value of the document, read back by ElementTree
    };
    // Each text can be written in its own code page. The declared name may differ from the one
    // given: CP1250 is declared as windows-1250 and koi8-r as KOI8-R.
    const TCase Cases[] = {
        {nullptr, "UTF-8", "Grüße € 😀"},
        {"windows-1251", "windows-1251", "Привет, мир"},
        {"CP1250", "windows-1250", "Zażółć gęślą"},
        {"ISO-8859-5", "ISO-8859-5", "Привет"},
        {"koi8-r", "KOI8-R", "Привет"},
    };
    for (const TCase& C : Cases) {
        for (const int Kind : {0, 1, 2}) {
            const bool Packet = Kind == 0;
            SCOPED_TRACE(std::string(C.Encoding ? C.Encoding : "default")
                         + (Packet ? " data packet" : Kind == 1 ? " workbook" : " HTML page"));
            auto Q = std::make_unique<TKMQuery>();
            Q->SetConnection(FConnection.get());
            // The text is pasted into an SQL literal, so a new case must not contain an
            // apostrophe.
            Q->SetSQL(QStringLiteral("SELECT 1 AS ID, '%1' AS TXT").arg(QString::fromUtf8(C.Text)));
            Q->Open();
            std::unique_ptr<TKMExport> E;
            if (Packet)
                E = std::make_unique<TKMExport2XML>();
            else if (Kind == 1)
                E = std::make_unique<TKMExport2ExcelXML>();
            else
                E = std::make_unique<TKMExport2HTML>();
            E->SetSrcDataset(Q.get());
            if (C.Encoding)
                E->SetEncoding(QString::fromLatin1(C.Encoding));
            E->CheckMappings();
            const QString File = FDir.filePath(QStringLiteral("enc-%1.xml").arg(++FCount));
            E->ExportToFile(File);
            ASSERT_FALSE(E->ExportResult().Fail) << E->ExportResult().ErrorMessage.toStdString();
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            QByteArray Head = F.readAll();
            // The byte order mark setting is left as the exporter has it here. If the file starts
            // with one, it is removed so that the declaration can be compared from the first byte.
            if (Head.startsWith("\xEF\xBB\xBF"))
                Head.remove(0, 3);
            if (Kind == 2) {
                // The page names the encoding its bytes are in, and they decode by that name.
                EXPECT_TRUE(Head.contains(QByteArray("<meta charset=\"") + C.Declared + "\">"))
                    << Head.left(200).toStdString();
                // Python stops with an error on bytes that are invalid in the named encoding.
                // Single-byte code pages accept nearly any byte, however, so the script also looks
                // for the text itself.
                const kmtest::ProcessResult P = kmtest::RunPython(
                    QStringLiteral("import sys\n"
                                   "t = open(sys.argv[1], 'rb').read().decode(sys.argv[2])\n"
                                   "sys.exit(0 if sys.argv[3] in t else 1)\n"),
                    {File, QString::fromLatin1(C.Declared), QString::fromUtf8(C.Text)});
                EXPECT_EQ(P.exitCode, 0) << P.err.toStdString();
                // The page is not checked as XML, so it skips the declaration and parser checks
                // below.
                continue;
            }
            EXPECT_TRUE(Head.startsWith(QByteArray("<?xml version=\"1.0\" encoding=\"") + C.Declared + "\""))
                << Head.left(80).toStdString();
            ExpectWellFormed(File);
            // One script serves both formats: the packet keeps its values in TXT attributes of
            // ROW, the workbook in namespaced Data elements. The list for the other format is
            // empty, and missing or empty values are filtered out.
            const kmtest::ProcessResult P = kmtest::RunPython(
                QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                               "r = ET.parse(sys.argv[1]).getroot()\n"
                               "vals = [e.get('TXT') for e in r.iter('ROW')] + "
                               "[e.text for e in r.iter('{urn:schemas-microsoft-com:office:spreadsheet}Data')]\n"
                               "sys.stdout.buffer.write('\\n'.join(v for v in vals if v).encode('utf-8'))\n"),
                {File});
            ASSERT_EQ(P.exitCode, 0) << P.err.toStdString();
            // The workbook also yields its titles and the ID, so the text is looked for among the
            // lines instead of being compared with the whole output.
            EXPECT_TRUE(QString::fromUtf8(P.out).split(u'\n').contains(QString::fromUtf8(C.Text))) << P.out.toStdString();
        }
    }

    TKMExport2XML E;
    auto Q = std::make_unique<TKMQuery>();
    Q->SetConnection(FConnection.get());
    Q->SetSQL(QStringLiteral("SELECT 1 AS ID"));
    Q->Open();
    E.SetSrcDataset(Q.get());
    // The setter accepts the unknown name; the refusal comes only when an export starts.
    E.SetEncoding(QStringLiteral("windows-9999"));
    E.CheckMappings();
    const QString File = FDir.filePath(QStringLiteral("unknown.xml"));
    EXPECT_THROW(E.ExportToFile(File), EExportCancelled);
    EXPECT_FALSE(QFile::exists(File));
    EXPECT_TRUE(E.ExportResult().Fail);
    EXPECT_TRUE(E.ExportResult().ErrorMessage.contains(QLatin1String("'windows-9999'")))
        << E.ExportResult().ErrorMessage.toStdString();
    // The same exporter is tried again with a stream, which must stay empty: the encoding is
    // checked before the first byte is written.
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    EXPECT_THROW(E.ExportToStream(&B), EExportCancelled);
    EXPECT_EQ(B.size(), 0);
}

// Needs no database, since the names are made from the mappings and the arguments alone.
TEST(XmlExportNames, ValidAndUniqueNames)
{
    TKMExport2XML E;
    E.Mappings()->AddEx(QStringLiteral("A"), QStringLiteral("a b"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    E.Mappings()->AddEx(QStringLiteral("B"), QStringLiteral("a_b"), {}, ftUnknown, 0, 0, false, {}, {}, {}, {});
    EXPECT_EQ(E.MakeXmlName(QStringLiteral("Unit Price ($)"), 5), QStringLiteral("Unit_Price____"));
    // The cleaned form a_b is already the name of the mapping at index 1, so the field at index 0
    // gets a number added. Asked for index 1 itself, the next call leaves the name alone, so a
    // mapping does not clash with its own entry.
    EXPECT_EQ(E.MakeXmlName(QStringLiteral("a:b"), 0), QStringLiteral("a_b1"));
    EXPECT_EQ(E.MakeXmlName(QStringLiteral("a_b"), 1), QStringLiteral("a_b"));
    EXPECT_EQ(E.MakeXmlName(QStringLiteral("9{x}"), 2), QStringLiteral("_9_x_"));
    // Letters outside ASCII are allowed in XML names and stay as they are.
    EXPECT_EQ(E.MakeXmlName(QStringLiteral("Größe"), 2), QStringLiteral("Größe"));
    // Watermark comments stay comments.
    EXPECT_EQ(kmExportXml::Comment(QStringLiteral("a---b <c> -")), QStringLiteral("<!-- a- - -b &lt;c&gt; -  -->"));
}

// Saves the settings of one exporter and loads them into a new one, for both formats.
TEST(XmlExportOptions, SettingsStream)
{
    TKMExport2XML E;
    E.SetXMLSchema(2);
    E.SetXMLRSTagName(QStringLiteral("rows"));
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    E.SaveToStream(B);
    // Writing leaves the buffer at its end, so it has to be rewound before loading.
    B.seek(0);
    TKMExport2XML R;
    R.LoadFromStream(B);
    EXPECT_EQ(R.XMLSchema(), 2);
    EXPECT_EQ(R.XMLRSTagName(), QStringLiteral("rows"));
    // This tag was never set, so the default comes through the round trip unchanged.
    EXPECT_EQ(R.XMLRecordTagName(), QStringLiteral("R1"));

    TKMExport2ExcelXML X;
    X.SetSheetRowCount(10);
    QBuffer B2;
    B2.open(QIODevice::ReadWrite);
    X.SaveToStream(B2);
    B2.seek(0);
    TKMExport2ExcelXML Y;
    Y.LoadFromStream(B2);
    EXPECT_EQ(Y.SheetRowCount(), 10);
}

} // namespace

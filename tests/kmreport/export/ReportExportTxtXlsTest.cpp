// The text and XLS report exporters: lines and rows of the cell grid, separators, BLANK, NUMBER
// and LABEL records checked byte by byte, and the XLS files read back by xlrd and LibreOffice;
// objects on one cell in the XLS and XLSX exports.
#include "../../kmcommon/documents/XlsxTestSupport.h"
#include "TableExportTestSupport.h"
#include "kmReportExport.h"
#include "kmReportExportTxt.h"
#include "kmReportExportXls.h"
#include "kmReportExportXlsx.h"
#include "kmRtlCodecs.h"

#include <QFile>
#include <QRegularExpression>

using namespace tableexporttest;

namespace {

// Places in whole steps of the default horizontal grid (12 pixels at 96 dots per inch), so
// that objects side by side take neighbouring columns.
constexpr float Step = 25.4f / 8;

class TxtXlsExport : public TableExport {
protected:
    QByteArray ExportTxt(const std::function<void(TkmReportExportTxt&)>& Setup = nullptr)
    {
        const QString Path = Scratch.file(QStringLiteral("out.txt"));
        TkmReportExportTxt E(R.get());
        E.FileName = Path;
        if (Setup)
            Setup(E);
        EXPECT_TRUE(E.Execute());
        return Read(Path);
    }
    QString ExportXls(const std::function<void(TkmReportExportXls&)>& Setup = nullptr)
    {
        const QString Path = Scratch.file(QStringLiteral("out.xls"));
        TkmReportExportXls E(R.get());
        E.FileName = Path;
        E.SuppressBlankRows = true;
        E.SuppressBlankCols = true;
        if (Setup)
            Setup(E);
        EXPECT_TRUE(E.Execute());
        return Path;
    }
    // "kind row,col value" per cell record, in file order.
    static QStringList Cells(const QByteArray& Bytes)
    {
        QStringList L;
        for (const TXlsRecord& Rec : XlsRecords(Bytes)) {
            const QString At = QStringLiteral("%1,%2").arg(Rec.Row).arg(Rec.Col);
            if (Rec.Type == 0x0201)
                L << QStringLiteral("blank ") + At;
            else if (Rec.Type == 0x0203)
                L << QStringLiteral("number ") + At + u' ' + QString::number(Rec.Number);
            else if (Rec.Type == 0x0204)
                L << QStringLiteral("label ") + At + u' ' + Rec.Text;
        }
        return L;
    }
};

// A cell exporter whose rows jump ahead, so that the worksheet's last row comes after a few
// lines of a small report.
class TJumpingXls : public TkmReportExportXls {
public:
    using TkmReportExportXls::TkmReportExportXls;

protected:
    void OpenRow() override
    {
        TkmReportExportXls::OpenRow();
        FCurRow += 30000;
    }
};

} // namespace

TEST_F(TxtXlsExport, TextLinesFollowTheGridWithOneSeparatorPerColumnStep)
{
    UseLines({QStringLiteral("one"), QStringLiteral("two")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText<TKMExpression>(Data, QStringLiteral("a<<<dataset_field_val(1, 'ListItem')>>>"), 0, 0, 3 * Step);
    AddText(Data, QStringLiteral("b"), 3 * Step, 0, 3 * Step);
    AddText(Data, QStringLiteral("c"), 9 * Step, 0, 3 * Step);
    AddCheckbox(Data, true, 15 * Step)->SetWidthMM(3 * Step);
    // Report-level objects are not written at all.
    AddText(R.get(), QStringLiteral("outside"), 0, 200);
    R->PageOptions()->SetRecordsPerPage(1);
    ASSERT_TRUE(Format());
    ASSERT_EQ(R->PageCount(), 2);
    // The grid parts neighbours by a one-pixel column and gives the gap between b and c a
    // column of its own: each is one more separator.
    EXPECT_EQ(ExportTxt(), QByteArray("aone\t\tb\t\tc\t\tT\r\natwo\t\tb\t\tc\t\tT\r\n"));
    // Without blank columns every value is one column step from the next.
    EXPECT_EQ(ExportTxt([](TkmReportExportTxt& E) { E.SuppressBlankCols = true; }),
              QByteArray("aone\tb\tc\tT\r\natwo\tb\tc\tT\r\n"));
    EXPECT_EQ(ExportTxt([](TkmReportExportTxt& E) {
                  E.TextSeparator = QStringLiteral(";");
                  E.LineSeparator = QStringLiteral("\n");
                  E.PageStart = 2;
                  E.PageEnd = 2;
              }),
              QByteArray("atwo;;b;;c;;T\n"));
}

// A value that holds the separator, a quote or a line break is quoted as delimited text is
// read: Python's csv reader finds each value whole in its own column.
TEST_F(TxtXlsExport, TextQuotesValuesHoldingTheSeparator)
{
    UseLines({QStringLiteral("x")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText(Data, QStringLiteral("10,000"), 0, 0, 3 * Step);
    AddText(Data, QStringLiteral("Watering can, 10 l"), 3 * Step, 0, 3 * Step);
    AddText(Data, QStringLiteral("say \"hi\""), 6 * Step, 0, 3 * Step);
    AddText(Data, QStringLiteral("plain"), 9 * Step, 0, 3 * Step);
    ASSERT_TRUE(Format());
    const auto Setup = [](TkmReportExportTxt& E) {
        E.SuppressBlankCols = true;
        E.TextSeparator = QStringLiteral(",");
    };
    const QByteArray Text = ExportTxt(Setup);
    EXPECT_EQ(Text, QByteArray("\"10,000\",\"Watering can, 10 l\",\"say \"\"hi\"\"\",plain\r\n"));
    const QString Path = Scratch.file(QStringLiteral("quoted.csv"));
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    }
    const kmtest::ProcessResult P = kmtest::RunPython(
        QStringLiteral("import csv, json, sys\n"
                       "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))\n"),
        {Path});
    ASSERT_EQ(P.exitCode, 0) << P.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(P.out).trimmed(),
              QStringLiteral("[[\"10,000\", \"Watering can, 10 l\", \"say \\\"hi\\\"\", \"plain\"]]"));
}

TEST_F(TxtXlsExport, TextStartsANewLineForLowerObjectsAndForEveryPage)
{
    UseLines({QStringLiteral("x"), QStringLiteral("y")});
    TKMBand* Data = ShowBand(biData, 20);
    AddText<TKMExpression>(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 0, 0);
    AddText(Data, QStringLiteral("below"), 0, 10, 3 * Step);
    AddCheckbox(Data, false, 3 * Step, 10)->SetWidthMM(3 * Step);
    // Page 2's object lies at the same height as page 1's first: a new page is a new line.
    R->PageOptions()->SetRecordsPerPage(1);
    ASSERT_TRUE(Format());
    EXPECT_EQ(ExportTxt([](TkmReportExportTxt& E) { E.SuppressBlankCols = true; }),
              QByteArray("x\r\nbelow\tF\r\ny\r\nbelow\tF\r\n"));
}

TEST_F(TxtXlsExport, XlsRecordsAreThoseOfAMinimalWorksheet)
{
    // An empty report: the workbook globals (BOF, CODEPAGE UTF-16, BOUNDSHEET, EOF), then the
    // worksheet's BOF, DIMENSIONS and EOF; the BOUNDSHEET points at the worksheet's BOF.
    UseLines({QStringLiteral("x")});
    ASSERT_TRUE(Format());
    const QByteArray Empty = Read(ExportXls());
    const QList<TXlsRecord> Layout = XlsRecords(Empty);
    QList<quint16> Types;
    qint64 At = 0, SheetAt = -1;
    for (const TXlsRecord& Rec : Layout) {
        Types << Rec.Type;
        if (Rec.Type == 0x0809 && Types.size() > 1)
            SheetAt = At;
        At += 4 + Rec.Length;
    }
    EXPECT_EQ(Types, (QList<quint16>{0x0809, 0x0042, 0x0085, 0x000A, 0x0809, 0x0200, 0x000A}));
    EXPECT_EQ(At, Empty.size());
    ASSERT_GE(Empty.size(), 40);
    EXPECT_EQ(Empty.mid(4, 4).toHex(' '), QByteArray("00 06 05 00"));   // BIFF8 workbook globals
    EXPECT_EQ(Empty.mid(24, 2).toHex(' '), QByteArray("b0 04"));         // code page 1200
    EXPECT_EQ(qFromLittleEndian<quint32>(Empty.constData() + 30), quint32(SheetAt));
    EXPECT_EQ(Empty.mid(SheetAt + 4, 4).toHex(' '), QByteArray("00 06 10 00"));   // the worksheet

    R = reporttest::NewBlankReport();
    UseLines({QStringLiteral("12.5"), QStringLiteral("abc")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText<TKMExpression>(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 60);
    AddText(ShowBand(biReportTitle, 6), QStringLiteral("wide title"), 0, 0, 80);
    ASSERT_TRUE(Format());
    const QByteArray Bytes = Read(ExportXls([](TkmReportExportXls& E) {
        E.SuppressBlankRows = false;
        E.SuppressBlankCols = false;
    }));
    const QList<TXlsRecord> Records = XlsRecords(Bytes);
    // 18 bytes for the number, 16 for the three letters (one byte each after the flags).
    qint32 NumberSize = 0, LabelSize = 0;
    for (const TXlsRecord& Rec : Records) {
        if (Rec.Type == 0x0203)
            NumberSize = 4 + Rec.Length;
        if (Rec.Type == 0x0204 && Rec.Text == "abc")
            LabelSize = 4 + Rec.Length;
    }
    EXPECT_EQ(NumberSize, 18);
    EXPECT_EQ(LabelSize, 16);
    // The first value lies right of a column that the title alone fills: a BLANK before it.
    EXPECT_EQ(Cells(Bytes), (QStringList{QStringLiteral("label 0,0 wide title"), QStringLiteral("blank 1,0"),
                                         QStringLiteral("number 1,1 12.5"), QStringLiteral("blank 2,0"),
                                         QStringLiteral("label 2,1 abc")}));
}

TEST_F(TxtXlsExport, XlsFirstValueInColumnTwoGetsBlanksBeforeIt)
{
    UseLines({QStringLiteral("v")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText<TKMExpression>(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 60);
    // Two further columns to the left, filled only below.
    TKMBand* Totals = ShowBand(biTotals, 6);
    AddText(Totals, QStringLiteral("p"), 0);
    AddText(Totals, QStringLiteral("q"), 30);
    ASSERT_TRUE(Format());
    EXPECT_EQ(Cells(Read(ExportXls())),
              (QStringList{QStringLiteral("blank 0,0"), QStringLiteral("blank 0,1"), QStringLiteral("label 0,2 v"),
                           QStringLiteral("label 1,0 p"), QStringLiteral("label 1,1 q")}));
}

// Numbers are read with "." whatever the user's locale says, hexadecimal integers as the
// numeric test takes them; check boxes are the texts TRUE and FALSE.
TEST_F(TxtXlsExport, XlsNumbersTable)
{
    UseLines({QStringLiteral("1.5"), QStringLiteral("-2"), QStringLiteral("$1F"), QStringLiteral("1,5"),
              QStringLiteral("1e400"), QStringLiteral(" 7 ")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText<TKMExpression>(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 0);
    AddCheckbox(Data, true, 40);
    ASSERT_TRUE(Format());
    QStringList Values;
    for (const QString& C : Cells(Read(ExportXls())))
        Values << C.section(u' ', 0, 0) + u' ' + C.section(u' ', 2);
    EXPECT_EQ(Values, (QStringList{QStringLiteral("number 1.5"), QStringLiteral("label TRUE"), QStringLiteral("number -2"),
                                   QStringLiteral("label TRUE"), QStringLiteral("number 31"), QStringLiteral("label TRUE"),
                                   QStringLiteral("label 1,5"), QStringLiteral("label TRUE"),
                                   QStringLiteral("label 1e400"), QStringLiteral("label TRUE"),
                                   QStringLiteral("number 7"), QStringLiteral("label TRUE")}));
}

TEST(TxtXlsExportLocales, NumbersDoNotDependOnTheLocale)
{
    KM_REQUIRE_LOCALE("de_DE.UTF-8");
    const kmtest::ProcessResult Child = kmtest::RunSelfUnderLocale("de_DE.UTF-8", QStringLiteral("TxtXlsExport.XlsNumbersTable"));
    EXPECT_EQ(Child.exitCode, 0) << Child.out.toStdString();
    EXPECT_TRUE(Child.out.contains("[  PASSED  ] 1 test")) << Child.out.toStdString();
}

TEST_F(TxtXlsExport, XlsObjectsOnOneCellKeepBothValues)
{
    UseLines({QStringLiteral("x")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText(Data, QStringLiteral("first"), 0);
    AddText(Data, QStringLiteral("second"), 0);
    AddText(Data, QStringLiteral("42"), 1);
    AddText(Data, QStringLiteral("right"), 60);
    ASSERT_TRUE(Format());
    // The later objects on a taken cell go to the next free cells of the row.
    EXPECT_EQ(Cells(Read(ExportXls())), (QStringList{QStringLiteral("label 0,0 first"), QStringLiteral("label 0,1 second"),
                                                     QStringLiteral("number 0,2 42"), QStringLiteral("label 0,3 right")}));
}

// The same objects in an XLSX workbook, read by openpyxl: no text is lost to a taken cell, and
// a text after the taken one keeps its order.
TEST_F(TxtXlsExport, XlsxObjectsOnOneCellKeepBothTexts)
{
    KM_REQUIRE(xlsxtest::HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    UseLines({QStringLiteral("x"), QStringLiteral("y")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText<TKMExpression>(Data, QStringLiteral("first <<<dataset_field_val(1, 'ListItem')>>>"), 0);
    AddText(Data, QStringLiteral("second"), 0);
    AddText(Data, QStringLiteral("third"), 1);
    AddText(Data, QStringLiteral("right"), 60);
    ASSERT_TRUE(Format());
    const QString Path = Scratch.file(QStringLiteral("out.xlsx"));
    {
        TkmReportExportXlsx E(R.get());
        E.FileName = Path;
        ASSERT_TRUE(E.Execute());
    }
    static const char* Script = R"PY(
import json, sys, warnings
warnings.simplefilter("ignore")
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[str(c.value) for c in row if c.value not in (None, "")] for row in ws.iter_rows()]))
)PY";
    const kmtest::ProcessResult P = kmtest::RunPython(QString::fromUtf8(Script), {Path});
    ASSERT_EQ(P.exitCode, 0) << P.err.toStdString();
    QStringList Rows;
    for (const QJsonValue& Row : QJsonDocument::fromJson(P.out).array()) {
        QStringList Cells;
        for (const QJsonValue& V : Row.toArray())
            Cells << V.toString();
        if (!Cells.isEmpty())
            Rows << Cells.join(QStringLiteral(" | "));
    }
    EXPECT_EQ(Rows, (QStringList{QStringLiteral("first x | second | third | right"),
                                 QStringLiteral("first y | second | third | right")}));
}

TEST_F(TxtXlsExport, XlsStopsBeforeRowsOrColumnsWrapRound)
{
    UseLines({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    AddText<TKMExpression>(ShowBand(biData, 6), QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 0);
    ASSERT_TRUE(Format());
    const QString Path = Scratch.file(QStringLiteral("rows.xls"));
    {
        TJumpingXls E(R.get());
        E.FileName = Path;
        const QString Message = RaisedMessage([&] { E.Execute(); });
        EXPECT_TRUE(Message.contains(QStringLiteral("65536 rows"))) << Message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path));

    // Narrow texts side by side on a one-pixel grid: more columns than a worksheet has.
    R = reporttest::NewBlankReport();
    UseLines({QStringLiteral("x")});
    TKMBand* Data = ShowBand(biData, 6);
    for (int K = 0; K < 150; ++K)
        AddText(Data, QString::number(K), K * 1.2f, 0, 0.6f);
    ASSERT_TRUE(Format());
    const QString Message = RaisedMessage([&] {
        ExportXls([](TkmReportExportXls& E) {
            E.HorzCellDiff = 1;
            E.SuppressBlankCols = false;
        });
    });
    EXPECT_TRUE(Message.contains(QStringLiteral("256 columns"))) << Message.toStdString();
}

TEST_F(TxtXlsExport, XlsLongTextsAreCutAtTheRecordLimit)
{
    const QString Long = QString(3000, u'x') + QStringLiteral("END");
    UseLines({QStringLiteral("x")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText(Data, Long, 0);
    // Euro signs need UTF-16: two bytes each. An emoji at the limit is not split in halves.
    AddText(Data, QString(2100, QChar(0x20AC)), 40);
    AddText(Data, QString(TkmReportExportXls::MaxLabelBytes / 2 - 1, u'a') + QString::fromUcs4(U"\U0001F600"), 80);
    ASSERT_TRUE(Format());
    QList<TXlsRecord> Labels;
    for (const TXlsRecord& Rec : XlsRecords(Read(ExportXls())))
        if (Rec.Type == 0x0204)
            Labels << Rec;
    ASSERT_EQ(Labels.size(), 3);
    EXPECT_EQ(Labels[0].Text, QString(TkmReportExportXls::MaxLabelBytes, u'x'));
    EXPECT_EQ(Labels[1].Text, QString(TkmReportExportXls::MaxLabelBytes / 2, QChar(0x20AC)));
    EXPECT_LE(Labels[1].Length, TkmReportExportXls::MaxRecordData);
    EXPECT_EQ(Labels[2].Text, QString(TkmReportExportXls::MaxLabelBytes / 2 - 1, u'a'));
}

TEST_F(TxtXlsExport, XlsFilesReadBackWithXlrdAndLibreOffice)
{
    KM_REQUIRE_XLRD();
    KM_REQUIRE_PROGRAM("soffice");
    UseLines({QStringLiteral("Apples"), QStringLiteral("12"), QStringLiteral("0.5"), QStringLiteral("Grüße €"),
              QStringLiteral("ТОВ «Дніпро-Офіс» 中文 😀")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText<TKMExpression>(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 0, 0, 40);
    AddText(ShowBand(biColumnHeader, 6), QStringLiteral("Item"), 0, 0, 40);
    AddText(R->Bands(biColumnHeader), QStringLiteral("Flag"), 50, 0, 20);
    AddCheckbox(Data, true, 50);
    AddText(Data, QString(3000, u'y'), 80, 0, 40);
    ASSERT_TRUE(Format());
    const QString Path = ExportXls();

    QString Error;
    const QJsonArray Cells = XlrdCells(Path, &Error);
    ASSERT_FALSE(Cells.isEmpty()) << Error.toStdString();
    QStringList Got;
    qsizetype LongestText = 0;
    for (const QJsonValue& V : Cells) {
        const QJsonObject C = V.toObject();
        const QString Value = C[QStringLiteral("kind")].toString() == QLatin1String("number")
                                  ? QString::number(C[QStringLiteral("value")].toDouble())
                                  : C[QStringLiteral("value")].toString().left(5);
        LongestText = std::max(LongestText, C[QStringLiteral("value")].toString().size());
        Got << QStringLiteral("%1,%2 %3 %4")
                    .arg(C[QStringLiteral("row")].toInt())
                    .arg(C[QStringLiteral("col")].toInt())
                    .arg(C[QStringLiteral("kind")].toString(), Value);
    }
    EXPECT_EQ(Got, (QStringList{QStringLiteral("0,0 text Item"), QStringLiteral("0,1 text Flag"),
                                 QStringLiteral("1,0 text Apple"), QStringLiteral("1,1 text TRUE"),
                                 QStringLiteral("1,2 text yyyyy"), QStringLiteral("2,0 number 12"),
                                 QStringLiteral("2,1 text TRUE"), QStringLiteral("2,2 text yyyyy"),
                                 QStringLiteral("3,0 number 0.5"), QStringLiteral("3,1 text TRUE"),
                                 QStringLiteral("3,2 text yyyyy"), QStringLiteral("4,0 text Grüße"),
                                 QStringLiteral("4,1 text TRUE"), QStringLiteral("4,2 text yyyyy"),
                                 QStringLiteral("5,0 text ТОВ «"), QStringLiteral("5,1 text TRUE"),
                                 QStringLiteral("5,2 text yyyyy")}))
        << Got.join(u'\n').toStdString();
    // The long text comes back whole up to the record's limit.
    EXPECT_EQ(LongestText, TkmReportExportXls::MaxLabelBytes);

    const QString Csv = SofficeConvert(Path, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), Scratch.path());
    ASSERT_FALSE(Csv.isEmpty());
    const QString Text = QString::fromUtf8(Read(Csv));
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Item,Flag"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Apples,TRUE,yyy"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("\n12,TRUE,"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("\n0.5,TRUE,"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Grüße €,TRUE,"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("ТОВ «Дніпро-Офіс» 中文 😀,TRUE,"))) << Text.toStdString();
}

// ExportReport: a report not yet formatted is formatted for the export; a prepared report is
// saved and, opened again, exports the same text; the text separator and line separator are
// the arguments'.
TEST_F(TxtXlsExport, ExportReportSavesPreparedReportsAndExportsThemAgain)
{
    UseLines({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    TKMBand* Data = ShowBand(biData, 6);
    AddText<TKMExpression>(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 0, 0, 3 * Step);
    AddText(Data, QStringLiteral("x"), 3 * Step, 0, 3 * Step);
    R->PageOptions()->SetRecordsPerPage(2);
    const auto Export = [&](TKMReport& Report, TkmReportExportType Type, const QString& Name) {
        const QString File = Scratch.file(Name);
        ExportReport(Report, File, Type, false, 12, 8, QString(), QString(), u';', QStringLiteral("\n"), QString(), -1,
                     -1, true, true, nullptr, QString(), QString());
        return File;
    };
    const QByteArray Direct = Read(Export(*R, RetText, QStringLiteral("direct.txt")));
    EXPECT_TRUE(Direct.startsWith("1;")) << Direct.toStdString();
    EXPECT_EQ(Direct.count('\n'), 3);
    const QString Stt = Export(*R, retStt, QStringLiteral("report.stt"));

    TKMReport Prepared;
    Prepared.OpenStaticReport(Stt);
    EXPECT_EQ(Prepared.PageCount(), 2);
    EXPECT_EQ(Read(Export(Prepared, RetText, QStringLiteral("prepared.txt"))), Direct);
    EXPECT_FALSE(Prepared.InPreview());
    EXPECT_EQ(Cells(Read(Export(Prepared, retXls, QStringLiteral("prepared.xls")))).size(), 6);
}

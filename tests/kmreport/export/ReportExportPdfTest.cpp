// Report exports: the exporter base's walk over pages and objects, and formatted reports written
// as PDF files, checked with qpdf, pdftotext, pdfinfo, pdffonts and pdfimages.
#include "../engine/ReportPagesTestSupport.h"
#include "../engine/ReportTestSupport.h"
#include "KMReport.h"
#include "KMReport_PageStream.h"
#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmDBDataSet.h"
#include "kmReportExportBase.h"
#include "kmReportExportPDF.h"
#include "../../kmcommon/documents/PdfTestSupport.h"
#include "kmGdiFonts.h"
#include "kmGdiText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cmath>
#include <unistd.h>
#include <memory>

namespace {

// A report on a list of lines or a query, A4 at 96 dpi, 10 mm margins, all bands hidden.
class ReportExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        R = reporttest::NewBlankReport();
    }
    void TearDown() override
    {
        if (R && R->InPreview())
            R->UnloadPreview();
        if (R)
            R->DataOptions()->SetDataset(nullptr);
        R.reset();
        Q.reset();
        Conn.reset();
    }
    void UseLines(const QStringList& Lines)
    {
        R->DataOptions()->SetDataSourceType(rdstList);
        R->DataOptions()->SetDataList(Lines);
    }
    void UseQuery(const QString& Db, const QString& SQL)
    {
        Conn = std::make_unique<TKMConnection>();
        Conn->SetDBDrv(ddSQLite);
        Conn->SetDbEngine(dbtFireDAC);
        Conn->SetDatabase(Db);
        Conn->Open();
        Q = std::make_unique<TKMQuery>();
        Q->SetSQL(SQL);
        Q->SetConnection(Conn.get());
        Q->Open();
        R->DataOptions()->SetDataSourceType(rdstDB);
        R->DataOptions()->SetDataset(Q.get());
    }
    TKMBand* ShowBand(int Index, float HeightMM) { return reporttest::ShowBand(*R, Index, HeightMM); }
    template <class T = TKMLabel>
    T* AddText(TKMComponent* Owner, const QString& Text, float LeftMM = 0, float TopMM = 0, float WidthMM = 60,
               float HeightMM = 5)
    {
        return reporttest::AddText<T>(Owner, Text, LeftMM, TopMM, WidthMM, HeightMM);
    }
    bool Format() { return R->FormatPages(100, nullptr, nullptr, nullptr, nullptr); }
    QString ExportPdf(const QString& Name, const std::function<void(TkmReportExportPdf&)>& Setup = nullptr)
    {
        const QString Path = Scratch.file(Name);
        TkmReportExportPdf E(R.get());
        E.FileName = Path;
        E.DocTitle = QStringLiteral("Products by category");
        E.Author = QStringLiteral("Kestrimund tests");
        E.CreationDate = 45000.5;
        if (Setup)
            Setup(E);
        EXPECT_TRUE(E.Execute());
        return Path;
    }

    kmtest::ScratchDir Scratch;
    std::unique_ptr<TKMConnection> Conn;
    std::unique_ptr<TKMQuery> Q;
    std::unique_ptr<TKMReport> R;
};

QStringList Numbers(int N)
{
    QStringList L;
    for (int K = 1; K <= N; ++K)
        L << QStringLiteral("%1").arg(K);
    return L;
}

// Records what the base hands to the format: per object its text (or kind), and the pages.
class TRecordingExport : public TkmReportExport {
public:
    using TkmReportExport::TkmReportExport;
    QStringList Visited;
    int RowsOpened = 0;

protected:
    void OpenRow() override
    {
        TkmReportExport::OpenRow();
        ++RowsOpened;
    }
    void BeginPage(qint32 PageNum) override
    {
        TkmReportExport::BeginPage(PageNum);
        Visited << QStringLiteral("page %1").arg(PageNum);
    }
    void WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect&, const TkmCellPos& P) override
    {
        if (auto* L = qobject_cast<TKMLabel*>(Obj))
            Visited << L->Text() + (OutsideBand ? QStringLiteral("!") : QString());
        else
            Visited << QStringLiteral("band %1").arg(P.ObjectType());
    }
};

// The text services of the base, open to the test.
class TTextExport : public TkmReportExport {
public:
    using TkmReportExport::TkmReportExport;
    using TkmReportExport::SelectEncoding;
    using TkmReportExport::WritePreamble;
    using TkmReportExport::WriteLine;
    QByteArray Written(const QString& Text)
    {
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        FStream = std::make_unique<QBuffer>();
        FStream->open(QIODevice::WriteOnly);
        WritePreamble();
        WriteLine(B, Text);
        return static_cast<QBuffer*>(FStream.get())->data() + B.data();
    }
};

} // namespace

TEST_F(ReportExport, EncodingsGiveTheirNamesByteOrderMarksAndBytes)
{
    // "A", a-umlaut, the euro sign and a character outside the basic plane.
    const QString Text = QString::fromUtf8("A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    struct TCase {
        const char* Name;
        const char* Settled;
        QByteArray Bytes;
    };
    const TCase Cases[] = {
        {"utf8", "UTF-8", QByteArray("\xEF\xBB\xBF") + Text.toUtf8() + "\r\n"},
        {"UTF-16", "UTF-16", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"A\u00E4\u20AC\U0001F600\r\n"), 14)},
        {"UnicodeLittle", "UTF-16", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"A\u00E4\u20AC\U0001F600\r\n"), 14)},
        {"UTF-16BE", "UTF-16BE", QByteArray("\xFE\xFF\0A\0\xE4\x20\xAC\xD8\x3D\xDE\x00\0\r\0\n", 16)},
        // Seven bits: one "?" for every other character, no byte-order mark.
        {"ascii", "ascii", QByteArray("A???\r\n")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTextExport E(R.get());
        E.Encoding = QString::fromLatin1(C.Name);
        E.SelectEncoding();
        EXPECT_EQ(E.Encoding, QString::fromLatin1(C.Settled));
        EXPECT_EQ(E.Written(Text).toHex(' '), C.Bytes.toHex(' '));
    }
}

TEST_F(ReportExport, TheBaseVisitsObjectsInReadingOrderOverThePageRange)
{
    UseLines(Numbers(6));
    TKMBand* Data = ShowBand(biData, 10);
    // Stored right column first; read left to right.
    AddText<TKMExpression>(Data, QStringLiteral("right <<<dataset_field_val(1, 'ListItem')>>>"), 100, 0);
    AddText<TKMExpression>(Data, QStringLiteral("left <<<dataset_field_val(1, 'ListItem')>>>"), 0, 0);
    AddText(ShowBand(biPageHeader, 10), QStringLiteral("Header"));
    R->Bands(biPageHeader)->SetOnFirstPage(true);
    R->PageOptions()->SetRecordsPerPage(2);
    ASSERT_TRUE(Format());
    ASSERT_EQ(R->PageCount(), 3);

    for (const bool Sorted : {true, false}) {
        SCOPED_TRACE(Sorted);
        TRecordingExport All(R.get());
        All.UseBaseStream = false;
        All.SortObjects = Sorted;
        All.CalculateColumnAndRowPositions = Sorted;
        QList<QPair<int, int>> Progress;
        All.ReportExportAfterWritePage = [&](QObject* Sender, qint32 Done, qint32 Count) {
            EXPECT_EQ(Sender, &All);
            Progress << qMakePair(Done, Count);
        };
        ASSERT_TRUE(All.Execute());
        EXPECT_EQ(Progress, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
        // The first page opens no row of its own; every later one opens one.
        EXPECT_EQ(All.RowsOpened, 2);
        const QString Text = All.Visited.join(u'|');
        if (Sorted) {
            // Sorting leaves the page header out (pages are not kept apart); the data comes in
            // row-then-column order.
            EXPECT_EQ(Text, QStringLiteral("page 1|band 4|left 1|right 1|band 4|left 2|right 2|"
                                           "page 2|band 4|left 3|right 3|band 4|left 4|right 4|"
                                           "page 3|band 4|left 5|right 5|band 4|left 6|right 6"))
                << Text.toStdString();
        } else {
            // Stored order, page headers on every page.
            EXPECT_TRUE(Text.startsWith(QStringLiteral("page 1|band 0|Header|band 4|right 1|left 1|")))
                << Text.toStdString();
            EXPECT_EQ(All.Visited.count(QStringLiteral("Header")), 3);
        }
    }

    TRecordingExport Range(R.get());
    Range.UseBaseStream = false;
    Range.PageStart = 2;
    Range.PageEnd = 3;
    QList<QPair<int, int>> Progress;
    Range.ReportExportAfterWritePage = [&](QObject*, qint32 Done, qint32 Count) { Progress << qMakePair(Done, Count); };
    ASSERT_TRUE(Range.Execute());
    EXPECT_EQ(Progress, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(Range.RowsOpened, 1);
    EXPECT_FALSE(Range.Visited.contains(QStringLiteral("left 1")));
    EXPECT_TRUE(Range.Visited.contains(QStringLiteral("right 6")));
    EXPECT_FALSE(Range.Visited.contains(QStringLiteral("page 1")));
}

// An export replaces its target as a whole: it is written beside it and renamed over it, so a
// hard link to the old file keeps the old bytes, and an export that fails half-way leaves the
// old file as it was and no temporary file behind.
TEST_F(ReportExport, ExportsReplaceTheirTargetWhole)
{
    UseLines(Numbers(4));
    AddText<TKMExpression>(ShowBand(biData, 10), QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"));
    R->PageOptions()->SetRecordsPerPage(2);
    ASSERT_TRUE(Format());
    const QString Target = Scratch.file(QStringLiteral("out.pdf"));
    const QString Linked = Scratch.file(QStringLiteral("linked.pdf"));
    const auto Plant = [&] {
        QFile::remove(Target);
        QFile::remove(Linked);
        QFile F(Target);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("old bytes");
        F.close();
        ASSERT_EQ(::link(Target.toLocal8Bit().constData(), Linked.toLocal8Bit().constData()), 0);
    };
    const auto Read = [](const QString& Name) {
        QFile F(Name);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    };
    const auto Files = [&] { return QDir(Scratch.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); };

    Plant();
    ExportPdf(QStringLiteral("out.pdf"));
    EXPECT_TRUE(Read(Target).startsWith("%PDF-"));
    EXPECT_EQ(Read(Linked), QByteArray("old bytes"));

    for (const bool Pdf : {true, false}) {
        SCOPED_TRACE(Pdf ? "pdf" : "base stream");
        Plant();
        const auto Fail = [](QObject*, qint32 Done, qint32) {
            if (Done == 1)
                throw Exception(QStringLiteral("stopped"));
        };
        if (Pdf) {
            TkmReportExportPdf E(R.get());
            E.FileName = Target;
            E.ReportExportAfterWritePage = Fail;
            EXPECT_THROW(E.Execute(), Exception);
        } else {
            TRecordingExport E(R.get());
            E.FileName = Target;
            E.ReportExportAfterWritePage = Fail;
            EXPECT_THROW(E.Execute(), Exception);
        }
        EXPECT_EQ(Read(Target), QByteArray("old bytes"));
        EXPECT_EQ(Files(), (QStringList{QStringLiteral("linked.pdf"), QStringLiteral("out.pdf")}));
    }
}

TEST_F(ReportExport, ProductsByCategoryBecomeAPdfThatIndependentToolsRead)
{
    KM_REQUIRE_PDF_TOOLS();
    KM_REQUIRE_PROGRAM("sqlite3");
    const QString Db = QStringLiteral(KM_EXAMPLE_DB);
    ASSERT_TRUE(QFile::exists(Db));
    UseQuery(Db, QStringLiteral("SELECT category, name, unit_price, picture FROM products ORDER BY category, product_id"));
    R->ReportOptions()->SetGroupingExpression1(QStringLiteral("dataset_field_val(1, 'category')"));
    AddText(ShowBand(biReportTitle, 10), QStringLiteral("Product list"), 0, 0, 100, 8)->SetFontSize(14);
    TKMBand* Head = ShowBand(biColumnHeader, 6);
    AddText(Head, QStringLiteral("Product"), 30, 0, 80);
    AddText(Head, QStringLiteral("Price"), 120, 0, 30);
    AddText<TKMExpression>(ShowBand(biGroupHeader, 6), QStringLiteral("Category <<<dataset_field_val(1, 'category')>>>"));
    TKMBand* Data = ShowBand(biData, 12);
    auto* Picture = new TKMDBImage(Data);
    Picture->SetSource(QStringLiteral("picture"));
    Picture->SetLeftMM(0);
    Picture->SetTopMM(0);
    Picture->SetWidthMM(20);
    Picture->SetHeightMM(10);
    Picture->SetStretch(true);
    auto* Name = AddText<TKMDBText>(Data, QStringLiteral("name"), 30, 2, 80);
    Name->SetFrame(15);
    auto* Price = AddText<TKMDBText>(Data, QStringLiteral("unit_price"), 120, 2, 30);
    Price->SetMask(QStringLiteral("0.00"));
    auto* Sum = AddText<TKMExpression>(ShowBand(biGroupTotals, 6), QStringLiteral("dataset_sum(1, 1, 'unit_price')"), 120, 0, 30);
    Sum->SetCalcType(2);
    Sum->SetMask(QStringLiteral("0.00"));
    AddText<TKMExpression>(R->Bands(biGroupTotals), QStringLiteral("Total <<<dataset_field_val(1, 'category')>>>"), 30, 0, 80);
    auto* Grand = AddText<TKMExpression>(ShowBand(biTotals, 6), QStringLiteral("dataset_sum(1, 0, 'unit_price')"), 120, 0, 30);
    Grand->SetMask(QStringLiteral("0.00"));
    AddText(R->Bands(biTotals), QStringLiteral("Grand total"), 30, 0, 80);
    AddText<TKMExpression>(ShowBand(biPageFooter, 6), QStringLiteral("Page <<<page_number>>>"), 150, 0, 30);
    ASSERT_TRUE(Format());
    ASSERT_GT(R->PageCount(), 1);

    const QString Pdf = ExportPdf(QStringLiteral("products.pdf"));
    EXPECT_EQ(pdftest::QpdfProblems(Pdf), QString());

    // Reading order: title, column header, then per category its header, its products with
    // their prices and its total; the totals agree with SQL.
    // Laid out by lines: the pictures' column would otherwise be read as a column of its own.
    const QString Text = pdftest::Tool(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), Pdf,
                                        QStringLiteral("-")});
    QStringList Expected{QStringLiteral("Product list"), QStringLiteral("Product"), QStringLiteral("Price")};
    const QStringList Categories =
        kmtest::SqliteCli(Db, QStringLiteral("SELECT DISTINCT category FROM products ORDER BY category")).split(u'\n');
    for (const QString& C : Categories) {
        Expected << QStringLiteral("Category ") + C;
        const QStringList Rows =
            kmtest::SqliteCli(Db, QStringLiteral("SELECT name || '|' || printf('%.2f', unit_price) FROM "
                                                 "products WHERE category = '%1' ORDER BY product_id")
                                      .arg(C))
                .split(u'\n');
        for (const QString& Row : Rows)
            Expected << Row.section(u'|', 0, 0);
        Expected << QStringLiteral("Total ") + C
                 << kmtest::SqliteCli(Db, QStringLiteral("SELECT printf('%.2f', SUM(unit_price)) FROM products WHERE category = '%1'").arg(C));
    }
    Expected << QStringLiteral("Grand total")
             << kmtest::SqliteCli(Db, QStringLiteral("SELECT printf('%.2f', SUM(unit_price)) FROM products"));
    qsizetype From = 0;
    for (const QString& E : Expected) {
        const qsizetype At = Text.indexOf(E, From);
        ASSERT_GE(At, 0) << "missing or out of order: " << E.toStdString() << "\n" << Text.toStdString();
        From = At + E.size();
    }
    EXPECT_TRUE(Text.contains(QStringLiteral("Page 2")));

    const QString Info = pdftest::Tool(QStringLiteral("pdfinfo"), {Pdf});
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(R->PageCount())))) << Info.toStdString();
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Title:\\s+Products by category")))) << Info.toStdString();
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Author:\\s+Kestrimund tests")))) << Info.toStdString();
    EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Producer:\\s+Kexvorant Software")))) << Info.toStdString();
    const QString Size = QStringLiteral("%1 x %2 pts")
                             .arg(PixelsToPointsRounded(R->PageOptions()->PageW()))
                             .arg(PixelsToPointsRounded(R->PageOptions()->PageH()));
    EXPECT_TRUE(Info.contains(Size)) << Info.toStdString();

    const QString Fonts = pdftest::Tool(QStringLiteral("pdffonts"), {Pdf});
    EXPECT_TRUE(Fonts.contains(QStringLiteral("Helvetica"))) << Fonts.toStdString();

    // One image per printed picture: the products that have one.
    const QString Images = pdftest::Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf});
    const int ImageLines = int(Images.split(u'\n', Qt::SkipEmptyParts).size()) - 2;
    EXPECT_EQ(QString::number(ImageLines), kmtest::SqliteCli(Db, QStringLiteral("SELECT COUNT(picture) FROM products")))
        << Images.toStdString();
}

TEST_F(ReportExport, UnicodeTextsSpecialCharactersAndLinksComeBackAsWritten)
{
    KM_REQUIRE_PDF_TOOLS();
    UseLines({QStringLiteral("x")});
    TKMBand* Title = ShowBand(biReportTitle, 60);
    const QString Ukrainian = QStringLiteral("Звіт про продажі: ґанок, їжак, Євген");
    const QString German = QStringLiteral("Größenübersicht für Ärzte");
    const QString Special = QStringLiteral("a (b) c\\d << e >> f)(");
    AddText(Title, Ukrainian, 0, 0, 150)->SetFontName(QStringLiteral("DejaVu Sans"));
    AddText(Title, German, 0, 10, 150)->SetFontName(QStringLiteral("DejaVu Sans"));
    AddText(Title, Special, 0, 20, 150);
    TKMLabel* Web = AddText(Title, QStringLiteral("web link"), 0, 30, 50);
    Web->SetHyperLink(QStringLiteral("https://example.com/report"));
    TKMLabel* Script = AddText(Title, QStringLiteral("script link"), 0, 40, 50);
    Script->SetHyperLink(QStringLiteral("javascript:app.alert(1)"));
    ASSERT_TRUE(Format());

    const QString Pdf = ExportPdf(QStringLiteral("unicode.pdf"));
    EXPECT_EQ(pdftest::QpdfProblems(Pdf), QString());
    const QString Text = pdftest::PdfText(Pdf);
    for (const QString& T : {Ukrainian, German, Special, QStringLiteral("web link"), QStringLiteral("script link")})
        EXPECT_TRUE(Text.contains(T)) << T.toStdString() << "\n" << Text.toStdString();
    const QString Fonts = pdftest::Tool(QStringLiteral("pdffonts"), {Pdf});
    EXPECT_TRUE(Fonts.contains(QStringLiteral("DejaVu"))) << Fonts.toStdString();

    // Only the web address became a link; the script address stays text.
    const kmtest::ProcessResult Qdf = kmtest::RunProcess(
        QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), Pdf, QStringLiteral("-")});
    EXPECT_TRUE(Qdf.out.contains("https://example.com/report"));
    EXPECT_FALSE(Qdf.out.contains("javascript"));
    EXPECT_EQ(Qdf.out.count("/Subtype /Link"), 1);
}

// Labels in Tahoma (the engine's default font, from fonts-wine) are measured and embedded in
// Tahoma, regular and bold; MS Sans Serif, which older templates name, goes to Tahoma too.
TEST_F(ReportExport, TahomaLabelsAreMeasuredAndEmbeddedInTahoma)
{
    KM_REQUIRE_PDF_TOOLS();
    kmGdi::RegisterProgramFonts();
    KM_REQUIRE(kmGdi::ProgramFontFiles().size() == 2, "fonts-wine is not installed (scripts/install-deps.sh installs it)");
    for (const char* Family : {"Tahoma", "MS Sans Serif"})
        EXPECT_EQ(QFontInfo(kmGdi::CreateGdiFont(QLatin1String(Family), -13)).family(), QStringLiteral("Tahoma")) << Family;
    UseLines({QStringLiteral("x")});
    TKMBand* Title = ShowBand(biReportTitle, 40);
    AddText(Title, QStringLiteral("Regular Tahoma"), 0, 0, 100)->SetFontName(QStringLiteral("Tahoma"));
    TKMLabel* Bold = AddText(Title, QStringLiteral("Bold Tahoma"), 0, 10, 100);
    Bold->SetFontName(QStringLiteral("Tahoma"));
    Bold->SetFontStyle(1);
    AddText(Title, QStringLiteral("Old Sans Serif"), 0, 20, 100)->SetFontName(QStringLiteral("MS Sans Serif"));
    ASSERT_TRUE(Format());
    const QString Pdf = ExportPdf(QStringLiteral("tahoma.pdf"), [](TkmReportExportPdf& E) { E.Unicode = true; });
    EXPECT_EQ(pdftest::QpdfProblems(Pdf), QString());
    const QString Text = pdftest::PdfText(Pdf);
    for (const char* T : {"Regular Tahoma", "Bold Tahoma", "Old Sans Serif"})
        EXPECT_TRUE(Text.contains(QLatin1String(T))) << T << "\n" << Text.toStdString();
    // pdffonts: name type encoding emb sub uni object ID; every embedded face is Tahoma's.
    QStringList Embedded;
    for (const QString& Line : pdftest::Tool(QStringLiteral("pdffonts"), {Pdf}).split(u'\n').mid(2)) {
        const QStringList Cols = Line.simplified().split(u' ');
        if (Cols.size() >= 8 && Cols[Cols.size() - 5] == QLatin1String("yes"))
            Embedded << Cols[0].section(u'+', 1);
    }
    Embedded.sort();
    Embedded.removeDuplicates();
    EXPECT_EQ(Embedded, (QStringList{QStringLiteral("WineTahoma"), QStringLiteral("WineTahomaBold")}))
        << Embedded.join(u' ').toStdString();
}

// Only fonts that carry text are embedded: the default font that every export names is not
// embedded as an empty subset when each text has a font of its own, and is when a text uses it.
// Title and author not given come from the report's own options.
TEST_F(ReportExport, OnlyFontsThatCarryTextAreEmbeddedAndTheReportNamesItsDocument)
{
    KM_REQUIRE_PDF_TOOLS();
    struct TCase {
        const char* Name;
        QStringList Fonts;  // the font of each text; empty: the default font
    };
    const TCase Cases[] = {
        {"one font of its own", {QStringLiteral("DejaVu Serif")}},
        {"two fonts of their own", {QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Mono")}},
        {"the default font", {QString()}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        R = reporttest::NewBlankReport();
        R->ReportOptions()->SetDocumentTitle(QStringLiteral("Own title"));
        R->ReportOptions()->SetAuthor(QStringLiteral("Own author"));
        UseLines({QStringLiteral("x")});
        TKMBand* Title = ShowBand(biReportTitle, 40);
        QStringList Families;
        for (int K = 0; K < C.Fonts.size(); ++K) {
            TKMLabel* L = AddText(Title, QStringLiteral("Straße %1").arg(K), 0, 10.0f * K, 100);
            const QString Family = C.Fonts[K].isEmpty() ? QFont().family() : C.Fonts[K];
            L->SetFontName(Family);
            Families << Family;
        }
        ASSERT_TRUE(Format());
        const QString Pdf = ExportPdf(QStringLiteral("fonts.pdf"), [](TkmReportExportPdf& E) {
            E.Unicode = true;
            E.DocTitle.clear();
            E.Author.clear();
        });
        EXPECT_EQ(pdftest::QpdfProblems(Pdf), QString());
        const kmtest::ProcessResult Qdf = kmtest::RunProcess(
            QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), Pdf, QStringLiteral("-")});
        Families.removeDuplicates();
        EXPECT_EQ(Qdf.out.count("/FontFile2"), Families.size());
        // Every embedded font is one of the texts' fonts.
        const QStringList Fonts = pdftest::Tool(QStringLiteral("pdffonts"), {Pdf}).split(u'\n');
        int Embedded = 0;
        for (const QString& Line : Fonts.mid(2)) {
            // name type encoding emb sub uni object ID: the name may hold blanks, so from the right.
            const QStringList Cols = Line.simplified().split(u' ');
            if (Cols.size() < 8 || Cols[Cols.size() - 5] != QLatin1String("yes"))
                continue;
            ++Embedded;
            const QString Name = Cols[0].section(u'+', 1).remove(u'-');
            if (!C.Fonts.contains(QString())) {
                EXPECT_TRUE(std::any_of(Families.begin(), Families.end(),
                                        [&](const QString& F) { return Name.startsWith(QString(F).remove(u' ')); }))
                    << Line.toStdString();
            }
        }
        EXPECT_EQ(Embedded, Families.size()) << Fonts.join(u'\n').toStdString();
        const QString Info = pdftest::Tool(QStringLiteral("pdfinfo"), {Pdf});
        EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Title:\\s+Own title\\n")))) << Info.toStdString();
        EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Author:\\s+Own author\\n")))) << Info.toStdString();
        R->UnloadPreview();
    }
}

namespace {

// A copy of the prepared report file Stt as an engine before 3.0.3.0 wrote it: the same header
// and pages under that engine version, with no cell-position block in front of the offset table.
void WriteWithoutCellPositions(const QString& Stt, const QString& Old)
{
    QFile In(Stt);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    TkmStaticReportHeader H;
    ReadStaticReportHeader(In, H);
    TkmPageStreamIndex Index;
    Index.Load(In, H.End(), H.EngineVersion);
    ASSERT_TRUE(Index.HasCellPositions());
    QFile Out(Old);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    H.EngineVersion = QStringLiteral("3.0.2.0");
    WriteStaticReportHeader(Out, H);
    QList<qint32> Starts;
    for (qint32 P = 1; P <= Index.PageCount(); ++P) {
        const TkmPageLocation& Page = Index.Page(P);
        Starts << qint32(Out.pos());
        ASSERT_TRUE(In.seek(Page.Start));
        Out.write(In.read(Page.RecordsEnd - Page.Start));
    }
    for (const qint32 Start : Starts)
        WriteStreamInt32(Out, Start);
    WriteStreamInt32(Out, qint32(Starts.size() * 4));
}

// Millimetres on the page to points.
double MMToPt(double MM)
{
    return MM * 72 / 25.4;
}

// The lines of the uncompressed page content streams (qpdf's QDF form).
QStringList ContentLines(const QString& Pdf)
{
    const kmtest::ProcessResult Qdf = kmtest::RunProcess(
        QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), Pdf, QStringLiteral("-")});
    EXPECT_EQ(Qdf.exitCode, 0) << Qdf.err.toStdString();
    return QString::fromLatin1(Qdf.out).split(u'\n');
}

// The numbers of a content line that ends with Operator ("re", "rg", "m"), empty otherwise.
QList<double> Operands(const QString& Line, const QString& Operator)
{
    QStringList Parts = Line.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (Parts.isEmpty() || Parts.takeLast() != Operator)
        return {};
    QList<double> Values;
    for (const QString& P : Parts) {
        bool Ok = false;
        Values << P.toDouble(&Ok);
        if (!Ok)
            return {};
    }
    return Values;
}

// The straight segments of the content: a "m" directly followed by a "l", as (x1 y1 x2 y2).
QList<QList<double>> Segments(const QStringList& Lines)
{
    QList<QList<double>> Out;
    for (qsizetype K = 0; K + 1 < Lines.size(); ++K) {
        const QList<double> From = Operands(Lines[K], QStringLiteral("m"));
        const QList<double> To = Operands(Lines[K + 1], QStringLiteral("l"));
        if (From.size() == 2 && To.size() == 2)
            Out << (From + To);
    }
    return Out;
}

bool Near(double A, double B, double Tolerance = 1.0)
{
    return std::abs(A - B) <= Tolerance;
}

// A report whose output is full of fractional positions, line widths and colours.
void BuildLocaleSample(TKMReport& R, TKMBand* Data)
{
    TKMLabel* L = new TKMLabel(Data);
    L->SetText(QStringLiteral("Betrag 1.234,56"));
    L->SetLeftMM(3.3f);
    L->SetTopMM(1.7f);
    L->SetWidthMM(55.5f);
    L->SetHeightMM(6.1f);
    L->SetFrame(15);
    L->SetPenWidth(3);
    L->SetBackgroundColor(QStringLiteral("#C0E0F0"));
    L->SetAlign(2);
    auto* Image = new TKMImage(Data);
    QImage P(10, 6, QImage::Format_RGB32);
    P.fill(qRgb(200, 30, 60));
    Image->AssignPicture(P);
    Image->SetLeftMM(70.7f);
    Image->SetTopMM(0.9f);
    Image->SetWidthMM(13.3f);
    Image->SetHeightMM(7.7f);
    Image->SetStretch(true);
    Q_UNUSED(R);
}

} // namespace

// Run in the children: exports the sample to the file that KM_PDF_EXPORT_LOCALE_OUT names.
KM_CHILD_TEST_F(ReportExport, LocaleChildWritesTheSample)
{
    const QString Out = qEnvironmentVariable("KM_PDF_EXPORT_LOCALE_OUT");
    ASSERT_FALSE(Out.isEmpty());
    UseLines(Numbers(40));
    BuildLocaleSample(*R, ShowBand(biData, 9.5f));
    ASSERT_TRUE(Format());
    ASSERT_TRUE(QFile::copy(ExportPdf(QStringLiteral("locale.pdf")), Out));
}

TEST_F(ReportExport, PdfIsTheSameUnderGermanAndC)
{
    KM_REQUIRE_LOCALE("de_DE.UTF-8");
    QList<QByteArray> Files;
    for (const char* Locale : {"de_DE.UTF-8", "C"}) {
        const QString Out = Scratch.file(QLatin1String(Locale) + QLatin1String(".pdf"));
        const kmtest::ProcessResult Child = kmtest::RunSelfUnderLocale(
            Locale, QStringLiteral("ReportExport.LocaleChildWritesTheSample"),
            {{QStringLiteral("KM_PDF_EXPORT_LOCALE_OUT"), Out}, kmtest::ChildEnv("ReportExport", "LocaleChildWritesTheSample")});
        EXPECT_EQ(Child.exitCode, 0) << Locale << "\n" << Child.out.toStdString();
        QFile F(Out);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << Locale;
        Files << F.readAll();
    }
    ASSERT_FALSE(Files[0].isEmpty());
    EXPECT_TRUE(Files[0] == Files[1]);
    if (pdftest::HaveTools()) {
        EXPECT_EQ(pdftest::QpdfProblems(Scratch.file(QStringLiteral("C.pdf"))), QString());
    }
}

TEST_F(ReportExport, ShapesCheckboxesBandBackgroundsPartialFramesAndReportLevelObjects)
{
    KM_REQUIRE_PDF_TOOLS();
    UseLines({QStringLiteral("x")});
    // A4 page (842 points high), margins of 10 mm; the title band spans the first 60 mm.
    TKMBand* Title = ShowBand(biReportTitle, 60);
    Title->SetBackgroundColor(QStringLiteral("#3366CC"));
    auto* Shape = new TKMShape(Title);
    Shape->SetShape(skEllipse);
    Shape->SetBackgroundColor(QStringLiteral("#FF0000"));
    Shape->SetLeftMM(100);
    Shape->SetTopMM(5);
    Shape->SetWidthMM(30);
    Shape->SetHeightMM(15);
    auto* Box = new TKMCheckbox(Title);
    Box->SetChecked(true);
    Box->SetLeftMM(140);
    Box->SetTopMM(5);
    Box->SetWidthMM(8);
    Box->SetHeightMM(8);
    // No picture: nothing is drawn for it, not even a white box over the band's colour.
    auto* Empty = new TKMImage(Title);
    Empty->SetLeftMM(100);
    Empty->SetTopMM(30);
    Empty->SetWidthMM(30);
    Empty->SetHeightMM(20);
    // Right and bottom edges only.
    AddText(Title, QStringLiteral("Two edges"), 20, 20, 60, 8)->SetFrame(2 | 8);
    AddText(R.get(), QStringLiteral("Printed outside any band"), 20, 150, 100, 6);
    ASSERT_TRUE(Format());
    ASSERT_EQ(R->PageCount(), 1);

    const QString Pdf = ExportPdf(QStringLiteral("shapes.pdf"));
    EXPECT_EQ(pdftest::QpdfProblems(Pdf), QString());
    const QString Text = pdftest::PdfText(Pdf);
    for (const char* T : {"Two edges", "Printed outside any band"})
        EXPECT_TRUE(Text.contains(QLatin1String(T))) << T << "\n" << Text.toStdString();

    // Two images: the shape's in its object's pixel size, the check box's square mark.
    const QStringList Images =
        pdftest::Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(Images.size(), 2) << Images.join(u'\n').toStdString();
    QStringList Sizes;
    for (const QString& Line : Images) {
        const QStringList F = Line.split(u' ', Qt::SkipEmptyParts);
        Sizes << F.value(3) + u'x' + F.value(4);
    }
    const QString ShapeSize = QStringLiteral("%1x%2").arg(Shape->WidthPix()).arg(Shape->HeightPix());
    ASSERT_TRUE(Sizes.removeOne(ShapeSize)) << Sizes.join(u' ').toStdString();
    const QStringList Mark = Sizes.value(0).split(u'x');
    EXPECT_TRUE(Mark.size() == 2 && Mark[0] == Mark[1] && Mark[0].toInt() > 0) << Sizes.value(0).toStdString();

    // The images are placed on their objects: the shape over its rectangle, the mark as a
    // square of 0.8 times the box's side in the box's middle.
    const QStringList Lines = ContentLines(Pdf);
    EXPECT_EQ(Lines.filter(QRegularExpression(QStringLiteral("^/\\S+ Do$"))).size(), 2);
    QList<QList<double>> Placed;
    for (qsizetype K = 0; K + 1 < Lines.size(); ++K)
        if (Lines[K + 1].trimmed().endsWith(QLatin1String(" Do")))
            Placed << Operands(Lines[K], QStringLiteral("cm"));
    ASSERT_EQ(Placed.size(), 2);
    const double Side = 0.8 * MMToPt(8);
    const double BoxX = MMToPt(10 + 140 + 4), BoxY = 842 - MMToPt(10 + 5 + 4);
    const auto IsShape = [&](const QList<double>& M) {
        return M.size() == 6 && Near(M[0], MMToPt(30)) && Near(M[3], MMToPt(15)) && Near(M[4], MMToPt(110)) &&
               Near(M[5], 842 - MMToPt(30));
    };
    const auto IsMark = [&](const QList<double>& M) {
        return M.size() == 6 && Near(M[0], Side) && Near(M[3], Side) && Near(M[4] + Side / 2, BoxX) &&
               Near(M[5] + Side / 2, BoxY);
    };
    EXPECT_TRUE((IsShape(Placed[0]) && IsMark(Placed[1])) || (IsShape(Placed[1]) && IsMark(Placed[0])))
        << Lines.filter(QLatin1String(" cm")).join(u'\n').toStdString();

    // The band's rectangle is filled in its colour.
    const double Top = 842 - MMToPt(10);
    bool Filled = false;
    for (qsizetype K = 0; K + 2 < Lines.size() && !Filled; ++K) {
        const QList<double> C = Operands(Lines[K], QStringLiteral("rg"));
        if (C.size() != 3 || !Near(C[0], 0x33 / 255.0, 0.002) || !Near(C[1], 0x66 / 255.0, 0.002) ||
            !Near(C[2], 0xCC / 255.0, 0.002))
            continue;
        const QList<double> Re = Operands(Lines[K + 1], QStringLiteral("re"));
        ASSERT_EQ(Re.size(), 4) << Lines[K + 1].toStdString();
        EXPECT_TRUE(Near(Re[0], MMToPt(10)) && Near(Re[1], Top - MMToPt(60)) && Near(Re[2], MMToPt(190)) &&
                    Near(Re[3], MMToPt(60)))
            << Lines[K + 1].toStdString();
        const QString Paint = Lines[K + 2].trimmed();
        EXPECT_TRUE(Paint == u"f" || Paint == u"B" || Paint == u"b") << Paint.toStdString();
        Filled = true;
    }
    EXPECT_TRUE(Filled) << Lines.join(u'\n').toStdString();

    // The only strokes are the text's right and bottom edges (30..90 mm across, 30..38 mm down).
    const QList<QList<double>> Drawn = Segments(Lines);
    ASSERT_EQ(Drawn.size(), 2) << Lines.join(u'\n').toStdString();
    const double L = MMToPt(30), Rt = MMToPt(90), Up = 842 - MMToPt(30), Low = 842 - MMToPt(38);
    const auto Has = [&](double X1, double Y1, double X2, double Y2) {
        return std::any_of(Drawn.begin(), Drawn.end(), [&](const QList<double>& S) {
            return (Near(S[0], X1) && Near(S[1], Y1) && Near(S[2], X2) && Near(S[3], Y2)) ||
                   (Near(S[0], X2) && Near(S[1], Y2) && Near(S[2], X1) && Near(S[3], Y1));
        });
    };
    EXPECT_TRUE(Has(Rt, Low, Rt, Up)) << "right edge";
    EXPECT_TRUE(Has(L, Low, Rt, Low)) << "bottom edge";
    // Stroked, not filled: a filled open path of two edges would paint a triangle.
    for (qsizetype K = 0; K + 1 < Lines.size(); ++K)
        if (Operands(Lines[K], QStringLiteral("l")).size() == 2 && Operands(Lines[K + 1], QStringLiteral("m")).isEmpty()) {
            EXPECT_EQ(Lines[K + 1].trimmed(), QStringLiteral("S"));
        }
}

TEST_F(ReportExport, StreamsWithoutCellPositionsExportTheSameObjects)
{
    UseLines(Numbers(7));
    AddText(ShowBand(biReportTitle, 10), QStringLiteral("Title"));
    TKMBand* Header = ShowBand(biPageHeader, 8);
    Header->SetOnFirstPage(true);
    AddText(Header, QStringLiteral("Header"));
    AddText(ShowBand(biColumnHeader, 6), QStringLiteral("Column"));
    TKMBand* Data = ShowBand(biData, 10);
    AddText<TKMExpression>(Data, QStringLiteral("right <<<dataset_field_val(1, 'ListItem')>>>"), 100, 0);
    AddText<TKMExpression>(Data, QStringLiteral("left <<<dataset_field_val(1, 'ListItem')>>>"), 0, 0);
    AddText<TKMExpression>(ShowBand(biPageFooter, 6), QStringLiteral("Page <<<page_number>>>"));
    AddText(R.get(), QStringLiteral("Report level"), 120, 250, 50);
    R->PageOptions()->SetRecordsPerPage(3);
    ASSERT_TRUE(Format());
    ASSERT_EQ(R->PageCount(), 3);
    const QString Stt = Scratch.file(QStringLiteral("current.stt"));
    R->SaveStaticReport(Stt);
    const QString OldStt = Scratch.file(QStringLiteral("old.stt"));
    WriteWithoutCellPositions(Stt, OldStt);
    if (HasFatalFailure())
        return;

    auto Current = std::make_unique<TKMReport>();
    Current->OpenStaticReport(Stt);
    auto Old = std::make_unique<TKMReport>();
    Old->OpenStaticReport(OldStt);
    ASSERT_EQ(Old->EngineVersion(), QStringLiteral("3.0.2.0"));
    ASSERT_FALSE(Old->PageIndex().HasCellPositions());
    ASSERT_EQ(Old->PageCount(), 3);
    // A prepared report's records are read through its preview.
    for (TKMReport* P : {Current.get(), Old.get()})
        P->LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f, float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
    const auto Unload = qScopeGuard([&] {
        for (TKMReport* P : {Current.get(), Old.get()})
            if (P && P->InPreview())
                P->UnloadPreview();
    });

    // The base visits the same objects on the same pages, in stored and in reading order, and
    // over a page range.
    struct TCase {
        const char* Name;
        bool Sorted;
        qint32 First, Last;
    };
    const TCase Cases[] = {{"stored order", false, -1, -1}, {"reading order", true, -1, -1}, {"pages 2..3", false, 2, 3}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QStringList Visited[2];
        int Rows[2] = {0, 0};
        for (int K = 0; K < 2; ++K) {
            TRecordingExport E(K == 0 ? Current.get() : Old.get());
            E.UseBaseStream = false;
            E.SortObjects = C.Sorted;
            E.CalculateColumnAndRowPositions = C.Sorted;
            E.PageStart = C.First;
            E.PageEnd = C.Last;
            ASSERT_TRUE(E.Execute());
            Visited[K] = E.Visited;
            Rows[K] = E.RowsOpened;
        }
        EXPECT_EQ(Visited[1].join(u'|').toStdString(), Visited[0].join(u'|').toStdString());
        EXPECT_EQ(Rows[1], Rows[0]);
        if (!C.Sorted) {
            EXPECT_EQ(Visited[0].count(QStringLiteral("Header")), C.First < 0 ? 3 : 2);
        }
    }

    // The PDF files carry the same text, page for page.
    if (!pdftest::HaveTools())
        return;
    QString Texts[2];
    for (int K = 0; K < 2; ++K) {
        std::swap(R, K == 0 ? Current : Old);
        const QString Pdf = ExportPdf(K == 0 ? QStringLiteral("current.pdf") : QStringLiteral("old.pdf"));
        std::swap(R, K == 0 ? Current : Old);
        EXPECT_EQ(pdftest::QpdfProblems(Pdf), QString());
        Texts[K] = pdftest::PdfText(Pdf);
    }
    EXPECT_EQ(Texts[1].toStdString(), Texts[0].toStdString());
    for (const char* T : {"Header", "Column", "left 7", "right 7", "Page 3", "Report level"})
        EXPECT_TRUE(Texts[1].contains(QLatin1String(T))) << T;
    EXPECT_EQ(Texts[1].count(QStringLiteral("Header")), 3);

    // Exported straight after opening, without a preview, the prepared report gives the same
    // file text and is left as it was found.
    TKMReport Opened;
    Opened.OpenStaticReport(Stt);
    const QString Direct = Scratch.file(QStringLiteral("direct.pdf"));
    ExportReportToPdf(Opened, Direct);
    EXPECT_FALSE(Opened.InPreview());
    EXPECT_EQ(pdftest::QpdfProblems(Direct), QString());
    EXPECT_EQ(pdftest::PdfText(Direct).toStdString(), Texts[0].toStdString());
}

// The PDF exporter reads the stored positions page by page; the document is byte for byte the
// one written from the whole list of positions held at once, over all pages and over a range.
TEST_F(ReportExport, PagewisePositionsWriteTheSameDocumentAsTheWholeList)
{
    UseLines(Numbers(25));
    TKMBand* Header = ShowBand(biPageHeader, 8);
    Header->SetOnFirstPage(true);
    AddText(Header, QStringLiteral("Header"));
    TKMBand* Data = ShowBand(biData, 10);
    AddText<TKMExpression>(Data, QStringLiteral("right <<<dataset_field_val(1, 'ListItem')>>>"), 100, 0);
    AddText<TKMExpression>(Data, QStringLiteral("left <<<dataset_field_val(1, 'ListItem')>>>"), 0, 0)->SetFrame(15);
    AddText<TKMExpression>(ShowBand(biPageFooter, 6), QStringLiteral("Page <<<page_number>>>"));
    R->PageOptions()->SetRecordsPerPage(4);
    ASSERT_TRUE(Format());
    ASSERT_EQ(R->PageCount(), 7);
    const std::pair<qint32, qint32> Ranges[] = {{-1, -1}, {3, 5}, {7, 7}};
    for (const auto& Range : Ranges) {
        const qint32 First = Range.first;
        const qint32 Last = Range.second;
        SCOPED_TRACE(First);
        QByteArray Bytes[2];
        for (int K = 0; K < 2; ++K) {
            const QString File = ExportPdf(QStringLiteral("doc%1.pdf").arg(K), [&](TkmReportExportPdf& E) {
                E.PageStart = First;
                E.PageEnd = Last;
                // A grid makes the base hold every position at once.
                E.CalculateColumnAndRowPositions = K == 1;
            });
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            Bytes[K] = F.readAll();
        }
        EXPECT_FALSE(Bytes[0].isEmpty());
        EXPECT_TRUE(Bytes[0] == Bytes[1]);
    }
}

TEST_F(ReportExport, APageFileCutShortWhileItIsReadGivesAReadError)
{
    UseLines(Numbers(3000));
    AddText<TKMExpression>(ShowBand(biData, 10), QStringLiteral("line <<<dataset_field_val(1, 'ListItem')>>>"));
    AddText<TKMExpression>(ShowBand(biPageFooter, 6), QStringLiteral("Page <<<page_number>>>"));
    R->PageOptions()->SetRecordsPerPage(4);
    ASSERT_TRUE(Format());
    ASSERT_EQ(R->PageCount(), 750);
    // Cut well past what one read of the file holds, so that the pages behind the cut are read
    // from the file and not from memory.
    const qint64 Cut = R->PageIndex().Page(400).Start;
    ASSERT_GT(Cut, 256 * 1024);
    const QByteArray FileName = QFile::encodeName(R->PageFileName());
    const QString CutShort = QStringLiteral("The page file was cut short while it was read");
    const auto PageTwo = reporttest::PagePositions(*R, 2)->Count();
    ASSERT_GT(PageTwo, 0);

    const QString Target = Scratch.file(QStringLiteral("cut.txt"));
    TRecordingExport E(R.get());
    E.FileName = Target;
    E.ReportExportAfterWritePage = [&](QObject*, qint32 Done, qint32) {
        if (Done == 1) {
            ASSERT_EQ(::truncate(FileName.constData(), off_t(Cut)), 0);
        }
    };
    EXPECT_EQ(RaisedMessage([&] { E.Execute(); }), CutShort);
    // Pages before the cut were read; nothing is left at the target.
    EXPECT_GE(E.Visited.filter(QRegularExpression(QStringLiteral("^page "))).size(), 399);
    EXPECT_FALSE(QFile::exists(Target));

    // Reading a page's records for the preview fails the same way, and a page before the cut
    // still reads.
    EXPECT_EQ(reporttest::PagePositions(*R, 2)->Count(), PageTwo);
    EXPECT_EQ(RaisedMessage([&] { reporttest::PagePositions(*R, 600); }), CutShort);
}

// A prepared report is read the same way: cut short by someone else after it was opened, the
// pages behind the cut fail with the same message and the pages before it still read.
TEST_F(ReportExport, APreparedReportCutShortWhileItIsReadGivesAReadError)
{
    UseLines(Numbers(3000));
    AddText<TKMExpression>(ShowBand(biData, 10), QStringLiteral("line <<<dataset_field_val(1, 'ListItem')>>>"));
    R->PageOptions()->SetRecordsPerPage(4);
    ASSERT_TRUE(Format());
    ASSERT_EQ(R->PageCount(), 750);
    const QString Stt = Scratch.file(QStringLiteral("prepared.stt"));
    R->SaveStaticReport(Stt);

    TKMReport O;
    O.OpenStaticReport(Stt);
    ASSERT_EQ(O.PageCount(), 750);
    O.LoadPreview(1.f, 1.f, QString(), nullptr);
    const auto PageTwo = reporttest::PagePositions(O, 2)->Count();
    ASSERT_GT(PageTwo, 0);
    const qint64 Cut = O.PageIndex().Page(400).Start;
    ASSERT_GT(Cut, 256 * 1024);
    ASSERT_EQ(::truncate(QFile::encodeName(Stt).constData(), off_t(Cut)), 0);
    EXPECT_EQ(RaisedMessage([&] { reporttest::PagePositions(O, 600); }),
              QStringLiteral("The page file was cut short while it was read"));
    EXPECT_EQ(reporttest::PagePositions(O, 2)->Count(), PageTwo);
    O.UnloadPreview();
}

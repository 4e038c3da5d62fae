// The default table layout: every scheme over a data set of every kind of column (widths,
// alignment, data objects, which columns get totals), the bands and the title without columns,
// and a layout built on a view of the example database that formats and exports to PDF, read
// back by pdftotext with the totals that the sqlite3 tool sums.
#include "ExampleReportsTestSupport.h"
#include "ReportTestSupport.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_DefaultLayout.h"
#include "KMReport_Options.h"
#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmDBConnection.h"
#include "kmReportExportPDF.h"
#include "kmTestSupport.h"
#include "../../kmcommon/documents/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }

void UseSqlite(TKMReport& R, const QString& Db, const QString& Sql)
{
    TkmReportDataOptions* D = R.DataOptions();
    D->ConnectionAttrs()->Initialize(dbtFireDAC, ddSQLite, dntFile);
    D->ConnectionAttrs()->SetParamValue(cprDatabase, Db);
    D->ConnectionAttrs()->DeleteParam(cprVendorLib);
    D->SetDatasetType(rdstQuery);
    D->SetDatasetText(Sql);
}

template <class T>
QList<T*> ObjectsOf(TKMReport& R, TKMBandIndex Band)
{
    QList<T*> List;
    for (QObject* O : R.Bands(Band)->children())
        if (auto* P = qobject_cast<T*>(O))
            if (!qobject_cast<TKMBand*>(O))
                List << P;
    return List;
}

// The object of a band whose text (or source) names the column.
TKMPrintable* ColumnObject(TKMReport& R, TKMBandIndex Band, const QString& Name)
{
    for (QObject* O : R.Bands(Band)->children()) {
        if (auto* L = qobject_cast<TKMLabel*>(O)) {
            if (L->Text().compare(Name, Qt::CaseInsensitive) == 0 || L->Text().contains(u'\'' + Name + u'\''))
                return L;
        } else if (auto* I = qobject_cast<TKMDBImage*>(O)) {
            if (I->Source() == Name.toUpper())
                return I;
        } else if (auto* C = qobject_cast<TKMDBCheckbox*>(O)) {
            if (C->Source() == Name.toUpper())
                return C;
        }
    }
    return nullptr;
}

struct TColumnCase {
    const char* Name;
    const char* DataClass;  // the data object's class; nullptr: no column
    int Width;              // the column's width in pixels before the scheme's adjustment
    int Align;              // of the data text: 0 left, 1 right
    bool Totals;
};

// A column of each kind. The names are the table's columns; "ok" is a Boolean of two letters,
// "code" a text of 10 characters, "title" one of 100; "pic", bytes, makes no column.
const TColumnCase Columns[] = {
    {"n", "TKMDBText", 80, 1, true},
    {"pic", nullptr, 0, 0, false},
    {"code", "TKMDBText", 60, 0, false},        // size 10: 3 * 10 is below 60
    {"title", "TKMDBText", 140, 0, false},      // size 100: 300 capped at 140
    {"ok", "TKMDBCheckbox", 20, 0, false},      // 10 pixels a letter
    {"qty", "TKMDBText", 80, 1, true},
    {"price", "TKMDBText", 80, 1, true},
    {"day", "TKMDBText", 80, 0, false},
    {"notes", "TKMDBText", 140, 0, false},       // memo
};

class DefaultLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db = Scratch.file(S("types.sqlite"));
        kmtest::ProcessResult P = kmtest::RunProcess(
            S("sqlite3"),
            {Db, S("CREATE TABLE t (n INTEGER PRIMARY KEY, pic BLOB, code VARCHAR(10), title VARCHAR(100), "
                   "ok BOOLEAN, qty INTEGER, price NUMERIC(10,2), day DATE, notes TEXT);"
                   "INSERT INTO t (code, title, ok, qty, price, day, notes) "
                   "VALUES ('A', 'First', 1, 2, 3.5, '2024-01-02', 'note');")});
        ASSERT_EQ(P.exitCode, 0) << P.err.toStdString();
    }
    kmtest::ScratchDir Scratch;
    QString Db;
};

} // namespace

TEST_F(DefaultLayout, EverySchemeLaysOutEachKindOfColumn)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    for (qint32 Scheme = 0; Scheme < DefaultSchemeCount; ++Scheme) {
        SCOPED_TRACE(DefaultSchemeName(Scheme).toStdString());
        TKMReport R;
        UseSqlite(R, Db, S("select * from t"));
        QString Error;
        ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
        R.SetModified(true);
        BuildDefaultReport(nullptr, S("Types"), Scheme, true, true, true, false, false, true, true, &R);
        EXPECT_FALSE(R.Modified());
        EXPECT_EQ(R.Bands(biData)->AdjustBottoms(), Scheme == 1);
        const int Narrow = Scheme <= 1 ? 1 : 0;  // the table looks overlap their frames by a pixel
        int Left = 0;
        for (const TColumnCase& C : Columns) {
            SCOPED_TRACE(C.Name);
            const QString Name = QString::fromLatin1(C.Name);
            auto* Header = qobject_cast<TKMLabel*>(ColumnObject(R, biColumnHeader, Name));
            if (!C.DataClass) {
                EXPECT_FALSE(Header);
                EXPECT_FALSE(ColumnObject(R, biData, Name));
                continue;
            }
            ASSERT_TRUE(Header);
            EXPECT_EQ(Header->LeftPix(), Left);
            EXPECT_EQ(Header->WidthPix(), C.Width - Narrow);
            EXPECT_TRUE(Header->FontBold());
            TKMPrintable* Data = ColumnObject(R, biData, Name);
            ASSERT_TRUE(Data);
            EXPECT_STREQ(Data->metaObject()->className(), C.DataClass);
            EXPECT_EQ(Data->LeftPix(), Left);
            EXPECT_EQ(Data->WidthPix(), C.Width - Narrow);
            if (auto* T = qobject_cast<TKMLabel*>(Data)) {
                EXPECT_EQ(T->Align(), C.Align);
            }
            for (TKMBandIndex Band : {biPageTotals, biTotals}) {
                auto* Sum = qobject_cast<TKMExpression*>(ColumnObject(R, Band, Name));
                EXPECT_EQ(Sum != nullptr, C.Totals) << "band " << Band;
                if (Sum) {
                    EXPECT_EQ(Sum->Text(), DefaultTotalsExpression(Band == biTotals ? 0 : -1, Name));
                    EXPECT_EQ(Sum->CalcType(), Band == biTotals ? 0 : 1);
                    EXPECT_EQ(Sum->Align(), 1);
                    EXPECT_EQ(Sum->LeftPix(), Left);
                }
            }
            Left += C.Width - 1 + (Scheme > 1 ? 6 : 0);
        }
        // Group totals were not asked for; the two asked-for totals bands show.
        EXPECT_TRUE(ObjectsOf<TKMExpression>(R, biGroupTotals).isEmpty());
        EXPECT_TRUE(R.Bands(biTotals)->Visible());
        EXPECT_TRUE(R.Bands(biPageTotals)->Visible());
        // Shadowed and rounded looks put a shape under each header and each sum.
        const qsizetype Shapes = ObjectsOf<TKMShape>(R, biColumnHeader).size();
        EXPECT_EQ(Shapes, Scheme == 3 || Scheme == 4 ? qsizetype(std::size(Columns)) - 1 : 0);
        // The layout survives the template file: the engine reads back the same objects.
        const QString File = Scratch.file(S("layout%1.dtt").arg(Scheme));
        R.SaveToFile(File);
        TKMReport Back;
        Back.LoadFromFile(File);
        EXPECT_TRUE(Back.LastLoadingErrros().isEmpty()) << Back.LastLoadingErrros().join(u'\n').toStdString();
        EXPECT_EQ(Back.AsText(), R.AsText());
    }
}

TEST_F(DefaultLayout, WithoutColumnsTheBandsTitleAndFooterStand)
{
    TKMReport R;
    UseSqlite(R, Db, S("select * from t"));  // not opened
    BuildDefaultReport(nullptr, S("Nothing open"), 3, true, true, true, false, false, false, true, &R);
    EXPECT_TRUE(ObjectsOf<TKMPrintable>(R, biColumnHeader).isEmpty());
    EXPECT_TRUE(ObjectsOf<TKMPrintable>(R, biData).isEmpty());
    EXPECT_EQ(ObjectsOf<TKMExpression>(R, biPageFooter).size(), 2);
    EXPECT_TRUE(R.Bands(biPageFooter)->Visible());
    // Scheme 3: a white framed title over a shadow 2 pixels right and down, moved to the back.
    const QList<TKMLabel*> Titles = ObjectsOf<TKMLabel>(R, biReportTitle);
    const QList<TKMShape*> Shadows = ObjectsOf<TKMShape>(R, biReportTitle);
    ASSERT_EQ(Titles.size(), 1);
    ASSERT_EQ(Shadows.size(), 1);
    TKMLabel* T = Titles[0];
    TKMShape* Shadow = Shadows[0];
    EXPECT_EQ(T->Text(), S("Nothing open"));
    EXPECT_EQ(T->BackgroundColor(), S("#FFFFFF"));
    EXPECT_TRUE(T->LeftBorderVisible() && T->RightBorderVisible() && T->TopBorderVisible() && T->BottomBorderVisible());
    EXPECT_EQ(Shadow->LeftPix(), T->LeftPix() + 2);
    EXPECT_EQ(Shadow->TopPix(), T->TopPix() + 2);
    EXPECT_EQ(Shadow->ComponentIndex(), 0);
    EXPECT_EQ(T->ComponentIndex(), 1);
    // Band heights: the title band 2 mm higher than the others, all 1 mm higher past scheme 1.
    EXPECT_NEAR(R.Bands(biReportTitle)->HeightMM() - R.Bands(biData)->HeightMM(), 2.0, 0.01);
    TKMReport Modern;
    BuildDefaultReport(nullptr, QString(), 0, false, false, false, false, false, false, false, &Modern);
    EXPECT_NEAR(R.Bands(biData)->HeightMM() - Modern.Bands(biData)->HeightMM(), 1.0, 0.01);
    EXPECT_FALSE(Modern.Bands(biPageFooter)->Visible());
}

TEST_F(DefaultLayout, GroupLevelsAndComputedColumns)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    TKMReport R;
    UseSqlite(R, Db, S("select * from t"));
    R.ReportOptions()->SetGroupingExpression1(S("code"));
    QString Error;
    ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
    const QStringList Fields{S("qty"), S("kst_expr(qty * 2)"), S("n")};
    BuildDefaultReport(&Fields, QString(), 5, false, false, true, true, true, false, false, &R);
    const QList<TKMExpression*> Heads = ObjectsOf<TKMExpression>(R, biGroupHeader);
    ASSERT_EQ(Heads.size(), 1);
    EXPECT_EQ(Heads[0]->Text(), S("code"));
    EXPECT_TRUE(R.Bands(biGroupHeader)->Visible());
    // A computed column is an expression object, 80 pixels wide, and never summed.
    auto* Computed = qobject_cast<TKMExpression*>(ColumnObject(R, biData, S("qty * 2")));
    ASSERT_TRUE(Computed);
    EXPECT_EQ(Computed->WidthPix(), 80);
    const QList<TKMExpression*> GroupSums = ObjectsOf<TKMExpression>(R, biGroupTotals);
    ASSERT_EQ(GroupSums.size(), 2);  // qty and n
    EXPECT_EQ(GroupSums[0]->Text(), S("dataset_sum(1, 1, 'qty')"));
    EXPECT_EQ(GroupSums[0]->CalcType(), 2);
}

TEST(DefaultLayoutTotals, AQuoteInAFieldNameIsDoubled)
{
    EXPECT_EQ(DefaultTotalsExpression(0, S("it's")), S("dataset_sum(1, 0, 'it''s')"));
    EXPECT_EQ(DefaultTotalsExpression(-1, S("amount")), S("dataset_sum(1, -1, 'amount')"));
}

// A layout on a view of the example database, formatted and written as PDF: the titles show,
// and each total is what sqlite3 sums, also for a column named with an apostrophe.
TEST(DefaultLayoutExample, FormatsAndExportsWithTheTotalsOfSqlite)
{
    KM_REQUIRE_PDF_TOOLS();
    KM_REQUIRE_PROGRAM("sqlite3");
    RegisterTestObjects();
    kmtest::ScratchDir Scratch;
    const QString Db = QStringLiteral(KM_EXAMPLE_DB);
    const QString Sql = S("select order_no, net_amount, tax_amount as \"it's\" from order_totals order by order_no");
    TKMReport R;
    UseSqlite(R, Db, Sql);
    QString Error;
    ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
    BuildDefaultReport(nullptr, S("Order totals"), 0, true, false, true, false, false, false, true, &R);
    R.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f,
                  float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
    ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr)) << R.LastLoadingErrros().join(u'\n').toStdString();
    const QString Pdf = Scratch.file(S("layout.pdf"));
    TkmReportExportPdf E(&R);
    E.FileName = Pdf;
    ASSERT_TRUE(E.Execute());
    R.UnloadPreview();
    const QString Text = pdftest::Tool(S("pdftotext"), {S("-layout"), S("-enc"), S("UTF-8"), Pdf, S("-")});
    for (const char* Title : {"Order totals", "order_no", "net_amount", "it's"})
        EXPECT_TRUE(Text.contains(QString::fromUtf8(Title))) << Title;
    // The last line with two numbers holds the report totals.
    const QStringList Sums = kmtest::SqliteCli(Db, S("select sum(net_amount), sum(tax_amount) from order_totals")).split(u'|');
    ASSERT_EQ(Sums.size(), 2);
    QList<double> Printed;
    const QStringList Lines = Text.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype I = Lines.size() - 1; I >= 0 && Printed.isEmpty(); --I) {
        const QString L = Lines[I].trimmed();
        static const QRegularExpression Two(S("^([-0-9.,]+)\\s+([-0-9.,]+)$"));
        const QRegularExpressionMatch M = Two.match(L);
        if (M.hasMatch())
            Printed = {QString(M.captured(1)).remove(u',').toDouble(), QString(M.captured(2)).remove(u',').toDouble()};
    }
    ASSERT_EQ(Printed.size(), 2) << Text.right(600).toStdString();
    EXPECT_NEAR(Printed[0], Sums[0].toDouble(), 0.005);
    EXPECT_NEAR(Printed[1], Sums[1].toDouble(), 0.005);
}

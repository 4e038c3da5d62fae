// Formatting a report into pages, drawing them and searching them: page breaks by records per
// page, the one page of an empty source, group totals against the sqlite3 tool on the example
// database, the page count of the second pass, the page file's life, pixels of a drawn page,
// text search and hit testing, and a stop request that leaves a consistent stream.
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "ReportPagesTestSupport.h"
#include "ReportTestSupport.h"
#include "kmDBDataSet.h"
#include "kmReportCellPos.h"
#include "kmTestSupport.h"

#include <QFile>
#include <QMap>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace {

// Totals per country, per city and in all, as "key|sum" lines.
struct TGroupSums {
    // Countries and Cities hold one line per group joined by newlines, in group order, and All
    // holds the single line "all|sum". The tests compare these as whole strings, so order and
    // number format count as much as the values.
    QString Countries, Cities, All;
};

// A report on a list of lines, A4 at 96 dpi, 10 mm margins, the data band 10 mm high with a
// label printing each line.
class ReportFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        R = reporttest::NewBlankReport();
    }
    // This also runs after a failed ASSERT has left a test early, when a preview may still be
    // open. It is unloaded while the report still exists. Locals of the test body are already gone
    // here, so a test that binds a local query takes it back with SetDataset(nullptr).
    void TearDown() override
    {
        if (R && R->InPreview())
            R->UnloadPreview();
        R.reset();
    }

    // Each string is one record, which the expressions read as field 'ListItem' of dataset 1. An
    // empty list gives a source without records.
    void UseLines(const QStringList& Lines)
    {
        R->DataOptions()->SetDataSourceType(rdstList);
        R->DataOptions()->SetDataList(Lines);
    }
    TKMBand* ShowBand(int Index, float HeightMM) { return reporttest::ShowBand(*R, Index, HeightMM); }
    template <class T = TKMLabel>
    T* AddText(TKMComponent* Owner, const QString& Text, float LeftMM = 0, float TopMM = 0, float WidthMM = 60,
               float HeightMM = 6)
    {
        return reporttest::AddText<T>(Owner, Text, LeftMM, TopMM, WidthMM, HeightMM);
    }
    // Returns false when a run is stopped through OnAfterFormatPage. An Image that is passed in
    // holds the drawn page in its Picture afterwards.
    bool Format(TKMPreviewImage* Image = nullptr) { return R->FormatPages(100, Image, nullptr, nullptr, nullptr); }
    TGroupSums FormatGroupSums(TKMQuery& Q);

    // Every printed record of the finished stream.
    std::unique_ptr<TkmReportCellPositions> Positions() { return reporttest::PagePositions(*R); }
    // Pos is the StreamPos of an entry from Positions(), not its index in that list.
    QString TextAt(quint32 Pos) { return reporttest::RecordText(*R, Pos); }
    // The texts printed in a band, page by page in the order written.
    QStringList BandTexts(int BandIndex)
    {
        // The test on ObjectType keeps the text records, labels and expressions alike, and leaves
        // out the record of the band itself. Texts of one band keep the order in which they were
        // added to it, which FormatGroupSums needs to pair a sum with its key.
        QStringList Result;
        auto P = Positions();
        for (int K = 0; K < P->Count(); ++K)
            if (P->Items(K)->BandIndex() == BandIndex && P->Items(K)->ObjectType() == 101)
                Result << TextAt(P->Items(K)->StreamPos());
        return Result;
    }
    // Data band records per page.
    QMap<int, int> DataBandsPerPage()
    {
        // A band's own record has the band index as its object type, so comparing with biData
        // counts printed bands and not the texts in them. Page numbers start at 1, and a page
        // without data bands has no entry in the map.
        QMap<int, int> Result;
        auto P = Positions();
        for (int K = 0; K < P->Count(); ++K)
            if (P->Items(K)->ObjectType() == biData)
                ++Result[P->Items(K)->PageNum()];
        return Result;
    }

    std::unique_ptr<TKMReport> R;
};

QStringList Numbers(int N)
{
    QStringList L;
    for (int K = 1; K <= N; ++K)
        L << QStringLiteral("line %1").arg(K);
    return L;
}

} // namespace

TEST_F(ReportFormat, RecordsPerPageBreaksSevenRecordsIntoPagesOfThreeThreeAndOne)
{
    UseLines(Numbers(7));
    AddText<TKMExpression>(ShowBand(biData, 10), QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"));
    // Seven bands of 10 mm take 70 mm and would fit on one A4 page, so the breaks after records 3
    // and 6 come from this limit alone.
    R->PageOptions()->SetRecordsPerPage(3);
    ASSERT_TRUE(Format());
    EXPECT_EQ(R->PageCount(), 3);
    // Formatting ends with the first page current, not the one written last.
    EXPECT_EQ(R->CurrentPage(), 1);
    EXPECT_EQ(DataBandsPerPage(), (QMap<int, int>{{1, 3}, {2, 3}, {3, 1}}));
    EXPECT_EQ(BandTexts(biData), Numbers(7));
}

TEST_F(ReportFormat, FormattingAgainReplacesThePagesOfTheRunBefore)
{
    UseLines(Numbers(7));
    AddText<TKMExpression>(ShowBand(biData, 10), QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"));
    R->PageOptions()->SetRecordsPerPage(3);
    ASSERT_TRUE(Format());
    ASSERT_EQ(BandTexts(biData), Numbers(7));
    // The finished stream has been read; the next run writes it anew and reads back only its
    // own pages.
    UseLines(Numbers(4));
    // There is no UnloadPreview between the runs, so formatting itself has to replace a stream
    // that is still open. The limit of three records per page still holds, and four records give
    // pages of three and one.
    ASSERT_TRUE(Format());
    EXPECT_EQ(R->PageCount(), 2);
    EXPECT_EQ(DataBandsPerPage(), (QMap<int, int>{{1, 3}, {2, 1}}));
    EXPECT_EQ(BandTexts(biData), Numbers(4));
}

TEST_F(ReportFormat, AnEmptySourceGivesExactlyOnePageWithItsTopAndBottomBands)
{
    UseLines({});
    AddText(ShowBand(biPageHeader, 10), QStringLiteral("Header"));
    // The only page is also the first one, so the header has to be enabled for the first page to
    // appear in the expected texts.
    R->Bands(biPageHeader)->SetOnFirstPage(true);
    AddText(ShowBand(biReportTitle, 10), QStringLiteral("Title"));
    // This label is there to be missed: "Data" must not turn up among the texts, as there is no
    // record to print it for.
    AddText(ShowBand(biData, 10), QStringLiteral("Data"));
    AddText(ShowBand(biTotals, 10), QStringLiteral("Totals"));
    AddText(ShowBand(biPageFooter, 10), QStringLiteral("Footer"));
    ASSERT_TRUE(Format());
    EXPECT_EQ(R->PageCount(), 1);
    QStringList Texts;
    auto P = Positions();
    for (int K = 0; K < P->Count(); ++K)
        if (P->Items(K)->ObjectType() == 101)
            Texts << TextAt(P->Items(K)->StreamPos());
    // The list checks the order too: header, title, totals, footer is the order in which the
    // records lie in the stream.
    EXPECT_EQ(Texts, (QStringList{"Header", "Title", "Totals", "Footer"}));
}

// The number of pages is known only once the last page is laid out, yet the footer of page 1 must
// already name it. Comparing every footer with the final PageCount shows that the count was filled
// in on the early pages as well.
TEST_F(ReportFormat, PageCountOfTheSecondPassStandsOnEveryPage)
{
    UseLines(Numbers(25));
    // 25 bands of 20 mm need 500 mm, more than the 297 mm height of an A4 page, so there must be a
    // page break. The band stays empty, as its height is all that matters.
    ShowBand(biData, 20);
    AddText<TKMExpression>(ShowBand(biPageFooter, 10), QStringLiteral("Page <<<page_number>>> of <<<page_count>>>"));
    ASSERT_TRUE(Format());
    const int Pages = R->PageCount();
    // With a single page, a count taken while that page is being written could not be told from
    // the final one.
    ASSERT_GE(Pages, 2);
    QStringList Expected;
    for (int K = 1; K <= Pages; ++K)
        Expected << QStringLiteral("Page %1 of %2").arg(K).arg(Pages);
    QStringList Got = BandTexts(biPageFooter);
    for (QString& T : Got)
        T = T.trimmed();
    EXPECT_EQ(Got, Expected);
}

TEST_F(ReportFormat, ThePageFileLivesFromFormattingToRelease)
{
    UseLines(Numbers(3));
    AddText(ShowBand(biData, 10), QStringLiteral("x"));
    ASSERT_TRUE(Format());
    // The name is kept in a local so that the same file can be looked for after the release.
    const QString File = R->PageFileName();
    ASSERT_FALSE(File.isEmpty());
    EXPECT_TRUE(QFile::exists(File));
    EXPECT_TRUE(R->InPreview());
    R->UnloadPreview();
    EXPECT_FALSE(QFile::exists(File));
    EXPECT_FALSE(R->InPreview());
}

TEST_F(ReportFormat, AStopRequestLeavesTheFinishedPagesConsistent)
{
    UseLines(Numbers(10));
    AddText<TKMExpression>(ShowBand(biData, 10), QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"));
    R->PageOptions()->SetRecordsPerPage(2);
    // The handler is called with the pages counted so far and sets the flag each time: false at 1
    // and 2, true at 3. Ten records at two per page would otherwise make five pages.
    R->OnAfterFormatPage = [](QObject*, qint32 PageCount, bool& NeedAbort) { NeedAbort = PageCount == 3; };
    EXPECT_FALSE(Format());
    // The page at which the stop was asked for is not kept: the request comes at a count of 3 and
    // two pages remain.
    EXPECT_EQ(R->PageCount(), 2);
    // The offset table and the cell positions describe exactly the two pages written.
    EXPECT_EQ(R->PageIndex().PageCount(), 2);
    EXPECT_EQ(DataBandsPerPage(), (QMap<int, int>{{1, 2}, {2, 2}}));
}

TEST_F(ReportFormat, ADrawnPageShowsItsLabelsAndSearchAndHitTestingFindThem)
{
    UseLines(Numbers(2));
    TKMLabel* Label = AddText(ShowBand(biReportTitle, 20), QStringLiteral("MMMMMMMM"), 20, 5, 80, 10);
    // Large black letters give far more than the 50 dark pixels asked for below, whatever font is
    // used.
    Label->SetFontSize(28);
    Label->SetForegroundColor(QStringLiteral("#000000"));
    AddText<TKMExpression>(ShowBand(biData, 10), QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"));
    TKMPreviewImage Image;
    ASSERT_TRUE(Format(&Image));
    ASSERT_TRUE(R->PageShown());
    const QImage& P = Image.Picture;
    // The picture is as wide as the page in pixels, so page coordinates such as LabelRect can be
    // used on it without scaling.
    ASSERT_EQ(P.width(), R->PageOptions()->PageW());
    // Dark pixels inside the title label, none in the empty margin beside it.
    const QRect LabelRect(R->PageOptions()->LeftMarginPix() + Label->LeftPix(),
                          R->PageOptions()->TopMarginPix() + Label->TopPix(), Label->WidthPix(), Label->HeightPix());
    // Dark means a grey value below 128. DarkOutside counts only rows above the label, since the
    // data lines print dark pixels of their own further down.
    int Dark = 0, DarkOutside = 0;
    for (int Y = 0; Y < P.height(); Y += 1)
        for (int X = 0; X < P.width(); X += 1) {
            if (qGray(P.pixel(X, Y)) >= 128)
                continue;
            if (LabelRect.contains(X, Y))
                ++Dark;
            else if (Y < LabelRect.top())
                ++DarkOutside;
        }
    EXPECT_GT(Dark, 50);
    EXPECT_EQ(DarkOutside, 0);

    // The searches start from a rectangle and return that of the next match, so each result can be
    // passed on to continue. The empty rectangle starts at the beginning of the page.
    R->SetCurrentPage(1);
    const QRect First = R->PreviewFindTextStatic(QRect(), QStringLiteral("line"), true, false, false);
    ASSERT_FALSE(First.isEmpty());
    const QRect Second = R->PreviewFindTextStatic(First, QStringLiteral("LINE"), true, false, false);
    ASSERT_FALSE(Second.isEmpty());
    EXPECT_GT(Second.top(), First.top());
    // After the last match the search returns an empty rectangle and does not begin again at the
    // top.
    EXPECT_EQ(R->PreviewFindTextStatic(Second, QStringLiteral("line"), true, false, false), QRect());
    EXPECT_EQ(R->PreviewFindTextStatic(QRect(), QStringLiteral("line"), true, false, true), QRect());
    EXPECT_EQ(R->PreviewFindTextStatic(QRect(), QStringLiteral("line 2"), true, true, true), Second);

    std::unique_ptr<TKMPrintable> Hit = R->PreviewObjectAtPos(LabelRect.center(), false);
    ASSERT_TRUE(Hit);
    QString T;
    Hit->GetSearchText(T);
    EXPECT_EQ(T, QStringLiteral("MMMMMMMM"));
    // The right edge is outside; a band alone counts only with AllObjects.
    EXPECT_FALSE(R->PreviewObjectAtPos(QPoint(LabelRect.x() + LabelRect.width(), LabelRect.center().y()), false));
    // Five pixels right of the label, at the same height, lies only the title band.
    const QPoint InBand(LabelRect.x() + LabelRect.width() + 5, LabelRect.center().y());
    EXPECT_FALSE(R->PreviewObjectAtPos(InBand, false));
    std::unique_ptr<TKMPrintable> Band = R->PreviewObjectAtPos(InBand, true);
    ASSERT_TRUE(Band);
    // The class name is that of the object's real type, so this tells a plain band record from a
    // label or expression derived from TKMPrintable.
    EXPECT_STREQ(Band->metaObject()->className(), "TKMPrintable");
}

TEST_F(ReportFormat, ASearchFromTheEmptyRectangleFindsATextAtTheOrigin)
{
    UseLines(Numbers(1));
    // Without margins, a label at 0, 0 in the first band has its corner at the page origin, where
    // its position equals that of the empty start rectangle. The search must not take such a text
    // for one already passed.
    R->PageOptions()->SetLeftMarginMM(0);
    R->PageOptions()->SetTopMarginMM(0);
    R->PageOptions()->SetClearMargins(false);
    AddText(ShowBand(biReportTitle, 10), QStringLiteral("origin"), 0, 0, 40, 6);
    ASSERT_TRUE(Format());
    R->SetCurrentPage(1);
    const QRect Hit = R->PreviewFindTextStatic(QRect(), QStringLiteral("origin"), true, false, false);
    EXPECT_EQ(Hit.topLeft(), QPoint(0, 0));
    // A failed search returns QRect(), whose top left is (0, 0) too, so only this check tells a
    // hit from a miss.
    EXPECT_FALSE(Hit.isEmpty());
}

// --- Groups on the example database ------------------------------------------------------------

namespace {

// Shared by the report's query and the control sums, so both add up the same joined rows. The
// PostgreSQL test looks for the exact pieces "orders o" and "customers c" in it, so the aliases
// must stay as they are.
const QString GroupFrom = QStringLiteral(" FROM orders o JOIN customers c ON c.customer_id = o.customer_id");
// Rows of one group have to follow each other, as the report goes through the records in order;
// hence the sort by country, then city. The order_id fixes the order within a city.
const QString GroupSQL = QStringLiteral("SELECT c.country, c.city, o.freight") + GroupFrom +
                         QStringLiteral(" ORDER BY c.country, c.city, o.order_id");

// The freight per country, per city and in all, as the sqlite3 tool sums it on the example
// database.
TGroupSums SqliteGroupSums(const QString& Db)
{
    // The tool separates columns with "|", which gives the "key|sum" form directly, and '%.2f'
    // matches the mask "0.00" of the report. Cities are grouped by country as well, so two cities
    // of the same name in different countries stay two lines, as they do in the report's
    // subgroups.
    return {kmtest::SqliteCli(Db, QStringLiteral("SELECT c.country, printf('%.2f', SUM(o.freight))") + GroupFrom +
                                      QStringLiteral(" GROUP BY c.country ORDER BY c.country")),
            kmtest::SqliteCli(Db, QStringLiteral("SELECT c.city, printf('%.2f', SUM(o.freight))") + GroupFrom +
                                      QStringLiteral(" GROUP BY c.country, c.city ORDER BY c.country, c.city")),
            QStringLiteral("all|") + kmtest::SqliteCli(Db, QStringLiteral("SELECT printf('%.2f', SUM(o.freight))") + GroupFrom)};
}

// Lines in one order, for servers whose collation sorts names differently.
QString Sorted(const QString& Lines)
{
    // QStringList::sort compares character codes and not by locale, so both sides end up in the
    // same order whatever the server did: "b|2", "a|1" becomes "a|1", "b|2".
    QStringList L = Lines.split(u'\n');
    L.sort();
    return L.join(u'\n');
}

} // namespace

// The report of GroupSQL grouped by country and city with the freight summed per group and in
// all, formatted over Q; its totals as "key|sum" lines.
TGroupSums ReportFormat::FormatGroupSums(TKMQuery& Q)
{
    // The caller has opened Q and keeps it alive during the call; the report is detached from it
    // again before the return.
    R->DataOptions()->SetDataSourceType(rdstDB);
    R->DataOptions()->SetDataset(&Q);
    R->ReportOptions()->SetGroupingExpression1(QStringLiteral("dataset_field_val(1, 'country')"));
    R->ReportOptions()->SetGroupingExpression2(QStringLiteral("dataset_field_val(1, 'city')"));
    ShowBand(biGroupHeader, 5);
    ShowBand(biSubGroup1Header, 5);
    ShowBand(biData, 4);
    // The level given to dataset_sum is one below CalcType, with 0 kept as 0: the country totals
    // use 2 and level 1, the city totals 3 and level 2, the grand total 0 and level 0. The sum
    // must be added before the key, because Pairs reads the texts in that order.
    auto AddSum = [this](int Band, int CalcType, const QString& Key) {
        auto* E = AddText<TKMExpression>(ShowBand(Band, 5), QStringLiteral("dataset_sum(1, %1, 'freight')")
                                                                 .arg(CalcType == 0 ? 0 : CalcType - 1));
        E->SetCalcType(CalcType);
        E->SetMask(QStringLiteral("0.00"));
        AddText<TKMExpression>(R->Bands(Band), Key, 70, 0, 60, 5);
    };
    AddSum(biGroupTotals, 2, QStringLiteral("<<<dataset_field_val(1, 'country')>>>"));
    AddSum(biSubGroup1Totals, 3, QStringLiteral("<<<dataset_field_val(1, 'city')>>>"));
    AddSum(biTotals, 0, QStringLiteral("all"));
    EXPECT_TRUE(Format());
    // More than one page means that the grand total is carried across page breaks.
    EXPECT_GT(R->PageCount(), 1);

    // Pairs of texts per totals band: the sum, then its key (evaluated on the group's last record).
    auto Pairs = [this](int Band) {
        // The texts "12,50" and "France" become "France|12.50". The comma is replaced because the
        // decimal sign of the printed sum may follow the locale, while the tool writes a point. A
        // last text without a partner is left out.
        QStringList T = BandTexts(Band), Out;
        for (int K = 0; K + 1 < T.size(); K += 2)
            Out << T[K + 1] + u'|' + QString(T[K]).replace(u',', u'.');
        return Out.join(u'\n');
    };
    // The texts are read back from the finished stream, so they have to be collected before
    // UnloadPreview.
    TGroupSums Result{Pairs(biGroupTotals), Pairs(biSubGroup1Totals), Pairs(biTotals)};
    R->UnloadPreview();
    R->DataOptions()->SetDataset(nullptr);
    return Result;
}

TEST_F(ReportFormat, GroupTotalsAndTheGrandTotalEqualSqlGroupBy)
{
    const QString Db = QStringLiteral(KM_EXAMPLE_DB);
    ASSERT_TRUE(QFile::exists(Db));
    KM_REQUIRE_PROGRAM("sqlite3");
    // The connection is declared before the query that uses it, so on leaving the test the query
    // is destroyed first.
    auto Conn = std::make_unique<TKMConnection>();
    Conn->SetDBDrv(ddSQLite);
    Conn->SetDbEngine(dbtFireDAC);
    Conn->SetDatabase(Db);
    Conn->Open();
    auto Q = std::make_unique<TKMQuery>();
    Q->SetSQL(GroupSQL);
    Q->SetConnection(Conn.get());
    Q->Open();

    const TGroupSums Got = FormatGroupSums(*Q);
    const TGroupSums Want = SqliteGroupSums(Db);
    EXPECT_EQ(Got.Countries, Want.Countries);
    EXPECT_EQ(Got.Cities, Want.Cities);
    EXPECT_EQ(Got.All, Want.All);
    // The preview sorted nothing, so the query's text is the one it had.
    EXPECT_EQ(Q->SQL(), GroupSQL);
}

// The same report over the example data copied into PostgreSQL gives the same totals.
TEST_F(ReportFormat, GroupTotalsOnPostgreSQLEqualThoseOfTheExampleDatabase)
{
    const QString Db = QStringLiteral(KM_EXAMPLE_DB);
    KM_REQUIRE_PROGRAM("sqlite3");
    KM_OPEN_SERVER(Server, kmtest::Server::PostgreSQL);
    const kmtest::ServerInfo& S = Server.info();
    // A name of its own keeps the tables of this run apart from others on the same server.
    const QString Schema = kmtest::UniqueName(QStringLiteral("km_example"));
    // Server.exec returns the error text, so an empty string means success and a failure shows the
    // server's message.
    ASSERT_EQ(Server.exec(QStringLiteral("create schema %1").arg(Schema)), QString());
    // The destructor drops the schema on every way out of the test, including a failed ASSERT. It
    // is declared after Server, so the connection still exists when it runs, and cascade takes the
    // tables along.
    struct TDropSchema {
        kmtest::ServerConnection& Server;
        QString Schema;
        ~TDropSchema() { Server.exec(QStringLiteral("drop schema %1 cascade").arg(Schema)); }
    } Drop{Server, Schema};
    ASSERT_EQ(Server.exec(QStringLiteral("create table %1.customers (customer_id integer primary key, "
                                         "country varchar(40), city varchar(60))").arg(Schema)), QString());
    ASSERT_EQ(Server.exec(QStringLiteral("create table %1.orders (order_id integer primary key, "
                                         "customer_id integer, freight numeric(10,2))").arg(Schema)), QString());
    {
        // Copied row by row with bound values from the example database.
        QSqlDatabase Source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Schema);
        Source.setDatabaseName(Db);
        ASSERT_TRUE(Source.open());
        QSqlDatabase Target = Server.db();
        // All rows of both tables go in as one transaction.
        Target.transaction();
        // Both tables are copied with three columns, which the three placeholders and the loop up
        // to 3 depend on. A table added here needs three columns as well.
        for (const auto& [Table, Columns] : {std::pair{QStringLiteral("customers"), QStringLiteral("customer_id, country, city")},
                                              std::pair{QStringLiteral("orders"), QStringLiteral("order_id, customer_id, freight")}}) {
            QSqlQuery From(QStringLiteral("select %1 from %2").arg(Columns, Table), Source);
            QSqlQuery To(Target);
            ASSERT_TRUE(To.prepare(QStringLiteral("insert into %1.%2 (%3) values (?, ?, ?)").arg(Schema, Table, Columns)));
            while (From.next()) {
                for (int K = 0; K < 3; ++K)
                    To.bindValue(K, From.value(K).toString());
                ASSERT_TRUE(To.exec()) << To.lastError().text().toStdString();
            }
        }
        ASSERT_TRUE(Target.commit());
        Source.close();
    }
    QSqlDatabase::removeDatabase(Schema);

    auto Conn = std::make_unique<TKMConnection>();
    Conn->SetDBDrv(ddPGSQL);
    Conn->SetDbEngine(dbtFireDAC);
    Conn->SetServer(S.host);
    Conn->SetPort(S.port);
    Conn->SetDatabase(S.database);
    Conn->SetUserName(S.user);
    Conn->SetPassword(S.password);
    Conn->Open();
    auto Q = std::make_unique<TKMQuery>();
    // Only the table names in front of their aliases get the schema; column references such as
    // o.freight go through the aliases and stay valid. The replacement works on a copy, as
    // GroupSQL is shared.
    Q->SetSQL(QString(GroupSQL).replace(QLatin1String("orders o"), Schema + QStringLiteral(".orders o"))
                  .replace(QLatin1String("customers c"), Schema + QStringLiteral(".customers c")));
    Q->SetConnection(Conn.get());
    Q->Open();

    const TGroupSums Got = FormatGroupSums(*Q);
    const TGroupSums Want = SqliteGroupSums(Db);
    EXPECT_EQ(Sorted(Got.Countries), Sorted(Want.Countries));
    EXPECT_EQ(Sorted(Got.Cities), Sorted(Want.Cities));
    // The grand total is a single line and needs no sorting.
    EXPECT_EQ(Got.All, Want.All);
    // The query goes before its connection, and both before Drop removes the tables they read.
    Q.reset();
    Conn.reset();
}

// The example orders keep a freight of 0 as an integer and 4.9 as a real; the first order has 0.
// Whatever the result calls the column, the printed values and their sum are the database's.
TEST_F(ReportFormat, FreightOfIntegerAndRealRowsPrintsAndSumsAsTheDatabaseHasIt)
{
    const QString Db = QStringLiteral(KM_EXAMPLE_DB);
    KM_REQUIRE_PROGRAM("sqlite3");
    // Checks that the example data really holds the mixed case: if the first freight were stored
    // as a real, the comparison below would no longer cover it.
    ASSERT_EQ(kmtest::SqliteCli(Db, QStringLiteral("SELECT typeof(freight) FROM orders ORDER BY order_id LIMIT 1")),
              QStringLiteral("integer"));
    const QString WantSum = kmtest::SqliteCli(Db, QStringLiteral("SELECT printf('%.2f', SUM(freight)) FROM orders"));
    EXPECT_EQ(WantSum, QStringLiteral("5863.60"));
    // One line per order, sorted by order_id like the report's query, so index K means the same
    // order on both sides.
    const QStringList WantValues =
        kmtest::SqliteCli(Db, QStringLiteral("SELECT freight FROM orders ORDER BY order_id")).split(u'\n');
    auto Conn = std::make_unique<TKMConnection>();
    Conn->SetDBDrv(ddSQLite);
    Conn->SetDbEngine(dbtFireDAC);
    Conn->SetDatabase(Db);
    Conn->Open();
    // Each pair is the select list and the name the result gives that column. The third is a
    // computed value, for which SQLite reports no declared column type, unlike a plain table
    // column.
    const std::pair<const char*, const char*> Columns[] = {
        {"freight", "freight"}, {"freight AS charge", "charge"}, {"freight + 0 AS charge", "charge"}};
    for (const auto& Column : Columns) {
        SCOPED_TRACE(Column.first);
        const QString Name = QString::fromLatin1(Column.second);
        auto Q = std::make_unique<TKMQuery>();
        Q->SetSQL(QStringLiteral("SELECT %1 FROM orders ORDER BY order_id").arg(QString::fromLatin1(Column.first)));
        Q->SetConnection(Conn.get());
        Q->Open();
        R->DataOptions()->SetDataSourceType(rdstDB);
        R->DataOptions()->SetDataset(Q.get());
        AddText<TKMExpression>(ShowBand(biData, 4), QStringLiteral("<<<dataset_field_val(1, '%1')>>>").arg(Name));
        auto* Sum = AddText<TKMExpression>(ShowBand(biTotals, 5), QStringLiteral("dataset_sum(1, 0, '%1')").arg(Name));
        Sum->SetMask(QStringLiteral("0.00"));
        ASSERT_TRUE(Format());
        const QStringList Values = BandTexts(biData);
        // This has to be an ASSERT, as the loop uses the index of Values for WantValues too.
        ASSERT_EQ(Values.size(), WantValues.size());
        for (int K = 0; K < Values.size(); ++K)
            ASSERT_EQ(QString(Values[K]).replace(u',', u'.').toDouble(), WantValues[K].toDouble())
                << "order " << K + 1 << ": " << Values[K].toStdString();
        // value(0) gives an empty string if no total was printed, so the test fails here instead
        // of reading past the end of the list.
        EXPECT_EQ(BandTexts(biTotals).value(0).replace(u',', u'.'), WantSum);
        // The query is destroyed at the end of this round, so the preview is released and the
        // dataset detached first.
        R->UnloadPreview();
        R->DataOptions()->SetDataset(nullptr);
        // A fresh report for the next column.
        R = reporttest::NewBlankReport();
    }
}

TEST_F(ReportFormat, ReleaseGivesTheQueryBackItsOwnOrderByAndLimit)
{
    const QString Db = QStringLiteral(KM_EXAMPLE_DB);
    auto Conn = std::make_unique<TKMConnection>();
    Conn->SetDBDrv(ddSQLite);
    Conn->SetDbEngine(dbtFireDAC);
    Conn->SetDatabase(Db);
    Conn->Open();
    auto Q = std::make_unique<TKMQuery>();
    // The query has its own sort, limit and offset, so a text that is only partly restored would
    // show in the comparison.
    const QString SQL = QStringLiteral("SELECT order_no, freight FROM orders ORDER BY order_id DESC LIMIT 5 OFFSET 2");
    Q->SetSQL(SQL);
    Q->SetConnection(Conn.get());
    Q->Open();
    R->DataOptions()->SetDataSourceType(rdstDB);
    R->DataOptions()->SetDataset(Q.get());
    // This order differs from the query's own ORDER BY order_id DESC, so the report's sorting and
    // the query's cannot be taken for each other.
    R->DataOptions()->SetSortOrder(QStringLiteral("freight"));
    AddText<TKMExpression>(ShowBand(biData, 5), QStringLiteral("<<<dataset_field_val(1, 'order_no')>>>"));
    ASSERT_TRUE(Format());
    R->UnloadPreview();
    // Compared right after the release and while the query is still bound: UnloadPreview alone has
    // to bring the text back, not the detaching below.
    EXPECT_EQ(Q->SQL(), SQL);
    R->DataOptions()->SetDataset(nullptr);
}

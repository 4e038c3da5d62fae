// Every printed row and total of a formatted report checked against the rows of its data: no row
// is lost or printed twice, each row's page row number is its place on the page, each group total
// and each page total is the SQL sum over the rows printed in that group or on that page, the
// grand total is the sum of all rows, and a page footer that is not for the last page stands on
// every other page. Layouts are swept so that a tall first band, a group header left at a page
// bottom, a break caused by group totals and grand totals spilling onto a page of their own all
// occur; the sweep asserts that they did.
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "ReportPagesTestSupport.h"
#include "ReportTestSupport.h"
#include "kmDBDataSet.h"
#include "kmDBUniDirectional.h"
#include "kmReportCellPos.h"
#include "kmReportExportPDF.h"
#include "kmTestSupport.h"

#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// Band heights in millimetres; 0 leaves the band hidden.
struct TLayout {
    bool List = false;       // a list of lines instead of a query
    QList<int> GroupSizes;   // rows per group; empty: one group and no grouping
    float TitleMM = 0, HeaderMM = 0, DataMM = 10, GroupTotalsMM = 0, PageTotalsMM = 0, FooterMM = 0, TotalsMM = 0;
    bool FooterOnLastPage = true;
    QString Name;
    bool CountInTitle = false;   // the title prints the count of all rows (in the final pass)
    bool Shown = false;          // a control listens to the query
};

// What one printed record says, in the order written.
struct TPrinted {
    int Page = 0;
    int Band = 0;
    QString Text;
};

// What happened in a run that the sweep must see at least once.
struct TSeen {
    bool HeaderAtPageBottom = false;
    bool PageStartsWithGroupTotals = false;
    bool TotalsAlone = false;
    bool FirstBandOnPageTwo = false;
    bool PageWithoutRows = false;
};

class ReportFormatRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        ASSERT_TRUE(Dir.isValid());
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
        Sql = QSqlDatabase();
        QSqlDatabase::removeDatabase(SqlName);
    }

    // The table t(id, grp, amount) of the layout's rows: ids g*100+k, group g; a list's line is
    // its id and its amount.
    void MakeRows(const TLayout& L)
    {
        Ids.clear();
        const QList<int> Sizes = L.GroupSizes.isEmpty() ? QList<int>{20} : L.GroupSizes;
        DbFile = Dir.filePath(QStringLiteral("rows%1.sqlite").arg(++RunNumber));
        if (!Sql.isValid())
            Sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), SqlName);
        Sql.close();
        Sql.setDatabaseName(DbFile);
        ASSERT_TRUE(Sql.open());
        QSqlQuery C(Sql);
        ASSERT_TRUE(C.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, grp TEXT, amount INTEGER)")));
        for (int G = 0; G < Sizes.size(); ++G)
            for (int K = 1; K <= Sizes[G]; ++K) {
                const int Id = (G + 1) * 100 + K;
                const int Amount = L.List ? Id : (Id * 7) % 23 + 1;
                ASSERT_TRUE(C.exec(QStringLiteral("INSERT INTO t VALUES (%1, '%2', %3)").arg(Id).arg(G + 1).arg(Amount)));
                Ids << Id;
            }
    }

    QString SqlSum(const QString& Where)
    {
        QSqlQuery C(Sql);
        EXPECT_TRUE(C.exec(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM t WHERE ") + Where));
        return C.next() ? C.value(0).toString() : QStringLiteral("?");
    }

    // The report of the layout over its rows, formatted.
    void Build(const TLayout& L)
    {
        if (R && R->InPreview())
            R->UnloadPreview();
        if (R)
            R->DataOptions()->SetDataset(nullptr);
        R = reporttest::NewBlankReport();
        Q.reset();
        Conn.reset();
        MakeRows(L);
        QString Id, Grp, Amount;
        if (L.List) {
            QStringList Lines;
            for (int V : Ids)
                Lines << QString::number(V);
            R->DataOptions()->SetDataSourceType(rdstList);
            R->DataOptions()->SetDataList(Lines);
            Id = Amount = QStringLiteral("ListItem");
            Grp = QStringLiteral("substr(dataset_field_val(1, 'ListItem'), 1, 1)");
        } else {
            Conn = std::make_unique<TKMConnection>();
            Conn->SetDBDrv(ddSQLite);
            Conn->SetDbEngine(dbtFireDAC);
            Conn->SetDatabase(DbFile);
            Conn->Open();
            Q = std::make_unique<TKMQuery>();
            Q->SetSQL(QStringLiteral("SELECT id, grp, amount FROM t WHERE id > :lo ORDER BY id"));
            Q->ParamByName(QStringLiteral("lo")).SetAsInteger(0);
            Q->SetConnection(Conn.get());
            Q->Open();
            if (L.Shown)
                QObject::connect(Q.get(), &TDataSet::DataSetChanged, &Listener, [] {});
            R->DataOptions()->SetDataSourceType(rdstDB);
            R->DataOptions()->SetDataset(Q.get());
            Id = QStringLiteral("id");
            Amount = QStringLiteral("amount");
            Grp = QStringLiteral("dataset_field_val(1, 'grp')");
        }
        const QString IdText = QStringLiteral("<<<dataset_field_val(1, '%1')>>>").arg(Id);
        const QString GrpText = QStringLiteral("<<<%1>>>").arg(Grp);
        auto Text = [this](int Band, const QString& T, float Left = 0) {
            return reporttest::AddText<TKMExpression>(R->Bands(Band), T, Left, 0, 40, 4);
        };
        auto Sum = [&](int Band, int CalcType, int Level) {
            auto* E = Text(Band, QStringLiteral("dataset_sum(1, %1, '%2')").arg(Level).arg(Amount));
            E->SetCalcType(CalcType);
            E->SetMask(QStringLiteral("0"));
        };
        const bool Grouped = !L.GroupSizes.isEmpty();
        if (Grouped)
            R->ReportOptions()->SetGroupingExpression1(Grp);
        if (L.TitleMM > 0) {
            reporttest::ShowBand(*R, biReportTitle, L.TitleMM);
            Text(biReportTitle, L.CountInTitle ? QStringLiteral("dataset_row_count(2, 0)") : QStringLiteral("title"));
        }
        if (Grouped && L.HeaderMM > 0) {
            reporttest::ShowBand(*R, biGroupHeader, L.HeaderMM);
            Text(biGroupHeader, GrpText + QStringLiteral(":") + IdText);
        }
        reporttest::ShowBand(*R, biData, L.DataMM);
        Text(biData, IdText + QStringLiteral("/<<<dataset_row_number(1, -1)>>>"));
        if (Grouped && L.GroupTotalsMM > 0) {
            reporttest::ShowBand(*R, biGroupTotals, L.GroupTotalsMM);
            Sum(biGroupTotals, 2, 1);
            Text(biGroupTotals, GrpText, 50);
        }
        if (L.PageTotalsMM > 0) {
            reporttest::ShowBand(*R, biPageTotals, L.PageTotalsMM);
            Sum(biPageTotals, 1, -1);
            Text(biPageTotals, IdText, 50);
        }
        if (L.FooterMM > 0) {
            reporttest::ShowBand(*R, biPageFooter, L.FooterMM)->SetOnLastPage(L.FooterOnLastPage);
            Text(biPageFooter, IdText);
        }
        if (L.TotalsMM > 0) {
            reporttest::ShowBand(*R, biTotals, L.TotalsMM);
            Sum(biTotals, 0, 0);
        }
        ASSERT_TRUE(R->FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    }

    QList<TPrinted> Printed()
    {
        QList<TPrinted> Result;
        auto P = reporttest::PagePositions(*R);
        for (int K = 0; K < P->Count(); ++K) {
            const auto* I = P->Items(K);
            if (I->ObjectType() == 101)
                Result << TPrinted{I->PageNum(), I->BandIndex(), reporttest::RecordText(*R, I->StreamPos()).trimmed()};
        }
        return Result;
    }

    // Formats the layout and checks every printed row and total against the table.
    void Check(const TLayout& L, TSeen& Seen)
    {
        SCOPED_TRACE(L.Name.toStdString());
        Build(L);
        if (HasFatalFailure())
            return;
        const QList<TPrinted> P = Printed();
        const int Pages = R->PageCount();
        QList<int> Rows;                    // ids in the order printed
        QMap<int, QStringList> PageIds;     // ids printed per page
        QMap<int, int> PageRowCount;        // data rows per page so far
        QMap<int, int> LastRecordOnPage;    // the record of the last data row or group header
        int LastRecord = 0;                 // the same over the pages printed so far
        QMap<int, QList<int>> BodyBands;    // body bands per page, in order
        QStringList GroupIds;               // ids since the last group total
        int GroupTotalsSeen = 0;
        QSet<int> FooterPages;
        QString GrandTotal;
        for (int K = 0; K < P.size(); ++K) {
            const TPrinted& T = P[K];
            if (T.Band != biPageTotals && T.Band != biPageFooter && T.Band != biReportTitle)
                BodyBands[T.Page] << T.Band;
            if (T.Band == biData) {
                const QStringList Parts = T.Text.split(u'/');
                ASSERT_EQ(Parts.size(), 2) << T.Text.toStdString();
                const int Id = Parts[0].toInt();
                Rows << Id;
                PageIds[T.Page] << Parts[0];
                GroupIds << Parts[0];
                LastRecordOnPage[T.Page] = LastRecord = Id;
                EXPECT_EQ(Parts[1].toInt(), ++PageRowCount[T.Page]) << "row " << Id << " on page " << T.Page;
            } else if (T.Band == biGroupHeader) {
                LastRecordOnPage[T.Page] = LastRecord = T.Text.section(u':', 1).toInt();
            } else if (T.Band == biGroupTotals) {
                ASSERT_LT(K + 1, P.size());
                const QString Key = P[++K].Text;
                const QString Want = SqlSum(QStringLiteral("id IN (%1)").arg(GroupIds.join(u',')));
                EXPECT_EQ(T.Text, Want) << "total of group " << Key.toStdString() << " after " << GroupIds.join(u',').toStdString();
                // The key is the group of the rows the total closes, and those are all of its rows.
                EXPECT_EQ(SqlSum(QStringLiteral("grp = '%1'").arg(Key)), Want) << "group " << Key.toStdString();
                for (const QString& G : GroupIds)
                    EXPECT_EQ(G.left(G.size() - 2), Key) << "row " << G.toStdString() << " in group " << Key.toStdString();
                GroupIds.clear();
                ++GroupTotalsSeen;
            } else if (T.Band == biPageTotals) {
                ASSERT_LT(K + 1, P.size());
                const QString LastId = P[++K].Text;
                EXPECT_EQ(T.Text, SqlSum(QStringLiteral("id IN (%1)").arg(PageIds.value(T.Page).join(u','))))
                    << "page totals of page " << T.Page;
                // The last record printed, also on a page without rows (whose total is that of
                // no rows); before any record is printed, the first.
                EXPECT_EQ(LastId.toInt(), LastRecord > 0 ? LastRecord : Ids.value(0))
                    << "page totals of page " << T.Page << (LastRecordOnPage.contains(T.Page) ? "" : ", a page without rows");
            } else if (T.Band == biPageFooter) {
                FooterPages << T.Page;
                EXPECT_EQ(T.Text.toInt(), LastRecord > 0 ? LastRecord : Ids.value(0))
                    << "footer of page " << T.Page << (LastRecordOnPage.contains(T.Page) ? "" : ", a page without rows");
                if (!PageIds.contains(T.Page))
                    Seen.PageWithoutRows = true;
            } else if (T.Band == biTotals) {
                GrandTotal = T.Text;
            }
        }
        // Every row exactly once, in order.
        EXPECT_EQ(Rows, Ids);
        if (!L.GroupSizes.isEmpty() && L.GroupTotalsMM > 0) {
            EXPECT_EQ(GroupTotalsSeen, L.GroupSizes.size());
        }
        if (L.TotalsMM > 0) {
            EXPECT_EQ(GrandTotal, SqlSum(QStringLiteral("1")));
        }
        for (int Page = 1; L.FooterMM > 0 && Page <= Pages; ++Page) {
            EXPECT_EQ(FooterPages.contains(Page), Page < Pages || L.FooterOnLastPage) << "footer on page " << Page;
        }

        for (auto It = BodyBands.cbegin(); It != BodyBands.cend(); ++It) {
            const QList<int>& B = It.value();
            if (It.key() < Pages && !B.isEmpty() && B.last() == biGroupHeader)
                Seen.HeaderAtPageBottom = true;
            if (It.key() > 1 && !B.isEmpty() && B.first() == biGroupTotals)
                Seen.PageStartsWithGroupTotals = true;
            if (It.key() == Pages && It.key() > 1 && B == QList<int>{biTotals})
                Seen.TotalsAlone = true;
        }
        if (!PageIds.contains(1) && PageIds.contains(2))
            Seen.FirstBandOnPageTwo = true;
    }

    QTemporaryDir Dir;
    const QString SqlName = QStringLiteral("ReportFormatRows");
    QSqlDatabase Sql;
    QString DbFile;
    int RunNumber = 0;
    QList<int> Ids;
    std::unique_ptr<TKMConnection> Conn;
    std::unique_ptr<TKMQuery> Q;
    std::unique_ptr<TKMReport> R;
    QObject Listener;
};

} // namespace

// A first band of record 1 that does not fit below a tall title goes to page 2 with that record:
// page 2 starts with row 1 and every total counts it.
TEST_F(ReportFormatRows, AFirstBandBelowATallTitleKeepsRowOne)
{
    TSeen Seen;
    const QList<TLayout> Layouts = {
        {false, {}, 265, 0, 10, 0, 8, 8, 8, true, QStringLiteral("data band, page totals and footer")},
        {false, {}, 265, 0, 10, 0, 0, 8, 0, true, QStringLiteral("data band and footer")},
        {false, {4, 6, 3, 7}, 265, 10, 10, 8, 8, 8, 8, true, QStringLiteral("group header")},
        {false, {}, 300, 0, 10, 0, 8, 8, 8, false, QStringLiteral("title taller than the page")},
        {true, {4, 6, 3, 7}, 265, 10, 10, 8, 8, 8, 8, true, QStringLiteral("list with group header")},
    };
    for (const TLayout& L : Layouts)
        Check(L, Seen);
    EXPECT_TRUE(Seen.FirstBandOnPageTwo);
}

// Group headers, group totals, page totals, a footer not on the last page and grand totals over
// many group sizes and row counts, on a query and on a list of lines.
TEST_F(ReportFormatRows, EveryRowAndTotalMatchesTheRowsPrintedInItsGroupAndOnItsPage)
{
    TSeen Seen;
    for (const bool List : {false, true})
        for (int Seed = 1; Seed <= 8; ++Seed) {
            QList<int> Sizes;
            for (int G = 1; G <= 9; ++G)
                Sizes << 1 + (G * Seed + G * G) % 7;
            TLayout L;
            L.List = List;
            L.GroupSizes = Sizes;
            L.HeaderMM = 10;
            L.DataMM = 9 + Seed % 3;
            L.GroupTotalsMM = 12;
            L.PageTotalsMM = 8;
            L.FooterMM = 8;
            L.TotalsMM = 30 + 10 * (Seed % 4);
            L.FooterOnLastPage = false;
            L.Name = QStringLiteral("%1 seed %2").arg(List ? QStringLiteral("list") : QStringLiteral("query")).arg(Seed);
            Check(L, Seen);
        }
    EXPECT_TRUE(Seen.HeaderAtPageBottom);
    EXPECT_TRUE(Seen.PageStartsWithGroupTotals);
    EXPECT_TRUE(Seen.TotalsAlone);
}

// Group headers too tall to share a page with a row: such a page holds a header and nothing
// else. Its page total is that of no rows, 0 as the SQL sum over the rows printed there, also in
// the PDF as pdftotext reads it, and its page totals and footer show the record of the header.
TEST_F(ReportFormatRows, APageOfAGroupHeaderAloneTotalsNoRows)
{
    KM_REQUIRE_PROGRAM("pdftotext");
    TSeen Seen;
    TLayout L;
    L.GroupSizes = {3, 2, 4};
    L.HeaderMM = 240;
    L.DataMM = 30;
    L.GroupTotalsMM = 12;
    L.PageTotalsMM = 8;
    L.FooterMM = 8;
    L.Name = QStringLiteral("group header alone on its page");
    Check(L, Seen);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Seen.PageWithoutRows);
    QSet<int> WithRows;
    for (const TPrinted& P : Printed())
        if (P.Band == biData)
            WithRows << P.Page;
    const QString Pdf = Dir.filePath(QStringLiteral("alone.pdf"));
    ExportReportToPdf(*R, Pdf);
    int Checked = 0;
    for (int Page = 1; Page <= R->PageCount(); ++Page) {
        if (WithRows.contains(Page))
            continue;
        const kmtest::ProcessResult T = kmtest::RunProcess(
            QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(Page), QStringLiteral("-l"),
                                         QString::number(Page), QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
        ASSERT_EQ(T.exitCode, 0) << T.err.toStdString();
        QStringList Words;
        for (const QByteArray& Line : T.out.split('\n'))
            for (const QByteArray& W : Line.simplified().split(' '))
                if (!W.isEmpty())
                    Words << QString::fromUtf8(W);
        EXPECT_TRUE(Words.contains(SqlSum(QStringLiteral("0 = 1")))) << "page " << Page << ": " << Words.join(u' ').toStdString();
        ++Checked;
    }
    EXPECT_GE(Checked, 3);
}

// Rows far more than one fetch: the run reads its data set forward only, letting go of the rows
// it has passed, and still prints every row, group total and page total (which step back one
// record) right, and the title the count of all rows. Afterwards the data set is open again on
// its first record, its rows not all fetched; a data set shown by a control keeps its rows. The
// report's record count (record_count) is right either way.
TEST_F(ReportFormatRows, ManyRowsReadForwardOnlyKeepTotalsAndRecordCount)
{
    TSeen Seen;
    TLayout L;
    L.GroupSizes = {90, 3, 99, 97, 99, 99};
    L.TitleMM = 10;
    L.CountInTitle = true;
    L.HeaderMM = 8;
    L.DataMM = 6;
    L.GroupTotalsMM = 12;
    L.PageTotalsMM = 8;
    L.FooterMM = 8;
    L.TotalsMM = 10;
    L.Name = QStringLiteral("many rows");
    for (const bool Shown : {false, true}) {
        SCOPED_TRACE(Shown ? "shown by a control" : "read forward only");
        TLayout M = L;
        M.Shown = Shown;
        Check(M, Seen);
        ASSERT_FALSE(HasFatalFailure());
        const auto P = Printed();
        const auto Title = std::find_if(P.cbegin(), P.cend(), [](const TPrinted& T) { return T.Band == biReportTitle; });
        ASSERT_NE(Title, P.cend());
        EXPECT_EQ(Title->Text.toInt(), Ids.size());
        EXPECT_FALSE(IsUniDirectional(*Q));
        EXPECT_TRUE(Q->Active());
        // Read forward only, it was opened again; shown, it kept every row it counted.
        EXPECT_EQ(Q->IsFetchedAll(), Shown);
        EXPECT_EQ(R->RecordCount(), Ids.size());
    }
    // The count of a data set that has let go of its first rows is made over its query, with
    // the query's parameter values.
    Q->Close();
    Q->ParamByName(QStringLiteral("lo")).SetAsInteger(150);
    Q->Open();
    SetUniDirectional(*Q, true);
    for (int K = 0; K < 200; ++K)
        Q->Next();
    R->SetRecordCount(-1);
    const int Want = int(std::count_if(Ids.cbegin(), Ids.cend(), [](int Id) { return Id > 150; }));
    EXPECT_EQ(R->RecordCount(), Want);
    SetUniDirectional(*Q, false);
}

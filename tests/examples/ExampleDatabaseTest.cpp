// The example database that the build makes from examples/make_example_db.py: the script
// writes the same bytes on every run, and what the data set classes read from the file agrees
// with what the sqlite3 tool answers (counts, texts in several scripts, NULLs, dates, decimal
// amounts summed over a join), and every product picture is an image.
#include "kmDBDataSet.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>

#include <cmath>
#include <memory>

namespace {

QString ExampleDb() { return QStringLiteral(KM_EXAMPLE_DB); }
QString Script() { return kmtest::SourceDir() + QStringLiteral("/examples/make_example_db.py"); }

QByteArray FileBytes(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Runs SQL through the sqlite3 tool on the example database, read-only: one row a line,
// values separated by "|", NULL as an empty text.
QString Cli(const QString& SQL)
{
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("sqlite3"), {QStringLiteral("-bail"), QStringLiteral("-readonly"), ExampleDb(), SQL});
    EXPECT_TRUE(R.started) << "sqlite3 did not start";
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    QString Out = QString::fromUtf8(R.out);
    if (Out.endsWith(u'\n'))
        Out.chop(1);
    return Out;
}

// A cent amount as the tool prints it with printf('%.2f').
QString CentsText(qint64 Cents)
{
    const QString Sign = Cents < 0 ? QStringLiteral("-") : QString();
    Cents = std::llabs(Cents);
    return Sign + QStringLiteral("%1.%2").arg(Cents / 100).arg(Cents % 100, 2, 10, QLatin1Char('0'));
}

qint64 ToCents(double Amount) { return std::llround(Amount * 100); }

class ExampleDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(ExampleDb())) << "the build makes " << ExampleDb().toStdString();
        KM_REQUIRE_PROGRAM("sqlite3");
        Conn = std::make_unique<TKMConnection>();
        Conn->SetDBDrv(ddSQLite);
        Conn->SetDbEngine(dbtFireDAC);
        Conn->SetDatabase(ExampleDb());
        Conn->Open();
    }
    void TearDown() override
    {
        Data.reset();
        Conn.reset();
    }
    TDataSet& Query(const QString& SQL)
    {
        auto Q = std::make_unique<TKMQuery>();
        Q->SetSQL(SQL);
        return Open(std::move(Q));
    }
    TDataSet& Table(const QString& Name)
    {
        auto T = std::make_unique<TKMTable>();
        T->SetTableName(Name);
        return Open(std::move(T));
    }
    // Opens D on the connection; it replaces the data set opened before.
    TDataSet& Open(std::unique_ptr<TDataSet> D)
    {
        D->SetConnection(Conn.get());
        D->Open();
        Data = std::move(D);
        return *Data;
    }

    std::unique_ptr<TKMConnection> Conn;
    std::unique_ptr<TDataSet> Data;
};

} // namespace

TEST(ExampleDatabaseScript, WritesTheSameBytesOnEveryRunAsTheBuildDid)
{
    kmtest::ScratchDir Dir;
    for (const QString& Name : {QStringLiteral("a.sqlite"), QStringLiteral("b.sqlite")}) {
        const kmtest::ProcessResult R =
            kmtest::RunProcess(QStringLiteral("/usr/bin/python3"), {Script(), Dir.file(Name)});
        ASSERT_TRUE(R.started);
        ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    }
    const QByteArray A = FileBytes(Dir.file(QStringLiteral("a.sqlite")));
    const QByteArray B = FileBytes(Dir.file(QStringLiteral("b.sqlite")));
    ASSERT_TRUE(A.startsWith(QByteArray("SQLite format 3\0", 16)));
    EXPECT_LT(A.size(), 5 * 1024 * 1024);
    EXPECT_TRUE(A == B) << "two runs differ";
    EXPECT_TRUE(A == FileBytes(ExampleDb())) << "the build's database differs from a fresh run";
    // Written under a temporary name and renamed: nothing else is left in the folder.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("a.sqlite"), QStringLiteral("b.sqlite")}));
}

TEST_F(ExampleDatabase, RowCountsAndJoinTotalsAgreeWithTheSqliteTool)
{
    const struct {
        const char* Name;
        int AtLeast;
    } Sources[] = {{"customers", 100},          {"products", 30},        {"orders", 1000},
                   {"order_lines", 3000},       {"order_line_details", 3000},
                   {"order_totals", 1000},      {"customer_addresses", 100}};
    for (const auto& S : Sources) {
        const QString Name = QString::fromLatin1(S.Name);
        const int Count = Table(Name).RecordCount();
        EXPECT_EQ(QString::number(Count), Cli(QStringLiteral("SELECT COUNT(*) FROM ") + Name)) << S.Name;
        EXPECT_GE(Count, S.AtLeast) << S.Name;
    }

    // Sales per customer over the join of four tables: the decimal columns read through the
    // data set give back the line amount, and the amounts summed in cents give the tool's sums.
    const QString Join = QStringLiteral(
        "FROM customers c JOIN orders o ON o.customer_id = c.customer_id "
        "JOIN order_lines ol ON ol.order_id = o.order_id JOIN products p ON p.product_id = ol.product_id");
    const QString Amount = QStringLiteral("ROUND(ol.quantity * ol.unit_price * (1 - ol.discount), 2)");
    TDataSet& D = Query(QStringLiteral("SELECT c.customer_id, ol.quantity, ol.unit_price, ol.discount, %1 AS amount %2")
                            .arg(Amount, Join));
    EXPECT_EQ(D.FieldByName(QStringLiteral("unit_price")).DataType(), ftBCD);
    QMap<qint64, qint64> PerCustomer;
    qint64 Total = 0;
    int Lines = 0;
    for (D.First(); !D.Eof(); D.Next(), ++Lines) {
        const qint64 Id = D.FieldByName(QStringLiteral("customer_id")).AsLargeInt();
        const Currency Price = D.FieldByName(QStringLiteral("unit_price")).AsCurrency();
        const Currency Discount = D.FieldByName(QStringLiteral("discount")).AsCurrency();
        const qint64 Qty = D.FieldByName(QStringLiteral("quantity")).AsLargeInt();
        const qint64 Cents = ToCents(D.FieldByName(QStringLiteral("amount")).AsFloat());
        // quantity * price * (1 - discount) in ten-thousandths of ten-thousandths of a unit
        const qint64 Exact = Qty * Price.Scaled() * (Currency::Scale - Discount.Scaled());
        const qint64 Unit = Currency::Scale * Currency::Scale / 100;  // one cent
        EXPECT_LE(std::llabs(Exact - Cents * Unit), Unit / 2) << "customer " << Id << " line " << Lines;
        PerCustomer[Id] += Cents;
        Total += Cents;
    }
    QStringList Mine;
    for (auto It = PerCustomer.cbegin(); It != PerCustomer.cend(); ++It)
        Mine << QStringLiteral("%1|%2").arg(It.key()).arg(CentsText(It.value()));
    EXPECT_EQ(Mine.join(u'\n'),
              Cli(QStringLiteral("SELECT c.customer_id, printf('%.2f', SUM(%1)) %2 GROUP BY c.customer_id ORDER BY c.customer_id")
                      .arg(Amount, Join)));
    EXPECT_EQ(CentsText(Total), Cli(QStringLiteral("SELECT printf('%.2f', SUM(%1)) %2").arg(Amount, Join)));

    // The views give the same money: the order totals add up to net, tax and freight.
    TDataSet& T = Table(QStringLiteral("order_totals"));
    qint64 Net = 0, Grand = 0;
    for (T.First(); !T.Eof(); T.Next()) {
        const qint64 OrderNet = ToCents(T.FieldByName(QStringLiteral("net_amount")).AsFloat());
        const qint64 Tax = ToCents(T.FieldByName(QStringLiteral("tax_amount")).AsFloat());
        const qint64 Freight = T.FieldByName(QStringLiteral("freight")).AsCurrency().Scaled() / 100;
        const qint64 OrderTotal = ToCents(T.FieldByName(QStringLiteral("total_amount")).AsFloat());
        EXPECT_EQ(OrderNet + Tax + Freight, OrderTotal) << T.FieldByName(QStringLiteral("order_no")).AsString().toStdString();
        Net += OrderNet;
        Grand += OrderTotal;
    }
    EXPECT_EQ(Net, Total);
    EXPECT_EQ(CentsText(Grand), Cli(QStringLiteral("SELECT printf('%.2f', SUM(total_amount)) FROM order_totals")));
}

TEST_F(ExampleDatabase, TextsNullsAndDatesAgreeWithTheSqliteTool)
{
    // Every customer's texts, NULL read as an empty text as the tool prints it.
    const QStringList Columns{QStringLiteral("customer_no"), QStringLiteral("company"), QStringLiteral("contact_name"),
                              QStringLiteral("street"),      QStringLiteral("postal_code"), QStringLiteral("city"),
                              QStringLiteral("region"),      QStringLiteral("country"), QStringLiteral("email")};
    TDataSet& C = Query(QStringLiteral("SELECT customer_id, %1 FROM customers ORDER BY customer_id").arg(Columns.join(u',')));
    QStringList Rows;
    QMap<QString, int> Nulls;
    bool Cyrillic = false, AccentedLatin = false;
    for (C.First(); !C.Eof(); C.Next()) {
        QStringList Values{C.FieldByName(QStringLiteral("customer_id")).AsString()};
        for (const QString& Col : Columns) {
            const TField& F = C.FieldByName(Col);
            Nulls[Col] += F.IsNull() ? 1 : 0;
            Values << F.AsString();
        }
        Rows << Values.join(u'|');
        for (const QChar Ch : C.FieldByName(QStringLiteral("contact_name")).AsString()) {
            Cyrillic |= Ch.script() == QChar::Script_Cyrillic;
            AccentedLatin |= Ch.script() == QChar::Script_Latin && Ch.unicode() > 0x7F;
        }
    }
    EXPECT_EQ(Rows.join(u'\n'),
              Cli(QStringLiteral("SELECT customer_id, %1 FROM customers ORDER BY customer_id").arg(Columns.join(u','))));
    EXPECT_TRUE(Cyrillic);
    EXPECT_TRUE(AccentedLatin);
    QStringList NullCounts, CliNulls;
    for (const QString& Col : {QStringLiteral("company"), QStringLiteral("region"), QStringLiteral("email")}) {
        NullCounts << QString::number(Nulls[Col]);
        CliNulls << QStringLiteral("SUM(%1 IS NULL)").arg(Col);
        EXPECT_GT(Nulls[Col], 0) << Col.toStdString();
    }
    EXPECT_EQ(NullCounts.join(u'|'), Cli(QStringLiteral("SELECT %1 FROM customers").arg(CliNulls.join(u','))));

    // Order dates are dates spread over more than two years; open and cancelled orders have
    // no shipping date.
    TDataSet& O = Table(QStringLiteral("orders"));
    const TField& Ordered = O.FieldByName(QStringLiteral("order_date"));
    const TField& Shipped = O.FieldByName(QStringLiteral("shipped_date"));
    EXPECT_EQ(Ordered.DataType(), ftDate);
    QDate First, Last;
    int Unshipped = 0;
    for (O.First(); !O.Eof(); O.Next()) {
        const QDate D = Ordered.AsDate();
        ASSERT_TRUE(D.isValid());
        First = First.isValid() ? qMin(First, D) : D;
        Last = Last.isValid() ? qMax(Last, D) : D;
        if (Shipped.IsNull())
            ++Unshipped;
        else
            EXPECT_GE(Shipped.AsDate(), D);
    }
    EXPECT_EQ(QStringLiteral("%1|%2|%3").arg(First.toString(Qt::ISODate), Last.toString(Qt::ISODate)).arg(Unshipped),
              Cli(QStringLiteral("SELECT MIN(order_date), MAX(order_date), SUM(shipped_date IS NULL) FROM orders")));
    EXPECT_GT(First.daysTo(Last), 2 * 365);
    EXPECT_GT(Unshipped, 0);
}

TEST_F(ExampleDatabase, EveryProductPictureIsAnImage)
{
    TDataSet& P = Table(QStringLiteral("products"));
    const TField& Picture = P.FieldByName(QStringLiteral("picture"));
    EXPECT_TRUE(Picture.IsBlob());
    int Pictures = 0, Missing = 0;
    for (P.First(); !P.Eof(); P.Next()) {
        const std::string Sku = P.FieldByName(QStringLiteral("sku")).AsString().toStdString();
        if (Picture.IsNull()) {
            ++Missing;
            continue;
        }
        const QByteArray Bytes = Picture.AsBytes();
        const QImage Img = QImage::fromData(Bytes);
        ASSERT_FALSE(Img.isNull()) << Sku;
        EXPECT_GE(Img.width(), 32) << Sku;
        EXPECT_LE(Img.width(), 1024) << Sku;
        EXPECT_GE(Img.height(), 32) << Sku;
        EXPECT_LE(Img.height(), 1024) << Sku;
        // A drawing, not a blank: more than a handful of colours.
        QSet<QRgb> Colours;
        for (int Y = 0; Y < Img.height(); Y += 3)
            for (int X = 0; X < Img.width(); X += 3)
                Colours.insert(Img.pixel(X, Y));
        EXPECT_GT(Colours.size(), 8) << Sku;
        ++Pictures;
    }
    EXPECT_GE(Pictures, 30);
    EXPECT_EQ(QStringLiteral("%1|%2").arg(Pictures).arg(Missing),
              Cli(QStringLiteral("SELECT COUNT(picture), SUM(picture IS NULL) FROM products")));
}

TEST_F(ExampleDatabase, CustomersHaveSeveralOrdersAndAddressBlocks)
{
    // The grouped list and the invoices want customers with several orders of several lines.
    TDataSet& N = Query(QStringLiteral("SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id HAVING COUNT(*) >= 3"));
    EXPECT_GE(N.RecordCount(), 40);
    TDataSet& L = Query(QStringLiteral("SELECT COUNT(*) AS n FROM order_totals WHERE line_count >= 5"));
    EXPECT_GE(L.Fields()[0].AsInteger(), 100);

    // Labels: every address block holds the addressee, the street and the town line.
    TDataSet& A = Table(QStringLiteral("customer_addresses"));
    for (A.First(); !A.Eof(); A.Next()) {
        const QStringList Block = A.FieldByName(QStringLiteral("address_block")).AsString().split(u'\n');
        const std::string No = A.FieldByName(QStringLiteral("customer_no")).AsString().toStdString();
        ASSERT_GE(Block.size(), 3) << No;
        EXPECT_EQ(Block.first(), A.FieldByName(QStringLiteral("addressee")).AsString()) << No;
        EXPECT_TRUE(Block.contains(A.FieldByName(QStringLiteral("street")).AsString())) << No;
        EXPECT_FALSE(Block.contains(QString())) << No;
    }
}

// The table "reports" holds every example template of examples/reports, byte for byte, under its
// file name without extension.
TEST(ExampleDatabaseReports, TableHoldsTheExampleTemplates)
{
    ASSERT_TRUE(QFile::exists(ExampleDb()));
    KM_REQUIRE_PROGRAM("sqlite3");
    const QDir Folder(kmtest::SourceDir() + QStringLiteral("/examples/reports"));
    const QStringList Files = Folder.entryList({QStringLiteral("*.dtt")}, QDir::Files, QDir::Name);
    ASSERT_EQ(Files.size(), 5);
    QStringList Expected;
    for (const QString& F : Files)
        Expected << QFileInfo(F).completeBaseName() + QLatin1Char('|') +
                        QString::fromLatin1(FileBytes(Folder.filePath(F)).toHex().toUpper());
    EXPECT_EQ(Cli(QStringLiteral("SELECT Name, hex(ReportContent) FROM reports ORDER BY ID")).split(u'\n'), Expected);
}

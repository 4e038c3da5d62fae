// Painting one screen of the data grid over an SQLite table of 1,000 and 1,000,000 rows, at
// the top and at the end: the grid reads only the rows it shows, so a paint costs the same
// whatever the row count. A second table adds a column of PNG pictures, decoded for every cell
// that shows one.
#include "KMDBGrid.h"

#include "kmSqlConnection.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Members go in reverse order of declaration: the grid first, then the source, the query and the
// connection that they were given as raw pointers, and last the folder with the database file.
// Keep this order when adding a member.
struct TFixture {
    QTemporaryDir Dir;
    std::unique_ptr<TKMConnection> Conn;
    std::unique_ptr<TKMQuery> Query;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<TKMDBGrid> Grid;
};

// Fills the file through a plain Qt connection, then opens it again through the classes the grid
// works with. AtEnd moves the query to its last record before the grid is attached.
std::unique_ptr<TFixture> MakeGrid(int Rows, bool AtEnd, bool Pictures = false)
{
    auto F = std::make_unique<TFixture>();
    const QString File = F->Dir.filePath(QStringLiteral("bench.db"));
    {
        // The inner block ends the lives of Db and Q before removeDatabase() below; Qt warns about
        // a connection still in use if a handle or query is left.
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbgrid_bench_fill"));
        Db.setDatabaseName(File);
        Db.open();
        QSqlQuery Q(Db);
        Q.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30), amount NUMERIC(10,2), d DATE)"));
        // The recursive part counts g from 1 to Rows, so SQLite makes all rows in one statement.
        // Row 1000 becomes 'customer 23' (1000 % 977), amount 250 and date 2020-01-01 (1000 % 1000
        // = 0 days added).
        Q.exec(QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %1) "
                              "INSERT INTO t SELECT g, 'customer ' || (g % 977), g * 0.25, "
                              "date('2020-01-01', '+' || (g % 1000) || ' days') FROM s").arg(Rows));
        if (Pictures) {
            QImage Pic(200, 100, QImage::Format_RGB32);
            Pic.fill(Qt::darkCyan);
            QByteArray Png;
            QBuffer B(&Png);
            B.open(QIODevice::WriteOnly);
            Pic.save(&B, "png");
            Q.exec(QStringLiteral("ALTER TABLE t ADD COLUMN pic BLOB"));
            Q.prepare(QStringLiteral("UPDATE t SET pic = ?"));
            Q.addBindValue(Png);
            Q.exec();
        }
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dbgrid_bench_fill"));
    F->Conn = std::make_unique<TKMConnection>();
    F->Conn->SetDBDrv(ddSQLite);
    F->Conn->SetDatabase(File);
    F->Conn->Open();
    F->Query = std::make_unique<TKMQuery>();
    F->Query->SetConnection(F->Conn.get());
    F->Query->SetSQL(Pictures ? QStringLiteral("SELECT id, name, amount, d, pic FROM t ORDER BY id")
                              : QStringLiteral("SELECT id, name, amount, d FROM t ORDER BY id"));
    F->Query->Open();
    if (AtEnd)
        F->Query->Last();
    F->Source = std::make_unique<TDataSource>();
    F->Source->SetDataSet(F->Query.get());
    F->Grid = std::make_unique<TKMDBGrid>();
    F->Grid->resize(1024, 768);
    F->Grid->SetDataSource(F->Source.get());
    F->Grid->show();
    // Pending show and layout events are handled here, as the callers read the viewport's size
    // right after and the timed loop should hold only painting.
    QApplication::processEvents();
    return F;
}

void BM_DBGridPaintScreen(benchmark::State& State)
{
    auto F = MakeGrid(int(State.range(0)), State.range(1) != 0);
    // One image serves every iteration, so its allocation isn't timed; the premultiplied format is
    // one that Qt's raster painting handles fast.
    QImage Img(F->Grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        QPainter P(&Img);
        F->Grid->viewport()->render(&P);
    }
    State.counters["rows"] = double(State.range(0));
    State.counters["shown"] = double(F->Grid->DataLink()->RecordCount());
}
BENCHMARK(BM_DBGridPaintScreen)
    ->Args({1000, 0})->Args({1000000, 0})->Args({1000000, 1})
    ->ArgNames({"rows", "end"})->Unit(benchmark::kMillisecond);

// The same loop over the table with pictures, from the top only; the picture column needs its own
// query text in MakeGrid.
void BM_DBGridPaintPictureScreen(benchmark::State& State)
{
    auto F = MakeGrid(int(State.range(0)), false, true);
    F->Grid->Zoom(true);
    QImage Img(F->Grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        QPainter P(&Img);
        F->Grid->viewport()->render(&P);
    }
    State.counters["shown"] = double(F->Grid->DataLink()->RecordCount());
}
BENCHMARK(BM_DBGridPaintPictureScreen)->Arg(1000)->ArgName("rows")->Unit(benchmark::kMillisecond);

} // namespace

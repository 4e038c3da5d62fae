// The expression builder at scale: opening the data set fields tab for a table of 1,000 columns
// (listing them, measuring and drawing the owner-drawn items) and the syntax check that OK runs
// on a print script of 100 KB.
#include "ExprFrm.h"
#include "kmCalculator.h"
#include "kmDBDataSet.h"
#include "kmSqlConnection.h"

#include <QApplication>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ExprBuilderFieldsTab1000Columns(benchmark::State& State)
{
    QTemporaryDir Dir;
    const QString Db = Dir.filePath(QStringLiteral("wide.sqlite"));
    QStringList Cols;
    for (int I = 0; I < 1000; ++I)
        Cols << (I % 3 == 0 ? QStringLiteral("COLUMN_%1 varchar(40)") : QStringLiteral("COLUMN_%1 integer")).arg(I);
    QProcess P;
    P.start(QStringLiteral("sqlite3"), {Db, QStringLiteral("create table W (%1);").arg(Cols.join(u','))});
    if (!P.waitForFinished() || P.exitCode() != 0) {
        State.SkipWithError("sqlite3 could not create the table");
        return;
    }
    TKMConnection Conn;
    Conn.SetDBDrv(ddSQLite);
    Conn.SetDbEngine(dbtFireDAC);
    Conn.SetDatabase(Db);
    TKMQuery Q;
    Q.SetConnection(&Conn);
    Q.SetSQL(QStringLiteral("select * from W"));
    Q.Open();
    TExprFrm F;
    F.DS = &Q;
    F.resize(700, 560);
    F.show();
    QApplication::processEvents();
    for (auto _ : State) {
        F.SetActivePage(0);
        F.SetActivePage(1);
        // Measured and drawn: the visible items are painted into a picture.
        const QPixmap Shot = F.ItemList->grab();
        benchmark::DoNotOptimize(Shot.cacheKey());
        if (F.ItemList->count() != 1000)
            State.SkipWithError("the fields tab does not list 1,000 columns");
    }
}
BENCHMARK(BM_ExprBuilderFieldsTab1000Columns)->Unit(benchmark::kMillisecond);

void BM_ExprBuilderSyntaxCheck100KB(benchmark::State& State)
{
    QString Script;
    for (int I = 0; Script.size() < 100 * 1024; ++I)
        Script += QStringLiteral("// line %1\r\nVARIABLES.TOTAL := VARIABLES.TOTAL + dataset_field_val(1, 'AMOUNT') * %1;\r\n"
                                 "VISIBLE := iif(dataset_field_is_null(1, 'NOTE'), 0, length(upper('x%1')) > 2);\r\n")
                      .arg(I);
    // The names the builder adds for a print script of a report with the variable TOTAL.
    const QString Ids = TExprFrm::ReportIdentifiers() + QStringLiteral("LEFT,TOP,HEIGHT,WIDTH,VISIBLE,TOTAL,");
    for (auto _ : State) {
        QString Err;
        qint32 Pos = 0, Len = 0;
        const bool Ok = CheckExpressionSyntax(Script, ctKmReport, Ids, false, Err, Pos, Len);
        if (!Ok)
            State.SkipWithError(Err.toUtf8().constData());
    }
    State.SetBytesProcessed(qint64(State.iterations()) * Script.size() * 2);
}
BENCHMARK(BM_ExprBuilderSyntaxCheck100KB)->Unit(benchmark::kMillisecond);

} // namespace

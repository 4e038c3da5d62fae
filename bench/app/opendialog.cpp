// The open database dialog at scale, with 254 registered databases and 500 ODBC data sources of
// the user: creating and showing the dialog, and one full repaint of the attribute grid (every
// cell drawn rebuilds the whole description from the controls) for 10, 20 and 40 grid rows.
// Each is to stay under 100 ms.
#include "KMListBox.h"
#include "Open.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmButtonGroup.h"
#include "kmCombobox.h"
#include "kmDBConnection.h"
#include "kmODBCUtils.h"
#include "kmStringGrid.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A settings folder, an odbc.ini with 500 data sources and a main window with 254 databases,
// made once for the program run.
struct TBenchWorld {
    QTemporaryDir Dir;
    TForm1* Form = nullptr;
    TBenchWorld()
    {
        qputenv("XDG_CONFIG_HOME", Dir.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
        // Short names: unixODBC hands out the names of the data sources from one buffer of about
        // 4 KB, so longer names would cut the list short.
        QFile Ini(Dir.filePath(QStringLiteral("odbc.ini")));
        if (Ini.open(QIODevice::WriteOnly)) {
            for (int I = 0; I < 500; ++I)
                Ini.write(QStringLiteral("[DS%1]\nDriver = SQLite3\nDatabase = /tmp/bench_%1.db\n\n")
                              .arg(I)
                              .toUtf8());
            Ini.close();
        }
        qputenv("ODBCINI", Ini.fileName().toLocal8Bit());
        Form = new TForm1();
        TDBConnectionInfoList* L = Form->DBConnectionInfoList;
        L->SetMaxCount(254);
        while (L->Count() < 254) {
            TConnectionAttrs A;
            A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
            A.SetParamValue(cprName, QStringLiteral("Bench database %1").arg(L->Count()));
            A.SetParamValue(cprServer, QStringLiteral("host%1").arg(L->Count()));
            A.SetParamValue(cprDatabase, QStringLiteral("db"));
            L->Insert(L->Count(), &A);
        }
    }
};

TBenchWorld& World()
{
    static TBenchWorld W;
    return W;
}

void BM_OpenDialogCreateAndShow(benchmark::State& State)
{
    World();
    QStringList DSN;
    GetDSNList(DSN);
    if (DSN.size() < 500)
        State.SkipWithError(QStringLiteral("%1 data sources listed, not 500").arg(DSN.size()).toStdString().c_str());
    for (auto _ : State) {
        TOpenFrm F;
        F.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(F.PathEdit->count());
    }
}
BENCHMARK(BM_OpenDialogCreateAndShow)->Unit(benchmark::kMillisecond);

// The part of the above that lists the 500 data sources through the driver manager.
void BM_OpenDialogDataSourceList(benchmark::State& State)
{
    World();
    for (auto _ : State) {
        QStringList DSN;
        GetDSNList(DSN);
        benchmark::DoNotOptimize(DSN.size());
    }
}
BENCHMARK(BM_OpenDialogDataSourceList)->Unit(benchmark::kMillisecond);

void BM_OpenDialogGridRepaint(benchmark::State& State)
{
    World();
    const int Rows = int(State.range(0));
    TOpenFrm F;
    F.resize(640, 900);
    F.GrpInterface->SetItemIndex(1);
    F.ADOBtnClick(F.GrpInterface);
    F.LstDBType->SetItemIndex(F.LstDBType->IndexOf(QStringLiteral("PostgreSQL")));
    F.show();
    QApplication::processEvents();
    // Further rows of named attributes up to the count asked for.
    const int Have = F.grdConParams->RowCount();
    if (Rows > Have) {
        F.grdConParams->SetRowCount(Rows);
        for (int R = Have; R < Rows; ++R) {
            F.grdConParams->SetCells(0, R, QStringLiteral("Custom%1").arg(R));
            F.grdConParams->SetCells(1, R, QStringLiteral("value %1").arg(R));
        }
    } else {
        F.grdConParams->SetRowCount(Rows);
    }
    F.grdConParams->setFixedHeight(Rows * 19 + 4);
    QApplication::processEvents();
    for (auto _ : State)
        F.grdConParams->viewport()->repaint();
    State.counters["rows"] = Rows;
    State.SetComplexityN(Rows);
}
BENCHMARK(BM_OpenDialogGridRepaint)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

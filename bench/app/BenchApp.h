#pragma once
// What the program's benchmarks share: a settings folder of their own, the report of a designer
// window, a SQLite table of many rows, and the main window in English.
#include "KMReport.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmDesignerHost.h"
#include "kmLang.h"
#include "kmPreviewHost.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace benchapp {

// Everything the program keeps goes to a folder of its own (XDG_CONFIG_HOME of this process and
// of the programs it starts).
struct TBenchConfig {
    QTemporaryDir Dir;
    TBenchConfig()
    {
        qputenv("XDG_CONFIG_HOME", Dir.path().toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path());
    }
};

// The program's report for a designer window: settings in a folder of their own, message boxes
// answered by script, no main window behind the designer, and not its first opening (which shows
// a help page).
struct TDesignerReport {
    TBenchConfig Config;
    TPromptScript Script;
    TKMReport Report;
    TDesignerReport()
    {
        InstallPromptServices();
        MainReport = &Report;
        DesignerHost = nullptr;
        DesignerOpenCount = 1;
    }
    ~TDesignerReport() { MainReport = nullptr; }
    TDesignerReport(const TDesignerReport&) = delete;
    TDesignerReport& operator=(const TDesignerReport&) = delete;
};

// A SQLite file "rows.db" in Dir with a table t (id, name, amount, day) of Rows rows; NameType
// is the declared type of the name column.
inline QString SQLiteRowFile(const QTemporaryDir& Dir, int Rows, const char* NameType)
{
    const QString File = Dir.filePath(QStringLiteral("rows.db"));
    TKMConnection C;
    C.SetDBDrv(ddSQLite);
    C.SetDatabase(File);
    C.Open();
    C.ExecSQL(QStringLiteral("create table t (id integer primary key, name %1, amount numeric, day date)")
                  .arg(QLatin1String(NameType)));
    C.StartTransaction();
    C.ExecSQL(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                             "insert into t select i, 'row ' || i, i * 0.25, date('2000-01-01', '+' || (i % 9000) || ' days') "
                             "from n")
                  .arg(Rows));
    C.Commit();
    C.Close();
    return File;
}

// The main window of 1000 x 700 shown in English, with the build's program folder (for its
// language pack).
inline std::unique_ptr<TForm1> EnglishMainWindow()
{
    SetProgramFolder(QFileInfo(QStringLiteral(KM_PROGRAM_FILE)).path());
    qint32 English = 0;
    LoadLanguagePack(false, English);
    auto Form = std::make_unique<TForm1>();
    Form->resize(1000, 700);
    Form->show();
    QApplication::processEvents();
    return Form;
}

} // namespace benchapp

// Starting the sibling database tool DBNovix: the command lines for the report's connection,
// query and table, each run against a stub program that records its arguments and the SQL file
// it is given; the SQL file's name, permissions and life; a tool that is not configured.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "AppIdentity.h"
#include "AppTestSupport.h"
#include "GetFile.h"
#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "Prompt.h"
#include "TCustomComboBox.h"
#include "Unit1.h"
#include "kmCombobox.h"
#include "kmUserPath.h"
#include "kmDBConnection.h"
#include "kmFileUtils.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmStringGrid.h"
#include "kmSQLSynEdit.h"
#include "kmSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Records each start beside itself: the arguments (NUL-separated) and a copy of the SQL file
// with its permissions; the arguments file is written last.
const char* StubScript = R"(#!/bin/sh
rec="$(dirname "$0")/rec.$$"
: > "$rec.tmp"
for a in "$@"; do printf '%s\0' "$a" >> "$rec.tmp"; done
for a in "$@"; do
  case "$a" in
    /SQLFile=*) f="${a#/SQLFile=}"; cp "$f" "$rec.sql"; stat -c %a "$f" > "$rec.mode";;
  esac
done
mv "$rec.tmp" "$rec.args"
)";

const QString Password = QStringLiteral("s3cret-pw");

struct TStart {
    QStringList Args;
    QByteArray Sql;   // the SQL file's content as the tool read it
    QString Mode;     // its permissions
};

class DBNovix : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        // The temporary folder of this test alone.
        FOldTmp = qgetenv("TMP");
        qputenv("TMP", Temp.path().toLocal8Bit());
        ASSERT_EQ(GetTempFolder(), Temp.path() + u'/');
        Tool9 = MakeTool(QStringLiteral("dbnovix-9.0.2"));
        Tool8 = MakeTool(QStringLiteral("dbnovix-8.4"));
    }
    void TearDown() override
    {
        delete Form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (FOldTmp.isNull())
            qunsetenv("TMP");
        else
            qputenv("TMP", FOldTmp);
        SetProgramFolder(QString());
    }
    QString MakeTool(const QString& Name)
    {
        const QString Path = Tools.filePath(Name);
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(StubScript);
        F.close();
        F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return Path;
    }
    static void SetToolPath(const QString& Path)
    {
        TkmSettingsStore Store;
        if (Path.isEmpty())
            Store.DeleteValue(QStringLiteral("Locations"), QStringLiteral("Database Novix Pro"));
        else
            Store.WriteString(QStringLiteral("Locations"), QStringLiteral("Database Novix Pro"), Path);
        Store.Flush();
    }
    TForm1* Open()
    {
        Form = new TForm1();
        Form->resize(1000, 700);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        EXPECT_TRUE(apptest::WaitForStart(Form));
        // The data set tab, where the tool button is.
        Form->DesignTabs->setCurrentIndex(1);
        EXPECT_TRUE(QTest::qWaitFor([this] { return Form->DSCombo->isVisible(); }, 5000));
        return Form;
    }
    // The report's data set: the connection, its kind and the editor's SQL or the table name.
    void Describe(const TConnectionAttrs& A, TkmDatasetType Type, const QString& Sql, const QString& Table)
    {
        TkmReportDataOptions* DO = MainReport->DataOptions();
        DO->SetDataSourceType(rdstDB);
        DO->SetConnectionAttrs(&A);
        // As a report's loading does: the database combo shows the report's connection.
        Form->ShowReportConnection();
        DO->SetDatasetType(Type);
        Form->DSMemo->setText(Sql);
        Form->CmbTableName->addItem(Table);
        Form->CmbTableName->setCurrentText(Table);
    }
    // The records of the starts so far, removed once read.
    QList<TStart> TakeStarts()
    {
        QList<TStart> Starts;
        for (const QFileInfo& I : QDir(Tools.path()).entryInfoList({QStringLiteral("rec.*.args")}, QDir::Files)) {
            const QString Base = I.absoluteFilePath().chopped(5);
            TStart S;
            const QByteArray Raw = apptest::FileBytes(I.absoluteFilePath());
            for (const QByteArray& A : Raw.split('\0'))
                if (!A.isEmpty())
                    S.Args << QString::fromUtf8(A);
            S.Sql = apptest::FileBytes(Base + QStringLiteral(".sql"));
            S.Mode = QString::fromUtf8(apptest::FileBytes(Base + QStringLiteral(".mode"))).trimmed();
            for (const char* Ext : {".args", ".sql", ".mode"})
                QFile::remove(Base + QLatin1String(Ext));
            Starts << S;
        }
        return Starts;
    }
    // Whether a started stub tool still runs: the program's start has returned once the tool
    // runs, so a start shows either here or in its record.
    bool StubRunning() const
    {
        const QByteArray Folder = Tools.path().toLocal8Bit();
        for (const QString& Pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!Pid.front().isDigit())
                continue;
            QFile Cmd(QStringLiteral("/proc/%1/cmdline").arg(Pid));
            if (Cmd.open(QIODevice::ReadOnly) && Cmd.readAll().contains(Folder))
                return true;
        }
        return false;
    }
    // Waits until every start of the tool so far has written its record.
    bool StartsRecorded() const { return QTest::qWaitFor([this] { return !StubRunning(); }, 15000); }
    // Waits for exactly one start of the tool and gives its record.
    TStart OneStart()
    {
        QList<TStart> Starts;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !QDir(Tools.path()).entryList({QStringLiteral("rec.*.args")}).isEmpty(); }, 15000));
        EXPECT_TRUE(StartsRecorded());
        Starts = TakeStarts();
        EXPECT_EQ(Starts.size(), 1);
        return Starts.value(0);
    }
    // The data set tab's tool button, which the report's database enables.
    void ClickToolButton()
    {
        KM_PRESS(Form, "OpenDSDBNBtn");
    }
    bool NoStart()
    {
        EXPECT_TRUE(StartsRecorded());
        return TakeStarts().isEmpty();
    }

    apptest::TConfigDir Config;
    QTemporaryDir Temp;
    QTemporaryDir Tools;
    QString Tool9, Tool8;
    TForm1* Form = nullptr;

private:
    QByteArray FOldTmp;
};

void PostgresAttrs(TConnectionAttrs& A)
{
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    A.SetParamValue(cprName, QStringLiteral("Sales"));
    A.SetParamValue(cprServer, QStringLiteral("dbhost"));
    A.SetParamValue(cprPort, QStringLiteral("5433"));
    A.SetParamValue(cprDatabase, QStringLiteral("sales"));
    A.SetParamValue(cprUserName, QStringLiteral("anna"));
    A.SetParamValue(cprPassword, Password);
}

void SqliteAttrs(TConnectionAttrs& A, const QString& File)
{
    A.Initialize(dbtFireDAC, ddSQLite, dntFile);
    A.SetParamValue(cprName, QStringLiteral("Local"));
    A.SetParamValue(cprDatabase, File);
    A.SetParamValue(cprPassword, Password);
}

TEST_F(DBNovix, CommandLinesOfTheReportsData)
{
    Open();
    const QString Blanks = Temp.filePath(QStringLiteral("my reports/data base.sqlite"));
    const QString Cyrillic = QStringLiteral("select 'Größe', 'Привіт' as x\nfrom t\n");
    const QString Head = QStringLiteral("/dbinterface=") + DbEngineToStr(dbtFireDAC);
    const QString PgDriver = QStringLiteral("/SrcDBDriver=") + DBDrvToStr(ddPGSQL);
    const QString SqliteDriver = QStringLiteral("/SrcDBDriver=") + DBDrvToStr(ddSQLite);
    // The client library that the description names by default (where the machine has one).
    TConnectionAttrs PgDefaults, SqliteDefaults;
    PostgresAttrs(PgDefaults);
    SqliteAttrs(SqliteDefaults, Blanks);
    const QString PgVendor = QStringLiteral("/SrcVendorLibrary=") + PgDefaults.GetParamValue(cprVendorLib);
    const QString SqliteVendor = QStringLiteral("/SrcVendorLibrary=") + SqliteDefaults.GetParamValue(cprVendorLib);

    const struct {
        const char* Label;
        bool Server; // the PostgreSQL server, else the SQLite file with blanks
        TkmDatasetType Type;
        QString Sql;
        QString Table;
        QString Tool;
        QStringList Expected; // "<SQL>" stands for the SQL file's option
    } Cases[] = {
        {"server report, tool 9", true, rdstTable, QString(), QStringLiteral("orders"), Tool9,
         {QStringLiteral("/opendb"), Head, QStringLiteral("/db=sales"), QStringLiteral("/SrcDBKind=DSN"), PgDriver,
          QStringLiteral("/SrcDBUserName=anna"), QStringLiteral("/SrcServer=dbhost"), QStringLiteral("/SrcPort=5433"),
          PgVendor, QStringLiteral("/TableName=orders")}},
        {"server report, tool 8", true, rdstTable, QString(), QStringLiteral("orders"), Tool8,
         {QStringLiteral("/opendb"), Head, QStringLiteral("/db=sales"), QStringLiteral("/SrcDBKind=DSN"), PgDriver,
          QStringLiteral("/SrcDBUserName=anna"), QStringLiteral("/TableName=orders")}},
        {"database path with blanks", false, rdstTable, QString(), QStringLiteral(" t1 "), Tool9,
         {QStringLiteral("/opendb"), Head, QStringLiteral("/db=") + Blanks, QStringLiteral("/SrcDBKind=FILE"),
          SqliteDriver, SqliteVendor, QStringLiteral("/TableName=t1")}},
        {"query", false, rdstQuery, Cyrillic, QStringLiteral("ignored"), Tool9,
         {QStringLiteral("/opendb"), Head, QStringLiteral("/db=") + Blanks, QStringLiteral("/SrcDBKind=FILE"),
          SqliteDriver, SqliteVendor, QStringLiteral("/ExecuteQuery"), QStringLiteral("<SQL>")}},
        {"query without SQL text", true, rdstQuery, QStringLiteral("  \n "), QStringLiteral("orders"), Tool8,
         {QStringLiteral("/opendb"), Head, QStringLiteral("/db=sales"), QStringLiteral("/SrcDBKind=DSN"), PgDriver,
          QStringLiteral("/SrcDBUserName=anna")}},
    };
    TPromptScript Prompts;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Label);
        SetToolPath(C.Tool);
        TConnectionAttrs Attrs;
        if (C.Server)
            PostgresAttrs(Attrs);
        else
            SqliteAttrs(Attrs, Blanks);
        Describe(Attrs, C.Type, C.Sql, C.Table);
        ClickToolButton();
        const TStart S = OneStart();
        QStringList Expected = C.Expected;
        Expected.removeAll(QStringLiteral("/SrcVendorLibrary="));
        const qsizetype SqlAt = Expected.indexOf(QStringLiteral("<SQL>"));
        if (SqlAt >= 0) {
            ASSERT_FALSE(Form->TempSQLFile().isEmpty());
            Expected[SqlAt] = QStringLiteral("/SQLFile=") + Form->TempSQLFile();
            EXPECT_EQ(QString::fromUtf8(S.Sql), Cyrillic);
            EXPECT_EQ(S.Mode, QStringLiteral("600"));
        } else {
            EXPECT_TRUE(Form->TempSQLFile().isEmpty());
        }
        EXPECT_EQ(S.Args, Expected) << S.Args.join(QStringLiteral(" | ")).toStdString() << "\n"
                                    << Expected.join(QStringLiteral(" | ")).toStdString();
        for (const QString& A : S.Args)
            EXPECT_FALSE(A.contains(Password)) << A.toStdString();
    }
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

TEST_F(DBNovix, SqlFileIsPrivateRandomAndGoesAtTheNextStartAndAtExit)
{
    // Another user's link under the name the file once had, pointing at a file of the user's.
    const QString Victim = Tools.filePath(QStringLiteral("victim.txt"));
    {
        QFile F(Victim);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("keep me\n");
    }
    const QString Planted = Temp.filePath(QStringLiteral("~rptsql.tmp"));
    ASSERT_TRUE(QFile::link(Victim, Planted));

    SetToolPath(Tool9);
    Open();
    TConnectionAttrs Attrs;
    SqliteAttrs(Attrs, Temp.filePath(QStringLiteral("a.sqlite")));
    Describe(Attrs, rdstQuery, QStringLiteral("select 1"), {});
    ClickToolButton();
    const TStart First = OneStart();
    const QString File1 = Form->TempSQLFile();
    ASSERT_FALSE(File1.isEmpty());
    EXPECT_EQ(QFileInfo(File1).path(), Temp.path());
    EXPECT_TRUE(QFileInfo(File1).fileName().contains(QRegularExpression(QStringLiteral("^kmrptsql-\\w{6}\\.sql$"))))
        << File1.toStdString();
    struct stat St {};
    ASSERT_EQ(lstat(QFile::encodeName(File1).constData(), &St), 0);
    EXPECT_TRUE(S_ISREG(St.st_mode));
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    EXPECT_EQ(First.Sql, QByteArray("select 1\n"));

    // The next start removes the file of the last one and writes a new one.
    Form->DSMemo->setText(QStringLiteral("select 2"));
    ClickToolButton();
    const TStart Second = OneStart();
    EXPECT_FALSE(QFileInfo::exists(File1));
    const QString File2 = Form->TempSQLFile();
    EXPECT_NE(File2, File1);
    EXPECT_TRUE(QFileInfo::exists(File2));
    EXPECT_EQ(Second.Sql, QByteArray("select 2\n"));

    // The planted link and its target are untouched.
    EXPECT_TRUE(QFileInfo(Planted).isSymLink());
    EXPECT_EQ(apptest::FileBytes(Victim), QByteArray("keep me\n"));

    // The end of the program removes the last file.
    delete Form;
    Form = nullptr;
    EXPECT_FALSE(QFileInfo::exists(File2));
    EXPECT_TRUE(QFileInfo(Planted).isSymLink());
    EXPECT_EQ(QDir(Temp.path()).entryList({QStringLiteral("kmrptsql-*")}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(DBNovix, MissingToolIsAskedForAndTheTypedPathIsUsedOnce)
{
    SetToolPath(Tools.filePath(QStringLiteral("gone/dbnovix")));
    Open();
    TConnectionAttrs Attrs;
    PostgresAttrs(Attrs);
    Describe(Attrs, rdstTable, QString(), QStringLiteral("orders"));
    TPromptScript Prompts;

    // Cancel: nothing starts, nothing is shown.
    int Dialogs = 0;
    apptest::WhenShown<TFileFrm>([&](TFileFrm* F) {
        ++Dialogs;
        F->CancelBtn->click();
    });
    ClickToolButton();
    EXPECT_EQ(Dialogs, 1);
    EXPECT_TRUE(NoStart());
    EXPECT_TRUE(Prompts.Shown().isEmpty());

    // A typed path starts the tool once, with the dialog asked once.
    apptest::WhenShown<TFileFrm>([&](TFileFrm* F) {
        ++Dialogs;
        F->FileEdit->setEditText(Tool9);
        F->OkBtn->click();
    });
    ClickToolButton();
    EXPECT_EQ(Dialogs, 2);
    const TStart S = OneStart();
    EXPECT_EQ(S.Args.value(0), QStringLiteral("/opendb"));
    EXPECT_TRUE(S.Args.contains(QStringLiteral("/SrcServer=dbhost"))); // the typed tool's version 9
    EXPECT_TRUE(Prompts.Shown().isEmpty());

    // It is not kept: the next start asks again, and the settings still name the old path.
    apptest::WhenShown<TFileFrm>([&](TFileFrm* F) {
        ++Dialogs;
        F->CancelBtn->click();
    });
    ClickToolButton();
    EXPECT_EQ(Dialogs, 3);
    EXPECT_TRUE(NoStart());
    delete Form;
    Form = nullptr;
    TkmSettingsStore Store;
    EXPECT_EQ(Store.ReadString(QStringLiteral("Locations"), QStringLiteral("Database Novix Pro"), {}),
              Tools.filePath(QStringLiteral("gone/dbnovix")));
}

TEST_F(DBNovix, NewAndEditFromTheReportMenu)
{
    SetToolPath(Tool9);
    Open();
    TkmReportRepository* Repository = Form->SelectedRepository();
    ASSERT_NE(Repository, nullptr);
    ASSERT_TRUE(Repository->IsFolder());
    TPromptScript Prompts;

    // "New in DBNovix...": No starts nothing, Yes starts the tool empty.
    Prompts.Answer(IDNO);
    KM_PRESS(Form, "NNewDBNovix");
    EXPECT_TRUE(NoStart());
    Prompts.Answer(IDYES);
    KM_PRESS(Form, "NNewDBNovix");
    EXPECT_EQ(OneStart().Args, QStringList());

    // "Edit in DBNovix...": the template file of the selected report of a folder repository.
    const QString Name = QFileInfo(Form->GetRepFileName(Form->Grid->Row())).completeBaseName();
    ASSERT_FALSE(Name.isEmpty());
    Prompts.Answer(IDYES);
    KM_PRESS(Form, "NEditDBNovix");
    EXPECT_EQ(OneStart().Args, QStringList{AppendBackslash(Repository->DirectoryName()) + Name + QStringLiteral(".dtt")});
    ASSERT_EQ(Prompts.Shown().size(), 3);
    for (const auto& P : Prompts.Shown())
        EXPECT_EQ(P.Icon, MB_ICONQUESTION);

    // With editing disabled both refuse with the message and start nothing.
    Settings.CanEdit = false;
    Form->UpdateEditingState();
    Prompts.Answer(IDOK);
    Prompts.Answer(IDOK);
    KM_PRESS(Form, "NNewDBNovix");
    KM_PRESS(Form, "NEditDBNovix");
    EXPECT_TRUE(NoStart());
    ASSERT_EQ(Prompts.Shown().size(), 5);
    EXPECT_EQ(Prompts.Shown().at(3).Icon, MB_ICONWARNING);
    Settings.CanEdit = true;
}

} // namespace

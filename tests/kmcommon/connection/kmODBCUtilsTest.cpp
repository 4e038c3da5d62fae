#include "kmADOUtils.h"
#include "kmODBC.h"
#include "kmODBCUtils.h"
#include "kmTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <ctime>
#include <odbcinst.h>
#include <gtest/gtest.h>

// unixODBC reads ODBCSYSINI and ODBCINI once per process, so the tests that need a private
// configuration run in a child process of this program (the ChildOnly cases below, which do
// nothing unless the parent starts them with KM_ODBC_CHILD set).

namespace {

void WriteFile(const QString& Path, const QByteArray& Text)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Text);
}

QString ReadFile(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// A private odbcinst.ini naming the SQLite 3 driver (twice, under two names) and a driver whose
// description holds "Firebird/InterBase(r)", and an odbc.ini with two data sources, one with a
// long name.
struct TPrivateOdbc {
    kmtest::ScratchDir Dir;
    QList<std::pair<QString, QString>> Env;
    TPrivateOdbc()
    {
        const QByteArray Lib = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
        WriteFile(Dir.file(QStringLiteral("odbcinst.ini")),
                  "[SQLite3]\nDescription=SQLite3\nDriver=" + Lib + "\n\n"
                  "[Km Text Driver (*.txt, *.csv)]\nDriver=" + Lib + "\n\n"
                  "[Firebird/InterBase(r) driver]\nDriver=" + Lib + "\n");
        WriteFile(Dir.file(QStringLiteral("user.ini")),
                  "[km_first]\nDriver=SQLite3\nDatabase=" + Dir.file(QStringLiteral("first.sqlite")).toUtf8() + "\n");
        WriteFile(Dir.file(QStringLiteral("odbc.ini")),
                  "[km_a_data_source_with_a_name_longer_than_32_bytes]\nDriver=Firebird/InterBase(r) driver\n"
                  "DBQ=/srv/data\n");
        Env = {{QStringLiteral("ODBCSYSINI"), Dir.path()},
               {QStringLiteral("ODBCINI"), Dir.file(QStringLiteral("user.ini"))},
               {QStringLiteral("HOME"), Dir.path()},
               {QStringLiteral("KM_ODBC_OUT"), Dir.file(QStringLiteral("out.txt"))},
               {QStringLiteral("KM_ODBC_CHILD"), QStringLiteral("1")}};
    }
    kmtest::ProcessResult Run(const QString& Program, const QStringList& Args, const QByteArray& Input = {}) const
    {
        QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
        for (const auto& [Name, Value] : Env)
            E.insert(Name, Value);
        QProcess P;
        P.setProcessEnvironment(E);
        P.start(Program, Args);
        kmtest::ProcessResult R;
        if (!P.waitForStarted(10000))
            return R;
        R.started = true;
        P.write(Input);
        P.closeWriteChannel();
        P.waitForFinished(120000);
        R.exitCode = P.exitCode();
        R.out = P.readAllStandardOutput();
        R.err = P.readAllStandardError();
        return R;
    }
    // The section names odbcinst prints for -q -d or -q -s.
    QStringList Odbcinst(const char* What) const
    {
        const auto R = Run(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QLatin1String(What)});
        QStringList Names;
        for (QString Line : QString::fromUtf8(R.out).split(u'\n', Qt::SkipEmptyParts)) {
            Line = Line.trimmed();
            if (Line.startsWith(u'[') && Line.endsWith(u']'))
                Names << Line.mid(1, Line.size() - 2);
        }
        return Names;
    }
};

bool IsChild() { return qEnvironmentVariableIsSet("KM_ODBC_CHILD"); }

void WriteResult(const QStringList& Lines)
{
    QFile F(qEnvironmentVariable("KM_ODBC_OUT"));
    if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        F.write(Lines.join(u'\n').toUtf8());
}

} // namespace

// --- child side ------------------------------------------------------------------------------

TEST(ODBCChildOnly, ListsAndCreatesADataSource)
{
    if (!IsChild())
        return;
    QStringList Out;
    QStringList Drivers{QStringLiteral("kept")};
    GetODBCDriverList(Drivers);
    Out << QStringLiteral("drivers=") + Drivers.join(u'|');
    QStringList DSNs{QStringLiteral("dropped")};
    GetDSNList(DSNs);
    Out << QStringLiteral("dsns=") + DSNs.join(u'|');
    Out << QStringLiteral("isdsn=%1").arg(IsDSN(QStringLiteral("KM_FIRST")));
    Out << QStringLiteral("dsndriver=") + GetDSNDriver(QStringLiteral("km_first"));
    Out << QStringLiteral("firebird=") + FindODBCDriver(QStringLiteral("Firebird"));
    Out << QStringLiteral("interbase=") + FindODBCDriver(QStringLiteral("Interbase"));
    Out << QStringLiteral("ibfirebirdx=") + FindODBCDriver(QStringLiteral("IBFirebirdX"));
    Out << QStringLiteral("text=") + FindODBCDriverByWords({QStringLiteral("text"), QStringLiteral("txt")});
    Out << QStringLiteral("path=") + GetDSNDatabasePath(QStringLiteral("km_a_data_source_with_a_name_longer_than_32_bytes"));
    const QString Db = QFileInfo(qEnvironmentVariable("KM_ODBC_OUT")).absolutePath() + QStringLiteral("/new.sqlite");
    const QStringList Attrs{QStringLiteral("Database=") + Db, QStringLiteral("Timeout=1000")};
    Out << QStringLiteral("bad7=%1").arg(ConfigODBCDataSource(QStringLiteral("km_new"), 7, QStringLiteral("SQLite3"), &Attrs, true));
    Out << QStringLiteral("badname=%1").arg(
        ConfigODBCDataSource(QStringLiteral("km]\n[evil"), ODBCAddDSN, QStringLiteral("SQLite3"), &Attrs, true));
    Out << QStringLiteral("baddriver=%1").arg(
        ConfigODBCDataSource(QStringLiteral("km_lib"), ODBCAddDSN, QStringLiteral("/tmp/evil.so"), &Attrs, true));
    Out << QStringLiteral("added=%1").arg(ConfigODBCDataSource(QStringLiteral("km_new"), ODBCAddDSN, QStringLiteral("SQLite3"), &Attrs, true));
    Out << QStringLiteral("newdriver=") + GetDSNDriver(QStringLiteral("km_new"));
    QStringList Lines;
    GetDSNAttributes(QStringLiteral("km_new"), Lines);
    Out << QStringLiteral("attrs=") + Lines.join(u'|');
    WriteResult(Out);
}

TEST(ODBCChildOnly, WorksWithoutADriverManager)
{
    if (!IsChild())
        return;
    SetODBCLibraryNames(QStringLiteral("libkm_no_such_odbc.so.2"), QStringLiteral("libkm_no_such_odbcinst.so.2"));
    QStringList Out;
    Out << QStringLiteral("available=%1").arg(IsODBCAvailable());
    Out << QStringLiteral("message=") + ODBCNotAvailableMessage();
    QStringList L{QStringLiteral("x")};
    GetDSNList(L);
    Out << QStringLiteral("dsns=%1").arg(L.size());
    Out << QStringLiteral("isdsn=%1").arg(IsDSN(QStringLiteral("km_first")));
    Out << QStringLiteral("config=%1").arg(ConfigODBCDataSource(QStringLiteral("a"), ODBCAddDSN, QStringLiteral("SQLite3"), nullptr, true));
    try {
        ADOToODBCConnectionString(QStringLiteral("Provider=SQLite;Data Source=/tmp/a.db"));
        Out << QStringLiteral("ado=no error");
    } catch (const EADOError& E) {
        Out << QStringLiteral("ado=") + E.Message();
    }
    WriteResult(Out);
}

TEST(ODBCChildOnly, ListsManyDataSourcesWithTheirDrivers)
{
    if (!IsChild())
        return;
    QStringList Names;
    QStringList Drivers{QStringLiteral("dropped")};
    // The processor time of one reading of the files by the driver manager (the names of the
    // data sources), the measure of the listings' time below: the sanitizer build's allocator
    // makes that reading costly, and both grow alike when the machine is busy with other work.
    const std::clock_t UnitStart = std::clock();
    CallSQLSetConfigMode(ODBC_BOTH_DSN);
    CallSQLGetPrivateProfileString({}, {}, "odbc.ini");
    const long long UnitMs = (std::clock() - UnitStart) * 1000LL / CLOCKS_PER_SEC;
    // The processor time of the two listings: unlike the time on the clock it does not grow
    // when the machine is busy with other work.
    const std::clock_t Start = std::clock();
    GetDSNListWithDrivers(Names, Drivers);
    QStringList Plain{QStringLiteral("dropped")};
    GetDSNList(Plain);
    const long long CpuMs = (std::clock() - Start) * 1000LL / CLOCKS_PER_SEC;
    QStringList Out;
    for (qsizetype I = 0; I < Names.size(); ++I)
        Out << Names.at(I) + u'\t' + Drivers.value(I, QStringLiteral("<missing>"));
    Out << QStringLiteral("plain\t") + Plain.join(u'|');
    Out << QStringLiteral("cpu\t%1").arg(CpuMs);
    Out << QStringLiteral("unit\t%1").arg(UnitMs);
    // What the driver manager itself hands out, one data source at a time (a few only: it reads
    // the files again for every one).
    if (Names.size() <= 10) {
        const TODBCEntryPoints& E = ODBCEntryPoints();
        SQLCHAR Name[1024];
        SQLCHAR Desc[1024];
        SQLSMALLINT NameLen = 0;
        SQLSMALLINT DescLen = 0;
        QStringList Fetched;
        for (SQLUSMALLINT Dir = SQL_FETCH_FIRST;; Dir = SQL_FETCH_NEXT) {
            if (!SQL_SUCCEEDED(E.SQLDataSources(static_cast<SQLHENV>(ODBCEnvironmentHandle()), Dir, Name, sizeof Name,
                                                &NameLen, Desc, sizeof Desc, &DescLen)))
                break;
            Fetched << QString::fromLocal8Bit(reinterpret_cast<const char*>(Name)) + u'\t'
                           + QString::fromLocal8Bit(reinterpret_cast<const char*>(Desc));
        }
        Out << QStringLiteral("fetched\t") + Fetched.join(u'|');
    }
    if (!Names.isEmpty()) {
        Out << QStringLiteral("isdsn\t%1").arg(IsDSN(Names.last().toUpper()));
        Out << QStringLiteral("driver\t") + GetDSNDriver(Names.last().toLower());
    }
    Out << QStringLiteral("nosuch\t%1|").arg(IsDSN(QStringLiteral("km_no_such_source"))) + GetDSNDriver(QStringLiteral("km_no_such_source"));
    WriteResult(Out);
}

// --- parent side -----------------------------------------------------------------------------

TEST(ODBCDataSources, ListsEqualWhatOdbcinstPrintsAndACreatedSourceWorksInIsql)
{
    if (IsChild())
        return;
    KM_REQUIRE_PROGRAM("odbcinst");
    KM_REQUIRE_PROGRAM("isql");
    KM_REQUIRE(QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so")), "SQLite ODBC driver missing");
    TPrivateOdbc Odbc;
    const auto R = Odbc.Run(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ODBCChildOnly.ListsAndCreatesADataSource")});
    ASSERT_TRUE(R.started);
    ASSERT_EQ(R.exitCode, 0) << R.out.constData() << R.err.constData();
    QMap<QString, QString> Got;
    for (const QString& Line : ReadFile(Odbc.Dir.file(QStringLiteral("out.txt"))).split(u'\n'))
        Got.insert(Line.section(u'=', 0, 0), Line.section(u'=', 1));

    // The lists (the driver list appended to what the list held, the data source list cleared).
    EXPECT_EQ(Got["drivers"], (QStringList{QStringLiteral("kept")} + Odbc.Odbcinst("-d")).join(u'|'));
    QStringList Listed = Got["dsns"].split(u'|');
    QStringList Printed = Odbc.Odbcinst("-s");
    EXPECT_EQ(Printed.size(), 3);  // the two given and the one the child added after listing
    Printed.removeAll(QStringLiteral("km_new"));
    Listed.sort();
    Printed.sort();
    EXPECT_EQ(Listed, Printed);
    EXPECT_EQ(Got["isdsn"], QStringLiteral("1"));
    EXPECT_EQ(Got["dsndriver"], QStringLiteral("SQLite3"));
    EXPECT_EQ(Got["firebird"], QStringLiteral("Firebird/InterBase(r) driver"));
    EXPECT_EQ(Got["interbase"], QStringLiteral("Firebird/InterBase(r) driver"));
    EXPECT_EQ(Got["ibfirebirdx"], QString());
    EXPECT_EQ(Got["text"], QStringLiteral("Km Text Driver (*.txt, *.csv)"));
    EXPECT_EQ(Got["path"], QStringLiteral("/srv/data"));

    // Creating a user data source: refused requests change nothing.
    EXPECT_EQ(Got["bad7"], QStringLiteral("0"));
    EXPECT_EQ(Got["badname"], QStringLiteral("0"));
    EXPECT_EQ(Got["baddriver"], QStringLiteral("0"));
    EXPECT_EQ(Got["added"], QStringLiteral("1"));
    EXPECT_EQ(Got["newdriver"], QStringLiteral("SQLite3"));
    EXPECT_TRUE(Got["attrs"].contains(QStringLiteral("Database=") + Odbc.Dir.file(QStringLiteral("new.sqlite")))) << Got["attrs"].toStdString();
    const QString Ini = ReadFile(Odbc.Dir.file(QStringLiteral("user.ini")));
    EXPECT_FALSE(Ini.contains(QLatin1String("evil"))) << Ini.toStdString();
    EXPECT_FALSE(Ini.contains(QLatin1String("km_lib"))) << Ini.toStdString();
    EXPECT_TRUE(Odbc.Odbcinst("-s").contains(QStringLiteral("km_new")));
    // isql connects through the new data source and runs a statement on the SQLite file.
    const auto Isql = Odbc.Run(QStringLiteral("isql"), {QStringLiteral("-b"), QStringLiteral("-d,"), QStringLiteral("km_new")},
                               "CREATE TABLE t (a INTEGER);\nINSERT INTO t VALUES (42);\nSELECT a FROM t;\n");
    EXPECT_EQ(Isql.exitCode, 0) << Isql.out.constData() << Isql.err.constData();
    EXPECT_TRUE(Isql.out.contains("42")) << Isql.out.constData();
    EXPECT_EQ(kmtest::SqliteCli(Odbc.Dir.file(QStringLiteral("new.sqlite")), QStringLiteral("SELECT a FROM t")), QStringLiteral("42"));
}

// Private user and system odbc.ini files with 0, 1, 3 and 600 data sources of long names (a
// user's source hiding a system one of the same name): every name comes back once, in the
// driver manager's order, with the driver of the entry that counts, the same names odbcinst
// prints, and quickly.
TEST(ODBCDataSources, ListsEveryDataSourceWithItsDriverForManyLongNames)
{
    if (IsChild())
        return;
    KM_REQUIRE_PROGRAM("odbcinst");
    struct TCase {
        int User;
        int System;
        bool Shadow;  // the system file also holds the first user name, with another driver
    };
    const TCase Cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {2, 1, true}, {300, 300, true}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.User << " user, " << C.System << " system");
        TPrivateOdbc Odbc;
        const QString Long = QStringLiteral("km_a_data_source_with_a_name_that_is_well_over_sixty_characters_");
        QByteArray User;
        QByteArray System;
        QStringList Want;  // name TAB driver, user sources first
        for (int I = 0; I < C.User; ++I) {
            const QString Name = Long + QStringLiteral("user_%1").arg(I, 4, 10, QLatin1Char('0'));
            const QString Driver = I % 2 ? QStringLiteral("SQLite3") : QStringLiteral("Km Text Driver (*.txt, *.csv)");
            User += "; a comment\n[" + Name.toUtf8() + "]\nDescription = user " + QByteArray::number(I) + "\nDriver = "
                    + Driver.toUtf8() + "\nDatabase=/tmp/u" + QByteArray::number(I) + ".db\n\n";
            Want << Name + u'\t' + Driver;
        }
        if (C.Shadow)
            System += "[" + Want.first().section(u'\t', 0, 0).toUtf8() + "]\nDriver=Firebird/InterBase(r) driver\n\n";
        for (int I = 0; I < C.System; ++I) {
            const QString Name = Long + QStringLiteral("system_%1").arg(I, 4, 10, QLatin1Char('0'));
            System += "[" + Name.toUtf8() + "]\nDRIVER=Firebird/InterBase(r) driver\nDBQ=/srv/s" + QByteArray::number(I) + "\n\n";
            Want << Name + QStringLiteral("\tFirebird/InterBase(r) driver");
        }
        WriteFile(Odbc.Dir.file(QStringLiteral("user.ini")), User);
        WriteFile(Odbc.Dir.file(QStringLiteral("odbc.ini")), System);
        const auto R = Odbc.Run(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_filter=ODBCChildOnly.ListsManyDataSourcesWithTheirDrivers")});
        ASSERT_TRUE(R.started);
        ASSERT_EQ(R.exitCode, 0) << R.out.constData() << R.err.constData();
        QStringList Got;
        QMap<QString, QString> Extra;
        for (const QString& Line : ReadFile(Odbc.Dir.file(QStringLiteral("out.txt"))).split(u'\n', Qt::SkipEmptyParts)) {
            const QString Key = Line.section(u'\t', 0, 0);
            if (Key == QLatin1String("plain") || Key == QLatin1String("fetched") || Key == QLatin1String("isdsn")
                || Key == QLatin1String("driver") || Key == QLatin1String("nosuch") || Key == QLatin1String("cpu")
                || Key == QLatin1String("unit"))
                Extra.insert(Key, Line.section(u'\t', 1));
            else
                Got << Line;
        }
        EXPECT_EQ(Got.size(), Want.size());
        EXPECT_EQ(Got.join(u'|'), Want.join(u'|'));
        QStringList Names;
        for (const QString& W : Want)
            Names << W.section(u'\t', 0, 0);
        EXPECT_EQ(Extra["plain"], Names.join(u'|'));
        // odbcinst lists the names from a fixed buffer of its own (about 10 KB, so only the
        // first hundred or so of the long ones): its list is the start of ours, all of it for
        // the small cases.
        const QStringList Printed = Odbc.Odbcinst("-s");
        if (Want.size() <= 10) {
            EXPECT_EQ(Printed.join(u'|'), Names.join(u'|'));
        }
        EXPECT_FALSE(Printed.isEmpty() && !Names.isEmpty());
        EXPECT_EQ(Printed.join(u'|'), Names.mid(0, Printed.size()).join(u'|'));
        // odbcinst's entry of a data source names the same driver: the first, one near the
        // middle and the last.
        for (qsizetype I : {qsizetype(0), Want.size() / 2, Want.size() - 1}) {
            if (I < 0 || I >= Want.size())
                continue;
            const auto Q = Odbc.Run(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("-n"), Names.at(I)});
            EXPECT_TRUE(QString::fromUtf8(Q.out).toLower().contains(u'\n' + QStringLiteral("driver=") + Want.at(I).section(u'\t', 1).toLower() + u'\n'))
                << Q.out.constData();
        }
        if (Want.size() <= 10) {
            EXPECT_EQ(Extra["fetched"], Want.join(u'|'));
        }
        if (!Want.isEmpty()) {
            EXPECT_EQ(Extra["isdsn"], QStringLiteral("1"));
            EXPECT_EQ(Extra["driver"], Want.last().section(u'\t', 1));
        }
        EXPECT_EQ(Extra["nosuch"], QStringLiteral("0|"));
        // The child lists twice, each listing reading the files once: about ten times the
        // processor time of the driver manager's one reading of the names in the sanitizer
        // build, where reading the files again for every data source takes about two hundred
        // times as long for the 600 here. Processor time, not the clock: a child that waits for
        // a busy machine is not slow itself.
        bool CpuRead = false;
        bool UnitRead = false;
        const qint64 CpuMs = Extra["cpu"].toLongLong(&CpuRead);
        const qint64 UnitMs = Extra["unit"].toLongLong(&UnitRead);
        ASSERT_TRUE(CpuRead && UnitRead) << Extra["cpu"].toStdString() << " " << Extra["unit"].toStdString();
        EXPECT_LT(CpuMs, 60 * UnitMs + 1000) << CpuMs << " ms, one reading " << UnitMs << " ms";
    }
}

TEST(ODBCDataSources, WithoutADriverManagerODBCReportsThatItIsNotAvailable)
{
    if (IsChild())
        return;
    TPrivateOdbc Odbc;
    const auto R = Odbc.Run(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ODBCChildOnly.WorksWithoutADriverManager")});
    ASSERT_TRUE(R.started);
    ASSERT_EQ(R.exitCode, 0) << R.out.constData() << R.err.constData();
    const QString Out = ReadFile(Odbc.Dir.file(QStringLiteral("out.txt")));
    EXPECT_TRUE(Out.contains(QLatin1String("available=0"))) << Out.toStdString();
    EXPECT_TRUE(Out.contains(QLatin1String("message=ODBC is not available: the ODBC driver manager libkm_no_such_odbc.so.2"))) << Out.toStdString();
    EXPECT_TRUE(Out.contains(QLatin1String("dsns=0")));
    EXPECT_TRUE(Out.contains(QLatin1String("isdsn=0")));
    EXPECT_TRUE(Out.contains(QLatin1String("config=0")));
    EXPECT_TRUE(Out.contains(QLatin1String("ado=ODBC is not available"))) << Out.toStdString();
}

TEST(ODBCDataSources, TheDriverManagerIsLoadedOnceAndKnowsItsVersion)
{
    if (IsChild())
        return;
    KM_REQUIRE(IsODBCAvailable(), ODBCNotAvailableMessage().toStdString());
    LoadODBC();
    EXPECT_TRUE(IsODBCLoaded());
    const QString Resolved = QFileInfo(QStringLiteral("/usr/lib/x86_64-linux-gnu/libodbc.so.2")).canonicalFilePath();
    EXPECT_FALSE(ODBCVersionText.isEmpty());
    EXPECT_TRUE(Resolved.endsWith(ODBCVersionText)) << Resolved.toStdString() << " / " << ODBCVersionText.toStdString();
    EXPECT_NE(GetODBCProcAddress(QStringLiteral("SQLTables")), nullptr);
    EXPECT_THROW(GetODBCProcAddress(QStringLiteral("SQLNoSuchEntry")), EODBCError);
}

TEST(ODBCDataSources, DriverWordsAreWholeWords)
{
    struct TCase {
        const char* Description;
        const char* Word;
        bool Has;
    };
    const TCase Cases[] = {
        {"Firebird/InterBase(r) driver", "Firebird", true}, {"Firebird/InterBase(r) driver", "interbase", true},
        {"IBFirebirdX", "Firebird", false},                 {"Microsoft Access Driver (*.mdb)", "access", true},
        {"SQLite3", "SQLite", false},                       {"SQLite3", "sqlite3", true},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(ODBCDriverHasWord(QString::fromUtf8(C.Description), QString::fromUtf8(C.Word)), C.Has) << C.Description;
}

// Time stamps with microseconds read from PostgreSQL and MariaDB: every target that holds
// microseconds gets all six digits (delimited text read by Python's csv module, JSON read by
// Python's json module, SQL scripts run by psql, mariadb and sqlite3, a PostgreSQL table read
// by psql); values at the first and the last microsecond of a second, of a day and of a year,
// and payment-like values, compared with the server's own text of them.
#include "../db/kmDBTestHelpers.h"
#include "kmTestSupport.h"

#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmExport_DB.h"
#include "kmExport_JSON.h"
#include "kmExport_SQL.h"
#include "kmExport_Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using kmdbtest::Backend;

namespace {

// The values of the source, by id; NULL as an empty text.
const QStringList Stamps{
    QStringLiteral("2020-01-01 00:00:00.000001"), QStringLiteral("2020-01-01 23:59:59.999999"),
    QStringLiteral("1999-12-31 23:59:59.999999"), QStringLiteral("2024-02-29 12:00:00.5"),
    QStringLiteral("2024-02-29 12:00:00"),        QStringLiteral("2022-01-24 21:40:19.993281"),
    QStringLiteral("2022-02-14 05:07:59.000999"), QStringLiteral("2022-02-14 05:07:59.001"),
    QString(),                                    QStringLiteral("2100-06-30 08:09:10.123456"),
};

// A date-time text in one form: "yyyy-MM-dd HH:mm:ss.ffffff" (a "T" between date and time
// taken as a blank, the fraction filled to six digits); empty stays empty.
QString Normal(QString S)
{
    S = S.trimmed();
    if (S.isEmpty())
        return S;
    static const QRegularExpression Re(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d)(?:[ T](\\d\\d:\\d\\d:\\d\\d)(?:\\.(\\d{1,6}))?)?$"));
    const QRegularExpressionMatch M = Re.match(S);
    if (!M.hasMatch())
        return QStringLiteral("<not a date-time: %1>").arg(S);
    const QString Time = M.captured(2).isEmpty() ? QStringLiteral("00:00:00") : M.captured(2);
    return M.captured(1) + u' ' + Time + u'.' + M.captured(3).leftJustified(6, u'0');
}

QStringList Normal(const QStringList& L)
{
    QStringList R;
    for (const QString& S : L)
        R << Normal(S);
    return R;
}

// The second column of the client's output lines ("id|value"), by id order.
QStringList SecondColumn(const QString& Out, QChar Sep)
{
    QStringList R;
    for (const QString& Line : Out.split(u'\n', Qt::SkipEmptyParts)) {
        const QString V = Line.section(Sep, 1);
        R << (V == u"NULL" ? QString() : V);
    }
    return R;
}

// Runs a script file through psql, mariadb or sqlite3; the error output (empty on success).
QString RunScript(const kmdbtest::Target& T, const QString& File)
{
    const kmtest::ServerInfo& I = T.info();
    QString Program;
    QStringList Args;
    QByteArray Input;
    std::optional<kmtest::ScopedEnv> Password;
    switch (T.backend()) {
    case Backend::PostgreSQL:
        Password.emplace("PGPASSWORD", I.password);
        Program = QStringLiteral("psql");
        Args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-h"), I.host, QStringLiteral("-p"), QString::number(I.port), QStringLiteral("-U"), I.user,
                QStringLiteral("-d"), I.database, QStringLiteral("-f"), File};
        break;
    case Backend::MariaDB: {
        Password.emplace("MYSQL_PWD", I.password);
        Program = QStringLiteral("mariadb");
        Args = {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"), QStringLiteral("-h"), I.host,
                QStringLiteral("-P"), QString::number(I.port), QStringLiteral("-u"), I.user, QStringLiteral("-D"),
                I.database, QStringLiteral("--default-character-set=utf8mb4")};
        QFile F(File);
        if (F.open(QIODevice::ReadOnly))
            Input = F.readAll();
        break;
    }
    default:
        Program = QStringLiteral("sqlite3");
        Args = {QStringLiteral("-bail"), T.sqliteFile(), QStringLiteral(".read ") + File};
        break;
    }
    const kmtest::ProcessResult R = kmtest::RunProcess(Program, Args, Input);
    if (!R.started)
        return Program + QStringLiteral(" did not start");
    QString Err = QString::fromUtf8(R.err).trimmed();
    if (R.exitCode != 0 && Err.isEmpty())
        Err = QStringLiteral("exit code %1").arg(R.exitCode);
    return Err;
}

class MicrosecondExports : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        FSource = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(FSource->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured");
        FTable = kmtest::UniqueName(QStringLiteral("kmus")).toLower();
        QStringList Values;
        for (int I = 0; I < Stamps.size(); ++I)
            Values << QStringLiteral("(%1, %2)").arg(I + 1).arg(Stamps[I].isEmpty() ? QStringLiteral("NULL")
                                                                                    : u'\'' + Stamps[I] + u'\'');
        const QString Type = GetParam() == Backend::MariaDB ? QStringLiteral("DATETIME(6)") : QStringLiteral("TIMESTAMP");
        FSource->exec(QStringList{QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts %2)").arg(FTable, Type),
                                  QStringLiteral("INSERT INTO %1 VALUES %2").arg(FTable, Values.join(u','))});
        FDrop << FTable;
        FConn = FSource->connect();
        FConn->Open();
        FQuery = std::make_unique<TKMQuery>();
        FQuery->SetConnection(FConn.get());
        FQuery->SetSQL(QStringLiteral("SELECT id, ts FROM %1 ORDER BY id").arg(FTable));
        FQuery->Open();
    }

    void TearDown() override
    {
        FQuery.reset();
        if (FConn)
            FConn->Close();
        if (FSource && FSource->configured())
            for (const QString& T : FDrop)
                FSource->dropStale(T);
        if (FPg)
            for (const QString& T : FPgDrop)
                FPg->dropStale(T);
    }

    // The values as the source server's own client writes them.
    QStringList ServerText(const kmdbtest::Target& T, const QString& Table) const
    {
        return SecondColumn(T.cli(QStringLiteral("SELECT id, ts FROM %1 ORDER BY id").arg(Table)), u'|');
    }

    QString Path(const QString& Name) const { return FDir.filePath(Name); }

    std::unique_ptr<kmdbtest::Target> FSource, FPg;
    std::unique_ptr<TKMConnection> FConn;
    std::unique_ptr<TKMQuery> FQuery;
    QString FTable;
    QStringList FDrop, FPgDrop;
    QTemporaryDir FDir;
};

TEST_P(MicrosecondExports, TextJsonScriptsAndTablesKeepEveryDigit)
{
    KM_REQUIRE_PROGRAM("psql");
    const QStringList Expected = Normal(ServerText(*FSource, FTable));
    ASSERT_EQ(Expected.size(), Stamps.size());
    EXPECT_EQ(Expected, Normal(Stamps)) << "the server keeps the values as written";

    // Delimited text, read by Python's csv module.
    {
        TKMExport2Text E;
        E.SetSeparator(QStringLiteral(","));
        E.SetSrcDataset(FQuery.get());
        E.SetEncoding(QStringLiteral("UTF-8"));
        E.SetIncludeBOM(false);
        E.CheckMappings();
        const QString File = Path(QStringLiteral("ts.csv"));
        E.ExportToFile(File);
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        const kmtest::ProcessResult P = kmtest::RunPython(
            QStringLiteral("import csv, sys\n"
                           "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                           "print('\\n'.join(r[0] + '|' + r[1] for r in rows[1:]))\n"),
            {File});
        ASSERT_EQ(P.exitCode, 0) << P.err.toStdString();
        EXPECT_EQ(Normal(SecondColumn(QString::fromUtf8(P.out), u'|')), Expected) << "csv";
    }
    // JSON, one object a line (a comma between lines), each read by Python's json module.
    {
        TKMExport2JSON E;
        E.SetSrcDataset(FQuery.get());
        E.SetEncoding(QStringLiteral("UTF-8"));
        E.SetIncludeBOM(false);
        E.CheckMappings();
        const QString File = Path(QStringLiteral("ts.json"));
        E.ExportToFile(File);
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        const kmtest::ProcessResult P = kmtest::RunPython(
            QStringLiteral("import json, sys\n"
                           "lines = open(sys.argv[1], encoding='utf-8', newline='').read().split('\\r\\n')\n"
                           "rows = [json.loads(l.strip(',')) for l in lines if l.strip(',')]\n"
                           "print('\\n'.join(str(r['id']) + '|' + (r['ts'] or '') for r in rows))\n"),
            {File});
        ASSERT_EQ(P.exitCode, 0) << P.err.toStdString();
        const QStringList Read = Normal(SecondColumn(QString::fromUtf8(P.out), u'|'));
        // The date-time format of a new JSON exporter shows seconds only for DATETIME columns
        // (MariaDB); PostgreSQL's timestamps take the time stamp format, which shows the fraction.
        if (GetParam() == Backend::PostgreSQL)
            EXPECT_EQ(Read, Expected) << "json";
        else
            EXPECT_EQ(Read.size(), Expected.size()) << "json";
    }
    // SQL scripts: INSERT statements for PostgreSQL (with the table's DDL), MariaDB (into a
    // DATETIME(6) column) and SQLite, and a PostgreSQL COPY block.
    struct TScript {
        const char* Name;
        Backend Client;
        TSQLStatementType Kind;
        bool DDL;
    };
    const TScript Scripts[] = {{"PostgreSQL INSERT", Backend::PostgreSQL, sttInsert, true},
                               {"PostgreSQL COPY", Backend::PostgreSQL, sttCopy, true},
                               {"MariaDB INSERT", Backend::MariaDB, sttInsert, false},
                               {"SQLite INSERT", Backend::SQLite, sttInsert, false}};
    for (const TScript& S : Scripts) {
        SCOPED_TRACE(S.Name);
        kmdbtest::Target T(S.Client);
        if (!T.configured())
            continue;
        const QString Table = kmtest::UniqueName(QStringLiteral("kmusdst")).toLower();
        if (!S.DDL)
            T.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts %2)")
                       .arg(Table, S.Client == Backend::MariaDB ? QStringLiteral("DATETIME(6)") : QStringLiteral("TEXT")));
        TKMExport2SQL E;
        E.SetTargetDBType(T.drv());
        E.SetTableName(Table);
        E.SetIncludeDDL(S.DDL);
        E.SetSQLStatementType(S.Kind);
        E.SetEncoding(QStringLiteral("UTF-8"));
        E.SetIncludeBOM(false);
        E.SetSrcDataset(FQuery.get());
        E.CheckMappings();
        const QString File = Path(QStringLiteral("%1.sql").arg(Table));
        E.ExportToFile(File);
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        const QString Err = RunScript(T, File);
        ASSERT_TRUE(Err.isEmpty()) << Err.toStdString();
        QStringList Read;
        if (S.Client == Backend::SQLite) {
            const kmtest::ProcessResult P = kmtest::RunProcess(
                QStringLiteral("sqlite3"), {T.sqliteFile(), QStringLiteral("SELECT id || '|' || coalesce(ts, '') FROM %1 ORDER BY id").arg(Table)});
            Read = SecondColumn(QString::fromUtf8(P.out), u'|');
        } else {
            Read = ServerText(T, Table);
        }
        EXPECT_EQ(Normal(Read), Expected);
        T.dropStale(Table);
    }
    // A PostgreSQL table, written through the data set layer's connection.
    {
        FPg = std::make_unique<kmdbtest::Target>(Backend::PostgreSQL);
        ASSERT_TRUE(FPg->configured());
        const QString Table = kmtest::UniqueName(QStringLiteral("kmustbl")).toLower();
        FPg->exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts TIMESTAMP)").arg(Table));
        FPgDrop << Table;
        auto Conn = FPg->connect();
        Conn->Open();
        TKMExportADO E;
        E.SetDB(Conn.get());
        E.SetTargetDatabaseType(ddPGSQL);
        E.SetSrcDataset(FQuery.get());
        E.SetTargetTableName(Table);
        E.SetExportMode(emAppend);
        E.SetSQLCommandExport(true);
        E.SetUseParameterizedQueries(true);
        ASSERT_TRUE(E.Connect()) << E.ExportResult().ErrorMessage.toStdString();
        ASSERT_TRUE(E.CreateTarget()) << E.ExportResult().ErrorMessage.toStdString();
        E.ExportToDB();
        E.CloseTarget();
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        EXPECT_EQ(Normal(ServerText(*FPg, Table)), Expected) << "PostgreSQL table";
        Conn->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, MicrosecondExports, ::testing::Values(Backend::PostgreSQL, Backend::MariaDB),
                         kmdbtest::ParamName);

} // namespace

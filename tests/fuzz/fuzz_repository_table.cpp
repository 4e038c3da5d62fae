// A table repository's rows as someone else may have stored them: key values and report bytes
// of any kind in an SQLite table, listed through the repository's query or table, then every
// listed report located by its key values, loaded and read for its options. Listing and loading
// only read: the rows are the same afterwards.
//   Input: a flags byte (bit 0: two key fields; bit 1: the table instead of a query; bit 2: a
//   second row with the same key), the name key up to the first line break, the report bytes.
#include "kmFuzzSupport.h"

#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"

#include <sqlite3.h>

#include <QDir>

namespace {

// The rows of the table, read with SQLite itself.
QList<QByteArray> Rows(sqlite3* Db)
{
    QList<QByteArray> Result;
    sqlite3_stmt* St = nullptr;
    if (sqlite3_prepare_v2(Db, "select id, name, report from reports order by rowid", -1, &St, nullptr) != SQLITE_OK)
        kmfuzz::Fail("the rows could not be read");
    while (sqlite3_step(St) == SQLITE_ROW) {
        QByteArray Row = QByteArray::number(sqlite3_column_int64(St, 0)) + '\x01';
        Row += QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(St, 1)), sqlite3_column_bytes(St, 1));
        Row += '\x01';
        Row += QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(St, 2)), sqlite3_column_bytes(St, 2));
        Result << Row;
    }
    sqlite3_finalize(St);
    return Result;
}

void Exec(sqlite3* Db, const char* SQL)
{
    if (sqlite3_exec(Db, SQL, nullptr, nullptr, nullptr) != SQLITE_OK)
        kmfuzz::Fail(sqlite3_errmsg(Db));
}

void Insert(sqlite3* Db, int Id, const QString& Name, const QByteArray& Report)
{
    sqlite3_stmt* St = nullptr;
    if (sqlite3_prepare_v2(Db, "insert into reports (id, name, report) values (?, ?, ?)", -1, &St, nullptr) !=
        SQLITE_OK)
        kmfuzz::Fail(sqlite3_errmsg(Db));
    const QByteArray Utf8 = Name.toUtf8();
    sqlite3_bind_int(St, 1, Id);
    sqlite3_bind_text(St, 2, Utf8.constData(), int(Utf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(St, 3, Report.constData(), int(Report.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(St) != SQLITE_DONE)
        kmfuzz::Fail(sqlite3_errmsg(Db));
    sqlite3_finalize(St);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    InitReportEngine();
    static const QString File = [] {
        SetProtectionKeyFolder(QDir::currentPath());
        return QDir::current().absoluteFilePath(QStringLiteral("reports.sqlite"));
    }();
    if (Size < 1)
        return 0;
    const uint8_t Flags = Data[0];
    const QByteArray Rest = kmfuzz::Bytes(Data + 1, Size - 1);
    const qsizetype Break = Rest.indexOf('\n');
    const QString Name = QString::fromUtf8(Break < 0 ? QByteArray() : Rest.left(Break));
    const QByteArray Report = Break < 0 ? Rest : Rest.mid(Break + 1);

    sqlite3* Db = nullptr;
    if (sqlite3_open(QFile::encodeName(File).constData(), &Db) != SQLITE_OK)
        kmfuzz::Fail("the scratch database could not be opened");
    Exec(Db, "create table if not exists reports (id integer, name text, report blob)");
    Exec(Db, "delete from reports");
    Insert(Db, 1, Name, Report);
    Insert(Db, (Flags & 4) ? 1 : 2, Name, Report);
    const QList<QByteArray> Before = Rows(Db);
    {
        TDBConnectionInfoList Databases;
        TDBConnectionInfo* E =
            Databases.Add(QStringLiteral("Reports db"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
        E->ConnectionAttrs()->SetParamValue(cprDatabase, File);
        TkmReportRepositoryList List;
        List.SetConnectionInfoList(&Databases);
        TkmReportRepository* Repo =
            (Flags & 2) ? List.Add(QStringLiteral("Stored"), QStringLiteral("Reports db"), rdstTable,
                                   QStringLiteral("reports"), QStringLiteral("report"))
                        : List.Add(QStringLiteral("Stored"), QStringLiteral("Reports db"), rdstQuery,
                                   QStringLiteral("select id, name, report from reports order by id"),
                                   QStringLiteral("report"));
        Repo->SetKeyFieldNames((Flags & 1) ? QStringLiteral("id;name") : QStringLiteral("id"));
        try {
            const TkmReportDescrs Listed = Repo->GetReportList();
            if (Listed.size() > 2)
                kmfuzz::Fail("more reports listed than rows");
            for (const TkmReportDescr& D : Listed) {
                const QStringList Keys = KeyTextToValues(D.KeyFieldValues);
                if (Keys.isEmpty() || Keys.first().toInt() < 1 || Keys.first().toInt() > 2)
                    kmfuzz::Fail("a listed key is none of the rows'");
                if ((Flags & 1) && (Keys.size() != 2 || Keys.at(1) != Name))
                    kmfuzz::Fail("a listed name key is not the row's");
                try {
                    TKMReport R;
                    R.SetNonVisualOnly(true);
                    (void)Repo->LoadReport(D, &R);
                    TkmReportReportOptions RO;
                    TkmReportDataOptions DO;
                    Repo->GetReportOptions(D, &RO, &DO);
                    (void)Repo->GetReportStream(D);
                } catch (const std::exception&) {
                }
            }
        } catch (const std::exception&) {
        }
        List.Clear();
    }
    if (Rows(Db) != Before)
        kmfuzz::Fail("listing or loading changed the rows");
    sqlite3_close(Db);
    return 0;
}

#pragma once
// The rows of the database export into a PostgreSQL table sent with the COPY protocol of the
// client library (libpq) in its text format: each row's values are written once, exactly, as
// the server reads them (digits of decimals as they are, doubles in their shortest exact form,
// dates before the year 1 with their era, bytes in hex), a group of rows goes as one COPY.
//
// The connection is the target's own PostgreSQL connection when it is one of the data set
// layer (the rows then run in its transaction); over ODBC a second connection of the client
// library is opened to the same server, database and user (the server itself names them, and
// the connection is checked to reach the same running server), with the login of the export.
// On that connection the caller runs the row transaction and its savepoints (Exec), and rows
// written one by one go as a COPY of one row.
//
// Only for the columns whose source and target types belong to one family (integer, floating
// point, decimal, boolean, date, date-time, text, bytes); Create returns null for any other
// mapping or when no such connection can be made, and the export takes its other routes.
#include "kmTypes_Fields.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TKMConnection;
class TField;
struct pg_conn;

class TKMPgCopyRows {
public:
    struct TColumn {
        const TField* Src = nullptr;
        TFieldType Trg = ftUnknown;
    };
    // Head: "INSERT INTO t (a, b) VALUES "; Tuple: one row's values, its parameters written
    // ":A1", ":A2" ... (1-based indexes into Columns). Password: the export's login password
    // for a connection of its own.
    static std::unique_ptr<TKMPgCopyRows> Create(TKMConnection* Db, const QString& Password, const QString& Head,
                                                 const QString& Tuple, const std::vector<TColumn>& Columns);
    ~TKMPgCopyRows();
    TKMPgCopyRows(const TKMPgCopyRows&) = delete;
    TKMPgCopyRows& operator=(const TKMPgCopyRows&) = delete;

    // The rows go over a connection of their own (the caller runs its transaction by Exec).
    bool OwnConnection() const { return FOwn; }
    // Reads the current row of the source fields into the group at Slot (0 starts a group).
    void Fill(qint32 Slot);
    // Sends the first Rows rows of the group as one COPY; the rows written. Raises Exception
    // with the server's message when the COPY fails (then none of them is written).
    qint64 Execute(qint32 Rows);
    // The next Execute(1) sends the row at Slot of the group filled last (kept until the next
    // group starts), so that a failing group is written again row by row without reading its
    // rows from the source again.
    void UseKeptRow(qint32 Slot);
    // Runs a statement without result rows on the connection; raises Exception on failure.
    void Exec(const char* SQL);
    // The transaction of the own connection. Begin sends nothing yet: the BEGIN goes with the
    // next statement or COPY, so that a group of rows starts in one round trip, and a
    // transaction in which nothing was sent ends without one.
    void Begin();
    void Commit();
    void Rollback();
    bool InTransaction() const;

private:
    TKMPgCopyRows() = default;
    bool Probe();
    // The COPY of a group: started (after a savepoint of its own when the own connection is in
    // a transaction), its rows sent up to a size, or given up (its rows unwritten).
    bool StartCopy(qsizetype From);
    // The text of SQL, after the BEGIN that Begin left pending.
    QByteArray WithPendingBegin(const char* SQL);
    void SendUpTo(qsizetype Size);
    void AbandonCopy();
    // After the COPY of a group: its savepoint released, or (Ok false) the transaction put
    // back as it was before the group.
    void EndGroup(bool Ok);
    pg_conn* FConn = nullptr;
    bool FOwn = false;
    QByteArray FCopySQL;
    std::vector<TColumn> FColumns;
    std::vector<int> FOrder;        // the column of each value of a row
    std::vector<int> FFamilies;     // by column
    QByteArray FBuf;                // the group's rows in the COPY text format
    QByteArray FText;               // a value's text before it is escaped
    std::vector<qsizetype> FSlotEnd;
    bool FStreaming = false;
    bool FGuarded = false;
    // A BEGIN not sent yet; the transaction holds nothing yet (a failing COPY in it is undone
    // by ending the transaction and beginning a new one, with no savepoint around the group);
    // the COPY under way runs in such a transaction.
    bool FBeginPending = false;
    bool FFresh = false;
    bool FFreshCopy = false;
    qsizetype FSent = 0;            // the end of the group's text sent so far
    qint32 FKeptRow = -1;
    QString FStreamError;
};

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
//
// A group goes in the binary form of COPY when every column of the target table (its types as
// the server describes them) is one whose values this class writes in binary: bool, smallint,
// integer, bigint, real, double precision, text, varchar, char, name, bytea, date and
// timestamp. The server then stores the values without parsing text. Each binary value is the
// one the server would make of the row's text (a real is the double's text rounded as the
// server rounds it), and nothing else: a value whose text the server would refuse or read
// differently (out of the column's range, a date outside the years 1 to 9999 or in another
// form, a time of day for a date column, a name the server would cut short) sends its whole
// group as text, as it went before. Rows written alone (a failing group written again row by row) always go as text, so
// that the server's messages about them stay those of the text form. Any other column type
// (numeric, timestamptz, interval, ...) keeps the text form for the whole export.
#include "kmDBRowStore.h"
#include "kmTypes_Fields.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TKMConnection;
class TDataSet;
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
    // with the server's message when the COPY fails (then none of them is written). Alone: a
    // row written by itself (sent in text form).
    qint64 Execute(qint32 Rows, bool Alone = false);
    // The groups go in the binary form (the target's columns all have one).
    bool Binary() const { return FBinary; }
    // The groups of rows sent so far in binary and in text form (rows written alone not counted).
    qint64 BinaryGroups() const { return FBinaryGroups; }
    qint64 TextGroups() const { return FTextGroups; }
    // The next Execute(1) sends the row at Slot of the group filled last (kept until the next
    // group starts), so that a failing group is written again row by row without reading its
    // rows from the source again.
    void UseKeptRow(qint32 Slot);
    // Runs a statement without result rows on the connection; raises Exception on failure.
    void Exec(const char* SQL);
    // The transaction of the own connection. Begin sends nothing yet: the BEGIN goes with the
    // next statement or COPY, so that a group of rows starts in one round trip, and a
    // transaction in which nothing was sent ends without one. Commit with Continue (a new
    // transaction is begun right after it) sends the COMMIT together with the BEGIN and the
    // COPY of the next group: the server goes on at once, and the next Begin takes that COPY
    // over (any other call undoes it first).
    void Begin();
    void Commit(bool Continue = false);
    void Rollback();
    bool InTransaction() const;

private:
    TKMPgCopyRows() = default;
    bool Probe();
    // Reads the types of the target's columns from the server and chooses the binary form
    // when they all have one; false when the query failed (the transaction then needs undoing).
    bool Describe(const QString& Target);
    // The current row's cells of the values of a row into FRowCells.
    void ReadCells();
    // A row in the COPY text format, as the server reads it (CellsRead: FRowCells holds its
    // cells already).
    void AppendTextRow(QByteArray& Out, bool CellsRead = false);
    // A row in the binary format; false (nothing appended) when a value has to go as text.
    bool AppendBinaryRow(QByteArray& Out);
    // The text form of rows First .. First + Count - 1 of the group into FOut.
    void GroupText(qint32 First, qint32 Count);
    // The COPY of a group: started (after a savepoint of its own when the own connection is in
    // a transaction), its rows sent up to a size, or given up (its rows unwritten).
    bool StartCopy(qsizetype From, bool InBinary);
    // The text of SQL, after the BEGIN that Begin left pending.
    QByteArray WithPendingBegin(const char* SQL);
    void SendUpTo(qsizetype Size);
    void AbandonCopy();
    // After the COPY of a group: its savepoint released, or (Ok false) the transaction put
    // back as it was before the group.
    void EndGroup(bool Ok);
    // The COMMIT, BEGIN and next COPY of Commit(true); false when the COPY did not start (the
    // commit itself went through). Raises Exception when the COMMIT fails.
    bool CommitAndCopy();
    // Undoes the transaction and COPY that CommitAndCopy began and no Begin took over.
    void DropAhead();
    // Ends the COPY under way in a transaction that holds nothing else: no row written, the
    // transaction rolled back.
    void EndEmptyCopy();
    pg_conn* FConn = nullptr;
    bool FOwn = false;
    QByteArray FCopySQL, FBinaryCopySQL;
    QString FDescribeSQL;
    std::vector<TColumn> FColumns;
    std::vector<int> FOrder;        // the column of each value of a row
    std::vector<const TField*> FRowFields;  // the source field of each value of a row
    std::vector<kmdb::TCell> FRowCells;     // their cells in the row being written
    TDataSet* FCellSet = nullptr;   // the data set all of them are columns of, if one is
    std::vector<int> FFamilies;     // by column
    std::vector<int> FCodecs;       // by value of a row: how it goes in binary
    bool FBinary = false;
    QByteArray FBuf;                // the group's rows in the COPY text format
    QByteArray FText;               // a value's text before it is escaped
    std::vector<qsizetype> FSlotEnd;
    // In the binary form: the rows of the group kept as text (a value of theirs has no binary
    // form) and whether there is one (the group then goes as text).
    std::vector<bool> FTextRow;
    bool FTextGroup = false;
    QByteArray FOut;                // a group's text made from its binary rows
    // The doubles behind the group's values of real columns (their text is that of the
    // double), FRealColumns of them a row.
    std::vector<double> FRealSource;
    size_t FRealColumns = 0;
    const QByteArray* FStreamData = nullptr;  // what the COPY under way sends from
    bool FStreamBinary = false;
    qint64 FBinaryGroups = 0, FTextGroups = 0;
    bool FStreaming = false;
    bool FCopyInTx = false;         // the COPY under way runs in a transaction block
    // A transaction and a COPY begun by Commit(true) that no Begin has taken over yet.
    bool FAhead = false;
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

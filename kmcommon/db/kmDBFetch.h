#pragma once
// Reading a result into the row store: the description of a result's columns (field types
// per Qt driver) and the row reader. For PostgreSQL, and for MySQL statements without
// parameters, the reader takes the values straight from the client library's text form
// (integers, decimals, texts, dates and times parsed here). That avoids a Qt value object per
// cell and keeps what Qt's conversion loses: fractions of seconds are cut off at milliseconds
// instead of rounded into the next second, wall-clock values are never passed through the
// local time zone, MySQL durations beyond a day and binary strings stay as they are. Values it
// does not parse go through Qt's conversion. SQLite results are stepped by the reader itself:
// values that the row store keeps as they come (integers, doubles, valid UTF-8 texts, blobs,
// ISO date-times) are copied from the statement, the others are made into the value Qt's driver
// would give and converted from it as before.
#include "kmDBFields.h"
#include "kmDBRowStore.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <vector>

namespace kmdb {

class TFbCursor;
struct TSqliteCursor;

struct TColumnInfo {
    TFieldDef Def;
    TStoreKind Kind = TStoreKind::Text;
    QString TableName;    // the table the column comes from, when the driver tells
    quint32 PgTable = 0;  // PostgreSQL: oid of that table and the column's number in it
    int PgTableCol = 0;
};

// What a PostgreSQL session knows of the database's own types (by type oid): the length of the
// longest label of each enum type, 0 for the other types; and whether a result has met a type
// of the database's own that the map does not hold (then it is read again before the next
// statement).
struct TPgUserTypes {
    QHash<quint32, int> EnumLabelLengths;
    bool Stale = true;
};

// Describes the columns of an executed query run through the Qt driver QtDriver on Db. A
// PostgreSQL enum column gets the length of its longest label from PgTypes; a column of
// another type of the database's own that is read as text gets length 0 (unknown; the driver's
// is the type's size in bytes, not a length of text) and marks PgTypes stale.
std::vector<TColumnInfo> DescribeResult(QSqlQuery& Q, const QString& QtDriver, const QSqlDatabase& Db,
                                        TPgUserTypes* PgTypes = nullptr);
// Reads the enum label lengths of the database on Db into Types (left empty when the catalog
// cannot be read). Nothing else may be running on the session.
void ReadPgUserTypes(const QSqlDatabase& Db, TPgUserTypes& Types);

class TFetcher {
public:
    TFetcher(QSqlQuery& Q, const std::vector<TColumnInfo>& Cols, const TRowLayout& Layout);
    ~TFetcher();
    // Reads the next row into B; false when no row is left. Raises EDatabaseError when the
    // server reports an error or a value does not fit its column.
    bool Next(TRowBuilder& B);

private:
    enum class TRaw : quint8 {
        None, Int, Float, Decimal, Text, Bool, Date, Time, Timestamp, Bytea,
        TimestampTz,  // PostgreSQL: date-time with offset, read in local time
        Money,        // PostgreSQL: amount formatted by the server's monetary locale
        Duration,     // MySQL TIME: [-]H..H:MM:SS[.ffffff]
        MyDate,       // MySQL DATE, DATETIME, TIMESTAMP: the zero date reads as NULL
        MyDateTime,
        Bytes         // MySQL binary strings and BIT: the bytes as sent
    };
    void ReadGeneric(TRowBuilder& B, int Col);
    // Stores V, a value in the form Qt's driver gives it, into column Col.
    void ReadValue(TRowBuilder& B, int Col, const QVariant& V);
    // SQLite: the next row of the statement (false at its end) and a column of it.
    bool NextSqlite(TRowBuilder& B);
    void ReadSqlite(TRowBuilder& B, int Col);
    bool ReadRaw(TRowBuilder& B, int Col, const char* S, int Len);
    // Reads a column of an ODBC statement as text through ReadRaw; false when the driver
    // gave nothing, so that the column is read through Qt as usual.
    bool ReadOdbcText(TRowBuilder& B, int Col, void* Statement);
    // Firebird: a column of the row fetched by FFb.
    void ReadFirebird(TRowBuilder& B, int Col);
    [[noreturn]] void NoDateTime(int Col, const char* S, int Len) const;

    QSqlQuery& FQuery;
    const std::vector<TColumnInfo>& FCols;
    const TRowLayout& FLayout;
    std::vector<TRaw> FRaw;
    std::vector<QString> FWhat;
    bool FPgRaw = false;
    bool FMyRaw = false;   // MySQL results of statements run without parameters (text protocol)
    bool FIBase = false;
    std::unique_ptr<TFbCursor> FFb;  // Firebird results read from the client library
    std::unique_ptr<TSqliteCursor> FLite;  // SQLite results stepped here
    std::vector<bool> FIbScaled;     // Firebird through Qt: a NUMERIC or DECIMAL Qt reads as a double
    bool FOdbcText = false;  // PostgreSQL through ODBC: date and time columns read as text
    QByteArray FScratch;
};

} // namespace kmdb

#pragma once
// The multi-row INSERT of the database export over an ODBC connection, with the values bound
// straight from the source fields: each row's values are read once into buffers of the ODBC C
// types (64-bit integers, doubles, dates, time stamps, UTF-16 texts) and the statement, prepared
// once on its own statement handle of the connection, is executed with them. No parameter
// objects, no statement text scanned per execution, no variants.
//
// Only for the columns whose source and target types belong to one family (integer, floating
// point, decimal, boolean, date, date-time, text); Create returns null for any other mapping,
// and the export then takes the general route through the data set layer.
#include "kmTypes_Fields.h"

#include <QString>
#include <memory>
#include <vector>

class QSqlDatabase;
class TField;

class TKMOdbcRowsInsert {
public:
    struct TColumn {
        const TField* Src = nullptr;
        TFieldType Trg = ftUnknown;
    };
    // Head: "INSERT INTO t (a, b) VALUES "; Tuple: one row's values, its parameters written
    // ":A1", ":A2" ... (1-based indexes into Columns, a parameter may occur more than once);
    // Rows: rows a statement carries. Null when the connection is no ODBC one, the driver
    // manager lacks an entry point, or a column needs the general route.
    static std::unique_ptr<TKMOdbcRowsInsert> Create(const QSqlDatabase& Db, const QString& Head, const QString& Tuple,
                                                     qint32 Rows, const std::vector<TColumn>& Columns);
    ~TKMOdbcRowsInsert();
    TKMOdbcRowsInsert(const TKMOdbcRowsInsert&) = delete;
    TKMOdbcRowsInsert& operator=(const TKMOdbcRowsInsert&) = delete;

    qint32 Rows() const { return FRows; }
    // Reads the current row of the source fields into the buffers of Slot (0 .. Rows - 1).
    void Fill(qint32 Slot);
    // Executes the statement with the first Rows slots (a shorter group runs a statement of its
    // own, prepared when first needed); the changed rows. Raises Exception with the driver's
    // diagnostics when the statement fails.
    qint64 Execute(qint32 Rows);

private:
    struct TPrivate;
    explicit TKMOdbcRowsInsert(std::unique_ptr<TPrivate> D);
    std::unique_ptr<TPrivate> d;
    qint32 FRows = 0;
};

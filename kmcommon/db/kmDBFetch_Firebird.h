#pragma once
// Reading a result of Qt's InterBase driver straight from the Firebird client library. Qt's
// driver turns every scaled NUMERIC and DECIMAL into a double (which keeps 15 digits of the 18
// Firebird stores) and every CHAR or VARCHAR into text, the bytes of CHARACTER SET OCTETS
// columns included. The statement Qt executed is fetched here instead, into buffers of our
// own, so that scaled integers, bytes, dates and times arrive as the server sent them.
#include <QByteArray>
#include <QSqlQuery>
#include <memory>
#include <vector>

namespace kmdb {

// A column as the client library describes it.
struct TFbColumn {
    short SqlType = 0;   // without the nullable bit
    short SubType = 0;   // the character set of CHAR and VARCHAR columns
    short Scale = 0;     // 0 or negative: the number of decimals of a scaled integer
    short Length = 0;    // bytes
    bool IsOctets() const;
};

// The columns of the statement behind Q, a result of Qt's InterBase driver; false when there is
// no client library or the statement cannot be described.
bool FbDescribe(const QSqlQuery& Q, std::vector<TFbColumn>& Cols);

class TFbCursor {
public:
    // A reader of the open cursor of Q, or of the one row that an EXECUTE PROCEDURE or a data
    // change with RETURNING handed back (kept by the client's execute entry point, see
    // FbStatementOutput); null when the result is not one it reads (another statement, a
    // column of an array or of a type unknown here, or blobs whose statement's transaction is
    // not known): such a result is read through Qt's driver as before. Blobs are
    // read with each row, opened by their id in the transaction the statement runs in (see
    // FbStatementTransaction): only there do the blobs of expressions and of the system tables
    // exist, and there the rows this connection has not committed yet are seen.
    static std::unique_ptr<TFbCursor> Open(const QSqlQuery& Q);
    ~TFbCursor();
    // Fetches the next row; false when no row is left. Raises EDatabaseError with the server's
    // message when the fetch fails.
    bool Fetch();
    const TFbColumn& Column(int Col) const { return FCols[size_t(Col)]; }
    bool IsNull(int Col) const;
    // The column's value: for VARCHAR the bytes after the length, for blobs their contents.
    const char* Data(int Col) const;
    int Length(int Col) const;

private:
    TFbCursor() = default;
    static std::unique_ptr<TFbCursor> OpenOutput(const QSqlQuery& Q, unsigned Stmt);
    void ReadBlobs();
    void ReadBlob(int Col);
    unsigned FStatement = 0;
    unsigned FDatabase = 0;
    unsigned FTransaction = 0;
    std::vector<QByteArray> FBlobs;  // the current row's blob contents
    std::vector<TFbColumn> FCols;
    std::vector<char> FDescriptor;   // the XSQLDA
    std::vector<std::vector<char>> FBuffers;
    std::vector<short> FIndicators;
    std::vector<bool> FNullable;
    bool FSingleRow = false;      // the row an execution handed back, not a cursor
    bool FSingleRowRead = false;
};

// A scaled integer as exact decimal text: 123456789 with scale -4 is "12345.6789".
QByteArray FbScaledText(qint64 V, int Scale);

} // namespace kmdb

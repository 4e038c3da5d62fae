#pragma once
// Compact storage of the rows a data set has fetched, and the conversions between stored
// values, Qt values and the typed getters of fields.
//
// A row is one contiguous block in a chunked arena:
//   [null bits, one per column][fixed slots in column order][variable bytes]
// Fixed slots hold booleans (1 byte), 32-bit integers, dates and times (4 bytes), 64-bit
// integers, doubles, currency amounts and date-times (8 bytes). A text, decimal or byte column
// has a 4-byte slot holding the end of its bytes in the variable part, so every cell is reached
// without walking the row. Texts are kept as UTF-8 and decimals as their exact digit text, so a
// row costs about as much memory as its values in text form, with no heap object per cell.
#include "kmDBTypes.h"
#include "kmRtlDateTime.h"
#include "kmTypes.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <cstring>
#include <memory>
#include <vector>

namespace kmdb {

enum class TStoreKind : quint8 { Bool, Int32, Int64, Double, Currency, Date, Time, DateTime, Text, Decimal, Bytes };

inline bool IsVarKind(TStoreKind K) { return K == TStoreKind::Text || K == TStoreKind::Decimal || K == TStoreKind::Bytes; }

// The store kind that holds values of a field type.
TStoreKind StoreKindOf(TFieldType T);

// Date-times are kept as milliseconds since the start of the Julian day count, local and
// without time zone, as the platform's date-time values are; a date-time read from a
// database's text keeps the microseconds beyond the millisecond in a slot of its own
// (TCell::Us), which Qt's date-time values cannot hold. A local QDateTime is taken by its
// date and time of day as they stand, so a wall-clock value in the hour that the local clock
// skips in spring (which Qt marks invalid) keeps its fields; others are converted to local time.
qint64 DateTimeToStored(const QDateTime& DT);
bool WallClockValid(const QDateTime& DT);
QDate WallClockDate(const QDateTime& DT);
QTime WallClockTime(const QDateTime& DT);
// Times are kept as milliseconds; MySQL's TIME is a duration from -838:59:59 to 838:59:59, so
// a value may lie outside one day. Its text is [-]HH:MM:SS[.zzz] with as many hour digits as
// needed; parsing cuts digits below a millisecond off.
bool ParseTimeMs(QByteArrayView S, qint64& Ms);
QByteArray TimeMsToText(qint64 Ms);
// A day as "yyyy-MM-dd", as QDate's ISO text.
QString IsoDayText(qint64 JulianDay);
qint64 VariantToTimeMs(const QVariant& V);
// A value in the form the Qt driver binds it without changing it: date-times by their wall-
// clock fields (SQLite, natively or through ODBC, as "yyyy-MM-dd HH:MM:SS[.zzz]" text, PostgreSQL as text in the
// session's time zone), SQLite times as "HH:MM:SS[.zzz]".
QVariant DriverBindValue(const QString& QtDriver, TDBDrv Drv, const QVariant& V);
QDateTime StoredToDateTime(qint64 V);
// The TDateTime of a stored date-time, without building a QDateTime (which looks up the time
// zone): the day from the calendar, the time of day as the fraction.
TDateTime StoredToTDateTime(qint64 V);

class TRowLayout {
public:
    void Build(const std::vector<TStoreKind>& Kinds);
    int ColCount() const { return int(FKinds.size()); }
    TStoreKind Kind(int Col) const { return FKinds[Col]; }
    int FixedSize() const { return FFixedSize; }

    static bool IsNull(const char* Row, int Col) { return (Row[Col >> 3] >> (Col & 7)) & 1; }
    template <typename T> T Fixed(const char* Row, int Col) const
    {
        T V;
        std::memcpy(&V, Row + FOffsets[Col], sizeof(T));
        return V;
    }
    // The microseconds beyond the millisecond of a date-time column (0 to 999).
    quint16 SubMsUs(const char* Row, int Col) const
    {
        quint16 V;
        std::memcpy(&V, Row + FOffsets[Col] + sizeof(qint64), sizeof V);
        return V;
    }
    QByteArrayView Var(const char* Row, int Col) const
    {
        const quint32 End = Fixed<quint32>(Row, Col);
        const quint32 Start = FPrevVar[Col] >= 0 ? Fixed<quint32>(Row, FPrevVar[Col]) : 0;
        return QByteArrayView(Row + FFixedSize + Start, qsizetype(End - Start));
    }

private:
    friend class TRowBuilder;
    std::vector<TStoreKind> FKinds;
    std::vector<quint32> FOffsets;   // offset of each column's fixed slot
    std::vector<int> FPrevVar;       // column of the previous variable column, or -1
    int FFixedSize = 0;
};

// Builds one row; variable columns must be set in column order.
class TRowBuilder {
public:
    explicit TRowBuilder(const TRowLayout& Layout) : FLayout(Layout) {}
    void Begin();
    void SetNull(int Col);
    template <typename T> void SetFixed(int Col, T V)
    {
        std::memcpy(FBuf.data() + FLayout.FOffsets[Col], &V, sizeof(T));
    }
    void SetVar(int Col, const char* Data, qsizetype Len);
    // A date-time column: its milliseconds (the stored form) and the microseconds beyond them.
    void SetDateTime(int Col, qint64 Stored, int SubMsUs)
    {
        SetFixed<qint64>(Col, Stored);
        const quint16 Us = quint16(SubMsUs);
        std::memcpy(FBuf.data() + FLayout.FOffsets[Col] + sizeof(qint64), &Us, sizeof Us);
    }
    void SetBool(int Col, bool V) { SetFixed<quint8>(Col, V ? 1 : 0); }
    // Sets any value given in its normal Qt form (see NormalizeValue); a null QVariant is NULL.
    void SetValue(int Col, const QVariant& V);
    const char* Data() const { return FBuf.data(); }
    qsizetype Size() const { return qsizetype(FBuf.size()); }

private:
    const TRowLayout& FLayout;
    std::vector<char> FBuf;
    quint32 FVarEnd = 0;
};

// Append-only storage of row blocks in chunks. The first chunk is small and each further one
// twice the size of the one before, up to 1 MiB: a catalog query of a few rows should not pay
// for (and page in) a megabyte, a large result still ends up in few big chunks.
class TRowArena {
public:
    const char* Store(const char* Data, qsizetype Len);
    void Clear();
    qint64 BytesReserved() const { return FReserved; }

private:
    static constexpr qsizetype ChunkSize = 1 << 20;
    static constexpr qsizetype FirstChunkSize = 8 << 10;
    qsizetype FNextChunk = FirstChunkSize;
    std::vector<std::unique_ptr<char[]>> FChunks;
    char* FCur = nullptr;
    qsizetype FLeft = 0;
    qint64 FReserved = 0;
};

// One cell as the field getters see it: from a stored row or from an edit buffer value.
struct TCell {
    TStoreKind Kind = TStoreKind::Text;
    bool Null = true;
    qint64 I = 0;       // Bool, Int32, Int64, Currency (×10000), Date (Julian day), Time (ms), DateTime
    int Us = 0;         // DateTime: the microseconds beyond the millisecond of I (0 to 999)
    double D = 0;       // Double
    QByteArrayView V;   // Text (UTF-8), Decimal (ASCII), Bytes, when read from a row
    const QVariant* Q = nullptr;  // the edit buffer's value for variable kinds

    // Read in place: every cell of a result passes here when it is written out or sorted.
    static TCell FromRow(const TRowLayout& L, const char* Row, int Col)
    {
        TCell C;
        C.Kind = L.Kind(Col);
        if (!Row || TRowLayout::IsNull(Row, Col))
            return C;
        C.Null = false;
        switch (C.Kind) {
        case TStoreKind::Bool: C.I = L.Fixed<quint8>(Row, Col); break;
        case TStoreKind::Int32:
        case TStoreKind::Date: C.I = L.Fixed<qint32>(Row, Col); break;
        case TStoreKind::Time:
        case TStoreKind::Int64:
        case TStoreKind::Currency: C.I = L.Fixed<qint64>(Row, Col); break;
        case TStoreKind::DateTime:
            C.I = L.Fixed<qint64>(Row, Col);
            C.Us = L.SubMsUs(Row, Col);
            break;
        case TStoreKind::Double: C.D = L.Fixed<double>(Row, Col); break;
        default: C.V = L.Var(Row, Col); break;
        }
        return C;
    }
    static TCell FromVariant(TStoreKind K, const QVariant& V);
    QString Text() const;       // Text and Decimal kinds
    QByteArray Bytes() const;   // variable kinds
};

// The value of a cell in its normal Qt form, the form edit buffers hold: bool, int, qlonglong,
// double, QDate, QTime, QDateTime, QString (texts, and decimals and currency amounts as exact
// digit text), QByteArray; a null QVariant for NULL.
QVariant CellToVariant(const TCell& C);
// Converts a value of any Qt type to the normal form of a store kind; throws EDatabaseError
// naming What when the value cannot be converted.
QVariant NormalizeValue(TStoreKind K, const QVariant& V, const QString& What);

// Exact decimal text helpers: parsing to a currency amount, normalising ("12.50" -> "12.5"),
// comparing two decimal texts by value.
bool ParseDecimalText(QByteArrayView S, QByteArray& Normal);
bool DecimalToCurrency(QByteArrayView S, qint64& Cur);
QByteArray CurrencyToDecimal(qint64 Cur);
int CompareDecimalText(QByteArrayView A, QByteArrayView B);
// A decimal text rounded half away from zero to Decimals places and written with exactly that
// many ("2.5", 0 -> "3"; "-0.004", 2 -> "0.00"); false when S is no decimal.
bool RoundDecimalText(QByteArrayView S, int Decimals, QByteArray& Out);

} // namespace kmdb

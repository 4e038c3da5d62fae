/*
 * Sends groups of rows through one prepared multi-row INSERT by calling the ODBC driver manager
 * directly, on the connection handle that Qt's ODBC driver already holds. Create checks that the
 * connection and the columns suit this route, turns the tuple's named parameters into "?" markers
 * and prepares the statement for a full group. The caller then fills the slots from 0 upwards, one
 * per source row, and calls Execute with the number filled. Execute binds the cells again and runs
 * the statement. The cells are shared by Fill, which writes them, and the driver, which reads them
 * during execution, so they must not change in between.
 */
#include "kmExport_DB_OdbcRows.h"

#include "kmDBFields.h"
#include "kmException.h"
#include "kmExportUtils.h"
#include "kmLang.h"
#include "kmRtlFormat.h"
#include "kmSqlConnection.h"
#include "kmODBC.h"
#include "kmRtlDateTime.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <cstring>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "statement texts and values go to ODBC as UTF-16");

namespace {

QString CannotPrepare(const QString& Why)
{
    return Format(GetLangStrDef(60966, QStringLiteral("Cannot prepare the statement: %s")), {Why});
}

// Other marks a type this route does not handle. Create refuses a column when either side maps to
// it or when the two families differ.
enum class TFamily { Other, Int, Float, Decimal, Bool, Date, DateTime, Text };

TFamily FamilyOf(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
    case ftShortint: case ftByte:
        return TFamily::Int;
    case ftFloat: case ftSingle: case ftExtended:
        return TFamily::Float;
    case ftBCD: case ftFMTBcd:
        return TFamily::Decimal;
    case ftBoolean:
        return TFamily::Bool;
    case ftDate:
        return TFamily::Date;
    case ftDateTime: case ftTimeStamp:
        return TFamily::DateTime;
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftMemo: case ftWideMemo:
        return TFamily::Text;
    default:
        return TFamily::Other;
    }
}

// The value of one column of one row, in the C type it is bound with.
struct TCell {
    // The live member is not recorded here: it follows from the family of the cell's column, so
    // Fill and Bind must choose the same member for each family.
    union {
        SQLBIGINT I;
        SQLDOUBLE F;
        SQLCHAR B;
        SQL_DATE_STRUCT D;
        SQL_TIMESTAMP_STRUCT TS;
    };
    QString Text;
    // The ODBC indicator: SQL_NULL_DATA for a NULL, 0 for a fixed-size value, the length in bytes
    // for a text.
    SQLLEN Ind = SQL_NULL_DATA;
    // Kept per cell and not per column, because a decimal column may hold a text in one row and a
    // double in the next.
    bool IsText = false;
    TCell() : TS{} {}
};

struct TEntry {
    using TPrepareW = SQLRETURN (*)(SQLHSTMT, SQLWCHAR*, SQLINTEGER);
    using TBindParameter = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                                         SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
    using TExecute = SQLRETURN (*)(SQLHSTMT);
    using TRowCount = SQLRETURN (*)(SQLHSTMT, SQLLEN*);
    TPrepareW PrepareW = nullptr;
    TBindParameter BindParameter = nullptr;
    TExecute Execute = nullptr;
    TRowCount RowCount = nullptr;
    bool Ok = false;
};

// Resolves the functions on the first call and keeps the result for the life of the process. A
// failed load is kept too, as an entry with Ok false, so later calls do not try again.
const TEntry& Entry()
{
    static const TEntry E = [] {
        TEntry R;
        try {
            LoadODBC();
            R.PrepareW = reinterpret_cast<TEntry::TPrepareW>(GetODBCProcAddress(QStringLiteral("SQLPrepareW")));
            R.BindParameter =
                reinterpret_cast<TEntry::TBindParameter>(GetODBCProcAddress(QStringLiteral("SQLBindParameter")));
            R.Execute = reinterpret_cast<TEntry::TExecute>(GetODBCProcAddress(QStringLiteral("SQLExecute")));
            R.RowCount = reinterpret_cast<TEntry::TRowCount>(GetODBCProcAddress(QStringLiteral("SQLRowCount")));
        } catch (const EODBCError&) {
            return TEntry();
        }
        const TODBCEntryPoints& P = ODBCEntryPoints();
        R.Ok = P.SQLAllocHandle && P.SQLFreeHandle && P.SQLGetDiagRec;
        return R;
    }();
    return E;
}

// SQL_NO_DATA does not count as success here: it ends the loop in Diagnostics, and Execute has to
// allow for it separately.
bool Succeeded(SQLRETURN R) { return R == SQL_SUCCESS || R == SQL_SUCCESS_WITH_INFO; }

// The diagnostics of a handle: "state: message" lines.
QString Diagnostics(SQLSMALLINT Type, SQLHANDLE H)
{
    QStringList Lines;
    // ODBC numbers diagnostic records from 1. At most five are read, and the first call that
    // yields no record ends the loop.
    for (SQLSMALLINT N = 1; N <= 5; ++N) {
        SQLCHAR State[6] = {0};
        SQLCHAR Msg[1024] = {0};
        SQLINTEGER Native = 0;
        SQLSMALLINT Len = 0;
        if (!Succeeded(ODBCEntryPoints().SQLGetDiagRec(Type, H, N, State, &Native, Msg, SQLSMALLINT(sizeof Msg), &Len)))
            break;
        Lines << QStringLiteral("%1: %2").arg(QString::fromLatin1(reinterpret_cast<const char*>(State)),
                                              QString::fromUtf8(reinterpret_cast<const char*>(Msg)).trimmed());
    }
    return Lines.isEmpty() ? QStringLiteral("the ODBC driver gave no reason") : Lines.join(u'\n');
}

} // namespace

struct TKMOdbcRowsInsert::TPrivate {
    SQLHDBC Dbc = nullptr;
    QString Head, Tuple;              // the tuple with "?" in place of the parameters
    std::vector<TColumn> Columns;
    std::vector<TFamily> Families;
    // For the tuple "(:A2, :A1, :A2)" this holds 1, 0, 1 and Tuple becomes "(?, ?, ?)".
    std::vector<int> Order;           // the column of each parameter of a tuple
    // Stored row by row: with 3 columns, slot 2 starts at cell 6.
    std::vector<TCell> Cells;         // Rows x Columns
    // Main takes a full group. Tail takes a shorter one and is valid for exactly TailRows rows.
    SQLHSTMT Main = nullptr, Tail = nullptr;
    qint32 TailRows = 0;

    // Frees the statement handles only. Dbc belongs to Qt's driver, so this object has to go
    // before that connection is closed.
    ~TPrivate()
    {
        for (SQLHSTMT S : {Main, Tail})
            if (S)
                ODBCEntryPoints().SQLFreeHandle(SQL_HANDLE_STMT, S);
    }

    // Joins Rows copies of the tuple to the head: 3 rows of "(?, ?)" give six markers. The caller
    // owns the returned handle; on failure nothing is left allocated and an Exception is raised.
    SQLHSTMT Prepare(qint32 Rows)
    {
        QString SQL = Head;
        SQL.reserve(Head.size() + Rows * (Tuple.size() + 2));
        for (qint32 R = 0; R < Rows; ++R) {
            if (R > 0)
                SQL += QStringLiteral(", ");
            SQL += Tuple;
        }
        SQLHSTMT S = nullptr;
        // With no statement handle yet, the reason has to be read from the connection handle.
        if (!Succeeded(ODBCEntryPoints().SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &S)))
            throw Exception(CannotPrepare(Diagnostics(SQL_HANDLE_DBC, Dbc)));
        if (!Succeeded(Entry().PrepareW(S, reinterpret_cast<SQLWCHAR*>(SQL.data()), SQLINTEGER(SQL.size())))) {
            // The diagnostics belong to the statement handle, so they are read before it is freed.
            const QString Why = Diagnostics(SQL_HANDLE_STMT, S);
            ODBCEntryPoints().SQLFreeHandle(SQL_HANDLE_STMT, S);
            throw Exception(CannotPrepare(Why));
        }
        return S;
    }

    // Parameter numbers run on across the rows: with 3 markers per tuple, the second marker of the
    // third row is number 8. ODBC stores only the addresses and reads the values at execution.
    // Binding is repeated for each execution because a refilled text may have a new buffer, and a
    // decimal cell may have changed its type.
    void Bind(SQLHSTMT S, qint32 Rows)
    {
        const size_t Cols = Columns.size();
        SQLUSMALLINT No = 0;
        for (qint32 R = 0; R < Rows; ++R)
            for (int C : Order) {
                TCell& Cell = Cells[size_t(R) * Cols + size_t(C)];
                SQLSMALLINT CType = SQL_C_WCHAR, SqlType = SQL_WVARCHAR, Digits = 0;
                SQLULEN Size = 0;
                SQLPOINTER Ptr = nullptr;
                SQLLEN Len = 0;
                if (Cell.IsText) {
                    // As Qt's ODBC driver binds texts: long ones as long texts, no column size.
                    SqlType = Cell.Text.size() > 254 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
                    Ptr = Cell.Text.data();
                    // ODBC wants bytes, not characters: "abc" gives 6.
                    Len = SQLLEN(Cell.Text.size() * 2);
                } else {
                    switch (Families[size_t(C)]) {
                    case TFamily::Int: CType = SQL_C_SBIGINT; SqlType = SQL_BIGINT; Ptr = &Cell.I; break;
                    case TFamily::Float:
                    case TFamily::Decimal: CType = SQL_C_DOUBLE; SqlType = SQL_DOUBLE; Ptr = &Cell.F; break;
                    case TFamily::Bool: CType = SQL_C_BIT; SqlType = SQL_BIT; Ptr = &Cell.B; break;
                    case TFamily::Date: CType = SQL_C_TYPE_DATE; SqlType = SQL_TYPE_DATE; Size = 10; Ptr = &Cell.D; break;
                    case TFamily::DateTime:
                        CType = SQL_C_TYPE_TIMESTAMP;
                        SqlType = SQL_TYPE_TIMESTAMP;
                        // The length of "yyyy-mm-dd hh:mm:ss.fff"; Digits gives the three decimals
                        // of the seconds.
                        Size = 23;
                        Digits = 3;
                        Ptr = &Cell.TS;
                        break;
                    // A NULL of a text column ends here, since Fill leaves IsText false for it. It
                    // keeps the wide text types and a null pointer, and the indicator tells the
                    // driver there is no value.
                    default: break;
                    }
                }
                ++No;
                const SQLRETURN Ret =
                    Entry().BindParameter(S, No, SQL_PARAM_INPUT, CType, SqlType, Size, Digits, Ptr, Len, &Cell.Ind);
                if (!Succeeded(Ret))
                    throw Exception(Format(GetLangStrDef(60967, QStringLiteral("Cannot bind the values: %s")),
                                           {Diagnostics(SQL_HANDLE_STMT, S)}));
            }
    }
};

TKMOdbcRowsInsert::TKMOdbcRowsInsert(std::unique_ptr<TPrivate> D) : d(std::move(D)) {}

TKMOdbcRowsInsert::~TKMOdbcRowsInsert() = default;

// Returns null for whatever this route cannot take, before any statement is sent to the driver. A
// failing Prepare raises an Exception instead, so callers have to expect both outcomes.
std::unique_ptr<TKMOdbcRowsInsert> TKMOdbcRowsInsert::Create(const QSqlDatabase& Db, const QString& Head,
                                                             const QString& Tuple, qint32 Rows,
                                                             const std::vector<TColumn>& Columns)
{
    const QSqlDriver* Drv = Db.driver();
    if (Rows < 1 || Columns.empty() || !Drv || qstrcmp(Drv->metaObject()->className(), "QODBCDriver") != 0)
        return nullptr;
    auto D = std::make_unique<TPrivate>();
    for (const TColumn& C : Columns) {
        const TFamily F = FamilyOf(C.Trg);
        if (!C.Src || F == TFamily::Other || FamilyOf(C.Src->DataType()) != F)
            return nullptr;
        D->Families.push_back(F);
    }
    if (!Entry().Ok)
        return nullptr;
    const QVariant H = Drv->handle();
    // The variant's bytes are read as a handle below, so its size must match one first.
    if (!H.isValid() || H.metaType().sizeOf() != int(sizeof(SQLHDBC)))
        return nullptr;
    D->Dbc = *static_cast<const SQLHDBC*>(H.constData());
    if (!D->Dbc)
        return nullptr;
    // The parameters of the tuple in order of occurrence; each becomes a "?".
    static const QRegularExpression Param(QStringLiteral(":A(\\d+)\\b"));
    QString Out;
    qsizetype Pos = 0;
    for (auto It = Param.globalMatch(Tuple); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        // ":A1" gives index 0. ":A0", or a number too large for an int (toInt then returns 0),
        // gives -1 and is refused.
        const int Index = M.captured(1).toInt() - 1;
        if (Index < 0 || Index >= int(Columns.size()))
            return nullptr;
        Out += QStringView(Tuple).mid(Pos, M.capturedStart() - Pos);
        Out += u'?';
        Pos = M.capturedEnd();
        D->Order.push_back(Index);
    }
    Out += QStringView(Tuple).mid(Pos);
    if (D->Order.empty())
        return nullptr;
    D->Head = Head;
    D->Tuple = Out;
    D->Columns = Columns;
    D->Cells.resize(size_t(Rows) * Columns.size());
    D->Main = D->Prepare(Rows);
    std::unique_ptr<TKMOdbcRowsInsert> R(new TKMOdbcRowsInsert(std::move(D)));
    R->FRows = Rows;
    return R;
}

// Reads the fields at their current row, so it must run before the source moves on. Which slots
// were filled is not recorded: Execute sends whatever the first slots hold. An exception leaves
// the slot partly written.
void TKMOdbcRowsInsert::Fill(qint32 Slot)
{
    const size_t Cols = d->Columns.size();
    TCell* Row = &d->Cells.at(size_t(Slot) * Cols);
    for (size_t C = 0; C < Cols; ++C) {
        const TField& F = *d->Columns[C].Src;
        TCell& Cell = Row[C];
        // The slot is reused by later groups, and an earlier row may have left a decimal text
        // here.
        Cell.IsText = false;
        if (F.IsNull()) {
            Cell.Ind = SQL_NULL_DATA;
            Cell.Text.clear();
            // A NULL goes with the column's own type; a decimal NULL as a floating point one.
            continue;
        }
        Cell.Ind = 0;
        switch (d->Families[C]) {
        case TFamily::Int: Cell.I = F.AsLargeInt(); break;
        case TFamily::Float: Cell.F = F.AsFloat(); break;
        case TFamily::Decimal: {
            // An exact decimal text goes as text, so that no digit is lost; other values as
            // floating point numbers (drivers drop rows bound as decimals).
            const QVariant V = F.AsExactVariant();
            if (V.metaType().id() == QMetaType::QString) {
                Cell.IsText = true;
                Cell.Text = V.toString();
                Cell.Ind = SQLLEN(Cell.Text.size() * 2);
            } else
                Cell.F = V.toDouble();
            break;
        }
        case TFamily::Bool: Cell.B = F.AsBoolean() ? 1 : 0; break;
        case TFamily::Date:
        case TFamily::DateTime: {
            // The wall-clock date and time the source holds, decoded without Qt's date-time
            // (which asks the C library for the time zone on every value).
            int Y = 0, Mo = 0, Dy = 0, H = 0, Mi = 0, S = 0, Ms = 0;
            if (!TryDecodeDateTime(F.AsDateTime(), Y, Mo, Dy, H, Mi, S, Ms))
                throw Exception(Format(GetLangStrDef(60968, QStringLiteral("The value of field '%s' is no valid date")),
                                       {F.FieldName()}));
            // A date column drops the time of day. The time stamp's fraction counts billionths of
            // a second, so 250 ms become 250000000.
            if (d->Families[C] == TFamily::Date)
                Cell.D = {SQLSMALLINT(Y), SQLUSMALLINT(Mo), SQLUSMALLINT(Dy)};
            else
                Cell.TS = {SQLSMALLINT(Y), SQLUSMALLINT(Mo), SQLUSMALLINT(Dy), SQLUSMALLINT(H), SQLUSMALLINT(Mi),
                           SQLUSMALLINT(S), SQLUINTEGER(Ms) * 1000000u};
            break;
        }
        case TFamily::Text:
            Cell.IsText = true;
            Cell.Text = F.AsString();
            Cell.Ind = SQLLEN(Cell.Text.size() * 2);
            break;
        default: break;
        }
    }
}

// With 100 rows per statement, 250 rows run as 100, 100 and 50: twice Main, then Tail. Nothing is
// committed here.
qint64 TKMOdbcRowsInsert::Execute(qint32 Rows)
{
    if (Rows < 1 || Rows > FRows)
        throw Exception(NoPreparedStatementMessage());
    SQLHSTMT S = d->Main;
    if (Rows != FRows) {
        // A tail of the same size is reused; another size replaces it.
        if (!d->Tail || d->TailRows != Rows) {
            if (d->Tail)
                ODBCEntryPoints().SQLFreeHandle(SQL_HANDLE_STMT, d->Tail);
            // Cleared first because Prepare may throw, and the destructor would then free the old
            // handle a second time.
            d->Tail = nullptr;
            d->Tail = d->Prepare(Rows);
            d->TailRows = Rows;
        }
        S = d->Tail;
    }
    d->Bind(S, Rows);
    const SQLRETURN R = Entry().Execute(S);
    if (!Succeeded(R) && R != SQL_NO_DATA)
        throw Exception(TKMConnection::CannotExecuteStatement() + QStringLiteral(": ") + Diagnostics(SQL_HANDLE_STMT, S));
    SQLLEN Count = 0;
    // A driver may give -1 for an unknown count. That is returned as 0, so 0 does not prove that
    // no row was written.
    if (!Succeeded(Entry().RowCount(S, &Count)) || Count < 0)
        Count = 0;
    return qint64(Count);
}

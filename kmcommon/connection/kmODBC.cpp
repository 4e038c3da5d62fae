/*
 * Opens two shared libraries at run time and forwards calls to them, keeping the handles, library
 * names and bound function pointers in one process-wide state object. LoadODBC opens the driver
 * manager, checks and binds its functions and publishes the table that ODBCEntryPoints returns.
 * The CallSQL functions take another path: they look their routine up by name on each call, and
 * the first lookup opens the installer library, whether or not the driver manager is loaded.
 * UnloadODBC closes both, so function pointers and ODBC handles obtained earlier must not be used
 * after it.
 */
#include "kmODBC.h"

#include "kmFileUtils.h"

#include <dlfcn.h>
#include <link.h>

QString ODBCVersionText;

namespace {

const char* const DefaultDriverManager = "libodbc.so.2";
const char* const DefaultInstaller = "libodbcinst.so.2";

// The entry points a driver manager must export to be used, in the order they are bound.
const char* const RequiredEntryPoints[] = {
    "SQLAllocHandle",   "SQLSetEnvAttr",     "SQLFreeHandle",    "SQLGetInfo",       "SQLProcedures",
    "SQLColumns",       "SQLSpecialColumns", "SQLGetDiagRec",    "SQLConnect",       "SQLDisconnect",
    "SQLDriverConnect", "SQLExecDirect",     "SQLPrepare",       "SQLCloseCursor",   "SQLExecute",
    "SQLFetch",         "SQLNumResultCols",  "SQLDescribeCol",   "SQLFetchScroll",   "SQLExtendedFetch",
    "SQLGetData",       "SQLSetStmtAttr",    "SQLGetStmtAttr",   "SQLBulkOperations", "SQLPutData",
    "SQLBindCol",       "SQLSetPos",         "SQLDataSources",   "SQLDrivers",       "SQLSetConnectAttr",
    "SQLGetCursorName", "SQLSetCursorName",  "SQLRowCount",      "SQLBindParameter", "SQLFreeStmt",
    "SQLColAttribute",  "SQLEndTran",        "SQLTables",        "SQLPrimaryKeys",   "SQLProcedureColumns"};

// A null handle means not loaded, and the loading functions test just that. The names survive an
// unload, so a later load uses the names set last.
struct TState {
    void* DriverManager = nullptr;
    void* Installer = nullptr;
    QByteArray DriverManagerName = DefaultDriverManager;
    QByteArray InstallerName = DefaultInstaller;
    TODBCEntryPoints Entries;
};

TState& State()
{
    static TState S;
    return S;
}

// dlerror hands out its message once and then forgets it, so this must be called right after the
// failing dl call and once for each failure.
QString LoaderMessage()
{
    const char* E = ::dlerror();
    return E ? QString::fromLocal8Bit(E) : QStringLiteral("unknown error");
}

// T is deduced from the slot, so the cast gives the address the signature declared in
// TODBCEntryPoints. The lookup throws for a missing symbol, so a slot is never set to null here.
template <class T>
void Bind(T& Slot, const char* Name)
{
    Slot = reinterpret_cast<T>(GetODBCProcAddress(QString::fromLatin1(Name)));
}

// A failed load leaves the handle null, so the next call tries again with the library name set by
// then.
void* Installer()
{
    TState& S = State();
    if (!S.Installer) {
        S.Installer = ::dlopen(S.InstallerName.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!S.Installer)
            throw EODBCError(QStringLiteral("The ODBC installer library %1 cannot be loaded: %2")
                                 .arg(QString::fromLocal8Bit(S.InstallerName), LoaderMessage()));
    }
    return S.Installer;
}

void* InstallerProc(const char* Name)
{
    // Opening the library comes before the dlerror reset below, so that the message reported later
    // can only belong to this dlsym.
    void* H = Installer();
    ::dlerror();
    void* P = ::dlsym(H, Name);
    if (!P)
        throw EODBCError(QStringLiteral("Error Getting adress for %1\r%2").arg(QLatin1String(Name), LoaderMessage()));
    return P;
}

} // namespace

// The reference stays valid across loads, but its contents change: UnloadODBC sets the pointers
// back to null, so callers should not keep copies of them.
const TODBCEntryPoints& ODBCEntryPoints() { return State().Entries; }

bool IsODBCLoaded() { return State().DriverManager != nullptr; }

void SetODBCLibraryNames(const QString& DriverManager, const QString& Installer)
{
    TState& S = State();
    S.DriverManagerName = DriverManager.isEmpty() ? QByteArray(DefaultDriverManager) : DriverManager.toLocal8Bit();
    S.InstallerName = Installer.isEmpty() ? QByteArray(DefaultInstaller) : Installer.toLocal8Bit();
}

// Searches the driver manager's handle but never loads the library itself: without LoadODBC the
// call throws with "ODBC is not loaded" as the reason.
void* GetODBCProcAddress(const QString& Name)
{
    TState& S = State();
    void* P = nullptr;
    if (S.DriverManager) {
        ::dlerror();
        P = ::dlsym(S.DriverManager, Name.toLatin1().constData());
    }
    if (!P)
        throw EODBCError(QStringLiteral("Error Getting adress for %1\r%2")
                             .arg(Name, S.DriverManager ? LoaderMessage() : QStringLiteral("ODBC is not loaded")));
    return P;
}

void LoadODBC()
{
    TState& S = State();
    if (S.DriverManager)
        return;
    ODBCVersionText.clear();
    void* H = ::dlopen(S.DriverManagerName.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!H)
        throw EODBCError(QStringLiteral("ODBC is not available: the ODBC driver manager %1 cannot be loaded (%2)")
                             .arg(QString::fromLocal8Bit(S.DriverManagerName), LoaderMessage()));
    // Set before the binding starts, because GetODBCProcAddress looks symbols up through this
    // field; the catch block sets it back to null.
    S.DriverManager = H;
    try {
        for (const char* Name : RequiredEntryPoints)
            GetODBCProcAddress(QString::fromLatin1(Name));
        // Filled on the side and copied into the state in one step, so a symbol missing halfway
        // leaves the published table untouched.
        TODBCEntryPoints E;
        Bind(E.SQLAllocHandle, "SQLAllocHandle");
        Bind(E.SQLSetEnvAttr, "SQLSetEnvAttr");
        Bind(E.SQLFreeHandle, "SQLFreeHandle");
        Bind(E.SQLGetInfo, "SQLGetInfo");
        // Not in RequiredEntryPoints, yet just as mandatory, since Bind throws when it is missing.
        Bind(E.SQLGetConnectAttr, "SQLGetConnectAttr");
        Bind(E.SQLTables, "SQLTables");
        Bind(E.SQLFetch, "SQLFetch");
        Bind(E.SQLGetData, "SQLGetData");
        Bind(E.SQLBindCol, "SQLBindCol");
        Bind(E.SQLColAttribute, "SQLColAttribute");
        Bind(E.SQLDataSources, "SQLDataSources");
        Bind(E.SQLDrivers, "SQLDrivers");
        Bind(E.SQLGetDiagRec, "SQLGetDiagRec");
        S.Entries = E;
    } catch (...) {
        ::dlclose(H);
        S.DriverManager = nullptr;
        throw;
    }
    // The library name may carry no directory, so the link map is asked for the path the loader
    // really opened. If that fails, the load still counts and the version text stays empty.
    link_map* Map = nullptr;
    if (::dlinfo(H, RTLD_DI_LINKMAP, &Map) == 0 && Map && Map->l_name)
        ODBCVersionText = GetFileVersionStr(QString::fromLocal8Bit(Map->l_name));
}

void UnloadODBC()
{
    TState& S = State();
    if (S.DriverManager)
        ::dlclose(S.DriverManager);
    S.DriverManager = nullptr;
    // Code that frees an environment tests SQLFreeHandle for null before calling it; a stale
    // pointer here would lead into a closed library.
    S.Entries = TODBCEntryPoints();
    if (S.Installer)
        ::dlclose(S.Installer);
    S.Installer = nullptr;
    ODBCVersionText.clear();
}

bool CallSQLConfigDataSource(void* Window, quint16 Request, const QByteArray& Driver, const QByteArray& Attributes)
{
    using TFn = BOOL (*)(HWND, WORD, LPCSTR, LPCSTR);
    auto Fn = reinterpret_cast<TFn>(InstallerProc("SQLConfigDataSource"));
    return Fn(static_cast<HWND>(Window), Request, Driver.constData(), Attributes.constData()) != 0;
}

SQLRETURN CallSQLInstallerError(quint16 ErrorRecord, quint32& ErrorCode, char* Message, quint16 MessageMax,
                                quint16& MessageLength)
{
    using TFn = SQLRETURN (*)(WORD, DWORD*, LPSTR, WORD, WORD*);
    auto Fn = reinterpret_cast<TFn>(InstallerProc("SQLInstallerError"));
    // Locals of the installer's own types receive the output, so their widths need not equal those
    // of the caller's quint32 and quint16.
    DWORD Code = 0;
    WORD Len = 0;
    const SQLRETURN R = Fn(ErrorRecord, &Code, Message, MessageMax, &Len);
    ErrorCode = quint32(Code);
    MessageLength = Len;
    return R;
}

bool CallSQLSetConfigMode(quint16 Mode)
{
    using TFn = BOOL (*)(UWORD);
    return reinterpret_cast<TFn>(InstallerProc("SQLSetConfigMode"))(Mode) != 0;
}

bool CallSQLWriteDSNToIni(const QByteArray& DSN, const QByteArray& Driver)
{
    using TFn = BOOL (*)(LPCSTR, LPCSTR);
    return reinterpret_cast<TFn>(InstallerProc("SQLWriteDSNToIni"))(DSN.constData(), Driver.constData()) != 0;
}

bool CallSQLRemoveDSNFromIni(const QByteArray& DSN)
{
    using TFn = BOOL (*)(LPCSTR);
    return reinterpret_cast<TFn>(InstallerProc("SQLRemoveDSNFromIni"))(DSN.constData()) != 0;
}

// constData never gives null, so an empty Value reaches the installer as an empty string and not
// as the null that asks it to delete the entry.
bool CallSQLWritePrivateProfileString(const QByteArray& Section, const QByteArray& Entry, const QByteArray& Value,
                                      const QByteArray& FileName)
{
    using TFn = BOOL (*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
    return reinterpret_cast<TFn>(InstallerProc("SQLWritePrivateProfileString"))(
               Section.constData(), Entry.constData(), Value.constData(), FileName.constData()) != 0;
}

QByteArray CallSQLGetPrivateProfileString(const QByteArray& Section, const QByteArray& Entry,
                                          const QByteArray& FileName)
{
    using TFn = int (*)(LPCSTR, LPCSTR, LPCSTR, LPSTR, int, LPCSTR);
    auto Fn = reinterpret_cast<TFn>(InstallerProc("SQLGetPrivateProfileString"));
    // The installer stops filling a list at the first name that does not fit and gives no sign
    // of it, so the buffer grows until one more name of the longest possible length would have
    // fit too (the installer's lines are at most 1000 bytes).
    constexpr int MaxName = 1002;
    // A null section asks for the list of section names and a null entry for the entry names of a
    // section; an empty string would not mean the same.
    const char* S = Section.isEmpty() ? nullptr : Section.constData();
    // The sizes run 16384, 65536 and so on up to 64 MiB, where the result is taken as it is. At
    // 16384 a result of up to 15381 bytes is accepted, since 15381 + 1002 is still below the size;
    // 15382 bytes cause another round.
    for (int Size = 16384;; Size *= 4) {
        QByteArray Buf(Size, '\0');
        const int N = Fn(S, Entry.isEmpty() ? nullptr : Entry.constData(), "", Buf.data(), Size, FileName.constData());
        if (N + MaxName < Size || Size >= (64 << 20)) {
            // A negative count, the installer's sign of failure, becomes an empty result.
            Buf.truncate(qBound(0, N, Size));
            return Buf;
        }
    }
}

QByteArray ODBCIniFilePath(bool System)
{
    using TFn = BOOL (*)(char*, BOOL);
    // Looked up directly and not through InstallerProc, because a missing symbol is no error here:
    // the caller gets an empty path and has to manage without it.
    void* P = nullptr;
    try {
        P = ::dlsym(Installer(), System ? "_odbcinst_SystemINI" : "_odbcinst_UserINI");
    } catch (const EODBCError&) {
        return {};
    }
    if (!P)
        return {};
    // The installer writes a path of at most its FILENAME_MAX-sized buffer.
    QByteArray Buf(8192, '\0');
    if (!reinterpret_cast<TFn>(P)(Buf.data(), 0))
        return {};
    Buf.truncate(int(qstrnlen(Buf.constData(), Buf.size())));
    return Buf;
}

/*
 * Keeps one lazily created ODBC environment and answers questions about data sources, drivers and
 * open connections through it. Most entry points go through IsODBCAvailable, which on first use
 * loads the driver manager and allocates the environment; a failure is remembered and not retried
 * until FreeODBCEnvironment. Data source names and attributes come from the installer's view of
 * odbc.ini, installed drivers from the driver manager, and table lists from a statement on the
 * caller's connection. The installer's user/system mode persists between calls, so code that
 * narrows it sets it back to both afterwards. Call FreeODBCEnvironment before UnloadODBC, since
 * the handle can only be freed while the library is loaded.
 */
#include "kmODBCUtils.h"

#include "kmODBC.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <odbcinst.h>

namespace {

// Handle is set only after a complete setup. Tried records that an attempt was made, so a machine
// without ODBC does not search for the library on every call; Failure keeps that attempt's reason.
// InstallerError belongs to ConfigODBCDataSource alone.
struct TEnvironment {
    SQLHENV Handle = SQL_NULL_HENV;
    QString Failure;
    bool Tried = false;
    QString InstallerError;
    ~TEnvironment()
    {
        // Freed before the driver manager goes; at exit the library itself stays loaded (the
        // drivers it loaded may still be registered with the process's exit handlers).
        if (Handle && ODBCEntryPoints().SQLFreeHandle)
            ODBCEntryPoints().SQLFreeHandle(SQL_HANDLE_ENV, Handle);
        Handle = SQL_NULL_HENV;
    }
};

TEnvironment& Env()
{
    static TEnvironment E;
    return E;
}

QString FromCode(const SQLCHAR* S) { return QString::fromLocal8Bit(reinterpret_cast<const char*>(S)); }

// Calls Visit(name, description) for each entry of SQLDataSources or SQLDrivers until it
// answers true.
template <class F>
void Fetch(bool Drivers, F&& Visit)
{
    // This call also creates the environment, so the entry points and the handle used below are
    // non-null.
    if (!IsODBCAvailable())
        return;
    const TODBCEntryPoints& E = ODBCEntryPoints();
    SQLCHAR Name[1024];
    SQLCHAR Desc[1024];
    SQLSMALLINT NameLen = 0;
    SQLSMALLINT DescLen = 0;
    // The driver manager keeps the position of the listing in the environment, so Visit must not
    // start another listing of the same kind.
    SQLUSMALLINT Direction = SQL_FETCH_FIRST;
    for (;;) {
        // SQLDrivers gets no description buffer, so for drivers Visit receives the empty text set
        // here.
        Name[0] = Desc[0] = 0;
        const SQLRETURN R = Drivers ? E.SQLDrivers(Env().Handle, Direction, Name, sizeof Name, &NameLen, nullptr, 0, &DescLen)
                                    : E.SQLDataSources(Env().Handle, Direction, Name, sizeof Name, &NameLen, Desc,
                                                       sizeof Desc, &DescLen);
        // The regular end of the list and an error both stop the loop; entries visited before an
        // error stay with the caller.
        if (!SQL_SUCCEEDED(R))
            break;
        Direction = SQL_FETCH_NEXT;
        if (Visit(FromCode(Name), FromCode(Desc)))
            break;
    }
}

// The Driver entry of every section of one odbc.ini file, by case-folded section name (the
// first section of a name counts). The driver manager reads the whole file again for every entry
// asked of it, which makes asking section by section grow with the square of the count; this
// reads the file once, with the driver manager's rules: comment lines start with '#' or ';',
// names and values are trimmed, letter case of names is ignored.
QHash<QString, QString> ReadDriverKeys(const QByteArray& Path)
{
    QHash<QString, QString> Drivers;
    QFile F(QString::fromLocal8Bit(Path));
    if (!F.open(QIODevice::ReadOnly))
        return Drivers;
    QString Section;
    // True while the lines read belong to the first section of their name. It starts false, so
    // entries ahead of any section header are ignored.
    bool First = false;
    while (!F.atEnd()) {
        const QByteArray Line = F.readLine().trimmed();
        if (Line.isEmpty() || Line.startsWith('#') || Line.startsWith(';'))
            continue;
        if (Line.startsWith('[')) {
            const qsizetype End = Line.indexOf(']');
            // For "[Sales]" the bracket is at 6, so mid(1, 5) gives "Sales", stored as "sales".
            // Without a closing bracket the rest of the line is the name.
            Section = QString::fromLocal8Bit(Line.mid(1, End < 0 ? -1 : End - 1).trimmed()).toCaseFolded();
            First = !Drivers.contains(Section);
            // The section is entered even before a Driver line is seen: the caller must be able to
            // tell a section without a driver from one that does not exist.
            if (First)
                Drivers.insert(Section, QString());
            continue;
        }
        // In "Driver = SQLite3" the sign is at 7: the left part trims to "Driver" and matches in
        // any letter case, the right part trims to "SQLite3".
        const qsizetype Eq = Line.indexOf('=');
        if (!First || Eq < 0 || Line.left(Eq).trimmed().toLower() != "driver")
            continue;
        Drivers[Section] = QString::fromLocal8Bit(Line.mid(Eq + 1).trimmed());
    }
    return Drivers;
}

// Text that the installer writes into odbc.ini as it stands: nothing that starts a new line or
// a new section, and for names nothing that the installer reads as a separator.
bool SafeIniName(const QString& S)
{
    if (S.trimmed().isEmpty())
        return false;
    for (QChar C : S)
        if (C.unicode() < 0x20 || C == u'[' || C == u']' || C == u'=' || C == u';' || C == u'{' || C == u'}'
            || C == u'\x7f')
            return false;
    return true;
}

// Looser than the test for names: an empty text, "=" and brackets pass, because a value stands
// behind the first "=" of its line. Control characters, line breaks and tabs among them, are
// refused.
bool SafeIniValue(const QString& S)
{
    for (QChar C : S)
        if (C.unicode() < 0x20 || C == u'\x7f')
            return false;
    return true;
}

QString InstallerErrorText()
{
    QString Text;
    try {
        char Msg[512];
        quint32 Code = 0;
        quint16 Len = 0;
        // Only the first error record is read. The length is capped at 511, so that a reported
        // length larger than the buffer cannot make the copy read past its end.
        if (SQL_SUCCEEDED(CallSQLInstallerError(1, Code, Msg, sizeof Msg, Len)))
            Text = QString::fromLocal8Bit(Msg, qMin<int>(Len, int(sizeof Msg) - 1));
    } catch (const EODBCError& E) {
        Text = E.Message();
    }
    return Text;
}

// Reads the name=value lines of one data source's entry in the user's or the system's odbc.ini.
QStringList ReadDSNEntry(const QString& DSN, quint16 Mode)
{
    QStringList Lines;
    try {
        CallSQLSetConfigMode(Mode);
        const QByteArray Section = DSN.toLocal8Bit();
        // Gives the entry names separated by NULs. Splitting at NUL also yields empty pieces at
        // the end, which the loop skips.
        const QByteArray Keys = CallSQLGetPrivateProfileString(Section, {}, "odbc.ini");
        for (const QByteArray& Key : Keys.split('\0')) {
            if (Key.isEmpty())
                continue;
            const QByteArray Value = CallSQLGetPrivateProfileString(Section, Key, "odbc.ini");
            Lines << QString::fromLocal8Bit(Key).trimmed() + u'=' + QString::fromLocal8Bit(Value).trimmed();
        }
        // The lookups elsewhere expect the user's and the system's files together, so the narrowed
        // mode must not outlast this function.
        CallSQLSetConfigMode(ODBC_BOTH_DSN);
    } catch (const EODBCError&) {
        Lines.clear();
    }
    return Lines;
}

} // namespace

void InitODBCEnvironment()
{
    TEnvironment& E = Env();
    if (E.Handle || E.Tried)
        return;
    // Set before the attempt, so that each way of failing below counts as tried.
    E.Tried = true;
    try {
        LoadODBC();
    } catch (const EODBCError& Error) {
        E.Failure = Error.Message();
        return;
    }
    const TODBCEntryPoints& P = ODBCEntryPoints();
    SQLHENV H = SQL_NULL_HENV;
    // On this failure the driver manager stays loaded: IsODBCLoaded can be true while
    // IsODBCAvailable is false.
    if (P.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &H) != SQL_SUCCESS) {
        E.Failure = QStringLiteral("ODBC is not available: the ODBC driver manager gives no environment");
        return;
    }
    // The version has to be declared before a connection is allocated on the environment. The
    // number itself travels in the pointer argument, so no memory is read.
    P.SQLSetEnvAttr(H, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    E.Handle = H;
    E.Failure.clear();
}

// Clearing Tried allows a new attempt at the next use. To switch to other libraries, free the
// environment, call UnloadODBC, set the names and then use ODBC again; while the old driver
// manager is loaded, LoadODBC returns at once.
void FreeODBCEnvironment()
{
    TEnvironment& E = Env();
    if (E.Handle && ODBCEntryPoints().SQLFreeHandle)
        ODBCEntryPoints().SQLFreeHandle(SQL_HANDLE_ENV, E.Handle);
    E.Handle = SQL_NULL_HENV;
    E.Tried = false;
    E.Failure.clear();
}

bool IsODBCAvailable()
{
    InitODBCEnvironment();
    return Env().Handle != SQL_NULL_HENV;
}

QString ODBCNotAvailableMessage()
{
    if (IsODBCAvailable())
        return {};
    return Env().Failure.isEmpty() ? QStringLiteral("ODBC is not available") : Env().Failure;
}

// The handle remains owned by this module; callers must not free it or use it after
// FreeODBCEnvironment.
void* ODBCEnvironmentHandle() { return IsODBCAvailable() ? Env().Handle : nullptr; }

// Both lists have the same length on return. An installer that cannot be used empties both, so a
// caller never sees names without matching drivers.
void GetDSNListWithDrivers(QStringList& Names, QStringList& Drivers)
{
    Names.clear();
    Drivers.clear();
    if (!IsODBCAvailable())
        return;
    try {
        // One listing of the section names in the order and with the user-before-system
        // precedence the driver manager itself gives its data sources in.
        CallSQLSetConfigMode(ODBC_BOTH_DSN);
        for (const QByteArray& Name : CallSQLGetPrivateProfileString({}, {}, "odbc.ini").split('\0'))
            if (!Name.isEmpty())
                Names << QString::fromLocal8Bit(Name);
        const QByteArray UserIni = ODBCIniFilePath(false);
        const QByteArray SystemIni = ODBCIniFilePath(true);
        // Both paths must be known for the direct reading; with one missing, a system or user
        // driver could be lost without notice, so the slower lookup through the installer serves
        // all names instead.
        if (!UserIni.isEmpty() && !SystemIni.isEmpty()) {
            const QHash<QString, QString> User = ReadDriverKeys(UserIni);
            const QHash<QString, QString> System = ReadDriverKeys(SystemIni);
            for (const QString& Name : Names) {
                const QString Key = Name.toCaseFolded();
                // A user section wins even when it has no Driver line. With [Sales] in the user's
                // file and [SALES] in the system's, both have the key "sales": the user's driver
                // is taken, or an empty text if that section names none.
                Drivers << User.value(Key, System.value(Key));
            }
        } else {
            for (const QString& Name : Names)
                Drivers << QString::fromLocal8Bit(CallSQLGetPrivateProfileString(Name.toLocal8Bit(), "Driver", "odbc.ini"));
        }
    } catch (const EODBCError&) {
        Names.clear();
        Drivers.clear();
    }
}

void GetDSNList(QStringList& List)
{
    QStringList Drivers;
    GetDSNListWithDrivers(List, Drivers);
}

// Reads the complete list of data sources on each call, drivers included; for many names, fetch
// the list once and search it.
bool IsDSN(const QString& Name)
{
    if (Name.isEmpty())
        return false;
    QStringList L;
    GetDSNList(L);
    return L.contains(Name, Qt::CaseInsensitive);
}

QString GetDSNDriver(const QString& DSN)
{
    // The listed names were decoded from local 8-bit text, so the wanted name takes the same way.
    // A character that the locale cannot hold is then replaced before the comparison, as it is
    // when the name is written.
    const QString Wanted = QString::fromLocal8Bit(DSN.toLocal8Bit());
    QStringList Names;
    QStringList Drivers;
    GetDSNListWithDrivers(Names, Drivers);
    for (qsizetype I = 0; I < Names.size(); ++I)
        if (Names.at(I).compare(Wanted, Qt::CaseInsensitive) == 0)
            return Drivers.at(I);
    return {};
}

void GetODBCDriverList(QStringList& List)
{
    Fetch(true, [&](const QString& Name, const QString&) {
        List << Name;
        return false;
    });
}

// Only the end of the word is tested, not what stands before it: "SQL" is found in "MySQL ODBC",
// because a blank follows, while "SQLite" is not found in "SQLite3", because a digit follows.
bool ODBCDriverHasWord(const QString& Description, const QString& Word)
{
    if (Word.isEmpty())
        return false;
    const QString D = Description.toLower();
    const qsizetype P = D.indexOf(Word.toLower());
    if (P < 0)
        return false;
    const qsizetype After = P + Word.size();
    if (After >= D.size())
        return true;
    static const QString Ends = QStringLiteral(" \"'()/[]");
    return Ends.contains(D.at(After));
}

QString FindODBCDriver(const QString& Word)
{
    QStringList Drivers;
    GetODBCDriverList(Drivers);
    // A driver with exactly this name wins over those that merely contain the word, wherever it
    // stands in the list.
    for (const QString& D : Drivers)
        if (D.compare(Word, Qt::CaseInsensitive) == 0)
            return D;
    QStringList Found;
    for (const QString& D : Drivers)
        if (ODBCDriverHasWord(D, Word))
            Found << D;
    if (Found.isEmpty())
        return {};
    // With "Text Driver 8" and "Text Driver 9" installed, the word "Text" gives "Text Driver 9".
    // Names are compared as text, not as version numbers.
    std::stable_sort(Found.begin(), Found.end(),
                     [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    return Found.last();
}

bool ListODBCDrivers(const QString& Word, QStringList& List)
{
    QStringList Drivers;
    GetODBCDriverList(Drivers);
    bool Added = false;
    for (const QString& D : Drivers)
        if (ODBCDriverHasWord(D, Word)) {
            List << D;
            Added = true;
        }
    return Added;
}

bool ConfigODBCDataSource(const QString& DSN, int Request, const QString& Driver, const QStringList* Attributes,
                          bool Silent)
{
    Q_UNUSED(Silent);  // no driver setup window is ever shown here
    // Cleared first, so that LastODBCInstallerError tells about this call. A request outside 1 to
    // 6 returns false and leaves the text empty.
    Env().InstallerError.clear();
    if (Request < ODBCAddDSN || Request > ODBCRemoveSysDSN)
        return false;
    if (!IsODBCAvailable()) {
        Env().InstallerError = ODBCNotAvailableMessage();
        return false;
    }
    if (!SafeIniName(DSN)) {
        Env().InstallerError = QStringLiteral("Invalid data source name: \"%1\"").arg(DSN);
        return false;
    }
    // The attributes are all checked before anything is written, so a refused one leaves odbc.ini
    // unchanged.
    QList<std::pair<QString, QString>> Items;
    if (Attributes)
        for (const QString& Line : *Attributes) {
            const qsizetype Eq = Line.indexOf(u'=');
            const QString Key = Eq < 0 ? Line.trimmed() : Line.left(Eq).trimmed();
            // The name is trimmed but the value is kept as it is: "DBQ = /data/a" gives "DBQ" and
            // " /data/a" with its blank. A line without "=" becomes a name with an empty value.
            const QString Value = Eq < 0 ? QString() : Line.mid(Eq + 1);
            if (Key.isEmpty())
                continue;
            if (!SafeIniName(Key) || !SafeIniValue(Value)) {
                Env().InstallerError = QStringLiteral("Invalid data source attribute: \"%1\"").arg(Key);
                return false;
            }
            Items.append({Key, Value});
        }
    QString DriverName = Driver;
    const bool Removing = Request == ODBCRemoveDSN || Request == ODBCRemoveSysDSN;
    // Changing or removing may leave the driver out, and then the one recorded for the data source
    // is used. Adding may not: the empty name fails the test for installed drivers below.
    if (DriverName.isEmpty() && Request != ODBCAddDSN && Request != ODBCAddSysDSN)
        DriverName = GetDSNDriver(DSN);
    // Only drivers registered with the driver manager by name: a data source whose driver is a
    // library path would make every later connection load that library.
    QStringList Installed;
    GetODBCDriverList(Installed);
    // Removing is exempt, so a data source can still be deleted after its driver was uninstalled.
    if (!Removing && !Installed.contains(DriverName, Qt::CaseInsensitive)) {
        Env().InstallerError = QStringLiteral("The ODBC driver \"%1\" is not installed").arg(DriverName);
        return false;
    }
    // The installer's attribute list: "key=value" texts each ended by a NUL, and one more NUL.
    QByteArray List = "DSN=" + DSN.toLocal8Bit() + '\0';
    // For the data source Sales with DBQ=/data the list becomes "DSN=Sales", NUL, "DBQ=/data",
    // NUL, and the final NUL added after the loop.
    for (const auto& [Key, Value] : Items)
        List += (Key + u'=' + Value).toLocal8Bit() + '\0';
    List += '\0';
    // Relies on the numbering of the requests: 4 to 6 are the system variants of 1 to 3.
    const bool System = Request >= ODBCAddSysDSN;
    try {
        if (CallSQLConfigDataSource(nullptr, quint16(Request), DriverName.toLocal8Bit(), List))
            return true;
        Env().InstallerError = InstallerErrorText();
        // A driver without a setup library of its own: the entry is written as its setup
        // would write it.
        CallSQLSetConfigMode(System ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
        bool Ok = true;
        const QByteArray Section = DSN.toLocal8Bit();
        if (Removing)
            Ok = CallSQLRemoveDSNFromIni(Section);
        else {
            // Written ahead of the attributes, because this call starts the section anew and would
            // drop entries already in it. A change request skips it, so entries not named in
            // Attributes keep their values.
            if (Request == ODBCAddDSN || Request == ODBCAddSysDSN)
                Ok = CallSQLWriteDSNToIni(Section, DriverName.toLocal8Bit());
            // The first failed write stops the rest; entries written before it stay in the file.
            for (const auto& [Key, Value] : Items)
                if (Ok)
                    Ok = CallSQLWritePrivateProfileString(Section, Key.toLocal8Bit(), Value.toLocal8Bit(), "odbc.ini");
        }
        CallSQLSetConfigMode(ODBC_BOTH_DSN);
        if (!Ok)
            Env().InstallerError = InstallerErrorText();
        else
            Env().InstallerError.clear();
        return Ok;
    } catch (const EODBCError& E) {
        Env().InstallerError = E.Message();
        return false;
    }
}

QString LastODBCInstallerError() { return Env().InstallerError; }

// Entries of the two files are not merged: the system's count only when the user's file gives
// none. When nothing is found, List keeps what the caller had in it, so pass an empty list to
// recognise that case.
void GetDSNAttributes(const QString& DSN, QStringList& List)
{
    if (DSN.isEmpty() || !IsODBCAvailable())
        return;
    QStringList Lines = ReadDSNEntry(DSN, ODBC_USER_DSN);
    if (Lines.isEmpty())
        Lines = ReadDSNEntry(DSN, ODBC_SYSTEM_DSN);
    if (!Lines.isEmpty())
        List = Lines;
}

QString GetDSNDatabasePath(const QString& DSN)
{
    QStringList L;
    GetDSNAttributes(DSN, L);
    // The keys form the outer loop, so a "DBQ=" line wins even when a "DefaultDir=" line stands
    // above it. Both are matched in exactly this letter case.
    for (const char* Key : {"DBQ=", "DefaultDir="})
        for (const QString& Line : L)
            if (Line.startsWith(QLatin1String(Key)))
                return Line.mid(int(qstrlen(Key)));
    // The SQLite and file drivers here name their file "Database".
    for (const QString& Line : L)
        if (Line.startsWith(QLatin1String("Database="), Qt::CaseInsensitive)) {
            // "Database=" has 9 characters. Other drivers put the name of a database on a server
            // here, which the file test passes over.
            const QString V = Line.mid(9);
            if (QFileInfo(V).isFile())
                return V;
        }
    return {};
}

// Meant for information types that return text; a numeric type would put a binary number into the
// buffer that is decoded as characters here.
QString GetODBCConnectionInfo(void* Hdbc, int InfoType)
{
    if (!Hdbc || !IsODBCAvailable())
        return {};
    // Zeroed and announced as one byte smaller, so the last byte stays 0 and the text is
    // terminated in any case.
    SQLCHAR Buf[1024] = {0};
    SQLSMALLINT Len = 0;
    if (!SQL_SUCCEEDED(ODBCEntryPoints().SQLGetInfo(static_cast<SQLHDBC>(Hdbc), SQLUSMALLINT(InfoType), Buf,
                                                     sizeof Buf - 1, &Len)))
        return {};
    return FromCode(Buf);
}

QString GetODBCCurrentCatalog(void* Hdbc)
{
    if (!Hdbc || !IsODBCAvailable())
        return {};
    SQLCHAR Buf[1024] = {0};
    SQLINTEGER Len = 0;
    if (!SQL_SUCCEEDED(ODBCEntryPoints().SQLGetConnectAttr(static_cast<SQLHDBC>(Hdbc), SQL_ATTR_CURRENT_CATALOG, Buf,
                                                            sizeof Buf - 1, &Len)))
        return {};
    return FromCode(Buf);
}

// Raises where the neighbouring functions return an empty result, so that a caller can tell a
// failed reading from a database without tables.
QList<TODBCTableRow> GetODBCTables(void* Hdbc)
{
    if (!IsODBCAvailable())
        throw EODBCError(ODBCNotAvailableMessage());
    if (!Hdbc)
        throw EODBCError(QStringLiteral("The connection is not open"));
    const TODBCEntryPoints& P = ODBCEntryPoints();
    SQLHSTMT Stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(P.SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(Hdbc), &Stmt)))
        throw EODBCError(QStringLiteral("Cannot read the tables of the connection"));
    // The message is read before the statement is freed, because its diagnostic records go with
    // it. This always throws, so the code after a call to it does not run.
    const auto Fail = [&](SQLSMALLINT Type, SQLHANDLE H) {
        SQLCHAR State[6] = {0};
        SQLCHAR Msg[1024] = {0};
        SQLINTEGER Native = 0;
        SQLSMALLINT Len = 0;
        QString Text = QStringLiteral("Cannot read the tables of the connection");
        if (SQL_SUCCEEDED(P.SQLGetDiagRec(Type, H, 1, State, &Native, Msg, sizeof Msg - 1, &Len)))
            Text += QStringLiteral(": ") + FromCode(Msg);
        P.SQLFreeHandle(SQL_HANDLE_STMT, Stmt);
        throw EODBCError(Text);
    };
    if (!SQL_SUCCEEDED(P.SQLTables(Stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)))
        Fail(SQL_HANDLE_STMT, Stmt);
    QList<TODBCTableRow> Rows;
    // Collects one column of the current row piece by piece, since each further SQLGetData call
    // continues where the last one stopped. A value of 2500 bytes arrives as 1023, 1023 and 454
    // bytes, each piece ended by a NUL; plain SQL_SUCCESS marks the last one. A null column gives
    // an empty text.
    const auto Column = [&](SQLUSMALLINT N) {
        QByteArray Value;
        char Buf[1024];
        SQLLEN Ind = 0;
        for (;;) {
            const SQLRETURN R = P.SQLGetData(Stmt, N, SQL_C_CHAR, Buf, sizeof Buf, &Ind);
            if (!SQL_SUCCEEDED(R) || Ind == SQL_NULL_DATA)
                break;
            Value += QByteArray(Buf, int(qstrnlen(Buf, sizeof Buf)));
            if (R == SQL_SUCCESS)
                break;
        }
        // Decoded only once complete, because a multibyte character may be split between two
        // pieces.
        return QString::fromLocal8Bit(Value);
    };
    SQLRETURN R;
    // Columns 2, 3 and 4 of the catalog are the schema, name and type. They are read in ascending
    // order, which many drivers demand of SQLGetData; the braces guarantee evaluation from left to
    // right.
    while (SQL_SUCCEEDED(R = P.SQLFetch(Stmt)))
        Rows.append({Column(2), Column(3), Column(4)});
    // Only SQL_NO_DATA is the regular end. Any other result discards the rows read so far and
    // raises, so a partial list is never returned as complete.
    if (R != SQL_NO_DATA)
        Fail(SQL_HANDLE_STMT, Stmt);
    P.SQLFreeHandle(SQL_HANDLE_STMT, Stmt);
    return Rows;
}

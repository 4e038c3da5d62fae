/*
 * Reads, edits and builds ADO connection strings and translates them into ODBC ones. Text is cut
 * into items by kmConnStr, whose offsets let single values be read or replaced while the rest
 * stays as written. A "File Name=" reference is first replaced by the line stored in the UDL file,
 * so most lookups start with ResolveUDLConnectionString. Driver names, providers and file
 * extensions are mapped to a TDBDrv kind by ordered word searches in which the first hit wins.
 * GetFileConnectionString proposes strings for a database file, and ADOToODBCConnectionString
 * produces the string for ODBC or throws EADOError. Nothing is kept between calls except constant
 * tables.
 */
#include "kmADOUtils.h"

#include "KMStrUtils.h"
#include "kmConnStrUtils.h"
#include "kmFileUtils.h"
#include "kmODBCUtils.h"
#include "kmRtlCodecs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using kmConnStr::FindItem;
using kmConnStr::Items;
using kmConnStr::TItem;

namespace {

// The key name of a key argument: ";DBQ=" and "DBQ=" both name "DBQ".
QString KeyName(const QString& Key)
{
    QString K = Key.trimmed();
    // An argument such as ";=" shrinks to an empty name here, which DeleteConnectionStringKey
    // refuses.
    while (K.startsWith(u';'))
        K.remove(0, 1);
    while (K.endsWith(u'='))
        K.chop(1);
    return K.trimmed();
}

// Expects text already in lower case. The Jet provider counts only together with an ".mdb" file,
// because Jet also opens other formats; an ACE provider or an ".accdb" name is enough by itself.
bool IsJetOrAce(const QString& Lower)
{
    return (Lower.contains(QLatin1String(".jet.")) && Lower.contains(QLatin1String(".mdb")))
        || Lower.contains(QLatin1String(".ace.")) || Lower.contains(QLatin1String(".accdb"));
}

// Tests presence only: a key whose item has an empty value still counts.
bool HasKey(const QList<TItem>& All, const char* Key) { return FindItem(All, QLatin1String(Key)) != nullptr; }

// A value as it must stand in the text so that it stays one value: enclosed in braces (ODBC
// style) or double quotes (OLE DB style) when it holds a character that would end or change
// the item, or blanks at its ends.
QString EncloseValue(const QString& V, bool OdbcStyle)
{
    // An empty value is written bare, as in "PWD=;". The return also protects front() and back()
    // below, which need at least one character.
    if (V.isEmpty())
        return V;
    bool Plain = !V.front().isSpace() && !V.back().isSpace();
    // Some ODBC drivers read a blank as the end of an unenclosed value.
    if (OdbcStyle && V.contains(u' '))
        Plain = false;
    // Separators, quotes, braces, "=" and control characters force enclosing, wherever they stand.
    // The value a;b is written {a;b} in ODBC style and "a;b" in OLE DB style.
    for (QChar C : V)
        if (C == u';' || C == u'"' || C == u'\'' || C == u'{' || C == u'}' || C == u'=' || C.unicode() < 0x20)
            Plain = false;
    if (Plain)
        return V;
    QString Inner = V;
    // Only the closing character is doubled, since it alone would end the value early: p}w becomes
    // {p}}w}. The work is done on a copy because replace() changes the string in place.
    if (OdbcStyle)
        return u'{' + Inner.replace(u'}', QLatin1String("}}")) + u'}';
    return u'"' + Inner.replace(u'"', QLatin1String("\"\"")) + u'"';
}

// Writes one item: replaces the value of the first item of Key, else appends "Key=value;"
// (before a closing double quote of a text enclosed in quotes).
void WriteItem(QString& R, const QString& Key, const QString& Value, bool OdbcStyle)
{
    // The offsets in these items describe R as it is now. They are stale after the first change,
    // so each call parses again and edits one place only.
    const QList<TItem> All = Items(R);
    if (const TItem* I = FindItem(All, Key)) {
        const QString V = EncloseValue(Value, OdbcStyle);
        if (I->ValueStart >= 0)
            R.replace(I->ValueStart, I->ValueEnd - I->ValueStart, V);
        else {
            // A key written without "=": the value goes after a new "=".
            const qsizetype At = I->Start + R.mid(I->Start).indexOf(I->Key) + I->Key.size();
            R.insert(At, u'=' + V);
        }
        return;
    }
    // A missing key with an empty value adds nothing, whereas an existing item was emptied above.
    // An empty password therefore clears an old one without leaving a pointless new item.
    if (Value.isEmpty())
        return;
    const QString Item = Key + u'=' + EncloseValue(Value, OdbcStyle) + u';';
    if (R.endsWith(u'"')) {
        R.chop(1);
        if (!R.endsWith(u';') && !R.endsWith(u'"'))
            R += u';';
        R += Item + u'"';
    } else
        R += Item;
}

// The text without blanks and control characters at its ends (as a UDL line is written).
QString TrimBlanksAndControls(QString S)
{
    // QString::trimmed() would leave control characters such as NUL in place. The isSpace() test
    // adds the blanks above 0x20, for example the no-break space.
    while (!S.isEmpty() && (S.front().unicode() <= 0x20 || S.front().isSpace()))
        S.remove(0, 1);
    while (!S.isEmpty() && (S.back().unicode() <= 0x20 || S.back().isSpace()))
        S.chop(1);
    return S;
}

QString Ext(const QString& FileName)
{
    // Only the part after the last dot counts, in lower case and with its dot: "Data.Old.MDB"
    // gives ".mdb". A name without a suffix gives an empty string, which matches none of the
    // extensions compared by the callers.
    const QString S = QFileInfo(FileName).suffix();
    return S.isEmpty() ? QString() : u'.' + S.toLower();
}

// The file's folder without its trailing separator (a root keeps it).
QString FolderOf(const QString& FileName)
{
    const QString Dir = QFileInfo(FileName).path();
    return Dir.isEmpty() ? QStringLiteral(".") : Dir;
}

} // namespace

// --- Connection strings and UDL files ----------------------------------------------------------

QString GetConnectionStringValue(const QString& ConnectionString, const QString& Key)
{
    // The list must stay in a named variable, since FindItem returns a pointer to one of its
    // elements.
    const QList<TItem> All = Items(ConnectionString);
    const TItem* I = FindItem(All, KeyName(Key));
    // A missing key and a key with an empty value look the same to the caller.
    return I ? I->Value : QString();
}

// Returns the value exactly as it stands in the text, the same span that WriteItem replaces, while
// GetConnectionStringValue returns the parsed value. A key written without "=" has no such span
// and gives an empty string.
QString ExtractConnectionStringValue(const QString& ConnectionString, const QString& Key)
{
    const QList<TItem> All = Items(ConnectionString);
    const TItem* I = FindItem(All, KeyName(Key));
    if (!I || I->ValueStart < 0)
        return {};
    return ConnectionString.mid(I->ValueStart, I->ValueEnd - I->ValueStart);
}

// The OLE DB key is asked first and the ODBC key "UID" only when that one is missing or empty. A
// UDL reference is not followed here; GetConnectionStringUserName does that first.
QString ExtractConnectionStringUserName(const QString& ConnectionString)
{
    const QString U = GetConnectionStringValue(ConnectionString, QStringLiteral("USER ID="));
    return U.isEmpty() ? GetConnectionStringValue(ConnectionString, QStringLiteral("UID=")) : U;
}

// Works like the user name lookup, with "PASSWORD" before "PWD", and expects text that is already
// resolved.
QString ExtractConnectionStringPassword(const QString& ConnectionString)
{
    const QString P = GetConnectionStringValue(ConnectionString, QStringLiteral("PASSWORD="));
    return P.isEmpty() ? GetConnectionStringValue(ConnectionString, QStringLiteral("PWD=")) : P;
}

// May read a file: a UDL reference is replaced by its contents before the lookup. A file that
// cannot be read gives an empty name, not an error.
QString GetConnectionStringUserName(const QString& ConnectionString)
{
    return ExtractConnectionStringUserName(ResolveUDLConnectionString(ConnectionString));
}

QString GetConnectionStringPassword(const QString& ConnectionString)
{
    return ExtractConnectionStringPassword(ResolveUDLConnectionString(ConnectionString));
}

// Returns an edited copy; the caller's string stays as it is, and an empty string stays empty. The
// flags choose which half of the login is written, so a password can be changed without touching
// the user.
QString SetConnectionStringLogin(const QString& ConnectionString, const QString& UserName, const QString& Password,
                                 bool SetUser, bool SetPassword)
{
    QString R = ConnectionString;
    if (R.isEmpty())
        return R;
    const QList<TItem> All = Items(R);
    // Decides both the key names and the quoting style. An existing OLE DB login key settles it;
    // otherwise a text with DRIVER or DSN is taken as ODBC. "Driver={X};Server=s;" gets UID and
    // PWD with braces, while "Provider=P;Data Source=s;" gets USER ID and PASSWORD with double
    // quotes.
    const bool OleDb = HasKey(All, "USER ID") || HasKey(All, "PASSWORD") || (!HasKey(All, "DRIVER") && !HasKey(All, "DSN"));
    QString UserKey = OleDb ? QStringLiteral("USER ID") : QStringLiteral("UID");
    QString PasswordKey = OleDb ? QStringLiteral("PASSWORD") : QStringLiteral("PWD");
    // Closes the last item, so that one appended by WriteItem does not run into its value.
    if (!R.endsWith(u';') && !R.endsWith(u'"'))
        R += u';';
    const QString Lower = R.toLower();
    const bool Jet = IsJetOrAce(Lower);
    QString User = UserName;
    if (Jet) {
        // An ".mdw" workgroup file holds user accounts, so the login is a real user with a
        // password. Without one, an Access file has just a database password, and that goes under
        // its own key.
        if (Lower.contains(QLatin1String(".mdw"))) {
            UserKey = QStringLiteral("USER ID");
            PasswordKey = QStringLiteral("PASSWORD");
        } else {
            // The empty key keeps the user from being written below.
            UserKey.clear();
            PasswordKey = QStringLiteral("Jet OLEDB:Database Password");
            User.clear();
        }
    }
    // For Jet and ACE an empty user leaves an existing item alone. For other strings it goes
    // through WriteItem and empties the item.
    if (SetUser && !UserKey.isEmpty() && (!Jet || !User.isEmpty()))
        WriteItem(R, UserKey, User, !OleDb);
    if (SetPassword)
        WriteItem(R, PasswordKey, Password, !OleDb);
    return R;
}

// The string is replaced by its resolved form even when the result is false: a UDL reference turns
// into the contents of the file, or into an empty string if that cannot be read. The result tells
// only whether an item was removed.
bool DeleteConnectionStringKey(const QString& Key, QString& ConnectionString)
{
    ConnectionString = ResolveUDLConnectionString(ConnectionString);
    const QString K = KeyName(Key);
    if (K.isEmpty())
        return false;
    // Every item of the key goes (from the last to the first, so that the places stay valid):
    // a password given twice must not stay behind in a stored text.
    const QList<TItem> All = Items(ConnectionString);
    bool Removed = false;
    for (qsizetype I = All.size() - 1; I >= 0; --I)
        if (All[I].Key.compare(K, Qt::CaseInsensitive) == 0) {
            ConnectionString.remove(All[I].Start, All[I].End - All[I].Start);
            Removed = true;
        }
    return Removed;
}

// The prefix is exactly ten characters long, and ResolveUDLConnectionString skips the same ten.
// Blanks before it or before the "=" make the text an ordinary connection string.
bool IsUDLReference(const QString& ConnectionString)
{
    return ConnectionString.left(10).compare(QLatin1String("FILE NAME="), Qt::CaseInsensitive) == 0;
}

QString ReadUDLText(const QByteArray& Bytes)
{
    // The file's mark decides; a file without one is read as UTF-8.
    const bool Marked = Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF") || Bytes.startsWith("\xEF\xBB\xBF");
    // The three marks tested are those of UTF-16 little endian, UTF-16 big endian and UTF-8.
    QString Text = Marked ? ReadTextFromBytes(Bytes) : QString::fromUtf8(Bytes);
    // A lone surrogate of a damaged file stands for no character: it becomes U+FFFD, as the
    // text would when written again.
    Text = QString::fromUtf8(Text.toUtf8());
    // Nothing after a NUL reaches a driver (the string travels as a C string).
    if (const qsizetype Nul = Text.indexOf(QChar(0)); Nul >= 0)
        Text.truncate(Nul);
    // The first line with content is the connection string, and later lines are ignored. Section
    // headers and ";" comments are skipped, which covers the two lines that UDLText writes before
    // the string.
    for (const QString& Line : Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString T = TrimBlanksAndControls(Line);
        if (T.isEmpty() || T.startsWith(u';') || T.startsWith(u'['))
            continue;
        return T;
    }
    return {};
}

// Text that is no reference comes back unchanged, so callers may pass an already resolved string
// again. An empty result for a reference means that the file has no name, could not be read or
// holds no usable line.
QString ResolveUDLConnectionString(const QString& ConnectionString)
{
    if (!IsUDLReference(ConnectionString))
        return ConnectionString;
    // The file name is the rest of the text, at most 260 characters, and not a parsed item, so a
    // ";" inside the name survives.
    QString FileName = ConnectionString.mid(10).left(260);
    if (FileName.endsWith(u';') || FileName.endsWith(u'"'))
        FileName.chop(1);
    if (FileName.startsWith(u'"'))
        FileName.remove(0, 1);
    if (FileName.isEmpty())
        return {};
    QByteArray Bytes;
    // Whatever text ReadBoundedFile leaves here is dropped; callers notice a failure only by the
    // empty result.
    QString Warning;
    // A UDL file holds one line; anything much larger is no UDL file.
    if (!ReadBoundedFile(FileName, 1 << 20, Bytes, Warning))
        return {};
    return ReadUDLText(Bytes);
}

QString GetConnectionStringDatabasePath(const QString& ConnectionString)
{
    // Returns a path only if it exists on disk. The keys have different tests: DBQ may name a file
    // or a folder, DB must be a file because it can also hold the name of a server database, and
    // DefaultDir must be a folder. A value that fails its test passes the search on to the next
    // key.
    const QString S = ResolveUDLConnectionString(ConnectionString);
    QString V = GetConnectionStringValue(S, QStringLiteral(";DBQ="));
    if (!V.isEmpty() && QFileInfo::exists(V))
        return V;
    V = GetConnectionStringValue(S, QStringLiteral(";DB="));
    if (!V.isEmpty() && QFileInfo(V).isFile())
        return V;
    V = GetConnectionStringValue(S, QStringLiteral(";DefaultDir="));
    if (!V.isEmpty() && QFileInfo(V).isDir())
        return V;
    return {};
}

namespace {

QString UDLText(const QString& ConnectionString)
{
    // Trimming comes before the check, so a line break at the end of the string is dropped and
    // only one inside it is refused.
    const QString S = TrimBlanksAndControls(ConnectionString);
    // ReadUDLText takes one line and stops at a NUL, so a string with either inside could not be
    // read back whole.
    if (S.contains(u'\r') || S.contains(u'\n') || S.contains(QChar(0)))
        throw EADOError(QStringLiteral("A UDL file holds the connection string on one line of text; this one has a "
                                       "line break or a NUL character"));
    return QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") + S + QStringLiteral("\r\n");
}

} // namespace

QByteArray UDLFileBytes(const QString& ConnectionString)
{
    return WriteTextToBytes(UDLText(ConnectionString), TEncoding::Unicode(), true);
}

// UDLText runs before WriteTextToFile is entered, so a string it refuses throws while an existing
// file is still untouched.
void SaveUDLFile(const QString& FileName, const QString& ConnectionString)
{
    WriteTextToFile(FileName, TEncoding::Unicode(), UDLText(ConnectionString));
}

// --- Providers and drivers ---------------------------------------------------------------------

TDBDrv DriverNameToDBDrv(const QString& Name)
{
    // The argument may be a driver name, a provider, a whole connection string or a file name.
    // Words are searched anywhere in it and the first match wins, so the order of the tests is
    // part of the result.
    const QString L = Name.toLower();
    struct TRow {
        std::initializer_list<const char*> Words;
        TDBDrv Drv;
    };
    static const TRow Rows[] = {
        {{"interbase", "sibprovider"}, ddIB},
        {{"firebird"}, ddFB},
        {{"informix", "ifxoledbc"}, ddINFORMIX},
        {{"postgresql"}, ddPGSQL},
        {{"sybase"}, ddSYBASE},
        {{"anywhere", "asaprov"}, ddSQLAnywhere},
        {{"ingres"}, ddIngres},
        {{"oracle", "oraoledb", "msdaora"}, ddORA},
        {{"html"}, ddHTML},
        {{"lotus"}, ddLotus},
        {{"db2"}, ddDB2},
        {{"sqlite"}, ddSQLite},
        {{"teradata"}, ddTeradata},
    };
    for (const TRow& R : Rows)
        for (const char* W : R.Words)
            if (L.contains(QLatin1String(W)))
                return R.Drv;
    // The bare word counts only when it is the whole name, since "access" can occur in other
    // texts.
    if (L == QLatin1String("access") || L.contains(QLatin1String("microsoft access")))
        return ddACCESS;
    // The Compact edition has to stand before the full server: "Microsoft.SQLSERVER.CE.OLEDB.4.0"
    // contains "sqlserver.ce" and also "sqlserver", and swapped rows would give ddMSSQL.
    static const TRow Later[] = {
        {{"excel"}, ddExcel},
        {{"pervasive"}, ddPervasive},
        {{"sqlbase"}, ddSQLBase},
        {{"sqlserver.ce", "sql server compact", "sql server ce"}, ddMSSQLCE},
        {{"sqlserver", "sql server", "sqloledb", "sqlncli"}, ddMSSQL},
        {{"mysql", "mariadb"}, ddMYSQL},  // MariaDB is the MySQL of this platform
        {{" (*.db )", "paradox"}, ddPDOX},
    };
    for (const TRow& R : Later)
        for (const char* W : R.Words)
            if (L.contains(QLatin1String(W)))
                return R.Drv;
    // The blank in front of " text" keeps words such as "context" from matching; the word alone
    // must be the whole name.
    if (L.contains(QLatin1String("(*.txt; *.csv)")) || L.contains(QLatin1String(" text")) || L == QLatin1String("text"))
        return ddTXT;
    // Must come before the plain "foxpro" test, which would match Visual FoxPro names too.
    if (L.contains(QLatin1String("visual foxpro")) || L.contains(QLatin1String("vfpoledb")))
        return ddVFoxPro;
    if (L.contains(QLatin1String("foxpro")))
        return ddFoxPro;
    if (L == QLatin1String("dbase") || L.contains(QLatin1String(" (*.dbf)")) || L.contains(QLatin1String(" dbase"))
        || L.contains(QLatin1String("dbase ")))
        return ddDBASE;
    if (L.contains(QLatin1String("xml")))
        return ddXML;
    // A file name: its extension decides.
    if (!L.isEmpty() && QFileInfo(Name).isFile()) {
        // Reached only for a file that exists. The name of a missing file gets no kind from its
        // extension and ends as ddBdeStd.
        const QString E = Ext(L);
        if (E == u".gdb" || E == u".ib")
            return ddIB;
        if (E == u".fdb")
            return ddFB;
        for (const char* X : {".mdb", ".accdb", ".xls", ".xlsx", ".xlsb", ".xlsm"})
            if (E == QLatin1String(X))
                return ddACCESS;
        if (E == u".dbc")
            return ddVFoxPro;
        if (E == u".sdf")
            return ddMSSQLCE;
    }
    // The answer for everything not recognised, the empty name included.
    return ddBdeStd;
}

TDBDrv ADOTextDBDrv(const QString& Text)
{
    // An "=" marks a connection string, whose driver is looked up first; text without one is taken
    // as the name itself.
    return DriverNameToDBDrv(Text.contains(u'=') ? GetADODriverName(Text) : Text);
}

QString GetConnectionStringDriver(const QString& ConnectionString)
{
    const QString S = ResolveUDLConnectionString(ConnectionString);
    // The quickest answer is a driver named in braces. In "Driver={SQLite3};Database=x" the name
    // starts at 8 and the end mark is found at 15, which gives "SQLite3". An empty name fails the
    // End > From test and the search goes on below.
    const qsizetype D = S.indexOf(QLatin1String("Driver={"));
    if (D >= 0) {
        const qsizetype From = D + 8;
        const qsizetype End = S.indexOf(QLatin1String("};"), From);
        if (End > From)
            return S.mid(From, End - From);
    }
    // GetFileConnectionString writes the ids 277, 26 and 790 for dBase, Paradox and Excel files,
    // so these tests must stay in step with its templates.
    const QString Id = GetConnectionStringValue(S, QStringLiteral("DriverId="));
    if (Id == u"533" || Id == u"277")
        return QStringLiteral("Microsoft dBase Driver (*.dbf)");
    if (Id == u"26" || Id == u"538")
        return QStringLiteral("Microsoft Paradox Driver (*.db )");
    if (Id == u"790")
        return QStringLiteral("Microsoft Excel Driver (*.xls)");
    if (Id == u"281")
        return QStringLiteral("Microsoft Access Driver (*.mdb)");
    if (Id == u"27")
        return QStringLiteral("text");
    const QString L = S.toLower();
    if (L.contains(QLatin1String(".jet."))) {
        // Jet lists no installable formats here; the file type alone decides.
        if (L.contains(QLatin1String(".mdb")))
            return QStringLiteral("Microsoft Access");
        if (GetConnectionStringValue(S, QStringLiteral("Jet OLEDB:Engine Type=")).trimmed() == u"96")
            return QStringLiteral("text");
        // The empty result ends the search on purpose of the Jet branch: the word search below is
        // not tried for a Jet string.
        return {};
    }
    if (L.contains(QLatin1String(".ace.oledb")) && (L.contains(QLatin1String(".accdb")) || L.contains(QLatin1String("data source"))))
        return QStringLiteral("Microsoft Access");
    // The whole string goes through the word search, so a provider name or any other telling word
    // in it can decide the kind.
    return DBDrvDisplayName(DriverNameToDBDrv(S));
}

QString GetADODriverName(const QString& ConnectionString)
{
    const QString S = ResolveUDLConnectionString(ConnectionString);
    // A data source name needs no driver beside it in the string, so the driver registered for the
    // DSN is asked first. If there is none, the string itself is examined.
    const QString DSN = GetConnectionStringValue(S, QStringLiteral("DSN="));
    if (!DSN.isEmpty()) {
        const QString D = GetDSNDriver(DSN);
        if (!D.isEmpty())
            return D;
    }
    return GetConnectionStringDriver(S);
}

QString GetADOVersionText() { return {}; }

double GetADOVersion()
{
    bool Ok = false;
    const double V = GetADOVersionText().left(3).toDouble(&Ok);
    return Ok ? V : 0;
}

QString ADOVersionToStr(double Version)
{
    // The 'g' format drops trailing zeros, so 6.0 is shown as "6".
    return Version <= 0 ? QStringLiteral("?") : QString::number(Version, 'g', 15);
}

QString GetJetVersion() { return {}; }
QString GetACEVersion() { return {}; }
// This and the list functions below leave the caller's list as it was; false means that nothing
// was added.
bool GetACEVersions(QStringList&) { return false; }
bool GetSQLServerCompactVersions(QStringList&) { return false; }
void GetISAMFormats(bool, bool, QStringList&) {}
QString FindISAMFormat(bool, const QString&) { return {}; }
QString FindBestISAMFormat(bool, const QString&) { return {}; }
bool ListISAMFormats(bool, const QString&, QStringList&) { return false; }

// Takes the first hit in the order in which GetODBCDriverList returns the drivers, or an empty
// string if none contains all the words.
QString FindODBCDriverByWords(const QStringList& Words)
{
    QStringList Found;
    ListODBCDriversByWords(Words, Found);
    return Found.isEmpty() ? QString() : Found.first();
}

// A driver must contain every word, in any order and case; an empty word list therefore matches
// all drivers. Hits are appended without clearing List, and the result speaks only of what this
// call added.
bool ListODBCDriversByWords(const QStringList& Words, QStringList& List)
{
    QStringList Drivers;
    GetODBCDriverList(Drivers);
    bool Added = false;
    for (const QString& D : Drivers) {
        bool All = true;
        for (const QString& W : Words)
            All = All && D.toUpper().contains(W.toUpper());
        if (All) {
            List << D;
            Added = true;
        }
    }
    return Added;
}

// --- File databases ----------------------------------------------------------------------------

QString GetFileConnectionString(const QString& FileName, QStringList* Alternatives, QString& DriverName,
                                QString& UserName, QString& Password)
{
    // The extension alone picks the branch; an unknown one returns an empty string and leaves
    // DriverName as passed. Candidates are appended to Alternatives, which may be null. The .accdb
    // and .sdf branches return the first entry of that list, which is their own candidate only if
    // the list came in empty.
    const QString E = Ext(FileName);
    const QString Folder = DropTrailingBackslash(FolderOf(FileName));
    // Prefers an installed driver, but falls back to a fixed name so that a string can be built
    // anyway. A returned driver name is thus no proof that the driver is installed.
    const auto Drv = [](QStringList Words, const char* Fallback) {
        const QString D = FindODBCDriverByWords(Words);
        return D.isEmpty() ? QString::fromLatin1(Fallback) : D;
    };
    // For formats where the folder is the database and each file in it a table, such as dBase or
    // text.
    const auto FolderTemplate = [&](const QString& D) {
        return QStringLiteral("Provider=MSDASQL;Driver={%1};DefaultDir=%2;").arg(D, Folder);
    };
    // For formats where the file itself is the database. Passing both values in one arg() call
    // matters: with chained calls, a "%2" inside the driver name would be replaced as well.
    const auto FileTemplate = [&](const QString& D) {
        return QStringLiteral("Provider=MSDASQL;Driver={%1};DBQ=%2;").arg(D, FileName);
    };
    // Writes through Alternatives without a test, so callers must check the pointer first.
    const auto AddAll = [&](const QStringList& Words, const auto& Make) {
        QStringList Found;
        ListODBCDriversByWords(Words, Found);
        for (const QString& D : Found)
            *Alternatives << Make(D);
    };
    QString Result;
    if (E == u".udl") {
        Result = ResolveUDLConnectionString(QStringLiteral("File Name=") + FileName + u';');
        DriverName = GetConnectionStringDriver(Result);
        // A login given by the caller outranks the one stored in the UDL file.
        if (UserName.isEmpty())
            UserName = GetConnectionStringUserName(Result);
        if (Password.isEmpty())
            Password = GetConnectionStringPassword(Result);
    } else if (E == u".gdb" || E == u".ib" || E == u".fdb") {
        // Both products are tried, the one that fits the extension first: Firebird for .fdb,
        // InterBase for .gdb and .ib.
        const bool Fb = E == u".fdb";
        DriverName = FindODBCDriver(Fb ? QStringLiteral("Firebird") : QStringLiteral("Interbase"));
        if (DriverName.isEmpty())
            DriverName = FindODBCDriver(Fb ? QStringLiteral("Interbase") : QStringLiteral("Firebird"));
        QString Server = QStringLiteral("localhost");
        QString Path = FileName;
        // A network path is turned into a server and a path on that server, the share being taken
        // as a drive letter. \\srv\c\data\a.gdb gives the server srv and the path c:\data\a.gdb,
        // so the string says Database=srv:c:\data\a.gdb.
        if (FileName.startsWith(QLatin1String("\\\\"))) {
            const QStringList Parts = FileName.mid(2).split(u'\\');
            if (Parts.size() >= 2) {
                Server = Parts[0];
                Path = Parts[1] + u':' + u'\\' + QStringList(Parts.mid(2)).join(u'\\');
            }
        }
        const auto ServerTemplate = [&](const QString& D) {
            return QStringLiteral("Provider=MSDASQL;Driver={%1};Server=%2;Database=%3:%4;").arg(D, Server, Server, Path);
        };
        Result = ServerTemplate(DriverName);
        if (Alternatives) {
            QStringList First, Second;
            ListODBCDrivers(Fb ? QStringLiteral("Interbase") : QStringLiteral("Firebird"), First);
            ListODBCDrivers(Fb ? QStringLiteral("Firebird") : QStringLiteral("Interbase"), Second);
            for (const QString& D : First)
                *Alternatives << ServerTemplate(D);
            // A driver named after both products turns up in both searches, so the second list
            // adds only strings not yet present.
            for (const QString& D : Second)
                if (!Alternatives->contains(ServerTemplate(D), Qt::CaseInsensitive))
                    *Alternatives << ServerTemplate(D);
        }
    } else if (E == u".dbf") {
        DriverName = Drv({QStringLiteral("dBase"), QStringLiteral(".dbf")}, "Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)");
        Result = FolderTemplate(DriverName) + QStringLiteral("DriverId=277;");
        if (Alternatives)
            AddAll({QStringLiteral("dBase"), QStringLiteral(".dbf")},
                   [&](const QString& D) { return FolderTemplate(D) + QStringLiteral("DriverId=277;"); });
    } else if (E == u".db") {
        DriverName = Drv({QStringLiteral("Paradox"), QStringLiteral(".db")}, "Microsoft Paradox Driver (*.db )");
        Result = FolderTemplate(DriverName) + QStringLiteral("DriverId=26;");
        if (Alternatives)
            AddAll({QStringLiteral("Paradox"), QStringLiteral(".db")},
                   [&](const QString& D) { return FolderTemplate(D) + QStringLiteral("DriverId=26;"); });
    } else if (E == u".txt" || E == u".csv" || E == u".asc" || E == u".tab") {
        // The search loosens in steps: both words, then " text" with its blank, then a fixed
        // driver name.
        DriverName = FindODBCDriverByWords({QStringLiteral("text"), QStringLiteral("txt")});
        if (DriverName.isEmpty())
            DriverName = FindODBCDriverByWords({QStringLiteral(" text")});
        if (DriverName.isEmpty())
            DriverName = QStringLiteral("Microsoft Access Text Driver (*.txt, *.csv)");
        Result = FolderTemplate(DriverName);
        if (Alternatives)
            AddAll({QStringLiteral("text"), QStringLiteral("txt"), QStringLiteral(" text")}, FolderTemplate);
    } else if (E == u".xml") {
        // There is no fallback name for XML, so without an installed driver both the name and the
        // result stay empty.
        DriverName = FindODBCDriverByWords({QStringLiteral("XML")});
        if (!DriverName.isEmpty())
            Result = FolderTemplate(DriverName);
        if (Alternatives)
            AddAll({QStringLiteral("XML")}, FolderTemplate);
    } else if (E == u".xls") {
        DriverName = Drv({QStringLiteral("excel"), QStringLiteral("xls")}, "Microsoft Excel Driver (*.xls)");
        Result = QStringLiteral("Provider=MSDASQL;Driver={%1};DriverId=790;DBQ=%2;DefaultDir=%3;")
                     .arg(DriverName, FileName, FolderOf(FileName));
        if (Alternatives)
            *Alternatives << FileTemplate(QStringLiteral("Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)")) << Result;
    } else if (E == u".dbc") {
        DriverName = FindODBCDriverByWords({QStringLiteral("foxpro"), QStringLiteral("visual")});
        if (DriverName.isEmpty())
            DriverName = FindODBCDriverByWords({QStringLiteral("foxpro"), QStringLiteral("dbc")});
        if (DriverName.isEmpty())
            DriverName = QStringLiteral("Microsoft Visual FoxPro Driver");
        // The database container file is the source here, not its folder, hence SourceDB with the
        // full file name.
        Result = QStringLiteral("Provider=MSDASQL;Driver={%1};SourceType=DBC;SourceDB=%2;").arg(DriverName, FileName);
    } else if (E == u".mdb") {
        DriverName = Drv({QStringLiteral("access"), QStringLiteral("mdb")}, "Microsoft Access Driver (*.mdb)");
        Result = FileTemplate(DriverName);
        if (Alternatives)
            *Alternatives << FileTemplate(QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)")) << Result;
    } else if (E == u".xlsx" || E == u".xlsb" || E == u".xlsm") {
        DriverName = FindBestISAMFormat(false, QStringLiteral("Excel"));
        if (Alternatives)
            *Alternatives << FileTemplate(QStringLiteral("Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)"));
    } else if (E == u".accdb") {
        DriverName = QStringLiteral("Microsoft Access");
        if (Alternatives) {
            *Alternatives << FileTemplate(QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)"));
            Result = Alternatives->first();
        } else if (!GetACEVersion().isEmpty())
            Result = QStringLiteral("Provider=Microsoft.ACE.OLEDB.%1;Data Source=%2;").arg(GetACEVersion(), FileName);
    } else if (E == u".htm" || E == u".html") {
        // No HTML format is installed here, so there is no candidate to take.
        if (Alternatives && !Alternatives->isEmpty())
            Result = Alternatives->last();
    } else if (E == u".sdf") {
        DriverName = QStringLiteral("SQL Server CE");
        const QString Candidate4 = QStringLiteral("Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Data Source=%1;").arg(FileName);
        if (Alternatives) {
            *Alternatives << Candidate4
                          << QStringLiteral("Provider=Microsoft.SQLSERVER.CE.OLEDB.3.5;Data Source=%1;").arg(FileName);
            Result = Alternatives->first();
        } else
            Result = Candidate4;
    }
    return Result;
}

// --- Connecting through ODBC -------------------------------------------------------------------

namespace {

// One row for each database kind that an OLE DB provider can be redirected to. A kind without a
// row is refused by ADOToODBCConnectionString.
struct TProviderRoute {
    TDBDrv Drv;
    QStringList DriverWords;   // installed driver names, tried in order (contained, case ignored)
    const char* What;          // for the message when none is installed
};

// One matching word is enough, unlike in ListODBCDriversByWords. The words form the outer loop, so
// their order outranks that of the installed drivers: with "ODBC Driver for SQL Server" listed
// before "FreeTDS", the words FreeTDS, SQL Server still pick FreeTDS.
QString InstalledDriverFor(const QStringList& Words)
{
    QStringList Installed;
    GetODBCDriverList(Installed);
    for (const QString& W : Words)
        for (const QString& D : Installed)
            if (D.contains(W, Qt::CaseInsensitive))
                return D;
    return {};
}

} // namespace

// Strings for ODBC or for the MSDASQL provider keep their items, with OLE DB names translated. For
// another provider a new string is built around an installed driver of the same database kind.
// EADOError is thrown when the UDL file gives nothing, the provider or format has no route, or
// ODBC or the driver is missing.
QString ADOToODBCConnectionString(const QString& ConnectionString)
{
    const QString S = ResolveUDLConnectionString(ConnectionString);
    // Only a reference that resolved to nothing is an error; a string that was empty from the
    // start passes this test.
    if (IsUDLReference(ConnectionString) && S.isEmpty())
        throw EADOError(QStringLiteral("The UDL file named by the connection string cannot be read"));
    const QList<TItem> All = Items(S);
    const TItem* ProviderItem = FindItem(All, QStringLiteral("Provider"));
    // Provider keeps its spelling for the messages, while the lower-case P serves the comparisons.
    const QString Provider = ProviderItem ? ProviderItem->Value.trimmed() : QString();
    const QString P = Provider.toLower();
    const auto Value = [&](const char* Key) {
        const TItem* I = FindItem(All, QLatin1String(Key));
        return I ? I->Value : QString();
    };
    const auto Append = [](QString& R, const QString& Key, const QString& V) {
        if (!V.isEmpty())
            R += Key + u'=' + EncloseValue(V, true) + u';';
    };

    // ODBC strings and the OLE DB provider for ODBC: the ODBC items stand as written.
    if (P.isEmpty() || P.startsWith(QLatin1String("msdasql"))) {
        // Without a driver or DSN item, the ODBC part may sit in Extended Properties, which is
        // returned as it is, or Data Source may hold the DSN. "Provider=MSDASQL;Data
        // Source=Sales;User ID=bob;" becomes "DSN=Sales;UID=bob;". If neither is there, the items
        // are copied below.
        if (!HasKey(All, "DSN") && !HasKey(All, "DRIVER") && !HasKey(All, "FILEDSN")) {
            const QString Extended = Value("Extended Properties");
            if (!Extended.isEmpty())
                return Extended;
            const QString DataSource = Value("Data Source");
            if (!DataSource.isEmpty()) {
                QString R = QStringLiteral("DSN=") + EncloseValue(DataSource, true) + u';';
                Append(R, QStringLiteral("UID"), Value("User ID"));
                Append(R, QStringLiteral("PWD"), Value("Password"));
                return R;
            }
        }
        QString R;
        // Items keep their order, and those meant only for OLE DB are dropped. Values are enclosed
        // anew because double quotes, the OLE DB style, do not enclose a value in ODBC. Unlike
        // Append, this loop keeps items with empty values.
        for (const TItem& I : All) {
            if (I.Key.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0 ||
                I.Key.compare(QLatin1String("Persist Security Info"), Qt::CaseInsensitive) == 0)
                continue;
            QString Key = I.Key;
            if (Key.compare(QLatin1String("User ID"), Qt::CaseInsensitive) == 0)
                Key = QStringLiteral("UID");
            else if (Key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
                Key = QStringLiteral("PWD");
            else if (Key.compare(QLatin1String("Initial Catalog"), Qt::CaseInsensitive) == 0)
                Key = QStringLiteral("DATABASE");
            R += Key + u'=' + EncloseValue(I.Value, true) + u';';
        }
        return R;
    }

    TDBDrv Drv = DriverNameToDBDrv(Provider);
    // The word search finds nothing in "Microsoft.Jet.OLEDB.4.0" or "MSOLEDBSQL" and would answer
    // ddBdeStd, so these providers are recognised by how their names begin.
    if (P.startsWith(QLatin1String("microsoft.jet.oledb")) || P.startsWith(QLatin1String("microsoft.ace.oledb")))
        Drv = ddACCESS;
    if (P.startsWith(QLatin1String("msoledbsql")) || P.startsWith(QLatin1String("sqloledb")) ||
        P.startsWith(QLatin1String("sqlncli")))
        Drv = ddMSSQL;
    static const TProviderRoute Routes[] = {
        {ddMSSQL, {QStringLiteral("FreeTDS"), QStringLiteral("SQL Server")}, "SQL Server (FreeTDS)"},
        {ddSYBASE, {QStringLiteral("FreeTDS"), QStringLiteral("Adaptive Server")}, "Sybase (FreeTDS)"},
        {ddPGSQL, {QStringLiteral("PostgreSQL Unicode"), QStringLiteral("PostgreSQL")}, "PostgreSQL (psqlODBC)"},
        {ddMYSQL, {QStringLiteral("MariaDB"), QStringLiteral("MySQL")}, "MySQL/MariaDB"},
        {ddSQLite, {QStringLiteral("SQLite3")}, "SQLite (sqliteodbc)"},
        {ddFB, {QStringLiteral("Firebird")}, "Firebird"},
        {ddIB, {QStringLiteral("Firebird"), QStringLiteral("InterBase")}, "InterBase/Firebird"},
        {ddACCESS, {QStringLiteral("MDBTools"), QStringLiteral("Microsoft Access")}, "Microsoft Access (mdbtools)"},
    };
    const TProviderRoute* Route = nullptr;
    for (const TProviderRoute& R : Routes)
        if (R.Drv == Drv)
            Route = &R;
    // An Oracle provider, for instance, is recognised as ddORA but has no row, so it ends here
    // with a message instead of a string that cannot connect.
    if (!Route)
        throw EADOError(QStringLiteral("The OLE DB provider \"%1\" has no equivalent here; "
                                       "use an ODBC data source or an ODBC connection string instead")
                            .arg(Provider));
    // With Jet and ACE, Extended Properties selects a foreign format, such as "Excel 8.0", while
    // the route for ddACCESS leads to drivers for Access files.
    if (Drv == ddACCESS && !Value("Extended Properties").trimmed().isEmpty())
        throw EADOError(QStringLiteral("The file format \"%1\" of the provider \"%2\" cannot be opened here: "
                                       "no ODBC driver for it is installed")
                            .arg(Value("Extended Properties").trimmed(), Provider));
    // Asked before the driver search, so that a missing ODBC gets its own message and is not
    // reported as a missing driver.
    if (!IsODBCAvailable())
        throw EADOError(ODBCNotAvailableMessage());
    const QString Driver = InstalledDriverFor(Route->DriverWords);
    if (Driver.isEmpty())
        throw EADOError(QStringLiteral("The OLE DB provider \"%1\" of the ADO connection needs an ODBC driver for %2, and none is installed")
                            .arg(Provider, QLatin1String(Route->What)));
    const QString DataSource = Value("Data Source");
    // The driver name is put in braces even when it is plain, so Append is not used. The temporary
    // copy is needed because replace() changes its string and Driver is const.
    QString R = QStringLiteral("DRIVER={") + QString(Driver).replace(u'}', QLatin1String("}}")) + QStringLiteral("};");
    // The drivers expect the database under different keys: DBQ, DATABASE or DBNAME. For these
    // file-based kinds and Firebird, Data Source is passed on whole.
    if (Drv == ddACCESS)
        Append(R, QStringLiteral("DBQ"), DataSource);
    else if (Drv == ddSQLite)
        Append(R, QStringLiteral("DATABASE"), DataSource);
    else if (Drv == ddFB || Drv == ddIB)
        Append(R, QStringLiteral("DBNAME"), DataSource);
    else {
        // "db1,1433" is split into SERVER=db1 and PORT=1433. The split needs a host before the
        // comma and is left out when the string has a Port item of its own.
        QString Server = DataSource;
        QString Port = Value("Port");
        // SQL Server writes "host,port".
        if (const qsizetype Comma = Server.indexOf(u','); Comma > 0 && Port.isEmpty()) {
            Port = Server.mid(Comma + 1).trimmed();
            Server = Server.left(Comma).trimmed();
        }
        Append(R, QStringLiteral("SERVER"), Server);
        Append(R, QStringLiteral("PORT"), Port);
        // Initial Catalog, the OLE DB name, outranks Database when both are given.
        Append(R, QStringLiteral("DATABASE"), Value("Initial Catalog").isEmpty() ? Value("Database") : Value("Initial Catalog"));
    }
    // The login is taken from S, the resolved text, since these helpers do not follow a UDL
    // reference. The Jet database password is used only if there is no ordinary password.
    Append(R, QStringLiteral("UID"), ExtractConnectionStringUserName(S));
    Append(R, QStringLiteral("PWD"), ExtractConnectionStringPassword(S).isEmpty()
                                        ? Value("Jet OLEDB:Database Password")
                                        : ExtractConnectionStringPassword(S));
    return R;
}

/*
 * Finds database client libraries, Oracle homes and the tnsnames.ora file on a Linux system. A
 * table gives the library names for each driver, and the same name rules serve the folder search,
 * the search in the ldconfig listing and the check of a file chosen by the user. The library
 * search goes from the most specific source to the most general: configured file, vendor folders,
 * system listing, then common folders, and the first hit ends it. The listing is kept between
 * calls behind a mutex and can be replaced by a given one.
 */
#include "kmDbRegistryInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {

struct TClientLib {
    TDBDrv Drv;
    const char* Default;                 // the soname the driver loads
    std::initializer_list<const char*> Bases;  // unversioned names that also identify it
};

// A driver may accept several library families: for ddMYSQL, "libmysqlclient.so.21" is recognised
// through the second base although the default is "libmariadb.so.3".
const TClientLib ClientLibs[] = {
    {ddIB, "libgds.so.0", {"libgds.so"}},
    {ddFB, "libfbclient.so.2", {"libfbclient.so"}},
    {ddPGSQL, "libpq.so.5", {"libpq.so"}},
    {ddORA, "libclntsh.so", {"libclntsh.so"}},
    {ddMYSQL, "libmariadb.so.3", {"libmariadb.so", "libmysqlclient.so"}},
    {ddSQLite, "libsqlite3.so.0", {"libsqlite3.so"}},
    {ddAdvantageDB, "libace.so", {"libace.so"}},
};

// Gives null for a driver without a row; the callers turn that into an empty result or false.
const TClientLib* FindClientLib(TDBDrv Drv)
{
    for (const TClientLib& L : ClientLibs)
        if (L.Drv == Drv)
            return &L;
    return nullptr;
}

// Name is Base itself or Base followed by a version (".5", ".5.15").
bool IsVersionOf(const QString& Name, const QString& Base, Qt::CaseSensitivity Cs)
{
    if (!Name.startsWith(Base, Cs))
        return false;
    const QStringView Rest = QStringView(Name).mid(Base.size());
    if (Rest.isEmpty())
        return true;
    // A dot alone is no version, so "libpq.so." is refused, as is "libpq.so-old", where the rest
    // does not begin with a dot. "libpq.so.5.15" passes the loop below.
    if (Rest.at(0) != QLatin1Char('.') || Rest.size() < 2)
        return false;
    for (QChar C : Rest.mid(1))
        if (!C.isDigit() && C != QLatin1Char('.'))
            return false;
    return true;
}

// The caller chooses the case rule: exact for names found on the system, ignoring case for a name
// given by the user.
bool IsClientLibName(const TClientLib& L, const QString& Name, Qt::CaseSensitivity Cs)
{
    if (Name.compare(QLatin1String(L.Default), Cs) == 0)
        return true;
    for (const char* Base : L.Bases)
        if (IsVersionOf(Name, QLatin1String(Base), Cs))
            return true;
    return false;
}

bool IsFile(const QString& Path)
{
    // QFileInfo follows symbolic links, so a link whose target is gone does not count as a file.
    // Library names are often such links.
    const QFileInfo Info(Path);
    return Info.exists() && !Info.isDir();
}

// The first existing library of the driver in Folder: the default soname first, then any
// versioned or unversioned name of it.
QString FindInFolder(const TClientLib& L, const QString& Folder)
{
    // An empty path would make QDir search the current directory.
    if (Folder.isEmpty())
        return {};
    const QString First = QDir(Folder).filePath(QLatin1String(L.Default));
    if (IsFile(First))
        return First;
    // The wildcard is only a rough filter: "libpq.so*" also lets "libpq.so-old" through, which
    // IsClientLibName then refuses. The listing is sorted by name, so "libpq.so" is tried before
    // "libpq.so.4".
    QStringList Filters;
    for (const char* Base : L.Bases)
        Filters << QLatin1String(Base) + QLatin1Char('*');
    const QFileInfoList Found = QDir(Folder).entryInfoList(Filters, QDir::Files | QDir::System, QDir::Name);
    for (const QFileInfo& F : Found)
        if (IsClientLibName(L, F.fileName(), Qt::CaseSensitive))
            return F.filePath();
    return {};
}

QString SettingsValue(const QString& Key)
{
    QSettings S(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
    return S.value(Key).toString();
}

QStringList EnvFolders(const char* Name)
{
    // Skipping empty parts means that an unset variable gives no folders and a doubled colon adds
    // none.
    return qEnvironmentVariable(Name).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString LdconfigProgram()
{
    // The fixed places come first because the sbin folders are often absent from the PATH of an
    // ordinary user. The result is empty when the program is found nowhere.
    for (const char* P : {"/sbin/ldconfig", "/usr/sbin/ldconfig"})
        if (QFileInfo(QLatin1String(P)).isExecutable())
            return QLatin1String(P);
    return QStandardPaths::findExecutable(QStringLiteral("ldconfig"));
}

// Parses the lines of `ldconfig -p`: "\tlibpq.so.5 (libc6,x86-64) => /lib/x86_64-linux-gnu/libpq.so.5".
QList<QPair<QString, QString>> ParseLdconfig(const QByteArray& Output)
{
    QList<QPair<QString, QString>> Result;
    // A process can load only libraries of its own word size. The flags "libc6,x86-64" contain
    // "64" and fit a 64-bit process; plain "libc6" fits a 32-bit one.
    const bool Want64 = sizeof(void*) == 8;
    for (const QByteArray& Raw : Output.split('\n')) {
        const QString Line = QString::fromLocal8Bit(Raw).trimmed();
        const qsizetype Open = Line.indexOf(QLatin1String(" ("));
        const qsizetype Close = Line.indexOf(QLatin1String(") => "), Open);
        // Skips lines without the expected marks, such as the heading and the empty last line.
        if (Open <= 0 || Close < 0)
            continue;
        const QString Flags = Line.mid(Open + 2, Close - Open - 2);
        if (Flags.contains(QLatin1String("64")) != Want64)
            continue;
        // In the sample line above, once trimmed, Open is 10 and Close is 24: the name is the
        // first 10 characters, the flags are the 12 from position 12, and the path starts at 29,
        // after the five characters of the arrow mark.
        Result.append({Line.left(Open), Line.mid(Close + 5)});
    }
    return Result;
}

// Guards the two variables below and the cached listing inside SharedLibraryCache.
QMutex CacheLock;
bool Loaded = false;
QByteArray GivenListing;   // the listing that SetSharedLibraryListing gave, when not null

} // namespace

void SetSharedLibraryListing(const QByteArray& Listing)
{
    // A null array returns to the listing of the system, while an empty one that is not null
    // counts as given and yields no libraries. Resetting Loaded makes the next system lookup run
    // ldconfig again.
    QMutexLocker Locker(&CacheLock);
    GivenListing = Listing;
    Loaded = false;
}

QList<QPair<QString, QString>> SharedLibraryCache()
{
    static QList<QPair<QString, QString>> Cache;
    static QDateTime CacheStamp;
    static qint64 CacheSize = -1;

    // Held to the end, also while ldconfig runs, so that concurrent callers wait for one run
    // instead of starting their own. The returned copy is made before the lock is released.
    QMutexLocker Locker(&CacheLock);
    if (!GivenListing.isNull())
        return ParseLdconfig(GivenListing);
    const QFileInfo CacheFile(QStringLiteral("/etc/ld.so.cache"));
    // The kept result is valid while /etc/ld.so.cache has the same time and size; a rebuilt cache
    // file leads to a new run.
    if (Loaded && CacheFile.lastModified() == CacheStamp && CacheFile.size() == CacheSize)
        return Cache;
    const QString Program = LdconfigProgram();
    QList<QPair<QString, QString>> Result;
    if (!Program.isEmpty()) {
        QProcess P;
        P.start(Program, {QStringLiteral("-p")});
        // Waits at most ten seconds. On a timeout or a failed run the result stays empty, and it
        // is kept like any other.
        if (P.waitForFinished(10000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0)
            Result = ParseLdconfig(P.readAllStandardOutput());
        else
            P.kill();
    }
    Cache = Result;
    CacheStamp = CacheFile.lastModified();
    CacheSize = CacheFile.size();
    Loaded = true;
    return Cache;
}

void GetOracleHomes(QStringList& List)
{
    List.clear();
    // Brings the spellings of a folder together before comparing, so "/opt/oracle/" and
    // "/opt/oracle" become one entry. The first source to name a home decides its place:
    // environment, then oratab, then settings.
    auto AddHome = [&List](QString Home) {
        Home = QDir::cleanPath(Home.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (!Home.isEmpty() && Home != QLatin1String(".") && !List.contains(Home))
            List.append(Home);
    };
    AddHome(qEnvironmentVariable("ORACLE_HOME"));
    QFile OraTab(QStringLiteral("/etc/oratab"));
    if (OraTab.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Lines "SID:ORACLE_HOME:Y|N"; "#" starts a comment.
        while (!OraTab.atEnd()) {
            const QString Line = QString::fromLocal8Bit(OraTab.readLine()).trimmed();
            if (Line.isEmpty() || Line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList Parts = Line.split(QLatin1Char(':'));
            if (Parts.size() >= 2)
                AddHome(Parts.at(1));
        }
    }
    QSettings S(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
    const QVariant Configured = S.value(QStringLiteral("Oracle/Homes"));
    // The setting may be a real list or one string with semicolons; both forms are accepted.
    const QStringList Homes = Configured.typeId() == QMetaType::QStringList
        ? Configured.toStringList()
        : Configured.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& H : Homes)
        AddHome(H);
}

QString GetTnsNamesFilePath(const QString& OracleHome)
{
    // TNS_ADMIN takes precedence over any home. The result is only a path; whether the file exists
    // is left to the caller.
    const QString TnsAdmin = qEnvironmentVariable("TNS_ADMIN");
    if (!TnsAdmin.isEmpty())
        return QDir(TnsAdmin).filePath(QStringLiteral("tnsnames.ora"));
    QString Home = OracleHome;
    Home.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!Home.endsWith(QLatin1Char('/')))
        Home += QLatin1Char('/');
    return Home + QStringLiteral("network/admin/tnsnames.ora");
}

QString DefaultClientLibName(TDBDrv Drv)
{
    const TClientLib* L = FindClientLib(Drv);
    return L ? QLatin1String(L->Default) : QString();
}

QString GetDBClientLibPath(TDBDrv Drv)
{
    const TClientLib* L = FindClientLib(Drv);
    // These two drivers get no path here even though they have rows in the table; their names
    // still serve DefaultClientLibName and IsCustomClientLib.
    if (!L || Drv == ddORA || Drv == ddAdvantageDB)
        return {};

    // A configured file wins over every search and is not checked against the known names, so a
    // library with an unusual name can be used. If it does not exist, the search goes on.
    const QString Configured = SettingsValue(QStringLiteral("ClientLibraries/") + DBDrvToStr(Drv));
    if (!Configured.isEmpty() && IsFile(Configured))
        return Configured;

    // For each root its "lib" subfolder is tried before the root itself.
    QStringList VendorFolders;
    if (Drv == ddFB)
        for (const QString& Root : EnvFolders("FIREBIRD"))
            VendorFolders << Root + QStringLiteral("/lib") << Root;
    if (Drv == ddIB)
        for (const QString& Root : EnvFolders("INTERBASE"))
            VendorFolders << Root + QStringLiteral("/lib") << Root;
    // The folder of the program is known only once an application object exists, hence the test.
    if (Drv == ddSQLite && QCoreApplication::instance())
        VendorFolders << QCoreApplication::applicationDirPath();
    for (const QString& Folder : VendorFolders) {
        const QString Found = FindInFolder(*L, Folder);
        if (!Found.isEmpty())
            return Found;
    }

    // The cache: the default soname first, then any other name of the library.
    const QList<QPair<QString, QString>> Cache = SharedLibraryCache();
    // The listing can name files that have since been removed, so each hit is checked on disk.
    for (const auto& Entry : Cache)
        if (Entry.first == QLatin1String(L->Default) && IsFile(Entry.second))
            return Entry.second;
    for (const auto& Entry : Cache)
        if (IsClientLibName(*L, Entry.first, Qt::CaseSensitive) && IsFile(Entry.second))
            return Entry.second;

    QStringList Folders = EnvFolders("LD_LIBRARY_PATH");
    // Guesses the library folder beside each program folder: "/opt/pg/bin" gives "/opt/pg/lib".
    for (const QString& Bin : EnvFolders("PATH"))
        Folders << QDir::cleanPath(Bin + QStringLiteral("/../lib"));
    Folders << QStringLiteral("/usr/local/lib") << QStringLiteral("/lib/x86_64-linux-gnu")
            << QStringLiteral("/usr/lib/x86_64-linux-gnu") << QStringLiteral("/lib64")
            << QStringLiteral("/usr/lib64") << QStringLiteral("/lib") << QStringLiteral("/usr/lib");
    // The order of the folders decides: any accepted name in an earlier folder wins over the
    // default soname in a later one.
    for (const QString& Folder : Folders) {
        const QString Found = FindInFolder(*L, Folder);
        if (!Found.isEmpty())
            return Found;
    }
    return {};
}

bool IsCustomClientLib(TDBDrv Drv, const QString& FileName)
{
    const TClientLib* L = FindClientLib(Drv);
    if (!L || FileName.isEmpty())
        return false;
    // Only the part after the last slash or backslash is compared with the known names, while the
    // existence test uses the path as it was given.
    QString Name = FileName;
    Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    Name = Name.mid(Name.lastIndexOf(QLatin1Char('/')) + 1);
    return IsClientLibName(*L, Name, Qt::CaseInsensitive) && IsFile(FileName);
}

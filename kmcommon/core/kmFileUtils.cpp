/*
 * Wraps Qt and POSIX file calls so that paths with either separator work and failures come back as
 * worded messages. Both SearchFiles forms pack their arguments into one TSearch; RunSearch decides
 * whether old results go and how names are prefixed, SearchFolder walks the tree and AddEntry
 * writes each match. Text is read either whole without a size limit, or through ReadBoundedFile,
 * which accepts regular files up to a limit taken from ObjectFileLimit. Three process-wide values
 * steer the code: the message hook, the delete confirmation hook and the limit override. The two
 * hooks are plain globals without a lock, so install them before other threads use these helpers.
 */
#include "kmFileUtils.h"

#include "kmRtlDateFormat.h"
#include "kmRtlFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

// Empty until a user interface assigns it; ShellDeleteFile with Confirm set then refuses to
// delete.
std::function<bool(const QString& FileName, bool ToTrash)> OnConfirmFileDelete;

// "\" is a legal character in a file name on this system, but here it becomes a separator too, so
// a name that contains one cannot be reached through the helpers that call this.
QString ToSlashes(const QString& Path)
{
    QString result = Path;
    result.replace(u'\\', u'/');
    return result;
}

namespace {

bool IsSeparator(QChar C) { return C == u'/' || C == u'\\'; }

bool EndsWithSeparator(const QString& S) { return !S.isEmpty() && IsSeparator(S.back()); }

bool IsAsciiLetter(QChar C)
{
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// Whether the entries of a folder can be read, by opening it for listing as a search does.
bool CanListFolder(const QString& Path)
{
    // An empty path means the current folder, the same reading that SearchFolder and CleanAbsolute
    // use.
    const QByteArray native = QFile::encodeName(Path.isEmpty() ? QStringLiteral(".") : Path);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

// The warnings of ReadBoundedFile that carry the system's reason or the limit.
QString CannotReadBoundedFile(const QString& FileName, const QString& Reason)
{
    return Format(FileMessageWords(61008, QStringLiteral("Cannot read file %s: %s")), {FileName, Reason});
}

QString TooLargeFile(const QString& FileName, qint64 Limit)
{
    return Format(FileMessageWords(61010, QStringLiteral("File %s is larger than %s bytes")),
                  {FileName, QString::number(Limit)});
}

// An invalid result means that the entry does not exist or that its time is unknown; FileTimeValue
// turns both into 0.
QDateTime FileTime(const QString& FileName, QFileDevice::FileTime Which)
{
    QFileInfo info(FileName);
    if (!info.exists())
        return {};
    QDateTime time = info.fileTime(Which);
    // Only the creation time has a substitute. The other times stay invalid when the file system
    // gives none.
    if (!time.isValid() && Which == QFileDevice::FileBirthTime)
        time = info.fileTime(QFileDevice::FileMetadataChangeTime);
    return time;
}

TDateTime FileTimeValue(const QString& FileName, QFileDevice::FileTime Which)
{
    const QDateTime time = FileTime(ToSlashes(FileName), Which);
    return time.isValid() ? QDateTimeToDateTime(time.toLocalTime()) : 0.0;
}

// Masks of a search: the text up to each ";" is one mask, blanks around it ignored; empty
// masks find nothing and are dropped.
QStringList SplitMasks(const QString& Masks)
{
    QStringList result;
    // Only a wholly blank text becomes "*.*". A lone ";" is not blank: it splits into two empty
    // masks, both are dropped, and the search then matches nothing.
    const QString all = Masks.trimmed().isEmpty() ? QStringLiteral("*.*") : Masks;
    for (const QString& part : all.split(u';')) {
        const QString mask = part.trimmed();
        if (!mask.isEmpty())
            result << mask;
    }
    return result;
}

// Gives 17 digits from year to milliseconds, so that comparing the texts compares the times. An
// invalid time is replaced by the date value 0.0 to keep the later parts of the key in their
// columns.
QString SortKeyTime(const QDateTime& Time)
{
    const QDateTime local = Time.isValid() ? Time.toLocalTime() : DateTimeToQDateTime(0.0);
    return local.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

// The settings and targets of one search, handed down through the recursion. Both SearchFiles
// forms fill it by position, so a reordered or inserted field would shift the flags without a
// compile error. Exactly one of List and Matrix is set.
struct TSearch {
    QStringList Masks;
    bool IncludeReadOnly = false;
    bool IncludeHidden = false;
    bool IncludeSystem = false;
    bool Recursive = false;
    bool FullPaths = false;
    bool SortKeys = false;
    TFileSearchKind Kind = fskFiles;
    QStringList* List = nullptr;
    TStringMatrix* Matrix = nullptr;
    // Canonical paths of the folders being searched, from the top down to the current one.
    QSet<QString> Chain;
};

// QFileInfo follows links, so a link to a file or folder counts as its target, while a dangling
// link is neither and lands here.
bool IsSystemEntry(const QFileInfo& Info) { return !Info.isFile() && !Info.isDir(); }

// An existing entry its owner may not write to. A dangling link has no permissions of its own.
bool IsReadOnlyEntry(const QFileInfo& Info)
{
    return Info.exists() && !(Info.permissions() & QFileDevice::WriteOwner);
}

bool IsHiddenName(const QString& Name) { return Name.startsWith(u'.'); }

// Writes one match in one of three shapes: the bare name, the name behind a sort key, or a row of
// six cells. Name arrives already prefixed by SearchFolder.
void AddEntry(TSearch& S, const QFileInfo& Info, const QString& Name)
{
    const bool isFolder = Info.isDir();
    if (S.List && !S.SortKeys) {
        // A plain list of names: the times are not read (each goes through the local time
        // zone, which is slow for a folder of many files).
        S.List->append(Name);
        return;
    }
    // Folders and special entries report 0, so their file system size never reaches the key or the
    // row.
    const qint64 size = Info.isFile() ? Info.size() : 0;
    const QDateTime written = Info.fileTime(QFileDevice::FileModificationTime);
    QDateTime created = Info.fileTime(QFileDevice::FileBirthTime);
    if (!created.isValid())
        created = Info.fileTime(QFileDevice::FileMetadataChangeTime);
    const QDateTime accessed = Info.fileTime(QFileDevice::FileAccessTime);
    if (S.List) {
        QString line;
        if (S.SortKeys) {
            // The widths add up to 1 + 3 x 17 + 15 = 67 characters before the name. A size of 1234
            // is written as 000000000001234, because without the zeros the text order would differ
            // from the order of the sizes.
            line = QLatin1String(isFolder ? "0" : "1") + SortKeyTime(created) +
                   SortKeyTime(written) + SortKeyTime(accessed) +
                   QStringLiteral("%1").arg(size, 15, 10, QLatin1Char('0'));
        }
        S.List->append(line + Name);
        return;
    }
    // An unknown time gives an empty cell here, unlike the sort key, which needs a fixed width.
    auto text = [](const QDateTime& T) {
        return T.isValid() ? DateTimeToStr(QDateTimeToDateTime(T.toLocalTime())) : QString();
    };
    S.Matrix->append(TStringArray{QLatin1String(isFolder ? "0" : "1"), Name,
                                  QString::number(size), text(written), text(created),
                                  text(accessed)});
}

// Lists the matches of one folder, then searches its subfolders. DirPath is the folder as the
// caller named it ("/" separators); Prefix is its path relative to the root, ending with "/",
// or empty at the root.
void SearchFolder(TSearch& S, const QString& DirPath, const QString& Prefix)
{
    // The folder is read once and the same entries serve the matching and the descent. The System
    // flag is needed to get devices, pipes and dangling links at all; the Include flags filter
    // afterwards.
    const QDir dir(DirPath.isEmpty() ? QStringLiteral(".") : DirPath);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    const QString joinDir = AppendBackslash(DirPath);

    QSet<QString> listed;
    // Masks form the outer loop, so results are grouped by mask: "*.txt;*.csv" puts all text files
    // before the first csv file. The set of listed names keeps "a.txt" from appearing twice under
    // "*.txt;a.*".
    for (const QString& mask : S.Masks) {
        for (const QFileInfo& info : entries) {
            const QString name = info.fileName();
            if (listed.contains(name) || !MatchesFileMask(name, mask))
                continue;
            const bool isFolder = info.isDir();
            if ((isFolder && S.Kind == fskFiles) || (!isFolder && S.Kind == fskFolders))
                continue;
            if ((!S.IncludeReadOnly && IsReadOnlyEntry(info)) ||
                (!S.IncludeHidden && IsHiddenName(name)) ||
                (!S.IncludeSystem && IsSystemEntry(info)))
                continue;
            listed.insert(name);
            AddEntry(S, info, S.FullPaths ? joinDir + name : Prefix + name);
        }
    }

    if (!S.Recursive)
        return;
    // The descent ignores the masks, Kind and the Include flags: a search for "*.txt" still enters
    // a folder named "docs", and a hidden folder is not entered even when IncludeHidden lists it.
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (!info.isDir() || IsHiddenName(name))
            continue;
        const QString sub = joinDir + name;
        const QString canonical = info.canonicalFilePath();
        // Canonical paths expose loops made by links: inside /a/b, a link back to /a resolves to
        // /a, which is in Chain, and is skipped. Without this test the recursion would follow the
        // loop again and again.
        if (canonical.isEmpty() || S.Chain.contains(canonical) || !CanListFolder(sub))
            continue;
        // Inserted before the descent and removed after it, so Chain holds only the folders above
        // the current one. A folder reached by two separate links is therefore searched under both
        // names.
        S.Chain.insert(canonical);
        SearchFolder(S, sub, Prefix + name + u'/');
        S.Chain.remove(canonical);
    }
}

// Makes two spellings of a folder comparable as text: relative parts, "." and ".." are resolved,
// but links are not.
QString CleanAbsolute(const QString& Path)
{
    return QDir::cleanPath(QDir(Path.isEmpty() ? QStringLiteral(".") : Path).absolutePath());
}

// Prepares the target and the name prefix, then starts the recursion. The order of the tests
// matters: a blank Dir empties the result, while a folder that cannot be listed returns before
// anything is cleared.
void RunSearch(TSearch& S, const QString& RootDir, const QString& Dir)
{
    auto clear = [&S] {
        if (S.List)
            S.List->clear();
        else
            S.Matrix->clear();
    };
    if (Dir.trimmed().isEmpty()) {
        clear();
        return;
    }
    const QString dirPath = ToSlashes(Dir);
    if (!CanListFolder(dirPath))
        return;

    const QString dirClean = CleanAbsolute(dirPath);
    const QString rootClean = CleanAbsolute(ToSlashes(RootDir));
    // With root "/data" and folder "/data/in" the prefix becomes "in/". The separator added to the
    // root keeps "/database" from passing as a subfolder of "/data". A folder outside the root
    // keeps its path as given for a prefix.
    QString prefix;
    if (dirClean == rootClean)
        clear();
    else if (dirClean.startsWith(AppendBackslash(rootClean)))
        prefix = dirClean.mid(AppendBackslash(rootClean).size()) + u'/';
    else
        prefix = AppendBackslash(dirPath);

    // The start folder goes in first, so that a link further down cannot lead back into it.
    S.Chain.insert(QFileInfo(dirPath).canonicalFilePath());
    SearchFolder(S, dirPath, prefix);
}

} // namespace

// --- Messages --------------------------------------------------------------------------------

TFileMessageText FileMessageText = nullptr;

// The hook is looked up on each call, so a change of language applies to the next message.
QString FileMessageWords(qint32 Id, const QString& Default)
{
    return FileMessageText ? FileMessageText(Id, Default) : Default;
}

QString CannotCreateFileMessage(const QString& FileName, const QString& Reason)
{
    return Format(FileMessageWords(61000, QStringLiteral("Cannot create file \"%s\". %s")), {FileName, Reason});
}

QString CannotOpenFileMessage(const QString& FileName, const QString& Reason)
{
    return Format(FileMessageWords(61001, QStringLiteral("Cannot open file \"%s\". %s")), {FileName, Reason});
}

QString CannotReadFileMessage(const QString& FileName, const QString& Reason)
{
    return Format(FileMessageWords(61002, QStringLiteral("Cannot read file \"%s\". %s")), {FileName, Reason});
}

QString CannotWriteFileMessage(const QString& FileName, const QString& Reason)
{
    return Format(FileMessageWords(61003, QStringLiteral("Cannot write file \"%s\". %s")), {FileName, Reason});
}

QString CannotCreateFolderMessage(const QString& Folder)
{
    return Format(FileMessageWords(61004, QStringLiteral("Cannot create folder \"%s\".")), {Folder});
}

QString StreamWriteErrorMessage(const QString& Reason)
{
    return Format(FileMessageWords(61005, QStringLiteral("Stream write error: %s")), {Reason});
}

// --- Path helpers ----------------------------------------------------------------------------

QString AppendBackslash(const QString& Path)
{
    if (Path.isEmpty() || EndsWithSeparator(Path))
        return Path;
    return Path + u'/';
}

// Removes a single separator: "a//" becomes "a/". "/" alone stays, and so does a three-character
// drive root such as "C:/".
QString TrimTrailingBackslash(const QString& Path)
{
    if (Path.size() <= 1 || !EndsWithSeparator(Path))
        return Path;
    if (Path.size() == 3 && IsAsciiLetter(Path.at(0)) && Path.at(1) == u':')
        return Path;
    return Path.left(Path.size() - 1);
}

// Differs from TrimTrailingBackslash in testing only for the colon: "ab:/" stays whole here, while
// the other function cuts it to "ab:".
QString DropTrailingBackslash(const QString& Path)
{
    if (Path.size() <= 1 || !EndsWithSeparator(Path) || Path.at(Path.size() - 2) == u':')
        return Path;
    return Path.left(Path.size() - 1);
}

// Each candidate is tried only when the one before is empty or not a folder. A relative TMP is
// made absolute at the end, against the current folder.
QString GetTempFolder()
{
    auto existingFolder = [](const QString& Path) {
        return !Path.isEmpty() && QFileInfo(Path).isDir();
    };
    QString folder = qEnvironmentVariable("TMP");
    if (!existingFolder(folder))
        folder = qEnvironmentVariable("TEMP");
    if (!existingFolder(folder))
        folder = QDir::tempPath();
    if (!existingFolder(folder))
        folder = QCoreApplication::applicationDirPath();
    return AppendBackslash(QDir(folder).absolutePath());
}

std::unique_ptr<QTemporaryFile> CreateTempFile(const QString& Prefix, const QString& Ext)
{
    // QTemporaryFile puts random characters in place of the X run and creates the file in open(),
    // so the name exists only after that call; a failure can report just the template.
    auto file = std::make_unique<QTemporaryFile>(GetTempFolder() + Prefix +
                                                 QStringLiteral("XXXXXX") + Ext);
    if (!file->open())
        throw EFCreateError(CannotCreateFileMessage(file->fileTemplate(), file->errorString()));
    return file;
}

std::unique_ptr<QTemporaryDir> CreateTempDir(const QString& Prefix)
{
    auto dir = std::make_unique<QTemporaryDir>(GetTempFolder() + Prefix + QStringLiteral("XXXXXX"));
    // The folder is made by the constructor, which cannot return a failure, so the validity is
    // asked for here.
    if (!dir->isValid())
        throw EFCreateError(CannotCreateFolderMessage(GetTempFolder() + Prefix) + u' ' + dir->errorString());
    return dir;
}

// --- File information ------------------------------------------------------------------------

TDateTime GetFileCreationTime(const QString& FileName)
{
    return FileTimeValue(FileName, QFileDevice::FileBirthTime);
}

TDateTime GetFileLastWriteTime(const QString& FileName)
{
    return FileTimeValue(FileName, QFileDevice::FileModificationTime);
}

TDateTime GetFileLastAccessTime(const QString& FileName)
{
    return FileTimeValue(FileName, QFileDevice::FileAccessTime);
}

qint64 GetFileSizeByName(const QString& FileName)
{
    if (FileName.isEmpty())
        return 0;
    const QFileInfo info(ToSlashes(FileName));
    return info.isFile() ? info.size() : 0;
}

// Works from the name and never reads the file's content. Links are resolved first, since a plain
// name often points to the versioned file.
QString GetFileVersionStr(const QString& FileName)
{
    const QFileInfo info(ToSlashes(FileName));
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !info.isFile())
        return {};
    // The program's own path is known only while an application object exists, so that is tested
    // first.
    if (QCoreApplication::instance() &&
        canonical == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return QCoreApplication::applicationVersion();
    // Takes the digits after ".so." up to the end of the name; a plain "libx.so" has none and
    // falls through to the program test.
    static const QRegularExpression soVersion(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+)*)$"));
    const QString name = QFileInfo(canonical).fileName();
    QRegularExpressionMatch match = soVersion.match(name);
    if (match.hasMatch())
        return match.captured(1);
    // An installed program carries its version after a hyphen ("dbnovix-9.1.0"), usually
    // behind a link of the plain name.
    static const QRegularExpression programVersion(QStringLiteral("-(\\d+(?:\\.\\d+)+)$"));
    // At least one dot is required, so "tool-9" gives no version while "tool-9.1" gives "9.1". The
    // file must also be executable, which keeps a document named "notes-1.2" without execute
    // permission from reporting one.
    match = programVersion.match(name);
    return match.hasMatch() && QFileInfo(canonical).isExecutable() ? match.captured(1) : QString();
}

bool IsDriveReady(const QString& Drive)
{
    // The test comes before the disk is asked, so a folder really named "c" in the current
    // directory is refused as well.
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z](:[\\\\/]?)?$"));
    if (Drive.isEmpty() || driveLetter.match(Drive).hasMatch())
        return false;
    const QString path = ToSlashes(Drive);
    return QFileInfo(path).isDir() && CanListFolder(path);
}

QIcon GetSmallIconForExt(const QString& Ext)
{
    const QMimeDatabase db;
    QMimeType type;
    if (!Ext.isEmpty()) {
        // The made-up base name "file" lets the extension be matched as part of a file name. An
        // empty or unknown extension leaves the type invalid, and the general binary type below
        // takes its place.
        const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("file") + Ext);
        if (!types.isEmpty())
            type = types.first();
    }
    if (!type.isValid())
        type = db.mimeTypeForName(QStringLiteral("application/octet-stream"));
    // The specific icon is tried first, then the one of the broader type; the result may still be
    // null.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

// --- Text files ------------------------------------------------------------------------------

QString ReadTextFromFile(const QString& FileName, const TEncoding* Encoding)
{
    const QString path = ToSlashes(FileName);
    if (QFileInfo(path).isDir())
        throw EFOpenError(CannotOpenFileMessage(FileName, FileMessageWords(61006, QStringLiteral("It is a folder"))));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileMessage(FileName, file.errorString()));
    // readAll() returns what it got even when reading breaks off, so the error state must be
    // checked or a partial text would pass for the whole file.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(CannotReadFileMessage(FileName, file.errorString()));
    return ReadTextFromBytes(bytes, Encoding);
}

QString ReadObjectTextFile(const QString& FileName, const TEncoding* Encoding)
{
    QByteArray bytes;
    QString warning;
    // The warning already names the file and the reason, so it serves unchanged as the exception's
    // message.
    if (!ReadBoundedFile(ToSlashes(FileName), ObjectFileLimit(), bytes, warning))
        throw EFOpenError(warning);
    return ReadTextFromBytes(bytes, Encoding);
}

namespace {
constexpr qint64 DefaultObjectFileLimit = 64LL * 1024 * 1024;
// 0 means that no override is set. Atomic, so that one thread may set it while another reads a
// file.
std::atomic<qint64> GObjectFileLimitOverride{0};
} // namespace

// The override wins over the setting, and the setting over the default. The setting is looked up
// on every call; text that is no number, 0 and negative values all lead to the default.
qint64 ObjectFileLimit()
{
    if (const qint64 limit = GObjectFileLimitOverride.load(); limit > 0)
        return limit;
    QSettings settings(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
    bool ok = false;
    const qint64 value = settings.value(QStringLiteral("Report/MaxObjectFileSize")).toLongLong(&ok);
    return ok && value > 0 ? value : DefaultObjectFileLimit;
}

void SetObjectFileLimit(qint64 Bytes)
{
    // A negative value is stored as 0 and so also returns to the setting.
    GObjectFileLimitOverride.store(Bytes > 0 ? Bytes : 0);
}

// FileName is used as it stands: "\" is not converted here, so callers convert it first, as
// ReadObjectTextFile does.
bool ReadBoundedFile(const QString& FileName, qint64 Limit, QByteArray& Data, QString& Warning)
{
    // Both outputs are emptied first and Data is filled only on the last step, so every failure in
    // between leaves it empty.
    Data.clear();
    Warning.clear();
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.exists()) {
        Warning = Format(FileMessageWords(93, QStringLiteral("File not found: %s")), {FileName});
        return false;
    }
    if (info.isDir()) {
        Warning = Format(FileMessageWords(61007, QStringLiteral("Cannot read file %s: it is a folder")), {FileName});
        return false;
    }
    // Opened without blocking, so that a named pipe does not wait for a writer; what is open is
    // then checked to be a regular file, so that a file swapped after the check above is too.
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Warning = CannotReadBoundedFile(FileName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Warning = Format(FileMessageWords(61009, QStringLiteral("Cannot read file %s: it is not a regular file")), {FileName});
        return false;
    }
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once it is open, so the returns below
    // must not close it themselves.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Warning = CannotReadBoundedFile(FileName, file.errorString());
        return false;
    }
    // The size is checked on what is read, not only on what the file system says, so that a
    // file that grows while it is read cannot exceed the limit.
    if (file.size() > Limit) {
        Warning = TooLargeFile(FileName, Limit);
        return false;
    }
    // The buffer starts at the size the file has now (plus the byte that shows growth past the
    // limit) and grows only while the file does, up to that byte: a small file never reserves the
    // whole limit, which may be set far beyond what memory can hold.
    QByteArray bytes(qMin(file.size(), Limit) + 1, Qt::Uninitialized);
    qint64 Got = 0;
    for (;;) {
        if (Got == bytes.size()) {
            if (Got > Limit)
                break;
            // Doubles the buffer, or adds 64 KB if that is more: a full buffer of 11 bytes grows
            // to 65547, or to Limit + 1 when that is smaller. This also reads files that report
            // size 0, as those under /proc do.
            bytes.resize(qMin(Limit + 1, Got + qMax<qint64>(Got, 64 * 1024)));
        }
        const qint64 Read = file.read(bytes.data() + Got, bytes.size() - Got);
        if (Read < 0) {
            Warning = CannotReadBoundedFile(FileName, file.errorString());
            return false;
        }
        // 0 is the end of the file. A read may return fewer bytes than asked for, so a short count
        // alone does not end the loop.
        if (Read == 0)
            break;
        Got += Read;
    }
    bytes.truncate(Got);
    if (bytes.size() > Limit) {
        Warning = TooLargeFile(FileName, Limit);
        return false;
    }
    Data = std::move(bytes);
    return true;
}

void WriteTextToFile(const QString& FileName, const TEncoding* Encoding, const QString& Text)
{
    QFile file(ToSlashes(FileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(CannotCreateFileMessage(FileName, file.errorString()));
    const QByteArray bytes = WriteTextToBytes(Text, Encoding, true);
    // A full disk shows only when the buffered bytes are flushed: check every step.
    bool written = file.write(bytes) == bytes.size() && file.flush();
    // Saved before close(), which can replace the error. A failure of close() itself counts only
    // when all went well until then, so the first reason is the one reported.
    QString reason = file.errorString();
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        written = false;
        reason = file.errorString();
    }
    if (!written)
        throw EFileError(CannotWriteFileMessage(FileName, reason));
}

const TEncoding* DetectTextEncoding(const QString& Text)
{
    // Stops at the first character above 127; an empty text gives null.
    for (const QChar c : Text) {
        if (c.unicode() > 127)
            return TEncoding::UTF8();
    }
    return nullptr;
}

// --- Deleting --------------------------------------------------------------------------------

bool ShellDeleteFile(const QString& FileName, bool Silent, bool Confirm, bool AllowUndo)
{
    Q_UNUSED(Silent);
    const QString path = ToSlashes(FileName);
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to let such
    // a link be deleted.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return false;
    // Asked before either way of deleting; the second argument tells the hook whether the entry
    // goes to the trash.
    if (Confirm && !(OnConfirmFileDelete && OnConfirmFileDelete(path, AllowUndo)))
        return false;
    if (AllowUndo)
        return QFile::moveToTrash(path);
    // A folder with its whole content is never deleted for good by a call meant for a file.
    if (info.isDir() && !info.isSymLink())
        return false;
    // Reached by links to folders too: only the link is removed and the folder it points to stays.
    return QFile::remove(path);
}

// --- Unique names ----------------------------------------------------------------------------

QString GetUniqueFileName(const QString& Folder, const QString& BaseName, const QString& Ext,
                          bool WithFolder, bool WithExt, int MaxNameLen)
{
    QString base = BaseName;
    // At most one character goes from each end and the two need not pair up: "[Sales]" becomes
    // "Sales", and a lone "[" leaves nothing and becomes "t".
    if (base.startsWith(u'"') || base.startsWith(u'['))
        base.remove(0, 1);
    if (base.endsWith(u']') || base.endsWith(u'"'))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("t");
    const QString folder = Folder.isEmpty() ? QStringLiteral("/") : AppendBackslash(Folder);
    if (MaxNameLen > 0 && base.size() > MaxNameLen)
        base.truncate(MaxNameLen);

    // Any entry but a folder takes the name, a dangling link included: a file created under
    // that name would land wherever the link points.
    auto taken = [&](const QString& Name) {
        const QFileInfo info(ToSlashes(folder + Name + Ext));
        return info.isSymLink() || (info.exists() && !info.isDir());
    };
    QString name = base;
    // Counts up until a name is free. The test includes the folder and Ext whatever the flags say;
    // they shape only the returned text.
    for (qint64 n = 1; taken(name); ++n) {
        const QString number = QString::number(n);
        name = base + number;
        // Shortens the base, not the number: with MaxNameLen 8, "customer" is followed by
        // "custome1" and later "custom10". As base is no longer than MaxNameLen, a number shorter
        // than base leaves at least one character of it.
        if (MaxNameLen > 0 && name.size() > MaxNameLen && number.size() < base.size())
            name = base.left(MaxNameLen - number.size()) + number;
    }
    return (WithFolder ? folder : QString()) + name + (WithExt ? Ext : QString());
}

// --- Searching -------------------------------------------------------------------------------

bool MatchesFileMask(const QString& Name, const QString& Mask)
{
    // "*.*" must be caught here, because the matching below would demand a dot and refuse a name
    // such as "Makefile".
    if (Mask == QLatin1String("*.*") || Mask == QLatin1String("*"))
        return true;
    // Greedy matching that returns to the last star on a mismatch: at most
    // length(Name) x length(Mask) steps.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    auto same = [](QChar A, QChar B) { return A == B || A.toCaseFolded() == B.toCaseFolded(); };
    while (n < Name.size()) {
        if (m < Mask.size() && Mask.at(m) == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < Mask.size() && (Mask.at(m) == u'?' || same(Mask.at(m), Name.at(n)))) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            // Lets the last star take one more character and tries again. For "aab" with "*ab",
            // the first "a" matches but the second meets "b"; the star then takes the first "a",
            // and "ab" matches the rest.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up; only stars may remain, since they also match nothing.
    while (m < Mask.size() && Mask.at(m) == u'*')
        ++m;
    return m == Mask.size();
}

void SearchFiles(const QString& RootDir, const QString& Dir, const QString& Masks,
                 bool IncludeReadOnly, bool IncludeHidden, bool IncludeSystem, bool Recursive,
                 bool FullPaths, bool SortKeys, TFileSearchKind Kind, QStringList& List)
{
    // The empty Chain is filled by RunSearch, so each call starts without folders remembered from
    // an earlier search.
    TSearch s{SplitMasks(Masks), IncludeReadOnly, IncludeHidden, IncludeSystem, Recursive,
              FullPaths, SortKeys, Kind, &List, nullptr, {}};
    RunSearch(s, RootDir, Dir);
}

void SearchFiles(const QString& RootDir, const QString& Dir, const QString& Masks,
                 bool IncludeReadOnly, bool IncludeHidden, bool IncludeSystem, bool Recursive,
                 bool FullPaths, TFileSearchKind Kind, TStringMatrix& Matrix)
{
    // Sort keys are off, because AddEntry builds them only for a list.
    TSearch s{SplitMasks(Masks), IncludeReadOnly, IncludeHidden, IncludeSystem, Recursive,
              FullPaths, false, Kind, nullptr, &Matrix, {}};
    RunSearch(s, RootDir, Dir);
}

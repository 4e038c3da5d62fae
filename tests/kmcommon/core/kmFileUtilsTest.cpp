// File helpers on real folder trees: searches compared with find, file times set with touch
// and read back against stat, text files checked with Python's codecs, a sparse file beyond
// 4 GB, the trash of the desktop, safe temporary files and the icon theme lookup.
#include "kmFileUtils.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Decodes the literal as UTF-8, so the tables below can spell non-ASCII names as byte escapes.
QString U(const char* s) { return QString::fromUtf8(s); }

// Sets an environment variable for the lifetime of the object, then restores it.
class EnvGuard {
public:
    // A disengaged value unsets the variable, while an engaged null QString sets it to an empty
    // text; the temp folder cases need both states. The old value is read before the change, and
    // FOld stays disengaged if the variable did not exist.
    EnvGuard(const char* name, const std::optional<QString>& value) : FName(name)
    {
        if (qEnvironmentVariableIsSet(name))
            FOld = qEnvironmentVariable(name);
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~EnvGuard()
    {
        // A variable that did not exist before is removed again instead of being left set but
        // empty, since the code under test may treat the two differently.
        if (FOld)
            qputenv(FName, FOld->toUtf8());
        else
            qunsetenv(FName);
    }
    // A copy would put the old value back a second time, possibly after a later guard has changed
    // the same variable.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard. The callers here pass string
    // literals.
    const char* FName;
    std::optional<QString> FOld;
};

// Creates the parent folders first, so a test can build a nested tree from file names alone. The
// default content is one byte, which the row test later relies on when it expects size "1". The
// file is closed when the QFile goes out of scope, so its content is on disk before the caller
// goes on.
void WriteFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this helper. The failure is recorded, but the calling test
    // carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void RunTool(const QString& program, const QStringList& args)
{
    const kmtest::ProcessResult r = kmtest::RunProcess(program, args);
    // Both a tool that cannot be started and one that exits with an error fail the test, with the
    // tool's error output in the message.
    ASSERT_TRUE(r.started && r.exitCode == 0)
        << program.toStdString() << ": " << r.err.toStdString();
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// --- Path helpers ----------------------------------------------------------------------------

TEST(FilePaths, TrailingSeparators)
{
    // Each path is run through three helpers. At most one trailing separator goes, so two
    // backslashes become one. Trimming and dropping differ only where a colon stands before the
    // separator without being part of a drive root: "1:\" is trimmed to "1:" but dropped to "1:\",
    // and "ab:\" likewise.
    const struct {
        const char* path;
        const char* appended;
        const char* trimmed;
        const char* dropped;
    } cases[] = {
        {"", "", "", ""},
        {"a", "a/", "a", "a"},
        {"/a/b/", "/a/b/", "/a/b", "/a/b"},
        {"C:\\data\\", "C:\\data\\", "C:\\data", "C:\\data"},
        {"C:\\", "C:\\", "C:\\", "C:\\"},          // drive roots keep their separator
        {"C:/", "C:/", "C:/", "C:/"},
        {"1:\\", "1:\\", "1:", "1:\\"},            // no drive letter, but a colon before
        {"\\\\", "\\\\", "\\", "\\"},
        {"\\", "\\", "\\", "\\"},
        {"/", "/", "/", "/"},
        {"ab:\\", "ab:\\", "ab:", "ab:\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppendBackslash(U(c.path)), U(c.appended)) << c.path;
        EXPECT_EQ(TrimTrailingBackslash(U(c.path)), U(c.trimmed)) << c.path;
        EXPECT_EQ(DropTrailingBackslash(U(c.path)), U(c.dropped)) << c.path;
    }
}

TEST(FilePaths, TempFolderFromTheEnvironment)
{
    kmtest::ScratchDir scratch;
    QDir(scratch.path()).mkpath(QStringLiteral("tmp"));
    QDir(scratch.path()).mkpath(QStringLiteral("temp"));
    QDir(scratch.path()).mkpath(QStringLiteral("sys"));
    const QString missing = scratch.file(QStringLiteral("missing"));
    // The lookup order is TMP, TEMP, TMPDIR, and a variable that is unset, empty or names a
    // missing folder is passed over. In the second case TMP names a missing folder, so TEMP wins.
    // The result ends in exactly one separator, whether or not the variable had one, as the third
    // case shows with "temp/".
    const struct {
        std::optional<QString> tmp, temp, tmpdir;
        QString expected;
    } cases[] = {
        {scratch.file("tmp"), scratch.file("temp"), scratch.file("sys"), scratch.file("tmp/")},
        {missing, scratch.file("temp"), scratch.file("sys"), scratch.file("temp/")},
        {QString(), scratch.file("temp/"), scratch.file("sys"), scratch.file("temp/")},
        {missing, missing, scratch.file("sys"), scratch.file("sys/")},
        {std::nullopt, std::nullopt, scratch.file("sys"), scratch.file("sys/")},
    };
    for (const auto& c : cases) {
        // The guards live for one round of the loop, so each case starts from the original
        // environment.
        EnvGuard tmp("TMP", c.tmp);
        EnvGuard temp("TEMP", c.temp);
        EnvGuard tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(GetTempFolder(), c.expected);
    }
    // A relative folder comes back absolute.
    EnvGuard tmp("TMP", QStringLiteral("."));
    EXPECT_EQ(GetTempFolder(), AppendBackslash(QDir::currentPath()));
}

TEST(FilePaths, TempFilesAndFoldersAreNewPrivateAndRemoved)
{
    kmtest::ScratchDir scratch;
    // Declared after the scratch folder and therefore destroyed before it, so TMP never points to
    // a folder that is already gone.
    EnvGuard tmp("TMP", scratch.path());
    // Lives outside the block so that the name can still be checked once the objects owning the
    // temporary files are destroyed.
    QString firstName;
    {
        const auto first = CreateTempFile(QStringLiteral("rpt_"), QStringLiteral(".tmp"));
        const auto second = CreateTempFile(QStringLiteral("rpt_"), QStringLiteral(".tmp"));
        firstName = first->fileName();
        EXPECT_NE(firstName, second->fileName());
        const QFileInfo info(firstName);
        EXPECT_EQ(info.absolutePath() + u'/', GetTempFolder());
        EXPECT_TRUE(info.fileName().startsWith(QLatin1String("rpt_")));
        EXPECT_TRUE(info.fileName().endsWith(QLatin1String(".tmp")));
        // "rpt_.tmp" has 8 characters, so the name must have at least 14. That leaves six or more
        // for the part between prefix and suffix that makes it unique.
        EXPECT_GT(info.fileName().size(), QStringLiteral("rpt_.tmp").size() + 5);
        EXPECT_TRUE(info.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner));
        // The flags are combined first and then tested against the permissions, so a single read
        // or write bit for group or others is enough to fail.
        EXPECT_FALSE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
        EXPECT_TRUE(first->isOpen());
        EXPECT_EQ(first->write("page"), 4);

        const auto dir = CreateTempDir(QStringLiteral("_kmxlsx"));
        const QFileInfo dirInfo(dir->path());
        EXPECT_TRUE(dirInfo.isDir());
        EXPECT_EQ(dirInfo.absolutePath() + u'/', GetTempFolder());
        EXPECT_FALSE(dirInfo.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup));
    }
    // Leaving the block destroys the owners, which must remove a file even though it was open and
    // written to. The empty scratch folder then covers the second file and the temporary folder as
    // well.
    EXPECT_FALSE(QFileInfo::exists(firstName));
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());
}

// --- File information ------------------------------------------------------------------------

TEST(FileInfo, TimesAgreeWithTouchAndStat)
{
    kmtest::ScratchDir scratch;
    const QString file = scratch.file(QStringLiteral("times.txt"));
    WriteFile(file);
    // The write time and the access time are set separately and to different dates, so a helper
    // that mixed them up would fail. Both have milliseconds that are not zero.
    RunTool(QStringLiteral("touch"), {QStringLiteral("-m"), QStringLiteral("-d"),
                                  QStringLiteral("2021-03-04 05:06:07.890"), file});
    RunTool(QStringLiteral("touch"), {QStringLiteral("-a"), QStringLiteral("-d"),
                                  QStringLiteral("2019-12-31 23:59:58.250"), file});
    // The tolerance of 1e-9 days is about 0.09 ms, so the milliseconds have to survive the
    // conversion. touch reads its date as local time, and the expected values are local as well.
    EXPECT_NEAR(GetFileLastWriteTime(file), EncodeDateTime(2021, 3, 4, 5, 6, 7, 890), 1e-9);
    EXPECT_NEAR(GetFileLastAccessTime(file), EncodeDateTime(2019, 12, 31, 23, 59, 58, 250), 1e-9);
    // The same with a stored Windows-style path.
    EXPECT_NEAR(GetFileLastWriteTime(QString(file).replace(u'/', u'\\')),
                EncodeDateTime(2021, 3, 4, 5, 6, 7, 890), 1e-9);

    // Creation: the birth time stat reports, else the status change time.
    const kmtest::ProcessResult st =
        kmtest::RunProcess(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%W %Z"), file});
    ASSERT_EQ(st.exitCode, 0);
    const QList<QByteArray> secs = st.out.trimmed().split(' ');
    // stat prints 0 for %W when the birth time is unknown, and the status change time in %Z then
    // takes its place.
    const qint64 birth = secs.at(0).toLongLong() > 0 ? secs.at(0).toLongLong() : secs.at(1).toLongLong();
    const TDateTime expected = QDateTimeToDateTime(QDateTime::fromSecsSinceEpoch(birth));
    // stat gives whole seconds only, so a file born at 10.9 s is reported as 10. The 1.5 s
    // tolerance absorbs the lost fraction.
    EXPECT_NEAR(GetFileCreationTime(file), expected, 1.5 / SecsPerDay);
    EXPECT_NEAR(GetFileCreationTime(scratch.path()), Now(), 600.0 / SecsPerDay);   // folders too

    const QString missing = scratch.file(QStringLiteral("missing.txt"));
    // A missing file gives the time 0.0 and no exception, so callers have to treat zero as "no
    // time".
    EXPECT_EQ(GetFileCreationTime(missing), 0.0);
    EXPECT_EQ(GetFileLastWriteTime(missing), 0.0);
    EXPECT_EQ(GetFileLastAccessTime(missing), 0.0);
}

TEST(FileInfo, SizeOfASparseFileBeyond4GB)
{
    kmtest::ScratchDir scratch;
    const QString file = scratch.file(QStringLiteral("big.bin"));
    // truncate sets the length without writing data, so a file system with sparse files needs
    // hardly any disk space for the 5 GB.
    RunTool(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("5G"), file});
    const kmtest::ProcessResult py = kmtest::RunPython(
        QStringLiteral("import os,sys; print(os.path.getsize(sys.argv[1]))"), {file});
    ASSERT_EQ(py.exitCode, 0);
    EXPECT_EQ(GetFileSizeByName(file), py.out.trimmed().toLongLong());
    // 5 GB is 5368709120 bytes. A size cut to 32 bits would come out as 1073741824, which both
    // this check and the one against Python would catch.
    EXPECT_EQ(GetFileSizeByName(file), Q_INT64_C(5) * 1024 * 1024 * 1024);

    // Relative names are taken from the current folder; folders and missing names give 0.
    const QString old = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back before anything else
    // runs. The check in between is an EXPECT, which does not leave the test early.
    QDir::setCurrent(scratch.path());
    EXPECT_EQ(GetFileSizeByName(QStringLiteral("big.bin")), Q_INT64_C(5) << 30);
    QDir::setCurrent(old);
    EXPECT_EQ(GetFileSizeByName(scratch.path()), 0);
    EXPECT_EQ(GetFileSizeByName(scratch.file(QStringLiteral("none"))), 0);
    EXPECT_EQ(GetFileSizeByName(QString()), 0);

    TStringMatrix rows;
    // In this overload the flags are read-only, hidden, system, recursive and full names, followed
    // by the kind of entry. Column 2 of a row holds the size as decimal text, which must not be
    // cut to 32 bits either.
    SearchFiles(scratch.path(), scratch.path(), QStringLiteral("*.bin"), true, false, false, false,
                false, fskFiles, rows);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).at(2), QStringLiteral("5368709120"));
}

TEST(FileInfo, VersionTexts)
{
    kmtest::ScratchDir scratch;
    const QString plain = scratch.file(QStringLiteral("plain.exe"));
    // Starting with "MZ" is not enough. A file without version data gives an empty text, as a
    // missing file does.
    WriteFile(plain, "MZ no resources");
    EXPECT_EQ(GetFileVersionStr(plain), QString());
    EXPECT_EQ(GetFileVersionStr(scratch.file(QStringLiteral("none.dll"))), QString());

    // A shared library: the version of its resolved name, as readlink resolves it.
    const QString lib = QStringLiteral("/usr/lib/x86_64-linux-gnu/libodbc.so.2");
    if (QFileInfo::exists(lib)) {
        const kmtest::ProcessResult r =
            kmtest::RunProcess(QStringLiteral("readlink"), {QStringLiteral("-f"), lib});
        // The version is whatever follows ".so." in the name the link finally leads to. For a
        // target named libodbc.so.2.0.0, ".so." is found at index 7, so the text from index 11 on,
        // "2.0.0", is expected.
        const QString resolved = QFileInfo(QString::fromUtf8(r.out.trimmed())).fileName();
        const QString expected = resolved.mid(resolved.indexOf(QLatin1String(".so.")) + 4);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(GetFileVersionStr(lib), expected);
    }

    // A program with its version after a hyphen, also reached through a link of its plain name;
    // a file that cannot be run carries none.
    const QString tool = scratch.file(QStringLiteral("dbnovix-9.1.0"));
    WriteFile(tool, "#!/bin/sh\n");
    // The execute bit matters: "notes-2.0" below has the same shape of name but is not executable,
    // and gives no version.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::link(tool, scratch.file(QStringLiteral("dbnovix"))));
    EXPECT_EQ(GetFileVersionStr(tool), QStringLiteral("9.1.0"));
    // The plain name has no hyphen, so the version can only come from the name of the file the
    // link points to.
    EXPECT_EQ(GetFileVersionStr(scratch.file(QStringLiteral("dbnovix"))), QStringLiteral("9.1.0"));
    const QString data = scratch.file(QStringLiteral("notes-2.0"));
    WriteFile(data, "text");
    EXPECT_EQ(GetFileVersionStr(data), QString());

    // The running program reports its application version.
    const QString oldVersion = QCoreApplication::applicationVersion();
    // The application version is global to the process. It is set to a known value for this one
    // check and restored right after it.
    QCoreApplication::setApplicationVersion(QStringLiteral("4.0.2.0"));
    EXPECT_EQ(GetFileVersionStr(QCoreApplication::applicationFilePath()), QStringLiteral("4.0.2.0"));
    QCoreApplication::setApplicationVersion(oldVersion);
}

TEST(FileInfo, DriveReadiness)
{
    kmtest::ScratchDir scratch;
    WriteFile(scratch.file(QStringLiteral("f.txt")));
    // Any existing folder counts as a ready drive, while a plain file, a missing path, an empty
    // text and drive letters in every spelling listed here do not.
    EXPECT_TRUE(IsDriveReady(QStringLiteral("/")));
    EXPECT_TRUE(IsDriveReady(scratch.path()));
    EXPECT_FALSE(IsDriveReady(scratch.file(QStringLiteral("f.txt"))));
    EXPECT_FALSE(IsDriveReady(scratch.file(QStringLiteral("missing"))));
    for (const char* drive : {"C", "c:", "D:\\", "z:/", ""})
        EXPECT_FALSE(IsDriveReady(U(drive))) << drive;
}

TEST(FileInfo, IconsComeFromTheIconTheme)
{
    kmtest::ScratchDir scratch;
    const QString themeDir = scratch.file(QStringLiteral("icons/kmtest"));
    QDir().mkpath(themeDir + QStringLiteral("/16x16/mimetypes"));
    // Qt finds a theme by its index.theme below a search path, and looks for icons only in the
    // directories listed there. The folder created above must therefore match the Directories
    // entry exactly.
    WriteFile(themeDir + QStringLiteral("/index.theme"),
              "[Icon Theme]\nName=kmtest\nDirectories=16x16/mimetypes\n\n"
              "[16x16/mimetypes]\nSize=16\nContext=MimeTypes\nType=Fixed\n");
    // Each icon is one solid colour, so a single pixel tells which file the lookup chose: red for
    // PDF, blue for the generic type.
    auto png = [&](const char* name, QRgb colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(themeDir + QStringLiteral("/16x16/mimetypes/") + U(name) + QStringLiteral(".png")));
    };
    png("application-pdf", qRgb(255, 0, 0));
    png("application-octet-stream", qRgb(0, 0, 255));

    // Search paths and theme name are settings of the whole application. They are saved here and
    // restored at the end, and only EXPECT checks stand in between, so a failed check cannot skip
    // the restore.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({scratch.file(QStringLiteral("icons"))});
    QIcon::setThemeName(QStringLiteral("kmtest"));
    auto colourOf = [](const QIcon& icon) {
        // The mask drops the alpha byte, turning an opaque red of 0xFFFF0000 into 0xFF0000. A null
        // icon gives 0, which matches neither colour and so fails the check.
        return icon.isNull() ? QRgb(0) : icon.pixmap(16, 16).toImage().pixel(8, 8) & 0xFFFFFF;
    };
    // The extension alone decides: no file of that name exists.
    EXPECT_EQ(colourOf(GetSmallIconForExt(QStringLiteral(".pdf"))), 0xFF0000u);
    EXPECT_EQ(colourOf(GetSmallIconForExt(QStringLiteral(".PDF"))), 0xFF0000u);
    // An empty and an unknown extension both end at the generic octet-stream icon, not at a null
    // icon.
    EXPECT_EQ(colourOf(GetSmallIconForExt(QString())), 0x0000FFu);
    EXPECT_EQ(colourOf(GetSmallIconForExt(QStringLiteral(".kmnosuchext"))), 0x0000FFu);
    QIcon::setThemeName(oldTheme);
    QIcon::setThemeSearchPaths(oldPaths);
}

// --- Text files ------------------------------------------------------------------------------

struct EncodingCase {
    const char* name;
    // Compared by address in the tests below, which relies on TEncoding returning the same object
    // on every call.
    const TEncoding* encoding;
    const char* python;    // Python codec of the bytes after the mark
    // The bytes expected at the start of the file, empty for an encoding that writes no mark.
    QByteArray mark;
};

std::vector<EncodingCase> EncodingCases()
{
    // The ANSI encoding is paired with Python's utf-8 codec: here the default 8-bit encoding is
    // UTF-8 without a mark. cp1252 has no mark either, so a file in it can only be read by naming
    // the encoding.
    return {
        {"utf8", TEncoding::UTF8(), "utf-8", QByteArray("\xEF\xBB\xBF")},
        {"utf16le", TEncoding::Unicode(), "utf-16-le", QByteArray("\xFF\xFE")},
        {"utf16be", TEncoding::BigEndianUnicode(), "utf-16-be", QByteArray("\xFE\xFF")},
        {"ansi", TEncoding::ANSI(), "utf-8", QByteArray()},
        {"cp1252", TEncoding::GetEncoding(1252), "cp1252", QByteArray()},
    };
}

// Every character exists in cp1252, so all the encodings can hold the text without loss. The euro
// sign takes three bytes in UTF-8 but one in cp1252, and the CR LF pair would show any translation
// of line ends.
const QString SampleText = QString::fromUtf8("Grüße € ÄÖÜ\r\nzweite Zeile\ttab");

TEST(TextFiles, WrittenFilesDecodeWithPython)
{
    kmtest::ScratchDir scratch;
    for (const EncodingCase& c : EncodingCases()) {
        const QString file = scratch.file(U(c.name) + QStringLiteral(".txt"));
        WriteTextToFile(file, c.encoding, SampleText);
        // The arguments are the file, the codec and the mark in hex. Python's utf-16-le and
        // utf-16-be codecs keep a leading mark as a character, so the script checks the mark and
        // cuts it off before decoding. It writes UTF-8 bytes straight to the buffer, so neither
        // the locale nor line end handling can alter them.
        const kmtest::ProcessResult r = kmtest::RunPython(
            QStringLiteral("import sys\n"
                           "data = open(sys.argv[1], 'rb').read()\n"
                           "mark = bytes.fromhex(sys.argv[3])\n"
                           "assert data.startswith(mark), data[:4]\n"
                           "sys.stdout.buffer.write(data[len(mark):].decode(sys.argv[2]).encode('utf-8'))\n"),
            {file, U(c.python), QString::fromLatin1(c.mark.toHex())});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out), SampleText) << c.name;
        // Reading back: the mark alone tells the Unicode encodings apart.
        if (!c.mark.isEmpty()) {
            EXPECT_EQ(ReadTextFromFile(file), SampleText) << c.name;
        }
        // With the encoding named, a mark in the file still has to be skipped; otherwise the text
        // would begin with U+FEFF and differ.
        EXPECT_EQ(ReadTextFromFile(file, c.encoding), SampleText) << c.name;
    }
    // Writing again replaces the whole file.
    const QString file = scratch.file(QStringLiteral("again.txt"));
    WriteTextToFile(file, TEncoding::UTF8(), SampleText);
    // The first text takes 39 bytes with its mark. After the second write exactly 5 may be left,
    // which also shows that a null encoding adds no mark to plain ASCII text.
    WriteTextToFile(file, nullptr, QStringLiteral("short"));
    EXPECT_EQ(QFileInfo(file).size(), 5);
}

TEST(TextFiles, FilesWrittenByPythonWithAndWithoutMark)
{
    kmtest::ScratchDir scratch;
    for (const EncodingCase& c : EncodingCases()) {
        for (const bool withMark : {true, false}) {
            // The encodings without a mark would only repeat the unmarked round, so three
            // encodings give two files each and the other two give one.
            if (withMark && c.mark.isEmpty())
                continue;
            const QString file = scratch.file(U(c.name) + (withMark ? QStringLiteral("_bom") : QString()));
            const kmtest::ProcessResult r = kmtest::RunPython(
                QStringLiteral("import sys\n"
                               "text = sys.stdin.buffer.read().decode('utf-8')\n"
                               "open(sys.argv[1], 'wb').write(bytes.fromhex(sys.argv[3]) + text.encode(sys.argv[2]))\n"),
                {file, U(c.python), QString::fromLatin1((withMark ? c.mark : QByteArray()).toHex())},
                SampleText.toUtf8());
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            // The given encoding has to work with and without a mark, and the mark must never show
            // up in the text.
            EXPECT_EQ(ReadTextFromFile(file, c.encoding), SampleText) << c.name << " mark " << withMark;
            // Without an encoding the reader has only the bytes to go by. It is therefore asked
            // only for files that carry a mark or use the default 8-bit encoding.
            if (withMark || c.encoding == TEncoding::ANSI()) {
                EXPECT_EQ(ReadTextFromFile(file), SampleText) << c.name << " mark " << withMark;
            }
        }
    }
    // Without a mark and without an encoding, 8-bit text that is no UTF-8 keeps its characters.
    const QString latin = scratch.file(QStringLiteral("latin"));
    // A lone 0xE9 at the end is the start of an incomplete UTF-8 sequence, so the content cannot
    // pass as UTF-8.
    WriteFile(latin, QByteArray("caf\xE9"));
    EXPECT_EQ(ReadTextFromFile(latin, TEncoding::GetEncoding(1252)), QString::fromUtf8("café"));
    // Only the length is checked: four bytes must give four characters, with nothing dropped or
    // merged. Which character stands for 0xE9 is left open.
    EXPECT_EQ(ReadTextFromFile(latin).size(), 4);
}

TEST(TextFiles, FailuresRaiseInsteadOfReportingSuccess)
{
    kmtest::ScratchDir scratch;
    // Reading fails with EFOpenError and writing with EFCreateError, and a folder given as the
    // file counts as a failure in both directions. Writing does not create missing parent folders.
    EXPECT_THROW(ReadTextFromFile(scratch.file(QStringLiteral("missing.txt"))), EFOpenError);
    EXPECT_THROW(ReadTextFromFile(scratch.path()), EFOpenError);
    EXPECT_THROW(WriteTextToFile(scratch.file(QStringLiteral("no/such/folder.txt")), nullptr,
                                 QStringLiteral("x")),
                 EFCreateError);
    EXPECT_THROW(WriteTextToFile(scratch.path(), nullptr, QStringLiteral("x")), EFCreateError);
    // A device that accepts the file but not its bytes: the lost text is an error.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        // Opening /dev/full works, but every write to it fails for lack of space. With buffered
        // output such an error may appear only when the buffer is flushed, so a writer that
        // ignores the result of the flush would seem to succeed.
        try {
            WriteTextToFile(QStringLiteral("/dev/full"), TEncoding::UTF8(), SampleText);
            ADD_FAILURE() << "writing to a full device succeeded";
        } catch (const EFCreateError&) {
            // Standing before the EFileError handler, this one keeps a failure to open from being
            // counted as the expected write error.
            ADD_FAILURE() << "the device could be opened";
        } catch (const EFileError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("/dev/full")));
        }
    }
}

TEST(TextFiles, EncodingDetection)
{
    // A null result means that the text needs no particular encoding, as for empty or pure ASCII
    // text. 0x7F is the highest character that still counts as ASCII.
    EXPECT_EQ(DetectTextEncoding(QString()), nullptr);
    EXPECT_EQ(DetectTextEncoding(QStringLiteral("plain ASCII ~\x7f")), nullptr);
    EXPECT_EQ(DetectTextEncoding(U("caf\xC3\xA9")), TEncoding::UTF8());
    EXPECT_EQ(DetectTextEncoding(QString(QChar(0xFEFF)) + QStringLiteral("abc")), TEncoding::UTF8());
    // The bytes EF BB BF read one by one as Latin-1 become U+00EF, U+00BB and U+00BF, written here
    // in UTF-8. The literal is split before "abc" because the hex escape would otherwise swallow
    // the letters as further digits.
    EXPECT_EQ(DetectTextEncoding(U("\xC3\xAF\xC2\xBB\xC2\xBF" "abc")), TEncoding::UTF8());   // the mark read as 8-bit text
}

// --- Deleting --------------------------------------------------------------------------------

TEST(FileDelete, TrashPermanentAndConfirmation)
{
    kmtest::ScratchDir scratch;
    // Sends the desktop trash into the scratch folder, so the test neither fills nor depends on
    // the user's own trash. It has to be in place before the first delete.
    EnvGuard dataHome("XDG_DATA_HOME", scratch.file(QStringLiteral("data")));
    QDir().mkpath(scratch.file(QStringLiteral("data")));

    const QString toTrash = scratch.file(QStringLiteral("report.dtt"));
    WriteFile(toTrash, "template");
    // The last flag chooses between the trash and deleting for good, and the one before it asks
    // for confirmation.
    ASSERT_TRUE(ShellDeleteFile(toTrash, true, false, true));
    EXPECT_FALSE(QFileInfo::exists(toTrash));
    const QString trashed = scratch.file(QStringLiteral("data/Trash/files/report.dtt"));
    QFile kept(trashed);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("template"));
    // The trash of the desktop keeps a .trashinfo file beside each entry, and its Path line
    // records where the file came from. Without it a desktop could not restore the file.
    const QString info = ReadTextFromFile(scratch.file(QStringLiteral("data/Trash/info/report.dtt.trashinfo")));
    EXPECT_TRUE(info.contains(QStringLiteral("Path="))) << info.toStdString();

    const QString gone = scratch.file(QStringLiteral("gone.stt"));
    WriteFile(gone);
    EXPECT_TRUE(ShellDeleteFile(gone, true, false, false));
    EXPECT_FALSE(QFileInfo::exists(gone));
    // Deleting for good must not leave a copy in the trash.
    EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("data/Trash/files/gone.stt"))));
    EXPECT_FALSE(ShellDeleteFile(gone, true, false, false));   // nothing left to delete

    // A folder is never deleted for good; into the trash it goes with its content.
    const QString folder = scratch.file(QStringLiteral("folder"));
    WriteFile(folder + QStringLiteral("/inner.txt"));
    // The refusal is reported as false and the content stays untouched, so the same folder can be
    // used for the trash call that follows.
    EXPECT_FALSE(ShellDeleteFile(folder, true, false, false));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/inner.txt")));
    EXPECT_TRUE(ShellDeleteFile(folder, true, false, true));
    EXPECT_TRUE(QFileInfo::exists(scratch.file(QStringLiteral("data/Trash/files/folder/inner.txt"))));

    // Confirmation: nothing is deleted unless the installed question agrees.
    const QString asked = scratch.file(QStringLiteral("asked.txt"));
    WriteFile(asked);
    // With confirmation requested but no hook installed, the call refuses; a missing question
    // never counts as consent.
    OnConfirmFileDelete = nullptr;
    EXPECT_FALSE(ShellDeleteFile(asked, false, true, false));
    EXPECT_TRUE(QFileInfo::exists(asked));
    QStringList questions;
    bool answer = false;
    // The hook is global and captures two locals by reference, so it has to be reset before this
    // test ends. No ASSERT stands between setting and resetting it, so a failed check cannot leave
    // it dangling.
    OnConfirmFileDelete = [&](const QString& name, bool trash) {
        questions << name + (trash ? QStringLiteral(" trash") : QStringLiteral(" delete"));
        return answer;
    };
    EXPECT_FALSE(ShellDeleteFile(asked, false, true, false));
    EXPECT_TRUE(QFileInfo::exists(asked));
    answer = true;
    EXPECT_TRUE(ShellDeleteFile(asked, false, true, false));
    EXPECT_FALSE(QFileInfo::exists(asked));
    OnConfirmFileDelete = nullptr;
    // Two entries for three confirmed calls: the one without a hook asked nobody. The refused and
    // the accepted call each asked once, and both were told that the file would be deleted, not
    // trashed.
    EXPECT_EQ(questions, QStringList({asked + QStringLiteral(" delete"), asked + QStringLiteral(" delete")}));
}

// --- Unique names ----------------------------------------------------------------------------

TEST(UniqueFileNames, FirstFreeName)
{
    kmtest::ScratchDir scratch;
    const QString dir = scratch.path() + u'/';
    // These names make the first candidates collide: "rep" and "rep1" are taken, so "rep2" is the
    // first free one, and "abcdefg1" blocks the first shortened form of "abcdefgh".
    for (const char* name : {"rep.dtt", "rep1.dtt", "abcdefgh.txt", "abcdefg1.txt", "a.txt", "t.x"})
        WriteFile(dir + U(name));
    QDir(scratch.path()).mkdir(QStringLiteral("folder.txt"));
    // The target does not exist, so a check that follows links would call the name free. Creating
    // a file under it would then write through the link.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("nowhere"), dir + QStringLiteral("link.txt")));

    // Brackets and quotes around the base are removed, and an empty base becomes "t". A maxLen of
    // 0 means no limit; otherwise it limits the name without its extension. With 8, "abcdefgh" is
    // taken and "abcdefgh1" would have 9 characters, so the base is cut to 7: "abcdefg1" is taken
    // and "abcdefg2" is free. With 1, "a" cannot be cut any further, so "a1" exceeds the limit.
    const struct {
        const char* base;
        const char* ext;
        bool withFolder, withExt;
        int maxLen;
        const char* expected;   // without the folder
    } cases[] = {
        {"[rep]", ".dtt", true, true, 0, "rep2.dtt"},
        {"\"rep\"", ".dtt", false, false, 0, "rep2"},
        {"[rep\"", ".dtt", false, true, 0, "rep2.dtt"},
        {"new", ".dtt", false, true, 0, "new.dtt"},
        {"", ".x", false, false, 0, "t1"},
        {"[]", ".y", false, false, 0, "t"},
        {"abcdefgh", ".txt", false, false, 8, "abcdefg2"},   // cut to stay within 8
        {"abcdefghij", ".txt", false, false, 8, "abcdefg2"}, // cut to 8 first
        {"abcdefgh", ".txt", false, false, 0, "abcdefgh1"},
        {"abcdefgh", ".txt", false, false, 3, "abc"},
        {"a", ".txt", false, false, 1, "a1"},                // the number is not shorter than the name
        {"folder", ".txt", false, false, 0, "folder"},       // a folder does not take the name
        {"link", ".txt", false, false, 0, "link1"},          // a dangling link does
    };
    for (const auto& c : cases) {
        const QString expected = (c.withFolder ? dir : QString()) + U(c.expected);
        EXPECT_EQ(GetUniqueFileName(scratch.path(), U(c.base), U(c.ext), c.withFolder, c.withExt, c.maxLen),
                  expected)
            << c.base << c.ext << " max " << c.maxLen;
    }
    // A folder given with its separator must not end up with two.
    EXPECT_EQ(GetUniqueFileName(dir, QStringLiteral("rep"), QStringLiteral(".dtt"), true, true, 0),
              dir + QStringLiteral("rep2.dtt"));
    // An empty folder name gets a separator as well, so the result lies in the root folder and not
    // in the current one.
    EXPECT_EQ(GetUniqueFileName(QString(), QStringLiteral("km_no_such_name"), QStringLiteral(".none"), true, true, 0),
              QStringLiteral("/km_no_such_name.none"));
}

// --- Searching -------------------------------------------------------------------------------

TEST(FileMasks, Matching)
{
    // Matching ignores case beyond ASCII too, "*.*" also accepts names without a dot, "?" stands
    // for exactly one character, brackets are literal and an empty mask matches nothing. The long
    // row of "a" against many stars would take a matcher that retries every split a huge number of
    // steps, so it also guards the running time.
    const struct {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"a.txt", "*.txt", true},   {"A.TXT", "*.txt", true},    {"a.txt", "*.TxT", true},
        {"a.txt.bak", "*.txt", false}, {"atxt", "*.txt", false}, {".txt", "*.txt", true},
        {"noext", "*.*", true},     {"noext", "*", true},        {"ab.c", "a?.c", true},
        {"a.c", "a?.c", false},     {"abc.c", "a?.c", false},    {"x", "", false},
        {"report 1.dtt", "report*1.dtt", true}, {"r[1].txt", "r[1].txt", true},
        {"r1.txt", "r[1].txt", false}, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
        {"\xC3\x9C" "ber.txt", "\xC3\xBC" "*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFileMask(U(c.name), U(c.mask)), c.matches) << c.name << " ~ " << c.mask;
}

// A tree with every kind of entry that the search filters: hidden files and folders, read-only
// files and folders, a pipe, links to a file and to nowhere, nested folders.
class SearchTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = Scratch.path();
        for (const char* name : {"a.txt", "B.TXT", "c.csv", "d.log", ".hidden.txt", "ro.txt",
                                 "sub/e.txt", "sub/f.csv", "sub/deeper/g.txt", "sub/deeper/h.log",
                                 ".hid/i.txt", "rosub/j.txt", "Folder.txt/k.csv", "sub/.x/l.txt"})
            WriteFile(Root + u'/' + U(name));
        // Without the owner's write bit this file appears only in searches that include read-only
        // entries.
        QFile::setPermissions(Root + QStringLiteral("/ro.txt"), QFile::ReadOwner | QFile::ReadGroup);
        // This comes after the files are written, because rosub/j.txt could not be created in a
        // folder without write permission. The execute bit stays so that the search can still
        // enter it.
        QFile::setPermissions(Root + QStringLiteral("/rosub"), QFile::ReadOwner | QFile::ExeOwner);
        // A pipe is neither a file nor a folder, so only searches that include system entries may
        // list it, even though its name matches *.txt. The dangling link below falls into the same
        // group.
        RunTool(QStringLiteral("mkfifo"), {Root + QStringLiteral("/pipe.txt")});
        ASSERT_TRUE(QFile::link(Root + QStringLiteral("/a.txt"), Root + QStringLiteral("/link.txt")));
        ASSERT_TRUE(QFile::link(Root + QStringLiteral("/missing"), Root + QStringLiteral("/dangling.txt")));
    }
    void TearDown() override
    {
        // Without write permission on the folder its content cannot be deleted. Restoring it here
        // is early enough, since the scratch member is destroyed only after TearDown.
        QFile::setPermissions(Root + QStringLiteral("/rosub"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // What find lists for the same search: relative names, links followed, hidden folders
    // never entered.
    QStringList Find(const QStringList& masks, bool readOnly, bool hidden, bool system, bool recursive,
                     TFileSearchKind kind)
    {
        // The expression has two halves joined by a comma, and find evaluates both for every
        // entry. The first filters and prints, the second prunes hidden folders. A hidden folder
        // can thus be listed without being entered. The minimum depth keeps the root itself out of
        // the list.
        QStringList args{QStringLiteral("-L"), Root, QStringLiteral("-mindepth"), QStringLiteral("1")};
        if (!recursive)
            args << QStringLiteral("-maxdepth") << QStringLiteral("1");
        args << QStringLiteral("(");
        if (kind == fskFiles)
            args << QStringLiteral("!") << QStringLiteral("-type") << QStringLiteral("d");
        else if (kind == fskFolders)
            args << QStringLiteral("-type") << QStringLiteral("d");
        // Links are followed, so a link to a file passes as a file, while the pipe and the
        // dangling link fail both tests.
        if (!system)
            args << QStringLiteral("(") << QStringLiteral("-type") << QStringLiteral("f") << QStringLiteral("-o")
                 << QStringLiteral("-type") << QStringLiteral("d") << QStringLiteral(")");
        // Under -L, "-xtype l" is true for any link, so links pass whatever the mode of their
        // target. The test only decides what is printed; a read-only folder is still entered, and
        // rosub/j.txt is found.
        if (!readOnly)
            args << QStringLiteral("(") << QStringLiteral("-perm") << QStringLiteral("-u+w") << QStringLiteral("-o")
                 << QStringLiteral("-xtype") << QStringLiteral("l") << QStringLiteral(")");
        if (!hidden)
            args << QStringLiteral("!") << QStringLiteral("-name") << QStringLiteral(".*");
        args << QStringLiteral("(");
        // The alternatives sit in parentheses of their own, because "-o" binds less tightly than
        // the implied "and" with the filters before them.
        for (int i = 0; i < masks.size(); ++i) {
            if (i > 0)
                args << QStringLiteral("-o");
            args << QStringLiteral("-iname") << masks.at(i);
        }
        // %P prints the path without the starting folder, which gives the same relative names as
        // SearchFiles. The printing belongs inside the first half, since a separate action would
        // also list the pruned folders.
        args << QStringLiteral(")") << QStringLiteral("-printf") << QStringLiteral("%P\\n") << QStringLiteral(")")
             << QStringLiteral(",") << QStringLiteral("-type") << QStringLiteral("d") << QStringLiteral("-name")
             << QStringLiteral(".*") << QStringLiteral("-prune");
        const kmtest::ProcessResult r = kmtest::RunProcess(QStringLiteral("find"), args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    }

    kmtest::ScratchDir Scratch;
    QString Root;
};

TEST_F(SearchTree, ListsWhatFindLists)
{
    // Between them the cases switch each filter on and off and cover every kind of entry. The
    // masks include blanks after a semicolon and an empty part, which must be ignored.
    const struct {
        const char* masks;
        bool readOnly, hidden, system, recursive;
        TFileSearchKind kind;
    } cases[] = {
        {"*.txt; *.csv", true, false, false, false, fskFiles},
        {"*.txt;*.csv", false, false, false, true, fskFiles},
        {"*.TXT;;*.log", true, true, false, true, fskFiles},
        {"*.txt", true, true, true, true, fskFiles},
        {"*", true, false, false, true, fskFolders},
        {"*", false, true, false, true, fskFolders},
        {"*.txt;*", true, true, true, true, fskBoth},
        {"?.txt;*.csv;*.txt", false, false, true, true, fskBoth},
    };
    for (const auto& c : cases) {
        // Splits and trims the masks independently of SearchFiles, so find gets the clean patterns
        // that the search has to work out for itself.
        const QStringList masks = [&] {
            QStringList m;
            for (const QString& part : U(c.masks).split(u';'))
                if (!part.trimmed().isEmpty())
                    m << part.trimmed();
            return m;
        }();
        const QStringList expected = Sorted(Find(masks, c.readOnly, c.hidden, c.system, c.recursive, c.kind));
        // A search that starts at the root must empty the list first, so this entry would surface
        // as an extra or too short line if it did not.
        QStringList list{QStringLiteral("left over")};
        SearchFiles(Root, Root, U(c.masks), c.readOnly, c.hidden, c.system, c.recursive, false, true,
                    c.kind, list);
        QStringList names;
        for (const QString& line : list) {
            // The sort key is 67 characters long: 1 for the type, three times of 17 (14 digits
            // down to the second and 3 for milliseconds) and 15 for the size. The name follows, so
            // every line must be longer than that.
            EXPECT_GT(line.size(), 67);
            names << line.mid(67);
        }
        EXPECT_EQ(Sorted(names), expected) << c.masks << " kind " << int(c.kind) << " recursive " << c.recursive;
        // Two empty lists would agree as well, so this makes sure that the case really tests
        // something.
        EXPECT_FALSE(expected.isEmpty()) << c.masks;
    }
}

TEST_F(SearchTree, SortKeysAgreeWithStat)
{
    QStringList list;
    // A first listing updates the access times of the folders, which the search itself reads.
    SearchFiles(Root, Root, QStringLiteral("*"), true, false, false, true, false, true, fskBoth, list);
    SearchFiles(Root, Root, QStringLiteral("*"), true, false, false, true, false, true, fskBoth, list);
    ASSERT_FALSE(list.isEmpty());
    // Python builds the key from stat: type, birth (stat %W, seconds only), write, access, size.
    const QString script = QStringLiteral(
        "import os, sys, time, subprocess\n"
        "def t(ns):\n"
        "    return time.strftime('%Y%m%d%H%M%S', time.localtime(ns // 10**9)) + '%03d' % (ns // 10**6 % 1000)\n"
        "for name in sys.argv[2:]:\n"
        "    p = os.path.join(sys.argv[1], name)\n"
        "    st = os.stat(p)\n"
        "    w, z = subprocess.run(['stat', '-L', '-c', '%W %Z', p], capture_output=True, text=True).stdout.split()\n"
        "    birth = int(w) if int(w) > 0 else int(z)\n"
        "    folder = os.path.isdir(p)\n"
        "    size = 0 if folder else st.st_size\n"
        "    print(('0' if folder else '1') + time.strftime('%Y%m%d%H%M%S', time.localtime(birth)) + '\?\?\?'\n"
        "          + t(st.st_mtime_ns) + t(st.st_atime_ns) + '%015d' % size + name)\n");
    // The names go to the script in list order, so its lines pair with the keys by index. It works
    // on whole nanoseconds, because a floating-point time could be off by a millisecond. The
    // question marks in its text are escaped so that two of them before a quote cannot form a
    // trigraph.
    QStringList args{Root};
    for (const QString& line : list)
        args << line.mid(67);
    const kmtest::ProcessResult r = kmtest::RunPython(script, args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList expected = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    // The loop below reads both lists by the same index, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(expected.size(), list.size());
    for (int i = 0; i < list.size(); ++i) {
        QString key = list.at(i);
        // Position 0 is the type and 1 to 14 are the birth time down to the second, so its
        // milliseconds are at 15 to 17. stat gives none, so both sides carry question marks there.
        key.replace(15, 3, QStringLiteral("\?\?\?"));   // milliseconds of the birth time
        EXPECT_EQ(key, expected.at(i));
    }
    // Sorting the lines puts the folders first.
    QStringList sorted = list;
    sorted.sort();
    const auto firstFile = std::find_if(sorted.begin(), sorted.end(),
                                        [](const QString& s) { return s.startsWith(u'1'); });
    // From the first line that starts with "1", every further line must do so too; a folder after
    // a file would break this.
    EXPECT_TRUE(std::all_of(firstFile, sorted.end(), [](const QString& s) { return s.startsWith(u'1'); }));
    EXPECT_TRUE(sorted.first().startsWith(u'0'));
}

TEST_F(SearchTree, NamesRowsAndRestarts)
{
    // Folders of the whole tree, relative to the root, each folder before its subfolders.
    QStringList list;
    SearchFiles(Root, Root, QString(), true, false, false, true, false, false, fskFolders, list);
    // The list is compared unsorted, so the order itself is checked: names compare without case,
    // which puts "Folder.txt" before "rosub". The empty mask stands for every name.
    EXPECT_EQ(list, QStringList({QStringLiteral("Folder.txt"), QStringLiteral("rosub"), QStringLiteral("sub"),
                                 QStringLiteral("sub/deeper")}));
    // A second search from the same root starts afresh (stored paths may use "\").
    SearchFiles(Root + u'\\', Root, QStringLiteral("*.csv"), true, false, false, false, false, false, fskFiles, list);
    // The root with a trailing backslash still counts as the same folder as the start of the
    // search, so the four folders from before are gone.
    EXPECT_EQ(list, QStringList({QStringLiteral("c.csv")}));
    // A search below the root adds, with names relative to the root; full paths on request.
    SearchFiles(Root, Root + QStringLiteral("/sub"), QStringLiteral("*.csv"), true, false, false, false, false,
                false, fskFiles, list);
    SearchFiles(Root, Root + QStringLiteral("/sub/"), QStringLiteral("*.csv"), true, false, false, false, true,
                false, fskFiles, list);
    // The two searches in "sub" keep the earlier entry. Results are appended without looking for
    // duplicates, so the same file stands there twice, once relative and once with its full path.
    EXPECT_EQ(list, QStringList({QStringLiteral("c.csv"), QStringLiteral("sub/f.csv"),
                                 Root + QStringLiteral("/sub/f.csv")}));
    // A file that several masks match is listed once.
    SearchFiles(Root, Root, QStringLiteral("a.*;*.txt;A.TXT"), true, false, false, false, false, false, fskFiles,
                list);
    // "a.txt" matches all three masks but appears once. The pipe and the dangling link match *.txt
    // too, and are missing because system entries are off.
    EXPECT_EQ(list, QStringList({QStringLiteral("a.txt"), QStringLiteral("B.TXT"), QStringLiteral("link.txt"),
                                 QStringLiteral("ro.txt")}));
    // A folder that cannot be listed leaves the result alone; a blank one empties it.
    SearchFiles(Root, Root + QStringLiteral("/missing"), QString(), true, true, true, true, false, false, fskBoth,
                list);
    EXPECT_EQ(list.size(), 4);
    SearchFiles(Root, QStringLiteral("  "), QString(), true, true, true, true, false, false, fskBoth, list);
    EXPECT_TRUE(list.isEmpty());

    // Rows: kind, name, size, and the three times in the user's format.
    TStringMatrix rows{{QStringLiteral("old")}};
    // The old row has to disappear, since this search starts at the root. Masks without wildcards
    // pick exactly one name each.
    SearchFiles(Root, Root, QStringLiteral("c.csv;sub"), true, false, false, false, true, fskBoth, rows);
    ASSERT_EQ(rows.size(), 2);
    const QString csv = Root + QStringLiteral("/c.csv");
    // After kind, name and size come the write, creation and access times, in that order. The size
    // is the single byte WriteFile puts in by default.
    EXPECT_EQ(rows.at(0), TStringArray({QStringLiteral("1"), csv, QStringLiteral("1"),
                                        DateTimeToStr(GetFileLastWriteTime(csv)),
                                        DateTimeToStr(GetFileCreationTime(csv)),
                                        DateTimeToStr(GetFileLastAccessTime(csv))}));
    // Folders always report size 0 here, whatever the file system says. The outer parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(rows.at(1).mid(0, 3), (TStringArray{QStringLiteral("0"), Root + QStringLiteral("/sub"), QStringLiteral("0")}));
    EXPECT_EQ(rows.at(1).size(), 6);
}

TEST_F(SearchTree, LinkedFolderLoopsEndAndTheCurrentFolderStays)
{
    // This link leads from the deepest folder back to the root, so a search that simply followed
    // it would go round until the path became too long.
    ASSERT_TRUE(QFile::link(Root, Root + QStringLiteral("/sub/deeper/up")));
    ASSERT_TRUE(QFile::link(Root + QStringLiteral("/sub"), Root + QStringLiteral("/linked")));
    const QString current = QDir::currentPath();
    QStringList list;
    SearchFiles(Root, Root, QStringLiteral("*.log"), true, false, false, true, false, false, fskFiles, list);
    // h.log is expected under both paths: "linked" leads to a folder that is not one of its own
    // parents, so it is entered like any other. "up" leads back to a parent and is not entered, or
    // d.log would appear again below it. Remembering every visited folder would end the loop too,
    // but would lose one of the two h.log entries.
    EXPECT_EQ(Sorted(list), Sorted({QStringLiteral("d.log"), QStringLiteral("linked/deeper/h.log"),
                                    QStringLiteral("sub/deeper/h.log")}));
    // The current folder is shared by the whole process, so the search must not leave it changed.
    EXPECT_EQ(QDir::currentPath(), current);
}

} // namespace

// Version texts, the password scramble, stream content detection on headers built byte by byte,
// starting programs with awkward arguments, composing mail through a stand-in mail tool and the
// desktop's mailto: handler, the clipboard, memory figures against Python, and time texts.
#include "kmMiscUtils.h"
#include "kmReportHeaders.h"
#include "kmRtl.h"
#include "kmRtlCodecs.h"
#include "kmTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrlQuery>
#include <QtEndian>

#include <limits>

// Receives the mailto: links that the desktop would open.
class KmMailToReceiver : public QObject {
    Q_OBJECT
public:
    // Filled by Open in the order the links arrive. The mail test relies on that order when it
    // reads the first and the second entry.
    QList<QUrl> Urls;
public slots:
    // The desktop services find this slot by the text "Open" given to setUrlHandler, so it has to
    // stay a slot with a single QUrl parameter. Renaming it would still compile, but the links
    // would no longer arrive.
    void Open(const QUrl& Url) { Urls << Url; }
};

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// --- Version texts ---------------------------------------------------------------------------

TEST(Versions, Parse)
{
    const struct {
        const char* text;
        qint32 major, minor, release, build;
    } cases[] = {
        {"6.5.0.35", 6, 5, 0, 35}, {"2.1", 2, 1, 0, 0},     {"7", 1, 0, 0, 0},
        {"1.2.3.4.5", 1, 2, 3, 0}, {"1.x.3.4", 1, 0, 3, 4}, {"", 1, 0, 0, 0},
        {".5", 1, 5, 0, 0},        {"3.", 3, 0, 0, 0},      {"10.20.30", 10, 20, 30, 0},
        {"4.0.2.0", 4, 0, 2, 0},   {"x.y", 1, 0, 0, 0},     {"9.8.7.x", 9, 8, 7, 0},
    };
    for (const auto& c : cases) {
        // No case expects -9, so a field that ParseVersion leaves unwritten shows up as a failure,
        // even where the expected value is 0.
        qint32 major = -9, minor = -9, release = -9, build = -9;
        ParseVersion(U(c.text), major, minor, release, build);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(release, c.release) << c.text;
        EXPECT_EQ(build, c.build) << c.text;
    }
}

TEST(Versions, CompareAndMajor)
{
    // Parts compare as numbers, so 1.10 is above 1.9. A part that is missing, empty or unreadable
    // on either side decides nothing: "1.2" equals "1.2.3", and "2..9" against "2.1.1" passes over
    // the second part and is settled by 9 > 1. Unlike in ParseVersion, a text without a dot keeps
    // its number here, so "12" is above "9".
    const struct {
        const char* v1;
        const char* v2;
        int result;
    } cases[] = {
        {"6.5.0.35", "6.5.0.4", 1}, {"6.5", "6.5.0.0", 0},   {"", "1.0", 0},
        {"1.0", "", 0},             {"1.10", "1.9", 1},      {"1.2", "1.2.3", 0},
        {"4.0.1.4", "4.0.2.0", -1}, {"5.0.0.0", "4.0.2.0", 1}, {"1.x.3", "1.y.2", 1},
        {"3.0.3.5", "3.0.3.5", 0},  {"2..9", "2.1.1", 1},    {"12", "9", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersions(U(c.v1), U(c.v2)), c.result) << c.v1 << " vs " << c.v2;
        // Swapping the two texts must flip the sign. Equal pairs are left out, as the table
        // already holds the empty text on both sides.
        if (c.result != 0) {
            EXPECT_EQ(CompareVersions(U(c.v2), U(c.v1)), -c.result) << c.v2 << " vs " << c.v1;
        }
    }
    // The major number is what stands before the first dot. Nothing before the dot, or no dot at
    // all, gives 0, where ParseVersion gives 1 for the same texts. Only letters in front of a dot
    // raise an error.
    EXPECT_EQ(GetMajorVersion(QStringLiteral(".5")), 0);
    EXPECT_EQ(GetMajorVersion(QStringLiteral("12.3")), 12);
    EXPECT_EQ(GetMajorVersion(QStringLiteral("7")), 0);
    EXPECT_THROW(GetMajorVersion(QStringLiteral("x.1")), EConvertError);
}

// --- Text scramble ---------------------------------------------------------------------------

TEST(Scramble, RoundTripsKeepEveryCharacter)
{
    // The texts reach past 8-bit characters, include a zero character and a surrogate pair, and
    // run beyond 255 characters, so neither the character code nor the position may be cut to a
    // byte where that would lose information.
    const QString texts[] = {
        QString(), QStringLiteral("a"), QStringLiteral("secret"), U("Grüße €"), U("пароль"),
        U("密码🔑"), QString(QChar(0)) + QStringLiteral("\x01\x7f") + QChar(0xFF),
        QString(300, u'x') + U("ÿ€"),   // longer than 255 characters
    };
    for (const QString& s : texts) {
        const QString scrambled = ScrambleString(s);
        EXPECT_EQ(scrambled.size(), s.size());
        EXPECT_EQ(UnscrambleString(scrambled), s) << s.toStdString();
        // Scrambling is its own inverse, because each character is subtracted from a sum that
        // depends only on the key, the length and the position. With key 107 the "A" of "Ab"
        // becomes 43, and 107 - 43 + 2 - 1 gives 65 again.
        EXPECT_EQ(ScrambleString(scrambled), s) << s.toStdString();
        // An empty text can only map to itself, so the check that something changed is kept for
        // texts of two characters or more.
        if (s.size() > 1) {
            EXPECT_NE(scrambled, s) << s.toStdString();
        }
    }
    // Texts of 8-bit characters stay 8-bit, and the 8-bit form gives the same bytes.
    QByteArray all;
    // Every byte value once, which also makes the text 256 characters long. Under key 107 the
    // first character comes to 107 - 0 + 256 - 1 = 362, so this input only stays 8-bit if results
    // wrap around within a byte.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString wide = ScrambleString(QString::fromLatin1(all));
    EXPECT_TRUE(std::all_of(wide.begin(), wide.end(), [](QChar c) { return c.unicode() <= 255; }));
    // The bytes are compared with the output of ScrambleString, not of UnscrambleString. That is
    // right because both directions are the same calculation.
    EXPECT_EQ(UnscrambleAnsiString(all), wide.toLatin1());
    EXPECT_EQ(UnscrambleAnsiString(UnscrambleAnsiString(all)), all);
}

TEST(Scramble, KeyComesFromTheSettings)
{
    kmtest::ScratchDir scratch;
    // Kept so that the end of the test can point the settings back to where they were.
    const QString oldPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Moves the user's settings into the scratch directory, so the test neither reads nor changes
    // the real key. It has to come before the first QSettings object, since setPath does not
    // affect objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    // Writes the key, flushes it to disk with sync and only then has the key read again. Without
    // the sync the reload could come before the value is in the file.
    auto setKey = [](const QVariant& value) {
        QSettings settings(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
        settings.setValue(QStringLiteral("Settings/ScrambleKey"), value);
        settings.sync();
        ReloadScrambleKeySetting();
    };

    // The scratch directory holds no settings yet, so this reload yields the default key.
    ReloadScrambleKeySetting();
    EXPECT_EQ(ScrambleKey(), 107);
    // Stored form under the default key: the first character of "Ab" (length 2) becomes
    // 107 - 65 + 2 - 1 = 43, the second 107 - 98 + 2 - 2 = 9.
    EXPECT_EQ(ScrambleString(QStringLiteral("Ab")), QStringLiteral("+\t"));
    setKey(200);
    EXPECT_EQ(ScrambleKey(), 200);
    // The same calculation with key 200: 200 - 65 + 2 - 1 = 136 for "A" and 200 - 98 + 2 - 2 = 102
    // for "b".
    EXPECT_EQ(ScrambleString(QStringLiteral("Ab")), QString(QChar(136)) + QChar(102));
    EXPECT_EQ(UnscrambleString(ScrambleString(U("Grüße"))), U("Grüße"));
    // The key must fit a byte. The values just outside 0 to 255 and a text that is no number all
    // lead back to the default of 107, and not to a clipped key or the one set before.
    for (const QVariant& bad : {QVariant(256), QVariant(-1), QVariant(QStringLiteral("abc"))}) {
        setKey(bad);
        EXPECT_EQ(ScrambleKey(), 107) << bad.toString().toStdString();
    }
    // First the path, then the reload: the other way round the key would be read from the scratch
    // settings once more and stay in force for later tests.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, oldPath);
    ReloadScrambleKeySetting();
}

// --- Report headers and stream content -------------------------------------------------------

QByteArray Int32(qint32 v)
{
    // Written as little-endian whatever the machine's own byte order is, since the headers are
    // compared byte by byte.
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A binary template header: packed engine version, class name and reserved text, each with
// its length.
QByteArray BinaryHeader(const QByteArray& className = "TkmReport")
{
    // With a class name of nine letters this makes 4 + 4 + 9 + 4 + 20 = 41 bytes. The case cut to
    // 40 bytes therefore misses just the last blank, and the other class names used have nine
    // letters too, so that only the name differs.
    return Int32(4020) + Int32(qint32(className.size())) + className + Int32(20) + QByteArray(20, ' ');
}

// The start of a prepared report: end of the first header part, the mark, the packed version, the time as a
// single, and the first string (UTF-16 with its count).
QByteArray StaticHeader(const QByteArray& mark = "TkmReportStatic")
{
    const QString title = QStringLiteral("Kestrimund 5.0.0");
    QByteArray single(4, '\0');
    qToLittleEndian(float(45000.5), single.data());
    // The leading Int32(0) holds the place of the part's length. The mark follows directly,
    // without a count of its own, and covers bytes 4 to 18, so a header cut to 18 bytes loses the
    // mark's last letter.
    QByteArray part1 = Int32(0) + mark + Int32(4020) + single + Int32(qint32(title.size())) +
                       QByteArray(reinterpret_cast<const char*>(title.utf16()), title.size() * 2);
    // The length is known only once the part is put together. It counts itself: 4 + 15 + 4 + 4 + 4
    // + 32 = 63 for the default mark and the title of 16 characters.
    qToLittleEndian(qint32(part1.size()), part1.data());
    return part1;
}

QByteArray Utf16(const QString& text, bool bigEndian)
{
    // The byte order mark comes first, as the detection needs it to tell the two orders apart.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Each unit is split by hand, so the result does not depend on the machine: "<" becomes 00
        // 3C in big-endian and 3C 00 in little-endian order.
        out.append(char(bigEndian ? u >> 8 : u & 0xFF));
        out.append(char(bigEndian ? u & 0xFF : u >> 8));
    }
    return out;
}

// One input with the kind expected for it. The name is there to tell in a failure message which
// input it was.
struct ContentCase {
    const char* name;
    QByteArray bytes;
    TStreamContentKind kind;
};

// Shared by the buffer and the file test, so a new case is checked on both. Several entries are
// near misses of the one above them: nine bytes that begin like XML but are too short, a blank
// after "<", a doctype other than html, a backslash in braces that does not start "rtf".
std::vector<ContentCase> ContentCases()
{
    const QByteArray report = "object TKMReport\r\n  ReportOptions.Format = rfText\r\nend\r\n";
    return {
        {"empty", QByteArray(), sckUnknown},
        {"nine bytes", "<?xml ver", sckUnknown},
        {"xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>", sckXML},
        {"xml upper case", "<?XML version=\"1.0\"?><a/>", sckXML},
        {"xml after a UTF-8 mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", sckXML},
        {"xml in UTF-16 BE", Utf16(QStringLiteral("<?xml version=\"1.0\"?><a/>"), true), sckXML},
        {"html", "<!DOCTYPE html>\n<html><body>x</body></html>", sckHTML},
        {"html lower case", "<!doctype HTML><html></html>", sckHTML},
        {"html with a blank after <", "< !DOCTYPE html><html></html>", sckUnknown},
        {"other doctype", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">", sckUnknown},
        {"bare html", "<html><body>text</body></html>", sckUnknown},
        {"rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par}", sckRTF},
        {"rtf upper case", "{\\RTF1\\ANSI Hello\\par}", sckRTF},
        {"json", "{\"name\": \"value\", \"count\": 3}", sckBraceText},
        {"json array", "{\"a\":[1,2,3],\"b\":{}}", sckBraceText},
        {"brace and backslash", "{\\r tf1 is no rtf\\par}", sckBraceText},
        {"text report", report, sckTextReport},
        {"text report any case", "OBJECT tkmreport\r\nend\r\n", sckTextReport},
        {"text report after a UTF-8 mark", "\xEF\xBB\xBF" + report, sckTextReport},
        {"text report in UTF-16 LE", Utf16(QString::fromLatin1(report), false), sckTextReport},
        {"other component text", "object Form1: TForm1\r\n  Left = 0\r\nend\r\n", sckUnknown},
        {"binary report", BinaryHeader() + Int32(1234) + QByteArray(30, '\x07'), sckBinaryReport},
        {"binary report, header only", BinaryHeader(), sckBinaryReport},
        {"binary report, any case", BinaryHeader("TKMREPORT"), sckBinaryReport},
        {"binary header cut short", BinaryHeader().left(40), sckUnknown},
        {"other binary class", BinaryHeader("TkmRepor_") + QByteArray(8, 'x'), sckUnknown},
        {"prepared report", StaticHeader() + QByteArray(100, '\0'), sckStaticReport},
        {"prepared report, any case", StaticHeader("tkmreportSTATIC"), sckStaticReport},
        {"prepared report mark cut", StaticHeader().left(18), sckUnknown},
        {"plain text", "hello world, nothing to see here", sckUnknown},
        {"binary noise", QByteArray::fromHex("00ff10e3a1b2c3d4e5f60718293a4b5c6d7e8f90"), sckUnknown},
        {"unterminated string", "'abc\ndef ghi jkl mno pqr", sckUnknown},
    };
}

TEST(StreamContent, KindsAtTheCurrentPositionWhichStaysUnchanged)
{
    for (const ContentCase& c : ContentCases()) {
        // The seven extra bytes in front prove that detection starts at the current position and
        // not at the start of the stream.
        for (const qsizetype prefix : {qsizetype(0), qsizetype(7)}) {
            // With the prefix, the nine-byte case would grow to 16 bytes and pass the size test,
            // so its expected kind would no longer hold.
            if (prefix > 0 && c.bytes.size() < 10)
                continue;   // the size test counts the whole stream
            QByteArray data = QByteArray(prefix, 'P') + c.bytes;
            QBuffer buffer(&data);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            buffer.seek(prefix);
            EXPECT_EQ(int(DetectStreamContent(&buffer)), int(c.kind)) << c.name << " after " << prefix << " bytes";
            // The caller goes on to load the stream from here, so detection has to put the
            // position back whatever it found.
            EXPECT_EQ(buffer.pos(), prefix) << c.name;
        }
    }
    // Neither a null device nor one that was not opened is an error; both simply have no known
    // content.
    EXPECT_EQ(DetectStreamContent(nullptr), sckUnknown);
    QBuffer closed;
    EXPECT_EQ(DetectStreamContent(&closed), sckUnknown);
}

TEST(StreamContent, FilesOnDisk)
{
    kmtest::ScratchDir scratch;
    for (const ContentCase& c : ContentCases()) {
        QFile file(scratch.file(QStringLiteral("content.bin")));
        // All cases use the same file name. Truncate keeps the tail of a longer earlier case from
        // remaining behind a shorter one.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        file.write(c.bytes);
        // Writing leaves the position at the end, where detection would find nothing to read.
        file.seek(0);
        EXPECT_EQ(int(DetectStreamContent(&file)), int(c.kind)) << c.name;
        EXPECT_EQ(file.pos(), 0) << c.name;
    }
}

TEST(ReportHeaders, ReadAtTheCurrentPosition)
{
    // Three stray bytes, then the binary header at 3 and the prepared one right behind it at 3 +
    // 41 = 44. Each check must say yes at its own offset only, and leave the position alone.
    QByteArray data = QByteArray("xyz") + BinaryHeader() + StaticHeader();
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_FALSE(IsBinaryReportStream(&buffer));
    EXPECT_FALSE(IsStaticReportStream(&buffer));
    buffer.seek(3);
    EXPECT_TRUE(IsBinaryReportStream(&buffer));
    EXPECT_FALSE(IsStaticReportStream(&buffer));
    EXPECT_EQ(buffer.pos(), 3);
    buffer.seek(3 + kmBinaryReportHeaderSize);
    EXPECT_TRUE(IsStaticReportStream(&buffer));
    EXPECT_FALSE(IsBinaryReportStream(&buffer));
    EXPECT_EQ(buffer.pos(), 3 + kmBinaryReportHeaderSize);

    // The name fields alone decide: a length word that disagrees does not matter, and exactly
    // the header's bytes are enough.
    QByteArray odd = BinaryHeader();
    // Offset 4 is the length word of the class name, behind the four version bytes. It now says 77
    // although nine letters follow.
    qToLittleEndian(qint32(77), odd.data() + 4);
    QBuffer oddBuffer(&odd);
    ASSERT_TRUE(oddBuffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(IsBinaryReportStream(&oddBuffer));
    QByteArray exact = StaticHeader().left(kmStaticReportHeaderSize);
    QBuffer exactBuffer(&exact);
    ASSERT_TRUE(exactBuffer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(IsStaticReportStream(&exactBuffer));
    // One byte further on the mark no longer lies at its fixed offset, and there are too few bytes
    // left as well. The check does not search for the mark.
    exactBuffer.seek(1);
    EXPECT_FALSE(IsStaticReportStream(&exactBuffer));
}

TEST(StreamContent, HexOfTheWholeStream)
{
    QByteArray data = QByteArray::fromHex("0001abff7f10");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The position is in the middle on purpose: the hex text still covers all six bytes from the
    // start, and the position returns to 4 afterwards.
    buffer.seek(4);
    EXPECT_EQ(StreamToHex(&buffer), QStringLiteral("0001ABFF7F10"));
    EXPECT_EQ(buffer.pos(), 4);
    QByteArray empty;
    QBuffer emptyBuffer(&empty);
    ASSERT_TRUE(emptyBuffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(StreamToHex(&emptyBuffer), QString());
}

// --- Processes and mail ----------------------------------------------------------------------

const QStringList AwkwardArguments{
    QStringLiteral("two words"), QStringLiteral("$(touch injected)"), QStringLiteral("; touch injected"),
    QStringLiteral("*"), QStringLiteral("'quoted' \"double\""), QString(), U("ünïcödé"),
    QStringLiteral("back\\slash"), QStringLiteral("-x"),
};

TEST(Processes, RunAndWaitPassesArgumentsAsTheyAre)
{
    kmtest::ScratchDir scratch;
    const QString out = scratch.file(QStringLiteral("args.txt"));
    // The script records three things: whether it leads a process group of its own, what it can
    // read from standard input, which must be empty and at its end, and the arguments behind the
    // output path. Under -c, sys.argv[0] is "-c" and sys.argv[1] the path, so the awkward ones
    // start at index 2.
    const QString script = QStringLiteral(
        "import os, sys, time\n"
        "time.sleep(0.3)\n"   // the caller must wait for the end, not only the start
        "open(sys.argv[1], 'w', encoding='utf-8').write("
        "repr((os.getpgrp() == os.getpid(), sys.stdin.read(), sys.argv[2:])))\n");
    QStringList args{QStringLiteral("-c"), script, out};
    args += AwkwardArguments;
    const QString old = QDir::currentPath();
    // Should a shell ever interpret the arguments, "touch injected" would create its file in the
    // current directory, which is why that is the scratch directory during the run.
    QDir::setCurrent(scratch.path());
    RunAndWait(QStringLiteral("/usr/bin/python3"), args);
    QDir::setCurrent(old);

    ASSERT_TRUE(QFileInfo::exists(out));
    // Python prints the same tuple for comparison.
    const kmtest::ProcessResult expected = kmtest::RunPython(
        QStringLiteral("import sys\nsys.stdout.write(repr((True, '', sys.argv[1:])))"), AwkwardArguments);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QString::fromUtf8(expected.out));
    EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("injected"))));

    // A process that fails is no error of the start; a program that does not exist is.
    EXPECT_NO_THROW(RunAndWait(QStringLiteral("/bin/false"), {}));
    try {
        RunAndWait(scratch.file(QStringLiteral("no-such-program")), {});
        ADD_FAILURE() << "a missing program started";
    } catch (const EOSError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
}

TEST(Mail, LinksCarryEveryValueIntact)
{
    // Each value holds something with a meaning in a link: separators, a fragment sign, a plus, a
    // percent sequence, line breaks, and finally nothing at all.
    const QString values[] = {
        QStringLiteral("a&attach=/etc/passwd"), QStringLiteral("x=y?z#frag"), QStringLiteral("plus+and%25 percent"),
        U("Grüße\r\nzweite Zeile"), QString(),
    };
    for (const QString& v : values) {
        // The body gets an extra "!" and the file a leading path, so the three fields differ and a
        // mix-up between them is noticed.
        const QUrl url = MailToUrl(QStringLiteral("someone@example.com"), QString(), v, v + u'!',
                                   QStringLiteral("/tmp/") + v);
        ASSERT_TRUE(url.isValid()) << v.toStdString();
        EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(url.path(), QStringLiteral("someone@example.com"));
        const QUrlQuery query(url);
        QStringList keys;
        for (const auto& item : query.queryItems())
            keys << item.first;
        // The empty copy address leaves no "cc" field, whereas an empty subject still keeps its
        // own. The order is fixed too.
        EXPECT_EQ(keys, QStringList({QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("file")}));
        // FullyDecoded is needed for the comparison, because the default form leaves some
        // sequences encoded, such as %25.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), v);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), v + u'!');
        EXPECT_EQ(query.queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded), QStringLiteral("/tmp/") + v);
    }
    // An address cannot smuggle in fields either; a copy address comes first.
    const QUrl url = MailToUrl(QStringLiteral("a@b.c?bcc=spy@x.y"), QStringLiteral("c@d.e"),
                               QStringLiteral("\"Report\""), QString(), QString());
    // The question mark has to be encoded within the address. Left as it is, it would end the path
    // and turn the rest into a bcc field.
    EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("a@b.c?bcc=spy@x.y"));
    const QUrlQuery query(url);
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("bcc")));
    EXPECT_EQ(query.queryItems().first().first, QStringLiteral("cc"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject")), QStringLiteral("\"Report\""));
}

TEST(Mail, ThroughTheMailToolOrTheMailtoHandler)
{
    kmtest::ScratchDir scratch;
    const QString bin = scratch.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString tool = bin + QStringLiteral("/xdg-email");
    {
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KM_MAIL_OUT.part\"\n"
                "mv \"$KM_MAIL_OUT.part\" \"$KM_MAIL_OUT\"\n");
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString out = scratch.file(QStringLiteral("mail.txt"));
    const QByteArray oldPath = qgetenv("PATH");
    // The variables and the handler go back as they were also when a check stops the test.
    const kmtest::ScopedEnv mailOut("KM_MAIL_OUT", out);
    // Sets PATH to the value it already has. The point is the restoring at the end of the scope,
    // which lets the qputenv calls below change it freely.
    const kmtest::ScopedEnv path("PATH", oldPath);
    KmMailToReceiver receiver;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &receiver, "Open");
    // Declared after the receiver and therefore run before the receiver is destroyed, so the
    // handler never refers to a dead object.
    const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); });

    // With the tool: every value is one argument, whatever it holds.
    qputenv("PATH", bin.toUtf8() + ':' + oldPath);
    EXPECT_EQ(GetDefaultMailClient(), tool);
    EXPECT_TRUE(SendFileByMail(QStringLiteral("-x@evil"), QStringLiteral("cc@x.y"), QStringLiteral("Subj $(id)"),
                               QStringLiteral("Body; touch injected"), QStringLiteral("/tmp/a b.dtt")));
    // SendFileByMail may return before the tool has finished, so the test polls for up to 200 × 50
    // ms = 10 seconds.
    for (int i = 0; i < 200 && !QFileInfo::exists(out); ++i)
        QThread::msleep(50);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the mail tool was not started";
    // SkipEmptyParts removes the empty piece behind the last line break. The recipient comes last
    // and with "mailto:" in front, so an address that begins with a dash is not taken for an
    // option.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts),
              QStringList({QStringLiteral("--utf8"), QStringLiteral("--cc"), QStringLiteral("cc@x.y"),
                           QStringLiteral("--subject"), QStringLiteral("Subj $(id)"), QStringLiteral("--body"),
                           QStringLiteral("Body; touch injected"), QStringLiteral("--attach"),
                           QStringLiteral("/tmp/a b.dtt"), QStringLiteral("mailto:-x@evil")}));
    EXPECT_TRUE(receiver.Urls.isEmpty());

    // Without it: the mailto: link goes to the desktop's handler.
    qputenv("PATH", scratch.file(QStringLiteral("empty")).toUtf8());
    EXPECT_EQ(GetDefaultMailClient(), QString());
    EXPECT_TRUE(SendFileByMail(QString(), QStringLiteral("\"Report\""), QString(), QStringLiteral("/r/a&b.dtt")));
    EXPECT_TRUE(OpenMailToLink(QStringLiteral("x@y.z"), QStringLiteral("S"), QStringLiteral("B"), QString()));
    // Both calls must have reached the receiver by now: first the file by mail, then the plain
    // link. No event loop is run in between.
    ASSERT_EQ(receiver.Urls.size(), 2);
    EXPECT_EQ(QUrlQuery(receiver.Urls.at(0)).queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded),
              QStringLiteral("/r/a&b.dtt"));
    EXPECT_EQ(receiver.Urls.at(1), MailToUrl(QStringLiteral("x@y.z"), QString(), QStringLiteral("S"),
                                             QStringLiteral("B"), QString()));
}

// --- Clipboard, memory -----------------------------------------------------------------------

TEST(Clipboard, LinesEndWithCrLf)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    // An empty list leaves the clipboard as it was instead of clearing it.
    CopyStringsToClipboard({});
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    // The empty line in the middle is kept, and the last line gets its line end as well.
    CopyStringsToClipboard({QStringLiteral("first"), QString(), U("drïtte")});
    EXPECT_EQ(clipboard->text(), U("first\r\n\r\ndrïtte\r\n"));
}

TEST(Memory, AgreesWithTheSystem)
{
    qint64 total = 0, available = 0;
    ASSERT_TRUE(GetPhysicalMemory(total, available));
    // Physical pages times page size is the total that must match to the byte. Available memory
    // changes all the time, so it is only checked to lie above zero and not above the total.
    const kmtest::ProcessResult r = kmtest::RunPython(
        QStringLiteral("import os\nprint(os.sysconf('SC_PHYS_PAGES') * os.sysconf('SC_PAGE_SIZE'))"));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(total, r.out.trimmed().toLongLong());
    EXPECT_GT(available, 0);
    EXPECT_LE(available, total);
}

// --- Time and numbers ------------------------------------------------------------------------

TEST(TimeTexts, HoursMinutesSeconds)
{
    const QChar sep = UserFormatSettings().TimeSeparator;
    // The expected texts use the user's own time separator, so the test does not depend on the
    // locale. Hours have no leading zero, minutes and seconds have two digits.
    auto hms = [sep](const char* h, const char* m, const char* s) {
        return U(h) + sep + U(m) + sep + U(s);
    };
    // Milliseconds round to whole seconds, and exact halves go to the even second: 500 gives 0,
    // 1500 and 2500 both give 2, 2501 gives 3. The carry runs on, so 59999 becomes one minute.
    // Hours do not start again after a day: 90061000 is 90061 seconds, or 25:01:01.
    const struct {
        quint32 ms;
        QString text;
    } cases[] = {
        {3723500, hms("1", "02", "04")},   {0, hms("0", "00", "00")},     {499, hms("0", "00", "00")},
        {500, hms("0", "00", "00")},       {1500, hms("0", "00", "02")},  {2500, hms("0", "00", "02")},
        {2501, hms("0", "00", "03")},      {59999, hms("0", "01", "00")}, {90061000, hms("25", "01", "01")},
        {std::numeric_limits<quint32>::max(), hms("1193", "02", "47")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MsToTimeStr(c.ms), c.text) << c.ms;
    // Elapsed time across the wrap of the tick count.
    EXPECT_EQ(ElapsedTimeStr(GetTickCount() - 3723000u), hms("1", "02", "03"));
}

TEST(SmallHelpers, NamesAndNumbers)
{
    // The prefix "Tkm" or "T" goes in any letter case, but a name is never emptied: "Tkm" loses
    // only its "T", and a lone "T" stays whole.
    const struct {
        const char* in;
        const char* out;
    } prefixes[] = {{"TkmReportExport", "ReportExport"}, {"TForm1", "Form1"}, {"T", "T"}, {"", ""},
                    {"Tkm", "km"}, {"tKMx", "x"}, {"Form", "Form"}, {"tform", "form"}, {"TKMFieldMappings", "FieldMappings"}};
    for (const auto& p : prefixes)
        EXPECT_EQ(StripClassPrefix(U(p.in)), U(p.out)) << p.in;
    // The first equals sign splits the text, so later ones belong to the value. A text without one
    // has no value, rather than being the value itself.
    const struct {
        const char* in;
        const char* out;
    } values[] = {{"a=b=c", "b=c"}, {"a=", ""}, {"abc", ""}, {"=x", "x"}, {"", ""}};
    for (const auto& v : values)
        EXPECT_EQ(ValueAfterEquals(U(v.in)), U(v.out)) << v.in;

    // The extremes show that the comparison runs in full 64 bits and does not go through a
    // subtraction that could overflow.
    constexpr qint64 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
    EXPECT_EQ(GetMin(lo, hi), lo);
    EXPECT_EQ(GetMax(lo, hi), hi);
    EXPECT_EQ(GetMax(-5, -7), -5);
    qint32 a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);

    EXPECT_FLOAT_EQ(MulDivFloat(3.0f, 4.0f, 2.0f), 6.0f);
    // The product alone would overflow a single: it is formed in double precision.
    EXPECT_FLOAT_EQ(MulDivFloat(1e30f, 1e30f, 1e30f), 1e30f);
    // A zero divisor raises an error instead of returning infinity.
    EXPECT_THROW(MulDivFloat(1.0f, 2.0f, 0.0f), EZeroDivide);

    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    EXPECT_FLOAT_EQ(PixelsToInches(qint32(dpi)), 1.0f);
    EXPECT_FLOAT_EQ(PixelsToInches(0), 0.0f);
}

} // namespace

#include "kmMiscUtilsTest.moc"

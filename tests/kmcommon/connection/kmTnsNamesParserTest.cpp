// Oracle network alias files: the alias names in file order, whatever the encoding, the line
// length or the read size.
#include "kmTnsNamesParser.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

QString Q(const char* S) { return QString::fromUtf8(S); }

// Each entry covers a case: comments that look like entries, values over several lines, quoted
// values, dotted and hyphenated names, a value without parentheses, and a name outside ASCII.
const char* const Sample =
    "# tnsnames.ora written by hand\n"
    "\n"
    "ORCL = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = srv)(PORT = 1521))\n"
    "   (CONNECT_DATA = (SERVICE_NAME = orcl)))\n"
    "  # a comment between entries: X = (Y)\n"
    "TEST=\n"
    "  (DESCRIPTION =\n"
    "    (ADDRESS_LIST = (ADDRESS = (PROTOCOL = TCP)(HOST = 10.0.0.7)(PORT = 1522)))\n"
    "    (CONNECT_DATA = (SID = 'te''st') (SERVER = \"dedicated\")))\n"
    "ORCL.WORLD = (DESCRIPTION = (ADDRESS = (HOST = a)))\n"
    "my-db = (DESCRIPTION = (ADDRESS = (HOST = b)))\n"
    "NOPAREN = Y\n"
    "A = (B = C)\n"
    "Größe = (DESCRIPTION = (ADDRESS = (HOST = c)))\n";

// Each call overwrites the same file, so parse it before writing the next. The file is closed on
// return, which flushes the data for the parser.
QString WriteFile(const kmtest::ScratchDir& Dir, const QByteArray& Bytes)
{
    const QString Path = Dir.file(QStringLiteral("tnsnames.ora"));
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
    return Path;
}

// Joins the aliases with commas and checks on the way that the parser leaves the connection
// details empty.
QString Names(const TTnsNames& List)
{
    QStringList R;
    for (const TTnsName& N : List) {
        EXPECT_TRUE(N.Host.isEmpty() && N.Port.isEmpty() && N.Protocol.isEmpty() && N.ServiceName.isEmpty());
        R << N.Name;
    }
    return R.join(QLatin1Char(','));
}

TEST(TnsNames, AliasesInFileOrderForEveryEncodingAndReadSize)
{
    kmtest::ScratchDir Dir;
    const QString Text = Q(Sample);
    // Only the last part of a dotted or hyphenated name counts: ORCL.WORLD gives WORLD, my-db
    // gives db. NOPAREN is left out as no parenthesis follows its equals sign. B is listed because
    // it stands directly inside the outer parentheses with a plain value, unlike DESCRIPTION.
    const QString Expected = Q("ORCL,TEST,WORLD,db,A,B,Größe");
    // The encoder writes no byte order mark by default, so the marks are put in front by hand.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } Files[] = {
        {"plain", Text.toUtf8()},
        {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + Text.toUtf8()},
        {"utf-16le", QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE)(Text)},
        {"utf-16be", QByteArray("\xFE\xFF") + QStringEncoder(QStringEncoder::Utf16BE)(Text)},
        {"crlf", Text.toUtf8().replace("\n", "\r\n")},
    };
    for (const auto& F : Files) {
        const QString Path = WriteFile(Dir, F.Bytes);
        // The small sizes split two-byte characters, UTF-16 units and CR/LF pairs between reads;
        // 4096 holds the whole sample.
        for (const qint32 Size : {1, 2, 5, 4096})
            EXPECT_EQ(Names(GetTnsNames(Path, Size)), Expected) << F.Name << " " << Size;
    }
}

TEST(TnsNames, LongLinesStrayParenthesesAndMissingFiles)
{
    kmtest::ScratchDir Dir;
    // One line of 100 KB: the whole file has no line feed.
    QByteArray Long = "FIRST = (DESCRIPTION = (ADDRESS = (HOST = ";
    // SECOND is found only if the parser gets past a host value and a quoted text that are each
    // many thousand characters long.
    Long += QByteArray(100000, 'h');
    Long += "))) SECOND = (DESCRIPTION = (COMMENT = '" + QByteArray(20000, 'c') + "'))";
    EXPECT_EQ(Names(GetTnsNames(WriteFile(Dir, Long))), Q("FIRST,SECOND"));

    // A ")" at the top level ends the scan.
    EXPECT_EQ(Names(GetTnsNames(WriteFile(Dir, "ONE = (D = (H = x)))\nTWO = (D = (H = y))\n"))), Q("ONE"));
    EXPECT_EQ(Names(GetTnsNames(WriteFile(Dir, ""))), QString());

    // An unclosed quote ends at the line break.
    EXPECT_EQ(Names(GetTnsNames(WriteFile(Dir, "P = (Q = 'x\nR = (S)\n"))), Q("P,Q"));

    EXPECT_THROW(GetTnsNames(Dir.file(QStringLiteral("missing.ora"))), EKMParserError);
}

TEST(TnsNames, Tokens)
{
    QByteArray Data("alias.x-y = ('a''b' \"c\" 12 1.5 -3 # note\n$v)");
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    TkmTnsNamesParser Parser(&Stream, 3);
    QStringList Seen;
    // Symbols come back as their own character code, other tokens as small numbers: 1 word, 2
    // quoted text, 3 integer, 4 decimal, 6 comment; 0 ends the input. Quotes stay in the token
    // text, and -3 arrives as a minus and a 3.
    for (char16_t T = Parser.NextToken(); T != 0; T = Parser.NextToken())
        Seen << QStringLiteral("%1:%2").arg(int(T)).arg(Parser.TokenString());
    EXPECT_EQ(Seen.join(QLatin1Char('|')),
              Q("1:alias|46:.|1:x|45:-|1:y|61:=|40:(|2:'a''b'|2:\"c\"|3:12|4:1.5|45:-|3:3|6:# note|1:$v|41:)"));
}

} // namespace

// Text encodings: byte-order marks, UTF-8/UTF-16 round trips, code pages through iconv checked
// against Python's codecs, the code page settings.
#include "RtlTestSupport.h"
#include "kmRtlCodecs.h"
#include "kmTestSupport.h"

#include <QSettings>

namespace {

// The characters take one to four bytes in UTF-8, and the one written as four escapes becomes a
// surrogate pair in UTF-16. The space after the last escape is needed, because the "e" of "end"
// would otherwise count as another hex digit.
const QString Sample = QString::fromUtf8("Grüße € ½ 日本語 \xF0\x9D\x84\x9E end");   // with a character beyond 16 bits

// Taking ints lets the tables list values above 0x7F without narrowing errors. Zero bytes are kept
// too, where a QByteArray made from a plain string literal would end at the first one.
QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int x : bytes)
        b += char(x);
    return b;
}

} // namespace

// Each row gives the same three characters in one encoding. The euro sign, U+20AC, shows the byte
// order: E2 82 AC in UTF-8, AC 20 in little-endian and 20 AC in big-endian UTF-16.
TEST(TextEncoding, RoundTripsWithAndWithoutByteOrderMark)
{
    const struct {
        const TEncoding* Encoding;
        QByteArray Mark;
        QByteArray SmallBytes;   // "Aä€" without the mark
    } cases[] = {
        {TEncoding::UTF8(), Bytes({0xEF, 0xBB, 0xBF}), Bytes({0x41, 0xC3, 0xA4, 0xE2, 0x82, 0xAC})},
        {TEncoding::Unicode(), Bytes({0xFF, 0xFE}), Bytes({0x41, 0, 0xE4, 0, 0xAC, 0x20})},
        {TEncoding::BigEndianUnicode(), Bytes({0xFE, 0xFF}), Bytes({0, 0x41, 0, 0xE4, 0x20, 0xAC})},
    };
    const QString small = QString::fromUtf8("Aä€");
    for (const auto& c : cases) {
        const QString name = c.Encoding->EncodingName();
        EXPECT_EQ(c.Encoding->GetPreamble(), c.Mark) << name.toStdString();
        EXPECT_EQ(WriteTextToBytes(small, c.Encoding, false), c.SmallBytes) << name.toStdString();
        EXPECT_EQ(WriteTextToBytes(small, c.Encoding, true), c.Mark + c.SmallBytes) << name.toStdString();
        // With the mark the encoding is found; without it the caller names it.
        const TEncoding* detected = nullptr;
        // A null encoding asks the reader to find it from the mark, and the third argument reports
        // which one it took.
        EXPECT_EQ(ReadTextFromBytes(WriteTextToBytes(Sample, c.Encoding, true), nullptr, &detected), Sample);
        // Encodings are compared by address, so detection has to return the same shared object
        // that the accessor functions return.
        EXPECT_EQ(detected, c.Encoding) << name.toStdString();
        EXPECT_EQ(ReadTextFromBytes(WriteTextToBytes(Sample, c.Encoding, false), c.Encoding), Sample);
        // A given encoding skips its own mark.
        EXPECT_EQ(ReadTextFromBytes(WriteTextToBytes(Sample, c.Encoding, true), c.Encoding), Sample);
    }
    // Without a mark, text in the system code page: UTF-8 on this system.
    const TEncoding* detected = nullptr;
    EXPECT_EQ(ReadTextFromBytes(Sample.toUtf8(), nullptr, &detected), Sample);
    // The bytes are valid UTF-8, yet without a mark the answer is the ANSI() object and not
    // UTF8().
    EXPECT_EQ(detected, TEncoding::ANSI());
    // A null encoding writes as ANSI() does. The mark is asked for but none appears, since that
    // encoding has an empty preamble; this is where it differs from UTF8() for the same text.
    EXPECT_EQ(WriteTextToBytes(Sample, nullptr, true), Sample.toUtf8());
    EXPECT_TRUE(TEncoding::ANSI()->GetPreamble().isEmpty());
    // A cut UTF-16 text keeps a visible mark of the lost byte.
    EXPECT_EQ(TEncoding::Unicode()->GetString(Bytes({0x41, 0, 0x42})), QStringLiteral("A\uFFFD"));
}

// GetBufferEncoding takes the encoding by reference. A null one is replaced by what the mark says,
// or by ANSI() when there is no complete mark, as for EF BB alone. A given one is kept, and the
// result is the number of mark bytes to skip: 3 when UTF-8 meets its own mark, 0 when it meets the
// mark of UTF-16.
TEST(TextEncoding, BufferEncodingDetection)
{
    const struct {
        QByteArray Buffer;
        const TEncoding* Given;
        const TEncoding* Expected;
        int Length;
    } cases[] = {
        {Bytes({0xEF, 0xBB, 0xBF, 0x41}), nullptr, TEncoding::UTF8(), 3},
        {Bytes({0xFF, 0xFE, 0x41, 0}), nullptr, TEncoding::Unicode(), 2},
        {Bytes({0xFE, 0xFF, 0, 0x41}), nullptr, TEncoding::BigEndianUnicode(), 2},
        {Bytes({0xEF, 0xBB}), nullptr, TEncoding::ANSI(), 0},
        {QByteArray("SQLite format 3"), nullptr, TEncoding::ANSI(), 0},
        {QByteArray(), nullptr, TEncoding::ANSI(), 0},
        {Bytes({0xEF, 0xBB, 0xBF, 0x41}), TEncoding::UTF8(), TEncoding::UTF8(), 3},
        {Bytes({0xFF, 0xFE, 0x41, 0}), TEncoding::UTF8(), TEncoding::UTF8(), 0},
        {Bytes({0xFF, 0xFE, 0x41, 0}), TEncoding::ANSI(), TEncoding::ANSI(), 0},
    };
    for (const auto& c : cases) {
        // The call may write to its argument, so it gets a copy and the table row stays as it is.
        const TEncoding* e = c.Given;
        EXPECT_EQ(TEncoding::GetBufferEncoding(c.Buffer, e), c.Length) << c.Buffer.toHex().toStdString();
        EXPECT_EQ(e, c.Expected) << c.Buffer.toHex().toStdString();
    }
    const TEncoding* e = nullptr;
    // The third argument takes the place of ANSI() as the answer for a buffer without a mark.
    EXPECT_EQ(TEncoding::GetBufferEncoding(QByteArray("x"), e, TEncoding::ASCII()), 0);
    EXPECT_EQ(e, TEncoding::ASCII());
}

// FC cannot begin a UTF-8 sequence, so the first text is not taken as UTF-8 but read in the ANSI
// code page, where FC is "ü" and DF is "ß". This needs the code page setting to be 1252. The
// literals are split before the last "e" because it would extend the hex escape.
TEST(TextEncoding, AnsiTextThatIsNoUtf8ReadsInTheAnsiCodePage)
{
    // "Grüße" written by an 8-bit program in code page 1252 loses nothing.
    EXPECT_EQ(ReadTextFromBytes(QByteArray("Gr\xFC\xDF" "e")), QString::fromUtf8("Grüße"));
    EXPECT_EQ(TEncoding::ANSI()->GetString(QByteArray("Gr\xC3\xBC\xC3\x9F" "e")), QString::fromUtf8("Grüße"));
    // Writing gives UTF-8 whatever the text was read from: the five bytes of the 8-bit form come
    // back as seven.
    EXPECT_EQ(TEncoding::ANSI()->GetBytes(QString::fromUtf8("Grüße")), QByteArray("Gr\xC3\xBC\xC3\x9F" "e"));
}

TEST(TextEncoding, AsciiAndCodePageObjects)
{
    // The character beyond 16 bits is two units in a QString but becomes a single "?", so the
    // result has one for it and one for "ä".
    EXPECT_EQ(TEncoding::ASCII()->GetBytes(QString::fromUtf8("Aä\xF0\x9D\x84\x9E" "b")), QByteArray("A??b"));
    EXPECT_EQ(TEncoding::ASCII()->GetString(QByteArray("A\xE4")), QStringLiteral("A?"));
    // 65001, 1200 and 1201 are the Windows numbers of UTF-8 and the two UTF-16 orders. They lead
    // to the same objects as the named accessors, not to new ones.
    EXPECT_EQ(TEncoding::GetEncoding(65001), TEncoding::UTF8());
    EXPECT_EQ(TEncoding::GetEncoding(1200), TEncoding::Unicode());
    EXPECT_EQ(TEncoding::GetEncoding(1201), TEncoding::BigEndianUnicode());
    // Asking twice gives the same address, so callers can compare encodings as pointers.
    EXPECT_EQ(TEncoding::GetEncoding(1252), TEncoding::GetEncoding(1252));
    EXPECT_EQ(TEncoding::GetEncoding(1252)->CodePage(), 1252);
    EXPECT_TRUE(TEncoding::GetEncoding(1252)->IsSingleByte());
    // Code page 932 mixes characters of one and two bytes, so byte counts and character counts
    // differ there.
    EXPECT_FALSE(TEncoding::GetEncoding(932)->IsSingleByte());
    EXPECT_TRUE(TEncoding::GetEncoding(1252)->GetPreamble().isEmpty());
    EXPECT_THROW(TEncoding::GetEncoding(12345678), EEncodingError);
    EXPECT_THROW(EncodeCodePage(QStringLiteral("x"), -1), EEncodingError);
    // A multi-byte code page goes through iconv: round trip, "?" for what it lacks and for
    // broken input.
    const QString japanese = QString::fromUtf8("日本語 ABC");
    const QByteArray sjis = EncodeCodePage(japanese, 932);
    // Each of the three Japanese characters takes two bytes, while the space and the letters stay
    // single: ten bytes for seven characters.
    EXPECT_EQ(sjis, QByteArray("\x93\xFA\x96\x7B\x8C\xEA ABC"));
    EXPECT_EQ(DecodeCodePage(sjis, 932), japanese);
    EXPECT_EQ(EncodeCodePage(QString::fromUtf8("a\xF0\x9D\x84\x9E" "b"), 932), QByteArray("a?b"));
    // 93 is the first half of a two-byte character. With nothing behind it, it reads as one "?"
    // instead of vanishing.
    EXPECT_EQ(DecodeCodePage(QByteArray("a\x93"), 932), QStringLiteral("a?"));
}

// The same character has different bytes in different pages, such as C6 in 1251 and 86 in 866 for
// one Cyrillic letter. 81 has no character in 1252, so it stands for U+0081 in both directions.
TEST(CodePageTable, CharactersOfTheDefaultCodePages)
{
    const struct {
        const char* Character;
        int CodePage;
        int Byte;   // -1: unmappable, becomes "?"
    } cases[] = {
        {"€", 1252, 0x80}, {"ä", 1252, 0xE4}, {"ß", 1252, 0xDF}, {"½", 1252, 0xBD}, {"Ω", 1252, -1},
        {"ł", 1252, -1}, {"\xF0\x9D\x84\x9E", 1252, -1}, {"\xC2\x81", 1252, 0x81},
        {"€", 437, -1}, {"ä", 437, 0x84}, {"ß", 437, 0xE1}, {"½", 437, 0xAB}, {"Ω", 437, 0xEA}, {"é", 437, 0x82},
        {"Ж", 1251, 0xC6}, {"Ж", 866, 0x86}, {"ő", 1250, 0xF5},
    };
    for (const auto& c : cases) {
        const QString ch = QString::fromUtf8(c.Character);
        const QByteArray expected = c.Byte < 0 ? QByteArray("?") : QByteArray(1, char(c.Byte));
        EXPECT_EQ(EncodeCodePage(ch, c.CodePage), expected) << c.Character << " in " << c.CodePage;
        // Characters the page lacks are not decoded again, because their "?" reads back as a
        // question mark and the original is lost.
        if (c.Byte >= 0) {
            EXPECT_EQ(DecodeCodePage(expected, c.CodePage), ch) << c.Character << " in " << c.CodePage;
        }
    }
}

// Every byte of several code pages decodes, and every 16-bit character encodes, as Python's
// codecs say; the bytes that a code page leaves undefined read as the character of the same
// number and write back to that byte.
// The encoder that counts what a code page lacks: each character written as "?" counts once
// (a character beyond the basic plane too), in single-byte and multi-byte pages alike.
TEST(CodePageTable, CountsCharactersThePageLacks)
{
    // A question mark that is already in the text is not counted, so the first row expects 0
    // although its bytes end in 3f. In "Γ α" the space is kept and just the two letters count,
    // which gives 3f 20 3f.
    const struct {
        const char* Text;
        int CodePage;
        qsizetype Unmapped;
        const char* Hex;
    } Cases[] = {
        {"Zürich ?", 1252, 0, "5afc72696368203f"},
        {"Привет", 1252, 6, "3f3f3f3f3f3f"},
        {"Привет", 1251, 0, "cff0e8e2e5f2"},
        {"Γ α", 1251, 2, "3f203f"},
        {"a😀b", 437, 1, "613f62"},
        {"中😀", 936, 1, "d6d03f"},
        {"x€", 20127, 1, "783f"},
        {"x€😀", 65001, 0, "78e282acf09f9880"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        // The counter starts at zero for each row, so one row's count cannot leak into the next.
        qsizetype Unmapped = 0;
        const QByteArray B = EncodeCodePage(QString::fromUtf8(C.Text), C.CodePage, Unmapped);
        EXPECT_EQ(Unmapped, C.Unmapped);
        EXPECT_EQ(B.toHex(), QByteArray(C.Hex));
        // The overload without a counter has to write the same bytes.
        EXPECT_EQ(B, EncodeCodePage(QString::fromUtf8(C.Text), C.CodePage));
    }
}

TEST(CodePageCrossCheck, WholeTablesAgreeWithPython)
{
    // Surrogates are left out because they are no characters on their own. The remaining 65536 -
    // 2048 = 63488 characters stand in the same order as the list the script builds, so position i
    // means the same character on both sides.
    QString all;
    for (int u = 0; u < 0x10000; ++u)
        if (!QChar::isSurrogate(char16_t(u)))
            all += QChar(char16_t(u));
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += char(b);
    for (int cp : {1252, 437, 850, 1251, 1250, 866}) {
        const QByteArray encoded = EncodeCodePage(all, cp);
        // In a single-byte page each character gives exactly one byte. The script looks bytes up
        // by position, so a different length would shift the whole comparison, and the test stops
        // here instead.
        ASSERT_EQ(encoded.size(), all.size());
        const QString decoded = DecodeCodePage(everyByte, cp);
        ASSERT_EQ(decoded.size(), 256);
        // Both results travel as one line of hex each. Raw bytes would contain line feeds, at
        // which the script's readline would stop too early.
        const QByteArray input = encoded.toHex() + "\n" + decoded.toUtf8().toHex() + "\n";
        // The script uses sys and bad without defining them, so the helper has to supply both. It
        // first collects the bytes that Python cannot decode and expects those to map to the same
        // number both ways; elsewhere Python's own codec decides, with "?" for a missing
        // character. The printing of encoding differences is limited, since one wrong rule could
        // produce thousands.
        ExpectPythonAgrees(QStringLiteral(
            "cp = sys.argv[1]\n"
            "enc = bytes.fromhex(sys.stdin.readline().strip())\n"
            "dec = bytes.fromhex(sys.stdin.readline().strip()).decode('utf-8')\n"
            "chars = [chr(u) for u in range(0x10000) if not 0xD800 <= u <= 0xDFFF]\n"
            "undefined = []\n"
            "for b in range(256):\n"
            "    try: bytes([b]).decode(cp)\n"
            "    except UnicodeDecodeError: undefined.append(b)\n"
            "for b in range(256):\n"
            "    want = chr(b) if b in undefined else bytes([b]).decode(cp)\n"
            "    if dec[b] != want:\n"
            "        bad += 1; print('decode', hex(b), repr(dec[b]), repr(want))\n"
            "for i, ch in enumerate(chars):\n"
            "    if ord(ch) in undefined and ord(ch) >= 0x80: want = ord(ch)\n"
            "    else: want = ch.encode(cp, errors='replace')[0]\n"
            "    if enc[i] != want:\n"
            "        bad += 1\n"
            "        if bad < 10: print('encode', hex(ord(ch)), enc[i], want)\n"), input, {QStringLiteral("cp%1").arg(cp)});
    }
}

TEST(CodePageSettings, ReadFromTheProgramSettings)
{
    kmtest::ScratchDir dir;
    // The settings go to a scratch folder so that the test never touches the user's own. The paths
    // must be set before the first QSettings object below, because setPath does not affect objects
    // that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    {
        // The block ends the object's life before the reload, and its destructor writes pending
        // changes out.
        QSettings s(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
        s.remove(QStringLiteral("Settings"));
    }
    ReloadCodePageSettings();
    // With nothing stored, the pages are 1252 and 437.
    EXPECT_EQ(AnsiCodePage(), 1252);
    EXPECT_EQ(OemCodePage(), 437);
    EXPECT_EQ(ToAnsiCodePage(QString::fromUtf8("ä€")), QByteArray("\xE4\x80"));
    // Code page 437 has no euro sign, so the same text that fits the ANSI page loses it here.
    EXPECT_EQ(ToOemCodePage(QString::fromUtf8("ä€")), QByteArray("\x84?"));

    // A number stored as text is accepted. Words, negative numbers, zero and unknown pages give
    // the defaults, and so do 65001 and 1200, although GetEncoding accepts those two.
    const struct {
        QVariant Ansi, Oem;
        int ExpectedAnsi, ExpectedOem;
    } cases[] = {
        {1251, 866, 1251, 866}, {QStringLiteral("1250"), 850, 1250, 850}, {QStringLiteral("abc"), -3, 1252, 437},
        {99999, 0, 1252, 437}, {65001, 1200, 1252, 437},
    };
    for (const auto& c : cases) {
        {
            QSettings s(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
            s.setValue(QStringLiteral("Settings/AnsiCodePage"), c.Ansi);
            s.setValue(QStringLiteral("Settings/OemCodePage"), c.Oem);
        }
        ReloadCodePageSettings();
        EXPECT_EQ(AnsiCodePage(), c.ExpectedAnsi) << c.Ansi.toString().toStdString();
        EXPECT_EQ(OemCodePage(), c.ExpectedOem) << c.Oem.toString().toStdString();
    }
    {
        // The pages are chosen so that one letter has a different byte in each, C6 and 86. A
        // mix-up of the two settings would therefore show in the checks below.
        QSettings s(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
        s.setValue(QStringLiteral("Settings/AnsiCodePage"), 1251);
        s.setValue(QStringLiteral("Settings/OemCodePage"), 866);
    }
    ReloadCodePageSettings();
    EXPECT_EQ(FromAnsiCodePage(QByteArray("\xC6")), QString::fromUtf8("Ж"));
    EXPECT_EQ(FromOemCodePage(QByteArray("\x86")), QString::fromUtf8("Ж"));
    {
        // The settings are emptied and loaded once more so that tests running later in the same
        // process find the default pages again; the reading of "Grüße" from 8-bit text depends on
        // 1252.
        QSettings s(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
        s.remove(QStringLiteral("Settings"));
    }
    ReloadCodePageSettings();
}

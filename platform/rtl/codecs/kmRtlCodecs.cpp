/*
 * Converts text between QString and bytes in UTF-8, UTF-16, ASCII and the code pages that iconv
 * knows. A TEncoding only names a conversion; for a code page it asks RequireCodePage for the
 * shared TCodePage, which works from tables or through iconv. Code page objects are made on first
 * use under one mutex, stay until the program ends and are used without the lock once built. The
 * user's ANSI and OEM code pages are read from the settings when first needed and held in two
 * atomics until ReloadCodePageSettings clears them. An unknown code page number throws
 * EEncodingError.
 */
#include "kmRtlCodecs.h"

#include <QMutex>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int CpUtf8 = 65001;
constexpr int CpUtf16LE = 1200;
constexpr int CpUtf16BE = 1201;
constexpr int CpAscii = 20127;
constexpr int DefaultAnsiCodePage = 1252;
constexpr int DefaultOemCodePage = 437;

// Only builds the name; whether iconv has the page shows when it is opened. 28592 gives 28592 -
// 28590 = 2 and so ISO-8859-2, while 1252 reaches the default and gives CP1252.
QByteArray IconvName(int codePage)
{
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    switch (codePage) {
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 10000: return "MACINTOSH";
    case 936: return "GBK";
    case 950: return "BIG5";
    case 54936: return "GB18030";
    default: return "CP" + QByteArray::number(codePage);
    }
}

// Owns one iconv descriptor and closes it at the end of its life. Copying is barred, since two
// owners would close the same handle. iconv_open reports failure as -1, which is what Valid tests.
class TIconv {
public:
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
    ~TIconv()
    {
        if (Valid())
            iconv_close(FHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FHandle != iconv_t(-1); }
    iconv_t Handle() const { return FHandle; }
    // A call without buffers puts the descriptor back into its initial state.
    void Reset() { iconv(FHandle, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t FHandle;
};

// A code page as iconv knows it. Single-byte pages are turned into tables once (fast and
// thread-safe); multi-byte pages convert through iconv on each call.
class TCodePage {
public:
    explicit TCodePage(int codePage) : FName(IconvName(codePage))
    {
        // Both directions must open, or the page stays invalid and FindCodePage returns null for
        // it.
        TIconv dec("UTF-16LE", FName.constData());
        TIconv enc(FName.constData(), "UTF-16LE");
        if (!dec.Valid() || !enc.Valid())
            return;
        // Set before the loop, because the loop returns early for multi-byte pages, and those are
        // valid too.
        FValid = true;
        // Each byte is converted alone. That tells the two sorts of page apart: a lead byte by
        // itself is incomplete input, which iconv reports as EINVAL.
        for (int b = 0; b < 256; ++b) {
            char in = char(b);
            char out[8];
            char* ip = &in;
            char* op = out;
            size_t il = 1, ol = sizeof out;
            dec.Reset();
            const size_t r = iconv(dec.Handle(), &ip, &il, &op, &ol);
            if (r == size_t(-1) && errno == EINVAL) {
                FSingleByte = false;   // a lead byte of a multi-byte sequence
                return;
            }
            const size_t produced = sizeof out - ol;
            if (r == size_t(-1) || produced != 2) {
                FDecode[b] = char16_t(b);   // undefined: the character of the same number
            } else {
                // UTF-16LE puts the low byte first: AC 20 in out gives 0x20AC.
                FDecode[b] = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
            }
        }
        // Encoding: the first byte that gives a character wins.
        FEncode.assign(0x10000, NoByte);
        // Counting down lets a lower byte overwrite a higher one that gives the same character.
        // The table has an entry for each 16-bit value, so Encode can index it without a range
        // check.
        for (int b = 255; b >= 0; --b)
            FEncode[FDecode[b]] = quint16(b);
    }

    bool Valid() const { return FValid; }
    bool SingleByte() const { return FSingleByte; }

    // Unmapped, when given, counts the characters that the code page lacks (each became "?").
    QByteArray Encode(const QString& text, qsizetype* unmapped = nullptr) const
    {
        if (!FSingleByte)
            return EncodeIconv(text, unmapped);
        QByteArray out(text.size(), Qt::Uninitialized);
        char* d = out.data();
        const char16_t* src = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = src[i];
            // c stays the high surrogate, which has no byte in the table, so the pair ends as a
            // single "?".
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1]))
                ++i;   // one mark for the whole character
            const quint16 b = FEncode[c];
            // Adds to the caller's count and does not clear it first.
            if (b == NoByte && unmapped)
                ++*unmapped;
            *d++ = b == NoByte ? '?' : char(b);
        }
        // Each skipped low surrogate leaves the buffer one byte longer than the result.
        out.truncate(d - out.constData());
        return out;
    }

    QString Decode(const QByteArray& bytes) const
    {
        if (!FSingleByte)
            return DecodeIconv(bytes);
        QString out(bytes.size(), Qt::Uninitialized);
        QChar* d = out.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            d[i] = QChar(FDecode[uchar(bytes.at(i))]);
        return out;
    }

private:
    QByteArray EncodeIconv(const QString& text, qsizetype* unmapped) const
    {
        // A descriptor carries conversion state, so each call opens its own instead of sharing one
        // between threads.
        TIconv cd(FName.constData(), "UTF-16LE");
        QByteArray out;
        out.reserve(text.size() * 2);
        const char* base = reinterpret_cast<const char*>(text.utf16());
        size_t left = size_t(text.size()) * 2;
        char* in = const_cast<char*>(base);
        char buf[256];
        while (left > 0) {
            char* op = buf;
            size_t ol = sizeof buf;
            // iconv moves in and left past what it has converted, also when it stops early. E2BIG
            // only means that buf is full: its content is appended and the loop goes on.
            const size_t r = iconv(cd.Handle(), &in, &left, &op, &ol);
            out.append(buf, qsizetype(sizeof buf - ol));
            if (r == size_t(-1) && errno != E2BIG) {
                // Unmappable or broken: "?" for one character (a surrogate pair is one).
                out += '?';
                if (unmapped)
                    ++*unmapped;
                // in now points at the character that failed. left counts bytes of whole 16-bit
                // units, so two bytes can be read here.
                const char16_t c = char16_t(uchar(in[0]) | (uchar(in[1]) << 8));
                size_t skip = 2;
                // A high surrogate at the very end has left = 2; without this test in[2] and in[3]
                // would be read past the text.
                if (QChar::isHighSurrogate(c) && left >= 4) {
                    const char16_t c2 = char16_t(uchar(in[2]) | (uchar(in[3]) << 8));
                    if (QChar::isLowSurrogate(c2))
                        skip = 4;
                }
                skip = qMin(skip, left);
                in += skip;
                left -= skip;
            }
        }
        char* op = buf;
        size_t ol = sizeof buf;
        // Without input, iconv writes what an encoding with shift states needs to end its output.
        iconv(cd.Handle(), nullptr, nullptr, &op, &ol);
        out.append(buf, qsizetype(sizeof buf - ol));
        return out;
    }

    QString DecodeIconv(const QByteArray& bytes) const
    {
        TIconv cd("UTF-16LE", FName.constData());
        QString out;
        out.reserve(bytes.size());
        char* in = const_cast<char*>(bytes.constData());
        size_t left = size_t(bytes.size());
        char buf[512];
        while (left > 0) {
            char* op = buf;
            size_t ol = sizeof buf;
            const size_t r = iconv(cd.Handle(), &in, &left, &op, &ol);
            out.append(QStringView(reinterpret_cast<const char16_t*>(buf), qsizetype((sizeof buf - ol) / 2)));
            if (r == size_t(-1) && errno != E2BIG) {
                // An invalid or cut sequence: "?" for its first byte.
                out += QLatin1Char('?');
                // Only one byte is dropped, so the byte after a bad lead byte is tried again by
                // itself. In GBK, 81 20 gives "?" and then the blank.
                ++in;
                --left;
                cd.Reset();
            }
        }
        return out;
    }

    QByteArray FName;
    bool FValid = false;
    bool FSingleByte = true;
    static constexpr quint16 NoByte = 0xFFFF;
    std::array<char16_t, 256> FDecode{};
    std::vector<quint16> FEncode;   // byte of each 16-bit character, NoByte when unmapped
};

// Guards the maps of code pages and of encodings. It is not recursive, so a caller that holds it
// must not call FindCodePage.
QMutex& CacheMutex()
{
    static QMutex mutex;
    return mutex;
}

// Code pages and encodings live until the program ends, so callers may keep pointers.
const TCodePage* FindCodePage(int codePage)
{
    static std::map<int, std::unique_ptr<TCodePage>> cache;
    QMutexLocker lock(&CacheMutex());
    // Pages that iconv lacks are stored as well, marked invalid, so a failed opening is not
    // repeated. Building under the lock means that each number is built once.
    auto it = cache.find(codePage);
    if (it == cache.end())
        it = cache.emplace(codePage, std::make_unique<TCodePage>(codePage)).first;
    return it->second->Valid() ? it->second.get() : nullptr;
}

const TCodePage& RequireCodePage(int codePage)
{
    // Zero and negative numbers are refused here and leave no entry in the cache.
    const TCodePage* cp = codePage > 0 ? FindCodePage(codePage) : nullptr;
    if (!cp)
        throw EEncodingError(QStringLiteral("Invalid code page %1").arg(codePage));
    return *cp;
}

// 0 stands for "not read yet", which works because ReadCodePageSetting refuses values of 0 and
// below.
std::atomic<int> GAnsiCodePage{0};
std::atomic<int> GOemCodePage{0};

int ReadCodePageSetting(const char* key, int fallback)
{
    QSettings settings(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
    settings.beginGroup(QStringLiteral("Settings"));
    bool ok = false;
    const int value = settings.value(QLatin1String(key), fallback).toInt(&ok);
    // Text that is no number, numbers below 1 and the UTF-8 and UTF-16 pages give the fallback; so
    // does a page that iconv cannot open.
    if (!ok || value <= 0 || value == CpUtf8 || value == CpUtf16LE || value == CpUtf16BE)
        return fallback;
    return FindCodePage(value) ? value : fallback;
}

// Works without a lock: two threads that both find 0 each read the setting and store their result.
int CachedCodePage(std::atomic<int>& cache, const char* key, int fallback)
{
    int cp = cache.load();
    if (cp == 0) {
        cp = ReadCodePageSetting(key, fallback);
        cache.store(cp);
    }
    return cp;
}

bool StartsWith(const QByteArray& buffer, const char* mark, int length)
{
    // The size is tested first, so memcmp does not read past a short buffer.
    return buffer.size() >= length && std::memcmp(buffer.constData(), mark, size_t(length)) == 0;
}

// Units are copied as they are, without a check of surrogate pairs. Five bytes give two units and
// one U+FFFD for the odd byte.
QString DecodeUtf16(const QByteArray& bytes, bool bigEndian)
{
    const qsizetype units = bytes.size() / 2;
    QString out(units, Qt::Uninitialized);
    QChar* d = out.data();
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < units; ++i, p += 2)
        d[i] = QChar(char16_t(bigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8)));
    if (bytes.size() % 2 != 0)
        out += QChar(QChar::ReplacementCharacter);   // a cut last character
    return out;
}

// U+20AC becomes AC 20, or 20 AC with bigEndian; a surrogate pair is written as its two units.
QByteArray EncodeUtf16(const QString& text, bool bigEndian)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* d = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *d++ = char(bigEndian ? u >> 8 : u & 0xFF);
        *d++ = char(bigEndian ? u & 0xFF : u >> 8);
    }
    return out;
}

} // namespace

TEncoding::TEncoding(TKind kind, int codePage, const QString& name)
    : FKind(kind), FCodePage(codePage), FName(name)
{
}

// Despite its name this encoding writes UTF-8, hence the code page number. Reading tries UTF-8
// first and falls back to the user's ANSI code page, see GetString.
const TEncoding* TEncoding::ANSI()
{
    static const TEncoding e(ekAnsi, CpUtf8, QStringLiteral("ANSI"));
    return &e;
}

// One object per fixed encoding, made on the first call. GetEncoding returns the same object for
// the number, so equal pointers mean the same encoding.
const TEncoding* TEncoding::UTF8()
{
    static const TEncoding e(ekUtf8, CpUtf8, QStringLiteral("UTF-8"));
    return &e;
}

const TEncoding* TEncoding::Unicode()
{
    static const TEncoding e(ekUtf16LE, CpUtf16LE, QStringLiteral("UTF-16"));
    return &e;
}

const TEncoding* TEncoding::BigEndianUnicode()
{
    static const TEncoding e(ekUtf16BE, CpUtf16BE, QStringLiteral("UTF-16BE"));
    return &e;
}

const TEncoding* TEncoding::ASCII()
{
    static const TEncoding e(ekAscii, CpAscii, QStringLiteral("ASCII"));
    return &e;
}

const TEncoding* TEncoding::GetEncoding(int codePage)
{
    // CpUtf8 leads to UTF8(), not to ANSI(), although both carry that number.
    switch (codePage) {
    case CpUtf8: return UTF8();
    case CpUtf16LE: return Unicode();
    case CpUtf16BE: return BigEndianUnicode();
    case CpAscii: return ASCII();
    default: break;
    }
    // Throws for an unknown page before an entry is made for it. It must stay ahead of the lock
    // below, because FindCodePage takes the same mutex and the thread would wait for itself.
    RequireCodePage(codePage);
    static std::map<int, std::unique_ptr<TEncoding>> encodings;
    QMutexLocker lock(&CacheMutex());
    auto it = encodings.find(codePage);
    if (it == encodings.end())
        it = encodings.emplace(codePage, std::make_unique<TEncoding>(ekCodePage, codePage,
                                                                     QString::fromLatin1(IconvName(codePage)))).first;
    return it->second.get();
}

// ekAnsi is not single-byte even when the user's ANSI code page is, since its output is UTF-8.
bool TEncoding::IsSingleByte() const
{
    switch (FKind) {
    case ekAscii: return true;
    case ekCodePage: return RequireCodePage(FCodePage).SingleByte();
    default: return false;
    }
}

// ANSI, ASCII and the code pages have no mark, so GetBufferEncoding cannot recognise them from the
// bytes.
QByteArray TEncoding::GetPreamble() const
{
    switch (FKind) {
    case ekUtf8: return QByteArray("\xEF\xBB\xBF", 3);
    case ekUtf16LE: return QByteArray("\xFF\xFE", 2);
    case ekUtf16BE: return QByteArray("\xFE\xFF", 2);
    default: return QByteArray();
    }
}

QByteArray TEncoding::GetBytes(const QString& text) const
{
    switch (FKind) {
    case ekAnsi:
    case ekUtf8: return text.toUtf8();
    case ekUtf16LE: return EncodeUtf16(text, false);
    case ekUtf16BE: return EncodeUtf16(text, true);
    case ekAscii: {
        QByteArray out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
                ++i;
            out += c < 128 ? char(c) : '?';
        }
        return out;
    }
    case ekCodePage: return RequireCodePage(FCodePage).Encode(text);
    }
    return QByteArray();
}

QString TEncoding::GetString(const QByteArray& bytes) const
{
    switch (FKind) {
    case ekAnsi: {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder works only when its result is turned into a QString, so the type must be
        // spelled out here; with auto, hasError() would be asked before anything was decoded.
        QString text = decoder.decode(bytes);
        if (!decoder.hasError())
            return text;
        // The whole text is decoded again, so the two encodings are not mixed. E9 20 is broken
        // UTF-8, for example, and becomes "é" and a blank with code page 1252.
        return RequireCodePage(AnsiCodePage()).Decode(bytes);
    }
    case ekUtf8: return QString::fromUtf8(bytes);
    case ekUtf16LE: return DecodeUtf16(bytes, false);
    case ekUtf16BE: return DecodeUtf16(bytes, true);
    case ekAscii: {
        QString out(bytes.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = uchar(bytes.at(i)) < 128 ? QChar(uchar(bytes.at(i))) : QLatin1Char('?');
        return out;
    }
    case ekCodePage: return RequireCodePage(FCodePage).Decode(bytes);
    }
    return QString();
}

int TEncoding::GetBufferEncoding(const QByteArray& buffer, const TEncoding*& encoding,
                                 const TEncoding* defaultEncoding)
{
    // A null encoding asks for detection and is set on return, to the default or ANSI() when no
    // mark is found. The result is the number of bytes to skip before decoding.
    if (!encoding) {
        if (StartsWith(buffer, "\xEF\xBB\xBF", 3)) {
            encoding = UTF8();
            return 3;
        }
        if (StartsWith(buffer, "\xFF\xFE", 2)) {
            encoding = Unicode();
            return 2;
        }
        if (StartsWith(buffer, "\xFE\xFF", 2)) {
            encoding = BigEndianUnicode();
            return 2;
        }
        encoding = defaultEncoding ? defaultEncoding : ANSI();
        return 0;
    }
    // A given encoding is kept, and only its own mark is skipped: with Unicode() a buffer that
    // starts with EF BB BF returns 0.
    const QByteArray preamble = encoding->GetPreamble();
    return !preamble.isEmpty() && buffer.startsWith(preamble) ? int(preamble.size()) : 0;
}

QString ReadTextFromBytes(const QByteArray& bytes, const TEncoding* encoding, const TEncoding** detected)
{
    const TEncoding* enc = encoding;
    // Works on the local pointer; afterwards enc is not null, even if the caller passed null.
    const int skip = TEncoding::GetBufferEncoding(bytes, enc);
    if (detected)
        *detected = enc;
    return enc->GetString(skip > 0 ? bytes.mid(skip) : bytes);
}

QByteArray WriteTextToBytes(const QString& text, const TEncoding* encoding, bool withPreamble)
{
    // Null means ANSI(), which has no mark, so the output is then plain UTF-8 even with
    // withPreamble.
    const TEncoding* enc = encoding ? encoding : TEncoding::ANSI();
    QByteArray out = withPreamble ? enc->GetPreamble() : QByteArray();
    out += enc->GetBytes(text);
    return out;
}

int AnsiCodePage() { return CachedCodePage(GAnsiCodePage, "AnsiCodePage", DefaultAnsiCodePage); }

int OemCodePage() { return CachedCodePage(GOemCodePage, "OemCodePage", DefaultOemCodePage); }

// The next call of AnsiCodePage or OemCodePage reads its setting again. The cached code pages can
// stay, since they depend only on their number.
void ReloadCodePageSettings()
{
    GAnsiCodePage.store(0);
    GOemCodePage.store(0);
}

QByteArray EncodeCodePage(const QString& text, int codePage)
{
    return TEncoding::GetEncoding(codePage)->GetBytes(text);
}

// Like the overload above, but adds the number of replaced characters to unmapped, which the
// caller must initialise. The Unicode encodings leave it unchanged.
QByteArray EncodeCodePage(const QString& text, int codePage, qsizetype& unmapped)
{
    const TEncoding* enc = TEncoding::GetEncoding(codePage);
    switch (enc->Kind()) {
    case TEncoding::ekCodePage: return RequireCodePage(enc->CodePage()).Encode(text, &unmapped);
    case TEncoding::ekAscii:
        // GetBytes does not count, so this loop repeats its rule of one "?" per surrogate pair;
        // the two must stay alike for the count to match the output. "é" followed by an emoji adds
        // 2.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
                ++i;
            if (c >= 128)
                ++unmapped;
        }
        return enc->GetBytes(text);
    default:
        // The Unicode encodings hold every character.
        return enc->GetBytes(text);
    }
}

QString DecodeCodePage(const QByteArray& bytes, int codePage)
{
    return TEncoding::GetEncoding(codePage)->GetString(bytes);
}

// These four follow the code pages in the settings at the time of the call. ToAnsiCodePage
// therefore differs from TEncoding::ANSI()->GetBytes, which writes UTF-8, and may put "?" for
// characters that the page lacks.
QByteArray ToAnsiCodePage(const QString& text) { return EncodeCodePage(text, AnsiCodePage()); }
QString FromAnsiCodePage(const QByteArray& bytes) { return DecodeCodePage(bytes, AnsiCodePage()); }
QByteArray ToOemCodePage(const QString& text) { return EncodeCodePage(text, OemCodePage()); }
QString FromOemCodePage(const QByteArray& bytes) { return DecodeCodePage(bytes, OemCodePage()); }

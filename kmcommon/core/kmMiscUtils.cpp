/*
 * Small free functions, grouped by subject, that mostly work only from their arguments and the
 * system. The one state kept between calls is the cached scramble key, which the scramble
 * functions fetch through ScrambleKey. DetectStreamContent tries the two fixed report headers
 * first and then hands a short peeked text to the Pascal tokenizer, whose first tokens decide the
 * kind. Mail goes to the desktop's mail tool when that can be started and otherwise becomes a
 * mailto: link; both ways encode the address with the same helper.
 */
#include "kmMiscUtils.h"

#include "kmParserBase.h"
#include "kmPascalParser.h"
#include "kmReportHeaders.h"
#include "kmRtl.h"
#include "kmRtlCodecs.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QIODevice>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unistd.h>

namespace {

constexpr int DefaultScrambleKey = 107;
// -1 lies outside the valid keys 0..255 and means that the setting has yet to be read.
std::atomic<int> GScrambleKey{-1};

// The next part of a dotted text: the text up to the first "." (or all of it), removed from
// Rest together with its dot.
QString CutVersionPart(QString& Rest)
{
    // "1.10.3" gives "1" and leaves "10.3"; ".5" gives an empty part and leaves "5". An empty Rest
    // gives an empty part, which CompareVersions relies on once the second text has run out.
    const qsizetype dot = Rest.indexOf(u'.');
    if (dot < 0) {
        QString part = Rest;
        Rest.clear();
        return part;
    }
    QString part = Rest.left(dot);
    Rest.remove(0, dot + 1);
    return part;
}

// One character of the scramble: the low byte transformed, the high byte kept.
char16_t ScrambleUnit(char16_t C, qsizetype Length, qsizetype Position, quint8 Key)
{
    // Unsigned arithmetic may wrap below zero, but the final mask still gives the value mod 256.
    // With key 107, "A" (65) at position 1 of 3 gives 107 - 65 + 3 - 1 = 44, and 44 gives 107 - 44
    // + 3 - 1 = 65 again.
    const unsigned low = (unsigned(Key) - (C & 0xFFu) + unsigned(Length & 0xFF) -
                          unsigned(Position & 0xFF)) & 0xFFu;
    return char16_t((C & 0xFF00u) | low);
}

bool TextIs(const TPascalToken& Token, const char* Text)
{
    return Token.TokenString.compare(QLatin1String(Text), Qt::CaseInsensitive) == 0;
}

bool TextBegins(const TPascalToken& Token, const char* Text)
{
    return Token.TokenString.startsWith(QLatin1String(Text), Qt::CaseInsensitive);
}

// Up to 30 characters of text at the stream's position. A UTF-8 or UTF-16 byte-order mark
// selects the encoding and is skipped; otherwise the bytes are 8-bit text in the system code
// page.
QString StreamHeadText(QIODevice* Stream)
{
    constexpr int MaxChars = 30;
    // Room for the longest mark (3 bytes) and 30 characters of two bytes each. Peeking leaves the
    // stream where it was.
    const QByteArray head = Stream->peek(3 + 2 * MaxChars);
    const TEncoding* encoding = nullptr;
    const int mark = TEncoding::GetBufferEncoding(head, encoding);
    if (mark == 0)
        return kmDecodeAnsiBytes(head.constData(), int(qMin<qsizetype>(head.size(), MaxChars)));
    const bool wide = encoding->Kind() == TEncoding::ekUtf16LE ||
                      encoding->Kind() == TEncoding::ekUtf16BE;
    // Only UTF-16 needs its own decoder. UTF-8 text is read as 8-bit text, which is enough because
    // the words looked for are plain ASCII.
    const QByteArray body = head.mid(mark, wide ? 2 * MaxChars : MaxChars);
    return wide ? encoding->GetString(body) : kmDecodeAnsiBytes(body.constData(), int(body.size()));
}

TStreamContentKind ContentOfText(const QString& Text)
{
    // An opening brace at the very start is a token of its own: read as the start of a
    // comment it would swallow the RTF control words.
    TPascalTokens tokens;
    if (Text.startsWith(u'{')) {
        TPascalToken brace;
        brace.TokenString = QStringLiteral("{");
        brace.TokenType = u'{';
        tokens << brace << TokenizePascal(Text.mid(1), true, true, false);
    } else {
        tokens = TokenizePascal(Text, true, true, false);
    }
    // The tests below read three tokens without checking again, so shorter texts end here, even
    // those that open with a brace.
    if (tokens.size() < 3)
        return sckUnknown;
    const TPascalToken& t0 = tokens.at(0);
    const TPascalToken& t1 = tokens.at(1);
    const TPascalToken& t2 = tokens.at(2);
    if (TextIs(t0, "object") && TextIs(t1, "tkmreport"))
        return sckTextReport;
    if (t0.TokenString == u"<" && t1.TokenString == u"?" && TextIs(t2, "xml"))
        return sckXML;
    // "<" and "!" must touch. This is the one test that needs a fourth token, hence its own size
    // check before at(3).
    if (t0.TokenString == u"<" && t1.TokenString == u"!" && t1.BlanksBeforeToken.isEmpty() &&
        tokens.size() >= 4 && TextIs(t2, "doctype") && TextIs(tokens.at(3), "html"))
        return sckHTML;
    if (t0.TokenString == u"{") {
        // "\rtf1" reads as the escape "\r" followed by "tf1"; "\RTF1" as "\" and "RTF1".
        const bool rtf = (t1.TokenString == u"\\" && TextBegins(t2, "rtf")) ||
                         (t1.TokenType == TkmPascalParser::tkEscape && TextIs(t1, "\\r") &&
                          t2.BlanksBeforeToken.isEmpty() && TextBegins(t2, "tf"));
        return rtf ? sckRTF : sckBraceText;
    }
    return sckUnknown;
}

QByteArray MailToAddress(const QString& Address)
{
    // "@" and "," stay as they are, so a comma-separated list of recipients remains a list. Other
    // reserved characters are escaped: "a?b" becomes "a%3Fb" and cannot open the field part of the
    // link.
    return "mailto:" + QUrl::toPercentEncoding(Address, "@,");
}

QStringList MailClientArguments(const QString& Address, const QString& Copy,
                                const QString& Subject, const QString& Body,
                                const QString& FileName)
{
    // An empty value drops its option too, so that no option is left to take the following
    // argument as its value.
    QStringList args{QStringLiteral("--utf8")};
    if (!Copy.isEmpty())
        args << QStringLiteral("--cc") << Copy;
    if (!Subject.isEmpty())
        args << QStringLiteral("--subject") << Subject;
    if (!Body.isEmpty())
        args << QStringLiteral("--body") << Body;
    if (!FileName.isEmpty())
        args << QStringLiteral("--attach") << FileName;
    // The address goes as a mailto: link, so that a text beginning with "-" is never taken
    // for an option.
    if (!Address.isEmpty())
        args << QString::fromLatin1(MailToAddress(Address));
    return args;
}

} // namespace

// --- Version texts ---------------------------------------------------------------------------

void ParseVersion(const QString& S, qint32& Major, qint32& Minor, qint32& Release, qint32& Build)
{
    // The defaults come first because a part that fails to parse leaves its value alone: "2.5.x.7"
    // gives 2, 5, 0 and 7.
    Major = 1;
    Minor = 0;
    Release = 0;
    Build = 0;
    qint32* values[] = {&Major, &Minor, &Release, &Build};
    QString rest = S;
    int turn = 0;
    // At most three parts are cut here, so turn never exceeds 3 and stays a valid index for the
    // last value below. A rest that still holds a dot, such as "4.5" from "1.2.3.4.5", is not
    // stored.
    while (turn < 3 && rest.contains(u'.')) {
        TryStrToInt(CutVersionPart(rest), *values[turn]);
        ++turn;
    }
    if (turn > 0 && !rest.isEmpty() && !rest.contains(u'.'))
        TryStrToInt(rest, *values[turn]);
}

int CompareVersions(const QString& V1, const QString& V2)
{
    QString rest1 = V1;
    QString rest2 = V2;
    while (!rest1.isEmpty()) {
        // Both texts lose a part before any test, so passing over a pair keeps the positions
        // aligned. For "1.10" and "1.9" the first pair is equal and 10 > 9 then gives 1.
        const QString part1 = CutVersionPart(rest1);
        const QString part2 = CutVersionPart(rest2);
        qint32 n1 = 0;
        qint32 n2 = 0;
        if (part1.isEmpty() || part2.isEmpty() || !TryStrToInt(part1, n1) || !TryStrToInt(part2, n2))
            continue;
        if (n1 > n2)
            return 1;
        if (n1 < n2)
            return -1;
    }
    return 0;
}

qint32 GetMajorVersion(const QString& S)
{
    const qsizetype dot = S.indexOf(u'.');
    // Covers both -1 (no dot) and 0 (dot first), so StrToInt gets at least one character.
    if (dot <= 0)
        return 0;
    return StrToInt(S.left(dot));
}

// --- Text scramble ---------------------------------------------------------------------------

quint8 ScrambleKey()
{
    // Work goes on with this local copy, so a reload in another thread cannot turn the returned
    // key into -1.
    int key = GScrambleKey.load();
    if (key < 0) {
        QSettings settings(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
        settings.beginGroup(QStringLiteral("Settings"));
        bool ok = false;
        key = settings.value(QStringLiteral("ScrambleKey"), DefaultScrambleKey).toInt(&ok);
        // Without the range check the cast to quint8 would silently change the key: 300 would
        // become 44.
        if (!ok || key < 0 || key > 255)
            key = DefaultScrambleKey;
        GScrambleKey.store(key);
    }
    return quint8(key);
}

void ReloadScrambleKeySetting() { GScrambleKey.store(-1); }

QString ScrambleString(const QString& S)
{
    // Fetched once per text, so that a reload in between cannot mix two keys within one result.
    const quint8 key = ScrambleKey();
    QString result(S.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < S.size(); ++i)
        result[i] = QChar(ScrambleUnit(S.at(i).unicode(), S.size(), i + 1, key));
    return result;
}

// The same call undoes itself because length and positions are equal in both passes: K - (K - c +
// L - i) + L - i = c.
QString UnscrambleString(const QString& S) { return ScrambleString(S); }

QByteArray UnscrambleAnsiString(const QByteArray& S)
{
    const quint8 key = ScrambleKey();
    QByteArray result(S.size(), Qt::Uninitialized);
    // The high byte is 0 here, so the cast back to char drops nothing.
    for (qsizetype i = 0; i < S.size(); ++i)
        result[i] = char(ScrambleUnit(quint8(S.at(i)), S.size(), i + 1, key));
    return result;
}

// --- Streams ---------------------------------------------------------------------------------

TStreamContentKind DetectStreamContent(QIODevice* Stream)
{
    try {
        if (!Stream || !Stream->isReadable())
            return sckUnknown;
        const qint64 size = Stream->isSequential() ? Stream->bytesAvailable() : Stream->size();
        if (size < 10)
            return sckUnknown;
        // Both header checks only peek, so each following test starts at the same position.
        if (IsBinaryReportStream(Stream))
            return sckBinaryReport;
        if (IsStaticReportStream(Stream))
            return sckStaticReport;
        return ContentOfText(StreamHeadText(Stream));
    } catch (const std::exception&) {
        return sckUnknown;
    }
}

QString StreamToHex(QIODevice* Stream)
{
    if (!Stream || !Stream->isReadable())
        return {};
    // A sequential device cannot be rewound, so only the bytes available now are shown, and
    // peeking keeps them readable.
    if (Stream->isSequential())
        return QString::fromLatin1(Stream->peek(Stream->bytesAvailable()).toHex().toUpper());
    const qint64 position = Stream->pos();
    Stream->seek(0);
    const QByteArray bytes = Stream->readAll();
    Stream->seek(position);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// --- Processes, mail, clipboard, memory ------------------------------------------------------

void RunAndWait(const QString& Program, const QStringList& Arguments)
{
    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    // A program that reads its input meets the end at once instead of waiting for a keyboard.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Its own process group: signals meant for this program's terminal do not reach it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    // -1 means no time limit, so false stands for a failed start and not for a slow one.
    if (!process.waitForStarted(-1))
        throw EOSError(process.errorString());
    // The exit code is not looked at; only a failed start raises.
    process.waitForFinished(-1);
}

QString GetDefaultMailClient()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

QUrl MailToUrl(const QString& Address, const QString& Copy, const QString& Subject,
               const QString& Body, const QString& FileName)
{
    QByteArray text = MailToAddress(Address);
    // The first field opens with "?" and later ones with "&", whichever field comes first. With no
    // address, copy, body or file, the subject "a&b" gives "mailto:?subject=a%26b&body=&file=".
    QByteArray separator = "?";
    auto field = [&](const char* Name, const QString& Value) {
        text += separator + Name + '=' + QUrl::toPercentEncoding(Value);
        separator = "&";
    };
    if (!Copy.isEmpty())
        field("cc", Copy);
    field("subject", Subject);
    field("body", Body);
    field("file", FileName);
    // The text is already percent-encoded, so it is parsed as such and not encoded a second time.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

bool OpenMailToLink(const QString& Address, const QString& Subject, const QString& Body,
                    const QString& FileName)
{
    return QDesktopServices::openUrl(MailToUrl(Address, QString(), Subject, Body, FileName));
}

bool SendFileByMail(const QString& Address, const QString& Subject, const QString& Body,
                    const QString& FileName)
{
    return SendFileByMail(Address, QString(), Subject, Body, FileName);
}

bool SendFileByMail(const QString& Address, const QString& Copy, const QString& Subject,
                    const QString& Body, const QString& FileName)
{
    const QString client = GetDefaultMailClient();
    // True means that the tool was started, not that a message was sent. If the start fails,
    // control falls through to the link, which is built here because OpenMailToLink takes no Copy.
    if (!client.isEmpty() &&
        QProcess::startDetached(client, MailClientArguments(Address, Copy, Subject, Body, FileName)))
        return true;
    return QDesktopServices::openUrl(MailToUrl(Address, Copy, Subject, Body, FileName));
}

void CopyStringsToClipboard(const QStringList& Strings)
{
    // The cast gives null without an application object or with a console one; the clipboard needs
    // a QGuiApplication.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (Strings.isEmpty() || !app)
        return;
    QString text;
    for (const QString& line : Strings)
        text += line + QStringLiteral("\r\n");
    QGuiApplication::clipboard()->setText(text);
}

bool GetPhysicalMemory(qint64& Total, qint64& Available)
{
    // The results hold the failure values until both figures are known, so a caller never sees
    // only one of them filled.
    Total = -1;
    Available = -1;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return false;
    qint64 total = -1;
    qint64 available = -1;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        // simplified() folds the column padding into single blanks, so the number is always field
        // 1. The figures are in KiB: 16384 becomes 16777216 bytes.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const qint64 kib = fields.at(1).toLongLong(&ok);
        if (!ok)
            continue;
        if (fields.at(0) == "MemTotal:")
            total = kib * 1024;
        else if (fields.at(0) == "MemAvailable:")
            available = kib * 1024;
    }
    if (total < 0 || available < 0)
        return false;
    Total = total;
    Available = available;
    return true;
}

// --- Time and numbers ------------------------------------------------------------------------

quint32 GetTickCount()
{
    using namespace std::chrono;
    // The steady clock ignores changes of the system time. The cast keeps the low 32 bits, which
    // wrap after about 49.7 days.
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QString MsToTimeStr(quint32 Milliseconds)
{
    quint32 seconds = Milliseconds / 1000;
    const quint32 rest = Milliseconds % 1000;
    // Exactly half a second rounds up only from an odd second: 1500 gives 2, and 2500 gives 2 as
    // well.
    if (rest > 500 || (rest == 500 && (seconds & 1)))
        ++seconds;
    const QChar separator = UserFormatSettings().TimeSeparator;
    // 3725000 ms are 3725 seconds: 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "1:02:05" with
    // ":" as separator.
    return QString::number(seconds / 3600) + separator +
           QStringLiteral("%1").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')) + separator +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Unsigned subtraction stays right when the counter has wrapped once: from 4294967000 to 704 it
// gives 1000 ms.
QString ElapsedTimeStr(quint32 StartTick) { return MsToTimeStr(GetTickCount() - StartTick); }

qint64 GetMin(qint64 A, qint64 B) { return A < B ? A : B; }

qint64 GetMax(qint64 A, qint64 B) { return A > B ? A : B; }

void SwapInt(qint32& A, qint32& B) { std::swap(A, B); }

float MulDivFloat(float A, float B, float C)
{
    if (C == 0.0f)
        throw EZeroDivide();
    // The product of two floats always fits a double, so 1e30 * 1e30 / 1e30 gives about 1e30 where
    // float arithmetic would overflow.
    return float(double(A) * double(B) / double(C));
}

float PixelsToInches(qint32 Pixels)
{
    double dpi = 96.0;
    // The screen is asked for only when a graphical application exists; console programs keep 96.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dpi = screen->logicalDotsPerInch();
    }
    return float(Pixels / dpi);
}

QString StripClassPrefix(const QString& ClassName)
{
    if (ClassName.size() <= 1)
        return ClassName;
    // Must come before the test for a single "T", or "TkmMemo" would become "kmMemo" instead of
    // "Memo". "Tkm" alone is too short for this rule and gives "km".
    if (ClassName.size() > 3 && ClassName.startsWith(QLatin1String("tkm"), Qt::CaseInsensitive))
        return ClassName.mid(3);
    if (ClassName.startsWith(u'T') || ClassName.startsWith(u't'))
        return ClassName.mid(1);
    return ClassName;
}

QString ValueAfterEquals(const QString& S)
{
    // Only the first "=" splits: "a=b=c" gives "b=c". "a=" gives an empty text, just as a missing
    // "=" does.
    const qsizetype equals = S.indexOf(u'=');
    return equals < 0 ? QString() : S.mid(equals + 1);
}

bool IsAllowedLinkAddress(const QString& Address)
{
    const QUrl Url(Address.trimmed(), QUrl::TolerantMode);
    if (!Url.isValid())
        return false;
    // A relative name has an empty scheme and is therefore refused here; IsAllowedLinkTarget
    // decides about those.
    const QString Scheme = Url.scheme().toLower();
    return Scheme == QLatin1String("http") || Scheme == QLatin1String("https") ||
           Scheme == QLatin1String("mailto") || Scheme == QLatin1String("file");
}

bool IsAllowedLinkTarget(const QString& Target)
{
    // Full addresses must be tried first, because the rule against ":" below would refuse them.
    if (IsAllowedLinkAddress(Target))
        return true;
    const QString T = Target.trimmed();
    // The ":" test refuses every other scheme and drive letters such as "C:", and the slash test
    // also covers "//host/x". "pages/2.html" passes.
    if (T.isEmpty() || T.startsWith(u'/') || T.startsWith(u'\\') || T.contains(u':'))
        return false;
    return std::none_of(T.begin(), T.end(), [](QChar C) { return C.unicode() < 32 || C.unicode() == 127; });
}

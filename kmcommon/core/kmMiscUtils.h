#pragma once
// Helpers that belong to no one subsystem: dotted version texts, the reversible text scramble
// of stored passwords and locks, recognising what a stream holds, starting a program and
// waiting for it, composing a mail, the clipboard, physical memory, elapsed times and a few
// numeric helpers.
#include "kmComponentStreams.h"
#include "kmException.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QIODevice;

// A program could not be started; the message is the system's reason.
class EOSError : public Exception {
public:
    using Exception::Exception;
};

// --- Version texts ---------------------------------------------------------------------------

// Up to four dot-separated numbers: major, minor, release, build. Major starts at 1, the others
// at 0. Each of the first three parts that ends with a "." is stored in turn; a part that is no
// integer leaves its value as it was. A last part without a further "." is stored as the next
// value, so a text without any "." changes nothing and a fifth part is ignored.
void ParseVersion(const QString& S, qint32& Major, qint32& Minor, qint32& Release, qint32& Build);
// 1 when V1 is newer, -1 when older, 0 when equal, comparing part by part as numbers (1.10 is
// newer than 1.9). Parts that are empty or no integers are passed over, and parts that only
// one text has are ignored (1.2 equals 1.2.3). Never raises.
int CompareVersions(const QString& V1, const QString& V2);
// The number before the first "."; 0 when S has no "." or begins with it. Raises
// EConvertError when that part is no integer.
qint32 GetMajorVersion(const QString& S);

// --- Text scramble ---------------------------------------------------------------------------
//
// The character at position i (from 1) of a text of length L gets the low byte
// (K - c + L - i) mod 256, where c is its own low byte and K the scramble key; its high byte
// stays as it is. Applying the transform twice gives the text back, so scrambling and
// unscrambling are one operation; the length never changes, and texts of characters up to 255
// stay within 0..255. Every character survives the round trip, also those beyond 255.
//
// This is obfuscation, not protection: anyone with the program can reverse it.

// The scramble key K: the value "ScrambleKey" (0..255) of the "Settings" section of the
// program's settings, by default 107. Read once; texts scrambled under one key are only read
// back under the same key.
quint8 ScrambleKey();
void ReloadScrambleKeySetting();

QString ScrambleString(const QString& S);
QString UnscrambleString(const QString& S);
// The same transform over 8-bit text (the passwords of old prepared report headers).
QByteArray UnscrambleAnsiString(const QByteArray& S);

// --- Streams ---------------------------------------------------------------------------------

// What DetectStreamContent found at the start of a stream.
enum TStreamContentKind : quint8 {
    sckUnknown = 0,
    sckXML = 1,
    sckHTML = 2,
    sckBraceText = 3,    // begins with "{" and is no RTF (JSON, for instance)
    sckRTF = 4,
    sckTextReport = 5,   // a report template in text form
    sckBinaryReport = 6, // a report template in binary form
    sckStaticReport = 7, // a prepared report
};

// What the stream holds from its current position: a binary or prepared report by their
// headers; otherwise the first tokens of up to 30 bytes of text tell a report template in
// text form ("object TKMReport"), an XML declaration, an HTML document type, an RTF document
// or other text in braces. A UTF-8 or UTF-16 byte-order mark before the text is skipped.
// Streams of fewer than 10 bytes, errors and anything else give sckUnknown. The position is
// the same afterwards.
TStreamContentKind DetectStreamContent(QIODevice* Stream);
// A component to and from its text form ("object ... end"): ComponentToDfmText and
// DfmTextToComponent of the component streamer (kmComponentStreams.h), available through this
// unit.

// The whole content of the stream from its first byte, two upper-case hexadecimal digits per
// byte; the position is the same afterwards.
QString StreamToHex(QIODevice* Stream);

// --- Processes, mail, clipboard, memory ------------------------------------------------------

// Starts Program with Arguments (each handed over as it is, no shell reads them) in a process
// group of its own, its input empty, and waits without time limit until it ends. Raises
// EOSError with the system's reason when it cannot be started.
void RunAndWait(const QString& Program, const QStringList& Arguments);

// The desktop's tool that opens a new message in the user's mail program, with attachments
// ("xdg-email" on the search path); empty when there is none.
QString GetDefaultMailClient();
// The "mailto:" link of a message: the address, then the fields subject, body and file (and cc
// when Copy is given), each value percent-encoded so that no text can add or change fields.
QUrl MailToUrl(const QString& Address, const QString& Copy, const QString& Subject,
               const QString& Body, const QString& FileName);
// Whether a link address taken from a document may become a live link in an exported file:
// http, https, mailto and file addresses (letter case ignored, blanks around trimmed).
bool IsAllowedLinkAddress(const QString& Address);
// Whether a link target may be written into an exported file as a live link: an allowed link
// address (IsAllowedLinkAddress) or a plain relative file name (no scheme, no ":" at all, not
// beginning with a slash or backslash, no control characters, which browsers drop from
// addresses).
bool IsAllowedLinkTarget(const QString& Target);
// Opens MailToUrl through the desktop's handler of mailto: links. False when none took it.
bool OpenMailToLink(const QString& Address, const QString& Subject, const QString& Body,
                    const QString& FileName);
// A new message with FileName attached, through GetDefaultMailClient when there is one
// (started without waiting, every value one argument), else through OpenMailToLink. False when
// neither could be started.
bool SendFileByMail(const QString& Address, const QString& Subject, const QString& Body,
                    const QString& FileName);
bool SendFileByMail(const QString& Address, const QString& Copy, const QString& Subject,
                    const QString& Body, const QString& FileName);

// Puts the lines, each followed by CR LF, on the clipboard as text. An empty list, or a
// program without a graphical session, leaves the clipboard alone.
void CopyStringsToClipboard(const QStringList& Strings);

// Total and available physical memory in bytes; both -1 and false when they cannot be read.
bool GetPhysicalMemory(qint64& Total, qint64& Available);

// --- Time and numbers ------------------------------------------------------------------------

// Milliseconds since the system started, wrapping around after 2^32.
quint32 GetTickCount();
// The milliseconds rounded to whole seconds (halves to the even second) as hours (not limited
// to 24, no leading zero), minutes and seconds (two digits each), separated by the user's time
// separator.
QString MsToTimeStr(quint32 Milliseconds);
// MsToTimeStr of the time since StartTick (a value of GetTickCount).
QString ElapsedTimeStr(quint32 StartTick);

qint64 GetMin(qint64 A, qint64 B);
qint64 GetMax(qint64 A, qint64 B);
void SwapInt(qint32& A, qint32& B);
// A * B / C computed in double precision. Raises EZeroDivide when C is 0.
float MulDivFloat(float A, float B, float C);
// Pixels divided by the screen's logical pixels per inch (96 without a screen).
float PixelsToInches(qint32 Pixels);

// ClassName without "Tkm" (any letter case) when it is longer than three characters and begins
// with it, else without a first "T" or "t"; one character or none stays as it is.
QString StripClassPrefix(const QString& ClassName);
// The text after the first "=" of S; empty when S holds none.
QString ValueAfterEquals(const QString& S);

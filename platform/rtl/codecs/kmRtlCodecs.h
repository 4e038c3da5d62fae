#pragma once
// Text encodings: UTF-8 and UTF-16 (both byte orders) with their byte-order marks, detection of
// a mark at the start of a buffer, and code pages through iconv.
//
// "ANSI", the system code page of text files, is UTF-8 without a mark on this system; bytes
// that are no valid UTF-8 (a file written by an 8-bit program) are read in the code page of
// the AnsiCodePage setting instead, so that no character is lost. Formats that need a
// single-byte code page (DBF, XLS, RTF, SYLK, PDF standard fonts) use AnsiCodePage() and
// OemCodePage() (settings "AnsiCodePage", default 1252, and "OemCodePage", default 437, in the
// "Settings" section of the program's settings). A character that a code page lacks becomes
// "?"; a byte that a code page leaves undefined reads as the character of the same number.
#include "kmRtlErrors.h"

#include <QByteArray>
#include <QString>

// A code page that cannot be used.
class EEncodingError : public ERtlError {
public:
    using ERtlError::ERtlError;
};

class TEncoding {
public:
    enum TKind { ekAnsi, ekUtf8, ekUtf16LE, ekUtf16BE, ekAscii, ekCodePage };

    // Shared instances, never freed; compare them by address.
    static const TEncoding* ANSI();
    static const TEncoding* Default() { return ANSI(); }
    static const TEncoding* UTF8();
    static const TEncoding* Unicode();            // UTF-16 little-endian
    static const TEncoding* BigEndianUnicode();   // UTF-16 big-endian
    static const TEncoding* ASCII();              // 7 bits; other characters and bytes are "?"
    // 65001 UTF-8, 1200 and 1201 UTF-16, 20127 ASCII, any other number a code page of iconv
    // (1250..1258, 437, 850, 866, 874, 932, 936, 949, 950, 28591.. ISO-8859, 20866 KOI8-R ...).
    // Raises EEncodingError for a code page that iconv does not know.
    static const TEncoding* GetEncoding(int codePage);

    TKind Kind() const { return FKind; }
    int CodePage() const { return FCodePage; }
    QString EncodingName() const { return FName; }
    bool IsSingleByte() const;
    QByteArray GetPreamble() const;   // EF BB BF, FF FE, FE FF, or nothing
    QByteArray GetBytes(const QString& text) const;
    QString GetString(const QByteArray& bytes) const;

    // The encoding of a buffer's byte-order mark. Without an encoding given (Encoding null),
    // a UTF-8, UTF-16 LE or UTF-16 BE mark selects that encoding and the mark's length is
    // returned; no mark selects DefaultEncoding (ANSI when null) and returns 0. With an
    // encoding given, returns the length of its mark when the buffer begins with it, else 0.
    static int GetBufferEncoding(const QByteArray& buffer, const TEncoding*& encoding,
                                 const TEncoding* defaultEncoding = nullptr);

    TEncoding(TKind kind, int codePage, const QString& name);

private:
    TKind FKind;
    int FCodePage;
    QString FName;
};

// The whole text of a buffer: with Encoding null the byte-order mark decides (ANSI without
// one); with an encoding given, its mark is skipped when present. Detected receives the
// encoding used.
QString ReadTextFromBytes(const QByteArray& bytes, const TEncoding* encoding = nullptr,
                          const TEncoding** detected = nullptr);
// The bytes of a text in an encoding (ANSI when null), its byte-order mark first when asked
// and the encoding has one.
QByteArray WriteTextToBytes(const QString& text, const TEncoding* encoding, bool withPreamble);

// The code pages of the settings (read once; ReloadCodePageSettings reads them again). A value
// that is no usable code page gives the default.
int AnsiCodePage();
int OemCodePage();
void ReloadCodePageSettings();

// Conversions in an explicit code page; unmappable characters become "?". Raise
// EEncodingError for a code page that iconv does not know.
QByteArray EncodeCodePage(const QString& text, int codePage);
// The same, adding to Unmapped the number of characters that became "?" because the code page
// lacks them.
QByteArray EncodeCodePage(const QString& text, int codePage, qsizetype& unmapped);
QString DecodeCodePage(const QByteArray& bytes, int codePage);
QByteArray ToAnsiCodePage(const QString& text);
QString FromAnsiCodePage(const QByteArray& bytes);
QByteArray ToOemCodePage(const QString& text);
QString FromOemCodePage(const QByteArray& bytes);

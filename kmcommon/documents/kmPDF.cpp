// The document frame: the buffered writer, object numbering, catalog, info dictionary, pages
// with their content streams and drawing operators, link annotations, page tree,
// cross-reference table and trailer.
#include "kmPDF.h"

#include "kmException.h"
#include "kmMiscUtils.h"
#include "kmRtlDateFormat.h"
#include "kmRtlSettings.h"
#include "kmSerialWorker.h"

#include <QBuffer>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// A short write counts as a failure too; a length of zero or less writes nothing.
void WriteOrFail(QIODevice* Dest, const char* Data, qint64 Len)
{
    if (Len > 0 && Dest->write(Data, Len) != Len)
        throw Exception(QStringLiteral("Error writing the PDF document: %1").arg(Dest->errorString()));
}

} // namespace

// --- TkmPdfWriter ------------------------------------------------------------------------

TkmPdfWriter::TkmPdfWriter(QIODevice* DestStream)
    : FDestStream(DestStream), FDestStreamPosition(DestStream ? DestStream->pos() : 0)
{
}

// Does not flush: bytes still in MemoryBuffer are lost unless Save was called before.
TkmPdfWriter::~TkmPdfWriter() = default;

void TkmPdfWriter::WriteLine(const QByteArray& Text)
{
    Write(Text.constData(), Text.size());
    Write("\r\n", 2);
}

void TkmPdfWriter::Write(const char* Data, qint64 Len)
{
    if (Len <= 0)
        return;
    // What fits is only copied. Anything else first empties the buffer, to keep the order of the
    // bytes, and then goes to the stream directly, so a block may be larger than the buffer.
    if (Len < BufferSize - B) {
        std::memcpy(MemoryBuffer + B, Data, size_t(Len));
        B += int(Len);
        return;
    }
    Save();
    WriteOrFail(FDestStream, Data, Len);
    FDestStreamPosition += Len;
}

void TkmPdfWriter::WriteRGB(const uchar* P, int PInc, int Count)
{
    for (int I = 0; I < Count; ++I) {
        // A pixel takes three bytes, so at least four free ones are required before it is stored.
        // The source holds blue, green, red and the output is red, green, blue; PInc is the
        // distance between source pixels, which lets a fourth byte be skipped.
        if (B > BufferSize - 4)
            Save();
        MemoryBuffer[B++] = char(P[2]);
        MemoryBuffer[B++] = char(P[1]);
        MemoryBuffer[B++] = char(P[0]);
        P += PInc;
    }
}

void TkmPdfWriter::Save()
{
    WriteOrFail(FDestStream, MemoryBuffer, B);
    FDestStreamPosition += B;
    B = 0;
}

// --- Numbers, names and strings ------------------------------------------------------------

namespace {

// Hundredths N as "[-]digits.dd", or with Trim "[-]digits[.d[d]]" without trailing zeros,
// built in place at the end of Buf (32 bytes); returns where the text starts.
char* HundredthsChars(qint64 N, bool Trim, char* Buf)
{
    char* End = Buf + 32;
    char* P = End;
    const bool Negative = N < 0;
    if (Negative)
        N = -N;
    // The text is built from its last digit backwards. N = 1250 gives "12.50", or with Trim
    // "12.5"; 1205 keeps both digits as "12.05", and 1200 with Trim becomes "12".
    const int Fraction = int(N % 100);
    qint64 Whole = N / 100;
    if (!Trim || Fraction != 0) {
        if (!Trim || Fraction % 10 != 0)
            *--P = char('0' + Fraction % 10);
        *--P = char('0' + Fraction / 10);
        *--P = '.';
    }
    // Runs at least once, so that values below one get their leading zero: -5 gives "-0.05".
    do {
        *--P = char('0' + Whole % 10);
        Whole /= 10;
    } while (Whole > 0);
    if (Negative)
        *--P = '-';
    return P;
}

// Content streams hold several of these for every object.
QByteArray HundredthsText(qint64 N, bool Trim)
{
    char Buf[32];
    const char* P = HundredthsChars(N, Trim, Buf);
    return QByteArray(P, qsizetype(Buf + sizeof Buf - P));
}

// Rounds halves away from zero, so 0.125 gives 13 and -0.125 gives -13. Infinities and NaN become
// 0, and the clamp keeps the result at 16 digits at most, which fits both qint64 and the 32-byte
// buffers.
qint64 Fixed2Hundredths(double X)
{
    if (!std::isfinite(X))
        X = 0;
    X = std::clamp(X, -1e13, 1e13);
    return qint64(std::round(X * 100));
}

} // namespace

QByteArray TkmPDFDocument::PdfFixed2(double X)
{
    return HundredthsText(Fixed2Hundredths(X), false);
}

void TkmPdfWriter::WriteFixed2(double X)
{
    char Buf[32];
    const char* P = HundredthsChars(Fixed2Hundredths(X), false, Buf);
    Write(P, qint64(Buf + sizeof Buf - P));
}

QByteArray TkmPDFDocument::PdfNumberText(double X)
{
    if (!std::isfinite(X))
        X = 0;
    // Halves are rounded upwards here, unlike in Fixed2Hundredths: -0.125 gives -12 and so
    // "-0.12", not "-0.13".
    return HundredthsText(qint64(std::floor(std::clamp(X, -1e13, 1e13) * 100 + 0.5)), true);
}

// Gives the three components from 0 to 1, without the operator: pure red becomes "1 0 0", and a
// component of 128 becomes 128 / 255 = 0.50196, so "0.5". The last result is kept per thread,
// which needs no lock.
QByteArray TkmPDFDocument::ColorToPdfRGB(TColor Value)
{
    // Pages repeat a few colours over and over.
    thread_local TColor LastValue = kmGdiColor::clNone;
    thread_local QByteArray LastText;
    // The check for an empty text matters on the first call, when LastValue is already clNone but
    // no text has been made for it.
    if (Value == LastValue && !LastText.isEmpty())
        return LastText;
    const QColor C = kmGdiColor::ToQColor(Value);
    LastText = PdfNumberText(C.red() / 255.0) + ' ' + PdfNumberText(C.green() / 255.0) + ' ' +
               PdfNumberText(C.blue() / 255.0);
    LastValue = Value;
    return LastText;
}

// Brackets and backslashes would otherwise end or alter a literal string, and a raw line break
// could be read back as a different one. Other bytes pass unchanged, and the caller adds the
// enclosing brackets.
void TkmPDFDocument::AppendEscapedText(QByteArray& Out, const QByteArray& S)
{
    for (char C : S) {
        switch (C) {
        case '\\': Out.append("\\\\"); break;
        case '(': Out.append("\\("); break;
        case ')': Out.append("\\)"); break;
        case '\t': Out.append("\\t"); break;
        case '\r': Out.append("\\r"); break;
        case '\n': Out.append("\\n"); break;
        default: Out.append(C);
        }
    }
}

QByteArray TkmPDFDocument::EscapeText(const QByteArray& S)
{
    QByteArray Out;
    Out.reserve(S.size() + 8);
    AppendEscapedText(Out, S);
    return Out;
}

// Printable ASCII becomes a literal string, and an empty text "()". One character outside 0x20 to
// 0x7E turns the whole text into hexadecimal UTF-16, high byte first, behind the byte order mark
// FEFF.
QByteArray TkmPDFDocument::PdfTextString(const QString& Text)
{
    bool Plain = true;
    for (QChar C : Text)
        if (C.unicode() < 0x20 || C.unicode() > 0x7E) {
            Plain = false;
            break;
        }
    if (Plain)
        return '(' + EscapeText(Text.toLatin1()) + ')';
    // Setting bit 16 forces five hex digits, of which mid(1) drops the first, so leading zeros
    // survive: 0xE9 becomes 100E9 and then 00E9. A surrogate pair is written as its two units.
    QByteArray Hex("<FEFF");
    for (QChar C : Text)
        Hex.append(QByteArray::number(C.unicode() | 0x10000, 16).mid(1).toUpper());
    return Hex + '>';
}

// Returns the name without the leading slash, which the callers add. A blank becomes "#20", so "My
// Font" gives "My#20Font"; a non-ASCII character gives one such group for each of its UTF-8 bytes.
QByteArray TkmPDFDocument::PdfName(const QString& Name)
{
    const QByteArray Utf8 = Name.toUtf8();
    QByteArray Out;
    for (char Ch : Utf8) {
        const uchar C = uchar(Ch);
        // The test for C <= 32 must come first: strchr would find a zero byte at the end of its
        // list. The byte is unsigned, so that values from 128 up reach the second test.
        if (C <= 32 || C >= 127 || std::strchr("#()<>[]{}/%", C))
            Out.append('#').append(QByteArray::number(C | 0x100, 16).mid(1).toUpper());
        else
            Out.append(Ch);
    }
    return Out;
}

// --- TkmPDFDocument ----------------------------------------------------------------------

TkmPDFDocument::TkmPDFDocument(QIODevice* AStream) : FStream(AStream)
{
    // Offsets in the cross-reference table count from the start of the device, so writing may
    // begin behind existing data. A sequential device has no position and counts from 0.
    FStreamPos = AStream && !AStream->isSequential() ? AStream->pos() : 0;
}

struct TkmPDFDocument::TDeflater {
    z_stream Z{};
    bool Ready = false;
    ~TDeflater()
    {
        if (Ready)
            deflateEnd(&Z);
    }

    // Data in the zlib format at the default level. The compressor's state is made once and
    // reset for each stream, which saves allocating its window for every page.
    QByteArray Deflate(const QByteArray& Data)
    {
        if (!Ready) {
            if (deflateInit(&Z, Z_DEFAULT_COMPRESSION) != Z_OK)
                throw Exception(QStringLiteral("Error compressing the PDF document's data"));
            Ready = true;
        } else {
            deflateReset(&Z);
        }
        // deflateBound gives the largest size the result can have, so a single call with Z_FINISH
        // must reach the end of the stream; any other result is an error.
        QByteArray Out(qsizetype(deflateBound(&Z, uLong(Data.size()))), Qt::Uninitialized);
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
        Z.avail_in = uInt(Data.size());
        Z.next_out = reinterpret_cast<Bytef*>(Out.data());
        Z.avail_out = uInt(Out.size());
        if (deflate(&Z, Z_FINISH) != Z_STREAM_END)
            throw Exception(QStringLiteral("Error compressing the PDF document's data"));
        Out.truncate(qsizetype(Z.total_out));
        return Out;
    }
};

// A page whose contents a worker deflates. Deferred holds what the document wrote after the
// page's "<<"; the objects begun there (from ObjectsFrom to the next pending page's) hold
// their offsets in it until it is written out.
struct TkmPDFDocument::TPageSlot {
    TDeflater Deflater;
    QByteArray In;
    QByteArray Out;
    QByteArray Deferred;
    qsizetype ObjectsFrom = 0;
    TkmSerialWorker Worker;   // last: ends before the buffers go
};

// Defined here because the members that own TDeflater and TPageSlot objects need the complete
// types to delete them.
TkmPDFDocument::~TkmPDFDocument() = default;

// While a page is being compressed its final length is unknown, so everything after it waits in
// the Deferred buffer of the newest pending page. Document output other than a pending page's own
// stream has to come through here, or it would overtake that page.
void TkmPDFDocument::WriteDocBytes(const QByteArray& Data)
{
    if (!FPending.isEmpty())
        FPending.last()->Deferred += Data;
    else
        WriteOut(Data);
}

void TkmPDFDocument::WriteOut(const QByteArray& Data)
{
    WriteOrFail(FStream, Data.constData(), Data.size());
    FStreamPos += Data.size();
}

void TkmPDFDocument::WriteDocLine(const QByteArray& Text)
{
    WriteDocBytes(Text + FLineTerminator);
}

// Each call uses up a number. With four reserved numbers, 3 to 6, the first call gives 2 + 4 + 1 +
// 0 = 7 and the next 8; the reserved count must therefore not change after the first call.
qint32 TkmPDFDocument::NextObjectNo()
{
    // Catalog and info, the reserved numbers (page tree, fonts, links), then the rest.
    return 2 + FReservedObjectNumbersCount + 1 + FSequentialIssued++;
}

void TkmPDFDocument::BeginObject(qint32 ObjectNo)
{
    // The position is taken before the "obj" line is written, as it must point at the object
    // number. With a page pending it is only an offset into Deferred, which FlushOldestPage later
    // turns into a file position.
    FObjects.append({ObjectNo, FPending.isEmpty() ? FStreamPos : qint64(FPending.last()->Deferred.size())});
    WriteDocLine(QByteArray::number(ObjectNo) + " 0 obj");
}

void TkmPDFDocument::EndObject()
{
    WriteDocLine("endobj");
}

// The drawing operators call this before they use FPDFWriter, which exists only between
// WritePageHeader and WritePageFooter.
void TkmPDFDocument::CheckPageOpen() const
{
    if (!FPageOpened)
        throw Exception(QStringLiteral("PDF document: no page is open"));
}

void TkmPDFDocument::CheckNotNumbered(const char* What) const
{
    // Reserved numbers come before the sequential ones; adding one later would give two
    // objects the same number.
    if (FSequentialIssued > 0)
        throw Exception(QStringLiteral("PDF document: %1 must be registered before the first "
                                       "page or image").arg(QLatin1String(What)));
}

void TkmPDFDocument::WriteStreamBody(const QByteArray& Data, bool IsJpeg, bool WithLength1)
{
    // JPEG data is already compressed and goes in as it is. The length passed along is that of the
    // uncompressed data, which /Length1 needs, while /Length is taken from the bytes written.
    const bool Deflated = FCompress && !IsJpeg;
    if (Deflated && !FDeflater)
        FDeflater = std::make_unique<TDeflater>();
    WriteStreamRest(Deflated ? FDeflater->Deflate(Data) : Data, Data.size(), Deflated, WithLength1,
                    &TkmPDFDocument::WriteDocBytes);
}

// What follows a stream object's "<<": the dictionary's entries, "stream", the data and
// "endstream", handed to Write.
void TkmPDFDocument::WriteStreamRest(const QByteArray& Body, qsizetype DataSize, bool Deflated, bool WithLength1,
                                     void (TkmPDFDocument::*Write)(const QByteArray&))
{
    QByteArray Dict = "/Length " + QByteArray::number(Body.size());
    if (WithLength1)
        Dict += " /Length1 " + QByteArray::number(DataSize);
    Dict += FLineTerminator;
    if (Deflated)
        Dict += "/Filter /FlateDecode" + FLineTerminator;
    (this->*Write)(Dict + ">>" + FLineTerminator + "stream" + FLineTerminator);
    (this->*Write)(Body);
    // An end of line separates the data from "endstream"; it is not part of the length.
    (this->*Write)(FLineTerminator + "endstream" + FLineTerminator);
}

// --- Links -------------------------------------------------------------------------------

bool TkmPDFDocument::IsAllowedLinkAddress(const QString& Address)
{
    return ::IsAllowedLinkAddress(Address);
}

// Returns the address when a link was added, and an empty string when the address is not allowed
// or the same link is already there. Addresses that differ only in case count as the same if
// rectangle and page match.
QString TkmPDFDocument::CheckAddHyperlink(const QString& AHyperlink, const TRectF& AR, qint32 APageNum)
{
    if (!IsAllowedLinkAddress(AHyperlink))
        return QString();
    const QString Lower = AHyperlink.toLower();
    for (const TPDFHyperlink& L : std::as_const(FHyperlinks))
        if (L.Hyperlink.toLower() == Lower && L.R == AR && L.PageNum == APageNum)
            return QString();
    AddHyperlink(AHyperlink, AR, APageNum);
    return AHyperlink;
}

// A link's place in FHyperlinks fixes its object number, and each link reserves one, so links must
// be added before numbers are given out.
void TkmPDFDocument::AddHyperlink(const QString& AHyperlink, const TRectF& AR, qint32 APageNum)
{
    CheckNotNumbered("links");
    FHyperlinks.append({AHyperlink, AR, APageNum});
    ++FReservedObjectNumbersCount;
}

// --- Header, pages, footer -------------------------------------------------------------------

void TkmPDFDocument::WriteHeader(bool ACompress, bool AUnicode, qint32 APageHeight,
                                 qint32 APageWidth, float APageMarginLeft, float APageMarginTop,
                                 float APageMarginRight, float APageMarginBottom,
                                 const QString& AInfoAuthor, const QString& AInfoProducer,
                                 const QString& AInfoCreator, const QString& AInfoTitle)
{
    FPageHeight = APageHeight;
    FPageWidth = APageWidth;
    FPageMarginLeft = APageMarginLeft;
    FPageMarginTop = APageMarginTop;
    FPageMarginRight = APageMarginRight;
    FPageMarginBottom = APageMarginBottom;
    FCompress = ACompress;
    FUnicode = AUnicode;
    FPageOpened = false;

    WriteDocLine("%PDF-1.2");
    BeginObject(1);
    WriteDocLine("<< /Type /Catalog");
    // The page tree is written only by WriteFooter, but its number is reserved, so the catalog can
    // point to it already.
    WriteDocLine("/Pages " + QByteArray::number(FPagesObjectNo) + " 0 R");
    WriteDocLine(">>");
    EndObject();

    // Without the info dictionary number 2 stays unused: WriteXRef lists it as free and
    // WriteTrailer leaves out /Info.
    if (FIncludeInfo) {
        const TDateTime Created = FCreationDate != 0 ? FCreationDate : Now();
        const QString Stamp =
            FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Created, TFormatSettings::Invariant());
        BeginObject(2);
        WriteDocLine("<< /Author " + PdfTextString(AInfoAuthor));
        WriteDocLine("/Producer " + PdfTextString(AInfoProducer));
        WriteDocLine("/Creator " + PdfTextString(AInfoCreator));
        WriteDocLine("/Title " + PdfTextString(AInfoTitle));
        WriteDocLine("/Keywords ()");
        WriteDocLine("/Subject ()");
        WriteDocLine("/CreationDate (D:" + Stamp.toLatin1() + ")");
        WriteDocLine(">>");
        EndObject();
    }
}

// Closes a page still open, then writes the page object and opens a buffer for its drawing
// operators. The contents and resources get their numbers here, since the page refers to them, but
// are written by WritePageFooter.
void TkmPDFDocument::WritePageHeader()
{
    if (FPageOpened)
        WritePageFooter();
    TPDFPage Page;
    Page.ObjectNo = NextObjectNo();
    Page.Contents = NextObjectNo();
    Page.Resources = NextObjectNo();
    FPages.append(Page);

    BeginObject(Page.ObjectNo);
    WriteDocLine("<< /Type /Page");
    WriteDocLine("/Parent " + QByteArray::number(FPagesObjectNo) + " 0 R");
    WriteDocLine("/MediaBox [0 0 " + QByteArray::number(FPageWidth) + ' ' +
                 QByteArray::number(FPageHeight) + ']');
    WriteDocLine("/Contents " + QByteArray::number(Page.Contents) + " 0 R");
    WriteDocLine("/Resources " + QByteArray::number(Page.Resources) + " 0 R");
    if (!FHyperlinks.isEmpty()) {
        // Page numbers of links start at 1: the new page is already in FPages, so the size is its
        // number. The references use the same formula as WriteLinkAnnotations, fonts first and
        // then links in list order; the two must stay in step.
        const qint32 PageNum = qint32(FPages.size());
        QByteArrayList Refs;
        for (qsizetype I = 0; I < FHyperlinks.size(); ++I)
            if (FHyperlinks[I].PageNum == PageNum)
                Refs.append(QByteArray::number(FFontStartingObjectNo + FFonts.size() + I) + " 0 R");
        WriteDocLine("/Annots [" + Refs.join(' ') + ']');
    }
    WriteDocLine(">>");
    EndObject();

    FPageContent.clear();
    FPDFStream = std::make_unique<QBuffer>(&FPageContent);
    FPDFStream->open(QIODevice::WriteOnly);
    FPDFWriter = std::make_unique<TkmPdfWriter>(FPDFStream.get());
    FPageOpened = true;
}

void TkmPDFDocument::WritePageFooter()
{
    CheckPageOpen();
    const TPDFPage Page = FPages.last();
    // The writer does not flush by itself, so Save comes first; then the writer goes before the
    // buffer it points to.
    FPDFWriter->Save();
    FPDFWriter.reset();
    FPDFStream.reset();

    BeginObject(Page.Contents);
    WriteDocLine("<<");
    if (FCompress) {
        // The "<<" just written is the last thing ahead of the compressed data. DeflatePageContent
        // writes the rest of the stream object later, and from here on output collects in the
        // page's Deferred, beginning with "endobj".
        DeflatePageContent();
    } else {
        WriteStreamBody(FPageContent, false, false);
    }
    EndObject();
    FPageContent.clear();

    BeginObject(Page.Resources);
    WriteDocLine("<<");
    QByteArrayList FontRefs;
    for (qsizetype I = 0; I < FFonts.size(); ++I)
        FontRefs.append('/' + PdfName(FFonts[I].InternalName) + ' ' +
                        QByteArray::number(FFontStartingObjectNo + I) + " 0 R");
    WriteDocLine("/Font << " + FontRefs.join(' ') + " >>");
    WriteDocLine("/ProcSet [ /PDF /Text ]");
    // An index below 0 means not set. A start of 4 and an end of 2 give images 2 to 4; a start of
    // -1 and an end of 3 give image 3 alone.
    if (Page.XObjectStartIndex >= 0 || Page.XObjectEndIndex >= 0) {
        // Every image between the two indexes, whichever way round the caller set them.
        const qint32 First = std::max(0, std::min(Page.XObjectStartIndex < 0 ? Page.XObjectEndIndex : Page.XObjectStartIndex,
                                                  Page.XObjectEndIndex < 0 ? Page.XObjectStartIndex : Page.XObjectEndIndex));
        const qint32 Last = std::min(qint32(FXObjects.size()) - 1,
                                     std::max(Page.XObjectStartIndex, Page.XObjectEndIndex));
        QByteArrayList Refs;
        for (qint32 I = First; I <= Last; ++I)
            Refs.append('/' + PdfName(FXObjects[I].InternalName) + ' ' +
                        QByteArray::number(FXObjects[I].ObjectNo) + " 0 R");
        if (!Refs.isEmpty())
            WriteDocLine("/XObject << " + Refs.join(' ') + " >>");
    }
    WriteDocLine(">>");
    EndObject();
    FPageOpened = false;
}

// Completes the document, closing a page still open. The cross-reference table comes last because
// it needs the positions of all objects, including the fonts and links written just before.
void TkmPDFDocument::WriteFooter()
{
    if (FPageOpened)
        WritePageFooter();

    BeginObject(FPagesObjectNo);
    WriteDocLine("<< /Type /Pages");
    QByteArray Kids;
    for (const TPDFPage& P : std::as_const(FPages))
        Kids += QByteArray::number(P.ObjectNo) + " 0 R ";
    WriteDocLine("/Kids [ " + Kids + ']');
    WriteDocLine("/Count " + QByteArray::number(FPages.size()));
    WriteDocLine(">>");
    EndObject();

    WriteFonts();
    WriteLinkAnnotations();
    WriteXRef();
}

void TkmPDFDocument::WriteLinkAnnotations()
{
    for (qsizetype I = 0; I < FHyperlinks.size(); ++I) {
        const TPDFHyperlink& L = FHyperlinks[I];
        BeginObject(FFontStartingObjectNo + qint32(FFonts.size() + I));
        WriteDocLine("<< /Type /Annot");
        WriteDocLine("/Subtype /Link");
        WriteDocLine("/Rect [ " + PdfFixed2(L.R.Left) + ' ' + PdfFixed2(L.R.Top) + ' ' +
                     PdfFixed2(L.R.Right) + ' ' + PdfFixed2(L.R.Bottom) + " ]");
        // The address as a URI: non-ASCII characters and blanks percent-encoded, then escaped
        // as a literal string.
        const QByteArray Uri = QUrl(L.Hyperlink.trimmed(), QUrl::TolerantMode).toEncoded();
        WriteDocLine("/A << /Type /Action /S /URI /URI (" + EscapeText(Uri) + ") >>");
        WriteDocLine(">>");
        EndObject();
    }
}

// Hands the closed page's contents to a worker. With every worker busy, the oldest pending
// page is written out first.
void TkmPDFDocument::DeflatePageContent()
{
    if (FSlots.empty()) {
        const int Cores = int(std::thread::hardware_concurrency());
        // One core is left to the calling thread: 8 cores give 3 workers and 2 give 1.
        // hardware_concurrency may return 0, which also ends up as 1.
        const int Count = std::clamp(Cores - 1, 1, 3);
        for (int I = 0; I < Count; ++I)
            FSlots.push_back(std::make_unique<TPageSlot>());
    }
    if (FPending.size() >= qsizetype(FSlots.size()))
        FlushOldestPage();
    // Slots are used in turn and flushed oldest first, so the next slot is always idle here. With
    // three slots and pages in 0, 1 and 2, FNextSlot is 0, and the flush above has just released
    // slot 0.
    TPageSlot* Slot = FSlots[size_t(FNextSlot)].get();
    FNextSlot = (FNextSlot + 1) % qsizetype(FSlots.size());
    Slot->In.swap(FPageContent);
    // The contents object itself was begun earlier, so its position belongs to the output before
    // this page; only objects begun from now on count from this slot's Deferred.
    Slot->ObjectsFrom = FObjects.size();
    // The worker uses In and Out until Wait returns, so neither may be touched before that. The
    // pointer stays valid because the slot is a separate allocation owned by FSlots.
    Slot->Worker.Post([Slot] { Slot->Out = Slot->Deflater.Deflate(Slot->In); });
    FPending.append(Slot);
}

// Writes the oldest pending page's deflated contents, then what waited behind them.
void TkmPDFDocument::FlushOldestPage()
{
    TPageSlot* Slot = FPending.takeFirst();
    Slot->Worker.Wait();
    // WriteOut is used instead of WriteDocBytes, which would append this stream to a younger page
    // still pending.
    WriteStreamRest(Slot->Out, Slot->In.size(), true, false, &TkmPDFDocument::WriteOut);
    // Deferred begins right behind the stream, so this is the amount to add to its offsets: with
    // Base at 5000, an object at offset 120 lands at 5120. It has to be read before Deferred is
    // written.
    const qint64 Base = FStreamPos;
    const qsizetype ObjectsTo = FPending.isEmpty() ? FObjects.size() : FPending.first()->ObjectsFrom;
    for (qsizetype I = Slot->ObjectsFrom; I < ObjectsTo; ++I)
        FObjects[I].StartPos += Base;
    WriteOut(Slot->Deferred);
    Slot->Deferred.clear();
    Slot->In.clear();
    Slot->Out.clear();
}

void TkmPDFDocument::FlushPages()
{
    while (!FPending.isEmpty())
        FlushOldestPage();
}

void TkmPDFDocument::WriteXRef()
{
    // Must come first: until the pending pages are out, FStreamPos and the positions of later
    // objects are not final. With nothing pending, the table then goes straight to the stream.
    FlushPages();
    std::stable_sort(FObjects.begin(), FObjects.end(),
                     [](const TPDFObject& A, const TPDFObject& B) { return A.ObjectNo < B.ObjectNo; });
    const qint64 XrefPos = FStreamPos;
    // The size is the highest number plus one, because entry 0 counts as well: objects up to 12
    // give 13.
    const qint32 Size = FObjects.isEmpty() ? 1 : FObjects.last().ObjectNo + 1;
    QByteArray Table;
    Table.reserve(Size * 20 + 32);
    Table += "xref" + FLineTerminator;
    Table += "0 " + QByteArray::number(Size) + FLineTerminator;
    Table += "0000000000 65535 f" + FLineTerminator;
    qsizetype K = 0;
    char Entry[32];
    for (qint32 No = 1; No < Size; ++No) {
        while (K < FObjects.size() && FObjects[K].ObjectNo < No)
            ++K;
        // A number that no object took (only when the caller broke the registration order)
        // is listed as free, so that the table stays readable.
        if (K < FObjects.size() && FObjects[K].ObjectNo == No)
            std::snprintf(Entry, sizeof Entry, "%010lld 00000 n\r\n", static_cast<long long>(FObjects[K].StartPos));
        else
            std::snprintf(Entry, sizeof Entry, "0000000000 00001 f\r\n");
        // Readers find an entry by its number times 20, so each must be exactly 20 bytes: 10 + 1 +
        // 5 + 1 + 1 and the two line end characters.
        Table.append(Entry, 20);
    }
    WriteDocBytes(Table);
    WriteTrailer(XrefPos);
}

// XrefPos is where the word "xref" starts, taken before the table was written; readers begin at
// the end of the file and find the table through it.
void TkmPDFDocument::WriteTrailer(qint64 XrefPos)
{
    const qint32 Size = FObjects.isEmpty() ? 1 : FObjects.last().ObjectNo + 1;
    WriteDocLine("trailer");
    WriteDocLine("<< /Root 1 0 R");
    if (FIncludeInfo)
        WriteDocLine("/Info 2 0 R");
    WriteDocLine("/Size " + QByteArray::number(Size));
    WriteDocLine(">>");
    WriteDocLine("startxref");
    WriteDocLine(QByteArray::number(XrefPos));
    WriteDocLine("%%EOF");
}

// --- Content operators ---------------------------------------------------------------------

void TkmPDFDocument::Stream_WriteLine(const QByteArray& Text)
{
    CheckPageOpen();
    FPDFWriter->WriteLine(Text);
}

void TkmPDFDocument::Stream_WriteLine(const char* Text)
{
    CheckPageOpen();
    FPDFWriter->Write(Text, qint64(std::strlen(Text)));
    FPDFWriter->Write("\r\n", 2);
}

// Lower case "rg" sets the colour for fills and text, upper case "RG" in Stream_SetStrokeColor
// that for lines. The number passed with each literal is its length and must change with it.
void TkmPDFDocument::Stream_SetFillColor(TColor Value)
{
    CheckPageOpen();
    FPDFWriter->Write(ColorToPdfRGB(Value));
    FPDFWriter->Write(" rg\r\n", 5);
}

void TkmPDFDocument::Stream_SetStrokeColor(TColor Value)
{
    CheckPageOpen();
    FPDFWriter->Write(ColorToPdfRGB(Value));
    FPDFWriter->Write(" RG\r\n", 5);
}

void TkmPDFDocument::Stream_SetLineWidth(double Value)
{
    CheckPageOpen();
    FPDFWriter->WriteFixed2(Value);
    FPDFWriter->Write(" w\r\n", 4);
}

// Only starts a path. Stream_LineTo and Stream_Rectangle extend it, and nothing shows until the
// caller writes a painting operator.
void TkmPDFDocument::Stream_MoveTo(double X, double Y)
{
    CheckPageOpen();
    FPDFWriter->WriteFixed2(X);
    FPDFWriter->Write(' ');
    FPDFWriter->WriteFixed2(Y);
    FPDFWriter->Write(" m\r\n", 4);
}

void TkmPDFDocument::Stream_LineTo(double X, double Y)
{
    CheckPageOpen();
    FPDFWriter->WriteFixed2(X);
    FPDFWriter->Write(' ');
    FPDFWriter->WriteFixed2(Y);
    FPDFWriter->Write(" l\r\n", 4);
}

// X and Y are one corner and W and H extend from it; in PDF's default coordinates Y grows upwards,
// so a positive H reaches up.
void TkmPDFDocument::Stream_Rectangle(double X, double Y, double W, double H)
{
    CheckPageOpen();
    FPDFWriter->WriteFixed2(X);
    FPDFWriter->Write(' ');
    FPDFWriter->WriteFixed2(Y);
    FPDFWriter->Write(' ');
    FPDFWriter->WriteFixed2(W);
    FPDFWriter->Write(' ');
    FPDFWriter->WriteFixed2(H);
    FPDFWriter->Write(" re\r\n", 5);
}

// Angle is in degrees, anticlockwise. 90 gives A = 1.57, which after rounding to two decimals
// writes "0.00 1.00 -1.00 0.00" followed by X, Y and "Tm".
void TkmPDFDocument::Stream_SetTextMatrix(double Angle, double X, double Y)
{
    const float A = float(Angle * 3.14 / 180);
    const float C = std::cos(A), S = std::sin(A);
    Stream_WriteLine(PdfFixed2(C) + ' ' + PdfFixed2(S) + ' ' + PdfFixed2(-S) + ' ' + PdfFixed2(C) +
                     ' ' + PdfFixed2(X) + ' ' + PdfFixed2(Y) + " Tm");
}

// An image is drawn into a square of side 1, which this matrix stretches to W x H at X, Y: 200 x
// 100 at 50, 600 gives "200.00 0 0 100.00 50.00 600.00 cm". It multiplies the current matrix and
// lasts until the graphics state is restored.
void TkmPDFDocument::Stream_SetImageBox(double X, double Y, double W, double H)
{
    Stream_WriteLine(PdfFixed2(W) + " 0 0 " + PdfFixed2(H) + ' ' + PdfFixed2(X) + ' ' +
                     PdfFixed2(Y) + " cm");
}

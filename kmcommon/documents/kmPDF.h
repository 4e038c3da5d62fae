#pragma once
// The program's own PDF writer. TkmPDFDocument writes a PDF file in one forward pass into a
// target stream: catalog, info dictionary, images, pages (each page's content collected in
// memory and written, deflated or not, when the page is closed), then the page tree, fonts,
// link annotations, the cross-reference table and the trailer.
//
// Object numbers are fixed when objects are begun: 1 catalog, 2 info, 3 page tree, then one
// number per registered font and one per registered link, then the rest in the order they are
// begun. So fonts and links are registered before the first page is begun or image added, and
// images are added while no page is open:
//
//     TkmPDFDocument Doc(&File);
//     Doc.CheckAddFont("Arial", false, false); Doc.CheckAddHyperlink(...);
//     Doc.WriteHeader(...); Doc.AddXObject(...);
//     Doc.WritePageHeader(); Doc.WriteTextBox(...); ... Doc.WritePageFooter();
//     Doc.WriteFooter();
//
// A document uses either the standard Type 1 fonts in WinAnsi encoding, or (Unicode) Type 0
// fonts over TrueType faces found through fontconfig, embedded as subsets with their widths
// and a ToUnicode map. Every number in the file is written with "." whatever the locale.
#include "kmGdiColor.h"
#include "kmRtlDateTime.h"
#include "kmTypes_Fields.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QBuffer;
class QFont;
class QIODevice;
class TkmPdfFontFile;

// A rectangle in PDF points. The fields hold what the caller puts in them: PixelRectToPdfRect
// puts the lower edge in Top and the upper edge in Bottom.
struct TRectF {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    bool operator==(const TRectF&) const = default;
};

// A small buffered writer into a stream: page content, image data, character maps.
class TkmPdfWriter {
public:
    explicit TkmPdfWriter(QIODevice* DestStream);
    ~TkmPdfWriter();
    TkmPdfWriter(const TkmPdfWriter&) = delete;
    TkmPdfWriter& operator=(const TkmPdfWriter&) = delete;

    // Text followed by CR LF.
    void WriteLine(const QByteArray& Text);
    void Write(const char* Data, qint64 Len);
    void Write(const QByteArray& Data) { Write(Data.constData(), Data.size()); }
    void Write(char C)
    {
        if (B >= BufferSize - 1)
            Save();
        MemoryBuffer[B++] = C;
    }
    // X rounded to hundredths, written as "[-]digits.dd" (as TkmPDFDocument::PdfFixed2).
    void WriteFixed2(double X);
    // Count pixels from P, PInc bytes apart, each written as its three bytes in reverse order
    // (blue-green-red in memory becomes red-green-blue).
    void WriteRGB(const uchar* P, int PInc, int Count);
    // Passes the buffered bytes to the destination.
    void Save();

private:
    static constexpr int BufferSize = 512;
    QIODevice* FDestStream;
    qint64 FDestStreamPosition;
    char MemoryBuffer[BufferSize];
    int B = 0;   // next free byte
};

struct TPDFObject {
    qint32 ObjectNo = 0;
    qint64 StartPos = 0;
};

struct TPDFPage {
    qint32 ObjectNo = 0;
    qint32 Resources = 0;
    qint32 Contents = 0;
    qint64 StartPos = 0;
    qint64 Length = 0;
    // Indexes into XObjects of the first and last image the page uses; -1 when none.
    qint32 XObjectStartIndex = -1;
    qint32 XObjectEndIndex = -1;
};
using TPDFPages = QList<TPDFPage>;

struct TPDFHyperlink {
    QString Hyperlink;
    TRectF R;
    qint32 PageNum = 0;   // 1-based
};

struct TPDFFont {
    QString Name;           // the caller's font name ("Arial")
    QString PDFName;        // the standard font name ("Helvetica")
    QString InternalName;   // resource name on pages ("F0")
    bool Bold = false;
    bool Italic = false;
    // Unicode documents: the characters written in this font in order of first use (CID 1,
    // 2, ...), each as the upper-case hexadecimal of its UTF-16 code units, and per character
    // its glyph in the font file and its width in thousandths of the font size.
    QStringList CMap;
    QList<qint32> CWidths;
    QList<quint16> Glyphs;
    QHash<char32_t, qint32> CIDs;
    std::shared_ptr<const TkmPdfFontFile> FontFile;   // Unicode documents: the embedded face
    bool FontFileLooked = false;
    // InternalName as a PDF name, and the name it was made from: every text box writes it.
    QByteArray PdfInternalName;
    QString PdfInternalNameOf;
};

struct TPDFXObject {
    qint32 ObjectNo = 0;
    QString InternalName;   // "Img" + the caller's image number
    qint32 Col = 0;
    qint32 Row = 0;
    qint32 Width = 0;
    qint32 Height = 0;
};
using TPDFXObjects = QList<TPDFXObject>;

// Whether the standard fonts' code page (Windows-1252) holds every character of S: a document
// whose texts all pass needs no embedded Unicode font.
bool PdfFitsStandardFonts(const QString& S);

class TkmPDFDocument {
public:
    explicit TkmPDFDocument(QIODevice* AStream);
    ~TkmPDFDocument();
    TkmPDFDocument(const TkmPDFDocument&) = delete;
    TkmPDFDocument& operator=(const TkmPDFDocument&) = delete;

    // The caller sets the image range of the page it draws on through Pages.
    TPDFPages& Pages() { return FPages; }
    const TPDFXObjects& XObjects() const { return FXObjects; }
    const QList<TPDFFont>& Fonts() const { return FFonts; }
    const QList<TPDFHyperlink>& Hyperlinks() const { return FHyperlinks; }

    // The creation date written into the info dictionary; the current time when not set.
    void SetCreationDate(TDateTime Value) { FCreationDate = Value; }

    // --- Fonts (before WriteHeader's first page or image) ---------------------------------
    // Courier, Times or Helvetica with their style suffixes, from the font name.
    static QString PDFFontName(const QString& FontName, bool Bold, bool Italic);
    static QString PDFFontName(const QFont& Font);
    // Characters that fit in one font-size unit of width.
    static float PDFTextLenCoef(const QString& FontName, bool Bold, bool Italic);
    // Backslash, parentheses, tab, CR and LF escaped for a literal string.
    static QByteArray EscapeText(const QByteArray& S);
    // EscapeText(S) appended to Out.
    static void AppendEscapedText(QByteArray& Out, const QByteArray& S);
    // The internal name of the font registered with this name and standard name, registering
    // it when new ("F0", "F1", ...).
    QString CheckAddFont(const QString& AName, bool ABold, bool AItalic);
    QString CheckAddFont(const QFont& F);
    void AddFont(const QString& AName, const QString& APDFName, const QString& AInternalName,
                 bool ABold, bool AItalic);
    // The first font with this standard name and style; "F0" when none.
    QString PDFFontInternalName(const QString& AName, bool ABold, bool AItalic) const;
    QString PDFFontInternalName(const QFont& F) const;

    // --- Links (before the first page or image) -------------------------------------------
    // Registers a link area unless one with the same address (in any letter case), rectangle
    // and page exists. Only http, https, mailto and file addresses become links. Returns the
    // address when a link was added, else an empty text.
    QString CheckAddHyperlink(const QString& AHyperlink, const TRectF& AR, qint32 APageNum);
    void AddHyperlink(const QString& AHyperlink, const TRectF& AR, qint32 APageNum);
    static bool IsAllowedLinkAddress(const QString& Address);

    // --- Document frame --------------------------------------------------------------------
    void WriteHeader(bool ACompress, bool AUnicode, qint32 APageHeight, qint32 APageWidth,
                     float APageMarginLeft, float APageMarginTop, float APageMarginRight,
                     float APageMarginBottom, const QString& AInfoAuthor,
                     const QString& AInfoProducer, const QString& AInfoCreator,
                     const QString& AInfoTitle);
    // An image, written at once (no page may be open). Data of a JPEG file is embedded as it
    // stands; other image file data is decoded. A bitmap with a TransparentColor (not clNone)
    // gets a colour-key mask. Raises "ExpErr-00004: Invalid image." for data that is no image.
    void AddXObject(qint32 ObjCounter, qint32 ACol, qint32 ARow, const QImage& G,
                    TColor TransparentColor = kmGdiColor::clNone);
    void AddXObject(qint32 ObjCounter, qint32 ACol, qint32 ARow, const QByteArray& GraphicData);
    void WritePageHeader();
    void WritePageFooter();
    void WriteFooter();
    bool PageOpened() const { return FPageOpened; }

    // --- Page content ----------------------------------------------------------------------
    void Stream_WriteLine(const QByteArray& Text);
    void Stream_WriteLine(const char* Text);
    void Stream_SetFillColor(TColor Value);
    void Stream_SetStrokeColor(TColor Value);
    void Stream_SetLineWidth(double Value);
    void Stream_MoveTo(double X, double Y);
    void Stream_LineTo(double X, double Y);
    void Stream_Rectangle(double X, double Y, double W, double H);
    void Stream_SetTextMatrix(double Angle, double X, double Y);
    void Stream_SetImageBox(double X, double Y, double W, double H);

    // Lays out Text in R (see the source for the layout rules) and, unless CalcOnly, writes
    // it. Lines that do not fit above the bottom margin come back in RemainingText; a call
    // with an empty Text writes the lines of RemainingText first.
    void WriteTextBox(const QString& Text, bool CalcOnly, const QString& PDFFontInternalName,
                      qint32 FontSize, TColor FontColor, TAlignment AAlignment,
                      TTextLayout AVertAlignment, bool AWordWrap, bool AClipRect,
                      const TRectF& ClipRect, TRectF& R, TStringArray& RemainingText);
    void WriteWatermark(const QString& AText, TWatermarkType AType, TColor AColor);
    // Width in points of one line of text in a registered font (the first font when the name is
    // not registered, 0 when there is no font).
    double TextWidth(const QString& PDFFontInternalName, const QString& Line, qint32 FontSize);

    // Three colour components 0..1 separated by blanks.
    static QByteArray ColorToPdfRGB(TColor Value);
    // x rounded half up to two decimals, shortest text: 0 "0", 1 "1", 0.5 "0.5".
    static QByteArray PdfNumberText(double X);
    // x with exactly two decimals and "." ("%.2f").
    static QByteArray PdfFixed2(double X);
    // Text as a PDF text string: printable ASCII as an escaped literal, anything else as
    // UTF-16BE with its byte-order mark in hexadecimal.
    static QByteArray PdfTextString(const QString& Text);
    // A name object's characters: anything outside "!".."~" and the delimiters as #xx.
    static QByteArray PdfName(const QString& Name);

    // The CIDs of a text in a Unicode document's font, four hex digits each (one CID per
    // character; characters outside the BMP count as one).
    QByteArray ToUnicode(const QString& S, TPDFFont& F);

private:
    void WriteDocLine(const QByteArray& Text);
    void WriteDocBytes(const QByteArray& Data);
    qint32 NextObjectNo();
    void BeginObject(qint32 ObjectNo);
    void EndObject();
    void WriteStreamBody(const QByteArray& Data, bool IsJpeg, bool WithLength1);
    void WriteStreamRest(const QByteArray& Body, qsizetype DataSize, bool Deflated, bool WithLength1,
                         void (TkmPDFDocument::*Write)(const QByteArray&));
    void WriteOut(const QByteArray& Data);
    void DeflatePageContent();
    void FlushOldestPage();
    void FlushPages();
    void CheckPageOpen() const;
    void CheckNotNumbered(const char* What) const;
    qint32 CharToCID(char32_t C, TPDFFont& F);
    qint32 FontIndex(const QString& InternalName) const;
    QByteArray EncodeLine(const QString& Line, TPDFFont& F);
    void WriteImageObject(qint32 ObjectNo, qint32 ImageNo, const QImage& Image,
                          TColor TransparentColor);
    void WriteJpegObject(qint32 ObjectNo, qint32 ImageNo, const QByteArray& Data, int Components);
    void WriteFonts();
    void WriteUnicodeFont(qint32 FontObjectNo, TPDFFont& F, qint32 SystemInfoNo);
    void WriteToUnicodeCMap(qint32 ObjectNo, const TPDFFont& F);
    void WriteLinkAnnotations();
    void WriteXRef();
    void WriteTrailer(qint64 XrefPos);
    double MeasureText(TPDFFont& F, const QString& Line, qint32 FontSize);
    void LoadFontFile(TPDFFont& F);

    QByteArray FLineTerminator = QByteArrayLiteral("\r\n");
    qint32 FFontStartingObjectNo = 4;
    qint32 FPagesObjectNo = 3;
    qint32 FReservedObjectNumbersCount = 1;
    qint32 FSequentialIssued = 0;   // sequential numbers given out so far
    QIODevice* FStream;
    qint64 FStreamPos = 0;
    QList<TPDFObject> FObjects;
    QList<TPDFFont> FFonts;
    QList<TPDFHyperlink> FHyperlinks;
    TPDFPages FPages;
    TPDFXObjects FXObjects;
    QByteArray FPageContent;
    std::unique_ptr<QBuffer> FPDFStream;
    std::unique_ptr<TkmPdfWriter> FPDFWriter;
    bool FPageOpened = false;
    qint32 FPageHeight = 0;
    qint32 FPageWidth = 0;
    float FPageMarginLeft = 0;
    float FPageMarginTop = 0;
    float FPageMarginRight = 0;
    float FPageMarginBottom = 0;
    bool FCompress = false;
    bool FUnicode = false;
    bool FIncludeInfo = true;
    TDateTime FCreationDate = 0;
    // One compressor for the streams written at once (fonts, images, maps).
    struct TDeflater;
    std::unique_ptr<TDeflater> FDeflater;
    // Closed pages' contents are deflated on workers (a few pages at a time, one a worker)
    // while the next pages are made. What the document writes meanwhile waits behind the
    // newest pending page, and goes out when the pages before it are written.
    struct TPageSlot;
    std::vector<std::unique_ptr<TPageSlot>> FSlots;
    QList<TPageSlot*> FPending;   // oldest first
    qsizetype FNextSlot = 0;
};

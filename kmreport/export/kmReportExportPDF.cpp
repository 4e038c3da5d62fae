// The PDF report exporter.
#include "kmReportExportPDF.h"
#include "kmRtlFormat.h"
#include "kmLang.h"
#include "kmFileUtils.h"

#include "kmReportExport.h"

#include "KMReport.h"
#include "KMReport_Pictures.h"
#include "KMReport_Routines.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmException.h"
#include "kmPDF.h"
#include "kmStreamErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Writes a report as a PDF in two steps. BeginExport makes one pass over the stored objects,
// registering their fonts and links, turning what pages draw into compact entries in one temporary
// file and image pixels into another, and then writes the document header and the images.
// ExportPage later replays the entries of its page, and EndExport writes the footer and commits
// the target file. The pass must finish before the header, because one text can switch the whole
// document to Unicode. Pixel positions are kept in the entries and become points, measured from
// the lower page edge, when they are drawn.
qint32 ScreenPpi(qint32 PixelsPerInch)
{
    if (PixelsPerInch > 0)
        return PixelsPerInch;
    // Without a usable argument the screen's resolution counts, and 96 if that is not positive
    // either, so the callers' divisor is never zero.
    return DeviceMetrics().ScreenPixelsPerInchX > 0 ? DeviceMetrics().ScreenPixelsPerInchX : 96;
}

} // namespace

// --- Points and pixels ---------------------------------------------------------------------

float PixelsToPoints(double Pixels, qint32 PixelsPerInch)
{
    // There are 72 points to an inch: 48 pixels at 96 per inch give 48 * 72 / 96 = 36 points.
    return float(Pixels * 72 / ScreenPpi(PixelsPerInch));
}

qint32 PixelsToPointsRounded(double Pixels, qint32 PixelsPerInch)
{
    // nearbyint rounds halves to the even neighbour in the default rounding mode: at 96 per inch,
    // 6 pixels are 4.5 points and give 4, while 2 pixels are 1.5 points and give 2.
    return qint32(std::nearbyint(Pixels * 72 / ScreenPpi(PixelsPerInch)));
}

// Turns a pixel box measured down from the page's top into points measured up from its bottom. In
// the result Bottom is the upper edge and has the larger value, Top the lower edge. With a page
// height of 842, Y 96 and H 48 at 96 per inch, Bottom is 842 - 72 = 770 and Top is 770 - 36 = 734.
TRectF PixelRectToPdfRect(double PageHeight, double X, double W, double Y, double H,
                          qint32 PixelsPerInch)
{
    TRectF R;
    R.Left = PixelsToPoints(X, PixelsPerInch);
    R.Right = R.Left + PixelsToPoints(W, PixelsPerInch);
    R.Bottom = PageHeight - PixelsToPoints(Y, PixelsPerInch);
    R.Top = R.Bottom - PixelsToPoints(H, PixelsPerInch);
    return R;
}

using namespace kmReportColor;

namespace {

// The text kinds must match the text cases of DrawSpooledObject: only for these kinds does the
// pass register a font and spool the text.
bool IsTextKind(qint32 Kind)
{
    return Kind == 101 || Kind == 201;
}

// Objects of these kinds get an image index in BeginExport; DrawSpooledObject has a case for each
// of them. A new image kind has to be added in both places.
bool IsImageKind(qint32 Kind)
{
    return Kind == 104 || Kind == 106 || Kind == 107 || Kind == 204 || Kind == 206 || Kind == 207;
}

} // namespace

TkmReportExportPdf::TkmReportExportPdf(TKMReport* AReport) : TkmReportExport(AReport)
{
    UseBaseStream = false;
    // Drawing goes by pixel positions alone and needs no cell grid. Entries are replayed in the
    // order they were spooled, so a later object paints over an earlier one.
    SortObjects = false;
    CalculateColumnAndRowPositions = false;
}

TkmReportExportPdf::~TkmReportExportPdf()
{
    // The document writes through a plain pointer to the file stream, so it has to go first. A
    // QSaveFile destroyed without a commit drops its temporary file and leaves an existing target
    // as it was.
    FDoc.reset();
    FFileStream.reset();
}

// What a page draws of one visible object, as it lies in the spool; the object's text and its
// font's resource name follow it as UTF-16 code units.
struct TkmReportExportPdf::TSpooledObject {
    // The struct is written and read back as raw bytes, so its members must stay plain values; a
    // QString or pointer here would not survive the round trip. The position and size are in
    // pixels.
    qint32 Left;
    qint32 Top;
    qint32 Width;
    qint32 Height;
    qint32 PenWidth;
    TColor Background;
    TColor Line;
    // Zero-based position in the document's XObjects list, or -1 for an object with no image to
    // draw.
    qint32 XObjectIndex;
    qint32 TextIndent;
    qint32 FontSize;
    TColor Foreground;
    qint32 Align;
    qint32 VertAlign;
    qint32 TextLength;       // characters
    qint32 FontNameLength;   // characters
    quint16 Kind;
    // Edge bits: 1 left, 2 right, 4 upper, 8 lower. 5 draws the left and upper edges, 15 the full
    // box.
    quint16 Frame;
    // Texts: HasText is 0 for an empty text or an object that is no text, 1 for a text
    // spooled in UTF-16, 2 for one spooled in Latin-1 (a byte a character), which most are.
    quint8 HasText;
    // This and the other text fields stay zero when HasText is 0.
    quint8 WordWrap;
};

namespace {

// A short write counts as a failure too, since a missing piece would shift every entry after it.
void WriteSpool(QIODevice& Spool, const QByteArray& Data)
{
    if (Spool.write(Data) != Data.size())
        throw EWriteError(
            Format(GetLangStrDef(61080, QStringLiteral("Cannot write the export's spool file. %s")), {Spool.errorString()}));
}

// Positions absolutely before reading, so callers may ask for stretches in any order. Fewer bytes
// than requested raise the same error as a failed seek.
void ReadSpool(QIODevice& Spool, qint64 Pos, char* Data, qint64 Size)
{
    if (!Spool.seek(Pos) || Spool.read(Data, Size) != Size)
        throw EReadError(
            Format(GetLangStrDef(61081, QStringLiteral("Cannot read the export's spool file. %s")), {Spool.errorString()}));
}

// The caller owns the file; QTemporaryFile deletes it from disk when the object is destroyed, so
// resetting the pointer is all the cleanup needed.
std::unique_ptr<QTemporaryFile> OpenSpool()
{
    auto F = std::make_unique<QTemporaryFile>();
    if (!F->open())
        throw EFCreateError(
            Format(GetLangStrDef(61082, QStringLiteral("Cannot create the export's spool file. %s")), {F->errorString()}));
    return F;
}

// The spool is written in blocks of this size.
constexpr qsizetype SpoolBlock = 1 << 16;

} // namespace

void TkmReportExportPdf::BeginExport()
{
    TkmReportExport::BeginExport();
    // Counters, page stretches and spools start afresh, so nothing of an earlier export by the
    // same object leaks into this one.
    FXObjectCounter = 0;
    FPageSegments.clear();
    FSpoolBuffer.clear();
    FSpoolSize = 0;
    FSpool = OpenSpool();
    FImageSpool.reset();
    const TkmReportPageOptions* PO = Report()->PageOptions();
    // The page size is rounded to whole points, and every vertical position is later subtracted
    // from this rounded height: 1123 pixels at 96 per inch are 842.25 points and count as 842.
    FPDFPageWidth = PixelsToPointsRounded(PO->PageW());
    FPDFPageHeight = PixelsToPointsRounded(PO->PageH());

    // A temporary file beside the target, renamed over it when the document is complete.
    FFileStream = std::make_unique<QSaveFile>(FileName);
    if (!FFileStream->open(QIODevice::WriteOnly))
        throw EFCreateError(CannotCreateFileMessage(FileName, FFileStream->errorString()));
    FDoc = std::make_unique<TkmPDFDocument>(FFileStream.get());
    if (CreationDate != 0)
        FDoc->SetCreationDate(CreationDate);

    // The one pass over the objects' records: the fonts, links and images they need, whether
    // every text fits the standard fonts, and what each page draws (into the spool).
    bool UseUnicode = Unicode;
    // Fonts: the default font is "F0", the font of watermarks and of lookups that find none;
    // the texts' fonts follow in the order of first use.
    FDoc->CheckAddFont(QFont());
    struct TLink {
        QString Address;
        TRectF R;
        qint32 Page;
    };
    // Links are gathered with their rectangle and page during the pass and handed to the document
    // after it.
    QList<TLink> Links;
    qint32 Images = 0;
    ForEachPosition([&](const TkmCellPos& P) {
        qint32 Kind = 0;
        QRect R;
        bool Visible = true;
        TKMPrintable* Obj = ReadObjectAt(P.StreamPos(), Kind, R, Visible, true);
        if (!Visible)
            return;
        QString FontName;
        qint32 XObjectIndex = -1;
        // Empty texts write nothing and need no font.
        if (auto* L = qobject_cast<TKMLabel*>(Obj); L && IsTextKind(P.ObjectType()) && !L->Text().isEmpty()) {
            // Bits 1 and 2 of the font style go in as two separate flags, so a style of 3 sets
            // both. The returned resource name is what the spooled entry keeps.
            FontName = FDoc->CheckAddFont(L->FontName(), (L->FontStyle() & 1) != 0, (L->FontStyle() & 2) != 0);
            // A single text that does not fit turns Unicode on for the whole document; nothing
            // turns it off again.
            if (!PdfFitsStandardFonts(L->Text()))
                UseUnicode = true;
        } else if (IsImageKind(P.ObjectType())) {
            XObjectIndex = SpoolObjectImage(Obj);
            // SpoolObjectImage only tells whether it stored an image; the index is counted here.
            // An image, an empty picture and another image get 0, -1 and 1, which matches the
            // order in which AddSpooledImages adds them.
            if (XObjectIndex >= 0)
                XObjectIndex = Images++;
        }
        if (!Obj->HyperLink().isEmpty())
            Links.append({Obj->HyperLink(),
                          PixelRectToPdfRect(FPDFPageHeight, R.left(), R.width(), R.top(), R.height()),
                          P.PageNum()});
        // Comes last for each object, because the entry records the font name and image index
        // found above.
        SpoolObject(Obj, P, FontName, XObjectIndex);
    });
    // SpoolObject writes only when a block is full, so the rest must go out here before any page
    // is read.
    if (!FSpoolBuffer.isEmpty())
        WriteSpool(*FSpool, FSpoolBuffer);
    FSpoolBuffer = QByteArray();

    // Only addresses of the allowed schemes become links; the writer refuses the others, whose
    // objects stay plain text.
    for (const TLink& L : Links)
        FDoc->CheckAddHyperlink(L.Address, L.R, L.Page);

    // A title or author not given is the report's own.
    const TkmReportReportOptions* RO = Report()->ReportOptions();
    const QString Title = DocTitle.isEmpty() ? RO->DocumentTitle() : DocTitle;
    const QString DocAuthor = Author.isEmpty() ? RO->Author() : Author;
    // UseUnicode is final only now, after every visible text has been looked at.
    FDoc->WriteHeader(true, UseUnicode, FPDFPageHeight, FPDFPageWidth, PixelsToPoints(PO->LeftMarginPix()),
                      PixelsToPoints(PO->TopMarginPix()), PixelsToPoints(PO->RightMarginPix()),
                      PixelsToPoints(PO->BottomMarginPix()), DocAuthor, QStringLiteral("Kexvorant Software"),
                      QCoreApplication::applicationName(), Title);
    AddSpooledImages();
}

// Appends one entry to the spool buffer: the fixed struct, then the text, then the font name.
// ExportPage reads them in the same order, so both must change together.
void TkmReportExportPdf::SpoolObject(TKMPrintable* Obj, const TkmCellPos& Position, const QString& FontName,
                                     qint32 XObjectIndex)
{
    // Zeroed first, so an object without text has both lengths at 0 and the reader finds nothing
    // after its struct.
    TSpooledObject O{};
    O.Kind = Position.ObjectType();
    O.Left = Obj->LeftPix();
    O.Top = Obj->TopPix();
    O.Width = Obj->WidthPix();
    O.Height = Obj->HeightPix();
    O.PenWidth = Obj->PenWidth();
    O.Background = HtmlToColor(Obj->BackgroundColor());
    O.Line = HtmlToColor(Obj->LineColor());
    O.Frame = Obj->Frame();
    O.XObjectIndex = XObjectIndex;
    QString Text;
    if (auto* L = qobject_cast<TKMLabel*>(Obj); L && IsTextKind(O.Kind) && !L->Text().isEmpty()) {
        Text = L->Text();
        // One character above 0xFF puts the whole text into UTF-16: "Größe" takes 5 bytes, "5 €"
        // takes 6.
        O.HasText = std::all_of(Text.cbegin(), Text.cend(), [](QChar C) { return C.unicode() <= 0xFF; }) ? 2 : 1;
        O.WordWrap = L->WordWrap() ? 1 : 0;
        O.TextIndent = L->TextIndent();
        O.FontSize = L->FontSize();
        O.Foreground = HtmlToColor(L->ForegroundColor());
        O.Align = L->Align();
        O.VertAlign = L->VertAlign();
        O.TextLength = qint32(Text.size());
        O.FontNameLength = qint32(FontName.size());
    }
    // A Latin-1 text of 10 characters with the font name "F1" adds 10 + 4 = 14 bytes to the
    // struct; the font name is always UTF-16.
    const qsizetype TextBytes = O.HasText == 2 ? O.TextLength : O.TextLength * qsizetype(sizeof(char16_t));
    const qsizetype Size = qsizetype(sizeof O) + TextBytes + O.FontNameLength * qsizetype(sizeof(char16_t));
    // The entry continues the page's last stretch when it follows it directly.
    std::vector<TSpoolSegment>& Segments = FPageSegments[Position.PageNum()];
    // Entries of one page at 0 to 100 and 100 to 220 form the single stretch 0, 220. If another
    // page's entry comes between, the next one opens a new stretch, and ExportPage reads the
    // stretches in turn.
    if (!Segments.empty() && Segments.back().Start + Segments.back().Length == FSpoolSize)
        Segments.back().Length += Size;
    else
        Segments.push_back({FSpoolSize, Size});
    FSpoolBuffer.append(reinterpret_cast<const char*>(&O), sizeof O);
    if (O.HasText == 2) {
        const qsizetype At = FSpoolBuffer.size();
        FSpoolBuffer.resize(At + Text.size());
        char* Out = FSpoolBuffer.data() + At;
        for (const QChar C : Text)
            *Out++ = char(C.unicode());
    } else if (O.HasText) {
        FSpoolBuffer.append(reinterpret_cast<const char*>(Text.constData()), Text.size() * qsizetype(sizeof(char16_t)));
    }
    if (O.HasText) {
        FSpoolBuffer.append(reinterpret_cast<const char*>(FontName.constData()),
                            FontName.size() * qsizetype(sizeof(char16_t)));
    }
    // Counts the bytes still in the buffer as well, so a stretch's start is its final place in the
    // file even before it is written.
    FSpoolSize += Size;
    // Entries are never split between writes; a block may therefore be larger than SpoolBlock.
    if (FSpoolBuffer.size() >= SpoolBlock) {
        WriteSpool(*FSpool, FSpoolBuffer);
        FSpoolBuffer.resize(0);
    }
}

// Stores the object's bitmap at the end of the image spool. Returns -1 when there is nothing to
// draw and 0 when an image was stored; the 0 is a flag, not an index.
qint32 TkmReportExportPdf::SpoolObjectImage(TKMPrintable* Obj)
{
    QImage Bitmap;
    // A picture object without a picture (a null field, a missing file) has nothing to draw:
    // its transparent canvas would come out as a white box over its background.
    const auto* Picture = qobject_cast<TKMImage*>(Obj);
    if (!Picture || !Picture->Bitmap()->Empty())
        Obj->GetBitmap(false, &Bitmap);
    if (Bitmap.isNull())
        return -1;
    // Width, height, pixel format, colour table and scan lines, as they are in memory.
    if (!FImageSpool)
        FImageSpool = OpenSpool();
    // The colour table goes along because the pixels of an indexed image are only positions in it.
    const QList<QRgb> Table = Bitmap.colorTable();
    const qint32 Head[5] = {Bitmap.width(), Bitmap.height(), qint32(Bitmap.format()), qint32(Bitmap.bytesPerLine()),
                            qint32(Table.size())};
    QByteArray Data(reinterpret_cast<const char*>(Head), sizeof Head);
    Data.append(reinterpret_cast<const char*>(Table.constData()), Table.size() * qsizetype(sizeof(QRgb)));
    Data.append(reinterpret_cast<const char*>(Bitmap.constBits()), Bitmap.sizeInBytes());
    WriteSpool(*FImageSpool, Data);
    return 0;
}

// Reads the images back one at a time, so that only one decoded bitmap is held here at once, and
// adds them in spool order, on which the indexes in the entries rely.
void TkmReportExportPdf::AddSpooledImages()
{
    if (!FImageSpool)
        return;
    qint64 Pos = 0;
    const qint64 End = FImageSpool->size();
    while (Pos < End) {
        qint32 Head[5];
        ReadSpool(*FImageSpool, Pos, reinterpret_cast<char*>(Head), sizeof Head);
        Pos += qint64(sizeof Head);
        QImage Bitmap(Head[0], Head[1], QImage::Format(Head[2]));
        // The scan lines are read straight into the new image, so its line length must equal the
        // stored one; a different length would misplace the rows.
        if (Bitmap.isNull() || Bitmap.bytesPerLine() != Head[3] || Head[4] < 0)
            throw EReadError(GetLangStrDef(61083, QStringLiteral("Cannot read the export's spool file")));
        QList<QRgb> Table(Head[4]);
        ReadSpool(*FImageSpool, Pos, reinterpret_cast<char*>(Table.data()), Table.size() * qint64(sizeof(QRgb)));
        Pos += Table.size() * qint64(sizeof(QRgb));
        if (!Table.isEmpty())
            Bitmap.setColorTable(Table);
        ReadSpool(*FImageSpool, Pos, reinterpret_cast<char*>(Bitmap.bits()), Bitmap.sizeInBytes());
        Pos += Bitmap.sizeInBytes();
        // The number given to the document starts at 1, while entries count from 0: the third
        // image is added as 3 and drawn through index 2.
        ++FXObjectCounter;
        FDoc->AddXObject(FXObjectCounter, 0, 0, Bitmap);
    }
    FImageSpool.reset();
}

// The order matters: the footer goes through the document, the document is released before its
// stream, and only the commit puts the finished file in place of the target.
void TkmReportExportPdf::EndExport()
{
    if (FDoc)
        FDoc->WriteFooter();
    FDoc.reset();
    if (FFileStream) {
        if (!FFileStream->commit())
            throw Exception(CannotWriteFileMessage(FileName, FFileStream->errorString()));
    }
    FFileStream.reset();
    FSpool.reset();
    FImageSpool.reset();
    FPageSegments.clear();
    TkmReportExport::EndExport();
}

void TkmReportExportPdf::BeginPage(qint32)
{
    FDoc->WritePageHeader();
}

void TkmReportExportPdf::EndPage()
{
    FDoc->WritePageFooter();
}

// Writes one page by replaying its stretches. A page with no visible objects has no stretches but
// still gets its header and footer.
void TkmReportExportPdf::ExportPage(qint32 PageNum)
{
    BeginPage(PageNum);
    const auto Segments = FPageSegments.constFind(PageNum);
    if (Segments != FPageSegments.constEnd()) {
        QByteArray Block;
        // The text and font name of each entry, their strings reused from entry to entry.
        QString Text, FontName;
        for (const TSpoolSegment& S : *Segments) {
            Block.resize(S.Length);
            ReadSpool(*FSpool, S.Start, Block.data(), S.Length);
            const char* P = Block.constData();
            const char* const End = P + Block.size();
            while (P < End) {
                TSpooledObject O;
                // Copied into a local because an entry can start at any byte offset: a Latin-1
                // text of odd length shifts those after it.
                std::memcpy(&O, P, sizeof O);
                P += sizeof O;
                if (O.HasText == 2) {
                    Text.resize(O.TextLength);
                    QChar* Out = Text.data();
                    for (qint32 K = 0; K < O.TextLength; ++K)
                        Out[K] = QChar(uchar(P[K]));
                    P += O.TextLength;
                } else {
                    Text = QString(reinterpret_cast<const QChar*>(P), O.TextLength);
                    P += O.TextLength * qsizetype(sizeof(char16_t));
                }
                const qsizetype NameBytes = O.FontNameLength * qsizetype(sizeof(char16_t));
                // Neighbouring texts often share a font, so the string is rebuilt only when length
                // or bytes differ.
                if (FontName.size() != O.FontNameLength || std::memcmp(FontName.constData(), P, size_t(NameBytes)) != 0)
                    FontName = QString(reinterpret_cast<const QChar*>(P), O.FontNameLength);
                P += NameBytes;
                DrawSpooledObject(O, Text, FontName);
            }
        }
    }
    EndPage();
    NotifyPageWritten(PageNum);
}

// Paints the background, then the edges, and returns the box in points for the caller to place its
// content. Each part is wrapped in q and Q, so its colours and line width do not carry over to
// what follows.
TRectF TkmReportExportPdf::DrawFrameAndBackground(const TSpooledObject& O)
{
    const TRectF R = PixelRectToPdfRect(FPDFPageHeight, O.Left, O.Width, O.Top, O.Height);
    const quint16 Frame = quint16(O.Frame);
    const TColor Back = O.Background;
    const TColor Line = O.Line;
    const double LineWidth = O.PenWidth * 0.2;
    if (Back != kmReportColor::clNone) {
        FDoc->Stream_WriteLine("q");
        // B fills and strokes. With a full frame the outline takes the line colour; otherwise it
        // takes the background's own, so that no foreign edge shows where the frame has none.
        if (Frame == 15 && Line != kmReportColor::clNone) {
            FDoc->Stream_SetStrokeColor(Line);
            FDoc->Stream_SetLineWidth(LineWidth);
        } else {
            FDoc->Stream_SetStrokeColor(Back);
        }
        FDoc->Stream_SetFillColor(Back);
        FDoc->Stream_Rectangle(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
        FDoc->Stream_WriteLine("B");
        FDoc->Stream_WriteLine("Q");
    }
    if (Frame != 0) {
        FDoc->Stream_WriteLine("q");
        // A frame without a line colour is drawn in black.
        FDoc->Stream_SetStrokeColor(Line == kmReportColor::clNone ? TColor(0) : Line);
        FDoc->Stream_SetLineWidth(LineWidth);
        // R.Top holds the lower edge, R.Bottom the upper one.
        if (Frame & 1) {
            FDoc->Stream_MoveTo(R.Left, R.Top);
            FDoc->Stream_LineTo(R.Left, R.Bottom);
        }
        if (Frame & 2) {
            FDoc->Stream_MoveTo(R.Right, R.Top);
            FDoc->Stream_LineTo(R.Right, R.Bottom);
        }
        if (Frame & 4) {
            FDoc->Stream_MoveTo(R.Left, R.Bottom);
            FDoc->Stream_LineTo(R.Right, R.Bottom);
        }
        if (Frame & 8) {
            FDoc->Stream_MoveTo(R.Left, R.Top);
            FDoc->Stream_LineTo(R.Right, R.Top);
        }
        // Stroked only: filling the open path of two or three edges would paint a triangle.
        FDoc->Stream_WriteLine("S");
        FDoc->Stream_WriteLine("Q");
    }
    return R;
}

void TkmReportExportPdf::DrawImage(qint32 XObjectIndex, double X, double Y, double W, double H)
{
    // Covers objects without an image, whose index is -1.
    if (XObjectIndex < 0 || XObjectIndex >= FDoc->XObjects().size())
        return;
    const qint32 K = XObjectIndex;
    TPDFPage& Page = FDoc->Pages().last();
    // The page records the range of images it uses. Indexes rise in drawing order, so the first
    // one drawn is the lowest: images 3, 4 and 5 give start 3 and end 5.
    if (Page.XObjectStartIndex == -1)
        Page.XObjectStartIndex = K;
    Page.XObjectEndIndex = std::max(Page.XObjectEndIndex, K);
    FDoc->Stream_WriteLine("q");
    FDoc->Stream_SetImageBox(X, Y, W, H);
    FDoc->Stream_WriteLine("/" + FDoc->XObjects().at(K).InternalName.toLatin1() + " Do");
    FDoc->Stream_WriteLine("Q");
}

void TkmReportExportPdf::DrawSpooledObject(const TSpooledObject& O, const QString& Text, const QString& FontName)
{
    switch (O.Kind) {
    case 101:
    case 201: {
        TRectF R = DrawFrameAndBackground(O);
        if (!O.HasText)
            return;
        // Text is clipped to the whole box, not to the indented area worked out below.
        const TRectF Clip = R;
        const double Indent = PixelsToPoints(O.TextIndent);
        R.Left += Indent;
        R.Right -= Indent;
        R.Top += Indent;
        R.Bottom -= Indent;
        // Until here Top is the lower edge; the text box gets the upper edge in Top. A box from
        // 734 to 770 with an indent of 3 becomes Top 767 and Bottom 737, and a font size of 10
        // then lowers them to 757 and 727.
        std::swap(R.Top, R.Bottom);
        R.Top -= O.FontSize;
        R.Bottom -= O.FontSize;
        TStringArray Remaining;
        FDoc->WriteTextBox(Text, false, FontName, O.FontSize, O.Foreground, LabelAlignToAlignment(O.Align),
                           LabelVertAlignToTextLayout(O.VertAlign), O.WordWrap != 0, true, Clip, R, Remaining);
        break;
    }
    case 104:
    case 204: {
        const TRectF R = DrawFrameAndBackground(O);
        DrawImage(O.XObjectIndex, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
        break;
    }
    case 106:
    case 206: {
        // These kinds take only the box; no frame or background is drawn for them.
        const TRectF R = PixelRectToPdfRect(FPDFPageHeight, O.Left, O.Width, O.Top, O.Height);
        DrawImage(O.XObjectIndex, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
        break;
    }
    case 107:
    case 207: {
        const TRectF R = DrawFrameAndBackground(O);
        // A centred square of 0.8 times the shorter side: in a box 144 wide and 36 high it
        // measures 28.8, leaving 3.6 points above and below.
        const double S = 0.8 * std::min(R.Bottom - R.Top, R.Right - R.Left);
        DrawImage(O.XObjectIndex, (R.Left + R.Right) / 2 - S / 2, (R.Top + R.Bottom) / 2 - S / 2, S, S);
        break;
    }
    default:
        // Kinds below 100 have only a frame and background; any other kind not listed draws
        // nothing.
        if (O.Kind < 100)
            DrawFrameAndBackground(O);
        break;
    }
}

void ExportReportToPdf(TKMReport& Report, const QString& FileName, const QString& DocTitle, const QString& Author,
                       qint32 PageStart, qint32 PageEnd, const TReportExportAfterWritePageEvent& AfterWritePage)
{
    // Declared before the exporter, so it is destroyed after it and covers the whole run.
    const TReportExportPreparation Prepared(Report);
    TkmReportExportPdf Export(&Report);
    Export.FileName = FileName;
    Export.DocTitle = DocTitle;
    Export.Author = Author;
    Export.PageStart = PageStart;
    Export.PageEnd = PageEnd;
    Export.ReportExportAfterWritePage = AfterWritePage;
    // Runs last, because BeginExport reads the file name, title and author set above.
    Export.Execute();
}

// The PDF report exporter.
#include "kmReportExportPDF.h"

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

#include <algorithm>
#include <cmath>

namespace {

qint32 ScreenPpi(qint32 PixelsPerInch)
{
    if (PixelsPerInch > 0)
        return PixelsPerInch;
    return DeviceMetrics().ScreenPixelsPerInchX > 0 ? DeviceMetrics().ScreenPixelsPerInchX : 96;
}

} // namespace

// --- Points and pixels ---------------------------------------------------------------------

float PixelsToPoints(double Pixels, qint32 PixelsPerInch)
{
    return float(Pixels * 72 / ScreenPpi(PixelsPerInch));
}

qint32 PixelsToPointsRounded(double Pixels, qint32 PixelsPerInch)
{
    return qint32(std::nearbyint(Pixels * 72 / ScreenPpi(PixelsPerInch)));
}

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

// Whether the standard fonts' code page (Windows-1252) holds every character of S.
bool FitsStandardFonts(const QString& S)
{
    static const char16_t Extra[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                     0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    for (const QChar C : S) {
        if (C.unicode() <= 0xFF)
            continue;
        if (std::find(std::begin(Extra), std::end(Extra), C.unicode()) == std::end(Extra))
            return false;
    }
    return true;
}

bool IsTextKind(qint32 Kind)
{
    return Kind == 101 || Kind == 201;
}

bool IsImageKind(qint32 Kind)
{
    return Kind == 104 || Kind == 106 || Kind == 107 || Kind == 204 || Kind == 206 || Kind == 207;
}

} // namespace

TkmReportExportPdf::TkmReportExportPdf(TKMReport* AReport) : TkmReportExport(AReport)
{
    UseBaseStream = false;
    SortObjects = false;
    CalculateColumnAndRowPositions = false;
}

TkmReportExportPdf::~TkmReportExportPdf()
{
    FDoc.reset();
    FFileStream.reset();
}

void TkmReportExportPdf::BeginExport()
{
    TkmReportExport::BeginExport();
    FNeedProcessXObjects = false;
    FXObjectCounter = 0;
    FObjectPointers.clear();
    FPointerIndex.clear();
    const TkmReportPageOptions* PO = Report()->PageOptions();
    FPDFPageWidth = PixelsToPointsRounded(PO->PageW());
    FPDFPageHeight = PixelsToPointsRounded(PO->PageH());

    // A temporary file beside the target, renamed over it when the document is complete.
    FFileStream = std::make_unique<QSaveFile>(FileName);
    if (!FFileStream->open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, FFileStream->errorString()));
    FDoc = std::make_unique<TkmPDFDocument>(FFileStream.get());
    if (CreationDate != 0)
        FDoc->SetCreationDate(CreationDate);

    // First pass over the objects: which need a font, a link or an image, and whether every
    // text fits the standard fonts.
    bool UseUnicode = Unicode;
    // Fonts: the default font is "F0", the font of watermarks and of lookups that find none;
    // the texts' fonts follow in the order of first use.
    FDoc->CheckAddFont(QFont());
    struct TLink {
        QString Address;
        TRectF R;
        qint32 Page;
    };
    QList<TLink> Links;
    FNextPointer = 0;
    ForEachPosition([&](const TkmCellPos& Position) {
        const TkmCellPos* P = &Position;
        qint32 Kind = 0;
        QRect R;
        bool Visible = true;
        std::unique_ptr<TKMPrintable> Obj = ReadObjectAt(P->StreamPos(), Kind, R, Visible, false);
        if (!Visible)
            return;
        TPDFObjectPointer Pointer;
        Pointer.StreamPos = qint32(P->StreamPos());
        Pointer.ObjectType = P->ObjectType();
        Pointer.PageNumber = P->PageNum();
        // Empty texts write nothing and need no font.
        if (auto* L = qobject_cast<TKMLabel*>(Obj.get()); L && IsTextKind(P->ObjectType()) && !L->Text().isEmpty()) {
            Pointer.PDFInternalFontName =
                FDoc->CheckAddFont(L->FontName(), (L->FontStyle() & 1) != 0, (L->FontStyle() & 2) != 0);
            if (!FitsStandardFonts(L->Text()))
                UseUnicode = true;
        } else if (IsImageKind(P->ObjectType())) {
            FNeedProcessXObjects = true;
        }
        if (!Obj->HyperLink().isEmpty())
            Links.append({Obj->HyperLink(),
                          PixelRectToPdfRect(FPDFPageHeight, R.left(), R.width(), R.top(), R.height()),
                          P->PageNum()});
        FPointerIndex.insert(P->StreamPos(), FObjectPointers.size());
        FObjectPointers.append(Pointer);
    });

    // Only addresses of the allowed schemes become links; the writer refuses the others, whose
    // objects stay plain text.
    for (const TLink& L : Links)
        FDoc->CheckAddHyperlink(L.Address, L.R, L.Page);

    // A title or author not given is the report's own.
    const TkmReportReportOptions* RO = Report()->ReportOptions();
    const QString Title = DocTitle.isEmpty() ? RO->DocumentTitle() : DocTitle;
    const QString DocAuthor = Author.isEmpty() ? RO->Author() : Author;
    FDoc->WriteHeader(true, UseUnicode, FPDFPageHeight, FPDFPageWidth, PixelsToPoints(PO->LeftMarginPix()),
                      PixelsToPoints(PO->TopMarginPix()), PixelsToPoints(PO->RightMarginPix()),
                      PixelsToPoints(PO->BottomMarginPix()), DocAuthor, QStringLiteral("Kexvorant Software"),
                      QCoreApplication::applicationName(), Title);

    if (FNeedProcessXObjects)
        for (TPDFObjectPointer& Pointer : FObjectPointers) {
            if (!IsImageKind(Pointer.ObjectType))
                continue;
            qint32 Kind = 0;
            QRect R;
            bool Visible = true;
            std::unique_ptr<TKMPrintable> Obj = ReadObjectAt(quint32(Pointer.StreamPos), Kind, R, Visible, false);
            if (Visible)
                AddObjectImage(Obj.get(), Pointer);
        }
}

void TkmReportExportPdf::AddObjectImage(TKMPrintable* Obj, TPDFObjectPointer& Pointer)
{
    QImage Bitmap;
    // A picture object without a picture (a null field, a missing file) has nothing to draw:
    // its transparent canvas would come out as a white box over its background.
    const auto* Picture = qobject_cast<TKMImage*>(Obj);
    if (!Picture || !Picture->Bitmap()->Empty())
        Obj->GetBitmap(false, &Bitmap);
    if (Bitmap.isNull()) {
        Pointer.PDFXObjectIndex = -1;
        return;
    }
    ++FXObjectCounter;
    FDoc->AddXObject(FXObjectCounter, 0, 0, Bitmap);
    Pointer.PDFXObjectIndex = FXObjectCounter - 1;
    Pointer.PDFXObjectImageWidth = Bitmap.width();
    Pointer.PDFXObjectImageHeight = Bitmap.height();
}

void TkmReportExportPdf::EndExport()
{
    if (FDoc)
        FDoc->WriteFooter();
    FDoc.reset();
    if (FFileStream) {
        if (!FFileStream->commit())
            throw Exception(
                QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, FFileStream->errorString()));
    }
    FFileStream.reset();
    FObjectPointers.clear();
    FPointerIndex.clear();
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

TPDFObjectPointer* TkmReportExportPdf::FindObjectPointer(quint32 StreamPos)
{
    qsizetype K = FNextPointer;
    if (K >= FObjectPointers.size() || quint32(FObjectPointers[K].StreamPos) != StreamPos)
        K = FPointerIndex.value(StreamPos, -1);
    if (K < 0)
        return nullptr;
    FNextPointer = K + 1;
    return &FObjectPointers[K];
}

TRectF TkmReportExportPdf::DrawFrameAndBackground(TKMPrintable* Obj)
{
    const TRectF R = PixelRectToPdfRect(FPDFPageHeight, Obj->LeftPix(), Obj->WidthPix(), Obj->TopPix(),
                                        Obj->HeightPix());
    const quint16 Frame = Obj->Frame();
    const TColor Back = HtmlToColor(Obj->BackgroundColor());
    const TColor Line = HtmlToColor(Obj->LineColor());
    const double LineWidth = Obj->PenWidth() * 0.2;
    if (Back != kmReportColor::clNone) {
        FDoc->Stream_WriteLine("q");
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

void TkmReportExportPdf::DrawImage(const TPDFObjectPointer* Pointer, double X, double Y, double W, double H)
{
    if (!Pointer || Pointer->PDFXObjectIndex < 0 || Pointer->PDFXObjectIndex >= FDoc->XObjects().size())
        return;
    const qint32 K = Pointer->PDFXObjectIndex;
    TPDFPage& Page = FDoc->Pages().last();
    if (Page.XObjectStartIndex == -1)
        Page.XObjectStartIndex = K;
    Page.XObjectEndIndex = std::max(Page.XObjectEndIndex, K);
    FDoc->Stream_WriteLine("q");
    FDoc->Stream_SetImageBox(X, Y, W, H);
    FDoc->Stream_WriteLine("/" + FDoc->XObjects().at(K).InternalName.toLatin1() + " Do");
    FDoc->Stream_WriteLine("Q");
}

void TkmReportExportPdf::WriteObject(TKMPrintable* Obj, bool, QRect&, const TkmCellPos& Position)
{
    // An object that was hidden when the document was prepared has nothing registered.
    const TPDFObjectPointer* Pointer = FindObjectPointer(Position.StreamPos());
    if (!Pointer)
        return;
    const qint32 Kind = Position.ObjectType();
    switch (Kind) {
    case 101:
    case 201: {
        auto* L = qobject_cast<TKMLabel*>(Obj);
        TRectF R = DrawFrameAndBackground(Obj);
        if (!L || !Pointer || L->Text().isEmpty())
            return;
        const TRectF Clip = R;
        const double Indent = PixelsToPoints(L->TextIndent());
        R.Left += Indent;
        R.Right -= Indent;
        R.Top += Indent;
        R.Bottom -= Indent;
        std::swap(R.Top, R.Bottom);
        R.Top -= L->FontSize();
        R.Bottom -= L->FontSize();
        TStringArray Remaining;
        FDoc->WriteTextBox(L->Text(), false, Pointer->PDFInternalFontName, L->FontSize(),
                           HtmlToColor(L->ForegroundColor()), LabelAlignToAlignment(L->Align()),
                           LabelVertAlignToTextLayout(L->VertAlign()), L->WordWrap(), true, Clip, R, Remaining);
        break;
    }
    case 104:
    case 204: {
        const TRectF R = DrawFrameAndBackground(Obj);
        DrawImage(Pointer, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
        break;
    }
    case 106:
    case 206: {
        const TRectF R = PixelRectToPdfRect(FPDFPageHeight, Obj->LeftPix(), Obj->WidthPix(), Obj->TopPix(),
                                            Obj->HeightPix());
        DrawImage(Pointer, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
        break;
    }
    case 107:
    case 207: {
        const TRectF R = DrawFrameAndBackground(Obj);
        const double S = 0.8 * std::min(R.Bottom - R.Top, R.Right - R.Left);
        DrawImage(Pointer, (R.Left + R.Right) / 2 - S / 2, (R.Top + R.Bottom) / 2 - S / 2, S, S);
        break;
    }
    default:
        if (Kind < 100)
            DrawFrameAndBackground(Obj);
        break;
    }
}

void ExportReportToPdf(TKMReport& Report, const QString& FileName, const QString& DocTitle, const QString& Author,
                       qint32 PageStart, qint32 PageEnd, const TReportExportAfterWritePageEvent& AfterWritePage)
{
    const TReportExportPreparation Prepared(Report);
    TkmReportExportPdf Export(&Report);
    Export.FileName = FileName;
    Export.DocTitle = DocTitle;
    Export.Author = Author;
    Export.PageStart = PageStart;
    Export.PageEnd = PageEnd;
    Export.ReportExportAfterWritePage = AfterWritePage;
    Export.Execute();
}

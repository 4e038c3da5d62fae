// Drawing formatted pages: the records of one page are read from the page stream and each is
// drawn by a temporary object of its record's class, on the preview's page images, on a
// bitmap or on the printer. The same walk, in the reading state, rebuilds the cell positions of
// a page for the preview's search and hit testing.
#include "KMReport.h"

#include "KMReport_Draw.h"
#include "kmGdiRect.h"
#include "kmReportCellPos.h"

#include <QPaintDevice>
#include <QPainter>
#include <QScopeGuard>

using namespace kmGdi;

namespace {

const QString InvalidReportStructure = QStringLiteral("KMR-00004: Invalid report structure.");

// Restores a painter's state on every way out.
class TPainterStateGuard {
public:
    // The painter must not be null and must outlive the guard.
    explicit TPainterStateGuard(QPainter* P) : FPainter(P) { FPainter->save(); }
    ~TPainterStateGuard() { FPainter->restore(); }

private:
    QPainter* FPainter;
};

} // namespace

// Kinds 101 to 107 and 201 to 207 name the same classes; the hundreds only tell
// ReadPageCellPositions whether the object belongs to a band. The caller owns the result.
std::unique_ptr<TKMPrintable> TKMReport::NewPageRecordObject(qint32 Kind, bool Drawing)
{
    const char* ClassName = nullptr;
    switch (Kind) {
    case 101:
    case 201:
        ClassName = "TKMLabel";
        break;
    case 104:
    case 204:
        ClassName = "TKMImage";
        break;
    case 106:
    case 206:
        ClassName = "TKMShape";
        break;
    case 107:
    case 207:
        ClassName = "TKMCheckbox";
        break;
    default:
        // Any other kind, band indexes included, becomes a TKMBand for drawing but a plain
        // TKMPrintable for reading. An unknown kind is not rejected here.
        if (Drawing)
            return std::make_unique<TKMBand>(this);
        break;
    }
    // The flag is off only while the temporary object is created. The guard puts the earlier value
    // back on every exit, also when creation or RaiseError throws.
    const bool Named = FNamesNewObjects;
    FNamesNewObjects = false;
    const auto Restore = qScopeGuard([this, Named] { FNamesNewObjects = Named; });
    if (!ClassName)
        return std::make_unique<TKMPrintable>(this);
    // The record's class through the class registry, which every report class is registered
    // with.
    const TPersistentClass Class = FindClass(QString::fromLatin1(ClassName), Qt::CaseSensitive);
    std::unique_ptr<TKMPersistent> Obj(Class->Create(this));
    auto* P = qobject_cast<TKMPrintable*>(Obj.get());
    if (!P)
        RaiseError(InvalidReportStructure);
    // Released only after the cast has succeeded, so the object is still freed if RaiseError
    // throws.
    Obj.release();
    return std::unique_ptr<TKMPrintable>(P);
}

// The canvas decides both the class and the state: with one the record is drawn, without one it is
// only read into the object. Either way Draw consumes the record from the page stream and fills
// Rect.
std::unique_ptr<TKMPrintable> TKMReport::TakePageRecord(qint32 Kind, QPainter* Canvas, QRect& Rect, bool& Printed)
{
    std::unique_ptr<TKMPrintable> Obj = NewPageRecordObject(Kind, Canvas != nullptr);
    Obj->SetObjectState(Canvas ? osDrawing : osReading);
    Rect = QRect();
    // The preset stands for records that carry no visibility byte.
    Printed = true;
    Obj->Draw(Canvas, Rect, Printed);
    return Obj;
}

void TKMReport::DrawPage(bool ToPrinter, bool OwnPrintMode, qint32 Current, qint32 ZoomFactor,
                         TKMPreviewImage* Image1, TKMPreviewImage* Image2, QPainter* PreviewFormCanvas)
{
    const TkmReportPageOptions* PO = FPageOptions.get();
    const qint32 osx = PO->osx(), osy = PO->osy();
    if (ToPrinter) {
        if (!PrinterCanvas || !PrinterCanvas->device())
            return;
        // The strips of osx and osy are left out on both sides: a page 800 wide with osx 20 gives
        // 760.
        const qint32 W = PO->PageW() - 2 * osx, H = PO->PageH() - 2 * osy;
        QPaintDevice* Device = PrinterCanvas->device();
        if (OwnPrintMode) {
            // Screen pixels land at their physical size on paper.
            TPainterStateGuard Guard(PrinterCanvas);
            // A printer of 600 dots per inch and a screen of 96 give a factor of 6.25, so 96
            // screen pixels cover one inch.
            PrinterCanvas->scale(double(Device->logicalDpiX()) / DeviceMetrics().ScreenPixelsPerInchX,
                                 double(Device->logicalDpiY()) / DeviceMetrics().ScreenPixelsPerInchY);
            // Following the scale, this shift counts in screen pixels and brings the point (osx,
            // osy) to the device's origin.
            PrinterCanvas->translate(-osx, -osy);
            DrawPageEx(PrinterCanvas, PreviewFormCanvas, true, Current, W, H);
        } else {
            if (W <= 0 || H <= 0)
                return;
            QImage Bitmap(W, H, QImage::Format_RGB32);
            // DrawPageEx paints no white page when printing, so the bitmap needs its own
            // background.
            Bitmap.fill(Qt::white);
            {
                QPainter Canvas(&Bitmap);
                if (Image1)
                    Canvas.setFont(Image1->Font);
                Canvas.translate(-osx, -osy);
                DrawPageEx(&Canvas, PreviewFormCanvas, true, Current, W, H);
            }
            // Fitted to the page, proportions kept.
            const double F = std::min(double(Device->width()) / W, double(Device->height()) / H);
            // An 800 by 1000 bitmap on a 4800 by 6600 device gets min(6, 6.6) = 6 and is drawn
            // 4800 by 6000 from the top left corner.
            PrinterCanvas->drawImage(QRectF(0, 0, W * F, H * F), Bitmap);
        }
        return;
    }

    if (!Image1)
        return;
    // The picture's present size sets the size of the new one, so it must be sized before the
    // call; an empty picture draws nothing.
    const qint32 W = Image1->Picture.width(), H = Image1->Picture.height();
    if (W <= 0 || H <= 0)
        return;
    QImage Bitmap(W, H, QImage::Format_RGB32);
    Bitmap.fill(Qt::white);
    {
        // The block ends the painter before the finished bitmap is assigned to the picture.
        QPainter Canvas(&Bitmap);
        Canvas.setFont(Image1->Font);
        DrawPageEx(&Canvas, PreviewFormCanvas, false, Current, W, H);
    }
    Image1->Picture = Bitmap;
    // The small image is drawn only while the large one is hidden. Four pixels of each side are
    // kept free of the page, so a size of 4 or less would leave a scale of zero or below.
    if (!Image1->Visible && Image2 && !Image2->Picture.isNull() && Image2->Picture.width() > 4 &&
        Image2->Picture.height() > 4) {
        {
            QPainter Canvas(&Image2->Picture);
            Canvas.setFont(Image1->Font);
            Canvas.translate(1, 1);
            // Coming after the shift, the scale leaves that one pixel unscaled. A picture 204 wide
            // shows a page of 800 at 0.25.
            Canvas.scale(double(Image2->Picture.width() - 4) / W, double(Image2->Picture.height() - 4) / H);
            DrawPageEx(&Canvas, PreviewFormCanvas, false, Current, W, H);
        }
        DrawPreviewSmallFrame(Image2->Picture, ZoomFactor);
    }
    FVisible = true;
}

void TKMReport::DrawPageEx(QPainter* Canvas, QPainter* OuterFormCanvas, bool ToPrinter, qint32 PageNum,
                           qint32 AWidth, qint32 AHeight)
{
    TPainterStateGuard Guard(Canvas);
    const TkmReportPageOptions* PO = FPageOptions.get();
    // Intersecting keeps any clip the caller has set. With ClearMargins the margins limit preview
    // and printer alike; otherwise only the printer is clipped, to the area inside osx and osy.
    if (PO->ClearMargins())
        Canvas->setClipRect(RectLTRB(PO->LeftMarginPix(), PO->TopMarginPix(), PO->PageW() - PO->RightMarginPix(),
                                     PO->PageH() - PO->BottomMarginPix()),
                            Qt::IntersectClip);
    else if (ToPrinter)
        Canvas->setClipRect(RectLTRB(PO->osx(), PO->osy(), PO->PageW() - PO->osx(), PO->PageH() - PO->osy()),
                            Qt::IntersectClip);
    if (!ToPrinter) {
        // The white page is not clipped to the margins.
        Canvas->save();
        Canvas->setClipping(false);
        Canvas->fillRect(QRect(0, 0, AWidth, AHeight), Qt::white);
        Canvas->restore();
    }
    Canvas->setBackgroundMode(Qt::TransparentMode);

    QIODevice& S = *PageStream();
    // Set up before LocatePage and the reader use the stream.
    TkmPageStreamPositionGuard Restore(&S);
    TkmPageRecordReader Reader(S, LocatePage(PageNum));
    qint32 Kind = 0;
    while (Reader.Next(Kind)) {
        QRect Rect;
        bool Printed;
        // The returned object is dropped at once, as drawing was its whole purpose. Records are
        // drawn in stream order, so later ones cover earlier ones.
        TakePageRecord(Kind, Canvas, Rect, Printed);
    }
    Q_UNUSED(OuterFormCanvas);
}

void TKMReport::ReadPageCellPositions(const TkmPageLocation& Page, const TStringArray& AllowedClasses,
                                      TkmReportCellPositions& CellPositions, qint32& OrderNumber)
{
    TkmPageRecordReader Reader(*PageStream(), Page);
    qint32 CurrentBand = -1;
    qint32 Kind = 0;
    while (Reader.Next(Kind)) {
        const qint64 KindPos = Reader.KindPosition();
        // Kinds 101 to 107 belong to the last band read, kinds from 200 on to none: the sequence
        // 4, 101, 201 gives the bands 4, 4 and -1.
        if (Kind >= 200)
            CurrentBand = -1;
        QRect Rect;
        bool Printed;
        const std::unique_ptr<TKMPrintable> Obj = TakePageRecord(Kind, nullptr, Rect, Printed);
        // Set before the Printed test, so a band that is not printed still counts as the band of
        // the objects after it.
        if (Kind < 100)
            CurrentBand = Kind;
        if (!Printed)
            continue;
        // Bands are read as plain objects, so the class name to compare is TKMPrintable for them.
        const QString ClassName = QString::fromLatin1(Obj->metaObject()->className());
        bool Allowed = AllowedClasses.isEmpty();
        for (const QString& C : AllowedClasses)
            Allowed = Allowed || C.compare(ClassName, Qt::CaseInsensitive) == 0;
        if (!Allowed)
            continue;
        // Only accepted objects are counted; the caller starts at -1, so the first gets 0.
        ++OrderNumber;
        CellPositions.Add(Rect.x(), Rect.y(), OrderNumber, Rect.width(), Rect.height(), quint16(Kind), Page.PageNum,
                          qint8(CurrentBand), quint32(KindPos));
    }
}

void TKMReport::GetPageCellPositions(qint32 PageNum, const TStringArray& AllowedClasses,
                                     TkmReportCellPositions& CellPositions)
{
    qint32 OrderNumber = -1;
    // Page numbers start at 1; 0 or less asks for the whole report.
    if (PageNum > 0) {
        ReadPageCellPositions(LocatePage(PageNum), AllowedClasses, CellPositions, OrderNumber);
        return;
    }
    const TkmPageStreamIndex& Index = PageIndex();
    // A stream formatted here carries the block; a prepared report from an older engine does not.
    if (Index.HasCellPositions()) {
        QIODevice& S = *PageStream();
        S.seek(Index.CellPositionsEnd());
        CellPositions.LoadFromStream(S);
        return;
    }
    // OrderNumber runs on from page to page, so numbers stay unique across the report.
    for (qint32 Page = 1; Page <= Index.PageCount(); ++Page)
        ReadPageCellPositions(Index.Page(Page), AllowedClasses, CellPositions, OrderNumber);
}

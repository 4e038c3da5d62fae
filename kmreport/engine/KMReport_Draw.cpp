/*
 * Handles the part that page records have in common, in both directions, and paints background and
 * frame from it. DrawFrameAndBackground works in stages: it takes the values from the page stream
 * or from the object, then either writes them out or paints with them, and finally moves Rect
 * inside the frame. Records hold bare values without tags, so the order of reads must mirror the
 * order of writes, and the engine's major version decides which older fields are present.
 * Coordinates are written unscaled and converted to the current screen on reading.
 */
#include "KMReport_Draw.h"

#include "KMReport.h"
#include "KMReport_Printable.h"
#include "KMReport_Routines.h"
#include "kmGdiLines.h"
#include "kmGdiRect.h"
#include "kmGdiText.h"
#include "kmMiscUtils.h"
#include "kmRtlFloat.h"
#include "kmStreamErrors.h"

#include <QIODevice>
#include <QPainter>

using namespace kmGdi;
using kmReportColor::clNone;
using kmReportColor::ColorToHtml;
using kmReportColor::ToQColor;

bool ShowBandLabels = false;

namespace {

// Prepared reports from this engine version on carry a visibility byte in every record.
const QString VisibilityByteVersion = QStringLiteral("2.1.2.0");
// Stored pen style ordinals: 1 to 4 are dashed, 5 draws nothing.
constexpr qint32 PenStyleDash = 1;
constexpr qint32 PenStyleDashDotDot = 4;
constexpr qint32 PenStyleClear = 5;

// With a stream of 120 pixels per inch on a screen of 96, Q is 1.25 and a stored 250 becomes 200.
// An unknown resolution (0 or less) leaves the value unscaled.
qint32 ToScreen(qint32 Value, qint32 StreamPixelsPerInch, qint32 ScreenPixelsPerInch)
{
    // Coordinates of page records are kept to what a page can hold before anything draws them.
    if (StreamPixelsPerInch <= 0 || ScreenPixelsPerInch <= 0 || StreamPixelsPerInch == ScreenPixelsPerInch)
        return ClampCoord(Value);
    // The single precision quotient takes part in the rounding: from 96 to 120, a stored 6 gives
    // just under 7.5 and becomes 7, where a double quotient would give 8.
    const float Q = float(StreamPixelsPerInch) / float(ScreenPixelsPerInch);
    const double Scaled = double(Value) / double(Q);
    // Limited while still a double, so that rounding and the conversion to an integer only meet
    // values within MaxDrawCoord.
    return ClampCoord(qint64(Round(std::clamp(Scaled, -double(MaxDrawCoord), double(MaxDrawCoord)))));
}

QColor ColorOrDefault(const QString& Text, TKMPrintable* Printable, const QColor& Default)
{
    const TColor C = ColorTextToColor(Text, Printable);
    return C == clNone ? Default : ToQColor(C);
}

} // namespace

QString BandLabelText(qint32 BandIndex)
{
    // The position in this table is the band index, which is not the printing order: groups 2 and
    // 3 follow at 9 to 12, after the page footer at 8.
    static const char* const Names[] = {"Page header",    "Report title",   "Column header",  "Group 1 header",
                                        "Data",           "Group 1 totals", "Page totals",    "Totals",
                                        "Page footer",    "Group 2 header", "Group 3 header", "Group 2 totals",
                                        "Group 3 totals"};
    if (BandIndex < 0 || BandIndex >= qint32(std::size(Names)))
        return QString();
    return QString::fromLatin1(Names[BandIndex]);
}

qint32 PageStreamMajorVersion(const TKMReport* Report)
{
    // Below 3 the result makes DrawFrameAndBackground expect palette indexes instead of colour
    // values, so it has to describe the stream that was loaded, not the running engine.
    if (Report && Report->Static())
        return Report->ReportOptions()->ReportEngineMajorVersion();
    return GetMajorVersion(ReportEngineVersion);
}

bool PageStreamHasVisibilityBytes(const TKMReport* Report)
{
    return !(Report && Report->Static() && CompareVersions(Report->EngineVersion(), VisibilityByteVersion) < 0);
}

QIODevice& RecordStream(TKMReport* Report, bool Writing)
{
    QIODevice* S = Report ? Report->Stream() : nullptr;
    if (!S) {
        if (Writing)
            throw EWriteError(QStringLiteral("No page stream to write to"));
        throw EReadError(QStringLiteral("No page stream to read from"));
    }
    return *S;
}

TkmRecordReader RecordReader(TKMReport* Report)
{
    // Has to come first: it raises EReadError for a null Report, which the next line dereferences.
    QIODevice& S = RecordStream(Report, false);
    return TkmRecordReader(S, Report->PageFileView(&S));
}

qint32 StreamToScreenX(const TKMReport* Report, qint32 Value)
{
    // Without a report the resolution is passed as 0, which ToScreen takes as "do not scale".
    return ToScreen(Value, Report ? Report->PageOptions()->LoadedScreenPixelsPerInchX() : 0, DeviceMetrics().ScreenPixelsPerInchX);
}

qint32 StreamToScreenY(const TKMReport* Report, qint32 Value)
{
    return ToScreen(Value, Report ? Report->PageOptions()->LoadedScreenPixelsPerInchY() : 0, DeviceMetrics().ScreenPixelsPerInchY);
}

void DrawFrameAndBackground(QPainter* Canvas, QRect& Rect, TKMPrintable* Printable)
{
    TKMReport* Report = Printable->OwnReport();
    const TKMObjectState State = Printable->ObjectState();

    // Both sources, stream and object, fill these working copies, so the painting code below does
    // not depend on where the values came from.
    qint32 Frame = 0, PenStyle = 0, PenWidth = 0, HyperLinkType = 0;
    QString HyperLink, Background, Line;

    if (State == osReading || State == osDrawing) {
        TkmRecordReader S = RecordReader(Report);
        const qint32 Major = PageStreamMajorVersion(Report);
        // The stored order is left, right, top, bottom, as osWriting puts it out below.
        const qint32 L = StreamToScreenX(Report, ReadStreamInt32(S));
        const qint32 R = StreamToScreenX(Report, ReadStreamInt32(S));
        const qint32 T = StreamToScreenY(Report, ReadStreamInt32(S));
        const qint32 B = StreamToScreenY(Report, ReadStreamInt32(S));
        Rect = RectLTRB(L, T, R, B);
        qint32 BrushIndex = 0, PenIndex = 0;
        // Records before version 3 have a brush index here and a pen index after the frame. Both
        // must be consumed in place, or every later field would be read from the wrong position.
        if (Major < 3)
            BrushIndex = ReadStreamInt32(S);
        Frame = ReadStreamInt32(S);
        if (Major < 3)
            PenIndex = ReadStreamInt32(S);
        PenStyle = ReadStreamInt32(S);
        PenWidth = ClampPenWidth(ReadStreamInt32(S));
        HyperLinkType = ReadStreamInt32(S);
        HyperLink = ReadStreamCountedString(S, Major);
        if (Major >= 3) {
            Background = ColorToHtml(ReadStreamInt32(S));
            Line = ColorToHtml(ReadStreamInt32(S));
        } else {
            // The old brush index is one-based with 0 for no background, so 3 means palette entry
            // 2; the pen index is used as it stands.
            Background = BrushIndex > 0 ? ColorToHtml(ColorIndexToColor(BrushIndex - 1)) : QString();
            Line = ColorToHtml(ColorIndexToColor(PenIndex));
        }
        // Only osReading changes the object; osDrawing paints from the local values alone.
        if (State == osReading)
            Printable->TakeRecordValues(Rect, Frame, PenStyle, PenWidth, HyperLinkType, HyperLink, Background, Line);
    } else {
        Frame = Printable->Frame();
        PenStyle = Printable->PenStyle();
        // The stream gets the width as set on the object; the limit is applied when it is read
        // back or drawn.
        PenWidth = State == osWriting ? Printable->PenWidth() : ClampPenWidth(Printable->PenWidth());
        HyperLinkType = Printable->HyperLinkType();
        HyperLink = Printable->HyperLink();
        Background = Printable->BackgroundColor();
        Line = Printable->LineColor();
        QString HighlightBackground = Printable->HighlightBackgroundColor();
        // For reports of older engines the palette indexes only fill in colours whose text is
        // empty, so an explicit colour text wins.
        if (Report && Report->ReportOptions()->ReportEngineMajorVersion() < 3) {
            if (Background.isEmpty() && Printable->BrushColor() > 0)
                Background = ColorToHtml(ColorIndexToColor(Printable->BrushColor() - 1));
            if (Line.isEmpty())
                Line = ColorToHtml(ColorIndexToColor(Printable->PenColor()));
            if (HighlightBackground.isEmpty() && Printable->HighlightBrushColor() > 0)
                HighlightBackground = ColorToHtml(ColorIndexToColor(Printable->HighlightBrushColor() - 1));
        }
        // Done before the record is written, so the stream already holds the highlighted
        // background and drawing it later needs no condition. An empty highlight colour removes
        // the fill. The designer shows the normal one.
        if (State != osDesign && Printable->IsHighlighted())
            Background = HighlightBackground;
    }

    if (State == osWriting) {
        TkmRecordWriter S(RecordStream(Report, true));
        WriteStreamInt32(S, Rect.x());
        WriteStreamInt32(S, RectRight(Rect));
        WriteStreamInt32(S, Rect.y());
        WriteStreamInt32(S, RectBottom(Rect));
        WriteStreamInt32(S, Frame);
        WriteStreamInt32(S, PenStyle);
        WriteStreamInt32(S, PenWidth);
        WriteStreamInt32(S, HyperLinkType);
        if (HyperLink.startsWith(QLatin1Char('='))) {
            HyperLink = Report->ExpressionValue(HyperLink.mid(1).trimmed(), Printable);
            if (HyperLinkType == 0 && HyperLink.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
                HyperLink.prepend(QLatin1String("http://"));
        }
        WriteStreamString(S, HyperLink);
        WriteStreamInt32(S, ColorTextToColor(Background, Printable));
        const TColor LineColor = ColorTextToColor(Line, Printable);
        // No line colour is stored as 0, black, which is also the default used when drawing
        // directly.
        WriteStreamInt32(S, LineColor == clNone ? 0 : LineColor);
        return;
    }

    // osReading ends here, like osWriting above, with Rect still the outer rectangle including the
    // frame.
    if (State != osDesign && State != osDrawing && State != osLiteDrawing)
        return;

    if (Canvas) {
        Canvas->save();
        Canvas->setRenderHint(QPainter::Antialiasing, false);
        Canvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // An empty text leaves what lies beneath visible, while a text that yields no colour fills
        // with white.
        if (!Background.isEmpty())
            FillRect(*Canvas, Rect, ColorOrDefault(Background, Printable, QColor(Qt::white)));

        // R and B lie outside the rectangle, so the last pixel column is R - 1 and the last row B
        // - 1.
        const int L = Rect.x(), T = Rect.y(), R = RectRight(Rect), B = RectBottom(Rect);
        if (State == osDesign) {
            if (auto* Band = qobject_cast<TKMBand*>(Printable)) {
                const QColor Grey = ToQColor(clGray);
                StyledLine(*Canvas, {L, T}, {R - 1, T}, Grey, PenStyleDash);
                StyledLine(*Canvas, {L, B - 1}, {R - 1, B - 1}, Grey, PenStyleDash);
                StyledLine(*Canvas, {L, T}, {L, B - 1}, Grey, PenStyleDash);
                StyledLine(*Canvas, {R - 1, T}, {R - 1, B - 1}, Grey, PenStyleDash);
                if (ShowBandLabels) {
                    const QString Label = BandLabelText(Band->BandIndex());
                    if (!Label.isEmpty()) {
                        // A negative height asks for the character height, not the cell height: 7
                        // points at 96 pixels per inch give -9.
                        Canvas->setFont(CreateGdiFont(QStringLiteral("Arial"), -MulDiv(7, DeviceMetrics().ScreenPixelsPerInchY, 72)));
                        Canvas->setPen(Grey);
                        const int H = QFontMetrics(Canvas->font()).height();
                        QRect LabelRect = RectLTRB(L + 2, B - 1 - H, R, B - 1);
                        kmGdi::DrawText(*Canvas, Label, LabelRect, dtLeft | dtTop | dtNoPrefix);
                    }
                }
            } else {
                DrawSelectionFrame(*Canvas, Rect, kmReportColor::clBlack, true);
            }
        }

        // Frame is a set of bits: 1 left, 2 right, 4 top, 8 bottom. So 5 is left and top, and 15
        // the full frame.
        if (Frame > 0 && PenWidth > 0) {
            const QColor Color = ColorOrDefault(Line, Printable, QColor(Qt::black));
            const bool Dashed = PenStyle >= PenStyleDash && PenStyle <= PenStyleDashDotDot;
            if ((Frame & 15) == 15 && !Dashed) {
                // Half the shorter side at most, so opposite bars do not overlap: a pen of 5 on a
                // 10 by 4 rectangle becomes 2.
                const int W = std::min({PenWidth, Rect.width() / 2, Rect.height() / 2});
                // A rectangle of pen width W whose outline lies inside Rect.
                if (PenStyle != PenStyleClear) {
                    // A rectangle one pixel high gives W = 0 but still shows a line one pixel
                    // thick.
                    const int Thick = std::max(W, 1);
                    FillRect(*Canvas, RectLTRB(L, T, R, T + Thick), Color);
                    FillRect(*Canvas, RectLTRB(L, B - Thick, R, B), Color);
                    FillRect(*Canvas, RectLTRB(L, T, L + Thick, B), Color);
                    FillRect(*Canvas, RectLTRB(R - Thick, T, R, B), Color);
                }
                // The inset below must use the limited width, not the one asked for.
                PenWidth = W;
            } else {
                // Partial or dashed frames are built from one-pixel lines stacked inwards: with R
                // = 20 and a pen of 3, the right side takes columns 19, 18 and 17.
                for (int I = 0; I < std::min(PenWidth, Rect.width()); ++I) {
                    if (Frame & 1)
                        StyledLine(*Canvas, {L + I, T}, {L + I, B}, Color, PenStyle);
                    if (Frame & 2)
                        StyledLine(*Canvas, {R - 1 - I, T}, {R - 1 - I, B}, Color, PenStyle);
                }
                for (int I = 0; I < std::min(PenWidth, Rect.height()); ++I) {
                    if (Frame & 4)
                        StyledLine(*Canvas, {L, T + I}, {R, T + I}, Color, PenStyle);
                    if (Frame & 8)
                        StyledLine(*Canvas, {L, B - 1 - I}, {R, B - 1 - I}, Color, PenStyle);
                }
            }
        }
        Canvas->restore();
    } else if ((Frame & 15) == 15 && !(PenStyle >= PenStyleDash && PenStyle <= PenStyleDashDotDot)) {
        // Applies the same limit as the painted full frame, so Rect ends up equal with and without
        // a canvas.
        PenWidth = std::min({PenWidth, Rect.width() / 2, Rect.height() / 2});
    }

    // Each side that has its bit set moves in by the pen width, also when the pen style draws
    // nothing. With Frame 5 and a pen of 2, left and top move by 2 while right and bottom stay.
    if (Frame > 0 && PenWidth > 0) {
        int L = Rect.x(), T = Rect.y(), R = RectRight(Rect), B = RectBottom(Rect);
        if (Frame & 1)
            L += PenWidth;
        if (Frame & 2)
            R -= PenWidth;
        if (Frame & 4)
            T += PenWidth;
        if (Frame & 8)
            B -= PenWidth;
        Rect = RectLTRB(L, T, R, B);
    }
}

// Callers must set AVisible before reading, because records without the byte leave it untouched.
void ExchangeVisibilityByte(TKMPrintable* Printable, bool& AVisible)
{
    const TKMObjectState State = Printable->ObjectState();
    if (State == osWriting)
        WriteStreamByte(RecordStream(Printable->OwnReport(), true), AVisible ? 1 : 0);
    else if ((State == osReading || State == osDrawing) && PageStreamHasVisibilityBytes(Printable->OwnReport()))
        AVisible = RecordReader(Printable->OwnReport()).Byte() != 0;
}

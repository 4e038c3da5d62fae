// The device metrics of screen and printer, measured once per process (and again on request),
// and what the report unit does once per process.
#include "KMReport_Routines.h"

#include "KMReport.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmDBConnection.h"
#include "kmRtlFloat.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <mutex>

namespace {

// The one set of metrics; until measured, a 96-dpi screen and an A4 page without a printer.
TKMDeviceMetrics& Metrics()
{
    static TKMDeviceMetrics M = [] {
        TKMDeviceMetrics D;
        D.ScreenPixelsPerInchX = 96;
        D.ScreenPixelsPerInchY = 96;
        D.ScreenPixPerMMX = float(96 / 25.4);
        D.ScreenPixPerMMY = float(96 / 25.4);
        D.PaperWidthScreenPix = qint32(Round(double(float(96 / 25.4)) * 210));
        D.PaperHeightScreenPix = qint32(Round(double(float(96 / 25.4)) * 297));
        return D;
    }();
    return M;
}

} // namespace

const TKMDeviceMetrics& DeviceMetrics()
{
    return Metrics();
}

TKMDeviceMetrics SetDeviceMetrics(const TKMDeviceMetrics& NewMetrics)
{
    const TKMDeviceMetrics Old = Metrics();
    Metrics() = NewMetrics;
    return Old;
}

void UpdateDeviceMetrics()
{
    TKMDeviceMetrics& M = Metrics();
    qint32 X = 96, Y = 96;
    if (qGuiApp) {
        if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
            X = qint32(std::lround(Screen->logicalDotsPerInchX()));
            Y = qint32(std::lround(Screen->logicalDotsPerInchY()));
        }
    }
    if (X <= 0 || Y <= 0)
        X = Y = 96;
    M.ScreenPixelsPerInchX = X;
    M.ScreenPixelsPerInchY = Y;
    M.ScreenPixPerMMX = float(X / 25.4);
    M.ScreenPixPerMMY = float(Y / 25.4);
    M.PaperWidthScreenPix = qint32(Round(double(M.ScreenPixPerMMX) * 210));
    M.PaperHeightScreenPix = qint32(Round(double(M.ScreenPixPerMMY) * 297));
    // The current printer's page, when there is a printer; a printer that fails to answer
    // leaves the values reached so far.
    try {
        TReportPrinter& P = ReportPrinter();
        if (!P.HasPrinters())
            return;
        const QSize Page = P.PageSizePixels();
        const qint32 Resolution = P.Resolution();
        M.PrinterPhysicalWidth = Page.width();
        M.PrinterPhysicalHeight = Page.height();
        M.PrinterOffsetX = 0;
        M.PrinterOffsetY = 0;
        M.PrinterPixelsPerInchX = Resolution;
        M.PrinterPixelsPerInchY = Resolution;
        if (Resolution > 0 && Page.width() > 0 && Page.height() > 0) {
            M.PaperWidthScreenPix = qint32(std::lround(double(Page.width()) * X / Resolution));
            M.PaperHeightScreenPix = qint32(std::lround(double(Page.height()) * Y / Resolution));
        }
    } catch (...) {
    }
}

void InitReportEngine()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        RegisterClasses<TConnectionAttrs, TkmReportDataOptions, TkmReportReportOptions, TkmReportPageOptions, TKMBand, TKMReport,
                         TKMLabel, TKMDBText, TKMFileText, TKMExpression>();
        RegisterGraphicObjectClasses();
        UpdateDeviceMetrics();
    });
}

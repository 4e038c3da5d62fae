// Names and file extensions of the report export formats.
#include "kmReportExport.h"

#include "KMReport_Types.h"

namespace {

// The prepared report's extension without its dot.
QString SttExt()
{
    return StaticReportExt.mid(1);
}

} // namespace

QString ExportFormatFileExt(TkmReportExportType ExportType, bool WithDot)
{
    QString Ext;
    switch (ExportType) {
    case retStt: Ext = SttExt().toLower(); break;
    case retPdf: Ext = QStringLiteral("pdf"); break;
    case retXlsx: Ext = QStringLiteral("xlsx"); break;
    case retHtml: Ext = QStringLiteral("html"); break;
    case retXls: Ext = QStringLiteral("xls"); break;
    case retBmp: Ext = QStringLiteral("bmp"); break;
    case retPng: Ext = QStringLiteral("png"); break;
    case retJpeg: Ext = QStringLiteral("jpg"); break;
    case retGif: Ext = QStringLiteral("gif"); break;
    case retEmf: Ext = QStringLiteral("emf"); break;
    default: Ext = QStringLiteral("txt"); break;
    }
    return WithDot ? QLatin1Char('.') + Ext : Ext;
}

QString ExportFormatName(TkmReportExportType ExportType)
{
    switch (ExportType) {
    case retStt: return SttExt().toUpper();
    case retPdf: return QStringLiteral("PDF");
    case retXlsx: return QStringLiteral("XLSX");
    case retXls: return QStringLiteral("XLS");
    case RetText: return QStringLiteral("TEXT");
    case retBmp: return QStringLiteral("BMP");
    case retPng: return QStringLiteral("PNG");
    case retJpeg: return QStringLiteral("JPEG");
    case retGif: return QStringLiteral("GIF");
    case retEmf: return QStringLiteral("EMF");
    default: return QStringLiteral("HTML");
    }
}

TkmReportExportType ExportFormatFromName(const QString& Name)
{
    const QString N = Name.toUpper();
    if (N == QLatin1String("TEXT") || N == QLatin1String("TXT") || N == QLatin1String("CSV"))
        return RetText;
    if (N == QLatin1String("XLS"))
        return retXls;
    if (N == QLatin1String("PDF"))
        return retPdf;
    if (N == QLatin1String("XLSX"))
        return retXlsx;
    if (N == SttExt().toUpper())
        return retStt;
    if (N == QLatin1String("BMP"))
        return retBmp;
    if (N == QLatin1String("JPEG"))
        return retJpeg;
    if (N == QLatin1String("EMF"))
        return retEmf;
    if (N == QLatin1String("GIF"))
        return retGif;
    if (N == QLatin1String("PNG"))
        return retPng;
    return retHtml;
}

TGraphicFileKind ExportTypeToGraphicFileKind(TkmReportExportType ExportType)
{
    switch (ExportType) {
    case retPng: return gfkPng;
    case retJpeg: return gfkJpeg;
    case retGif: return gfkGif;
    case retEmf: return gfkMetafile;
    default: return gfkBitmap;
    }
}

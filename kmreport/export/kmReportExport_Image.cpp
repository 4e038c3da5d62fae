// Pages drawn into one picture.
#include "kmReportExport.h"

#include "kmException.h"

void ExportPagesToImage(TKMReport&, const QString&, TkmReportExportType ExportType, bool, bool, bool, qint32, qint32,
                        const TReportExportAfterWritePageEvent&)
{
    throw Exception(QStringLiteral("The export to %1 is not available.").arg(ExportFormatName(ExportType)));
}

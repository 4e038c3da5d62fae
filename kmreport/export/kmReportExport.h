#pragma once
// The export formats of reports: their names and file extensions, and back from a name.
#include "kmReportExportBase.h"

#include <QString>

// The lower-case extension of a format ("pdf"; "txt" for codes without one), with the dot when
// WithDot.
QString ExportFormatFileExt(TkmReportExportType ExportType, bool WithDot);
// The format's name ("PDF"); retNone, retHtml and unknown codes give "HTML".
QString ExportFormatName(TkmReportExportType ExportType);
// The format of a name, letter case ignored: "TEXT", "TXT" and "CSV" give RetText; any name
// not known, the empty one included, gives retHtml ("JPG" too).
TkmReportExportType ExportFormatFromName(const QString& Name);

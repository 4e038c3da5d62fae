#pragma once
// The vocabulary of the report engine: the engine's version texts and file extensions, the
// band indexes with their page order, and the enumerations that report classes store by member
// name (object state, image type, data source kinds, saved template form); the duplex mode
// is the printer interface's TDuplexMode.
//
// Enumerations are declared in a Q_NAMESPACE (so that the streamer writes them by identifier)
// and brought to global scope; their member order is stored and compared.
#include "kmReportPrinter.h"

#include <QObject>
#include <QList>
#include <QString>
#include <array>

class TKMReport;
class TKMPrintable;
class TKMBand;
class TkmReportDataOptions;
class TkmReportReportOptions;
class TkmReportPageOptions;
class TkmParam;
class TkmParamList;

namespace kmReportTypesNS {
Q_NAMESPACE

// What a report object is doing: shown in the designer, rebuilt from a page record, writing
// its page record, drawing one, or drawing itself into a bitmap outside any page.
enum TKMObjectState : quint8 { osInactive, osDesign, osReading, osWriting, osDrawing, osLiteDrawing };
Q_ENUM_NS(TKMObjectState)

enum TKMImageType : quint8 { itAutoDetect, itBitmap, itPNG, itJPEG, itGIF, itIcon, itMetafile };
Q_ENUM_NS(TKMImageType)

// Data source of report files written by engines before version 4.
enum TKMDataSourceType : quint8 {
    dstADO, dstFireDAC, dstInterbase, dstBDE, dstFolderAndFile, dstTextFile, dstList
};
Q_ENUM_NS(TKMDataSourceType)

// Where a report's records come from: a database, a listing of files and folders, the lines of
// a text file, or a list of lines.
enum TkmReportDataSourceType : quint8 { rdstDB, rdstFileSystem, rdstTextFile, rdstList };
Q_ENUM_NS(TkmReportDataSourceType)

// The form in which a report template is saved.
enum TkmReportFormat : quint8 { rfText, rfBinary };
Q_ENUM_NS(TkmReportFormat)
} // namespace kmReportTypesNS

using kmReportTypesNS::TKMObjectState;
using kmReportTypesNS::TKMImageType;
using kmReportTypesNS::TKMDataSourceType;
using kmReportTypesNS::TkmReportDataSourceType;
using kmReportTypesNS::TkmReportFormat;
using enum kmReportTypesNS::TKMObjectState;
using enum kmReportTypesNS::TKMImageType;
using enum kmReportTypesNS::TKMDataSourceType;
using enum kmReportTypesNS::TkmReportDataSourceType;
using enum kmReportTypesNS::TkmReportFormat;

// The version of this engine, written into every template and prepared report.
inline const QString ReportEngineVersion = QStringLiteral("4.0.2.0");
// Prepared reports from this engine version on carry a cell-position block.
inline const QString StaticCellPositionsVersion = QStringLiteral("3.0.3.0");
// Cell-position records from this engine version on carry their band index.
inline const QString CellPositionBandIndexVersion = QStringLiteral("4.0.1.9");
inline const QString ReportTemplateExt = QStringLiteral(".dtt");
inline const QString StaticReportExt = QStringLiteral(".stt");

// Band indexes 0..12: page header, report title, column header, group header, data, group
// totals, page totals, totals, page footer, subgroup 1 and 2 headers, subgroup 1 and 2 totals.
using TKMBandIndex = qint32;
constexpr int ReportBandCount = 13;
constexpr TKMBandIndex biPageHeader = 0;
constexpr TKMBandIndex biReportTitle = 1;
constexpr TKMBandIndex biColumnHeader = 2;
constexpr TKMBandIndex biGroupHeader = 3;
constexpr TKMBandIndex biData = 4;
constexpr TKMBandIndex biGroupTotals = 5;
constexpr TKMBandIndex biPageTotals = 6;
constexpr TKMBandIndex biTotals = 7;
constexpr TKMBandIndex biPageFooter = 8;
constexpr TKMBandIndex biSubGroup1Header = 9;
constexpr TKMBandIndex biSubGroup2Header = 10;
constexpr TKMBandIndex biSubGroup1Totals = 11;
constexpr TKMBandIndex biSubGroup2Totals = 12;

// The bands in the order in which they stand on a page and in the designer.
inline constexpr std::array<TKMBandIndex, ReportBandCount> ReportDesignOrder{
    0, 1, 2, 3, 9, 10, 4, 12, 11, 5, 6, 7, 8};

// One problem found before a preview: its kind (1 a group band without grouping expression,
// 2 a grouping expression nothing uses, 10 an unknown data field, 11 a picture without file,
// 12 an empty expression, 13 an empty label, 14 a blank file name, 15 a missing file, 16 a call
// of an old function name, 18 an error met while the template was read), the object and
// property it concerns, for kind 16 the old name and its position in the property's text, and
// for kind 18 the message.
struct TWarningDescr {
    qint32 WarningType = 0;
    QString ComponentName;
    QString PropertyName;
    QString ProblemName;
    qint32 ProblemPos = 0;
};
using TWarningDescrs = QList<TWarningDescr>;

// A proposed new text of one property (the rewriting of old function calls): the object
// ("Report" for the grouping expressions), the property, its current and its new text.
struct TPropertyChangeParam {
    QString ComponentName;
    QString PropertyName;
    QString SourceValue;
    QString TargetValue;
};
using TPropertyChangeParams = QList<TPropertyChangeParam>;

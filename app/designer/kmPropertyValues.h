#pragma once
// The display texts of the small codes that report objects hold (page orientation, text
// alignment, aggregation level, shape, brush style, pen style, pen mode, character set), and the
// allowed values of an inspector row.
//
// The to-text conversions fetch their words from the language pack at every call; the from-text
// conversions accept the whole text in any letter case, or a leading part of it typed with the
// pack text's capitalisation after the first letter ("cen" finds "Center", "Rounded r" finds
// "Rounded rectangle" but "rounded R" does not). A text that matches nothing gives the fallback
// code (0, or portrait). Character-set names are fixed English words compared exactly.
#include "KMReport_Types.h"
#include "kmReportPrinter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TKMReport;

QString OrientationToStr(bool Landscape);
bool StrToOrientation(const QString& S);
// 0 left, 1 right, 2 centre.
QString AlignToStr(qint32 Value);
qint32 StrToAlign(const QString& S);
// 0 top, 1 bottom, 2 centre.
QString VertAlignToStr(qint32 Value);
qint32 StrToVertAlign(const QString& S);
// 0 whole data set, 1 page, 2..4 groups 1..3.
QString CalcTypeToStr(qint32 Value);
qint32 StrToCalcType(const QString& S);
// 0 rectangle .. 10 (the four triangles are "Triangle 1" .. "Triangle 4").
QString ShapeToStr(qint32 Value);
qint32 StrToShape(const QString& S);
QString BrushStyleToStr(qint32 Value);
qint32 StrToBrushStyle(const QString& S);
// Pen style 0 has the same text as brush style 0.
QString PenStyleToStr(qint32 Value);
qint32 StrToPenStyle(const QString& S);
// Pen modes take the whole text only (no leading part).
QString PenModeToStr(qint32 Value);
qint32 StrToPenMode(const QString& S);
// Windows character-set numbers; a number without a name gives an empty text.
QString FontCharsetToStr(qint32 Value);
qint32 StrToFontCharset(const QString& S);
// The nineteen character-set names in list order.
const QStringList& FontCharsetNames();
// Storage form of a report template and the printer's duplex setting, in the user's language
// (no duplex setting is the "(none)" word). The from-text conversions also take the stored
// identifiers ("rfBinary", "dpmVert", any letter case); a text that matches nothing gives nothing.
QString ReportFormatToStr(TkmReportFormat Value);
std::optional<TkmReportFormat> StrToReportFormat(const QString& S);
QString DuplexModeToStr(TDuplexMode Value);
std::optional<TDuplexMode> StrToDuplexMode(const QString& S);

// Where the field list of a database report comes from: the report whose data options are
// read, and how its data set is opened after the user agreed (false when it could not be).
// Unset members mean the main window's report and its OpenDS.
struct TPropertyValueSource {
    TKMReport* Report = nullptr;
    std::function<bool()> OpenDataSet;
    // Whether the field list asks to open a data set that is not open (false: a caller asked
    // before, AskToOpenDataSet).
    bool AskToOpen = true;
    // Around opening the data set: a dialog may come (the tool windows stop being topmost).
    std::function<void()> DeactivateApp;
    std::function<void()> ActivateApp;
};

// Whether the report of a database source has its data set open.
bool ReportDataSetOpen(const TKMReport* Report);
// Asks whether to open the report's data set (text 175, Yes and No) and opens it on Yes.
void AskToOpenDataSet(const TPropertyValueSource& Source);

// Appends the allowed values of an inspector row code to List (List is not cleared). SelectType
// is the designer's selection kind and is not used. Row code 181 of a database report without
// an open data set asks whether to open it.
void GetPropertyValueList(qint32 Code, QStringList& List, qint32 SelectType, TkmReportDataSourceType DataSourceType);
void GetPropertyValueList(qint32 Code, QStringList& List, qint32 SelectType, TkmReportDataSourceType DataSourceType,
                          const TPropertyValueSource& Source);

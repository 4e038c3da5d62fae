#pragma once
// Plain routines and tables of the report engine that the report classes, the designer and the
// main window share, one file per subject (KMReport_Routines*.cpp): the engine version check,
// strings in report streams, report variable names, colour texts and the palette of old report
// files, image type names, the fixed fields of non-database data sources, expression value
// types, the device metrics of screen and printer, conversions of font styles, frames,
// alignments, character sets and duplex modes, messages that name their object, a sort order
// put into SQL, Ukrainian month names, and the drawing of a check mark and a selection frame.
#include "KMReport_StreamRoutines.h"
#include "KMReport_Types.h"
#include "kmGdiColor.h"
#include "kmGraphicUtils.h"
#include "kmTypes.h"

#include <QColor>
#include <QFlags>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <exception>
#include <initializer_list>

class QIODevice;
class QPainter;
class TKMComponent;
class TDataSet;
class TParam;
struct TFormatSettings;


namespace kmReportTypesNS {
// Font styles as the drawing code combines them.
enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
} // namespace kmReportTypesNS
Q_DECLARE_OPERATORS_FOR_FLAGS(kmReportTypesNS::TFontStyles)
using kmReportTypesNS::TFontStyle;
using kmReportTypesNS::TFontStyles;
using enum kmReportTypesNS::TFontStyle;

// Colours as texts: "#RRGGBB" with red first, and back (kmGraphicUtils.h).
namespace kmReportColor {
using ::clBlack;
using ::clNone;
using ::clWhite;
using ::ColorToHtml;
using ::HtmlToColor;
using ::ToQColor;
} // namespace kmReportColor

// --- Engine version --------------------------------------------------------------------

// Raises "KMR-10001: Invalid report engine version: <Version>" unless Version has four parts
// separated by dots, the first not empty and each of the other three exactly one character.
// The program checks its own ReportEngineVersion once at start-up.
void CheckReportEngineVersion(const QString& Version = ReportEngineVersion);
// A version packed as a number (4020 is 4.0.2.0).
void UnpackEngineVersion(qint32 Packed, qint32& Major, qint32& Minor, qint32& Release, qint32& Build);
// A version text packed as major*1000 + minor*100 + release*10 + build ("4.0.2.0" is 4020).
qint32 PackEngineVersion(const QString& Version);
// "1.2.3.4" gives "23": the "1." prefix and the next dot dropped, at most two characters left.
// Other texts come back unchanged.
QString ShortenOldEngineVersion(const QString& S);

// "%d.%d.%d.%d" of four version parts.
QString VersionPartsText(qint32 Major, qint32 Minor, qint32 Release, qint32 Build);

// The text of a list of lines: each line followed by CR LF; empty for no lines.
QString StringsToText(const QStringList& Lines);
// The lines of a text, broken at CR LF, LF or CR; a last line break adds no empty line.
QStringList TextToStrings(const QString& Text);

// --- Report variables ------------------------------------------------------------------

// Name trimmed, upper-cased and without a leading "VARIABLES.": true when it starts with A..Z,
// holds only A..Z and 0..9, and no line of Variables has that name yet.
bool IsValidNewVariableName(const QString& Name, const QStringList& Variables);
// BaseName followed by the first number from 1 up that no line of Variables has as its name.
QString MakeUniqueVariableName(const QString& BaseName, const QStringList& Variables);
// The name trimmed, upper-cased and without a leading "VARIABLES."; a name that is no valid
// new name for Variables becomes the next free "VAR" name.
QString BeautifyVariableName(const QString& VarName, const QStringList& Variables);
// NAME=value lines built from Lines: each line split at its first "=" (no "=": the whole line
// is the name), the name made a valid new name against the lines built before it.
QStringList NormalizeVariableLines(const QStringList& Lines);
// The name part of a NAME=value line.
QString VariableLineName(const QString& Line);

// --- Colours ---------------------------------------------------------------------------

// A colour text in its stored form: "=..." unchanged; otherwise blanks removed, everything
// before the first "#" dropped, "#" put in front, cut to 7 characters; a lone "#" becomes
// empty and a text that is no colour "#000000".
QString NormalizeColorText(const QString& S);
// The colour of a colour text; an expression ("=...") is evaluated only for a report object
// whose report is in a preview, otherwise it gives clNone.
TColor ColorTextToColor(const QString& Text, TKMComponent* Component);
// The 24-entry palette of old report files; an index outside 0..23 gives black.
TColor ColorIndexToColor(qint32 Index);
// The palette index of a colour of entries 1 to 20; any other colour gives 0.
qint32 ColorToColorIndex(TColor Color);

// --- Image types -----------------------------------------------------------------------

// The text from its first capital letter A..Z on; the whole text when it has none.
QString StripLowerCasePrefix(const QString& S);
// Appends AutoDetect, Bitmap, PNG, JPEG, GIF, Icon, Metafile.
void GetImageTypeNames(QStringList& List);
QString ImageTypeToStr(TKMImageType ImageType);
TKMImageType StrToImageType(const QString& S);

// --- Fixed fields of non-database data sources -----------------------------------------

// The field names of a kind of source, replacing the list's content (none for a database).
void GetReportDataSourceFieldNames(QStringList& List, TkmReportDataSourceType DataSourceType);
TFieldType GetReportDataSourceFieldType(const QString& FieldName, TkmReportDataSourceType DataSourceType);
qint32 GetReportDataSourceFieldSize(const QString& FieldName, TkmReportDataSourceType DataSourceType);
// The same for the data source kinds of old report files.
TkmReportDataSourceType OldDataSourceTypeToReportDataSourceType(TKMDataSourceType DataSourceType);
void GetDataSourceFieldNames(QStringList& List, TKMDataSourceType DataSourceType);
TFieldType GetDataSourceFieldType(const QString& FieldName, TKMDataSourceType DataSourceType);
qint32 GetDataSourceFieldSize(const QString& FieldName, TKMDataSourceType DataSourceType);
// The XML description of a file listing for rdstFileSystem; empty for the other kinds.
QString DefaultDatasetText(TkmReportDataSourceType DataSourceType);
TDbEngine DataSourceTypeToDbEngine(TKMDataSourceType DataSourceType);

// --- Expressions -----------------------------------------------------------------------

// The report's own functions, as the calculator is told them (each followed by ",").
extern const QString ReportFunctionNames;
// The upper-case names of the functions of old report files, matched with regard to case.
extern const QString ObsoleteFunctionNames;
// The type an expression's value is taken to have: ftInteger, ftDate, ftTime, ftDateTime,
// ftFloat or ftString.
TFieldType GetExpressionDataType(const QString& Expression, TKMReport* Report);
// The calculator's texts write numbers with "." whatever the user's locale; converts one to a
// number with exactly that syntax. False when Value is no number.
bool CalcResultToFloat(const QString& Value, double& Result);
// The user's format settings with "." as decimal separator: what the report's calculator
// writes its results with.
const TFormatSettings& ReportCalcFormatSettings();

// --- Device metrics --------------------------------------------------------------------

// Screen pixels per inch and per millimetre; the printer's physical page (or an A4 page
// without a printer) in screen pixels; the current printer's device values.
struct TKMDeviceMetrics {
    qint32 ScreenPixelsPerInchX = 0;
    qint32 ScreenPixelsPerInchY = 0;
    float ScreenPixPerMMX = 0;
    float ScreenPixPerMMY = 0;
    qint32 PaperWidthScreenPix = 0;
    qint32 PaperHeightScreenPix = 0;
    qint32 PrinterPhysicalWidth = 0;
    qint32 PrinterPhysicalHeight = 0;
    qint32 PrinterOffsetX = 0;
    qint32 PrinterOffsetY = 0;
    qint32 PrinterPixelsPerInchX = 0;
    qint32 PrinterPixelsPerInchY = 0;
};

// The metrics last measured: a 96-dpi screen and an A4 page until UpdateDeviceMetrics runs.
const TKMDeviceMetrics& DeviceMetrics();
// Replaces the metrics (for a run at a fixed resolution) and returns the ones replaced.
TKMDeviceMetrics SetDeviceMetrics(const TKMDeviceMetrics& Metrics);
// Reads the screen's resolution (96 dpi without a screen) and the current printer's page.
// Printer errors are swallowed; the values reached so far stay.
void UpdateDeviceMetrics();
// What the report unit does once per process: registers the report classes with the class
// registry and measures the devices. Every report construction makes sure it has run.
void InitReportEngine();

// --- Conversions -----------------------------------------------------------------------

// Label style bits 1 bold, 2 italic, 4 strike-out, 8 underline to font styles.
TFontStyles LabelFontStyleToFontStyles(qint32 FontStyle);
// Frame bits 1 left, 2 right, 4 top, 8 bottom.
void SplitFrameFlags(quint16 Frame, bool& Left, bool& Right, bool& Top, bool& Bottom);
quint16 MakeFrameFlags(bool Left, bool Right, bool Top, bool Bottom);
TAlignment LabelAlignToAlignment(qint32 Align);
TTextLayout LabelVertAlignToTextLayout(qint32 VertAlign);
// The Windows character set number of a character set index of old report files.
qint32 CharsetIndexToCharset(qint32 Index);
TDuplexMode IntToDuplexMode(qint32 N);
qint32 DuplexModeToInt(TDuplexMode Mode);
QString DuplexModeName(qint32 N);
// The position of a band index in ReportDesignOrder; 0 for an index that is not in it.
qint32 BandIndexToPosition(TKMBandIndex BandIndex);

// --- Messages and SQL ------------------------------------------------------------------

// The message of an error of the program (every one derives from Exception), else the text of
// the standard exception.
QString ExceptionMessage(const std::exception& E);

// Msg with the component's name, ":" and a line break in front; for the report itself without
// a name the name is "Report.Grouping Expression". Msg unchanged when there is no name.
QString AddObjectNameToMessage(const QString& Msg, TKMComponent* Component, TKMReport* Report);
// The statement without its outer ORDER BY clause and what follows it, trimmed; a sort order
// that is not blank is appended as a new ORDER BY clause on a line of its own.
QString ReplaceSQLOrderBy(const QString& SQL, const QString& SortOrder);
// DateTime formatted by Format (every "{uk-UA}" removed) with the Ukrainian genitive month
// names in place of the long month names.
QString FormatDateTimeUkrainian(const QString& Format, double DateTime);

// --- Drawing ---------------------------------------------------------------------------

// Horizontal and vertical lines from point to point as the platform draws them: each line
// leaves out its end point, so the last point of the polyline stays untouched.
void PolylineExcludingEnd(QPainter& Canvas, std::initializer_list<QPoint> Points);
// A check box with or without its check mark inside Rect (right and bottom exclusive). The
// background is white, or with Transparent the colour of ColorText.
void DrawCheckMark(QPainter& Canvas, const QRect& Rect, bool Checked, bool Transparent,
                   const QString& ColorText, TKMComponent* Component);
// The outline of Rect, or with CornersOnly eight short lines at its corners, in Color.
void DrawSelectionFrame(QPainter& Canvas, const QRect& Rect, TColor Color, bool CornersOnly);

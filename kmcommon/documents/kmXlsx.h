#pragma once
// The program's own XLSX writer. TkmXlsxDocument writes an Office Open XML spreadsheet in one
// pass: every part is first a file in a private temporary folder. The rows of the open sheet
// are deflated while they are written (in blocks, on a worker thread) into a row file; the
// markup around them is deflated when the sheet closes and the archive stores the three
// pieces as the sheet part without compressing it again. Styles, shared strings, workbook,
// drawings, relationships, content types and document properties are written at the footer,
// and the parts are then packed with libzip into the target file.
//
//     TkmXlsxDocument Doc;
//     Doc.FileName = "out.xlsx"; Doc.UseSharedStrings = true;
//     Doc.WriteHeader();
//     Doc.AddSheet("Data", 9, false, 0.7, 0.7, 0.75, 0.75);
//     const qint32 S = Doc.AddStyle(true, false, false, false, Font, ...);
//     Doc.AddRow(15, false); Doc.AddColData("Text", xdtText, S, 0, QString()); ...
//     Doc.WriteFooter();   // raises when the target cannot be written
//
// Every text placed into a part is escaped; characters that XML 1.0 cannot hold are written
// as "_xHHHH_" in cell texts and dropped elsewhere. Sheet names are made valid and unique.
// The target file is written under a temporary name next to it and renamed on success, so a
// failed export never leaves a half-written target.
#include "kmGdiColor.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryDir;
class TXlsxDeflateStream;
struct TXlsxDeflatedPart;

enum TXlsxHorzAlignment : quint8 { xhaLeft, xhaRight, xhaCenter };
enum TXlsxVertAlignment : quint8 { xvaBottom, xvaTop, xvaCenter };
enum TXlsxCellBorderStyle : quint8 {
    xcbsNone,
    xcbsThin,
    xcbsMedium,
    xcbsThick,
    xcbsDotted,
    xcbsDashed,
    xcbsDashDot,
    xcbsDashDotDot,
    xcbsDouble,
    xcbsHair,
    xcbsMediumDashDot,
    xcbsMediumDashDotDot,
    xcbsMediumDashed,
    xcbsSlantedDashDot
};
// The kind of a cell value.
enum TxlsxDataType : quint8 { xdtNone, xdtText, xdtInlineText, xdtInt, xdtFloat, xdtBoolean, xdtDate };
enum TXlsxImageAnchor : quint8 { xiaAbsoluteAnchor, xiaOneCellAnchor, xiaTwoCellAnchor };

// Rows 0..MaxXlsxRowIndex and columns 0..MaxXlsxColIndex (0-based) of a sheet.
constexpr qint32 MaxXlsxRowIndex = 1048575;
constexpr qint32 MaxXlsxColIndex = 16383;

struct TXlsxFontStyle {
    QString Name;
    qint32 Size = 0;   // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikeout = false;
    TColor Color = kmGdiColor::clNone;   // clNone: automatic
};
using TXlsxFontStyles = QList<TXlsxFontStyle>;

struct TXlsxFillStyle {
    TColor Color = kmGdiColor::clNone;   // clNone: no fill
};
using TXlsxFillStyles = QList<TXlsxFillStyle>;

struct TXlsxBorderStyle {
    TXlsxCellBorderStyle LeftStyle = xcbsNone;
    TXlsxCellBorderStyle RightStyle = xcbsNone;
    TXlsxCellBorderStyle TopStyle = xcbsNone;
    TXlsxCellBorderStyle BottomStyle = xcbsNone;
    TColor LeftColor = kmGdiColor::clNone;
    TColor RightColor = kmGdiColor::clNone;
    TColor TopColor = kmGdiColor::clNone;
    TColor BottomColor = kmGdiColor::clNone;
};
using TXlsxBorderStyles = QList<TXlsxBorderStyle>;

// A built-in number format id, or (PredefinedID 0) a custom format code.
struct TxlsxNumberStyle {
    qint32 PredefinedID = 0;
    QString Mask;
};
using TxlsxNumberStyles = QList<TxlsxNumberStyle>;

struct TXlsxCellAlignment {
    TXlsxHorzAlignment Horz = xhaLeft;
    TXlsxVertAlignment Vert = xvaBottom;
    qint32 Rotation = 0;   // degrees
    bool WrapText = false;
};

// A cell format: ids into the number formats, fonts, fills and borders of the styles part.
struct TXlsxStyle {
    qint32 NumberFormatIndex = 0;
    qint32 FontIndex = 0;
    qint32 FillIndex = 0;
    qint32 BorderIndex = 0;
    TXlsxCellAlignment Alignment;
};
using TXlsxStyles = QList<TXlsxStyle>;

struct TXlsxColSetting {
    qint32 StartIndex = 0;   // 1-based
    qint32 EndIndex = 0;
    float Width = 0;
    qint32 ActualMaxCharWidth = 0;   // width in characters; what is written
    bool CustomWidth = false;
};
using TXlsxColSettings = QList<TXlsxColSetting>;

// 0-based corners.
struct TXlsxMergedRange {
    qint32 Row1 = 0;
    qint32 Col1 = 0;
    qint32 Row2 = 0;
    qint32 Col2 = 0;
};
using TXlsxMergedCells = QList<TXlsxMergedRange>;

struct TXlsxSheet {
    QString Name;
    qint32 PaperSize = 9;   // SpreadsheetML paper size code; 9 is A4
    bool IsLandscape = false;
    float LeftMargin = 0;   // inches
    float RightMargin = 0;
    float TopMargin = 0;
    float BottomMargin = 0;
};
using TXlsxSheets = QList<TXlsxSheet>;

struct TXlsxHyperlink {
    QString Ref;   // "B3"
    QString URL;
};
using TXlsxHyperlinks = QList<TXlsxHyperlink>;

struct TXlsxMedia {
    QString Name;       // "Image" + 1-based number
    QString FileName;   // name, point, extension
    qint32 SheetNum = 0;
    qint32 DrawingNum = 0;
    qint32 Row1 = 0;
    qint32 Col1 = 0;
    qint32 Row2 = 0;
    qint32 Col2 = 0;
    qint32 Width = 0;   // pixels
    qint32 Height = 0;
    TXlsxImageAnchor Anchor = xiaOneCellAnchor;
};
using TXlsxMedias = QList<TXlsxMedia>;

struct TXlsxDrawing {
    qint32 SheetNum = 0;
};
using TXlsxDrawings = QList<TXlsxDrawing>;

// The row being built: its cells' markup collects in Data until the next row starts.
struct TXlsxRow {
    qint32 r = 0;
    qint32 SpanStartIndex = -1;
    qint32 SpanEndIndex = -1;
    qint32 Height = 0;   // points
    qint32 MaxHeight = 0;
    bool CustomHeight = false;
    QByteArray Data;
};

// A page table of the report exporter: a row and its cells, completed before the rows are
// handed to the document.
struct TXlsxTableCell {
    qint32 Index = 0;   // 0-based grid column
    qint32 StyleIndex = 0;
    QString Data;
    TxlsxDataType DataType = xdtNone;
    qint32 Height = 0;
    QString URL;
    qint32 ColSpan = 1;
    qint32 RowSpan = 1;
};
using TXlsxTableCells = QList<TXlsxTableCell>;

struct TXlsxTableRow {
    qint32 StyleIndex = 0;   // band style, 0 for none
    qint32 Height = 0;       // pixels
    bool CustomHeight = false;
    qint32 Tag = 0;          // band occurrence number
    TXlsxTableCells Cells;
};
using TXlsxTableRows = QList<TXlsxTableRow>;

class TkmXlsxDocument {
public:
    TkmXlsxDocument();
    ~TkmXlsxDocument();
    TkmXlsxDocument(const TkmXlsxDocument&) = delete;
    TkmXlsxDocument& operator=(const TkmXlsxDocument&) = delete;

    // The target file (read at the footer).
    QString FileName;
    // Folder for the part files; when empty WriteHeader makes a private folder of its own,
    // removed when the document is freed. A given folder is left in place.
    QString TempFolder;
    QString Creator;
    QString LastModifiedBy;
    QString Company;
    // Text cells refer to the shared-strings part; otherwise they are inline strings.
    bool UseSharedStrings = false;
    // Rows are gathered in memory up to MemoryStreamFlushSize bytes before they go on to be
    // compressed; without it each row goes on by itself.
    bool UseMemoryStream = true;
    qint32 MemoryStreamFlushSize = 8000;

    const QString& AppVersion() const { return FAppVersion; }
    // Trimmed; points after the first dropped, ".0" added without a point, at most four
    // digits after it; empty gives "0.0".
    void SetAppVersion(const QString& Value);
    const TXlsxMergedCells& SheetMergedCells() const { return FSheetMergedCells; }
    const TXlsxSheets& Sheets() const { return FSheets; }
    const TXlsxMedias& Medias() const { return FMedias; }
    // 0-based column of the last cell added and row number of the current row; -1 when none.
    qint32 Col() const { return FCol; }
    qint32 Row() const { return FRow; }

    // --- Package --------------------------------------------------------------------------
    // Prepares the temporary folder and writes the package relationships. Must come first.
    void WriteHeader();
    // Closes the open sheet and opens a new one. SheetName is made valid: forbidden characters
    // become "_", at most 31 characters, unique without regard to case, "SheetN" when empty.
    void AddSheet(const QString& SheetName, qint32 PaperSize, bool IsLandscape, float LeftMargin,
                  float RightMargin, float TopMargin, float BottomMargin);
    // Closes the open sheet, writes the remaining parts and packs the target. Raises Exception
    // when the target cannot be written; the target is then left as it was.
    void WriteFooter();

    // --- Styles ---------------------------------------------------------------------------
    static TXlsxFontStyle DefaultFontStyle();
    static TXlsxFillStyle DefaultFillStyle();
    static TXlsxBorderStyle DefaultBorderStyle();
    static TxlsxNumberStyle DefaultNumberStyle();
    static bool SameFontStyle(const TXlsxFontStyle& FontStyle1, const TXlsxFontStyle& FontStyle2);
    static bool SameFillStyle(const TXlsxFillStyle& FillStyle1, const TXlsxFillStyle& FillStyle2);
    static bool SameBorderStyle(const TXlsxBorderStyle& BorderStyle1, const TXlsxBorderStyle& BorderStyle2);
    static bool SameNumberStyle(const TxlsxNumberStyle& NumberStyle1, const TxlsxNumberStyle& NumberStyle2);

    // The style index (1 or more) for cells of this look; equal looks share one index.
    qint32 AddStyle(bool UseFont, bool UseFill, bool UseBorder, bool UseNumberFormat,
                    const TXlsxFontStyle& FontStyle, const TXlsxFillStyle& FillStyle,
                    const TXlsxBorderStyle& BorderStyle, const TxlsxNumberStyle& NumberStyle,
                    const TXlsxCellAlignment& Alignment);
    // The border and fill of a style; the defaults for 0 or an index out of range.
    TXlsxBorderStyle GetBorderStyle(qint32 StyleIndex) const;
    TXlsxFillStyle GetFillStyle(qint32 StyleIndex) const;
    // The index of a style like StyleIndex with another border or fill.
    qint32 ChangeBorderStyle(qint32 StyleIndex, const TXlsxBorderStyle& NewStyle);
    qint32 ChangeFillStyle(qint32 StyleIndex, const TXlsxFillStyle& NewStyle);

    // --- Sheet content --------------------------------------------------------------------
    void AddColSetting(const TXlsxColSetting& ColSetting);
    // A merged range of the open sheet: its 0-based index, or -1 when it overlaps an earlier
    // one.
    qint32 AddMergedCell(qint32 Row1, qint32 Col1, qint32 Row2, qint32 Col2);
    // Starts the next row (the pending one is written); Height in points, 0 for the default.
    qint32 AddRow(qint32 Height, bool CustomHeight);
    // The next cell of the current row; its column is taken even when nothing is written
    // (an empty value without style). Numbers use "." ("12.5"), Booleans "1" or "0", dates
    // ISO 8601 text; a value that its type cannot hold is written as a text cell. URL becomes
    // a hyperlink of the cell when it is an http, https, mailto or file address.
    qint32 AddColData(const QString& DataVal, TxlsxDataType DataType, qint32 StyleIndex,
                      qint32 RowHeight, const QString& URL);
    // The next cell of the current row holding a number, written in the shortest form that
    // reads back as the same double ("0.1", "1e+300"); a value that is not finite leaves the
    // cell empty (with its style).
    qint32 AddColNumber(double Value, qint32 StyleIndex, qint32 RowHeight);

    // --- Pictures -------------------------------------------------------------------------
    // A picture anchored at the 0-based cell (Row, Col), ImageWidth x ImageHeight pixels large
    // (0 and 0: its own size), saved as PNG. Result: its 0-based index, or -1 for a null image.
    qint32 AddImage(const QImage& Image, qint32 Col, qint32 Row, qint32 ImageWidth, qint32 ImageHeight);
    // Picture file data: PNG, JPEG and GIF are stored as they are, other image formats are
    // decoded and stored as PNG; -1 when the data is no image.
    qint32 AddImage(const QByteArray& ImageData, qint32 Col, qint32 Row, qint32 ImageWidth,
                    qint32 ImageHeight);

private:
    void OpenPartFile(const QString& RelPath, bool AddToFiles = true);
    void WritePart(const QByteArray& Text);
    void WritePart(const char* Text) { WritePart(QByteArray::fromRawData(Text, qsizetype(strlen(Text)))); }
    void ClosePartFile();
    void MakeFolder(const QString& RelPath);
    QString PartPath(const QString& RelPath) const;
    void OpenSheet(const QString& SheetName, qint32 PaperSize, bool IsLandscape, float LeftMargin,
                   float RightMargin, float TopMargin, float BottomMargin);
    void CloseSheet();
    qint32 WriteSheetRels(qint32 SheetNum);
    void StartRow(qint32 Height, bool CustomHeight);
    void FlushRow();
    void FlushMemoryStream();
    // Notes the cell just added to the current row (its height, the used columns); gives its
    // column.
    qint32 CellAdded(qint32 RowHeight);
    qint32 FindFontStyle(const TXlsxFontStyle& Style);
    qint32 FindFillStyle(const TXlsxFillStyle& Style);
    qint32 FindBorderStyle(const TXlsxBorderStyle& Style);
    qint32 FindNumberStyle(const TxlsxNumberStyle& Style);
    TxlsxNumberStyle NumberStyleOf(const TXlsxStyle& S) const;
    TXlsxFontStyle FontStyleOf(const TXlsxStyle& S) const;
    // The text's index in the shared strings, added when new; -1 when it is new and the table
    // is full (SharedStringLimit): the text is then written in its cell.
    qint32 SharedStringIndex(const QByteArray& EscapedText);
    qint32 AddMedia(const QByteArray& FileData, const QString& Ext, qint32 Col, qint32 Row,
                    qint32 Width, qint32 Height);
    QString UniqueSheetName(const QString& SheetName) const;
    void WriteStyles();
    void WriteWorkbook();
    void WriteDrawings();
    void WriteWorkbookRels();
    void WriteAppProperties();
    void WriteContentTypes();
    void WriteSharedStrings();
    void WriteCoreProperties();
    void PackFiles();

    std::unique_ptr<QFile> FStream;
    // While set, WritePart collects the text here instead of writing the part file.
    QByteArray* FPartText = nullptr;
    std::unique_ptr<TXlsxDeflateStream> FRows;
    std::vector<std::unique_ptr<TXlsxDeflatedPart>> FDeflatedParts;
    QByteArray FEscaped;   // the escaped text of the current cell
    QByteArray FRowHead;
    QByteArray FMemoryStream;   // the gathered rows (UseMemoryStream)
    std::unique_ptr<QTemporaryDir> FOwnTempDir;
    QString FAppVersion = QStringLiteral("1.0");
    QDateTime FCreated;
    QDateTime FModified;
    bool FSheetOpened = false;
    qint32 FCurrentSheet = 0;
    qint32 FMinColIndex = -1;
    qint32 FMaxColIndex = -1;
    qint32 FMinRowIndex = -1;
    qint32 FMaxRowIndex = -1;
    QStringList FFiles;   // relative paths with "/", in the order created
    TXlsxSheets FSheets;
    TXlsxMedias FMedias;
    TXlsxDrawings FDrawings;
    // The shared strings are kept until the end: their number is bounded so that a sheet of
    // many different texts does not grow the memory with its rows.
    static constexpr qsizetype SharedStringLimit = 65536;
    QList<QByteArray> FSharedStrings;          // escaped, in order of first use
    QHash<QByteArray, qint32> FSharedStringIndex;
    quint32 FSharedStringCount = 0;
    TXlsxHyperlinks FHyperlinks;
    TXlsxColSettings FSheetColSettings;
    TXlsxMergedCells FSheetMergedCells;
    TXlsxFontStyles FFontStyles;
    TXlsxFillStyles FFillStyles;
    TXlsxBorderStyles FBorderStyles;
    TxlsxNumberStyles FNumberStyles;
    TXlsxStyles FStyles;
    qint32 FCol = -1;
    qint32 FRow = -1;
    TXlsxRow FCurrentRow;
};

// --- Unit routines ----------------------------------------------------------------------

TXlsxFontStyle MakeXlsxFontStyle(const QString& Name, qint32 Size, bool Bold, bool Italic,
                                 bool Underline, bool Strikeout, TColor Color);
TXlsxFillStyle MakeXlsxFillStyle(TColor Color);
TXlsxBorderStyle MakeXlsxBorderStyle(TXlsxCellBorderStyle LeftStyle, TXlsxCellBorderStyle RightStyle,
                                     TXlsxCellBorderStyle TopStyle, TXlsxCellBorderStyle BottomStyle,
                                     TColor LeftColor, TColor RightColor, TColor TopColor,
                                     TColor BottomColor);
TXlsxCellAlignment MakeXlsxCellAlignment(TXlsxHorzAlignment Horz, TXlsxVertAlignment Vert,
                                         qint32 Rotation, bool WrapText);
// The mask only when PredefinedID is 0.
TxlsxNumberStyle MakeXlsxNumberStyle(qint32 PredefinedID, const QString& Mask);
TXlsxColSetting MakeXlsxColSetting(qint32 StartIndex, qint32 EndIndex, qint32 Width,
                                   qint32 ActualMaxCharWidth, bool CustomWidth);
// 0.67 up to 12 pixels, else (Pixels - 12) / 6 + 0.67.
float PixelsToXlsxColWidth(qint32 Pixels);
TXlsxHorzAlignment AlignmentToXlsxHorz(TAlignment Alignment);
// "FF" and red, green, blue in upper-case hexadecimal; a system colour is resolved first.
QString ColorToXlsxArgb(TColor Color);
QString XlsxBorderStyleName(TXlsxCellBorderStyle Style);
QString XlsxHorzAlignmentName(TXlsxHorzAlignment Horz);
QString XlsxVertAlignmentName(TXlsxVertAlignment Vert);
QString XlsxCellTypeName(TxlsxDataType DataType);
// The SpreadsheetML paper size code of a paper name (without regard to case); 0 when unknown.
quint8 XlsxPaperSizeFromName(const QString& Name);
// Column letters of a 1-based column number ("A", "AA", "XFD"); empty outside 1..16384.
QString XlsxColumnName(qint32 N);
QString XlsxCellRef(qint32 Row, qint32 Col);
// "A1:C4", or one cell's reference; empty for a corner outside the sheet.
QString XlsxRangeRef(qint32 Row1, qint32 Col1, qint32 Row2, qint32 Col2);
// W3C date and time in universal time: "2024-03-05T09:07:02Z".
QString XlsxDateTimeText(const QDateTime& Value);
// Shortest form with at most 15 significant digits and "." ("0.75", "8.71428571428571").
QString XlsxFloatText(double Value);
// Text escaped for XML content and attributes. With Spreadsheet, characters that XML 1.0
// cannot hold become "_xHHHH_" (and a literal "_xHHHH_" keeps its form through "_x005F_");
// otherwise they are dropped.
QByteArray XlsxEscape(const QString& Text, bool Spreadsheet = false);
// XlsxEscape appending to Out.
void AppendXlsxEscaped(QByteArray& Out, const QString& Text, bool Spreadsheet = false);

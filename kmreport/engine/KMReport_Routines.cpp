#include "KMReport_Routines.h"

#include "KMReport.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "KMSQLParser.h"
#include "kmCalculator.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmMiscUtils.h"
#include "kmPascalParser.h"
#include "kmRtlCodecs.h"
#include "kmRtlDateFormat.h"
#include "kmRtlErrors.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"
#include "kmStreamErrors.h"
#include "kmGdiLines.h"

#include <QGuiApplication>
#include <QIODevice>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// The palette of old report files, as $BBGGRR.
constexpr std::array<TColor, 24> ColorPalette{
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    0xDDFFFF, 0xBBCCCC, 0xF0FFF0, 0xFFDDFF, 0xFFFFBB, 0xC0FFFF, 0xC0DCC0, 0xFFDCC0};

// Character sets of old report files by index.
constexpr std::array<qint32, 19> CharsetTable{
    0, 1, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255};

const QString VariablesPrefix = QStringLiteral("VARIABLES.");

QString WithoutVariablesPrefix(const QString& Name)
{
    return Name.startsWith(VariablesPrefix) ? Name.mid(VariablesPrefix.size()) : Name;
}

bool HasVariableName(const QStringList& Variables, const QString& Name)
{
    for (const QString& Line : Variables)
        if (VariableLineName(Line).compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The system colours that report files can name, by their index in the low byte.
QColor SystemColor(qint32 Index)
{
    const QPalette Palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    switch (Index) {
    case 5: return Palette.color(QPalette::Base);             // window
    case 8: return Palette.color(QPalette::Text);             // window text
    case 13: return Palette.color(QPalette::Highlight);
    case 14: return Palette.color(QPalette::HighlightedText);
    case 15: return Palette.color(QPalette::Button);          // button face
    case 16: return Palette.color(QPalette::Dark);            // button shadow
    case 17: return Palette.color(QPalette::Disabled, QPalette::Text);
    case 18: return Palette.color(QPalette::ButtonText);
    case 20: return Palette.color(QPalette::Light);           // button highlight
    case 23: return Palette.color(QPalette::ToolTipText);
    case 24: return Palette.color(QPalette::ToolTipBase);
    default: return QColor(Qt::black);
    }
}

// The platform's rectangle: outline in the pen, inside filled with the brush, right and bottom
// edges exclusive.
void DrawBox(QPainter& Canvas, int L, int T, int R, int B)
{
    if (R - L < 1 || B - T < 1)
        return;
    Canvas.drawRect(QRect(L, T, R - L - 1, B - T - 1));
}

} // namespace

// --- Colours -------------------------------------------------------------------------------

namespace kmReportColor {

QColor ToQColor(TColor Color)
{
    if (Color == clNone)
        return QColor(Qt::transparent);
    if (Color < 0)
        return SystemColor(Color & 0xFF);
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

QString ColorToHtml(TColor Color)
{
    if (Color == clNone)
        return QString();
    // Read back for every object of every page: built by hand, without formatting calls.
    const QColor C = ToQColor(Color);
    static constexpr char Digits[] = "0123456789ABCDEF";
    const int Parts[3] = {C.red(), C.green(), C.blue()};
    char Text[7] = {'#'};
    for (int K = 0; K < 3; ++K) {
        Text[1 + 2 * K] = Digits[(Parts[K] >> 4) & 0xF];
        Text[2 + 2 * K] = Digits[Parts[K] & 0xF];
    }
    return QString::fromLatin1(Text, 7);
}

TColor HtmlToColor(const QString& Text)
{
    QString T = Text.trimmed();
    T.remove(QLatin1Char(' '));
    if (T.size() != 4 && T.size() != 7)
        return clNone;
    QString Digits = T.mid(1);
    if (Digits.size() == 3)
        Digits = QString(Digits[0]) + Digits[0] + Digits[1] + Digits[1] + Digits[2] + Digits[2];
    bool Ok = false;
    const uint RGB = Digits.toUInt(&Ok, 16);
    if (!Ok)
        throw EConvertError(QString::fromLatin1(kmRtlMessages::InvalidInteger).arg(QLatin1Char('$') + Digits));
    return TColor(((RGB >> 16) & 0xFF) | (RGB & 0xFF00) | ((RGB & 0xFF) << 16));
}

} // namespace kmReportColor

using namespace kmReportColor;

// --- Engine version ------------------------------------------------------------------------

void CheckReportEngineVersion(const QString& Version)
{
    // The first three dots split the text; whatever follows the third is the fourth part.
    QStringList Parts;
    QString Rest = Version;
    for (int K = 0; K < 3; ++K) {
        const qsizetype Dot = Rest.indexOf(QLatin1Char('.'));
        if (Dot < 0) {
            Parts << Rest;
            Rest.clear();
            continue;
        }
        Parts << Rest.left(Dot);
        Rest = Rest.mid(Dot + 1);
    }
    Parts << Rest;
    bool Valid = !Parts[0].isEmpty();
    for (int K = 1; K < 4; ++K)
        Valid = Valid && Parts[K].size() == 1;
    if (!Valid)
        throw Exception(QStringLiteral("KMR-10001: Invalid report engine version: %1").arg(Version));
}

void UnpackEngineVersion(qint32 Packed, qint32& Major, qint32& Minor, qint32& Release, qint32& Build)
{
    Major = Packed / 1000;
    Minor = (Packed % 1000) / 100;
    Release = (Packed - Major * 1000 - Minor * 100) / 10;
    Build = Packed - Major * 1000 - Minor * 100 - Release * 10;
}

qint32 PackEngineVersion(const QString& Version)
{
    qint32 Major = 1, Minor = 0, Release = 0, Build = 0;
    ParseVersion(Version, Major, Minor, Release, Build);
    const qint64 Packed = qint64(Major) * 1000 + qint64(Minor) * 100 + qint64(Release) * 10 + Build;
    return qint32(std::clamp<qint64>(Packed, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

QString ShortenOldEngineVersion(const QString& S)
{
    if (!S.startsWith(QLatin1String("1.")))
        return S;
    QString Result = S.mid(2);
    const qsizetype Dot = Result.indexOf(QLatin1Char('.'));
    if (Dot >= 0)
        Result.remove(Dot, 1);
    return Result.left(2);
}

QString VersionPartsText(qint32 Major, qint32 Minor, qint32 Release, qint32 Build)
{
    return QStringLiteral("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build);
}

QString StringsToText(const QStringList& Lines)
{
    QString Result;
    for (const QString& Line : Lines)
        Result += Line + QStringLiteral("\r\n");
    return Result;
}

QStringList TextToStrings(const QString& Text)
{
    QStringList Result;
    qsizetype Start = 0;
    const qsizetype N = Text.size();
    while (Start < N) {
        qsizetype End = Start;
        while (End < N && Text[End] != u'\r' && Text[End] != u'\n')
            ++End;
        Result << Text.mid(Start, End - Start);
        if (End < N && Text[End] == u'\r' && End + 1 < N && Text[End + 1] == u'\n')
            ++End;
        Start = End + 1;
    }
    return Result;
}

// --- Strings in report streams -------------------------------------------------------------

void WriteStreamString(QIODevice& Stream, const QString& S)
{
    QByteArray Data(4 + S.size() * 2, Qt::Uninitialized);
    qToLittleEndian<qint32>(qint32(S.size()), Data.data());
    qToLittleEndian<char16_t>(S.utf16(), S.size(), Data.data() + 4);
    if (Stream.write(Data) != Data.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

void ReadStreamString(QIODevice& Stream, qint32 MajorVersion, qint32 Length, QString& S)
{
    if (Length < 0)
        throw EReadError(QStringLiteral("Invalid string length %1 in stream").arg(Length));
    const qint64 Bytes = MajorVersion < 3 ? qint64(Length) : qint64(Length) * 2;
    // The count comes from the stream: it is checked against what the stream still holds
    // before anything is allocated for it.
    const qint64 Left = Stream.isSequential() ? Stream.bytesAvailable() : Stream.size() - Stream.pos();
    if (Bytes > Left)
        throw EReadError(QStringLiteral("Stream read error"));
    const QByteArray Data = Stream.read(Bytes);
    if (Data.size() != Bytes)
        throw EReadError(QStringLiteral("Stream read error"));
    if (MajorVersion < 3) {
        S = FromAnsiCodePage(Data);
        return;
    }
    S.resize(Length);
    qFromLittleEndian<char16_t>(Data.constData(), Length, reinterpret_cast<char16_t*>(S.data()));
}

void WriteStreamInt32(QIODevice& Stream, qint32 Value)
{
    char Data[4];
    qToLittleEndian<qint32>(Value, Data);
    if (Stream.write(Data, 4) != 4)
        throw EWriteError(QStringLiteral("Stream write error"));
}

qint32 ReadStreamInt32(QIODevice& Stream)
{
    char Data[4];
    if (Stream.read(Data, 4) != 4)
        throw EReadError(QStringLiteral("Stream read error"));
    return qFromLittleEndian<qint32>(Data);
}

void WriteStreamByte(QIODevice& Stream, quint8 Value)
{
    const char Data = char(Value);
    if (Stream.write(&Data, 1) != 1)
        throw EWriteError(QStringLiteral("Stream write error"));
}

quint8 ReadStreamByte(QIODevice& Stream)
{
    char Data = 0;
    if (Stream.read(&Data, 1) != 1)
        throw EReadError(QStringLiteral("Stream read error"));
    return quint8(Data);
}

QString ReadStreamCountedString(QIODevice& Stream, qint32 MajorVersion)
{
    const qint32 Length = ReadStreamInt32(Stream);
    QString S;
    ReadStreamString(Stream, MajorVersion, Length, S);
    return S;
}

// --- Report variables ----------------------------------------------------------------------

QString VariableLineName(const QString& Line)
{
    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
    return Eq < 0 ? Line : Line.left(Eq);
}

bool IsValidNewVariableName(const QString& Name, const QStringList& Variables)
{
    const QString N = WithoutVariablesPrefix(AsciiUpperCase(Name.trimmed()));
    if (N.isEmpty() || N[0] < u'A' || N[0] > u'Z')
        return false;
    for (QChar C : N)
        if (!((C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9')))
            return false;
    return !HasVariableName(Variables, N);
}

QString MakeUniqueVariableName(const QString& BaseName, const QStringList& Variables)
{
    for (qint64 N = 1;; ++N) {
        const QString Name = BaseName + QString::number(N);
        if (!HasVariableName(Variables, Name))
            return Name;
    }
}

QString BeautifyVariableName(const QString& VarName, const QStringList& Variables)
{
    const QString Name = WithoutVariablesPrefix(AsciiUpperCase(VarName.trimmed()));
    if (IsValidNewVariableName(Name, Variables))
        return Name;
    return MakeUniqueVariableName(QStringLiteral("VAR"), Variables);
}

QStringList NormalizeVariableLines(const QStringList& Lines)
{
    QStringList Result;
    for (const QString& Line : Lines) {
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        const QString Name = Eq < 0 ? Line : Line.left(Eq);
        const QString Value = Eq < 0 ? QString() : Line.mid(Eq + 1);
        Result << BeautifyVariableName(Name, Result) + QLatin1Char('=') + Value;
    }
    return Result;
}

// --- Colours -------------------------------------------------------------------------------

QString NormalizeColorText(const QString& S)
{
    if (S.startsWith(QLatin1Char('=')))
        return S;
    QString T = S;
    T.remove(QLatin1Char(' '));
    T = T.trimmed();
    const qsizetype Hash = T.indexOf(QLatin1Char('#'));
    if (Hash > 0)
        T = T.mid(Hash);
    else if (Hash < 0 && !T.isEmpty())
        T.prepend(QLatin1Char('#'));
    if (T.size() > 7)
        T.truncate(7);
    if (T == QLatin1String("#"))
        return QString();
    if (!T.isEmpty()) {
        try {
            HtmlToColor(T);
        } catch (const EConvertError&) {
            return QStringLiteral("#000000");
        }
    }
    return T;
}

TColor ColorTextToColor(const QString& Text, TKMComponent* Component)
{
    if (!Text.startsWith(QLatin1Char('=')))
        return HtmlToColor(Text);
    const QString Expression = Text.mid(1).trimmed();
    auto* Printable = qobject_cast<TKMPrintable*>(Component);
    TKMReport* Report = Printable ? Printable->OwnReport() : nullptr;
    if (Expression.isEmpty() || !Report || !Report->InPreview())
        return clNone;
    QString Value = Report->ExpressionValue(Expression, Component);
    if (Value.size() >= 2 && Value.startsWith(QLatin1Char('\'')) && Value.endsWith(QLatin1Char('\'')))
        Value = UnquoteStringLiteral(Value);
    return HtmlToColor(Value);
}

TColor ColorIndexToColor(qint32 Index)
{
    if (Index < 0 || Index >= qint32(ColorPalette.size()))
        return 0x000000;
    return ColorPalette[size_t(Index)];
}

qint32 ColorToColorIndex(TColor Color)
{
    for (qint32 K = 1; K <= 20; ++K)
        if (ColorPalette[size_t(K)] == Color)
            return K;
    return 0;
}

// --- Image types ---------------------------------------------------------------------------

QString StripLowerCasePrefix(const QString& S)
{
    for (qsizetype K = 0; K < S.size(); ++K)
        if (S[K] >= u'A' && S[K] <= u'Z')
            return S.mid(K);
    return S;
}

void GetImageTypeNames(QStringList& List)
{
    for (TKMImageType T : {itAutoDetect, itBitmap, itPNG, itJPEG, itGIF, itIcon, itMetafile})
        List << (T == itAutoDetect ? QStringLiteral("AutoDetect") : ImageTypeToStr(T));
}

QString ImageTypeToStr(TKMImageType ImageType)
{
    switch (ImageType) {
    case itBitmap: return QStringLiteral("Bitmap");
    case itPNG: return QStringLiteral("PNG");
    case itJPEG: return QStringLiteral("JPEG");
    case itGIF: return QStringLiteral("GIF");
    case itIcon: return QStringLiteral("Icon");
    case itMetafile: return QStringLiteral("Metafile");
    default: return QStringLiteral("AutoDetect");
    }
}

TKMImageType StrToImageType(const QString& S)
{
    const QString T = S.trimmed().toLower();
    const std::pair<const char*, TKMImageType> Order[] = {
        {"bitmap", itBitmap}, {"metafile", itMetafile}, {"icon", itIcon},
        {"jpeg", itJPEG},     {"gif", itGIF},           {"png", itPNG}};
    for (const auto& [Word, Type] : Order)
        if (T.contains(QLatin1String(Word)))
            return Type;
    return itAutoDetect;
}

// --- Fixed fields of non-database data sources ---------------------------------------------

namespace {
const QStringList FileSystemFields{
    QStringLiteral("FileFolderMark"), QStringLiteral("FullPath"),         QStringLiteral("ItemSize"),
    QStringLiteral("ItemLastModified"), QStringLiteral("ItemCreated"), QStringLiteral("ItemLastAccessed"),
    QStringLiteral("ItemName"),       QStringLiteral("ItemType")};
const QString ListItemField = QStringLiteral("ListItem");

bool IsOneOf(const QString& Name, std::initializer_list<const char*> Names)
{
    for (const char* N : Names)
        if (Name.compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

void GetReportDataSourceFieldNames(QStringList& List, TkmReportDataSourceType DataSourceType)
{
    List.clear();
    if (DataSourceType == rdstFileSystem)
        List = FileSystemFields;
    else if (DataSourceType == rdstTextFile || DataSourceType == rdstList)
        List << ListItemField;
}

TFieldType GetReportDataSourceFieldType(const QString& FieldName, TkmReportDataSourceType DataSourceType)
{
    switch (DataSourceType) {
    case rdstDB:
        return ftUnknown;
    case rdstTextFile:
    case rdstList:
        return ftString;
    case rdstFileSystem:
        if (IsOneOf(FieldName, {"ItemLastModified", "ItemCreated", "ItemLastAccessed"}))
            return ftDateTime;
        if (IsOneOf(FieldName, {"ItemSize", "FileFolderMark"}))
            return ftInteger;
        return ftString;
    }
    return ftUnknown;
}

qint32 GetReportDataSourceFieldSize(const QString& FieldName, TkmReportDataSourceType DataSourceType)
{
    if (DataSourceType == rdstDB)
        return -1;
    if (IsOneOf(FieldName, {"ItemCreated", "ItemLastAccessed", "ItemLastModified", "ItemSize", "ItemType"}))
        return 20;
    return 255;
}

TkmReportDataSourceType OldDataSourceTypeToReportDataSourceType(TKMDataSourceType DataSourceType)
{
    switch (DataSourceType) {
    case dstFolderAndFile: return rdstFileSystem;
    case dstTextFile: return rdstTextFile;
    case dstList: return rdstList;
    default: return rdstDB;
    }
}

void GetDataSourceFieldNames(QStringList& List, TKMDataSourceType DataSourceType)
{
    GetReportDataSourceFieldNames(List, OldDataSourceTypeToReportDataSourceType(DataSourceType));
}

TFieldType GetDataSourceFieldType(const QString& FieldName, TKMDataSourceType DataSourceType)
{
    return GetReportDataSourceFieldType(FieldName, OldDataSourceTypeToReportDataSourceType(DataSourceType));
}

qint32 GetDataSourceFieldSize(const QString& FieldName, TKMDataSourceType DataSourceType)
{
    return GetReportDataSourceFieldSize(FieldName, OldDataSourceTypeToReportDataSourceType(DataSourceType));
}

QString DefaultDatasetText(TkmReportDataSourceType DataSourceType)
{
    if (DataSourceType != rdstFileSystem)
        return QString();
    return QStringLiteral("<Dataset>\r\n"
                          "  <Source>FILES_AND_FOLDERS</Source>\r\n"
                          "  <Options>\r\n"
                          "    <FileMask>*.*</FileMask>\r\n"
                          "    <IncludeReadOnly>1</IncludeReadOnly>\r\n"
                          "    <IncludeHidden>0</IncludeHidden>\r\n"
                          "    <IncludeSystem>0</IncludeSystem>\r\n"
                          "    <IncludeSubFolders>0</IncludeSubFolders>\r\n"
                          "  </Options>\r\n"
                          "</Dataset>");
}

TDbEngine DataSourceTypeToDbEngine(TKMDataSourceType DataSourceType)
{
    switch (DataSourceType) {
    case dstADO: return dbtADO;
    case dstFireDAC: return dbtFireDAC;
    case dstInterbase: return dbtIB;
    case dstBDE: return dbtBDE;
    case dstFolderAndFile: return dbtFileSystem;
    default: return dbtUnknown;
    }
}

// --- Expressions ---------------------------------------------------------------------------

const QString ReportFunctionNames = QStringLiteral(
    "dataset_row_number,dataset_group_number,dataset_field_val,dataset_field_hex_val,"
    "dataset_param_val,dataset_field_is_null,dataset_field_exists,dataset_nvl,query_res,"
    "dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,"
    "dataset_count,dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,"
    "internal_property,report_dataset_name,report_database_name,report_description,report_author,"
    "report_changed_by,report_file_name,page_number,page_count,page_height,page_width,"
    "page_left_margin,page_right_margin,page_top_margin,page_bottom_margin,");

const QString ObsoleteFunctionNames = QStringLiteral(
    "DATASETNAME,DATABASENAME,FILENAME,PAGEHEIGHT,PAGEWIDTH,LEFTMARGIN,RIGHTMARGIN,TOPMARGIN,BOTTOMMARGIN,"
    "PAGENUMBER,RECORDNUMBER,PAGERECORDNUMBER,GROUP1RECORDNUMBER,GROUP2RECORDNUMBER,GROUP3RECORDNUMBER,"
    "RECORDCOUNT,GROUPRECORDNUMBER,REPORTDESCRIPTION,REPORTAUTHOR,PAGECOUNT,MIN,MAX,SUM,AVERAGE,COUNT,MINEX,"
    "MAXEX,SUMEX,AVERAGEEX,COUNTEX,FILESIZE,FIELDVAL,PARAMVAL,ISNULL,FIELDEXISTS,NVL,QUERYRES,NUMTOWORDS,STR,"
    "TRIMLEFT,TRIMRIGHT,ORDINALNUMBER,QUANTITATIVENUMERAL,FILECREATED,FILELASTMODIFIED,FILELASTACCESSED,"
    "EXTRACTFILENAME,EXTRACTFILEEXT,EXTRACTFILEDIR,EXTRACTFILEPATH,REPLACE,ADDDATETIME,COMPAREDATETIME,"
    "DATETIMEDIFF,FORMATDATETIME,SUBSTRCOUNT,");

TFieldType GetExpressionDataType(const QString& Expression, TKMReport* Report)
{
    // Asked for every printed expression: the fixed lists are hashed once.
    static const TNameSet IntegerNames(QStringLiteral(
        "max,min,power,int,abs,frac,sqrt,round,exp,ln,cos,sin,tan,atan,length,pos,file_size,"
        "substr_count,compare_date_time,date_time_diff,"
        "record_number,page_number,page_count,page_height,page_width,page_left_margin,"
        "page_right_margin,page_top_margin,page_bottom_margin,"), false);
    static const TNameSet DateTimeStarts(QStringLiteral(
        "date,time,date_time,add_date_time,file_created,file_last_modified,file_last_accessed,"), false);
    static const TNameSet NumberStarts(QStringLiteral(
        "dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,"
        "dataset_count,dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,"
        "dataset_row_number,dataset_group_number,page_number,page_count,page_height,page_width,"
        "page_left_margin,page_right_margin,page_top_margin,page_bottom_margin,max,min,power,int,abs,"
        "frac,sqrt,round,exp,ln,cos,sin,tan,atan,length,pos,file_size,substr_count,compare_date_time,"
        "date_time_diff,"), false);
    static const TNameSet KnownFunctions(ReportFunctionNames + kmCalcFunctionsWithParams +
                                             kmCalcFunctionsWithoutParams + QStringLiteral("date,time,date_time,emptystr,"),
                                         false);

    const QString E = Expression.trimmed().toLower();
    if (E.isEmpty())
        return ftString;
    if (IntegerNames.Contains(E))
        return ftInteger;
    if (E == QLatin1String("date_time") || E == QLatin1String("date"))
        return ftDate;
    if (E == QLatin1String("time"))
        return ftTime;

    const QString Variables = Report ? Report->ReportOptions()->GetVariableNames(true, u'_') : QString();

    enum { kOther, kDateTime, kNumber } Kind = kOther;
    int KnownCount = 0;
    bool First = true;
    for (const TPascalToken& Token : TokenizePascal(E, false, false, false)) {
        if (Token.TokenType == 0)
            break;
        const bool IsKnown = KnownFunctions.Contains(Token.TokenString) ||
                             (!Variables.isEmpty() && IsInNameList(Token.TokenString, Variables, false));
        if (IsKnown)
            ++KnownCount;
        if (First) {
            if (IsKnown && DateTimeStarts.Contains(Token.TokenString))
                Kind = kDateTime;
            else if (IsKnown && NumberStarts.Contains(Token.TokenString))
                Kind = kNumber;
            else if (!IsKnown && kmCalculator::IsNumeric(Token.TokenString, true))
                Kind = kNumber;
        }
        First = false;
    }
    if (Kind == kDateTime && KnownCount == 1)
        return ftDateTime;
    if (Kind == kNumber)
        return ftFloat;
    return ftString;
}

const TFormatSettings& ReportCalcFormatSettings()
{
    static const TFormatSettings Settings = [] {
        TFormatSettings S = UserFormatSettings();
        S.DecimalSeparator = QLatin1Char('.');
        S.ThousandSeparator = QLatin1Char(',');
        return S;
    }();
    return Settings;
}

bool CalcResultToFloat(const QString& Value, double& Result)
{
    return TryStrToFloat(Value, Result, ReportCalcFormatSettings());
}

// --- Device metrics ------------------------------------------------------------------------

qint32 ScreenPixelsPerInchX = 96;
qint32 ScreenPixelsPerInchY = 96;
float ScreenPixPerMMX = float(96 / 25.4);
float ScreenPixPerMMY = float(96 / 25.4);
qint32 PaperWidthScreenPix = qint32(Round(double(float(96 / 25.4)) * 210));
qint32 PaperHeightScreenPix = qint32(Round(double(float(96 / 25.4)) * 297));
qint32 PrinterPhysicalWidth = 0;
qint32 PrinterPhysicalHeight = 0;
qint32 PrinterOffsetX = 0;
qint32 PrinterOffsetY = 0;
qint32 PrinterPixelsPerInchX = 0;
qint32 PrinterPixelsPerInchY = 0;

void UpdateDeviceMetrics()
{
    qint32 X = 96, Y = 96;
    if (qGuiApp) {
        if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
            X = qint32(std::lround(Screen->logicalDotsPerInchX()));
            Y = qint32(std::lround(Screen->logicalDotsPerInchY()));
        }
    }
    if (X <= 0 || Y <= 0)
        X = Y = 96;
    ScreenPixelsPerInchX = X;
    ScreenPixelsPerInchY = Y;
    ScreenPixPerMMX = float(X / 25.4);
    ScreenPixPerMMY = float(Y / 25.4);
    PaperWidthScreenPix = qint32(Round(double(ScreenPixPerMMX) * 210));
    PaperHeightScreenPix = qint32(Round(double(ScreenPixPerMMY) * 297));
    // The current printer's page, when there is a printer; a printer that fails to answer
    // leaves the values reached so far.
    try {
        if (Printer().Printers().isEmpty())
            return;
        const QSize Page = Printer().PageSizePixels();
        const qint32 Resolution = Printer().Resolution();
        PrinterPhysicalWidth = Page.width();
        PrinterPhysicalHeight = Page.height();
        PrinterOffsetX = 0;
        PrinterOffsetY = 0;
        PrinterPixelsPerInchX = Resolution;
        PrinterPixelsPerInchY = Resolution;
        if (Resolution > 0 && Page.width() > 0 && Page.height() > 0) {
            PaperWidthScreenPix = qint32(std::lround(double(Page.width()) * X / Resolution));
            PaperHeightScreenPix = qint32(std::lround(double(Page.height()) * Y / Resolution));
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

// --- Conversions ---------------------------------------------------------------------------

TFontStyles LabelFontStyleToFontStyles(qint32 FontStyle)
{
    TFontStyles Result;
    Result.setFlag(fsBold, FontStyle & 1);
    Result.setFlag(fsItalic, FontStyle & 2);
    Result.setFlag(fsStrikeOut, FontStyle & 4);
    Result.setFlag(fsUnderline, FontStyle & 8);
    return Result;
}

void SplitFrameFlags(quint16 Frame, bool& Left, bool& Right, bool& Top, bool& Bottom)
{
    Left = Frame & 1;
    Right = Frame & 2;
    Top = Frame & 4;
    Bottom = Frame & 8;
}

quint16 MakeFrameFlags(bool Left, bool Right, bool Top, bool Bottom)
{
    return quint16((Left ? 1 : 0) | (Right ? 2 : 0) | (Top ? 4 : 0) | (Bottom ? 8 : 0));
}

TAlignment LabelAlignToAlignment(qint32 Align)
{
    return Align == 1 ? taRightJustify : Align == 2 ? taCenter : taLeftJustify;
}

TTextLayout LabelVertAlignToTextLayout(qint32 VertAlign)
{
    return VertAlign == 1 ? tlBottom : VertAlign == 2 ? tlCenter : tlTop;
}

qint32 CharsetIndexToCharset(qint32 Index)
{
    if (Index >= 0 && Index < qint32(CharsetTable.size()))
        return CharsetTable[size_t(Index)];
    return Index;
}

TDuplexMode IntToDuplexMode(qint32 N)
{
    switch (N) {
    case 1: return dpmSimplex;
    case 2: return dpmHorz;
    case 3: return dpmVert;
    default: return dpmNone;
    }
}

qint32 DuplexModeToInt(TDuplexMode Mode)
{
    return qint32(Mode);
}

QString DuplexModeName(qint32 N)
{
    switch (N) {
    case 1: return QStringLiteral("Simplex");
    case 2: return QStringLiteral("Horizontal");
    case 3: return QStringLiteral("Vertical");
    default: return QString();
    }
}

qint32 BandIndexToPosition(TKMBandIndex BandIndex)
{
    for (qint32 K = 0; K < ReportBandCount; ++K)
        if (ReportDesignOrder[size_t(K)] == BandIndex)
            return K;
    return 0;
}

// --- Messages and SQL ----------------------------------------------------------------------

QString ExceptionMessage(const std::exception& E)
{
    if (const auto* X = dynamic_cast<const Exception*>(&E))
        return X->Message();
    return QString::fromUtf8(E.what());
}

QString AddObjectNameToMessage(const QString& Msg, TKMComponent* Component, TKMReport* Report)
{
    QString Name = Component ? Component->Name() : QString();
    if (Name.isEmpty() && Component && Component == Report)
        Name = QStringLiteral("Report.Grouping Expression");
    if (Name.isEmpty())
        return Msg;
    return Name + QStringLiteral(":\r\n") + Msg;
}

TParam* FindReportADOParameter(TDataSet* DataSet, const QString& Name)
{
    auto* Query = qobject_cast<TKMQuery*>(DataSet);
    if (!Query)
        return nullptr;
    for (int K = 0; K < Query->Params().Count(); ++K)
        if (Query->Params().Items(K).Name() == Name)
            return &Query->Params().Items(K);
    return nullptr;
}

QString ReplaceSQLOrderBy(const QString& SQL, const QString& SortOrder)
{
    // The row-limiting tail of the statement goes back behind the new ORDER BY: dropping it
    // would change which rows the statement returns.
    QString LimitClause;
    QString Result = RemoveSQLOrderBy(SQL, ddBdeStd, LimitClause).trimmed();
    if (!SortOrder.trimmed().isEmpty())
        Result += QStringLiteral("\r\norder by ") + SortOrder;
    if (!LimitClause.trimmed().isEmpty())
        Result += LimitClause.front().isSpace() ? LimitClause : QLatin1Char(' ') + LimitClause;
    return Result;
}

QString FormatDateTimeUkrainian(const QString& Format, double DateTime)
{
    static const std::array<QString, 12> Months{
        QStringLiteral("січня"),  QStringLiteral("лютого"),  QStringLiteral("березня"),
        QStringLiteral("квітня"), QStringLiteral("травня"),  QStringLiteral("червня"),
        QStringLiteral("липня"),  QStringLiteral("серпня"),  QStringLiteral("вересня"),
        QStringLiteral("жовтня"), QStringLiteral("листопада"), QStringLiteral("грудня")};
    QString Mask = Format;
    Mask.remove(QStringLiteral("{uk-UA}"), Qt::CaseInsensitive);
    // A copy of the settings: nothing process-wide changes for the call.
    TFormatSettings Settings = UserFormatSettings();
    Settings.LongMonthNames = Months;
    return FormatDateTime(Mask, DateTime, Settings);
}

// --- Drawing -------------------------------------------------------------------------------

void PolylineExcludingEnd(QPainter& Canvas, std::initializer_list<QPoint> Points)
{
    const QPoint* Prev = nullptr;
    for (const QPoint& P : Points) {
        if (Prev)
            kmGdi::LineExcludingEnd(Canvas, *Prev, P);
        Prev = &P;
    }
}

void DrawCheckMark(QPainter& Canvas, const QRect& Rect, bool Checked, bool Transparent,
                   const QString& ColorText, TKMComponent* Component)
{
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    QColor BrushColor(Qt::white);
    if (Transparent) {
        const TColor C = ColorTextToColor(ColorText, Component);
        if (C != clNone)
            BrushColor = ToQColor(C);
    }
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.setPen(QPen(QColor(Qt::black), 0, Qt::SolidLine));
    Canvas.setBrush(QBrush(BrushColor, Qt::SolidPattern));
    if (!Transparent)
        Canvas.fillRect(Rect, BrushColor);
    const int B0 = int(Round(Rect.width() / 13.0));
    int L = Rect.left() + B0, T = Rect.top() + B0;
    int R = Rect.left() + Rect.width() - B0, Bt = Rect.top() + Rect.height() - B0;
    DrawBox(Canvas, L, T, R, Bt);
    if (Checked) {
        L += 2 * B0;
        T += 2 * B0;
        R -= 2 * B0;
        Bt -= 2 * B0;
        Canvas.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        const QPoint Points[] = {{L, T + 2 * B0}, {L, T + 4 * B0},       {L + 2 * B0, Bt - B0},
                                 {R - B0, T + 2 * B0}, {R - B0, T}, {L + 2 * B0, Bt - 3 * B0}};
        Canvas.drawPolygon(Points, 6);
    }
    Canvas.restore();
}

void DrawSelectionFrame(QPainter& Canvas, const QRect& Rect, TColor Color, bool CornersOnly)
{
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.setPen(QPen(ToQColor(Color), 0, Qt::SolidLine));
    Canvas.setBrush(Qt::NoBrush);
    const int L = Rect.left(), T = Rect.top();
    const int R = Rect.left() + Rect.width(), B = Rect.top() + Rect.height();
    if (!CornersOnly) {
        DrawBox(Canvas, L, T, R, B);
    } else {
        const int D = std::min(Rect.width(), 4);
        const int F = std::min(Rect.height(), 4);
        PolylineExcludingEnd(Canvas, {{L, T + F - 1}, {L, T}, {L + D, T}});
        PolylineExcludingEnd(Canvas, {{R - D, T}, {R - 1, T}, {R - 1, T + F}});
        PolylineExcludingEnd(Canvas, {{R - 1, B - F}, {R - 1, B - 1}, {R - D - 1, B - 1}});
        PolylineExcludingEnd(Canvas, {{L + D - 1, B - 1}, {L, B - 1}, {L, B - F - 1}});
    }
    Canvas.restore();
}

// The report's function names, the value type an expression is taken to have, and the number
// syntax of the report calculator's results.
#include "KMReport_Routines.h"

#include "KMReport.h"
#include "kmCalculator.h"
#include "kmPascalParser.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"

// Guesses the value type of a report expression from its text, without evaluating it, and reads
// calculator results as numbers. GetExpressionDataType first compares the whole text with fixed
// names, then splits it into tokens: the first token sets the kind, and the count of known names
// can still overrule a date. The function names here feed its set of known functions and end in a
// comma so that further lists can be appended. CalcResultToFloat parses with the separators that
// ReportCalcFormatSettings keeps for the whole process.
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
    // This matches the whole text: page_number alone is an integer, while page_number + 1 goes on
    // to the token scan and ends as ftFloat.
    if (IntegerNames.Contains(E))
        return ftInteger;
    // Again the whole text counts: date alone is ftDate, but date + 1 ends as ftDateTime below.
    if (E == QLatin1String("date_time") || E == QLatin1String("date"))
        return ftDate;
    if (E == QLatin1String("time"))
        return ftTime;

    // Without a report there are no variables, and their names then count as unknown tokens.
    const QString Variables = Report ? Report->ReportOptions()->GetVariableNames(true, u'_') : QString();

    enum { kOther, kDateTime, kNumber } Kind = kOther;
    int KnownCount = 0;
    bool First = true;
    for (const TPascalToken& Token : TokenizePascal(E, false, false, false)) {
        // A token of type 0 closes the scan; nothing after it is counted.
        if (Token.TokenType == 0)
            break;
        const bool IsKnown = KnownFunctions.Contains(Token.TokenString) ||
                             (!Variables.isEmpty() && IsInNameList(Token.TokenString, Variables, false));
        if (IsKnown)
            ++KnownCount;
        // Later tokens can't change the kind. An expression that opens with a report variable
        // stays kOther, unless the variable shares a name with a start list, and so becomes
        // ftString.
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
    // One known name is the limit for a date: date + 1 passes, while date + time has two and drops
    // to ftString.
    if (Kind == kDateTime && KnownCount == 1)
        return ftDateTime;
    // Further known names do not matter for a number, and the type is ftFloat even if the opening
    // function gives an integer on its own.
    if (Kind == kNumber)
        return ftFloat;
    return ftString;
}

const TFormatSettings& ReportCalcFormatSettings()
{
    // The user's settings are copied once, at the first call; later changes to them do not reach
    // the calculator's number syntax.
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
    // "1.5" reads the same for a user whose decimal separator is a comma, and text that is no
    // number is reported by the return value.
    return TryStrToFloat(Value, Result, ReportCalcFormatSettings());
}

// The export functions of expressions (field values, parameters, a query's result, aggregates,
// the target's name) and the plain routines of the export unit.
#include "kmExport.h"

#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmPascalParser.h"
#include "kmRtlCodecs.h"
#include "kmRtlDateFormat.h"
#include "kmRtlDateTime.h"
#include "kmRtlFloat.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
// GetFunctionValue lowers the function name before looking it up, so names are kept here in lower
// case. These functions take a group level as their second parameter. A function added to this
// list also needs its parameters in GetFunctionParamCount and a branch in the aggregate loop.
const QString StatFunctions = QStringLiteral(
    "dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,"
    "dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,");
// These functions read the current record or the query's parameters and take a name as their
// second parameter.
const QString FieldFunctions = QStringLiteral(
    "dataset_field_hex_val,dataset_field_val,dataset_param_val,dataset_field_is_null,dataset_field_exists,dataset_nvl,");

bool IsNumericKindOf(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
    case ftFMTBcd: case ftLongWord: case ftShortint: case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

bool IsDateKind(TFieldType T)
{
    return T == ftDate || T == ftTime || T == ftDateTime || T == ftTimeStamp || T == ftOraTimeStamp;
}

// Call only after IsDateKind has returned true, since any type other than ftDate and ftTime comes
// out as fptDateTime.
TFunctionParamType DateKindParamType(TFieldType T)
{
    return T == ftDate ? fptDate : T == ftTime ? fptTime : fptDateTime;
}

// Uses invariant settings so that a value inserted into an expression reads the same under any
// locale: 2.5 is "2.5", not "2,5".
QString Num(double V)
{
    return FloatToStr(V, TFormatSettings::Invariant());
}

// Spaces around the number are accepted; an empty text and "2.5" are not.
bool IsWholeNumber(const QString& S)
{
    bool Ok = false;
    S.trimmed().toLongLong(&Ok);
    return Ok;
}

// Turns a field into the text and type the calculator works with. Dates travel as their numeric
// value, and AType tells the calculator to read that number as a date, a time or both. A null
// boolean or date gives an empty text but keeps its type.
void FieldValue(const TField& F, TFunctionValue& V)
{
    const TFieldType T = F.DataType();
    if (IsNumericKindOf(T)) {
        V.AValue = F.AsString();
        V.AType = fptNumeric;
    } else if (T == ftBoolean) {
        V.AValue = F.IsNull() ? QString() : (F.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False"));
        V.AType = fptBoolean;
    } else if (IsDateKind(T)) {
        V.AValue = F.IsNull() ? QString() : Num(F.AsDateTime());
        V.AType = DateKindParamType(T);
    } else {
        V.AValue = F.AsString();
        V.AType = fptString;
    }
}
} // namespace

// Tells the calculator which parameters a function takes. Each list starts with the step;
// aggregates follow with the group level, then the field and, for the "_ex" forms, the condition.
// So dataset_avg_ex takes four and dataset_row_count_ex, which has no field, takes three. For a
// name not handled here both output arguments stay untouched.
void TKMExport::GetFunctionParamCount(TKmCalculator* Sender, const QString& FunctionName, qint32& FunctionParamCount,
                                      TFunctionParamDefs& FunctionParamDefs)
{
    Q_UNUSED(Sender);
    const QString N = FunctionName.toLower();
    auto Step = TFunctionParamDef{QString(), fptNumeric, QStringLiteral("1")};
    auto Level = TFunctionParamDef{QString(), fptNumeric, QStringLiteral("0")};
    auto Str = TFunctionParamDef{QString(), fptString, QString()};
    TFunctionParamDefs Defs;
    if (N == u"target_file_name")
        Defs = {Step};
    else if (N == u"dataset_field_val" || N == u"dataset_field_hex_val" || N == u"dataset_field_is_null"
             || N == u"dataset_field_exists" || N == u"dataset_param_val" || N == u"query_res")
        Defs = {Step, Str};
    else if (N == u"dataset_nvl")
        Defs = {Step, Str, Str};
    else if (N == u"dataset_row_count")
        Defs = {Step, Level};
    else if (N == u"dataset_row_count_ex")
        Defs = {Step, Level, Str};
    else if (N == u"dataset_min" || N == u"dataset_max" || N == u"dataset_sum" || N == u"dataset_avg"
             || N == u"dataset_count")
        Defs = {Step, Level, Str};
    else if (N == u"dataset_min_ex" || N == u"dataset_max_ex" || N == u"dataset_sum_ex" || N == u"dataset_avg_ex"
             || N == u"dataset_count_ex")
        Defs = {Step, Level, Str, Str};
    else
        return;
    FunctionParamCount = qint32(Defs.size());
    FunctionParamDefs = Defs;
}

// Evaluates one function call and ends in one of three ways: FunctionValue is filled, ErrMsg is
// set, or CancelCalcExpression is raised because the call belongs to another step. The parameters
// are checked by position and type first, then the source is chosen: plain parameters, a query,
// the dataset, or the collected statistics in FDBStats.
void TKMExport::GetFunctionValue(TKmCalculator* Sender, const QString& FunctionName,
                                 const TFunctionParams& FunctionParams, TFunctionValue& FunctionValue,
                                 bool& CancelCalcExpression, QString& ErrMsg)
{
    Q_UNUSED(Sender);
    const QString N = FunctionName.toLower();
    const TFunctionParams& P = FunctionParams;
    try {
        auto Mismatch = [&] { ErrMsg = QStringLiteral("CalcErr-00001: Type mismatch in '%1' function.").arg(N); };
        auto IsStat = IsInNameList(N, StatFunctions, false);
        const bool Known = IsStat || IsInNameList(N, FieldFunctions, false) || N == u"query_res"
            || N == u"target_file_name" || N == u"kst_make_img_tag" || N == u"kst_loop_start";
        // An unknown name returns with no value and no error, so the outputs stay as the caller
        // set them.
        if (!Known)
            return;
        // The step: a call for another step stays in the text for a later pass.
        if (P.isEmpty() || P[0].ParamType != fptNumeric) {
            Mismatch();
            return;
        }
        auto StepMatches = [&] {
            // The step is compared as text, so "01" does not match step "1".
            if (P[0].ParamValue != FStepNo) {
                CancelCalcExpression = true;
                return false;
            }
            return true;
        };
        // The result is not a finished tag but the nine parameters joined by a marker, in their
        // original order. Code that splits it depends on that order and on the exact marker text.
        if (N == u"kst_make_img_tag") {
            if (P.size() < 9 || P[7].ParamType != fptNumeric || P[8].ParamType != fptNumeric) {
                Mismatch();
                return;
            }
            for (int I = 1; I <= 6; ++I)
                if (P[I].ParamType != fptString) {
                    Mismatch();
                    return;
                }
            // The types are checked before the step in this branch, so a wrong parameter is
            // reported even when the call belongs to another step.
            if (!StepMatches())
                return;
            const QString Sep = QStringLiteral("<kmExportParamBreak>");
            // Parameter 2 is lowered, and parameters 2 to 5 are trimmed after unquoting.
            // Parameters 1 and 6 keep their spaces.
            FunctionValue.AValue = P[0].ParamValue + Sep + UnquoteStringLiteral(P[1].ParamValue) + Sep
                + UnquoteStringLiteral(P[2].ParamValue.toLower()).trimmed() + Sep
                + UnquoteStringLiteral(P[3].ParamValue).trimmed() + Sep + UnquoteStringLiteral(P[4].ParamValue).trimmed()
                + Sep + UnquoteStringLiteral(P[5].ParamValue).trimmed() + Sep + UnquoteStringLiteral(P[6].ParamValue)
                + Sep + P[7].ParamValue + Sep + P[8].ParamValue;
            FunctionValue.AType = fptString;
            return;
        }
        // Works like the image function with four parameters: step 1, 'Detail', 0 and 5 give 1,
        // detail, 0 and 5 joined by the marker. Only the second parameter is lowered.
        if (N == u"kst_loop_start") {
            if (P.size() < 4 || P[1].ParamType != fptString || P[2].ParamType != fptNumeric
                || P[3].ParamType != fptNumeric) {
                Mismatch();
                return;
            }
            if (!StepMatches())
                return;
            const QString Sep = QStringLiteral("<kmExportParamBreak>");
            FunctionValue.AValue = P[0].ParamValue + Sep + UnquoteStringLiteral(P[1].ParamValue.toLower()) + Sep
                + P[2].ParamValue + Sep + P[3].ParamValue;
            FunctionValue.AType = fptString;
            return;
        }
        // From here on the step comes first: parameters of a call for another step are not checked
        // until its own pass.
        if (!StepMatches())
            return;
        if (N == u"target_file_name") {
            FunctionValue.AValue = FExportFileName;
            FunctionValue.AType = fptString;
            return;
        }
        TDataSet* DS = FSrcDataset;
        if (N == u"query_res") {
            if (P.size() < 2 || P[1].ParamType != fptString) {
                Mismatch();
                return;
            }
            // Templates and mapping files come from anyone: the statement only reads.
            RunReadOnlyQuery(DS, UnquoteStringLiteral(P[1].ParamValue), {}, [&](TKMQuery& Q) {
                if (Q.FieldCount() > 0 && !Q.IsEmpty())
                    FieldValue(Q.Fields()[0], FunctionValue);
            }, ErrMsg);
            return;
        }
        const bool IsRowCount = N == u"dataset_row_count" || N == u"dataset_row_count_ex";
        qint32 GroupLevel = 0;
        // The level is checked once for all aggregates. It must be a whole number, and a negative
        // one gets its own message instead of the type mismatch.
        if (IsStat) {
            if (P.size() < 2 || P[1].ParamType != fptNumeric || !IsWholeNumber(P[1].ParamValue)) {
                Mismatch();
                return;
            }
            GroupLevel = P[1].ParamValue.trimmed().toInt();
            if (GroupLevel < 0) {
                ErrMsg = QStringLiteral("CalcErr-00008: Invalid group level in '%1' function.").arg(N);
                return;
            }
        }
        QString Name;
        // These two accept the name only as a string, because a parameter or a field that may not
        // exist has no position among the mappings. They are also in FieldFunctions, so this test
        // must stay ahead of the next branch.
        if (N == u"dataset_param_val" || N == u"dataset_field_exists") {
            if (P.size() < 2 || P[1].ParamType != fptString) {
                Mismatch();
                return;
            }
            Name = UnquoteStringLiteral(P[1].ParamValue);
        } else if (IsInNameList(N, FieldFunctions, false)) {
            if (P.size() < 2 || (P[1].ParamType != fptString && P[1].ParamType != fptNumeric)) {
                Mismatch();
                return;
            }
            // A number stands for a mapping counted from 1: 2 means the source field of
            // GetItem(1).
            if (P[1].ParamType == fptNumeric) {
                if (!IsWholeNumber(P[1].ParamValue)) {
                    Mismatch();
                    return;
                }
                const int Pos = P[1].ParamValue.trimmed().toInt();
                Name = FMappings->GetItem(Pos - 1)->SrcFieldName();
            } else {
                Name = UnquoteStringLiteral(P[1].ParamValue);
            }
        } else if (IsStat && !IsRowCount) {
            if (P.size() < 3 || P[2].ParamType != fptString) {
                Mismatch();
                return;
            }
            Name = UnquoteStringLiteral(P[2].ParamValue);
        }
        const bool IsEx = N.endsWith(QLatin1String("_ex"));
        if (IsEx) {
            // The condition is the last parameter. Row counts have no field name before it, so it
            // sits at index 2 for them and at index 3 for the others.
            const int CondIndex = IsRowCount ? 2 : 3;
            if (P.size() <= CondIndex || P[CondIndex].ParamType != fptString) {
                Mismatch();
                return;
            }
        }
        // Row counts are the only functions reaching this point that need no name.
        if (!IsRowCount && Name.isEmpty()) {
            ErrMsg = QStringLiteral("CalcErr-00009: Field or parameter name cannot be blank.");
            return;
        }
        if (!IsStat) {
            // Without an open dataset there is no error: the two yes-or-no functions answer False
            // and the others give an empty string.
            if (!DS || !DS->Active()) {
                if (N == u"dataset_field_is_null" || N == u"dataset_field_exists") {
                    FunctionValue.AValue = QStringLiteral("False");
                    FunctionValue.AType = fptBoolean;
                } else {
                    FunctionValue.AValue.clear();
                    FunctionValue.AType = fptString;
                }
                return;
            }
            if (N == u"dataset_param_val") {
                auto* Q = qobject_cast<TKMQuery*>(DS);
                // Parameters are read only from a query whose statement returns rows. Any other
                // dataset gets the message below.
                if (!Q || !SQLReturnsRows(GetDatasetCommandText(DS), DS->DBDrv())) {
                    ErrMsg = QStringLiteral("CalcErr-00011: Dataset is not parameterized.");
                    return;
                }
                const TParam& Par = Q->ParamByName(Name);
                const TFieldType T = Par.DataType();
                // Follows the same type rules as FieldValue, but reads from a parameter, whose
                // date comes as a QDateTime and must first be converted to the numeric form.
                if (IsNumericKindOf(T)) {
                    FunctionValue.AValue = Par.AsString();
                    FunctionValue.AType = fptNumeric;
                } else if (T == ftBoolean) {
                    FunctionValue.AValue = Par.IsNull() ? QString()
                        : (Par.Value().toBool() ? QStringLiteral("True") : QStringLiteral("False"));
                    FunctionValue.AType = fptBoolean;
                } else if (IsDateKind(T)) {
                    const QDateTime DT = Par.Value().toDateTime();
                    FunctionValue.AValue = Par.IsNull() ? QString() : Num(QDateTimeToDateTime(DT));
                    FunctionValue.AType = DateKindParamType(T);
                } else {
                    FunctionValue.AValue = Par.AsString();
                    FunctionValue.AType = fptString;
                }
                return;
            }
            // A field counts as existing if it is in the field definitions or among the fields
            // themselves. The functions below need an actual field, so they look it up again and
            // report an unknown one.
            const bool Exists = DS->FieldDefs().IndexOf(Name) >= 0 || DS->FindField(Name);
            if (N == u"dataset_field_exists") {
                FunctionValue.AValue = Exists ? QStringLiteral("True") : QStringLiteral("False");
                FunctionValue.AType = fptBoolean;
                return;
            }
            const TField* F = DS->FindField(Name);
            if (!F) {
                ErrMsg = QStringLiteral("CalcErr-00012: Unknown field '%1'.").arg(Name);
                return;
            }
            if (N == u"dataset_field_is_null") {
                FunctionValue.AValue = F->IsNull() ? QStringLiteral("True") : QStringLiteral("False");
                FunctionValue.AType = fptBoolean;
                return;
            }
            // The raw bytes are converted, not the display text, and a null gives an empty string.
            if (N == u"dataset_field_hex_val") {
                FunctionValue.AValue = F->IsNull() ? QString() : BytesToHexStr(F->AsBytes());
                FunctionValue.AType = fptString;
                return;
            }
            // The replacement is used only for a null and is brought to the field's own type, so
            // that the expression sees one type whether or not the value is null. A field with a
            // value falls through to FieldValue.
            if (N == u"dataset_nvl" && F->IsNull()) {
                const QString D = P.size() > 2 ? P[2].ParamValue : QString();
                const TFieldType T = F->DataType();
                if (IsNumericKindOf(T)) {
                    // Parsing and formatting again brings the number into one form: "1.50" becomes
                    // "1.5".
                    FunctionValue.AValue = Num(StrToFloat(D, TFormatSettings::Invariant()));
                    FunctionValue.AType = fptNumeric;
                } else if (T == ftBoolean) {
                    // Only true and false are accepted, in any letter case, and the text is passed
                    // on as it was written.
                    if (D.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0
                        && D.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) {
                        Mismatch();
                        return;
                    }
                    FunctionValue.AValue = D;
                    FunctionValue.AType = fptBoolean;
                } else if (IsDateKind(T)) {
                    // A numeric replacement is taken as a date already in numeric form. Anything
                    // else is unquoted and parsed as date text.
                    if (P.size() > 2 && P[2].ParamType == fptNumeric)
                        FunctionValue.AValue = D;
                    else
                        FunctionValue.AValue = Num(StrToDateTime(UnquoteStringLiteral(D)));
                    FunctionValue.AType = DateKindParamType(T);
                } else {
                    FunctionValue.AValue = UnquoteStringLiteral(D);
                    FunctionValue.AType = fptString;
                }
                return;
            }
            FieldValue(*F, FunctionValue);
            return;
        }
        // Aggregates.
        if (!FDBStats) {
            ErrMsg = QStringLiteral("CalcErr-00010: Unknown error.");
            return;
        }
        // The type is set before the search, so a result that is not found still has one. For a
        // date field it becomes the matching date kind, so that a minimum held as a number is read
        // as a date again.
        FunctionValue.AType = fptNumeric;
        if (!IsRowCount && DS) {
            if (const TField* F = DS->FindField(Name); F && IsDateKind(F->DataType()))
                FunctionValue.AType = DateKindParamType(F->DataType());
        }
        // The plain functions search with an empty condition and therefore match only statistics
        // collected without one.
        const QString Condition = IsEx ? UnquoteStringLiteral(P[IsRowCount ? 2 : 3].ParamValue) : QString();
        // Cuts the three characters of "_ex", so dataset_sum_ex and dataset_sum share the branches
        // below.
        const QString Base = IsEx ? N.left(N.size() - 3) : N;
        // Nothing is calculated from the records here; the loop looks for statistics already
        // collected. Level and condition must match exactly, the condition to the letter, while
        // the field name may differ in case. The first match ends the search.
        for (qint32 I = 0; I < FDBStats->Count(); ++I) {
            const TKMDBStat* S = FDBStats->GetStat(I);
            if (S->GroupLevel() != GroupLevel || S->Condition() != Condition)
                continue;
            if (IsRowCount) {
                // Every aggregate of the level and condition counts the same rows.
                FunctionValue.AValue = Num(S->DSRowCount());
                return;
            }
            if (S->FieldName().compare(Name, Qt::CaseInsensitive) != 0)
                continue;
            if (Base == u"dataset_min")
                FunctionValue.AValue = Num(S->DSMin());
            else if (Base == u"dataset_max")
                FunctionValue.AValue = Num(S->DSMax());
            else if (Base == u"dataset_sum")
                FunctionValue.AValue = Num(S->DSSum());
            else if (Base == u"dataset_count")
                FunctionValue.AValue = Num(S->DSCount());
            else {
                // The last branch is the average. With no counted values it throws instead of
                // dividing by zero.
                if (S->DSCount() == 0)
                    throw EZeroDivide();
                FunctionValue.AValue = Num(S->DSSum() / S->DSCount());
            }
            return;
        }
        // No statistic matched: the value is empty, but no error is reported.
        FunctionValue.AValue.clear();
    } catch (const std::exception& E) {
        // Whatever the dataset, parameter or conversion calls throw as a standard exception ends
        // here as message text and does not reach the calculator.
        ErrMsg = QString::fromUtf8(E.what());
    }
}

// ---------------------------------------------------------------------------------------------

TFieldType ExpressionFieldType(const QString& Text)
{
    // The type is guessed from the text alone, without evaluating it. First the whole text is
    // compared with single names, so "round" gives ftInteger and "date" gives ftDate. Otherwise
    // the text is split into tokens, and the first token decides between date, number and string.
    static const QString NumericNames = QStringLiteral(
        "max,min,power,int,abs,frac,sqrt,round,exp,ln,cos,sin,tan,atan,length,pos,file_size,substr_count,"
        "compare_date_time,date_time_diff,");
    static const QString AllNames = QStringLiteral(
        "dataset_field_hex_val,dataset_field_val,dataset_param_val,dataset_field_is_null,dataset_field_exists,"
        "dataset_nvl,query_res,dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,"
        "dataset_avg,dataset_count,dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,max,"
        "min,power,int,abs,frac,sqrt,round,exp,ln,cos,sin,tan,atan,format_date_time,format_float,compare_date_time,"
        "add_date_time,date_time_diff,pos,substr_count,concat,unquote,file_created,file_last_modified,"
        "file_last_accessed,file_size,file_exists,dir_exists,file_version,extract_file_name,extract_file_ext,"
        "extract_file_dir,extract_file_path,extract_file_text,length,trim,trim_left,trim_right,remove_digits,"
        "digits_only,char,substr,string_replace,lpad,rpad,to_string,to_number,upper,lower,capitalize,pretty,rgb,"
        "parse,number_to_words,ordinal_number,quantitative_numeral,iif,date,time,date_time,emptystr,");
    static const QString DateNames =
        QStringLiteral("date,time,date_time,add_date_time,file_created,file_last_modified,file_last_accessed,");
    static const QString NumberNames = QStringLiteral(
        "dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,"
        "dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,dataset_row_number,"
        "dataset_group_number,page_number,page_count,page_height,page_width,page_left_margin,page_right_margin,"
        "page_top_margin,page_bottom_margin,max,min,power,int,abs,frac,sqrt,round,exp,ln,cos,sin,tan,atan,length,pos,"
        "file_size,substr_count,compare_date_time,date_time_diff,");
    static const QStringList PageVariables = {
        QStringLiteral("record_number"), QStringLiteral("page_number"), QStringLiteral("page_count"),
        QStringLiteral("page_height"), QStringLiteral("page_width"), QStringLiteral("page_left_margin"),
        QStringLiteral("page_right_margin"), QStringLiteral("page_top_margin"), QStringLiteral("page_bottom_margin")};
    const QString S = Text.trimmed().toLower();
    if (S.isEmpty())
        return ftString;
    if (IsInNameList(S, NumericNames, false) || PageVariables.contains(S))
        return ftInteger;
    if (S == u"date_time")
        return ftDateTime;
    if (S == u"date")
        return ftDate;
    if (S == u"time")
        return ftTime;
    enum { kNone, kDateTime, kNumber } Kind = kNone;
    // Counts the known function names in the whole text, not just the first one; only the date
    // case uses the count.
    int Counted = 0;
    const TPascalTokens Tokens = TokenizePascal(S, false, false, false);
    for (int I = 0; I < Tokens.size(); ++I) {
        const QString& T = Tokens[I].TokenString;
        // A token of type 0 ends the scan.
        if (Tokens[I].TokenType == 0)
            break;
        if (IsInNameList(T, AllNames, false)) {
            ++Counted;
            if (I == 0) {
                if (IsInNameList(T, DateNames, false))
                    Kind = kDateTime;
                else if (IsInNameList(T, NumberNames, false))
                    Kind = kNumber;
            }
        } else if (I == 0 && kmCalculator::IsNumeric(T, true)) {
            Kind = kNumber;
        }
    }
    // A leading date function keeps its type only if it is the only known function. "date + 1"
    // gives ftDateTime, but "date - time" names two and gives ftString.
    if (Kind == kDateTime)
        return Counted == 1 ? ftDateTime : ftString;
    if (Kind == kNumber)
        return ftFloat;
    return ftString;
}

// The order of the arguments does not matter. ddIB and ddFB form one family, ddMSSQL and ddMSSQLCE
// another, and any other driver matches only itself.
bool SameDBDrvFamily(TDBDrv A, TDBDrv B)
{
    if (A == B)
        return true;
    if ((A == ddIB || A == ddFB) && (B == ddIB || B == ddFB))
        return true;
    return (A == ddMSSQL || A == ddMSSQLCE) && (B == ddMSSQL || B == ddMSSQLCE);
}

// Reads all records to find how wide the text columns must be and returns lines such as "Name=37"
// in field order. The early returns leave ColSizes as it was. After measuring, the dataset stands
// at its end, so a caller that needs its position must restore it.
void CalcColSizes(TDBDrv DBDrv, TDataSet* DataSet, bool AllCharFields, bool Force, std::unique_ptr<QStringList>& ColSizes)
{
    if (!DataSet)
        return;
    TDBDrv Kind = DBDrv;
    // These two kinds do not say what the data really is, so the dataset's own driver decides.
    if (Kind == ddBdeStd || Kind == ddUnknown)
        Kind = DataSet->DBDrv();
    const bool FileBased = Kind == ddDBASE || Kind == ddPDOX || Kind == ddTXT || Kind == ddExcel || Kind == ddXML
        || Kind == ddCSV || Kind == ddFoxPro || Kind == ddVFoxPro;
    if (!FileBased && !Force)
        return;
    // Measuring reads each record, so without Force 999 records are measured and 1000 are not.
    if (!Force && DataSet->RecordCount() >= 1000)
        return;
    // Must be noted before the list is created below, because afterwards a list from the caller
    // and a new one look the same.
    const bool Given = ColSizes != nullptr;
    if (!ColSizes)
        ColSizes = std::make_unique<QStringList>();
    ColSizes->clear();
    QHash<QString, int> Widths;
    // QHash has no fixed order, so the names are kept here as well to write the result in field
    // order.
    QStringList Order;
    for (int I = 0; I < DataSet->FieldCount(); ++I) {
        const TField& F = DataSet->Fields()[I];
        const TFieldType T = F.DataType();
        // A column that stays at -1 is not measured.
        int W = -1;
        // This test comes first, so such a column starts at 10 even with AllCharFields. If its
        // longest value has 4 characters the result is 10, with 37 it is 37.
        if (F.Size() == 255 && (T == ftString || T == ftWideString))
            W = 10;
        else if (AllCharFields) {
            // Character columns start at their declared size and can only grow, memos start at 10
            // and other types at 1.
            if (T == ftString || T == ftFixedChar || T == ftWideString || T == ftFixedWideChar)
                W = F.Size();
            else if (T == ftMemo || T == ftOraClob || T == ftWideMemo)
                W = 10;
            else
                W = 1;
        }
        if (W >= 0) {
            Widths.insert(F.FieldName(), W);
            Order.append(F.FieldName());
        }
    }
    // A list given by the caller is returned even if it is empty. If none was given and no column
    // qualifies, the new list is dropped again, so the caller gets null.
    if (!Order.isEmpty() || Given) {
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
            for (const QString& Name : Order) {
                // The length is in UTF-16 units, so a character outside the basic plane counts as
                // 2.
                const int L = int(DataSet->FieldByName(Name).AsString().size());
                if (L > Widths[Name])
                    Widths[Name] = L;
            }
        for (const QString& Name : Order)
            ColSizes->append(Name + u'=' + QString::number(Widths[Name]));
    } else {
        ColSizes.reset();
    }
}

void SetClipboardUnicodeText(const QString& Text)
{
    // The clipboard needs a GUI application object. In a console program, or before the
    // application exists, the call does nothing.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QGuiApplication::clipboard()->setText(Text);
}

// Copies the whole stream whatever its current position, and leaves it at the start, not where it
// was. Without an encoding the bytes are read as ANSI.
void CopyStreamToClipboard(const TEncoding* Encoding, QIODevice& Stream)
{
    Stream.seek(0);
    const QByteArray Bytes = Stream.readAll();
    Stream.seek(0);
    SetClipboardUnicodeText((Encoding ? Encoding : TEncoding::ANSI())->GetString(Bytes));
}

// The one entry point through which a report evaluates its expressions, with the report's own
// calculator; the calculator's callbacks for the report's functions (data set fields and
// parameters, a free query, counters of the formatting run, aggregates, report and page
// properties, variables and published properties of report objects); the registration of
// the aggregates before a run; and the resolving of the data source's file and folder names.
//
// Every value goes back to the calculator as text. Numbers are written with "." as decimal
// separator whatever the user's locale (the calculator reads them back that way), dates and
// times as their day numbers.
#include "KMReport.h"
#include "KMReport_TextObjects.h"

#include "KMSQLParser.h"
#include "KMTblUtils.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmDBUniDirectional.h"
#include "kmDBFields.h"
#include "kmFileUtils.h"
#include "kmPascalParser.h"
#include "kmRtlDateFormat.h"
#include "kmRtlFloat.h"
#include "kmTypInfo.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>

namespace {

// In lower case because ReportFunctionValue gets the name already lowered. A reference
// VARIABLES.Rate is rewritten by PreparedExpression to VARIABLES_Rate, arrives as
// "variables_rate", and what follows these 10 characters, "rate", is the name looked up.
const QString VariableFunctionPrefix = QStringLiteral("variables_");

// The data set functions: the first 21 of the report's functions.
const QString DatasetFunctionNames = QStringLiteral(
    "dataset_row_number,dataset_group_number,dataset_field_val,dataset_field_hex_val,dataset_param_val,"
    "dataset_field_is_null,dataset_field_exists,dataset_nvl,query_res,dataset_row_count,dataset_row_count_ex,"
    "dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,dataset_min_ex,dataset_max_ex,dataset_sum_ex,"
    "dataset_avg_ex,dataset_count_ex,");
// Each of these names must stand in DatasetFunctionNames as well: ReportFunctionValue lets a call
// through by that list, and only then does DatasetFunctionValue pick out the aggregates by this
// one. The closing comma is needed because PrepareAggregates joins this list directly to
// RowCountNames.
const QString AggregateNames = QStringLiteral(
    "dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,dataset_min_ex,dataset_max_ex,dataset_sum_ex,"
    "dataset_avg_ex,dataset_count_ex,");
// Kept apart from the aggregates because a row count has no field argument, so its condition
// stands one position earlier. These names too must stand in DatasetFunctionNames.
const QString RowCountNames = QStringLiteral("dataset_row_count,dataset_row_count_ex,");

// Old names that take arguments; the others are written without brackets.
const QString ObsoleteFunctionsWithParams = QStringLiteral(
    "MIN,MAX,SUM,AVERAGE,COUNT,MINEX,MAXEX,SUMEX,AVERAGEEX,COUNTEX,FILESIZE,FIELDVAL,PARAMVAL,ISNULL,FIELDEXISTS,NVL,"
    "QUERYRES,NUMTOWORDS,STR,TRIMLEFT,TRIMRIGHT,ORDINALNUMBER,QUANTITATIVENUMERAL,FILECREATED,FILELASTMODIFIED,"
    "FILELASTACCESSED,EXTRACTFILENAME,EXTRACTFILEEXT,EXTRACTFILEDIR,EXTRACTFILEPATH,REPLACE,ADDDATETIME,"
    "COMPAREDATETIME,DATETIMEDIFF,FORMATDATETIME,SUBSTRCOUNT,");

// The lists above as sets, for the look-ups made on every function call of every record.
const TNameSet& DatasetFunctionSet(bool CaseSensitive)
{
    // Built once, on the first call. The insensitive set serves GetFunctionValue, which sees the
    // name as the expression spells it; the sensitive one serves ReportFunctionValue, whose names
    // are already in lower case.
    static const TNameSet Sensitive(DatasetFunctionNames, true);
    static const TNameSet Insensitive(DatasetFunctionNames, false);
    return CaseSensitive ? Sensitive : Insensitive;
}
const TNameSet& AggregateSet()
{
    static const TNameSet Set(AggregateNames, true);
    return Set;
}
const TNameSet& RowCountSet()
{
    static const TNameSet Set(RowCountNames, true);
    return Set;
}
const TNameSet& ObsoleteFunctionSet(bool CaseSensitive)
{
    // The two sets answer different questions. The parameter count is given only for the exact
    // spelling in the list, while GetFunctionValue refuses an old name in whatever letter case it
    // is written.
    static const TNameSet Sensitive(ObsoleteFunctionNames, true);
    static const TNameSet Insensitive(ObsoleteFunctionNames, false);
    return CaseSensitive ? Sensitive : Insensitive;
}
const TNameSet& ObsoleteFunctionWithParamsSet()
{
    static const TNameSet Set(ObsoleteFunctionsWithParams, true);
    return Set;
}

QString TypeMismatch(const QString& Name)
{
    return QStringLiteral("CalcErr-00001: Type mismatch in '%1' function.").arg(Name);
}

// Numbers go back to the calculator with "." as decimal separator.
QString NumberText(double Value)
{
    return FloatToStr(Value, ReportCalcFormatSettings());
}

// The few ways in which a value is handed to the calculator. The many field types are reduced to
// these once, by KindOfField, so that fields, parameters, query columns and aggregates agree on
// the type of their results.
enum class TFieldKind { Numeric, Boolean, Date, Time, DateTime, Other };

TFieldKind KindOfField(TFieldType T)
{
    // A type that is not listed ends as Other and therefore reaches the calculator as a string. A
    // new numeric or date type has to be added here, or sums, comparisons and date results treat
    // its values as text.
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
    case ftFMTBcd: case ftLongWord: case ftShortint: case ftExtended: case ftSingle:
        return TFieldKind::Numeric;
    case ftBoolean: return TFieldKind::Boolean;
    case ftDate: return TFieldKind::Date;
    case ftTime: return TFieldKind::Time;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: return TFieldKind::DateTime;
    default: return TFieldKind::Other;
    }
}

TFunctionParamType DateParamType(TFieldKind Kind)
{
    // Whatever is neither Date nor Time becomes fptDateTime, numbers and strings included, so
    // callers make sure of a date kind before they ask.
    return Kind == TFieldKind::Date ? fptDate : Kind == TFieldKind::Time ? fptTime : fptDateTime;
}

// A value of a field, parameter or query column by its kind: numbers and other texts as their
// text, Booleans as "True" or "False" (empty for null), dates and times as day numbers (0 for
// null).
struct TKindedValue {
    // The value itself is given as three callbacks, of which SetKindedValue calls at most the one
    // that fits the kind; a getter that makes no sense for the field's type is never run. The
    // callers' lambdas refer to their local variables, so the structure is to be used within the
    // call that builds it and not kept.
    TFieldKind Kind;
    bool IsNull;
    std::function<QString()> Text;
    std::function<bool()> Boolean;
    std::function<double()> DayNumber;
};

void SetKindedValue(const TKindedValue& V, TFunctionValue& FunctionValue)
{
    // IsNull is looked at for Booleans and dates only. For numbers and other texts Text is called
    // even when the value is null, so that callback has to deal with null itself, as the one in
    // ParamValue does by returning an empty string.
    switch (V.Kind) {
    case TFieldKind::Numeric:
        FunctionValue.AValue = V.Text();
        FunctionValue.AType = fptNumeric;
        break;
    case TFieldKind::Boolean:
        FunctionValue.AValue = V.IsNull ? QString() : V.Boolean() ? QStringLiteral("True") : QStringLiteral("False");
        FunctionValue.AType = fptBoolean;
        break;
    case TFieldKind::Date:
    case TFieldKind::Time:
    case TFieldKind::DateTime:
        // A null date is sent as the number 0 and not as an empty text, so the result still reads
        // as a number under its date type.
        FunctionValue.AValue = NumberText(V.IsNull ? 0 : V.DayNumber());
        FunctionValue.AType = DateParamType(V.Kind);
        break;
    case TFieldKind::Other:
        FunctionValue.AValue = V.Text();
        FunctionValue.AType = fptString;
        break;
    }
}

// Decimal and currency values keep all their digits as text; their double loses some.
bool IsExactDecimal(TFieldType T) { return T == ftBCD || T == ftFMTBcd || T == ftCurrency; }

// An expression object's aggregation level (CalcType 0..4) as a group level.
qint32 CalcTypeToGroupLevel(qint32 CalcType)
{
    // Level 0 is the whole run, -1 the page and 1 to 3 the groups. So CalcType 1 gives -1 (page)
    // and CalcType 3 gives 2 (second group). A value outside 0 to 4 is passed on unchanged, which
    // also keeps the table index in range.
    static const qint32 Levels[] = {0, -1, 1, 2, 3};
    return CalcType >= 0 && CalcType <= 4 ? Levels[CalcType] : CalcType;
}

// A day number from a text in the date, time or date-time form of the settings.
double TextToDayNumber(const QString& Text, TFieldKind Kind, const TFormatSettings& Fs)
{
    switch (Kind) {
    case TFieldKind::Date: return StrToDate(Text, Fs);
    case TFieldKind::Time: return StrToTime(Text, Fs);
    default: return StrToDateTime(Text, Fs);
    }
}

} // namespace

// --- Entry point -------------------------------------------------------------------------------

TKmPrepared TKMReport::PreparedExpression(const QString& sExpression, TKMComponent* Component)
{
    // Returns the prepared form of an expression, from a small cache where possible. A printable
    // component has its own cache; expressions of other components, or of none, share the
    // report's. The calculator must exist first, because it both checks whether a cached form is
    // current and prepares new ones.
    CheckCreateCalculator();
    auto* Printable = qobject_cast<TKMPrintable*>(Component);
    TkmExpressionCache& Cache = Printable ? Printable->FExpressionCache : FExpressionCache;
    // One clock serves all the caches. It grows with each request, so within a cache the smallest
    // LastUse marks the entry that has gone unused the longest.
    ++FExpressionClock;
    TkmExpressionCache::TEntry* Slot = nullptr;
    for (TkmExpressionCache::TEntry& E : Cache.Entries) {
        if (!E.Prepared || E.Text != sExpression)
            continue;
        // The slot is remembered before the entry is checked. If the entry turns out to be out of
        // date, the same slot is prepared again, and a text does not come to occupy two entries.
        Slot = &E;
        // The rewriting below depends on which variables are declared, so an entry that mentions
        // variables holds only while the list of names is the same. Declaring a variable Rate
        // later, for instance, makes a cached "VARIABLES.Rate * 2" be prepared anew. A change of a
        // variable's value alone does not alter the names and needs no new preparation.
        if ((!E.UsesVariables || E.VariableNames == FReportOptions->GetVariableNames(false, u'.')) &&
            FCalculator->PreparedIsCurrent(E.Prepared)) {
            E.LastUse = FExpressionClock;
            return E.Prepared;
        }
        break;
    }
    if (!Slot) {
        // The entry used longest ago (an empty one first) takes the new text.
        Slot = &Cache.Entries[0];
        for (TkmExpressionCache::TEntry& E : Cache.Entries)
            if (E.LastUse < Slot->LastUse)
                Slot = &E;
    }

    // The rewriting works on a copy. The cache entry keeps the expression as it was passed in,
    // since that is what the next request is compared with.
    QString Text = sExpression;
    bool UsesVariables = false;
    QString VariableNames;
    // A reference VARIABLES.<name> to a declared variable becomes the call VARIABLES_<name>.
    if (Text.toUpper().contains(QLatin1String("VARIABLES"))) {
        // Set as soon as the word occurs anywhere, even inside a string literal. That costs no
        // more than comparing the names on later requests; the tokens decide what is really
        // rewritten.
        UsesVariables = true;
        VariableNames = FReportOptions->GetVariableNames(false, u'.');
        const QStringList Names = VariableNames.split(u',', Qt::SkipEmptyParts);
        TPascalTokens Tokens = TokenizePascal(Text, true, false, false);
        bool Rewritten = false;
        // Looks at three tokens at a time: the word, the dot and the name. "VARIABLES . Rate * 2"
        // becomes "VARIABLES_Rate * 2" if Rate is declared. An undeclared name is left alone, dot
        // included.
        for (qsizetype K = 0; K + 2 < Tokens.size(); ++K) {
            if (Tokens[K].TokenString.toUpper() != QLatin1String("VARIABLES") ||
                Tokens[K + 1].TokenString != QLatin1String(".") ||
                !Names.contains(Tokens[K + 2].TokenString, Qt::CaseInsensitive))
                continue;
            Tokens[K + 1].TokenString = QStringLiteral("_");
            // The blanks before the dot and before the name must go, otherwise the text put
            // together again would read "VARIABLES _ Rate", which is no longer one name.
            Tokens[K + 1].BlanksBeforeToken.clear();
            Tokens[K + 2].BlanksBeforeToken.clear();
            Rewritten = true;
        }
        // The text is put together from its tokens only when something was replaced; otherwise the
        // calculator gets the expression exactly as written.
        if (Rewritten) {
            Text.clear();
            for (const TPascalToken& T : Tokens)
                Text += T.BlanksBeforeToken + T.TokenString;
        }
    }
    // Both marks have to occur for the text to be prepared as a partial expression; one of them
    // alone leaves it an ordinary one.
    const bool Partial = Text.contains(QLatin1String("<<<")) && Text.contains(QLatin1String(">>>"));
    Slot->Text = sExpression;
    Slot->UsesVariables = UsesVariables;
    Slot->VariableNames = VariableNames;
    Slot->Prepared = FCalculator->Prepare(Text, Partial);
    Slot->LastUse = FExpressionClock;
    return Slot->Prepared;
}

QString TKMReport::ExpressionValue(const QString& sExpression, TKMComponent* Component)
{
    // Evaluates one expression and returns its text, raising an error if the calculator reports
    // one. Preparation is left to PreparedExpression, so repeating the same expression for each
    // record normally costs only the evaluation.
    CheckCreateCalculator();
    const TKmPrepared Prepared = PreparedExpression(sExpression, Component);
    // The list belongs to the shared calculator and survives an evaluation. Without clearing it,
    // the group level of one expression object would still apply to the next expression, whatever
    // its component.
    FCalculator->VirtualFunctionParams.clear();
    if (const auto* E = qobject_cast<const TKMExpression*>(Component)) {
        // An expression object's aggregation level as the group level of its aggregates.
        TFunctionParam P;
        P.ParamName = QStringLiteral("@GroupLevel");
        P.ParamType = fptNumeric;
        // Passed as text like every parameter value. An expression object with CalcType 1 gives
        // "-1", the page; for other components the parameter is not set at all.
        P.ParamValue = QString::number(CalcTypeToGroupLevel(E->CalcType()));
        FCalculator->VirtualFunctionParams << P;
    }

    bool Cancel = false;
    QChar ResultType;
    // Cancel and ResultType are required by the call but not used here. The caller gets the text
    // alone and cannot tell from it that a function deferred its value.
    const QString Result = FCalculator->EvaluatePrepared(Prepared, Cancel, ResultType);
    // An error arrives as part of the result text and is recognised by this mark at whatever place
    // it occurs. The message is completed with the object's name before it is raised.
    if (Result.contains(QLatin1String("CalcErr-")))
        RaiseError(AddObjectNameToMessage(Result, Component, this));
    return Result;
}

bool TKMReport::CheckCreateCalculator()
{
    // Returns true only for the call that creates the calculator. An existing one is left
    // untouched, so the method can be called freely before each use.
    if (FCalculator)
        return false;
    // Set up in a local pointer and moved to FCalculator at the very end. If a step of the setup
    // throws, FCalculator stays null and the next call starts again, instead of finding a
    // calculator without its callbacks.
    auto Calculator = std::make_unique<TKmCalculator>();
    Calculator->SetCalcType(ctKmReport);
    Calculator->SetExternalFunctions(ReportFunctionNames + FReportOptions->GetVariableNames(true, u'_'));
    // Function names may be written in any letter case, which is why GetFunctionValue lowers the
    // name before the exact comparisons of ReportFunctionValue.
    Calculator->SetFunctionNamesCaseSensitive(false);
    // PrepareAggregates wraps conditions in a call of this same name before it lists their
    // functions, so the two spellings must stay alike.
    Calculator->SetGlobalFunctionName(QStringLiteral("kst_expr"));
    // Results are written with "." as decimal separator whatever the user's locale, so that
    // conditions and scripts read them back the same way everywhere.
    Calculator->SetFormatSettings(ReportCalcFormatSettings());
    // Both callbacks hold a plain pointer to the report. The calculator is owned by the report
    // through FCalculator and must not be handed to anything that outlives it.
    Calculator->OnGetFunctionParamCount = [this](TKmCalculator* Sender, const QString& Name, qint32& Count,
                                                 TFunctionParamDefs& Defs) {
        GetFunctionParamCount(Sender, Name, Count, Defs);
    };
    Calculator->OnGetFunctionValue = [this](TKmCalculator* Sender, const QString& Name, const TFunctionParams& Params,
                                            TFunctionValue& Value, bool& Cancel, QString& ErrMsg) {
        GetFunctionValue(Sender, Name, Params, Value, Cancel, ErrMsg);
    };
    FCalculator = std::move(Calculator);
    return true;
}

// --- Formatting counters ----------------------------------------------------------------------

qint32 TKMReport::GroupRecNo(qint32 Level) const
{
    // Levels 1 to 3 are stored at positions 0 to 2. Every other level, 0 and -1 included, reads as
    // 0; the counters of the page and of the whole run are separate members of FFormatState.
    return Level >= 1 && Level <= 3 ? FFormatState.GroupRecNo[size_t(Level - 1)] : 0;
}

void TKMReport::SetGroupRecNo(qint32 Level, qint32 Value)
{
    // A level outside 1 to 3 is ignored without an error, which mirrors the reading side and keeps
    // the array index in range.
    if (Level >= 1 && Level <= 3)
        FFormatState.GroupRecNo[size_t(Level - 1)] = Value;
}

qint32 TKMReport::GroupNumber(qint32 Level) const
{
    // Same rule as GroupRecNo: level 2 reads position 1, and a level that is not a group gives 0.
    // DatasetFunctionValue answers the page and the whole run itself and does not rely on that 0.
    return Level >= 1 && Level <= 3 ? FFormatState.GroupNumber[size_t(Level - 1)] : 0;
}

void TKMReport::SetGroupNumber(qint32 Level, qint32 Value)
{
    if (Level >= 1 && Level <= 3)
        FFormatState.GroupNumber[size_t(Level - 1)] = Value;
}

// --- Parameter counts --------------------------------------------------------------------------

namespace {

// What the report's function FunctionName takes: 0 (not a report function: nothing set), 1
// (FunctionParamCount set), 2 (FunctionParamCount and FunctionParamDefs set).
int FunctionParamCountOf(const QString& FunctionName, qint32& FunctionParamCount, TFunctionParamDefs& FunctionParamDefs)
{
    auto Def = [](TFunctionParamType Type, const char* Default = "") {
        return TFunctionParamDef{QString(), Type, QString::fromLatin1(Default)};
    };
    // Answers with 1 and not 2, so the parameter definitions are left as the calculator passed
    // them in.
    if (FunctionName.compare(QLatin1String("page_count"), Qt::CaseInsensitive) == 0) {
        FunctionParamCount = 0;
        return 1;
    }
    // Old names are external only while their calls are listed (case-sensitive): those with
    // arguments need their brackets, the others are listed without.
    if (ObsoleteFunctionSet(true).Contains(FunctionName)) {
        FunctionParamCount = ObsoleteFunctionWithParamsSet().Contains(FunctionName) ? 1 : 0;
        return 1;
    }
    const QString Name = FunctionName.toLower();
    auto Is = [&](const char* List) { return IsInNameList(Name, QLatin1String(List), true); };
    if (Name == QLatin1String("record_count") || Name.startsWith(VariableFunctionPrefix) ||
        Is("report_dataset_name,report_database_name,report_description,report_author,report_changed_by,"
           "report_file_name,page_number,page_height,page_width,page_left_margin,page_right_margin,"
           "page_top_margin,page_bottom_margin,")) {
        // These names take no arguments. Variables are covered by their prefix, so declaring
        // another variable needs no change here.
        FunctionParamCount = 0;
        FunctionParamDefs.clear();
    } else if (Name == QLatin1String("internal_property")) {
        FunctionParamCount = 1;
        FunctionParamDefs = {Def(fptString)};
    } else if (Is("dataset_row_number,dataset_group_number,")) {
        // The first argument is the step, "1" by default: "2" asks for the value at the end of a
        // double-pass run. The second is the group level, by default 0, the whole run.
        FunctionParamCount = 2;
        FunctionParamDefs = {Def(fptNumeric, "1"), Def(fptNumeric, "0")};
    } else if (Is("dataset_row_count,dataset_field_val,dataset_field_hex_val,dataset_param_val,"
                  "dataset_field_is_null,dataset_field_exists,query_res,")) {
        FunctionParamCount = 2;
        FunctionParamDefs = {Def(fptNumeric, "1"), Def(fptString)};
    } else if (Name == QLatin1String("dataset_nvl")) {
        FunctionParamCount = 3;
        FunctionParamDefs = {Def(fptNumeric, "1"), Def(fptString), Def(fptString)};
    } else if (Is("dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,")) {
        // The third argument differs in meaning: for dataset_row_count_ex it is the condition, for
        // the aggregates the field.
        FunctionParamCount = 3;
        FunctionParamDefs = {Def(fptNumeric, "1"), Def(fptNumeric, "0"), Def(fptString)};
    } else if (Is("dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,")) {
        // Step, level, field, condition: DatasetFunctionValue and PrepareAggregates read the
        // arguments by these positions (level at 1, field at 2, condition at 3), so a change of
        // order has to be made in all three places.
        FunctionParamCount = 4;
        FunctionParamDefs = {Def(fptNumeric, "1"), Def(fptNumeric, "0"), Def(fptString), Def(fptString)};
    } else {
        return 0;
    }
    return 2;
}

} // namespace

void TKMReport::GetFunctionParamCount(TKmCalculator* Sender, const QString& FunctionName, qint32& FunctionParamCount,
                                      TFunctionParamDefs& FunctionParamDefs)
{
    Q_UNUSED(Sender);
    // Asked for each function call of each evaluation; the answer depends on the name alone.
    auto It = FFunctionParamCounts.constFind(FunctionName);
    // The key is the name exactly as written, because the look-up of old names depends on letter
    // case: "MIN" and "Min" can have different answers. A name that is no report function is
    // remembered too, as Kind 0.
    if (It == FFunctionParamCounts.constEnd()) {
        TFunctionParamCountAnswer A;
        A.Kind = FunctionParamCountOf(FunctionName, A.Count, A.Defs);
        It = FFunctionParamCounts.insert(FunctionName, A);
    }
    // With Kind 0 neither output is touched, so what the calculator put there before the call
    // remains.
    if (It->Kind >= 1)
        FunctionParamCount = It->Count;
    if (It->Kind == 2)
        FunctionParamDefs = It->Defs;
}

// --- Function values ---------------------------------------------------------------------------

void TKMReport::GetFunctionValue(TKmCalculator* Sender, const QString& FunctionName, const TFunctionParams& FunctionParams,
                                 TFunctionValue& FunctionValue, bool& CancelCalcExpression, QString& ErrMsg)
{
    Q_UNUSED(Sender);
    // Nothing thrown while a value is found leaves this callback; it becomes the error text of the
    // function. The code below relies on that and simply throws, for example for a field index out
    // of range.
    try {
        if (ObsoleteFunctionSet(false).Contains(FunctionName)) {
            ErrMsg = QStringLiteral("CalcErr-00019: Function '%1' is not supported. Please refer to documentation.")
                         .arg(FunctionName);
            return;
        }
        const bool DatasetFunction = DatasetFunctionSet(false).Contains(FunctionName);
        // Values known only at the end of the run wait for the final pass.
        if (FDoublePass && !FFormatState.FinalPass &&
            (FunctionName.compare(QLatin1String("page_count"), Qt::CaseInsensitive) == 0 ||
             (DatasetFunction && !FunctionParams.isEmpty() && FunctionParams[0].ParamValue == QLatin1String("2")))) {
            // With two passes, dataset_sum(2, 0, 'AMOUNT') is cancelled throughout the first pass
            // and worked out in the final one, when the totals are known. In a single-pass run the
            // test fails at FDoublePass and the call is answered at once with the values reached
            // so far.
            CancelCalcExpression = true;
            return;
        }
        // From here on the name is in lower case, and all later comparisons are exact. Error
        // messages built further down therefore show the function in lower case, however the
        // expression spelled it.
        ReportFunctionValue(FunctionName.toLower(), FunctionParams, FunctionValue, CancelCalcExpression, ErrMsg);
    } catch (const std::exception& E) {
        ErrMsg = ExceptionMessage(E);
    } catch (...) {
        ErrMsg = QStringLiteral("Unknown error");
    }
}

void TKMReport::ReportFunctionValue(const QString& Name, const TFunctionParams& FunctionParams,
                                    TFunctionValue& FunctionValue, bool& CancelCalcExpression, QString& ErrMsg)
{
    auto SetNumber = [&](double Value) {
        FunctionValue.AValue = NumberText(Value);
        FunctionValue.AType = fptNumeric;
    };
    auto SetString = [&](const QString& Value) {
        FunctionValue.AValue = Value;
        FunctionValue.AType = fptString;
    };

    if (Name == QLatin1String("page_count"))
        return SetNumber(FFormatState.PageCount);
    if (Name == QLatin1String("record_count"))
        return SetNumber(RecordCount());
    if (Name == QLatin1String("internal_property")) {
        // The property has to be given as a quoted text; a bare name or a number is a type
        // mismatch.
        if (FunctionParams.isEmpty() || FunctionParams[0].ParamType != fptString) {
            ErrMsg = TypeMismatch(Name);
            return;
        }
        return SetString(InternalPropertyValue(UnquoteStringLiteral(FunctionParams[0].ParamValue).trimmed()));
    }
    if (Name.startsWith(VariableFunctionPrefix)) {
        // The calculator takes the variable's type from its text.
        FunctionValue.AValue = FReportOptions->GetVariableValue(Name.mid(VariableFunctionPrefix.size()));
        FunctionValue.AType = fptUnknown;
        return;
    }
    if (Name == QLatin1String("report_description"))
        return SetString(FReportOptions->Description());
    if (Name == QLatin1String("report_author"))
        return SetString(FReportOptions->Author());
    if (Name == QLatin1String("report_changed_by"))
        return SetString(FReportOptions->ChangedBy());
    if (Name == QLatin1String("report_file_name"))
        return SetString(FTemplateFileName);
    if (Name == QLatin1String("report_dataset_name"))
        return SetString(FDataOptions->DatasetText());
    if (Name == QLatin1String("report_database_name")) {
        const QString DBName = FDataOptions->ConnectionAttrs()->DBName();
        // Only these two kinds of source name something on disk, a file or a folder, and have it
        // resolved to a path. For every other source the database name is returned as it is
        // stored.
        switch (FDataOptions->DataSourceType()) {
        case rdstTextFile: return SetString(ResolveFilePath(DBName));
        case rdstFileSystem: return SetString(ResolveFolderPath(DBName));
        default: return SetString(DBName);
        }
    }
    if (Name == QLatin1String("page_number"))
        return SetNumber(FFormatState.CurrentPage);
    if (Name == QLatin1String("page_height"))
        return SetNumber(FPageOptions->PageH());
    if (Name == QLatin1String("page_width"))
        return SetNumber(FPageOptions->PageW());
    if (Name == QLatin1String("page_left_margin"))
        return SetNumber(FPageOptions->LeftMarginPix());
    if (Name == QLatin1String("page_right_margin"))
        return SetNumber(FPageOptions->RightMarginPix());
    if (Name == QLatin1String("page_top_margin"))
        return SetNumber(FPageOptions->TopMarginPix());
    if (Name == QLatin1String("page_bottom_margin"))
        return SetNumber(FPageOptions->BottomMarginPix());

    if (!DatasetFunctionSet(true).Contains(Name))
        return;   // no value, no error
    // StepNo: 1 or 2; any other number defers the call for good.
    if (FunctionParams.isEmpty() || FunctionParams[0].ParamType != fptNumeric) {
        ErrMsg = TypeMismatch(Name);
        return;
    }
    // The step is compared as text, so "1.0" is neither of the two and defers the call. A step of
    // "2" gets this far only in the final pass or in a single-pass run, and from here on it is
    // treated just like "1".
    if (FunctionParams[0].ParamValue != QLatin1String("1") && FunctionParams[0].ParamValue != QLatin1String("2")) {
        CancelCalcExpression = true;
        return;
    }
    DatasetFunctionValue(Name, FunctionParams, FunctionValue, ErrMsg);
}

void TKMReport::DatasetFunctionValue(const QString& Name, const TFunctionParams& FunctionParams,
                                     TFunctionValue& FunctionValue, QString& ErrMsg)
{
    TkmReportDataOptions* D = FDataOptions.get();
    // A position past the end gives an empty parameter of unknown type, not an access out of
    // range. The readers below then refuse a missing argument as a type mismatch.
    auto Param = [&](qsizetype K) -> TFunctionParam {
        return K < FunctionParams.size() ? FunctionParams[K] : TFunctionParam{QString(), fptUnknown, QString()};
    };
    auto Set = [&](const QString& Value, TFunctionParamType Type) {
        FunctionValue.AValue = Value;
        FunctionValue.AType = Type;
    };
    auto Mismatch = [&] { ErrMsg = TypeMismatch(Name); };

    // The group level: an integer of at least -1 (the page).
    qint32 Level = 0;
    // Sets Level and returns true, or sets ErrMsg and returns false, in which case the caller just
    // returns. A value such as 1.5 is a type mismatch, while -2 is an invalid level. There is no
    // upper limit here.
    auto ReadLevel = [&]() -> bool {
        const TFunctionParam P = Param(1);
        if (P.ParamType != fptNumeric || !TryStrToInt(P.ParamValue, Level)) {
            Mismatch();
            return false;
        }
        if (Level < -1) {
            ErrMsg = QStringLiteral("CalcErr-00008: Invalid group level in '%1' function.").arg(Name);
            return false;
        }
        return true;
    };
    // A field by quoted name, by a bare name the source knows, or (AllowIndex) by its position
    // among the data set's fields from 1.
    QString FieldName;
    auto ReadField = [&](const TFunctionParam& P, bool AllowIndex) -> bool {
        // A quoted name is accepted without asking the data source. Whether the field exists is
        // checked later for the field functions, which is how dataset_field_exists can answer
        // "False" for it.
        if (P.ParamType == fptString) {
            FieldName = UnquoteStringLiteral(P.ParamValue);
            return true;
        }
        // A bare name must be known to the source. An unknown one falls through to the type
        // mismatch, so even dataset_field_exists reports an error for it unless the name is
        // quoted.
        if (P.ParamType == fptUnknown && !D->DatasetFieldUnknown(P.ParamValue)) {
            FieldName = P.ParamValue;
            return true;
        }
        if (P.ParamType == fptNumeric && AllowIndex) {
            qint32 Index = 0;
            if (!TryStrToInt(P.ParamValue, Index)) {
                Mismatch();
                return false;
            }
            if (!D->Dataset())
                throw Exception(QStringLiteral("The data source has no data set"));
            // Positions count from 1 and the list from 0: index 1 reads entry 0, and with 5 fields
            // index 5 is the last one allowed. The exceptions here end up as the function's error
            // text in GetFunctionValue.
            if (Index < 1 || Index > D->Dataset()->FieldCount())
                throw Exception(QStringLiteral("Field index out of range (%1)").arg(Index));
            FieldName = D->Dataset()->Fields()[Index - 1].FieldName();
            return true;
        }
        Mismatch();
        return false;
    };
    auto ReadCondition = [&](qsizetype K, QString& Condition) -> bool {
        const TFunctionParam P = Param(K);
        if (P.ParamType != fptString) {
            Mismatch();
            return false;
        }
        Condition = UnquoteStringLiteral(P.ParamValue);
        return true;
    };
    // Answers the other way round from the readers above: true means that the name is blank, the
    // error is set and the caller has to stop.
    auto BlankName = [&](const QString& N) -> bool {
        if (!N.isEmpty())
            return false;
        ErrMsg = QStringLiteral("CalcErr-00009: Field or parameter name cannot be blank.");
        return true;
    };

    if (Name == QLatin1String("dataset_row_number")) {
        if (!ReadLevel())
            return;
        // Level -1 counts the records of the page and 1 to 3 those of the group. Level 0, and any
        // level above 3, gives the number within the whole run.
        const qint32 N = Level == -1 ? FFormatState.PageRecNo : Level >= 1 && Level <= 3 ? GroupRecNo(Level) : FFormatState.RecNo;
        return Set(QString::number(N), fptNumeric);
    }
    if (Name == QLatin1String("dataset_group_number")) {
        if (!ReadLevel())
            return;
        // For the page the group number is the page number. The whole run is a single group, so
        // level 0, and any level above 3, gives 1.
        const qint32 N = Level == -1 ? FFormatState.CurrentPage : Level >= 1 && Level <= 3 ? GroupNumber(Level) : 1;
        return Set(QString::number(N), fptNumeric);
    }
    if (Name == QLatin1String("query_res")) {
        // Answered before the test for an active data set further down, so a query can still give
        // a value while the report's own data set is closed. Its statement must be quoted.
        if (Param(1).ParamType != fptString)
            return Mismatch();
        return QueryResultValue(UnquoteStringLiteral(Param(1).ParamValue), FunctionValue, ErrMsg);
    }

    const bool RowCount = RowCountSet().Contains(Name);
    const bool Aggregate = AggregateSet().Contains(Name);
    if (RowCount || Aggregate) {
        // The arguments are read in the order in which they stand, so the first faulty one decides
        // the error message. FieldName stays empty for a row count, and AggregateValue then
        // ignores it.
        if (!ReadLevel())
            return;
        QString Condition;
        const bool Conditional = Name.endsWith(QLatin1String("_ex"));
        if (Aggregate) {
            if (!ReadField(Param(2), false))
                return;
            if (Conditional && !ReadCondition(3, Condition))
                return;
            if (BlankName(FieldName))
                return;
        } else if (Conditional && !ReadCondition(2, Condition)) {
            return;
        }
        return AggregateValue(Name, Level, FieldName, Condition, FunctionValue, ErrMsg);
    }

    // The field and parameter functions.
    const bool ParamVal = Name == QLatin1String("dataset_param_val");
    const bool Exists = Name == QLatin1String("dataset_field_exists");
    const bool IsNullFn = Name == QLatin1String("dataset_field_is_null");
    // A parameter can only be given by a quoted name. Fields also allow a bare name and, except in
    // dataset_field_exists, a position.
    if (ParamVal) {
        if (Param(1).ParamType != fptString)
            return Mismatch();
        FieldName = UnquoteStringLiteral(Param(1).ParamValue);
    } else if (!ReadField(Param(1), !Exists)) {
        return;
    }
    if (BlankName(FieldName))
        return;
    // A closed data set is not an error: the two tests answer "False" and the others give an empty
    // string. This comes before any look at the field, so dataset_nvl also returns the empty
    // string here and not its substitute.
    if (!D->IsDatasetActive()) {
        if (Exists || IsNullFn)
            return Set(QStringLiteral("False"), fptBoolean);
        return Set(QString(), fptString);
    }
    if (ParamVal)
        return ParamValue(FieldName, FunctionValue, ErrMsg);
    // Must come before the null test and the reading of the value, both of which take a field that
    // exists. Only dataset_field_exists turns an unknown name into an answer; for the others it is
    // an error.
    if (D->DatasetFieldUnknown(FieldName)) {
        if (Exists)
            return Set(QStringLiteral("False"), fptBoolean);
        ErrMsg = QStringLiteral("CalcErr-00012: Unknown field '%1'.").arg(FieldName);
        return;
    }
    if (Exists)
        return Set(QStringLiteral("True"), fptBoolean);
    const bool IsNull = D->DatasetFieldIsNull(FieldName);
    if (IsNullFn)
        return Set(IsNull ? QStringLiteral("True") : QStringLiteral("False"), fptBoolean);
    if (Name == QLatin1String("dataset_field_hex_val"))
        return Set(IsNull ? QString() : D->DatasetFieldHexStringVal(FieldName), fptString);

    const TFieldKind Kind = KindOfField(D->DatasetFieldDataType(FieldName));
    // The result keeps the field's type even when the substitute is used, so that an expression
    // has operands of the same type on records with and without a value.
    if (Name == QLatin1String("dataset_nvl") && IsNull) {
        // The substitute converted to the field's kind.
        const TFunctionParam Subst = Param(2);
        switch (Kind) {
        case TFieldKind::Numeric: {
            // The substitute may be quoted or not; it is read with "." as decimal separator and
            // written again through NumberText, so it has the same form as other numbers.
            const double X = StrToFloat(UnquoteStringLiteral(Subst.ParamValue), ReportCalcFormatSettings());
            return Set(NumberText(X), fptNumeric);
        }
        case TFieldKind::Boolean: {
            const QString B = UnquoteStringLiteral(Subst.ParamValue);
            // Only the two words are allowed, in any letter case, and they are passed on as typed:
            // a substitute 'TRUE' comes back as "TRUE".
            if (B.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0 &&
                B.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
                return Mismatch();
            return Set(B, fptBoolean);
        }
        case TFieldKind::Date:
        case TFieldKind::Time:
        case TFieldKind::DateTime: {
            // A number is taken as a day number as it stands, so 1.5 means noon of day 1. Anything
            // else is read as a text in the calculator's own date format, according to whether the
            // field holds a date, a time or both.
            const double Day = Subst.ParamType == fptNumeric
                                   ? StrToFloat(Subst.ParamValue, ReportCalcFormatSettings())
                                   : TextToDayNumber(UnquoteStringLiteral(Subst.ParamValue), Kind,
                                                     FCalculator ? FCalculator->FormatSettings()
                                                                 : ReportCalcFormatSettings());
            return Set(NumberText(Day), DateParamType(Kind));
        }
        case TFieldKind::Other:
            return Set(UnquoteStringLiteral(Subst.ParamValue), fptString);
        }
    }
    // dataset_field_val, and dataset_nvl on a field with a value.
    SetKindedValue({Kind, IsNull, [&] { return D->DatasetFieldStringVal(FieldName); },
                    [&] { return D->DatasetFieldBooleanVal(FieldName); },
                    [&] { return D->DatasetFieldFloatVal(FieldName); }},
                   FunctionValue);
}

void TKMReport::ParamValue(const QString& ParamName, TFunctionValue& FunctionValue, QString& ErrMsg)
{
    TDataSet* DS = FDataOptions->Dataset();
    auto* Query = qobject_cast<TKMQuery*>(DS);
    // Without a data set the cast gives null, and the first half of the test stops before the
    // command text is asked for. A data set that is no query, or whose statement returns no rows,
    // is reported as having no parameters.
    if (!Query || !SQLReturnsRows(GetDatasetCommandText(DS), ddBdeStd)) {
        ErrMsg = QStringLiteral("CalcErr-00011: Dataset is not parameterized.");
        return;
    }
    const TParam& P = Query->ParamByName(ParamName);
    // The text is chosen by type: empty for null, the exact digits for decimal and currency
    // values, NumberText for other numbers, and the plain string for the rest. Taking a decimal
    // through AsFloat as the other numbers are would lose digits.
    SetKindedValue({KindOfField(P.DataType()), P.IsNull(),
                    [&] { return P.IsNull() ? QString() : IsExactDecimal(P.DataType()) ? P.AsBCD()
                                                          : KindOfField(P.DataType()) == TFieldKind::Numeric
                                                              ? NumberText(P.AsFloat())
                                                              : P.AsString(); },
                    [&] { return P.AsBoolean(); }, [&] { return P.AsDateTime(); }},
                   FunctionValue);
}

qint32 TKMReport::RecordCount() const
{
    // A negative FRecordCount means that the rows have not been counted yet. Each way out below
    // stores its result there, so the count, which may cost a query on the server, is made once
    // until the member is made negative again.
    if (FRecordCount >= 0)
        return FRecordCount;
    TDataSet* DS = FDataOptions->Dataset();
    if (!DS || !DS->Active())
        return FRecordCount = 0;
    auto* Query = qobject_cast<TKMQuery*>(DS);
    if (Query && Query->Macros().Count() == 0 && IsUniDirectional(*DS) && !DS->IsFetchedAll()) {
        // The rows it has let go of cannot be counted again: the server counts the rows of the
        // same query with the same parameter values (on lines of their own, so that a closing
        // comment or semicolon of the query text stays inside).
        QString Text = Query->SQL().trimmed();
        // Inside the brackets of the counting statement a closing semicolon would be a syntax
        // error. Trimming in each turn also removes several with blanks between them: "SELECT A
        // FROM T ; ;" ends as "SELECT A FROM T".
        while (Text.endsWith(QLatin1Char(';')))
            Text = Text.chopped(1).trimmed();
        const QString SQL = QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) km_counted").arg(Text);
        qint64 Count = -1;
        QString ErrMsg;
        try {
            RunReadOnlyQuery(
                DS, SQL,
                [Query](TKMQuery& Counter) {
                    // Parameters are matched by name, not by position, and copied whole from the
                    // report's query. One without a counterpart stays as it is.
                    for (int K = 0; K < Counter.Params().Count(); ++K) {
                        TParam& P = Counter.Params().Items(K);
                        if (const TParam* Given = Query->FindParam(P.Name()))
                            P = *Given;
                    }
                },
                [&Count](TKMQuery& Counter) {
                    // An empty or null answer leaves Count at -1, which the test below takes as
                    // "not counted".
                    if (Counter.FieldCount() > 0 && !Counter.Fields()[0].IsNull())
                        Count = Counter.Fields()[0].AsLargeInt();
                },
                ErrMsg);
        } catch (const std::exception&) {
            // A failure here is not reported to the user, and ErrMsg is dropped as well. The
            // server may refuse a query in this form, for instance one with two columns of the
            // same name, and then the data set's own count is used.
            Count = -1;
        }
        if (Count >= 0)
            return FRecordCount = qint32(Count);
    }
    // The data set counts its rows (a forward-only one reads and keeps the rest to do so).
    return FRecordCount = qint32(DS->RecordCount());
}

void TKMReport::QueryResultValue(const QString& SQL, TFunctionValue& FunctionValue, QString& ErrMsg)
{
    TDataSet* DS = FDataOptions->Dataset();
    // The statement is the template author's and runs as written, only when it reads (see
    // RunReadOnlyQuery). Values of the current record never become part of its text: a
    // parameter ":NAME" is bound to the current value of the field NAME, else to the value of
    // the report parameter of that name.
    const auto Bind = [&](TKMQuery& Query) {
        // The report's parameters are filled in first and the fields of the current record after
        // them. The order gives a field precedence over a report parameter of the same name; the
        // other way round the parameter would win.
        FillDatasetParams(nullptr, GetDatasetDbEngine(DS), DS->DBDrv(), &Query,
                          FDataOptions->ParamList()->GetSQLParams(), {});
        TParams& Params = Query.Params();
        for (int K = 0; K < Params.Count(); ++K) {
            TParam& P = Params.Items(K);
            const TField* Field = DS->Active() ? DS->FindField(P.Name()) : nullptr;
            if (!Field)
                continue;
            // A type that the parameter already has is kept. It is set before the value, so a
            // parameter that is then cleared for a null field still has a type to be sent with.
            if (P.DataType() == ftUnknown)
                P.SetDataType(Field->DataType());
            if (Field->IsNull())
                P.Clear();
            else if (IsExactDecimal(Field->DataType()))
                P.SetValue(Field->AsBCD());  // the variant of a decimal is a double
            else
                P.SetValue(Field->AsVariant());
        }
    };
    RunReadOnlyQuery(DS, SQL, Bind, [&](TKMQuery& Query) {
        if (Query.FieldCount() == 0)
            return;
        // Only the first column counts, whatever else the statement selects. A statement without
        // columns leaves the function without a value.
        const TField& Field = Query.Fields()[0];
        SetKindedValue({KindOfField(Field.DataType()), Field.IsNull(), [&] { return Field.AsString(); },
                        [&] { return Field.AsBoolean(); }, [&] { return Field.AsDateTime(); }},
                       FunctionValue);
    }, ErrMsg);
}

void TKMReport::AggregateValue(const QString& Name, qint32 Level, const QString& FieldName, const QString& Condition,
                               TFunctionValue& FunctionValue, QString& ErrMsg)
{
    // The statistics exist only once PrepareAggregates has run, so an aggregate evaluated before
    // that ends here with an error.
    if (!FDBStats) {
        ErrMsg = QStringLiteral("CalcErr-00010: Unknown error.");
        return;
    }
    const bool RowCount = RowCountSet().Contains(Name);
    const bool Conditional = Name.endsWith(QLatin1String("_ex"));
    // Minima, maxima, sums and averages of date fields are dates; counts stay numbers.
    const bool Count = RowCount || Name.startsWith(QLatin1String("dataset_count"));
    TFunctionParamType Type = fptNumeric;
    if (!Count && FDataOptions->Dataset()) {
        // Date fields are summed up as day numbers. This type tells the calculator to take the
        // resulting number as a date, so the maximum of a date field can be shown and compared as
        // one.
        if (const TField* Field = FDataOptions->Dataset()->FindField(FieldName)) {
            const TFieldKind Kind = KindOfField(Field->DataType());
            if (Kind == TFieldKind::Date || Kind == TFieldKind::Time || Kind == TFieldKind::DateTime)
                Type = DateParamType(Kind);
        }
    }
    // Searches for the entry registered for this level, condition and field; the first match
    // answers. If none fits, the loop ends without a value and without an error, so a call that
    // PrepareAggregates did not register has no result.
    for (qint32 K = 0; K < FDBStats->Count(); ++K) {
        const TKMDBStat* S = FDBStats->GetStat(K);
        if (S->GroupLevel() != Level)
            continue;
        // Conditions are compared as text, letter by letter: "A>1" and "A > 1" are two different
        // aggregates. A call without a condition must skip the conditional entries, or it could
        // return a total of only some of the records.
        if (Conditional ? S->Condition() != Condition : !S->Condition().isEmpty())
            continue;
        // Every entry counts its rows, whatever its field. A row count therefore takes any entry
        // of its level and condition, including one registered for a sum.
        if (!RowCount && S->FieldName().compare(FieldName, Qt::CaseInsensitive) != 0)
            continue;
        double Value = 0;
        if (RowCount) {
            Value = S->DSRowCount();
        } else if (Name.startsWith(QLatin1String("dataset_min"))) {
            Value = S->DSMin();
        } else if (Name.startsWith(QLatin1String("dataset_max"))) {
            Value = S->DSMax();
        } else if (Name.startsWith(QLatin1String("dataset_sum"))) {
            Value = S->DSSum();
        } else if (Name.startsWith(QLatin1String("dataset_avg"))) {
            // An average of no values has no value (rather than a division by zero).
            if (S->DSCount() == 0)
                return;
            // The sum and the count are kept by the entry and divided only when asked for. Values
            // 10, 20 and 60 give 90 / 3 = 30.
            Value = S->DSSum() / S->DSCount();
        } else {
            Value = S->DSCount();
        }
        FunctionValue.AValue = NumberText(Value);
        FunctionValue.AType = Type;
        return;
    }
}

QString TKMReport::InternalPropertyValue(const QString& Text) const
{
    const QObject* Obj = nullptr;
    QString Property;
    const qsizetype Dot = Text.indexOf(u'.');
    // "report." and "page." are tested before component names, so a component called Page cannot
    // be reached this way. "page.X" reads X of the page options, "Memo1.X" reads X of the
    // component Memo1, and "X" alone reads X of the report options.
    if (Text.startsWith(QLatin1String("report."), Qt::CaseInsensitive)) {
        Obj = FReportOptions.get();
        Property = Text.mid(Dot + 1).trimmed();
    } else if (Text.startsWith(QLatin1String("page."), Qt::CaseInsensitive)) {
        Obj = FPageOptions.get();
        Property = Text.mid(Dot + 1).trimmed();
    } else if (Dot >= 0) {
        Obj = FindComponentByName(Text.left(Dot).trimmed());
        Property = Text.mid(Dot + 1).trimmed();
    } else {
        Obj = FReportOptions.get();
        Property = Text;
    }
    // An unknown object, like an unknown property below, gives an empty text and not an error.
    if (!Obj)
        return QString();
    // The published property of that name, letter case ignored.
    const TKMPropInfo* Info = GetPropInfo(Obj, Property);
    if (!Info)
        return QString();
    const QVariant V = Info->Property.read(Obj);
    switch (Info->Kind) {
    case TKMPropKind::Integer:
    case TKMPropKind::Cardinal:
    case TKMPropKind::Int64:
    case TKMPropKind::Char:
        // A property of a character kind is also given as its ordinal number, not as the
        // character.
        return QString::number(GetOrdProp(Obj, *Info));
    case TKMPropKind::Boolean:
        return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TKMPropKind::Enumeration:
        return GetEnumName(*Info, GetOrdProp(Obj, *Info));
    case TKMPropKind::Float:
    case TKMPropKind::Single:
    case TKMPropKind::Date:
        // A date property goes out as its day number, in the same form as a date field.
        return NumberText(V.toDouble());
    case TKMPropKind::Currency:
        // Currency is held as a whole number of ten-thousandths: 125000 stands for 12.5.
        return NumberText(double(V.toLongLong()) / 10000);
    case TKMPropKind::String:
        return V.toString();
    case TKMPropKind::StringList:
        return StringsToText(V.toStringList());
    default:
        return QString();
    }
}

// --- Aggregates --------------------------------------------------------------------------------

void TKMReport::PrepareAggregates(const TFunctionDescrs& FunctionCalls)
{
    // Starts a new, empty set of statistics; entries of an earlier run are dropped, and pointers
    // to them become invalid. The callback supplies field values to the entries and refers to this
    // report, which owns the set.
    FDBStats = std::make_unique<TKMDBStats>(
        TKMDBStatClass(), [this](TKMDBStat*, const QString& FieldName, QString& Value, bool& IsNull, TFieldType& Type) {
            FDataOptions->GetDatasetFieldInfo(FieldName, Value, IsNull, Type);
            // The aggregates read dates in the form the calculator writes them.
            const TFieldKind Kind = KindOfField(Type);
            // The text supplied by the data source is replaced by one made from the day number in
            // the calculator's format, so it does not depend on how the source writes dates. A
            // null is left as it is, since there is no day number to write.
            if (!IsNull && (Kind == TFieldKind::Date || Kind == TFieldKind::Time || Kind == TFieldKind::DateTime))
                Value = DateTimeToStr(FDataOptions->DatasetFieldFloatVal(FieldName),
                                      FCalculator ? FCalculator->FormatSettings() : ReportCalcFormatSettings());
        });
    // Descend uses FCalculator without a check, so it has to exist before any call is registered.
    CheckCreateCalculator();

    // A call with any other step is deferred for good by ReportFunctionValue, so collecting its
    // values would be wasted work.
    auto StepOk = [](const TFunctionDescr& D) {
        return !D.FunctionParams.isEmpty() &&
               (D.FunctionParams[0].ParamValue == QLatin1String("1") ||
                D.FunctionParams[0].ParamValue == QLatin1String("2"));
    };
    // Does not check the position. Register compares the number of arguments exactly before it
    // asks for one.
    auto Arg = [](const TFunctionDescr& D, qsizetype K) { return D.FunctionParams[K].ParamValue; };
    // Registers one call; a conditional one gives back its aggregate and condition.
    auto Register = [&](const TFunctionDescr& D, bool Aggregates, qint32& ParentIndex, const TKMDBStat*& Conditional,
                        QString& Condition) {
        // Aggregates selects what is registered in this turn: aggregates if true, row counts if
        // false; a call of the other sort is passed over. A call with the wrong number of
        // arguments is skipped silently here.
        const QString Name = D.FunctionName.toLower();
        const qsizetype N = D.FunctionParams.size();
        if (!StepOk(D))
            return;
        if (Aggregates && AggregateSet().Contains(Name)) {
            if (!Name.endsWith(QLatin1String("_ex")) && N == 3) {
                FDBStats->CheckAddStat(nullptr, Arg(D, 1), UnquoteStringLiteral(Arg(D, 2)), QString(), ParentIndex);
            } else if (Name.endsWith(QLatin1String("_ex")) && N == 4) {
                // Both this text and the one AggregateValue searches for come from
                // UnquoteStringLiteral. If only one side removed the quotes, the entry would never
                // be found.
                Condition = UnquoteStringLiteral(Arg(D, 3));
                const qint32 K = FDBStats->CheckAddStat(nullptr, Arg(D, 1), UnquoteStringLiteral(Arg(D, 2)), Condition,
                                                        ParentIndex);
                // Overwrites what an earlier call left there. When several calls are registered in
                // a row, as in Descend, the last conditional one remains.
                Conditional = FDBStats->GetStat(K);
            }
        } else if (!Aggregates && Name == QLatin1String("dataset_row_count") && N == 2) {
            FDBStats->CheckAddStat(nullptr, Arg(D, 1), QString(), QString(), ParentIndex);
        } else if (!Aggregates && Name == QLatin1String("dataset_row_count_ex") && N == 3) {
            Condition = UnquoteStringLiteral(Arg(D, 2));
            const qint32 K = FDBStats->CheckAddStat(nullptr, Arg(D, 1), QString(), Condition, ParentIndex);
            Conditional = FDBStats->GetStat(K);
        }
    };
    auto IndexOfStat = [&](const TKMDBStat* S) {
        // Compares the entries by address and gives the position that CheckAddStat takes as the
        // parent, or -1 if the entry is not in the set.
        for (qint32 K = 0; K < FDBStats->Count(); ++K)
            if (FDBStats->GetStat(K) == S)
                return K;
        return -1;
    };
    // The aggregate and row-count calls inside a condition are registered as used by the
    // conditional aggregate; then the condition of the last conditional call found is examined,
    // until a condition holds no conditional call.
    auto Descend = [&](const TKMDBStat* Owner, QString Condition) {
        // Condition is taken by value because each turn replaces it. If the condition of a sum
        // holds dataset_max_ex with the condition "C>0", the first turn registers the maximum
        // under the sum, the second finds no calls in "C>0", Next stays null and the loop ends.
        while (Owner && !Condition.isEmpty()) {
            TFunctionDescrs Calls;
            // A condition that cannot be taken apart ends the descent quietly. What has been
            // registered up to then stays.
            if (!FCalculator->ListFunctionParams(QStringLiteral("kst_expr(") + Condition + u')',
                                                 AggregateNames + RowCountNames, QString(), QString(), true, true,
                                                 Calls))
                return;
            // Found anew in each turn, since the owner changes from one condition to the one
            // nested in it.
            qint32 ParentIndex = IndexOfStat(Owner);
            const TKMDBStat* Next = nullptr;
            QString NextCondition;
            for (const bool Aggregates : {true, false})
                for (const TFunctionDescr& D : Calls)
                    Register(D, Aggregates, ParentIndex, Next, NextCondition);
            Owner = Next;
            Condition = NextCondition;
        }
    };
    // Two turns over the same list: first the aggregates, each followed at once by the calls
    // inside its condition, then the row counts in the same way.
    for (const bool Aggregates : {true, false}) {
        for (const TFunctionDescr& D : FunctionCalls) {
            // Set to -1 afresh for each call, since a call from the report itself is not part of
            // another aggregate's condition. An unconditional call leaves Conditional null, and
            // Descend then returns at once.
            qint32 ParentIndex = -1;
            const TKMDBStat* Conditional = nullptr;
            QString Condition;
            Register(D, Aggregates, ParentIndex, Conditional, Condition);
            Descend(Conditional, Condition);
        }
    }
}


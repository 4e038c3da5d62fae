#pragma once
// The expression calculator of reports, report scripts, HTML templates and data exports:
// literals, identifiers, 17 operators, 62 built-in functions and the functions that a caller
// answers through two events; expressions embedded in ordinary text ("<<<...>>>" in reports,
// "kst_expr(...)" in exports and HTML); the listing of function calls and the syntax check
// of the expression editor; and the data set aggregates that the report and export functions
// answer from.
//
// Every value is a text with a value type code (see TCalcValueKind). Errors do not raise:
// Parse returns them as its result ("CalcErr-nnnnn: ..." or "Calculation error: ...").
// Arithmetic faults of the operators (division by zero, overflow, a power without a real
// result) raise EZeroDivide, EDivByZero, EOverflow or EInvalidOp to the caller of Parse.
//
// Expressions are converted to postfix form once and kept (keyed by their text), so evaluating
// the same expression for every record neither tokenizes nor converts it again.
#include "kmRtlSettings.h"
#include "kmTypes_Fields.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kmCalculatorNS {
Q_NAMESPACE
enum TCalcType : quint8 { ctSimple, ctKmReport, ctKmHtml, ctKmExport };
Q_ENUM_NS(TCalcType)
enum TFunctionParamType : quint8 {
    fptString, fptNumeric, fptBoolean, fptDate, fptTime, fptDateTime, fptUnknown, fptAnyType
};
Q_ENUM_NS(TFunctionParamType)
} // namespace kmCalculatorNS
using kmCalculatorNS::TCalcType;
using kmCalculatorNS::TFunctionParamType;
using enum kmCalculatorNS::TCalcType;
using enum kmCalculatorNS::TFunctionParamType;

// Value type codes: the token types of the Pascal tokenizer, extended by the calculator's own.
namespace TCalcValueKind {
inline constexpr char16_t Untyped = 0;     // value of an external function of unknown type
inline constexpr char16_t Identifier = 1;  // a word that is no operator, function or boolean
inline constexpr char16_t String = 2;
inline constexpr char16_t Integer = 3;     // an integer literal, as written
inline constexpr char16_t Number = 4;
inline constexpr char16_t WideString = 5;  // a string literal with character codes of 128 or more
inline constexpr char16_t Date = 11;       // day number: days since 30 December 1899
inline constexpr char16_t Time = 12;       // fraction of a day
inline constexpr char16_t DateTime = 13;
inline constexpr char16_t Boolean = 14;
inline constexpr char16_t Function = 15;   // in postfix lists only
inline constexpr char16_t Operator = 16;   // in postfix lists only
} // namespace TCalcValueKind

struct TFunctionParam {
    QString ParamName;
    TFunctionParamType ParamType = fptString;
    QString ParamValue;
};
using TFunctionParams = QList<TFunctionParam>;

struct TFunctionValue {
    QString AValue;
    TFunctionParamType AType = fptString;
};

struct TFunctionParamDef {
    QString ParamName;
    TFunctionParamType ParamType = fptString;
    QString DefaultValue;
};
using TFunctionParamDefs = QList<TFunctionParamDef>;

// One function call found by ListFunctionParams: positions are 1-based in the listed text.
struct TFunctionDescr {
    QString FunctionName;
    TFunctionParams FunctionParams;
    QString ComponentName;
    QString PropertyName;
    qint32 PositionInExpression = 0;
    qint32 BracketPositionInExpression = 0;
};
using TFunctionDescrs = QList<TFunctionDescr>;

class TKmCalculator;

// Asked for the parameter count (arriving as 0) and definitions of an external function.
using TOnGetFunctionParamCountEvent = std::function<void(
    TKmCalculator* Sender, const QString& FunctionName, qint32& FunctionParamCount,
    TFunctionParamDefs& FunctionParamDefs)>;
// Asked for the value of an external function. Parameters arrive in written order in the
// calculator's stored form (strings quoted, numbers with "." as decimal separator, dates as
// day numbers). The handler sets FunctionValue.AValue as plain text and FunctionValue.AType; a
// non-empty ErrMsg stops the evaluation with that text; CancelCalcExpression defers it.
using TOnGetFunctionValueEvent = std::function<void(
    TKmCalculator* Sender, const QString& FunctionName, const TFunctionParams& FunctionParams,
    TFunctionValue& FunctionValue, bool& CancelCalcExpression, QString& ErrMsg)>;

// Name lists are comma-terminated: every entry is followed by a comma, the last one too.
extern const QString kmCalcOperatorList;            // the 17 operators
extern const QString kmCalcFunctionsWithParams;     // the 58 built-ins that take parameters
extern const QString kmCalcFunctionsWithoutParams;  // "date,time,date_time,emptystr,"

// True when Name is a whole entry of the comma-terminated List; without CaseSensitive both
// are compared in lower case.
bool IsInNameList(const QString& Name, const QString& List, bool CaseSensitive);
// A comma-terminated name list prepared for look-ups made again and again (say, per record):
// Contains(Name) tells what IsInNameList(Name, List, CaseSensitive) tells, by hashing instead
// of searching the text.
class TNameSet {
public:
    TNameSet(const QString& List, bool CaseSensitive);
    bool Contains(const QString& Name) const;

private:
    QSet<QString> FNames;
    bool FCaseSensitive;
};
// A text of two or more characters loses its enclosing single quotes, and every doubled quote
// becomes one.
QString UnquoteStringLiteral(const QString& S);
// S enclosed in single quotes with every inner quote doubled.
QString QuoteStringLiteral(const QString& S);

TFunctionParamType ValueKindToParamType(char16_t Kind);
char16_t ParamTypeToValueKind(TFunctionParamType ParamType);
// Whether two value kinds may be compared: equal, both strings, both numbers, or date and
// date-and-time.
bool ValueKindsCompatible(char16_t A, char16_t B);
// Priority of an operator (case-insensitive): "or" 0 ... "^" 8; -1 for any other text.
int OperatorPriority(const QString& Op);

namespace kmCalculator {
// True when the trimmed Text is an integer (decimal, or hexadecimal after "$", "x" or "0x"),
// or, with AllowFloat, a floating-point number with "." as decimal point.
bool IsNumeric(const QString& Text, bool AllowFloat);
} // namespace kmCalculator

// The syntax check of the expression editor: unknown words, unterminated strings, escapes and
// unbalanced parentheses; ErrPos is the 0-based offset of the offending token in Text and ErrLen
// its length (0 when the fault has no token).
bool CheckExpressionSyntax(const QString& Text, TCalcType CalcType, const QString& ExternalFunctions,
                           bool AllowEscapes, QString& ErrMsg, qint32& ErrPos, qint32& ErrLen);
// The inner expression of the first "kst_expr(...)" call of Text, trimmed; Text itself when it
// holds none.
QString CalcInlineExpression(const QString& Text);

struct TCalcProgram;  // an expression converted to postfix form
// An expression prepared once by TKmCalculator::Compile for many evaluations.
using TKmCompiledExpression = std::shared_ptr<const TCalcProgram>;
struct TKmPreparedText;  // a text as Parse takes it apart: its embedded expressions converted
// A text prepared once by TKmCalculator::Prepare for many evaluations.
using TKmPrepared = std::shared_ptr<const TKmPreparedText>;

// The limit of the text length that calculator functions build: the setting
// "MaxCalcResultLength" (section "Settings") when it is a positive number, else 16,777,216
// characters. Read once; ReloadCalcResultLengthSetting reads it again.
qint64 DefaultMaxCalcResultLength();
void ReloadCalcResultLengthSetting();

class TKmCalculator {
public:
    TKmCalculator();
    virtual ~TKmCalculator();
    TKmCalculator(const TKmCalculator&) = delete;
    TKmCalculator& operator=(const TKmCalculator&) = delete;

    // Which embedded-expression syntax Parse handles; ctSimple returns texts unchanged.
    TCalcType CalcType() const { return FCalcType; }
    void SetCalcType(TCalcType Value) { FCalcType = Value; }
    // Comma-terminated names of the caller's functions, answered by the two events.
    const QString& ExternalFunctions() const { return FExternalFunctions; }
    void SetExternalFunctions(const QString& Value);
    // Whether function names and operator words are recognised case-sensitively (default true).
    bool FunctionNamesCaseSensitive() const { return FFunctionNamesCaseSensitive; }
    void SetFunctionNamesCaseSensitive(bool Value);
    // The wrapper function that marks embedded expressions in HTML and export texts.
    const QString& GlobalFunctionName() const { return FGlobalFunctionName; }
    void SetGlobalFunctionName(const QString& Value) { FGlobalFunctionName = Value; }
    // The settings that results are shown with (default: the user's). Evaluation itself reads
    // and writes numbers with "." as decimal separator; a number result gets this decimal
    // separator back. Nothing process-wide is changed.
    const TFormatSettings& FormatSettings() const { return FFormatSettings; }
    void SetFormatSettings(const TFormatSettings& Value);
    // Whether converted expressions are kept for the next evaluation of the same text.
    bool CacheExpressions() const { return FCacheExpressions; }
    void SetCacheExpressions(bool Value);
    // The longest text, in characters, that a function may build (lpad, rpad, concat,
    // string_replace); a longer result is a calculation error. Default: the setting
    // "MaxCalcResultLength" of the program's settings, else 16,777,216 (16 M characters).
    qint64 MaxResultLength() const { return FMaxResultLength; }
    void SetMaxResultLength(qint64 Value) { FMaxResultLength = Value; }

    TOnGetFunctionValueEvent OnGetFunctionValue;
    TOnGetFunctionParamCountEvent OnGetFunctionParamCount;
    // Named values ("@GroupLevel") that a caller stores for its own event handlers.
    TFunctionParams VirtualFunctionParams;

    // Evaluates sText: the whole text as one expression, or with PartialParse every embedded
    // expression in place. CancelCalcExpression comes back true when a function deferred the
    // evaluation; ResultType is the value type code of the last evaluated value (0 when none).
    QString Parse(const QString& sText, bool PartialParse, bool& CancelCalcExpression, QChar& ResultType);
    // The expression converted once, for Evaluate.
    TKmCompiledExpression Compile(const QString& Expression);
    // Evaluates a compiled expression as Parse does a whole text.
    QString Evaluate(const TKmCompiledExpression& Expression, bool& CancelCalcExpression, QChar& ResultType);
    // sText taken apart once for Parse with that PartialParse: the embedded expressions found
    // and each converted, or the whole text converted. EvaluatePrepared then gives what Parse
    // gives for the text, without searching or converting it again; a text prepared under other
    // function names or another CalcType is prepared again on the way.
    TKmPrepared Prepare(const QString& sText, bool PartialParse);
    QString EvaluatePrepared(const TKmPrepared& Text, bool& CancelCalcExpression, QChar& ResultType);
    // Whether Text was prepared under the calculator's current names and CalcType.
    bool PreparedIsCurrent(const TKmPrepared& Text) const;

    // Parameter count and definitions of a function: external names through
    // OnGetFunctionParamCount, built-ins from their table, 1 for any other name.
    qint32 GetFunctionParamCount(const QString& FunctionName, TFunctionParamDefs& FunctionParamDefs);
    // Appends to List one entry for each call in sText of a function of sFuncs (every function
    // when empty); true when at least one was appended.
    bool ListFunctionParams(const QString& sText, const QString& sFuncs, const QString& ComponentName,
                            const QString& PropertyName, bool PartialParse, bool DeterministicParams,
                            TFunctionDescrs& List);
    // The first embedded expression of Text for the calculator's CalcType: WholeText the marked
    // text, InnerText the expression, StartPos and InnerStart their 1-based positions.
    bool FindEmbeddedExpression(const QString& Text, qint32& InnerStart, qint32& StartPos,
                                QString& InnerText, QString& WholeText);

private:
    friend class TCalcEvaluator;
    friend struct TCalcBuiltIns;

    // An embedded expression found in a text: 0-based positions of the whole marked text and of
    // the expression inside it.
    struct TEmbeddedMatch {
        qsizetype Start = 0;
        qsizetype Length = 0;
        qsizetype InnerStart = 0;
        QString InnerText;
    };
    // The embedded expressions of Text in order, each search starting behind the previous one.
    std::vector<TEmbeddedMatch> EmbeddedExpressions(const QString& Text, bool FirstOnly) const;

    QString EvaluateExpression(const QString& Text, bool& Cancel, QChar& ResultType);
    QString EvaluateProgram(const TCalcProgram& Program, bool& Cancel, QChar& ResultType);
    QString PartialParse(const QString& sText, bool& Cancel, QChar& ResultType);
    QString EvaluatePieces(const TKmPreparedText& Text, bool& Cancel, QChar& ResultType);
    TKmCompiledExpression CompiledFor(const QString& Expression);
    void NamesChanged();
    // The parameter count of a name known to be external.
    qint32 ExternalParamCount(const QString& FunctionName);
    // The decimal separator that number results are shown with.
    QString WithUserDecimalSeparator(const QString& Value) const;

    TCalcType FCalcType = ctKmReport;
    QString FExternalFunctions;
    bool FFunctionNamesCaseSensitive = true;
    QString FGlobalFunctionName;
    TFormatSettings FFormatSettings;
    TFormatSettings FEvalSettings;   // FFormatSettings with "." as decimal separator
    bool FCacheExpressions = true;
    qint64 FMaxResultLength;
    QString FAllFunctions;           // ExternalFunctions followed by both built-in lists
    quint64 FNamesGeneration = 1;    // changes whenever the function names change
    QHash<QString, TKmCompiledExpression> FCache;
    int FDepth = 0;                  // nesting of evaluations (handlers may call Parse)
    std::vector<std::unique_ptr<class TCalcEvaluator>> FEvaluators;  // one per nesting level
};

// ---------------------------------------------------------------------------------------
// Data set aggregates

// The current record's value of one field, as an aggregate reads it.
struct TKMDBStatFieldValue {
    TFieldType DataType = ftUnknown;
    bool IsNull = false;
    QString Text;           // the field's text
    bool HasNumber = false; // Number holds the value (numbers; dates and times as day numbers)
    double Number = 0;
};

// What an aggregate needs of a data set: the current record's field by name. A data set that
// has no such field raises its field-not-found error.
class IKMDBStatDataset {
public:
    virtual ~IKMDBStatDataset() = default;
    virtual TKMDBStatFieldValue StatFieldValue(const QString& FieldName) const = 0;
};

class TKMDBStat;
// Gives a field's value when an aggregate has no data set of its own.
using TOnGetDatasetFieldValEvent = std::function<void(
    TKMDBStat* Sender, const QString& FieldName, QString& FieldVal, bool& IsNull, TFieldType& DataType)>;

// One aggregate: sum, minimum, maximum, count of values and count of rows of one field, for
// the records that meet a condition, at one group level.
class TKMDBStat {
public:
    TKMDBStat();
    virtual ~TKMDBStat() = default;

    IKMDBStatDataset* Dataset() const { return FDataset; }
    void SetDataset(IKMDBStatDataset* Value) { FDataset = Value; }
    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& Value) { FFieldName = Value; }
    qint32 GroupLevel() const { return FGroupLevel; }
    void SetGroupLevel(qint32 Value) { FGroupLevel = Value; }
    const QString& Condition() const { return FCondition; }
    void SetCondition(const QString& Value) { FCondition = Value; }
    qint32 ParentIndex() const { return FParentIndex; }
    TOnGetDatasetFieldValEvent OnGetDatasetFieldVal;

    double DSSum() const { return FDSSum; }
    double DSMin() const { return FDSMin; }
    double DSMax() const { return FDSMax; }
    qint32 DSCount() const { return FDSCount; }
    qint32 DSRowCount() const { return FDSRowCount; }

    // Empties the aggregate (and forgets its backup).
    void Reset();
    // Takes back the values of the last backup, once.
    void Restore();
    // Adds the current record when the condition holds; with BackupData the values before it
    // are kept for Restore.
    virtual void Fill(TKmCalculator* Calculator, bool BackupData);

private:
    friend class TKMDBStats;
    struct TValues {
        double Sum = 0, Min = 0, Max = 0;
        qint32 Count = 0, RowCount = 0;
        bool NullField = true;
    };
    IKMDBStatDataset* FDataset = nullptr;
    qint32 FParentIndex = -1;
    QString FFieldName;
    qint32 FGroupLevel = 0;
    bool FDataBackedUp = false;
    double FDSSum = 0, FDSMin = 0, FDSMax = 0;
    qint32 FDSCount = 0, FDSRowCount = 0;
    bool FNullField = true;
    TValues FPrev;
    QString FCondition;
};

using TKMDBStatClass = std::function<std::unique_ptr<TKMDBStat>()>;

// The aggregates of a report or export run, addressed by index. An aggregate that a condition
// uses stands before the aggregate whose condition uses it, so FillAll updates it first.
class TKMDBStats {
public:
    explicit TKMDBStats(TKMDBStatClass StatClass = {}, TOnGetDatasetFieldValEvent GetDatasetFieldValProc = {});

    qint32 Count() const { return qint32(FItems.size()); }
    TKMDBStat* GetStat(qint32 Index) const { return FItems.at(size_t(Index)).get(); }

    // The index of the aggregate for these settings, added when missing. ParentIndex names the
    // aggregate whose condition uses the new one (-1 for none) and is updated when that
    // aggregate moves behind it.
    qint32 CheckAddStat(IKMDBStatDataset* Dataset, const QString& sGroupLevel, const QString& FieldName,
                        const QString& sCondition, qint32& ParentIndex);
    void FillAll(TKmCalculator* Calculator, qint32 GroupLevel, bool All, bool BackupData);
    void ResetAll(qint32 GroupLevel, bool All);
    void RestoreAll(qint32 GroupLevel, bool All);
    bool HasLevel(qint32 GroupLevel) const;

private:
    std::unique_ptr<TKMDBStat> NewStat() const;
    TKMDBStatClass FStatClass;
    TOnGetDatasetFieldValEvent FOnGetDatasetFieldVal;
    std::vector<std::unique_ptr<TKMDBStat>> FItems;
};

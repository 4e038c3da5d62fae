#pragma once
// Inside the calculator: values, the postfix program an expression is converted to, the
// evaluator that runs it on a value stack, and the built-in functions.
#include "kmCalculator.h"

#include <QString>
#include <vector>

// A value on the evaluation stack. Strings hold their characters without quotes (the stored,
// quoted form is made when a caller needs it); a computed number holds its value and makes its
// text ("." as decimal separator, 15 significant digits) only when the text is needed.
struct TCalcValue {
    QString Text;
    char16_t Kind = TCalcValueKind::Untyped;
    bool TextPending = false;
    mutable quint8 NumState = 0;   // 0 not converted yet, 1 Num holds the number, 2 no number
    mutable double Num = 0;

    bool IsString() const { return Kind == TCalcValueKind::String || Kind == TCalcValueKind::WideString; }
};

enum class TCalcOp : quint8 {
    Operand, Function,
    Pow, Mul, Div, Mod, IntDiv, Add, Sub,
    Negate, Plus,   // a sign written before an operand (at the start, after "(", "," or an operator)
    Not, And, Or, Xor, Eq, Ne, Lt, Gt, Le, Ge
};

// The built-in functions; the order is that of their entries in BuiltInFunctions.
enum TCalcBuiltIn : qint16 {
    bfNone = -1,
    bfMax, bfMin, bfPower, bfInt, bfAbs, bfFrac, bfSqrt, bfRound, bfExp, bfLn, bfCos, bfSin, bfTan,
    bfAtan, bfFormatDateTime, bfFormatFloat, bfCompareDateTime, bfAddDateTime, bfDateTimeDiff,
    bfPos, bfSubstrCount, bfConcat, bfUnquote, bfFileCreated, bfFileLastModified,
    bfFileLastAccessed, bfFileSize, bfFileExists, bfDirExists, bfFileVersion, bfExtractFileName,
    bfExtractFileExt, bfExtractFileDir, bfExtractFilePath, bfExtractFileText, bfLength, bfTrim,
    bfTrimLeft, bfTrimRight, bfRemoveDigits, bfDigitsOnly, bfChar, bfSubstr, bfStringReplace,
    bfLpad, bfRpad, bfToString, bfToNumber, bfUpper, bfLower, bfCapitalize, bfPretty, bfRgb,
    bfParse, bfNumberToWords, bfOrdinalNumber, bfQuantitativeNumeral, bfIif,
    bfDate, bfTime, bfDateTime, bfEmptyStr,
    bfCount
};
// The built-in function of a lower-case name; bfNone for any other name.
TCalcBuiltIn BuiltInByName(const QString& LowerName);
// Parameter count of a built-in (or of any other name: 1).
qint32 BuiltInParamCount(const QString& Name, bool CaseSensitive);

// One postfix entry: an operand with its prepared value, a function, or an operator.
struct TCalcInstr {
    TCalcOp Op = TCalcOp::Operand;
    char16_t Kind = 0;           // the value kind of an operand; 15 function; 16 operator
    QString Text;                // as written
    TCalcValue Value;            // operands
    bool External = false;       // functions answered by the caller's events
    TCalcBuiltIn BuiltIn = bfNone;
    qint32 ParamCount = 0;       // built-ins
};

struct TCalcProgram {
    QString Source;
    quint64 Generation = 0;      // the calculator's names generation it was converted with
    bool Ok = false;             // false: the conversion failed with ErrMsg
    QString ErrMsg;
    std::vector<TCalcInstr> Code;
};

// A text taken apart for Parse (TKmCalculator::Prepare).
struct TKmPreparedText {
    QString Source;
    bool Partial = false;
    TCalcType CalcType = ctKmReport;
    QString GlobalFunctionName;
    quint64 Generation = 0;
    // The whole text converted (not Partial).
    TKmCompiledExpression Whole;
    // The embedded expressions in order (Partial): where each marked text lies, its program, and
    // the index of an earlier piece of the same marked text (-1 for none), whose value it takes.
    struct TPiece {
        qsizetype Start = 0;
        qsizetype Length = 0;
        TKmCompiledExpression Program;
        qsizetype SameAs = -1;
    };
    std::vector<TPiece> Pieces;
};

// Blanks as the tokenizer and the run-time library's trimming see them: characters up to 32.
bool IsBlankText(const QString& S);
qsizetype LeadingBlanks(const QString& S);
QString TrimBlanks(const QString& S, bool Left = true, bool Right = true);

// Converts Text to postfix form with the given function names (comma-terminated).
void InfixToPostfix(const QString& Text, const QString& AllFunctions, const QString& ExternalFunctions,
                    bool CaseSensitive, TCalcProgram& Program);
// The characters of a Pascal string literal: quoted parts (doubled quotes as one) and #nnn codes.
QString DecodeStringLiteral(const QString& Written);
// A string as expression text that the tokenizer reads back: quoted parts, control characters
// as #nnn codes.
QString StringToSourceLiteral(const QString& S);
// The text of a value as the calculator stores it: strings quoted, computed numbers written.
QString StoredText(const TCalcValue& V, const TFormatSettings& EvalSettings);

// Runs postfix programs on a value stack of its own (one evaluator per nesting level).
class TCalcEvaluator {
public:
    explicit TCalcEvaluator(TKmCalculator& Calculator) : FCalc(Calculator) {}

    // Evaluates Program; true when it completed with one value (Result). With a deferral,
    // PendingFrom is the first postfix entry not evaluated. Arithmetic faults raise.
    bool Run(const TCalcProgram& Program, bool& Cancel, QString& ErrMsg);
    // The expression text of the stack and the entries not yet evaluated, after a deferral.
    QString PostfixToInfix(const TCalcProgram& Program, QString& ErrMsg);

    std::vector<TCalcValue>& Stack() { return FStack; }
    const TFormatSettings& EvalSettings() const;
    TKmCalculator& Calculator() { return FCalc; }

    // Conversions shared with the built-in functions.
    bool ToNumber(const TCalcValue& V, double& Out, QString& ErrMsg) const;
    const QString& TextOf(TCalcValue& V) const;
    static void SetNumber(TCalcValue& V, double X, char16_t Kind = TCalcValueKind::Number);

private:
    bool CallFunction(const TCalcInstr& I, bool& Cancel, QString& ErrMsg);
    bool Arithmetic(TCalcOp Op, const QString& OpText, QString& ErrMsg);
    bool Logical(TCalcOp Op, const QString& OpText, QString& ErrMsg);

    TKmCalculator& FCalc;
    std::vector<TCalcValue> FStack;
    TFunctionParams FParams;
    size_t FPendingFrom = 0;
};

// The built-in functions, computed on the top Count values of the evaluator's stack.
struct TCalcBuiltIns {
    // Computes Fn into Result; false with ErrMsg set (or Cancel set by a nested parse) when it
    // gives no value. Raises nothing but the exceptions of "parse" and of the events.
    static bool Call(TCalcEvaluator& E, TCalcBuiltIn Fn, const QString& Name, TCalcValue* Args, qint32 Count,
                     TCalcValue& Result, bool& Cancel, QString& ErrMsg);
};

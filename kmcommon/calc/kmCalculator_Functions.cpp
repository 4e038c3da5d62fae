// The 62 built-in functions of the calculator: their parameter counts and definitions, and
// their computation on the evaluation stack.
#include "kmCalculator.h"

#include "kmCalculatorImpl.h"
#include "kmNum2Letters_eng.h"
#include "kmNum2Letters_ukr.h"
#include "kmFileUtils.h"
#include <QFileInfo>
#include "kmRtl.h"
#include "KMStrUtils.h"

#include <QHash>
#include <cmath>

namespace {

const char* const BuiltInNames[bfCount] = {
    "max", "min", "power", "int", "abs", "frac", "sqrt", "round", "exp", "ln", "cos", "sin", "tan",
    "atan", "format_date_time", "format_float", "compare_date_time", "add_date_time", "date_time_diff",
    "pos", "substr_count", "concat", "unquote", "file_created", "file_last_modified",
    "file_last_accessed", "file_size", "file_exists", "dir_exists", "file_version", "extract_file_name",
    "extract_file_ext", "extract_file_dir", "extract_file_path", "extract_file_text", "length", "trim",
    "trim_left", "trim_right", "remove_digits", "digits_only", "char", "substr", "string_replace",
    "lpad", "rpad", "to_string", "to_number", "upper", "lower", "capitalize", "pretty", "rgb",
    "parse", "number_to_words", "ordinal_number", "quantitative_numeral", "iif",
    "date", "time", "date_time", "emptystr"};

const QString ParamCount4 = QStringLiteral("ordinal_number,quantitative_numeral,");
const QString ParamCount3 = QStringLiteral(
    "rgb,number_to_words,substr,iif,string_replace,lpad,rpad,ordinal_number,quantitative_numeral,");
const QString ParamCount2 = QStringLiteral(
    "max,min,pos,power,add_date_time,compare_date_time,date_time_diff,format_date_time,format_float,"
    "substr_count,concat,");
const QString ParamCount0 = QStringLiteral("date,time,date_time,emptystr,");

struct TDefEntry {
    TFunctionParamType Type;
    const char* Default;
};
// Parameter definitions the expression builder offers; a missing entry stays empty/fptString.
const QHash<QString, QList<TDefEntry>>& BuiltInDefs()
{
    static const QHash<QString, QList<TDefEntry>> defs = [] {
        QHash<QString, QList<TDefEntry>> d;
        const QList<TDefEntry> twoNumbers = {{fptNumeric, "0"}, {fptNumeric, "0"}};
        for (const char* n : {"max", "min", "power"})
            d.insert(QLatin1String(n), twoNumbers);
        for (const char* n : {"int", "abs", "frac", "sqrt", "round", "exp", "ln", "cos", "sin", "tan", "atan"})
            d.insert(QLatin1String(n), {{fptNumeric, "0"}});
        d.insert(QStringLiteral("rgb"), {{fptNumeric, "0"}, {fptNumeric, "0"}, {fptNumeric, "0"}});
        d.insert(QStringLiteral("number_to_words"), {{fptNumeric, "0"}, {fptString, "en-US"}, {fptString, ""}});
        d.insert(QStringLiteral("ordinal_number"),
                 {{fptNumeric, "0"}, {fptString, "en-US"}, {fptString, "A"}, {fptString, "M"}});
        d.insert(QStringLiteral("quantitative_numeral"),
                 {{fptNumeric, "0"}, {fptString, "uk-UA"}, {fptString, "A"}, {fptString, "M"}});
        d.insert(QStringLiteral("format_date_time"), {{fptDate, "date"}, {fptString, "mm/dd/yyyy"}});
        d.insert(QStringLiteral("format_float"), {{fptNumeric, "0"}, {fptString, "0.00"}});
        d.insert(QStringLiteral("compare_date_time"), {{fptDate, "date"}, {fptDate, "date"}});
        d.insert(QStringLiteral("date_time_diff"), {{fptDate, "date"}, {fptDate, "date"}});
        d.insert(QStringLiteral("add_date_time"), {{fptDate, "date"}, {fptNumeric, "1"}});
        d.insert(QStringLiteral("to_string"), {{fptNumeric, "0"}});
        d.insert(QStringLiteral("char"), {{fptNumeric, "0"}});
        d.insert(QStringLiteral("to_number"), {{fptString, "0"}});
        d.insert(QStringLiteral("substr"), {{fptString, ""}, {fptNumeric, "1"}, {fptNumeric, "1"}});
        d.insert(QStringLiteral("iif"), {{fptBoolean, "False"}, {fptNumeric, "1"}, {fptNumeric, "0"}});
        d.insert(QStringLiteral("lpad"), {{fptString, ""}, {fptNumeric, "10"}, {fptString, " "}});
        d.insert(QStringLiteral("rpad"), {{fptString, ""}, {fptNumeric, "10"}, {fptString, " "}});
        d.insert(QStringLiteral("parse"), {{fptAnyType, ""}});
        return d;
    }();
    return defs;
}

bool IsPathDelimiter(QChar C)
{
    return C == QLatin1Char('/') || C == QLatin1Char('\\');
}

qsizetype LastDelimiter(const QString& S)
{
    for (qsizetype i = S.size() - 1; i >= 0; --i)
        if (IsPathDelimiter(S.at(i)))
            return i;
    return -1;
}

QString ExtractFileName(const QString& S)
{
    return S.mid(LastDelimiter(S) + 1);
}

QString ExtractFilePath(const QString& S)
{
    return S.left(LastDelimiter(S) + 1);
}

QString ExtractFileDir(const QString& S)
{
    qsizetype i = LastDelimiter(S);
    // The folder without its trailing delimiter, but a root folder keeps its delimiter.
    if (i > 0 && !IsPathDelimiter(S.at(i - 1)))
        --i;
    return S.left(i + 1);
}

QString ExtractFileExt(const QString& S)
{
    const qsizetype dot = S.lastIndexOf(QLatin1Char('.'));
    return dot > LastDelimiter(S) ? S.mid(dot) : QString();
}

// A function that builds a text checks its length first: a text beyond the calculator's limit
// would take seconds and gigabytes to build and is refused as a calculation error.
void CheckResultLength(const TKmCalculator& Calc, const QString& Name, qint64 Length)
{
    if (Length > Calc.MaxResultLength())
        throw ERtlError(QStringLiteral("The result of '%1' would be %2 characters long, more than the %3 characters allowed")
                            .arg(Name).arg(Length).arg(Calc.MaxResultLength()));
}

// The arithmetic power as the operator computes it: faults raise.
double PowerOf(double A, double B)
{
    if (B == 0)
        return 1;
    if (A == 0) {
        if (B < 0)
            throw EZeroDivide();
        return 0;
    }
    if (A < 0 && B != std::trunc(B))
        throw EInvalidOp();
    return std::pow(A, B);
}

// A floating-point result: an undefined one is an invalid operation, an infinite one an overflow.
double Checked(double X)
{
    if (std::isnan(X))
        throw EInvalidOp();
    if (std::isinf(X))
        throw EOverflow();
    return X;
}

} // namespace

TCalcBuiltIn BuiltInByName(const QString& LowerName)
{
    static const QHash<QString, TCalcBuiltIn> byName = [] {
        QHash<QString, TCalcBuiltIn> h;
        for (int i = 0; i < bfCount; ++i)
            h.insert(QLatin1String(BuiltInNames[i]), TCalcBuiltIn(i));
        return h;
    }();
    return byName.value(LowerName, bfNone);
}

qint32 BuiltInParamCount(const QString& Name, bool CaseSensitive)
{
    if (IsInNameList(Name, ParamCount4, CaseSensitive))
        return 4;
    if (IsInNameList(Name, ParamCount3, CaseSensitive))
        return 3;
    if (IsInNameList(Name, ParamCount2, CaseSensitive))
        return 2;
    if (IsInNameList(Name, ParamCount0, CaseSensitive))
        return 0;
    return 1;
}

qint32 TKmCalculator::GetFunctionParamCount(const QString& FunctionName, TFunctionParamDefs& FunctionParamDefs)
{
    if (IsInNameList(FunctionName, FExternalFunctions, FFunctionNamesCaseSensitive)) {
        qint32 count = 0;
        if (OnGetFunctionParamCount)
            OnGetFunctionParamCount(this, FunctionName, count, FunctionParamDefs);
        return count;
    }
    const qint32 count = BuiltInParamCount(FunctionName, FFunctionNamesCaseSensitive);
    FunctionParamDefs.resize(count);
    if (count > 0) {
        const auto it = BuiltInDefs().constFind(FunctionName.toLower());
        if (it != BuiltInDefs().constEnd()) {
            for (qint32 i = 0; i < count && i < it->size(); ++i) {
                FunctionParamDefs[i].ParamType = it->at(i).Type;
                FunctionParamDefs[i].DefaultValue = QString::fromLatin1(it->at(i).Default);
            }
        }
    }
    return count;
}

bool TCalcBuiltIns::Call(TCalcEvaluator& E, TCalcBuiltIn Fn, const QString& Name, TCalcValue* Args, qint32 Count,
                         TCalcValue& Result, bool& Cancel, QString& ErrMsg)
{
    TKmCalculator& calc = E.Calculator();
    const TFormatSettings& fs = E.EvalSettings();
    auto type = [&](int k) { return ValueKindToParamType(Args[k].Kind); };
    auto isType = [&](int k, TFunctionParamType t) { return k < Count && type(k) == t; };
    // The text of a parameter: a string's characters, any other value's text.
    auto text = [&](int k) -> QString { return Args[k].IsString() ? Args[k].Text : E.TextOf(Args[k]); };
    auto number = [&](int k) {
        double x = 0;
        QString msg;
        if (!E.ToNumber(Args[k], x, msg))
            throw EConvertError(msg);
        return x;
    };
    // Integers are read from the stored text, so a value such as 2.5 is no integer.
    auto integer = [&](int k) { return StrToInt(StoredText(Args[k], fs)); };
    // A date parameter of unknown type (a field's text) is read in the user's short date format.
    auto dateOrNumber = [&](int k) {
        return type(k) == fptUnknown ? StrToDate(text(k), calc.FormatSettings()) : number(k);
    };
    auto setString = [&](const QString& s) {
        Result.Kind = TCalcValueKind::String;
        Result.Text = s;
    };
    auto setNumber = [&](double x, char16_t kind = TCalcValueKind::Number) {
        TCalcEvaluator::SetNumber(Result, Checked(x), kind);
    };
    auto setBool = [&](bool b) {
        Result.Kind = TCalcValueKind::Boolean;
        Result.Text = b ? QStringLiteral("True") : QStringLiteral("False");
    };
    auto allOf = [&](std::initializer_list<TFunctionParamType> types) {
        int k = 0;
        for (TFunctionParamType t : types)
            if (!isType(k++, t))
                return false;
        return true;
    };

    // Functions whose faults are not turned into messages here.
    switch (Fn) {
    case bfDate: setNumber(Date(), TCalcValueKind::Date); return true;
    case bfTime: setNumber(Time(), TCalcValueKind::Time); return true;
    case bfDateTime: setNumber(Now(), TCalcValueKind::DateTime); return true;
    case bfEmptyStr: setString(QString()); return true;
    case bfUnquote:
        if (!isType(0, fptString))
            return false;
        setString(Args[0].Text);
        return true;
    case bfParse: {
        const QString stored = StoredText(Args[0], fs);
        const bool partial = calc.CalcType() == ctKmReport
                                 ? stored.contains(QLatin1String("<<<"))
                                 : !calc.GlobalFunctionName().isEmpty()
                                       && stored.toLower().contains(calc.GlobalFunctionName().toLower());
        QChar resultType;
        const QString r = calc.Parse(text(0), partial, Cancel, resultType);
        if (r.contains(QLatin1String("CalcErr-"))) {
            ErrMsg = r;
            return true;
        }
        setString(r);
        return true;
    }
    default:
        break;
    }

    try {
        switch (Fn) {
        case bfInt: case bfAbs: case bfFrac: case bfSqrt: case bfRound: case bfExp: case bfLn:
        case bfCos: case bfSin: case bfTan: case bfAtan: {
            if (!isType(0, fptNumeric))
                return false;
            const double x = number(0);
            double r = 0;
            switch (Fn) {
            case bfInt: r = std::trunc(x); break;
            case bfAbs: r = std::fabs(x); break;
            case bfFrac: r = x - std::trunc(x); break;
            case bfSqrt:
                if (x < 0)
                    throw EInvalidOp();
                r = std::sqrt(x);
                break;
            case bfRound: r = double(Round(x)); break;
            case bfExp: r = std::exp(x); break;
            case bfLn:
                if (x == 0)
                    throw EZeroDivide();
                if (x < 0)
                    throw EInvalidOp();
                r = std::log(x);
                break;
            case bfCos: r = std::cos(x); break;
            case bfSin: r = std::sin(x); break;
            case bfTan: r = std::tan(x); break;
            default: r = std::atan(x); break;
            }
            setNumber(r);
            return true;
        }
        case bfLength: case bfTrim: case bfTrimLeft: case bfTrimRight: case bfUpper: case bfLower:
        case bfCapitalize: case bfPretty: case bfDigitsOnly: case bfRemoveDigits: case bfFileExists:
        case bfDirExists: case bfFileCreated: case bfFileLastModified: case bfFileLastAccessed:
        case bfFileSize: case bfFileVersion: case bfExtractFileName: case bfExtractFileExt:
        case bfExtractFileDir: case bfExtractFilePath: case bfExtractFileText: {
            if (!isType(0, fptString))
                return false;
            const QString& s = Args[0].Text;
            switch (Fn) {
            case bfLength: setNumber(double(s.size())); break;
            case bfTrim: setString(TrimBlanks(s, true, true)); break;
            case bfTrimLeft: setString(TrimBlanks(s, true, false)); break;
            case bfTrimRight: setString(TrimBlanks(s, false, true)); break;
            case bfUpper: setString(s.toUpper()); break;
            case bfLower: setString(s.toLower()); break;
            case bfCapitalize: setString(CapitalizeWords(s)); break;
            case bfPretty: {
                QString r = s.toLower();
                if (!r.isEmpty())
                    r[0] = r.at(0).toUpper();
                setString(r);
                break;
            }
            case bfDigitsOnly:
            case bfRemoveDigits: {
                QString r;
                r.reserve(s.size());
                for (QChar c : s) {
                    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
                    if (digit == (Fn == bfDigitsOnly))
                        r += c;
                }
                setString(r);
                break;
            }
            case bfFileExists: setBool(QFileInfo(s).isFile()); break;
            case bfDirExists: setBool(QFileInfo(s).isDir()); break;
            case bfFileCreated: setNumber(GetFileCreationTime(s), TCalcValueKind::DateTime); break;
            case bfFileLastModified: setNumber(GetFileLastWriteTime(s), TCalcValueKind::DateTime); break;
            case bfFileLastAccessed: setNumber(GetFileLastAccessTime(s), TCalcValueKind::DateTime); break;
            case bfFileSize: setNumber(double(GetFileSizeByName(s))); break;
            case bfFileVersion: setString(GetFileVersionStr(s)); break;
            case bfExtractFileName: setString(ExtractFileName(s)); break;
            case bfExtractFileExt: setString(ExtractFileExt(s)); break;
            case bfExtractFileDir: setString(ExtractFileDir(s)); break;
            case bfExtractFilePath: setString(ExtractFilePath(s)); break;
            default: setString(ReadObjectTextFile(s)); break;
            }
            return true;
        }
        case bfMax: case bfMin: case bfPower: {
            const double a = number(0), b = number(1);
            if (Fn == bfMax)
                setNumber(a > b ? a : b);
            else if (Fn == bfMin)
                setNumber(a < b ? a : b);
            else
                setNumber(PowerOf(a, b));
            return true;
        }
        case bfAddDateTime:
            setNumber(dateOrNumber(0) + number(1), TCalcValueKind::DateTime);
            return true;
        case bfCompareDateTime: {
            const double a = dateOrNumber(0), b = dateOrNumber(1);
            setNumber(a > b ? 1 : a < b ? -1 : 0);
            return true;
        }
        case bfDateTimeDiff:
            setNumber(dateOrNumber(0) - dateOrNumber(1));
            return true;
        case bfPos: case bfConcat: case bfSubstrCount:
            if (!allOf({fptString, fptString}))
                return false;
            if (Fn == bfPos) {
                setNumber(double(Args[1].Text.indexOf(Args[0].Text) + 1));
            } else if (Fn == bfConcat) {
                CheckResultLength(calc, Name, qint64(Args[0].Text.size()) + Args[1].Text.size());
                setString(Args[0].Text + Args[1].Text);
            } else {
                setNumber(double(CountSubStr(Args[0].Text, Args[1].Text)));
            }
            return true;
        case bfFormatDateTime: {
            const TFunctionParamType t = type(0);
            if ((t != fptDate && t != fptTime && t != fptDateTime) || !isType(1, fptString))
                return false;
            setString(FormatDateTime(Args[1].Text, number(0), fs));
            return true;
        }
        case bfFormatFloat:
            if (!allOf({fptNumeric, fptString}))
                return false;
            setString(FormatFloat(Args[1].Text, number(0), fs));
            return true;
        case bfRgb: {
            if (!allOf({fptNumeric, fptNumeric, fptNumeric}))
                return false;
            const int r = integer(0) & 0xFF, g = integer(1) & 0xFF, b = integer(2) & 0xFF;
            setString(QString::asprintf("#%02X%02X%02X", r, g, b));
            return true;
        }
        case bfSubstr: {
            if (!allOf({fptString, fptNumeric, fptNumeric}))
                return false;
            const qint32 start = qMax(integer(1), 1), len = integer(2);
            setString(len <= 0 ? QString() : Args[0].Text.mid(start - 1, len));
            return true;
        }
        case bfLpad: case bfRpad: {
            if (!allOf({fptString, fptNumeric, fptString}))
                return false;
            const QString& s = Args[0].Text;
            const qint32 n = integer(1);
            const QChar c = Args[2].Text.isEmpty() ? QLatin1Char(' ') : Args[2].Text.at(0);
            if (s.size() < n)
                CheckResultLength(calc, Name, n);
            if (s.size() >= n)
                setString(n <= 0 ? QString() : s.left(n));
            else if (Fn == bfLpad)
                setString(QString(n - s.size(), c) + s);
            else
                setString(s + QString(n - s.size(), c));
            return true;
        }
        case bfStringReplace: {
            if (!allOf({fptString, fptString, fptString}))
                return false;
            QString r = Args[0].Text;
            if (!Args[1].Text.isEmpty()) {
                if (Args[2].Text.size() > Args[1].Text.size()) {
                    // Replacements do not overlap: count the places as replace finds them.
                    const QString& what = Args[1].Text;
                    qint64 hits = 0;
                    for (qsizetype at = r.indexOf(what); at >= 0; at = r.indexOf(what, at + what.size()))
                        ++hits;
                    CheckResultLength(calc, Name, r.size() + hits * (Args[2].Text.size() - what.size()));
                }
                r.replace(Args[1].Text, Args[2].Text, Qt::CaseSensitive);
            }
            setString(r);
            return true;
        }
        case bfIif: {
            if (!isType(0, fptBoolean))
                return false;
            const bool first = text(0).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            TCalcValue& chosen = Args[first ? 1 : 2];
            Result = chosen;
            // The chosen value keeps its parameter type: an integer literal becomes a number,
            // an identifier an untyped value.
            Result.Kind = ParamTypeToValueKind(ValueKindToParamType(chosen.Kind));
            return true;
        }
        case bfNumberToWords: {
            if (!allOf({fptNumeric, fptString, fptString}))
                return false;
            if (!Args[0].TextPending && Args[0].Text.isEmpty()) {
                setString(QString());
                return true;
            }
            const double x = number(0);
            const bool uk = Args[1].Text.toLower() == QLatin1String("uk-ua");
            setString(uk ? NumberToWordsUkr(x, Args[2].Text) : NumberToWordsEng(x, Args[2].Text));
            return true;
        }
        case bfOrdinalNumber: case bfQuantitativeNumeral: {
            if (!allOf({fptNumeric, fptString, fptString, fptString}))
                return false;
            if (!Args[0].TextPending && Args[0].Text.isEmpty()) {
                setString(QString());
                return true;
            }
            const qint64 n = StrToInt64(StoredText(Args[0], fs));
            const bool uk = Args[1].Text.toLower() == QLatin1String("uk-ua");
            const QString caseText = TrimBlanks(Args[2].Text, true, true);
            const QString genderText = TrimBlanks(Args[3].Text, true, true);
            const QChar caseLetter = caseText.isEmpty() ? QChar(0) : caseText.at(0);
            const QChar genderLetter = genderText.isEmpty() ? QChar(0) : genderText.at(0);
            if (Fn == bfOrdinalNumber)
                setString(uk ? OrdinalNumberUkr(n, caseLetter, genderLetter) : OrdinalNumberEng(n));
            else
                setString(uk ? QuantitativeNumeralUkr(n, caseLetter, genderLetter) : QuantitativeNumeralEng(n));
            return true;
        }
        case bfToString:
            switch (type(0)) {
            case fptString: setString(Args[0].Text); break;
            case fptDate: setString(DateToStr(number(0), calc.FormatSettings())); break;
            case fptTime: setString(TimeToStr(number(0), calc.FormatSettings())); break;
            case fptDateTime: setString(DateTimeToStr(number(0), calc.FormatSettings())); break;
            default: setString(text(0)); break;
            }
            return true;
        case bfToNumber:
            switch (type(0)) {
            case fptString: setNumber(StrToFloat(Args[0].Text, fs)); break;
            case fptBoolean:
                setNumber(text(0).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? 1 : 0);
                break;
            default: {
                // A field's text may use "," as its decimal separator.
                QString t = text(0);
                const qsizetype dot = t.indexOf(QLatin1Char('.'));
                if (dot >= 0)
                    t[dot] = fs.DecimalSeparator;
                const qsizetype comma = t.indexOf(QLatin1Char(','));
                if (comma >= 0)
                    t[comma] = fs.DecimalSeparator;
                setNumber(StrToFloat(t, fs));
                break;
            }
            }
            return true;
        case bfChar:
            if (!isType(0, fptNumeric))
                return false;
            setString(QString(QChar(char16_t(integer(0) & 0xFFFF))));
            return true;
        default:
            break;
        }
    } catch (const ERtlError& e) {
        ErrMsg = e.Message();
        return true;
    } catch (const std::exception& e) {
        ErrMsg = QString::fromUtf8(e.what());
        return true;
    }
    Q_UNUSED(Name);
    return false;
}

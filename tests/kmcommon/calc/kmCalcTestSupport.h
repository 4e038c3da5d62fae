#pragma once
// Small helpers of the calculator tests: one evaluation with all its outputs, and a calculator
// whose external functions are answered from a table.
#include "kmCalculator.h"

#include <QMap>
#include <QString>

namespace calctest {

struct Outcome {
    QString Text;
    QChar ResultType;
    bool Cancel = false;
};

inline Outcome Eval(TKmCalculator& Calc, const QString& Text, bool Partial = false)
{
    Outcome o;
    o.Text = Calc.Parse(Text, Partial, o.Cancel, o.ResultType);
    return o;
}

// Invariant settings with "," as decimal separator: a user whose numbers are written 2,5.
inline TFormatSettings CommaSettings()
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = QLatin1Char(',');
    return fs;
}

// An external function of the fixture: its value and type, or a deferral.
struct External {
    QString Value;
    TFunctionParamType Type = fptNumeric;
    bool Defer = false;
    qint32 ParamCount = 0;
};

// Hooks the calculator's events to a table of external functions; counts the calls and keeps
// the parameters of the last one.
class ExternalFunctions {
public:
    QMap<QString, External> Functions;
    int Calls = 0;
    TFunctionParams LastParams;

    void Attach(TKmCalculator& Calc)
    {
        QString names;
        for (auto it = Functions.cbegin(); it != Functions.cend(); ++it)
            names += it.key() + QLatin1Char(',');
        Calc.SetExternalFunctions(names);
        Calc.OnGetFunctionParamCount = [this](TKmCalculator*, const QString& Name, qint32& Count,
                                              TFunctionParamDefs&) { Count = Functions.value(Name).ParamCount; };
        Calc.OnGetFunctionValue = [this](TKmCalculator*, const QString& Name, const TFunctionParams& Params,
                                         TFunctionValue& Value, bool& Cancel, QString&) {
            ++Calls;
            LastParams = Params;
            const External e = Functions.value(Name);
            if (e.Defer) {
                Cancel = true;
                return;
            }
            Value.AValue = e.Value;
            Value.AType = e.Type;
        };
    }
};

} // namespace calctest


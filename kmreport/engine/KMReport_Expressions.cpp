// The one entry point through which a report evaluates its expressions, with the report's own
// calculator, and the calculator's callbacks for the report's functions.
#include "KMReport.h"

#include "kmPascalParser.h"

QString TKMReport::ExpressionValue(const QString& sExpression, TKMComponent* Component)
{
    QString Text = sExpression;
    // A reference VARIABLES.<name> to a declared variable becomes the call VARIABLES_<name>.
    if (Text.toUpper().contains(QLatin1String("VARIABLES"))) {
        const QStringList Names = FReportOptions->GetVariableNames(false, u'.').split(u',', Qt::SkipEmptyParts);
        TPascalTokens Tokens = TokenizePascal(Text, true, false, false);
        bool Rewritten = false;
        for (qsizetype K = 0; K + 2 < Tokens.size(); ++K) {
            if (Tokens[K].TokenString.toUpper() != QLatin1String("VARIABLES") ||
                Tokens[K + 1].TokenString != QLatin1String(".") ||
                !Names.contains(Tokens[K + 2].TokenString, Qt::CaseInsensitive))
                continue;
            Tokens[K + 1].TokenString = QStringLiteral("_");
            Tokens[K + 1].BlanksBeforeToken.clear();
            Tokens[K + 2].BlanksBeforeToken.clear();
            Rewritten = true;
        }
        if (Rewritten) {
            Text.clear();
            for (const TPascalToken& T : Tokens)
                Text += T.BlanksBeforeToken + T.TokenString;
        }
    }

    CheckCreateCalculator();
    FCalculator->VirtualFunctionParams.clear();
    if (Component && Component->inherits("TKMExpression")) {
        // An expression object's aggregation level as the group level of its aggregates.
        const qint32 CalcType = Component->property("CalcType").toInt();
        static const qint32 Levels[] = {0, -1, 1, 2, 3};
        TFunctionParam P;
        P.ParamName = QStringLiteral("@GroupLevel");
        P.ParamType = fptNumeric;
        P.ParamValue = QString::number(CalcType >= 0 && CalcType <= 4 ? Levels[CalcType] : CalcType);
        FCalculator->VirtualFunctionParams << P;
    }

    const bool Partial = Text.contains(QLatin1String("<<<")) && Text.contains(QLatin1String(">>>"));
    bool Cancel = false;
    QChar ResultType;
    const QString Result = FCalculator->Parse(Text, Partial, Cancel, ResultType);
    if (Result.contains(QLatin1String("CalcErr-")))
        RaiseError(AddObjectNameToMessage(Result, Component, this));
    return Result;
}

bool TKMReport::CheckCreateCalculator()
{
    if (FCalculator)
        return false;
    auto Calculator = std::make_unique<TKmCalculator>();
    Calculator->SetCalcType(ctKmReport);
    Calculator->SetExternalFunctions(ReportFunctionNames + FReportOptions->GetVariableNames(true, u'_'));
    Calculator->SetFunctionNamesCaseSensitive(false);
    Calculator->SetGlobalFunctionName(QStringLiteral("kst_expr"));
    // Results are written with "." as decimal separator whatever the user's locale, so that
    // conditions and scripts read them back the same way everywhere.
    Calculator->SetFormatSettings(ReportCalcFormatSettings());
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

namespace {
const QString VariableFunctionPrefix = QStringLiteral("variables_");
}

void TKMReport::GetFunctionParamCount(TKmCalculator* Sender, const QString& FunctionName, qint32& FunctionParamCount,
                                      TFunctionParamDefs& FunctionParamDefs)
{
    Q_UNUSED(Sender);
    Q_UNUSED(FunctionParamDefs);
    if (FunctionName.toLower().startsWith(VariableFunctionPrefix))
        FunctionParamCount = 0;
}

void TKMReport::GetFunctionValue(TKmCalculator* Sender, const QString& FunctionName, const TFunctionParams& FunctionParams,
                                 TFunctionValue& FunctionValue, bool& CancelCalcExpression, QString& ErrMsg)
{
    Q_UNUSED(Sender);
    Q_UNUSED(FunctionParams);
    Q_UNUSED(CancelCalcExpression);
    Q_UNUSED(ErrMsg);
    if (FunctionName.toLower().startsWith(VariableFunctionPrefix)) {
        FunctionValue.AValue = FReportOptions->GetVariableValue(FunctionName.mid(VariableFunctionPrefix.size()));
        FunctionValue.AType = fptUnknown;
    }
}

#include "kmSynHighlighterKMRScript.h"

#include "kmCalculator.h"

TSynKMRScriptSyn::TSynKMRScriptSyn(QObject* AOwner) : TSynGeneralSyn(AOwner)
{
    SetCaseSensitive(false);
    SetKeyWordsCommaText(DefaultKeyWords());
    SetComments(csPasStyle | csAnsiStyle | csCPPStyle | csCStyle);
}

QString TSynKMRScriptSyn::DefaultKeyWords()
{
    // The operators never match (only names are looked up) but belong to the list all the same.
    return kmCalcOperatorList + kmCalcFunctionsWithoutParams + kmCalcFunctionsWithParams +
           QStringLiteral("LEFT,TOP,HEIGHT,WIDTH,VISIBLE,VARIABLES,");
}

/*
 * Keeps the parameters of a report's query and turns them into plain records for the data access
 * layer. Each setter returns on an unchanged value; otherwise it stores the new one and calls
 * Changed, which marks the report modified if the parameter has one. Both Assign methods and the
 * Add that takes values write the fields directly and so bypass Changed.
 */
#include "KMReport_Params.h"

#include "KMReport.h"

TkmParam::TkmParam(TCollection* Collection) : TCollectionItem(Collection) {}

void TkmParam::Assign(const TKMPersistent* Source)
{
    // FReport is not among the copied fields: the target goes on marking its own report, or none.
    const auto* P = qobject_cast<const TkmParam*>(Source);
    if (!P) {
        TCollectionItem::Assign(Source);
        return;
    }
    // With an owning collection, the seven fields change inside one update of it.
    TCollection* Owner = Collection();
    if (Owner)
        Owner->BeginUpdate();
    FName = P->FName;
    FDataType = P->FDataType;
    FIsNull = P->FIsNull;
    FValuePrompt = P->FValuePrompt;
    FValue = P->FValue;
    FPromptText = P->FPromptText;
    FPossibleValues = P->FPossibleValues;
    if (Owner)
        Owner->EndUpdate();
}

bool TkmParam::IsAcceptedDataType(TFieldType Value)
{
    // Of the methods here, SetDataType alone asks this; Assign and the named Add store the type
    // they are given.
    switch (Value) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
    case ftCurrency: case ftDate: case ftTime: case ftDateTime: case ftLongWord: case ftShortint:
    case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

void TkmParam::Changed()
{
    if (FReport)
        FReport->SetModified(true);
}

void TkmParam::SetName(const QString& Value)
{
    if (Value == FName)
        return;
    FName = Value;
    Changed();
}

void TkmParam::SetDataType(TFieldType Value)
{
    // A refused type leaves the old one in place and the report unmarked, so a caller who must
    // know reads DataType back.
    if (Value == FDataType || !IsAcceptedDataType(Value))
        return;
    FDataType = Value;
    Changed();
}

void TkmParam::SetIsNull(bool Value)
{
    if (Value == FIsNull)
        return;
    FIsNull = Value;
    Changed();
}

void TkmParam::SetValuePrompt(bool Value)
{
    if (Value == FValuePrompt)
        return;
    FValuePrompt = Value;
    Changed();
}

void TkmParam::SetValue(const QString& Value)
{
    if (Value == FValue)
        return;
    FValue = Value;
    Changed();
}

void TkmParam::SetPromptText(const QString& Value)
{
    if (Value == FPromptText)
        return;
    FPromptText = Value;
    Changed();
}

void TkmParam::SetPossibleValues(const QString& Value)
{
    if (Value == FPossibleValues)
        return;
    FPossibleValues = Value;
    Changed();
}

// --- TkmParamList ----------------------------------------------------------------------------

TkmParamList::TkmParamList(TKMReport* KMReport, QObject* AOwner)
    : TCollection(ClassOf<TkmParam>(), AOwner), FReport(KMReport)
{
}

void TkmParamList::Assign(const TKMPersistent* Source)
{
    if (!Source)
        return;
    const auto* List = qobject_cast<const TkmParamList*>(Source);
    if (!List) {
        TCollection::Assign(Source);
        return;
    }
    // Assigning a list to itself must stop here, since the Clear below would remove the parameters
    // about to be copied.
    if (List == this)
        return;
    BeginUpdate();
    try {
        Clear();
        for (int K = 0; K < List->Count(); ++K)
            Add()->Assign(List->Items(K));
    } catch (...) {
        // EndUpdate has to pair with BeginUpdate on this way out too. The list then holds what was
        // copied before the exception.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TkmParam* TkmParamList::Add()
{
    return static_cast<TkmParam*>(TCollection::Add());
}

TkmParam* TkmParamList::Add(const QString& AName, const QString& APromptText, const QString& AValue, bool AIsNull,
                            bool AValuePrompt, TFieldType ADataType, const QString& APossibleValues)
{
    TkmParam* P = Add();
    P->FName = AName;
    P->FPromptText = APromptText;
    P->FValue = AValue;
    P->FIsNull = AIsNull;
    P->FValuePrompt = AValuePrompt;
    P->FDataType = ADataType;
    P->FPossibleValues = APossibleValues;
    // From here on the setters of this parameter mark the list's report modified.
    P->FReport = FReport;
    return P;
}

int TkmParamList::IndexOf(const QString& ParamName) const
{
    // With "Id" at 0 and "ID" at 2, a search for "id" gives 0.
    for (int K = 0; K < Count(); ++K)
        if (Items(K)->Name().compare(ParamName, Qt::CaseInsensitive) == 0)
            return K;
    return -1;
}

TkmSQLParams TkmParamList::GetSQLParams() const
{
    // The records are copies: later changes to the list do not reach them, and Index is the
    // position at the time of the call.
    TkmSQLParams Result;
    Result.reserve(Count());
    for (int K = 0; K < Count(); ++K) {
        const TkmParam* P = Items(K);
        TkmSQLParam R;
        R.Name = P->Name();
        R.Index = K;
        R.Datatype = P->DataType();
        R.IsNull = P->IsNull();
        R.ValuePrompt = P->ValuePrompt();
        R.Value = P->Value();
        R.PromptText = P->PromptText();
        R.PossibleValues = P->PossibleValues();
        Result << R;
    }
    return Result;
}

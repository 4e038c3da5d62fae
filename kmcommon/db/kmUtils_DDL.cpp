/*
 * Sets text, parameter values and prepared state on a borrowed query, checking the engine only
 * where parameters are handled differently. The SQL text goes first, because values are then set
 * on parameters found by name.
 */
#include "kmUtils_DDL.h"

#include "KMTblUtils.h"
#include "kmDBDataSet.h"

void SetQuerySQL(const QString& SQL, TKMQuery* DataSet)
{
    DataSet->Close();
    DataSet->SetSQL(SQL);
}

void SetQueryParamValue(TKMQuery* DataSet, const QString& ParamName, const QString& Value, TFieldType DataType)
{
    switch (GetDatasetDbEngine(DataSet)) {
    case dbtFireDAC:
    case dbtIB:
        DataSet->ParamByName(ParamName).SetValue(QVariant(Value));
        return;
    default: {
        TParam* P = DataSet->FindParam(ParamName);
        if (!P)
            return;
        // ftUnknown means the caller names no type, so the parameter keeps the one it has.
        if (DataType != ftUnknown)
            P->SetDataType(DataType);
        P->SetValue(QVariant(Value));
        return;
    }
    }
}

void PrepareQuery(TKMQuery* DataSet)
{
    if (DataSet->Prepared())
        return;
    DataSet->Close();
    if (GetDatasetDbEngine(DataSet) == dbtFireDAC) {
        // Must come before Prepare, so that the statement is prepared with typed parameters; types
        // already set stay.
        TParams& Params = DataSet->Params();
        for (int I = 0; I < Params.Count(); ++I)
            if (Params[I].DataType() == ftUnknown)
                Params[I].SetDataType(ftString);
    }
    DataSet->Prepare();
}

void UnprepareQuery(TKMQuery* DataSet)
{
    if (!DataSet->Prepared())
        return;
    DataSet->Close();
    DataSet->Unprepare();
}

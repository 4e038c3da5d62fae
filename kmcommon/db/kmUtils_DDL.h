#pragma once
// Running catalog and DDL statements on a query that the caller hands in, whatever engine the
// query stands in for: set its SQL text, set one parameter, prepare, unprepare.
//
// The engines differ as their components did: a FireDAC-like or InterBase-like query raises
// EDatabaseError for a parameter name its statement does not have, an ADO-like one drops the
// value silently; an ADO-like query takes a parameter data type from the caller, the others
// keep theirs; preparing a FireDAC-like query gives its untyped parameters the string type.
// Every other engine is served as ADO. Errors of the data set pass to the caller.
#include "kmTypes.h"

#include <QString>

class TKMQuery;

// Closes the query and replaces its SQL text (also when the text does not change).
void SetQuerySQL(const QString& SQL, TKMQuery* DataSet);
// Sets the parameter ParamName to the text Value.
void SetQueryParamValue(TKMQuery* DataSet, const QString& ParamName, const QString& Value, TFieldType DataType);
// Prepares the query for repeated openings; nothing when it is already prepared.
void PrepareQuery(TKMQuery* DataSet);
// Ends a prepared series; nothing (not even closing) when the query is not prepared.
void UnprepareQuery(TKMQuery* DataSet);

#pragma once
// Target names and column types of field mappings for a kind of database: the names a target
// accepts (length, letter case, characters, uniqueness) and the SQL types that a CREATE TABLE
// statement of that kind gives each mapping.
#include "kmExportUtils.h"
#include "kmTypes.h"
#include "kmTypes_Fields.h"

class TDataSet;
class TkmColDefs;

// Makes every mapping's TrgFieldName a name that the kind accepts: cut to the longest name of
// the kind, reserved words and names with characters the kind does not take plainly quoted
// with the kind's quote style (for the dBase kinds through ADO those characters are replaced
// instead), then lower- or upper-cased after TargetBuilding (or the mappings' parameter
// "FieldSourceToTargetSchema"), quoted where the kind folds to the other case; fmbAuto folds
// to the kind's own case. A changed name that another mapping holds gets counters appended
// (N1, N12, N123). Unique and ReplaceChar change nothing. Empty names stay empty.
void AdjustMappingTargetNames(TFieldMappings* Mappings, TDBDrv DBDrv, TDbEngine DBE,
                              TFieldMappingsTargetBuilding TargetBuilding, bool Unique, QChar ReplaceChar);

// Once per mappings collection (TargetTypesInitialized): adjusts the target names while the
// collection is not yet checked, and gives every mapping without a target type the type, size
// and scale of its source (the column definition of that name, else the data set's field,
// else its expression type); the collection's TargetDBE and TargetDbDrv then make the SQL
// types of that kind.
void InitMappingTargetTypes(TFieldMappings* Mappings, TDataSet* DataSet, TkmColDefs* ColDefs, bool Force,
                            TDbEngine DBE, TDBDrv DBDrv, TFieldMappingsTargetBuilding TargetBuilding);

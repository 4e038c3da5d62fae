#pragma once
// Target names and column types of field mappings for a kind of database: the names a target
// accepts (length, letter case, characters, uniqueness) and the SQL types that a CREATE TABLE
// statement of that kind gives each mapping.
#include "kmExportUtils.h"
#include "kmTypes.h"
#include "kmTypes_Fields.h"

class TDataSet;
class TkmColDefs;

// Makes every mapping's TrgFieldName a name that the kind accepts: control characters become
// ReplaceChar (every character but letters, digits and "_" for the dBase kinds), the name is
// cut to the longest name of the kind, lower- or upper-cased after TargetBuilding (or the mappings'
// parameter "FieldSourceToTargetSchema"), and a name met before (letter case ignored) gets a
// number. Quoting is left to the statement writers. Empty names stay empty.
void AdjustMappingTargetNames(TFieldMappings* Mappings, TDBDrv DBDrv, TDbEngine DBE,
                              TFieldMappingsTargetBuilding TargetBuilding, bool Unique, QChar ReplaceChar);

// Once per mappings collection (TargetTypesInitialized): adjusts the target names while the
// collection is not yet checked, and gives every mapping without a target type the type, size
// and scale of its source (the column definition of that name, else the data set's field,
// else its expression type); the collection's TargetDBE and TargetDbDrv then make the SQL
// types of that kind.
void InitMappingTargetTypes(TFieldMappings* Mappings, TDataSet* DataSet, TkmColDefs* ColDefs, bool Force,
                            TDbEngine DBE, TDBDrv DBDrv, TFieldMappingsTargetBuilding TargetBuilding);

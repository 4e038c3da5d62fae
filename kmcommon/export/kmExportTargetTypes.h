#pragma once
// Target names and column types of field mappings for a kind of database: the names a target
// accepts (length, letter case, characters, uniqueness) and the SQL types that a CREATE TABLE
// statement of that kind gives each mapping.
#include "kmExportUtils.h"
#include "kmTypes.h"
#include "kmTypes_Fields.h"

class TDataSet;
class TkmColDefs;

// The longest column name that a kind of database accepts: 10 for the dBase kinds (30 when
// DBFLevel7), 30 for Oracle, 31 for InterBase and Firebird, 63 for PostgreSQL, 64 for MySQL,
// 128 for the others.
qint32 MaxFieldNameLength(TDBDrv DBDrv, bool DBFLevel7 = false);

// Makes every mapping's TrgFieldName a name that the kind accepts: control characters become
// ReplaceChar (every character but letters, digits and "_" for the dBase kinds), the name is
// cut to MaxFieldNameLength, lower- or upper-cased after TargetBuilding (or the mappings'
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

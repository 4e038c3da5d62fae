#pragma once
// The vocabulary of the database code: which kind of database or file stands behind a
// connection, how it is named, through which access technology it is reached, and which
// connection attributes exist; their stored texts, display names, capability predicates and
// identifier rules.
//
// The enumerations are one byte wide and streamed by member name, so they are declared in a
// Q_NAMESPACE (for QMetaEnum) and brought to global scope; their order is stored and compared.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kmTypesNS {
Q_NAMESPACE

enum TDBDrv : quint8 {
    ddBdeStd, ddUnknown, ddDBASE, ddPDOX, ddASCII, ddTXT, ddHTML, ddSQL, ddACCESS, ddIB,
    ddFB, ddPGSQL, ddIngres, ddSQLBase, ddPervasive, ddORA, ddMSSQL, ddMSSQLCE, ddMYSQL, ddSYBASE,
    ddINFORMIX, ddDB2, ddSQLite, ddDBISAM, ddAbsDB, ddTeradata, ddSQLAnywhere, ddAdvantageDB, ddLotus, ddExcelXlsx,
    ddExcelXML, ddExcel, ddExcelOLE, ddSylk, ddWordOLE, ddXML, ddCSV, ddDBASESimple, ddFoxPro, ddVFoxPro,
    ddRTF, ddPDF, ddJSON, ddCustom
};
Q_ENUM_NS(TDBDrv)

enum TDbKind : quint8 { dntFile, dntFolder, dntAlias, dntConString, dntUnknown };
Q_ENUM_NS(TDbKind)

enum TDbEngine : quint8 { dbtADO, dbtFireDAC, dbtIB, dbtBDE, dbtFileSystem, dbtUnknown };
Q_ENUM_NS(TDbEngine)

enum TConnectionParameter : quint8 {
    cprUnknown, cprDatabase, cprServer, cprPort, cprApplication, cprCharSet, cprUserName,
    cprPassword, cprOSAuthent, cprCompress, cprPassKey, cprVendorLib, cprVendorHomePath,
    cprProtocol, cprAuthMode, cprSystemDB, cprReadOnly, cprOpenMode, cprStringFormat,
    cprSharedCache, cprLockingMode, cprDriverID, cprName, cprNameAlt, cprDbType, cprDbEngine,
    cprDbKind, cprConnectionString, cprTableNames, cprSchemaFiles, cprSQLFiles, cprReportFiles,
    cprSpecificFormat, cprScriptSeparator, cprTemporary, cprUnknownFormat, cprDataSource
};
Q_ENUM_NS(TConnectionParameter)

enum TQuoteStyle : quint8 { qsNone, qsDoubleQuotes, qsSingleQuotes, qsBackQuotes, qsBrackets };
Q_ENUM_NS(TQuoteStyle)

enum TIdentifierCase : quint8 { icLower, icUpper, icUnchanged };
Q_ENUM_NS(TIdentifierCase)

enum TConnectionAttrsCheckResult : quint8 { chrOk, chrMissingValue, chrInvalidValue };
Q_ENUM_NS(TConnectionAttrsCheckResult)
} // namespace kmTypesNS

using kmTypesNS::TDBDrv;
using kmTypesNS::TDbKind;
using kmTypesNS::TDbEngine;
using kmTypesNS::TConnectionParameter;
using kmTypesNS::TQuoteStyle;
using kmTypesNS::TIdentifierCase;
using kmTypesNS::TConnectionAttrsCheckResult;
using enum kmTypesNS::TDBDrv;
using enum kmTypesNS::TDbKind;
using enum kmTypesNS::TDbEngine;
using enum kmTypesNS::TConnectionParameter;
using enum kmTypesNS::TQuoteStyle;
using enum kmTypesNS::TIdentifierCase;
using enum kmTypesNS::TConnectionAttrsCheckResult;

constexpr int DBDrvCount = int(ddCustom) + 1;
constexpr int ConnectionParameterCount = int(cprDataSource) + 1;

using TDbEngines = std::vector<TDbEngine>;

// One finding of the connection attribute check.
struct TConnectionAttrsCheckResultInd {
    qint32 AttrIndex = -1;
    QString AttrName;
    TConnectionParameter Parameter = cprUnknown;
    TConnectionAttrsCheckResult Result = chrOk;
};

// The login prompt through which a connecting routine asks for user name and password.
// UserName, Password and SaveDBPassword are in/out; Cancelled is set when the user gives up.
using TOnGetConnectionParamsEvent = std::function<void(
    QObject* Sender, QObject* DBObj, const QString& DBDescr, TDbEngine DBE, TDBDrv Drv,
    TDbKind Dnt, const QString& DBServer, const QString& DBName, const QString& LastErrorMessage,
    bool NeedRelog, bool AllowSaveDBPassword, QString& UserName, QString& Password,
    bool& SaveDBPassword, bool& Cancelled)>;

// Text conversions; none of them raises.
TDBDrv StrToDBDrv(const QString& S);
QString DBDrvToStr(TDBDrv Drv);
QString DBDrvDisplayName(TDBDrv Drv);
TDBDrv FileExtToDBDrv(const QString& Ext);
QString DbKindToStr(TDbKind Kind);
TDbKind StrToDbKind(const QString& S);
void ExtractDbKindTag(QString& DatabaseName, TDbKind& Kind);
QString DbEngineToStr(TDbEngine DBE);
TDbEngine StrToDbEngine(const QString& S);
QString ConnectionParameterToStr(TConnectionParameter P);
TConnectionParameter StrToConnectionParameter(const QString& S);

// Capability predicates by which per-database code chooses its behaviour.
bool DBDrvSupportsWithClause(TDBDrv Drv);
bool DBDrvSupportsSchemas(TDBDrv Drv);
bool DBDrvSupportsCommit(TDBDrv Drv);
bool IsFileFormatDBDrv(TDBDrv Drv);
bool IsDatabaseDBDrv(TDBDrv Drv);
bool DBDrvNeedsLogin(TDBDrv Drv);
bool IsSQLBasedDBDrv(TDBDrv Drv);
bool DBDrvSupportsMerge(TDBDrv Drv);
bool DBDrvQuotesDefaults(TDBDrv Drv);

TQuoteStyle DBDrvQuoteStyle(TDBDrv Drv, bool DoubleQuoteFiles = false);
TIdentifierCase DBDrvIdentifierCase(TDBDrv Drv);
// The longest column name the target accepts; Params holds name=value lines or is null.
int MaxFieldNameLength(TDBDrv Drv, const QStringList* Params = nullptr);

// The second half of the unit: field types and the other shared enumerations and records.
#include "kmTypes_Fields.h"

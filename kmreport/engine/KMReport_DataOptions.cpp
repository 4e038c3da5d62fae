/*
 * Holds the description of a report's data source and turns it into an open data set. Setters
 * store a value directly or hand it to an undoable command, and a changed SQL text can bring the
 * parameter list back in step. Opening reuses the data set or connection already there, and
 * otherwise connects with the stored attributes, fills the parameters and opens a query or a
 * table. FInternalDataset and FOwnsDBObj record what was made here and must be freed here. A data
 * set has to go before the connection it was opened on.
 */
#include "KMReport_DataOptions.h"

#include "KMReport.h"
#include "KMReport_Setters.h"
#include "KMSQLParser.h"
#include "KMTblUtils.h"
#include "kmDBConnection.h"
#include "kmRtlErrors.h"
#include "kmSqlConnection.h"
#include "kmStreamErrors.h"
#include "kmException.h"
#include "kmReportCommands.h"

#include <QFileInfo>
#include <QSet>

using namespace kmReportSetters;

namespace {

// The type named in a "/* paramtype=<type> */" comment right after the parameter; empty when
// there is none. Only the parameter's own name counts: ":ID" is not found inside ":IDX".
QString ParamTypeComment(const QString& SQL, const QString& Name)
{
    const QString Token = QLatin1Char(':') + Name;
    // With Name "ID" and the text "A = :IDX and B = :ID", the first hit is turned away because X
    // continues the name, and the search resumes one character later and finds the second. A hit
    // at the very end of the text has no next character and is accepted.
    qsizetype At = SQL.indexOf(Token);
    auto IsNameChar = [](QChar C) { return C.isLetterOrNumber() || C == u'_' || C == u'$'; };
    while (At >= 0 && At + Token.size() < SQL.size() && IsNameChar(SQL[At + Token.size()]))
        At = SQL.indexOf(Token, At + 1);
    if (At < 0)
        return QString();
    // Read through a view: the text after the name is not copied for every parameter.
    QStringView Rest = QStringView(SQL).mid(At + 1 + Name.size());
    auto SkipSpaces = [&Rest] {
        qsizetype I = 0;
        while (I < Rest.size() && Rest[I].isSpace())
            ++I;
        Rest = Rest.mid(I);
    };
    SkipSpaces();
    if (!Rest.startsWith(QLatin1String("/*")))
        return QString();
    Rest = Rest.mid(2);
    SkipSpaces();
    if (Rest.left(10).compare(QLatin1String("paramtype="), Qt::CaseInsensitive) != 0)
        return QString();
    Rest = Rest.mid(10);
    const qsizetype End = Rest.indexOf(QLatin1String("*/"));
    return (End < 0 ? Rest : Rest.left(End)).trimmed().toString();
}

} // namespace

TkmReportDataOptions::TkmReportDataOptions(QObject* AOwner)
    : TKMComponent(nullptr), FReport(qobject_cast<TKMReport*>(AOwner))
{
    // Both objects must exist before SetToDefaults, which clears them without a null check. An
    // AOwner that is not a TKMReport leaves FReport null.
    FConnectionAttrs = std::make_unique<TConnectionAttrs>();
    FQueryParamList = std::make_unique<TkmParamList>(FReport);
    SetToDefaults();
}

TkmReportDataOptions::~TkmReportDataOptions()
{
    FQueryParamList.reset();
    // The data set is dropped while its connection still exists; ReleaseDBObj by itself sees to
    // that order only for a connection owned here.
    DropDataset();
    ReleaseDBObj();
    FConnectionAttrs.reset();
}

TCollection* TkmReportDataOptions::ConnectionAttrsCollection() const
{
    return FConnectionAttrs.get();
}

void TkmReportDataOptions::DropDataset()
{
    // A data set made here is freed rather than forgotten: nobody else holds it.
    if (FInternalDataset && FDataset) {
        FDataset->Close();
        delete FDataset.data();
    }
    // A data set from the caller is only forgotten here and stays as open as it was.
    FDataset = nullptr;
    FInternalDataset = false;
}

void TkmReportDataOptions::ReleaseDBObj()
{
    auto* Connection = qobject_cast<TKMConnection*>(FDBObj);
    if (Connection && FDestroyDBObj && Connection->Connected())
        Connection->SetConnected(false);
    if (FOwnsDBObj && FDBObj) {
        // The data set made on that connection goes first.
        if (FInternalDataset && FDataset && FDataset->Connection() == Connection)
            DropDataset();
        delete FDBObj.data();
    }
    FDBObj = nullptr;
    FOwnsDBObj = false;
}

// Writes the fields directly, so no undoable command is made. The connection object and its
// ownership flag stay, which means a connection opened by OpenDataset is still freed later by
// ReleaseDBObj.
void TkmReportDataOptions::SetToDefaults()
{
    FConnectionAttrs->Clear();
    FQueryParamList->Clear();
    DropDataset();
    FDBConnectionInfoList = nullptr;
    FDestroyDBObj = false;
    FDatasetType = rdstQuery;
    FDataSourceType = rdstDB;
    FDatasetText.clear();
    FFilter.clear();
    FSortOrder.clear();
    FStartCommand.clear();
    FFinalCommand.clear();
    FDataList.reset();
    FDataListPrepared = false;
    FFileFolderList.clear();
}

// Copies the description only: the data set, the connection object and loaded lines or listing
// rows stay those of this object. The text goes straight into its field instead of through
// SetDatasetText, so UpdateParams does not run and the parameters come from the source's own list.
void TkmReportDataOptions::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TkmReportDataOptions*>(Source);
    if (!S) {
        TKMComponent::Assign(Source);
        return;
    }
    TReportUpdateLock Lock(FReport);
    FDatasetType = S->FDatasetType;
    FDatasetText = S->FDatasetText;
    FDataSourceType = S->FDataSourceType;
    FFilter = S->FFilter;
    FSortOrder = S->FSortOrder;
    FQueryParamList->Assign(S->FQueryParamList.get());
    FConnectionAttrs->Assign(S->FConnectionAttrs.get());
    FStartCommand = S->FStartCommand;
    FFinalCommand = S->FFinalCommand;
}

void TkmReportDataOptions::SetDataSourceType(TkmReportDataSourceType Value)
{
    if (Value == FDataSourceType)
        return;
    if (TakesDirectPath(FReport))
        FDataSourceType = Value;
    else
        RunCommand(FReport, std::make_shared<TChangeDataSourceTypePropertyCommand>(FReport, this, Value), this);
    MarkModified(FReport);
}

void TkmReportDataOptions::SetConnectionAttrs(const TConnectionAttrs* Value)
{
    FConnectionAttrs->Assign(Value);
    // The kind is derived anew each time, so a text-file or list source becomes a database or
    // file-system one here; code that wants another kind has to set it after the attributes.
    FDataSourceType = FConnectionAttrs->DBInterface() == dbtFileSystem ? rdstFileSystem : rdstDB;
    MarkModified(FReport);
}

void TkmReportDataOptions::SetDataset(TDataSet* Value)
{
    // Without this test, handing back the data set that OpenDataset made would free it in
    // DropDataset and then keep the dead pointer.
    if (Value == FDataset)
        return;
    DropDataset();
    FDataset = Value;
    FInternalDataset = false;
}

bool TkmReportDataOptions::DatabaseSQLBased() const
{
    return FDataset && IsSQLBasedDBDrv(FConnectionAttrs->DBDriver());
}

bool TkmReportDataOptions::Connect(QObject* Obj, QObject*& DBObj, bool CheckOnly,
                                   const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
                                   const TOnGetADODriverEvent& OnGetADODriverEvent,
                                   const TOnGetADOConnectionStringEvent& OnGetADOConnectionStringEvent,
                                   TCollection* DBList, QStringList* BDETempAliasList, bool MoveDBToTopInList,
                                   bool NeedCreate, bool NeedRelog, QString& DBUserName, QString& DBPassword,
                                   int& DBInfoListIndex, QString& DBName, QString& ErrorMsg)
{
    // The old connection goes even when the new attempt fails, which then leaves no connection
    // object. The release also clears FOwnsDBObj, so the object kept below may be disconnected
    // later but is not deleted here.
    ReleaseDBObj();
    const bool Result = ConnectDB(Obj, DBObj, CheckOnly, OnGetConnectionParamsEvent, OnGetADODriverEvent,
                                  OnGetADOConnectionStringEvent, nullptr, DBList, FConnectionAttrs.get(),
                                  BDETempAliasList, MoveDBToTopInList, NeedCreate, NeedRelog, DBUserName, DBPassword,
                                  DBInfoListIndex, DBName, ErrorMsg);
    if (Result)
        FDBObj = DBObj;
    return Result;
}

namespace {

// SQLite's names for a database in memory, which has no file.
bool IsSQLiteMemoryName(const QString& Name)
{
    // The plain name must match whole, while the address form matches by its beginning, so
    // "file::memory:?cache=shared" counts too.
    return Name.trimmed() == QLatin1String(":memory:") || Name.startsWith(QLatin1String("file::memory:"));
}

} // namespace

// Goes from data set to connection to query, reusing what is already there. A connection made here
// is stored before the data set is opened, so a failed open leaves it for the next attempt.
// Exceptions from these stages end as a text in ErrorMsg.
bool TkmReportDataOptions::OpenDataset(QString& ErrorMsg)
{
    try {
        // A data set from an earlier call is only opened again; the current DatasetText and
        // parameter values are not read on this path.
        if (FDataset) {
            FDataset->Open();
            return true;
        }
        if (!FDBObj) {
            FDestroyDBObj = true;
            QObject* Created = nullptr;
            QString UserName, Password, DBName;
            int Index = -1;
            // A database file is found like the report's other files: placeholders and a
            // name relative to the template's folder, so a template works wherever its folder
            // is installed. The stored name stays as it is.
            TConnectionAttrs* Attrs = FConnectionAttrs.get();
            // Declared outside the branch because Attrs may point to it until ConnectDB has
            // returned.
            TConnectionAttrs Resolved;
            const QString Stored = Attrs->DBName();
            if (FReport && Attrs->DBDriver() == ddSQLite && !Stored.isEmpty()) {
                const QString Found = FReport->ResolveFilePath(Stored);
                // Opening a report reads its database: a name that leads to no file is an
                // error, never a new empty database made wherever the name happens to point.
                if (!IsSQLiteMemoryName(Found) && !QFileInfo(QString(Found).replace(u'\\', u'/')).isFile()) {
                    ErrorMsg = QStringLiteral("The database file \"%1\" does not exist").arg(Found);
                    return false;
                }
                if (Found != Stored) {
                    Resolved.Assign(Attrs);
                    Resolved.SetParamValue(cprDatabase, Found);
                    Attrs = &Resolved;
                }
            }
            const bool Connected = ConnectDB(nullptr, Created, false, {}, {}, {}, nullptr, nullptr, Attrs, nullptr,
                                             false, true, false, UserName, Password, Index, DBName, ErrorMsg);
            if (!Connected || !ErrorMsg.isEmpty() || !Created)
                return false;
            FDBObj = Created;
            FOwnsDBObj = true;
        }
        auto* Connection = qobject_cast<TKMConnection*>(FDBObj);
        const TDbEngine DBE = FConnectionAttrs->DBInterface();
        const TDBDrv Drv = FConnectionAttrs->DBDriver();
        const TkmSQLParams Params = FQueryParamList->GetSQLParams();
        // A query gets the values of the report's parameters before it opens.
        std::unique_ptr<TDataSet> DataSet;
        // rdstTable is taken at its word. With rdstUnknown the text decides: one that
        // SQLReturnsRows does not accept is taken as a table name.
        const bool IsTable =
            FDatasetType == rdstTable || (FDatasetType == rdstUnknown && !SQLReturnsRows(FDatasetText, Drv));
        // The report's query may come from someone else: it only reads.
        if (!IsTable) {
            auto Query = std::make_unique<TKMQuery>();
            Query->SetConnection(Connection);
            Query->SetDbEngine(DBE);
            Query->SetSQL(FDatasetText);
            Query->SetQueryOnly(true);
            if (!Params.isEmpty())
                FillDatasetParams(nullptr, DBE, Drv, Query.get(), Params, {});
            DataSet = std::move(Query);
        }
        // SetupAndOpenDataset may replace this pointer: it starts as the query built above, or as
        // null for a table.
        TDataSet* Opened = DataSet.get();
        try {
            SetupAndOpenDataset(Opened, Connection, DBE, Drv, FDatasetType, FDatasetText, Params, false);
        } catch (...) {
            // An unchanged pointer is freed by DataSet while the exception passes; deleting it
            // here as well would free it twice.
            if (Opened != DataSet.get())
                delete Opened;
            throw;
        }
        DataSet.release();
        FDataset = Opened;
        FInternalDataset = true;
        return true;
    } catch (const std::exception& E) {
        ErrorMsg = ExceptionMessage(E);
    } catch (...) {
        ErrorMsg = QStringLiteral("Unknown error while opening the data set");
    }
    return false;
}

void TkmReportDataOptions::SetParamList(const TkmParamList* Value)
{
    FQueryParamList->Assign(Value);
    MarkModified(FReport);
}

void TkmReportDataOptions::SetDatasetType(TkmDatasetType Value)
{
    if (Value == FDatasetType)
        return;
    if (TakesDirectPath(FReport))
        FDatasetType = Value;
    else
        RunCommand(FReport, std::make_shared<TChangeDatasetTypePropertyCommand>(FReport, this, Value), this);
    MarkModified(FReport);
}

void TkmReportDataOptions::SetDatasetText(const QString& Value)
{
    if (Value == FDatasetText)
        return;
    if (TakesDirectPath(FReport)) {
        FDatasetText = Value;
        UpdateParams();
    } else {
        RunCommand(FReport,
                   std::make_shared<TChangeStringPropertyCommand>(FReport, this, QStringLiteral("DatasetText"), Value),
                   this);
    }
    MarkModified(FReport);
}

void TkmReportDataOptions::SetSortOrder(const QString& Value)
{
    // The new order is only stored; it takes effect when ApplySortOrder next runs. The name passed
    // along is that of the property, as in the three setters below.
    SetString(FReport, this, FSortOrder, Value, QStringLiteral("SortOrder"));
}

void TkmReportDataOptions::SetFilter(const QString& Value)
{
    SetString(FReport, this, FFilter, Value, QStringLiteral("Filter"));
}

void TkmReportDataOptions::SetStartCommand(const QString& Value)
{
    SetString(FReport, this, FStartCommand, Value, QStringLiteral("StartCommand"));
}

void TkmReportDataOptions::SetFinalCommand(const QString& Value)
{
    SetString(FReport, this, FFinalCommand, Value, QStringLiteral("FinalCommand"));
}

// Works in two passes, deleting what the text dropped and then adding what it gained, so a
// parameter found in both is left untouched. With a text naming :B, :a and :A and a list of A and
// C, the names become B and a; C is deleted, A stays and B is added.
void TkmReportDataOptions::UpdateParams()
{
    if (ReportLoadingActive)
        return;
    const TDBDrv Drv = FConnectionAttrs->DBDriver();
    TkmParamList* List = FQueryParamList.get();
    if (!SQLReturnsRows(FDatasetText, Drv)) {
        if (List->Count() > 0) {
            List->Clear();
            MarkModified(FReport);
        }
        return;
    }
    // The names in the order the text first names them; compared without regard to case
    // through sets, so that a long text with many parameters stays quick.
    QStringList Names;
    QSet<QString> Named;
    for (const TSQLToken& Token : TokenizeSQL(FDatasetText, Drv, SQLTok::Parameter, true, false, false, 0))
        if (Token.TokenType == SQLTok::Parameter) {
            const QString Name = Token.TokenString.mid(1);
            if (!Named.contains(Name.toCaseFolded())) {
                Named.insert(Name.toCaseFolded());
                Names << Name;
            }
        }
    QSet<QString> Listed;
    // Goes backwards, since deleting an item moves those after it down by one.
    for (int K = List->Count() - 1; K >= 0; --K) {
        const QString Key = List->Items(K)->Name().toCaseFolded();
        if (!Named.contains(Key)) {
            List->Delete(K);
            MarkModified(FReport);
        } else
            Listed.insert(Key);
    }
    for (const QString& Name : Names) {
        if (Listed.contains(Name.toCaseFolded()))
            continue;
        Listed.insert(Name.toCaseFolded());
        const TFieldType Type = StrToFieldType(ParamTypeComment(FDatasetText, Name));
        List->Add(Name, QString(), QStringLiteral("0"), false, true, Type, QString());
        MarkModified(FReport);
    }
}

QString TkmReportDataOptions::Description() const
{
    QString Text;
    switch (FDataSourceType) {
    case rdstDB: Text = QStringLiteral("rdstDB"); break;
    case rdstFileSystem: Text = QStringLiteral("rdstFileSystem"); break;
    case rdstTextFile: Text = QStringLiteral("rdstTextFile"); break;
    case rdstList: Text = QStringLiteral("rdstList"); break;
    }
    // A list source needs no connection attributes, so it is the one kind that does not show as
    // None.
    if (FDataSourceType != rdstList && FConnectionAttrs->AsString().isEmpty())
        Text = QStringLiteral("None");
    return QLatin1Char('(') + Text + QLatin1Char(')');
}


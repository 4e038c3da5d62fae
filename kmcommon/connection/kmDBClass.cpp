/*
 * Keeps lists of registered databases and their SQL histories, and moves them to and from
 * component streams and files. Loading fills a temporary list through a wrapper component and then
 * copies it into the target; saving hands the live list to the same kind of wrapper. Entries
 * change places by copying content between collection items, so a pointer to an item does not
 * follow its content. New entries go to the end and surplus ones leave from the start, which makes
 * index 0 the oldest. In a database entry the connection string, user name and password are
 * linked, so the order in which they are set matters.
 */
#include "kmDBClass.h"

#include "KMStrUtils.h"
#include "kmComponentStreams.h"
#include "kmADOUtils.h"
#include "kmConnStrUtils.h"
#include "kmODBCUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>

namespace {

// The text without trailing blanks and control characters.
QString TrimRight(const QString& S)
{
    qsizetype N = S.size();
    // Every code up to 32 counts as blank, so tabs and line ends go as well: "select 1 \r\n"
    // becomes "select 1". Leading blanks stay.
    while (N > 0 && S.at(N - 1).unicode() <= 32)
        --N;
    return S.left(N);
}

// The driver that the connection string proposed for a database file names, by its extension,
// as the file connection strings name their drivers when no other ODBC driver is installed.
QString FileDriverName(const QString& FileName)
{
    // Only the part after the last dot counts, in any letter case: "Sales.2020.DBF" gives "dbf".
    // An unlisted extension, or none, ends in an empty text.
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    if (Ext == QLatin1String("dbf"))
        return QStringLiteral("Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)");
    if (Ext == QLatin1String("db"))
        return QStringLiteral("Microsoft Paradox Driver (*.db )");
    if (Ext == QLatin1String("txt") || Ext == QLatin1String("csv") || Ext == QLatin1String("asc")
        || Ext == QLatin1String("tab"))
        return QStringLiteral("Microsoft Access Text Driver (*.txt, *.csv)");
    if (Ext == QLatin1String("xls"))
        return QStringLiteral("Microsoft Excel Driver (*.xls)");
    if (Ext == QLatin1String("dbc"))
        return QStringLiteral("Microsoft Visual FoxPro Driver");
    if (Ext == QLatin1String("mdb"))
        return QStringLiteral("Microsoft Access Driver (*.mdb)");
    if (Ext == QLatin1String("accdb"))
        return QStringLiteral("Microsoft Access");
    if (Ext == QLatin1String("sdf"))
        return QStringLiteral("SQL Server CE");
    return {};
}

} // namespace

// --- Files ----------------------------------------------------------------------------------

void LoadStreamFromFile(const QString& FileName, const std::function<void(QIODevice&)>& Load)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, F.errorString()));
    // The file is closed when F goes out of scope, also when Load raises.
    Load(F);
}

void SaveStreamToFile(const QString& FileName, const std::function<void(QIODevice&)>& Save)
{
    // QSaveFile writes to a temporary file and puts it in place of FileName only in commit. If
    // Save raises, commit is not reached and the previous file keeps its content.
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F.errorString()));
    Save(F);
    if (!F.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F.errorString()));
}

// --- Moving entries ---------------------------------------------------------------------------

void SwapCollectionItems(TCollection* C, int Index1, int Index2)
{
    // In a list of 5 an index of 9 becomes 4 and one of -7 becomes -1. Indexes that become equal,
    // as any two do in an empty list, return quietly instead of raising.
    Index1 = qBound(-1, Index1, C->Count() - 1);
    Index2 = qBound(-1, Index2, C->Count() - 1);
    if (Index1 == Index2)
        return;
    TCollectionItem* A = C->Items(Index1);  // an index of -1 raises before anything changes
    TCollectionItem* B = C->Items(Index2);
    // The temporary item belongs to no collection, so the count and positions in C do not change,
    // and it is freed even if an Assign raises.
    std::unique_ptr<TKMPersistent> Temp(C->ItemClass()->Create(nullptr));
    Temp->Assign(A);
    A->Assign(B);
    B->Assign(Temp.get());
}

// MaxCount must not be negative, because the loop would then go on deleting from an empty list.
int DeleteOldestBeyond(TCollection* C, int MaxCount)
{
    int Deleted = 0;
    for (; C->Count() > MaxCount; ++Deleted)
        C->Delete(0);
    return Deleted;
}

void MoveCollectionItem(TCollection* C, int Index1, int Index2)
{
    Index1 = qBound(-1, Index1, C->Count() - 1);
    Index2 = qBound(-1, Index2, C->Count() - 1);
    if (Index1 == Index2)
        return;
    // The results are not used; both calls are there for their range check, which has to come
    // before the Insert below.
    C->Items(Index1);  // an index of -1 raises before anything changes
    C->Items(Index2);
    if (Index1 < Index2) {
        // The old item is still in front of the target, so the new one goes one place further:
        // moving 0 to 2 in A B C D gives A B C A D, and deleting index 0 leaves B C A D.
        C->Insert(Index2 + 1)->Assign(C->Items(Index1));
        C->Delete(Index1);
    } else {
        // Inserting in front of the old item pushes it up by one, hence Index1 + 1 here and in the
        // Delete: moving 2 to 0 in A B C D gives C A B C D, and deleting index 3 leaves C A B D.
        C->Insert(Index2)->Assign(C->Items(Index1 + 1));
        C->Delete(Index1 + 1);
    }
}

// --- TSQLHistoryItem ----------------------------------------------------------------------------

TDateTime TSQLHistoryItem::StartDate() const
{
    return DateOf(FStartDateTime);
}

TDateTime TSQLHistoryItem::StartTime() const
{
    return TimeOf(FStartDateTime);
}

void TSQLHistoryItem::CopyStatement(const TSQLHistoryItem* Source)
{
    WithinUpdate(Collection(), [&] {
        FText = Source->FText;
        FStartDateTime = Source->FStartDateTime;
        FExecTime = Source->FExecTime;
        FRowsAffected = Source->FRowsAffected;
        FRowsRetrieved = Source->FRowsRetrieved;
    });
}

// --- TSQLHistoryList ----------------------------------------------------------------------------

TSQLHistoryList::TSQLHistoryList(TCollectionItemClass ItemClass, QObject* AOwner) : TCollection(ItemClass, AOwner)
{
}

void TSQLHistoryList::SetFileName(const QString& Value)
{
    // Setting the same name again does not read the file date anew, even if the file has changed
    // since.
    if (Value == FFileName)
        return;
    FFileName = Value;
    const QFileInfo Info(Value);
    // An empty name, a missing file and a folder all give the date 0.
    FFileDate = !Value.isEmpty() && Info.exists() && !Info.isDir() ? QDateTimeToDateTime(Info.lastModified()) : 0;
    FCheckFileDate = !Value.isEmpty();
}

TSQLHistoryItem* TSQLHistoryList::RecordStatement(const QString& AText, qint32 AMax)
{
    AMax = qBound(8, AMax, 60);
    const QString Wanted = TrimRight(AText);
    // The loop stops before the last item, the current one, so a blank AText cannot remove it. The
    // trimmed text serves the comparison only; AText is stored as given.
    for (int I = 0; I + 1 < Count(); ++I)
        if (TrimRight(ItemsAs<TSQLHistoryItem>(I)->Text()) == Wanted) {
            Delete(I);
            break;
        }
    // This runs before Add, so the list can end with AMax + 1 items. With AMax 8 and nine items,
    // one is dropped and one added: eight statements and the empty current item.
    while (Count() > AMax)
        Delete(0);
    auto* Current = qobject_cast<TSQLHistoryItem*>(Add());
    // The former current item is now the last but one and takes the text, keeping any run
    // statistics already set on it. In an empty list there is no such item: AText is not stored
    // and only the empty current item results.
    if (Count() > 1)
        ItemsAs<TSQLHistoryItem>(Count() - 2)->SetText(AText);
    Current->SetText(QString());
    return Current;
}

void TSQLHistoryList::CopyHistory(const TSQLHistoryList* Source)
{
    FItemIndex = -1;
    // The qualified call is needed: a plain Assign would reach the override in TkmSQLList, which
    // calls this method again without end.
    TCollection::Assign(Source);
    // The fields are copied directly, since SetFileName would replace the source's date with the
    // one now on disk. The Modified and CheckFileDate flags of this list stay as they were.
    FFileName = Source->FFileName;
    FFileDate = Source->FFileDate;
}

// --- TkmSQL, TkmSQLList -------------------------------------------------------------------------

void TkmSQL::Assign(const TKMPersistent* Source)
{
    if (auto* S = qobject_cast<const TkmSQL*>(Source)) {
        CopyStatement(S);
        return;
    }
    TSQLHistoryItem::Assign(Source);
}

TkmSQLList::TkmSQLList(TCollectionItemClass SQLClass, QObject* AOwner) : TSQLHistoryList(SQLClass, AOwner)
{
    // Recording into the empty list only creates the empty current item, so a new history already
    // ends with one.
    AddItem(QString(), 8);
}

TkmSQL* TkmSQLList::AddItem(const QString& AText, qint32 AMax)
{
    return qobject_cast<TkmSQL*>(RecordStatement(AText, AMax));
}

void TkmSQLList::Assign(const TKMPersistent* Source)
{
    if (auto* S = qobject_cast<const TkmSQLList*>(Source)) {
        CopyHistory(S);
        return;
    }
    TSQLHistoryList::Assign(Source);
}

void TkmSQLList::LoadFromStream(QIODevice& S)
{
    TkmListWrapper Wrapper;
    // Reading into a separate list leaves this one unchanged if the stream turns out to be
    // unreadable.
    TkmSQLList Read;
    Wrapper.SetSQLList(&Read);
    ReadComponent(S, &Wrapper);
    Assign(&Read);
}

void TkmSQLList::SaveToStream(QIODevice& S)
{
    TkmListWrapper Wrapper;
    Wrapper.SetSQLList(this);
    WriteComponent(S, &Wrapper);
}

void TkmSQLList::LoadFromFile(const QString& FileName)
{
    LoadStreamFromFile(FileName, [this](QIODevice& D) { LoadFromStream(D); });
}

void TkmSQLList::SaveToFile(const QString& FileName)
{
    SaveStreamToFile(FileName, [this](QIODevice& D) { SaveToStream(D); });
}

// --- TkmSQLListWrapper, TkmSQLLists ---------------------------------------------------------------

TkmSQLListWrapper::TkmSQLListWrapper(TCollection* Collection)
    : TCollectionItem(Collection), FSQLList(new TkmSQLList(ClassOf<TkmSQL>(), this))
{
}

void TkmSQLListWrapper::Assign(const TKMPersistent* Source)
{
    if (auto* S = qobject_cast<const TkmSQLListWrapper*>(Source)) {
        FSQLList->Assign(S->FSQLList);
        FFileName = S->FSQLList->FileName();
        FTag = S->FTag;
        return;
    }
    TCollectionItem::Assign(Source);
}

TkmSQLLists::TkmSQLLists(TCollectionItemClass SQLListClass, QObject* AOwner) : TCollection(SQLListClass, AOwner)
{
}

TkmSQLListWrapper* TkmSQLLists::AddItem(const TkmSQLListWrapper* SQLListWrapper)
{
    auto* W = qobject_cast<TkmSQLListWrapper*>(Add());
    // The new wrapper has its own list and receives a copy of the content, so the source stays
    // independent of it.
    W->SQLList()->Assign(SQLListWrapper->SQLList());
    W->SetFileName(SQLListWrapper->FileName());
    W->SetTag(SQLListWrapper->Tag());
    return W;
}

// --- TkmDBInfo ----------------------------------------------------------------------------------

TkmDBInfo::TkmDBInfo(TCollection* Collection)
    : TCollectionItem(Collection), FSQLLists(new TkmSQLLists(ClassOf<TkmSQLListWrapper>(), this))
{
    // FSQLLists must exist by now, because SetToDefaults clears it.
    SetToDefaults();
}

void TkmDBInfo::SetToDefaults()
{
    FSQLLists->Clear();
    FAlias.clear();
    FName.clear();
    FConString.clear();
    FUserID.clear();
    FPassword.clear();
    FDrv.clear();
    FTempPassword.clear();
    FDBDrv = ddBdeStd;
    FNameType = dntUnknown;
    FBaseType = dbtUnknown;
    FRef = nullptr;
}

void TkmDBInfo::SetConString(const QString& Value)
{
    if (Value == FConString)
        return;
    FConString = Value;
    // FUserID is set as a field because SetUserID would, for an ADO entry, write the name back
    // into the connection string just stored.
    FUserID = StripDoubleQuotes(StripSingleQuotes(ExtractConnectionStringUserName(Value)));
    SetPassword(StripDoubleQuotes(StripSingleQuotes(ExtractConnectionStringPassword(Value))));
}

QString TkmDBInfo::StreamedConString() const
{
    // Only the streamed ConString property reads this form; ConString() returns the full text.
    return kmConnStr::WithoutPassword(FConString);
}

void TkmDBInfo::SetUserID(const QString& Value)
{
    if (Value == FUserID)
        return;
    FUserID = Value;
    // The string is assigned directly, since SetConString would extract the login again and
    // overwrite the password. This depends on BaseType being set already: a later SetBaseType does
    // not write the name into the string.
    if (FBaseType == dbtADO)
        FConString = SetConnectionStringLogin(FConString, Value, QString(), true, false);
}

void TkmDBInfo::SetPassword(const QString& Value)
{
    FPassword = Value;
}

void TkmDBInfo::SetSQLLists(TkmSQLLists* Value)
{
    // Copies the content; the entry keeps its own list object and Value stays with the caller.
    FSQLLists->Assign(Value);
}

void TkmDBInfo::CalcDBDrv()
{
    // For this engine the file extension alone decides: "fdb" in any letter case gives ddFB,
    // anything else ddIB.
    if (FBaseType == dbtIB) {
        FDBDrv = QFileInfo(FName).suffix().toLower() == QLatin1String("fdb") ? ddFB : ddIB;
        return;
    }
    // Entries of other engines keep the DBDrv they have.
    if (FBaseType != dbtADO)
        return;
    if (FNameType == dntAlias) {
        QString DSN = FName;
        // FName may hold a bare DSN or a connection string with a "DSN=" item. The IsDSN test
        // comes first, so a registered name is used whole even if it contains that text.
        if (!IsDSN(DSN) && DSN.contains(QLatin1String("DSN=")))
            DSN = GetConnectionStringValue(DSN, QStringLiteral("DSN="));
        FDBDrv = DriverNameToDBDrv(GetDSNDriver(DSN));
    } else
        FDBDrv = ADOTextDBDrv(FConString);
    // Without a specific driver so far, the driver name decides, and the file extension only if
    // that name is empty. A file entry "stock.dbf" with no driver name is thus judged by the dBASE
    // driver text. The result can still be unknown.
    if (FDBDrv == ddBdeStd || FDBDrv == ddUnknown) {
        if (!FDrv.isEmpty())
            FDBDrv = ADOTextDBDrv(FDrv);
        else if (FNameType == dntFile)
            FDBDrv = ADOTextDBDrv(FileDriverName(FName));
    }
}

void TkmDBInfo::Assign(const TKMPersistent* Source)
{
    auto* S = qobject_cast<const TkmDBInfo*>(Source);
    if (!S) {
        TCollectionItem::Assign(Source);
        return;
    }
    WithinUpdate(Collection(), [&] {
        FAlias = S->FAlias;
        FName = S->FName;
        // This must come before the next two lines, because it overwrites user name and password
        // with those in the string. The source's own values then replace them, which also covers a
        // string equal to the present one, where SetConString returns early.
        SetConString(S->FConString);
        FUserID = S->FUserID;
        FPassword = S->FPassword;
        FTempPassword = S->FTempPassword;
        FDrv = S->FDrv;
        FDBDrv = S->FDBDrv;
        FNameType = S->FNameType;
        FBaseType = S->FBaseType;
        FSQLLists->Assign(S->FSQLLists);
        // Both entries then refer to the same component; it is not copied.
        FRef = S->FRef;
    });
}

// --- TkmDBInfoList --------------------------------------------------------------------------------

TkmDBInfoList::TkmDBInfoList(TCollectionItemClass DBInfoListClass, QObject* AOwner)
    : TCollection(DBInfoListClass, AOwner)
{
}

void TkmDBInfoList::SetItemIndex(qint32 Value)
{
    // An empty list allows only -1.
    FItemIndex = qBound(-1, Value, Count() - 1);
}

void TkmDBInfoList::SetMaxCount(qint32 Value)
{
    Value = qBound(4, Value, 254);
    if (Value == FMaxCount)
        return;
    FMaxCount = Value;
    // Lowering the limit takes effect at once: with 60 entries, a Value of 10 frees the first 50.
    DeleteOldestBeyond(this, FMaxCount);
}

void TkmDBInfoList::FillItem(TkmDBInfo* Item, const QString& AName, const QString& AConString, const QString& AUserID,
                             const QString& APassword, const QString& ADrv, TDbKind ANameType, TDbEngine ABaseType)
{
    Item->FName = AName;
    // Set as a field, so that the user name and password given by the caller are not replaced by
    // those in the string.
    Item->FConString = AConString;
    Item->FUserID = AUserID;
    Item->SetPassword(APassword);
    Item->FTempPassword = APassword;
    Item->FDrv = ADrv;
    Item->FNameType = ANameType;
    Item->FBaseType = ABaseType;
    // Has to come last, as it reads the name, connection string, driver name and both kinds set
    // above.
    Item->CalcDBDrv();
}

TkmDBInfo* TkmDBInfoList::AddItem(const QString& AName, const QString& AConString, const QString& AUserID,
                                  const QString& APassword, const QString& ADrv, TDbKind ANameType, TDbEngine ABaseType)
{
    const QString Name = AName.trimmed();
    const QString ConString = AConString.trimmed();
    for (int I = 0; I < Count(); ++I) {
        const TkmDBInfo* E = GetItem(I);
        // Name and driver are compared without letter case, the connection string, user name and
        // password exactly. Alias and SQL histories do not count, so they are lost with the entry
        // that is replaced.
        if (E->FName.compare(Name, Qt::CaseInsensitive) == 0 && E->FConString == ConString && E->FUserID == AUserID
            && E->FPassword == APassword && E->FDrv.compare(ADrv, Qt::CaseInsensitive) == 0
            && E->FNameType == ANameType && E->FBaseType == ABaseType) {
            Delete(I);
            break;
        }
    }
    auto* Item = qobject_cast<TkmDBInfo*>(Add());
    // The new entry is last and the limit is at least 4, so deleting from the start cannot reach
    // it. At the default limit of 60, the 61st entry pushes out the first.
    if (FKeepMaxCount)
        DeleteOldestBeyond(this, FMaxCount);
    FillItem(Item, Name, ConString, AUserID, APassword, ADrv, ANameType, ABaseType);
    return Item;
}

TkmDBInfo* TkmDBInfoList::InsertItem(int Index, const QString& AName, const QString& AConString,
                                     const QString& AUserID, const QString& APassword, const QString& ADrv,
                                     TDbKind ANameType, TDbEngine ABaseType)
{
    // At or past the end this is an AddItem, with its removal of an equal entry and its limit. An
    // insertion further forward does neither, so the list may exceed MaxCount until the next
    // AddItem or change of the limit.
    if (Index >= Count())
        return AddItem(AName, AConString, AUserID, APassword, ADrv, ANameType, ABaseType);
    if (Index < 0)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    auto* Item = qobject_cast<TkmDBInfo*>(Insert(Index));
    FillItem(Item, AName.trimmed(), AConString.trimmed(), AUserID, APassword, ADrv, ANameType, ABaseType);
    return Item;
}

void TkmDBInfoList::SwapItems(int Index1, int Index2)
{
    const bool Keep = FKeepMaxCount;
    FKeepMaxCount = false;
    try {
        SwapCollectionItems(this, Index1, Index2);
    } catch (...) {
        // The flag is restored on this path too; otherwise a bad index would leave AddItem without
        // its limit.
        FKeepMaxCount = Keep;
        throw;
    }
    FKeepMaxCount = Keep;
}

void TkmDBInfoList::MoveItem(int Index1, int Index2)
{
    const bool Keep = FKeepMaxCount;
    FKeepMaxCount = false;
    try {
        // The moved entry is a new object, and pointers to the old one are invalid afterwards.
        MoveCollectionItem(this, Index1, Index2);
    } catch (...) {
        FKeepMaxCount = Keep;
        throw;
    }
    FKeepMaxCount = Keep;
}

int TkmDBInfoList::IndexOf(const TkmDBInfo* DBInfo) const
{
    if (!DBInfo)
        return -1;
    // Searching from the end finds the newest of several equal entries.
    for (int I = Count() - 1; I >= 0; --I) {
        const TkmDBInfo* E = GetItem(I);
        // All texts are compared exactly, unlike in AddItem: "Sales" and "sales" are one name
        // there but two here.
        if (E->FAlias == DBInfo->FAlias && E->FName == DBInfo->FName && E->FConString == DBInfo->FConString
            && E->FUserID == DBInfo->FUserID && E->FPassword == DBInfo->FPassword
            && E->FTempPassword == DBInfo->FTempPassword && E->FDrv == DBInfo->FDrv && E->FDBDrv == DBInfo->FDBDrv
            && E->FNameType == DBInfo->FNameType && E->FBaseType == DBInfo->FBaseType)
            return I;
    }
    return -1;
}

void TkmDBInfoList::LoadFromStream(QIODevice& S)
{
    TkmDBListWrapper Wrapper;
    TkmDBInfoList Read;
    Wrapper.SetDBInfoList(&Read);
    ReadComponent(S, &Wrapper);
    // Reached only after a complete read, so a failed one leaves the entries alone. MaxCount is
    // not applied here.
    TCollection::Assign(&Read);
}

void TkmDBInfoList::SaveToStream(QIODevice& S)
{
    TkmDBListWrapper Wrapper;
    Wrapper.SetDBInfoList(this);
    // Passwords are not written, so entries read back from this stream need theirs supplied again.
    WriteComponent(S, &Wrapper);
}

void TkmDBInfoList::LoadFromFile(const QString& FileName)
{
    LoadStreamFromFile(FileName, [this](QIODevice& D) { LoadFromStream(D); });
}

void TkmDBInfoList::SaveToFile(const QString& FileName)
{
    SaveStreamToFile(FileName, [this](QIODevice& D) { SaveToStream(D); });
}

// The repository model: the repository item, the list and its stream. The operations on the
// reports of a repository are in kmReportRepository_Reports.cpp.
#include "kmReportRepository.h"

#include "KMStrUtils.h"
#include "kmComponentStreams.h"
#include "kmDBClass.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmException.h"

#include <QBuffer>
#include <QScopeGuard>

#include <utility>

namespace {

const QString RepositoryBaseName = QStringLiteral("Repository");

QString NameExistsMsg(const QString& Name)
{
    return QStringLiteral("KMR-11001: Repository name '%1' already exists.").arg(Name);
}

// A folder path without its trailing backslash or slash; a drive root ("C:\") or "/" keeps it.
QString WithoutTrailingDelimiter(const QString& Path)
{
    if (Path.size() <= 1 || !(Path.endsWith(u'\\') || Path.endsWith(u'/')))
        return Path;
    if (Path.size() == 3 && Path.at(1) == u':')
        return Path;
    return Path.left(Path.size() - 1);
}

// A hash of what SameTextIgnoringCase compares: each UTF-16 unit's case folding as
// QString::compare(Qt::CaseInsensitive) takes it (a low surrogate after a high one folded as the
// pair's code point), so that names it takes as equal have equal keys.
size_t NameKey(QStringView Name)
{
    quint64 H = 0xcbf29ce484222325ULL;
    char16_t Last = 0;
    for (const QChar Unit : Name) {
        const char16_t U = Unit.unicode();
        char32_t C = U;
        if (C < 0x80) {
            if (C >= u'A' && C <= u'Z')
                C += 32;
        } else {
            if (QChar::isLowSurrogate(C) && QChar::isHighSurrogate(Last))
                C = QChar::surrogateToUcs4(Last, U);
            C = QChar::toCaseFolded(C);
        }
        Last = U;
        H = (H ^ C) * 0x100000001b3ULL;
    }
    return size_t(H ^ quint64(Name.size()));
}

bool NeedsQuotes(const QString& Value)
{
    for (QChar C : Value)
        if (C.unicode() <= 32 || C == u'"' || C == u';')
            return true;
    return false;
}

} // namespace

// --- Key value texts -------------------------------------------------------------------------

QString KeyValuesToText(const QStringList& Values)
{
    if (Values.size() == 1 && Values.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList Parts;
    Parts.reserve(Values.size());
    for (const QString& V : Values) {
        if (NeedsQuotes(V))
            Parts << u'"' + QString(V).replace(u'"', QStringLiteral("\"\"")) + u'"';
        else
            Parts << V;
    }
    return Parts.join(u';');
}

QStringList KeyTextToValues(const QString& Text)
{
    QStringList Result;
    if (Text.isEmpty())
        return Result;
    qsizetype P = 0;
    const qsizetype N = Text.size();
    for (;;) {
        QString Value;
        if (P < N && Text.at(P) == u'"') {
            ++P;
            while (P < N) {
                if (Text.at(P) == u'"') {
                    if (P + 1 < N && Text.at(P + 1) == u'"') {
                        Value += u'"';
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                Value += Text.at(P++);
            }
        }
        // Whatever follows a closing quote up to the delimiter belongs to the value.
        while (P < N && Text.at(P) != u';')
            Value += Text.at(P++);
        Result << Value;
        if (P >= N)
            break;
        ++P;  // the delimiter; a value follows it, an empty one at the end of the text
    }
    return Result;
}

std::unique_ptr<TkmReportDescrObj> TkmReportDescrObj::ReportDescrToObj(const TkmReportDescr& AReportDescr)
{
    auto Result = std::make_unique<TkmReportDescrObj>();
    Result->ReportDescr = AReportDescr;
    return Result;
}

// --- TkmReportRepository ---------------------------------------------------------------------

TkmReportRepository::TkmReportRepository(TCollection* Collection)
    : TCollectionItem(Collection), FQueryParamList(std::make_unique<TkmParamList>(nullptr))
{
    SetToDefaults();
}

TkmReportRepository::~TkmReportRepository()
{
    ReleaseDataset();
}

void TkmReportRepository::ReleaseDataset()
{
    if (FDataset) {
        try {
            FDataset->Close();
        } catch (const std::exception&) {
            // A data set that cannot close cleanly is freed all the same.
        }
        FDataset.reset();
    }
    CheckFreeDbObj();
    FDbObj = nullptr;
}

void TkmReportRepository::SetToDefaults()
{
    FQueryParamList->Clear();
    // The data set and a connection made here are freed rather than forgotten: nothing else
    // holds them.
    ReleaseDataset();
    FDatasetType = rdstQuery;
    FDBConnectionInfoName.clear();
    FDatasetText.clear();
    FReportFieldName.clear();
    FKeyFieldNames.clear();
    FName.clear();
    FReportCount = 0;
    FReadOnly = false;
}

TkmReportRepositoryList* TkmReportRepository::RepositoryList() const
{
    return qobject_cast<TkmReportRepositoryList*>(Collection());
}

void TkmReportRepository::Assign(const TKMPersistent* Source)
{
    auto* S = qobject_cast<const TkmReportRepository*>(Source);
    if (!S) {
        TCollectionItem::Assign(Source);
        return;
    }
    if (S == this)
        return;
    // Copied before SetToDefaults: the source may share the parameters' owner chain.
    const QString SourceName = S->FName;
    SetToDefaults();
    WithinUpdate(Collection(), [&] {
        FDatasetType = S->FDatasetType;
        FDatasetText = S->FDatasetText;
        FReportFieldName = S->FReportFieldName;
        FKeyFieldNames = S->FKeyFieldNames;
        FDBConnectionInfoName = S->FDBConnectionInfoName;
        FQueryParamList->Assign(S->FQueryParamList.get());
        QString NewName = SourceName;
        TkmReportRepositoryList* L = RepositoryList();
        if (L && L->FUniqueNames && L->IndexOfName(NewName) >= 0)
            NewName = L->GetUniqueDescr(QString());
        // No other repository of the list has NewName now: SetName would look for it once more
        // and take it as it is.
        PutName(NewName);
    });
}

void TkmReportRepository::PutName(const QString& Value)
{
    FName = Value;
    if (TkmReportRepositoryList* L = RepositoryList())
        L->NoteName(FName);
}

void TkmReportRepository::SetName(const QString& Value)
{
    if (Value == FName)
        return;
    TkmReportRepositoryList* L = RepositoryList();
    if (L && L->FUniqueNames && L->NameExists(Value)) {
        if (!L->FRenameDuplicates)
            throw Exception(NameExistsMsg(Value));
        // A stream read into a list: one repeated name must not make the whole list unreadable.
        const QString Unique = L->GetUniqueDescr(Value);
        L->FLastLoadingErrors << NameExistsMsg(Value) + QStringLiteral(" The repository was renamed to '%1'.").arg(Unique);
        PutName(Unique);
        return;
    }
    PutName(Value);
}

TDBConnectionInfo* TkmReportRepository::RegisteredDatabase() const
{
    TkmReportRepositoryList* L = RepositoryList();
    if (!L || !L->ConnectionInfoList())
        return nullptr;
    const int I = L->ConnectionInfoList()->IndexOfName(FDBConnectionInfoName);
    return I < 0 ? nullptr : L->ConnectionInfoList()->GetItem(I);
}

QString TkmReportRepository::DirectoryName() const
{
    TDBConnectionInfo* Info = RegisteredDatabase();
    if (!Info || Info->DBInterface() != dbtFileSystem)
        return {};
    return Info->ConnectionAttrs()->GetParamValue(cprDatabase);
}

QString TkmReportRepository::DatabaseFile() const
{
    TDBConnectionInfo* Info = RegisteredDatabase();
    if (!Info || Info->DBInterface() == dbtFileSystem || Info->DBDriver() != ddSQLite)
        return {};
    const QString Name = Info->ConnectionAttrs()->DBName().trimmed();
    if (Name.isEmpty() || Name == QLatin1String(":memory:") || Name.startsWith(QLatin1String("file:")))
        return {};
    return Name;
}

TDbEngine TkmReportRepository::DbInterface() const
{
    TkmReportRepositoryList* L = RepositoryList();
    if (!L || !L->ConnectionInfoList())
        return dbtUnknown;
    const int I = L->ConnectionInfoList()->IndexOfName(FDBConnectionInfoName);
    return I >= 0 ? L->ConnectionInfoList()->GetItem(I)->DBInterface() : dbtUnknown;
}

void TkmReportRepository::GetKeyFieldNamesList(QStringList& AKeyFields) const
{
    AKeyFields = KeyTextToValues(FKeyFieldNames);
}

void TkmReportRepository::CheckCloseDataset()
{
    if (FDataset && FDataset->Active())
        FDataset->Close();
}

void TkmReportRepository::CheckFreeDbObj()
{
    if (!FOwnDbObj)
        return;
    // The data set runs on this connection: it goes first.
    if (FDataset) {
        try {
            FDataset->Close();
        } catch (const std::exception&) {
        }
        FDataset.reset();
    }
    std::unique_ptr<QObject> Conn = std::move(FOwnDbObj);
    FDbObj = nullptr;
    if (TkmReportRepositoryList* L = RepositoryList(); L && L->ConnectionInfoList()) {
        const int I = L->ConnectionInfoList()->IndexOfName(FDBConnectionInfoName);
        if (I >= 0) {
            TDbConnectionObjects* Objects = L->ConnectionInfoList()->GetItem(I)->ConnectionObjects();
            if (Objects->Connection() == Conn.get())
                Objects->SetConnection(nullptr);
        }
    }
}

// --- TkmReportRepositoryList -----------------------------------------------------------------

TkmReportRepositoryList::TkmReportRepositoryList(TkmReportRepositoryClass ReportRepositoryClass, QObject* AOwner)
    : TCollection(ReportRepositoryClass, AOwner)
{
    SetToDefaults();
}

TkmReportRepositoryList::~TkmReportRepositoryList()
{
    Clear();
}

void TkmReportRepositoryList::SetToDefaults()
{
    Clear();
    FConnectionInfoList = nullptr;
    FKeepMaxCount = true;
    FItemIndex = -1;
    FMaxCount = 60;
    FUniqueNames = true;
}

void TkmReportRepositoryList::Assign(const TKMPersistent* Source)
{
    auto* S = qobject_cast<const TkmReportRepositoryList*>(Source);
    if (!S) {
        TCollection::Assign(Source);
        return;
    }
    if (S == this)
        return;
    WithinUpdate(this, [&] {
        SetToDefaults();
        AssignListFields(S);
        for (int I = 0; I < S->Count(); ++I)
            Add()->Assign(S->Items(I));
    });
}

void TkmReportRepositoryList::AssignListFields(const TkmReportRepositoryList* S)
{
    FKeepMaxCount = S->FKeepMaxCount;
    FMaxCount = S->FMaxCount;
    FUniqueNames = S->FUniqueNames;
}

void TkmReportRepositoryList::Notify(TCollectionItem* Item, TCollectionNotification Action)
{
    TCollection::Notify(Item, Action);
    if (FNameKeys && Action == TCollectionNotification::cnAdded)
        if (auto* R = qobject_cast<TkmReportRepository*>(Item))
            NoteName(R->FName);
}

void TkmReportRepositoryList::KeepNameKeys(bool On)
{
    if (!On) {
        FNameKeys.reset();
        return;
    }
    FNameKeys = std::make_unique<QSet<size_t>>();
    FNameKeys->reserve(Count());
    for (int I = 0; I < Count(); ++I)
        NoteName(Items(I)->FName);
}

void TkmReportRepositoryList::NoteName(const QString& Name)
{
    // The empty name is always looked for: a new repository holds it before it is named.
    if (FNameKeys && !Name.isEmpty())
        FNameKeys->insert(NameKey(Name));
}

void TkmReportRepositoryList::TakeOverRead(TkmReportRepositoryList& Read)
{
    if (ItemClass() != Read.ItemClass()) {
        Assign(&Read);
        // Assign leaves ReadOnly off; the stream stores it, so the list takes it as stored.
        for (int I = 0; I < Count(); ++I)
            Items(I)->FReadOnly = Read.Items(I)->FReadOnly;
        return;
    }
    WithinUpdate(this, [&] {
        SetToDefaults();
        AssignListFields(&Read);
        KeepNameKeys(true);
        const auto DropKeys = qScopeGuard([this] { KeepNameKeys(false); });
        while (Read.Count() > 0) {
            TkmReportRepository* R = Read.Items(0);
            // A repository with query parameters is copied as Assign copies it, so that its
            // parameters hold exactly what a copy of them holds.
            if (R->FQueryParamList->Count() > 0) {
                TkmReportRepository* Copy = Add();
                Copy->Assign(R);
                Copy->FReadOnly = R->FReadOnly;
                delete R;
                continue;
            }
            // Any other repository as read equals its copy but for the name, which Assign
            // checks as a new repository without a name at the end of this list: the same
            // check here, with the repository taken over and its name put aside.
            QString Name = std::exchange(R->FName, QString());
            R->SetCollection(this);
            if (FUniqueNames && IndexOfName(Name) >= 0)
                Name = GetUniqueDescr(QString());
            R->PutName(Name);
        }
    });
}

TkmReportRepository* TkmReportRepositoryList::Add()
{
    return static_cast<TkmReportRepository*>(TCollection::Add());
}

TkmReportRepository* TkmReportRepositoryList::Add(const QString& AName, const QString& ADBConnectionInfoName,
                                                  TkmDatasetType ADatasetType, const QString& ADatasetText,
                                                  const QString& AReportFieldName)
{
    for (int I = 0; I < Count(); ++I)
        if (Items(I)->Name().compare(AName, Qt::CaseInsensitive) == 0) {
            Delete(I);
            break;
        }
    TkmReportRepository* Item = Add();
    if (FKeepMaxCount)
        DeleteOldestBeyond(this, FMaxCount);
    Item->FDBConnectionInfoName = ADBConnectionInfoName;
    Item->FDatasetType = ADatasetType;
    Item->FDatasetText = ADatasetText;
    Item->FReportFieldName = AReportFieldName;
    Item->SetName(AName);
    return Item;
}

TkmReportRepository* TkmReportRepositoryList::Insert(int Index)
{
    return static_cast<TkmReportRepository*>(TCollection::Insert(Index));
}

TkmReportRepository* TkmReportRepositoryList::Insert(int Index, const QString& AName,
                                                     const QString& ADBConnectionInfoName,
                                                     TkmDatasetType ADatasetType, const QString& ADatasetText,
                                                     const QString& AReportFieldName)
{
    if (Index < -1)
        Index = -1;
    if (Index > Count() - 1)
        return Add(AName, ADBConnectionInfoName, ADatasetType, ADatasetText, AReportFieldName);
    TkmReportRepository* Item = Insert(Index);
    Item->FDBConnectionInfoName = ADBConnectionInfoName;
    Item->FDatasetType = ADatasetType;
    Item->FDatasetText = ADatasetText;
    Item->FReportFieldName = AReportFieldName;
    try {
        Item->SetName(AName);
    } catch (...) {
        delete Item;
        throw;
    }
    return Item;
}

void TkmReportRepositoryList::SwapItems(int Index1, int Index2)
{
    Index1 = qBound(-1, Index1, Count() - 1);
    Index2 = qBound(-1, Index2, Count() - 1);
    if (Index1 == Index2)
        return;
    TkmReportRepository* A = Items(Index1);  // an index of -1 raises before anything changes
    TkmReportRepository* B = Items(Index2);
    const QString NameA = A->Name();
    const QString NameB = B->Name();
    const bool ReadOnlyA = A->FReadOnly;
    const bool ReadOnlyB = B->FReadOnly;
    TkmReportRepository Temp;
    Temp.Assign(A);
    A->Assign(B);
    B->Assign(&Temp);
    // Assign makes a name unique against the other repository, which still holds it at that
    // moment; the two names only change places, so both are written back as they were. The
    // read-only setting, which Assign leaves off, goes with its repository too.
    A->PutName(NameB);
    B->PutName(NameA);
    A->FReadOnly = ReadOnlyB;
    B->FReadOnly = ReadOnlyA;
}

void TkmReportRepositoryList::MoveItem(int Index1, int Index2)
{
    Index1 = qBound(-1, Index1, Count() - 1);
    Index2 = qBound(-1, Index2, Count() - 1);
    if (Index1 == Index2)
        return;
    Items(Index1);  // an index of -1 raises before anything changes
    Items(Index2);
    const bool Keep = FKeepMaxCount;
    FKeepMaxCount = false;
    try {
        const QString MovingName = Items(Index1)->Name();
        const bool MovingReadOnly = Items(Index1)->FReadOnly;
        TkmReportRepository* New = nullptr;
        if (Index1 < Index2) {
            New = Insert(Index2 + 1);
        } else {
            New = Insert(Index2);
            ++Index1;
        }
        New->Assign(Items(Index1));
        New->FReadOnly = MovingReadOnly;
        const QString NewName = New->Name();
        Delete(Index1);
        if (FUniqueNames) {
            const int I = IndexOfName(NewName);
            if (I >= 0)
                Items(I)->PutName(MovingName);
        }
    } catch (...) {
        FKeepMaxCount = Keep;
        throw;
    }
    FKeepMaxCount = Keep;
}

void TkmReportRepositoryList::GetNames(QStringList& List, QList<qint32>& Indexes, bool IsDescending) const
{
    List.clear();
    Indexes.clear();
    for (int K = 0; K < Count(); ++K) {
        const int I = IsDescending ? Count() - 1 - K : K;
        List << Items(I)->Name();
        Indexes << I;
    }
}

QString TkmReportRepositoryList::GetUniqueDescr(const QString& BaseName) const
{
    const QString Base = BaseName.isEmpty() ? RepositoryBaseName : BaseName;
    if (!NameExists(Base))
        return Base;
    for (qint64 N = 1;; ++N) {
        const QString Candidate = Base + u'_' + QString::number(N).rightJustified(3, u'0');
        if (!NameExists(Candidate))
            return Candidate;
    }
}

int TkmReportRepositoryList::IndexOfName(const QString& AName) const
{
    // Called for every repository a list takes in: the items (all of the list's item class)
    // are taken without a checked cast. While the name keys are kept, a name without a key is
    // known to be free.
    if (FNameKeys && !AName.isEmpty() && !FNameKeys->contains(NameKey(AName)))
        return -1;
    for (int I = Count() - 1; I >= 0; --I)
        if (SameTextIgnoringCase(static_cast<const TkmReportRepository*>(TCollection::Items(I))->FName, AName))
            return I;
    return -1;
}

int TkmReportRepositoryList::IndexOfDbName(const QString& ADbName) const
{
    for (int I = Count() - 1; I >= 0; --I)
        if (SameTextIgnoringCase(Items(I)->DBConnectionInfoName(), ADbName))
            return I;
    return -1;
}

int TkmReportRepositoryList::IndexOfDirectory(const QString& ADirName) const
{
    if (!FConnectionInfoList)
        return -1;
    const QString Dir = WithoutTrailingDelimiter(ADirName);
    for (int I = 0; I < FConnectionInfoList->Count(); ++I) {
        TDBConnectionInfo* Info = FConnectionInfoList->GetItem(I);
        if (Info->DBInterface() != dbtFileSystem)
            continue;
        const QString Folder = WithoutTrailingDelimiter(Info->ConnectionAttrs()->GetParamValue(cprDatabase));
        if (Folder.compare(Dir, Qt::CaseInsensitive) != 0)
            continue;
        const int Result = IndexOfDbName(Info->Name());
        if (Result >= 0)
            return Result;
    }
    return -1;
}

int TkmReportRepositoryList::AddDirectory(const QString& ADirName, const QString& AName,
                                          const QString& ADbConnectionInfoName, bool ForceCreating)
{
    int Result = ForceCreating ? -1 : IndexOfDirectory(ADirName);
    if (Result < 0 && FConnectionInfoList) {
        for (int I = 0; I < FConnectionInfoList->Count(); ++I) {
            TDBConnectionInfo* Info = FConnectionInfoList->GetItem(I);
            if (Info->DBInterface() == dbtFileSystem &&
                Info->ConnectionAttrs()->GetParamValue(cprDatabase).compare(ADirName, Qt::CaseInsensitive) == 0) {
                Add(GetUniqueDescr(AName), Info->Name(), rdstQuery, QString(), QString());
                Result = Count() - 1;
                break;
            }
        }
    }
    if (Result < 0 && FConnectionInfoList) {
        TDBConnectionInfo* Info =
            FConnectionInfoList->Add(FConnectionInfoList->GetUniqueDescr(ddUnknown, ADbConnectionInfoName), QString(),
                                     QString(), QString(), ddUnknown, dntFolder, dbtFileSystem);
        Info->ConnectionAttrs()->SetParamValue(cprDatabase, ADirName);
        const QString DbName = FConnectionInfoList->GetItem(FConnectionInfoList->Count() - 1)->Name();
        Add(GetUniqueDescr(AName), DbName, rdstQuery, QString(), QString());
        Result = Count() - 1;
    }
    return Result;
}

void TkmReportRepositoryList::SetItemIndex(qint32 Value)
{
    Value = qBound(-1, Value, Count() - 1);
    if (Value == FItemIndex)
        return;
    if (FItemIndex >= 0 && FItemIndex < Count()) {
        TkmReportRepository* Left = Items(FItemIndex);
        Left->CheckCloseDataset();
        Left->CheckFreeDbObj();
    }
    FItemIndex = Value;
}

void TkmReportRepositoryList::SetMaxCount(qint32 Value)
{
    Value = qBound(4, Value, 254);
    if (Value == FMaxCount)
        return;
    FMaxCount = Value;
    while (Count() > FMaxCount)
        Delete(Count() - 1);
    if (FItemIndex > Count() - 1)
        FItemIndex = Count() - 1;
}

void TkmReportRepositoryList::SaveToStream(QIODevice& S)
{
    TReportRepositoryListWrapper Wrapper;
    Wrapper.SetReportRepositoryList(this);
    WriteComponent(S, &Wrapper);
}

void TkmReportRepositoryList::LoadFromStream(QIODevice& S)
{
    TReportRepositoryListWrapper Wrapper;
    TkmReportRepositoryList Read;
    Read.FRenameDuplicates = true;
    Read.KeepNameKeys(true);
    Wrapper.SetReportRepositoryList(&Read);
    ReadComponent(S, &Wrapper);
    Read.FRenameDuplicates = false;
    Read.KeepNameKeys(false);
    TakeOverRead(Read);
    FLastLoadingErrors = Read.FLastLoadingErrors;
}

void TkmReportRepositoryList::SaveToFile(const QString& FileName)
{
    SaveStreamToFile(FileName, [this](QIODevice& D) { SaveToStream(D); });
}

void TkmReportRepositoryList::LoadFromFile(const QString& FileName)
{
    LoadStreamFromFile(FileName, [this](QIODevice& D) { LoadFromStream(D); });
}

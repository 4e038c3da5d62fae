// Registered databases: one entry, the list, its stream and the takeover of the older model.
#include "kmDBConnection.h"

#include "KMStrUtils.h"
#include "kmComponentStreams.h"
#include "kmADOUtils.h"
#include "kmConnStrUtils.h"
#include "kmCrypt.h"
#include "kmODBCUtils.h"
#include "kmMasks.h"
#include "kmRtlCodecs.h"
#include "kmStreamText.h"

#include <QBuffer>

namespace {

// Empty values are skipped and duplicates are compared without regard to case, so the first
// spelling met stays: "Sales" followed by "SALES" leaves only "Sales".
void AddDistinct(QStringList& List, const QString& Value)
{
    if (!Value.isEmpty() && !List.contains(Value, Qt::CaseInsensitive))
        List.append(Value);
}

// Re-initialises a loaded set for its engine and driver, keeping its values: the fresh set
// gives order, flags, defaults and templates, the stored values are written back, attributes
// the fresh set lacks are appended in their stored order. The password crosses in its
// protected form, so that one that cannot be read here is kept, not replaced by an empty one.
void Reinitialize(TConnectionAttrs* Attrs)
{
    // The new set is built apart and copied back in the last step, because the old values are read
    // from Attrs until then.
    TConnectionAttrs Fresh;
    Fresh.Initialize(Attrs->DBInterface(), Attrs->DBDriver(), dntUnknown);
    QStringList Lines;
    for (int I = 0; I < Attrs->Count(); ++I) {
        const TConnectionAttr* A = Attrs->GetItem(I);
        // The password adds only its name and an equals sign, which keeps its place in the stored
        // order without passing its value through the text lines. Attributes with cprUnknown add
        // no line.
        if (A->Parameter() == cprPassword)
            Lines.append(ConnectionParameterToStr(cprPassword) + QLatin1Char('='));
        else if (A->Parameter() != cprUnknown)
            Lines.append(A->AsString());
    }
    Fresh.FillValuesFromList(Lines, true, true);
    // Copies the held text as it is, without reading or protecting it again. Either set may lack
    // the attribute; then nothing is copied.
    if (const TConnectionAttr* Stored = Attrs->AttrByParam(cprPassword))
        if (TConnectionAttr* Target = Fresh.AttrByParam(cprPassword))
            Target->SetStoredValue(Stored->StoredValue());
    Attrs->Assign(&Fresh);
}

// A received list may hold a password in the clear: as the held value of the "Password"
// attribute (a hidden "PassKey" that is no protected text) or as an item of the connection
// string. The connection string loses its password item, and the password is protected for
// this user, so that it is never held, written back or shown in the clear. False when a clear
// password could not be protected and was dropped.
bool ProtectReceivedPassword(TConnectionAttrs* A)
{
    // Collects the clear password from whichever place holds one; it stays empty when there is
    // nothing to protect.
    QString Clear;
    if (TConnectionAttr* P = A->AttrByParam(cprPassword)) {
        const QString Held = P->StoredValue();
        // Text that is already protected stays where it is; only a clear value is taken out, and
        // the attribute is emptied until the protected form is written below.
        if (!Held.isEmpty() && !IsProtectedText(Held)) {
            Clear = Held;
            P->SetStoredValue(QString());
        }
    }
    if (TConnectionAttr* C = A->AttrByParam(cprConnectionString)) {
        const QString Text = C->StoredValue();
        const QString Without = kmConnStr::WithoutPassword(Text);
        // A difference means that the string carried a password item. The shortened string is
        // stored in any case, even if the password taken from it is not used.
        if (Without != Text) {
            C->SetStoredValue(Without);
            const TConnectionAttr* P = A->AttrByParam(cprPassword);
            // The attribute wins over the connection string: the item of the string is used only
            // when the attribute held neither clear nor protected text. With a protected password
            // in the attribute and another one in the string, the one in the string is simply
            // dropped.
            if (Clear.isEmpty() && (!P || P->StoredValue().isEmpty()))
                Clear = StripDoubleQuotes(StripSingleQuotes(ExtractConnectionStringPassword(Text)));
        }
    }
    if (Clear.isEmpty())
        return true;
    // SetParamValue protects the value before holding it and may throw EProtectionError. The
    // attribute is then emptied and the caller told, so that one entry that cannot be protected
    // does not stop the loading of the others.
    try {
        A->SetParamValue(cprPassword, Clear);
    } catch (const EProtectionError&) {
        if (TConnectionAttr* P = A->AttrByParam(cprPassword))
            P->SetStoredValue(QString());
        return false;
    }
    return true;
}

} // namespace

// --- TDBConnectionInfo --------------------------------------------------------------------------

TDBConnectionInfo::TDBConnectionInfo(TCollection* Collection)
    : TCollectionItem(Collection),
      FSQLLists(new TSQLLists(ClassOf<TSQLListWrapper>(), this)),
      FConnectionAttrs(new TConnectionAttrs(ClassOf<TConnectionAttr>(), this)),
      FConnectionObjects(std::make_unique<TDbConnectionObjects>())
{
    // Must come after the member initialisers, since it works on the lists and the connection
    // objects created there.
    SetToDefaults();
}

TDBConnectionInfo::~TDBConnectionInfo() = default;

// Empties the entry but leaves the temporary password and the two transaction flags as they are.
// Both ways of assigning call this first and then set those three themselves; a new caller that
// needs them reset has to do the same.
void TDBConnectionInfo::SetToDefaults()
{
    FCreated = 0;
    FLastAccessed = 0;
    FConnectionObjects->SetConnection(nullptr);
    FConnectionObjects->SetTrans(nullptr);
    FChildConnections.clear();
    FConnectionAttrs->Clear();
    FSQLLists->Clear();
}

// DDL transactions depend on transaction support, so switching support off switches them off too.
// Switching it on again does not bring them back.
void TDBConnectionInfo::SetTransactionSupport(bool Value)
{
    if (Value == FTransactionSupport)
        return;
    FTransactionSupport = Value;
    if (!Value)
        FUseDDLTransactions = false;
}

void TDBConnectionInfo::SetSQLLists(TSQLLists* Value)
{
    FSQLLists->Assign(Value);
}

void TDBConnectionInfo::SetConnectionAttrs(TConnectionAttrs* Value)
{
    FConnectionAttrs->Assign(Value);
}

// Giving an entry a different name also makes it permanent. Setting the name it already has
// returns early and leaves the temporary mark alone.
void TDBConnectionInfo::SetName(const QString& Value)
{
    if (Value == Name())
        return;
    FConnectionAttrs->SetParamValue(cprName, Value);
    SetTemporary(false);
}

// An ADO connection string carries the login as well, so the new name is written into it too, to
// keep the attribute and the string in step.
void TDBConnectionInfo::SetUser_Name(const QString& Value)
{
    if (Value == User_Name())
        return;
    FConnectionAttrs->SetParamValue(cprUserName, Value);
    if (DBInterface() == dbtADO)
        FConnectionAttrs->SetParamValue(cprConnectionString, SetConnectionStringLogin(ConnectionString(), Value, QString(), true, false));
}

void TDBConnectionInfo::SetPassword(const QString& Value)
{
    // An unreadable stored password gives nothing to compare with, so the shortcut is skipped and
    // the new value is written even if it is empty.
    if (!PasswordUnreadable() && Value == Password())
        return;
    FConnectionAttrs->SetParamValue(cprPassword, Value);
}

void TDBConnectionInfo::SetConnectionString(const QString& Value)
{
    if (Value == ConnectionString())
        return;
    // The password moves into the protected "Password" attribute; the stored string keeps
    // everything else.
    FConnectionAttrs->SetParamValue(cprConnectionString, kmConnStr::WithoutPassword(Value));
    // The string has to be stored before this call: for ADO, SetUser_Name reads the stored string,
    // changes its login and writes it back. In the other order the new string would overwrite that
    // change. One pair of quotes of either kind around the extracted values is not part of the
    // name or password.
    SetUser_Name(StripDoubleQuotes(StripSingleQuotes(ExtractConnectionStringUserName(Value))));
    SetPassword(StripDoubleQuotes(StripSingleQuotes(ExtractConnectionStringPassword(Value))));
}

// The mark is held as text. "True" in any letter case counts, and every other value, an empty one
// included, reads as not temporary.
bool TDBConnectionInfo::Temporary() const
{
    return FConnectionAttrs->GetParamValue(cprTemporary).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void TDBConnectionInfo::SetTemporary(bool Value)
{
    FConnectionAttrs->SetParamValue(cprTemporary, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

// Accepts an entry of this model or of the older one; other sources go to the base class.
void TDBConnectionInfo::Assign(const TKMPersistent* Source)
{
    if (auto* Legacy = qobject_cast<const TkmDBInfo*>(Source)) {
        AssignLegacy(Legacy);
        return;
    }
    auto* S = qobject_cast<const TDBConnectionInfo*>(Source);
    if (!S) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Needed before the reset below, which would otherwise wipe the very values to be copied.
    if (S == this)
        return;
    SetToDefaults();
    WithinUpdate(Collection(), [&] {
        // The attributes are copied as a set rather than through SetName or SetUser_Name, so the
        // temporary mark comes from the source and is not cleared by a change of name. Child
        // connections are not copied; the reset has emptied them.
        FConnectionAttrs->Assign(S->FConnectionAttrs);
        FSQLLists->Assign(S->FSQLLists);
        FConnectionObjects->SetConnection(S->FConnectionObjects->Connection());
        FConnectionObjects->SetTrans(S->FConnectionObjects->Trans());
        FTempPassword = S->FTempPassword;
        FTransactionSupport = S->FTransactionSupport;
        FUseDDLTransactions = S->FUseDDLTransactions;
        FLastAccessed = S->FLastAccessed;
        FCreated = S->FCreated;
    });
}

// Translates an entry of the older model, whose separate properties become connection attributes.
// Text values are written only when the source has them, except for the name, which is written in
// any case.
void TDBConnectionInfo::AssignLegacy(const TkmDBInfo* S)
{
    SetToDefaults();
    WithinUpdate(Collection(), [&] {
        FSQLLists->Assign(S->SQLLists());
        FConnectionObjects->SetConnection(S->Ref());
        FConnectionObjects->SetTrans(nullptr);
        TConnectionAttrs* A = FConnectionAttrs;
        // The enumerations are stored as text, through the same conversion functions that name
        // drivers, engines and kinds elsewhere.
        A->SetParamValue(cprDbType, DBDrvToStr(S->DBDrv()));
        A->SetParamValue(cprDbEngine, DbEngineToStr(S->BaseType()));
        A->SetParamValue(cprName, S->Name());
        A->SetParamValue(cprDbKind, DbKindToStr(S->NameType()));
        // The password of an older connection string is taken over below, protected; the
        // stored string keeps everything else.
        if (!S->ConString().isEmpty())
            A->SetParamValue(cprConnectionString, kmConnStr::WithoutPassword(S->ConString()));
        // The older model has one name for both purposes: it becomes the display name of the entry
        // and also its database.
        A->SetParamValue(cprDatabase, S->Name());
        if (!S->UserID().isEmpty())
            A->SetParamValue(cprUserName, S->UserID());
        // Streams of the older model carry the password as the text that was set.
        if (!S->Password().isEmpty())
            SetPassword(S->Password());
        FTempPassword = S->TempPassword();
        // The older entry supplies no values for these fields here, so both transaction flags
        // start switched on, the entry counts as never accessed and its creation time is the
        // moment of the takeover.
        FTransactionSupport = true;
        FUseDDLTransactions = true;
        FLastAccessed = 0;
        FCreated = Now();
    });
}

// --- TDBConnectionInfoList ----------------------------------------------------------------------

TDBConnectionInfoList::TDBConnectionInfoList(TCollectionItemClass DBConnectionInfoClass, QObject* AOwner)
    : TCollection(DBConnectionInfoClass, AOwner)
{
    SetToDefaults();
}

// Sets the fields directly instead of through their setters, as the list is already empty and 60
// lies within the range that SetMaxCount allows.
void TDBConnectionInfoList::SetToDefaults()
{
    Clear();
    FKeepMaxCount = true;
    FItemIndex = -1;
    FMaxCount = 60;
    FReserved1 = 0;
    FReserved2 = 0;
    FReserved3 = 0;
    FReserved4 = 0;
    FReserved5.clear();
    FReserved6.clear();
}

// Minus one means that nothing is selected. With three entries, 7 becomes 2; in an empty list the
// upper bound is itself -1, so every value ends as -1.
void TDBConnectionInfoList::SetItemIndex(qint32 Value)
{
    FItemIndex = qBound(-1, Value, Count() - 1);
}

void TDBConnectionInfoList::SetMaxCount(qint32 Value)
{
    // Values outside the range are pulled to its nearest end rather than refused: 2 becomes 4 and
    // 1000 becomes 254.
    Value = qBound(4, Value, 254);
    if (Value == FMaxCount)
        return;
    FMaxCount = Value;
    // Lowering the limit cuts the list at its end; the selection moves to the last entry
    // when it pointed beyond it.
    while (Count() > FMaxCount)
        Delete(Count() - 1);
    if (FItemIndex > Count() - 1)
        FItemIndex = Count() - 1;
}

// Makes room after an entry was added. Unlike SetMaxCount, which cuts at the end of the list, it
// removes by age, and it does nothing while FKeepMaxCount is off.
void TDBConnectionInfoList::FreeBeyondMaxCount()
{
    if (FKeepMaxCount)
        DeleteOldestBeyond(this, FMaxCount);
}

TDBConnectionInfo* TDBConnectionInfoList::Add()
{
    return qobject_cast<TDBConnectionInfo*>(TCollection::Add());
}

// Fills an entry that is already in the list; shared by the Add and Insert overloads that take
// single values.
void TDBConnectionInfoList::FillNew(TDBConnectionInfo* E, const QString& AName, const QString& AUser_Name,
                                    const QString& APassword, const QString& AConnectionString, TDBDrv ADBDriver,
                                    TDbKind ADBKind, TDbEngine ADBInterface)
{
    TConnectionAttrs* A = E->ConnectionAttrs();
    // Comes first, because it sets up the attributes that belong to the engine and driver; the
    // calls below then put values into them.
    A->Initialize(ADBInterface, ADBDriver, dntUnknown);
    A->SetParamValue(cprName, AName);
    A->SetParamValue(cprDbKind, DbKindToStr(ADBKind));
    // Comes before the user name and password, because it replaces both with what it finds in the
    // string. The explicit arguments are applied afterwards and win: a string with user "a" and
    // AUser_Name "b" leaves "b", and an empty argument clears the name.
    E->SetConnectionString(AConnectionString);
    E->SetUser_Name(AUser_Name);
    E->SetPassword(APassword);
    E->SetTempPassword(APassword);
}

TDBConnectionInfo* TDBConnectionInfoList::Add(const QString& AName, const QString& AUser_Name,
                                              const QString& APassword, const QString& AConnectionString,
                                              TDBDrv ADBDriver, TDbKind ADBKind, TDbEngine ADBInterface)
{
    // A name is registered once through this call: an entry with the same name is removed and the
    // new one goes to the end of the list, so registering again also moves it there. Only the
    // first match is removed.
    for (int I = 0; I < Count(); ++I)
        if (SameTextIgnoringCase(GetItem(I)->Name(), AName)) {
            Delete(I);
            break;
        }
    TDBConnectionInfo* E = Add();
    // Runs with the new entry already counted: with 60 entries and a limit of 60, adding makes 61
    // and puts the list one over its limit.
    FreeBeyondMaxCount();
    FillNew(E, AName, AUser_Name, APassword, AConnectionString, ADBDriver, ADBKind, ADBInterface);
    return E;
}

TDBConnectionInfo* TDBConnectionInfoList::Add(const TConnectionAttrs* AConnectionAttrs)
{
    const QString Name = AConnectionAttrs ? AConnectionAttrs->Name() : QString();
    // Attributes without a name replace nothing, so several unnamed entries can stand side by
    // side. A null argument adds an empty entry.
    if (!Name.isEmpty())
        for (int I = 0; I < Count(); ++I)
            if (SameTextIgnoringCase(GetItem(I)->Name(), Name)) {
                Delete(I);
                break;
            }
    TDBConnectionInfo* E = Add();
    FreeBeyondMaxCount();
    if (AConnectionAttrs)
        E->ConnectionAttrs()->Assign(AConnectionAttrs);
    return E;
}

TDBConnectionInfo* TDBConnectionInfoList::Insert(int Index)
{
    return qobject_cast<TDBConnectionInfo*>(TCollection::Insert(Index));
}

TDBConnectionInfo* TDBConnectionInfoList::Insert(int Index, const QString& ADescription, const QString& AUser_Name,
                                                 const QString& APassword, const QString& AConnectionString,
                                                 TDBDrv ADBDriver, TDbKind ADBKind, TDbEngine ADBInterface)
{
    // A position at or past the end is treated as adding, with its replacement of the same name
    // and its limit. An insertion inside the list does neither, so it can create a second entry of
    // the same name or exceed FMaxCount.
    if (Index >= Count())
        return Add(ADescription, AUser_Name, APassword, AConnectionString, ADBDriver, ADBKind, ADBInterface);
    // Brings every negative position to -1 before it reaches the collection.
    TDBConnectionInfo* E = Insert(qMax(Index, -1));
    FillNew(E, ADescription, AUser_Name, APassword, AConnectionString, ADBDriver, ADBKind, ADBInterface);
    return E;
}

TDBConnectionInfo* TDBConnectionInfoList::Insert(int Index, const TConnectionAttrs* AConnectionAttrs)
{
    // The same split as in the other overload: adding replaces an entry of the same name and
    // applies the limit, inserting inside the list does not.
    if (Index >= Count())
        return Add(AConnectionAttrs);
    TDBConnectionInfo* E = Insert(qMax(Index, -1));
    if (AConnectionAttrs)
        E->ConnectionAttrs()->Assign(AConnectionAttrs);
    return E;
}

QString TDBConnectionInfoList::GetBaseDescr(TDBDrv ADrv)
{
    return CapitalizeWords(DBDrvToStr(ADrv));
}

// Tries numbers from 1 upwards until a name is free, ignoring case. With "Db001" and "DB002" in
// the list, the base "Db" gives "Db003". Three digits are a minimum width, so 1000 gives "Db1000".
// The loop ends because the list is finite.
QString TDBConnectionInfoList::GetUniqueDescr(TDBDrv ADrv, const QString& BaseDescr) const
{
    // A base given by the caller wins; otherwise the driver name is used, or "Db" when the driver
    // is unknown.
    const QString Base = !BaseDescr.isEmpty() ? BaseDescr : (ADrv == ddUnknown ? QStringLiteral("Db") : GetBaseDescr(ADrv));
    for (qint64 N = 1;; ++N) {
        const QString Candidate = Base + QString::number(N).rightJustified(3, QLatin1Char('0'));
        bool Taken = false;
        for (int I = 0; I < Count() && !Taken; ++I)
            Taken = SameTextIgnoringCase(GetItem(I)->Name(), Candidate);
        if (!Taken)
            return Candidate;
    }
}

void TDBConnectionInfoList::SwapItems(int Index1, int Index2)
{
    SwapCollectionItems(this, Index1, Index2);
}

void TDBConnectionInfoList::MoveItem(int Index1, int Index2)
{
    // The limit is suspended during the move, so that no step of it can trim the list through
    // FreeBeyondMaxCount. The old setting is restored on both ways out, also when the move throws.
    const bool Keep = FKeepMaxCount;
    FKeepMaxCount = false;
    try {
        MoveCollectionItem(this, Index1, Index2);
    } catch (...) {
        FKeepMaxCount = Keep;
        throw;
    }
    FKeepMaxCount = Keep;
}

// Goes through SetPassword, which also overwrites passwords that cannot be read here.
void TDBConnectionInfoList::ClearPasswords()
{
    for (int I = 0; I < Count(); ++I)
        GetItem(I)->SetPassword(QString());
}

// Searches from the end, so among entries with the same name the last one is found.
int TDBConnectionInfoList::IndexOfName(const QString& aName) const
{
    for (int I = Count() - 1; I >= 0; --I)
        if (SameTextIgnoringCase(GetItem(I)->Name(), aName))
            return I;
    return -1;
}

// Compares names, not objects: a copy or an entry of another list finds the entry here that bears
// its name. Null gives -1.
int TDBConnectionInfoList::IndexOf(const TDBConnectionInfo* DBInfo) const
{
    return DBInfo ? IndexOfName(DBInfo->Name()) : -1;
}

void TDBConnectionInfoList::GetAliasList(QStringList& List, bool IsDescending, QList<qint32>* Indexes) const
{
    List.clear();
    if (Indexes)
        Indexes->clear();
    for (int K = 0; K < Count(); ++K) {
        // With three entries in descending order, K = 0, 1, 2 gives the positions 2, 1, 0. Names
        // are not made distinct here, so that each name and the entry in Indexes at the same place
        // belong together.
        const int I = IsDescending ? Count() - 1 - K : K;
        List.append(GetItem(I)->Name());
        if (Indexes)
            Indexes->append(I);
    }
}

// Gathers the distinct values of one attribute over all entries, in list order; entries without a
// value add nothing.
void TDBConnectionInfoList::GetParamList(TConnectionParameter Parameter, QStringList& List) const
{
    List.clear();
    for (int I = 0; I < Count(); ++I)
        AddDistinct(List, GetItem(I)->ConnectionAttrs()->GetParamValue(Parameter));
}

void TDBConnectionInfoList::GetParamList(TDBDrv DbDriver, TConnectionParameter Parameter, QStringList& List) const
{
    List.clear();
    for (int I = 0; I < Count(); ++I)
        if (GetItem(I)->DBDriver() == DbDriver)
            AddDistinct(List, GetItem(I)->ConnectionAttrs()->GetParamValue(Parameter));
}

void TDBConnectionInfoList::GetFolderList(QStringList& List) const
{
    List.clear();
    for (int I = 0; I < Count(); ++I)
        if (GetItem(I)->DBKind() == dntFolder)
            AddDistinct(List, GetItem(I)->DBName());
}

// An empty mask lets every file entry through. With Append the names already in List stay and also
// count when duplicates are looked for.
void TDBConnectionInfoList::GetFileList(const QString& FileMask, bool Append, QStringList& List) const
{
    if (!Append)
        List.clear();
    // Mask and name are both lowered, which makes the match ignore case; the name is added in its
    // own spelling.
    const QString Mask = FileMask.toLower();
    for (int I = 0; I < Count(); ++I) {
        const TDBConnectionInfo* E = GetItem(I);
        if (E->DBKind() != dntFile)
            continue;
        const QString Db = E->DBName();
        if (Mask.isEmpty() || MatchesWildcard(Db.toLower(), Mask))
            AddDistinct(List, Db);
    }
}

void TDBConnectionInfoList::GetFileList(TDBDrv DbDriver, QStringList& List) const
{
    List.clear();
    for (int I = 0; I < Count(); ++I)
        if (GetItem(I)->DBKind() == dntFile && GetItem(I)->DBDriver() == DbDriver)
            AddDistinct(List, GetItem(I)->DBName());
}

void TDBConnectionInfoList::GetFileList(TDbEngine Dbe, QStringList& List) const
{
    List.clear();
    for (int I = 0; I < Count(); ++I)
        if (GetItem(I)->DBKind() == dntFile && GetItem(I)->DBInterface() == Dbe)
            AddDistinct(List, GetItem(I)->DBName());
}

// Lists by name the entries whose stored password cannot be read here, so that a caller can ask
// for it again; the stored text itself is left alone.
QStringList TDBConnectionInfoList::UnreadablePasswords() const
{
    QStringList Names;
    for (int I = 0; I < Count(); ++I)
        if (GetItem(I)->PasswordUnreadable())
            Names.append(GetItem(I)->Name());
    return Names;
}

// Copies a list of this model or takes over one of the older model; anything else goes to the base
// class.
void TDBConnectionInfoList::Assign(const TKMPersistent* Source)
{
    if (Source == this)
        return;
    auto* S = qobject_cast<const TDBConnectionInfoList*>(Source);
    auto* Legacy = qobject_cast<const TkmDBInfoList*>(Source);
    if (!S && !Legacy) {
        TCollection::Assign(Source);
        return;
    }
    WithinUpdate(this, [&] {
        SetToDefaults();
        if (S) {
            AssignListFields(S);
            // Uses the plain Add, which neither replaces entries of the same name nor applies the
            // limit, so the copy has as many entries as the source, in the same order.
            for (int I = 0; I < S->Count(); ++I)
                Add()->Assign(S->GetItem(I));
            return;
        }
        FMaxCount = Legacy->MaxCount();
        for (int I = 0; I < Legacy->Count(); ++I) {
            const TkmDBInfo* Old = Legacy->GetItem(I);
            // Looks through the entries taken over so far, so of several older entries with the
            // same name, ignoring case, only the first is kept.
            if (IndexOfName(Old->Name()) < 0)
                Add()->Assign(Old);
        }
    });
}

// Leaves out FItemIndex: both callers reset the list first, so afterwards nothing is selected.
void TDBConnectionInfoList::AssignListFields(const TDBConnectionInfoList* S)
{
    FKeepMaxCount = S->FKeepMaxCount;
    FMaxCount = S->FMaxCount;
    FReserved1 = S->FReserved1;
    FReserved2 = S->FReserved2;
    FReserved3 = S->FReserved3;
    FReserved4 = S->FReserved4;
    FReserved5 = S->FReserved5;
    FReserved6 = S->FReserved6;
}

void TDBConnectionInfoList::TakeOverRead(TDBConnectionInfoList& Read)
{
    // Entries can change lists only if both hold the same item class; otherwise they are copied.
    if (ItemClass() != Read.ItemClass()) {
        Assign(&Read);
        return;
    }
    WithinUpdate(this, [&] {
        SetToDefaults();
        AssignListFields(&Read);
        // Each turn takes the first entry out of Read, by deleting it or by moving it to this
        // list, so the loop ends and the order is kept. A branch that left the entry in place
        // would loop forever.
        while (Read.Count() > 0) {
            TDBConnectionInfo* E = Read.GetItem(0);
            // An entry with SQL histories is copied as Assign copies it, so that its histories
            // hold exactly what a copy of them holds.
            if (E->SQLLists()->Count() > 0) {
                Add()->Assign(E);
                delete E;
                continue;
            }
            // Any other entry as read equals its copy, except for the attributes' Modified flag,
            // which reading sets and copying does not.
            E->SetCollection(this);
            E->ConnectionAttrs()->SetModified(false);
        }
    });
}

void TDBConnectionInfoList::SaveToStream(QIODevice& S, bool AsText)
{
    // Puts the passwords of all entries into the form meant for the stream. This changes the live
    // entries, so it has to be undone on every way out of the writing below.
    for (int I = 0; I < Count(); ++I)
        GetItem(I)->ConnectionAttrs()->PreparePasswordForSerializing();
    auto Unprepare = [this] {
        for (int I = 0; I < Count(); ++I)
            GetItem(I)->ConnectionAttrs()->UnPreparePasswordForSerializing();
    };
    try {
        TDBConnectionListWrapper Wrapper;
        Wrapper.SetDBConnectionInfoList(this);
        if (AsText) {
            const QByteArray Text = ComponentToDfmText(&Wrapper).toUtf8();
            // A short write counts as a failure just like an error result, so that a cut-off text
            // is not taken for a saved list.
            if (S.write(Text) != Text.size())
                throw EWriteError(QStringLiteral("Stream write error"));
        } else
            WriteComponent(S, &Wrapper);
    } catch (...) {
        Unprepare();
        throw;
    }
    Unprepare();
}

void TDBConnectionInfoList::SaveToFile(const QString& FileName, bool AsText)
{
    SaveStreamToFile(FileName, [&](QIODevice& D) { SaveToStream(D, AsText); });
}

void TDBConnectionInfoList::LoadFromStream(QIODevice& S)
{
    TDBConnectionListWrapper Wrapper;
    // Reading goes into a separate list, so a stream that fails halfway raises its exception
    // before the present entries are touched.
    TDBConnectionInfoList Read;
    Wrapper.SetDBConnectionInfoList(&Read);
    // "TPF0" is the signature of a binary component stream; everything else is read as text.
    // Peeking leaves the four bytes in the stream for the reader.
    if (S.peek(4) == "TPF0")
        ReadComponent(S, &Wrapper);
    else
        DfmTextToComponent(ReadTextFromBytes(S.readAll()), &Wrapper);
    TakeOverRead(Read);
    // Holds the result of the latest load only: the names of entries that lost a clear password
    // because it could not be protected.
    FDroppedPasswords.clear();
    for (int I = 0; I < Count(); ++I) {
        TDBConnectionInfo* E = GetItem(I);
        TConnectionAttrs* A = E->ConnectionAttrs();
        // The order of these steps matters. The password is first brought back from its stream
        // form, then protected if it arrived in the clear, and only then may Reinitialize run,
        // since it carries the held text across unchanged.
        A->PreparePasswordAfterDeSerializing();
        A->UnPreparePasswordForSerializing();
        if (!ProtectReceivedPassword(A))
            FDroppedPasswords.append(E->Name());
        E->SetTempPassword(E->Password());
        // Without a known engine and driver there is no set to rebuild from, so the attributes
        // stay as they were read.
        if (E->DBInterface() != dbtUnknown && E->DBDriver() != ddUnknown)
            Reinitialize(A);
    }
}

void TDBConnectionInfoList::LoadFromFile(const QString& FileName)
{
    LoadStreamFromFile(FileName, [this](QIODevice& D) { LoadFromStream(D); });
}

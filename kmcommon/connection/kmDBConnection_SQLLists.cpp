// SQL history lists of the registered databases.
#include "kmDBConnection.h"

#include "kmComponentStreams.h"

// --- TSQL ---------------------------------------------------------------------------------------

void TSQL::Assign(const TKMPersistent* Source)
{
    // Statements of both models copy through TSQLHistoryItem, the base they share, which is what
    // makes the cast valid.
    if (qobject_cast<const TSQL*>(Source) || qobject_cast<const TkmSQL*>(Source)) {
        CopyStatement(static_cast<const TSQLHistoryItem*>(Source));
        return;
    }
    TSQLHistoryItem::Assign(Source);
}

// --- TSQLList -----------------------------------------------------------------------------------

TSQLList::TSQLList(TCollectionItemClass SQLClass, QObject* AOwner) : TSQLHistoryList(SQLClass, AOwner)
{
    // Every new list starts by recording an empty statement, with 8 as the maximum.
    Add(QString(), 8);
}

TSQL* TSQLList::Add()
{
    return qobject_cast<TSQL*>(TCollection::Add());
}

TSQL* TSQLList::Add(const QString& AText, qint32 AMax)
{
    return qobject_cast<TSQL*>(RecordStatement(AText, AMax));
}

// Copies from a list of this model or of the older one; other sources go to the base class.
void TSQLList::Assign(const TKMPersistent* Source)
{
    if (auto* S = qobject_cast<const TSQLList*>(Source)) {
        CopyHistory(S);
        // Set after the copying, so that the flag of the source is the one that stays.
        SetModified(S->Modified());
        FTag = S->FTag;
        return;
    }
    if (auto* L = qobject_cast<const TkmSQLList*>(Source)) {
        CopyHistory(L);
        // In the older model the tag belongs to the wrapper around the list. A list without such a
        // parent leaves FTag unchanged.
        if (auto* Owner = qobject_cast<const TkmSQLListWrapper*>(L->parent()))
            FTag = Owner->Tag();
        return;
    }
    TSQLHistoryList::Assign(Source);
}

// The list is written as the content of a TkmListWrapper, and LoadFromStream reads it through the
// same class; the two have to stay in step.
void TSQLList::SaveToStream(QIODevice& S)
{
    TkmListWrapper Wrapper;
    Wrapper.SetSQLList(this);
    WriteComponent(S, &Wrapper);
}

void TSQLList::SaveToFile(const QString& FileName)
{
    SaveStreamToFile(FileName, [this](QIODevice& D) { SaveToStream(D); });
}

void TSQLList::LoadFromStream(QIODevice& S)
{
    TkmListWrapper Wrapper;
    // Receives the stream, so a failed read leaves the present history as it was.
    TSQLList Read;
    Wrapper.SetSQLList(&Read);
    ReadComponent(S, &Wrapper);
    Assign(&Read);
}

void TSQLList::LoadFromFile(const QString& FileName)
{
    LoadStreamFromFile(FileName, [this](QIODevice& D) { LoadFromStream(D); });
}

// --- TSQLListWrapper, TSQLLists -----------------------------------------------------------------

TSQLListWrapper::TSQLListWrapper(TCollection* Collection)
    : TCollectionItem(Collection), FSQLList(new TSQLList(ClassOf<TSQL>(), this))
{
}

void TSQLListWrapper::Assign(const TKMPersistent* Source)
{
    auto* S = qobject_cast<const TSQLListWrapper*>(Source);
    if (!S) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Copies the content into the list that this wrapper already owns, so pointers to that list
    // stay valid.
    WithinUpdate(Collection(), [&] { FSQLList->Assign(S->FSQLList); });
}

TSQLLists::TSQLLists(TCollectionItemClass SQLListClass, QObject* AOwner) : TCollection(SQLListClass, AOwner)
{
}

TSQLListWrapper* TSQLLists::Add()
{
    return qobject_cast<TSQLListWrapper*>(TCollection::Add());
}

TSQLListWrapper* TSQLLists::Add(const TSQLList* SQLList, qint32 Tag)
{
    TSQLListWrapper* W = Add();
    W->SQLList()->Assign(SQLList);
    // Comes after the assignment, which brings the tag of the source list along and would
    // overwrite the one given here.
    W->SQLList()->SetTag(Tag);
    return W;
}

void TSQLLists::Assign(const TKMPersistent* Source)
{
    // Assigning a collection to itself must stop here, because clearing it below would destroy the
    // source.
    if (Source == this)
        return;
    auto* Lists = qobject_cast<const TSQLLists*>(Source);
    auto* Legacy = qobject_cast<const TkmSQLLists*>(Source);
    if (!Lists && !Legacy) {
        TCollection::Assign(Source);
        return;
    }
    WithinUpdate(this, [&] {
        Clear();
        if (Lists) {
            for (int I = 0; I < Lists->Count(); ++I) {
                const TSQLList* L = Lists->GetItem(I)->SQLList();
                // The tag is passed on explicitly, since Add sets whatever tag it is given.
                Add(L, L->Tag());
            }
            return;
        }
        for (int I = 0; I < Legacy->Count(); ++I) {
            const TkmSQLListWrapper* Old = Legacy->GetItem(I);
            TSQLList* L = Add()->SQLList();
            L->Assign(Old->SQLList());
            // File name and tag sit on the wrapper in the older model and on the list itself here,
            // so they are carried over one by one after the statements.
            L->SetFileName(Old->FileName());
            L->SetTag(Old->Tag());
        }
    });
}

/*
 * Implements the base classes of streamable objects and a process-wide registry that finds a class
 * by name. Ownership is kept twice, in the owner's own list and as the QObject parent, and the
 * insert and remove methods change both together; deleting a component or an item also takes it
 * out of its owner. Components are indexed by case-folded name as well, which renaming and
 * insertion keep unique within one owner. Collections report additions and removals through Notify
 * and changes through Update, which is held back between BeginUpdate and EndUpdate.
 */
#include "kmClasses.h"

#include "kmFiler.h"
#include "kmTypInfo.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

// ---------------------------------------------------------------------------------------------
// Class registry

namespace {

struct TClassRegistry {
    QMutex Lock;
    // Lower-cased class name -> the classes of that name in any letter case, in the order
    // they were registered.
    QHash<QString, QList<TPersistentClass>> Classes;
};

// A function static is built on the first call, so classes can be registered from the static
// initializers of other source files, whatever order those run in.
TClassRegistry& Registry()
{
    static TClassRegistry R;
    return R;
}

// Moves Item to Index (kept in range); true when it moved.
template <class T>
bool MoveInList(QList<T*>& List, T* Item, int Index)
{
    const qsizetype Cur = List.indexOf(Item);
    const qsizetype Target = qBound(qsizetype(0), qsizetype(Index), List.size() - 1);
    if (Cur < 0 || Cur == Target)
        return false;
    List.move(Cur, Target);
    return true;
}

} // namespace

void RegisterClass(TPersistentClass AClass)
{
    if (!AClass || !AClass->MetaObject)
        return;
    TClassRegistry& R = Registry();
    QMutexLocker Locker(&R.Lock);
    const QString Name = AClass->ClassName();
    // Names that differ only in letter case share one list and may coexist. Registering the same
    // class again is ignored, while a different class with exactly the same name throws.
    QList<TPersistentClass>& Same = R.Classes[Name.toLower()];
    for (TPersistentClass C : Same) {
        if (C == AClass || C->MetaObject == AClass->MetaObject)
            return;
        if (C->ClassName() == Name)
            throw EFilerError(QStringLiteral("A class named %1 already exists").arg(Name));
    }
    Same.append(AClass);
}

void UnRegisterClass(TPersistentClass AClass)
{
    if (!AClass || !AClass->MetaObject)
        return;
    TClassRegistry& R = Registry();
    QMutexLocker Locker(&R.Lock);
    const QString Key = AClass->ClassName().toLower();
    auto It = R.Classes.find(Key);
    if (It == R.Classes.end())
        return;
    It->removeIf([AClass](TPersistentClass C) { return C->MetaObject == AClass->MetaObject; });
    if (It->isEmpty())
        R.Classes.erase(It);
}

// An exact match wins whatever the sensitivity. Without one, a case-insensitive search returns the
// class registered first under that name: after TFoo and TFOO, asking for "tfoo" gives TFoo.
TPersistentClass GetClass(const QString& ClassName, Qt::CaseSensitivity Sensitivity)
{
    TClassRegistry& R = Registry();
    QMutexLocker Locker(&R.Lock);
    auto It = R.Classes.constFind(ClassName.toLower());
    if (It == R.Classes.cend())
        return nullptr;
    for (TPersistentClass C : *It)
        if (C->ClassName() == ClassName)
            return C;
    if (Sensitivity == Qt::CaseInsensitive && !It->isEmpty())
        return It->first();
    return nullptr;
}

TPersistentClass FindClass(const QString& ClassName, Qt::CaseSensitivity Sensitivity)
{
    TPersistentClass C = GetClass(ClassName, Sensitivity);
    if (!C)
        throw EClassNotFound(ClassName);
    return C;
}

// ---------------------------------------------------------------------------------------------
// TKMPersistent

TKMPersistent::TKMPersistent(QObject* Parent) : QObject(Parent) {}

TKMPersistent::~TKMPersistent() = default;

// The source gets the chance to copy itself into this object. A class takes part by overriding
// either Assign on the target side, as TCollection does, or AssignTo on the source side; when
// neither handles the pair, the base AssignTo throws.
void TKMPersistent::Assign(const TKMPersistent* Source)
{
    if (Source)
        Source->AssignTo(this);
    else
        throw EAssignError(QStringLiteral("Cannot assign a nil to a %1").arg(ClassName()));
}

void TKMPersistent::AssignTo(TKMPersistent* Dest) const
{
    throw EAssignError(QStringLiteral("Cannot assign a %1 to a %2")
                           .arg(ClassName(), Dest ? Dest->ClassName() : QStringLiteral("nil")));
}

void TKMPersistent::DefineProperties(TFiler& Filer)
{
    Q_UNUSED(Filer);
}

QString TKMPersistent::GetNamePath() const
{
    return ClassName();
}

TKMPersistent* TKMPersistent::GetOwner() const
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TKMComponent

bool IsValidComponentName(const QString& Name)
{
    if (Name.isEmpty())
        return false;
    for (qsizetype I = 0; I < Name.size(); ++I) {
        const QChar C = Name.at(I);
        const bool Ok = C == QLatin1Char('_') || C.isLetter() || (I > 0 && C.isDigit());
        if (!Ok)
            return false;
    }
    return true;
}

// Only a TKMComponent owner lists the new component. Any other QObject merely becomes its Qt
// parent, so FOwner stays unset and ComponentIndex gives -1.
TKMComponent::TKMComponent(QObject* AOwner) : TKMPersistent(nullptr)
{
    if (auto* OwnerComponent = qobject_cast<TKMComponent*>(AOwner))
        OwnerComponent->InsertComponent(this);
    else if (AOwner)
        setParent(AOwner);
}

TKMComponent::~TKMComponent()
{
    FComponentState |= csDestroying;
    // The children must go while this object's lists still exist. Left to the QObject destructor,
    // they would call RemoveComponent on an owner whose members are already destroyed.
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TKMComponent::SetName(const QString& NewName)
{
    if (NewName == FName)
        return;
    if (!NewName.isEmpty() && !IsValidComponentName(NewName))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(NewName));
    if (FOwner) {
        // Checked before anything changes, so a clash leaves the old name and index intact. The
        // old key is removed before the new one is added because both can fold to the same key:
        // for "Edit1" to "EDIT1" the reverse order would delete the fresh entry.
        FOwner->ValidateRename(this, FName, NewName);
        if (!FName.isEmpty())
            FOwner->FComponentNames.remove(FName.toCaseFolded());
        if (!NewName.isEmpty())
            FOwner->FComponentNames.insert(NewName.toCaseFolded(), this);
    }
    FName = NewName;
    setObjectName(NewName);
}

void TKMComponent::ValidateRename(TKMComponent* AComponent, const QString& CurName, const QString& NewName)
{
    Q_UNUSED(CurName);
    if (NewName.isEmpty())
        return;
    TKMComponent* Other = FindComponent(NewName);
    if (Other && Other != AComponent)
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(NewName));
}

TKMComponent* TKMComponent::Components(int Index) const
{
    if (Index < 0 || Index >= FComponents.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FComponents.at(Index);
}

int TKMComponent::ComponentIndex() const
{
    return FOwner ? int(FOwner->FComponents.indexOf(const_cast<TKMComponent*>(this))) : -1;
}

void TKMComponent::SetComponentIndex(int Value)
{
    if (FOwner)
        MoveInList(FOwner->FComponents, this, Value);
}

TKMComponent* TKMComponent::FindComponent(const QString& AName) const
{
    if (AName.isEmpty())
        return nullptr;
    return FComponentNames.value(AName.toCaseFolded(), nullptr);
}

void TKMComponent::InsertComponent(TKMComponent* AComponent)
{
    if (!AComponent || AComponent->FOwner == this)
        return;
    // The name check comes before the component leaves its old owner, so a clash throws with the
    // old ownership unchanged.
    ValidateRename(AComponent, QString(), AComponent->FName);
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.append(AComponent);
    if (!AComponent->FName.isEmpty())
        FComponentNames.insert(AComponent->FName.toCaseFolded(), AComponent);
    AComponent->FOwner = this;
    AComponent->setParent(this);
}

void TKMComponent::RemoveComponent(TKMComponent* AComponent)
{
    if (!AComponent || AComponent->FOwner != this)
        return;
    // Owners free their components from the last one, so search from the end.
    const qsizetype Index = FComponents.lastIndexOf(AComponent);
    if (Index >= 0)
        FComponents.removeAt(Index);
    if (!AComponent->FName.isEmpty())
        FComponentNames.remove(AComponent->FName.toCaseFolded());
    AComponent->FOwner = nullptr;
    AComponent->setParent(nullptr);
}

// Frees in reverse order and looks at the list afresh each time, so a component's destructor may
// free its siblings as well.
void TKMComponent::DestroyComponents()
{
    // Each destructor removes its component from the list.
    while (!FComponents.isEmpty())
        delete FComponents.last();
}

void TKMComponent::SetDesigning(bool Value, bool SetChildren)
{
    FComponentState.setFlag(csDesigning, Value);
    if (SetChildren)
        for (TKMComponent* C : FComponents)
            C->SetDesigning(Value, true);
}

void TKMComponent::GetChildren(const std::function<void(TKMComponent*)>& Proc, TKMComponent* Root)
{
    Q_UNUSED(Root);
    // A copy: Proc may not change the list, but a copy keeps the loop safe if it does.
    const QList<TKMComponent*> List = FComponents;
    for (TKMComponent* C : List)
        if (!C->IsSubComponent())
            Proc(C);
}

TKMComponent* TKMComponent::GetChildOwner()
{
    return this;
}

void TKMComponent::SetParentComponent(TKMComponent* Value)
{
    Q_UNUSED(Value);
}

void TKMComponent::ReadState(TReader& Reader)
{
    Reader.ReadData(this);
}

void TKMComponent::Loaded()
{
    FComponentState &= ~TComponentState(csLoading);
}

QString TKMComponent::GetNamePath() const
{
    return FName;
}

// ---------------------------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TCollectionItemClass AItemClass, QObject* AOwner)
    : TKMPersistent(AOwner), FItemClass(AItemClass)
{
    if (!FItemClass || !FItemClass->InheritsFrom(&TCollectionItem::staticMetaObject))
        throw EStreamError(QStringLiteral("A collection needs a collection item class"));
}

TCollection::~TCollection()
{
    // Items leave the collection without notifications while it is destroyed. They are
    // detached first and freed as the collection's children, which frees large collections in
    // linear time (one by one, each removal searches both lists).
    FUpdateCount = 1;
    // With FCollection cleared, the item destructors skip RemoveItem. They run from the QObject
    // destructor, when FItems is already gone.
    for (TCollectionItem* Item : std::as_const(FItems))
        Item->FCollection = nullptr;
    FItems.clear();
}

TCollectionItem* TCollection::Add()
{
    TKMPersistent* Created = FItemClass->Create ? FItemClass->Create(this) : nullptr;
    auto* Item = qobject_cast<TCollectionItem*>(Created);
    if (!Item) {
        delete Created;
        throw EStreamError(QStringLiteral("Cannot create an item of class %1").arg(FItemClass->ClassName()));
    }
    if (Item->FCollection != this)
        Item->SetCollection(this);
    return Item;
}

TCollectionItem* TCollection::Insert(int Index)
{
    TCollectionItem* Item = Add();
    // The item is appended first and then moved, so outside an update block Update may run twice.
    // An index out of range is clamped instead of throwing.
    Item->SetIndex(Index);
    return Item;
}

void TCollection::Delete(int Index)
{
    delete Items(Index);
}

void TCollection::Clear()
{
    if (FItems.isEmpty())
        return;
    BeginUpdate();
    try {
        // From the first item: each removal looks the item up from the front of the item list
        // and of the children, so this frees large collections in linear time.
        while (!FItems.isEmpty())
            delete FItems.first();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::BeginUpdate()
{
    ++FUpdateCount;
}

void TCollection::EndUpdate()
{
    // Blocks nest: after two BeginUpdate calls only the second EndUpdate reports the change. A
    // surplus call is ignored, since the count does not go below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

TCollectionItem* TCollection::Items(int Index) const
{
    if (Index < 0 || Index >= FItems.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems.at(Index);
}

void TCollection::SetItems(int Index, const TCollectionItem* Value)
{
    Items(Index)->Assign(Value);
}

TCollectionItem* TCollection::FindItemID(int ID) const
{
    for (TCollectionItem* Item : FItems)
        if (Item->FID == ID)
            return Item;
    return nullptr;
}

void TCollection::Assign(const TKMPersistent* Source)
{
    auto* Other = qobject_cast<const TCollection*>(Source);
    if (!Other) {
        TKMPersistent::Assign(Source);
        return;
    }
    if (Other == this)
        return;
    BeginUpdate();
    try {
        Clear();
        // Add creates items of this collection's class with new IDs, and the contents are copied
        // by the item's Assign. If a copy throws, the old items are gone and the ones added so far
        // remain.
        for (TCollectionItem* Item : Other->FItems)
            Add()->Assign(Item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TKMPersistent* TCollection::GetOwner() const
{
    return qobject_cast<TKMPersistent*>(parent());
}

QString TCollection::GetNamePath() const
{
    TKMPersistent* Owner = GetOwner();
    if (!Owner)
        return ClassName();
    // Owner path "Grid1" and a property "Columns" give "Grid1.Columns", and an item of it then
    // "Grid1.Columns[2]". The property is found by reading the published object properties in turn
    // and comparing pointers, which runs their getters.
    const QString OwnerPath = Owner->GetNamePath();
    // The name of the owner's published property that holds this collection.
    for (const TKMPropInfo* Info : GetPropList(Owner)) {
        if (Info->Kind != TKMPropKind::Object)
            continue;
        if (Info->Property.read(Owner).value<QObject*>() == this)
            return OwnerPath.isEmpty() ? Info->Name : OwnerPath + QLatin1Char('.') + Info->Name;
    }
    return OwnerPath.isEmpty() ? ClassName() : OwnerPath;
}

void TCollection::Update(TCollectionItem* Item)
{
    Q_UNUSED(Item);
}

void TCollection::Notify(TCollectionItem* Item, TCollectionNotification Action)
{
    Q_UNUSED(Item);
    Q_UNUSED(Action);
}

void TCollection::Changed()
{
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item)
{
    FItems.append(Item);
    Item->FCollection = this;
    // IDs count up and are not handed out again after a removal, so an ID stays with its item
    // while its index may change. An item moved to another collection gets a new ID there.
    Item->FID = FNextID++;
    Item->setParent(this);
    // The item is fully linked by now, so Notify can use its Index. When the call comes from the
    // TCollectionItem constructor, the derived part of the item does not exist yet.
    Notify(Item, TCollectionNotification::cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item, TCollectionNotification Action)
{
    // Notify comes first, while the item still has its collection and index. For cnDeleting the
    // call comes from the base destructor, so the derived part of the item is already destroyed.
    Notify(Item, Action);
    FItems.removeOne(Item);
    Item->FCollection = nullptr;
    Item->setParent(nullptr);
    Changed();
}

// ---------------------------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* ACollection) : TKMPersistent(nullptr)
{
    SetCollection(ACollection);
}

TCollectionItem::~TCollectionItem()
{
    if (FCollection)
        FCollection->RemoveItem(this, TCollectionNotification::cnDeleting);
}

void TCollectionItem::SetCollection(TCollection* Value)
{
    if (Value == FCollection)
        return;
    // An item belongs to at most one collection, so it leaves the old one before it joins the new.
    // A null Value leaves it without an owner.
    if (FCollection)
        FCollection->RemoveItem(this, TCollectionNotification::cnExtracting);
    if (Value)
        Value->InsertItem(this);
}

int TCollectionItem::Index() const
{
    return FCollection ? int(FCollection->FItems.indexOf(const_cast<TCollectionItem*>(this))) : -1;
}

void TCollectionItem::SetIndex(int Value)
{
    if (FCollection && MoveInList(FCollection->FItems, this, Value))
        Changed(true);
}

QString TCollectionItem::GetDisplayName() const
{
    return ClassName();
}

TKMPersistent* TCollectionItem::GetOwner() const
{
    return FCollection;
}

QString TCollectionItem::GetNamePath() const
{
    if (!FCollection)
        return ClassName();
    return QStringLiteral("%1[%2]").arg(FCollection->GetNamePath()).arg(Index());
}

void TCollectionItem::Changed(bool AllItems)
{
    // A null item stands for a change of the whole collection. During an update block the call is
    // dropped, and the closing EndUpdate reports the whole collection instead of this item.
    if (FCollection && FCollection->FUpdateCount == 0)
        FCollection->Update(AllItems ? nullptr : this);
}

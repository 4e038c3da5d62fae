#pragma once
// Streamable objects: the base classes that every persisted object of the program derives
// from, the class registry that creates objects from the class names in a stream, and the
// macros that declare how a property is stored.
//
// Declaring a streamable class
// ----------------------------
// A streamable class derives from TKMPersistent (plain objects such as fonts or options),
// TKMComponent (named objects with an owner) or TCollectionItem (items of a TCollection), lives
// at global scope (its C++ class name is its name in a stream) and publishes what it stores as
// Q_PROPERTYs. Properties are written in declaration order, base class properties first:
//
//   class TKMLabelSample : public TKMComponent {
//       Q_OBJECT
//       Q_PROPERTY(qint32 Left READ Left WRITE SetLeft)          // ordinal without default:
//                                                                // always written
//       Q_PROPERTY(TKMAlign Align READ Align WRITE SetAlign)       // enumeration (Q_ENUM/_NS)
//       KM_DEFAULT(Align, taLeft)                                 // not written while taLeft
//       Q_PROPERTY(TKMStyles Style READ Style WRITE SetStyle)     // set (Q_FLAG/Q_FLAG_NS)
//       KM_DEFAULT(Style, [])
//       Q_PROPERTY(QString Caption READ Caption WRITE SetCaption) // skipped when empty
//       Q_PROPERTY(float Width READ Width WRITE SetWidth)         // Single: skipped when 0
//       Q_PROPERTY(double Created READ Created WRITE SetCreated)  // a TDateTime
//       KM_DATETIME(Created)
//       Q_PROPERTY(TKMFontSample* Font READ Font)                 // nested: "Font.Size = 10"
//       Q_PROPERTY(TCollection* Columns READ Columns)             // "Columns = < item ... end >"
//       Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)   // "Lines.Strings = ( ... )"
//       Q_PROPERTY(TKMComponent* Buddy READ Buddy WRITE SetBuddy) // a reference, by name
//       Q_PROPERTY(qint32 Cache READ Cache WRITE SetCache STORED false)  // never written
//       Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
//       KM_STORED(Hint, IsHintStored)                             // written when it returns true
//   public:
//       explicit TKMLabelSample(QObject* AOwner = nullptr);
//       Q_INVOKABLE bool IsHintStored() const;
//       ...
//   };
//   RegisterClasses<TKMLabelSample>();   // once, before streams naming the class are read
//
// Property types and how they are stored:
//   bool, qint8/16/32, quint8/16/32, QChar, enumerations, QFlags sets    ordinal: written unless
//                                   equal to the KM_DEFAULT value (always, when none is declared)
//   qint64, quint64                 written unless 0 (or the KM_DEFAULT value)
//   double                          written unless 0, as an 80-bit float (vaExtended)
//   float                           written unless 0, as a Single (vaSingle)
//   double with KM_DATETIME         a TDateTime (days since 1899-12-30), written unless 0
//   qint64 with KM_CURRENCY         a Currency held as value * 10000, written unless 0
//   QString                         written unless empty
//   QStringList                     written unless empty, as the list "Name.Strings"
//   QByteArray                      written unless empty, as binary data {...}
//   pointer to a TCollection        always written (an empty collection as "<>"); the
//                                   collection's own published properties come first, under
//                                   "Name." like those of a nested persistent
//   pointer to a TKMPersistent      its properties under "Name." (nothing when all are default)
//   pointer to a TKMComponent       a writable property: the name of the component it refers
//                                   to, resolved after reading; a read-only property that holds
//                                   a sub-component of its own (SetSubComponent): like a nested
//                                   persistent
// Properties without a setter are not written, except object properties (their objects are
// filled in place when reading).
// Any other type of a stored property makes writing fail with EWriteError; mark such properties
// STORED false. Enumerations and sets are written by member identifier; an enumeration declared
// in a namespace with Q_NAMESPACE + Q_ENUM_NS and brought to global scope by `using` works too.
// A set is a QFlags type registered with Q_FLAG/Q_FLAG_NS whose members are single bits.
//
// The class registry and collections create objects through the constructor: components take
// (QObject* AOwner) or (TKMComponent* AOwner), collection items (TCollection* Collection),
// plain persistents () or (QObject* Parent); each with a default of nullptr.
//
// Custom stored data (binary blobs, values of another type, lists) is declared by overriding
// DefineProperties (see TFiler in kmFiler.h); it is written after the published properties.
#include "kmStreamErrors.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <type_traits>

class TFiler;
class TReader;
class TWriter;
class TKMPersistent;
class TKMComponent;
class TCollection;
class TCollectionItem;

// The declared default of an ordinal or set property: an integer, an enumeration member, true
// or false, a character ('x' or #nn) or a set ([a, b]). A property equal to it is not written.
#define KM_DEFAULT(Prop, ...) Q_CLASSINFO("KMDefault:" #Prop, #__VA_ARGS__)
// The property is written only when the Q_INVOKABLE member function `bool Func() const`
// returns true (the platform's stored function).
#define KM_STORED(Prop, Func) Q_CLASSINFO("KMStored:" #Prop, #Func)
// The property is written whatever its value, zero and empty ones too (a reader that starts
// from values of its own would otherwise keep those).
#define KM_NODEFAULT(Prop) Q_CLASSINFO("KMNoDefault:" #Prop, "")
// A double property holding a TDateTime: stored with the date value type.
#define KM_DATETIME(Prop) Q_CLASSINFO("KMType:" #Prop, "TDateTime")
// A qint64 property holding a Currency as value * 10000: stored with the currency value type.
#define KM_CURRENCY(Prop) Q_CLASSINFO("KMType:" #Prop, "Currency")

// ---------------------------------------------------------------------------------------------
// Class references and the class registry

// What the registry knows of a class: its meta-object and a factory. ClassOf<T>() gives the one
// instance for T; it needs no registration (collections use it for their item class).
struct TKMClassInfo {
    const QMetaObject* MetaObject = nullptr;
    // Creates an instance: components with Owner as their owner, collection items inside the
    // collection Owner; nullptr for abstract classes.
    TKMPersistent* (*Create)(QObject* Owner) = nullptr;

    QString ClassName() const { return QString::fromLatin1(MetaObject->className()); }
    bool InheritsFrom(const QMetaObject* Base) const { return MetaObject->inherits(Base); }
};
using TPersistentClass = const TKMClassInfo*;
using TComponentClass = TPersistentClass;
using TCollectionItemClass = TPersistentClass;

namespace kmClassesDetail {
template <class T>
TKMPersistent* CreateInstance(QObject* Owner);
}

template <class T>
TPersistentClass ClassOf()
{
    static_assert(std::is_base_of_v<TKMPersistent, T>, "only TKMPersistent classes are streamable");
    static const TKMClassInfo Info{&T::staticMetaObject, &kmClassesDetail::CreateInstance<T>};
    return &Info;
}

// Makes a class known by its name to the readers. Registering the same class again does
// nothing; another class of the same name raises EFilerError.
void RegisterClass(TPersistentClass AClass);
template <class... T>
void RegisterClasses()
{
    (RegisterClass(ClassOf<T>()), ...);
}
void UnRegisterClass(TPersistentClass AClass);
// The registered class of that name, or nullptr. Class names in streams are Pascal
// identifiers, so the lookup ignores letter case unless asked otherwise.
TPersistentClass GetClass(const QString& ClassName, Qt::CaseSensitivity Sensitivity = Qt::CaseInsensitive);
// As GetClass, but raises EClassNotFound when there is none.
TPersistentClass FindClass(const QString& ClassName, Qt::CaseSensitivity Sensitivity = Qt::CaseInsensitive);

// ---------------------------------------------------------------------------------------------

// Base of every streamable object: a QObject whose Q_PROPERTYs are its published properties.
class TKMPersistent : public QObject {
    Q_OBJECT
public:
    explicit TKMPersistent(QObject* Parent = nullptr);
    ~TKMPersistent() override;

    // Copies Source into this object. The base hands the work to Source->AssignTo(this); when
    // neither class knows the other (or Source is nullptr) it raises EAssignError.
    virtual void Assign(const TKMPersistent* Source);
    // Declares stored data that is not a published property: override, call the base, then
    // call Filer.DefineProperty / Filer.DefineBinaryProperty. Runs for writing and for reading.
    virtual void DefineProperties(TFiler& Filer);
    // The dotted name by which messages refer to this object ("Report1.Columns[2]").
    virtual QString GetNamePath() const;
    // The object that owns this one for naming purposes; none by default.
    virtual TKMPersistent* GetOwner() const;
    QString ClassName() const { return QString::fromLatin1(metaObject()->className()); }

protected:
    virtual void AssignTo(TKMPersistent* Dest) const;
};

enum TComponentStateFlag {
    csLoading = 0x01,     // between the start of reading and Loaded()
    csReading = 0x02,     // while its own properties are read
    csWriting = 0x04,     // while it is written
    csDestroying = 0x08,  // while its destructor runs
    csDesigning = 0x10,   // in a designer
};
Q_DECLARE_FLAGS(TComponentState, TComponentStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComponentState)

// A named object with an owner. The owner is the component's QObject parent and frees it; the
// owner's component list keeps the order of its components (its z-order), which is also the
// order in which they are written as nested objects.
class TKMComponent : public TKMPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)
    KM_DEFAULT(Tag, 0)
public:
    // AOwner: a TKMComponent takes the new component into its component list; any other QObject
    // only becomes its parent.
    explicit TKMComponent(QObject* AOwner = nullptr);
    ~TKMComponent() override;

    QString Name() const { return FName; }
    // Raises EComponentError when the name is not an identifier or when the owner already has
    // another component of that name (letter case ignored). An empty name is allowed.
    void SetName(const QString& NewName);
    qint64 Tag() const { return FTag; }
    void SetTag(qint64 Value) { FTag = Value; }

    TKMComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return int(FComponents.size()); }
    TKMComponent* Components(int Index) const;  // raises EListError out of range
    int ComponentIndex() const;                // -1 without owner
    void SetComponentIndex(int Value);         // moves this component in its owner's list
    // The owned component of that name (letter case ignored), or nullptr.
    TKMComponent* FindComponent(const QString& AName) const;
    void InsertComponent(TKMComponent* AComponent);
    void RemoveComponent(TKMComponent* AComponent);  // the component no longer has an owner
    void DestroyComponents();

    TComponentState ComponentState() const { return FComponentState; }
    void SetDesigning(bool Value, bool SetChildren = true);
    // A sub-component is a component that its owner publishes as a property: it is written
    // inside the owner's properties ("Sub.Prop = ...") and not as a nested object.
    bool IsSubComponent() const { return FSubComponent; }
    void SetSubComponent(bool Value) { FSubComponent = Value; }

    // The components written as nested objects of this one: by default the owned components
    // that are not sub-components, in component order.
    virtual void GetChildren(const std::function<void(TKMComponent*)>& Proc, TKMComponent* Root);
    // The owner of the nested objects read inside this one: by default this component.
    virtual TKMComponent* GetChildOwner();
    // Called for every nested object after it is created, with the component it is nested in.
    virtual void SetParentComponent(TKMComponent* Value);
    // Reads this component's properties and nested objects; override to act around reading
    // and call the base.
    virtual void ReadState(TReader& Reader);
    // Called once the whole stream has been read and references are resolved; overrides call
    // the base, which ends the loading state.
    virtual void Loaded();

    QString GetNamePath() const override;
    TKMPersistent* GetOwner() const override { return FOwner; }

protected:
    // Raises EComponentError when NewName is taken by another of this component's components.
    virtual void ValidateRename(TKMComponent* AComponent, const QString& CurName, const QString& NewName);

private:
    friend class TReader;
    friend class TWriter;
    QString FName;
    qint64 FTag = 0;
    TKMComponent* FOwner = nullptr;
    QList<TKMComponent*> FComponents;
    // Case-folded name -> owned component, so that name checks stay fast for large owners.
    QHash<QString, TKMComponent*> FComponentNames;
    TComponentState FComponentState;
    bool FSubComponent = false;
};

// True when Name can be a component name: a letter or "_" followed by letters, digits or "_".
bool IsValidComponentName(const QString& Name);

// ---------------------------------------------------------------------------------------------
// Collections

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// An ordered list of items of one item class, owned by the collection. Streamed as a list of
// items, each with its published properties: "Name = < item ... end item ... end >".
class TCollection : public TKMPersistent {
    Q_OBJECT
public:
    // AItemClass: ClassOf<TMyItem>(). AOwner, when given, is the collection's QObject parent
    // (it frees the collection) and its owner in name paths.
    explicit TCollection(TCollectionItemClass AItemClass, QObject* AOwner = nullptr);
    ~TCollection() override;

    TCollectionItem* Add();
    TCollectionItem* Insert(int Index);
    void Delete(int Index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    int Count() const { return int(FItems.size()); }
    TCollectionItem* Items(int Index) const;  // raises EListError out of range
    template <class T>
    T* ItemsAs(int Index) const
    {
        return qobject_cast<T*>(Items(Index));
    }
    // Assigns Value to the item at Index.
    void SetItems(int Index, const TCollectionItem* Value);
    TCollectionItem* FindItemID(int ID) const;
    TCollectionItemClass ItemClass() const { return FItemClass; }

    // Replaces the items by copies of Source's items (Add, then Assign of each item).
    void Assign(const TKMPersistent* Source) override;
    QString GetNamePath() const override;
    TKMPersistent* GetOwner() const override;

protected:
    // Called when an item (or, with nullptr, the whole collection) changed and no update is
    // pending.
    virtual void Update(TCollectionItem* Item);
    virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* Item);
    void RemoveItem(TCollectionItem* Item, TCollectionNotification Action);
    QList<TCollectionItem*> FItems;
    TCollectionItemClass FItemClass;
    int FUpdateCount = 0;
    int FNextID = 0;
};

// Runs Body inside Collection's update bracket, so that observers see one change; without a
// collection (Collection null) Body runs alone. The bracket is closed also when Body raises.
template <class F>
void WithinUpdate(TCollection* Collection, F&& Body)
{
    if (!Collection) {
        Body();
        return;
    }
    Collection->BeginUpdate();
    try {
        Body();
    } catch (...) {
        Collection->EndUpdate();
        throw;
    }
    Collection->EndUpdate();
}

class TCollectionItem : public TKMPersistent {
    Q_OBJECT
public:
    // Joins ACollection (at its end) when one is given.
    explicit TCollectionItem(TCollection* ACollection = nullptr);
    ~TCollectionItem() override;  // leaves its collection

    TCollection* Collection() const { return FCollection; }
    void SetCollection(TCollection* Value);
    int Index() const;
    void SetIndex(int Value);
    int ID() const { return FID; }
    virtual QString GetDisplayName() const;

    QString GetNamePath() const override;
    TKMPersistent* GetOwner() const override;

protected:
    // Tells the collection that this item (AllItems: the whole collection) changed.
    void Changed(bool AllItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

// ---------------------------------------------------------------------------------------------

namespace kmClassesDetail {
template <class T>
TKMPersistent* CreateInstance(QObject* Owner)
{
    if constexpr (std::is_abstract_v<T>) {
        Q_UNUSED(Owner);
        return nullptr;
    } else if constexpr (std::is_base_of_v<TCollectionItem, T>) {
        return new T(qobject_cast<TCollection*>(Owner));
    } else if constexpr (std::is_constructible_v<T, QObject*>) {
        return new T(Owner);
    } else if constexpr (std::is_constructible_v<T, TKMComponent*>) {
        return new T(qobject_cast<TKMComponent*>(Owner));
    } else {
        T* Result = new T();
        if (Owner)
            Result->setParent(Owner);
        return Result;
    }
}
} // namespace kmClassesDetail

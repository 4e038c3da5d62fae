// Components, collections and the class registry: ownership, names, order and copying.
#include "kmClasses.h"
#include "kmStreamSample.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

// Counts the collection's notifications.
class TCountingCollection : public TCollection {
    Q_OBJECT
public:
    using TCollection::TCollection;
    int Updates = 0;
    // Actions in the order they arrive. The item pointers are not kept, so nothing here refers to
    // an item after it is deleted.
    QList<TCollectionNotification> Notes;

protected:
    void Update(TCollectionItem*) override { ++Updates; }
    void Notify(TCollectionItem*, TCollectionNotification Action) override { Notes.append(Action); }
};

TEST(ClassRegistry, FindsRegisteredClassesByNameIgnoringCase)
{
    RegisterSampleClasses();
    RegisterSampleClasses();  // registering again changes nothing
    EXPECT_EQ(GetClass(QStringLiteral("TSampleChild")), ClassOf<TSampleChild>());
    EXPECT_EQ(GetClass(QStringLiteral("tsamplechild")), ClassOf<TSampleChild>());
    // Ignoring case is the default; a case-sensitive lookup has to be asked for.
    EXPECT_EQ(GetClass(QStringLiteral("tsamplechild"), Qt::CaseSensitive), nullptr);
    EXPECT_EQ(GetClass(QStringLiteral("TUnknownThing")), nullptr);
    try {
        // GetClass answers an unknown name with nullptr, while FindClass throws.
        FindClass(QStringLiteral("TUnknownThing"));
        FAIL() << "no error";
    } catch (const EClassNotFound& E) {
        EXPECT_EQ(E.ClassName, QStringLiteral("TUnknownThing"));
        EXPECT_EQ(E.Message(), QStringLiteral("Class TUnknownThing not found"));
    }
    // The factory creates components inside their owner.
    TKMComponent Owner;
    // The new component belongs to Owner, which frees it at the end of the test, so it is not
    // deleted here.
    TKMPersistent* Made = GetClass(QStringLiteral("TSampleChild"))->Create(&Owner);
    EXPECT_EQ(qobject_cast<TSampleChild*>(Made)->Owner(), &Owner);
    EXPECT_EQ(Owner.ComponentCount(), 1);

    UnRegisterClass(ClassOf<TSampleFont>());
    EXPECT_EQ(GetClass(QStringLiteral("TSampleFont")), nullptr);
    // The registry is shared by the tests in this process, so the class is put back for those that
    // run later.
    RegisterSampleClasses();
    EXPECT_EQ(GetClass(QStringLiteral("TSampleFont")), ClassOf<TSampleFont>());
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner)
{
    TKMComponent Owner;
    auto* A = new TKMComponent(&Owner);
    auto* B = new TKMComponent(&Owner);
    A->SetName(QStringLiteral("Label1"));
    // Names clash without regard to case, and the refused component keeps its old name, here the
    // empty one.
    EXPECT_THROW(B->SetName(QStringLiteral("LABEL1")), EComponentError);
    EXPECT_EQ(B->Name(), QString());
    B->SetName(QStringLiteral("Größe_2"));
    EXPECT_EQ(Owner.FindComponent(QStringLiteral("größe_2")), B);
    // A leading digit, a space, a dot, a hyphen and quotes are each refused; letters outside
    // ASCII, as in the name above, are fine.
    for (const char* Bad : {"1abc", "a b", "a.b", "a-b", "'x'"})
        EXPECT_THROW(A->SetName(QString::fromUtf8(Bad)), EComponentError) << Bad;
    EXPECT_EQ(A->Name(), QStringLiteral("Label1"));
    A->SetName(QString());  // an empty name is allowed, also twice
    B->SetName(QString());
    // A component with a taken name cannot join another owner.
    TKMComponent Other;
    auto* C = new TKMComponent(&Other);
    C->SetName(QStringLiteral("Label1"));
    // Takes the name back after it was emptied above; without this there would be no clash when C
    // is inserted.
    A->SetName(QStringLiteral("Label1"));
    EXPECT_THROW(Owner.InsertComponent(C), EComponentError);
    // The refused insertion must leave C with its old owner, not detached from both.
    EXPECT_EQ(C->Owner(), &Other);
}

TEST(Component, OwnerKeepsOrderAndFreesItsComponents)
{
    // QPointer turns null when its object is deleted. The three are declared outside the block so
    // that they can be checked after Owner is gone.
    QPointer<TKMComponent> A, B, C;
    {
        TKMComponent Owner;
        A = new TKMComponent(&Owner);
        B = new TKMComponent(&Owner);
        C = new TKMComponent(&Owner);
        EXPECT_EQ(Owner.ComponentCount(), 3);
        EXPECT_EQ(C->ComponentIndex(), 2);
        // Moves the last component to the front, giving C, A, B.
        C->SetComponentIndex(0);
        EXPECT_EQ(Owner.Components(0), C.data());
        EXPECT_EQ(Owner.Components(1), A.data());
        EXPECT_THROW(Owner.Components(3), EListError);

        delete B.data();  // leaves its owner's list
        EXPECT_EQ(Owner.ComponentCount(), 2);

        TKMComponent Other;
        Other.InsertComponent(A);  // moves
        EXPECT_EQ(A->Owner(), &Other);
        EXPECT_EQ(Owner.ComponentCount(), 1);
        // Removing only releases the component; it is not deleted and has no owner afterwards.
        Other.RemoveComponent(A);
        EXPECT_EQ(A->Owner(), nullptr);
        // Gives A an owner again, so that the end of the block frees it; left alone, it would
        // survive and the check below would fail.
        Owner.InsertComponent(A);
    }
    EXPECT_TRUE(A.isNull());
    EXPECT_TRUE(C.isNull());
}

TEST(Collection, AddInsertDeleteAndIndexKeepItemsInOrder)
{
    TCountingCollection C(ClassOf<TSampleSubItem>());
    // Joins the texts in index order, so that one comparison checks count, order and content
    // together.
    auto Text = [&C] {
        QStringList L;
        for (int I = 0; I < C.Count(); ++I)
            L << C.ItemsAs<TSampleSubItem>(I)->Text();
        return L.join(QLatin1Char(','));
    };
    // Add returns the base item type; the cast holds because the collection was made with
    // TSampleSubItem as its item class.
    static_cast<TSampleSubItem*>(C.Add())->SetText(QStringLiteral("a"));
    static_cast<TSampleSubItem*>(C.Add())->SetText(QStringLiteral("c"));
    static_cast<TSampleSubItem*>(C.Insert(1))->SetText(QStringLiteral("b"));
    EXPECT_EQ(Text(), QStringLiteral("a,b,c"));
    EXPECT_EQ(C.Items(1)->Index(), 1);
    EXPECT_EQ(C.Items(2)->Collection(), &C);
    // Moves an existing item instead of swapping two: "c" goes to the front and the others shift
    // back by one.
    C.Items(2)->SetIndex(0);
    EXPECT_EQ(Text(), QStringLiteral("c,a,b"));
    const int ID = C.Items(1)->ID();
    // The ID finds the item itself, whereas its index changes as items are moved or deleted.
    EXPECT_EQ(C.FindItemID(ID), C.Items(1));
    C.Delete(0);
    EXPECT_EQ(Text(), QStringLiteral("a,b"));
    // Two items are left, so 2 is the first index out of range.
    EXPECT_THROW(C.Delete(2), EListError);
    EXPECT_THROW(C.Items(-1), EListError);

    // One update for a whole block of changes.
    C.Updates = 0;
    C.BeginUpdate();
    C.Add();
    C.Add();
    C.Clear();
    // Adding and clearing inside the block are held back until EndUpdate, which then makes a
    // single call.
    EXPECT_EQ(C.Updates, 0);
    C.EndUpdate();
    EXPECT_EQ(C.Updates, 1);
    EXPECT_EQ(C.Count(), 0);
    // Notes is not reset together with Updates, so it covers the whole test and not just the
    // block.
    EXPECT_TRUE(C.Notes.contains(TCollectionNotification::cnAdded));
    EXPECT_TRUE(C.Notes.contains(TCollectionNotification::cnDeleting));
}

TEST(Collection, AssignCopiesItemsAndRejectsOtherClasses)
{
    TCollection Source(ClassOf<TSampleItem>());
    auto* Item = static_cast<TSampleItem*>(Source.Add());
    Item->SetCaption(QStringLiteral("x"));
    static_cast<TSampleSubItem*>(Item->SubItems()->Add())->SetText(QStringLiteral("inner"));
    TCollection Dest(ClassOf<TSampleItem>());
    // Two items beforehand show that Assign replaces the content: the count ends at 1, not 3.
    Dest.Add();
    Dest.Add();
    Dest.Assign(&Source);
    ASSERT_EQ(Dest.Count(), 1);
    EXPECT_EQ(Dest.ItemsAs<TSampleItem>(0)->Caption(), QStringLiteral("x"));
    // The nested collection is copied along with its item, not just the item's own caption.
    EXPECT_EQ(Dest.ItemsAs<TSampleItem>(0)->SubItems()->ItemsAs<TSampleSubItem>(0)->Text(), QStringLiteral("inner"));

    TSampleFont Font;
    try {
        Dest.Assign(&Font);
        FAIL() << "no error";
    } catch (const EAssignError& E) {
        // The message names the source class first and the destination second.
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot assign a TSampleFont to a TCollection"));
    }
    EXPECT_THROW(Font.Assign(nullptr), EAssignError);
    // The refused Assign must not have emptied the destination first.
    EXPECT_EQ(Dest.Count(), 1);
}

TEST(Collection, NamePathsNameOwnerPropertyAndIndex)
{
    TStreamSample S;
    S.SetName(QStringLiteral("Report1"));
    // Fills index 0, so that the item checked below has index 1 and its path ends in [1].
    S.Items()->Add();
    auto* Item = S.Items()->Add();
    EXPECT_EQ(S.Items()->GetNamePath(), QStringLiteral("Report1.Items"));
    EXPECT_EQ(Item->GetNamePath(), QStringLiteral("Report1.Items[1]"));
}

#include "kmClassesTest.moc"

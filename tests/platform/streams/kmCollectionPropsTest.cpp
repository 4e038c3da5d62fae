// A collection class that publishes properties of its own: they are written before the items,
// under the name of the property that holds the collection, in both stream forms, and read back
// into the collection in place.
#include "kmComponentStreams.h"
#include "kmStreamText.h"

#include <QByteArray>
#include <gtest/gtest.h>

// Item with a single text, enough to show in the bytes where the items begin after the
// collection's own properties.
class TPropsListItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Text MEMBER Text)
public:
    using TCollectionItem::TCollectionItem;
    QString Text;
};

// Caption has no declared default and Limit has 0. In an untouched list both are left out of the
// stream: Caption because it is empty, Limit because it equals its default.
class TPropsList : public TCollection {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(qint32 Limit MEMBER Limit)
    KM_DEFAULT(Limit, 0)
public:
    explicit TPropsList(QObject* AOwner = nullptr) : TCollection(ClassOf<TPropsListItem>(), AOwner) {}
    QString Caption;
    qint32 Limit = 0;
};

// Items has no WRITE accessor, so both the dotted properties and the items must be read into the
// list made by the constructor.
class TPropsListHolder : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TPropsList* Items READ Items)
public:
    explicit TPropsListHolder(QObject* AOwner = nullptr) : TKMComponent(AOwner), FItems(new TPropsList(this)) {}
    TPropsList* Items() const { return FItems; }

private:
    TPropsList* FItems;
};

namespace {

QByteArray Short(const char* Utf8)
{
    const QByteArray B(Utf8);
    return char(B.size()) + B;
}

QByteArray Bytes(std::initializer_list<int> L)
{
    QByteArray B;
    for (int V : L)
        B.append(char(V));
    return B;
}

} // namespace

// Checks the binary form, the text form and reading from both against one small holder.
TEST(CollectionProperties, WrittenBeforeTheItemsUnderThePropertyName)
{
    TPropsListHolder H;
    H.Items()->Caption = QStringLiteral("History");
    H.Items()->Limit = 7;
    static_cast<TPropsListItem*>(H.Items()->Add())->Text = QStringLiteral("a");

    // The list's own properties belong to the holder's property list under dotted names, before
    // the 14 that opens the items. The three zeros at the end close the collection, the holder's
    // properties and its child components.
    const QByteArray Expected = QByteArray("TPF0") + Short("TPropsListHolder") + Bytes({0})
        + Short("Items.Caption") + Bytes({6}) + Short("History")
        + Short("Items.Limit") + Bytes({2, 7})
        + Short("Items") + Bytes({14})
        + Bytes({1}) + Short("Text") + Bytes({6}) + Short("a") + Bytes({0})
        + Bytes({0, 0, 0});
    const QByteArray Written = WriteComponent(&H);
    EXPECT_EQ(Written.toHex(' ').toStdString(), Expected.toHex(' ').toStdString());

    const QString Text = ObjectBinaryToText(Written);
    EXPECT_TRUE(Text.contains(QLatin1String("  Items.Caption = 'History'\r\n  Items.Limit = 7\r\n  Items = <")))
        << Text.toStdString();

    // Read back in place, from both forms; defaults stay unwritten.
    for (const QByteArray& Form : {Written, ObjectTextToBinary(Text)}) {
        TPropsListHolder R;
        // A leftover item: the count of 1 below shows that reading replaces the items and does not
        // append to them.
        R.Items()->Add();
        ReadComponent(Form, &R);
        EXPECT_EQ(R.Items()->Caption, QStringLiteral("History"));
        EXPECT_EQ(R.Items()->Limit, 7);
        ASSERT_EQ(R.Items()->Count(), 1);
        EXPECT_EQ(R.Items()->ItemsAs<TPropsListItem>(0)->Text, QStringLiteral("a"));
        // Both forms must lead back to the same bytes, so the text form loses nothing that the
        // binary form holds.
        EXPECT_EQ(WriteComponent(&R), Written);
    }

    TPropsListHolder Empty;
    // The collection itself is written even when it is empty, but neither Items.Caption nor
    // Items.Limit appears.
    EXPECT_EQ(WriteComponent(&Empty), QByteArray("TPF0") + Short("TPropsListHolder") + Bytes({0})
                                          + Short("Items") + Bytes({14, 0, 0, 0}));
}

// Counts the change notifications a collection sends.
class TCountingList : public TCollection {
    Q_OBJECT
public:
    TCountingList() : TCollection(ClassOf<TPropsListItem>()) {}
    int Updates = 0;

protected:
    // Counts calls whatever item is passed, so a change to one item and a change to the whole list
    // weigh the same.
    void Update(TCollectionItem*) override { ++Updates; }
};

TEST(CollectionUpdate, WithinUpdateNotifiesOnceAndClosesOnError)
{
    TCountingList L;
    // Two additions and a deletion would each be a change on its own; inside the block they end in
    // one notification.
    WithinUpdate(&L, [&] {
        L.Add();
        L.Add();
        L.Delete(0);
    });
    EXPECT_EQ(L.Updates, 1);
    EXPECT_EQ(L.Count(), 1);
    // The second block adds an item, then asks for index 7 in a list of two, which throws. The
    // exception must reach the caller after the update has been closed.
    EXPECT_THROW(WithinUpdate(&L, [&] {
        L.Add();
        L.Items(7);
    }),
                 EListError);
    // A count left above 0 would hold back later notifications.
    EXPECT_EQ(L.UpdateCount(), 0);
    // The block that failed notifies once as well, because its first change did take place.
    EXPECT_EQ(L.Updates, 2);
    int Ran = 0;
    // Without a collection there is nothing to hold back, but the function still has to run.
    WithinUpdate(nullptr, [&] { ++Ran; });
    EXPECT_EQ(Ran, 1);
}

#include "kmCollectionPropsTest.moc"

// The column definition stream: a wrapper component whose one property is a collection of
// column definitions. Its bytes are fixed by the file format, so they are checked byte for
// byte against the layout built here by hand.
#include "kmComponentStreams.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <memory>

namespace colDefsSampleNS {
// The meta object this adds to the namespace lets Q_ENUM_NS register the enum. The stream stores
// DataType by enumerator name, so the names have to be available at run time.
Q_NAMESPACE
enum TFieldType : quint8 {
    // Values count up from 0 in this order. The bytes expected below hold the names, such as
    // ftLargeint, so renaming an enumerator changes the stream.
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
    ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
    ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
    ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord,
    ftShortint, ftByte, ftExtended, ftConnection, ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle
};
Q_ENUM_NS(TFieldType)
} // namespace colDefsSampleNS
using colDefsSampleNS::TFieldType;
using enum colDefsSampleNS::TFieldType;

// The order of the Q_PROPERTY lines is the order of the bytes in an item: Computed comes between
// Required and PrimaryFlag in the expected stream because it is declared there. Moving a line
// breaks the byte comparison, even though reading goes by name.
class TColDefSample : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(TFieldType DataType MEMBER DataType)
    Q_PROPERTY(QString SQLType MEMBER SQLType)
    Q_PROPERTY(QString SQLTypeFull MEMBER SQLTypeFull)
    Q_PROPERTY(qint32 Size MEMBER Size)
    Q_PROPERTY(qint32 Scale MEMBER Scale)
    Q_PROPERTY(bool Required MEMBER Required)
    Q_PROPERTY(QString DefaultValue MEMBER DefaultValue)
    Q_PROPERTY(QString Computed MEMBER Computed)
    Q_PROPERTY(bool PrimaryFlag MEMBER PrimaryFlag)
    Q_PROPERTY(QString Comment MEMBER Comment)
public:
    using TCollectionItem::TCollectionItem;
    QString Name;
    TFieldType DataType = ftUnknown;
    QString SQLType;
    QString SQLTypeFull;
    qint32 Size = 0;
    qint32 Scale = 0;
    bool Required = false;
    QString DefaultValue;
    QString Computed;
    bool PrimaryFlag = false;
    QString Comment;
};

// The stream's root class; its name is part of the bytes.
class TkmColDefsWrapper : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TCollection* ColDefs READ ColDefs)
public:
    // The collection is created with TColDefSample as its item class, which is what makes the
    // casts in Add and in ItemsAs valid. It exists before the wrapper can be used, so ColDefs()
    // has a collection to return from the start.
    explicit TkmColDefsWrapper(QObject* AOwner = nullptr)
        : TKMComponent(AOwner), FColDefs(new TCollection(ClassOf<TColDefSample>(), this))
    {
    }
    // The property has no WRITE accessor, so a reader has to fill this collection in place instead
    // of assigning another.
    TCollection* ColDefs() const { return FColDefs; }
    // Sets the six properties that are written for each item and leaves the texts empty. The
    // returned item lets a test add texts such as SQLType afterwards.
    TColDefSample* Add(const QString& Name, TFieldType Type, qint32 Size, qint32 Scale, bool Required, bool Primary)
    {
        // The static cast is unchecked; it holds because the constructor gave the collection
        // TColDefSample as item class.
        auto* D = static_cast<TColDefSample*>(FColDefs->Add());
        D->Name = Name;
        D->DataType = Type;
        D->Size = Size;
        D->Scale = Scale;
        D->Required = Required;
        D->PrimaryFlag = Primary;
        return D;
    }

private:
    TCollection* FColDefs;
};

namespace {

// Builds a name or short text as the format stores it: one length byte, then the bytes. "ID"
// becomes 02 49 44. The length must fit in one byte, so texts above 255 bytes need another form.
QByteArray Short(const char* Utf8)
{
    const QByteArray B(Utf8);
    return char(B.size()) + B;
}

// Lays out a 32-bit value with the low byte first, whatever the byte order of the machine: 300 is
// 0x12C and gives 2C 01 00 00. Negative values go through quint32, so -40000 is 0xFFFF63C0 and
// gives C0 63 FF FF.
QByteArray Int32LE(qint32 V)
{
    QByteArray B(4, '\0');
    for (int I = 0; I < 4; ++I)
        B[I] = char((quint32(V) >> (8 * I)) & 0xFF);
    return B;
}

// Takes ints so that values above 127, such as 0xE5, can be listed without a narrowing error in
// the braces.
QByteArray Bytes(std::initializer_list<int> L)
{
    QByteArray B;
    for (int V : L)
        B.append(char(V));
    return B;
}

// All that comes before the first item: signature, class name, an empty component name (the single
// 0), the property name, and 14, the type byte that opens a collection.
const QByteArray Header = QByteArray("TPF0") + Short("TkmColDefsWrapper") + Bytes({0}) + Short("ColDefs") + Bytes({14});

} // namespace

TEST(ColDefsStream, EmptyListIsHeaderCollectionAndEndMarkers)
{
    TkmColDefsWrapper W;
    // The three zeros close the collection, the wrapper's property list and its child components.
    // Comparing hex text makes a mismatch readable in the failure message.
    EXPECT_EQ(WriteComponent(&W).toHex(' ').toStdString(), (Header + Bytes({0, 0, 0})).toHex(' ').toStdString());
}

TEST(ColDefsStream, ItemsMatchTheFormatByteForByte)
{
    TkmColDefsWrapper W;
    // Name, DataType, Size, Scale, Required, PrimaryFlag are always written; empty texts never.
    TColDefSample* Id = W.Add(QStringLiteral("ID"), ftInteger, 0, 0, true, true);
    // SQLTypeFull, DefaultValue and Computed stay empty here, so item 1 of the expected bytes goes
    // from SQLType straight to Size.
    Id->SQLType = QStringLiteral("INTEGER");
    Id->Comment = QStringLiteral("Schlüssel");  // non-ASCII: UTF-8 form
    // 300 does not fit a signed byte and is written as type 3 with 2C 01. The scale of -1 does fit
    // and is written as type 2 with FF.
    TColDefSample* Name = W.Add(QStringLiteral("NAME"), ftString, 300, -1, false, false);
    Name->SQLType = QStringLiteral("VARCHAR");
    Name->SQLTypeFull = QStringLiteral("VARCHAR(300)");
    Name->DefaultValue = QStringLiteral("'x'");
    Name->Comment = QStringLiteral("日本語");  // UTF-8 at least twice the characters: UTF-16 form
    // Both numbers lie outside the 16-bit range of -32768 to 32767, so both take type 4 with four
    // bytes.
    TColDefSample* Big = W.Add(QStringLiteral("BIG"), ftLargeint, 100000, -40000, false, false);
    Big->Computed = QString(300, QLatin1Char('c'));  // 256 bytes or more: long string

    // A 1 opens each item and a 0 ends its property list. Booleans are a lone type byte, 9 for
    // true and 8 for false. The length in front of a UTF-8 text counts bytes (10 for the nine
    // characters of item 1), while the UTF-16 form counts characters (3 for six bytes).
    const QByteArray Expected = Header
        // item 1
        + Bytes({1})
        + Short("Name") + Bytes({6}) + Short("ID")
        + Short("DataType") + Bytes({7}) + Short("ftInteger")
        + Short("SQLType") + Bytes({6}) + Short("INTEGER")
        + Short("Size") + Bytes({2, 0})
        + Short("Scale") + Bytes({2, 0})
        + Short("Required") + Bytes({9})
        + Short("PrimaryFlag") + Bytes({9})
        + Short("Comment") + Bytes({20}) + Int32LE(10) + QByteArray("Schl\xC3\xBCssel")
        + Bytes({0})
        // item 2
        + Bytes({1})
        + Short("Name") + Bytes({6}) + Short("NAME")
        + Short("DataType") + Bytes({7}) + Short("ftString")
        + Short("SQLType") + Bytes({6}) + Short("VARCHAR")
        + Short("SQLTypeFull") + Bytes({6}) + Short("VARCHAR(300)")
        + Short("Size") + Bytes({3, 0x2C, 0x01})
        + Short("Scale") + Bytes({2, 0xFF})
        + Short("Required") + Bytes({8})
        + Short("DefaultValue") + Bytes({6}) + Short("'x'")
        + Short("PrimaryFlag") + Bytes({8})
        + Short("Comment") + Bytes({18}) + Int32LE(3) + Bytes({0xE5, 0x65, 0x2C, 0x67, 0x9E, 0x8A})
        + Bytes({0})
        // item 3
        + Bytes({1})
        + Short("Name") + Bytes({6}) + Short("BIG")
        + Short("DataType") + Bytes({7}) + Short("ftLargeint")
        + Short("Size") + Bytes({4}) + Int32LE(100000)
        + Short("Scale") + Bytes({4}) + Int32LE(-40000)
        + Short("Required") + Bytes({8})
        + Short("Computed") + Bytes({12}) + Int32LE(300) + QByteArray(300, 'c')
        + Short("PrimaryFlag") + Bytes({8})
        + Bytes({0})
        // end of the collection, of the wrapper's properties, of its components
        + Bytes({0, 0, 0});
    const QByteArray Written = WriteComponent(&W);
    EXPECT_EQ(Written.toHex(' ').toStdString(), Expected.toHex(' ').toStdString());

    // Reading into a fresh wrapper gives the same items (empty texts stay empty).
    TkmColDefsWrapper Read;
    Read.ColDefs()->Add();  // replaced by the streamed items
    ReadComponent(Written, &Read);
    // Three and not four: the item added before reading is gone. The assertion also stops the test
    // before items 0 and 1 are fetched from a list that is too short.
    ASSERT_EQ(Read.ColDefs()->Count(), 3);
    const auto* R2 = Read.ColDefs()->ItemsAs<TColDefSample>(1);
    EXPECT_EQ(R2->Comment, QStringLiteral("日本語"));
    EXPECT_EQ(R2->Scale, -1);
    EXPECT_EQ(R2->DataType, ftString);
    // Item 2 has no Computed in the stream, so the new item keeps its initial empty text.
    EXPECT_EQ(R2->Computed, QString());
    EXPECT_EQ(Read.ColDefs()->ItemsAs<TColDefSample>(0)->Comment, QStringLiteral("Schlüssel"));
    // Writing again covers the properties that are not compared one by one above.
    EXPECT_EQ(WriteComponent(&Read), Written);
}

TEST(ColDefsStream, UnknownItemPropertyRaisesReadErrorNamingIt)
{
    TkmColDefsWrapper W;
    W.Add(QStringLiteral("ID"), ftInteger, 0, 0, true, true);
    // This local variable hides the Bytes helper for the rest of the test.
    QByteArray Bytes = WriteComponent(&W);
    // Rename the item property "Scale" to "Scalf", a property the items do not have.
    const qsizetype P = Bytes.indexOf("Scale");
    // indexOf returns -1 when the name is missing, and the next line would then change an
    // unrelated byte.
    ASSERT_GT(P, 0);
    // Offset 4 is the final "e" of "Scale". The name keeps its length of 5, so its length byte
    // stays right and only the lookup of the property can fail.
    Bytes[P + 4] = 'f';
    TkmColDefsWrapper Read;
    try {
        ReadComponent(Bytes, &Read);
        // Reached only when reading did not throw; it fails the test and leaves it.
        FAIL() << "no error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Kind(), TReadErrorKind::UnknownProperty);
        // The path runs from the collection property over the zero-based item index to the item's
        // property, so a user can find the place in the stream.
        EXPECT_EQ(E.PropertyName, QStringLiteral("ColDefs[0].Scalf"));
        EXPECT_EQ(E.Message(), QStringLiteral("Error reading TkmColDefsWrapper.ColDefs[0].Scalf: Property Scalf does not exist"));
    }
    // Not a component stream at all.
    EXPECT_THROW(ReadComponent(QByteArray("<?xml version=\"1.0\"?>"), &Read), EReadError);
}

#include "kmColDefsStreamTest.moc"

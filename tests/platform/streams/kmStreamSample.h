/*
 * Declares streamable classes whose properties, declared defaults and callbacks give the streamer
 * values of many kinds to handle. A TStreamSample creates its font, two collections and a
 * sub-component in the constructor and offers them without setters, so reading fills these objects
 * in place. Link and Buddy are plain pointers to components owned elsewhere. Where a property has
 * a KM_DEFAULT, the member's initial value equals it, and the two must change together, because a
 * value left out of the stream is whatever a new object starts with. RegisterSampleClasses has to
 * run before a reader creates these components by class name.
 */
#pragma once
// Streamable classes shared by the streaming tests: a component with a property of every kind
// the streamer knows, nested persistents, a collection, child components, a sub-component,
// component references and data stored through DefineProperties.
#include "kmClasses.h"
#include "kmFiler.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <cmath>

// Enumerations declared in a namespace and brought to global scope, as the code base does it.
namespace streamSampleNS {
// Gives the namespace a meta-object, where the enumerations below register their names; the text
// form writes those names, as in "Style = [ssBold, ssItalic]", so renaming an enumerator changes
// the stream.
Q_NAMESPACE
enum TSampleColor : quint8 { scRed, scGreen, scBlue, scCustom };
Q_ENUM_NS(TSampleColor)
enum TSampleStyle { ssBold = 0x1, ssItalic = 0x2, ssUnderline = 0x4, ssStrikeOut = 0x8 };
// The styles are separate bits, so a set is their sum: ssBold | ssUnderline is 0x1 | 0x4 = 0x5.
Q_DECLARE_FLAGS(TSampleStyles, TSampleStyle)
Q_FLAG_NS(TSampleStyles)
} // namespace streamSampleNS
// Makes | of two styles yield TSampleStyles; without it the result would be a plain int.
Q_DECLARE_OPERATORS_FOR_FLAGS(streamSampleNS::TSampleStyles)

using streamSampleNS::TSampleColor;
using streamSampleNS::TSampleStyle;
using streamSampleNS::TSampleStyles;
using enum streamSampleNS::TSampleColor;
using enum streamSampleNS::TSampleStyle;

// A nested persistent: written as "Font.Name = ..." and left out while all its values are
// defaults.
class TSampleFont : public TKMPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(qint32 Size READ Size WRITE SetSize)
    KM_DEFAULT(Size, 10)
    Q_PROPERTY(TSampleColor Color READ Color WRITE SetColor)
    KM_DEFAULT(Color, scRed)
    Q_PROPERTY(TSampleStyles Style READ Style WRITE SetStyle)
    KM_DEFAULT(Style, [])
public:
    using TKMPersistent::TKMPersistent;
    QString Name() const { return FName; }
    void SetName(const QString& V) { FName = V; }
    qint32 Size() const { return FSize; }
    void SetSize(qint32 V) { FSize = V; }
    TSampleColor Color() const { return FColor; }
    void SetColor(TSampleColor V) { FColor = V; }
    TSampleStyles Style() const { return FStyle; }
    void SetStyle(TSampleStyles V) { FStyle = V; }
    void Assign(const TKMPersistent* Source) override
    {
        if (auto* F = qobject_cast<const TSampleFont*>(Source)) {
            FName = F->FName;
            FSize = F->FSize;
            FColor = F->FColor;
            FStyle = F->FStyle;
            return;
        }
        TKMPersistent::Assign(Source);
    }

private:
    QString FName;
    qint32 FSize = 10;
    TSampleColor FColor = scRed;
    TSampleStyles FStyle;
};

// A collection item that holds a collection itself. Width has no declared default, so even its 0
// is written, while Visible appears only when it is false.
class TSampleItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(qint32 Width READ Width WRITE SetWidth)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    KM_DEFAULT(Visible, true)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(TCollection* SubItems READ SubItems)
public:
    explicit TSampleItem(TCollection* C = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& V) { FCaption = V; }
    qint32 Width() const { return FWidth; }
    void SetWidth(qint32 V) { FWidth = V; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool V) { FVisible = V; }
    double Ratio() const { return FRatio; }
    void SetRatio(double V) { FRatio = V; }
    // The item keeps this collection for its whole life; Assign copies into it and never swaps the
    // pointer.
    TCollection* SubItems() const { return FSubItems; }
    void Assign(const TKMPersistent* Source) override;

private:
    QString FCaption;
    qint32 FWidth = 0;
    bool FVisible = true;
    double FRatio = 0;
    // Has no initial value here, so a further constructor would have to create the collection too.
    TCollection* FSubItems;
};

// Items of the nested collection inside TSampleItem.
class TSampleSubItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    using TCollectionItem::TCollectionItem;
    QString Text() const { return FText; }
    void SetText(const QString& V) { FText = V; }
    void Assign(const TKMPersistent* Source) override
    {
        if (auto* I = qobject_cast<const TSampleSubItem*>(Source)) {
            FText = I->FText;
            return;
        }
        TCollectionItem::Assign(Source);
    }

private:
    QString FText;
};

// A component for nested objects and references. It records what it sees in Loaded, so that a test
// can tell how often that ran and whether Link was set by then.
class TSampleChild : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(qint32 Left READ Left WRITE SetLeft)
    KM_DEFAULT(Left, 0)
    Q_PROPERTY(TKMComponent* Link READ Link WRITE SetLink)
public:
    using TKMComponent::TKMComponent;
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& V) { FCaption = V; }
    qint32 Left() const { return FLeft; }
    void SetLeft(qint32 V) { FLeft = V; }
    TKMComponent* Link() const { return FLink; }
    // Takes no ownership; V has to stay alive as long as the link is used. In the sample it points
    // to a sibling or up to the root.
    void SetLink(TKMComponent* V) { FLink = V; }
    void Loaded() override
    {
        TKMComponent::Loaded();
        ++LoadedCount;
        // References are resolved before Loaded runs.
        LinkAtLoaded = FLink ? FLink->Name() : QString();
    }
    int LoadedCount = 0;
    // A copy of the name and not the pointer: it is empty when the link was still null at that
    // moment, even if the link was set afterwards.
    QString LinkAtLoaded;

private:
    QString FCaption;
    qint32 FLeft = 0;
    TKMComponent* FLink = nullptr;
};

// The root component of the tests. KM_DATETIME and KM_CURRENCY mark a double and a qint64 whose
// C++ type alone does not tell a date or an amount from a plain number. Values without a property
// of their own go through DefineProperties.
class TStreamSample : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(qint8 Int8Value READ Int8Value WRITE SetInt8Value)
    Q_PROPERTY(qint16 Int16Value READ Int16Value WRITE SetInt16Value)
    Q_PROPERTY(qint32 Int32Value READ Int32Value WRITE SetInt32Value)
    KM_DEFAULT(Int32Value, 0)
    Q_PROPERTY(quint8 ByteValue READ ByteValue WRITE SetByteValue)
    KM_DEFAULT(ByteValue, 0)
    Q_PROPERTY(quint16 WordValue READ WordValue WRITE SetWordValue)
    KM_DEFAULT(WordValue, 0)
    Q_PROPERTY(quint32 CardValue READ CardValue WRITE SetCardValue)
    KM_DEFAULT(CardValue, 0)
    Q_PROPERTY(qint64 Int64Value READ Int64Value WRITE SetInt64Value)
    Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
    Q_PROPERTY(bool Hidden READ Hidden WRITE SetHidden)
    KM_DEFAULT(Hidden, false)
    Q_PROPERTY(QChar Letter READ Letter WRITE SetLetter)
    KM_DEFAULT(Letter, 'A')
    Q_PROPERTY(TSampleColor Color READ Color WRITE SetColor)
    KM_DEFAULT(Color, scRed)
    Q_PROPERTY(TSampleStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(float Scale READ Scale WRITE SetScale)
    Q_PROPERTY(double Created READ Created WRITE SetCreated)
    KM_DATETIME(Created)
    Q_PROPERTY(qint64 Price READ Price WRITE SetPrice)
    KM_CURRENCY(Price)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString LongText READ LongText WRITE SetLongText)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    KM_STORED(Hint, IsHintStored)
    Q_PROPERTY(qint32 Cache READ Cache WRITE SetCache STORED false)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(QByteArray Data READ Data WRITE SetData)
    Q_PROPERTY(TSampleFont* Font READ Font)
    Q_PROPERTY(TCollection* Items READ Items)
    Q_PROPERTY(TCollection* EmptyItems READ EmptyItems)
    Q_PROPERTY(TKMComponent* Buddy READ Buddy WRITE SetBuddy)
    Q_PROPERTY(TSampleChild* Sub READ Sub)
public:
    explicit TStreamSample(QObject* AOwner = nullptr);

    qint8 Int8Value() const { return FInt8; }
    void SetInt8Value(qint8 V) { FInt8 = V; }
    qint16 Int16Value() const { return FInt16; }
    void SetInt16Value(qint16 V) { FInt16 = V; }
    qint32 Int32Value() const { return FInt32; }
    void SetInt32Value(qint32 V) { FInt32 = V; }
    quint8 ByteValue() const { return FByte; }
    void SetByteValue(quint8 V) { FByte = V; }
    quint16 WordValue() const { return FWord; }
    void SetWordValue(quint16 V) { FWord = V; }
    quint32 CardValue() const { return FCard; }
    void SetCardValue(quint32 V) { FCard = V; }
    qint64 Int64Value() const { return FInt64; }
    void SetInt64Value(qint64 V) { FInt64 = V; }
    bool Flag() const { return FFlag; }
    void SetFlag(bool V) { FFlag = V; }
    bool Hidden() const { return FHidden; }
    void SetHidden(bool V) { FHidden = V; }
    QChar Letter() const { return FLetter; }
    void SetLetter(QChar V) { FLetter = V; }
    TSampleColor Color() const { return FColor; }
    void SetColor(TSampleColor V) { FColor = V; }
    TSampleStyles Style() const { return FStyle; }
    void SetStyle(TSampleStyles V) { FStyle = V; }
    double Ratio() const { return FRatio; }
    void SetRatio(double V) { FRatio = V; }
    float Scale() const { return FScale; }
    void SetScale(float V) { FScale = V; }
    double Created() const { return FCreated; }
    void SetCreated(double V) { FCreated = V; }
    qint64 Price() const { return FPrice; }
    // Counts ten-thousandths: -1234567 is the amount -123.4567. The integer is kept as it is, so
    // no rounding occurs.
    void SetPrice(qint64 V) { FPrice = V; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& V) { FCaption = V; }
    QString LongText() const { return FLongText; }
    void SetLongText(const QString& V) { FLongText = V; }
    QString Hint() const { return FHint; }
    void SetHint(const QString& V) { FHint = V; }
    // Q_INVOKABLE lets the method named in KM_STORED be found by name at run time. Only the exact
    // text "default hint" counts as not stored; an empty hint counts as stored.
    Q_INVOKABLE bool IsHintStored() const { return FHint != QLatin1String("default hint"); }
    qint32 Cache() const { return FCache; }
    // FillSample sets 99, but the property is declared STORED false, so an object read back still
    // has 0.
    void SetCache(qint32 V) { FCache = V; }
    QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& V) { FLines = V; }
    QByteArray Data() const { return FData; }
    void SetData(const QByteArray& V) { FData = V; }
    TSampleFont* Font() const { return FFont; }
    TCollection* Items() const { return FItems; }
    TCollection* EmptyItems() const { return FEmptyItems; }
    TKMComponent* Buddy() const { return FBuddy; }
    void SetBuddy(TKMComponent* V) { FBuddy = V; }
    TSampleChild* Sub() const { return FSub; }

    // Stored through DefineProperties.
    long double ExtendedValue = 0;
    // Goes out through WriteDouble with a value type of its own. The double property Ratio does
    // not use that type and so can stay in the Free Pascal subset.
    double DoubleValue = 0;
    QByteArray Blob;
    QString Secret;  // any UTF-16 units, unpaired surrogates included
    // Nil and null carry no data, so the flag is the whole value: it makes the property be
    // written, and reading the property sets it.
    bool HasNil = false;
    bool HasNull = false;
    QList<QVariant> Mixed;  // integers, strings, identifiers and nested lists
    // Leave out what Free Pascal's converter does not know (vaDouble, vaNull, vaSingle,
    // vaCurrency, vaDate).
    bool FpcSubset = false;

    // Serves both directions: each property is given with a read and a write callback. The
    // callbacks capture the object's pointer, so they must not outlive it.
    void DefineProperties(TFiler& Filer) override;

private:
    qint8 FInt8 = 0;
    qint16 FInt16 = 0;
    qint32 FInt32 = 0;
    quint8 FByte = 0;
    quint16 FWord = 0;
    quint32 FCard = 0;
    qint64 FInt64 = 0;
    bool FFlag = false;
    bool FHidden = false;
    QChar FLetter = QLatin1Char('A');
    TSampleColor FColor = scRed;
    TSampleStyles FStyle;
    double FRatio = 0;
    float FScale = 0;
    double FCreated = 0;
    qint64 FPrice = 0;
    QString FCaption;
    QString FLongText;
    // The same literal stands in IsHintStored. If they differed, an untouched hint would count as
    // stored.
    QString FHint = QStringLiteral("default hint");
    qint32 FCache = 0;
    QStringList FLines;
    QByteArray FData;
    // These pointers have no initial value here; the constructor creates the objects, in the order
    // of declaration.
    TSampleFont* FFont;
    TCollection* FItems;
    TCollection* FEmptyItems;
    TKMComponent* FBuddy = nullptr;
    TSampleChild* FSub;
};

// Makes the sample classes known to the readers.
void RegisterSampleClasses();
// Fills a sample with a value of every kind: all integer widths and negative numbers, floats
// of each type, strings in each binary form, sets, binary data, collections (nested too),
// child components with a reference between them, a sub-component and a string list.
void FillSample(TStreamSample& S, bool FpcSubset = false);

/*
 * Builds, for each class, a table of property descriptions from Qt's meta-object data, then reads
 * and writes property values through those descriptions. BuildClassProps walks the class's
 * properties, lets Classify choose a kind, and takes type hints, defaults and stored functions
 * from class info entries keyed by a KM prefix plus the property name. ClassProps keeps each
 * finished table in a mutex-guarded cache that is never pruned, so the pointers given out by
 * GetPropList and GetPropInfo stay valid. The value accessors need such a description and an
 * instance; ordinals, enumerations and sets all travel as qint64.
 */
#include "kmTypInfo.h"

#include "kmStreamErrors.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QVariant>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// List holds the addresses of elements of Props, so a table must not be copied, nor Props grow,
// once List is filled. The two hashes hold indexes instead, which survive the growth of Props
// during the build.
struct TClassProps {
    std::vector<TKMPropInfo> Props;   // declaration order
    QHash<QString, int> ByName;       // lower-cased name -> index into Props
    QHash<QString, int> ByDeclaredName;  // name as declared -> index into Props
    QList<const TKMPropInfo*> List;
};

// Keeps what follows the last "::", so "Ns::TOption" gives "TOption"; a name without a scope comes
// back whole.
QString LastScopePart(QByteArray TypeName)
{
    const qsizetype P = TypeName.lastIndexOf("::");
    if (P >= 0)
        TypeName = TypeName.mid(P + 2);
    return QString::fromLatin1(TypeName);
}

// The QMetaEnum of an enumeration or flags property. An enumeration declared in a namespace
// and used through `using` is unknown to the class's own meta-object, but its meta type knows
// the meta-object of the namespace that declares it.
QMetaEnum FindEnumerator(const QMetaProperty& P)
{
    if (P.isEnumType())
        return P.enumerator();
    QByteArray TypeName = P.metaType().name();
    // "QFlags<" has 7 characters and the closing bracket 1: "QFlags<Ns::TOption>" is 19 long, and
    // mid(7, 11) leaves "Ns::TOption".
    const bool IsFlags = TypeName.startsWith("QFlags<") && TypeName.endsWith('>');
    if (IsFlags)
        TypeName = TypeName.mid(7, TypeName.size() - 8);
    const QString Wanted = LastScopePart(TypeName);
    const QMetaObject* Scope = P.metaType().metaObject();
    if (!Scope)
        return QMetaEnum();
    for (int I = 0; I < Scope->enumeratorCount(); ++I) {
        const QMetaEnum E = Scope->enumerator(I);
        // A flags type is known to the meta-object under its own name, while the template argument
        // names the underlying enumeration, so flags are matched by enumName().
        const QString Name = QString::fromLatin1(IsFlags ? E.enumName() : E.name());
        // The isFlag test keeps an enumeration and a flags type built on it apart, as both can
        // carry the wanted name.
        if (E.isFlag() == IsFlags && Name == Wanted)
            return E;
    }
    return QMetaEnum();
}

// The lookup starts at the class itself and goes on to its bases, so an entry in a derived class
// hides the base's entry with the same key. A missing entry and an empty one both give an empty
// array.
QByteArray ClassInfoValue(const QMetaObject* Class, const QByteArray& Key)
{
    const int I = Class->indexOfClassInfo(Key.constData());
    return I >= 0 ? QByteArray(Class->classInfo(I).value()) : QByteArray();
}

// Being noreturn, it lets ParseDefault use its optional straight after the check. The class named
// is the one whose table is being built, which may be derived from the one declaring the property.
[[noreturn]] void DeclarationError(const QMetaObject* Class, const QString& Prop, const QString& What)
{
    throw EStreamError(QStringLiteral("Property %1 of class %2: %3")
                           .arg(Prop, QString::fromLatin1(Class->className()), What));
}

// TypeHint matters only for 64-bit integers and doubles, where one C++ type serves two kinds;
// elsewhere it is ignored. Enum is set only for enumerations and flags, and stays invalid
// otherwise.
TKMPropKind Classify(const QMetaProperty& P, const QByteArray& TypeHint, QMetaEnum& Enum)
{
    const QMetaType MT = P.metaType();
    // Enumerations and object pointers are told by their type flags, since their type ids are not
    // among the built-in ones of the switch below.
    if (MT.flags() & QMetaType::IsEnumeration) {
        Enum = FindEnumerator(P);
        // Without a QMetaEnum there are no identifiers to store, so the property counts as
        // unsupported rather than as a plain integer.
        if (!Enum.isValid())
            return TKMPropKind::Unsupported;
        return Enum.isFlag() ? TKMPropKind::Set : TKMPropKind::Enumeration;
    }
    if (MT.flags() & QMetaType::PointerToQObject)
        return TKMPropKind::Object;
    switch (MT.id()) {
    case QMetaType::Bool:
        return TKMPropKind::Boolean;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return TKMPropKind::Integer;
    case QMetaType::UInt:
        return TKMPropKind::Cardinal;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TypeHint == "Currency" ? TKMPropKind::Currency : TKMPropKind::Int64;
    case QMetaType::Double:
        return TypeHint == "TDateTime" ? TKMPropKind::Date : TKMPropKind::Float;
    case QMetaType::Float:
        return TKMPropKind::Single;
    case QMetaType::QChar:
    case QMetaType::Char16:
        return TKMPropKind::Char;
    case QMetaType::QString:
        return TKMPropKind::String;
    case QMetaType::QStringList:
        return TKMPropKind::StringList;
    case QMetaType::QByteArray:
        return TKMPropKind::Binary;
    default:
        return TKMPropKind::Unsupported;
    }
}

// Accepts "$" hexadecimal with an optional minus before it ("$FF" is 255, "-$10" is -16). Other
// text is read in base 0, where the C prefixes hold: "0x10" is 16 and "010" is octal 8. Text that
// does not parse whole, or overflows, gives nullopt.
std::optional<qint64> ParseIntegerText(const QString& Text)
{
    bool Ok = false;
    qint64 V = 0;
    if (Text.startsWith(QLatin1Char('$')))
        V = Text.mid(1).toLongLong(&Ok, 16);
    else if (Text.startsWith(QLatin1Char('-')) && Text.mid(1).startsWith(QLatin1Char('$')))
        V = -Text.mid(2).toLongLong(&Ok, 16);
    else
        V = Text.toLongLong(&Ok, 0);
    return Ok ? std::optional<qint64>(V) : std::nullopt;
}

// The declared default text of a property as an ordinal value.
qint64 ParseDefault(const QMetaObject* Class, const TKMPropInfo& Info, const QString& RawText)
{
    const QString Text = RawText.trimmed();
    // Stays empty when the text does not fit the kind; the check at the end turns that into a
    // declaration error.
    std::optional<qint64> V;
    switch (Info.Kind) {
    case TKMPropKind::Boolean:
        // Only the two words count: "1" as the default of a boolean is rejected.
        if (Text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            V = 1;
        else if (Text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            V = 0;
        break;
    case TKMPropKind::Integer:
    case TKMPropKind::Cardinal:
    case TKMPropKind::Int64:
        V = ParseIntegerText(Text);
        break;
    case TKMPropKind::Char:
        // Three forms name the same character: 'A' in quotes, #65 and 65. A bare digit is a code,
        // so 5 means character code 5, not the digit "5".
        if (Text.size() == 3 && Text.startsWith(QLatin1Char('\'')) && Text.endsWith(QLatin1Char('\'')))
            V = Text.at(1).unicode();
        else if (Text.startsWith(QLatin1Char('#')))
            V = ParseIntegerText(Text.mid(1));
        else
            V = ParseIntegerText(Text);
        break;
    case TKMPropKind::Enumeration:
        // An identifier is tried first, then a number, so an ordinal without a named member can
        // still be a default.
        V = GetEnumValue(Info, Text);
        if (!V)
            V = ParseIntegerText(Text);
        break;
    case TKMPropKind::Set:
        // The brackets are required. "[]" gives an empty list and so the mask 0, and empty parts,
        // as in "[a,,b]", are dropped.
        if (Text.startsWith(QLatin1Char('[')) && Text.endsWith(QLatin1Char(']'))) {
            QStringList Idents;
            for (const QString& Part : Text.mid(1, Text.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (!Part.trimmed().isEmpty())
                    Idents.append(Part.trimmed());
            V = IdentsToSet(Info, Idents);
        }
        break;
    default:
        DeclarationError(Class, Info.Name, QStringLiteral("only ordinal and set properties have a declared default"));
    }
    // The range is that of the property's C++ type, so 200 for a qint8 (at most 127) is refused
    // here instead of being cut to size later.
    if (!V || *V < Info.MinValue() || *V > Info.MaxValue())
        DeclarationError(Class, Info.Name, QStringLiteral("invalid default %1").arg(Text));
    return *V;
}

// Throws at the first malformed declaration, in which case no part of the table reaches the cache.
std::shared_ptr<const TClassProps> BuildClassProps(const QMetaObject* Class)
{
    auto Result = std::make_shared<TClassProps>();
    // Property indexes run from the base classes to the derived one, so starting after QObject's
    // own properties leaves objectName out and keeps bases first.
    const int First = QObject::staticMetaObject.propertyCount();
    for (int I = First; I < Class->propertyCount(); ++I) {
        TKMPropInfo Info;
        Info.Property = Class->property(I);
        Info.Name = QString::fromLatin1(Info.Property.name());
        const QByteArray NameBytes = Info.Property.name();
        // Class info is looked up on the class being built, not on the one that declares the
        // property, so a derived class can change the hint, default or stored function of an
        // inherited property without declaring it again.
        Info.Kind = Classify(Info.Property, ClassInfoValue(Class, "KMType:" + NameBytes), Info.Enum);
        if (Info.Kind == TKMPropKind::Object)
            Info.ObjectClass = Info.Property.metaType().metaObject();
        // The keys are filled before the default is parsed, because ParseDefault looks identifiers
        // up through GetEnumValue, which uses them.
        if (Info.Enum.isValid()) {
            Info.EnumKeys.reserve(size_t(Info.Enum.keyCount()));
            for (int K = 0; K < Info.Enum.keyCount(); ++K) {
                QByteArray Lower(Info.Enum.key(K));
                for (char& C : Lower)
                    if (C >= 'A' && C <= 'Z')
                        C = char(C + 32);
                Info.EnumKeys.push_back({Lower, Info.Enum.value(K)});
            }
        }

        // The index is tested rather than the text, so that an entry with an empty value is still
        // seen as a default and checked by ParseDefault.
        const int DefaultIndex = Class->indexOfClassInfo(("KMDefault:" + NameBytes).constData());
        if (DefaultIndex >= 0) {
            Info.HasDefault = true;
            Info.Default = ParseDefault(Class, Info, QString::fromUtf8(Class->classInfo(DefaultIndex).value()));
        }
        // The entry's presence alone counts; its value is not read. IsDefaultPropValue tests this
        // flag first, so it outweighs a declared default.
        Info.NoDefault = Class->indexOfClassInfo(("KMNoDefault:" + NameBytes).constData()) >= 0;
        const QByteArray StoredFunc = ClassInfoValue(Class, "KMStored:" + NameBytes);
        if (!StoredFunc.isEmpty()) {
            // The signature must match exactly, so the function can take no arguments. Methods of
            // base classes are found too.
            const int M = Class->indexOfMethod((StoredFunc + "()").constData());
            if (M < 0)
                DeclarationError(Class, Info.Name,
                                 QStringLiteral("stored function %1 is not a Q_INVOKABLE member")
                                     .arg(QString::fromLatin1(StoredFunc)));
            Info.StoredMethod = Class->method(M);
            // IsStoredProp receives the answer in a bool, so another return type is refused now,
            // not at the first call.
            if (Info.StoredMethod.returnMetaType().id() != QMetaType::Bool)
                DeclarationError(Class, Info.Name, QStringLiteral("stored function must return bool"));
        }

        // Names that differ only in letter case are one property: a later "width" replaces an
        // earlier "Width".
        const QString Key = Info.Name.toLower();
        auto It = Result->ByName.constFind(Key);
        // Taken before Info is moved into Props, after which its Name can no longer be relied on.
        const QString DeclaredName = Info.Name;
        int Index;
        if (It != Result->ByName.cend()) {
            Index = *It;
            Result->Props[size_t(Index)] = std::move(Info);  // redeclared: same place, new attributes
        } else {
            Index = int(Result->Props.size());
            Result->ByName.insert(Key, Index);
            Result->Props.push_back(std::move(Info));
        }
        // A redeclaration in another letter case adds a second spelling with the same index, so
        // both are found by the exact lookup.
        Result->ByDeclaredName.insert(DeclaredName, Index);
    }
    // Done only now, because push_back may move the elements and the address of an earlier one
    // would be lost.
    for (const TKMPropInfo& Info : Result->Props)
        Result->List.append(&Info);
    return Result;
}

// The reference outlives the lock: entries are neither removed nor replaced, and the hash holds
// shared pointers, so its growth does not move the tables. A class whose build throws is not
// cached, and the next request builds and throws again.
const TClassProps& ClassProps(const QMetaObject* Class)
{
    static QMutex Lock;
    static QHash<const QMetaObject*, std::shared_ptr<const TClassProps>> Cache;
    {
        QMutexLocker Locker(&Lock);
        auto It = Cache.constFind(Class);
        if (It != Cache.cend())
            return **It;
    }
    // Built outside the lock: a declaration error must not leave the lock held, and building
    // twice on two threads is harmless (the first stored entry wins).
    std::shared_ptr<const TClassProps> Built = BuildClassProps(Class);
    QMutexLocker Locker(&Lock);
    // Looked up again, since another thread may have stored its table while this one was building.
    // That table must win, as pointers into it may already be in use.
    auto It = Cache.constFind(Class);
    if (It != Cache.cend())
        return **It;
    Cache.insert(Class, Built);
    return *Built;
}

int OrdSize(const TKMPropInfo& Info)
{
    return int(Info.Property.metaType().sizeOf());
}

// Decides both how GetOrdProp widens a narrow value and which range MinValue and MaxValue give, so
// the two agree.
bool OrdUnsigned(const TKMPropInfo& Info)
{
    const QMetaType MT = Info.Property.metaType();
    switch (MT.id()) {
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::QChar:
    case QMetaType::Char16:
    case QMetaType::Bool:
        return true;
    case QMetaType::Char:
        // The signedness of plain char differs between platforms.
        return std::is_unsigned_v<char>;
    default:
        // Sets are bit masks: an int-based QFlags may use its top bit.
        return Info.Kind == TKMPropKind::Set || (MT.flags() & QMetaType::IsUnsignedEnumeration);
    }
}

} // namespace

bool TKMPropInfo::IsOrdinal() const
{
    switch (Kind) {
    case TKMPropKind::Integer:
    case TKMPropKind::Cardinal:
    case TKMPropKind::Boolean:
    case TKMPropKind::Char:
    case TKMPropKind::Enumeration:
    case TKMPropKind::Set:
        return true;
    default:
        return false;
    }
}

// A signed type of 8 bits gives -(1 << 7) = -128. The 64-bit case is taken apart because 1 << 63
// does not fit a qint64.
qint64 TKMPropInfo::MinValue() const
{
    if (Kind == TKMPropKind::Boolean || OrdUnsigned(*this))
        return 0;
    const int Bits = OrdSize(*this) * 8;
    return Bits >= 64 ? std::numeric_limits<qint64>::min() : -(qint64(1) << (Bits - 1));
}

qint64 TKMPropInfo::MaxValue() const
{
    // A bool has 8 bits of storage but only the values 0 and 1.
    if (Kind == TKMPropKind::Boolean)
        return 1;
    // The sign bit is left out for signed types: a qint16 has 15 bits and 32767, a quint16 has 16
    // and 65535. A quint64 is capped at the largest qint64, the type values travel in.
    const int Bits = OrdSize(*this) * 8 - (OrdUnsigned(*this) ? 0 : 1);
    return Bits >= 63 ? std::numeric_limits<qint64>::max() : (qint64(1) << Bits) - 1;
}

QList<const TKMPropInfo*> GetPropList(const QMetaObject* Class)
{
    return Class ? ClassProps(Class).List : QList<const TKMPropInfo*>();
}

QList<const TKMPropInfo*> GetPropList(const QObject* Instance)
{
    return Instance ? GetPropList(Instance->metaObject()) : QList<const TKMPropInfo*>();
}

namespace {

// Name in lower case, as QString::toLower gives it: ASCII letters are changed directly, a name
// that is lower case already is shared, and other text goes through the Unicode tables.
QString LowerPropName(const QString& Name)
{
    const auto* P = reinterpret_cast<const char16_t*>(Name.constData());
    const qsizetype N = Name.size();
    qsizetype First = -1;
    for (qsizetype I = 0; I < N; ++I) {
        const char16_t C = P[I];
        if (C >= 0x80)
            return Name.toLower();
        if (First < 0 && C >= u'A' && C <= u'Z')
            First = I;
    }
    if (First < 0)
        return Name;
    // The copy shares its text until data() detaches it, so the caller's string is not changed.
    // Characters before First need no change.
    QString Lower = Name;
    char16_t* Q = reinterpret_cast<char16_t*>(Lower.data());
    for (qsizetype I = First; I < N; ++I)
        if (Q[I] >= u'A' && Q[I] <= u'Z')
            Q[I] = char16_t(Q[I] + 32);
    return Lower;
}

} // namespace

const TKMPropInfo* GetPropInfo(const QMetaObject* Class, const QString& Name)
{
    if (!Class)
        return nullptr;
    const TClassProps& P = ClassProps(Class);
    // Streams and callers mostly spell a name as it is declared: found without lowering it.
    auto Exact = P.ByDeclaredName.constFind(Name);
    // A miss here proves nothing yet, as the name may be spelled in another letter case; the
    // lower-cased lookup decides.
    if (Exact != P.ByDeclaredName.cend())
        return &P.Props[size_t(*Exact)];
    auto It = P.ByName.constFind(LowerPropName(Name));
    return It == P.ByName.cend() ? nullptr : &P.Props[size_t(*It)];
}

const TKMPropInfo* GetPropInfo(const QObject* Instance, const QString& Name)
{
    return Instance ? GetPropInfo(Instance->metaObject(), Name) : nullptr;
}

bool IsStoredProp(const QObject* Instance, const TKMPropInfo& Info)
{
    // The STORED attribute of the Q_PROPERTY comes first: when it says false, the stored function
    // is not called.
    if (!Info.Property.isStored())
        return false;
    if (!Info.StoredMethod.isValid())
        return true;
    // Stays true if the call fails, so the property is then treated as stored.
    bool Result = true;
    // A direct connection runs the function in the calling thread before invoke returns, so Result
    // is ready on the next line.
    Info.StoredMethod.invoke(const_cast<QObject*>(Instance), Qt::DirectConnection, Q_RETURN_ARG(bool, Result));
    return Result;
}

bool IsDefaultPropValue(const QObject* Instance, const TKMPropInfo& Info)
{
    if (Info.NoDefault)
        return false;
    switch (Info.Kind) {
    case TKMPropKind::Integer:
    case TKMPropKind::Cardinal:
    case TKMPropKind::Boolean:
    case TKMPropKind::Char:
    case TKMPropKind::Enumeration:
    case TKMPropKind::Set:
        // Without a declared default an ordinal is never at its default, not even at 0, unlike the
        // 64-bit kinds below.
        return Info.HasDefault && GetOrdProp(Instance, Info) == Info.Default;
    case TKMPropKind::Int64:
    case TKMPropKind::Currency:
        return GetOrdProp(Instance, Info) == (Info.HasDefault ? Info.Default : 0);
    case TKMPropKind::Float:
    case TKMPropKind::Date:
        // Compared by value, so -0.0 counts as the default too, and NaN does not.
        return Info.Property.read(Instance).toDouble() == 0.0;
    case TKMPropKind::Single:
        return Info.Property.read(Instance).toFloat() == 0.0f;
    case TKMPropKind::String:
        return Info.Property.read(Instance).toString().isEmpty();
    case TKMPropKind::StringList:
        return Info.Property.read(Instance).toStringList().isEmpty();
    case TKMPropKind::Binary:
        return Info.Property.read(Instance).toByteArray().isEmpty();
    case TKMPropKind::Object:
        return GetObjectProp(Instance, Info) == nullptr;
    case TKMPropKind::Unsupported:
        return false;
    }
    return false;
}

qint64 GetOrdProp(const QObject* Instance, const TKMPropInfo& Info)
{
    const QVariant V = Info.Property.read(Instance);
    switch (Info.Kind) {
    case TKMPropKind::Boolean:
        return V.toBool() ? 1 : 0;
    case TKMPropKind::Char:
        if (V.metaType().id() == QMetaType::QChar)
            return V.value<QChar>().unicode();
        return qint64(V.value<char16_t>());
    case TKMPropKind::Integer:
    case TKMPropKind::Cardinal:
    case TKMPropKind::Int64:
    case TKMPropKind::Currency:
    case TKMPropKind::Enumeration:
    case TKMPropKind::Set: {
        // Read the raw value in the width and signedness of the property's type.
        const int Size = OrdSize(Info);
        // The raw copy needs a variant of exactly the property's type and at most 8 bytes to fill;
        // otherwise Qt's conversion gives the value.
        if (!V.isValid() || V.metaType() != Info.Property.metaType() || Size < 1 || Size > 8)
            return V.toLongLong();
        quint64 Raw = 0;
        std::memcpy(&Raw, V.constData(), size_t(Size));
        // Moves the value's sign bit up to bit 63 and back, which copies it into the upper bits. A
        // qint8 of -1 is read as 0xFF; with Shift 56 it becomes -1 again, where without this step
        // it would be 255.
        if (Size < 8 && !OrdUnsigned(Info)) {
            const int Shift = 64 - Size * 8;
            return qint64(Raw << Shift) >> Shift;
        }
        return qint64(Raw);
    }
    default:
        return V.toLongLong();
    }
}

void SetOrdProp(QObject* Instance, const TKMPropInfo& Info, qint64 Value)
{
    // Must come before the copy below, which keeps only the low bytes: 300 for a qint8 would
    // otherwise be stored as 44.
    if ((Info.IsOrdinal() || Info.Kind == TKMPropKind::Int64 || Info.Kind == TKMPropKind::Currency)
        && (Value < Info.MinValue() || Value > Info.MaxValue()))
        throw EStreamError(QStringLiteral("Value %1 out of range for property %2").arg(Value).arg(Info.Name));
    const QMetaType MT = Info.Property.metaType();
    QVariant V;
    if (Info.Kind == TKMPropKind::Boolean) {
        V = QVariant(Value != 0);
    } else if (MT.id() == QMetaType::QChar) {
        V = QVariant(QChar(char16_t(Value)));
    } else {
        const int Size = int(MT.sizeOf());
        if (Size < 1 || Size > 8)
            throw EStreamError(QStringLiteral("Property %1 is not an ordinal").arg(Info.Name));
        // Makes a zero value of the property's own type, whose bytes are then overwritten. An
        // enumeration or flags property thus gets its exact type and needs no conversion from an
        // integer.
        V = QVariant(MT, nullptr);
        const quint64 Raw = quint64(Value);
        std::memcpy(V.data(), &Raw, size_t(Size));
    }
    Info.Property.write(Instance, V);
}

QObject* GetObjectProp(const QObject* Instance, const TKMPropInfo& Info)
{
    if (Info.Kind != TKMPropKind::Object)
        return nullptr;
    const QVariant V = Info.Property.read(Instance);
    // A pointer to a QObject class is taken as the QObject pointer it holds, as Qt's own
    // conversion does, without going through the conversion.
    if (V.metaType().flags() & QMetaType::PointerToQObject)
        return *static_cast<QObject* const*>(V.constData());
    return V.value<QObject*>();
}

void SetObjectProp(QObject* Instance, const TKMPropInfo& Info, QObject* Value)
{
    if (Info.Kind != TKMPropKind::Object)
        return;
    // A null Value passes and clears the reference. The class check also passes when the
    // pointed-to class is not known to the meta type.
    if (Value && Info.ObjectClass && !Value->metaObject()->inherits(Info.ObjectClass))
        throw EStreamError(QStringLiteral("A %1 cannot be assigned to property %2")
                               .arg(QString::fromLatin1(Value->metaObject()->className()), Info.Name));
    // The variant holds the pointer in the property's own pointer type; every streamable class
    // has QObject as its first (and only) base, so the address is the same.
    QVariant V(Info.Property.metaType(), &Value);
    Info.Property.write(Instance, V);
}

QString GetEnumName(const TKMPropInfo& Info, qint64 Value)
{
    if (!Info.Enum.isValid())
        return QString();
    // When two members share a value, the first declared gives the name.
    for (int I = 0; I < Info.Enum.keyCount(); ++I)
        if (Info.Enum.value(I) == Value)
            return QString::fromLatin1(Info.Enum.key(I));
    return QString();
}

std::optional<qint64> GetEnumValue(const TKMPropInfo& Info, const QString& Name)
{
    if (!Info.Enum.isValid())
        return std::nullopt;
    // The keys are ASCII identifiers: an ASCII name equals one, letter case ignored, exactly when
    // their ASCII lower cases are equal. Other names go through Qt's case folding below (a long
    // s matches an "s", a Kelvin sign a "k").
    const qsizetype N = Name.size();
    const char16_t* P = reinterpret_cast<const char16_t*>(Name.constData());
    // Also false when the description has no prepared keys, which sends the lookup to the
    // meta-object below.
    bool Ascii = !Info.EnumKeys.empty();
    for (qsizetype I = 0; Ascii && I < N; ++I)
        Ascii = P[I] < 0x80;
    if (Ascii) {
        for (const TKMPropInfo::TEnumKey& Key : Info.EnumKeys) {
            if (Key.Lower.size() != N)
                continue;
            const char* K = Key.Lower.constData();
            qsizetype I = 0;
            for (; I < N; ++I) {
                char16_t C = P[I];
                if (C >= u'A' && C <= u'Z')
                    C = char16_t(C + 32);
                if (C != char16_t(static_cast<unsigned char>(K[I])))
                    break;
            }
            if (I == N)
                return Key.Value;
        }
        // Final for an ASCII name: the case folding below could not find a match that the loop
        // missed.
        return std::nullopt;
    }
    // Names of other lengths never compare equal: only keys of Name's length are compared.
    for (int I = 0; I < Info.Enum.keyCount(); ++I) {
        const QLatin1String Key(Info.Enum.key(I));
        if (Key.size() == Name.size() && Name.compare(Key, Qt::CaseInsensitive) == 0)
            return Info.Enum.value(I);
    }
    return std::nullopt;
}

// With members A=1, B=2 and C=4, the value 5 gives A and C. A member that is 0 or combines several
// bits is not listed, and a bit without a member is left out.
QStringList SetToIdents(const TKMPropInfo& Info, qint64 Value)
{
    QStringList Result;
    if (!Info.Enum.isValid())
        return Result;
    // Members are single bits; list them in bit order.
    for (int Bit = 0; Bit < 64; ++Bit) {
        const qint64 Mask = qint64(quint64(1) << Bit);
        if (!(Value & Mask))
            continue;
        // Enum values are ints, so a member on bit 31 is negative; going through uint keeps it a
        // single bit instead of spreading its sign over bits 32 to 63. The first of several
        // members for one bit is taken.
        for (int I = 0; I < Info.Enum.keyCount(); ++I)
            if (qint64(uint(Info.Enum.value(I))) == Mask) {
                Result.append(QString::fromLatin1(Info.Enum.key(I)));
                break;
            }
    }
    return Result;
}

// The masks are or-ed, so repeated identifiers do no harm and a member of several bits sets them
// all. An empty list gives 0; one unknown identifier fails the whole list.
std::optional<qint64> IdentsToSet(const TKMPropInfo& Info, const QStringList& Idents)
{
    qint64 Result = 0;
    for (const QString& Ident : Idents) {
        const std::optional<qint64> V = GetEnumValue(Info, Ident);
        if (!V)
            return std::nullopt;
        Result |= qint64(uint(*V));
    }
    return Result;
}

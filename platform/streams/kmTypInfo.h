#pragma once
// Run-time type information of published properties: the Q_PROPERTYs of a streamable class
// with the kind under which they are stored, their declared defaults and stored rules (see
// kmClasses.h), and typed access by name. The streamer reads and writes properties through it;
// other code uses it to find a published property by name (letter case ignored) and to read
// or set it as an ordinal, an enumeration identifier or a set of identifiers.
#include <QList>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

enum class TKMPropKind {
    Integer,      // qint8/16/32, quint8/16
    Cardinal,     // quint32 (written as a signed 32-bit value, as the platform does)
    Int64,        // qint64, quint64
    Boolean,
    Char,         // QChar, char16_t
    Enumeration,  // Q_ENUM / Q_ENUM_NS
    Set,          // QFlags with Q_FLAG / Q_FLAG_NS
    Float,        // double, written as an 80-bit float
    Single,       // float
    Date,         // double with KM_DATETIME
    Currency,     // qint64 with KM_CURRENCY (value * 10000)
    String,       // QString
    StringList,   // QStringList, written as the list "Name.Strings"
    Binary,       // QByteArray
    Object,       // pointer to a QObject: collection, nested persistent or component reference
    Unsupported,  // anything else: must not be stored
};

struct TKMPropInfo {
    QString Name;
    QMetaProperty Property;
    TKMPropKind Kind = TKMPropKind::Unsupported;
    QMetaEnum Enum;                            // Enumeration and Set
    bool HasDefault = false;                   // KM_DEFAULT given
    qint64 Default = 0;                        // ordinal value, or bit mask of a set
    bool NoDefault = false;                    // KM_NODEFAULT: written whatever its value
    QMetaMethod StoredMethod;                  // KM_STORED, when given
    const QMetaObject* ObjectClass = nullptr;  // Object: the class the property points to
    // Enumeration and Set: the members' identifiers in ASCII lower case with their values, in
    // member order, so that an identifier is found without going through the meta-object.
    // Filled for the properties of GetPropList / GetPropInfo; empty otherwise.
    struct TEnumKey {
        QByteArray Lower;
        qint64 Value;
    };
    std::vector<TEnumKey> EnumKeys;

    // Integers, booleans, characters, enumerations and sets.
    bool IsOrdinal() const;
    // The range of values the property's type can hold (ordinal kinds).
    qint64 MinValue() const;
    qint64 MaxValue() const;
};

// The published properties of a class in declaration order, base classes first; QObject's own
// objectName is not among them. A property declared again in a derived class keeps the place
// of the first declaration and takes the attributes of the last. Raises EStreamError when a
// declaration (default, stored function) is malformed.
QList<const TKMPropInfo*> GetPropList(const QMetaObject* Class);
QList<const TKMPropInfo*> GetPropList(const QObject* Instance);
// The published property of that name, letter case ignored; nullptr when there is none.
const TKMPropInfo* GetPropInfo(const QMetaObject* Class, const QString& Name);
const TKMPropInfo* GetPropInfo(const QObject* Instance, const QString& Name);

// The property's stored rule: STORED false, or the KM_STORED function's answer.
bool IsStoredProp(const QObject* Instance, const TKMPropInfo& Info);
// True when the value equals what is not written: the declared default of an ordinal (none
// declared: never), 0 for 64-bit integers and floats, empty for strings, lists and binary
// data, nullptr for objects.
bool IsDefaultPropValue(const QObject* Instance, const TKMPropInfo& Info);

// Ordinal access (integer value, enumeration ordinal, set bit mask, character code, 0/1).
qint64 GetOrdProp(const QObject* Instance, const TKMPropInfo& Info);
// Raises EStreamError when Value is outside the property type's range.
void SetOrdProp(QObject* Instance, const TKMPropInfo& Info, qint64 Value);

QObject* GetObjectProp(const QObject* Instance, const TKMPropInfo& Info);
void SetObjectProp(QObject* Instance, const TKMPropInfo& Info, QObject* Value);

// Enumeration members by identifier (letter case ignored when looking up a name).
QString GetEnumName(const TKMPropInfo& Info, qint64 Value);  // empty when no member has Value
std::optional<qint64> GetEnumValue(const TKMPropInfo& Info, const QString& Name);
// Sets as identifier lists, in member order; unknown identifiers give std::nullopt.
QStringList SetToIdents(const TKMPropInfo& Info, qint64 Value);
std::optional<qint64> IdentsToSet(const TKMPropInfo& Info, const QStringList& Idents);

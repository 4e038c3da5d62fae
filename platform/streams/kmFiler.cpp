/*
 * Turns component trees into a tagged binary stream and back. A component is stored as class name,
 * name, a list of name and value pairs closed by a zero byte, then its children in the same form
 * closed by another zero byte. TWriter walks the properties and appends to a buffer; TReader walks
 * the stream, creates the objects and sets their properties. References between components are
 * stored as names, so the reader collects them and resolves them once the whole tree exists, and
 * calls Loaded after that. Reading errors carry a position and a property path, and those the
 * handler accepts are skipped by stepping over exactly one value or component.
 */
#include "kmFiler.h"

#include "kmTypInfo.h"

#include <QBuffer>
#include <QStringBuilder>
#include <QStringDecoder>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const char Signature[4] = {'T', 'P', 'F', '0'};

// UTF-8 cannot represent half of a surrogate pair, so WriteString uses this test to choose UTF-16
// for such text. The units D83D DE00 form a pair and pass; D83D alone, or DE00 without a high half
// before it, makes the result true.
bool HasLoneSurrogate(const QString& S)
{
    for (qsizetype I = 0; I < S.size(); ++I) {
        const QChar C = S.at(I);
        if (C.isHighSurrogate()) {
            if (I + 1 >= S.size() || !S.at(I + 1).isLowSurrogate())
                return true;
            // Steps over the low half of a valid pair, which the next turn would otherwise report
            // as a lone one.
            ++I;
        } else if (C.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// Strings are decoded without treating a leading U+FEFF as a byte-order mark: it is part of the
// text.
constexpr auto KeepLeadingFeff = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

bool IsAscii(const char* Data, qsizetype Size)
{
    for (qsizetype I = 0; I < Size; ++I)
        if (static_cast<unsigned char>(Data[I]) >= 0x80)
            return false;
    return true;
}

bool IsAscii(const QByteArray& Bytes)
{
    return IsAscii(Bytes.constData(), Bytes.size());
}

// UTF-8 bytes as text. ASCII reads the same as Latin-1, which needs no validation; other
// bytes, and none, go through QString::fromUtf8.
QString Utf8Text(const char* Data, qsizetype Size)
{
    if (Size > 0 && IsAscii(Data, Size))
        return QString::fromLatin1(Data, Size);
    return QString::fromUtf8(Data, Size);
}

// The integer types are interchangeable when reading: ReadFloat accepts them as numbers, and an
// integer before a collection item is its order index.
bool IsIntegerValue(TValueType T)
{
    return T == vaInt8 || T == vaInt16 || T == vaInt32 || T == vaInt64;
}

// Scope guard of the property path shown in messages.
struct TRestoreString {
    // Held by reference, so the guarded string must outlive the guard. The destructor puts the old
    // text back on a normal return and when an exception passes through.
    QString& Target;
    QString Saved;
    explicit TRestoreString(QString& T) : Target(T), Saved(T) {}
    ~TRestoreString() { Target = Saved; }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// 80-bit extended floats

void LongDoubleToExtended(long double Value, unsigned char Out[10])
{
    // The format is a 64-bit mantissa with an explicit integer bit, then the sign and a 15-bit
    // exponent biased by 16383. For 10.0, frexp gives M = 0.625 and Exp = 4, so Biased is 4 - 1 +
    // 16383 = 16386 and the mantissa is 0.625 * 2^64 = 0xA000000000000000.
    quint64 Mantissa = 0;
    int Biased = 0;
    // Taken with signbit and not with a comparison, so that -0.0 keeps its sign although its
    // exponent and mantissa are both zero.
    const bool Negative = std::signbit(Value);
    if (std::isnan(Value)) {
        Biased = 0x7FFF;
        Mantissa = quint64(0xC000000000000000ULL);
    } else if (std::isinf(Value)) {
        Biased = 0x7FFF;
        Mantissa = quint64(0x8000000000000000ULL);
    } else if (Value != 0) {
        int Exp = 0;
        const long double M = std::frexp(std::fabs(Value), &Exp);  // |Value| = M * 2^Exp, M in [0.5, 1)
        Biased = Exp - 1 + 16383;
        // An exponent that does not fit the 15-bit field is stored as infinity, with the same bits
        // as the branch above.
        if (Biased >= 0x7FFF) {
            Biased = 0x7FFF;
            Mantissa = quint64(0x8000000000000000ULL);
        } else if (Biased <= 0) {
            // Denormal: exponent field 0 stands for 2^(1 - 16383), no integer bit.
            Mantissa = quint64(std::ldexp(M, 64 + Biased - 1));
            // At Biased = 0 the shift above is 63 and not 64, which leaves bit 63 clear; each step
            // further down shifts one more low bit out.
            Biased = 0;
        } else {
            Mantissa = quint64(std::ldexp(M, 64));
        }
    }
    qToLittleEndian<quint64>(Mantissa, Out);
    qToLittleEndian<quint16>(quint16((Negative ? 0x8000 : 0) | Biased), Out + 8);
}

// Computes Mantissa * 2^(Exp - 16383 - 63). For 1.0 the mantissa is 2^63 and Exp is 16383, which
// gives 2^63 * 2^-63 = 1. Where long double is no wider than double, the low mantissa bits are
// rounded away.
long double ExtendedToLongDouble(const unsigned char In[10])
{
    const quint64 Mantissa = qFromLittleEndian<quint64>(In);
    const quint16 SignExp = qFromLittleEndian<quint16>(In + 8);
    const bool Negative = SignExp & 0x8000;
    const int Exp = SignExp & 0x7FFF;
    long double Result;
    // The shift drops the explicit integer bit: a fraction of zero then means infinity, anything
    // else is not a number.
    if (Exp == 0x7FFF)
        Result = (Mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                      : std::numeric_limits<long double>::quiet_NaN();
    else if (Exp == 0 && Mantissa == 0)
        Result = 0;
    else
        Result = std::ldexp(static_cast<long double>(Mantissa), (Exp == 0 ? 1 : Exp) - 16383 - 63);
    return Negative ? -Result : Result;
}

// ---------------------------------------------------------------------------------------------
// TFiler

TFiler::~TFiler() = default;

// ---------------------------------------------------------------------------------------------
// TWriter

TWriter::TWriter(QByteArray& Buffer) : FBuffer(Buffer) {}

// Must be paired with Leave. When the limit is exceeded the count is taken back before the
// exception, so callers place Enter before their try block and do not call Leave for a failed
// Enter.
void TWriter::Enter()
{
    if (++FNesting > MaxStreamNesting) {
        --FNesting;
        throw EWriteError(QStringLiteral("Objects are nested too deeply to be written"));
    }
}

void TWriter::WriteSignature()
{
    WriteRaw(Signature, 4);
}

void TWriter::WriteRootComponent(TKMComponent* Root)
{
    WriteSignature();
    WriteComponent(Root);
}

// The outermost call makes its component the root, against which ReferenceName builds paths. A
// call made while another component is being written keeps the outer root, so references stay
// relative to the whole stream. The root is cleared on both ways out, which lets one writer write
// several components in turn.
void TWriter::WriteComponent(TKMComponent* Component)
{
    if (!Component)
        throw EWriteError(QStringLiteral("No component to write"));
    const bool Top = FRoot == nullptr;
    if (Top)
        FRoot = Component;
    try {
        WriteComponentImage(Component);
    } catch (...) {
        if (Top)
            FRoot = nullptr;
        throw;
    }
    if (Top)
        FRoot = nullptr;
}

// A component of class TBox named A with nothing to store becomes a length byte 4, "TBox", a
// length byte 1, "A" and two zero bytes: one ends the properties, the other the children. Both end
// markers are needed even when the lists are empty, because ReadData expects them.
void TWriter::WriteComponentImage(TKMComponent* Component)
{
    Enter();
    Component->FComponentState |= csWriting;
    try {
        WriteStr(Component->ClassName());
        WriteStr(Component->Name());
        WritePropertiesWithPrefix(Component, QString());
        WriteListEnd();
        // Children go straight to this method and not through WriteComponent; FRoot is passed
        // along so that an override of GetChildren knows which tree is being written.
        Component->GetChildren([this](TKMComponent* Child) { WriteComponentImage(Child); }, FRoot);
        WriteListEnd();
    } catch (...) {
        Component->FComponentState &= ~TComponentState(csWriting);
        Leave();
        throw;
    }
    Component->FComponentState &= ~TComponentState(csWriting);
    Leave();
}

void TWriter::WriteProperties(QObject* Instance)
{
    WritePropertiesWithPrefix(Instance, QString());
}

// Nested objects have no record of their own: their properties appear in the owner's list under
// longer names. For a property Font the call comes with the prefix "Font.", and its Size is
// written as "Font.Size". Each level of nesting counts towards the depth limit, which also stops
// objects that publish each other in a circle.
void TWriter::WritePropertiesWithPrefix(QObject* Instance, const QString& Prefix)
{
    Enter();
    const QString SavedPrefix = FPropPrefix;
    try {
        for (const TKMPropInfo* Info : GetPropList(Instance))
            if (IsStoredProp(Instance, *Info))
                WriteProperty(Instance, *Info, Prefix);
        if (auto* P = qobject_cast<TKMPersistent*>(Instance)) {
            // DefineProperty and DefineBinaryProperty have no prefix parameter and take it from
            // this field. It is set only now because writing the published properties may have
            // passed through nested calls, and the saved value is restored for the caller.
            FPropPrefix = Prefix;
            P->DefineProperties(*this);
        }
    } catch (...) {
        FPropPrefix = SavedPrefix;
        Leave();
        throw;
    }
    FPropPrefix = SavedPrefix;
    Leave();
}

// The checks run before the name goes out, since a name in the stream must be followed by exactly
// one value. A property of an unsupported type raises even if its value might be a default one;
// mere read-only values and defaults are passed over silently.
void TWriter::WriteProperty(QObject* Instance, const TKMPropInfo& Info, const QString& Prefix)
{
    if (Info.Kind == TKMPropKind::Unsupported)
        throw EWriteError(QStringLiteral("Property %1 of class %2 has a type that cannot be stored (%3)")
                              .arg(Info.Name, QString::fromLatin1(Instance->metaObject()->className()),
                                   QString::fromLatin1(Info.Property.typeName())));
    // A value that could not be set again when reading is not written; object properties
    // are filled in place and need no setter.
    if (Info.Kind != TKMPropKind::Object && !Info.Property.isWritable())
        return;
    if (IsDefaultPropValue(Instance, Info))
        return;
    const QString Name = Prefix + Info.Name;
    // The strings go into one list value under the name with ".Strings" added; the reader
    // recognises a string list by that last part of the path.
    if (Info.Kind == TKMPropKind::StringList) {
        WriteStr(Name + QStringLiteral(".Strings"));
        WriteListBegin();
        for (const QString& S : Info.Property.read(Instance).toStringList())
            WriteString(S);
        WriteListEnd();
        return;
    }
    if (Info.Kind == TKMPropKind::Object) {
        WriteObjectProperty(Instance, Info, Name);
        return;
    }
    // The identifier is looked up before the name is written, so that an enumeration value without
    // a member raises while no name is left waiting for its value.
    QString Ident;
    if (Info.Kind == TKMPropKind::Enumeration) {
        const qint64 V = GetOrdProp(Instance, Info);
        Ident = GetEnumName(Info, V);
        if (Ident.isEmpty())
            throw EWriteError(QStringLiteral("Property %1 holds %2, which is no member of %3")
                                  .arg(Name).arg(V).arg(QString::fromLatin1(Info.Enum.name())));
    }
    WriteStr(Name);
    switch (Info.Kind) {
    case TKMPropKind::Integer:
    case TKMPropKind::Int64:
        WriteInteger(GetOrdProp(Instance, Info));
        break;
    // For example 4294967295 becomes -1 and fits vaInt8, and 3000000000 becomes -1294967296.
    // ReadPropertyValue adds 2^32 to negative values to undo this.
    case TKMPropKind::Cardinal:
        // Unsigned 32-bit values are stored as the signed value of the same bits.
        WriteInteger(qint32(quint32(GetOrdProp(Instance, Info))));
        break;
    case TKMPropKind::Boolean:
        WriteBoolean(GetOrdProp(Instance, Info) != 0);
        break;
    case TKMPropKind::Char:
        WriteChar(QChar(char16_t(GetOrdProp(Instance, Info))));
        break;
    case TKMPropKind::Enumeration:
        WriteIdent(Ident);
        break;
    case TKMPropKind::Set:
        WriteSet(SetToIdents(Info, GetOrdProp(Instance, Info)));
        break;
    case TKMPropKind::Float:
        WriteFloat(Info.Property.read(Instance).toDouble());
        break;
    case TKMPropKind::Single:
        WriteSingle(Info.Property.read(Instance).toFloat());
        break;
    case TKMPropKind::Date:
        WriteDate(Info.Property.read(Instance).toDouble());
        break;
    case TKMPropKind::Currency:
        WriteCurrency(GetOrdProp(Instance, Info));
        break;
    case TKMPropKind::String:
        WriteString(Info.Property.read(Instance).toString());
        break;
    case TKMPropKind::Binary:
        WriteBinary(Info.Property.read(Instance).toByteArray());
        break;
    // These kinds have returned or raised further up; they are listed so that the switch names
    // each kind.
    case TKMPropKind::StringList:
    case TKMPropKind::Object:
    case TKMPropKind::Unsupported:
        break;
    }
}

void TWriter::WriteObjectProperty(QObject* Instance, const TKMPropInfo& Info, const QString& Name)
{
    // The order of the casts matters: collections and components are persistents too, so the plain
    // persistent branch must come after both.
    QObject* Value = GetObjectProp(Instance, Info);
    if (auto* Collection = qobject_cast<TCollection*>(Value)) {
        // A collection class may publish properties of its own: they come first, under the
        // property's name ("List.Caption"), then the items.
        WritePropertiesWithPrefix(Collection, Name + QLatin1Char('.'));
        WriteStr(Name);
        WriteCollection(Collection);
    } else if (auto* Component = qobject_cast<TKMComponent*>(Value)) {
        // With no setter the reader could not assign a reference, so only a sub-component owned by
        // Instance is written, in place. Another component behind a read-only property leaves
        // nothing in the stream.
        if (!Info.Property.isWritable()) {
            // A read-only property publishes a sub-component of its own.
            if (Component->IsSubComponent() && Component->Owner() == Instance)
                WritePropertiesWithPrefix(Component, Name + QLatin1Char('.'));
        } else {
            WriteStr(Name);
            WriteIdent(ReferenceName(Component));
        }
    } else if (auto* Persistent = qobject_cast<TKMPersistent*>(Value)) {
        WritePropertiesWithPrefix(Persistent, Name + QLatin1Char('.'));
    } else {
        throw EWriteError(QStringLiteral("Property %1 of class %2 refers to an object that cannot be stored")
                              .arg(Info.Name, QString::fromLatin1(Instance->metaObject()->className())));
    }
}

// The stream holds vaCollection, then for each item vaList, its properties and a zero byte, and a
// last zero byte. An empty collection, or a null Value, is vaCollection followed directly by the
// zero byte. Item properties start with an empty prefix, as each item has a list of its own.
void TWriter::WriteCollection(TCollection* Value)
{
    Enter();
    try {
        WriteValue(vaCollection);
        if (Value)
            for (int I = 0; I < Value->Count(); ++I) {
                WriteListBegin();
                WritePropertiesWithPrefix(Value->Items(I), QString());
                WriteListEnd();
            }
        WriteListEnd();
    } catch (...) {
        Leave();
        throw;
    }
    Leave();
}

QString TWriter::ReferenceName(TKMComponent* Target) const
{
    // Relative to the root being written: the owner chain below the root ("Name" for the
    // root's own components). A component of another tree is named from the top of its tree.
    QStringList Path;
    // If the root Report1 owns Band1 and Band1 owns Label1, the loop collects "Label1", then puts
    // "Band1" before it and stops at the root: the result is "Band1.Label1". The root itself
    // collects nothing and is written under its own name.
    TKMComponent* C = Target;
    while (C && C != FRoot) {
        Path.prepend(C->Name());
        C = C->Owner();
    }
    // Without a root the loop ends with C null, which equals FRoot; the second test sends that
    // case to the full path below.
    if (C == FRoot && FRoot)
        return Path.isEmpty() ? FRoot->Name() : Path.join(QLatin1Char('.'));
    return Path.join(QLatin1Char('.'));
}

// Flags of zero write nothing, and the reader takes a missing prefix as zero. A prefix is told
// from the length byte of the class name by its high four bits, so a class name after an omitted
// prefix has to stay below 240 bytes.
void TWriter::WritePrefix(quint8 Flags, qint32 ChildPos)
{
    if (Flags == 0)
        return;
    const quint8 B = quint8(0xF0 | (Flags & 0x0F));
    WriteRaw(&B, 1);
    if (Flags & ffChildPos)
        WriteInteger(ChildPos);
}

// Writes a length byte and UTF-8 text without a value type, the form of class names, component
// names, property names and identifiers. Longer text is shortened, not refused.
void TWriter::WriteStr(const QString& Value)
{
    QByteArray Bytes = Value.toUtf8();
    if (Bytes.size() > 255) {
        // Cut at a character boundary so that no partial UTF-8 sequence remains.
        qsizetype N = 255;
        // Looks at the first byte to be cut off. If a two-byte character occupies bytes 254 and
        // 255, byte 255 is a continuation byte, N drops to 254, and the whole character is
        // removed.
        while (N > 0 && (static_cast<unsigned char>(Bytes.at(N)) & 0xC0) == 0x80)
            --N;
        Bytes.truncate(N);
    }
    const quint8 Len = quint8(Bytes.size());
    WriteRaw(&Len, 1);
    FOut.Bytes(Bytes);
}

void TWriter::WriteValue(TValueType Value)
{
    const quint8 B = Value;
    WriteRaw(&B, 1);
}

void TWriter::WriteListBegin()
{
    WriteValue(vaList);
}

void TWriter::WriteListEnd()
{
    WriteValue(vaNull);
}

void TWriter::WriteInt32Raw(qint32 Value)
{
    FOut.Int32(Value);
}

// Picks the narrowest type that holds the value: 100 is stored as vaInt8, 200 as vaInt16 and 40000
// as vaInt32. ReadInt64 accepts each of the widths, so the choice does not depend on the declared
// type of the property.
void TWriter::WriteInteger(qint64 Value)
{
    if (Value >= -128 && Value <= 127)
        WriteFixed(vaInt8, qint8(Value));
    else if (Value >= -32768 && Value <= 32767)
        WriteFixed(vaInt16, qint16(Value));
    else if (Value >= std::numeric_limits<qint32>::min() && Value <= std::numeric_limits<qint32>::max())
        WriteFixed(vaInt32, qint32(Value));
    else
        WriteFixed(vaInt64, Value);
}

void TWriter::WriteBoolean(bool Value)
{
    WriteValue(Value ? vaTrue : vaFalse);
}

void TWriter::WriteChar(QChar Value)
{
    WriteString(QString(Value));
}

// ASCII text, the empty string included, takes vaString up to 255 bytes and vaLString beyond.
// Other text takes the smaller of the two Unicode forms, with UTF-16 preferred on a tie: "é" needs
// 2 bytes either way and becomes vaWString, while "aé" needs 3 bytes against 4 and becomes
// vaUTF8String.
void TWriter::WriteString(const QString& Value)
{
    if (HasLoneSurrogate(Value)) {
        WriteStringAs(Value, vaWString);
        return;
    }
    const QByteArray Utf8 = Value.toUtf8();
    if (IsAscii(Utf8))
        WriteStringAs(Value, Utf8.size() < 256 ? vaString : vaLString);
    else if (Utf8.size() >= 2 * Value.size())
        WriteStringAs(Value, vaWString);
    else
        WriteStringAs(Value, vaUTF8String);
}

void TWriter::WriteStringAs(const QString& Value, TValueType Type)
{
    // A UTF-16 unit takes at most three bytes in UTF-8, so a quarter of the 32-bit range keeps the
    // length fields below from overflowing.
    if (Value.size() > std::numeric_limits<qint32>::max() / 4)
        throw EWriteError(QStringLiteral("String too long to be written"));
    switch (Type) {
    case vaString: {
        const QByteArray Bytes = Value.toUtf8();
        if (Bytes.size() > 255)
            throw EWriteError(QStringLiteral("String too long for a short string"));
        WriteValue(vaString);
        const quint8 Len = quint8(Bytes.size());
        WriteRaw(&Len, 1);
        FOut.Bytes(Bytes);
        break;
    }
    case vaLString:
    case vaUTF8String: {
        const QByteArray Bytes = Value.toUtf8();
        WriteValue(Type);
        WriteInt32Raw(qint32(Bytes.size()));
        FOut.Bytes(Bytes);
        break;
    }
    case vaWString: {
        WriteValue(vaWString);
        // The count is in UTF-16 units, unlike the other string types, whose lengths are in bytes.
        WriteInt32Raw(qint32(Value.size()));
        FOut.Utf16(Value);
        break;
    }
    default:
        throw EWriteError(QStringLiteral("Not a string value type: %1").arg(int(Type)));
    }
}

void TWriter::WriteIdent(const QString& Value)
{
    // The platform stores the identifiers False, True, nil and Null as their own value types.
    if (Value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        WriteValue(vaFalse);
    else if (Value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        WriteValue(vaTrue);
    else if (Value.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
        WriteValue(vaNil);
    else if (Value.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
        WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteStr(Value);
    }
}

// The type and T must agree in width, because the reader derives the number of bytes to take from
// the type alone.
template <class T>
void TWriter::WriteFixed(TValueType Type, T Value)
{
    WriteValue(Type);
    FOut.Fixed<T>(Value);
}

// An 80-bit float holds each double exactly, so double properties lose nothing by being widened
// here.
void TWriter::WriteFloat(long double Value)
{
    unsigned char B[10];
    LongDoubleToExtended(Value, B);
    WriteValue(vaExtended);
    WriteRaw(B, 10);
}

void TWriter::WriteDouble(double Value)
{
    WriteFixed(vaDouble, Value);
}

void TWriter::WriteSingle(float Value)
{
    WriteFixed(vaSingle, Value);
}

// Raw is the amount times 10000, so 12.5 is passed and stored as 125000.
void TWriter::WriteCurrency(qint64 Raw)
{
    WriteFixed(vaCurrency, Raw);
}

void TWriter::WriteDate(double Value)
{
    WriteFixed(vaDate, Value);
}

// A set is a row of identifiers ended by an empty string. Empty identifiers are left out because
// one in the middle would end the set early for the reader.
void TWriter::WriteSet(const QStringList& Idents)
{
    WriteValue(vaSet);
    for (const QString& Ident : Idents)
        if (!Ident.isEmpty())
            WriteStr(Ident);
    WriteStr(QString());
}

void TWriter::WriteBinary(const QByteArray& Value)
{
    if (Value.size() > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Binary value too long to be written"));
    WriteValue(vaBinary);
    WriteInt32Raw(qint32(Value.size()));
    FOut.Bytes(Value);
}

void TWriter::WriteNil()
{
    WriteValue(vaNil);
}

void TWriter::WriteNull()
{
    WriteValue(vaNull);
}

// ReadData belongs to the reading side of the same declaration. WriteData must write exactly one
// value, using a list when it has several, since the reader expects the next property name right
// after it.
void TWriter::DefineProperty(const QString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                             bool HasData)
{
    Q_UNUSED(ReadData);
    if (!HasData || !WriteData)
        return;
    WriteStr(FPropPrefix + Name);
    WriteData(*this);
}

void TWriter::DefineBinaryProperty(const QString& Name, const TBinaryReadProc& ReadData,
                                   const TBinaryWriteProc& WriteData, bool HasData)
{
    Q_UNUSED(ReadData);
    if (!HasData || !WriteData)
        return;
    // The data is collected before the name is written; if WriteData raises, the buffer has no
    // name without a value.
    QByteArray Data;
    WriteData(Data);
    WriteStr(FPropPrefix + Name);
    WriteBinary(Data);
}

// ---------------------------------------------------------------------------------------------
// TReader

TReader::TReader(const QByteArray& Data, qsizetype Position)
    : FData(Data), FIn(FData.constData(), FData.size())
{
    // A position outside the data is moved to its nearest end, whereas SetPosition raises for it.
    // FIn points into the bytes of FData, so FData must not be modified while the reader is in
    // use.
    FIn.Seek(qBound<qsizetype>(0, Position, FData.size()));
}

namespace {
// The bytes of a device from its position on: a buffer's own data (no copy), else the rest of
// the device read at once.
QByteArray DeviceBytes(QIODevice& Stream, qsizetype& Position)
{
    // A buffer hands over its complete array, including the bytes before its position, so the
    // position is returned as the offset at which reading starts. For other devices the array
    // begins at the current position and the offset is 0.
    if (auto* B = qobject_cast<QBuffer*>(&Stream)) {
        Position = qsizetype(B->pos());
        return B->data();
    }
    Position = 0;
    return Stream.readAll();
}
} // namespace

TReader::TReader(QIODevice& Stream) : TReader(QByteArray())
{
    FDevice = &Stream;
    // Has to be taken before DeviceBytes, as readAll moves the device to its end.
    FDeviceStart = Stream.pos();
    FData = DeviceBytes(Stream, FDeviceOffset);
    FIn = TkmBinaryReader(FData.constData(), FData.size());
    FIn.Seek(FDeviceOffset);
}

// Converts the reader's position back to one of the device. For a file read from 100 on,
// FDeviceOffset is 0 and an image of 40 bytes gives 100 + 40 = 140. For a buffer at 100 both start
// and offset are 100 and FIn stands at 140, which gives 140 again. A sequential device cannot be
// moved back, so what was read ahead stays consumed.
void TReader::SeekDevice() const
{
    if (FDevice && !FDevice->isSequential())
        FDevice->seek(FDeviceStart + (FIn.Pos() - FDeviceOffset));
}

TReader::~TReader() = default;

// The end of the data itself is a valid position, although the next read from there fails.
void TReader::SetPosition(qsizetype Value)
{
    if (Value < 0 || Value > FIn.Limit())
        StreamError(QStringLiteral("Stream position out of range"));
    FIn.Seek(Value);
}

// Reports damage of the stream's structure at the point where reading stands. PropertyError, in
// contrast, reports the start of the property.
void TReader::StreamError(const QString& Message) const
{
    EReadError E(Message, TReadErrorKind::InvalidStream);
    E.Offset = FIn.Pos();
    E.ComponentName = FComponentName;
    throw E;
}

void TReader::Need(qsizetype Count) const
{
    if (Count < 0 || Count > FIn.Left())
        StreamError(QStringLiteral("Stream read error"));
}

quint8 TReader::ReadByte()
{
    const quint8 B = FIn.UInt8();
    if (FIn.Failed())
        StreamError(QStringLiteral("Stream read error"));
    return B;
}

const char* TReader::Take(qsizetype Count)
{
    const char* P = FIn.Take(Count);
    if (!P)
        StreamError(QStringLiteral("Stream read error"));
    return P;
}

qint32 TReader::ReadInt32Raw()
{
    return ReadFixed<qint32>();
}

void TReader::Enter()
{
    if (++FNesting > MaxStreamNesting) {
        --FNesting;
        StreamError(QStringLiteral("Invalid stream format: objects nested too deeply"));
    }
}

QString TReader::DecodeBytes(const char* Data, qsizetype Size) const
{
    // 8-bit strings are UTF-8; bytes that are no valid UTF-8 come from an older single-byte
    // code page and are taken as Latin-1 rather than replaced. ASCII reads the same either
    // way and needs no decoder.
    if (Size > 0 && IsAscii(Data, Size))
        return QString::fromLatin1(Data, Size);
    QStringDecoder Decoder(QStringDecoder::Utf8, KeepLeadingFeff);
    QString Result = Decoder.decode(QByteArrayView(Data, Size));
    if (Decoder.hasError())
        return QString::fromLatin1(Data, Size);
    return Result;
}

// Only peeks until the signature matches, so a failure leaves the position at its first byte.
void TReader::ReadSignature()
{
    if (!FIn.PeekEquals(Signature, 4))
        StreamError(QStringLiteral("Invalid stream format"));
    FIn.Skip(4);
}

// The first byte is looked at, not taken: unless its high four bits are all set it is the length
// of the class name. A byte of 6, for example, means no prefix and a name of six bytes, and both
// results stay 0.
void TReader::ReadPrefix(quint8& Flags, qint32& ChildPos)
{
    Flags = 0;
    ChildPos = 0;
    Need(1);
    const quint8 B = FIn.PeekUInt8();
    if ((B & 0xF0) != 0xF0)
        return;
    FIn.Skip(1);
    Flags = B & 0x0F;
    if (Flags & ffChildPos) {
        if (!IsIntegerValue(NextValue()))
            StreamError(QStringLiteral("Invalid stream format"));
        ChildPos = ReadInteger();
    }
}

QString TReader::ReadStr()
{
    const quint8 Len = ReadByte();
    const char* P = Take(Len);
    return Utf8Text(P, Len);
}

// Looks at the type without consuming it, so callers can choose a branch and then let another read
// method take the value. The range check comes before the cast, so bytes above MaxValueType do not
// reach the switches.
TValueType TReader::NextValue() const
{
    Need(1);
    const quint8 B = FIn.PeekUInt8();
    if (B > MaxValueType)
        StreamError(QStringLiteral("Invalid stream format: unknown value type %1").arg(B));
    return TValueType(B);
}

TValueType TReader::ReadValue()
{
    const TValueType T = NextValue();
    FIn.Skip(1);
    return T;
}

// On a mismatch the position stays on the type byte.
void TReader::CheckValue(TValueType Expected)
{
    if (NextValue() != Expected)
        InvalidValue();
    FIn.Skip(1);
}

// The same zero byte ends value lists, property lists and child lists. In a property list it
// stands where the length of the next name would be, which is why an empty property name cannot
// occur there.
bool TReader::EndOfList() const
{
    Need(1);
    return FIn.PeekUInt8() == 0;
}

void TReader::ReadListBegin()
{
    CheckValue(vaList);
    // Lists read by DefineProperties callbacks count towards the nesting limit too.
    Enter();
    ++FOpenLists;
}

void TReader::ReadListEnd()
{
    CheckValue(vaNull);
    // The counter guards against a list end read without a matching ReadListBegin, which must not
    // lower the nesting count of an enclosing object.
    if (FOpenLists > 0) {
        --FOpenLists;
        Leave();
    }
}

// For lists whose start was not read by ReadListBegin, such as properties and children; the
// nesting count is left alone.
void TReader::ReadEndMarker()
{
    CheckValue(vaNull);
}

// An item path is built only when wanted: "Columns" with index 2 gives "Columns[2].", and a
// negative index means that no item is being read.
QString TReader::PrefixText(const QString& Prefix, int Index)
{
    if (Index < 0)
        return Prefix;
    return Prefix % QLatin1Char('[') % QString::number(Index) % QLatin1String("].");
}

// When no property is being read there is no path to name, so the error carries only the read
// position and the component.
void TReader::InvalidValue() const
{
    if (FPropPrefix.isEmpty() && FPropIndex < 0 && FPropName.isEmpty()) {
        EReadError E(QStringLiteral("Invalid property value"), TReadErrorKind::InvalidPropertyValue);
        E.Offset = FIn.Pos();
        E.ComponentName = FComponentName;
        throw E;
    }
    PropertyError(TReadErrorKind::InvalidPropertyValue, QStringLiteral("Invalid property value"));
}

// Builds messages such as "Error reading Label1.Font.Size: ...". The offset is that of the
// property's name, which lets a caller that knows the source text map it to a line.
void TReader::PropertyError(TReadErrorKind Kind, const QString& Detail) const
{
    const QString Path = PropPath();
    const QString Where = FComponentName.isEmpty() ? Path : FComponentName + QLatin1Char('.') + Path;
    EReadError E(QStringLiteral("Error reading %1: %2").arg(Where, Detail), Kind);
    E.ComponentName = FComponentName;
    E.PropertyName = Path;
    E.Offset = FPropOffset;
    throw E;
}

qint64 TReader::ReadInt64()
{
    switch (ReadValue()) {
    case vaInt8:
        // The cast to a signed type restores the sign: the byte 0xFF is returned as -1.
        return qint8(ReadByte());
    case vaInt16:
        return ReadFixed<qint16>();
    case vaInt32:
        return ReadInt32Raw();
    case vaInt64:
        return ReadFixed<qint64>();
    default:
        // ReadValue has already consumed the type byte; going back one byte makes the position in
        // the error point at the value.
        FIn.Seek(FIn.Pos() - 1);
        InvalidValue();
    }
}

qint32 TReader::ReadInteger()
{
    const qsizetype Start = FIn.Pos();
    const qint64 V = ReadInt64();
    // The stored width is no guide, so the value is read in full and then checked; 3000000000 is
    // refused, and the position returns to the start of the value.
    if (V < std::numeric_limits<qint32>::min() || V > std::numeric_limits<qint32>::max()) {
        FIn.Seek(Start);
        InvalidValue();
    }
    return qint32(V);
}

bool TReader::ReadBoolean()
{
    const TValueType T = NextValue();
    if (T == vaTrue || T == vaFalse) {
        FIn.Skip(1);
        return T == vaTrue;
    }
    // Besides the two value types, the words True and False stored as an identifier are accepted
    // in either letter case.
    if (T == vaIdent) {
        const qsizetype Start = FIn.Pos();
        const QString Ident = ReadIdent();
        if (Ident.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (Ident.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        FIn.Seek(Start);
    }
    InvalidValue();
}

QChar TReader::ReadChar()
{
    const qsizetype Start = FIn.Pos();
    const QString S = ReadString();
    // One QChar is one UTF-16 unit, so an empty string is refused, and so is a character beyond
    // U+FFFF, which takes two units.
    if (S.size() != 1) {
        FIn.Seek(Start);
        InvalidValue();
    }
    return S.at(0);
}

QString TReader::ReadString()
{
    switch (NextValue()) {
    case vaString: {
        FIn.Skip(1);
        const quint8 Len = ReadByte();
        return DecodeBytes(Take(Len), Len);
    }
    case vaLString:
    case vaUTF8String: {
        // Asked before the type byte is skipped, because both types share this branch. Only
        // vaLString falls back to Latin-1; text marked as UTF-8 is decoded as such.
        const bool Utf8 = NextValue() == vaUTF8String;
        FIn.Skip(1);
        const qint32 Len = ReadInt32Raw();
        const char* P = Take(Len);
        return Utf8 ? QStringDecoder(QStringDecoder::Utf8, KeepLeadingFeff).decode(QByteArrayView(P, Len))
                    : DecodeBytes(P, Len);
    }
    case vaWString: {
        FIn.Skip(1);
        const qint32 Count = ReadInt32Raw();
        // The count is checked while still a signed number of units; whether enough bytes follow
        // is found out by the read itself.
        if (Count < 0)
            StreamError(QStringLiteral("Stream read error"));
        QString S = FIn.Utf16(Count);
        if (FIn.Failed())
            StreamError(QStringLiteral("Stream read error"));
        return S;
    }
    default:
        InvalidValue();
    }
}

// The reverse of WriteIdent: the four words that have value types of their own come back as text,
// so callers can treat them like other identifiers.
QString TReader::ReadIdent()
{
    switch (ReadValue()) {
    case vaIdent:
        return ReadStr();
    case vaFalse:
        return QStringLiteral("False");
    case vaTrue:
        return QStringLiteral("True");
    case vaNil:
        return QStringLiteral("nil");
    case vaNull:
        return QStringLiteral("Null");
    default:
        FIn.Seek(FIn.Pos() - 1);
        InvalidValue();
    }
}

// Accepts each numeric type whatever the property's own type is, so a stored integer 10 can fill a
// floating-point property. Integers are handled before the type byte is skipped, because ReadInt64
// reads that byte itself.
long double TReader::ReadFloat()
{
    const TValueType T = NextValue();
    if (IsIntegerValue(T))
        return static_cast<long double>(ReadInt64());
    FIn.Skip(1);
    switch (T) {
    case vaExtended: {
        const char* P = Take(10);
        return ExtendedToLongDouble(reinterpret_cast<const unsigned char*>(P));
    }
    case vaDouble:
    case vaDate:
        return ReadFixed<double>();
    case vaSingle:
        return ReadFixed<float>();
    case vaCurrency:
        return static_cast<long double>(ReadFixed<qint64>()) / 10000;
    default:
        FIn.Seek(FIn.Pos() - 1);
        InvalidValue();
    }
}

double TReader::ReadDouble()
{
    return double(ReadFloat());
}

float TReader::ReadSingle()
{
    return float(ReadFloat());
}

double TReader::ReadDate()
{
    return double(ReadFloat());
}

qint64 TReader::ReadCurrency()
{
    const qsizetype Start = FIn.Pos();
    const TValueType T = NextValue();
    if (T == vaCurrency) {
        FIn.Skip(1);
        return ReadFixed<qint64>();
    }
    // A stored currency was taken as it is above; other numbers are scaled and rounded, since
    // 12.34 has no exact binary form and must still give 123400. The range test below is written
    // in the negative so that a value that is not a number fails it too.
    const long double Scaled = std::round(ReadFloat() * 10000);
    // 2^63 is exact in long double; anything at or beyond it does not fit.
    if (!(Scaled > -9223372036854775808.0L && Scaled < 9223372036854775808.0L)) {
        FIn.Seek(Start);
        InvalidValue();
    }
    return qint64(Scaled);
}

QStringList TReader::ReadSet()
{
    CheckValue(vaSet);
    QStringList Result;
    for (;;) {
        const QString S = ReadStr();
        if (S.isEmpty())
            return Result;
        Result.append(S);
    }
}

QByteArray TReader::ReadBinary()
{
    CheckValue(vaBinary);
    const qint32 Len = ReadInt32Raw();
    const char* P = Take(Len);
    return QByteArray(P, Len);
}

// Moves past exactly one value of whatever type without creating anything. ReadProperty relies on
// this to find the next property name after an error it was told to ignore, so each type must
// consume the same bytes here as in its read method. Nested lists recurse and count towards the
// depth limit.
void TReader::SkipValue()
{
    Enter();
    struct TLeave {
        TReader* R;
        ~TLeave() { R->Leave(); }
    } Guard{this};
    switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        return;
    case vaList:
        while (!EndOfList())
            SkipValue();
        ReadEndMarker();
        return;
    case vaInt8:
        Take(1);
        return;
    case vaInt16:
        Take(2);
        return;
    case vaInt32:
    case vaSingle:
        Take(4);
        return;
    case vaInt64:
    case vaCurrency:
    case vaDate:
    case vaDouble:
        Take(8);
        return;
    case vaExtended:
        Take(10);
        return;
    case vaString:
    case vaIdent:
        Take(ReadByte());
        return;
    case vaLString:
    case vaUTF8String:
    case vaBinary:
        Take(ReadInt32Raw());
        return;
    case vaWString: {
        const qint32 Count = ReadInt32Raw();
        if (Count < 0)
            StreamError(QStringLiteral("Stream read error"));
        // Widened before doubling, so that a large count cannot overflow 32 bits.
        Take(qsizetype(Count) * 2);
        return;
    }
    case vaSet:
        while (ReadByte() != 0) {
            // The byte just read is the length of an identifier, so it is given back for ReadStr
            // to read again. The loop ends on a length of zero, the end of the set.
            FIn.Seek(FIn.Pos() - 1);
            ReadStr();
        }
        return;
    case vaCollection:
        while (!EndOfList()) {
            // An item may start with an integer order index. After it comes a list whose content
            // is name and value pairs, not plain values, which is why it is not passed to
            // SkipValue as a whole.
            if (IsIntegerValue(NextValue()))
                ReadInt64();
            if (NextValue() != vaList)
                StreamError(QStringLiteral("Invalid stream format"));
            FIn.Skip(1);
            while (!EndOfList()) {
                ReadStr();
                SkipValue();
            }
            ReadEndMarker();
        }
        ReadEndMarker();
        return;
    }
}

void TReader::SkipComponent()
{
    quint8 Flags;
    qint32 ChildPos;
    ReadPrefix(Flags, ChildPos);
    ReadStr();
    ReadStr();
    SkipComponentBody();
}

// Used on its own by ReadComponentImage when the class is unknown, as prefix and names have been
// read by then. Children are skipped along with the component, whatever their classes.
void TReader::SkipComponentBody()
{
    Enter();
    struct TLeave {
        TReader* R;
        ~TLeave() { R->Leave(); }
    } Guard{this};
    while (!EndOfList()) {
        ReadStr();
        SkipValue();
    }
    ReadEndMarker();
    while (!EndOfList())
        SkipComponent();
    ReadEndMarker();
}

// True means that the caller carries on without the failed part. Without a handler, or for an
// error that is not recoverable, the answer is false and the callers raise the error.
bool TReader::HandleError(EReadError& Error)
{
    if (!Error.IsRecoverable() || !OnError)
        return false;
    return OnError(Error);
}

TKMComponent* TReader::ReadRootComponent(TKMComponent* Instance, QObject* Owner)
{
    return ReadTop(Instance, Owner, true);
}

TKMComponent* TReader::ReadComponent(TKMComponent* Instance, QObject* Owner)
{
    return ReadTop(Instance, Owner, false);
}

TKMComponent* TReader::ReadTop(TKMComponent* Instance, QObject* Owner, bool WithSignature)
{
    // A nested call shares the root and the lists of the outer one. Resetting them here would lose
    // the outer references, so the work of FinishReading is left to the outermost call.
    if (FTopLevel > 0) {
        // Called from inside a ReadState: an image nested in the current one.
        TKMComponent* Parent = qobject_cast<TKMComponent*>(Owner);
        return ReadComponentImage(Instance, Owner, Parent);
    }
    if (WithSignature)
        ReadSignature();
    // One reader may read several images in turn, and an earlier failure may have left counts
    // behind, so each outermost read starts from a clean state.
    FFixups.clear();
    FLoaded.clear();
    FRoot = nullptr;
    FNesting = 0;
    FOpenLists = 0;
    ++FTopLevel;
    TKMComponent* Result = nullptr;
    try {
        Result = ReadComponentImage(Instance, Owner, nullptr);
        // The result is null when the handler accepted an unknown root class; there is nothing to
        // resolve then.
        if (Result)
            FinishReading();
    } catch (...) {
        // A root created here is freed when resolving references or Loaded fails.
        if (Result && Result != Instance)
            delete Result;
        --FTopLevel;
        // This runs after the deletion above, which turned the pointers to freed components null.
        // Components still listed, such as one given by the caller, lose their loading flags.
        for (const QPointer<TKMComponent>& C : FLoaded)
            if (C)
                C->FComponentState &= ~TComponentState(csLoading | csReading);
        FFixups.clear();
        FLoaded.clear();
        FRoot = nullptr;
        throw;
    }
    --FTopLevel;
    FRoot = nullptr;
    return Result;
}

// Reads one component: header, instance, name, then the body through ReadState. The instance is
// the given one, or an existing component that an inherited or inline object refers to, or a new
// one. Null is returned only when the class could not be created and the handler chose to skip the
// object.
TKMComponent* TReader::ReadComponentImage(TKMComponent* Instance, QObject* Owner, TKMComponent* Parent)
{
    Enter();
    struct TLeave {
        TReader* R;
        ~TLeave() { R->Leave(); }
    } Guard{this};
    const qsizetype Start = FIn.Pos();
    quint8 Flags;
    qint32 ChildPos;
    ReadPrefix(Flags, ChildPos);
    const QString ClassName = ReadStr();
    const QString Name = ReadStr();

    TKMComponent* Result = Instance;
    auto* OwnerComponent = qobject_cast<TKMComponent*>(Owner);
    // These flags mean that the object may already exist in its owner; it is then filled and not
    // created twice. If the owner has none of that name, a new one is made below.
    if (!Result && (Flags & (ffInherited | ffInline)) && OwnerComponent)
        Result = OwnerComponent->FindComponent(Name);
    bool Created = false;
    if (!Result) {
        TPersistentClass Class = GetClass(ClassName);
        TKMPersistent* Made = nullptr;
        // The class must be a component class. For an abstract class Create returns null, so it
        // ends in the same error as an unknown one.
        if (Class && Class->InheritsFrom(&TKMComponent::staticMetaObject) && Class->Create)
            Made = Class->Create(Owner);
        Result = qobject_cast<TKMComponent*>(Made);
        if (!Result) {
            // Frees an object that was created but is no component; deleting null does nothing.
            delete Made;
            EClassNotFound E(ClassName);
            E.ComponentName = Name;
            E.Offset = Start;
            if (!HandleError(E))
                throw E;
            SkipComponentBody();
            return nullptr;
        }
        Created = true;
    }

    // Paths in messages start anew within each component, so the values of the enclosing one are
    // kept and put back on both ways out.
    const QString SavedComponent = FComponentName;
    const QString SavedPrefix = FPathPrefix;
    const int SavedIndex = FPathIndex;
    try {
        // The first component of a top-level read becomes the root for resolving references.
        if (!FRoot)
            FRoot = Result;
        Result->FComponentState |= csLoading | csReading;
        // Appended before the children are read, so parents stand before their children and get
        // Loaded first.
        FLoaded.append(Result);
        if (!Name.isEmpty() && Name != Result->Name()) {
            try {
                // The component already belongs to its owner at this point, so a clash with a
                // sibling shows up here. The test above spares a component that has the name
                // already.
                Result->SetName(Name);
            } catch (const EComponentError& Err) {
                // The kind of error is told from the opening words of the message, so rewording
                // that exception would turn duplicates into plain invalid values.
                const bool Duplicate = Err.Message().startsWith(QLatin1String("A component named"));
                EReadError E(Err.Message(), Duplicate ? TReadErrorKind::DuplicateName
                                                      : TReadErrorKind::InvalidPropertyValue);
                E.ComponentName = Name;
                E.ClassName = ClassName;
                E.Offset = Start;
                if (!HandleError(E))
                    throw E;
            }
        }
        if (Parent)
            Result->SetParentComponent(Parent);
        // Messages name a component without a name by its class.
        FComponentName = Result->Name().isEmpty() ? ClassName : Result->Name();
        FPathPrefix.clear();
        FPathIndex = -1;
        Result->ReadState(*this);
        // Only csReading ends here; csLoading stays until Loaded, after the references have been
        // set.
        Result->FComponentState &= ~TComponentState(csReading);
    } catch (...) {
        FComponentName = SavedComponent;
        FPathPrefix = SavedPrefix;
        FPathIndex = SavedIndex;
        // Only an object created by this call is freed. One passed in, or found in the owner,
        // belongs to others and just loses its flag.
        if (Created)
            delete Result;  // its QPointers in the fixup and loaded lists become null
        else
            Result->FComponentState &= ~TComponentState(csReading);
        throw;
    }
    FComponentName = SavedComponent;
    FPathPrefix = SavedPrefix;
    FPathIndex = SavedIndex;
    return Result;
}

// Reads in the order in which WriteComponentImage writes: properties, end marker, children, end
// marker. The new child is owned by what GetChildOwner returns, or by Instance when that is null,
// while Instance is passed on as the component it is nested in.
void TReader::ReadData(TKMComponent* Instance)
{
    ReadProperties(Instance);
    ReadEndMarker();
    TKMComponent* ChildOwner = Instance->GetChildOwner();
    if (!ChildOwner)
        ChildOwner = Instance;
    while (!EndOfList()) {
        TKMComponent* Child = ReadComponentImage(nullptr, ChildOwner, Instance);
        // A child of a class that takes no owner (a report's option components, say, nested in
        // a damaged stream) is held by nothing: free it rather than leave it behind.
        if (Child && Child != FRoot && !Child->Owner() && !Child->parent())
            delete Child;
    }
    ReadEndMarker();
}

void TReader::ReadProperties(QObject* Instance)
{
    while (!EndOfList())
        ReadProperty(Instance);
}

// Reads one name and its value. If the handler accepts an error, the reader returns to the start
// of the value, however far the failed attempt got, and skips it as a whole, so the next name is
// found at the right place. The fields used for messages are restored on leaving, because a value
// may contain properties of its own.
void TReader::ReadProperty(QObject* Instance)
{
    const qsizetype Start = FIn.Pos();
    const QString Path = ReadStr();
    const qsizetype ValueStart = FIn.Pos();
    TRestoreString RestorePrefix(FPropPrefix);
    TRestoreString RestoreName(FPropName);
    struct TRestoreIndex {
        int& Target;
        int Saved;
        ~TRestoreIndex() { Target = Saved; }
    } RestoreIndex{FPropIndex, FPropIndex};
    const qint64 SavedOffset = FPropOffset;
    FPropPrefix = FPathPrefix;
    FPropIndex = FPathIndex;
    FPropName = Path;
    FPropOffset = Start;
    const int SavedNesting = FNesting;
    const int SavedOpenLists = FOpenLists;
    try {
        ReadPropertyPath(Instance, Path);
    } catch (EReadError& E) {
        // An error raised without a position gets that of the property, which is the best one
        // known here.
        if (E.Offset < 0)
            E.Offset = Start;
        if (!HandleError(E)) {
            FPropOffset = SavedOffset;
            throw;
        }
        // Lists that the failed read left open are closed by skipping the whole value.
        FNesting = SavedNesting;
        FOpenLists = SavedOpenLists;
        FIn.Seek(ValueStart);
        SkipValue();
    }
    FPropOffset = SavedOffset;
}

// Follows a dotted path to the object that has the last part as its property. For "Font.Size" the
// loop replaces Target by the Font object, and Size is then looked up there. For "Lines.Strings"
// the first part is a string list and not an object, so the loop reads the list and returns.
void TReader::ReadPropertyPath(QObject* Instance, const QString& Path)
{
    // Most paths name a property of Instance itself: no parts to split.
    const QStringList Parts = Path.contains(QLatin1Char('.')) ? Path.split(QLatin1Char('.')) : QStringList();
    QObject* Target = Instance;
    for (qsizetype I = 0; I + 1 < Parts.size(); ++I) {
        const TKMPropInfo* Info = GetPropInfo(Target, Parts.at(I));
        if (Info && Info->Kind == TKMPropKind::StringList && I + 2 == Parts.size()
            && Parts.last().compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0) {
            if (!Info->Property.isWritable())
                PropertyError(TReadErrorKind::InvalidPropertyValue,
                              QStringLiteral("Property %1 is read-only").arg(Info->Name));
            // The lines are gathered first and set in one go, so a failure within the list leaves
            // the property as it was.
            QStringList Lines;
            ReadListBegin();
            while (!EndOfList())
                Lines.append(ReadString());
            ReadListEnd();
            Info->Property.write(Target, Lines);
            return;
        }
        if (!Info || Info->Kind != TKMPropKind::Object)
            PropertyError(TReadErrorKind::UnknownProperty, QStringLiteral("Property %1 does not exist").arg(Parts.at(I)));
        QObject* Sub = GetObjectProp(Target, *Info);
        if (!Sub)
            PropertyError(TReadErrorKind::InvalidPropertyValue, QStringLiteral("Property %1 is not assigned").arg(Parts.at(I)));
        Target = Sub;
    }
    const QString& Last = Parts.isEmpty() ? Path : Parts.last();
    if (const TKMPropInfo* Info = GetPropInfo(Target, Last)) {
        ReadPropertyValue(Target, *Info);
        return;
    }
    if (auto* P = qobject_cast<TKMPersistent*>(Target)) {
        // Published properties come first; a name not found among them is offered to
        // DefineProperties, which calls back into DefineProperty or DefineBinaryProperty. These
        // compare with FDefinedName and set FDefinedHandled. Both are saved because such a
        // callback can read further properties and come through here again.
        const QString SavedName = FDefinedName;
        const bool SavedHandled = FDefinedHandled;
        FDefinedName = Last;
        FDefinedHandled = false;
        try {
            P->DefineProperties(*this);
        } catch (...) {
            FDefinedName = SavedName;
            FDefinedHandled = SavedHandled;
            throw;
        }
        const bool Handled = FDefinedHandled;
        FDefinedName = SavedName;
        FDefinedHandled = SavedHandled;
        if (Handled)
            return;
    }
    PropertyError(TReadErrorKind::UnknownProperty, QStringLiteral("Property %1 does not exist").arg(Last));
}

// The kind of the property decides how the value is read, and the type in the stream has to suit
// it. Objects need no setter, since their content is filled in place.
void TReader::ReadPropertyValue(QObject* Instance, const TKMPropInfo& Info)
{
    const TValueType T = NextValue();
    if (Info.Kind != TKMPropKind::Object && !Info.Property.isWritable())
        PropertyError(TReadErrorKind::InvalidPropertyValue, QStringLiteral("Property %1 is read-only").arg(Info.Name));
    try {
        switch (Info.Kind) {
        case TKMPropKind::Integer:
        case TKMPropKind::Int64:
            SetOrdProp(Instance, Info, ReadInt64());
            return;
        case TKMPropKind::Cardinal: {
            qint64 V = ReadInt64();
            // Stored as the signed value of the same 32 bits.
            if (V < 0 && V >= std::numeric_limits<qint32>::min())
                V += qint64(1) << 32;
            SetOrdProp(Instance, Info, V);
            return;
        }
        case TKMPropKind::Boolean:
            SetOrdProp(Instance, Info, ReadBoolean() ? 1 : 0);
            return;
        case TKMPropKind::Char:
            SetOrdProp(Instance, Info, ReadChar().unicode());
            return;
        case TKMPropKind::Enumeration: {
            // ReadIdent would also accept nil and Null, which are no enumeration members; True and
            // False are let through for enumerations that have members of these names.
            if (T != vaIdent && T != vaTrue && T != vaFalse)
                InvalidValue();
            const std::optional<qint64> V = GetEnumValue(Info, ReadIdent());
            if (!V)
                InvalidValue();
            SetOrdProp(Instance, Info, *V);
            return;
        }
        case TKMPropKind::Set: {
            const std::optional<qint64> V = IdentsToSet(Info, ReadSet());
            if (!V)
                InvalidValue();
            SetOrdProp(Instance, Info, *V);
            return;
        }
        case TKMPropKind::Float:
            Info.Property.write(Instance, double(ReadFloat()));
            return;
        case TKMPropKind::Single:
            Info.Property.write(Instance, float(ReadFloat()));
            return;
        case TKMPropKind::Date:
            Info.Property.write(Instance, double(ReadFloat()));
            return;
        case TKMPropKind::Currency:
            SetOrdProp(Instance, Info, ReadCurrency());
            return;
        case TKMPropKind::String:
            Info.Property.write(Instance, ReadString());
            return;
        case TKMPropKind::Binary:
            Info.Property.write(Instance, ReadBinary());
            return;
        case TKMPropKind::Object: {
            // The stored type decides what happens: a collection is filled in place, an identifier
            // is a reference to a component, and nil clears such a reference but is passed over
            // for other object types.
            QObject* Value = GetObjectProp(Instance, Info);
            const bool IsComponentType =
                Info.ObjectClass && Info.ObjectClass->inherits(&TKMComponent::staticMetaObject);
            if (T == vaCollection) {
                auto* Collection = qobject_cast<TCollection*>(Value);
                if (!Collection)
                    InvalidValue();
                const QString SavedPrefix = FPathPrefix;
                const int SavedIndex = FPathIndex;
                // The path of the collection becomes the base for its items, so that messages read
                // like "Columns[2].Width".
                FPathPrefix = PropPath();
                FPathIndex = -1;
                try {
                    ReadCollection(Collection);
                } catch (...) {
                    FPathPrefix = SavedPrefix;
                    FPathIndex = SavedIndex;
                    throw;
                }
                FPathPrefix = SavedPrefix;
                FPathIndex = SavedIndex;
                return;
            }
            if (T == vaIdent && IsComponentType) {
                const QString Name = ReadIdent();
                // The component referred to may come later in the stream, so only its name is
                // kept. FinishReading sets the property; the property description must stay valid
                // until then because its address is stored.
                FFixups.append(TFixup{Instance, &Info, Name, FComponentName, PropPath(), FPropOffset});
                return;
            }
            if (T == vaNil) {
                FIn.Skip(1);
                if (IsComponentType)
                    SetObjectProp(Instance, Info, nullptr);
                return;
            }
            InvalidValue();
        }
        // A string list comes here only under its bare name; the form with ".Strings" is handled
        // in ReadPropertyPath.
        case TKMPropKind::StringList:
        case TKMPropKind::Unsupported:
            InvalidValue();
        }
    } catch (const EReadError&) {
        // Errors of the reader already carry their kind and position and pass unchanged; only
        // other stream errors are turned into a property error below.
        throw;
    } catch (const EStreamError& E) {
        // A value the property's setter or type does not accept.
        PropertyError(TReadErrorKind::InvalidPropertyValue, E.Message());
    }
}

void TReader::ReadCollection(TCollection* Collection)
{
    Enter();
    struct TLeave {
        TReader* R;
        ~TLeave() { R->Leave(); }
    } Guard{this};
    CheckValue(vaCollection);
    // Opened after the type check, so a wrong value does not leave an update pending; from here on
    // both ways out close it.
    Collection->BeginUpdate();
    const QString SavedPrefix = FPathPrefix;
    const int SavedIndex = FPathIndex;
    FPathPrefix = PrefixText(FPathPrefix, FPathIndex);
    FPathIndex = -1;
    try {
        // Reading replaces the content: items that were there before do not mix with those of the
        // stream.
        Collection->Clear();
        for (int Index = 0; !EndOfList(); ++Index) {
            if (IsIntegerValue(NextValue()))
                ReadInt64();  // order index of an inherited item: not used
            ReadListBegin();
            TCollectionItem* Item = Collection->Add();
            // Only messages show the prefix: the item's index is joined to it when one asks.
            FPathIndex = Index;
            ReadProperties(Item);
            ReadListEnd();
        }
        ReadEndMarker();
    } catch (...) {
        FPathPrefix = SavedPrefix;
        FPathIndex = SavedIndex;
        Collection->EndUpdate();
        throw;
    }
    FPathPrefix = SavedPrefix;
    FPathIndex = SavedIndex;
    Collection->EndUpdate();
}

// Tries the root's own name, then a dotted path of owned components, then a plain name on deeper
// levels, and last OnFindComponent. "Band1.Label1" looks for Band1 in the root and for Label1 in
// Band1. Names are compared without regard to letter case.
TKMComponent* TReader::ResolveReference(const QString& Name) const
{
    TKMComponent* Root = FRoot;
    if (Root) {
        if (Root->Name().compare(Name, Qt::CaseInsensitive) == 0 && !Name.isEmpty())
            return Root;
        // A path of owned components below the root.
        TKMComponent* C = Root;
        for (const QString& Part : Name.split(QLatin1Char('.'))) {
            C = C->FindComponent(Part);
            if (!C)
                break;
        }
        if (C)
            return C;
        // A plain name anywhere in the tree, nearest levels first.
        if (!Name.contains(QLatin1Char('.'))) {
            // Searches level by level, so of two components with the same name the one closer to
            // the root wins.
            QList<TKMComponent*> Level{Root};
            while (!Level.isEmpty()) {
                QList<TKMComponent*> Next;
                for (TKMComponent* P : Level) {
                    if (TKMComponent* Found = P->FindComponent(Name))
                        return Found;
                    for (int I = 0; I < P->ComponentCount(); ++I)
                        Next.append(P->Components(I));
                }
                Level = Next;
            }
        }
    }
    return OnFindComponent ? OnFindComponent(Name) : nullptr;
}

// Runs once the tree is complete. References are set first and Loaded is called last, so that
// Loaded finds the resolved references in place. A reference that the handler gives up leaves its
// property untouched.
void TReader::FinishReading()
{
    const QList<TFixup> Fixups = FFixups;
    FFixups.clear();
    for (const TFixup& F : Fixups) {
        // The object that holds the reference may have been freed since, for instance when reading
        // it failed and the error was accepted.
        if (!F.Instance)
            continue;
        TKMComponent* Target = ResolveReference(F.Name);
        if (!Target) {
            const QString Where = F.ComponentName.isEmpty() ? F.PropertyName
                                                            : F.ComponentName + QLatin1Char('.') + F.PropertyName;
            EReadError E(QStringLiteral("Error reading %1: Unresolved reference to %2").arg(Where, F.Name),
                         TReadErrorKind::UnresolvedReference);
            E.ComponentName = F.ComponentName;
            E.PropertyName = F.PropertyName;
            E.ReferenceName = F.Name;
            E.Offset = F.Offset;
            if (!HandleError(E))
                throw E;
            continue;
        }
        try {
            SetObjectProp(F.Instance, *F.Info, Target);
        } catch (const EStreamError& Err) {
            EReadError E(Err.Message(), TReadErrorKind::InvalidPropertyValue);
            E.ComponentName = F.ComponentName;
            E.PropertyName = F.PropertyName;
            E.ReferenceName = F.Name;
            E.Offset = F.Offset;
            if (!HandleError(E))
                throw E;
        }
    }
    const QList<QPointer<TKMComponent>> Loaded = FLoaded;
    FLoaded.clear();
    // A loop of its own, so that no listed component is still marked as reading when the first
    // Loaded runs.
    for (const QPointer<TKMComponent>& C : Loaded)
        if (C)
            C->FComponentState &= ~TComponentState(csReading);
    // The pointer is tested again because a Loaded that ran earlier may have freed this component.
    for (const QPointer<TKMComponent>& C : Loaded)
        if (C)
            C->Loaded();
}

// DefineProperties calls this for each property it declares, but only the one whose name was just
// read from the stream takes the value, and the first match wins. ReadData must consume exactly
// that one value. HasData matters for writing only.
void TReader::DefineProperty(const QString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                             bool HasData)
{
    Q_UNUSED(WriteData);
    Q_UNUSED(HasData);
    if (FDefinedHandled || !ReadData || Name.compare(FDefinedName, Qt::CaseInsensitive) != 0)
        return;
    FDefinedHandled = true;
    ReadData(*this);
}

// Follows the same matching as DefineProperty, but the block is read here, so ReadData gets the
// bytes and does not touch the reader.
void TReader::DefineBinaryProperty(const QString& Name, const TBinaryReadProc& ReadData,
                                   const TBinaryWriteProc& WriteData, bool HasData)
{
    Q_UNUSED(WriteData);
    Q_UNUSED(HasData);
    if (FDefinedHandled || !ReadData || Name.compare(FDefinedName, Qt::CaseInsensitive) != 0)
        return;
    FDefinedHandled = true;
    ReadData(ReadBinary());
}

#pragma once
// The binary component stream: writer and reader.
//
// A stream is the signature "TPF0" followed by one component image:
//   [prefix] class name, object name          short strings (length byte, UTF-8 bytes)
//   properties                                name (short string) + value, until a 0 byte
//   nested components                         component images, until a 0 byte
// The optional prefix is a byte 0xF0 | flags (ffInherited, ffChildPos, ffInline), followed by
// an integer value when ffChildPos is set. A value is a value-type byte (TValueType) and its
// data, all little-endian:
//   vaInt8/16/32/64        the integer in 1, 2, 4 or 8 bytes; writers use the smallest width
//   vaExtended             10-byte 80-bit float        vaDouble    8-byte double
//   vaSingle               4-byte float                vaDate      8-byte double (TDateTime)
//   vaCurrency             8-byte integer: value * 10000
//   vaString / vaIdent     length byte + bytes         vaLString, vaUTF8String: 4-byte length
//   vaWString              4-byte count + UTF-16 code units
//   vaFalse, vaTrue, vaNil, vaNull                     no data
//   vaBinary               4-byte length + bytes
//   vaSet                  short strings, ended by an empty one
//   vaList                 values until a 0 byte
//   vaCollection           items until a 0 byte; an item is an optional integer (its order),
//                          vaList, properties, 0
// Strings are written as vaString (ASCII, fewer than 256 bytes), vaLString (longer ASCII),
// vaWString (when the UTF-8 form is at least twice as long as the character count, or when the
// text holds an unpaired surrogate, which UTF-8 cannot carry) or vaUTF8String (other non-ASCII).
//
// Reading checks every length and count against the bytes that remain and limits nesting, so a
// damaged or hostile stream raises EReadError instead of reading out of bounds.
#include "kmBinaryReader.h"
#include "kmClasses.h"
#include "kmStreamErrors.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

struct TKMPropInfo;

enum TValueType : quint8 {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue,
    vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString,
    vaInt64, vaUTF8String, vaDouble
};
constexpr quint8 MaxValueType = vaDouble;

enum TFilerFlag : quint8 { ffInherited = 0x01, ffChildPos = 0x02, ffInline = 0x04 };

// The deepest nesting of objects, lists and collections a reader accepts or a writer produces.
constexpr int MaxStreamNesting = 256;

// 80-bit extended floats as stored in streams (sign, 15-bit exponent, 64-bit mantissa with
// explicit integer bit).
void LongDoubleToExtended(long double Value, unsigned char Out[10]);
long double ExtendedToLongDouble(const unsigned char In[10]);

class TWriter;
class TReader;
using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;
using TBinaryReadProc = std::function<void(const QByteArray&)>;
using TBinaryWriteProc = std::function<void(QByteArray&)>;

// What DefineProperties sees: the same calls serve writing (the filer is a TWriter) and
// reading (a TReader).
//
//   void TMyPicture::DefineProperties(TFiler& Filer) {
//       TKMPersistent::DefineProperties(Filer);
//       Filer.DefineBinaryProperty(QStringLiteral("Data"),
//           [this](const QByteArray& B) { FData = B; },     // reading
//           [this](QByteArray& B) { B = FData; },           // writing
//           !FData.isEmpty());                              // anything to write?
//       Filer.DefineProperty(QStringLiteral("Ratio"),
//           [this](TReader& R) { FRatio = R.ReadDouble(); },
//           [this](TWriter& W) { W.WriteDouble(FRatio); },
//           FRatio != 1.0);
//   }
class TFiler {
public:
    virtual ~TFiler();
    // A property stored by callbacks. WriteData must write exactly one value (which may be a
    // list); ReadData must read it. HasData false: nothing is written.
    virtual void DefineProperty(const QString& Name, const TReaderProc& ReadData,
                                const TWriterProc& WriteData, bool HasData) = 0;
    // A property stored as binary data ({...} in the text form).
    virtual void DefineBinaryProperty(const QString& Name, const TBinaryReadProc& ReadData,
                                      const TBinaryWriteProc& WriteData, bool HasData) = 0;
    // The top component of the stream being written or read.
    TKMComponent* Root() const { return FRoot; }

protected:
    TKMComponent* FRoot = nullptr;
};

class TWriter : public TFiler {
public:
    // Appends to Buffer.
    explicit TWriter(QByteArray& Buffer);
    qsizetype Position() const { return FBuffer.size(); }

    void WriteSignature();
    // The signature and one component image.
    void WriteRootComponent(TKMComponent* Root);
    // One component image (no signature): header, properties, nested components.
    void WriteComponent(TKMComponent* Component);
    // The stored published properties of Instance, then its defined properties.
    void WriteProperties(QObject* Instance);
    void WriteCollection(TCollection* Value);

    // Values.
    void WritePrefix(quint8 Flags, qint32 ChildPos);
    void WriteStr(const QString& Value);  // short string, cut at 255 bytes
    void WriteValue(TValueType Value);
    void WriteListBegin();
    void WriteListEnd();
    void WriteInteger(qint64 Value);
    void WriteBoolean(bool Value);
    void WriteChar(QChar Value);
    void WriteString(const QString& Value);
    // A string in exactly this form (vaString, vaLString, vaWString, vaUTF8String); vaString
    // and vaLString hold UTF-8 bytes.
    void WriteStringAs(const QString& Value, TValueType Type);
    void WriteIdent(const QString& Value);
    void WriteFloat(long double Value);  // vaExtended
    void WriteDouble(double Value);
    void WriteSingle(float Value);
    void WriteCurrency(qint64 Raw);      // value * 10000
    void WriteDate(double Value);
    void WriteSet(const QStringList& Idents);
    void WriteBinary(const QByteArray& Value);
    void WriteNil();
    void WriteNull();

    void DefineProperty(const QString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const QString& Name, const TBinaryReadProc& ReadData,
                              const TBinaryWriteProc& WriteData, bool HasData) override;

private:
    void WriteComponentImage(TKMComponent* Component);
    void WritePropertiesWithPrefix(QObject* Instance, const QString& Prefix);
    void WriteProperty(QObject* Instance, const TKMPropInfo& Info, const QString& Prefix);
    void WriteObjectProperty(QObject* Instance, const TKMPropInfo& Info, const QString& Name);
    QString ReferenceName(TKMComponent* Target) const;
    void Enter();
    void Leave() { --FNesting; }
    void WriteRaw(const void* Data, qsizetype Size) { FOut.Raw(Data, Size); }
    void WriteInt32Raw(qint32 Value);
    template <class T>
    void WriteFixed(TValueType Type, T Value);

    QByteArray& FBuffer;
    TkmBinaryWriter FOut{FBuffer};
    QString FPropPrefix;  // "Font." while the properties of a nested object are written
    int FNesting = 0;
};

class TReader : public TFiler {
public:
    // Reads Data from Position on; Data is shared, not copied.
    explicit TReader(const QByteArray& Data, qsizetype Position = 0);
    // Reads a device from its current position: a QBuffer in place, any other device by
    // reading the rest of it at once. SeekDevice() then moves the device to just after what
    // has been read (devices that can seek).
    explicit TReader(QIODevice& Stream);
    ~TReader() override;
    void SeekDevice() const;

    qsizetype Position() const { return FIn.Pos(); }
    void SetPosition(qsizetype Value);
    qsizetype Size() const { return FIn.Limit(); }

    // Called for an error that concerns one property or one object (EReadError with
    // IsRecoverable()). Returning true skips what failed (the property's value, or the whole
    // object) and goes on; false or no handler raises the error.
    std::function<bool(const EReadError&)> OnError;
    // Resolves a component reference that names no component of the tree being read.
    std::function<TKMComponent*(const QString& Name)> OnFindComponent;

    void ReadSignature();  // raises EReadError unless the next four bytes are "TPF0"
    // The signature and one component image, then references are resolved and Loaded is
    // called for every component read. Instance nullptr: the component is created from its
    // class name (see RegisterClass) with Owner as its owner; it is freed again when reading
    // fails. Otherwise Instance takes the stream's properties (and its name, when the stream
    // has one).
    TKMComponent* ReadRootComponent(TKMComponent* Instance = nullptr, QObject* Owner = nullptr);
    // As ReadRootComponent, for an image without signature.
    TKMComponent* ReadComponent(TKMComponent* Instance = nullptr, QObject* Owner = nullptr);
    // The properties and nested components of Instance (what TKMComponent::ReadState does).
    void ReadData(TKMComponent* Instance);
    // Properties of Instance until the end of the property list (not the list end itself).
    void ReadProperties(QObject* Instance);
    // A collection value: the collection is cleared and takes the streamed items.
    void ReadCollection(TCollection* Collection);

    // Values.
    void ReadPrefix(quint8& Flags, qint32& ChildPos);
    QString ReadStr();
    TValueType NextValue() const;
    TValueType ReadValue();
    void CheckValue(TValueType Expected);
    bool EndOfList() const;
    // A list value: ReadListBegin, the values while !EndOfList(), ReadListEnd. Lists opened
    // here count towards the nesting limit.
    void ReadListBegin();
    // Reads an end marker (a 0 byte): the end of a list begun with ReadListBegin, or of a
    // property list or component list.
    void ReadListEnd();
    qint32 ReadInteger();
    qint64 ReadInt64();
    bool ReadBoolean();
    QChar ReadChar();
    QString ReadString();
    QString ReadIdent();
    long double ReadFloat();  // any integer or float value
    double ReadDouble();
    float ReadSingle();
    qint64 ReadCurrency();    // value * 10000
    double ReadDate();
    QStringList ReadSet();
    QByteArray ReadBinary();
    void SkipValue();
    // One component image (header, properties, nested components) without creating anything.
    void SkipComponent();

    void DefineProperty(const QString& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const QString& Name, const TBinaryReadProc& ReadData,
                              const TBinaryWriteProc& WriteData, bool HasData) override;

private:
    struct TFixup {
        QPointer<QObject> Instance;
        const TKMPropInfo* Info;
        QString Name;
        QString ComponentName;
        QString PropertyName;
        qint64 Offset;
    };

    TKMComponent* ReadTop(TKMComponent* Instance, QObject* Owner, bool WithSignature);
    TKMComponent* ReadComponentImage(TKMComponent* Instance, QObject* Owner, TKMComponent* Parent);
    void ReadProperty(QObject* Instance);
    void ReadPropertyPath(QObject* Instance, const QString& Path);
    void ReadPropertyValue(QObject* Instance, const TKMPropInfo& Info);
    void SkipComponentBody();
    void FinishReading();
    TKMComponent* ResolveReference(const QString& Name) const;
    bool HandleError(EReadError& Error);
    [[noreturn]] void PropertyError(TReadErrorKind Kind, const QString& Detail) const;
    [[noreturn]] void InvalidValue() const;
    [[noreturn]] void StreamError(const QString& Message) const;
    void Enter();
    void Leave() { --FNesting; }
    void ReadEndMarker();
    void Need(qsizetype Count) const;
    quint8 ReadByte();
    const char* Take(qsizetype Count);
    qint32 ReadInt32Raw();
    // A fixed-size little-endian value; the end of the data is a stream error.
    template <class T>
    T ReadFixed()
    {
        const T V = FIn.Fixed<T>();
        if (FIn.Failed())
            StreamError(QStringLiteral("Stream read error"));
        return V;
    }
    QString DecodeBytes(const char* Data, qsizetype Size) const;

    QIODevice* FDevice = nullptr;
    qint64 FDeviceStart = 0;
    qsizetype FDeviceOffset = 0;
    QByteArray FData;
    TkmBinaryReader FIn{nullptr, 0};
    int FNesting = 0;
    int FOpenLists = 0;
    int FTopLevel = 0;
    // Context of messages: the component whose properties are read and the path to the
    // current property, kept as the prefix in force and the name read, and joined only when
    // a message or a reference needs it. A prefix is its text followed, when the index is not
    // negative, by "[index]." for the collection item being read.
    QString FComponentName;
    QString FPathPrefix;
    int FPathIndex = -1;
    QString FPropPrefix;
    int FPropIndex = -1;
    QString FPropName;
    static QString PrefixText(const QString& Prefix, int Index);
    QString PropPath() const { return PrefixText(FPropPrefix, FPropIndex) + FPropName; }
    qint64 FPropOffset = -1;
    // DefineProperties while reading: the property asked for and whether a definition took it.
    QString FDefinedName;
    bool FDefinedHandled = false;
    QList<TFixup> FFixups;
    QList<QPointer<TKMComponent>> FLoaded;
};

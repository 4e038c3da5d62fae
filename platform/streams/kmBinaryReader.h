#pragma once

// Little-endian binary fields: one reader and one writer for every stored binary format
// (component images, page streams, report stream records, cell positions, template headers,
// bitmaps).
//
// The reader takes its bytes from memory or from a device and never reads past a limit (the
// bytes allowed). A read past the limit, a short device read or a failed seek sets a sticky
// error: that read and every later one give zero (or an empty value) and Ok() stays false. A
// caller reads a group of fields and checks once, and raises the error its format calls for.
//
// The writer appends to a byte array up to a limit; what would pass it is not written and sets
// the writer's sticky error.

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringView>
#include <QtEndian>

#include <cstring>
#include <limits>

class TkmBinaryReader {
public:
    // Memory: the Size bytes at Data, positions are offsets in them; the limit is Size.
    TkmBinaryReader(const char* Data, qint64 Size) noexcept : FData(Data), FSize(Size < 0 ? 0 : Size), FLimit(FSize) {}
    explicit TkmBinaryReader(QByteArrayView Data) noexcept : TkmBinaryReader(Data.data(), Data.size()) {}
    // A device from Start on, positions are the device's; nothing at or after Limit is read.
    // The device is moved to Start unless it stands there.
    TkmBinaryReader(QIODevice& Device, qint64 Start, qint64 Limit) : FDevice(&Device), FPos(Start), FLimit(Limit)
    {
        if (Start < 0 || Start > Limit || (Device.pos() != Start && !Device.seek(Start)))
            FFailed = true;
    }
    // A device from where it stands, without a limit of its own: a short read is the error.
    explicit TkmBinaryReader(QIODevice& Device)
        : TkmBinaryReader(Device, Device.pos(), (std::numeric_limits<qint64>::max)())
    {
    }

    bool Ok() const noexcept { return !FFailed; }
    bool Failed() const noexcept { return FFailed; }
    // Sets the sticky error (a caller that finds a field's value out of range).
    void Fail() noexcept { FFailed = true; }

    qint64 Pos() const noexcept { return FPos; }
    qint64 Limit() const noexcept { return FLimit; }
    qint64 Left() const noexcept { return FLimit - FPos; }
    bool AtEnd() const noexcept { return FPos >= FLimit; }
    // Whether Count more bytes may be read; false sets the error.
    bool Need(qint64 Count) noexcept
    {
        if (FFailed || Count < 0 || Count > FLimit - FPos) {
            FFailed = true;
            return false;
        }
        return true;
    }
    // A new limit; for memory it cannot pass the bytes there are.
    void SetLimit(qint64 Value) noexcept
    {
        if (Value < FPos || (!FDevice && Value > FSize))
            FFailed = true;
        else
            FLimit = Value;
    }
    bool Seek(qint64 Position)
    {
        if (FFailed || Position < 0 || Position > FLimit || (FDevice && !FDevice->seek(Position))) {
            FFailed = true;
            return false;
        }
        FPos = Position;
        return true;
    }
    bool Skip(qint64 Count) { return Need(Count) && Seek(FPos + Count); }

    // Copies Count bytes to Dest (zeros on error).
    bool Read(void* Dest, qint64 Count)
    {
        if (!Need(Count) || (FDevice && Count > 0 && FDevice->read(static_cast<char*>(Dest), Count) != Count)) {
            FFailed = true;
            if (Count > 0)
                std::memset(Dest, 0, size_t(Count));
            return false;
        }
        if (!FDevice && Count > 0)
            std::memcpy(Dest, FData + FPos, size_t(Count));
        FPos += Count;
        return true;
    }
    // Count bytes in place: for memory a pointer into the data, for a device into a buffer that
    // the next Take replaces. nullptr on error.
    const char* Take(qint64 Count)
    {
        if (!Need(Count))
            return nullptr;
        if (Count == 0)
            return "";
        if (FDevice) {
            FScratch.resize(Count);
            return Read(FScratch.data(), Count) ? FScratch.constData() : nullptr;
        }
        const char* P = FData + FPos;
        FPos += Count;
        return P;
    }
    // The byte at the position without reading it (0 at the limit; memory only).
    quint8 PeekUInt8() const noexcept { return !FDevice && FPos < FLimit ? quint8(FData[FPos]) : 0; }
    // Whether the next bytes are Data (memory only); reads nothing.
    bool PeekEquals(const char* Data, qint64 Count) const noexcept
    {
        return !FDevice && Count <= FLimit - FPos && std::memcmp(FData + FPos, Data, size_t(Count)) == 0;
    }

    QByteArray Bytes(qint64 Count)
    {
        if (!Need(Count) || Count == 0)
            return {};
        QByteArray Out(Count, Qt::Uninitialized);
        Read(Out.data(), Count);
        return FFailed ? QByteArray() : Out;
    }
    // Count UTF-16 code units, little-endian.
    QString Utf16(qint64 Count)
    {
        if (Count < 0 || Count > (std::numeric_limits<qint64>::max)() / 2 || !Need(Count * 2))
            return Fail(), QString();
        if (Count == 0)
            return QString();
        const char* P = Take(Count * 2);
        if (!P)
            return {};
        QString S(Count, Qt::Uninitialized);
        qFromLittleEndian<char16_t>(P, Count, reinterpret_cast<char16_t*>(S.data()));
        return S;
    }

    quint8 UInt8() { return Fixed<quint8>(); }
    qint8 Int8() { return Fixed<qint8>(); }
    quint16 UInt16() { return Fixed<quint16>(); }
    qint16 Int16() { return Fixed<qint16>(); }
    quint32 UInt32() { return Fixed<quint32>(); }
    qint32 Int32() { return Fixed<qint32>(); }
    quint64 UInt64() { return Fixed<quint64>(); }
    qint64 Int64() { return Fixed<qint64>(); }
    float Single() { return Fixed<float>(); }
    double Double() { return Fixed<double>(); }

    template <class T>
    T Fixed()
    {
        if (!FDevice) {
            if (!Need(qint64(sizeof(T))))
                return T{};
            const T V = qFromLittleEndian<T>(FData + FPos);
            FPos += qint64(sizeof(T));
            return V;
        }
        char B[sizeof(T)];
        if (!Read(B, qint64(sizeof(T))))
            return T{};
        return qFromLittleEndian<T>(B);
    }

private:
    QIODevice* FDevice = nullptr;
    const char* FData = nullptr;
    qint64 FSize = 0;
    qint64 FPos = 0;
    qint64 FLimit = 0;
    bool FFailed = false;
    QByteArray FScratch;
};

class TkmBinaryWriter {
public:
    // Appends to Buffer; the buffer never grows past Limit bytes.
    explicit TkmBinaryWriter(QByteArray& Buffer, qint64 Limit = (std::numeric_limits<qsizetype>::max)())
        : FBuffer(Buffer), FLimit(Limit)
    {
    }

    bool Ok() const noexcept { return !FFailed; }
    bool Failed() const noexcept { return FFailed; }
    qsizetype Size() const noexcept { return FBuffer.size(); }
    QByteArray& Buffer() noexcept { return FBuffer; }

    bool Raw(const void* Data, qint64 Count)
    {
        if (FFailed || Count < 0 || Count > FLimit - FBuffer.size()) {
            FFailed = true;
            return false;
        }
        if (Count > 0)
            FBuffer.append(static_cast<const char*>(Data), qsizetype(Count));
        return true;
    }
    bool Bytes(QByteArrayView Data) { return Raw(Data.data(), Data.size()); }
    // Count copies of a byte.
    bool Fill(qint64 Count, char Value)
    {
        if (FFailed || Count < 0 || Count > FLimit - FBuffer.size()) {
            FFailed = true;
            return false;
        }
        FBuffer.append(qsizetype(Count), Value);
        return true;
    }
    // The UTF-16 code units of S, little-endian, without a count.
    bool Utf16(QStringView S)
    {
        const qint64 Count = qint64(S.size()) * 2;
        if (FFailed || Count > FLimit - FBuffer.size()) {
            FFailed = true;
            return false;
        }
        if (Count == 0)
            return true;
        const qsizetype Start = FBuffer.size();
        FBuffer.resize(Start + qsizetype(Count));
        qToLittleEndian<char16_t>(S.utf16(), S.size(), FBuffer.data() + Start);
        return true;
    }

    void UInt8(quint8 V) { Fixed(V); }
    void Int8(qint8 V) { Fixed(V); }
    void UInt16(quint16 V) { Fixed(V); }
    void Int16(qint16 V) { Fixed(V); }
    void UInt32(quint32 V) { Fixed(V); }
    void Int32(qint32 V) { Fixed(V); }
    void UInt64(quint64 V) { Fixed(V); }
    void Int64(qint64 V) { Fixed(V); }
    void Single(float V) { Fixed(V); }
    void Double(double V) { Fixed(V); }

    template <class T>
    void Fixed(T Value)
    {
        char B[sizeof(T)];
        qToLittleEndian<T>(Value, B);
        Raw(B, qint64(sizeof(T)));
    }
    // Writes Value over four bytes already written at At.
    bool PatchInt32(qsizetype At, qint32 Value)
    {
        if (FFailed || At < 0 || At > FBuffer.size() - 4) {
            FFailed = true;
            return false;
        }
        qToLittleEndian<qint32>(Value, FBuffer.data() + At);
        return true;
    }

private:
    QByteArray& FBuffer;
    qint64 FLimit;
    bool FFailed = false;
};

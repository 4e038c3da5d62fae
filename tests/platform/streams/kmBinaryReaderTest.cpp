// The little-endian reader and writer: fields at their byte positions, the limit (memory and
// device alike), the sticky error, and the writer's limit.
#include "kmBinaryReader.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Writes one sample of each field type with TkmBinaryWriter and checks that TkmBinaryReader gives
// the same values back, from memory and from a device. SampleBytes makes the data and CheckSample
// consumes it in the same order, so a change to one needs the same change in the other. The
// remaining tests cover byte positions, bad counts and offsets, short devices and patches.
// Throughout, an error shows as a state that stays set and as zero, empty or null results, not as
// an exception.
QByteArray SampleBytes()
{
    QByteArray Data;
    TkmBinaryWriter W(Data);
    W.UInt8(0xAB);
    W.Int16(-2);
    W.Int32(-123456789);
    W.UInt32(0xDEADBEEF);
    // Needs more than 32 bits, so a reader or writer that dropped the upper half would be noticed.
    W.Int64(-(qint64(1) << 40));
    // 1.5 and -2.25 are exact in binary, which lets CheckSample compare them with plain equality.
    W.Single(1.5f);
    W.Double(-2.25);
    // No length is stored: the three UTF-16 units take just six bytes, and the reader has to be
    // told the count.
    W.Utf16(QStringLiteral("Ab\u20AC"));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(W.Ok());
    return Data;
}

// Reads the sample with a reader made by Make (over memory or over a device).
void CheckSample(TkmBinaryReader R)
{
    EXPECT_EQ(R.UInt8(), 0xAB);
    EXPECT_EQ(R.Int16(), -2);
    EXPECT_EQ(R.Int32(), -123456789);
    EXPECT_EQ(R.UInt32(), 0xDEADBEEFu);
    EXPECT_EQ(R.Int64(), -(qint64(1) << 40));
    EXPECT_EQ(R.Single(), 1.5f);
    EXPECT_EQ(R.Double(), -2.25);
    EXPECT_EQ(R.Utf16(3), QStringLiteral("Ab\u20AC"));
    EXPECT_TRUE(R.Ok());
    // For the device this means the limit, not the end of the data, as more bytes follow there.
    EXPECT_TRUE(R.AtEnd());
    // One byte more is an error, and so is everything after it, even what would fit.
    EXPECT_EQ(R.UInt8(), 0);
    EXPECT_TRUE(R.Failed());
    // Offset 0 is valid in itself; the seek is refused because of the earlier error, so moving
    // back does not clear it.
    EXPECT_FALSE(R.Seek(0));
    EXPECT_EQ(R.Int32(), 0);
    EXPECT_TRUE(R.Failed());
}

TEST(BinaryReader, FieldsAreLittleEndianAtTheirOffsets)
{
    const QByteArray Data = SampleBytes();
    ASSERT_EQ(Data.size(), 1 + 2 + 4 + 4 + 8 + 4 + 8 + 6);
    EXPECT_EQ(Data.mid(1, 2), QByteArray("\xFE\xFF", 2));
    // Offset 7 is 1 + 2 + 4, after the UInt8, Int16 and Int32.
    EXPECT_EQ(Data.mid(7, 4), QByteArray("\xEF\xBE\xAD\xDE", 4));
    // The explicit size is needed because the bytes begin with zeros; without it the array would
    // end at the first one.
    EXPECT_EQ(Data.mid(19, 4), QByteArray("\x00\x00\xC0\x3F", 4));
    EXPECT_EQ(Data.right(6), QByteArray("A\0b\0\xAC\x20", 6));
}

TEST(BinaryReader, MemoryAndDeviceReadTheSameAndStopAtTheLimit)
{
    const QByteArray Data = SampleBytes();
    CheckSample(TkmBinaryReader(Data));
    QBuffer Device;
    // The tail makes the limit matter: without it the device would end at the same place and hide
    // a reader that ignores the limit.
    Device.setData(Data + QByteArray("tail beyond the limit"));
    ASSERT_TRUE(Device.open(QIODevice::ReadOnly));
    CheckSample(TkmBinaryReader(Device, 0, Data.size()));
}

TEST(BinaryReader, CountsFromTheDataAreCheckedBeforeUse)
{
    const QByteArray Data("\x01\x02\x03\x04\x05\x06", 6);
    struct TCase {
        const char* Name;
        std::function<void(TkmBinaryReader&)> Read;
        bool Ok;
        qint64 PosAfter;
    };
    // A failed call leaves the position at 0. The count 1 << 62 is chosen because doubling it to
    // bytes gives 2^63, one more than a qint64 holds. The last row ends exactly at the limit, 2 +
    // 4 = 6, which is allowed.
    const TCase Cases[] = {
        {"bytes within", [](TkmBinaryReader& R) { EXPECT_EQ(R.Bytes(6).size(), 6); }, true, 6},
        {"bytes beyond", [](TkmBinaryReader& R) { EXPECT_TRUE(R.Bytes(7).isEmpty()); }, false, 0},
        {"negative count", [](TkmBinaryReader& R) { EXPECT_TRUE(R.Bytes(-1).isEmpty()); }, false, 0},
        {"huge UTF-16 count", [](TkmBinaryReader& R) { EXPECT_TRUE(R.Utf16(qint64(1) << 62).isEmpty()); }, false, 0},
        {"UTF-16 count beyond", [](TkmBinaryReader& R) { EXPECT_TRUE(R.Utf16(4).isEmpty()); }, false, 0},
        {"take within", [](TkmBinaryReader& R) { EXPECT_NE(R.Take(2), nullptr); }, true, 2},
        {"take beyond", [](TkmBinaryReader& R) { EXPECT_EQ(R.Take(9), nullptr); }, false, 0},
        {"skip and seek", [](TkmBinaryReader& R) { EXPECT_TRUE(R.Skip(5) && R.Seek(1)); }, true, 1},
        {"seek past the limit", [](TkmBinaryReader& R) { EXPECT_FALSE(R.Seek(7)); }, false, 0},
        {"lower limit", [](TkmBinaryReader& R) { R.SetLimit(2); EXPECT_EQ(R.Int32(), 0); }, false, 0},
        {"limit beyond memory", [](TkmBinaryReader& R) { R.SetLimit(7); }, false, 0},
        {"int32 at the end", [](TkmBinaryReader& R) { R.Seek(2); EXPECT_EQ(R.UInt32(), 0x06050403u); }, true, 6},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new reader for each case, as an error in one would otherwise carry over to the next.
        TkmBinaryReader R(Data);
        C.Read(R);
        EXPECT_EQ(R.Ok(), C.Ok);
        EXPECT_EQ(R.Pos(), C.PosAfter);
    }
}

TEST(BinaryReader, ShortDeviceReadsAndFailedSeeksAreErrors)
{
    QBuffer Device;
    Device.setData(QByteArray("\x01\x02\x03", 3));
    ASSERT_TRUE(Device.open(QIODevice::ReadOnly));
    // A limit beyond the device's end: the short read is the error.
    TkmBinaryReader R(Device);
    EXPECT_EQ(R.Int32(), 0);
    EXPECT_TRUE(R.Failed());
    // A bad start is reported through Failed() straight after construction, before any read.
    TkmBinaryReader Before(Device, -1, 10);
    EXPECT_TRUE(Before.Failed());
    TkmBinaryReader Past(Device, 4, 2);
    EXPECT_TRUE(Past.Failed());
}

TEST(BinaryWriter, LimitAndPatches)
{
    QByteArray Data;
    // With a limit of 6 the first Int32 fits, but the second would need 4 + 4 = 8. Two bytes are
    // still free then, yet no part of the value is written.
    TkmBinaryWriter W(Data, 6);
    W.Int32(0);
    EXPECT_TRUE(W.PatchInt32(0, 0x01020304));
    W.Int32(7);  // would pass the limit: not written
    EXPECT_TRUE(W.Failed());
    EXPECT_EQ(Data, QByteArray("\x04\x03\x02\x01", 4));
    // One byte would fit, 4 + 1 = 5, so only the earlier error keeps it out.
    W.UInt8(1);  // sticky: nothing more is written
    EXPECT_EQ(Data.size(), 4);

    QByteArray Other("xy");
    TkmBinaryWriter P(Other);
    EXPECT_FALSE(P.PatchInt32(0, 1));  // no four bytes to patch
    EXPECT_TRUE(P.Failed());
    EXPECT_EQ(Other, QByteArray("xy"));
}

} // namespace

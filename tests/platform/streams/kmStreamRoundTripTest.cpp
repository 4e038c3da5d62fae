// A component with every value type survives binary -> text -> binary byte for byte and
// text -> binary -> text character for character, and reads back to the same values.
#include "kmComponentStreams.h"
#include "kmStreamSample.h"
#include "kmStreamText.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

void WalkValue(TReader& R, std::set<int>& Seen)
{
    const TValueType T = R.NextValue();
    Seen.insert(T);
    switch (T) {
    case vaList:
        R.ReadListBegin();
        while (!R.EndOfList())
            WalkValue(R, Seen);
        R.ReadListEnd();
        break;
    case vaCollection:
        R.ReadValue();
        while (!R.EndOfList()) {
            R.ReadListBegin();
            while (!R.EndOfList()) {
                R.ReadStr();
                WalkValue(R, Seen);
            }
            R.ReadListEnd();
        }
        R.ReadListEnd();
        break;
    default:
        R.SkipValue();
    }
}

void WalkComponent(TReader& R, std::set<int>& Seen)
{
    quint8 Flags;
    qint32 Pos;
    R.ReadPrefix(Flags, Pos);
    R.ReadStr();
    R.ReadStr();
    while (!R.EndOfList()) {
        R.ReadStr();
        WalkValue(R, Seen);
    }
    R.ReadListEnd();
    while (!R.EndOfList())
        WalkComponent(R, Seen);
    R.ReadListEnd();
}

// The value types that occur in a binary stream.
std::set<int> ValueTypesOf(const QByteArray& Binary)
{
    std::set<int> Seen;
    TReader R(Binary);
    R.ReadSignature();
    WalkComponent(R, Seen);
    EXPECT_EQ(R.Position(), Binary.size());
    return Seen;
}

} // namespace

TEST(StreamRoundTrip, SampleUsesEveryValueType)
{
    RegisterSampleClasses();
    TStreamSample S;
    FillSample(S);
    const std::set<int> Seen = ValueTypesOf(WriteComponent(&S));
    for (int T = vaNull; T <= vaDouble; ++T)
        EXPECT_TRUE(Seen.count(T)) << "value type " << T << " missing from the sample";
}

TEST(StreamRoundTrip, BinaryToTextToBinaryIsByteIdentical)
{
    RegisterSampleClasses();
    TStreamSample S;
    FillSample(S);
    const QByteArray Binary = WriteComponent(&S);
    const QString Text = ObjectBinaryToText(Binary);
    const QByteArray Again = ObjectTextToBinary(Text);
    EXPECT_EQ(Again.toHex().toStdString(), Binary.toHex().toStdString());
    EXPECT_EQ(ObjectBinaryToText(Again).toStdString(), Text.toStdString());
}

TEST(StreamRoundTrip, TextToBinaryToTextIsIdentical)
{
    RegisterSampleClasses();
    TStreamSample S;
    FillSample(S);
    const QString Text = ComponentToDfmText(&S);
    EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(Text)).toStdString(), Text.toStdString());
}

TEST(StreamRoundTrip, ReadingBackGivesEqualValues)
{
    RegisterSampleClasses();
    TStreamSample Original;
    FillSample(Original);
    const QByteArray Binary = WriteComponent(&Original);

    std::unique_ptr<TKMComponent> Read(ReadComponent(Binary));
    auto* S = qobject_cast<TStreamSample*>(Read.get());
    ASSERT_NE(S, nullptr);
    // Everything the writer stores comes back: the text of both is the same.
    EXPECT_EQ(ComponentToDfmText(S).toStdString(), ComponentToDfmText(&Original).toStdString());

    // Values where a lossy conversion would still print alike, checked directly.
    EXPECT_EQ(S->CardValue(), 4000000000u);
    EXPECT_EQ(S->Int64Value(), -50000000000LL);
    EXPECT_EQ(S->Ratio(), 0.1);
    EXPECT_EQ(S->Created(), 45000.5 + 1.0 / 3);
    EXPECT_EQ(S->Scale(), 2.75f);
    EXPECT_EQ(S->Price(), -1234567);
    EXPECT_EQ(S->ExtendedValue, 1.0L / 3);
    EXPECT_EQ(S->DoubleValue, 1e-300);
    EXPECT_EQ(S->Secret, Original.Secret);  // unpaired surrogates and a zero unit kept
    EXPECT_EQ(S->Letter(), QChar(0x20AC));
    EXPECT_EQ(S->Lines(), Original.Lines());
    EXPECT_EQ(S->Data(), Original.Data());
    EXPECT_EQ(S->Blob, Original.Blob);
    EXPECT_EQ(S->Mixed, Original.Mixed);
    EXPECT_TRUE(S->HasNil);
    EXPECT_TRUE(S->HasNull);
    EXPECT_EQ(S->Cache(), 0);  // STORED false
    EXPECT_EQ(S->Hint(), Original.Hint());
    EXPECT_EQ(S->Style(), ssBold | ssUnderline);
    EXPECT_EQ(S->Font()->Color(), scGreen);
    EXPECT_EQ(S->Font()->Size(), 10);
    ASSERT_EQ(S->Items()->Count(), 2);
    auto* First = S->Items()->ItemsAs<TSampleItem>(0);
    EXPECT_EQ(First->Ratio(), -2.5);
    ASSERT_EQ(First->SubItems()->Count(), 1);
    EXPECT_EQ(First->SubItems()->ItemsAs<TSampleSubItem>(0)->Text(), QStringLiteral("nested"));
    EXPECT_FALSE(S->Items()->ItemsAs<TSampleItem>(1)->Visible());
    EXPECT_EQ(S->Sub()->Caption(), QStringLiteral("sub caption"));

    // Nested objects are owned by the object they were written in; references point to the
    // objects read, and Loaded ran once each after the references were set.
    ASSERT_EQ(S->ComponentCount(), 3);  // Sub, Child1, Child2
    auto* Child1 = qobject_cast<TSampleChild*>(S->FindComponent(QStringLiteral("Child1")));
    auto* Child2 = qobject_cast<TSampleChild*>(S->FindComponent(QStringLiteral("Child2")));
    ASSERT_TRUE(Child1 && Child2);
    auto* Grandchild = qobject_cast<TSampleChild*>(Child2->FindComponent(QStringLiteral("Grandchild")));
    ASSERT_NE(Grandchild, nullptr);
    EXPECT_EQ(S->Buddy(), Child2);
    EXPECT_EQ(Child2->Link(), Child1);
    EXPECT_EQ(Grandchild->Link(), S);
    EXPECT_EQ(Child2->LoadedCount, 1);
    EXPECT_EQ(Child2->LinkAtLoaded, QStringLiteral("Child1"));
    EXPECT_EQ(Grandchild->LinkAtLoaded, QStringLiteral("Sample1"));
    EXPECT_FALSE(S->ComponentState().testFlag(csLoading));
    EXPECT_FALSE(Grandchild->ComponentState().testFlag(csReading));
}

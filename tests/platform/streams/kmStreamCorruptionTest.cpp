// Damaged and hostile streams: every failure is an EStreamError, never a crash, an
// out-of-bounds read, a huge allocation or unbounded recursion (the test build runs with
// AddressSanitizer and UBSan).
#include "kmComponentStreams.h"
#include "kmStreamSample.h"
#include "kmStreamText.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

// Fills a sample and returns its valid stream, the starting point that the tests below cut or
// damage. Registration comes first because they read it back by class name.
QByteArray SampleBinary()
{
    RegisterSampleClasses();
    TStreamSample S;
    FillSample(S);
    return WriteComponent(&S);
}

// Reads Data completely: into a new component, tolerating recoverable errors or not.
// Returns false when an exception other than EStreamError escaped.
bool ReadSurvives(const QByteArray& Data, bool Tolerant, QString* Message = nullptr)
{
    try {
        // The read has no target and no owner, so the unique_ptr has to free the component when
        // reading succeeds.
        std::unique_ptr<TKMComponent> C(
            ReadComponent(Data, nullptr, nullptr, [Tolerant](const EReadError&) { return Tolerant; }));
        // The text conversion walks the same bytes with its own checks. It runs only if the
        // component read got through.
        ObjectBinaryToText(Data);
        return true;
    } catch (const EStreamError& E) {
        if (Message)
            *Message = E.Message();
        // A stream error is a proper refusal, so it counts as surviving just like a successful
        // read.
        return true;
    } catch (...) {
        return false;
    }
}

// One length byte and the bytes, as in a valid stream; the text must not exceed 255 bytes.
QByteArray Short(const QByteArray& S)
{
    return char(S.size()) + S;
}

} // namespace

TEST(StreamCorruption, CutAtEveryPositionRaisesAnError)
{
    const QByteArray Binary = SampleBinary();
    // N stops one short of the full size, so each cut lacks at least the last end marker and must
    // fail.
    for (qsizetype N = 0; N < Binary.size(); ++N) {
        const QByteArray Cut = Binary.left(N);
        EXPECT_THROW(ReadComponent(Cut), EReadError) << "cut at " << N;
        // The handler agrees to skip everything, yet the error must still come out, because no
        // data is left to go on with.
        EXPECT_THROW(ReadComponent(Cut, nullptr, nullptr, [](const EReadError&) { return true; }), EReadError)
            << "cut at " << N;
        EXPECT_THROW(ObjectBinaryToText(Cut), EReadError) << "cut at " << N;
    }
}

TEST(StreamCorruption, TextCutAtEveryPositionIsAnErrorOrTheWholeObject)
{
    const QByteArray Binary = SampleBinary();
    const QString Text = ObjectBinaryToText(Binary);
    // A cut text must either convert to exactly the full stream or raise a parser error. A shorter
    // object accepted without an error would fail the comparison.
    for (qsizetype N = 0; N < Text.size(); ++N) {
        try {
            // Only a cut in the line end after the last "end" leaves the object complete.
            EXPECT_EQ(ObjectTextToBinary(Text.left(N)), Binary) << "cut at " << N;
        } catch (const EParserError&) {
        }
    }
}

TEST(StreamCorruption, RandomByteDamageNeverCrashes)
{
    const QByteArray Binary = SampleBinary();
    for (unsigned Seed = 1; Seed <= 400; ++Seed) {
        // The generator starts from the seed alone, so the seed printed on failure is enough to
        // repeat the same damage.
        std::mt19937 Rng(Seed);
        QByteArray Damaged = Binary;
        // Gives 1 to 4 changes. Two may hit the same byte, or write the value already there, so
        // some rounds change less.
        const int Changes = 1 + int(Rng() % 4);
        for (int I = 0; I < Changes; ++I) {
            const qsizetype At = qsizetype(Rng() % quint32(Damaged.size()));
            // Mostly small values: value types, lengths and list ends are small numbers.
            Damaged[At] = char(Rng() % 3 == 0 ? Rng() % 256 : Rng() % 24);
        }
        // Even seeds let the handler skip recoverable errors, which leads the reader further into
        // the damaged data; odd seeds stop at the first one.
        EXPECT_TRUE(ReadSurvives(Damaged, Seed % 2 == 0)) << "seed " << Seed;
    }
}

TEST(StreamCorruption, RandomTextDamageNeverCrashes)
{
    const QString Text = ObjectBinaryToText(SampleBinary());
    // Made of characters with a meaning in the text form, so damaged text often still parses and
    // goes on to the binary reader.
    const QString Alphabet = QStringLiteral("'#{}()<>[]=+-.:,0123456789$ abcendobjectitem\r\n");
    for (unsigned Seed = 1; Seed <= 300; ++Seed) {
        std::mt19937 Rng(Seed);
        QString Damaged = Text;
        const int Changes = 1 + int(Rng() % 3);
        for (int I = 0; I < Changes; ++I)
            Damaged[qsizetype(Rng() % quint32(Damaged.size()))] = Alphabet.at(qsizetype(Rng() % quint32(Alphabet.size())));
        // A parser error is a valid outcome here. Text that still parses must then survive the
        // read as well.
        try {
            EXPECT_TRUE(ReadSurvives(ObjectTextToBinary(Damaged), Seed % 2 == 1)) << "seed " << Seed;
        } catch (const EParserError&) {
        }
    }
}

TEST(StreamCorruption, HostileLengthsAndNestingAreRefused)
{
    RegisterSampleClasses();
    // A valid start up to the root's name, so that the damage in most rows lies in the property
    // that follows.
    const QByteArray Head = QByteArray("TPF0") + Short("TStreamSample") + Short("S");
    auto Prop = [](const QByteArray& Name, const QByteArray& Value) { return Short(Name) + Value; };
    // FF FF FF 7F is the length 2147483647 with almost no data behind it. As a character count it
    // means 4294967294 bytes, more than 32 bits can hold. In the nested rows each 01 byte opens
    // another list inside the one before. The explicit sizes keep zero bytes in the literals from
    // ending them early.
    const struct {
        const char* What;
        QByteArray Data;
    } Cases[] = {
        {"huge string length", Head + Prop("Caption", QByteArray("\x0C\xFF\xFF\xFF\x7F", 5)) + "abc"},
        {"negative string length", Head + Prop("Caption", QByteArray("\x14\x00\x00\x00\x80", 5)) + "abc"},
        {"huge character count", Head + Prop("Caption", QByteArray("\x12\xFF\xFF\xFF\x7F", 5)) + "ab"},
        {"negative character count", Head + Prop("Caption", QByteArray("\x12\xFE\xFF\xFF\xFF", 5)) + "ab"},
        {"huge binary length", Head + Prop("Data", QByteArray("\x0A\xFF\xFF\xFF\x7F", 5))},
        {"unknown value type", Head + Prop("Caption", QByteArray("\x30", 1)) + QByteArray(4, '\0')},
        {"list nested without end", Head + Prop("Mixed", QByteArray(100000, '\x01'))},
        {"skipped list nested without end", Head + Prop("Unknown", QByteArray(100000, '\x01'))},
        {"set without end", Head + Prop("Style", QByteArray("\x0B\x06ssBold", 8))},
        {"child position without number", QByteArray("TPF0\xF2", 5) + Short("TStreamSample") + Short("S")},
        {"wrong signature", QByteArray("TPF1") + Short("TStreamSample") + Short("S") + QByteArray(2, '\0')},
    };
    for (const auto& C : Cases) {
        // Runs each row with a handler that refuses and one that accepts, since skipping a value
        // takes another path than reading it.
        for (bool Tolerant : {false, true}) {
            try {
                ReadComponent(C.Data, nullptr, nullptr, [Tolerant](const EReadError&) { return Tolerant; });
                ADD_FAILURE() << "no error: " << C.What;
            } catch (const EReadError& E) {
                // Skipping what failed does not help: the damage itself stops the reader.
                if (Tolerant) {
                    EXPECT_FALSE(E.IsRecoverable()) << C.What << ": " << E.what();
                }
            }
        }
        EXPECT_THROW(ObjectBinaryToText(C.Data), EReadError) << C.What;
    }

    // Components nested far deeper than any real stream.
    QByteArray Deep = QByteArray("TPF0");
    // Each round adds a class name, an empty name and an end of properties, so the next round is
    // read as a child of this one, 20000 levels deep.
    for (int I = 0; I < 20000; ++I)
        Deep += Short("TSampleChild") + Short("") + QByteArray(1, '\0');
    QString Message;
    EXPECT_TRUE(ReadSurvives(Deep, true, &Message));
    // The message shows that the depth limit stopped the reader, not the missing end of the data.
    EXPECT_TRUE(Message.contains(QLatin1String("nested too deeply"))) << Message.toStdString();
    EXPECT_THROW(ObjectBinaryToText(Deep), EReadError);

    // The same in the text form.
    QString DeepText = QStringLiteral("object S: TStreamSample\r\n  Mixed = ") + QString(100000, QLatin1Char('('));
    EXPECT_THROW(ObjectTextToBinary(DeepText), EParserError);
    QString DeepObjects;
    // Nested objects in text need their own depth check, apart from the one for nested lists
    // above.
    for (int I = 0; I < 20000; ++I)
        DeepObjects += QStringLiteral("object A: TSampleChild\r\n");
    EXPECT_THROW(ObjectTextToBinary(DeepObjects), EParserError);
}

TEST(StreamCorruption, WritingRefusesNestingItCouldNotReadBack)
{
    // A chain of components deeper than a reader accepts cannot be written.
    TSampleChild Root;
    // Each new component is owned by the one before it, which makes a single chain that passes the
    // limit by a few levels. The writer must refuse it, or it would produce a stream that the
    // reader rejects.
    TKMComponent* Parent = &Root;
    for (int I = 0; I < MaxStreamNesting + 5; ++I)
        Parent = new TSampleChild(Parent);
    EXPECT_THROW(WriteComponent(&Root), EWriteError);
}

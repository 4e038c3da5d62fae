// The binary writer and reader: value encodings, which properties are written, and how read
// errors name what failed and let a loader go on.
#include "kmComponentStreams.h"
#include "kmStreamSample.h"
#include "kmStreamText.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// Gives the bare encoding of what the callback writes, with no signature or component around it,
// so the first byte is the type of the value.
QByteArray Written(const std::function<void(TWriter&)>& Write)
{
    QByteArray B;
    TWriter W(B);
    Write(W);
    return B;
}

std::string Hex(const QByteArray& B)
{
    return B.toHex(' ').toStdString();
}

// Wraps property lines into a complete text object named S. The body must bring its own
// indentation and end in a line break, or its last line would run into "end".
QString Sample(const QString& Body)
{
    return QStringLiteral("object S: TStreamSample\r\n") + Body + QStringLiteral("end\r\n");
}

} // namespace

TEST(BinaryValues, IntegersUseTheSmallestWidth)
{
    // The rows sit on both sides of each limit. 127 fits a signed byte and gives 02 7f; 128 would
    // read back as -128 there, so it moves to type 03 as 80 00. The same step comes at 32768 (type
    // 04) and just above the 32-bit maximum (type 13 hex).
    const struct {
        qint64 Value;
        const char* Bytes;
    } Cases[] = {
        {0, "02 00"},
        {127, "02 7f"},
        {-128, "02 80"},
        {128, "03 80 00"},
        {-129, "03 7f ff"},
        {32767, "03 ff 7f"},
        {-32768, "03 00 80"},
        {32768, "04 00 80 00 00"},
        {std::numeric_limits<qint32>::min(), "04 00 00 00 80"},
        {qint64(std::numeric_limits<qint32>::max()) + 1, "13 00 00 00 80 00 00 00 00"},
        {std::numeric_limits<qint64>::min(), "13 00 00 00 00 00 00 00 80"},
    };
    for (const auto& C : Cases) {
        const QByteArray B = Written([&](TWriter& W) { W.WriteInteger(C.Value); });
        EXPECT_EQ(Hex(B), C.Bytes) << C.Value;
        TReader R(B);
        EXPECT_EQ(R.ReadInt64(), C.Value);
        // The position shows that the reader took the whole value and nothing more; a wrong width
        // could still give the right number for small values.
        EXPECT_EQ(R.Position(), B.size());
    }
}

TEST(BinaryValues, StringsTakeTheFormTheirCharactersNeed)
{
    // Plain ASCII takes the short form up to 255 characters and the long form from 256. Other text
    // is UTF-8 while that needs fewer than two bytes per UTF-16 unit: "Grüße" has 7 bytes against
    // 10, but "ä" has 2 against 2 and becomes a wide string. A lone surrogate has no valid UTF-8,
    // so it is wide despite the three ASCII letters after it.
    const struct {
        QString Value;
        int Type;
    } Cases[] = {
        {QString(), vaString},
        {QStringLiteral("abc"), vaString},
        {QString(255, QLatin1Char('a')), vaString},
        {QString(256, QLatin1Char('a')), vaLString},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), vaString},
        {QStringLiteral("Grüße"), vaUTF8String},          // 7 UTF-8 bytes for 5 characters
        {QStringLiteral("ä"), vaWString},                 // 2 UTF-8 bytes for 1 character
        {QStringLiteral("日本語"), vaWString},
        {QString(QChar(0xD800)) + QStringLiteral("abc"), vaWString},  // UTF-8 cannot hold it
        {QStringLiteral("\U0001F600x"), vaUTF8String},    // 5 UTF-8 bytes for 3 code units
    };
    for (const auto& C : Cases) {
        const QByteArray B = Written([&](TWriter& W) { W.WriteString(C.Value); });
        // Stops before B.at(0), which must not be called on an empty array.
        ASSERT_FALSE(B.isEmpty());
        EXPECT_EQ(int(quint8(B.at(0))), C.Type) << qPrintable(C.Value);
        TReader R(B);
        EXPECT_EQ(R.ReadString(), C.Value);
        EXPECT_EQ(R.Position(), B.size());
    }
    // Short strings (names) are cut at 255 bytes without splitting a character.
    const QByteArray Name = Written([](TWriter& W) { W.WriteStr(QString(128, QChar(0xE4))); });
    // Each of the 128 characters takes two UTF-8 bytes, 256 in all. Cutting at 255 would split the
    // last one, so 127 whole characters remain, which is 254 bytes.
    EXPECT_EQ(quint8(Name.at(0)), 254);
    // 8-bit strings that are no UTF-8 come from a single-byte code page.
    TReader Latin(QByteArray("\x06\x04K\xF6ln", 6));
    // F6 followed by "l" is not valid UTF-8, so the reader falls back to one character per byte
    // and F6 becomes "ö".
    EXPECT_EQ(Latin.ReadString(), QStringLiteral("Köln"));
}

TEST(BinaryValues, ExtendedFloatsAreTenBytes)
{
    // Eight bytes of significand, low byte first, are followed by two bytes of sign and exponent,
    // biased by 16383. 1.5 has its top two significand bits set (c0) and exponent 3fff. -2.0 has
    // one bit set (80), exponent 4000 and the sign bit, which gives c000. The smallest denormal
    // matches its row where long double is the 80-bit x87 type.
    const struct {
        long double Value;
        const char* Bytes;
    } Cases[] = {
        {0.0L, "00 00 00 00 00 00 00 00 00 00"},
        {-0.0L, "00 00 00 00 00 00 00 00 00 80"},
        {1.5L, "00 00 00 00 00 00 00 c0 ff 3f"},
        {-2.0L, "00 00 00 00 00 00 00 80 00 c0"},
        {1e10L, "00 00 00 00 00 f9 02 95 20 40"},
        {std::numeric_limits<long double>::infinity(), "00 00 00 00 00 00 00 80 ff 7f"},
        {std::numeric_limits<long double>::denorm_min(), "01 00 00 00 00 00 00 00 00 00"},
    };
    for (const auto& C : Cases) {
        unsigned char B[10];
        LongDoubleToExtended(C.Value, B);
        EXPECT_EQ(Hex(QByteArray(reinterpret_cast<const char*>(B), 10)), C.Bytes) << double(C.Value);
        const long double Back = ExtendedToLongDouble(B);
        // -0.0 compares equal to 0.0, so the sign bit is compared separately.
        EXPECT_TRUE(Back == C.Value && std::signbit(Back) == std::signbit(C.Value)) << double(C.Value);
    }
    // Values at the edges of the range and fractions without an exact binary form: here the round
    // trip must be exact, without fixed bytes to compare.
    for (long double V : {1.0L / 3, -1e4000L, 1e-4940L, std::numeric_limits<long double>::max(),
                          std::numeric_limits<long double>::min(), 0.1L}) {
        unsigned char B[10];
        LongDoubleToExtended(V, B);
        EXPECT_EQ(ExtendedToLongDouble(B), V);
    }
}

TEST(BinaryWriter, DefaultsAndStoredRulesDecideWhatIsWritten)
{
    // A fresh sample: ordinals without a declared default are written even when 0, sets too;
    // collections always; strings, floats, 64-bit integers, nil references and nested objects
    // with only defaults are left out.
    TStreamSample S;
    // The name is part of the first text line, so the baseline and the changed samples below must
    // use the same one.
    S.SetName(QStringLiteral("S"));
    EXPECT_EQ(ComponentToDfmText(&S).toStdString(),
              "object S: TStreamSample\r\n"
              "  Int8Value = 0\r\n"
              "  Int16Value = 0\r\n"
              "  Flag = False\r\n"
              "  Style = []\r\n"
              "  Items = <>\r\n"
              "  EmptyItems = <>\r\n"
              "end\r\n");

    // Each row makes one change to a fresh sample. Some changes still write nothing: a value equal
    // to the default, an empty Hint, and a Ratio of -0.0, which compares equal to zero. CardValue
    // shows that an unsigned 32-bit value is written as the signed number with the same bits, so
    // 4294967295 becomes -1.
    const struct {
        std::function<void(TStreamSample&)> Change;
        const char* Line;  // expected line, or nullptr when nothing more is written
    } Cases[] = {
        {[](TStreamSample& X) { X.SetInt32Value(0); }, nullptr},
        {[](TStreamSample& X) { X.SetInt32Value(1); }, "  Int32Value = 1\r\n"},
        {[](TStreamSample& X) { X.SetLetter(QLatin1Char('A')); }, nullptr},
        {[](TStreamSample& X) { X.SetLetter(QLatin1Char('b')); }, "  Letter = 'b'\r\n"},
        {[](TStreamSample& X) { X.SetHint(QStringLiteral("default hint")); }, nullptr},
        {[](TStreamSample& X) { X.SetHint(QString()); }, nullptr},
        {[](TStreamSample& X) { X.SetHint(QStringLiteral("h")); }, "  Hint = 'h'\r\n"},
        {[](TStreamSample& X) { X.SetCache(5); }, nullptr},
        {[](TStreamSample& X) { X.SetInt64Value(1); }, "  Int64Value = 1\r\n"},
        {[](TStreamSample& X) { X.SetCardValue(4294967295u); }, "  CardValue = -1\r\n"},
        {[](TStreamSample& X) { X.SetRatio(-0.0); }, nullptr},
        {[](TStreamSample& X) { X.SetScale(0.5f); }, "  Scale = 0.5s\r\n"},
        {[](TStreamSample& X) { X.SetPrice(15000); }, "  Price = 15000c\r\n"},
        {[](TStreamSample& X) { X.SetCreated(2.25); }, "  Created = 2.25d\r\n"},
        {[](TStreamSample& X) { X.Font()->SetSize(10); }, nullptr},
        {[](TStreamSample& X) { X.Font()->SetSize(12); }, "  Font.Size = 12\r\n"},
        {[](TStreamSample& X) { X.Font()->SetStyle(ssBold); }, "  Font.Style = [ssBold]\r\n"},
        {[](TStreamSample& X) { X.Sub()->SetLeft(3); }, "  Sub.Left = 3\r\n"},
        {[](TStreamSample& X) { X.SetLines({QString()}); }, "  Lines.Strings = (\r\n    '')\r\n"},
        {[](TStreamSample& X) { X.SetBuddy(X.Sub()); }, "  Buddy = Sub\r\n"},
    };
    // The text of the unchanged sample, which rows without an expected line must reproduce
    // exactly.
    const QString Plain = ComponentToDfmText(&S);
    for (const auto& C : Cases) {
        // A new sample per row keeps an earlier change from showing up in a later text.
        TStreamSample X;
        X.SetName(QStringLiteral("S"));
        C.Change(X);
        const QString Text = ComponentToDfmText(&X);
        if (!C.Line) {
            EXPECT_EQ(Text.toStdString(), Plain.toStdString());
        } else {
            // Looks for the one line and leaves the rest of the text unchecked, because the lines
            // of the baseline are there too.
            EXPECT_TRUE(Text.contains(QString::fromUtf8(C.Line))) << C.Line << "\n" << Text.toStdString();
        }
    }
}

TEST(BinaryReader, ErrorsNameTheObjectAndPropertyThatFailed)
{
    // The reader finds classes by the name in the stream, so TSampleChild must be registered
    // before the rows that contain child components.
    RegisterSampleClasses();
    // A row with a null Message checks the kind of error alone. The rows with SubItems test the
    // path: it must grow with each nested collection and shrink again when one ends, so a bad
    // Width after SubItems is reported as Items[1].Width. The last row shows that component names
    // differing only in case count as the same name.
    const struct {
        const char* Body;
        TReadErrorKind Kind;
        const char* Message;
    } Cases[] = {
        {"  Bogus = 1\r\n", TReadErrorKind::UnknownProperty, "Error reading S.Bogus: Property Bogus does not exist"},
        {"  Font.Bogus = 1\r\n", TReadErrorKind::UnknownProperty, "Error reading S.Font.Bogus: Property Bogus does not exist"},
        {"  Caption.X = 1\r\n", TReadErrorKind::UnknownProperty, "Error reading S.Caption.X: Property Caption does not exist"},
        {"  Int8Value = 300\r\n", TReadErrorKind::InvalidPropertyValue, nullptr},
        {"  Int16Value = 'x'\r\n", TReadErrorKind::InvalidPropertyValue, "Error reading S.Int16Value: Invalid property value"},
        {"  Color = scPurple\r\n", TReadErrorKind::InvalidPropertyValue, nullptr},
        {"  Style = [ssBold, ssNope]\r\n", TReadErrorKind::InvalidPropertyValue, nullptr},
        {"  Flag = 1\r\n", TReadErrorKind::InvalidPropertyValue, nullptr},
        {"  Letter = 'ab'\r\n", TReadErrorKind::InvalidPropertyValue, nullptr},
        {"  Items = 5\r\n", TReadErrorKind::InvalidPropertyValue, nullptr},
        {"  Items = <\r\n    item\r\n      Width = 'w'\r\n    end>\r\n", TReadErrorKind::InvalidPropertyValue,
         "Error reading S.Items[0].Width: Invalid property value"},
        {"  Items = <\r\n    item\r\n    end\r\n    item\r\n      SubItems = <\r\n        item\r\n        end\r\n"
         "        item\r\n          Bogus = 1\r\n        end>\r\n    end>\r\n",
         TReadErrorKind::UnknownProperty, "Error reading S.Items[1].SubItems[1].Bogus: Property Bogus does not exist"},
        {"  Items = <\r\n    item\r\n    end\r\n    item\r\n      SubItems = <\r\n        item\r\n        end>\r\n"
         "      Width = 'w'\r\n    end>\r\n",
         TReadErrorKind::InvalidPropertyValue, "Error reading S.Items[1].Width: Invalid property value"},
        {"  Lines = 'x'\r\n", TReadErrorKind::InvalidPropertyValue, nullptr},
        {"  Blob = 12\r\n", TReadErrorKind::InvalidPropertyValue, nullptr},
        {"  Buddy = NoSuchComponent\r\n", TReadErrorKind::UnresolvedReference,
         "Error reading S.Buddy: Unresolved reference to NoSuchComponent"},
        {"  object C1: TNoSuchClass\r\n  end\r\n", TReadErrorKind::ClassNotFound, "Class TNoSuchClass not found"},
        {"  object C1: TSampleChild\r\n  end\r\n  object c1: TSampleChild\r\n  end\r\n", TReadErrorKind::DuplicateName,
         "A component named c1 already exists"},
    };
    for (const auto& C : Cases) {
        // Conversion stays outside the try block: these texts are well formed, and a parser error
        // here must fail the test and not pass for a read error.
        const QByteArray Binary = ObjectTextToBinary(Sample(QString::fromUtf8(C.Body)));
        TStreamSample S;
        try {
            ReadComponent(Binary, &S);
            ADD_FAILURE() << "no error for " << C.Body;
        } catch (const EReadError& E) {
            EXPECT_EQ(int(E.Kind()), int(C.Kind)) << C.Body << E.what();
            // These errors leave the stream itself intact, so a handler could skip the failing
            // part and go on.
            EXPECT_TRUE(E.IsRecoverable());
            EXPECT_GE(E.Offset, 0);
            if (C.Message) {
                EXPECT_EQ(E.Message().toStdString(), C.Message);
            }
        }
    }
}

TEST(BinaryReader, HandlerSkipsFailingPartsAndReadingGoesOn)
{
    RegisterSampleClasses();
    // Five parts fail here: an unknown list property, an unknown enum name, an unknown item
    // property, an unknown class with a child inside, and a reference to a missing component.
    // Valid values stand after them, to show that the reader resumes at the right byte.
    const QString Text = Sample(QStringLiteral(
        "  Bogus = (\r\n    1\r\n    'two')\r\n"
        "  Caption = 'kept'\r\n"
        "  Color = scPurple\r\n"
        "  Items = <\r\n    item\r\n      Nope = 1\r\n      Width = 7\r\n    end>\r\n"
        "  object C1: TSampleChild\r\n    Caption = 'first'\r\n  end\r\n"
        "  object C2: TNoSuchClass\r\n    Whatever = 1\r\n    object C3: TSampleChild\r\n    end\r\n  end\r\n"
        "  object C4: TSampleChild\r\n    Link = Missing\r\n    Left = 4\r\n  end\r\n"));
    TStreamSample S;
    QList<EReadError> Errors;
    ReadComponent(ObjectTextToBinary(Text), &S, nullptr, [&Errors](const EReadError& E) {
        Errors.append(E);
        // Returning true tells the reader to skip the failing part and continue.
        return true;
    });
    // The entries below are read by index, so a wrong count has to end the test here.
    ASSERT_EQ(Errors.size(), 5);
    EXPECT_EQ(Errors[0].PropertyName, QStringLiteral("Bogus"));
    EXPECT_EQ(Errors[1].PropertyName, QStringLiteral("Color"));
    EXPECT_EQ(Errors[2].PropertyName, QStringLiteral("Items[0].Nope"));
    EXPECT_EQ(Errors[3].ClassName, QStringLiteral("TNoSuchClass"));
    EXPECT_EQ(Errors[3].ComponentName, QStringLiteral("C2"));
    EXPECT_EQ(Errors[4].ReferenceName, QStringLiteral("Missing"));
    EXPECT_EQ(Errors[4].ComponentName, QStringLiteral("C4"));

    EXPECT_EQ(S.Caption(), QStringLiteral("kept"));
    // The rejected value leaves Color as it was before the read.
    EXPECT_EQ(S.Color(), scRed);
    // Width follows the unknown Nope in the same item, so skipping covers one property and not the
    // whole item.
    EXPECT_EQ(S.Items()->ItemsAs<TSampleItem>(0)->Width(), 7);
    ASSERT_EQ(S.ComponentCount(), 3);  // Sub, C1, C4
    EXPECT_EQ(qobject_cast<TSampleChild*>(S.FindComponent(QStringLiteral("C1")))->Caption(), QStringLiteral("first"));
    // Left follows the unresolved Link, and C4 itself follows the skipped C2; both are still read.
    EXPECT_EQ(qobject_cast<TSampleChild*>(S.FindComponent(QStringLiteral("C4")))->Left(), 4);
    // C3 is a child of the component whose class is unknown, so it is skipped together with its
    // parent, although its own class is registered.
    EXPECT_EQ(S.FindComponent(QStringLiteral("C3")), nullptr);
}

TEST(BinaryReader, FailedReadFreesWhatItCreated)
{
    RegisterSampleClasses();
    TKMComponent Owner;
    const QByteArray Binary = ObjectTextToBinary(QStringLiteral(
        "object S: TStreamSample\r\n  object C1: TSampleChild\r\n    Bogus = 1\r\n  end\r\nend\r\n"));
    // With no target given, the reader creates the root under Owner. The unknown property in C1
    // then ends the read, as there is no handler.
    EXPECT_THROW(ReadComponent(Binary, nullptr, &Owner), EReadError);
    // Neither the root nor a part of it may stay behind in the owner after the exception.
    EXPECT_EQ(Owner.ComponentCount(), 0);
    // Also when the error comes after the whole image was read: a reference that names nothing.
    EXPECT_THROW(ReadComponent(ObjectTextToBinary(Sample(QStringLiteral("  Buddy = Nowhere\r\n"))), nullptr, &Owner),
                 EReadError);
    EXPECT_EQ(Owner.ComponentCount(), 0);
    // Reading into a given component keeps it, with what was read before the error.
    TStreamSample S;
    EXPECT_THROW(ReadComponent(Binary, &S), EReadError);
    // The root's name comes before its children in the stream, so it had been set when C1 failed.
    EXPECT_EQ(S.Name(), QStringLiteral("S"));
    // C1 was created by the failed read, so it is removed even though the given root stays.
    EXPECT_EQ(S.FindComponent(QStringLiteral("C1")), nullptr);
    // The loading state has to be cleared on the error path too, or the component would look as if
    // it were still being read.
    EXPECT_FALSE(S.ComponentState().testFlag(csLoading));
}

TEST(BinaryReader, ReferencesOutsideTheTreeGoThroughTheFinder)
{
    RegisterSampleClasses();
    // Belongs to no tree that the reader knows, so the reference can be resolved through the
    // callback alone.
    TSampleChild Elsewhere;
    Elsewhere.SetName(QStringLiteral("Elsewhere"));
    TReader R(ObjectTextToBinary(Sample(QStringLiteral("  Buddy = Other.Elsewhere\r\n"))));
    // The callback gets the full dotted name from the stream. It must be set before
    // ReadRootComponent, during which the reference is resolved.
    R.OnFindComponent = [&](const QString& Name) {
        return Name == QStringLiteral("Other.Elsewhere") ? &Elsewhere : nullptr;
    };
    TStreamSample S;
    R.ReadRootComponent(&S);
    EXPECT_EQ(S.Buddy(), &Elsewhere);
}

TEST(BinaryReader, ReadsImagesOneAfterAnotherFromADevice)
{
    RegisterSampleClasses();
    TSampleChild A, B;
    A.SetName(QStringLiteral("A"));
    A.SetCaption(QStringLiteral("first"));
    B.SetName(QStringLiteral("B"));
    B.SetLeft(-2);

    QTemporaryFile File;
    ASSERT_TRUE(File.open());
    WriteComponentImage(File, &A);
    // Marks the end of the first image, to compare with where the reader stops.
    const qint64 Second = File.pos();
    WriteComponentImage(File, &B);
    File.write("tail");
    File.seek(0);
    TKMComponent Owner;
    auto* RA = qobject_cast<TSampleChild*>(ReadComponentImage(File, nullptr, &Owner));
    // The reader must leave the device exactly behind its own image. Reading ahead would make the
    // second image start at the wrong byte.
    EXPECT_EQ(File.pos(), Second);
    auto* RB = qobject_cast<TSampleChild*>(ReadComponentImage(File, nullptr, &Owner));
    EXPECT_EQ(File.read(4), QByteArray("tail"));
    // Both casts give null when nothing of that class came back, and the checks below dereference
    // the results.
    ASSERT_TRUE(RA && RB);
    EXPECT_EQ(RA->Caption(), QStringLiteral("first"));
    EXPECT_EQ(RB->Left(), -2);
    EXPECT_EQ(RB->Owner(), &Owner);

    // With signature, from a buffer with other data before it.
    QBuffer Buffer;
    Buffer.open(QIODevice::ReadWrite);
    Buffer.write("head");
    WriteComponent(Buffer, &A);
    Buffer.write("!");
    // Skips the four bytes of "head"; the component is read from the current position, not from
    // the start of the buffer.
    Buffer.seek(4);
    TSampleChild Into;
    ReadComponent(Buffer, &Into);
    EXPECT_EQ(Into.Caption(), QStringLiteral("first"));
    EXPECT_EQ(Buffer.read(1), QByteArray("!"));
}

TEST(BinaryReader, PrefixFlagsAreReadAndKept)
{
    RegisterSampleClasses();
    // An inherited child with a position: the reader finds the existing child of that name.
    const QString Text = QStringLiteral(
        "object S: TStreamSample\r\n  inherited C1: TSampleChild [2]\r\n    Left = 5\r\n  end\r\n"
        "  inline C2: TSampleChild\r\n  end\r\nend\r\n");
    const QByteArray Binary = ObjectTextToBinary(Text);
    // F3 marks a child that is inherited and has a position. The position follows as an ordinary
    // integer value, 02 02 for 2, and after it the class name with its length of 12 (0C).
    EXPECT_TRUE(Binary.contains(QByteArray("\xF3\x02\x02\x0CTSampleChild\x02" "C1", 18)));
    // The literal is split before "C2" because C and 2 are hex digits and would otherwise become
    // part of the \x02 escape.
    EXPECT_TRUE(Binary.contains(QByteArray("\xF4\x0CTSampleChild\x02" "C2", 17)));
    EXPECT_EQ(ObjectBinaryToText(Binary), Text);

    TStreamSample S;
    // The child has to exist in S under this name before reading, since an inherited entry refers
    // to a component that is already there.
    auto* Existing = new TSampleChild(&S);
    Existing->SetName(QStringLiteral("C1"));
    ReadComponent(Binary, &S);
    EXPECT_EQ(Existing->Left(), 5);
    // A second C1 would make this 4, so the count shows that the existing child was used.
    EXPECT_EQ(S.ComponentCount(), 3);  // Sub, C1, C2
}

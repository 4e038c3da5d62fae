// The text form: its exact layout, string and float syntax, the parser's errors with line
// numbers, and component text helpers.
#include "kmComponentStreams.h"
#include "kmStreamSample.h"
#include "kmStreamText.h"
#include "kmRtlCodecs.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QLocale>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// The line "  Caption = ..." (up to the next property) that the text form gives for Value.
QString CaptionText(const QString& Value)
{
    // Works because LongText, Hint, Lines, Data and Font of a new sample write nothing, which puts
    // the Items line straight after Caption. A property added between the two that writes its
    // initial value would end up in the result.
    TStreamSample S;
    S.SetName(QStringLiteral("S"));
    S.SetCaption(Value);
    const QString Text = ComponentToDfmText(&S);
    const qsizetype From = Text.indexOf(QLatin1String("  Caption = "));
    const qsizetype To = Text.indexOf(QLatin1String("\r\n  Items = "));
    // The text keeps its two leading blanks and loses its line end. A missing marker gives a null
    // string, which fails the caller's comparison.
    return From < 0 || To < 0 ? QString() : Text.mid(From, To - From);
}

} // namespace

// Takes one text down two paths. ObjectTextToBinary and ObjectBinaryToText work on the text alone
// and must return it unchanged; the component path goes through TStreamSample, which drops details
// it does not hold, so the expected text is adjusted before comparing.
TEST(TextForm, LayoutOfEveryConstruct)
{
    RegisterSampleClasses();
    // Unnamed root, strings with quotes, codes and line splitting, a long list entry (which
    // starts on a line of its own after a blank one), binary data wrapped at 32 bytes,
    // collections nested and empty, sets, lists, nested objects.
    const QString Text = QString::fromUtf8(
        "object TStreamSample\r\n"
        "  Int8Value = -128\r\n"
        "  Int16Value = 32767\r\n"
        "  Flag = True\r\n"
        "  Style = [ssBold, ssItalic]\r\n"
        "  Caption = 'it''s'#13#10'ok'#0\r\n"
        "  LongText = \r\n"
        "    '0123456789012345678901234567890123456789012345678901234567890123' +\r\n"
        "    '456789'#228#246'01234567890123456789012345678901234567890123456789012345' +\r\n"
        "    #9'end'\r\n"
        "  Lines.Strings = (\r\n"
        "    'short'\r\n"
        "    \r\n"
        "      'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' +\r\n"
        "      'B'\r\n"
        "    '')\r\n"
        "  Data = {\r\n"
        "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n"
        "    2021222324252627}\r\n"
        "  Items = <\r\n"
        "    item\r\n"
        "      Caption = 'a'\r\n"
        "      Width = 0\r\n"
        "      SubItems = <\r\n"
        "        item\r\n"
        "          Text = 'b'\r\n"
        "        end\r\n"
        "        item\r\n"
        "        end>\r\n"
        "    end\r\n"
        "    item [3]\r\n"
        "      Width = 0\r\n"
        "      SubItems = <>\r\n"
        "    end>\r\n"
        "  EmptyItems = <>\r\n"
        "  Mixed = (\r\n"
        "    1\r\n"
        "    (\r\n"
        "      two\r\n"
        "      ())\r\n"
        "    'x')\r\n"
        "  Blob = {}\r\n"
        "  object Child1: TSampleChild\r\n"
        "    Left = 1\r\n"
        "    object Inner: TSampleChild\r\n"
        "    end\r\n"
        "  end\r\n"
        "end\r\n");
    const QByteArray Binary = ObjectTextToBinary(Text);
    EXPECT_EQ(ObjectBinaryToText(Binary).toStdString(), Text.toStdString());
    // The same text comes back from the component read from it.
    std::unique_ptr<TKMComponent> C(DfmTextToComponent(Text));
    auto* S = qobject_cast<TStreamSample*>(C.get());
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->Caption(), QStringLiteral("it's\r\nok") + QChar(u'\0'));
    // Two lines of 64 characters, then #9 and 'end'. The second line is made of 6 digits, two
    // codes and 56 digits.
    EXPECT_EQ(S->LongText().size(), 64 + 64 + 4);
    EXPECT_EQ(S->Lines().size(), 3);
    EXPECT_EQ(S->Data().size(), 40);
    S->Blob.clear();  // an empty binary value is not written again
    QString Expected = Text;
    Expected.remove(QStringLiteral("  Blob = {}\r\n"));
    // The index in "item [3]" survives the plain conversion but has no place in the collection,
    // which writes its items without one.
    Expected.replace(QStringLiteral("    item [3]\r\n"), QStringLiteral("    item\r\n"));
    EXPECT_EQ(ComponentToDfmText(S).toStdString(), Expected.toStdString());
}

// Each value is checked in both directions: its text has to match the table, and that text, put
// into an object with this one property, has to read back to the value.
TEST(TextForm, StringsAreQuotedEscapedAndSplit)
{
    // The limit is 64 characters a line. Exactly 64 stay behind the equals sign; with 65 the value
    // starts on a line of its own. In the last case 63 letters and the first #10 fill the line,
    // and the second #10 moves to the next.
    const struct {
        QString Value;
        const char* Text;
    } Cases[] = {
        {QStringLiteral("plain"), "  Caption = 'plain'"},
        {QStringLiteral("'"), "  Caption = ''''"},
        {QStringLiteral("a\tb"), "  Caption = 'a'#9'b'"},
        {QStringLiteral("\r\n"), "  Caption = #13#10"},
        {QStringLiteral("é€"), "  Caption = #233#8364"},
        {QStringLiteral("~") + QChar(0x7F), "  Caption = '~'#127"},
        {QString(QChar(0xDC00)), "  Caption = #56320"},
        {QString(64, QLatin1Char('x')), "  Caption = 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"},
        {QString(64, QLatin1Char('x')) + QStringLiteral("y"),
         "  Caption = \r\n    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' +\r\n    'y'"},
        // A code counts as one character of the line.
        {QString(63, QLatin1Char('x')) + QStringLiteral("\n\n"),
         "  Caption = \r\n    'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'#10 +\r\n    #10"},
    };
    for (const auto& C : Cases) {
        const QString Text = CaptionText(C.Value);
        EXPECT_EQ(Text.toStdString(), C.Text);
        TStreamSample Back;
        DfmTextToComponent(QStringLiteral("object S: TStreamSample\r\n") + Text + QStringLiteral("\r\nend\r\n"), &Back);
        EXPECT_EQ(Back.Caption(), C.Value) << C.Text;
    }
}

TEST(TextForm, FloatsUseShortestExactDigits)
{
    // Plain notation has at least 18 decimals and ends at 18 integer digits: 123456789012345678 is
    // written out, 1e18 becomes "1E18". At the small end 0.00001 is still plain and 1.5e-6 has an
    // exponent.
    const struct {
        long double Value;
        const char* Text;
    } Extended[] = {
        {0, "0.000000000000000000"},
        {1.5L, "1.500000000000000000"},
        {-2.25L, "-2.250000000000000000"},
        {0.1L, "0.100000000000000000"},
        {0.1, "0.10000000000000000555"},  // a double widened: every digit needed to read it back
        {123456789012345678.0L, "123456789012345678.000000000000000000"},
        {1e18L, "1E18"},
        {0.00001L, "0.000010000000000000"},
        {1.5e-6L, "1.5E-6"},
        {-1e-300L, "-1E-300"},
    };
    for (const auto& C : Extended)
        EXPECT_EQ(ExtendedToText(C.Value).toStdString(), C.Text);
    // Doubles and singles get no padding zeros. A double stays plain with 15 integer digits; 1e15
    // has 16 and takes the exponent.
    EXPECT_EQ(DoubleToText(0.1).toStdString(), "0.1");
    EXPECT_EQ(DoubleToText(45000.5).toStdString(), "45000.5");
    EXPECT_EQ(DoubleToText(1e15).toStdString(), "1E15");
    EXPECT_EQ(DoubleToText(123456789012345.0).toStdString(), "123456789012345");
    EXPECT_EQ(SingleToText(0.1f).toStdString(), "0.1");
    EXPECT_EQ(SingleToText(-3.0f).toStdString(), "-3");

    // Each text reads back to the same bits, also under a comma-decimal locale.
    const QByteArray OldLocale = setlocale(LC_ALL, nullptr);
    // OldLocale holds a copy because this call may overwrite the buffer that setlocale returned.
    // If the locale is not installed the call changes nothing, and the checks run under the locale
    // set before.
    setlocale(LC_ALL, "de_DE.UTF-8");
    // A default-constructed QLocale is the current default, so this has to come before setDefault.
    const QLocale OldDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The suffix picks the value type: s single, d date, c currency, f double, none extended.
    // 1E-4000 lies below the range of a double, and 2.5E-310 is a denormal double, so a detour
    // through a narrower type would change them.
    const QString Text = QStringLiteral(
        "object S: TStreamSample\r\n  Ratio = 0.10000000000000000555\r\n  Scale = 0.1s\r\n"
        "  Created = 45000.5d\r\n  Price = -15000c\r\n  ExtendedValue = 1E-4000\r\n"
        "  DoubleValue = 2.5E-310f\r\nend\r\n");
    TStreamSample S;
    DfmTextToComponent(Text, &S);
    EXPECT_EQ(S.Ratio(), 0.1);
    EXPECT_EQ(S.Scale(), 0.1f);
    EXPECT_EQ(S.Created(), 45000.5);
    // The number before c is the stored integer, in ten-thousandths: -15000c is -1.5.
    EXPECT_EQ(S.Price(), -15000);
    EXPECT_EQ(S.ExtendedValue, 1e-4000L);
    EXPECT_EQ(S.DoubleValue, 2.5e-310);
    EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(Text)), Text);
    EXPECT_EQ(ExtendedToText(-2.25L).toStdString(), "-2.250000000000000000");
    // The checks above are EXPECTs, which go on after a failure; an ASSERT would return with the
    // German locale still set for later tests.
    QLocale::setDefault(OldDefault);
    setlocale(LC_ALL, OldLocale.constData());
}

TEST(TextForm, ParserAcceptsOtherWritersLayouts)
{
    RegisterSampleClasses();
    // Lower-case keywords, blanks and line breaks anywhere, hexadecimal numbers and codes,
    // exponent floats with padded exponents, strings joined over lines, "}" and ")" on lines
    // of their own, LF line ends.
    const QString Text = QStringLiteral(
        "OBJECT S : TStreamSample\n"
        "  int8value=$7F\n"
        "  Int16Value = -$10\n"
        "  Ratio =  1.50000000000000000000E+0000\n"
        "  Caption = 'a'#$41 +\n   'b'+'c'\n"
        "  Data = {\n    0A 0b\n  }\n"
        "  Lines.Strings = (\n    'x'\n  )\n"
        "  Font.Style = [ ssBold ,ssItalic ]\n"
        "  Items = <  \n    ITEM\n      Width = 1\n    END>\n"
        "END\n");
    TStreamSample S;
    DfmTextToComponent(Text, &S);
    // $7F is 127 and -$10 is -16; the property name matched although it was written in lower case.
    EXPECT_EQ(S.Int8Value(), 127);
    EXPECT_EQ(S.Int16Value(), -16);
    EXPECT_EQ(S.Ratio(), 1.5);
    EXPECT_EQ(S.Caption(), QStringLiteral("aAbc"));
    EXPECT_EQ(S.Data(), QByteArray("\x0A\x0B"));
    EXPECT_EQ(S.Lines(), QStringList{QStringLiteral("x")});
    EXPECT_EQ(S.Font()->Style(), ssBold | ssItalic);
    EXPECT_EQ(S.Items()->ItemsAs<TSampleItem>(0)->Width(), 1);
}

// Runs the text conversion alone, with no component, so the sample's classes need not be
// registered.
TEST(TextForm, SyntaxErrorsGiveTheLine)
{
    const struct {
        const char* Text;
        const char* Message;
    } Cases[] = {
        {"objekt S: TStreamSample\r\nend\r\n", "'object' expected on line 1"},
        {"object S: TStreamSample\r\n  Caption = 'open\r\nend\r\n", "Unterminated string on line 2"},
        {"object S: TStreamSample\r\n  Caption 'x'\r\nend\r\n", "'=' expected on line 2"},
        {"object S: TStreamSample\r\n  Flag = True\r\n  = 1\r\nend\r\n", "Identifier expected on line 3"},
        {"object S: TStreamSample\r\n\r\n  Data = {\r\n    0A0\r\n  }\r\nend\r\n", "Invalid binary value on line 5"},
        {"object S: TStreamSample\r\n  Data = {\r\n    0G\r\n  }\r\nend\r\n", "Invalid binary value on line 3"},
        {"object S: TStreamSample\r\n  Int64Value = 9223372036854775808\r\nend\r\n",
         "Number out of range: 9223372036854775808 on line 2"},
        {"object S: TStreamSample\r\n  Caption = #1114112\r\nend\r\n", "Invalid character code on line 2"},
        {"object S: TStreamSample\r\n  Caption = 'a' +\r\n  Flag = True\r\nend\r\n", "String expected on line 3"},
        {"object S: TStreamSample\r\n  Style = [a b]\r\nend\r\n", "',' expected on line 2"},
        {"object S: TStreamSample\r\n  Items = <\r\n    thing\r\n  >\r\nend\r\n", "'item' expected on line 3"},
        {"object S: TStreamSample\r\n  Lines.Strings = (\r\n    'x'\r\n", "')' expected on line 4"},
        {"object S: TStreamSample\r\n  Flag = True\r\n", "'end' expected on line 3"},
        {"object S: TStreamSample\r\n  Flag = ;\r\nend\r\n", "Invalid property value on line 2"},
        {"object S: TStreamSample\r\n  Mixed = (\r\n    1\r\n    Null\r\n    2)\r\nend\r\n",
         "Null cannot stand in a list on line 4"},
    };
    // 256 characters are one more than the 255 that a name's length byte can count. The text is
    // built at run time, so it stands outside the table.
    const std::string LongName = "object S: TStreamSample\r\n  " + std::string(256, 'N') + " = 1\r\nend\r\n";
    try {
        ObjectTextToBinary(QString::fromStdString(LongName));
        ADD_FAILURE() << "no error for a long name";
    } catch (const EParserError& E) {
        EXPECT_EQ(E.Message().toStdString(), "Identifier too long on line 2");
    }
    for (const auto& C : Cases) {
        try {
            ObjectTextToBinary(QString::fromUtf8(C.Text));
            ADD_FAILURE() << "no error for " << C.Text;
        } catch (const EParserError& E) {
            EXPECT_EQ(E.Message().toStdString(), C.Message);
        }
    }
}

// These texts parse, so the error comes from reading the components, and it must still name the
// line of the text that caused it.
TEST(TextForm, ReadErrorsOfComponentTextGiveTheLine)
{
    RegisterSampleClasses();
    TStreamSample S;
    try {
        DfmTextToComponent(QStringLiteral("object S: TStreamSample\r\n  Flag = True\r\n  Items = <\r\n    item\r\n"
                                          "      Width = 1\r\n      Wide = 2\r\n    end>\r\nend\r\n"),
                           &S);
        FAIL() << "no error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Error reading S.Items[0].Wide: Property Wide does not exist on line 6"));
    }
    try {
        DfmTextToComponent(QStringLiteral("object S: TStreamSample\r\n  object C: TMissing\r\n  end\r\nend\r\n"), &S);
        FAIL() << "no error";
    } catch (const EClassNotFound& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Class TMissing not found on line 2"));
    }
    // A class that is not registered, with nothing to read into.
    EXPECT_THROW(DfmTextToComponent(QStringLiteral("object X: TNotRegistered\r\nend\r\n")), EClassNotFound);
}

TEST(TextForm, ComponentTextCreatesTheStreamedClass)
{
    RegisterSampleClasses();
    TKMComponent Owner;
    // Owner owns the result, so there is no unique_ptr here as in the tests that pass no owner.
    TKMComponent* C = DfmTextToComponent(QStringLiteral("object Label7: TSampleChild\r\n  Caption = 'x'\r\nend\r\n"),
                                         nullptr, &Owner);
    auto* Child = qobject_cast<TSampleChild*>(C);
    ASSERT_NE(Child, nullptr);
    EXPECT_EQ(Child->Owner(), &Owner);
    EXPECT_EQ(Child->Name(), QStringLiteral("Label7"));
    EXPECT_EQ(ComponentToDfmText(Child), QStringLiteral("object Label7: TSampleChild\r\n  Caption = 'x'\r\nend\r\n"));
    // The owner already holds that name.
    try {
        // label7 differs from Label7 only in case, and the check for a name already taken ignores
        // that.
        DfmTextToComponent(QStringLiteral("object label7: TSampleChild\r\nend\r\n"), nullptr, &Owner);
        FAIL() << "no error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Kind(), TReadErrorKind::DuplicateName);
        EXPECT_EQ(E.Message(), QStringLiteral("A component named label7 already exists on line 1"));
    }
    EXPECT_EQ(Owner.ComponentCount(), 1);
}

TEST(TextForm, DeviceConversionsReadByteOrderMarksAndKeepPositions)
{
    RegisterSampleClasses();
    TSampleChild C;
    C.SetName(QStringLiteral("C"));
    C.SetCaption(QStringLiteral("Köln"));
    const QByteArray Binary = WriteComponent(&C);
    const QString Text = ObjectBinaryToText(Binary);

    QBuffer In;
    // The two bytes before the component and the four after it show that the conversion starts at
    // the current position and stops right behind the component's end.
    In.setData(QByteArray("xx") + Binary + QByteArray("rest"));
    In.open(QIODevice::ReadOnly);
    In.seek(2);
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    ObjectBinaryToText(In, Out);
    EXPECT_EQ(Out.data(), Text.toUtf8());
    EXPECT_EQ(In.read(4), QByteArray("rest"));

    for (QStringConverter::Encoding Enc : {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        // The mark is what tells the reader which encoding follows; the binary must be the same
        // for all three.
        QStringEncoder Encoder(Enc, QStringEncoder::Flag::WriteBom);
        QBuffer TextIn;
        TextIn.setData(Encoder.encode(Text));
        TextIn.open(QIODevice::ReadOnly);
        QBuffer BinOut;
        BinOut.open(QIODevice::WriteOnly);
        ObjectTextToBinary(TextIn, BinOut);
        EXPECT_EQ(BinOut.data(), Binary) << int(Enc);
    }
}

// A text that begins with U+FEFF keeps it across the binary form and back, whatever string type
// holds it: the character is text, not a byte-order mark.
TEST(StreamText, ZeroWidthNoBreakSpaceKeptAtTheStartOfStrings)
{
    // The values put U+FEFF before ASCII, alone, at the end, before accented letters and twice in
    // a row; dropping one as a mark would shorten any of them.
    const QString Values[] = {QStringLiteral("\uFEFFOr"), QStringLiteral("\uFEFF"), QStringLiteral("a\uFEFF"),
                              QStringLiteral("\uFEFF\u00E9t\u00E9"), QStringLiteral("\uFEFF\uFEFFx")};
    for (const QString& V : Values) {
        SCOPED_TRACE(V.toStdString());
        TStreamSample S;
        S.SetCaption(V);
        const QByteArray Binary = WriteComponent(&S);
        TStreamSample Back;
        // Three routes are checked: binary to component, binary to text and back, and text to
        // component, so a failure shows which one lost the character.
        ReadComponent(Binary, &Back);
        EXPECT_EQ(Back.Caption(), V);
        const QString Text = ObjectBinaryToText(Binary);
        EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(Text)), Text);
        TStreamSample FromText;
        DfmTextToComponent(Text, &FromText);
        EXPECT_EQ(FromText.Caption(), V) << Text.toStdString();
    }
    // As a file holds it: the UTF-8 bytes of the string begin with EF BB BF.
    const QByteArray Utf8Binary =
        ObjectTextToBinary(QStringLiteral("object S: TStreamSample\r\n  Caption = #65279'Or'\r\nend\r\n"));
    // Either string form may be chosen: EF BB BF is the character in UTF-8, FF FE in little-endian
    // UTF-16. The second literal ends in a zero byte and needs its length.
    EXPECT_TRUE(Utf8Binary.contains(QByteArray("\xEF\xBB\xBFOr")) || Utf8Binary.contains(QByteArray("\xFF\xFEO\0", 4)));
    TStreamSample Read;
    DfmTextToComponent(ObjectBinaryToText(Utf8Binary), &Read);
    EXPECT_EQ(Read.Caption(), QStringLiteral("\uFEFFOr"));
}

namespace {

// The ten bytes of an extended value: the 64-bit mantissa with its integer bit, then the sign
// and the 15-bit exponent, little-endian.
QByteArray ExtendedBytes(quint64 Mantissa, quint16 SignExp)
{
    // Least significant byte first. For 1.5 the mantissa C000000000000000 and exponent 3FFF give
    // seven zero bytes, then C0 FF 3F.
    QByteArray B(10, '\0');
    for (int I = 0; I < 8; ++I)
        B[I] = char((Mantissa >> (8 * I)) & 0xFF);
    B[8] = char(SignExp & 0xFF);
    B[9] = char(SignExp >> 8);
    return B;
}

} // namespace

// Patches raw bytes into a finished stream and compares the bytes after a trip through text.
// Comparing bytes tells negative zero from zero, which are equal as numbers, and works for NaN,
// which is unequal to itself.
TEST(TextForm, EveryExtendedValueTheWriterWritesReadsBack)
{
    // A stream with one extended property whose ten bytes are replaced by each case.
    TStreamSample Sample;
    Sample.SetName(QStringLiteral("S"));
    Sample.ExtendedValue = 1.5L;
    const QByteArray Template = WriteComponent(&Sample);
    const QByteArray Marker = ExtendedBytes(0xC000000000000000ULL, 0x3FFF);
    const qsizetype At = Template.indexOf(Marker);
    // The marker has to occur exactly once. Otherwise the replacement below could hit bytes that
    // are not the value.
    ASSERT_GE(At, 0);
    ASSERT_EQ(Template.indexOf(Marker, At + 1), -1);

    // SignExp has the sign in its top bit and the exponent with a bias of 0x3FFF below it. One
    // third is 0xAAAAAAAAAAAAAAAB with 0x3FFD, that is 1.333... times 2 to the power -2. Exponent
    // 0 is for denormals and zero, 0x7FFF for infinities and NaN.
    const struct {
        const char* Name;
        quint64 Mantissa;
        quint16 SignExp;
    } Cases[] = {
        {"smallest denormal", 1, 0},
        {"negative smallest denormal", 1, 0x8000},
        {"largest denormal", 0x7FFFFFFFFFFFFFFFULL, 0},
        {"denormal with scattered bits", 0x0000000123456789ULL, 0},
        {"half of the smallest normal, negative", 0x4000000000000000ULL, 0x8000},
        {"smallest normal", 0x8000000000000000ULL, 1},
        {"just above the smallest normal", 0x8000000000000001ULL, 1},
        {"largest value", 0xFFFFFFFFFFFFFFFFULL, 0x7FFE},
        {"negative largest value", 0xFFFFFFFFFFFFFFFFULL, 0xFFFE},
        {"smallest double denormal widened", 0x8000000000000000ULL, 0x3FFF - 1074},
        {"largest double", 0xFFFFFFFFFFFFF800ULL, 0x3FFF + 1023},
        {"one", 0x8000000000000000ULL, 0x3FFF},
        {"one third", 0xAAAAAAAAAAAAAAABULL, 0x3FFD},
        {"negative zero", 0, 0x8000},
        {"infinity", 0x8000000000000000ULL, 0x7FFF},
        {"negative infinity", 0x8000000000000000ULL, 0xFFFF},
        {"quiet NaN", 0xC000000000000000ULL, 0x7FFF},
    };
    // The reading must not depend on the process locale's decimal separator.
    const QByteArray OldLocale = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, "de_DE.UTF-8");
    for (const auto& C : Cases) {
        QByteArray Binary = Template;
        Binary.replace(At, 10, ExtendedBytes(C.Mantissa, C.SignExp));
        const QString Text = ObjectBinaryToText(Binary);
        QByteArray Back;
        try {
            Back = ObjectTextToBinary(Text);
        } catch (const std::exception& E) {
            ADD_FAILURE() << C.Name << ": " << Text.toStdString() << ": " << E.what();
            // Going on instead of returning also lets the locale be restored after the loop.
            continue;
        }
        EXPECT_EQ(Back.toHex().toStdString(), Binary.toHex().toStdString()) << C.Name << ": " << Text.toStdString();
    }
    setlocale(LC_ALL, OldLocale.constData());

    // The smallest denormal as written by other writers, and values below it or beyond the range.
    const auto ExtendedOf = [](const QString& Value) {
        TStreamSample S;
        DfmTextToComponent(QStringLiteral("object S: TStreamSample\r\n  ExtendedValue = %1\r\nend\r\n").arg(Value), &S);
        return S.ExtendedValue;
    };
    // The smallest denormal is 2^-16445, about 3.6E-4951. 4E-4951 is nearer to it than to twice
    // that and rounds to it, while 1E-5000 is less than half of it and becomes 0. Overflow is an
    // error instead of an infinity.
    EXPECT_EQ(ExtendedOf(QStringLiteral("3.6451995318824746025E-4951")), std::ldexp(1.0L, -16445));
    EXPECT_EQ(ExtendedOf(QStringLiteral("4E-4951")), std::ldexp(1.0L, -16445));
    EXPECT_EQ(ExtendedOf(QStringLiteral("-1.5E-4940")), -1.5e-4940L);
    EXPECT_EQ(ExtendedOf(QStringLiteral("1E-5000")), 0.0L);
    EXPECT_THROW(ExtendedOf(QStringLiteral("1E5000")), EParserError);
}

TEST(TextForm, TextThatIsNoUtf8ReadsInTheAnsiCodePage)
{
    // The cp1252 case rests on this code page; with another one the same bytes could give other
    // letters.
    ASSERT_EQ(AnsiCodePage(), 1252);
    const QString Text = QString::fromUtf8("object S: TStreamSample\r\n  Caption = 'Größe €5'\r\nend\r\n");
    // In cp1252 the ö is the single byte F6, which cannot occur in UTF-8, so these bytes fail as
    // UTF-8 and are read in the code page.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } Cases[] = {
        {"cp1252", EncodeCodePage(Text, 1252)},
        {"UTF-8", Text.toUtf8()},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + Text.toUtf8()},
    };
    for (const auto& C : Cases) {
        QBuffer In;
        In.setData(C.Bytes);
        In.open(QIODevice::ReadOnly);
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        ObjectTextToBinary(In, Out);
        TStreamSample S;
        ReadComponent(Out.data(), &S);
        EXPECT_EQ(S.Caption(), QString::fromUtf8("Größe €5")) << C.Name;
    }
}

// Names that the text form cannot hold (a NUL inside a property name, blanks, quotes, a leading
// digit or dot) make the conversion fail instead of writing a text that reads back as another
// stream; dotted property paths and letters beyond ASCII stay names.
TEST(StreamText, NamesTheTextFormCannotHoldAreRefused)
{
    // Builds a minimal stream by hand: signature, class name, object name, one property with the
    // value 5, then one zero that ends the properties and one that ends the children. Each name
    // follows a length byte, so it must stay under 256 bytes. The conversions to and from text
    // consult no class, so it does not matter that TStreamSample has no property Left.
    auto Stream = [](const QByteArray& ClassName, const QByteArray& ObjectName, const QByteArray& Property) {
        QByteArray B("TPF0");
        B += char(ClassName.size()) + ClassName + char(ObjectName.size()) + ObjectName;
        B += char(Property.size()) + Property + QByteArray("\x02\x05", 2); // Int8 5
        B += QByteArray("\x00\x00", 2);
        return B;
    };
    struct Case {
        QByteArray ClassName, ObjectName, Property;
        bool Valid;
    };
    // A dot is accepted inside a property name, but not at its ends and not in a class or object
    // name. The object name may be empty, the property name may not. The name with NULs is given
    // its length, as a literal would end at the first NUL.
    const Case Cases[] = {
        {"TStreamSample", "S", "Left", true},
        {"TStreamSample", "", "Font.Size", true},
        {"TStreamSample", "S", QByteArray("\xC3\xA9t\xC3\xA9"), true},
        {"TStreamSample", "S", QByteArray("Lef\0\0\0", 6), false},
        {"TStreamSample", "S", "Le ft", false},
        {"TStreamSample", "S", "Left'", false},
        {"TStreamSample", "S", "1Left", false},
        {"TStreamSample", "S", ".Left", false},
        {"TStreamSample", "S", "Left.", false},
        {"TStreamSample", "S", "", false},
        {"TStream Sample", "S", "Left", false},
        {"Tqt.core.Sample", "S", "Left", false},
        {"TStreamSample", "S.T", "Left", false},
        {"TStreamSample", "S\r\nend", "Left", false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.ClassName.toStdString() + " " + C.ObjectName.toStdString() + " " + C.Property.toHex().toStdString());
        const QByteArray Binary = Stream(C.ClassName, C.ObjectName, C.Property);
        if (!C.Valid) {
            EXPECT_THROW(ObjectBinaryToText(Binary), EReadError);
            continue;
        }
        const QString Text = ObjectBinaryToText(Binary);
        EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(Text)), Text);
    }
    // The stream the fuzzer found: a property name with NULs among damaged page options.
    const QByteArray Found = QByteArray::fromHex(
        "5450463014546b6d5265706f7274506167654f7074696f6e730b506167654f7074696f6f730c4c65660000000000"
        "0000000000000000744d617267696e4d4d6c0f0000a0b40d52696768744d617267696e4d4d0f2f000060410b546f"
        "704d617267696e4d4d0f000060410e426f74746f6d4d617267696e4d4d0f000060410000");
    EXPECT_THROW(ObjectBinaryToText(Found), EReadError);
    // An identifier value with no characters, which the text form would write as nothing.
    const QByteArray EmptyIdent = QByteArray::fromHex(
        "5450463014546b6d5265706f7274506167654f7074696f6e730b506167654f7074696f6e730c4c6566744d617267"
        "696e4d4d0f000060410d52696768744d617267545046300700000000000000000000000000000000000000545361"
        "6d706c65015301641405000075efbbbf4f7200006f74746f6d4d617267696e4d4d0f000060410000");
    EXPECT_THROW(ObjectBinaryToText(EmptyIdent), EReadError);
}

// Infinite and undefined singles, dates and doubles are written with their type letter and read
// back as the same type and value.
TEST(StreamText, SpecialFloatsKeepTheirType)
{
    // The suffix s, d or f, or its absence, selects the type. Equal text after the round trip
    // shows that the letter, and with it the type, was kept; comparing texts also works for NaN,
    // which is unequal to itself.
    for (const char* Value : {"NANs", "INFs", "-INFs", "NANd", "-INFd", "INFf", "-INFf", "NAN", "-INF"}) {
        SCOPED_TRACE(Value);
        const QString Text = QStringLiteral("object S: TStreamSample\r\n  Left = %1\r\nend\r\n").arg(QLatin1String(Value));
        const QByteArray Binary = ObjectTextToBinary(Text);
        EXPECT_EQ(ObjectBinaryToText(Binary), Text);
    }
}

// Field type names, the SQL type names accepted for them, the hex helpers, the integer array
// insertion and the enumeration <-> identifier conversion.
#include "kmTypes_Fields.h"

#include <gtest/gtest.h>

#include <QMetaEnum>

namespace {

// A type name as it might be written outside the program, and the type it must lead to. The text
// also serves as the failure message.
struct TypeNameCase {
    const char* text;
    TFieldType expected;
};

// Texts as catalogs and mapping files write them.
const TypeNameCase TypeNameCases[] = {
    {"  VARCHAR2 \t", ftString},
    {"NVarChar", ftString},
    {"text", ftString},
    {"tinyint", ftSmallint},
    {"INT", ftInteger},
    {"double precision", ftFloat},
    {"Money", ftCurrency},
    {"bytea", ftVarBytes},
    {"bigserial", ftAutoInc},
    {"char", ftFixedChar},
    {"bigint", ftLargeint},
    {"clob", ftOraClob},
    {"yesno", ftBoolean},
    {"timestamp", ftTimeStamp},
    {"TIMESTAMP WITH TIME ZONE", ftTimeStamp},
    {"timestamp(6)", ftTimeStamp},
    {"TimeStampOffset", ftTimeStampOffset},
    {"timestampoffset(3)", ftTimeStamp},
    {"OraInterval", ftOraInterval},
    {"ADT (abstract)", ftUnknown},
    {"adt", ftADT},
    {"cursor", ftUnknown},
    {"double", ftUnknown},
    {"", ftUnknown},
    {"varchar(20)", ftUnknown},
};

TEST(FieldTypeNames, AcceptedSqlTypeNames)
{
    // Blanks around the name and letter case do not matter, but otherwise the whole name must
    // match: "varchar(20)" and a lone "double" are unknown. The exception is a text that begins
    // with "timestamp", which gives ftTimeStamp whatever follows. That is why "timestampoffset(3)"
    // ends there, while the exact "TimeStampOffset" has its own type.
    for (const auto& c : TypeNameCases)
        EXPECT_EQ(StrToFieldType(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(FieldTypeNames, NameRoundTripsForEveryMember)
{
    const QMetaEnum me = QMetaEnum::fromType<TFieldType>();
    // A member added to or removed from the enumeration fails here first, as a reminder that the
    // names and sets below need a look too.
    ASSERT_EQ(me.keyCount(), 52);
    for (int i = 0; i < me.keyCount(); ++i) {
        const auto t = static_cast<TFieldType>(me.value(i));
        // The loop index doubles as the expected ordinal, so the members must run from 0 without
        // gaps.
        ASSERT_EQ(me.value(i), i) << "ordinals are stored: members must stay in order";
        const QString name = FieldTypeToStr(t);
        ASSERT_FALSE(name.isEmpty()) << me.key(i);
        const TFieldType back = StrToFieldType(name);
        // These two names do not lead back. ftCursor is written as "Unknown", and ftADT as "ADT
        // (abstract)", which is not accepted when read; only the short "adt" is.
        if (t == ftCursor || t == ftADT) {
            EXPECT_EQ(back, ftUnknown) << me.key(i);
        } else {
            EXPECT_EQ(back, t) << me.key(i) << " named " << name.toStdString();
        }
    }
    EXPECT_EQ(FieldTypeToStr(ftCursor), QStringLiteral("Unknown"));
    EXPECT_EQ(FieldTypeToStr(ftADT), QStringLiteral("ADT (abstract)"));
    EXPECT_EQ(FieldTypeToStr(ftLargeint), QStringLiteral("LargeInt"));
    EXPECT_EQ(FieldTypeToStr(ftShortint), QStringLiteral("Shortint"));
}

TEST(FieldTypeNames, NumericAndBinarySets)
{
    const QMetaEnum me = QMetaEnum::fromType<TFieldType>();
    QStringList numeric, binary;
    // Going through every member and comparing the joined lists catches a type wrongly included as
    // well as one left out. ftAutoInc does not count as numeric, and ftFmtMemo does count as
    // binary.
    for (int i = 0; i < me.keyCount(); ++i) {
        const auto t = static_cast<TFieldType>(me.value(i));
        if (IsNumericFieldType(t))
            numeric << QString::fromLatin1(me.key(i));
        if (IsBinaryFieldType(t))
            binary << QString::fromLatin1(me.key(i));
    }
    EXPECT_EQ(numeric.join(u' '), QStringLiteral("ftSmallint ftInteger ftWord ftFloat ftCurrency "
                                                 "ftBCD ftLargeint ftFMTBcd ftLongWord ftShortint"));
    EXPECT_EQ(binary.join(u' '), QStringLiteral("ftBytes ftVarBytes ftBlob ftGraphic ftFmtMemo "
                                                "ftParadoxOle ftDBaseOle ftTypedBinary ftOraBlob"));
}

TEST(SmallEnumTexts, CellNotesAndMappingTargets)
{
    EXPECT_EQ(StrToCellNoteStyle(QStringLiteral("WARNING")), cnsWarning);
    EXPECT_EQ(StrToCellNoteStyle(QStringLiteral("Error")), cnsError);
    // Letter case is ignored but blanks are not trimmed, so the leading blank turns a known name
    // into cnsNone.
    EXPECT_EQ(StrToCellNoteStyle(QStringLiteral(" neutral")), cnsNone);
    EXPECT_EQ(CellNoteStyleToStr(cnsNeutral), QStringLiteral("Neutral"));
    EXPECT_EQ(CellNoteStyleToStr(cnsNone), QString());
    for (auto s : {cnsNeutral, cnsWarning, cnsError})
        EXPECT_EQ(StrToCellNoteStyle(CellNoteStyleToStr(s)), s);
    EXPECT_EQ(StrToFieldMappingsTargetBuilding(QStringLiteral("MatchSource")), fmbMatchSource);
    EXPECT_EQ(StrToFieldMappingsTargetBuilding(QStringLiteral("UPPER")), fmbUpper);
    EXPECT_EQ(StrToFieldMappingsTargetBuilding(QStringLiteral("lower")), fmbLower);
    // An unknown text falls back to the automatic setting and raises no error.
    EXPECT_EQ(StrToFieldMappingsTargetBuilding(QStringLiteral("whatever")), fmbAuto);
}

TEST(HexBytes, BothDirections)
{
    EXPECT_EQ(BytesToHexStr(QByteArray("\x01\xab\xff", 3)), QStringLiteral("0x01ABFF"));
    // No bytes give an empty text, not a bare "0x".
    EXPECT_EQ(BytesToHexStr(QByteArray()), QString());

    // The 0x prefix is required, in either case. The number of digit pairs fixes the length, and a
    // leftover single digit is dropped: "0x01ab0" gives two bytes. Reading ends at the first bad
    // pair and the rest stays zero, so "0x01zz02" gives 01 00 00 and the final 02 is not taken
    // over.
    const struct {
        const char* text;
        QByteArray bytes;
    } cases[] = {
        {"0X01abFF", QByteArray("\x01\xab\xff", 3)},
        {"0x1", QByteArray()},
        {"0x01zz02", QByteArray("\x01\x00\x00", 3)},
        {"0x01ab0", QByteArray("\x01\xab", 2)},
        {"01ab", QByteArray()},
        {"0x", QByteArray()},
        {"", QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexStrToBytes(QString::fromLatin1(c.text)), c.bytes) << c.text;

    // All 256 byte values, so zero bytes and those above 127 are shown to survive both directions.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    EXPECT_EQ(HexStrToBytes(BytesToHexStr(all)), all);
}

TEST(IntArrayInsert, InsertsAndRejectsIndexBeyondEnd)
{
    TIntArray a;
    IntArrayInsert(a, 0, 5);
    EXPECT_EQ(a, TIntArray({5}));
    IntArrayInsert(a, 1, 7);   // at the length: appends
    IntArrayInsert(a, 0, 1);
    // The array goes from 5 to 5 7, then 1 5 7, and here to 1 5 6 7: the new value takes the index
    // and the rest moves up by one.
    IntArrayInsert(a, 2, 6);
    EXPECT_EQ(a, TIntArray({1, 5, 6, 7}));
    try {
        // The length is 4, so index 4 would still append and 5 is the first one refused. The check
        // after the block shows that the refused call changed nothing.
        IntArrayInsert(a, 5, 9);
        FAIL() << "no error for an index beyond the end";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Assertion failure")));
    }
    EXPECT_EQ(a, TIntArray({1, 5, 6, 7}));
}

TEST(EnumConversions, IdentifiersBothWays)
{
    EXPECT_EQ(TEnumConversions::EnumToStr(ssAnsiAlphaNoCase), QStringLiteral("ssAnsiAlphaNoCase"));
    EXPECT_EQ(TEnumConversions::EnumToStr(wmtBottomRight), QStringLiteral("wmtBottomRight"));
    // No member has the value 3, so the result is an empty text.
    EXPECT_EQ(TEnumConversions::EnumToStr(static_cast<TSortDirection>(3)), QString());

    EXPECT_EQ(TEnumConversions::StrToEnum<TSortStyle>(QStringLiteral("SSNUMERIC")), ssNumeric);
    EXPECT_EQ(TEnumConversions::StrToEnum<TInplaceButtonStyle>(QStringLiteral("ibpseudoauto")),
              ibPseudoAuto);
    // ftUnknown is a proper result here, distinct from the missing value that an unknown name
    // gives.
    EXPECT_EQ(TEnumConversions::StrToEnum<TFieldType>(QStringLiteral("ftUnknown")), ftUnknown);
    // An unknown name gives no value instead of an out-of-range member.
    EXPECT_FALSE(TEnumConversions::StrToEnum<TSortStyle>(QStringLiteral("ssBogus")).has_value());
    // The trailing blank is not trimmed, unlike in StrToFieldType, so the identifier does not
    // match.
    EXPECT_FALSE(TEnumConversions::StrToEnum<TSortStyle>(QStringLiteral("ssNumeric ")).has_value());
    EXPECT_FALSE(TEnumConversions::StrToEnum<TSortStyle>(QString()).has_value());

    const QMetaEnum me = QMetaEnum::fromType<TWatermarkType>();
    // Each member goes to its identifier and back, so members added later are covered without a
    // change here.
    for (int i = 0; i < me.keyCount(); ++i) {
        const auto v = static_cast<TWatermarkType>(me.value(i));
        EXPECT_EQ(TEnumConversions::StrToEnum<TWatermarkType>(TEnumConversions::EnumToStr(v)), v);
    }
}

} // namespace

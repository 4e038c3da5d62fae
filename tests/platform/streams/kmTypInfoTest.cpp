// Published property information: order, kinds, declared defaults, stored rules, and typed
// access by name.
#include "kmComponentStreams.h"
#include "kmStreamSample.h"
#include "kmTypInfo.h"

#include <QPoint>
#include <gtest/gtest.h>

// Declarations that must be refused when the class is first used.
class TBadDefaultSample : public TKMPersistent {
    Q_OBJECT
    Q_PROPERTY(TSampleColor Color READ Color WRITE SetColor)
    KM_DEFAULT(Color, scPurple)
public:
    // The declared default names scPurple, which TSampleColor lacks. The accessors hold no state
    // because the test passes GetPropList the class's static meta-object and creates no instance.
    TSampleColor Color() const { return scRed; }
    void SetColor(TSampleColor) {}
};

// The stored rule names a function the class does not declare. GetPropList must answer with
// EStreamError from the meta-object alone, so the accessors below merely satisfy Q_PROPERTY.
class TBadStoredSample : public TKMPersistent {
    Q_OBJECT
    Q_PROPERTY(qint32 Value READ Value WRITE SetValue)
    KM_STORED(Value, NoSuchFunction)
public:
    qint32 Value() const { return 0; }
    void SetValue(qint32) {}
};

// A property type the streamer does not know: stored, it cannot be written; STORED false, the
// class streams.
class TPointSample : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(QPoint Where READ Where WRITE SetWhere)
    Q_PROPERTY(QPoint Hidden READ Where WRITE SetWhere STORED false)
public:
    using TKMComponent::TKMComponent;
    // Where and Hidden share this getter and its null point, so the two properties differ just in
    // their STORED rule. An error naming Where therefore comes from its type and stored state, not
    // from an unusual value.
    QPoint Where() const { return {}; }
    void SetWhere(const QPoint&) {}
};

// Enumeration and set declared inside the class itself.
class TClassEnumSample : public TKMComponent {
    Q_OBJECT
public:
    enum TLayout { tlTop, tlCenter, tlBottom };
    Q_ENUM(TLayout)
    enum TAnchor { akLeft = 1, akTop = 2, akRight = 4 };
    // TAnchors becomes a QFlags type over TAnchor. The enumerators are separate bits, so akLeft
    // with akTop is 1 | 2 = 3, and Q_FLAG makes the names available to the meta-object.
    Q_DECLARE_FLAGS(TAnchors, TAnchor)
    Q_FLAG(TAnchors)
private:
    Q_PROPERTY(TLayout Layout MEMBER Layout)
    KM_DEFAULT(Layout, tlTop)
    Q_PROPERTY(TAnchors Anchors READ GetAnchors WRITE SetAnchors)
    KM_DEFAULT(Anchors, [akLeft, akTop])
public:
    using TKMComponent::TKMComponent;
    // Must equal the default declared for Layout. ClassEnumerationsStreamByName expects a fresh
    // component to write no property lines, and a different initial value here would add one.
    TLayout Layout = tlTop;
    // Value 3, the same set as the declared default [akLeft, akTop]; change both together, for the
    // same reason as Layout.
    TAnchors Anchors = TAnchors(akLeft | akTop);
    // Anchors is reached through accessors while Layout is a MEMBER property, so one round trip
    // exercises both ways of declaring a property.
    TAnchors GetAnchors() const { return Anchors; }
    void SetAnchors(TAnchors V) { Anchors = V; }
};

// A derived class that publishes an inherited property again, not stored.
class TDerivedSample : public TSampleFont {
    Q_OBJECT
    Q_PROPERTY(qint32 Size READ Size WRITE SetSize STORED false)
    Q_PROPERTY(qint32 Extra READ Extra WRITE SetExtra)
public:
    using TSampleFont::TSampleFont;
    qint32 Extra() const { return 1; }
    void SetExtra(qint32) {}
};

TEST(TypInfo, PropertiesInDeclarationOrderBaseClassFirst)
{
    QStringList Names;
    for (const TKMPropInfo* Info : GetPropList(&TStreamSample::staticMetaObject))
        Names << Info->Name;
    // Name comes from a base class and so precedes the sample's own properties. Pinning the first
    // four and the last lets properties be added in between without changing this test.
    EXPECT_EQ(Names.mid(0, 4), (QStringList{"Name", "Tag", "Int8Value", "Int16Value"}));
    EXPECT_EQ(Names.last(), QStringLiteral("Sub"));
    // QObject itself declares objectName, so walking the whole meta-object chain without a cut
    // would list it.
    EXPECT_FALSE(Names.contains(QStringLiteral("objectName")));

    // A property declared again keeps its place and takes the new declaration.
    QStringList Derived;
    for (const TKMPropInfo* Info : GetPropList(&TDerivedSample::staticMetaObject))
        Derived << Info->Name;
    // Size is declared in both classes but appears once, in second place. Appending the derived
    // declarations blindly would list it twice or move it behind Style.
    EXPECT_EQ(Derived, (QStringList{"Name", "Size", "Color", "Style", "Extra"}));
    TDerivedSample D;
    D.SetSize(30);
    // The lookup starts from the object, so it must find the derived declaration; its STORED false
    // decides the answer whatever value Size holds.
    EXPECT_FALSE(IsStoredProp(&D, *GetPropInfo(&D, QStringLiteral("Size"))));
}

TEST(TypInfo, KindsFollowTheTypesAndDeclarations)
{
    const struct {
        const char* Name;
        TKMPropKind Kind;
    } Cases[] = {
        {"Int8Value", TKMPropKind::Integer},    {"ByteValue", TKMPropKind::Integer},
        {"CardValue", TKMPropKind::Cardinal},   {"Int64Value", TKMPropKind::Int64},
        {"Flag", TKMPropKind::Boolean},         {"Letter", TKMPropKind::Char},
        {"Color", TKMPropKind::Enumeration},    {"Style", TKMPropKind::Set},
        {"Ratio", TKMPropKind::Float},          {"Scale", TKMPropKind::Single},
        {"Created", TKMPropKind::Date},         {"Price", TKMPropKind::Currency},
        {"Caption", TKMPropKind::String},       {"Lines", TKMPropKind::StringList},
        {"Data", TKMPropKind::Binary},          {"Font", TKMPropKind::Object},
        {"Items", TKMPropKind::Object},         {"Buddy", TKMPropKind::Object},
    };
    for (const auto& C : Cases) {
        const TKMPropInfo* Info = GetPropInfo(&TStreamSample::staticMetaObject, QString::fromLatin1(C.Name));
        // Fatal on purpose: the next line dereferences the pointer, so a missing property ends the
        // test here with its name.
        ASSERT_NE(Info, nullptr) << C.Name;
        // Compared as int so that a mismatch prints two plain numbers.
        EXPECT_EQ(int(Info->Kind), int(C.Kind)) << C.Name;
    }
    // Lookup ignores letter case.
    for (const char* Spelling : {"int8value", "INT8VALUE", "iNt8vAlUe", "Int8Value"})
        EXPECT_EQ(GetPropInfo(&TStreamSample::staticMetaObject, QString::fromLatin1(Spelling))->Name,
                  QStringLiteral("Int8Value"))
            << Spelling;
    // A letter outside ASCII is not one of an ASCII name's letters.
    EXPECT_EQ(GetPropInfo(&TStreamSample::staticMetaObject, QStringLiteral("Int8Valu") + QChar(0x00C9)), nullptr);
    // An unknown name gives a null pointer, not an exception, so callers have to check before
    // dereferencing.
    EXPECT_EQ(GetPropInfo(&TStreamSample::staticMetaObject, QStringLiteral("Nothing")), nullptr);
}

TEST(TypInfo, NamespaceEnumerationThroughUsingStreamsByName)
{
    TStreamSample S;
    const TKMPropInfo* Color = GetPropInfo(&S, QStringLiteral("Color"));
    ASSERT_TRUE(Color->Enum.isValid());
    EXPECT_EQ(GetEnumName(*Color, scBlue), QStringLiteral("scBlue"));
    // The optional keeps an enumerator whose value is 0 apart from a name that was not found.
    EXPECT_EQ(GetEnumValue(*Color, QStringLiteral("SCGREEN")), std::optional<qint64>(scGreen));
    EXPECT_EQ(GetEnumValue(*Color, QStringLiteral("scPurple")), std::nullopt);
    // A part or a longer form of a key is no key.
    EXPECT_EQ(GetEnumValue(*Color, QStringLiteral("scGree")), std::nullopt);
    EXPECT_EQ(GetEnumValue(*Color, QStringLiteral("scGreenx")), std::nullopt);
    EXPECT_TRUE(Color->HasDefault);
    EXPECT_EQ(Color->Default, scRed);

    // scCustom differs from the declared default scRed, so the property is written; the two
    // leading spaces are the indent inside the root object.
    S.SetColor(scCustom);
    EXPECT_TRUE(ComponentToDfmText(&S).contains(QStringLiteral("\r\n  Color = scCustom\r\n")));
    // Reads into the existing S, which still holds scCustom, so finding scGreen afterwards proves
    // the text was applied.
    DfmTextToComponent(QStringLiteral("object S: TStreamSample\r\n  Color = scGreen\r\nend\r\n"), &S);
    EXPECT_EQ(S.Color(), scGreen);

    const TKMPropInfo* Style = GetPropInfo(&S, QStringLiteral("Style"));
    EXPECT_EQ(SetToIdents(*Style, ssBold | ssStrikeOut), (QStringList{"ssBold", "ssStrikeOut"}));
    // The identifiers may come in another order than the declaration and in another letter case;
    // their bits are combined.
    EXPECT_EQ(IdentsToSet(*Style, {"ssItalic", "SSBOLD"}), std::optional<qint64>(ssBold | ssItalic));
    // An identifier that is not accepted makes the whole conversion fail with nullopt instead of
    // giving an empty or partial set.
    EXPECT_EQ(IdentsToSet(*Style, {"ssNone"}), std::nullopt);
}

// Names are found whatever their letter case, through Qt's case folding where a character
// lies outside ASCII; a different length or a character that folds to nothing alike never
// matches.
TEST(TypInfo, NamesAreFoundIgnoringLetterCase)
{
    const TKMPropInfo* Color = GetPropInfo(&TStreamSample::staticMetaObject, QStringLiteral("Color"));
    ASSERT_NE(Color, nullptr);
    const struct {
        // QString rather than const char*, because two of the spellings contain characters outside
        // ASCII.
        QString Name;
        std::optional<qint64> Value;
    } EnumCases[] = {
        {QStringLiteral("scBlue"), scBlue},
        {QStringLiteral("SCBLUE"), scBlue},
        {QStringLiteral("scblue"), scBlue},
        {QStringLiteral("sCcUsToM"), scCustom},
        {QString(QChar(0x017F)) + QStringLiteral("cRed"), scRed},  // long s folds to "s"
        {QStringLiteral("scR") + QChar(0x00C9) + QStringLiteral("d"), std::nullopt},
        {QStringLiteral("sc_Red"), std::nullopt},
        {QString(), std::nullopt},
    };
    // The name with U+00C9 has five characters like scRed, so it must fail on the character
    // comparison, whereas sc_Red already fails on its length of six.
    for (const auto& C : EnumCases)
        EXPECT_EQ(GetEnumValue(*Color, C.Name), C.Value) << C.Name.toStdString();
    // The same property, whether the name is spelled as declared or not.
    for (const QString& Name : {QStringLiteral("color"), QStringLiteral("COLOR"), QStringLiteral("cOlOr")})
        EXPECT_EQ(GetPropInfo(&TStreamSample::staticMetaObject, Name), Color) << Name.toStdString();
}

TEST(TypInfo, ClassEnumerationsStreamByName)
{
    TClassEnumSample C;
    // The name appears in the header line of the text, "object C: TClassEnumSample", which the
    // expected strings spell out.
    C.SetName(QStringLiteral("C"));
    EXPECT_EQ(ComponentToDfmText(&C), QStringLiteral("object C: TClassEnumSample\r\nend\r\n"));
    C.Layout = TClassEnumSample::tlBottom;
    // Replaces the initial set 3 with 4. Reading must replace as well: merging into the defaults
    // of Back would give 7 and fail the last check.
    C.Anchors = TClassEnumSample::akRight;
    const QString Text = ComponentToDfmText(&C);
    EXPECT_EQ(Text, QStringLiteral("object C: TClassEnumSample\r\n  Layout = tlBottom\r\n  Anchors = [akRight]\r\nend\r\n"));
    TClassEnumSample Back;
    DfmTextToComponent(Text, &Back);
    EXPECT_EQ(Back.Layout, TClassEnumSample::tlBottom);
    EXPECT_EQ(Back.Anchors, TClassEnumSample::TAnchors(TClassEnumSample::akRight));
}

TEST(TypInfo, OrdinalAccessChecksTheTypeRange)
{
    TStreamSample S;
    // The rows run in order on the same S, and the checks after the loop depend on that: Color is
    // set to 3 first and then refused 256.
    const struct {
        const char* Name;
        qint64 Value;
        bool Fits;
    } Cases[] = {
        {"Int8Value", -128, true},  {"Int8Value", 128, false},     {"ByteValue", 255, true},
        {"ByteValue", -1, false},   {"WordValue", 65535, true},    {"CardValue", 4294967295LL, true},
        {"CardValue", -1, false},   {"Int16Value", -32769, false}, {"Flag", 2, false},
        {"Letter", 0x20AC, true},   {"Color", 3, true},            {"Color", 256, false},
    };
    for (const auto& C : Cases) {
        const TKMPropInfo* Info = GetPropInfo(&S, QString::fromLatin1(C.Name));
        if (C.Fits) {
            SetOrdProp(&S, *Info, C.Value);
            EXPECT_EQ(GetOrdProp(&S, *Info), C.Value) << C.Name;
        } else {
            // A value out of range must throw and not wrap; 128 forced into a signed 8-bit
            // integer, for example, would become -128.
            EXPECT_THROW(SetOrdProp(&S, *Info, C.Value), EStreamError) << C.Name << " " << C.Value;
        }
    }
    EXPECT_EQ(S.Letter(), QChar(0x20AC));
    // scCustom is the 3 assigned earlier, so the refused 256 left the property untouched.
    EXPECT_EQ(S.Color(), scCustom);
}

TEST(TypInfo, MalformedDeclarationsAndUnknownTypesAreRefused)
{
    // Asking for the property list is enough to trigger the refusal; no object is created or
    // streamed.
    EXPECT_THROW(GetPropList(&TBadDefaultSample::staticMetaObject), EStreamError);
    EXPECT_THROW(GetPropList(&TBadStoredSample::staticMetaObject), EStreamError);

    TPointSample P;
    try {
        WriteComponent(&P);
        // Reached when nothing was thrown. FAIL records a fatal failure and returns from the test,
        // so the handler below does not mistake it for the expected error.
        FAIL() << "no error";
    } catch (const EWriteError& E) {
        // The message has to name the property, so that whoever reads the error can find the
        // declaration at fault.
        EXPECT_TRUE(E.Message().contains(QStringLiteral("Where"))) << E.what();
    }
}

#include "kmTypInfoTest.moc"

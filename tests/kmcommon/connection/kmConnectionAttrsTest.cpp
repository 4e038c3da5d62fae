// Connection attribute sets: lookup, values and the password, the text, list and XML forms,
// differences, checks and the stream protocol of the password.
#include "kmComponentStreams.h"
#include "kmConnTestSupport.h"
#include "kmDBConnection.h"
#include "kmStreamText.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

using kmconntest::ScratchSettings;

// A component that streams one attribute set, as reports and exporters do.
class TAttrsHolder : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TConnectionAttrs* Attrs READ Attrs)
public:
    // The property has no setter, so the set must exist from construction on: reading a stream
    // fills this object and can't put another in its place. Q_OBJECT in a .cpp file is also why
    // the moc output is included at the end.
    explicit TAttrsHolder(QObject* AOwner = nullptr) : TKMComponent(AOwner), FAttrs(new TConnectionAttrs(ClassOf<TConnectionAttr>(), this)) {}
    TConnectionAttrs* Attrs() const { return FAttrs; }

private:
    TConnectionAttrs* FAttrs;
};

namespace {

// Names come in item order, and a parameter without a text name gives an empty string, so
// placeholders show up in the comparisons with their position.
QStringList Names(const TConnectionAttrs& A)
{
    QStringList L;
    for (int I = 0; I < A.Count(); ++I)
        L << ConnectionParameterToStr(A.GetItem(I)->Parameter());
    return L;
}

} // namespace

// Parameters are matched by their text name and not by their enum value. All those without a name
// therefore share the first unnamed attribute, which is why three steps leave only two attributes.
TEST(ConnectionAttrs, LookupByTextNameFirstMatchAnswers)
{
    TConnectionAttrs A;
    A.Add();  // cprUnknown, no text name
    A.SetParamValue(cprServer, QStringLiteral("db1"));
    A.SetParamValue(cprNameAlt, QStringLiteral("alt"));  // lands in the cprUnknown attribute
    ASSERT_EQ(A.Count(), 2);
    EXPECT_EQ(A.GetItem(0)->Parameter(), cprUnknown);
    EXPECT_EQ(A.GetItem(0)->Value(), QStringLiteral("alt"));
    // cprSchemaFiles has no text name either; its empty name equals that of item 0, so the lookup
    // returns that item and not a null pointer.
    EXPECT_EQ(A.AttrByParam(cprSchemaFiles), A.GetItem(0));
    EXPECT_EQ(A.IndexOfParameterName(QStringLiteral("SERVER")), 1);
    EXPECT_EQ(A.AttrByName(QStringLiteral("server")), A.GetItem(1));
    EXPECT_EQ(A.AttrByName(QStringLiteral("Port")), nullptr);
    EXPECT_EQ(A.GetParamValue(cprPort), QString());

    // A missing parameter is appended at the end with every flag false.
    A.GetItem(1)->SetRequired(true);
    A.SetParamValue(cprPort, QStringLiteral("5432"));
    ASSERT_EQ(A.Count(), 3);
    const TConnectionAttr* Port = A.GetItem(2);
    EXPECT_EQ(Port->Parameter(), cprPort);
    EXPECT_FALSE(Port->Required() || Port->Hidden() || Port->IsCustom() || Port->ReadOnly());

    // Client names answer first, then parameter names.
    A.GetItem(2)->SetParameterClientName(QStringLiteral("Server"));
    EXPECT_EQ(A.AttrByClientName(QStringLiteral("server")), A.GetItem(2));
    EXPECT_EQ(A.AttrByClientName(QStringLiteral("port")), A.GetItem(2));
    A.DeleteParam(cprPort);
    EXPECT_EQ(Names(A), (QStringList{QString(), QStringLiteral("Server")}));
}

// Every parameter is found as the first attribute whose parameter has the same text name, with
// each parameter held twice and in both orders.
TEST(ConnectionAttrs, LookupByParameterAgreesWithLookupByItsTextName)
{
    TConnectionAttrs A;
    // Going down first and then up puts each parameter at two places, with the copy from this loop
    // in front. Among parameters that share a text name the highest value therefore comes first.
    for (int P = ConnectionParameterCount - 1; P >= 0; --P)
        A.Add()->SetParameter(TConnectionParameter(P));
    for (int P = 0; P < ConnectionParameterCount; ++P)
        A.Add()->SetParameter(TConnectionParameter(P));
    for (int P = 0; P < ConnectionParameterCount; ++P) {
        const auto Param = TConnectionParameter(P);
        // The pointers are compared, so both lookups must return the very same attribute and not
        // just one with an equal name.
        EXPECT_EQ(A.AttrByParam(Param), A.AttrByName(ConnectionParameterToStr(Param))) << P;
    }
}

TEST(ConnectionAttrs, DatabaseKindTagIsKeptAndTellsTheKind)
{
    TConnectionAttrs A;
    A.Initialize(dbtADO, ddDBASE, dntUnknown);
    // Clearing the flag after Initialize makes the last check depend on the write below alone.
    A.SetModified(false);
    // One write has two effects: the path is kept with its tag, and DatabaseKind becomes Folder.
    // Readers of the value get /data/dbf without the tag, while the text form keeps <FOLDER> so
    // that the kind isn't lost.
    A.SetParamValue(cprDatabase, QStringLiteral("<FOLDER>/data/dbf"));
    EXPECT_EQ(A.GetParamValue(cprDatabase), QStringLiteral("/data/dbf"));
    EXPECT_EQ(A.DBName(), QStringLiteral("/data/dbf"));
    EXPECT_EQ(A.GetParamValue(cprDbKind), QStringLiteral("Folder"));
    EXPECT_EQ(A.DBKind(), dntFolder);
    EXPECT_TRUE(A.AsString().contains(QStringLiteral("\rDatabase=<FOLDER>/data/dbf\r")));
    EXPECT_TRUE(A.Modified());
}

TEST(ConnectionAttrs, PasswordIsHeldProtectedAndEveryWriteIsAChange)
{
    // Declared before the attribute set, so protection uses a key file in the scratch folder from
    // the first password on, and the folder outlives the set.
    ScratchSettings Settings;
    TConnectionAttrs A;
    A.SetParamValue(cprUserName, QStringLiteral("sa"));
    A.SetModified(false);
    A.SetParamValue(cprUserName, QStringLiteral("sa"));
    EXPECT_FALSE(A.Modified());  // the same plain value again changes nothing

    A.SetParamValue(cprPassword, QStringLiteral("Secret-1"));
    // The pointer is used to the end of the test, as later writes change this attribute's value
    // and don't replace the attribute.
    const TConnectionAttr* P = A.AttrByParam(cprPassword);
    const QString First = P->StoredValue();
    EXPECT_FALSE(First.contains(QStringLiteral("Secret-1")));
    EXPECT_EQ(A.Password(), QStringLiteral("Secret-1"));
    A.SetModified(false);
    A.SetParamValue(cprPassword, QStringLiteral("Secret-1"));
    EXPECT_TRUE(A.Modified());
    // Protecting the same text twice gives different stored values. Comparing stored values thus
    // can't tell an unchanged password, and each write counts as a change, unlike the user name
    // above.
    EXPECT_NE(P->StoredValue(), First);
    EXPECT_EQ(A.Password(), QStringLiteral("Secret-1"));
    A.SetParamValue(cprPassword, QString());
    // An empty password is stored as an empty string and not as protected text, so "no password"
    // can be seen without the key.
    EXPECT_EQ(P->StoredValue(), QString());

    // A failing protection leaves the stored value and Modified alone.
    A.SetParamValue(cprPassword, QStringLiteral("kept"));
    const QString Kept = P->StoredValue();
    {
        // The inner scope closes the file, so the damaged bytes are on disk before the next
        // protection tries to read the key.
        QFile Key(ProtectionKeyFileName());
        ASSERT_TRUE(Key.open(QIODevice::WriteOnly));
        Key.write("damaged");
    }
    A.SetModified(false);
    // The new value has to be protected before anything is stored; otherwise the exception would
    // leave a half-made change behind.
    EXPECT_THROW(A.SetParamValue(cprPassword, QStringLiteral("new")), EProtectionError);
    EXPECT_EQ(P->StoredValue(), Kept);
    EXPECT_FALSE(A.Modified());
    // Reading it now fails quietly: empty, and reported.
    EXPECT_EQ(A.Password(), QString());
    // The empty result alone looks like a password that was never set; this flag tells the two
    // apart.
    EXPECT_TRUE(A.PasswordUnreadable());
}

TEST(ConnectionAttrs, TextFormRoundTripsAndProtectsThePassword)
{
    ScratchSettings Settings;
    TConnectionAttrs A;
    // Lines end with a carriage return, so the semicolon in pw;1 is an ordinary character. Both
    // the repeated Server and Foo are dropped and don't turn into extra attributes.
    A.SetAsString(QStringLiteral("Name=Sales\rServer=db1\rPassword=pw;1\rServer=db2\rFoo\r\r"));
    // Repeated names take their first value; a line without "=" names no known parameter.
    EXPECT_EQ(Names(A), (QStringList{QStringLiteral("Name"), QStringLiteral("Server"), QStringLiteral("Password")}));
    EXPECT_EQ(A.GetParamValue(cprServer), QStringLiteral("db1"));
    EXPECT_EQ(A.Password(), QStringLiteral("pw;1"));
    EXPECT_NE(A.AttrByParam(cprPassword)->StoredValue(), QStringLiteral("pw;1"));
    // The text form holds the password in plain text although the attribute stores it protected,
    // so this string must be handled as a secret.
    EXPECT_EQ(A.AsString(), QStringLiteral("Name=Sales\rServer=db1\rPassword=pw;1\r"));

    TConnectionAttrs B;
    B.SetAsString(A.AsString());
    // Only the text forms are compared, since B protects the password anew and its stored value
    // differs from that of A.
    EXPECT_EQ(B.AsString(), A.AsString());
    EXPECT_EQ(TConnectionAttrs::GetParamValueFromList(cprServer, A.AsString()), QStringLiteral("db1"));
    EXPECT_EQ(TConnectionAttrs::GetParamValueFromList(cprPort, A.AsString()), QString());

    // One attribute's text form.
    TConnectionAttr* Single = B.Add();
    Single->SetAsString(QStringLiteral("Port"));
    EXPECT_EQ(Single->Parameter(), cprPort);
    // Only the first "=" separates name and value, which leaves UTF8=x as the value.
    Single->SetAsString(QStringLiteral("CharacterSet=UTF8=x"));
    EXPECT_EQ(Single->AsString(), QStringLiteral("CharacterSet=UTF8=x"));
}

TEST(ConnectionAttrs, ListAssignmentProtectsAPlainPassword)
{
    ScratchSettings Settings;
    TConnectionAttrs A;
    A.Assign(QStringList{QStringLiteral("Name=Sales"), QStringLiteral("Password=plain-pw"), QStringLiteral("=x"),
                         QStringLiteral("NoValue"), QStringLiteral("Database=<FILE>/d/x.fdb"),
                         QStringLiteral("name=Other")});
    // Lines without a name or without "=" add nothing. The second name line does become an
    // attribute of its own, unlike in the text form, where repeated names are dropped.
    EXPECT_EQ(Names(A), (QStringList{QStringLiteral("Name"), QStringLiteral("Password"), QStringLiteral("Database"),
                                     QStringLiteral("Name")}));
    EXPECT_EQ(A.Password(), QStringLiteral("plain-pw"));
    EXPECT_FALSE(A.AttrByParam(cprPassword)->StoredValue().contains(QStringLiteral("plain-pw")));
    // Other values are taken as they stand: the first line of a name, no kind-tag step, no Modified.
    EXPECT_EQ(A.GetItem(3)->Value(), QStringLiteral("Sales"));
    // The tag stays in the stored value, and Assign adds no DatabaseKind attribute; compare
    // SetParamValue, which derives the kind from the tag.
    EXPECT_EQ(A.AttrByParam(cprDatabase)->StoredValue(), QStringLiteral("<FILE>/d/x.fdb"));
    EXPECT_FALSE(A.Modified());
}

TEST(ConnectionAttrs, DisplayListAndXmlNeverShowThePassword)
{
    ScratchSettings Settings;
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    A.SetParamValue(cprName, QStringLiteral("Sales"));
    A.SetParamValue(cprServer, QStringLiteral("db<1>"));
    A.SetParamValue(cprUserName, QStringLiteral("sa"));
    A.SetParamValue(cprPassword, QStringLiteral("TopSecret9"));
    A.AttrByParam(cprServer)->SetParameterClientName(QStringLiteral("Host"));

    const QString Plain = A.GetAsList(QStringLiteral("="), false, false, false, false, false, false, false);
    // Empty values are left out of the list. VendorLib may be empty or filled depending on the
    // machine, so its line is built from the value the set really holds.
    EXPECT_EQ(Plain, QStringLiteral("Name=Sales\r\nDatabaseEngine=FD\r\nDatabaseType=POSTGRESQL\r\n")
                         + (A.GetParamValue(cprVendorLib).isEmpty() ? QString()
                                                                     : QStringLiteral("VendorLib=") + A.GetParamValue(cprVendorLib) + QStringLiteral("\r\n"))
                         + QStringLiteral("Server=db<1>\r\nPort=5432\r\nUnknownFormat=BYTEA\r\nUser_Name=sa\r\n"));
    // With all switches on, the client name Host replaces Server, and the password appears as a
    // fixed row of eight stars that doesn't give away its length.
    const QString All = A.GetAsList(QStringLiteral(": "), true, true, true, true, true, true, true);
    EXPECT_TRUE(All.contains(QStringLiteral("Host: db<1>\r\n")));
    EXPECT_TRUE(All.contains(QStringLiteral("DriverID: PG\r\n")));
    EXPECT_TRUE(All.contains(QStringLiteral("Password: ********\r\n")));
    EXPECT_TRUE(All.contains(QStringLiteral("ScriptSeparator: ;\r\n")));
    EXPECT_FALSE(All.contains(QStringLiteral("TopSecret9")));

    const TConnectionAttr* Server = A.AttrByParam(cprServer);
    // The XML form uses the parameter name even though a client name is set, and writes the flags
    // as 0 or 1. Required is 1 here because Initialize marks the server so for this driver.
    EXPECT_EQ(Server->AsXML(), QStringLiteral("<name>Server</name><required>1</required><hidden>0</hidden>"
                                              "<iscustom>0</iscustom><readonly>0</readonly><value>db<1></value>"
                                              "<defaultvalue></defaultvalue><possiblevalues></possiblevalues>"));
    EXPECT_TRUE(A.AttrByParam(cprPassword)->AsXML().contains(QStringLiteral("<value>********</value>")));

    // The file: UTF-8 with its mark, one line per attribute; reading it back changes nothing.
    const QString File = Settings.file(QStringLiteral("attrs.xml"));
    A.SaveToFile(File);
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Bytes = F.readAll();
    EXPECT_TRUE(Bytes.startsWith("\xEF\xBB\xBF<name>Name</name>"));
    // One line break per attribute means that there is no header line and no enclosing element
    // line in the file.
    EXPECT_EQ(Bytes.count("\r\n"), A.Count());
    EXPECT_FALSE(Bytes.contains("TopSecret9"));
    const QString Before = A.AsString();
    A.LoadFromFile(File);
    // AsString contains the real password, so equal texts also show that the stars read from the
    // file didn't overwrite it.
    EXPECT_EQ(A.AsString(), Before);
}

TEST(ConnectionAttrs, DifferencesBetweenSets)
{
    ScratchSettings Settings;
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddMYSQL, dntUnknown);
    A.SetParamValue(cprServer, QStringLiteral("h"));
    A.SetParamValue(cprPassword, QStringLiteral("x"));
    TConnectionAttrs B;
    B.Assign(&A);
    TConnectionAttrDiffs D;
    A.GetDifferences(&B, true, true, true, true, true, D);
    // A fresh copy must give no entry with all the switches on; this is the baseline for the
    // changes below.
    EXPECT_TRUE(D.isEmpty());

    B.DeleteParam(cprPort);
    B.SetParamValue(cprName, QStringLiteral("other"));
    B.SetParamValue(cprTemporary, QStringLiteral("True"));
    B.SetParamValue(cprPassword, QStringLiteral("y"));
    // With every switch off, the changed name and password are not reported, which leaves two of
    // the four changes.
    A.GetDifferences(&B, false, false, false, false, false, D);
    ASSERT_EQ(D.size(), 2);
    EXPECT_EQ(D[0].Parameter, cprPort);
    EXPECT_EQ(D[0].Value1, QStringLiteral("3306"));
    EXPECT_EQ(D[0].Value2, QString());
    // A parameter missing on one side is reported with an empty value for that side. Those found
    // only in the other set come after the ones of this set, so Temporary follows Port.
    EXPECT_EQ(D[1].Parameter, cprTemporary);
    EXPECT_EQ(D[1].Value1, QString());
    EXPECT_EQ(D[1].Value2, QStringLiteral("True"));
    A.GetDifferences(&B, true, true, false, false, false, D);
    // Four entries and not six: the list is filled afresh and not added to. The name and the
    // password now take their places in the order of the set, at 0 and 2.
    ASSERT_EQ(D.size(), 4);
    EXPECT_EQ(D[0].Parameter, cprName);
    EXPECT_EQ(D[2].Parameter, cprPassword);
    // Passwords are reported in plain text, so the result list needs the same care as the password
    // itself.
    EXPECT_EQ(D[2].Value1, QStringLiteral("x"));
    EXPECT_EQ(D[2].Value2, QStringLiteral("y"));
}

TEST(ConnectionAttrs, CheckFindsTheFirstProblem)
{
    struct TCase {
        const char* Name;
        TDbEngine Engine;
        TDBDrv Drv;
        QStringList Values;
        qint32 Index;
        const char* AttrName;
        TConnectionParameter Parameter;
        TConnectionAttrsCheckResult Result;
    };
    // An index of -1 with an empty name means that no problem was found. The possible values are
    // compared without letter case, so sysdba passes and Root fails. LockingMode=Sometimes goes
    // through because that attribute isn't required.
    const TCase Cases[] = {
        {"first empty required", dbtFireDAC, ddMSSQL, {QStringLiteral("Name=n")}, 5, "Server", cprServer, chrMissingValue},
        {"possible values ignore case", dbtFireDAC, ddORA,
         {QStringLiteral("Name=n"), QStringLiteral("Database=orcl"), QStringLiteral("AuthMode=sysdba")}, -1, "",
         cprAuthMode, chrOk},
        {"value outside the possible ones", dbtFireDAC, ddORA,
         {QStringLiteral("Name=n"), QStringLiteral("Database=orcl"), QStringLiteral("AuthMode=Root")}, 7, "AuthMode",
         cprAuthMode, chrInvalidValue},
        {"non-required values are not checked", dbtFireDAC, ddSQLite,
         {QStringLiteral("Name=n"), QStringLiteral("Database=/x.db"), QStringLiteral("LockingMode=Sometimes")}, -1, "",
         cprOpenMode, chrOk},
        {"ADO needs a kind", dbtADO, ddDBASE, {QStringLiteral("Name=n"), QStringLiteral("Database=/nowhere/x.dbf")},
         4, "DatabaseKind", cprDbKind, chrMissingValue},
        {"ADO with a kind", dbtADO, ddDBASE,
         {QStringLiteral("Name=n"), QStringLiteral("Database=/nowhere/x.dbf"), QStringLiteral("DatabaseKind=File")},
         -1, "", cprUnknown, chrOk},
        {"FireDAC without driver is an alias", dbtFireDAC, ddUnknown, {QStringLiteral("Name=n")}, -1, "", cprOpenMode,
         chrOk},
    };
    for (const TCase& C : Cases) {
        TConnectionAttrs A;
        A.Initialize(C.Engine, C.Drv, dntUnknown);
        // The first switch lets values beyond the network ones through; without it Database and
        // AuthMode would stay empty and the rows would fail for another reason.
        A.FillValuesFromList(C.Values, true, true);
        const TConnectionAttrsCheckResultInd R = A.Check();
        EXPECT_EQ(R.Result, C.Result) << C.Name;
        EXPECT_EQ(R.AttrIndex, C.Index) << C.Name;
        EXPECT_EQ(R.AttrName, QString::fromLatin1(C.AttrName)) << C.Name;
        // For passing rows the Parameter in the table is normally just a filler and isn't
        // compared; the AuthMode row is the exception.
        if (C.Result != chrOk || C.Parameter == cprAuthMode) {
            EXPECT_EQ(R.Parameter, C.Parameter) << C.Name;
        }
    }
}

TEST(ConnectionAttrs, AssignMergeFillAndTranslate)
{
    ScratchSettings Settings;
    TConnectionAttrs A;
    int Calls = 0;
    // The name is passed by reference and the answer replaces it, so an empty answer clears a
    // client name. Only Server gets one here.
    A.OnTranslateConnectionAttrName = [&Calls](TConnectionParameter P, QString& Name) {
        ++Calls;
        Name = P == cprServer ? QStringLiteral("Host") : QString();
    };
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    EXPECT_EQ(A.AttrByParam(cprServer)->ParameterClientName(), QString());  // Add overwrites the answer
    A.TranslateConnectionAttrNames();
    EXPECT_EQ(A.AttrByParam(cprServer)->ParameterClientName(), QStringLiteral("Host"));
    A.AttrByParam(cprServer)->SetParameter(cprPort);  // a new parameter asks again
    // The attribute is now a second Port and can't be found as Server any more, so it is reached
    // by its index. The translator answered empty for Port, and Host is gone until the parameter
    // is set back.
    EXPECT_EQ(A.GetItem(5)->ParameterClientName(), QString());
    A.GetItem(5)->SetParameter(cprServer);
    A.SetParamValue(cprPassword, QStringLiteral("pw"));

    TConnectionAttrs B;
    B.Assign(&A);
    EXPECT_EQ(B.AsString(), A.AsString());
    // Equal stored values show that Assign copies the protected text as it is; protecting the
    // password again would have given a different one.
    EXPECT_EQ(B.AttrByParam(cprPassword)->StoredValue(), A.AttrByParam(cprPassword)->StoredValue());
    EXPECT_EQ(B.GetItem(5)->ParameterClientName(), QStringLiteral("Host"));
    EXPECT_TRUE(bool(B.OnTranslateConnectionAttrName));
    EXPECT_EQ(B.AttrByParam(cprVendorLib)->ValueTemplate(), QString());  // templates stay the target's
    // An attribute accepts another attribute but not a whole set, and says so with an exception
    // instead of doing nothing.
    EXPECT_THROW(B.GetItem(0)->Assign(&A), EAssignError);

    // Merge appends what is missing, in source order.
    TConnectionAttrs C;
    C.SetParamValue(cprServer, QStringLiteral("mine"));
    // The server is already there, so it keeps its value "mine" and its place at index 0. The
    // other attributes of A follow, starting with Name at index 1, which makes the counts equal.
    C.MergeFrom(&A);
    EXPECT_EQ(C.GetParamValue(cprServer), QStringLiteral("mine"));
    EXPECT_EQ(C.Count(), A.Count());
    EXPECT_EQ(C.GetItem(1)->Parameter(), cprName);

    // Without All only the network values are taken; without ForceCreate nothing is added.
    TConnectionAttrs D;
    D.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    const int Count = D.Count();
    // Database is held back by the first switch, and Compress is dropped because the set has no
    // such attribute to fill. Of the two Port lines the first one counts.
    D.FillValuesFromList({QStringLiteral("Server=s"), QStringLiteral("Database=d"), QStringLiteral("Compress=True"),
                          QStringLiteral("Port=1"), QStringLiteral("Port=2")},
                         false, false);
    EXPECT_EQ(D.GetParamValue(cprServer), QStringLiteral("s"));
    EXPECT_EQ(D.GetParamValue(cprDatabase), QString());
    EXPECT_EQ(D.GetParamValue(cprPort), QStringLiteral("1"));
    EXPECT_EQ(D.Count(), Count);
    // Compress passes the network filter, so allowing creation is enough to add it: the count
    // grows by one.
    D.FillValuesFromList({QStringLiteral("Compress=True")}, false, true);
    EXPECT_EQ(D.Count(), Count + 1);

    QStringList Visible;
    A.ExportToList(Visible, true);
    EXPECT_FALSE(Visible.join(QLatin1Char('|')).contains(QStringLiteral("DriverID")));
    QStringList Every;
    A.ExportToList(Every, false);
    EXPECT_EQ(Every.size(), A.Count());
    // An export to a list carries the password in plain text.
    EXPECT_TRUE(Every.contains(QStringLiteral("Password=pw")));
}

TEST(ConnectionAttrs, PasswordTravelsThroughStreamsOnlyProtected)
{
    ScratchSettings Settings;
    TAttrsHolder H;
    TConnectionAttrs* A = H.Attrs();
    A->Initialize(dbtFireDAC, ddFB, dntUnknown);
    A->SetParamValue(cprServer, QStringLiteral("fbhost"));
    // A fixed library path keeps the number of empty attributes, counted below, independent of
    // what is installed on the machine.
    A->SetParamValue(cprVendorLib, QStringLiteral("/opt/firebird/lib/libfbclient.so.2"));
    A->SetParamValue(cprPassword, QStringLiteral("masterkey7"));
    const int Count = A->Count();

    // Called twice on purpose: the second call must not add another PassKey, so the count grows by
    // one only.
    A->PreparePasswordForSerializing();
    A->PreparePasswordForSerializing();
    ASSERT_EQ(A->Count(), Count + 1);
    const TConnectionAttr* Key = A->GetItem(Count);
    EXPECT_EQ(Key->Parameter(), cprPassKey);
    EXPECT_TRUE(Key->Hidden() && Key->IsCustom() && !Key->Required());
    // PassKey takes over the protected text as it stands. It is the carrier of the password in the
    // stream, while the Password item itself is written without properties.
    EXPECT_EQ(Key->StoredValue(), A->AttrByParam(cprPassword)->StoredValue());

    const QByteArray Binary = WriteComponent(&H);
    const QString Text = ObjectBinaryToText(Binary);
    // Taking the key away again after writing leaves the live set with as many attributes as
    // before.
    A->UnPreparePasswordForSerializing();
    EXPECT_EQ(A->Count(), Count);
    // The name is searched for both as single bytes and as UTF-16, where ten characters take 20
    // bytes, since a stream may hold strings in either form.
    for (const QByteArray& Encoded :
         {QByteArray("masterkey7"), QString(QStringLiteral("masterkey7")).toUtf8(),
          QByteArray(reinterpret_cast<const char*>(QStringLiteral("masterkey7").utf16()), 20)}) {
        EXPECT_FALSE(Binary.contains(Encoded));
        EXPECT_FALSE(Text.toUtf8().contains(Encoded));
    }
    // Empty values and the "Password" item are written without properties.
    EXPECT_TRUE(Text.contains(QStringLiteral("      Parameter = cprServer\r\n      Value = 'fbhost'\r\n")))
        << Text.toStdString();
    // Attributes written without properties still take up an item each, so the positions in the
    // stream match those of the set.
    EXPECT_EQ(Text.count(QStringLiteral("    item\r\n    end")), 5) << Text.toStdString();

    // The binary stream and the one rebuilt from its text form must both restore the same
    // password.
    for (const QByteArray& Form : {Binary, ObjectTextToBinary(Text)}) {
        TAttrsHolder R;
        ReadComponent(Form, &R);
        EXPECT_EQ(R.Attrs()->Count(), Count + 1);
        // The first attribute had no value, so its parameter wasn't written either; it comes back
        // as an unknown placeholder.
        EXPECT_EQ(R.Attrs()->GetItem(0)->Parameter(), cprUnknown);
        R.Attrs()->PreparePasswordAfterDeSerializing();
        R.Attrs()->UnPreparePasswordForSerializing();
        // The restored password is added at the end and PassKey is removed, so the total stays at
        // Count + 1 and the password ends up at index Count. The old Password item is still there
        // as an unnamed placeholder.
        ASSERT_EQ(R.Attrs()->Count(), Count + 1);  // placeholders stay until re-initialised
        const TConnectionAttr* P = R.Attrs()->GetItem(Count);
        EXPECT_EQ(P->Parameter(), cprPassword);
        EXPECT_FALSE(P->Hidden() || P->Required());
        EXPECT_EQ(R.Attrs()->Password(), QStringLiteral("masterkey7"));
        EXPECT_EQ(R.Attrs()->AttrByParam(cprPassKey), nullptr);
    }

    // No password: nothing added; an empty PassKey adds no password and is removed all the same.
    TConnectionAttrs Empty;
    // Writing an empty value still creates the attribute; what keeps PassKey from being added is
    // the empty value, not a missing attribute.
    Empty.SetParamValue(cprPassword, QString());
    Empty.PreparePasswordForSerializing();
    EXPECT_EQ(Empty.AttrByParam(cprPassKey), nullptr);
    Empty.DeleteParam(cprPassword);
    Empty.Add(cprPassKey, QString(), false, true, QString(), QString(), QString(), true, false, QString());
    Empty.PreparePasswordAfterDeSerializing();
    // PreparePasswordAfterDeSerializing removes the key by itself here, without a call to
    // UnPreparePasswordForSerializing.
    EXPECT_EQ(Empty.Count(), 0);
}

#include "kmConnectionAttrsTest.moc"

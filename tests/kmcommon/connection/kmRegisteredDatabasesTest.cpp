// Registered databases: the workspace stream with its passwords, the bounded list, moves,
// unique names, the entry's login setters and the name, file and folder lists.
#include "kmConnTestSupport.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using kmconntest::ScratchSettings;

namespace {

// The buffer owns its array, and the returned QByteArray is an implicitly shared copy, so the
// bytes outlive the buffer. AsText picks the text form, otherwise the binary form is written.
QByteArray Save(TDBConnectionInfoList& L, bool AsText)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    L.SaveToStream(B, AsText);
    return B.data();
}

// QBuffer wants a pointer to a non-const array, so it reads from a copy, declared first so that it
// outlives the buffer. An exception from LoadFromStream passes through to the caller, which the
// EReadError check relies on.
void Load(TDBConnectionInfoList& L, const QByteArray& Data)
{
    QByteArray Copy = Data;
    QBuffer B(&Copy);
    B.open(QIODevice::ReadOnly);
    L.LoadFromStream(B);
}

// With false the names come in list order, so tests can compare positions; with true the latest
// entry comes first, as the check with Indexes further down shows.
QStringList Names(const TDBConnectionInfoList& L)
{
    QStringList N;
    L.GetAliasList(N, false);
    return N;
}

// Every way a password could stand in a stream: UTF-8 and UTF-16 bytes.
void ExpectNoPassword(const QByteArray& Data, const QString& Password)
{
    EXPECT_FALSE(Data.contains(Password.toUtf8())) << Password.toStdString();
    // QString::utf16() gives 16-bit units in the byte order of the machine, and the length is in
    // bytes without the terminator: the 14 characters of "pg-Secret-4711" become a pattern of 28
    // bytes.
    const QByteArray Wide(reinterpret_cast<const char*>(Password.utf16()), Password.size() * 2);
    EXPECT_FALSE(Data.contains(Wide)) << Password.toStdString();
}

// The three passwords differ from each other, so a match in a stream, printed with the password,
// tells which entry leaked it.
const QString PgPassword = QStringLiteral("pg-Secret-4711");
const QString FbPassword = QStringLiteral("fb-Geheim-0815");
const QString SqlitePassword = QStringLiteral("sq-Clave-2024");

// A PostgreSQL, a Firebird and a SQLite entry with histories, times and passwords.
void FillThree(TDBConnectionInfoList& L)
{
    TDBConnectionInfo* Pg = L.Add(QStringLiteral("Sales"), QStringLiteral("tc"), PgPassword, QString(), ddPGSQL,
                                  dntAlias, dbtFireDAC);
    Pg->ConnectionAttrs()->SetParamValue(cprServer, QStringLiteral("127.0.0.1"));
    Pg->ConnectionAttrs()->SetParamValue(cprPort, QStringLiteral("55432"));
    Pg->ConnectionAttrs()->SetParamValue(cprDatabase, QStringLiteral("tcdb"));
    // The fractions .25 and .75 are exact in binary, so the reloaded times can be compared with
    // EXPECT_EQ instead of a tolerance.
    Pg->SetCreated(45000.25);
    Pg->SetLastAccessed(45100.75);
    TSQLList* H = Pg->SQLLists()->Add()->SQLList();
    H->Add(QStringLiteral("select * from orders"), 20);
    // Letters outside ASCII show whether the text form carries Unicode through a save and a load.
    H->Add(QString::fromUtf8("select 'Grüße' from dual"), 20);
    // The flag is set by hand because it is part of what must survive the stream: the round trip
    // expects Modified() to be true after loading.
    H->SetModified(true);

    TDBConnectionInfo* Fb = L.Add(QStringLiteral("Ledger"), QStringLiteral("SYSDBA"), FbPassword, QString(), ddFB,
                                  dntFile, dbtIB);
    Fb->ConnectionAttrs()->SetParamValue(cprServer, QStringLiteral("127.0.0.1/30500"));
    Fb->ConnectionAttrs()->SetParamValue(cprDatabase, QStringLiteral("/srv/fb/ledger.fdb"));

    // This entry has a password but no user name, so protecting a password must not depend on a
    // login name being present.
    TDBConnectionInfo* Lite = L.Add(QStringLiteral("Notes"), QString(), SqlitePassword, QString(), ddSQLite, dntFile,
                                    dbtFireDAC);
    Lite->ConnectionAttrs()->SetParamValue(cprDatabase, QStringLiteral("/home/u/notes.db"));
    // Values of the list itself, not of an entry. The 7 is also expected literally in the first
    // lines of the text form.
    L.SetReserved1(7);
    L.SetReserved5(QStringLiteral("r5"));
}

} // namespace

// The order matters: R is loaded while the key file still exists and later serves as the reference
// for NoKey, which is loaded from the same bytes after the key file has been removed.
TEST(RegisteredDatabases, WorkspaceStreamRoundTripsWithoutClearPasswords)
{
    ScratchSettings Settings;
    TDBConnectionInfoList L;
    FillThree(L);
    const QByteArray Text = Save(L, true);
    // Pins the start of the text form byte for byte: the object name, the CR LF line ends, the
    // two-space indent and Reserved1 as the first property.
    ASSERT_TRUE(Text.startsWith("object TDBConnectionListWrapper\r\n  DBConnectionInfoList.Reserved1 = 7\r\n"))
        << Text.left(200).toStdString();
    const QByteArray Binary = Save(L, false);
    for (const QString& P : {PgPassword, FbPassword, SqlitePassword}) {
        ExpectNoPassword(Text, P);
        ExpectNoPassword(Binary, P);
    }
    // The stream leaves the sets as they were.
    EXPECT_EQ(L.GetItem(0)->ConnectionAttrs()->AttrByParam(cprPassKey), nullptr);

    // Reloaded and saved again: the same bytes, in both forms.
    TDBConnectionInfoList R;
    Load(R, Text);
    // Both sides are turned into std::string so that a failure prints readable text. Equality also
    // means that reading and writing again must yield the same protected password values.
    EXPECT_EQ(QString::fromUtf8(Save(R, true)).toStdString(), QString::fromUtf8(Text).toStdString());
    TDBConnectionInfoList RB;
    Load(RB, Binary);
    EXPECT_EQ(Save(RB, false), Binary);

    ASSERT_EQ(Names(R), (QStringList{QStringLiteral("Sales"), QStringLiteral("Ledger"), QStringLiteral("Notes")}));
    EXPECT_EQ(R.GetItem(0)->Password(), PgPassword);
    // Loading fills the temporary password along with the stored one; a caller that uses
    // TempPassword needs no further step.
    EXPECT_EQ(R.GetItem(0)->TempPassword(), PgPassword);
    EXPECT_EQ(R.GetItem(1)->Password(), FbPassword);
    EXPECT_EQ(R.GetItem(2)->Password(), SqlitePassword);
    // The counterpart of the NoKey check below: with the key present no entry may be reported.
    EXPECT_TRUE(R.UnreadablePasswords().isEmpty());
    EXPECT_EQ(R.GetItem(0)->ConnectionAttrs()->GetParamValue(cprPort), QStringLiteral("55432"));
    EXPECT_EQ(R.GetItem(1)->DBDriver(), ddFB);
    EXPECT_EQ(R.GetItem(1)->DBInterface(), dbtIB);
    EXPECT_EQ(R.GetItem(0)->Created(), 45000.25);
    EXPECT_EQ(R.GetItem(0)->LastAccessed(), 45100.75);
    const TSQLList* H = R.GetItem(0)->SQLLists()->GetItem(0)->SQLList();
    EXPECT_EQ(H->Count(), 3);
    EXPECT_EQ(H->GetItem(1)->Text(), QString::fromUtf8("select 'Grüße' from dual"));
    EXPECT_TRUE(H->Modified());
    EXPECT_EQ(R.Reserved1(), 7);
    EXPECT_EQ(R.Reserved5(), QStringLiteral("r5"));
    // FillThree sets neither a limit nor a selection, so these are the values of an untouched
    // list: room for 60 entries and -1 for no selection.
    EXPECT_EQ(R.MaxCount(), 60);
    EXPECT_EQ(R.ItemIndex(), -1);
    // An entry read without a password to protect counts as unchanged.
    TDBConnectionInfoList Plain;
    Plain.Add(QStringLiteral("Plain"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
    TDBConnectionInfoList PlainRead;
    Load(PlainRead, Save(Plain, false));
    ASSERT_EQ(PlainRead.Count(), 1);
    EXPECT_FALSE(PlainRead.GetItem(0)->ConnectionAttrs()->Modified());

    // Without the key file the passwords cannot be read: reported, everything else intact,
    // and saving again keeps the protected values that were stored.
    ASSERT_TRUE(QFile::remove(ProtectionKeyFileName()));
    TDBConnectionInfoList NoKey;
    Load(NoKey, Text);
    // Entries are reported by name and in list order, so the comparison is exact.
    EXPECT_EQ(NoKey.UnreadablePasswords(),
              (QStringList{QStringLiteral("Sales"), QStringLiteral("Ledger"), QStringLiteral("Notes")}));
    // For each entry both passwords read as empty, while the attribute listing, made with the same
    // flags on both sides, must equal that of the list that was read with the key.
    for (int I = 0; I < NoKey.Count(); ++I) {
        EXPECT_EQ(NoKey.GetItem(I)->Password(), QString());
        EXPECT_EQ(NoKey.GetItem(I)->TempPassword(), QString());
        EXPECT_EQ(NoKey.GetItem(I)->ConnectionAttrs()->GetAsList(QStringLiteral("="), false, true, false, true, true, true, true),
                  R.GetItem(I)->ConnectionAttrs()->GetAsList(QStringLiteral("="), false, true, false, true, true, true, true));
    }
    // Password() is empty here, so a save that started from the readable value would lose the
    // password. Identical bytes prove that the stored protected value is written back instead.
    EXPECT_EQ(QString::fromUtf8(Save(NoKey, true)).toStdString(), QString::fromUtf8(Text).toStdString());
    // Clearing the passwords really clears them, also those that cannot be read.
    NoKey.ClearPasswords();
    EXPECT_TRUE(NoKey.UnreadablePasswords().isEmpty());
    // Looks at the raw stored value, since Password() was already empty before the clearing and
    // would prove nothing.
    EXPECT_EQ(NoKey.GetItem(0)->ConnectionAttrs()->AttrByParam(cprPassword)->StoredValue(), QString());
}

// The entry is built from single parameters without Initialize, so everything the loaded set holds
// beyond those must have been added by the load, from the engine "FD" and the driver "POSTGRESQL".
TEST(RegisteredDatabases, LoadingRestoresTheAttributeSetOfEngineAndDriver)
{
    ScratchSettings Settings;
    TDBConnectionInfoList L;
    TDBConnectionInfo* E = L.Add();
    TConnectionAttrs* A = E->ConnectionAttrs();
    A->SetParamValue(cprName, QStringLiteral("Bare"));
    A->SetParamValue(cprDbEngine, QStringLiteral("FD"));
    A->SetParamValue(cprDbType, QStringLiteral("POSTGRESQL"));
    A->SetParamValue(cprServer, QStringLiteral("db.example"));
    A->SetParamValue(cprPassword, QStringLiteral("pw"));
    // A parameter that has no text name in the stream; it accounts for the one attribute more than
    // Fresh has.
    A->SetParamValue(cprNameAlt, QStringLiteral("alt"));
    // Neither cprDbEngine nor cprDbType is set here, so the load has nothing from which to choose
    // an attribute set.
    TDBConnectionInfo* Unknown = L.Add();
    Unknown->ConnectionAttrs()->SetParamValue(cprName, QStringLiteral("Odd"));
    Unknown->ConnectionAttrs()->SetParamValue(cprServer, QStringLiteral("s"));

    TDBConnectionInfoList R;
    Load(R, Save(L, false));
    const TConnectionAttrs* B = R.GetItem(0)->ConnectionAttrs();
    TConnectionAttrs Fresh;
    Fresh.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    // An ASSERT because the loop and the later GetItem(Fresh.Count()) index into B. The known
    // attributes come first, in the order of Fresh, and the extra one stands at index
    // Fresh.Count().
    ASSERT_EQ(B->Count(), Fresh.Count() + 1);
    for (int I = 0; I < Fresh.Count(); ++I) {
        EXPECT_EQ(B->GetItem(I)->Parameter(), Fresh.GetItem(I)->Parameter()) << I;
        EXPECT_EQ(B->GetItem(I)->Required(), Fresh.GetItem(I)->Required()) << I;
        EXPECT_EQ(B->GetItem(I)->DefaultValue(), Fresh.GetItem(I)->DefaultValue()) << I;
    }
    // The port and the unknown format were never set on the source entry; their values come from
    // the restored set's defaults, while the server and the password come from the stream.
    EXPECT_EQ(B->GetParamValue(cprPort), QStringLiteral("5432"));
    EXPECT_EQ(B->GetParamValue(cprUnknownFormat), QStringLiteral("BYTEA"));
    EXPECT_EQ(B->GetParamValue(cprServer), QStringLiteral("db.example"));
    EXPECT_EQ(B->Password(), QStringLiteral("pw"));
    // A parameter without a text name comes back as an unknown attribute with its value.
    EXPECT_EQ(B->GetItem(Fresh.Count())->Parameter(), cprUnknown);
    EXPECT_EQ(B->GetItem(Fresh.Count())->Value(), QStringLiteral("alt"));
    // An entry of unknown engine and driver keeps its attributes as read.
    EXPECT_EQ(R.GetItem(1)->ConnectionAttrs()->Count(), 2);

    // A stream that is not a registered-database stream leaves the list as it was.
    TSQLList Other;
    // The foreign stream is a genuine one, of a TSQLList, so the refusal rests on what the stream
    // holds and not on damaged bytes.
    QBuffer OtherStream;
    OtherStream.open(QIODevice::WriteOnly);
    Other.SaveToStream(OtherStream);
    // R still holds two entries at this point. The names checked next show that the load fails
    // before it removes anything.
    EXPECT_THROW(Load(R, OtherStream.data()), EReadError);
    EXPECT_EQ(Names(R), (QStringList{QStringLiteral("Bare"), QStringLiteral("Odd")}));
}

// Two opposite rules are kept apart here: lowering the limit removes the newest entries at the
// end, whereas adding to a full list removes the oldest at the front.
TEST(RegisteredDatabases, LoweringMaxCountCutsTheEndAddingDropsTheOldest)
{
    TDBConnectionInfoList L;
    // The limit is clamped to the range 4 to 254 rather than refused: 2 becomes 4 and 300 becomes
    // 254.
    L.SetMaxCount(2);
    EXPECT_EQ(L.MaxCount(), 4);
    L.SetMaxCount(300);
    EXPECT_EQ(L.MaxCount(), 254);
    const auto TenEntries = [](TDBConnectionInfoList& List) {
        for (int I = 0; I < 10; ++I)
            List.Add(QStringLiteral("db%1").arg(I), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
    };

    // Lowering the limit deletes from the end; a selection beyond the end moves to the last entry.
    struct Case {
        // Each case starts from ten entries, db0 to db9: Limit and Selected go in, Count and
        // SelectedAfter are expected afterwards. Indexes start at 0 and -1 means no selection.
        int Limit;
        int Selected;
        int Count;
        int SelectedAfter;
    };
    // In the first case ten entries are cut to four, so index 8 no longer exists and the selection
    // moves to 3, the last one left. Index 2 with a limit of 6 still exists and stays, and -1 is
    // never turned into a selection.
    const Case Cases[] = {
        {4, 8, 4, 3},
        {10, 8, 10, 8},  // nothing beyond the limit: the selection stays
        {8, 9, 8, 7},
        {6, 2, 6, 2},
        {5, -1, 5, -1},
    };
    for (const Case& C : Cases) {
        TDBConnectionInfoList Ten;
        TenEntries(Ten);
        // The selection has to be set before the limit is lowered, because its correction by
        // SetMaxCount is what is tested.
        Ten.SetItemIndex(C.Selected);
        Ten.SetMaxCount(C.Limit);
        EXPECT_EQ(Ten.Count(), C.Count) << C.Limit;
        EXPECT_EQ(Ten.ItemIndex(), C.SelectedAfter) << C.Limit;
        // The name of the last entry shows which end was cut: with a limit of 4 it must be db3,
        // not db9.
        EXPECT_EQ(Ten.GetItem(C.Count - 1)->Name(), QStringLiteral("db%1").arg(C.Count - 1)) << C.Limit;
    }
    // The limit was left at 254 above; 60 gives room for all ten entries before the cut to 4.
    L.SetMaxCount(60);
    TenEntries(L);
    L.SetMaxCount(4);
    EXPECT_EQ(Names(L), (QStringList{QStringLiteral("db0"), QStringLiteral("db1"), QStringLiteral("db2"),
                                     QStringLiteral("db3")}));

    // Adding to a full list frees the oldest; moving never frees.
    L.Add(QStringLiteral("db10"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
    EXPECT_EQ(Names(L), (QStringList{QStringLiteral("db1"), QStringLiteral("db2"), QStringLiteral("db3"),
                                     QStringLiteral("db10")}));
    // The list is full at this moment, four of four. A move done as a plain add would push out an
    // entry, so the count must stay 4; the order becomes db2, db3, db10, db1.
    L.MoveItem(0, 3);
    EXPECT_EQ(L.Count(), 4);
    EXPECT_TRUE(L.KeepMaxCount());
    // A name in other letter case replaces its entry; the new one stands at the end.
    L.Add(QStringLiteral("DB2"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
    // The old db2 is removed before the new one is appended, which makes the room needed, so db3,
    // by then the oldest, is not dropped as well.
    EXPECT_EQ(Names(L), (QStringList{QStringLiteral("db3"), QStringLiteral("db10"), QStringLiteral("db1"),
                                     QStringLiteral("DB2")}));
    // A selection out of range is corrected, not refused: above the end it becomes the last index,
    // here 3, and below zero it becomes -1.
    L.SetItemIndex(10);
    EXPECT_EQ(L.ItemIndex(), 3);
    L.SetItemIndex(-5);
    EXPECT_EQ(L.ItemIndex(), -1);
}

TEST(RegisteredDatabases, MoveSwapInsertAndUniqueNames)
{
    ScratchSettings Settings;
    TDBConnectionInfoList L;
    // Every entry gets a user name made from its own name, so a later check can tell whether the
    // contents moved along with the name.
    for (const char* N : {"a", "b", "c", "d", "e"})
        L.Add(QLatin1String(N), QStringLiteral("u_%1").arg(QLatin1String(N)), QStringLiteral("p"), QString(), ddPGSQL,
              dntAlias, dbtFireDAC);
    TDBConnectionInfo* First = L.GetItem(0);
    First->SQLLists()->Add()->SQLList()->Add(QStringLiteral("select a"), 8);
    // The second argument is the index the entry has after the move: "a" leaves index 0, the
    // others close up, and it ends at index 3, before "e".
    L.MoveItem(0, 3);
    EXPECT_EQ(Names(L), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("a"),
                                     QStringLiteral("e")}));
    // The entry is fetched again by index instead of through First, so the test does not depend on
    // the object staying the same across a move.
    TDBConnectionInfo* Moved = L.GetItem(3);
    EXPECT_EQ(Moved->User_Name(), QStringLiteral("u_a"));
    EXPECT_EQ(Moved->Password(), QStringLiteral("p"));
    EXPECT_EQ(Moved->SQLLists()->GetItem(0)->SQLList()->GetItem(0)->Text(), QStringLiteral("select a"));
    L.MoveItem(3, 0);
    EXPECT_EQ(Names(L), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                     QStringLiteral("e")}));
    // A bad source index throws, and the count checked next shows that no entry was taken out
    // before that.
    EXPECT_THROW(L.MoveItem(-3, 2), EListError);
    EXPECT_EQ(L.Count(), 5);

    L.SwapItems(1, 4);
    EXPECT_EQ(Names(L), (QStringList{QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("c"), QStringLiteral("d"),
                                     QStringLiteral("b")}));
    EXPECT_EQ(L.GetItem(1)->User_Name(), QStringLiteral("u_e"));

    // Inserting never replaces an entry of the same name; beyond the end it adds.
    L.Insert(1, QStringLiteral("A"), QString(), QString(), QString(), ddPGSQL, dntAlias, dbtFireDAC);
    EXPECT_EQ(L.Count(), 6);
    EXPECT_EQ(L.IndexOfName(QStringLiteral("a")), 1);  // the later of two equal names
    // IndexOf goes by name as well: asked for the entry at 0 it answers 1, because "A" at index 1
    // has an equal name when letter case is ignored and the later one wins.
    EXPECT_EQ(L.IndexOf(L.GetItem(0)), 1);
    L.Insert(99, QStringLiteral("a"), QString(), QString(), QString(), ddPGSQL, dntAlias, dbtFireDAC);
    EXPECT_EQ(L.Count(), 6);  // the first "a" was replaced
    EXPECT_EQ(Names(L).last(), QStringLiteral("a"));
    EXPECT_TRUE(L.AliasExists(QStringLiteral("E")));
    QStringList Desc;
    QList<qint32> Indexes;
    // With true the list runs from the newest entry to the oldest, and Indexes gives the list
    // position for each line: the first line is "a" with index 5, the last of six entries.
    L.GetAliasList(Desc, true, &Indexes);
    EXPECT_EQ(Desc.first(), QStringLiteral("a"));
    EXPECT_EQ(Indexes.first(), 5);

    TDBConnectionInfoList U;
    // In an empty list the numbering starts at 001, and without a given base the name is built
    // from the driver.
    EXPECT_EQ(U.GetUniqueDescr(ddPGSQL, QString()), QStringLiteral("Postgresql001"));
    EXPECT_EQ(TDBConnectionInfoList::GetBaseDescr(ddMSSQL), QStringLiteral("Sqlserver"));
    TConnectionAttrs Named;
    Named.SetParamValue(cprName, QStringLiteral("Db001"));
    // Named is changed and added a second time, so the list has to keep its own copy of the
    // attributes to hold both Db001 and DB002.
    U.Add(&Named);
    Named.SetParamValue(cprName, QStringLiteral("DB002"));
    U.Add(&Named);
    // An unknown driver gives the base "Db". Letter case is ignored when taken numbers are sought,
    // so DB002 counts too and the next free name is Db003.
    EXPECT_EQ(U.GetUniqueDescr(ddUnknown, QString()), QStringLiteral("Db003"));
    // A base passed by the caller wins over the driver, and its own spelling is kept in the
    // result.
    EXPECT_EQ(U.GetUniqueDescr(ddPGSQL, QStringLiteral("DB")), QStringLiteral("DB003"));
    TDBConnectionInfoList Full;
    Full.SetMaxCount(254);
    for (int I = 1; I <= 999; ++I)
        Full.Add()->SetName(QStringLiteral("Db%1").arg(I, 3, 10, QLatin1Char('0')));
    // Three digits are a minimum width, not a limit: after Db999 the number grows to four digits
    // instead of starting again.
    EXPECT_EQ(Full.GetUniqueDescr(ddUnknown, QString()), QStringLiteral("Db1000"));
    // An attribute set without a name replaces nothing.
    TConnectionAttrs Nameless;
    U.Add(&Nameless);
    U.Add(&Nameless);
    // Two named entries plus two nameless ones: had an empty name been treated as equal to another
    // empty name, the second nameless set would have replaced the first and left 3.
    EXPECT_EQ(U.Count(), 4);
}

TEST(RegisteredDatabases, LoginSettersKeepThePasswordOutOfTheConnectionString)
{
    ScratchSettings Settings;
    TDBConnectionInfoList L;
    TDBConnectionInfo* E = L.Add();
    E->ConnectionAttrs()->Initialize(dbtADO, ddPGSQL, dntUnknown);
    // The semicolon inside the double quotes belongs to the password, and the stray x after the
    // closing quote belongs to the item but not to the value. So the password is s;x, and nothing
    // of the item may remain in the string.
    E->SetConnectionString(QStringLiteral("Driver={PostgreSQL Unicode};Server=h;UID='bob';PWD=\"s;x\"x;Database=d"));
    EXPECT_EQ(E->User_Name(), QStringLiteral("bob"));
    // A quoted value runs to its closing quote, ";" included, and the whole password item
    // leaves the string; the user name is written back into the string without its quotes.
    EXPECT_EQ(E->Password(), QStringLiteral("s;x"));
    EXPECT_EQ(E->ConnectionString(), QStringLiteral("Driver={PostgreSQL Unicode};Server=h;UID=bob;Database=d;"));

    TDBConnectionInfo* F = L.Add(QStringLiteral("Ado2"), QStringLiteral("alice"), QStringLiteral("given"),
                                 QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=pw1"),
                                 ddMSSQL, dntConString, dbtADO);
    // The given login wins over the one in the string; the user name goes into the string.
    EXPECT_EQ(F->User_Name(), QStringLiteral("alice"));
    EXPECT_EQ(F->Password(), QStringLiteral("given"));
    EXPECT_EQ(F->TempPassword(), QStringLiteral("given"));
    // The item User ID=sa is rewritten to the given alice, the item Password=pw1 disappears, and
    // the string ends with a semicolon that the input did not have.
    EXPECT_EQ(F->ConnectionString(), QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;User ID=alice;"));

    // The temporary mark is dropped only by a real change of name: setting the same name "Ado2"
    // again keeps it, "Renamed" clears it.
    F->SetTemporary(true);
    EXPECT_TRUE(F->Temporary());
    F->SetName(QStringLiteral("Ado2"));
    EXPECT_TRUE(F->Temporary());
    F->SetName(QStringLiteral("Renamed"));
    EXPECT_FALSE(F->Temporary());

    // DDL transactions depend on transaction support. Switching support on again leaves the DDL
    // setting alone, while switching it off clears that setting too.
    F->SetTransactionSupport(true);
    F->SetUseDDLTransactions(true);
    F->SetTransactionSupport(true);
    EXPECT_TRUE(F->UseDDLTransactions());
    F->SetTransactionSupport(false);
    EXPECT_FALSE(F->UseDDLTransactions());

    // Copies share the live connection, not the children.
    QObject Connection;
    F->ConnectionObjects()->SetConnection(&Connection);
    TDbConnectionObjects Child;
    F->AddChildConnection(&Child);
    TDBConnectionInfo Copy;
    // The copy has the same connection pointer as its source, so it refers to the live object
    // instead of opening another one. The child list belongs to the source entry and starts empty
    // in the copy.
    Copy.Assign(F);
    EXPECT_EQ(Copy.ConnectionObjects()->Connection(), &Connection);
    EXPECT_TRUE(Copy.ChildConnections().isEmpty());
    EXPECT_EQ(Copy.Password(), QStringLiteral("given"));
}

// Passwords written in any of the forms that connection strings allow never reach the saved
// list file, in either stream form; the entry still knows the password.
TEST(RegisteredDatabases, SavedListsHoldNoPasswordOfAConnectionString)
{
    ScratchSettings Settings;
    struct TCase {
        // Secret is the fragment that must not be left anywhere, Password the value that must be
        // read. They differ where the value holds a separator: if {sec;retC} were cut at the
        // semicolon, retC would stay behind in the string, and searching for it finds exactly
        // that.
        const char* ConnectionString;
        const char* Secret;
        const char* Password;
    };
    // The cases cover blanks around the key and the equals sign, lower-case keys, values in braces
    // and in both kinds of quotes, and a string quoted as a whole. A doubled closing sign stands
    // for one: {a}}b;secretF} is read as a}b;secretF.
    const TCase Cases[] = {
        {"DSN=a;UID=u; PWD=secretB", "secretB", "secretB"},
        {"Driver={PostgreSQL Unicode};Server=h;PWD={sec;retC};Database=d", "retC", "sec;retC"},
        {"Provider=SQLOLEDB;Data Source=s;User ID=u;Password = secretD", "secretD", "secretD"},
        {"Provider=SQLOLEDB;Password='sec;retE';Data Source=s", "retE", "sec;retE"},
        {"DSN=a;PWD={a}}b;secretF};UID=u", "secretF", "a}b;secretF"},
        {"Provider=P;Password=\"x\"\"y;secretG\";User ID=u", "secretG", "x\"y;secretG"},
        {" pwd =secretH ;DSN=a", "secretH", "secretH"},
        {"\"DSN=a;Password=secretI\"", "secretI", "secretI"},
    };
    for (const bool AsText : {false, true}) {
        for (const TCase& C : Cases) {
            SCOPED_TRACE(C.ConnectionString);
            TDBConnectionInfoList L;
            TDBConnectionInfo* E = L.Add();
            E->ConnectionAttrs()->Initialize(dbtADO, ddMSSQL, dntUnknown);
            E->SetName(QStringLiteral("Ado"));
            E->SetConnectionString(QLatin1String(C.ConnectionString));
            EXPECT_EQ(E->Password(), QLatin1String(C.Password));
            EXPECT_FALSE(E->ConnectionString().contains(QLatin1String(C.Secret)));
            // Every case writes the same file again, so the bytes read back below belong to the
            // list just saved.
            const QString File = Settings.file(QStringLiteral("dblist.bin"));
            L.SaveToFile(File, AsText);
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            const QByteArray Bytes = F.readAll();
            EXPECT_FALSE(Bytes.contains(C.Secret)) << AsText;
            const QString Secret = QString::fromLatin1(C.Secret);
            // The file is searched for the UTF-16 form as well, since a string stored in wide
            // characters would not match the plain search above.
            const QByteArray Utf16(reinterpret_cast<const char*>(Secret.utf16()), Secret.size() * 2);
            EXPECT_FALSE(Bytes.contains(Utf16)) << AsText;
        }
    }
}

// A stream written elsewhere may hold a password in the clear: as the stored password, or as an
// item of the connection string. Reading protects it for this user and takes it out of the
// connection string, so that it is neither shown nor written back in the clear; a password that
// is already protected (also one of another user) stays as it is.
TEST(RegisteredDatabases, ClearPasswordsOfAReadStreamAreProtected)
{
    ScratchSettings Settings;
    // Protected with a different entropy text, so it has the form of a protected value but cannot
    // be read back as an entry's password.
    const QString Foreign = ProtectString(QStringLiteral("x"), QStringLiteral("another entropy"));
    struct TCase {
        const char* Label;
        QString Stored;            // held as it is in the stream's "PassKey"
        QString ConnectionString;  // held as it is
        QString Password;          // read back
        bool Readable;
    };
    // When both places hold a password, the stored one wins, yet the one in the string must still
    // be removed. In the last case the stored value cannot be read, and the string's password is
    // not used in its place: Password() stays empty.
    const QList<TCase> Cases = {
        {"stored in the clear", QStringLiteral("clear-Pw-1"), QString(), QStringLiteral("clear-Pw-1"), true},
        {"in the connection string", QString(), QStringLiteral("DSN=a;UID=u;PWD={cl;ear-Pw-2};X=1"),
         QStringLiteral("cl;ear-Pw-2"), true},
        {"stored and in the string", QStringLiteral("clear-Pw-3"), QStringLiteral("Password=other-Pw-4;DSN=a"),
         QStringLiteral("clear-Pw-3"), true},
        {"protected by another key", Foreign, QStringLiteral("DSN=a;Pwd='other-Pw-5'"), QString(), false},
    };
    for (const bool AsText : {false, true}) {
        for (const TCase& C : Cases) {
            SCOPED_TRACE(std::string(C.Label) + (AsText ? " (text)" : " (binary)"));
            TDBConnectionInfoList Received;
            TDBConnectionInfo* E = Received.Add();
            E->ConnectionAttrs()->Initialize(dbtADO, ddMSSQL, dntUnknown);
            E->SetName(QStringLiteral("Received"));
            // SetStoredValue puts the text in as it is, which is how a clear password gets into
            // the stream at all; SetPassword-like calls are avoided for that reason.
            if (!C.Stored.isEmpty())
                E->ConnectionAttrs()->AttrByParam(cprPassword)->SetStoredValue(C.Stored);
            if (!C.ConnectionString.isEmpty()) {
                // Setting a value first makes sure the attribute exists, since AttrByParam can
                // return null. The raw string then replaces the placeholder without its password
                // being taken out.
                E->ConnectionAttrs()->SetParamValue(cprConnectionString, QStringLiteral("x"));
                E->ConnectionAttrs()->AttrByParam(cprConnectionString)->SetStoredValue(C.ConnectionString);
            }
            TDBConnectionInfoList L;
            Load(L, Save(Received, AsText));
            ASSERT_EQ(L.Count(), 1);
            const TDBConnectionInfo* R = L.GetItem(0);
            EXPECT_EQ(R->Password(), C.Password);
            EXPECT_EQ(R->TempPassword(), C.Password);
            EXPECT_EQ(R->PasswordUnreadable(), !C.Readable);
            // Must stay empty in all four cases, also where the password in the string loses to a
            // stored one.
            EXPECT_TRUE(L.DroppedPasswords().isEmpty());
            // The search uses "ear-Pw-2", the part after the semicolon in {cl;ear-Pw-2}, because
            // that is what a cut at the semicolon would leave behind.
            for (const char* Pw : {"ear-Pw-2", "clear-Pw", "other-Pw"})
                EXPECT_FALSE(R->ConnectionString().contains(QLatin1String(Pw))) << R->ConnectionString().toStdString();
            if (!C.ConnectionString.isEmpty()) {
                // Only the password item may go; every connection string used here has DSN=a,
                // which has to survive.
                EXPECT_TRUE(R->ConnectionString().contains(QLatin1String("DSN=a"))) << R->ConnectionString().toStdString();
            }
            if (!C.Readable) {
                // The unreadable value must be kept exactly, not protected a second time, or its
                // owner could no longer read it.
                EXPECT_EQ(R->ConnectionAttrs()->AttrByParam(cprPassword)->StoredValue(), Foreign);
            }
            TDBConnectionInfoList Again;
            // Saving from an assigned copy shows that the clear text does not come back by way of
            // Assign either.
            Again.Assign(&L);
            const QByteArray Written = Save(Again, AsText);
            for (const char* Pw : {"clear-Pw-1", "cl;ear-Pw-2", "clear-Pw-3", "other-Pw-4", "other-Pw-5"})
                ExpectNoPassword(Written, QLatin1String(Pw));
        }
    }
}

// The form of a protected text is told apart from a clear password without any key.
TEST(RegisteredDatabases, ProtectedTextsAreRecognisedByTheirForm)
{
    ScratchSettings Settings;
    const QString Protected = ProtectString(QStringLiteral("secret"), QStringLiteral("e"));
    EXPECT_TRUE(IsProtectedText(Protected));
    EXPECT_TRUE(IsProtectedText(ProtectString(QString(), QStringLiteral("e"))));
    // None of these may pass: a protected text without its first character, the bare letters
    // "KMP", and long runs of one character. So neither the length nor the first letters alone are
    // enough.
    for (const QString& Clear :
         {QString(), QStringLiteral("secret"), QStringLiteral("KMP"), Protected.mid(1), QString(40, QChar(0x80)),
          QStringLiteral("a").repeated(200)})
        EXPECT_FALSE(IsProtectedText(Clear)) << Clear.toStdString();
}

TEST(RegisteredDatabases, ParameterFileAndFolderLists)
{
    kmtest::ScratchDir Dir;
    const QString Folder = Dir.path();
    TDBConnectionInfoList L;
    // A null Server leaves the parameter unset, so that entry adds nothing to the server list.
    auto AddDb = [&L](const char* Name, TDBDrv Drv, TDbEngine Engine, const QString& Db, const char* Server) {
        TDBConnectionInfo* E = L.Add(QLatin1String(Name), QString(), QString(), QString(), Drv, dntUnknown, Engine);
        E->ConnectionAttrs()->SetParamValue(cprDatabase, Db);
        if (Server)
            E->ConnectionAttrs()->SetParamValue(cprServer, QLatin1String(Server));
    };
    AddDb("one", ddFB, dbtFireDAC, QStringLiteral("/d/One.FDB"), "h1");
    AddDb("two", ddFB, dbtIB, QStringLiteral("/d/two.fdb"), "H1");
    AddDb("three", ddSQLite, dbtFireDAC, QStringLiteral("/d/three.db"), nullptr);
    AddDb("four", ddPGSQL, dbtFireDAC, QStringLiteral("pgdb"), "h2");
    AddDb("five", ddDBASE, dbtADO, QStringLiteral("<FOLDER>") + Folder, nullptr);
    // The same path as the first entry but for letter case, and under another engine: it counts as
    // a duplicate or not depending on the filter used below.
    AddDb("six", ddFB, dbtIB, QStringLiteral("/d/one.fdb"), nullptr);

    QStringList List{QStringLiteral("old")};
    L.GetParamList(cprServer, List);
    // The old content is cleared, and values equal but for letter case appear once in the spelling
    // met first: h1, H1 and h2 give h1 and h2.
    EXPECT_EQ(List, (QStringList{QStringLiteral("h1"), QStringLiteral("h2")}));
    L.GetParamList(ddFB, cprDatabase, List);
    EXPECT_EQ(List, (QStringList{QStringLiteral("/d/One.FDB"), QStringLiteral("/d/two.fdb")}));
    L.GetFolderList(List);
    // The marker <FOLDER> in front of the database value makes it a folder, and it is taken off in
    // the result.
    EXPECT_EQ(List, QStringList{Folder});
    L.GetFileList(QStringLiteral("*.FDB"), false, List);
    // The pattern ignores letter case, so "*.FDB" also finds /d/two.fdb, while /d/one.fdb is
    // dropped as a repeat of /d/One.FDB.
    EXPECT_EQ(List, (QStringList{QStringLiteral("/d/One.FDB"), QStringLiteral("/d/two.fdb")}));
    L.GetFileList(QStringLiteral("*three*"), true, List);
    // The true reverses the pattern: only one path contains "three", so a result of 3 must be the
    // entries that do not match.
    EXPECT_EQ(List.size(), 3);
    L.GetFileList(ddSQLite, List);
    EXPECT_EQ(List, QStringList{QStringLiteral("/d/three.db")});
    L.GetFileList(dbtIB, List);
    // Filtering by engine comes before dropping repeats: /d/One.FDB belongs to the other engine,
    // so /d/one.fdb is listed here.
    EXPECT_EQ(List, (QStringList{QStringLiteral("/d/two.fdb"), QStringLiteral("/d/one.fdb")}));
}

// Registered databases of the older model: reading their stream (built here by hand, and
// written by Free Pascal's component streaming from classes of the same shape), taking them
// over into the current list, and the older list's own operations.
#include "kmComponentStreams.h"
#include "kmConnTestSupport.h"
#include "kmDBConnection.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

using kmconntest::ScratchSettings;

using kmconntest::Bytes;
using kmconntest::Date;
using kmconntest::Short;

namespace {

// A string value in the component stream: the type byte 6, then the text.
QByteArray Str(const char* S)
{
    return Bytes({6}) + Short(S);
}

// An identifier value, used for the enumerations. They are written by name, such as ddFB, under
// the type byte 7.
QByteArray Ident(const char* S)
{
    return Bytes({7}) + Short(S);
}

// The stream an earlier version wrote: four entries, the third with the first one's name in
// other letter case, the fourth with the default driver (not written).
QByteArray OlderStream()
{
    // The bytes follow the nesting of the object. After the signature come the class name, an
    // empty component name and the collection DBInfoList, opened by 14. An item opens with 1, and
    // its property list closes with 0; another 0 closes the collection around it. In Bytes({2, 5,
    // 0}) the first two bytes are the small integer 5 and the last one ends the item. The final
    // three zeros close the collection, the component's properties and its empty list of children.
    // One zero too many or too few shifts everything that follows.
    return QByteArray("TPF0") + Short("TkmDBListWrapper") + Bytes({0}) + Short("DBInfoList") + Bytes({14})
        // 1: Firebird through the InterBase components, with a history
        + Bytes({1}) + Short("Alias") + Str("Ledger alias") + Short("Name") + Str("/data/Ledger.FDB")
        + Short("UserID") + Str("SYSDBA") + Short("Password") + Str("fb-old-pw") + Short("DBDrv") + Ident("ddFB")
        + Short("NameType") + Ident("dntFile") + Short("BaseType") + Ident("dbtIB")
        + Short("SQLLists") + Bytes({14})
        + Bytes({1}) + Short("SQLList.FileName") + Str("/x/h.sql") + Short("SQLList.FileDate") + Date(44000.5)
        + Short("SQLList") + Bytes({14})
        + Bytes({1}) + Short("Text") + Str("select 1") + Short("StartDateTime") + Date(44001.25) + Short("ExecTime")
        + Bytes({2, 5, 0})
        + Bytes({1}) + Short("ExecTime") + Bytes({2, 0, 0}) + Bytes({0})
        + Short("FileName") + Str("/x/h.sql") + Bytes({0})
        + Bytes({0}) + Bytes({0})
        // 2: ADO through a data source, the login in the connection string
        + Bytes({1}) + Short("Name") + Str("Shop") + Short("ConString") + Str("Provider=MSDASQL;DSN=shop;UID=bob;PWD=pw2")
        + Short("Drv") + Str("PostgreSQL Unicode") + Short("DBDrv") + Ident("ddPGSQL") + Short("NameType")
        + Ident("dntAlias") + Short("BaseType") + Ident("dbtADO") + Short("SQLLists") + Bytes({14, 0}) + Bytes({0})
        // 3: the first name again
        + Bytes({1}) + Short("Name") + Str("/data/ledger.fdb") + Short("NameType") + Ident("dntFile")
        + Short("BaseType") + Ident("dbtIB") + Bytes({0})
        // 4: defaults
        + Bytes({1}) + Short("Name") + Str("Plain") + Short("NameType") + Ident("dntUnknown") + Short("BaseType")
        + Ident("dbtUnknown") + Bytes({0})
        + Bytes({0, 0, 0});
}

// QBuffer needs a pointer to a modifiable array, hence the copy. It is declared before the buffer
// so that it outlives it.
void LoadLegacy(TkmDBInfoList& L, const QByteArray& Data)
{
    QByteArray Copy = Data;
    QBuffer B(&Copy);
    B.open(QIODevice::ReadOnly);
    L.LoadFromStream(B);
}

// The buffer uses its own internal array, and the result is returned by value, so it stays valid
// after the buffer is gone.
QByteArray SaveLegacy(TkmDBInfoList& L)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    L.SaveToStream(B);
    return B.data();
}

} // namespace

TEST(LegacyDBList, OlderStreamIsTakenOver)
{
    ScratchSettings Settings;
    TkmDBInfoList Old;
    // Differs from the default of 60, so the check after Assign shows that the limit was taken
    // over and not merely left at its default.
    Old.SetMaxCount(80);
    LoadLegacy(Old, OlderStream());
    // Loading keeps the repeated name; it is dropped later, when the current list takes the
    // entries over.
    ASSERT_EQ(Old.Count(), 4);
    EXPECT_EQ(Old.GetItem(0)->Password(), QStringLiteral("fb-old-pw"));
    EXPECT_EQ(Old.GetItem(0)->DBDrv(), ddFB);
    // Entry 2 has no UserID or Password property in the stream. Both values come from UID=bob and
    // PWD=pw2.
    EXPECT_EQ(Old.GetItem(1)->UserID(), QStringLiteral("bob"));  // from the connection string
    EXPECT_EQ(Old.GetItem(1)->Password(), QStringLiteral("pw2"));
    // The stream leaves DBDrv out for this entry, so the property's default has to fill the gap.
    EXPECT_EQ(Old.GetItem(3)->DBDrv(), ddBdeStd);

    TDBConnectionInfoList L;
    L.Assign(&Old);
    EXPECT_EQ(L.MaxCount(), 80);
    QStringList Names;
    L.GetAliasList(Names, false);
    // Entry 3 differs from entry 1 in letter case alone and is dropped, while the earlier spelling
    // stays. Plain therefore moves from index 3 in the old list to 2 here, and Shop keeps index 1.
    EXPECT_EQ(Names, (QStringList{QStringLiteral("/data/Ledger.FDB"), QStringLiteral("Shop"), QStringLiteral("Plain")}));

    const TDBConnectionInfo* Fb = L.GetItem(0);
    QStringList Attrs;
    Fb->ConnectionAttrs()->ExportToList(Attrs, false);
    // Comparing string lists checks the order of the attributes as well as their values. The path
    // serves as both Name and Database, and the old alias does not appear. The password is
    // readable in this export.
    EXPECT_EQ(Attrs, (QStringList{QStringLiteral("DatabaseType=FIREBIRD"), QStringLiteral("DatabaseEngine=Interbase"),
                                  QStringLiteral("Name=/data/Ledger.FDB"), QStringLiteral("DatabaseKind=File"),
                                  QStringLiteral("Database=/data/Ledger.FDB"), QStringLiteral("User_Name=SYSDBA"),
                                  QStringLiteral("Password=fb-old-pw")}));
    // What is held internally differs from the clear text, although Password() and the export give
    // the clear text back.
    EXPECT_NE(Fb->ConnectionAttrs()->AttrByParam(cprPassword)->StoredValue(), QStringLiteral("fb-old-pw"));
    EXPECT_TRUE(Fb->TransactionSupport());
    EXPECT_TRUE(Fb->UseDDLTransactions());
    // The old stream carries no creation time, so there is no exact value to expect and a lower
    // bound has to do.
    EXPECT_GT(Fb->Created(), 44000.0);
    EXPECT_EQ(Fb->LastAccessed(), 0);
    ASSERT_EQ(Fb->SQLLists()->Count(), 1);
    const TSQLList* H = Fb->SQLLists()->GetItem(0)->SQLList();
    EXPECT_EQ(H->FileName(), QStringLiteral("/x/h.sql"));
    // An exact comparison works because the fractions .5 and .25 have exact binary forms.
    EXPECT_EQ(H->FileDate(), 44000.5);
    // The two items are "select 1" and the one streamed without a text. Neither may get lost, and
    // no extra blank item may be added on the way.
    ASSERT_EQ(H->Count(), 2);
    EXPECT_EQ(H->GetItem(0)->Text(), QStringLiteral("select 1"));
    EXPECT_EQ(H->GetItem(0)->StartDateTime(), 44001.25);
    EXPECT_EQ(H->GetItem(0)->ExecTime(), 5);

    const TDBConnectionInfo* Shop = L.GetItem(1);
    EXPECT_EQ(Shop->DBInterface(), dbtADO);
    EXPECT_EQ(Shop->DBDriver(), ddPGSQL);
    EXPECT_EQ(Shop->DBKind(), dntAlias);
    EXPECT_EQ(Shop->User_Name(), QStringLiteral("bob"));
    EXPECT_EQ(Shop->Password(), QStringLiteral("pw2"));
    // The PWD part is cut out of the string once the password is held separately. The separator
    // after UID=bob stays, hence the trailing semicolon.
    EXPECT_EQ(Shop->ConnectionString(), QStringLiteral("Provider=MSDASQL;DSN=shop;UID=bob;"));

    // Written in the current form, no password stands in the clear.
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    L.SaveToStream(Out);
    EXPECT_FALSE(Out.data().contains("fb-old-pw"));
    EXPECT_FALSE(Out.data().contains("pw2"));

    // The older writer leaves passwords out, and everything else reads back the same.
    const QByteArray Rewritten = SaveLegacy(Old);
    EXPECT_FALSE(Rewritten.contains("fb-old-pw"));
    EXPECT_FALSE(Rewritten.contains("pw2"));
    TkmDBInfoList Again;
    LoadLegacy(Again, Rewritten);
    ASSERT_EQ(Again.Count(), 4);
    EXPECT_EQ(Again.GetItem(0)->Alias(), QStringLiteral("Ledger alias"));
    EXPECT_EQ(Again.GetItem(0)->Password(), QString());
    EXPECT_EQ(Again.GetItem(1)->ConString(), QStringLiteral("Provider=MSDASQL;DSN=shop;UID=bob;"));
    EXPECT_EQ(Again.GetItem(1)->Drv(), QStringLiteral("PostgreSQL Unicode"));
    EXPECT_EQ(Again.GetItem(0)->SQLLists()->GetItem(0)->SQLList()->GetItem(0)->Text(), QStringLiteral("select 1"));
    // Saving the reloaded list must give identical bytes. This covers the properties that are not
    // checked one by one above.
    EXPECT_EQ(SaveLegacy(Again), Rewritten);
}

TEST(LegacyDBList, ListOperations)
{
    TkmDBInfoList L;
    EXPECT_EQ(L.MaxCount(), 60);
    EXPECT_EQ(L.ItemIndex(), -1);
    // The limit is held between 4 and 254: 2 is raised to 4, and 1000 is lowered to 254.
    L.SetMaxCount(2);
    EXPECT_EQ(L.MaxCount(), 4);
    L.SetMaxCount(1000);
    EXPECT_EQ(L.MaxCount(), 254);
    L.SetMaxCount(60);

    // Blanks around the name are trimmed. No driver is passed; for a dbtIB entry it follows from
    // the file extension, with .FDB giving ddFB here and .gdb giving ddIB in the next call.
    TkmDBInfo* A = L.AddItem(QStringLiteral(" /d/DATA.FDB "), QString(), QStringLiteral("u"), QStringLiteral("p"),
                             QString(), dntFile, dbtIB);
    EXPECT_EQ(A->Name(), QStringLiteral("/d/DATA.FDB"));
    EXPECT_EQ(A->DBDrv(), ddFB);
    EXPECT_EQ(A->TempPassword(), QStringLiteral("p"));
    EXPECT_EQ(L.AddItem(QStringLiteral("/d/data.gdb"), QString(), QString(), QString(), QString(), dntFile, dbtIB)->DBDrv(),
              ddIB);
    // The same entry in other letter case replaces the first; another password does not.
    L.AddItem(QStringLiteral("/D/data.fdb"), QString(), QStringLiteral("u"), QStringLiteral("p"), QString(), dntFile, dbtIB);
    // Three calls, two entries: the repeated one took the place of the first and now stands last,
    // after data.gdb. The spelling is that of the latest call.
    EXPECT_EQ(L.Count(), 2);
    EXPECT_EQ(L.GetItem(1)->Name(), QStringLiteral("/D/data.fdb"));
    // Everything but the password equals the entry at index 1, so this one is added beside it.
    L.AddItem(QStringLiteral("/D/data.fdb"), QString(), QStringLiteral("u"), QStringLiteral("q"), QString(), dntFile, dbtIB);
    EXPECT_EQ(L.Count(), 3);
    EXPECT_EQ(L.IndexOf(L.GetItem(1)), 1);

    // A bad index must be refused before anything is added; the count after it confirms that.
    EXPECT_THROW(L.InsertItem(-1, QStringLiteral("x"), QString(), QString(), QString(), QString(), dntFile, dbtIB),
                 EListError);
    EXPECT_EQ(L.Count(), 3);
    L.InsertItem(0, QStringLiteral("first"), QString(), QString(), QString(), QString(), dntUnknown, dbtUnknown);
    // The list was first, data.gdb, data.fdb with p, data.fdb with q. Moving 0 to 2 shifts the two
    // entries between down by one and leaves the last where it is.
    L.MoveItem(0, 2);
    EXPECT_EQ(L.GetItem(2)->Name(), QStringLiteral("first"));
    // Exchanges two entries and shifts none, so the entry now at 0 is the one that was just moved
    // to 2.
    L.SwapItems(0, 2);
    EXPECT_EQ(L.GetItem(0)->Name(), QStringLiteral("first"));
    EXPECT_THROW(L.SwapItems(-4, 1), EListError);

    // Lowering the limit frees the oldest entries.
    for (int I = 0; I < 6; ++I)
        L.AddItem(QStringLiteral("n%1").arg(I), QString(), QString(), QString(), QString(), dntUnknown, dbtUnknown);
    // There are 4 + 6 = 10 entries at this point. Six have to go, taken from the front, which
    // leaves n2 to n5.
    L.SetMaxCount(4);
    QStringList Names;
    for (int I = 0; I < L.Count(); ++I)
        Names << L.GetItem(I)->Name();
    EXPECT_EQ(Names, (QStringList{QStringLiteral("n2"), QStringLiteral("n3"), QStringLiteral("n4"), QStringLiteral("n5")}));

    // Loading keeps every entry, whatever the limit.
    TkmDBInfoList Many;
    for (int I = 0; I < 70; ++I)
        Many.InsertItem(Many.Count(), QStringLiteral("m%1").arg(I), QString(), QString(), QString(), QString(),
                        dntUnknown, dbtUnknown);
    // 70 insertions against the default limit of 60: inserting respects the limit as adding does.
    EXPECT_EQ(Many.Count(), 60);
    TkmDBInfoList Loaded;
    // Raised before the next ten are added, so that they bring the list to 60 + 10 = 70 entries.
    Many.SetMaxCount(254);
    for (int I = 70; I < 80; ++I)
        Many.AddItem(QStringLiteral("m%1").arg(I), QString(), QString(), QString(), QString(), dntUnknown, dbtUnknown);
    LoadLegacy(Loaded, SaveLegacy(Many));
    // Loaded has the default limit of 60 and still receives 70 entries. Its limit stays at 60, so
    // it comes neither from the source list, which has 254, nor from the number loaded.
    EXPECT_EQ(Loaded.Count(), 70);
    EXPECT_EQ(Loaded.MaxCount(), 60);

    // A new list is not empty: it starts with one item.
    TkmSQLList S;
    EXPECT_EQ(S.Count(), 1);
    S.AddItem(QStringLiteral("select 1"), 8);
    S.AddItem(QStringLiteral("select 2"), 8);
    S.AddItem(QStringLiteral("select 1 "), 8);
    // One item at the start plus three added would be four. "select 1 " with its trailing blank
    // counts as the same statement as "select 1" and replaces it, which leaves three. The newer
    // spelling then follows "select 2".
    ASSERT_EQ(S.Count(), 3);
    EXPECT_EQ(S.GetItem(0)->Text(), QStringLiteral("select 2"));
    EXPECT_EQ(S.GetItem(1)->Text(), QStringLiteral("select 1 "));
}

TEST(LegacyDBList, StreamWrittenByFreePascalIsTakenOver)
{
    KM_REQUIRE_PROGRAM("fpc");
    ScratchSettings Settings;
    // Classes of the older model's published shape, streamed by Free Pascal's TWriter.
    const char Source[] = R"(program legacy;
{$mode objfpc}{$H+}
uses Classes, SysUtils;
type
  TDBDrv = (ddBdeStd, ddUnknown, ddDBASE, ddPDOX, ddASCII, ddTXT, ddHTML, ddSQL, ddACCESS, ddIB, ddFB, ddPGSQL);
  TDbKind = (dntFile, dntFolder, dntAlias, dntConString, dntUnknown);
  TDbEngine = (dbtADO, dbtFireDAC, dbtIB, dbtBDE, dbtFileSystem, dbtUnknown);
  TkmSQL = class(TCollectionItem)
  private
    FText, FAffected, FRetrieved: string; FStart: TDateTime; FExec: Integer;
  published
    property Text: string read FText write FText;
    property StartDateTime: TDateTime read FStart write FStart;
    property ExecTime: Integer read FExec write FExec;
    property RowsAffected: string read FAffected write FAffected;
    property RowsRetrieved: string read FRetrieved write FRetrieved;
  end;
  TkmSQLList = class(TCollection)
  private
    FFileName: string; FFileDate: TDateTime;
  published
    property FileName: string read FFileName write FFileName;
    property FileDate: TDateTime read FFileDate write FFileDate;
  end;
  TkmSQLListWrapper = class(TCollectionItem)
  private
    FSQLList: TkmSQLList; FFileName: string;
    procedure SetSQLList(V: TkmSQLList);
  public
    constructor Create(ACollection: TCollection); override;
    destructor Destroy; override;
  published
    property SQLList: TkmSQLList read FSQLList write SetSQLList;
    property FileName: string read FFileName write FFileName;
  end;
  TkmDBInfo = class(TCollectionItem)
  private
    FAlias, FName, FConString, FUserID, FPassword, FDrv: string;
    FDBDrv: TDBDrv; FNameType: TDbKind; FBaseType: TDbEngine; FSQLLists: TCollection;
    procedure SetSQLLists(V: TCollection);
  public
    constructor Create(ACollection: TCollection); override;
    destructor Destroy; override;
  published
    property Alias: string read FAlias write FAlias;
    property Name: string read FName write FName;
    property ConString: string read FConString write FConString;
    property UserID: string read FUserID write FUserID;
    property Password: string read FPassword write FPassword;
    property Drv: string read FDrv write FDrv;
    property DBDrv: TDBDrv read FDBDrv write FDBDrv default ddBdeStd;
    property NameType: TDbKind read FNameType write FNameType;
    property BaseType: TDbEngine read FBaseType write FBaseType;
    property SQLLists: TCollection read FSQLLists write SetSQLLists;
  end;
  TkmDBListWrapper = class(TComponent)
  private
    FList: TCollection;
    procedure SetList(V: TCollection);
  published
    property DBInfoList: TCollection read FList write SetList;
  end;

constructor TkmSQLListWrapper.Create(ACollection: TCollection);
begin
  inherited Create(ACollection);
  FSQLList := TkmSQLList.Create(TkmSQL);
  TkmSQL(FSQLList.Add).Text := '';
end;
destructor TkmSQLListWrapper.Destroy;
begin
  FSQLList.Free;
  inherited Destroy;
end;
procedure TkmSQLListWrapper.SetSQLList(V: TkmSQLList);
begin
  FSQLList.Assign(V);
end;
constructor TkmDBInfo.Create(ACollection: TCollection);
begin
  inherited Create(ACollection);
  FSQLLists := TCollection.Create(TkmSQLListWrapper);
  FNameType := dntUnknown;
  FBaseType := dbtUnknown;
end;
destructor TkmDBInfo.Destroy;
begin
  FSQLLists.Free;
  inherited Destroy;
end;
procedure TkmDBInfo.SetSQLLists(V: TCollection);
begin
  FSQLLists.Assign(V);
end;
procedure TkmDBListWrapper.SetList(V: TCollection);
begin
  FList := V;
end;

var
  W: TkmDBListWrapper;
  L: TCollection;
  E: TkmDBInfo;
  H: TkmSQLListWrapper;
  S: TkmSQL;
  F: TFileStream;
begin
  L := TCollection.Create(TkmDBInfo);
  E := TkmDBInfo(L.Add);
  E.Alias := 'Orders';
  E.Name := '/srv/orders.fdb';
  E.UserID := 'SYSDBA';
  E.Password := 'fpc-pw-77';
  E.DBDrv := ddFB;
  E.NameType := dntFile;
  E.BaseType := dbtIB;
  H := TkmSQLListWrapper(E.SQLLists.Add);
  H.FileName := '/srv/orders.sql';
  H.SQLList.FileName := '/srv/orders.sql';
  H.SQLList.FileDate := 44500.5;
  S := TkmSQL(H.SQLList.Items[0]);
  S.Text := 'select count(*) from orders';
  S.StartDateTime := 44501.75;
  S.ExecTime := 1234;
  S.RowsRetrieved := '1';
  TkmSQL(H.SQLList.Add).Text := '';
  E := TkmDBInfo(L.Add);
  E.Name := 'Warehouse';
  E.ConString := 'Provider=MSDASQL;DSN=wh;UID=amy;PWD=wh-pw-88';
  E.UserID := 'amy';
  E.Password := 'wh-pw-88';
  E.NameType := dntAlias;
  E.BaseType := dbtADO;
  W := TkmDBListWrapper.Create(nil);
  W.DBInfoList := L;
  F := TFileStream.Create(ParamStr(1), fmCreate);
  F.WriteComponent(W);
  F.Free;
end.
)";
    const QString Pas = Settings.file(QStringLiteral("legacy.pas"));
    {
        // The inner block closes the file before the compiler is started, so the whole source is
        // on disk by then.
        QFile F(Pas);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Source);
    }
    const QString Exe = Settings.file(QStringLiteral("legacy"));
    // The options -FU and -o send the unit output and the program to the scratch folder, so the
    // build leaves nothing in the working directory.
    const kmtest::ProcessResult Build = kmtest::RunProcess(
        QStringLiteral("fpc"), {QStringLiteral("-O1"), QStringLiteral("-FU") + Settings.path(), QStringLiteral("-o") + Exe, Pas});
    // The compiler's messages are added to the failure, because the exit code alone would not tell
    // which line of the Pascal source it rejected.
    ASSERT_EQ(Build.exitCode, 0) << Build.out.toStdString() << Build.err.toStdString();
    const QString StreamFile = Settings.file(QStringLiteral("legacy.bin"));
    // The program reads its first argument as the name of the file to write.
    const kmtest::ProcessResult Run = kmtest::RunProcess(Exe, {StreamFile});
    ASSERT_EQ(Run.exitCode, 0) << Run.err.toStdString();

    TkmDBInfoList Old;
    Old.LoadFromFile(StreamFile);
    ASSERT_EQ(Old.Count(), 2);
    TDBConnectionInfoList L;
    L.Assign(&Old);
    ASSERT_EQ(L.Count(), 2);
    const TDBConnectionInfo* Orders = L.GetItem(0);
    EXPECT_EQ(Orders->Name(), QStringLiteral("/srv/orders.fdb"));
    // Enumerations travel as identifiers, so this depends on the name ddFB and not on its position
    // in the Pascal type. The same holds for the engine and the kind.
    EXPECT_EQ(Orders->DBDriver(), ddFB);
    EXPECT_EQ(Orders->DBInterface(), dbtIB);
    EXPECT_EQ(Orders->User_Name(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(Orders->Password(), QStringLiteral("fpc-pw-77"));
    const TSQLList* H = Orders->SQLLists()->GetItem(0)->SQLList();
    EXPECT_EQ(H->FileName(), QStringLiteral("/srv/orders.sql"));
    // Tolerates a few units in the last place, as the date has gone through another language's
    // floating-point writer on its way here.
    EXPECT_DOUBLE_EQ(H->FileDate(), 44500.5);
    // The Pascal constructor makes the first item, which the program fills with the statement, and
    // the program then adds a blank second one. A count of three would mean that a blank item made
    // while loading was kept as well.
    ASSERT_EQ(H->Count(), 2);
    EXPECT_EQ(H->GetItem(0)->Text(), QStringLiteral("select count(*) from orders"));
    EXPECT_DOUBLE_EQ(H->GetItem(0)->StartDateTime(), 44501.75);
    EXPECT_EQ(H->GetItem(0)->ExecTime(), 1234);
    EXPECT_EQ(H->GetItem(0)->RowsRetrieved(), QStringLiteral("1"));
    const TDBConnectionInfo* Warehouse = L.GetItem(1);
    // The Pascal program sets the password twice, as a property and as PWD in the connection
    // string. It must arrive here once.
    EXPECT_EQ(Warehouse->Password(), QStringLiteral("wh-pw-88"));
    EXPECT_EQ(Warehouse->User_Name(), QStringLiteral("amy"));
    // As in the hand-built stream, PWD is removed and the rest of the string keeps its order and
    // its closing semicolon.
    EXPECT_EQ(Warehouse->ConnectionString(), QStringLiteral("Provider=MSDASQL;DSN=wh;UID=amy;"));
    EXPECT_EQ(Warehouse->DBKind(), dntAlias);
}

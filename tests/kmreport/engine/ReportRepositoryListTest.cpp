// The repository list: names kept unique, the bounded count, moving and swapping, folders of
// registered file-system entries, key value texts, and the stream inside the workspace file
// (written and read again identically, damaged streams refused without a change, repeated
// names renamed with a message instead of failing the whole list).
#include "ReportTestSupport.h"

#include "kmDBConnection.h"
#include "kmReportRepository.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <memory>

namespace {

QString Names(const TkmReportRepositoryList& L)
{
    QStringList N;
    for (int I = 0; I < L.Count(); ++I)
        N << L.Items(I)->Name();
    return N.join(u' ');
}

QByteArray Stream(TkmReportRepositoryList& L)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    L.SaveToStream(B);
    return B.data();
}

void Load(TkmReportRepositoryList& L, QByteArray Data)
{
    QBuffer B(&Data);
    B.open(QIODevice::ReadOnly);
    L.LoadFromStream(B);
}

// A list of two folder repositories and a table repository with parameters and key fields.
void Fill(TkmReportRepositoryList& L)
{
    L.Add(QStringLiteral("Examples"), QStringLiteral("Db001"), rdstQuery, QString(), QString());
    TkmReportRepository* T = L.Add(QStringLiteral("Stored reports"), QStringLiteral("Sales"), rdstTable,
                                   QStringLiteral("reports"), QStringLiteral("report"));
    T->SetKeyFieldNames(QStringLiteral("id;\"group name\""));
    T->SetReadOnly(true);
    T->QueryParamList()->Add(QStringLiteral("MINID"), QStringLiteral("From"), QStringLiteral("5"), false, false,
                             ftInteger, QStringLiteral("1;5;9"));
    TkmReportRepository* Q = L.Add(QStringLiteral("Grüße"), QStringLiteral("Db002"), rdstQuery,
                                   QStringLiteral("select * from r where id >= :MINID"), QStringLiteral("body"));
    Q->SetKeyFieldNames(QStringLiteral("id"));
}

TEST(ReportRepositoryList, NamesStayUniqueAndTheCountStaysBounded)
{
    TkmReportRepositoryList L;
    Fill(L);
    EXPECT_EQ(Names(L), QStringLiteral("Examples Stored reports Grüße"));
    // Renaming to the own name in other letter case is refused; the same text does nothing.
    TkmReportRepository* First = L.Items(0);
    EXPECT_EQ(RaisedMessage([&] { First->SetName(QStringLiteral("EXAMPLES")); }),
              QStringLiteral("KMR-11001: Repository name 'EXAMPLES' already exists."));
    EXPECT_EQ(RaisedMessage([&] { First->SetName(QStringLiteral("grüße")); }),
              QStringLiteral("KMR-11001: Repository name 'grüße' already exists."));
    EXPECT_EQ(RaisedMessage([&] { First->SetName(QStringLiteral("Examples")); }), QString());
    EXPECT_EQ(First->Name(), QStringLiteral("Examples"));

    // Adding a name that exists in another case replaces that repository, at the end.
    L.Add(QStringLiteral("examples"), QStringLiteral("Db009"), rdstQuery, QString(), QString());
    EXPECT_EQ(Names(L), QStringLiteral("Stored reports Grüße examples"));
    EXPECT_EQ(L.GetUniqueDescr(QString()), QStringLiteral("Repository"));
    L.Add(QStringLiteral("Repository"), QString(), rdstQuery, QString(), QString());
    L.Add(QStringLiteral("Repository_001"), QString(), rdstQuery, QString(), QString());
    EXPECT_EQ(L.GetUniqueDescr(QString()), QStringLiteral("Repository_002"));

    // Inserting a used name fails and leaves the list as it was.
    EXPECT_FALSE(RaisedMessage([&] {
                     L.Insert(0, QStringLiteral("REPOSITORY"), QString(), rdstQuery, QString(), QString());
                 }).isEmpty());
    EXPECT_EQ(L.Count(), 5);

    // MaxCount: clamped to 4..254; lowering deletes from the end and keeps ItemIndex inside.
    L.SetMaxCount(300);
    EXPECT_EQ(L.MaxCount(), 254);
    for (int I = 0; L.Count() < 10; ++I)
        L.Add(QStringLiteral("R%1").arg(I), QString(), rdstQuery, QString(), QString());
    L.SetItemIndex(7);
    L.SetMaxCount(3);
    EXPECT_EQ(L.MaxCount(), 4);
    EXPECT_EQ(L.Count(), 4);
    EXPECT_EQ(L.ItemIndex(), 3);
    EXPECT_EQ(Names(L), QStringLiteral("Stored reports Grüße examples Repository"));
    // Adding beyond MaxCount drops the oldest.
    L.Add(QStringLiteral("New"), QString(), rdstQuery, QString(), QString());
    EXPECT_EQ(Names(L), QStringLiteral("Grüße examples Repository New"));
    L.SetItemIndex(99);
    EXPECT_EQ(L.ItemIndex(), 3);
}

// A name is found in any letter case, also when the case differs only in its last letter, in a
// letter beyond ASCII or in one outside the basic plane; a name of another length or other last
// letter is not found.
TEST(ReportRepositoryList, NamesAreFoundInAnyLetterCase)
{
    TkmReportRepositoryList L;
    const QString Deseret = QString::fromUtf8("Bericht \xF0\x90\x90\x80");      // capital long I
    const QString DeseretSmall = QString::fromUtf8("BERICHT \xF0\x90\x90\xA8"); // its small letter
    for (const QString& Name : {QStringLiteral("Repository 1"), QStringLiteral("Repository 12"),
                                QStringLiteral("Grüße Ä"), Deseret, QStringLiteral("Σ")})
        L.Add(Name, QString(), rdstQuery, QString(), QString());
    const struct {
        QString Name;
        int Index;
    } Cases[] = {
        {QStringLiteral("repository 1"), 0},  {QStringLiteral("REPOSITORY 12"), 1},
        {QStringLiteral("Repository 2"), -1}, {QStringLiteral("Repository 13"), -1},
        {QStringLiteral("Repository 123"), -1}, {QStringLiteral("grüße ä"), 2},
        {QStringLiteral("GRÜSSE Ä"), -1},     {DeseretSmall, 3},
        {QStringLiteral("σ"), 4},             {QStringLiteral("ς"), 4},
        {QString(), -1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name.toStdString());
        EXPECT_EQ(L.IndexOfName(C.Name), C.Index);
        EXPECT_EQ(L.IndexOfName(C.Name), [&] {
            for (int I = L.Count() - 1; I >= 0; --I)
                if (L.Items(I)->Name().compare(C.Name, Qt::CaseInsensitive) == 0)
                    return I;
            return -1;
        }()) << "the lookup agrees with QString's comparison";
    }
}

TEST(ReportRepositoryList, SwappingAndMovingKeepEveryName)
{
    TkmReportRepositoryList L;
    Fill(L);
    L.SwapItems(0, 2);
    EXPECT_EQ(Names(L), QStringLiteral("Grüße Stored reports Examples"));
    EXPECT_EQ(L.Items(0)->DatasetText(), QStringLiteral("select * from r where id >= :MINID"));
    EXPECT_EQ(L.Items(2)->DBConnectionInfoName(), QStringLiteral("Db001"));
    L.SwapItems(1, 1);
    L.SwapItems(5, 0);  // clamped to the last one
    EXPECT_EQ(Names(L), QStringLiteral("Examples Stored reports Grüße"));

    L.MoveItem(0, 2);
    EXPECT_EQ(Names(L), QStringLiteral("Stored reports Grüße Examples"));
    L.MoveItem(2, 0);
    EXPECT_EQ(Names(L), QStringLiteral("Examples Stored reports Grüße"));
    const TkmReportRepository* T = L.Items(1);
    EXPECT_EQ(T->KeyFieldNames(), QStringLiteral("id;\"group name\""));
    EXPECT_EQ(T->QueryParamList()->Count(), 1);
    // The read-only setting moves with its repository.
    L.MoveItem(1, 2);
    EXPECT_EQ(Names(L), QStringLiteral("Examples Grüße Stored reports"));
    EXPECT_TRUE(L.Items(2)->ReadOnly());
    EXPECT_FALSE(L.Items(1)->ReadOnly());
    L.SwapItems(2, 0);
    EXPECT_EQ(Names(L), QStringLiteral("Stored reports Grüße Examples"));
    EXPECT_TRUE(L.Items(0)->ReadOnly());
    EXPECT_FALSE(L.Items(2)->ReadOnly());
}

TEST(ReportRepositoryList, FoldersOfRegisteredFileSystemEntries)
{
    kmtest::ScratchDir Dir;
    TDBConnectionInfoList Dbs;
    TDBConnectionInfo* Folder =
        Dbs.Add(QStringLiteral("Reports folder"), QString(), QString(), QString(), ddUnknown, dntFolder, dbtFileSystem);
    Folder->ConnectionAttrs()->SetParamValue(cprDatabase, Dir.path());
    TkmReportRepositoryList L;
    L.SetConnectionInfoList(&Dbs);
    TkmReportRepository* R = L.Add(QStringLiteral("Mine"), QStringLiteral("Reports folder"), rdstQuery, {}, {});
    EXPECT_EQ(R->DbInterface(), dbtFileSystem);
    EXPECT_EQ(R->DirectoryName(), Dir.path());
    // The same folder with a trailing delimiter and in other letter case.
    EXPECT_EQ(L.IndexOfDirectory(Dir.path() + u'/'), 0);
    EXPECT_EQ(L.IndexOfDirectory(Dir.path().toUpper()), 0);
    EXPECT_EQ(L.AddDirectory(Dir.path(), QStringLiteral("Other"), QString(), false), 0);
    // Forced: a second repository on the same entry.
    EXPECT_EQ(L.AddDirectory(Dir.path(), QStringLiteral("Mine"), QString(), true), 1);
    EXPECT_EQ(L.Items(1)->Name(), QStringLiteral("Mine_001"));
    EXPECT_EQ(L.Items(1)->DBConnectionInfoName(), QStringLiteral("Reports folder"));
    // A folder no entry names gets a new file-system entry.
    const QString Other = Dir.file(QStringLiteral("other"));
    EXPECT_EQ(L.AddDirectory(Other, QString(), QString(), false), 2);
    ASSERT_EQ(Dbs.Count(), 2);
    EXPECT_EQ(Dbs.GetItem(1)->Name(), QStringLiteral("Db001"));
    EXPECT_EQ(Dbs.GetItem(1)->DBInterface(), dbtFileSystem);
    EXPECT_EQ(L.Items(2)->Name(), QStringLiteral("Repository"));
    EXPECT_EQ(L.Items(2)->DirectoryName(), Other);
    // Without the entry the repository is a table repository with no engine.
    Dbs.Delete(0);
    EXPECT_EQ(R->DbInterface(), dbtUnknown);
    EXPECT_EQ(R->DirectoryName(), QString());
    L.SetConnectionInfoList(nullptr);
    EXPECT_EQ(L.Items(2)->DbInterface(), dbtUnknown);
    // Registered databases that go before the list are forgotten, not used after their end.
    auto Gone = std::make_unique<TDBConnectionInfoList>();
    L.SetConnectionInfoList(Gone.get());
    Gone.reset();
    EXPECT_EQ(L.ConnectionInfoList(), nullptr);
    EXPECT_EQ(L.Items(0)->DirectoryName(), QString());
}

TEST(ReportRepositoryList, KeyValueTexts)
{
    struct {
        QStringList Values;
        const char* Text;
    } Cases[] = {
        {{QStringLiteral("1"), QStringLiteral("a b")}, "1;\"a b\""},
        {{QString()}, "\"\""},
        {{QStringLiteral("x\"y"), QStringLiteral("p;q"), QStringLiteral("tab\there")}, "\"x\"\"y\";\"p;q\";\"tab\there\""},
        {{QStringLiteral("a"), QString(), QStringLiteral("c")}, "a;;c"},
        {{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3"), QStringLiteral("k4"), QStringLiteral("k5"),
          QStringLiteral("k6")},
         "k1;k2;k3;k4;k5;k6"},
        {{QStringLiteral("Grüße")}, "Grüße"},
    };
    for (const auto& C : Cases) {
        const QString Text = QString::fromUtf8(C.Text);
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(KeyValuesToText(C.Values), Text);
        EXPECT_EQ(KeyTextToValues(Text), C.Values);
    }
    EXPECT_EQ(KeyTextToValues(QString()), QStringList());
    // Only ";" separates; blanks stay in the value.
    EXPECT_EQ(KeyTextToValues(QStringLiteral(" a ; b")), (QStringList{QStringLiteral(" a "), QStringLiteral(" b")}));
    EXPECT_EQ(KeyTextToValues(QStringLiteral("a;")), (QStringList{QStringLiteral("a"), QString()}));
}

TEST(ReportRepositoryList, TheStreamReadsBackIdentically)
{
    TkmReportRepositoryList L;
    Fill(L);
    const QByteArray Data = Stream(L);
    ASSERT_TRUE(Data.startsWith("TPF0"));
    // Only the stored properties are written, under their names.
    EXPECT_TRUE(Data.contains("TReportRepositoryListWrapper"));
    EXPECT_TRUE(Data.contains("ReportRepositoryList"));
    EXPECT_TRUE(Data.contains("rdstTable"));
    EXPECT_FALSE(Data.contains("DirectoryName"));
    EXPECT_FALSE(Data.contains("ReportCount"));

    TkmReportRepositoryList Read;
    TDBConnectionInfoList Dbs;
    Read.SetConnectionInfoList(&Dbs);
    Read.SetMaxCount(10);
    Read.SetItemIndex(0);
    Load(Read, Data);
    EXPECT_EQ(Stream(Read), Data);
    EXPECT_EQ(Names(Read), Names(L));
    EXPECT_EQ(Read.ItemIndex(), -1);
    EXPECT_EQ(Read.ConnectionInfoList(), nullptr);
    EXPECT_EQ(Read.MaxCount(), 60);
    EXPECT_TRUE(Read.LastLoadingErrors().isEmpty());
    const TkmReportRepository* T = Read.Items(1);
    EXPECT_EQ(T->DatasetType(), rdstTable);
    EXPECT_EQ(T->KeyFieldNames(), QStringLiteral("id;\"group name\""));
    EXPECT_EQ(T->ReportFieldName(), QStringLiteral("report"));
    EXPECT_TRUE(T->ReadOnly());
    ASSERT_EQ(T->QueryParamList()->Count(), 1);
    EXPECT_EQ(T->QueryParamList()->Items(0)->PossibleValues(), QStringLiteral("1;5;9"));
    EXPECT_EQ(T->QueryParamList()->Items(0)->Value(), QStringLiteral("5"));

    // The file form is the same stream.
    kmtest::ScratchDir Dir;
    L.SaveToFile(Dir.file(QStringLiteral("list.bin")));
    TkmReportRepositoryList FromFile;
    FromFile.LoadFromFile(Dir.file(QStringLiteral("list.bin")));
    EXPECT_EQ(Stream(FromFile), Data);
}

TEST(ReportRepositoryList, RepeatedNamesAreRenamedWithAMessage)
{
    TkmReportRepositoryList Loose;
    Loose.SetUniqueNames(false);
    for (const char* Name : {"Sales", "SALES", "Sales"}) {
        TkmReportRepository* R = Loose.Add();
        R->SetName(QString::fromLatin1(Name));
        R->SetDBConnectionInfoName(QStringLiteral("Db%1").arg(Loose.Count(), 3, 10, QLatin1Char('0')));
    }
    ASSERT_EQ(Loose.Count(), 3) << "a list without the unique rule keeps repeated names";
    // Assign copies the rule first, so the repeated names are copied as they are.
    TkmReportRepositoryList Copy;
    Copy.Assign(&Loose);
    EXPECT_EQ(Names(Copy), QStringLiteral("Sales SALES Sales"));

    TkmReportRepositoryList Read;
    Load(Read, Stream(Loose));
    EXPECT_EQ(Names(Read), QStringLiteral("Sales SALES_001 Sales_002"));
    EXPECT_EQ(Read.Items(1)->DBConnectionInfoName(), QStringLiteral("Db002"));
    EXPECT_EQ(Read.Items(2)->DBConnectionInfoName(), QStringLiteral("Db003"));
    ASSERT_EQ(Read.LastLoadingErrors().size(), 2);
    EXPECT_TRUE(Read.LastLoadingErrors().at(0).startsWith(QStringLiteral("KMR-11001: Repository name 'SALES'")));
    EXPECT_TRUE(Read.LastLoadingErrors().at(0).contains(QStringLiteral("'SALES_001'")));
    // Written again, the list reads back without messages.
    TkmReportRepositoryList Again;
    Load(Again, Stream(Read));
    EXPECT_EQ(Names(Again), Names(Read));
    EXPECT_TRUE(Again.LastLoadingErrors().isEmpty());
}

// Names repeated in any letter case (beyond ASCII, outside the basic plane, the Kelvin sign, the
// final sigma) are renamed while a stream is read, also when a new name meets a later one; names
// that differ in length stay. Repositories without a name, and one named as such a repository
// becomes, get the base name's next free number without a message.
TEST(ReportRepositoryList, RepeatedNamesAreFoundInAnyLetterCaseWhileAStreamIsRead)
{
    const QString Deseret = QString::fromUtf8("Bericht \xF0\x90\x90\x80");
    const QString DeseretSmall = QString::fromUtf8("BERICHT \xF0\x90\x90\xA8");
    const QString Kelvin = QString::fromUtf8("\xE2\x84\xAA") + QStringLiteral("elvin");
    const struct {
        QStringList Stored;
        QStringList Read;
        int Messages;
    } Cases[] = {
        {{QStringLiteral("Grüße Ä"), QStringLiteral("grüße ä"), QStringLiteral("GRÜSSE Ä")},
         {QStringLiteral("Grüße Ä"), QStringLiteral("grüße ä_001"), QStringLiteral("GRÜSSE Ä")},
         1},
        {{Deseret, DeseretSmall}, {Deseret, DeseretSmall + QStringLiteral("_001")}, 1},
        {{Kelvin, QStringLiteral("kelvin")}, {Kelvin, QStringLiteral("kelvin_001")}, 1},
        {{QStringLiteral("Σ"), QStringLiteral("σ"), QStringLiteral("ς")},
         {QStringLiteral("Σ"), QStringLiteral("σ_001"), QStringLiteral("ς_002")},
         2},
        {{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("A_001")},
         {QStringLiteral("A"), QStringLiteral("a_001"), QStringLiteral("A_001_001")},
         2},
        {{QString(), QString()}, {QStringLiteral("Repository"), QStringLiteral("Repository_001")}, 0},
        {{QString(), QStringLiteral("Repository"), QStringLiteral("repository")},
         {QStringLiteral("Repository"), QStringLiteral("Repository_001"), QStringLiteral("Repository_002")},
         1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Stored.join(u'|').toStdString());
        TkmReportRepositoryList Loose;
        Loose.SetUniqueNames(false);
        for (const QString& Name : C.Stored)
            Loose.Add()->SetName(Name);
        TkmReportRepositoryList Read;
        Read.Add(QStringLiteral("Replaced"), QString(), rdstQuery, QString(), QString());
        Load(Read, Stream(Loose));
        QStringList Got;
        for (int I = 0; I < Read.Count(); ++I)
            Got << Read.Items(I)->Name();
        EXPECT_EQ(Got, C.Read);
        EXPECT_EQ(Read.LastLoadingErrors().size(), C.Messages) << Read.LastLoadingErrors().join(u'\n').toStdString();
        // Each name read is found where it is.
        for (int I = 0; I < Read.Count(); ++I)
            EXPECT_EQ(Read.IndexOfName(C.Read.at(I)), I);
    }
}

TEST(ReportRepositoryList, DamagedStreamsAreRefusedAndChangeNothing)
{
    TkmReportRepositoryList Source;
    Fill(Source);
    const QByteArray Good = Stream(Source);

    TkmReportRepositoryList L;
    L.Add(QStringLiteral("Kept"), QStringLiteral("Db001"), rdstQuery, QString(), QString());
    const QByteArray Before = Stream(L);
    auto ExpectRefused = [&](const QByteArray& Bad, const char* What) {
        SCOPED_TRACE(What);
        const QString Msg = RaisedMessage([&] { Load(L, Bad); });
        EXPECT_FALSE(Msg.isEmpty());
        EXPECT_EQ(Stream(L), Before);
    };
    ExpectRefused(QByteArray(), "empty");
    ExpectRefused("TPF1" + Good.mid(4), "wrong signature");
    ExpectRefused(Good.left(Good.size() - 1), "last byte missing");
    ExpectRefused(Good.left(Good.size() / 2), "cut in half");
    // The registered-database stream is no repository list.
    TDBConnectionInfoList Dbs;
    Dbs.Add();
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    Dbs.SaveToStream(B);
    ExpectRefused(B.data(), "another list");
    // An unknown data set type.
    QByteArray BadEnum = Good;
    BadEnum.replace("rdstTable", "rdstTablX");
    ExpectRefused(BadEnum, "unknown enumeration member");
    // Every single-byte change either reads as a list or is refused without a change.
    for (int I = 4; I < Good.size(); ++I) {
        QByteArray Bad = Good;
        Bad[I] = char(Bad[I] ^ 0x5A);
        TkmReportRepositoryList Target;
        Target.Add(QStringLiteral("Kept"), QStringLiteral("Db001"), rdstQuery, QString(), QString());
        try {
            Load(Target, Bad);
        } catch (const std::exception&) {
            EXPECT_EQ(Stream(Target), Before) << "byte " << I;
        }
    }
}

} // namespace

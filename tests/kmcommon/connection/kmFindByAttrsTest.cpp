// Finding a registered database by an attribute set: the loose search of the data access
// routines and the strict search of the main window.
#include "kmConnTestSupport.h"
#include "kmDBConnection.h"

#include <QFile>
#include <gtest/gtest.h>

using kmconntest::ScratchSettings;

namespace {

// An entry whose attributes are the given "name=value" lines, in that order.
TDBConnectionInfo* AddEntry(TDBConnectionInfoList& L, const QStringList& Lines)
{
    TDBConnectionInfo* E = L.Add();
    E->ConnectionAttrs()->Assign(Lines);
    return E;
}

// The three results FindByAttrs hands back through reference parameters, bundled so that a test
// can check them in one expression.
struct TFound {
    int Index;
    TDBConnectionInfo* Info;
    QObject* Ref;
};

// Index starts at -2, a value no test expects, so a result of -1 proves that the search itself
// reported a miss. Ref starts as RefBefore, which lets a caller see whether the search wrote to
// it.
TFound Find(const TDBConnectionInfoList& L, const QStringList& Search, bool Strict, bool CheckName,
            QObject* RefBefore = nullptr)
{
    TConnectionAttrs S;
    S.Assign(Search);
    TFound F{-2, nullptr, RefBefore};
    L.FindByAttrs(&S, Strict, CheckName, F.Info, F.Index, F.Ref);
    return F;
}

// Arguments left empty still produce their line, such as "Name=" or "User_Name=". In the loose
// search below such an empty value does not restrict the match.
QStringList Pg(const char* Name, const char* Server, const char* User)
{
    return {QStringLiteral("Name=") + QLatin1String(Name), QStringLiteral("DatabaseEngine=FD"),
            QStringLiteral("DatabaseType=POSTGRESQL"), QStringLiteral("Server=") + QLatin1String(Server),
            QStringLiteral("Port=5432"), QStringLiteral("Database=tcdb"), QStringLiteral("User_Name=") + QLatin1String(User)};
}

} // namespace

TEST(FindByAttrs, LooseSearchByNameEngineDriverLoginAndPlace)
{
    ScratchSettings Settings;
    TDBConnectionInfoList L;
    // Only the addresses of these objects matter: they tell which entry's connection object came
    // back in Ref.
    QObject Conn0, Conn2;
    AddEntry(L, Pg("first", "h1", "tc"))->ConnectionObjects()->SetConnection(&Conn0);
    AddEntry(L, {QStringLiteral("Name=named"), QStringLiteral("DatabaseEngine=ADO")});
    AddEntry(L, Pg("third", "H1", "TC"))->ConnectionObjects()->SetConnection(&Conn2);
    AddEntry(L, {QStringLiteral("Name=lite"), QStringLiteral("DatabaseEngine=FD"), QStringLiteral("DatabaseType=SQLITE"),
                 QStringLiteral("Database=<FILE>/d/x.db")});

    // Expected is the index in L, or -1 when nothing may match.
    struct TCase {
        const char* Name;
        QStringList Search;
        bool CheckName;
        int Expected;
    };
    // Entries 0 and 2 differ in name and in the letter case of server and user, so a search by
    // place fits both and gives 2. The search for NAMED asks for engine FD while entry 1 has ADO,
    // and still finds it: a matching name outweighs the other attributes. Entry 3 is stored with a
    // <FILE> tag that the search text lacks.
    const TCase Cases[] = {
        {"same place, the later entry wins", Pg("", "h1", "tc"), false, 2},
        {"the name alone decides", {QStringLiteral("Name=NAMED"), QStringLiteral("DatabaseEngine=FD")}, false, 1},
        {"another name still matches loosely", Pg("zzz", "h1", ""), false, 2},
        {"with CheckName only that name", Pg("zzz", "h1", "tc"), true, -1},
        {"other user", Pg("", "h1", "sa"), false, -1},
        {"other server", Pg("", "h2", "tc"), false, -1},
        {"other driver", {QStringLiteral("DatabaseEngine=FD"), QStringLiteral("DatabaseType=MYSQL"),
                          QStringLiteral("Server=h1"), QStringLiteral("Port=5432"), QStringLiteral("Database=tcdb")},
         false, -1},
        {"other engine", {QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("DatabaseType=POSTGRESQL"),
                          QStringLiteral("Server=h1"), QStringLiteral("Port=5432"), QStringLiteral("Database=tcdb")},
         false, -1},
        {"database compared without its kind tag",
         {QStringLiteral("DatabaseEngine=FD"), QStringLiteral("DatabaseType=SQLITE"), QStringLiteral("Database=/D/X.DB")},
         false, 3},
    };
    // Handed in as the previous Ref value of each search; a miss has to give back this same
    // pointer.
    QObject Untouched;
    for (const TCase& C : Cases) {
        const TFound F = Find(L, C.Search, false, C.CheckName, &Untouched);
        EXPECT_EQ(F.Index, C.Expected) << C.Name;
        if (C.Expected < 0) {
            EXPECT_EQ(F.Info, nullptr) << C.Name;
            EXPECT_EQ(F.Ref, &Untouched) << C.Name;  // left as it was
        } else
            EXPECT_EQ(F.Info, L.GetItem(C.Expected)) << C.Name;
    }
    EXPECT_EQ(Find(L, Pg("", "h1", "tc"), false, false).Ref, &Conn2);
    // Server and user are both wrong here, but the name leads to entry 0 and so to its connection
    // object.
    EXPECT_EQ(Find(L, Pg("first", "x", "x"), false, false).Ref, &Conn0);

    // Temporary entries of another name match only the alternative name.
    TDBConnectionInfoList T;
    AddEntry(T, Pg("tmp1", "h", "u") << QStringLiteral("Temporary=False"));
    // Engine, type, place and user equal those of the entry; the search has an empty name and asks
    // for a temporary connection. That is enough to turn the match into a miss until the name tmp1
    // is supplied as well.
    QStringList Search = Pg("", "h", "u") << QStringLiteral("Temporary=True");
    EXPECT_EQ(Find(T, Search, false, false).Index, -1);
    TConnectionAttrs S;
    S.Assign(Search);
    S.Add()->SetValue(QStringLiteral("tmp1"));  // cprUnknown: read as the alternative name
    TDBConnectionInfo* Info = nullptr;
    int Index = -1;
    QObject* Ref = nullptr;
    // Called directly because Find builds its attributes from text lines, while S now also holds a
    // value that was added without a parameter name.
    T.FindByAttrs(&S, false, false, Info, Index, Ref);
    EXPECT_EQ(Index, 0);

    // With no entries to visit the index must still be set to -1, not left at the -2 that Find
    // puts in.
    TDBConnectionInfoList Empty;
    EXPECT_EQ(Find(Empty, Pg("first", "h1", "tc"), false, false).Index, -1);
}

TEST(FindByAttrs, LooseSearchOfAdoEntriesByDriverAndFormat)
{
    ScratchSettings Settings;
    // The file is created without content, so its mere existence is what the search can go by.
    const QString File = Settings.file(QStringLiteral("orders.mdb"));
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    // A data source of our own, so that its driver is known.
    const QString Ini = Settings.file(QStringLiteral("odbc.ini"));
    {
        QFile F(Ini);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[KM_FIND_NOTES]\nDriver = SQLite3\nDatabase = /tmp/notes.sqlite\n");
    }
    // Kept for the end of the test: the variable belongs to the whole process, and later tests
    // would otherwise read this scratch odbc.ini.
    const QByteArray SavedIni = qgetenv("ODBCINI");
    qputenv("ODBCINI", Ini.toLocal8Bit());

    // Puts the database line last, the same place it has in the searches below.
    auto Ado = [](const char* Type, const QString& Db) {
        return QStringList{QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("DatabaseType=") + QLatin1String(Type),
                           QStringLiteral("Database=") + Db};
    };
    struct TCase {
        const char* Name;
        const char* EntryType;
        QStringList Search;
        bool Found;
    };
    // EntryType is the type of the registered entry, and Search is what is looked for. The data
    // source KM_FIND_NOTES names SQLite3 as its driver in the ini file above, so it finds a SQLITE
    // entry but not an ORACLE one. The .mdb file exists on disk and therefore matches even a DBASE
    // entry.
    const TCase Cases[] = {
        {".csv is text", "TEXT",
         {QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("SpecificFormat=.csv"), QStringLiteral("Database=/d")}, true},
        {".csv is no dBase", "DBASE",
         {QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("SpecificFormat=.csv"), QStringLiteral("Database=/d")}, false},
        {"format named like the driver", "EXCEL",
         {QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("SpecificFormat=Microsoft Excel"), QStringLiteral("Database=/d")},
         true},
        {"an existing file serves any driver", "DBASE",
         {QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("Database=") + File}, true},
        {"same driver", "DBASE", Ado("DBASE", QStringLiteral("/d")), true},
        {"a data source through its driver", "SQLITE",
         {QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("Database=KM_FIND_NOTES")}, true},
        {"a data source of another driver", "ORACLE",
         {QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("Database=KM_FIND_NOTES")}, false},
        {"a connection string through its driver", "SQLITE",
         {QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("DatabaseKind=ConnectionString"),
          QStringLiteral("Database=Driver={SQLite};Database=/x")},
         true},
    };
    for (const TCase& C : Cases) {
        TDBConnectionInfoList L;
        // Gives the entry the same database as the search, so that type and format decide the
        // result. "Database=" has 9 characters: "Database=/d" becomes "/d". Each row must
        // therefore keep its database line last in Search.
        QStringList Entry = Ado(C.EntryType, C.Search.last().mid(9));
        AddEntry(L, Entry);
        // The list is new for each row and holds one entry, so a hit is index 0. EXPECT lets the
        // loop run on to the restore below, which an ASSERT here would skip on failure.
        EXPECT_EQ(Find(L, C.Search, false, false).Index, C.Found ? 0 : -1) << C.Name;
    }
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. Testing for null restores either state exactly.
    if (SavedIni.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", SavedIni);
}

TEST(FindByAttrs, StrictSearchComparesEveryAttributeButThePassword)
{
    ScratchSettings Settings;
    TDBConnectionInfoList L;
    TDBConnectionInfo* E = AddEntry(L, Pg("Sales", "h1", "tc"));
    E->SetPassword(QStringLiteral("entry-pw"));
    // The searches below do not mention an application, yet they are expected to match, so this
    // attribute is left out of the strict comparison just like the password.
    E->ConnectionAttrs()->SetParamValue(cprApplication, QStringLiteral("ignored"));

    EXPECT_EQ(Find(L, Pg("Sales", "h1", "tc") << QStringLiteral("Password=other"), true, false).Index, 0);
    EXPECT_EQ(Find(L, Pg("Other", "H1", "TC"), true, false).Index, 0);  // letter case and name ignored
    // The same kind of search as the one above, but CheckName makes the differing name count.
    EXPECT_EQ(Find(L, Pg("Other", "h1", "tc"), true, true).Index, -1);
    // An attribute that the search has and the entry lacks is a difference too.
    EXPECT_EQ(Find(L, Pg("Sales", "h1", "tc") << QStringLiteral("CharacterSet=UTF8"), true, false).Index, -1);
    EXPECT_EQ(Find(L, Pg("Sales", "h2", "tc"), true, false).Index, -1);

    // An empty connection string on one side is no difference once engine, type, user,
    // database and kind agree.
    TDBConnectionInfoList A;
    // The empty connection string comes last on purpose: engine, type, database and user have
    // already been compared when it is reached. The list M below shows the opposite order.
    AddEntry(A, {QStringLiteral("Name=a"), QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("DatabaseType=ACCESS"),
                 QStringLiteral("Database=/d/x.mdb"), QStringLiteral("User_Name=u"), QStringLiteral("ConnectionString=")});
    const QStringList WithString{QStringLiteral("Name=a"), QStringLiteral("DatabaseEngine=ADO"),
                                 QStringLiteral("DatabaseType=ACCESS"), QStringLiteral("Database=/d/x.mdb"),
                                 QStringLiteral("User_Name=u"),
                                 QStringLiteral("ConnectionString=Provider=Microsoft.ACE.OLEDB.12.0")};
    EXPECT_EQ(Find(A, WithString, true, false).Index, 0);
    QStringList OtherUser = WithString;
    // Position 4 is the User_Name line of WithString. With another user the empty connection
    // string is no longer excused.
    OtherUser[4] = QStringLiteral("User_Name=v");
    EXPECT_EQ(Find(A, OtherUser, true, false).Index, -1);

    // The equality markers belong to one entry: an entry whose connection string comes before
    // its engine and type is not helped by a later entry that matched them.
    TDBConnectionInfoList M;
    AddEntry(M, {QStringLiteral("Name=a"), QStringLiteral("ConnectionString="), QStringLiteral("DatabaseEngine=ADO"),
                 QStringLiteral("DatabaseType=ACCESS"), QStringLiteral("Database=/d/x.mdb"), QStringLiteral("User_Name=u")});
    // Agrees with the search in engine, type, database and user, but its extra Server attribute
    // rules it out. It must neither match itself nor make the first entry match.
    AddEntry(M, {QStringLiteral("Name=a"), QStringLiteral("DatabaseEngine=ADO"), QStringLiteral("DatabaseType=ACCESS"),
                 QStringLiteral("Database=/d/x.mdb"), QStringLiteral("User_Name=u"), QStringLiteral("Server=elsewhere")});
    EXPECT_EQ(Find(M, WithString, true, false).Index, -1);
}

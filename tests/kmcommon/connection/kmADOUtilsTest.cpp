/*
 * Checks how ADO and ODBC connection strings, held as plain text, are read, changed and turned
 * into other forms. Most tests run a table of literal strings through one function and compare the
 * whole result, so separators, quotes and the letter case of written keys are pinned too. The UDL
 * test follows one string from memory to file bytes and back through a path reference, using a
 * scratch folder and an outside Python reader. The later tests go from driver names, file
 * extensions and providers to driver kinds and ODBC strings, where one expectation depends on the
 * ODBC drivers installed on the machine.
 */
#include "kmADOUtils.h"
#include "kmConnStrUtils.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened gives an empty array, just as an empty file does; comparing the
// result with non-empty expected bytes fails in both cases.
QByteArray ReadAll(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace

// The key is passed with its "=" and sometimes a leading ";", but only the name between them is
// matched, whole and without regard to letter case. So ";DBQ=" finds an item at the very start of
// the string, and "PWD=" passes over XPWD.
TEST(ADOConnectionStrings, ValuesAreReadByWholeKeysWithQuotesBracesAndRepeats)
{
    struct TCase {
        const char* Text;
        const char* Key;
        const char* Value;
    };
    // In {p;w}}d} the semicolon is part of the value and the doubled brace stands for one, which
    // gives p;w}d. A reader that stopped at the first ";" would return a cut password and lose its
    // place before UID. Of two UID items the first answers, and quotes around the whole string
    // don't end up in the last value.
    const TCase Cases[] = {
        {"Provider=X;Data Source=C:\\a.mdb", "Data Source=", "C:\\a.mdb"},
        {"Provider=X;Data Source=C:\\a.mdb", "data source=", "C:\\a.mdb"},
        {"Provider=X;Data Source=C:\\a.mdb", ";DBQ=", ""},
        {"DBQ=\"C:\\my;folder\";DriverId=277", ";DBQ=", "C:\\my;folder"},
        {"DSN=a;XPWD=x", "PWD=", ""},
        {"DSN=a;XPWD=x;PWD=y", "PWD=", "y"},
        {"Driver={SQL Server;x};PWD={p;w}}d};UID=u", "PWD=", "p;w}d"},
        {"Driver={SQL Server;x};PWD={p;w}}d};UID=u", "UID=", "u"},
        {"UID=first;UID=second", "UID=", "first"},
        {"  uid  =  spaced  ; PWD='a;b'", "UID=", "spaced"},
        {"  uid  =  spaced  ; PWD='a;b'", "PWD=", "a;b"},
        {"\"Provider=X;User ID=bob;\"", "USER ID=", "bob"},
        {"DBQ=C:\\x", ";DBQ=", "C:\\x"},
    };
    // QString compares null and empty as equal, so rows expecting "" don't tell a missing key from
    // an empty value.
    for (const TCase& C : Cases)
        EXPECT_EQ(GetConnectionStringValue(QString::fromUtf8(C.Text), QString::fromUtf8(C.Key)), QString::fromUtf8(C.Value))
            << C.Text << " / " << C.Key;
    // The Extract form keeps the quotes around the value, while GetConnectionStringValue takes
    // them off, as the table above shows.
    EXPECT_EQ(ExtractConnectionStringValue(QStringLiteral("Driver={A B};PWD=\"x;y\""), QStringLiteral("PWD=")),
              QStringLiteral("\"x;y\""));
    // User ID is preferred to UID wherever they stand: UID=u comes first here and still loses to
    // o.
    EXPECT_EQ(ExtractConnectionStringUserName(QStringLiteral("UID=u;User ID=o")), QStringLiteral("o"));
    EXPECT_EQ(ExtractConnectionStringPassword(QStringLiteral("PWD=p;XPASSWORD=q")), QStringLiteral("p"));
}

// Keys follow the style of the text: a Provider string gets USER ID and PASSWORD, a Driver or DSN
// string gets UID and PWD. An item already there is rewritten in place; a missing one is appended,
// with a ";" put before it if the text lacks one.
TEST(ADOConnectionStrings, LoginIsWrittenWithTheKeysOfTheStringsStyle)
{
    struct TCase {
        const char* Text;
        const char* User;
        const char* Password;
        // The flags, not the values, decide what is written. An empty user with SetUser on turns
        // UID=bob into UID= and doesn't remove the item.
        bool SetUser;
        bool SetPassword;
        const char* Result;
    };
    // The .accdb row keeps its User ID even though SetUser is on, and its password goes under the
    // Jet database password key. In a string quoted as a whole, new items go before the closing
    // quote. Special characters are enclosed by style: braces for ODBC keys, doubled quotes for
    // OLE DB keys, so p"q; becomes "p""q;". Empty text stays empty and doesn't become a string of
    // login items alone.
    const TCase Cases[] = {
        {"Provider=SQLOLEDB.1;Data Source=srv", "sa", "pw", true, true,
         "Provider=SQLOLEDB.1;Data Source=srv;USER ID=sa;PASSWORD=pw;"},
        {"Driver={SQL Server};Server=srv;", "sa", "pw", true, true, "Driver={SQL Server};Server=srv;UID=sa;PWD=pw;"},
        {"DSN=a;UID=bob;", "", "", true, false, "DSN=a;UID=;"},
        {"DSN=a;UID=bob;PWD=old;", "ann", "new", true, true, "DSN=a;UID=ann;PWD=new;"},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\db\\x.accdb;User ID=keep;", "u", "pw", true, true,
         "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\db\\x.accdb;User ID=keep;Jet OLEDB:Database Password=pw;"},
        {"\"Provider=X;Data Source=y\"", "u", "", true, false, "\"Provider=X;Data Source=y;USER ID=u;\""},
        // A password that would end the item or add one is enclosed and stays one value.
        {"DSN=a;", "u", "x;DRIVER=/tmp/evil.so", true, true, "DSN=a;UID=u;PWD={x;DRIVER=/tmp/evil.so};"},
        {"Provider=X;", "", "p\"q;", false, true, "Provider=X;PASSWORD=\"p\"\"q;\";"},
        {"DSN=a;XPWD=keep", "", "new", false, true, "DSN=a;XPWD=keep;PWD=new;"},
        {"", "u", "p", true, true, ""},
    };
    for (const TCase& C : Cases) {
        const QString R = SetConnectionStringLogin(QString::fromUtf8(C.Text), QString::fromUtf8(C.User),
                                                   QString::fromUtf8(C.Password), C.SetUser, C.SetPassword);
        EXPECT_EQ(R, QString::fromUtf8(C.Result)) << C.Text;
        // Reading back makes sense only where a password was really written: the flag is on, the
        // password isn't empty and the text isn't empty. The .accdb row is left out because its
        // password stands under the Jet key. The reader must also undo the enclosing, so
        // {x;DRIVER=/tmp/evil.so} comes back without its braces.
        if (C.SetPassword && *C.Password && *C.Text && !QString::fromUtf8(C.Text).contains(QLatin1String(".accdb"))) {
            EXPECT_EQ(ExtractConnectionStringPassword(R), QString::fromUtf8(C.Password)) << C.Text;
        }
    }
}

// Here the key is passed bare, without "=". An item goes together with the semicolon after it,
// while the one before it stays: removing a PWD in the middle leaves DSN=a;UID=u, removing it at
// the end leaves DSN=a;UID=u; with the semicolon.
TEST(ADOConnectionStrings, DeletingAKeyRemovesEveryItemOfThatWholeKey)
{
    struct TCase {
        const char* Text;
        const char* Key;
        bool Found;
        const char* Result;
    };
    // The fourth row has two items to remove, in different letter case, one of them with a
    // semicolon inside braces. Splitting at that semicolon would leave y} behind as an item of its
    // own.
    const TCase Cases[] = {
        {"DSN=a;PWD=x;UID=u", "PWD", true, "DSN=a;UID=u"},
        {"DSN=a;UID=u;PWD=x", "PWD", true, "DSN=a;UID=u;"},
        {"DSN=a;XPWD=x", "PWD", false, "DSN=a;XPWD=x"},
        {"DSN=a;PWD={x;y};UID=u;pwd=z", "PWD", true, "DSN=a;UID=u;"},
        {"\"DSN=a;PWD=x\"", "PWD", true, "\"DSN=a;\""},
    };
    for (const TCase& C : Cases) {
        // The string is changed in place and the return value only tells whether an item was
        // found, so each row needs its own copy. When nothing matches, the text stays as it was.
        QString S = QString::fromUtf8(C.Text);
        EXPECT_EQ(DeleteConnectionStringKey(QString::fromUtf8(C.Key), S), C.Found) << C.Text;
        EXPECT_EQ(S, QString::fromUtf8(C.Result)) << C.Text;
    }
    EXPECT_EQ(kmConnStr::WithoutPassword(QStringLiteral("DSN=a;Password='x;y';PWD={z};Jet OLEDB:Database Password=q;UID=u")),
              QStringLiteral("DSN=a;UID=u"));
}

TEST(ADOConnectionStrings, UDLFilesAreWrittenExactlyAndReadBack)
{
    kmtest::ScratchDir Dir;
    const QString Path = Dir.file(QStringLiteral("sales.udl"));
    // The umlaut, the sharp s and the euro sign would show a wrong encoding, and the braced
    // semicolon shows whether the value survives as one item.
    const QString CS = QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;Data Source=Grüße €;PWD={a;b}");
    // Blanks and tabs around the string are trimmed before writing; the expected bytes below are
    // built from CS without them.
    SaveUDLFile(Path, QStringLiteral("  ") + CS + QStringLiteral(" \t"));
    const QByteArray Bytes = ReadAll(Path);
    QByteArray Expected("\xFF\xFE", 2);
    const QString Text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") + CS +
                         QStringLiteral("\r\n");
    // size() counts UTF-16 units, so the byte length is twice that. The units are copied as they
    // lie in memory, which gives the little-endian order announced by FF FE on a little-endian
    // machine.
    Expected.append(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
    EXPECT_EQ(Bytes, Expected);
    EXPECT_EQ(UDLFileBytes(CS), Expected);

    // Read back through a UDL reference (letter case of the key ignored, ";" not in the name),
    // written again: the same bytes.
    const QString Resolved = ResolveUDLConnectionString(QStringLiteral("file name=") + Path + u';');
    EXPECT_EQ(Resolved, CS);
    const QString Again = Dir.file(QStringLiteral("again.udl"));
    SaveUDLFile(Again, Resolved);
    EXPECT_EQ(ReadAll(Again), Bytes);
    // The text passed in has no password of its own; it is taken from the file named, with the
    // braces removed.
    EXPECT_EQ(GetConnectionStringPassword(QStringLiteral("File Name=") + Path), QStringLiteral("a;b"));

    // Python reads the file as UTF-16 LE text with the two header lines.
    const auto Py = kmtest::RunPython(QStringLiteral(
        "import sys\n"
        "t = open(sys.argv[1], encoding='utf-16-le', newline='').read()\n"
        "assert t[0] == '\\ufeff', repr(t[:3])\n"
        "lines = t[1:].split('\\r\\n')\n"
        "assert lines[0] == '[oledb]' and lines[1].startswith('; Everything after') and lines[3] == '', lines\n"
        "sys.stdout.buffer.write(lines[2].encode('utf-8'))\n"), {Path});
    KM_REQUIRE(Py.started, "python3 not available");
    EXPECT_EQ(Py.exitCode, 0) << Py.err.constData();
    // The script writes UTF-8 bytes straight to the output buffer, so the console encoding has no
    // part in the comparison.
    EXPECT_EQ(QString::fromUtf8(Py.out), CS);

    // Not references, or nothing readable: unchanged or empty.
    EXPECT_EQ(ResolveUDLConnectionString(QStringLiteral("File Nam")), QStringLiteral("File Nam"));
    // The reference must begin at the first character; one leading blank makes the text an
    // ordinary string that is returned unchanged. A real reference to a missing file gives an
    // empty string instead.
    EXPECT_EQ(ResolveUDLConnectionString(QStringLiteral(" File Name=") + Path), QStringLiteral(" File Name=") + Path);
    EXPECT_EQ(ResolveUDLConnectionString(QStringLiteral("File Name=") + Dir.file(QStringLiteral("none.udl"))), QString());
    // The connection string takes exactly one line of the file, so text with a line break inside
    // is refused.
    EXPECT_THROW(SaveUDLFile(Dir.file(QStringLiteral("x.udl")), QStringLiteral("DSN=a;\r\nPWD=b")), EADOError);
}

TEST(ADOConnectionStrings, DamagedUDLFilesReadAsTheyWouldBeWrittenAgain)
{
    struct TCase {
        QByteArray Bytes;
        const char* Text;
    };
    // Explicit lengths keep the embedded NULs, since a QByteArray built from a plain literal stops
    // at the first one. In the third row the bytes FF DB form the unit 0xDBFF, a high surrogate
    // followed by "=", which reads as "?". That literal is split because D would otherwise count
    // as another hex digit of \xFE.
    const TCase Cases[] = {
        {QByteArray("\x1e\0\0\0a;PWD=x", 12), ""},  // a control character alone is no text
        {QByteArray("DSN=a\0;PWD=x\r\n", 15), "DSN=a"},   // nothing after a NUL
        {QByteArray("\xFF\xFE" "D\0\xFF\xDB=\0a\0", 10), "D?=a"},  // a lone surrogate
        {QByteArray("[oledb]\r\n; comment\r\n\r\n  DSN=b  \r\n"), "DSN=b"},
    };
    for (const TCase& C : Cases) {
        const QString Text = ReadUDLText(C.Bytes);
        EXPECT_EQ(Text, QString::fromUtf8(C.Text)) << C.Bytes.toHex().constData();
        // front() needs a non-empty string, so emptiness is tested first. Whatever was read must
        // then survive writing and reading again: "D?=a" stays "D?=a".
        if (!Text.isEmpty() && Text.front().unicode() > 0x20) {
            EXPECT_EQ(ReadUDLText(UDLFileBytes(Text)), Text);
        }
    }
}

TEST(ADOConnectionStrings, DatabasePathAndDriverNames)
{
    kmtest::ScratchDir Dir;
    const QString File = Dir.file(QStringLiteral("x.mdb"));
    // Opening for writing creates an empty file, which is enough, since the expectations below
    // depend on whether a path names a file or a folder. DBQ answers for both and DefaultDir only
    // for the folder.
    QFile(File).open(QIODevice::WriteOnly);
    EXPECT_EQ(GetConnectionStringDatabasePath(QStringLiteral("Driver={A};DBQ=") + File), File);
    EXPECT_EQ(GetConnectionStringDatabasePath(QStringLiteral("Driver={A};DBQ=\"") + Dir.path() + u'"'), Dir.path());
    EXPECT_EQ(GetConnectionStringDatabasePath(QStringLiteral("Driver={A};DB=") + Dir.path()), QString());
    EXPECT_EQ(GetConnectionStringDatabasePath(QStringLiteral("Driver={A};DefaultDir=") + File), QString());
    EXPECT_EQ(GetConnectionStringDatabasePath(QStringLiteral("Driver={A};DefaultDir=") + Dir.path()), Dir.path());

    struct TKind {
        const char* Name;
        TDBDrv Drv;
    };
    // Names that mention two products show which one wins: the Access Text driver is ddACCESS and
    // not ddTXT, and SQLSERVER.CE is not plain ddMSSQL. "Text" counts only as the whole name, so
    // TextFiles falls to ddBdeStd.
    const TKind Kinds[] = {
        {"Microsoft.Jet.OLEDB.4.0", ddBdeStd},
        {"SQL Server Native Client 11.0", ddMSSQL},
        {"Microsoft.SQLSERVER.CE.OLEDB.4.0", ddMSSQLCE},
        {"Microsoft Excel Driver (*.xls)", ddExcel},
        {"Microsoft Access Text Driver (*.txt, *.csv)", ddACCESS},
        {"Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)", ddACCESS},
        {"Text", ddTXT},
        {"TextFiles", ddBdeStd},
        {"PostgreSQL Unicode", ddPGSQL},
        {"SQLite3", ddSQLite},
        {"Firebird/InterBase(r) driver", ddIB},
    };
    for (const TKind& K : Kinds)
        EXPECT_EQ(DriverNameToDBDrv(QString::fromUtf8(K.Name)), K.Drv) << K.Name;
    EXPECT_EQ(DriverNameToDBDrv(File), ddACCESS);
    EXPECT_EQ(GetConnectionStringDriver(QStringLiteral("Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=C:\\a.mdb")),
              QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)"));
    EXPECT_EQ(GetConnectionStringDriver(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a.mdb")),
              QStringLiteral("Microsoft Access"));
    // DriverId outweighs the Driver item: 277 selects the dBase name although Driver=x is present.
    EXPECT_EQ(GetConnectionStringDriver(QStringLiteral("Driver=x;DriverId=277")), QStringLiteral("Microsoft dBase Driver (*.dbf)"));
    EXPECT_EQ(ADOVersionToStr(GetADOVersion()), QStringLiteral("?"));
    EXPECT_EQ(ADOVersionToStr(6.1), QStringLiteral("6.1"));
}

TEST(ADOConnectionStrings, FileConnectionStringsFollowTheExtension)
{
    // These three are passed by reference and shared by all calls below, so each check sees what
    // earlier calls left in them.
    QString Driver, User, Password;
    EXPECT_EQ(GetFileConnectionString(QStringLiteral("/data/emp.dbf"), nullptr, Driver, User, Password),
              QStringLiteral("Provider=MSDASQL;Driver={Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)};"
                             "DefaultDir=/data;DriverId=277;"));
    EXPECT_EQ(Driver, QStringLiteral("Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)"));
    EXPECT_EQ(GetFileConnectionString(QStringLiteral("/a/b.SDF"), nullptr, Driver, User, Password),
              QStringLiteral("Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Data Source=/a/b.SDF;"));
    // The marker value shows that an unknown extension gives an empty result without touching
    // Driver.
    Driver = QStringLiteral("kept");
    EXPECT_EQ(GetFileConnectionString(QStringLiteral("/a/b.xyz"), nullptr, Driver, User, Password), QString());
    EXPECT_EQ(Driver, QStringLiteral("kept"));

    kmtest::ScratchDir Dir;
    const QString Udl = Dir.file(QStringLiteral("x.udl"));
    SaveUDLFile(Udl, QStringLiteral("Provider=SQLOLEDB;Data Source=srv;User ID=sa;Password=pw"));
    // An empty User is filled from the UDL file, while a Password already given is kept. The
    // returned string still carries the file's own pw.
    User.clear();
    Password = QStringLiteral("given");
    EXPECT_EQ(GetFileConnectionString(Udl, nullptr, Driver, User, Password),
              QStringLiteral("Provider=SQLOLEDB;Data Source=srv;User ID=sa;Password=pw"));
    EXPECT_EQ(User, QStringLiteral("sa"));
    EXPECT_EQ(Password, QStringLiteral("given"));
}

TEST(ADOConnectionStrings, ProvidersMapToODBCDriversOrSayWhatIsMissing)
{
    // MSDASQL is the OLE DB bridge to ODBC, so the Provider item is dropped and the login keys are
    // renamed; the braces around the password stay.
    EXPECT_EQ(ADOToODBCConnectionString(QStringLiteral("Provider=MSDASQL.1;DSN=TC_PG;User ID=tc;Password={a;b}")),
              QStringLiteral("DSN=TC_PG;UID=tc;PWD={a;b};"));
    // Extended Properties already holds a complete ODBC string, which is handed on without its
    // quotes.
    EXPECT_EQ(ADOToODBCConnectionString(QStringLiteral("Provider=MSDASQL;Extended Properties=\"DSN=x;UID=y\"")),
              QStringLiteral("DSN=x;UID=y"));
    EXPECT_EQ(ADOToODBCConnectionString(
                  QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=127.0.0.1;Port=5432;"
                                 "Initial Catalog=db;User ID=u;Password=p")),
              QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=5432;DATABASE=db;UID=u;PWD=p;"));
    EXPECT_EQ(ADOToODBCConnectionString(QStringLiteral("Provider=SQLite;Data Source=/tmp/x y.db")),
              QStringLiteral("DRIVER={SQLite3};DATABASE={/tmp/x y.db};"));
    // If nothing is thrown the result is empty, so the checks on the text fail as they should when
    // the exception is missing.
    const auto Message = [](const char* CS) {
        try {
            ADOToODBCConnectionString(QString::fromUtf8(CS));
        } catch (const EADOError& E) {
            return E.Message();
        }
        return QString();
    };
    // SQL Server providers go to FreeTDS (installed with the program's packages); without it the
    // message names it.
    if (!FindInstalledOdbcDriver({QStringLiteral("FreeTDS")}).isEmpty()) {
        // The port after the comma in srv,1433 becomes a PORT item of its own.
        EXPECT_EQ(ADOToODBCConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv,1433;Initial Catalog=db")),
                  QStringLiteral("DRIVER={FreeTDS};SERVER=srv;PORT=1433;DATABASE=db;"));
    } else {
        EXPECT_TRUE(Message("Provider=SQLOLEDB.1;Data Source=srv").contains(QLatin1String("FreeTDS")));
    }
    EXPECT_TRUE(Message("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a.mdb").contains(QLatin1String("mdbtools")));
    EXPECT_TRUE(Message("Provider=Foo.Bar;Data Source=x").contains(QLatin1String("Foo.Bar")));
}

// The attribute sets that connections of each access engine and driver start with.
#include "kmDBConnection.h"

#include "kmDbRegistryInfo.h"

#include <QCoreApplication>

namespace {

// Bits that become the third and fourth arguments of Add: fR | fH passes true for both, fNone
// false for both.
enum TRowFlag { fNone = 0, fR = 1, fH = 2 };

// The value that stands for the application's title.
const char AppTitle[] = "\x01";

// One driver attribute of the FireDAC engine. Default null: the default equals the value.
struct TDriverRow {
    TConnectionParameter Parameter;
    int Flags;
    const char* Value;
    // An empty string is not the same as null: it gives an empty default. A default can also
    // differ from the value, as with the Informix character set, which starts empty but has the
    // default "en_US.CP1252".
    const char* Default;
    // Choices separated by semicolons; empty when the row offers no list.
    const char* Possible;
};

struct TDriverRows {
    TDBDrv Drv;
    // An initializer_list does not own its elements. Brace initialization inside the static table
    // keeps them alive as long as the table; assigning a list to this member later would leave it
    // dangling.
    std::initializer_list<TDriverRow> Rows;
};

const char* const NoYes = "No;Yes";
const char* const FalseTrue = "False;True";

// Rows are added in the order written here, after any client library attribute. A driver with no
// set gets no rows, and a second set for the same driver would be added on top of the first.
const TDriverRows FireDACRows[] = {
    {ddACCESS,
     {{cprDriverID, fR | fH, "MSAcc", "", ""},
      {cprDatabase, fR, "", nullptr, ""},
      {cprSystemDB, fNone, "", nullptr, ""},
      {cprReadOnly, fNone, "False", nullptr, FalseTrue},
      {cprStringFormat, fNone, "Choose", nullptr, "Choose;Unicode;ANSI"}}},
    {ddIB,
     {{cprDriverID, fR | fH, "IB", "", ""},
      {cprServer, fNone, "", nullptr, ""},
      {cprPort, fNone, "", nullptr, ""},
      {cprDatabase, fR, "", nullptr, ""},
      {cprOSAuthent, fR, "No", nullptr, NoYes}}},
    {ddFB,
     {{cprDriverID, fR | fH, "FB", "", ""},
      {cprServer, fNone, "", nullptr, ""},
      {cprPort, fNone, "3050", nullptr, ""},
      {cprDatabase, fR, "", nullptr, ""},
      {cprOSAuthent, fR, "No", nullptr, NoYes},
      {cprProtocol, fNone, "TCPIP", nullptr, "Local;NetBEUI;SPX;TCPIP"},
      {cprCharSet, fR, "", nullptr, ""}}},
    {ddPGSQL,
     {{cprDriverID, fR | fH, "PG", "", ""},
      {cprServer, fR, "", nullptr, ""},
      {cprPort, fR, "5432", nullptr, ""},
      {cprDatabase, fNone, "", nullptr, ""},
      {cprUnknownFormat, fR | fH, "BYTEA", nullptr, "BYTEA;Error"},
      {cprApplication, fNone, AppTitle, "", ""},
      {cprCharSet, fNone, "", nullptr, ""}}},
    {ddORA,
     {{cprDriverID, fR | fH, "Ora", "", ""},
      {cprDatabase, fR, "", nullptr, ""},
      {cprOSAuthent, fR, "No", nullptr, NoYes},
      {cprAuthMode, fR, "Normal", nullptr, "Normal;SysDBA;SysOper;SysASM;SysBackup;SysDG;SysKM"},
      {cprCharSet, fNone, "", nullptr, ""}}},
    {ddMSSQL,
     {{cprDriverID, fR | fH, "MSSQL", "", ""},
      {cprServer, fR, "", nullptr, ""},
      {cprDatabase, fNone, "", nullptr, ""},
      {cprOSAuthent, fR, "No", nullptr, NoYes},
      {cprApplication, fNone, AppTitle, "", ""}}},
    {ddMYSQL,
     {{cprDriverID, fR | fH, "MySQL", "", ""},
      {cprServer, fR, "", nullptr, ""},
      {cprPort, fR, "3306", nullptr, ""},
      {cprDatabase, fNone, "", nullptr, ""},
      {cprCompress, fNone, "False", nullptr, FalseTrue},
      {cprCharSet, fNone, "", nullptr, ""}}},
    {ddINFORMIX,
     {{cprDriverID, fR | fH, "Infx", "", ""},
      {cprServer, fR, "", nullptr, ""},
      {cprDatabase, fR, "", nullptr, ""},
      {cprCharSet, fNone, "", "en_US.CP1252", ""}}},
    {ddDB2,
     {{cprDriverID, fR | fH, "DB2", "", ""},
      {cprServer, fR, "", nullptr, ""},
      {cprPort, fR, "", nullptr, ""},
      {cprDatabase, fR, "", nullptr, ""},
      {cprProtocol, fR, "TCPIP", nullptr, ""}}},
    {ddSQLite,
     {{cprDriverID, fR | fH, "SQLite", "", ""},
      {cprDatabase, fR, "", nullptr, ""},
      {cprSharedCache, fNone, "True", nullptr, FalseTrue},
      {cprLockingMode, fNone, "Exclusive", nullptr, "Exclusive;Normal"},
      {cprOpenMode, fNone, "ReadWrite", nullptr, "ReadWrite;ReadOnly"}}},
    {ddSQLAnywhere,
     {{cprDriverID, fR | fH, "ASA", "", ""},
      {cprServer, fR, "", nullptr, ""},
      {cprDatabase, fNone, "", nullptr, ""},
      {cprOSAuthent, fR, "No", nullptr, NoYes},
      {cprCompress, fNone, "False", nullptr, FalseTrue}}},
    {ddAdvantageDB,
     {{cprDriverID, fR | fH, "ADS", "", ""},
      {cprServer, fR, "", nullptr, ""},
      {cprPort, fR, "", nullptr, ""},
      {cprDatabase, fR, "", nullptr, ""},
      {cprProtocol, fNone, "TCPIP", nullptr, "IPX;TCPIP;TLS;UDP"}}},
};

// Read at the time of the call because the name is usually set in main, after static tables such
// as FireDACRows are built. That is why the rows hold a placeholder instead of the title.
QString ApplicationTitle()
{
    return QCoreApplication::applicationName();
}

// A semicolon also ends statements inside stored procedure bodies, so splitting on it would cut
// such a body apart. Drivers not named here use the plain semicolon.
QString ScriptSeparatorOf(TDBDrv Drv)
{
    switch (Drv) {
    case ddIB:
    case ddFB: return QStringLiteral("^");
    case ddORA: return QStringLiteral("<sqlplus>");
    case ddMSSQL: return QStringLiteral("<mssqlgo>");
    default: return QStringLiteral(";");
    }
}

} // namespace

// Rebuilds the whole set from engine, driver and kind. Values stored earlier are lost, so it has
// to run before connection details are filled in.
void TConnectionAttrs::Initialize(TDbEngine ADbEngine, TDBDrv ADrv, TDbKind ADnt)
{
    const QString None;
    WithinUpdate(this, [&] {
        Clear();
        // An alias without a known driver is treated as an ODBC data source. It gets no driver
        // type attribute, and under FireDAC it receives the "ODBC" driver ID and a data source
        // instead of table rows.
        const bool Odbc = ADrv == ddUnknown && ADnt == dntAlias;
        Add(cprName, None, true, false, None, None, None, true, false, None);
        Add(cprDbEngine, None, true, true, DbEngineToStr(ADbEngine), None, None, true, true, None);
        // The file system engine has no database driver, so no type is stored for it.
        if (ADbEngine != dbtFileSystem && !Odbc)
            Add(cprDbType, None, true, false, DBDrvToStr(ADrv), None, None, true, true, None);

        switch (ADbEngine) {
        case dbtFireDAC: {
            if (Odbc) {
                Add(cprDriverID, None, true, true, QStringLiteral("ODBC"), None, None, false, false, None);
                Add(cprDataSource, None, true, false, None, None, None, false, false, None);
            }
            // Access and unknown drivers get no client library attribute. For the others except
            // Oracle the path lookup is deferred, and its lambda copies ADrv because it can run
            // after this method has returned, when a reference would dangle.
            if (ADrv != ddUnknown && ADrv != ddACCESS) {
                if (ADrv == ddORA) {
                    QStringList Homes;
                    GetOracleHomes(Homes);
                    // value(0) yields an empty string when no Oracle home is found, where indexing
                    // an empty list would be invalid. All homes found are offered as choices, the
                    // first being preselected.
                    Add(cprVendorHomePath, None, false, false, Homes.value(0), None, Homes.join(QLatin1Char(';')),
                        true, false, DefaultClientLibName(ADrv));
                } else {
                    // The installed library is looked for when the value is first needed.
                    Add(cprVendorLib, None, false, false, None, None, None, true, false, DefaultClientLibName(ADrv))
                        ->SetValueLater([ADrv] { return GetDBClientLibPath(ADrv); });
                }
            }
            for (const TDriverRows& Set : FireDACRows) {
                if (Set.Drv != ADrv)
                    continue;
                for (const TDriverRow& R : Set.Rows) {
                    // This compares addresses, not text: a row is recognized only if it refers to
                    // the AppTitle array itself. A literal with the same content would not
                    // reliably be replaced by the title.
                    const bool Title = R.Value == AppTitle;
                    const QString Value = Title ? ApplicationTitle() : QString::fromLatin1(R.Value);
                    // For a ddFB port the null default becomes "3050", the same as the value; a
                    // title row has an empty default although its value is the title.
                    const QString Default = R.Default ? QString::fromLatin1(R.Default) : Value;
                    Add(R.Parameter, None, R.Flags & fR, R.Flags & fH, Value, Default, QString::fromLatin1(R.Possible),
                        false, false, None);
                }
            }
            break;
        }
        case dbtIB:
            Add(cprServer, None, true, false, None, None, None, false, false, None);
            Add(cprDatabase, None, true, false, None, None, None, false, false, None);
            break;
        case dbtFileSystem:
            Add(cprDatabase, None, true, false, None, None, None, false, false, None);
            break;
        case dbtBDE:
        case dbtADO:
        // The kind attribute is added empty; ADnt is used in this method only to recognize the
        // ODBC case.
        case dbtUnknown:
            Add(cprDatabase, None, true, false, None, None, None, false, false, None);
            Add(cprDbKind, None, false, false, None, None, None, false, false, None);
            break;
        }

        // Applies to Oracle under every engine; its FireDAC rows hold no application attribute, so
        // none is added twice. Title "Viewer" with version "2.1" gives "Viewer 2.1", and an empty
        // version leaves no trailing space. The strict comparison ignores this attribute, so a new
        // version still finds old entries.
        if (ADrv == ddORA) {
            const QString Version = QCoreApplication::applicationVersion();
            const QString App = Version.isEmpty() ? ApplicationTitle() : ApplicationTitle() + QLatin1Char(' ') + Version;
            Add(cprApplication, None, false, false, App, None, None, false, false, None);
        }
        // Drivers that need no login get neither attribute, so a strict comparison treats their
        // user as empty.
        if (DBDrvNeedsLogin(ADrv)) {
            Add(cprUserName, None, false, false, None, None, None, false, false, None);
            Add(cprPassword, None, false, false, None, None, None, false, false, None);
        }
        // The default is a semicolon for every driver, so an Oracle set starts with the value
        // "<sqlplus>" that differs from its default.
        Add(cprScriptSeparator, None, false, false, ScriptSeparatorOf(ADrv), QStringLiteral(";"), None, true, false,
            None);
    });
}

// Finding the registered database that describes the same connection as an attribute set.
#include "kmDBConnection.h"

#include "kmADOUtils.h"
#include "kmConnStrUtils.h"
#include "kmODBCUtils.h"

#include <QFileInfo>

namespace {

// What the search set describes, read once.
struct TSearch {
    QString Name;
    TDbEngine Engine;
    TDBDrv Drv;
    TDbKind Kind;
    QString Database;
    QString User;
    QString Temporary;
    // FindByAttrs folds ".csv", ".tab" and ".asc" into ".txt" here for ADO searches. When it is
    // empty, DriverFormatMatches tries to derive a format from the database value.
    QString Format;
    // Used for one exception: an entry with this name passes even when its temporary value
    // conflicts with Temporary.
    QString NameAlt;
    QString Server;
    QString Port;
};

bool Same(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// F (a format such as ".csv") found in the driver name D, not continued by a letter or digit
// that would make it another extension.
bool FormatInDriverName(const QString& D, const QString& F)
{
    // A format given as a word rather than an extension is left to SameFamily.
    if (!F.startsWith(QLatin1Char('.')))
        return false;
    const QString LD = D.toLower();
    const QString LF = F.toLower();
    const qsizetype P = LD.indexOf(LF);
    if (P < 0)
        return false;
    const qsizetype After = P + LF.size();
    // With the format at the very end of the name there is no next character to read. Otherwise
    // that character decides: in "(*.txt; *.csv)" the ".txt" is followed by ';', code 59, which is
    // accepted.
    if (After >= LD.size())
        return true;
    const char16_t C = LD.at(After).unicode();
    return (C >= 33 && C <= 45) || (C >= 47 && C <= 64) || (C >= 91 && C <= 95) || (C >= 106 && C <= 255);
}

// Catches driver names that carry the family word instead of the extension: ".dbf" against "dBase
// 5.0" fails in FormatInDriverName but matches here through "dbase".
bool SameFamily(const QString& D, const QString& F)
{
    const QString LD = D.toLower();
    const QString LF = F.toLower();
    if ((F == QLatin1String(".db") || LF.startsWith(QLatin1String("paradox"))) && LD.contains(QLatin1String("paradox")))
        return true;
    if ((F == QLatin1String(".dbf") || LF.startsWith(QLatin1String("dbase"))) && LD.contains(QLatin1String("dbase")))
        return true;
    if ((F == QLatin1String(".txt") || LF.startsWith(QLatin1String("text"))) && LD.contains(QLatin1String("text")))
        return true;
    // For Lotus the family word is not enough, both sides must name the same version: ".wk3"
    // matches "Lotus WK3" but not "Lotus WK4".
    for (const char* X : {"wk1", "wk3", "wk4", "wj2", "wj3"}) {
        const QLatin1String Ext(X);
        const bool FormatSide = F == QLatin1Char('.') + Ext
            || (F.indexOf(Ext) > 0 && LF.startsWith(QLatin1String("lotus")));
        const bool DriverSide = LD.startsWith(QLatin1String("lotus")) && LD.indexOf(Ext) > 0;
        if (FormatSide && DriverSide)
            return true;
    }
    return false;
}

bool CoreDriverFormat(const QString& D, const QString& F, const TSearch& S, TDBDrv EntryDrv)
{
    // Equal driver codes settle the matter before any format text is compared, so the tests below
    // matter only when the codes differ.
    if (D == F || S.Drv == EntryDrv)
        return true;
    if (S.Drv == ddBdeStd && StrToDBDrv(D) == EntryDrv)
        return true;
    // Without a format, a database value that names an existing file is accepted whatever the
    // driver name says. The answer therefore depends on the disk at the time of the search; a
    // folder does not count.
    if (F.isEmpty()) {
        const QFileInfo Info(S.Database);
        if (!S.Database.isEmpty() && Info.exists() && !Info.isDir())
            return true;
    }
    return FormatInDriverName(D, F) || SameFamily(D, F);
}

// Whether an ADO entry whose driver display name is D serves the search's file format.
bool DriverFormatMatches(const QString& D, const TSearch& S, TDBDrv EntryDrv)
{
    // F starts as the requested format and is replaced by a driver name taken from the connection
    // string or the DSN, each tried through the same core test. An explicit format is never
    // replaced.
    QString F = S.Format;
    if (CoreDriverFormat(D, F, S, EntryDrv))
        return true;
    if (D.isEmpty() || !F.isEmpty())
        return false;
    if (S.Kind == dntConString) {
        F = GetConnectionStringDriver(S.Database);
        if (CoreDriverFormat(D, F, S, EntryDrv))
            return true;
    }
    // The DSN is consulted only if the connection string gave no driver name, so the connection
    // string has precedence.
    if (F.isEmpty() && IsDSN(S.Database)) {
        F = GetDSNDriver(S.Database);
        if (CoreDriverFormat(D, F, S, EntryDrv))
            return true;
        return DriverNameToDBDrv(D) == DriverNameToDBDrv(F);
    }
    return false;
}

// The tests run from decisive to detailed: an equal name accepts the entry at once, even if server
// or database differ, and the remaining attributes are compared only when the name has not settled
// it.
bool LooseMatch(const TDBConnectionInfo* E, const TSearch& S, bool CheckName)
{
    const TConnectionAttrs* A = E->ConnectionAttrs();
    if (!S.Name.isEmpty() && Same(E->Name(), S.Name))
        return true;
    // With CheckName set, a search that has a name is decided by the name alone.
    if (!S.Name.isEmpty() && CheckName)
        return false;
    if (E->DBInterface() != S.Engine)
        return false;
    if (S.Engine != dbtADO) {
        if (E->DBDriver() != S.Drv)
            return false;
    } else if (!DriverFormatMatches(E->DBDriverString(), S, E->DBDriver()))
        return false;
    // A search without a user accepts an entry of any user, whereas server, port and database
    // below must agree even when empty.
    if (!S.User.isEmpty() && !Same(E->User_Name(), S.User))
        return false;
    const QString EntryTemporary = A->GetParamValue(cprTemporary);
    // Temporary values conflict only when both sides have one.
    if (!S.Temporary.isEmpty() && !EntryTemporary.isEmpty() && !Same(S.Temporary, EntryTemporary)
        && !Same(E->Name(), S.NameAlt))
        return false;
    return Same(A->GetParamValue(cprServer), S.Server) && Same(A->GetParamValue(cprPort), S.Port)
        && Same(E->DBName(), S.Database);
}

// Equality markers of the strict comparison: set when an attribute compared equal with a value.
struct TMarkers {
    bool Kind = false;
    bool Type = false;
    bool Engine = false;
    bool Database = false;
    bool User = false;

    void Set(TConnectionParameter P)
    {
        switch (P) {
        case cprDbKind: Kind = true; break;
        case cprDbType: Type = true; break;
        case cprDbEngine: Engine = true; break;
        case cprDatabase: Database = true; break;
        case cprUserName: User = true; break;
        default: break;
        }
    }
};

// Entries that differ only in these attributes count as the same connection, so a changed password
// does not stop the registered entry from being found.
bool Excluded(TConnectionParameter P)
{
    return P == cprUnknown || P == cprApplication || P == cprPassword || P == cprPassKey;
}

// The attribute rule: First and Second may be missing.
bool AttrsEqual(const TConnectionAttr* First, const TConnectionAttr* Second, TMarkers& M,
                const TConnectionAttrs* Entry, const TConnectionAttrs* Search)
{
    if (!First && !Second)
        return true;
    // A missing attribute compares as an empty value, so an absent port equals a port stored as
    // empty.
    const QString T1 = First ? First->StoredValue() : QString();
    const QString T2 = Second ? Second->StoredValue() : QString();
    const TConnectionParameter P = Second ? Second->Parameter() : First->Parameter();
    if (P == cprUnknown)
        return true;
    const bool Exact = P == cprPassword || P == cprPassKey || P == cprConnectionString;
    const bool Equal = Exact ? T1 == T2 : T1.toLower() == T2.toLower();
    if (Equal) {
        // Two empty values are equal but set no marker, so an engine left blank on both sides does
        // not help the connection string rule below.
        if (!T1.isEmpty())
            M.Set(P);
        return true;
    }
    // Differing connection strings can still be accepted if one of them is empty and engine, type,
    // user, database and kind agree. Two different non-empty strings always fail.
    if (P != cprConnectionString)
        return false;
    return M.Engine && M.Type && (M.User || Entry->User_Name() == Search->User_Name())
        && (M.Database || Entry->DBName() == Search->DBName()) && (M.Kind || Entry->DBKind() == Search->DBKind())
        && (Entry->ConnectionString().isEmpty() || Search->ConnectionString().isEmpty());
}

bool StrictMatch(const TDBConnectionInfo* E, const TConnectionAttrs* Search, bool CheckName)
{
    const TConnectionAttrs* Entry = E->ConnectionAttrs();
    // Markers belong to one entry's comparison.
    TMarkers M;
    // Order matters: the connection string rule reads markers set by earlier items, so engine and
    // type must precede the connection string. Initialize adds them near the front.
    for (int I = 0; I < Entry->Count(); ++I) {
        const TConnectionAttr* EA = Entry->GetItem(I);
        if (Excluded(EA->Parameter()))
            continue;
        const TConnectionAttr* SA = Search->AttrByParam(EA->Parameter());
        // A differing name is tolerated in this pass unless CheckName is set and the search has a
        // name attribute.
        if (!AttrsEqual(SA, EA, M, Entry, Search) && (EA->Parameter() != cprName || (CheckName && SA)))
            return false;
    }
    // The second pass catches attributes that only the search has: a non-empty one is compared
    // with an empty value and fails. Markers from the first pass stay in force.
    for (int I = 0; I < Search->Count(); ++I) {
        const TConnectionAttr* SA = Search->GetItem(I);
        if (Excluded(SA->Parameter()))
            continue;
        const TConnectionAttr* EA = Entry->AttrByParam(SA->Parameter());
        if (!AttrsEqual(EA, SA, M, Entry, Search) && (SA->Parameter() != cprName || CheckName))
            return false;
    }
    return true;
}

} // namespace

void TDBConnectionInfoList::FindByAttrs(const TConnectionAttrs* AConnectionAttrs, bool StrictCheck, bool CheckName,
                                        TDBConnectionInfo*& dbInfo, int& DBInfoListIndex,
                                        QObject*& ConnectionRef) const
{
    // ConnectionRef is written only on a match, so the outcome must be read from dbInfo or the
    // index.
    dbInfo = nullptr;
    DBInfoListIndex = -1;
    if (!AConnectionAttrs)
        return;
    TSearch S;
    S.Name = AConnectionAttrs->GetParamValue(cprName);
    S.Engine = StrToDbEngine(AConnectionAttrs->GetParamValue(cprDbEngine));
    S.Drv = StrToDBDrv(AConnectionAttrs->GetParamValue(cprDbType));
    S.Kind = StrToDbKind(AConnectionAttrs->GetParamValue(cprDbKind));
    S.Database = AConnectionAttrs->GetParamValue(cprDatabase);
    S.User = AConnectionAttrs->GetParamValue(cprUserName);
    S.Temporary = AConnectionAttrs->GetParamValue(cprTemporary);
    S.Format = AConnectionAttrs->GetParamValue(cprSpecificFormat);
    S.NameAlt = AConnectionAttrs->GetParamValue(cprNameAlt);
    S.Server = AConnectionAttrs->GetParamValue(cprServer);
    S.Port = AConnectionAttrs->GetParamValue(cprPort);
    // These formats share the text driver, so a ".csv" search also finds a driver whose name
    // mentions only ".txt" or "text".
    if (S.Engine == dbtADO
        && (S.Format == QLatin1String(".csv") || S.Format == QLatin1String(".tab") || S.Format == QLatin1String(".asc")))
        S.Format = QStringLiteral(".txt");

    // The search runs from the end, so among several matching entries the one with the highest
    // index wins.
    for (int I = Count() - 1; I >= 0; --I) {
        TDBConnectionInfo* E = GetItem(I);
        const bool Match = StrictCheck ? StrictMatch(E, AConnectionAttrs, CheckName) : LooseMatch(E, S, CheckName);
        if (Match) {
            dbInfo = E;
            DBInfoListIndex = I;
            ConnectionRef = E->ConnectionObjects()->Connection();
            return;
        }
    }
}

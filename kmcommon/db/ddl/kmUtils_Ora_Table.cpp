// The table script of the Oracle generator: create statement with storage clauses, copy of
// the rows, check constraints, primary and foreign keys, indexes, comments and grants.
#include "kmUtils_Ora.h"
#include "kmUtils_Ora_Private.h"

#include "kmDBDataSet.h"
#include "kmRtlErrors.h"
#include "kmUtils_DDL.h"

#include <cmath>

using namespace kmora;

namespace {

// The test is exact and case-sensitive, so the callers trim first: " YES" or "yes" would count as
// no, as does the empty string.
bool YesY(const QString& S) { return S == u"YES" || S == u"Y"; }

// An extent size in bytes as Oracle writes it: whole megabytes as "nM", else kilobytes "nK".
QString SizeText(const QString& Bytes)
{
    // An empty text counts as 0. 1048576 gives M = 1.0 and comes out as "1M"; 65536 gives 0.0625,
    // which is not whole, and comes out as "64K"; 1572864 is 1.5 megabytes and comes out as
    // "1536K".
    const qint32 B = Bytes.trimmed().isEmpty() ? 0 : Bytes.trimmed().toInt();
    const double M = double(B) / 1048576.0;
    if (M == std::floor(M))
        return QString::number(qint64(std::llround(M))) + u'M';
    // The kilobytes are rounded because Oracle takes no fraction in a size: 10000 bytes are about
    // 9.77 kilobytes and become "10K".
    return QString::number(qint64(std::nearbyint(double(B) / 1024.0))) + u'K';
}

// Fills in for a dictionary column that is null, so that a keyword such as PCTUSED does not end up
// without its number, which would break the statement.
QString ZeroIfEmpty(const QString& S) { return S.isEmpty() ? QStringLiteral("0") : S; }

// The create statement's storage clauses from the table row, with their attribute lines.
void StorageClauses(TOraGen& G)
{
    // V reads the current row of the table query, so this function has to run while CreateTable
    // still has that row open. Unlike the V in CreateTable it does not trim, which is why the flag
    // columns are trimmed one by one below.
    const auto V = [&G](const char* N) { return G.Field(QString::fromLatin1(N)); };
    QString& S = G.Script;
    S += CRLF;
    const QString Tablespace = V("TABLESPACE_NAME");
    S += QStringLiteral("TABLESPACE ") + Tablespace + CRLF;
    G.Attr(QStringLiteral("TABLESPACE"), Tablespace);
    const QString PctUsed = ZeroIfEmpty(V("PCT_USED")), PctFree = ZeroIfEmpty(V("PCT_FREE"));
    const QString IniTrans = V("INI_TRANS"), MaxTrans = V("MAX_TRANS");
    S += QStringLiteral("PCTUSED ") + PctUsed + CRLF + QStringLiteral("PCTFREE ") + PctFree + CRLF +
         QStringLiteral("INITRANS ") + IniTrans + CRLF + QStringLiteral("MAXTRANS ") + MaxTrans + CRLF;
    G.Attr(QStringLiteral("PCTUSED"), PctUsed);
    G.Attr(QStringLiteral("PCTFREE"), PctFree);
    G.Attr(QStringLiteral("INITRANS"), IniTrans);
    G.Attr(QStringLiteral("MAXTRANS"), MaxTrans);
    S += QStringLiteral("STORAGE (") + CRLF;
    const QString Initial = SizeText(ZeroIfEmpty(V("INITIAL_EXTENT")));
    S += QStringLiteral("  INITIAL ") + Initial + CRLF;
    G.Attr(QStringLiteral("INITIAL_EXTENT"), Initial);
    const QString MinExt = V("MIN_EXTENTS");
    S += QStringLiteral("  MINEXTENTS ") + MinExt + CRLF;
    G.Attr(QStringLiteral("MIN_EXTENTS"), MinExt);
    QString MaxExt = V("MAX_EXTENTS");
    // The dictionary holds this number for a table without an extent limit; the keyword replaces
    // it in the clause and in the attribute line alike.
    if (MaxExt == u"2147483645")
        MaxExt = QStringLiteral("unlimited");
    S += QStringLiteral("  MAXEXTENTS ") + MaxExt + CRLF;
    G.Attr(QStringLiteral("MAX_EXTENTS"), MaxExt);
    const QString PctInc = ZeroIfEmpty(V("PCT_INCREASE"));
    S += QStringLiteral("  PCTINCREASE ") + PctInc + CRLF;
    G.Attr(QStringLiteral("PCT_INCREASE"), PctInc);
    // Without a pool name the clause is left out, since the keyword alone would not parse, but the
    // attribute is still reported with its empty value.
    const QString Pool = V("BUFFER_POOL");
    if (!Pool.isEmpty())
        S += QStringLiteral("  BUFFER_POOL ") + Pool + CRLF;
    G.Attr(QStringLiteral("BUFFER_POOL"), Pool);
    S += u')' + CRLF;
    const QString Logging = V("LOGGING").trimmed();
    // Whatever is not YES or Y becomes NOLOGGING, while the attribute keeps the dictionary's own
    // text.
    S += (YesY(Logging) ? QStringLiteral("LOGGING") : QStringLiteral("NOLOGGING")) + CRLF;
    G.Attr(QStringLiteral("LOGGING"), Logging);
    const QString Compression = V("COMPRESSION").trimmed();
    if (Compression == u"DISABLED")
        S += QStringLiteral("NOCOMPRESS") + CRLF;
    G.Attr(QStringLiteral("COMPRESSION"), Compression);
    const QString Cache = V("CACHE").trimmed();
    if (Cache == u"NO" || Cache == u"N")
        S += QStringLiteral("NOCACHE") + CRLF;
    G.Attr(QStringLiteral("CACHE"), Cache);
    // A degree that is not a number makes this call throw. S refers to G.Script itself, so the
    // clauses appended up to here stay in the script when that happens.
    const QString Parallel = OraParallelClause(V("DEGREE").trimmed(), V("INSTANCES").trimmed());
    if (!Parallel.isEmpty())
        S += Parallel + CRLF;
    const QString Monitoring = V("MONITORING").trimmed();
    if (YesY(Monitoring))
        S += QStringLiteral("MONITORING") + CRLF;
    G.Attr(QStringLiteral("MONITORING"), Monitoring);
}

void CreateTable(TOraGen& G, bool External, bool Partitioned)
{
    // External and partitioned tables have clauses that the code further down does not build, so
    // their text is asked from the server. If that comes back empty, control falls through and the
    // statement is put together from the column list.
    if (External || Partitioned) {
        QString Text = OraGetMetadataDDL(QStringLiteral("TABLE"), G.N, G.O, G.Query).trimmed();
        if (!Text.isEmpty()) {
            // The text up to the first parenthesis, which names the original table, is exchanged
            // for one with the new name. CREATE TABLE "A"."T" ("ID" NUMBER) keeps only what
            // follows the parenthesis, and a new parenthesis goes in front of it, hence Paren + 1.
            // A text without a parenthesis stays as it came.
            const int Paren = int(Text.indexOf(u'('));
            if (Paren > 0)
                Text = QStringLiteral("CREATE TABLE ") + G.NewName + QStringLiteral(" (") + CRLF + Text.mid(Paren + 1);
            // This is an assignment, not an append: the create statement opens the script and
            // replaces what G.Script held, and the later sections add to it.
            G.Script = QStringLiteral("-- Create table") + CRLF + TOraGen::EnsureSemicolon(Text) + G.Delimiter + CRLF;
            return;
        }
    }
    // Column text already present in G.FieldDefsText is used as it is and saves a query. If
    // neither source yields a column, the function returns with G.Script untouched, because a
    // create statement with an empty column list is not valid.
    QString Columns = G.FieldDefsText;
    if (Columns.isEmpty())
        Columns = OraGetFieldDefs(G.Query, G.N, G.O, nullptr);
    if (Columns.isEmpty())
        return;
    G.Script = QStringLiteral("-- Create table") + CRLF + QStringLiteral("CREATE TABLE ") + G.NewName +
               QStringLiteral(" (") + CRLF + Columns + u')';
    // Without an owner the query moves to user_tables, which lists just the current user's tables
    // and so needs no owner condition.
    QString SQL = QStringLiteral("select * from sys.all_tables where table_name = '") + G.LN() + u'\'';
    if (!G.O.isEmpty())
        SQL += QStringLiteral(" and OWNER = '") + G.LO() + u'\'';
    else
        SQL = ReplaceNoCase(SQL, QStringLiteral("sys.all_tables"), QStringLiteral("sys.user_tables"));
    // The column list is already in the script here. An error while reading the table row is
    // swallowed, and the statement is still finished below with the columns and the clauses added
    // before the error.
    try {
        SetQuerySQL(SQL, G.Query);
        G.Query->Open();
        if (!G.Query->Eof()) {
            const auto V = [&G](const char* N) { return G.Field(QString::fromLatin1(N)).trimmed(); };
            const QString Degree = V("DEGREE"), Instances = V("INSTANCES");
            if (!YesY(V("PARTITIONED"))) {
                G.Attr(QStringLiteral("PARTITIONED"), QStringLiteral("NO"));
                G.Attr(QStringLiteral("DEGREE"), Degree);
                G.Attr(QStringLiteral("INSTANCES"), Instances);
                if (!YesY(V("TEMPORARY"))) {
                    G.Attr(QStringLiteral("TEMPORARY"), QStringLiteral("NO"));
                    if (G.StorageAttributes())
                        StorageClauses(G);
                } else {
                    // The keyword is patched into the text built above. The search is
                    // case-sensitive, so the leading line "-- Create table" is not affected.
                    G.Script.replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE GLOBAL TEMPORARY TABLE "));
                    const QString Duration = V("DURATION");
                    // SYS$SESSION means that the rows live until the session ends, hence PRESERVE.
                    // Other values, SYS$TRANSACTION among them, lead to ON COMMIT DELETE ROWS.
                    const QString Word = Duration == u"SYS$SESSION" ? QStringLiteral("PRESERVE") : QStringLiteral("DELETE");
                    G.Script += CRLF + QStringLiteral("ON COMMIT ") + Word + QStringLiteral(" ROWS") + CRLF;
                    G.Attr(QStringLiteral("TEMPORARY"), QStringLiteral("YES"));
                    G.Attr(QStringLiteral("DURATION"), Duration + QStringLiteral(" (ON COMMIT ") + Word + QStringLiteral(" ROWS)"));
                    const QString Cache = V("CACHE");
                    if (G.StorageAttributes() && (Cache == u"NO" || Cache == u"N"))
                        G.Script += QStringLiteral("NOCACHE") + CRLF;
                }
            } else {
                // A partitioned table gets this far when the server's text was empty or when
                // TableScript could not read its flags. It then receives the parallel clause but
                // no storage clauses.
                const QString Parallel = OraParallelClause(Degree, Instances);
                G.Attr(QStringLiteral("PARTITIONED"), QStringLiteral("YES"));
                G.Attr(QStringLiteral("DEGREE"), Degree);
                G.Attr(QStringLiteral("INSTANCES"), Instances);
                if (!Parallel.isEmpty())
                    G.Script += CRLF + Parallel + CRLF;
            }
        }
    } catch (const std::exception&) {
    }
    // The query is closed after success and failure alike, because the later sections run on the
    // same object.
    G.Query->Close();
    // The clauses end in line breaks; trimming them first puts the semicolon right behind the last
    // clause instead of on a line of its own.
    G.Script = TrimRightAll(G.Script) + u';' + G.Delimiter + CRLF;
}

// Names read with :TableName and :Owner (and :Owner_) into a list first, then turned into
// DBMS_METADATA texts one by one.
void MetadataSection(TOraGen& G, const QString& Title, const QString& SQL, const QString& MetaType, bool OwnerTwice)
{
    G.Heading(Title);
    try {
        // Two passes are needed because OraGetMetadataDDL is handed the same G.Query that lists
        // the names. Called inside the reading loop, it would disturb the result set still being
        // read.
        QStringList Names;
        SetQuerySQL(SQL, G.Query);
        SetQueryParamValue(G.Query, QStringLiteral("TableName"), G.N, ftUnknown);
        // The owner is bound only when there is one, since TableScript puts :Owner into the SQL in
        // that case alone. OwnerTwice is meant for the index query, whose subselect has a
        // parameter of its own, :Owner_.
        if (!G.O.isEmpty()) {
            SetQueryParamValue(G.Query, QStringLiteral("Owner"), G.O, ftUnknown);
            if (OwnerTwice)
                SetQueryParamValue(G.Query, QStringLiteral("Owner_"), G.O, ftUnknown);
        }
        try {
            G.Query->Open();
            while (!G.Query->Eof()) {
                Names << G.Query->Fields()[0].AsString().trimmed();
                G.Query->Next();
            }
        } catch (...) {
            // The query is closed before the error travels on to the outer handler, so that the
            // next section does not start with it open.
            G.Query->Close();
            throw;
        }
        G.Query->Close();
        for (const QString& Name : Names) {
            const QString Text = OraGetMetadataDDL(MetaType, Name, G.O, G.Query).trimmed();
            if (!Text.isEmpty())
                G.Script += TOraGen::EnsureSemicolon(Text) + G.Delimiter + CRLF;
        }
    } catch (const std::exception&) {
        // The error ends this section but not the script. Statements appended before it remain,
        // and TableScript carries on with the next section.
        G.Marker();
    }
}

QString ColumnList(TOraGen& G, const QString& SQL)
{
    QStringList Columns;
    // The rows are read through G.Query, so a caller must first copy out what it still needs from
    // an earlier result, as PrimaryKey does with its two names. The columns come in the order the
    // SQL asks for.
    G.ForEachRow(SQL, [&] { Columns << OraQuoteName(G.Query->Fields()[0].AsString().trimmed(), true); });
    return Columns.join(QStringLiteral(", "));
}

void PrimaryKey(TOraGen& G)
{
    G.Heading(QStringLiteral("Create primary key"));
    try {
        QString SQL = QStringLiteral("SELECT constraint_name, index_name from sys.all_constraints where constraint_type='P' "
                                     "and table_name = '") +
                      G.LN() + QStringLiteral("' ");
        if (!G.O.isEmpty())
            SQL += QStringLiteral("AND owner = upper('") + G.LO() + QStringLiteral("')");
        else
            SQL.replace(QStringLiteral(" sys.all_constraints"), QStringLiteral(" sys.user_constraints"));
        QString Constraint, Index;
        bool Found = false;
        G.ForEachRow(SQL, [&] {
            // A table has at most one primary key, so the first row decides and later ones are
            // passed over.
            if (Found)
                return;
            Found = true;
            Constraint = G.Query->Fields()[0].AsString().trimmed();
            Index = G.Query->Fields()[1].AsString().trimmed();
        });
        if (!Found)
            return;
        // Constraint names are unique within an Oracle schema, so a copy under a new name cannot
        // reuse the original's. ORDERS2 gives PK_ORDERS2. For a quoted "My Orders", mid(1) drops
        // the opening quote and the result is "PK_My Orders", with the prefix inside the quotes.
        QString Name;
        if (G.SameName)
            Name = OraQuoteName(Constraint, true);
        else if (G.BareNewName.startsWith(u'"'))
            Name = QStringLiteral("\"PK_") + G.BareNewName.mid(1);
        else
            Name = QStringLiteral("PK_") + G.BareNewName;
        G.Script += QStringLiteral("alter table ") + G.NewName + CRLF + QStringLiteral("  add constraint ") + Name +
                    QStringLiteral(" primary key (");
        QString Cols = QStringLiteral("select column_name, position from sys.all_cons_columns where constraint_name='") +
                       OraLiteralText(Constraint) + QStringLiteral("' ");
        if (!G.O.isEmpty())
            Cols += QStringLiteral("AND owner = upper('") + G.LO() + QStringLiteral("')");
        else
            Cols.replace(QStringLiteral(" sys.all_cons_columns"), QStringLiteral(" sys.user_cons_columns"));
        // The position is the column's place in the key, which may differ from its place in the
        // table.
        Cols += QStringLiteral(" order by position");
        G.Script += ColumnList(G, Cols) + u')';
        // What counts is whether the key has an index; the index name itself is not carried over.
        if (!Index.isEmpty())
            G.Script += QStringLiteral("\r\n  using index");
        G.Script += u';' + G.Delimiter + CRLF;
    } catch (const std::exception&) {
        G.Marker();
    }
}

void ForeignKeys(TOraGen& G)
{
    G.Heading(QStringLiteral("Create foreign keys"));
    // Each key is packed into one string of five parts: name, referenced constraint, referenced
    // owner, status and statement template. The second loop splits it again into P[0] to P[4], so
    // the order here and there must agree and no part may contain the separator.
    const QString Sep = QStringLiteral("<%BR%>");
    try {
        QString SQL = QStringLiteral("SELECT constraint_name, r_constraint_name, r_owner, status from sys.all_constraints "
                                     "where constraint_type='R' and table_name = :TableName ");
        if (!G.O.isEmpty())
            SQL += QStringLiteral("AND owner = upper(:Owner)");
        else
            SQL.replace(QStringLiteral(" sys.all_constraints"), QStringLiteral(" sys.user_constraints"));
        SQL += QStringLiteral(" ORDER BY constraint_name, r_constraint_name");
        QStringList Entries;
        SetQuerySQL(SQL, G.Query);
        SetQueryParamValue(G.Query, QStringLiteral("TableName"), G.N, ftUnknown);
        if (!G.O.isEmpty())
            SetQueryParamValue(G.Query, QStringLiteral("Owner"), G.O, ftUnknown);
        try {
            G.Query->Open();
            while (!G.Query->Eof()) {
                const QString Name = G.Field(QStringLiteral("CONSTRAINT_NAME")).trimmed();
                const bool System = Name.startsWith(QLatin1String("SYS_"));
                // A key with a system-made name is written without a CONSTRAINT clause, so that
                // the server names the new one. Such keys appear even when NamedForeignKeys() is
                // off; that switch holds back just the ones with names of their own.
                if (System || G.NamedForeignKeys()) {
                    const QString Template = QStringLiteral("ALTER TABLE ") + G.NewName + QStringLiteral(" ADD") +
                                             (System ? QString() : QStringLiteral(" CONSTRAINT ") + OraQuoteName(Name, true)) +
                                             QStringLiteral(" FOREIGN KEY (%List1) REFERENCES %RTableName (%List2)");
                    Entries << QStringList{Name, G.Field(QStringLiteral("R_CONSTRAINT_NAME")).trimmed(),
                                           G.Field(QStringLiteral("R_OWNER")).trimmed(),
                                           G.Field(QStringLiteral("STATUS")).trimmed().toUpper(), Template}
                                   .join(Sep);
                }
                G.Query->Next();
            }
        } catch (...) {
            G.Query->Close();
            throw;
        }
        G.Query->Close();
        QString Cols = QStringLiteral("SELECT column_name, table_name FROM all_cons_columns WHERE constraint_name = "
                                      ":IndexName AND OWNER = :Owner ORDER BY position");
        // With USER in its place the parameter is gone from the SQL, and for that reason Read
        // binds Owner only when G.O is set.
        if (G.O.isEmpty())
            Cols.replace(QStringLiteral(":Owner"), QStringLiteral("USER"));
        SetQuerySQL(Cols, G.Query);
        // The statement is prepared once and then run twice for each foreign key with other
        // parameter values. It must be unprepared on the normal and the failed path before the
        // query takes other SQL.
        PrepareQuery(G.Query);
        try {
            for (const QString& Entry : Entries) {
                const QStringList P = Entry.split(Sep);
                QString Table;
                const auto Read = [&](const QString& Constraint, const QString& Owner) {
                    SetQueryParamValue(G.Query, QStringLiteral("IndexName"), Constraint, ftUnknown);
                    if (!G.O.isEmpty())
                        SetQueryParamValue(G.Query, QStringLiteral("Owner"), Owner, ftUnknown);
                    QStringList Names;
                    try {
                        G.Query->Open();
                        while (!G.Query->Eof()) {
                            Names << OraQuoteName(G.Query->Fields()[0].AsString().trimmed(), true);
                            Table = G.Query->Fields()[1].AsString().trimmed();
                            G.Query->Next();
                        }
                    } catch (...) {
                        G.Query->Close();
                        throw;
                    }
                    G.Query->Close();
                    return Names.join(QStringLiteral(", "));
                };
                QString Statement = P[4];
                // The order of these lines matters because Read also sets Table. The call for
                // %List1 leaves the referencing table there, and the call for %List2 overwrites it
                // with the referenced one, which %RTableName then takes. With the two calls
                // swapped, the key would refer to its own table.
                Statement.replace(QStringLiteral("%List1"), Read(P[0], G.O));
                Statement.replace(QStringLiteral("%List2"), Read(P[1], P[2]));
                Statement.replace(QStringLiteral("%RTableName"), u'"' + P[2] + QStringLiteral("\".\"") + Table + u'"');
                // A key that is disabled at the source is created disabled as well, so the rows
                // already present are not checked against it.
                if (P[3] == u"DISABLED")
                    Statement += QStringLiteral(" DISABLE");
                G.Script += Statement + u';' + G.Delimiter + CRLF;
            }
        } catch (...) {
            UnprepareQuery(G.Query);
            throw;
        }
        UnprepareQuery(G.Query);
    } catch (const std::exception&) {
        G.Marker();
    }
}

} // namespace

// Degree "4" with instances "2" gives PARALLEL (DEGREE 4 INSTANCES 2), and without instances
// PARALLEL (DEGREE 4). "1" gives NOPARALLEL. An empty degree gives an empty string, for which the
// callers add no line. Text that is not a whole number raises EConvertError.
QString OraParallelClause(const QString& Degree, const QString& Instances)
{
    if (Degree.isEmpty())
        return {};
    bool Ok = false;
    const int D = Degree.toInt(&Ok);
    if (!Ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Degree));
    if (D < 2)
        return QStringLiteral("NOPARALLEL");
    QString S = QStringLiteral("PARALLEL (DEGREE ") + Degree;
    if (!Instances.isEmpty())
        S += QStringLiteral(" INSTANCES ") + Instances;
    return S + u')';
}

namespace kmora {

void TableScript(TOraGen& G)
{
    bool External = false, Partitioned = false;
    try {
        // The decode joins buffer pool, first letter of the partitioned flag and index-organized
        // type, with x for null. A table with neither pool nor type that is not partitioned gives
        // xNx and counts as external. An ordinary one gives DEFAULTNx and an index-organized one a
        // text ending in IOT, and neither matches.
        QString SQL = QStringLiteral("select   case when upper(partitioned) in ('YES', 'Y') then 'YES' else 'NO' end "
                                     "ISPARTITIONED,   decode(nvl(buffer_pool, 'x') || upper(substr(partitioned, 1, 1)) "
                                     "|| nvl(iot_type, 'x'), 'xNx', 'YES', 'NO') ISEXTERNAL from ") +
                      (G.O.isEmpty() ? QStringLiteral("sys.user_tables") : QStringLiteral("sys.all_tables")) +
                      QStringLiteral(" where table_name = '") + G.LN() + u'\'';
        if (!G.O.isEmpty())
            SQL += QStringLiteral(" and owner = '") + G.LO() + u'\'';
        G.ForEachRow(SQL, [&] {
            External = G.Field(QStringLiteral("ISEXTERNAL")).trimmed() == u"YES";
            Partitioned = G.Field(QStringLiteral("ISPARTITIONED")).trimmed() == u"YES";
        });
    } catch (const std::exception&) {
        // One flag may have been set before the error came, so both go back to false and the table
        // is treated as an ordinary one.
        External = Partitioned = false;
    }
    if (G.CreateTable())
        CreateTable(G, External, Partitioned);
    // With the same name, source and target would be one table, so rows are copied only under a
    // new name.
    if (G.CopyData() && !G.SameName) {
        G.Heading(QStringLiteral("Copy table data"));
        if (External) {
            G.Script += QStringLiteral("-- Cannot copy data into external table!") + CRLF;
        } else {
            // Oracle folds unquoted names to upper case. ORDERS can therefore stand bare, while
            // Orders has to be quoted or the server would look for ORDERS.
            QString Source = (OraNeedsQuotes(G.N) || G.N != G.N.toUpper()) ? u'"' + G.N + u'"' : G.N;
            if (!G.O.isEmpty())
                Source = OraQuoteName(G.O, true) + u'.' + Source;
            G.Script += QStringLiteral("INSERT INTO ") + G.NewName + CRLF + QStringLiteral("SELECT * FROM ") + Source + u';' +
                        G.Delimiter + CRLF;
        }
    }
    const QString OwnerParam = QStringLiteral(" AND owner = upper(:Owner)");
    if (G.CheckConstraints() && !External) {
        // In LIKE an underscore matches any character, so it is escaped here. Unescaped, the
        // pattern would also drop a constraint called SYSTEM_CHECK, and not just the server-named
        // ones that begin with SYS_.
        QString SQL = QStringLiteral("SELECT constraint_name from sys.all_constraints where table_name = :TableName and "
                                     "constraint_type = 'C' and constraint_name not like 'SYS\\_%' escape '\\'");
        if (!G.O.isEmpty())
            SQL += OwnerParam;
        else
            SQL.replace(QStringLiteral(" sys.all_constraints"), QStringLiteral(" sys.user_constraints"));
        SQL += QStringLiteral(" ORDER BY constraint_name");
        MetadataSection(G, QStringLiteral("Create check constraints"), SQL, QStringLiteral("CONSTRAINT"), false);
    }
    if (G.PrimaryKey() && !External)
        PrimaryKey(G);
    if (G.ForeignKeys() && !External)
        ForeignKeys(G);
    if (G.Indexes() && !External) {
        // An index that shares its name with a constraint is left out, because it normally comes
        // into being with the primary or unique key and a second create would fail. LOB indexes
        // are made by the server along with their column.
        QString SQL = QStringLiteral("SELECT index_name from sys.all_indexes where table_name = :TableName and index_name "
                                     "not in (select constraint_name from sys.all_constraints%Owner_Condition%) and "
                                     "index_type <> 'LOB'");
        if (!G.O.isEmpty()) {
            SQL += OwnerParam;
            SQL.replace(QStringLiteral("%Owner_Condition%"), QStringLiteral(" where owner = upper(:Owner_)"));
        } else {
            SQL.replace(QStringLiteral(" sys.all_indexes"), QStringLiteral(" sys.user_indexes"));
            SQL.replace(QStringLiteral(" sys.all_constraints"), QStringLiteral(" sys.user_constraints"));
            // The marker has to go when there is no owner, or it would reach the server as part of
            // the SQL.
            SQL.remove(QStringLiteral("%Owner_Condition%"));
        }
        SQL += QStringLiteral(" ORDER BY index_name");
        MetadataSection(G, QStringLiteral("Create indices"), SQL, QStringLiteral("INDEX"), true);
    }
    // The comment query stays on the all_ view even without an owner, so USER must narrow it to
    // the current schema.
    const QString OwnerLit = G.O.isEmpty() ? QStringLiteral("AND owner = USER") : QStringLiteral("AND owner = upper('") + G.LO() + QStringLiteral("')");
    if (G.ObjectComments()) {
        G.Heading(QStringLiteral("Add object comments"));
        try {
            bool First = true;
            // The server builds the finished statement and doubles the quotes in the comment:
            // customer's list becomes customer''s list. The text already ends in a semicolon, so
            // only the delimiter is added to it.
            G.ForEachRow(G.Subst(QStringLiteral("SELECT 'comment on table :OBJ_NAME is '''||replace(comments,'''','''''')||''';' "
                                                "as TEXT, comments FROM sys.all_tab_comments WHERE comments is not null and "
                                                "table_type = 'TABLE' and table_name = '") +
                                 G.LN() + QStringLiteral("' ") + OwnerLit),
                         [&] {
                             if (!First)
                                 return;
                             First = false;
                             G.Script += G.Query->Fields()[0].AsString().trimmed() + G.Delimiter + CRLF;
                             G.Attr(QStringLiteral("COMMENTS"), G.Query->Fields()[1].AsString().trimmed());
                         });
        } catch (const std::exception&) {
            G.Marker();
        }
    }
    if (G.ColumnComments()) {
        G.Heading(QStringLiteral("Add column comments"));
        G.ColumnCommentStatements(QStringLiteral("comments"));
    }
    if (G.Grants()) {
        G.ObjectGrants();
        G.ColumnGrants();
    }
}

} // namespace kmora

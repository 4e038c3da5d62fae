// PostgreSQL scripts of many tables: the catalog of all of them read in a few set-based queries
// up front, and the rows that the table script reads kept in memory.
#include "kmUtils_PGSQL.h"
#include "kmUtils_PGSQL_DDLPrivate.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmDBTypes.h"

#include <QSet>
#include <algorithm>
#include <memory>

namespace kmpg {

// --- Rows kept in memory ---------------------------------------------------------------------

TCatRows TCatRows::Read(TKMQuery* Query)
{
    TCatRows R;
    try {
        TFields& Fields = Query->Fields();
        const int N = Fields.Count();
        for (int I = 0; I < N; ++I)
            R.FNames << Fields[I].FieldName().toLower();
        for (; !Query->Eof(); Query->Next()) {
            QList<TValue> Row;
            Row.reserve(N);
            for (int I = 0; I < N; ++I) {
                const TField& F = Fields[I];
                const bool Null = F.IsNull();
                Row.append({Null ? QString() : F.AsString(), Null});
            }
            R.FRows.append(std::move(Row));
        }
    } catch (...) {
        Query->Close();
        throw;
    }
    Query->Close();
    return R;
}

QHash<QString, TCatRows> TCatRows::Split(const TCatRows& Rows, const char* Key)
{
    QHash<QString, TCatRows> Groups;
    const int K = Rows.Column(Key);
    QStringList Names = Rows.FNames;
    Names.removeAt(K);
    for (const QList<TValue>& Row : Rows.FRows) {
        TCatRows& G = Groups[Row[K].Text];
        if (G.FNames.isEmpty())
            G.FNames = Names;
        QList<TValue> Rest = Row;
        Rest.removeAt(K);
        G.FRows.append(std::move(Rest));
    }
    return Groups;
}

int TCatRows::Column(const char* Name) const
{
    const QLatin1String N(Name);
    for (int I = 0; I < FNames.size(); ++I)
        if (FNames[I].compare(N, Qt::CaseInsensitive) == 0)
            return I;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(N));
}

QString TCatRows::Text(const char* Name) const { return FRows.at(FRow).at(Column(Name)).Text; }

bool TCatRows::Bool(const char* Name) const
{
    const QString V = Str(Name).toLower();
    return V == u"1" || V == u"true" || V == u"t";
}

bool TCatRows::IsNull(const char* Name) const { return FRows.at(FRow).at(Column(Name)).Null; }

QString TCatRows::At(int Index) const { return FRows.at(FRow).at(Index).Text; }

// --- The catalog of many tables ----------------------------------------------------------------

namespace {

// Runs a set-based query and files its rows by Key; a failed query files nothing, so that the
// scripts ask for that part table by table (and show the failure where it belongs).
bool ReadPart(TKMQuery* Query, const QString& SQL, const char* Key, QHash<QString, TCatRows>& Into)
{
    try {
        OpenCatalog(Query, SQL);
        Into = TCatRows::Split(TCatRows::Read(Query), Key);
        return true;
    } catch (const std::exception&) {
        Query->Close();
        Into.clear();
        return false;
    }
}

// Gives every relation an entry (empty when the query found no row of it): the scripts then
// know that there is nothing to ask for.
void Complete(QHash<QString, TCatRows>& Map, const QStringList& Oids)
{
    for (const QString& Rel : Oids)
        if (!Map.contains(Rel))
            Map.insert(Rel, TCatRows());
}

// "(schema, name) IN (...)" over pairs as stored, as literals; a list of values, which the
// server matches by hashing rather than comparing each catalog row with every pair.
QString PairsIn(const QString& SchemaColumn, const QString& NameColumn, const QList<std::pair<QString, QString>>& Pairs)
{
    QStringList Items;
    Items.reserve(Pairs.size());
    for (const auto& [Schema, Name] : Pairs)
        Items << u'(' + Literal(Schema) + QStringLiteral(", ") + Literal(Name) + u')';
    return u'(' + SchemaColumn + QStringLiteral(", ") + NameColumn +
           QStringLiteral(") IN (SELECT w.sch::name, w.rel::name FROM (VALUES ") + Items.join(QStringLiteral(", ")) +
           QStringLiteral(") w(sch, rel))");
}

} // namespace

void TPGCatalog::Read(TKMQuery* Query, const QList<std::pair<QString, QString>>& Tables, const TDDLOptions* Options)
{
    if (Tables.isEmpty())
        return;
    // The relations: kind, oid, owner, parents, comment and partitioning.
    if (!ReadPart(Query,
                  TableHeadSQL(true, true) + QStringLiteral("\r\nand ") +
                      PairsIn(QStringLiteral("nsp.nspname"), QStringLiteral("c.relname"), Tables),
                  "km_key", Relations))
        return;
    // The tables and the views among them by oid (the server's numbers only: they go into the
    // queries below).
    QStringList Oids, ViewOids;
    for (TCatRows& R : Relations) {
        for (R.First(); !R.Eof(); R.Next()) {
            const QString Kind = R.Str("table_type").toLower();
            bool Ok = false;
            const QString RelOid = R.Str("oid");
            RelOid.toLongLong(&Ok);
            if (Ok)
                (Kind == u"v" || Kind == u"m" ? ViewOids : Oids) << RelOid;
        }
        R.First();
    }
    const TDDLOptions* O = Options;
    const auto InList = [](const QStringList& List) { return QStringLiteral("IN (") + List.join(QStringLiteral(", ")) + u')'; };
    const QStringList AllOids = Oids + ViewOids;
    if (!ViewOids.isEmpty() &&
        ReadPart(Query, ViewSQL(QStringLiteral("c.oid ") + InList(ViewOids), true), "km_rel", Views))
        Complete(Views, ViewOids);
    // Indexes (of materialized views too) and grants.
    if (O && (O->CreatePrimaryKey || O->CreateIndexes)) {
        if (ReadPart(Query,
                     IndexesSelect().replace(QLatin1String("SELECT i.indexrelid"),
                                             QLatin1String("SELECT i.indrelid as km_rel, i.indexrelid")) +
                         QStringLiteral("WHERE i.indrelid ") + InList(AllOids) + u' ' + IndexesFilter() +
                         QStringLiteral(" ORDER BY i.indrelid, ic.relname"),
                     "km_rel", Indexes))
            Complete(Indexes, AllOids);
    }
    if (O && O->GrantPrivileges) {
        if (ReadPart(Query, ObjectGrantsSQL(false, QStringLiteral("AND c.oid ") + InList(AllOids), true), "km_rel",
                     Grants))
            Complete(Grants, AllOids);
    }
    if (Oids.isEmpty())
        return;
    const QString In = InList(Oids);

    bool AnySerial = false, AnyIdentity = false;
    // The columns give the column text and the column comments.
    if (!O || O->CreateTable || O->AddColumnComments) {
        QString SQL = FieldDefsQuery(true);
        SQL.replace(QLatin1String("SELECT a.attnum as FIELD_POSITION"),
                    QLatin1String("SELECT c.oid AS km_rel, a.attinhcount AS km_inh, a.attnum as FIELD_POSITION"));
        SQL.replace(QLatin1String("WHERE c.relname = :TableName AND nsp.nspname = :SchemaName ORDER BY a.attnum"),
                    QStringLiteral("WHERE c.oid ") + In + QStringLiteral(" ORDER BY c.oid, a.attnum"));
        if (ReadPart(Query, SQL, "km_rel", Columns)) {
            Complete(Columns, Oids);
            for (TCatRows& R : Columns) {
                for (R.First(); !R.Eof(); R.Next()) {
                    AnySerial = AnySerial || R.Text("default_source").contains(QLatin1String("nextval("));
                    AnyIdentity = AnyIdentity || !R.Str("identity_kind").isEmpty();
                }
                R.First();
            }
        }
    }
    if (AnySerial && ReadPart(Query, OwnedSequencesSQL(In, true), "km_rel", OwnedSequences)) {
        Complete(OwnedSequences, Oids);
        // The owned sequences' options and last values.
        QList<std::pair<QString, QString>> Seqs;
        QSet<QString> Seen;
        for (TCatRows& R : OwnedSequences) {
            for (R.First(); !R.Eof(); R.Next()) {
                const QString Schema = R.Text("km_seq_schema"), Name = R.Text("km_seq_name");
                if (!Seen.contains(Key(Schema, Name))) {
                    Seen.insert(Key(Schema, Name));
                    Seqs.append({Schema, Name});
                }
            }
            R.First();
        }
        if (!Seqs.isEmpty() &&
            ReadPart(Query, SequenceSQL(PairsIn(QStringLiteral("n.nspname"), QStringLiteral("c.relname"), Seqs), true),
                     "km_key", Sequences)) {
            // Each sequence's own row, a few dozen sequences in one statement (the server plans
            // a longer union in more than linear time); without the right to read one of them
            // the sequences of that statement are read on their own again, and only that one
            // fails.
            constexpr int Chunk = 25;
            for (int From = 0; From < Seqs.size(); From += Chunk) {
                QStringList Parts;
                for (int I = From; I < std::min<int>(From + Chunk, Seqs.size()); ++I)
                    Parts << QStringLiteral("select %1 as km_idx, last_value, is_called from ").arg(I) +
                                 QuoteIdentifier(Seqs[I].first, qsDoubleQuotes) + u'.' +
                                 QuoteIdentifier(Seqs[I].second, qsDoubleQuotes);
                QHash<QString, TCatRows> ByIndex;
                if (ReadPart(Query, Parts.join(QStringLiteral(" union all ")), "km_idx", ByIndex))
                    for (auto It = ByIndex.begin(); It != ByIndex.end(); ++It) {
                        const int I = It.key().toInt();
                        if (I >= From && I < Seqs.size())
                            SequenceValues.insert(Key(Seqs[I].first, Seqs[I].second), It.value());
                    }
            }
        }
    }
    if (AnyIdentity && ReadPart(Query, IdentitiesSQL(In, true), "km_rel", Identities))
        Complete(Identities, Oids);
    if (O && (O->CreateCheckConstraints || O->CreateForeignKeys || O->InlineConstraints || O->CreateIndexes)) {
        // Every kind in one query, in the order of the query about one table; each use picks
        // its kinds.
        if (ReadPart(Query,
                     ConstraintsSelect().replace(QLatin1String("select a.conname"),
                                                 QLatin1String("select a.conrelid as km_rel, a.conname")) +
                         QStringLiteral("from pg_catalog.pg_constraint a where a.conrelid ") + In +
                         QStringLiteral(" AND contype in ('p', 'f', 'u', 'c', 'x') AND a.conislocal order by a.conrelid, ") +
                         ConstraintsOrder(),
                     "km_rel", Constraints))
            Complete(Constraints, Oids);
    }
}

} // namespace kmpg

using namespace kmpg;

QStringList PGGetTablesDDL(const QStringList& TableNames, const QString& Terminator, TKMQuery* Query,
                           const TDDLOptions* Options, QList<QStringList>* Attributes)
{
    QStringList Scripts;
    if (Attributes)
        Attributes->clear();
    const int Version = TableNames.isEmpty() ? 0 : PGGetServerMajorVersion(Query);
    // Servers before version 10 lack parts of the catalog that the set-based queries read:
    // there each table asks for its own answers. Elsewhere even one table is read ahead: the
    // set-based queries name the tables, so they read no more than the table's own ones, and
    // they are fewer (constraints and indexes of every kind in one query each, oids in place
    // of name look-ups); measured by bench/pgddl.
    if (Version < 10) {
        for (const QString& Name : TableNames) {
            QStringList Attrs;
            Scripts << PGGetObjectDDL({}, QStringLiteral("TABLE"), Name, Terminator, Query, Options,
                                      Attributes ? &Attrs : nullptr, {});
            if (Attributes)
                Attributes->append(Attrs);
        }
        return Scripts;
    }
    // The names as the generator takes them, and the tables they name.
    QStringList Names;
    QList<std::pair<QString, QString>> Tables;
    QSet<QString> Seen;
    for (const QString& Name : TableNames) {
        const QString N = NormalizedName(Name, Query);
        Names << N;
        QString Dummy;
        TPGScript Probe(Dummy, {}, QStringLiteral("TABLE"), N, N, Terminator, Query, Options, nullptr, true);
        const QString K = TPGCatalog::Key(Probe.CatalogSchema(), Probe.CatalogObject());
        if (!Seen.contains(K)) {
            Seen.insert(K);
            Tables.append({Probe.CatalogSchema(), Probe.CatalogObject()});
        }
    }
    TPGCatalog Catalog;
    Catalog.Read(Query, Tables, Options);
    for (const QString& N : Names) {
        QString Result;
        QStringList Attrs;
        TPGScript S(Result, {}, QStringLiteral("TABLE"), N, N, Terminator, Query, Options, Attributes ? &Attrs : nullptr,
                    true);
        S.ServerVersion = Version;
        S.ReadAhead = &Catalog;
        S.Build({});
        Scripts << Result;
        if (Attributes)
            Attributes->append(Attrs);
    }
    return Scripts;
}

// --- Tables chosen one at a time ---------------------------------------------------------------

struct TPGTableSelection::TState {
    TKMQuery* Query = nullptr;
    QString Terminator;
    const TDDLOptions* Options = nullptr;
    int Version = -1;
    // The catalog of each schema read so far, by the schema's name as stored.
    QHash<QString, std::shared_ptr<TPGCatalog>> Schemas;
};

TPGTableSelection::TPGTableSelection(TKMQuery* Query, const QString& Terminator, const TDDLOptions* Options)
    : F(new TState{Query, Terminator, Options, -1, {}})
{
}

TPGTableSelection::~TPGTableSelection() { delete F; }

QString TPGTableSelection::Script(const QString& TableName, QStringList* Attributes)
{
    if (Attributes)
        Attributes->clear();
    if (F->Version < 0)
        F->Version = PGGetServerMajorVersion(F->Query);
    // Before version 10 each table asks for its own answers, as in PGGetTablesDDL.
    if (F->Version < 10)
        return PGGetObjectDDL({}, QStringLiteral("TABLE"), TableName, F->Terminator, F->Query, F->Options, Attributes, {});
    const QString N = NormalizedName(TableName, F->Query);
    QString Dummy;
    const TPGScript Probe(Dummy, {}, QStringLiteral("TABLE"), N, N, F->Terminator, F->Query, F->Options, nullptr, true);
    const QString Schema = Probe.CatalogSchema();
    std::shared_ptr<TPGCatalog>& Catalog = F->Schemas[Schema];
    if (!Catalog) {
        Catalog = std::make_shared<TPGCatalog>();
        // Every relation of the schema that a table script may be asked for; a failed listing
        // leaves the catalog empty, and each table asks for its own answers.
        QList<std::pair<QString, QString>> Tables;
        try {
            OpenCatalog(F->Query,
                        QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                       "ON n.oid = c.relnamespace WHERE n.nspname = :sch "
                                       "AND c.relkind IN ('r', 'p', 'v', 'm', 'f') ORDER BY c.relname"),
                        {{"sch", Schema}});
            for (; !F->Query->Eof(); F->Query->Next())
                Tables.append({Schema, F->Query->Fields()[0].AsString()});
            F->Query->Close();
        } catch (const std::exception&) {
            F->Query->Close();
            Tables.clear();
        }
        Catalog->Read(F->Query, Tables, F->Options);
    }
    QString Result;
    TPGScript S(Result, {}, QStringLiteral("TABLE"), N, N, F->Terminator, F->Query, F->Options, Attributes, true);
    S.ServerVersion = F->Version;
    S.ReadAhead = Catalog.get();
    S.Build({});
    return Result;
}

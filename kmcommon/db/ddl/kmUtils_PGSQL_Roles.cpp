// PostgreSQL scripts of roles and users, publications, subscriptions, foreign servers,
// extensions and pg_cron jobs.
#include "kmUtils_PGSQL.h"
#include "kmUtils_PGSQL_DDLPrivate.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmUtils_DDL.h"

using namespace kmpg;

// Turns PostgreSQL catalog rows into the statements that recreate an object, and reports the same
// facts as name=value attributes. The TPGScript methods share one Query, append text to Result and
// pass attributes to Attr, so a field has to be read or copied to a local before Query is closed
// and opened for the next step. Catalog lookups use CatName, or ObjectID for a job, while the
// statements are written under ScrName, so the script can carry another name than the object it
// was read from. Statements are built piece by piece, and Terminator goes in only after the last
// clause. Grants of roles and servers are added only when Options is set and asks for them.
QString PGPublishOptionText(bool Insert, bool Update, bool Delete, bool Truncate)
{
    QStringList Ops;
    if (Insert)
        Ops << QStringLiteral("insert");
    if (Update)
        Ops << QStringLiteral("update");
    if (Delete)
        Ops << QStringLiteral("delete");
    if (Truncate)
        Ops << QStringLiteral("truncate");
    // Insert and Delete alone give publish = 'insert,delete'. With no flag set the list is empty
    // and the result is publish = '', still a complete option.
    return QStringLiteral("publish = '") + Ops.join(u',') + u'\'';
}

namespace {

// name=value of an option item; the value after the first "=".
std::pair<QString, QString> SplitItem(const QString& Item)
{
    // Only the first "=" splits, so a value may contain more of them: "opts=a=b" gives the name
    // "opts" and the value "a=b". An item without "=" becomes a name with an empty value.
    const qsizetype Eq = Item.indexOf(u'=');
    return Eq < 0 ? std::pair{Item, QString()} : std::pair{Item.left(Eq), Item.mid(Eq + 1)};
}

} // namespace

// Works in two stages: the role itself with its settings, then, if grants are wanted, one section
// for each kind of privilege. The sections run their own queries one after another on the shared
// Query, so each result has to be closed before the next is opened.
void TPGScript::RoleScript()
{
    const QString Role = PGQuoteUserName(ScrName);
    // A named initializer_list keeps its underlying array alive for as long as the variable lives,
    // which lets the queries below share it. It must not be stored or returned beyond this method.
    const std::initializer_list<std::pair<const char*, QString>> Bind = {{"role", CatName}};
    Protected([&] {
        OpenCatalog(Query,
                    QStringLiteral("SELECT rolcanlogin, rolsuper, rolinherit, rolcreatedb, rolcreaterole, rolreplication, "
                                   "rolvaliduntil, to_char(rolvaliduntil, 'yyyy-mm-dd hh24:mi:ss') AS rolvaliduntil_chr, "
                                   "rolconnlimit, rolconfig::text as rolconfig FROM pg_catalog.pg_roles "
                                   "WHERE rolname = :role"),
                    Bind);
        // The return leaves only the lambda, not RoleScript, so Query has to be closed here before
        // later sections use it.
        if (Query->Eof()) {
            Query->Close();
            return;
        }
        // Builds the positive or negative keyword from one boolean: rolsuper true gives SUPERUSER,
        // false gives NOSUPERUSER. Each option is therefore spelled out, and the script does not
        // depend on the defaults of the server it is run on.
        const auto Flag = [&](const char* Field, const char* Word) {
            return (Bool(Query, Field) ? QString() : QStringLiteral("NO")) + QLatin1String(Word);
        };
        Result += QStringLiteral("CREATE ROLE ") + Role + (Bool(Query, "rolcanlogin") ? QStringLiteral(" LOGIN") : QStringLiteral(" NOLOGIN")) +
                  CRLF + QStringLiteral("  ") +
                  QStringList{Flag("rolsuper", "SUPERUSER"), Flag("rolinherit", "INHERIT"), Flag("rolcreatedb", "CREATEDB"),
                              Flag("rolcreaterole", "CREATEROLE"), Flag("rolreplication", "REPLICATION")}
                      .join(u' ');
        // The query reads no password, so this clause has fixed asterisks and nothing from the
        // catalog. A real password has to be put in before the statement is used to create a
        // working login.
        if (ObjectType == u"USER" && MaskPasswords)
            Result += CRLF + QStringLiteral("  PASSWORD '********'");
        // The script takes the text formatted by to_char, while the attribute further down takes
        // the server's own form of rolvaliduntil. An empty text leaves the clause out.
        const QString Until = Str(Query, "rolvaliduntil_chr");
        if (!Until.isEmpty())
            Result += CRLF + QStringLiteral("  VALID UNTIL '") + Until + u'\'';
        // PostgreSQL stores -1 for "no limit", so that value needs no clause. A limit of 0 is a
        // real setting that bars connections and is written. The attribute gets the value in
        // either case, -1 included.
        const QString Limit = Str(Query, "rolconnlimit");
        if (Limit != u"-1")
            Result += CRLF + QStringLiteral("  CONNECTION LIMIT ") + Limit;
        Result += Terminator + CRLF;
        Attr(QStringLiteral("LOGIN=") + BoolText(Bool(Query, "rolcanlogin")));
        Attr(QStringLiteral("SUPERUSER=") + BoolText(Bool(Query, "rolsuper")));
        Attr(QStringLiteral("INHERIT=") + BoolText(Bool(Query, "rolinherit")));
        Attr(QStringLiteral("CREATEDB=") + BoolText(Bool(Query, "rolcreatedb")));
        Attr(QStringLiteral("CREATEROLE=") + BoolText(Bool(Query, "rolcreaterole")));
        Attr(QStringLiteral("REPLICATION=") + BoolText(Bool(Query, "rolreplication")));
        Attr(QStringLiteral("VALID UNTIL=") + Str(Query, "rolvaliduntil"));
        Attr(QStringLiteral("CONNECTION LIMIT=") + Limit);
        // Last field taken from this row; the text is copied so that Query can be closed before
        // the loop. The array arrives as text such as {work_mem=64MB,enable_seqscan=off}, and the
        // braces have to go before it is split at the commas.
        const QString Config = StripEnclosingChars(Str(Query, "rolconfig"), u'{', u'}');
        Query->Close();
        // Without "=" there is no setting to write. Only the lambda ends here, so a role without
        // settings still gets its grant sections.
        if (!Config.contains(u'='))
            return;
        for (const QString& Item : SplitCommaText(Config)) {
            Attr(Item);
            const auto [Name, Value] = SplitItem(Item);
            const QString L = Value.toLower();
            // A search_path must stay unquoted, because one literal around a list such as a, b
            // would be read as the name of a single schema. The words on, off and default are also
            // written bare. Other values become literals: work_mem=64MB ends as SET
            // work_mem='64MB', and enable_seqscan=off as SET enable_seqscan=off.
            const bool Plain = Name.toLower() == u"search_path" || L == u"on" || L == u"off" || L == u"default";
            // The parameter name is a bare word as the server wrote it; it is quoted when it
            // is anything else.
            Result += QStringLiteral("ALTER ROLE ") + Role + QStringLiteral(" SET ") + PGQuoteName(Name, true) + u'=' +
                      (Plain ? Value : Literal(Value)) + Terminator + CRLF;
        }
    });
    // A null Options counts as "no grants", so the pointer is tested before the flag is read.
    if (!Options || !Options->GrantPrivileges)
        return;
    const auto Line = [&](const QString& Text) { Result += Text + Terminator + CRLF; };
    // Memberships this role holds: the query filters on the member side of pg_auth_members, so the
    // role is the grantee in the statements.
    Heading(QStringLiteral("Grant roles"));
    Protected([&] {
        OpenCatalog(Query,
                    QStringLiteral("SELECT m.admin_option, b.rolname as granted_role, r.rolname as grantee FROM "
                                   "pg_catalog.pg_auth_members m JOIN pg_catalog.pg_roles b ON (m.roleid = b.oid) "
                                   "JOIN pg_catalog.pg_roles r on (m.member = r.oid) WHERE r.rolname = :role "
                                   "ORDER BY b.rolname"),
                    Bind);
        for (; !Query->Eof(); Query->Next())
            Line(QStringLiteral("GRANT ") + PGQuoteUserName(Str(Query, "granted_role")) + QStringLiteral(" TO ") + Role +
                 (Bool(Query, "admin_option") ? QStringLiteral(" WITH ADMIN OPTION") : QString()));
        Query->Close();
    });
    // The same join with the filter moved to the granted side, which lists the roles that are
    // members of this one. Here Role stands before TO and the grantee comes from the row; swapping
    // the two filters would reverse the direction of the grants.
    Heading(QStringLiteral("Grant role privileges"));
    Protected([&] {
        OpenCatalog(Query,
                    QStringLiteral("SELECT m.admin_option, b.rolname as granted_role, r.rolname as grantee FROM "
                                   "pg_catalog.pg_auth_members m JOIN pg_catalog.pg_roles b ON (m.roleid = b.oid) "
                                   "JOIN pg_catalog.pg_roles r on (m.member = r.oid) WHERE b.rolname = :role "
                                   "ORDER BY r.rolname"),
                    Bind);
        for (; !Query->Eof(); Query->Next())
            Line(QStringLiteral("GRANT ") + Role + QStringLiteral(" TO ") + PGQuoteUserName(Str(Query, "grantee")) +
                 (Bool(Query, "admin_option") ? QStringLiteral(" WITH ADMIN OPTION") : QString()));
        Query->Close();
    });
    // has_server_privilege answers for effective rights, so a server is also listed when the right
    // comes from a membership, from PUBLIC or from being a superuser, not just from a direct
    // grant.
    Heading(QStringLiteral("Grant usage"));
    Protected([&] {
        OpenCatalog(Query,
                    QStringLiteral("SELECT n.srvname AS server_name FROM pg_catalog.pg_foreign_server AS n "
                                   "CROSS JOIN pg_catalog.pg_roles AS r WHERE has_server_privilege(r.oid, n.oid, 'USAGE') "
                                   "AND r.rolname = :role ORDER BY n.srvname"),
                    Bind);
        for (; !Query->Eof(); Query->Next())
            Line(QStringLiteral("GRANT USAGE ON FOREIGN SERVER ") + QuoteIdentifier(Str(Query, "server_name"), qsDoubleQuotes) +
                 QStringLiteral(" TO ") + Role);
        Query->Close();
    });
    // The VALUES list pairs every schema with USAGE and CREATE, and the privilege test keeps the
    // pairs that hold. A schema on which the role has both gives two rows and two GRANT
    // statements, create before usage because of the ordering. As with servers, the test is for
    // effective rights.
    Heading(QStringLiteral("Grant schema usage and create"));
    Protected([&] {
        OpenCatalog(Query,
                    QStringLiteral("SELECT n.nspname AS schema_name, lower(p.perm) AS privilege FROM "
                                   "pg_catalog.pg_namespace AS n CROSS JOIN pg_catalog.pg_roles AS r CROSS JOIN "
                                   "(VALUES ('USAGE'), ('CREATE')) AS p(perm) WHERE has_schema_privilege(r.oid, n.oid, p.perm) "
                                   "AND r.rolname = :role ORDER BY 1, 2"),
                    Bind);
        for (; !Query->Eof(); Query->Next())
            Line(QStringLiteral("GRANT ") + Str(Query, "privilege") + QStringLiteral(" ON SCHEMA ") +
                 PGQuoteName(Str(Query, "schema_name"), true) + QStringLiteral(" TO ") + Role);
        Query->Close();
    });
    // Two queries fill this section, routines first and then the relations from
    // TablePrivilegesSQL.
    Heading(QStringLiteral("Grant object privileges"));
    Protected([&] {
        // aclexplode turns the access list of a routine into one row for each grantee and
        // privilege. A routine whose proacl is null has only default rights and gives no rows.
        // Entries where grantee and grantor are the same are dropped, which removes an owner's
        // rights on its own routine. The server builds proc already quoted and with its argument
        // types, so overloads stay apart and the text must not be quoted again.
        OpenCatalog(Query,
                    QStringLiteral("SELECT lower(x.privilege_type) AS priv, x.is_grantable, "
                                   "pg_catalog.quote_ident(n.nspname) || '.' || pg_catalog.quote_ident(p.proname) || '(' || "
                                   "pg_catalog.pg_get_function_identity_arguments(p.oid) || ')' AS proc, "
                                   "CASE p.prokind WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS kind "
                                   "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n on n.oid = p.pronamespace "
                                   "CROSS JOIN LATERAL pg_catalog.aclexplode(p.proacl) x "
                                   "JOIN pg_catalog.pg_roles r ON r.oid = x.grantee "
                                   "WHERE x.grantee <> x.grantor AND r.rolname = :role ORDER BY p.proname, 1"),
                    Bind);
        for (; !Query->Eof(); Query->Next())
            Line(QStringLiteral("GRANT ") + Str(Query, "priv") + QStringLiteral(" ON ") + Str(Query, "kind") + u' ' +
                 Str(Query, "proc") + QStringLiteral(" TO ") + Role +
                 (Bool(Query, "is_grantable") ? QStringLiteral(" WITH GRANT OPTION") : QString()));
        Query->Close();
        // The filter text is placed inside the SQL that TablePrivilegesSQL returns and relies on
        // the alias grantee and the :role parameter. Here is_grantable is compared with the text
        // YES, unlike the routine query above, where it is a boolean read through Bool.
        OpenCatalog(Query,
                    QStringLiteral("SELECT lower(privilege_type) AS priv, is_grantable, table_schema, table_name FROM (") +
                        TablePrivilegesSQL(QStringLiteral("AND grantee.rolname = :role")) +
                        QStringLiteral(") t ORDER BY table_schema, table_name, privilege_type"),
                    Bind);
        for (; !Query->Eof(); Query->Next())
            Line(QStringLiteral("GRANT ") + Str(Query, "priv") + QStringLiteral(" ON ") +
                 PGQuoteName(Str(Query, "table_schema"), true) + u'.' + PGQuoteName(Str(Query, "table_name"), true) +
                 QStringLiteral(" TO ") + Role + (Str(Query, "is_grantable") == u"YES" ? QStringLiteral(" WITH GRANT OPTION") : QString()));
        Query->Close();
    });
    Heading(QStringLiteral("Grant column privileges"));
    Protected([&] {
        // string_agg folds the columns of one table into one privilege text in attnum order:
        // select on columns a and b gives select(a, b), which fits straight after GRANT. Because
        // is_grantable is part of the grouping, columns held with the grant option and columns
        // held without it end in separate statements.
        OpenCatalog(Query,
                    QStringLiteral("SELECT lower(privilege_type) || '(' || string_agg(column_name, ', ' order by attnum) || ')' "
                                   "AS priv, is_grantable, table_schema, table_name FROM (") +
                        ColumnPrivilegesSQL(QStringLiteral("AND grantee.rolname = :role")) +
                        QStringLiteral(") cg GROUP BY privilege_type, is_grantable, table_schema, table_name "
                                       "ORDER BY table_schema, table_name, privilege_type"),
                    Bind);
        for (; !Query->Eof(); Query->Next())
            Line(QStringLiteral("GRANT ") + Str(Query, "priv") + QStringLiteral(" ON ") +
                 PGQuoteName(Str(Query, "table_schema"), true) + u'.' + PGQuoteName(Str(Query, "table_name"), true) +
                 QStringLiteral(" TO ") + Role + (Str(Query, "is_grantable") == u"YES" ? QStringLiteral(" WITH GRANT OPTION") : QString()));
        Query->Close();
    });
}

// Reads the publication row, then its tables if they are listed one by one, then adds the options
// and closes the statement. The facts are kept in locals because the table query reuses Query
// before the options and attributes are written.
void TPGScript::PublicationScript()
{
    const std::initializer_list<std::pair<const char*, QString>> Bind = {{"pub", CatName}};
    const QString Base = QStringLiteral("SELECT pg_catalog.pg_get_userbyid(pubowner) AS owner_name, puballtables, pubinsert, "
                                        "pubupdate, pubdelete, pubtruncate");
    const QString From = QStringLiteral(" FROM pg_catalog.pg_publication WHERE pubname = :pub");
    // The first attempt asks for pubviaroot, a column that not every server has. If it succeeds,
    // the result stays open and is read in the block below. Any exception leads to the shorter
    // query instead, which runs inside Protected.
    bool HasViaRoot = true;
    try {
        OpenCatalog(Query, Base + QStringLiteral(", pubviaroot") + From, Bind);
    } catch (const std::exception&) {
        HasViaRoot = false;
    }
    bool Found = false, AllTables = false, Insert = false, Update = false, Delete = false, Truncate = false, ViaRoot = false;
    QString Owner;
    const QString Name = QuoteIdentifier(ScrName, qsDoubleQuotes);
    Protected([&] {
        if (!HasViaRoot)
            OpenCatalog(Query, Base + From, Bind);
        if (!Query->Eof()) {
            Found = true;
            Result += QStringLiteral("-- Create publication") + CRLF + QStringLiteral("CREATE PUBLICATION ") + Name;
            Owner = Str(Query, "owner_name");
            AllTables = Bool(Query, "puballtables");
            Insert = Bool(Query, "pubinsert");
            Update = Bool(Query, "pubupdate");
            Delete = Bool(Query, "pubdelete");
            Truncate = Bool(Query, "pubtruncate");
            // HasViaRoot is tested first because the shorter query has no pubviaroot field to
            // read.
            ViaRoot = HasViaRoot && Bool(Query, "pubviaroot");
            if (AllTables)
                Result += CRLF + QStringLiteral("  FOR ALL TABLES");
        }
        Query->Close();
    });
    // pg_publication_tables also lists the tables of a FOR ALL TABLES publication, so it is asked
    // only when that flag is off; otherwise the statement would get both clauses.
    if (Found && !AllTables) {
        try {
            OpenCatalog(Query,
                        QStringLiteral("SELECT schemaname, tablename FROM pg_catalog.pg_publication_tables "
                                       "WHERE pubname = :pub ORDER BY 1, 2"),
                        Bind);
            QStringList Tables;
            for (; !Query->Eof(); Query->Next())
                Tables << QStringLiteral("    ") + PGQuoteName(Str(Query, "schemaname"), true) + u'.' +
                              PGQuoteName(Str(Query, "tablename"), true);
            Query->Close();
            // An empty publication is valid and simply has no FOR TABLE clause. The tables are
            // joined with a comma and a line break, so no comma follows the last one.
            if (!Tables.isEmpty())
                Result += CRLF + QStringLiteral("  FOR TABLE") + CRLF + Tables.join(u',' + CRLF);
        } catch (const std::exception&) {
            Query->Close();
            Result += CRLF + CannotExtract;
            // Clearing Found makes the method stop below, so no options, terminator, owner or
            // attributes follow a statement that was cut short.
            Found = false;
        }
    }
    if (!Found)
        return;
    const bool AnyOp = Insert || Update || Delete || Truncate;
    if (AnyOp || ViaRoot) {
        Result += CRLF + QStringLiteral("  WITH (") + CRLF;
        if (AnyOp)
            Result += QStringLiteral("    ") + PGPublishOptionText(Insert, Update, Delete, Truncate);
        if (ViaRoot)
            Result += (AnyOp ? QStringLiteral(",") + CRLF : QString()) + QStringLiteral("    publish_via_partition_root = true");
        Result += CRLF + QStringLiteral("  )");
    } else
        // Publishing nothing must be said, or the server publishes every operation.
        Result += CRLF + QStringLiteral("  WITH (publish = '')");
    // Ends the statement opened in the first block; clauses of CREATE PUBLICATION have to be
    // appended before this point.
    Result += Terminator + CRLF;
    if (!Owner.isEmpty()) {
        OwnerStatement(QStringLiteral("PUBLICATION"), Name, Owner);
        Attr(QStringLiteral("OWNER=") + Owner);
    }
    Attr(QStringLiteral("FOR_ALL_TABLES=") + BoolText(AllTables));
    Attr(QStringLiteral("INSERT=") + BoolText(Insert));
    Attr(QStringLiteral("UPDATE=") + BoolText(Update));
    Attr(QStringLiteral("DELETE=") + BoolText(Delete));
    Attr(QStringLiteral("TRUNCATE=") + BoolText(Truncate));
    // Reported only if the server has the column, so a missing attribute means "not known to this
    // server" and not "false".
    if (HasViaRoot)
        Attr(QStringLiteral("PUBLISH_VIA_PARTITION_ROOT=") + BoolText(ViaRoot));
}

// Copies the row into locals, closes Query and then writes the statement from the copies. The same
// locals feed the attributes at the end, so script and attributes agree, the masking of the
// connection text included.
void TPGScript::SubscriptionScript()
{
    bool Found = true;
    bool HaveRow = false;
    QString Owner, Connection, Publications, Slot, SyncCommit;
    bool Enabled = false;
    const QString Name = QuoteIdentifier(ScrName, qsDoubleQuotes);
    try {
        // pg_subscription is shared by the whole cluster and a name is unique only within a
        // database, hence the filter on the current database. PostgreSQL does not let ordinary
        // users read subconninfo, so for them the query can fail and control goes to the catch
        // below.
        OpenCatalog(Query,
                    QStringLiteral("SELECT pg_catalog.pg_get_userbyid(subowner) AS owner_name, subenabled, subconninfo, "
                                   "subslotname, subsynccommit, subpublications FROM pg_catalog.pg_subscription "
                                   "WHERE subname = :sub AND subdbid = (select oid from pg_catalog.pg_database "
                                   "where datname = current_database())"),
                    {{"sub", CatName}});
        if (!Query->Eof()) {
            HaveRow = true;
            Owner = Str(Query, "owner_name");
            Enabled = Bool(Query, "subenabled");
            // Publication names as a list of quoted identifiers.
            const QStringList Pubs = SplitCommaText(StripEnclosingChars(Str(Query, "subpublications"), u'{', u'}'));
            QStringList Quoted;
            for (const QString& P : Pubs)
                Quoted << QuoteIdentifier(P, qsDoubleQuotes);
            Publications = Quoted.join(QStringLiteral(", "));
            Connection = Str(Query, "subconninfo");
            // Masking has to come before Connection is used, because both the CONNECTION clause
            // and the CONNECTION attribute take this variable. The space passed here is the
            // separator between the key=value pairs of a connection string.
            if (MaskPasswords)
                Connection = MaskParamValue(Connection, u' ', false, QStringLiteral("password"), QStringLiteral("********"));
            Slot = Str(Query, "subslotname");
            SyncCommit = Str(Query, "subsynccommit");
        }
        Query->Close();
        if (HaveRow) {
            Result += QStringLiteral("-- Create subscription") + CRLF + QStringLiteral("CREATE SUBSCRIPTION ") + Name + CRLF +
                      QStringLiteral("  CONNECTION ") + Literal(Connection) + CRLF + QStringLiteral("  PUBLICATION ") +
                      Publications + CRLF + QStringLiteral("  WITH (") + CRLF + QStringLiteral("    enabled = ") +
                      (Enabled ? QStringLiteral("true") : QStringLiteral("false")) + u',' + CRLF +
                      QStringLiteral("    slot_name = ") + Literal(Slot) + u',' + CRLF +
                      QStringLiteral("    synchronous_commit = ") + Literal(SyncCommit) + CRLF + QStringLiteral("  )");
        }
    } catch (const std::exception&) {
        Query->Close();
        Result += CannotExtract;
        // After a failure only the CannotExtract text is left in the script; the owner, the
        // refresh line and the attributes are skipped.
        Found = false;
    }
    if (!Found)
        return;
    Result += Terminator + CRLF;
    if (!Owner.isEmpty()) {
        OwnerStatement(QStringLiteral("SUBSCRIPTION"), Name, Owner);
        Attr(QStringLiteral("OWNER=") + Owner);
    }
    // Written as an SQL comment, so running the script does not refresh anything; the line is
    // there to be uncommented by hand.
    Result += CRLF + QStringLiteral("--ALTER SUBSCRIPTION ") + Name + QStringLiteral(" REFRESH PUBLICATION") + Terminator + CRLF;
    Attr(QStringLiteral("CONNECTION=") + Connection);
    Attr(QStringLiteral("PUBLICATION=") + Publications);
    Attr(QStringLiteral("SLOT_NAME=") + Slot);
    Attr(QStringLiteral("SYNCHRONOUS_COMMIT=") + SyncCommit);
    Attr(QStringLiteral("ENABLED=") + BoolText(Enabled));
}

namespace {

// OPTIONS ( ... ) of an option array text, with each value a string literal; Mask hides the
// value of the item "password".
QString OptionsClause(const QString& OptionText, bool Mask)
{
    // The text is an array such as {host=db1,port=5432}. It gives two lines, host with 'db1' and
    // port with '5432', and a comma after the first only.
    const QStringList Items = SplitCommaText(StripEnclosingChars(OptionText.trimmed(), u'{', u'}'));
    // An empty result lets the callers append the clause without a test, and no OPTIONS keyword
    // with empty brackets appears.
    if (Items.isEmpty())
        return {};
    QString R = CRLF + QStringLiteral("  OPTIONS (");
    for (int I = 0; I < Items.size(); ++I) {
        const auto [Name, Value] = SplitItem(Items[I]);
        R += CRLF + QStringLiteral("    ") + PGQuoteUserName(Name) + u' ' +
             (Mask && Name == u"password" ? QStringLiteral("'********'") : Literal(Value)) +
             (I + 1 < Items.size() ? QStringLiteral(",") : QString());
    }
    return R + CRLF + QStringLiteral("  )");
}

} // namespace

// Writes the server first, then its owner and grants, then the user mappings, because the later
// statements name the server and need it to exist when the script is run.
void TPGScript::ServerScript()
{
    const QString Name = QuoteIdentifier(ScrName, qsDoubleQuotes);
    const std::initializer_list<std::pair<const char*, QString>> Bind = {{"srv", CatName}};
    // The underscore sets the server's option text apart from the member Options, which is tested
    // further down for the grants. Both locals stay empty if no row is found, and an empty Owner
    // suppresses the owner statement.
    QString Owner, Options_;
    Protected([&] {
        OpenCatalog(Query,
                    QStringLiteral("SELECT pg_catalog.pg_get_userbyid(srvowner) AS owner_name, srvname, fdwname, "
                                   "srvoptions::text as options FROM pg_catalog.pg_foreign_server JOIN "
                                   "pg_catalog.pg_foreign_data_wrapper w on w.oid = srvfdw WHERE srvname = :srv"),
                    Bind);
        if (!Query->Eof()) {
            Owner = Str(Query, "owner_name");
            Options_ = Str(Query, "options");
            // The false argument writes the server's options as they are stored; masking applies
            // only to the user mappings below.
            Result += QStringLiteral("-- Create server") + CRLF + QStringLiteral("CREATE SERVER ") + Name + CRLF +
                      QStringLiteral("  FOREIGN DATA WRAPPER ") + PGQuoteName(Str(Query, "fdwname"), true) +
                      OptionsClause(Options_, false) + Terminator + CRLF;
        }
        Query->Close();
    });
    if (!Owner.isEmpty()) {
        OwnerStatement(QStringLiteral("SERVER"), Name, Owner);
        Attr(QStringLiteral("OWNER=") + Owner);
    }
    Attr(QStringLiteral("OPTIONS=") + StripEnclosingChars(Options_, u'{', u'}'));
    if (Options && Options->GrantPrivileges) {
        Heading(QStringLiteral("Grant usage"));
        Protected([&] {
            // The owner is left out because ownership already carries the right. The remaining
            // roles are those with effective usage, including roles that have it through a
            // membership or PUBLIC.
            OpenCatalog(Query,
                        QStringLiteral("SELECT r.rolname AS grantee FROM pg_catalog.pg_foreign_server AS n CROSS JOIN "
                                       "pg_catalog.pg_roles AS r WHERE has_server_privilege(r.oid, n.oid, 'USAGE') "
                                       "AND r.oid <> n.srvowner AND n.srvname = :srv ORDER BY r.rolname"),
                        Bind);
            for (; !Query->Eof(); Query->Next())
                Result += QStringLiteral("GRANT USAGE ON FOREIGN SERVER ") + Name + QStringLiteral(" TO ") +
                          PGQuoteUserName(Str(Query, "grantee")) + Terminator + CRLF;
            Query->Close();
        });
    }
    Heading(QStringLiteral("Add user mappings"));
    Protected([&] {
        // The view gives public as usename for a mapping that applies to everyone. OptionsClause
        // is called with true whatever MaskPasswords says, so a password item always comes out as
        // asterisks and has to be filled in before the mapping can log in with it.
        OpenCatalog(Query,
                    QStringLiteral("SELECT usename, umoptions::text as options FROM pg_catalog.pg_user_mappings um "
                                   "WHERE srvname = :srv ORDER BY usename"),
                    Bind);
        for (; !Query->Eof(); Query->Next())
            Result += QStringLiteral("CREATE USER MAPPING FOR ") + PGQuoteUserName(Str(Query, "usename")) + CRLF +
                      QStringLiteral("  SERVER ") + Name + OptionsClause(Str(Query, "options"), true) + Terminator + CRLF;
        Query->Close();
    });
}

// The statement needs only the name, so the catalog is read just for the attributes and not at all
// when nobody collects them.
void TPGScript::ExtensionScript()
{
    Result += QStringLiteral("CREATE EXTENSION ") + PGQuoteName(ScrName, true) + Terminator + CRLF;
    if (!Attributes)
        return;
    try {
        // The left joins keep the row of an extension that is available but not installed. Its
        // schema, installed version and relocatable flag are then null, which is why schema and
        // relocatable are tested before they are reported.
        OpenCatalog(Query,
                    QStringLiteral("SELECT\r\n  n.nspname as schema_name,\r\n  ae.name,\r\n  ae.comment,\r\n"
                                   "  ae.default_version,\r\n  e.extversion as installed_version,\r\n"
                                   "  e.extrelocatable as relocatable\r\nFROM \r\n  pg_catalog.pg_available_extensions ae \r\n"
                                   "  LEFT JOIN pg_catalog.pg_extension e ON ae.name = e.extname \r\n"
                                   "  LEFT JOIN pg_catalog.pg_namespace n on n.oid = e.extnamespace \r\nWHERE ae.name = :ext"),
                    {{"ext", CatName}});
        if (!Query->Eof()) {
            if (!Str(Query, "schema_name").isEmpty())
                Attr(QStringLiteral("schema=") + Str(Query, "schema_name"));
            Attr(QStringLiteral("comments=") + Str(Query, "comment"));
            Attr(QStringLiteral("default_version=") + Str(Query, "default_version"));
            Attr(QStringLiteral("installed_version=") + Str(Query, "installed_version"));
            if (!Str(Query, "relocatable").isEmpty())
                Attr(QStringLiteral("relocatable=") + Str(Query, "relocatable"));
        }
        Query->Close();
    } catch (const std::exception&) {
        // A failed lookup costs only the attributes. The CREATE EXTENSION text is already in
        // Result and stays valid, so no message is added to the script.
        Query->Close();
    }
}

// Recreates a pg_cron job as an INSERT into cron.job. The column list has no jobid, so the new row
// gets its number from the table's default and not from the job that was read.
void TPGScript::JobScript()
{
    bool HaveID = false;
    // ObjectID has to be a whole number; if it is not, the lambda returns before any query and
    // nothing is written. The SQL text gets the parsed number, not the ObjectID string.
    const qint64 JobID = ObjectID.toLongLong(&HaveID);
    Protected([&] {
        if (!HaveID)
            return;
        OpenCatalog(Query, QStringLiteral("SELECT * FROM cron.job WHERE jobid = ") + QString::number(JobID));
        if (Query->Eof()) {
            Query->Close();
            return;
        }
        QString JobName;
        // When the names differ, the job is written under ScrName. Otherwise the stored name is
        // used, and a job without one gets the bare word null, since a quoted 'null' would be a
        // name.
        if (!NamesEqual)
            JobName = Literal(ScrName);
        else {
            const QString N = Str(Query, "jobname");
            JobName = N.isEmpty() ? QStringLiteral("null") : Literal(N);
        }
        const QString Active = Str(Query, "active");
        // The port is written without quotes, so it is passed through toInt: "5432" stays 5432,
        // and text that is no number becomes 0. The Port attribute below keeps the text as read.
        const QString Port = QString::number(Str(Query, "nodeport").toInt());
        // An empty flag is scripted as true, and in that case the Enabled attribute is left out
        // further down.
        const QString ActiveText = Active.isEmpty() ? QStringLiteral("true") : (Bool(Query, "active") ? QStringLiteral("true") : QStringLiteral("false"));
        // The values are matched to the column list by position, so a column added to or moved in
        // one list needs the same change in the other.
        Result += QStringLiteral("-- Create job") + CRLF + QStringLiteral("INSERT INTO cron.job (") + CRLF +
                  QStringLiteral("  schedule,\r\n  command,\r\n  nodename,\r\n  nodeport,\r\n  database,\r\n  username,\r\n"
                                 "  active,\r\n  jobname\r\n)\r\nVALUES (") + CRLF +
                  QStringLiteral("  ") + Literal(Str(Query, "schedule")) + u',' + CRLF +
                  QStringLiteral("  ") + Literal(Str(Query, "command")) + u',' + CRLF +
                  QStringLiteral("  ") + Literal(Str(Query, "nodename")) + u',' + CRLF +
                  QStringLiteral("  ") + Port + u',' + CRLF +
                  QStringLiteral("  ") + Literal(Str(Query, "database")) + u',' + CRLF +
                  QStringLiteral("  ") + Literal(Str(Query, "username")) + u',' + CRLF +
                  QStringLiteral("  ") + ActiveText + u',' + CRLF + QStringLiteral("  ") + JobName + CRLF + u')';
        Attr(QStringLiteral("job_id=") + ObjectID);
        Attr(QStringLiteral("job_name=") + Str(Query, "jobname"));
        Attr(QStringLiteral("user_name=") + Str(Query, "username"));
        Attr(QStringLiteral("Schedule=") + Str(Query, "schedule"));
        Attr(QStringLiteral("Command=") + Str(Query, "command"));
        Attr(QStringLiteral("Server=") + Str(Query, "nodename"));
        Attr(QStringLiteral("Port=") + Str(Query, "nodeport"));
        Attr(QStringLiteral("Database=") + Str(Query, "database"));
        if (!Active.isEmpty())
            Attr(QStringLiteral("Enabled=") + Active);
        // The attributes above still read from the row, so Query can be closed only here; the
        // terminator then completes the INSERT.
        Query->Close();
        Result += Terminator + CRLF;
    });
}

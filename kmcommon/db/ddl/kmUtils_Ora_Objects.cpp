// The Oracle generator's scripts of jobs, sequences, database links, profiles, directories,
// roles and users.
#include "kmUtils_Ora.h"
#include "kmUtils_Ora_Private.h"

#include "kmDBDataSet.h"
#include "kmUtils_DDL.h"

#include <QRegularExpression>

using namespace kmora;

namespace {

bool YesY(const QString& S) { return S == u"YES" || S == u"Y"; }

// "AND <column> = upper('O') " with an owner, "AND <column> = USER " without.
QString OwnerCondition(const TOraGen& G, const char* Column)
{
    const QString C = QString::fromLatin1(Column);
    // The owner is appended after arg() has run, so a % in its name is not taken for a
    // placeholder. SCOTT gives "AND owner = upper('SCOTT') ".
    return G.O.isEmpty() ? QStringLiteral("AND %1 = USER ").arg(C)
                         : QStringLiteral("AND %1 = upper('").arg(C) + G.LO() + QStringLiteral("') ");
}

// A statement row section whose statement names the object: its rows, or the statement from
// the DBA view when the first view shows none.
void RowsWithDbaRetry(TOraGen& G, const QString& SQL, const QString& View, const QString& DbaView,
                      const std::function<void()>& Attrs)
{
    const auto Row = [&] {
        G.Script += G.Field(QStringLiteral("TEXT"));
        Attrs();
    };
    // Only an empty result leads to the second query; an error in the first reaches the caller.
    // Just the view after FROM changes, so both views must offer the columns that Row and Attrs
    // read.
    if (G.ForEachRow(SQL, Row) == 0)
        G.ForEachRow(ReplaceNoCase(SQL, QStringLiteral("FROM ") + View, QStringLiteral("FROM ") + DbaView), Row);
    G.CreatePrefix();
}

// Subst fills in :OBJ_NAME here, so callers pass the SQL raw. The heading precedes the query and
// stands even over an empty section. An error ends in the marker, which lets the sections that
// follow still run.
void GrantSection(TOraGen& G, const QString& Title, const QString& SQL)
{
    G.Heading(Title);
    try {
        G.StatementRows(G.Subst(SQL));
    } catch (const std::exception&) {
        G.Marker();
    }
}

} // namespace

// The values pass through OraLiteralText because each lands between apostrophes, the interval too:
// dbms_job takes it as the text of an expression such as SYSDATE + 1. NextDate must already have
// the form dd-mm-yyyy hh24:mi:ss, which the to_char in DbmsJobScript gives it; the two masks have
// to change together. :job remains a bind variable that receives the new job number.
QString OraJobSubmitText(const QString& What, const QString& NextDate, const QString& Interval)
{
    return QStringLiteral("begin\r\n  sys.dbms_job.submit(\r\n    job => :job,\r\n    what => '") +
           OraLiteralText(What.trimmed()) + QStringLiteral("',\r\n    next_date => to_date('") +
           OraLiteralText(NextDate.trimmed()) + QStringLiteral("', 'dd-mm-yyyy hh24:mi:ss'),\r\n    interval => '") +
           OraLiteralText(Interval.trimmed()) + QStringLiteral("'\r\n  );\r\n  commit;\r\nend;");
}

namespace kmora {

void DbmsJobScript(TOraGen& G)
{
    // The job number goes into the statement as a number only.
    bool IsNumber = false;
    const qint64 Job = G.N.toLongLong(&IsNumber);
    if (!IsNumber) {
        G.Marker();
        return;
    }
    QString SQL = QStringLiteral("SELECT job, what, to_char(next_date, 'dd-mm-yyyy hh24:mi:ss') as next_date, interval, "
                                 "last_date, failures, broken FROM sys.dba_jobs WHERE job = ") +
                  QString::number(Job) + u' ' +
                  (G.O.isEmpty() ? QStringLiteral("AND log_user = USER ")
                                 : QStringLiteral("AND log_user = upper('") + G.LO() + QStringLiteral("') "));
    const auto Row = [&G] {
        const auto V = [&G](const char* N) { return G.Field(QString::fromLatin1(N)); };
        G.Script += OraJobSubmitText(V("WHAT"), V("NEXT_DATE"), V("INTERVAL")) + G.Delimiter + CRLF;
        G.Attr(QStringLiteral("WHAT"), V("WHAT"));
        G.Attr(QStringLiteral("NEXT_DATE"), V("NEXT_DATE"));
        G.Attr(QStringLiteral("INTERVAL"), V("INTERVAL"));
        G.Attr(QStringLiteral("LAST_DATE"), V("LAST_DATE"));
        G.Attr(QStringLiteral("FAILURES"), V("FAILURES"));
        if (YesY(V("BROKEN").trimmed()))
            G.Attr(QStringLiteral("STATUS"), QStringLiteral("BROKEN"));
    };
    // The views are tried from the widest to the narrowest. An error, such as a view the session
    // may not read, leads to the next one, while a query that runs ends the search even when it
    // finds no row.
    for (const char* View : {"sys.dba_jobs", "sys.all_jobs", "sys.user_jobs"}) {
        // The pattern has to match the view left by the round before: dba stays dba, then becomes
        // all, then user. No round follows user_jobs, so the pattern needs no case for it.
        SQL.replace(QRegularExpression(QStringLiteral("FROM sys\\.(dba|all)_jobs")), QStringLiteral("FROM ") + QLatin1String(View));
        try {
            G.ForEachRow(SQL, Row);
            return;
        } catch (const std::exception&) {
        }
    }
    G.Marker();
}

// The statement comes from the server's metadata DDL; the SCHEDULER_JOBS views feed only the
// attribute list. When the DDL text is empty, Script stays as it was and the attributes are still
// collected.
void SchedulerJobScript(TOraGen& G)
{
    QString Text = OraGetMetadataDDL(QStringLiteral("JOB"), G.N, G.O, G.Query).trimmed();
    if (!Text.isEmpty()) {
        const QString& B = G.BareNewName;
        // The enclosing quotes come off so that the replacement below puts back exactly one pair,
        // whether BareNewName arrives quoted or not. The size test keeps a lone quote character
        // from being cut.
        const QString Bare = B.size() > 1 && B.startsWith(u'"') && B.endsWith(u'"') ? B.mid(1, B.size() - 2) : B;
        // Searching for the name together with its quotes leaves longer names that merely contain
        // it alone: with N = LOAD, "LOAD" changes and "LOAD_ALL" does not.
        Text.replace(u'"' + G.N + u'"', u'"' + Bare + u'"');
        G.Script = QStringLiteral("-- Create job") + CRLF + TOraGen::EnsureSemicolon(Text) + G.Delimiter + CRLF;
    }
    if (!G.Attrs)
        return;
    const QString Where = QStringLiteral("_SCHEDULER_JOBS WHERE job_name = '") + G.LN() + QStringLiteral("' ");
    const auto Row = [&G] {
        for (const char* N : {"JOB_SUBNAME", "JOB_STYLE", "JOB_CREATOR", "JOB_TYPE", "JOB_ACTION", "SCHEDULE_TYPE",
                              "START_DATE", "END_DATE", "REPEAT_INTERVAL", "JOB_CLASS", "ENABLED", "STATE", "JOB_PRIORITY",
                              "RUN_COUNT", "FAILURE_COUNT", "LAST_START_DATE", "LAST_RUN_DURATION", "NEXT_RUN_DATE",
                              "LOGGING_LEVEL", "SYSTEM", "COMMENTS"})
            G.Attr(QString::fromLatin1(N), G.Field(QString::fromLatin1(N)));
    };
    // The DBA view, else the ALL view, else the user's own jobs (no owner condition there).
    for (const char* View : {"DBA", "ALL", "USER"}) {
        const bool Own = qstrcmp(View, "USER") == 0;
        try {
            G.ForEachRow(QStringLiteral("SELECT * FROM SYS.") + QLatin1String(View) + Where +
                             (Own ? QString() : OwnerCondition(G, "owner")),
                         Row);
            return;
        } catch (const std::exception&) {
        }
    }
    G.Marker();
}

void SequenceScript(TOraGen& G)
{
    const QString View = G.ViewPrefix + QStringLiteral("SEQUENCES");
    // The server assembles the whole statement as TEXT. START WITH takes LAST_NUMBER, so the new
    // sequence goes on from the stored position instead of from the beginning. Oracle accepts
    // CACHE only from 2 up, hence a size of 20 gives CACHE 20, while 0, 1 or null gives NOCACHE.
    // to_char delivers the attribute numbers as text, so a MAX_VALUE of 28 digits keeps them all.
    QString SQL = QStringLiteral(
        "SELECT 'CREATE SEQUENCE :OBJ_NAME' || chr(10) || '  MINVALUE ' || MIN_VALUE || chr(10) || '  MAXVALUE ' || "
        "MAX_VALUE || chr(10) || '  START WITH ' || LAST_NUMBER || chr(10) || '  INCREMENT BY ' || INCREMENT_BY || "
        "chr(10) || CASE WHEN NVL(CACHE_SIZE, 0) > 1 THEN '  CACHE ' || CACHE_SIZE ELSE '  NOCACHE ' END || chr(10) || "
        "'  ' || decode(CYCLE_FLAG,'N','NOCYCLE','CYCLE') || chr(10) || '  ' || decode(ORDER_FLAG,'N','NOORDER','ORDER') "
        "|| ';' As TEXT, to_char(MIN_VALUE) as MIN_VALUE, to_char(MAX_VALUE) as MAX_VALUE, to_char(LAST_NUMBER) as "
        "LAST_NUMBER, to_char(INCREMENT_BY) as INCREMENT_BY, to_char(CACHE_SIZE) as CACHE_SIZE, CYCLE_FLAG, ORDER_FLAG "
        "FROM ") + View + QStringLiteral(" WHERE SEQUENCE_NAME = '") + G.LN() + u'\'';
    if (!G.O.isEmpty())
        SQL += QStringLiteral(" AND SEQUENCE_OWNER='") + G.LO() + u'\'';
    RowsWithDbaRetry(G, G.Subst(SQL), View, QStringLiteral("SYS.DBA_SEQUENCES"), [&G] {
        for (const char* N : {"MIN_VALUE", "MAX_VALUE", "LAST_NUMBER", "INCREMENT_BY", "CACHE_SIZE", "CYCLE_FLAG", "ORDER_FLAG"})
            G.Attr(QString::fromLatin1(N), G.Field(QString::fromLatin1(N)));
    });
}

void DatabaseLinkScript(TOraGen& G)
{
    const QString View = G.ViewPrefix + QStringLiteral("DB_LINKS");
    // With a null USERNAME the case expression yields null, which Oracle joins as an empty string,
    // so the CONNECT TO line and its line break drop out together.
    QString SQL = QStringLiteral("SELECT 'CREATE DATABASE LINK :OBJ_NAME' || chr(10) || case when USERNAME is not null then "
                                 "'  CONNECT TO ' || USERNAME || chr(10) end || '  USING ''' || Trim(HOST) || ''';' As "
                                 "TEXT, USERNAME, HOST, created FROM ") +
                  View + QStringLiteral(" WHERE DB_LINK = '") + G.LN() + u'\'';
    if (!G.O.isEmpty())
        SQL += QStringLiteral(" AND OWNER='") + G.LO() + u'\'';
    // A database link is never qualified by an owner.
    SQL.replace(QStringLiteral(":OBJ_NAME"), OraLiteralText(G.BareNewName));
    // SQL goes in without Subst, since :OBJ_NAME already holds the bare name; Subst would have
    // used NewName, which can carry an owner.
    RowsWithDbaRetry(G, SQL, View, QStringLiteral("SYS.DBA_DB_LINKS"), [&G] {
        G.Attr(QStringLiteral("CREATED"), G.Field(QStringLiteral("CREATED")));
        G.Attr(QStringLiteral("USERNAME"), G.Field(QStringLiteral("USERNAME")));
        G.Attr(QStringLiteral("HOST"), G.Field(QStringLiteral("HOST")).trimmed());
    });
}

// The limits are collected in Body first, since the LIMIT keyword in front of them depends on
// whether there are rows. An error in the limits query reaches the caller, while one in the list
// of users only leaves the marker in that section.
void ProfileScript(TOraGen& G)
{
    G.Script = QStringLiteral("-- Create profile") + CRLF;
    QString Body;
    const int Rows = G.ForEachRow(QStringLiteral("SELECT RESOURCE_NAME, LIMIT FROM ") + G.ViewPrefix +
                                      QStringLiteral("PROFILES WHERE PROFILE = '") + G.LN() + u'\'',
                                  [&G, &Body] {
                                      const QString Resource = G.Field(QStringLiteral("RESOURCE_NAME"));
                                      const QString Limit = G.Field(QStringLiteral("LIMIT"));
                                      Body += QStringLiteral("  ") + Resource + u' ' + Limit + CRLF;
                                      G.Attr(Resource, Limit);
                                  });
    G.Script += QStringLiteral("CREATE PROFILE ") + G.NewName;
    if (Rows > 0)
        G.Script += QStringLiteral(" LIMIT") + CRLF + Body;
    // Body ends with a line break; trimming it first puts the semicolon right after the last limit
    // instead of on a line of its own.
    G.Script = TrimRightAll(G.Script) + u';' + CRLF + G.Delimiter + CRLF;
    G.Heading(QStringLiteral("Add users to profile"));
    try {
        // DBA_USERS is read whatever ViewPrefix is, hence the separate catch: a session without
        // access to it still gets the CREATE PROFILE statement above.
        G.ForEachRow(QStringLiteral("SELECT username FROM DBA_USERS WHERE profile = '") + G.LN() + u'\'', [&G] {
            G.Script += QStringLiteral("ALTER USER ") + OraQuoteName(G.Query->Fields()[0].AsString().trimmed(), true) +
                        QStringLiteral(" PROFILE ") + G.NewName + u';' + G.Delimiter + CRLF;
        });
    } catch (const std::exception&) {
        G.Marker();
    }
}

void DirectoryScript(TOraGen& G)
{
    G.Script = QStringLiteral("-- Create directory") + CRLF;
    // The server doubles the apostrophes of the path because it ends up inside a literal of the
    // generated statement: /data/o'k is written as '/data/o''k'. DIRECTORY_PATH is selected again
    // so that the attribute shows the path as stored.
    QString SQL = QStringLiteral("SELECT 'CREATE OR REPLACE DIRECTORY :OBJ_NAME'||Chr(10)||'as'||Chr(10)||''''||"
                                 "replace(DIRECTORY_PATH,'''','''''')||''''||';' AS TEXT, DIRECTORY_PATH FROM ") +
                  G.ViewPrefix + QStringLiteral("DIRECTORIES WHERE DIRECTORY_NAME = '") + G.LN() + u'\'';
    if (!G.O.isEmpty())
        SQL += QStringLiteral(" AND OWNER='") + G.LO() + u'\'';
    try {
        G.ForEachRow(G.Subst(SQL), [&G] {
            G.Script += G.Field(QStringLiteral("TEXT")).trimmed() + G.Delimiter + CRLF;
            G.Attr(QStringLiteral("DIRECTORY_PATH"), G.Field(QStringLiteral("DIRECTORY_PATH")));
        });
    } catch (const std::exception&) {
        G.Script = CannotExtract;
        return;
    }
    if (G.Grants())
        G.ObjectGrants();
}

// CREATE ROLE is followed, if grants are asked for, by sections listing what the role was given.
// These read the dba_ views whatever ViewPrefix is, so a session can get the first statement and
// then markers under the headings.
void RoleScript(TOraGen& G)
{
    G.Script = QStringLiteral("-- Create role") + CRLF;
    try {
        // Subst fills in :OBJ_NAME only, so for a role with PASSWORD_REQUIRED = YES the text
        // :PASSWORD reaches the script and has to be supplied before the statement is run.
        G.StatementRows(G.Subst(QStringLiteral("SELECT 'CREATE ROLE :OBJ_NAME'||decode(PASSWORD_REQUIRED, 'YES', "
                                               "Chr(10)||'  IDENTIFIED BY :PASSWORD', '')||';'FROM ") +
                                G.ViewPrefix + QStringLiteral("ROLES WHERE role = '") + G.LN() + u'\''));
    } catch (const std::exception&) {
        G.Script = CannotExtract;
        return;
    }
    if (!G.Grants())
        return;
    const QString Who = G.LN();
    // decode without a default returns null when ADMIN_OPTION is not YES, and Oracle joins null as
    // an empty string, so the statement just ends after the role name. The join with dba_roles
    // keeps the result to grantees that are roles.
    GrantSection(G, QStringLiteral("Grant role privileges"),
                 QStringLiteral("SELECT 'GRANT '||rp.granted_role||' TO :OBJ_NAME'||decode(rp.ADMIN_OPTION, 'YES', ' WITH "
                                "ADMIN OPTION')||';' as TEXT FROM sys.dba_roles r, sys.dba_role_privs rp WHERE r.role = "
                                "rp.grantee AND grantee = '") +
                     Who + QStringLiteral("' ORDER BY rp.granted_role"));
    GrantSection(G, QStringLiteral("Grant system privileges"),
                 QStringLiteral("SELECT 'GRANT '||sp.privilege||' TO :OBJ_NAME'||decode(sp.ADMIN_OPTION, 'YES', ' WITH "
                                "ADMIN OPTION')||';' as TEXT FROM dba_roles r, dba_sys_privs sp WHERE r.role = sp.grantee "
                                "AND grantee = '") +
                     Who + QStringLiteral("' ORDER BY sp.privilege"));
    GrantSection(G, QStringLiteral("Grant object privileges"),
                 QStringLiteral("SELECT 'GRANT '||rp.privilege||' ON '||rp.OWNER||'.'||rp.TABLE_NAME||' TO "
                                ":OBJ_NAME'||DECODE(GRANTABLE,'YES',' WITH GRANT OPTION')||';' as TEXT FROM sys.dba_roles r, "
                                "sys.dba_tab_privs rp WHERE r.role = rp.grantee AND rp.grantee = '") +
                     Who + QStringLiteral("' ORDER BY rp.owner, rp.table_name, rp.privilege"));
    GrantSection(G, QStringLiteral("Grant column privileges"),
                 QStringLiteral("SELECT 'GRANT '||rp.privilege||' ('||column_name||') ON '||owner||'.'||table_name||' TO "
                                ":OBJ_NAME'||DECODE(grantable, 'YES', ' WITH GRANT OPTION')||';' as TEXT FROM sys.dba_roles "
                                "r, sys.dba_col_privs rp WHERE r.role = rp.grantee AND rp.grantee = '") +
                     Who + QStringLiteral("' ORDER BY rp.owner, rp.table_name, rp.column_name"));
}

// The view of ViewPrefix is tried first; when it is out of reach and the user asked for is the
// session's own, USER_USERS serves instead. If neither works, the script is only the marker and
// the grant sections are skipped.
void UserScript(TOraGen& G)
{
    G.Script = QStringLiteral("-- Create user") + CRLF;
    // The fallback below searches this text for ", profile" and for the piece from "PROFILE '||"
    // to "as TEXT, ", so a change of wording or spacing here has to be repeated there. TEXT must
    // stay the first column, since Row reads it by position.
    const QString SQL = G.Subst(
        QStringLiteral("SELECT 'CREATE USER :OBJ_NAME'||Chr(10)||'  IDENTIFIED BY :PASSWORD'||Chr(10)||'  DEFAULT "
                       "TABLESPACE '||default_tablespace||Chr(10)||'  TEMPORARY TABLESPACE '||temporary_tablespace||"
                       "Chr(10)||'  PROFILE '||profile||';' as TEXT, default_tablespace, temporary_tablespace, profile, "
                       "created, account_status, lock_date, expiry_date FROM ") +
        G.ViewPrefix + QStringLiteral("USERS WHERE username = '") + G.LN() + u'\'');
    // WithProfile is false for the fallback query, which has no PROFILE column to read.
    const auto Row = [&G](bool WithProfile) {
        G.Script += G.Query->Fields()[0].AsString().trimmed() + G.Delimiter + CRLF;
        G.Attr(QStringLiteral("CREATED"), G.Field(QStringLiteral("CREATED")));
        G.Attr(QStringLiteral("DEFAULT_TABLESPACE"), G.Field(QStringLiteral("DEFAULT_TABLESPACE")));
        G.Attr(QStringLiteral("TEMPORARY_TABLESPACE"), G.Field(QStringLiteral("TEMPORARY_TABLESPACE")));
        if (WithProfile)
            G.Attr(QStringLiteral("PROFILE"), G.Field(QStringLiteral("PROFILE")));
        G.Attr(QStringLiteral("STATUS"), G.Field(QStringLiteral("ACCOUNT_STATUS")));
        G.Attr(QStringLiteral("LOCK_DATE"), G.Field(QStringLiteral("LOCK_DATE")));
        G.Attr(QStringLiteral("EXPIRY_DATE"), G.Field(QStringLiteral("EXPIRY_DATE")));
    };
    try {
        G.ForEachRow(SQL, [&] { Row(true); });
    } catch (const std::exception& E) {
        // ORA-00942 is Oracle's "table or view does not exist", which a session without rights on
        // the view gets too. Only then is another view worth trying; a different error ends the
        // script with the marker.
        if (!QString::fromUtf8(E.what()).contains(QLatin1String("00942"))) {
            G.Script = CannotExtract;
            return;
        }
        QString Current;
        try {
            Current = OraGetCurrentUser(G.Query);
        } catch (const std::exception&) {
        }
        if (Current.compare(G.N, Qt::CaseInsensitive) != 0) {
            G.Script = CannotExtract;
            try {
                // For another user ALL_USERS can still tell the creation date, so the attribute is
                // given although the statement cannot be. A failure here is ignored, as Script
                // already holds the marker.
                G.ForEachRow(QStringLiteral("SELECT CREATED FROM SYS.ALL_USERS WHERE username = '") + G.LN() + u'\'',
                             [&G] { G.Attr(QStringLiteral("CREATED"), G.Field(QStringLiteral("CREATED"))); });
            } catch (const std::exception&) {
            }
            return;
        }
        QString Own = QString(SQL).replace(QStringLiteral("SYS.DBA_"), QStringLiteral("SYS.USER_"));
        // USER_USERS has no PROFILE column. The 9 characters removed are the comma, the blank and
        // the seven letters, so "temporary_tablespace, profile, created" becomes
        // "temporary_tablespace, created".
        const int P = int(Own.indexOf(QLatin1String(", profile"), 0, Qt::CaseInsensitive));
        if (P >= 0)
            Own.remove(P, 9);
        // The same column also has to leave the TEXT expression. Doubled apostrophes stand for one
        // in SQL, so the script line reads PROFILE '?'; and needs a real profile name before it is
        // run.
        const QString Head = QStringLiteral("PROFILE '||profile||';' as TEXT, ");
        const int H = int(Own.indexOf(Head, 0, Qt::CaseInsensitive));
        if (H >= 0)
            Own.replace(H, Head.size(), QStringLiteral("PROFILE ''?'';' as TEXT, "));
        try {
            G.ForEachRow(Own, [&] { Row(false); });
        } catch (const std::exception&) {
            G.Script = CannotExtract;
            return;
        }
    }
    if (!G.Grants())
        return;
    const QString Who = G.LN();
    GrantSection(G, QStringLiteral("Grant roles"),
                 QStringLiteral("SELECT 'GRANT '||granted_role||' TO :OBJ_NAME'||decode(ADMIN_OPTION, 'YES', ' WITH ADMIN "
                                "OPTION')||';' as TEXT FROM sys.dba_role_privs WHERE grantee = '") +
                     Who + QStringLiteral("' ORDER BY granted_role"));
    GrantSection(G, QStringLiteral("Grant system privileges"),
                 QStringLiteral("SELECT 'GRANT '||privilege||' TO :OBJ_NAME'||decode(ADMIN_OPTION, 'YES', ' WITH ADMIN "
                                "OPTION')||';' as TEXT FROM sys.dba_sys_privs WHERE grantee = '") +
                     Who + QStringLiteral("' ORDER BY privilege"));
    GrantSection(G, QStringLiteral("Grant object privileges"),
                 QStringLiteral("SELECT 'GRANT '||privilege||' ON '||owner||'.'||table_name||' TO :OBJ_NAME;' as TEXT FROM "
                                "sys.dba_tab_privs WHERE grantee = '") +
                     Who + QStringLiteral("' ORDER BY owner, table_name, privilege"));
    GrantSection(G, QStringLiteral("Grant column privileges"),
                 QStringLiteral("SELECT 'GRANT '||privilege||' ('||column_name||') ON '||owner||'.'||table_name||' TO "
                                ":OBJ_NAME'||DECODE(grantable, 'YES', ' WITH GRANT OPTION')||';' as TEXT FROM "
                                "sys.dba_col_privs WHERE grantee = '") +
                     Who + QStringLiteral("' ORDER BY owner, table_name, column_name"));
    G.Heading(QStringLiteral("Set default roles"));
    try {
        QStringList Roles;
        // This section comes after the role grants because Oracle accepts in DEFAULT ROLE only
        // roles already granted to the user.
        G.ForEachRow(QStringLiteral("SELECT granted_role as TEXT FROM sys.dba_role_privs WHERE grantee = '") + Who +
                         QStringLiteral("' and default_role = 'YES'"),
                     [&] { Roles << G.Query->Fields()[0].AsString().trimmed(); });
        // The roles go into one statement, since DEFAULT ROLE replaces the whole list: A and B
        // give DEFAULT ROLE A, B. With no default role only the heading remains.
        if (!Roles.isEmpty())
            G.Script += QStringLiteral("ALTER USER ") + G.NewName + QStringLiteral("\r\n  DEFAULT ROLE ") +
                        Roles.join(QStringLiteral(", ")) + u';' + G.Delimiter + CRLF;
    } catch (const std::exception&) {
        G.Marker();
    }
}

} // namespace kmora

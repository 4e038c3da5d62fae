// The Oracle generator's scripts of stored source (packages, procedures, functions, Java
// sources, types, triggers) and of views.
#include "kmUtils_Ora.h"
#include "kmUtils_Ora_Private.h"

#include "kmDBDataSet.h"
#include "kmUtils_DDL.h"

using namespace kmora;

namespace {

// The object name in a source line replaced by the new name (by the bare new name after a
// dot); unchanged when the names count as the same or the name is not found.
QString RewriteName(const TOraGen& G, const QString& Line)
{
    if (G.SameName)
        return Line;
    int P = -1;
    int Len = 0;
    // A name that needs quotes or is not all upper case is case-sensitive, so it is searched
    // exactly, and first with its quotes so that they are replaced along with it: with N = MyProc
    // and a NewName of "P2" in quotes, procedure "MyProc" turns into procedure "P2" without
    // doubled quotes.
    if (OraNeedsQuotes(G.N) || G.N != G.N.toUpper()) {
        const QString QuotedN = u'"' + G.N + u'"';
        P = int(Line.indexOf(QuotedN));
        Len = int(QuotedN.size());
        if (P < 0) {
            P = int(Line.indexOf(G.N));
            Len = int(G.N.size());
        }
    } else {
        // An upper-case name can be typed in any case in the source, so the search runs on an
        // upper-cased copy while the line itself is cut.
        P = int(Line.toUpper().indexOf(G.N));
        Len = int(G.N.size());
    }
    if (P < 0)
        return Line;
    // After a dot the owner is already in the line, and a qualified name would add a second one.
    // With N = EMP_API and NewName = HR2.API2, "package hr.emp_api" becomes "package hr.API2".
    // Only the first find is replaced.
    const QString With = P > 0 && Line[P - 1] == u'.' ? G.BareNewName : G.NewName;
    return Line.left(P) + With + Line.mid(P + Len);
}

void TriggerFromView(TOraGen& G, const QString& SourceView)
{
    QString View = SourceView;
    View.replace(QStringLiteral("SOURCE"), QStringLiteral("TRIGGERS"));
    // The first letter of trigger_type gives the timing, and the words EACH ROW in it the row
    // clause: AFTER EACH ROW yields AFTER and FOR EACH ROW, BEFORE STATEMENT yields BEFORE alone.
    QString SQL = QStringLiteral(
        "SELECT 'CREATE OR REPLACE TRIGGER :OBJ_NAME' || chr(10) || ' ' || decode(substr(trigger_type, 1, 1 ), 'A', "
        "'AFTER', 'B', 'BEFORE', 'I', 'INSTEAD OF' ) || ' ' || triggering_event || chr(10) || ' ON ' || %OWNER% '\"' || "
        "table_name || '\"' || chr(10) || ' ' || referencing_names || chr(10) || ' ' || decode(instr(trigger_type, 'EACH "
        "ROW' ), 0, null, 'FOR EACH ROW' ) || chr(10) AS TEXT, trigger_body, status, referencing_names, "
        "BASE_OBJECT_TYPE, trigger_type, action_type, decode(substr(trigger_type, 1, 1 ), 'A', 'AFTER', 'B', 'BEFORE', "
        "'I', 'INSTEAD OF' ) || ' ' || triggering_event as triggering_event FROM ") +
        View + QStringLiteral(" WHERE trigger_name = '") + G.LN() + u'\'';
    if (!G.O.isEmpty())
        SQL += QStringLiteral(" AND OWNER='") + G.LO() + u'\'';
    // With owner HR the placeholder becomes a literal joined before the table name, giving ON
    // "HR"."EMP"; without an owner it vanishes and leaves ON "EMP".
    SQL.replace(QStringLiteral("%OWNER%"),
                G.O.isEmpty() ? QString() : QStringLiteral("'\"") + G.LO() + QStringLiteral("\".'||"));
    SQL = G.Subst(SQL);
    const auto Row = [&G] {
        // Text already read from the SOURCE view is kept, and the row then adds only attributes.
        if (G.Script.isEmpty())
            G.Script += G.Field(QStringLiteral("TEXT")) + G.Field(QStringLiteral("TRIGGER_BODY"));
        G.Attr(QStringLiteral("TRIGGERING_EVENT"), G.Field(QStringLiteral("TRIGGERING_EVENT")));
        G.Attr(QStringLiteral("BASE_OBJECT_TYPE"), G.Field(QStringLiteral("BASE_OBJECT_TYPE")));
        G.Attr(QStringLiteral("REFERENCING_NAMES"), G.Field(QStringLiteral("REFERENCING_NAMES")));
        G.Attr(QStringLiteral("TRIGGER_TYPE"), G.Field(QStringLiteral("TRIGGER_TYPE")));
        G.Attr(QStringLiteral("ACTION_TYPE"), G.Field(QStringLiteral("ACTION_TYPE")));
        G.Attr(QStringLiteral("TRIGGER_STATUS"), G.Field(QStringLiteral("STATUS")));
    };
    if (G.ForEachRow(SQL, Row) == 0)
        G.ForEachRow(ReplaceNoCase(SQL, QStringLiteral("FROM ") + View, QStringLiteral("FROM SYS.DBA_TRIGGERS")), Row);
    G.CreatePrefix();
}

} // namespace

namespace kmora {

void SourceScript(TOraGen& G)
{
    const QString View = G.ViewPrefix + QStringLiteral("SOURCE");
    const bool Java = G.Type == u"JAVA SOURCE";
    QString SQL = QStringLiteral("SELECT LINE, TEXT FROM ") + View + QStringLiteral(" WHERE NAME='") + G.LN() +
                  QStringLiteral("' AND TYPE='") + OraLiteralText(G.Type) + u'\'';
    if (!G.O.isEmpty())
        SQL += QStringLiteral(" AND OWNER='") + G.LO() + u'\'';
    SQL += QStringLiteral(" ORDER BY LINE");
    try {
        QStringList Lines;
        // The rows are gathered before they are edited, because the last line is treated
        // differently and is known only at the end. Script also stays untouched if reading fails.
        G.ForEachRow(SQL, [&] { Lines << G.Field(QStringLiteral("TEXT")); });
        for (int I = 0; I < Lines.size(); ++I) {
            QString Line = Lines[I];
            if (I == 0) {
                if (Java) {
                    Line = QStringLiteral("CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED ") + G.NewName +
                           QStringLiteral(" AS") + CRLF + Line;
                } else {
                    Line = RewriteName(G, Line);
                    if (!Line.toUpper().startsWith(QLatin1String("CREATE")))
                        Line = QStringLiteral("CREATE OR REPLACE ") + Line;
                }
            } else if (I == Lines.size() - 1 && !Java && !G.SameName) {
                // The name after END goes bare.
                TOraGen Bare = G;
                // The change is made on a copy, since later steps still need the full NewName in
                // G.
                Bare.NewName = G.BareNewName;
                Line = RewriteName(Bare, Line);
            }
            // No line break is added, as the rows of the SOURCE view bring their own.
            G.Script += Line;
        }
    } catch (const std::exception&) {
        // A trigger goes on after an error because TriggerFromView can still supply its text; the
        // other types have no second source here.
        if (G.Type != u"TRIGGER") {
            G.Script = CannotExtract;
            return;
        }
    }
    if (G.Type == u"TRIGGER" && (G.Script.isEmpty() || G.Attrs))
        TriggerFromView(G, View);
    if (G.Type == u"PACKAGE" || G.Type == u"TYPE") {
        const QString Object = G.O.isEmpty() ? OraQuoteName(G.N, true) : OraQuoteName(G.O, true) + u'.' + OraQuoteName(G.N, true);
        // The body follows its specification through a nested OraGenerateDDL call on the same
        // query. An empty Delimiter stands for ";" and is spelled out again for that call.
        G.Script += G.Delimiter + CRLF +
                    OraGenerateDDL(G.Type + QStringLiteral(" BODY"), G.NewName, Object, G.Delimiter.isEmpty() ? QStringLiteral(";") : G.Delimiter,
                                   G.Query, G.Options, nullptr, QString());
    }
    // Grants belong to the specification, so a type ending in BODY gets none; for a package they
    // come after the nested body.
    if (G.Grants() && !G.Type.endsWith(QLatin1String(" BODY")) && !Java && G.Type != u"TRIGGER") {
        if (G.Script.trimmed().endsWith(u';'))
            G.Script = TrimRightAll(G.Script) + G.Delimiter + CRLF;
        G.ObjectGrants();
    }
}

void ViewScript(TOraGen& G)
{
    G.Script = QStringLiteral("-- Create view") + CRLF;
    QString SQL = QStringLiteral("SELECT TEXT FROM ") + G.ViewPrefix + QStringLiteral("VIEWS WHERE view_name = '") + G.LN() + u'\'';
    if (!G.O.isEmpty())
        SQL += QStringLiteral(" AND OWNER='") + G.LO() + u'\'';
    try {
        G.ForEachRow(SQL, [&G] {
            // The dictionary holds just the query of a view, so the CREATE line is put in front
            // here.
            G.Script += QStringLiteral("CREATE OR REPLACE VIEW ") + G.NewName + CRLF + QStringLiteral("AS") + CRLF +
                        G.Field(QStringLiteral("TEXT")).trimmed();
        });
    } catch (const std::exception&) {
        G.Script = CannotExtract;
        return;
    }
    QString Trimmed = G.Script;
    // Blanks are dropped only to find the real last character: text ending in "dual  " becomes
    // "dual;", while text that already ends in a semicolon gets no second one.
    while (Trimmed.endsWith(u' '))
        Trimmed.chop(1);
    if (!Trimmed.isEmpty() && !Trimmed.endsWith(u';'))
        G.Script = Trimmed + u';';
    G.Script += G.Delimiter + CRLF;
    // The object comment is read from all_tab_comments whatever ViewPrefix is. If that fails, the
    // marker stands under its heading and the column comments still follow.
    if (G.ObjectComments()) {
        const QString OwnerLit =
            G.O.isEmpty() ? QStringLiteral("AND owner = USER") : QStringLiteral("AND owner = upper('") + G.LO() + QStringLiteral("')");
        G.Heading(QStringLiteral("Add object comments"));
        try {
            // Apostrophes in the stored comments are doubled by the server, as in a table's.
            G.StatementRows(G.Subst(QStringLiteral("SELECT 'comment on table :OBJ_NAME is '''||replace(comments,'''','''''')"
                                                   "||''';' as TEXT FROM sys.all_tab_comments WHERE comments is not null and "
                                                   "table_type = 'VIEW' and table_name = '") +
                                    G.LN() + QStringLiteral("' ") + OwnerLit),
                            1);
        } catch (const std::exception&) {
            G.Marker();
        }
        G.Heading(QStringLiteral("Add column comments"));
        G.ColumnCommentStatements(QStringLiteral("cc.comments"));
    }
    if (G.Grants()) {
        G.ObjectGrants();
        G.ColumnGrants();
    }
}

} // namespace kmora

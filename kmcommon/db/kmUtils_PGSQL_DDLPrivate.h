#pragma once
// One call of the PostgreSQL script generator: its names, query, options and output.
#include "kmUtils_PGSQL_Private.h"

#include "KMTblUtils.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TKMQuery;

namespace kmpg {

class TPGScript {
public:
    TPGScript(QString& AResult, const QString& AObjectID, const QString& AObjectType, const QString& AScriptName,
              const QString& ACatalogName, const QString& ATerminator, TKMQuery* AQuery, const TDDLOptions* AOptions,
              QStringList* AAttributes, bool AMaskPasswords);

    void TableScript(QString FieldDefs);
    // An enum or composite type, or a domain (also when asked for as a type).
    void TypeScript();
    void ViewScript();
    void TriggerScript();
    void SequenceScript();
    void RoutineScript();
    void RoleScript();
    void PublicationScript();
    void SubscriptionScript();
    void ServerScript();
    void ExtensionScript();
    void JobScript();

    int ServerVersion = 0;

private:
    // Runs a step whose failure leaves the "cannot extract" line and lets the script go on.
    void Protected(const std::function<void()>& Step);
    void Heading(const QString& Text);
    void Attr(const QString& Line);
    // "Set object owner" and ALTER Kind Target OWNER TO Owner.
    void OwnerStatement(const QString& Kind, const QString& Target, const QString& Owner);
    // COMMENT ON Kind Target IS Comment, and its COMMENTS attribute line.
    void CommentStatement(const QString& Kind, const QString& Target, const QString& Comment);
    // GRANT statements on OnWhat ("TABLE x", "FUNCTION f(integer)") for the rows of the open
    // query (fields priv, grantee, is_grantable); the query is closed after the last row.
    QString GrantRows(const QString& OnWhat);
    // The GRANT statement of the query's current row.
    QString GrantRow(const QString& OnWhat);
    // GRANT statements of the object (tables, views, sequences) and, unless ForSequence, of
    // its columns.
    QString ObjectGrants(bool ForSequence);
    // The grants and owner statement of a table or view (with the grant option) and its OWNER
    // attribute line.
    void RelationGrantsAndOwner(const QString& Kind, const QString& Owner);
    // COMMENT ON TABLE or VIEW with the object's comment, under its heading.
    // Known: the comment when it was read already (empty: none).
    void ObjectComment(const QString& Kind, const std::optional<QString>& Known = {});
    // The lines of the column text that are the table's own columns (not inherited).
    QString LocalColumns(const QString& FieldDefs);
    // ALTER TABLE ... RESTART statements that carry the identity columns' next values over.
    QString IdentityRestarts();
    // The sequences that columns of the table own (as a serial column does). For the table
    // under its own name: each scripted with CREATE SEQUENCE IF NOT EXISTS and its next value
    // (returned, for before the table), the columns keep their nextval defaults, and After gets
    // the ALTER SEQUENCE ... OWNED BY statements. For a copy under another name: the columns
    // in FieldDefs become serial and After gets the setval that starts them at the source's
    // next value.
    QString OwnedSequences(QString& FieldDefs, QString& After);
    // The statement that copies the rows of the catalog table into the script table.
    QString CopyStatement();
    QString ScriptQualified() const;
    QString CatalogQualified() const;

    QString& Result;
    QString ObjectID;
    QString ObjectType;
    QString ScriptName;
    QString CatalogName;
    QString Terminator;
    TKMQuery* Query;
    const TDDLOptions* Options;
    QStringList* Attributes;
    bool MaskPasswords;
    bool NamesEqual = false;
    // The parts of the two names, without quotes.
    QString ScrName, ScrSchema, CatName, CatSchema;
};

} // namespace kmpg

#pragma once
// One call of the PostgreSQL script generator: its names, query, options and output.
#include "kmUtils_PGSQL_Private.h"

#include "KMTblUtils.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TKMQuery;

namespace kmpg {

// The catalog of several tables read set-based ahead of their scripts: the answers the table
// script asks for, by relation oid or by Key of schema and name (as stored). An answer not
// found here is asked for as usual, so a table that the set-based reading missed or a step that
// failed there still gets its script.
struct TPGCatalog {
    static QString Key(const QString& Schema, const QString& Name) { return Schema + QChar(0x1f) + Name; }
    // The table script's first answer (kind, oid, owner, parents, comment, partitioning) by Key.
    QHash<QString, TCatRows> Relations;
    // By relation oid: its columns (with km_inh, the number of parents each comes from), the
    // sequences its columns own, its identity columns, its constraints of every kind, its
    // indexes of every kind, its and its columns' grants.
    QHash<QString, TCatRows> Columns, OwnedSequences, Identities, Constraints, Indexes, Grants;
    // By oid of a view or materialized view: its definition and kind.
    QHash<QString, TCatRows> Views;
    // By Key of a sequence: its options, and its last value.
    QHash<QString, TCatRows> Sequences, SequenceValues;

    // Reads the catalog of the tables given as (schema, name) as stored, for the parts that
    // Options asks for. Needs a server of version 10 or later. A failed query leaves its part
    // out.
    void Read(TKMQuery* Query, const QList<std::pair<QString, QString>>& Tables, const TDDLOptions* Options);
    static TCatRows* Find(QHash<QString, TCatRows>& Map, const QString& Key)
    {
        const auto It = Map.find(Key);
        return It == Map.end() ? nullptr : &*It;
    }
};

// The select list and order of the constraint query of a table, and the select list and
// conditions (after the WHERE) of its index query, shared by the query of one table and the
// set-based one.
QString ConstraintsSelect();
QString ConstraintsOrder();
QString IndexesSelect();
QString IndexesFilter();
// PGGetConstraintsDDL and PGGetIndexesDDL from Known (the rows of every kind of the table, read
// set-based) when given, else from the catalog.
QString ConstraintsDDL(TCatRows* Known, TKMQuery* Query, const QString& CatalogName, const QString& ScriptName,
                       const QString& Indent, const QString& Terminator, bool WithPrimaryKey, bool WithForeignKeys,
                       bool WithUnique, bool WithCheck, bool WithExclusion, bool Inline, bool FillAttrs,
                       TDBConstraintAttrs* ConstraintAttrs);
QString IndexesDDL(TCatRows* Known, TKMQuery* Query, const QString& CatalogName, const QString& ScriptName,
                   const QString& Indent, const QString& ColumnSeparator, const QString& Terminator, int Kind,
                   bool FillAttrs, TDBIndexAttrs* IndexAttrs);
// The grants of a relation (level 1) and of its columns (level 2; not for a sequence), ordered
// by level, grantee and privilege; Where selects the relations. WithOid: the relation's oid
// as km_rel, ordered by it first.
QString ObjectGrantsSQL(bool ForSequence, const QString& Where, bool WithOid);
// The queries of a table script that the set-based reading shares. TableHeadSQL: up to the
// relation kinds of the WHERE clause, WithKey with schema, chr(31) and name as km_key.
// Relations: the condition on the relation oid ("= (subquery)" or "IN (...)"); WithOid adds it
// as km_rel (and, for owned sequences, each sequence's schema and name as km_seq_schema and
// km_seq_name) and orders by it first. SequenceSQL: Condition selects the sequences.
QString TableHeadSQL(bool Partitions, bool WithKey);
QString IdentitiesSQL(const QString& Relations, bool WithOid);
QString OwnedSequencesSQL(const QString& Relations, bool WithOid);
QString SequenceSQL(const QString& Condition, bool WithKey);
// The definition and kind of views and materialized views; Condition selects them (WithOid adds
// the oid as km_rel, last).
QString ViewSQL(const QString& Condition, bool WithOid);
// The name of an object as the generator takes it: its parts unquoted and quoted again where
// needed, in the current schema when it names none.
QString NormalizedName(const QString& Name, TKMQuery* Query);

class TPGScript {
public:
    TPGScript(QString& AResult, const QString& AObjectID, const QString& AObjectType, const QString& AScriptName,
              const QString& ACatalogName, const QString& ATerminator, TKMQuery* AQuery, const TDDLOptions* AOptions,
              QStringList* AAttributes, bool AMaskPasswords);

    // The script of the object's type (ServerVersion set).
    void Build(const QString& FieldDefs);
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
    // Answers read ahead for many tables; null: every answer is asked for.
    TPGCatalog* ReadAhead = nullptr;
    const QString& CatalogSchema() const { return CatSchema; }
    const QString& CatalogObject() const { return CatName; }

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
    QString GrantRow(const TCatRows& Rows, const QString& OnWhat);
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
    // Known: the table's column rows read ahead (null: asked for here).
    QString LocalColumns(const QString& FieldDefs, TCatRows* Known);
    // ALTER TABLE ... RESTART statements that carry the identity columns' next values over.
    // Known: the rows read ahead (null: asked for here).
    QString IdentityRestarts(TCatRows* Known);
    // The sequences that columns of the table own (as a serial column does). For the table
    // under its own name: each scripted with CREATE SEQUENCE IF NOT EXISTS and its next value
    // (returned, for before the table), the columns keep their nextval defaults, and After gets
    // the ALTER SEQUENCE ... OWNED BY statements. For a copy under another name: the columns
    // in FieldDefs become serial and After gets the setval that starts them at the source's
    // next value.
    // Known: the list of the sequences read ahead (null: asked for here).
    QString OwnedSequences(QString& FieldDefs, QString& After, TCatRows* Known);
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
    // The table's oid once the table script has read it.
    qint64 RelationOid = -1;
    // A view asked for as a table whose first row was read ahead: that row.
    TCatRows* ViewHead = nullptr;
    // The parts of the two names, without quotes.
    QString ScrName, ScrSchema, CatName, CatSchema;
};

} // namespace kmpg

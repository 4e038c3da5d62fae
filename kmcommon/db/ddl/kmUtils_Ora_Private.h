#pragma once
// One call of the Oracle script generator: its names, query, options and output, and the
// conventions every section of a script follows.
#include "KMTblUtils.h"

#include <QString>
#include <QStringList>
#include <functional>

class TKMQuery;

namespace kmora {

extern const QString CRLF;
extern const QString CannotExtract;  // "/* Cannot extract DDL */" and a line break

// Text with trailing blanks and line breaks removed.
QString TrimRightAll(const QString& S);
// Every occurrence of What in S replaced, letter case ignored.
QString ReplaceNoCase(QString S, const QString& What, const QString& With);

struct TOraGen {
    QString Script;
    QString Type;
    QString NewName;      // as written into the script (owner-qualified where asked)
    QString BareNewName;  // without owner
    QString N;            // object name in dictionary form
    QString O;            // owner in dictionary form, empty when not qualified
    QString ViewPrefix;   // SYS.DBA_, SYS.ALL_ or SYS.USER_
    QString Delimiter;    // empty for ";"
    bool SameName = false;
    TKMQuery* Query = nullptr;
    const TDDLOptions* Options = nullptr;
    QStringList* Attrs = nullptr;
    QString FieldDefsText;

    // The option flags; without an options object only creating the table and qualifying the
    // new name hold.
    bool CreateTable() const { return !Options || Options->CreateTable; }
    bool CopyData() const { return Options && Options->CopyData; }
    bool Grants() const { return Options && Options->GrantPrivileges; }
    bool ObjectComments() const { return Options && Options->AddObjectComments; }
    bool ColumnComments() const { return Options && Options->AddColumnComments; }
    bool Indexes() const { return Options && Options->CreateIndexes; }
    bool PrimaryKey() const { return Options && Options->CreatePrimaryKey; }
    bool ForeignKeys() const { return Options && Options->CreateForeignKeys; }
    bool CheckConstraints() const { return Options && Options->CreateCheckConstraints; }
    bool NamedForeignKeys() const { return Options && Options->AddNamedConstraints; }
    bool StorageAttributes() const { return Options && Options->AddTablespace; }

    // N and O as string literals (apostrophes doubled, without the enclosing apostrophes).
    QString LN() const;
    QString LO() const;
    void Heading(const QString& Title) { Script += QStringLiteral("-- ") + Title + CRLF; }
    void Attr(const QString& Name, const QString& Value)
    {
        if (Attrs)
            Attrs->append(Name + u'=' + Value);
    }
    void Marker() { Script += CannotExtract; }
    // ";" appended when Text does not end with one.
    static QString EnsureSemicolon(const QString& Text);
    // Every ":OBJ_NAME" replaced by the new name as it stands inside a string literal.
    QString Subst(const QString& SQL) const;
    // Opens SQL and calls Row for each row; the query is closed after use, also on errors,
    // which reach the caller. Returns the number of rows.
    int ForEachRow(const QString& SQL, const std::function<void()>& Row) const;
    // Appends each row's trimmed first column, the delimiter and a line break; at most
    // MaxRows rows when MaxRows > 0.
    int StatementRows(const QString& SQL, int MaxRows = 0);
    // Field of the current row as a string.
    QString Field(const QString& Name) const;
    // The script prefixed with "CREATE OR REPLACE " when it begins with the object type.
    void CreatePrefix();
    // The object-privilege section (with its fallback to the ALL view and its marker).
    void ObjectGrants();
    void ColumnGrants();
    // The statements of a privilege query on the DBA view, else on the ALL view (owner column
    // table_schema), else the marker.
    void GrantRows(const QString& SQL, const QString& DbaView, const QString& AllView);
    // "comment on column" statements of the object's commented columns in column order;
    // CommentsColumn is the comment column as the query names it. The marker when it fails.
    void ColumnCommentStatements(const QString& CommentsColumn);
};

void TableScript(TOraGen& G);
void SourceScript(TOraGen& G);
void ViewScript(TOraGen& G);
void DbmsJobScript(TOraGen& G);
void SchedulerJobScript(TOraGen& G);
void SequenceScript(TOraGen& G);
void DatabaseLinkScript(TOraGen& G);
void ProfileScript(TOraGen& G);
void DirectoryScript(TOraGen& G);
void RoleScript(TOraGen& G);
void UserScript(TOraGen& G);

} // namespace kmora

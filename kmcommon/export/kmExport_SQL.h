#pragma once
// SQL script export: the rows of a data set as INSERT, MERGE, UPDATE or DELETE statements (or a
// PostgreSQL COPY block) in the dialect of a target kind of database, optionally after the
// target's CREATE TABLE statement, with COMMIT statements every CommitInterval rows.
//
// Values are written as literals of the target: texts quoted with their quotes doubled (and
// backslashes doubled for MySQL, whose literals read backslash escapes), COPY lines with
// backslashes, tabs and line breaks escaped; identifiers are quoted per kind. The table name
// and the column list are worked out at the start of every run, from that run's settings.
#include "kmExport.h"

class TKMExport2SQL : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(QString Separator READ Separator WRITE SetSeparator)
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(kmTypesNS::TDBDrv TargetDBType READ TargetDBType WRITE SetTargetDBType)
    KM_DEFAULT(TargetDBType, ddBdeStd)
    Q_PROPERTY(bool IncludeDDL READ IncludeDDL WRITE SetIncludeDDL)
    KM_DEFAULT(IncludeDDL, false)
    Q_PROPERTY(bool IncludeDDLIndices READ IncludeDDLIndices WRITE SetIncludeDDLIndices)
    KM_DEFAULT(IncludeDDLIndices, false)
    Q_PROPERTY(qint32 CommitInterval READ CommitInterval WRITE SetCommitInterval)
    KM_DEFAULT(CommitInterval, 100)
    Q_PROPERTY(bool UseParameterizedQueries READ UseParameterizedQueries WRITE SetUseParameterizedQueries)
    Q_PROPERTY(kmExportNS::TSQLStatementType SQLStatementType READ SQLStatementType WRITE SetSQLStatementType)
    KM_DEFAULT(SQLStatementType, sttInsert)
    Q_PROPERTY(QStringList KeyFields READ KeyFields WRITE SetKeyFields)
public:
    Q_INVOKABLE explicit TKMExport2SQL(QObject* Parent = nullptr);

    QString GetDescription() const override;

    QString Separator() const { return FSeparator; }
    void SetSeparator(const QString& V) { FSeparator = V.isEmpty() ? QStringLiteral(";") : V; }
    QString TableName() const { return FTableName; }
    void SetTableName(const QString& V) { FTableName = V; }
    TDBDrv TargetDBType() const { return FTargetDBType; }
    void SetTargetDBType(TDBDrv V) { FTargetDBType = V; }
    bool IncludeDDL() const { return FIncludeDDL; }
    void SetIncludeDDL(bool V) { FIncludeDDL = V; }
    bool IncludeDDLIndices() const { return FIncludeDDLIndices; }
    void SetIncludeDDLIndices(bool V) { FIncludeDDLIndices = V; }
    qint32 CommitInterval() const { return FCommitInterval; }
    void SetCommitInterval(qint32 V) { FCommitInterval = V; }
    bool UseParameterizedQueries() const { return FUseParameterizedQueries; }
    void SetUseParameterizedQueries(bool V) { FUseParameterizedQueries = V; }
    TSQLStatementType SQLStatementType() const { return FSQLStatementType; }
    void SetSQLStatementType(TSQLStatementType V) { FSQLStatementType = V; }
    QStringList KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QStringList& V) { FKeyFields = V; }
    // Items separated by commas or unquoted blanks, double quotes enclosing an item; trimmed,
    // empty items left out.
    void SetKeyFieldsCommaSeparated(const QString& Value);

    void SetLineTerminator(const QString& V) override;
    void CheckMappings() override;
    void ExportToStream(QIODevice* AStream) override;
    void SeekAppendPosition(QIODevice* AStream) override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;
    void WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor) override;
    virtual void WriteCellSeparator();

    // The literal of a value for the target (or its parameter marker): the field's value, or
    // the cell text of an expression mapping when Field is null.
    QString FormatSQLValue(const TField* Field, qint32 MappingIndex, bool FromCellText);
    // Whether statements of SQL Server identity columns are written with SET IDENTITY_INSERT.
    bool IdentityInsert() const { return FIdentityInsert; }
    void SetIdentityInsert(bool V) { FIdentityInsert = V; }
    // The CREATE TABLE statement of the mappings for the current table name and target kind
    // (without a terminator); empty when no mapping has a target name.
    QString CreateTableSQL();
    // The engine of the parent database exporter this script writer works for.
    TDbEngine GetParentDBE() const;

private:
    void PrepareGlobalSettings();
    QString BuildCreateTableSQL();
    void WriteStatement();
    void WriteEmulatedMerge();
    void WriteCopyLine();
    void EndCopyBlock();
    void WriteCommit();
    QString QuotedColumn(const QString& Name) const;
    QString TextLiteral(QString Text) const;
    QStringList KeyColumns() const;
    bool IsKeyField(const QString& SrcName) const;
    const TField* SourceField(int Column, qint32 MappingIndex) const;
    bool IsMSSQL() const { return FTargetDBType == ddMSSQL || FTargetDBType == ddMSSQLCE; }

    QString FSeparator = QStringLiteral(";");
    QString FTableName = QStringLiteral("MYTABLE");
    TDBDrv FTargetDBType = ddBdeStd;
    bool FIncludeDDL = false;
    bool FIncludeDDLIndices = false;
    qint32 FCommitInterval = 100;
    bool FUseParameterizedQueries = false;
    TSQLStatementType FSQLStatementType = sttInsert;
    QStringList FKeyFields;

    bool FFirstCell = true;
    bool FInsertOfMerge = false;
    TDbEngine FTargetDBE = dbtBDE;
    TDbEngine FParentDBE = dbtUnknown;
    QString FSQLTableName;
    QString FFieldList;
    bool FIdentityInsert = false;
    bool FTransactionStarted = false;
    // A PostgreSQL script's BEGIN that its COMMIT has not closed yet.
    bool FPgTransactionOpen = false;
};

#pragma once
// Two small formats: custom text (TKMExport2Custom), one line per record made by a template
// expression, and SYLK (TKMExport2Sylk), a spreadsheet of cell records. SYLK text is written
// in the ANSI code page (the AnsiCodePage setting) unless an Encoding is named.
#include "kmExport.h"

class TKMExport2Custom : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(QString Expression READ Expression WRITE SetExpression)
public:
    Q_INVOKABLE explicit TKMExport2Custom(QObject* Parent = nullptr);

    QString GetDescription() const override { return QStringLiteral("Custom"); }
    QString Expression() const { return FExpression; }
    void SetExpression(const QString& V) { FExpression = V; }

    void ExportToStream(QIODevice* AStream) override;
    void SeekAppendPosition(QIODevice* AStream) override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteTitle() override {}
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    virtual void WriteRowSeparator();

private:
    // Registers the aggregates that the template uses, when the calculator is made now.
    void PrepareAggregates();
    QString FExpression;
    bool FFirstRow = true;
};

class TKMExport2Sylk : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(QString FileCreator READ FileCreator WRITE SetFileCreator)
public:
    Q_INVOKABLE explicit TKMExport2Sylk(QObject* Parent = nullptr);

    QString GetDescription() const override { return QStringLiteral("SYLK"); }
    QString FileCreator() const { return FFileCreator; }
    void SetFileCreator(const QString& V) { FFileCreator = V; }

    void CheckMappings() override { TKMExport::CheckMappings(); }
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteTitle() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;

    // A text as a SYLK string value: line breaks as escape, blank, colon; ";" doubled; in
    // double quotes.
    static QString SylkString(const QString& S);

private:
    void PutRecord(const QString& Text);
    QString FFileCreator = QStringLiteral("KST");
    qint32 FCol = 0;
    qint32 FRow = 0;
};

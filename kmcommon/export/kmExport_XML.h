#pragma once
// XML export: a data set as a data packet ("DATAPACKET" with field metadata and one "ROW"
// element per record whose cells are attributes), or in an element form with a root element,
// one element per record and one child element per cell. Target names are made valid and
// unique XML names when the mappings are checked.
#include "kmExport.h"

class TKMExport2XML : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(qint32 XMLSchema READ XMLSchema WRITE SetXMLSchema)
    Q_PROPERTY(bool XMLUseCData READ XMLUseCData WRITE SetXMLUseCData)
    Q_PROPERTY(QString XMLRSName READ XMLRSName WRITE SetXMLRSName)
    Q_PROPERTY(QString XMLRSTagName READ XMLRSTagName WRITE SetXMLRSTagName)
    Q_PROPERTY(QString XMLRecordTagName READ XMLRecordTagName WRITE SetXMLRecordTagName)
public:
    Q_INVOKABLE explicit TKMExport2XML(QObject* Parent = nullptr);

    QString GetDescription() const override { return QStringLiteral("XML"); }
    // 1: data packet; any other value: element form (3: without record elements); 0 and 1:
    // the declaration says standalone; 0: text may be written as CDATA sections.
    qint32 XMLSchema() const { return FXMLSchema; }
    void SetXMLSchema(qint32 V) { FXMLSchema = V; }
    bool XMLUseCData() const { return FXMLUseCData; }
    void SetXMLUseCData(bool V) { FXMLUseCData = V; }
    // Attributes of the root element of the element form, as text.
    QString XMLRSName() const { return FXMLRSName; }
    void SetXMLRSName(const QString& V) { FXMLRSName = V; }
    QString XMLRSTagName() const { return FXMLRSTagName; }
    void SetXMLRSTagName(const QString& V) { FXMLRSTagName = V; }
    QString XMLRecordTagName() const { return FXMLRecordTagName; }
    void SetXMLRecordTagName(const QString& V) { FXMLRecordTagName = V; }

    void CheckMappings() override;
    void SeekAppendPosition(QIODevice* AStream) override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;
    void WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor) override;

    // Name with the characters that cannot stand in an XML name replaced by "_", made unique
    // among the other field mappings by appended digits.
    QString MakeXmlName(const QString& Name, qint32 Index) const;

private:
    const TField* SourceField(int Column, const TFieldMapping* M) const;

    qint32 FXMLSchema = 1;
    bool FXMLUseCData = false;
    QString FXMLRSName;
    QString FXMLRSTagName = QStringLiteral("recordset");
    QString FXMLRecordTagName = QStringLiteral("R1");
};

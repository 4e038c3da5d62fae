#pragma once
// Field and table mappings of the data export engine: which source column or expression
// becomes which target column (TFieldMapping, TFieldMappings) and which source table goes to
// which target table, file or sheet (TTableMapping, TTableMappings); their XML and line forms
// and files; and the encoding, byte-order mark and log helpers that the exporters share.
//
// Mapping files come from other people: reading one only fills the collection. A file that
// cannot be read (a damaged structure, a bad line, a failed variable expansion) raises its
// message and leaves the collection exactly as it was.
#include "kmClasses.h"
#include "kmTypes.h"
#include "kmTypes_Fields.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>

class TEncoding;
class QFile;
class QTextStream;

namespace kmExportUtilsNS {
Q_NAMESPACE
// The form a collection writes: mpNames the line form, mpExtended and mpXML the XML form.
enum TMappingsStyle : quint8 { mpNames, mpExtended, mpXML };
Q_ENUM_NS(TMappingsStyle)
} // namespace kmExportUtilsNS
using kmExportUtilsNS::TMappingsStyle;
using enum kmExportUtilsNS::TMappingsStyle;

using TMappingsChangeEvent = std::function<void(TKMPersistent* Sender)>;

// What a list of mappings keeps besides its items: the form and encoding of its files, where it
// was last read from or written to, the writing software, and its modified state. Both lists of
// mappings have these.
class TMappingsFileSettings {
public:
    bool Modified() const { return FModified; }
    bool NeedUpdateGUI() const { return FNeedUpdateGUI; }
    void SetNeedUpdateGUI(bool Value) { FNeedUpdateGUI = Value; }
    TMappingsStyle Style() const { return FStyle; }
    void SetStyle(TMappingsStyle Value) { FStyle = Value; }
    QString Encoding() const { return FEncoding; }
    const TEncoding* EncodingObj() const { return FEncodingObj; }
    bool IncludeBOM() const { return FIncludeBOM; }
    void SetIncludeBOM(bool Value) { FIncludeBOM = Value; }
    bool IncludeXMLDocHeader() const { return FIncludeXMLDocHeader; }
    void SetIncludeXMLDocHeader(bool Value) { FIncludeXMLDocHeader = Value; }
    QString FileName() const { return FFileName; }
    QString Software() const { return FSoftware; }
    void SetSoftware(const QString& Value) { FSoftware = Value; }
    QString SoftwareVersion() const { return FSoftwareVersion; }
    void SetSoftwareVersion(const QString& Value) { FSoftwareVersion = Value; }
    bool SerializeSoftwareDetails() const { return FSerializeSoftwareDetails; }
    void SetSerializeSoftwareDetails(bool Value) { FSerializeSoftwareDetails = Value; }
    qint16 SaveToFileOffset() const { return FSaveToFileOffset; }
    TMappingsChangeEvent OnChange;

protected:
    // The defaults: XML form with BOM and document header, no file, no software, unmodified
    // (the encoding is set by the list).
    void ResetFileSettings();
    // Everything of Source but the encoding (set by the list) and the modified state.
    void CopyFileSettingsFrom(const TMappingsFileSettings& Source);
    // Opens the list's file for writing or reading; raises EFCreateError/EFOpenError.
    static void OpenMappingsFile(QFile& File, bool ForWriting);

    bool FModified = false;
    bool FNeedUpdateGUI = false;
    TMappingsStyle FStyle = mpXML;
    QString FEncoding;
    const TEncoding* FEncodingObj = nullptr;
    bool FIncludeBOM = true;
    bool FIncludeXMLDocHeader = true;
    QString FFileName;
    QString FSoftware;
    QString FSoftwareVersion;
    bool FSerializeSoftwareDetails = false;
    qint16 FSaveToFileOffset = 0;
};

// The encoding of a name (compared in upper case): empty or "ANSI" the system code page,
// "UTF-8"/"UTF8" UTF-8 (the name becomes "UTF-8"), "UTF-16"/"UTF16"/"UTF-16LE"/"UNICODELITTLE"
// UTF-16 LE (name "UTF-16"), "UTF-16BE"/"UNICODEBIG" UTF-16 BE, "ASCII"/"US-ASCII" ASCII, and a
// code page that the platform's codecs know, by number ("1251", "CP1251", "windows-1251",
// "IBM866") or name ("ISO-8859-5", "KOI8-R", "GBK", ...). Null for any other name.
const TEncoding* FindEncodingByName(QString& Name);
// As FindEncodingByName, with the system ANSI code page for a name it does not know.
const TEncoding* EncodingFromName(QString& Name);
// "ExpErr-00011: The encoding '<Name>' is not known. ..." in the language pack in use.
QString UnknownEncodingMessage(const QString& Name);
// The byte-order mark of UTF-8 and both UTF-16 orders; nothing for other encodings.
void WriteEncodingPreamble(QIODevice& Stream, const TEncoding* Encoding);
// Writes Text through Writer; without one, through a UTF-8 writer on FileName (appending when
// Append, else replacing the file) that is closed again.
void WriteLogText(const QString& FileName, const QString& Text, bool Append, QTextStream* Writer);
// True when Text, trimmed of blanks and control characters, begins with "kst_expr" (any case).
bool IsMappingExpression(const QString& Text);
// Messages of faults that several exporters raise: their code first, then the words of the
// language pack in use ("ExpErr-00006: Unknown source field name: <Name>." and
// "ExpErr-00009: No prepared statement." in English).
QString UnknownSourceFieldMessage(const QString& Name);
QString NoPreparedStatementMessage();
// "ExpErr-00001: File '<FileName>' already exists." and "ExpErr-00003: File '<FileName>' does not
// exist." in English: a target file that the export mode may not replace, a missing template.
QString FileExistsMessage(const QString& FileName);
QString FileMissingMessage(const QString& FileName);

class TFieldMappings;

class TFieldMapping : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString SrcFieldName READ SrcFieldName WRITE SetSrcFieldName)
    Q_PROPERTY(kmFieldTypesNS::TFieldType SrcFieldType READ SrcFieldType WRITE SetSrcFieldType)
    KM_DEFAULT(SrcFieldType, ftUnknown)
    Q_PROPERTY(qint32 SrcFieldSize READ SrcFieldSize WRITE SetSrcFieldSize)
    KM_DEFAULT(SrcFieldSize, 0)
    Q_PROPERTY(qint32 SrcFieldPrecision READ SrcFieldPrecision WRITE SetSrcFieldPrecision)
    KM_DEFAULT(SrcFieldPrecision, 0)
    Q_PROPERTY(bool TrimSourceData READ TrimSourceData WRITE SetTrimSourceData)
    KM_DEFAULT(TrimSourceData, false)
    Q_PROPERTY(QString TrgFieldName READ TrgFieldName WRITE SetTrgFieldName)
    Q_PROPERTY(kmFieldTypesNS::TFieldType TrgFieldType READ TrgFieldType WRITE SetTrgFieldType)
    KM_DEFAULT(TrgFieldType, ftUnknown)
    Q_PROPERTY(QString TrgFieldSQLType READ TrgFieldSQLType WRITE SetTrgFieldSQLType)
    Q_PROPERTY(qint32 TrgFieldSize READ TrgFieldSize WRITE SetTrgFieldSize)
    KM_DEFAULT(TrgFieldSize, 0)
    Q_PROPERTY(qint32 TrgFieldScale READ TrgFieldScale WRITE SetTrgFieldScale)
    KM_DEFAULT(TrgFieldScale, 0)
    Q_PROPERTY(bool TrgFieldNotNull READ TrgFieldNotNull WRITE SetTrgFieldNotNull)
    KM_DEFAULT(TrgFieldNotNull, false)
    Q_PROPERTY(QString TrgFieldDefaultValue READ TrgFieldDefaultValue WRITE SetTrgFieldDefaultValue)
    Q_PROPERTY(QString TrgSQLSpecification READ GetTrgSQLSpecification WRITE SetTrgSQLSpecification)
    Q_PROPERTY(QString TrgFileName READ TrgFileName WRITE SetTrgFileName)
    Q_PROPERTY(QString TrgTotalsExpression READ TrgTotalsExpression WRITE SetTrgTotalsExpression)
    Q_PROPERTY(bool SrcIsExpression READ SrcIsExpression)
    Q_PROPERTY(bool TrgFileIsExpression READ TrgFileIsExpression)
public:
    explicit TFieldMapping(TCollection* ACollection = nullptr);

    void SetToDefaults();
    // From another mapping: every stored value but TrimSourceData.
    void Assign(const TKMPersistent* Source) override;
    bool IsEqualTo(const TFieldMapping* AFieldMapping) const;

    QString SrcFieldName() const { return FSrcFieldName; }
    void SetSrcFieldName(const QString& Value);
    TFieldType SrcFieldType() const { return FSrcFieldType; }
    void SetSrcFieldType(TFieldType Value) { FSrcFieldType = Value; }
    qint32 SrcFieldSize() const { return FSrcFieldSize; }
    void SetSrcFieldSize(qint32 Value);
    qint32 SrcFieldPrecision() const { return FSrcFieldPrecision; }
    void SetSrcFieldPrecision(qint32 Value);
    bool TrimSourceData() const { return FTrimSourceData; }
    void SetTrimSourceData(bool Value) { FTrimSourceData = Value; }
    QString TrgFieldName() const { return FTrgFieldName; }
    void SetTrgFieldName(const QString& Value);
    TFieldType TrgFieldType() const { return FTrgFieldType; }
    void SetTrgFieldType(TFieldType Value);
    QString TrgFieldSQLType() const { return FTrgFieldSQLType; }
    void SetTrgFieldSQLType(const QString& Value);
    qint32 TrgFieldSize() const { return FTrgFieldSize; }
    void SetTrgFieldSize(qint32 Value);
    qint32 TrgFieldScale() const { return FTrgFieldScale; }
    void SetTrgFieldScale(qint32 Value);
    bool TrgFieldNotNull() const { return FTrgFieldNotNull; }
    void SetTrgFieldNotNull(bool Value) { FTrgFieldNotNull = Value; }
    QString TrgFieldDefaultValue() const { return FTrgFieldDefaultValue; }
    void SetTrgFieldDefaultValue(const QString& Value) { FTrgFieldDefaultValue = Value; }
    // The stored SQL column type, or one built from the type properties when none is stored.
    QString GetTrgSQLSpecification() const;
    QString StoredTrgSQLSpecification() const { return FTrgSQLSpecification; }
    void SetTrgSQLSpecification(const QString& Value) { FTrgSQLSpecification = Value; }
    QString TrgFileName() const { return FTrgFileName; }
    void SetTrgFileName(const QString& Value);
    QString TrgTotalsExpression() const { return FTrgTotalsExpression; }
    void SetTrgTotalsExpression(const QString& Value);
    bool SrcIsExpression() const { return FSrcIsExpression; }
    bool TrgFileIsExpression() const { return FTrgFileIsExpression; }

private:
    friend class TFieldMappings;
    friend class TKMExport;  // stores the field name that a quoted source name resolved to
    TFieldMappings* Owner() const;
    template <class T> void Change(T& Field, const T& Value, bool ClearChecked);

    QString FSrcFieldName;
    TFieldType FSrcFieldType = ftUnknown;
    qint32 FSrcFieldSize = 0;
    qint32 FSrcFieldPrecision = 0;
    bool FTrimSourceData = false;
    QString FTrgFieldName;
    TFieldType FTrgFieldType = ftUnknown;
    QString FTrgFieldSQLType;
    qint32 FTrgFieldSize = 0;
    qint32 FTrgFieldScale = 0;
    bool FTrgFieldNotNull = false;
    QString FTrgFieldDefaultValue;
    QString FTrgSQLSpecification;
    QString FTrgFileName;
    QString FTrgTotalsExpression;
    bool FSrcIsExpression = false;
    bool FTrgFileIsExpression = false;
};

using TFieldMappingClass = TCollectionItemClass;

class TFieldMappings : public TCollection, public TMappingsFileSettings {
    Q_OBJECT
public:
    explicit TFieldMappings(TFieldMappingClass FieldMappingClass = ClassOf<TFieldMapping>(), QObject* AOwner = nullptr);

    void SetToDefaults();
    void Clear();
    TFieldMapping* Add();
    TFieldMapping* AddEx(const QString& aSrcFieldName, const QString& aTrgFieldName, const QString& aTrgFieldSQLType,
                         TFieldType aTrgFieldType, qint32 aTrgFieldSize, qint32 aTrgFieldScale, bool aTrgFieldNotNull,
                         const QString& aTrgFieldDefaultValue, const QString& aTrgSQLSpecification,
                         const QString& aTrgFileName, const QString& aTrgTotalsExpression);
    void Delete(int Index);
    TFieldMapping* GetItem(int Index) const { return static_cast<TFieldMapping*>(Items(Index)); }
    TFieldMapping* operator[](int Index) const { return GetItem(Index); }
    qint32 IndexOfSrcName(const QString& FieldName) const;
    qint32 IndexOfTrgName(const QString& FieldName) const;
    // From another TFieldMappings (items and settings) or from lines "source=target".
    void Assign(const TKMPersistent* Source) override;
    void Assign(const QStringList& Lines);
    bool IsEqualTo(const TFieldMappings* AFieldMappings) const;
    // Raises "MapErr-00006" for the first mapping without source, or without target name and file.
    void CheckForInvalid() const;

    void SetModified(bool Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value) { FChecked = Value; }
    bool TargetTypesInitialized() const { return FTargetTypesInitialized; }
    void SetTargetTypesInitialized(bool Value) { FTargetTypesInitialized = Value; }
    TDbEngine TargetDBE() const { return FTargetDBE; }
    void SetTargetDBE(TDbEngine Value) { FTargetDBE = Value; }
    TDBDrv TargetDbDrv() const { return FTargetDbDrv; }
    void SetTargetDbDrv(TDBDrv Value) { FTargetDbDrv = Value; }
    bool HasExpressions() const;
    bool HasTargetColumns() const;
    bool HasTargetFiles() const { return FHasTargetFiles; }
    bool HasTargetTotalsExpressions() const { return FHasTargetTotalsExpressions; }
    void UpdateHasTargetFiles();
    void UpdateHasTargetTotalsExpressions();
    QStringList& Params() { return FParams; }
    const QStringList& Params() const { return FParams; }
    void SetEncoding(const QString& Value);

    // Files and texts.
    void SaveToFile(const QString& FileName, const TEncoding* Encoding = nullptr);
    void SaveToStream(QIODevice& Stream, const TEncoding* Encoding = nullptr);
    void LoadFromFile(const QString& FileName, const TEncoding* Encoding = nullptr);
    void LoadFromStream(QIODevice& Stream, const TEncoding* Encoding = nullptr);
    // Replaces every mapping by those of Value, in the XML or the line form.
    void SetTextStr(const QString& Value);
    // The XML form indented by AOffset spaces (the collection's own offset when negative), or
    // the line form for the style mpNames.
    QString AsXml(qint16 AOffset = -1) const;
    // Reads one line of the line form and appends its mapping; LineIndex is increased first.
    void AddAsString(const QString& S, qint32& LineIndex);
    void AddAsString(const QString& S);

private:
    friend class TFieldMapping;
    friend class TTableMapping;
    friend class TTableMappings;
    void MarkChanged(bool ClearChecked);
    void ReadXml(const QString& Text, qint32& TypedCount);
    void ReplaceItemsFrom(const TFieldMappings& Source);

    bool FChecked = false;
    bool FTargetTypesInitialized = false;
    TDbEngine FTargetDBE = dbtUnknown;
    TDBDrv FTargetDbDrv = ddUnknown;
    mutable bool FHasExpressions = false;
    mutable bool FHasTargetColumns = false;
    bool FHasTargetFiles = false;
    bool FHasTargetTotalsExpressions = false;
    QStringList FParams;
};

class TTableMappings;

class TTableMapping : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TFieldMappings* FieldMappings READ FieldMappings WRITE SetFieldMappings)
    Q_PROPERTY(QString SrcTableName READ SrcTableName WRITE SetSrcTableName)
    Q_PROPERTY(QString TrgTableName READ TrgTableName WRITE SetTrgTableName)
    Q_PROPERTY(QString TrgFileName READ TrgFileName WRITE SetTrgFileName)
    Q_PROPERTY(QString TrgTableTitle READ TrgTableTitle WRITE SetTrgTableTitle)
    Q_PROPERTY(QString TrgHtmlDocTitle READ TrgHtmlDocTitle WRITE SetTrgHtmlDocTitle)
    Q_PROPERTY(QString TrgHtmlTableId READ TrgHtmlTableId WRITE SetTrgHtmlTableId)
    Q_PROPERTY(qint32 TrgHtmlStepNo READ TrgHtmlStepNo WRITE SetTrgHtmlStepNo)
    KM_DEFAULT(TrgHtmlStepNo, 1)
    Q_PROPERTY(QString TrgSheetName READ TrgSheetName WRITE SetTrgSheetName)
    Q_PROPERTY(QString RecordLogFileName READ RecordLogFileName WRITE SetRecordLogFileName)
    Q_PROPERTY(QString BadRecordLogFileName READ BadRecordLogFileName WRITE SetBadRecordLogFileName)
    Q_PROPERTY(bool Exported READ Exported WRITE SetExported)
public:
    explicit TTableMapping(TCollection* ACollection = nullptr);

    void SetToDefaults();
    void Assign(const TKMPersistent* Source) override;
    bool IsEqualTo(const TTableMapping* ATableMapping) const;

    TFieldMappings* FieldMappings() const { return FFieldMappings; }
    void SetFieldMappings(TFieldMappings* Value);
    QString SrcTableName() const { return FSrcTableName; }
    void SetSrcTableName(const QString& Value) { FSrcTableName = Value; }
    QString TrgTableName() const { return FTrgTableName; }
    void SetTrgTableName(const QString& Value) { FTrgTableName = Value; }
    QString TrgFileName() const { return FTrgFileName; }
    void SetTrgFileName(const QString& Value);
    QString TrgTableTitle() const { return FTrgTableTitle; }
    void SetTrgTableTitle(const QString& Value) { FTrgTableTitle = Value; }
    QString TrgHtmlDocTitle() const { return FTrgHtmlDocTitle; }
    void SetTrgHtmlDocTitle(const QString& Value) { FTrgHtmlDocTitle = Value; }
    QString TrgHtmlTableId() const { return FTrgHtmlTableId; }
    void SetTrgHtmlTableId(const QString& Value);
    qint32 TrgHtmlStepNo() const { return FTrgHtmlStepNo; }
    void SetTrgHtmlStepNo(qint32 Value);
    QString TrgSheetName() const { return FTrgSheetName; }
    void SetTrgSheetName(const QString& Value);
    QString RecordLogFileName() const { return FRecordLogFileName; }
    void SetRecordLogFileName(const QString& Value) { FRecordLogFileName = Value; }
    QString BadRecordLogFileName() const { return FBadRecordLogFileName; }
    void SetBadRecordLogFileName(const QString& Value) { FBadRecordLogFileName = Value; }
    bool Exported() const { return FExported; }
    void SetExported(bool Value) { FExported = Value; }

private:
    friend class TTableMappings;
    void MarkOwnerModified();

    TFieldMappings* FFieldMappings;
    QString FSrcTableName;
    QString FTrgTableName;
    QString FTrgFileName;
    QString FTrgTableTitle;
    QString FTrgHtmlDocTitle;
    QString FTrgHtmlTableId;
    qint32 FTrgHtmlStepNo = 1;
    QString FTrgSheetName;
    QString FRecordLogFileName;
    QString FBadRecordLogFileName;
    bool FExported = false;
};

using TTableMappingClass = TCollectionItemClass;

class TTableMappings : public TCollection, public TMappingsFileSettings {
    Q_OBJECT
public:
    explicit TTableMappings(TTableMappingClass TableMappingClass = ClassOf<TTableMapping>(), QObject* AOwner = nullptr);

    void SetToDefaults();
    void Clear();
    void ClearTrgAttrs();
    TTableMapping* Add();
    TTableMapping* AddEx(const QString& aSrcTableName, const QString& aTrgTableName, const QString& aTrgFileName,
                         const QString& aTrgTableTitle, const QString& aTrgHtmlDocTitle,
                         const QString& aTrgHtmlTableId, qint32 aTrgHtmlStepNo, const QString& aTrgSheetName,
                         const QString& aRecordLogFileName, const QString& aBadRecordLogFileName);
    void Delete(int Index);
    TTableMapping* GetItem(int Index) const { return static_cast<TTableMapping*>(Items(Index)); }
    TTableMapping* operator[](int Index) const { return GetItem(Index); }
    qint32 IndexOfSrcName(const QString& TableName) const;
    qint32 IndexOfTrgName(const QString& TableName) const;
    qint32 IndexOfTrgFileName(const QString& FileName) const;
    // One line per table mapping with the value of its published property PropName (integer,
    // floating-point and string properties only).
    void GetPropertyList(const QString& PropName, QStringList& List) const;
    void Assign(const TKMPersistent* Source) override;
    void Assign(const QStringList& Lines);
    bool IsEqualTo(const TTableMappings* ATableMappings) const;
    void CheckForInvalid() const;

    void SetModified(bool Value);
    TDBDrv TrgDBDrv() const { return FTrgDBDrv; }
    void SetTrgDBDrv(TDBDrv Value) { FTrgDBDrv = Value; }
    void SetEncoding(const QString& Value);

    void SaveToFile(const QString& FileName, const TEncoding* Encoding = nullptr);
    void SaveToStream(QIODevice& Stream, const TEncoding* Encoding = nullptr);
    void LoadFromFile(const QString& FileName, const TEncoding* Encoding = nullptr);
    void LoadFromStream(QIODevice& Stream, const TEncoding* Encoding = nullptr);
    void SetTextStr(const QString& Value);
    QString AsXml() const;
    void AddAsString(const QString& S, qint32& LineIndex);
    void AddAsString(const QString& S);

private:
    friend class TTableMapping;
    void ReadXml(const QString& Text);
    void ReplaceItemsFrom(const TTableMappings& Source);
    // Empty target file names take the target table name; file-sheet pairs must be unique.
    void CheckFileSheetPairs();

    TDBDrv FTrgDBDrv = ddBdeStd;
};

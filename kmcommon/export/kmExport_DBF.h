#pragma once
// DBF export (TKMExport2DBF): a dBase or FoxPro table with one field descriptor per mapping,
// fixed-length records and, for memo, blob and OLE fields, a memo file beside it (".dbt", or
// ".fpt" for FoxPro). Character fields are written in the code page that the header's language
// driver declares (the OEM code page, the OemCodePage setting, without one) unless
// IgnoreLanguage or a Windows language driver says otherwise, in the ANSI code page
// (AnsiCodePage) then. A value that the table cannot hold fails its row.
#include "kmDBFUtils.h"
#include "kmExport.h"

#include "kmExportTargetFile.h"

#include <QFile>
#include <functional>
#include <memory>

using TOnGetColPropertiesEvent =
    std::function<void(QObject* Sender, const QString& ColName, char& ColType, quint16& Size, quint8& Precision)>;

class TKMExport2DBF : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(qint32 DestCols READ DestCols WRITE SetDestCols STORED false)
    Q_PROPERTY(QString LineTerminator READ LineTerminator WRITE SetLineTerminatorProp STORED false)
    Q_PROPERTY(kmDBFUtilsNS::TdBaseVersion Version READ Version WRITE SetVersion)
    KM_DEFAULT(Version, dBaseIII)
    Q_PROPERTY(quint8 LanguageID READ LanguageID WRITE SetLanguageID)
    KM_DEFAULT(LanguageID, 0)
    Q_PROPERTY(bool IgnoreLanguage READ IgnoreLanguage WRITE SetIgnoreLanguage)
    KM_DEFAULT(IgnoreLanguage, false)
    Q_PROPERTY(bool ForceCalcFieldSizes READ ForceCalcFieldSizes WRITE SetForceCalcFieldSizes)
    KM_DEFAULT(ForceCalcFieldSizes, false)
    Q_PROPERTY(bool ForceDateTimeToDate READ ForceDateTimeToDate WRITE SetForceDateTimeToDate)
    KM_DEFAULT(ForceDateTimeToDate, false)
    Q_PROPERTY(quint16 MemoBlockSize READ MemoBlockSize WRITE SetMemoBlockSize)
    KM_DEFAULT(MemoBlockSize, 512)
public:
    Q_INVOKABLE explicit TKMExport2DBF(QObject* Parent = nullptr);
    ~TKMExport2DBF() override;

    QString GetDescription() const override { return QStringLiteral("dBase"); }

    TdBaseVersion Version() const { return FVersion; }
    // dBaseIII: block size 512 and no language byte; every other dialect 1024 and byte 27.
    void SetVersion(TdBaseVersion V);
    quint8 LanguageID() const { return FLanguageID; }
    void SetLanguageID(quint8 V);
    bool IgnoreLanguage() const { return FIgnoreLanguage; }
    void SetIgnoreLanguage(bool V) { FIgnoreLanguage = V; }
    bool ForceCalcFieldSizes() const { return FForceCalcFieldSizes; }
    void SetForceCalcFieldSizes(bool V) { FForceCalcFieldSizes = V; }
    bool ForceDateTimeToDate() const { return FForceDateTimeToDate; }
    void SetForceDateTimeToDate(bool V) { FForceDateTimeToDate = V; }
    quint16 MemoBlockSize() const { return FMemoBlockSize; }
    // Kept between 64 and 32768 bytes, as memo readers expect.
    void SetMemoBlockSize(quint16 V);

    TOnGetColPropertiesEvent OnGetColProperties;

    QString GetMemoFileExt() const { return FVersion == dFoxPro ? QStringLiteral(".fpt") : QStringLiteral(".dbt"); }
    // Type character, length and decimals of a field (or, with Field null, of an expression of
    // FieldType).
    void GetDBFFieldType(const TField* Field, TFieldType FieldType, char& TypeChar, quint16& Length,
                         quint8& Decimals) const;
    // Field names that dBase accepts: letters, digits and "_", beginning with a letter, at
    // most 10 characters, unique (compared without case).
    static void MakeDBFFieldNames(TFieldMappings* Mappings);

    void CheckMappings() override;
    void ExportToStream(QIODevice* AStream) override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;

private:
    // The code page of character fields (Memo false) or of memo texts.
    int TextCodePage(bool Memo) const;
    QByteArray TextBytes(const QString& S, bool Memo, const QString& FieldName);
    // A number in fixed-point form with at most Decimals decimals.
    QByteArray FixedNumberText(double D, int Decimals, const QString& FieldName, qint32 Width) const;
    [[noreturn]] void ValueDoesNotFit(const QByteArray& Value, const QString& FieldName, qint32 Width) const;
    qint64 WriteMemo(const TField& Field, char TypeChar);
    void CloseMemo();

    TdBaseVersion FVersion = dBaseIII;
    quint8 FLanguageID = 0;
    bool FIgnoreLanguage = false;
    bool FForceCalcFieldSizes = false;
    bool FForceDateTimeToDate = false;
    quint16 FMemoBlockSize = 512;
    QString FMemoFileName;
    std::unique_ptr<TExportTargetFile> FMemoStream;
    // Per mapping of the run: type character, length and decimals of the header step.
    struct TColumn {
        char Type = 'C';
        quint16 Length = 0;
        quint8 Decimals = 0;
    };
    QList<TColumn> FColumns;
};

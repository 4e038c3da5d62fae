#pragma once
// RTF export: a document with an optional bold title paragraph and one table (a title row of
// the target names, one table row per DestCols records), cell widths in twips, cell shading,
// fonts and colours from the source, and the pictures of blob fields embedded as PNG pictures
// or device-independent bitmaps. The body is written into a cache first while the fonts and
// colours are collected, then the document head with both tables is written in front of it.
//
// Several tables written into one file form one document whose colour and font tables cover
// every table: each table writes the whole document again from its start. Every run leaves a
// complete document and cuts off whatever an existing file held behind it. Texts are escaped
// (backslash and braces), line breaks become "\line" and characters outside ASCII are written
// as "\uN?" so that no character is lost whatever the encoding.
#include "kmExport.h"

#include <QStringList>

class TKMExport2RTF : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(bool IncludeImages READ IncludeImages WRITE SetIncludeImages)
    KM_DEFAULT(IncludeImages, false)
    Q_PROPERTY(bool ConvertImagesToBMP READ ConvertImagesToBMP WRITE SetConvertImagesToBMP)
    KM_DEFAULT(ConvertImagesToBMP, false)
public:
    Q_INVOKABLE explicit TKMExport2RTF(QObject* Parent = nullptr);

    QString GetDescription() const override { return QStringLiteral("RTF"); }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& V) { FTitle = V; }
    bool IncludeImages() const { return FIncludeImages; }
    void SetIncludeImages(bool V) { FIncludeImages = V; }
    bool ConvertImagesToBMP() const { return FConvertImagesToBMP; }
    void SetConvertImagesToBMP(bool V) { FConvertImagesToBMP = V; }

    void ExportToStream(QIODevice* AStream) override;
    void SeekAppendPosition(QIODevice* AStream) override { Q_UNUSED(AStream); }
    void WriteHeader() override {}
    void WriteFooter() override;
    void WriteTitle() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;

    // Backslash and braces escaped, line breaks as "\line ", non-ASCII as "\uN?".
    static QString EscapeText(const QString& Text);
    qint32 GetColorIndex(qint32 Color);
    qint32 GetFontIndex(const QString& FontName);

private:
    void WriteTextRun(const QFont& Font, const QString& Text, qint32 BackColor, bool IsPicture = false);
    void WriteCellBorders();
    void WriteRowDefinition(bool IsTitle);
    qint32 MappingTwips(qint32 MappingIndex) const;
    QString PictureText(const QImage& Picture, qint32 Room) const;

    QString FTitle;
    bool FIncludeImages = false;
    bool FConvertImagesToBMP = false;
    QStringList FColorTbl;
    QStringList FFontTbl;
    // The bodies of the tables of the document written so far in this run, and where the
    // document begins in the target.
    QList<QByteArray> FBodies;
    qint64 FDocStart = 0;
};

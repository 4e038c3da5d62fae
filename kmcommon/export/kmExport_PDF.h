#pragma once
// PDF export through the PDF writer: a table laid out on pages (US Letter, turned to landscape
// when the columns are wider than the page), an optional document title, a title row of the
// target names on the first page, one table row per record with word-wrapped cell text that
// continues on the next page when a row does not fit, cell borders and backgrounds, and the
// pictures of blob fields placed in their cells. Columns that do not fit across the page form
// further bands: after each page of the first band come pages with the same rows in the next
// columns, each under its own title row. Cell text is wrapped by its measured width, a word
// wider than its column breaks inside the column, and numbers keep one line (a numeric column
// is as wide as the widest value of its type). The writer writes straight into the target
// stream. Every run makes a new writer and a new column layout, so an exporter can be reused.
#include "kmExport.h"
#include "kmGdiColor.h"

#include <QList>

class TkmPDFDocument;

struct TPDFColumn {
    QString TitleFontInternalName;
    qint32 TitleFontColor = 0;
    qint32 TitleFontSize = 10;
    TAlignment TitleAlignment = taLeftJustify;
    qint32 TitleBackColor = 0xD6D6D6;
    QString FontInternalName;
    qint32 FontColor = 0;
    qint32 FontSize = 10;
    TAlignment Alignment = taLeftJustify;
    qint32 BackColor = 0xFFFFFF;
    qint32 PDFWidth = 0;
    TStringArray Buffer;
    bool Numeric = false;
};

// One cell of a row as the driver gave it, wrapped to its column; Picture is the index of the
// cell's picture among the document's pictures, -1 for none.
struct TPDFCell {
    bool Present = false;
    TStringArray Lines;
    QString FontInternalName;
    qint32 FontSize = 10;
    TAlignment Alignment = taLeftJustify;
    qint32 Picture = -1;
};

struct TPDFRow {
    qint32 Number = 0;
    QList<TPDFCell> Cells;
};

class TKMExport2PDF : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(bool Linearized READ Linearized WRITE SetLinearized)
    KM_DEFAULT(Linearized, true)
    Q_PROPERTY(bool DrawCellBorders READ DrawCellBorders WRITE SetDrawCellBorders)
    KM_DEFAULT(DrawCellBorders, true)
    Q_PROPERTY(bool IncludeImages READ IncludeImages WRITE SetIncludeImages)
    KM_DEFAULT(IncludeImages, true)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    KM_DEFAULT(WordWrap, true)
    Q_PROPERTY(bool Compress READ Compress WRITE SetCompress)
    KM_DEFAULT(Compress, true)
    Q_PROPERTY(bool TextToUnicode READ TextToUnicode WRITE SetTextToUnicode)
    KM_DEFAULT(TextToUnicode, false)
    Q_PROPERTY(kmFieldTypesNS::TImageCellDrawType ImageCellDrawType READ ImageCellDrawType WRITE SetImageCellDrawType)
    KM_DEFAULT(ImageCellDrawType, icdFitWithProportions)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString InfoCreator READ InfoCreator WRITE SetInfoCreator)
    Q_PROPERTY(QString InfoTitle READ InfoTitle WRITE SetInfoTitle)
    Q_PROPERTY(QString InfoAuthor READ InfoAuthor WRITE SetInfoAuthor)
    Q_PROPERTY(QString InfoProducer READ InfoProducer WRITE SetInfoProducer)
public:
    Q_INVOKABLE explicit TKMExport2PDF(QObject* Parent = nullptr);
    ~TKMExport2PDF() override;

    QString GetDescription() const override { return QStringLiteral("PDF"); }

    bool Linearized() const { return FLinearized; }
    void SetLinearized(bool V) { FLinearized = V; }
    bool DrawCellBorders() const { return FDrawCellBorders; }
    void SetDrawCellBorders(bool V) { FDrawCellBorders = V; }
    bool IncludeImages() const { return FIncludeImages; }
    void SetIncludeImages(bool V) { FIncludeImages = V; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool V) { FWordWrap = V; }
    bool Compress() const { return FCompress; }
    void SetCompress(bool V) { FCompress = V; }
    bool TextToUnicode() const { return FTextToUnicode; }
    void SetTextToUnicode(bool V) { FTextToUnicode = V; }
    TImageCellDrawType ImageCellDrawType() const { return FImageCellDrawType; }
    void SetImageCellDrawType(TImageCellDrawType V) { FImageCellDrawType = V; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& V) { FTitle = V; }
    QString InfoCreator() const { return FInfoCreator; }
    void SetInfoCreator(const QString& V) { FInfoCreator = V; }
    QString InfoTitle() const { return FInfoTitle; }
    void SetInfoTitle(const QString& V) { FInfoTitle = V; }
    QString InfoAuthor() const { return FInfoAuthor; }
    void SetInfoAuthor(const QString& V) { FInfoAuthor = V; }
    QString InfoProducer() const { return FInfoProducer; }
    void SetInfoProducer(const QString& V) { FInfoProducer = V; }

    void ExportData() override;
    void WriteHeader() override;
    void WriteTitle() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;
    void RestoreStatistics() override;
    void WriteFooter() override;
    void WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor) override;

    qint32 PageWidth() const { return FPageWidth; }
    qint32 PageHeight() const { return FPageHeight; }
    const QList<TPDFColumn>& Columns() const { return FColumns; }

private:
    // Whether every text the document draws (titles, column titles, the fields' texts) fits
    // the standard fonts' code page; false when that cannot be known before the rows are read
    // (expressions, a data set read only once).
    bool TextsFitStandardFonts();
    double Y(double VertOffset) const { return FPageHeight - VertOffset; }
    double B() const { return FDrawCellBorders ? 1 : 0; }
    void AddPictures();
    void LayoutBands();
    double ColumnX(int Band, int Column) const;
    double TextLeft(double X) const { return X + 2; }
    double TextRight(double X, const TPDFColumn& C) const { return X + C.PDFWidth + 2 * B() - 2; }
    TStringArray WrapCell(const QString& Text, const QString& FontName, qint32 Size, double Width,
                          bool Number);
    void DrawTitleRow(int Band);
    // Last: no row of this band follows the row on its last page.
    void DrawRow(int Band, const TPDFRow& Row, bool Last = false);
    void NewPage(int Band);
    void FlushBands();
    void DrawPicture(const TPDFCell& Cell, double X, qint32 Width, double Top, double RowHeight);

    std::unique_ptr<TkmPDFDocument> FPDFDoc;
    QList<TPDFColumn> FColumns;
    bool FHasPictureColumn = false;
    qint32 FCurrentRow = 0;
    // Columns of each band, left to right; the first band is drawn as the rows come.
    QList<QList<int>> FBands;
    // The row the driver is giving, and the rows begun on the open page of the first band.
    TPDFRow FRow;
    QList<TPDFRow> FPageRows;
    bool FTitleRowWritten = false;
    bool FTitleOnPage = false;
    double FRowsStart = 36;
    // Where the rows of a new page of each band begin (below its title row).
    QList<double> FFreshRowsStart;
    double FVertOffset = 36;
    qint32 FPageHeight = 792;
    qint32 FPageWidth = 612;
    double FPageMargin = 36;
    qint32 FDefaultFontSize = 10;
    qint32 FPictureCounter = 0;

    bool FLinearized = true;
    bool FDrawCellBorders = true;
    bool FIncludeImages = true;
    bool FWordWrap = true;
    bool FCompress = true;
    bool FTextToUnicode = false;
    TImageCellDrawType FImageCellDrawType = icdFitWithProportions;
    QString FTitle, FInfoCreator, FInfoTitle, FInfoAuthor, FInfoProducer;
};

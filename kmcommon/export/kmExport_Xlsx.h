#pragma once
// XLSX export through the workbook writer: one sheet per table (a new sheet, with the title
// row again, when a sheet would exceed SheetRowCount rows), typed and styled cells (integers,
// floats, Booleans, dates as serial numbers with a date format, text), column widths from the
// mappings and the pictures of blob fields anchored at their cells. Several tables exported
// into one file share the workbook; it is written when the last table ends. Numbers are
// always written with "." whatever the user's locale, without touching any process-wide
// setting.
#include "kmExport.h"

#include <QImage>

class TkmXlsxDocument;

class TKMExport2Xlsx : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(qint32 SheetRowCount READ SheetRowCount WRITE SetSheetRowCount)
    KM_DEFAULT(SheetRowCount, 80000)
    Q_PROPERTY(bool IncludeImages READ IncludeImages WRITE SetIncludeImages)
    KM_DEFAULT(IncludeImages, true)
    Q_PROPERTY(kmFieldTypesNS::TImageCellDrawType ImageCellDrawType READ ImageCellDrawType WRITE SetImageCellDrawType)
    KM_DEFAULT(ImageCellDrawType, icdFitWithProportions)
public:
    Q_INVOKABLE explicit TKMExport2Xlsx(QObject* Parent = nullptr);
    ~TKMExport2Xlsx() override;

    QString GetDescription() const override { return QStringLiteral("Excel Xlsx"); }
    qint32 SheetRowCount() const { return FSheetRowCount; }
    // 0 or less stands for 80000.
    void SetSheetRowCount(qint32 V) { FSheetRowCount = V <= 0 ? 80000 : V; }
    bool IncludeImages() const { return FIncludeImages; }
    void SetIncludeImages(bool V) { FIncludeImages = V; }
    TImageCellDrawType ImageCellDrawType() const { return FImageCellDrawType; }
    void SetImageCellDrawType(TImageCellDrawType V) { FImageCellDrawType = V; }

    void ExportData() override;
    void WriteHeader() override;
    void WriteTitle() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;
    void WriteFooter() override;
    void WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor) override;

    // The size at which a picture of W x H pixels is placed in a column BoxWidth pixels wide.
    static QSize PictureSize(qint32 W, qint32 H, qint32 BoxWidth, TImageCellDrawType DrawType);

private:
    void EnsureDocument();
    void NewSheet();
    void WriteTableTitle(const QString& Text);

    std::unique_ptr<TkmXlsxDocument> FDoc;
    qint32 FSheetRowCount = 80000;
    bool FIncludeImages = true;
    TImageCellDrawType FImageCellDrawType = icdFitWithProportions;
    qint32 FRowCount = 0;
};

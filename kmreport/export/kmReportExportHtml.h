#pragma once
// The HTML report exporter: one HTML file and a folder of images beside it ("report_files" for
// "report.html"). Every distinct look of an object becomes one CSS class. DocumentLayout
// chooses the layout: hdlDivs places every object as an absolutely positioned div at its pixel
// position, the pages one under the other; hdlTable puts the objects of bands into the cells of
// one table built from the cell grid (with column and row spans) and places report-level
// objects as positioned divs. Pictures, shapes and check boxes become image files.
//
// Report texts, the title and link addresses are escaped, so that no report text adds markup;
// only http, https, mailto and file links become anchors, others stay plain text. Colours and
// font names that are not what they claim to be do not reach the style sheet.
#include "kmHtml.h"
#include "kmReportExportBase.h"

#include <QBuffer>

class TkmReportExportHtml : public TkmReportExport {
public:
    explicit TkmReportExportHtml(TKMReport* AReport);
    ~TkmReportExportHtml() override;

    // "PNG" writes PNG files, any other value JPEG files (trimmed, letter case ignored).
    QString TargetImageType = QStringLiteral("PNG");
    // The doctype, charset element and style element's type attribute follow it.
    float HTMLVer = 5.0f;
    // Kept with the options; the output does not depend on it.
    bool UseStyleSheet = true;
    QString DocTitle;

    THtmlDocumentLayout DocumentLayout() const { return FDocumentLayout; }
    // The table layout visits objects sorted in row-then-column order, the div layout in
    // stored order.
    void SetDocumentLayout(THtmlDocumentLayout Value);

    // The folder of the images of an export to FileName: beside it, named after it with
    // "_files".
    static QString ImageFolder(const QString& FileName);

protected:
    void OpenRow() override;
    void CloseRow() override;
    void BeginExport() override;
    void EndExport() override;
    void BeginPage(qint32 PageNum) override;
    void EndPage() override;
    void WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect& R, const TkmCellPos& Position) override;

private:
    qint32 AddCssStyle(TCssPosition Position, const QString& Color, qint32 FontSize, const QString& FontName,
                       qint32 FontStyle, qint32 Align, qint32 VertAlign, qint32 Rotation, bool WordWrap,
                       const QString& Background, const QString& BorderColor, qint32 BorderSides, qint32 BorderWidth,
                       qint32 BorderPenStyle, qint32 Height, qint32 Width, qint32 Left, qint32 Top, qint32 Padding);
    qint32 AddObjectStyle(TKMPrintable* Obj, TCssPosition Position, qint32 Height, qint32 Width, qint32 Left,
                          qint32 Top);
    QString ObjectMarkup(TKMPrintable* Obj);
    QString ImageMarkup(TKMPrintable* Obj);
    qint32 GetColSpanWidth(qint32 Col, qint32 Count) const;
    bool IsCellCovered(qint32 Row, qint32 Col) const;
    void AddEmptyCell();
    void AddEmptyRow();
    void WriteDivObject(TKMPrintable* Obj, const TkmCellPos& Position);
    void WriteTableObject(TKMPrintable* Obj, bool OutsideBand, const TkmCellPos& Position);

    std::unique_ptr<QBuffer> FMemoryStream;
    TCssStyles FCellStyles;
    THtmlDivs FHtmlDivs;
    THtmlTableRows FPageTableRows;
    qint32 FImageCounter = 0;
    qint32 FLastBandStyleIndex = 0;
    QString FTargetImageType;
    THtmlDocumentLayout FDocumentLayout = hdlDivs;
    bool FRowOpened = false;
    qint32 FPrevPageLastRow = -1;
    qint32 FPageOffset = 0;
    qint32 FObjectMaxBottom = 0;
    // The image folder, created at the first image.
    QString FImageFolder;
    bool FImageFolderReady = false;
};

// The CSS font-family list for a report font name.
QString HtmlFontFamily(const QString& FontName);

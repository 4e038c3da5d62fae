#pragma once
// HTML export: an HTML5 document with one table (or several tables in one document when a run
// writes several table mappings into one file): a title row of the target names, one table
// row per DestCols records, cells with the font, colour and alignment of the source, and the
// pictures of blob fields saved as files in a folder beside the document ("<name>_files") and
// shown through img tags. Every text that comes from the data or the options (title, table
// titles, captions, cells) is escaped; UseRawData writes the cell texts as they stand, which
// is the option's purpose. Picture files are numbered over the whole document, so that a later
// table never overwrites the pictures of an earlier one, and they are only ever written into
// the picture folder beside the target.
#include "kmExport.h"

#include <QImage>

enum TTargetImageFormat : quint8 {
    tifUseSource, tifUseGridSettings, tifBitmap, tifJPEG, tifGIF, tifPNG, tifMetafile, tifIcon
};

#include <QStringList>

class TKMExport2HTML : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(bool IncludeImages READ IncludeImages WRITE SetIncludeImages)
    KM_DEFAULT(IncludeImages, false)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(qint32 TargetImageFormat READ TargetImageFormatValue WRITE SetTargetImageFormatValue)
    KM_DEFAULT(TargetImageFormat, 0)
    Q_PROPERTY(bool UseRawData READ UseRawData WRITE SetUseRawData)
    KM_DEFAULT(UseRawData, false)
    Q_PROPERTY(QString Template READ Template WRITE SetTemplate)
public:
    Q_INVOKABLE explicit TKMExport2HTML(QObject* Parent = nullptr);

    QString GetDescription() const override { return QStringLiteral("HTML"); }
    bool IncludeImages() const { return FIncludeImages; }
    void SetIncludeImages(bool V) { FIncludeImages = V; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& V) { FTitle = V; }
    TTargetImageFormat TargetImageFormat() const { return FTargetImageFormat; }
    void SetTargetImageFormat(TTargetImageFormat V) { FTargetImageFormat = V; }
    qint32 TargetImageFormatValue() const { return FTargetImageFormat; }
    void SetTargetImageFormatValue(qint32 V) { FTargetImageFormat = TTargetImageFormat(qBound(0, V, int(tifIcon))); }
    bool UseRawData() const { return FUseRawData; }
    void SetUseRawData(bool V) { FUseRawData = V; }
    // An HTML file whose special comments are expanded into the target instead of a table:
    // kst_expr(...) expressions, kst_make_img_tag(...) pictures and kst_loop_start(...) ...
    // kst_loop_end loops over the records or a range of numbers. Values are escaped; pictures
    // are only written into the target's folder or folders below it.
    QString Template() const { return FTemplate; }
    void SetTemplate(const QString& V) { FTemplate = V; }

    void ExportToFile(const QString& FileName) override;

    void SeekAppendPosition(QIODevice* Stream) override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteTitle() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;
    void HandleRowError(const QString& ErrorMessage, const QString& TargetName, qint32 RowNum, bool& SkipRow,
                        bool RaiseIt) override;
    void GetFunctionValue(TKmCalculator* Sender, const QString& FunctionName, const TFunctionParams& FunctionParams,
                          TFunctionValue& FunctionValue, bool& CancelCalcExpression, QString& ErrMsg) override;
    void GetFunctionParamCount(TKmCalculator* Sender, const QString& FunctionName, qint32& FunctionParamCount,
                               TFunctionParamDefs& FunctionParamDefs) override;
    void WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor) override;
    void OpenRow() override;
    void CloseRow() override;

    // An index page "index<ext>" beside the last export file with one link per line
    // "file=caption" of FileMappings; false when the replacement of an existing page was
    // refused.
    bool CreateIndexFile(const QStringList& FileMappings, QString& FileName);

    // Cell text: escaped, line breaks as "<br>", "&nbsp;" when empty, in a span with the
    // font's colour, size and family, inside b, i, u and strike elements for the font's style.
    static QString FormatCellText(const QString& Text, const QFont& Font);
    static QString ColorToHtml(qint32 Color);
    static QString AlignmentName(TAlignment A);

    // The img tag of a field's picture (saved into the picture folder), or an empty text.
    QString GetImageTag(const TField* Field, QString& Alignment);
    // The folder of the picture files of an export file: "<dir>/<name>_files".
    static QString PictureFolder(const QString& ExportFile);

protected:
    void WriteDocumentHead();

private:
    struct TTemplateRun;
    void ExportTemplate(const QString& FileName);
    void WalkTemplate(TTemplateRun& Run);
    QString TemplateComment(TTemplateRun& Run, const QString& Token, bool& Handled);
    QString EvaluateTemplateExpression(const QString& Text, bool& Cancel);
    QString ExpandImageTag(const QString& Token);
    void WriteLoopBody(TTemplateRun& Run);
    void WriteDatasetLoop(TTemplateRun& Run);
    QString SavePicture(const TField* Field, const QStringList& Params, QString& Error);

private:
    bool FIncludeImages = false;
    QString FTitle;
    TTargetImageFormat FTargetImageFormat = tifUseSource;
    bool FUseRawData = false;
    QString FTemplate;
    bool FAltRow = false;
    qint32 FImageCounter = 0;
};

#pragma once
// TKMReport: one report. It holds its three option components (data, report and page options),
// its parameters and variables, its 13 bands with the objects placed on them, the report-level
// objects that lie on the page outside any band, and its undo manager.
//
// Ownership: report-level objects are components owned by the report (their component order is
// their z-order); each band owns its objects; the bands and the option components have no owner
// and are freed by the report.
//
// Design mode (LoadBuilder .. UnloadBuilder): every change made through the setters of the
// report's objects and option components becomes an undoable command (kmReportCommands.h); the
// update lock (BeginUpdate .. EndUpdate) makes setters write directly and keeps OnChange quiet.
//
// The report's objects are reached in one design order: the report-level objects, then each
// band in page order (ReportDesignOrder) followed by its objects. Object names are unique in
// the whole report, letter case ignored, the option components' and bands' names included.
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_PageFileView.h"
#include "KMReport_PageStream.h"
#include "KMReport_Params.h"
#include "KMReport_Printable.h"
#include "KMReport_Routines.h"
#include "KMReport_Types.h"
#include "kmCalculator.h"
#include "kmClasses.h"
#include "kmUndoRedo.h"

#include <QBuffer>
#include <QFont>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QImage;
class QPainter;
class TEncoding;
class TkmReportCellPositions;
class TKMPageFormatter;

// A page image of the preview: the picture pages are drawn into, whether the preview shows it,
// and the font its canvas hands to the pages drawn into it.
struct TKMPreviewImage {
    QImage Picture;
    bool Visible = true;
    QFont Font;
};

// True while a report is being formatted into its page stream (one report at a time): object
// outputs then evaluate their highlight conditions and print scripts, and page readers walk the
// pages by their lengths because the page offset table does not exist yet.
extern bool FormattingActive;

// A placeholder text written in the first pass of a two-pass report: the stream position of
// its character count and the object that wrote it. The final pass rewrites it in place.
struct TDoublePassAnchor {
    qint64 StreamPos = 0;
    QPointer<TKMPrintable> Component;
};
using TDoublePassAnchors = QList<TDoublePassAnchor>;

// Where a formatting run stands: the page and record numbers that the report's expressions read
// and that the page formatter advances. The formatter is handed this object, and reaches the
// rest of the report through its public members only.
struct TkmFormatState {
    qint32 CurrentPage = 0;
    qint32 PageCount = 0;
    qint32 RecNo = 0;
    qint32 PageRecNo = 0;
    std::array<qint32, 3> GroupRecNo{};
    std::array<qint32, 3> GroupNumber{};
    // The second pass that rewrites the values known only at the end of the report.
    bool FinalPass = false;
};

class TKMReport : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TkmReportDataOptions* DataOptions READ DataOptions STORED false)
    Q_PROPERTY(TkmReportReportOptions* ReportOptions READ ReportOptions STORED false)
    Q_PROPERTY(TkmReportPageOptions* PageOptions READ PageOptions STORED false)
    // Properties of report files written by engines before version 4; loading moves their
    // values into the option components and resets them.
    Q_PROPERTY(QString DBUserName READ DBUserName WRITE SetDBUserName)
    Q_PROPERTY(QString DBPassword READ DBPassword WRITE SetDBPassword)
    Q_PROPERTY(TCollection* Parameters READ Parameters)
    Q_PROPERTY(QString DBName READ DBName WRITE SetDBName)
    Q_PROPERTY(QString DSName READ DSName WRITE SetDSName)
    Q_PROPERTY(QString SortOrder READ SortOrder WRITE SetSortOrder)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(TKMDataSourceType DataSourceType READ DataSourceType WRITE SetDataSourceType)
    KM_DEFAULT(DataSourceType, dstBDE)
    Q_PROPERTY(bool Landscape READ Landscape WRITE SetLandscape)
    KM_DEFAULT(Landscape, false)
    Q_PROPERTY(qint32 RecordsPerPage READ RecordsPerPage WRITE SetRecordsPerPage)
    KM_DEFAULT(RecordsPerPage, 0)
    Q_PROPERTY(qint32 Columns READ Columns WRITE SetColumns)
    KM_DEFAULT(Columns, 1)
    Q_PROPERTY(QString PaperSizeName READ PaperSizeName WRITE SetPaperSizeName)
    Q_PROPERTY(bool ClearMargins READ ClearMargins WRITE SetClearMargins)
    KM_DEFAULT(ClearMargins, true)
    Q_PROPERTY(float LeftMarginMM READ LeftMarginMM WRITE SetLeftMarginMM)
    Q_PROPERTY(float RightMarginMM READ RightMarginMM WRITE SetRightMarginMM)
    Q_PROPERTY(float TopMarginMM READ TopMarginMM WRITE SetTopMarginMM)
    Q_PROPERTY(float BottomMarginMM READ BottomMarginMM WRITE SetBottomMarginMM)
    Q_PROPERTY(float ColumnSpaceMM READ ColumnSpaceMM WRITE SetColumnSpaceMM)
    Q_PROPERTY(bool DrawBool READ DrawBool WRITE SetDrawBool)
    KM_DEFAULT(DrawBool, false)
    Q_PROPERTY(bool EnableColumns READ EnableColumns WRITE SetEnableColumns)
    KM_DEFAULT(EnableColumns, true)
    Q_PROPERTY(bool PrintIfBlank READ PrintIfBlank WRITE SetPrintIfBlank)
    KM_DEFAULT(PrintIfBlank, false)
    Q_PROPERTY(bool SelectPrinter READ SelectPrinter WRITE SetSelectPrinter)
    KM_DEFAULT(SelectPrinter, false)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(QString PrinterName READ PrinterName WRITE SetPrinterName)
    Q_PROPERTY(QString GroupExpression READ GroupExpression WRITE SetGroupExpression)
    Q_PROPERTY(QString SubgroupExpression1 READ SubgroupExpression1 WRITE SetSubgroupExpression1)
    Q_PROPERTY(QString SubgroupExpression2 READ SubgroupExpression2 WRITE SetSubgroupExpression2)
    Q_PROPERTY(QString FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(qint32 FontCharset READ FontCharset WRITE SetFontCharset)
    KM_DEFAULT(FontCharset, 1)
    Q_PROPERTY(QString DocTitle READ DocTitle WRITE SetDocTitle)
    Q_PROPERTY(QString Author READ Author WRITE SetAuthor)
    Q_PROPERTY(QString ChangedBy READ ChangedBy WRITE SetChangedBy)
    Q_PROPERTY(QString EngineVersion READ EngineVersion WRITE SetEngineVersion)
    Q_PROPERTY(QString Format READ Format WRITE SetFormat)
    Q_PROPERTY(QString PaperSourceName READ PaperSourceName WRITE SetPaperSourceName)
    Q_PROPERTY(qint32 DuplexMode READ DuplexMode WRITE SetDuplexMode)
    KM_DEFAULT(DuplexMode, 0)
    Q_PROPERTY(QStringList Variables READ Variables WRITE SetVariables STORED false)
    Q_PROPERTY(qint32 ReportMajorVersion READ ReportMajorVersion WRITE SetReportMajorVersion)
    KM_DEFAULT(ReportMajorVersion, 1)
    Q_PROPERTY(qint32 ReportMinorVersion READ ReportMinorVersion WRITE SetReportMinorVersion)
    KM_DEFAULT(ReportMinorVersion, 0)
    Q_PROPERTY(qint32 ReportReleaseVersion READ ReportReleaseVersion WRITE SetReportReleaseVersion)
    KM_DEFAULT(ReportReleaseVersion, 0)
    Q_PROPERTY(qint32 ReportBuildVersion READ ReportBuildVersion WRITE SetReportBuildVersion)
    KM_DEFAULT(ReportBuildVersion, 0)
    Q_PROPERTY(QString ReportVersion READ ReportVersion WRITE SetReportVersion STORED false)
public:
    // Defaults, 13 bands (1, 2, 4 and 8 visible), no objects, not modified, not in design
    // mode, unlocked.
    explicit TKMReport(QObject* AOwner = nullptr);
    ~TKMReport() override;

    // From another report: the option components, the static password, the template file
    // name, and copies of the report-level objects and of every band with its objects (same
    // classes, names and order); the source's Modified flag too. Parameters, variables and the
    // old-format properties are not copied. Any other source is ignored.
    void Assign(const TKMPersistent* Source) override;
    // Resets the options and the old-format properties; objects and bands stay.
    void SetToDefaults();
    // Destroys every object, empties the undo lists, renews the parameters, resets and marks
    // the report modified.
    void Clear();
    // True unless the report has two or more report-level objects, objects in a band other
    // than the page footer, or more than one object in the page footer.
    bool IsEmpty() const;

    // The update lock; EndUpdate never takes the count below 0.
    void BeginUpdate();
    void EndUpdate();
    qint32 UpdateCount() const { return FUpdateCount; }
    bool Modified() const { return FModified; }
    // A new value fires OnChange (sender: the report) unless the report is locked.
    void SetModified(bool Value);

    // Design mode on and off; the undo lists stay as they are.
    void LoadBuilder() { FUseUndoRedo = true; }
    void UnloadBuilder() { FUseUndoRedo = false; }
    bool UseUndoRedo() const { return FUseUndoRedo; }
    // Undo or redo the last step; OnUndoRedo receives the step's data string, then OnChange
    // fires. Raises EListError when there is nothing to undo or redo.
    void Undo();
    void Redo();
    bool CanUndo() const { return !FUndoRedoManager->UndoList().isEmpty(); }
    bool CanRedo() const { return !FUndoRedoManager->RedoList().isEmpty(); }
    TUndoRedoManager* UndoRedoManager() const { return FUndoRedoManager.get(); }

    TkmReportDataOptions* DataOptions() const { return FDataOptions.get(); }
    TkmReportReportOptions* ReportOptions() const { return FReportOptions.get(); }
    TkmReportPageOptions* PageOptions() const { return FPageOptions.get(); }
    // The band of an index 0..12 (nullptr outside that range).
    TKMBand* Bands(qint32 Index) const;

    // Band geometry in screen pixels: the width of a band (column bands share the page
    // between the columns), its rectangle on the page below the visible bands of lower index.
    qint32 BandWidth(TKMBandIndex BandIndex) const;
    QRect BandRect(TKMBandIndex BandIndex) const;
    // A new page size in pixels; labels aligned to their parent are placed again. Modified
    // keeps its value.
    void Sizing(qint32 W, qint32 H);
    // The largest bottom, relative to the band, that the band's growing objects reach on
    // Canvas; 0 when none grows.
    qint32 MaxBottom(TKMBandIndex BandIndex, QPainter* Canvas);
    // The frame and shadow of a page image shown smaller than 96 per cent.
    void DrawPreviewSmallFrame(QImage& SmallImage, qint32 ZoomFactor) const;

    // The report's printer settings applied to the current printer (nothing without a
    // printer): the duplex mode (aDuplexMode when positive, else the report options' one) when
    // the printer prints on both sides, and the first of aPaperSourceName and the options'
    // paper source that names one of its bins.
    void ApplyPrinterSettings(qint32 aDuplexMode, const QString& aPaperSourceName);
    // The first of aPaperSizeName and the page options' paper name that the printer has.
    void ApplyPageSettings(const QString& aPaperSizeName);
    // The current printer back to its defaults.
    void ResetPrinterSettings();

    // The value of a condition: 1 for "true", 0 for "false" and blank, else the number it
    // reads as. A value that is no number raises the report's error naming Component.
    double ParseCondition(const QString& Condition, TKMComponent* Component);
    // Frees the calculator and the aggregates of the last preview.
    void FreeTempResources();

    // The value of an expression text, evaluated with the report's calculator; a text holding
    // "<<<" and ">>>" has its embedded expressions replaced. A "CalcErr-" error raises through
    // RaiseError with the component's name in front.
    QString ExpressionValue(const QString& sExpression, TKMComponent* Component);
    // The prepared form of an expression text for ExpressionValue, kept on the object that
    // evaluates it (on the report for texts of no object) while the text stays the same.
    TKmPrepared PreparedExpression(const QString& sExpression, TKMComponent* Component);
    // Makes sure the calculator exists; true when this call created it.
    bool CheckCreateCalculator();
    TKmCalculator* Calculator() const { return FCalculator.get(); }
    // The calculator's callbacks for the report's own functions; this class answers the report
    // variables ("VARIABLES_<name>").
    virtual void GetFunctionParamCount(TKmCalculator* Sender, const QString& FunctionName,
                                       qint32& FunctionParamCount, TFunctionParamDefs& FunctionParamDefs);
    virtual void GetFunctionValue(TKmCalculator* Sender, const QString& FunctionName,
                                  const TFunctionParams& FunctionParams, TFunctionValue& FunctionValue,
                                  bool& CancelCalcExpression, QString& ErrMsg);

    // Registers an aggregate for every aggregate and row-count call that formatting found in
    // the report's expressions (calls with StepNo 1 or 2 and their exact argument counts), and
    // for the calls inside the conditions of conditional ones. The aggregates read field values
    // through the data options.
    void PrepareAggregates(const TFunctionDescrs& FunctionCalls);
    TKMDBStats* DBStats() const { return FDBStats.get(); }
    // A file or folder the report names (its data source, pictures, file texts): "<CURRENT_DIR>"
    // and "<TEMPLATE_DIR>" replaced, Windows separators turned, and a relative name taken under
    // the template's folder ("..\" climbs from it), never under the current folder; the
    // result has no "." or ".." steps. Path unchanged for a report without a folder when it is
    // relative or names "<TEMPLATE_DIR>". The name is returned whether or not it exists, so a
    // missing file is reported, and looked for, where the report expects it.
    QString TemplatePath(const QString& Path) const;
    QString ResolveFolderPath(const QString& Path) const;
    QString ResolveFilePath(const QString& Path) const;
    // The folder "<TEMPLATE_DIR>" stands for: the template file's folder; for a report without
    // a file that was read from a table of a database file, that file (so "<TEMPLATE_DIR>\..\"
    // is the database's folder, as for a template in a folder beside the database).
    QString PlaceholderFolder() const;

    // Appends to List every call of the functions sFuncs in the expression properties of the
    // report: the grouping expressions (component "Report"), then each band and its objects,
    // then the report-level objects. True when List grew.
    bool ListReportFunctionCalls(const QString& sFuncs, bool PartialParse, bool DeterministicParams,
                                 TFunctionDescrs& List);
    // The problems that would make a preview wrong or empty, in the order found (none for a
    // prepared report).
    void CollectWarnings(TWarningDescrs& Warnings);
    static void AddWarning(TWarningDescrs& Warnings, qint32 WarningType, const QString& ComponentName,
                           const QString& PropertyName, const QString& ProblemName, qint32 ProblemPos);
    // Rewrites the calls of old upper-case function names into the current functions, after
    // OnBeforeReplaceObsoleteFunctions has seen (and may have edited) the proposed texts. False
    // when the handler asks to abort: then nothing is changed.
    bool ReplaceObsoleteFunctions();

    // --- Preview runs: preparation, formatting, drawing, search ---------------------------
    //
    // One preview is LoadPreview (called by FormatPages) .. formatting .. drawing, search and
    // export on the finished page stream .. UnloadPreview.

    // Makes the report ready to be formatted: the data source opened (sort order and filter
    // applied), RecordCount set, every millimetre position turned into screen pixels, the
    // variables given their start values (VarInitValues: NAME=VALUE lines or bare names; may
    // be nullptr) and a new page file created as the report's page stream (a new temporary
    // one when PageFile is empty). A prepared report only opens its stored pages.
    void LoadPreview(float ScreenPixInMMx, float ScreenPixInMMy, const QString& PageFile,
                     const QStringList* VarInitValues);
    // Releases what the preview took: the page stream and its file, the double-pass list, the
    // variable values; takes back the filter and the sort order the preview applied (the query's
    // SQL text is exactly what it was before the preview).
    void UnloadPreview();
    // Formats the report against its data source into the page stream (one preview run). True
    // when the stream is complete; false when an event stopped the run: the stream then holds
    // the pages finished so far with their cell positions and page offset table, or nothing was
    // written at all (stopped before the first page). Image1 (may be nullptr) is the preview's
    // page image, Image2 the small one; page 1 is drawn into them as soon as page 2 begins.
    // A database source whose data set is not open (or not yet made, while DatasetText names a
    // query or table) is opened first; when it cannot be, the data layer's message is raised.
    bool FormatPages(qint32 ZoomFactor, TKMPreviewImage* Image1, TKMPreviewImage* Image2,
                     QPainter* PreviewFormCanvas, const QStringList* VarInitValues);
    // Draws page Current into Image1 (and into Image2 when Image1 is hidden), or prints it on
    // PrinterCanvas: OwnPrintMode maps screen pixels to the printer's resolution, otherwise the
    // page goes through a bitmap fitted to the page.
    void DrawPage(bool ToPrinter, bool OwnPrintMode, qint32 Current, qint32 ZoomFactor, TKMPreviewImage* Image1,
                  TKMPreviewImage* Image2, QPainter* PreviewFormCanvas);
    // Draws page PageNum on Canvas, whose area is AWidth x AHeight screen pixels.
    void DrawPageEx(QPainter* Canvas, QPainter* OuterFormCanvas, bool ToPrinter, qint32 PageNum, qint32 AWidth,
                    qint32 AHeight);
    // Adds the cell positions of page PageNum (all pages when PageNum <= 0) read back from the
    // page records; AllowedClasses lists class names (letter case ignored), empty allows all.
    void GetPageCellPositions(qint32 PageNum, const TStringArray& AllowedClasses,
                              TkmReportCellPositions& CellPositions);
    // The rectangle of the next text object of the current page after StartRect (reading
    // order) whose printed text matches; the empty rectangle when none does. Always searches
    // forward.
    QRect PreviewFindTextStatic(const QRect& StartRect, const QString& SearchText, bool Down, bool MatchCase,
                                bool WholeWord);
    // A new object read from the page record of the first object of the current page whose
    // rectangle holds P (left and top edges in, right and bottom out); nullptr when none does.
    // Bands and objects of other classes count only with AllObjects. The caller owns it.
    std::unique_ptr<TKMPrintable> PreviewObjectAtPos(const QPoint& P, bool AllObjects);
    // The printer's canvas for DrawPage with ToPrinter (not owned; set by the caller around a
    // print job), and the printer's resolution it draws at.
    QPainter* PrinterCanvas = nullptr;
    // Whether a page has been drawn into the preview since the preview began.
    bool PageShown() const { return FVisible; }

    // Closes a non-database data source, then raises Exception(Msg).
    [[noreturn]] void RaiseError(const QString& Msg);

    // Object order, names and search.
    TKMComponent* FindNextObject(TKMComponent* StartComponent) const;
    TKMComponent* FindPrevObject(TKMComponent* StartComponent) const;
    // The next object (downwards or upwards in design order, no wrap) whose printed text
    // ("Text", see TKMPrintable::GetSearchText) or HyperLink matches; PropertyName receives the
    // matching property's name.
    TKMComponent* FindText(TKMComponent* StartComponent, const QString& Text, const QStringList& PropertyList,
                           bool Down, bool MatchCase, bool WholeWord, QString& PropertyName) const;
    // An option component, report-level object, band or band object of that name.
    TKMComponent* FindReportObject(const QString& Name) const;
    // A report-level object or band object of that name (no bands, no option components).
    TKMComponent* FindComponentByName(const QString& ComponentName) const;
    // basicname and the first number from 1 up that names no object of the report.
    QString CompNameCreate(const QString& basicname) const;
    // Takes Obj out of Parent's components and frees it.
    void DeleteObject(TKMComponent* Obj, TKMComponent* Parent);
    // Moves Obj to NewIndex among its owner's objects; one undoable step in design mode.
    void SetObjectZOrder(TKMPrintable* Obj, qint32 NewIndex);
    // Moves Objects behind (ToBack) or in front of the other objects of their owners, keeping
    // their order among themselves; one undoable step in design mode. The objects are created
    // anew in design mode: pointers to the owners' objects are stale afterwards.
    void SetObjectsZOrder(const QList<TKMPrintable*>& Objects, bool ToBack);

    // A variable name made valid against Variables (old-format list).
    QString BeautifyVarName(const QString& VarName) const;

    // The text template: "object TKMReport" (TKMReportStatic for a prepared report), the
    // component texts of the report options, page options and data options, of the
    // report-level objects, and of each band 0..12 followed by its objects, indented by two
    // blanks, and "end"; lines end with CR LF. The data options carry the protected password
    // as the hidden "PassKey" attribute, never the password itself. Changes nothing.
    QString GetAsText();
    QString AsText() { return GetAsText(); }
    // Loads a text template block by block (ignored for a prepared report). OnBeforeLoad may
    // veto the load, which leaves the report as it was and records why in LastLoadingErrros.
    // A block that cannot be read adds its message (line numbers counted over the blocks
    // before it) to LastLoadingErrros and the load goes on. Templates of older engines are
    // converted. The undo lists are empty afterwards; a load into an empty report leaves it
    // unmodified.
    void SetAsText(const QString& Value);
    // The value of the first "Name = value" line of Text that holds Name (letter case
    // ignored), trimmed and without enclosing single quotes; empty when there is none.
    static QString ExtractTextValue(const QString& Text, const QString& Name);

    // Template files and streams. Loading recognises the form by content: a text template
    // (decoded from the stream's position: the encoding's byte-order mark, else Encoding,
    // else ANSI) or a binary template starting at position 0. Fewer than 10 bytes, or a binary
    // header that is not acceptable, raise "KMR-00004: Invalid report structure.". Objects
    // that cannot be read are skipped with their message in LastLoadingErrros.
    // A failure names the file (an added line when its message does not already).
    void LoadFromFile(const QString& FileName, const TEncoding* Encoding = nullptr);
    // Message followed by a line naming FileName, unless it names it already or FileName is empty.
    static QString FileNamedMessage(const QString& Message, const QString& FileName);
    void LoadFromStream(QIODevice& Stream, const TEncoding* Encoding = nullptr);
    // Saving writes the form of ReportOptions.Format: the text template in Encoding (ANSI when
    // null) behind its byte-order mark, or the binary template. The engine version becomes
    // this engine's; afterwards the report is unmodified and the undo lists are empty.
    // SaveToStream clears TemplateFileName, SaveToFile sets it to the file.
    void SaveToFile(const QString& FileName, const TEncoding* Encoding = nullptr);
    void SaveToStream(QIODevice& Stream, const TEncoding* Encoding = nullptr);

    // The public state of the report.
    const QStringList& LastLoadingErrros() const { return FLastLoadingErrros; }
    QStringList& LastLoadingErrros() { return FLastLoadingErrros; }
    // The page stream being written or read (the page file of a preview, or the stored pages
    // of a prepared report).
    QIODevice* Stream() const;
    void SetStream(std::unique_ptr<QIODevice> Value);
    bool InPreview() const { return FInPreview; }
    QString TemplateFileName() const { return FTemplateFileName; }
    void SetTemplateFileName(const QString& Value) { FTemplateFileName = Value; }
    // The database file whose table the report was read from; empty for a report of a file or
    // of a database server.
    QString StoredInFile() const { return FStoredInFile; }
    void SetStoredInFile(const QString& Value) { FStoredInFile = Value; }
    QIODevice* ExternalStream() const { return FExternalStream; }
    void SetExternalStream(QIODevice* Value)
    {
        FExternalStream = Value;
        FPageIndex.reset();
    }
    bool DestroyExternalStream() const { return FDestroyExternalStream; }
    void SetDestroyExternalStream(bool Value) { FDestroyExternalStream = Value; }
    // The static password: set by the report's author, it keeps a prepared report file from
    // being opened in this program without it. Files store only a salted hash of it (older
    // files a reversible scramble, still read). StaticPassword is the text set in this session
    // or read from an older file; after reading a current file it is empty and only the hash
    // is known. Callers ask HasStaticPassword and CheckStaticPassword.
    QString StaticPassword() const { return FStaticPassword; }
    // Sets the password; the stored hash is made from it when a header is next written.
    void SetStaticPassword(const QString& Value);
    bool HasStaticPassword() const { return !FStaticPassword.isEmpty() || !FStaticPasswordHash.isEmpty(); }
    // True when the report has no static password or Password is it.
    bool CheckStaticPassword(const QString& Password) const;
    qint32 CurrentPage() const { return FFormatState.CurrentPage; }
    void SetCurrentPage(qint32 Value) { FFormatState.CurrentPage = Value; }
    qint32 PageCount() const { return FFormatState.PageCount; }
    void SetPageCount(qint32 Value) { FFormatState.PageCount = Value; }
    // The number of records of the data source. A data set's records are counted when first
    // asked for: by the data set, or, while it is read forward only, by a count over its query.
    qint32 RecordCount() const;
    void SetRecordCount(qint32 Value) { FRecordCount = Value; }
    // The counters of a formatting run: the record number on the page, within the current
    // group of level 1..3, and the running number of the group of each level.
    qint32 PageRecNo() const { return FFormatState.PageRecNo; }
    void SetPageRecNo(qint32 Value) { FFormatState.PageRecNo = Value; }
    qint32 GroupRecNo(qint32 Level) const;
    void SetGroupRecNo(qint32 Level, qint32 Value);
    qint32 GroupNumber(qint32 Level) const;
    void SetGroupNumber(qint32 Level, qint32 Value);
    // A run that needs values known only at its end (the page count, StepNo 2 calls) writes its
    // pages twice; on the first pass those calls are deferred.
    // A prepared report: its pages come from a stored page stream.
    bool Static() const { return FStatic; }
    // False while the report makes the temporary objects that rebuild page records: they live
    // for one record and need no unique name, whose search would cost a scan of every object.
    bool NamesNewObjects() const { return FNamesNewObjects; }
    void SetStatic(bool Value) { FStatic = Value; }

    // Two-pass formatting: DoublePass when the report uses values known only at its end,
    // FinalPass while the placeholders of the first pass are resolved; the objects that write
    // placeholders and the anchors of the placeholders written.
    bool DoublePass() const { return FDoublePass; }
    void SetDoublePass(bool Value) { FDoublePass = Value; }
    bool FinalPass() const { return FFormatState.FinalPass; }
    void SetFinalPass(bool Value) { FFormatState.FinalPass = Value; }
    bool IsDoublePassComponent(const TKMPrintable* Obj) const;
    // Adds Obj once.
    void AddDoublePassComponent(TKMPrintable* Obj);
    const TDoublePassAnchors& DoublePassAnchors() const { return FDoublePassAnchors; }
    void AddDoublePassAnchor(qint64 StreamPos, TKMPrintable* Component);
    // Forgets the double-pass objects and anchors.
    void ClearDoublePass();
    // Forgets the anchors only (the final pass has resolved them, or the run stopped).
    void ClearDoublePassAnchors() { FDoublePassAnchors.clear(); }
    // Load only the option components (reports made just to read a template's options).
    bool NonVisualOnly() const { return FNonVisualOnly; }
    void SetNonVisualOnly(bool Value) { FNonVisualOnly = Value; }
    // Whether the data set's filter is taken away when the preview ends.
    bool RemoveFilterOnUnload() const { return FRemoveFilterOnUnload; }
    void SetRemoveFilterOnUnload(bool Value) { FRemoveFilterOnUnload = Value; }
    // The record being formatted, from 1; the cursor of the non-database sources.
    qint32 RecNo() const { return FFormatState.RecNo; }
    void SetRecNo(qint32 Value) { FFormatState.RecNo = Value; }

    // Events; the first argument is always the sender.
    std::function<void(QObject* Sender)> OnUpdateColumnsState;
    std::function<void(QObject* Sender)> OnChange;
    std::function<void(QObject* Sender)> OnDestroy;
    std::function<void(QObject* Sender, const QString& AVersion, bool& NeedAbort)> OnBeforeLoad;
    std::function<void(QObject* Sender, qint32 PageCount, bool& NeedAbort)> OnAfterFormatPage;
    std::function<void(QObject* Sender, qint32 RecCount)> OnFormatProgress;
    std::function<void(QObject* Sender, const QString& AData)> OnUndoRedo;
    std::function<void(QObject* Sender, const TWarningDescrs& WarningDescrs, bool& NeedAbort)> OnBeforePreview;
    // Asked before old function calls are rewritten: the handler may edit the proposed texts,
    // abort the preview (NeedAbort) or leave everything as it is (Ignore).
    std::function<void(QObject* Sender, TPropertyChangeParams& PropertyChangeParams, bool& NeedAbort, bool& Ignore)>
        OnBeforeReplaceObsoleteFunctions;

    // --- Page stream and prepared reports -------------------------------------------------
    // (layout in KMReport_PageStream.h)

    // Writes the page stream header at the stream's position (its start): the engine version,
    // the writing time, the program and the current printer, this report's page and report
    // options and the static password's hash.
    void HeaderToStream(QIODevice& Stream);
    // Reads the header of a page stream from position 0. With Skip the stream is only moved to
    // the first page. Otherwise the whole header is read first, then the report is cleared
    // (Clear) and takes the header's options, the version of the engine that wrote it (mark
    // layout: EngineVersion; older layout: the report options' EngineVersion) and the static
    // password, and becomes Static; the stream stands at the first page. A malformed header or
    // a value out of range raises "KMR-00004: Invalid report structure." and leaves the report
    // as it was. A stream that is to be the report's ExternalStream is set after this call.
    void HeaderFromStream(QIODevice& Stream, bool Skip);
    // HeaderFromStream of a file opened for reading, which is closed again; then
    // TemplateFileName := FileName and Modified := false.
    void HeaderFromFile(const QString& FileName);
    // Writes the report's page stream (PageStream) as a prepared report file: a fresh header
    // from the current options, printer and password, then the pages, the cell-position block
    // and the offset table with every stored position moved by the change of the header's
    // size. Pages of engines before version 3 are copied unchanged. A prepared report read by
    // HeaderFromFile, without a page stream, is copied from its file. The stream is checked
    // first (an incomplete or damaged one raises "KMR-00004: Invalid report structure."); the
    // file is replaced only when it was written completely. The page stream's position is
    // restored.
    void SaveStaticReport(const QString& FileName);
    // Opens a prepared report file as this report: the file is read and checked whole (header,
    // offset table, every page's length and number, the cell-position block) before anything
    // changes; then the report takes the header (HeaderFromStream), keeps the open file as its
    // ExternalStream (freed by the report), and has PageCount pages, CurrentPage 1,
    // TemplateFileName FileName and Modified false. A damaged file raises "KMR-00004: Invalid
    // report structure." (a file that cannot be opened EFOpenError) and the report stays as it
    // was.
    void OpenStaticReport(const QString& FileName);

    // The temporary page file of a preview: a new file in the temporary folder under a random
    // name ("RPT_" + random + ".tmp", readable by the user only), the report's Stream until
    // FreePageFile, which closes and deletes it. A page file made before is freed first.
    QIODevice* CreatePageFile();
    QString PageFileName() const;
    void FreePageFile();
    // Formatting: writes the header into Stream (HeaderToStream) and returns the writer that
    // starts pages and records after it; FinishPageStream ends the last page, writes the
    // cell-position block (WriteCellPositions: the records and their Int32 byte length) and the
    // offset table, and keeps the page index of the finished stream.
    TkmPageStreamWriter& BeginPageStream();
    TkmPageStreamWriter* PageWriter() const { return FPageWriter.get(); }
    bool PageStreamFormatting() const { return FPageWriter && !FPageWriter->Finished(); }
    void FinishPageStream(const std::function<void(QIODevice&)>& WriteCellPositions);
    // The stream the pages are read from: a prepared report's ExternalStream, else the page
    // file (Stream), else ExternalStream; nullptr when there is none.
    QIODevice* PageStream() const;
    // The finished page file's view when Stream is the stream the pages and records are read
    // from (page records are then read by pointer from it); nullptr otherwise.
    TkmPageFileView* PageFileView(const QIODevice* Stream) const
    {
        return FPageView && Stream == FPageView.get() ? FPageView.get() : nullptr;
    }
    // The checked index of the finished page stream, read when first asked for; raises
    // "KMR-00004: Invalid report structure." for a damaged stream or when there is none.
    const TkmPageStreamIndex& PageIndex();
    // Where page PageNum lies in PageStream: while this report's pages are being written, by
    // walking the page lengths from the first page (the page being written runs to the end of
    // the stream); otherwise through the offset table. The
    // stream stands at the page's first record afterwards; read its records with
    // TkmPageRecordReader.
    TkmPageLocation LocatePage(qint32 PageNum);

    // Old-format properties.
    QString DBUserName() const { return FDBUserName; }
    void SetDBUserName(const QString& Value) { FDBUserName = Value; }
    QString DBPassword() const { return FDBPassword; }
    void SetDBPassword(const QString& Value) { FDBPassword = Value; }
    TkmParamList* Parameters() const { return FParameters.get(); }
    QString DBName() const { return FDBName; }
    void SetDBName(const QString& Value) { FDBName = Value; }
    QString DSName() const { return FDSName; }
    void SetDSName(const QString& Value) { FDSName = Value; }
    QString SortOrder() const { return FSortOrder; }
    void SetSortOrder(const QString& Value) { FSortOrder = Value; }
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& Value) { FFilter = Value; }
    TKMDataSourceType DataSourceType() const { return FDataSourceType; }
    void SetDataSourceType(TKMDataSourceType Value) { FDataSourceType = Value; }
    bool Landscape() const { return FOldSettings.Landscape; }
    void SetLandscape(bool Value) { FOldSettings.Landscape = Value; }
    qint32 RecordsPerPage() const { return FOldSettings.RecordsPerPage; }
    void SetRecordsPerPage(qint32 Value) { FOldSettings.RecordsPerPage = Value; }
    qint32 Columns() const { return FOldSettings.ColumnCount; }
    void SetColumns(qint32 Value) { FOldSettings.ColumnCount = Value; }
    QString PaperSizeName() const { return FOldSettings.PaperSizeName; }
    void SetPaperSizeName(const QString& Value) { FOldSettings.PaperSizeName = Value; }
    bool ClearMargins() const { return FOldSettings.ClearMargins; }
    void SetClearMargins(bool Value) { FOldSettings.ClearMargins = Value; }
    float LeftMarginMM() const { return FOldSettings.LeftMarginMM; }
    void SetLeftMarginMM(float Value) { FOldSettings.LeftMarginMM = Value; }
    float RightMarginMM() const { return FOldSettings.RightMarginMM; }
    void SetRightMarginMM(float Value) { FOldSettings.RightMarginMM = Value; }
    float TopMarginMM() const { return FOldSettings.TopMarginMM; }
    void SetTopMarginMM(float Value) { FOldSettings.TopMarginMM = Value; }
    float BottomMarginMM() const { return FOldSettings.BottomMarginMM; }
    void SetBottomMarginMM(float Value) { FOldSettings.BottomMarginMM = Value; }
    float ColumnSpaceMM() const { return FOldSettings.ColumnSpaceMM; }
    void SetColumnSpaceMM(float Value) { FOldSettings.ColumnSpaceMM = Value; }
    bool DrawBool() const { return FDrawBool; }
    void SetDrawBool(bool Value) { FDrawBool = Value; }
    bool EnableColumns() const { return FEnableColumns; }
    void SetEnableColumns(bool Value) { FEnableColumns = Value; }
    bool PrintIfBlank() const { return FOldSettings.PrintIfBlank; }
    void SetPrintIfBlank(bool Value) { FOldSettings.PrintIfBlank = Value; }
    bool SelectPrinter() const { return FOldSettings.SelectPrinter; }
    void SetSelectPrinter(bool Value) { FOldSettings.SelectPrinter = Value; }
    QString Description() const { return FOldSettings.Description; }
    void SetDescription(const QString& Value) { FOldSettings.Description = Value; }
    QString PrinterName() const { return FOldSettings.PrinterName; }
    void SetPrinterName(const QString& Value) { FOldSettings.PrinterName = Value; }
    QString GroupExpression() const { return FGroupExpression; }
    void SetGroupExpression(const QString& Value) { FGroupExpression = Value; }
    QString SubgroupExpression1() const { return FSubgroupExpression1; }
    void SetSubgroupExpression1(const QString& Value) { FSubgroupExpression1 = Value; }
    QString SubgroupExpression2() const { return FSubgroupExpression2; }
    void SetSubgroupExpression2(const QString& Value) { FSubgroupExpression2 = Value; }
    QString FontName() const { return FFontName; }
    void SetFontName(const QString& Value) { FFontName = Value; }
    qint32 FontCharset() const { return FFontCharset; }
    void SetFontCharset(qint32 Value) { FFontCharset = Value; }
    QString DocTitle() const { return FOldSettings.DocumentTitle; }
    void SetDocTitle(const QString& Value) { FOldSettings.DocumentTitle = Value; }
    QString Author() const { return FOldSettings.Author; }
    void SetAuthor(const QString& Value) { FOldSettings.Author = Value; }
    QString ChangedBy() const { return FOldSettings.ChangedBy; }
    void SetChangedBy(const QString& Value) { FOldSettings.ChangedBy = Value; }
    QString EngineVersion() const { return FEngineVersion; }
    void SetEngineVersion(const QString& Value) { FEngineVersion = Value; }
    QString Format() const { return FFormat; }
    void SetFormat(const QString& Value) { FFormat = Value; }
    QString PaperSourceName() const { return FOldSettings.PaperSourceName; }
    void SetPaperSourceName(const QString& Value) { FOldSettings.PaperSourceName = Value; }
    qint32 DuplexMode() const { return FOldSettings.DuplexMode; }
    void SetDuplexMode(qint32 Value) { FOldSettings.DuplexMode = Value; }
    QStringList Variables() const { return FVariables; }
    // Each line's name is made a valid new variable name; a name that repeats an earlier one
    // becomes the next free "VAR" name. Marks the report modified when the text changes.
    void SetVariables(const QStringList& Value);
    qint32 ReportMajorVersion() const { return FReportMajorVersion; }
    void SetReportMajorVersion(qint32 Value) { FReportMajorVersion = Value; }
    qint32 ReportMinorVersion() const { return FReportMinorVersion; }
    void SetReportMinorVersion(qint32 Value) { FReportMinorVersion = Value; }
    qint32 ReportReleaseVersion() const { return FReportReleaseVersion; }
    void SetReportReleaseVersion(qint32 Value) { FReportReleaseVersion = Value; }
    qint32 ReportBuildVersion() const { return FReportBuildVersion; }
    void SetReportBuildVersion(qint32 Value) { FReportBuildVersion = Value; }
    QString ReportVersion() const;
    void SetReportVersion(const QString& Value);

    // A temporary object (drawing, search, exporters), owned by the caller, of the class that
    // draws (Drawing) or reads back a page record of that kind.
    std::unique_ptr<TKMPrintable> NewPageRecordObject(qint32 Kind, bool Drawing);

private:
    // Puts each owner's objects into the given order (every object of the owner, once).
    void ReorderComponents(const QList<QPair<TKMComponent*, QList<TKMComponent*>>>& Orders);
    // Opens the read-only view of the finished page file (nothing when the file has no
    // descriptor: reading then goes to the file itself); DropPageView closes it.
    void OpenPageView();
    // A prepared report's open file as the device its pages are read from.
    static std::unique_ptr<QIODevice> OwningPageView(std::unique_ptr<QFile> File);
    void DropPageView();
    // Asks OnBeforeLoad with the template's version; a veto records why (CheckLoadVersion).
    bool LoadVetoed(const QString& VersionText, qint32 Major, qint32 Minor, qint32 Release, qint32 Build);
    // Why a vetoed load was abandoned, added to LastLoadingErrros: an unknown version, or one
    // newer than this engine.
    void CheckLoadVersion(const QString& VersionText, qint32 Major, qint32 Minor, qint32 Release, qint32 Build);
    // Run after every template load: converts templates of engines before version 4 (palette
    // colours, frame and font-style bits, the report's old properties into the option
    // components) and restores the streamed password; KeepUnmodified clears Modified for a
    // current template.
    void UpgradeLoadedReport(qint32 Major, bool KeepUnmodified);
    // Reads one object block of a text template; Parent is carried from block to block.
    void ReadTextBlock(const QString& ComponentName, const QString& ClassName, const QString& Text,
                       TKMComponent*& Parent, qint32 LinesBefore);
    void LoadBinaryTemplate(const QByteArray& Data);
    QByteArray BinaryTemplate();
    // Resets the old-format properties that SetToDefaults resets.
    void ResetOldFormatProperties();
    // Frees ExternalStream when the report owns it, and forgets it.
    void DropExternalStream();
    // The object of the record of that kind whose body follows in the page stream, rebuilt from
    // it: drawn on Canvas, or only read when Canvas is nil. Rect and Printed are what Draw gives.
    std::unique_ptr<TKMPrintable> TakePageRecord(qint32 Kind, QPainter* Canvas, QRect& Rect, bool& Printed);
    // Adds the positions of the printed records of one page.
    void ReadPageCellPositions(const TkmPageLocation& Page, const TStringArray& AllowedClasses,
                               TkmReportCellPositions& CellPositions, qint32& OrderNumber);
    // The value of one report function (GetFunctionValue after the checks common to all).
    void ReportFunctionValue(const QString& Name, const TFunctionParams& FunctionParams, TFunctionValue& FunctionValue,
                             bool& CancelCalcExpression, QString& ErrMsg);
    // The value of a data set function whose StepNo has been checked.
    void DatasetFunctionValue(const QString& Name, const TFunctionParams& FunctionParams,
                              TFunctionValue& FunctionValue, QString& ErrMsg);
    // dataset_param_val: the value of a parameter of the report's query.
    void ParamValue(const QString& ParamName, TFunctionValue& FunctionValue, QString& ErrMsg);
    // query_res: the first field of the first row of SQL, run on the data set's connection.
    void QueryResultValue(const QString& SQL, TFunctionValue& FunctionValue, QString& ErrMsg);
    // The row counts and aggregates, from the statistics registered by PrepareAggregates.
    void AggregateValue(const QString& Name, qint32 Level, const QString& FieldName, const QString& Condition,
                        TFunctionValue& FunctionValue, QString& ErrMsg);
    // internal_property: a property of the report options, the page options or a report object
    // as text.
    QString InternalPropertyValue(const QString& Text) const;
    // Lists the calls of old function names (names matched with regard to case, the names
    // without arguments found without brackets too).
    bool ListObsoleteFunctionCalls(TFunctionDescrs& List);
    // The header fields of this report's options, printer and password; the packed version is
    // EngineVersion.
    TkmStaticReportHeader MakeStaticHeader(const QString& EngineVersion);
    // Clear, then the options, versions and password of a header that was read whole; Static.
    void ApplyStaticHeader(const TkmStaticReportHeader& Header);
    // The position in ReportDesignOrder of the band that is Start or owns it; -1 for a
    // report-level or unknown start.
    qint32 DesignPosition(const TKMComponent* Start) const;

    std::unique_ptr<TkmReportDataOptions> FDataOptions;
    std::unique_ptr<TkmReportReportOptions> FReportOptions;
    std::unique_ptr<TkmReportPageOptions> FPageOptions;
    std::array<std::unique_ptr<TKMBand>, ReportBandCount> FBands;
    std::unique_ptr<TkmParamList> FParameters;
    std::unique_ptr<TUndoRedoManager> FUndoRedoManager;
    std::unique_ptr<TKmCalculator> FCalculator;
    // Prepared texts of no object (grouping expressions, filters), and the use counter that
    // tells the entries of every cache used longest ago.
    TkmExpressionCache FExpressionCache;
    quint64 FExpressionClock = 0;
    std::unique_ptr<TKMDBStats> FDBStats;
    std::unique_ptr<QIODevice> FStream;
    // The finished page file read through a read-only view with a window in memory: drawing,
    // search and the exporters seek and read field by field, which on the file itself costs
    // system calls for each field. Made when formatting finishes, dropped before the page
    // file is written again or released.
    std::unique_ptr<TkmPageFileView> FPageView;
    QPointer<QIODevice> FExternalStream;
    std::unique_ptr<TkmPageStreamWriter> FPageWriter;
    // GetFunctionParamCount's answers by function name.
    struct TFunctionParamCountAnswer {
        int Kind = 0;   // 0 no report function, 1 a count, 2 a count and the parameters
        qint32 Count = 0;
        TFunctionParamDefs Defs;
    };
    QHash<QString, TFunctionParamCountAnswer> FFunctionParamCounts;
    std::optional<TkmPageStreamIndex> FPageIndex;
    QStringList FLastLoadingErrros;

    qint32 FUpdateCount = 0;
    bool FModified = false;
    // The undo step on top when the report was last marked unmodified (saved, loaded): undo or
    // redo back to it leaves the report unmodified again. FSavedAtEmpty: no step was on top then;
    // FSavedNoted: the report has been marked unmodified at all.
    std::weak_ptr<IkmUndoRedoCommandGroup> FSavedTop;
    bool FSavedAtEmpty = false;
    bool FSavedNoted = false;
    void NoteSavedStep();
    // Whether the undo list's top is the step the report was last marked unmodified at.
    bool AtSavedStep() const;
    // After an undo or redo: unmodified exactly at the saved step.
    void SetModifiedAfterUndoRedo();
    bool FUseUndoRedo = false;
    bool FNonVisualOnly = false;
    bool FStatic = false;
    bool FNamesNewObjects = true;
    bool FInPreview = false;
    // The preview: the page file, whether the page stream is the external stream, whether a
    // page was drawn into the preview, and the query's SQL text before the preview sorted it.
    QString FNamedPageFile;
    bool FStreamIsExternal = false;
    bool FVisible = false;
    std::optional<QString> FPreviewSavedSQL;
    bool FDestroyExternalStream = false;
    bool FRemoveFilterOnUnload = false;
    bool FDoublePass = false;
    QList<QPointer<TKMPrintable>> FDoublePassComponents;
    TDoublePassAnchors FDoublePassAnchors;
    QString FTemplateFileName;
    // The file a load reads while it runs (its messages name it).
    QString FLoadingFileName;
    QString FStoredInFile;
    QString FStaticPassword;
    QString FStaticPasswordHash;
    // -1: not counted yet.
    mutable qint32 FRecordCount = 0;
    TkmFormatState FFormatState;

    // Old-format properties.
    QString FDBUserName;
    QString FDBPassword;
    QString FDBName;
    QString FDSName;
    QString FSortOrder;
    QString FFilter;
    TKMDataSourceType FDataSourceType = dstBDE;
    // The settings that the options and a prepared report's header hold too.
    TkmReportSettings FOldSettings;
    bool FDrawBool = false;
    bool FEnableColumns = true;
    QString FGroupExpression;
    QString FSubgroupExpression1;
    QString FSubgroupExpression2;
    QString FFontName;
    qint32 FFontCharset = 1;
    QString FEngineVersion;
    QString FFormat;
    QStringList FVariables;
    qint32 FReportMajorVersion = 1;
    qint32 FReportMinorVersion = 0;
    qint32 FReportReleaseVersion = 0;
    qint32 FReportBuildVersion = 0;
};

#pragma once
// Two of the report's three option components: the report-wide options (default font,
// printer settings, document texts, saved form, engine version, grouping expressions,
// variables, report version) and the page options (orientation, paper, margins and columns in
// millimetres with their screen-pixel twins). Both are components without an owner that keep
// their report; every change through their setters is an undoable command in design mode and
// marks the report modified (see KMReport_Setters.h).
#include "KMReport_Settings.h"
#include "KMReport_Types.h"
#include "kmClasses.h"

#include <QStringList>
#include <optional>

class TkmReportReportOptions : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(QString FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(qint32 FontCharset READ FontCharset WRITE SetFontCharset)
    KM_DEFAULT(FontCharset, 1)
    Q_PROPERTY(QString DocumentTitle READ DocumentTitle WRITE SetDocumentTitle)
    Q_PROPERTY(bool EnableColumns READ EnableColumns WRITE SetEnableColumns)
    KM_DEFAULT(EnableColumns, true)
    Q_PROPERTY(bool BoolAsCheckboxes READ BoolAsCheckboxes WRITE SetBoolAsCheckboxes)
    KM_DEFAULT(BoolAsCheckboxes, false)
    Q_PROPERTY(bool PrintIfBlank READ PrintIfBlank WRITE SetPrintIfBlank)
    KM_DEFAULT(PrintIfBlank, false)
    Q_PROPERTY(bool TrimTrailingSpaces READ TrimTrailingSpaces WRITE SetTrimTrailingSpaces)
    KM_DEFAULT(TrimTrailingSpaces, true)
    Q_PROPERTY(bool SelectPrinter READ SelectPrinter WRITE SetSelectPrinter)
    KM_DEFAULT(SelectPrinter, false)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(QString PrinterName READ PrinterName WRITE SetPrinterName)
    Q_PROPERTY(qint32 PrinterCopies READ PrinterCopies WRITE SetPrinterCopies)
    KM_DEFAULT(PrinterCopies, 1)
    Q_PROPERTY(QString Author READ Author WRITE SetAuthor)
    Q_PROPERTY(QString ChangedBy READ ChangedBy WRITE SetChangedBy)
    Q_PROPERTY(QString EngineVersion READ EngineVersion WRITE SetEngineVersion)
    Q_PROPERTY(TkmReportFormat Format READ Format WRITE SetFormat)
    KM_DEFAULT(Format, rfText)
    Q_PROPERTY(QString PaperSourceName READ PaperSourceName WRITE SetPaperSourceName)
    Q_PROPERTY(TDuplexMode DuplexMode READ DuplexMode WRITE SetDuplexMode)
    KM_DEFAULT(DuplexMode, dpmNone)
    Q_PROPERTY(QString GroupingExpression1 READ GroupingExpression1 WRITE SetGroupingExpression1)
    Q_PROPERTY(QString GroupingExpression2 READ GroupingExpression2 WRITE SetGroupingExpression2)
    Q_PROPERTY(QString GroupingExpression3 READ GroupingExpression3 WRITE SetGroupingExpression3)
    Q_PROPERTY(QStringList Variables READ Variables WRITE SetVariables)
    Q_PROPERTY(QString ReportVersion READ ReportVersion WRITE SetReportVersion)
    Q_PROPERTY(qint32 ReportMajorVersion READ ReportMajorVersion WRITE SetReportMajorVersion)
    KM_DEFAULT(ReportMajorVersion, 1)
    Q_PROPERTY(qint32 ReportMinorVersion READ ReportMinorVersion WRITE SetReportMinorVersion)
    KM_DEFAULT(ReportMinorVersion, 0)
    Q_PROPERTY(qint32 ReportReleaseVersion READ ReportReleaseVersion WRITE SetReportReleaseVersion)
    KM_DEFAULT(ReportReleaseVersion, 0)
    Q_PROPERTY(qint32 ReportBuildVersion READ ReportBuildVersion WRITE SetReportBuildVersion)
    KM_DEFAULT(ReportBuildVersion, 0)
public:
    // AOwner is the report these options belong to (kept, not an owner); it may be nullptr.
    explicit TkmReportReportOptions(QObject* AOwner = nullptr);

    // From other report options, with the report locked; the engine version parts are not
    // parsed again.
    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults();
    TKMReport* Report() const { return FReport; }

    QString FontName() const { return FFontName; }
    void SetFontName(const QString& Value) { FFontName = Value; }
    qint32 FontCharset() const { return FFontCharset; }
    void SetFontCharset(qint32 Value) { FFontCharset = Value; }
    QString DocumentTitle() const { return FDocumentTitle; }
    void SetDocumentTitle(const QString& Value);
    bool EnableColumns() const { return FEnableColumns; }
    // Tells the report's OnUpdateColumnsState and marks the report modified.
    void SetEnableColumns(bool Value);
    bool BoolAsCheckboxes() const { return FBoolAsCheckboxes; }
    void SetBoolAsCheckboxes(bool Value);
    bool PrintIfBlank() const { return FPrintIfBlank; }
    void SetPrintIfBlank(bool Value);
    bool TrimTrailingSpaces() const { return FTrimTrailingSpaces; }
    void SetTrimTrailingSpaces(bool Value);
    bool SelectPrinter() const { return FSelectPrinter; }
    void SetSelectPrinter(bool Value);
    QString Description() const { return FDescription; }
    void SetDescription(const QString& Value);
    QString PrinterName() const { return FPrinterName; }
    void SetPrinterName(const QString& Value);
    qint32 PrinterCopies() const { return FPrinterCopies; }
    void SetPrinterCopies(qint32 Value);
    QString Author() const { return FAuthor; }
    void SetAuthor(const QString& Value);
    QString ChangedBy() const { return FChangedBy; }
    void SetChangedBy(const QString& Value);
    QString EngineVersion() const { return FEngineVersion; }
    // Also parses the text into the four engine version parts.
    void SetEngineVersion(const QString& Value);
    TkmReportFormat Format() const { return FFormat; }
    void SetFormat(TkmReportFormat Value);
    QString PaperSourceName() const { return FPaperSourceName; }
    void SetPaperSourceName(const QString& Value);
    TDuplexMode DuplexMode() const { return FDuplexMode; }
    void SetDuplexMode(TDuplexMode Value);
    QString GroupingExpression1() const { return FGroupingExpression1; }
    void SetGroupingExpression1(const QString& Value);
    QString GroupingExpression2() const { return FGroupingExpression2; }
    void SetGroupingExpression2(const QString& Value);
    QString GroupingExpression3() const { return FGroupingExpression3; }
    void SetGroupingExpression3(const QString& Value);
    // NAME=value lines: the declared variables and their initial values. Names are made valid
    // (upper case, A..Z and 0..9, starting with a letter, unique) on the way in.
    QStringList Variables() const { return FVariables; }
    void SetVariables(const QStringList& Value);
    // "%d.%d.%d.%d" of the four report version parts.
    QString ReportVersion() const;
    void SetReportVersion(const QString& Value);
    qint32 ReportMajorVersion() const { return FReportMajorVersion; }
    void SetReportMajorVersion(qint32 Value);
    qint32 ReportMinorVersion() const { return FReportMinorVersion; }
    void SetReportMinorVersion(qint32 Value);
    qint32 ReportReleaseVersion() const { return FReportReleaseVersion; }
    void SetReportReleaseVersion(qint32 Value);
    qint32 ReportBuildVersion() const { return FReportBuildVersion; }
    void SetReportBuildVersion(qint32 Value);

    // The parts of EngineVersion: the version of the engine that wrote the loaded report.
    qint32 ReportEngineMajorVersion() const { return FReportEngineMajorVersion; }
    qint32 ReportEngineMinorVersion() const { return FReportEngineMinorVersion; }
    qint32 ReportEngineReleaseVersion() const { return FReportEngineReleaseVersion; }
    qint32 ReportEngineBuildVersion() const { return FReportEngineBuildVersion; }

    // The variable name normalised against the current Variables.
    QString BeautifyVarName(const QString& VarName) const;
    // For every variable: "VARIABLES" and Separator when WithPrefix, then the name and ",".
    QString GetVariableNames(bool WithPrefix, QChar Separator) const;

    // The working values of the variables while a preview runs: NAME=value lines, started
    // from the declared values and dropped when the preview ends.
    void StartVariableValues();
    void FreeVariableValues();
    bool HasVariableValues() const { return FVariableValues.has_value(); }
    QStringList VariableValues() const { return FVariableValues.value_or(QStringList()); }
    // The working value of a variable (letter case and a leading "VARIABLES." ignored); empty
    // when it is not declared or no preview runs.
    QString GetVariableValue(const QString& Name) const;
    // Sets the working value of a declared variable; nothing for an undeclared name or when no
    // preview runs.
    void SetVariableValue(const QString& Name, const QString& Value);

private:
    TKMReport* FReport = nullptr;  // not owned
    std::optional<QStringList> FVariableValues;
    QString FFontName;
    qint32 FFontCharset = 1;
    bool FEnableColumns = true;
    bool FBoolAsCheckboxes = false;
    bool FPrintIfBlank = false;
    bool FTrimTrailingSpaces = true;
    bool FSelectPrinter = false;
    QString FDescription;
    QString FPrinterName;
    QString FDocumentTitle;
    QString FAuthor;
    QString FChangedBy;
    QString FEngineVersion;
    TkmReportFormat FFormat = rfText;
    QString FPaperSourceName;
    TDuplexMode FDuplexMode = dpmNone;
    QString FGroupingExpression1;
    QString FGroupingExpression2;
    QString FGroupingExpression3;
    QStringList FVariables;
    qint32 FReportEngineMajorVersion = 0;
    qint32 FReportEngineMinorVersion = 0;
    qint32 FReportEngineReleaseVersion = 0;
    qint32 FReportEngineBuildVersion = 0;
    qint32 FReportMajorVersion = 1;
    qint32 FReportMinorVersion = 0;
    qint32 FReportReleaseVersion = 0;
    qint32 FReportBuildVersion = 0;
    qint32 FPrinterCopies = 1;
};

class TkmReportPageOptions : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(bool Landscape READ Landscape WRITE SetLandscape)
    KM_DEFAULT(Landscape, false)
    Q_PROPERTY(bool ClearMargins READ ClearMargins WRITE SetClearMargins)
    KM_DEFAULT(ClearMargins, true)
    Q_PROPERTY(qint32 RecordsPerPage READ RecordsPerPage WRITE SetRecordsPerPage)
    KM_DEFAULT(RecordsPerPage, 0)
    Q_PROPERTY(QString PaperSizeName READ PaperSizeName WRITE SetPaperSizeName)
    Q_PROPERTY(qint32 ColumnCount READ ColumnCount WRITE SetColumnCount)
    KM_DEFAULT(ColumnCount, 1)
    Q_PROPERTY(float LeftMarginMM READ LeftMarginMM WRITE SetLeftMarginMM)
    KM_NODEFAULT(LeftMarginMM)
    Q_PROPERTY(float RightMarginMM READ RightMarginMM WRITE SetRightMarginMM)
    KM_NODEFAULT(RightMarginMM)
    Q_PROPERTY(float TopMarginMM READ TopMarginMM WRITE SetTopMarginMM)
    KM_NODEFAULT(TopMarginMM)
    Q_PROPERTY(float BottomMarginMM READ BottomMarginMM WRITE SetBottomMarginMM)
    KM_NODEFAULT(BottomMarginMM)
    Q_PROPERTY(float ColumnSpaceMM READ ColumnSpaceMM WRITE SetColumnSpaceMM)
public:
    // AOwner is the report these options belong to (kept, not an owner); it may be nullptr.
    explicit TkmReportPageOptions(QObject* AOwner = nullptr);

    // From other page options, with the report locked; the millimetre values go through their
    // setters, so the pixel values follow this object's scale.
    void Assign(const TKMPersistent* Source) override;
    // Resets every option and takes the screen scale and page size from the device metrics.
    void SetToDefaults();
    TKMReport* Report() const { return FReport; }

    bool Landscape() const { return FLandscape; }
    void SetLandscape(bool Value);
    bool ClearMargins() const { return FClearMargins; }
    void SetClearMargins(bool Value);
    qint32 RecordsPerPage() const { return FRecordsPerPage; }
    void SetRecordsPerPage(qint32 Value);
    QString PaperSizeName() const { return FPaperSizeName; }
    void SetPaperSizeName(const QString& Value);
    qint32 ColumnCount() const { return FColumnCount; }
    // A value below 1 is taken as 1.
    void SetColumnCount(qint32 Value);
    float LeftMarginMM() const { return FLeftMarginMM; }
    void SetLeftMarginMM(float Value);
    float RightMarginMM() const { return FRightMarginMM; }
    void SetRightMarginMM(float Value);
    float TopMarginMM() const { return FTopMarginMM; }
    void SetTopMarginMM(float Value);
    float BottomMarginMM() const { return FBottomMarginMM; }
    void SetBottomMarginMM(float Value);
    float ColumnSpaceMM() const { return FColumnSpaceMM; }
    // A negative value is taken as 0.
    void SetColumnSpaceMM(float Value);

    // The margins and the column space in screen pixels.
    qint32 TopMarginPix() const { return FTopMarginPix; }
    qint32 LeftMarginPix() const { return FLeftMarginPix; }
    qint32 BottomMarginPix() const { return FBottomMarginPix; }
    qint32 RightMarginPix() const { return FRightMarginPix; }
    qint32 ColumnSpace() const { return FColumnSpace; }
    // The pixel margins set directly (a preview computes them at its own scale).
    void SetMarginPixels(qint32 Left, qint32 Right, qint32 Top, qint32 Bottom)
    {
        FLeftMarginPix = Left;
        FRightMarginPix = Right;
        FTopMarginPix = Top;
        FBottomMarginPix = Bottom;
    }
    // Page offsets and page size in pixels, set by formatting and printing.
    qint32 osx() const { return Fosx; }
    void Setosx(qint32 Value) { Fosx = Value; }
    qint32 osy() const { return Fosy; }
    void Setosy(qint32 Value) { Fosy = Value; }
    qint32 PageW() const { return FPageW; }
    void SetPageW(qint32 Value) { FPageW = Value; }
    qint32 PageH() const { return FPageH; }
    void SetPageH(qint32 Value) { FPageH = Value; }
    // The page size in screen pixels.
    qint32 WidthPix() const { return FWidthPix; }
    void SetWidthPix(qint32 Value) { FWidthPix = Value; }
    qint32 HeightPix() const { return FHeightPix; }
    void SetHeightPix(qint32 Value) { FHeightPix = Value; }
    // Screen pixels per millimetre that the pixel twins are computed with.
    float ScreenPixInMMx() const { return FScreenPixInMMx; }
    float ScreenPixInMMy() const { return FScreenPixInMMy; }
    void SetScreenPixInMM(float X, float Y);
    // The screen pixels per inch the layout was made with (a prepared report brings its own).
    qint32 LoadedScreenPixelsPerInchX() const { return FLoadedScreenPixelsPerInchX; }
    qint32 LoadedScreenPixelsPerInchY() const { return FLoadedScreenPixelsPerInchY; }
    void SetLoadedScreenPixelsPerInch(qint32 X, qint32 Y);

    float PixelsToMMHorz(qint32 Pix) const;
    float PixelsToMMVert(qint32 Pix) const;

private:
    // The margin pattern: Field and Pix in millimetres and pixels at Scale.
    void SetMargin(float& Field, qint32& Pix, float Value, float Scale, const char* PropertyName);

    TKMReport* FReport = nullptr;  // not owned
    float FScreenPixInMMx = 0;
    float FScreenPixInMMy = 0;
    qint32 FLoadedScreenPixelsPerInchX = 0;
    qint32 FLoadedScreenPixelsPerInchY = 0;
    qint32 FWidthPix = 0;
    qint32 FHeightPix = 0;
    qint32 Fosx = 0;
    qint32 Fosy = 0;
    qint32 FPageW = 0;
    qint32 FPageH = 0;
    bool FLandscape = false;
    bool FClearMargins = true;
    qint32 FRecordsPerPage = 0;
    QString FPaperSizeName;
    qint32 FColumnCount = 1;
    float FLeftMarginMM = 0;
    float FRightMarginMM = 0;
    float FTopMarginMM = 0;
    float FBottomMarginMM = 0;
    float FColumnSpaceMM = 0;
    qint32 FTopMarginPix = 0;
    qint32 FLeftMarginPix = 0;
    qint32 FBottomMarginPix = 0;
    qint32 FRightMarginPix = 0;
    qint32 FColumnSpace = 0;
};

// The report's settings as the two option components hold them, and the way back: every
// setting goes through its setter (undoable and marking the report modified as any change).
TkmReportSettings GetReportSettings(const TkmReportReportOptions& Report, const TkmReportPageOptions& Page);
void ApplyReportSettings(const TkmReportSettings& Settings, TkmReportReportOptions& Report, TkmReportPageOptions& Page);

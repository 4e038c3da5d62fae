/*
 * Keeps a report's options in two components and routes edits to them either straight into the
 * field or through a command run on the report. A typical setter drops an unchanged value, asks
 * TakesDirectPath which route applies, then marks the report modified; strings, integers and
 * booleans go through the shared Set helpers, while enums, margins and the variable list spell the
 * pattern out here. SetToDefaults and Assign write most fields directly under a TReportUpdateLock.
 * Variables live twice: the declared lines, and a working copy that exists only between
 * StartVariableValues and FreeVariableValues. The last two functions carry a subset of both
 * components to and from a plain settings value.
 */
#include "KMReport_Options.h"

#include "KMReport.h"
#include "KMReport_Routines.h"
#include "KMReport_Setters.h"
#include "kmMiscUtils.h"
#include "kmReportCommands.h"
#include "kmRtlFloat.h"

using namespace kmReportSetters;

namespace {

} // namespace

// --- TkmReportReportOptions ------------------------------------------------------------------

TkmReportReportOptions::TkmReportReportOptions(QObject* AOwner)
    : TKMComponent(nullptr), FReport(qobject_cast<TKMReport*>(AOwner))
{
    // FReport is null when AOwner is null or is not a TKMReport, because qobject_cast then yields
    // null. Everything from here on, including the lock and the shared setter helpers, must
    // therefore cope with having no report.
    SetToDefaults();
}

// Fields are written directly, so they create no commands; the engine version is the exception.
// Working variable values that were already started are not reset here, only the declared lines
// are.
void TkmReportReportOptions::SetToDefaults()
{
    TReportUpdateLock Lock(FReport);
    FFontName = QStringLiteral("Arial");
    FFontCharset = 1;
    FDocumentTitle = QStringLiteral("kmReport");
    FEnableColumns = true;
    FBoolAsCheckboxes = false;
    FPrintIfBlank = false;
    FTrimTrailingSpaces = true;
    FSelectPrinter = false;
    FDescription.clear();
    FPrinterName.clear();
    FPrinterCopies = 1;
    FAuthor.clear();
    FChangedBy.clear();
    // This goes through the setter, unlike its neighbours, because the four engine version parts
    // are derived from the text there. Writing FEngineVersion directly would leave the parts at
    // their old numbers.
    SetEngineVersion(ReportEngineVersion);
    FFormat = rfText;
    FPaperSourceName.clear();
    FDuplexMode = dpmNone;
    FGroupingExpression1.clear();
    FGroupingExpression2.clear();
    FGroupingExpression3.clear();
    FVariables.clear();
    FReportMajorVersion = 1;
    FReportMinorVersion = 0;
    FReportReleaseVersion = 0;
    FReportBuildVersion = 0;
}

// A source that is null or of another class fails the cast and is handed to the base class.
// Otherwise the fields are copied without their setters, so this method adds no commands and does
// not itself mark the report modified; OnUpdateColumnsState is not called either, even if
// EnableColumns changes. The working variable values stay as they are. A new option has to be
// added here as well as in SetToDefaults.
void TkmReportReportOptions::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TkmReportReportOptions*>(Source);
    if (!S) {
        TKMComponent::Assign(Source);
        return;
    }
    TReportUpdateLock Lock(FReport);
    FFontName = S->FFontName;
    FFontCharset = S->FFontCharset;
    FDocumentTitle = S->FDocumentTitle;
    FEnableColumns = S->FEnableColumns;
    FBoolAsCheckboxes = S->FBoolAsCheckboxes;
    FPrintIfBlank = S->FPrintIfBlank;
    FTrimTrailingSpaces = S->FTrimTrailingSpaces;
    FSelectPrinter = S->FSelectPrinter;
    FDescription = S->FDescription;
    FPrinterName = S->FPrinterName;
    FPrinterCopies = S->FPrinterCopies;
    FAuthor = S->FAuthor;
    FChangedBy = S->FChangedBy;
    FEngineVersion = S->FEngineVersion;
    FFormat = S->FFormat;
    FPaperSourceName = S->FPaperSourceName;
    FDuplexMode = S->FDuplexMode;
    FGroupingExpression1 = S->FGroupingExpression1;
    FGroupingExpression2 = S->FGroupingExpression2;
    FGroupingExpression3 = S->FGroupingExpression3;
    FReportMajorVersion = S->FReportMajorVersion;
    FReportMinorVersion = S->FReportMinorVersion;
    FReportReleaseVersion = S->FReportReleaseVersion;
    FReportBuildVersion = S->FReportBuildVersion;
    FVariables = S->FVariables;
}

void TkmReportReportOptions::SetDocumentTitle(const QString& Value)
{
    SetString(FReport, this, FDocumentTitle, Value, QStringLiteral("DocumentTitle"));
}

// The command gets only the property name and no value. That is enough because an equal value has
// already returned, so the one possible change left is an inversion.
void TkmReportReportOptions::SetEnableColumns(bool Value)
{
    if (Value == FEnableColumns)
        return;
    if (TakesDirectPath(FReport))
        FEnableColumns = Value;
    else
        RunCommand(FReport, std::make_shared<TInvertBooleanPropertyCommand>(FReport, this, QStringLiteral("EnableColumns")),
                   this);
    // The layout changes with it, so closing must ask to save.
    MarkModified(FReport);
    // Called after either route, and not at all when the value was unchanged. FReport is tested
    // first because the options can exist without a report.
    if (FReport && FReport->OnUpdateColumnsState)
        FReport->OnUpdateColumnsState(FReport);
}

void TkmReportReportOptions::SetBoolAsCheckboxes(bool Value)
{
    SetBoolean(FReport, this, FBoolAsCheckboxes, Value, QStringLiteral("BoolAsCheckboxes"));
}

void TkmReportReportOptions::SetPrintIfBlank(bool Value)
{
    SetBoolean(FReport, this, FPrintIfBlank, Value, QStringLiteral("PrintIfBlank"));
}

void TkmReportReportOptions::SetTrimTrailingSpaces(bool Value)
{
    SetBoolean(FReport, this, FTrimTrailingSpaces, Value, QStringLiteral("TrimTrailingSpaces"));
}

void TkmReportReportOptions::SetSelectPrinter(bool Value)
{
    SetBoolean(FReport, this, FSelectPrinter, Value, QStringLiteral("SelectPrinter"));
}

void TkmReportReportOptions::SetDescription(const QString& Value)
{
    SetString(FReport, this, FDescription, Value, QStringLiteral("Description"));
}

void TkmReportReportOptions::SetPrinterName(const QString& Value)
{
    SetString(FReport, this, FPrinterName, Value, QStringLiteral("PrinterName"));
}

void TkmReportReportOptions::SetPrinterCopies(qint32 Value)
{
    SetInteger(FReport, this, FPrinterCopies, Value, QStringLiteral("PrinterCopies"));
}

void TkmReportReportOptions::SetAuthor(const QString& Value)
{
    SetString(FReport, this, FAuthor, Value, QStringLiteral("Author"));
}

void TkmReportReportOptions::SetChangedBy(const QString& Value)
{
    SetString(FReport, this, FChangedBy, Value, QStringLiteral("ChangedBy"));
}

// The parts are parsed only when SetString returns true, and from the stored field rather than
// from Value, so they describe the text that is actually held.
void TkmReportReportOptions::SetEngineVersion(const QString& Value)
{
    if (SetString(FReport, this, FEngineVersion, Value, QStringLiteral("EngineVersion")))
        ParseVersion(FEngineVersion, FReportEngineMajorVersion, FReportEngineMinorVersion,
                         FReportEngineReleaseVersion, FReportEngineBuildVersion);
}

// Written out by hand because the enum needs its own command type. The equality test comes first
// so that setting the current format neither runs a command nor marks the report modified.
// SetDuplexMode follows the same pattern.
void TkmReportReportOptions::SetFormat(TkmReportFormat Value)
{
    if (Value == FFormat)
        return;
    if (TakesDirectPath(FReport))
        FFormat = Value;
    else
        RunCommand(FReport, std::make_shared<TChangeReportFormatPropertyCommand>(FReport, this, Value), this);
    MarkModified(FReport);
}

void TkmReportReportOptions::SetPaperSourceName(const QString& Value)
{
    SetString(FReport, this, FPaperSourceName, Value, QStringLiteral("PaperSourceName"));
}

void TkmReportReportOptions::SetDuplexMode(TDuplexMode Value)
{
    if (Value == FDuplexMode)
        return;
    if (TakesDirectPath(FReport))
        FDuplexMode = Value;
    else
        RunCommand(FReport, std::make_shared<TChangeDuplexModePropertyCommand>(FReport, this, Value), this);
    MarkModified(FReport);
}

void TkmReportReportOptions::SetGroupingExpression1(const QString& Value)
{
    SetString(FReport, this, FGroupingExpression1, Value, QStringLiteral("GroupingExpression1"));
}

void TkmReportReportOptions::SetGroupingExpression2(const QString& Value)
{
    SetString(FReport, this, FGroupingExpression2, Value, QStringLiteral("GroupingExpression2"));
}

void TkmReportReportOptions::SetGroupingExpression3(const QString& Value)
{
    SetString(FReport, this, FGroupingExpression3, Value, QStringLiteral("GroupingExpression3"));
}

// Lists are compared as joined text, with Value still in its raw form. Names are normalised after
// that on the direct route, so a line such as "total=1" counts as different from a stored
// "TOTAL=1". On the other route the command receives the raw text.
void TkmReportReportOptions::SetVariables(const QStringList& Value)
{
    if (StringsToText(Value) == StringsToText(FVariables))
        return;
    if (TakesDirectPath(FReport))
        FVariables = NormalizeVariableLines(Value);
    else
        RunCommand(FReport,
                   std::make_shared<TChangeStringListPropertyCommand>(FReport, this, QStringLiteral("Variables"),
                                                                      StringsToText(Value)),
                   this);
    MarkModified(FReport);
}

QString TkmReportReportOptions::ReportVersion() const
{
    return VersionPartsText(FReportMajorVersion, FReportMinorVersion, FReportReleaseVersion, FReportBuildVersion);
}

void TkmReportReportOptions::SetReportVersion(const QString& Value)
{
    if (Value == ReportVersion())
        return;
    qint32 Major, Minor, Release, Build;
    ParseVersion(Value, Major, Minor, Release, Build);
    if (TakesDirectPath(FReport)) {
        FReportMajorVersion = Major;
        FReportMinorVersion = Minor;
        FReportReleaseVersion = Release;
        FReportBuildVersion = Build;
    } else {
        // Each part goes through its own setter here, so the edit is handled as separate integer
        // properties and not as one command for the whole version.
        SetReportMajorVersion(Major);
        SetReportMinorVersion(Minor);
        SetReportReleaseVersion(Release);
        SetReportBuildVersion(Build);
    }
    MarkModified(FReport);
}

void TkmReportReportOptions::SetReportMajorVersion(qint32 Value)
{
    SetInteger(FReport, this, FReportMajorVersion, Value, QStringLiteral("ReportMajorVersion"));
}

void TkmReportReportOptions::SetReportMinorVersion(qint32 Value)
{
    SetInteger(FReport, this, FReportMinorVersion, Value, QStringLiteral("ReportMinorVersion"));
}

void TkmReportReportOptions::SetReportReleaseVersion(qint32 Value)
{
    SetInteger(FReport, this, FReportReleaseVersion, Value, QStringLiteral("ReportReleaseVersion"));
}

void TkmReportReportOptions::SetReportBuildVersion(qint32 Value)
{
    SetInteger(FReport, this, FReportBuildVersion, Value, QStringLiteral("ReportBuildVersion"));
}

QString TkmReportReportOptions::BeautifyVarName(const QString& VarName) const
{
    return BeautifyVariableName(VarName, FVariables);
}

// Every name is followed by a comma, the last one too. Variables A and B with the prefix and '.'
// as Separator give "VARIABLES.A,VARIABLES.B,"; with no variables the result is empty.
QString TkmReportReportOptions::GetVariableNames(bool WithPrefix, QChar Separator) const
{
    QString Result;
    for (const QString& Line : FVariables) {
        if (WithPrefix)
            Result += QStringLiteral("VARIABLES") + Separator;
        Result += VariableLineName(Line) + QLatin1Char(',');
    }
    return Result;
}

// Starting again replaces earlier working values with the declared ones. The copy is independent,
// so later writes to it leave FVariables unchanged. With no variables declared the copy is an
// empty list, which still counts as started.
void TkmReportReportOptions::StartVariableValues()
{
    FVariableValues = FVariables;
}

void TkmReportReportOptions::FreeVariableValues()
{
    FVariableValues.reset();
}

// Reads the working copy, not the declarations. An empty result can mean that no values were
// started, that the name is unknown, or that the value itself is empty, so callers that need to
// tell these apart must check HasVariableValues or the names.
QString TkmReportReportOptions::GetVariableValue(const QString& Name) const
{
    if (!FVariableValues)
        return QString();
    QString N = Name;
    while (!N.isEmpty() && N.front().isSpace())
        N.remove(0, 1);
    // "VARIABLES." is ten characters long, hence the 10. Leading white space has to be gone before
    // this test, or the prefix would not be at the start.
    if (N.startsWith(QLatin1String("VARIABLES.")))
        N = N.mid(10);
    for (const QString& Line : *FVariableValues) {
        if (VariableLineName(Line).compare(N, Qt::CaseInsensitive) == 0) {
            // Splits at the first '=' only, so a value may contain the sign itself: "TOTAL=a=b"
            // gives "a=b".
            const qsizetype Eq = Line.indexOf(QLatin1Char('='));
            return Eq < 0 ? QString() : Line.mid(Eq + 1);
        }
    }
    return QString();
}

// Looks the name up in the declarations and writes to the same index of the working copy. With
// "A=1" and "B=2" declared, setting "variables.b" to "5" finds index 1 and stores "B=5" there,
// while the declaration stays "B=2".
void TkmReportReportOptions::SetVariableValue(const QString& Name, const QString& Value)
{
    if (!FVariableValues)
        return;
    QString N = Name;
    while (!N.isEmpty() && N.front().isSpace())
        N.remove(0, 1);
    // Upper-casing comes before the prefix test so that a prefix in lower case is removed too, and
    // because the search below is case-sensitive.
    N = AsciiUpperCase(N);
    if (N.startsWith(QLatin1String("VARIABLES.")))
        N = N.mid(10);
    for (qsizetype K = 0; K < FVariables.size(); ++K) {
        // The '=' is part of the searched text so that TOTAL does not match a line for TOTAL2.
        if (!FVariables[K].startsWith(N + QLatin1Char('=')))
            continue;
        // The working values run parallel to the declarations.
        while (FVariableValues->size() <= K)
            FVariableValues->append(QString());
        (*FVariableValues)[K] = N + QLatin1Char('=') + Value;
        return;
    }
}

// --- TkmReportPageOptions --------------------------------------------------------------------

TkmReportPageOptions::TkmReportPageOptions(QObject* AOwner)
    : TKMComponent(nullptr), FReport(qobject_cast<TKMReport*>(AOwner))
{
    SetToDefaults();
}

// The order matters: the margin setters at the end multiply by the screen scale, so the scale must
// be taken from the device metrics first. With the old scale, or the initial 0, the pixel margins
// would be wrong.
void TkmReportPageOptions::SetToDefaults()
{
    TReportUpdateLock Lock(FReport);
    FLandscape = false;
    FClearMargins = true;
    FRecordsPerPage = 0;
    FColumnCount = 1;
    FPaperSizeName.clear();
    const TKMDeviceMetrics& M = DeviceMetrics();
    FScreenPixInMMx = M.ScreenPixPerMMX;
    FScreenPixInMMy = M.ScreenPixPerMMY;
    FLoadedScreenPixelsPerInchX = M.ScreenPixelsPerInchX;
    FLoadedScreenPixelsPerInchY = M.ScreenPixelsPerInchY;
    FWidthPix = M.PaperWidthScreenPix;
    FHeightPix = M.PaperHeightScreenPix;
    FPageW = FWidthPix;
    FPageH = FHeightPix;
    SetLeftMarginMM(14);
    SetRightMarginMM(14);
    SetTopMarginMM(14);
    SetBottomMarginMM(14);
    SetColumnSpaceMM(0);
}

// The screen scale, the page size in pixels and the page offsets are not copied, since they belong
// to this object's own output. A null source or one of another class goes to the base class.
void TkmReportPageOptions::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TkmReportPageOptions*>(Source);
    if (!S) {
        TKMComponent::Assign(Source);
        return;
    }
    TReportUpdateLock Lock(FReport);
    FLandscape = S->FLandscape;
    FClearMargins = S->FClearMargins;
    FRecordsPerPage = S->FRecordsPerPage;
    FColumnCount = S->FColumnCount;
    SetPaperSizeName(S->FPaperSizeName);
    SetLeftMarginMM(S->FLeftMarginMM);
    SetRightMarginMM(S->FRightMarginMM);
    SetTopMarginMM(S->FTopMarginMM);
    SetBottomMarginMM(S->FBottomMarginMM);
    SetColumnSpaceMM(S->FColumnSpaceMM);
}

void TkmReportPageOptions::SetLandscape(bool Value)
{
    SetBoolean(FReport, this, FLandscape, Value, QStringLiteral("Landscape"));
}

void TkmReportPageOptions::SetClearMargins(bool Value)
{
    SetBoolean(FReport, this, FClearMargins, Value, QStringLiteral("ClearMargins"));
}

void TkmReportPageOptions::SetRecordsPerPage(qint32 Value)
{
    SetInteger(FReport, this, FRecordsPerPage, Value, QStringLiteral("RecordsPerPage"));
}

void TkmReportPageOptions::SetPaperSizeName(const QString& Value)
{
    SetString(FReport, this, FPaperSizeName, Value, QStringLiteral("PaperSizeName"));
}

void TkmReportPageOptions::SetColumnCount(qint32 Value)
{
    // The limit is applied before the helper sees the value, so setting 0 while the count is 1 is
    // passed on as 1.
    SetInteger(FReport, this, FColumnCount, std::max(Value, 1), QStringLiteral("ColumnCount"));
}

// Stores a length in millimetres together with its rounded pixel value. At 3.78 pixels per
// millimetre, 14 mm is 52.92 and becomes 53 pixels. PropertyName must match the Q_PROPERTY name,
// because the command identifies the property by it.
void TkmReportPageOptions::SetMargin(float& Field, qint32& Pix, float Value, float Scale, const char* PropertyName)
{
    const qint32 NewPix = qint32(Round(double(Value) * double(Scale)));
    // Both values must match before the call is dropped. If only the scale has changed, setting
    // the same millimetres again still gets through to refresh the pixels: 14 mm goes from 53 to
    // 56 when the scale moves from 3.78 to 4.
    if (Value == Field && NewPix == Pix)
        return;
    if (TakesDirectPath(FReport)) {
        Field = Value;
        Pix = NewPix;
    } else {
        // The command carries only the millimetre value. Field and Pix are not written in this
        // branch.
        RunCommand(FReport,
                   std::make_shared<TChangeSinglePropertyCommand>(FReport, this, QLatin1String(PropertyName), Value),
                   this);
    }
    MarkModified(FReport);
}

void TkmReportPageOptions::SetLeftMarginMM(float Value)
{
    SetMargin(FLeftMarginMM, FLeftMarginPix, Value, FScreenPixInMMx, "LeftMarginMM");
}

void TkmReportPageOptions::SetRightMarginMM(float Value)
{
    SetMargin(FRightMarginMM, FRightMarginPix, Value, FScreenPixInMMx, "RightMarginMM");
}

void TkmReportPageOptions::SetTopMarginMM(float Value)
{
    SetMargin(FTopMarginMM, FTopMarginPix, Value, FScreenPixInMMy, "TopMarginMM");
}

void TkmReportPageOptions::SetBottomMarginMM(float Value)
{
    SetMargin(FBottomMarginMM, FBottomMarginPix, Value, FScreenPixInMMy, "BottomMarginMM");
}

void TkmReportPageOptions::SetColumnSpaceMM(float Value)
{
    // Column space is horizontal, so it uses the x scale like the left and right margins.
    SetMargin(FColumnSpaceMM, FColumnSpace, std::max(Value, 0.0f), FScreenPixInMMx, "ColumnSpaceMM");
}

// Changes the scale only. Margins and column space keep their pixel values until their setters are
// called again, so set the scale before the millimetres.
void TkmReportPageOptions::SetScreenPixInMM(float X, float Y)
{
    FScreenPixInMMx = X;
    FScreenPixInMMy = Y;
}

void TkmReportPageOptions::SetLoadedScreenPixelsPerInch(qint32 X, qint32 Y)
{
    FLoadedScreenPixelsPerInchX = X;
    FLoadedScreenPixelsPerInchY = Y;
}

// A scale of 0 gives 0 instead of a division by zero. Because pixels are whole numbers, the way
// back is approximate: 53 pixels at 3.78 give about 14.02 mm, not 14.
float TkmReportPageOptions::PixelsToMMHorz(qint32 Pix) const
{
    return FScreenPixInMMx == 0 ? 0.0f : float(Pix) / FScreenPixInMMx;
}

float TkmReportPageOptions::PixelsToMMVert(qint32 Pix) const
{
    return FScreenPixInMMy == 0 ? 0.0f : float(Pix) / FScreenPixInMMy;
}

// --- The settings value --------------------------------------------------------------------------

TkmReportSettings GetReportSettings(const TkmReportReportOptions& Report, const TkmReportPageOptions& Page)
{
    // Only part of the options is carried: EnableColumns, PrinterCopies, Format, the variables and
    // the versions, among others, are left out. A setting added here needs its counterpart in
    // ApplyReportSettings.
    TkmReportSettings S;
    S.Landscape = Page.Landscape();
    S.ClearMargins = Page.ClearMargins();
    S.RecordsPerPage = Page.RecordsPerPage();
    S.ColumnCount = Page.ColumnCount();
    S.PaperSizeName = Page.PaperSizeName();
    S.LeftMarginMM = Page.LeftMarginMM();
    S.RightMarginMM = Page.RightMarginMM();
    S.TopMarginMM = Page.TopMarginMM();
    S.BottomMarginMM = Page.BottomMarginMM();
    S.ColumnSpaceMM = Page.ColumnSpaceMM();
    S.Description = Report.Description();
    S.SelectPrinter = Report.SelectPrinter();
    S.PrinterName = Report.PrinterName();
    S.DocumentTitle = Report.DocumentTitle();
    S.PrintIfBlank = Report.PrintIfBlank();
    S.Author = Report.Author();
    S.ChangedBy = Report.ChangedBy();
    S.PaperSourceName = Report.PaperSourceName();
    // The duplex mode travels as an integer and is turned back by IntToDuplexMode, so the two
    // conversions must stay in step.
    S.DuplexMode = DuplexModeToInt(Report.DuplexMode());
    return S;
}

// No update lock is taken here, unlike in Assign, and each setter decides for itself whether
// anything changed. Margins are converted at the scale Page has now. The limits in the setters
// apply too, so a ColumnCount of 0 reads back as 1.
void ApplyReportSettings(const TkmReportSettings& S, TkmReportReportOptions& Report, TkmReportPageOptions& Page)
{
    Page.SetLandscape(S.Landscape);
    Page.SetClearMargins(S.ClearMargins);
    Page.SetRecordsPerPage(S.RecordsPerPage);
    Page.SetColumnCount(S.ColumnCount);
    Page.SetPaperSizeName(S.PaperSizeName);
    Page.SetLeftMarginMM(S.LeftMarginMM);
    Page.SetRightMarginMM(S.RightMarginMM);
    Page.SetTopMarginMM(S.TopMarginMM);
    Page.SetBottomMarginMM(S.BottomMarginMM);
    Page.SetColumnSpaceMM(S.ColumnSpaceMM);
    Report.SetDescription(S.Description);
    Report.SetSelectPrinter(S.SelectPrinter);
    Report.SetPrinterName(S.PrinterName);
    Report.SetDocumentTitle(S.DocumentTitle);
    Report.SetPrintIfBlank(S.PrintIfBlank);
    Report.SetAuthor(S.Author);
    Report.SetChangedBy(S.ChangedBy);
    Report.SetPaperSourceName(S.PaperSourceName);
    Report.SetDuplexMode(IntToDuplexMode(S.DuplexMode));
}

/*
 * Builds, copies, clears and frees a report with its thirteen bands, and keeps the bookkeeping of
 * edits. Property setters go through kmReportSetters: with no report, under an update lock or with
 * undo switched off they write the field directly, otherwise they run an undo command. SetModified
 * remembers which undo step matches the saved state, so that undoing or redoing back to it clears
 * the modified flag. The remaining methods work out band geometry, pass page options to the
 * printer, evaluate conditions and hold the lists for two-pass formatting.
 */
#include "KMReport.h"

#include "KMReport_Setters.h"
#include "kmMiscUtils.h"
#include "kmReportCommands.h"
#include "kmException.h"
#include "kmRtlErrors.h"
#include "kmStreamErrors.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace {

// The constructor reads the rows by band index, so their order has to follow the band constants;
// row 8 is the page footer.
struct TBandSpec {
    const char* Name;
    bool Visible;
};

// The bands by index: component name and whether a new report shows it.
constexpr TBandSpec BandSpecs[ReportBandCount] = {
    {"PageHeaderBand", false},      {"ReportTitleBand", true},      {"ColumnHeaderBand", true},
    {"GroupHeaderBand", false},     {"DataBand", true},             {"GroupTotalsBand", false},
    {"PageTotalsBand", false},      {"TotalsBand", false},          {"PageFooterBand", true},
    {"SubGroup1HeaderBand", false}, {"SubGroup2HeaderBand", false}, {"SubGroup1TotalsBand", false},
    {"SubGroup2TotalsBand", false}};

// These bands are as wide as one column. The page header, the title and the page footer span the
// whole width between the margins.
bool IsColumnBand(TKMBandIndex Index)
{
    return (Index >= 2 && Index <= 7) || (Index >= 9 && Index <= 12);
}

// The height of the text "I" in the screen's default font, which a new band is made to hold.
int DefaultTextHeight()
{
    // Font metrics need a running GUI application; without one a fixed height is used.
    if (!qGuiApp)
        return 13;
    QFont Font(QStringLiteral("Tahoma"));
    Font.setPixelSize(11);
    const int Height = QFontMetrics(Font).height();
    return Height > 0 ? Height : 13;
}

} // namespace

bool FormattingActive = false;

// --- The setter pattern ----------------------------------------------------------------------

namespace kmReportSetters {

// A null report means the component belongs to none. It is tested first because the other two
// tests read the report.
bool TakesDirectPath(const TKMReport* Report)
{
    return !Report || Report->UpdateCount() > 0 || !Report->UseUndoRedo();
}

// Report must not be null; the setters make sure of that by asking TakesDirectPath first.
void RunCommand(TKMReport* Report, const std::shared_ptr<IkmUndoRedoCommand>& Command, QObject* Sender)
{
    Report->UndoRedoManager()->ExecCommand(Command);
    if (Report->OnChange && Report->UpdateCount() <= 0)
        Report->OnChange(Sender);
}

void MarkModified(TKMReport* Report)
{
    if (Report)
        Report->SetModified(true);
}

// Returns whether the value changed, and an equal value makes no undo step. On the undo path Field
// is not written here: the command sets the property by PropertyName, so that name has to match
// the field.
bool SetString(TKMReport* Report, TKMComponent* Self, QString& Field, const QString& Value,
               const QString& PropertyName)
{
    if (Value == Field)
        return false;
    if (TakesDirectPath(Report))
        Field = Value;
    else
        RunCommand(Report, std::make_shared<TChangeStringPropertyCommand>(Report, Self, PropertyName, Value), Self);
    // When the flag was still clear, this fires OnChange a second time after an undoable change:
    // first with the component as sender, then with the report.
    MarkModified(Report);
    return true;
}

// Follows SetString, but the command carries no value: it inverts the property. That is right
// because the test for equality has already shown that Value is the opposite of Field.
bool SetBoolean(TKMReport* Report, TKMComponent* Self, bool& Field, bool Value, const QString& PropertyName)
{
    if (Value == Field)
        return false;
    if (TakesDirectPath(Report))
        Field = Value;
    else
        RunCommand(Report, std::make_shared<TInvertBooleanPropertyCommand>(Report, Self, PropertyName), Self);
    MarkModified(Report);
    return true;
}

bool SetInteger(TKMReport* Report, TKMComponent* Self, qint32& Field, qint32 Value, const QString& PropertyName)
{
    if (Value == Field)
        return false;
    if (TakesDirectPath(Report))
        Field = Value;
    else
        RunCommand(Report, std::make_shared<TChangeIntegerPropertyCommand>(Report, Self, PropertyName, Value), Self);
    MarkModified(Report);
    return true;
}

} // namespace kmReportSetters

// Holds the report's update lock for its lifetime. Locks nest, and a null report is accepted.
TReportUpdateLock::TReportUpdateLock(TKMReport* Report) : FReport(Report)
{
    if (FReport)
        FReport->BeginUpdate();
}

TReportUpdateLock::~TReportUpdateLock()
{
    if (FReport)
        FReport->EndUpdate();
}

// Changes made during the lifetime of this object leave a clear modified flag clear. A flag that
// was already set stays set.
TReportQuietChange::TReportQuietChange(TKMReport* Report)
    : FLock(Report), FReport(Report), FWasModified(Report && Report->Modified())
{
}

// Clearing the flag also makes the current top of the undo list the saved step.
TReportQuietChange::~TReportQuietChange()
{
    // Still locked here, so putting the flag back fires no OnChange.
    if (FReport && !FWasModified)
        FReport->SetModified(false);
}

// An empty undo list has no top to point at, so that case has its own flag. The weak pointer does
// not keep a dropped group alive.
void TKMReport::NoteSavedStep()
{
    FSavedNoted = true;
    FSavedAtEmpty = FUndoRedoManager->UndoList().isEmpty();
    FSavedTop = FSavedAtEmpty ? std::weak_ptr<IkmUndoRedoCommandGroup>() : FUndoRedoManager->UndoList().last();
}

// Saved after three steps, one undo leaves step 2 on top, so the report counts as modified;
// redoing puts step 3 back and it counts as saved. If the saved group is gone, the weak pointer
// gives null and matches nothing.
bool TKMReport::AtSavedStep() const
{
    if (!FSavedNoted)
        return false;
    if (FUndoRedoManager->UndoList().isEmpty())
        return FSavedAtEmpty;
    return !FSavedAtEmpty && FSavedTop.lock() == FUndoRedoManager->UndoList().last();
}

void TKMReport::SetModifiedAfterUndoRedo()
{
    const bool Saved = AtSavedStep();
    // The lock holds back the OnChange of SetModified, because Undo and Redo fire their own
    // afterwards.
    TReportUpdateLock Lock(this);
    SetModified(!Saved);
}

// --- Construction ----------------------------------------------------------------------------

TKMReport::TKMReport(QObject* AOwner) : TKMComponent(AOwner)
{
    InitReportEngine();
    // The option components must exist before SetToDefaults, which resets them, and the bands need
    // the page options for their scale.
    FDataOptions = std::make_unique<TkmReportDataOptions>(this);
    FReportOptions = std::make_unique<TkmReportReportOptions>(this);
    FPageOptions = std::make_unique<TkmReportPageOptions>(this);
    FDataOptions->SetName(QStringLiteral("DataOptions"));
    FReportOptions->SetName(QStringLiteral("ReportOptions"));
    FPageOptions->SetName(QStringLiteral("PageOptions"));
    FParameters = std::make_unique<TkmParamList>(this);
    SetToDefaults();

    {
        // There is no undo manager yet, so the lock is what makes the band setters take the direct
        // path.
        TReportUpdateLock Lock(this);
        const int TextHeight = DefaultTextHeight();
        for (int K = 0; K < ReportBandCount; ++K) {
            auto Band = std::make_unique<TKMBand>();
            Band->FOwnReport = this;
            Band->FIndex = K;
            const float ScaleY = FPageOptions->ScreenPixInMMy();
            // Text height plus 3 pixels, converted to millimetres. With 13 pixels of text and 4
            // pixels per millimetre this is 16 / 4 = 4 mm, and 6 mm for the title band.
            float HeightMM = ScaleY > 0 ? float(TextHeight + 3) / ScaleY : 0.0f;
            if (K == biReportTitle)
                HeightMM += 2;
            Band->SetHeightMM(HeightMM);
            Band->SetVisible(BandSpecs[K].Visible);
            FBands[size_t(K)] = std::move(Band);
        }
    }
    for (int K = 0; K < ReportBandCount; ++K)
        FBands[size_t(K)]->SetName(QLatin1String(BandSpecs[K].Name));
    FBands[biPageHeader]->FOnFirstPage = false;
    FBands[biReportTitle]->FOnLastPage = false;
    FBands[biData]->FAutoStretch = true;

    FUndoRedoManager = std::make_unique<TUndoRedoManager>();
    // Undo stays off until it is switched on. The modified flag is written directly because
    // SetModified(false) would also note a saved step.
    FUseUndoRedo = false;
    FModified = false;
}

TKMReport::~TKMReport()
{
    // Listeners are told while the report is still whole.
    if (OnDestroy)
        OnDestroy(this);
    // The undo commands refer to the report's objects, so they go before them.
    FUndoRedoManager.reset();
    FCalculator.reset();
    FDBStats.reset();
    FPageWriter.reset();
    FPageIndex.reset();
    DropExternalStream();
    // Objects go before the bands and option components they read while they are freed.
    DestroyComponents();
    for (auto& Band : FBands)
        Band.reset();
    FParameters.reset();
    FDataOptions.reset();
    FReportOptions.reset();
    FPageOptions.reset();
}

// Also runs in the constructor before bands and undo manager exist, so it must not touch either.
void TKMReport::SetToDefaults()
{
    // The stream is forgotten, not freed, which is why Clear calls DropExternalStream first.
    FExternalStream = nullptr;
    FDestroyExternalStream = false;
    FPageIndex.reset();
    FLastLoadingErrros.clear();
    FDataOptions->SetToDefaults();
    FReportOptions->SetToDefaults();
    FPageOptions->SetToDefaults();
    FStaticPassword.clear();
    FStaticPasswordHash.clear();
    ResetOldFormatProperties();
}

void TKMReport::ResetOldFormatProperties()
{
    // The data properties (DBName, DSName, DBUserName, DBPassword, DataSourceType, Filter and
    // SortOrder) keep their values: loading an old file moves and resets them itself.
    FOldSettings = TkmReportSettings();
    FDrawBool = false;
    FEnableColumns = true;
    FGroupExpression.clear();
    FSubgroupExpression1.clear();
    FSubgroupExpression2.clear();
    FFontName.clear();
    FFontCharset = 1;
    FEngineVersion.clear();
    FFormat.clear();
    FVariables.clear();
    FReportMajorVersion = 1;
    FReportMinorVersion = 0;
    FReportReleaseVersion = 0;
    FReportBuildVersion = 0;
}

void TKMReport::DropExternalStream()
{
    // The stream is deleted only if the report was told to own it.
    if (FDestroyExternalStream && FExternalStream)
        delete FExternalStream.data();
    FExternalStream = nullptr;
    FPageIndex.reset();
}

// Replaces options, bands and objects with copies from another report. A source of another class,
// or the report itself, changes nothing.
void TKMReport::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TKMReport*>(Source);
    if (!S || S == this)
        return;
    TReportUpdateLock Lock(this);
    FDataOptions->Assign(S->FDataOptions.get());
    FReportOptions->Assign(S->FReportOptions.get());
    FPageOptions->Assign(S->FPageOptions.get());
    FStaticPassword = S->FStaticPassword;
    FStaticPasswordHash = S->FStaticPasswordHash;
    FTemplateFileName = S->FTemplateFileName;
    FStoredInFile = S->FStoredInFile;

    auto CopyObject = [](TKMComponent* From, TKMComponent* NewOwner) {
        TPersistentClass Class = FindClass(From->ClassName());
        TKMPersistent* Created = Class->Create ? Class->Create(NewOwner) : nullptr;
        auto* Copy = qobject_cast<TKMComponent*>(Created);
        // The created instance may exist without being a component, so it is deleted before the
        // exception is thrown.
        if (!Copy) {
            delete Created;
            throw EClassNotFound(From->ClassName());
        }
        Copy->Assign(From);
        Copy->SetName(From->Name());
    };

    // Index -1 stands for the sheet; the loop below moves LoadingBandIndex on to each band before
    // creating its objects.
    TReportLoadingScope Loading(this, -1);
    DestroyComponents();
    for (int K = 0; K < S->ComponentCount(); ++K)
        CopyObject(S->Components(K), this);
    for (int B = 0; B < ReportBandCount; ++B) {
        TKMBand* Band = FBands[size_t(B)].get();
        const TKMBand* SourceBand = S->FBands[size_t(B)].get();
        Band->Assign(SourceBand);
        Band->DestroyComponents();
        LoadingBandIndex = B;
        for (int K = 0; K < SourceBand->ComponentCount(); ++K)
            CopyObject(SourceBand->Components(K), Band);
    }
    // Set last, since the steps above may have changed the flag.
    FModified = S->FModified;
}

// Empties the report but keeps the band objects themselves. The undo history goes as well, because
// its commands refer to objects that no longer exist.
void TKMReport::Clear()
{
    DestroyComponents();
    for (auto& Band : FBands)
        Band->DestroyComponents();
    FUndoRedoManager->Clear();
    FParameters = std::make_unique<TkmParamList>(this);
    DropExternalStream();
    SetToDefaults();
    SetModified(true);
}

bool TKMReport::IsEmpty() const
{
    // One object on the sheet and one in the page footer still count as empty.
    if (ComponentCount() >= 2)
        return false;
    for (int K = 0; K < ReportBandCount; ++K) {
        const int Count = FBands[size_t(K)]->ComponentCount();
        if (K == biPageFooter ? Count > 1 : Count > 0)
            return false;
    }
    return true;
}

// --- Lock, modified flag, undo ---------------------------------------------------------------

void TKMReport::BeginUpdate()
{
    // A negative count is treated as unlocked, so the first lock gives 1.
    FUpdateCount = FUpdateCount < 0 ? 1 : FUpdateCount + 1;
}

void TKMReport::EndUpdate()
{
    // Surplus calls stop at 0. No OnChange is made up for here: what was held back under the lock
    // is not announced later.
    FUpdateCount = FUpdateCount > 0 ? FUpdateCount - 1 : 0;
}

void TKMReport::SetModified(bool Value)
{
    // This comes before the test for equality, so saving an unmodified report still notes the
    // step. During construction there is no manager yet.
    if (!Value && FUndoRedoManager)
        NoteSavedStep();
    if (Value == FModified)
        return;
    FModified = Value;
    if (FUpdateCount <= 0 && OnChange)
        OnChange(this);
}

void TKMReport::Undo()
{
    if (!CanUndo())
        throw EListError(QStringLiteral("List index out of bounds (-1)"));
    // The group is held before undoing, because afterwards the end of the undo list is a different
    // step. OnUndoRedo needs the data of the one undone.
    const std::shared_ptr<IkmUndoRedoCommandGroup> Group = FUndoRedoManager->UndoList().last();
    FUndoRedoManager->Undo(1);
    SetModifiedAfterUndoRedo();
    if (OnUndoRedo)
        OnUndoRedo(this, Group->GetData());
    if (OnChange)
        OnChange(this);
}

void TKMReport::Redo()
{
    if (!CanRedo())
        throw EListError(QStringLiteral("List index out of bounds (-1)"));
    // Here the step comes from the end of the redo list, again read before it leaves that list.
    const std::shared_ptr<IkmUndoRedoCommandGroup> Group = FUndoRedoManager->RedoList().last();
    FUndoRedoManager->Redo(1);
    SetModifiedAfterUndoRedo();
    if (OnUndoRedo)
        OnUndoRedo(this, Group->GetData());
    if (OnChange)
        OnChange(this);
}

// --- Bands and geometry ----------------------------------------------------------------------

TKMBand* TKMReport::Bands(qint32 Index) const
{
    // An index out of range, such as the -1 used for the sheet, gives null.
    if (Index < 0 || Index >= ReportBandCount)
        return nullptr;
    return FBands[size_t(Index)].get();
}

qint32 TKMReport::BandWidth(TKMBandIndex BandIndex) const
{
    const TkmReportPageOptions* P = FPageOptions.get();
    const qint32 Width = P->WidthPix() - P->RightMarginPix() - P->LeftMarginPix();
    if (!IsColumnBand(BandIndex))
        return Width;
    const qint32 Columns = std::max(P->ColumnCount(), 1);
    // With 720 pixels between the margins, 3 columns and a space of 15, each column is (720 - 30)
    // / 3 = 230 wide. The division drops any remainder.
    return (Width - (Columns - 1) * P->ColumnSpace()) / Columns;
}

QRect TKMReport::BandRect(TKMBandIndex BandIndex) const
{
    qint32 Top = FPageOptions->TopMarginPix();
    // Hidden bands above take no room. With a top margin of 40, a title of 24, a column header of
    // 16 and both page and group header hidden, the data band starts at 80.
    for (int K = 0; K < BandIndex && K < ReportBandCount; ++K)
        if (FBands[size_t(K)]->Visible())
            Top += FBands[size_t(K)]->HeightPix();
    const TKMBand* Band = Bands(BandIndex);
    return QRect(FPageOptions->LeftMarginPix(), Top, BandWidth(BandIndex), Band ? Band->HeightPix() : 0);
}

// Resizing the page is not an edit, so the modified flag is put back at the end. Labels aligned to
// their parent have the alignment set again to follow the new size.
void TKMReport::Sizing(qint32 W, qint32 H)
{
    const bool WasModified = FModified;
    FPageOptions->SetWidthPix(W);
    FPageOptions->SetHeightPix(H);
    FPageOptions->SetPageW(W);
    FPageOptions->SetPageH(H);
    auto Realign = [](TKMComponent* C) {
        auto* P = qobject_cast<TKMPrintable*>(C);
        if (P && P->inherits("TKMLabel") && P->AlignToParent())
            P->SetAlignToParent(true);
    };
    for (const auto& Band : FBands)
        for (int K = 0; K < Band->ComponentCount(); ++K)
            Realign(Band->Components(K));
    for (int K = 0; K < ComponentCount(); ++K)
        Realign(Components(K));
    SetModified(WasModified);
}

// Gives the lowest edge of the objects that go on paper, after stretching, or 0 for an unknown
// band or one without such objects.
qint32 TKMReport::MaxBottom(TKMBandIndex BandIndex, QPainter* Canvas)
{
    qint32 Result = 0;
    const TKMBand* Band = Bands(BandIndex);
    if (!Band)
        return 0;
    for (int K = 0; K < Band->ComponentCount(); ++K) {
        auto* P = qobject_cast<TKMPrintable*>(Band->Components(K));
        if (P && P->IsOnPaper())
            Result = std::max(Result, P->StretchedBottom(Canvas));
    }
    return Result;
}

void TKMReport::DrawPreviewSmallFrame(QImage& SmallImage, qint32 ZoomFactor) const
{
    // At a zoom of 96 or more the image is left as it is.
    if (ZoomFactor >= 96 || SmallImage.isNull())
        return;
    const QPalette Palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    const QColor WindowText = qGuiApp ? Palette.color(QPalette::WindowText) : QColor(Qt::black);
    const QColor ButtonFace = qGuiApp ? Palette.color(QPalette::Button) : QColor(240, 240, 240);
    const int W = SmallImage.width(), H = SmallImage.height();
    QPainter Canvas(&SmallImage);
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setPen(QPen(WindowText, 0));
    // The page outline ends 3 pixels before the right and bottom edges, leaving space for a shadow
    // two pixels wide. In an image 100 wide the outline is at x 97 and the shadow at 98 and 99.
    PolylineExcludingEnd(Canvas, {{0, 0}, {W - 3, 0}, {W - 3, H - 3}, {0, H - 3}, {0, 0}});
    PolylineExcludingEnd(Canvas, {{2, H - 1}, {W - 1, H - 1}, {W - 1, 2}});
    PolylineExcludingEnd(Canvas, {{2, H - 2}, {W - 2, H - 2}, {W - 2, 2}});
    // The shadow starts a little in from the lower left and upper right corners; these short lines
    // fill the gaps in the button colour.
    Canvas.setPen(QPen(ButtonFace, 0));
    PolylineExcludingEnd(Canvas, {{0, H - 1}, {2, H - 1}});
    PolylineExcludingEnd(Canvas, {{0, H - 2}, {2, H - 2}});
    PolylineExcludingEnd(Canvas, {{W - 1, 0}, {W - 1, 3}});
    PolylineExcludingEnd(Canvas, {{W - 2, 0}, {W - 2, 3}});
}

// --- Printer settings ----------------------------------------------------------------------

void TKMReport::ApplyPrinterSettings(qint32 aDuplexMode, const QString& aPaperSourceName)
{
    TReportPrinter& P = ReportPrinter();
    if (!P.HasPrinters())
        return;
    // A positive argument wins over the report's own option. If neither is positive, the printer
    // keeps its mode.
    const qint32 Duplex = aDuplexMode > 0 ? aDuplexMode : qint32(FReportOptions->DuplexMode());
    if (Duplex > 0 && P.SupportsDuplex())
        P.SetDuplexMode(Duplex);
    // The argument is tried first, then the report's option. An empty name, or one the printer
    // does not know, falls through to the next.
    for (const QString& Name : {aPaperSourceName, FReportOptions->PaperSourceName()}) {
        quint16 Id = 0;
        if (!Name.isEmpty() && P.FindBin(Name, Id)) {
            P.SetBin(Id);
            break;
        }
    }
}

void TKMReport::ApplyPageSettings(const QString& aPaperSizeName)
{
    TReportPrinter& P = ReportPrinter();
    if (!P.HasPrinters())
        return;
    for (const QString& Name : {aPaperSizeName, FPageOptions->PaperSizeName()}) {
        quint16 Id = 0;
        if (!Name.isEmpty() && P.FindPaper(Name, Id)) {
            P.SetPaperSize(Id);
            break;
        }
    }
}

void TKMReport::ResetPrinterSettings()
{
    if (ReportPrinter().HasPrinters())
        ReportPrinter().ResetDeviceMode();
}

// --- Conditions, errors, resources ----------------------------------------------------------

double TKMReport::ParseCondition(const QString& Condition, TKMComponent* Component)
{
    const QString Value = ExpressionValue(Condition, Component);
    // An empty result counts as 0, "true" as 1 and "false" as 0, in any letter case. Other text
    // must be a number, so "12.5" gives 12.5.
    if (Value.trimmed().isEmpty())
        return 0;
    const QString Lower = Value.toLower();
    if (Lower == QLatin1String("true"))
        return 1;
    if (Lower == QLatin1String("false"))
        return 0;
    // The calculator writes numbers with "." whatever the user's locale, so they are read
    // with exactly that syntax.
    double Result = 0;
    // RaiseError throws, so the return below is reached only with a valid number.
    if (!CalcResultToFloat(Value, Result))
        RaiseError(AddObjectNameToMessage(QString::fromLatin1(kmRtlMessages::InvalidFloat).arg(Value), Component,
                                          this));
    return Result;
}

// Does not return. For these three source kinds the dataset is deactivated before the exception
// leaves.
void TKMReport::RaiseError(const QString& Msg)
{
    const TkmReportDataSourceType Kind = FDataOptions->DataSourceType();
    if (Kind == rdstFileSystem || Kind == rdstTextFile || Kind == rdstList)
        FDataOptions->DeactivateDataset();
    throw Exception(Msg);
}

void TKMReport::FreeTempResources()
{
    // Moving into locals empties both members before the objects are destroyed. Locals go in
    // reverse order, so the calculator is freed before the statistics.
    std::unique_ptr<TKMDBStats> Stats = std::move(FDBStats);
    std::unique_ptr<TKmCalculator> Calculator = std::move(FCalculator);
}

// --- Two-pass formatting --------------------------------------------------------------------

bool TKMReport::IsDoublePassComponent(const TKMPrintable* Obj) const
{
    // An entry turns null when its object is deleted, so null entries are skipped.
    for (const QPointer<TKMPrintable>& P : FDoublePassComponents)
        if (P && P.data() == Obj)
            return true;
    return false;
}

void TKMReport::AddDoublePassComponent(TKMPrintable* Obj)
{
    if (Obj && !IsDoublePassComponent(Obj))
        FDoublePassComponents.append(Obj);
}

void TKMReport::AddDoublePassAnchor(qint64 StreamPos, TKMPrintable* Component)
{
    // Unlike the component list, anchors are not checked for duplicates, so one component can have
    // several stream positions.
    FDoublePassAnchors.append(TDoublePassAnchor{StreamPos, Component});
}

void TKMReport::ClearDoublePass()
{
    FDoublePassComponents.clear();
    FDoublePassAnchors.clear();
}

// --- Variables and versions of old report files --------------------------------------------

QString TKMReport::BeautifyVarName(const QString& VarName) const
{
    return BeautifyVariableName(VarName, FVariables);
}

void TKMReport::SetVariables(const QStringList& Value)
{
    // Value is compared as given with the stored list, which is already normalized.
    if (StringsToText(Value) == StringsToText(FVariables))
        return;
    FVariables = NormalizeVariableLines(Value);
    SetModified(true);
}

QString TKMReport::ReportVersion() const
{
    return VersionPartsText(FReportMajorVersion, FReportMinorVersion, FReportReleaseVersion, FReportBuildVersion);
}

void TKMReport::SetReportVersion(const QString& Value)
{
    // Compared in text form, so setting the current version again does not mark the report as
    // modified.
    if (Value == ReportVersion())
        return;
    ParseVersion(Value, FReportMajorVersion, FReportMinorVersion, FReportReleaseVersion, FReportBuildVersion);
    SetModified(true);
}

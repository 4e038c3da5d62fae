/*
 * Holds the state that report objects and bands share, and changes it through setters that keep
 * linked fields in step: millimetres with pixels, frame bits with border flags, palette indexes
 * with colour texts. A constructor first settles the owner, taking it from the global loading
 * context if none is given, then finds the report through that owner and fills in the defaults.
 * Each property setter either writes its fields directly or hands the report a command that
 * carries the property's name. The report must therefore be known before a setter runs, because it
 * decides the path and supplies the scale.
 */
#include "KMReport_Printable.h"

#include "KMReport.h"
#include "KMReport_Routines.h"
#include "KMReport_Setters.h"
#include "kmMiscUtils.h"
#include "kmReportCommands.h"
#include "kmRtlFloat.h"

using namespace kmReportSetters;
using kmReportColor::ColorToHtml;

bool ReportLoadingActive = false;
// Keeps its last value after a loading scope ends, so it means something only while
// ReportLoadingActive is true.
TKMReport* LoadingReport = nullptr;
qint32 LoadingBandIndex = -1;

// The initialisers save the old flag and band index before the body overwrites them. The scope has
// to stay alive for as long as objects are created without an owner.
TReportLoadingScope::TReportLoadingScope(TKMReport* Report, qint32 BandIndex)
    : FPrevActive(ReportLoadingActive), FPrevBandIndex(LoadingBandIndex)
{
    ReportLoadingActive = true;
    LoadingReport = Report;
    LoadingBandIndex = BandIndex;
}

TReportLoadingScope::~TReportLoadingScope()
{
    ReportLoadingActive = FPrevActive;
    LoadingBandIndex = FPrevBandIndex;
}

namespace {

// The major number of this engine's version, which the stored rules compare.
qint32 EngineMajorVersion()
{
    // Worked out on the first call and kept, so the stored rules do not take the version text
    // apart for every property written.
    static const qint32 Major = GetMajorVersion(ReportEngineVersion);
    return Major;
}

// The owner of a new object: the one given, or for an object that is no band and is created
// while a report is being loaded, that report or its band of the loading band index.
QObject* ResolveOwner(QObject* AOwner, bool IsBand)
{
    // A band stays without an owner even during loading; otherwise it would join the report's
    // components or another band. The flag is tested before LoadingReport is used.
    if (AOwner || IsBand || !ReportLoadingActive || !LoadingReport)
        return AOwner;
    if (LoadingBandIndex == -1)
        return LoadingReport;
    return LoadingReport->Bands(LoadingBandIndex);
}

} // namespace

bool IsReportObjectClass(TPersistentClass Class)
{
    // A class without a Create function cannot be instantiated from a template, so it is refused
    // like a null class. Bands are printable too and have to be excluded explicitly.
    return Class && Class->Create && Class->InheritsFrom(&TKMPrintable::staticMetaObject)
           && !Class->InheritsFrom(&TKMBand::staticMetaObject);
}

QString NotAReportObjectMessage(const QString& ClassName)
{
    return QStringLiteral("Class %1 is not a report object class").arg(ClassName);
}

// --- TKMPrintable ----------------------------------------------------------------------------

TKMPrintable::TKMPrintable(QObject* AOwner) : TKMPrintable(AOwner, false, &staticMetaObject) {}

TKMPrintable::TKMPrintable(QObject* AOwner, bool IsBand, const QMetaObject* Class)
    : TKMComponent(ResolveOwner(AOwner, IsBand))
{
    Init(IsBand, Class);
}

// Class is passed in because this runs inside the base constructor, where the virtual metaObject()
// would still answer for TKMPrintable and give a label or picture the wrong name.
void TKMPrintable::Init(bool IsBand, const QMetaObject* Class)
{
    // An object on the page gets the report from its owner directly; an object on a band takes the
    // one its band already knows. Without an owner the pointer stays null.
    if (auto* R = qobject_cast<TKMReport*>(Owner()))
        FOwnReport = R;
    else if (auto* P = qobject_cast<TKMPrintable*>(Owner()))
        FOwnReport = P->OwnReport();
    if (!IsBand && FOwnReport && FOwnReport->NamesNewObjects()) {
        const QString Base = QString::fromLatin1(Class->className()).mid(3);
        SetName(FOwnReport->CompNameCreate(Base));
    }
    FObjectState = osInactive;
    FIsHighlighted = false;
    // During construction a virtual call would not reach a derived class anyway. A class with
    // further properties has to set their defaults in its own constructor, as TKMBand does.
    TKMPrintable::SetToDefaults();
}

void TKMPrintable::SetToDefaults()
{
    // Fields are written directly, since the setters would issue commands and derive further
    // values. Linked fields must therefore agree here: frame 0 with four false flags, and zero
    // pixels with zero millimetres.
    FFrame = 0;
    FLeftBorderVisible = FRightBorderVisible = FTopBorderVisible = FBottomBorderVisible = false;
    FBrushColor = FBrushStyle = FPenColor = FPenMode = FPenStyle = 0;
    FPenWidth = 1;
    FOnPrint.clear();
    FOnClick.clear();
    FLeftPix = FTopPix = FHeightPix = FWidthPix = 0;
    FLeftMM = FTopMM = FHeightMM = FWidthMM = 0;
    FAlignToParent = false;
    FVisible = true;
    FHyperLink.clear();
    FHyperLinkType = 0;
    FHint.clear();
    FHighlightCondition.clear();
    FHighlightBrushColor = FHighlightBrushStyle = 0;
    FBackgroundColor.clear();
    FLineColor = QStringLiteral("#000000");
    FHighlightBackgroundColor.clear();
}

void TKMPrintable::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TKMPrintable*>(Source);
    if (!S) {
        TKMComponent::Assign(Source);
        return;
    }
    FVisible = S->FVisible;
    // Pixels are the value carried over, and the millimetres follow from this object's scale: a
    // changed width of 100 pixels at 4 pixels per millimetre becomes 25 mm, whatever the source's
    // millimetres were.
    SetLeftPix(S->FLeftPix);
    SetTopPix(S->FTopPix);
    SetWidthPix(S->FWidthPix);
    SetHeightPix(S->FHeightPix);
    // Palette indexes and colour texts are copied side by side as fields. The palette setters
    // would rebuild the text from the index and lose a colour given as text or expression.
    FBrushColor = S->FBrushColor;
    FBrushStyle = S->FBrushStyle;
    FPenColor = S->FPenColor;
    FPenMode = S->FPenMode;
    FPenStyle = S->FPenStyle;
    FPenWidth = S->FPenWidth;
    FFrame = S->FFrame;
    FLeftBorderVisible = S->FLeftBorderVisible;
    FRightBorderVisible = S->FRightBorderVisible;
    FTopBorderVisible = S->FTopBorderVisible;
    FBottomBorderVisible = S->FBottomBorderVisible;
    FOnPrint = S->FOnPrint;
    FOnClick = S->FOnClick;
    FHyperLink = S->FHyperLink;
    FHyperLinkType = S->FHyperLinkType;
    FHint = S->FHint;
    FHighlightCondition = S->FHighlightCondition;
    FHighlightBrushColor = S->FHighlightBrushColor;
    FHighlightBrushStyle = S->FHighlightBrushStyle;
    FBackgroundColor = S->FBackgroundColor;
    FLineColor = S->FLineColor;
    FHighlightBackgroundColor = S->FHighlightBackgroundColor;
    // Comes after the position, so that an aligned source puts the object at the left edge
    // whatever left value was copied before.
    SetAlignToParent(S->FAlignToParent);
}

float TKMPrintable::ScaleX() const
{
    return FOwnReport ? FOwnReport->PageOptions()->ScreenPixInMMx() : DeviceMetrics().ScreenPixPerMMX;
}

float TKMPrintable::ScaleY() const
{
    return FOwnReport ? FOwnReport->PageOptions()->ScreenPixInMMy() : DeviceMetrics().ScreenPixPerMMY;
}

bool TKMPrintable::IsFrameStored() const
{
    // The rules look at the engine's version, not the template's. A version 3 engine would write
    // both the frame bits and the colour texts; from 4 on the frame bits are left out.
    return EngineMajorVersion() < 4;
}

bool TKMPrintable::IsPaletteColorStored() const
{
    return EngineMajorVersion() < 3;
}

bool TKMPrintable::IsColorTextStored() const
{
    return EngineMajorVersion() >= 3;
}

// Tests whether the object's rectangle overlaps the page area. Cases that cannot be decided from
// the stored position count as on paper.
bool TKMPrintable::IsOnPaper()
{
    if (!FVisible)
        return false;
    // A print script that names LEFT or WIDTH may move or widen the object at output time, so its
    // stored position proves nothing. This is a plain text search, so a mention anywhere in the
    // script is enough.
    if (FOnPrint.contains(QLatin1String("LEFT")) || FOnPrint.contains(QLatin1String("WIDTH")))
        return true;
    if (!FOwnReport)
        return true;
    const TkmReportPageOptions* P = FOwnReport->PageOptions();
    // C switches the margins on or off in the limits below: with 0 the whole page counts as
    // printable, with 1 only the part inside the margins.
    const int C = P->ClearMargins() ? 1 : 0;
    const int PL = P->LeftMarginPix() * C, PT = P->TopMarginPix() * C;
    const int PR = P->WidthPix() - P->RightMarginPix() * C, PB = P->HeightPix() - P->BottomMarginPix() * C;
    int L = FLeftPix, T = FTopPix;
    // Positions on a band are counted from the margins, so they are shifted to page coordinates
    // before the comparison. The shift applies whether or not the margins are cleared.
    if (qobject_cast<TKMBand*>(Owner())) {
        L += P->LeftMarginPix();
        T += P->TopMarginPix();
    }
    const int R = L + FWidthPix, B = T + FHeightPix;
    // The comparison is strict, so touching is not overlapping. With a page 800 wide and cleared
    // margins of 40, the limits are 40 and 760: an object on the page from 750 to 800 passes, one
    // starting at 760 does not. An object of zero width or height never passes.
    return std::max(L, PL) < std::min(R, PR) && std::max(T, PT) < std::min(B, PB);
}

QRect TKMPrintable::GetForegroundRect()
{
    // Reads the frame bits, not the four border flags, so both must agree. For 100 x 50 pixels,
    // pen width 2 and frame 5 (left 1 and top 4), the result starts at (2, 2) and measures 98 x
    // 48.
    int L = 0, T = 0, R = FWidthPix, B = FHeightPix;
    if (FFrame & 1)
        L += FPenWidth;
    if (FFrame & 2)
        R -= FPenWidth;
    if (FFrame & 4)
        T += FPenWidth;
    if (FFrame & 8)
        B -= FPenWidth;
    return QRect(L, T, R - L, B - T);
}

qint32 TKMPrintable::StretchedBottom(QPainter* Canvas)
{
    Q_UNUSED(Canvas);
    return -1;
}

bool TKMPrintable::GetSearchText(QString& Text) const
{
    Q_UNUSED(Text);
    return false;
}

void TKMPrintable::SetZOrder(qint32 Position)
{
    TKMComponent* O = Owner();
    if (!O)
        return;
    const int Index = ComponentIndex();
    // The upper bound cannot fall below 0, because the object itself is in its owner's list. A
    // position of 99 among 5 components becomes 4.
    const int Target = std::clamp(Position, 0, O->ComponentCount() - 1);
    if (Target != Index)
        SetComponentIndex(Target);
    MarkModified(FOwnReport);
}

void TKMPrintable::ChangeName(const QString& NewName)
{
    if (NewName == Name())
        return;
    if (TakesDirectPath(FOwnReport))
        SetName(NewName);
    else
        RunCommand(FOwnReport, std::make_shared<TChangeNamePropertyCommand>(FOwnReport, this, NewName), this);
    MarkModified(FOwnReport);
}

// --- Setters ---------------------------------------------------------------------------------

void TKMPrintable::SetFrame(quint16 Value)
{
    if (Value == FFrame)
        return;
    if (TakesDirectPath(FOwnReport)) {
        FFrame = Value;
        // Bits 1, 2, 4 and 8 stand for left, right, top and bottom. The flags are refreshed here
        // because older templates bring only the bits.
        SplitFrameFlags(Value, FLeftBorderVisible, FRightBorderVisible, FTopBorderVisible, FBottomBorderVisible);
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TChangeIntegerPropertyCommand>(FOwnReport, this, QStringLiteral("Frame"), Value),
                   this);
    }
    MarkModified(FOwnReport);
}

// Shared by the four border setters; Bit has to be the frame bit that belongs to Field.
void TKMPrintable::SetBorderFlag(bool& Field, bool Value, quint16 Bit, const char* PropertyName)
{
    // Also protects the command below, which carries no value and only inverts: without this test,
    // setting true on a border already visible would hide it.
    if (Value == Field)
        return;
    if (TakesDirectPath(FOwnReport)) {
        Field = Value;
        // Changes one bit and leaves the others: frame 5 with the bottom border added becomes 13,
        // and taking the left border away then gives 12.
        FFrame = Value ? quint16(FFrame | Bit) : quint16(FFrame & ~Bit);
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TInvertBooleanPropertyCommand>(FOwnReport, this, QLatin1String(PropertyName)),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMPrintable::SetLeftBorderVisible(bool Value)
{
    SetBorderFlag(FLeftBorderVisible, Value, 1, "LeftBorderVisible");
}

void TKMPrintable::SetRightBorderVisible(bool Value)
{
    SetBorderFlag(FRightBorderVisible, Value, 2, "RightBorderVisible");
}

void TKMPrintable::SetTopBorderVisible(bool Value)
{
    SetBorderFlag(FTopBorderVisible, Value, 4, "TopBorderVisible");
}

void TKMPrintable::SetBottomBorderVisible(bool Value)
{
    SetBorderFlag(FBottomBorderVisible, Value, 8, "BottomBorderVisible");
}

void TKMPrintable::SetBrushColor(qint32 Value)
{
    if (Value == FBrushColor)
        return;
    if (TakesDirectPath(FOwnReport)) {
        FBrushColor = Value;
        // The palette index is translated into a colour text at once, so an old template ends up
        // with both. Index 0 clears the text; index 1 takes palette entry 0. The way back does not
        // exist: SetBackgroundColor leaves the index alone.
        FBackgroundColor = Value != 0 ? ColorToHtml(ColorIndexToColor(Value - 1)) : QString();
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TChangeIntegerPropertyCommand>(FOwnReport, this, QStringLiteral("BrushColor"), Value),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMPrintable::SetHighlightBrushColor(qint32 Value)
{
    if (Value == FHighlightBrushColor)
        return;
    if (TakesDirectPath(FOwnReport)) {
        FHighlightBrushColor = Value;
        FHighlightBackgroundColor = Value != 0 ? ColorToHtml(ColorIndexToColor(Value - 1)) : QString();
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TChangeIntegerPropertyCommand>(FOwnReport, this,
                                                                   QStringLiteral("HighlightBrushColor"), Value),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMPrintable::SetPenColor(qint32 Value)
{
    if (Value == FPenColor)
        return;
    if (TakesDirectPath(FOwnReport)) {
        FPenColor = Value;
        // Unlike the brush there is no shift by one, since a line has no "no colour" value: index
        // 0 is palette entry 0 itself.
        FLineColor = ColorToHtml(ColorIndexToColor(Value));
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TChangeIntegerPropertyCommand>(FOwnReport, this, QStringLiteral("PenColor"), Value),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMPrintable::SetBrushStyle(qint32 Value)
{
    // The field goes in by reference, and the text is the property name that a command uses to
    // reach it. Renaming a property means changing its text here too.
    SetInteger(FOwnReport, this, FBrushStyle, Value, QStringLiteral("BrushStyle"));
}

void TKMPrintable::SetHighlightBrushStyle(qint32 Value)
{
    SetInteger(FOwnReport, this, FHighlightBrushStyle, Value, QStringLiteral("HighlightBrushStyle"));
}

void TKMPrintable::SetPenMode(qint32 Value)
{
    SetInteger(FOwnReport, this, FPenMode, Value, QStringLiteral("PenMode"));
}

void TKMPrintable::SetPenStyle(qint32 Value)
{
    SetInteger(FOwnReport, this, FPenStyle, Value, QStringLiteral("PenStyle"));
}

void TKMPrintable::SetPenWidth(qint32 Value)
{
    SetInteger(FOwnReport, this, FPenWidth, Value, QStringLiteral("PenWidth"));
}

void TKMPrintable::SetHyperLinkType(qint32 Value)
{
    // Corrected before SetInteger sees it, so a command never carries a value out of range; a 5 is
    // handled just like a 0.
    if (Value < 0 || Value > 2 || qobject_cast<TKMBand*>(this))
        Value = 0;
    SetInteger(FOwnReport, this, FHyperLinkType, Value, QStringLiteral("HyperLinkType"));
}

void TKMPrintable::SetOnPrint(const QString& Value)
{
    SetString(FOwnReport, this, FOnPrint, Value, QStringLiteral("OnPrint"));
}

void TKMPrintable::SetOnClick(const QString& Value)
{
    SetString(FOwnReport, this, FOnClick, Value, QStringLiteral("OnClick"));
}

void TKMPrintable::SetHint(const QString& Value)
{
    SetString(FOwnReport, this, FHint, Value, QStringLiteral("Hint"));
}

void TKMPrintable::SetHighlightCondition(const QString& Value)
{
    SetString(FOwnReport, this, FHighlightCondition, Value, QStringLiteral("HighlightCondition"));
}

void TKMPrintable::SetHyperLink(const QString& Value)
{
    SetString(FOwnReport, this, FHyperLink, Value, QStringLiteral("Hyperlink"));
}

void TKMPrintable::SetBackgroundColor(const QString& Value)
{
    // Normalised first, so what is compared, stored or put into a command is the normalised form
    // and not the caller's spelling.
    SetString(FOwnReport, this, FBackgroundColor, NormalizeColorText(Value), QStringLiteral("BackgroundColor"));
}

void TKMPrintable::SetHighlightBackgroundColor(const QString& Value)
{
    SetString(FOwnReport, this, FHighlightBackgroundColor, NormalizeColorText(Value),
              QStringLiteral("HighlightBackgroundColor"));
}

void TKMPrintable::SetLineColor(const QString& Value)
{
    QString Text = NormalizeColorText(Value);
    // An empty text means no background for the brush colours, but a line needs a colour, so it
    // falls back to the same black as the default.
    if (Text.isEmpty())
        Text = QStringLiteral("#000000");
    SetString(FOwnReport, this, FLineColor, Text, QStringLiteral("LineColor"));
}

void TKMPrintable::SetVisible(bool Value)
{
    SetBoolean(FOwnReport, this, FVisible, Value, QStringLiteral("Visible"));
}

void TKMPrintable::SetAlignToParent(bool Value)
{
    // No equality test: setting it again places the object again.
    if (TakesDirectPath(FOwnReport)) {
        FAlignToParent = Value;
        // Both left fields are written directly, because the horizontal position setters call this
        // method themselves. Setting false only clears the flag; the earlier left position does
        // not come back.
        if (Value) {
            FLeftPix = 0;
            FLeftMM = 0;
        }
    } else if (Value != FAlignToParent) {
        RunCommand(FOwnReport,
                   std::make_shared<TInvertBooleanPropertyCommand>(FOwnReport, this, QStringLiteral("AlignToParent")),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMPrintable::SetPositionMM(float& Field, qint32& Pix, float Value, float Scale, const char* PropertyName,
                                 bool Horizontal)
{
    // At 3.78 pixels per millimetre, 10 mm gives 37.8 and so 38 pixels.
    const qint32 NewPix = qint32(Round(double(Value) * double(Scale)));
    // Both values have to match before the call is skipped. After a change of scale the
    // millimetres may be equal while the pixels are out of date, and the same value must then
    // still get through.
    if (Value == Field && NewPix == Pix)
        return;
    if (TakesDirectPath(FOwnReport)) {
        Field = Value;
        Pix = NewPix;
        // An aligned object is placed again after any horizontal change. In this class, setting
        // LeftMM to 12 on it therefore ends at 0.
        if (Horizontal && FAlignToParent)
            SetAlignToParent(true);
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TChangeSinglePropertyCommand>(FOwnReport, this, QLatin1String(PropertyName), Value),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMPrintable::SetPositionPix(qint32& Pix, float& Field, qint32 Value, float Scale, const char* PropertyName,
                                  bool Horizontal)
{
    // Only pixels are compared, which protects the finer stored value: 10.1 mm at scale 4 shows as
    // 40 pixels, and setting 40 again keeps 10.1 instead of turning it into 10.
    if (Value == Pix)
        return;
    if (TakesDirectPath(FOwnReport)) {
        Pix = Value;
        // A scale of 0 would make the division meaningless, so the millimetres become 0 while the
        // pixels keep the value given.
        Field = Scale != 0 ? float(Value) / Scale : 0.0f;
        if (Horizontal && FAlignToParent)
            SetAlignToParent(true);
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TChangeIntegerPropertyCommand>(FOwnReport, this, QLatin1String(PropertyName), Value),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMPrintable::SetLeftMM(float Value)
{
    SetPositionMM(FLeftMM, FLeftPix, Value, ScaleX(), "LeftMM", true);
}

void TKMPrintable::SetTopMM(float Value)
{
    SetPositionMM(FTopMM, FTopPix, Value, ScaleY(), "TopMM", false);
}

void TKMPrintable::SetWidthMM(float Value)
{
    // Sizes are cut off at 0 before anything is compared or stored, whereas left and top may be
    // negative.
    SetPositionMM(FWidthMM, FWidthPix, std::max(Value, 0.0f), ScaleX(), "WidthMM", true);
}

void TKMPrintable::SetHeightMM(float Value)
{
    SetPositionMM(FHeightMM, FHeightPix, std::max(Value, 0.0f), ScaleY(), "HeightMM", false);
}

void TKMPrintable::SetLeftPix(qint32 Value)
{
    SetPositionPix(FLeftPix, FLeftMM, Value, ScaleX(), "LeftPix", true);
}

void TKMPrintable::SetTopPix(qint32 Value)
{
    SetPositionPix(FTopPix, FTopMM, Value, ScaleY(), "TopPix", false);
}

void TKMPrintable::SetWidthPix(qint32 Value)
{
    SetPositionPix(FWidthPix, FWidthMM, Value < 1 ? 0 : Value, ScaleX(), "WidthPix", true);
}

void TKMPrintable::SetHeightPix(qint32 Value)
{
    SetPositionPix(FHeightPix, FHeightMM, Value < 1 ? 0 : Value, ScaleY(), "HeightPix", false);
}

// --- TKMBand ---------------------------------------------------------------------------------

TKMBand::TKMBand(QObject* AOwner) : TKMPrintable(AOwner, true, &staticMetaObject)
{
    // The base constructor has already set the common defaults; this call repeats them and adds
    // the band flags, which did not exist yet at that point.
    TKMBand::SetToDefaults();
}

void TKMBand::SetToDefaults()
{
    TKMPrintable::SetToDefaults();
    FOnFirstPage = true;
    FOnLastPage = true;
    FForceNewPage = false;
    FAutoStretch = false;
    FAdjustBottoms = false;
}

void TKMBand::Assign(const TKMPersistent* Source)
{
    TKMPrintable::Assign(Source);
    // A source that is printable but no band gives only the common properties, and the five flags
    // here keep their values.
    if (const auto* B = qobject_cast<const TKMBand*>(Source)) {
        FOnFirstPage = B->FOnFirstPage;
        FOnLastPage = B->FOnLastPage;
        FForceNewPage = B->FForceNewPage;
        FAutoStretch = B->FAutoStretch;
        FAdjustBottoms = B->FAdjustBottoms;
    }
}

// Proc is not called although the band does own objects. Code that has to visit them must go
// through the band's component list instead.
void TKMBand::GetChildren(const std::function<void(TKMComponent*)>& Proc, TKMComponent* Root)
{
    Q_UNUSED(Proc);
    Q_UNUSED(Root);
}

void TKMBand::SetOnFirstPage(bool Value)
{
    // Like the four setters below, this changes a flag and nothing else: no band or object is
    // moved or resized here.
    SetBoolean(FOwnReport, this, FOnFirstPage, Value, QStringLiteral("OnFirstPage"));
}

void TKMBand::SetOnLastPage(bool Value)
{
    SetBoolean(FOwnReport, this, FOnLastPage, Value, QStringLiteral("OnLastPage"));
}

void TKMBand::SetForceNewPage(bool Value)
{
    SetBoolean(FOwnReport, this, FForceNewPage, Value, QStringLiteral("ForceNewPage"));
}

void TKMBand::SetAutoStretch(bool Value)
{
    SetBoolean(FOwnReport, this, FAutoStretch, Value, QStringLiteral("AutoStretch"));
}

void TKMBand::SetAdjustBottoms(bool Value)
{
    SetBoolean(FOwnReport, this, FAdjustBottoms, Value, QStringLiteral("AdjustBottoms"));
}

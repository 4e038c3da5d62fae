#pragma once
// The base class of every report object, and the band.
//
// TKMPrintable carries what all report objects share: position and size in millimetres (stored)
// and in screen pixels (public twins computed with the report's screen scale), the frame, pen
// and brush, the colour texts ("#RRGGBB", empty, or "=" and an expression) and the palette
// colours of old report files, the highlight condition and look, a hyperlink, a hint, the print
// and click scripts, visibility and alignment to the parent. Every setter follows the pattern
// of KMReport_Setters.h. The published properties are the object's part of the report template,
// so their names, order, defaults and stored rules are a file format.
//
// A report object is owned by its band, or by the report when it lies on the page outside any
// band; the order of its owner's components is its z-order. Bands have no owner: the report
// keeps its 13 bands and frees them.
#include "KMReport_Types.h"
#include "kmCalculator.h"
#include "kmClasses.h"

#include <QRect>
#include <QString>
#include <array>
#include <functional>

class QImage;
class QPainter;

// The engine-wide loading context: while ReportLoadingActive is true, a report object created
// without an owner joins LoadingReport (LoadingBandIndex -1) or that report's band of index
// LoadingBandIndex. Loading is not re-entrant.
extern bool ReportLoadingActive;
extern TKMReport* LoadingReport;
extern qint32 LoadingBandIndex;

// Sets the loading context for its lifetime and puts the previous flag and band index back,
// also when reading fails.
class TReportLoadingScope {
public:
    TReportLoadingScope(TKMReport* Report, qint32 BandIndex);
    ~TReportLoadingScope();
    TReportLoadingScope(const TReportLoadingScope&) = delete;
    TReportLoadingScope& operator=(const TReportLoadingScope&) = delete;

private:
    bool FPrevActive;
    qint32 FPrevBandIndex;
};

// Whether objects of a registered class can be placed in a report: printable classes other
// than the band.
bool IsReportObjectClass(TPersistentClass Class);
// The loading error for a class that is registered but is no report object class.
QString NotAReportObjectMessage(const QString& ClassName);

// Texts that one object (or the report) had evaluated, each with its prepared form, so that
// formatting takes an object's expressions apart once rather than for every record. An entry
// holds while its text is the text asked for (and, for a text naming report variables, while
// the variables' names are the same); TKMReport::ExpressionValue fills and checks it.
struct TkmExpressionCache {
    struct TEntry {
        QString Text;
        bool UsesVariables = false;
        QString VariableNames;
        TKmPrepared Prepared;
        quint64 LastUse = 0;
    };
    static constexpr size_t Size = 4;
    std::array<TEntry, Size> Entries;
};

class TKMPrintable : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(quint16 Frame READ Frame WRITE SetFrame)
    KM_DEFAULT(Frame, 0)
    KM_STORED(Frame, IsFrameStored)
    Q_PROPERTY(bool LeftBorderVisible READ LeftBorderVisible WRITE SetLeftBorderVisible)
    KM_DEFAULT(LeftBorderVisible, false)
    Q_PROPERTY(bool RightBorderVisible READ RightBorderVisible WRITE SetRightBorderVisible)
    KM_DEFAULT(RightBorderVisible, false)
    Q_PROPERTY(bool TopBorderVisible READ TopBorderVisible WRITE SetTopBorderVisible)
    KM_DEFAULT(TopBorderVisible, false)
    Q_PROPERTY(bool BottomBorderVisible READ BottomBorderVisible WRITE SetBottomBorderVisible)
    KM_DEFAULT(BottomBorderVisible, false)
    Q_PROPERTY(qint32 BrushColor READ BrushColor WRITE SetBrushColor)
    KM_DEFAULT(BrushColor, 0)
    KM_STORED(BrushColor, IsPaletteColorStored)
    Q_PROPERTY(qint32 BrushStyle READ BrushStyle WRITE SetBrushStyle)
    KM_DEFAULT(BrushStyle, 0)
    Q_PROPERTY(qint32 PenColor READ PenColor WRITE SetPenColor)
    KM_DEFAULT(PenColor, 0)
    KM_STORED(PenColor, IsPaletteColorStored)
    Q_PROPERTY(qint32 PenMode READ PenMode WRITE SetPenMode)
    KM_DEFAULT(PenMode, 0)
    Q_PROPERTY(qint32 PenStyle READ PenStyle WRITE SetPenStyle)
    KM_DEFAULT(PenStyle, 0)
    Q_PROPERTY(qint32 PenWidth READ PenWidth WRITE SetPenWidth)
    KM_DEFAULT(PenWidth, 1)
    Q_PROPERTY(QString OnPrint READ OnPrint WRITE SetOnPrint)
    Q_PROPERTY(QString OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(float LeftMM READ LeftMM WRITE SetLeftMM)
    Q_PROPERTY(float TopMM READ TopMM WRITE SetTopMM)
    Q_PROPERTY(float HeightMM READ HeightMM WRITE SetHeightMM)
    Q_PROPERTY(float WidthMM READ WidthMM WRITE SetWidthMM)
    Q_PROPERTY(bool AlignToParent READ AlignToParent WRITE SetAlignToParent)
    KM_DEFAULT(AlignToParent, false)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    KM_DEFAULT(Visible, true)
    Q_PROPERTY(QString HyperLink READ HyperLink WRITE SetHyperLink)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(QString HighlightCondition READ HighlightCondition WRITE SetHighlightCondition)
    Q_PROPERTY(qint32 HighlightBrushColor READ HighlightBrushColor WRITE SetHighlightBrushColor)
    KM_DEFAULT(HighlightBrushColor, 0)
    KM_STORED(HighlightBrushColor, IsPaletteColorStored)
    Q_PROPERTY(qint32 HighlightBrushStyle READ HighlightBrushStyle WRITE SetHighlightBrushStyle)
    KM_DEFAULT(HighlightBrushStyle, 0)
    Q_PROPERTY(qint32 HyperLinkType READ HyperLinkType WRITE SetHyperLinkType)
    KM_DEFAULT(HyperLinkType, 0)
    Q_PROPERTY(QString LineColor READ LineColor WRITE SetLineColor)
    KM_STORED(LineColor, IsColorTextStored)
    Q_PROPERTY(QString BackgroundColor READ BackgroundColor WRITE SetBackgroundColor)
    KM_STORED(BackgroundColor, IsColorTextStored)
    Q_PROPERTY(QString HighlightBackgroundColor READ HighlightBackgroundColor WRITE SetHighlightBackgroundColor)
    KM_STORED(HighlightBackgroundColor, IsColorTextStored)
    // Public, never stored: the position and size in screen pixels. Undoable commands reach
    // them by name like the published properties.
    Q_PROPERTY(qint32 LeftPix READ LeftPix WRITE SetLeftPix STORED false)
    Q_PROPERTY(qint32 TopPix READ TopPix WRITE SetTopPix STORED false)
    Q_PROPERTY(qint32 HeightPix READ HeightPix WRITE SetHeightPix STORED false)
    Q_PROPERTY(qint32 WidthPix READ WidthPix WRITE SetWidthPix STORED false)
public:
    // AOwner: a band or the report; without one, the loading context decides (see above). The
    // object is named after its class without the first three characters and the first free
    // number in the report ("TKMLabel" gives Label1, Label2, ...).
    explicit TKMPrintable(QObject* AOwner = nullptr);

    // From another printable: the common properties (the pixel values through their setters,
    // so the millimetres follow this report's scale); Name, OnDraw and the state are not copied.
    // Raises EAssignError for any other source.
    void Assign(const TKMPersistent* Source) override;
    // Every property to its default, without undo steps or a modified mark.
    virtual void SetToDefaults();
    // Whether the object can appear on the printable page of its report.
    virtual bool IsOnPaper();
    // The area inside the frame, relative to the object: (0, 0, WidthPix, HeightPix) less the
    // pen width on each framed side.
    virtual QRect GetForegroundRect();
    // The bitmap of the object, drawn in osLiteDrawing (the state stays so): with IncludeBk the
    // whole object (background, frame, content) in WidthPix x HeightPix, otherwise only its
    // content in the size of GetForegroundRect. The bitmap is made anew, transparent, in the
    // premultiplied ARGB format. Nothing without a bitmap.
    virtual void GetBitmap(bool IncludeBk, QImage* Bmp);
    // Before each output: the highlight state, the host's OnDraw and the print script, which
    // may move or resize OutRect (page pixels) and hide the object through AVisible. The
    // condition and the script run only while pages are formatted (FormattingActive) and not
    // in design mode.
    virtual void Prepare(QRect& OutRect, bool& AVisible);
    // The class's own content inside OutRect (the area inside the frame); nothing here.
    virtual void DrawForeGround(QPainter* Canvas, QRect& OutRect);
    // The whole output in the current ObjectState: Prepare, then the visibility byte of the
    // page record (written in osWriting, read in osReading and osDrawing), then, when visible,
    // the common part with background and frame (DrawFrameAndBackground) and DrawForeGround.
    // Canvas may be nullptr in the states that only write or read.
    virtual void Draw(QPainter* Canvas, QRect& OutRect, bool& AVisible);
    // Runs the print script: statements "TARGET := expression;" for the targets LEFT, TOP,
    // WIDTH, HEIGHT, VISIBLE and VARIABLES.<name>; the first other target ends the script.
    // LEFT, TOP, WIDTH, HEIGHT, VISIBLE and VARIABLES.<name> in the expression stand for the
    // rectangle's values and the variables' current values.
    void OnPrintEvent(QRect& OutRect, bool& AVisible);

    // For page record readers: the values of the common part of a record, taken without undo
    // steps or a modified mark (Rect gives the pixel position and size, the millimetres follow).
    void TakeRecordValues(const QRect& Rect, qint32 Frame, qint32 PenStyle, qint32 PenWidth, qint32 HyperLinkType,
                          const QString& HyperLink, const QString& BackgroundColor, const QString& LineColor);
    // The pixel position and size (and their millimetre twins) set directly.
    void StoreBounds(const QRect& Rect);

    // The bottom (in pixels relative to the band) that the object grows to for its value when
    // drawn on Canvas; -1 for objects that do not grow. Text and picture objects override it.
    virtual qint32 StretchedBottom(QPainter* Canvas);
    // The text the object prints, which the report's text search looks at; false for objects
    // that print no text of their own. Text objects override it.
    virtual bool GetSearchText(QString& Text) const;

    TKMReport* OwnReport() const { return FOwnReport; }
    TKMObjectState ObjectState() const { return FObjectState; }
    void SetObjectState(TKMObjectState Value) { FObjectState = Value; }
    bool IsHighlighted() const { return FIsHighlighted; }
    void SetIsHighlighted(bool Value) { FIsHighlighted = Value; }
    // (LeftPix, TopPix) with the size WidthPix x HeightPix.
    QRect ClientRect() const { return QRect(FLeftPix, FTopPix, FWidthPix, FHeightPix); }

    // Moves the object in its owner's component order (clamped to the list); no undo step.
    void SetZOrder(qint32 Position);
    // Renames the object, undoably in design mode.
    void ChangeName(const QString& NewName);

    // Event of the host program, called before the object is output; never stored.
    std::function<void(TKMPrintable* Sender)> OnDraw;

    quint16 Frame() const { return FFrame; }
    void SetFrame(quint16 Value);
    bool LeftBorderVisible() const { return FLeftBorderVisible; }
    void SetLeftBorderVisible(bool Value);
    bool RightBorderVisible() const { return FRightBorderVisible; }
    void SetRightBorderVisible(bool Value);
    bool TopBorderVisible() const { return FTopBorderVisible; }
    void SetTopBorderVisible(bool Value);
    bool BottomBorderVisible() const { return FBottomBorderVisible; }
    void SetBottomBorderVisible(bool Value);
    qint32 BrushColor() const { return FBrushColor; }
    // Old palette colour: 0 no background, n the palette entry n - 1.
    virtual void SetBrushColor(qint32 Value);
    qint32 BrushStyle() const { return FBrushStyle; }
    void SetBrushStyle(qint32 Value);
    qint32 PenColor() const { return FPenColor; }
    void SetPenColor(qint32 Value);
    qint32 PenMode() const { return FPenMode; }
    void SetPenMode(qint32 Value);
    qint32 PenStyle() const { return FPenStyle; }
    void SetPenStyle(qint32 Value);
    qint32 PenWidth() const { return FPenWidth; }
    void SetPenWidth(qint32 Value);
    QString OnPrint() const { return FOnPrint; }
    void SetOnPrint(const QString& Value);
    QString OnClick() const { return FOnClick; }
    void SetOnClick(const QString& Value);
    float LeftMM() const { return FLeftMM; }
    void SetLeftMM(float Value);
    float TopMM() const { return FTopMM; }
    void SetTopMM(float Value);
    float HeightMM() const { return FHeightMM; }
    void SetHeightMM(float Value);
    float WidthMM() const { return FWidthMM; }
    void SetWidthMM(float Value);
    bool AlignToParent() const { return FAlignToParent; }
    // Setting true places the object at the parent's left edge; setting it again re-applies
    // the placement.
    virtual void SetAlignToParent(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    QString HyperLink() const { return FHyperLink; }
    void SetHyperLink(const QString& Value);
    QString Hint() const { return FHint; }
    void SetHint(const QString& Value);
    QString HighlightCondition() const { return FHighlightCondition; }
    void SetHighlightCondition(const QString& Value);
    qint32 HighlightBrushColor() const { return FHighlightBrushColor; }
    void SetHighlightBrushColor(qint32 Value);
    qint32 HighlightBrushStyle() const { return FHighlightBrushStyle; }
    void SetHighlightBrushStyle(qint32 Value);
    qint32 HyperLinkType() const { return FHyperLinkType; }
    // Values outside 0..2, and every value on a band, are taken as 0.
    void SetHyperLinkType(qint32 Value);
    QString LineColor() const { return FLineColor; }
    void SetLineColor(const QString& Value);
    QString BackgroundColor() const { return FBackgroundColor; }
    virtual void SetBackgroundColor(const QString& Value);
    QString HighlightBackgroundColor() const { return FHighlightBackgroundColor; }
    void SetHighlightBackgroundColor(const QString& Value);

    qint32 LeftPix() const { return FLeftPix; }
    void SetLeftPix(qint32 Value);
    qint32 TopPix() const { return FTopPix; }
    void SetTopPix(qint32 Value);
    qint32 HeightPix() const { return FHeightPix; }
    void SetHeightPix(qint32 Value);
    qint32 WidthPix() const { return FWidthPix; }
    void SetWidthPix(qint32 Value);

    // Stored rules: this engine writes the border flags and colour texts, and only reads the
    // frame bits and palette colours of older templates.
    Q_INVOKABLE bool IsFrameStored() const;
    Q_INVOKABLE bool IsPaletteColorStored() const;
    Q_INVOKABLE bool IsColorTextStored() const;

protected:
    // For bands (IsBand true), which the loading context and the naming leave alone. Class is
    // the meta-object of the class being constructed, whose name the new object is named by.
    TKMPrintable(QObject* AOwner, bool IsBand, const QMetaObject* Class);
    // The screen pixels per millimetre of the report's page options (the device metrics for an
    // object without a report).
    float ScaleX() const;
    float ScaleY() const;
    // Direct assignment of the alignment field, for classes that place themselves differently.
    void StoreAlignToParent(bool Value) { FAlignToParent = Value; }
    void StoreLeft(qint32 Pix, float MM) { FLeftPix = Pix; FLeftMM = MM; }

    TKMReport* FOwnReport = nullptr;  // not owned

private:
    friend class TKMReport;
    void Init(bool IsBand, const QMetaObject* Class);
    // The position setters: Field and Pix in millimetres and pixels at Scale.
    void SetPositionMM(float& Field, qint32& Pix, float Value, float Scale, const char* PropertyName,
                       bool Horizontal);
    void SetPositionPix(qint32& Pix, float& Field, qint32 Value, float Scale, const char* PropertyName,
                        bool Horizontal);
    void SetBorderFlag(bool& Field, bool Value, quint16 Bit, const char* PropertyName);

    TkmExpressionCache FExpressionCache;
    TKMObjectState FObjectState = osInactive;
    bool FIsHighlighted = false;
    bool FVisible = true;
    bool FAlignToParent = false;
    quint16 FFrame = 0;
    bool FLeftBorderVisible = false;
    bool FRightBorderVisible = false;
    bool FTopBorderVisible = false;
    bool FBottomBorderVisible = false;
    qint32 FBrushColor = 0;
    qint32 FBrushStyle = 0;
    qint32 FPenColor = 0;
    qint32 FPenMode = 0;
    qint32 FPenStyle = 0;
    qint32 FPenWidth = 1;
    QString FOnPrint;
    QString FOnClick;
    qint32 FHyperLinkType = 0;
    QString FHyperLink;
    QString FHint;
    QString FHighlightCondition;
    qint32 FHighlightBrushColor = 0;
    qint32 FHighlightBrushStyle = 0;
    float FLeftMM = 0;
    float FTopMM = 0;
    float FHeightMM = 0;
    float FWidthMM = 0;
    qint32 FLeftPix = 0;
    qint32 FTopPix = 0;
    qint32 FHeightPix = 0;
    qint32 FWidthPix = 0;
    QString FBackgroundColor;
    QString FHighlightBackgroundColor;
    QString FLineColor;
};

// One of the 13 horizontal sections of a report page, owning the objects placed on it. In a
// template a band's objects follow its own block instead of being nested in it, so a band
// writes no nested objects.
class TKMBand : public TKMPrintable {
    Q_OBJECT
    Q_PROPERTY(bool OnFirstPage READ OnFirstPage WRITE SetOnFirstPage)
    KM_DEFAULT(OnFirstPage, true)
    Q_PROPERTY(bool OnLastPage READ OnLastPage WRITE SetOnLastPage)
    KM_DEFAULT(OnLastPage, true)
    Q_PROPERTY(bool ForceNewPage READ ForceNewPage WRITE SetForceNewPage)
    KM_DEFAULT(ForceNewPage, false)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    KM_DEFAULT(AutoStretch, false)
    Q_PROPERTY(bool AdjustBottoms READ AdjustBottoms WRITE SetAdjustBottoms)
    KM_DEFAULT(AdjustBottoms, false)
public:
    explicit TKMBand(QObject* AOwner = nullptr);

    // The printable properties, and the five band flags from another band.
    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults() override;
    void GetChildren(const std::function<void(TKMComponent*)>& Proc, TKMComponent* Root) override;

    // 0..12, set by the report that created the band.
    qint32 BandIndex() const { return FIndex; }

    bool OnFirstPage() const { return FOnFirstPage; }
    void SetOnFirstPage(bool Value);
    bool OnLastPage() const { return FOnLastPage; }
    void SetOnLastPage(bool Value);
    bool ForceNewPage() const { return FForceNewPage; }
    void SetForceNewPage(bool Value);
    bool AutoStretch() const { return FAutoStretch; }
    void SetAutoStretch(bool Value);
    bool AdjustBottoms() const { return FAdjustBottoms; }
    void SetAdjustBottoms(bool Value);

private:
    friend class TKMReport;
    qint32 FIndex = 0;
    bool FAutoStretch = false;
    bool FOnFirstPage = true;
    bool FOnLastPage = true;
    bool FForceNewPage = false;
    bool FAdjustBottoms = false;
};

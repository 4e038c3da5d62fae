// The text objects: construction, defaults, copies, setters and the values they print.
#include "KMReport_TextObjects.h"

#include "KMReport.h"
#include "KMReport_Files.h"
#include "KMReport_Routines.h"
#include "KMReport_Setters.h"
#include "kmException.h"
#include "kmFileUtils.h"
#include "kmMiscUtils.h"
#include "kmPascalParser.h"
#include "kmReportCommands.h"
#include "kmRtlCodecs.h"
#include "kmRtlDateFormat.h"
#include "kmRtlFloat.h"

#include <QFileInfo>

using namespace kmReportSetters;
using kmReportColor::ColorToHtml;

namespace {

// Trailing blanks and control characters removed.
QString TrimRight(const QString& S)
{
    // A text of blanks alone gives an empty string. A no-break space lies above the blank in
    // Unicode and is kept.
    qsizetype N = S.size();
    while (N > 0 && S[N - 1] <= u' ')
        --N;
    return S.left(N);
}

// The field types whose values TKMDBText::GetValue formats with a number mask, whole numbers
// included.
bool IsMaskedNumberType(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

// The field types whose masks are read as date masks.
bool IsDateFieldType(TFieldType T)
{
    return T == ftDate || T == ftTime || T == ftDateTime || T == ftTimeStamp || T == ftOraTimeStamp;
}

// The types that get two decimals when no mask is set. Narrower than IsMaskedNumberType: integers
// and the BCD types print as the data layer wrote them.
bool IsFloatFieldType(TFieldType T)
{
    return T == ftFloat || T == ftCurrency || T == ftExtended || T == ftSingle;
}

// The settings of the data layer's text forms: "." as decimal separator, dates as yyyy-MM-dd
// and times as hh:mm:ss.
const TFormatSettings& FieldTextSettings()
{
    // Built on the first call and shared from then on, so callers get a reference that stays
    // valid.
    static const TFormatSettings Settings = [] {
        TFormatSettings S = TFormatSettings::Invariant();
        S.DateSeparator = QLatin1Char('-');
        S.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
        S.TimeSeparator = QLatin1Char(':');
        S.DecimalSeparator = QLatin1Char('.');
        return S;
    }();
    return Settings;
}

// A field's text as a date and time: the data layer's form, else (file listings) the user's.
// Raises the conversion error of the user's form when neither reads.
TDateTime FieldTextToDateTime(const QString& Text)
{
    TDateTime Value = 0;
    // The fixed form is tried first, so a text such as 2024-03-05 reads the same under every user
    // locale.
    if (TryStrToDateTime(Text, Value, FieldTextSettings()))
        return Value;
    return StrToDateTime(Text, UserFormatSettings());
}

// A mask that begins with {uk-ua}, in upper or lower case, goes to the Ukrainian formatter with
// the prefix still on it; other masks follow the user's settings.
QString FormatDateByMask(const QString& Mask, TDateTime Value)
{
    if (Mask.startsWith(QLatin1String("{uk-ua}"), Qt::CaseInsensitive))
        return FormatDateTimeUkrainian(Mask, Value);
    return FormatDateTime(Mask, Value, UserFormatSettings());
}

} // namespace

// --- TKMLabel --------------------------------------------------------------------------------

TKMLabel::TKMLabel(QObject* AOwner) : TKMPrintable(AOwner, false, &staticMetaObject)
{
    InitLabel();
}

// For derived classes, which hand in their own meta object.
TKMLabel::TKMLabel(QObject* AOwner, const QMetaObject* Class) : TKMPrintable(AOwner, false, Class)
{
    InitLabel();
}

void TKMLabel::InitLabel()
{
    // The qualified call runs just this class's defaults. The derived part does not exist yet, so
    // a derived constructor has to set its own fields.
    TKMLabel::SetToDefaults();
}

// Fields are set directly and not through the setters, which keeps commands out of construction.
void TKMLabel::SetToDefaults()
{
    TKMPrintable::SetToDefaults();
    FText.clear();
    FAutoSize = FAutoStretch = FWordWrap = FHideZeros = false;
    FTextAngle = 0;
    // A label without a report gets an empty font name and charset 1.
    const TkmReportReportOptions* Options = FOwnReport ? FOwnReport->ReportOptions() : nullptr;
    FFontName = Options ? Options->FontName() : QString();
    FHighlightFontName = FFontName;
    FFontCharset = Options ? Options->FontCharset() : 1;
    // A colour is held as a palette index and as a text, and both need a default. DrawForeGround
    // paints with the text and turns to the index just for older reports whose text is empty.
    FFontColor = 0;
    FFontStyle = 0;
    FFontSize = 8;
    FAlign = 0;
    FVertAlign = 0;
    FTextIndent = 2;
    FHighlightFontColor = 9;
    FHighlightFontStyle = 0;
    FHighlightFontSize = 8;
    FForegroundColor = QStringLiteral("#000000");
    FHighlightForegroundColor = QStringLiteral("#FF0000");
    // These flags repeat the bits of the two style fields and must be 0 together with them.
    FFontBold = FFontItalic = FFontUnderline = FFontStrikeOut = false;
    FHighlightFontBold = FHighlightFontItalic = FHighlightFontUnderline = FHighlightFontStrikeOut = false;
}

void TKMLabel::Assign(const TKMPersistent* Source)
{
    TKMPrintable::Assign(Source);
    const auto* S = qobject_cast<const TKMLabel*>(Source);
    // A source of another class shares just the base properties, which have been copied by now.
    if (!S)
        return;
    FText = S->FText;
    FAutoStretch = S->FAutoStretch;
    FWordWrap = S->FWordWrap;
    FHideZeros = S->FHideZeros;
    FTextAngle = S->FTextAngle;
    FFontName = S->FFontName;
    FFontCharset = S->FFontCharset;
    FFontColor = S->FFontColor;
    FFontStyle = S->FFontStyle;
    FFontSize = S->FFontSize;
    FAlign = S->FAlign;
    FVertAlign = S->FVertAlign;
    FTextIndent = S->FTextIndent;
    SetAutoSize(S->FAutoSize);
    // Must come after FAlign is copied, because placing the label against its parent reads the
    // alignment.
    SetAlignToParent(S->AlignToParent());
    FHighlightFontName = S->FHighlightFontName;
    FHighlightFontColor = S->FHighlightFontColor;
    FHighlightFontStyle = S->FHighlightFontStyle;
    FHighlightFontSize = S->FHighlightFontSize;
    // The colour texts are copied as they are and not derived from the indexes, since a text may
    // have been set on its own.
    FForegroundColor = S->FForegroundColor;
    FHighlightForegroundColor = S->FHighlightForegroundColor;
    FFontBold = S->FFontBold;
    FFontItalic = S->FFontItalic;
    FFontUnderline = S->FFontUnderline;
    FFontStrikeOut = S->FFontStrikeOut;
    FHighlightFontBold = S->FHighlightFontBold;
    FHighlightFontItalic = S->FHighlightFontItalic;
    FHighlightFontUnderline = S->FHighlightFontUnderline;
    FHighlightFontStrikeOut = S->FHighlightFontStrikeOut;
}

bool TKMLabel::IsFontStyleStored() const
{
    return GetMajorVersion(ReportEngineVersion) < 4;
}

// A search sees the text as typed, not the value that GetValue yields.
bool TKMLabel::GetSearchText(QString& T) const
{
    T = FText;
    return true;
}

QString TKMLabel::GetValue()
{
    QString Result = FText;
    // Trailing blanks matter where the size follows the text; a label of fixed size keeps them.
    if (FOwnReport && FOwnReport->ReportOptions()->TrimTrailingSpaces() && (FAutoSize || FAutoStretch))
        Result = TrimRight(Result);
    // Matches the exact text "0" after any trimming; "0.00" stays. TKMDBText compares by number
    // instead.
    if (FHideZeros && Result == QLatin1String("0"))
        Result.clear();
    return Result;
}

// On the direct path this stores the flag and, when it is set, works out the left position from
// the alignment. Callers use that to place the label again after a change of width or alignment.
// On the command path a command is run just for a changed value.
void TKMLabel::SetAlignToParent(bool Value)
{
    // No equality test: setting it again places the label again.
    if (TakesDirectPath(FOwnReport)) {
        StoreAlignToParent(Value);
        if (Value) {
            qint32 Left = 0;
            if (FOwnReport) {
                const TkmReportPageOptions* P = FOwnReport->PageOptions();
                // On a band the room is the page width less both side margins; elsewhere it is the
                // whole page width.
                const bool OnBand = qobject_cast<TKMBand*>(Owner()) != nullptr;
                const qint32 Width = OnBand ? P->WidthPix() - P->LeftMarginPix() - P->RightMarginPix() : P->WidthPix();
                // With a room of 720 and a label 100 wide, right alignment gives left 620 and
                // centring 310. Left alignment keeps 0.
                if (FAlign == 1)
                    Left = Width - WidthPix();
                else if (FAlign == 2)
                    Left = Width / 2 - WidthPix() / 2;
            }
            // The position is stored in pixels and also free of the scale: 620 pixels at scale 2
            // is 310. A scale of 0 would divide by zero, so 0 is stored then.
            const float Scale = ScaleX();
            StoreLeft(Left, Scale != 0 ? float(Left) / Scale : 0.0f);
        }
    } else if (Value != AlignToParent()) {
        // An inverting command is enough, as the value is known to differ here.
        RunCommand(FOwnReport,
                   std::make_shared<TInvertBooleanPropertyCommand>(FOwnReport, this, QStringLiteral("AlignToParent")),
                   this);
    }
    // Reached on every path, so the report is marked even when the flag had this value before.
    MarkModified(FOwnReport);
}

// --- Setters ---------------------------------------------------------------------------------

void TKMLabel::SetText(const QString& Value)
{
    SetString(FOwnReport, this, FText, Value, QStringLiteral("Text"));
}

void TKMLabel::SetFontName(const QString& Value)
{
    SetString(FOwnReport, this, FFontName, Value, QStringLiteral("FontName"));
}

void TKMLabel::SetHighlightFontName(const QString& Value)
{
    SetString(FOwnReport, this, FHighlightFontName, Value, QStringLiteral("HighlightFontName"));
}

void TKMLabel::SetAutoSize(bool Value)
{
    SetBoolean(FOwnReport, this, FAutoSize, Value, QStringLiteral("AutoSize"));
}

void TKMLabel::SetAutoStretch(bool Value)
{
    SetBoolean(FOwnReport, this, FAutoStretch, Value, QStringLiteral("AutoStretch"));
}

void TKMLabel::SetWordWrap(bool Value)
{
    SetBoolean(FOwnReport, this, FWordWrap, Value, QStringLiteral("WordWrap"));
}

void TKMLabel::SetHideZeros(bool Value)
{
    SetBoolean(FOwnReport, this, FHideZeros, Value, QStringLiteral("HideZeros"));
}

void TKMLabel::SetTextAngle(qint32 Value)
{
    SetInteger(FOwnReport, this, FTextAngle, Value, QStringLiteral("TextAngle"));
}

void TKMLabel::SetFontCharset(qint32 Value)
{
    SetInteger(FOwnReport, this, FFontCharset, Value, QStringLiteral("FontCharset"));
}

void TKMLabel::SetFontSize(qint32 Value)
{
    SetInteger(FOwnReport, this, FFontSize, Value, QStringLiteral("FontSize"));
}

void TKMLabel::SetHighlightFontSize(qint32 Value)
{
    SetInteger(FOwnReport, this, FHighlightFontSize, Value, QStringLiteral("HighlightFontSize"));
}

void TKMLabel::SetVertAlign(qint32 Value)
{
    SetInteger(FOwnReport, this, FVertAlign, Value, QStringLiteral("VertAlign"));
}

void TKMLabel::SetTextIndent(qint32 Value)
{
    SetInteger(FOwnReport, this, FTextIndent, Value, QStringLiteral("TextIndent"));
}

// Does not go through SetInteger, because a label aligned to its parent has to move when its
// alignment changes.
void TKMLabel::SetAlign(qint32 Value)
{
    if (Value == FAlign)
        return;
    if (TakesDirectPath(FOwnReport)) {
        FAlign = Value;
        // Passing true again is what recomputes the left position; the flag itself does not
        // change.
        if (AlignToParent())
            SetAlignToParent(true);
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TChangeIntegerPropertyCommand>(FOwnReport, this, QStringLiteral("Align"), Value),
                   this);
    }
    MarkModified(FOwnReport);
}

// The text is normalized before it is handed on, so the field is compared and stored in one form.
// The palette index in FFontColor is not touched.
void TKMLabel::SetForegroundColor(const QString& Value)
{
    SetString(FOwnReport, this, FForegroundColor, NormalizeColorText(Value), QStringLiteral("ForegroundColor"));
}

void TKMLabel::SetHighlightForegroundColor(const QString& Value)
{
    SetString(FOwnReport, this, FHighlightForegroundColor, NormalizeColorText(Value),
              QStringLiteral("HighlightForegroundColor"));
}

// Shared by the normal and the highlight colour: the caller passes the index field and the colour
// text that belong together. On the command path neither is changed here; the command carries the
// new value and the property name, so that name must match the property.
void TKMLabel::SetPaletteFontColor(qint32& Field, QString& ColorText, qint32 Value, const char* PropertyName)
{
    // An unchanged index ends here, so a colour text set separately is kept.
    if (Value == Field)
        return;
    if (TakesDirectPath(FOwnReport)) {
        Field = Value;
        // Painting uses the text, so without this line the new index would not show.
        ColorText = ColorToHtml(ColorIndexToColor(Value));
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TChangeIntegerPropertyCommand>(FOwnReport, this, QLatin1String(PropertyName), Value),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMLabel::SetFontColor(qint32 Value)
{
    SetPaletteFontColor(FFontColor, FForegroundColor, Value, "FontColor");
}

void TKMLabel::SetHighlightFontColor(qint32 Value)
{
    SetPaletteFontColor(FHighlightFontColor, FHighlightForegroundColor, Value, "HighlightFontColor");
}

// Shared by the normal and the highlight style. Splits the packed value into its four flags; note
// that strikeout comes before underline in the parameters, as in the bits. A value of 5 sets bold
// and strikeout and clears the other two.
void TKMLabel::SetStyleBits(qint32& Field, qint32 Value, bool& Bold, bool& Italic, bool& StrikeOut, bool& Underline,
                            const char* PropertyName)
{
    if (Value == Field)
        return;
    if (TakesDirectPath(FOwnReport)) {
        Field = Value;
        Bold = Value & 1;
        Italic = Value & 2;
        StrikeOut = Value & 4;
        Underline = Value & 8;
    } else {
        RunCommand(FOwnReport,
                   std::make_shared<TChangeIntegerPropertyCommand>(FOwnReport, this, QLatin1String(PropertyName), Value),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMLabel::SetFontStyle(qint32 Value)
{
    SetStyleBits(FFontStyle, Value, FFontBold, FFontItalic, FFontStrikeOut, FFontUnderline, "FontStyle");
}

void TKMLabel::SetHighlightFontStyle(qint32 Value)
{
    SetStyleBits(FHighlightFontStyle, Value, FHighlightFontBold, FHighlightFontItalic, FHighlightFontStrikeOut,
                 FHighlightFontUnderline, "HighlightFontStyle");
}

// The opposite direction to SetStyleBits: one flag changes and its bit in the packed style
// follows. Turning italic off (bit 2) takes style 3 to 1; turning underline on (bit 8) takes 1 to
// 9.
void TKMLabel::SetFontFlag(bool& Field, bool Value, qint32& Style, qint32 Bit, const char* PropertyName)
{
    if (Value == Field)
        return;
    if (TakesDirectPath(FOwnReport)) {
        Field = Value;
        // Other bits of the style are kept.
        Style = Value ? (Style | Bit) : (Style & ~Bit);
    } else {
        // Inverting gives the wanted value, because an equal one has returned above.
        RunCommand(FOwnReport,
                   std::make_shared<TInvertBooleanPropertyCommand>(FOwnReport, this, QLatin1String(PropertyName)),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMLabel::SetFontBold(bool Value)
{
    // The bit given here and in the setters below must agree with the split in SetStyleBits, or
    // flags and packed style drift apart.
    SetFontFlag(FFontBold, Value, FFontStyle, 1, "FontBold");
}

void TKMLabel::SetFontItalic(bool Value)
{
    SetFontFlag(FFontItalic, Value, FFontStyle, 2, "FontItalic");
}

void TKMLabel::SetFontStrikeOut(bool Value)
{
    SetFontFlag(FFontStrikeOut, Value, FFontStyle, 4, "FontStrikeOut");
}

void TKMLabel::SetFontUnderline(bool Value)
{
    SetFontFlag(FFontUnderline, Value, FFontStyle, 8, "FontUnderline");
}

void TKMLabel::SetHighlightFontBold(bool Value)
{
    // The highlight setters use the same bits on their own style field.
    SetFontFlag(FHighlightFontBold, Value, FHighlightFontStyle, 1, "HighlightFontBold");
}

void TKMLabel::SetHighlightFontItalic(bool Value)
{
    SetFontFlag(FHighlightFontItalic, Value, FHighlightFontStyle, 2, "HighlightFontItalic");
}

void TKMLabel::SetHighlightFontStrikeOut(bool Value)
{
    SetFontFlag(FHighlightFontStrikeOut, Value, FHighlightFontStyle, 4, "HighlightFontStrikeOut");
}

void TKMLabel::SetHighlightFontUnderline(bool Value)
{
    SetFontFlag(FHighlightFontUnderline, Value, FHighlightFontStyle, 8, "HighlightFontUnderline");
}

// --- TKMDBText -------------------------------------------------------------------------------

TKMDBText::TKMDBText(QObject* AOwner) : TKMLabel(AOwner, &staticMetaObject)
{
    // The base constructor has set just the label's defaults, so the mask gets its start value
    // here.
    TKMDBText::SetToDefaults();
}

void TKMDBText::SetToDefaults()
{
    TKMLabel::SetToDefaults();
    FMask.clear();
}

void TKMDBText::Assign(const TKMPersistent* Source)
{
    TKMLabel::Assign(Source);
    if (const auto* S = qobject_cast<const TKMDBText*>(Source))
        FMask = S->FMask;
}

void TKMDBText::SetMask(const QString& Value)
{
    SetString(FOwnReport, this, FMask, Value, QStringLiteral("Mask"));
}

TFieldType TKMDBText::DataType() const
{
    // The text of the object is the name of the field; without a report there is no dataset to ask
    // and the type is unknown.
    return FOwnReport ? FOwnReport->DataOptions()->DatasetFieldDataType(Text()) : ftUnknown;
}

// Reads the field's text and tells through DrawnBoolean whether it is to be drawn as a check box.
// Needs a report: both callers test for one first.
QString TKMDBText::FieldText(bool& DrawnBoolean) const
{
    QString Value;
    try {
        Value = FOwnReport->DataOptions()->DatasetFieldStringVal(Text());
    } catch (const std::exception&) {
        // A field that cannot be read prints the object's own text, so the page shows which name
        // failed.
        Value = Text();
    }
    const TFieldType Type = DataType();
    // A Boolean field counts as drawn just when its text is True or False in any letter case;
    // other texts are printed as they are.
    DrawnBoolean = FOwnReport->DrawBool() && Type == ftBoolean &&
                   (Value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                    Value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0);
    return Value;
}

// Reads the field, trims it, hides zeros and then formats it by mask or type. The order matters: a
// hidden zero must be cleared before a mask could turn it into visible digits.
QString TKMDBText::GetValue()
{
    if (!FOwnReport)
        return Text();
    bool DrawnBoolean = false;
    QString Value = FieldText(DrawnBoolean);
    const TFieldType Type = DataType();
    if (FOwnReport->ReportOptions()->TrimTrailingSpaces() && (AutoSize() || AutoStretch()) && !DrawnBoolean)
        Value = TrimRight(Value);
    // Zero in the fixed number syntax ("." whatever the locale): 0, 0.00, -0.
    double Number = 0;
    if (HideZeros() && TryStrToFloat(Value, Number, TFormatSettings::Invariant()) && Number == 0)
        Value.clear();
    // Also ends the path for hidden zeros; an empty text holds no number or date to convert.
    if (Value.isEmpty())
        return Value;

    // The data layer writes numbers with "." and dates in ISO form whatever the user's locale,
    // so values are read back in that form; what is shown follows the user's settings.
    if (!FMask.isEmpty()) {
        if (IsMaskedNumberType(Type))
            return FormatFloat(FMask, StrToFloat(Value, FieldTextSettings()), UserFormatSettings());
        if (IsDateFieldType(Type))
            return FormatDateByMask(FMask, FieldTextToDateTime(Value));
        // For the remaining types, such as strings, a mask has no effect.
        return Value;
    }
    if (IsFloatFieldType(Type)) {
        // The text has to read as a number in the fixed form; if it does not, question marks take
        // its place in print.
        if (!TryStrToFloat(Value, Number, FieldTextSettings()))
            return QStringLiteral("???");
        // Whole numbers keep the text of the data layer, others get two decimals: 12.5 becomes
        // 12.50 with the user's separator, 0.001 becomes 0.00, and 12 stays 12.
        if (Frac(Number) != 0)
            return FloatToStrF(Number, ffFixed, 15, 2, UserFormatSettings());
    }
    return Value;
}

// --- TKMFileText -----------------------------------------------------------------------------

TKMFileText::TKMFileText(QObject* AOwner) : TKMLabel(AOwner, &staticMetaObject) {}

// The text names a file whose contents are printed. A leading "=" makes the rest an expression
// that yields the name; without a report it is taken literally.
QString TKMFileText::GetValue()
{
    QString Name = Text().trimmed();
    if (Name.startsWith(QLatin1Char('=')) && FOwnReport)
        Name = FOwnReport->ExpressionValue(Name.mid(1), this);
    // Tested after the expression, which may also yield an empty name.
    if (Name.isEmpty())
        return QString();
    // Found as the report finds its files: under the template's folder, never the current one.
    if (FOwnReport)
        Name = FOwnReport->TemplatePath(Name);

    QByteArray Data;
    QString Warning;
    if (!ReadReportObjectFile(Name, Data, Warning)) {
        // The object prints nothing; the reason goes to the report's list once.
        if (FOwnReport) {
            const QString Message = AddObjectNameToMessage(Warning, this, FOwnReport);
            // The value can be asked for many times, so a message already in the list is not added
            // again.
            if (!FOwnReport->LastLoadingErrros().contains(Message))
                FOwnReport->LastLoadingErrros().append(Message);
        }
        return QString();
    }
    // The file arrives as raw bytes and is turned into text just here.
    return ReadTextFromBytes(Data);
}

// --- TKMExpression ---------------------------------------------------------------------------

TKMExpression::TKMExpression(QObject* AOwner) : TKMLabel(AOwner, &staticMetaObject)
{
    // The label's defaults are in place already; these are the fields this class adds.
    FMask.clear();
    FCalcType = 0;
}

void TKMExpression::SetToDefaults()
{
    TKMLabel::SetToDefaults();
    FMask.clear();
    FCalcType = 0;
}

void TKMExpression::Assign(const TKMPersistent* Source)
{
    TKMLabel::Assign(Source);
    if (const auto* S = qobject_cast<const TKMExpression*>(Source)) {
        // The cached type is not copied: DataType notices the changed text and works it out again.
        FMask = S->FMask;
        FCalcType = S->FCalcType;
    }
}

void TKMExpression::SetCalcType(qint32 Value)
{
    SetInteger(FOwnReport, this, FCalcType, Value, QStringLiteral("CalcType"));
}

void TKMExpression::SetMask(const QString& Value)
{
    SetString(FOwnReport, this, FMask, Value, QStringLiteral("Mask"));
}

// The type is kept between calls, as GetValue needs it for every output. It stays valid while both
// the expression and the list of variable names are unchanged, since a name in the expression may
// turn into a variable or stop being one.
TFieldType TKMExpression::DataType() const
{
    const QString Current = Text();
    QString Variables = FOwnReport ? FOwnReport->ReportOptions()->GetVariableNames(true, u'_') : QString();
    // FTypeKnown covers the first call, when an empty expression would match the empty cache.
    if (!FTypeKnown || Current != FTypeText || Variables != FTypeVariables) {
        // The cache is updated after this call returns. If it raises, the old key remains and the
        // next call tries again.
        FType = GetExpressionDataType(Current, FOwnReport);
        FTypeText = Current;
        FTypeVariables = std::move(Variables);
        FTypeKnown = true;
    }
    return FType;
}

QString TKMExpression::GetValue()
{
    // Unlike the other text objects this one prints nothing without a report, as there is nothing
    // to evaluate the expression.
    if (!FOwnReport)
        return QString();
    return FormatValue(FOwnReport->ExpressionValue(Text(), this));
}

// Formats a calculated result given as text. The expression's type is a first guess, which the
// result itself can correct; then zeros are hidden and the mask applied.
QString TKMExpression::FormatValue(const QString& S)
{
    QString Result = S;
    if (Result.isEmpty())
        return Result;
    TFieldType Type = DataType();
    const bool IsDate = Type == ftDate || Type == ftTime || Type == ftDateTime;
    // The calculator writes numbers with "." whatever the user's locale.
    double Number = 0;
    if (!IsDate) {
        // A result that reads as a number is treated as one, whatever the expression's type. A
        // float type whose result does not read as a number is dropped, so further down ftFloat
        // means that Number holds the value.
        if (CalcResultToFloat(Result, Number))
            Type = ftFloat;
        else if (Type == ftFloat)
            Type = ftUnknown;
        // Compares the number and not the text, so 0.00 is hidden too.
        if (Type == ftFloat && Number == 0 && HideZeros())
            Result.clear();
    }
    // A mask applies to expressions of two or more tokens. Hiding zeros has been done by now and
    // works for single tokens as well.
    if (Result.isEmpty() || FMask.isEmpty() || CountPascalTokens(Text()) <= 1)
        return Result;

    // The lowered mask is also the one used for formatting, so DD.MM.YYYY works as dd.mm.yyyy, and
    // letters of literal text in the mask print in lower case.
    const QString Mask = FMask.toLower();
    static const QString DateLetters = QStringLiteral("ydmhsn");
    bool HasDateLetter = false;
    // One of these letters anywhere in the mask is enough to treat it as a date mask.
    for (QChar C : DateLetters)
        HasDateLetter = HasDateLetter || Mask.contains(C);
    // A string result is included because an expression may yield a date as text.
    if (IsDate || (Type == ftString && HasDateLetter)) {
        TDateTime Value = 0;
        // A result that does not read as a date is printed unchanged and raises no error.
        if (TryStrToDateTime(Result, Value, ReportCalcFormatSettings()))
            Result = FormatDateByMask(Mask, Value);
    } else if (Type == ftFloat) {
        Result = FormatFloat(Mask, Number, UserFormatSettings());
    }
    return Result;
}

#pragma once
// The text objects of a report: TKMLabel prints its Text and owns every text layout and font
// property; TKMDBText prints a data field named by Text through its Mask; TKMFileText prints the
// contents of a text file named by Text; TKMExpression prints the value of the expression in
// Text at an aggregation level (CalcType) through its Mask.
//
// Style codes: FontStyle and HighlightFontStyle are bit sets 1 bold, 2 italic, 4 strike-out,
// 8 underline; Align 0 left, 1 right, 2 centre; VertAlign 0 top, 1 bottom, 2 centre (other
// values act as 0); TextIndent is an inner margin in pixels; TextAngle degrees counter-
// clockwise. FontColor and HighlightFontColor are palette indexes of old report files, the
// colour texts ForegroundColor and HighlightForegroundColor replace them. While an object is
// highlighted its highlight font name, size, style and colour replace the normal ones.
//
// The published properties are a file format: names, order, defaults and stored rules.
#include "KMReport_Printable.h"
#include "kmTypes.h"

class TKMLabel : public TKMPrintable {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    KM_DEFAULT(AutoSize, false)
    Q_PROPERTY(bool AutoStretch READ AutoStretch WRITE SetAutoStretch)
    KM_DEFAULT(AutoStretch, false)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    KM_DEFAULT(WordWrap, false)
    Q_PROPERTY(bool HideZeros READ HideZeros WRITE SetHideZeros)
    KM_DEFAULT(HideZeros, false)
    Q_PROPERTY(qint32 Align READ Align WRITE SetAlign)
    KM_DEFAULT(Align, 0)
    Q_PROPERTY(qint32 VertAlign READ VertAlign WRITE SetVertAlign)
    KM_DEFAULT(VertAlign, 0)
    Q_PROPERTY(qint32 TextAngle READ TextAngle WRITE SetTextAngle)
    KM_DEFAULT(TextAngle, 0)
    Q_PROPERTY(QString FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(qint32 FontCharset READ FontCharset WRITE SetFontCharset)
    Q_PROPERTY(qint32 FontColor READ FontColor WRITE SetFontColor)
    KM_DEFAULT(FontColor, 0)
    KM_STORED(FontColor, IsPaletteColorStored)
    Q_PROPERTY(qint32 FontStyle READ FontStyle WRITE SetFontStyle)
    KM_DEFAULT(FontStyle, 0)
    KM_STORED(FontStyle, IsFontStyleStored)
    Q_PROPERTY(qint32 FontSize READ FontSize WRITE SetFontSize)
    KM_DEFAULT(FontSize, 8)
    Q_PROPERTY(qint32 TextIndent READ TextIndent WRITE SetTextIndent)
    KM_DEFAULT(TextIndent, 2)
    Q_PROPERTY(QString HighlightFontName READ HighlightFontName WRITE SetHighlightFontName)
    Q_PROPERTY(qint32 HighlightFontColor READ HighlightFontColor WRITE SetHighlightFontColor)
    KM_DEFAULT(HighlightFontColor, 9)
    KM_STORED(HighlightFontColor, IsPaletteColorStored)
    Q_PROPERTY(qint32 HighlightFontStyle READ HighlightFontStyle WRITE SetHighlightFontStyle)
    KM_DEFAULT(HighlightFontStyle, 0)
    Q_PROPERTY(qint32 HighlightFontSize READ HighlightFontSize WRITE SetHighlightFontSize)
    KM_DEFAULT(HighlightFontSize, 8)
    Q_PROPERTY(QString ForegroundColor READ ForegroundColor WRITE SetForegroundColor)
    KM_STORED(ForegroundColor, IsColorTextStored)
    Q_PROPERTY(QString HighlightForegroundColor READ HighlightForegroundColor WRITE SetHighlightForegroundColor)
    KM_STORED(HighlightForegroundColor, IsColorTextStored)
    Q_PROPERTY(bool FontBold READ FontBold WRITE SetFontBold)
    KM_DEFAULT(FontBold, false)
    Q_PROPERTY(bool FontItalic READ FontItalic WRITE SetFontItalic)
    KM_DEFAULT(FontItalic, false)
    Q_PROPERTY(bool FontUnderline READ FontUnderline WRITE SetFontUnderline)
    KM_DEFAULT(FontUnderline, false)
    Q_PROPERTY(bool FontStrikeOut READ FontStrikeOut WRITE SetFontStrikeOut)
    KM_DEFAULT(FontStrikeOut, false)
    Q_PROPERTY(bool HighlightFontBold READ HighlightFontBold WRITE SetHighlightFontBold)
    KM_DEFAULT(HighlightFontBold, false)
    Q_PROPERTY(bool HighlightFontItalic READ HighlightFontItalic WRITE SetHighlightFontItalic)
    KM_DEFAULT(HighlightFontItalic, false)
    Q_PROPERTY(bool HighlightFontUnderline READ HighlightFontUnderline WRITE SetHighlightFontUnderline)
    KM_DEFAULT(HighlightFontUnderline, false)
    Q_PROPERTY(bool HighlightFontStrikeOut READ HighlightFontStrikeOut WRITE SetHighlightFontStrikeOut)
    KM_DEFAULT(HighlightFontStrikeOut, false)
public:
    // The default font name and character set come from the report options.
    explicit TKMLabel(QObject* AOwner = nullptr);

    // From a label the printable and the text properties; from another printable only the
    // printable properties.
    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults() override;
    // Whether a corner of the label lies on the paper, or it may move or grow onto it.
    bool IsOnPaper() override;
    QRect GetForegroundRect() override;
    // Writes, reads or draws the text part of the page record by ObjectState (see
    // TKMPrintable::Draw): horizontal text with wrapping and alignment inside OutRect less
    // the indents, or rotated text as one line.
    void DrawForeGround(QPainter* Canvas, QRect& OutRect) override;
    // The placement at the parent's edge by Align: right, centre or left of the page (report-
    // level labels) or of the area between the margins (band labels).
    void SetAlignToParent(bool Value) override;
    qint32 StretchedBottom(QPainter* Canvas) override;
    bool GetSearchText(QString& T) const override;

    // The bounds that S needs with AutoSize (the label grows or shrinks around it, keeping its
    // right edge for Align 1 and its middle for Align 2) or AutoStretch (the label keeps its
    // width and grows downwards, never below its height); an empty rectangle when it has
    // neither. NeedApply sets the label's position and size from them.
    QRect AdjustBounds(QPainter* Canvas, const QString& S, bool NeedApply);
    // The width in pixels that shows S without wrapping in the label's font, frame and indent
    // (the width an automatically sized label takes for S).
    qint32 FittingWidth(const QString& S) const;

    // The text to print.
    virtual QString GetValue();
    QString Value() { return GetValue(); }

    QString Text() const { return FText; }
    void SetText(const QString& Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool AutoStretch() const { return FAutoStretch; }
    void SetAutoStretch(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool HideZeros() const { return FHideZeros; }
    void SetHideZeros(bool Value);
    qint32 Align() const { return FAlign; }
    void SetAlign(qint32 Value);
    qint32 VertAlign() const { return FVertAlign; }
    void SetVertAlign(qint32 Value);
    qint32 TextAngle() const { return FTextAngle; }
    void SetTextAngle(qint32 Value);
    QString FontName() const { return FFontName; }
    void SetFontName(const QString& Value);
    qint32 FontCharset() const { return FFontCharset; }
    void SetFontCharset(qint32 Value);
    qint32 FontColor() const { return FFontColor; }
    void SetFontColor(qint32 Value);
    qint32 FontStyle() const { return FFontStyle; }
    void SetFontStyle(qint32 Value);
    qint32 FontSize() const { return FFontSize; }
    void SetFontSize(qint32 Value);
    qint32 TextIndent() const { return FTextIndent; }
    void SetTextIndent(qint32 Value);
    QString HighlightFontName() const { return FHighlightFontName; }
    void SetHighlightFontName(const QString& Value);
    qint32 HighlightFontColor() const { return FHighlightFontColor; }
    void SetHighlightFontColor(qint32 Value);
    qint32 HighlightFontStyle() const { return FHighlightFontStyle; }
    void SetHighlightFontStyle(qint32 Value);
    qint32 HighlightFontSize() const { return FHighlightFontSize; }
    void SetHighlightFontSize(qint32 Value);
    QString ForegroundColor() const { return FForegroundColor; }
    void SetForegroundColor(const QString& Value);
    QString HighlightForegroundColor() const { return FHighlightForegroundColor; }
    void SetHighlightForegroundColor(const QString& Value);
    bool FontBold() const { return FFontBold; }
    void SetFontBold(bool Value);
    bool FontItalic() const { return FFontItalic; }
    void SetFontItalic(bool Value);
    bool FontUnderline() const { return FFontUnderline; }
    void SetFontUnderline(bool Value);
    bool FontStrikeOut() const { return FFontStrikeOut; }
    void SetFontStrikeOut(bool Value);
    bool HighlightFontBold() const { return FHighlightFontBold; }
    void SetHighlightFontBold(bool Value);
    bool HighlightFontItalic() const { return FHighlightFontItalic; }
    void SetHighlightFontItalic(bool Value);
    bool HighlightFontUnderline() const { return FHighlightFontUnderline; }
    void SetHighlightFontUnderline(bool Value);
    bool HighlightFontStrikeOut() const { return FHighlightFontStrikeOut; }
    void SetHighlightFontStrikeOut(bool Value);

    // This engine writes the four font flags, not the style bits of older templates.
    Q_INVOKABLE bool IsFontStyleStored() const;

protected:
    // For the derived classes, named after Class.
    TKMLabel(QObject* AOwner, const QMetaObject* Class);

private:
    void InitLabel();
    void SetFontFlag(bool& Field, bool Value, qint32& Style, qint32 Bit, const char* PropertyName);
    void SetStyleBits(qint32& Field, qint32 Value, bool& Bold, bool& Italic, bool& StrikeOut, bool& Underline,
                      const char* PropertyName);
    void SetPaletteFontColor(qint32& Field, QString& ColorText, qint32 Value, const char* PropertyName);

    QString FText;
    bool FAutoSize = false;
    bool FAutoStretch = false;
    bool FWordWrap = false;
    bool FHideZeros = false;
    qint32 FTextAngle = 0;
    QString FFontName;
    qint32 FFontCharset = 1;
    qint32 FFontColor = 0;
    qint32 FFontStyle = 0;
    qint32 FFontSize = 8;
    qint32 FAlign = 0;
    qint32 FVertAlign = 0;
    qint32 FTextIndent = 2;
    QString FHighlightFontName;
    qint32 FHighlightFontColor = 9;
    qint32 FHighlightFontStyle = 0;
    qint32 FHighlightFontSize = 8;
    QString FForegroundColor;
    QString FHighlightForegroundColor;
    bool FFontBold = false;
    bool FFontItalic = false;
    bool FFontUnderline = false;
    bool FFontStrikeOut = false;
    bool FHighlightFontBold = false;
    bool FHighlightFontItalic = false;
    bool FHighlightFontUnderline = false;
    bool FHighlightFontStrikeOut = false;
};

// Prints the current value of the data field named by Text.
class TKMDBText : public TKMLabel {
    Q_OBJECT
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
public:
    explicit TKMDBText(QObject* AOwner = nullptr);
    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults() override;
    QRect GetForegroundRect() override;
    // The field's text; with HideZeros a value that reads as zero prints nothing; with a Mask
    // numbers and dates are formatted by it in the user's format settings; without one a
    // floating-point value with a fraction shows two decimals.
    QString GetValue() override;

    QString Mask() const { return FMask; }
    void SetMask(const QString& Value);
    // The type of the field in the report's data source.
    TFieldType DataType() const;

private:
    // The value read and whether it is a Boolean drawn as a check box (old reports).
    QString FieldText(bool& DrawnBoolean) const;
    QString FMask;
};

// Prints the contents of the text file named by Text (or by the value of "=expression").
class TKMFileText : public TKMLabel {
    Q_OBJECT
public:
    explicit TKMFileText(QObject* AOwner = nullptr);
    // The file's text (byte-order mark honoured); a file that is missing, unreadable or larger
    // than the limit of report object files gives an empty text and a warning in the report's
    // list of loading errors.
    QString GetValue() override;
};

// Prints the value of the expression in Text, evaluated at the aggregation level CalcType
// (0 whole data set, 1 page, 2 to 4 groups 1 to 3), formatted by Mask.
class TKMExpression : public TKMLabel {
    Q_OBJECT
    Q_PROPERTY(qint32 CalcType READ CalcType WRITE SetCalcType)
    KM_DEFAULT(CalcType, 0)
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
public:
    explicit TKMExpression(QObject* AOwner = nullptr);
    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults() override;
    QString GetValue() override;
    // HideZeros and Mask applied to a value of the expression (also for values the formatting
    // computes itself).
    QString FormatValue(const QString& S);

    qint32 CalcType() const { return FCalcType; }
    void SetCalcType(qint32 Value);
    QString Mask() const { return FMask; }
    void SetMask(const QString& Value);
    // The type the expression's value is taken to have.
    TFieldType DataType() const;

private:
    qint32 FCalcType = 0;
    QString FMask;
    // The type last worked out, for the text and the report's variable names it was worked out
    // from: formatting asks for it once for every value printed.
    mutable QString FTypeText, FTypeVariables;
    mutable TFieldType FType = ftUnknown;
    mutable bool FTypeKnown = false;
};

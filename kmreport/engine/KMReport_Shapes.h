#pragma once
// Report objects that print no text and no picture: the check box (TKMCheckbox) with its
// field-bound form (TKMDBCheckbox), the shape (TKMShape), and the barcode, chart and rich text
// classes, which keep their properties in templates but print as plain printables (frame and
// background, page record kind 100 or 200).
//
// Page record bodies (after the kind, the visibility byte and, for the check box, the common
// part):
//   check box  Byte Transparent, Byte checked state, Int32 background colour ($FFFFFF for none;
//              below engine major 3 a palette index + 1, 0 for none)
//   shape      Int32 Left, Right, Top, Bottom (pixels of the screen that wrote the stream),
//              PenStyle, [pen colour index below major 3], PenWidth, PenMode, BrushStyle,
//              [brush colour index below major 3], Shape, HyperLinkType, String HyperLink,
//              and from major 3 on Int32 background colour ($FFFFFF for none) and Int32 line
//              colour (0 for none)
// Records are written in the current layout; the older layouts are read only.
#include "KMReport_Printable.h"

#include <QObject>
#include <QString>

class QIODevice;

namespace kmReportShapesNS {
Q_NAMESPACE
// The kind of a check box; all three draw the same square box and tick.
enum TCheckBoxType : quint8 { cbtCheck, cbtFill, cbtRadioButton };
Q_ENUM_NS(TCheckBoxType)
} // namespace kmReportShapesNS
using kmReportShapesNS::TCheckBoxType;
using enum kmReportShapesNS::TCheckBoxType;

// The figures of a shape (the number stored in its Shape property); any other number draws a
// rectangle.
enum TKMShapeKind : qint32 {
    skRectangle, skRoundRect, skEllipse, skHorzLine, skVertLine, skRisingDiagonal, skFallingDiagonal,
    skTriangleUp, skTriangleDown, skTriangleRight, skTriangleLeft
};

class TKMCheckbox : public TKMPrintable {
    Q_OBJECT
    Q_PROPERTY(TCheckBoxType CheckBoxType READ CheckBoxType WRITE SetCheckBoxType)
    KM_DEFAULT(CheckBoxType, cbtCheck)
    Q_PROPERTY(bool Checked READ GetChecked WRITE SetChecked)
    KM_DEFAULT(Checked, true)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    KM_DEFAULT(Transparent, false)
public:
    explicit TKMCheckbox(QObject* AOwner = nullptr);

    // The printable's properties, then CheckBoxType, Checked and Transparent.
    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults() override;
    // (0, 0, 17, 17).
    QRect GetForegroundRect() override;
    // Writes, reads or draws the check box part of the record by ObjectState. The box is the
    // centred square of side 0.8 x the smaller side of OutRect (rounded half to even), cut down
    // to a multiple of 13 when larger than 13; its background is white, or with Transparent
    // the background colour.
    void DrawForeGround(QPainter* Canvas, QRect& OutRect) override;
    // The state the box shows: Checked.
    virtual bool GetChecked();

    TCheckBoxType CheckBoxType() const { return FCheckBoxType; }
    void SetCheckBoxType(TCheckBoxType Value);
    void SetChecked(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);

protected:
    TKMCheckbox(QObject* AOwner, const QMetaObject* Class);
    void StoreChecked(bool Value) { FChecked = Value; }

private:
    void SetCheckboxDefaults();
    TCheckBoxType FCheckBoxType = cbtCheck;
    bool FChecked = true;
    bool FTransparent = false;
};

// A check box that shows a field of the report's data source, or the value of a condition:
// ticked when the value equals ConditionTrue, empty when it equals ConditionFalse (both
// compared without regard to case), and neither (frame and background only, record kind 100)
// otherwise or without data.
class TKMDBCheckbox : public TKMCheckbox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ GetChecked WRITE SetChecked)
    KM_DEFAULT(Checked, false)
    Q_PROPERTY(bool UnChecked READ GetUnChecked STORED false)
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString ConditionTrue READ ConditionTrue WRITE SetConditionTrue)
    Q_PROPERTY(QString ConditionFalse READ ConditionFalse WRITE SetConditionFalse)
public:
    explicit TKMDBCheckbox(QObject* AOwner = nullptr);

    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults() override;
    // (0, 0, 17, 17) while the value is ticked or empty, else an empty rectangle.
    QRect GetForegroundRect() override;
    // In design, or while the value is ticked or empty, the printable's output; otherwise the
    // record written is made a plain printable's (kind 100) and only frame and background are
    // output.
    void Draw(QPainter* Canvas, QRect& OutRect, bool& AVisible) override;
    // False unless the data source is open and the report has its page stream (formatting or
    // showing pages). With Source: the field's text equals ConditionTrue (false for a field the
    // source does not have); without: ConditionTrue, evaluated as a condition, is above 0.
    bool GetChecked() override;
    // The same with ConditionFalse.
    bool GetUnChecked();

    QString Source() const { return FSource; }
    void SetSource(const QString& Value);
    QString ConditionTrue() const { return FConditionTrue; }
    void SetConditionTrue(const QString& Value);
    QString ConditionFalse() const { return FConditionFalse; }
    void SetConditionFalse(const QString& Value);

private:
    bool MatchesCondition(const QString& Condition);
    QString FSource;
    QString FConditionTrue;
    QString FConditionFalse;
};

// A figure drawn with the object's pen and brush: rectangle, rounded rectangle, ellipse,
// lines and triangles (TKMShapeKind). It draws no common background or frame, and its record
// has no common part.
class TKMShape : public TKMPrintable {
    Q_OBJECT
    Q_PROPERTY(qint32 BrushColor READ BrushColor WRITE SetBrushColor)
    KM_DEFAULT(BrushColor, 15)
    KM_STORED(BrushColor, IsPaletteColorStored)
    Q_PROPERTY(qint32 Shape READ Shape WRITE SetShape)
    KM_DEFAULT(Shape, 0)
public:
    explicit TKMShape(QObject* AOwner = nullptr);

    // The printable's properties, then Shape.
    void Assign(const TKMPersistent* Source) override;
    // Palette colour of old templates: the background becomes palette entry Value itself.
    void SetBrushColor(qint32 Value) override;
    // Normalised; an empty colour becomes "#000000".
    void SetBackgroundColor(const QString& Value) override;
    // The printable's defaults, BrushColor 15, BackgroundColor "#FFFFFF", Shape 0.
    void SetToDefaults() override;
    // Writes, reads or draws the shape record by ObjectState.
    void DrawForeGround(QPainter* Canvas, QRect& OutRect) override;
    // Prepare, the visibility byte, and when visible DrawForeGround only.
    void Draw(QPainter* Canvas, QRect& OutRect, bool& AVisible) override;

    qint32 Shape() const { return FShape; }
    void SetShape(qint32 Value);

private:
    void SetShapeDefaults();
    qint32 FShape = 0;
};

// Barcode objects keep their settings in templates; they print frame and background only.
class TKMBarcode : public TKMPrintable {
    Q_OBJECT
    Q_PROPERTY(bool ShowText READ ShowText WRITE SetShowText)
    KM_DEFAULT(ShowText, false)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(qint32 BarType READ BarType WRITE SetBarType)
    KM_DEFAULT(BarType, 0)
    Q_PROPERTY(qint32 Angle READ Angle WRITE SetAngle)
    KM_DEFAULT(Angle, 0)
public:
    explicit TKMBarcode(QObject* AOwner = nullptr);

    bool ShowText() const { return FShowText; }
    // ShowText, BarType and Angle are set directly (no undo step) and mark the report modified.
    void SetShowText(bool Value);
    QString Text() const { return FText; }
    void SetText(const QString& Value);
    qint32 BarType() const { return FBarType; }
    void SetBarType(qint32 Value);
    qint32 Angle() const { return FAngle; }
    void SetAngle(qint32 Value);

protected:
    TKMBarcode(QObject* AOwner, const QMetaObject* Class);

private:
    bool FShowText = false;
    QString FText;
    qint32 FBarType = 0;
    qint32 FAngle = 0;
};

class TKMDBBarcode : public TKMBarcode {
    Q_OBJECT
public:
    explicit TKMDBBarcode(QObject* AOwner = nullptr);
};

// Chart and rich text objects: plain printables under their own class names.
class TKMChart : public TKMPrintable {
    Q_OBJECT
public:
    explicit TKMChart(QObject* AOwner = nullptr);

protected:
    TKMChart(QObject* AOwner, const QMetaObject* Class);
};

class TKMDBChart : public TKMChart {
    Q_OBJECT
public:
    explicit TKMDBChart(QObject* AOwner = nullptr);
};

class TKMRichText : public TKMPrintable {
    Q_OBJECT
public:
    explicit TKMRichText(QObject* AOwner = nullptr);

protected:
    TKMRichText(QObject* AOwner, const QMetaObject* Class);
};

class TKMDBRichText : public TKMRichText {
    Q_OBJECT
public:
    explicit TKMDBRichText(QObject* AOwner = nullptr);
};

// Registers the classes above and the picture classes with the class registry.
void RegisterGraphicObjectClasses();

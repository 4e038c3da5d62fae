// The output of a report object: preparing it (highlight, host event, print script), the
// visibility byte of its page record, background and frame, its own content, and its bitmap.
#include "KMReport.h"
#include "KMReport_Draw.h"
#include "KMReport_Printable.h"
#include "KMReport_Routines.h"
#include "kmGdiRect.h"
#include "kmPascalParser.h"
#include "kmRtlFloat.h"
#include "kmStreamErrors.h"

#include <QIODevice>
#include <QImage>
#include <QPainter>

namespace {

// A comma, "=" or "<" is no boundary here or in IsWordEnd, so a name that touches one is not
// replaced. The two sets differ only in the parenthesis: an opening one may stand before a name, a
// closing one after it.
bool IsWordStart(QChar C)
{
    return C == u' ' || C == u'(' || C == u'*' || C == u'+' || C == u'-' || C == u'/';
}

bool IsWordEnd(QChar C)
{
    return C == u' ' || C == u')' || C == u'*' || C == u'+' || C == u'-' || C == u'/';
}

// Every occurrence of Name that stands as a whole word (by the script's word boundaries) is
// replaced by Value; letter case counts.
void ReplaceScriptWord(QString& Text, const QString& Name, const QString& Value)
{
    // An empty name would be found at every position, and the loop might never end.
    if (Name.isEmpty())
        return;
    qsizetype From = 0;
    while (true) {
        const qsizetype At = Text.indexOf(Name, From, Qt::CaseSensitive);
        if (At < 0)
            return;
        const qsizetype End = At + Name.size();
        const bool StartOk = At == 0 || IsWordStart(Text[At - 1]);
        const bool EndOk = End == Text.size() || IsWordEnd(Text[End]);
        if (StartOk && EndOk) {
            Text.replace(At, Name.size(), Value);
            // The search goes on behind the inserted value, so a value that itself contains Name
            // is not replaced again.
            From = At + Value.size();
        } else {
            From = At + 1;
        }
    }
}

// The statements of a script that a ";" ends (a last statement without one is not run).
QStringList ScriptStatements(const QString& Script)
{
    QStringList List;
    SplitPascalStatements(Script, List);
    return List;
}

// The number a calculator result stands for, rounded to the nearest integer (halves to even).
// Results are written with "." whatever the user's locale, so they are read with that syntax.
qint32 ScriptNumber(const QString& Value)
{
    return qint32(Round(StrToFloat(Value, ReportCalcFormatSettings())));
}

} // namespace

// The highlight is settled before OnDraw and the script run, so a handler already finds
// FIsHighlighted up to date. In design state, or with formatting off, only the reset takes place.
void TKMPrintable::Prepare(QRect& OutRect, bool& AVisible)
{
    FIsHighlighted = false;
    if (!FormattingActive || FObjectState == osDesign)
        return;
    if (!FHighlightCondition.isEmpty() && FOwnReport)
        FIsHighlighted = FOwnReport->ParseCondition(FHighlightCondition, this) > 0;
    if (OnDraw)
        OnDraw(this);
    if (!FOnPrint.isEmpty())
        OnPrintEvent(OutRect, AVisible);
}

// Statements run in order, and each reads the rectangle as the earlier ones left it. With x = 5,
// "LEFT:=LEFT+10; WIDTH:=LEFT" first evaluates "5+10" and moves the rectangle to 15, then sets the
// width to 15.
void TKMPrintable::OnPrintEvent(QRect& OutRect, bool& AVisible)
{
    if (!FOwnReport)
        return;
    TkmReportReportOptions* Options = FOwnReport->ReportOptions();
    for (const QString& Statement : ScriptStatements(FOnPrint.trimmed())) {
        const qsizetype Assign = Statement.indexOf(QLatin1String(":="));
        // A statement without ":=" ends the whole script; what earlier statements assigned stays
        // in effect. An unknown target below does the same, before its expression is evaluated.
        // Targets are matched in upper case only.
        if (Assign < 0)
            return;
        const QString Target = Statement.left(Assign).trimmed();
        QString Expression = Statement.mid(Assign + 2).trimmed();
        const bool IsVariable = Target.startsWith(QLatin1String("VARIABLES."));
        if (!IsVariable && Target != QLatin1String("LEFT") && Target != QLatin1String("TOP") &&
            Target != QLatin1String("WIDTH") && Target != QLatin1String("HEIGHT") && Target != QLatin1String("VISIBLE"))
            return;

        // Names become plain text before the calculator sees the expression. "VARIABLES.LEFT" is
        // not touched by this step, because "." is no word boundary.
        ReplaceScriptWord(Expression, QStringLiteral("LEFT"), QString::number(OutRect.x()));
        ReplaceScriptWord(Expression, QStringLiteral("TOP"), QString::number(OutRect.y()));
        ReplaceScriptWord(Expression, QStringLiteral("WIDTH"), QString::number(OutRect.width()));
        ReplaceScriptWord(Expression, QStringLiteral("HEIGHT"), QString::number(OutRect.height()));
        ReplaceScriptWord(Expression, QStringLiteral("VISIBLE"), QStringLiteral("True"));
        for (const QString& Line : Options->VariableValues()) {
            const QString Name = VariableLineName(Line).trimmed();
            ReplaceScriptWord(Expression, QStringLiteral("VARIABLES.") + Name, Options->GetVariableValue(Name));
        }

        const QString Value = FOwnReport->ExpressionValue(Expression, this);
        // Moving LEFT or TOP keeps the size, while WIDTH and HEIGHT keep the top left corner. For
        // VISIBLE, any result other than "true" in some letter case hides the object.
        if (Target == QLatin1String("LEFT"))
            OutRect.moveLeft(ScriptNumber(Value));
        else if (Target == QLatin1String("TOP"))
            OutRect.moveTop(ScriptNumber(Value));
        else if (Target == QLatin1String("WIDTH"))
            OutRect.setWidth(ScriptNumber(Value));
        else if (Target == QLatin1String("HEIGHT"))
            OutRect.setHeight(ScriptNumber(Value));
        else if (Target == QLatin1String("VISIBLE"))
            AVisible = Value.toUpper() == QLatin1String("TRUE");
        else
            Options->SetVariableValue(Target, Value);
    }
}

void TKMPrintable::Draw(QPainter* Canvas, QRect& OutRect, bool& AVisible)
{
    // This has to come first: the script may still move the rectangle or hide the object, and
    // everything below uses its results.
    Prepare(OutRect, AVisible);
    // Placed ahead of the visibility test so that it is also reached for a hidden object.
    ExchangeVisibilityByte(this, AVisible);
    if (!AVisible)
        return;
    // The background goes down before the content, which would otherwise be painted over.
    DrawFrameAndBackground(Canvas, OutRect, this);
    DrawForeGround(Canvas, OutRect);
}

void TKMPrintable::DrawForeGround(QPainter* Canvas, QRect& OutRect)
{
    Q_UNUSED(Canvas);
    Q_UNUSED(OutRect);
}

// With IncludeBk the image takes the full object size and goes through Draw, so highlight, OnDraw
// and script can run. Without it only the content is drawn, and Prepare is skipped.
void TKMPrintable::GetBitmap(bool IncludeBk, QImage* Bmp)
{
    if (!Bmp)
        return;
    FObjectState = osLiteDrawing;
    const QRect Area = IncludeBk ? QRect(0, 0, FWidthPix, FHeightPix) : GetForegroundRect();
    *Bmp = QImage(std::max(Area.width(), 0), std::max(Area.height(), 0), QImage::Format_ARGB32_Premultiplied);
    // A zero width or height, or a failed allocation, gives a null image, which cannot be painted
    // on; the caller receives it as it is.
    if (Bmp->isNull())
        return;
    // A new QImage holds undefined pixels, and whatever is not drawn must stay transparent.
    Bmp->fill(Qt::transparent);
    QPainter Canvas(Bmp);
    // Only the size of Area is used; drawing starts at the image's own origin. A script that sets
    // LEFT to 10 shifts the object inside the image, which does not grow.
    QRect R(0, 0, Area.width(), Area.height());
    if (IncludeBk) {
        bool Visible = true;
        Draw(&Canvas, R, Visible);
    } else {
        DrawForeGround(&Canvas, R);
    }
}

void TKMPrintable::TakeRecordValues(const QRect& Rect, qint32 Frame, qint32 PenStyle, qint32 PenWidth,
                                    qint32 HyperLinkType, const QString& HyperLink, const QString& BackgroundColor,
                                    const QString& LineColor)
{
    StoreBounds(Rect);
    FPenStyle = PenStyle;
    FPenWidth = PenWidth;
    FFrame = quint16(Frame);
    // The four border flags are derived from FFrame and must follow it: a Frame of 5 is 1 + 4, so
    // left and top are visible.
    SplitFrameFlags(FFrame, FLeftBorderVisible, FRightBorderVisible, FTopBorderVisible, FBottomBorderVisible);
    FHyperLinkType = HyperLinkType;
    FHyperLink = HyperLink;
    FBackgroundColor = BackgroundColor;
    FLineColor = LineColor;
}

// Pixels are the given values and millimetres follow from them: at a scale of 4, a width of 200
// pixels is 50 mm. A scale of zero gives 0 mm instead of a division by zero.
void TKMPrintable::StoreBounds(const QRect& Rect)
{
    const float SX = ScaleX(), SY = ScaleY();
    FLeftPix = Rect.x();
    FTopPix = Rect.y();
    FWidthPix = Rect.width();
    FHeightPix = Rect.height();
    FLeftMM = SX != 0 ? float(FLeftPix) / SX : 0.0f;
    FWidthMM = SX != 0 ? float(FWidthPix) / SX : 0.0f;
    FTopMM = SY != 0 ? float(FTopPix) / SY : 0.0f;
    FHeightMM = SY != 0 ? float(FHeightPix) / SY : 0.0f;
}

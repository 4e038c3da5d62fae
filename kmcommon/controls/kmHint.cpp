/*
 * Measures and paints tooltip windows in three layouts: plain wrapped text, a cell note or titled
 * hint, and a two-column property list. CalcHintRect has to run first, on the same object and with
 * the same text, because it both returns the window size and stores the parsed layout (separator,
 * note style, column width) that paintEvent reads later. ActivateHintData then stores the caption,
 * places the window and shows it without measuring again. Margins and gaps appear as numbers in
 * both the measuring and the painting code, so a change to one needs the same change in the other.
 */
#include "kmHint.h"

#include "kmGdiRect.h"
#include "kmGdiText.h"
#include "kmGraphicUtils.h"
#include "kmHTMLParser.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

using namespace kmGdi;

namespace {

const QString CellNotePrefix = QStringLiteral("CellNoteStyle:");

QFont BoldOf(QFont Font)
{
    Font.setBold(true);
    return Font;
}

int WidthIn(const QFont& Font, const QString& Text)
{
    QRect R(0, 0, 0, 0);
    CalcTextRect(Font, Text, R, dtCalcRect | dtSingleLine | dtNoPrefix);
    return R.width();
}

void DrawLine(QPainter& Canvas, const QFont& Font, int X, int Y, const QString& Text)
{
    Canvas.setFont(Font);
    // The rectangle is far larger than any hint and clipping is off, so the text is neither
    // wrapped nor cut here; only the window's edge limits it.
    QRect R(X, Y, 100000, 1000);
    DrawText(Canvas, Text, R, dtSingleLine | dtNoPrefix | dtNoClip);
}

} // namespace

TkmHintWindow::TkmHintWindow(QWidget* Parent) : QWidget(Parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setFont(CreateGdiFont(QStringLiteral("Tahoma"), -11));
    // Showing the hint must not take the keyboard focus from the window being worked in.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

QRect TkmHintWindow::CalcHintRect(int MaxWidth, const QString& AHint, const QString&)
{
    QRect R(0, 0, MaxWidth, 0);
    CalcTextRect(font(), AHint, R, dtCalcRect | dtWordBreak | dtNoPrefix);
    // MaxWidth bounds only the wrapping. The margins are added on top, and PaintPlain uses 2
    // pixels of them at the left and the top.
    return QRect(0, 0, R.width() + 6, R.height() + 2);
}

void TkmHintWindow::ActivateHintData(const QRect& Rect, const QString& AHint, const QString& AData)
{
    FCaption = AHint;
    FData = AData;
    setGeometry(Rect);
    show();
    // When the window is already visible, show() does nothing, so the new text needs a repaint of
    // its own.
    update();
}

int TkmHintWindow::TextHeight() const
{
    QRect R(0, 0, 0, 0);
    // The result is the height that CalcTextRect returns, not R; the subclasses use it as the
    // height of one line.
    return CalcTextRect(font(), QStringLiteral("I"), R, dtCalcRect | dtSingleLine | dtNoPrefix);
}

int TkmHintWindow::BoldWidth(const QString& Text) const
{
    return WidthIn(BoldOf(font()), Text);
}

int TkmHintWindow::RegularWidth(const QString& Text) const
{
    return WidthIn(font(), Text);
}

void TkmHintWindow::PaintPlain(QPainter& Canvas)
{
    QRect R = rect();
    InsetRect(R, 2, 2, 0, 0);
    Canvas.setFont(font());
    Canvas.setPen(ToQColor(clInfoText));
    DrawText(Canvas, FCaption, R, dtWordBreak | dtNoPrefix);
}

void TkmHintWindow::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.fillRect(rect(), ToQColor(clInfoBk));
    PaintPlain(Canvas);
}

// --- TkmHint ---------------------------------------------------------------------------------

TkmHint::TkmHint(QWidget* Parent) : TkmHintWindow(Parent) {}

QRect TkmHint::CalcHintRect(int MaxWidth, const QString& AHint, const QString& AData)
{
    QRect R = TkmHintWindow::CalcHintRect(MaxWidth, AHint, AData);
    // The window can be used for one hint after another, so what the last hint left must go before
    // any early return, or paintEvent would lay out the new text in the old way.
    FIncreased = false;
    FSeparator.clear();
    FCellNoteStyle = cnsNone;
    if (AData.isEmpty())
        return R;
    // The extra data has two meanings: with the prefix it names a note style, otherwise the whole
    // text is the separator that ends the title.
    if (AData.startsWith(CellNotePrefix)) {
        FCellNoteStyle = StrToCellNoteStyle(AData.mid(CellNotePrefix.size()).trimmed());
        // The 16 pixels are the symbol's column, by which paintEvent moves the text to the right.
        // An unknown style that yields cnsNone gets no column and is painted plain.
        if (FCellNoteStyle != cnsNone)
            R.setWidth(R.width() + 16);
        return R;
    }
    FSeparator = AData;
    const qsizetype Pos = AHint.indexOf(FSeparator);
    // A separator that is missing (-1) or stands at the very start (0) leaves no title, so the
    // hint stays plain.
    if (Pos > 0) {
        const int TH = TextHeight();
        if (R.height() > 2 * TH) {
            // Makes room for the title line and its gap of 2, and for the indent of 4, the same
            // amounts by which paintEvent moves the text.
            R.setHeight(R.height() + TH + 2);
            R.setWidth(R.width() + 4);
            FIncreased = true;
        } else {
            QString Title = AHint.left(Pos);
            Title.remove(QRegularExpression(QStringLiteral("^\\s+")));
            // The text was measured in the regular font, so an inline title needs the difference
            // to its bold width.
            const int Extra = BoldWidth(Title) - RegularWidth(Title);
            if (Extra > 0)
                R.setWidth(R.width() + Extra);
        }
    }
    return R;
}

void TkmHint::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.fillRect(rect(), ToQColor(clInfoBk));
    if (FCellNoteStyle != cnsNone) {
        QRect R = rect();
        Canvas.save();
        if (FCellNoteStyle == cnsError) {
            // The centre of the cross lies in the middle of the 16 pixel column and halfway down
            // the window.
            const int Cx = (R.x() + 16) / 2 - 1, Cy = (R.y() + RectBottom(R)) / 2;
            // Draws a cross 8 by 8 pixels in two diagonal bands. The offsets run from -3 to 4, so
            // the rising diagonal has the sum 1 and its band the sums 0 to 2: (4, -3) is filled,
            // (0, -3) with difference 3 and sum -3 is not.
            for (int I = -3; I <= 4; ++I)
                for (int J = -3; J <= 4; ++J)
                    if (std::abs(I - J) <= 1 || (I + J >= 0 && I + J <= 2))
                        Canvas.fillRect(QRect(Cx + I, Cy + J, 1, 1), QColor(Qt::red));
        } else {
            const QString Symbol = FCellNoteStyle == cnsNeutral ? QStringLiteral("i") : QStringLiteral("!");
            Canvas.setFont(BoldOf(font()));
            Canvas.setPen(FCellNoteStyle == cnsNeutral ? QColor(Qt::black) : ToQColor(TColor(7905535)));
            QRect Column(R.x(), R.y() + 2, 16 - R.x(), R.height());
            DrawText(Canvas, Symbol, Column, dtCenter | dtSingleLine | dtNoPrefix);
        }
        Canvas.restore();
        QRect TextRect = R;
        InsetRect(TextRect, 16, 2, 0, 0);
        Canvas.setFont(font());
        Canvas.setPen(ToQColor(clInfoText));
        DrawText(Canvas, FCaption, TextRect, dtWordBreak | dtNoPrefix);
        return;
    }
    const qsizetype Pos = FSeparator.isEmpty() ? -1 : FCaption.indexOf(FSeparator);
    if (Pos > 0) {
        QRect R = rect().translated(2, 2);
        const QString Title = FCaption.left(Pos);
        Canvas.setPen(ToQColor(clInfoText));
        Canvas.setFont(BoldOf(font()));
        QRect TitleRect = R;
        DrawText(Canvas, Title, TitleRect, dtNoPrefix | dtSingleLine);
        QRect Rest = R;
        QString RestText;
        if (FIncreased) {
            // Above the text the title stands alone, so the separator is dropped from the rest.
            Rest.translate(4, TextHeight() + 2);
            RestText = FCaption.mid(Pos + FSeparator.size());
        } else {
            // In one line the rest begins where the bold title ends and keeps its separator:
            // "Size: 5" with ":" gives the title "Size" and the rest ": 5".
            Rest.setLeft(BoldWidth(Title));
            RestText = FCaption.mid(Pos);
        }
        Canvas.setFont(font());
        DrawText(Canvas, RestText, Rest, dtWordBreak | dtNoPrefix);
        return;
    }
    PaintPlain(Canvas);
}

// --- TkmHintPropertyList ---------------------------------------------------------------------

TkmHintPropertyList::TkmHintPropertyList(QWidget* Parent) : TkmHintWindow(Parent) {}

QStringList TkmHintPropertyList::Lines() const
{
    // The pair "\r\n" comes first in the pattern, so that it counts as one break and makes no
    // empty line between.
    return FCaption.trimmed().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

QRect TkmHintPropertyList::CalcHintRect(int MaxWidth, const QString& AHint, const QString& AData)
{
    QRect R = TkmHintWindow::CalcHintRect(MaxWidth, AHint, AData);
    FIncreased = false;
    FMaxNameWidth = 0;
    // Lines() reads FCaption, which ActivateHintData sets only later, so measuring has to store
    // the text itself.
    FCaption = AHint;
    if (AData.isEmpty())
        return R;
    auto Element = [&AData](const char* Name) {
        return GetElementContent(AData, QLatin1String(Name), QString(), QString(), false, std::nullopt);
    };
    FListItemSeparator = Element("ListItemSeparator");
    FListTitle = Element("ListTitle");
    const qint32 Start = Element("ListStartLine").trimmed().toInt();
    // The number counts from 1. Text that is no number converts to 0 and, like a negative number,
    // means that the list starts at the first line.
    FListStartLine = Start <= 0 ? 1 : Start;
    const QString Separate = Element("SeparateList").trimmed();
    if (!Separate.isEmpty())
        FSeparateList = Separate.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (FListItemSeparator.isEmpty() || AHint.indexOf(FListItemSeparator) <= 0)
        return R;
    const QStringList L = Lines();
    const qsizetype SepLen = FListItemSeparator.size();
    int NameW = 0, ValueW = 0;
    for (qsizetype K = 0; K < L.size(); ++K) {
        const QString& Line = L[K];
        const qsizetype Pos = Line.indexOf(FListItemSeparator);
        // K counts from 0 and the start line from 1: with a start line of 3, K = 2 is the first
        // listed line.
        const bool Listed = K + 1 >= FListStartLine;
        if (Listed)
            NameW = std::max(NameW, BoldWidth(Pos >= 0 ? Line.left(Pos + SepLen) : Line));
        // Header lines and lines without a separator count with their full width, so they fit as
        // well.
        ValueW = std::max(ValueW, RegularWidth(Listed && Pos >= 0 ? Line.mid(Pos + SepLen) : Line));
    }
    const int TH = TextHeight();
    const bool HasTitle = !FListTitle.isEmpty();
    R.setHeight(int(L.size() + (HasTitle ? 1 : 0)) * TH + (FSeparateList ? 3 : 0) + (HasTitle ? 3 : 0) + 4);
    // The left edge of the value column: names are drawn from x = 2, so the widest one ends here.
    FMaxNameWidth = NameW + 2;
    const QScreen* Screen = QGuiApplication::primaryScreen();
    // The width stays 4 below that of the primary screen, or of an assumed 1024 pixels when there
    // is none.
    const int Width = std::min(NameW + ValueW + 6, (Screen ? Screen->geometry().width() : 1024) - 4);
    if (R.width() < Width) {
        R.setWidth(Width);
        FIncreased = true;
    }
    return R;
}

void TkmHintPropertyList::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.fillRect(rect(), ToQColor(clInfoBk));
    const bool HasTitle = !FListTitle.isEmpty();
    if (!((!FListItemSeparator.isEmpty() && FCaption.indexOf(FListItemSeparator) > 0) || HasTitle)) {
        PaintPlain(Canvas);
        return;
    }
    Canvas.setPen(ToQColor(clInfoText));
    const int X = 2, TH = TextHeight();
    int Y = 2;
    const QStringList L = Lines();
    const qsizetype SepLen = FListItemSeparator.size();
    const QFont Bold = BoldOf(font());
    for (qsizetype K = 0; K < L.size(); ++K) {
        const qint32 LineNo = qint32(K + 1);
        const QString& Line = L[K];
        if (LineNo < FListStartLine) {
            DrawLine(Canvas, font(), X, Y, Line);
        } else {
            const qsizetype Pos = FListItemSeparator.isEmpty() ? -1 : Line.indexOf(FListItemSeparator);
            if (Pos < 0) {
                DrawLine(Canvas, font(), X, Y, Line);
            } else {
                DrawLine(Canvas, Bold, X, Y, Line.left(Pos + SepLen));
                DrawLine(Canvas, font(), FMaxNameWidth, Y, Line.mid(Pos + SepLen));
            }
        }
        Y += TH;
        if (LineNo + 1 == FListStartLine) {
            if (FSeparateList)
                Y += 3;
            if (HasTitle) {
                // The title on a line of its own, 3 pixels above the list.
                DrawLine(Canvas, Bold, X, Y, FListTitle);
                Y += TH + 3;
            }
        }
    }
}

/*
 * Lays out, measures and draws text, and makes the fonts for it. CalcTextRect and DrawText share
 * one path: LayoutLines turns the text into lines with their widths, as the format flags ask, and
 * then either Measure writes the size into the rectangle or DrawLine paints the lines at their
 * aligned positions. Because both go through LayoutLines, the same font, width and flags give the
 * same lines in both. TextOutRotated stands apart and paints one line without layout, turned
 * around a point. Nothing is kept between calls, and changes to the painter are undone by save and
 * restore.
 */
#include "kmGdiText.h"

#include "kmGdiRect.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVector>
#include <cmath>
#include <limits>

namespace kmGdi {

int MulDiv(int A, int B, int C)
{
    if (C == 0)
        return -1;
    // The cast makes the product a long double, so A * B cannot overflow int before the division.
    const long double Q = static_cast<long double>(A) * B / C;
    // floor alone would round negative halves towards zero, so the sign is taken off first:
    // MulDiv(-7, 1, 2) has Q = -3.5, floor(3.5 + 0.5) = 4 and the result -4.
    const long double R = Q < 0 ? -std::floor(-Q + 0.5L) : std::floor(Q + 0.5L);
    // A result that no int holds is -1, as the platform's MulDiv gives.
    if (!(R >= static_cast<long double>(std::numeric_limits<int>::min())
          && R <= static_cast<long double>(std::numeric_limits<int>::max())))
        return -1;
    return int(R);
}

QFont CreateGdiFont(const QString& FaceName, int Height, bool Bold, bool Italic, bool Underline, bool StrikeOut)
{
    QFont Font(FaceName);
    Font.setKerning(false);
    Font.setBold(Bold);
    Font.setItalic(Italic);
    Font.setUnderline(Underline);
    Font.setStrikeOut(StrikeOut);
    if (Height < 0) {
        Font.setPixelSize(-Height);
    } else if (Height > 0) {
        // The character height that gives a cell of Height pixels, from the face's proportions.
        QFont Probe = Font;
        Probe.setPixelSize(100);
        const int Cell = QFontMetrics(Probe).height();
        // If the probe's cell is 117 pixels high and Height is 20, the size is 2000 / 117, rounded
        // to 17. The lower bound of 1 is needed because QFont does not accept a pixel size of 0.
        Font.setPixelSize(std::max(1, Cell > 0 ? int(std::lround(Height * 100.0 / Cell)) : Height));
    } else {
        Font.setPixelSize(13);
    }
    return Font;
}

namespace {

// Width is measured with the same tab setting that the line is drawn with; alignment and Measure
// rely on it.
struct TTextLine {
    QString Text;
    int Width = 0;
};

// Width of a line; with tab expansion each tab moves to the next multiple of the tab width.
int LineWidth(const QFontMetrics& FM, const QString& Line, bool ExpandTabs)
{
    if (!ExpandTabs)
        return FM.horizontalAdvance(Line);
    const int TabWidth = std::max(1, 8 * FM.averageCharWidth());
    int X = 0;
    qsizetype Start = 0;
    // K runs one past the end, so that the piece after the last tab is added too.
    for (qsizetype K = 0; K <= Line.size(); ++K) {
        if (K < Line.size() && Line[K] != u'\t')
            continue;
        X += FM.horizontalAdvance(Line.mid(Start, K - Start));
        // A tab that stands on a stop still moves on: with TabWidth 48, X = 50 gives (1 + 1) * 48
        // = 96, and so does X = 48.
        if (K < Line.size())
            X = (X / TabWidth + 1) * TabWidth;
        Start = K + 1;
    }
    return X;
}

// The text after the last break is added even when empty, so empty text gives one empty line and a
// closing line break adds one; both count in the height.
QStringList SplitParagraphs(const QString& Text)
{
    QStringList Result;
    QString Current;
    for (qsizetype K = 0; K < Text.size(); ++K) {
        const QChar C = Text[K];
        if (C == u'\r' || C == u'\n') {
            Result << Current;
            Current.clear();
            if (C == u'\r' && K + 1 < Text.size() && Text[K + 1] == u'\n')
                ++K;
        } else {
            Current += C;
        }
    }
    Result << Current;
    return Result;
}

bool IsBreakBlank(QChar C)
{
    return C == u' ' || C == u'\t';
}

// Greedy word breaking of one paragraph at blanks; blanks at a break are dropped and a word
// wider than MaxWidth keeps a line of its own.
void BreakParagraph(const QFontMetrics& FM, const QString& Paragraph, int MaxWidth, bool ExpandTabs,
                    QVector<TTextLine>& Lines)
{
    QString Line;
    qsizetype K = 0;
    bool First = true;
    // Each round takes a run of blanks and the word after it, so K moves on by at least one
    // character.
    while (K < Paragraph.size()) {
        qsizetype B = K;
        while (B < Paragraph.size() && IsBreakBlank(Paragraph[B]))
            ++B;
        qsizetype E = B;
        while (E < Paragraph.size() && !IsBreakBlank(Paragraph[E]))
            ++E;
        const QString Blanks = Paragraph.mid(K, B - K);
        const QString Word = Paragraph.mid(B, E - B);
        const QString Candidate = Line + Blanks + Word;
        // The first word is taken whatever its width, or a wide one would leave an empty line
        // before it. Word is empty only for blanks at the end of the paragraph, which stay on the
        // line and count in its width.
        if (First || Word.isEmpty() || LineWidth(FM, Candidate, ExpandTabs) <= MaxWidth) {
            Line = Candidate;
        } else {
            Lines.append({Line, LineWidth(FM, Line, ExpandTabs)});
            Line = Word;
        }
        First = false;
        K = E;
    }
    // Also reached with an empty paragraph, which so keeps its line.
    Lines.append({Line, LineWidth(FM, Line, ExpandTabs)});
}

QVector<TTextLine> LayoutLines(const QFontMetrics& FM, const QString& Text, int MaxWidth, quint32 Format)
{
    const bool ExpandTabs = Format & dtExpandTabs;
    QVector<TTextLine> Lines;
    // Tested before dtWordBreak and wins over it: CR and LF stay in the text and MaxWidth is not
    // used.
    if (Format & dtSingleLine) {
        Lines.append({Text, LineWidth(FM, Text, ExpandTabs)});
        return Lines;
    }
    for (const QString& Paragraph : SplitParagraphs(Text)) {
        if (Format & dtWordBreak)
            BreakParagraph(FM, Paragraph, MaxWidth, ExpandTabs, Lines);
        else
            Lines.append({Paragraph, LineWidth(FM, Paragraph, ExpandTabs)});
    }
    return Lines;
}

int Measure(const QFontMetrics& FM, const QVector<TTextLine>& Lines, QRect& Rect)
{
    int Widest = 0;
    for (const TTextLine& L : Lines)
        Widest = std::max(Widest, L.Width);
    const int Height = int(Lines.size()) * FM.height();
    Rect = RectLTRB(Rect.x(), Rect.y(), Rect.x() + Widest, Rect.y() + Height);
    return Height;
}

// The tab stops must match those of LineWidth, or the text would not fill the width it was aligned
// by. They count from X, the start of the line, not from the rectangle's left edge.
void DrawLine(QPainter& Canvas, const QFontMetrics& FM, const QString& Line, int X, int Baseline, bool ExpandTabs)
{
    if (!ExpandTabs || !Line.contains(u'\t')) {
        Canvas.drawText(QPoint(X, Baseline), Line);
        return;
    }
    const int TabWidth = std::max(1, 8 * FM.averageCharWidth());
    int Offset = 0;
    qsizetype Start = 0;
    for (qsizetype K = 0; K <= Line.size(); ++K) {
        if (K < Line.size() && Line[K] != u'\t')
            continue;
        const QString Piece = Line.mid(Start, K - Start);
        if (!Piece.isEmpty())
            Canvas.drawText(QPoint(X + Offset, Baseline), Piece);
        Offset += FM.horizontalAdvance(Piece);
        if (K < Line.size())
            Offset = (Offset / TabWidth + 1) * TabWidth;
        Start = K + 1;
    }
}

} // namespace

int CalcTextRect(const QFont& Font, const QString& Text, QRect& Rect, quint32 Format)
{
    const QFontMetrics FM(Font);
    return Measure(FM, LayoutLines(FM, Text, Rect.width(), Format), Rect);
}

int DrawText(QPainter& Canvas, const QString& Text, QRect& Rect, quint32 Format)
{
    const QFontMetrics FM(Canvas.font());
    const QVector<TTextLine> Lines = LayoutLines(FM, Text, Rect.width(), Format);
    if (Format & dtCalcRect)
        return Measure(FM, Lines, Rect);

    const int LineHeight = FM.height();
    const int Height = int(Lines.size()) * LineHeight;
    int Y = Rect.y();
    if (Format & dtSingleLine) {
        if (Format & dtBottom)
            Y = RectBottom(Rect) - LineHeight;
        else if (Format & dtVCenter)
            Y = Rect.y() + (Rect.height() - LineHeight) / 2;
    }
    Canvas.save();
    if (!(Format & dtNoClip))
        Canvas.setClipRect(Rect, Qt::IntersectClip);
    const bool ExpandTabs = Format & dtExpandTabs;
    for (const TTextLine& L : Lines) {
        int X = Rect.x();
        // dtRight wins over dtCenter. A line wider than Rect starts left of it: centred, 120 in a
        // width of 100 gives Rect.x() - 10.
        if (Format & dtRight)
            X = RectRight(Rect) - L.Width;
        else if (Format & dtCenter)
            X = Rect.x() + (Rect.width() - L.Width) / 2;
        DrawLine(Canvas, FM, L.Text, X, Y + FM.ascent(), ExpandTabs);
        Y += LineHeight;
    }
    Canvas.restore();
    return Height;
}

void TextOutRotated(QPainter& Canvas, int X, int Y, const QString& Text, int Escapement, quint32 Align,
                    const QRect* Clip)
{
    const QFontMetrics FM(Canvas.font());
    const int Width = FM.horizontalAdvance(Text);
    int DX = 0;
    // taCenter contains the bit of taRight, so all its bits are compared, and before taRight is
    // tested.
    if ((Align & taCenter) == taCenter)
        DX = -Width / 2;
    else if (Align & taRight)
        DX = -Width;
    Canvas.save();
    // Set before the painter is turned, so Clip stays upright in the caller's coordinates.
    if (Clip)
        Canvas.setClipRect(*Clip, Qt::IntersectClip);
    Canvas.translate(X, Y);
    // The platform turns counter-clockwise on a screen whose y axis points down.
    Canvas.rotate(-Escapement / 10.0);
    // The reference point is now the origin, and a baseline one ascent below it puts the top of
    // the text there. With Escapement 900 the text runs upwards.
    Canvas.drawText(QPoint(DX, FM.ascent()), Text);
    Canvas.restore();
}

} // namespace kmGdi

/*
 * Paints the program's small pictures with QPainter calls at run time. The Build functions hand an
 * image list a count and a callback; the callback turns an index into an image by way of Picture,
 * FormatSheet or PictureFrame, which pass a paint routine to Draw. Draw supplies a transparent
 * canvas measured in 16 by 16 units, and the shape helpers paint on it one over the other, so the
 * order of calls decides what stays visible. The helpers share no data but the painter, whose pen
 * and brush they leave changed for the next step. DataSetStateBitmap is the exception: it paints
 * an opaque image of its own without Draw.
 */
#include "Unit1_Images.h"

#include "kmImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

using TPaint = std::function<void(QPainter&)>;

// Runs Paint at once on a fresh image and returns the result, so a paint routine may capture what
// it needs for the length of this call. Routines work in units of a 16 by 16 square whatever Size
// is. Most outlines sit on coordinates ending in .5: a pen of width 1 at 3.5 then covers exactly 3
// to 4, one sharp pixel at size 16.
QImage Draw(const TPaint& Paint, int Size = 16)
{
    QImage Img(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be filled before anything is blended
    // onto it.
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    // At 48 the factor is 3, so a point at 8 lands on 24 and a pen of width 1 becomes 3 pixels
    // wide. The divisor is a floating-point number, so sizes that are no multiple of 16 scale
    // correctly too.
    if (Size != 16)
        P.scale(Size / 16.0, Size / 16.0);
    Paint(P);
    return Img;
}

const QColor Ink(40, 40, 40);
const QColor Paper(255, 255, 255);
// Shapes keep every colour channel at 175 or below, so that they still show, embossed, on a
// disabled button.
const QColor Blue(30, 80, 170);
const QColor Green(30, 140, 60);
const QColor Red(170, 30, 30);
const QColor Yellow(240, 200, 60);
const QColor Folder(230, 180, 70);

void Sheet(QPainter& P, const QRectF& R = QRectF(3.5, 1.5, 9, 13))
{
    QPainterPath Path;
    Path.moveTo(R.left(), R.top());
    Path.lineTo(R.right() - 3, R.top());
    Path.lineTo(R.right(), R.top() + 3);
    Path.lineTo(R.right(), R.bottom());
    Path.lineTo(R.left(), R.bottom());
    Path.closeSubpath();
    P.setPen(QPen(Ink, 1));
    P.setBrush(Paper);
    P.drawPath(Path);
}

void Lines(QPainter& P, qreal X, qreal Y, int Count, qreal W)
{
    P.setPen(QPen(QColor(120, 120, 120), 1));
    for (int I = 0; I < Count; ++I)
        P.drawLine(QPointF(X, Y + 2 * I), QPointF(X + W, Y + 2 * I));
}

// The two outlines mirror each other about x = 8, so a point at x in one lies at 16 - x in the
// other. A change to one branch has to be mirrored in the other to keep the pair alike.
void Arrow(QPainter& P, bool Left, const QColor& C)
{
    QPainterPath Path;
    if (Left) {
        Path.moveTo(2, 8);
        Path.lineTo(8, 2.5);
        Path.lineTo(8, 5.5);
        Path.lineTo(14, 5.5);
        Path.lineTo(14, 10.5);
        Path.lineTo(8, 10.5);
        Path.lineTo(8, 13.5);
    } else {
        Path.moveTo(14, 8);
        Path.lineTo(8, 2.5);
        Path.lineTo(8, 5.5);
        Path.lineTo(2, 5.5);
        Path.lineTo(2, 10.5);
        Path.lineTo(8, 10.5);
        Path.lineTo(8, 13.5);
    }
    // Joins the last point to the tip; without it the outline would lack its lower slanted edge.
    Path.closeSubpath();
    P.setPen(QPen(C.darker(140), 1));
    P.setBrush(C);
    P.drawPath(Path);
}

void FolderShape(QPainter& P, bool Open)
{
    P.setPen(QPen(Folder.darker(150), 1));
    P.setBrush(Folder);
    P.drawRect(QRectF(1.5, 4.5, 13, 9));
    P.drawRect(QRectF(1.5, 2.5, 5, 2));
    // The flap is painted last and in a lighter shade, so it covers the lower part of the folder's
    // body and leans to the right of it.
    if (Open) {
        P.setBrush(Folder.lighter(120));
        QPolygonF Flap({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)});
        P.drawPolygon(Flap);
    }
}

// X and Y shift the whole glass. Unshifted, the lens spans 2 to 10 and the handle runs from 9.5 to
// 13.5.
void Magnifier(QPainter& P, qreal X = 0, qreal Y = 0)
{
    P.setPen(QPen(Ink, 1.6));
    P.setBrush(QColor(200, 230, 255));
    P.drawEllipse(QRectF(X + 2, Y + 2, 8, 8));
    P.setPen(QPen(Ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(X + 9.5, Y + 9.5), QPointF(X + 13.5, Y + 13.5));
}

// The order builds the solid: first the body, then the lower ellipse over its straight bottom
// edge, last the lighter lid over its top edge. The lid ends at y = 6, so text drawn from there
// down stands on the body.
void Cylinder(QPainter& P, const QColor& C)
{
    P.setPen(QPen(C.darker(160), 1));
    P.setBrush(C);
    P.drawRect(QRectF(2.5, 4, 11, 8.5));
    P.drawEllipse(QRectF(2.5, 10, 11, 4.5));
    P.setBrush(C.lighter(130));
    P.drawEllipse(QRectF(2.5, 1.5, 11, 4.5));
}

void Gear(QPainter& P, const QColor& C)
{
    P.setPen(QPen(C.darker(150), 1));
    P.setBrush(C);
    // The turning must not reach the discs below, so the coordinates are saved here and restored
    // after the teeth.
    P.save();
    P.translate(8, 8);
    // Eight steps of 45 degrees make the full circle. Each tooth reaches from 7.5 to 4 units from
    // the centre, and the disc of radius 5.5 drawn afterwards hides the inner ends.
    for (int I = 0; I < 8; ++I) {
        P.drawRect(QRectF(-1.5, -7.5, 3, 3.5));
        P.rotate(45);
    }
    P.restore();
    P.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    P.setBrush(Paper);
    P.drawEllipse(QRectF(5.5, 5.5, 5, 5));
}

// Letters in the bold face of the windows' captions (the repository list's headings use it on the
// first frame already, so the pictures load no face of their own).
void Letters(QPainter& P, const QString& Text, const QColor& C, const QRectF& R = QRectF(0, 0, 16, 16))
{
    QFont F(QStringLiteral("Tahoma"));
    // A size in pixels does not depend on the image's dots per inch, and it follows the painter's
    // scale like the other shapes.
    F.setPixelSize(9);
    F.setBold(true);
    P.setFont(F);
    P.setPen(C);
    P.drawText(R, Qt::AlignCenter, Text);
}

// A blue disc with a white letter (help and about).
void LetterDisc(QPainter& P, const QString& Letter)
{
    P.setPen(QPen(Blue.darker(130), 1));
    P.setBrush(Blue);
    P.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // The default rectangle of Letters is the whole 16 by 16 square, whose centre (8, 8) is also
    // the centre of the disc.
    Letters(P, Letter, Qt::white);
}

// Maps a picture index to a freshly drawn image; nothing is kept between calls. An index with no
// case gives a null image, which the caller has to check for.
QImage Picture(int Index)
{
    switch (Index) {
    case ciCut:
        return Draw([](QPainter& P) {
            P.setPen(QPen(Ink, 1.2));
            P.drawLine(QPointF(5, 1.5), QPointF(10.5, 10));
            P.drawLine(QPointF(11, 1.5), QPointF(5.5, 10));
            P.setPen(QPen(Red, 1.4));
            // Without a brush the finger rings stay hollow.
            P.setBrush(Qt::NoBrush);
            P.drawEllipse(QRectF(2, 10, 4.5, 4.5));
            P.drawEllipse(QRectF(9.5, 10, 4.5, 4.5));
        });
    case ciCopy:
        return Draw([](QPainter& P) {
            Sheet(P, QRectF(1.5, 1.5, 8, 10));
            // The second sheet comes later so that it covers the corner of the first.
            Sheet(P, QRectF(6.5, 4.5, 8, 10));
            Lines(P, 8.5, 8.5, 3, 4);
        });
    case ciPaste:
        return Draw([](QPainter& P) {
            P.setPen(QPen(QColor(120, 80, 30), 1));
            P.setBrush(QColor(200, 150, 80));
            P.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1.5, 1.5);
            P.setBrush(QColor(150, 150, 150));
            P.drawRect(QRectF(4.5, 1.5, 4, 2.5));
            Sheet(P, QRectF(6.5, 6.5, 8, 8.5));
        });
    case ciDelete:
        return Draw([](QPainter& P) {
            P.setPen(QPen(Red, 2.6, Qt::SolidLine, Qt::RoundCap));
            P.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            P.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        });
    case ciOpen:
    case ciOpenFolder:
        return Draw([](QPainter& P) { FolderShape(P, true); });
    case ciFolder:
        return Draw([](QPainter& P) { FolderShape(P, false); });
    case ciSave:
        return Draw([](QPainter& P) {
            P.setPen(QPen(QColor(20, 50, 120), 1));
            P.setBrush(Blue);
            P.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
            P.setBrush(Paper);
            P.drawRect(QRectF(4.5, 1.5, 7, 5));
            P.setBrush(QColor(180, 180, 180));
            P.drawRect(QRectF(4.5, 9.5, 7, 5));
        });
    case ciPreview:
        return Draw([](QPainter& P) {
            Sheet(P);
            Magnifier(P, 2, 2);
        });
    case ciUndo:
    case ciRedo: {
        const bool Undo = Index == ciUndo;
        return Draw([Undo](QPainter& P) {
            // Redo is the undo picture mirrored. The scale flips x and the shift brings it back
            // onto the canvas, so x becomes 16 - x: the arrow's tip at 1 moves to 15. The flip
            // alone would put everything at negative x.
            if (!Undo) {
                P.translate(16, 0);
                P.scale(-1, 1);
            }
            P.setPen(QPen(Blue, 2, Qt::SolidLine, Qt::RoundCap));
            P.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. This one starts at the top (90) and, being negative, runs 240 degrees
            // clockwise to the lower left.
            P.drawArc(QRectF(3, 4, 10, 9), 90 * 16, -240 * 16);
            P.setPen(Qt::NoPen);
            P.setBrush(Blue);
            P.drawPolygon(QPolygonF({QPointF(1, 6), QPointF(7, 2), QPointF(7, 9)}));
        });
    }
    case ciFind:
        return Draw([](QPainter& P) { Magnifier(P); });
    case ciReplace:
        return Draw([](QPainter& P) {
            Letters(P, QStringLiteral("a"), Ink, QRectF(0, 0, 8, 9));
            Letters(P, QStringLiteral("b"), Blue, QRectF(8, 7, 8, 9));
            P.setPen(QPen(Green, 1.4));
            P.drawLine(QPointF(4, 10), QPointF(4, 13));
            P.drawLine(QPointF(4, 13), QPointF(8, 13));
        });
    case ciHelp:
        return Draw([](QPainter& P) { LetterDisc(P, QStringLiteral("?")); });
    case ciAbout:
        return Draw([](QPainter& P) { LetterDisc(P, QStringLiteral("i")); });
    case ciPrint:
        return Draw([](QPainter& P) {
            Sheet(P, QRectF(4.5, 1.5, 7, 6));
            P.setPen(QPen(Ink, 1));
            P.setBrush(QColor(170, 170, 170));
            P.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
            // The printed page is painted after the printer's body so that it appears to come out
            // in front of it.
            P.setBrush(Paper);
            P.drawRect(QRectF(4.5, 10.5, 7, 4));
        });
    case ciAdd:
        return Draw([](QPainter& P) {
            P.setPen(QPen(Green, 3, Qt::SolidLine, Qt::FlatCap));
            P.drawLine(QPointF(8, 2), QPointF(8, 14));
            P.drawLine(QPointF(2, 8), QPointF(14, 8));
        });
    case ciUp:
    case ciDown:
        return Draw([Index](QPainter& P) {
            P.setPen(Qt::NoPen);
            P.setBrush(Blue);
            if (Index == ciUp) {
                P.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(14, 9), QPointF(2, 9)}));
                P.drawRect(QRectF(6, 9, 4, 5));
            } else {
                P.drawPolygon(QPolygonF({QPointF(8, 14), QPointF(14, 7), QPointF(2, 7)}));
                P.drawRect(QRectF(6, 2, 4, 5));
            }
        });
    case ciNew:
        return Draw([](QPainter& P) {
            Sheet(P);
            P.setPen(QPen(Yellow.darker(130), 1));
            P.setBrush(Yellow);
            P.drawEllipse(QRectF(9, 0.5, 6, 6));
        });
    case ciRefresh:
        return Draw([](QPainter& P) {
            P.setPen(QPen(Green, 2));
            P.setBrush(Qt::NoBrush);
            // From 30 degrees the arc runs 280 degrees counter-clockwise and ends at 310, leaving
            // a gap of 80 degrees on the right. The arrowhead below covers the end at 30 degrees.
            P.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
            P.setPen(Qt::NoPen);
            P.setBrush(Green);
            P.drawPolygon(QPolygonF({QPointF(15, 1.5), QPointF(15, 7.5), QPointF(9, 7.5)}));
        });
    case ciDatabase:
        return Draw([](QPainter& P) { Cylinder(P, QColor(220, 190, 90)); });
    case ciBack:
        return Draw([](QPainter& P) { Arrow(P, true, Green); });
    case ciForward:
        return Draw([](QPainter& P) { Arrow(P, false, Green); });
    case ciEditorOptions:
        return Draw([](QPainter& P) {
            Sheet(P);
            Lines(P, 5.5, 5.5, 4, 5);
            P.setPen(QPen(QColor(150, 90, 30), 2, Qt::SolidLine, Qt::RoundCap));
            P.drawLine(QPointF(14, 4), QPointF(8, 12));
        });
    case ciDuplicate:
        return Draw([](QPainter& P) {
            Sheet(P, QRectF(1.5, 1.5, 8, 10));
            Sheet(P, QRectF(6.5, 4.5, 8, 10));
            // The plus is centred on (10.5, 9.5), the middle of the front sheet.
            P.setPen(QPen(Green, 1.6));
            P.drawLine(QPointF(10.5, 7), QPointF(10.5, 12));
            P.drawLine(QPointF(8, 9.5), QPointF(13, 9.5));
        });
    case ciOptions:
        return Draw([](QPainter& P) { Gear(P, QColor(140, 140, 160)); });
    case ciRegisteredDatabases:
        return Draw([](QPainter& P) {
            Cylinder(P, QColor(220, 190, 90));
            Lines(P, 4.5, 8.5, 2, 7);
        });
    case ciRegisteredRepositories:
        return Draw([](QPainter& P) {
            FolderShape(P, false);
            Lines(P, 4.5, 8.5, 2, 7);
        });
    case ciNewDBNovix:
    case ciEditDBNovix: {
        const bool New = Index == ciNewDBNovix;
        return Draw([New](QPainter& P) {
            Cylinder(P, QColor(120, 170, 220));
            // The rectangle is centred on (8, 9), one unit below the canvas centre, which keeps
            // the sign clear of the lid.
            Letters(P, New ? QStringLiteral("+") : QStringLiteral("e"), Ink, QRectF(2, 4, 12, 10));
        });
    }
    case ciFixColumns:
        return Draw([](QPainter& P) {
            P.setPen(QPen(Ink, 1));
            P.setBrush(Paper);
            P.drawRect(QRectF(1.5, 2.5, 13, 11));
            P.setBrush(QColor(190, 190, 190));
            P.drawRect(QRectF(1.5, 2.5, 4, 11));
            P.drawLine(QPointF(10, 2.5), QPointF(10, 13.5));
        });
    case ciSingleRecord:
        return Draw([](QPainter& P) {
            P.setPen(QPen(Ink, 1));
            P.setBrush(Paper);
            P.drawRect(QRectF(1.5, 2.5, 13, 11));
            Lines(P, 3.5, 5.5, 4, 9);
        });
    case ciDataSet:
        return Draw([](QPainter& P) {
            P.setPen(QPen(Ink, 1));
            P.setBrush(Paper);
            P.drawRect(QRectF(1.5, 2.5, 13, 11));
            P.setBrush(QColor(170, 200, 240));
            P.drawRect(QRectF(1.5, 2.5, 13, 3));
            P.drawLine(QPointF(6, 5.5), QPointF(6, 13.5));
            P.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
        });
    case ciBringToFront:
    case ciSendToBack: {
        const bool Front = Index == ciBringToFront;
        return Draw([Front](QPainter& P) {
            // Two overlapping boxes; the blue one lies above or below the white one.
            const QRectF Back(1.5, 1.5, 9, 8), Top(5.5, 6.5, 9, 8);
            // Captures the painter by reference, which is fine because the lambda is used only
            // inside this paint routine.
            auto Box = [&](const QRectF& R, const QColor& C) {
                P.setPen(QPen(Ink, 1));
                P.setBrush(C);
                P.drawRect(R);
            };
            if (Front) {
                Box(Back, Paper);
                Box(Top, Blue);
            } else {
                Box(Top, Paper);
                Box(Back, Blue);
            }
        });
    }
    case ciRecreate:
        return Draw([](QPainter& P) {
            // A table with a header row.
            P.setPen(QPen(Ink, 1));
            P.setBrush(Paper);
            P.drawRect(QRectF(1.5, 2.5, 13, 11));
            // The frame's pen covers 1 to 2 at the left and 2 to 3 at the top, so the fill starts
            // at (2, 3) and leaves the frame whole. It ends at y = 6, where the column line
            // begins.
            P.fillRect(QRectF(2, 3, 12, 3), Blue);
            P.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
            P.drawLine(QPointF(7.5, 6), QPointF(7.5, 13.5));
        });
    case ciAlignTops:
    case ciAlignBottoms:
    case ciAlignLefts:
    case ciAlignRights:
        return Draw([Index](QPainter& P) {
            // Two boxes of different lengths against one red line.
            P.save();
            // The picture is drawn once, for tops, and turned clockwise for the others: 180 puts
            // the red line at the bottom, 270 at the left, 90 at the right.
            const int Turn = Index == ciAlignTops ? 0 : Index == ciAlignBottoms ? 180 : Index == ciAlignLefts ? 270 : 90;
            // The painter applies the last transformation first: the centre moves to the origin,
            // the turn happens there, and the centre moves back. Turned by 180, the line from (1,
            // 2) to (15, 2) runs from (15, 14) to (1, 14).
            P.translate(8, 8);
            P.rotate(Turn);
            P.translate(-8, -8);
            P.setPen(QPen(Red, 1.4));
            P.drawLine(QPointF(1, 2), QPointF(15, 2));
            P.setPen(QPen(Ink, 1));
            P.setBrush(Blue);
            P.drawRect(QRectF(2.5, 3.5, 4, 10));
            P.setBrush(Paper);
            P.drawRect(QRectF(9.5, 3.5, 4, 6));
            P.restore();
        });
    case ciSameHeights:
    case ciSameWidths:
        return Draw([Index](QPainter& P) {
            // Two boxes of one size between arrows.
            P.save();
            // A quarter turn about the centre makes the boxes of 4 by 10 into boxes of 10 by 4,
            // one above the other, so equal heights become equal widths.
            if (Index == ciSameWidths) {
                P.translate(8, 8);
                P.rotate(90);
                P.translate(-8, -8);
            }
            P.setPen(QPen(Ink, 1));
            P.setBrush(Blue);
            P.drawRect(QRectF(2.5, 3.5, 4, 10));
            P.setBrush(Paper);
            P.drawRect(QRectF(9.5, 3.5, 4, 10));
            P.setPen(QPen(Red, 1));
            P.drawLine(QPointF(8, 2), QPointF(8, 15));
            P.restore();
        });
    case ciMore:
        return Draw([](QPainter& P) {
            P.setPen(Qt::NoPen);
            P.setBrush(Ink);
            P.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(12, 6), QPointF(8, 11)}));
        });
    case ciComment:
        return Draw([](QPainter& P) {
            P.setPen(QPen(Green.darker(120), 1.6, Qt::SolidLine, Qt::RoundCap));
            P.drawLine(QPointF(6, 2), QPointF(3, 14));
            P.drawLine(QPointF(12, 2), QPointF(9, 14));
        });
    default:
        // The null image marks an index without a picture; BuildControlImages tests for it.
        return QImage();
    }
}

} // namespace

// The callback captures nothing, so it does not depend on anything local to this function when it
// runs later. The same holds for the callbacks of the other two lists.
void BuildControlImages(TCustomImageList& List)
{
    List.Clear();
    // Drawn when a button, menu or dialog first shows one: most never show in a session.
    List.AddDrawn(ciControlImageCount, [](int I) {
        QImage Img = Picture(I);
        // A blank picture of the usual size stands in for a null one, so whoever draws the index
        // gets an image of 16 by 16 with nothing on it.
        if (Img.isNull()) {
            Img = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
            Img.fill(Qt::transparent);
        }
        return Img;
    });
}

void BuildTabImages(TCustomImageList& List)
{
    List.Clear();
    // The count and the switch belong together: indexes 0 and 1 reuse pictures of the control
    // list, and the default branch serves the remaining index 2.
    List.AddDrawn(3, [](int I) {
        switch (I) {
        case 0:
            return Picture(ciEditorOptions);
        case 1:
            return Picture(ciPreview);
        default:
            return Draw([](QPainter& P) {
                Sheet(P);
                Arrow(P, false, Blue);
            });
        }
    });
}

namespace {

// A sheet of a document format: the page with lines and a coloured band at its foot.
QImage FormatSheet(const QColor& Band, const std::function<void(QPainter&)>& Extra = {})
{
    // Band and Extra are copied into the paint routine. Extra replaces the standard text lines, it
    // does not add to them.
    return Draw([Band, Extra](QPainter& P) {
        Sheet(P, QRectF(2.5, 0.5, 11, 15));
        // An empty std::function tests as false, and calling it would throw, so this check is what
        // makes the argument optional.
        if (Extra)
            Extra(P);
        else
            Lines(P, 4.5, 4.5, 4, 6);
        // The band comes last, over the foot of the page, and sticks out 2 units to its left (0.5
        // against 2.5). Its top edge at 10.5 covers the fourth of the standard text lines, which
        // leaves those at 4.5, 6.5 and 8.5 in view.
        P.setPen(QPen(Band.darker(140), 1));
        P.setBrush(Band);
        P.drawRect(QRectF(0.5, 10.5, 12, 5));
    });
}

// A cell grid on the sheet (the spreadsheet formats).
void CellGrid(QPainter& P)
{
    P.setPen(QPen(QColor(120, 120, 120), 1));
    // The grid lines stop at y = 10, where the outline of the band begins, and lie 3 units apart
    // in both directions.
    for (qreal X : {4.5, 7.5, 10.5})
        P.drawLine(QPointF(X, 3), QPointF(X, 10));
    for (qreal Y : {3.5, 6.5, 9.5})
        P.drawLine(QPointF(4, Y), QPointF(11.5, Y));
}

// A framed picture (the picture formats): sky, sun and hills, a coloured band at its foot.
QImage PictureFrame(const QColor& Band)
{
    return Draw([Band](QPainter& P) {
        P.setPen(QPen(Ink, 1));
        P.setBrush(QColor(200, 230, 255));
        P.drawRect(QRectF(0.5, 1.5, 15, 13));
        P.setPen(Qt::NoPen);
        P.setBrush(Yellow);
        P.drawEllipse(QRectF(10, 3, 3.5, 3.5));
        P.setBrush(Green);
        // Both hills stand on y = 11, exactly where the outline of the band starts, so no sky
        // shows between them.
        P.drawPolygon(QPolygonF({QPointF(1, 11), QPointF(5, 6), QPointF(9, 11)}));
        P.drawPolygon(QPolygonF({QPointF(6, 11), QPointF(10, 7.5), QPointF(15, 11)}));
        P.setPen(QPen(Band.darker(140), 1));
        P.setBrush(Band);
        P.drawRect(QRectF(0.5, 11.5, 15, 3));
    });
}

} // namespace

void BuildExportTypeImages(TCustomImageList& List)
{
    List.Clear();
    // Drawn when the export page first shows a format.
    List.AddDrawn(11, [](int I) {
        // Ten cases and the default cover indexes 0 to 10, matching the count of 11 above. A
        // format added at the end needs a higher count and a case of its own, or it would get the
        // picture of the default branch.
        switch (I) {
        case 0: // Prepared report: the program's own report sheet.
            return FormatSheet(Blue, [](QPainter& P) {
                Lines(P, 4.5, 3.5, 2, 6);
                P.setPen(QPen(Blue, 1));
                P.setBrush(QColor(200, 220, 255));
                P.drawRect(QRectF(4.5, 6.5, 6, 3));
            });
        case 1: // PDF
            return FormatSheet(Red);
        case 2: // XLSX
            // CellGrid has the signature of a paint routine, so it is passed as it is and takes
            // the place of the text lines.
            return FormatSheet(Green, CellGrid);
        case 3: // HTML: a globe
            return FormatSheet(QColor(230, 120, 30), [](QPainter& P) {
                P.setPen(QPen(Blue, 1));
                P.setBrush(QColor(200, 230, 255));
                P.drawEllipse(QRectF(4.5, 2.5, 6, 6));
                P.drawLine(QPointF(4.5, 5.5), QPointF(10.5, 5.5));
                P.drawLine(QPointF(7.5, 2.5), QPointF(7.5, 8.5));
            });
        case 4: // XLS
            return FormatSheet(Green.darker(130), CellGrid);
        case 5: // Text
            return FormatSheet(QColor(120, 120, 120));
        case 6: // BMP
            return PictureFrame(QColor(150, 60, 150));
        case 7: // PNG
            return PictureFrame(Blue);
        case 8: // JPEG
            return PictureFrame(Red);
        case 9: // GIF
            return PictureFrame(Green);
        default: // EMF
            return PictureFrame(QColor(120, 120, 120));
        }
    });
}

QImage DataSetStateBitmap(bool Open)
{
    // This format has no alpha channel, so the background colour has to mark the transparent
    // pixels.
    QImage Img(16, 16, QImage::Format_RGB32);
    Img.fill(QColor(255, 0, 255));
    QPainter P(&Img);
    // Smoothed edges would blend with the fuchsia into in-between shades that no longer equal the
    // key colour and would show as a pink rim. Whole-number coordinates go with this, as no
    // half-pixel positions are needed.
    P.setRenderHint(QPainter::Antialiasing, false);
    const QColor C = Open ? QColor(40, 160, 60) : QColor(170, 170, 170);
    P.setPen(C.darker(160));
    P.setBrush(C);
    P.drawRect(2, 4, 11, 8);
    P.drawEllipse(2, 10, 11, 4);
    // As in Cylinder, the lighter lid is painted last to cover the top edge of the body.
    P.setBrush(C.lighter(130));
    P.drawEllipse(2, 2, 11, 4);
    return Img;
}

// Uses QPixmap, so the application object must exist before this is called.
QIcon ProgramIcon()
{
    QIcon Icon;
    // Each size is painted anew from the same shapes rather than enlarged from one bitmap, so
    // edges stay sharp; the border of 0.8 units is 2.4 pixels wide at 48.
    for (int Size : {16, 32, 48})
        Icon.addPixmap(QPixmap::fromImage(Draw(
            [](QPainter& P) {
                P.setPen(QPen(QColor(0, 0, 90), 0.8));
                P.setBrush(QColor(0, 0, 128));
                P.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
                Sheet(P, QRectF(3.5, 2.5, 9, 11.5));
                P.setPen(Qt::NoPen);
                P.setBrush(QColor(40, 110, 200));
                // The three bars share a base line at 12.5 (9 + 3.5, 7 + 5.5, 5 + 7.5), so a
                // change to a bar's top needs the opposite change to its height.
                P.drawRect(QRectF(5, 9, 1.6, 3.5));
                P.drawRect(QRectF(7.3, 7, 1.6, 5.5));
                P.drawRect(QRectF(9.6, 5, 1.6, 7.5));
            },
            Size)));
    return Icon;
}

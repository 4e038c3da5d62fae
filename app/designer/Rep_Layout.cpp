// The designer window's layout: the four docks with the five tool bars and their buttons, the
// left dock panel with its splitter, the status bar, the design surface, the main menu and the
// surface's popup menu with their shortcuts.
#include "Rep.h"

#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMCtrl_Splitter.h"
#include "KMReport.h"
#include "TControlAlign.h"
#include "TStatusBar.h"
#include "kmControlImages.h"
#include "kmDock.h"
#include "kmImageList.h"
#include "kmMenu.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"

#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <QActionGroup>
#include <QComboBox>
#include <QKeySequence>
#include <QPainter>
#include <QEvent>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

// List entries as high as their text in the list's font plus a pixel above and below, so that
// no glyph of the first or last entry is cut by the list's edge.
class TListEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QSize S = QStyledItemDelegate::sizeHint(Option, Index);
        // Only ever raises the height: with a font 15 pixels high an entry gets at least 17, while
        // a base hint of 20 stays 20.
        S.setHeight(std::max(S.height(), QFontMetrics(Option.font).height() + 2));
        return S;
    }
};

// Lays the window's client area out again (once, after the current event) whenever the left
// dock panel changes its size by itself: its dock layout grows it to the tool windows' minimum
// size once they show, and the design surface must then make room for it.
class TRealignOnResize : public QObject {
public:
    // The parent owns the filter. CreateLayout passes the watched panel itself, so the filter and
    // its callback go away together with the panel.
    TRealignOnResize(QObject* Parent, std::function<void()> Realign) : QObject(Parent), FRealign(std::move(Realign)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // FPending folds a burst of resize and show events into one pass. Laying out straight from
        // the event would move the controls while the panel is still handling its own resize.
        if ((Event->type() == QEvent::Resize || Event->type() == QEvent::Show) && !FPending) {
            FPending = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the callback, because the new layout may resize the panel again;
                // that resize then queues another pass instead of being lost.
                FPending = false;
                FRealign();
            });
        }
        // The event is only observed, so the panel still gets it and arranges its own contents.
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FRealign;
    bool FPending = false;
};

// The pictures of the buttons that carry glyphs of their own, 16 x 16.
enum TRepGlyph {
    // rgLeft, rgCenter, rgRight and likewise rgTop, rgVCenter, rgBottom must stay next to each
    // other in this order, since Glyph subtracts the first of each three to get the mode 0, 1 or 2
    // for TextLines.
    rgColor, rgBold, rgItalic, rgUnderline, rgLeft, rgCenter, rgRight, rgTop, rgVCenter, rgBottom, rgLFrame,
    rgRFrame, rgTFrame, rgBFrame, rgFrame, rgNoFrame, rgLineColor, rgFill, rgLineStyle, rgArrow, rgLabel, rgDBText,
    rgFileText, rgExpression, rgImage, rgDBImage, rgFileImage, rgFileIcon, rgShape, rgCheck, rgDBCheck
};

const QColor Ink(40, 40, 40);
const QColor Blue(30, 80, 170);
const QColor Red(170, 30, 30);
const QColor Green(30, 140, 60);
const QColor Yellow(240, 200, 60);

void Letter(QPainter& P, const QString& S, bool Bold, bool Italic, bool Underline, const QColor& C, const QRectF& R)
{
    QFont F(QStringLiteral("DejaVu Serif"));
    // The letter's size comes from the height of its rectangle: the full square gives 16 pixels,
    // the 12 x 12 corner used beside a mark gives 12. The height must be above zero.
    F.setPixelSize(int(R.height()));
    F.setBold(Bold);
    F.setItalic(Italic);
    F.setUnderline(Underline);
    P.setFont(F);
    P.setPen(C);
    P.drawText(R, Qt::AlignCenter, S);
}

// Lines of text aligned left, centred, right (horizontal) or placed top, middle, bottom.
void TextLines(QPainter& P, int Mode, bool Vertical)
{
    P.setPen(QPen(Ink, 1));
    if (!Vertical) {
        const int Lens[4] = {12, 8, 12, 8};
        for (int I = 0; I < 4; ++I) {
            const int W = Lens[I];
            const int X = Mode == 0 ? 2 : Mode == 1 ? (16 - W) / 2 : 14 - W;
            // The rows lie at 3.5, 6.5, 9.5 and 12.5. The half puts the middle of a one-pixel pen
            // in the middle of a pixel row, so antialiasing does not smear the line over two rows.
            P.drawLine(QPointF(X, 3.5 + 3 * I), QPointF(X + W, 3.5 + 3 * I));
        }
    } else {
        P.setPen(QPen(QColor(150, 150, 150), 1));
        P.drawRect(QRectF(1.5, 1.5, 13, 13));
        P.setPen(QPen(Ink, 1));
        // The pair of lines lies at 4.5 and 6.5, at 7.5 and 9.5, or at 10.5 and 12.5, each time
        // inside the grey box that runs from 1.5 to 14.5.
        const qreal Y = Mode == 0 ? 4.5 : Mode == 1 ? 7.5 : 10.5;
        P.drawLine(QPointF(4, Y), QPointF(12, Y));
        P.drawLine(QPointF(4, Y + 2), QPointF(10, Y + 2));
    }
}

void Frame(QPainter& P, bool L, bool R, bool T, bool B)
{
    // The dotted square is drawn for every variant and the chosen sides go over it in a thick pen.
    // With no side chosen the dotted square alone is the picture for no frame.
    P.setPen(QPen(QColor(170, 170, 170), 1, Qt::DotLine));
    P.drawRect(QRectF(2.5, 2.5, 11, 11));
    P.setPen(QPen(Ink, 2));
    if (L)
        P.drawLine(QPointF(2.5, 2), QPointF(2.5, 14));
    if (R)
        P.drawLine(QPointF(13.5, 2), QPointF(13.5, 14));
    if (T)
        P.drawLine(QPointF(2, 2.5), QPointF(14, 2.5));
    if (B)
        P.drawLine(QPointF(2, 13.5), QPointF(14, 13.5));
}

void DBMark(QPainter& P)
{
    // A small data cylinder in the lower right corner.
    P.setPen(QPen(Ink, 0.8));
    // Pen and brush are set anew because the picture drawn before may have left others behind;
    // Picture, for one, ends with no pen at all.
    P.setBrush(Yellow);
    P.drawRect(QRectF(9.5, 10, 5, 4.5));
    // The ellipse is centred on y 10, the top edge of the rectangle, and is drawn second so that
    // it covers this edge and reads as the cylinder's lid.
    P.drawEllipse(QRectF(9.5, 8.8, 5, 2.4));
}

void FileMark(QPainter& P)
{
    P.setPen(QPen(Ink, 0.8));
    P.setBrush(Qt::white);
    // A sheet with its upper right corner cut off between (13, 8.5) and (14.5, 10). Its white
    // filling hides what lies beneath, so the mark has to be drawn after the main picture.
    QPainterPath Path;
    Path.moveTo(9.5, 8.5);
    Path.lineTo(13, 8.5);
    Path.lineTo(14.5, 10);
    Path.lineTo(14.5, 14.5);
    Path.lineTo(9.5, 14.5);
    Path.closeSubpath();
    P.drawPath(Path);
}

// The common ground of the three image glyphs; Glyph adds a data or file mark on top for two of
// them.
void Picture(QPainter& P)
{
    P.setPen(QPen(Ink, 1));
    P.setBrush(QColor(190, 220, 250));
    P.drawRect(QRectF(1.5, 2.5, 12, 10));
    // The hill and the sun are filled without outlines. The pen stays off when the function
    // returns, so whatever is drawn next must set its own.
    P.setPen(Qt::NoPen);
    P.setBrush(Green);
    P.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(6, 6), QPointF(10, 12)}));
    P.setBrush(Yellow);
    P.drawEllipse(QRectF(9, 4, 3, 3));
}

// The tick comes last, over the white filling of the box. The data mark of the other check glyph
// then goes on top in Glyph.
void CheckBox(QPainter& P)
{
    P.setPen(QPen(Ink, 1));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(2.5, 2.5, 9, 9));
    P.setPen(QPen(Blue, 1.6));
    P.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(6.5, 9.5), QPointF(10.5, 4)}));
}

QImage Glyph(TRepGlyph G)
{
    QImage Img(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn.
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    const QRectF Full(0, 0, 16, 16);
    switch (G) {
    case rgColor:
        // The rectangle starts one pixel above the picture and is 13 high, which ends the letter
        // at y 12, where the colour strip begins.
        Letter(P, QStringLiteral("A"), true, false, false, Ink, QRectF(0, -1, 16, 13));
        P.fillRect(QRectF(1, 12, 14, 3), Red);
        break;
    case rgBold:
        Letter(P, QStringLiteral("B"), true, false, false, Ink, Full);
        break;
    case rgItalic:
        Letter(P, QStringLiteral("I"), false, true, false, Ink, Full);
        break;
    case rgUnderline:
        Letter(P, QStringLiteral("U"), false, false, true, Ink, Full);
        break;
    case rgLeft:
    case rgCenter:
    case rgRight:
        // The distance from rgLeft is the mode: rgCenter gives 1 and rgRight gives 2.
        TextLines(P, G - rgLeft, false);
        break;
    case rgTop:
    case rgVCenter:
    case rgBottom:
        // The same mode numbers, counted from rgTop, now choose a height instead of an indent.
        TextLines(P, G - rgTop, true);
        break;
    case rgLFrame:
        Frame(P, true, false, false, false);
        break;
    case rgRFrame:
        Frame(P, false, true, false, false);
        break;
    case rgTFrame:
        Frame(P, false, false, true, false);
        break;
    case rgBFrame:
        Frame(P, false, false, false, true);
        break;
    case rgFrame:
        Frame(P, true, true, true, true);
        break;
    case rgNoFrame:
        Frame(P, false, false, false, false);
        break;
    case rgLineColor:
        P.setPen(QPen(Ink, 1));
        P.drawLine(QPointF(2, 11), QPointF(12, 2));
        P.fillRect(QRectF(1, 12, 14, 3), Blue);
        break;
    case rgFill:
        P.setPen(QPen(Ink, 1));
        P.setBrush(Qt::white);
        P.drawRect(QRectF(3.5, 2.5, 8, 7));
        P.fillRect(QRectF(1, 12, 14, 3), Yellow);
        break;
    case rgLineStyle:
        P.setPen(QPen(Ink, 1));
        P.drawLine(QPointF(1, 3.5), QPointF(15, 3.5));
        P.setPen(QPen(Ink, 1, Qt::DashLine));
        P.drawLine(QPointF(1, 7.5), QPointF(15, 7.5));
        P.setPen(QPen(Ink, 1, Qt::DotLine));
        P.drawLine(QPointF(1, 11.5), QPointF(15, 11.5));
        break;
    case rgArrow:
        P.setPen(QPen(Ink, 1));
        P.setBrush(Qt::white);
        P.drawPolygon(QPolygonF({QPointF(4, 1.5), QPointF(4, 13), QPointF(7, 10), QPointF(9.5, 14.5),
                                 QPointF(11, 13.8), QPointF(8.5, 9.5), QPointF(12, 9.5)}));
        break;
    case rgLabel:
        Letter(P, QStringLiteral("A"), false, false, false, Ink, Full);
        break;
    case rgDBText:
        // The text is kept to the upper left 12 x 12 pixels, so that the mark in the lower right
        // corner covers little of it.
        Letter(P, QStringLiteral("ab"), false, false, false, Ink, QRectF(0, 0, 12, 12));
        DBMark(P);
        break;
    case rgFileText:
        Letter(P, QStringLiteral("ab"), false, false, false, Ink, QRectF(0, 0, 12, 12));
        FileMark(P);
        break;
    case rgExpression:
        Letter(P, QStringLiteral("fx"), false, true, false, Blue, Full);
        break;
    case rgImage:
        Picture(P);
        break;
    case rgDBImage:
        Picture(P);
        DBMark(P);
        break;
    case rgFileImage:
        Picture(P);
        FileMark(P);
        break;
    case rgFileIcon:
        P.setPen(QPen(Ink, 1));
        P.setBrush(QColor(230, 180, 70));
        P.drawRect(QRectF(2.5, 3.5, 9, 8));
        FileMark(P);
        break;
    case rgShape:
        P.setPen(QPen(Ink, 1));
        P.setBrush(QColor(190, 220, 250));
        P.drawEllipse(QRectF(1.5, 3.5, 9, 9));
        // The filling is switched off so that the square, drawn second, shows the circle through
        // it where the two overlap.
        P.setBrush(Qt::NoBrush);
        P.drawRect(QRectF(6.5, 1.5, 8, 8));
        break;
    case rgCheck:
        CheckBox(P);
        break;
    case rgDBCheck:
        CheckBox(P);
        DBMark(P);
        break;
    }
    return Img;
}

// Creates a tool bar in the given dock at a start position inside it. CreateLayout calls the bar's
// Loaded only after the buttons have been added.
TkmToolBar* MakeBar(QWidget* Owner, TkmDock* D, const char* Name, QRect R, TDockOrientation O)
{
    auto* B = new TkmToolBar(Owner, D);
    B->setObjectName(QLatin1String(Name));
    B->setGeometry(R);
    B->SetOrientation(O);
    return B;
}

// Creates a button of the wanted class, 27 pixels high, with a Tag stored as a dynamic property
// that the rest of the window reads back by name.
template <class T = TkmSoftButton>
T* MakeButton(TkmToolBar* Bar, const char* Name, int Tag, int Image, int Width = 27)
{
    auto* B = new T(Bar);
    B->setObjectName(QLatin1String(Name));
    B->setProperty("Tag", Tag);
    B->resize(Width, 27);
    SetControlAlign(B, alLeft);
    // A negative index means the button has no picture from the shared list. Without a PreviewHost
    // there is no list either, and the button is still made, only without a picture.
    if (Image >= 0 && PreviewHost) {
        B->SetImages(PreviewHost->ButtonImages());
        B->SetImageIndex(Image);
    }
    return B;
}

template <class T = TkmSoftButton>
T* MakeGlyphButton(TkmToolBar* Bar, const char* Name, int Tag, TRepGlyph G, int Width = 27)
{
    // Passes -1 so that no list picture is set, then gives the button a drawn glyph. BaseGlyph
    // later keeps this glyph as the ground for the picker colours.
    T* B = MakeButton<T>(Bar, Name, Tag, -1, Width);
    B->SetGlyph(Glyph(G));
    return B;
}

TkmSeparator* MakeSeparator(TkmToolBar* Bar, const char* Name, bool Blank = false)
{
    auto* S = new TkmSeparator(Bar);
    S->setObjectName(QLatin1String(Name));
    S->SetBlank(Blank);
    return S;
}

// Adds an entry under Parent and stores its Tag, 0 when none is given. An entry becomes a sub-menu
// by being used as Parent for others, as NToolBars and NAlign are.
TkmMenuItem* Item(TkmMenuItem* Parent, const char* Name, const char* Caption, int Tag = 0, int Image = -1,
                  const QKeySequence& Shortcut = QKeySequence())
{
    TkmMenuItem* I = NewMenuItem(Parent, Name, Caption, Image, Shortcut);
    I->setProperty("Tag", Tag);
    return I;
}

void Separator(TkmMenuItem* Parent) { AddMenuSeparator(Parent); }

} // namespace

// Builds from the outside in: the client area, then docks, status bar and design surface as its
// children, then the bars in their docks, then the buttons in their bars. Each step needs the
// objects of the one before. The handlers and the first complete layout come last.
void TRepFrm::CreateLayout()
{
    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setAutoFillBackground(true);
    QPalette Pal = ClientArea->palette();
    Pal.setColor(QPalette::Window, Qt::white);
    setCentralWidget(ClientArea);
    auto MakeDock = [this](const char* Name, TAlign A, QSize S) {
        auto* D = new TkmDock(ClientArea);
        D->setObjectName(QLatin1String(Name));
        // The row height equals the height of the tool bars, 31 pixels, so each row of a dock
        // takes one line of bars.
        D->SetRowSize(31);
        D->resize(S);
        D->SetAlign(A);
        return D;
    };
    // Three rows of 31 pixels and one more make 94; the bars below start at y 0, 31 and 62 to
    // match.
    Dock = MakeDock("Dock", alTop, {603, 94});
    StatusBar = new TStatusBar(ClientArea);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->SetPanelCount(6);
    // The three panels of 26 pixels are numbers 2 to 4, the ones that CreateFormatHandlers has
    // painted by StatusBarDrawPanel. Panel 1, 90 wide, shows the position. A change of order here
    // must be followed there.
    const qint32 Widths[6] = {200, 90, 26, 26, 26, 50};
    for (int I = 0; I < 6; ++I)
        StatusBar->SetPanelWidth(I, Widths[I]);
    StatusBar->resize(603, StatusBar->sizeHint().height());
    SetControlAlign(StatusBar, alBottom);
    // The bottom and left docks get no bar here and so start only one pixel thick.
    DockBottom = MakeDock("DockBottom", alBottom, {603, 1});
    DockLeft = MakeDock("DockLeft", alLeft, {1, 100});
    LeftDockPanel = new QMainWindow(ClientArea);
    // A main window always makes itself a top-level window; this one is a child of the client
    // area (a dock site for the tool windows).
    LeftDockPanel->setWindowFlags(Qt::Widget);
    LeftDockPanel->setObjectName(QStringLiteral("LeftDockPanel"));
    LeftDockPanel->setDockOptions(QMainWindow::AnimatedDocks);
    // The panel starts with no width; SetLeftDockWidth or its own dock layout widens it.
    LeftDockPanel->resize(0, 100);
    SetControlAlign(LeftDockPanel, alLeft);
    // The filter is a child of the panel it watches. Realign is called through the window, so the
    // whole client area is arranged again and not just the panel.
    LeftDockPanel->installEventFilter(new TRealignOnResize(LeftDockPanel, [this] { Realign(); }));
    VSplitter = new TkmSplitter(ClientArea);
    VSplitter->setObjectName(QStringLiteral("VSplitter"));
    VSplitter->SetAlign(alLeft);
    VSplitter->resize(4, 100);
    VSplitter->SetMinSize(126);
    VSplitter->setCursor(Qt::SplitHCursor);
    // Stays hidden while the panel beside it has no width and there is nothing to drag.
    VSplitter->hide();
    DockRight = MakeDock("DockRight", alRight, {31, 100});
    ReportDesignerBox = new TkmReportDesignerBox(ClientArea);
    ReportDesignerBox->setObjectName(QStringLiteral("ReportDesignerBox"));
    // Takes the space that the docks, the left panel and the status bar leave free.
    SetControlAlign(ReportDesignerBox, alClient);

    Panel1 = MakeBar(this, Dock, "Panel1", {1, 0, 387, 31}, doHorz);
    // Panel3 starts at x 1 and is 328 wide, so AlignPanel, which shares its row, begins at 329.
    // Changing one width means moving the other bar.
    Panel3 = MakeBar(this, Dock, "Panel3", {1, 31, 328, 31}, doHorz);
    AlignPanel = MakeBar(this, Dock, "AlignPanel", {329, 31, 181, 31}, doHorz);
    Panel2 = MakeBar(this, Dock, "Panel2", {1, 62, 537, 31}, doHorz);
    // The object palette is the only bar that starts in the right dock, and it is as wide as that
    // dock, 31 pixels.
    Panel4 = MakeBar(this, DockRight, "Panel4", {0, 0, 31, 343}, doBoth);

    // The standard bar.
    LoadBtn = MakeButton(Panel1, "LoadBtn", 0, ciOpen);
    // Opening is hidden in three places: this button, NLoad1 in the main menu and NLoad in the
    // popup menu. They have to be shown together.
    LoadBtn->hide();
    SaveBtn = MakeButton(Panel1, "SaveBtn", 0, ciSave);
    // Saving starts disabled here and in both menus, on NSave1 and NSave, so the three states must
    // be kept in step.
    SaveBtn->setEnabled(false);
    ViewBtn = MakeButton(Panel1, "ViewBtn", 0, ciPreview);
    MakeSeparator(Panel1, "Sep8");
    // A popup button is 39 wide against 27 for a plain one.
    RecreateBtn = MakeButton<TkmPopupButton>(Panel1, "RecreateBtn", 0, ciRecreate, 39);
    MakeSeparator(Panel1, "Sep9");
    // Cut, Copy, Paste and Delete carry the Tags 0 to 3 on the bar, in the Edit menu and in the
    // popup menu. The numbers must stay equal across the three sets.
    CutBtn = MakeButton(Panel1, "CutBtn", 0, ciCut);
    CopyBtn = MakeButton(Panel1, "CopyBtn", 1, ciCopy);
    PasteBtn = MakeButton(Panel1, "PasteBtn", 2, ciPaste);
    PasteBtn->setEnabled(false);
    DelBtn = MakeButton(Panel1, "DelBtn", 3, ciDelete);
    MakeSeparator(Panel1, "Sep10");
    UndoBtn = MakeButton(Panel1, "UndoBtn", 0, ciUndo);
    UndoBtn->setEnabled(false);
    RedoBtn = MakeButton(Panel1, "RedoBtn", 0, ciRedo);
    RedoBtn->setEnabled(false);
    MakeSeparator(Panel1, "Sep12");
    // These two carry 0 and 1, while the popup menu's items for the same commands carry 201 and
    // 202, so the Tags of the two sets cannot be compared directly.
    FrontBtn = MakeButton(Panel1, "FrontBtn", 0, ciBringToFront);
    BackBtn = MakeButton(Panel1, "BackBtn", 1, ciSendToBack);
    MakeSeparator(Panel1, "Sep11");
    FindBtn = MakeButton(Panel1, "FindBtn", 0, ciFind);

    // The format bar.
    FontPanel = new QWidget(Panel2);
    FontPanel->setObjectName(QStringLiteral("FontPanel"));
    // Both boxes sit on one panel, so the bar places them as a unit. The font box ends at 160, the
    // size box runs from 164 to 213, and the panel's 220 pixels leave a small margin.
    FontPanel->resize(220, 27);
    SetControlAlign(FontPanel, alLeft);
    FontCombo = new TKMFontCombo(FontPanel);
    FontCombo->setObjectName(QStringLiteral("FontCombo"));
    FontCombo->setGeometry(2, 3, 158, 21);
    FSizeCombo = new QComboBox(FontPanel);
    FSizeCombo->setObjectName(QStringLiteral("FSizeCombo"));
    FSizeCombo->setEditable(true);
    // A size typed by hand, such as 13, is accepted as text but is not added to the list.
    FSizeCombo->setInsertPolicy(QComboBox::NoInsert);
    FSizeCombo->setGeometry(164, 3, 49, 21);
    // The list's entries as high as their text in the list's font (the box's own list entries
    // are measured for a taller control and cut the first entry's top).
    FSizeCombo->setItemDelegate(new TListEntryDelegate(FSizeCombo));
    for (const char* S : {"6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36",
                          "48", "72"})
        FSizeCombo->addItem(QString::fromLatin1(S));
    FColorBtn = MakeGlyphButton<TkmPopupButton>(Panel2, "FColorBtn", 0, rgColor, 39);
    // The button's face and its arrow act separately: the face runs OnClick and the arrow OnPopup,
    // both set in CreateFormatHandlers.
    FColorBtn->SetSeparateDropDown(true);
    MakeSeparator(Panel2, "Sep3", true);
    BoldBtn = MakeGlyphButton(Panel2, "BoldBtn", 0, rgBold);
    ItalicBtn = MakeGlyphButton(Panel2, "ItalicBtn", 1, rgItalic);
    UnderlineBtn = MakeGlyphButton(Panel2, "UnderlineBtn", 2, rgUnderline);
    // Each style has a group of its own, so bold, italic and underline can be down at the same
    // time. Allowing all up lets the single button of a group be released again.
    const std::pair<TkmSoftButton*, int> StyleGroups[] = {{BoldBtn, 31}, {ItalicBtn, 32}, {UnderlineBtn, 33}};
    for (const auto& Pair : StyleGroups) {
        Pair.first->SetGroupIndex(Pair.second);
        Pair.first->SetAllowAllUp(true);
    }
    MakeSeparator(Panel2, "Sep4");
    LeftBtn = MakeGlyphButton(Panel2, "LeftBtn", 0, rgLeft);
    // The Tag is the alignment's value and not the place on the bar: centre is 2 and right is 1,
    // as UpdateTextControls reads them.
    CenterBtn = MakeGlyphButton(Panel2, "CenterBtn", 2, rgCenter);
    RightBtn = MakeGlyphButton(Panel2, "RightBtn", 1, rgRight);
    MakeSeparator(Panel2, "Sep5");
    TopBtn = MakeGlyphButton(Panel2, "TopBtn", 0, rgTop);
    // Numbered like the horizontal set, with the middle as 2 and the bottom as 1.
    VCenterBtn = MakeGlyphButton(Panel2, "VCenterBtn", 2, rgVCenter);
    BottomBtn = MakeGlyphButton(Panel2, "BottomBtn", 1, rgBottom);
    for (TkmSoftButton* B : {LeftBtn, CenterBtn, RightBtn}) {
        // One group for the three, so pressing one releases the others. All may be up, which
        // UpdateTextControls needs when the selected objects have no alignment in common.
        B->SetGroupIndex(10);
        B->SetAllowAllUp(true);
    }
    for (TkmSoftButton* B : {TopBtn, VCenterBtn, BottomBtn}) {
        // A second group number keeps the vertical choice independent of the horizontal one.
        B->SetGroupIndex(20);
        B->SetAllowAllUp(true);
    }

    // The lines and filling bar.
    LFrameBtn = MakeGlyphButton(Panel3, "LFrameBtn", 0, rgLFrame);
    RFrameBtn = MakeGlyphButton(Panel3, "RFrameBtn", 1, rgRFrame);
    TFrameBtn = MakeGlyphButton(Panel3, "TFrameBtn", 2, rgTFrame);
    BFrameBtn = MakeGlyphButton(Panel3, "BFrameBtn", 3, rgBFrame);
    int Group = 11;
    for (TkmSoftButton* B : {LFrameBtn, RFrameBtn, TFrameBtn, BFrameBtn}) {
        // The four sides get the groups 11 to 14, one each, so any combination of sides can be
        // down.
        B->SetGroupIndex(Group++);
        B->SetAllowAllUp(true);
    }
    MakeSeparator(Panel3, "Sep6");
    // Tags 4 and 5 continue the numbers of the four sides. These two get no group, since they act
    // on all sides at once and hold no state.
    FrameBtn = MakeGlyphButton(Panel3, "FrameBtn", 4, rgFrame);
    NoFrameBtn = MakeGlyphButton(Panel3, "NoFrameBtn", 5, rgNoFrame);
    MakeSeparator(Panel3, "Sep7");
    // All three start with Tag 0, which UpdateLayout shows as palette entry 0 for the line colour,
    // no fill for the filling and a solid line for the style.
    LColorBtn = MakeGlyphButton<TkmPopupButton>(Panel3, "LColorBtn", 0, rgLineColor, 39);
    ColorBtn = MakeGlyphButton<TkmPopupButton>(Panel3, "ColorBtn", 0, rgFill, 39);
    // Wider than the other pickers because UpdateLayout gives it a line picture 40 pixels wide.
    LStyleBtn = MakeGlyphButton<TkmPopupButton>(Panel3, "LStyleBtn", 0, rgLineStyle, 61);
    for (TkmPopupButton* B : {LColorBtn, ColorBtn, LStyleBtn})
        B->SetSeparateDropDown(true);

    // The alignment bar.
    TBtn = MakeButton(AlignPanel, "TBtn", 0, ciAlignTops);
    BBtn = MakeButton(AlignPanel, "BBtn", 1, ciAlignBottoms);
    // The Tags 0 to 5 on this bar are the same as those of the Align entries in the popup menu:
    // tops, bottoms, lefts, rights, heights, widths.
    LBtn = MakeButton(AlignPanel, "LBtn", 2, ciAlignLefts);
    RBtn = MakeButton(AlignPanel, "RBtn", 3, ciAlignRights);
    MakeSeparator(AlignPanel, "Sep13");
    HBtn = MakeButton(AlignPanel, "HBtn", 4, ciSameHeights);
    WBtn = MakeButton(AlignPanel, "WBtn", 5, ciSameWidths);

    // The object palette: the arrow and the eleven kinds, one group that may all be up.
    UnselectBtn = MakeGlyphButton(Panel4, "UnselectBtn", 0, rgArrow);
    auto* Sep1 = MakeSeparator(Panel4, "Sep1", true);
    // In this upright bar the separator is a gap as wide as a button and 8 pixels high.
    Sep1->resize(27, 8);
    LabelBtn = MakeGlyphButton(Panel4, "LabelBtn", 0, rgLabel);
    DBTextBtn = MakeGlyphButton(Panel4, "DBTextBtn", 1, rgDBText);
    // The Tags do not follow the order on the bar: the three file kinds have 14, 15 and 16 between
    // the numbers 0 to 7. Never work out a kind from a button's position.
    FileTextBtn = MakeGlyphButton(Panel4, "FileTextBtn", 14, rgFileText);
    ExpressionBtn = MakeGlyphButton(Panel4, "ExpressionBtn", 2, rgExpression);
    ImageBtn = MakeGlyphButton(Panel4, "ImageBtn", 3, rgImage);
    DBImageBtn = MakeGlyphButton(Panel4, "DBImageBtn", 4, rgDBImage);
    FileImageBtn = MakeGlyphButton(Panel4, "FileImageBtn", 15, rgFileImage);
    FileIconBtn = MakeGlyphButton(Panel4, "FileIconBtn", 16, rgFileIcon);
    ShapeBtn = MakeGlyphButton(Panel4, "ShapeBtn", 5, rgShape);
    CheckBtn = MakeGlyphButton(Panel4, "CheckBtn", 6, rgCheck);
    DBCheckBtn = MakeGlyphButton(Panel4, "DBCheckBtn", 7, rgDBCheck);
    for (TkmSoftButton* B : {UnselectBtn, LabelBtn, DBTextBtn, FileTextBtn, ExpressionBtn, ImageBtn, DBImageBtn,
                             FileImageBtn, FileIconBtn, ShapeBtn, CheckBtn, DBCheckBtn}) {
        B->SetGroupIndex(1);
        B->SetAllowAllUp(true);
    }
    // The arrow is down at the start, so no kind of object is waiting to be placed.
    UnselectBtn->SetDown(true);
    connect(UnselectBtn, &TkmSoftButton::clicked, this, [this] { UnselectBtnClick(); });
    // The arrow is left out because it has its own handler. Its Tag is 0 like that of LabelBtn, so
    // the Tag alone would not tell the two apart.
    for (TkmSoftButton* B : {LabelBtn, DBTextBtn, FileTextBtn, ExpressionBtn, ImageBtn, DBImageBtn, FileImageBtn,
                             FileIconBtn, ShapeBtn, CheckBtn, DBCheckBtn})
        connect(B, &TkmSoftButton::clicked, this, [this, B] { LabelBtnClick(B); });

    for (TkmToolBar* B : {Panel1, Panel2, Panel3, Panel4, AlignPanel}) {
        // The menu items are read when the bar is closed and not when this handler is set, so
        // CreateMenus may run after CreateLayout, as long as it has run before a bar can be
        // closed.
        B->OnCloseFloatWindow = [this, B](QObject*) {
            TkmMenuItem* I = B == Panel1 ? NStandard : B == Panel2 ? NFormat : B == Panel3 ? NLines
                             : B == Panel4 ? NPalette : NAlignment;
            // setChecked does not emit triggered, so clearing the mark does not run NStandardClick
            // a second time.
            I->setChecked(false);
        };
        B->Loaded();
    }
    for (TkmDock* D : {Dock, DockLeft, DockBottom, DockRight}) {
        D->Loaded();
        // Set after the dock's own Loaded call, so size changes during that call do not arrange
        // the window; the Realign at the end covers them all.
        D->OnSizeChanged = [this](QObject*) { Realign(); };
    }
    Realign();
}

void TRepFrm::Realign()
{
    // Does nothing before the client area exists, so it can be called early in the window's life.
    if (ClientArea)
        RealignControls(ClientArea);
}

void TRepFrm::SetLeftDockWidth(qint32 W)
{
    // A negative width counts as 0 and the height is kept. The resize may also queue a pass
    // through the panel's event filter, but the direct call below brings the layout up to date
    // before this returns.
    LeftDockPanel->resize(qMax(0, W), LeftDockPanel->height());
    Realign();
}

// Builds the main menu and connects the items for closing, tool bars, grid, band labels and
// selection. Items that belong together are told apart by their Tags, which are values of their
// own and not positions in the menu.
void TRepFrm::CreateMenus()
{
    MainMenu = new TkmMainMenu(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    if (PreviewHost)
        MainMenu->Look.Images = PreviewHost->ButtonImages();
    setMenuBar(MainMenu);
    // Creates an entry on the menu bar itself. Item cannot be used for this, since it needs a
    // parent entry.
    auto Top = [this](const char* Name, const char* Caption, int Tag) {
        TkmMenuItem* I = MainMenu->CreateMenuItem(QString::fromLatin1(Caption));
        I->setObjectName(QString::fromLatin1(Name));
        I->setProperty("Tag", Tag);
        return I;
    };
    const auto Ctrl = [](int Key) { return QKeySequence(Qt::CTRL | Key); };

    NFile = Top("NFile", "&File", 155);
    NLoad1 = Item(NFile, "NLoad1", "&Open...", 0, ciOpen, Ctrl(Qt::Key_O));
    NLoad1->setVisible(false);
    NSave1 = Item(NFile, "NSave1", "&Save", 0, ciSave, Ctrl(Qt::Key_S));
    NSave1->setEnabled(false);
    // Like Open, this entry is made but kept out of sight until it is made visible.
    NSaveAs = Item(NFile, "NSaveAs", "Save &As...");
    NSaveAs->setVisible(false);
    Separator(NFile);
    // The Tags 0 and 1 tell the report's properties from the page's.
    NReportSettings = Item(NFile, "NReportSettings", "&Report Properties...", 0);
    NPageSettings = Item(NFile, "NPageSettings", "Pa&ge Properties...", 1);
    NPreview = Item(NFile, "NPreview", "&Preview", 0, ciPreview, Ctrl(Qt::Key_P));
    Separator(NFile);
    NExit = Item(NFile, "NExit", "&Close");
    connect(NExit, &QAction::triggered, this, [this] { NExitClick(); });

    NEdit = Top("NEdit", "&Edit", 0);
    NUndo = Item(NEdit, "NUndo", "&Undo", 0, ciUndo, Ctrl(Qt::Key_Z));
    NRedo = Item(NEdit, "NRedo", "&Redo", 0, ciRedo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    Separator(NEdit);
    NCut1 = Item(NEdit, "NCut1", "Cu&t", 0, ciCut, Ctrl(Qt::Key_X));
    NCopy1 = Item(NEdit, "NCopy1", "&Copy", 1, ciCopy, Ctrl(Qt::Key_C));
    NPaste1 = Item(NEdit, "NPaste1", "&Paste", 2, ciPaste, Ctrl(Qt::Key_V));
    NDelete1 = Item(NEdit, "NDelete1", "&Delete", 3, ciDelete, Ctrl(Qt::Key_Delete));
    Separator(NEdit);
    NClearAll = Item(NEdit, "NClearAll", "Clear &All");
    // The six looks below make this entry a sub-menu, and their Tags 0 to 5 number the schemes in
    // the order shown.
    NRecreateReport = Item(NEdit, "NRecreateReport", "&Recreate Report by other scheme", 203, ciRecreate);
    NModern = Item(NRecreateReport, "NModern", "Table Look &Modern", 0);
    NClassic = Item(NRecreateReport, "NClassic", "Table Look &Classic", 1);
    NElegant = Item(NRecreateReport, "NElegant", "&Elegant", 2);
    NShadowed = Item(NRecreateReport, "NShadowed", "&Shadowed", 3);
    NRounded = Item(NRecreateReport, "NRounded", "&Rounded", 4);
    NGrayed = Item(NRecreateReport, "NGrayed", "&Grayed", 5);
    NSelectAll = Item(NEdit, "NSelectAll", "Select All", 0, -1, Ctrl(Qt::Key_A));
    Separator(NEdit);
    NFind = Item(NEdit, "NFind", "Find...", 0, ciFind, Ctrl(Qt::Key_F));
    NFindNext = Item(NEdit, "NFindNext", "Find Next", 0, -1, QKeySequence(Qt::Key_F3));
    // A disabled action ignores its shortcut too, so Ctrl+Z or Ctrl+V does nothing until the
    // matching entry is enabled.
    for (TkmMenuItem* I : {NUndo, NRedo, NCut1, NCopy1, NPaste1, NDelete1})
        I->setEnabled(false);

    NOptions = Top("NOptions", "&Options", 0);
    NToolBars = Item(NOptions, "NToolBars", "&Toolbars");
    NStandard = Item(NToolBars, "NStandard", "&Standard", 0);
    NFormat = Item(NToolBars, "NFormat", "&Format", 1);
    NLines = Item(NToolBars, "NLines", "&Lines and Filling", 2);
    NPalette = Item(NToolBars, "NPalette", "Object &Palette", 3);
    // Alignment has Tag 6 although it stands fourth, because 4 and 5 belong to the tree and the
    // inspector.
    NAlignment = Item(NToolBars, "NAlignment", "Alignment", 6);
    Separator(NToolBars);
    NTree = Item(NToolBars, "NTree", "Object &Tree", 4);
    NInsp = Item(NToolBars, "NInsp", "Object &Inspector", 5, -1, QKeySequence(Qt::Key_F11));
    for (TkmMenuItem* I : {NStandard, NFormat, NLines, NPalette, NAlignment, NTree, NInsp}) {
        // A checkable action changes its mark before it emits triggered, so NStandardClick already
        // finds the new state in the item.
        I->setCheckable(true);
        connect(I, &QAction::triggered, this, [this, I] { NStandardClick(I); });
    }
    NGrid = Item(NOptions, "NGrid", "&Grid");
    NGridShow = Item(NGrid, "NGridShow", "&Show");
    NGridShow->setCheckable(true);
    connect(NGridShow, &QAction::triggered, this, [this] { NGridShowClick(); });
    Separator(NGrid);
    // The Tag is the number of units itself, 4, 8 or 12, and not an index.
    N4Units = Item(NGrid, "N4Units", "&4 Units", 4);
    N8Units = Item(NGrid, "N8Units", "&8 Units", 8);
    N12Units = Item(NGrid, "N12Units", "&12 Units", 12);
    // An action group is exclusive by default, so checking one step unchecks the other two.
    auto* Units = new QActionGroup(this);
    for (TkmMenuItem* I : {N4Units, N8Units, N12Units}) {
        I->setCheckable(true);
        I->SetRadioItem(true);
        Units->addAction(I);
        connect(I, &QAction::triggered, this, [this, I] { N4UnitsClick(I); });
    }
    // Only marks the entry: setChecked does not emit triggered, so N4UnitsClick does not run and
    // the designer's grid is not changed by this line.
    N8Units->setChecked(true);
    NBandLabels = Item(NOptions, "NBandLabels", "&Band Labels");
    NBandLabels->setCheckable(true);
    connect(NBandLabels, &QAction::triggered, this, [this] { NBandLabelsClick(); });
    NHints = Item(NOptions, "NHints", "Object &Hints");
    NHints->setCheckable(true);
    NSelection = Item(NOptions, "NSelection", "&Selection");
    NBlack = Item(NSelection, "NBlack", "&Black", 0);
    NInverse = Item(NSelection, "NInverse", "&Inverse of Background", 1);
    // A group separate from the grid steps, so that a choice here leaves the mark there alone.
    auto* Selection = new QActionGroup(this);
    for (TkmMenuItem* I : {NBlack, NInverse}) {
        I->setCheckable(true);
        I->SetRadioItem(true);
        Selection->addAction(I);
        connect(I, &QAction::triggered, this, [this, I] { NBlackClick(I); });
    }
    // As with the grid, this sets the mark without running NBlackClick.
    NBlack->setChecked(true);
    Separator(NOptions);
    NCreating = Item(NOptions, "NCreating", "Report &Creating Options...");
    NCreating->setEnabled(false);

    NHelp = Top("NHelp", "&?", 0);
    NHelpTopic = Item(NHelp, "NHelpTopic", "&Help", 0, ciHelp);

    // The sub-menus draw their pictures from the same list.
    for (TkmMenuItem* I : {NFile, NEdit, NRecreateReport, NOptions, NToolBars, NGrid, NSelection, NHelp})
        if (auto* M = qobject_cast<TkmPopupMenu*>(I->menu()); M && PreviewHost)
            M->Look.Images = PreviewHost->ButtonImages();
}

// Builds the surface's popup menu, which repeats commands of the Edit menu and the alignment bar
// with items of its own. Enabled, visible and checked states are therefore separate from those of
// the main menu and have to be set for both.
void TRepFrm::CreatePopupMenu()
{
    TemplatePopup = new TkmPopupMenu(this);
    TemplatePopup->setObjectName(QStringLiteral("TemplatePopup"));
    if (PreviewHost)
        TemplatePopup->Look.Images = PreviewHost->ButtonImages();
    auto Add = [this](const char* Name, const char* Caption, int Tag, int Image, const QKeySequence& Key = {}) {
        TkmMenuItem* I = TemplatePopup->CreateMenuItem(QString::fromLatin1(Caption));
        I->setObjectName(QString::fromLatin1(Name));
        I->setProperty("Tag", Tag);
        I->SetImageIndex(Image);
        // Entries without a key skip this part and keep the default shortcut context.
        if (!Key.isEmpty()) {
            I->setShortcut(Key);
            // The main menu's items run these keys; the popup only shows them.
            I->setShortcutContext(Qt::WidgetShortcut);
        }
        return I;
    };
    NCut = Add("NCut", "Cut", 0, ciCut, QKeySequence(Qt::CTRL | Qt::Key_X));
    NCopy = Add("NCopy", "Copy", 1, ciCopy, QKeySequence(Qt::CTRL | Qt::Key_C));
    NPaste = Add("NPaste", "Paste", 2, ciPaste, QKeySequence(Qt::CTRL | Qt::Key_V));
    // Starts disabled together with PasteBtn and NPaste1.
    NPaste->setEnabled(false);
    NDelete = Add("NDelete", "Delete", 3, ciDelete, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    TemplatePopup->addSeparator();
    NFont = Add("NFont", "Font", 0, -1);
    NProperty = Add("NProperty", "", 1, -1);
    NMovetoTop = Add("NMovetoTop", "Bring to Front", 201, ciBringToFront);
    NMoveToBottom = Add("NMoveToBottom", "Send to Back", 202, ciSendToBack);
    // The entries that follow use this one as their parent, which turns it into a sub-menu. They
    // are made with Item and have no shortcuts to show.
    NAlign = Add("NAlign", "Align", 0, -1);
    NTops = Item(NAlign, "NTops", "Tops", 0, ciAlignTops);
    NBottoms = Item(NAlign, "NBottoms", "Bottoms", 1, ciAlignBottoms);
    NLefts = Item(NAlign, "NLefts", "Lefts", 2, ciAlignLefts);
    NRights = Item(NAlign, "NRights", "Rights", 3, ciAlignRights);
    Separator(NAlign);
    NHeights = Item(NAlign, "NHeights", "Heights", 4, ciSameHeights);
    NWidths = Item(NAlign, "NWidths", "Widths", 5, ciSameWidths);
    // The sub-menu exists only after the entries above were added, so its pictures are set here.
    // The cast gives null if there is no menu of this class, and the step is then skipped.
    if (auto* M = qobject_cast<TkmPopupMenu*>(NAlign->menu()); M && PreviewHost)
        M->Look.Images = PreviewHost->ButtonImages();
    TemplatePopup->addSeparator();
    NLoad = Add("NLoad", "Load Template", 0, ciOpen);
    NLoad->setVisible(false);
    NSave = Add("NSave", "Save Template", 0, ciSave);
    NSave->setEnabled(false);
    TemplatePopup->addSeparator();
    // F11 is run by NInsp in the main menu, and this entry only shows the key. It is checkable
    // like NInsp, so the two marks need to agree.
    NProperties = Add("NProperties", "Properties", 0, -1, QKeySequence(Qt::Key_F11));
    NProperties->setCheckable(true);
}

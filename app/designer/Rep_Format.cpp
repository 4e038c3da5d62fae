// The designer window's format controls brought into line with the selection, the wiring of its
// pickers, undo commands and status bar, and templates dropped onto the window.
#include "Rep.h"

#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMReport.h"
#include "KMReport_Printable.h"
#include "KMReport_Routines.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "kmAppUtils.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmGdiColor.h"
#include "kmMenu.h"
#include "kmPropertyValues.h"
#include "kmReportDesigner.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <initializer_list>

namespace {

// The picture a button was made with; the colour bar is drawn over a copy of it.
QImage BaseGlyph(TkmSoftButton* B)
{
    // The first call stores the button's picture in a dynamic property, and later calls return
    // that stored one even after SetGlyph has put a coloured picture on the face. Without it each
    // refresh would paint over the previous bar. QImage shares its data until written to, so
    // painting on the returned copy leaves the stored picture as it was.
    const QVariant V = B->property("BaseGlyph");
    if (V.isValid())
        return V.value<QImage>();
    const QImage G = B->Glyph();
    B->setProperty("BaseGlyph", G);
    return G;
}

// A colour chosen in the colour dialog, kept by its button.
QColor DialogColour(const TkmSoftButton* B)
{
    // Read only where the button's Tag is -1. A property that was never set gives an invalid
    // QColor.
    return B->property("GlyphBrush").value<QColor>();
}

qint32 Tag(const QObject* O)
{
    // A missing property reads as 0, which the pickers below take as a normal choice: palette
    // entry 0, a solid line, or no fill.
    return O->property("Tag").toInt();
}

QColor PaletteColour(qint32 Index)
{
    return ToQColor(ColorIndexToColor(Index));
}

// Shows the tool tip of the status bar's panel under the mouse.
class TStatusHints : public QObject {
public:
    TStatusHints(TRepFrm* Owner) : QObject(Owner), FOwner(Owner) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::ToolTip)
            return false;
        // The cast relies on the type test above, since Qt sends ToolTip events as QHelpEvent.
        auto* H = static_cast<QHelpEvent*>(Event);
        QRect R;
        const QString Text = FOwner->StatusBarHint(H->pos(), &R);
        if (Text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(H->globalPos(), Text, static_cast<QWidget*>(Watched), R);
        // Consumes the event, so the status bar's own tool tip handling does not run after this
        // one. The rectangle given to showText makes the tip vanish once the mouse leaves that
        // panel.
        return true;
    }

private:
    TRepFrm* FOwner;
};

} // namespace

// Must run after CreateLayout, because the pickers and the status bar are used without a null
// test. The report is tested, and without one the undo handler is not attached.
void TRepFrm::CreateFormatHandlers()
{
    // B is captured by value, so each pair of handlers keeps its own button after the loop has
    // moved on.
    for (TkmPopupButton* B : {FColorBtn, ColorBtn, LColorBtn, LStyleBtn}) {
        B->OnClick = [this, B](QObject*) { ColorBtnClick(B); };
        B->OnPopup = [this, B](QObject*, bool& Handled) { ColorBtnPopup(B, Handled); };
    }
    FPopupTimer = new QTimer(this);
    // Once started, the timer hides the popup panel 20 ms later, and a restart within that time
    // puts the hiding off.
    FPopupTimer->setSingleShot(true);
    FPopupTimer->setInterval(20);
    connect(FPopupTimer, &QTimer::timeout, this, [this] { HidePopupPanel(); });

    if (MainReport)
        MainReport->OnUndoRedo = [this](QObject* Sender, const QString& AData) { ReportUndoRedo(Sender, AData); };

    StatusBar->OnDrawPanel = [this](TStatusBar* Bar, qint32 Index, QPainter& Canvas, const QRect& Rect) {
        // Panels 2 to 4 are painted by StatusBarDrawPanel; the others fall through to the plain
        // text drawing below.
        if (Index >= 2 && Index <= 4) {
            StatusBarDrawPanel(Bar, Index, Canvas, Rect);
            return;
        }
        // The position panel shows where the selected object is now (the panels after it are
        // drawn later, so it reads the place itself).
        if (Index == 1)
            Bar->Panel(1).Text = PositionText();
        Canvas.setPen(Bar->palette().color(QPalette::WindowText));
        Canvas.drawText(Rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Bar->Panel(Index).Text);
    };
    StatusBar->OnMouseDown = [this](QObject*, Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos) {
        StatusBarMouseDown(Button, DoubleClick, Pos);
    };
    StatusBar->installEventFilter(new TStatusHints(this));
    setAcceptDrops(true);
}

// Redraws the faces of the three pickers from their Tags, whatever is selected. The frame buttons
// follow the selection, and keep their state when there is no inspector model or nothing is
// selected.
void TRepFrm::UpdateLayout()
{
    const qint32 Kind = ReportDesignerBox->SelectType();
    {
        QImage G = BaseGlyph(ColorBtn);
        QPainter P(&G);
        if (Tag(ColorBtn) == 0 && Kind != 3 && Kind != 103) {
            // No fill: a white box with a black outline.
            P.fillRect(QRect(2, 14, 14, 2), Qt::white);
            P.setPen(Qt::black);
            P.drawPolyline(QPolygon({QPoint(1, 13), QPoint(16, 13), QPoint(16, 16), QPoint(1, 16), QPoint(1, 13)}));
        } else {
            const qint32 T = Tag(ColorBtn);
            // The fill Tag is one higher than the palette index because 0 means no fill: Tag 1
            // gives entry 0 and Tag 5 gives entry 4. The test for -1 has to come first, or a
            // dialog colour would fall into the black case. Tag 0 gets here only for kinds 3 and
            // 103 and then shows black.
            const QColor C = T == -1 ? DialogColour(ColorBtn) : T - 1 < 0 ? QColor(Qt::black) : PaletteColour(T - 1);
            P.fillRect(QRect(1, 13, 16, 4), C);
        }
        // The painter must finish before the picture is handed to the button.
        P.end();
        ColorBtn->SetGlyph(G);
    }
    {
        QImage G = BaseGlyph(LColorBtn);
        QPainter P(&G);
        const qint32 T = Tag(LColorBtn);
        // Unlike the fill picker, the Tag is the palette index itself, so Tag 5 gives entry 5.
        P.fillRect(QRect(1, 13, 16, 4), T == -1 ? DialogColour(LColorBtn) : PaletteColour(T));
        P.end();
        LColorBtn->SetGlyph(G);
    }
    {
        // The line style across the whole face.
        QImage G(40, 6, QImage::Format_ARGB32_Premultiplied);
        G.fill(Qt::white);
        QPainter P(&G);
        const qint32 T = Tag(LStyleBtn);
        const Qt::PenStyle S = T == 1   ? Qt::DashLine
                               : T == 2 ? Qt::DotLine
                               : T == 3 ? Qt::DashDotLine
                               : T == 4 ? Qt::DashDotDotLine
                                        : Qt::SolidLine;
        P.setPen(QPen(Qt::black, 1, S));
        // Two one-pixel lines side by side make a stroke two pixels thick. Dash lengths scale with
        // the pen's width, so a single pen of width 2 would stretch the pattern.
        P.drawLine(1, 2, 37, 2);
        P.drawLine(1, 3, 37, 3);
        P.end();
        LStyleBtn->SetGlyph(G);
    }
    if (!InspModel)
        return;
    const QList<TKMPrintable*> Sel = InspModel->SelectedObjects();
    if (Sel.isEmpty())
        return;
    // Each button is paired with the code of the property it shows; the codes do not run in the
    // order of the buttons.
    const std::pair<TkmSoftButton*, qint32> Frames[] = {
        {LFrameBtn, 114}, {RFrameBtn, 115}, {TFrameBtn, 116}, {BFrameBtn, 113}};
    for (const auto& [B, Code] : Frames)
        B->SetDown(IsYesText(InspModel->GetCommonPropString(&Sel, Code)));
}

void TRepFrm::UpdateFormatControls()
{
    UpdateLayout();
    if (OnlyTextObjects) {
        UpdateTextControls();
        return;
    }
    // Without a text-only selection there is no font or size to show, so both boxes are cleared
    // before all text controls are disabled.
    FontCombo->setCurrentIndex(-1);
    FSizeCombo->setCurrentIndex(-1);
    // The element type is spelled out because the widgets are of different classes and no common
    // type could be deduced from the list.
    for (QWidget* W : std::initializer_list<QWidget*>{FontCombo, FSizeCombo, FColorBtn, BoldBtn, ItalicBtn, UnderlineBtn,
                                                      RightBtn, CenterBtn, LeftBtn, BottomBtn, VCenterBtn, TopBtn})
        W->setEnabled(false);
}

void TRepFrm::UpdateTextControls()
{
    if (!InspModel)
        return;
    const QList<TKMPrintable*> Sel = InspModel->SelectedObjects();
    // Two or more objects must all be TKMLabel, otherwise the controls stay as they are. A single
    // object is not tested here; UpdateFormatControls comes this way only while OnlyTextObjects is
    // set.
    if (Sel.size() >= 2)
        for (TKMPrintable* O : Sel)
            if (!qobject_cast<TKMLabel*>(O))
                return;
    for (QWidget* W : std::initializer_list<QWidget*>{FontCombo, FSizeCombo, FColorBtn, BoldBtn, ItalicBtn,
                                                      UnderlineBtn, RightBtn, CenterBtn, LeftBtn, BottomBtn,
                                                      VCenterBtn, TopBtn})
        W->setEnabled(true);
    for (TkmSoftButton* B : {BoldBtn, ItalicBtn, UnderlineBtn})
        B->SetAllowAllUp(true);
    auto Common = [this, &Sel](qint32 Code) { return InspModel->GetCommonPropString(&Sel, Code); };
    {
        // The boxes are set, not edited: their change handlers must not apply anything.
        const QSignalBlocker B1(FontCombo);
        // Both blockers last to the end of this block, after which the boxes signal changes again.
        const QSignalBlocker B2(FSizeCombo);
        // For one object the value is shown even if it is empty. For several, an empty text means
        // there is no common value, and the box is cleared instead.
        const QString Name = Common(246);
        if (Sel.size() == 1 || !Name.isEmpty())
            FontCombo->SetFontName(Name);
        else
            FontCombo->setCurrentIndex(-1);
        const QString Size = Common(247);
        // The box is editable, so a size missing from its list, such as 13, still appears as text.
        if (Sel.size() == 1 || !Size.isEmpty())
            FSizeCombo->setCurrentText(Size);
        else
            FSizeCombo->setCurrentIndex(-1);
    }
    const std::pair<TkmSoftButton*, qint32> Styles[] = {{BoldBtn, 242}, {ItalicBtn, 245}, {UnderlineBtn, 249}};
    for (const auto& [B, Code] : Styles) {
        const QString V = Common(Code);
        B->SetDown(!V.isEmpty() && IsYesText(V));
    }
    {
        QImage G = BaseGlyph(FColorBtn);
        QPainter P(&G);
        const qint32 T = Tag(FColorBtn);
        P.setPen(T == -1 ? DialogColour(FColorBtn) : PaletteColour(T));
        // Four lines from x 1 to 16 cover the same strip as the fillRect(1, 13, 16, 4) of the
        // other pickers.
        for (int Y = 13; Y <= 16; ++Y)
            P.drawLine(1, Y, 16, Y);
        P.end();
        FColorBtn->SetGlyph(G);
    }
    // Raises the other buttons before pressing the chosen one, so two of a set are not left down
    // together. With nullptr all of them go up, which shows a selection without a common
    // alignment.
    auto SetGroup = [](std::initializer_list<TkmSoftButton*> Buttons, TkmSoftButton* DownOne) {
        for (TkmSoftButton* B : Buttons)
            if (B != DownOne)
                B->SetDown(false);
        if (DownOne)
            DownOne->SetDown(true);
    };
    const QString A = Common(191);
    if (A.isEmpty()) {
        SetGroup({LeftBtn, CenterBtn, RightBtn}, nullptr);
    } else {
        const qint32 V = StrToAlign(A);
        // 1 is right and 2 is centre, the same numbers as the Tags CreateLayout gives these
        // buttons; other values count as left.
        SetGroup({LeftBtn, CenterBtn, RightBtn}, V == 1 ? RightBtn : V == 2 ? CenterBtn : LeftBtn);
    }
    const QString VA = Common(192);
    if (VA.isEmpty()) {
        SetGroup({TopBtn, VCenterBtn, BottomBtn}, nullptr);
    } else {
        const qint32 V = StrToVertAlign(VA);
        // Same numbering as the horizontal set: 1 is bottom, 2 is middle, the rest top.
        SetGroup({TopBtn, VCenterBtn, BottomBtn}, V == 1 ? BottomBtn : V == 2 ? VCenterBtn : TopBtn);
    }
}

void TRepFrm::dragEnterEvent(QDragEnterEvent* Event)
{
    // Any dragged address is accepted at this point; whether it is a local template file is
    // decided only in DropTemplates.
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(Event);
}

void TRepFrm::dropEvent(QDropEvent* Event)
{
    if (!Event->mimeData()->hasUrls()) {
        QMainWindow::dropEvent(Event);
        return;
    }
    // The list is copied out because the event and its data do not outlive this handler, while the
    // deferred call below still needs the addresses.
    const QList<QUrl> Urls = Event->mimeData()->urls();
    Event->acceptProposedAction();
    // The drop has ended for the source before the template is read (and any question shown).
    QTimer::singleShot(0, this, [this, Urls] {
        // An exception must not escape into Qt's event loop, so a failed load ends in a message
        // box here.
        try {
            DropTemplates(Urls);
        } catch (const std::exception& E) {
            ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
        }
    });
}

// Loads the first local file with the template extension and ignores the rest. Returns false if
// none fits or if CheckReportToSave refuses, in which case the current report stays.
bool TRepFrm::DropTemplates(const QList<QUrl>& Urls)
{
    for (const QUrl& U : Urls) {
        if (!U.isLocalFile())
            continue;
        const QString Name = U.toLocalFile();
        if (!Name.endsWith(ReportTemplateExt, Qt::CaseInsensitive))
            continue;
        activateWindow();
        raise();
        HidePopupPanel();
        // The report being replaced is saved or dropped first, as the Open command does.
        if (DesignerHostParts.CheckReportToSave && !DesignerHostParts.CheckReportToSave())
            return false;
        // Errors thrown while loading pass through to the handler in dropEvent.
        LoadTemplate(Name);
        return true;
    }
    return false;
}

// The designer window's colour and line-style pickers: four buttons whose face applies the
// remembered choice and whose drop-down part opens a small panel of cells (24 palette colours,
// no colour, more colours through the colour dialog, or five line styles). A choice is one undo
// step over the selected objects and then goes through the property's inspector row, so that
// rows, drawing and tool bars are refreshed as after an inspector edit.
#include "Rep.h"

#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_Printable.h"
#include "KMReport_Routines.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "PopupPanel.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmGdiColor.h"
#include "kmGraphicUtils.h"
#include "kmLang.h"
#include "kmPropertyValues.h"
#include "kmReportDesigner.h"
#include "kmReportDesigner_Transaction.h"
#include "kmStringGrid.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {

// Carries a pick from a panel cell to the selected objects by way of the Tag property.
// ColorBtnPopup toggles the panel, ShowPopupPanel fills it with cells whose Tag encodes a choice,
// PopupBtnClick copies the clicked cell's Tag to the picker's button, and ColorBtnClick decodes it
// and changes the objects. The open picker's kind sits in the surface's AddType, so it must be set
// before a cell can be clicked. Tags 200 to 202 ask for the colour dialog, and -1 on a button
// means that its colour is held in its GlyphBrush property.
constexpr qint32 TextId(qint32 Id) { return Id; }

// The kinds of picker, also held by the surface's AddType while a panel is open.
enum TPickerKind : qint32 { pkFont = 0, pkFill = 1, pkLine = 2, pkStyle = 3 };

// The object name decides; a name that matches none of the three counts as the font colour picker.
qint32 KindOf(const QObject* Button)
{
    const QString N = Button->objectName();
    return N == QLatin1String("ColorBtn") ? pkFill : N == QLatin1String("LStyleBtn") ? pkStyle
                                                 : N == QLatin1String("LColorBtn") ? pkLine : pkFont;
}

// A button that has no Tag yet reads as 0, because an invalid QVariant converts to 0. For fill
// that is "no colour", for the others the first palette colour or the solid line.
qint32 Tag(const QObject* O)
{
    return O->property("Tag").toInt();
}

QImage ColourGlyph(qint32 Index)
{
    QImage G(16, 16, QImage::Format_ARGB32_Premultiplied);
    G.fill(Qt::transparent);
    QPainter P(&G);
    P.setPen(Qt::black);
    P.setBrush(ToQColor(ColorIndexToColor(Index)));
    P.drawRect(1, 1, 12, 12);
    return G;
}

// The position in Styles is the cell's Tag and also the number ColorBtnClick hands to SetPenStyle,
// so the order must stay as it is. An index outside 0 to 4 is clamped.
QImage StyleGlyph(qint32 Style)
{
    QImage G(80, 4, QImage::Format_ARGB32_Premultiplied);
    G.fill(Qt::white);
    QPainter P(&G);
    static const Qt::PenStyle Styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    P.setPen(QPen(Qt::black, 1, Styles[qBound(0, Style, 4)]));
    // Two one-pixel lines on neighbouring rows give a line two pixels thick while the dash pattern
    // stays that of a one-pixel pen.
    P.drawLine(1, 2, 78, 2);
    P.drawLine(1, 3, 78, 3);
    return G;
}

// A colour text as a colour; clNone for an empty or unreadable text.
TColor ColourOf(const QString& Text)
{
    // Whatever HtmlToColor throws ends here, so an unreadable colour opens the panel with no
    // palette cell pressed instead of stopping it from opening.
    try {
        return HtmlToColor(Text);
    } catch (...) {
        return clNone;
    }
}

} // namespace

void TRepFrm::HidePopupPanel()
{
    // The timer is stopped even when the panel is already hidden, so a timeout left over from an
    // earlier pick can't hit a panel opened later.
    if (FPopupTimer)
        FPopupTimer->stop();
    if (!PopupPanel || !!PopupPanel->isHidden())
        return;
    PopupPanel->hide();
    static_cast<TPopupPanel*>(PopupPanel)->ClearCells();
}

void TRepFrm::ColorBtnPopup(TkmPopupButton* Sender, bool& Handled)
{
    UnselectBtn->SetDown(true);
    // AddType is about to hold the picker's kind, so adding mode is switched off first.
    ReportDesignerBox->SetAdding(false);
    if (!PopupPanel->isHidden()) {
        // The kind has to be compared before ShowPopupPanel overwrites AddType with that of the
        // new button.
        const bool Same = KindOf(Sender) == ReportDesignerBox->AddType();
        HidePopupPanel();
        // A second click on the drop-down part of the open picker only closes it.
        if (Same)
            return;
    }
    ShowPopupPanel(Sender);
    Handled = true;
}

void TRepFrm::ShowPopupPanel(TkmPopupButton* Sender)
{
    if (!InspModel)
        return;
    const QList<TKMPrintable*> Sel = InspModel->SelectedObjects();
    if (Sel.isEmpty() || ReportDesignerBox->SelectType() < 0)
        return;
    const qint32 Kind = KindOf(Sender);
    ReportDesignerBox->SetAddType(Kind);
    auto Common = [this, &Sel](qint32 Code) { return InspModel->GetCommonPropString(&Sel, Code); };
    QString Current;
    switch (Kind) {
    case pkFill:
        // Shapes keep their properties under other codes than the remaining objects, so each kind
        // has a pair: 222 or 101 for fill, 227 or 117 for style, 225 or 112 for line colour. Font
        // colour has only 244.
        Current = OnlyShapeObjects ? Common(222) : InspModel->GetPropString(InspModel->GetRow(QStringLiteral("101")));
        break;
    case pkStyle:
        Current = Common(OnlyShapeObjects ? 227 : 117);
        break;
    case pkLine:
        Current = Common(OnlyShapeObjects ? 225 : 112);
        break;
    default:
        Current = Common(244);
        break;
    }

    auto* Panel = static_cast<TPopupPanel*>(PopupPanel);
    // Cells of an earlier opening go first, otherwise the new ones would be added on top of them.
    Panel->PurgeCells();
    auto Cell = [this, Panel](QRect R, qint32 CellTag, bool Flat, bool Down) {
        auto* B = new TkmSoftButton(Panel);
        B->setObjectName(QStringLiteral("PopupCell%1").arg(CellTag));
        B->setGeometry(R);
        B->setProperty("Tag", CellTag);
        B->SetFlat(Flat);
        B->SetGroupIndex(1000);
        B->SetDown(Down);
        // The button is captured by value, since the handler runs long after this function has
        // returned.
        B->OnClick = [this, B](QObject*) { PopupBtnClick(B); };
        B->show();
        return B;
    };
    QSize Size;
    if (Kind == pkStyle) {
        Size = QSize(96, 98);
        // -1 matches none of the five cells, so no style is shown pressed when the selection gives
        // no style text.
        const qint32 Style = Current.isEmpty() ? -1 : StrToPenStyle(Current);
        for (qint32 I = 0; I < 5; ++I)
            Cell(QRect(4, 4 + 18 * I, 88, 18), I, true, I == Style)->SetGlyph(StyleGlyph(I));
    } else {
        const bool Fill = Kind == pkFill;
        // The fill panel starts its palette 23 pixels lower to leave room for the "no colour"
        // cell. That room stays when only shapes are selected and the cell is left out.
        const qint32 Top = Fill ? 28 : 5;
        Size = Fill ? QSize(89, 180) : QSize(89, 156);
        const TColor Colour = Current.isEmpty() ? clNone : ColourOf(Current);
        if (Fill && !OnlyShapeObjects)
            Cell(QRect(5, 5, 80, 20), 0, false, Current.isEmpty())->SetCaption(GetLangStr(TextId(40071)));
        for (qint32 R = 0; R < 6; ++R)
            for (qint32 C = 0; C < 4; ++C) {
                const qint32 Index = 4 * R + C;
                // Rows 4 and 5 sit 3 pixels lower, which sets the last eight colours apart. Index
                // 17 in the fill panel is row 4, column 1, so its cell lies at x = 25, y = 80 + 3
                // + 28 = 111.
                const QRect Rect(5 + 20 * C, 20 * R + (R >= 4 ? 3 : 0) + Top, 20, 20);
                const bool Down = Colour != clNone && ColorIndexToColor(Index) == Colour;
                // Fill tags are shifted by one because 0 is taken by "no colour": index 5 gets Tag
                // 6 for fill but 5 for font and line. ColorBtnClick takes the one off again.
                Cell(Rect, Fill ? Index + 1 : Index, true, Down)->SetGlyph(ColourGlyph(Index));
            }
        const qint32 MoreTag = Kind == pkFill ? 201 : Kind == pkLine ? 202 : 200;
        Cell(QRect(5, Fill ? 155 : 130, 80, 20), MoreTag, false, false)->SetCaption(GetLangStr(TextId(342)));
    }

    // Under the button; above it when it would leave the monitor; inside the window.
    const QRect ButtonRect = Sender->geometry();
    const QPoint ScreenTop = Sender->parentWidget()->mapToGlobal(ButtonRect.topLeft());
    QScreen* S = screen() ? screen() : QGuiApplication::primaryScreen();
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. With
    // an edge at 1080, a button at y = 900 that is 24 high and a panel 180 high, 924 + 180 passes
    // the edge and the panel moves up to 720.
    const qint32 MonitorHeight = S ? S->geometry().bottom() + 1 : 0;
    qint32 ScreenY = ScreenTop.y() + ButtonRect.height();
    if (MonitorHeight > 0 && ScreenY + Size.height() > MonitorHeight)
        ScreenY = ScreenTop.y() - Size.height();
    // The monitor test needs global coordinates, while the checks below and setGeometry work in
    // the window's own.
    QPoint P = mapFromGlobal(QPoint(ScreenTop.x(), ScreenY));
    if (P.x() + Size.width() > width() - 2)
        P.setX(width() - Size.width() - 2);
    if (P.y() < 0) {
        P.setY(0);
        P.setX(ButtonRect.left() - Size.width());
    }
    Panel->setGeometry(QRect(P, Size));
    Panel->raise();
    Panel->show();
    Panel->setFocus();
}

void TRepFrm::PopupBtnClick(TkmSoftButton* Cell)
{
    // A second click on the same cell does nothing.
    if (Cell->property("Picked").toBool())
        return;
    Cell->setProperty("Picked", true);
    const qint32 Kind = ReportDesignerBox->AddType();
    TkmPopupButton* Target = Kind == pkFill ? ColorBtn : Kind == pkLine ? LColorBtn : Kind == pkStyle ? LStyleBtn
                                                                                                    : FColorBtn;
    // The choice before this pick, kept for a colour dialog that is cancelled.
    Target->setProperty("PrevTag", Tag(Target));
    Target->setProperty("Tag", Tag(Cell));
    // This is the same path a click on the button's face takes; it reads the Tag just set. For
    // tags 200 to 202 it may already have hidden the panel and cleared its cells, so Cell must not
    // be used after this call.
    ColorBtnClick(Target);
    if (FPopupTimer)
        FPopupTimer->start();
}

void TRepFrm::ColorBtnClick(TkmPopupButton* Sender)
{
    if (!InspModel || !MainReport)
        return;
    const QList<TKMPrintable*> Sel = InspModel->SelectedObjects();
    if (Sel.isEmpty())
        return;
    UnselectBtn->SetDown(true);
    ReportDesignerBox->SetAdding(false);
    // T keeps the Tag as it was at the click. The dialog branch below overwrites the property, but
    // the later tests still need the old number.
    const qint32 T = Tag(Sender);
    TColor Chosen = clNone;
    if (T == 200 || T == 201 || T == 202) {
        HidePopupPanel();
        if (DesignerHost)
            DesignerHost->OnDeactivateApp();
        bool Accepted = false;
        // The dialog lives inside the try block, so it is destroyed before the host is told that
        // the application is active again. The handler makes the same call and rethrows, which
        // keeps each OnDeactivateApp paired with one OnActivateApp.
        try {
            QColorDialog D(Sender->property("GlyphBrush").value<QColor>(), this);
            D.setOption(QColorDialog::DontUseNativeDialog);
            Accepted = D.exec() == QDialog::Accepted;
            if (Accepted)
                Chosen = QColorToColor(D.selectedColor());
        } catch (...) {
            if (DesignerHost)
                DesignerHost->OnActivateApp();
            throw;
        }
        if (DesignerHost)
            DesignerHost->OnActivateApp();
        // A cancelled dialog changes nothing: the button keeps its choice before the pick.
        if (!Accepted) {
            const QVariant Prev = Sender->property("PrevTag");
            // A previous -1 passes the test and keeps the earlier dialog colour, which is still in
            // GlyphBrush. A missing value or a dialog tag falls back to 0.
            Sender->setProperty("Tag", Prev.isValid() && Prev.toInt() < 200 ? Prev.toInt() : 0);
            return;
        }
        // From now on a click on the button's face finds -1 and applies GlyphBrush again without
        // opening the dialog.
        Sender->setProperty("Tag", -1);
        Sender->setProperty("GlyphBrush", ToQColor(Chosen));
    }
    const bool Fill = Sender == ColorBtn || T == 201;
    const bool Line = !Fill && (Sender == LColorBtn || T == 202);
    const bool Style = !Fill && !Line && Sender == LStyleBtn;
    const bool Font = !Fill && !Line && !Style && (Sender == FColorBtn || T == 200);
    if (!Fill && !Line && !Style && !Font)
        return;
    // The colour text of the choice.
    QString Text;
    // The order matters: -1 must be caught before the fill case, whose T <= 0 would turn it into
    // "no colour". Tag 6 gives palette index 5 for fill and 6 for line or font. A style leaves
    // Text empty, as T itself is the pen style.
    if (T >= 200)
        Text = ColorToHtml(Chosen);
    else if (T == -1)
        Text = ColorToHtml(QColorToColor(Sender->property("GlyphBrush").value<QColor>()));
    else if (Fill)
        Text = T <= 0 ? QString() : ColorToHtml(ColorIndexToColor(T - 1));
    else if (!Style)
        Text = ColorToHtml(ColorIndexToColor(T));

    // Stays 0 when no object was changed, for example a font colour with no label selected; the
    // inspector part is then skipped.
    qint32 Code = 0;
    {
        // The braces end the transaction object's life before the inspector row is refreshed
        // below.
        TDesignTransaction Step(MainReport);
        for (TKMPrintable* O : Sel) {
            const bool Shape = qobject_cast<TKMShape*>(O) != nullptr;
            if (Fill) {
                O->SetBackgroundColor(Text);
                Code = Shape ? 222 : 101;
            } else if (Line) {
                O->SetLineColor(Text);
                Code = Shape ? 225 : 112;
            } else if (Style) {
                O->SetPenStyle(T);
                Code = Shape ? 227 : 117;
            } else if (auto* L = qobject_cast<TKMLabel*>(O)) {
                L->SetForegroundColor(Text);
                Code = 244;
            }
        }
        Step.Run();
    }

    // The inspector row of the property shows and applies the new value (its group opened for
    // the time of it when it is collapsed).
    if (Code != 0) {
        auto Refresh = [this](qint32 Row) {
            InspModel->Cancelling(Row);
            InspModel->ApplyGridValues(Row);
        };
        const qint32 Row = InspModel->GetRow(QString::number(Code));
        if (Row >= 0) {
            Refresh(Row);
        } else if (TkmStringGridEx* G = InspModel->Grid()) {
            // The group whose header row holds the property: 244 lies under 241, 112 and 117 under
            // 111, 222 under 221, and 225 and 227 under 224.
            const qint32 Group = Code == 244 ? 241 : Code == 112 || Code == 117 ? 111 : Code == 222 ? 221 : 224;
            const qint32 Header = InspModel->GetRow(QString::number(Group));
            if (Header >= 0 && G->ExpandableRows().RowStatus(Header) == ersCollapsed) {
                G->ExpandableRows().ExpandRow(Header);
                // The row has to be looked up again, because the property had no row until its
                // group was expanded. Only a group found collapsed gets here, so collapsing it
                // afterwards restores what the user had.
                const qint32 Inner = InspModel->GetRow(QString::number(Code));
                if (Inner >= 0)
                    Refresh(Inner);
                G->ExpandableRows().CollapseRow(Header);
            }
        }
    }
    UpdateLayout();
}

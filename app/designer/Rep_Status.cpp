// The designer window's status bar: the position of the selected object, the owner-drawn
// column, modified and data set pictures, the data set opened or closed by a double click, the
// panels' hints; and the selected objects in design order.
#include "Rep.h"

#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "RepTree.h"
#include "TStatusBar.h"
#include "kmDBDataSet.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmLang.h"
#include "kmReportDesigner.h"

#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidgetItem>

namespace {

// Draws the status bar and answers its clicks and hints from the live state of the report and the
// tree, not from stored values. PositionText feeds both the drawing and the hint, and
// DataSetActive decides the picture, the hint and what a double click does, so these agree. Clicks
// and hints find a panel by adding up the widths of the panels before it. GetSelInfo stands apart:
// it walks the report and collects what the surface has selected.
constexpr qint32 TextId(qint32 Id) { return Id; }

bool DataSetActive()
{
    return MainReport && MainReport->DataOptions()->Dataset() && MainReport->DataOptions()->Dataset()->Active();
}

// A millimetre value with two decimals and the user's decimal separator, right-aligned in 7.
QString Millimetres(double V)
{
    QString S = QString::number(V, 'f', 2);
    S.replace(QLatin1Char('.'), QLocale().decimalPoint());
    // Padding never cuts: 12.5 becomes "12.50" with two spaces before it, while a text longer than
    // 7 characters keeps its full length.
    return S.rightJustified(7, QLatin1Char(' '));
}

} // namespace

QString TRepFrm::PositionText() const
{
    TTreeFrm* T = Tree();
    if (!T)
        return QString();
    QTreeWidgetItem* Node = T->Tree->currentItem();
    // A tree's current item can be unselected, so both are checked before a position is shown.
    if (!Node || !Node->isSelected())
        return QString();
    TKMPrintable* O = T->GetObjectFromNode(Node);
    if (!O || qobject_cast<TKMBand*>(O))
        return QString();
    return Millimetres(O->LeftMM()) + QLatin1Char(':') + Millimetres(O->TopMM());
}

void TRepFrm::StatusBarDrawPanel(TStatusBar* Bar, qint32 Panel, QPainter& Canvas, const QRect& Rect)
{
    // Refreshed with each panel drawn, so a repaint of the bar is enough to bring the position up
    // to date.
    Bar->Panel(1).Text = PositionText();
    Canvas.fillRect(Rect, Bar->palette().color(QPalette::Window));
    if (!MainReport)
        return;
    qint32 Number = 0;
    if (Panel == 2)
        Number = MainReport->ReportOptions()->EnableColumns() ? 17 : 18;
    else if (Panel == 3)
        Number = MainReport->Modified() ? 13 : 0;
    else if (Panel == 4)
        Number = DataSetActive() ? 6001 : 6002;
    // 0 stands for no picture: the panel keeps just the background filled above.
    if (Number == 0)
        return;
    const QPixmap P(QStringLiteral(":/designer/%1.png").arg(Number));
    if (P.isNull())
        return;
    // Centred, then one pixel further left: for a panel from 100 to 123 and a picture 16 wide, 111
    // - 8 - 1 puts it at 102.
    Canvas.drawPixmap((Rect.left() + Rect.right()) / 2 - P.width() / 2 - 1,
                      (Rect.top() + Rect.bottom()) / 2 - P.height() / 2, P);
}

void TRepFrm::StatusBarMouseDown(Qt::MouseButton, bool DoubleClick, const QPoint& Pos)
{
    if (!DoubleClick || !MainReport)
        return;
    qint32 Left = 0;
    for (int I = 0; I < 4; ++I)
        Left += StatusBar->Panel(I).Width;
    if (!(Pos.x() > Left && Pos.x() < Left + StatusBar->Panel(4).Width))
        return;
    // Runs on both the closing and the opening path. Being declared before Activate, it is
    // destroyed after it, so the repaint is requested once the application is active again.
    struct TRepaint {
        TStatusBar* Bar;
        ~TRepaint() { Bar->update(); }
    } Repaint{StatusBar};
    if (DataSetActive()) {
        if (DesignerHostParts.CloseMainDataSet)
            DesignerHostParts.CloseMainDataSet();
        return;
    }
    if (DesignerHost)
        DesignerHost->OnDeactivateApp();
    struct TActivate {
        ~TActivate()
        {
            if (DesignerHost)
                DesignerHost->OnActivateApp();
        }
    } Activate;
    if (DesignerHostParts.OpenMainDataSet)
        DesignerHostParts.OpenMainDataSet();
}

QString TRepFrm::StatusBarHint(const QPoint& Pos, QRect* CursorRect) const
{
    if (!StatusBar || !MainReport)
        return QString();
    qint32 W[5];
    for (int I = 0; I < 5; ++I)
        W[I] = StatusBar->Panel(I).Width;
    const qint32 X = Pos.x();
    // Panel 0 has no hint, and on this return CursorRect is left untouched.
    if (!(W[0] < X && X < W[0] + W[1] + W[2] + W[3] + W[4]))
        return QString();
    qint32 L = 0, R = 0;
    QString Text;
    if (X < W[0] + W[1]) {
        L = W[0];
        R = L + W[1];
        if (!PositionText().isEmpty())
            Text = GetLangStr(TextId(40447));
    } else if (X < W[0] + W[1] + W[2]) {
        L = W[0] + W[1];
        R = L + W[2];
        Text = GetLangStr(MainReport->ReportOptions()->EnableColumns() ? TextId(40074) : TextId(40075));
    } else if (W[0] + W[1] + W[2] < X && X < W[0] + W[1] + W[2] + W[3]) {
        L = W[0] + W[1] + W[2];
        R = L + W[3];
        if (MainReport->Modified())
            Text = GetLangStr(TextId(164));
    } else {
        L = W[0] + W[1] + W[2] + W[3];
        R = L + W[4];
        Text = GetLangStr(DataSetActive() ? TextId(165) : TextId(166));
    }
    // The rectangle is the whole panel under the cursor, and is set even when the hint text is
    // empty.
    if (CursorRect)
        *CursorRect = QRect(L, 0, R - L, StatusBar->height());
    return Text;
}

// Either list may be null, and both are appended to, not cleared first. The order is each band
// followed by its own components, then the report's components, whatever order the user selected
// them in.
void TRepFrm::GetSelInfo(QList<TKMPrintable*>* ObjectList, QStringList* ClassList) const
{
    if (!MainReport)
        return;
    auto Take = [&](TKMPrintable* O) {
        if (!O || !ReportDesignerBox->IsObjectSelected(O))
            return;
        if (ObjectList)
            ObjectList->append(O);
        if (ClassList) {
            const QString C = QString::fromLatin1(O->metaObject()->className()).toLower();
            // Three selected objects of one class give three entries in ObjectList but one
            // lower-case name here.
            if (!ClassList->contains(C))
                ClassList->append(C);
        }
    };
    for (qint32 B = 0; B < ReportBandCount; ++B) {
        TKMBand* Band = MainReport->Bands(B);
        Take(Band);
        for (int I = 0; I < Band->ComponentCount(); ++I)
            Take(qobject_cast<TKMPrintable*>(Band->Components(I)));
    }
    for (int I = 0; I < MainReport->ComponentCount(); ++I)
        Take(qobject_cast<TKMPrintable*>(MainReport->Components(I)));
}

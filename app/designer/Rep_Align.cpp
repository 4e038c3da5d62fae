// The designer window's align and size commands (tops, bottoms, lefts, rights, equal heights,
// equal widths of the selected objects, one undo step each), Select All and the check marks of
// the tool bar menu.
#include "Rep.h"

#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "Prompt.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"
#include "kmReportDesigner_Transaction.h"
#include "kmDock.h"

#include <QList>

#include <algorithm>

namespace {

constexpr qint32 TextId(qint32 Id) { return Id; }

enum TAlignCommand : qint32 { acTops, acBottoms, acLefts, acRights, acHeights, acWidths };

// The inspector row that shows what a command changed.
qint32 AlignRowCode(qint32 Tag)
{
    switch (Tag) {
    case acTops: case acBottoms: return 133;
    case acLefts: case acRights: return 132;
    case acHeights: return 131;
    default: return 134;
    }
}

} // namespace

void TRepFrm::NTopsClick(QObject* Sender)
{
    if (!MainReport)
        return;
    const qint32 Tag = Sender ? std::clamp(Sender->property("Tag").toInt(), 0, 5) : 0;
    const QList<TKMPrintable*> Selected = ReportDesignerBox->SelectedObjects();
    if (Selected.size() < 2) {
        ShowPrompt(GetLangStr(TextId(113)), MB_OK, MB_ICONWARNING);
        return;
    }
    UnselectBtnClick();

    // Equal heights takes the bands as well; the other commands only the objects.
    QList<TKMPrintable*> Objects;
    for (TKMPrintable* O : Selected)
        if (Tag == acHeights || !qobject_cast<TKMBand*>(O))
            Objects.append(O);
    if (Objects.isEmpty())
        return;

    const qint32 PageWidth = MainReport->PageOptions()->PageW();
    const qint32 PageHeight = MainReport->PageOptions()->PageH();
    auto Value = [Tag](const TKMPrintable* O) {
        switch (Tag) {
        case acTops: return O->TopPix();
        case acBottoms: return O->TopPix() + O->HeightPix();
        case acLefts: return O->LeftPix();
        case acRights: return O->LeftPix() + O->WidthPix();
        case acHeights: return O->HeightPix();
        default: return O->WidthPix();
        }
    };
    // The reference. Tops and lefts: the topmost top or leftmost left among the objects, not
    // above the page's edge, whatever the selection order. The other commands start from the
    // first object's value capped by the page and take any larger value that stays below the
    // page's edge (an object reaching beyond the page does not drag the others along).
    qint32 Ref = 0;
    if (Tag == acTops || Tag == acLefts) {
        Ref = Value(Objects.first());
        for (const TKMPrintable* O : Objects)
            Ref = std::min(Ref, Value(O));
        Ref = std::max(0, Ref);
    } else {
        const qint32 Bound = (Tag == acBottoms || Tag == acHeights) ? PageHeight : PageWidth;
        Ref = std::min(Bound, Value(Objects.first()));
        for (const TKMPrintable* O : Objects)
            if (const qint32 D = Value(O); Ref < D && D < Bound)
                Ref = D;
    }

    {
        TDesignTransaction T(MainReport);
        for (TKMPrintable* O : Objects) {
            switch (Tag) {
            case acTops: O->SetTopPix(Ref); break;
            case acBottoms: O->SetTopPix(Ref - O->HeightPix()); break;
            case acLefts: O->SetLeftPix(Ref); break;
            case acRights: O->SetLeftPix(Ref - O->WidthPix()); break;
            case acHeights: O->SetHeightPix(Ref); break;
            default: O->SetWidthPix(Ref); break;
            }
        }
        T.Run();
    }

    const qint32 Row = InspModel ? InspModel->GetRow(QString::number(AlignRowCode(Tag))) : -1;
    if (Row >= 0)
        InspModel->Cancelling(Row);
    ReportDesignerBox->UpdateSelectRect();
    ReportDesignerBox->RedrawArea(darAll);
}

void TRepFrm::NSelectAllClick()
{
    ReportDesignerBox->SelectAll();
}

void TRepFrm::NToolBarsClick()
{
    NStandard->setChecked(Panel1->IsVisible());
    NFormat->setChecked(Panel2->IsVisible());
    NLines->setChecked(Panel3->IsVisible());
    NPalette->setChecked(Panel4->IsVisible());
    NAlignment->setChecked(AlignPanel->IsVisible());
}

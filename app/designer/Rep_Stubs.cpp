// Placeholders of commands built elsewhere; removed when those are merged.
#include "Rep.h"

#include "kmMenu.h"
#include "kmReportDesigner.h"

// Select all, undo and redo go straight to the design surface, and the popup panel is hidden if
// there is one; the handlers with empty bodies accept their command and change nothing.
void TRepFrm::NReportSettingsClick(TkmMenuItem*) {}
void TRepFrm::NModernClick(TkmMenuItem*) {}
void TRepFrm::RecreateBtnClick() {}
void TRepFrm::NClearAllClick() {}
void TRepFrm::NHelpTopicClick() {}
void TRepFrm::HelpBtnClick() {}
void TRepFrm::FindBtnClick() {}
void TRepFrm::NFindNextClick() {}
void TRepFrm::NTopsClick(QObject*) {}
void TRepFrm::NSelectAllClick()
{
    ReportDesignerBox->SelectAll();
}
void TRepFrm::NToolBarsClick() {}
void TRepFrm::UndoBtnClick()
{
    ReportDesignerBox->Undo();
}
void TRepFrm::RedoBtnClick()
{
    ReportDesignerBox->Redo();
}
void TRepFrm::HidePopupPanel()
{
    if (PopupPanel)
        PopupPanel->hide();
}

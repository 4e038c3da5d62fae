#include "DesignerFiles.h"

#include "Prompt.h"
#include "kmDesignerHost.h"
#include "kmDialog.h"
#include "kmLang.h"

#include <QFileInfo>
#include <memory>

namespace {
TKMOpenDialog* FallbackOpen()
{
    static std::unique_ptr<TKMOpenDialog> D(new TKMOpenDialog);
    return D.get();
}
TKMSaveDialog* FallbackSave()
{
    static std::unique_ptr<TKMSaveDialog> D = [] {
        auto S = std::make_unique<TKMSaveDialog>();
        S->SetOverwritePrompt(true);
        return S;
    }();
    return D.get();
}
} // namespace

TDesignerHostParts DesignerHostParts;

TKMOpenDialog* DesignerOpenDialog() { return DesignerHostParts.OpenDlg ? DesignerHostParts.OpenDlg.data() : FallbackOpen(); }
TKMSaveDialog* DesignerSaveDialog() { return DesignerHostParts.SaveDlg ? DesignerHostParts.SaveDlg.data() : FallbackSave(); }

void ShareDialogFolder(const QString& FileName)
{
    const QString Folder = QFileInfo(FileName).absolutePath();
    DesignerOpenDialog()->SetInitialDir(Folder);
    DesignerSaveDialog()->SetInitialDir(Folder);
}

void ShowFileError(qint32 OperationId, const QString& Message)
{
    ShowPrompt(GetLangStr(OperationId) + QStringLiteral("\r\n") + GetLangStr(22) + QStringLiteral("\r\n\r\n") + Message,
               MB_OK, MB_ICONERROR);
}

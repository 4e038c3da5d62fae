/*
 * Picks, sets up and runs the designer's open and save dialogs. The choose functions set title,
 * filter and an empty name on a dialog and pass it to RunFileDialog; a confirmed name goes on to
 * ShareDialogFolder, a cancelled run ends with an empty string. The dialogs outlive a call and
 * keep their settings, so a caller sets what it depends on before the run.
 */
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
    // Built at the first call and then kept until the program ends, so the pointer handed out
    // stays valid between calls.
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

namespace {
QString TextFilesFilter()
{
    // The default gives "Text files|*.txt;*.csv|" with text 204 appended as the next part of the
    // filter.
    return GetLangStrDef(207, QStringLiteral("Text files|*.txt;*.csv")) + QLatin1Char('|') + GetLangStr(204);
}
} // namespace

QString RunFileDialog(TKMOpenDialog* Dlg)
{
    if (!Dlg->Execute())
        return QString();
    const QString FileName = Dlg->FileName();
    ShareDialogFolder(FileName);
    return FileName;
}

QString ChooseFileToOpen(const QString& Title, const QString& Filter)
{
    TKMOpenDialog* Dlg = DesignerOpenDialog();
    Dlg->SetFilter(Filter);
    Dlg->SetTitle(Title);
    // Drops the name left in the shared dialog by an earlier run.
    Dlg->SetFileName(QString());
    return RunFileDialog(Dlg);
}

QString ChooseTextFileToOpen()
{
    return ChooseFileToOpen(GetLangStrDef(213, QStringLiteral("Open text file")), TextFilesFilter());
}

QString ChooseTextFileToSave()
{
    TKMSaveDialog* Dlg = DesignerSaveDialog();
    Dlg->SetTitle(GetLangStrDef(212, QStringLiteral("Save text file")));
    Dlg->SetFilter(TextFilesFilter());
    Dlg->SetFilterIndex(1);
    Dlg->SetDefaultExt(QStringLiteral("txt"));
    Dlg->SetFileName(QString());
    return RunFileDialog(Dlg);
}

void ShowFileError(qint32 OperationId, const QString& Message)
{
    ShowPrompt(GetLangStr(OperationId) + QStringLiteral("\r\n") + GetLangStr(22) + QStringLiteral("\r\n\r\n") + Message,
               MB_OK, MB_ICONERROR);
}

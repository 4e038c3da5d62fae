/*
 * Runs modal file and folder choices over Qt's file dialog and keeps the answers in the objects
 * for the next run. Open and save share Run, which copies the stored settings into a dialog on the
 * stack, lends it the strip panel when OnGetCheckParams is set, and reads the choice back before
 * the dialog dies. Handlers fire around that run: check box setup before it, file information
 * during it, the check state after acceptance.
 */
#include "kmDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>

// "Text|*.txt;*.csv|All|*.*" gives "Text (*.txt *.csv)" and "All (*.*)". A last description
// without masks is dropped, and an empty filter gives an empty list.
QStringList FilterToNameFilters(const QString& Filter)
{
    QStringList Out;
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
        QString Masks = Parts[I + 1];
        Masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        Out.append(QStringLiteral("%1 (%2)").arg(Parts[I], Masks.simplified()));
    }
    return Out;
}

TKMOpenDialog::TKMOpenDialog(QObject* AOwner) : QObject(AOwner), FPanel(std::make_unique<QWidget>())
{
    FPanel->resize(200, 24);
    FLabel = new QLabel(FPanel.get());
    FLabel->setGeometry(8, 8, 157, 13);
    FLabel->hide();
    FCheck = new QCheckBox(FPanel.get());
    FCheck->setGeometry(8, 4, 157, 17);
    auto* Lay = new QHBoxLayout(FPanel.get());
    Lay->setContentsMargins(8, 0, 8, 0);
    Lay->addWidget(FCheck);
    Lay->addWidget(FLabel, 1);
}

TKMOpenDialog::~TKMOpenDialog()
{
    // The panel is lent to a dialog only while it runs.
    if (FPanel)
        FPanel->setParent(nullptr);
}

bool TKMOpenDialog::Execute() { return Run(false); }

bool TKMOpenDialog::Run(bool Save)
{
    QFileDialog D(QApplication::activeWindow(), FTitle);
    FDialog = &D;
    D.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    D.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt's own dialog, so that the strip can sit below its controls and tests can drive it.
    D.setOption(QFileDialog::DontUseNativeDialog, true);
    D.setOption(QFileDialog::DontConfirmOverwrite, !(Save && FOverwritePrompt));
    const QStringList Filters = FilterToNameFilters(FFilter);
    if (!Filters.isEmpty()) {
        D.setNameFilters(Filters);
        // FFilterIndex counts from 1 and is clamped: with two filters, 0 selects the first and 5
        // the second.
        D.selectNameFilter(Filters.value(qBound(1, FFilterIndex, int(Filters.size())) - 1));
    }
    if (!FDefaultExt.isEmpty())
        D.setDefaultSuffix(FDefaultExt);
    const QFileInfo Current(FFileName);
    // InitialDir takes precedence over the folder of FileName, which is used only if it exists.
    if (!FInitialDir.isEmpty())
        D.setDirectory(FInitialDir);
    else if (!FFileName.isEmpty() && Current.dir().exists())
        D.setDirectory(Current.dir());
    if (!FFileName.isEmpty())
        D.selectFile(Current.fileName());
    if (OnGetCheckParams) {
        // Adding the panel to the grid makes the dialog its parent, in a new row across all
        // columns.
        if (auto* Grid = qobject_cast<QGridLayout*>(D.layout()))
            Grid->addWidget(FPanel.get(), Grid->rowCount(), 0, 1, Grid->columnCount());
    }
    connect(&D, &QFileDialog::currentChanged, this, [this](const QString& F) { DoSelectionChange(F); });
    DoShow();
    const bool Ok = D.exec() == QDialog::Accepted && !D.selectedFiles().isEmpty();
    if (Ok) {
        FFileName = D.selectedFiles().first();
        const qsizetype I = Filters.indexOf(D.selectedNameFilter());
        if (I >= 0)
            FFilterIndex = qint32(I) + 1;
    }
    // Must happen before D is destroyed: as its child, the panel would be deleted there and again
    // by FPanel.
    FPanel->setParent(nullptr);
    FDialog = nullptr;
    if (Ok && OnGetChecked)
        OnGetChecked(this, FCheck->isChecked());
    return Ok;
}

void TKMOpenDialog::DoShow()
{
    // Clears what the previous run left; the label stays hidden until a handler shows it.
    FLabel->hide();
    FLabel->clear();
    if (OnGetCheckParams)
        OnGetCheckParams(this, FCheck);
}

void TKMOpenDialog::DoSelectionChange(const QString& Current)
{
    if (OnGetFileInfo)
        OnGetFileInfo(this, Current, FLabel);
}

TKMSaveDialog::TKMSaveDialog(QObject* AOwner) : TKMOpenDialog(AOwner) {}

bool TKMSaveDialog::Execute() { return Run(true); }

TKMDirDialog::TKMDirDialog(QObject* AOwner) : QObject(AOwner) {}

bool TKMDirDialog::Execute()
{
    // Removes one trailing separator, so "/data/" becomes "/data" while "/" stays. This changes
    // FDirectory even if the user then cancels.
    if (FDirectory.isEmpty())
        FDirectory = QDir::currentPath();
    else if (FDirectory.size() > 1 && (FDirectory.endsWith(QLatin1Char('\\')) || FDirectory.endsWith(QLatin1Char('/'))))
        FDirectory.chop(1);
    QFileDialog D(QApplication::activeWindow(), FTitle);
    FDialog = &D;
    D.setFileMode(QFileDialog::Directory);
    D.setOption(QFileDialog::ShowDirsOnly, true);
    D.setOption(QFileDialog::DontUseNativeDialog, true);
    D.setDirectory(FDirectory);
    const bool Accepted = D.exec() == QDialog::Accepted && !D.selectedFiles().isEmpty();
    FDialog = nullptr;
    if (!Accepted)
        return false;
    // Only a folder of the file system counts.
    const QFileInfo Chosen(D.selectedFiles().first());
    if (!Chosen.isDir())
        return false;
    FDirectory = Chosen.absoluteFilePath();
    return true;
}

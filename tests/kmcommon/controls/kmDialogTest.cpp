// The file and folder dialogs driven as a user would: the filter and its index, the strip's
// check box and information label, cancelling, and the folder browser's start folder.
#include "kmDialog.h"

#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>

namespace {

void Touch(const QString& Path)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
}

// Runs Action inside the dialog's event loop, as soon as it shows.
template <class D, class F>
void WhenShown(D& Dlg, F Action)
{
    QTimer::singleShot(0, [&Dlg, Action] {
        ASSERT_NE(Dlg.Dialog(), nullptr);
        Action(Dlg.Dialog());
    });
}

} // namespace

TEST(FileDialogs, OpenWithFilterStripAndCancel)
{
    kmtest::ScratchDir Dir;
    Touch(Dir.file(QStringLiteral("a.txt")));
    Touch(Dir.file(QStringLiteral("b.csv")));
    EXPECT_EQ(FilterToNameFilters(QStringLiteral("Text|*.txt;*.log|All|*.*")),
              (QStringList{QStringLiteral("Text (*.txt *.log)"), QStringLiteral("All (*.*)")}));

    TKMOpenDialog O;
    O.SetFilter(QStringLiteral("Text|*.txt|CSV|*.csv"));
    O.SetFilterIndex(2);
    O.SetInitialDir(Dir.path());
    int Got = 0;
    bool Checked = false;
    O.OnGetChecked = [&](QObject*, bool C) {
        ++Got;
        Checked = C;
    };
    // Without OnGetCheckParams the standard dialog shows; OnGetChecked still fires.
    WhenShown(O, [&](QFileDialog* D) {
        EXPECT_EQ(D->selectedNameFilter(), QStringLiteral("CSV (*.csv)"));
        EXPECT_FALSE(O.CheckBox()->isVisibleTo(D));
        D->selectFile(Dir.file(QStringLiteral("b.csv")));
        static_cast<QDialog*>(D)->accept();
    });
    ASSERT_TRUE(O.Execute());
    EXPECT_EQ(QFileInfo(O.FileName()).fileName(), QStringLiteral("b.csv"));
    EXPECT_EQ(O.FilterIndex(), 2);
    EXPECT_EQ(Got, 1);

    // With the strip: the check box set up before showing, the label filled for the file under
    // the cursor, the box's state handed back.
    O.OnGetCheckParams = [](QObject*, QCheckBox* C) {
        C->setText(QStringLiteral("Open read-only"));
        C->setChecked(true);
    };
    O.OnGetFileInfo = [](QObject*, const QString& F, QLabel* L) {
        L->setText(QFileInfo(F).fileName());
        L->show();
    };
    O.SetFilterIndex(1);
    WhenShown(O, [&](QFileDialog* D) {
        EXPECT_TRUE(O.CheckBox()->isVisibleTo(D));
        EXPECT_EQ(O.CheckBox()->text(), QStringLiteral("Open read-only"));
        D->selectFile(Dir.file(QStringLiteral("a.txt")));
        // The cursor moves onto the file, as the user's arrow key would move it.
        Q_EMIT D->currentChanged(Dir.file(QStringLiteral("a.txt")));
        EXPECT_EQ(O.InfoLabel()->text(), QStringLiteral("a.txt"));
        static_cast<QDialog*>(D)->accept();
    });
    ASSERT_TRUE(O.Execute());
    EXPECT_EQ(Got, 2);
    EXPECT_TRUE(Checked);

    // Cancelling keeps the file name.
    const QString Before = O.FileName();
    WhenShown(O, [](QFileDialog* D) { D->reject(); });
    EXPECT_FALSE(O.Execute());
    EXPECT_EQ(O.FileName(), Before);
    EXPECT_EQ(Got, 2);

    // The save dialog takes a new name.
    TKMSaveDialog S;
    S.SetInitialDir(Dir.path());
    WhenShown(S, [&](QFileDialog* D) {
        EXPECT_EQ(D->acceptMode(), QFileDialog::AcceptSave);
        D->selectFile(Dir.file(QStringLiteral("new.pdf")));
        static_cast<QDialog*>(D)->accept();
    });
    ASSERT_TRUE(S.Execute());
    EXPECT_EQ(QFileInfo(S.FileName()).fileName(), QStringLiteral("new.pdf"));
}

TEST(FileDialogs, FolderBrowserStartsAtItsDirectory)
{
    kmtest::ScratchDir Dir;
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("sub")));
    TKMDirDialog F;
    F.SetDirectory(Dir.path() + QStringLiteral("/"));
    WhenShown(F, [&](QFileDialog* D) {
        EXPECT_EQ(D->directory().absolutePath(), QDir(Dir.path()).absolutePath());
        D->reject();
    });
    EXPECT_FALSE(F.Execute());
    EXPECT_EQ(F.Directory(), Dir.path());  // without its trailing separator
    WhenShown(F, [&](QFileDialog* D) {
        D->selectFile(Dir.file(QStringLiteral("sub")));
        static_cast<QDialog*>(D)->accept();
    });
    ASSERT_TRUE(F.Execute());
    EXPECT_EQ(QDir(F.Directory()).dirName(), QStringLiteral("sub"));
    // An empty directory starts at the current one.
    TKMDirDialog G;
    WhenShown(G, [&](QFileDialog* D) {
        EXPECT_EQ(D->directory().absolutePath(), QDir::currentPath());
        D->reject();
    });
    EXPECT_FALSE(G.Execute());
}

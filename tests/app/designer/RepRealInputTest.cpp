// The designer window opened from the main window on a real X server and driven through the
// server as a user drives it (xdotool): menus opened by Alt and a letter, the popup menu by the
// menu key and the arrow keys, the shortcuts, the main window's find dialog typed into; and a
// template file dragged from another program (a file manager stand-in, a child of this test
// program) and dropped on the window.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "FindReplace.h"
#include "KMCtrl_Combos.h"
#include "KMButton.h"
#include "KMReport_Printable.h"
#include "KMReport_TextObjects.h"
#include "DesignerFixture.h"
#include "Prompt.h"
#include "RepTree.h"
#include "kmXdo.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportDesigner.h"
#include "kmPropertyValues.h"
#include "kmStringGrid.h"
#include "Insp.h"
#include "InspRows.h"
#include "kmRtlFormat.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"

#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPointer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

using DesignerRealInput = DesignerFromMainWindow;

// Runs one designer child under Xvfb and checks that its one test passed.
void RunUnderXvfb(const char* Name)
{
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DesignerRealInput", Name, "1280x1024x24");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// The designer window in front with the keyboard focus on its surface.
bool FocusSurface(TRepFrm* F)
{
    F->raise();
    F->activateWindow();
    F->ReportDesignerBox->setFocus();
    return QTest::qWaitFor(
        [F] { return QApplication::activeWindow() == F && F->ReportDesignerBox->hasFocus(); }, 5000);
}

TKMPrintable* Obj(const char* Name)
{
    return qobject_cast<TKMPrintable*>(MainReport->FindComponentByName(QLatin1String(Name)));
}

TKMLabel* Label(const char* Name) { return qobject_cast<TKMLabel*>(Obj(Name)); }

qsizetype Steps() { return MainReport->UndoRedoManager()->UndoList().size(); }

QStringList SelectedNames(TRepFrm* F)
{
    QStringList Names;
    for (TKMPrintable* O : F->ReportDesignerBox->SelectedObjects())
        Names << O->Name();
    return Names;
}

// The selected objects' names, separated by spaces.
std::string SelectedText(TRepFrm* F) { return SelectedNames(F).join(u' ').toStdString(); }

// Selects the objects by clicks with the real pointer on the surface (Shift held from the second
// one on); the tree, the inspector and the format controls follow.
void Select(TRepFrm* F, std::initializer_list<const char*> Names)
{
    TkmReportDesignerBox* Box = F->ReportDesignerBox;
    Box->DeSelectAll();
    F->UpdateSelection();
    bool Add = false;
    for (const char* N : Names) {
        const QRect R = Box->GetSelectedObjectScreenRect(Obj(N));
        ASSERT_TRUE(Box->viewport()->rect().contains(R.center())) << N << " is out of view";
        if (Add)
            xdo::Do({QStringLiteral("keydown"), QStringLiteral("shift")});
        xdo::Click(Box->PaintBox()->mapToGlobal(R.center()));
        if (Add)
            xdo::Do({QStringLiteral("keyup"), QStringLiteral("shift")});
        Add = true;
    }
    QStringList Want;
    for (const char* N : Names)
        Want << QLatin1String(N);
    ASSERT_EQ(SelectedText(F), Want.join(u' ').toStdString());
}

// The names of the report's printable objects as the template file lists them (bands included).
QSet<QString> ObjectNamesInFile(const QString& File)
{
    QFile In(File);
    EXPECT_TRUE(In.open(QIODevice::ReadOnly));
    QSet<QString> Names;
    const QRegularExpression Re(QStringLiteral("^  object (\\w+): TKM\\w+"), QRegularExpression::MultilineOption);
    auto It = Re.globalMatch(QString::fromUtf8(In.readAll()));
    while (It.hasNext())
        Names.insert(It.next().captured(1));
    return Names;
}

// Presses Down in an open menu until Target is its active item (at most Limit presses).
bool ArrowTo(QMenu* Menu, QAction* Target, int Limit = 24)
{
    for (int I = 0; I < Limit && Menu->activeAction() != Target; ++I)
        xdo::Key(QStringLiteral("Down"));
    return Menu->activeAction() == Target;
}

} // namespace

// Menus, the popup menu and the shortcuts on invoices.dtt, every key sent through the X server:
// each runs its command exactly once (one undo step, a style toggled once), the effects read back
// from the engine and from the saved template.
KM_CHILD_TEST_F(DesignerRealInput, KeysAndMenus)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    kmtest::ScratchDir Dir;
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        TPromptScript Prompts;
        F->setGeometry(0, 0, 1200, 900);
        ASSERT_TRUE(DesignerSettled(F));
        ASSERT_TRUE(FocusSurface(F));
        const QString Template = MainReport->TemplateFileName();

        // Alt+E opens the Edit menu; Escape closes it again.
        QMenu* EditMenu = F->NEdit->menu();
        ASSERT_NE(EditMenu, nullptr);
        xdo::Key(QStringLiteral("alt+e"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return EditMenu->isVisible(); }, 3000));
        xdo::Key(QStringLiteral("Escape"));
        xdo::Key(QStringLiteral("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !EditMenu->isVisible(); }, 3000));

        // Ctrl+A with nothing selected selects every band and object of the template.
        ASSERT_TRUE(FocusSurface(F));
        F->ReportDesignerBox->DeSelectAll();
        F->UpdateSelection();
        xdo::Key(QStringLiteral("ctrl+a"));
        const QSet<QString> InFile = ObjectNamesInFile(Template);
        ASSERT_EQ(InFile.size(), 46);
        const QStringList All = SelectedNames(F);
        EXPECT_EQ(QSet<QString>(All.begin(), All.end()), InFile);
        EXPECT_EQ(All.size(), InFile.size());

        // Ctrl+B on two labels of the same style: the style flips once on both, one undo step;
        // Ctrl+Z takes both back.
        ASSERT_NO_FATAL_FAILURE(Select(F, {"Label6", "Label7"}));
        ASSERT_TRUE(FocusSurface(F));
        const bool Bold0 = Label("Label6")->FontBold();
        ASSERT_EQ(Label("Label7")->FontBold(), Bold0);
        qsizetype Before = Steps();
        xdo::Key(QStringLiteral("ctrl+b"));
        EXPECT_EQ(Label("Label6")->FontBold(), !Bold0);
        EXPECT_EQ(Label("Label7")->FontBold(), !Bold0);
        EXPECT_EQ(Steps(), Before + 1);
        xdo::Key(QStringLiteral("ctrl+z"));
        EXPECT_EQ(Label("Label6")->FontBold(), Bold0);
        EXPECT_EQ(Label("Label7")->FontBold(), Bold0);
        EXPECT_EQ(Steps(), Before);
        EXPECT_TRUE(MainReport->CanRedo());
        // From the font size box too (the box and the window both see the key): once.
        QLineEdit* SizeEdit = F->FSizeCombo->lineEdit();
        ASSERT_NE(SizeEdit, nullptr);
        SizeEdit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return SizeEdit->hasFocus(); }, 3000));
        xdo::Key(QStringLiteral("ctrl+b"));
        EXPECT_EQ(Label("Label6")->FontBold(), !Bold0);
        EXPECT_EQ(Label("Label7")->FontBold(), !Bold0);
        EXPECT_EQ(Steps(), Before + 1);

        // Align tops from the popup menu (menu key, arrows, Right, Return): one step.
        Label("Label4")->SetTopPix(30);
        Label("Label5")->SetTopPix(10);
        F->ReportDesignerBox->update();
        ASSERT_NO_FATAL_FAILURE(Select(F, {"Label4", "Label5"}));
        ASSERT_TRUE(FocusSurface(F));
        Before = Steps();
        xdo::Key(QStringLiteral("Menu"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return F->TemplatePopup->isVisible(); }, 3000));
        ASSERT_TRUE(ArrowTo(F->TemplatePopup, F->NAlign));
        xdo::Key(QStringLiteral("Right"));
        QMenu* AlignMenu = F->NAlign->menu();
        ASSERT_NE(AlignMenu, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return AlignMenu->isVisible(); }, 3000));
        ASSERT_TRUE(ArrowTo(AlignMenu, F->NTops, 1) || AlignMenu->activeAction() == F->NTops);
        xdo::Key(QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !F->TemplatePopup->isVisible(); }, 3000));
        EXPECT_EQ(Label("Label4")->TopPix(), 10);
        EXPECT_EQ(Label("Label5")->TopPix(), 10);
        EXPECT_EQ(Steps(), Before + 1);

        // Alt+O, B: Band Labels toggled once.
        ASSERT_TRUE(FocusSurface(F));
        const bool BandLabels = F->NBandLabels->isChecked();
        xdo::Key(QStringLiteral("alt+o"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return F->NOptions->menu()->isVisible(); }, 3000));
        xdo::Key(QStringLiteral("b"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !F->NOptions->menu()->isVisible(); }, 3000));
        EXPECT_EQ(F->NBandLabels->isChecked(), !BandLabels);

        // Alt+E, U: the Edit menu's Undo takes back the alignment.
        ASSERT_TRUE(FocusSurface(F));
        xdo::Key(QStringLiteral("alt+e"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return EditMenu->isVisible(); }, 3000));
        xdo::Key(QStringLiteral("u"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !EditMenu->isVisible(); }, 3000));
        EXPECT_EQ(Label("Label4")->TopPix(), 30);
        EXPECT_EQ(Steps(), Before);

        // Delete in the docked tree: the clicked node's object is deleted once (one step; the
        // tree and the window both see the key); Ctrl+Shift+Z after Ctrl+Z deletes it again.
        {
            QTreeWidget* TreeView = F->Tree()->Tree;
            QTreeWidgetItem* Node = F->Tree()->GetNodeFromObject(Obj("Label8"));
            ASSERT_NE(Node, nullptr);
            TreeView->scrollToItem(Node);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return TreeView->viewport()->rect().contains(TreeView->visualItemRect(Node).center()); }, 3000));
            const QRect NodeRect = TreeView->visualItemRect(Node);
            ASSERT_FALSE(NodeRect.isEmpty());
            xdo::Click(TreeView->viewport()->mapToGlobal(NodeRect.center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return TreeView->hasFocus(); }, 3000));
            ASSERT_EQ(SelectedText(F), "Label8");
            const qsizetype BeforeDelete = Steps();
            xdo::Key(QStringLiteral("Delete"));
            EXPECT_EQ(Obj("Label8"), nullptr);
            EXPECT_NE(Obj("Label9"), nullptr);
            EXPECT_EQ(Steps(), BeforeDelete + 1);
            ASSERT_TRUE(FocusSurface(F));
            xdo::Key(QStringLiteral("ctrl+z"));
            EXPECT_NE(Obj("Label8"), nullptr);
            EXPECT_EQ(Steps(), BeforeDelete);
            xdo::Key(QStringLiteral("ctrl+shift+z"));
            EXPECT_EQ(Obj("Label8"), nullptr);
            EXPECT_EQ(Steps(), BeforeDelete + 1);
            xdo::Key(QStringLiteral("ctrl+z"));
            ASSERT_NE(Obj("Label8"), nullptr);
        }

        // Ctrl+F: the main window's find dialog takes typed text; Enter finds the labels holding
        // it in design order from the first object, then says it found no more (selection kept).
        ASSERT_NO_FATAL_FAILURE(Select(F, {"Label2"}));
        ASSERT_TRUE(FocusSurface(F));
        xdo::Key(QStringLiteral("ctrl+f"));
        TFindDlg* Find = Form->FindDlg;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Find->isVisible() && Find->FindEdit->hasFocus(); }, 3000));
        EXPECT_EQ(Find->parentWidget(), F);
        xdo::Type(QStringLiteral("Total"));
        EXPECT_EQ(Find->FindEdit->text(), QStringLiteral("Total"));
        xdo::Key(QStringLiteral("Return"));
        EXPECT_EQ(SelectedText(F), "Label16");
        xdo::Key(QStringLiteral("Return"));
        EXPECT_EQ(SelectedText(F), "DBText13");
        Prompts.Answer(IDOK);
        xdo::Key(QStringLiteral("Return"));
        ASSERT_EQ(Prompts.Shown().size(), 1);
        EXPECT_EQ(Prompts.Shown()[0].Message, Format(GetLangStr(108), {QStringLiteral("Total")}));
        EXPECT_EQ(SelectedText(F), "DBText13");
        xdo::Key(QStringLiteral("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Find->isVisible(); }, 3000));

        // The bold labels are in the saved template; the alignment was undone.
        const QString Saved = Dir.file(QStringLiteral("keys.dtt"));
        MainReport->SaveToFile(Saved);
        TKMReport Back;
        Back.LoadFromFile(Saved);
        for (const char* N : {"Label6", "Label7"}) {
            auto* L = qobject_cast<TKMLabel*>(Back.FindComponentByName(QLatin1String(N)));
            ASSERT_NE(L, nullptr) << N;
            EXPECT_EQ(L->FontBold(), !Bold0) << N;
        }
        EXPECT_EQ(qobject_cast<TKMPrintable*>(Back.FindComponentByName(QStringLiteral("Label4")))->TopPix(), 30);
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
    EXPECT_EQ(Form->FindDlg->parentWidget(), Form);
}

// The main window's find dialog opened from the designer (which runs modally, so that a window
// outside it takes no input) belongs to the designer while it shows, and comes back to the main
// window, kept, when the designer closes.
TEST_F(DesignerRealInput, FindDialogBelongsToTheModalDesignerWhileItShows)
{
    QPointer<TFindDlg> Find = Form->FindDlg;
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        EXPECT_EQ(QApplication::activeModalWidget(), F);
        EXPECT_TRUE(kmtest::Press(F, "NFind"));
        EXPECT_TRUE(Find->isVisible());
        EXPECT_EQ(Find->parentWidget(), F);
        EXPECT_TRUE(Find->isWindow());
        // Opened again: the same dialog, still the designer's.
        EXPECT_TRUE(kmtest::Press(F, "NFind"));
        EXPECT_EQ(Find->parentWidget(), F);
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(Find.isNull());
    EXPECT_EQ(Find->parentWidget(), Form);
    EXPECT_FALSE(Find->isVisible());
    // From the main window it opens as its own again.
    Form->ShowFindDialog();
    EXPECT_EQ(Find->parentWidget(), Form);
    Find->close();
}

// A file manager stand-in: a window that starts a drag of the files named in KM_DRAG_FILES (one
// a line) when the mouse is pressed and moved on it, then ends. It says "ready" on its output when
// it shows and "dragged" with the drop action when the drag has ended.
KM_CHILD_TEST(DesignerDragSource, FileManagerStandIn)
{
    class TDragSource : public QWidget {
    public:
        QList<QUrl> Urls;
        bool Done = false;
        void mouseMoveEvent(QMouseEvent* Event) override
        {
            if (!(Event->buttons() & Qt::LeftButton) || Done)
                return;
            auto* Drag = new QDrag(this);
            auto* Data = new QMimeData();
            Data->setUrls(Urls);
            Drag->setMimeData(Data);
            const Qt::DropAction Action = Drag->exec(Qt::CopyAction);
            Done = true;
            std::printf("dragged %d\n", int(Action));
            std::fflush(stdout);
        }
    };
    TDragSource W;
    for (const QString& F : qEnvironmentVariable("KM_DRAG_FILES").split(u'\n', Qt::SkipEmptyParts))
        W.Urls << QUrl::fromLocalFile(F);
    W.setWindowTitle(QStringLiteral("Files"));
    W.setGeometry(qEnvironmentVariableIntValue("KM_DRAG_X"), qEnvironmentVariableIntValue("KM_DRAG_Y"), 200, 150);
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    std::printf("ready\n");
    std::fflush(stdout);
    EXPECT_TRUE(QTest::qWaitFor([&] { return W.Done; }, 60000));
    // The drop's target reads the data after the drag has ended for the source: the stand-in
    // stays (and serves the data) until the test that started it has seen the drop and closes
    // its input.
    bool InputClosed = false;
    QSocketNotifier Input(0, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [&] {
        char C = 0;
        if (::read(0, &C, 1) <= 0) {
            InputClosed = true;
            Input.setEnabled(false);
        }
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return InputClosed; }, 60000));
}

namespace {

// The file manager stand-in as a process of its own on the same display, at Where.
class TFileManager {
public:
    TFileManager(const QStringList& Files, QPoint Where)
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        const auto [ChildName, ChildValue] = kmtest::ChildEnv("DesignerDragSource", "FileManagerStandIn");
        Env.insert(ChildName, ChildValue);
        Env.insert(QStringLiteral("KM_DRAG_FILES"), Files.join(u'\n'));
        Env.insert(QStringLiteral("KM_DRAG_X"), QString::number(Where.x()));
        Env.insert(QStringLiteral("KM_DRAG_Y"), QString::number(Where.y()));
        FProcess.setProcessEnvironment(Env);
        FProcess.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + ChildValue});
    }
    ~TFileManager()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000)) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    TFileManager(const TFileManager&) = delete;
    TFileManager& operator=(const TFileManager&) = delete;
    // Waits until the stand-in has written Word.
    bool Said(const QByteArray& Word)
    {
        return QTest::qWaitFor(
            [&] {
                FOut += FProcess.readAllStandardOutput();
                return FOut.contains(Word);
            },
            20000);
    }
    std::string Out() const { return FOut.toStdString(); }
    // Lets the stand-in end (once the drop has been seen) and tells whether it passed.
    bool Passed()
    {
        FProcess.closeWriteChannel();
        FProcess.waitForFinished(10000);
        FOut += FProcess.readAll();
        return FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0;
    }

private:
    QProcess FProcess;
    QByteArray FOut;
};

} // namespace

// A template file dragged with the real pointer from another program onto the designer window,
// together with a text file: with the report modified the main window's save question comes
// first and Cancel keeps the report; unmodified, the template is loaded.
KM_CHILD_TEST_F(DesignerRealInput, DroppedFromAFileManager)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    kmtest::ScratchDir Dir;
    const QString Template = Dir.file(QStringLiteral("Dropped.DTT"));
    ASSERT_TRUE(QFile::copy(apptest::ExampleReport("customer-list.dtt"), Template));
    const QString Text = Dir.file(QStringLiteral("notes.txt"));
    {
        QFile F(Text);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("not a template");
    }
    const QRect Files(1020, 100, 200, 150);

    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        TPromptScript Prompts;
        F->setGeometry(0, 0, 1000, 800);
        ASSERT_TRUE(DesignerSettled(F));
        const QPoint To = xdo::ScreenRect(F->ReportDesignerBox).center();
        // One drag from the stand-in; it ends once the designer shows that it took the drop.
        auto DragOnce = [&](const std::function<bool()>& Dropped) {
            TFileManager Manager({Text, Template}, Files.topLeft());
            ASSERT_TRUE(Manager.Said("ready")) << Manager.Out();
            xdo::Drag(Files.center(), To, 8);
            EXPECT_TRUE(Manager.Said("dragged 1")) << Manager.Out();
            EXPECT_TRUE(QTest::qWaitFor(Dropped, 10000)) << "the drop had no effect";
            EXPECT_TRUE(Manager.Passed()) << Manager.Out();
        };

        // Modified: the save question, answered Cancel, keeps the report.
        MainReport->SetModified(true);
        const QString Before = MainReport->GetAsText();
        Prompts.Answer(IDCANCEL);
        ASSERT_NO_FATAL_FAILURE(DragOnce([&] { return Prompts.Shown().size() == 1; }));
        ASSERT_EQ(Prompts.Shown().size(), 1);
        EXPECT_EQ(Prompts.Shown()[0].Buttons, MB_YESNOCANCEL);
        EXPECT_EQ(MainReport->GetAsText(), Before);
        EXPECT_TRUE(MainReport->Modified());
        EXPECT_TRUE(MainReport->TemplateFileName().endsWith(QStringLiteral("invoices.dtt")));

        // Unmodified: loaded without a question.
        MainReport->SetModified(false);
        ASSERT_NO_FATAL_FAILURE(
            DragOnce([&] { return QFileInfo(MainReport->TemplateFileName()) == QFileInfo(Template); }));
        EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()), QFileInfo(Template));
        EXPECT_EQ(Prompts.Shown().size(), 1);
        EXPECT_FALSE(MainReport->Modified());
        EXPECT_NE(MainReport->FindComponentByName(QStringLiteral("Label1")), nullptr);
        EXPECT_TRUE(F->windowTitle().endsWith(QStringLiteral("Dropped.DTT"))) << F->windowTitle().toStdString();
        // The tree lists exactly the new report's objects.
        QSet<QString> InReport, InTree;
        for (qint32 B = 0; B <= 12; ++B)
            for (int I = 0; I < MainReport->Bands(B)->ComponentCount(); ++I)
                InReport.insert(MainReport->Bands(B)->Components(I)->Name());
        for (int I = 0; I < MainReport->ComponentCount(); ++I)
            if (!qobject_cast<TKMBand*>(MainReport->Components(I)))
                InReport.insert(MainReport->Components(I)->Name());
        TTreeFrm* T = F->Tree();
        for (int I = 0; I < T->PageNode()->childCount(); ++I)
            InTree.insert(T->PageNode()->child(I)->text(0));
        for (int B = 0; B < T->BandsNode()->childCount(); ++B)
            for (int I = 0; I < T->BandsNode()->child(B)->childCount(); ++I)
                InTree.insert(T->BandsNode()->child(B)->child(I)->text(0));
        EXPECT_EQ(InTree, InReport);
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

namespace {

// Clicks the value cell of the inspector's row of a code with the real pointer: the row becomes
// the current one and its editor opens with the keyboard. Returns the editor.
QLineEdit* ClickRow(TRepFrm* F, qint32 Code)
{
    TInspFrm* I = F->Insp();
    const qint32 Row = F->InspModel->GetRow(QString::number(Code));
    EXPECT_GE(Row, 0) << Code;
    if (Row < 0)
        return nullptr;
    I->Grid->SetTopRow(std::max(0, Row - 2));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return I->Grid->viewport()->rect().contains(I->Grid->CellRect(1, Row).center()); }, 3000))
        << Code;
    const QRect Cell = I->Grid->CellRect(1, Row);
    EXPECT_FALSE(Cell.isEmpty()) << Code;
    xdo::Click(I->Grid->viewport()->mapToGlobal(Cell.center() - QPoint(Cell.width() / 4, 0)));
    QLineEdit* E = I->Grid->InplaceEditor();
    EXPECT_TRUE(QTest::qWaitFor([&] { return E && E->isVisible() && E->hasFocus() && I->Grid->Row() == Row; }, 3000))
        << Code;
    return E;
}

// Clicks a node of the structure tree with the real pointer.
void ClickNode(TRepFrm* F, const char* Name)
{
    QTreeWidget* TreeView = F->Tree()->Tree;
    QTreeWidgetItem* Node = F->Tree()->GetNodeFromObject(Obj(Name));
    ASSERT_NE(Node, nullptr) << Name;
    TreeView->scrollToItem(Node);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return TreeView->viewport()->rect().contains(TreeView->visualItemRect(Node).center()); }, 3000));
    xdo::Click(TreeView->viewport()->mapToGlobal(TreeView->visualItemRect(Node).center()));
    ASSERT_EQ(SelectedText(F), Name);
}

bool Within(const QWidget* Outer, const QWidget* W) { return Outer && W && (W == Outer || Outer->isAncestorOf(W)); }

} // namespace

// The inspector worked with the real keyboard and pointer: Ctrl+A and the other text keys in a
// cell stay in the cell (they must not select every object and write the cell into all of them);
// Tab goes round the surface, the tree and the inspector, and an arrow key in the closed font box
// changes no font; the question about opening the data set comes before the field list drops
// down, answers to the mouse and leaves no popup or grab behind.
KM_CHILD_TEST_F(DesignerRealInput, InspectorKeysAndFieldList)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        TPromptScript Prompts;
        F->setGeometry(0, 0, 1200, 900);
        // The window manager places and frames the window: wait until it stays where it is, so
        // that the pointer's clicks land where the test reads the objects.
        QPoint Last(-1, -1);
        int Same = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QPoint P = F->ReportDesignerBox->mapToGlobal(QPoint(0, 0));
                Same = P == Last ? Same + 1 : 0;
                Last = P;
                return Same >= 30 && F->isActiveWindow();
            },
            10000));
        ASSERT_TRUE(FocusSurface(F));

        // Text keys in a cell of two selected labels.
        ASSERT_NO_FATAL_FAILURE(Select(F, {"Label6", "Label7"}));
        const qint32 W6 = Obj("Label6")->WidthPix(), W7 = Obj("Label7")->WidthPix();
        const qsizetype Before = Steps();
        QLineEdit* E = ClickRow(F, 134);
        ASSERT_NE(E, nullptr);
        xdo::Type(QStringLiteral("123"));
        xdo::Key(QStringLiteral("ctrl+a"));
        EXPECT_EQ(SelectedText(F), "Label6 Label7");
        EXPECT_EQ(E->selectedText(), QStringLiteral("123"));
        if (const QString Shots = qEnvironmentVariable("KM_SHOT_DIR"); !Shots.isEmpty())
            F->grab().save(QDir(Shots).filePath(QStringLiteral("designer-cell-select-all.png")));
        xdo::Type(QStringLiteral("4"));
        EXPECT_EQ(E->text(), QStringLiteral("4"));
        for (const char* K : {"ctrl+z", "ctrl+c", "ctrl+x", "ctrl+v", "Delete", "Home", "End", "Left"})
            xdo::Key(QLatin1String(K));
        EXPECT_EQ(SelectedText(F), "Label6 Label7");
        EXPECT_EQ(Steps(), Before);
        xdo::Key(QStringLiteral("Escape"));
        EXPECT_EQ(Obj("Label6")->WidthPix(), W6);
        EXPECT_EQ(Obj("Label7")->WidthPix(), W7);
        EXPECT_EQ(Steps(), Before);

        // Tab and Shift+Tab go round the surface, the tree and the inspector.
        ASSERT_NO_FATAL_FAILURE(Select(F, {"Label6"}));
        ASSERT_TRUE(FocusSurface(F));
        auto FocusIn = [](const QWidget* W) {
            return QTest::qWaitFor([W] { return Within(W, QApplication::focusWidget()); }, 3000);
        };
        xdo::Key(QStringLiteral("Tab"));
        EXPECT_TRUE(FocusIn(F->Tree())) << QApplication::focusWidget()->objectName().toStdString();
        xdo::Key(QStringLiteral("Tab"));
        EXPECT_TRUE(FocusIn(F->Insp())) << QApplication::focusWidget()->objectName().toStdString();
        xdo::Key(QStringLiteral("Tab"));
        EXPECT_TRUE(FocusIn(F->ReportDesignerBox)) << QApplication::focusWidget()->objectName().toStdString();
        xdo::Key(QStringLiteral("shift+Tab"));
        EXPECT_TRUE(FocusIn(F->Insp())) << QApplication::focusWidget()->objectName().toStdString();
        // An arrow key in the closed font box applies no font.
        const QString Font = Label("Label6")->FontName();
        const qsizetype BeforeFont = Steps();
        F->FontCombo->setFocus();
        ASSERT_TRUE(FocusIn(F->FontCombo));
        xdo::Key(QStringLiteral("Down"));
        xdo::Key(QStringLiteral("Up"));
        EXPECT_EQ(Label("Label6")->FontName(), Font);
        EXPECT_EQ(Steps(), BeforeFont);

        // The field list of a data text while the data set is closed.
        if (DesignerHostParts.CloseMainDataSet)
            DesignerHostParts.CloseMainDataSet();
        ASSERT_FALSE(ReportDataSetOpen(MainReport));
        ASSERT_NO_FATAL_FAILURE(ClickNode(F, "DBText13"));
        E = ClickRow(F, 181);
        ASSERT_NE(E, nullptr);
        auto* GE = F->Insp()->Grid->GridEdit();
        ASSERT_EQ(GE->EditStyle(), ibAuto);
        // The box is answered by a real click on its No button; a box that takes no click is
        // closed after a while (and answers Cancel).
        Prompts.Handle([](TPromptFrm& Box) {
            apptest::TExpectDialog<TPromptFrm> Expected;
            QTimer::singleShot(0, &Box, [&Box] {
                if (!QTest::qWaitForWindowExposed(&Box, 5000))
                    return;
                // Placed where the window manager put it before the pointer goes there.
                xdo::Sync();
                if (const QString Shots = qEnvironmentVariable("KM_SHOT_DIR"); !Shots.isEmpty())
                    Box.grab().save(QDir(Shots).filePath(QStringLiteral("designer-field-list-question.png")));
                xdo::Click(xdo::ScreenRect(Box.NoBtn).center());
            });
            QTimer::singleShot(8000, &Box, [&Box] { Box.reject(); });
            Box.exec();
        });
        const QRect Button = GE->ButtonRect(false);
        xdo::Click(GE->mapToGlobal(Button.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Prompts.Shown().size() == 1; }, 10000));
        EXPECT_EQ(Prompts.Shown()[0].Message, GetLangStr(175));
        EXPECT_EQ(Prompts.Shown()[0].Result, IDNO);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !GE->ListVisible() && !QWidget::mouseGrabber() && !QApplication::activePopupWidget(); }, 5000));
        EXPECT_FALSE(GE->ListVisible());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The next click reaches the surface.
        ASSERT_NO_FATAL_FAILURE(Select(F, {"Label6"}));
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

// Two quick clicks on Undo take back two steps (a double click is two clicks); a rubber band
// drawn with Ctrl held selects the objects it meets and enables the commands for them.
KM_CHILD_TEST_F(DesignerRealInput, QuickClicksAndRubberBand)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        F->setGeometry(0, 0, 1200, 900);
        ASSERT_TRUE(DesignerSettled(F));
        ASSERT_TRUE(FocusSurface(F));
        ASSERT_NO_FATAL_FAILURE(Select(F, {"Label6"}));
        ASSERT_TRUE(FocusSurface(F));
        const qsizetype Before = Steps();
        for (int I = 0; I < 3; ++I)
            xdo::Key(QStringLiteral("ctrl+b"));
        ASSERT_EQ(Steps(), Before + 3);
        xdo::Move(xdo::ScreenRect(F->UndoBtn).center());
        xdo::Do({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return Steps() == Before + 1; }, 3000)) << Steps() - Before;
        xdo::Move(xdo::ScreenRect(F->RedoBtn).center());
        xdo::Do({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return Steps() == Before + 3; }, 3000)) << Steps() - Before;

        // Ctrl and a drag from above Label6 to below Label7.
        TkmReportDesignerBox* Box = F->ReportDesignerBox;
        const QRect R6 = Box->GetSelectedObjectScreenRect(Obj("Label6"));
        const QRect R7 = Box->GetSelectedObjectScreenRect(Obj("Label7"));
        const QRect Both = R6.united(R7);
        ASSERT_TRUE(FocusSurface(F));
        xdo::Do({QStringLiteral("keydown"), QStringLiteral("ctrl")});
        xdo::Drag(Box->PaintBox()->mapToGlobal(Both.topLeft() - QPoint(3, 3)),
                  Box->PaintBox()->mapToGlobal(Both.bottomRight() + QPoint(3, 3)), 6);
        xdo::Do({QStringLiteral("keyup"), QStringLiteral("ctrl")});
        const QStringList Names = SelectedNames(F);
        EXPECT_TRUE(Names.contains(QStringLiteral("Label6")) && Names.contains(QStringLiteral("Label7")))
            << SelectedText(F);
        for (QWidget* B : {static_cast<QWidget*>(F->CutBtn), static_cast<QWidget*>(F->CopyBtn),
                           static_cast<QWidget*>(F->DelBtn), static_cast<QWidget*>(F->FrontBtn),
                           static_cast<QWidget*>(F->BackBtn)})
            EXPECT_TRUE(B->isEnabled()) << B->objectName().toStdString();
        MainReport->SetModified(false);
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

TEST(DesignerRealInputX, QuickClicksOnUndoAndACtrlRubberBand)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    RunUnderXvfb("QuickClicksAndRubberBand");
}

TEST(DesignerRealInputX, InspectorKeysTabAndFieldListQuestion)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("openbox");
    RunUnderXvfb("InspectorKeysAndFieldList");
}

TEST(DesignerRealInputX, KeysAndMenusRunEachCommandOnce)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    RunUnderXvfb("KeysAndMenus");
}

TEST(DesignerRealInputX, TemplateDraggedFromAFileManager)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    RunUnderXvfb("DroppedFromAFileManager");
}

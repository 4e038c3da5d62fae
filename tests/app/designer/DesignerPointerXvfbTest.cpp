// The designer on customer-list worked as a user works it, on a real X server with a window
// manager (openbox) and real input (xdotool): the inspector's pick lists chosen by a click, Ctrl+Z
// after an inspector edit, drags on the surface compared with a full repaint pixel by pixel, the
// text keys of the format bar's boxes, the inspector docked again where its outline showed, and
// undo back to the state the report was opened in.
#include <gtest/gtest.h>

#include "DesignerFixture.h"
#include "DesignerTools.h"
#include "InspFontDialog.h"
#include "KMCtrl_Combos.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "ToolDock.h"
#include "kmDesignerHost.h"
#include "kmFontChooser.h"
#include "kmReportDesigner.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmXdo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QFontMetrics>
#include <QScreen>

namespace {

// The main window on the examples with customer-list picked; its designer tab opens the designer.
class DesignerPointer : public DesignerFromMainWindow {
protected:
    void SetUp() override
    {
        DesignerFromMainWindow::SetUp();
        if (!HasFatalFailure())
            ASSERT_TRUE(PickExampleTemplate(*Form, "customer-list"));
    }
};

void RunUnderXvfb(const char* Name)
{
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DesignerPointer", Name, "1280x1024x24");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

TKMPrintable* Obj(const char* Name)
{
    return qobject_cast<TKMPrintable*>(MainReport->FindComponentByName(QLatin1String(Name)));
}

TKMLabel* Label(const char* Name) { return qobject_cast<TKMLabel*>(Obj(Name)); }

qsizetype Steps() { return MainReport->UndoRedoManager()->UndoList().size(); }

std::string SelectedText(TRepFrm* F)
{
    QStringList Names;
    for (TKMPrintable* O : F->ReportDesignerBox->SelectedObjects())
        Names << O->Name();
    return Names.join(u' ').toStdString();
}

// Saves a grab for a person to look at when KM_SHOT_DIR names a folder.
void Shot(const QImage& Image, const char* Name)
{
    if (const QString Dir = qEnvironmentVariable("KM_SHOT_DIR"); !Dir.isEmpty())
        Image.save(QDir(Dir).filePath(QLatin1String(Name) + QStringLiteral(".png")));
}

// The pixels the X server shows for a widget's area.
QImage OnScreen(QWidget* W)
{
    const QPoint P = W->mapToGlobal(QPoint(0, 0));
    return W->screen()->grabWindow(0, P.x(), P.y(), W->width(), W->height()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// The widget painted whole, from nothing.
QImage Repainted(QWidget* W) { return W->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The number of pixels that differ between two images of one size, and the box around them.
qint64 Differences(const QImage& A, const QImage& B, QRect* Where = nullptr)
{
    if (A.size() != B.size())
        return -1;
    qint64 N = 0;
    QRect Box;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X)
            if (A.pixel(X, Y) != B.pixel(X, Y)) {
                ++N;
                Box |= QRect(X, Y, 1, 1);
            }
    if (Where)
        *Where = Box;
    return N;
}

// Waits until what the X server shows of W equals W painted anew (the program has drawn every
// change): true when they are equal within the time.
bool ScreenMatchesRepaint(QWidget* W, const char* ShotName, int TimeoutMs = 5000)
{
    QImage Screen, Fresh;
    const bool Same = QTest::qWaitFor(
        [&] {
            Screen = OnScreen(W);
            Fresh = Repainted(W);
            return Differences(Screen, Fresh) == 0;
        },
        TimeoutMs);
    if (!Same) {
        QRect Where;
        const qint64 N = Differences(Screen, Fresh, &Where);
        ADD_FAILURE() << ShotName << ": " << N << " pixels differ from a full repaint in (" << Where.x() << ","
                      << Where.y() << " " << Where.width() << "x" << Where.height() << ")";
        Shot(Screen, ShotName);
        Shot(Fresh, (std::string(ShotName) + "-repainted").c_str());
    }
    return Same;
}

// The designer at the size the test's places assume, placed and still.
void Settle(TRepFrm* F)
{
    F->setGeometry(0, 0, 1200, 900);
    ASSERT_TRUE(DesignerSettled(F));
}

// Clicks an object on the surface with the real pointer; it becomes the one selected.
void ClickObject(TRepFrm* F, const char* Name)
{
    TkmReportDesignerBox* Box = F->ReportDesignerBox;
    const QRect R = Box->GetSelectedObjectScreenRect(Obj(Name));
    ASSERT_TRUE(Box->viewport()->rect().contains(R.center())) << Name << " is out of view";
    xdo::Click(Box->PaintBox()->mapToGlobal(R.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return SelectedText(F) == Name; }, 3000)) << SelectedText(F);
}

// Clicks the value cell of the inspector row of a code: its editor opens with the keyboard.
TkmGridEdit* ClickRow(TRepFrm* F, qint32 Code)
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
    TkmGridEdit* E = I->Grid->GridEdit();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return E && E->isVisible() && E->hasFocus() && I->Grid->Row() == Row; }, 3000))
        << Code;
    return E;
}

QString RowText(TRepFrm* F, qint32 Code)
{
    const qint32 Row = F->InspModel->GetRow(QString::number(Code));
    return Row < 0 ? QString() : F->Insp()->Grid->Cells(1, Row);
}

// Opens the row's pick list by a click on its button and clicks the entry Choice (letter case
// ignored): the value is chosen and the list closed.
void PickByClick(TRepFrm* F, qint32 Code, const QString& Choice)
{
    TkmGridEdit* E = ClickRow(F, Code);
    ASSERT_NE(E, nullptr);
    ASSERT_EQ(E->EditStyle(), ibAuto) << Code;
    xdo::Click(E->mapToGlobal(E->ButtonRect(false).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return E->ListVisible() && E->PickList()->isVisible(); }, 5000)) << Code;
    QListWidget* List = E->PickList();
    QListWidgetItem* Item = nullptr;
    for (int I = 0; I < List->count(); ++I)
        if (List->item(I)->text().compare(Choice, Qt::CaseInsensitive) == 0)
            Item = List->item(I);
    ASSERT_NE(Item, nullptr) << Choice.toStdString() << " is not in the list of row " << Code;
    List->scrollToItem(Item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return List->viewport()->rect().contains(List->visualItemRect(Item).center()); }, 3000));
    const QRect R = List->visualItemRect(Item);
    ASSERT_TRUE(List->viewport()->rect().contains(R.center()));
    xdo::Click(List->viewport()->mapToGlobal(R.center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !E->ListVisible() && !List->isVisible(); }, 3000))
        << "the list of row " << Code << " stayed open";
}

} // namespace

// A click on an entry of the Database field and the Horizontal alignment lists chooses it as one
// undo step and closes the list; Ctrl+Z in the still open cell takes the step back, in the
// report, the row and on the surface. Undoing back to the report as it was opened leaves it
// unmodified: closing asks nothing.
KM_CHILD_TEST_F(DesignerPointer, PickListsTakeAClick)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        TPromptScript Prompts;
        ASSERT_NO_FATAL_FAILURE(Settle(F));
        if (DesignerHostParts.OpenMainDataSet)
            DesignerHostParts.OpenMainDataSet();
        ASSERT_FALSE(MainReport->Modified());
        ASSERT_NO_FATAL_FAILURE(ClickObject(F, "DBText2"));
        TKMLabel* Text = Label("DBText2");
        const QString Field = Text->Text();
        const qint32 Align = Text->Align();
        ASSERT_NE(Field.compare(QStringLiteral("town"), Qt::CaseInsensitive), 0);
        const qsizetype Start = Steps();

        // Database field: town.
        ASSERT_NO_FATAL_FAILURE(PickByClick(F, 181, QStringLiteral("town")));
        EXPECT_EQ(Text->Text().toLower(), QStringLiteral("town"));
        EXPECT_EQ(RowText(F, 181).toLower(), QStringLiteral("town"));
        EXPECT_EQ(Steps(), Start + 1);
        EXPECT_TRUE(Prompts.Shown().isEmpty());

        // Ctrl+Z in the cell (nothing typed in it): the report's step is undone.
        TkmGridEdit* E = F->Insp()->Grid->GridEdit();
        ASSERT_TRUE(E && E->hasFocus());
        xdo::Key(QStringLiteral("ctrl+z"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Steps() == Start; }, 3000));
        EXPECT_EQ(Text->Text(), Field);
        EXPECT_EQ(RowText(F, 181), Field);
        EXPECT_EQ(E->text(), Field);
        EXPECT_FALSE(MainReport->Modified());
        EXPECT_TRUE(ScreenMatchesRepaint(F->ReportDesignerBox->PaintBox(), "designer-after-undo"));
        // Ctrl+Shift+Z redoes it.
        xdo::Key(QStringLiteral("ctrl+shift+z"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Steps() == Start + 1; }, 3000));
        EXPECT_EQ(Text->Text().toLower(), QStringLiteral("town"));
        EXPECT_TRUE(MainReport->Modified());
        xdo::Key(QStringLiteral("ctrl+z"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Steps() == Start; }, 3000));

        // Horizontal alignment: the entry after the current one.
        const qint32 AlignRow = F->InspModel->GetRow(QStringLiteral("191"));
        ASSERT_GE(AlignRow, 0);
        QStringList Choices;
        F->Insp()->Grid->GetPickList(1, AlignRow, Choices);
        ASSERT_GE(Choices.size(), 2);
        const qint32 At = std::max<qint32>(0, qint32(Choices.indexOf(RowText(F, 191))));
        const QString Next = Choices[(At + 1) % Choices.size()];
        ASSERT_NO_FATAL_FAILURE(PickByClick(F, 191, Next));
        EXPECT_EQ(RowText(F, 191), Next);
        EXPECT_NE(Text->Align(), Align);
        EXPECT_EQ(Steps(), Start + 1);
        Shot(F->grab().toImage(), "designer-alignment-picked");
        xdo::Key(QStringLiteral("ctrl+z"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Steps() == Start; }, 3000));
        EXPECT_EQ(Text->Align(), Align);
        EXPECT_FALSE(MainReport->Modified());

        // Typing in the cell: Ctrl+Z takes back the typing, not a step of the report.
        E = ClickRow(F, 134);
        ASSERT_NE(E, nullptr);
        const QString Width = E->text();
        xdo::Type(QStringLiteral("77"));
        xdo::Key(QStringLiteral("ctrl+z"));
        EXPECT_EQ(Steps(), Start);
        xdo::Key(QStringLiteral("Escape"));
        EXPECT_EQ(RowText(F, 134), Width);

        // Unchanged: closing asks nothing.
        EXPECT_FALSE(MainReport->Modified());
        EXPECT_TRUE(kmtest::Press(F, "NExit"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !F->isVisible(); }, 5000));
        EXPECT_TRUE(Prompts.Shown().isEmpty());
        Close.F = nullptr;
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

// A drag of a label, a resize, a rubber band and keys that resize and move an object leave
// nothing on the surface (its pixels on the X server equal a full repaint's) and the status bar
// shows the label's new place.
KM_CHILD_TEST_F(DesignerPointer, DragsLeaveNothingBehind)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        ASSERT_NO_FATAL_FAILURE(Settle(F));
        TkmReportDesignerBox* Box = F->ReportDesignerBox;
        QWidget* Paint = Box->PaintBox();
        // Away from the surface, so that no tool tip of an object shows in the grabs.
        const QPoint Away = F->StatusBar->mapToGlobal(QPoint(F->StatusBar->width() - 10, 5));
        ASSERT_NO_FATAL_FAILURE(ClickObject(F, "Label3"));
        TKMPrintable* L = Obj("Label3");
        const qint32 Left = L->LeftPix(), Top = L->TopPix();
        const qsizetype Start = Steps();

        // Moved 150 pixels to the right (the grid snaps it, and the band's edge stops it).
        const QRect R = Box->GetSelectedObjectScreenRect(L);
        xdo::Drag(Paint->mapToGlobal(R.center()), Paint->mapToGlobal(R.center() + QPoint(150, 0)), 6);
        xdo::Move(Away);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Steps() == Start + 1; }, 3000));
        EXPECT_GT(L->LeftPix(), Left + 100);
        EXPECT_EQ(L->TopPix(), Top);
        EXPECT_TRUE(ScreenMatchesRepaint(Paint, "designer-after-move"));
        EXPECT_FALSE(F->PositionText().isEmpty());
        EXPECT_TRUE(ScreenMatchesRepaint(F->StatusBar, "designer-status-after-move"));

        // A data text resized by its right middle mark, 40 pixels wider.
        ASSERT_NO_FATAL_FAILURE(ClickObject(F, "DBText1"));
        TKMPrintable* D = Obj("DBText1");
        const qint32 Width = D->WidthPix();
        const QRect M = Box->GetSelectedObjectScreenRect(D);
        const QPoint Mark(M.right() - 1, M.center().y());
        xdo::Move(Paint->mapToGlobal(Mark));
        xdo::Drag(Paint->mapToGlobal(Mark), Paint->mapToGlobal(Mark + QPoint(40, 0)), 5);
        xdo::Move(Away);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Steps() == Start + 2; }, 3000));
        EXPECT_GT(D->WidthPix(), Width + 20);
        EXPECT_TRUE(ScreenMatchesRepaint(Paint, "designer-after-resize"));
        EXPECT_TRUE(ScreenMatchesRepaint(F->StatusBar, "designer-status-after-resize"));

        // A rubber band with Ctrl over the column header's labels.
        const QRect A = Box->GetSelectedObjectScreenRect(Obj("Label4"));
        const QRect B = Box->GetSelectedObjectScreenRect(Obj("Label6"));
        const QRect Both = A.united(B);
        xdo::Do({QStringLiteral("keydown"), QStringLiteral("ctrl")});
        xdo::Drag(Paint->mapToGlobal(Both.topLeft() - QPoint(2, 2)), Paint->mapToGlobal(Both.bottomRight() + QPoint(2, 2)),
                  6);
        xdo::Do({QStringLiteral("keyup"), QStringLiteral("ctrl")});
        xdo::Move(Away);
        EXPECT_TRUE(QString::fromStdString(SelectedText(F)).contains(QStringLiteral("Label4")));
        EXPECT_TRUE(ScreenMatchesRepaint(Paint, "designer-after-rubber-band"));
        EXPECT_EQ(Steps(), Start + 2);

        // The data text resized and moved by keys: once the keys are up, neither the sizing lines
        // nor an outline of the change stays, and each key is one step.
        ASSERT_NO_FATAL_FAILURE(ClickObject(F, "DBText1"));
        xdo::Move(Away);
        struct TKeyCase {
            const char* Keys;
            int Width, Left, Height;
        };
        const TKeyCase Keys[] = {{"shift+Right", 1, 0, 0}, {"ctrl+Right", 0, 1, 0}, {"shift+Down", 0, 0, 1}};
        qsizetype Step = Start + 2;
        for (const TKeyCase& K : Keys) {
            SCOPED_TRACE(K.Keys);
            const qint32 W0 = D->WidthPix(), L0 = D->LeftPix(), H0 = D->HeightPix();
            xdo::Key(QLatin1String(K.Keys));
            EXPECT_TRUE(QTest::qWaitFor([&] { return Steps() == Step + 1; }, 3000));
            Step = Steps();
            EXPECT_EQ(D->WidthPix(), W0 + K.Width);
            EXPECT_EQ(D->LeftPix(), L0 + K.Left);
            EXPECT_EQ(D->HeightPix(), H0 + K.Height);
            EXPECT_TRUE(ScreenMatchesRepaint(Paint, (std::string("designer-after-") + K.Keys).c_str()));
        }
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

// Ctrl+A and typing in the format bar's size and font boxes stay in the box: 12 typed after
// Ctrl+A gives size 12, and the selection stays. The size box's list shows its first entry whole,
// in the window's font.
KM_CHILD_TEST_F(DesignerPointer, FormatBoxesKeepTheirKeys)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        ASSERT_NO_FATAL_FAILURE(Settle(F));
        ASSERT_NO_FATAL_FAILURE(ClickObject(F, "Label2"));
        TKMLabel* L = Label("Label2");
        ASSERT_NE(L->FontSize(), 12);
        const qsizetype Start = Steps();

        QLineEdit* Size = F->FSizeCombo->lineEdit();
        ASSERT_NE(Size, nullptr);
        xdo::Click(Size->mapToGlobal(Size->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Size->hasFocus(); }, 3000));
        xdo::Key(QStringLiteral("ctrl+a"));
        EXPECT_EQ(SelectedText(F), "Label2");
        EXPECT_EQ(Size->selectedText(), Size->text());
        xdo::Type(QStringLiteral("12"));
        EXPECT_EQ(Size->text(), QStringLiteral("12"));
        xdo::Key(QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return L->FontSize() == 12; }, 3000)) << L->FontSize();
        EXPECT_EQ(Steps(), Start + 1);
        EXPECT_EQ(SelectedText(F), "Label2");

        // The font box: Ctrl+A selects its text and nothing else.
        if (QLineEdit* Font = F->FontCombo->lineEdit()) {
            xdo::Click(Font->mapToGlobal(Font->rect().center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return Font->hasFocus(); }, 3000));
            xdo::Key(QStringLiteral("ctrl+a"));
            EXPECT_EQ(SelectedText(F), "Label2");
            EXPECT_EQ(Font->selectedText(), Font->text());
            xdo::Key(QStringLiteral("Escape"));
        }
        EXPECT_EQ(Steps(), Start + 1);

        // The size list: its first entry whole, in the window's font.
        const QRect Arrow = xdo::ScreenRect(F->FSizeCombo);
        xdo::Click(QPoint(Arrow.right() - 4, Arrow.center().y()));
        QAbstractItemView* View = F->FSizeCombo->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return View->isVisible(); }, 3000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(View->window()));
        Shot(View->window()->grab().toImage(), "designer-size-list");
        const QRect First = View->visualRect(View->model()->index(0, 0));
        EXPECT_GE(First.top(), 0) << First.top();
        EXPECT_LE(First.bottom(), View->viewport()->height());
        EXPECT_GE(First.height(), QFontMetrics(View->font()).height() + 2);
        EXPECT_EQ(View->font(), F->font());
        xdo::Key(QStringLiteral("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !View->isVisible(); }, 3000));
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

// The inspector floated and docked again on the lower half of the tree: it takes the outline's
// place (within 3 pixels). Floating, it keeps the designer's font.
KM_CHILD_TEST_F(DesignerPointer, DockedWhereTheOutlineShowed)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        ASSERT_NO_FATAL_FAILURE(Settle(F));
        QWidget* Insp = F->Insp();
        QWidget* Tree = F->Tree();
        QDockWidget* Dock = F->ToolDock(Insp);
        ASSERT_TRUE(Dock && !Dock->isFloating());
        auto* Title = static_cast<TToolDockTitle*>(Dock->titleBarWidget());

        // Floated over the surface.
        const QPoint Grip = xdo::ScreenRect(Title).topLeft() + QPoint(20, Title->height() / 2);
        const QPoint Surface = xdo::ScreenRect(F->ReportDesignerBox).center();
        xdo::Drag(Grip, Surface, 8);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Dock->isFloating() && Dock->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Dock));
        xdo::Sync();
        EXPECT_EQ(Dock->font(), F->font());
        EXPECT_EQ(Insp->font(), F->font());
        Shot(Dock->grab().toImage(), "designer-floating-inspector");

        // Docked on the lower part of the tree: the outline is the tree's lower half.
        const QRect T = xdo::ScreenRect(Tree);
        const QPoint Drop(T.center().x(), T.top() + T.height() * 9 / 10);
        const QPoint From = xdo::ScreenRect(Title).topLeft() + QPoint(20, Title->height() / 2);
        xdo::Move(From);
        xdo::Do({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int Step = 1; Step <= 8; ++Step)
            xdo::Move(From + (Drop - From) * Step / 8);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Title->CurrentTarget().Kind == TToolDropTarget::tkBeside; }, 3000));
        const QRect Outline = Title->CurrentTarget().Outline;
        EXPECT_EQ(Title->CurrentTarget().Side, dsBottom);
        xdo::Do({QStringLiteral("mouseup"), QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Dock->isFloating() && Dock->isVisible(); }, 5000));
        bool Placed = QTest::qWaitFor(
            [&] {
                const QRect D = xdo::ScreenRect(Dock);
                return std::abs(D.height() - Outline.height()) <= 3 && std::abs(D.top() - Outline.top()) <= 3;
            },
            5000);
        const QRect D = xdo::ScreenRect(Dock);
        EXPECT_TRUE(Placed) << "outline " << Outline.y() << "+" << Outline.height() << ", docked " << D.y() << "+"
                            << D.height();
        EXPECT_LE(std::abs(D.width() - Outline.width()), 3);
        Shot(F->grab().toImage(), "designer-docked-again");
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

// Font... of the inspector's font row, its button clicked: the dialog starts on the label's
// family, style and size, and lists each family once; another family clicked and OK is one undo
// step that keeps the label's colour given by an expression, and the undo button takes it back.
KM_CHILD_TEST_F(DesignerPointer, FontDialogFromTheInspector)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    const QString Serif = QStringLiteral("Liberation Serif");
    const QString Mono = QStringLiteral("Liberation Mono");
    const QString Colour = QStringLiteral("=iif(1 > 0, '#FF0000', '#0000FF')");
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        ASSERT_NO_FATAL_FAILURE(Settle(F));
        TKMLabel* L = Label("Label2");
        ASSERT_NE(L, nullptr);
        // The label as a template may hold it: bold, 13 points, its colour an expression.
        MainReport->BeginUpdate();
        L->SetFontName(Serif);
        L->SetFontBold(true);
        L->SetFontItalic(false);
        L->SetFontSize(13);
        L->SetForegroundColor(Colour);
        MainReport->EndUpdate();
        ASSERT_NO_FATAL_FAILURE(ClickObject(F, "Label2"));
        const qsizetype Start = Steps();
        TkmGridEdit* E = ClickRow(F, 241);
        ASSERT_NE(E, nullptr);
        ASSERT_EQ(E->EditStyle(), ibEllipsis);

        bool Checked = false;
        apptest::WhenShown<TInspFontDialog>([&](TInspFontDialog* D) {
            Checked = true;
            ASSERT_TRUE(QTest::qWaitForWindowActive(D, 10000));
            TkmFontChooser* C = D->FontBox;
            ASSERT_NE(C->FamilyList->currentItem(), nullptr);
            EXPECT_EQ(C->FamilyList->currentItem()->text(), Serif);
            EXPECT_EQ(C->StyleEdit->text(), GetLangStr(61512));
            EXPECT_EQ(C->SizeEdit->text(), QStringLiteral("13"));
            QStringList Families;
            for (int I = 0; I < C->FamilyList->count(); ++I)
                Families << C->FamilyList->item(I)->text();
            EXPECT_EQ(Families.removeDuplicates(), 0);
            Shot(D->grab().toImage(), "designer-font-dialog");
            // Liberation Mono clicked in the family list.
            const QList<QListWidgetItem*> Found = C->FamilyList->findItems(Mono, Qt::MatchExactly);
            ASSERT_EQ(Found.size(), 1);
            C->FamilyList->scrollToItem(Found.first());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return C->FamilyList->viewport()->rect().contains(C->FamilyList->visualItemRect(Found.first())); },
                3000));
            const QRect R = C->FamilyList->visualItemRect(Found.first());
            xdo::Click(C->FamilyList->viewport()->mapToGlobal(R.center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return C->FamilyList->currentItem() == Found.first(); }, 3000));
            EXPECT_EQ(C->FamilyEdit->text(), Mono);
            EXPECT_EQ(C->StyleEdit->text(), GetLangStr(61512));
            QPushButton* Ok = D->Buttons->button(QDialogButtonBox::Ok);
            xdo::Click(Ok->mapToGlobal(Ok->rect().center()));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !D->isVisible(); }, 3000));
        });
        xdo::Click(E->mapToGlobal(E->ButtonRect(false).center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Checked && L->FontName() == Mono; }, 30000)) << L->FontName().toStdString();
        EXPECT_TRUE(L->FontBold());
        EXPECT_EQ(L->FontSize(), 13);
        EXPECT_EQ(L->ForegroundColor(), Colour);
        EXPECT_EQ(Steps(), Start + 1);
        EXPECT_TRUE(ScreenMatchesRepaint(F->ReportDesignerBox->PaintBox(), "designer-after-font-dialog"));

        // The undo button takes the whole dialog back.
        EXPECT_TRUE(kmtest::Press(F, "UndoBtn"));
        EXPECT_EQ(Steps(), Start);
        EXPECT_EQ(L->FontName(), Serif);
        EXPECT_EQ(L->ForegroundColor(), Colour);
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

// Minimised and restored by the window manager: the tree and the inspector show again in their
// dock, and the window shows what a full repaint shows.
KM_CHILD_TEST_F(DesignerPointer, RestoredAfterMinimising)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        ASSERT_NO_FATAL_FAILURE(Settle(F));
        QDockWidget* Docks[] = {F->ToolDock(F->Tree()), F->ToolDock(F->Insp())};
        for (QDockWidget* D : Docks)
            ASSERT_TRUE(D && D->isVisible() && !D->isFloating());
        const QString Id = QString::number(F->winId());
        xdo::Do({QStringLiteral("windowminimize"), QStringLiteral("--sync"), Id});
        ASSERT_TRUE(QTest::qWaitFor([&] { return F->isMinimized(); }, 5000));
        xdo::Do({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Id});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !F->isMinimized() && F->isActiveWindow(); }, 5000));
        for (QDockWidget* D : Docks) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return D->isVisible() && D->widget()->isVisible(); }, 3000))
                << D->objectName().toStdString();
            EXPECT_FALSE(D->isFloating());
        }
        EXPECT_TRUE(ScreenMatchesRepaint(F->Tree(), "designer-tree-restored"));
        EXPECT_TRUE(ScreenMatchesRepaint(F->Insp(), "designer-inspector-restored"));
        EXPECT_TRUE(ScreenMatchesRepaint(F->ReportDesignerBox->PaintBox(), "designer-surface-restored"));
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

TEST(DesignerPointerX, UnderXvfbWithOpenboxAndRealInput)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("openbox");
    for (const char* Name :
         {"PickListsTakeAClick", "DragsLeaveNothingBehind", "FormatBoxesKeepTheirKeys", "DockedWhereTheOutlineShowed",
          "FontDialogFromTheInspector", "RestoredAfterMinimising"}) {
        SCOPED_TRACE(Name);
        RunUnderXvfb(Name);
    }
}

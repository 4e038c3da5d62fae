// The designer window's format controls and pickers: colour and line-style cells applied to the
// selection as one undo step each, the colour dialog, the panel's place, the format buttons
// following the selection, the status bar and templates dropped onto the window.
#include <gtest/gtest.h>

#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "PopupPanel.h"
#include "DesignerFixture.h"
#include "TStatusBar.h"
#include "kmDBDataSet.h"
#include "kmGraphicUtils.h"
#include "kmLang.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"

#include <QColorDialog>
#include <functional>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>

namespace {

using Format = DesignerOnReport;

QString Palette(qint32 Index)
{
    return ColorToHtml(ColorIndexToColor(Index));
}

TkmSoftButton* CellOf(TRepFrm& F, qint32 Tag)
{
    return F.PopupPanel->findChild<TkmSoftButton*>(QStringLiteral("PopupCell%1").arg(Tag),
                                                   Qt::FindDirectChildrenOnly);
}

// Opens the picker of Button as a click on its drop-down part does.
void OpenPicker(TRepFrm& F, TkmPopupButton* Button)
{
    F.HidePopupPanel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Button->Popup();
}

} // namespace

TEST_F(Format, PickerCellsStoreTheirTagAndApplyTheirColourAsOneStep)
{
    Open();
    Select({"Label1", "Label2"});
    TKMPrintable* A = Obj("Label1");
    auto* B = Obj<TKMLabel>("Label2");
    const struct {
        TkmPopupButton* TRepFrm::*Button;
        qint32 Index;     // palette index or pen style
        qint32 Tag;       // the cell's and then the button's tag
    } Cases[] = {
        {&TRepFrm::ColorBtn, 7, 8}, {&TRepFrm::ColorBtn, 0, 1},  {&TRepFrm::ColorBtn, 23, 24},
        {&TRepFrm::LColorBtn, 7, 7}, {&TRepFrm::LColorBtn, 0, 0}, {&TRepFrm::FColorBtn, 12, 12},
        {&TRepFrm::LStyleBtn, 3, 3}, {&TRepFrm::LStyleBtn, 0, 0},
    };
    for (const auto& C : Cases) {
        TkmPopupButton* Button = Frm.get()->*C.Button;
        SCOPED_TRACE(Button->objectName().toStdString() + " " + std::to_string(C.Tag));
        OpenPicker(*Frm, Button);
        ASSERT_TRUE(!Frm->PopupPanel->isHidden());
        TkmSoftButton* Cell = CellOf(*Frm, C.Tag);
        ASSERT_NE(Cell, nullptr);
        const qsizetype Before = Steps();
        Cell->Click();
        EXPECT_EQ(Button->property("Tag").toInt(), C.Tag);
        if (Button == Frm->ColorBtn) {
            EXPECT_EQ(A->BackgroundColor(), Palette(C.Index));
            EXPECT_EQ(B->BackgroundColor(), Palette(C.Index));
            EXPECT_EQ(RowText(101), Palette(C.Index));
        } else if (Button == Frm->LColorBtn) {
            EXPECT_EQ(A->LineColor(), Palette(C.Index));
            EXPECT_EQ(B->LineColor(), Palette(C.Index));
        } else if (Button == Frm->FColorBtn) {
            EXPECT_EQ(B->ForegroundColor(), Palette(C.Index));
        } else {
            EXPECT_EQ(A->PenStyle(), C.Index);
            EXPECT_EQ(B->PenStyle(), C.Index);
        }
        EXPECT_EQ(Steps(), Before + 1);
        // The timer closes the panel shortly after the pick.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !!Frm->PopupPanel->isHidden(); }, 1000));
    }
    // The no-colour cell of the fill picker, and the face applying the remembered choice.
    OpenPicker(*Frm, Frm->ColorBtn);
    ASSERT_NE(CellOf(*Frm, 0), nullptr);
    EXPECT_EQ(CellOf(*Frm, 0)->Caption(), GetLangStr(40071));
    EXPECT_TRUE(CellOf(*Frm, 24)->Down()) << "the current colour is shown pressed";
    CellOf(*Frm, 0)->Click();
    EXPECT_EQ(A->BackgroundColor(), QString());
    Select({"Label3"});
    const QString LineBefore = Obj("Label3")->LineColor();
    Frm->LColorBtn->setProperty("Tag", 5);
    Frm->LColorBtn->Click();
    EXPECT_EQ(Obj("Label3")->LineColor(), Palette(5));
    // One undo takes back a pick: the face click on Label3, then the no-colour pick on both.
    Frm->UndoBtnClick();
    EXPECT_EQ(Obj("Label3")->LineColor(), LineBefore);
    EXPECT_EQ(A->BackgroundColor(), QString());
    Frm->UndoBtnClick();
    EXPECT_EQ(A->BackgroundColor(), Palette(23));
    EXPECT_EQ(B->BackgroundColor(), Palette(23));
    const QString Saved = Report.GetAsText();
    EXPECT_TRUE(Saved.contains(Palette(23))) << "the template holds the colour texts";
    EXPECT_TRUE(Saved.contains(Palette(12)));
}

TEST_F(Format, FillPickerOfAShapeHasNoNoColourCellAndGoesThroughRow222)
{
    Open();
    Select({"Shape1"});
    ASSERT_TRUE(Frm->OnlyShapeObjects);
    OpenPicker(*Frm, Frm->ColorBtn);
    EXPECT_EQ(CellOf(*Frm, 0), nullptr);
    EXPECT_NE(CellOf(*Frm, 1), nullptr);
    EXPECT_EQ(Frm->PopupPanel->size(), QSize(89, 180));
    const qsizetype Before = Steps();
    CellOf(*Frm, 5)->Click();
    EXPECT_EQ(Obj("Shape1")->BackgroundColor(), Palette(4));
    EXPECT_EQ(Steps(), Before + 1);
    if (Row(222) >= 0) {
        EXPECT_EQ(RowText(222), Palette(4));
    }
    EXPECT_LT(Row(101), 0) << "a shape has no row 101";
    // The line-style picker of a shape.
    OpenPicker(*Frm, Frm->LStyleBtn);
    EXPECT_EQ(Frm->PopupPanel->size(), QSize(96, 98));
    CellOf(*Frm, 2)->Click();
    EXPECT_EQ(Obj("Shape1")->PenStyle(), 2);
}

TEST_F(Format, MoreColoursTakesTheDialogColourAndACancelledDialogChangesNothing)
{
    Open();
    Select({"Label1", "Label2"});
    OpenPicker(*Frm, Frm->ColorBtn);
    CellOf(*Frm, 3)->Click();
    ASSERT_EQ(Obj("Label1")->BackgroundColor(), Palette(2));
    const qsizetype Before = Steps();

    // Cancelled: colours, undo list and the remembered choice stay.
    OpenPicker(*Frm, Frm->ColorBtn);
    apptest::WhenShown<QColorDialog>([](QColorDialog* D) { D->reject(); });
    CellOf(*Frm, 201)->Click();
    EXPECT_EQ(Obj("Label1")->BackgroundColor(), Palette(2));
    EXPECT_EQ(Obj("Label2")->BackgroundColor(), Palette(2));
    EXPECT_EQ(Steps(), Before);
    EXPECT_EQ(Frm->ColorBtn->property("Tag").toInt(), 3);

    // Chosen: applied as one step and remembered (Tag -1) for the face.
    OpenPicker(*Frm, Frm->ColorBtn);
    apptest::WhenShown<QColorDialog>([](QColorDialog* D) {
        D->setCurrentColor(QColor(0x12, 0x34, 0x56));
        D->accept();
    });
    CellOf(*Frm, 201)->Click();
    EXPECT_EQ(Obj("Label1")->BackgroundColor(), QStringLiteral("#123456"));
    EXPECT_EQ(Obj("Label2")->BackgroundColor(), QStringLiteral("#123456"));
    EXPECT_EQ(Steps(), Before + 1);
    EXPECT_EQ(Frm->ColorBtn->property("Tag").toInt(), -1);
    Select({"Label3"});
    Frm->ColorBtn->Click();
    EXPECT_EQ(Obj("Label3")->BackgroundColor(), QStringLiteral("#123456"));
    EXPECT_TRUE(Report.GetAsText().contains(QStringLiteral("#123456")));
}

// The pickers as the user works them in the shown window: a click on the drop-down part of the
// button opens its panel, a click on a cell applies it to the selection as one step and the panel
// closes; a click on the face later applies the same choice to another selection.
TEST_F(Format, PickersWorkFromTheDropDownTheCellAndTheFace)
{
    Open();
    Frm->show();
    Frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    const struct {
        const char* Button;
        qint32 Tag;
        std::function<QString(TKMPrintable*)> Read;
        QString Want;
    } Cases[] = {
        {"ColorBtn", 8, [](TKMPrintable* O) { return O->BackgroundColor(); }, Palette(7)},
        {"LColorBtn", 7, [](TKMPrintable* O) { return O->LineColor(); }, Palette(7)},
        {"FColorBtn", 12, [](TKMPrintable* O) { return qobject_cast<TKMLabel*>(O)->ForegroundColor(); }, Palette(12)},
        {"LStyleBtn", 3, [](TKMPrintable* O) { return QString::number(O->PenStyle()); }, QStringLiteral("3")},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Button);
        Frm->ReportDesignerBox->setFocus();
        Select({"Label1", "Label2"});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(kmtest::PressDropDown(Frm.get(), QLatin1String(C.Button)));
        ASSERT_FALSE(Frm->PopupPanel->isHidden()) << "the drop-down part opens the panel";
        TkmSoftButton* Cell = CellOf(*Frm, C.Tag);
        ASSERT_NE(Cell, nullptr);
        ASSERT_TRUE(Cell->isVisible());
        const qsizetype Before = Steps();
        QTest::mouseClick(Cell, Qt::LeftButton, Qt::NoModifier, Cell->rect().center());
        EXPECT_EQ(C.Read(Obj("Label1")), C.Want);
        EXPECT_EQ(C.Read(Obj("Label2")), C.Want);
        EXPECT_NE(C.Read(Obj("Label3")), C.Want);
        EXPECT_EQ(Steps(), Before + 1);
        EXPECT_TRUE(QTest::qWaitFor([this] { return Frm->PopupPanel->isHidden(); }, 5000));
        // The face: the remembered cell on another label, one more step.
        Frm->ReportDesignerBox->setFocus();
        Select({"Label3"});
        ASSERT_TRUE(kmtest::Press(Frm.get(), QLatin1String(C.Button)));
        EXPECT_EQ(C.Read(Obj("Label3")), C.Want);
        EXPECT_EQ(Steps(), Before + 2);
        EXPECT_TRUE(Frm->PopupPanel->isHidden()) << "the face opens no panel";
    }
}

TEST_F(Format, SecondDropDownClickClosesAndAnotherPickerReplacesThePanel)
{
    Open();
    Select({"Label1"});
    OpenPicker(*Frm, Frm->LColorBtn);
    ASSERT_TRUE(!Frm->PopupPanel->isHidden());
    EXPECT_EQ(Frm->ReportDesignerBox->AddType(), 2);
    Frm->LColorBtn->Popup();
    EXPECT_FALSE(!Frm->PopupPanel->isHidden());
    Frm->LColorBtn->Popup();
    ASSERT_TRUE(!Frm->PopupPanel->isHidden());
    Frm->FColorBtn->Popup();
    EXPECT_TRUE(!Frm->PopupPanel->isHidden());
    EXPECT_EQ(Frm->ReportDesignerBox->AddType(), 0);
    EXPECT_EQ(Frm->PopupPanel->size(), QSize(89, 156));
    // Undo is another command: it closes the panel.
    Frm->UndoBtnClick();
    EXPECT_FALSE(!Frm->PopupPanel->isHidden());
}

// The panel's place needs a real screen: run under Xvfb at 1280 x 1024 by
// FormatX.PanelPlacementUnderXvfb.
KM_CHILD_TEST_F(Format, PanelPlacementBelowAboveAndInsideTheWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QScreen* S = QGuiApplication::primaryScreen();
    ASSERT_NE(S, nullptr);
    const QRect Screen = S->geometry();
    Open();
    Frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frm.get()));
    // Showing selects the report.
    Select({"Label1"});
    auto ButtonScreenRect = [this] {
        TkmPopupButton* B = Frm->ColorBtn;
        return QRect(B->mapToGlobal(QPoint(0, 0)), B->size());
    };
    auto PanelScreenRect = [this] {
        return QRect(Frm->PopupPanel->mapToGlobal(QPoint(0, 0)), Frm->PopupPanel->size());
    };
    // Near the top of the screen: below the button.
    Frm->setGeometry(Screen.left() + 100, Screen.top() + 60, 700, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frm->geometry().top() == Screen.top() + 60; }, 2000));
    QCoreApplication::processEvents();
    OpenPicker(*Frm, Frm->ColorBtn);
    EXPECT_EQ(PanelScreenRect().top(), ButtonScreenRect().bottom() + 1);
    EXPECT_EQ(PanelScreenRect().left(), ButtonScreenRect().left());
    // Near the bottom: above the button.
    Frm->setGeometry(Screen.left() + 100, Screen.bottom() - 200, 700, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frm->geometry().top() == Screen.bottom() - 200; }, 2000));
    QCoreApplication::processEvents();
    OpenPicker(*Frm, Frm->ColorBtn);
    // Near the bottom the panel goes above the button; with the bar this close to the window's
    // top it would leave the window, so it stands at the window's top, left of the button.
    ASSERT_GT(ButtonScreenRect().bottom() + 1 + 180, Screen.bottom() + 1);
    const QRect Above = PanelScreenRect();
    if (ButtonScreenRect().top() - 180 >= Frm->mapToGlobal(QPoint(0, 0)).y()) {
        EXPECT_EQ(Above.bottom() + 1, ButtonScreenRect().top());
    } else {
        EXPECT_EQ(Frm->PopupPanel->y(), 0);
        EXPECT_EQ(Frm->PopupPanel->x(), Frm->ColorBtn->x() - 89);
    }
    EXPECT_LT(Above.top(), ButtonScreenRect().bottom());
    // A narrow window: moved left to end 2 pixels inside the window.
    Frm->setMinimumSize(0, 0);
    Frm->setGeometry(Screen.left() + 100, Screen.top() + 60, 330, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frm->width() == 330; }, 2000));
    QCoreApplication::processEvents();
    OpenPicker(*Frm, Frm->LStyleBtn);
    const QPoint ButtonInWindow = Frm->mapFromGlobal(Frm->LStyleBtn->mapToGlobal(QPoint(0, 0)));
    const QRect P = Frm->PopupPanel->geometry();
    EXPECT_LE(P.right() + 1, Frm->width() - 2);
    if (ButtonInWindow.x() + 96 > Frm->width() - 2) {
        EXPECT_EQ(P.left(), Frm->width() - 96 - 2);
    }
    Frm->hide();
}

TEST(FormatX, PanelPlacementUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    const kmtest::ProcessResult R =
        kmtest::RunSelfUnderXvfb("Format", "PanelPlacementBelowAboveAndInsideTheWindow", "1280x1024x24");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

TEST_F(Format, FormatControlsFollowTheSelection)
{
    Open();
    auto* A = Obj<TKMLabel>("Label1");
    auto* B = Obj<TKMLabel>("Label2");
    auto* C = Obj<TKMLabel>("Label3");
    A->SetFontName(QStringLiteral("DejaVu Sans"));
    A->SetFontBold(true);
    B->SetFontName(QStringLiteral("DejaVu Serif"));
    Select({"Label1"});
    Frm->UpdateTextControls();
    EXPECT_EQ(Frm->FontCombo->FontName(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(Frm->BoldBtn->Down());
    // Two labels, different fonts: no font name, bold up.
    Select({"Label1", "Label2"});
    Frm->UpdateTextControls();
    EXPECT_EQ(Frm->FontCombo->currentIndex(), -1);
    EXPECT_FALSE(Frm->BoldBtn->Down());
    // Left, right and centre: no alignment button down; all left: left down.
    A->SetAlign(0);
    B->SetAlign(1);
    C->SetAlign(2);
    Frm->LeftBtn->SetDown(true);
    Select({"Label1", "Label2", "Label3"});
    Frm->UpdateTextControls();
    EXPECT_FALSE(Frm->LeftBtn->Down());
    EXPECT_FALSE(Frm->CenterBtn->Down());
    EXPECT_FALSE(Frm->RightBtn->Down());
    B->SetAlign(0);
    C->SetAlign(0);
    Frm->UpdateTextControls();
    EXPECT_TRUE(Frm->LeftBtn->Down());
    // A label and a shape: the selection disables the text format controls, and
    // UpdateTextControls itself changes none of them.
    Select({"Label2", "Shape1"});
    EXPECT_FALSE(Frm->FontCombo->isEnabled());
    EXPECT_FALSE(Frm->BoldBtn->isEnabled());
    Frm->BoldBtn->SetDown(true);
    Frm->UpdateTextControls();
    EXPECT_TRUE(Frm->BoldBtn->Down());
    EXPECT_FALSE(Frm->FontCombo->isEnabled());
    EXPECT_TRUE(Frm->LeftBtn->Down());
    // Frame buttons from the common frame sides; mixed sides are up.
    A->SetLeftBorderVisible(true);
    B->SetLeftBorderVisible(true);
    Select({"Label1", "Label2"});
    Frm->UpdateLayout();
    EXPECT_TRUE(Frm->LFrameBtn->Down());
    EXPECT_FALSE(Frm->RFrameBtn->Down());
    Select({"Label1", "Label3"});
    Frm->UpdateLayout();
    EXPECT_FALSE(Frm->LFrameBtn->Down());
}

TEST_F(Format, FillButtonShowsNoFillForALabelAndABarForAShape)
{
    Open();
    Select({"Label1"});
    Frm->ColorBtn->setProperty("Tag", 0);
    Frm->UpdateLayout();
    QImage G = Frm->ColorBtn->Glyph();
    EXPECT_EQ(G.pixelColor(8, 14), QColor(Qt::white));
    EXPECT_EQ(G.pixelColor(8, 13), QColor(Qt::black));
    Select({"Shape1"});
    Frm->UpdateLayout();
    G = Frm->ColorBtn->Glyph();
    EXPECT_EQ(G.pixelColor(8, 14), QColor(Qt::black));
}

TEST_F(Format, StatusBarPositionPicturesAndHints)
{
    Open();
    TKMPrintable* O = Obj("Label1");
    O->SetLeftMM(10);
    O->SetTopMM(25.5f);
    Select({"Label1"});
    EXPECT_EQ(Frm->PositionText(), QStringLiteral("  10.00:  25.50"));
    Frm->resize(800, 500);
    (void)Frm->StatusBar->grab();
    EXPECT_EQ(Frm->StatusBar->Panel(1).Text, QStringLiteral("  10.00:  25.50"));
    const QRect P1 = Frm->StatusBar->PanelRect(1);
    EXPECT_EQ(Frm->StatusBarHint(P1.center()), GetLangStr(40447));
    // The report selected: no position and no hint over it.
    Frm->ReportDesignerBox->SelectReport();
    Frm->UpdateSelection();
    EXPECT_EQ(Frm->PositionText(), QString());
    EXPECT_EQ(Frm->StatusBarHint(P1.center()), QString());

    // The modified picture and its hint follow the report.
    const QRect P3 = Frm->StatusBar->PanelRect(3);
    auto Marked = [&] {
        const QImage I = Frm->StatusBar->grab().toImage();
        const QColor Back = I.pixelColor(P3.left() + 2, P3.top() + 2);
        int Differ = 0;
        for (int Y = P3.top() + 1; Y < P3.bottom(); ++Y)
            for (int X = P3.left() + 1; X < P3.right(); ++X)
                Differ += I.pixelColor(X, Y) != Back;
        return Differ > 10;
    };
    Report.SetModified(false);
    EXPECT_FALSE(Marked());
    EXPECT_EQ(Frm->StatusBarHint(P3.center()), QString());
    Report.SetModified(true);
    EXPECT_TRUE(Marked());
    EXPECT_EQ(Frm->StatusBarHint(P3.center()), GetLangStr(164));
    // Columns and data set panels.
    EXPECT_EQ(Frm->StatusBarHint(Frm->StatusBar->PanelRect(2).center()),
              GetLangStr(Report.ReportOptions()->EnableColumns() ? 40074 : 40075));
    EXPECT_EQ(Frm->StatusBarHint(Frm->StatusBar->PanelRect(4).center()), GetLangStr(166));
    EXPECT_EQ(Frm->StatusBarHint(Frm->StatusBar->PanelRect(0).center()), QString());
    // Selected objects in design order, class names once each.
    Select({"Shape1", "Label2"});
    QList<TKMPrintable*> Objects;
    QStringList Classes;
    Frm->GetSelInfo(&Objects, &Classes);
    EXPECT_EQ(Objects, (QList<TKMPrintable*>{Obj("Label2"), Obj("Shape1")}));
    EXPECT_EQ(Classes, (QStringList{QStringLiteral("tkmlabel"), QStringLiteral("tkmshape")}));
}

TEST_F(Format, DroppedTemplateIsLoadedAfterTheSaveQuestion)
{
    kmtest::ScratchDir Dir;
    const QString Template = Dir.file(QStringLiteral("Dropped.DTT"));
    ASSERT_TRUE(QFile::copy(apptest::ExampleReport("invoices.dtt"), Template));
    const QString Text = Dir.file(QStringLiteral("notes.txt"));
    {
        QFile F(Text);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("not a template");
    }
    Open();
    int Asked = 0;
    bool Answer = false;
    DesignerHostParts.CheckReportToSave = [&] {
        ++Asked;
        return !Report.Modified() || Answer;
    };
    auto Drop = [this](const QList<QUrl>& Urls) { Frm->DropTemplates(Urls); };
    // Modified, the user cancels: the report stays.
    Report.SetModified(true);
    const QString Before = Report.GetAsText();
    Drop({QUrl::fromLocalFile(Text), QUrl::fromLocalFile(Template)});
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Report.GetAsText(), Before);
    EXPECT_TRUE(Report.Modified());
    // Only text files: nothing is asked or loaded.
    Drop({QUrl::fromLocalFile(Text)});
    EXPECT_EQ(Asked, 1);
    // Agreed: the template (capital extension) is loaded.
    Answer = true;
    Drop({QUrl::fromLocalFile(Text), QUrl::fromLocalFile(Template)});
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(QFileInfo(Report.TemplateFileName()), QFileInfo(Template));
    EXPECT_FALSE(Report.Modified());
    EXPECT_NE(Report.GetAsText(), Before);
}

namespace {

using FormatFromMainWindow = DesignerFromMainWindow;

bool DataSetOpen()
{
    TDataSet* DS = MainReport ? MainReport->DataOptions()->Dataset() : nullptr;
    return DS && DS->Active();
}

} // namespace

TEST_F(FormatFromMainWindow, DataSetPanelOpensAndClosesTheDataSetAndADropAsksFirst)
{
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TPromptScript Prompts;
        const QPoint P = F->StatusBar->PanelRect(4).center();
        // A single click does nothing; a double click opens the example database's data set.
        QTest::mouseClick(F->StatusBar, Qt::LeftButton, {}, P);
        EXPECT_FALSE(DataSetOpen());
        QTest::mouseDClick(F->StatusBar, Qt::LeftButton, {}, P);
        EXPECT_TRUE(DataSetOpen());
        EXPECT_GT(MainReport->DataOptions()->Dataset()->RecordCount(), 0);
        EXPECT_EQ(F->StatusBarHint(P), GetLangStr(165));
        // A double click beside it (the modified panel) does nothing.
        QTest::mouseDClick(F->StatusBar, Qt::LeftButton, {}, F->StatusBar->PanelRect(3).center());
        EXPECT_TRUE(DataSetOpen());
        QTest::mouseDClick(F->StatusBar, Qt::LeftButton, {}, P);
        EXPECT_FALSE(DataSetOpen());

        // A template dropped on the modified report: the main window's save question comes
        // first, and Cancel keeps the report.
        MainReport->SetModified(true);
        const QString Before = MainReport->GetAsText();
        Prompts.Answer(IDCANCEL);
        EXPECT_FALSE(F->DropTemplates({QUrl::fromLocalFile(apptest::ExampleReport("customer-list.dtt"))}));
        ASSERT_EQ(Prompts.Shown().size(), 1);
        EXPECT_EQ(Prompts.Shown()[0].Buttons, MB_YESNOCANCEL);
        EXPECT_EQ(MainReport->GetAsText(), Before);
        EXPECT_TRUE(MainReport->TemplateFileName().endsWith(QStringLiteral("invoices.dtt")));
        MainReport->SetModified(false);
        EXPECT_TRUE(kmtest::Press(F, "NExit"));
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

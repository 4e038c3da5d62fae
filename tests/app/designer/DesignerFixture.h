#pragma once
// What the designer window's tests share: a window over the test's own report (the program's
// MainReport, settings in a folder of their own, no printer, message boxes by script), the same
// over a small report of labels and a shape, and the designer opened modally from the main
// window's designer tab on an example template.
#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "AppIdentity.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMReport.h"
#include "KMReport_Printable.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "Rep.h"
#include "RepTree.h"
#include "Unit1.h"
#include "kmDesignerHost.h"
#include "kmHelp.h"
#include "kmPreviewHost.h"
#include "kmPrinter.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmXdo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>

// The report is the program's report, no main window hosts the designer, and the window is not
// opened for the first time (the first opening shows a help page).
class DesignerWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        MainReport = &Report;
        DesignerHost = nullptr;
        DesignerOpenCount = 1;
        TRepFrm::ResetPlacementCheck();
        SetReportPrinter(nullptr);
    }
    void TearDown() override
    {
        MainReport = nullptr;
        SetReportPrinter(nullptr);
        UpdateDeviceMetrics();
        SetProgramFolder(QString());
    }
    template <class T = TKMPrintable>
    T* Obj(const char* Name)
    {
        return qobject_cast<T*>(Report.FindComponentByName(QLatin1String(Name)));
    }
    // What the program stored in the settings folder.
    QSettings Stored() const { return QSettings(FConfig.SettingsFile(), QSettings::IniFormat); }

    apptest::TConfigDir FConfig;
    kmtest::ScratchDir FDir;
    TKMReport Report;
    TPromptScript Script;
};

// A designer window over a small report (labels and a shape in the data band) in design mode,
// not shown: its surface, tree and inspector work as in the program.
class DesignerOnReport : public DesignerWindowFixture {
protected:
    void SetUp() override
    {
        DesignerWindowFixture::SetUp();
        TKMBand* Data = Report.Bands(biData);
        Data->SetVisible(true);
        Data->SetHeightPix(200);
        Put(new TKMLabel(Data), "Label1", 10);
        Put(new TKMLabel(Data), "Label2", 60);
        Put(new TKMLabel(Data), "Label3", 110);
        Put(new TKMShape(Data), "Shape1", 160);
    }
    void TearDown() override
    {
        Frm.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DesignerHostParts.CheckReportToSave = nullptr;
        DesignerHostParts.OpenMainDataSet = nullptr;
        DesignerHostParts.CloseMainDataSet = nullptr;
        DesignerWindowFixture::TearDown();
    }
    static void Put(TKMPrintable* O, const char* Name, int X)
    {
        O->SetName(QLatin1String(Name));
        O->SetLeftPix(X);
        O->SetTopPix(4);
        O->SetWidthPix(40);
        O->SetHeightPix(20);
    }
    // The window over the report, in design mode.
    void Open()
    {
        Frm = std::make_unique<TRepFrm>();
        Frm->UpdatePageSize();
        Report.LoadBuilder();
        Frm->Tree()->UpdateTree();
    }
    // Selects the objects on the surface as a user does; the tree and the inspector follow.
    void Select(std::initializer_list<const char*> Names)
    {
        Frm->ReportDesignerBox->DeSelectAll();
        bool Add = false;
        for (const char* N : Names) {
            Frm->ReportDesignerBox->SelectReportObject(Obj(N), Add);
            Add = true;
        }
        Frm->UpdateSelection();
    }
    qint32 Row(qint32 Code) const { return Frm->InspModel->GetRow(QString::number(Code)); }
    QString RowText(qint32 Code) const
    {
        const qint32 R = Row(Code);
        return R < 0 ? QString() : Frm->Insp()->Grid->Cells(1, R);
    }
    qsizetype Steps() { return Report.UndoRedoManager()->UndoList().size(); }

    std::unique_ptr<TRepFrm> Frm;
};

// Acts on the designer window once it has finished showing (it runs modally).
inline void WhenDesignerShown(std::function<void(TRepFrm*)> Act)
{
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(5);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act, Ticks = 0]() mutable {
        if (++Ticks > 4000) {
            ADD_FAILURE() << "the designer never showed";
            Timer->stop();
            Timer->deleteLater();
            return;
        }
        if (!RepFrm || !RepFrm->isVisible() || RepFrm->Loading)
            return;
        Timer->stop();
        Timer->deleteLater();
        Act(RepFrm);
    });
    Timer->start();
}

// Picks the example template whose name starts with Name in the main window's repository grid,
// as a user does, and waits until the program has loaded Name.dtt.
inline ::testing::AssertionResult PickExampleTemplate(TForm1& Form, const char* Name)
{
    const QString Start = QLatin1String(Name);
    qint32 Row = -1;
    for (qint32 R = 1; R < Form.Grid->RowCount(); ++R)
        if (Form.Grid->Cells(1, R).startsWith(Start))
            Row = R;
    if (Row <= 0)
        return ::testing::AssertionFailure() << "no row of " << Name << " in the repository grid";
    Form.Grid->SetRow(Row);
    const QString File = Start + QStringLiteral(".dtt");
    if (!QTest::qWaitFor([&File] { return MainReport && MainReport->TemplateFileName().endsWith(File); }, 10000))
        return ::testing::AssertionFailure() << Name << ".dtt was not loaded";
    return ::testing::AssertionSuccess();
}

// The main window shown on the examples with the invoices template picked; its designer tab
// opens the designer modally.
class DesignerFromMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        DesignerOpenCount = 1;
        TRepFrm::ResetPlacementCheck();
        Form = new TForm1();
        Form->resize(900, 600);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 20000));
        ASSERT_TRUE(PickExampleTemplate(*Form, "invoices"));
    }
    void TearDown() override
    {
        delete Form;
        CloseAllHelp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    apptest::TConfigDir FConfig;
    TForm1* Form = nullptr;
};

// Closes the designer window (unmodified, any open menu closed) when a test's steps end, also
// after a failed assertion, so that its modal run ends.
struct TCloseAtEnd {
    TRepFrm* F;
    ~TCloseAtEnd()
    {
        if (!F)
            return;
        if (MainReport)
            MainReport->SetModified(false);
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* M = qobject_cast<QMenu*>(W); M && M->isVisible())
                M->close();
        EXPECT_TRUE(kmtest::Press(F, "NExit"));
    }
};

// The designer placed by the window manager, active and still, so that the pointer lands where
// the test reads the objects.
inline bool DesignerSettled(TRepFrm* F)
{
    QPoint Last(-1, -1);
    int Same = 0;
    return QTest::qWaitFor(
        [&] {
            const QPoint P = F->ReportDesignerBox->mapToGlobal(QPoint(0, 0));
            Same = P == Last ? Same + 1 : 0;
            Last = P;
            return Same >= 30 && F->isActiveWindow();
        },
        15000);
}

// The main window on the X display under a window manager, for tests that drive it and its
// modal windows with real input: a fresh settings folder (the program's first start), the
// program in English, and OpenMainWindow shows the window, waits for its workspace and makes it
// the active window.
class MainWindowUnderWm : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        Settings.CanEdit = true;
        TRepFrm::ResetPlacementCheck();
    }
    void TearDown() override
    {
        if (Form) {
            Form->close();
            delete Form;
        }
        CloseAllHelp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    void OpenMainWindow(const QRect& Geometry)
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        Wm = std::make_unique<xdo::TWindowManager>();
        ASSERT_TRUE(Wm->started());
        Form = new TForm1();
        Form1 = Form;
        Form->setGeometry(Geometry);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 20000));
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form, 10000));
    }

    TForm1* Form = nullptr;
    apptest::TConfigDir Config;
    std::unique_ptr<xdo::TWindowManager> Wm;
};

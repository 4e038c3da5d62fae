// Pictures of the designer's dialogs for looking at them (not a test of its own): run this
// program with KM_TEST_CHILD=DesignerXChild.Shots under xvfb-run, with KM_SHOT_DIR naming the
// folder and KM_SHOT_LANG the language index.
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "ExprFrm.h"
#include "Insp.h"
#include "InspRows.h"
#include "RepTree.h"
#include "TCustomComboBox.h"
#include "kmReportDesigner.h"
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "PropEdFrm.h"
#include "PropReplaceFrm.h"
#include "RepProp.h"
#include "kmLang.h"
#include "kmPreviewHost.h"
#include "kmSynEdit.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTreeWidget>
#include <QImage>
#include <QTabBar>
#include <QTest>

namespace {

// Shows W, waits until the window system has exposed it, runs the pending events so that it is
// painted, then saves what it shows as Name.png. The ASSERT leaves only this function, so after a
// window that never appears the caller still goes on to its next picture. W stays shown; the
// caller's scope ends it.
void Shot(QWidget* W, const QString& Name)
{
    const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
    W->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
    QCoreApplication::processEvents();
    // Without KM_SHOT_DIR the windows are still opened and waited for, but no file is written.
    if (!Dir.isEmpty())
        W->grab().save(QDir(Dir).filePath(Name + QStringLiteral(".png")));
}

} // namespace

// Each dialog lives in a block of its own, so it is destroyed before the next one opens, while
// Report outlasts them all.
KM_CHILD_TEST(DesignerXChild, Shots)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    // An unset or non-numeric KM_SHOT_LANG reads as 0, so language 0 is the default.
    qint32 Lang = qEnvironmentVariableIntValue("KM_SHOT_LANG");
    LoadLanguagePack(false, Lang);
    LanguageIndex = Lang;
    TKMReport Report;
    // The expression builder takes its variables from MainReport, so this must be set before the
    // first dialog; TOTAL gives that list an entry.
    MainReport = &Report;
    Report.SetVariables({QStringLiteral("TOTAL=0")});
    {
        TExprFrm F;
        F.Edit1->SetText(QStringLiteral("// total\r\nformat_float(dataset_sum(1, 0, 'AMOUNT'), '0.00') + ' EUR'"));
        Shot(&F, QStringLiteral("expr"));
        F.SetActivePage(3);
        Shot(&F, QStringLiteral("expr-variables"));
    }
    {
        TPropEdFrm F;
        QImage Img(120, 80, QImage::Format_RGB32);
        Img.fill(QColor(30, 120, 200));
        TBitmap B;
        B.SetImage(Img);
        F.SetPictureMode(QStringLiteral("Picture"), B);
        Shot(&F, QStringLiteral("propedit-picture"));
    }
    {
        TPropEdFrm F;
        F.SetTextMode(QStringLiteral("Description"), QStringLiteral("A long text\nover two lines"));
        Shot(&F, QStringLiteral("propedit-text"));
    }
    {
        // The second row passed to BuildRows below names this object, Expr1, and its Text
        // property; the first row names the report itself.
        auto* E = new TKMExpression(Report.Bands(biData));
        E->SetName(QStringLiteral("Expr1"));
        TPropReplaceFrm F;
        F.Report = &Report;
        F.BuildRows({{QStringLiteral("Report"), QStringLiteral("GroupingExpression1"), QStringLiteral("FIELDVAL(Customer)"),
                      QStringLiteral("dataset_field_val(1, 'Customer')")},
                     {QStringLiteral("Expr1"), QStringLiteral("Text"), QStringLiteral("SUM(Amount)"),
                      QStringLiteral("dataset_sum(1, 0, 'Amount')")}});
        Shot(&F, QStringLiteral("obsolete"));
    }
    {
        TRepPropFrm F(&Report);
        F.ShowPanel(true);
        Shot(&F, QStringLiteral("page-settings"));
    }
    {
        TRepPropFrm F(&Report);
        F.ShowPanel(false);
        Shot(&F, QStringLiteral("report-settings"));
        F.ReportPanel->setCurrentIndex(2);
        Shot(&F, QStringLiteral("report-grouping"));
    }
    {
        // The two tool windows over an example template: a label of the data band selected.
        TKMReport Inv;
        Inv.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
        Inv.Sizing(794, 1123);
        Inv.LoadBuilder();
        TkmReportDesignerBox Box;
        Box.SetReport(&Inv);
        TInspFrm Insp;
        TTreeFrm Tree;
        TInspRowModel Model(&Box, &Insp);
        Insp.Designer = &Model;
        Insp.TreeFrm = &Tree;
        Tree.Box = &Box;
        Tree.Insp = &Insp;
        Tree.Designer = &Model;
        Tree.UpdateTree();
        TKMBand* Data = Inv.Bands(biData);
        // Takes the first label in the band, passing over other kinds of component, and marks it
        // in the designer box, the tree and the object list separately. With no label in the band
        // nothing gets selected here.
        for (int I = 0; I < Data->ComponentCount(); ++I)
            if (auto* L = qobject_cast<TKMLabel*>(Data->Components(I))) {
                Box.SelectReportObject(L, false);
                Tree.SelectNodeQuietly(Tree.GetNodeFromObject(L));
                Insp.ObjectCombo->SetItemIndex(Insp.ObjectCombo->IndexOf(L->Name()));
                break;
            }
        Model.AbsIndex = 3;
        Model.FontExpanded = true;
        // The rows depend on the type selected in Box, so the label has to be selected before
        // this.
        Insp.SetGridRows(Box.SelectType());
        Insp.SetHeaderPicture(5);
        Insp.resize(260, 520);
        Tree.Tree->expandAll();
        Tree.resize(230, 520);
        Shot(&Tree, QStringLiteral("tree"));
        Shot(&Insp, QStringLiteral("inspector"));
        // The open list is a window of its own, which a grab of Insp would not contain, so it is
        // fetched as the active popup instead of through Shot.
        Insp.ObjectCombo->showPopup();
        // EXPECT rather than ASSERT lets the test go on to hide the list and reset MainReport; the
        // popup can therefore still be null below, where it is tested again before the grab.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000));
        if (!qEnvironmentVariable("KM_SHOT_DIR").isEmpty())
            QApplication::activePopupWidget() ? (void)QApplication::activePopupWidget()->grab().save(
                                                    QDir(qEnvironmentVariable("KM_SHOT_DIR")).filePath(QStringLiteral("object-list.png")))
                                              : (void)0;
        Insp.ObjectCombo->hidePopup();
    }
    // Report is a local object, so the global pointer must not outlive it.
    MainReport = nullptr;
}

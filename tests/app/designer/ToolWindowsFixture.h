#pragma once
// A report on a design surface with the designer's two tool windows over it, wired to each other
// as the designer window wires them: the tree refills the inspector's object list, the inspector
// rows refresh the tree, a tree node selects its object.
#include "../main/AppTestSupport.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMReport.h"
#include "KMReport_Printable.h"
#include "RepTree.h"
#include "kmReportDesigner.h"
#include "kmStringGrid.h"

#include <QApplication>
#include <memory>

// The report (an example template, or what the test put in) in design mode on a surface, with
// the inspector and its model.
class InspectedReport : public ::testing::Test {
protected:
    void SetUp() override { apptest::EnterBuildProgramInEnglish(); }
    void TearDown() override
    {
        Model.reset();
        Insp.reset();
        Box.reset();
        SetProgramFolder(QString());
    }

    void Open(const char* Example = nullptr)
    {
        if (Example)
            Report.LoadFromFile(apptest::ExampleReport(Example));
        if (Report.PageOptions()->PageW() <= 0)
            Report.Sizing(794, 1123);
        Report.LoadBuilder();
        Box = std::make_unique<TkmReportDesignerBox>();
        Box->SetReport(&Report);
        Box->SetPageWidth(Report.PageOptions()->PageW());
        Box->SetPageHeight(Report.PageOptions()->PageH());
        Box->resize(600, 500);
        Insp = std::make_unique<TInspFrm>();
        Model = std::make_unique<TInspRowModel>(Box.get(), Insp.get());
    }

    TKMReport Report;
    std::unique_ptr<TkmReportDesignerBox> Box;
    std::unique_ptr<TInspFrm> Insp;
    std::unique_ptr<TInspRowModel> Model;
};

class ToolWindows : public InspectedReport {
protected:
    void TearDown() override
    {
        Model.reset();
        Tree.reset();
        InspectedReport::TearDown();
    }

    void Open(const char* Example = nullptr)
    {
        InspectedReport::Open(Example);
        Tree = std::make_unique<TTreeFrm>();
        Insp->Designer = Model.get();
        Insp->TreeFrm = Tree.get();
        Tree->Box = Box.get();
        Tree->Insp = Insp.get();
        Tree->Designer = Model.get();
        TTreeFrm* T = Tree.get();
        Model->Hooks.UpdateTree = [T] { T->UpdateTree(); };
        Model->Hooks.SetTreeStateImage = [T](TKMPrintable* O, qint32 State) {
            TTreeFrm::SetStateIndex(T->GetNodeFromObject(O), State);
        };
        // As the designer's TreeChange: an object node selects its object (Shift adds).
        Tree->Hooks.TreeChange = [this](QTreeWidgetItem* Node) {
            if (TKMPrintable* O = Tree->GetObjectFromNode(Node)) {
                Box->SelectReportObject(O, QApplication::keyboardModifiers() & Qt::ShiftModifier);
                SelectRows();
            }
        };
        Tree->UpdateTree();
    }

    // The rows of the surface's selection, as the designer's UpdateSelection builds them.
    void SelectRows()
    {
        Model->AbsIndex = 3;
        Insp->SetGridRows(Box->SelectedObjects().size() < 2 ? Box->SelectType() : ctSeveral);
    }
    void Select(TKMPrintable* O)
    {
        Box->DeSelectAll();
        Box->SelectReportObject(O, false);
        SelectRows();
    }
    template <class T = TKMPrintable>
    T* Obj(const char* Name)
    {
        return qobject_cast<T*>(Report.FindComponentByName(QLatin1String(Name)));
    }
    int Row(int Code) { return Model->GetRow(QString::number(Code)); }
    qsizetype Steps() { return Report.UndoRedoManager()->UndoList().size(); }

    std::unique_ptr<TTreeFrm> Tree;
};

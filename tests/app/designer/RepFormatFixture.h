#pragma once
// A designer window over a small report (labels and a shape in the data band) in design mode,
// not shown: its surface, tree and inspector work as in the program.
#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMReport.h"
#include "KMReport_Printable.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "Rep.h"
#include "RepTree.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmStringGrid.h"

#include <QCoreApplication>
#include <memory>

class DesignerOnReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        MainReport = &Report;
        DesignerHost = nullptr;
        DesignerOpenCount = 1;
        SetReportPrinter(nullptr);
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
        MainReport = nullptr;
        DesignerHostParts.CheckReportToSave = nullptr;
        DesignerHostParts.OpenMainDataSet = nullptr;
        DesignerHostParts.CloseMainDataSet = nullptr;
        SetReportPrinter(nullptr);
        SetProgramFolder(QString());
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
    template <class T = TKMPrintable>
    T* Obj(const char* Name)
    {
        return qobject_cast<T*>(Report.FindComponentByName(QLatin1String(Name)));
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

    TKMReport Report;
    std::unique_ptr<TRepFrm> Frm;
    TPromptScript Script;
};

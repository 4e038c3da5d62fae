#pragma once
// What the tests of formatted reports share: showing a band, placing a text object, and reading
// the printed records of the page stream back.
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "KMReport_TextObjects.h"
#include "kmReportCellPos.h"

#include <gtest/gtest.h>

#include <QIODevice>
#include <memory>

namespace reporttest {

// A new report with 10 mm margins on every side and every band hidden.
inline std::unique_ptr<TKMReport> NewBlankReport()
{
    auto R = std::make_unique<TKMReport>();
    R->PageOptions()->SetLeftMarginMM(10);
    R->PageOptions()->SetRightMarginMM(10);
    R->PageOptions()->SetTopMarginMM(10);
    R->PageOptions()->SetBottomMarginMM(10);
    for (int K = 0; K < ReportBandCount; ++K)
        R->Bands(K)->SetVisible(false);
    return R;
}

// Makes the band visible with that height.
inline TKMBand* ShowBand(TKMReport& R, int Index, float HeightMM)
{
    TKMBand* B = R.Bands(Index);
    B->SetVisible(true);
    B->SetHeightMM(HeightMM);
    return B;
}

// A text object of class T on Owner at that place (millimetres).
template <class T = TKMLabel>
T* AddText(TKMComponent* Owner, const QString& Text, float LeftMM, float TopMM, float WidthMM, float HeightMM)
{
    auto* L = new T(Owner);
    L->SetText(Text);
    L->SetLeftMM(LeftMM);
    L->SetTopMM(TopMM);
    L->SetWidthMM(WidthMM);
    L->SetHeightMM(HeightMM);
    return L;
}

// The positions of the printed records of one page (0: every page) of the finished stream.
inline std::unique_ptr<TkmReportCellPositions> PagePositions(TKMReport& R, qint32 Page = 0)
{
    auto P = std::make_unique<TkmReportCellPositions>();
    P->SetReportEngineVersion(ReportEngineVersion);
    R.GetPageCellPositions(Page, TStringArray(), *P);
    return P;
}

// The printed text of the text record whose kind field lies at Pos.
inline QString RecordText(TKMReport& R, quint32 Pos)
{
    QIODevice* S = R.PageStream();
    S->seek(Pos);
    EXPECT_EQ(ReadStreamInt32(*S) % 100, 1);
    TKMLabel L(&R);
    L.SetObjectState(osReading);
    QRect Rect;
    bool Printed = true;
    L.Draw(nullptr, Rect, Printed);
    QString T;
    L.GetSearchText(T);
    return T;
}

} // namespace reporttest

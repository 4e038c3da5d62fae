#pragma once
// Building the reports that the benchmarks format and export: every band hidden, bands shown
// 5 mm high, texts placed in millimetres.
#include "KMReport.h"
#include "KMReport_TextObjects.h"

#include <benchmark/benchmark.h>

namespace benchreport {

inline void HideAllBands(TKMReport& R)
{
    for (int K = 0; K < ReportBandCount; ++K)
        R.Bands(K)->SetVisible(false);
}

inline TKMBand* ShowBand(TKMReport& R, int Index)
{
    R.Bands(Index)->SetVisible(true);
    R.Bands(Index)->SetHeightMM(5);
    return R.Bands(Index);
}

template <class T = TKMLabel>
T* AddText(TKMComponent* Owner, const QString& Text, float LeftMM, float TopMM = 0, float WidthMM = 40)
{
    auto* L = new T(Owner);
    L->SetText(Text);
    L->SetLeftMM(LeftMM);
    L->SetTopMM(TopMM);
    L->SetWidthMM(WidthMM);
    L->SetHeightMM(4);
    return L;
}

} // namespace benchreport

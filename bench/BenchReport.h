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

// A report of Pages pages on a list of lines, RecordsPerPage records a page: a page header, a
// data band of three texts (the list line, the row number, a framed fixed text) and a page
// footer "Page N".
inline void BuildOrdersReport(TKMReport& R, int Pages, int RecordsPerPage)
{
    HideAllBands(R);
    auto Show = [&R](int Index) { return ShowBand(R, Index); };
    auto Text = [](TKMComponent* Owner, const QString& T, float LeftMM, float WidthMM) {
        return AddText<TKMExpression>(Owner, T, LeftMM, 0.5f, WidthMM);
    };
    QStringList Lines;
    for (int K = 1; K <= Pages * RecordsPerPage; ++K)
        Lines << QStringLiteral("Order %1;Customer %2;%3.%4").arg(K).arg(K % 997).arg(K % 1000).arg(K % 100, 2, 10, QLatin1Char('0'));
    R.DataOptions()->SetDataSourceType(rdstList);
    R.DataOptions()->SetDataList(Lines);
    R.PageOptions()->SetRecordsPerPage(RecordsPerPage);
    Text(Show(biPageHeader), QStringLiteral("Orders of the year"), 0, 80);
    R.Bands(biPageHeader)->SetOnFirstPage(true);
    TKMBand* Data = Show(biData);
    Text(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 0, 120);
    Text(Data, QStringLiteral("<<<dataset_row_number(1, 0)>>>"), 125, 20);
    Text(Data, QStringLiteral("text line"), 150, 30)->SetFrame(15);
    Text(Show(biPageFooter), QStringLiteral("Page <<<page_number>>>"), 150, 30);
}

} // namespace benchreport

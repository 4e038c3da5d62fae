#pragma once
// Building the reports that the benchmarks format, export and design: every band hidden, bands
// shown 5 mm high, texts placed in millimetres; many labels spread over the bands.
#include "KMReport.h"
#include "KMReport_TextObjects.h"
#include "kmDBConnection.h"
#include "kmDBUniDirectional.h"
#include "kmSqlConnection.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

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

// How SpreadLabels names and places the labels.
struct TSpread {
    int FirstTop = 0;      // the top of each band's first row, in pixels
    bool Names = true;     // "Label1", "Label2"...
    bool Texts = true;     // "Text 0", "Text 1"...
};

// Count labels of 64 x 5 pixels dealt over the 13 bands, every band shown 80 pixels high:
// each band's labels stand in rows of ten, 70 pixels apart, each row 5 pixels under the one
// before. The labels in the order made.
inline QList<TKMLabel*> SpreadLabels(TKMReport& R, int Count, const TSpread& How = {})
{
    for (int b = 0; b < ReportBandCount; ++b) {
        R.Bands(b)->SetVisible(true);
        R.Bands(b)->SetHeightPix(80);
    }
    QList<TKMLabel*> Labels;
    Labels.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        const int n = i / ReportBandCount;
        auto* L = new TKMLabel(R.Bands(i % ReportBandCount));
        if (How.Names)
            L->SetName(QStringLiteral("Label%1").arg(i + 1));
        if (How.Texts)
            L->SetText(QStringLiteral("Text %1").arg(i));
        L->SetLeftPix((n % 10) * 70);
        L->SetTopPix(How.FirstTop + (n / 10) * 5);
        L->SetWidthPix(64);
        L->SetHeightPix(5);
        Labels.append(L);
    }
    return Labels;
}

// The line of order K of the orders report.
inline QString OrderLine(int K)
{
    return QStringLiteral("Order %1;Customer %2;%3.%4").arg(K).arg(K % 997).arg(K % 1000).arg(K % 100, 2, 10, QLatin1Char('0'));
}

// The lines of the orders report as the rows of a query that SQLite generates (one field,
// "ListItem"), read forward only: the input holds the same memory at any page count, so that
// the peaks of two page counts differ by what formatting and export hold, not by the size of a
// list in memory.
class TOrdersQuery {
public:
    explicit TOrdersQuery(int Lines)
    {
        FConnection.SetDBDrv(ddSQLite);
        FConnection.SetDbEngine(dbtFireDAC);
        FConnection.SetDatabase(FDir.filePath(QStringLiteral("orders.sqlite")));
        FConnection.Open();
        FQuery = std::make_unique<TKMQuery>();
        FQuery->SetConnection(&FConnection);
        // The same texts as OrderLine: the cents with two digits.
        FQuery->SetSQL(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ") +
                       QString::number(Lines) +
                       QStringLiteral(") SELECT 'Order ' || k || ';Customer ' || (k % 997) || ';' || (k % 1000) || '.' || "
                                      "substr('0' || (k % 100), -2) AS ListItem FROM n"));
        SetUniDirectional(*FQuery, true);
        FQuery->Open();
    }
    TKMQuery& Query() { return *FQuery; }

private:
    QTemporaryDir FDir;
    TKMConnection FConnection;
    std::unique_ptr<TKMQuery> FQuery;
};

// A report of Pages pages, RecordsPerPage records a page: a page header, a data band of three
// texts (the order's line, the row number, a framed fixed text) and a page footer "Page N".
// The lines come from Source, or without one from a list of lines in memory.
inline void BuildOrdersReport(TKMReport& R, int Pages, int RecordsPerPage, TOrdersQuery* Source = nullptr)
{
    HideAllBands(R);
    auto Show = [&R](int Index) { return ShowBand(R, Index); };
    auto Text = [](TKMComponent* Owner, const QString& T, float LeftMM, float WidthMM) {
        return AddText<TKMExpression>(Owner, T, LeftMM, 0.5f, WidthMM);
    };
    if (Source) {
        // Described as the SQLite source it is: the report then counts no records up front,
        // which would read every row and keep it.
        R.DataOptions()->ConnectionAttrs()->SetParamValue(cprDbType, DBDrvToStr(ddSQLite));
        R.DataOptions()->SetDataset(&Source->Query());
    } else {
        QStringList Lines;
        for (int K = 1; K <= Pages * RecordsPerPage; ++K)
            Lines << OrderLine(K);
        R.DataOptions()->SetDataSourceType(rdstList);
        R.DataOptions()->SetDataList(Lines);
    }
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

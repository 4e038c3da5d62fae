#pragma once
// What the preview benchmarks share: MainReport as an orders report of a given page count,
// formatted into an embedded preview, with the time to the first shown page and the whole
// formatting time.
#include "BenchReport.h"
#include "Unit1.h"
#include "repview.h"

#include <QElapsedTimer>

#include <memory>

struct TFormattedPreview {
    explicit TFormattedPreview(int Pages)
    {
        Report = std::make_unique<TKMReport>(nullptr);
        benchreport::BuildOrdersReport(*Report, Pages, 40);
        MainReport = Report.get();
        Frm = std::make_unique<TPreviewFrm>(nullptr, true);
        Frm->resize(900, 700);
        QElapsedTimer T;
        T.start();
        FirstPageMs = -1;
        const auto Inner = Report->OnAfterFormatPage;
        Report->OnAfterFormatPage = [this, &T, Inner](QObject* S, qint32 N, bool& Abort) {
            if (FirstPageMs < 0 && Report->PageShown())
                FirstPageMs = double(T.nsecsElapsed()) / 1e6;
            if (Inner)
                Inner(S, N, Abort);
        };
        Frm->FormatReport();
        WholeMs = double(T.nsecsElapsed()) / 1e6;
        Report->OnAfterFormatPage = Inner;
    }
    ~TFormattedPreview()
    {
        Frm.reset();
        if (Report->InPreview())
            Report->UnloadPreview();
        MainReport = nullptr;
    }
    std::unique_ptr<TKMReport> Report;
    std::unique_ptr<TPreviewFrm> Frm;
    double FirstPageMs = -1;
    double WholeMs = 0;
};

// Formatting: a report and its open data source become a page stream. The records of the data
// source are walked once; for each the group totals of the group that ended, the headers of the
// groups that begin and the data band are written, with page and column breaks, page headers
// and footers, page totals and the report's totals at the end. Every band and object writes
// its own page record (ObjectState osWriting) and gets a cell position. A report that uses the
// page count (or other values known only at its end) writes placeholders in the first pass and
// rewrites them in place afterwards.
//
// Stream layout: header, pages (Int32 length, Int32 number, records), cell positions, page
// offset table, Int32 table size.
#include "KMReport.h"

#include "KMReport_Draw.h"
#include "KMReport_Pictures.h"
#include "KMReport_TextObjects.h"
#include "kmDBDataSet.h"
#include "kmDBUniDirectional.h"
#include "kmException.h"
#include "kmGdiRect.h"
#include "kmReportPrinter.h"
#include "kmReportCellPos.h"
#include "kmRtlFloat.h"

#include <QPainter>
#include <QPointer>
#include <QScopeGuard>

using namespace kmGdi;

namespace {

const QString ReportFunctionCallNames = QStringLiteral(
    "dataset_row_number,dataset_group_number,dataset_field_val,dataset_field_hex_val,dataset_param_val,"
    "dataset_field_is_null,dataset_field_exists,dataset_nvl,query_res,dataset_row_count,dataset_row_count_ex,"
    "dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,dataset_min_ex,dataset_max_ex,dataset_sum_ex,"
    "dataset_avg_ex,dataset_count_ex,page_count,");
const QString AggregateFunctionNames = QStringLiteral(
    "dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,"
    "dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,");
const QString NeedCalcPrefix = QStringLiteral("NEED_CALC:");

bool IsInNameList(const QString& Name, const QString& List)
{
    return List.split(u',', Qt::SkipEmptyParts).contains(Name.trimmed(), Qt::CaseInsensitive);
}

// Sets FormattingActive for the lifetime of a run and clears it on every way out.
class TFormattingActiveScope {
public:
    TFormattingActiveScope() { FormattingActive = true; }
    ~TFormattingActiveScope() { FormattingActive = false; }
};

// A database source formats the rows of its own data set: one that is closed, or not yet made
// while the options name a query or table, is opened first. When that fails the run fails with
// the data layer's message instead of giving pages without data.
void OpenOwnDataset(TkmReportDataOptions& DO)
{
    if (DO.DataSourceType() != rdstDB)
        return;
    const TDataSet* DS = DO.Dataset();
    if (DS ? DS->Active() : DO.DatasetText().trimmed().isEmpty())
        return;
    QString ErrorMsg;
    if (!DO.OpenDataset(ErrorMsg) || !DO.Dataset() || !DO.Dataset()->Active())
        throw Exception(ErrorMsg.isEmpty() ? QStringLiteral("The report's data set could not be opened") : ErrorMsg);
}

} // namespace

// The state of one formatting run and its steps.
class TKMPageFormatter {
public:
    TKMPageFormatter(TKMReport& Report, TkmFormatState& State, qint32 ZoomFactor, TKMPreviewImage* Image1,
                     TKMPreviewImage* Image2, QPainter* PreviewFormCanvas, QPainter* Measure)
        : R(Report), St(State), W(Report.BeginPageStream()), S(*Report.Stream()), PO(*Report.PageOptions()), DO(*Report.DataOptions()),
          FZoomFactor(ZoomFactor), FImage1(Image1), FImage2(Image2), FPreviewFormCanvas(PreviewFormCanvas),
          FMeasure(Measure)
    {
        LeftMargin = PO.LeftMarginPix();
        RightMargin = PO.RightMarginPix();
        TopMargin = PO.TopMarginPix();
        BottomMargin = PO.BottomMarginPix();
        PageH = PO.PageH();
        ColumnCount = std::max(PO.ColumnCount(), 1);
    }

    // Walks the data source and finishes the stream; false when an event stopped the run.
    bool Run();
    bool RedrawFirstPage = false;

private:
    TKMBand* Band(qint32 Index) const { return R.Bands(Index); }
    bool BandVisible(qint32 Index) const { return Band(Index)->Visible(); }
    // The band prints on the current page: not the first, or the band prints on the first.
    bool OnThisPage(qint32 Index, qint32 Page) const { return Page > 1 || Band(Index)->OnFirstPage(); }
    qint32 FooterReserve() const
    {
        return BandVisible(biPageFooter) && OnThisPage(biPageFooter, St.CurrentPage)
                   ? Band(biPageFooter)->HeightPix()
                   : 0;
    }

    void RecordStep();
    void EndOfData();
    bool GroupChanged(qint32 Level);
    void FillPending();
    void PrintBand(qint32 Index, qint32 X, qint32 AtY);
    void PrintPageHeader();
    void PrintColumnHeader();
    void PrintGroupHeader(qint32 Index);
    void PrintGroupTotals(qint32 Index);
    void PrintDataBand();
    void PrintPageTotals();
    void PrintPageFooter();
    void PrintTotals();
    void CheckColumnBreak(qint32 Height);
    bool CheckPageBreak(qint32 Index);
    qint32 TopOfBody() const;
    void StartNewPage(qint32 Index);
    void EndPage();
    void PatchPageLength();
    void StepBack();
    void StepForward();
    // No record follows the current one. A list or text source is put back on its last line at
    // the end so that its fields read that line; it is at its end all the same.
    bool DataAtEnd() const { return EndingData || DO.IsDatasetEof(); }
    bool StepBackForPageEnd();
    void PrintObject(qint32 X, qint32 AtY, qint32 BandIndex, TKMPrintable* Obj);
    void WriteObjectRecord(TKMPrintable* Obj, QRect Rect);
    // Appends the cell positions and the page offset table of the pages written.
    void FinishStream();
    void ResolveDoublePassAnchor(qint64 StreamPos, TKMPrintable* Component);

    TKMReport& R;
    // The page and record numbers of the run, the one part of the report written here.
    TkmFormatState& St;
    // The writer comes first: starting the page stream can replace what Stream returns.
    TkmPageStreamWriter& W;
    QIODevice& S;
    TkmReportPageOptions& PO;
    TkmReportDataOptions& DO;
    qint32 FZoomFactor;
    TKMPreviewImage* FImage1;
    TKMPreviewImage* FImage2;
    QPainter* FPreviewFormCanvas;
    QPainter* FMeasure;

    qint32 LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0, PageH = 0, ColumnCount = 1;
    qint32 Y = 0;
    qint32 Column = 1;
    qint32 ColumnOffset = 0;
    qint32 LastBand = -1;
    qint32 BandHeight = 0;
    qint32 BandBottom = 0;
    qint32 RecordsOnPage = -1;
    qint32 RecordCounter = 0;
    qint32 ObjectNumber = -1;
    bool ReportFillPending = false;
    bool PageFillPending = false;
    bool GroupHeaderPrinted = false;
    bool SteppedBack = false;
    bool Continue = true;
    // Every record has been walked: the page being finished may still spill onto another one,
    // but no record follows.
    bool EndingData = false;
    // The page the final EndPage finishes: the last one of the report.
    bool FinalPage = false;
    std::array<QString, 3> GroupValues;
    std::array<bool, 3> Changed{};
    TkmCellPositionSpool CellPositions{ReportEngineVersion};
};

// --- The run ---------------------------------------------------------------------------------

bool TKMPageFormatter::Run()
{
    if (DO.IsDatasetEmpty()) {
        StartNewPage(-1);
    } else {
        DO.DatasetFirst();
        while (!DO.IsDatasetEof()) {
            RecordStep();
            if (!Continue)
                break;
            DO.DatasetNext();
        }
    }
    if (Continue)
        EndOfData();
    R.ClearDoublePassAnchors();
    if (!Continue) {
        // The page the stop request refused was never begun: the stream keeps the pages
        // finished before it, complete with their positions and offset table.
        St.PageCount = W.PageCount();
        St.CurrentPage = St.PageCount;
        FinishStream();
        return false;
    }
    PatchPageLength();
    FinishStream();
    return true;
}

void TKMPageFormatter::FinishStream()
{
    R.FinishPageStream([this](QIODevice& Stream) { CellPositions.SaveToStream(Stream); });
}

void TKMPageFormatter::PatchPageLength()
{
    W.EndPage();
}

void TKMPageFormatter::FillPending()
{
    TKMDBStats* Stats = R.DBStats();
    if (ReportFillPending) {
        ReportFillPending = false;
        if (Stats)
            Stats->FillAll(R.Calculator(), 0, false, false);
    }
    if (PageFillPending) {
        PageFillPending = false;
        if (Stats)
            Stats->FillAll(R.Calculator(), -1, false, false);
    }
}

bool TKMPageFormatter::GroupChanged(qint32 Level)
{
    const TkmReportReportOptions* RO = R.ReportOptions();
    const QString Expr = Level == 1 ? RO->GroupingExpression1()
                         : Level == 2 ? RO->GroupingExpression2()
                                      : RO->GroupingExpression3();
    if (Expr.trimmed().isEmpty())
        return false;
    const QString Value = R.ExpressionValue(Expr, nullptr);
    bool Result = Value != GroupValues[size_t(Level - 1)] || RecordCounter == 1;
    for (qint32 K = 1; K < Level; ++K)
        Result = Result || Changed[size_t(K - 1)];
    if (Result)
        GroupValues[size_t(Level - 1)] = Value;
    return Result;
}

void TKMPageFormatter::RecordStep()
{
    GroupHeaderPrinted = false;
    ReportFillPending = PageFillPending = false;

    ++RecordCounter;
    St.RecNo = RecordCounter;
    if (RecordCounter == 1) {
        StartNewPage(-1);
        if (!Continue)
            return;
    } else {
        ++St.PageRecNo;
    }
    for (auto& N : St.GroupRecNo)
        ++N;
    ++RecordsOnPage;

    for (qint32 Level = 1; Level <= 3; ++Level)
        Changed[size_t(Level - 1)] = GroupChanged(Level);

    static constexpr qint32 TotalsBands[3] = {biGroupTotals, biSubGroup1Totals, biSubGroup2Totals};
    static constexpr qint32 HeaderBands[3] = {biGroupHeader, biSubGroup1Header, biSubGroup2Header};
    if (RecordCounter > 1) {
        SteppedBack = false;
        for (qint32 Level = 3; Level >= 1; --Level) {
            if (Changed[size_t(Level - 1)] && BandVisible(TotalsBands[Level - 1]))
                PrintGroupTotals(TotalsBands[Level - 1]);
            if (!Continue)
                return;
        }
        if (SteppedBack) {
            SteppedBack = false;
            StepForward();
        }
    }

    TKMDBStats* Stats = R.DBStats();
    for (qint32 Level = 1; Level <= 3; ++Level) {
        if (!Changed[size_t(Level - 1)])
            continue;
        St.GroupRecNo[size_t(Level - 1)] = 1;
        ++St.GroupNumber[size_t(Level - 1)];
        if (Stats)
            Stats->ResetAll(Level, false);
    }
    if (Stats)
        for (qint32 Level = 1; Level <= 3; ++Level)
            Stats->FillAll(R.Calculator(), Level, false, false);
    ReportFillPending = PageFillPending = true;

    for (qint32 Level = 1; Level <= 3; ++Level) {
        if (!Changed[size_t(Level - 1)] || !BandVisible(HeaderBands[Level - 1]))
            continue;
        PrintGroupHeader(HeaderBands[Level - 1]);
        GroupHeaderPrinted = true;
        if (!Continue)
            return;
    }

    if (BandVisible(biData)) {
        PrintDataBand();
        if (!Continue)
            return;
    }
    FillPending();

    if (R.OnFormatProgress && !DO.DatabaseSQLBased())
        R.OnFormatProgress(&R, RecordCounter);
}

void TKMPageFormatter::EndOfData()
{
    EndingData = true;
    const TkmReportDataSourceType Kind = DO.DataSourceType();
    if (Kind == rdstFileSystem)
        St.RecNo = std::min(St.RecNo, qint32(DO.FileFolderList().size()) - 1);
    else if (Kind == rdstTextFile || Kind == rdstList)
        St.RecNo = std::min(St.RecNo, qint32(DO.DataList() ? DO.DataList()->size() : 0));

    if (RecordCounter > 0) {
        const TkmReportReportOptions* RO = R.ReportOptions();
        const QString Exprs[3] = {RO->GroupingExpression1(), RO->GroupingExpression2(), RO->GroupingExpression3()};
        static constexpr qint32 TotalsBands[3] = {biGroupTotals, biSubGroup1Totals, biSubGroup2Totals};
        for (qint32 Level = 3; Level >= 1; --Level) {
            if (!Exprs[Level - 1].trimmed().isEmpty() && BandVisible(TotalsBands[Level - 1]))
                PrintGroupTotals(TotalsBands[Level - 1]);
            if (!Continue)
                return;
        }
    }
    PrintPageTotals();
    if (St.CurrentPage == St.PageCount && BandVisible(biTotals)) {
        PrintTotals();
        if (!Continue)
            return;
    }
    FinalPage = true;
    EndPage();

    const TDoublePassAnchors Anchors = R.DoublePassAnchors();
    if (!Anchors.isEmpty()) {
        St.FinalPass = true;
        for (const TDoublePassAnchor& A : Anchors)
            ResolveDoublePassAnchor(A.StreamPos, A.Component);
        RedrawFirstPage = true;
    }
}

// --- Bands -----------------------------------------------------------------------------------

void TKMPageFormatter::PrintBand(qint32 Index, qint32 X, qint32 AtY)
{
    TKMBand* B = Band(Index);
    BandHeight = B->HeightPix();
    BandBottom = std::min(R.MaxBottom(Index, FMeasure), BandHeight);
    WriteObjectRecord(B, RectLTRB(X, AtY, X + R.BandWidth(Index), AtY + BandHeight));
    for (int K = 0; K < B->ComponentCount(); ++K)
        if (auto* P = qobject_cast<TKMPrintable*>(B->Components(K)))
            PrintObject(X, AtY, Index, P);
    Y += BandHeight;
    LastBand = Index;
}

void TKMPageFormatter::PrintPageHeader()
{
    if (!BandVisible(biPageHeader) || !OnThisPage(biPageHeader, St.CurrentPage))
        return;
    const qint32 SavedBottom = BandBottom, SavedHeight = BandHeight;
    PrintBand(biPageHeader, LeftMargin, Y);
    BandBottom = SavedBottom;
    BandHeight = SavedHeight;
    LastBand = biPageHeader;
}

void TKMPageFormatter::PrintColumnHeader()
{
    if (!BandVisible(biColumnHeader) || !OnThisPage(biColumnHeader, St.CurrentPage))
        return;
    const qint32 SavedBottom = BandBottom, SavedHeight = BandHeight;
    PrintBand(biColumnHeader, ColumnOffset + LeftMargin, Y);
    BandBottom = SavedBottom;
    BandHeight = SavedHeight;
}

void TKMPageFormatter::PrintGroupHeader(qint32 Index)
{
    BandHeight = Band(Index)->HeightPix();
    CheckColumnBreak(BandHeight);
    if (CheckPageBreak(Index) && !Continue)
        return;
    PrintBand(Index, ColumnOffset + LeftMargin, Y);
}

void TKMPageFormatter::PrintGroupTotals(qint32 Index)
{
    BandHeight = Band(Index)->HeightPix();
    CheckColumnBreak(BandHeight);
    if (!SteppedBack && !DataAtEnd()) {
        StepBack();
        SteppedBack = true;
    }
    if (CheckPageBreak(Index) && !Continue)
        return;
    PrintBand(Index, ColumnOffset + LeftMargin, Y);
}

void TKMPageFormatter::PrintDataBand()
{
    TKMBand* B = Band(biData);
    BandBottom = R.MaxBottom(biData, FMeasure);
    BandHeight = B->HeightPix();
    if (B->AutoStretch()) {
        BandHeight = std::max(BandHeight, BandBottom);
        if (BandHeight > B->HeightPix() && (B->Frame() & 8))
            BandHeight += B->PenWidth();
    }
    CheckColumnBreak(BandHeight);
    if (CheckPageBreak(biData)) {
        if (!Continue)
            return;
        FillPending();
    }
    const qint32 X = ColumnOffset + LeftMargin;
    WriteObjectRecord(B, RectLTRB(X, Y, X + R.BandWidth(biData), Y + BandHeight));
    BandBottom = std::min(BandBottom, BandHeight);
    for (int K = 0; K < B->ComponentCount(); ++K)
        if (auto* P = qobject_cast<TKMPrintable*>(B->Components(K)))
            PrintObject(X, Y, biData, P);
    Y += BandHeight;
    LastBand = biData;
}

bool TKMPageFormatter::StepBackForPageEnd()
{
    // On the first record there is none to step back to: the data set would stay where it is
    // and the step forward after the page end would skip that record.
    if (SteppedBack || DataAtEnd() || GroupHeaderPrinted || RecordCounter <= 1)
        return false;
    StepBack();
    return true;
}

void TKMPageFormatter::PrintPageTotals()
{
    if (!BandVisible(biPageTotals) || !OnThisPage(biPageTotals, St.CurrentPage) || LastBand == biPageTotals)
        return;
    const qint32 SavedBottom = BandBottom, SavedHeight = BandHeight;
    CheckColumnBreak(Band(biPageTotals)->HeightPix());
    const bool Back = StepBackForPageEnd();
    PrintBand(biPageTotals, ColumnOffset + LeftMargin, Y);
    if (Back)
        StepForward();
    BandBottom = SavedBottom;
    BandHeight = SavedHeight;
    LastBand = biPageTotals;
}

void TKMPageFormatter::PrintPageFooter()
{
    if (!BandVisible(biPageFooter) || (FinalPage && !Band(biPageFooter)->OnLastPage()) ||
        !OnThisPage(biPageFooter, St.CurrentPage))
        return;
    const qint32 SavedBottom = BandBottom, SavedHeight = BandHeight;
    const bool Back = StepBackForPageEnd();
    const qint32 H = Band(biPageFooter)->HeightPix();
    PrintBand(biPageFooter, LeftMargin, PageH - BottomMargin - H);
    if (Back)
        StepForward();
    BandBottom = SavedBottom;
    BandHeight = SavedHeight;
    LastBand = biPageFooter;
}

void TKMPageFormatter::PrintTotals()
{
    TKMBand* B = Band(biTotals);
    BandBottom = R.MaxBottom(biTotals, FMeasure);
    BandHeight = B->HeightPix();
    CheckColumnBreak(BandHeight);
    CheckPageBreak(biTotals);
    if (!Continue)
        return;
    const qint32 X = ColumnOffset + LeftMargin;
    WriteObjectRecord(B, RectLTRB(X, Y, X + R.BandWidth(biTotals), Y + BandHeight));
    BandBottom = std::min(BandBottom, BandHeight);
    for (int K = 0; K < B->ComponentCount(); ++K)
        if (auto* P = qobject_cast<TKMPrintable*>(B->Components(K)))
            PrintObject(X, Y, biTotals, P);
    Y += BandHeight;
    LastBand = biTotals;
}

// --- Breaks ----------------------------------------------------------------------------------

void TKMPageFormatter::CheckColumnBreak(qint32 Height)
{
    if (Column >= ColumnCount)
        return;
    if (Y + Height + FooterReserve() <= PageH - BottomMargin)
        return;
    ++Column;
    ColumnOffset += R.BandWidth(biColumnHeader) + PO.ColumnSpace();
    Y = TopMargin;
    if (BandVisible(biPageHeader) && OnThisPage(biPageHeader, St.CurrentPage))
        Y += Band(biPageHeader)->HeightPix();
    if (BandVisible(biReportTitle) && St.CurrentPage == 1)
        Y += Band(biReportTitle)->HeightPix();
    PrintColumnHeader();
}

qint32 TKMPageFormatter::TopOfBody() const
{
    qint32 Result = TopMargin;
    if (BandVisible(biPageHeader) && OnThisPage(biPageHeader, St.PageCount))
        Result += Band(biPageHeader)->HeightPix();
    if (BandVisible(biReportTitle) && St.PageCount == 1)
        Result += Band(biReportTitle)->HeightPix();
    if (BandVisible(biColumnHeader) && OnThisPage(biColumnHeader, St.PageCount))
        Result += Band(biColumnHeader)->HeightPix();
    return Result;
}

bool TKMPageFormatter::CheckPageBreak(qint32 Index)
{
    bool Break = false;
    const bool ForcingBand = Index == biGroupHeader || Index == biData || Index == biTotals ||
                             Index == biSubGroup1Header || Index == biSubGroup2Header;
    if (ForcingBand && Band(Index)->ForceNewPage() && Y > TopOfBody())
        Break = true;
    if (!Break && PO.RecordsPerPage() > 0 && RecordsOnPage == PO.RecordsPerPage())
        Break = true;
    if (!Break && Column == ColumnCount) {
        const qint32 P = LastBand != biPageTotals && BandVisible(biPageTotals) &&
                                 OnThisPage(biPageTotals, St.CurrentPage)
                             ? Band(biPageTotals)->HeightPix()
                             : 0;
        if (Y + P + FooterReserve() + BandHeight > PageH - BottomMargin)
            Break = true;
    }
    if (Break) {
        PrintPageTotals();
        EndPage();
        PatchPageLength();
        RecordsOnPage = 0;
        StartNewPage(Index);
        return true;
    }
    // The current record counts on this page once its data band is placed here: a group
    // header that fits may still be followed by a data band that goes to the next page.
    if (Index == biData)
        FillPending();
    return false;
}

void TKMPageFormatter::StartNewPage(qint32 Index)
{
    Q_UNUSED(Index);
    if (St.PageCount == 1 && FImage1)
        R.DrawPage(false, false, 1, FZoomFactor, FImage1, FImage2, FPreviewFormCanvas);
    Y = TopMargin;
    ColumnOffset = 0;
    Column = 1;
    LastBand = -1;
    if (R.DBStats())
        R.DBStats()->ResetAll(-1, false);
    // The page starts with the current record, unless it was stepped back to the record that
    // ended the previous page (group totals) or every record is already printed: then the
    // step forward brings the first record of this page, or none comes.
    St.PageRecNo = SteppedBack || EndingData ? 0 : 1;
    ++St.PageCount;
    St.CurrentPage = St.PageCount;
    if (St.PageCount > 1 && R.OnAfterFormatPage) {
        bool NeedAbort = false;
        R.OnAfterFormatPage(&R, St.PageCount, NeedAbort);
        Continue = !NeedAbort;
        if (NeedAbort)
            return;
    }
    W.BeginPage();
    PrintPageHeader();
    if (St.CurrentPage == 1 && BandVisible(biReportTitle))
        PrintBand(biReportTitle, LeftMargin, Y);
    PrintColumnHeader();
}

void TKMPageFormatter::EndPage()
{
    PrintPageFooter();
    for (int K = 0; K < R.ComponentCount(); ++K)
        if (auto* P = qobject_cast<TKMPrintable*>(R.Components(K)))
            PrintObject(0, 0, -1, P);
}

void TKMPageFormatter::StepBack()
{
    DO.DatasetPrev();
    --St.PageRecNo;
    for (auto& N : St.GroupRecNo)
        --N;
    if (DO.DataSourceType() == rdstDB)
        --St.RecNo;
}

void TKMPageFormatter::StepForward()
{
    DO.DatasetNext();
    ++St.PageRecNo;
    for (auto& N : St.GroupRecNo)
        ++N;
    if (DO.DataSourceType() == rdstDB)
        ++St.RecNo;
}

// --- Objects ---------------------------------------------------------------------------------

void TKMPageFormatter::PrintObject(qint32 X, qint32 AtY, qint32 BandIndex, TKMPrintable* Obj)
{
    if (!Obj->IsOnPaper())
        return;
    const qint32 L = X + Obj->LeftPix(), T = AtY + Obj->TopPix();
    QRect Rect;
    auto CutToBand = [this](QRect& Rc) {
        if (Rc.height() > BandHeight)
            SetRectBottom(Rc, Rc.y() + BandHeight);
    };
    auto* Label = qobject_cast<TKMLabel*>(Obj);
    auto* Image = qobject_cast<TKMImage*>(Obj);
    if (Label && (Label->AutoSize() || Label->AutoStretch())) {
        Rect = Label->AdjustBounds(FMeasure, Label->GetValue(), false).translated(X, AtY);
        CutToBand(Rect);
    } else if (Image && Image->AutoSize()) {
        Rect = Image->AdjustBounds(nullptr, false).translated(X, AtY);
        CutToBand(Rect);
    } else {
        Rect = QRect(L, T, Obj->WidthPix(), Obj->HeightPix());
    }
    if (BandIndex != -1 && Band(BandIndex)->AdjustBottoms() && BandBottom != PageH && BandBottom > 0 &&
        (Label || (Image && Image->SourceType() > 0)))
        SetRectBottom(Rect, std::max(RectBottom(Rect), AtY + BandBottom));
    WriteObjectRecord(Obj, Rect);
}

void TKMPageFormatter::WriteObjectRecord(TKMPrintable* Obj, QRect Rect)
{
    qint32 Kind = 100;
    qint32 BandIndex = -1;
    if (auto* B = qobject_cast<TKMBand*>(Obj)) {
        Kind = B->BandIndex();
        BandIndex = Kind;
    } else {
        if (Obj->inherits("TKMCheckbox"))
            Kind = 107;
        else if (Obj->inherits("TKMImage"))
            Kind = 104;
        else if (Obj->inherits("TKMShape"))
            Kind = 106;
        else if (Obj->inherits("TKMLabel"))
            Kind = 101;
        if (auto* Owner = qobject_cast<TKMBand*>(Obj->parent()))
            BandIndex = Kind > 100 ? Owner->BandIndex() : -1;
        else if (Kind > 100)
            Kind += 100;
    }
    const qint64 KindPos = W.BeginRecord(Kind);
    Obj->SetObjectState(osWriting);
    // The object writes its visibility byte from the flag it hands back, so the flag tells
    // what the record holds without reading the byte back from the file.
    bool Printed = true;
    Obj->Draw(nullptr, Rect, Printed);
    if (!Printed)
        return;
    ++ObjectNumber;
    CellPositions.Add(Rect.x(), Rect.y(), ObjectNumber, Rect.width(), Rect.height(), quint16(Kind), St.CurrentPage,
                      qint8(BandIndex), quint32(KindPos));
}

void TKMPageFormatter::ResolveDoublePassAnchor(qint64 StreamPos, TKMPrintable* Component)
{
    const qint64 Remembered = S.pos();
    S.seek(StreamPos);
    const qint32 L = ReadStreamInt32(S);
    QString Text;
    ReadStreamString(S, 4, L, Text);
    // The alignment stored behind the text: three Int32 font fields, the font name, angle and
    // indent, then Align.
    ReadStreamInt32(S);
    ReadStreamInt32(S);
    ReadStreamInt32(S);
    ReadStreamCountedString(S, 4);
    ReadStreamInt32(S);
    ReadStreamInt32(S);
    const qint32 Align = ReadStreamInt32(S);

    if (Text.startsWith(NeedCalcPrefix))
        Text = Text.mid(NeedCalcPrefix.size());
    QString Value = R.ExpressionValue(Text, Component);
    if (auto* E = qobject_cast<TKMExpression*>(Component))
        Value = E->FormatValue(Value);
    if (Value.size() > L) {
        Value.truncate(L);
    } else if (Value.size() < L) {
        const qint32 M = L - qint32(Value.size());
        if (Align == 1)
            Value = QString(M, u' ') + Value;
        else if (Align == 2)
            Value = QString(M / 2, u' ') + Value + QString(M / 2, u' ') + QString(M % 2, u' ');
        else
            Value += QString(M, u' ');
    }
    S.seek(StreamPos);
    WriteStreamString(S, Value);
    S.seek(Remembered);
}

// --- FormatPages -----------------------------------------------------------------------------

bool TKMReport::FormatPages(qint32 ZoomFactor, TKMPreviewImage* Image1, TKMPreviewImage* Image2,
                            QPainter* PreviewFormCanvas, const QStringList* VarInitValues)
{
    TkmReportPageOptions* PO = FPageOptions.get();
    // The page: the printer's physical page in screen pixels, an A4 page without a printer.
    if (!ReportPrinter().HasPrinters()) {
        PO->Setosx(0);
        PO->Setosy(0);
        const bool L = PO->Landscape();
        PO->SetPageW(qint32(Round(double(DeviceMetrics().ScreenPixPerMMX) * (L ? 297 : 210))));
        PO->SetPageH(qint32(Round(double(DeviceMetrics().ScreenPixPerMMY) * (L ? 210 : 297))));
    } else {
        if (ReportPrinter().SetLandscape(PO->Landscape()))
            UpdateDeviceMetrics();
        auto Scale = [](qint32 V, qint32 Screen, qint32 Printer) {
            return Printer > 0 ? qint32(qint64(V) * Screen / Printer) : 0;
        };
        const TKMDeviceMetrics& M = DeviceMetrics();
        PO->Setosx(Scale(M.PrinterOffsetX, M.ScreenPixelsPerInchX, M.PrinterPixelsPerInchX));
        PO->Setosy(Scale(M.PrinterOffsetY, M.ScreenPixelsPerInchY, M.PrinterPixelsPerInchY));
        PO->SetPageW(M.PaperWidthScreenPix);
        PO->SetPageH(M.PaperHeightScreenPix);
    }
    const qint32 PageW = PO->PageW(), PageH = PO->PageH();

    if (!FStatic)
        OpenOwnDataset(*FDataOptions);
    LoadPreview(DeviceMetrics().ScreenPixPerMMX, DeviceMetrics().ScreenPixPerMMY, QString(), VarInitValues);

    TWarningDescrs Warnings;
    CollectWarnings(Warnings);
    if (OnBeforePreview) {
        bool NeedAbort = false;
        OnBeforePreview(this, Warnings, NeedAbort);
        if (NeedAbort)
            return false;
    }
    if (!Warnings.isEmpty() && !ReplaceObsoleteFunctions())
        return false;

    CheckCreateCalculator();
    TFunctionDescrs Calls;
    bool RunningTotalsOnly = true;
    if (ListReportFunctionCalls(ReportFunctionCallNames, true, true, Calls)) {
        for (const TFunctionDescr& Call : Calls) {
            const bool Deferred = Call.FunctionName.compare(QLatin1String("page_count"), Qt::CaseInsensitive) == 0 ||
                                  (!Call.FunctionParams.isEmpty() &&
                                   Call.FunctionParams.first().ParamValue == QLatin1String("2"));
            if (!Deferred)
                continue;
            FDoublePass = true;
            if (auto* P = qobject_cast<TKMPrintable*>(FindComponentByName(Call.ComponentName)))
                AddDoublePassComponent(P);
        }
        TFunctionDescrs Aggregates;
        for (const TFunctionDescr& Call : Calls)
            if (IsInNameList(Call.FunctionName, AggregateFunctionNames)) {
                Aggregates << Call;
                // Totals are gathered record by record (steps 1 and 2); other forms are not
                // known to do so.
                const QString Step = Call.FunctionParams.isEmpty() ? QString() : Call.FunctionParams.first().ParamValue;
                if (Step != QLatin1String("1") && Step != QLatin1String("2"))
                    RunningTotalsOnly = false;
            }
        PrepareAggregates(Aggregates);
    }

    Sizing(PageW, PageH);
    if (Image1 && (Image1->Picture.width() != PageW || Image1->Picture.height() != PageH)) {
        Image1->Picture = QImage(PageW, PageH, QImage::Format_RGB32);
        Image1->Picture.fill(Qt::white);
    }

    bool RedrawFirstPage = false;
    if (FStatic) {
        FFormatState.CurrentPage = 1;
        try {
            FFormatState.PageCount = PageIndex().PageCount();
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& E) {
            // A damaged prepared report: the message names its file.
            const QString Message = FileNamedMessage(E.Message(), FExternalStream ? QString() : FTemplateFileName);
            if (Message == E.Message())
                throw;
            throw Exception(Message);
        }
    } else {
        FFormatState.PageCount = FFormatState.CurrentPage = 0;
        FFormatState.GroupRecNo = {};
        FFormatState.GroupNumber = {};
        FFormatState.PageRecNo = 0;
        // Text measurements run on their own canvas: the preview's images are drawn into while
        // formatting goes on.
        QImage MeasureImage(8, 8, QImage::Format_ARGB32_Premultiplied);
        QPainter Measure(&MeasureImage);
        if (Image1)
            Measure.setFont(Image1->Font);
        struct TCleanUp {
            TKMReport& R;
            ~TCleanUp() { R.FreeTempResources(); }
        } CleanUp{*this};
        TFormattingActiveScope Active;
        // The run walks the records once from the first, stepping back one record at most: a
        // data set that nothing else shows is read forward only, so that its rows are not all
        // kept. Afterwards it is opened again, standing on its first record as before.
        TDataSet* DS = FDataOptions->DataSourceType() == rdstDB ? FDataOptions->Dataset() : nullptr;
        const bool ForwardOnly = DS && RunningTotalsOnly && DS->Active() && !DS->IsFetchedAll() && !DS->Filtered() &&
                                 !IsUniDirectional(*DS) && !IsShownByControls(*DS);
        if (ForwardOnly)
            SetUniDirectional(*DS, true);
        const QPointer<TDataSet> Read(DS);
        const auto Restore = qScopeGuard([Read, ForwardOnly] {
            if (!ForwardOnly || !Read)
                return;
            SetUniDirectional(*Read, false);
            if (Read->Active() && !Read->Bof()) {
                try {
                    Read->Close();
                    Read->Open();
                } catch (const std::exception&) {
                    // The run's own result stands; the data set stays closed.
                }
            }
        });
        TKMPageFormatter Formatter(*this, FFormatState, ZoomFactor, Image1, Image2, PreviewFormCanvas, &Measure);
        if (!Formatter.Run())
            return false;
        RedrawFirstPage = Formatter.RedrawFirstPage;
    }
    if (Image1 && (!FVisible || RedrawFirstPage))
        DrawPage(false, false, 1, ZoomFactor, Image1, Image2, PreviewFormCanvas);
    FFormatState.CurrentPage = 1;
    return true;
}

// The walk of a formatted report's pages and objects that every report exporter shares.
#include "kmReportExportBase.h"
#include "kmLang.h"
#include "kmFileUtils.h"

#include "KMReport.h"
#include "KMReport_PageStream.h"
#include "KMReport_StreamRoutines.h"
#include "kmMiscUtils.h"
#include "KMReport_Routines.h"
#include "kmException.h"
#include "kmStreamErrors.h"

#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>

namespace {

// Engines from this version on store the cell positions with the pages.
const QString CellPositionsEngineVersion = QStringLiteral("3.0.3.0");

// A rectangle edge or extent snapped to the nearest multiple of Step (halves to even).
qint32 Snap(qint32 Value, qint32 Step)
{
    if (Step <= 0)
        return Value;
    return qint32(std::nearbyint(double(Value) / Step)) * Step;
}

} // namespace

void NormalizeExportPageRange(qint32& PageStart, qint32& PageEnd)
{
    if (PageStart < 1 || PageEnd < 1) {
        PageStart = -1;
        PageEnd = -1;
    }
}

TkmReportExport::TkmReportExport(TKMReport* AReport) : FReport(AReport) {}

TkmReportExport::~TkmReportExport() = default;

bool TkmReportExport::Execute()
{
    LocatePageAnchors();
    NormalizeExportPageRange(PageStart, PageEnd);
    if (PageStart >= 1) {
        FFirstPage = PageStart;
        FLastPage = PageEnd;
    } else {
        FFirstPage = 1;
        FLastPage = FReport->PageCount();
    }
    BeginExport();
    for (qint32 Page = FFirstPage; Page <= FLastPage; ++Page)
        ExportPage(Page);
    EndExport();
    return true;
}

void TkmReportExport::LocatePageAnchors()
{
    if (FReport->Static()) {
        FReportEngineVersion = FReport->EngineVersion();
        if (FReportEngineVersion.isEmpty())
            FReportEngineVersion = FReport->ReportOptions()->EngineVersion();
    } else {
        FReportEngineVersion = ReportEngineVersion;
    }
    // Checks the stream's tail (offset table, pages, cell-position block) before anything is
    // read through it; a damaged stream raises here.
    FReport->PageIndex();
}

void TkmReportExport::OpenRow()
{
    ++FCurRow;
    FCurCol = 0;
}

void TkmReportExport::CloseRow() {}

void TkmReportExport::BeginExport()
{
    FCurRow = -1;
    FCurCol = -1;
    FColCount = 0;
    FRowCount = 0;
    FBandIndex = -1;
    FPreviousBandIndex = -1;
    FInBand = false;
    if (UseBaseStream) {
        // Written to a temporary file beside the target and renamed over it when the export
        // ends, as templates are saved: a failed export leaves the old file as it was.
        auto F = std::make_unique<QSaveFile>(FileName);
        if (!F->open(QIODevice::WriteOnly))
            throw EFCreateError(CannotCreateFileMessage(FileName, F->errorString()));
        FStream = std::move(F);
    }
    ClearPositions();
    BuildCellGrid();
}

void TkmReportExport::ClearPositions()
{
    FStreamed = false;
    std::vector<TRecordRun>().swap(FRuns);
    FPageRuns.clear();
    TkmCellPosList().swap(FPositions);
    std::vector<qint32>().swap(FByPage);
}

void TkmReportExport::BuildCellGrid()
{
    FAllowedClasses = GetAllowedClasses();
    FColumnPositions.clear();
    FRowPositions.clear();
    const TkmPageStreamIndex& Index = FReport->PageIndex();
    const bool Stored =
        CompareVersions(FReportEngineVersion, CellPositionsEngineVersion) >= 0 && Index.HasCellPositions();
    if (Stored && !SortObjects && !CalculateColumnAndRowPositions) {
        IndexStoredPages();
    } else {
        if (Stored) {
            kmCellGrid::TKindFilter Kinds(FAllowedClasses);
            ReadStoredBlock([&](qint64, const TkmCellPos& P) {
                if (Kinds.Allowed(P.ObjectType()) && kmCellGrid::InPageRange(P.PageNum(), PageStart, PageEnd))
                    FPositions.push_back(P);
            });
        } else {
            ScanPageObjects();
        }
        if (SortObjects)
            kmCellGrid::Sort(FPositions, SeparatePages);
        if (CalculateColumnAndRowPositions)
            kmCellGrid::CalculateColumnAndRowPositions(FPositions, HorzCellDiff, VertCellDiff, true,
                                                       SuppressBlankRows, SuppressBlankCols, CollapseBlankRows,
                                                       AdjustCellBounds, FColumnPositions, FRowPositions);
        FByPage.resize(FPositions.size());
        for (size_t K = 0; K < FPositions.size(); ++K)
            FByPage[K] = qint32(K);
        std::stable_sort(FByPage.begin(), FByPage.end(), [this](qint32 A, qint32 B) {
            return FPositions[size_t(A)].PageNum() < FPositions[size_t(B)].PageNum();
        });
    }
    FColCount = qint32(FColumnPositions.size());
    FRowCount = qint32(FRowPositions.size());
}

void TkmReportExport::IndexStoredPages()
{
    // One pass over the block notes, for each page, the runs of records that lie on it; the
    // pages read their records through these runs. A block written page by page gives one run
    // a page.
    FStreamed = true;
    TRecordRun Run{0, 0, 0};
    auto Close = [&] {
        if (Run.Count == 0)
            return;
        FPageRuns[Run.Page].push_back(qint32(FRuns.size()));
        FRuns.push_back(Run);
    };
    const qint64 Records = ReadStoredBlock([&](qint64 K, const TkmCellPos& P) {
        if (Run.Count > 0 && P.PageNum() == Run.Page) {
            ++Run.Count;
            return;
        }
        Close();
        Run = {K, 1, P.PageNum()};
    });
    Close();
    FStoredRecordsStart = FReport->PageIndex().CellPositionsEnd() - 4 - Records * (FStoredWithBandIndex ? 31 : 30);
}

qint64 TkmReportExport::ReadStoredBlock(const std::function<void(qint64, const TkmCellPos&)>& Visit)
{
    const QString Version = FReport->EngineVersion();
    TkmReportCellPositions Versioned;
    Versioned.SetReportEngineVersion(Version.isEmpty() ? ReportEngineVersion : Version);
    FStoredWithBandIndex = Versioned.RecordsHaveBandIndex();
    QIODevice& S = *FReport->PageStream();
    S.seek(FReport->PageIndex().CellPositionsEnd());
    return kmCellGrid::ReadBlock(S, FStoredWithBandIndex, Visit);
}

void TkmReportExport::PagePositions(qint32 PageNum, TkmCellPosList& Out)
{
    Out.clear();
    if (!FStreamed) {
        const auto From = std::lower_bound(FByPage.begin(), FByPage.end(), PageNum, [this](qint32 K, qint32 Page) {
            return FPositions[size_t(K)].PageNum() < Page;
        });
        for (auto It = From; It != FByPage.end() && FPositions[size_t(*It)].PageNum() == PageNum; ++It)
            Out.push_back(FPositions[size_t(*It)]);
        return;
    }
    const auto Runs = FPageRuns.constFind(PageNum);
    if (Runs == FPageRuns.constEnd())
        return;
    kmCellGrid::TKindFilter Kinds(FAllowedClasses);
    for (const qint32 K : *Runs)
        ReadRun(FRuns[size_t(K)], Kinds, Out);
}

void TkmReportExport::ReadRun(const TRecordRun& Run, kmCellGrid::TKindFilter& Kinds, TkmCellPosList& Out)
{
    const qint64 Size = FStoredWithBandIndex ? 31 : 30;
    QIODevice& S = *FReport->PageStream();
    QByteArray Chunk(Run.Count * Size, Qt::Uninitialized);
    if (!S.seek(FStoredRecordsStart + Run.First * Size) || S.read(Chunk.data(), Chunk.size()) != Chunk.size())
        throw EReadError(GetLangStrDef(61084, QStringLiteral("Stream read error")));
    for (qint64 I = 0; I < Run.Count; ++I) {
        const TkmCellPos P = TkmCellPos::Decode(Chunk.constData() + I * Size, FStoredWithBandIndex);
        if (Kinds.Allowed(P.ObjectType()))
            Out.push_back(P);
    }
}

void TkmReportExport::ForEachPosition(const std::function<void(const TkmCellPos&)>& Visit)
{
    if (!FStreamed) {
        for (const TkmCellPos& P : FPositions)
            Visit(P);
        return;
    }
    // Run by run in block order; Visit may read page records through the same stream, so each
    // run's positions are taken before they are visited.
    kmCellGrid::TKindFilter Kinds(FAllowedClasses);
    TkmCellPosList Positions;
    for (const TRecordRun& Run : FRuns) {
        if (!kmCellGrid::InPageRange(Run.Page, PageStart, PageEnd))
            continue;
        Positions.clear();
        ReadRun(Run, Kinds, Positions);
        for (const TkmCellPos& P : Positions)
            Visit(P);
    }
}

void TkmReportExport::ScanPageObjects()
{
    // The page records give the positions of the visible objects, with the band each lies in;
    // the page range is not applied, every page joins the grid. The allowed classes are matched
    // by record kind, as for the stored block: a band record reads back as a plain printable
    // whose class no allowed class names. The band index stays with each position, so that
    // sorting leaves out page headers, page footers and repeated column headers, as for the
    // stored block, and an exporter that does not sort keeps them.
    TkmReportCellPositions Scanned;
    FReport->GetPageCellPositions(0, TStringArray(), Scanned);
    TkmCellPosList Found = Scanned.Values();
    kmCellGrid::Filter(Found, FAllowedClasses, -1, -1);
    FPositions.reserve(Found.size());
    for (size_t K = 0; K < Found.size(); ++K) {
        const TkmCellPos& P = Found[K];
        TkmCellPos V;
        V.SetLeft(Snap(P.Left(), HorzCellDiff));
        V.SetTop(Snap(P.Top(), VertCellDiff));
        V.SetZOrder(qint32(K));
        V.SetWidth(Snap(P.Width(), HorzCellDiff));
        V.SetHeight(Snap(P.Height(), VertCellDiff));
        V.SetObjectType(P.ObjectType());
        V.SetPageNum(P.PageNum());
        V.SetBandIndex(qint8(P.ObjectType() >= 200 ? -1 : P.BandIndex()));
        V.SetStreamPos(P.StreamPos());
        FPositions.push_back(V);
    }
}

void TkmReportExport::EndExport()
{
    if (auto* Save = qobject_cast<QSaveFile*>(FStream.get())) {
        const bool Ok = Save->commit();
        const QString Reason = Save->errorString();
        FStream.reset();
        if (!Ok)
            throw EFCreateError(CannotWriteFileMessage(FileName, Reason));
    }
    ClearPositions();
}

void TkmReportExport::BeginPage(qint32 PageNum)
{
    const TkmPageLocation Page = FReport->LocatePage(PageNum);
    FCurrentPageSize = qint32(Page.RecordsEnd - Page.Start - 4);
    if (PageNum > PageStart && (PageStart >= 1 || PageNum > 1))
        OpenRow();
}

void TkmReportExport::EndPage()
{
    CloseRow();
}

void TkmReportExport::WriteObject(TKMPrintable*, bool, QRect&, const TkmCellPos&) {}

TStringArray TkmReportExport::GetAllowedClasses()
{
    return {QStringLiteral("TkmBand"), QStringLiteral("TkmLabel"), QStringLiteral("TkmImage"),
            QStringLiteral("TkmShape"), QStringLiteral("TkmCheckbox")};
}

TKMPrintable* TkmReportExport::ReadObjectAt(quint32 StreamPos, qint32& Kind, QRect& R, bool& Visible,
                                            bool BandAsBand)
{
    QIODevice& S = *FReport->PageStream();
    if (!S.seek(StreamPos))
        throw Exception(InvalidReportStructureMsg);
    Kind = TkmRecordReader(S, FReport->PageFileView(&S)).Int32();
    // Texts and bands are the bulk of the records; making an object through the class registry
    // for each of them cost more than reading the record.
    const bool IsText = Kind == 101 || Kind == 201;
    const bool IsBand = BandAsBand && Kind < 100;
    std::unique_ptr<TKMPrintable>& Slot = IsText ? FReadText : IsBand ? FReadBand : FReadOther;
    if (!Slot || (!IsText && !IsBand))
        Slot = FReport->NewPageRecordObject(Kind, BandAsBand);
    const auto Read = [&] {
        Slot->SetObjectState(osReading);
        R = QRect();
        Visible = true;
        Slot->Draw(nullptr, R, Visible);
    };
    Read();
    if (!Visible && (IsText || IsBand)) {
        // A hidden record sets none of the values: its object is a new one, as it always was,
        // not the last record's.
        Slot = FReport->NewPageRecordObject(Kind, BandAsBand);
        if (!S.seek(qint64(StreamPos) + 4))
            throw Exception(InvalidReportStructureMsg);
        Read();
    }
    return Slot.get();
}

void TkmReportExport::ExportPage(qint32 PageNum)
{
    BeginPage(PageNum);
    // This page's positions; sorted, in row-then-column order, equal cells keeping list order.
    TkmCellPosList Entries;
    PagePositions(PageNum, Entries);
    if (SortObjects)
        std::stable_sort(Entries.begin(), Entries.end(), [](const TkmCellPos& A, const TkmCellPos& B) {
            return A.Row() < B.Row() || (A.Row() == B.Row() && A.Col() < B.Col());
        });
    FPreviousTop = -10000;
    for (const TkmCellPos& P : Entries) {
        qint32 Kind = 0;
        QRect R;
        bool Visible = true;
        TKMPrintable* Obj = ReadObjectAt(P.StreamPos(), Kind, R, Visible, true);
        FInBand = Kind < 200;
        const bool IsBand = Kind < 100;
        if (IsBand)
            FBandIndex = Kind;
        WriteObject(Obj, Kind > 200, R, P);
        if (IsBand)
            FPreviousBandIndex = FBandIndex;
        FPreviousTop = R.top();
    }
    EndPage();
    NotifyPageWritten(PageNum);
}

void TkmReportExport::NotifyPageWritten(qint32 PageNum)
{
    if (ReportExportAfterWritePage)
        ReportExportAfterWritePage(this, PageNum - FFirstPage + 1, FLastPage - FFirstPage + 1);
}

void TkmReportExport::SelectEncoding()
{
    const QString E = Encoding.toUpper();
    FAnsiEncoding = false;
    FAsciiEncoding = false;
    if (E == QLatin1String("UTF-8") || E == QLatin1String("UTF8")) {
        FEncodingObj = QStringConverter::Utf8;
        Encoding = QStringLiteral("UTF-8");
    } else if (E == QLatin1String("UTF-16") || E == QLatin1String("UTF16") || E == QLatin1String("UTF-16LE") ||
               E == QLatin1String("UNICODELITTLE")) {
        FEncodingObj = QStringConverter::Utf16LE;
        Encoding = QStringLiteral("UTF-16");
    } else if (E == QLatin1String("UTF-16BE") || E == QLatin1String("UNICODEBIG")) {
        FEncodingObj = QStringConverter::Utf16BE;
    } else if (E == QLatin1String("ASCII")) {
        FEncodingObj = QStringConverter::Latin1;
        FAsciiEncoding = true;
    } else {
        FEncodingObj = QStringConverter::System;
        FAnsiEncoding = true;
    }
}

void TkmReportExport::WritePreamble()
{
    if (!FStream)
        return;
    switch (FEncodingObj) {
    case QStringConverter::Utf8:
        FStream->write("\xEF\xBB\xBF", 3);
        break;
    case QStringConverter::Utf16LE:
        FStream->write("\xFF\xFE", 2);
        break;
    case QStringConverter::Utf16BE:
        FStream->write("\xFE\xFF", 2);
        break;
    default:
        break;
    }
}

void TkmReportExport::WriteStr(QIODevice& Stream, const QString& S)
{
    QStringEncoder Encoder(FEncodingObj);
    if (!FAsciiEncoding) {
        Stream.write(QByteArray(Encoder(S)));
        return;
    }
    // One "?" per character, a pair of surrogates being one character.
    QString Seven;
    Seven.reserve(S.size());
    for (qsizetype K = 0; K < S.size(); ++K) {
        const QChar C = S.at(K);
        if (C.unicode() <= 0x7F) {
            Seven.append(C);
            continue;
        }
        if (C.isHighSurrogate() && K + 1 < S.size() && S.at(K + 1).isLowSurrogate())
            ++K;
        Seven.append(QLatin1Char('?'));
    }
    Stream.write(QByteArray(Encoder(Seven)));
}

void TkmReportExport::WriteLine(QIODevice& Stream, const QString& S)
{
    WriteStr(Stream, S + LineSeparator);
}

void TkmReportExport::ClearCellCoords()
{
    ClearPositions();
}

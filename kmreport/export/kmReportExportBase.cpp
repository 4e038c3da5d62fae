// The walk of a formatted report's pages and objects that every report exporter shares.
#include "kmReportExportBase.h"

#include "KMReport.h"
#include "KMReport_PageStream.h"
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

TkmReportExport::TkmReportExport(TKMReport* AReport) : FReport(AReport) {}

TkmReportExport::~TkmReportExport() = default;

bool TkmReportExport::Execute()
{
    LocatePageAnchors();
    if (PageStart >= 1 || PageEnd >= 1) {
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
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F->errorString()));
        FStream = std::move(F);
    }
    FPagePositions.clear();
    if (FCellCoords)
        FCellCoords->Clear();
    else
        FCellCoords = std::make_unique<TkmReportCellPositions>();
    FCellCoords->SetHorzCellDiff(HorzCellDiff);
    FCellCoords->SetVertCellDiff(VertCellDiff);
    BuildCellGrid();
}

void TkmReportExport::BuildCellGrid()
{
    FAllowedClasses = GetAllowedClasses();
    FCellCoords->SetHorzCellDiff(HorzCellDiff);
    FCellCoords->SetVertCellDiff(VertCellDiff);
    FCellCoords->SetSeparatePages(SeparatePages);
    const TkmPageStreamIndex& Index = FReport->PageIndex();
    if (CompareVersions(FReportEngineVersion, CellPositionsEngineVersion) < 0 || !Index.HasCellPositions()) {
        ScanPageObjects();
    } else {
        const QString Version = FReport->EngineVersion();
        FCellCoords->SetReportEngineVersion(Version.isEmpty() ? ReportEngineVersion : Version);
        QIODevice& S = *FReport->PageStream();
        S.seek(Index.CellPositionsEnd());
        FCellCoords->LoadFromStream(S);
        FCellCoords->Filter(FAllowedClasses, PageStart, PageEnd);
    }
    if (SortObjects)
        FCellCoords->Sort();
    FColumnPositions.clear();
    FRowPositions.clear();
    if (CalculateColumnAndRowPositions)
        FCellCoords->CalculateColumnAndRowPositions(SuppressBlankRows, SuppressBlankCols, CollapseBlankCols,
                                                    CollapseBlankRows, AdjustCellBounds, FColumnPositions,
                                                    FRowPositions);
    FColCount = qint32(FColumnPositions.size());
    FRowCount = qint32(FRowPositions.size());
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
    Scanned.Filter(FAllowedClasses, -1, -1);
    for (int K = 0; K < Scanned.Count(); ++K) {
        const TkmReportCellPosition* P = Scanned.Items(K);
        const qint32 Band = P->ObjectType() >= 200 ? -1 : P->BandIndex();
        const qint32 Left = Snap(P->Left(), HorzCellDiff), Top = Snap(P->Top(), VertCellDiff);
        const qint32 Width = Snap(P->Width(), HorzCellDiff), Height = Snap(P->Height(), VertCellDiff);
        FCellCoords->Add(Left, Top, K, Width, Height, P->ObjectType(), P->PageNum(), qint8(Band), P->StreamPos());
    }
}

void TkmReportExport::EndExport()
{
    if (auto* Save = qobject_cast<QSaveFile*>(FStream.get())) {
        const bool Ok = Save->commit();
        const QString Reason = Save->errorString();
        FStream.reset();
        if (!Ok)
            throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, Reason));
    }
    FPagePositions.clear();
    FCellCoords.reset();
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

void TkmReportExport::WriteObject(TKMPrintable*, bool, QRect&, const TkmReportCellPosition&) {}

TStringArray TkmReportExport::GetAllowedClasses()
{
    return {QStringLiteral("TkmBand"), QStringLiteral("TkmLabel"), QStringLiteral("TkmImage"),
            QStringLiteral("TkmShape"), QStringLiteral("TkmCheckbox")};
}

std::unique_ptr<TKMPrintable> TkmReportExport::ReadObjectAt(quint32 StreamPos, qint32& Kind, QRect& R,
                                                            bool& Visible, bool BandAsBand)
{
    QIODevice& S = *FReport->PageStream();
    if (!S.seek(StreamPos))
        throw Exception(InvalidReportStructureMsg);
    Kind = ReadStreamInt32(S);
    std::unique_ptr<TKMPrintable> Obj = FReport->NewPageRecordObject(Kind, BandAsBand);
    Obj->SetObjectState(osReading);
    R = QRect();
    Visible = true;
    Obj->Draw(nullptr, R, Visible);
    return Obj;
}

void TkmReportExport::ExportPage(qint32 PageNum)
{
    BeginPage(PageNum);
    // This page's positions; sorted, in row-then-column order, equal cells keeping list order.
    if (FPagePositions.isEmpty() && FCellCoords->Count() > 0) {
        for (int K = 0; K < FCellCoords->Count(); ++K) {
            const TkmReportCellPosition* P = FCellCoords->Items(K);
            FPagePositions[P->PageNum()].append(P);
        }
    }
    QList<const TkmReportCellPosition*> Entries = FPagePositions.value(PageNum);
    if (SortObjects)
        std::stable_sort(Entries.begin(), Entries.end(),
                         [](const TkmReportCellPosition* A, const TkmReportCellPosition* B) {
                             return A->Row() < B->Row() || (A->Row() == B->Row() && A->Col() < B->Col());
                         });
    FPreviousTop = -10000;
    for (const TkmReportCellPosition* P : Entries) {
        qint32 Kind = 0;
        QRect R;
        bool Visible = true;
        std::unique_ptr<TKMPrintable> Obj = ReadObjectAt(P->StreamPos(), Kind, R, Visible, true);
        FInBand = Kind < 200;
        const bool IsBand = Kind < 100;
        if (IsBand)
            FBandIndex = Kind;
        WriteObject(Obj.get(), Kind > 200, R, *P);
        if (IsBand)
            FPreviousBandIndex = FBandIndex;
        FPreviousTop = R.top();
    }
    EndPage();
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
    FPagePositions.clear();
    if (FCellCoords)
        FCellCoords->Clear();
}

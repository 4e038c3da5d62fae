// The frame of one preview run: LoadPreview makes the report ready to be formatted (data
// source, record count, pixel positions, variables, page file) and UnloadPreview releases what
// the preview took and puts the data set back as it was.
#include "KMReport.h"

#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmFileUtils.h"
#include "kmRtlFloat.h"
#include "kmUtils_DDL.h"

#include <QFile>

namespace {

qint32 ToPixels(float MM, float Scale)
{
    return qint32(Round(double(MM) * double(Scale)));
}

} // namespace

void TKMReport::LoadPreview(float ScreenPixInMMx, float ScreenPixInMMy, const QString& PageFile,
                            const QStringList* VarInitValues)
{
    DropPageView();
    if (FStatic) {
        FStream.reset();
        FStreamIsExternal = false;
        if (FExternalStream) {
            FStreamIsExternal = true;
        } else {
            auto File = std::make_unique<QFile>(FTemplateFileName);
            if (!File->open(QIODevice::ReadOnly))
                throw Exception(CannotOpenFileMessage(FTemplateFileName, File->errorString()));
            FStream = OwningPageView(std::move(File));
        }
    } else {
        TkmReportDataOptions* DO = FDataOptions.get();
        const TkmReportDataSourceType Kind = DO->DataSourceType();
        FPreviewSavedSQL.reset();
        if (Kind == rdstFileSystem || Kind == rdstTextFile || Kind == rdstList) {
            // Any data set object of the options belongs to a database source.
            DO->SetDataset(nullptr);
            DO->ActivateDataset();
            FRecordCount = Kind == rdstFileSystem ? qint32(DO->FileFolderList().size())
                                                  : qint32(DO->DataList() ? DO->DataList()->size() : 0);
        } else {
            TDataSet* DS = DO->Dataset();
            const bool WasOpen = DS && DS->Active();
            // The SQL text before a sort order is put into it, so that the end of the preview
            // gives the query back exactly as it was.
            if (DS && qobject_cast<TKMQuery*>(DS))
                FPreviewSavedSQL = GetDatasetCommandText(DS);
            DO->ApplySortOrder();
            DO->ApplyFilter();
            DS = DO->Dataset();
            if (DS && WasOpen && !DS->Active())
                DS->Open();
            // Counted when first asked for (RecordCount): a run that reads the rows forward
            // only does not keep them all for a count nobody reads.
            FRecordCount = (DO->DatabaseSQLBased() || !DS) ? 1 : -1;
        }

        const float SX = ScreenPixInMMx, SY = ScreenPixInMMy;
        TkmReportPageOptions* PO = FPageOptions.get();
        PO->SetMarginPixels(ToPixels(PO->LeftMarginMM(), SX), ToPixels(PO->RightMarginMM(), SX),
                            ToPixels(PO->TopMarginMM(), SY), ToPixels(PO->BottomMarginMM(), SY));

        auto ToPix = [SX, SY](TKMPrintable* P) {
            P->FLeftPix = ToPixels(P->FLeftMM, SX);
            P->FWidthPix = ToPixels(P->FWidthMM, SX);
            P->FTopPix = ToPixels(P->FTopMM, SY);
            P->FHeightPix = ToPixels(P->FHeightMM, SY);
        };
        for (const auto& Band : FBands) {
            TKMPrintable* B = Band.get();
            B->FHeightPix = ToPixels(B->FHeightMM, SY);
            for (int K = 0; K < Band->ComponentCount(); ++K)
                if (auto* P = qobject_cast<TKMPrintable*>(Band->Components(K)))
                    ToPix(P);
        }
        for (int K = 0; K < ComponentCount(); ++K)
            if (auto* P = qobject_cast<TKMPrintable*>(Components(K)))
                ToPix(P);

        FReportOptions->FreeVariableValues();
        if (!FReportOptions->Variables().isEmpty()) {
            FReportOptions->StartVariableValues();
            if (VarInitValues) {
                for (const QString& Line : *VarInitValues) {
                    const qsizetype Eq = Line.indexOf(QLatin1Char('='));
                    if (Eq >= 0)
                        FReportOptions->SetVariableValue(Line.left(Eq), Line.mid(Eq + 1));
                    else
                        FReportOptions->SetVariableValue(Line.trimmed().toUpper(), QString());
                }
            }
        }

        FFormatState.CurrentPage = 1;
        if (PageFile.isEmpty()) {
            CreatePageFile();
        } else {
            // A page file named by the caller is made anew; an existing file is not taken over.
            auto File = std::make_unique<QFile>(PageFile);
            if (!File->open(QIODevice::ReadWrite | QIODevice::NewOnly))
                throw Exception(CannotCreateFileMessage(PageFile, File->errorString()));
            File->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            SetStream(std::move(File));
            FNamedPageFile = PageFile;
        }
    }
    FFormatState.FinalPass = false;
    FDoublePass = false;
    ClearDoublePass();
    FInPreview = true;
}

void TKMReport::UnloadPreview()
{
    FVisible = false;
    ClearDoublePass();
    FReportOptions->FreeVariableValues();

    if (FStreamIsExternal) {
        FStreamIsExternal = false;
        if (FDestroyExternalStream)
            DropExternalStream();
        else
            FExternalStream = nullptr;
    } else {
        FreePageFile();
        FStream.reset();
    }

    TkmReportDataOptions* DO = FDataOptions.get();
    if (TDataSet* DS = DO->Dataset()) {
        if (!DO->Filter().isEmpty() && FRemoveFilterOnUnload) {
            DS->SetFiltered(false);
            DS->SetFilter(QString());
        }
        if (!DO->SortOrder().isEmpty()) {
            if (DS->DbEngine() == dbtADO) {
                DS->SetIndexFieldNames(QString());
            } else if (auto* Query = qobject_cast<TKMQuery*>(DS)) {
                // The query's own text comes back as it was, with its own ORDER BY and LIMIT.
                if (FPreviewSavedSQL)
                    SetQuerySQL(*FPreviewSavedSQL, Query);
            } else if (qobject_cast<TKMTable*>(DS)) {
                const TDbEngine Engine = GetDatasetDbEngine(DS);
                if (Engine == dbtFireDAC || Engine == dbtIB)
                    DS->SetIndexFieldNames(QString());
            }
        }
    }
    FPreviewSavedSQL.reset();

    if (!FNamedPageFile.isEmpty() && QFile::exists(FNamedPageFile))
        QFile::remove(FNamedPageFile);
    FNamedPageFile.clear();
    FInPreview = false;
}

// The report and repository wizard from the main window: the services the wizard takes from it
// (the table list of a database, the SQL editor's files, font, popup menu and completion, the
// status text) and the two commands that run it.
#include "AddWizard.h"
#include "ExprFrm.h"
#include "KMReport_Params.h"
#include "Unit1.h"
#include "kmCombobox.h"
#include "kmDBConnection.h"
#include "kmMenu.h"
#include "KMReport.h"
#include "kmReportRepository.h"
#include "kmStringGrid.h"
#include "kmPropertyValues.h"
#include "kmSQLSynEdit.h"

#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Ctrl+Space in the wizard's editor asks for the completion list as in the main editor.
class TWizardMemoKeys : public QObject {
public:
    TWizardMemoKeys(TForm1* Form, TSQLEdit* Memo) : QObject(Memo), FForm(Form), FMemo(Memo) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == FMemo && Event->type() == QEvent::KeyPress) {
            auto* K = static_cast<QKeyEvent*>(Event);
            if ((K->modifiers() & Qt::ControlModifier) && K->key() == Qt::Key_Space) {
                FForm->SynCompletionProposalExecute(FMemo);
                return true;
            }
        }
        return false;
    }

private:
    TForm1* FForm;
    TSQLEdit* FMemo;
};

} // namespace

void TForm1::WizardTableList(const QString& DBName, QStringList& Tables, QString& ErrorMsg)
{
    GetTableListByDBIndex(DBConnectionInfoList ? DBConnectionInfoList->IndexOfName(DBName) : -1, Tables, ErrorMsg);
}

void TForm1::LoadEditorFile(TSQLEdit* Memo, const QString& FileName)
{
    LoadMemoText(Memo, FileName, QString());
}

QString TForm1::AskSQLFileToOpen()
{
    return OpenTextFile(true);
}

void TForm1::SaveEditorText(TSQLEdit* Memo)
{
    SaveTextFile(Memo, true);
}

void TForm1::AttachWizardEditor(TSQLEdit* Memo, TKMCombobox* Combo)
{
    if (!Memo) {
        WizardSQLEditor = nullptr;
        WizardDSCombo = nullptr;
        return;
    }
    QPointer<TSQLEdit> M(Memo);
    QPointer<TKMCombobox> C(Combo);
    WizardSQLEditor = [M] { return M.data(); };
    WizardDSCombo = [C] { return C.data(); };
    if (DSMemo) {
        Memo->setFont(DSMemo->font());
        Memo->setMarginsFont(DSMemo->font());
        Memo->setColor(DSMemo->color());
        Memo->setPaper(DSMemo->paper());
    }
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo, &QWidget::customContextMenuRequested, this, [this, Memo](const QPoint& P) {
        Guarded([this] { MemoPopupPopup(); });
        MemoPopup->Popup(Memo->mapToGlobal(P).x(), Memo->mapToGlobal(P).y());
    });
    Memo->installEventFilter(new TWizardMemoKeys(this, Memo));
}

void TForm1::ShowStatusText(const QString& Text)
{
    // An empty text ends a busy text: the line is cleared and the other panels show the state.
    SetStatusText(Text);
    if (Text.isEmpty())
        UpdateStatusTexts();
}

void TForm1::AddBtnClick()
{
    HidePopupPanel();
    if (!EditingAllowed()) {
        ShowEditingDisabledMessage();
        return;
    }
    ClosePreview();
    // The report in hand is saved, dropped or kept before the wizard makes another one: the new
    // report is loaded over it afterwards. Cancel keeps everything as it is.
    if (!CheckReportToSave(true))
        return;
    if (MainReport && MainReport->Modified()) {
        // Dropped: the editors show the report as it is stored again.
        MainReport->SetModified(false);
        if (SelectedRepository() && !ReportDescrs.isEmpty()) {
            ReloadingReport = true;
            const auto Clear = qScopeGuard([this] { ReloadingReport = false; });
            UpdateReportData(Grid->Row(), DesignTabs->currentIndex(), false);
        }
    }
    QString FileName, KeyValues;
    qint32 Reserved = 0;
    const bool Ok = ShowNewReportWizard(this, FileName, Reserved, KeyValues);
    MarkCompletionTableCacheStale();
    if (!Ok)
        return;
    if (!FileName.isEmpty()) {
        CloseDS();
        OpenFolderOfNamedReport(FileName);
        if (!SearchFile(QFileInfo(FileName).fileName())) {
            ReadSelectedReportIfNone();
            return;
        }
        // The new report opens in the designer from its report text tab.
        {
            const QSignalBlocker Block(DesignTabs);
            DesignTabs->setCurrentIndex(2);
        }
        FDesignTabIndex = 2;
        ShowDesignTab(2);
        UpdateReportData(Grid->Row(), 2, false);
        Pages->setCurrentIndex(0);
        DesignTabs->setCurrentIndex(3);
        return;
    }
    RefreshBtnClick();
    SelectRowByKeyValues(KeyValues);
}

void TForm1::SelectRowByKeyValues(const QString& KeyValues)
{
    TkmReportRepository* Repository = SelectedRepository();
    if (!Repository || Repository->IsFolder() || KeyValues.isEmpty())
        return;
    // "name=value" pairs: each key column takes the value of its field, else the value in its
    // place.
    const QStringList Pairs = KeyTextToValues(KeyValues);
    QStringList KeyNames;
    Repository->GetKeyFieldNamesList(KeyNames);
    QStringList Wanted;
    for (qsizetype I = 0; I < KeyNames.size(); ++I) {
        QString Value;
        bool Named = false;
        for (const QString& P : Pairs) {
            const qsizetype Eq = P.indexOf(QLatin1Char('='));
            if (Eq > 0 && P.left(Eq).trimmed().compare(KeyNames[I].trimmed(), Qt::CaseInsensitive) == 0) {
                Value = P.mid(Eq + 1);
                Named = true;
                break;
            }
        }
        if (!Named && I < Pairs.size())
            Value = Pairs[I].mid(Pairs[I].indexOf(QLatin1Char('=')) + 1);
        Wanted << Value;
    }
    if (Wanted.isEmpty())
        return;
    qint32 Found = -1;
    for (qint32 Row = 1; Row <= ReportDescrs.size(); ++Row) {
        bool Same = true;
        for (qsizetype I = 0; I < Wanted.size() && Same; ++I)
            Same = Grid->Cells(qint32(I) + 1, Row) == Wanted[I];
        if (Same)
            Found = Row;
    }
    if (Found < 0 || Found == Grid->Row())
        return;
    SelectRowQuietly(Found);
    UpdateReportData(Found, DesignTabs->currentIndex(), false);
}

void TForm1::DirBtnClick()
{
    ClosePreview();
    QString Name, Dir, DBName, DatasetText, ReportField, KeyFields;
    TDbEngine Engine = dbtFileSystem;
    TkmParamList* Params = nullptr;
    qint32 DatasetType = 0;
    if (!ShowNewRepositoryWizard(this, Name, Engine, Dir, DBName, Params, DatasetType, DatasetText, ReportField,
                                 KeyFields))
        return;
    const std::unique_ptr<TkmParamList> OwnedParams(Params);
    if (Engine == dbtFileSystem) {
        SetDirectory(Dir, Name);
        return;
    }
    TkmReportRepository* R =
        ReportRepositoryList->Add(Name, DBName, TkmDatasetType(DatasetType), DatasetText, ReportField);
    R->SetKeyFieldNames(KeyFields);
    if (OwnedParams)
        R->QueryParamList()->Assign(OwnedParams.get());
    SelectRepository(ReportRepositoryList->IndexOfName(Name));
}

void TForm1::PropertyValueList(qint32 Code, QStringList& List)
{
    GetPropertyValueList(Code, List, 0, rdstDB);
}

bool TForm1::EditWizardExpression(QString& Expr, bool ForFields, TkmReportDataSourceType DataSourceType, TDataSet* DS,
                                  QWidget* Owner)
{
    return EditExpression(Expr, ForFields ? etyReportCreateFields : etyReport, QString(), false, DataSourceType, DS,
                          false, Owner);
}

// Loading the report of a grid row into the main report and showing it on the design sheet:
// description, data set, report text, the designer tab, the prepared-report information; the
// edited report text taken back into the report.
#include "Unit1.h"

#include "Login.h"

#include "Rep.h"

#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "KMCtrl_Combos.h"
#include "KMCtrl_Edit.h"
#include "KMStrUtils.h"
#include "Prompt.h"
#include "TControlAlign.h"
#include "kmDBConnection.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmMiscUtils.h"
#include "kmReportRepository.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"
#include "KMButton.h"
#include "repview.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The oldest engine version whose reports this engine may not read completely.
const QString NewestKnownEngine = QStringLiteral("4.0.2.0");

// The stored connection of two reports names the same database the same way: every attribute,
// names, passwords, driver ids, read-only and application attributes included.
bool SameConnection(const TConnectionAttrs* A, const TConnectionAttrs* B)
{
    TConnectionAttrDiffs Diffs;
    A->GetDifferences(B, true, true, true, true, true, Diffs);
    if (!Diffs.isEmpty())
        return false;
    B->GetDifferences(A, true, true, true, true, true, Diffs);
    return Diffs.isEmpty();
}

} // namespace

TkmReportRepository* TForm1::SelectedRepository() const
{
    if (!ReportRepositoryList || ReportRepositoryList->ItemIndex() < 0)
        return nullptr;
    return ReportRepositoryList->GetItem(ReportRepositoryList->ItemIndex());
}

TkmReportRepository* TForm1::LoadedRepository() const
{
    if (!FHasLoadedDescr || !ReportRepositoryList)
        return nullptr;
    const int Index = ReportRepositoryList->IndexOfName(FLoadedRepositoryName);
    return Index < 0 ? nullptr : ReportRepositoryList->GetItem(Index);
}

qint32 TForm1::LoadedRow() const
{
    if (!FHasLoadedDescr || SelectedRepository() != LoadedRepository())
        return -1;
    for (qint32 Row = 1; Row <= ReportDescrs.size(); ++Row) {
        const TkmReportDescr& D = ReportDescrs[Row - 1];
        if (D.FileName == FLoadedDescr.FileName && D.KeyFieldValues == FLoadedDescr.KeyFieldValues)
            return Row;
    }
    return -1;
}

bool TForm1::RowDescr(qint32 ARow, TkmReportDescr& D) const
{
    if (ARow < 1 || ARow > ReportDescrs.size())
        return false;
    D = ReportDescrs[ARow - 1];
    return true;
}

void TForm1::CreateStaticInfoPanel()
{
    if (StaticInfoPanel)
        return;
    StaticInfoPanel = new QWidget(DesignSheet);
    StaticInfoPanel->setObjectName(QStringLiteral("StaticInfoPanel"));
    auto* L = new QGridLayout(StaticInfoPanel);
    L->setContentsMargins(16, 16, 16, 8);
    auto Make = [this](const char* Name) {
        auto* Label = new QLabel(StaticInfoPanel);
        Label->setObjectName(QString::fromLatin1(Name));
        Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return Label;
    };
    Label14 = Make("Label14");
    Label15 = Make("Label15");
    Label16 = Make("Label16");
    Label6 = Make("Label6");
    Label7 = Make("Label7");
    Label17 = Make("Label17");
    Label18 = Make("Label18");
    Label19 = Make("Label19");
    Label20 = Make("Label20");
    Label21 = Make("Label21");
    Label22 = Make("Label22");
    Label23 = Make("Label23");
    QFont Bold = Label14->font();
    Bold.setBold(true);
    Label14->setFont(Bold);
    Label16->setWordWrap(true);
    L->addWidget(Label14, 0, 0, 1, 2);
    const std::pair<QLabel*, QLabel*> Rows[] = {
        {Label15, Label16}, {Label6, Label7}, {Label17, Label18}, {Label19, Label20}, {Label21, Label22}};
    int Row = 1;
    for (const auto& [Caption, Value] : Rows) {
        L->addWidget(Caption, Row, 0, Qt::AlignTop);
        L->addWidget(Value, Row, 1, Qt::AlignTop);
        ++Row;
    }
    L->addWidget(Label23, Row, 0, 1, 2);
    L->setColumnStretch(1, 1);
    StaticInfoPanel->resize(StaticInfoPanel->width(), StaticInfoPanel->sizeHint().height());
    SetControlAlign(StaticInfoPanel, alTop);
    StaticInfoPanel->hide();
}

void TForm1::UpdateReportData(qint32 ARow, qint32 TabIndex, bool PageChange)
{
    // The data set tab's own controls follow the query or table choice of the report; PageChange
    // tells a tab change from a newly loaded report for them.
    Q_UNUSED(PageChange);
    TkmReportRepository* Repository = SelectedRepository();
    if (!Repository || !MainReport)
        return;
    CreateStaticInfoPanel();
    TConnectionAttrs OldConnection;
    OldConnection.Assign(MainReport->DataOptions()->ConnectionAttrs());
    Pages->setEnabled(true);
    TkmReportDescr D;
    if (!RowDescr(ARow, D))
        return;
    const bool IsStatic = D.IsStatic;
    if (Pages->currentIndex() == 1) {
        ClosePreview();
        {
            const QSignalBlocker Block(Pages);
            Pages->setCurrentIndex(0);
        }
        PagesChange();
    }
    if (ReloadingReport && MainReport->Modified()) {
        const qint32 Answer = ShowPrompt(GetLangStrDef(132, QStringLiteral("The report has unsaved changes. Reload it and lose them?")),
                                         MB_YESNO, MB_ICONWARNING);
        if (Answer != IDYES) {
            ReloadingReport = false;
            return;
        }
    }
    auto ShowLoadError = [this, Report = MainReport](const std::exception& E) {
        FReportLoadFailed = true;
        const QString Message = QString::fromUtf8(E.what());
        FReportLoadError = Message;
        ShowPrompt(Message, MB_OK, MB_ICONERROR);
        if (Message.contains(QLatin1String("KMR-00004")))
            Report->SetModified(false);
    };
    // A report named by its file has just been read (and a fault of it told): it is shown as
    // it was read.
    const bool JustRead = FReportJustRead;
    if (IsStatic) {
        if (!JustRead) {
            MainReport->Clear();
            FReportLoadFailed = false;
            try {
                Repository->LoadReport(D, MainReport);
            } catch (const std::exception& E) {
                ShowLoadError(E);
            }
            // A prepared report holds nothing to save, also when it could not be read.
            MainReport->SetModified(false);
        }
        // The captions in the language in use.
        Label14->setText(GetLangStr(40079) + QLatin1Char(':'));
        Label15->setText(GetLangStr(40001) + QLatin1Char(':'));
        Label6->setText(GetLangStr(40021) + QLatin1Char(':'));
        Label17->setText(GetLangStr(40010) + QLatin1Char(':'));
        Label19->setText(GetLangStr(40015) + QLatin1Char(':'));
        Label21->setText(GetLangStr(40003) + QLatin1Char(':'));
        Label23->setText(GetLangStr(61));
        TkmReportReportOptions* RO = MainReport->ReportOptions();
        Label16->setText(QString(RO->Description()).replace(QLatin1String("\r\n"), QLatin1String(" ")));
        Label7->setText(RO->ReportVersion());
        Label18->setText(RO->Author());
        Label20->setText(RO->ChangedBy());
        Label22->setText(RO->EngineVersion());
        const bool Newer = CompareVersions(RO->EngineVersion(), NewestKnownEngine) > 0;
        QPalette P = Label22->palette();
        P.setColor(QPalette::WindowText, Newer ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        Label22->setPalette(P);
        Label23->setVisible(Newer);
        FLoadedKey = D.KeyFieldValues;
    } else {
        // A table row is told apart by its key: two rows may share a description.
        const bool Reload = D.FileName != MainReport->TemplateFileName() ||
                            (D.FileName.isEmpty() &&
                             (D.KeyFieldValues != FLoadedKey ||
                              D.Description != MainReport->ReportOptions()->Description().trimmed())) ||
                            ReloadingReport;
        if (Reload && !JustRead) {
            CloseDS();
            MainReport->BeginUpdate();
            MainReport->Clear();
            MainReport->SetModified(false);
            FReportLoadFailed = false;
            try {
                Repository->LoadReport(D, MainReport);
                MainReport->SetModified(false);
            } catch (const std::exception& E) {
                ShowLoadError(E);
            }
            MainReport->EndUpdate();
            FLoadedKey = D.KeyFieldValues;
        }
    }
    ReloadingReport = false;
    // The report's commands follow the report now loaded (or kept).
    ReportChange();
    FSelectedReportFile = D.FileName;
    FLoadedDescr = D;
    FHasLoadedDescr = true;
    FLoadedRepositoryName = Repository->Name();
    FDescriptionText = MainReport->ReportOptions()->Description();
    Label3->setText(EditingNoteText(IsStatic));
    const bool Design = !IsStatic && EditingAllowed();
    DesignPages->setVisible(Design);
    Label3->setVisible(!Design);
    StaticInfoPanel->setVisible(IsStatic);
    NEditDBNovix->setEnabled(!IsStatic && !MainReport->Modified());
    for (QAction* A : {static_cast<QAction*>(NDelete), static_cast<QAction*>(NPreview),
                       static_cast<QAction*>(NEmail), static_cast<QAction*>(NSaveAs)})
        A->setEnabled(true);
    DelBtn->setEnabled(true);
    if (!MainReport->LastLoadingErrros().isEmpty() && !(JustRead && FReportLoadFailed)) {
        FReportLoadFailed = true;
        ShowPrompt(MainReport->LastLoadingErrros().join(QLatin1Char('\n')), MB_OK, MB_ICONERROR);
    }
    RealignControls(DesignSheet);
    if (IsStatic)
        return;

    if (!SameConnection(&OldConnection, MainReport->DataOptions()->ConnectionAttrs())) {
        CloseDS();
        DBChanged();
    }
    ShowReportConnection();
    ApplyDatasetHighlighter();

    if (TabIndex == 1) {
        DSPanel->show();
        CommentBtn->setEnabled(true);
        const bool Xml = MainReport->DataOptions()->DatasetType() == rdstXmlDescription;
        RBtnXml->setEnabled(Xml);
        RBtnQuery->setEnabled(!Xml);
        RBtnTable->setEnabled(!Xml);
        if (Xml)
            RBtnXml->setChecked(true);
        else if (MainReport->DataOptions()->DatasetType() == rdstTable)
            RBtnTable->setChecked(true);
        else
            RBtnQuery->setChecked(true);
        // The tab's layout follows the kind: a table's name box or the query's parameters.
        RBtnQueryClick(nullptr);
        // The database tool opens the report's database; a folder of files has none.
        const TConnectionAttrs* A = MainReport->DataOptions()->ConnectionAttrs();
        const bool Files = Xml || !A || A->DBInterface() == dbtFileSystem;
        OpenDSDBNBtn->setEnabled(!Files);
        // The query's parameters follow the report shown, not a database chosen before it.
        ParamEdit->setEnabled(!Files);
        ParamEditBtn->setEnabled(!Files);
    } else {
        DSPanel->hide();
        CommentBtn->setEnabled(false);
    }

    if (TabIndex == 3) {
        OpenDesigner();
        return;
    } else {
        DesignToolPanel->show();
        DescrMemo->setVisible(TabIndex == 0);
        DSMemo->setVisible(TabIndex == 1);
        ReportMemo->setVisible(TabIndex == 2);
        // The bar and the editor shown may be new: the tab is laid out with them.
        RealignControls(TabText);
        if (TabIndex == 0) {
            DescrMemo->SetText(FDescriptionText);
        } else if (!EditingAllowed()) {
            ShowEditingDisabledMessage();
        } else if (TabIndex == 1) {
            if (RBtnTable->isChecked())
                ShowTableName(MainReport->DataOptions()->DatasetText());
            else
                DSMemo->SetText(MainReport->DataOptions()->DatasetText());
        } else if (TabIndex == 2) {
            QString Text = MainReport->AsText();
            const QString Engine = MainReport->ReportOptions()->EngineVersion();
            if (Engine.startsWith(QLatin1String("1.")))
                Text = QStringLiteral("ReportVersion = ") + ShortenOldEngineVersion(Engine) + QStringLiteral("\r\n") + Text;
            ReportMemo->SetText(Text);
        }
    }
    for (TSQLEdit* E : {DescrMemo, DSMemo, ReportMemo})
        E->setModified(false);
    RealignControls(DesignPages);
    UpdateStatus();
}

bool TForm1::LoadReportFromTemplateText(const QString& TextIn, qint32& ErrCol, qint32& ErrLine)
{
    Q_UNUSED(ErrCol);
    // The text is read from memory: every character of it survives, and no file of a shared
    // folder is involved.
    QString Text = TextIn;
    if (Text.trimmed().toLower().startsWith(QLatin1String("reportversion")))
        Text = QStringLiteral("[Report Template]\r\n") + Text;
    TKMReport Scratch(nullptr);
    Scratch.SetModified(false);
    // The version check of the main report applies to the text too (the editors stay as they are).
    Scratch.OnBeforeLoad = MainReport->OnBeforeLoad;
    QStringList Errors;
    TemplateTextLoading = true;
    try {
        Scratch.SetAsText(Text);
        Errors = Scratch.LastLoadingErrros();
    } catch (const std::exception& E) {
        Errors << QString::fromUtf8(E.what());
    }
    TemplateTextLoading = false;
    if (Errors.isEmpty()) {
        MainReport->ReportOptions()->Assign(Scratch.ReportOptions());
        MainReport->DataOptions()->Assign(Scratch.DataOptions());
        MainReport->PageOptions()->Assign(Scratch.PageOptions());
        MainReport->SetModified(true);
        return true;
    }
    ErrLine = -1;
    QString Message;
    for (const QString& Line : std::as_const(Errors)) {
        Message += Line + QStringLiteral("\r\n");
        if (Line.contains(QLatin1String("Report version ")))
            ErrLine = 1;
        const qsizetype At = Line.indexOf(QLatin1String(" on line "));
        if (At > 0 && ErrLine == -1) {
            bool Ok = false;
            QString Rest = Line.mid(At + 9).trimmed();
            // "12." or "12: ..." end the number.
            qsizetype N = 0;
            while (N < Rest.size() && Rest[N].isDigit())
                ++N;
            const qint32 V = Rest.left(N).toInt(&Ok);
            if (Ok)
                ErrLine = V;
        }
    }
    ShowPrompt(GetLangStrDef(36, QStringLiteral("The report text has errors:")) + QStringLiteral("\n\n") +
                   TruncateWithEllipsis(Message, 200),
               MB_OK, MB_ICONERROR);
    return false;
}

QString TForm1::GetRepFileName(qint32 ARow) const
{
    TkmReportRepository* Repository = SelectedRepository();
    TkmReportDescr D;
    if (!Repository || !Repository->IsFolder() || !RowDescr(ARow, D))
        return QString();
    const QFileInfo F(D.FileName);
    QString Name = F.fileName();
    const QString Ext = F.suffix().toLower();
    if (!Settings.ShowExtension || (Ext != QLatin1String("dtt") && Ext != QLatin1String("stt")))
        Name = F.completeBaseName() + (D.IsStatic ? QStringLiteral(".stt") : QStringLiteral(".dtt"));
    return Name;
}

QString TForm1::GetFullRepFileName(qint32 ARow) const
{
    const QString Name = GetRepFileName(ARow);
    TkmReportRepository* Repository = SelectedRepository();
    if (Name.isEmpty() || !Repository || !Repository->IsFolder())
        return Name;
    QString Dir = Repository->DirectoryName();
    if (!Dir.endsWith(QLatin1Char('/')))
        Dir += QLatin1Char('/');
    return Dir + Name;
}

void TForm1::GridRowSelected(qint32 ARow)
{
    TkmReportDescr D;
    if (!RowDescr(ARow, D))
        return;
    // The report that is loaded stays when the user keeps it.
    const bool Other = D.FileName != MainReport->TemplateFileName() || D.KeyFieldValues != FLoadedKey;
    if (Other && !CheckReportToSave(false))
        return;
    UpdateReportData(ARow, DesignTabs->currentIndex(), false);
}

void TForm1::OpenDesigner()
{
    DesignToolPanel->hide();
    for (TSQLEdit* E : {DescrMemo, DSMemo, ReportMemo})
        E->hide();
    // Afterwards, also when an error passes: back to the report text (or the description when
    // editing is not allowed), and the preview in front when the designer asked for it.
    struct TAfter {
        TForm1* F;
        ~TAfter()
        {
            try {
                F->DesignerClosed();
            } catch (...) {
            }
        }
    } After{this};
    if (!EditingAllowed()) {
        ShowEditingDisabledMessage();
        return;
    }
    // While the designer shows, the find dialog's Find Next searches its report.
    DesignerShowing = [] { return RepFrm && RepFrm->isVisible(); };
    DesignerFindNext = [](const QString& Text, const TFindOptions& O) {
        if (RepFrm)
            RepFrm->FindText(Text, O.Down, O.MatchCase, O.WholeWord);
    };
    struct TUnhook {
        TForm1* F;
        ~TUnhook()
        {
            F->DesignerShowing = nullptr;
            F->DesignerFindNext = nullptr;
        }
    } Unhook{this};
    qint32 Result = 0;
    // A login asked while the designer shows stays in front of it.
    if (!RepFrm) {
        std::unique_ptr<TRepFrm> Frm(new TRepFrm());
        RepFrm = Frm.get();
        LoginDesignerWindow = Frm.get();
        struct TClear {
            ~TClear() { RepFrm = nullptr; }
        } Clear;
        Result = Frm->ShowModal();
    } else if (RepFrm->isVisible()) {
        RepFrm->raise();
        RepFrm->activateWindow();
        return;
    } else {
        LoginDesignerWindow = RepFrm.data();
        Result = RepFrm->ShowModal();
    }
    if (Result == 1)
        NPreviewClick();
}

void TForm1::ShowLoadedTemplate(const QString& FileName)
{
    // The report is loaded already: the grid only moves to its row.
    ShowFolderKeepingReport(QFileInfo(FileName).path());
    for (qint32 Row = 1; Row <= ReportDescrs.size(); ++Row)
        if (QFileInfo(ReportDescrs[Row - 1].FileName) == QFileInfo(FileName)) {
            FQuietRowChange = true;
            Grid->SetRow(Row);
            FQuietRowChange = false;
            FSelectedReportFile = QFileInfo(FileName).absoluteFilePath();
            break;
        }
}

void TForm1::DesignerClosed()
{
    {
        const QSignalBlocker Block(DesignTabs);
        FDesignTabIndex = EditingAllowed() ? 2 : 0;
        DesignTabs->setCurrentIndex(FDesignTabIndex);
    }
    ShowDesignTab(FDesignTabIndex);
    if (Settings.IntegratedPreview && PreviewFrm && Pages->currentIndex() == 1) {
        PreviewFrm->setFocus();
        return;
    }
    UpdateReportData(Grid->Row(), FDesignTabIndex, false);
}

bool TForm1::DesignTabChange(qint32 OldIndex, qint32 NewIndex)
{
    if (OldIndex == 2 && ReportMemo->isModified() && EditingAllowed()) {
        qint32 ErrCol = 1, ErrLine = -1;
        if (!LoadReportFromTemplateText(ReportMemo->Text(), ErrCol, ErrLine)) {
            ShowTemplateError(ErrCol, ErrLine);
            return false;
        }
    } else if (OldIndex == 0 && DescrMemo->isModified() && EditingAllowed()) {
        MainReport->ReportOptions()->SetDescription(DescrMemo->Text());
    } else if (OldIndex == 1 && DSMemo->isModified() && EditingAllowed()) {
        MainReport->DataOptions()->SetDatasetText(DSMemo->Text());
    }
    UpdateReportData(Grid->Row(), NewIndex, true);
    return true;
}

void TForm1::ShowTemplateError(qint32 ErrCol, qint32 ErrLine)
{
    {
        const QSignalBlocker Block(DesignTabs);
        DesignTabs->setCurrentIndex(2);
    }
    DSPanel->hide();
    DesignToolPanel->show();
    ReportMemo->show();
    if (ErrLine > 0) {
        // Blank lines at the start of the editor were not part of the loaded text.
        qint32 Blank = 0;
        while (Blank < ReportMemo->lines() && ReportMemo->LineText(Blank + 1).trimmed().isEmpty())
            ++Blank;
        const qint32 Line = ErrLine + Blank;
        ReportMemo->setCursorPosition(Line - 1, qMax(0, ErrCol - 1));
        ReportMemo->ensureLineVisible(Line - 1);
        ReportMemo->setFocus();
        SetErrLine(Line, ReportMemo);
    }
}

void TForm1::InstallReportCommands()
{
    QueryKeyboardModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    Grid->OnSelectCell = [this](QObject*, qint32, qint32 ARow, bool& CanSelect) {
        CanSelect = true;
        if (ARow == Grid->Row() || FQuietRowChange)
            return;
        // The row is loaded once the grid has moved to it (and only while it stays there).
        QMetaObject::invokeMethod(
            this,
            [this, ARow] {
                if (Grid->Row() == ARow)
                    Guarded([this, ARow] { GridRowSelected(ARow); });
            },
            Qt::QueuedConnection);
    };
    // Their states follow the loaded report (ReportChange, UpdateReportData).
    auto On = [this](QAction* A, void (TForm1::*Method)()) {
        connect(A, &QAction::triggered, this, [this, Method] { Guarded([&] { (this->*Method)(); }); });
    };
    On(NSave, &TForm1::SaveRepBtnClick);
    On(NSaveAs, &TForm1::NSaveAsClick);
    On(NRename, &TForm1::NRenameClick);
    On(NDuplicate, &TForm1::NDuplicateClick);
    SaveRepBtn->OnClick = [this](QObject*) { Guarded([this] { SaveRepBtnClick(); }); };
}

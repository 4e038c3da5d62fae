// Saving the main report: into its repository, into another file, under a new name, as a copy
// in a table repository, the backup of the old file, and the question before a modified report
// is left.
#include "Unit1.h"

#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMStrUtils.h"
#include "Prompt.h"
#include "enter.h"
#include "kmDBConnection.h"
#include "kmDialog.h"
#include "kmLang.h"
#include "kmRtlFormat.h"
#include "kmReportRepository.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTabBar>

namespace {

// The connection of the stored report and of the edited one lead to the same database: the
// same connection name, server, port, database, user, kind of database, interface and driver.
bool SameDatabase(const TConnectionAttrs* A, const TConnectionAttrs* B)
{
    // The first difference settles it. The values are compared exactly, and a parameter outside
    // this list does not count: a change there alone does not lead SaveReport to offer a test of
    // the query.
    for (TConnectionParameter P : {cprName, cprServer, cprPort, cprDatabase, cprUserName})
        if (A->GetParamValue(P) != B->GetParamValue(P))
            return false;
    return A->DBKind() == B->DBKind() && A->DBInterface() == B->DBInterface() && A->DBDriver() == B->DBDriver();
}

// The place of an SQL error in the query text, from what the database said: a line ("LINE 3:",
// "at line 3", "line 3, column 7") or a character position ("Position: 41", "at character 41").
void SqlErrorPlace(const QString& Message, const QString& Sql, qint32& ErrCol, qint32& ErrLine)
{
    static const QRegularExpression LineCol(QStringLiteral("\\bline (\\d+), column (\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression Position(QStringLiteral("(?:Position:?|at character) (\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression Line(QStringLiteral("\\b(?:LINE|at line) (\\d+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch M = LineCol.match(Message);
    if (M.hasMatch()) {
        ErrLine = M.captured(1).toInt();
        ErrCol = M.captured(2).toInt();
        return;
    }
    M = Position.match(Message);
    if (M.hasMatch()) {
        // The database counts characters from 1, the string from 0. The bounds keep a position of
        // 0, or one past the end of the query, inside the text.
        const qsizetype Pos = qBound(qsizetype(0), qsizetype(M.captured(1).toInt() - 1), Sql.size());
        const QString Before = Sql.left(Pos);
        ErrLine = qint32(Before.count(QLatin1Char('\n'))) + 1;
        ErrCol = qint32(Pos - (Before.lastIndexOf(QLatin1Char('\n')) + 1)) + 1;
        return;
    }
    // Only the line is known here, so ErrCol keeps the caller's value. When nothing matches, both
    // stay as they came in, and SaveReport reads its initial ErrLine of -1 as "no place known".
    M = Line.match(Message);
    if (M.hasMatch())
        ErrLine = M.captured(1).toInt();
}

} // namespace

// The empty name makes SaveReport write back to the entry the report was loaded from; true asks it
// to put the caret and the scroll position back afterwards.
void TForm1::SaveRepBtnClick()
{
    HidePopupPanel();
    if (EditingAllowed())
        SaveReport(QString(), true);
    else
        ShowEditingDisabledMessage();
}

// Brings the data set page to the front with the report's query text. ErrLine and ErrCol count
// from 1; an ErrLine of 0 or less means the place is unknown, and then neither cursor, focus nor
// error mark is set.
void TForm1::ShowDatasetError(qint32 ErrCol, qint32 ErrLine)
{
    {
        // With signals blocked, changing the tab does not run the handlers connected to it. That
        // is why the editors and panels are shown and hidden by hand below; a new panel on this
        // page has to be added there too.
        const QSignalBlocker Block(DesignTabs);
        DesignTabs->setCurrentIndex(1);
    }
    ReportMemo->hide();
    DescrMemo->hide();
    DSPanel->show();
    DSMemo->show();
    DSMemo->SetText(MainReport->DataOptions()->DatasetText());
    // The editor now holds exactly what the report holds. Left marked as modified, it would be
    // taken for new typing by the next save.
    DSMemo->setModified(false);
    ApplyDatasetHighlighter();
    DesignToolPanel->show();
    if (ErrLine > 0) {
        DSMemo->setCursorPosition(ErrLine - 1, qMax(0, ErrCol - 1));
        DSMemo->ensureLineVisible(ErrLine - 1);
        DSMemo->setFocus();
        SetErrLine(ErrLine, DSMemo);
    }
}

// Works in a fixed order: note the caret, move the open tab's text into MainReport, test the query
// if the database changed, write, then bring editors and grid into line. When it returns false
// nothing was written successfully, but text taken over from an editor stays in MainReport.
bool TForm1::SaveReport(const QString& FileName, bool HoldCaret)
{
    if (!MainReport)
        return false;
    // 1. Where the user was in the editor of the current tab.
    TSQLEdit* Active = DesignTabs->currentIndex() == 0   ? DescrMemo
                       : DesignTabs->currentIndex() == 1 ? DSMemo
                                                         : ReportMemo;
    // Caret and scroll position are noted before any step that can load new text into the editors
    // or move to an error.
    int CaretLine = 0, CaretIndex = 0;
    Active->getCursorPosition(&CaretLine, &CaretIndex);
    const qint32 TopLine = Active->firstVisibleLine();
    auto RestoreCaret = [&] {
        if (!HoldCaret)
            return;
        // The cursor goes first, because placing it can scroll the editor; setting the top line
        // afterwards has the last word.
        Active->setCursorPosition(CaretLine, CaretIndex);
        Active->setFirstVisibleLine(TopLine);
    };
    qint32 ErrCol = 1, ErrLine = -1;

    // 2. What the user typed in the open tab.
    if (DesignPages->isVisible() && DesignTabs->currentIndex() == 2 && ReportMemo->isModified()) {
        // What gets written is the report object, not the editor text, so an edited template must
        // first be parsed into MainReport. If that fails, the save stops before any file is
        // touched. The old caret is restored only when no error line is known, so as not to move
        // away from the error.
        if (!LoadReportFromTemplateText(ReportMemo->Text(), ErrCol, ErrLine)) {
            ShowTemplateError(ErrCol, ErrLine);
            if (ErrLine <= 0)
                RestoreCaret();
            return false;
        }
        ReportMemo->setModified(false);
    } else if (DesignPages->isVisible() && DesignTabs->currentIndex() == 0 && DescrMemo->isModified()) {
        MainReport->ReportOptions()->SetDescription(DescrMemo->Text());
    } else if (DesignPages->isVisible() && DesignTabs->currentIndex() == 1 && DSMemo->isModified()) {
        MainReport->DataOptions()->SetDatasetText(DSMemo->Text());
    }

    // 3 to 5. A report whose database changed is offered a test of its query first.
    TkmReportRepository* Repository = LoadedRepository();
    const TkmReportDescr D = FLoadedDescr;
    const bool HasRow = FHasLoadedDescr;
    // The comparison needs a stored entry to compare with. Its options are read into local
    // objects, so MainReport is not changed by it.
    if (Repository && HasRow && !MainReport->Static()) {
        TkmReportReportOptions StoredRO;
        TkmReportDataOptions StoredDO;
        bool Differs = false;
        try {
            Repository->GetReportOptions(D, &StoredRO, &StoredDO);
            Differs = !SameDatabase(StoredDO.ConnectionAttrs(), MainReport->DataOptions()->ConnectionAttrs());
        } catch (const std::exception&) {
            // A stored report that cannot be read is simply replaced.
            Differs = false;
        }
        // The modifier query is a replaceable function and may be unset, which counts as no key
        // held. Shift and Ctrl together skip the test of the query.
        const Qt::KeyboardModifiers Keys = QueryKeyboardModifiers ? QueryKeyboardModifiers() : Qt::NoModifier;
        const bool SkipTest = (Keys & Qt::ShiftModifier) && (Keys & Qt::ControlModifier);
        if (Differs && !DataSetActive() && !SkipTest && MainReport->DataOptions()->DataSourceType() == rdstDB) {
            const qint32 Ask = ShowPrompt(GetLangStrDef(20421, QStringLiteral("The report's database connection has changed.")) +
                                              QStringLiteral("\n") +
                                              GetLangStrDef(20422, QStringLiteral("Test the report's query before saving?")),
                                          MB_YESNO, MB_ICONQUESTION);
            if (Ask != IDYES)
                return false;
            // The query runs on a connection of its own; the report's data set stays as it is.
            TKMReport Probe(nullptr);
            Probe.DataOptions()->Assign(MainReport->DataOptions());
            Probe.SetTemplateFileName(MainReport->TemplateFileName());
            QString Error;
            bool Opened = false;
            try {
                // A failure can arrive as a false result, as an error text or as an exception. The
                // catch block turns the last into an error text, so one check below covers them
                // all.
                Opened = Probe.DataOptions()->OpenDataset(Error);
            } catch (const std::exception& E) {
                Error = QString::fromUtf8(E.what());
            }
            // The probe's data set is closed before the result is judged, so it does not stay open
            // behind the prompts, whether the query ran or not.
            Probe.DataOptions()->DeactivateDataset();
            if (!Opened || !Error.isEmpty()) {
                // The place is worked out in the same query text that ShowDatasetError then puts
                // into the editor, so line and column fit what the user sees.
                SqlErrorPlace(Error, MainReport->DataOptions()->DatasetText(), ErrCol, ErrLine);
                ShowPrompt(GetLangStrDef(30, QStringLiteral("The data set could not be opened.")) +
                               QStringLiteral("\n\n") + Error,
                           MB_OK, MB_ICONERROR);
                ShowDatasetError(ErrCol, ErrLine);
                if (ErrLine <= 0)
                    RestoreCaret();
                return false;
            }
            const qint32 Save = ShowPrompt(GetLangStrDef(20423, QStringLiteral("The query ran without errors.")) +
                                               QStringLiteral("\n") +
                                               GetLangStrDef(20424, QStringLiteral("Save the report now?")),
                                           MB_YESNO, MB_ICONQUESTION);
            if (Save != IDYES)
                return true;
        }
    }

    // 6. Writing.
    const QString Target = FileName.isEmpty() ? D.FileName : FileName;
    bool Written = false;
    // EndUpdate has to follow on both ways out. In the error case it comes before the prompt, so
    // the report is not left in its update state while the message is open.
    MainReport->BeginUpdate();
    try {
        Written = SaveReportEx(MainReport, Target);
    } catch (const std::exception& E) {
        MainReport->EndUpdate();
        ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
        return false;
    }
    MainReport->EndUpdate();
    if (!Written)
        return false;
    // Cleared only after a successful write: after a failed one the editors still count as
    // modified.
    for (TSQLEdit* E : {DescrMemo, DSMemo, ReportMemo})
        E->setModified(false);
    // The grid row describes the loaded entry, so it is refreshed only when the report went back
    // to that entry. Saving to another file gives -1 and leaves the row alone.
    const qint32 Row = FileName.isEmpty() || FileName == D.FileName ? LoadedRow() : -1;
    if (Row > 0) {
        const QString Description = MainReport->ReportOptions()->Description().trimmed();
        // Grid rows count from 1 and ReportDescrs from 0, so row 3 is entry 2. List, FLoadedDescr
        // and grid cell change together; ShowStoredDescription relies on FLoadedDescr holding the
        // saved description.
        ReportDescrs[Row - 1].Description = Description;
        FLoadedDescr.Description = Description;
        Grid->SetCells(Grid->ColCount() - 1, Row, Description);
    }
    FDescriptionText = MainReport->ReportOptions()->Description();
    RestoreCaret();
    UpdateStatus();
    return true;
}

// Makes the backup first and writes second, so a failed backup leaves the old file untouched.
// FileName may be empty for an entry that is not a file; the backup is then skipped and the
// repository finds its place from the descriptor.
bool TForm1::SaveReportEx(TKMReport* R, const QString& FileName)
{
    // 1. The backup: a copy of the old file. The old file itself stays until the new one has
    // been written completely (the repository writes through a temporary file).
    if (Settings.MakeBackup && !FileName.isEmpty() && QFileInfo(FileName).isFile()) {
        const QFileInfo F(FileName);
        // "Sales.dtt" is backed up as "Sales.~dtt". The extension is cut to six characters with
        // its dot and tilde, so "report" becomes ".~repo". Each save replaces the previous backup
        // of that name.
        const QString Ext = (QStringLiteral(".~") + F.suffix()).left(6);
        const QString Backup = F.path() + QLatin1Char('/') + F.completeBaseName() + Ext;
        const QString Message =
            Format(GetLangStrDef(176, QStringLiteral("The backup file %s could not be written.")), {QDir::toNativeSeparators(Backup)});
        QFile Old(FileName);
        // QSaveFile replaces the target only on commit, so a copy that breaks off leaves the
        // earlier backup in place.
        QSaveFile Copy(Backup);
        bool Copied = false;
        if (Old.open(QIODevice::ReadOnly) && Copy.open(QIODevice::WriteOnly)) {
            const QByteArray Bytes = Old.readAll();
            Copied = Old.error() == QFileDevice::NoError && Copy.write(Bytes) == Bytes.size() && Copy.commit();
        }
        if (!Copied) {
            ShowPrompt(Message, MB_OK, MB_ICONERROR);
            return false;
        }
    }
    // 2. The repository writes the file or the row.
    // The entry's own repository, also when another one is selected now.
    TkmReportRepository* Repository = LoadedRepository();
    const TkmReportDescr D = FLoadedDescr;
    // Without a repository a given file name is enough, and the report is written straight to that
    // file. A repository with no loaded entry is still used when a file name is given.
    if (!Repository || (!FHasLoadedDescr && FileName.isEmpty())) {
        // A report that came from no repository entry (a file given on the command line) has no
        // place to go back to: the user is told rather than left believing it was saved.
        if (FileName.isEmpty()) {
            ShowPrompt(GetLangStrDef(177, QStringLiteral("The report's row was not found in the repository.")),
                       MB_OK, MB_ICONERROR);
            return false;
        }
        R->SaveToFile(FileName);
        return true;
    }
    if (!Repository->SaveReport(D, FileName, R)) {
        ShowPrompt(GetLangStrDef(177, QStringLiteral("The report's row was not found in the repository.")), MB_OK,
                   MB_ICONERROR);
        return false;
    }
    return true;
}

void TForm1::NSaveAsClick()
{
    if (!EditingAllowed()) {
        ShowEditingDisabledMessage();
        return;
    }
    const QString Current = MainReport->TemplateFileName();
    SaveDlg->SetTitle(GetLangStrDef(40076, QStringLiteral("Save Report As")));
    SaveDlg->SetFilter(GetLangStrDef(243, QStringLiteral("Report templates (*.dtt)|*.dtt")) + QStringLiteral("|") +
                       GetLangStrDef(204, QStringLiteral("All files|*")));
    SaveDlg->SetFilterIndex(1);
    SaveDlg->SetDefaultExt(QStringLiteral("dtt"));
    SaveDlg->SetFileName(Current);
    SaveDlg->SetInitialDir(Current.isEmpty() ? SaveDlgInitialDir : QFileInfo(Current).path());
    if (!SaveDlg->Execute())
        return;
    const QString File = SaveDlg->FileName();
    // Both dialogs remember the folder as soon as it is chosen, even if writing then fails.
    SaveDlgInitialDir = OpenDlgInitialDir = QFileInfo(File).path();
    if (!SaveReportEx(MainReport, File))
        return;
    ShowFolderKeepingReport(QFileInfo(File).path());
    // The new file is looked up in the freshly filled list by comparing files rather than strings,
    // so a different spelling of the same path still finds its row.
    for (qint32 Row = 1; Row <= ReportDescrs.size(); ++Row)
        if (QFileInfo(ReportDescrs[Row - 1].FileName) == QFileInfo(File)) {
            Grid->SetRow(Row);
            UpdateReportData(Row, DesignTabs->currentIndex(), false);
            break;
        }
}

void TForm1::NRenameClick()
{
    if (!EditingAllowed()) {
        ShowEditingDisabledMessage();
        return;
    }
    TkmReportRepository* Repository = SelectedRepository();
    const QString N = GetRepFileName(LoadedRow());
    if (!Repository || N.isEmpty())
        return;
    const QFileInfo Info(N);
    // The user edits only the base name; the extension is kept, in lower case. "Sales.DTT" renamed
    // to "Q1" becomes "Q1.dtt".
    const QString E = Info.suffix().isEmpty() ? QString() : QLatin1Char('.') + Info.suffix().toLower();
    const QString Answer = InputNewName(this, GetLangStrDef(20023, QStringLiteral("Old name:")),
                                        GetLangStrDef(20024, QStringLiteral("New name:")),
                                        GetLangStrDef(20022, QStringLiteral("Rename Report")), Info.completeBaseName(),
                                        Info.completeBaseName())
                               .trimmed();
    if (Answer.isEmpty())
        return;
    // Only a plain name: the file stays in the repository's folder.
    if (Answer.contains(QLatin1Char('/')) || Answer.contains(QLatin1Char('\\')) || Answer == QLatin1String(".") ||
        Answer == QLatin1String(".."))
        return;
    QString Dir = Repository->DirectoryName();
    const QString OldPath = Dir + QLatin1Char('/') + N;
    const QString NewPath = Dir + QLatin1Char('/') + Answer + E;
    // True when old and new name lead to the same file, as with "sales.dtt" for "Sales.dtt" on a
    // file system that ignores case. No question about replacing is asked then.
    const bool SameFile = QFileInfo(OldPath) == QFileInfo(NewPath);
    if (QFileInfo::exists(NewPath) && !SameFile) {
        if (ShowPrompt(Format(GetLangStrDef(24, QStringLiteral("The file %s exists already. Replace it?")),
                              {QDir::toNativeSeparators(NewPath)}),
                       MB_YESNO, MB_ICONWARNING) != IDYES)
            return;
    }
    // Comes after the last question, so a cancelled rename leaves the data set as it was.
    CloseDS();
    // The target is replaced only after the user agreed, and only once the old file could be
    // read: a rename over an existing file goes through a temporary copy.
    bool Moved = false;
    if (SameFile) {
        // QFile::rename refuses a target that exists, and here the new name is the file itself.
        // The detour over a third name gets round that.
        Moved = QFile::rename(OldPath, NewPath + QStringLiteral(".~ren")) &&
                QFile::rename(NewPath + QStringLiteral(".~ren"), NewPath);
    } else if (QFileInfo::exists(NewPath)) {
        QFile Old(OldPath);
        QSaveFile Out(NewPath);
        if (Old.open(QIODevice::ReadOnly) && Out.open(QIODevice::WriteOnly)) {
            const QByteArray Bytes = Old.readAll();
            Moved = Old.error() == QFileDevice::NoError && Out.write(Bytes) == Bytes.size() && Out.commit();
        }
        // Closed before the removal, since Windows does not delete a file that is still open. The
        // old file goes only after the new one has been committed.
        Old.close();
        if (Moved)
            Moved = QFile::remove(OldPath);
    } else {
        Moved = QFile::rename(OldPath, NewPath);
    }
    if (!Moved) {
        ShowPrompt(Format(GetLangStrDef(178, QStringLiteral("The file %s could not be renamed to %s.")),
                          {QDir::toNativeSeparators(OldPath), QDir::toNativeSeparators(NewPath)}),
                   MB_OK, MB_ICONERROR);
        return;
    }
    // OldPath no longer exists at this point, so the plain comparison of the names comes first.
    // The report must follow its file, because NSaveAsClick offers this name as the current one.
    if (MainReport->TemplateFileName() == OldPath || QFileInfo(MainReport->TemplateFileName()) == QFileInfo(OldPath))
        MainReport->SetTemplateFileName(NewPath);
    ShowFolderKeepingReport(Dir);
    for (qint32 Row = 1; Row <= ReportDescrs.size(); ++Row)
        if (QFileInfo(ReportDescrs[Row - 1].FileName) == QFileInfo(NewPath)) {
            Grid->SetRow(Row);
            UpdateReportData(Row, DesignTabs->currentIndex(), false);
            break;
        }
}

// Adds the report as a new row of a table repository; a folder repository is left out. The report
// in memory is what gets passed on, including changes not yet saved.
void TForm1::NDuplicateClick()
{
    if (!EditingAllowed()) {
        ShowEditingDisabledMessage();
        return;
    }
    TkmReportRepository* Repository = SelectedRepository();
    if (!Repository || Repository->IsFolder())
        return;
    if (!AskRepositoryFieldValues)
        return;
    QStringList Values;
    // Asks until the row has been added or the user gives up. Values lives outside the loop, so
    // after a refusal the question is handed the rejected entries again instead of an empty list.
    for (;;) {
        if (!AskRepositoryFieldValues(Repository, Values))
            return;
        QString Error;
        if (Repository->AddReport(Values, QString(), QString(), MainReport, Error))
            break;
        ShowPrompt(Error, MB_OK, MB_ICONERROR);
    }
    FillRepositoryGrid();
}

// Returns true when the caller may go on and leave the report, false when it must stay. An
// unmodified report passes without a question.
bool TForm1::CheckReportToSave(bool CanCancel)
{
    if (!MainReport || !MainReport->Modified())
        return true;
    const QString Text = GetLangStrDef(120, QStringLiteral("The report has been changed. Save the changes?")) +
                         QStringLiteral("\n\n") + TruncateWithEllipsis(MainReport->ReportOptions()->Description(), 63);
    const qint32 Answer = ShowPrompt(Text, CanCancel ? MB_YESNOCANCEL : MB_YESNO, MB_ICONQUESTION);
    if (Answer == IDCANCEL && CanCancel)
        return false;
    if (Answer != IDYES) {
        // The changes are dropped: the grid shows the stored report's description again.
        ShowStoredDescription();
        // With a Cancel button only a plain No lets the caller go on. Without one, whatever is not
        // Yes counts as No.
        return Answer == IDNO || !CanCancel;
    }
    // The caret is not restored, as the report is about to be left. Passing the entry's own file
    // name still counts as saving in place, so the grid row is refreshed.
    return SaveReport(FLoadedDescr.FileName, false);
}

// Takes back a description shown in the list but never saved, using the one in FLoadedDescr.
// MainReport itself keeps its changes.
void TForm1::ShowStoredDescription()
{
    const qint32 Row = LoadedRow();
    // Leaves early when the report has no row in the present list, or when list and stored
    // description agree, which saves a needless redraw.
    if (Row < 1 || Row > ReportDescrs.size() || ReportDescrs[Row - 1].Description == FLoadedDescr.Description)
        return;
    ReportDescrs[Row - 1].Description = FLoadedDescr.Description;
    Grid->SetCells(Grid->ColCount() - 1, Row, FLoadedDescr.Description);
    RefreshGrid();
}

// Find and replace of the main window: in the current design editor or over the rows of the
// repository grid; the find dialog's Find Next goes to the designer or the preview while one of
// them shows.
#include "Unit1.h"

#include "FindReplace.h"
#include "KMButton.h"
#include "KMStrUtils.h"
#include "Prompt.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmRtlFormat.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"
#include "repview.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QPointer>
#include <QTabBar>

namespace {

bool IsWordChar(QChar C) { return C.isLetterOrNumber() || C == u'_'; }

// The occurrences of Find in Text from From to To (character offsets), left to right and not
// overlapping.
QList<qsizetype> Occurrences(const QString& Text, const QString& Find, qsizetype From, qsizetype To,
                             const TFindOptions& O)
{
    QList<qsizetype> Found;
    const Qt::CaseSensitivity Cs = O.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype P = From;
    while (true) {
        P = Text.indexOf(Find, P, Cs);
        if (P < 0 || P + Find.size() > To)
            break;
        const bool Whole = !O.WholeWord || ((P == 0 || !IsWordChar(Text.at(P - 1))) &&
                                            (P + Find.size() >= Text.size() || !IsWordChar(Text.at(P + Find.size()))));
        if (Whole) {
            Found << P;
            P += Find.size();
        } else {
            ++P;
        }
    }
    return Found;
}

bool SelectionMatches(const TkmSynEdit* M, const QString& Find, bool MatchCase)
{
    return M->hasSelectedText() &&
           M->SelText().compare(Find, MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// The senders that search the repository grid; every other one searches the current editor.
bool IsGridSender(const TForm1* F, QObject* Sender)
{
    return Sender && (Sender == F->Grid || Sender == F->NFindRepNext || Sender == F->FindRepBtn || Sender == F->NFindRep);
}

// Searches from the caret: forwards from the end of the selection, backwards from its start.
// The found text becomes the selection; when nothing is found the selection stays as it was.
bool FindInEditor(TkmSynEdit* M, const QString& Find, const TFindOptions& O)
{
    int L1 = 0, I1 = 0, L2 = 0, I2 = 0;
    M->getSelection(&L1, &I1, &L2, &I2);
    const bool HadSelection = M->hasSelectedText();
    if (!O.Down && HadSelection)
        M->setCursorPosition(L1, I1);
    if (M->findFirst(Find, false, O.MatchCase, O.WholeWord, false, O.Down))
        return true;
    if (HadSelection)
        M->setSelection(L1, I1, L2, I2);
    return false;
}

// Gives a dialog back to its home window when the window it was lent to hides (closes, or is
// deleted, which hides it first), so that it is never deleted with that window.
class TReturnOnHide : public QObject {
public:
    TReturnOnHide(QWidget* Borrower, QWidget* Dialog, QWidget* Home)
        : QObject(Borrower), FDialog(Dialog), FHome(Home)
    {
        Borrower->installEventFilter(this);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == parent() && Event->type() == QEvent::Hide) {
            if (FDialog && FHome && FDialog->parentWidget() == Watched) {
                FDialog->hide();
                FDialog->setParent(FHome, FDialog->windowFlags());
            }
            Watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> FDialog;
    QPointer<QWidget> FHome;
};

// A window outside the modal window that shows (the designer runs modally) receives no input:
// while one shows, the dialog belongs to it, and it comes back to Home when that window hides.
void LendToModalWindow(QWidget* Dialog, QWidget* Home)
{
    QWidget* Modal = QApplication::activeModalWidget();
    QWidget* Owner = Modal && Modal != Dialog && Modal != Home ? Modal : Home;
    if (Dialog->parentWidget() == Owner)
        return;
    Dialog->hide();
    Dialog->setParent(Owner, Dialog->windowFlags());
    if (Owner != Home)
        new TReturnOnHide(Owner, Dialog, Home);
}

} // namespace

void TForm1::FindRepBtnClick(QObject* Sender) { FindBtnClick(Sender); }

void TForm1::FindBtnClick(QObject* Sender)
{
    FSearchInGrid = IsGridSender(this, Sender);
    if (FSearchInGrid) {
        Grid->setFocus();
    } else if (TSQLEdit* M = GetActiveMemo()) {
        M->setFocus();
    }
    // The editors clear the grid flag when they take the focus; the request decides here.
    FSearchInGrid = IsGridSender(this, Sender);
    ReplaceDlg->close();
    if (!FindDlg->WindowCreated()) {
        const TSQLEdit* M = GetActiveMemo();
        const QString Sel = M && !FSearchInGrid ? M->SelText() : QString();
        FindDlg->SetFindText(!Sel.isEmpty() && !Sel.contains(u'\r') && !Sel.contains(u'\n') ? Sel : FLastFindText);
    }
    FindDlg->setProperty("HelpTopic", FSearchInGrid ? QStringLiteral("report-repositories|#find")
                                                    : QStringLiteral("working-with-report-template|#find"));
    FindDlg->DirectionGrp->setEnabled(true);
    FindDlg->Execute();
}

void TForm1::ReplaceBtnClick(QObject*)
{
    FSearchInGrid = false;
    FindDlg->close();
    if (!ReplaceDlg->WindowCreated()) {
        const TSQLEdit* M = GetActiveMemo();
        const QString Sel = M ? M->SelText() : QString();
        ReplaceDlg->SetFindText(!Sel.isEmpty() && !Sel.contains(u'\r') && !Sel.contains(u'\n') ? Sel : FLastFindText);
        ReplaceDlg->SetReplaceText(FLastReplaceText);
    }
    ReplaceDlg->Execute();
}

void TForm1::EFindNextClick(QObject* Sender)
{
    if (FLastFindText.isEmpty()) {
        FindBtnClick(Sender);
        return;
    }
    FSearchInGrid = IsGridSender(this, Sender);
    if (FSearchInGrid)
        Grid->setFocus();
    else if (TSQLEdit* M = GetActiveMemo())
        M->setFocus();
    FSearchInGrid = IsGridSender(this, Sender);
    SearchNext();
}

void TForm1::FindDlgFind(TFindDlg* Sender)
{
    if (DesignerShowing && DesignerShowing()) {
        if (DesignerFindNext)
            DesignerFindNext(Sender->FindText(), Sender->Options());
        return;
    }
    if (PreviewFrm && PreviewFrm->isVisible()) {
        const TFindOptions O = Sender->Options();
        PreviewFrm->NFindNextClick(Sender->FindText(), O.Down, O.MatchCase, O.WholeWord);
        return;
    }
    FLastFindOptions = Sender->Options();
    FLastFindText = Sender->FindText();
    SearchNext();
}

void TForm1::ShowFindDialog()
{
    ReplaceDlg->close();
    LendToModalWindow(FindDlg, this);
    FindDlg->setProperty("HelpTopic", QStringLiteral("report-builder|#find"));
    FindDlg->DirectionGrp->setEnabled(true);
    FindDlg->Execute();
}

void TForm1::ShowPreviewFindDialog()
{
    ReplaceDlg->close();
    LendToModalWindow(FindDlg, this);
    // The preview searches its page in reading order.
    FindDlg->setProperty("HelpTopic", QStringLiteral("report-builder|#preview-find"));
    FindDlg->DirectionGrp->setEnabled(false);
    FindDlg->Execute();
}

QString TForm1::FindDialogText(bool& Down, bool& MatchCase, bool& WholeWord) const
{
    const TFindOptions O = FindDlg->Options();
    Down = O.Down;
    MatchCase = O.MatchCase;
    WholeWord = O.WholeWord;
    return FindDlg->FindText();
}

void TForm1::ShowNotFound(const QString& Text)
{
    ShowPrompt(Format(GetLangStrDef(108, QStringLiteral("\"%s\" was not found.")), {Text}), MB_OK, MB_ICONINFORMATION);
}

void TForm1::SearchNext()
{
    if ((DesignerShowing && DesignerShowing()) || (PreviewFrm && PreviewFrm->isVisible()))
        return;
    if (FLastFindText.isEmpty())
        return;
    if (!FSearchInGrid) {
        TSQLEdit* M = GetActiveMemo();
        if (!M)
            return;
        const TFindOptions& O = FLastFindOptions;
        if (!FindInEditor(M, FLastFindText, O))
            ShowNotFound(FLastFindText);
        return;
    }
    // The grid: the options of the find dialog; column 0 holds only the report's kind.
    const TFindOptions O = FindDlg->Options();
    TStringSearchOptions SO;
    if (O.MatchCase)
        SO |= soMatchCase;
    if (O.WholeWord)
        SO |= soWholeWord;
    const auto Matches = [&](const QString& Cell) {
        if (O.WholeWord)
            return SearchBufContains(Cell, FLastFindText, SO);
        return Cell.contains(FLastFindText, O.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    };
    const qint32 Step = O.Down ? 1 : -1;
    for (qint32 Row = Grid->Row() + Step; Row >= 1 && Row < Grid->RowCount(); Row += Step)
        for (qint32 Col = 1; Col < Grid->ColCount(); ++Col)
            if (Matches(Grid->Cells(Col, Row))) {
                Grid->SetRow(Row);
                return;
            }
    ShowNotFound(FLastFindText);
}

qint32 TForm1::ReplaceAllInEditor(TkmSynEdit* M, const QString& Find, const QString& Replace, const TFindOptions& O)
{
    if (!M || Find.isEmpty())
        return 0;
    const QString Text = M->Text();
    // One pass over the text from the caret in the search direction; a selection that is an
    // occurrence counts as the first one.
    const bool Sel = SelectionMatches(M, Find, O.MatchCase);
    const qsizetype Start = M->SelStart(), End = M->SelEnd();
    qsizetype From = 0, To = Text.size();
    if (O.Down)
        From = Sel ? Start : End;
    else
        To = Sel ? End : Start;
    const QList<qsizetype> Found = Occurrences(Text, Find, From, To, O);
    if (Found.isEmpty())
        return 0;
    const qsizetype First = Found.first(), Last = Found.last() + Find.size();
    QString Piece;
    Piece.reserve(Last - First + Found.size() * qMax<qsizetype>(0, Replace.size() - Find.size()));
    qsizetype P = First;
    for (qsizetype F : Found) {
        Piece += QStringView(Text).mid(P, F - P);
        Piece += Replace;
        P = F + Find.size();
    }
    // Only the changed stretch of the text is replaced, as one undo step.
    const qint64 ByteFrom = QStringView(Text).left(First).toUtf8().size();
    const qint64 ByteTo = ByteFrom + QStringView(Text).mid(First, Last - First).toUtf8().size();
    const QByteArray NewBytes = Piece.toUtf8();
    M->beginUndoAction();
    M->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, static_cast<unsigned long>(ByteFrom));
    M->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, static_cast<unsigned long>(ByteTo));
    M->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(NewBytes.size()), NewBytes.constData());
    M->endUndoAction();
    const qint64 Caret = ByteFrom + NewBytes.size();
    M->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(Caret), long(Caret));
    return qint32(Found.size());
}

void TForm1::ReplaceDlgReplace(bool All)
{
    FSearchInGrid = false;
    FLastFindOptions = ReplaceDlg->Options();
    FLastFindText = ReplaceDlg->FindText();
    FLastReplaceText = ReplaceDlg->ReplaceText();
    TSQLEdit* M = GetActiveMemo();
    // An empty find text finds nothing to replace.
    if (!M || FLastFindText.isEmpty())
        return;
    const TFindOptions& O = FLastFindOptions;
    if (All) {
        if (ReplaceAllInEditor(M, FLastFindText, FLastReplaceText, O) == 0)
            ShowNotFound(FLastFindText);
        return;
    }
    if (SelectionMatches(M, FLastFindText, O.MatchCase)) {
        const qint32 Start = M->SelStart();
        M->SetSelText(FLastReplaceText);
        // Upwards the search goes on before the inserted text, never into it.
        if (!O.Down)
            M->SetSelStart(Start);
    }
    if (!FindInEditor(M, FLastFindText, O))
        ShowNotFound(FLastFindText);
}

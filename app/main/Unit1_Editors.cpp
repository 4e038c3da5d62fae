// The three editors of the design tabs: their settings, the editor tool bar and popup menu, how
// edits reach the report, the caret and modified panels, the error line, gutter bookmarks, and
// opening, saving, dropping and printing text files.
#include "Unit1.h"

#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "TControlAlign.h"
#include "TStatusBar.h"
#include "Unit1_Images.h"
#include "kmCombobox.h"
#include "kmDialog.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPrinter.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"
#include "kmSynHighlighterGeneral.h"
#include "kmSynHighlighterSQL.h"

#include <Qsci/qscilexerxml.h>

#include <Qsci/qsciprinter.h>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTabBar>
#include <QTemporaryDir>
#include <QUrl>

#include <stdexcept>

namespace {

// Markers and margins of the editors. Marker 1 is the error line's background (defined with the
// data set controls); the bookmarks 0 to 9 are markers 2 to 11.
constexpr int ErrLineMarker = 1;
// Bookmark N lives in marker 2 + N, so bookmark 3 is marker 5. Setting, finding, clearing and the
// margin mask all add this base, and it has to stay above the error line's marker.
constexpr int FirstBookmarkMarker = 2;
constexpr int BookmarkCount = 10;
// Indicators are numbered apart from markers, so this 9 does not collide with a bookmark marker.
// Scintilla leaves the numbers below 8 to lexers.
constexpr int ErrLineIndicator = 9;
constexpr int BookmarkMargin = 0;
constexpr int LineNumberMargin = 1;
constexpr int BookmarkMarginWidth = 10;
constexpr int LineNumberMarginWidth = 32;

// The index must not be negative: in the settings a negative colour means that none is set, and
// callers test for that before they come here.
QColor PaletteColor(qint32 Index) { return ToQColor(ColorIndexToColor(Index)); }

// The font comes in by value, so the caller's base font stays plain and can be reused for the next
// token style. Each flag is written both ways, which also removes a style the base font had.
QFont StyledFont(QFont F, qint32 Style)
{
    const TFontStyles S = LabelFontStyleToFontStyles(Style);
    F.setBold(S.testFlag(fsBold));
    F.setItalic(S.testFlag(fsItalic));
    F.setUnderline(S.testFlag(fsUnderline));
    F.setStrikeOut(S.testFlag(fsStrikeOut));
    return F;
}

// The mark of a bookmark: its digit on a small box.
QPixmap BookmarkPixmap(int N)
{
    // The picture is as wide as the bookmark margin. A one pixel pen draws a 9 by 11 rectangle
    // over 10 by 12 pixels, so the frame just fills it.
    QPixmap P(10, 12);
    P.fill(Qt::transparent);
    QPainter C(&P);
    C.setPen(QColor(0x00, 0x00, 0x80));
    C.setBrush(QColor(0xFF, 0xFF, 0xC0));
    C.drawRect(0, 0, 9, 11);
    QFont F(QStringLiteral("Tahoma"));
    // A size in pixels keeps the digit inside the fixed box whatever the screen's resolution is.
    F.setPixelSize(9);
    F.setBold(true);
    C.setFont(F);
    C.drawText(QRect(0, 0, 10, 12), Qt::AlignCenter, QString::number(N));
    return P;
}

// The bookmark markers of an editor, defined when its first bookmark is set: a start that sets
// no bookmark draws none of their pictures.
void DefineBookmarkMarkers(TSQLEdit* Memo)
{
    // The flag is a property of the editor itself, so each editor gets its own set of markers
    // once.
    static const char* const Defined = "kmBookmarkMarkers";
    if (Memo->property(Defined).toBool())
        return;
    for (int N = 0; N < BookmarkCount; ++N)
        Memo->markerDefine(BookmarkPixmap(N), FirstBookmarkMarker + N);
    Memo->setProperty(Defined, true);
}

// The editors' own events: keys go to the window first, files dropped on them are loaded.
class TMemoEvents : public QObject {
public:
    // The editor is the parent, so the filter goes away with it. One filter watches both the
    // editor and its viewport, which is why some events below ask which of the two was watched.
    TMemoEvents(TForm1* Form, TSQLEdit* Memo) : QObject(Memo), FForm(Form), FMemo(Memo) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::KeyPress:
            // The result decides whether the key goes on: true from MemoKeyDown ends the event
            // here, and the editor does not see the key.
            if (Watched == FMemo)
                return FForm->MemoKeyDown(FMemo, static_cast<QKeyEvent*>(Event));
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The enter and move events both derive from QDropEvent, so one cast serves the two
            // cases.
            auto* E = static_cast<QDropEvent*>(Event);
            // Anything that carries URLs is claimed here, so the editor does not insert the file's
            // address as text. A drag of plain text falls through to the editor's own handling.
            if (E->mimeData()->hasUrls()) {
                E->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* E = static_cast<QDropEvent*>(Event);
            if (E->mimeData()->hasUrls()) {
                QStringList Files;
                for (const QUrl& U : E->mimeData()->urls())
                    if (U.isLocalFile())
                        Files << U.toLocalFile();
                // The drop is consumed even when none of its URLs names a local file; the list is
                // then empty and MemoDropFiles returns without a change.
                E->acceptProposedAction();
                FForm->Guarded([&] { FForm->MemoDropFiles(FMemo, Files); });
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            FForm->CheckSelection();
            break;
        case QEvent::FocusIn:
            if (Watched == FMemo)
                FForm->FSearchInGrid = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    TForm1* FForm;
    TSQLEdit* FMemo;
};

bool ClipboardHasText()
{
    // The clipboard can return no data object at all, so the pointer is tested before it is asked
    // for text.
    const QMimeData* M = QApplication::clipboard()->mimeData();
    return M && M->hasText();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

void TForm1::CreateEditorControls()
{
    // Each highlighter is a child of the editor it is created for and is deleted with it. SynXML
    // is created and coloured along with the others but is not attached to an editor here.
    SynSQL = new TSynSQLSyn(DSMemo);
    SynSQL->setObjectName(QStringLiteral("SynSQL"));
    SynXML = new QsciLexerXML(DSMemo);
    SynXML->setObjectName(QStringLiteral("SynXML"));
    SynDFM = new TSynGeneralSyn(ReportMemo);
    SynDFM->setObjectName(QStringLiteral("SynDFM"));
    SynDFM->SetCaseSensitive(false);
    SynDFM->SetKeyWordsCommaText(QStringLiteral("object,end,inherited,inline,item,true,false"));
    SynDFM->SetComments(csPasStyle | csCPPStyle);
    SynDFM->SetStringDelim(sdSingleQuote);
    DSMemo->SetHighlighter(SynSQL);
    ReportMemo->SetHighlighter(SynDFM);

    for (TSQLEdit* E : {DescrMemo, DSMemo, ReportMemo}) {
        E->setTabWidth(2);
        E->setIndentationsUseTabs(false);
        E->setAutoIndent(true);
        E->setTabIndents(true);
        E->setBackspaceUnindents(true);
        E->setAcceptDrops(true);
        // In a scroll area the drag events arrive at the viewport, so accepting drops on the outer
        // widget alone would not be enough.
        E->viewport()->setAcceptDrops(true);
        E->SetSQLCompletionText(QStringLiteral("SELECT "));
        E->setContextMenuPolicy(Qt::CustomContextMenu);
        auto* Events = new TMemoEvents(this, E);
        E->installEventFilter(Events);
        E->viewport()->installEventFilter(Events);
        connect(E, &QWidget::customContextMenuRequested, this, [this, E](const QPoint& P) {
            // The editor has to be stored before the menu is prepared, because PopupTarget reads
            // it to decide whose undo, selection and clipboard states the items show. The menu
            // opens last, when those states are set.
            FPopupMemo = E;
            Guarded([this] { MemoPopupPopup(); });
            MemoPopup->Popup(E->mapToGlobal(P).x(), E->mapToGlobal(P).y());
        });
        // The buttons are updated at once, but the report has to wait: at this moment the modified
        // flag may not yet tell a typed edit from a text the program has just put in place.
        connect(E, &QsciScintilla::textChanged, this, [this, E] {
            CheckMemoControlsStatus();
            ScheduleMemoChange(E);
        });
        // The component's signals are translated into the same change flags that OnStatusChange
        // delivers, so MemoStatusChange is the one place that handles caret and modified changes.
        connect(E, &QsciScintilla::cursorPositionChanged, this,
                [this, E] { Guarded([this, E] { MemoStatusChange(E, scCaretX | scCaretY); }); });
        connect(E, &QsciScintilla::modificationChanged, this,
                [this, E] { Guarded([this, E] { MemoStatusChange(E, scModified); }); });
        connect(E, &QsciScintilla::selectionChanged, this, [this] { CheckSelection(); });
        E->OnStatusChange = [this](QObject* Sender, TSynStatusChanges Changes) { MemoStatusChange(Sender, Changes); };
        // The gutter: a narrow bookmark margin, then the line numbers.
        E->setMarginType(BookmarkMargin, QsciScintilla::SymbolMargin);
        // QScintilla sends marginClicked just for margins that are marked as sensitive, so
        // bookmarks could not be set by mouse without this.
        E->setMarginSensitivity(BookmarkMargin, true);
        // The bookmark markers are defined with the first bookmark (DefineBookmarkMarkers).
        E->setMarginMarkerMask(BookmarkMargin, ((1 << BookmarkCount) - 1) << FirstBookmarkMarker);
        // Markers are kept out of the line number margin. Scintilla paints a background marker
        // across the text of the line when no margin's mask includes it, and the error line relies
        // on that.
        E->setMarginMarkerMask(LineNumberMargin, 0);
        // The signal brings neither the button nor the horizontal position, so a left click at 0
        // is passed on, which meets the tests in MemoGutterClick. Line counts from 0.
        connect(E, &QsciScintilla::marginClicked, this, [this, E](int Margin, int Line, Qt::KeyboardModifiers) {
            if (Margin == BookmarkMargin)
                Guarded([&] { MemoGutterClick(E, Qt::LeftButton, 0, Line); });
        });
        // The description shows no gutter and gets neither the error marker nor its indicator,
        // which is why SetErrLine leaves its text alone.
        if (E == DescrMemo) {
            E->setMarginWidth(BookmarkMargin, 0);
            E->setMarginWidth(LineNumberMargin, 0);
        } else {
            E->setMarginWidth(BookmarkMargin, BookmarkMarginWidth);
            E->setMarginType(LineNumberMargin, QsciScintilla::NumberMargin);
            E->setMarginWidth(LineNumberMargin, LineNumberMarginWidth);
            E->setMarginLineNumbers(LineNumberMargin, true);
            E->setCaretLineVisible(true);
            E->markerDefine(QsciScintilla::Background, ErrLineMarker);
            E->indicatorDefine(QsciScintilla::TextColorIndicator, ErrLineIndicator);
        }
    }
    // Only the SQL editor fills in the start of a statement: the description and the template
    // text would otherwise take a "SELECT " that nobody typed the moment they are entered.
    DescrMemo->SetSQLCompletion(false);
    ReportMemo->SetSQLCompletion(false);

    // The popup menu.
    MemoPopup = new TkmPopupMenu(this);
    MemoPopup->setObjectName(QStringLiteral("MemoPopup"));
    MemoPopup->Look.Images = ControlImages.get();
    // Builds one item. A tag other than 0 routes the click to NCancelClick, which tells the
    // editing commands apart by it; items with tag 0 get their own connections further down.
    auto Item = [this](const char* Name, int Image, const QKeySequence& Key, qint32 Tag) {
        TkmMenuItem* I = MemoPopup->CreateMenuItem(QString::fromLatin1(Name));
        I->setObjectName(QString::fromLatin1(Name));
        I->SetImageIndex(Image);
        if (!Key.isEmpty()) {
            I->setShortcut(Key);
            // The keys belong to the editors; the menu only shows them.
            I->setShortcutContext(Qt::WidgetShortcut);
        }
        if (Tag != 0) {
            I->setProperty("Tag", Tag);
            connect(I, &QAction::triggered, this, [this, Tag] { Guarded([&] { NCancelClick(Tag); }); });
        }
        MemoPopup->addAction(I);
        return I;
    };
    // The tags here and in the next items must match the cases of the switch in NCancelClick; an
    // item with an unknown tag would do nothing but refresh the buttons.
    NCancel = Item("NCancel", ciUndo, QKeySequence(Qt::CTRL | Qt::Key_Z), 501);
    MemoPopup->addSeparator();
    NCut = Item("NCut", ciCut, QKeySequence(Qt::CTRL | Qt::Key_X), 502);
    NCopy = Item("NCopy", ciCopy, QKeySequence(Qt::CTRL | Qt::Key_C), 503);
    NPaste = Item("NPaste", ciPaste, QKeySequence(Qt::CTRL | Qt::Key_V), 504);
    MemoPopup->addSeparator();
    NSelectAll = Item("NSelectAll", -1, QKeySequence(Qt::CTRL | Qt::Key_A), -506);
    MemoPopup->addSeparator();
    NFindInMemo = Item("NFindInMemo", ciFind, QKeySequence(Qt::CTRL | Qt::Key_F), 0);
    NReplaceInMemo = Item("NReplaceInMemo", ciReplace, QKeySequence(Qt::CTRL | Qt::Key_H), 0);
    NFindInMemoNext = Item("NFindInMemoNext", -1, QKeySequence(Qt::Key_F3), 0);
    // The separator is named because MemoPopupPopup looks it up by that name to hide it together
    // with the search items.
    QAction* N17 = MemoPopup->addSeparator();
    N17->setObjectName(QStringLiteral("N17"));
    NEditorProp1 = Item("NEditorProp1", ciEditorOptions, QKeySequence(), 0);
    MemoPopup->addSeparator();
    NHotKeys = Item("NHotKeys", ciHelp, QKeySequence(), 0);
    // These commands work on PopupTarget, not on the active tab's editor, so that they reach the
    // editor the menu was opened for.
    connect(NFindInMemo, &QAction::triggered, this, [this] { Guarded([this] { FindBtnClick(PopupTarget()); }); });
    connect(NReplaceInMemo, &QAction::triggered, this,
            [this] { Guarded([this] { ReplaceBtnClick(PopupTarget()); }); });
    connect(NFindInMemoNext, &QAction::triggered, this,
            [this] { Guarded([this] { EFindNextClick(PopupTarget()); }); });
    connect(NEditorProp1, &QAction::triggered, this, [this] { Guarded([this] { NEditorPropClick(); }); });
    connect(NHotKeys, &QAction::triggered, this,
            [this] { Guarded([] { ShowHelpTopic(QStringLiteral("shortcut-keystrokes")); }); });

    // The tool bar.
    const auto OnClick = [this](TkmSoftButton* B, void (TForm1::*Method)()) {
        // The member pointer is captured by value, because the connection lives on after this
        // function and its local helper are gone.
        connect(B, &TkmSoftButton::clicked, this, [this, Method] { Guarded([&] { (this->*Method)(); }); });
    };
    OnClick(OpenTextBtn, &TForm1::OpenTextBtnClick);
    OnClick(SaveTextBtn, &TForm1::SaveTextBtnClick);
    OnClick(PrintBtn, &TForm1::PrintBtnClick);
    OnClick(CopyBtn, &TForm1::CopyBtnClick);
    OnClick(UndoBtn, &TForm1::UndoBtnClick);
    OnClick(RedoBtn, &TForm1::RedoBtnClick);
    OnClick(CommentBtn, &TForm1::CommentBtnClick);
    // Cut and paste call the editor directly and then MemoChange, so the report follows without
    // waiting for the queued check that the text change also asks for. MemoChange ignores its
    // argument and goes by the open tab.
    connect(CutBtn, &TkmSoftButton::clicked, this, [this] {
        if (TSQLEdit* M = GetActiveMemo())
            M->cut();
        Guarded([this] { MemoChange(nullptr); });
    });
    connect(PasteBtn, &TkmSoftButton::clicked, this, [this] {
        if (TSQLEdit* M = GetActiveMemo())
            M->paste();
        Guarded([this] { MemoChange(nullptr); });
    });
    connect(SearchBtn, &TkmSoftButton::clicked, this, [this] { Guarded([this] { FindBtnClick(SearchBtn); }); });
    connect(ReplaceBtn, &TkmSoftButton::clicked, this, [this] { Guarded([this] { ReplaceBtnClick(ReplaceBtn); }); });
    // The clipboard can change while no editor does, for instance through a copy in another
    // program, and the paste button has to follow.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { CheckSelection(); });

    // The repository's find commands (enabled while the shown repository holds reports).
    connect(NFindRep, &QAction::triggered, this, [this] { Guarded([this] { FindRepBtnClick(NFindRep); }); });
    connect(NFindRepNext, &QAction::triggered, this, [this] { Guarded([this] { EFindNextClick(NFindRepNext); }); });
    connect(FindRepBtn, &TkmSoftButton::clicked, this, [this] { Guarded([this] { FindRepBtnClick(FindRepBtn); }); });

    // Both dialogs search through FindDlgFind, which is told which of them asked. Replacing is
    // connected for the second one alone.
    FindDlg = new TFindDlg(false, this);
    ReplaceDlg = new TFindDlg(true, this);
    FindDlg->OnFind = [this] { Guarded([this] { FindDlgFind(FindDlg); }); };
    ReplaceDlg->OnFind = [this] { Guarded([this] { FindDlgFind(ReplaceDlg); }); };
    ReplaceDlg->OnReplace = [this](bool All) { Guarded([&] { ReplaceDlgReplace(All); }); };

    // This has to come last: it colours highlighters and markers that the lines above create.
    ApplyEditorSettings();
}

// ---------------------------------------------------------------------------------------------
// State of the tool bar

TSQLEdit* TForm1::GetActiveMemo() const
{
    // Returns null before the tabs exist and on a tab without an editor, so callers have to test
    // the result. The numbers are tab positions, and other methods here compare currentIndex with
    // the same ones, so moving a tab means changing them all.
    switch (DesignTabs ? DesignTabs->currentIndex() : -1) {
    case 0: return DescrMemo;
    case 1: return DSMemo;
    case 2: return ReportMemo;
    default: return nullptr;
    }
}

void TForm1::CheckMemoControlsStatus()
{
    // With no editor on the open tab the method leaves before it touches a button, and
    // CheckSelection is not reached either.
    TSQLEdit* M = GetActiveMemo();
    if (!M)
        return;
    // A text of nothing but blanks counts as empty, so saving, printing and searching are off for
    // it. Undo and redo follow the editor's history instead and can stay enabled on an empty text.
    const bool HasText = !M->Text().trimmed().isEmpty();
    SaveTextBtn->setEnabled(HasText);
    PrintBtn->setEnabled(HasText);
    UndoBtn->setEnabled(M->isUndoAvailable());
    RedoBtn->setEnabled(M->isRedoAvailable());
    SearchBtn->setEnabled(HasText);
    ReplaceBtn->setEnabled(HasText);
    // Commenting out is offered on the SQL tab alone. MemoKeyDown asks this button's state before
    // it runs the shortcut, so the rule holds for the keyboard too.
    CommentBtn->setEnabled(HasText && DesignTabs->currentIndex() == 1);
    CheckSelection();
}

void TForm1::CheckSelection()
{
    // Unlike CheckMemoControlsStatus this also handles a tab without an editor: all three buttons
    // are then switched off.
    TSQLEdit* M = GetActiveMemo();
    const bool Sel = M && M->hasSelectedText();
    CutBtn->setEnabled(Sel);
    CopyBtn->setEnabled(Sel);
    PasteBtn->setEnabled(M && ClipboardHasText());
}

// ---------------------------------------------------------------------------------------------
// Edits, caret and the error line

void TForm1::MemoChange(QObject*)
{
    // The open tab, not the argument, decides which part of the report takes the edit, and a part
    // is written only if its editor is marked as modified. Without a report the buttons and error
    // marks are still brought up to date.
    CheckMemoControlsStatus();
    if (MainReport) {
        switch (DesignTabs->currentIndex()) {
        case 0: {
            // Outer blanks are not part of the description. If the report has "Sales" and the
            // editor "Sales " with a trailing blank, the two compare as equal and nothing is
            // written.
            const QString D = DescrMemo->Text().trimmed();
            if (D != MainReport->ReportOptions()->Description() && DescrMemo->isModified()) {
                MainReport->ReportOptions()->SetDescription(D);
                FDescriptionText = D;
                // The row of the loaded report comes first, since the grid's current row can be
                // another one; the current row is the fallback when no row is loaded.
                const qint32 Row = LoadedRow() >= 1 ? LoadedRow() : Grid->Row();
                // Row 0 of the grid has no description entry, so grid row 3 belongs to entry 2.
                // The report has its new description by now; a row out of range just leaves the
                // list as it is.
                if (Row >= 1 && Row - 1 < ReportDescrs.size()) {
                    ReportDescrs[Row - 1].Description = D;
                    // The description is the last column: a table repository's key cells come
                    // before it, one for each key field.
                    Grid->SetCells(Grid->ColCount() - 1, Row, D);
                }
            }
            break;
        }
        case 1:
            if (DSMemo->isModified())
                DSChanged();
            break;
        case 2:
            if (ReportMemo->isModified()) {
                MainReport->SetModified(true);
                SaveRepBtn->setEnabled(true);
            }
            break;
        default:
            break;
        }
    }
    // After an edit a marked line number may point at other text, so both marks are cleared. Where
    // no line is marked, SetErrLine returns at once.
    SetErrLine(0, DSMemo);
    SetErrLine(0, ReportMemo);
}

void TForm1::MemoStatusChange(QObject* Sender, quint16 Changes)
{
    // A sender that is not one of the SQL editors is ignored.
    auto* M = qobject_cast<TSQLEdit*>(Sender);
    if (!M)
        return;
    if (Changes & (scCaretX | scCaretY)) {
        // The marked line stays until the caret leaves the place it had when it was marked.
        if (ErrLineOf(M) > 0 && M->property("kmErrCaret").toLongLong() !=
                                    M->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS))
            SetErrLine(0, M);
        const TBufferCoord C = M->CaretXY();
        StatusBar->SetPanelText(2, QString::asprintf("%4d:%4d", C.Line, C.Char));
    }
    // This also runs when the flag is cleared: the panel is then emptied, and the queued check
    // only refreshes the buttons.
    if (Changes & scModified) {
        StatusBar->SetPanelText(3, M->isModified() ? GetLangStrDef(46520, QStringLiteral("Modified")) : QString());
        ScheduleMemoChange(M);
    }
}

void TForm1::ScheduleMemoChange(TSQLEdit* Memo)
{
    // A text the program puts in place is followed at once by clearing the modified flag; only
    // an edit that leaves the editor modified reaches the report. The check runs once the
    // current event is done, once for any number of changes.
    if (!Memo || Memo->property("kmMemoChangePending").toBool())
        return;
    // The mark stays on the editor until the queued call runs, so a burst of signals, such as a
    // replacement at many places, leads to one check.
    Memo->setProperty("kmMemoChangePending", true);
    // The editor may be destroyed before the queued call runs; the guarded pointer is then null
    // and the call does nothing.
    QPointer<TSQLEdit> M = Memo;
    QMetaObject::invokeMethod(
        this,
        [this, M] {
            if (!M)
                return;
            // Cleared before the change is handled, so that an edit made while MemoChange runs can
            // queue a check of its own.
            M->setProperty("kmMemoChangePending", false);
            if (M->isModified())
                Guarded([&] { MemoChange(M); });
            else
                CheckMemoControlsStatus();
        },
        Qt::QueuedConnection);
}

qint32 TForm1::ErrLineOf(const TSQLEdit* Memo) const
{
    // Error lines count from 1, and 0 stands for no marked line.
    return Memo == DSMemo ? FDSMemoErrLine : FReportMemoErrLine;
}

void TForm1::SetErrLine(qint32 ALine, TSQLEdit* Memo)
{
    if (!Memo)
        return;
    // The reference lets the same code read the old line and store the new one for either editor.
    qint32& Field = Memo == DSMemo ? FDSMemoErrLine : FReportMemoErrLine;
    // Marking the line that is already marked changes nothing, not even the stored caret position.
    if (ALine == Field)
        return;
    if (Field > 0 && Memo != DescrMemo) {
        // An editor has one error line at a time, so removing the marker everywhere is enough. The
        // text colour is cleared from the first line to the end, because edits may have moved the
        // coloured stretch away from the stored line.
        Memo->markerDeleteAll(ErrLineMarker);
        Memo->clearIndicatorRange(0, 0, Memo->lines(), 0, ErrLineIndicator);
    }
    Field = ALine;
    // MemoStatusChange compares the caret with this position and drops the mark once they differ.
    // A caller that wants the caret on the error line should therefore move it there before
    // calling this method.
    Memo->setProperty("kmErrCaret", qint64(Memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
    if (ALine > 0 && Memo != DescrMemo) {
        Memo->markerAdd(ALine - 1, ErrLineMarker);
        Memo->fillIndicatorRange(ALine - 1, 0, ALine - 1, Memo->LineText(ALine).size(), ErrLineIndicator);
    }
}

// ---------------------------------------------------------------------------------------------
// Keys, bookmarks and the popup menu

bool TForm1::MemoKeyDown(TSQLEdit* Memo, QKeyEvent* Event)
{
    // Only the Control key is looked at, so the shortcuts also work with Shift or Alt held down.
    // The branches with no Ctrl test, such as F3, accept any modifier.
    const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
    const int Key = Event->key();
    bool Used = false;
    if (Ctrl && Key == Qt::Key_F) {
        Guarded([&] { FindBtnClick(Memo); });
        Used = true;
    } else if (Ctrl && (Key == Qt::Key_R || Key == Qt::Key_H)) {
        // Ctrl+R works as well as Ctrl+H, though the popup menu shows just the latter.
        Guarded([&] { ReplaceBtnClick(Memo); });
        Used = true;
    } else if (Ctrl && Key == Qt::Key_Slash) {
        // Also the keypad's divide key: it reports the same key with the keypad flag.
        if (CommentBtn->isEnabled())
            Guarded([this] { CommentBtnClick(); });
        // The key counts as used even when commenting is disabled, so it does not reach the editor
        // in that case either.
        Used = true;
    } else if (Key == Qt::Key_F3) {
        // Takes the editor that got the key, not the active tab's editor, as the place to search
        // on.
        Guarded([&] { EFindNextClick(Memo); });
        Used = true;
    } else if (Ctrl && Key == Qt::Key_F1) {
        Guarded([] { ShowHelpTopic(QStringLiteral("working-with-report-template")); });
        Used = true;
    } else if (Ctrl && Key == Qt::Key_Space) {
        Guarded([&] { SynCompletionProposalExecute(Memo); });
        Used = true;
    } else if (Ctrl && Key == Qt::Key_A) {
        Memo->selectAll(true);
        Used = true;
    }
    // Queued calls run after the current key event is finished, which is what both steps below
    // depend on.
    if (!Used) {
        // The key reaches the editor first; the selection state follows it.
        QMetaObject::invokeMethod(this, [this] { CheckSelection(); }, Qt::QueuedConnection);
        if (!Ctrl && (Key == Qt::Key_Period || Key == Qt::Key_Colon || Key == Qt::Key_Space) && Memo == DSMemo &&
            Memo->SQLCompletion()) {
            // The trigger characters ask for the list once the editor has taken the character.
            QPointer<TSQLEdit> P = Memo;
            // By the time this runs the editor may be gone or may have lost the focus, and a
            // completion list would then open in the wrong place. Both are tested first.
            QMetaObject::invokeMethod(
                this,
                [this, P] {
                    if (P && P->hasFocus())
                        Guarded([&] { SynCompletionProposalExecute(P); });
                },
                Qt::QueuedConnection);
        }
    }
    return Used;
}

qint32 TForm1::BookmarkLine(TSQLEdit* Memo, qint32 N) const
{
    // A number outside 0 to 9 gives -1, the same answer as a bookmark that is not set.
    if (!Memo || N < 0 || N >= BookmarkCount)
        return -1;
    // The marker is the only record of a bookmark, so Scintilla moves it along as lines are added
    // or removed above. The search takes a bit mask: bookmark 3 is marker 5, bit value 32. The
    // result counts from 0 and is -1 if no line has the mark.
    return Memo->markerFindNext(0, 1u << (FirstBookmarkMarker + N));
}

void TForm1::MemoGutterClick(TSQLEdit* Memo, Qt::MouseButton Button, qint32 X, qint32 Line)
{
    // Clicks in an editor that is not on the open tab, with another button, or beyond the ten
    // pixels of the bookmark margin are ignored.
    if (!Memo || Memo != GetActiveMemo() || Button != Qt::LeftButton || X >= 10 || Line < 0)
        return;
    // A click on a mark clears that bookmark.
    const unsigned Marks = Memo->markersAtLine(Line);
    // The marks of the line come as a bit mask. If a line has several bookmarks, one click removes
    // the lowest number and leaves the others.
    for (int N = 0; N < BookmarkCount; ++N)
        if (Marks & (1u << (FirstBookmarkMarker + N))) {
            Memo->markerDelete(Line, FirstBookmarkMarker + N);
            return;
        }
    // Otherwise the first free number goes to the line; with all ten in use, number 0 moves.
    int Free = -1;
    // The loop stops at the first number found free. With bookmarks 0, 1 and 3 set it ends with 2,
    // which becomes marker 4.
    for (int N = 0; N < BookmarkCount && Free < 0; ++N)
        if (BookmarkLine(Memo, N) < 0)
            Free = N;
    if (Free < 0) {
        Free = 0;
        // The old mark has to go first, otherwise number 0 would stand on two lines and
        // BookmarkLine would find just the upper one.
        Memo->markerDeleteAll(FirstBookmarkMarker);
    }
    // The pictures have to be defined by the time a mark is shown, or Scintilla would draw its
    // standard symbol instead of the digit.
    DefineBookmarkMarkers(Memo);
    Memo->markerAdd(Line, FirstBookmarkMarker + Free);
}

TSQLEdit* TForm1::PopupTarget() const
{
    // The wizard's editor comes first while there is one, then the editor last opened with the
    // popup menu, then whatever editor has the focus. The hook may be unset or may return null,
    // and the result can be null as well.
    if (WizardSQLEditor)
        if (TSQLEdit* W = WizardSQLEditor())
            return W;
    if (FPopupMemo)
        return FPopupMemo;
    return qobject_cast<TSQLEdit*>(QApplication::focusWidget());
}

void TForm1::MemoPopupPopup()
{
    // The captions are looked up each time the menu opens, not once at creation, where the items
    // got just their internal names as text.
    NCancel->setText(GetLangStrDef(718, QStringLiteral("&Undo")));
    NCancel->setStatusTip(GetLangStrDef(719, QStringLiteral("Undo the last change")));
    NCut->setText(GetLangStrDef(720, QStringLiteral("Cu&t")));
    NCut->setStatusTip(GetLangStrDef(721, QStringLiteral("Cut the selection to the clipboard")));
    NCopy->setText(GetLangStrDef(722, QStringLiteral("&Copy")));
    NCopy->setStatusTip(GetLangStrDef(723, QStringLiteral("Copy the selection to the clipboard")));
    NPaste->setText(GetLangStrDef(724, QStringLiteral("&Paste")));
    NPaste->setStatusTip(GetLangStrDef(725, QStringLiteral("Paste the clipboard's text")));
    NSelectAll->setText(GetLangStrDef(726, QStringLiteral("Select &All")));
    NSelectAll->setStatusTip(GetLangStrDef(727, QStringLiteral("Select the whole text")));
    NFindInMemo->setText(GetLangStrDef(729, QStringLiteral("&Find...")));
    NReplaceInMemo->setText(GetLangStrDef(730, QStringLiteral("&Replace...")));
    NFindInMemoNext->setText(GetLangStrDef(731, QStringLiteral("Search A&gain")));
    NEditorProp1->setText(GetLangStrDef(328, QStringLiteral("E&ditor Options...")));
    NHotKeys->setText(GetLangStrDef(728, QStringLiteral("&Keyboard Shortcuts")));
    // The captions are in place by now, so without an editor the menu still reads properly; only
    // the states stay as they were.
    TSQLEdit* M = PopupTarget();
    if (!M)
        return;
    // Moves the focus to the editor the menu is for, so that typing goes on there once the menu is
    // closed.
    M->setFocus();
    NCancel->setEnabled(M->isUndoAvailable());
    NCut->setEnabled(M->hasSelectedText());
    NCopy->setEnabled(M->hasSelectedText());
    NPaste->setEnabled(ClipboardHasText());
    NSelectAll->setEnabled(M->lines() > 0);
    // In the wizard's editor the search items and their separator are hidden. They are shown again
    // on the next opening for another editor, so the loop sets both states.
    const bool Wizard = WizardSQLEditor && WizardSQLEditor() == M;
    QAction* N17 = MemoPopup->findChild<QAction*>(QStringLiteral("N17"));
    for (QAction* A : {static_cast<QAction*>(NFindInMemo), static_cast<QAction*>(NReplaceInMemo),
                       static_cast<QAction*>(NFindInMemoNext), N17})
        if (A)
            A->setVisible(!Wizard);
    if (!Wizard) {
        // The states are copied from the tool bar, so the menu and the buttons agree on when
        // searching is possible.
        NFindInMemo->setEnabled(SearchBtn->isEnabled());
        NReplaceInMemo->setEnabled(ReplaceBtn->isEnabled());
        NFindInMemoNext->setEnabled(NFindInMemo->isEnabled());
    }
}

void TForm1::NCancelClick(qint32 Tag)
{
    TSQLEdit* M = PopupTarget();
    if (!M)
        return;
    switch (Tag) {
    case 501:
        // Tested again here, since the item's state dates from the moment the menu was opened.
        if (M->isUndoAvailable())
            M->undo();
        break;
    case 502: M->cut(); break;
    case 503: M->copy(); break;
    case 504: M->paste(); break;
    case -506: M->selectAll(true); break;
    default: break;
    }
    // Just the buttons are refreshed here. For the three design editors the edit itself reaches
    // the report through textChanged and the queued check.
    CheckMemoControlsStatus();
}

// ---------------------------------------------------------------------------------------------
// Tool buttons

void TForm1::CopyBtnClick()
{
    TSQLEdit* M = GetActiveMemo();
    if (!M)
        return;
    // Without a selection the whole text is copied, and it stays selected afterwards, so
    // CheckSelection then enables cutting and copying.
    if (!M->hasSelectedText())
        M->selectAll(true);
    M->copy();
    CheckSelection();
}

void TForm1::UndoBtnClick()
{
    if (TSQLEdit* M = GetActiveMemo())
        M->undo();
    MemoChange(nullptr);
}

void TForm1::RedoBtnClick()
{
    if (TSQLEdit* M = GetActiveMemo())
        M->redo();
    MemoChange(nullptr);
}

void TForm1::CommentBtnClick()
{
    // No call to MemoChange is needed: the changed text raises textChanged, which queues the
    // check.
    if (TSQLEdit* M = GetActiveMemo())
        M->CommentOrUncommentSelection();
}

void TForm1::PrintBtnClick()
{
    TSQLEdit* M = GetActiveMemo();
    if (!M)
        return;
    // The editor's pages are drawn into a PDF with the current printer's paper, which then goes
    // to the current queue as one job.
    TPrinter& P = Printer();
    const QString Queue = P.PrinterName();
    if (Queue.isEmpty())
        throw std::runtime_error(GetLangStrDef(46521, QStringLiteral("No printer is installed.")).toStdString());
    // The directory and the PDF in it are removed when this object goes out of scope, on the error
    // paths too. The job is therefore given the file's contents and not its path.
    QTemporaryDir Dir;
    if (!Dir.isValid())
        throw std::runtime_error(Dir.errorString().toStdString());
    const QString File = Dir.filePath(QStringLiteral("editor.pdf"));
    {
        // The inner block ends the life of the printer object before the file is opened for
        // reading.
        QsciPrinter Out(QPrinter::HighResolution);
        P.ApplyTo(Out);
        // The output format and file name are set after ApplyTo, so they hold whatever that call
        // has set.
        Out.setOutputFormat(QPrinter::PdfFormat);
        Out.setOutputFileName(File);
        Out.setDocName(ProductName());
        Out.setCreator(ProductName());
        Out.setWrapMode(QsciScintilla::WrapWord);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const int Printed = Out.printRange(M);
        // The waiting cursor is taken off before the result is looked at, so the early return
        // cannot leave it on. If nothing was printed, the method ends without sending a job.
        QApplication::restoreOverrideCursor();
        if (Printed <= 0)
            return;
    }
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        throw std::runtime_error(F.errorString().toStdString());
    SendPdfJob(Queue, ProductName(), F.readAll());
}

// ---------------------------------------------------------------------------------------------
// Text files

QString TForm1::ReadTextFile(const QString& FileName)
{
    // A file that cannot be opened raises an exception with its path and the system's message, so
    // an empty result means that there was no text.
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(FileName), F.errorString()).toStdString());
    const QByteArray Data = F.readAll();
    // A byte-order mark decides the encoding (and is not part of the text); else UTF-8, and
    // bytes that are not UTF-8 are read as Latin-1 rather than lost.
    if (const std::optional<QStringConverter::Encoding> E = QStringConverter::encodingForData(Data)) {
        // For example, the bytes EF BB BF 41 announce UTF-8 and give "A".
        QStringDecoder D(*E, QStringDecoder::Flag::Stateless);
        QString S = D.decode(Data);
        // Takes off a mark the decoder has left in front, one at most; the same character further
        // inside the text is kept.
        if (!S.isEmpty() && S.front() == QChar(0xFEFF))
            S.remove(0, 1);
        return S;
    }
    // A stateless decoder reports a sequence that is cut off at the end as an error instead of
    // waiting for more bytes. A file ending in the single byte E9 is therefore read again as
    // Latin-1, where that byte is "é".
    QStringDecoder D(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString S = D.decode(Data);
    return D.hasError() ? QString::fromLatin1(Data) : S;
}

void TForm1::LoadMemoText(TkmSynEdit* AcceptMemo, const QString& FileName, const QString& DSText)
{
    if (!AcceptMemo)
        return;
    // An empty file name means that DSText is the text to load. The file is read before SetText is
    // called, so a read error leaves the editor's text, bookmarks and modified flag untouched.
    AcceptMemo->SetText(FileName.isEmpty() ? DSText : ReadTextFile(FileName));
    // The bookmarks belonged to the text that was just replaced.
    for (int N = 0; N < BookmarkCount; ++N)
        AcceptMemo->markerDeleteAll(FirstBookmarkMarker + N);
    // A loaded text counts as an edit. MemoChange skips an editor that is not modified, so without
    // this flag the new text would not reach the report.
    AcceptMemo->setModified(true);
    // Other editors can be filled through this method too; they have no part of the report behind
    // them, so MemoChange is left out for them.
    if (auto* M = qobject_cast<TSQLEdit*>(AcceptMemo); M && (M == DescrMemo || M == DSMemo || M == ReportMemo))
        MemoChange(M);
    repaint();
    // After a drop from another program this window may still be in the background.
    if (!isActiveWindow())
        activateWindow();
    AcceptMemo->setFocus();
}

QString TForm1::OpenTextFile(bool IsSQL)
{
    TKMOpenDialog D(this);
    D.SetTitle(GetLangStrDef(213, QStringLiteral("Open text file")));
    D.SetFilterIndex(1);
    D.SetFileName(QString());
    D.SetInitialDir(OpenDlgInitialDir);
    const QString Sql = GetLangStrDef(203, QStringLiteral("SQL files|*.sql"));
    const QString Txt = GetLangStrDef(207, QStringLiteral("Text files|*.txt;*.csv"));
    const QString All = GetLangStrDef(204, QStringLiteral("All files|*"));
    // The first filter is the one preselected, so the kind that fits the editor is put in front
    // and the other kinds stay within reach.
    D.SetFilter(IsSQL ? Sql + u'|' + Txt + u'|' + All : Txt + u'|' + Sql + u'|' + All);
    D.SetDefaultExt(IsSQL ? QStringLiteral("sql") : QStringLiteral("txt"));
    // An empty name tells the caller that the dialog was cancelled.
    if (!D.Execute())
        return QString();
    // Opening and saving share the last used folder, so the next dialog of either kind starts
    // there.
    OpenDlgInitialDir = SaveDlgInitialDir = QFileInfo(D.FileName()).absolutePath();
    return D.FileName();
}

QString TForm1::SaveTextFile(TSQLEdit* Memo, bool IsSQL)
{
    // A text of blanks alone is not saved, and the caller gets the same empty name as after a
    // cancelled dialog.
    if (!Memo || Memo->Text().trimmed().isEmpty())
        return QString();
    TKMSaveDialog D(this);
    D.SetOverwritePrompt(true);
    D.SetFilterIndex(1);
    D.SetFileName(QString());
    D.SetInitialDir(SaveDlgInitialDir);
    const QString Sql = GetLangStrDef(203, QStringLiteral("SQL files|*.sql"));
    const QString Txt = GetLangStrDef(207, QStringLiteral("Text files|*.txt;*.csv"));
    const QString All = GetLangStrDef(204, QStringLiteral("All files|*"));
    if (IsSQL) {
        D.SetTitle(GetLangStrDef(201, QStringLiteral("Save SQL file")));
        D.SetFilter(Sql + u'|' + Txt + u'|' + All);
        D.SetDefaultExt(QStringLiteral("sql"));
    } else {
        D.SetTitle(GetLangStrDef(212, QStringLiteral("Save text file")));
        D.SetFilter(Txt + u'|' + All);
        D.SetDefaultExt(QStringLiteral("txt"));
    }
    if (!D.Execute())
        return QString();
    const QString Name = D.FileName();
    OpenDlgInitialDir = SaveDlgInitialDir = QFileInfo(Name).absolutePath();
    // Written as UTF-8 through a temporary file, so a failed write keeps the old file.
    QSaveFile F(Name);
    // The steps stop at the first failure, and the error text then comes from that step. The
    // target file is replaced by commit; if it is not reached, QSaveFile discards what was
    // written.
    if (!F.open(QIODevice::WriteOnly) || F.write(Memo->Text().toUtf8()) < 0 || !F.commit())
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(Name), F.errorString()).toStdString());
    // The editor's modified flag is left alone: it tells whether edits go to the report and does
    // not record that a copy was saved to a file.
    return Name;
}

void TForm1::OpenTextBtnClick()
{
    TSQLEdit* M = GetActiveMemo();
    if (!M)
        return;
    const QString File = OpenTextFile(DesignTabs->currentIndex() == 1);
    // The empty third argument is not used, since a file name is given.
    if (!File.isEmpty())
        LoadMemoText(M, File, QString());
}

void TForm1::SaveTextBtnClick()
{
    if (TSQLEdit* M = GetActiveMemo())
        SaveTextFile(M, DesignTabs->currentIndex() == 1);
}

void TForm1::MemoDropFiles(TSQLEdit* Memo, const QStringList& Files)
{
    const int Tab = DesignTabs->currentIndex();
    // Dropped files are taken on the description and SQL tabs only, so a drop cannot replace the
    // report template. Of several files the first one is loaded.
    if (Files.isEmpty() || (Tab != 0 && Tab != 1) || Memo == ReportMemo)
        return;
    LoadMemoText(Memo, Files.first(), QString());
}

// ---------------------------------------------------------------------------------------------
// Font and colours

void TForm1::ApplyEditorSettings()
{
    const TProgramSettings& S = Settings;
    QFont F(S.CodeEditFontName);
    // Qt rejects a point size of 0 or less, so a missing or damaged setting is raised to 1.
    F.setPointSize(qMax(1, S.CodeEditFontSize));
    // If the chosen font is not installed, the hint asks Qt for a fixed-width one in its place.
    F.setStyleHint(QFont::Monospace);
    // A negative index means that no colour was chosen. The text and paper then come from the
    // application's palette, so the editors follow a light or dark desktop.
    const QColor FontColor = S.CodeEditDefaultFGColor >= 0 ? PaletteColor(S.CodeEditDefaultFGColor)
                                                           : QApplication::palette().color(QPalette::Text);
    const QColor Paper = S.CodeEditDefaultBGColor >= 0 ? PaletteColor(S.CodeEditDefaultBGColor)
                                                       : QApplication::palette().color(QPalette::Base);
    // The line of the caret stands out a little from the paper: light yellow on a light paper,
    // a shade lighter than the paper on a dark one.
    const QColor CaretLine = FontColor.lightnessF() > Paper.lightnessF()
                                 ? QColor::fromRgbF(float(Paper.redF() * 0.9 + FontColor.redF() * 0.1),
                                                    float(Paper.greenF() * 0.9 + FontColor.greenF() * 0.1),
                                                    float(Paper.blueF() * 0.9 + FontColor.blueF() * 0.1))
                                 : QColor(0xFF, 0xFF, 0xE1);
    for (TSQLEdit* E : {DescrMemo, DSMemo, ReportMemo}) {
        // QScintilla ignores these three for an editor with a lexer, so they take effect on the
        // description. The other two editors get their font and colours through the highlighters
        // further down.
        E->setFont(F);
        E->setColor(FontColor);
        E->setPaper(Paper);
        // The description does not show its caret line. On a dark paper the colour is nine tenths
        // paper and one tenth text: a channel of 32 under a text channel of 224 becomes about 51.
        if (E != DescrMemo)
            E->setCaretLineBackgroundColor(CaretLine);
        // The gutter of a dark editor takes the window's colours rather than the light grey of
        // the editor component.
        if (FontColor.lightnessF() > Paper.lightnessF()) {
            const QPalette& Pal = E->palette();
            E->setMarginsBackgroundColor(Pal.color(QPalette::Window));
            E->setMarginsForegroundColor(
                kmGdiColor::ReadableTextColor(Pal.color(QPalette::WindowText), Pal.color(QPalette::Window)));
        }
        E->setMarginsFont(F);
        // Without a chosen error colour the mark falls back to the paper, and below to the text
        // colour, so the line does not stand out though it is still recorded as marked.
        E->setMarkerBackgroundColor(S.CodeEditErrLineBGColor >= 0 ? PaletteColor(S.CodeEditErrLineBGColor) : Paper,
                                    ErrLineMarker);
        E->setIndicatorForegroundColor(
            S.CodeEditErrLineFGColor >= 0 ? PaletteColor(S.CodeEditErrLineFGColor) : FontColor, ErrLineIndicator);
        // This runs after the calls in CreateEditorControls and again sets the completion of each
        // editor, so the description and the template have to be switched off here as well.
        E->SetSQLCompletion(E == DSMemo ? S.SQLCompletion : false);
        E->SetFNamesCompletion(E == DSMemo ? S.FieldNamesCompletion : true);
        E->SetTNamesCompletion(E == DSMemo ? S.TableNamesCompletion : true);
    }
    // One row describes a kind of token for both highlighters, so the SQL and the template show it
    // in the same colours.
    struct TAttr {
        int SqlStyle;
        int DfmStyle;  // -1: the component text keeps its own
        qint32 Fg, Bg, Style;
        qint32 ShippedFg;  // the text colour a first start has
    };
    // A settings object as constructed holds the standard colours, which are compared below with
    // the ones in use.
    const TProgramSettings Shipped;
    const TAttr Attrs[] = {
        {TSynSQLSyn::stString, TSynGeneralSyn::stString, S.CodeEditStrFGColor, S.CodeEditStrBGColor, S.CodeEditStrStyle,
         Shipped.CodeEditStrFGColor},
        {TSynSQLSyn::stComment, -1, S.CodeEditCommentFGColor, S.CodeEditCommentBGColor, S.CodeEditCommentStyle,
         Shipped.CodeEditCommentFGColor},
        {TSynSQLSyn::stNumber, TSynGeneralSyn::stNumber, S.CodeEditNumFGColor, S.CodeEditNumBGColor, S.CodeEditNumStyle,
         Shipped.CodeEditNumFGColor},
        {TSynSQLSyn::stIdentifier, TSynGeneralSyn::stIdentifier, S.CodeEditIdentFGColor, S.CodeEditIdentBGColor,
         S.CodeEditIdentStyle, Shipped.CodeEditIdentFGColor},
        {TSynSQLSyn::stKey, TSynGeneralSyn::stKey, S.CodeEditKeyFGColor, S.CodeEditKeyBGColor, S.CodeEditKeyStyle,
         Shipped.CodeEditKeyFGColor},
    };
    // The shipped token colours are meant for a light paper: on the paper the palette or the user
    // gives (and on the caret's line) each keeps its hue, made just light or dark enough to read.
    // A colour the user chose stays as chosen.
    auto TokenColor = [&](qint32 Index, qint32 ShippedIndex, const QColor& Bg) {
        // Compared by index, so a user who picks the standard colour by hand gets the adjusted
        // shade too. The caret's line matters just for tokens on the plain paper; a token with its
        // own background is judged against that background.
        const QColor C = PaletteColor(Index);
        return Index == ShippedIndex ? kmGdiColor::ReadableTextColor(C, Bg, Bg == Paper ? CaretLine : Bg) : C;
    };
    SynSQL->setDefaultFont(F);
    SynSQL->setDefaultColor(FontColor);
    SynSQL->setDefaultPaper(Paper);
    SynDFM->setDefaultFont(F);
    SynDFM->setDefaultColor(FontColor);
    SynDFM->setDefaultPaper(Paper);
    // The XML description keeps its lexer's colours on the editor's font and paper.
    SynXML->setDefaultFont(F);
    SynXML->setDefaultPaper(Paper);
    // For a QScintilla lexer, style -1 stands for all styles at once.
    SynXML->setFont(F, -1);
    SynXML->setPaper(Paper, -1);
    // A style number the lexer does not use has an empty description and is skipped. The colour
    // starts from the lexer's default and not from its current one, so applying the settings
    // repeatedly does not shift it further.
    for (int St = 0; St <= QsciScintillaBase::STYLE_MAX; ++St)
        if (!SynXML->description(St).isEmpty())
            SynXML->setColor(kmGdiColor::ReadableTextColor(SynXML->defaultColor(St), Paper, CaretLine), St);
    // Every style is first set back to plain text on plain paper. Styles without a row in the
    // table, and settings that have been cleared since the last call, would otherwise keep their
    // old look, so this must come before the table is applied.
    for (int St = 0; St < TSynSQLSyn::StyleCount; ++St) {
        SynSQL->setFont(F, St);
        SynSQL->setColor(FontColor, St);
        SynSQL->setPaper(Paper, St);
    }
    for (int St = 0; St < TSynGeneralSyn::StyleCount; ++St) {
        SynDFM->setFont(F, St);
        SynDFM->setColor(FontColor, St);
        SynDFM->setPaper(Paper, St);
    }
    // Comments in the template text have no setting of their own and start from a fixed blue. The
    // line has to follow the loop above, which would overwrite it.
    SynDFM->setColor(kmGdiColor::ReadableTextColor(QColor(0x00, 0x00, 0xFF), Paper, CaretLine),
                     TSynGeneralSyn::stComment);
    for (const TAttr& A : Attrs) {
        // A token without a background of its own lies on the paper. A token without a text colour
        // takes the editor's text colour as it is, with no adjustment for the background.
        const QColor Bg = A.Bg >= 0 ? PaletteColor(A.Bg) : Paper;
        const QColor Fg = A.Fg >= 0 ? TokenColor(A.Fg, A.ShippedFg, Bg) : FontColor;
        SynSQL->setColor(Fg, A.SqlStyle);
        SynSQL->setPaper(Bg, A.SqlStyle);
        SynSQL->setFont(StyledFont(F, A.Style), A.SqlStyle);
        // The row for comments has -1 here, so the blue set above stays in force for the template
        // text.
        if (A.DfmStyle >= 0) {
            SynDFM->setColor(Fg, A.DfmStyle);
            SynDFM->setPaper(Bg, A.DfmStyle);
            SynDFM->setFont(StyledFont(F, A.Style), A.DfmStyle);
        }
    }
    // Text already on screen is styled again with the new colours. The description has no
    // highlighter attached here and took its colours directly.
    for (TSQLEdit* E : {DSMemo, ReportMemo})
        E->recolor();
}

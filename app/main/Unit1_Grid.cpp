// The repository grid of the main window: its columns, colours, icons and row heights, the
// mouse and key commands on it, deleting and dropping reports, and Back and Forward through the
// repository history.
#include "Unit1.h"

#include "KMButton.h"
#include "KMReport.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "kmFormUtils.h"
#include "kmGraphicUtils.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportRepository.h"
#include "kmRtlFormat.h"
#include "kmStringGrid.h"
#include "repview.h"

#include <QScopeGuard>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>

#include <utility>

namespace {

// The kind pictures of column 0: drawn at 32 x 32 and scaled down to 16 x 16 with smoothing.
const QImage& KindPicture(bool Prepared)
{
    // Both pictures are built once, on the first call, by lambdas run in place, and the returned
    // reference stays valid for the rest of the program. Index 0 is a single sheet with green
    // lines, index 1 a pair of sheets with blue lines.
    static const QImage Pictures[2] = {[] {
                                           QImage I(32, 32, QImage::Format_ARGB32_Premultiplied);
                                           I.fill(Qt::transparent);
                                           QPainter P(&I);
                                           P.setRenderHint(QPainter::Antialiasing);
                                           P.setPen(QPen(QColor(40, 40, 40), 2));
                                           P.setBrush(QColor(255, 255, 255));
                                           P.drawRect(QRectF(7, 3, 18, 26));
                                           P.setPen(QPen(QColor(30, 140, 60), 2));
                                           // Gives three lines, at Y = 10, 16 and 22, inside the
                                           // sheet that spans 3 to 29.
                                           for (int Y = 10; Y <= 22; Y += 6)
                                               P.drawLine(11, Y, 21, Y);
                                           // Painting must end before scaled() reads the image, so
                                           // that no painter is still active on it.
                                           P.end();
                                           return I.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                                       }(),
                                       [] {
                                           QImage I(32, 32, QImage::Format_ARGB32_Premultiplied);
                                           I.fill(Qt::transparent);
                                           QPainter P(&I);
                                           P.setRenderHint(QPainter::Antialiasing);
                                           P.setPen(QPen(QColor(40, 40, 40), 2));
                                           P.setBrush(QColor(255, 236, 200));
                                           // The tinted sheet goes first, because the white one
                                           // drawn next at (5, 2) has to cover most of it and
                                           // leave only its right and lower edges showing.
                                           P.drawRect(QRectF(9, 5, 18, 24));
                                           P.setBrush(QColor(255, 255, 255));
                                           P.drawRect(QRectF(5, 2, 18, 24));
                                           P.setPen(QPen(QColor(30, 80, 170), 2));
                                           for (int Y = 9; Y <= 21; Y += 6)
                                               P.drawLine(9, Y, 19, Y);
                                           P.end();
                                           return I.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                                       }()};
    return Pictures[Prepared ? 1 : 0];
}

// The Delete key and the right mouse button on the grid.
class TGridCommands : public QObject {
public:
    // The form is also the QObject parent, so the filter is deleted with it and FForm needs no
    // null check.
    explicit TGridCommands(TForm1* Form) : QObject(Form), FForm(Form) {}

protected:
    // Returning true swallows the event. For keys GridKeyDown decides that; a right button release
    // is swallowed in all cases, so the grid does not handle it a second time.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress && Watched == FForm->Grid)
            return FForm->GridKeyDown(static_cast<QKeyEvent*>(Event));
        // Mouse events of a scrolling widget arrive at its viewport and key events at the widget
        // itself, which is why InstallGridCommands puts this filter on both.
        if (Event->type() == QEvent::MouseButtonRelease && Watched == FForm->Grid->viewport()) {
            auto* M = static_cast<QMouseEvent*>(Event);
            if (M->button() == Qt::RightButton) {
                const QPoint Pos = M->position().toPoint();
                FForm->Guarded([&] { FForm->GridMouseUp(Qt::RightButton, Pos); });
                return true;
            }
        }
        return false;
    }

private:
    TForm1* FForm;
};

// A name without a trailing slash (a root keeps its own).
QString WithoutTrailingSlash(QString S)
{
    // The size test keeps a lone slash: "/data/reports//" becomes "/data/reports", while "/" stays
    // as it is.
    while (S.size() > 1 && (S.endsWith(u'/') || S.endsWith(u'\\')))
        S.chop(1);
    return S;
}

} // namespace

// A folder, or no repository at all, has three columns: kind, file name and description. Otherwise
// there is one column per key field between kind and description, so two key fields give four
// columns.
qint32 TForm1::GetGridColCount(const TkmReportRepository* Repository)
{
    if (!Repository || Repository->IsFolder())
        return 3;
    QStringList Names;
    Repository->GetKeyFieldNamesList(Names);
    return qint32(Names.size()) + 2;
}

// Relies on the column count being set beforehand, since the description title goes to whatever
// column is last.
void TForm1::SetGridTitles()
{
    TkmReportRepository* Repository = SelectedRepository();
    Grid->SetCells(0, 0, GetLangStrDef(540, QStringLiteral("Kind")));
    if (!Repository || Repository->IsFolder()) {
        Grid->SetCells(1, 0, GetLangStrDef(541, QStringLiteral("File name")));
    } else {
        QStringList Names;
        Repository->GetKeyFieldNamesList(Names);
        // The second test keeps key names out of the description column even when there are more
        // names than columns. With four columns, names 0 and 1 go to columns 1 and 2, and column 3
        // is left for the description.
        for (int I = 0; I < Names.size() && I + 1 < Grid->ColCount() - 1; ++I)
            Grid->SetCells(I + 1, 0, Names[I]);
    }
    Grid->SetCells(Grid->ColCount() - 1, 0, GetLangStrDef(542, QStringLiteral("Description")));
}

// Fills in the look of one cell while the grid paints. The order matters: row colours are set
// first, then the kind column overrides the text colour.
void TForm1::GridGetCellParams(qint32 ACol, qint32 ARow, TCellParams& Params)
{
    if (ARow == 0) {
        Params.Font.Color = clBlue;
        Params.Font.setBold(true);
        return;
    }
    if (Grid->IsEmpty())
        return;
    TkmReportDescr D;
    // A row without a descriptor is still painted: it gets the colours of a dynamic report and no
    // picture.
    const bool Known = RowDescr(ARow, D);
    // Descriptions may wrap over several lines and so start at the top; the other cells are
    // centred in the row's height.
    Params.Layout = ACol == Grid->ColCount() - 1 ? tlTop : tlCenter;
    const bool Selected = Params.State & (gdSelected | gdRowSelected);
    // The light shades tell static from dynamic reports on a light face; on a dark one the
    // palette gives the rows (the alternate colour for static reports) and the selection.
    const bool Dark = HasDarkPalette(Grid);
    const QPalette& Pal = Grid->palette();
    if (Selected) {
        Params.BackColor = Dark ? QColorToColor(Pal.color(QPalette::Highlight)) : TColor(0x00BBCCCC);
        Params.Font.Color = Dark ? QColorToColor(Pal.color(QPalette::HighlightedText)) : clNavy;
    } else {
        if (Dark)
            Params.BackColor = QColorToColor(Pal.color(Known && D.IsStatic ? QPalette::AlternateBase : QPalette::Base));
        else
            Params.BackColor = Known && D.IsStatic ? TColor(0x00FFDCC0) : TColor(0x00C0DCC0);
        Params.Font.Color = Dark ? QColorToColor(Pal.color(QPalette::Text)) : clBlack;
        // Text starting with three question marks is shown in red, though not in the kind column
        // and not in a selected row, where the selection colour wins.
        if (ACol > 0 && Params.Text.startsWith(QLatin1String("???")))
            Params.Font.Color = clRed;
    }
    if (ACol == 0) {
        if (Settings.ShowIcons && Known) {
            Params.Bitmap = std::make_unique<QImage>(KindPicture(D.IsStatic));
            // Leaves room for the 16 pixel picture and a gap of 4. RefreshGrid adds the same 20 to
            // the width of the kind column, so change both together.
            Params.TextOffset = 20;
        }
        if (!Selected)
            Params.Font.Color = clGray;
    }
}

// Lays out the whole grid: column widths first, then row heights, because the wrapping of a
// description depends on the final width of its column.
void TForm1::RefreshGrid()
{
    if (!Grid || Grid->ColCount() < 2)
        return;
    // The handler calls RefreshGrid itself, so it is taken off while the widths are set here, or
    // each change would start the layout again. It is put back after the last row; do not add an
    // early return in between.
    auto SizeChanged = std::exchange(Grid->OnColumnSizeChanged, nullptr);
    const QFontMetrics FM(Grid->font());
    QFont Bold = Grid->font();
    Bold.setBold(true);
    const QFontMetrics BoldFM(Bold);
    const int DescrCol = Grid->ColCount() - 1;
    const int Client = Grid->viewport()->width();
    // The kind column fits its texts (and the picture), the name or key columns their longest
    // value up to half the grid each, the description the rest.
    int KindWidth = BoldFM.horizontalAdvance(Grid->Cells(0, 0)) + 18;
    KindWidth = qMax(KindWidth, FM.horizontalAdvance(QStringLiteral("dtt")) + (Settings.ShowIcons ? 20 : 2) + 6);
    Grid->SetColWidths(0, KindWidth);
    int Used = KindWidth;
    for (int Col = 1; Col < DescrCol; ++Col) {
        int W = BoldFM.horizontalAdvance(Grid->Cells(Col, 0)) + 18;
        for (int Row = 1; Row < Grid->RowCount(); ++Row)
            W = qMax(W, FM.horizontalAdvance(Grid->CellView(Col, Row).toString()) + 8);
        // No name or key column takes more than half the viewport, but the cap never falls below
        // 40. A viewport of 800 allows 400, one of 60 still allows 40.
        W = qMin(W, qMax(40, Client / 2));
        Grid->SetColWidths(Col, W);
        Used += W + 1;
    }
    // The description takes what is left, but at least 60, so the columns together can be wider
    // than the viewport. For example, with a viewport of 800, a kind column of 50 and a name
    // column of 200, Used is 251 and the description gets 547.
    Grid->SetColWidths(DescrCol, qMax(60, Client - Used - 2));
    // Each description shows whole, word-wrapped, within the height limit.
    const int TextWidth = qMax(8, Grid->ColWidths(DescrCol) - 4);
    const int MaxHeight = Settings.FullDescription ? 240 : 54;
    // Laying a text out is the costly part: a description that several reports share (an
    // empty one above all) is measured once.
    QHash<QStringView, int> Heights;
    for (int Row = 1; Row < Grid->RowCount(); ++Row) {
        // The keys of Heights are views and not copies, so the cell texts must stay in place until
        // this loop has finished.
        const QStringView Text = Grid->CellView(DescrCol, Row);
        int H = 18;
        if (!Text.isEmpty()) {
            const auto Known = Heights.constFind(Text);
            if (Known != Heights.cend()) {
                H = *Known;
            } else {
                const QString Whole = Text.toString();
                // Only a text with a line break or one wider than the column needs the layout; any
                // other keeps the single-line height of 18.
                if (Text.contains(u'\n') || FM.horizontalAdvance(Whole) > TextWidth)
                    H = FM.boundingRect(QRect(0, 0, TextWidth, 100000), Qt::TextWordWrap, Whole).height() + 4;
                Heights.insert(Text, H);
            }
        }
        // A text that needs 300 is cut to 240 with full descriptions on and to 54 with them off.
        Grid->SetRowHeights(Row, qBound(18, H, MaxHeight));
    }
    Grid->OnColumnSizeChanged = std::move(SizeChanged);
    Settings.DescriptionColWidth = Grid->ColWidths(DescrCol);
}

// Loads the report of the current row for the design tab that shows. Deleting a report and moving
// through the history end with this call too, so that the editors follow the grid.
void TForm1::GridClick()
{
    if (SelectedRepository() && !ReportDescrs.isEmpty())
        UpdateReportData(Grid->Row(), DesignTabs->currentIndex(), false);
}

void TForm1::GridDblClick()
{
    ClosePreview();
    // The double-click handler passes on no position, so the cell is worked out from the mouse
    // cursor, in viewport coordinates. Row 0, the titles, and a position outside the rows are then
    // ruled out by the Y test.
    const QPoint Pos = Grid->viewport()->mapFromGlobal(QCursor::pos());
    const TGridCoord Cell = Grid->MouseCoord(Pos.x(), Pos.y());
    if (Cell.Y < 1 || !Pages->isEnabled() || Grid->Cells(0, Grid->Row()).isEmpty())
        return;
    Pages->setCurrentIndex(1);
}

bool TForm1::GridKeyDown(QKeyEvent* Event)
{
    // Only a plain Delete counts. With Shift or Ctrl, or from the numeric keypad, which Qt reports
    // with a modifier of its own, the key goes on to the grid.
    if (Event->key() != Qt::Key_Delete || Event->modifiers() != Qt::NoModifier)
        return false;
    if (DelBtn->isEnabled())
        Guarded([this] { DelBtnClick(); });
    // The key counts as handled even while the button is disabled, so the grid never acts on it by
    // itself.
    return true;
}

void TForm1::GridMouseUp(Qt::MouseButton Button, const QPoint& Pos, bool Popup)
{
    if (Button != Qt::RightButton)
        return;
    // The row under the mouse becomes the current one, as a left click would make it.
    const TGridCoord Cell = Grid->MouseCoord(Pos.x(), Pos.y());
    // A click on the titles, below the last row or on the current row leaves the selection alone,
    // but the menu is still built.
    if (Cell.Y >= 1 && Cell.Y < Grid->RowCount() && Cell.Y != Grid->Row()) {
        bool CanSelect = true;
        // The grid's own selection handler is asked first and may refuse through CanSelect; the
        // current row then stays. The column can be negative beside the cells, hence the lower
        // limit of 0.
        if (Grid->OnSelectCell)
            Grid->OnSelectCell(Grid, qMax(0, Cell.X), Cell.Y, CanSelect);
        if (CanSelect)
            SelectRowQuietly(Cell.Y);
        // The queued load of the row runs before the menu shows.
        QCoreApplication::processEvents();
    }
    delete FGridMenu;
    FGridMenu = new TkmPopupMenu(this);
    FGridMenu->setObjectName(QStringLiteral("GridMenu"));
    FGridMenu->Look = Menu->Look;
    // The same action objects are shown here as in NFile's menu, so their enabled state and
    // handlers are shared and nothing has to be kept in step.
    if (NFile->menu())
        for (QAction* A : NFile->menu()->actions())
            FGridMenu->addAction(A);
    if (Popup) {
        const QPoint At = QCursor::pos();
        FGridMenu->Popup(At.x(), At.y());
    }
}

void TForm1::DelBtnClick()
{
    HidePopupPanel();
    if (!EditingAllowed()) {
        ShowEditingDisabledMessage();
        return;
    }
    TkmReportRepository* Repository = SelectedRepository();
    TkmReportDescr D;
    // The descriptor is fetched before anything is closed, and an empty grid or a row without a
    // report ends the command here.
    if (!Repository || !RowDescr(Grid->Row(), D))
        return;
    ClosePreview();
    if (ShowPrompt(GetLangStrDef(134, QStringLiteral("Delete the selected report?")), MB_YESNO, MB_ICONWARNING) !=
        IDYES)
        return;
    // Comes after the question, so that answering No leaves the data open.
    CloseDS();
    if (!Repository->DeleteReport(D))
        ShowPrompt(Format(GetLangStrDef(46122, QStringLiteral("The report could not be deleted:\n%s")),
                          {D.FileName.isEmpty() ? D.KeyFieldValues : QDir::toNativeSeparators(D.FileName)}),
                   MB_OK, MB_ICONERROR);
    // The deleted report's row goes; the next one is shown.
    FHasLoadedDescr = false;
    // Both resets come before the refresh, so that it and the load after it start with no loaded
    // report and no unsaved changes on record.
    FLoadedDescr = TkmReportDescr();
    MainReport->SetModified(false);
    RefreshRepository();
    GridClick();
}

void TForm1::GridDropFiles(const QStringList& Files)
{
    if (BringToFront)
        BringToFront();
    else {
        raise();
        activateWindow();
    }
    // Only a folder dropped alone switches the directory. In a drop of several items onto a folder
    // repository, folders are skipped further down.
    if (Files.size() == 1 && QFileInfo(Files.first()).isDir()) {
        SetDirectory(Files.first());
        return;
    }
    TkmReportRepository* R = SelectedRepository();
    if (!R)
        return;
    qint32 Added = 0;
    for (const QString& File : Files) {
        const QFileInfo Source(File);
        if (R->IsFolder()) {
            if (!Source.isFile())
                continue;
            // The very name the copy gets is the one asked about; a file that is no report
            // gets none and is not copied.
            const QString Target = R->FolderTargetFileName(File, QString());
            if (Target.isEmpty())
                continue;
            // Canonical paths make links and different spellings of one file compare equal. The
            // path of a missing file is empty, so existence is tested before the comparison.
            const QFileInfo TargetInfo(Target);
            // A file of the repository's own folder is its own target: nothing to copy.
            if (TargetInfo.exists() && TargetInfo.canonicalFilePath() == Source.canonicalFilePath())
                continue;
            // Declining to replace skips this one file; the rest of the drop goes on.
            if (TargetInfo.exists() &&
                ShowPrompt(Format(GetLangStrDef(24, QStringLiteral("The file %s exists already. Replace it?")),
                                  {QDir::toNativeSeparators(Target)}),
                           MB_YESNO, MB_ICONWARNING) != IDYES)
                continue;
            QString Error;
            if (R->AddReport({}, File, Target, nullptr, Error))
                ++Added;
            else
                ShowPrompt(Format(GetLangStrDef(46123, QStringLiteral("The file could not be copied:\n%s")),
                                  {QDir::toNativeSeparators(File)}),
                           MB_OK, MB_ICONERROR);
            continue;
        }
        // Lower case lets "A.STT" through as well; files of other kinds are passed over without a
        // message.
        const QString Ext = Source.suffix().toLower();
        if (Ext != QLatin1String("stt") && Ext != QLatin1String("dtt"))
            continue;
        // Without this callback there is no way to get the key values, so the loop stops, but the
        // refresh at the end still runs.
        if (!AskRepositoryFieldValues)
            break;
        // The values stay when the server refuses them, so that the user only corrects them.
        QStringList Values;
        bool Cancelled = false;
        FFieldValuesFile = File;
        // Clears the file name on every way out of this pass: success, cancel, or an exception
        // from the dialog.
        const auto ForgetFile = qScopeGuard([this] { FFieldValuesFile.clear(); });
        // Asks for the values, tries to add the report, and on failure shows the error and asks
        // again. Only success or a cancelled dialog ends the loop.
        for (;;) {
            if (!AskRepositoryFieldValues(R, Values)) {
                Cancelled = true;
                break;
            }
            QString Error;
            bool Ok = false;
            // An exception becomes an error text here, so that it is treated like an ordinary
            // refusal and the entered values survive for the next try.
            try {
                Ok = R->AddReport(Values, File, QString(), nullptr, Error);
            } catch (const std::exception& E) {
                Error = QString::fromUtf8(E.what());
            }
            if (Ok) {
                ++Added;
                break;
            }
            ShowPrompt(Error.isEmpty() ? GetLangStrDef(149, QStringLiteral("An error occurred.")) : Error, MB_OK,
                       MB_ICONERROR);
        }
        // Cancelling ends the whole drop and not just this file. Reports added before it stay, and
        // the refresh below shows them.
        if (Cancelled)
            break;
    }
    if (Added > 0)
        RefreshRepository();
}

// --- Back and Forward ---------------------------------------------------------------------------

void TForm1::BackForwardStatus()
{
    // Without a list the position is -1 and the count 0, which turns both directions off.
    const qint32 Index = ReportRepositoryList ? ReportRepositoryList->ItemIndex() : -1;
    const qint32 Count = ReportRepositoryList ? ReportRepositoryList->Count() : 0;
    // The neighbour is read only when its direction is enabled; at the ends of the history Index -
    // 1 or Index + 1 lies outside the list.
    auto Hint = [this](qint32 Text, const char* Default, qint32 Neighbour, bool Enabled) {
        QString H = GetLangStrDef(Text, QLatin1String(Default));
        if (Enabled) {
            TkmReportRepository* R = ReportRepositoryList->Items(Neighbour);
            H += QStringLiteral(" - ") + R->Name() + u'|' + R->DBConnectionInfoName();
        }
        return H;
    };
    const bool Back = Index > 0;
    // The first test matters when no entry is current: -1 would otherwise count as lying before
    // the last one. With three entries and Index 0, Back is off and Forward on.
    const bool Forward = Index >= 0 && Index < Count - 1;
    BackBtn->setEnabled(Back);
    NBack->setEnabled(Back);
    ForwardBtn->setEnabled(Forward);
    NForward->setEnabled(Forward);
    const QString BackHint = Hint(307, "Back", Index - 1, Back);
    const QString ForwardHint = Hint(308, "Forward", Index + 1, Forward);
    SetHint(BackBtn, BackHint);
    SetHint(ForwardBtn, ForwardHint);
}

void TForm1::UpBtnClick(qint32 Tag)
{
    ClosePreview();
    if (!ReportRepositoryList)
        return;
    const qint32 Index = ReportRepositoryList->ItemIndex();
    // 1000 and 2000 mean one step back or forward; any other Tag is itself a position in the list.
    // From position 3 they lead to 2 and 4, while Tag 0 leads to the first entry. Positions must
    // therefore stay clear of these two values.
    const qint32 Target = Tag == 1000 ? Index - 1 : Tag == 2000 ? Index + 1 : Tag;
    if (Target < 0 || Target >= ReportRepositoryList->Count())
        return;
    SetRepository(ReportRepositoryList->Items(Target)->Name());
    GridClick();
}

// Rebuilds the list each time a button's popup opens, nearest entry first. At position 3 of five
// entries, Back lists 2, 1, 0 and Forward lists 4.
void TForm1::FillFoldersPopup(bool Back)
{
    FoldersPopup->clear();
    if (!ReportRepositoryList)
        return;
    FoldersPopup->Look.Images = ControlImages.get();
    const qint32 Index = ReportRepositoryList->ItemIndex();
    QList<qint32> Indexes;
    if (Back)
        for (qint32 I = Index - 1; I >= 0; --I)
            Indexes << I;
    else
        for (qint32 I = Index + 1; I < ReportRepositoryList->Count(); ++I)
            Indexes << I;
    for (qint32 I : std::as_const(Indexes)) {
        TkmReportRepository* R = ReportRepositoryList->Items(I);
        TkmMenuItem* Item = FoldersPopup->CreateMenuItem(WithoutTrailingSlash(R->Name()));
        Item->setParent(FoldersPopup);
        // Named by the repository's place in the history.
        Item->setObjectName(QStringLiteral("NFolder%1").arg(I));
        Item->setStatusTip(WithoutTrailingSlash(R->DBConnectionInfoName()));
        Item->setToolTip(WithoutTrailingSlash(R->DBConnectionInfoName()));
        Item->SetImageIndex(R->IsFolder() ? 38 : 23);
        Item->setProperty("Tag", I);
        // The position is captured by value, because the loop variable is gone by the time the
        // item is chosen. UpBtnClick takes it as a direct position.
        connect(Item, &QAction::triggered, this, [this, I] { Guarded([&] { UpBtnClick(I); }); });
        FoldersPopup->addAction(Item);
    }
}

// Connects the grid, buttons and menu items to the methods above. Call it once, after they have
// been created: connections and event filters add up, so a second call would run each menu command
// twice.
void TForm1::InstallGridCommands()
{
    Grid->OnGetCellParams = [this](QObject*, qint32 ACol, qint32 ARow, TCellParams& Params) {
        GridGetCellParams(ACol, ARow, Params);
    };
    Grid->OnDblClick = [this](QObject*) { Guarded([this] { GridDblClick(); }); };
    Grid->OnDropFiles = [this](QObject*, int, int, const QStringList& Files) {
        Guarded([&] { GridDropFiles(Files); });
    };
    Grid->OnColumnSizeChanged = [this](QObject*) { RefreshGrid(); };
    // Sorting moves the rows, while RowDescr looks reports up by row number, so the form has to
    // take over the new order.
    Grid->AfterSort = [this](QObject*) { TakeRowOrderFromGrid(); };
    // A click on a title sorts by that column; "#" holds numbers.
    Grid->SetOptions(Grid->Options() | goFixedRowClick);
    Grid->SetAutoSort(true);
    // As numbers 9 comes before 10, as text it would come after. The other columns sort as text,
    // ignoring case.
    Grid->OnGetColFormat = [this](QObject*, qint32 ACol, TSortStyle& Style, QString&, QString&) {
        Style = Grid->Cells(ACol, 0).trimmed() == QLatin1String("#") ? ssNumeric : ssAlphaNoCase;
    };
    auto* Commands = new TGridCommands(this);
    Grid->installEventFilter(Commands);
    Grid->viewport()->installEventFilter(Commands);

    DelBtn->OnClick = [this](QObject*) { Guarded([this] { DelBtnClick(); }); };
    connect(NDelete, &QAction::triggered, this, [this] { Guarded([this] { DelBtnClick(); }); });
    BackBtn->OnClick = [this](QObject*) { Guarded([this] { UpBtnClick(1000); }); };
    ForwardBtn->OnClick = [this](QObject*) { Guarded([this] { UpBtnClick(2000); }); };
    connect(NBack, &QAction::triggered, this, [this] { Guarded([this] { UpBtnClick(1000); }); });
    connect(NForward, &QAction::triggered, this, [this] { Guarded([this] { UpBtnClick(2000); }); });
    BackBtn->OnPopup = [this](QObject*, bool&) { FillFoldersPopup(true); };
    ForwardBtn->OnPopup = [this](QObject*, bool&) { FillFoldersPopup(false); };
    // The menu item passes the button as sender, so both take the same path.
    connect(NRefresh, &QAction::triggered, this, [this] { Guarded([this] { RefreshBtnClick(RefreshBtn); }); });
    NRefresh->setEnabled(true);
    RefreshBtn->setEnabled(true);
    RefreshBtn->OnClick = [this](QObject*) { Guarded([this] { RefreshBtnClick(RefreshBtn); }); };
    // Sets the buttons, menu items and hints to the current place in the history from the start.
    BackForwardStatus();
}

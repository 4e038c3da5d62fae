// The inspector as a tool window: its header (picture and object list), its footer (settings,
// help, data offset), the editing of its grid's value column, and its place among the designer's
// tool windows.
#include "Insp.h"

#include "InspRows.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "RepTree.h"
#include "TCustomComboBox.h"
#include "kmAppUtils.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmReportDesigner.h"
#include "kmRtlSettings.h"
#include "kmStringGrid.h"
#include "kmException.h"
#include "kmFormUtils.h"
#include "kmPropertyValues.h"
#include "Prompt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

void TInspFrm::BuildHeader(QVBoxLayout* L)
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(25);
    auto* H = new QHBoxLayout(Panel2);
    H->setContentsMargins(2, 2, 2, 1);
    H->setSpacing(2);
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(20, 20);
    Image1->setAlignment(Qt::AlignCenter);
    H->addWidget(Image1);
    ObjectCombo = new TCustomComboBox(Panel2, csOwnerDrawFixed);
    ObjectCombo->setObjectName(QStringLiteral("ObjectCombo"));
    ObjectCombo->SetSorted(true);
    ObjectCombo->setMaxVisibleItems(16);
    ObjectCombo->setFocusPolicy(Qt::ClickFocus);
    ObjectCombo->setFixedHeight(20);
    ObjectCombo->setMinimumWidth(60);
    ObjectCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ObjectCombo->OnChange = [this](QObject*) { ObjectComboChange(); };
    H->addWidget(ObjectCombo, 1);
    CaptionLabel = new QLabel(Panel2);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    QFont F = CaptionLabel->font();
    F.setBold(true);
    CaptionLabel->setFont(F);
    CaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CaptionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    CaptionLabel->hide();
    H->addWidget(CaptionLabel, 1);
    L->addWidget(Panel2);
}

void TInspFrm::BuildFooter(QVBoxLayout* L)
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(30);
    auto* H = new QHBoxLayout(Panel1);
    H->setContentsMargins(8, 3, 8, 3);
    FormBtn = new QPushButton(Panel1);
    FormBtn->setObjectName(QStringLiteral("FormBtn"));
    // A narrow inspector keeps its help button: the settings button gives way first.
    FormBtn->setMinimumWidth(60);
    connect(FormBtn, &QPushButton::clicked, this, [this] { FormBtnClick(); });
    H->addWidget(FormBtn);
    HelpBtn = new QToolButton(Panel1);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setAutoRaise(true);
    HelpBtn->setText(QStringLiteral("?"));
    HelpBtn->setFixedSize(41, 24);
    connect(HelpBtn, &QToolButton::clicked, this, [this] { HelpBtnClick(); });
    H->addWidget(HelpBtn);
    OffsetCheck = new QCheckBox(Panel1);
    OffsetCheck->setObjectName(QStringLiteral("OffsetCheck"));
    OffsetCheck->setVisible(false);
    connect(OffsetCheck, &QCheckBox::toggled, this, [this] { Grid->viewport()->update(); });
    H->addWidget(OffsetCheck);
    H->addStretch(1);
    L->addWidget(Panel1);
}

void TInspFrm::SetSelectionCaption(const QString& Caption)
{
    CaptionLabel->setText(Caption);
    CaptionLabel->setVisible(!Caption.isEmpty());
    ObjectCombo->setVisible(Caption.isEmpty());
}

void TInspFrm::SetHeaderPicture(int Picture)
{
    const QIcon I = TreeNodePicture(Picture);
    Image1->setPixmap(I.isNull() ? QPixmap() : I.pixmap(16, 16));
}

void TInspFrm::SetTexts()
{
    setWindowTitle(GetLangStrDef(40441, QStringLiteral("Object Inspector")));
    FormBtn->setText(GetLangStr(40442));
    HelpBtn->setToolTip(GetLangStr(40741).remove(QLatin1Char('&')));
    OffsetCheck->setText(GetLangStrDef(40443, QStringLiteral("Data offset")));
    Grid->setToolTip(GetLangStr(40444));
}

TInspEditState TInspFrm::EditState() const
{
    TInspEditState S;
    if (!Designer)
        return S;
    S.AbsIndex = Designer->AbsIndex;
    if (TkmReportDesignerBox* B = Designer->Box()) {
        S.SelectType = B->SelectType();
        S.BandIndex = B->BandIndex();
        S.SelectedCount = qint32(B->SelectedObjects().size());
    }
    if (TKMReport* R = Designer->Report())
        S.DataSourceType = R->DataOptions()->DataSourceType();
    return S;
}

qint32 TInspFrm::RowCodeOf(qint32 Row) const
{
    const QString Data = InspRowDataText(Grid, Row);
    return Data.contains(QLatin1Char('/')) ? InspRowCode(Data) : -1;
}

void TInspFrm::ApplyRow(qint32 Row)
{
    if (!Designer || RowCodeOf(Row) < 0)
        return;
    try {
        Designer->ApplyGridValues(Row);
    } catch (const Exception& E) {
        ShowPrompt(E.Message(), MB_OK, MB_ICONERROR);
    }
}

void TInspFrm::ConnectEditors()
{
    Grid->SetColWidths(0, 111);
    Grid->SetColWidths(1, 113);
    Grid->SetDefaultRowHeight(18);
    // The two columns share the window's width between them, each at least 48 pixels wide.
    Grid->SetMinColWidth(48);
    Grid->SetAutoFit(true);
    Grid->SetFlat(true);
    Grid->SetCellHints(true);
    Grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goEditing |
                     goAlwaysShowEditor);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the value column holds the cursor; a click on a caption moves it to the value.
    Grid->OnSelectCell = [this](QObject*, qint32 ACol, qint32 ARow, bool& CanSelect) {
        CanSelect = ACol == 1;
        if (!CanSelect && ARow >= 0 && ARow < Grid->RowCount()) {
            Grid->SetRow(ARow);
            Grid->SetCol(1);
        }
    };
    Grid->OnGetEditButtonStyle = [this](QObject*, qint32 ACol, qint32 ARow, TInplaceButtonStyle& Style) {
        const qint32 Code = RowCodeOf(ARow);
        if (ACol == 1 && Code >= 0)
            Style = InspButtonStyle(Code, EditState());
    };
    Grid->OnGetPicklist = [this](QObject*, qint32, qint32 ARow, QStringList& List) {
        const qint32 Code = RowCodeOf(ARow);
        if (Code < 0 || BandRowDisabled(Code, EditState()))
            return;
        const TInspEditState S = EditState();
        TPropertyValueSource Source;
        if (Designer)
            Source.Report = Designer->Report();
        // The list is filling while it drops down: the question about the data set came before.
        Source.AskToOpen = false;
        GetPropertyValueList(Code, List, S.SelectType, S.DataSourceType, Source);
    };
    Grid->OnGetEditLimit = [this](QObject*, qint32& MaxLength) {
        const qint32 Code = RowCodeOf(Grid->Row());
        if (Code >= 0 && InspEditLimit(Code) > 0)
            MaxLength = InspEditLimit(Code);
    };
    Grid->OnGetEditReadOnly = [this](QObject*, qint32, qint32 ARow, bool& ReadOnly) {
        const qint32 Code = RowCodeOf(ARow);
        if (Code >= 0 && InspReadOnly(Code, EditState()))
            ReadOnly = true;
    };
    Grid->OnGetCellParams = [this](QObject*, qint32 ACol, qint32 ARow, TCellParams& P) {
        GridGetCellParams(ACol, ARow, P);
    };
    Grid->OnDrawCell = [this](QObject*, qint32 ACol, qint32 ARow, const QRect& R, TGridDrawState) {
        GridDrawCell(ACol, ARow, R);
    };
    // A name cut off by its column (long names in some languages) shows whole as the cell's
    // hint, measured as GridDrawCell draws it: 21 pixels in, past the row's expand picture, and
    // bold where the row is.
    Grid->OnGetCellHint = [this](QObject*, qint32 ACol, qint32 ARow, bool IsNote, TCellNoteStyle, QString& Hint) {
        if (IsNote || ACol != 0 || ARow < 0 || ARow >= Grid->RowCount())
            return;
        const QString Data = InspRowDataText(Grid, ARow).trimmed();
        if (!Data.contains(QLatin1Char('/')))
            return;
        const QString Name = Grid->Cells(0, ARow);
        QFont F = Grid->font();
        F.setBold(IsBoldInspRow(InspRowCode(Data)));
        if (Name.isEmpty() || 21 + QFontMetrics(F).horizontalAdvance(Name) + 2 <= Grid->ColWidths(0))
            return;
        const QString Value = Grid->Cells(1, ARow).trimmed();
        Hint = Value.isEmpty() ? Name : Name + QStringLiteral(" : ") + Value;
    };
    Grid->OnDrawPickListItem = [this](QObject*, QPainter& P, const QString& T, const QRect& R, qint32, qint32 ARow,
                                      TOwnerDrawState S) { GridDrawPickListItem(P, T, R, ARow, quint32(S)); };
    ObjectCombo->OnDrawItem = [this](QObject*, QPainter& P, qint32 Index, const QRect& R, TOwnerDrawState S) {
        ObjectComboDrawItem(P, Index, R, quint32(S));
    };
    Grid->OnEditButtonClick = [this](QObject*) { GridEllipsisClick(true); };
    Grid->OnSetEditText = [this](QObject*, qint32, qint32 ARow, const QString&) { ApplyRow(ARow); };
    Grid->installEventFilter(this);
    Grid->viewport()->installEventFilter(this);
    Grid->OnShowEditor = [this](QObject*, qint32, qint32, bool&) {
        if (Grid->InplaceEditor())
            Grid->InplaceEditor()->installEventFilter(this);
    };
    installEventFilter(this);
}

QString TInspFrm::CurrentHelpTopic() const
{
    const QString Data = InspRowDataText(Grid, Grid->Row());
    if (Data.isEmpty())
        return QString();
    qsizetype P = Data.indexOf(QLatin1Char('|'));
    if (P < 0)
        P = Data.indexOf(QLatin1Char('/'));
    return P < 0 ? Data : Data.left(P);
}

void TInspFrm::HelpBtnClick()
{
    const QString Topic = CurrentHelpTopic();
    if (Topic.isEmpty())
        return;
    // A report property's row code is its help context: the program's help handler opens its
    // page (and tells when the page is missing); other rows open their topic.
    if (ShowHelpContext(InspRowCode(InspRowDataText(Grid, Grid->Row()))))
        return;
    ShowHelpTopic(Topic);
}

void TInspFrm::FormBtnClick()
{
    if (Hooks.ReportSettings)
        Hooks.ReportSettings(Designer && Designer->AbsIndex == 0);
}

void TInspFrm::ObjectComboChange()
{
    if (!TreeFrm)
        return;
    if (QTreeWidgetItem* Node = TreeFrm->FindNodeByName(ObjectCombo->Text())) {
        TreeFrm->Tree->setCurrentItem(Node);
        Grid->setFocus();
    }
}

bool TInspFrm::GridMouseDown(QPoint P)
{
    const TGridCoord C = Grid->MouseCoord(P.x(), P.y());
    if (C.X != 1 || C.Y < 0 || C.Y >= Grid->RowCount())
        return false;
    if (!CheckGlyphRect(Grid->CellRect(C.X, C.Y)).contains(P))
        return false;
    const qint32 Code = RowCodeOf(C.Y);
    const QString Text = Grid->Cells(1, C.Y);
    // A band row that does not apply to the selected band is read-only: its glyph does not flip.
    if (!IsYesNoRow(Code) || Text.isEmpty() || BandRowDisabled(Code, EditState()))
        return false;
    const QString NewText = YesNoText(!IsYesText(Text));
    SetRowValue(C.Y, NewText);
    // The cell is committed through the grid's own commit path, as a typed value would be.
    if (Grid->OnSetEditText)
        Grid->OnSetEditText(Grid, 1, C.Y, NewText);
    return true;
}

void TInspFrm::ShowFirstRowsWhenRoom()
{
    // The current row is often put in place while the grid is still small (the window being
    // laid out, docked or shown): once there is room, the rows above it come back into view.
    const qint32 Row = Grid->Row();
    if (Grid->TopRow() <= 0 || Row < 0 || Row >= Grid->RowCount())
        return;
    int Used = 0;
    for (qint32 R = 0; R <= Row; ++R)
        Used += Grid->RowHeights(R) + Grid->GridLineWidth();
    if (Used <= Grid->viewport()->height())
        Grid->SetTopRow(0);
}

bool TInspFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // The in-place editor lies over the current row's value cell, glyph included: a press or a
    // move on it counts where it is on the grid (a real click on the current row's glyph reaches
    // the editor, not the grid).
    QWidget* OverEditor = Grid->InplaceEditor();
    const bool OverGrid = Watched == Grid->viewport() || (OverEditor && Watched == OverEditor);
    // A press on the drop-down button of the field list: the question about the data set first.
    if (OverEditor && Watched == OverEditor && Event->type() == QEvent::MouseButtonPress) {
        auto* M = static_cast<QMouseEvent*>(Event);
        TkmGridEdit* E = Grid->GridEdit();
        if (M->button() == Qt::LeftButton && E && E->EditStyle() == ibAuto && !E->ListVisible() &&
            E->ButtonRect(false).contains(M->position().toPoint()) && DropDownFieldList())
            return true;
    }
    if (OverGrid && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseMove)) {
        auto* M = static_cast<QMouseEvent*>(Event);
        const QPoint P = Watched == Grid->viewport() ? M->position().toPoint()
                                                     : OverEditor->mapTo(Grid->viewport(), M->position().toPoint());
        if (Event->type() == QEvent::MouseMove)
            GridMouseMove(P);
        else if (M->button() == Qt::LeftButton && GridMouseDown(P))
            return true;
    }
    if (Watched == Grid->viewport() && (Event->type() == QEvent::Resize || Event->type() == QEvent::Show))
        ShowFirstRowsWhenRoom();
    if (Event->type() == QEvent::KeyRelease)
        FLastKey.Set(nullptr);
    if (Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        // The editor, the grid and the window see a key that each leaves: forward it once.
        if (!FLastKey.Same(K))
            ForwardDesignerShortcut(Hooks, K, Watched);
        FLastKey.Set(K);
        const bool Editor = Grid->InplaceEditor() && Watched == Grid->InplaceEditor();
        if (Watched == Grid || Editor) {
            const qint32 Code = RowCodeOf(Grid->Row());
            TkmGridEdit* E = Grid->GridEdit();
            const bool Alt = K->modifiers() & Qt::AltModifier;
            if (Editor && E && (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) && !Alt &&
                !E->ListVisible() && !E->isModified() && !(K->modifiers() & Qt::ControlModifier)) {
                // Nothing was typed since the editor opened: Enter applies nothing, the editor
                // shows the row's value.
                E->UpdateContents();
                return true;
            }
            if (Editor && E && Alt && (K->key() == Qt::Key_Down || K->key() == Qt::Key_Up) &&
                E->EditStyle() == ibAuto && !E->ListVisible() && DropDownFieldList())
                return true;
            if (K->key() == Qt::Key_Escape && Designer && Code >= 0) {
                Designer->Cancelling(Grid->Row());
                if (Grid->InplaceEditor())
                    Grid->InplaceEditor()->setText(Grid->Cells(1, Grid->Row()));
            } else if (K->key() == Qt::Key_F1) {
                HelpBtnClick();
                return true;
            } else if (Editor && Code >= 0 && !K->text().isEmpty()) {
                for (QChar Ch : K->text())
                    if (!InspKeyAccepted(Code, Ch, UserFormatSettings().DecimalSeparator))
                        return true;
            }
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TInspFrm::DropDownFieldList()
{
    TkmGridEdit* E = Grid->GridEdit();
    TKMReport* R = Designer ? Designer->Report() : nullptr;
    if (!E || E->ListVisible() || !R || RowCodeOf(Grid->Row()) != 181 ||
        R->DataOptions()->DataSourceType() != rdstDB || ReportDataSetOpen(R))
        return false;
    const QPointer<TkmGridEdit> Editor(E);
    TPropertyValueSource Source;
    Source.Report = R;
    Source.DeactivateApp = Hooks.DeactivateApp;
    Source.ActivateApp = Hooks.ActivateApp;
    AskToOpenDataSet(Source);
    // Without a data set there is nothing to pick from.
    if (Editor && ReportDataSetOpen(R)) {
        Editor->setFocus();
        Editor->DropDown();
    }
    return true;
}

// The obsolete-functions dialog: its rows, its layout and the entry function the main window
// calls while a report is loaded.
#include "PropReplaceFrm.h"

#include "ExprFrm.h"
#include "KMButton.h"
#include "KMCtrl_Edit.h"
#include "KMReport.h"
#include "KMReport_Pictures.h"
#include "KMReport_TextObjects.h"
#include "kmFormUtils.h"
#include "kmHelp.h"
#include "kmLang.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

// Set by ShowObsoleteFunctionsDialog for the time the dialog runs, and null again before the
// dialog is destroyed.
QPointer<TPropReplaceFrm> PropReplaceFrm;

namespace {
constexpr int M = 8;  // the margin unit: the buttons' top in their panel
}

// Builds the fixed parts: a heading panel, a scroll area that takes the spare height, and a row of
// buttons. The entries are missing until BuildRows adds them to FRows, which needs Report set
// first for the headings. The buttons only end the dialog with a result code;
// ShowObsoleteFunctionsDialog turns that code into its return value and copies the edited texts
// back.
TPropReplaceFrm::TPropReplaceFrm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("PropReplaceFrm"));
    setMinimumSize(600, 460);
    resize(605, 454);
    setSizeGripEnabled(true);
    auto* Lay = new QVBoxLayout(this);
    Lay->setContentsMargins(0, 0, 0, 0);
    Lay->setSpacing(0);

    PnlTop = new QWidget(this);
    PnlTop->setObjectName(QStringLiteral("PnlTop"));
    PnlTop->setMinimumHeight(49);
    auto* TopLay = new QVBoxLayout(PnlTop);
    TopLay->setContentsMargins(M, M, M, M);
    Label1 = new QLabel(PnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The heading wraps and the panel grows with it, so that no language's text is cut.
    Label1->setWordWrap(true);
    TopLay->addWidget(Label1);
    Lay->addWidget(PnlTop);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not size FRows itself, so BuildRows sets its height and FormResize
    // keeps its width equal to the viewport's.
    ScrollBox1->setWidgetResizable(false);
    // Created without a parent because setWidget, below, makes the scroll area its owner.
    FRows = new QWidget;
    FRows->setObjectName(QStringLiteral("Rows"));
    ScrollBox1->setWidget(FRows);
    Lay->addWidget(ScrollBox1, 1);

    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    PnlBottom->setFixedHeight(43);
    auto* Btns = new QHBoxLayout(PnlBottom);
    Btns->setContentsMargins(M, M, M, M);
    Btns->setSpacing(2 * M);
    Btns->addStretch();
    OKBtn = new TKMButton(PnlBottom);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new TKMButton(PnlBottom);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    IgnoreBtn = new TKMButton(PnlBottom);
    IgnoreBtn->setObjectName(QStringLiteral("IgnoreBtn"));
    HelpBtn = new TKMButton(PnlBottom);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    for (auto* B : {OKBtn, CancelBtn, IgnoreBtn, HelpBtn}) {
        B->setFixedSize(90, 26);
        B->setAutoDefault(false);
        Btns->addWidget(B);
    }
    Lay->addWidget(PnlBottom);

    setWindowTitle(GetLangStrDef(40661, QStringLiteral("Obsolete Functions")));
    Label1->setText(GetLangStr(40663) + QLatin1Char('\n') + GetLangStr(40664));
    OKBtn->setText(GetLangStrDef(40662, QStringLiteral("&Replace")));
    CancelBtn->setText(GetLangStr(1));
    IgnoreBtn->setText(GetLangStr(8));
    HelpBtn->setText(GetLangStr(2));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Ends exec() with a third code, 5, distinct from Accepted (1) and Rejected (0).
    connect(IgnoreBtn, &QPushButton::clicked, this, [this] { done(mrIgnore); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    SkinFormControls(this);
}

TPropReplaceFrm::~TPropReplaceFrm() = default;

QString TPropReplaceFrm::EntryHeading(const TPropertyChangeParam& Param) const
{
    const QString& P = Param.PropertyName;
    // The name "Report" stands for the report itself and is handled before the component lookup.
    // With the fallback texts, GroupingExpression2 gives "Report.Grouping expression 2"; a
    // property other than the second or third expression gets the number 1.
    if (Param.ComponentName == QLatin1String("Report")) {
        const QString No = P == QLatin1String("GroupingExpression2")   ? QStringLiteral(" 2")
                           : P == QLatin1String("GroupingExpression3") ? QStringLiteral(" 3")
                                                                       : QStringLiteral(" 1");
        return GetLangStrDef(40401, QStringLiteral("Report")) + QLatin1Char('.') +
               GetLangStrDef(40002, QStringLiteral("Grouping expression")) + No;
    }
    // Obj may be null, when there is no report or no component of that name. The qobject_casts
    // below then yield null, and "Source" and "Text" keep their plain names.
    QObject* Obj = Report ? Report->FindComponentByName(Param.ComponentName) : nullptr;
    qint32 Id = 0;
    if (P == QLatin1String("OnPrint"))
        Id = 40161;
    else if (P == QLatin1String("HyperLink"))
        Id = 40142;
    else if (P == QLatin1String("ConditionTrue"))
        Id = 40184;
    else if (P == QLatin1String("ConditionFalse"))
        Id = 40185;
    else if (P == QLatin1String("HighlightCondition"))
        Id = 40162;
    else if (P == QLatin1String("Source") && (qobject_cast<TKMFileImage*>(Obj) || qobject_cast<TKMFileIcon*>(Obj)))
        Id = 40172;
    else if (P == QLatin1String("Text") && qobject_cast<TKMFileText*>(Obj))
        Id = 40172;
    else if (P == QLatin1String("Text") && qobject_cast<TKMExpression*>(Obj))
        Id = 40312;
    // An Id still at 0 means that no caption was matched, so the property name is shown as it is
    // stored.
    return Param.ComponentName + QLatin1Char('.') + (Id ? GetLangStr(Id) : P);
}

void TPropReplaceFrm::BuildRows(const TPropertyChangeParams& Params)
{
    const int Width = ScrollBox1->viewport()->width();
    int Y = M;
    QFont Bold = font();
    Bold.setBold(true);
    const QColor Face = QApplication::palette().color(QPalette::Button);
    for (int I = 0; I < Params.size(); ++I) {
        auto* Head = new QLabel(EntryHeading(Params[I]), FRows);
        Head->setFont(Bold);
        Head->setProperty("Tag", I);
        Head->adjustSize();
        Head->move(M, Y);
        // A heading 16 pixels high, placed at 8, puts the first edit at 8 + 16 + 8 = 32.
        Y += Head->height() + M;
        Headings << Head;

        // Makes an edit at the current Y, which it reads by reference; the caller moves Y on
        // afterwards.
        auto MakeEdit = [&](const QString& Text, bool ReadOnly) {
            auto* E = new TKMEdit(FRows);
            E->setProperty("Tag", I);
            E->setText(Text);
            // Puts the cursor at the start, so that a long expression shows its beginning and not
            // its end.
            E->setCursorPosition(0);
            E->setReadOnly(ReadOnly);
            if (ReadOnly) {
                QPalette Pal = E->palette();
                Pal.setColor(QPalette::Base, Face);
                E->setPalette(Pal);
            }
            E->SetButtonKind(bkCustom);
            // E is captured by value because the local pointer is gone by the time the button is
            // clicked.
            E->OnEditButtonClick = [this, E](QObject*) { ButtonedEditRightButtonClick(E); };
            // The left 80 pixels are kept for the caption. In a viewport of 590 the edit is 590 -
            // 80 - 24 = 486 wide, and it is never made narrower than 50.
            E->setGeometry(10 * M, Y, qMax(50, Width - 10 * M - 3 * M), E->sizeHint().height());
            return E;
        };
        auto Caption = [&](const QString& Text, const QWidget* Edit) {
            auto* L = new QLabel(Text, FRows);
            L->adjustSize();
            // Centres the caption on its edit: for an edit at 40 with height 22 and a label of
            // height 16, the top is 40 + 11 - 8 = 43.
            L->move(M, Edit->y() + Edit->height() / 2 - L->height() / 2);
        };
        TKMEdit* Src = MakeEdit(Params[I].SourceValue, true);
        Src->setObjectName(QStringLiteral("SourceEdit%1").arg(I));
        Caption(GetLangStrDef(40665, QStringLiteral("Now:")), Src);
        Y += Src->height() + M;
        SourceEdits << Src;
        TKMEdit* Trg = MakeEdit(Params[I].TargetValue, false);
        Trg->setObjectName(QStringLiteral("TargetEdit%1").arg(I));
        Caption(GetLangStrDef(40666, QStringLiteral("Proposed:")), Trg);
        Y += Trg->height() + M;
        TargetEdits << Trg;

        auto* Sep = new QFrame(FRows);
        Sep->setFrameShape(QFrame::HLine);
        Sep->setFrameShadow(QFrame::Sunken);
        Sep->setGeometry(M, Y, qMax(50, Width - M - 3 * M), 2);
        Y += 2 + M;
    }
    FRows->resize(Width, Y);
}

// Opens the expression builder on a copy of the edit's text. It serves both edits of an entry: the
// read-only state is passed on, and the result is written back only to an edit that can be
// changed, so the present text stays as loaded.
void TPropReplaceFrm::ButtonedEditRightButtonClick(TKMEdit* Edit)
{
    Edit->setFocus();
    QString S = Edit->text();
    const TkmReportDataOptions* DO = Report ? Report->DataOptions() : nullptr;
    // Without a report or its data options, the builder is given rdstDB and no dataset.
    if (EditExpression(S, etyReport, QString(), false, DO ? DO->DataSourceType() : rdstDB, DO ? DO->Dataset() : nullptr,
                       Edit->isReadOnly(), this) &&
        !Edit->isReadOnly())
        Edit->setText(S);
}

void TPropReplaceFrm::HelpBtnClick() { ShowHelpTopic(QStringLiteral("expression-functions")); }

// Takes F1 for the help page and leaves other keys to QDialog, which handles Enter and Esc.
void TPropReplaceFrm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F1) {
        HelpBtnClick();
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TPropReplaceFrm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    FormResize();
}

void TPropReplaceFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    for (QLineEdit* E : FRows->findChildren<QLineEdit*>())
        E->setTextMargins(3, 0, 3, 0);
    // BuildRows ran before the dialog was shown, with the viewport width of that moment, so the
    // rows are fitted again here.
    FormResize();
}

// Fits the row widgets to the viewport's width; tops and heights stay as BuildRows set them.
void TPropReplaceFrm::FormResize()
{
    if (!FRows)
        return;
    const int Width = ScrollBox1->viewport()->width();
    // Direct children only, so that widgets inside an edit are not resized. QLabel derives from
    // QFrame, so labels are excluded by name; what remains is the edits and the separator lines.
    for (QWidget* W : FRows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (qobject_cast<QLineEdit*>(W) || (qobject_cast<QFrame*>(W) && !qobject_cast<QLabel*>(W)))
            W->resize(qMax(50, Width - W->x() - 4 * M), W->height());
    FRows->resize(Width, FRows->height());
}

bool ShowObsoleteFunctionsDialog(TKMReport* Report, TPropertyChangeParams& PropertyChangeParams, bool& Ignore,
                                 QWidget* Owner)
{
    std::unique_ptr<TPropReplaceFrm> Frm(new TPropReplaceFrm(Owner));
    PropReplaceFrm = Frm.get();
    // Declared after Frm and so destroyed before it: on every return, the global pointer is
    // cleared while the dialog still exists.
    struct TClear {
        ~TClear() { PropReplaceFrm = nullptr; }
    } Clear;
    // Has to come before BuildRows, whose headings look up components through Report.
    Frm->Report = Report;
    Frm->BuildRows(PropertyChangeParams);
    const int R = Frm->exec();
    Ignore = false;
    if (R == TPropReplaceFrm::mrIgnore) {
        Ignore = true;
        return true;
    }
    // Cancel, Esc and closing the window end here, before a TargetValue is touched.
    if (R != QDialog::Accepted)
        return false;
    // TargetEdits holds one edit per entry in the same order, so the index pairs them; the second
    // bound keeps the access inside that list.
    for (int I = 0; I < PropertyChangeParams.size() && I < Frm->TargetEdits.size(); ++I)
        PropertyChangeParams[I].TargetValue = Frm->TargetEdits[I]->text();
    return true;
}

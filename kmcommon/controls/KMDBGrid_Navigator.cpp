/*
 * Shows a row of ten buttons that move through, edit and refresh a linked data set, and enables
 * them by its state. Events of the data set reach the navigator through its link object: scrolling
 * updates the movement and delete buttons, a change of edit state the others, and opening or
 * closing updates both groups. A click goes through the guarded handler to BtnClick, which tells
 * the owner before and after the action. Width is shared out anew whenever the size or the visible
 * set changes.
 */
#include "KMDBGrid_Navigator.h"

#include "Prompt.h"
#include "kmLang.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The program's string numbers of the default hints, and their English texts.
const qint32 HintIds[10] = {64397, 64398, 64399, 64368, 64369, 64370, 64371, 64372, 64373, 64374};
// Both tables are indexed by button number from nbFirst to nbRefresh, so a change in the order of
// the buttons must be made in each.
const char* const DefaultHints[10] = {"First record", "Prior record", "Next record", "Last record",
                                      "Insert record", "Delete record", "Edit record", "Post edit",
                                      "Cancel edit", "Refresh data"};

// A small glyph per button, drawn once: normal and disabled cells side by side.
QImage NavGlyph(TkmNavigateBtn B)
{
    const int W = 10, H = 10;
    QImage Img(2 * W, H, QImage::Format_ARGB32);
    Img.fill(QColor(255, 0, 255));
    for (int Cell = 0; Cell < 2; ++Cell) {
        QPainter P(&Img);
        // The second cell is the same drawing shifted by 10 pixels, so one set of coordinates
        // serves both.
        P.translate(Cell * W, 0);
        const QColor C = Cell == 0 ? QColor(0, 0, 0) : QColor(128, 128, 128);
        P.setPen(C);
        P.setBrush(C);
        // X is the left edge of a triangle 4 pixels wide and 8 high; Left chooses the side its
        // point is on.
        auto Tri = [&](int X, bool Left) {
            const QPoint L[3] = {{X + 4, 1}, {X + 4, 9}, {X, 5}};
            const QPoint R[3] = {{X, 1}, {X, 9}, {X + 4, 5}};
            P.drawPolygon(Left ? L : R, 3);
        };
        switch (B) {
        case nbFirst: P.drawLine(1, 1, 1, 9); Tri(3, true); break;
        case nbPrior: Tri(3, true); break;
        case nbNext: Tri(3, false); break;
        case nbLast: Tri(3, false); P.drawLine(8, 1, 8, 9); break;
        case nbInsert: P.drawLine(5, 1, 5, 9); P.drawLine(1, 5, 9, 5); break;
        case nbDelete: P.drawLine(1, 5, 9, 5); break;
        case nbEdit: P.drawLine(2, 8, 8, 2); P.drawLine(2, 9, 9, 2); break;
        case nbPost: P.drawLine(1, 5, 4, 8); P.drawLine(4, 8, 9, 2); break;
        case nbCancel: P.drawLine(1, 1, 9, 9); P.drawLine(1, 9, 9, 1); break;
        case nbRefresh: P.setBrush(Qt::NoBrush); P.drawEllipse(1, 1, 8, 8); break;
        }
    }
    return Img;
}

} // namespace

// ---- TkmNavButton

void TkmNavButton::mousePressEvent(QMouseEvent* Event)
{
    TkmSoftButton::mousePressEvent(Event);
    if (AllowTimer && Event->button() == Qt::LeftButton) {
        if (!FRepeatTimer) {
            FRepeatTimer = std::make_unique<QTimer>();
            QObject::connect(FRepeatTimer.get(), &QTimer::timeout, this, [this] { TimerExpired(); });
        }
        // The first repeat comes after 400 ms, so a short click acts once; TimerExpired then
        // shortens the interval to 100 ms. It must be set at each press because the last hold left
        // it short.
        FRepeatTimer->setInterval(400);
        FRepeatTimer->start();
    }
}

void TkmNavButton::mouseReleaseEvent(QMouseEvent* Event)
{
    TkmSoftButton::mouseReleaseEvent(Event);
    if (FRepeatTimer)
        FRepeatTimer->stop();
}

void TkmNavButton::TimerExpired()
{
    FRepeatTimer->setInterval(100);
    // While the button is not down or is disabled, the timer runs on without clicking, and the
    // repeats resume if that changes before the release.
    if (State() == bsDown && isEnabled()) {
        try {
            Click();
        } catch (...) {
            // Stopped before the error goes on, or a failing click would be repeated every 100 ms.
            FRepeatTimer->stop();
            throw;
        }
    }
}

// ---- TkmNavDataLink

void TkmNavDataLink::ActiveChanged()
{
    if (FNavigator)
        FNavigator->ActiveChanged();
}

void TkmNavDataLink::DataSetChanged()
{
    if (FNavigator)
        FNavigator->DataChanged();
}

void TkmNavDataLink::DataSetScrolled(int)
{
    // A scroll can change Bof and Eof, so it needs the same update as changed data.
    if (FNavigator)
        FNavigator->DataChanged();
}

void TkmNavDataLink::EditingChanged()
{
    if (FNavigator)
        FNavigator->EditingChanged();
}

// ---- TkmDBNavigator

TkmDBNavigator::TkmDBNavigator(QWidget* Parent)
    : QWidget(Parent), FDataLink(std::make_unique<TkmNavDataLink>(this))
{
    for (int I = nbFirst; I <= nbRefresh; ++I) {
        auto* B = new TkmNavButton(this);
        B->Index = TkmNavigateBtn(I);
        B->setObjectName(QStringLiteral("Nav%1").arg(I));
        B->SetGlyph(NavGlyph(TkmNavigateBtn(I)));
        B->SetNumGlyphs(2);
        // Only moves by a single record repeat while the button is held.
        B->AllowTimer = I == nbPrior || I == nbNext;
        B->setGeometry(I * 20, 0, 20, 18);
        // A data set's refusal (a failing post, a refused delete) is shown, not thrown into
        // the event loop.
        B->OnClick = [this, I](QObject*) { Guarded([this, I] { BtnClick(TkmNavigateBtn(I)); }); };
        FButtons[size_t(I)] = B;
    }
    ApplyHints();
    resize(241, 25);
    // No data source is linked yet, so all buttons start out disabled.
    ActiveChanged();
}

TkmDBNavigator::~TkmDBNavigator()
{
    // The link goes first, while the buttons and the other members still exist, so no late
    // notification reaches a half-destroyed navigator.
    FDataLink.reset();
}

void TkmDBNavigator::SetDataSource(TDataSource* Value)
{
    FDataLink->SetDataSource(Value);
    ActiveChanged();
}

void TkmDBNavigator::SetVisibleButtons(TkmButtonSet Value)
{
    FVisibleButtons = Value;
    for (int I = nbFirst; I <= nbRefresh; ++I)
        FButtons[size_t(I)]->setVisible(Value & NavBit(TkmNavigateBtn(I)));
    // Needed after each change of the set, because the width of a button depends on how many are
    // visible.
    ArrangeButtons();
    update();
}

void TkmDBNavigator::SetHints(const QStringList& Value)
{
    QStringList Defaults;
    for (const char* H : DefaultHints)
        Defaults << QString::fromLatin1(H);
    // A list equal to the English defaults is stored as empty, so the program's language strings
    // stay in use.
    FHints = Value == Defaults ? QStringList() : Value;
    ApplyHints();
}

void TkmDBNavigator::ApplyHints()
{
    for (int I = nbFirst; I <= nbRefresh; ++I) {
        QString H = GetLangStrDef(HintIds[I], QString::fromLatin1(DefaultHints[I]));
        // Entries that are missing or empty fall back to the default hint, so a short list is
        // allowed.
        if (I < FHints.size() && !FHints[I].isEmpty())
            H = FHints[I];
        FButtons[size_t(I)]->setToolTip(H);
    }
}

void TkmDBNavigator::ArrangeButtons()
{
    int Count = 0;
    for (int I = nbFirst; I <= nbRefresh; ++I)
        Count += (FVisibleButtons & NavBit(TkmNavigateBtn(I))) ? 1 : 0;
    // Keeps the division below from failing when no button is visible.
    Count = std::max(1, Count);
    FButtonWidth = std::max(20, width() / Count);
    // Pixels left over by the division: 243 for ten buttons gives 24 each and 3 left. With the
    // minimum width of 20 it can be negative, and then no button is widened and the row runs past
    // the right edge.
    int Remain = width() - Count * FButtonWidth;
    int Counter = Count / 2;
    int X = 0;
    for (int I = nbFirst; I <= nbRefresh; ++I) {
        TkmNavButton* B = FButtons[size_t(I)];
        if (!(FVisibleButtons & NavBit(TkmNavigateBtn(I)))) {
            B->setGeometry(width() + 1, 0, FButtonWidth, height());
            continue;
        }
        int W = FButtonWidth;
        if (Remain > 0) {
            // Spreads the spare pixels evenly instead of giving them to the first buttons. With
            // ten buttons and 3 spare, Counter starts at 5 and drops below zero at the second,
            // sixth and ninth button, which become 25 wide and fill 243 exactly.
            Counter -= Remain;
            if (Counter < 0) {
                Counter += Count;
                ++W;
            }
        }
        B->setGeometry(X, 0, W, height());
        X += W;
    }
}

void TkmDBNavigator::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    ArrangeButtons();
}

void TkmDBNavigator::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange)
        ActiveChanged();
}

void TkmDBNavigator::ActiveChanged()
{
    if (isEnabled() && FDataLink->Active()) {
        DataChanged();
        EditingChanged();
    } else {
        for (TkmNavButton* B : FButtons)
            B->setEnabled(false);
    }
}

void TkmDBNavigator::DataChanged()
{
    const TDataSet* DS = FDataLink->DataSet();
    const bool Active = isEnabled() && FDataLink->Active() && DS;
    const bool Up = Active && !DS->Bof();
    const bool Down = Active && !DS->Eof();
    FButtons[nbFirst]->setEnabled(Up);
    FButtons[nbPrior]->setEnabled(Up);
    FButtons[nbNext]->setEnabled(Down);
    FButtons[nbLast]->setEnabled(Down);
    // Bof and Eof together mean an empty data set, which has nothing to delete.
    FButtons[nbDelete]->setEnabled(Active && DS->CanModify() && !(DS->Bof() && DS->Eof()));
}

void TkmDBNavigator::EditingChanged()
{
    const TDataSet* DS = FDataLink->DataSet();
    const bool Active = isEnabled() && FDataLink->Active() && DS;
    const bool CanModify = Active && DS->CanModify();
    const bool Editing = Active && (DS->State() == dsEdit || DS->State() == dsInsert);
    FButtons[nbInsert]->setEnabled(CanModify);
    FButtons[nbEdit]->setEnabled(CanModify && !Editing);
    // Post and Cancel need a record being edited or inserted, the very states in which Edit is
    // off.
    FButtons[nbPost]->setEnabled(CanModify && Editing);
    FButtons[nbCancel]->setEnabled(CanModify && Editing);
    FButtons[nbRefresh]->setEnabled(Active);
}

void TkmDBNavigator::BtnClick(TkmNavigateBtn Index)
{
    TDataSet* DS = FDataLink->DataSet();
    // On a closed data set the action and BeforeAction are skipped, but OnClick below is still
    // called.
    if (DS && DataSource()->State() != dsInactive) {
        if (BeforeAction)
            BeforeAction(this, Index);
        switch (Index) {
        case nbFirst: DS->First(); break;
        case nbPrior: DS->Prior(); break;
        case nbNext: DS->Next(); break;
        case nbLast: DS->Last(); break;
        case nbInsert: DS->Insert(); break;
        case nbDelete: {
            bool Ok = true;
            // A handler for the confirmation replaces the built-in prompt; with FConfirmDelete off
            // the record is deleted without a question.
            if (FConfirmDelete)
                Ok = OnConfirmDelete ? OnConfirmDelete()
                                     : ShowPrompt(GetLangStrDef(591, QStringLiteral("Delete record?")), MB_OKCANCEL,
                                                  MB_ICONQUESTION) == IDOK;
            if (Ok)
                DS->Delete();
            break;
        }
        case nbEdit: DS->Edit(); break;
        case nbPost: DS->Post(); break;
        case nbCancel: DS->Cancel(); break;
        case nbRefresh: {
            // Reopens the data set and returns to the same record number.
            const int Rec = DS->RecNo();
            DS->DisableControls();
            try {
                DS->Close();
                DS->Open();
                // After opening, the data set stands on its first record, so returning to record 5
                // takes a move of 4.
                if (Rec > 1)
                    DS->MoveBy(Rec - 1);
            } catch (...) {
                // Each DisableControls needs its EnableControls; without this one a failed
                // reopening would leave the linked controls switched off.
                DS->EnableControls();
                throw;
            }
            DS->EnableControls();
            // The reopening ran with controls disabled, so the buttons are worked out again from
            // the new state.
            ActiveChanged();
            break;
        }
        }
    }
    // Reached only when the action did not throw; it is also called after a declined deletion.
    if (OnClick)
        OnClick(this, Index);
}

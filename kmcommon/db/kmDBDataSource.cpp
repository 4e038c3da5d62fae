/*
 * Relays the signals of one data set to the links registered in FLinks, then to the source's own
 * OnStateChange and OnDataChange callbacks. Opening, closing, enabling and swapping data sets all
 * end in TDataLink::SetActive, while changes within an open data set go through the link's Notify
 * methods. A link brings its window (FFirstPos, FRecordCount) up to date before it calls the
 * virtual hooks for activation, data changes and scrolling, so overrides can read it at once.
 * Registration is two-sided: SetDataSource keeps the link's pointer and the source's list in step.
 */
#include "kmDBDataSource.h"

#include <algorithm>

// ---- TDataSource

TDataSource::TDataSource(QObject* Owner) : QObject(Owner) {}

TDataSource::~TDataSource()
{
    for (const auto& C : FConnections)
        QObject::disconnect(C);
    // A copy is needed because SetDataSource(nullptr) calls RemoveLink, which erases from FLinks
    // during the loop.
    const std::vector<TDataLink*> Links = FLinks;
    for (TDataLink* L : Links)
        L->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value)
{
    if (Value == FDataSet)
        return;
    for (const auto& C : FConnections)
        QObject::disconnect(C);
    FConnections.clear();
    FDataSet = Value;
    if (Value) {
        FConnections.push_back(connect(Value, &TDataSet::StateChanged, this, [this] { OnStateChanged(); }));
        FConnections.push_back(connect(Value, &TDataSet::DataSetChanged, this, [this] { OnDataSetChanged(); }));
        FConnections.push_back(connect(Value, &TDataSet::Scrolled, this, [this] { OnScrolled(); }));
        FConnections.push_back(connect(Value, &TDataSet::RecordChanged, this,
                                       [this](TDataSet*, TField* F) { OnRecordChanged(F); }));
        FConnections.push_back(connect(Value, &TDataSet::UpdatingRecord, this, [this] { OnUpdatingRecord(); }));
        // FDataSet is cleared before NotifyActive, so State() yields dsInactive without calling
        // into the dying object and the links close.
        FConnections.push_back(connect(Value, &QObject::destroyed, this, [this] {
            FDataSet = nullptr;
            FConnections.clear();
            NotifyActive();
        }));
    }
    NotifyActive();
}

void TDataSource::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    NotifyActive();
}

TDataSetState TDataSource::State() const
{
    if (!FEnabled || !FDataSet)
        return dsInactive;
    return FDataSet->State();
}

void TDataSource::Edit()
{
    // dsBrowse also implies that the source is enabled and FDataSet is set, so the pointer needs
    // no further check.
    if (FAutoEdit && State() == dsBrowse)
        FDataSet->Edit();
}

void TDataSource::AddLink(TDataLink* Link)
{
    FLinks.push_back(Link);
}

void TDataSource::RemoveLink(TDataLink* Link)
{
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), Link), FLinks.end());
}

void TDataSource::NotifyActive()
{
    const TDataSetState Old = FState;
    FState = State();
    const std::vector<TDataLink*> Links = FLinks;
    // Runs even when the state is unchanged: after a swap between two open data sets, links that
    // are already active reload their window through SetActive(true).
    for (TDataLink* L : Links)
        L->SetActive(FState != dsInactive);
    if (Old != FState && OnStateChange)
        OnStateChange(this);
    if (FState != dsInactive && OnDataChange)
        OnDataChange(this, nullptr);
}

void TDataSource::OnStateChanged()
{
    const TDataSetState Old = FState;
    FState = State();
    // Only crossing the border to or from dsInactive activates or closes links. From dsBrowse to
    // dsEdit both sides are false, so links merely recheck their editing flag.
    if ((Old == dsInactive) != (FState == dsInactive)) {
        const std::vector<TDataLink*> Links = FLinks;
        for (TDataLink* L : Links)
            L->SetActive(FState != dsInactive);
    } else {
        const std::vector<TDataLink*> Links = FLinks;
        for (TDataLink* L : Links)
            L->NotifyStateChanged();
    }
    if (Old != FState && OnStateChange)
        OnStateChange(this);
}

void TDataSource::OnDataSetChanged()
{
    // A disabled source drops the signal here; enabling it again refreshes the links through
    // NotifyActive.
    if (State() == dsInactive)
        return;
    const std::vector<TDataLink*> Links = FLinks;
    for (TDataLink* L : Links)
        L->NotifyDataSetChanged();
    if (OnDataChange)
        OnDataChange(this, nullptr);
}

void TDataSource::OnScrolled()
{
    if (State() == dsInactive)
        return;
    const std::vector<TDataLink*> Links = FLinks;
    for (TDataLink* L : Links)
        L->NotifyScrolled();
    if (OnDataChange)
        OnDataChange(this, nullptr);
}

void TDataSource::OnRecordChanged(TField* Field)
{
    if (State() == dsInactive)
        return;
    const std::vector<TDataLink*> Links = FLinks;
    for (TDataLink* L : Links)
        L->NotifyRecordChanged(Field);
    if (OnDataChange)
        OnDataChange(this, Field);
}

void TDataSource::OnUpdatingRecord()
{
    if (State() == dsInactive)
        return;
    const std::vector<TDataLink*> Links = FLinks;
    for (TDataLink* L : Links)
        if (L->Active())
            L->UpdateData();
}

// ---- TDataLink

TDataLink::TDataLink() = default;

// Only unregisters: ActiveChanged would no longer reach an override, since the derived part is
// already destroyed.
TDataLink::~TDataLink()
{
    if (FDataSource)
        FDataSource->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* Value)
{
    if (Value == FDataSource)
        return;
    if (FDataSource)
        FDataSource->RemoveLink(this);
    FDataSource = Value;
    if (Value)
        Value->AddLink(this);
    // Must follow the assignment of FDataSource, because SetActive and UpdateWindow look up the
    // data set through it.
    SetActive(Value && Value->State() != dsInactive);
}

TDataSet* TDataLink::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetBufferCount(int Value)
{
    Value = std::max(1, Value);
    if (Value == FBufferCount)
        return;
    FBufferCount = Value;
    if (FActive) {
        UpdateWindow();
        DataSetChanged();
    }
}

int TDataLink::ActiveRecord() const
{
    const TDataSet* DS = DataSet();
    if (!FActive || !DS)
        return 0;
    const int Cur = DS->CurrentRecordPos();
    // Row of the cursor within the window: position 12 with FFirstPos 10 gives row 2. The clamp
    // keeps the row inside the buffer.
    return Cur < 0 ? 0 : std::clamp(Cur - FFirstPos, 0, std::max(0, FBufferCount - 1));
}

void TDataLink::SetActiveRecord(int Value)
{
    TDataSet* DS = DataSet();
    if (!FActive || !DS)
        return;
    // A negative row, or the cursor's own row, drops the override with -1. Otherwise the row
    // becomes a record position: row 3 with FFirstPos 10 reads record 13.
    if (Value < 0 || Value == ActiveRecord())
        DS->SetDisplayRecord(-1);
    else
        DS->SetDisplayRecord(FFirstPos + Value);
}

bool TDataLink::Bof() const
{
    const TDataSet* DS = DataSet();
    return !FActive || !DS || DS->Bof();
}

bool TDataLink::Eof() const
{
    const TDataSet* DS = DataSet();
    return !FActive || !DS || DS->Eof();
}

int TDataLink::MoveBy(int Distance)
{
    TDataSet* DS = DataSet();
    if (!FActive || !DS)
        return 0;
    return DS->MoveBy(Distance);
}

bool TDataLink::Edit()
{
    if (!FReadOnly && FDataSource)
        FDataSource->Edit();
    // Reports the data set's state, not the effect of this call, so a read-only link also gets
    // true while the data set is being edited.
    return FEditing || (DataSet() && (DataSet()->State() == dsEdit || DataSet()->State() == dsInsert));
}

void TDataLink::UpdateWindow()
{
    TDataSet* DS = DataSet();
    if (!FActive || !DS) {
        FFirstPos = 0;
        FRecordCount = 0;
        return;
    }
    const int Cur = DS->CurrentRecordPos();
    if (Cur < 0) {
        FFirstPos = 0;
        FRecordCount = 0;
        DS->SetDisplayRecord(-1);
        return;
    }
    // Moves the window no further than needed to hold the cursor. With 5 rows from 0 and the
    // cursor at 7, it starts at 7 - 5 + 1 = 3 and covers 3 to 7.
    if (Cur < FFirstPos)
        FFirstPos = Cur;
    else if (Cur >= FFirstPos + FBufferCount)
        FFirstPos = Cur - FBufferCount + 1;
    // Only the records of the window are fetched; near the end the window moves up so that
    // it stays full when there are records enough.
    if (DS->SetDisplayRecord(FFirstPos + FBufferCount - 1)) {
        FRecordCount = FBufferCount;
    } else {
        // The last row could not be reached. With 6 records known, 5 rows and a start of 3, the
        // start moves back to 1 and all 5 rows are filled; with 3 known, it becomes 0 and the
        // count 3.
        const int Known = DS->FetchedRecordCount();
        if (Known - FFirstPos < FBufferCount)
            FFirstPos = std::max(0, Known - FBufferCount);
        FRecordCount = std::min(FBufferCount, Known - FFirstPos);
    }
    // Undoes the probe of the last row above, so that fields read the current record again.
    DS->SetDisplayRecord(-1);
}

void TDataLink::SetActive(bool Value)
{
    if (Value == FActive) {
        if (Value) {
            UpdateWindow();
            DataSetChanged();
        }
        return;
    }
    FActive = Value;
    TDataSet* DS = DataSet();
    FEditing = Value && DS && (DS->State() == dsEdit || DS->State() == dsInsert);
    // Drops the position left from the previous activation, so the window is laid out afresh.
    FFirstPos = 0;
    UpdateWindow();
    ActiveChanged();
}

void TDataLink::NotifyStateChanged()
{
    TDataSet* DS = DataSet();
    const bool Editing = FActive && DS && (DS->State() == dsEdit || DS->State() == dsInsert);
    // Edit and insert both count as editing, so a change between them calls no hook.
    if (Editing != FEditing) {
        FEditing = Editing;
        EditingChanged();
    }
}

void TDataLink::NotifyDataSetChanged()
{
    UpdateWindow();
    NotifyStateChanged();
    DataSetChanged();
}

void TDataLink::NotifyScrolled()
{
    const int OldFirst = FFirstPos;
    UpdateWindow();
    // The distance is how far the window moved, not the cursor: 0 while the cursor stays inside
    // it, 3 when the first position goes from 0 to 3.
    DataSetScrolled(FFirstPos - OldFirst);
}

void TDataLink::NotifyRecordChanged(TField* Field)
{
    RecordChanged(Field);
}

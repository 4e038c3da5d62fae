// The design order of a report's objects (report-level objects, then each band in page order
// followed by its objects), the walks and searches over it, unique object names, deleting an
// object and moving it in the z-order.
#include "KMReport.h"

#include "kmComponentStreams.h"
#include "kmPascalParser.h"
#include "kmReportCommands.h"

#include <QHash>
#include <QSet>

#include <vector>

// Steps and searches through a report's objects, finds and creates their names, and rearranges
// them. DesignPosition tells which band a component belongs to, with -1 for the report level that
// comes before the bands; FindNextObject, FindPrevObject and FindText then move by ComponentIndex
// within one owner and by ReportDesignOrder from band to band. Lookups by name go through FBands
// in its stored order instead. The z-order setters only work out the new order of each owner's
// objects and hand it to ReorderComponents, which applies it directly or as one undo step. Index 0
// is the back.
qint32 TKMReport::DesignPosition(const TKMComponent* Start) const
{
    if (!Start || Start->Owner() == this)
        return -1;
    for (qint32 Pos = 0; Pos < ReportBandCount; ++Pos) {
        const TKMBand* Band = FBands[size_t(ReportDesignOrder[size_t(Pos)])].get();
        if (Band == Start || Band == Start->Owner())
            return Pos;
    }
    // A component that is neither a band nor directly owned by one also gives -1, so callers treat
    // it like a report-level object.
    return -1;
}

// A null StartComponent starts the walk: its index counts as -1, so the first report-level object
// comes back, or the first band if there is none. Null is returned after the last object of the
// last band.
TKMComponent* TKMReport::FindNextObject(TKMComponent* StartComponent) const
{
    const qint32 StartIndex = StartComponent ? StartComponent->ComponentIndex() : -1;
    const qint32 StartPos = DesignPosition(StartComponent);
    if (StartPos < 0 && StartIndex + 1 >= 0 && StartIndex + 1 < ComponentCount())
        return Components(StartIndex + 1);
    for (qint32 Pos = std::max(StartPos, 0); Pos < ReportBandCount; ++Pos) {
        TKMBand* Band = FBands[size_t(ReportDesignOrder[size_t(Pos)])].get();
        // After the report level StartPos is -1, so position 0 already passes this test and the
        // first band is returned.
        if (Pos > StartPos)
            return Band;
        // For a band as the start, its first object follows only if its ComponentIndex() is -1.
        // For the last of three objects in the band at position 4, 3 < 3 fails and the loop
        // returns the band at position 5.
        if (StartIndex + 1 < Band->ComponentCount())
            return Band->Components(StartIndex + 1);
    }
    return nullptr;
}

// The reverse of FindNextObject: an object's predecessor is its earlier sibling, and a band comes
// before its own first object. The first report-level object has no predecessor.
TKMComponent* TKMReport::FindPrevObject(TKMComponent* StartComponent) const
{
    if (!StartComponent)
        return nullptr;
    const qint32 StartIndex = StartComponent->ComponentIndex();
    const qint32 StartPos = DesignPosition(StartComponent);
    if (StartPos < 0)
        return StartIndex > 0 && StartIndex <= ComponentCount() ? Components(StartIndex - 1) : nullptr;
    for (qint32 Pos = StartPos; Pos >= 0; --Pos) {
        TKMBand* Band = FBands[size_t(ReportDesignOrder[size_t(Pos)])].get();
        // In the start band only the objects before the start count; in an earlier band the walk
        // enters from the end, at its last object.
        const int Last = Pos == StartPos ? std::min(StartIndex, Band->ComponentCount()) - 1 : Band->ComponentCount() - 1;
        if (Last >= 0)
            return Band->Components(Last);
        // With no object left in front, the band itself is the predecessor, unless the walk
        // started from that band; then it goes on to the band before.
        if (Band != StartComponent)
            return Band;
    }
    return ComponentCount() > 0 ? Components(ComponentCount() - 1) : nullptr;
}

// Looks for the next match after StartComponent, or before it when Down is false, without wrapping
// round. Bands are passed through but not tested themselves. PropertyName is written only on a
// match, and the order of PropertyList decides which property is reported when several match.
TKMComponent* TKMReport::FindText(TKMComponent* StartComponent, const QString& Text, const QStringList& PropertyList,
                                  bool Down, bool MatchCase, bool WholeWord, QString& PropertyName) const
{
    const QString Wanted = MatchCase ? Text : Text.toLower();
    auto Matches = [&](TKMComponent* C) {
        auto* P = qobject_cast<TKMPrintable*>(C);
        if (!P)
            return false;
        for (const QString& Entry : PropertyList) {
            QString Value, Name;
            if (Entry.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0) {
                if (!P->GetSearchText(Value))
                    continue;
                Name = QStringLiteral("Text");
            } else if (Entry.compare(QLatin1String("HyperLink"), Qt::CaseInsensitive) == 0) {
                Value = P->HyperLink();
                Name = QStringLiteral("HyperLink");
            } else {
                continue;
            }
            if (!MatchCase)
                Value = Value.toLower();
            // WholeWord compares the entire value: "Total" does not match "Total sum". Without it,
            // an empty Text is contained in every value.
            if (WholeWord ? Value == Wanted : Value.contains(Wanted)) {
                PropertyName = Name;
                return true;
            }
        }
        return false;
    };
    // The objects of one owner from First to Last, downwards or upwards.
    auto Search = [&](const TKMComponent* Owner, int First, int Last, bool Forward) -> TKMComponent* {
        if (Forward) {
            for (int K = std::max(First, 0); K <= Last && K < Owner->ComponentCount(); ++K)
                if (Matches(Owner->Components(K)))
                    return Owner->Components(K);
        } else {
            for (int K = std::min(Last, Owner->ComponentCount() - 1); K >= First && K >= 0; --K)
                if (Matches(Owner->Components(K)))
                    return Owner->Components(K);
        }
        return nullptr;
    };
    auto BandAt = [&](qint32 Pos) { return FBands[size_t(ReportDesignOrder[size_t(Pos)])].get(); };

    const qint32 StartIndex = StartComponent ? StartComponent->ComponentIndex() : -1;
    const qint32 StartPos = DesignPosition(StartComponent);
    if (Down) {
        qint32 FirstPos = 0;
        if (StartPos < 0) {
            if (TKMComponent* Found = Search(this, StartIndex + 1, ComponentCount() - 1, true))
                return Found;
        } else {
            if (TKMComponent* Found = Search(BandAt(StartPos), StartIndex + 1, BandAt(StartPos)->ComponentCount() - 1, true))
                return Found;
            FirstPos = StartPos + 1;
        }
        for (qint32 Pos = FirstPos; Pos < ReportBandCount; ++Pos)
            if (TKMComponent* Found = Search(BandAt(Pos), 0, BandAt(Pos)->ComponentCount() - 1, true))
                return Found;
        return nullptr;
    }
    if (!StartComponent)
        return nullptr;
    // Nothing precedes the report level, so only the earlier siblings remain to be searched.
    if (StartPos < 0)
        return Search(this, 0, StartIndex - 1, false);
    if (TKMComponent* Found = Search(BandAt(StartPos), 0, StartIndex - 1, false))
        return Found;
    for (qint32 Pos = StartPos - 1; Pos >= 0; --Pos)
        if (TKMComponent* Found = Search(BandAt(Pos), 0, BandAt(Pos)->ComponentCount() - 1, false))
            return Found;
    return Search(this, 0, ComponentCount() - 1, false);
}

// The three option names are tested first and so win over a component of the same name.
TKMComponent* TKMReport::FindReportObject(const QString& Name) const
{
    const QString Lower = Name.toLower();
    if (Lower == QLatin1String("reportoptions"))
        return FReportOptions.get();
    if (Lower == QLatin1String("pageoptions"))
        return FPageOptions.get();
    if (Lower == QLatin1String("dataoptions"))
        return FDataOptions.get();
    // Without this test an empty name would match a band that has no name.
    if (Name.isEmpty())
        return nullptr;
    if (TKMComponent* C = FindComponent(Name))
        return C;
    for (const auto& Band : FBands) {
        if (Band->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return Band.get();
        if (TKMComponent* C = Band->FindComponent(Name))
            return C;
    }
    return nullptr;
}

// Unlike FindReportObject, this neither compares the bands' own names nor knows the option names.
TKMComponent* TKMReport::FindComponentByName(const QString& ComponentName) const
{
    if (TKMComponent* C = FindComponent(ComponentName))
        return C;
    for (const auto& Band : FBands)
        if (TKMComponent* C = Band->FindComponent(ComponentName))
            return C;
    return nullptr;
}

QString TKMReport::CompNameCreate(const QString& basicname) const
{
    // The numbers that already follow basicname in a name of the report (letter case ignored,
    // as FindReportObject compares), marked in one pass rather than searched for candidate by
    // candidate: loading a large template names every object it creates. With Count names, the
    // first free number is at most Count + 1, so larger numbers need no mark.
    QStringList Names{QStringLiteral("ReportOptions"), QStringLiteral("PageOptions"), QStringLiteral("DataOptions")};
    for (int K = 0; K < ComponentCount(); ++K)
        Names << Components(K)->Name();
    for (const auto& Band : FBands) {
        Names << Band->Name();
        for (int K = 0; K < Band->ComponentCount(); ++K)
            Names << Band->Components(K)->Name();
    }
    const qint64 Limit = Names.size() + 1;
    // Slot 0 stays unused. There is one more slot from 1 to Limit than there are names, so the
    // search for a free number below always ends inside the vector.
    std::vector<bool> Taken(size_t(Limit) + 1, false);
    for (const QString& Name : Names) {
        // The length test must come first, as it keeps at() in range. A number with a leading zero
        // is skipped because "Text01" does not collide with the generated "Text1".
        if (Name.size() <= basicname.size() || Name.at(basicname.size()) == u'0'
            || !Name.startsWith(basicname, Qt::CaseInsensitive))
            continue;
        qint64 N = 0;
        for (qsizetype K = basicname.size(); K < Name.size() && N <= Limit; ++K) {
            const QChar C = Name.at(K);
            // A character that is no digit pushes N past Limit, which ends the loop and leaves the
            // name unmarked. Stopping there also keeps a long row of digits from overflowing.
            N = C >= u'0' && C <= u'9' ? N * 10 + (C.unicode() - u'0') : Limit + 1;
        }
        if (N >= 1 && N <= Limit)
            Taken[size_t(N)] = true;
    }
    qint64 N = 1;
    // With Text1, Text2 and Text4 present, "Text" gives Text3.
    while (Taken[size_t(N)])
        ++N;
    return basicname + QString::number(N);
}

void TKMReport::DeleteObject(TKMComponent* Obj, TKMComponent* Parent)
{
    if (!Obj)
        return;
    // The parent needs the object while it is still alive, so it is detached before the delete. No
    // undo step is recorded here.
    if (Parent)
        Parent->RemoveComponent(Obj);
    delete Obj;
}

void TKMReport::SetObjectZOrder(TKMPrintable* Obj, qint32 NewIndex)
{
    TKMComponent* Owner = Obj ? Obj->Owner() : nullptr;
    if (!Owner)
        return;
    // Obj is among its owner's components, so the upper bound is at least 0, as std::clamp
    // requires.
    NewIndex = std::clamp(NewIndex, 0, Owner->ComponentCount() - 1);
    if (NewIndex == Obj->ComponentIndex())
        return;
    QList<TKMComponent*> Order;
    for (int K = 0; K < Owner->ComponentCount(); ++K)
        if (Owner->Components(K) != Obj)
            Order << Owner->Components(K);
    // Obj was left out of the list, so NewIndex is its final index: moving A to 2 in A, B, C, D
    // gives B, C, A, D.
    Order.insert(NewIndex, Obj);
    ReorderComponents({{Owner, Order}});
}

void TKMReport::SetObjectsZOrder(const QList<TKMPrintable*>& Objects, bool ToBack)
{
    // The owners in the order their first object comes, each with its objects to move.
    QList<TKMComponent*> Owners;
    QHash<TKMComponent*, QSet<TKMComponent*>> Moved;
    for (TKMPrintable* O : Objects) {
        TKMComponent* Owner = O ? O->Owner() : nullptr;
        if (!Owner)
            continue;
        if (!Moved.contains(Owner))
            Owners << Owner;
        // The set absorbs an object that is listed twice.
        Moved[Owner].insert(O);
    }
    QList<QPair<TKMComponent*, QList<TKMComponent*>>> Orders;
    for (TKMComponent* Owner : Owners) {
        // The moved objects keep their order among themselves, and so do the others.
        QList<TKMComponent*> Kept, Taken;
        for (int K = 0; K < Owner->ComponentCount(); ++K) {
            TKMComponent* C = Owner->Components(K);
            (Moved[Owner].contains(C) ? Taken : Kept) << C;
        }
        // Moving D and B in A, B, C, D gives B, D, A, C to the back and A, C, B, D to the front;
        // the order of the selection has no influence.
        QList<TKMComponent*> Order = ToBack ? Taken + Kept : Kept + Taken;
        bool Same = true;
        for (int K = 0; K < Order.size() && Same; ++K)
            Same = Order.at(K) == Owner->Components(K);
        // Owners already in the wanted order are dropped; if none remains, the report is not
        // marked as modified.
        if (!Same)
            Orders.append({Owner, Order});
    }
    ReorderComponents(Orders);
}

// Each list must hold all the objects of its owner: on the undo path every one is deleted, and
// only those listed are created again.
void TKMReport::ReorderComponents(const QList<QPair<TKMComponent*, QList<TKMComponent*>>>& Orders)
{
    if (Orders.isEmpty())
        return;
    if (!FUseUndoRedo) {
        // Indexes are assigned upwards, so each object settles behind those already placed.
        for (const auto& [Owner, Order] : Orders)
            for (int K = 0; K < Order.size(); ++K)
                Order.at(K)->SetComponentIndex(K);
        SetModified(true);
        return;
    }
    // One step: every object of each owner is deleted and created again from its text in the
    // new order, so that undo restores the old order with the same names and properties.
    auto Record = [](TKMComponent* C) {
        TDfmObject R;
        R.Text = ComponentToDfmText(C);
        R.ComponentName = C->Name();
        R.ClassName = C->ClassName();
        return R;
    };
    // All texts are taken before any command runs, while the objects still exist.
    QList<TDfmObjects> Texts;
    for (const auto& [Owner, Order] : Orders) {
        TDfmObjects T;
        for (TKMComponent* C : Order)
            T << Record(C);
        Texts << T;
    }

    qint32 Count = 0;
    FUndoRedoManager->BeginTransaction();
    try {
        for (qsizetype I = 0; I < Orders.size(); ++I) {
            TKMComponent* Owner = Orders.at(I).first;
            // Deletions are queued before the creations, so the old names are free again when the
            // new objects take them.
            for (int K = Owner->ComponentCount() - 1; K >= 0; --K)
                FUndoRedoManager->AddCommand(std::make_shared<TCreateDeleteObjectCommand>(
                    this, Owner->Components(K), QString(), Owner, false, false, false, QString(), QString()));
            for (const TDfmObject& R : Texts.at(I))
                FUndoRedoManager->AddCommand(std::make_shared<TCreateDeleteObjectCommand>(
                    this, nullptr, R.Text, Owner, false, false, false, R.ComponentName, R.ClassName));
        }
        Count = FUndoRedoManager->ExecCommandGroup();
    } catch (...) {
        // The transaction is closed on failure too, before the exception goes on to the caller.
        FUndoRedoManager->EndTransaction();
        throw;
    }
    FUndoRedoManager->EndTransaction();
    if (Count > 0 && OnChange)
        OnChange(nullptr);
    SetModified(true);
}

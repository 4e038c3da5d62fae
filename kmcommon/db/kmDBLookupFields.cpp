/*
 * Holds lookup fields in one registry keyed by data set and works out their values from a cached
 * pass over the lookup data set. A read finds the field's entry, fills its cache if needed, turns
 * the current key fields into one text and looks that text up. Signals from the lookup data set
 * only mark the cache as stale; the next read rebuilds it. Lookup fields carry index -1, which
 * tells them from the columns of the result. The mutex covers finding, adding and removing entries
 * and is released before a cache is filled, because the fill calls FindField, which may come back
 * to FindLookupField.
 */
#include "kmDBLookupFields.h"

#include <QHash>
#include <QMutex>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace kmdb;

namespace {

// A lookup field with its settings, the lookup data set's results by key (loaded on the first
// read, dropped whenever that data set changes) and the value a read hands out.
struct TLookupEntry {
    std::unique_ptr<TField> Field;
    TLookupFieldInfo Info;
    std::vector<QMetaObject::Connection> Watches;
    bool Loaded = false;
    QHash<QString, QVariant> Values;
    // One item for each record without a NULL key, duplicates included, whereas Values keeps a
    // single result per key.
    QList<TLookupItem> Items;
    // Stays in the entry after LookupFieldCell returns, until the next read of this field replaces
    // it.
    QVariant Current;
    ~TLookupEntry()
    {
        // The connected lambdas hold a bare pointer to this entry, so they must be cut before it
        // goes; the lookup data set may live on and signal again.
        for (const QMetaObject::Connection& C : Watches)
            QObject::disconnect(C);
    }
};

// The lookup fields of each data set; an entry goes with its data set.
QMutex RegistryLock;
using TRegistry = std::unordered_map<const TDataSet*, std::vector<std::unique_ptr<TLookupEntry>>>;
TRegistry& Registry()
{
    static TRegistry R;
    return R;
}

TLookupEntry* EntryOf(const TField& Field)
{
    // Result columns have an index from 0, so they leave here without taking the lock.
    if (Field.Index() >= 0)
        return nullptr;
    const QMutexLocker Lock(&RegistryLock);
    const auto It = Registry().find(Field.DataSet());
    if (It == Registry().end())
        return nullptr;
    for (const auto& E : It->second)
        if (E->Field.get() == &Field)
            return E.get();
    return nullptr;
}

// The values of the named fields of a data set's current record as one text; false when one of
// them is missing or NULL (a NULL key finds no record).
bool KeyText(const TDataSet& DS, const QString& Names, QString& Key, QVariantList* Values = nullptr)
{
    Key.clear();
    const QStringList List = Names.split(u';', Qt::SkipEmptyParts);
    // Without key names nothing can match; an empty key text would otherwise count as a value.
    if (List.isEmpty())
        return false;
    for (const QString& Name : List) {
        const TField* F = DS.FindField(Name.trimmed());
        if (!F || F->IsNull())
            return false;
        // The separator keeps the keys 1 and 23 apart from 12 and 3, which would both read "123".
        if (!Key.isEmpty())
            Key += QChar(0x1F);
        // Keys are compared as text, so integer columns of different widths can match, while "abc"
        // and "ABC" are different keys.
        Key += F->AsString();
        if (Values)
            *Values << F->AsExactVariant();
    }
    return true;
}

TLookupEntry& Loaded(TLookupEntry& E)
{
    if (E.Loaded)
        return E;
    E.Values.clear();
    E.Items.clear();
    TDataSet* DS = E.Info.LookupDataSet.data();
    const TField* Result = DS && DS->Active() ? DS->FindField(E.Info.ResultField) : nullptr;
    // While the lookup data set is closed the entry stays empty and not loaded, so each read tries
    // again.
    if (!Result)
        return E;
    const int Saved = DS->DisplayRecord();
    for (int Pos = 0; DS->SetDisplayRecord(Pos); ++Pos) {
        QString Key;
        TLookupItem Item;
        // Item.Keys may be partly filled here; the item is local to this pass and is dropped with
        // it.
        if (!KeyText(*DS, E.Info.LookupKeyFields, Key, &Item.Keys))
            continue;
        Item.Text = Result->AsString();
        // With duplicate keys the first record in the lookup data set's order gives the value.
        if (!E.Values.contains(Key))
            E.Values.insert(Key, Result->AsExactVariant());
        E.Items << Item;
    }
    DS->SetDisplayRecord(Saved);
    // Set only after the full pass: if reading a record raises, the next call starts over.
    E.Loaded = true;
    return E;
}

} // namespace

TField& AddLookupField(TDataSet& DataSet, const QString& Name, const QString& KeyFields, TDataSet* LookupDataSet,
                       const QString& LookupKeyFields, const QString& ResultField)
{
    if (Name.trimmed().isEmpty() || DataSet.FindField(Name))
        throw EDatabaseError(QStringLiteral("Cannot add the lookup field '%1': the name is taken").arg(Name));
    if (!LookupDataSet)
        throw EDatabaseError(QStringLiteral("The lookup field '%1' has no lookup data set").arg(Name));
    const TField* Result = LookupDataSet->FindField(ResultField);
    const TFieldDef Def = Result ? TFieldDef(Name, Result->DataType(), Result->Size(), Result->Precision(), Result->Scale())
                                 : TFieldDef(Name, ftWideString);
    auto E = std::make_unique<TLookupEntry>();
    // The type and store kind are fixed now; opening the lookup data set later does not change
    // them.
    E->Field = std::make_unique<TField>(&DataSet, Def, -1, Result ? Result->StoreKind() : TStoreKind::Text);
    E->Field->SetReadOnly(true);
    E->Info = {KeyFields, LookupDataSet, LookupKeyFields, ResultField};
    // Any change of the lookup data set (opened, closed, a record written) reloads the results.
    auto Drop = [Entry = E.get()] { Entry->Loaded = false; };
    E->Watches.push_back(QObject::connect(LookupDataSet, &TDataSet::DataSetChanged, LookupDataSet, Drop));
    E->Watches.push_back(QObject::connect(LookupDataSet, &TDataSet::StateChanged, LookupDataSet, Drop));
    E->Watches.push_back(QObject::connect(LookupDataSet, &TDataSet::RecordChanged, LookupDataSet, Drop));
    TField& F = *E->Field;
    const QMutexLocker Lock(&RegistryLock);
    auto& List = Registry()[&DataSet];
    // The first entry of a data set installs the cleanup, so it is connected once however many
    // fields follow.
    if (List.empty()) {
        // Used only as a map key: when destroyed is emitted the TDataSet part is already gone and
        // must not be touched.
        const TDataSet* Key = &DataSet;
        QObject::connect(&DataSet, &QObject::destroyed, [Key] {
            // The entries are freed outside the lock: their watches end there.
            std::vector<std::unique_ptr<TLookupEntry>> Gone;
            {
                const QMutexLocker L(&RegistryLock);
                const auto It = Registry().find(Key);
                if (It == Registry().end())
                    return;
                Gone = std::move(It->second);
                Registry().erase(It);
            }
        });
    }
    List.push_back(std::move(E));
    return F;
}

const TLookupFieldInfo* LookupFieldInfo(const TField& Field)
{
    const TLookupEntry* E = EntryOf(Field);
    return E ? &E->Info : nullptr;
}

QList<TLookupItem> LookupItems(const TField& Field)
{
    TLookupEntry* E = EntryOf(Field);
    return E ? Loaded(*E).Items : QList<TLookupItem>();
}

QList<TField*> LookupKeyFieldsOf(const TField& Field)
{
    QList<TField*> Keys;
    const TLookupFieldInfo* Info = LookupFieldInfo(Field);
    const TDataSet* DS = Field.DataSet();
    if (!Info || !DS)
        return Keys;
    for (const QString& Name : Info->KeyFields.split(u';', Qt::SkipEmptyParts)) {
        TField* F = DS->FindField(Name.trimmed());
        // A composite key is returned whole or not at all.
        if (!F)
            return {};
        Keys << F;
    }
    return Keys;
}

namespace kmdb {

TField* FindLookupField(const TDataSet& DataSet, const QString& Name)
{
    const QMutexLocker Lock(&RegistryLock);
    const auto It = Registry().find(&DataSet);
    if (It == Registry().end())
        return nullptr;
    for (const auto& E : It->second)
        if (E->Field->FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return E->Field.get();
    return nullptr;
}

TCell LookupFieldCell(const TField& Field)
{
    TLookupEntry* E = EntryOf(Field);
    if (!E)
        return TCell::FromVariant(Field.StoreKind(), QVariant());
    QString Key;
    const TLookupEntry& L = Loaded(*E);
    // A NULL key and a key without a record both give an invalid QVariant, which reads as NULL.
    E->Current = KeyText(*Field.DataSet(), L.Info.KeyFields, Key) ? L.Values.value(Key) : QVariant();
    return TCell::FromVariant(Field.StoreKind(), E->Current);
}

} // namespace kmdb

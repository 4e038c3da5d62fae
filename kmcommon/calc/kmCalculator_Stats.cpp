// Data set aggregates: sums, minima, maxima and counts per field, condition and group level.
#include "kmCalculator.h"

#include "kmRtl.h"

namespace {

bool IsDateType(TFieldType T)
{
    return T == ftDate || T == ftTime || T == ftDateTime || T == ftTimeStamp || T == ftOraTimeStamp;
}

// Types whose values are summed: numbers, and texts read as numbers.
bool IsSummedType(TFieldType T)
{
    switch (T) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar:
    case ftSmallint: case ftInteger: case ftWord: case ftShortint: case ftLongWord: case ftLargeint:
    case ftAutoInc: case ftFloat: case ftSingle: case ftExtended: case ftCurrency: case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

} // namespace

TKMDBStat::TKMDBStat()
{
    Reset();
}

void TKMDBStat::Reset()
{
    FDSSum = FDSMin = FDSMax = 0;
    FDSCount = FDSRowCount = 0;
    FPrev = TValues();
    FNullField = true;
    FDataBackedUp = false;
}

void TKMDBStat::Restore()
{
    if (!FDataBackedUp)
        return;
    FDSSum = FPrev.Sum;
    FDSMin = FPrev.Min;
    FDSMax = FPrev.Max;
    FDSCount = FPrev.Count;
    FDSRowCount = FPrev.RowCount;
    // The backup knows whether there were values, so a restored empty aggregate takes the
    // next value as its minimum and maximum.
    FNullField = FPrev.NullField;
    FDataBackedUp = false;
}

void TKMDBStat::Fill(TKmCalculator* Calculator, bool BackupData)
{
    if (!FDataset && !OnGetDatasetFieldVal)
        return;
    if (!FCondition.isEmpty()) {
        if (!Calculator)
            return;
        bool cancel = false;
        QChar resultType;
        if (Calculator->Parse(FCondition, false, cancel, resultType) != QLatin1String("True"))
            return;
    }
    if (BackupData) {
        FPrev.Sum = FDSSum;
        FPrev.Min = FDSMin;
        FPrev.Max = FDSMax;
        FPrev.Count = FDSCount;
        FPrev.RowCount = FDSRowCount;
        FPrev.NullField = FNullField;
        FDataBackedUp = true;
    }
    ++FDSRowCount;
    if (FFieldName.isEmpty())
        return;

    TKMDBStatFieldValue v;
    if (FDataset) {
        v = FDataset->StatFieldValue(FFieldName);
        v.Text = v.Text.trimmed();
    } else {
        OnGetDatasetFieldVal(this, FFieldName, v.Text, v.IsNull, v.DataType);
    }
    if (v.IsNull && v.Text.isEmpty())
        return;
    ++FDSCount;
    const TFormatSettings& fs = Calculator ? Calculator->FormatSettings() : UserFormatSettings();
    if (IsDateType(v.DataType)) {
        double d = v.HasNumber ? v.Number : 0;
        if (!v.HasNumber && !v.Text.isEmpty() && !TryStrToDateTime(v.Text, d, fs))
            d = 0;
        if (FNullField) {
            FDSMin = FDSMax = d;
        } else {
            FDSMin = qMin(FDSMin, d);
            FDSMax = qMax(FDSMax, d);
        }
        FNullField = false;
    } else if (IsSummedType(v.DataType)) {
        double x = v.HasNumber ? v.Number : 0;
        if (!v.HasNumber && !v.Text.isEmpty() && !TryStrToFloat(v.Text, x, fs))
            x = 0;
        if (FNullField) {
            FDSSum = FDSMin = FDSMax = x;
        } else {
            FDSSum += x;
            FDSMin = qMin(FDSMin, x);
            FDSMax = qMax(FDSMax, x);
        }
        FNullField = false;
    }
}

TKMDBStats::TKMDBStats(TKMDBStatClass StatClass, TOnGetDatasetFieldValEvent GetDatasetFieldValProc)
    : FStatClass(std::move(StatClass)), FOnGetDatasetFieldVal(std::move(GetDatasetFieldValProc))
{
}

std::unique_ptr<TKMDBStat> TKMDBStats::NewStat() const
{
    std::unique_ptr<TKMDBStat> s = FStatClass ? FStatClass() : std::make_unique<TKMDBStat>();
    s->OnGetDatasetFieldVal = FOnGetDatasetFieldVal;
    return s;
}

qint32 TKMDBStats::CheckAddStat(IKMDBStatDataset* Dataset, const QString& sGroupLevel, const QString& FieldName,
                                const QString& sCondition, qint32& ParentIndex)
{
    const qint32 level = StrToIntDef(sGroupLevel, 0);
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TKMDBStat& s = *FItems[i];
        if (s.FDataset == Dataset && s.FCondition == sCondition && s.FGroupLevel == level
            && (FieldName.isEmpty() || s.FFieldName == FieldName))
            return qint32(i);
    }
    std::unique_ptr<TKMDBStat> stat = NewStat();
    stat->FDataset = Dataset;
    stat->FFieldName = FieldName;
    stat->FCondition = sCondition;
    stat->FGroupLevel = level;
    stat->FParentIndex = -1;
    const qint32 n = qint32(FItems.size());
    const qint32 p = ParentIndex;
    if (sCondition.isEmpty() || p < 0 || p >= n) {
        FItems.push_back(std::move(stat));
        return n;
    }
    // The new aggregate is used in the condition of the aggregate at p, so it must stand
    // before it: FillAll then updates it first.
    if (FItems[size_t(p)]->FParentIndex == -1) {
        // The user at p moves to the end and the new aggregate takes its place.
        FItems.push_back(std::move(FItems[size_t(p)]));
        FItems[size_t(p)] = std::move(stat);
        for (auto& s : FItems)
            if (s->FParentIndex == p)
                s->FParentIndex = n;
        FItems[size_t(p)]->FParentIndex = n;
        ParentIndex = n;
        return p;
    }
    // The user at p is itself used by another condition: insert before it, so that every
    // aggregate keeps standing before the aggregates that use it.
    for (auto& s : FItems)
        if (s->FParentIndex >= p)
            ++s->FParentIndex;
    stat->FParentIndex = p + 1;
    FItems.insert(FItems.begin() + p, std::move(stat));
    ParentIndex = p + 1;
    return p;
}

void TKMDBStats::FillAll(TKmCalculator* Calculator, qint32 GroupLevel, bool All, bool BackupData)
{
    for (auto& s : FItems)
        if (All || s->FGroupLevel == GroupLevel)
            s->Fill(Calculator, BackupData);
}

void TKMDBStats::ResetAll(qint32 GroupLevel, bool All)
{
    for (auto& s : FItems)
        if (All || s->FGroupLevel == GroupLevel)
            s->Reset();
}

void TKMDBStats::RestoreAll(qint32 GroupLevel, bool All)
{
    for (auto& s : FItems)
        if (All || s->FGroupLevel == GroupLevel)
            s->Restore();
}

bool TKMDBStats::HasLevel(qint32 GroupLevel) const
{
    for (const auto& s : FItems)
        if (s->FGroupLevel == GroupLevel)
            return true;
    return false;
}

#include "KMSortUtils.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

enum class TKeyKind { Number, Text, Collated };

TKeyKind KeyKindOf(TSortStyle Style)
{
    switch (Style) {
    case ssNumeric: case ssFinancial: case ssDate: case ssBoolean:
        return TKeyKind::Number;
    case ssAnsiAlphaCase: case ssAnsiAlphaNoCase:
        return TKeyKind::Collated;
    default:
        // ssAlphabetic, ssAlphaCase, ssAlphaNoCase, and the styles without a rule of their
        // own (short dates, custom, raw, HTML, images), which compare by character codes.
        return TKeyKind::Text;
    }
}

// A cell read as a number: its value, and whether the whole cell was that number.
struct TCellNumber {
    double Value = 0.0;
    bool IsNumber = true;
};

// Value of the leading numeric part of S: optional blanks, sign, digits, "." and digits, and
// an exponent. A text without one counts as 0. The cell is a number when that part is all of
// it; an empty cell is the number 0.
TCellNumber LeadingNumber(QStringView S)
{
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n && S.at(i) == u' ')
        ++i;
    const qsizetype begin = i;
    if (i < n && (S.at(i) == u'+' || S.at(i) == u'-'))
        ++i;
    auto isDigit = [&](qsizetype k) { return k < n && S.at(k) >= u'0' && S.at(k) <= u'9'; };
    qsizetype digits = 0;
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && S.at(i) == u'.' && (digits > 0 || isDigit(i + 1))) {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return {0.0, n == 0};
    if (i < n && (S.at(i) == u'e' || S.at(i) == u'E')) {
        qsizetype k = i + 1;
        if (k < n && (S.at(k) == u'+' || S.at(k) == u'-'))
            ++k;
        if (isDigit(k)) {
            while (isDigit(k))
                ++k;
            i = k;
        }
    }
    // Overflow gives an infinity, underflow 0: both still order correctly.
    return {S.mid(begin, i - begin).toDouble(), i == n};
}

// Everything a sort needs of the user's locale, looked up once.
class TCellKeys {
public:
    TCellKeys()
        : FDecimal(FLocale.decimalPoint()), FGroup(FLocale.groupSeparator())
    {
        FCollatorCase.setCaseSensitivity(Qt::CaseSensitive);
        FCollatorNoCase.setCaseSensitivity(Qt::CaseInsensitive);
        BuildDateFormats();
    }

    TCellNumber Number(QStringView Cell, TSortStyle Style)
    {
        switch (Style) {
        case ssBoolean:
            return {Cell.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1.0 : 0.0, true};
        case ssDate:
            return {DateValue(Cell.toString()), true};
        case ssFinancial: {
            QString s = Cell.toString();
            if (!FGroup.isEmpty())
                s.remove(FGroup);
            return Numeric(s);
        }
        default:
            return Numeric(Cell);
        }
    }

    QCollatorSortKey Collated(QStringView Cell, TSortStyle Style) const
    {
        return (Style == ssAnsiAlphaNoCase ? FCollatorNoCase : FCollatorCase).sortKey(Cell.toString());
    }

private:
    TCellNumber Numeric(QStringView Cell) const
    {
        if (FDecimal == QLatin1String(".") || FDecimal.isEmpty())
            return LeadingNumber(Cell);
        QString s = Cell.toString();
        const qsizetype p = s.indexOf(FDecimal);
        if (p >= 0)
            s.replace(p, FDecimal.size(), u'.');
        return LeadingNumber(s);
    }

    // The locale's short and long date formats, each also with a four-digit year, and its time
    // formats; a date-time cell is a date format, a blank and a time format.
    void BuildDateFormats()
    {
        for (auto f : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QString d = FLocale.dateFormat(f);
            FDateFormats.append(d);
            if (d.contains(QLatin1String("yy")) && !d.contains(QLatin1String("yyyy"))) {
                QString four = d;
                four.replace(QLatin1String("yy"), QLatin1String("yyyy"));
                FDateFormats.append(four);
            }
            FTimeFormats.append(FLocale.timeFormat(f));
        }
        FDateFormats.removeDuplicates();
        FTimeFormats.removeDuplicates();
    }

    // Days since 1899-12-30 with the time of day as fraction; 0 for an empty cell or one that
    // does not convert. The value grows with the moment also before 1899.
    double DateValue(const QString& Cell)
    {
        const QString s = Cell.trimmed();
        if (s.isEmpty())
            return 0.0;
        const auto cached = FDateCache.constFind(s);
        if (cached != FDateCache.constEnd())
            return *cached;
        const double v = ParseDate(s);
        FDateCache.insert(s, v);
        return v;
    }

    double ParseDate(const QString& S) const
    {
        static const QDate Base(1899, 12, 30);
        auto fromParts = [](QDate d, QTime t) {
            return static_cast<double>(Base.daysTo(d)) + t.msecsSinceStartOfDay() / 86400000.0;
        };
        for (const QString& df : FDateFormats) {
            const QDate d = FLocale.toDate(S, df);
            if (d.isValid())
                return fromParts(TwoDigitYear(d, df), QTime(0, 0));
        }
        for (const QString& df : FDateFormats) {
            for (const QString& tf : FTimeFormats) {
                const QDateTime dt = FLocale.toDateTime(S, df + u' ' + tf);
                if (dt.isValid())
                    return fromParts(TwoDigitYear(dt.date(), df), dt.time());
            }
        }
        for (const QString& tf : FTimeFormats) {
            const QTime t = FLocale.toTime(S, tf);
            if (t.isValid())
                return fromParts(Base, t);
        }
        return 0.0;
    }

    // A two-digit year reads as 19yy; one more than 50 years back moves to the next century.
    static QDate TwoDigitYear(QDate D, const QString& Format)
    {
        if (Format.contains(QLatin1String("yyyy")) || D.year() < 1900 || D.year() > 1999)
            return D;
        const int pivot = QDate::currentDate().year() - 50;
        return D.year() < pivot ? D.addYears(100) : D;
    }

    QLocale FLocale;
    QString FDecimal;
    QString FGroup;
    QCollator FCollatorCase{FLocale};
    QCollator FCollatorNoCase{FLocale};
    QStringList FDateFormats;
    QStringList FTimeFormats;
    QHash<QString, double> FDateCache;
};

template <typename T>
int Compare3(const T& A, const T& B)
{
    return A < B ? -1 : (B < A ? 1 : 0);
}

// Two cells that are not numbers are equal whatever their leading values, so that the sort
// keeps their order; otherwise the values decide.
int CompareNumbers(const TCellNumber& A, const TCellNumber& B)
{
    if (!A.IsNumber && !B.IsNumber)
        return 0;
    return Compare3(A.Value, B.Value);
}

// A text key: its first eight code units packed so that comparing the two numbers orders as
// comparing those units (a missing unit counts as 0), then the text itself. Most pairs differ
// in the packed units, which lie together in memory, so that the texts are seldom read. Row is
// the index of the key's row.
struct TTextKey {
    quint64 Head0 = 0;
    quint64 Head1 = 0;
    const QChar* Data = nullptr;
    qint32 Size = 0;
    qint32 Row = 0;

    TTextKey(QStringView T, qint32 ARow) : Data(T.data()), Size(qint32(T.size())), Row(ARow)
    {
        const qint32 n = std::min(Size, 8);
        for (qint32 i = 0; i < n; ++i) {
            const quint64 u = T.at(i).unicode();
            if (i < 4)
                Head0 |= u << (48 - 16 * i);
            else
                Head1 |= u << (48 - 16 * (i - 4));
        }
    }

    int Compare(const TTextKey& B) const
    {
        if (Head0 != B.Head0)
            return Head0 < B.Head0 ? -1 : 1;
        if (Head1 != B.Head1)
            return Head1 < B.Head1 ? -1 : 1;
        const int c = QStringView(Data, Size).compare(QStringView(B.Data, B.Size), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
};

// The cells of one key column, converted once for the whole sort.
struct TKeyColumn {
    TSortStyle Style = ssAlphabetic;
    bool Ascending = true;
    TKeyKind Kind = TKeyKind::Text;
    std::vector<TCellNumber> Numbers;
    std::vector<TTextKey> Texts;
    std::vector<QString> Owned;  // texts that differ from their cells (upper-cased)
    std::vector<QCollatorSortKey> Collated;

    int Compare(size_t A, size_t B) const
    {
        switch (Kind) {
        case TKeyKind::Number: return CompareNumbers(Numbers[A], Numbers[B]);
        case TKeyKind::Text: return Texts[A].Compare(Texts[B]);
        case TKeyKind::Collated: {
            const int c = Collated[A].compare(Collated[B]);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        }
        return 0;
    }
};

TKeyColumn BuildKeyColumn(qint32 Count, const TSortKey& Key, qsizetype KeyIndex,
                          const std::function<QStringView(qint32, qsizetype)>& Cell, TCellKeys& Keys)
{
    TKeyColumn k;
    k.Style = Key.Style;
    k.Ascending = Key.Ascending;
    k.Kind = KeyKindOf(k.Style);
    const size_t n = static_cast<size_t>(Count);
    switch (k.Kind) {
    case TKeyKind::Number:
        k.Numbers.reserve(n);
        for (qint32 r = 0; r < Count; ++r)
            k.Numbers.push_back(Keys.Number(Cell(r, KeyIndex), k.Style));
        break;
    case TKeyKind::Text:
        k.Texts.reserve(n);
        if (k.Style == ssAlphaNoCase)
            k.Owned.reserve(n);
        for (qint32 r = 0; r < Count; ++r) {
            const QStringView t = Cell(r, KeyIndex);
            if (k.Style == ssAlphaNoCase) {
                k.Owned.push_back(AsciiUpperCase(t.toString()));
                k.Texts.emplace_back(k.Owned.back(), r);
            } else {
                k.Texts.emplace_back(t, r);
            }
        }
        break;
    case TKeyKind::Collated:
        k.Collated.reserve(n);
        for (qint32 r = 0; r < Count; ++r)
            k.Collated.push_back(Keys.Collated(Cell(r, KeyIndex), k.Style));
        break;
    }
    return k;
}

// Whether the comparisons of a key column are a consistent order. Cells that are not numbers
// are equal among themselves but compare by value with numbers, so "1 kg" and "5 kg" are equal
// while "3" sorts between them: with such cells of different values and a number among them,
// only the neighbour exchanges give the defined order.
bool IsConsistentOrder(const TKeyColumn& K)
{
    if (K.Kind != TKeyKind::Number)
        return true;
    bool HasNumber = false;
    bool HasOther = false;
    double OtherValue = 0.0;
    bool OthersDiffer = false;
    for (const TCellNumber& N : K.Numbers) {
        if (N.IsNumber) {
            HasNumber = true;
        } else if (!HasOther) {
            HasOther = true;
            OtherValue = N.Value;
        } else if (!(N.Value == OtherValue)) {
            OthersDiffer = true;
        }
    }
    return !(HasNumber && OthersDiffer);
}

} // namespace

int CompareSortCells(const QString& A, const QString& B, TSortStyle Style)
{
    TCellKeys keys;
    switch (KeyKindOf(Style)) {
    case TKeyKind::Number:
        return CompareNumbers(keys.Number(A, Style), keys.Number(B, Style));
    case TKeyKind::Text: {
        const int c = Style == ssAlphaNoCase ? AsciiUpperCase(A).compare(AsciiUpperCase(B), Qt::CaseSensitive)
                                             : A.compare(B, Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TKeyKind::Collated: {
        const int c = keys.Collated(A, Style).compare(keys.Collated(B, Style));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

std::vector<qint32> SortOrder(qint32 Count, const std::vector<TSortKey>& Keys,
                              const std::function<QStringView(qint32 Row, qsizetype Key)>& Cell)
{
    std::vector<qint32> order(static_cast<size_t>(std::max(Count, 0)));
    std::iota(order.begin(), order.end(), 0);
    if (Keys.empty() || Count < 2)
        return order;

    TCellKeys keys;
    std::vector<TKeyColumn> columns;
    columns.reserve(Keys.size());
    for (size_t k = 0; k < Keys.size(); ++k)
        columns.push_back(BuildKeyColumn(Count, Keys[k], qsizetype(k), Cell, keys));

    // The first key that tells the rows apart decides; rows that are equal on every key keep
    // their order.
    const auto Before = [&columns](qint32 A, qint32 B) {
        for (const TKeyColumn& k : columns) {
            const int c = k.Compare(size_t(A), size_t(B));
            if (c != 0)
                return k.Ascending ? c < 0 : c > 0;
        }
        return false;
    };
    if (std::all_of(columns.begin(), columns.end(), IsConsistentOrder)) {
        // Over a consistent order the stable sort gives what the neighbour exchanges give. A
        // single text key, the most common sort, compares its keys directly.
        if (columns.size() == 1 && columns[0].Kind == TKeyKind::Text) {
            // The keys themselves are sorted, each with its row, so that the comparisons read
            // neighbouring memory.
            std::vector<TTextKey> recs = std::move(columns[0].Texts);
            if (columns[0].Ascending)
                std::stable_sort(recs.begin(), recs.end(),
                                 [](const TTextKey& A, const TTextKey& B) { return A.Compare(B) < 0; });
            else
                std::stable_sort(recs.begin(), recs.end(),
                                 [](const TTextKey& A, const TTextKey& B) { return A.Compare(B) > 0; });
            for (size_t i = 0; i < recs.size(); ++i)
                order[i] = recs[i].Row;
        } else {
            std::stable_sort(order.begin(), order.end(), Before);
        }
    } else {
        // Passes over neighbouring rows, exchanging a pair that the keys put the other way
        // round, until a pass exchanges nothing. Every exchange lowers the number of pairs
        // out of value order, so the passes end.
        for (bool Exchanged = true; Exchanged;) {
            Exchanged = false;
            for (size_t i = 0; i + 1 < order.size(); ++i) {
                if (Before(order[i + 1], order[i])) {
                    std::swap(order[i], order[i + 1]);
                    Exchanged = true;
                }
            }
        }
    }
    return order;
}

void SortStringMatrix(TStringMatrix& Matrix, const TSortStyles& Styles,
                      const TkmGridSortItems& Items)
{
    if (Items.isEmpty() || Matrix.size() < 2)
        return;
    std::vector<TSortKey> keys;
    for (const TkmGridSortItem& item : Items)
        keys.push_back({item.Col >= 0 && item.Col < Styles.size() ? Styles.at(item.Col) : ssAlphabetic,
                        item.SortDirection == sdAscending});
    const auto Cell = [&Matrix, &Items](qint32 Row, qsizetype Key) -> QStringView {
        const TStringArray& row = Matrix.at(Row);
        const qint32 col = Items.at(Key).Col;
        return col >= 0 && col < row.size() ? QStringView(row.at(col)) : QStringView();
    };
    const std::vector<qint32> order = SortOrder(qint32(Matrix.size()), keys, Cell);

    TStringMatrix sorted;
    sorted.reserve(Matrix.size());
    for (qint32 i : order)
        sorted.append(std::move(Matrix[i]));
    Matrix = std::move(sorted);
}

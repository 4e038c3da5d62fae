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
TCellNumber LeadingNumber(const QString& S)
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
    return {QStringView(S).mid(begin, i - begin).toDouble(), i == n};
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

    TCellNumber Number(const QString& Cell, TSortStyle Style)
    {
        switch (Style) {
        case ssBoolean:
            return {Cell.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1.0 : 0.0, true};
        case ssDate:
            return {DateValue(Cell), true};
        case ssFinancial: {
            QString s = Cell;
            if (!FGroup.isEmpty())
                s.remove(FGroup);
            return Numeric(s);
        }
        default:
            return Numeric(Cell);
        }
    }

    QString Text(const QString& Cell, TSortStyle Style) const
    {
        return Style == ssAlphaNoCase ? AsciiUpperCase(Cell) : Cell;
    }

    QCollatorSortKey Collated(const QString& Cell, TSortStyle Style) const
    {
        return (Style == ssAnsiAlphaNoCase ? FCollatorNoCase : FCollatorCase).sortKey(Cell);
    }

private:
    TCellNumber Numeric(const QString& Cell) const
    {
        if (FDecimal == QLatin1String(".") || FDecimal.isEmpty())
            return LeadingNumber(Cell);
        QString s = Cell;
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

// The cells of one key column, converted once for the whole sort.
struct TKeyColumn {
    TSortStyle Style = ssAlphabetic;
    bool Ascending = true;
    TKeyKind Kind = TKeyKind::Text;
    std::vector<TCellNumber> Numbers;
    std::vector<QString> Texts;
    std::vector<QCollatorSortKey> Collated;

    int Compare(size_t A, size_t B) const
    {
        switch (Kind) {
        case TKeyKind::Number: return CompareNumbers(Numbers[A], Numbers[B]);
        case TKeyKind::Text: {
            const int c = Texts[A].compare(Texts[B], Qt::CaseSensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case TKeyKind::Collated: {
            const int c = Collated[A].compare(Collated[B]);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        }
        return 0;
    }
};

QString CellAt(const TStringArray& Row, qint32 Col)
{
    return Col >= 0 && Col < Row.size() ? Row.at(Col) : QString();
}

TKeyColumn BuildKeyColumn(const TStringMatrix& Matrix, const TSortStyles& Styles,
                          const TkmGridSortItem& Item, TCellKeys& Keys)
{
    TKeyColumn k;
    k.Style = Item.Col >= 0 && Item.Col < Styles.size() ? Styles.at(Item.Col) : ssAlphabetic;
    k.Ascending = Item.SortDirection == sdAscending;
    k.Kind = KeyKindOf(k.Style);
    const size_t n = static_cast<size_t>(Matrix.size());
    switch (k.Kind) {
    case TKeyKind::Number:
        k.Numbers.reserve(n);
        for (const TStringArray& row : Matrix)
            k.Numbers.push_back(Keys.Number(CellAt(row, Item.Col), k.Style));
        break;
    case TKeyKind::Text:
        k.Texts.reserve(n);
        for (const TStringArray& row : Matrix)
            k.Texts.push_back(Keys.Text(CellAt(row, Item.Col), k.Style));
        break;
    case TKeyKind::Collated:
        k.Collated.reserve(n);
        for (const TStringArray& row : Matrix)
            k.Collated.push_back(Keys.Collated(CellAt(row, Item.Col), k.Style));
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
        const int c = keys.Text(A, Style).compare(keys.Text(B, Style), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TKeyKind::Collated: {
        const int c = keys.Collated(A, Style).compare(keys.Collated(B, Style));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

void SortStringMatrix(TStringMatrix& Matrix, const TSortStyles& Styles,
                      const TkmGridSortItems& Items)
{
    if (Items.isEmpty() || Matrix.size() < 2)
        return;

    TCellKeys keys;
    std::vector<TKeyColumn> columns;
    columns.reserve(static_cast<size_t>(Items.size()));
    for (const TkmGridSortItem& item : Items)
        columns.push_back(BuildKeyColumn(Matrix, Styles, item, keys));

    // The first key that tells the rows apart decides; rows that are equal on every key keep
    // their order.
    const auto Before = [&columns](size_t A, size_t B) {
        for (const TKeyColumn& k : columns) {
            const int c = k.Compare(A, B);
            if (c != 0)
                return k.Ascending ? c < 0 : c > 0;
        }
        return false;
    };
    std::vector<size_t> order(static_cast<size_t>(Matrix.size()));
    std::iota(order.begin(), order.end(), size_t{0});
    if (std::all_of(columns.begin(), columns.end(), IsConsistentOrder)) {
        // Over a consistent order the stable sort gives what the neighbour exchanges give.
        std::stable_sort(order.begin(), order.end(), Before);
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

    TStringMatrix sorted;
    sorted.reserve(Matrix.size());
    for (size_t i : order)
        sorted.append(std::move(Matrix[static_cast<qsizetype>(i)]));
    Matrix = std::move(sorted);
}

// Data set aggregates on an in-memory data set: sums, minima, maxima and counts per group level
// and condition, resets, backups and restores, and the order of aggregates used in conditions.
// Per-group figures are checked against sqlite3's GROUP BY on the same rows.
#include "kmCalcTestSupport.h"
#include "kmCalculator.h"
#include "kmRtl.h"
#include "kmTestSupport.h"

#include <QDate>
#include <QVariant>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A data set of a few typed columns held in memory, with a current record.
class MemoryDataset : public IKMDBStatDataset {
public:
    struct Column {
        QString Name;
        // The declared type, not the stored value, decides which figures an aggregate keeps: a
        // blob is only counted, for example.
        TFieldType Type;
    };
    std::vector<Column> Columns;
    // One entry per record, each with its values in the order of Columns.
    std::vector<std::vector<QVariant>> Rows;
    // Tests move this index themselves; aggregates read whatever record it points to when they are
    // filled.
    size_t Current = 0;

    // Finds the column without regard to case and converts the current value. A null gives only
    // the type and the null flag.
    TKMDBStatFieldValue StatFieldValue(const QString& FieldName) const override
    {
        for (size_t c = 0; c < Columns.size(); ++c) {
            if (Columns[c].Name.compare(FieldName, Qt::CaseInsensitive) != 0)
                continue;
            const QVariant& v = Rows.at(Current).at(c);
            TKMDBStatFieldValue r;
            r.DataType = Columns[c].Type;
            // In Qt 6 a QVariant that holds a null QString is not null itself. An empty text
            // therefore counts as a value, while QVariant() stands for NULL.
            r.IsNull = v.isNull();
            if (r.IsNull)
                return r;
            if (v.typeId() == QMetaType::QDate) {
                // A date is handed over as its date-time number, which is what minimum and maximum
                // are compared by.
                r.Number = QDateToDateTime(v.toDate());
                r.HasNumber = true;
                r.Text = v.toDate().toString(Qt::ISODate);
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int) {
                r.Number = v.toDouble();
                r.HasNumber = true;
                r.Text = v.toString();
            } else {
                // Texts leave HasNumber unset, so it is up to the aggregate to read a number from
                // them: "7" adds 7 and "abc" adds 0.
                r.Text = v.toString();
            }
            return r;
        }
        throw std::runtime_error("Field '" + FieldName.toStdString() + "' not found");
    }
};

// Builds a data set with the single column V and one record per value; QVariant() makes a null
// record.
MemoryDataset NumbersDataset(std::initializer_list<QVariant> values, TFieldType type = ftFloat)
{
    MemoryDataset ds;
    ds.Columns = {{QStringLiteral("V"), type}};
    for (const QVariant& v : values)
        ds.Rows.push_back({v});
    return ds;
}

// Adds every record of the data set to the aggregates.
void FillEvery(TKMDBStats& Stats, MemoryDataset& Ds, TKmCalculator* Calc, qint32 Level = 0, bool All = true)
{
    // The loop leaves Current one past the last record, so a test that goes on filling has to set
    // it again first.
    for (Ds.Current = 0; Ds.Current < Ds.Rows.size(); ++Ds.Current)
        Stats.FillAll(Calc, Level, All, false);
}

} // namespace

TEST(DBStats, FiguresOfOneField)
{
    // DSCount leaves out nulls while DSRowCount includes them: "5, null, 3" gives 2 and 3. Dates
    // have a minimum and a maximum, but their sum stays 0.
    const struct {
        const char* name;
        MemoryDataset ds;
        double sum, min, max;
        int count, rows;
    } cases[] = {
        {"5, null, 3", NumbersDataset({5.0, QVariant(), 3.0}), 8, 3, 5, 2, 3},
        {"-2, 4", NumbersDataset({-2.0, 4.0}), 2, -2, 4, 2, 2},
        {"text abc counts as 0", NumbersDataset({QStringLiteral("abc"), QStringLiteral("7")}, ftString), 7, 0, 7, 2, 2},
        {"empty text counts", NumbersDataset({QString(), 2.0}, ftWideString), 2, 0, 2, 2, 2},
        {"blob counts only", NumbersDataset({QStringLiteral("x"), QVariant()}, ftBlob), 0, 0, 0, 1, 2},
        {"auto-increment sums", NumbersDataset({1, 2, 3}, ftAutoInc), 6, 1, 3, 3, 3},
        {"dates", NumbersDataset({QDate(2024, 3, 5), QDate(2023, 1, 2), QVariant()}, ftDate), 0,
         QDateToDateTime(QDate(2023, 1, 2)), QDateToDateTime(QDate(2024, 3, 5)), 2, 3},
    };
    // Each case is copied because the table is const, while filling moves the Current index of the
    // data set.
    for (auto c : cases) {
        TKMDBStats stats;
        // -1 means that the aggregate is not used in the condition of another one.
        qint32 parent = -1;
        const qint32 i = stats.CheckAddStat(&c.ds, QStringLiteral("0"), QStringLiteral("V"), QString(), parent);
        ASSERT_EQ(i, 0);
        // No calculator is needed here, as the aggregate has no condition to evaluate.
        FillEvery(stats, c.ds, nullptr);
        const TKMDBStat& s = *stats.GetStat(i);
        EXPECT_EQ(s.DSSum(), c.sum) << c.name;
        EXPECT_EQ(s.DSMin(), c.min) << c.name;
        EXPECT_EQ(s.DSMax(), c.max) << c.name;
        EXPECT_EQ(s.DSCount(), c.count) << c.name;
        EXPECT_EQ(s.DSRowCount(), c.rows) << c.name;
    }
}

// An aggregate is identified by its data set, level, field and condition. Asking again for an
// existing combination returns its index instead of adding a second one.
TEST(DBStats, ConditionsRowCountsAndLookup)
{
    MemoryDataset ds = NumbersDataset({1.0, 2.0, 3.0});
    TKmCalculator calc;
    TKMDBStats stats;
    qint32 parent = -1;
    const qint32 all = stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("V"), QString(), parent);
    const qint32 never = stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("V"), QStringLiteral("1 > 2"), parent);
    const qint32 always = stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("V"), QStringLiteral("1 = 1"), parent);
    const qint32 literal = stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("V"), QStringLiteral("true"), parent);
    const qint32 rows = stats.CheckAddStat(&ds, QStringLiteral("1"), QString(), QString(), parent);
    EXPECT_EQ(parent, -1);
    EXPECT_EQ(stats.Count(), 5);
    // Lookups find the existing aggregates: any field counts rows, a level text that is no
    // integer is level 0.
    EXPECT_EQ(stats.CheckAddStat(&ds, QStringLiteral("x"), QStringLiteral("V"), QString(), parent), all);
    EXPECT_EQ(stats.CheckAddStat(&ds, QStringLiteral("0"), QString(), QString(), parent), all);
    EXPECT_EQ(stats.CheckAddStat(&ds, QStringLiteral("1"), QString(), QString(), parent), rows);
    EXPECT_EQ(stats.Count(), 5);
    // All levels are filled here, so the level 1 aggregate gets its three records too.
    FillEvery(stats, ds, &calc);
    EXPECT_EQ(stats.GetStat(all)->DSSum(), 6);
    // A condition that is not met skips the record altogether, even for the row count.
    EXPECT_EQ(stats.GetStat(never)->DSRowCount(), 0);
    EXPECT_EQ(stats.GetStat(always)->DSSum(), 6);
    // The literal true evaluates to its own text "true", not "True": the condition is not met.
    EXPECT_EQ(stats.GetStat(literal)->DSRowCount(), 0);
    EXPECT_EQ(stats.GetStat(rows)->DSRowCount(), 3);
    // An aggregate without a field has no values to count, only rows.
    EXPECT_EQ(stats.GetStat(rows)->DSCount(), 0);
    EXPECT_TRUE(stats.HasLevel(1));
    EXPECT_FALSE(stats.HasLevel(2));
    // Only the level asked for is filled or reset.
    ds.Current = 0;
    // With false as the second argument only aggregates of the given level are touched, so the
    // level 0 figures must still show three rows afterwards.
    stats.ResetAll(1, false);
    EXPECT_EQ(stats.GetStat(rows)->DSRowCount(), 0);
    EXPECT_EQ(stats.GetStat(all)->DSRowCount(), 3);
    stats.FillAll(&calc, 1, false, false);
    EXPECT_EQ(stats.GetStat(rows)->DSRowCount(), 1);
    EXPECT_EQ(stats.GetStat(all)->DSRowCount(), 3);
    // A field the data set does not have raises its error.
    stats.CheckAddStat(&ds, QStringLiteral("2"), QStringLiteral("MISSING"), QString(), parent);
    // The missing field goes unnoticed when the aggregate is added; the error comes when the first
    // record is read.
    EXPECT_THROW(stats.FillAll(&calc, 2, false, false), std::runtime_error);
}

TEST(DBStats, BackupAndRestore)
{
    MemoryDataset ds = NumbersDataset({4.0, 9.0, 1.0});
    TKMDBStats stats;
    qint32 parent = -1;
    stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("V"), QString(), parent);
    TKMDBStat& s = *stats.GetStat(0);
    ds.Current = 0;
    stats.FillAll(nullptr, 0, false, false);
    ds.Current = 1;
    // The last argument saves the figures before the record is added: 4 is kept as the backup and
    // 4 + 9 = 13 becomes the current sum.
    stats.FillAll(nullptr, 0, false, true);
    EXPECT_EQ(s.DSSum(), 13);
    stats.RestoreAll(0, false);
    EXPECT_EQ(s.DSSum(), 4);
    // The maximum had risen to 9, and it cannot be worked out backwards, so it has to come from
    // the backup.
    EXPECT_EQ(s.DSMax(), 4);
    EXPECT_EQ(s.DSCount(), 1);
    EXPECT_EQ(s.DSRowCount(), 1);
    // Restoring does not use up the backup; a second call gives the same figures.
    stats.RestoreAll(0, false);
    EXPECT_EQ(s.DSSum(), 4);

    // Restored to empty, the aggregate takes the next value as its minimum and maximum.
    stats.ResetAll(0, true);
    ds.Current = 1;
    stats.FillAll(nullptr, 0, true, true);
    stats.RestoreAll(0, true);
    EXPECT_EQ(s.DSRowCount(), 0);
    ds.Current = 0;
    stats.FillAll(nullptr, 0, true, false);
    // A minimum of 0 here would mean that the restored aggregate had taken its empty state for a
    // real value.
    EXPECT_EQ(s.DSMin(), 4);
    EXPECT_EQ(s.DSMax(), 4);
}

// Without a data set the aggregate asks the event for each value and receives a text, a null flag
// and a type, so the number has to be read from the text.
TEST(DBStats, ValuesFromTheEventWithoutADataset)
{
    const QStringList texts = {QStringLiteral("2.5"), QString(), QStringLiteral("1.5")};
    int row = 0;
    // The handler captures row by reference, and the loop below uses it as the current record.
    TKMDBStats stats({}, [&](TKMDBStat*, const QString& name, QString& val, bool& isNull, TFieldType& type) {
        EXPECT_EQ(name, QStringLiteral("AMOUNT"));
        val = texts[row];
        isNull = val.isEmpty();
        type = ftFloat;
    });
    qint32 parent = -1;
    stats.CheckAddStat(nullptr, QStringLiteral("0"), QStringLiteral("AMOUNT"), QString(), parent);
    TKmCalculator calc;
    calc.SetFormatSettings(TFormatSettings::Invariant());
    for (row = 0; row < 3; ++row)
        stats.FillAll(&calc, 0, true, false);
    // 2.5 + 1.5 = 4; the empty text in between is reported as null and enters neither the sum nor
    // the count.
    EXPECT_EQ(stats.GetStat(0)->DSSum(), 4);
    EXPECT_EQ(stats.GetStat(0)->DSCount(), 2);
    EXPECT_EQ(stats.GetStat(0)->DSMin(), 1.5);
}

// Adding an aggregate with a parent inserts it at the parent's place and moves the parent up by
// one. Indexes obtained earlier can therefore be out of date; the parent argument is updated to
// the new position.
TEST(DBStats, AggregatesUsedInConditionsStandBeforeTheirUsers)
{
    MemoryDataset ds = NumbersDataset({1.0});
    TKMDBStats stats;
    qint32 none = -1;
    stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("V"), QString(), none);
    // A uses B in its condition, B uses C.
    const qint32 a = stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("V"), QStringLiteral("cond_a"), none);
    // The variable is input and output: it goes in as 1, the place of A, and comes back as 2 after
    // B has taken that place.
    qint32 parent = a;
    const qint32 b = stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("V"), QStringLiteral("cond_b"), parent);
    EXPECT_EQ(b, a);
    EXPECT_EQ(parent, 2);
    EXPECT_EQ(stats.GetStat(parent)->Condition(), QStringLiteral("cond_a"));
    EXPECT_EQ(stats.GetStat(b)->ParentIndex(), parent);
    // C takes index 1 in turn, which moves B to 2 and A to 3. From here on a and b no longer point
    // to their aggregates, so the checks go through parentOfC and the links.
    qint32 parentOfC = b;
    const qint32 c = stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("V"), QStringLiteral("cond_c"), parentOfC);
    ASSERT_EQ(stats.Count(), 4);
    EXPECT_EQ(stats.GetStat(c)->Condition(), QStringLiteral("cond_c"));
    EXPECT_EQ(stats.GetStat(parentOfC)->Condition(), QStringLiteral("cond_b"));
    // Every aggregate stands before the aggregate whose condition uses it, and the links agree.
    for (qint32 i = 0; i < stats.Count(); ++i) {
        const qint32 p = stats.GetStat(i)->ParentIndex();
        if (p >= 0) {
            EXPECT_LT(i, p);
        }
    }
    EXPECT_EQ(stats.GetStat(c)->ParentIndex(), parentOfC);
    // A is reached through B's link, which must have been adjusted when the insertion of C moved
    // A.
    const qint32 aNow = stats.GetStat(parentOfC)->ParentIndex();
    EXPECT_EQ(stats.GetStat(aNow)->Condition(), QStringLiteral("cond_a"));
}

// Runs through the records as a report would, closing a group whenever its name changes, and
// compares each line with what sqlite3 computes from the same rows.
TEST(DBStats, PerGroupFiguresAgreeWithSqlite)
{
    // Rows sorted by group, as a report formats them; level 1 restarts with every group.
    const struct {
        // The groups must be contiguous and in ascending order, since the loop below detects
        // changes only and the query sorts by name.
        const char* grp;
        const char* amount;   // nullptr: NULL
    } rows[] = {{"east", "10.5"}, {"east", nullptr}, {"east", "-3"}, {"north", "7"}, {"south", "12.25"},
                {"south", "30"}, {"south", "1"}, {"south", nullptr}, {"west", nullptr}};
    MemoryDataset ds;
    ds.Columns = {{QStringLiteral("GRP"), ftString}, {QStringLiteral("AMOUNT"), ftFloat}};
    QString sql = QStringLiteral("CREATE TABLE t(grp TEXT, amount REAL);\n");
    for (const auto& r : rows) {
        ds.Rows.push_back({QString::fromLatin1(r.grp), r.amount ? QVariant(QString::fromLatin1(r.amount).toDouble()) : QVariant()});
        sql += QStringLiteral("INSERT INTO t VALUES('%1', %2);\n")
                   .arg(QString::fromLatin1(r.grp), r.amount ? QString::fromLatin1(r.amount) : QStringLiteral("NULL"));
    }
    kmtest::ScratchDir dir;
    const QString db = dir.file(QStringLiteral("stats.sqlite"));
    ASSERT_EQ(kmtest::RunProcess(QStringLiteral("sqlite3"), {db}, sql.toUtf8()).exitCode, 0);
    // The output has one line per group followed by the line "all", the order in which the lines
    // are collected below. COUNT over the CASE counts rows with an amount above 5, like the
    // conditional aggregates.
    const kmtest::ProcessResult q = kmtest::RunProcess(
        QStringLiteral("sqlite3"),
        {QStringLiteral("-separator"), QStringLiteral("|"), db,
         QStringLiteral("SELECT grp, SUM(amount), MIN(amount), MAX(amount), COUNT(amount), COUNT(*), "
                        "COUNT(CASE WHEN amount > 5 THEN 1 END) FROM t GROUP BY grp ORDER BY grp; "
                        "SELECT 'all', SUM(amount), MIN(amount), MAX(amount), COUNT(amount), COUNT(*), "
                        "COUNT(CASE WHEN amount > 5 THEN 1 END) FROM t;")});
    ASSERT_EQ(q.exitCode, 0) << q.err.toStdString();
    const QStringList expected = QString::fromUtf8(q.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // The condition reads the current record through an external function of the calculator.
    TKmCalculator calc;
    calc.SetExternalFunctions(QStringLiteral("amount,"));
    // The data set is captured by reference, so the condition sees the record that is being added.
    calc.OnGetFunctionValue = [&ds](TKmCalculator*, const QString&, const TFunctionParams&, TFunctionValue& v, bool&,
                                    QString&) {
        const TKMDBStatFieldValue f = ds.StatFieldValue(QStringLiteral("AMOUNT"));
        // A null becomes 0, which makes "amount > 5" false, just as SQL does not count NULL > 5 as
        // true.
        v.AValue = f.IsNull ? QStringLiteral("0") : FloatToStr(f.Number, TFormatSettings::Invariant());
        v.AType = fptNumeric;
    };
    TKMDBStats stats;
    qint32 parent = -1;
    // Two aggregates on level 1 are reset with every group, and two on level 0 run through to the
    // grand total.
    const qint32 g = stats.CheckAddStat(&ds, QStringLiteral("1"), QStringLiteral("AMOUNT"), QString(), parent);
    const qint32 gRows = stats.CheckAddStat(&ds, QStringLiteral("1"), QString(), QStringLiteral("amount > 5"), parent);
    const qint32 total = stats.CheckAddStat(&ds, QStringLiteral("0"), QStringLiteral("AMOUNT"), QString(), parent);
    const qint32 tRows = stats.CheckAddStat(&ds, QStringLiteral("0"), QString(), QStringLiteral("amount > 5"), parent);

    // Empty aggregates show as SQL's NULL for the sum, minimum and maximum.
    auto line = [&](const QString& name, qint32 i, qint32 cond) {
        const TKMDBStat& s = *stats.GetStat(i);
        // sqlite3 prints NULL as nothing, so a group without values, such as west, gives
        // "west||||0|1|0".
        auto num = [&](double v) { return s.DSCount() == 0 ? QString() : QString::number(v, 'g', 15); };
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(name, num(s.DSSum()), num(s.DSMin()), num(s.DSMax()))
            .arg(s.DSCount())
            .arg(s.DSRowCount())
            .arg(stats.GetStat(cond)->DSRowCount());
    };
    // sqlite3 writes whole REAL values with ".0".
    auto normal = [](QString l) {
        QStringList parts = l.split(QLatin1Char('|'));
        for (QString& p : parts)
            if (p.endsWith(QLatin1String(".0")))
                p.chop(2);
        return parts.join(QLatin1Char('|'));
    };
    QStringList ours;
    QString current;
    // The loop goes one step past the last record. The empty group name of that step differs from
    // the last group and so makes its line appear.
    for (ds.Current = 0; ds.Current <= ds.Rows.size(); ++ds.Current) {
        const QString grp = ds.Current < ds.Rows.size() ? ds.Rows[ds.Current][0].toString() : QString();
        if (grp != current) {
            // At the first record no group is open yet, so nothing is written, but the reset still
            // takes place. At the first north record the finished line is
            // "east|7.5|-3|10.5|2|3|1".
            if (!current.isEmpty())
                ours << line(current, g, gRows);
            // This has to follow the output of the finished group and precede the filling of the
            // new one; level 0 keeps adding up.
            stats.ResetAll(1, false);
            current = grp;
        }
        // The extra step at the end has no record to add.
        if (ds.Current < ds.Rows.size()) {
            stats.FillAll(&calc, 1, false, false);
            stats.FillAll(&calc, 0, false, false);
        }
    }
    ours << line(QStringLiteral("all"), total, tRows);
    // The comparison below indexes both lists together, so they must have the same length.
    ASSERT_EQ(ours.size(), expected.size());
    for (qsizetype i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], normal(expected[i]));
}

// The report's functions in expressions, on a SQLite data set: field values and their types,
// free queries checked against the sqlite3 tool, parameters, counters, aggregates per group
// level, variables, object properties, and the data source's paths against the template's
// folder.
#include "ReportTestSupport.h"

#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmRtlDateFormat.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Each test gets a fresh scratch folder, SQLite file and report. SetUp fills the table over a
// connection of its own that is gone before the test body starts; a test that needs records then
// calls Open, and reads answers with Value and raised messages with Error.
class ReportExpressionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        File = Scratch.file(QStringLiteral("orders.sqlite"));
        // Qt keeps connections by name for the whole process, and adding a name that exists
        // replaces that connection, so each fixture takes a name of its own.
        const QString Conn = kmtest::UniqueName(QStringLiteral("expr_fixture"));
        {
            // The inner block destroys the query and the database handle before removeDatabase is
            // called; Qt warns about a connection that is still in use when any handle or query to
            // it is alive.
            QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Conn);
            Db.setDatabaseName(File);
            ASSERT_TRUE(Db.open());
            QSqlQuery Q(Db);
            ASSERT_TRUE(Q.exec(QStringLiteral("create table orders (id integer primary key, customer varchar(40), "
                                              "amount real, paid boolean, day date, note varchar(20), data blob)")));
            // The rows carry the edge cases used below: the amounts add up to 41.75, row 2 has no
            // day, note or data, row 3 holds a quote in its note, and row 4 has a null paid and a
            // customer that reads like SQL once its doubled quotes are undone.
            ASSERT_TRUE(Q.exec(QStringLiteral(
                "insert into orders values (1, 'Ann', 10.5, 1, '2024-01-02', 'x', X'0A1B'), "
                "(2, 'Bob', 20, 0, null, null, null), (3, 'Ann', 4.25, 1, '2024-03-04', 'it''s', null), "
                "(4, 'O''Brien'' or ''1''=''1', 7, null, null, null, null)")));
            Q.finish();
            Db.close();
        }
        QSqlDatabase::removeDatabase(Conn);
    }

    // Opens SQL as the report's data set on the SQLite file.
    void Open(const QString& SQL)
    {
        TConnectionAttrs Attrs;
        Attrs.Initialize(dbtFireDAC, ddSQLite, dntFile);
        Attrs.SetParamValue(cprDatabase, File);
        Report.DataOptions()->SetConnectionAttrs(&Attrs);
        Report.DataOptions()->SetDatasetText(SQL);
        QString Error;
        // ASSERT leaves only this helper, not the test that called it, so the message of a failed
        // open is printed first and the calling test still goes on.
        ASSERT_TRUE(Report.DataOptions()->OpenDataset(Error)) << Error.toStdString();
    }
    // Asks the report each time instead of keeping a pointer, so it follows a data set that a test
    // replaces or takes away.
    TDataSet* DS() const { return Report.DataOptions()->Dataset(); }

    QString Value(const QString& Expression, TKMComponent* Component = nullptr)
    {
        return Report.ExpressionValue(Expression, Component);
    }
    // Sees only errors that are raised. A failure that the report answers with a "Calculation
    // error: " text comes back as a value, so it has to be checked through Value instead.
    QString Error(const QString& Expression, TKMComponent* Component = nullptr)
    {
        return RaisedMessage([&] { Report.ExpressionValue(Expression, Component); });
    }

    // What the sqlite3 tool answers for SQL on the fixture file.
    QString Sqlite3(const QString& SQL) const
    {
        // The statement is an argument of its own, so quotes need only SQL's doubling here, not
        // the second doubling of an expression's string. The tool opens the file in another
        // process and thus sees what was really written. EXPECT is used because ASSERT cannot
        // stand in a function that returns a value.
        const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("sqlite3"), {File, SQL});
        EXPECT_TRUE(R.started && R.exitCode == 0) << R.err.toStdString();
        return QString::fromUtf8(R.out).trimmed();
    }

    // Members are destroyed in reverse order: the report, whose data set reads the file, goes
    // before the folder that holds it. Keep Scratch above Report.
    kmtest::ScratchDir Scratch;
    QString File;
    TKMReport Report;
};

TEST_F(ReportExpressionsTest, QueryResultsMatchTheSqliteTool)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    Open(QStringLiteral("select * from orders order by id"));
    // Three amounts exceed 5 (10.5, 20 and 7), so both sides give 3; comparing with the tool keeps
    // the test independent of how the report runs the statement.
    EXPECT_EQ(Value(QStringLiteral("query_res(1, 'select count(*) from orders where amount > 5')")),
              Sqlite3(QStringLiteral("select count(*) from orders where amount > 5")));
    // The statement is a string inside the expression, so each of its own quotes is doubled:
    // ''Ann'' reaches the database as 'Ann'.
    EXPECT_EQ(Value(QStringLiteral("query_res(1, 'select count(*) from orders where customer = ''Ann''')")),
              Sqlite3(QStringLiteral("select count(*) from orders where customer = 'Ann'")));
    // The answer must be a number that the expression can go on calculating with: 41.75 * 2 =
    // 83.5.
    EXPECT_EQ(Value(QStringLiteral("query_res(1, 'select sum(amount) from orders') * 2")), QStringLiteral("83.5"));
    // The largest customer in binary order is the one with the quotes, so a text answer must come
    // back with its quotes unchanged.
    EXPECT_EQ(Value(QStringLiteral("query_res(1, 'select max(customer) from orders')")),
              Sqlite3(QStringLiteral("select max(customer) from orders")));

    // A parameter of the statement takes the current record's value as a bound value, so a
    // value holding quotes is compared as it stands and never becomes SQL.
    const QString ByCustomer = QStringLiteral("query_res(1, 'select count(*) from orders where customer = :customer')");
    // Record 1 belongs to Ann, who has two rows. The same expression text is evaluated again on
    // the last record, so the parameter has to be bound anew at each evaluation.
    DS()->First();
    EXPECT_EQ(Value(ByCustomer), Sqlite3(QStringLiteral("select count(*) from orders where customer = 'Ann'")));
    DS()->Last();
    // Makes sure that the record holds the awkward value before it is bound; otherwise the count
    // of 1 below could come from a plain name.
    EXPECT_EQ(DS()->FieldByName(QStringLiteral("customer")).AsString(), QStringLiteral("O'Brien' or '1'='1"));
    EXPECT_EQ(Value(ByCustomer), QStringLiteral("1"));
    EXPECT_EQ(Sqlite3(QStringLiteral("select count(*) from orders where customer = 'O''Brien'' or ''1''=''1'")),
              QStringLiteral("1"));

    // Without a data set or with a blank text nothing runs; a faulty statement is reported with
    // the database's message, not raised as a "CalcErr-" error.
    EXPECT_EQ(Value(QStringLiteral("query_res(1, '  ')")), QString());
    EXPECT_TRUE(Value(QStringLiteral("query_res(1, 'select nothing from nowhere')"))
                    .startsWith(QLatin1String("Calculation error: ")));
    EXPECT_EQ(Error(QStringLiteral("query_res(1, 5)")), QStringLiteral("CalcErr-00001: Type mismatch in 'query_res' function."));
    Report.DataOptions()->SetDataset(nullptr);
    // This statement needs no table and would give 1 wherever it ran, so the empty answer shows
    // that it was not run at all.
    EXPECT_EQ(Value(QStringLiteral("query_res(1, 'select 1')")), QString());
}

// A template may come from anyone: query_res reads one value and never changes data. Each
// statement below is refused before it reaches the database, the table stays as it was and no
// file appears.
TEST_F(ReportExpressionsTest, QueryResultRunsOnlyReadingQueries)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    Open(QStringLiteral("select * from orders order by id"));
    // Only the name is made here, not the file. The attach and vacuum statements would create it,
    // which is why its absence at the end is checked.
    const QString Attached = Scratch.file(QStringLiteral("planted.db"));
    const QString Refused = QStringLiteral("CalcErr-00001: Type mismatch in 'query_res' function: only a query that "
                                           "reads rows can be run.");
    // Quotes are doubled already because each text is placed inside a quoted string of the
    // expression. Several entries begin harmlessly, with select, with a comment or with a common
    // table expression, and change data only later on, so looking at the first word cannot be
    // enough to refuse them.
    const QString Statements[] = {
        QStringLiteral("delete from orders"),
        QStringLiteral("DELETE FROM orders RETURNING id"),
        QStringLiteral("update orders set amount = 0"),
        QStringLiteral("insert into orders(id) values (99)"),
        QStringLiteral("drop table orders"),
        QStringLiteral("attach database ''%1'' as x").arg(Attached),
        QStringLiteral("select 1; delete from orders"),
        QStringLiteral("/* count */ select count(*) from orders; attach database ''%1'' as x").arg(Attached),
        QStringLiteral("with d as (select id from orders) delete from orders where id in (select id from d)"),
        QStringLiteral("pragma writable_schema = 1"),
        QStringLiteral("vacuum into ''%1''").arg(Attached),
    };
    // The refusal is a raised error, while a statement that the database itself rejects comes back
    // as a "Calculation error: " text. Matching the raised message therefore also shows where the
    // statement was stopped.
    for (const QString& S : Statements)
        EXPECT_EQ(Error(QStringLiteral("query_res(1, '%1')").arg(S)), Refused) << S.toStdString();
    EXPECT_EQ(Sqlite3(QStringLiteral("select count(*) from orders")), QStringLiteral("4"));
    EXPECT_FALSE(QFile::exists(Attached));

    // Reading queries still run, with comments around them, common table expressions too.
    EXPECT_EQ(Value(QStringLiteral("query_res(1, '/* all */ select count(*) from orders /* rows */')")),
              QStringLiteral("4"));
    // The upper-case WITH begins like the refused statement above but ends in a select, so the
    // decision has to rest on the main statement and not on its opening word.
    EXPECT_EQ(Value(QStringLiteral("query_res(1, 'WITH x AS (SELECT count(*) AS n FROM orders) SELECT n FROM x')")),
              QStringLiteral("4"));
    EXPECT_EQ(Value(QStringLiteral("query_res(1, 'select count(*) from (select amount from orders where amount > 5)')")),
              Sqlite3(QStringLiteral("select count(*) from orders where amount > 5")));
}

// This test runs a second time under a comma locale, chosen by its name in ReportExpressionsLocale
// at the end of the fixture's tests. Rename it there too, and keep its expected numbers written
// with a point.
TEST_F(ReportExpressionsTest, FieldValuesByKind)
{
    Open(QStringLiteral("select id, customer, amount, paid, day, note, data from orders order by id"));
    DS()->First();
    // Expected dates are formatted with the calculator's own settings, so the test does not fix
    // one date pattern.
    const TFormatSettings& Fs = ReportCalcFormatSettings();
    // A field may be given as a quoted name, a bare name or a number. Numbers count from 1: field
    // 2 is customer, so the answer is "Ann", where counting from 0 would give the amount. Names
    // are matched without regard to case, and paid, stored as 1, reads as "True" because its
    // column is declared boolean.
    const struct {
        const char* Expression;
        QString Expected;
    } Cases[] = {
        {"dataset_field_val(1, 'amount')", QStringLiteral("10.5")},
        {"dataset_field_val(1, amount) + 1", QStringLiteral("11.5")},
        {"dataset_field_val(2, 'customer')", QStringLiteral("Ann")},
        {"dataset_field_val(1, 2)", QStringLiteral("Ann")},
        {"dataset_field_val(1, 'paid')", QStringLiteral("True")},
        {"dataset_field_val(1, 'day')", DateToStr(EncodeDate(2024, 1, 2), Fs)},
        {"dataset_field_hex_val(1, 'data')", QStringLiteral("0x0A1B")},
        {"dataset_field_is_null(1, 'note')", QStringLiteral("False")},
        {"dataset_field_exists(1, 'Customer')", QStringLiteral("True")},
        {"dataset_field_exists(1, 'nosuch')", QStringLiteral("False")},
        {"dataset_nvl(1, 'note', '-')", QStringLiteral("x")},
        {"report_dataset_name", QStringLiteral("select id, customer, amount, paid, day, note, data from orders order by id")},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Expression);
        EXPECT_EQ(Value(QLatin1String(C.Expression)), C.Expected);
    }

    // The second record: null fields.
    DS()->Next();
    // A null date read plainly becomes day 0, while dataset_nvl turns its numeric substitute into
    // a date because the field is one: 45000 comes out as date text. A null blob gives an empty
    // text, not a bare "0x". The last case is no null: paid is stored as 0 in this record.
    const struct {
        const char* Expression;
        QString Expected;
    } Nulls[] = {
        {"dataset_field_is_null(1, 'note')", QStringLiteral("True")},
        {"dataset_nvl(1, 'note', '-')", QStringLiteral("-")},
        {"dataset_nvl(1, 'day', 45000)", DateToStr(45000, Fs)},
        {"dataset_field_val(1, 'day')", DateToStr(0, Fs)},
        {"dataset_field_hex_val(1, 'data')", QString()},
        {"dataset_field_val(1, 'paid')", QStringLiteral("False")},
    };
    for (const auto& C : Nulls) {
        SCOPED_TRACE(C.Expression);
        EXPECT_EQ(Value(QLatin1String(C.Expression)), C.Expected);
    }
}

TEST_F(ReportExpressionsTest, FieldFunctionErrorsAndClosedSources)
{
    Open(QStringLiteral("select id, customer, amount, paid from orders order by id"));
    DS()->First();
    // A quoted name that matches no field is an unknown field, whereas a bare one is a type
    // mismatch. Argument checks come before the lookup of an aggregate: the blank name gives error
    // 9, and only the valid 'amount' gets as far as error 10, since no aggregates were prepared
    // here. The message writes the function in lower case however it was typed.
    const struct {
        const char* Expression;
        const char* Message;
    } Cases[] = {
        {"dataset_field_is_null(1, 'nosuch')", "CalcErr-00012: Unknown field 'nosuch'."},
        {"dataset_field_val(1, 'nosuch')", "CalcErr-00012: Unknown field 'nosuch'."},
        {"dataset_field_val(1, nosuch)", "CalcErr-00001: Type mismatch in 'dataset_field_val' function."},
        {"dataset_field_val(1, 1.5)", "CalcErr-00001: Type mismatch in 'dataset_field_val' function."},
        {"dataset_field_val('1', 'id')", "CalcErr-00001: Type mismatch in 'dataset_field_val' function."},
        {"dataset_field_val(1, '')", "CalcErr-00009: Field or parameter name cannot be blank."},
        {"dataset_sum(1, 0, '')", "CalcErr-00009: Field or parameter name cannot be blank."},
        {"DATASET_ROW_NUMBER(1, -2)", "CalcErr-00008: Invalid group level in 'dataset_row_number' function."},
        {"dataset_sum(1, 0, 'amount')", "CalcErr-00010: Unknown error."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Expression);
        EXPECT_EQ(Error(QLatin1String(C.Expression)), QLatin1String(C.Message));
    }
    // A null Boolean takes a substitute that reads true or false.
    DS()->Last();
    // The last record has a null paid. The substitute is returned as it was written, "TRUE" and
    // not "True"; the check only decides whether it can be read as a Boolean.
    EXPECT_EQ(Value(QStringLiteral("dataset_nvl(1, 'paid', 'TRUE')")), QStringLiteral("TRUE"));
    EXPECT_EQ(Error(QStringLiteral("dataset_nvl(1, 'paid', 'maybe')")),
              QStringLiteral("CalcErr-00001: Type mismatch in 'dataset_nvl' function."));

    // The error names the object the expression belongs to.
    TKMTestObject* Obj = AddObject(Report.Bands(biData));
    // With an object the message starts with its name, a colon and a line break; the cases above
    // pass no object and get the bare message.
    EXPECT_EQ(Error(QStringLiteral("dataset_field_is_null(1, 'nosuch')"), Obj),
              Obj->Name() + QStringLiteral(":\r\nCalcErr-00012: Unknown field 'nosuch'."));

    // StepNo 3 leaves the call for later: no value, no error.
    EXPECT_EQ(Value(QStringLiteral("<<<dataset_field_val(3, 'id')>>>")), QStringLiteral("<<<dataset_field_val(3, 'id')>>>"));

    // A closed source gives empty values and "False".
    DS()->Close();
    EXPECT_EQ(Value(QStringLiteral("dataset_field_val(1, 'amount')")), QString());
    // The same call raised an unknown field error while the source was open. Closed, it answers
    // before the name is looked up.
    EXPECT_EQ(Value(QStringLiteral("dataset_field_is_null(1, 'nosuch')")), QStringLiteral("False"));
    EXPECT_EQ(Value(QStringLiteral("dataset_field_exists(1, 'id')")), QStringLiteral("False"));
}

TEST_F(ReportExpressionsTest, ParametersOfTheDataSet)
{
    // Setting the text is enough to fill the parameter list, before anything is opened; the type
    // and value have to be given now because the query cannot select by them later.
    Report.DataOptions()->SetDatasetText(QStringLiteral("select id from orders where amount > :MINAMOUNT"));
    ASSERT_EQ(Report.DataOptions()->ParamList()->Count(), 1);
    TkmParam* P = Report.DataOptions()->ParamList()->Items(0);
    P->SetDataType(ftFloat);
    // The value is text with a decimal point. It has to be read as 5.5 under a comma locale as
    // well, since this test is also run there.
    P->SetValue(QStringLiteral("5.5"));
    P->SetValuePrompt(false);
    // Open sets the same text once more, so the value given above has to survive that. It does
    // when 3 records come back: 10.5, 20 and 7 exceed 5.5, and 4.25 does not.
    Open(Report.DataOptions()->DatasetText());
    EXPECT_EQ(DS()->RecordCount(), 3);
    EXPECT_EQ(Value(QStringLiteral("dataset_param_val(1, 'MINAMOUNT') * 2")), QStringLiteral("11"));
    // An unknown parameter is answered with a text, but a name of the wrong type is raised as an
    // error, so the two lines need different helpers.
    EXPECT_TRUE(Value(QStringLiteral("dataset_param_val(1, 'NOSUCH')")).startsWith(QLatin1String("Calculation error: ")));
    EXPECT_EQ(Error(QStringLiteral("dataset_param_val(1, 5)")),
              QStringLiteral("CalcErr-00001: Type mismatch in 'dataset_param_val' function."));
    // A free query takes the report's parameter as a bound value too.
    EXPECT_EQ(Value(QStringLiteral("query_res(1, 'select count(*) from orders where amount > :MINAMOUNT')")),
              QStringLiteral("3"));
    // A table has no parameters.
    Report.DataOptions()->SetDataset(nullptr);
    Report.DataOptions()->SetDatasetType(rdstTable);
    // For a table source the data set text is the table's name, not a statement.
    Open(QStringLiteral("orders"));
    EXPECT_EQ(Error(QStringLiteral("dataset_param_val(1, 'MINAMOUNT')")),
              QStringLiteral("CalcErr-00011: Dataset is not parameterized."));
}

TEST_F(ReportExpressionsTest, AggregatesPerGroupLevel)
{
    // Rows of one group must follow each other, because the loop below starts a group whenever the
    // customer changes. The order is Ann 10.5, Ann 4.25, Bob 20.
    Open(QStringLiteral("select id, customer, amount, day from orders where id < 4 order by customer, id"));
    // What formatting collects from the report's expressions.
    const QString Texts[] = {
        QStringLiteral("dataset_sum(1, 0, 'amount')"),
        QStringLiteral("dataset_avg(1, 1, 'amount')"),
        QStringLiteral("dataset_max(1, 0, 'day')"),
        QStringLiteral("dataset_count(1, 0, 'day')"),
        QStringLiteral("dataset_count(1, 1, amount)"),
        QStringLiteral("dataset_row_count(1, 0)"),
        QStringLiteral("dataset_sum_ex(1, 0, 'amount', 'dataset_field_val(1, ''customer'') = ''Ann''')"),
        QStringLiteral("dataset_avg_ex(1, 0, 'amount', 'dataset_field_val(1, ''amount'') > 100')"),
        QStringLiteral("dataset_row_count_ex(1, 0, 'dataset_sum(1, 0, ''amount'') > 12')"),
    };
    // The order matters: the calculator must exist before it can list the calls in the texts, and
    // PrepareAggregates builds the statistics from that list. A call that is not listed has
    // nowhere to collect its values.
    TFunctionDescrs Calls;
    Report.CheckCreateCalculator();
    for (const QString& T : Texts)
        Report.Calculator()->ListFunctionParams(T, QString(), QString(), QString(), true, false, Calls);
    Report.PrepareAggregates(Calls);
    TKMDBStats* Stats = Report.DBStats();
    ASSERT_NE(Stats, nullptr);
    // Only levels 0 and 1 occur in the texts, so level 2 must be absent.
    EXPECT_TRUE(Stats->HasLevel(1));
    EXPECT_FALSE(Stats->HasLevel(2));

    // An average over no values has no value, also where no aggregate matches at all.
    EXPECT_EQ(Value(QStringLiteral("dataset_avg(1, 1, 'amount')")), QString());
    EXPECT_EQ(Value(QStringLiteral("dataset_avg(1, 3, 'amount')")), QString());

    // The formatting of the records: groups by customer.
    QString Group;
    QStringList GroupAverages;
    for (DS()->First(); !DS()->Eof(); DS()->Next()) {
        const QString Customer = DS()->FieldByName(QStringLiteral("customer")).AsString();
        // Group starts empty, so the first record also resets level 1. The reset comes before the
        // filling; the other way round, the first record of each group would be lost from its own
        // average.
        if (Customer != Group) {
            Stats->ResetAll(1, false);
            Group = Customer;
        }
        // Level 0 is filled at every record and never reset here, so it runs over the whole data
        // set, while level 1 starts again with each customer. Both are filled before the values
        // are read, so the averages include the current record.
        Stats->FillAll(Report.Calculator(), 0, false, false);
        Stats->FillAll(Report.Calculator(), 1, false, false);
        GroupAverages << Value(QStringLiteral("dataset_avg(1, 1, 'amount')")) + u'/' +
                             Value(QStringLiteral("dataset_count(1, 1, 'amount')"));
    }
    // Running averages with their counts: 10.5 alone, then (10.5 + 4.25) / 2 = 7.375, then Bob's
    // 20 after the reset.
    EXPECT_EQ(GroupAverages, QStringList({"10.5/1", "7.375/2", "20/1"}));
    EXPECT_EQ(Value(QStringLiteral("dataset_sum(1, 0, 'amount')")), QStringLiteral("34.75"));
    EXPECT_EQ(Value(QStringLiteral("dataset_row_count(1, 0)")), QStringLiteral("3"));
    // Bob's day is null and takes no part: the latest day is that of row 3, and the count below is
    // 2 although there are 3 records.
    EXPECT_EQ(Value(QStringLiteral("dataset_max(1, 0, 'day')")), DateToStr(EncodeDate(2024, 3, 4), ReportCalcFormatSettings()));
    // A count of dates is a number.
    EXPECT_EQ(Value(QStringLiteral("dataset_count(1, 0, 'day')")), QStringLiteral("2"));
    // The condition is an expression within a string, so its quotes are doubled, and those of
    // 'Ann' within it as well. Only Ann's rows pass: 10.5 + 4.25 = 14.75.
    EXPECT_EQ(Value(QStringLiteral("dataset_sum_ex(1, 0, 'amount', 'dataset_field_val(1, ''customer'') = ''Ann''')")),
              QStringLiteral("14.75"));
    EXPECT_EQ(Value(QStringLiteral("dataset_avg_ex(1, 0, 'amount', 'dataset_field_val(1, ''amount'') > 100')")),
              QString());
    // The running sum exceeds 12 from the second record on.
    EXPECT_EQ(Value(QStringLiteral("dataset_row_count_ex(1, 0, 'dataset_sum(1, 0, ''amount'') > 12')")),
              QStringLiteral("2"));
    // An aggregate that only a condition uses was registered once.
    int SumsAtLevel0 = 0;
    // Statistics with a condition are left out, because dataset_sum_ex keeps its own entry for the
    // same field and level.
    for (int K = 0; K < Stats->Count(); ++K)
        if (Stats->GetStat(K)->FieldName() == QLatin1String("amount") && Stats->GetStat(K)->GroupLevel() == 0 &&
            Stats->GetStat(K)->Condition().isEmpty())
            ++SumsAtLevel0;
    EXPECT_EQ(SumsAtLevel0, 1);

    // Calls other than StepNo 1 and 2, or with other argument counts, register nothing.
    TFunctionDescrs Odd;
    Report.Calculator()->ListFunctionParams(QStringLiteral("dataset_sum(3, 2, 'amount') + dataset_min(1, 2, 'a', 'b')"),
                                            QString(), QString(), QString(), false, false, Odd);
    // Preparing again replaces the earlier set instead of adding to it, which is why the count is
    // 0 and why the statistics are asked for anew and not through Stats.
    Report.PrepareAggregates(Odd);
    EXPECT_EQ(Report.DBStats()->Count(), 0);
}

TEST_F(ReportExpressionsTest, CountersVariablesAndProperties)
{
    // Every counter gets a different value, so an answer tells which one was read.
    Report.SetRecNo(7);
    Report.SetPageRecNo(3);
    Report.SetCurrentPage(2);
    Report.SetPageCount(5);
    for (qint32 L = 1; L <= 3; ++L) {
        Report.SetGroupRecNo(L, 10 * L);
        Report.SetGroupNumber(L, 100 * L);
    }
    // Level -1 means the page and 0 the whole report: the row numbers are 3 and 7. A level beyond
    // the three groups, such as 9, gives the report's 7 again. A property without an object name
    // is looked for in the report's options, an unknown one gives an empty text, and a quoted
    // VARIABLES.TOTAL stays plain text. The cases are evaluated only after the settings below are
    // made.
    const struct {
        const char* Expression;
        const char* Expected;
    } Cases[] = {
        {"dataset_row_number(1, -1)", "3"},   {"dataset_row_number(1, 0)", "7"},
        {"dataset_row_number(1, 2)", "20"},   {"dataset_row_number(1, 9)", "7"},
        {"dataset_group_number(1, -1)", "2"}, {"dataset_group_number(1, 0)", "1"},
        {"dataset_group_number(1, 3)", "300"}, {"page_number + page_count", "7"},
        {"report_author", "Ann Author"},      {"internal_property('report.Author')", "Ann Author"},
        {"internal_property('Author')", "Ann Author"},
        {"internal_property('page.leftmarginmm')", "12.5"},
        {"internal_property('Page.Landscape')", "True"},
        {"internal_property('report.Format')", "rfText"},
        {"internal_property('Memo.Text')", "in a band"},
        {"internal_property('Memo.NoSuchProperty')", ""},
        {"internal_property('NoSuchObject.Text')", ""},
        {"internal_property('report.Variables')", "TOTAL=5\r\nNAME=x\r\n"},
        {"VARIABLES.TOTAL * 2", "10"},
        {"variables . total + 1", "6"},
        {"'VARIABLES.TOTAL'", "VARIABLES.TOTAL"},
        {"Sum: <<<VARIABLES.Name>>>!", "Sum: x!"},
    };
    Report.ReportOptions()->SetAuthor(QStringLiteral("Ann Author"));
    Report.PageOptions()->SetLeftMarginMM(12.5f);
    Report.PageOptions()->SetLandscape(true);
    TKMTestObject* Memo = AddObject(Report.Bands(biData), QStringLiteral("in a band"));
    Memo->SetName(QStringLiteral("Memo"));
    Report.ReportOptions()->SetVariables({QStringLiteral("TOTAL=5"), QStringLiteral("NAME=x")});
    // Expressions read the working values, which start from the definitions, so this call has to
    // follow SetVariables.
    Report.ReportOptions()->StartVariableValues();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Expression);
        EXPECT_EQ(Value(QLatin1String(C.Expression)), QString::fromUtf8(C.Expected));
    }
    // A working value set during the run is the one read.
    Report.ReportOptions()->SetVariableValue(QStringLiteral("total"), QStringLiteral("2.5"));
    EXPECT_EQ(Value(QStringLiteral("VARIABLES.TOTAL * 2")), QStringLiteral("5"));
    // Old names handed in directly are refused.
    bool Cancel = false;
    TFunctionValue V;
    QString Err;
    // Calls the report's function handler without the calculator in between; here the error
    // arrives in Err and is not raised.
    Report.GetFunctionValue(Report.Calculator(), QStringLiteral("PageNumber"), {}, V, Cancel, Err);
    EXPECT_EQ(Err, QStringLiteral("CalcErr-00019: Function 'PageNumber' is not supported. Please refer to documentation."));
}

TEST_F(ReportExpressionsTest, TwoPassRunsDeferTheirFinalValues)
{
    Open(QStringLiteral("select id from orders order by id"));
    DS()->First();
    Report.SetPageCount(4);
    // In the first of two passes the number of pages is not final yet, so page_count and calls
    // with StepNo 2 are kept for the final pass even though a count is already set here.
    Report.SetDoublePass(true);
    Report.SetFinalPass(false);
    const QString Text = QStringLiteral("Page <<<page_number>>> of <<<page_count>>>, id <<<dataset_field_val(2, 'id')>>>");
    Report.SetCurrentPage(1);
    const QString FirstPass = Value(Text);
    // Deferred parts keep their <<< >>> marks, so that the output of the first pass can serve as
    // the input of the second. The page number is settled at once, as the page would be another
    // one later.
    EXPECT_EQ(FirstPass, QStringLiteral("Page 1 of <<<page_count>>>, id <<<dataset_field_val(2, 'id')>>>"));
    Report.SetFinalPass(true);
    EXPECT_EQ(Value(FirstPass), QStringLiteral("Page 1 of 4, id 1"));
}

TEST_F(ReportExpressionsTest, PathsResolveAgainstTheTemplateFolder)
{
    // scratch/a/b/report.dtt with data.txt beside it and scratch/shared two levels up.
    const QString Root = Scratch.path();
    ASSERT_TRUE(QDir(Root).mkpath(QStringLiteral("a/b/list")));
    ASSERT_TRUE(QDir(Root).mkpath(QStringLiteral("shared")));
    // An empty file will do: resolving a path only looks at whether something is there.
    QFile Data(Root + QStringLiteral("/a/b/data.txt"));
    ASSERT_TRUE(Data.open(QIODevice::WriteOnly));
    Data.close();
    QFile Up(Root + QStringLiteral("/shared/up.txt"));
    ASSERT_TRUE(Up.open(QIODevice::WriteOnly));
    Up.close();
    // The leading blanks are deliberate; they must not become part of the folder that the paths
    // are resolved against.
    Report.SetTemplateFileName(QStringLiteral("  ") + Root + QStringLiteral("/a/b/report.dtt"));

    const QString B = Root + QStringLiteral("/a/b");
    EXPECT_EQ(Report.ResolveFilePath(QStringLiteral("data.txt")), B + QStringLiteral("/data.txt"));
    // Backslashes count as separators on this platform too, and the folder mark is accepted in
    // lower case.
    EXPECT_EQ(Report.ResolveFilePath(QStringLiteral("<template_dir>\\data.txt")), B + QStringLiteral("/data.txt"));
    EXPECT_EQ(Report.ResolveFilePath(QStringLiteral("..\\..\\shared\\up.txt")), Root + QStringLiteral("/shared/up.txt"));
    EXPECT_EQ(Report.ResolveFilePath(QStringLiteral("../../shared/up.txt")), Root + QStringLiteral("/shared/up.txt"));
    EXPECT_EQ(Report.ResolveFilePath(B + QStringLiteral("/data.txt")), B + QStringLiteral("/data.txt"));
    // A name that leads to nothing still names the place the report expects it.
    EXPECT_EQ(Report.ResolveFilePath(QStringLiteral("missing.txt")), B + QStringLiteral("/missing.txt"));
    EXPECT_EQ(Report.ResolveFolderPath(QStringLiteral("list")), B + QStringLiteral("/list"));
    EXPECT_EQ(Report.ResolveFolderPath(QStringLiteral("..\\..\\shared")), Root + QStringLiteral("/shared"));
    EXPECT_EQ(Report.ResolveFolderPath(QStringLiteral("..\\..\\nowhere")), Root + QStringLiteral("/nowhere"));
    // This mark stands for the working directory of the process, not the template's folder.
    EXPECT_EQ(Report.ResolveFolderPath(QStringLiteral("<CURRENT_DIR>")), QDir::currentPath());

    // The data source's file name as the report functions give it.
    TConnectionAttrs Attrs;
    Attrs.Initialize(dbtFileSystem, ddUnknown, dntFile);
    Attrs.SetParamValue(cprDatabase, QStringLiteral("data.txt"));
    Report.DataOptions()->SetConnectionAttrs(&Attrs);
    Report.DataOptions()->SetDataSourceType(rdstTextFile);
    // Only the text file source resolves its name against the template; a database name is handed
    // back as written, since it need not be a file.
    EXPECT_EQ(Value(QStringLiteral("report_database_name")), B + QStringLiteral("/data.txt"));
    Report.DataOptions()->SetDataSourceType(rdstDB);
    EXPECT_EQ(Value(QStringLiteral("report_database_name")), QStringLiteral("data.txt"));

    // Without a template file only the path itself counts.
    Report.SetTemplateFileName(QString());
    EXPECT_EQ(Report.ResolveFilePath(QStringLiteral("data.txt")), QStringLiteral("data.txt"));
}

TEST_F(ReportExpressionsTest, LineSourcesGiveTheirCurrentLine)
{
    TkmReportDataOptions* D = Report.DataOptions();
    D->SetDataSourceType(rdstList);
    // No lines have been set yet, so this also covers a list without data.
    EXPECT_EQ(Value(QStringLiteral("dataset_field_is_null(1, 'ListItem')")), QStringLiteral("False"));
    D->SetDataList(QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    Report.SetRecNo(2);
    // The record number picks the line and counts from 1: record 2 is "second".
    EXPECT_EQ(Value(QStringLiteral("dataset_field_val(1, listitem)")), QStringLiteral("second"));
    EXPECT_EQ(Value(QStringLiteral("dataset_field_exists(1, 'FullPath')")), QStringLiteral("False"));
    EXPECT_EQ(Error(QStringLiteral("dataset_field_val(1, 'FullPath')")), QStringLiteral("CalcErr-00012: Unknown field 'FullPath'."));

    D->SetDataSourceType(rdstFileSystem);
    D->SetFileFolderList({{QStringLiteral("1"), QStringLiteral("/data/in/Report.final.dtt"), QStringLiteral("2048"),
                           QString(), QString(), QString()}});
    Report.SetRecNo(1);
    // Name and type are derived from the path. The type is what follows the last dot, in capitals,
    // so "Report.final.dtt" gives DTT and not FINAL.DTT.
    EXPECT_EQ(Value(QStringLiteral("dataset_field_val(1, 'ItemName') + ':' + dataset_field_val(1, 'ItemType')")),
              QStringLiteral("Report.final.dtt:DTT"));
    // The size is given as text but has to count as a number: 2048 / 2 = 1024.
    EXPECT_EQ(Value(QStringLiteral("dataset_field_val(1, 'ItemSize') / 2")), QStringLiteral("1024"));
}

// Under a locale whose decimal separator is a comma the functions give the same numbers.
TEST(ReportExpressionsLocale, NumbersDoNotDependOnTheUsersDecimalSeparator)
{
    KM_REQUIRE_LOCALE("de_DE.UTF-8");
    // A separate process is started so that the tests begin under the other locale and this one
    // keeps its own. The filter lists tests by name.
    const kmtest::ProcessResult Run =
        kmtest::RunSelfUnderLocale("de_DE.UTF-8", QStringLiteral("ReportExpressionsTest.FieldValuesByKind:"
                                                                 "ReportExpressionsTest.AggregatesPerGroupLevel:"
                                                                 "ReportExpressionsTest.ParametersOfTheDataSet:"
                                                                 "ReportExpressionsTest.CountersVariablesAndProperties"));
    ASSERT_TRUE(Run.started);
    EXPECT_EQ(Run.exitCode, 0) << Run.out.toStdString();
    // The exit code alone would not reveal a filter name that matches no test, so the number
    // passed is checked too; change it together with the list.
    EXPECT_TRUE(Run.out.contains("[  PASSED  ] 4 tests")) << Run.out.toStdString();
}

} // namespace

TEST_F(ReportExpressionsTest, TextsKeptPreparedFollowTheirTextAndTheVariables)
{
    TKMTestObject* Memo = AddObject(Report.Bands(biData), QStringLiteral("m"));
    Report.ReportOptions()->SetVariables({QStringLiteral("TOTAL=5")});
    Report.ReportOptions()->StartVariableValues();
    // More texts than an object keeps prepared, each asked for again in turn, on the object and
    // on no object: every answer is that text's own.
    const std::pair<const char*, const char*> Cases[] = {
        {"1 + 1", "2"},          {"2 * 3", "6"},        {"'a' + 'b'", "ab"}, {"<<<1 + 2>>> and <<<1 + 2>>>", "3 and 3"},
        {"x <<<4 - 1>>>", "x 3"}, {"VARIABLES.TOTAL * 2", "10"},
    };
    // Later rounds ask for texts that may have been dropped or replaced in the meantime, and for
    // others still kept. Mixing the two up would show as another text's answer.
    for (int Round = 0; Round < 3; ++Round)
        for (const auto& [Text, Expected] : Cases) {
            SCOPED_TRACE(Text);
            EXPECT_EQ(Value(QLatin1String(Text), Memo), QLatin1String(Expected));
            EXPECT_EQ(Value(QLatin1String(Text)), QLatin1String(Expected));
        }
    // A variable's working value is read at each evaluation.
    Report.ReportOptions()->SetVariableValue(QStringLiteral("total"), QStringLiteral("1.5"));
    EXPECT_EQ(Value(QStringLiteral("VARIABLES.TOTAL * 2"), Memo), QStringLiteral("3"));

    // Other variables and a new calculator (as the next run has): the kept texts read as they
    // do in a report that never saw them.
    const QString Texts[] = {QStringLiteral("VARIABLES.COUNT + 1"), QStringLiteral("VARIABLES.TOTAL * 2"),
                             QStringLiteral("<<<VARIABLES.COUNT>>> left")};
    // Evaluates each text while only TOTAL exists, so that whatever is kept dates from before the
    // change. The results do not matter here, and an error is swallowed.
    for (const QString& T : Texts)
        RaisedMessage([&] { Value(T, Memo); });
    Report.ReportOptions()->SetVariables({QStringLiteral("COUNT=4")});
    Report.ReportOptions()->StartVariableValues();
    Report.FreeTempResources();
    TKMReport Fresh;
    Fresh.ReportOptions()->SetVariables({QStringLiteral("COUNT=4")});
    Fresh.ReportOptions()->StartVariableValues();
    for (const QString& T : Texts) {
        SCOPED_TRACE(T.toStdString());
        // Folds value and raised message into one text, so that a text that fails can be compared
        // in the same way as one that succeeds.
        const auto Answer = [&T](TKMReport& R, TKMComponent* C) {
            QString V;
            const QString E = RaisedMessage([&] { V = R.ExpressionValue(T, C); });
            return E.isEmpty() ? V : E;
        };
        EXPECT_EQ(Answer(Report, Memo), Answer(Fresh, nullptr));
    }
    // Comparing two reports does not say what the answer is; this pins it: 4 + 1 = 5.
    EXPECT_EQ(Value(QStringLiteral("VARIABLES.COUNT + 1"), Memo), QStringLiteral("5"));
}

#include "kmCatalogPlayback.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

namespace kmtest {

namespace {

TCatalogPlayback* Current = nullptr;

class TPlaybackResult : public QSqlResult {
public:
    explicit TPlaybackResult(const QSqlDriver* Driver) : QSqlResult(Driver) {}

protected:
    QVariant data(int I) override
    {
        const QVariantList& Row = FAnswer.Rows.at(at());
        return I < Row.size() ? Row[I] : QVariant();
    }
    bool isNull(int I) override { return data(I).isNull(); }
    bool reset(const QString& Query) override
    {
        setQuery(Query);
        return Run(Query, {});
    }
    bool exec() override { return Run(lastQuery(), boundValues()); }
    bool fetch(int I) override
    {
        if (I < 0 || I >= FAnswer.Rows.size())
            return false;
        setAt(I);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(int(FAnswer.Rows.size()) - 1); }
    int size() override { return int(FAnswer.Rows.size()); }
    int numRowsAffected() override { return 0; }
    QSqlRecord record() const override
    {
        QSqlRecord R;
        for (const TRecordedColumn& C : FAnswer.Columns) {
            QMetaType T(QMetaType::QString);
            if (C.OdbcType == odbcInteger)
                T = QMetaType(QMetaType::Int);
            else if (C.OdbcType == odbcNumeric)
                T = QMetaType(QMetaType::Double);
            else if (C.OdbcType == odbcTimestamp)
                T = QMetaType(QMetaType::QDateTime);
            QSqlField F(C.Name, T);
            F.setSqlType(C.OdbcType);
            R.append(F);
        }
        return R;
    }

private:
    bool Run(const QString& SQL, const QVariantList& Binds)
    {
        setAt(QSql::BeforeFirstRow);
        FAnswer = Current ? Current->Answer(SQL, Binds) : TRecordedAnswer{{}, {}, QStringLiteral("no playback")};
        if (!FAnswer.Error.isEmpty()) {
            setLastError(QSqlError(QStringLiteral("playback"), FAnswer.Error, QSqlError::StatementError));
            setActive(false);
            return false;
        }
        setSelect(!FAnswer.Columns.isEmpty());
        setActive(true);
        return true;
    }

    TRecordedAnswer FAnswer;
};

class TPlaybackDriver : public QSqlDriver {
public:
    bool hasFeature(DriverFeature F) const override
    {
        return F == PreparedQueries || F == PositionalPlaceholders || F == Unicode;
    }
    bool open(const QString&, const QString&, const QString&, const QString&, int, const QString&) override
    {
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override { setOpen(false); }
    QSqlResult* createResult() const override { return new TPlaybackResult(this); }
};

const QString QODBC = QStringLiteral("QODBC");

} // namespace

TCatalogPlayback::TCatalogPlayback(TDBDrv Drv)
{
    Current = this;
    QSqlDatabase::registerSqlDriver(QODBC, new QSqlDriverCreator<TPlaybackDriver>);
    Connection.SetDBDrv(Drv);
    Connection.SetDbEngine(dbtFireDAC);
    Connection.SetOdbcDriver(QStringLiteral("Playback"));
    Connection.SetServer(QStringLiteral("recorded"));
    Query.SetConnection(&Connection);
}

TCatalogPlayback::~TCatalogPlayback()
{
    Query.Close();
    Connection.Close();
    // Qt's own ODBC driver serves the other tests of the program again.
    QSqlDatabase::registerSqlDriver(QODBC, nullptr);
    Current = nullptr;
}

QString TCatalogPlayback::Key(const QString& SQL, const QVariantList& Binds)
{
    if (Binds.isEmpty())
        return SQL;
    QStringList Values;
    for (const QVariant& V : Binds)
        Values << u'\'' + V.toString() + u'\'';
    return SQL + QStringLiteral(" <- ") + Values.join(QStringLiteral(", "));
}

void TCatalogPlayback::Rows(const QString& Key, const QList<TRecordedColumn>& Columns, const QList<QVariantList>& Rows)
{
    FAnswers[Key].append(TRecordedAnswer{Columns, Rows, {}});
}

void TCatalogPlayback::Texts(const QString& Key, const QStringList& Values, const QString& Column)
{
    QList<QVariantList> R;
    for (const QString& V : Values)
        R.append(QVariantList{V});
    Rows(Key, {{Column, odbcWVarChar}}, R);
}

void TCatalogPlayback::Fail(const QString& Key, const QString& Message)
{
    FAnswers[Key].append(TRecordedAnswer{{}, {}, Message});
}

void TCatalogPlayback::Ok(const QString& Key) { FAnswers[Key].append(TRecordedAnswer{}); }

TRecordedAnswer TCatalogPlayback::Answer(const QString& SQL, const QVariantList& Binds)
{
    const QString K = Key(SQL, Binds);
    Log << K;
    auto It = FAnswers.find(K);
    if (It == FAnswers.end() || It->isEmpty()) {
        Unanswered << K;
        return TRecordedAnswer{{}, {}, QStringLiteral("no recorded answer")};
    }
    if (It->size() > 1)
        return It->takeFirst();
    return It->first();
}

} // namespace kmtest

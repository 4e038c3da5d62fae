/*
 * Statements sent through Connection arrive at TPlaybackResult, whose Run asks the playback that
 * Current points to and keeps a copy of the answer for the cursor methods to walk. Answer tries
 * the recordings of the exact key first, then the patterns in the order they were added.
 * Recordings come from Rows, Texts, Fail, Ok, Like or Load and must be in place before the tested
 * code sends its statement. Current is shared by every playback in the process, so nested
 * playbacks must end in the reverse order of their start. ScriptShapeProblem stands apart and only
 * scans a finished script.
 */
#include "kmCatalogPlayback.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <stdexcept>

namespace kmtest {

namespace {

// Not an owner; null while no playback lives, and Run then fails the statement with "no playback".
TCatalogPlayback* Current = nullptr;

class TPlaybackResult : public QSqlResult {
public:
    explicit TPlaybackResult(const QSqlDriver* Driver) : QSqlResult(Driver) {}

protected:
    QVariant data(int I) override
    {
        // Needs a current row, because at() is -1 before the first fetch. A row shorter than the
        // column list reads as null at its end: with two values, data(2) gives an invalid
        // QVariant.
        const QVariantList& Row = FAnswer.Rows.at(at());
        return I < Row.size() ? Row[I] : QVariant();
    }
    bool isNull(int I) override { return data(I).isNull(); }
    // Path of a statement executed directly from its text; it has no bound values, so its key is
    // the bare text.
    bool reset(const QString& Query) override
    {
        setQuery(Query);
        return Run(Query, {});
    }
    bool exec() override { return Run(lastQuery(), boundValues()); }
    bool fetch(int I) override
    {
        // An empty answer makes fetchLast ask for row -1, which ends here as "no row" and leaves
        // the position alone.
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
            // The raw code travels along because several ODBC types share one Qt type: -9 and -10
            // are both strings here.
            F.setSqlType(C.OdbcType);
            R.append(F);
        }
        return R;
    }

private:
    bool Run(const QString& SQL, const QVariantList& Binds)
    {
        // Rewinds before each execution, so that the first step forward lands on row 0 even when
        // the statement ran before.
        setAt(QSql::BeforeFirstRow);
        FAnswer = Current ? Current->Answer(SQL, Binds) : TRecordedAnswer{{}, {}, QStringLiteral("no playback")};
        if (!FAnswer.Error.isEmpty()) {
            setLastError(QSqlError(QStringLiteral("playback"), FAnswer.Error, QSqlError::StatementError));
            setActive(false);
            return false;
        }
        // Qt does not step through a result that is not a select, so rows recorded without columns
        // could not be read.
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
        // NamedPlaceholders is left out, so Qt rewrites :name placeholders to ? before the
        // statement is prepared.
        return F == PreparedQueries || F == PositionalPlaceholders || F == Unicode;
    }
    bool open(const QString&, const QString&, const QString&, const QString&, int, const QString&) override
    {
        // Succeeds whatever the arguments are, so the server and driver names set on the
        // connection need not exist.
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override { setOpen(false); }
    QSqlResult* createResult() const override { return new TPlaybackResult(this); }
};

const QString QODBC = QStringLiteral("QODBC");

} // namespace

TCatalogPlayback::TCatalogPlayback(TDBDrv Drv) : FPrevious(Current)
{
    // The newest playback answers; the one before it answers again when this one ends.
    Current = this;
    // Only the outermost playback registers the driver. Results look up Current at each execution,
    // so nested playbacks share the one creator, which Qt owns.
    if (!FPrevious)
        QSqlDatabase::registerSqlDriver(QODBC, new QSqlDriverCreator<TPlaybackDriver>);
    Connection.SetDBDrv(Drv);
    Connection.SetDbEngine(dbtFireDAC);
    Connection.SetOdbcDriver(QStringLiteral("Playback"));
    Connection.SetServer(QStringLiteral("recorded"));
    Query.SetConnection(&Connection);
}

TCatalogPlayback::~TCatalogPlayback()
{
    // Closed while Current still points here, so a statement sent during closing is answered by
    // this playback.
    Query.Close();
    Connection.Close();
    Current = FPrevious;
    // Qt's own ODBC driver serves the other tests of the program again.
    if (!Current)
        QSqlDatabase::registerSqlDriver(QODBC, nullptr);
}

// Values 5 and AB give " <- '5', 'AB'" after the text. Apostrophes inside a value are not doubled,
// and a null value gives '' just as an empty string does.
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

// With no Values the answer still has its column, so it is a select without rows, unlike Ok.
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

namespace {

// Each escaped character is consumed together with its backslash, so two backslashes and an n give
// one backslash and an n, not a line feed. An unknown escape loses its backslash; a single one at
// the end stays.
QString Unescape(const QString& S)
{
    QString R;
    for (int I = 0; I < S.size(); ++I) {
        if (S[I] != u'\\' || I + 1 == S.size()) {
            R += S[I];
            continue;
        }
        const QChar C = S[++I];
        R += C == u'n' ? QChar(u'\n') : C == u'r' ? QChar(u'\r') : C == u't' ? QChar(u'\t') : C;
    }
    return R;
}

int OdbcTypeOf(const QString& Code)
{
    if (Code == u"n")
        return odbcNumeric;
    if (Code == u"i")
        return odbcInteger;
    if (Code == u"d")
        return odbcTimestamp;
    if (Code == u"c")
        return odbcWLongVarChar;
    return odbcWVarChar;
}

} // namespace

// An SQL or LIKE line opens a record, the lines below fill it, and the next such line or the end
// of the file stores it. COLUMNS must precede ROW, because the values are converted by the column
// types.
QStringList TCatalogPlayback::Load(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + FileName.toStdString());
    QStringList Keys;
    QString Key;
    bool Pattern = false;
    TRecordedAnswer A;
    bool Have = false;
    const auto Flush = [&] {
        // Keeps the first SQL line from storing an empty answer under an empty key.
        if (!Have)
            return;
        if (Pattern) {
            Like(Key, A);
            Keys << QStringLiteral("LIKE: ") + Key;
        }
        else {
            FAnswers[Key].append(A);
            Keys << Key;
        }
        A = TRecordedAnswer{};
        Have = false;
    };
    for (const QString& Line : QString::fromUtf8(F.readAll()).split(u'\n')) {
        // Comments, and the lines the test itself reads (the call, the expected script).
        if (Line.startsWith(u'#') || Line.trimmed().isEmpty() || Line.startsWith(QLatin1String("CALL:")) ||
            Line.startsWith(QLatin1String("EXPECT:")) || Line.startsWith(QLatin1String("ATTR:")))
            continue;
        const QString Tag = Line.section(u':', 0, 0);
        // Skips the colon and one blank: for "SQL: select 1" the tag has 3 characters and the rest
        // starts at 5.
        const QString Rest = Line.mid(Tag.size() + 2);
        if (Tag == u"SQL" || Tag == u"LIKE") {
            Flush();
            Pattern = Tag == u"LIKE";
            // A pattern stays raw, since its backslashes belong to the regular expression.
            Key = Pattern ? Rest : Unescape(Rest);
            Have = true;
        } else if (Tag == u"COLUMNS") {
            for (const QString& C : Rest.split(u'\t'))
                A.Columns.append({C.section(u':', 0, 0), OdbcTypeOf(C.section(u':', 1, 1))});
        } else if (Tag == u"ROW") {
            QVariantList Row;
            const QStringList Values = Rest.split(u'\t');
            for (int I = 0; I < Values.size(); ++I) {
                // Compared before unescaping, which would turn the null mark into a plain N.
                if (Values[I] == u"\\N") {
                    Row << QVariant();
                    continue;
                }
                const QString V = Unescape(Values[I]);
                const int T = I < A.Columns.size() ? A.Columns[I].OdbcType : odbcWVarChar;
                if (T == odbcNumeric)
                    Row << QVariant(V.toDouble());
                else if (T == odbcInteger)
                    Row << QVariant(V.toInt());
                else
                    Row << QVariant(V);
            }
            A.Rows.append(Row);
        } else if (Tag == u"ERROR") {
            A.Error = Unescape(Rest);
        } else if (Tag != u"OK") {
            throw std::runtime_error("unknown line in " + FileName.toStdString() + ": " + Line.toStdString());
        }
    }
    Flush();
    return Keys;
}

void TCatalogPlayback::Like(const QString& Pattern, const TRecordedAnswer& Answer) { FPatterns.append({Pattern, Answer}); }

QString ScriptShapeProblem(const QString& Script, const QString& Terminator, bool Brackets)
{
    int Depth = 0;
    QString Statement;  // text of the current statement outside literals and comments
    const int N = int(Script.size());
    int I = 0;
    while (I < N) {
        const QChar C = Script[I];
        // The comment stays out of Statement, so a script may end with one after its last
        // terminator.
        if (C == u'-' && I + 1 < N && Script[I + 1] == u'-') {
            while (I < N && Script[I] != u'\n')
                ++I;
            continue;
        }
        if (C == u'\'' || C == u'"' || (Brackets && C == u'[')) {
            const QChar Close = C == u'[' ? QChar(u']') : C;
            int J = I + 1;
            for (;;) {
                if (J >= N)
                    return QStringLiteral("unclosed %1 at %2").arg(C).arg(I);
                if (Script[J] == Close) {
                    // A doubled closing character belongs to the text: in 'It''s' the scan steps
                    // over both apostrophes and goes on.
                    if (J + 1 < N && Script[J + 1] == Close) {
                        J += 2;
                        continue;
                    }
                    break;
                }
                ++J;
            }
            // Stands for the whole literal: the statement counts as not empty, while a terminator
            // or parenthesis inside the literal has no effect.
            Statement += u'x';
            I = J + 1;
            continue;
        }
        if (C == u'(')
            ++Depth;
        if (C == u')' && --Depth < 0)
            return QStringLiteral("\")\" without \"(\" at %1").arg(I);
        if (C == u']' && Brackets)
            return QStringLiteral("\"]\" without \"[\" at %1").arg(I);
        Statement += C;
        if (Script.mid(I, Terminator.size()) == Terminator && Depth == 0) {
            Statement.clear();
            I += int(Terminator.size());
            continue;
        }
        ++I;
    }
    if (Depth != 0)
        return QStringLiteral("%1 unclosed parentheses").arg(Depth);
    if (!Statement.trimmed().isEmpty())
        return QStringLiteral("statement without terminator: ") + Statement.trimmed();
    return {};
}

TRecordedAnswer TCatalogPlayback::Answer(const QString& SQL, const QVariantList& Binds)
{
    const QString K = Key(SQL, Binds);
    // Logged before the lookup, so failing statements appear too.
    Log << K;
    auto It = FAnswers.find(K);
    if (It == FAnswers.end() || It->isEmpty()) {
        for (const auto& P : FPatterns)
            if (QRegularExpression(QRegularExpression::anchoredPattern(P.first)).match(K).hasMatch())
                return P.second;
        Unanswered << K;
        return TRecordedAnswer{{}, {}, QStringLiteral("no recorded answer")};
    }
    // The last answer is never removed: with A and B recorded, three calls give A, B, B.
    if (It->size() > 1)
        return It->takeFirst();
    return It->first();
}

} // namespace kmtest

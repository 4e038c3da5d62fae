// Speed of the SQL tokenizer on generated dumps and of finding the statement under a cursor in
// a script, each at two input sizes ten times apart, so that the times show linear growth.
// The token arrays also report the peak memory (RSS) of the process, generated text included:
// meaningful when one of them runs alone, e.g.
//   bench_sqltokenizer --benchmark_filter='BM_TokenizeSQLCompact/100$'
//   bench_sqltokenizer --benchmark_counters_tabular=true
#include "KMSQLParser.h"

#include <QBuffer>
#include <benchmark/benchmark.h>
#include <map>
#include <sys/resource.h>

namespace {

// A dump of about Bytes bytes: table definitions, comments, inserts with strings, numbers,
// quoted names and some non-ASCII text, the way database dump tools write them.
// Head: the text it starts with.
QString GeneratedDumpAfter(const QString& Head, qsizetype Bytes)
{
    QString S;
    S.reserve(Bytes + 4096);
    S += Head;
    S += QStringLiteral("-- Generated dump\n-- Server version 15\n\nSET client_encoding = 'UTF8';\n\n");
    int Table = 0;
    while (S.size() < Bytes) {
        ++Table;
        S += QStringLiteral("--\n-- Name: t%1; Type: TABLE\n--\n\nCREATE TABLE public.\"T%1\" (\n"
                            "    id integer NOT NULL,\n    name character varying(40) DEFAULT 'none'::character varying,\n"
                            "    amount numeric(12,2),\n    /* a block comment */ created timestamp without time zone\n);\n\n")
                 .arg(Table);
        for (int Row = 0; Row < 200 && S.size() < Bytes; ++Row)
            S += QStringLiteral("INSERT INTO public.\"T%1\" (id, name, amount, created) VALUES "
                                "(%2, 'Name %2 it''s Grüße', %3.25, '2024-02-29 12:30:00');\n")
                     .arg(Table)
                     .arg(Row)
                     .arg(Row * 7 - 300);
        S += QStringLiteral("\nALTER TABLE ONLY public.\"T%1\" ADD CONSTRAINT t%1_pkey PRIMARY KEY (id);\n\n").arg(Table);
    }
    return S;
}

QString GeneratedDump(qsizetype Bytes) { return GeneratedDumpAfter(QString(), Bytes); }

// The dump inside one long query, which the statement kind reads to its end.
QString GeneratedQuery(qsizetype Bytes)
{
    return GeneratedDumpAfter(QStringLiteral("select * from t where x in (\n"), Bytes);
}

// A script of about Bytes bytes of statements separated by ";" and "^" lines.
QString GeneratedScript(qsizetype Bytes)
{
    QString S;
    S.reserve(Bytes + 1024);
    for (int I = 0; S.size() < Bytes; ++I)
        S += QStringLiteral("select a.id, b.name /* note */ from orders a join customers b on a.cid = b.id\n"
                            "  where a.total > %1 and b.name <> 'x;y' order by a.id;\n"
                            "update orders set total = total + 1 where id = %1\n^\n")
                 .arg(I);
    return S;
}

// The generated texts, made once per size.
const QString& Cached(QString (*Generate)(qsizetype), qsizetype MB)
{
    static std::map<std::pair<QString (*)(qsizetype), qsizetype>, QString> Texts;
    QString& S = Texts[{Generate, MB}];
    if (S.isEmpty())
        S = Generate(MB * 1024 * 1024);
    return S;
}

const QString& Dump(qsizetype MB) { return Cached(GeneratedDump, MB); }
const QString& Script(qsizetype MB) { return Cached(GeneratedScript, MB); }
const QString& LongQuery(qsizetype MB) { return Cached(GeneratedQuery, MB); }

double PeakRssMB()
{
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return double(U.ru_maxrss) / 1024.0;
}

void BM_TokenizeSQL(benchmark::State& State)
{
    const QString& Text = Dump(State.range(0));
    qint64 Tokens = 0;
    for (auto _ : State) {
        const TSQLTokens T = TokenizeSQL(Text, ddPGSQL, 0, false, true, true);
        Tokens = T.size();
        benchmark::DoNotOptimize(T.constData());
    }
    State.counters["tokens"] = double(Tokens);
    State.counters["peak_rss_MB"] = PeakRssMB();
    State.SetBytesProcessed(State.iterations() * Text.size());
}
BENCHMARK(BM_TokenizeSQL)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The same tokens in compact form, walked once as a caller would: their kinds and bytes only
// (range 1 = 0), or with the text of every token materialised (range 1 = 1).
void BM_TokenizeSQLCompact(benchmark::State& State)
{
    const QString& Text = Dump(State.range(0));
    const bool Texts = State.range(1) != 0;
    qint64 Tokens = 0;
    for (auto _ : State) {
        const TSQLTokenList T = TokenizeSQLCompact(Text, ddPGSQL);
        Tokens = T.size();
        qint64 Sum = 0;
        for (qsizetype I = 0; I < T.size(); ++I)
            Sum += Texts ? T.Text(I).size() : T.TokenBytes(I).size() + T.Type(I);
        benchmark::DoNotOptimize(Sum);
    }
    State.counters["tokens"] = double(Tokens);
    State.counters["peak_rss_MB"] = PeakRssMB();
    State.SetBytesProcessed(State.iterations() * Text.size());
}
BENCHMARK(BM_TokenizeSQLCompact)->Args({10, 0})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond);

// The product's scans over a whole text, each in one walk without an array of all tokens:
//   0  the parameter scan of a data set text (report parameters, filling a data set's
//      parameters, the expression editor's list): TokenizeSQL(..., Parameter, unique)
//   1  the macro scan before a data set opens: TokenizeSQL(..., Macro, unique)
//   2  the kind of a statement (reads a query to its end): SQLReturnsRows/GetSQLStatementKind
//   3  the editor's "remove comments" on the whole script: RemoveSQLComments
//   4  the editor's "uncomment" on the whole script: UncommentSQL
//   5  the phrase checks of a long routine body: TokenizeSQLCompact + SQLTokensContain
// Peak memory is meaningful when one of them runs alone, e.g.
//   bench_sqltokenizer --benchmark_filter='BM_SQLTextScan/100/3$'
void BM_SQLTextScan(benchmark::State& State)
{
    const int Which = int(State.range(1));
    // The kind of a statement reads to the end of a query only: the dump as one long SELECT.
    const QString& Text = Which == 2 ? LongQuery(State.range(0)) : Dump(State.range(0));
    qint64 Size = 0;
    for (auto _ : State) {
        switch (Which) {
        case 0:
            Size = TokenizeSQL(Text, ddPGSQL, SQLTok::Parameter, true, false, false, 0).size();
            break;
        case 1:
            Size = TokenizeSQL(Text, ddBdeStd, SQLTok::Macro, true, false, false).size();
            break;
        case 2:
            Size = GetSQLStatementKind(Text, ddPGSQL);
            break;
        case 3:
            Size = RemoveSQLComments(Text, ddPGSQL).size();
            break;
        case 4:
            Size = UncommentSQL(Text, ddPGSQL).size();
            break;
        default: {
            const TSQLTokenList Tokens = TokenizeSQLCompact(Text, ddPGSQL);
            Size = SQLTokensContain(QStringLiteral("LANGUAGE plpgsql"), Tokens, ddPGSQL) +
                   SQLTokensContain(QStringLiteral("RETURNS NULL ON NULL INPUT"), Tokens, ddPGSQL) +
                   SQLTokensContain(QStringLiteral("SECURITY DEFINER"), Tokens, ddPGSQL);
            break;
        }
        }
        benchmark::DoNotOptimize(Size);
    }
    State.counters["result"] = double(Size);
    State.counters["peak_rss_MB"] = PeakRssMB();
    State.counters["text_MB"] = double(Text.size()) / (1024.0 * 1024.0);
    State.SetBytesProcessed(State.iterations() * Text.size());
}
BENCHMARK(BM_SQLTextScan)
    ->ArgsProduct({{10, 100}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond);

// Peak memory of the text alone (generated, no scan), the base the scans add to.
void BM_SQLTextOnly(benchmark::State& State)
{
    const QString& Text = Dump(State.range(0));
    for (auto _ : State)
        benchmark::DoNotOptimize(Text.constData());
    State.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_SQLTextOnly)->Arg(100)->Iterations(1);

// The tokenizer alone, reading a stream without collecting tokens.
void BM_SQLParserNextToken(benchmark::State& State)
{
    QByteArray Bytes = SQLTextToBytes(Dump(State.range(0)));
    for (auto _ : State) {
        QBuffer Stream(&Bytes);
        Stream.open(QIODevice::ReadOnly);
        TKMSQLParser Parser(&Stream);
        Parser.SetDBDrv(ddPGSQL);
        qint64 N = 0;
        while (Parser.NextToken() != 0)
            ++N;
        benchmark::DoNotOptimize(N);
    }
    State.SetBytesProcessed(State.iterations() * Bytes.size());
}
BENCHMARK(BM_SQLParserNextToken)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The cursor near the end of the script: every statement before it is read.
void BM_ExtractSQLStatementAtPos(benchmark::State& State)
{
    const QString& Text = Script(State.range(0));
    for (auto _ : State) {
        QString SQL = Text;
        ExtractSQLStatementAtPos(QStringLiteral("^"), ddPGSQL, qint32(Text.size() - 20), SQL);
        benchmark::DoNotOptimize(SQL.constData());
    }
    State.SetBytesProcessed(State.iterations() * Text.size());
}
BENCHMARK(BM_ExtractSQLStatementAtPos)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

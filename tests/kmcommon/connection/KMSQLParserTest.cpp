// The SQL tokenizer: token rules per database kind, blanks kept before every token, exact
// rebuilding of the text for any buffer size and line length, the token-array helpers and
// the reserved-word lists.
#include "KMSQLParser.h"

#include <QBuffer>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString Q(const char* S) { return QString::fromUtf8(S); }

// "type:text" for each token, blanks shown in brackets when they are not empty.
QString Describe(const TSQLTokens& Tokens, bool WithBlanks = false)
{
    QStringList Parts;
    for (const TSQLToken& T : Tokens) {
        QString S = QString::number(int(T.TokenType)) + QLatin1Char(':') + T.TokenString;
        if (WithBlanks && !T.BlanksBeforeToken.isEmpty())
            S = QLatin1Char('[') + T.BlanksBeforeToken + QLatin1Char(']') + S;
        Parts << S;
    }
    return Parts.join(QLatin1Char('|'));
}

struct TParsed {
    QString Rebuilt;     // blanks and text of every token, the end token's blanks included
    QStringList Tokens;  // "type:blanks:text" of every token
};

// Reads the whole text with a parser of the given buffer size, through a stream.
TParsed ParseAll(const QByteArray& Bytes, TDBDrv Drv, qint32 BufferSize)
{
    QByteArray Data = Bytes;
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    TKMSQLParser Parser(&Stream, BufferSize);
    Parser.SetDBDrv(Drv);
    TParsed R;
    for (;;) {
        const char16_t T = Parser.NextToken();
        R.Rebuilt += Parser.TokenBlanks() + Parser.TokenString();
        R.Tokens << QStringLiteral("%1:%2:%3").arg(int(T)).arg(Parser.TokenBlanks(), Parser.TokenString());
        if (T == 0)
            return R;
    }
}

// Empty when A equals B, else where they part and what follows there in each.
std::string Difference(const QString& A, const QString& B)
{
    if (A == B)
        return {};
    qsizetype I = 0;
    while (I < A.size() && I < B.size() && A[I] == B[I])
        ++I;
    return QStringLiteral("differ at %1 of %2/%3: [%4] vs [%5]")
        .arg(I).arg(A.size()).arg(B.size()).arg(A.mid(I, 40), B.mid(I, 40))
        .toStdString();
}

QString RebuildFromTokens(const TSQLTokens& Tokens)
{
    QString R;
    for (const TSQLToken& T : Tokens)
        R += T.BlanksBeforeToken + T.TokenString;
    return R;
}

QString TrailingBlanks(const QString& S)
{
    qsizetype N = S.size();
    while (N > 0 && S[N - 1].unicode() <= 32)
        --N;
    return S.mid(N);
}

// ---- token rules ----

struct TTokenCase {
    const char* Name;
    TDBDrv Drv;
    const char* SQL;
    const char* Expected;  // Describe() of TokenizeSQL with comments, without blanks
};

class SQLTokenRules : public ::testing::TestWithParam<TTokenCase> {};

TEST_P(SQLTokenRules, GiveTheseTokens)
{
    const TTokenCase& C = GetParam();
    EXPECT_EQ(Describe(TokenizeSQL(Q(C.SQL), C.Drv, 0, false, true, false, 0)), Q(C.Expected));
}

const TTokenCase TokenCases[] = {
    {"Words", ddBdeStd, "select a from t", "1:select|1:a|1:from|1:t"},
    {"EmptyText", ddBdeStd, "", "0:"},
    {"NamedParameters", ddBdeStd, "where id = :id and name = :'Full Name'",
     "1:where|1:id|61:=|6::id|1:and|1:name|61:=|6::'Full Name'"},
    {"ParameterInParentheses", ddBdeStd, "(:p1)", "40:(|6::p1|41:)"},
    {"ParameterRunsOverPunctuation", ddBdeStd, ":p1+2", "6::p1+2"},
    {"ParameterEndsAtQuoteCommaSemicolon", ddBdeStd, ":a,:b;:c\"x\"", "6::a|44:,|6::b|59:;|6::c|2:\"x\""},
    {"LoneColonBeforeBlank", ddBdeStd, "a : b", "1:a|6::|1:b"},
    {"AssignmentIsTwoTokens", ddBdeStd, ":= 1", "58::|61:=|3:1"},
    {"PostgresCast", ddPGSQL, "x::int", "1:x|58::|58::|1:int"},
    {"PostgresCastAfterParenthesis", ddPGSQL, "(a)::text", "40:(|1:a|41:)|58::|58::|1:text"},
    {"PostgresParameter", ddPGSQL, "a = :p", "1:a|61:=|6::p"},
    {"CastIsParameterElsewhere", ddORA, "x::int", "1:x|6:::int"},
    {"Macro", ddBdeStd, "<<Dept>>", "7:<<Dept>>"},
    {"MacroWithBlankIsNoMacro", ddBdeStd, "<<a b>>", "60:<|60:<|1:a|1:b|62:>|62:>"},
    {"ShiftIsNoMacro", ddPGSQL, "a<<2 and b <= c <> d", "1:a|60:<|60:<|3:2|1:and|1:b|60:<|61:=|1:c|60:<|62:>|1:d"},
    {"MacroNeedsDoubleClose", ddBdeStd, "<<a>b>>", "60:<|60:<|1:a|62:>|1:b|62:>|62:>"},
    {"Numbers", ddBdeStd, "1 12 1.5e+3d 5-3 - 2 -7 .5", "3:1|3:12|4:1.5e+3d|4:5-3|3:-|3:2|3:-7|46:.|3:5"},
    {"NumberBeforeLineComment", ddBdeStd, "1--c\n2", "3:1|5:--c|3:2"},
    {"SuffixLetter", ddBdeStd, "10s 2f", "4:10s|4:2f"},
    {"Strings", ddBdeStd, "'it''s' 'a\nb'", "2:'it''s'|2:'a\nb'"},
    {"UnclosedStringRunsToTheEnd", ddBdeStd, "'abc\n def", "2:'abc\n def"},
    {"DoubleQuotedNames", ddBdeStd, "\"a b\"\"c\"", "2:\"a b\"|2:\"c\""},
    {"BracketedName", ddBdeStd, "[Order Details].x", "1:[Order Details]|46:.|1:x"},
    {"BracketedNameForSQLServer", ddMSSQL, "[Order Details]", "1:[Order Details]"},
    {"BracketedNameForSQLite", ddSQLite, "[a b]", "1:[a b]"},
    // PostgreSQL (array subscripts) and MySQL read square brackets as the characters they are.
    {"NoBracketedNamesForPostgreSQL", ddPGSQL, "a[1] ']'", "1:a|91:[|3:1|93:]|2:']'"},
    {"NoBracketedNamesForMySQL", ddMYSQL, "[a b]", "91:[|1:a|1:b|93:]"},
    {"LineComment", ddBdeStd, "a -- note\r\nb", "1:a|5:-- note|1:b"},
    {"BlockComment", ddBdeStd, "a/*x\n*/b /* open", "1:a|5:/*x\n*/|1:b|5:/* open"},
    {"SlashAlone", ddBdeStd, "a/b", "1:a|47:/|1:b"},
    {"HashCommentForMySQL", ddMYSQL, "# note\nx", "5:# note|1:x"},
    {"HashElsewhere", ddPGSQL, "# note", "35:#|1:note"},
    {"BraceCommentForInformix", ddINFORMIX, "{ note } x", "5:{ note }|1:x"},
    {"BraceElsewhere", ddMYSQL, "{ note }", "123:{|1:note|125:}"},
    {"BackQuotesForMySQL", ddMYSQL, "`a``b` `c\nd` e", "2:`a``b`|2:`c\nd`|1:e"},
    {"BackQuoteElsewhere", ddPGSQL, "`a`", "96:`|1:a|96:`"},
    {"BackslashEscapesForMySQL", ddMYSQL, "'O\\'Brien' \"say \\\"hi\\\"\"", "2:'O\\'Brien'|2:\"say \\\"hi\\\"\""},
    {"BackslashIsTextElsewhere", ddPGSQL, "'C:\\' x", "2:'C:\\'|1:x"},
    {"DollarInNames", ddPGSQL, "$1 a$b a$$", "1:$1|1:a$b|1:a$$"},
    // PostgreSQL: E-strings read a backslash as an escape, dollar quotes end only at their own
    // tag, block comments nest, "--" always begins a comment.
    {"EStringsForPostgreSQL", ddPGSQL, "E'\\'' e'a''b' x", "2:E'\\''|2:e'a''b'|1:x"},
    {"EIsANameElsewhere", ddSQLite, "E'\\'' x", "1:E|2:'\\'' x"},
    {"NameEndingInEIsNoEString", ddPGSQL, "somE'\\' x'", "1:somE|2:'\\'|1:x|2:'"},
    {"DollarQuotes", ddPGSQL, "$$a'$$ $t$ $$ ; $t$ $t1$x$t1$", "2:$$a'$$|2:$t$ $$ ; $t$|2:$t1$x$t1$"},
    {"DollarQuoteElsewhere", ddSQLite, "$$a$$", "1:$$a$$"},
    {"NestedBlockCommentsForPostgreSQL", ddPGSQL, "/* a /* b */ c */ d", "5:/* a /* b */ c */|1:d"},
    {"BlockCommentsDoNotNestElsewhere", ddMYSQL, "/* a /* b */ c", "5:/* a /* b */|1:c"},
    {"DoubleMinusAlwaysCommentsForPostgreSQL", ddPGSQL, "1 --1\nx", "3:1|5:--1|1:x"},
    // MySQL: "--" is a comment only before a blank or control character (or at the end),
    // "/*!" and "/*M!" open text the server runs.
    {"DoubleMinusNeedsABlankForMySQL", ddMYSQL, "1 --1 -- c\nx --", "3:1|4:--1|5:-- c|1:x|5:--"},
    {"DoubleMinusBeforeTabForMySQL", ddMYSQL, "a --\tc", "1:a|5:--\tc"},
    {"ExecutableCommentsForMySQL", ddMYSQL, "/*! a */ /*!50001 b */ /*M!100201 c */ /*+ d */",
     "5:/*!|1:a|42:*|47:/|5:/*!50001|1:b|42:*|47:/|5:/*M!100201|1:c|42:*|47:/|5:/*+ d */"},
    {"UnicodeLetters", ddBdeStd, "größe·x ÿ", "1:größe|194:·|1:x|1:ÿ"},
    {"CombiningMarkContinuesName", ddBdeStd, "e\xCC\x81t\xC3\xA9", "1:e\xCC\x81t\xC3\xA9"},
    {"NonBreakingSpaceIsAToken", ddBdeStd, "a\xC2\xA0" "b", "1:a|194:\xC2\xA0|1:b"},
    {"EuroSignIsOneToken", ddBdeStd, "5€", "3:5|226:€"},
};

INSTANTIATE_TEST_SUITE_P(Tokens, SQLTokenRules, ::testing::ValuesIn(TokenCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- compact token form ----

// Checks that the compact form holds the same tokens as the token array with comments and
// blanks (kind, text, blanks), each at the place where the tokenizer read it from the stream.
void ExpectSameTokensInCompactForm(const QString& SQL, TDBDrv Drv, qint32 BufferSize)
{
    const TSQLTokens Old = TokenizeSQL(SQL, Drv, 0, false, true, true, 0, BufferSize);
    const TSQLTokenList New = TokenizeSQLCompact(SQL, Drv, BufferSize);
    ASSERT_EQ(New.size(), Old.size());
    QByteArray Bytes = SQLTextToBytes(SQL);
    EXPECT_EQ(New.Bytes(), Bytes);
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    TKMSQLParser Parser(&Stream, BufferSize);
    Parser.SetDBDrv(Drv);
    for (qsizetype I = 0; I < Old.size(); ++I) {
        SCOPED_TRACE(QStringLiteral("token %1").arg(I).toStdString());
        Parser.NextToken();
        EXPECT_EQ(int(New.Type(I)), int(Old[I].TokenType));
        EXPECT_EQ(New.Text(I), Old[I].TokenString);
        EXPECT_EQ(New.Blanks(I), Old[I].BlanksBeforeToken);
        EXPECT_EQ(New.Position(I), Parser.SourcePos());
        EXPECT_EQ(New.TokenBytes(I), Parser.TokenBytes());
        EXPECT_EQ(New.EndPosition(I), Parser.SourcePos() + Parser.TokenBytes().size());
        const TSQLToken T = New.Token(I);
        EXPECT_EQ(T.TokenString, Old[I].TokenString);
        EXPECT_EQ(T.BlanksBeforeToken, Old[I].BlanksBeforeToken);
        EXPECT_EQ(int(T.TokenType), int(Old[I].TokenType));
        EXPECT_TRUE(T.AddData.isEmpty());
    }
}

TEST_P(SQLTokenRules, SameTokensInCompactForm)
{
    ExpectSameTokensInCompactForm(Q(GetParam().SQL), GetParam().Drv, DefaultTokenizerBufferSize);
}

struct TCompactCase {
    const char* Name;
    TDBDrv Drv;
    QString SQL;
};

class SQLCompactTokens : public ::testing::TestWithParam<TCompactCase> {};

TEST_P(SQLCompactTokens, SameTokensForAnyBufferSize)
{
    for (const qint32 BufferSize : {1, 3, 7, DefaultTokenizerBufferSize})
        ExpectSameTokensInCompactForm(GetParam().SQL, GetParam().Drv, BufferSize);
}

const TCompactCase CompactCases[] = {
    {"Empty", ddPGSQL, QString()},
    {"BlanksOnly", ddPGSQL, Q(" \t\r\n  ")},
    {"TrailingBlanks", ddPGSQL, Q("select 1;  \n\n")},
    {"Quotes", ddPGSQL, Q("select 'it''s', \"a\"\"b\", E'x\\'y' from \"T 1\" where a<>'';")},
    {"MySQLQuotes", ddMYSQL, Q("select 'O\\'Brien', `a``b`, \"x\\\"y\" # note\nfrom t")},
    {"Comments", ddPGSQL, Q("-- head\r\na /* b\n c */ d--e\n/* open to the end")},
    {"InformixBraces", ddINFORMIX, Q("{ note } select {x")},
    {"DollarQuoting", ddPGSQL,
     Q("create function f() returns int as $$ select 'a;b' $$ language sql;\n"
       "do $body$ begin raise notice '$$'; end $body$;")},
    {"UnterminatedString", ddPGSQL, Q("insert into t values ('abc\n def")},
    {"UnterminatedQuotedName", ddBdeStd, Q("select \"abc")},
    {"UnterminatedBracket", ddMSSQL, Q("select [Order")},
    {"ParametersCastsMacros", ddPGSQL, Q("a::int = :p and b = :'x y' or <<M>> << 2 and c:=1")},
    {"Numbers", ddBdeStd, Q("1 -2 3.5e-3 .5 10. 7d--c\n")},
    {"Multibyte", ddPGSQL,
     Q("select 'Grüße 日本 \xF0\x9F\x98\x80' as \"名前\", ünïcode, e\xCC\x81t from t\xC2\xA0x € ·")},
    {"LeadingByteOrderMark", ddPGSQL, QString(QChar(0xFEFF)) + Q("select 1")},
    {"LoneSurrogate", ddPGSQL, Q("select '") + QChar(0xD800) + Q("' ") + QChar(0xDC00) + Q("x")},
    {"ControlAndNulBytes", ddPGSQL, Q("a") + QChar(0) + Q("b\x01c\x1F d")},
};

INSTANTIATE_TEST_SUITE_P(Tokens, SQLCompactTokens, ::testing::ValuesIn(CompactCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SQLTokenizer, KeepsTheBlanksBeforeEachToken)
{
    EXPECT_EQ(Describe(TokenizeSQL(Q("select a  from\tt"), ddBdeStd, 0, false, false, true), true),
              Q("1:select|[ ]1:a|[  ]1:from|[\t]1:t"));
    // A dropped comment leaves its blanks and its line feeds, or one blank.
    EXPECT_EQ(Describe(TokenizeSQL(Q("a -- note\nb"), ddBdeStd, 0, false, false, true), true),
              Q("1:a|[ \n]1:b"));
    EXPECT_EQ(Describe(TokenizeSQL(Q("a/*x*/b"), ddBdeStd, 0, false, false, true), true), Q("1:a|[ ]1:b"));
    EXPECT_EQ(Describe(TokenizeSQL(Q("a /*1\n2*/ /*3*/\n b"), ddBdeStd, 0, false, false, true), true),
              Q("1:a|[ \n \n ]1:b"));
    // Without KeepBlanks the blanks stay empty.
    EXPECT_EQ(Describe(TokenizeSQL(Q("a   b"), ddBdeStd), true), Q("1:a|1:b"));
    const TSQLTokens Blank = TokenizeSQL(Q("   "), ddBdeStd, 0, false, false, true);
    ASSERT_EQ(Blank.size(), 1);
    EXPECT_EQ(Blank[0].TokenType, 0);
    EXPECT_EQ(Blank[0].BlanksBeforeToken, Q("   "));
}

TEST(SQLTokenizer, FiltersLimitsAndUniqueTokens)
{
    const QString SQL = Q("select :a, :b, :A from t where x = :b");
    EXPECT_EQ(Describe(TokenizeSQL(SQL, ddBdeStd, SQLTok::Parameter)), Q("6::a|6::b|6::A|6::b"));
    EXPECT_EQ(Describe(TokenizeSQL(SQL, ddBdeStd, SQLTok::Parameter, true)), Q("6::a|6::b"));
    // The count is first tested after the second token.
    EXPECT_EQ(TokenizeSQL(SQL, ddBdeStd, 0, false, false, false, 1).size(), 2);
    EXPECT_EQ(TokenizeSQL(SQL, ddBdeStd, 0, false, false, false, 2).size(), 2);
    EXPECT_EQ(TokenizeSQL(SQL, ddBdeStd, 0, false, false, false, 5).size(), 5);
    // Comments pass the filter only for type 5, and only with IncludeComments.
    EXPECT_EQ(Describe(TokenizeSQL(Q("a /*x*/ b -- y"), ddBdeStd, SQLTok::Comment, false, true)),
              Q("5:/*x*/|5:-- y"));
    EXPECT_EQ(TokenizeSQL(Q("a /*x*/ b"), ddBdeStd, SQLTok::Comment).size(), 0);
}

TEST(SQLTokenizer, OracleLabelsAreNoMacros)
{
    const char* Block = "begin <<lbl>> null; end;";
    EXPECT_EQ(Describe(TokenizeSQL(Q(Block), ddORA, SQLTok::Macro)), QString());
    EXPECT_EQ(Describe(TokenizeSQL(Q(Block), ddPGSQL, SQLTok::Macro)), Q("7:<<lbl>>"));
    EXPECT_EQ(Describe(TokenizeSQL(Q("select * from t where <<Cond>>"), ddORA, SQLTok::Macro)), Q("7:<<Cond>>"));
    // The first word is the first token that is neither a comment nor a macro.
    // Comments and macros do not count as the first word.
    EXPECT_EQ(Describe(TokenizeSQL(Q("/* x */ <<m>> declare <<lbl>>"), ddORA, SQLTok::Macro)), Q("7:<<m>>"));
}

TEST(SQLTokenizer, ParameterTypeComments)
{
    const TSQLTokens T = TokenizeSQL(
        Q("where a = :a /* ParamType = ftInteger */ and b = :b -- paramtype=ftDate\n"
          "and c = :c /* ParamType = ftString */ /* ParamType = ftFloat */ and d = :d /* note */"),
        ddBdeStd, SQLTok::Parameter);
    ASSERT_EQ(T.size(), 4);
    EXPECT_EQ(T[0].AddData, Q("ftInteger"));
    EXPECT_EQ(T[1].AddData, Q("ftDate"));
    EXPECT_EQ(T[2].AddData, Q("ftFloat"));  // a later comment overrides the value
    EXPECT_EQ(T[3].AddData, QString());
    // Without the parameter filter the comment is an ordinary token.
    EXPECT_EQ(TokenizeSQL(Q(":a /* ParamType = ftInteger */"), ddBdeStd, 0, false, true)[0].AddData, QString());
}

// ---- exact rebuilding ----

// Every construct of every kind, non-ASCII text, CR LF line ends, a NUL byte and a very long
// line with a string that spans many buffer fills.
QString RichSample()
{
    QString S = Q("-- header ünïcödé\r\n"
                  "SELECT \"Mixed Case\", a.b::int, 'it''s\nmulti-line', `q``b`, [Order Details]\n"
                  "  FROM t /* block\n comment */ WHERE x = :p1 AND y = :'Full Name' AND z <= 5-3\n"
                  "  # hash comment\n  { brace comment }\n"
                  "  AND <<Macro>> <<not a>> macro 1.5e+3d 'O''Brien' \"a\"\"b\" $$ body; $$\n"
                  "\tÄ\xC2\xA0€ ;\n");
    S += QChar(0);
    S += Q(" after nul\n");
    S += Q("INSERT INTO t VALUES ('") + QString(40000, QLatin1Char('x')) + Q("', '");
    for (int I = 0; I < 2000; ++I)
        S += Q("é''");
    S += Q("');\n   \n");
    return S;
}

class SQLRebuild : public ::testing::TestWithParam<TDBDrv> {};

TEST_P(SQLRebuild, TokensRebuildTheTextForAnyBufferSize)
{
    const TDBDrv Drv = GetParam();
    const QString Text = RichSample();
    const QByteArray Bytes = SQLTextToBytes(Text);
    ASSERT_TRUE(Bytes.startsWith("\xEF\xBB\xBF"));
    const TParsed Reference = ParseAll(Bytes, Drv, DefaultTokenizerBufferSize);
    EXPECT_EQ(Difference(Reference.Rebuilt, Text), "");
    for (const qint32 Size : {1, 2, 3, 7, 16, 100, 4096}) {
        const TParsed P = ParseAll(Bytes, Drv, Size);
        EXPECT_EQ(Difference(P.Rebuilt, Text), "") << "buffer size " << Size;
        // A refill never cuts a token: the tokens are the same as with one large buffer.
        EXPECT_EQ(P.Tokens, Reference.Tokens) << "buffer size " << Size;
    }
    for (const qint32 Size : {1, 5, DefaultTokenizerBufferSize}) {
        const TSQLTokens T = TokenizeSQL(Text, Drv, 0, false, true, true, 0, Size);
        EXPECT_EQ(Difference(RebuildFromTokens(T) + TrailingBlanks(Text), Text), "") << "buffer size " << Size;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SQLRebuild,
                         ::testing::Values(ddBdeStd, ddPGSQL, ddMYSQL, ddORA, ddINFORMIX, ddFB, ddMSSQL),
                         [](const auto& Info) { return std::string(DBDrvToStr(Info.param).toLatin1().constData()); });

TEST(SQLTokenizer, LinesOfAnyLengthAndEightBitText)
{
    // One line of 200 KB with no line feed at all, in plain ASCII (no byte-order mark).
    QString Line = Q("select ");
    for (int I = 0; I < 20000; ++I)
        Line += Q("col") + QString::number(I) + Q(", ");
    Line += Q("'") + QString(50000, QLatin1Char('s')) + Q("' from t");
    const QByteArray Bytes = SQLTextToBytes(Line);
    ASSERT_FALSE(Bytes.startsWith("\xEF"));
    for (const qint32 Size : {3, 64, DefaultTokenizerBufferSize}) {
        const TParsed P = ParseAll(Bytes, ddBdeStd, Size);
        EXPECT_EQ(Difference(P.Rebuilt, Line), "");
        EXPECT_EQ(P.Tokens.size(), 1 + 20000 * 2 + 3 + 1);
    }
}

// ---- the parser itself ----

struct TStreamParser {
    explicit TStreamParser(const QByteArray& Bytes, qint32 BufferSize = DefaultTokenizerBufferSize)
        : Data(Bytes)
    {
        Stream.setBuffer(&Data);
        Stream.open(QIODevice::ReadOnly);
        Parser = std::make_unique<TKMSQLParser>(&Stream, BufferSize);
    }
    QByteArray Data;
    QBuffer Stream;
    std::unique_ptr<TKMSQLParser> Parser;
};

std::string ErrorOf(const std::function<void()>& F)
{
    try {
        F();
    } catch (const EKMParserError& E) {
        return E.Message().toStdString();
    }
    return "no error";
}

TEST(SQLParser, EncodingsAndInvalidCharacters)
{
    EXPECT_EQ(ErrorOf([] { TStreamParser P(QByteArray("\xFF\xFE" "a\0", 4)); }),
              "ANSI or UTF8 encoding expected on line 1");
    EXPECT_EQ(ErrorOf([] { TStreamParser P(QByteArray("\xFE\xFF\0a", 4)); }),
              "ANSI or UTF8 encoding expected on line 1");
    // In UTF-8 text a byte that starts no character stops the reading, with the line.
    for (const char* Bad : {"\x80", "\xC1\x81", "\xE2\x82", "\xF8\x88\x80\x80\x80", "\xC3(",
                            "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        TStreamParser P(QByteArray("\xEF\xBB\xBF" "a\n\nb ") + Bad);
        EXPECT_EQ(P.Parser->NextToken(), 1);
        EXPECT_EQ(P.Parser->NextToken(), 1);
        EXPECT_EQ(ErrorOf([&] { P.Parser->NextToken(); }), "Invalid UTF8 Character on line 3") << Bad;
    }
    // Without a byte-order mark such a byte is a character token of its own.
    TStreamParser P(QByteArray("a \xE9 b"));
    EXPECT_EQ(P.Parser->NextToken(), 1);
    EXPECT_EQ(P.Parser->NextToken(), 0xE9);
    EXPECT_EQ(P.Parser->NextToken(), 1);
}

TEST(SQLParser, PositionsLinesAndConversions)
{
    TStreamParser P(QByteArray("\xEF\xBB\xBF" "ab -- x\n  1.5e+3d 42 - :p\n.25"), 2);
    TKMSQLParser& Parser = *P.Parser;
    EXPECT_EQ(Parser.NextToken(), 1);
    EXPECT_EQ(Parser.SourcePos(), 3);
    EXPECT_TRUE(Parser.TokenSymbolIs(Q("AB")));
    EXPECT_FALSE(Parser.TokenSymbolIs(Q("a")));
    EXPECT_EQ(Parser.NextToken(), 5);
    EXPECT_EQ(Parser.SourceLine(), 1);
    EXPECT_EQ(Parser.NextToken(), 4);
    EXPECT_EQ(Parser.SourceLine(), 2);
    EXPECT_EQ(Parser.LinePos(), 2);
    EXPECT_EQ(Parser.SourcePos(), 13);
    EXPECT_EQ(Parser.FloatType(), u'd');
    EXPECT_DOUBLE_EQ(Parser.TokenFloat(), 1500.0);
    EXPECT_EQ(Parser.NextToken(), 3);
    EXPECT_EQ(Parser.TokenInt(), 42);
    EXPECT_EQ(Parser.FloatType(), 0);
    EXPECT_EQ(Parser.NextToken(), 3);
    EXPECT_EQ(ErrorOf([&] { Parser.TokenInt(); }), "'-' is not a valid integer value on line 2");
    EXPECT_EQ(Parser.NextToken(), 6);
    EXPECT_EQ(Parser.TokenWideString(), QString());
    EXPECT_EQ(Parser.NextToken(), 46);
    EXPECT_EQ(Parser.NextToken(), 3);
    EXPECT_EQ(Parser.NextToken(), 0);
    EXPECT_EQ(Parser.NextToken(), 0);  // the end stays the end
    EXPECT_EQ(Parser.TokenString(), QString());
}

TEST(SQLParser, CheckMessages)
{
    TStreamParser P(QByteArray("\n'str' x"));
    TKMSQLParser& Parser = *P.Parser;
    Parser.NextToken();
    EXPECT_EQ(Parser.TokenWideString(), Q("'str'"));
    EXPECT_NO_THROW(Parser.CheckToken(2));
    const std::pair<char16_t, const char*> Cases[] = {
        {1, "Identifier expected on line 2"},
        {3, "Number expected on line 2"},
        {4, "Number expected on line 2"},
        {u'(', "''('' expected on line 2"},
    };
    for (const auto& Case : Cases) {
        const auto T = Case.first;
        EXPECT_EQ(ErrorOf([&] { Parser.CheckToken(T); }), Case.second);
    }
    EXPECT_EQ(ErrorOf([&] { Parser.CheckTokenSymbol(Q("FROM")); }), "FROM expected on line 2");
    Parser.NextToken();
    EXPECT_EQ(ErrorOf([&] { Parser.CheckToken(2); }), "String expected on line 2");
    EXPECT_NO_THROW(Parser.CheckTokenSymbol(Q("X")));
    EXPECT_EQ(ErrorOf([&] { Parser.ErrorFmt(Q("%s is %d"), {Q("a"), Q("7")}); }), "a is 7 on line 2");
}

TEST(SQLParser, DottedIdentsAndBinaryData)
{
    TStreamParser P(QByteArray("schema.tbl.col next { 0A0b ff\n 10 } after a.5"), 1);
    TKMSQLParser& Parser = *P.Parser;
    Parser.NextToken();
    EXPECT_EQ(Parser.TokenComponentIdent(), Q("schema.tbl.col"));
    Parser.NextToken();
    EXPECT_EQ(Parser.TokenString(), Q("next"));
    EXPECT_EQ(Parser.NextToken(), u'{');
    QByteArray Out;
    QBuffer Sink(&Out);
    Sink.open(QIODevice::WriteOnly);
    Parser.HexToBinary(&Sink);
    EXPECT_EQ(Out, QByteArray("\x0A\x0B\xFF\x10"));
    EXPECT_EQ(Parser.TokenString(), Q("after"));
    Parser.NextToken();
    EXPECT_EQ(ErrorOf([&] { Parser.TokenComponentIdent(); }), "Identifier expected on line 2");

    TStreamParser Bad(QByteArray("{ 0G }"));
    Bad.Parser->NextToken();
    EXPECT_EQ(ErrorOf([&] { Bad.Parser->HexToBinary(&Sink); }), "Invalid binary value on line 1");
}

TEST(SQLParser, DestroyPutsTheStreamBackToTheCurrentToken)
{
    QByteArray Data("prefix select a, b from t");
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    Stream.seek(7);
    {
        TKMSQLParser Parser(&Stream, 4);
        Parser.NextToken();
        Parser.NextToken();
        Parser.NextToken();
        EXPECT_EQ(Parser.TokenString(), Q(","));
        EXPECT_EQ(Parser.SourcePos(), 8);
    }
    EXPECT_EQ(Stream.pos(), 15);
    EXPECT_EQ(Stream.readAll(), QByteArray(", b from t"));
}

// ---- helpers on token arrays ----

TEST(SQLTokenArrays, ContainIndexAndDelete)
{
    TSQLTokens T = TokenizeSQL(Q("select a a b from t order  BY x"), ddBdeStd);
    const struct {
        const char* Phrase;
        bool Expected;
    } Cases[] = {
        {"ORDER BY", true}, {"order\n by", true}, {"by order", false},
        {"a b", true},  // the "a" that breaks a match starts the next one
        {"from t order by x", true}, {"'a'", false}, {"x y", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(SQLTokensContain(Q(C.Phrase), T, ddBdeStd, false, false), C.Expected) << C.Phrase;
    EXPECT_FALSE(SQLTokensContain(Q("a"), TSQLTokens(), ddBdeStd, false, false));

    EXPECT_EQ(IndexOfSQLToken(Q("FROM"), T), 4);
    EXPECT_EQ(IndexOfSQLToken(Q("by"), T), 7);
    EXPECT_EQ(IndexOfSQLToken(Q("zz"), T), -1);
    DeleteSQLToken(T, 0);
    EXPECT_EQ(T.front().TokenString, Q("a"));
    DeleteSQLToken(T, -1);
    DeleteSQLToken(T, 100);
    EXPECT_EQ(T.size(), 8);
}

// Over the compact tokens the comments of the text and of the phrase are passed over, the same
// as over the tokens of TokenizeSQL without comments.
TEST(SQLTokenArrays, CompactTokensContainAPhrase)
{
    const struct {
        const char* Body;
        const char* Phrase;
        bool Expected;
    } Cases[] = {
        {"select a a b from t order  BY x", "ORDER BY", true},
        {"select a a b from t order  BY x", "order\n by", true},
        {"select a a b from t order  BY x", "by order", false},
        {"select a a b from t order  BY x", "a b", true},
        {"select a a b from t order  BY x", "'a'", false},
        {"x returns null /* c */ on -- d\n null input", "RETURNS NULL ON NULL INPUT", true},
        {"x returns null on null", "RETURNS NULL ON NULL INPUT", false},
        {"/* LANGUAGE plpgsql */ begin end", "LANGUAGE", false},
        {"-- STRICT\n$$ select 1 $$ strict", "/* a */ STRICT", true},
        {"select 'Grüße' from größe", "FROM GRÖßE", false},  // only ASCII letters fold
        {"select 'Grüße' from größe", "from größe", true},
        {"select 'Grüße' from größe", "'grüße'", true},
        {"a b", "", false},
        {"", "", true},  // both are the end of the text alone
        {"/* only */", "x", false},
        {"a b", "/* only */", false},
    };
    for (const auto& C : Cases) {
        const TSQLTokenList Compact = TokenizeSQLCompact(Q(C.Body), ddPGSQL);
        EXPECT_EQ(SQLTokensContain(Q(C.Phrase), Compact, ddPGSQL), C.Expected) << C.Body << " / " << C.Phrase;
        // The token array without comments answers the same.
        EXPECT_EQ(SQLTokensContain(Q(C.Phrase), TokenizeSQL(Q(C.Body), ddPGSQL), ddPGSQL, false, false), C.Expected)
            << C.Body << " / " << C.Phrase;
    }
}

// A long text is converted a piece at a time: a surrogate pair across the place where two
// pieces meet, and lone surrogates, come out as the whole text converted at once gives them.
TEST(SQLTokenizer, LongTextBytesEqualTheWholeTextInUtf8)
{
    const QString Emoji = Q("\xF0\x9F\x98\x80");
    for (const qsizetype Pad : {(1 << 20) - 1, (1 << 20) - 2, 1 << 20, 3 << 20})
        for (const QString& Tail : {Emoji + Q("x"), QString(QChar(0xD800)) + Q("x"), QString(QChar(0xDC00))}) {
            const QString S = QString(Pad, QLatin1Char('a')) + Tail + Q("ü") + Emoji;
            EXPECT_TRUE(SQLTextToBytes(S) == QByteArray("\xEF\xBB\xBF") + S.toUtf8()) << Pad;
        }
    EXPECT_EQ(SQLTextToBytes(QString(3 << 20, QLatin1Char('b'))), QByteArray(3 << 20, 'b'));
}

// ---- walking the tokens ----

// The texts the walks are checked over: every case of the token tables and a long mixed text.
QList<QPair<QString, TDBDrv>> WalkTexts()
{
    QList<QPair<QString, TDBDrv>> R;
    for (const TTokenCase& C : TokenCases)
        R.append({Q(C.SQL), C.Drv});
    for (const TCompactCase& C : CompactCases)
        R.append({C.SQL, C.Drv});
    for (const TDBDrv Drv : {ddPGSQL, ddMYSQL})
        R.append({RichSample(), Drv});
    R.append({Q("begin <<lbl>> :a := <<m>>; end; /* ParamType = ftDate */ :b <<m>> :A"), ddORA});
    return R;
}

// A walk hands on the tokens of TokenizeSQL with the same options, parameter types included;
// a filtered walk (which makes texts for the tokens it keeps only) keeps those tokens of the
// full token list that have its type, once each with UniqueOnly.
TEST(SQLTokenWalk, GivesTheTokensOfTheTokenArray)
{
    const char16_t Filters[] = {0, SQLTok::Symbol, SQLTok::String, SQLTok::Comment,
                                SQLTok::Parameter, SQLTok::Macro};
    for (const auto& [SQL, Drv] : WalkTexts()) {
        SCOPED_TRACE(SQL.left(60).toStdString());
        for (const char16_t Filter : Filters)
            for (const int Options : {0, 1, 2, 3, 4, 5, 6, 7}) {
                const bool Unique = Options & 1, Comments = Options & 2, Blanks = Options & 4;
                SCOPED_TRACE(QStringLiteral("filter %1 options %2").arg(int(Filter)).arg(Options).toStdString());
                const TSQLTokens Array = TokenizeSQL(SQL, Drv, Filter, Unique, Comments, Blanks);
                TSQLTokens Walked;
                WalkSQLTokens(SQL, Drv, [&Walked](TSQLToken& T) {
                    Walked.append(T);
                    return true;
                }, Filter, Unique, Comments, Blanks);
                ASSERT_EQ(Walked.size(), Array.size());
                for (qsizetype I = 0; I < Array.size(); ++I) {
                    EXPECT_EQ(Walked[I].TokenString, Array[I].TokenString);
                    EXPECT_EQ(Walked[I].BlanksBeforeToken, Array[I].BlanksBeforeToken);
                    EXPECT_EQ(int(Walked[I].TokenType), int(Array[I].TokenType));
                    EXPECT_EQ(Walked[I].AddData, Array[I].AddData);
                }
                if (Filter == 0 || Blanks || (Filter == SQLTok::Macro && Drv == ddORA))
                    continue;
                QStringList Expected;
                QSet<QString> Seen;
                for (const TSQLToken& T : TokenizeSQL(SQL, Drv, 0, false, Comments, false))
                    if (T.TokenType == Filter && (!Unique || !Seen.contains(T.TokenString.toUpper()))) {
                        Seen.insert(T.TokenString.toUpper());
                        Expected << T.TokenString;
                    }
                QStringList Got;
                for (const TSQLToken& T : Array)
                    Got << T.TokenString;
                EXPECT_EQ(Got, Expected);
            }
    }
}

TEST(SQLTokenWalk, StopsWhenTheVisitorSaysSo)
{
    const QString SQL = Q("select :a, :b from t where c = :c -- :d\n and e = ':e' and f = :f /* ParamType = ftDate */");
    QStringList Seen;
    WalkSQLTokens(SQL, ddBdeStd, [&Seen](TSQLToken& T) {
        Seen << T.TokenString;
        return Seen.size() < 3;
    });
    EXPECT_EQ(Seen, QStringList({Q("select"), Q(":a"), Q(",")}));
    // A parameter is handed on together with the type a comment behind it names.
    QStringList Params;
    WalkSQLTokens(SQL, ddBdeStd, [&Params](TSQLToken& T) {
        Params << T.TokenString + QLatin1Char('=') + T.AddData;
        return true;
    }, SQLTok::Parameter, true);
    EXPECT_EQ(Params, QStringList({Q(":a="), Q(":b="), Q(":c="), Q(":f=ftDate")}));
}

// The parameter and macro scans of a data set text: what a comment or a string holds is no
// parameter or macro, the first of the names that differ in case only is kept.
TEST(SQLTokenWalk, ParameterAndMacroScans)
{
    const struct {
        TDBDrv Drv;
        char16_t Type;
        const char* SQL;
        const char* Expected;
    } Cases[] = {
        {ddPGSQL, SQLTok::Parameter, "select :a, ':b', \"x:c\" from t -- :d\nwhere e = :e /* :f */", "6::a|6::e"},
        {ddPGSQL, SQLTok::Parameter, "select a::int, :Id, :ID, :id from t where x = :'Full Name'", "6::Id|6::'Full Name'"},
        {ddMYSQL, SQLTok::Parameter, "select 'it\\'s :x', `:y`, :z # :w\n", "6::z"},
        {ddBdeStd, SQLTok::Parameter, "select a from t where b = :b /* ParamType = ftDate */ and c = :c", "6::b|6::c"},
        {ddBdeStd, SQLTok::Macro, "select <<Cols>> from t where <<cond>> /* <<x>> */ and a = '<<y>>' or <<COND>>",
         "7:<<Cols>>|7:<<cond>>"},
        {ddBdeStd, SQLTok::Macro, "select a<<2, << x >> from t", ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Describe(TokenizeSQL(Q(C.SQL), C.Drv, C.Type, true, false, false)), Q(C.Expected)) << C.SQL;
}

// ---- reserved words ----

TEST(SQLKeywords, ReservedWordsPerDialect)
{
    const struct {
        const char* Word;
        TDBDrv Drv;
        bool Expected;
    } Cases[] = {
        {"select", ddBdeStd, true}, {"SELECT", ddORA, true}, {"From", ddMSSQL, true},
        {"emp", ddBdeStd, false}, {"customer", ddPGSQL, false}, {"", ddBdeStd, false},
        {"limit", ddPGSQL, true}, {"limit", ddORA, false}, {"limit", ddMYSQL, true},
        {"rownum", ddORA, true}, {"varchar2", ddORA, true}, {"rownum", ddPGSQL, false},
        {"top", ddMSSQL, true}, {"top", ddPGSQL, false}, {"holdlock", ddSYBASE, true},
        {"straight_join", ddMYSQL, true}, {"ilike", ddPGSQL, true}, {"ilike", ddBdeStd, false},
        {"gen_id", ddIB, true}, {"gen_id", ddFB, false}, {"lateral", ddFB, true},
        {"callproc", ddIngres, true}, {"callproc", ddMSSQL, false},
        {"größe", ddBdeStd, false}, {"name", ddBdeStd, false}, {"data", ddPGSQL, false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(IsSQLKeyword(Q(C.Word), C.Drv), C.Expected) << C.Word << " " << DBDrvToStr(C.Drv).toStdString();
}

} // namespace

// SQL keywords fold case without the user's locale: under Turkish the upper-case I lowers to a
// dotless i, which must not turn "BEGIN" into "begın". The tokenizer suites run again in a child
// process under tr_TR.UTF-8 and must pass there unchanged.
#include "KMSQLParser.h"
#include "kmTestSupport.h"

#include <QLocale>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

QString Q(const char* S) { return QString::fromUtf8(S); }

QString Describe(const TSQLTokens& Tokens)
{
    QStringList Parts;
    for (const TSQLToken& T : Tokens)
        if (T.TokenType != SQLTok::EndOfText)
            Parts << QStringLiteral("%1:%2").arg(int(T.TokenType)).arg(T.TokenString);
    return Parts.join(QLatin1Char('|'));
}

// Run in the child too: shows which locale Qt sees there, and that it folds the Turkish way.
TEST(SQLKeywordFolding, ShowsTheLocaleInEffect)
{
    std::printf("qt-locale=[%s] locale-lower-I=[%s]\n", QLocale().name().toUtf8().constData(),
                QLocale().toLower(QStringLiteral("I")).toUtf8().constData());
}

TEST(SQLKeywordFolding, KeywordsWithAnIFoldTheSameUnderEveryLocale)
{
    const struct {
        const char* SQL;
        TDBDrv Drv;
        const char* FirstWord;
        bool CheckKind;
        TSQLStatementKind Kind;
    } Cases[] = {
        {"BEGIN NULL; END;", ddORA, "begin", false, stkOther},
        {"INSERT INTO T (ID) VALUES (1)", ddPGSQL, "insert", true, stkInsert},
        {"WITH X AS (SELECT 1 AS I) SELECT I FROM X", ddPGSQL, "with", true, stkSelect},
        {"EXPLAIN SELECT 1", ddPGSQL, "explain", true, stkSelect},
        {"DESCRIBE ITEMS", ddMYSQL, "describe", true, stkSelect},
        {"CREATE INDEX IX ON T (ID)", ddPGSQL, "create", true, stkDDL},
        {"DISASSOCIATE STATISTICS FROM TABLES T", ddORA, "disassociate", true, stkDDL},
        {"  -- note\n(SELECT ID FROM T)", ddPGSQL, "select", false, stkOther},
        // A dotless i written in the text is no keyword letter: it stays as it is.
        {"begın null; end;", ddORA, "begın", false, stkOther},
        {"ınsert ınto T values (1)", ddPGSQL, "ınsert", true, stkUndetermined},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.SQL);
        EXPECT_EQ(GetFirstSQLWord(Q(C.SQL), C.Drv), Q(C.FirstWord));
        if (C.CheckKind) {
            EXPECT_EQ(int(GetSQLStatementKind(Q(C.SQL), C.Drv)), int(C.Kind));
        }
    }
}

TEST(SQLKeywordFolding, OracleLabelsInUpperCaseBlocksAreNoMacros)
{
    const struct {
        const char* SQL;
        TDBDrv Drv;
        const char* Macros;
    } Cases[] = {
        {"BEGIN <<lbl>> NULL; END;", ddORA, ""},
        {"DECLARE X INT; BEGIN <<lbl>> NULL; END;", ddORA, ""},
        {"CREATE PROCEDURE P IS BEGIN <<lbl>> NULL; END;", ddORA, ""},
        {"SELECT * FROM T WHERE ID = <<ID>>", ddORA, "7:<<ID>>"},
        {"BEGIN <<lbl>> NULL; END;", ddPGSQL, "7:<<lbl>>"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.SQL);
        EXPECT_EQ(Describe(TokenizeSQL(Q(C.SQL), C.Drv, SQLTok::Macro)), Q(C.Macros));
    }
}

TEST(SQLKeywordFolding, NamesDifferingInCaseAreOneName)
{
    // Unique parameters and token look-up compare names without regard to case; "id" and "ID"
    // are one name under Turkish too.
    const TSQLTokens Params =
        TokenizeSQL(Q("SELECT * FROM T WHERE ID = :id OR PID = :ID OR X = :Ix"), ddPGSQL,
                    SQLTok::Parameter, true);
    EXPECT_EQ(Params.size(), 2) << Describe(Params).toStdString();
    const TSQLTokens Tokens = TokenizeSQL(Q("select id, name from items where id > 1"), ddPGSQL);
    EXPECT_EQ(IndexOfSQLToken(Q("ID"), Tokens), 1);
    EXPECT_EQ(IndexOfSQLToken(Q("WHERE"), Tokens), 6);
    EXPECT_EQ(IndexOfSQLToken(Q("wıth"), Tokens), -1);
}

TEST(SQLKeywordFolding, TokenizerSuitesPassUnderTurkish)
{
    KM_REQUIRE_LOCALE("tr_TR.UTF-8");
    const kmtest::ProcessResult Run = kmtest::RunSelfUnderLocale(
        "tr_TR.UTF-8",
        QStringLiteral("SQLKeywordFolding.*:SQLTokenizer.*:SQLParser.*:SQLKeywords.*:"
                       "SQLStatementKind.*:SQLStatementAtPos.*:SQLTableNames.*:SQLOrderBy.*:"
                       "SQLWordsAndNames.*:SQLComments.*:SQLTokenArrays.*:*SQLTokenRules*:"
                       "*SQLRebuild*:TnsNames.*:PascalTokenizer.*:SplitPascalStatements.*:"
                       "SplitDfmObjects.*:MarkupScanner.*:MarkupRoutines.*:LineBreakEscapes.*"
                       "-SQLKeywordFolding.TokenizerSuitesPassUnderTurkish"));
    ASSERT_TRUE(Run.started);
    const std::string Out = Run.out.toStdString();
    // The child must really fold the Turkish way, or this test shows nothing.
    EXPECT_TRUE(Run.out.contains("qt-locale=[tr_TR] locale-lower-I=[\xC4\xB1]")) << Out;
    EXPECT_EQ(Run.exitCode, 0) << Out;
    EXPECT_TRUE(Run.out.contains("[  PASSED  ]")) << Out;
    EXPECT_FALSE(Run.out.contains("[  FAILED  ]")) << Out;
}

} // namespace

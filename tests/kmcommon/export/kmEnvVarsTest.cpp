// Expansion of "$(NAME)" and "%NAME%" references against the real process environment.
#include "kmEnvVars.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

class EnvVars : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("KMT_DIR", "/srv/data");
        qputenv("KMT_Mixed", "mixed-value");
        qputenv("KMT_NEST", "$(KMT_DIR)/nested");
        qputenv("KMT_\xC3\x89T\xC3\x89", "summer");  // KMT_ÉTÉ
        qunsetenv("KMT_MISSING");
    }
    void TearDown() override
    {
        for (const char* N : {"KMT_DIR", "KMT_Mixed", "KMT_NEST", "KMT_\xC3\x89T\xC3\x89"})
            qunsetenv(N);
    }
};

TEST_F(EnvVars, ExpandsBothNotations)
{
    struct Case {
        QString Text;
        QString Expected;
    };
    const Case Cases[] = {
        {QStringLiteral("$(KMT_DIR)\\out.csv"), QStringLiteral("/srv/data\\out.csv")},
        {QStringLiteral("%KMT_DIR%/out.csv"), QStringLiteral("/srv/data/out.csv")},
        // "%" names ignore case, "$(" names do not.
        {QStringLiteral("%kmt_dir%"), QStringLiteral("/srv/data")},
        {QStringLiteral("$(kmt_dir) $(KMT_DIR)"), QStringLiteral("$(kmt_dir) /srv/data")},
        {QStringLiteral("$(KMT_Mixed)"), QStringLiteral("mixed-value")},
        // Blanks inside the parentheses: not a reference; a blank after "$" counts, is not replaced.
        {QStringLiteral("$( KMT_DIR)"), QStringLiteral("$( KMT_DIR)")},
        {QStringLiteral("$ (KMT_DIR)"), QStringLiteral("$ (KMT_DIR)")},
        // Undefined variables stay as written.
        {QStringLiteral("$(KMT_MISSING) %KMT_MISSING%"), QStringLiteral("$(KMT_MISSING) %KMT_MISSING%")},
        {QStringLiteral("100% of %KMT_DIR%"), QStringLiteral("100% of /srv/data")},
        {QStringLiteral("no references"), QStringLiteral("no references")},
        // A name with letters outside ASCII is one identifier.
        {QStringLiteral("$(KMT_\u00C9T\u00C9)"), QStringLiteral("summer")},
        {QStringLiteral("\u20AC $(KMT_DIR) \u2014"), QStringLiteral("\u20AC /srv/data \u2014")},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ExpandEnvVars(C.Text), C.Expected) << C.Text.toStdString();
}

TEST_F(EnvVars, CountsReferences)
{
    QStringList Names;
    EXPECT_EQ(CountVarRefs(QStringLiteral("$(A) $(B) $(A) $( C) $ (D)"), false, &Names, nullptr), 4);
    EXPECT_EQ(Names, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_EQ(CountVarRefs(QStringLiteral("%A%B%"), true, nullptr, nullptr), 1);
    EXPECT_EQ(CountVarRefs(QString(), false, nullptr, nullptr), 0);
}

TEST_F(EnvVars, TokenizerKeepsBlanksAndSplitsSigns)
{
    TVarTokens Tokens;
    TokenizeVarText(Tokens, QStringLiteral("a  -5 2.5e3x"), true, 0, nullptr);
    ASSERT_EQ(Tokens.size(), 5);
    EXPECT_EQ(Tokens[0].TokenString, u"a");
    EXPECT_EQ(Tokens[1].TokenString, u"-");
    EXPECT_EQ(Tokens[1].BlanksBeforeToken, u"  ");
    EXPECT_EQ(Tokens[2].TokenType, 3);
    EXPECT_EQ(Tokens[3].TokenString, u"2.5e3");
    EXPECT_EQ(Tokens[3].TokenType, 4);
    TokenizeVarText(Tokens, QString(), true, 0, nullptr);
    ASSERT_EQ(Tokens.size(), 1);
    EXPECT_EQ(Tokens[0].TokenType, 0);
}

TEST_F(EnvVars, LineLongerThanTheBufferIsRefused)
{
    // The line fills the buffer exactly and ends with the text.
    const QString Long = QStringLiteral("$(KMT_DIR)") + QString(16384 - 10, u'x');
    try {
        ExpandEnvVars(Long);
        FAIL() << "no error";
    } catch (const EkmParserError& E) {
        EXPECT_TRUE(E.Message().startsWith(QLatin1String("Line too long on line"))) << E.Message().toStdString();
    }
    // The same text with a line feed inside the first buffer is expanded.
    const QString Broken = QStringLiteral("$(KMT_DIR)\n") + QString(16000, u'x');
    EXPECT_TRUE(ExpandEnvVars(Broken).startsWith(QLatin1String("/srv/data\n")));
}

} // namespace

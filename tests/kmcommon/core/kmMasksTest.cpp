// Wildcard matching: the documented cases, sets, and agreement with Python's fnmatchcase on
// generated names and masks made of "*", "?" and plain characters.
#include "kmMasks.h"
#include "kmTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <random>

namespace {

struct MaskCase {
    const char* text;
    const char* mask;
    bool matches;
};

const MaskCase MaskCases[] = {
    {"report.txt", "*.txt", true},
    {"report.txt.bak", "*.txt", false},
    {"abc", "a?c", true},
    {"ac", "a?c", false},
    {"bx", "[a-c]x", true},
    {"dx", "[^a-c]x", true},
    {"ax", "[^a-c]x", false},
    {"", "*", true},
    {"", "", true},
    {"a", "", false},
    {"", "?", false},
    {"Report.TXT", "*.txt", false},          // letter case counts
    {"abc", "a*b*c", true},
    {"ac", "a*c", true},
    {"abcbc", "*bc", true},
    {"abcbd", "*bc", false},
    {"x-", "x[a-]", true},                    // "-" before "]" is a character, not a range
    {"xa", "x[a-]", true},
    {"xb", "x[a-]", false},
    {"b", "[abc]", true},
    {"d", "[abc]", false},
    {"^", "[^^]", false},
    {"q", "[^]", true},                       // a negated empty set accepts any character
    {"]", "]", true},
    {"x", "[c-a]", false},                    // a reversed range holds nothing
    {"a*b", "a[*]b", true},
    {"axb", "a[*]b", false},
};

TEST(MatchesWildcard, DocumentedCases)
{
    for (const auto& c : MaskCases) {
        EXPECT_EQ(MatchesWildcard(QString::fromUtf8(c.text), QString::fromUtf8(c.mask)), c.matches)
            << "text '" << c.text << "' mask '" << c.mask << "'";
    }
}

TEST(MatchesWildcard, MalformedSetsMatchNothing)
{
    const char* masks[] = {"a[b", "[]", "[]a]", "[[a]", "*[", "a*[x", "[a-"};
    const char* texts[] = {"", "a", "ab", "b", "]", "[", "a]", "ax", "[a-"};
    for (const char* m : masks) {
        for (const char* t : texts)
            EXPECT_FALSE(MatchesWildcard(QString::fromUtf8(t), QString::fromUtf8(m)))
                << "text '" << t << "' mask '" << m << "'";
    }
}

TEST(MatchesWildcard, ManyStarsOnLongText)
{
    // A matcher that retries every position for each star needs astronomically many steps here.
    const QString text(4000, u'a');
    QString mask;
    for (int i = 0; i < 40; ++i)
        mask += QStringLiteral("*a");
    EXPECT_FALSE(MatchesWildcard(text, mask + QStringLiteral("*b")));
    EXPECT_TRUE(MatchesWildcard(text, mask + u'*'));
    EXPECT_TRUE(MatchesWildcard(text + u'b', mask + QStringLiteral("*b")));
    EXPECT_FALSE(MatchesWildcard(text + u'b', mask + QStringLiteral("*b?")));
}

// Names from a small alphabet (so masks often hit), with characters that are special nowhere
// or only inside sets; masks are derived from names by replacing characters with "?",
// runs with "*" and inserting stars, or drawn at random. "[" is kept out of the masks: both
// matchers give it a meaning of their own.
TEST(MatchesWildcard, AgreesWithPythonFnmatchcase)
{
    std::mt19937 rng(20240611u);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const QString nameChars = QStringLiteral("aab.Ab-_é]^![\\");
    const QString maskChars = QStringLiteral("ab.A-é]^!\\**??");

    QJsonArray pairs;
    QList<QPair<QString, QString>> cases;
    for (int i = 0; i < 600; ++i) {
        QString name;
        const int len = pick(9);
        for (int k = 0; k < len; ++k)
            name += nameChars.at(pick(nameChars.size()));
        QString mask;
        if (i % 3 == 2) {
            const int mlen = pick(8);
            for (int k = 0; k < mlen; ++k)
                mask += maskChars.at(pick(maskChars.size()));
        } else {
            for (int k = 0; k < name.size(); ++k) {
                const QChar c = name.at(k) == u'[' ? QChar(u'?') : name.at(k);
                switch (pick(6)) {
                case 0: mask += u'?'; break;
                case 1: mask += u'*'; k += pick(3); break;       // a star eats a run
                case 2: mask += u'*'; mask += c; break;
                case 3: mask += maskChars.at(pick(maskChars.size())); break;
                default: mask += c; break;
                }
            }
            if (pick(4) == 0)
                mask += u'*';
        }
        cases.append({name, mask});
        pairs.append(QJsonArray{name, mask});
    }

    const QString script = QStringLiteral(
        "import sys, json, fnmatch\n"
        "pairs = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
        "sys.stdout.write(''.join('1' if fnmatch.fnmatchcase(n, m) else '0' for n, m in pairs))\n");
    const kmtest::ProcessResult r =
        kmtest::RunPython(script, {}, QJsonDocument(pairs).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), cases.size());

    int matched = 0;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const bool expected = r.out.at(i) == '1';
        matched += expected ? 1 : 0;
        EXPECT_EQ(MatchesWildcard(cases[i].first, cases[i].second), expected)
            << "name '" << cases[i].first.toStdString() << "' mask '"
            << cases[i].second.toStdString() << "'";
    }
    // The generated cases must exercise both answers.
    EXPECT_GT(matched, 100);
    EXPECT_LT(matched, 500);
}

} // namespace

// String helpers: quoting per style (checked against SQLite's own reading of the quoted
// names and literals), quote tests, splitting, counting, replacing, option masking, searching,
// wrapping into lines and the small formatters.
#include "KMStrUtils.h"
#include "kmTestSupport.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>

#include <random>

namespace {

// Decodes the table literals as UTF-8, so entries such as "Grüße" or "Ä;b" reach the string
// helpers as real characters. It reads up to the first zero byte, so a text with an embedded zero
// has to be put together from QChars instead.
QString U(const char* s) { return QString::fromUtf8(s); }

// One input and style with the results expected from two functions that must agree: wherever
// isQuoted is true, quoted equals s, because quoting leaves such a text alone. The reverse does
// not hold, since under qsNone the text also stays as it is but does not count as quoted.
struct QuoteCase {
    const char* s;
    TQuoteStyle style;
    const char* quoted;   // QuoteIdentifier
    bool isQuoted;        // IsQuotedIdentifier
};

// Enclosing quotes alone do not make a text quoted; each closing character inside must also be
// doubled. [a]b] has a single ] inside, so the whole text is taken as a name: every ] is doubled
// and a new pair goes around it, giving [[a]]b]]]. An inner [ needs no doubling, so [a[b] already
// counts as quoted.
const QuoteCase QuoteCases[] = {
    {"", qsDoubleQuotes, "\"\"", false},
    {"name", qsDoubleQuotes, "\"name\"", false},
    {"\"name\"", qsDoubleQuotes, "\"name\"", true},
    {"a\"b", qsDoubleQuotes, "\"a\"\"b\"", false},
    {"\"a\"\"b\"", qsDoubleQuotes, "\"a\"\"b\"", true},
    {"\"ab\"c\"", qsDoubleQuotes, "\"\"\"ab\"\"c\"\"\"", false},
    {"\"", qsDoubleQuotes, "\"\"\"\"", false},         // a lone quote is a name to quote
    {"\"\"", qsDoubleQuotes, "\"\"\"\"\"\"", false},     // so are the two quotes alone
    {"\"\"\"\"", qsDoubleQuotes, "\"\"\"\"", true},
    {"[tbl]", qsBrackets, "[tbl]", true},
    {"[a[b]", qsBrackets, "[a[b]", true},
    {"a]b", qsBrackets, "[a]]b]", false},
    {"[a]]b]", qsBrackets, "[a]]b]", true},
    {"[a]b]", qsBrackets, "[[a]]b]]]", false},
    {"[", qsBrackets, "[[]", false},
    {"[]", qsBrackets, "[[]]]", false},
    {"`", qsBackQuotes, "````", false},
    {"it's", qsSingleQuotes, "'it''s'", false},
    {"x", qsBackQuotes, "`x`", false},
    {"a`b", qsBackQuotes, "`a``b`", false},
    {"\"x\"", qsBackQuotes, "`\"x\"`", false},
    {"a\"b", qsNone, "a\"b", false},
};

TEST(Quoting, IdentifiersPerStyle)
{
    // Each row goes through quoting, the quoted test, quoting a second time and unquoting, so a
    // new row in the table is checked for all four at once.
    for (const auto& c : QuoteCases) {
        const QString s = U(c.s);
        EXPECT_EQ(QuoteIdentifier(s, c.style), U(c.quoted)) << c.s << " style " << int(c.style);
        EXPECT_EQ(IsQuotedIdentifier(s, c.style), c.isQuoted) << c.s << " style " << int(c.style);
        // Quoting is idempotent (for names: an empty text is none) and unquoting gives the
        // name back.
        const QString q = QuoteIdentifier(s, c.style);
        // Empty text is left out because it quotes to two bare quotes, and the table treats those
        // as a name still to be quoted. A second pass would turn "" into """""".
        if (!s.isEmpty()) {
            EXPECT_EQ(QuoteIdentifier(q, c.style), q) << c.s;
        }
        // Only rows where quoting changed the text can be reversed to s. An input that was already
        // quoted, such as "name" with its quotes, would unquote to the inner name and not to the
        // input.
        if (c.style != qsNone && U(c.quoted) != s && !s.isEmpty()) {
            EXPECT_EQ(UnquoteIdentifier(q, c.style), s) << c.s;
        }
    }
    EXPECT_TRUE(IsDoubleQuotedIdentifier(U("\"x\"")));
    EXPECT_FALSE(IsDoubleQuotedIdentifier(U("[x]")));
    EXPECT_TRUE(IsBracketedIdentifier(U("[x]")));
    // The first ] is not doubled, so the bracketed name would end before y and the text is not one
    // identifier.
    EXPECT_FALSE(IsBracketedIdentifier(U("[x]y]")));
}

TEST(Quoting, StringsAndStripping)
{
    // Unlike QuoteIdentifier, an empty text stays empty here and gets no pair of quotes. A text
    // that is already one complete literal is returned as it is; otherwise each inner quote is
    // doubled and a pair is put around the result, so a lone ' becomes four quotes.
    const struct {
        const char* s;
        char q;
        const char* expected;
    } quoteWith[] = {
        {"", '\'', ""},
        {"O'Brien", '\'', "'O''Brien'"},
        {"'done'", '\'', "'done'"},
        {"'it''s'", '\'', "'it''s'"},
        {"'a' OR 'b'", '\'', "'''a'' OR ''b'''"},   // looks quoted, but is not one literal
        {"'", '\'', "''''"},
        {"a.b", '"', "\"a.b\""},
        {"\"a.b\"", '"', "\"a.b\""},
    };
    for (const auto& c : quoteWith)
        EXPECT_EQ(QuoteStrWith(U(c.s), QChar::fromLatin1(c.q)), U(c.expected)) << c.s;
    // QString compares a null and an empty string as equal, so this line accepts either as the
    // result.
    EXPECT_EQ(DoubleQuoteStr(QString()), QString());
    EXPECT_EQ(DoubleQuoteStr(U("Last Name")), U("\"Last Name\""));
    EXPECT_EQ(DoubleQuoteStr(U("\"Last Name\"")), U("\"Last Name\""));

    // Stripping takes off one outer pair and leaves the inside untouched, so doubled quotes stay
    // doubled: "a""b" gives a""b, where UnquoteIdentifier would give a"b.
    EXPECT_EQ(StripSingleQuotes(U("'a'b'")), U("a'b"));
    // One character cannot be both the opening and the closing quote, so a text of length one
    // comes back unchanged. The "(" case below checks the same when both enclosing characters are
    // equal.
    EXPECT_EQ(StripSingleQuotes(U("'")), U("'"));
    EXPECT_EQ(StripSingleQuotes(U("''")), QString());
    EXPECT_EQ(StripDoubleQuotes(U("\"a\"\"b\"")), U("a\"\"b"));
    EXPECT_EQ(StripDoubleQuotes(U("\"a")), U("\"a"));
    EXPECT_EQ(StripEnclosingChars(U("(x)"), u'(', u')'), U("x"));
    EXPECT_EQ(StripEnclosingChars(U("{}"), u'{', u'}'), QString());
    EXPECT_EQ(StripEnclosingChars(U("("), u'(', u'('), U("("));
    // Only the first & is removed; the later one stays in the text.
    EXPECT_EQ(StripAmpersand(U("&File&Open")), U("File&Open"));
    // The part runs from the first quote to the next one, or to the end of the text if no quote
    // closes it. Without any quote the whole text is returned.
    EXPECT_EQ(ExtractQuotedPart(U("say 'hi' now"), u'\''), U("hi"));
    EXPECT_EQ(ExtractQuotedPart(U("x 'open"), u'\''), U("open"));
    EXPECT_EQ(ExtractQuotedPart(U("none"), u'\''), U("none"));
    EXPECT_TRUE(IsQuotedWith(U("'a'"), u'\''));
    EXPECT_FALSE(IsQuotedWith(U("'"), u'\''));
    EXPECT_TRUE(IsInParentheses(U("(a)")));
    EXPECT_FALSE(IsInParentheses(U("(")));
    EXPECT_FALSE(IsInParentheses(U("(a")));
}

// SQLite reads double- and back-quoted identifiers and single-quoted literals with the quote
// character doubled inside, so it shows whether the quoted text is one name or one value.
TEST(Quoting, SQLiteReadsQuotedNamesAndValues)
{
    // The connection has its own name, so the default connection is not touched, and the database
    // lives only in memory.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kmquote"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    {
        // The query must be destroyed before the connection is closed and removed, since Qt
        // regards a connection as in use while queries on it exist. This block ends its lifetime
        // in time.
        QSqlQuery q(db);
        // Most of these names hold a quote, a blank or a semicolon that would end or split an
        // unquoted name. Running each one under both styles covers a name that contains its own
        // quote character as well as one that contains the other.
        const QString names[] = {U("plain"), U("with \"quote\""), U("back`tick"), U("x\" ; DROP TABLE t; --"),
                                 U("\""), U("Grüße €")};
        int i = 0;
        for (const QString& name : names) {
            for (TQuoteStyle style : {qsDoubleQuotes, qsBackQuotes}) {
                // Every pair of name and style gets a fresh table, t0 to t11 for six names and two
                // styles, so no CREATE collides with an earlier one.
                const QString table = QStringLiteral("t%1").arg(i++);
                const QString sql = QStringLiteral("CREATE TABLE %1 (%2 INTEGER)")
                                        .arg(table, QuoteIdentifier(name, style));
                ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
                ASSERT_TRUE(q.exec(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)));
                ASSERT_TRUE(q.next());
                EXPECT_EQ(q.value(0).toString(), name) << sql.toStdString();
                EXPECT_FALSE(q.next());
            }
        }
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE v (s TEXT)")));
        // The 'secret' row matches none of the values below. It turns up in a result only if a
        // quoted value ends early and the rest is read as part of the condition.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO v VALUES ('secret'), ('O''Brien')")));
        // Only O'Brien is stored, so the other values must find nothing. With its quotes left
        // undoubled, x' OR '1'='1 would make the condition true for both rows. 'x' OR 'a'='a'
        // would do the same if it were taken for a finished literal because it starts and ends
        // with a quote.
        const QString values[] = {U("O'Brien"), U("x' OR '1'='1"), U("'x' OR 'a'='a'"), U("'"), U("''")};
        for (const QString& v : values) {
            const QString sql = QStringLiteral("SELECT s FROM v WHERE s = %1").arg(QuoteStrWith(v, u'\''));
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            QStringList found;
            while (q.next())
                found << q.value(0).toString();
            EXPECT_EQ(found, v == U("O'Brien") ? QStringList{v} : QStringList()) << sql.toStdString();
        }
    }
    db.close();
    // The handle has to let go of the connection before removeDatabase, which otherwise warns that
    // the connection is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("kmquote"));
}

TEST(IdentifierChars, SeparatorSet)
{
    // Letters outside ASCII, digits, _ and $ are accepted as identifier characters, while blanks,
    // control characters including 0x7F and the other punctuation listed here are not. Empty text
    // holds no such character, so it gives false.
    const struct {
        const char* s;
        bool has;
    } cases[] = {
        {"", false}, {"abc_$1", false}, {"Grüße", false}, {"a b", true}, {"a-b", true},
        {"a\tb", true}, {"a\x7f", true}, {"a.b", true}, {"a`b", true}, {"a\"b", true},
        {"x~", true}, {"a@b", true}, {"a{b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasNonIdentifierChars(U(c.s)), c.has) << c.s;
}

TEST(SameTextIgnoringCase, AgreesWithQtAcrossAsciiAndOtherText)
{
    // Each pair is decided as QString::compare(Qt::CaseInsensitive) decides it, also where a
    // character outside ASCII folds to an ASCII letter (Kelvin sign, long s) or a surrogate
    // pair folds (Deseret).
    const struct {
        // "a@" and "A`" guard against folding by a plain offset: @ and ` are 32 apart just like a
        // letter and its capital, yet must differ. "GRÜSSE" differs from "Grüße" because folding
        // maps character to character and does not expand ß to two letters.
        QString A, B;
        bool Same;
    } Cases[] = {
        {QString(), QString(), true},
        {QStringLiteral("Repository 12"), QStringLiteral("rEPOSITORY 12"), true},
        {QStringLiteral("Repository 12"), QStringLiteral("Repository 22"), false},
        {QStringLiteral("Repository 12"), QStringLiteral("Repository 1"), false},
        {QStringLiteral("Db_[x]"), QStringLiteral("DB_[X]"), true},
        {QStringLiteral("a@"), QStringLiteral("A`"), false},
        {QStringLiteral("Grüße"), QStringLiteral("GRÜSSE"), false},
        {QStringLiteral("Grüße"), QStringLiteral("grÜße"), true},
        {QStringLiteral("Kelvin"), QString(QChar(0x212A)) + QStringLiteral("elvin"), true},
        {QStringLiteral("Kelvin"), QString(QChar(0x212A)) + QStringLiteral("elvix"), false},
        {QStringLiteral("Best"), QStringLiteral("Be") + QChar(0x017F) + QStringLiteral("t"), true},
        {QStringLiteral("x") + QString::fromUcs4(U"𐐀"), QStringLiteral("X") + QString::fromUcs4(U"𐐨"),
         true},
        {QString::fromUcs4(U"𐐀"), QString::fromUcs4(U"𐐁"), false},
    };
    for (const auto& C : Cases) {
        // The first check holds the table itself to Qt's answer. The next two pass the pair in
        // both orders, so folding applied to only one side would show.
        EXPECT_EQ(C.A.compare(C.B, Qt::CaseInsensitive) == 0, C.Same) << C.A.toStdString() << " / " << C.B.toStdString();
        EXPECT_EQ(SameTextIgnoringCase(C.A, C.B), C.Same) << C.A.toStdString() << " / " << C.B.toStdString();
        EXPECT_EQ(SameTextIgnoringCase(C.B, C.A), C.Same) << C.B.toStdString() << " / " << C.A.toStdString();
    }
}

TEST(SplitAndCount, Table)
{
    // Matches are taken from the left without overlap, so "aaa" split at "aa" gives "" and "a". A
    // delimiter at the end adds an empty last part, empty text still gives one empty part, and an
    // empty delimiter leaves the text whole.
    const struct {
        const char* s;
        const char* delim;
        QStringList parts;
    } splits[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"", ",", {""}},
        {"a,", ",", {"a", ""}},
        {"a--b--", "--", {"a", "b", ""}},
        {"aaa", "aa", {"", "a"}},
        {"abc", "", {"abc"}},
        {"abc", ";", {"abc"}},
    };
    for (const auto& c : splits)
        EXPECT_EQ(SplitStr(U(c.s), U(c.delim)), c.parts) << c.s << " / " << c.delim;

    // Counting also moves past each match, so "aaaa" holds "aa" twice and not three times. An
    // empty search text counts as 0.
    const struct {
        const char* s;
        const char* sub;
        int count;
    } counts[] = {
        {"aaaa", "aa", 2}, {"aaa", "aa", 1}, {"abcabc", "bc", 2}, {"abc", "", 0}, {"", "a", 0},
        {"Abc abc", "abc", 1},
    };
    // The three functions must give the same number. The rows are plain ASCII, so the byte count
    // of AnsiCountSubStr can be compared with the character counts.
    for (const auto& c : counts) {
        EXPECT_EQ(CountSubStr(U(c.s), U(c.sub)), c.count) << c.s << " / " << c.sub;
        EXPECT_EQ(CountOccurrences(U(c.s), U(c.sub)), c.count) << c.s << " / " << c.sub;
        EXPECT_EQ(AnsiCountSubStr(QByteArray(c.s), QByteArray(c.sub)), c.count) << c.s;
    }

    // The text must equal a whole item, ignoring case also outside ASCII, as ä and Ä show. An
    // empty text is not found in a list of non-empty items.
    const struct {
        const char* s;
        const char* list;
        bool in;
    } lists[] = {
        {"b", "a;B;c", true},
        {"b", "a; b", false},                 // blanks do not split
        {"x y", "\"x y\";z", true},           // a quoted item loses its quotes
        {"", "a;b", false},
        {"a", "", false},
        {"abc", "ABC", true},                 // no delimiter: the whole list
        {"a", "a b", false},
        {"ä", "Ä;b", true},
    };
    for (const auto& c : lists)
        EXPECT_EQ(TextInDelimitedList(U(c.s), U(c.list), u';'), c.in) << c.s << " in " << c.list;
}

TEST(Replace, CaseAndOverlap)
{
    // The search goes on after the inserted text and does not look at it again, so replacing "."
    // with ".." ends with a..b..c. In "aaa" the first two letters become b and the last one stays.
    const struct {
        const char* s;
        const char* from;
        const char* to;
        bool ignoreCase;
        const char* expected;
    } cases[] = {
        {"Hello hello", "HELLO", "bye", true, "bye bye"},
        {"Hello hello", "HELLO", "bye", false, "Hello hello"},
        {"Hello hello", "hello", "bye", false, "Hello bye"},
        {"aaa", "aa", "b", false, "ba"},
        {"Abc", "", "x", false, "Abc"},
        {"ÄbcäBC", "äbc", "x", true, "xx"},
        {"a.b.c", ".", "..", false, "a..b..c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceSubStr(U(c.s), U(c.from), U(c.to), c.ignoreCase), U(c.expected)) << c.s;
}

TEST(MaskParamValue, HidesThePasswordInEveryForm)
{
    // A masked parameter is written with the name as passed in and without blanks around the
    // equals sign, so "Password= secret" becomes "password=********". A parameter without a value
    // gets no mask, and the name must match whole, which leaves passwordfile alone. Quotes keep
    // blanks inside the value, a backslash keeps a quote from closing it, and a value whose quote
    // stays open runs to the end of the text.
    const struct {
        const char* s;
        const char* expected;
    } cases[] = {
        {"host=a password=secret port=5", "host=a password=******** port=5"},
        {"host=a Password= secret port=5", "host=a password=******** port=5"},
        {"host=a PASSWORD = secret", "host=a password=********"},
        {"password=secret", "password=********"},
        {"password= secret", "password=********"},
        {"Host=A  User=b password=x", "Host=A  User=b password=********"},
        {"passwordfile=x user=y", "passwordfile=x user=y"},
        {"password=", "password="},
        {"password= ", "password= "},
        {"password =", "password="},
        {"password =x a=b", "password=******** a=b"},
        {"password=  secret", "password=********"},
        {"password  =   secret  a=1", "password=********  a=1"},
        {"password='my secret' dbname=d", "password=******** dbname=d"},
        {"password = 'a b\\' c' x=1", "password=******** x=1"},
        {"password=\"open ended", "password=********"},
        {"dbname=d", "dbname=d"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskParamValue(U(c.s), u' ', false, U("password"), U("********")), U(c.expected))
            << c.s;
    }
    // The third argument asks for an exact match of case, so PASSWORD is not the parameter
    // password here.
    EXPECT_EQ(MaskParamValue(U("PASSWORD=x"), u' ', true, U("password"), U("*")), U("PASSWORD=x"));
    // The delimiter splits the input, but the parts are expected back with blanks between them.
    EXPECT_EQ(MaskParamValue(U("a=1;pwd=2;b=3"), u';', false, U("pwd"), U("*")), U("a=1 pwd=* b=3"));
}

TEST(SearchBuf, CaseWholeWordAndBufferEnd)
{
    // The zero is appended as a QChar because U would stop at a zero inside its literal, and
    // "hidden" would never reach the buffer.
    const QString buf = U("Hello world cart art") + QChar(u'\0') + U("hidden");
    // Without options the search ignores case and accepts part of a word. A hit that fails the
    // whole-word test does not end the search: "art" is first met inside "cart" and then found as
    // a word of its own.
    const struct {
        const char* find;
        TStringSearchOptions options;
        bool found;
    } cases[] = {
        {"WORLD", {}, true},
        {"WORLD", soMatchCase, false},
        {"world", soMatchCase, true},
        {"wor", soWholeWord, false},
        {"world", soWholeWord, true},
        {"art", soWholeWord, true},          // "cart" does not count, the later "art" does
        {"hidden", {}, false},               // after the terminating zero
        {"", {}, false},
        {"Hello", soWholeWord | soMatchCase, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchBufContains(buf, U(c.find), c.options), c.found) << c.find;
}

TEST(Formatting, SmallFormatters)
{
    EXPECT_EQ(IfEmptyStr(QString(), U("x")), U("x"));
    EXPECT_EQ(IfEmptyStr(U(" "), U("x")), U(" "));
    EXPECT_EQ(PadLeftStr(U("7"), u'0', 3), U("007"));
    EXPECT_EQ(PadLeftStr(U("1234"), u'0', 3), U("1234"));
    // The limit includes the three dots: at 9, six characters and the dots remain. A limit below
    // three still gives all the dots, so the result can be longer than the limit, but a text that
    // fits is returned unchanged.
    EXPECT_EQ(TruncateWithEllipsis(U("abcdefghij"), 10), U("abcdefghij"));
    EXPECT_EQ(TruncateWithEllipsis(U("abcdefghij"), 9), U("abcdef..."));
    EXPECT_EQ(TruncateWithEllipsis(U("abcdefghij"), 2), U("..."));
    EXPECT_EQ(TruncateWithEllipsis(U("ab"), 2), U("ab"));
    EXPECT_EQ(WordToHex(0), U("0000"));
    EXPECT_EQ(WordToHex(0xABC), U("0ABC"));
    EXPECT_EQ(WordToHex(0xFFFF), U("FFFF"));
    // Built from an array with an explicit length, because a conversion from a plain literal would
    // end at the first zero.
    const QChar withNulls[] = {u'a', u'\0', u'b', u'\0', u'\0', u'c'};
    EXPECT_EQ(RemoveNullChars(QString(withNulls, 6)), U("abc"));
    // Every third character is a zero, so 100 of the 300 go and 200 x remain.
    QString longText;
    for (int i = 0; i < 300; ++i)
        longText += (i % 3 == 0) ? QChar(u'\0') : QChar(u'x');
    EXPECT_EQ(RemoveNullChars(longText), QString(200, u'x'));
}

TEST(Formatting, CapitalizeWords)
{
    // The first letter of a word becomes upper case and the rest lower case. An apostrophe, a
    // hyphen or a blank starts a new word, while _, $ and an & between letters do not, so SA&VE
    // becomes Sa&ve.
    const struct {
        const char* s;
        const char* expected;
    } cases[] = {
        {"HELLO WORLD", "Hello World"},
        {"SA&VE FILE", "Sa&ve File"},       // accelerator inside a word
        {"save & exit", "Save & Exit"},
        {"&open", "&Open"},
        {"o'neil-smith", "O'Neil-Smith"},
        {"émile ZOLA", "Émile Zola"},
        {"a_b c$d", "A_b C$d"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CapitalizeWords(U(c.s)), U(c.expected)) << c.s;
}

// maxChars limits a line in both modes. With wordWrap the rest moves on to further lines; without
// it the text is cut, and keepRight chooses which end survives: at 4, "0123456789" gives 6789 with
// it and 0123 without.
struct WrapCase {
    const char* text;
    int maxChars;
    bool wordWrap, trimLeft, trimRight, keepRight;
    QStringList lines;
};

// Lines break at blanks, and the blanks at a break are dropped: "abcde fghij" has 11 characters,
// so it stays whole at 11 and splits at 10. A word longer than the width is cut, 13 letters at 5
// giving 5, 5 and 3. "\r\n" is one break but "\r\r" is two, and a break right after a full line
// adds no empty line. A width of 0 behaves like 1.
const WrapCase WrapCases[] = {
    {"abcde fghij klmnopq", 11, true, false, false, false, {"abcde fghij", "klmnopq"}},
    {"abcde fghij klmnopq", 10, true, false, false, false, {"abcde", "fghij", "klmnopq"}},
    {"abcdefghijklm", 5, true, false, false, false, {"abcde", "fghij", "klm"}},
    {"\nabc", 10, true, false, false, false, {"", "abc"}},
    {"", 10, true, false, false, false, {""}},
    {"", 10, false, false, false, false, {""}},
    {"short  \t ", 10, true, false, false, false, {"short"}},
    {"ab\r\ncd", 10, true, false, false, false, {"ab", "cd"}},
    {"a\n\nb", 10, true, false, false, false, {"a", "", "b"}},
    {"a\r\rb", 10, true, false, false, false, {"a", "", "b"}},
    {"abc\r\ndef", 3, true, false, false, false, {"abc", "def"}},     // line exactly full
    {"ab\r\ncd", 3, true, false, false, false, {"ab", "cd"}},
    {"aaa\nbbb\r\nccc", 20, true, false, false, false, {"aaa", "bbb", "ccc"}},
    {"one\n   two", 20, true, false, false, false, {"one", "two"}},
    {"word\tnext", 6, true, false, false, false, {"word", "next"}},
    {"abc def", 0, true, false, false, false, {"a", "b", "c", "d", "e", "f"}},
    {"abcdefg  hij", 5, true, false, false, false, {"abcde", "fg", "hij"}},
    {"  lead  trail  ", 20, false, true, false, false, {"lead  trail"}},
    {"  lead  trail  ", 20, false, false, true, false, {"  lead  trail"}},
    {"0123456789", 4, false, false, false, true, {"6789"}},
    {"0123456789", 4, false, false, false, false, {"0123"}},
    {"  a\nb", 20, false, true, false, false, {"  a\nb"}},   // unwrapped text keeps its breaks
};

TEST(WrapTextLines, Table)
{
    for (const auto& c : WrapCases) {
        // The list starts with an entry of its own to show that WrapTextLines appends and does not
        // clear. takeFirst then removes that entry, so only the new lines are compared with the
        // table.
        QStringList lines{QStringLiteral("kept")};
        WrapTextLines(U(c.text), c.maxChars, c.wordWrap, c.trimLeft, c.trimRight, c.keepRight, lines);
        EXPECT_EQ(lines.takeFirst(), QStringLiteral("kept"));
        EXPECT_EQ(lines, c.lines) << "'" << c.text << "' max " << c.maxChars;
    }
}

// Random texts of short words: lines stay within the width, never end with a blank, and
// together hold the words of the text in order.
TEST(WrapTextLines, KeepsWordsAndWidth)
{
    // The fixed seed repeats the same texts on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(99);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // The single blank is listed three times to make it the most frequent separator. pick(8) below
    // must match the number of entries.
    const char* seps[] = {" ", " ", " ", "  ", "\t", "\r\n", "\n", " \r\n "};
    for (int round = 0; round < 200; ++round) {
        // Widths run from 8 to 20 and words from 1 to 8 letters, so no word is ever too long for a
        // line. With longer words or a smaller width, words would be cut in two and the final
        // comparison would fail.
        const int maxChars = 8 + pick(13);
        QString text;
        // Zero words is possible and gives an empty text, for which both word lists at the end are
        // empty.
        const int words = pick(30);
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                text += U(seps[pick(8)]);
            text += QString(1 + pick(8), QChar(u'a' + pick(26)));
        }
        QStringList lines;
        WrapTextLines(text, maxChars, true, false, false, false, lines);
        QStringList got;
        for (const QString& line : lines) {
            EXPECT_LE(line.size(), maxChars) << text.toStdString();
            EXPECT_FALSE(line.endsWith(u' ') || line.endsWith(u'\t')) << text.toStdString();
            EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << text.toStdString();
            // Splitting at runs of white space and skipping empty parts makes empty lines and
            // leading blanks add nothing, so only lost, cut, joined or reordered words can make
            // the lists differ.
            got += line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        }
        EXPECT_EQ(got, text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            << text.toStdString();
    }
}

} // namespace

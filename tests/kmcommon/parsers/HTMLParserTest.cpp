// The markup scanner: token lists in normal and detail mode, blanks and comments, markup that
// never closes, exact rebuilding for every buffer size, and the element routines built on it.
#include "kmHTMLParser.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Texts in failure messages as text.
static void PrintTo(const QString& S, std::ostream* Os)
{
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// One expected token. Type holds either a small token kind or, for a single character token, its
// character code, such as 40 for "(".
struct Tok {
    char16_t Type;
    QString Text;
    QString Blanks;
};

// The two texts go into one arg call, which fills both places in a single pass. A token that
// itself contains "%3" is therefore shown unchanged.
std::string Show(const THTMLTokens& Tokens)
{
    QString S;
    for (const THTMLToken& T : Tokens)
        S += QStringLiteral("[%1 \"%2\" b\"%3\"] ").arg(int(T.TokenType)).arg(T.TokenString, T.BlanksBeforeToken);
    return S.toStdString();
}

// The size check must be an ASSERT, as the loop indexes Tokens by the expected length. It leaves
// only this function, so the caller goes on with its next case. The types are compared as int so
// that a failure prints numbers.
void ExpectTokens(const THTMLTokens& Tokens, const std::vector<Tok>& Expected, const QString& Text)
{
    ASSERT_EQ(Tokens.size(), qsizetype(Expected.size())) << Text.toStdString() << "\n" << Show(Tokens);
    for (size_t I = 0; I < Expected.size(); ++I) {
        const THTMLToken& T = Tokens[qsizetype(I)];
        EXPECT_EQ(int(T.TokenType), int(Expected[I].Type)) << Text.toStdString() << " #" << I << "\n" << Show(Tokens);
        EXPECT_EQ(T.TokenString, Expected[I].Text) << Text.toStdString() << " #" << I;
        EXPECT_EQ(T.BlanksBeforeToken, Expected[I].Blanks) << Text.toStdString() << " #" << I;
    }
}

// Details chooses between whole text runs and single symbols, numbers and signs. Comments keeps
// comment tokens in the list.
struct Case {
    QString Text;
    bool Details;
    bool Comments;
    std::vector<Tok> Expected;
};

} // namespace

TEST(MarkupScanner, TokenLists)
{
    // In UTF-8 this character is the bytes C2 A0. The scanner doesn't treat it as a blank: it
    // becomes a token whose type is its first byte, C2, just as "é" (C3 A9) gets type C3.
    const QString Nbsp(QChar(0x00A0));
    // In detail mode a sign belongs to the number after it, so "a-1" is "a" and "-1", and a lone
    // "-" is typed as a number too. An "e" after digits is taken into the number: "2em" splits
    // into "2e" and "m". A tag ends at the first ">", even inside a quoted attribute. An empty or
    // blank text gives one end token that holds the blanks, but a text with only a dropped comment
    // gives an empty list.
    const std::vector<Case> Cases = {
        {"<p>Hello <b>world</b></p>", false, false,
         {{7, "<p>", ""}, {8, "Hello ", ""}, {7, "<b>", ""}, {8, "world", ""}, {7, "</b>", ""}, {7, "</p>", ""}}},
        // The calculator's use: a function name is one token, parentheses are tokens of their own,
        // each token carries the blanks before it.
        {"f (1, x)", true, false, {{1, "f", ""}, {40, "(", " "}, {3, "1", ""}, {44, ",", ""}, {1, "x", " "}, {41, ")", ""}}},
        {"<td> kst_expr( a_1 +2)\n</td>", true, false,
         {{7, "<td>", ""}, {1, "kst_expr", " "}, {40, "(", ""}, {1, "a_1", " "}, {3, "+2", " "}, {41, ")", ""}, {7, "</td>", "\n"}}},
        {"a-1 2em 1.5e-3 - x", true, false,
         {{1, "a", ""}, {3, "-1", ""}, {4, "2e", " "}, {1, "m", ""}, {4, "1.5e-3", " "}, {3, "-", " "}, {1, "x", " "}}},
        {"\"say \"\"hi\"\"\" 'x' #$", true, false,
         {{2, "\"say \"\"hi\"\"\"", ""}, {39, "'", " "}, {1, "x", ""}, {39, "'", ""}, {35, "#", " "}, {36, "$", ""}}},
        {"<!-- a > b -->x<!-->y", false, true, {{6, "<!-- a > b -->", ""}, {8, "x", ""}, {6, "<!-->", ""}, {8, "y", ""}}},
        {"<!-- a > b -->x<!-->y", false, false, {{8, "x", ""}, {8, "y", ""}}},
        {"<a href=\"x>y\">t</a>", false, false, {{7, "<a href=\"x>", ""}, {8, "y\">t", ""}, {7, "</a>", ""}}},
        {"", false, false, {{0, "", ""}}},
        {" \r\n\t", true, false, {{0, "", " \r\n\t"}}},
        {"<!-- only -->", false, false, {}},
        // Markup that never closes is kept as text.
        {"<p>x</p>\n<div class=\"a\"\n  id=b", false, false,
         {{7, "<p>", ""}, {8, "x", ""}, {7, "</p>", ""}, {8, "<div class=\"a\"\n  id=b", "\n"}}},
        {"a <b c<d <!-- e", false, false, {{8, "a ", ""}, {8, "<b c", ""}, {8, "<d ", ""}, {8, "<!-- e", ""}}},
        {"x < y", true, false, {{1, "x", ""}, {60, "<", " "}, {1, "y", " "}}},
        {"<!-- open > <b>", false, true, {{8, "<!-- open > ", ""}, {7, "<b>", ""}}},
        // Text in the system code page: characters outside ASCII are single tokens of their own.
        {QString::fromUtf8("café" ) + Nbsp + "(1)", true, false,
         {{1, "caf", ""}, {0xC3, QString::fromUtf8("é"), ""}, {0xC2, Nbsp, ""}, {40, "(", ""}, {3, "1", ""}, {41, ")", ""}}},
    };
    for (const Case& C : Cases) {
        // The list starts with an old token, so a call that appended instead of replacing would
        // fail the size check.
        THTMLTokens Tokens{THTMLToken{"stale", 8, ""}};
        // No encoding is passed and the search for a declared charset is off, so the text is
        // scanned in the system code page.
        GetHTMLTokens(Tokens, C.Text, C.Details, true, C.Comments, false, std::nullopt);
        ExpectTokens(Tokens, C.Expected, C.Text);
    }

    // Without KeepBlanks no token has blanks.
    THTMLTokens Tokens;
    GetHTMLTokens(Tokens, "f (1, x)", true, false, false, false, std::nullopt);
    ExpectTokens(Tokens, {{1, "f", ""}, {40, "(", ""}, {3, "1", ""}, {44, ",", ""}, {1, "x", ""}, {41, ")", ""}}, "f (1, x)");

    // UTF-8 text: letters, marks and digits of other scripts join symbols.
    const QString Word = QString::fromUtf8("größe_2 Ж€");
    GetHTMLTokens(Tokens, Word, true, true, false, false, QStringConverter::Utf8);
    // The euro sign is a character of its own even in UTF-8 mode, because it is no letter, mark or
    // digit. Its type is the first of its bytes E2 82 AC.
    ExpectTokens(Tokens, {{1, QString::fromUtf8("größe_2"), ""}, {1, QString::fromUtf8("Ж"), " "}, {0xE2, QString::fromUtf8("€"), ""}}, Word);
    // ASCII and the system code page scan as 8-bit text.
    GetHTMLTokens(Tokens, Word, true, true, false, false, QStringConverter::Latin1);
    // The symbol stops before "ö", which is outside ASCII and can't join a symbol in an 8-bit
    // scan.
    EXPECT_EQ(Tokens.first().TokenString, "gr");
    // The declared charset decides when asked to look.
    const QString Declared = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">" + Word;
    // The meta tag is token 0, so the word starts at token 1. The same text is scanned again below
    // with the flag off, and there the declaration has no effect.
    GetHTMLTokens(Tokens, Declared, true, true, false, true, std::nullopt);
    EXPECT_EQ(Tokens[1].TokenString, QString::fromUtf8("größe_2"));
    GetHTMLTokens(Tokens, Declared, true, true, false, false, std::nullopt);
    EXPECT_EQ(Tokens[1].TokenString, "gr");
}

TEST(MarkupScanner, ErrorsEndTheListQuietly)
{
    THTMLTokens Tokens;
    // The string meets the end of its line before its closing quote. The error doesn't reach the
    // caller: the list keeps the token read before it, while "b" and the end token are missing.
    GetHTMLTokens(Tokens, "a \"open\nb", true, true, false, false, std::nullopt);
    ExpectTokens(Tokens, {{1, "a", ""}}, "unterminated string");
    GetHTMLTokens(Tokens, "\"open", true, true, false, false, std::nullopt);
    EXPECT_TRUE(Tokens.isEmpty());

    // The same kinds of error seen through the parser itself, which throws where the token list
    // just ends.
    struct Bad {
        QByteArray Bytes;
        bool Details;
        QString Message;
    };
    for (const Bad& B : {Bad{QByteArray("\xFF\xFE<\0a\0", 6), false, "ANSI or UTF8 encoding expected on line 1"},
                         Bad{"<p>\n\n \"x", true, "Invalid string constant on line 3"},
                         Bad{"\xEF\xBB\xBF<p>\n\xC3(", true, "Invalid UTF8 Character on line 2"}}) {
        QByteArray Data = B.Bytes;
        QBuffer Buffer(&Data);
        Buffer.open(QIODevice::ReadOnly);
        try {
            // Construction already reads the first token and may throw, so it stands inside the
            // try block as well.
            TkmHTMLParser Parser(&Buffer, B.Details);
            while (Parser.NextToken() != 0) {
            }
            ADD_FAILURE() << "no error";
        } catch (const EkmParserError& E) {
            EXPECT_EQ(E.Message(), B.Message);
        }
    }
}

TEST(MarkupScanner, ParserOperations)
{
    QByteArray Data("<data>{ 0a0B\r\n ff }</data> x.y.z");
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::ReadOnly);
    {
        // A buffer of 2 bytes makes tokens, hex pairs and the line break run across fills. The
        // inner block ends the parser before the buffer's position is checked.
        TkmHTMLParser Parser(&Buffer, true, 2);
        // The first token is available without a call to NextToken.
        EXPECT_EQ(Parser.Token(), TkmHTMLParser::tkTag);
        EXPECT_EQ(Parser.NextToken(), u'{');
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        // The call starts with "{" as the current token, reads digit pairs of either case across
        // blanks and the line break, and stops at "}". It then moves on, so the closing tag is
        // already the current token afterwards.
        Parser.HexToBinary(&Out);
        EXPECT_EQ(Out.data(), QByteArray("\x0A\x0B\xFF"));
        EXPECT_EQ(Parser.TokenString(), "</data>");
        // CR LF counts as one line break.
        EXPECT_EQ(Parser.SourceLine(), 2);
        EXPECT_EQ(Parser.NextToken(), TkmHTMLParser::tkSymbol);
        // Joins the dotted parts onto the current symbol "x", which by itself ends before the
        // first dot.
        EXPECT_EQ(Parser.TokenComponentIdent(), "x.y.z");
        EXPECT_EQ(Parser.SourcePos(), 27);
        EXPECT_EQ(Parser.LinePos(), 13);
        EXPECT_EQ(Parser.NextToken(), TkmHTMLParser::tkEnd);
        // Reading past the end is allowed and gives the end token again.
        EXPECT_EQ(Parser.NextToken(), TkmHTMLParser::tkEnd);
    }
    EXPECT_EQ(Buffer.pos(), Data.size());
}

namespace {

// Mixes what can break at a fill boundary: characters of two, three and four bytes, both kinds of
// line break, a comment holding tags and dashes, a script with "<" and "&&", and doubled quotes.
// The blanks after the last tag belong to no markup or text token, so they show whether the end
// token keeps them.
QString MarkupSample()
{
    return QString::fromUtf8(
        "<!DOCTYPE html>\r\n<html lang=\"de\">\r\n<head><meta charset=\"utf-8\">\r\n"
        "  <title>Größe &amp; Maß</title>\r\n"
        "  <!-- a comment\r\n       over lines with <tags> and -- dashes -->\r\n"
        "  <script type=\"text/javascript\">\n    if (a < b && c > d) { x = \"1\"; }\n  </script>\n"
        "</head>\n<body class=\"main page\" data-x='1'>\n"
        "  <p id=\"intro\">kst_expr(price * 1.19, \"€ \"\"net\"\"\") and\u00A0more 😀</p>\n"
        "  <table><tr><td>A</td><td>-2.5e3</td></tr></table>\n"
        "  <br/><img src=\"a.png\" alt=\"x\" />\t\n"
        "</body>\n</html>\n  \t");
}

// Blanks and texts of every token the scanner reads, then the blanks before the end.
QString Rebuild(const QByteArray& Bytes, bool Details, int BufferSize, int* Count)
{
    // QBuffer needs a byte array it can change, and that array must live as long as the buffer
    // does.
    QByteArray Data = Bytes;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::ReadOnly);
    TkmHTMLParser Parser(&Buffer, Details, BufferSize);
    QString S;
    *Count = 0;
    // Starts from Token(), since the constructor has read the first one; starting with NextToken()
    // would lose it.
    for (char16_t T = Parser.Token();; T = Parser.NextToken()) {
        S += Parser.TokenBlanks();
        S += Parser.TokenString();
        // The end is tested after the texts are added, so the blanks before the end are kept, but
        // the end token itself is not counted.
        if (T == 0)
            break;
        ++*Count;
    }
    return S;
}

} // namespace

TEST(MarkupScanner, RebuildIsExactForEveryBufferSize)
{
    const QString Text = MarkupSample();
    // A text token far longer than one fill, with no "<" in it.
    const QString Long = "<p>" + QString(40000, u'x') + "</p>" + QString(20000, u'\n') + "<!--" + QString(20000, u'-') + "-->";
    struct Sample {
        const char* Name;
        QByteArray Bytes;
        QString Expected;
    };
    // The byte order mark is used up by the scanner and is missing from the expected text. Bytes
    // that are not valid UTF-8 must come back as the Latin-1 characters of the same value, so E9
    // gives "é", rather than being lost or replaced.
    const std::vector<Sample> Samples = {
        {"utf8 with mark", QByteArray("\xEF\xBB\xBF") + Text.toUtf8(), Text},
        {"system code page", Text.toUtf8(), Text},
        {"latin-1 bytes", QByteArray("<p a='\xE9'>caf\xE9 \xFF</p>"), QString::fromLatin1("<p a='\xE9'>caf\xE9 \xFF</p>")},
        {"long", Long.toUtf8(), Long},
    };
    for (const Sample& S : Samples) {
        for (bool Details : {false, true}) {
            int Reference = 0;
            // The token count at the normal size is the measure for the other sizes. Comparing the
            // joined text is not enough: a token cut in two at a fill boundary still joins to the
            // same text.
            Rebuild(S.Bytes, Details, kmParserBufferSize, &Reference);
            for (int Size : {1, 2, 3, 7, 16, 64, kmParserBufferSize}) {
                // Only the long sample, of about 80000 bytes, is above this limit. It runs from
                // size 7 upwards.
                if (S.Bytes.size() > 20000 && Size < 7)
                    continue;
                int Count = 0;
                EXPECT_EQ(Rebuild(S.Bytes, Details, Size, &Count), S.Expected) << S.Name << " " << Details << " " << Size;
                EXPECT_EQ(Count, Reference) << S.Name << " " << Details << " " << Size;
            }
        }
    }

    // The token arrays are the same for every fill size, and join to the text.
    for (bool Details : {false, true}) {
        THTMLTokens Reference;
        GetHTMLTokens(Reference, Text, Details, true, true, false, QStringConverter::Utf8);
        // -1 joins up to the last token. This list has no end token, so the blanks at the end of
        // the sample are missing from it and are added here.
        EXPECT_EQ(HTMLTokensToString(Reference, 0, -1) + "\n  \t", Text);
        for (int Size : {1, 3, 7}) {
            THTMLTokens Tokens;
            GetHTMLTokens(Tokens, Text, Details, true, true, false, QStringConverter::Utf8, Size);
            // Stops here on a difference, because the loop uses the same index for both lists.
            ASSERT_EQ(Tokens.size(), Reference.size()) << Size;
            for (qsizetype I = 0; I < Tokens.size(); ++I) {
                EXPECT_EQ(Tokens[I].TokenString, Reference[I].TokenString) << Size << " #" << I;
                EXPECT_EQ(Tokens[I].BlanksBeforeToken, Reference[I].BlanksBeforeToken) << Size << " #" << I;
                EXPECT_EQ(Tokens[I].TokenType, Reference[I].TokenType) << Size << " #" << I;
            }
        }
    }
}

TEST(MarkupRoutines, TagCommentAndJoinedText)
{
    struct Pair {
        const char* In;
        const char* Out;
    };
    // A closing tag keeps its leading slash, which tells it from an opening one, while the slash
    // of an element that closes itself is dropped. In "<br />" the blank before the slash stays,
    // so a caller comparing names has to trim. A lone "<" gives an empty text.
    for (const Pair& P : {Pair{"</div>", "/div"}, Pair{"<br/>", "br"}, Pair{" <Item a=1> ", "Item a=1"}, Pair{"<br />", "br "},
                          Pair{"<", ""}, Pair{"", ""}})
        EXPECT_EQ(GetTagText(P.In), P.Out) << P.In;
    // "<!-->" has 5 characters, fewer than the 7 of an opening and a closing mark together, so
    // cutting off both by length would go below zero.
    for (const Pair& P : {Pair{"<!--  note -->", "note"}, Pair{"<!-->", ""}, Pair{"<!---->", ""}})
        EXPECT_EQ(GetCommentText(P.In), P.Out) << P.In;

    THTMLTokens Tokens;
    GetHTMLTokens(Tokens, "<a> b <c>d", false, true, false, false, std::nullopt);
    ASSERT_EQ(Tokens.size(), 4);
    EXPECT_EQ(HTMLTokensToString(Tokens, 0, -1), "<a> b <c>d");
    // Both indexes are included, and the blanks before the first chosen token belong to the
    // result. A last index beyond the list, such as 99, stops at the end, and a start beyond it
    // gives an empty text.
    EXPECT_EQ(HTMLTokensToString(Tokens, 1, 2), " b <c>");
    EXPECT_EQ(HTMLTokensToString(Tokens, 2, 99), "<c>d");
    EXPECT_EQ(HTMLTokensToString(Tokens, 4, -1), "");
}

TEST(MarkupRoutines, ElementContent)
{
    const QString Page =
        "<html><body>\n"
        "<div class='version_descr'>single quotes</div>\n"
        "<p>first</p>\n"
        "<p class=\"Version_Descr\" id=\"v\">Version <b>5</b>\n  is here</p>\n"
        "<div><div>inner</div>outer</div>\n"
        "<br/><br>after</br>\n"
        "<ListTitle>Title: <i>x</i></ListTitle><p\nclass=\"wrapped\">w</p>\n"
        "</body></html>";
    struct Ask {
        const char* Tag;
        const char* Class;
        const char* Id;
        QString Expected;
    };
    // The first element that fits wins. Tag, class and id ignore case, and blanks around the tag
    // name are dropped. The whole name must match, so "li" doesn't find "ListTitle", and a line
    // break ends a name as a blank does, which is how the "wrapped" paragraph is found. The
    // content keeps its inner tags and line breaks.
    const std::vector<Ask> Asks = {
        {"p", "", "", "first"},
        {"p", "version_descr", "", "Version <b>5</b>\n  is here"},
        {"P ", "", "V", "Version <b>5</b>\n  is here"},
        {"div", "version_descr", "", ""},   // class written with single quotes is not found
        {"div", "", "", "single quotes"},
        {"li", "", "", ""},
        {"br", "", "", ""},                 // the first br closes itself
        {"listtitle", "", "", "Title: <i>x</i>"},
        {"p", "wrapped", "", "w"},
    };
    for (const Ask& A : Asks)
        EXPECT_EQ(GetElementContent(Page, A.Tag, A.Class, A.Id, false, std::nullopt), A.Expected) << A.Tag << " " << A.Class;
    // Nested elements of the same name are not counted.
    EXPECT_EQ(GetElementContent("<x><div><div>inner</div>outer</div></x>", "div", "", "", false, std::nullopt), "<div>inner");
    // Without a closing tag the content runs to the end.
    EXPECT_EQ(GetElementContent("<a><b>1</b> 2", "a", "", "", false, std::nullopt), "<b>1</b> 2");
    // An element that is opened at the very end of the text has empty content and raises no error.
    EXPECT_EQ(GetElementContent("<a>", "a", "", "", false, std::nullopt), "");
}

TEST(MarkupRoutines, ElementItems)
{
    struct Ask {
        QString Text;
        const char* Tag;
        const char* Id;
        bool Result;
        QStringList Lines;
    };
    // In a list, each piece of text becomes a line of its own, so the bold word splits one item
    // into three lines. In a table, each row is one line: ": " follows the first td cell and " / "
    // separates the later ones, while th cells and the caption are joined without a separator. An
    // empty row leaves an empty line, and br becomes CR LF.
    const std::vector<Ask> Asks = {
        {"<ul>\n<li>One</li>\n<li>Two  <b>bold</b>  three</li></ul>", "ul", "", true,
         {"- One", "- Two ", "- bold", "- three"}},
        {"<table id=\"pricelist\"><caption>Prices</caption>\n"
         "<tr><td>Basic</td><td>10 EUR</td><td>per year</td></tr>\n"
         "<tr><th>X</th><th>Y</th></tr>\n"
         "<tr></tr>\n"
         "<tr><td>Line<br/>break</td><td>\n5</td></tr></table>",
         "table", "pricelist", true,
         {"PricesBasic: 10 EUR / per year", "XY", "", "Line\r\nbreak: 5"}},
        {"<p>only one</p>", "p", "", false, {}},
        {"<div>no such</div>", "table", "", false, {}},
    };
    for (const Ask& A : Asks) {
        // The old entry must be gone even when the result is false, so a caller can't mistake
        // earlier lines for found ones.
        QStringList List{"stale"};
        EXPECT_EQ(GetElementItems(A.Text, A.Tag, List, "", A.Id, false, std::nullopt), A.Result) << A.Tag;
        EXPECT_EQ(List, A.Lines) << A.Tag;
    }
}

TEST(MarkupRoutines, ElementPathsAndRows)
{
    const QString Xml =
        "<?xml version=\"1.0\"?>\n"
        "<FieldMappings>\n"
        "  <Options>x</Options>\n"
        "  <FieldMapping><Source>A</Source><Target>B</Target></FieldMapping>\n"
        "  <FieldMapping/>\n"
        "  <FieldMapping></FieldMapping>\n"
        "  <FieldMapping><Source>C<FieldMapping>nested</FieldMapping></Source></FieldMapping>\n"
        "  <FieldMapping kind=\"x\"><Source>D</Source></FieldMapping>\n"
        "</FieldMappings>";
    THTMLTokens Tokens;
    GetHTMLTokens(Tokens, Xml, false, false, false, false, std::nullopt);

    // Reduces tokens to their texts, so types and blanks are not compared here.
    auto Texts = [](const THTMLTokens& T) {
        QStringList L;
        for (const THTMLToken& Token : T)
            L << Token.TokenString;
        return L;
    };
    // A path may start at any depth: "Source" is found without its parents, and only the first
    // match is returned. Case is ignored, and a doubled slash counts as one.
    EXPECT_EQ(Texts(GetElementTokens(Tokens, "/Source")), QStringList{"A"});
    EXPECT_EQ(Texts(GetElementTokens(Tokens, "//fieldmappings//options")), QStringList{"x"});
    EXPECT_EQ(GetElementTokens(Tokens, "/Nothing").size(), 0);
    EXPECT_EQ(GetElementTokens(THTMLTokens(), "/a").size(), 0);

    // The path's names need only appear in order; nested elements of the last name are kept.
    THTMLTokens Nested;
    GetHTMLTokens(Nested, "<x><a><y/><b>1<b>2</b>3</b>4</a>", false, false, false, false, std::nullopt);
    // Nested "b" elements are counted here, so the content runs to the matching closing tag.
    // GetElementContent, by contrast, stops at the first closing tag of that name.
    EXPECT_EQ(Texts(GetElementTokens(Nested, "/a/b")), (QStringList{"1", "<b>", "2", "</b>", "3"}));

    // Rows: every element equal in its whole inner text to the first one starts a row; an
    // empty one starts nothing; a closing tag ends nothing but is left out.
    THTMLTokens Items;
    GetHTMLTokens(Items,
                  "<Root><Item><a>1</a></Item><Item></Item><Item kind=\"x\"><a>2</a></Item>"
                  "<Item><a>3</a></Item></Root><Item>out</Item>",
                  false, false, false, false, std::nullopt);
    const THTMLTokensMatrix Rows = GetHTMLTokensMatrix(Items, "/Root");
    ASSERT_EQ(Rows.size(), 2);
    // The first tag is "Item", so 'Item kind="x"' is not equal to it and lands inside row 0 as an
    // ordinary token, without its closing tag. The next plain "Item" opens row 1. The element
    // after the end of Root is not reached.
    EXPECT_EQ(Texts(Rows[0]), (QStringList{"<a>", "1", "</a>", "<Item kind=\"x\">", "<a>", "2", "</a>"}));
    EXPECT_EQ(Texts(Rows[1]), (QStringList{"<a>", "3", "</a>"}));
    EXPECT_TRUE(GetHTMLTokensMatrix(Items, "/None").isEmpty());
}

TEST(MarkupRoutines, StreamsAndFiles)
{
    const QString Text = QString::fromUtf8("<p>Größe</p>");
    struct Form {
        const char* Name;
        QByteArray Bytes;
        QStringConverter::Encoding Encoding;
    };
    // The flag is needed because the encoder writes no byte order mark by default, and the mark is
    // what tells the reader which encoding it has.
    QStringEncoder Le(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder Be(QStringConverter::Utf16BE, QStringEncoder::Flag::WriteBom);
    // Text without a mark is reported as System. Its "ö" and "ß" are still read correctly where
    // the system code page is UTF-8, as Qt assumes on Unix.
    const std::vector<Form> Forms = {
        {"utf-8", QByteArray("\xEF\xBB\xBF") + Text.toUtf8(), QStringConverter::Utf8},
        {"utf-16le", Le.encode(Text), QStringConverter::Utf16LE},
        {"utf-16be", Be.encode(Text), QStringConverter::Utf16BE},
        {"none", Text.toUtf8(), QStringConverter::System},
    };
    kmtest::ScratchDir Dir;
    for (const Form& F : Forms) {
        QByteArray Data = F.Bytes;
        QBuffer Buffer(&Data);
        Buffer.open(QIODevice::ReadOnly);
        Buffer.seek(5);   // the whole stream is read from its start
        THTMLTokens Tokens;
        TkmTextEncoding Encoding;
        GetHTMLTokensFromStream(Tokens, &Buffer, false, true, true, Encoding);
        // Must stop the test when empty, since the next line reads the value.
        ASSERT_TRUE(Encoding.has_value()) << F.Name;
        EXPECT_EQ(*Encoding, F.Encoding) << F.Name;
        EXPECT_EQ(HTMLTokensToString(Tokens, 0, -1), Text) << F.Name;

        QFile File(Dir.file(F.Name));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(F.Bytes);
        // Closing writes out what QFile still holds in its buffer; otherwise the reader below
        // could find an empty file.
        File.close();
        // Without this, a file read that did nothing would pass on the tokens left from the
        // stream.
        Tokens.clear();
        GetHTMLTokensFromFile(Tokens, File.fileName(), false, true, true, Encoding);
        EXPECT_EQ(HTMLTokensToString(Tokens, 0, -1), Text) << F.Name;
    }
    THTMLTokens Tokens;
    TkmTextEncoding Encoding;
    // A file that can't be opened raises an error, so it can't be taken for an empty document.
    EXPECT_THROW(GetHTMLTokensFromFile(Tokens, Dir.file("missing.html"), false, true, true, Encoding), EkmFileOpenError);
}

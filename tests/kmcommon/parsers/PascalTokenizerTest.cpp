// The Pascal and component-text tokenizer: token kinds, texts, blanks and positions, errors
// with their messages and lines, the parser's own operations, and exact rebuilding of the text
// from its tokens whatever the buffer fill size.
#include "kmPascalParser.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Texts in failure messages as text.
static void PrintTo(const QString& S, std::ostream* Os)
{
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// One expected token, compared field by field with what TokenizePascal returns. Pos is zero-based
// and counts UTF-16 units, so in "'😀' x" the x stands at 5 because the emoji takes two.
struct Tok {
    // Small values are token kinds: 0 end of text, 1 identifiers, comparison operators and a lone
    // backslash, 2 strings, 3 integers and bare signs, 4 numbers with a fraction or exponent, 5
    // strings with codes such as #200, 6 comments, 7 escapes such as \n. Other tokens carry their
    // own character code, so ":" is 58.
    char16_t Type;
    QString Text;
    QString Blanks;
    int Pos;
};

// Dumps a whole token list for failure messages, since a wrong split usually shifts the tokens
// after it and a single mismatch says little.
std::string Show(const TPascalTokens& Tokens)
{
    QString S;
    // Token text and blanks go into one arg call, which fills both places in a single pass. With
    // two calls, a "%3" inside the token text would be taken as the place for the blanks.
    for (const TPascalToken& T : Tokens)
        S += QStringLiteral("[%1 \"%2\" b\"%3\" @%4] ")
                 .arg(int(T.TokenType))
                 .arg(T.TokenString, T.BlanksBeforeToken)
                 .arg(T.TokenPos);
    return S.toStdString();
}

// Tokenizes with blanks and comments kept and errors raised, so a tokenizer error surfaces as an
// exception instead of a short list.
void ExpectTokens(const QString& Text, const std::vector<Tok>& Expected)
{
    const TPascalTokens Tokens = TokenizePascal(Text, true, true, true);
    // The sizes must match before the loop indexes Tokens by the expected count. A failed ASSERT
    // leaves just this helper, so the calling test still goes on to its next case.
    ASSERT_EQ(Tokens.size(), qsizetype(Expected.size())) << Text.toStdString() << "\n" << Show(Tokens);
    for (size_t I = 0; I < Expected.size(); ++I) {
        const TPascalToken& T = Tokens[qsizetype(I)];
        // Both sides are cast to int so that a failure prints the kind as a number.
        EXPECT_EQ(int(T.TokenType), int(Expected[I].Type)) << Text.toStdString() << " #" << I << "\n" << Show(Tokens);
        EXPECT_EQ(T.TokenString, Expected[I].Text) << Text.toStdString() << " #" << I;
        EXPECT_EQ(T.BlanksBeforeToken, Expected[I].Blanks) << Text.toStdString() << " #" << I;
        EXPECT_EQ(T.TokenPos, Expected[I].Pos) << Text.toStdString() << " #" << I;
    }
}

// A parser over bytes that outlive it.
struct ParserOn {
    // Data must be initialized before Buffer, which keeps a pointer to it, and the order of the
    // members below ensures that whatever the order written here.
    explicit ParserOn(const QByteArray& Bytes, int BufferSize = kmParserBufferSize) : Data(Bytes), Buffer(&Data)
    {
        // The stream has to be open before the parser is built, because the constructor already
        // reads the first token.
        Buffer.open(QIODevice::ReadOnly);
        Parser = std::make_unique<TkmPascalParser>(&Buffer, BufferSize);
    }
    QByteArray Data;
    QBuffer Buffer;
    // Declared last so that it is destroyed first: the parser repositions its stream when freed,
    // so Buffer and Data must still exist then.
    std::unique_ptr<TkmPascalParser> Parser;
};

// Reads to the end token and returns the message of the error that stopped it, or an empty string
// if the end was reached.
QString ErrorOf(const QByteArray& Bytes)
{
    try {
        // Built inside the try block because an error in the very first token, as in "'abc", is
        // thrown while the parser is being constructed.
        ParserOn P(Bytes);
        while (P.Parser->NextToken() != 0) {
        }
    } catch (const EkmParserError& E) {
        return E.Message();
    }
    return QString();
}

} // namespace

TEST(PascalTokenizer, TokenKindsTextsBlanksAndPositions)
{
    // A no-break space is a token of its own, not a blank. Its UTF-8 form is C2 A0, so the
    // expected type below is 194, the first byte.
    const QString Nbsp(QChar(0x00A0));
    struct Case {
        QString Text;
        std::vector<Tok> Expected;
    };
    // A sign directly before digits joins the number, so "b+1" gives "b" and "+1", while "x - 2"
    // gives three tokens. Text that is empty or all blanks yields a single end token of type 0
    // carrying those blanks; once a real token is found, no end token is added to the list.
    const std::vector<Case> Cases = {
        {"a:=b+1", {{1, "a", "", 0}, {58, ":", "", 1}, {61, "=", "", 2}, {1, "b", "", 3}, {3, "+1", "", 4}}},
        {"x - 2", {{1, "x", "", 0}, {3, "-", " ", 2}, {3, "2", " ", 4}}},
        {"1e-5 1-5", {{4, "1e-5", "", 0}, {3, "1", " ", 5}, {3, "-5", "", 6}}},
        {"2.5E+3 7.", {{4, "2.5E+3", "", 0}, {4, "7.", " ", 7}}},
        // A sign is a number only with digits behind it: "-e" stays apart from what follows.
        {"x-exp", {{1, "x", "", 0}, {3, "-", "", 1}, {1, "exp", "", 2}}},
        {"$FF $", {{3, "$FF", "", 0}, {3, "$", " ", 4}}},
        {"'it''s'#13#10'ok'", {{2, "'it''s'#13#10'ok'", "", 0}}},
        {"#200'a'", {{5, QString(QChar(200)) + "a", "", 0}}},
        {"'a' #65", {{2, "'a'", "", 0}, {2, "#65", " ", 4}}},
        {"a <> b >= c <= d < e > f", {{1, "a", "", 0}, {1, "<>", " ", 2}, {1, "b", " ", 5}, {1, ">=", " ", 7},
                                      {1, "c", " ", 10}, {1, "<=", " ", 12}, {1, "d", " ", 15}, {1, "<", " ", 17},
                                      {1, "e", " ", 19}, {1, ">", " ", 21}, {1, "f", " ", 23}}},
        {"\\n'\\n'\\x\\t", {{7, "\\n", "", 0}, {2, "'\\n'", "", 2}, {1, "\\", "", 6}, {1, "x", "", 7}, {7, "\\t", "", 8}}},
        {"{ note }x// line\r\ny", {{6, "{ note }", "", 0}, {1, "x", "", 8}, {6, "// line", "", 9}, {1, "y", "\r\n", 18}}},
        {"(* note *)", {{40, "(", "", 0}, {42, "*", "", 1}, {1, "note", " ", 3}, {42, "*", " ", 8}, {41, ")", "", 9}}},
        {"a/b \"q\"", {{1, "a", "", 0}, {47, "/", "", 1}, {1, "b", "", 2}, {34, "\"", " ", 4}, {1, "q", "", 5}, {34, "\"", "", 6}}},
        {"{ open to the end", {{6, "{ open to the end", "", 0}}},
        {"obj.Prop_2 _x", {{1, "obj", "", 0}, {46, ".", "", 3}, {1, "Prop_2", "", 4}, {1, "_x", " ", 11}}},
        {"", {{0, "", "", 0}}},
        {" \t\r\n", {{0, "", " \t\r\n", 4}}},
        // UTF-8 text: letters join identifiers, other characters are tokens of all their bytes
        // (type = first byte), positions count characters.
        {QString::fromUtf8("größe := 'Maß'"), {{1, QString::fromUtf8("größe"), "", 0}, {58, ":", " ", 6}, {61, "=", "", 7},
                                               {2, QString::fromUtf8("'Maß'"), " ", 9}}},
        {"a" + Nbsp + "b", {{1, "a", "", 0}, {194, Nbsp, "", 1}, {1, "b", "", 2}}},
        {QString::fromUtf8("€5 ab cd"), {{0xE2, QString::fromUtf8("€"), "", 0}, {3, "5", "", 1}, {1, "ab", " ", 3}, {1, "cd", " ", 6}}},
        {QString::fromUtf8("'😀' x"), {{2, QString::fromUtf8("'😀'"), "", 0}, {1, "x", " ", 5}}},
        // Character codes: quoted parts keep their characters, codes above 65535 are whole
        // characters, UTF-16 halves written as two codes join.
        {QString::fromUtf8("'Größe'#8364"), {{5, QString::fromUtf8("Größe€"), "", 0}}},
        {"#128512#55357#56832", {{5, QString::fromUtf8("😀😀"), "", 0}}},
    };
    for (const Case& C : Cases)
        ExpectTokens(C.Text, C.Expected);
}

// The three flags of TokenizePascal are, in order, keep blanks, keep comments and raise errors.
TEST(PascalTokenizer, OptionsOfTokenizePascal)
{
    // Without blanks and comments, positions still count them.
    const TPascalTokens T = TokenizePascal("a {c} b // d\n c", false, false, false);
    ASSERT_EQ(T.size(), 3);
    EXPECT_EQ(T[1].TokenString, "b");
    EXPECT_EQ(T[1].BlanksBeforeToken, "");
    // The "a", a blank, the three characters of "{c}" and another blank come first, which puts "b"
    // at 6 although neither blanks nor comment are returned.
    EXPECT_EQ(T[1].TokenPos, 6);
    EXPECT_EQ(T[2].TokenPos, 14);
    // A text of comments only has no tokens without comments.
    EXPECT_TRUE(TokenizePascal("{only}", true, false, false).isEmpty());

    // Expected results of CountPascalTokens. Empty text counts 1 for its end token, but a lone
    // comment counts 0. In "f(a, 'b;c') // x" the string is one token and the comment is left out,
    // giving 6. A broken string ends the count without an exception, leaving the 1 for "ok".
    struct Count {
        const char* Text;
        int Expected;
    };
    for (const Count& C : {Count{"", 1}, Count{"a + b", 3}, Count{"a +1", 2}, Count{"{x}", 0}, Count{"f(a, 'b;c') // x", 6},
                           Count{"ok 'broken\n", 1}})
        EXPECT_EQ(CountPascalTokens(C.Text), C.Expected) << C.Text;
}

TEST(PascalTokenizer, ErrorsWithMessagesAndLines)
{
    struct Case {
        QByteArray Bytes;
        QString Message;
    };
    // Literals are split after hex escapes because an escape swallows every hex digit that
    // follows, so "\xBF" directly before an "a" would become one oversized escape. The explicit
    // length of 6 keeps the zero bytes, at which a QByteArray built from a plain literal would
    // end. The UTF-8 cases begin with a byte-order mark, which makes malformed sequences an error.
    const std::vector<Case> Cases = {
        {"'abc\nx", "Invalid string constant on line 1"},
        {"a\n  b\r\n'abc\rx", "Invalid string constant on line 3"},
        {"'abc", "Invalid string constant on line 1"},
        // Line feeds inside comments count for the line of a later error.
        {"{ one\ntwo\nthree }\n// four\n'x", "Invalid string constant on line 5"},
        {QByteArray("\xFF\xFE" "a\0b\0", 6), "ANSI or UTF8 encoding expected on line 1"},
        {"\xFE\xFF\0a", "ANSI or UTF8 encoding expected on line 1"},
        {"\xEF\xBB\xBF" "a\n\x80", "Invalid UTF8 Character on line 2"},
        {"\xEF\xBB\xBF" "a \xC3", "Invalid UTF8 Character on line 1"},
        {"\xEF\xBB\xBF" "\xE2\x82 x", "Invalid UTF8 Character on line 1"},
        {"\xEF\xBB\xBF" "\xED\xA0\x80", "Invalid UTF8 Character on line 1"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ErrorOf(C.Bytes), C.Message) << C.Bytes.toHex().toStdString();

    // Without RaiseErrors the tokens before the error stand; with it the error passes on.
    const TPascalTokens Before = TokenizePascal("a b 'c\n d", false, false, false);
    ASSERT_EQ(Before.size(), 2);
    EXPECT_EQ(Before[1].TokenString, "b");
    // An error in the first token gives an empty list, unlike empty text, which gives an end
    // token.
    EXPECT_TRUE(TokenizePascal("'abc\n", false, false, false).isEmpty());
    try {
        TokenizePascal("a\n'abc\n", false, false, true);
        // FAIL returns from the test, so a call that throws nothing cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const EkmParserError& E) {
        EXPECT_EQ(E.Message(), "Invalid string constant on line 2");
    }
    // In 8-bit text, bytes that are no UTF-8 are single characters, not errors.
    EXPECT_EQ(ErrorOf("a \x80\xFF b"), QString());
}

// A single parser walks through one text, so each check depends on the NextToken calls before it;
// adding or removing one shifts everything after it.
TEST(PascalTokenizer, ParserOperations)
{
    ParserOn P("object Form1: TForm\r\n  Caption = 'x'#200\n  Tag = $FF\n  Left = -12\n  Scale = 1.5e3\n"
               "  Owner.Sub.Name = a. b\nend");
    TkmPascalParser& Q = *P.Parser;
    // Symbols are compared without regard to case, but as whole words: "objec" does not match
    // "object".
    EXPECT_TRUE(Q.TokenSymbolIs("OBJECT"));
    EXPECT_FALSE(Q.TokenSymbolIs("objec"));
    Q.CheckTokenSymbol("object");
    try {
        Q.CheckTokenSymbol("inherited");
        FAIL();
    } catch (const EkmParserError& E) {
        EXPECT_EQ(E.Message(), "inherited expected on line 1");
    }
    struct Expect {
        char16_t T;
        QString Message;
    };
    // Kinds 2 and 5 share one message, as do 3 and 4; a character kind is named by the character
    // itself in doubled quotes.
    for (const Expect& E : {Expect{2, "String expected on line 1"}, Expect{5, "String expected on line 1"},
                            Expect{3, "Number expected on line 1"}, Expect{4, "Number expected on line 1"},
                            Expect{u';', "'';'' expected on line 1"}}) {
        try {
            Q.CheckToken(E.T);
            FAIL() << int(E.T);
        } catch (const EkmParserError& Err) {
            EXPECT_EQ(Err.Message(), E.Message);
        }
    }
    // Still passes on the first token, which shows that the failed checks above neither moved the
    // parser nor left it unusable.
    Q.CheckToken(1);
    Q.NextToken();
    EXPECT_EQ(Q.TokenString(), "Form1");
    // Zero-based column: "object " takes seven characters.
    EXPECT_EQ(Q.LinePos(), 7);
    Q.NextToken();
    Q.NextToken();
    EXPECT_EQ(Q.TokenString(), "TForm");
    Q.NextToken();   // Caption
    EXPECT_EQ(Q.SourceLine(), 2);
    EXPECT_EQ(Q.LinePos(), 2);
    // Counted from the start of the stream: 19 characters on the first line, 2 for the line break
    // and 2 blanks make 23, while LinePos starts again after the break.
    EXPECT_EQ(Q.SourcePos(), 23);
    EXPECT_EQ(Q.TokenBlanks(), "\r\n  ");
    Q.NextToken();
    EXPECT_EQ(Q.TokenWideString(), "");   // no type-5 string read yet
    EXPECT_EQ(Q.NextToken(), 5);
    // The parser keeps the written form in TokenString and the decoded value in TokenWideString.
    // TokenizePascal differs: for type 5 its TokenString holds the decoded value.
    EXPECT_EQ(Q.TokenString(), "'x'#200");
    EXPECT_EQ(Q.TokenWideString(), QString("x") + QChar(200));
    Q.NextToken();   // Tag: the last type-5 value stays
    EXPECT_EQ(Q.TokenWideString(), QString("x") + QChar(200));
    Q.NextToken();
    EXPECT_EQ(Q.NextToken(), 3);
    EXPECT_EQ(Q.TokenInt(), 255);
    Q.NextToken();
    Q.NextToken();
    EXPECT_EQ(Q.NextToken(), 3);
    EXPECT_EQ(Q.TokenInt(), -12);
    Q.NextToken();
    Q.NextToken();
    EXPECT_EQ(Q.NextToken(), 4);
    EXPECT_DOUBLE_EQ(Q.TokenFloat(), 1500.0);
    // A number written with an exponent is not converted to an integer, even though 1500 is whole.
    EXPECT_THROW(Q.TokenInt(), EkmParserError);
    Q.NextToken();
    // Reads on through the dots and leaves the last part as the current token, so the following
    // NextToken gives "=".
    EXPECT_EQ(Q.TokenComponentIdent(), "Owner.Sub.Name");
    EXPECT_EQ(Q.NextToken(), u'=');
    Q.NextToken();
    try {
        // In "a. b" a blank follows the dot, and a dotted name must be unbroken.
        Q.TokenComponentIdent();
        FAIL();
    } catch (const EkmParserError& E) {
        EXPECT_EQ(E.Message(), "Identifier expected on line 6");
    }
    try {
        // Fills the %s places in order, appends the current line and throws.
        Q.ErrorFmt("Property %s of %s", {"Tag", "Form1"});
        FAIL();
    } catch (const EkmParserError& E) {
        EXPECT_EQ(E.Message(), "Property Tag of Form1 on line 6");
    }

    // A sign alone is an integer token that does not convert.
    ParserOn Sign("- +");
    EXPECT_EQ(Sign.Parser->Token(), 3);
    EXPECT_THROW(Sign.Parser->TokenInt(), EkmParserError);
    ParserOn Plus("+7");
    EXPECT_EQ(Plus.Parser->TokenInt(), 7);

    // With a byte-order mark the offsets count it; freeing the parser puts the stream back
    // on the current token.
    QByteArray Bytes("\xEF\xBB\xBF" "abc def ghi");
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    {
        // The inner scope frees the parser before the stream position is checked. Reading in fills
        // can leave the stream past the current token, so the position is correct only after the
        // parser has put it back.
        TkmPascalParser R(&Buffer, 4);
        EXPECT_TRUE(R.IsUtf8());
        R.NextToken();
        // Three bytes of the mark plus "abc " make 7; LinePos leaves the mark out and gives 4.
        EXPECT_EQ(R.SourcePos(), 7);
        EXPECT_EQ(R.LinePos(), 4);
    }
    EXPECT_EQ(Buffer.pos(), 7);
    EXPECT_EQ(Buffer.readAll(), "def ghi");
}

// HexToBinary starts right behind the current token, so "=" must be current when it is called.
// Afterwards the parser stands on the token after "}", and the line breaks within the digits have
// been counted. The fill size of 3 lets digit pairs fall across two fills.
TEST(PascalTokenizer, HexToBinaryAfterCurrentToken)
{
    // The binary form of component text: pairs of digits in lines, up to "}".
    ParserOn P("Data = \n  0A0b\r\n  FF }\nNext", 3);
    TkmPascalParser& Q = *P.Parser;
    Q.NextToken();
    EXPECT_EQ(Q.TokenString(), "=");
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    Q.HexToBinary(&Out);
    EXPECT_EQ(Out.data(), QByteArray("\x0A\x0B\xFF"));
    EXPECT_EQ(Q.TokenString(), "Next");
    EXPECT_EQ(Q.SourceLine(), 4);

    // A character that is no hex digit, data that ends without "}", and an odd number of digits
    // before "}". Here "=" is the first token, so it is already current.
    for (const char* Bad : {"= 0A 0G }", "= 0A0", "= ABC }"}) {
        ParserOn B(Bad);
        QBuffer Sink;
        Sink.open(QIODevice::WriteOnly);
        EXPECT_THROW(B.Parser->HexToBinary(&Sink), EkmParserError) << Bad;
    }
}

namespace {

// The text given back by the parser's tokens: blanks and text of every token, then the blanks
// before the end.
QString Rebuild(const QByteArray& Bytes, int BufferSize, int* Count = nullptr)
{
    ParserOn P(Bytes, BufferSize);
    QString S;
    int N = 0;
    // The end token is handled inside the loop before the break, because it carries the trailing
    // blanks; without them the rebuilt text would be too short. It is not counted in N.
    for (char16_t T = P.Parser->Token();; T = P.Parser->NextToken()) {
        S += P.Parser->TokenBlanks();
        S += P.Parser->TokenString();
        if (T == 0)
            break;
        ++N;
    }
    if (Count)
        *Count = N;
    return S;
}

// Mixes both line break styles, strings continued with "+", comments over several lines and
// characters of two and four UTF-8 bytes. It ends in blanks so that the text before the end token
// is tested too.
QString RichSample()
{
    return QString::fromUtf8(
        "object Report: TKMReport\r\n"
        "  Caption = 'Größe'#13#10'Maß '#8364' ''quoted'''\r\n"
        "  { a brace comment\r\n    over three\r\n    lines }\r\n"
        "  (* an old-style comment *)\n"
        "  Script = 'LEFT := 10; TOP := 5' // line comment with 'quote\n"
        "  Values = <\n    item\n      Name = #72#105\n      Amount = -1.5e-3\n    end>\n"
        "  Hex = $1F; Sign = - 5; Cmp = a<>b; Esc = \\n\\x\n"
        "  Émoji = '😀'#128512; Nbsp = a\u00A0b\t\t\n"
        "  Wide = 'ж'#1078'ж'\n"
        "  Memo = 'first line'#13#10 +\r\n    'second ''line'''#13#10 +\r\n    'third'\r\n"
        "end\r\n   \t");
}

// The smallest fills cut through multi-byte characters, two-character operators and line breaks;
// the last entry is the normal size.
const int kSizes[] = {1, 2, 3, 7, 16, 64, kmParserBufferSize};

} // namespace

TEST(PascalTokenizer, RebuildIsExactForEveryBufferSize)
{
    const QString Utf8Text = RichSample();
    QString AsciiText = Utf8Text;
    // Works on UTF-16 units, so an emoji becomes "xx" and the length stays the same.
    for (QChar& C : AsciiText) {
        if (C.unicode() > 127)
            C = u'x';
    }
    // A line far longer than one fill.
    const QString LongLine = "x := '" + QString(40000, u'a') + "' + {" + QString(30000, u'\n') + "} y";

    struct Sample {
        const char* Name;
        QByteArray Bytes;
        QString Expected;
    };
    // The high bytes here form no valid UTF-8, so each is read as one Latin-1 character. FF FE is
    // harmless at the end, whereas at the start it would be rejected as a byte-order mark.
    const QByteArray Latin1Bytes("caf\xE9 := 'na\xEFve' { \xA7 } \xFF\xFE");
    const std::vector<Sample> Samples = {
        {"utf8 with mark", kmParserBytesOfText(Utf8Text), Utf8Text},
        {"ascii", kmParserBytesOfText(AsciiText), AsciiText},
        {"long lines", kmParserBytesOfText(LongLine), LongLine},
        {"8-bit latin-1", Latin1Bytes, QString::fromLatin1(Latin1Bytes)},
        {"utf8 without mark", Utf8Text.toUtf8(), Utf8Text},
    };
    for (const Sample& S : Samples) {
        int DefaultCount = 0;
        // Only the token count is wanted here; the text for this size is checked in the loop
        // below.
        Rebuild(S.Bytes, kmParserBufferSize, &DefaultCount);
        for (int Size : kSizes) {
            if (S.Bytes.size() > 20000 && Size < 7)
                continue;   // the long sample is covered from 7 bytes on; smaller fills only repeat it
            int Count = 0;
            EXPECT_EQ(Rebuild(S.Bytes, Size, &Count), S.Expected) << S.Name << " size " << Size;
            // The text alone would still match if a token were cut in two at the edge of a fill,
            // so the number of tokens must agree as well.
            EXPECT_EQ(Count, DefaultCount) << S.Name << " size " << Size;
        }
    }
}

TEST(PascalTokenizer, TokenizePascalGivesTheSameTokensForEveryBufferSize)
{
    const QString Text = RichSample();
    const TPascalTokens Reference = TokenizePascal(Text, true, true, true);
    // Guards the call to last() below and makes sure that the sample was not cut short.
    ASSERT_GT(Reference.size(), 60);
    // The sample ends in blanks, yet they produce no extra token in the list.
    EXPECT_EQ(Reference.last().TokenString, "end");
    // Positions point at the tokens' written text.
    for (const TPascalToken& T : Reference) {
        // Type 5 is skipped because its text is the decoded value, which differs from what stands
        // in the source.
        if (T.TokenType != 5 && T.TokenType != 0) {
            EXPECT_EQ(Text.mid(T.TokenPos, T.TokenString.size()), T.TokenString);
        }
    }
    for (int Size : kSizes) {
        const TPascalTokens Tokens = TokenizePascal(Text, true, true, true, Size);
        ASSERT_EQ(Tokens.size(), Reference.size()) << Size;
        for (qsizetype I = 0; I < Tokens.size(); ++I) {
            EXPECT_EQ(Tokens[I].TokenString, Reference[I].TokenString) << Size << " #" << I;
            EXPECT_EQ(Tokens[I].BlanksBeforeToken, Reference[I].BlanksBeforeToken) << Size << " #" << I;
            EXPECT_EQ(Tokens[I].TokenType, Reference[I].TokenType) << Size << " #" << I;
            EXPECT_EQ(Tokens[I].TokenPos, Reference[I].TokenPos) << Size << " #" << I;
        }
    }
}

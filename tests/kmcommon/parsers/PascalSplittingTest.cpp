// Cutting component text into object blocks, scripts into statements, and the one-line form of
// expressions.
#include "kmPascalParser.h"

#include <gtest/gtest.h>
#include <vector>

// Texts in failure messages as text.
static void PrintTo(const QString& S, std::ostream* Os)
{
    *Os << '"' << S.toStdString() << '"';
}

TEST(SplitDfmObjects, BlocksWithLinesNamesAndClasses)
{
    struct Block {
        int Line;
        QString Component;
        QString Class;
        QString Text;
    };
    struct Case {
        QString Text;
        int Level;
        std::vector<Block> Expected;
    };
    const QString Report =
        "object R: TKMReport\n"
        "  Caption = 'Sales; by month'\n"
        "  object Title: TkmReportLabel\n"
        "    Caption = 'end of object'\n"
        "  end\n"
        "  object Lines: TkmReportMemo\n"
        "    Items = <\n"
        "      item\n"
        "        Name = 'a'\n"
        "      end\n"
        "      item\n"
        "      end>\n"
        "    Lines.Strings = (\n"
        "      'x')\n"
        "  end\n"
        "  { a comment }\n"
        "  object TkmReportBand\n"
        "    Height = 20\n"
        "  end\n"
        "end\n";
    const std::vector<Case> Cases = {
        {"object A: TX\nLeft = 1\nend\nobject B: TY\nend", 0,
         {{1, "A", "TX", "object A: TX\nLeft = 1\nend"}, {4, "B", "TY", "object B: TY\nend"}}},
        {"object R: TKMReport\n object A: TX\n end\nend", 1, {{2, "A", "TX", "object A: TX\n end"}}},
        {"object TX\nLeft = 1\nend", 0, {{1, "", "TX", "object TX\nLeft = 1\nend"}}},
        {Report, 1,
         {{3, "Title", "TkmReportLabel", "object Title: TkmReportLabel\n    Caption = 'end of object'\n  end"},
          {6, "Lines", "TkmReportMemo",
           "object Lines: TkmReportMemo\n    Items = <\n      item\n        Name = 'a'\n      end\n      item\n"
           "      end>\n    Lines.Strings = (\n      'x')\n  end"},
          {17, "", "TkmReportBand", "object TkmReportBand\n    Height = 20\n  end"}}},
        // Objects in any letter case; a last block without its "end" is kept as it stands.
        {"OBJECT P1: TA\r\nEND\r\n\r\nObject P2: TB\r\n  Tag = 'x'#200", 0,
         {{1, "P1", "TA", "OBJECT P1: TA\r\nEND"}, {4, "P2", "TB", QString("Object P2 : TB\r\n  Tag = 'x'#200")}}},
        // Nested objects belong to the block they stand in, at every level.
        {"object R: TKMReport\n  Tag = 1\n  object A: TX\n  end\nend\nobject S: TY\nend", 0,
         {{1, "R", "TKMReport", "object R: TKMReport\n  Tag = 1\n  object A: TX\n  end\nend"},
          {6, "S", "TY", "object S: TY\nend"}}},
        {"object R: TKMReport\n object A: TX\n  object B: TZ\n  end\n end\n object C: TY\n end\nend", 1,
         {{2, "A", "TX", "object A: TX\n  object B: TZ\n  end\n end"}, {6, "C", "TY", "object C: TY\n end"}}},
        {"", 0, {}},
        {"  \r\n ", 1, {}},
    };
    for (const Case& C : Cases) {
        const TDfmObjects Objects = SplitDfmObjects(C.Text, C.Level, true);
        ASSERT_EQ(Objects.size(), qsizetype(C.Expected.size())) << C.Text.toStdString();
        for (size_t I = 0; I < C.Expected.size(); ++I) {
            const TDfmObject& O = Objects[qsizetype(I)];
            EXPECT_EQ(O.LineNumber, C.Expected[I].Line) << C.Text.toStdString() << " #" << I;
            EXPECT_EQ(O.ComponentName, C.Expected[I].Component) << C.Text.toStdString() << " #" << I;
            EXPECT_EQ(O.ClassName, C.Expected[I].Class) << C.Text.toStdString() << " #" << I;
            EXPECT_EQ(O.Text, C.Expected[I].Text) << C.Text.toStdString() << " #" << I;
        }
    }

    // Without blanks kept the pieces of an unfinished block are joined by single blanks.
    const TDfmObjects Open = SplitDfmObjects("object A: TX\n  Left =\t1", 0, false);
    ASSERT_EQ(Open.size(), 1);
    EXPECT_EQ(Open[0].Text, "object A : TX Left = 1");
    EXPECT_EQ(Open[0].ComponentName, "A");
}

TEST(SplitPascalStatements, StatementsAtSemicolons)
{
    struct Case {
        QString Text;
        QStringList Expected;
    };
    const std::vector<Case> Cases = {
        // A last statement without ";" is not added.
        {"LEFT := 10; TOP := 5", {"LEFT := 10"}},
        {"LEFT := 10; TOP := 5;", {"LEFT := 10", " TOP := 5"}},
        {"a := 1;; b := 2;", {"a := 1", " b := 2"}},
        {"a := 1 { note } ;", {"a := 1"}},
        {"VARIABLES.X := 'a;b' + ';'; // c; d\n  VISIBLE := True;", {"VARIABLES.X := 'a;b' + ';'", "\n  VISIBLE := True"}},
        {"VISIBLE := False // no end", {}},
        // Strings keep their written form, character codes included.
        {"X := 'Gr'#246'ße'#8364; Y := 2;", {"X := 'Gr'#246'ße'#8364", " Y := 2"}},
        {"  ;  ; ", {}},
        {"", {}},
        // A tokenizer error keeps the statements before it and drops the unfinished one.
        {"WIDTH := 3; HEIGHT := 'open\n; TOP := 1;", {"WIDTH := 3"}},
    };
    for (const Case& C : Cases) {
        QStringList List{"kept"};
        SplitPascalStatements(C.Text, List);
        EXPECT_EQ(List, QStringList{"kept"} + C.Expected) << C.Text.toStdString();
    }
}

TEST(LineBreakEscapes, OneLineFormAndBack)
{
    using kmPascalParser::EscapeLineBreaks;
    using kmPascalParser::UnescapeLineBreaks;
    struct Case {
        QString Text;
        QString OneLine;
        bool Back;   // the one-line form gives the text back
    };
    const std::vector<Case> Cases = {
        {"a +\r\nb", "a +\\r\\nb", true},
        // A tab in a string becomes a character code, so the text does not come back as written.
        {"'x\ty' +\tz", "'x' + char(9) + 'y' +\\tz", false},
        // Line breaks inside a comment stay escaped when the text is read back.
        {"f(1, { two\r\nlines }\n 2)", "f(1, { two\\r\\nlines }\\n 2)", false},
        // Line comments are closed in braces so they do not swallow the rest of the line.
        {"a + // note\r\nb", "a + {// note}\\r\\nb", true},
        {"a // end", "a {// end}", true},
        {"a // has } brace\nb", "a // has } brace\\nb", false},
        {"'Gr'#246'ße'\n+ #8364\n", "'Gr'#246'ße'\\n+ #8364\\n", true},
        {"  ", "  ", true},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(EscapeLineBreaks(C.Text), C.OneLine) << C.Text.toStdString();
        EXPECT_FALSE(C.OneLine.contains(u'\n') || C.OneLine.contains(u'\r'));
    }
    for (const Case& C : Cases) {
        if (C.Back) {
            EXPECT_EQ(UnescapeLineBreaks(C.OneLine), C.Text) << C.OneLine.toStdString();
        }
    }
    // Escapes inside strings and comments stay; a brace comment that a line break does not
    // follow stays a brace comment.
    EXPECT_EQ(UnescapeLineBreaks("'a\\nb' {c\\r} {//d} x\\t"), "'a\\nb' {c\\r} {//d} x\t");
    // A string that runs into a line break ends the one-line form before it.
    EXPECT_EQ(EscapeLineBreaks("a\n+ 'open\n'"), "a\\n+");
}

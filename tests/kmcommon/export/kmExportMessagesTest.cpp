// The file helpers' and the exporters' own words in a failure come from the language pack in use;
// their codes stay in front, and the system's reason that follows is left as the system gives it.
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmExportUtils.h"
#include "kmExport_HTML.h"
#include "kmExport_Text.h"
#include "kmFileUtils.h"
#include "kmLang.h"
#include "kmRtlFormat.h"

#include "kmLangPacks.h"
#include "kmTestSupport.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>

using kmtest::RaisedBy;

TEST(ExportMessages, FileFailuresAreWordedInThePackInUse)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString MissingFolder = Dir.filePath(QStringLiteral("no-such-folder"));
    const QString Target = MissingFolder + QStringLiteral("/out.txt");
    const QString MissingFile = Dir.filePath(QStringLiteral("missing.txt"));
    // The in-memory database serves the first case alone: a text export needs an open data set
    // before it gets as far as opening its target.
    TKMConnection C;
    C.SetDbEngine(dbtFireDAC);
    C.SetDBDrv(ddSQLite);
    C.SetDatabase(QStringLiteral(":memory:"));
    C.Open();
    // A case holds a description, a function that provokes the failure and one that builds the
    // expected text. Both are functions so that GetLangStr is asked when they are called, with the
    // pack then in use.
    const kmtest::TWordedCase Cases[] = {
        {"a text export to a folder that does not exist",
         [&] {
             TKMQuery Q;
             Q.SetConnection(&C);
             Q.SetSQL(QStringLiteral("SELECT 1 AS A"));
             Q.Open();
             TKMExport2Text E;
             E.SetSrcDataset(&Q);
             E.CheckMappings();
             return RaisedBy([&] { E.ExportToFile(Target); });
         },
         // The system's reason comes last.
         [&] { return Format(GetLangStr(61001), {Target, QString()}); }},
        {"an HTML export from a template that does not exist",
         [&] {
             // This failure is not raised: ExportToFile returns and the text is left in
             // ExportResult, so the case reads it there instead of going through RaisedBy.
             TKMExport2HTML E;
             E.SetTemplate(MissingFile);
             E.ExportToFile(Dir.filePath(QStringLiteral("out.html")));
             EXPECT_TRUE(E.ExportResult().Fail);
             return E.ExportResult().ErrorMessage;
         },
         [&] { return QStringLiteral("ExpErr-00003: ") + Format(GetLangStr(61034), {MissingFile}); }},
        {"a file read that does not exist",
         [&] {
             // ReadBoundedFile reports a missing file by returning false and filling Warning,
             // without an exception.
             QByteArray Data;
             QString Warning;
             EXPECT_FALSE(ReadBoundedFile(MissingFile, 100, Data, Warning));
             return Warning;
         },
         [&] { return Format(GetLangStr(93), {MissingFile}); }},
        {"a folder read as a text file",
         [&] { return RaisedBy([&] { ReadTextFromFile(Dir.path()); }); },
         [&] { return Format(GetLangStr(61001), {Dir.path(), GetLangStr(61006)}); }},
        {"a log written into a folder that does not exist",
         [&] { return RaisedBy([&] { WriteLogText(Target, QStringLiteral("x"), false, nullptr); }); },
         [&] { return Format(GetLangStr(61000), {Target, QString()}); }},
        {"a damaged mapping text",
         [] {
             TFieldMappings M;
             return RaisedBy([&] { M.SetTextStr(QStringLiteral("A=B\r\nE = F = G")); });
         },
         [] { return QStringLiteral("MapErr-00001: ") + Format(GetLangStr(61021), {2}); }},
    };
    const QStringList English = kmtest::ExpectWordedInEachPack(Cases, {0, 2});
    // Two cases write below this folder; neither may create it on the way to failing.
    EXPECT_FALSE(QFileInfo::exists(MissingFolder));
    // In English the words are those the program has always used.
    ASSERT_EQ(English.size(), 6);
    // Only the beginning is compared, because the system's reason follows and differs between
    // systems.
    EXPECT_TRUE(English.value(0).startsWith(QStringLiteral("Cannot open file \"") + Target + QStringLiteral("\". ")))
        << English.value(0).toStdString();
    EXPECT_EQ(English.value(1), QStringLiteral("ExpErr-00003: File '%1' does not exist.").arg(MissingFile));
    EXPECT_EQ(English.value(2), QStringLiteral("File not found: ") + MissingFile);
    // Here the reason is the program's own text 61006, so the end of the message can be compared
    // as well.
    EXPECT_TRUE(English.value(3).endsWith(QStringLiteral("\". It is a folder"))) << English.value(3).toStdString();
    EXPECT_TRUE(English.value(4).startsWith(QStringLiteral("Cannot create file \"") + Target + QStringLiteral("\". ")));
    // The code in front of the text is not part of the pack entry, as the expected function of the
    // case shows by adding it itself.
    EXPECT_EQ(English.value(5), QStringLiteral("MapErr-00001: Invalid mapping in line 2."));
}

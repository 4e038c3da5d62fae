// The value names of the inspector (codes to pack texts and back, by leading part, also under a
// Turkish locale) and the value lists of its rows: the real CUPS queues for printers and papers,
// and the field list of a report on the PostgreSQL test server, asked before its data set opens.
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmAppUtils.h"
#include "AppIdentity.h"
#include "kmDBConnection.h"
#include "kmLang.h"
#include "kmPreviewHost.h"
#include "kmPrinter.h"
#include "kmPropertyValues.h"
#include "kmRtlSettings.h"
#include "kmTestSupport.h"

#include <QSet>
#include <QTest>
#include <cstdio>

namespace {

// The tests below compare with English words such as "Text" or "cen", so each one starts from the
// English pack. The pack loop in the first test ends with another pack loaded, and SetUp comes
// before whatever runs next.
class ValueNames : public ::testing::Test {
protected:
    void SetUp() override { apptest::EnterBuildProgramInEnglish(); }
    void TearDown() override { SetProgramFolder(QString()); }
};

// One value set of the inspector with its two directions. Plain function pointers let a single
// loop drive all the sets in the table.
struct TConversion {
    const char* Name;
    // The highest valid code, inclusive: 2 for "align" stands for the three codes 0, 1 and 2.
    qint32 Last;
    QString (*ToStr)(qint32);
    qint32 (*FromStr)(const QString&);
};
// A set that gains a value needs its Last raised here. Otherwise the fallback check at Last + 1
// meets the new value's own text instead of the text of code 0 and fails.
const TConversion Conversions[] = {
    {"align", 2, AlignToStr, StrToAlign},           {"vertical align", 2, VertAlignToStr, StrToVertAlign},
    {"calc type", 4, CalcTypeToStr, StrToCalcType}, {"shape", 10, ShapeToStr, StrToShape},
    {"brush", 7, BrushStyleToStr, StrToBrushStyle}, {"pen style", 6, PenStyleToStr, StrToPenStyle},
    {"pen mode", 15, PenModeToStr, StrToPenMode},
};

} // namespace

// Every value's text gives the value back, in each pack; texts are not empty.
TEST_F(ValueNames, EveryValueComesBackInEveryPack)
{
    for (qint32 Pack = 0; Pack < 6; ++Pack) {
        // The loader gets a copy, so the loop counter and the pack number in the messages hold
        // whatever it does with its argument.
        qint32 Index = Pack;
        ASSERT_TRUE(LoadLanguagePack(false, Index)) << Pack;
        for (const TConversion& C : Conversions) {
            for (qint32 V = 0; V <= C.Last; ++V) {
                const QString S = C.ToStr(V);
                EXPECT_FALSE(S.isEmpty()) << C.Name << " " << V << " pack " << Pack;
                // This also proves that the texts within a set differ: two codes with one text
                // would both read back as the same code. A text that begins another one must still
                // win by itself, as "Triangle" (7) does beside "Triangle 3" (9).
                EXPECT_EQ(C.FromStr(S), V) << C.Name << " " << V << " pack " << Pack << ": " << S.toStdString();
            }
            // For "align" this asks for code 3 and expects the text of code 0.
            EXPECT_EQ(C.ToStr(C.Last + 1), C.ToStr(0)) << C.Name << ": values outside fall back";
        }
        // True is landscape and false is portrait, as the typed "l" and "portrait" show further
        // down.
        EXPECT_TRUE(StrToOrientation(OrientationToStr(true)));
        EXPECT_FALSE(StrToOrientation(OrientationToStr(false)));
        // The storage form and the duplex setting show as words of the pack, never as the stored
        // identifiers, and each word gives its value back.
        QStringList Words;
        for (TkmReportFormat F : {rfText, rfBinary}) {
            const QString S = ReportFormatToStr(F);
            Words << S;
            // The result is an optional, so this comparison fails for an unrecognised word as well
            // as for a wrong one.
            EXPECT_EQ(StrToReportFormat(S), F) << "pack " << Pack << ": " << S.toStdString();
        }
        for (TDuplexMode M : {dpmNone, dpmSimplex, dpmHorz, dpmVert}) {
            const QString S = DuplexModeToStr(M);
            Words << S;
            EXPECT_EQ(StrToDuplexMode(S), M) << "pack " << Pack << ": " << S.toStdString();
        }
        // The unset duplex mode has no word of its own but borrows this pack text, which also
        // heads value list 13.
        EXPECT_EQ(DuplexModeToStr(dpmNone), GetLangStr(40428));
        for (const QString& W : Words) {
            EXPECT_FALSE(W.isEmpty()) << "pack " << Pack;
            EXPECT_FALSE(W.startsWith(QLatin1String("rf")) || W.startsWith(QLatin1String("dpm")))
                << "pack " << Pack << ": " << W.toStdString();
        }
        // Two format words and four duplex words make six. The set keeps six only if no word
        // repeats, not even between the two settings.
        EXPECT_EQ(QSet<QString>(Words.begin(), Words.end()).size(), Words.size()) << "pack " << Pack;
    }
}

// The stored identifiers are still taken when typed; anything else is no value.
TEST_F(ValueNames, ReportFormatAndDuplexFromTypedText)
{
    // Stored identifiers match in any case ("DPMHORZ"), blanks around the text are ignored, and
    // the beginning of a displayed word is enough: "bin" for "Binary", "One" for "One-sided".
    EXPECT_EQ(StrToReportFormat(QStringLiteral("rfBinary")), rfBinary);
    EXPECT_EQ(StrToReportFormat(QStringLiteral("bin")), rfBinary);
    EXPECT_EQ(StrToReportFormat(QStringLiteral(" text ")), rfText);
    // Unlike the conversions that fall back to code 0, these two report unknown text as no value,
    // so a caller can tell a typing error from a real choice.
    EXPECT_EQ(StrToReportFormat(QStringLiteral("rfXml")), std::nullopt);
    EXPECT_EQ(StrToReportFormat(QString()), std::nullopt);
    EXPECT_EQ(StrToDuplexMode(QStringLiteral("DPMHORZ")), dpmHorz);
    EXPECT_EQ(StrToDuplexMode(QStringLiteral("One")), dpmSimplex);
    EXPECT_EQ(StrToDuplexMode(QStringLiteral("two-sided, turned on the long edge")), dpmVert);
    EXPECT_EQ(StrToDuplexMode(QStringLiteral("sideways")), std::nullopt);
}

// The integer conversions answer 0 for text they do not recognise. An expected 0 is therefore a
// real match for "Left" and "Rectangle" but the fallback for "x".
TEST_F(ValueNames, LeadingPartsAndFallbacks)
{
    struct TCase {
        qint32 (*FromStr)(const QString&);
        const char* Typed;
        qint32 Expected;
    };
    // When several texts begin with what was typed, the first wins: "tri" gives 7 although
    // "Triangle 3" is 9. Pen modes do not take a beginning: "not copy" gives 5, while "Not c" and
    // "w" drop to 0.
    const TCase Cases[] = {
        {StrToAlign, "cen", 2},          {StrToAlign, "CENTER", 2},     {StrToAlign, "r", 1},
        {StrToAlign, "Left", 0},         {StrToAlign, "", 0},           {StrToAlign, "x", 0},
        {StrToVertAlign, "bot", 1},      {StrToCalcType, "group 2", 3}, {StrToCalcType, "pa", 1},
        {StrToShape, "Triangle", 7},     {StrToShape, "tri", 7},        {StrToShape, "Triangle 3", 9},
        {StrToShape, "rounded rect", 1}, {StrToShape, "Rectangle", 0},  {StrToBrushStyle, "cl", 1},
        {StrToBrushStyle, "diag", 7},    {StrToPenStyle, "dash dot", 3}, {StrToPenStyle, "inside", 6},
        {StrToPenMode, "not copy", 5},   {StrToPenMode, "Not c", 0},    {StrToPenMode, "XOR", 14},
        {StrToPenMode, "w", 0},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(C.FromStr(QLatin1String(C.Typed)), C.Expected) << C.Typed;
    EXPECT_EQ(PenStyleToStr(0), BrushStyleToStr(0));
    // The triangles share one pack text and differ by an added number: code 7 is the bare word, 8
    // adds " 2" and 9 adds " 3".
    EXPECT_EQ(ShapeToStr(8), GetLangStr(40360) + QStringLiteral(" 2"));
    EXPECT_TRUE(StrToOrientation(QStringLiteral("l")));
    EXPECT_FALSE(StrToOrientation(QStringLiteral("portrait")));

    // Character sets: fixed names, compared exactly.
    EXPECT_EQ(FontCharsetToStr(162), QStringLiteral("Turkish"));
    // An unlisted character set gives an empty text rather than the name of code 0, unlike the
    // value sets above.
    EXPECT_EQ(FontCharsetToStr(3), QString());
    EXPECT_EQ(StrToFontCharset(QStringLiteral("Default")), 1);
    // Only the exact spelling counts: "Default" is 1, but "default" is unknown and becomes 0.
    EXPECT_EQ(StrToFontCharset(QStringLiteral("default")), 0);
    EXPECT_EQ(StrToFontCharset(QStringLiteral("ansi")), 0);
    EXPECT_EQ(StrToFontCharset(QStringLiteral("OEM")), 255);
    for (const QString& N : FontCharsetNames())
        EXPECT_EQ(FontCharsetToStr(StrToFontCharset(N)), N);
}

// Under a Turkish locale "i" upper-cases to a dotted capital, so a lower-case "ins" no longer
// begins "Inside frame", while "Ins" still does.
KM_CHILD_TEST_F(ValueNames, TurkishLeadingParts)
{
    // Without this guard the body could run under another locale, where "ins" does match and the
    // expectations below are wrong.
    ASSERT_EQ(UserLocale().language(), QLocale::Turkish);
    EXPECT_EQ(StrToPenStyle(QStringLiteral("ins")), 0);
    EXPECT_EQ(StrToPenStyle(QStringLiteral("Ins")), 6);
    // Upper-casing turns the "i" inside "Inside frame" into a dotted capital, while the typed
    // capitals keep their plain "I". The two differ at the fourth letter, so even the full name in
    // capitals is not found.
    EXPECT_EQ(StrToPenStyle(QStringLiteral("INSIDE FRAME")), 0);
    EXPECT_EQ(StrToPenStyle(QStringLiteral("Inside frame")), 6);
    EXPECT_EQ(StrToShape(QStringLiteral("Ellipse")), 2);
    // The parent looks for this marker. A test filter that matches nothing also exits with 0, so
    // the exit code alone would not prove that these checks ran.
    std::printf("turkish-checked\n");
}

// Runs the test above in a process of its own, started under the Turkish locale, so that this
// process keeps its own locale for the comparison at the end.
TEST(ValueNamesLocale, TurkishLeadingParts)
{
    KM_REQUIRE_LOCALE("tr_TR.UTF-8");
    const kmtest::ProcessResult Child = kmtest::RunSelfUnderLocale(
        "tr_TR.UTF-8", QStringLiteral("ValueNames.TurkishLeadingParts"), {kmtest::ChildEnv("ValueNames", "TurkishLeadingParts")});
    ASSERT_TRUE(Child.started);
    EXPECT_EQ(Child.exitCode, 0) << Child.out.toStdString();
    EXPECT_TRUE(Child.out.contains("turkish-checked")) << Child.out.toStdString();
    // The same texts in the test's own locale.
    apptest::EnterBuildProgramInEnglish();
    // On a machine that is itself set to Turkish the contrast does not exist, so it is left out.
    if (UserLocale().language() != QLocale::Turkish) {
        EXPECT_EQ(StrToPenStyle(QStringLiteral("ins")), 6);
    }
    // This test has no fixture, so it must undo the program folder itself.
    SetProgramFolder(QString());
}

// --- Value lists ------------------------------------------------------------------------------

TEST_F(ValueNames, FixedValueLists)
{
    // Fetches the list for one row code. The entry put in first shows that the function appends,
    // and it is removed again so that callers compare only what was added.
    auto List = [](qint32 Code, TkmReportDataSourceType T = rdstDB) {
        QStringList L{QStringLiteral("kept")};
        GetPropertyValueList(Code, L, -1, T);
        EXPECT_EQ(L.first(), QStringLiteral("kept")) << Code << ": the list is appended to";
        L.removeFirst();
        return L;
    };
    EXPECT_EQ(List(11), (QStringList{QStringLiteral("Text"), QStringLiteral("Binary")}));
    EXPECT_EQ(List(13), (QStringList{GetLangStr(40428), QStringLiteral("One-sided"),
                                     QStringLiteral("Two-sided, turned on the short edge"),
                                     QStringLiteral("Two-sided, turned on the long edge")}));
    EXPECT_EQ(List(39), (QStringList{GetLangStr(40084), GetLangStr(40085)}));
    // Both rows offer the same seven texts. The counts here and below equal Last + 1 of sets in
    // the conversion table: 7 for pen styles, 8 for brushes, 16 for pen modes, 11 for shapes and 5
    // for calc types.
    EXPECT_EQ(List(117), List(227));
    EXPECT_EQ(List(117).size(), 7);
    EXPECT_EQ(List(191), (QStringList{GetLangStr(40484), GetLangStr(40482), GetLangStr(40483)}));
    EXPECT_EQ(List(192).size(), 3);
    EXPECT_EQ(List(223).size(), 8);
    EXPECT_EQ(List(226).size(), 16);
    EXPECT_EQ(List(229).size(), 11);
    EXPECT_EQ(List(311).size(), 5);
    EXPECT_EQ(List(243), FontCharsetNames());
    EXPECT_EQ(List(243).size(), 19);
    const QStringList Masks = List(197);
    ASSERT_EQ(Masks.size(), 19);
    EXPECT_EQ(Masks.at(9), QString());
    EXPECT_EQ(Masks.at(17), QString());
    EXPECT_EQ(Masks.last(), QStringLiteral("hh:mm AM/PM"));
    EXPECT_EQ(List(5), (QStringList{YesNoText(true), YesNoText(false)}));
    // A code without a list of its own gets the yes/no pair.
    EXPECT_EQ(List(9999), List(5));
    QStringList Images;
    GetImageTypeNames(Images);
    EXPECT_EQ(List(186), Images);
    QStringList Fields;
    GetReportDataSourceFieldNames(Fields, rdstFileSystem);
    EXPECT_FALSE(Fields.isEmpty());
    EXPECT_EQ(List(9, rdstFileSystem), Fields);
}

// Printers and papers come from the print server, checked with its own tools.
TEST_F(ValueNames, PrintersAndPapersOfTheQueues)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    KM_REQUIRE(!Queue.isEmpty(), "no CUPS test queue (KM_TEST_PRINTER)");
    // Reads the queues anew, so that the list and lpstat describe the same state of the print
    // server.
    Printer().Refresh();
    QStringList L;
    GetPropertyValueList(4, L, -1, rdstDB);
    const kmtest::ProcessResult Lpstat = kmtest::RunProcess(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    ASSERT_EQ(Lpstat.exitCode, 0) << Lpstat.err.toStdString();
    QStringList Queues = QString::fromUtf8(Lpstat.out).split(u'\n', Qt::SkipEmptyParts);
    // The last entry is a pack text and not a queue. It is cut off for the comparison and checked
    // separately below.
    QStringList Listed = L.mid(0, L.size() - 1);
    // The two sources need not name the queues in the same order, so both sides are sorted.
    Queues.sort();
    Listed.sort();
    EXPECT_EQ(Listed, Queues);
    EXPECT_EQ(L.last(), GetLangStr(40072));

    // The paper list is that of the selected printer, which has to be the queue that lpoptions is
    // asked about below.
    Printer().SetPrinterIndex(qint32(Printer().Printers().indexOf(Queue)));
    QStringList Papers;
    GetPropertyValueList(41, Papers, -1, rdstDB);
    const kmtest::ProcessResult Lp = kmtest::RunProcess(QStringLiteral("lpoptions"), {"-p", Queue, "-l"});
    ASSERT_EQ(Lp.exitCode, 0) << Lp.err.toStdString();
    QStringList Expected;
    for (const QString& Line : QString::fromUtf8(Lp.out).split(u'\n', Qt::SkipEmptyParts)) {
        if (!Line.startsWith(QStringLiteral("PageSize/")))
            continue;
        // A line such as "PageSize/Media Size: A5 *A4 Custom.WIDTHxHEIGHT" holds the choices after
        // ": ", hence the 2 added to its position. The star marks the default and is stripped, so
        // this line yields A5 and A4.
        for (QString Choice : Line.mid(Line.indexOf(QStringLiteral(": ")) + 2).split(u' ', Qt::SkipEmptyParts)) {
            if (Choice.startsWith(u'*'))
                Choice = Choice.mid(1);
            // The custom entry is a pattern for free sizes, not a paper that can be picked from a
            // list.
            if (!Choice.startsWith(QStringLiteral("Custom.")))
                Expected << Choice;
        }
    }
    // Two empty lists would compare equal, so the reference must hold something first. The
    // comparison after it is unsorted: papers keep the order of the queue.
    ASSERT_FALSE(Expected.isEmpty());
    EXPECT_EQ(Papers, Expected);
}

namespace {

// Runs with the real main window, because the test works on the main report's data options and
// closes the data set through the form.
class FieldList : public ::testing::Test {
protected:
    void SetUp() override { apptest::EnterBuildProgramInEnglish(); }
    void TearDown() override
    {
        // The global pointer is cleared before the form goes, so nothing that runs during its
        // destruction finds a half-destroyed window. If a test ends before Open, Form is still
        // null and the delete does nothing.
        Form1 = nullptr;
        delete Form;
        // No event loop runs here, so objects waiting for a deferred delete are destroyed now,
        // while the program folder is still set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    void Open()
    {
        Form = new TForm1();
        Form->resize(1000, 700);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(apptest::WaitForStart(Form));
        // Set last, once the window is exposed and its start has finished.
        Form1 = Form;
    }
    // Outlives the form: TearDown deletes the window before the fixture's members are destroyed.
    apptest::TConfigDir Config;
    TForm1* Form = nullptr;
};

} // namespace

// The field list of a report on the PostgreSQL server: asked first while the data set is closed;
// Yes opens it and lists the fields upper-cased, No lists nothing.
TEST_F(FieldList, DatabaseFieldsAfterAsking)
{
    KM_OPEN_SERVER(Srv, kmtest::Server::PostgreSQL);
    const kmtest::ServerInfo S = Srv.info();
    Open();
    TkmReportDataOptions* DO = MainReport->DataOptions();
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    // A name of its own for each run keeps this connection apart from others.
    A.SetParamValue(cprName, kmtest::UniqueName(QStringLiteral("Fields")));
    apptest::SetServerParams(A, S);
    DO->SetDataSourceType(rdstDB);
    DO->SetConnectionAttrs(&A);
    DO->SetDatasetType(rdstQuery);
    // PostgreSQL folds the unquoted names to lower case and keeps the quoted "Due" as written. The
    // result columns are order_no, customer_name and Due, so the expected upper-casing has both
    // kinds to deal with.
    const QString Sql = QStringLiteral("select 1 as Order_No, 'x' as customer_name, current_date as \"Due\"");
    DO->SetDatasetText(Sql);
    // The question is asked only while the data set is closed, so the first request below must
    // start from that state.
    Form->CloseDataSet();

    {
        TPromptScript Prompts;
        Prompts.Answer(IDNO);
        QStringList L;
        GetPropertyValueList(181, L, -1, rdstDB);
        EXPECT_TRUE(L.isEmpty());
        // Stops the test here if there was no prompt, since first() needs a non-empty list.
        ASSERT_EQ(Prompts.Shown().size(), 1);
        EXPECT_EQ(Prompts.Shown().first().Message, GetLangStr(175));
        EXPECT_EQ(Prompts.Shown().first().Buttons, MB_YESNO);
        EXPECT_EQ(Prompts.Shown().first().Icon, MB_ICONWARNING);
    }
    // The server's own client names the columns.
    const kmtest::ScopedEnv Password("PGPASSWORD", S.password);
    // -X ignores a user's psql start-up file, and -A with -F prints unaligned columns parted by
    // commas. The first output line is then the plain header "order_no,customer_name,Due".
    const kmtest::ProcessResult Psql = kmtest::RunProcess(
        QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-F"), QStringLiteral(","),
                                 QStringLiteral("-h"), S.host, QStringLiteral("-p"), QString::number(S.port),
                                 QStringLiteral("-U"), S.user, QStringLiteral("-d"), S.database, QStringLiteral("-c"), Sql});
    ASSERT_EQ(Psql.exitCode, 0) << Psql.err.toStdString();
    const QStringList Columns = QString::fromUtf8(Psql.out).split(u'\n').first().split(u',');
    QStringList Upper;
    for (const QString& C : Columns)
        Upper << C.toUpper();
    // Checks the reference itself before the inspector's list is measured against it.
    ASSERT_EQ(Upper, (QStringList{QStringLiteral("ORDER_NO"), QStringLiteral("CUSTOMER_NAME"), QStringLiteral("DUE")}));
    {
        TPromptScript Prompts;
        // Yes leaves the data set open, and the last part of the test relies on that.
        Prompts.Answer(IDYES);
        QStringList L;
        GetPropertyValueList(181, L, -1, rdstDB);
        EXPECT_EQ(L, Upper);
        EXPECT_EQ(Prompts.Shown().size(), 1);
    }
    // With the data set open nothing is asked.
    TPromptScript Prompts;
    // No answer is scripted this time, and the empty prompt list shows that none was needed.
    QStringList L;
    GetPropertyValueList(181, L, -1, rdstDB);
    EXPECT_EQ(L, Upper);
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

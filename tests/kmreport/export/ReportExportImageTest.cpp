// Pages of formatted reports exported as pictures: read back by Pillow (size, format, palette,
// grey, separator rows), as metafiles through LibreOffice (their texts), and the failures of
// ranges that do not fit.
#include "../../kmcommon/documents/EmfTestSupport.h"
#include "../engine/ReportPagesTestSupport.h"
#include "../engine/ReportTestSupport.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_TextObjects.h"
#include "kmException.h"
#include "kmLang.h"
#include "kmLangPacks.h"
#include "kmReportExport.h"
#include "kmRtlFormat.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <vector>

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

QStringList Numbers(int N)
{
    QStringList L;
    for (int K = 1; K <= N; ++K)
        L << QStringLiteral("%1").arg(K);
    return L;
}

// A report on a list of lines, two records a page, each record's text in large red letters on
// a light blue band background.
class ReportImageExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        R = reporttest::NewBlankReport();
    }
    void TearDown() override
    {
        if (R && R->InPreview())
            R->UnloadPreview();
        R.reset();
    }
    void FormatLines(int Records)
    {
        R->DataOptions()->SetDataSourceType(rdstList);
        R->DataOptions()->SetDataList(Numbers(Records));
        TKMBand* Data = reporttest::ShowBand(*R, biData, 20);
        auto* Text = reporttest::AddText<TKMExpression>(Data, S("Record <<<dataset_field_val(1, 'ListItem')>>>"), 0, 0, 120, 12);
        Text->SetFontSize(20);
        Text->SetForegroundColor(S("#FF0000"));
        R->PageOptions()->SetRecordsPerPage(2);
        ASSERT_TRUE(R->FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    }
    // What Pillow reads: format, mode, width, height, and whether every pixel is grey.
    static std::string Pillow(const QString& File)
    {
        const kmtest::ProcessResult P = kmtest::RunPython(
            S("import sys\nfrom PIL import Image\nf = Image.open(sys.argv[1])\nim = f.convert('RGB')\n"
              "grey = all(r == g == b for (n, (r, g, b)) in im.getcolors(1 << 24))\n"
              "print(f.format, f.mode, im.size[0], im.size[1], 'grey' if grey else 'colour')"),
            {File});
        return P.exitCode == 0 ? P.out.trimmed().toStdString() : "Pillow failed: " + P.err.toStdString();
    }
    // Rows of an image (as Pillow reads it) whose every pixel is black.
    static std::string BlackRows(const QString& File)
    {
        const kmtest::ProcessResult P = kmtest::RunPython(
            S("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\nw, h = im.size\n"
              "px = im.load()\n"
              "print(*[y for y in range(h) if all(px[x, y] == (0, 0, 0) for x in range(w))])"),
            {File});
        return P.exitCode == 0 ? P.out.trimmed().toStdString() : "Pillow failed: " + P.err.toStdString();
    }

    kmtest::ScratchDir Scratch;
    std::unique_ptr<TKMReport> R;
};

struct TImageCase {
    TkmReportExportType Type;
    const char* Format;
    const char* Mode;
};

void PrintTo(const TImageCase& C, std::ostream* Os) { *Os << C.Format; }

const TImageCase ImageCases[] = {
    {retBmp, "BMP", "RGB"},
    {retPng, "PNG", "RGB"},
    {retJpeg, "JPEG", "RGB"},
    {retGif, "GIF", "P"},
};

class ReportImageFormats : public ReportImageExport, public ::testing::WithParamInterface<TImageCase> {};

} // namespace

TEST_P(ReportImageFormats, PagesStackUpInOnePictureOfTheFormat)
{
    const TImageCase& C = GetParam();
    FormatLines(6);
    ASSERT_EQ(R->PageCount(), 3);
    const qint32 W = R->PageOptions()->PageW();
    const qint32 H = R->PageOptions()->PageH();
    const QString Ext = ExportFormatFileExt(C.Type, true);

    // All pages, without and with the separating rows; colour, then grey.
    const QString Plain = Scratch.file(S("plain") + Ext);
    ExportPagesToImage(*R, Plain, C.Type, false, false, false, 1, 3, nullptr);
    EXPECT_EQ(Pillow(Plain), QStringLiteral("%1 %2 %3 %4 colour").arg(S(C.Format), S(C.Mode)).arg(W).arg(3 * H).toStdString());

    const QString Grey = Scratch.file(S("grey") + Ext);
    ExportPagesToImage(*R, Grey, C.Type, false, true, true, 1, 3, nullptr);
    // JPEG's colour subsampling may leave a trace of colour at the edges of the letters; its
    // grey is checked by the near-grey test below.
    if (C.Type != retJpeg) {
        EXPECT_EQ(Pillow(Grey), QStringLiteral("%1 %2 %3 %4 grey").arg(S(C.Format), S(C.Mode)).arg(W).arg(3 * H + 2).toStdString());
    }

    // A range of two pages.
    const QString Two = Scratch.file(S("two") + Ext);
    ExportPagesToImage(*R, Two, C.Type, false, false, false, 2, 3, nullptr);
    EXPECT_EQ(Pillow(Two), QStringLiteral("%1 %2 %3 %4 colour").arg(S(C.Format), S(C.Mode)).arg(W).arg(2 * H).toStdString());

    if (C.Type == retJpeg) {
        const kmtest::ProcessResult P = kmtest::RunPython(
            S("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
              "print(max(max(c) - min(c) for n, c in im.getcolors(1 << 24)) <= 8)"),
            {Grey});
        EXPECT_EQ(P.out.trimmed().toStdString(), "True") << P.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReportImageFormats, ::testing::ValuesIn(ImageCases));

TEST_F(ReportImageExport, SeparatorRowsLieBetweenPagesAndTheHandlerCountsThePages)
{
    FormatLines(6);
    ASSERT_EQ(R->PageCount(), 3);
    // Pages of 100 x 200 pixels: 600 rows without separation, 602 with black rows at 200 and
    // 401.
    R->PageOptions()->SetPageW(100);
    R->PageOptions()->SetPageH(200);
    std::vector<std::pair<qint32, qint32>> Calls;
    QObject* Sender = nullptr;
    const auto Handler = [&](QObject* Who, qint32 Done, qint32 Count) {
        Sender = Who;
        Calls.emplace_back(Done, Count);
    };
    const QString Joined = Scratch.file(S("joined.png"));
    ExportPagesToImage(*R, Joined, retPng, false, false, false, 1, 3, Handler);
    EXPECT_EQ(kmtest::DescribeImageWithPillow(Joined, {}), "PNG 100 600");
    EXPECT_EQ(BlackRows(Joined), "");
    EXPECT_EQ(Sender, R.get());
    EXPECT_EQ(Calls, (std::vector<std::pair<qint32, qint32>>{{1, 3}, {2, 3}, {3, 3}}));

    const QString Separated = Scratch.file(S("separated.png"));
    ExportPagesToImage(*R, Separated, retPng, false, true, false, 1, 3, nullptr);
    EXPECT_EQ(kmtest::DescribeImageWithPillow(Separated, {}), "PNG 100 602");
    EXPECT_EQ(BlackRows(Separated), "200 401");

    // One page never gets a separator.
    const QString Single = Scratch.file(S("single.png"));
    ExportPagesToImage(*R, Single, retPng, false, true, false, 2, 2, nullptr);
    EXPECT_EQ(kmtest::DescribeImageWithPillow(Single, {}), "PNG 100 200");
    EXPECT_EQ(BlackRows(Single), "");

    // Both bounds below 1: every page.
    const QString All = Scratch.file(S("all.bmp"));
    ExportPagesToImage(*R, All, retBmp, false, true, false, 0, 0, nullptr);
    EXPECT_EQ(kmtest::DescribeImageWithPillow(All, {}), "BMP 100 602");
}

TEST_F(ReportImageExport, SeparateFilesWriteOneFilePerPage)
{
    FormatLines(6);
    const qint32 W = R->PageOptions()->PageW();
    const qint32 H = R->PageOptions()->PageH();
    std::vector<qint32> Done;
    ExportPagesToImage(*R, Scratch.file(S("page.gif")), retGif, true, true, false, 2, 3,
                       [&](QObject*, qint32 D, qint32 N) {
                           Done.push_back(D);
                           EXPECT_EQ(N, 2);
                       });
    EXPECT_EQ(Done, (std::vector<qint32>{1, 2}));
    EXPECT_FALSE(QFile::exists(Scratch.file(S("page.gif"))));
    EXPECT_FALSE(QFile::exists(Scratch.file(S("page_1.gif"))));
    for (const char* Name : {"page_2.gif", "page_3.gif"})
        EXPECT_EQ(kmtest::DescribeImageWithPillow(Scratch.file(S(Name)), {}),
                  QStringLiteral("GIF %1 %2").arg(W).arg(H).toStdString());
    // The pages differ: each file shows its own page.
    EXPECT_NE(QImage(Scratch.file(S("page_2.gif"))), QImage(Scratch.file(S("page_3.gif"))));
}

TEST_F(ReportImageExport, RangesOutsideThePagesOrTooLargeFailClearlyBeforeAllocating)
{
    FormatLines(6);
    ASSERT_EQ(R->PageCount(), 3);
    const QString File = Scratch.file(S("out.png"));
    const auto Message = [&](qint32 First, qint32 Last, TkmReportExportType Type = retPng) -> std::string {
        try {
            ExportPagesToImage(*R, File, Type, false, true, false, First, Last, nullptr);
        } catch (const Exception& E) {
            return E.Message().toStdString();
        }
        return "no error";
    };
    // A bound below 1 means every page (0..2 and -1..3 draw all three); these are no pages.
    for (const auto& [First, Last] : std::vector<std::pair<qint32, qint32>>{{2, 1}, {1, 4}, {4, 4}})
        EXPECT_NE(Message(First, Last).find("does not lie within the report's pages 1 to 3"), std::string::npos)
            << First << ".." << Last << ": " << Message(First, Last);
    // In German the words are the pack's, the numbers the same.
    kmtest::ForEachLanguagePack([&](qint32 Index) {
        if (Index == 2)
            EXPECT_EQ(Message(1, 4), Format(GetLangStr(61095), {1, 4, 3}).toStdString());
    });
    EXPECT_FALSE(QFile::exists(File));

    // A page as tall as a thousand A4 pages: refused at once, nothing allocated or written.
    R->PageOptions()->SetPageH(1123 * 1000);
    QElapsedTimer T;
    T.start();
    const std::string Big = Message(1, 1);
    EXPECT_LT(T.elapsed(), 5000);
    EXPECT_NE(Big.find("make a picture of"), std::string::npos) << Big;
    EXPECT_NE(Big.find("Export fewer pages"), std::string::npos) << Big;
    EXPECT_FALSE(QFile::exists(File));
    // Three such pages overflow a 32-bit height: still the same clear error.
    EXPECT_NE(Message(1, 3).find("make a picture of"), std::string::npos);
    // GIF and JPEG hold at most 65,535 pixels a side: refused before the file is made.
    R->PageOptions()->SetPageH(30000);
    R->PageOptions()->SetPageW(10);
    EXPECT_NE(Message(1, 3, retGif).find("at most 65535 pixels a side"), std::string::npos) << Message(1, 3, retGif);
    EXPECT_FALSE(QFile::exists(File));

    // A report that was never formatted.
    TKMReport Empty;
    EXPECT_THROW(ExportPagesToImage(Empty, File, retPng, false, false, false, 1, 1, nullptr), Exception);
}

TEST_F(ReportImageExport, MetafilesRecordThePagesAndLibreOfficeShowsTheirTexts)
{
    FormatLines(4);
    ASSERT_EQ(R->PageCount(), 2);
    const qint32 W = R->PageOptions()->PageW();
    const qint32 H = R->PageOptions()->PageH();
    const QString File = Scratch.file(S("pages.emf"));
    qint32 Calls = 0;
    ExportPagesToImage(*R, File, retEmf, false, true, false, 1, 2, [&](QObject*, qint32, qint32) { ++Calls; });
    EXPECT_EQ(Calls, 2);
    const emftest::TEmfFile Emf = emftest::ReadEmf(File);
    ASSERT_EQ(Emf.Problems, QString());
    // Bounds are inclusive.
    EXPECT_EQ(Emf.Records.front().I32(16), W - 1);
    EXPECT_EQ(Emf.Records.front().I32(20), 2 * H);
    EXPECT_EQ(Emf.Texts(), (QStringList{S("Record 1"), S("Record 2"), S("Record 3"), S("Record 4")}));
    // The second page's texts lie one page and one separator row lower than the first's.
    const auto Out = Emf.OfType(84);
    ASSERT_EQ(Out.size(), 4u);
    EXPECT_EQ(Out[2]->I32(40) - Out[0]->I32(40), H + 1);
    // Red text; grey scale makes it grey.
    bool Red = false;
    for (const auto* C : Emf.OfType(24))
        Red = Red || C->U32(8) == 0x0000FF;
    EXPECT_TRUE(Red);
    const QString GreyFile = Scratch.file(S("grey.emf"));
    ExportPagesToImage(*R, GreyFile, retEmf, false, false, true, 1, 2, nullptr);
    const emftest::TEmfFile GreyEmf = emftest::ReadEmf(GreyFile);
    ASSERT_EQ(GreyEmf.Problems, QString());
    bool GreyText = false;
    for (const auto* C : GreyEmf.OfType(24)) {
        const quint32 Colour = C->U32(8);
        EXPECT_TRUE((Colour & 0xFF) == ((Colour >> 8) & 0xFF) && (Colour & 0xFF) == ((Colour >> 16) & 0xFF)) << std::hex << Colour;
        GreyText = GreyText || Colour == 0x4C4C4Cu;
    }
    EXPECT_TRUE(GreyText);
    // Without separation the picture is two pages high.
    EXPECT_EQ(GreyEmf.Records.front().I32(20), 2 * H - 1);

    KM_REQUIRE(emftest::HaveLibreOffice(), "LibreOffice (soffice) not installed");
    KM_REQUIRE_PROGRAM("pdftotext");
    std::string Log;
    const QString Pdf = emftest::EmfToPdf(File, Scratch.path(), &Log);
    ASSERT_FALSE(Pdf.isEmpty()) << Log;
    const QString Text = emftest::PdfText(Pdf);
    qsizetype From = 0;
    for (const char* E : {"Record 1", "Record 2", "Record 3", "Record 4"}) {
        const qsizetype At = Text.indexOf(S(E), From);
        ASSERT_GE(At, 0) << "missing or out of order: " << E << "\n" << Text.toStdString();
        From = At;
    }
}

TEST(ReportImageKinds, EachImageCodeGivesItsFileKindAndEveryOtherCodeABitmap)
{
    const std::pair<TkmReportExportType, TGraphicFileKind> Cases[] = {
        {retPng, gfkPng},     {retJpeg, gfkJpeg},   {retGif, gfkGif},       {retEmf, gfkMetafile},
        {retBmp, gfkBitmap},  {retNone, gfkBitmap}, {retPdf, gfkBitmap},    {RetText, gfkBitmap},
        {TkmReportExportType(200), gfkBitmap}};
    for (const auto& [Type, Kind] : Cases)
        EXPECT_EQ(ExportTypeToGraphicFileKind(Type), Kind) << int(Type);
}

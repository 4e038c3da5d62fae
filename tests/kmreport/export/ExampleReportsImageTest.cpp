// The example report templates, formatted on the example database and exported as pictures:
// Pillow reads the first pages at the page's size in PNG, BMP, JPEG and GIF (with its palette, and
// grey when asked), and the first page as a metafile, played by LibreOffice, shows every word
// that the PDF export of the same page shows.
#include "../../kmcommon/documents/EmfTestSupport.h"
#include "../engine/ExampleReportsTestSupport.h"
#include "../engine/ReportTestSupport.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "kmReportExport.h"
#include "kmReportExportPDF.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <string>

using namespace exampletest;

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

class ExampleReportsImage : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { RegisterTestObjects(); }
    // Runs even when a fatal assertion has ended the test body early, so a report still in preview
    // is unloaded before the fixture destroys R.
    void TearDown() override
    {
        if (R.InPreview())
            R.UnloadPreview();
    }
    kmtest::ScratchDir Scratch;
    TKMReport R;
};

// Collecting into a set drops order, repeats and spacing, so two texts can be compared even when
// their lines are laid out differently.
QSet<QString> Words(const QString& Text)
{
    const QStringList L = Text.split(QRegularExpression(S("\\s+")), Qt::SkipEmptyParts);
    return QSet<QString>(L.begin(), L.end());
}

} // namespace

TEST_P(ExampleReportsImage, EveryPageComesOutAtItsSizeInEachFormat)
{
    FormatExample(R, GetParam());
    // A fatal assertion inside FormatExample returns only from that function, so the test has to
    // stop itself here before it uses a report that was not formatted.
    if (HasFatalFailure())
        return;
    // The first pages (at most four) keep the pictures of long reports small.
    const int N = std::min(R.PageCount(), 4);
    const int W = R.PageOptions()->PageW();
    const int H = R.PageOptions()->PageH();
    struct TCase {
        TkmReportExportType Type;
        bool Grey;
        const char* Expected; // format, mode, and what the colours are
    };
    // The mode is read before the script converts to RGB, so GIF reports its palette as P. The
    // grey BMP stays in mode RGB; the script adds "grey" only if every colour has equal red, green
    // and blue.
    const TCase Cases[] = {{retPng, false, "PNG RGB"}, {retBmp, true, "BMP RGB grey"}, {retJpeg, false, "JPEG RGB"},
                           {retGif, false, "GIF P"}};
    for (const TCase& C : Cases) {
        const QString File = Scratch.file(S("example") + ExportFormatFileExt(C.Type, true));
        ExportPagesToImage(R, File, C.Type, false, true, C.Grey, 1, N, nullptr);
        // The getcolors limit of 1 << 24 covers every possible RGB value, so it never returns None
        // for too many colours. More than 1000 pixels that are not white count as ink, which
        // catches a blank picture of the right size.
        const kmtest::ProcessResult P = kmtest::RunPython(
            S("import sys\nfrom PIL import Image\nf = Image.open(sys.argv[1])\nim = f.convert('RGB')\n"
              "cs = im.getcolors(1 << 24)\n"
              "grey = ' grey' if sys.argv[2] == '1' and all(r == g == b for n, (r, g, b) in cs) else ''\n"
              "ink = sum(n for n, c in cs if c != (255, 255, 255))\n"
              "print(f.format, f.mode + grey, im.size[0], im.size[1], 'ink' if ink > 1000 else 'blank')"),
            {File, C.Grey ? S("1") : S("0")});
        // The pages are expected in one picture, stacked with one pixel row between neighbours: 4
        // pages of height 1000 give 4 * 1000 + 3 = 4003.
        EXPECT_EQ(P.out.trimmed().toStdString(),
                  QStringLiteral("%1 %2 %3 ink").arg(S(C.Expected)).arg(W).arg(N * H + N - 1).toStdString())
            << P.err.toStdString();
    }
}

TEST_P(ExampleReportsImage, TheMetafileOfAPageShowsWhatThePdfOfThatPageShows)
{
    KM_REQUIRE(emftest::HaveLibreOffice(), "LibreOffice (soffice) not installed");
    KM_REQUIRE_PROGRAM("pdftotext");
    FormatExample(R, GetParam());
    if (HasFatalFailure())
        return;
    const QString Emf = Scratch.file(S("page1.emf"));
    ExportPagesToImage(R, Emf, retEmf, false, false, false, 1, 1, nullptr);
    const emftest::TEmfFile Records = emftest::ReadEmf(Emf);
    ASSERT_EQ(Records.Problems, QString());

    TkmReportExportPdf E(&R);
    E.FileName = Scratch.file(S("page1-reference.pdf"));
    E.PageStart = 1;
    E.PageEnd = 1;
    ASSERT_TRUE(E.Execute());
    const QSet<QString> Expected = Words(emftest::PdfText(E.FileName));
    // Without a minimum of words, an empty reference text would let the comparison below pass with
    // nothing checked.
    ASSERT_GT(Expected.size(), 5);

    std::string Log;
    const QString Pdf = emftest::EmfToPdf(Emf, Scratch.path(), &Log);
    ASSERT_FALSE(Pdf.isEmpty()) << Log;
    const QSet<QString> Shown = Words(emftest::PdfText(Pdf));
    QStringList Missing;
    // The check goes one way: words found only in the metafile's text do not fail it.
    for (const QString& W : Expected)
        if (!Shown.contains(W))
            Missing << W;
    // QSet has no fixed iteration order; sorting keeps the failure message the same from run to
    // run.
    Missing.sort();
    EXPECT_TRUE(Missing.isEmpty()) << Missing.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleReportsImage, ::testing::Range(0, ExampleCount),
                         [](const ::testing::TestParamInfo<int>& Info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "customer-list.dtt" becomes customer_list_dtt.
                             std::string Name = ExampleFiles[Info.param];
                             for (char& C : Name)
                                 if (!std::isalnum(static_cast<unsigned char>(C)))
                                     C = '_';
                             return Name;
                         });

// The HTML report exporter: the document in both layouts, its CSS classes and image folder,
// hostile report texts kept inert, and the files checked by tidy and xmllint.
#include "TableExportTestSupport.h"
#include "KMReport_Pictures.h"
#include "kmReportExport.h"
#include "kmReportExportHtml.h"

#include <QRegularExpression>

using namespace tableexporttest;

namespace {

constexpr float Step = 25.4f / 8;

// Adds the HTML export step to the shared table fixture, which supplies the report R, the scratch
// folder and the helpers for bands and labels.
class HtmlExport : public TableExport {
protected:
    // Each call makes a new exporter, so settings from an earlier call do not carry over. A second
    // call with the same name writes to the same path, so a test must finish with one export's
    // file before making the next.
    QString ExportHtml(const std::function<void(TkmReportExportHtml&)>& Setup = nullptr,
                       const QString& Name = QStringLiteral("report.html"))
    {
        Path = Scratch.file(Name);
        TkmReportExportHtml E(R.get());
        E.FileName = Path;
        // A fixed line separator lets the tests split and compare lines with a plain newline. It
        // is set before Setup runs, so a test can still replace it.
        E.LineSeparator = QStringLiteral("\n");
        if (Setup)
            Setup(E);
        // An ASSERT cannot be used here because the function returns a value; after a failure the
        // file is still read and the caller's checks run too.
        EXPECT_TRUE(E.Execute());
        return QString::fromUtf8(Read(Path));
    }
    // Finds the first From and then the first To behind it, and returns what lies between, or a
    // null string when either is missing. For "a{b}" with the two braces, A is 1 and B is 3, so
    // mid(2, 1) gives "b".
    static QString Between(const QString& Text, const QString& From, const QString& To)
    {
        const qsizetype A = Text.indexOf(From);
        const qsizetype B = Text.indexOf(To, A + From.size());
        return A < 0 || B < 0 ? QString() : Text.mid(A + From.size(), B - A - From.size());
    }
    // The file written by the latest ExportHtml call, for checks that need the bytes or a file
    // name rather than the decoded text.
    QString Path;
};

// What tidy and xmllint say about an HTML file; empty when neither reports an error.
QString HtmlProblems(const QString& File)
{
    QString Problems;
    const kmtest::ProcessResult Tidy =
        kmtest::RunProcess(QStringLiteral("tidy"), {QStringLiteral("-errors"), QStringLiteral("-quiet"), File});
    // 0 clean, 1 warnings only, 2 errors.
    if (Tidy.exitCode >= 2)
        Problems += QString::fromUtf8(Tidy.err);
    // xmllint parses the file as HTML, and --noout stops it from printing the parsed document.
    const kmtest::ProcessResult Lint = kmtest::RunProcess(
        QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), File});
    // The HTML parser recovers from many errors and can still exit with 0, so text on the error
    // stream counts as a problem as well.
    if (Lint.exitCode != 0 || !Lint.err.isEmpty())
        Problems += QString::fromUtf8(Lint.err);
    return Problems;
}

} // namespace

TEST_F(HtmlExport, OneLabelGivesTheWholeDocumentInOrder)
{
    UseLines({QStringLiteral("x")});
    AddText(ShowBand(biReportTitle, 10), QStringLiteral("Hello & <world>"), 0, 0, 30, 5);
    ASSERT_TRUE(Format());
    const QString Html = ExportHtml([](TkmReportExportHtml& E) {
        E.Encoding = QStringLiteral("utf8");
        E.DocTitle = QStringLiteral("Title");
    });
    // The byte order mark has to be checked on the raw bytes: QString::fromUtf8 drops it, which is
    // why the first decoded line below starts directly with the doctype.
    EXPECT_TRUE(Read(Path).startsWith("\xEF\xBB\xBF<!DOCTYPE html>\n"));
    const QStringList Lines = Html.split(u'\n');
    // Stops the test before the fixed indexes below could reach past the end of a short document.
    ASSERT_GE(Lines.size(), 17) << Html.toStdString();
    EXPECT_EQ(Lines.mid(0, 6), (QStringList{QStringLiteral("<!DOCTYPE html>"), QStringLiteral("<html>"),
                                            QStringLiteral("<head>"), QStringLiteral("<meta charset=\"UTF-8\">"),
                                            QStringLiteral("<title>Title</title>"), QStringLiteral("<style>")}))
        << Html.toStdString();
    // Index 5 is the style tag and index 7 the first class; the line between them is not checked
    // here.
    EXPECT_EQ(Lines.at(7), QStringLiteral(".style1 {"));
    // The band, then the label, each a positioned element with a class of its own.
    static const QRegularExpression Div(QStringLiteral(
        "^<div class=\"style2\" style=\"left:\\d+px;top:\\d+px;width:\\d+px;height:\\d+px; z-index:1\">"
        "Hello &amp; &lt;world&gt;</div>$"));
    const qsizetype Body = Lines.indexOf(QStringLiteral("<body>"));
    // Also guards the Body - 1 lookup below, because indexOf gives -1 when no line is exactly the
    // body tag.
    ASSERT_GT(Body, 0);
    EXPECT_EQ(Lines.at(Body - 1), QStringLiteral("</head>"));
    EXPECT_TRUE(Lines.at(Body + 1).startsWith(QStringLiteral("<div class=\"style1\" style=\"left:"))) << Html.toStdString();
    EXPECT_TRUE(Div.match(Lines.at(Body + 2)).hasMatch()) << Lines.at(Body + 2).toStdString();
    // The file ends with a line separator, so splitting leaves one empty string after the closing
    // html tag.
    EXPECT_EQ(Lines.mid(Body + 3), (QStringList{QStringLiteral("</body>"), QStringLiteral("</html>"), QString()}));
    // The class places the box absolutely with the label's font and padding.
    const QString Rule = Between(Html, QStringLiteral(".style2 {"), QStringLiteral("}"));
    // Looking for the declarations one by one leaves their order within the rule free.
    for (const char* D : {"font-family:Arial, Helvetica, sans-serif;", "font-size:8pt;", "position:absolute;",
                          "padding:2px;", "white-space: nowrap;", "overflow: hidden;", "vertical-align:top;"})
        EXPECT_TRUE(Rule.contains(QLatin1String(D))) << D << "\n" << Rule.toStdString();
}

// Classes are shared by look, not by text or position: three labels that differ in just those two
// use one class until one of them gets another font size. The same report then shows how the head
// changes with the HTML version.
TEST_F(HtmlExport, VersionsAndClassesSharedByLook)
{
    UseLines({QStringLiteral("x")});
    TKMBand* Title = ShowBand(biReportTitle, 30);
    AddText(Title, QStringLiteral("one"), 0, 0);
    AddText(Title, QStringLiteral("two"), 40, 0);
    TKMLabel* Third = AddText(Title, QStringLiteral("three"), 0, 10);
    ASSERT_TRUE(Format());
    QString Html = ExportHtml();
    // The band has the first class, the three labels share the second.
    EXPECT_EQ(Html.count(QStringLiteral("class=\"style2\"")), 3);
    EXPECT_FALSE(Html.contains(QStringLiteral(".style3")));

    // The report is formatted again after the change so that the exported pages carry the new
    // size. The third label then no longer matches the other two and needs a third class.
    Third->SetFontSize(9);
    ASSERT_TRUE(Format());
    Html = ExportHtml([](TkmReportExportHtml& E) {
        // Version 4 brings the transitional doctype, the long form of the charset meta tag and a
        // type attribute on the style tag.
        E.HTMLVer = 4.0f;
        E.Encoding = QStringLiteral("windows-1252");
    });
    EXPECT_TRUE(Html.startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n")));
    EXPECT_TRUE(Html.contains(QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1252\">")));
    EXPECT_TRUE(Html.contains(QStringLiteral("<style type=\"text/css\">")));
    EXPECT_TRUE(Html.contains(QStringLiteral(".style3")));
    EXPECT_EQ(Html.count(QStringLiteral("class=\"style3\"")), 1);

    // At version 3 the doctype line stays empty, so the document opens with a bare line break. The
    // windows-1252 setting went with the previous exporter, and the title directly follows the
    // head tag.
    Html = ExportHtml([](TkmReportExportHtml& E) { E.HTMLVer = 3.0f; });
    EXPECT_TRUE(Html.startsWith(QStringLiteral("\n<html>\n<head>\n<title></title>\n")));
}

TEST_F(HtmlExport, TextsWrapFontsMapAndLinksAreFiltered)
{
    UseLines({QStringLiteral("x")});
    TKMBand* Title = ShowBand(biReportTitle, 80);
    // With word wrap on, the carriage return and line feed together become a single br tag; the
    // label below without word wrap keeps its plain line feed.
    TKMLabel* Wrapped = AddText(Title, QStringLiteral("a<b\r\nc"), 0, 0);
    Wrapped->SetWordWrap(true);
    AddText(Title, QStringLiteral("d\ne"), 0, 10);
    AddText(Title, QStringLiteral("ms"), 0, 20)->SetFontName(QStringLiteral("Microsoft Sans Serif"));
    AddText(Title, QStringLiteral("segoe"), 0, 30)->SetFontName(QStringLiteral("Segoe UI"));
    AddText(Title, QStringLiteral("tahoma"), 0, 40)->SetFontName(QStringLiteral("Tahoma"));
    // The blanks around the address are trimmed, and the ampersand and quotes are escaped, so that
    // the address stays within its href attribute.
    AddText(Title, QStringLiteral("web"), 40, 0)->SetHyperLink(QStringLiteral(" https://example.com/a?b=1&c=\"2\" "));
    AddText(Title, QStringLiteral("mail"), 40, 10)->SetHyperLink(QStringLiteral("mailto:x@example.com"));
    AddText(Title, QStringLiteral("script"), 40, 20)->SetHyperLink(QStringLiteral("javascript:alert(1)"));
    // Browsers drop tabs inside an address, so this one would run as script if it were written out
    // as a link.
    AddText(Title, QStringLiteral("tab"), 40, 30)->SetHyperLink(QStringLiteral("java\tscript:alert(1)"));
    AddText(Title, QStringLiteral("data"), 40, 40)->SetHyperLink(QStringLiteral("DATA:text/html,<script>"));
    ASSERT_TRUE(Format());
    const QString Html = ExportHtml();
    EXPECT_TRUE(Html.contains(QStringLiteral(">a&lt;b<br>c</div>"))) << Html.toStdString();
    EXPECT_TRUE(Html.contains(QStringLiteral(">d\ne</div>"))) << Html.toStdString();
    for (const char* Family : {"font-family:Arial, Helvetica, sans-serif;", "font-family:\"Segoe UI\";", "font-family:Tahoma;"})
        EXPECT_TRUE(Html.contains(QLatin1String(Family))) << Family;
    EXPECT_TRUE(Html.contains(QStringLiteral("<a href=\"https://example.com/a?b=1&amp;c=&quot;2&quot;\">web</a>")))
        << Html.toStdString();
    EXPECT_TRUE(Html.contains(QStringLiteral("<a href=\"mailto:x@example.com\">mail</a>")));
    // A refused link costs the label its anchor but not its text, which still appears directly in
    // the div.
    for (const char* Inert : {">script</div>", ">tab</div>", ">data</div>"})
        EXPECT_TRUE(Html.contains(QLatin1String(Inert))) << Inert;
    EXPECT_FALSE(Html.contains(QStringLiteral("javascript"), Qt::CaseInsensitive));
    // Counting the anchors also covers the tab and data addresses, which the search for
    // "javascript" cannot find; just the web and mail labels may be links.
    EXPECT_EQ(Html.count(QStringLiteral("<a ")), 2);
}

TEST_F(HtmlExport, HostileTextsComeOutInert)
{
    KM_REQUIRE_PROGRAM("tidy");
    KM_REQUIRE_PROGRAM("xmllint");
    // The two lines are the records of the list, so the markup reaches the report as data through
    // the expression below and not as label text.
    UseLines({QStringLiteral("<script>alert(1)</script>"), QStringLiteral("\"><img src=x onerror=alert(2)>")});
    TKMBand* Data = ShowBand(biData, 8);
    TKMLabel* Value = AddText<TKMExpression>(Data, QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"), 0, 0, 80);
    // The leading quote would close the href attribute and start an event handler if it were
    // written unescaped.
    Value->SetHyperLink(QStringLiteral("\" onmouseover=\"alert(3)"));
    // Colours and font names that try to leave the style sheet.
    TKMLabel* Styled = AddText(Data, QStringLiteral("styled"), 90, 0, 30);
    // This name would end the declaration, the rule and the style element in turn, and then open a
    // script.
    Styled->SetFontName(QStringLiteral("x;}</style><script>alert(4)</script>"));
    ASSERT_TRUE(Format());
    // Both layouts are exported from the same formatted pages. The second pass overwrites the
    // first one's file, so the checks, including tidy and xmllint, have to run inside the loop.
    for (const bool Table : {false, true}) {
        SCOPED_TRACE(Table);
        const QString Html = ExportHtml([&](TkmReportExportHtml& E) {
            E.DocTitle = QStringLiteral("</title><script>alert(5)</script>");
            E.Encoding = QStringLiteral("UTF-8");
            E.SetDocumentLayout(Table ? hdlTable : hdlDivs);
        });
        // The escaped texts contain "&lt;script" and so do not match; a hit means that a real tag
        // got through from the data, the font name or the title.
        EXPECT_FALSE(Html.contains(QStringLiteral("<script"))) << Html.toStdString();
        EXPECT_FALSE(Html.contains(QStringLiteral("<img"))) << Html.toStdString();
        // The pattern includes the raw quote, since the word itself may remain as long as the
        // quote after it is escaped.
        EXPECT_FALSE(Html.contains(QStringLiteral("onmouseover=\""))) << Html.toStdString();
        // The single closing tag is the exporter's own; a second one would come from the font
        // name.
        EXPECT_EQ(Html.count(QStringLiteral("</style>")), 1);
        EXPECT_TRUE(Html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
        EXPECT_TRUE(Html.contains(QStringLiteral("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;")));
        EXPECT_TRUE(Html.contains(QStringLiteral("<title>&lt;/title&gt;&lt;script&gt;alert(5)&lt;/script&gt;</title>")));
        EXPECT_EQ(HtmlProblems(Path), QString());
    }
}

TEST_F(HtmlExport, PicturesShapesAndCheckBoxesBecomeImageFiles)
{
    UseLines({QStringLiteral("x")});
    TKMBand* Title = ShowBand(biReportTitle, 30);
    auto* Picture = new TKMImage(Title);
    // The tag checked below gives this bitmap's own 40 by 20 pixels, although the box on the band
    // is set in millimetres.
    QImage Red(40, 20, QImage::Format_RGB32);
    Red.fill(Qt::red);
    Picture->AssignPicture(Red);
    Picture->SetLeftMM(0);
    Picture->SetWidthMM(20);
    Picture->SetHeightMM(10);
    Picture->SetHyperLink(QStringLiteral("https://example.com/"));
    AddCheckbox(Title, true, 30);
    auto* Shape = new TKMShape(Title);
    Shape->SetLeftMM(50);
    Shape->SetWidthMM(10);
    Shape->SetHeightMM(10);
    ASSERT_TRUE(Format());

    // The blanks around the type name are ignored, and "jpeg" leads to files with the extension
    // jpg.
    QString Html = ExportHtml([](TkmReportExportHtml& E) { E.TargetImageType = QStringLiteral(" jpeg "); });
    EXPECT_TRUE(Html.contains(QStringLiteral("<a href=\"https://example.com/\"><img src=\"report_files/kmrepexp000001.jpg\" "
                                             "width=\"40\" height=\"20\" alt=\"\"></a>")))
        << Html.toStdString();
    // Sorting by name makes the comparison independent of the order in which the file system lists
    // the folder. The numbers run on over all three kinds of object.
    const QStringList Files = QDir(Scratch.file(QStringLiteral("report_files"))).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(Files, (QStringList{QStringLiteral("kmrepexp000001.jpg"), QStringLiteral("kmrepexp000002.jpg"),
                                  QStringLiteral("kmrepexp000003.jpg")}));
    // Every image the document names is there, with the size it names.
    static const QRegularExpression Img(QStringLiteral("<img src=\"([^\"]+)\" width=\"(\\d+)\" height=\"(\\d+)\""));
    int Images = 0;
    for (auto M = Img.globalMatch(Html); M.hasNext(); ++Images) {
        const auto One = M.next();
        const QImage I(Scratch.file(One.captured(1)));
        // An image that is missing or unreadable loads as a null QImage of size 0 by 0, so this
        // comparison fails for it too.
        EXPECT_EQ(I.size(), QSize(One.captured(2).toInt(), One.captured(3).toInt())) << One.captured(1).toStdString();
    }
    // Without the count, a document in which the pattern matched nothing would pass the loop
    // unchecked.
    EXPECT_EQ(Images, 3);
    // JPEG keeps no transparency: what the shape leaves clear is white, not black.
    const QImage ShapeJpeg(Scratch.file(QStringLiteral("report_files/kmrepexp000003.jpg")));
    // The centre lies inside the shape's outline. The limit of 200 out of 255 leaves room for JPEG
    // loss while still telling white from black.
    EXPECT_GT(qGray(ShapeJpeg.pixel(ShapeJpeg.width() / 2, ShapeJpeg.height() / 2)), 200);

    // PNG, into a folder that exists already.
    Html = ExportHtml();
    EXPECT_TRUE(Html.contains(QStringLiteral("report_files/kmrepexp000001.png")));
    // PNG is lossless, so the colour can be compared exactly, which the JPEG files would not
    // allow.
    EXPECT_EQ(QImage(Scratch.file(QStringLiteral("report_files/kmrepexp000001.png"))).pixelColor(5, 5), QColor(Qt::red));

    // A folder that cannot be made is an error, not a report without pictures.
    QFile Blocker(Scratch.file(QStringLiteral("blocked_files")));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    // The exporter is set up by hand because ExportHtml expects Execute to succeed.
    TkmReportExportHtml E(R.get());
    E.FileName = Scratch.file(QStringLiteral("blocked.html"));
    const QString Message = RaisedMessage([&] { E.Execute(); });
    EXPECT_TRUE(Message.contains(QStringLiteral("blocked_files"))) << Message.toStdString();
    // The failed export must not leave an HTML file behind either.
    EXPECT_FALSE(QFile::exists(Scratch.file(QStringLiteral("blocked.html"))));
}

TEST_F(HtmlExport, DivisionsLeaveOutPageHeadersAndStackThePages)
{
    UseLines({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    AddText(ShowBand(biPageHeader, 10), QStringLiteral("Header"));
    // Puts the header on page 1 as well, so that the separate pages below show it twice.
    R->Bands(biPageHeader)->SetOnFirstPage(true);
    AddText(ShowBand(biColumnHeader, 10), QStringLiteral("Column"));
    AddText<TKMExpression>(ShowBand(biData, 10), QStringLiteral("row <<<dataset_field_val(1, 'ListItem')>>>"));
    AddText(ShowBand(biPageFooter, 10), QStringLiteral("Footer"));
    R->PageOptions()->SetRecordsPerPage(2);
    ASSERT_TRUE(Format());
    ASSERT_EQ(R->PageCount(), 2);

    static const QRegularExpression Top(QStringLiteral("top:(\\d+)px;[^>]*>(row \\d|Column|Header|Footer)<"));
    // Maps each text found to its top position. A text that occurs on both pages, such as the
    // column header, keeps its last position; the row texts are unique, so their values are
    // unambiguous.
    const auto Tops = [](const QString& Html) {
        QMap<QString, qint32> T;
        for (auto M = Top.globalMatch(Html); M.hasNext();) {
            const auto One = M.next();
            T.insert(One.captured(2), One.captured(1).toInt());
        }
        return T;
    };
    const QMap<QString, qint32> Joined = Tops(ExportHtml());
    EXPECT_FALSE(Joined.contains(QStringLiteral("Header")));
    EXPECT_FALSE(Joined.contains(QStringLiteral("Footer")));
    // Reading a missing key from a const QMap gives 0, so if no row were found the comparison
    // below would be 0 against 0 and pass.
    ASSERT_TRUE(Joined.contains(QStringLiteral("row 3")));
    // Page 2's first row follows page 1's last one by one band's height.
    EXPECT_EQ(Joined[QStringLiteral("row 3")] - Joined[QStringLiteral("row 2")],
              Joined[QStringLiteral("row 2")] - Joined[QStringLiteral("row 1")]);

    const QString Separate = ExportHtml([](TkmReportExportHtml& E) { E.SeparatePages = true; });
    EXPECT_EQ(Separate.count(QStringLiteral(">Header<")), 2);
    EXPECT_EQ(Separate.count(QStringLiteral(">Footer<")), 2);
    const QMap<QString, qint32> Pages = Tops(Separate);
    // Rows 1 and 3 each come first on their page, at the same height, so exactly one full page
    // height lies between them.
    EXPECT_EQ(Pages[QStringLiteral("row 3")] - Pages[QStringLiteral("row 1")], R->PageOptions()->PageH());

    // A range that starts later begins at the top, as the first page does.
    const QMap<QString, qint32> Second = Tops(ExportHtml([](TkmReportExportHtml& E) {
        E.PageStart = 2;
        E.PageEnd = 2;
    }));
    // Row 3 is the first record of page 2. It has to land where row 1 does in the full export,
    // without the offset of the page left out.
    EXPECT_EQ(Second[QStringLiteral("row 3")], Joined[QStringLiteral("row 1")]);
}

TEST_F(HtmlExport, TableLayoutSpansCellsAndPlacesReportLevelObjects)
{
    KM_REQUIRE_PROGRAM("tidy");
    KM_REQUIRE_PROGRAM("xmllint");
    UseLines({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The band is four steps high: the big text fills that height, while "top" and "low" take two
    // steps each, so a record needs at least two table rows.
    TKMBand* Data = ShowBand(biData, 4 * Step);
    // A tall wide text beside two rows of small ones, and a gap of empty grid rows after it.
    AddText<TKMExpression>(Data, QStringLiteral("big <<<dataset_field_val(1, 'ListItem')>>>"), 0, 0, 6 * Step, 4 * Step);
    AddText(Data, QStringLiteral("top"), 6 * Step, 0, 3 * Step, 2 * Step);
    AddText(Data, QStringLiteral("low"), 6 * Step, 2 * Step, 3 * Step, 2 * Step);
    AddText(ShowBand(biTotals, 10 * Step), QStringLiteral("end"), 0, 8 * Step, 3 * Step, 2 * Step);
    // Adding the text to the report itself, not to a band, makes it a report-level object placed
    // by its page position.
    AddText(R.get(), QStringLiteral("stamp"), 100, 250, 30, 5);
    R->PageOptions()->SetRecordsPerPage(2);
    ASSERT_TRUE(Format());
    ASSERT_EQ(R->PageCount(), 2);
    const QString Html = ExportHtml([](TkmReportExportHtml& E) {
        E.SetDocumentLayout(hdlTable);
        E.AdjustCellBounds = true;
    });
    EXPECT_EQ(HtmlProblems(Path), QString());
    // The report-level object is a positioned element before the table.
    const qsizetype Stamp = Html.indexOf(QStringLiteral(">stamp</div>"));
    const qsizetype Table = Html.indexOf(QStringLiteral("<table style=\"width:"));
    ASSERT_GT(Stamp, 0);
    EXPECT_LT(Stamp, Table);
    // Both pages go into one table, not one table per page.
    EXPECT_EQ(Html.count(QStringLiteral("<table")), 1);
    // One spanning cell per record, on the first page and the next; the rows under it have no
    // cell for the covered columns.
    static const QRegularExpression Big(QStringLiteral("<td colspan=(\\d+) rowspan=(\\d+)[^>]*>big [abc]</td>"));
    int Spans = 0;
    for (auto M = Big.globalMatch(Html); M.hasNext(); ++Spans) {
        const auto One = M.next();
        // These are lower bounds, so the test does not depend on how finely the exporter divides
        // the grid.
        EXPECT_GE(One.captured(1).toInt(), 2);
        EXPECT_GE(One.captured(2).toInt(), 2);
    }
    // Three records at two a page give two spanning cells from the first page and one from the
    // second.
    EXPECT_EQ(Spans, 3);
    const QStringList Rows = Html.split(u'\n').filter(QStringLiteral("<tr"));
    qsizetype Widest = 0;
    // The widest row serves as the measure for a row without covered columns. A row holding "low"
    // must have fewer cells, because the big cell from the row above still occupies its columns
    // there.
    for (const QString& Row : Rows)
        Widest = std::max(Widest, Row.count(QStringLiteral("<td")));
    for (const QString& Row : Rows) {
        if (Row.contains(QStringLiteral(">low</td>"))) {
            EXPECT_LT(Row.count(QStringLiteral("<td")), Widest) << Row.toStdString();
        }
    }
    // Empty rows between the last record and the totals carry their height.
    EXPECT_TRUE(Html.contains(QRegularExpression(QStringLiteral("<tr[^>]* style=\"height:\\d+px;\"><td[^>]*></td>"))))
        << Html.toStdString();
    // Reading order: a, top, low, b, ..., c, end.
    qsizetype From = 0;
    for (const char* T : {"big a", "top", "low", "big b", "big c", "end"}) {
        // Each search starts at the previous hit, so a text that appears too early in the document
        // is not found and the check fails.
        const qsizetype At = Html.indexOf(QLatin1String(T), From);
        ASSERT_GE(At, 0) << T;
        From = At;
    }
}

TEST_F(HtmlExport, ExportReportChoosesTheLayoutAndChecksTheRange)
{
    UseLines({QStringLiteral("x"), QStringLiteral("y")});
    AddText<TKMExpression>(ShowBand(biData, 6), QStringLiteral("<<<dataset_field_val(1, 'ListItem')>>>"));
    // One record a page makes two pages, which the progress counts and the page ranges below rely
    // on.
    R->PageOptions()->SetRecordsPerPage(1);
    ASSERT_TRUE(Format());
    const QString Out = Scratch.file(QStringLiteral("out.html"));
    QList<QPair<int, int>> Progress;
    const auto Handler = [&](QObject*, qint32 Done, qint32 Count) { Progress << qMakePair(Done, Count); };
    ExportReport(*R, Out, retHtml, false, 12, 8, QStringLiteral("T"), QString(), u'\t', QStringLiteral("\r\n"),
                 QStringLiteral("utf-8"), -1, -1, true, true, Handler, QStringLiteral("PNG"), QStringLiteral("table"));
    const QString Html = QString::fromUtf8(Read(Out));
    EXPECT_TRUE(Html.contains(QStringLiteral("<table")));
    // The encoding name is written in its standard form, and the line ends follow the separator
    // passed in, here a carriage return and line feed.
    EXPECT_TRUE(Html.contains(QStringLiteral("<meta charset=\"UTF-8\">\r\n")));
    // The handler is called once per page with the pages done and the total.
    EXPECT_EQ(Progress, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));

    // Exports page 2 alone, without a progress handler; the layout name is recognised in capitals
    // too.
    ExportReport(*R, Out, retHtml, false, 12, 8, QString(), QString(), u'\t', QStringLiteral("\n"), QString(), 2, 2,
                 false, false, nullptr, QStringLiteral("PNG"), QStringLiteral("DIVISIONS"));
    const QString Divs = QString::fromUtf8(Read(Out));
    EXPECT_FALSE(Divs.contains(QStringLiteral("<table")));
    EXPECT_TRUE(Divs.contains(QStringLiteral(">y</div>")));
    EXPECT_FALSE(Divs.contains(QStringLiteral(">x</div>")));

    // A bound below 1 means every page; these ranges are no pages of the report.
    for (const auto& Range : {qMakePair(2, 1), qMakePair(1, 3)}) {
        const QString Message = RaisedMessage([&] {
            ExportReport(*R, Out, RetText, false, 12, 8, QString(), QString(), u'\t', QStringLiteral("\n"), QString(),
                         Range.first, Range.second, false, false, nullptr, QString(), QString());
        });
        EXPECT_TRUE(Message.contains(QStringLiteral("not pages of the report"))) << Message.toStdString();
    }
    // The workbook and picture formats go through the same door to their own writers.
    const QString Xlsx = Scratch.file(QStringLiteral("x.xlsx"));
    ExportReport(*R, Xlsx, retXlsx, false, 12, 8, QString(), QString(), u'\t', QStringLiteral("\n"), QString(), -1, -1,
                 false, false, nullptr, QString(), QString());
    // An xlsx workbook is a zip archive, and these four bytes are the signature of its first
    // entry.
    EXPECT_TRUE(Read(Xlsx).startsWith("PK\x03\x04"));
    const QString Png = Scratch.file(QStringLiteral("x.png"));
    ExportReport(*R, Png, retPng, false, 12, 8, QString(), QString(), u'\t', QStringLiteral("\n"), QString(), -1, -1,
                 false, false, nullptr, QString(), QString());
    EXPECT_TRUE(Read(Png).startsWith("\x89PNG"));
}

// Names and extensions of the report export formats, and back from a name.
#include "kmReportExport.h"

#include <gtest/gtest.h>

// Looks up format names, including mixed case and an empty one, and checks that names and file
// extensions come back as expected. An empty name counts as HTML.
TEST(ReportExportFormats, NamesExtensionsAndRoundTrips)
{
    const struct {
        const char* Name;
        TkmReportExportType Type;
    } FromName[] = {{"csv", RetText}, {"Txt", RetText}, {"TEXT", RetText}, {"jpg", retHtml}, {"htm", retHtml},
                    {"html", retHtml}, {"", retHtml}, {"stt", retStt}, {"xlsx", retXlsx}, {"xls", retXls},
                    {"pdf", retPdf}, {"Jpeg", retJpeg}};
    for (const auto& C : FromName)
        EXPECT_EQ(ExportFormatFromName(QLatin1String(C.Name)), C.Type) << C.Name;
    // Walking the types as integers needs them to be consecutive from retStt to retEmf.
    for (int T = retStt; T <= retEmf; ++T)
        EXPECT_EQ(ExportFormatFromName(ExportFormatName(TkmReportExportType(T))), T) << T;
    // retNone has two fallbacks, HTML as its name but txt as its extension.
    EXPECT_EQ(ExportFormatName(retNone), QStringLiteral("HTML"));
    EXPECT_EQ(ExportFormatFileExt(retJpeg, false), QStringLiteral("jpg"));
    EXPECT_EQ(ExportFormatFileExt(retStt, true), QStringLiteral(".stt"));
    EXPECT_EQ(ExportFormatFileExt(retNone, false), QStringLiteral("txt"));
    EXPECT_EQ(ExportFormatFileExt(RetText, true), QStringLiteral(".txt"));
}

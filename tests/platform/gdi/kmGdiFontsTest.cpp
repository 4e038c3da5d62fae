// The faces that forms and templates name and fonts-wine keeps in a folder of its own: after
// start-up (the test program's main runs it as the program does) Qt's font database and
// fontconfig's matching both give the fonts-wine faces for them, and MS Sans Serif goes to Tahoma.
#include "kmGdiFonts.h"
#include "kmGdiText.h"

#include "kmTestSupport.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>

#include <fontconfig/fontconfig.h>

namespace {

// The file fontconfig picks for a family and weight, as fc-match answers.
QString FontconfigMatch(const QString& Family, bool Bold)
{
    FcPattern* Pattern = FcPatternCreate();
    const QByteArray Name = Family.toUtf8();
    FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.constData()));
    FcPatternAddInteger(Pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Res = FcResultNoMatch;
    QString File;
    if (FcPattern* Match = FcFontMatch(nullptr, Pattern, &Res)) {
        FcChar8* Path = nullptr;
        if (FcPatternGetString(Match, FC_FILE, 0, &Path) == FcResultMatch)
            File = QString::fromUtf8(reinterpret_cast<const char*>(Path));
        FcPatternDestroy(Match);
    }
    FcPatternDestroy(Pattern);
    return File;
}

} // namespace

TEST(ProgramFonts, FormAndTemplateFacesResolveToFontsWine)
{
    kmGdi::RegisterProgramFonts();
    const QStringList Files = kmGdi::ProgramFontFiles();
    KM_REQUIRE(Files.size() == 2, "fonts-wine is not installed (scripts/install-deps.sh installs it)");
    struct TCase {
        const char* Family;
        bool Bold;
        const char* File;
    };
    const TCase Cases[] = {{"Tahoma", false, "tahoma.ttf"}, {"Tahoma", true, "tahomabd.ttf"},
                           {"MS Sans Serif", false, "tahoma.ttf"}, {"MS Sans Serif", true, "tahomabd.ttf"}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Family) + (C.Bold ? " bold" : ""));
        const QString Family = QLatin1String(C.Family);
        // Qt: the forms' font (8 pt at 96 dpi) and a report label's font.
        const QFont Font = kmGdi::CreateGdiFont(Family, -11, C.Bold);
        const QFontInfo Info(Font);
        EXPECT_EQ(Info.family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(Info.bold(), C.Bold);
        // The face Qt draws with is the file's: same advance for a line of text.
        const QString Path = QFileInfo(kmGdi::ProgramFontFolders().first() + u'/' + QLatin1String(C.File)).absoluteFilePath();
        const QRawFont Raw(Path, 11);
        ASSERT_TRUE(Raw.isValid());
        const QString Sample = QStringLiteral("Report label Wg 0123");
        qreal RawWidth = 0;
        for (const QPointF& A : Raw.advancesForGlyphIndexes(Raw.glyphIndexesForString(Sample)))
            RawWidth += A.x();
        EXPECT_NEAR(QFontMetricsF(Font).horizontalAdvance(Sample), RawWidth, 1.0);
        // fontconfig, as the PDF writer asks it.
        EXPECT_EQ(QFileInfo(FontconfigMatch(Family, C.Bold)).fileName(), QLatin1String(C.File));
    }
    // Registering again changes nothing.
    kmGdi::RegisterProgramFonts();
    EXPECT_EQ(QFontInfo(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11)).family(), QStringLiteral("Tahoma"));
}
